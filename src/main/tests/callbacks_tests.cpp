/*
 * Calls the program's callbacks directly, as its runtime would, and checks what they return, print
 * or leave behind. Much of what they touch belongs to the whole process: the single-player mode,
 * the game state, SDL itself. So the tests set what they rely on first, and put the mode back or
 * shut SDL down afterwards. The launcher test goes further: it builds the real page, clicks Exit
 * and ends the process, so it runs in a child whose exit status carries the verdict.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

#include "aspmain/aspmain.hpp"
#include "pondpanic/callbacks.hpp"
#include "pondpanic/game.hpp"
#include "pondpanic/input_script.hpp"
#include "pondpanic/services.hpp"
#include "pondpanic/startup.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoui/engine/context.hpp"
#include "tarvoui/menus/launcher.hpp"
#include "tarvoui/program_config.hpp"
#include "tarvoui/ui_context.hpp"

namespace {

TEST(Callbacks, GameThreadName) {
    std::uint8_t record[0x30] = {};
    const std::int32_t id = 3, priority = 20;
    // The record is raw memory with the id at 0x14 and the priority at 0x04, in the host's byte
    // order; memcpy writes them without any alignment or aliasing assumption about the byte array.
    std::memcpy(record + 0x14, &id, 4);
    std::memcpy(record + 0x04, &priority, 4);
    EXPECT_EQ(pondpanic::get_game_thread_name(record), "[Game] 3 (priority 20)");
    // The id has to be read as signed: taken as unsigned, the same four bytes would print as
    // 4294967295.
    const std::int32_t negative = -1;
    std::memcpy(record + 0x14, &negative, 4);
    EXPECT_EQ(pondpanic::get_game_thread_name(record), "[Game] -1 (priority 20)");
}

TEST(Callbacks, MicrocodeLookup) {
    tarvo::OSTask task{};
    task.type = tarvo::task_type_audio;
    EXPECT_EQ(pondpanic::get_rsp_microcode(&task), &aspMain_run);
    task.type = tarvo::task_type_graphics;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(pondpanic::get_rsp_microcode(&task), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unknown task: 1\n");
}

TEST(Callbacks, OnlyTheFirstPortHasAController) {
    // Set explicitly, so that the result does not depend on which test ran before.
    tarvoinput::set_single_player_mode(true);
    const ostrel::ConnectedDeviceInfo port0 = pondpanic::get_connected_device_info(0);
    EXPECT_EQ(port0.device, 1u);
    EXPECT_EQ(port0.accessory, 1u);
    for (int port = 1; port < 4; ++port) {
        const ostrel::ConnectedDeviceInfo other = pondpanic::get_connected_device_info(port);
        EXPECT_EQ(other.device, 0u);
        EXPECT_EQ(other.accessory, 0u);
    }
    // Multi-player mode with no player assigned: nothing on port 0 either.
    tarvoinput::set_single_player_mode(false);
    EXPECT_EQ(pondpanic::get_connected_device_info(0).device, 0u);
    // The mode outlives the test. The checks above are EXPECT, not ASSERT, so a failure still
    // reaches this line.
    tarvoinput::set_single_player_mode(true);
}

TEST(Callbacks, WindowOfTheRequestedSize) {
    // ASSERT ends the test here under any other driver, before a real window could open on
    // someone's desktop and before sizes are compared that hold for the dummy display only.
    ASSERT_STREQ(std::getenv("SDL_VIDEODRIVER"), "dummy");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(pondpanic::create_gfx(), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "SDL Video Driver: dummy\n");
    const ostrel::WindowHandle handle = pondpanic::create_window(nullptr);
    ASSERT_NE(handle.window, nullptr);
    EXPECT_FALSE(handle.is_none());
    int w = 0, h = 0;
    SDL_GetWindowSize(pondpanic::game_window(), &w, &h);
    // The dummy driver's display is 1024x768: 1600x1200 does not fit, the largest 4:3 window that
    // fits with room for a title bar and borders (1008x712) does.
    EXPECT_EQ(w, 948);
    // The height is the limit: 712 / 3 leaves 237 whole steps, so the window is 4 * 237 = 948 wide
    // and 3 * 237 = 711 high.
    EXPECT_EQ(h, 711);
    EXPECT_STREQ(SDL_GetWindowTitle(pondpanic::game_window()), "Marlow Drake: Pond Panic Tarvoed");
    EXPECT_NE(SDL_GetWindowFlags(pondpanic::game_window()) & SDL_WINDOW_RESIZABLE, 0u);
    SDL_Quit();
}

TEST(Callbacks, InputScriptAndStartPressReachTheGame) {
    pondpanic::reset_game_state_for_tests();
    // Time 0 makes the entry due at the very first read, and the buttons are hexadecimal.
    pondpanic::input_script().add_line("0 1000");
    std::uint16_t buttons = 0;
    // Starting away from zero shows that the script overwrites the stick.
    float x = 1, y = 1;
    EXPECT_TRUE(pondpanic::get_input(0, &buttons, &x, &y));
    EXPECT_EQ(buttons, 0x1000);
    EXPECT_EQ(x, 0.0f);
    EXPECT_TRUE(pondpanic::skip_requested_for_tests());  // player 0's Start press was noted
    // Every controller answers; the script drives player 0 only.
    EXPECT_TRUE(pondpanic::get_input(2, &buttons, &x, &y));
    // The variable still held 0x1000 from player 0's read, so zero here means the call wrote it.
    EXPECT_EQ(buttons, 0);
}

TEST(ControllerDatabase, SampleFileParses) {
    const std::string path = (std::filesystem::path(PONDPANIC_SOURCE_DIR) / "tarvocontrollerdb.txt").string();
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // SDL returns how many mappings it added, or -1 on failure. Lines for another platform and
    // mappings it already knows are not counted.
    EXPECT_EQ(SDL_GameControllerAddMappingsFromFile(path.c_str()), 2) << SDL_GetError();
    SDL_Quit();
}

}  // namespace

namespace {

// The program's launcher page, built by its init callback the way the UI's start-up builds it:
// the program's game with the default entries, centred; Exit asks the program to end.
void child_program_launcher() {
    // Removed by hand before the child ends: _Exit runs no destructors.
    std::optional<tarvo::testing::TempFolder> dir;
    dir.emplace("pondpanic-launcher");
    tarvo::set_config_path(dir->path());  // no stored image
    tarvoui::engine::Context engine("main", {640, 360});
    tarvoui::set_ui_engine_context(&engine);
    tarvoui::programconfig::set_program_name(pondpanic::window_title);
    // Registered before create_launcher, because the finished menu is read straight after that
    // call.
    tarvoui::set_launcher_init_callback(pondpanic::build_launcher_page);
    tarvoui::create_launcher();
    const tarvo::GameEntry& game = pondpanic::game_entries().front();
    const tarvoui::GameOptionsMenu* menu = tarvoui::get_launcher_menu()->get_game_options_menu();
    std::vector<std::string> captions;
    for (const tarvoui::GameOption* o : menu->get_options()) captions.push_back(o->get_name());
    // The parent judges the child by its exit status, so the checks are gathered in one flag
    // instead of EXPECT macros.
    bool ok = captions == std::vector<std::string>{"Load ROM", "Controls", "Settings", "Mods", "Exit"};
    ok = ok && menu->get_game_id() == game.game_id && menu->get_mod_game_id() == game.mod_game_id;
    ok = ok && menu->get_display_name() == game.display_name && menu->get_layout() == 1;
    // Comparing addresses shows that the menu refers to the game's own image bytes, not a copy;
    // the emptiness check keeps two null pointers from passing as a match.
    ok = ok && menu->get_thumbnail().data() == game.thumbnail.data() && !game.thumbnail.empty();
    ok = ok && tarvoui::get_game_mod_id() == game.mod_game_id;
    tarvoui::ContextId ctx = tarvoui::get_launcher_context();
    ctx.open();
    menu->get_options().back()->handle_event(tarvoui::Event::click(0, 0));
    ctx.close();
    // The request is process-wide state, one more reason to run this in a child.
    ok = ok && tarvo::exit_requested();
    if (!ok) std::fprintf(stderr, "first caption %s\n", captions.empty() ? "-" : captions.front().c_str());
    tarvoui::destroy_all_contexts();
    tarvoui::set_ui_engine_context(nullptr);
    dir.reset();
    // _Exit does not flush the stdio buffers either, so the message above could be lost without
    // this.
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 1);
}

TEST(ProgramLauncher, ShowsTheGamesEntriesAndExitEndsTheProgram) {
    // This style runs the test binary afresh for the child instead of going on from a bare fork,
    // so threads and state left by earlier tests are not carried into it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_program_launcher(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
