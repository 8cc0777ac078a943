#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "pondpanic/command_line.hpp"
#include "pondpanic/input_script.hpp"
#include "tarvo/kit_testing.hpp"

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
    EXPECT_EQ(none.window_width, 1600);
    EXPECT_EQ(none.window_height, 1200);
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
    struct Case {
        const char* value;
        int w, h;
    };
    const Case cases[] = {
        {"1280x720", 1280, 720},
        {"800", 800, 1200},   // only the width given
        {"wide", 1600, 1200}, // no number: unchanged
        {"640x", 640, 1200},
        {"-5x-5", 1600, 1200},  // no window size: ignored
        {"0x480", 1600, 480},
        {" 1024x 768", 1024, 768},             // blanks before a number, as before
        {"99999999999x720", 1600, 720},       // a width past an int is no window size
        {"1280x99999999999", 1280, 1200},
        {"1280*720", 1280, 1200},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse({"--window", c.value});
        EXPECT_EQ(line.window_width, c.w) << c.value;
        EXPECT_EQ(line.window_height, c.h) << c.value;
    }
    EXPECT_EQ(parse({"--window"}).window_width, 1600);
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
    const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("pondpanic_script_" + std::to_string(::getpid()) + ".txt");
    std::ofstream(p) << "# test\n0.5 1000\n1 level pond_01\n";
    EXPECT_TRUE(s.load_file(p));
    EXPECT_EQ(s.entries().size(), 1u);
    EXPECT_EQ(s.levels().size(), 1u);
    std::filesystem::remove(p);
}

}  // namespace
