/*
 * Drives get_n64_input with a fake keyboard and a virtual SDL controller and checks the button
 * word and the stick values it returns. The fixture resets the shared input state, installs hooks,
 * loads the default bindings, registers the pad and polls once. A test then changes the key array
 * or the pad and reads again, without another poll. Most tests run in single-player mode; one goes
 * through a player assignment first to reach the per-player profiles.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "tarvo/testing/temp_folder.hpp"
#include "tarvoinput/controls_file.hpp"
#include "tarvoinput/devices.hpp"
#include "tarvoinput/hooks.hpp"
#include "tarvoinput/n64_input.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoinput/testing.hpp"
#include "test_options.hpp"
#include "virtual_pad.hpp"

namespace tarvoinput {
namespace {

using testpad::VirtualPad;

// The starting values cannot come from a real read: 0xFFFF includes bits 6 and 7, which stay
// clear, and 9 lies outside the stick range of -1 to 1. An output left unwritten therefore fails
// the checks.
struct Read {
    uint16_t buttons = 0xFFFF;
    float x = 9.0f;
    float y = 9.0f;
};

Read read(int player) {
    Read r;
    EXPECT_TRUE(get_n64_input(player, &r.buttons, &r.x, &r.y));
    return r;
}

// Looked up through the hook, so a test can open or close the menu between two reads. SetUp sets
// it back to false to keep tests independent.
bool g_menu_open = false;
bool menu_open() {
    return g_menu_open;
}

// The built-in defaults in the single-player profiles, one virtual pad and a keyboard that the
// test presses.
class PlayerState : public ::testing::Test {
protected:
    void SetUp() override {
        testing::reset_input_state();
        // Options outlive a test, so a dead zone set by one would otherwise shift the stick values
        // of the next.
        testpad::general_options().clear();
        g_menu_open = false;
        InputHooks hooks = testpad::settings_hooks();
        hooks.is_ui_capturing_input = menu_open;
        set_input_hooks(hooks);
        const std::filesystem::path missing = folder_ / "missing.json";
        load_controls(missing);  // no file: both single-player profiles get the defaults
        set_single_player_mode(true);
        register_controller(pad_.open());
        // The array is handed over by pointer, which is why later calls to press take effect
        // without another override.
        testing::override_keyboard_state(keys_.data(), static_cast<int>(keys_.size()), KMOD_NONE);
        poll_input();
    }
    // Runs before the members are destroyed, so the input state is reset while the key array and
    // the pad still exist.
    void TearDown() override { testing::reset_input_state(); }

    void press(SDL_Scancode sc, bool down = true) { keys_[sc] = down ? 1 : 0; }

    // A folder of the test's own, where no controls file is ever made.
    const tarvo::testing::TempFolder folder_{"tarvoinput-n64"};
    // Declared before pad_, so it is built first and destroyed last, and the pad only exists
    // inside a running session.
    testpad::SdlSession sdl_;
    VirtualPad pad_;
    // One byte per scancode, 1 for held. The empty braces zero it, so a test starts with no key
    // down.
    std::array<Uint8, SDL_NUM_SCANCODES> keys_{};
};

TEST_F(PlayerState, EachConsoleButtonHasItsBit) {
    struct Case {
        SDL_Scancode key;
        uint16_t mask;
    };
    const std::array<Case, 17> cases = {{
        {SDL_SCANCODE_SPACE, 0x8000},   {SDL_SCANCODE_LSHIFT, 0x4000}, {SDL_SCANCODE_Q, 0x2000},
        {SDL_SCANCODE_RETURN, 0x1000},  {SDL_SCANCODE_I, 0x0800},      {SDL_SCANCODE_K, 0x0400},
        {SDL_SCANCODE_J, 0x0200},       {SDL_SCANCODE_L, 0x0100},      {SDL_SCANCODE_E, 0x0020},
        {SDL_SCANCODE_R, 0x0010},       {SDL_SCANCODE_UP, 0x0008},     {SDL_SCANCODE_DOWN, 0x0004},
        {SDL_SCANCODE_LEFT, 0x0002},    {SDL_SCANCODE_RIGHT, 0x0001},
        {SDL_SCANCODE_ESCAPE, 0x0000},  // menu inputs have no console button
        {SDL_SCANCODE_F, 0x0000},
        {SDL_SCANCODE_W, 0x0000},  // a stick direction
    }};
    for (const Case& c : cases) {
        press(c.key);
        const Read r = read(0);
        EXPECT_EQ(r.buttons, c.mask) << c.key;
        // Released before the next case, so that each read shows the mask of a single key.
        press(c.key, false);
    }
    // Everything at once never sets bits 6 and 7.
    for (const Case& c : cases) press(c.key);
    // The high byte is full, and 0x20, 0x10, 8, 4, 2 and 1 add up to 0x3F in the low byte. That
    // leaves 0x00C0 clear.
    EXPECT_EQ(read(0).buttons, 0xFF3F);
}

TEST_F(PlayerState, ControllerAndKeyboardCombine) {
    pad_.set_button(SDL_CONTROLLER_BUTTON_A, true);
    press(SDL_SCANCODE_Q);
    const Read r = read(0);
    EXPECT_EQ(r.buttons, 0x8000 | 0x2000);

    // A trigger bound to Z through an axis binding presses Z from half-way on.
    press(SDL_SCANCODE_Q, false);
    pad_.set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.4f);
    // Button A is still held from the start of the test, so its bit stays while 0.4 is too little
    // for Z.
    EXPECT_EQ(read(0).buttons, 0x8000);
    pad_.set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.6f);
    EXPECT_EQ(read(0).buttons, 0x8000 | 0x2000);
}

TEST_F(PlayerState, StickFromBothProfilesIsClampedPerAxis) {
    pad_.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 1.0f);
    press(SDL_SCANCODE_D);
    Read r = read(0);
    EXPECT_FLOAT_EQ(r.x, 1.0f);  // not 2
    EXPECT_EQ(r.y, 0.0f);

    pad_.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 0.0f);
    // D is still down from the first part, so A adds -1 to its +1 and the axis cancels to 0.
    press(SDL_SCANCODE_A);
    EXPECT_EQ(read(0).x, 0.0f);  // both directions held

    press(SDL_SCANCODE_A, false);
    press(SDL_SCANCODE_D, false);
    press(SDL_SCANCODE_W);
    press(SDL_SCANCODE_D);
    r = read(0);
    // Each axis is limited by itself. Scaling the vector to length 1 would give about 0.707 on
    // both instead.
    EXPECT_EQ(r.x, 1.0f);  // a diagonal stays in the corner
    EXPECT_EQ(r.y, 1.0f);

    press(SDL_SCANCODE_W, false);
    press(SDL_SCANCODE_D, false);
    pad_.set_axis(SDL_CONTROLLER_AXIS_LEFTY, -1.0f);  // stick up is negative in SDL
    EXPECT_FLOAT_EQ(read(0).y, 1.0f);
}

TEST_F(PlayerState, DeadZoneAppliesToTheControllerOnly) {
    testpad::general_options()["joystick_deadzone"] = 10;
    pad_.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 0.05f);
    EXPECT_EQ(read(0).x, 0.0f);
    pad_.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 0.55f);
    // With a dead zone of 10 percent the remaining travel is stretched to the full range: (0.55 -
    // 0.10) / (1 - 0.10) = 0.5. The tolerance covers SDL storing axes as 16-bit integers.
    EXPECT_NEAR(read(0).x, 0.5f, 1e-3);
    pad_.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 0.0f);
    press(SDL_SCANCODE_S);
    EXPECT_EQ(read(0).y, -1.0f);
}

TEST_F(PlayerState, OpenMenuGivesANeutralController) {
    pad_.set_button(SDL_CONTROLLER_BUTTON_A, true);
    pad_.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 1.0f);
    press(SDL_SCANCODE_SPACE);
    g_menu_open = true;
    // The outputs must be written as zeros, not left alone, for all four players, although the pad
    // and the key are still held.
    for (int player = 0; player < 4; ++player) {
        const Read r = read(player);
        EXPECT_EQ(r.buttons, 0);
        EXPECT_EQ(r.x, 0.0f);
        EXPECT_EQ(r.y, 0.0f);
    }
    g_menu_open = false;
    // Nothing was released, so the held inputs count again on the first read after the menu
    // closes.
    EXPECT_EQ(read(0).buttons, 0x8000);
}

TEST_F(PlayerState, SinglePlayerModeReadsTheSameForEveryPlayer) {
    pad_.set_button(SDL_CONTROLLER_BUTTON_START, true);
    press(SDL_SCANCODE_D);
    const Read a = read(0);
    const Read b = read(1);
    EXPECT_EQ(a.buttons, 0x1000);
    EXPECT_EQ(a.buttons, b.buttons);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
}

TEST_F(PlayerState, MultiplayerReadsBothProfileEntriesOfThePlayer) {
    set_single_player_mode(false);
    start_player_assignment();
    // The order decides the numbers: the pad becomes player 0 and the keyboard player 1.
    assign_controller_to_next_player(pad_.open());
    assign_keyboard_to_next_player();
    confirm_player_assignment();
    // Player 1 plays on the keyboard; whatever its controller-profile entry holds counts too.
    const int odd = add_input_profile("odd", "Odd", InputDevice::Controller, true);
    // A keyboard binding inside a controller profile. It counts because a binding is read by its
    // own type, not by the device of the profile that holds it.
    set_input_binding(odd, GameInput::B, 1, {InputType::Keyboard, SDL_SCANCODE_B});
    set_player_profile_index(1, odd, InputDevice::Controller);
    // Must come after the confirmation, which is what gives player 1 a keyboard profile to look
    // up.
    set_input_binding(get_player_profile_index(1, InputDevice::Keyboard), GameInput::A, 0,
                      {InputType::Keyboard, SDL_SCANCODE_M});

    pad_.set_button(SDL_CONTROLLER_BUTTON_A, true);
    press(SDL_SCANCODE_B);
    press(SDL_SCANCODE_M);
    // 0x8000 comes from M through the keyboard profile and 0x4000 from B through the odd one. The
    // pad's A button belongs to player 0.
    EXPECT_EQ(read(1).buttons, 0x8000 | 0x4000);
    // Player 0's controller profile is the one its controller had (none known: unchanged).
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), get_sp_controller_profile_index());
    EXPECT_EQ(read(0).buttons & 0x8000, 0x8000);
}

TEST_F(PlayerState, MissingProfilesReadNothing) {
    testing::reset_input_state();
    // The reset also drops what SetUp prepared, so the mode and the keyboard override are set
    // again here, but no profiles are loaded.
    set_single_player_mode(true);
    press(SDL_SCANCODE_SPACE);
    testing::override_keyboard_state(keys_.data(), static_cast<int>(keys_.size()), KMOD_NONE);
    poll_input();
    const Read r = read(0);  // no profiles loaded yet
    EXPECT_EQ(r.buttons, 0);
    EXPECT_EQ(r.x, 0.0f);
    // Starts with one bit set, to show that an index with no profile neither adds bits nor clears
    // those already gathered.
    uint16_t mask = 0x0001;
    read_profile_buttons(mask, 0, -1);
    read_profile_buttons(mask, 0, 99);
    EXPECT_EQ(mask, 0x0001);
    // Each output pointer may be null, and the call still reports success.
    EXPECT_TRUE(get_n64_input(0, nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace tarvoinput
