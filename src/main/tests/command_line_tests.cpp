#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <filesystem>
#include <fstream>
#include <vector>

#include "pondpanic/command_line.hpp"
#include "pondpanic/input_script.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

using pondpanic::CommandLine;
using pondpanic::InputScript;

CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "PondPanicTarvoed");
    return pondpanic::parse_command_line(static_cast<int>(args.size()), args.data(), false);
}

TEST(CommandLine, Options) {
    CommandLine none = parse({});
    EXPECT_FALSE(none.boot_requested);
    EXPECT_FALSE(none.window_width.has_value());
    EXPECT_FALSE(none.window_height.has_value());
    EXPECT_FALSE(none.stacks_delay_seconds.has_value());

    CommandLine boot = parse({"--boot"});
    EXPECT_TRUE(boot.boot_requested);
    EXPECT_EQ(boot.boot_delay_seconds, 0.0);

    CommandLine after = parse({"--unknown", "--boot-after", "2.5"});
    EXPECT_TRUE(after.boot_requested);
    EXPECT_EQ(after.boot_delay_seconds, 2.5);

    EXPECT_EQ(parse({"--stacks", "1.5"}).stacks_delay_seconds, 1.5);
    EXPECT_FALSE(parse({"--stacks"}).stacks_delay_seconds.has_value());  // no value: nothing
    EXPECT_FALSE(parse({"--boot-after"}).boot_requested);
}

TEST(CommandLine, WindowSize) {
    constexpr int none = 0;  // the part was not given
    struct Case {
        const char* value;
        int w, h;
    };
    const Case cases[] = {
        {"1280x720", 1280, 720},
        {"800", 800, none},    // only the width given
        {"wide", none, none},  // no number: unchanged
        {"640x", 640, none},
        {"-5x-5", none, none},  // no window size: ignored
        {"0x480", none, 480},
        {" 1024x 768", 1024, 768},             // blanks before a number, as before
        {"99999999999x720", none, 720},       // a width past an int is no window size
        {"1280x99999999999", 1280, none},
        {"1280*720", 1280, none},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse({"--window", c.value});
        EXPECT_EQ(line.window_width.value_or(none), c.w) << c.value;
        EXPECT_EQ(line.window_height.value_or(none), c.h) << c.value;
    }
    EXPECT_FALSE(parse({"--window"}).window_width.has_value());
}

// Where the window opens: the frame's corner and the window's size, on the usable area of a
// display (x, y, width, height), with 48 pixels kept for a title bar and 8 for each border.
TEST(CommandLine, WindowPlacement) {
    struct Case {
        const char* what;
        std::optional<int> w, h;
        pondpanic::WindowArea usable, expected;
    };
    const Case cases[] = {
        {"default on 2560x1440", {}, {}, {0, 0, 2560, 1440}, {472, 92, 1600, 1200}},
        {"default on 1920x1200: 1200 lines and a title bar do not fit", {}, {}, {0, 0, 1920, 1200}, {190, 0, 1524, 1143}},
        // 1264x664 of room: the largest 4:3 in it is 884x663, centred with its title bar on the screen.
        {"default on 1280x720", {}, {}, {0, 0, 1280, 720}, {190, 0, 884, 663}},
        {"default on 1920x1080 below a 27-pixel panel", {}, {}, {0, 27, 1920, 1053}, {288, 27, 1328, 996}},
        {"default on the second of two displays", {}, {}, {1920, 0, 1024, 768}, {1950, 0, 948, 711}},
        {"a width alone keeps 4:3", 1280, {}, {0, 0, 1920, 1200}, {312, 92, 1280, 960}},
        {"a height alone keeps 4:3", {}, 480, {0, 0, 1920, 1200}, {632, 332, 640, 480}},
        {"a size given is kept", 1280, 720, {0, 0, 1920, 1080}, {312, 152, 1280, 720}},
        {"one larger than the display keeps its title bar on it", 1600, 1200, {0, 0, 1280, 720}, {0, 0, 1600, 1200}},
    };
    for (const Case& c : cases) {
        const pondpanic::WindowArea a = pondpanic::place_window(c.w, c.h, c.usable);
        EXPECT_EQ(std::vector<int>({a.x, a.y, a.w, a.h}),
                  std::vector<int>({c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
            << c.what;
    }
}

// "--help" anywhere on the line (but as the value of an option) asks for the usage.
TEST(CommandLine, Help) {
    auto asks = [](std::vector<const char*> args) {
        args.insert(args.begin(), "PondPanicTarvoed");
        return pondpanic::asks_for_help(static_cast<int>(args.size()), args.data());
    };
    EXPECT_TRUE(asks({"--help"}));
    EXPECT_TRUE(asks({"-h"}));
    EXPECT_TRUE(asks({"--window", "640x480", "--help"}));
    EXPECT_FALSE(asks({}));
    EXPECT_FALSE(asks({"--input", "--help"}));  // a script named "--help"
    EXPECT_TRUE(parse({"--help"}).problems.empty());
    const std::string help = pondpanic::command_line_help();
    EXPECT_EQ(help.rfind(pondpanic::command_line_usage, 0), 0u);
    for (const char* option : {"--boot ", "--boot-after ", "--input ", "--window ", "--stacks ", "--help"})
        EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos) << option;
}

// What a user who mistypes an option reads: one line naming it and the usage; the option is
// still treated as before (ignored, or read as far as it parses).
TEST(CommandLine, BadInputIsNamedWithTheUsage) {
    const std::string usage = std::string(". ") + pondpanic::command_line_usage;
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> lines;  // without the usage that ends each
        int window_width = 0, window_height = 0;  // 0: not given
        bool boot = false;
        double boot_delay = 0.0;
    };
    const Case cases[] = {
        {{"--boot", "--window", "800x600", "--boot-after", "1.5"}, {}, 800, 600, true, 1.5},
        {{"--fullscreen"}, {"Unknown option \"--fullscreen\""}},
        {{"game.z64"}, {"Unknown option \"game.z64\""}},
        {{"-window", "640x480"}, {"Unknown option \"-window\"", "Unknown option \"640x480\""}},
        {{"--window"}, {"Option \"--window\" needs a value"}},
        {{"--boot-after"}, {"Option \"--boot-after\" needs a value"}},
        {{"--input"}, {"Option \"--input\" needs a value"}},
        {{"--stacks"}, {"Option \"--stacks\" needs a value"}},
        {{"--window", "big"},
         {"Option \"--window\" takes <width>x<height> or <width>, sizes above 0, not \"big\""}},
        {{"--window", "640*480"},
         {"Option \"--window\" takes <width>x<height> or <width>, sizes above 0, not \"640*480\""}, 640},
        {{"--window", "640x"},
         {"Option \"--window\" takes <width>x<height> or <width>, sizes above 0, not \"640x\""}, 640},
        {{"--window", "0x480"},
         {"Option \"--window\" takes <width>x<height> or <width>, sizes above 0, not \"0x480\""}, 0, 480},
        {{"--window", "640"}, {}, 640},
        // Read as strtod reads it: no number is 0 seconds, a number with more after it is the number.
        {{"--boot-after", "soon"}, {"Option \"--boot-after\" takes a number of seconds, not \"soon\""}, 0, 0,
         true, 0.0},
        {{"--boot-after", "2s"}, {"Option \"--boot-after\" takes a number of seconds, not \"2s\""}, 0, 0, true,
         2.0},
        // A delay that is no length of time drops the option.
        {{"--boot-after", "nan"}, {"Option \"--boot-after\" takes a number of seconds, not \"nan\""}},
        {{"--boot-after", "inf"}, {"Option \"--boot-after\" takes a number of seconds, not \"inf\""}},
        {{"--bogus", "--window", "x", "--boot"},
         {"Unknown option \"--bogus\"",
          "Option \"--window\" takes <width>x<height> or <width>, sizes above 0, not \"x\""},
         0, 0, true},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        SCOPED_TRACE(shown);
        const CommandLine line = parse(c.args);
        std::vector<std::string> expected;
        for (const std::string& l : c.lines) expected.push_back(l + usage);
        EXPECT_EQ(line.problems, expected);
        EXPECT_EQ(line.window_width.value_or(0), c.window_width);
        EXPECT_EQ(line.window_height.value_or(0), c.window_height);
        EXPECT_EQ(line.boot_requested, c.boot);
        EXPECT_EQ(line.boot_delay_seconds, c.boot_delay);
    }
    EXPECT_EQ(parse({"--stacks", "never"}).stacks_delay_seconds, 0.0);
    EXPECT_FALSE(parse({"--stacks", "nan"}).stacks_delay_seconds.has_value());
}

// The program as the user starts it: each bad argument is one line on standard error. (The
// audio driver asked for does not exist, so the program ends at the audio device without a
// window, and the headless video driver shows no box.)
TEST(CommandLine, TheProgramNamesBadArgumentsOnStandardError) {
    // The program's home and the log of its standard error.
    const tarvo::testing::TempFolder folder{"pondpanic-args"};
    const std::filesystem::path log = folder / "args.log";
    const std::string command = std::string("env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=no_such_driver HOME='") +
                                folder.string() + "' '" + PONDPANIC_PROGRAM +
                                "' --fast --window huge --stacks 2>'" + log.string() + "' >/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "no audio device";
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        if (l.find(pondpanic::command_line_usage) != std::string::npos) lines.push_back(l);
    const std::string usage =
        ". Usage: PondPanicTarvoed [--boot] [--boot-after <seconds>] [--input <file>] [--window <width>x<height>] "
        "[--stacks <seconds>] [--help]";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Unknown option \"--fast\"" + usage,
                         "Option \"--window\" takes <width>x<height> or <width>, sizes above 0, not \"huge\"" + usage,
                         "Option \"--stacks\" needs a value" + usage,
                     }));
}

// "--help" prints the usage on standard output and ends with status 0 at once: no audio device
// is asked for (there is none here), no window and no data folder are made.
TEST(CommandLine, TheProgramPrintsItsHelp) {
    const tarvo::testing::TempFolder folder{"pondpanic-help"};
    const std::filesystem::path& home = folder.path();
    const std::string command = std::string("env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=no_such_driver HOME='") +
                                home.string() + "' XDG_DATA_HOME='" + home.string() + "/data' '" + PONDPANIC_PROGRAM +
                                "' --window 640x480 --help 2>'" + (home / "err").string() + "' >'" +
                                (home / "out").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream out(home / "out"), err(home / "err");
    const std::string printed((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    const std::string errors((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_EQ(printed, pondpanic::command_line_help());
    EXPECT_EQ(printed.rfind("Usage: PondPanicTarvoed [--boot]", 0), 0u) << printed;
    EXPECT_EQ(errors, "");
    EXPECT_FALSE(std::filesystem::exists(home / "data"));
}

TEST(InputScript, BothLineForms) {
    InputScript s;
    for (const char* line : {"# a comment", "1.5 1000", "2.0 8000 0.5 -0.25", "3 level pond_02", "garbage",
                             "4.0 level", "5.5 20 1"})
        s.add_line(line);
    ASSERT_EQ(s.entries().size(), 3u);
    EXPECT_EQ(s.entries()[0].time, 1.5);
    EXPECT_EQ(s.entries()[0].buttons, 0x1000u);
    EXPECT_EQ(s.entries()[0].stick_x, 0.0f);
    EXPECT_EQ(s.entries()[0].stick_y, 0.0f);
    EXPECT_EQ(s.entries()[1].buttons, 0x8000u);
    EXPECT_EQ(s.entries()[1].stick_x, 0.5f);
    EXPECT_EQ(s.entries()[1].stick_y, -0.25f);
    EXPECT_EQ(s.entries()[2].stick_x, 1.0f);
    EXPECT_EQ(s.entries()[2].stick_y, 0.0f);
    ASSERT_EQ(s.levels().size(), 1u);
    EXPECT_EQ(s.levels()[0].time, 3.0);
    EXPECT_EQ(s.levels()[0].name, "pond_02");
}

TEST(InputScript, StartFromItsTimeWithZeroSticks) {
    InputScript s;
    s.add_line("1.5 1000");
    std::uint16_t buttons = 0x0042;
    float x = 0.3f, y = 0.4f;
    EXPECT_FALSE(s.apply_to_read(0, &buttons, &x, &y, false, 100.0));  // starts the clock
    EXPECT_EQ(buttons, 0x0042);
    EXPECT_FALSE(s.apply_to_read(0, &buttons, &x, &y, false, 101.4));
    EXPECT_TRUE(s.apply_to_read(0, &buttons, &x, &y, false, 101.5));
    EXPECT_EQ(buttons, 0x1000);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // Other players read their own input.
    std::uint16_t other = 7;
    EXPECT_TRUE(s.apply_to_read(1, &other, &x, &y, true, 200.0));
    EXPECT_EQ(other, 7);
}

TEST(InputScript, LastDueEntryInFileOrderWins) {
    InputScript s;
    s.add_line("2.0 8000 1 0");
    s.add_line("1.0 4000 0 1");
    std::uint16_t buttons = 0;
    float x = 0, y = 0;
    s.apply_to_read(0, &buttons, &x, &y, false, 0.0);
    EXPECT_TRUE(s.apply_to_read(0, &buttons, &x, &y, false, 2.5));
    EXPECT_EQ(buttons, 0x4000);
    EXPECT_EQ(y, 1.0f);
}

TEST(InputScript, LevelWaitsForState9AndIsAppliedOnce) {
    tarvo::kit::testing::ConsoleRam ram;
    InputScript s;
    s.add_line("1.0 level pond_02");
    std::uint16_t b = 0;
    float x = 0, y = 0;
    s.apply_to_read(0, &b, &x, &y, false, 10.0);
    s.apply_to_read(0, &b, &x, &y, false, 12.0);  // script time 2.0
    ram.put_string(pondpanic::level_to_load_vram, "mapmonde_xxxxxxxxxxxxx");
    tarvo::rdram_write_u32(ram, pondpanic::game_state_vram, 4);
    s.apply_levels(ram);
    EXPECT_EQ(tarvo::rdram_read_u32(ram, pondpanic::game_state_vram), 4u);  // not in state 9: waits
    tarvo::rdram_write_u32(ram, pondpanic::game_state_vram, 9);
    ::testing::internal::CaptureStderr();
    s.apply_levels(ram);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "--input: level pond_02\n");
    EXPECT_EQ(tarvo::rdram_read_u32(ram, pondpanic::game_state_vram), 6u);
    EXPECT_EQ(ram.get_string(pondpanic::level_to_load_vram), "pond_02");
    for (std::uint32_t i = 7; i < 30; ++i) EXPECT_EQ(tarvo::rdram_read_u8(ram, pondpanic::level_to_load_vram + i), 0) << i;
    tarvo::rdram_write_u32(ram, pondpanic::game_state_vram, 9);
    s.apply_levels(ram);
    EXPECT_EQ(tarvo::rdram_read_u32(ram, pondpanic::game_state_vram), 9u);  // used up
}

TEST(InputScript, LevelBeforeItsTimeWaits) {
    tarvo::kit::testing::ConsoleRam ram;
    InputScript s;
    s.add_line("5.0 level far_away_level_name_of_31_chars");
    std::uint16_t b = 0;
    float x = 0, y = 0;
    s.apply_to_read(0, &b, &x, &y, false, 0.0);
    tarvo::rdram_write_u32(ram, pondpanic::game_state_vram, 9);
    s.apply_to_read(0, &b, &x, &y, false, 4.0);
    s.apply_levels(ram);
    EXPECT_EQ(tarvo::rdram_read_u32(ram, pondpanic::game_state_vram), 9u);
    s.apply_to_read(0, &b, &x, &y, false, 5.0);
    ::testing::internal::CaptureStderr();
    s.apply_levels(ram);
    ::testing::internal::GetCapturedStderr();
    // A long name keeps a terminating zero inside the 30-byte field.
    EXPECT_EQ(ram.get_string(pondpanic::level_to_load_vram), std::string("far_away_level_name_of_31_chars").substr(0, 29));
}

TEST(InputScript, FileThatCannotBeOpened) {
    InputScript s;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(s.load_file("/nonexistent/script.txt"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "--input: can't open /nonexistent/script.txt\n");
    const tarvo::testing::TempFolder folder{"pondpanic-script"};
    const std::filesystem::path p = folder / "script.txt";
    std::ofstream(p) << "# test\n0.5 1000\n1 level pond_01\n";
    EXPECT_TRUE(s.load_file(p));
    EXPECT_EQ(s.entries().size(), 1u);
    EXPECT_EQ(s.levels().size(), 1u);
}

}  // namespace
