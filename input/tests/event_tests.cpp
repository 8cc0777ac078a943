/*
 * Drives the SDL event handler and checks what it does with each event: act on it, feed it to a
 * binding capture or to player assignment, forward it to the UI, or swallow it. Every hook is
 * replaced by one that records into a shared global, which the fixture clears before each test.
 * Tests that depend on the queue push events and call poll_sdl_events; the others hand single
 * events to handle_sdl_event, which skips the work done at the end of a pump. The last group lets
 * SDL raise its own attach and detach events for virtual controllers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tarvo/runtime_state.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvoinput/controller_identity.hpp"
#include "tarvoinput/controls_file.hpp"
#include "tarvoinput/default_bindings.hpp"
#include "tarvoinput/devices.hpp"
#include "tarvoinput/events.hpp"
#include "tarvoinput/hooks.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoinput/testing.hpp"
#include "virtual_pad.hpp"

namespace tarvoinput {
namespace {

using testpad::VirtualPad;

// What the hooks saw.
struct Seen {
    // Holds the events passed to queue_ui_event, in order of arrival. They are plain copies, so a
    // pointer inside an event is not kept alive by being here.
    std::vector<SDL_Event> ui;
    int toggles = 0;
    int quit_prompts = 0;
    int mouse_activations = 0;
    int modal_closes = 0;
    int page_updates = 0;
    int mod_menu_updates = 0;
    std::vector<std::vector<std::filesystem::path>> drops;
    // Unlike the other members this is an input: the is_ui_capturing_input hook returns it, so a
    // test sets it to pretend that a menu is open.
    bool menu_open = false;

    int ui_count(Uint32 type) const {
        return static_cast<int>(std::count_if(ui.begin(), ui.end(), [&](const SDL_Event& e) { return e.type == type; }));
    }
};
// The hooks capture nothing and reach this object as a global, so they stay valid however long the
// input code keeps them. SetUp replaces its contents before each test.
Seen g_seen;

InputHooks recording_hooks() {
    InputHooks h;
    h.queue_ui_event = [](const SDL_Event& e) { g_seen.ui.push_back(e); };
    h.is_ui_capturing_input = [] { return g_seen.menu_open; };
    h.open_quit_game_prompt = [] { ++g_seen.quit_prompts; };
    h.activate_mouse_input = [] { ++g_seen.mouse_activations; };
    h.toggle_fullscreen = [] { ++g_seen.toggles; };
    h.drop_files = [](const std::vector<std::filesystem::path>& files) { g_seen.drops.push_back(files); };
    h.close_assign_players_modal = [] { ++g_seen.modal_closes; };
    h.update_controls_page = [] { ++g_seen.page_updates; };
    h.update_mod_menu = [] { ++g_seen.mod_menu_updates; };
    return h;
}

// The key symbol is derived from the scancode through SDL's current layout, so that both fields
// agree as they would in a real event.
SDL_Event key_down(SDL_Scancode sc, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event of_type(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

SDL_Event window_close() {
    SDL_Event e = of_type(SDL_WINDOWEVENT);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    return e;
}

SDL_Event pad_button(SDL_JoystickID which, Uint8 button, bool down = true) {
    SDL_Event e = of_type(down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP);
    e.cbutton.which = which;
    e.cbutton.button = button;
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event pad_axis(SDL_JoystickID which, Uint8 axis, Sint16 value) {
    SDL_Event e = of_type(SDL_CONTROLLERAXISMOTION);
    e.caxis.which = which;
    e.caxis.axis = axis;
    e.caxis.value = value;
    return e;
}

// Taken by value because SDL_PushEvent wants a pointer to a mutable event. It returns 1 for a
// queued event, 0 for a filtered one and a negative number on error, so comparing with 1 catches
// both failures. A failed ASSERT leaves this helper but not the calling test.
void push(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// The exit flag and the game status are process-wide, so they are restored on the way out as well
// as on the way in. Loading a controls file that does not exist gives the tests a starting set of
// profiles that does not depend on the user's own. The flush comes last, so that events queued by
// SDL's start-up do not reach a test's first pump.
class Events : public ::testing::Test {
protected:
    void SetUp() override {
        testing::reset_input_state();
        g_seen = Seen{};
        set_input_hooks(recording_hooks());
        tarvo::exit_flag.store(0);
        tarvo::game_status.store(tarvo::game_status_none);
        const std::filesystem::path missing = folder_ / "missing.json";
        load_controls(missing);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        testing::reset_input_state();
        tarvo::exit_flag.store(0);
        tarvo::game_status.store(tarvo::game_status_none);
    }

    // A folder of the test's own, where no controls file is ever made.
    const tarvo::testing::TempFolder folder_{"tarvoinput-events"};
    testpad::SdlSession sdl_;
};

TEST_F(Events, QuitBeforeAGameExitsAndEndsThePump) {
    // SDL reports the closing of the last window as a close event followed by SDL_QUIT, and the
    // tests reproduce that pair in the same order.
    push(window_close());  // closing the window before a game runs exits without asking
    push(of_type(SDL_QUIT));
    push(key_down(SDL_SCANCODE_A));
    poll_sdl_events();
    EXPECT_TRUE(tarvo::exit_requested());
    EXPECT_EQ(g_seen.quit_prompts, 0);
    // The key after the quit is never handled, now or later.
    poll_sdl_events();
    EXPECT_EQ(g_seen.ui_count(SDL_KEYDOWN), 0);
}

TEST_F(Events, ClosingTheWindowDuringAGameAsksFirst) {
    tarvo::game_status.store(tarvo::game_status_start);
    // The return value says whether the program should exit. The close event marks the quit that
    // follows as coming from the window, so that quit is answered with a prompt and returns false.
    // The mark is used up by one quit, which is why the second SDL_QUIT below returns true.
    EXPECT_FALSE(handle_sdl_event(window_close()));
    EXPECT_FALSE(handle_sdl_event(of_type(SDL_QUIT)));
    EXPECT_FALSE(tarvo::exit_requested());
    EXPECT_EQ(g_seen.quit_prompts, 1);
    EXPECT_EQ(g_seen.mouse_activations, 1);
    EXPECT_EQ(g_seen.ui_count(SDL_WINDOWEVENT), 1);
    EXPECT_EQ(g_seen.ui_count(SDL_QUIT), 0);
    // A quit of another origin (no window close before it) exits at once.
    EXPECT_TRUE(handle_sdl_event(of_type(SDL_QUIT)));
    EXPECT_TRUE(tarvo::exit_requested());
}

TEST_F(Events, ClosingTheWindowWithoutAPromptExits) {
    InputHooks h = recording_hooks();
    // With no hook to ask the player, the quit cannot be held back for an answer, so it goes
    // through even while a game is running.
    h.open_quit_game_prompt = nullptr;
    set_input_hooks(h);
    tarvo::game_status.store(tarvo::game_status_start);
    handle_sdl_event(window_close());
    EXPECT_TRUE(handle_sdl_event(of_type(SDL_QUIT)));
}

TEST_F(Events, KeyRepeatsMeanNothingWithoutAMenu) {
    start_player_assignment();
    // Two separate rules meet in this event. Assignment accepts a repeated key, so player 0 gets
    // the keyboard (device type 1), while the window toggle ignores the repeat because no menu is
    // open.
    handle_sdl_event(key_down(SDL_SCANCODE_F11, KMOD_NONE, true));
    EXPECT_EQ(g_seen.toggles, 0);
    EXPECT_EQ(get_player_device_type(0, true), 1);  // player assignment still sees the repeat
    stop_player_assignment();
    // Stopping the assignment leaves the modal to be closed by the next event. That is done here,
    // and the record cleared, so that the counts below start from a plain state.
    handle_sdl_event(of_type(SDL_MOUSEMOTION));  // closes the modal
    g_seen.ui.clear();

    handle_sdl_event(key_down(SDL_SCANCODE_X, KMOD_NONE, true));
    EXPECT_EQ(g_seen.ui_count(SDL_KEYDOWN), 0);
    // An open menu wants repeats, for example to scroll while a key is held. Both repeated keys
    // are now forwarded, and the F11 repeat toggles the window as a first press would.
    g_seen.menu_open = true;
    handle_sdl_event(key_down(SDL_SCANCODE_X, KMOD_NONE, true));
    handle_sdl_event(key_down(SDL_SCANCODE_F11, KMOD_NONE, true));
    EXPECT_EQ(g_seen.ui_count(SDL_KEYDOWN), 2);
    EXPECT_EQ(g_seen.toggles, 1);
}

TEST_F(Events, WindowModeKeys) {
    handle_sdl_event(key_down(SDL_SCANCODE_F11));
    EXPECT_EQ(g_seen.toggles, 1);
    EXPECT_EQ(g_seen.ui_count(SDL_KEYDOWN), 1);
    // Each Alt key toggles once, taking the count from 1 to 3. F11 is forwarded to the UI as well
    // as acted on, but Alt+Return is not, so the forwarded count stays at 1.
    for (Uint16 alt : {KMOD_LALT, KMOD_RALT}) handle_sdl_event(key_down(SDL_SCANCODE_RETURN, alt));
    EXPECT_EQ(g_seen.toggles, 3);
    EXPECT_EQ(g_seen.ui_count(SDL_KEYDOWN), 1);  // Alt+Return is not forwarded
    handle_sdl_event(key_down(SDL_SCANCODE_RETURN, KMOD_LCTRL));
    EXPECT_EQ(g_seen.toggles, 3);
    EXPECT_EQ(g_seen.ui_count(SDL_KEYDOWN), 2);
    // Further modifiers beside Alt do not matter, but the key has to be the main Return key:
    // keypad Enter has its own scancode and is not accepted.
    EXPECT_TRUE(is_alt_enter(SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LSHIFT));
    EXPECT_FALSE(is_alt_enter(SDL_SCANCODE_KP_ENTER, KMOD_LALT));
}

TEST_F(Events, KeyboardCapture) {
    // Player 0 has no assigned device here, and the keyboard capture writes to the single-player
    // keyboard profile, so that is the one to compare.
    const int keyboard = get_sp_keyboard_profile_index();
    const InputField before = get_input_binding(keyboard, GameInput::A, 0);

    start_scanning_input(0, GameInput::A, 0, InputDevice::Keyboard);
    // Both keys are queued before one pump on purpose. Escape ends the capture, and the just-ended
    // flag then holds back X for the rest of that pump, so a key typed in the same moment does not
    // act on the menu. The pump clears the flag at its end, and the next X is forwarded.
    push(key_down(SDL_SCANCODE_ESCAPE));
    push(key_down(SDL_SCANCODE_X));
    poll_sdl_events();
    EXPECT_FALSE(is_scanning_input());
    EXPECT_EQ(get_input_binding(keyboard, GameInput::A, 0), before);
    // Neither the cancelling key nor the one after it in the same pump reaches the UI.
    EXPECT_EQ(g_seen.ui_count(SDL_KEYDOWN), 0);
    EXPECT_FALSE(did_scanning_just_end());
    push(key_down(SDL_SCANCODE_X));
    poll_sdl_events();
    EXPECT_EQ(g_seen.ui_count(SDL_KEYDOWN), 1);

    // Any other key, F11 included, becomes the binding (F11 still toggles).
    start_scanning_input(0, GameInput::A, 0, InputDevice::Keyboard);
    handle_sdl_event(key_down(SDL_SCANCODE_F11));
    EXPECT_FALSE(is_scanning_input());
    EXPECT_EQ(get_input_binding(keyboard, GameInput::A, 0), (InputField{InputType::Keyboard, SDL_SCANCODE_F11}));
    EXPECT_EQ(g_seen.toggles, 1);
}

// The pad is a member, so it is attached before SetUp runs, and the flush in Events::SetUp drops
// any device event SDL queued for it. It therefore has to be registered by hand. The base class
// must run first, because its reset would undo the registration and the single-player mode.
class ControllerEvents : public Events {
protected:
    void SetUp() override {
        Events::SetUp();
        register_controller(pad_.open());
        id_ = pad_.instance_id();
        set_single_player_mode(true);
        controller_ = get_sp_controller_profile_index();
    }
    VirtualPad pad_;
    SDL_JoystickID id_ = -1;
    int controller_ = -1;
};

TEST_F(ControllerEvents, AKeyDuringAControllerCaptureOnlyToggles) {
    start_scanning_input(0, GameInput::A, 0, InputDevice::Controller);
    // A key cannot be bound while a controller input is awaited, so X is swallowed and the capture
    // goes on. Alt+Return still toggles the window, and Escape still cancels.
    handle_sdl_event(key_down(SDL_SCANCODE_X));
    handle_sdl_event(key_down(SDL_SCANCODE_RETURN, KMOD_LALT));
    EXPECT_TRUE(is_scanning_input());
    EXPECT_EQ(g_seen.toggles, 1);
    EXPECT_EQ(g_seen.ui_count(SDL_KEYDOWN), 0);
    handle_sdl_event(key_down(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(is_scanning_input());
}

TEST_F(ControllerEvents, StickCaptureBindsTheDirection) {
    struct Case {
        Sint16 value;
        bool binds;
        int32_t id;
    };
    // The threshold is half of 32768. 16384 is exactly half and is refused, and -16000 is about
    // 0.49 of the way. An accepted value gives the axis number plus one with the sign of the push,
    // so axis 0 at -20000 becomes -1.
    const std::array<Case, 4> cases = {{
        {-20000, true, -1},  // left stick pushed left
        {20000, true, +1},
        {16384, false, 0},   // exactly half-way is not past it
        {-16000, false, 0},
    }};
    for (const Case& c : cases) {
        g_seen.ui.clear();
        // The slot is emptied first, so a binding left by the previous case cannot make this one
        // pass.
        set_input_binding(controller_, GameInput::B, 1, {});
        start_scanning_input(0, GameInput::B, 1, InputDevice::Controller);
        handle_sdl_event(pad_axis(id_, SDL_CONTROLLER_AXIS_LEFTX, c.value));
        EXPECT_EQ(is_scanning_input(), !c.binds) << c.value;
        if (c.binds) {
            EXPECT_EQ(get_input_binding(controller_, GameInput::B, 1), (InputField{InputType::ControllerAnalog, c.id}));
            // Binding a stick also sends the UI a user event whose code is the SDL axis number,
            // counted from zero and without a direction, unlike the stored id.
            ASSERT_EQ(g_seen.ui_count(SDL_USEREVENT), 1);
            EXPECT_EQ(g_seen.ui.back().user.code, SDL_CONTROLLER_AXIS_LEFTX);
            EXPECT_EQ(g_seen.ui.back().user.data1, nullptr);
        } else {
            EXPECT_EQ(g_seen.ui.size(), 0u);
        }
        // A refused value leaves the capture waiting, and it has to be ended before the next case
        // starts its own.
        cancel_scanning_input();
    }
    // Right stick down binds +4.
    start_scanning_input(0, GameInput::C_DOWN, 0, InputDevice::Controller);
    handle_sdl_event(pad_axis(id_, SDL_CONTROLLER_AXIS_RIGHTY, 32767));
    EXPECT_EQ(get_input_binding(controller_, GameInput::C_DOWN, 0), (InputField{InputType::ControllerAnalog, 4}));
}

TEST_F(ControllerEvents, MenuInputsRefuseSticksAndDpad) {
    // These inputs operate the menu, where the sticks and the D-pad are needed for moving around,
    // so a capture for them passes over both without ending.
    for (GameInput input : {GameInput::TOGGLE_MENU, GameInput::ACCEPT_MENU, GameInput::APPLY_MENU}) {
        const InputField before = get_input_binding(controller_, input, 0);
        start_scanning_input(0, input, 0, InputDevice::Controller);
        handle_sdl_event(pad_axis(id_, SDL_CONTROLLER_AXIS_LEFTX, 32767));
        for (Uint8 b : {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                        SDL_CONTROLLER_BUTTON_DPAD_RIGHT})
            handle_sdl_event(pad_button(id_, b));
        EXPECT_TRUE(is_scanning_input()) << static_cast<int>(input);
        EXPECT_EQ(get_input_binding(controller_, input, 0), before);
        // The capture keeps waiting and takes an ordinary button.
        handle_sdl_event(pad_button(id_, SDL_CONTROLLER_BUTTON_Y));
        EXPECT_EQ(get_input_binding(controller_, input, 0), (InputField{InputType::ControllerDigital, 3}));
        // Putting the old binding back matters for the next round. If Y stayed on Toggle Menu, the
        // next capture would treat Y as the cancel button and would not bind it.
        set_input_binding(controller_, input, 0, before);
    }
    EXPECT_EQ(g_seen.ui_count(SDL_USEREVENT), 0);
}

TEST_F(ControllerEvents, ToggleMenuButtonCancelsAndOthersBind) {
    // The single-player profile has Back on Toggle Menu.
    ASSERT_EQ(get_input_binding(controller_, GameInput::TOGGLE_MENU, 0),
              (InputField{InputType::ControllerDigital, SDL_CONTROLLER_BUTTON_BACK}));
    const InputField before = get_input_binding(controller_, GameInput::L, 0);
    start_scanning_input(0, GameInput::L, 0, InputDevice::Controller);
    handle_sdl_event(pad_button(id_, SDL_CONTROLLER_BUTTON_BACK));
    EXPECT_FALSE(is_scanning_input());
    EXPECT_EQ(get_input_binding(controller_, GameInput::L, 0), before);

    start_scanning_input(0, GameInput::L, 0, InputDevice::Controller);
    // The refusal of D-pad buttons applies to menu inputs; for an ordinary input such as L the
    // button is bound under its SDL number, 13.
    handle_sdl_event(pad_button(id_, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    EXPECT_EQ(get_input_binding(controller_, GameInput::L, 0), (InputField{InputType::ControllerDigital, 13}));

    // A button during a keyboard capture is consumed; no capture at all forwards it.
    start_scanning_input(0, GameInput::L, 0, InputDevice::Keyboard);
    g_seen.ui.clear();
    handle_sdl_event(pad_button(id_, SDL_CONTROLLER_BUTTON_A));
    EXPECT_TRUE(is_scanning_input());
    cancel_scanning_input();
    // Cancelling sets the just-ended flag, which the end of a pump would normally clear. These
    // events are handed over directly, so it is cleared by hand; otherwise the button below could
    // be held back as part of the ended capture.
    clear_scanning_just_ended();
    handle_sdl_event(pad_button(id_, SDL_CONTROLLER_BUTTON_A));
    // Forwarding has no threshold: a movement of 100, far too small to bind, still reaches the UI.
    handle_sdl_event(pad_axis(id_, SDL_CONTROLLER_AXIS_LEFTX, 100));
    EXPECT_EQ(g_seen.ui_count(SDL_CONTROLLERBUTTONDOWN), 1);
    EXPECT_EQ(g_seen.ui_count(SDL_CONTROLLERAXISMOTION), 1);
}

TEST_F(ControllerEvents, CaptureOfAControllerWithoutAProfileStillBinds) {
    set_single_player_mode(false);
    start_player_assignment();
    assign_controller_to_next_player(pad_.open());
    confirm_player_assignment();  // the pad has no known profile: player 0 keeps its own
    // The confirmed assignment leaves the modal to be closed by the next event, so a harmless one
    // is sent before the capture starts.
    handle_sdl_event(of_type(SDL_MOUSEMOTION));
    start_scanning_input(0, GameInput::A, 0, InputDevice::Controller);
    // Back cancels a capture when the controller's profile has it on Toggle Menu. Without a
    // profile there is nothing to look up, so it is bound like any other button.
    handle_sdl_event(pad_button(id_, SDL_CONTROLLER_BUTTON_BACK));  // no profile to cancel with
    EXPECT_FALSE(is_scanning_input());
    EXPECT_EQ(get_input_binding(get_player_profile_index(0, InputDevice::Controller), GameInput::A, 0),
              (InputField{InputType::ControllerDigital, SDL_CONTROLLER_BUTTON_BACK}));
}

TEST_F(ControllerEvents, WaitingForTheFirstPlayerWithholdsAllButButtonUps) {
    set_single_player_mode(false);
    start_player_assignment();
    // Four of these five events are withheld, and the button release is the one that arrives. None
    // of them assigns a device, so the wait for the first player continues through the whole list.
    for (const SDL_Event& e : {of_type(SDL_MOUSEMOTION), of_type(SDL_MOUSEWHEEL), window_close(),
                               pad_axis(id_, 0, 100), pad_button(id_, SDL_CONTROLLER_BUTTON_A, false)})
        handle_sdl_event(e);
    ASSERT_EQ(g_seen.ui.size(), 1u);
    EXPECT_EQ(g_seen.ui[0].type, SDL_CONTROLLERBUTTONUP);
    // Once a device is assigned, events flow again.
    handle_sdl_event(pad_button(id_, SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(get_player_device_type(0, true), 0);
    handle_sdl_event(of_type(SDL_MOUSEMOTION));
    EXPECT_EQ(g_seen.ui_count(SDL_MOUSEMOTION), 1);
}

TEST_F(Events, DroppedFilesReachTheUiTogether) {
    const std::vector<std::string> paths = {"/tmp/one.ntm", "/tmp/Ünïcode two.ntm"};
    push(of_type(SDL_DROPBEGIN));
    for (const std::string& p : paths) {
        SDL_Event e = of_type(SDL_DROPFILE);
        // SDL hands the receiver of a drop event a string to release with SDL_free, so the path
        // has to be allocated by SDL and not point into the std::string.
        e.drop.file = SDL_strdup(p.c_str());
        push(e);
    }
    SDL_Event no_file = of_type(SDL_DROPFILE);  // a drop event without a file is skipped
    push(no_file);
    push(of_type(SDL_DROPCOMPLETE));
    poll_sdl_events();
    // Files are collected between the begin and complete events and delivered in one call. Three
    // file events with one lacking a path therefore give one drop of two paths, in their original
    // order.
    ASSERT_EQ(g_seen.drops.size(), 1u);
    ASSERT_EQ(g_seen.drops[0].size(), 2u);
    EXPECT_EQ(g_seen.drops[0][0], std::filesystem::path("/tmp/one.ntm"));
    EXPECT_EQ(g_seen.drops[0][1].string(), paths[1]);  // UTF-8 kept as it came
    EXPECT_EQ(g_seen.ui_count(SDL_DROPFILE) + g_seen.ui_count(SDL_DROPBEGIN) + g_seen.ui_count(SDL_DROPCOMPLETE), 0);
}

TEST_F(Events, ModMenuRefreshesOnceAfterTheGameStarts) {
    poll_sdl_events();
    EXPECT_EQ(g_seen.mod_menu_updates, 0);
    tarvo::game_status.store(tarvo::game_status_start);
    // The first pump after the status changes does the refresh, and the second must not repeat it:
    // two pumps, one update.
    poll_sdl_events();
    poll_sdl_events();
    EXPECT_EQ(g_seen.mod_menu_updates, 1);
}

TEST_F(Events, UnknownEventsAreForwarded) {
    // An event type the handler has no case for must still reach the UI, so forwarding is the
    // default and swallowing the exception.
    handle_sdl_event(of_type(SDL_USEREVENT + 5));
    handle_sdl_event(of_type(SDL_KEYUP));
    EXPECT_EQ(g_seen.ui.size(), 2u);
}

// Hot-plug with SDL's own events for a virtual controller.
class HotPlug : public Events {
protected:
    // Pumps the events SDL queued for an attach or detach; the printed lines.
    std::string pump() {
        ::testing::internal::CaptureStdout();
        // Output is captured just around the pump, so what a test prints elsewhere does not mix
        // with the text it compares.
        poll_sdl_events();
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(HotPlug, MultiplayerGivesANewControllerAProfileAtOnce) {
    // Created after SetUp has flushed the queue, so SDL's attach event is still waiting when
    // pump() runs. Handling it opens and registers the controller, with no register_controller
    // call in the test.
    VirtualPad pad;
    const std::string out = pump();
    EXPECT_NE(out.find("Controller added: " + std::to_string(pad.device_index()) + "\n  Instance ID: " +
                       std::to_string(pad.instance_id()) + "\n  Path: "),
              std::string::npos)
        << out;
    SDL_GameController* handle = find_open_controller(pad.instance_id());
    ASSERT_NE(handle, nullptr);
    const ControllerIdentity id = make_controller_identity(handle);
    const int profile = find_input_profile(make_controller_profile_key(id));
    ASSERT_GE(profile, 0);
    EXPECT_EQ(get_input_profile_name(profile), "Controller");
    EXPECT_EQ(get_input_profile(profile).device, InputDevice::Controller);
    // The new profile starts from the default controller table; the first entry of the default
    // list lands in slot 0.
    EXPECT_EQ(get_input_binding(profile, GameInput::A, 0), get_default_mapping(InputDevice::Controller, GameInput::A)[0]);
    EXPECT_EQ(find_controller_profile(handle), profile);
    // Not forwarded to the UI.
    EXPECT_EQ(g_seen.ui_count(SDL_CONTROLLERDEVICEADDED), 0);

    pad.detach();
    const std::string removed = pump();
    EXPECT_NE(removed.find("Controller removed: " + std::to_string(pad.instance_id()) + "\n"), std::string::npos)
        << removed;
    EXPECT_EQ(find_open_controller(pad.instance_id()), nullptr);
    EXPECT_EQ(g_seen.ui_count(SDL_CONTROLLERDEVICEREMOVED), 0);
}

TEST_F(HotPlug, AKnownControllerKeepsItsProfile) {
    VirtualPad pad;
    const int mine = add_input_profile("mine", "Mine", InputDevice::Controller, true);
    // Linking the identity to a profile before the attach event is handled makes the controller a
    // known one. The unchanged profile count then shows that no second profile was made for it.
    set_controller_profile(make_controller_identity(pad.open()), mine);
    const int before = get_num_input_profiles();
    pump();
    EXPECT_EQ(get_num_input_profiles(), before);
    EXPECT_EQ(find_controller_profile(pad.open()), mine);
}

TEST_F(HotPlug, SinglePlayerRemembersUntilTheModeIsLeft) {
    set_single_player_mode(true);
    VirtualPad pad;
    pump();
    SDL_GameController* handle = find_open_controller(pad.instance_id());
    ASSERT_NE(handle, nullptr);
    const ControllerIdentity id = make_controller_identity(handle);
    // The controller is open and usable, but in single-player mode it is merely remembered: no
    // link and no profile of its own exist until the mode is left.
    EXPECT_EQ(find_known_controller(id), -1);
    EXPECT_EQ(find_input_profile(make_controller_profile_key(id)), -1);

    set_single_player_mode(true);  // staying in the mode hands out nothing
    EXPECT_EQ(find_known_controller(id), -1);
    set_single_player_mode(false);
    const int profile = find_input_profile(make_controller_profile_key(id));
    ASSERT_GE(profile, 0);
    EXPECT_EQ(find_controller_profile(handle), profile);

    // Remembered controllers are handed out once.
    set_controller_profile(id, get_sp_controller_profile_index());
    set_single_player_mode(true);
    set_single_player_mode(false);
    EXPECT_EQ(find_controller_profile(handle), get_sp_controller_profile_index());
}

}  // namespace
}  // namespace tarvoinput
