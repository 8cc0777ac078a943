// The program's start-up, run whole in a child process (the runtime starts once per process).
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "pondpanic/callbacks.hpp"
#include "pondpanic/services.hpp"
#include "qx64/app/qx64_context.hpp"
#include "tarvo/mod_context.hpp"
#include "pondpanic/startup.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/start.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

// An "assets" folder as the build leaves it beside the executable (the UI's font in it), or
// as the source tree has it (the UI's sources only).
void make_assets(const fs::path& folder, bool built) {
    fs::create_directories(folder / "assets");
    std::ofstream(folder / "assets" / "tarvo.rcss") << "body {}";
    if (built) std::ofstream(folder / "assets" / pondpanic::ui_font_file) << "font";
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Waits until the program has taken the step `name` (the runtime's start, or the launcher's
// handling of "--boot"), then asks it to end: the exit flag stays raised, so the main loop ends
// wherever it stands. The sleep only yields.
void exit_after(const char* name) {
    while (!contains(pondpanic::startup_trace(), name)) tarvo::platform::sleep_ns(1'000'000);
    tarvo::request_exit();
}

// The children below run the program in a folder of their own and remove it by hand before they
// end: _Exit runs no destructors.
using ChildFolder = std::optional<tarvo::testing::TempFolder>;

void child_start_up_order() {
    ChildFolder folder{std::in_place, "pondpanic-startup"};
    const fs::path dir = folder->path();
    make_assets(dir, true);
    std::ofstream(dir / "portable.txt") << "";
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    std::thread quit(exit_after, "start");
    const char* argv[] = {"PondPanicTarvoed", "--window", "320x240", "--game", "mdpp", nullptr};
    const int rc = pondpanic::program_main(5, const_cast<char**>(argv));
    quit.join();
    bool ok = rc == 0;
    const std::vector<std::string> expected = {
        "install_crash_handlers", "parse_command_line", "parse_version", "choose_working_directory",
        "prepare_platform", "set_program_name_and_id", "open_audio_device", "load_controller_database",
        "set_fonts", "set_config_path", "register_games", "register_mod_api_exports", "register_game_code",
        "set_single_player_mode", "set_up_configuration", "register_launcher_callbacks",
        "register_texture_pack_content_type", "start", "end",
    };
    const std::vector<std::string> trace = pondpanic::startup_trace();
    if (trace != expected) {
        ok = false;
        for (const std::string& s : trace) std::fprintf(stderr, "step: %s\n", s.c_str());
    }
    // portable.txt beside "assets": the working directory is the data folder.
    if (fs::weakly_canonical(tarvo::get_config_path()) != fs::weakly_canonical(dir)) {
        ok = false;
        std::fprintf(stderr, "config path %s\n", tarvo::get_config_path().c_str());
    }
    for (const char* f : {"general.json", "graphics.json", "sound.json", "mods", "mod_config"})
        if (!fs::exists(dir / f)) {
            ok = false;
            std::fprintf(stderr, "missing %s\n", f);
        }
    // The window as "--window" asked; the game never started ("--game" is the runtime's, and
    // the runtime received no arguments).
    int w = 0, h = 0;
    SDL_GetWindowSize(pondpanic::game_window(), &w, &h);
    if (w != 320 || h != 240) {
        ok = false;
        std::fprintf(stderr, "window %dx%d\n", w, h);
    }
    if (tarvo::game_status.load() != tarvo::game_status_exit) {
        ok = false;
        std::fprintf(stderr, "game status %u\n", tarvo::game_status.load());
    }
    fs::current_path(before);
    folder.reset();
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 1);
}

TEST(StartUp, RunsInOrderAndEndsOnRequest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_start_up_order(), ::testing::ExitedWithCode(0), "");
}

void child_boot_without_image() {
    ChildFolder folder{std::in_place, "pondpanic-boot"};
    const fs::path dir = folder->path();
    make_assets(dir, true);
    std::ofstream(dir / "portable.txt") << "";
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    std::thread quit(exit_after, "boot");
    const char* argv[] = {"PondPanicTarvoed", "--boot", nullptr};
    const int rc = pondpanic::program_main(2, const_cast<char**>(argv));
    quit.join();
    fs::current_path(before);
    folder.reset();
    std::fflush(nullptr);
    std::_Exit(rc);
}

TEST(StartUp, BootWithoutAStoredImageStaysInTheLauncher) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_boot_without_image(), ::testing::ExitedWithCode(0),
                "--boot: no valid stored ROM, staying in the launcher\n");
}

// A write to a pipe whose reader is gone (a log piped into a pager that was closed, a child
// program that ended) fails with EPIPE where it is made; the program goes on and ends as asked.
void child_broken_pipe() {
    ChildFolder folder{std::in_place, "pondpanic-pipe"};
    const fs::path dir = folder->path();
    make_assets(dir, true);
    std::ofstream(dir / "portable.txt") << "";
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    int write_errno = 0;
    ssize_t written = 0;
    std::thread writer([&] {
        while (!contains(pondpanic::startup_trace(), "start")) tarvo::platform::sleep_ns(1'000'000);
        int ends[2];
        if (::pipe(ends) == 0) {
            ::close(ends[0]);
            const char byte = 'x';
            written = ::write(ends[1], &byte, 1);
            write_errno = errno;
            ::close(ends[1]);
        }
        tarvo::request_exit();
    });
    const char* argv[] = {"PondPanicTarvoed", nullptr};
    const int rc = pondpanic::program_main(1, const_cast<char**>(argv));
    writer.join();
    fs::current_path(before);
    folder.reset();
    if (written != -1 || write_errno != EPIPE)
        std::fprintf(stderr, "the write gave %zd (%s)\n", written, std::strerror(write_errno));
    std::fflush(nullptr);
    std::_Exit(rc == 0 && written == -1 && write_errno == EPIPE ? 0 : 1);
}

TEST(StartUp, ABrokenPipeIsAFailedWriteNotTheEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_broken_pipe(), ::testing::ExitedWithCode(0), "");
}

TEST(StartUp, BootAfterCountsFromTheFirstLauncherUpdate) {
    using namespace std::chrono;
    const steady_clock::time_point t0 = steady_clock::now() + hours(1);  // long after the process start
    pondpanic::BootRequest later(true, 2.5);
    EXPECT_FALSE(later.due(t0));
    EXPECT_FALSE(later.due(t0 + milliseconds(2499)));
    EXPECT_TRUE(later.due(t0 + milliseconds(2500)));
    EXPECT_FALSE(later.due(t0 + seconds(3)));  // once
    pondpanic::BootRequest now(true, 0.0);
    EXPECT_TRUE(now.due(t0));
    pondpanic::BootRequest none(false, 0.0);
    EXPECT_FALSE(none.due(t0));
    EXPECT_FALSE(none.due(t0 + seconds(10)));
}

TEST(StartUp, WorkingDirectoryChoice) {
    enum Assets { None, Sources, Built, File };
    struct Case {
        const char* what;
        Assets here, beside_executable;
        bool executable_known;
        bool moves;  // to the executable's folder
    };
    const Case cases[] = {
        {"neither folder has assets: stays", None, None, true, false},
        {"assets beside the executable only", None, Built, true, true},
        {"the current folder's built assets win", Built, Built, true, false},
        {"built assets here, none beside the executable", Built, None, true, false},
        // The repository root: its assets are the sources, without the fonts the build adds.
        {"source assets here, built ones beside the executable", Sources, Built, true, true},
        {"source assets in both: stays", Sources, Sources, true, false},
        {"a file named assets here", File, Built, true, true},
        {"executable path unknown", Sources, Built, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tarvo::testing::TempFolder folder{"pondpanic-cwd"};
        const fs::path& root = folder.path();
        const fs::path here = root / "here", exe_dir = root / "bin";
        fs::create_directories(here);
        fs::create_directories(exe_dir);
        auto lay = [](const fs::path& folder, Assets a) {
            if (a == Sources || a == Built) make_assets(folder, a == Built);
            if (a == File) std::ofstream(folder / "assets") << "not a folder";
        };
        lay(here, c.here);
        lay(exe_dir, c.beside_executable);
        const fs::path exe = c.executable_known ? exe_dir / "PondPanicTarvoed" : fs::path();
        const std::optional<fs::path> expected = c.moves ? std::optional<fs::path>(exe_dir) : std::nullopt;
        EXPECT_EQ(pondpanic::working_directory_choice(here, exe), expected);
    }
}

}  // namespace

namespace {

// The texture-pack content type the program registers: a mod holding "qx64.json" carries the
// renderer's pack type, may be switched while the game runs, and its enable, disable and
// reorder reach the renderer's texture-pack actions.
TEST(TexturePackContentType, AModHoldingAPackCarriesTheRenderersType) {
    const tarvo::mods::Index packs = pondpanic::services::register_texture_pack_content_type();
    pondpanic::services::register_texture_pack_container(packs);
    // "qxz" is taken now: a second registration is refused, and says so.
    EXPECT_THROW(pondpanic::services::register_texture_pack_container(packs), std::runtime_error);

    tarvo::mods::ModContext& mods = tarvo::mods::mod_context();
    ASSERT_LT(packs, mods.content_types().size());
    const tarvo::mods::ModContentType& type = mods.content_types()[packs];
    EXPECT_EQ(type.content_filename, "qx64.json");
    EXPECT_TRUE(type.allow_runtime_toggle);
    EXPECT_EQ(type.on_enabled, &tarvoui::renderer::enableTexturePackMod);
    EXPECT_EQ(type.on_disabled, &tarvoui::renderer::disableTexturePackMod);
    EXPECT_EQ(type.on_reordered, &tarvoui::renderer::queueTexturePackUpdate);

    const tarvo::testing::TempFolder folder{"pondpanic-packs"};
    const fs::path& dir = folder.path();
    const auto folderMod = [&](const std::string& id, bool pack) {
        fs::create_directories(dir / "mods" / id);
        std::ofstream(dir / "mods" / id / "mod.json")
            << R"({"game_id":"mdpp","id":")" << id << R"(","display_name":")" << id
            << R"(","version":"1.0.0","authors":["me"],"minimum_tarvo_version":"0.0.1"})";
        if (pack) std::ofstream(dir / "mods" / id / "qx64.json") << "{}";
    };
    folderMod("pack.mod", true);
    folderMod("plain.mod", false);
    fs::create_directories(dir / "mod_config");
    mods.register_game("mdpp");
    mods.set_mod_config_directory(dir / "mod_config");
    const std::vector<tarvo::mods::ModOpenFailure> failures = mods.scan_mods_folder(dir / "mods");
    EXPECT_TRUE(failures.empty()) << failures.size();
    struct Case {
        const char* id;
        bool carriesPack;
    };
    for (const Case& c : {Case{"pack.mod", true}, Case{"plain.mod", false}}) {
        tarvo::mods::ModHandle* handle = nullptr;
        for (tarvo::mods::Index i = 0; i < mods.opened_mod_count(); ++i)
            if (mods.get_mod_id(i) == c.id) handle = mods.get_opened_mod(i);
        ASSERT_NE(handle, nullptr) << c.id;
        const bool carries = std::find(handle->content_types.begin(), handle->content_types.end(), packs) !=
                             handle->content_types.end();
        EXPECT_EQ(carries, c.carriesPack) << c.id;
        EXPECT_TRUE(handle->runtime_toggleable) << c.id;  // the pack does not keep it from switching
    }
    mods.close_mods();
}

}  // namespace
