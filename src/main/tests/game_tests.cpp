/*
 * Tests of the game's own layer over the console emulation and of the settings that start-up sets.
 * The native routines are called directly with a console memory and a register context, and the
 * checks then read that memory, those registers or the captured error output. The settings
 * registry, renderer settings, input tables and game state belong to the whole process, so tests
 * that change them reset or restore them around their work. The default bindings freeze at their
 * first read, so they are checked in a child process.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

#include "ostrel/renderer_context.hpp"
#include "pondpanic/game.hpp"
#include "pondpanic/input_script.hpp"
#include "pondpanic/native_routines.hpp"
#include "pondpanic/services.hpp"
#include "tarvo/config.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/folders.hpp"
#include "tarvoinput/default_bindings.hpp"
#include "tarvoinput/events.hpp"
#include "tarvoinput/testing.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/menus/graphics_tab.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvoui/ui_context.hpp"
#include "tarvoui/ui_events.hpp"

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

constexpr std::uint32_t kStart = 0x1000;

// Puts memory into the one state in which a skip may happen, so that a test only has to press
// Start and run a frame. The memory and registers are new for each test, but the settings registry
// and the recorded button state outlive it, which is why both are reset here.
class SkipNewscast : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is emptied first, then the general tab is made, then the option is added to
        // the tab. SetUp also runs repeatedly inside one test, so it has to work on a registry
        // that is already filled.
        tarvoui::config::reset_registry();
        pondpanic::reset_game_state_for_tests();
        pondpanic::add_skip_newscast_option(pondpanic::services::create_general_tab());
        // The newscast as it runs on the world map.
        ram.put_string(0x800E1B54u, "mapmonde");
        // The starting state is 9 and a skip turns it into 6, so skipped() is false until a frame
        // really acts.
        tarvo::rdram_write_u32(ram, pondpanic::game_state_vram, 9);
        tarvo::rdram_write_u8(ram, 0x800C3D51u, 1);
        // A level other than the one a skip writes, so that the change to "mapmonde" can be seen.
        ram.put_string(pondpanic::level_to_load_vram, "pond");
    }
    void TearDown() override { tarvoui::config::reset_registry(); }
    bool skipped() const { return tarvo::rdram_read_u32(ram, pondpanic::game_state_vram) == 6; }
    void frame() { apply_skip_newscast(ram, &ctx); }

    tarvo::kit::testing::ConsoleRam ram;
    tarvo::cpu_context ctx = tarvo::kit::testing::make_context();
};

// Without a request a frame changes nothing. With one, a single frame moves the state from 9 to 6,
// sets both bytes to 0x0A, replaces "pond" with "mapmonde" as the level to load, and uses up the
// request.
TEST_F(SkipNewscast, StartPressSkipsOnce) {
    frame();
    EXPECT_FALSE(skipped());
    pondpanic::note_start_button(kStart);
    pondpanic::note_start_button(kStart);  // held: still one request
    frame();
    EXPECT_TRUE(skipped());
    EXPECT_EQ(tarvo::rdram_read_u8(ram, 0x800E282Cu), 0x0A);
    EXPECT_EQ(tarvo::rdram_read_u8(ram, 0x800E282Du), 0x0A);
    EXPECT_EQ(ram.get_string(pondpanic::level_to_load_vram), "mapmonde");
    EXPECT_FALSE(pondpanic::skip_requested_for_tests());
}

// A request comes from Start going down, not from its being down. The frame uses up the first
// request, so the second call with the button still held would show a new one if holding counted.
// After a report of 0, Start counts again, even with another button's bit beside it.
TEST_F(SkipNewscast, ReleaseAndPressAgainRequestsAgain) {
    pondpanic::note_start_button(kStart);
    EXPECT_TRUE(pondpanic::skip_requested_for_tests());
    frame();
    pondpanic::note_start_button(kStart);
    EXPECT_FALSE(pondpanic::skip_requested_for_tests());
    pondpanic::note_start_button(0);
    pondpanic::note_start_button(kStart | 0x8000);
    EXPECT_TRUE(pondpanic::skip_requested_for_tests());
}

TEST_F(SkipNewscast, OriginalNeverChangesMemory) {
    // The option's value 0 turns the skip off, while its default of 1 leaves it on. The type must
    // be written out, since the options hold a variant.
    pondpanic::services::get_general_config().set_option_value("skip_newscast", std::uint32_t{0});
    pondpanic::note_start_button(kStart);
    frame();
    EXPECT_FALSE(skipped());
    EXPECT_EQ(tarvo::rdram_read_u8(ram, 0x800E282Cu), 0);
    EXPECT_FALSE(pondpanic::skip_requested_for_tests());  // the request is used up all the same
}

TEST_F(SkipNewscast, EveryConditionMustHold) {
    struct Case {
        const char* what;
        std::function<void(tarvo::kit::testing::ConsoleRam&)> change;
    };
    // Each change spoils the state SetUp made. "mapmonde2" begins with the full expected name, so
    // a comparison of the first eight characters alone would wrongly accept it.
    const Case cases[] = {
        {"another level", [](auto& r) { r.put_string(0x800E1B54u, "mapmonde2"); }},
        {"another state", [](auto& r) { tarvo::rdram_write_u32(r, pondpanic::game_state_vram, 8); }},
        {"no newscast", [](auto& r) { tarvo::rdram_write_u8(r, 0x800C3D51u, 0); }},
        {"byte a set", [](auto& r) { tarvo::rdram_write_u8(r, 0x800E282Cu, 1); }},
        {"byte b set", [](auto& r) { tarvo::rdram_write_u8(r, 0x800E282Du, 1); }},
    };
    for (const Case& c : cases) {
        // Called by hand because the whole table runs in one test: it writes the level name, the
        // state word and the newscast byte again before the next change.
        SetUp();
        c.change(ram);
        // A release first, so that the Start after it is a new press whatever the previous round
        // left held.
        pondpanic::note_start_button(0);
        pondpanic::note_start_button(kStart);
        frame();
        // Compared with 6, not with the starting 9, because one of the cases itself sets the state
        // to 8.
        EXPECT_NE(tarvo::rdram_read_u32(ram, pondpanic::game_state_vram), 6u) << c.what;
    }
}

// The report comes once in all, not once for each routine: three calls to two routines leave a
// single line, naming the first. The reset at the start matters because the note that a report was
// made outlives a test.
TEST(NativeRoutines, UnexpectedCallIsReportedOnce) {
    pondpanic::reset_game_state_for_tests();
    tarvo::cpu_context ctx = tarvo::kit::testing::make_context();
    // A marker in the result register: the enqueue call must leave it at 55, while the pop call
    // must overwrite it with 0.
    ctx.r[2] = 55;
    ::testing::internal::CaptureStderr();
    unexpected_os_call_osEnqueueThread(nullptr, &ctx);
    EXPECT_EQ(ctx.r[2], 55);
    unexpected_os_call_osPopThread(nullptr, &ctx);
    EXPECT_EQ(ctx.r[2], 0);
    unexpected_os_call_osEnqueueThread(nullptr, &ctx);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Pond Panic: unexpected call to __osEnqueueThread\n");
    set_return_one(nullptr, &ctx);
    EXPECT_EQ(ctx.r[2], 1);
}

TEST(GameEntry, OneEntryWithTheGamesValues) {
    const auto& entries = pondpanic::game_entries();
    ASSERT_EQ(entries.size(), 1u);
    const tarvo::GameEntry& e = entries[0];
    EXPECT_EQ(e.internal_name, "Marlow Drake Pond Pa");
    // The name field of an N64 ROM header holds 20 characters, so the longer title is cut off in
    // the middle of its last word.
    EXPECT_EQ(e.internal_name.size(), 20u);
    EXPECT_EQ(e.display_name, "Marlow Drake: Pond Panic");
    EXPECT_EQ(e.game_id, "mdpp.n64.us.1.0");
    EXPECT_EQ(e.mod_game_id, "mdpp");
    EXPECT_EQ(e.save_type, 0u);
    EXPECT_EQ(e.pak_ports, 1u);
    // The 32-bit address 0x80000400 sign-extended to 64 bits, as the console's processor holds
    // addresses in its registers.
    EXPECT_EQ(e.entrypoint_address, 0xFFFFFFFF80000400ull);
    EXPECT_NE(e.entrypoint, nullptr);
    EXPECT_EQ(e.on_init_callback, &load_fixed_sections);
    EXPECT_EQ(e.thread_start_callback, nullptr);
    EXPECT_EQ(e.rom_hash, tarvo::configured_rom_hash());
    // The thumbnail: a 512 x 512 8-bit RGBA PNG.
    ASSERT_GT(e.thumbnail.size(), 33u);
    // The signature fills bytes 0 to 7 and the header chunk bytes 8 to 32, so the size check above
    // keeps all the reads below in range.
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, e.thumbnail.begin()));
    // PNG stores numbers with the high byte first: 512 is the bytes 00 00 02 00, and 2 << 8 gives
    // 512 again.
    auto be32 = [&](std::size_t o) {
        return (e.thumbnail[o] << 24) | (e.thumbnail[o + 1] << 16) | (e.thumbnail[o + 2] << 8) | e.thumbnail[o + 3];
    };
    // Width starts at byte 16, after the signature, the chunk's length and its type. Height
    // follows at 20, bit depth at 24 and colour type at 25, where 6 means RGBA.
    EXPECT_EQ(be32(16), 512);
    EXPECT_EQ(be32(20), 512);
    EXPECT_EQ(e.thumbnail[24], 8);
    EXPECT_EQ(e.thumbnail[25], 6);
}

TEST(Configuration, SkipNewscastOption) {
    tarvoui::config::reset_registry();
    tarvo::config::Config& general = pondpanic::services::create_general_tab();
    pondpanic::add_skip_newscast_option(general);
    const tarvo::config::ConfigValueVariant v = general.get_option_value("skip_newscast");
    // std::get throws if the variant holds another type, so this checks the stored type as well as
    // the default.
    EXPECT_EQ(std::get<std::uint32_t>(v), 1u);
    EXPECT_EQ(general.get_option_by_id("skip_newscast").name, "Skip Newscast");
    tarvoui::config::reset_registry();
}

// The frame set-up asks whether the picture is wider than 4:3; only bit 0 of its word changes.
TEST(NativeRoutines, WidescreenFollowsTheAspectRatioSetting) {
    const ostrel::renderer::GraphicsConfig saved = ostrel::get_graphics_config();
    const struct {
        std::int32_t ar_option;
        std::uint32_t word, expected;
    } cases[] = {
        {0, 0x10u, 0x10u},  // original 4:3
        {2, 0x10u, 0x11u},  // 16:9
        {2, 0x11u, 0x11u},
        {1, 0x10u, 0x10u},  // the window's shape, and no window: 4:3
        {7, 0x00u, 0x00u},  // an unknown choice is 4:3
    };
    for (const auto& c : cases) {
        // Starts from the saved settings in every round, so only the aspect ratio differs between
        // cases.
        ostrel::renderer::GraphicsConfig g = saved;
        g.ar_option = c.ar_option;
        ostrel::set_graphics_config(g);
        // With 16:9 the word 0x10 becomes 0x11, and 0x11 stays as it is: the bit is set, not
        // added. The memory pointer may be null here, as the answer comes from the renderer's
        // settings.
        EXPECT_EQ(is_widescreen(nullptr, c.word), c.expected) << c.ar_option;
    }
    // The renderer's settings are shared by the process. The checks above are EXPECTs, so a failed
    // one still reaches this line.
    ostrel::set_graphics_config(saved);
}

// Input reads its dead zone and rumble strength from the general settings: without them a
// drifting stick would move the player and rumble would never play.
TEST(Configuration, GeneralSettingsInputReadsHaveTheirDefaults) {
    tarvoui::config::reset_registry();
    tarvo::config::Config& general = pondpanic::services::create_general_tab();
    // The types count too: variants holding different alternatives are unequal, so 25.0 must be
    // stored as a double and the input mode as a 32-bit unsigned number.
    const struct {
        const char* id;
        tarvo::config::ConfigValueVariant value;
    } cases[] = {
        {"debug_mode", false},
        {"rumble_strength", 25.0},
        {"joystick_deadzone", 5.0},
        {"background_input_mode", std::uint32_t{1}},
    };
    for (const auto& c : cases) {
        // An ASSERT, so that a missing option ends the test with its name before its value is
        // asked for.
        ASSERT_TRUE(general.has_option(c.id)) << c.id;
        EXPECT_EQ(general.get_option_value(c.id), c.value) << c.id;
    }
    EXPECT_TRUE(general.get_option_by_id("debug_mode").hidden);
    EXPECT_FALSE(general.has_option("mouse_sensitivity"));
    tarvoui::config::reset_registry();
}

// What start-up's settings set-up sets for the whole process goes back as it was when this goes,
// however the test ends: the settings folder, the renderer's graphics settings, and input's
// tables (the default bindings start-up sets are fixed by their first read).
struct StartUpSettingsKept {
    // Both members are read when the object is made, so it must be declared before a test changes
    // anything.
    const std::filesystem::path config = tarvo::get_config_path();
    const ostrel::renderer::GraphicsConfig graphics = ostrel::get_graphics_config();
    ~StartUpSettingsKept() {
        tarvoui::config::reset_registry();
        tarvoinput::testing::reset_input_state();
        ostrel::set_graphics_config(graphics);
        tarvo::set_config_path(config);
    }
};

// The program's settings as start-up leaves them: every area loaded, the renderer handed the
// graphics settings, and F11 through input's event handling switching the window mode.
TEST(Configuration, ProgramSettingsAndTheFullscreenKey) {
    // Declared first, so its destructor runs last, after the folder's.
    const StartUpSettingsKept kept;
    tarvoui::config::reset_registry();
    tarvoinput::testing::reset_input_state();
    // A config folder that is not there yet: start-up makes it.
    const tarvo::testing::TempFolder folder{"pondpanic-settings"};
    const std::filesystem::path dir = folder / "config";
    // Must come before the set-up, which writes its settings files under this path.
    tarvo::set_config_path(dir);
    pondpanic::set_up_configuration();
    for (const char* id : {"general", "graphics", "sound"}) {
        EXPECT_NO_THROW(tarvoui::config::get_config(id)) << id;
        EXPECT_TRUE(std::filesystem::exists(dir / (std::string(id) + ".json"))) << id;
    }
    EXPECT_TRUE(pondpanic::services::get_general_config().has_option("skip_newscast"));
    EXPECT_EQ(pondpanic::services::main_volume(), 100.0);
    // The renderer must hold just what the registry's graphics options give, so the two cannot
    // drift apart at start-up.
    EXPECT_TRUE(ostrel::get_graphics_config() == tarvoui::config::build_graphics_config());
    EXPECT_EQ(ostrel::get_graphics_config().wm_option, 0);

    SDL_Event f11{};
    f11.type = SDL_KEYDOWN;
    f11.key.keysym.scancode = SDL_SCANCODE_F11;
    f11.key.keysym.sym = SDLK_F11;
    tarvoinput::handle_sdl_event(f11);
    // The window mode was 0 before the key event, so the 1 comes from F11 alone.
    EXPECT_EQ(ostrel::get_graphics_config().wm_option, 1);
}

// Every start-up connects input to the UI, not only a process's first: after input's tables went
// back to their start, as a second run of the program in one process finds them, the pointer's
// motion that input handles still reaches the UI's queue.
TEST(Configuration, EveryStartUpConnectsInputToTheUi) {
    const StartUpSettingsKept kept;
    const tarvo::testing::TempFolder folder{"pondpanic-input-hooks"};
    tarvo::set_config_path(folder.path());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("start-up " + std::to_string(run));
        tarvoui::config::reset_registry();
        tarvoinput::testing::reset_input_state();
        pondpanic::set_up_configuration();
        SDL_Event e{};
        // Empties the queue, so that the checks below see only the motion sent in this round.
        while (tarvoui::try_dequeue_event(e)) {
        }
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        // The position differs between the runs, 101 and then 102, so an event left from the first
        // cannot pass for the second's.
        motion.motion.x = 100 + run;
        motion.motion.y = 50;
        tarvoinput::handle_sdl_event(motion);
        SDL_Event got{};
        ASSERT_TRUE(tarvoui::try_dequeue_event(got)) << "the motion did not reach the UI";
        EXPECT_EQ(got.type, static_cast<Uint32>(SDL_MOUSEMOTION));
        EXPECT_EQ(got.motion.x, 100 + run);
        EXPECT_FALSE(tarvoui::try_dequeue_event(e)) << "one event in, one out";
    }
}

}  // namespace

namespace {

// Checked in a child: the default tables freeze at their first read.
void child_default_bindings() {
    using tarvoinput::GameInput;
    using tarvoinput::InputDevice;
    using tarvoinput::InputField;
    using tarvoinput::InputType;
    pondpanic::set_default_bindings();
    bool ok = true;
    // Compares the whole list, order included. A difference is printed and remembered rather than
    // ending the child, so one run shows all of them.
    auto check = [&](InputDevice device, GameInput input, std::vector<InputField> expected) {
        if (tarvoinput::get_default_mapping(device, input) != expected) {
            ok = false;
            std::fprintf(stderr, "input %u differs\n", static_cast<unsigned>(input));
        }
    };
    const auto key = [](int code) { return InputField{InputType::Keyboard, code}; };
    check(InputDevice::Keyboard, GameInput::Y_AXIS_POS, {key(SDL_SCANCODE_W), key(SDL_SCANCODE_UP)});
    check(InputDevice::Keyboard, GameInput::Y_AXIS_NEG, {key(SDL_SCANCODE_S), key(SDL_SCANCODE_DOWN)});
    check(InputDevice::Keyboard, GameInput::X_AXIS_NEG, {key(SDL_SCANCODE_A), key(SDL_SCANCODE_LEFT)});
    check(InputDevice::Keyboard, GameInput::X_AXIS_POS, {key(SDL_SCANCODE_D), key(SDL_SCANCODE_RIGHT)});
    check(InputDevice::Keyboard, GameInput::C_UP, {key(SDL_SCANCODE_T)});
    check(InputDevice::Keyboard, GameInput::C_DOWN, {key(SDL_SCANCODE_G)});
    check(InputDevice::Keyboard, GameInput::C_LEFT, {key(SDL_SCANCODE_F)});
    check(InputDevice::Keyboard, GameInput::C_RIGHT, {key(SDL_SCANCODE_H)});
    check(InputDevice::Controller, GameInput::Y_AXIS_POS,
          {{InputType::ControllerAnalog, -2}, {InputType::ControllerDigital, SDL_CONTROLLER_BUTTON_DPAD_UP}});
    check(InputDevice::Controller, GameInput::X_AXIS_POS,
          {{InputType::ControllerAnalog, 1}, {InputType::ControllerDigital, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}});
    // Once read, the defaults are fixed.
    try {
        // The checks above have read the tables, so this second call has to throw; getting past it
        // is a failure.
        pondpanic::set_default_bindings();
        ok = false;
    } catch (const std::runtime_error& e) {
        // Keeps an earlier failure: ok can only stay true here, never become true again.
        ok = ok && std::string(e.what()) == "Cannot set default mapping after it has been used.";
    }
    // _Exit runs no destructors or exit handlers and need not flush, so the messages are written
    // out first.
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 1);
}

TEST(Configuration, DefaultBindings) {
    // The threadsafe style starts the test program anew for the child instead of only forking, so
    // tables that earlier tests have read are still unread there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_default_bindings(), ::testing::ExitedWithCode(0), "");
}

// The game's frame begin is where mods' UI callbacks run, on the game's own thread.
std::vector<std::uint32_t> g_ui_callback_userdata;
// Stands in for a mod's function. The user data arrives in r6, the third argument register, and
// goes into a global because a plain function pointer carries no state.
extern "C" void game_test_ui_callback(std::uint8_t*, tarvo::cpu_context* ctx) {
    g_ui_callback_userdata.push_back(static_cast<std::uint32_t>(ctx->r[6]));
}

TEST(FrameBegin, RunsQueuedModUiCallbacksAndKeepsTheGamesRegisters) {
    constexpr std::uint32_t callback = 0x80F10000u;
    // Queued callbacks name their function by console address, so the address has to be tied to
    // the native function before the frame runs.
    tarvo::overlays::add_loaded_function(callback, &game_test_ui_callback);
    tarvo::kit::testing::ConsoleRam ram;
    tarvo::cpu_context ctx = tarvo::kit::testing::make_context();
    // A marker in the first argument register, which the callbacks' own arguments must not leave
    // changed.
    ctx.r[4] = 0x1234;
    tarvoui::ContextId context = tarvoui::create_context();
    context.open();
    const tarvoui::ResourceId root = context.get_root_element()->get_resource_id();
    context.close();
    tarvoui::set_ui_callback_consumer(true);
    // The braces hold the context, the function's address and the user data. The values 5 and 6
    // tell the two calls apart.
    ASSERT_TRUE(tarvoui::queue_ui_callback(root, tarvoui::Event::click(0, 0), {context.slot_id, callback, 5}));
    ASSERT_TRUE(tarvoui::queue_ui_callback(root, tarvoui::Event::click(0, 0), {context.slot_id, callback, 6}));
    // One frame begin must run both queued callbacks.
    apply_input_script(ram, &ctx);
    tarvoui::set_ui_callback_consumer(false);
    tarvoui::destroy_all_contexts();
    // The comparison includes order, so callbacks have to run in the order they were queued, each
    // once.
    EXPECT_EQ(g_ui_callback_userdata, (std::vector<std::uint32_t>{5, 6}));
    EXPECT_EQ(ctx.r[4], 0x1234);
}

}  // namespace
