/*
 * Checks the built-in binding tables, the two setters that replace an entry, and the rule that the
 * first read freezes the tables. That freeze is state shared by the whole process, so the fixture
 * resets it before each test; otherwise a test that reads a mapping would make the setters throw
 * in the next one.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tarvoinput/default_bindings.hpp"
#include "tarvoinput/testing.hpp"

namespace tarvoinput {
namespace {

class DefaultBindings : public ::testing::Test {
protected:
    void SetUp() override { testing::reset_input_state(); }
};

TEST_F(DefaultBindings, BuiltInTables) {
    using V = std::vector<InputField>;
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, GameInput::Y_AXIS_POS), (V{{InputType::Keyboard, 26}}));
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, GameInput::B), (V{{InputType::Keyboard, 225}}));
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, GameInput::TAB_RIGHT_MENU), (V{{InputType::Keyboard, 108}}));
    // An analog id is the SDL axis number plus one, signed by direction, which keeps zero free to
    // mean no axis. Here -2 is axis 1 pushed to its negative side, and the 3 below is axis 2
    // pushed to its positive side.
    EXPECT_EQ(get_default_mapping(InputDevice::Controller, GameInput::Y_AXIS_POS),
              (V{{InputType::ControllerAnalog, -2}}));
    EXPECT_EQ(get_default_mapping(InputDevice::Controller, GameInput::C_RIGHT),
              (V{{InputType::ControllerAnalog, 3}, {InputType::ControllerDigital, 1}}));
    EXPECT_EQ(get_default_mapping(InputDevice::Controller, GameInput::APPLY_MENU),
              (V{{InputType::ControllerDigital, 3}, {InputType::ControllerDigital, 6}}));
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        EXPECT_FALSE(get_default_mapping(InputDevice::Keyboard, static_cast<GameInput>(i)).empty()) << i;
        EXPECT_FALSE(get_default_mapping(InputDevice::Controller, static_cast<GameInput>(i)).empty()) << i;
    }
}

TEST_F(DefaultBindings, SettersReplaceUntilFirstRead) {
    const std::vector<InputField> left = {{InputType::Keyboard, 4}, {InputType::Keyboard, 80}};
    set_default_keyboard_mapping(GameInput::X_AXIS_NEG, left);
    // An empty list is a valid replacement: the input ends up unbound and does not fall back to
    // the built-in entry.
    set_default_controller_mapping(GameInput::C_UP, {});
    EXPECT_FALSE(are_default_mappings_used());
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, GameInput::X_AXIS_NEG), left);
    EXPECT_TRUE(get_default_mapping(InputDevice::Controller, GameInput::C_UP).empty());
    EXPECT_TRUE(are_default_mappings_used());
}

TEST_F(DefaultBindings, ReadWithOtherDeviceIsEmptyAndStillFreezes) {
    EXPECT_TRUE(get_default_mapping(InputDevice::None, GameInput::A).empty());
    EXPECT_TRUE(get_default_mapping(InputDevice::Keyboard, GameInput::COUNT).empty());
    const std::vector<InputField> before = get_default_mapping(InputDevice::Keyboard, GameInput::A);
    // Both setters need the same signature for this list to compile. FAIL() returns from the test,
    // so the final comparison is reached once both have thrown.
    for (auto setter : {&set_default_keyboard_mapping, &set_default_controller_mapping}) {
        try {
            setter(GameInput::A, {});
            FAIL() << "setter accepted a change after use";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Cannot set default mapping after it has been used.");
        }
    }
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, GameInput::A), before);
}

}  // namespace
}  // namespace tarvoinput
