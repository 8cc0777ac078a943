/*
 * Exercises the path from a physical device to a game value: controllers are registered, a poll
 * takes them up together with the keyboard, and the read functions turn buttons, axes and binding
 * lists into values from 0 to 1. Virtual pads and an overridden keyboard array stand in for
 * hardware. Most expectations depend on order, since registering, unregistering or overriding the
 * keyboard shows up in reads after the next poll. The last test covers the stick dead zone, which
 * is read from the general options through the settings hooks.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

#include "tarvoinput/devices.hpp"
#include "tarvoinput/hooks.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/testing.hpp"
#include "test_options.hpp"
#include "virtual_pad.hpp"

namespace tarvoinput {
namespace {

using testpad::VirtualPad;

constexpr InputField key(int32_t sc) {
    return {InputType::Keyboard, sc};
}
constexpr InputField button(int32_t b) {
    return {InputType::ControllerDigital, b};
}
// The id is the SDL axis number plus one, with the sign giving the direction: +5 is the left
// trigger (axis 4) and -1 is the left stick pushed left (axis 0).
constexpr InputField axis(int32_t a) {
    return {InputType::ControllerAnalog, a};
}

// The options are cleared as well as the input state, so a dead zone set by one test cannot leak
// into the next. The SDL session is a member, so it outlives the pads that a test body creates.
class Devices : public ::testing::Test {
protected:
    void SetUp() override {
        testing::reset_input_state();
        testpad::general_options().clear();
        set_input_hooks(testpad::settings_hooks());
    }
    void TearDown() override { testing::reset_input_state(); }

    // Both pads registered and polled.
    void register_and_poll(std::initializer_list<VirtualPad*> pads) {
        for (VirtualPad* p : pads) register_controller(p->open());
        poll_input();
    }

    testpad::SdlSession sdl_;
};

TEST_F(Devices, RegistryHoldsOnlyRegisteredControllers) {
    VirtualPad pad;
    EXPECT_EQ(find_open_controller(pad.instance_id()), nullptr);
    register_controller(nullptr);  // ignored
    register_controller(pad.open());
    EXPECT_EQ(find_open_controller(pad.instance_id()), pad.open());

    // A state looked up for an unknown id is created without a handle; it never counts as open.
    const ControllerState unknown = find_controller_state(pad.instance_id() + 100);
    EXPECT_EQ(unknown.controller, nullptr);
    EXPECT_FALSE(unknown.rumble_unsupported);
    EXPECT_EQ(find_open_controller(pad.instance_id() + 100), nullptr);

    // Single-player mode lets player 0 read the pad without any player assignment. The poll
    // decides which controllers are read, not what they report: in the tests below, a button set
    // after the poll is seen at once.
    set_single_player_mode(true);
    pad.set_button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_FALSE(get_controller_button(0, SDL_CONTROLLER_BUTTON_A));  // no poll yet
    poll_input();
    EXPECT_TRUE(get_controller_button(0, SDL_CONTROLLER_BUTTON_A));

    unregister_controller(pad.instance_id());
    EXPECT_EQ(find_open_controller(pad.instance_id()), nullptr);
    EXPECT_TRUE(get_controller_button(0, SDL_CONTROLLER_BUTTON_A));  // until the next poll
    poll_input();
    EXPECT_FALSE(get_controller_button(0, SDL_CONTROLLER_BUTTON_A));
}

TEST_F(Devices, SinglePlayerReadsEveryControllerForAnyPlayer) {
    VirtualPad first(0x0001);
    VirtualPad second(0x0002);
    set_single_player_mode(true);
    register_and_poll({&first, &second});

    second.set_button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_TRUE(get_controller_button(0, SDL_CONTROLLER_BUTTON_A));
    EXPECT_TRUE(get_controller_button(3, SDL_CONTROLLER_BUTTON_A));
    EXPECT_FALSE(get_controller_button(0, SDL_CONTROLLER_BUTTON_B));

    first.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 0.25f);
    second.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 0.75f);
    // Across controllers the strongest value wins; values are not added. 0.25 and 0.75 give 0.75,
    // where a sum would give 1.0.
    EXPECT_FLOAT_EQ(get_controller_axis(0, +1), 0.75f);
    first.set_axis(SDL_CONTROLLER_AXIS_LEFTX, -0.5f);
    EXPECT_FLOAT_EQ(get_controller_axis(0, -1), 0.5f);  // only the requested direction counts
}

TEST_F(Devices, MultiplayerReadsOnlyThePlayersOwnController) {
    VirtualPad first(0x0001);
    VirtualPad second(0x0002);
    register_and_poll({&first, &second});
    // Players are filled in the order of the assign calls, between start and confirm: player 0
    // gets the second pad and player 1 the keyboard. The first pad stays connected but belongs to
    // nobody, so its A button and its stick must not reach player 0.
    start_player_assignment();
    assign_controller_to_next_player(second.open());
    assign_keyboard_to_next_player();
    confirm_player_assignment();

    first.set_button(SDL_CONTROLLER_BUTTON_A, true);
    second.set_button(SDL_CONTROLLER_BUTTON_B, true);
    first.set_axis(SDL_CONTROLLER_AXIS_LEFTY, 1.0f);
    EXPECT_FALSE(get_controller_button(0, SDL_CONTROLLER_BUTTON_A));
    EXPECT_TRUE(get_controller_button(0, SDL_CONTROLLER_BUTTON_B));
    EXPECT_EQ(get_controller_axis(0, +2), 0.0f);
    // The keyboard player and an unassigned player read no controller at all.
    for (int player : {1, 2, -1, 500}) {
        EXPECT_FALSE(get_controller_button(player, SDL_CONTROLLER_BUTTON_B)) << player;
        EXPECT_EQ(get_controller_axis(player, +2), 0.0f) << player;
    }
}

TEST_F(Devices, ButtonAndAxisRanges) {
    VirtualPad pad;
    set_single_player_mode(true);
    register_and_poll({&pad});
    pad.set_button(SDL_CONTROLLER_BUTTON_PADDLE4, true);  // the pad's highest mapped button
    // The raw minimum is used because the 16-bit range is lopsided. Dividing by 32768 gives
    // exactly 1.0 on the negative side, but 32767 / 32768, just under 1.0, on the positive side,
    // which is why the trigger's top is not 1.0 below.
    pad.set_axis_raw(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f);

    EXPECT_TRUE(get_controller_button(0, SDL_CONTROLLER_BUTTON_PADDLE4));
    EXPECT_FALSE(get_controller_button(0, 20));  // not mapped on this pad
    EXPECT_FALSE(get_controller_button(0, 21));
    EXPECT_FALSE(get_controller_button(0, -1));

    struct AxisCase {
        int32_t id;
        float expected;
    };
    // Valid ids run from 1 to 6 in either direction, one for each of SDL's six axes. INT_MIN is
    // listed because it has no positive counterpart: negating it to find the axis would overflow.
    const std::array<AxisCase, 8> cases = {{
        {-1, 1.0f},          // left stick pushed fully left
        {+1, 0.0f},          // ... reads nothing to the right
        {+6, 32767.0f / 32768.0f},  // a trigger's top
        {-6, 0.0f},
        {0, 0.0f},
        {7, 0.0f},
        {-7, 0.0f},
        {INT_MIN, 0.0f},
    }};
    for (const AxisCase& c : cases) EXPECT_FLOAT_EQ(get_controller_axis(0, c.id), c.expected) << c.id;
}

TEST_F(Devices, KeyboardBindingsReadTheSnapshot) {
    // The array is shorter than SDL's own key table, so the length passed along matters: scancode
    // 64 is the first one past the end and must read as zero, not as whatever lies behind the
    // array.
    std::array<Uint8, 64> keys{};
    keys[SDL_SCANCODE_W] = 1;
    keys[SDL_SCANCODE_RETURN] = 1;
    testing::override_keyboard_state(keys.data(), static_cast<int>(keys.size()), KMOD_NONE);

    EXPECT_FALSE(is_input_pressed(0, std::vector{key(SDL_SCANCODE_W)}));  // no snapshot before the first poll
    poll_input();
    EXPECT_TRUE(is_input_pressed(0, std::vector{key(SDL_SCANCODE_W)}));
    EXPECT_FLOAT_EQ(get_input_value(0, std::vector{key(SDL_SCANCODE_W)}), 1.0f);
    EXPECT_FALSE(is_input_pressed(0, std::vector{key(SDL_SCANCODE_S)}));
    EXPECT_TRUE(is_input_pressed(0, std::vector{key(SDL_SCANCODE_RETURN)}));
    for (int32_t outside : {-1, 64, 1000}) EXPECT_EQ(get_input_value(0, std::vector{key(outside)}), 0.0f) << outside;
    // The id matches a key that is held down, yet an entry of this type adds nothing: the type is
    // checked before the id is used.
    EXPECT_EQ(get_input_value(0, std::vector{InputField{static_cast<InputType>(2), SDL_SCANCODE_W}}), 0.0f);
    EXPECT_EQ(get_input_value(0, std::vector<InputField>{}), 0.0f);

    // Alt+Return toggles the window; the game does not see Return then.
    for (uint16_t alt : {KMOD_LALT, KMOD_RALT}) {
        // The modifiers belong to the polled snapshot, so each Alt key needs its own override and
        // poll. Only Return is hidden; W, held at the same time, still reads as pressed.
        testing::override_keyboard_state(keys.data(), static_cast<int>(keys.size()), alt);
        poll_input();
        EXPECT_FALSE(is_input_pressed(0, std::vector{key(SDL_SCANCODE_RETURN)})) << alt;
        EXPECT_TRUE(is_input_pressed(0, std::vector{key(SDL_SCANCODE_W)})) << alt;
    }
}

TEST_F(Devices, BindingListsSumAndPressAtHalfWay) {
    VirtualPad pad;
    set_single_player_mode(true);
    register_and_poll({&pad});
    std::array<Uint8, 64> keys{};
    keys[SDL_SCANCODE_D] = 1;
    testing::override_keyboard_state(keys.data(), static_cast<int>(keys.size()), KMOD_NONE);
    poll_input();

    // A binding list counts as pressed from about half-way, and 0.49 and 0.51 lie on either side
    // of that point.
    pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.49f);
    EXPECT_FALSE(is_input_pressed(0, std::vector{axis(+5)}));
    pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.51f);
    EXPECT_TRUE(is_input_pressed(0, std::vector{axis(+5)}));
    // A default-constructed entry is an empty slot: it adds nothing and does not stop the entries
    // after it from being read.
    EXPECT_TRUE(is_input_pressed(0, std::vector{InputField{}, axis(+5)}));

    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 0.25f);
    // Entries of one list are added: 0.25 from the stick and 0.51 from the trigger give 0.76. The
    // tolerance allows for the rounding of axis values to 16-bit steps. With the key on the next
    // line the sum would be 1.25, so it is cut to 1.
    EXPECT_NEAR(get_input_value(0, std::vector{axis(+1), axis(+5)}), 0.76f, 1e-3);
    EXPECT_FLOAT_EQ(get_input_value(0, std::vector{axis(+1), key(SDL_SCANCODE_D)}), 1.0f);  // clamped
    pad.set_button(SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_FLOAT_EQ(get_input_value(0, std::vector{button(SDL_CONTROLLER_BUTTON_X)}), 1.0f);
}

TEST_F(Devices, DeadZoneIsPerAxis) {
    struct Case {
        double percent;
        float in;
        float out;
    };
    // Beyond the dead zone the rest of the range is stretched back to 0..1, keeping the sign:
    // (|in| - d) / (1 - d). With 5 percent, 0.525 gives 0.475 / 0.95 = 0.5; with 10 percent, 0.55
    // gives 0.45 / 0.9 = 0.5.
    const std::array<Case, 11> cases = {{
        {5, 0.05f, 0.0f},
        {5, 0.525f, 0.5f},
        {5, 1.0f, 1.0f},
        {5, -1.0f, -1.0f},
        {5, -0.04f, 0.0f},
        {10, 0.05f, 0.0f},
        {10, 0.55f, 0.5f},
        {10, -0.55f, -0.5f},
        {0, 0.3f, 0.3f},
        {100, 1.0f, 0.0f},  // the whole range is dead: no division by zero
        {-20, 0.3f, 0.3f},  // a negative setting means no dead zone
    }};
    for (const Case& c : cases) {
        testpad::general_options()["joystick_deadzone"] = c.percent;
        const StickPosition p = apply_joystick_deadzone(c.in, 0.0f);
        EXPECT_NEAR(p.x, c.out, 1e-5) << c.percent << " " << c.in;
        EXPECT_EQ(p.y, 0.0f);
        const StickPosition q = apply_joystick_deadzone(0.0f, c.in);
        EXPECT_NEAR(q.y, c.out, 1e-5) << c.percent << " " << c.in;
    }
    // Not radial: each axis on its own.
    testpad::general_options()["joystick_deadzone"] = 10;
    // The stick's distance from the centre is about 0.56, well outside a radial zone of 0.1, so a
    // radial rule would let x through. Taken alone, 0.08 is below 0.1 and x drops to zero.
    const StickPosition diagonal = apply_joystick_deadzone(0.08f, 0.55f);
    EXPECT_EQ(diagonal.x, 0.0f);
    EXPECT_NEAR(diagonal.y, 0.5f, 1e-5);
    // Settings without the option: no dead zone.
    testpad::general_options().clear();
    EXPECT_NEAR(apply_joystick_deadzone(0.05f, 0.0f).x, 0.05f, 1e-7);
}

}  // namespace
}  // namespace tarvoinput
