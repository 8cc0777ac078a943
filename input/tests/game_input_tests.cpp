/*
 * Checks the text shown for a binding and the lookup tables that describe the game inputs. The
 * parameterized cases feed an input type and id to InputField::to_string and compare the result
 * with the expected glyph or word. The remaining tests walk the tables from 0 to num_game_inputs,
 * so a newly added input is checked without a new case. They also pin how each lookup fails: with
 * a marker value, with an exception or with false.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tarvoinput/game_input.hpp"

namespace tarvoinput {
namespace {

struct TextCase {
    InputType type;
    int32_t id;
    const char* text;
};

class BindingText : public ::testing::TestWithParam<TextCase> {};

TEST_P(BindingText, ShowsPromptGlyph) {
    const TextCase& c = GetParam();
    // The extra parentheses are needed because braces do not protect a comma from the
    // preprocessor, which would otherwise split the initializer into two macro arguments.
    EXPECT_EQ((InputField{c.type, c.id}.to_string()), c.text);
}

// Analog ids run from 1 to 6, and the sign picks the direction, so 0 names nothing and 7 is past
// the end. INT32_MIN is included because it has no positive counterpart in int32_t, which matters
// to code that drops the sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, BindingText,
    ::testing::Values(TextCase{InputType::None, 0, ""},
                      TextCase{InputType::Keyboard, 4, "\uFF21"},       // A
                      TextCase{InputType::Keyboard, 29, "\uFF3A"},      // Z
                      TextCase{InputType::Keyboard, 30, "\uFF11"},      // 1
                      TextCase{InputType::Keyboard, 39, "\uFF10"},      // 0
                      TextCase{InputType::Keyboard, 58, "\u2460"},      // F1
                      TextCase{InputType::Keyboard, 69, "\u246B"},      // F12
                      TextCase{InputType::Keyboard, 104, "F13"},
                      TextCase{InputType::Keyboard, 115, "F24"},
                      TextCase{InputType::Keyboard, 82, "\u23F6"},      // up
                      TextCase{InputType::Keyboard, 44, "\u243A"},      // space
                      TextCase{InputType::Keyboard, 83, "\u2433"},      // num lock
                      TextCase{InputType::Keyboard, 225, "L\u2429"},    // left shift
                      TextCase{InputType::Keyboard, 229, "R\u2429"},    // right shift
                      TextCase{InputType::Keyboard, 224, "UNKNOWN"},    // left ctrl
                      TextCase{InputType::Keyboard, 89, "UNKNOWN"},     // keypad 1
                      TextCase{InputType::Keyboard, -1, "UNKNOWN"},
                      TextCase{InputType::ControllerDigital, 0, "\u21A7"},
                      TextCase{InputType::ControllerDigital, 20, "\u21E7"},
                      TextCase{InputType::ControllerDigital, 21, "UNKNOWN"},
                      TextCase{InputType::ControllerDigital, -1, "UNKNOWN"},
                      TextCase{InputType::ControllerAnalog, 1, "\u21C0"},
                      TextCase{InputType::ControllerAnalog, -1, "\u21BC"},
                      TextCase{InputType::ControllerAnalog, 6, "\u2197"},
                      TextCase{InputType::ControllerAnalog, -6, "\u21DD"},
                      TextCase{InputType::ControllerAnalog, 0, "UNKNOWN"},
                      TextCase{InputType::ControllerAnalog, 7, "UNKNOWN"},
                      TextCase{InputType::ControllerAnalog, INT32_MIN, "UNKNOWN"},
                      TextCase{static_cast<InputType>(2), 1, "UNKNOWN"},
                      TextCase{static_cast<InputType>(5), 1, "UNKNOWN"}));

// Sweeps all 512 SDL scancode slots, so a glyph gained or lost outside the sampled cases changes
// the count.
TEST(BindingTextTable, KeyboardTableHasExactly82Keys) {
    int named = 0;
    for (int32_t sc = 0; sc < 512; ++sc) {
        if ((InputField{InputType::Keyboard, sc}).to_string() != "UNKNOWN") ++named;
    }
    EXPECT_EQ(named, 82);
    // The size is in bytes: one for the letter L and three for U+2429 in UTF-8.
    EXPECT_EQ((InputField{InputType::Keyboard, 225}.to_string().size()), 4u);
}

TEST(GameInputTables, NamesDescriptionsAndEnumNames) {
    EXPECT_EQ(get_input_name_entry(GameInput::Y_AXIS_POS), "Up");
    EXPECT_EQ(get_input_name_entry(GameInput::DPAD_RIGHT), "D-Pad Right");
    EXPECT_EQ(get_input_name_entry(GameInput::TAB_RIGHT_MENU), "Tab Right (Menu)");
    EXPECT_EQ(get_input_enum_name(GameInput::C_LEFT), "C_LEFT");
    EXPECT_EQ(get_input_text_entry(GameInput::Y_AXIS_POS), "");
    EXPECT_EQ(get_input_text_entry(GameInput::TOGGLE_MENU), "Open or close this configuration menu from in game.");
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const GameInput g = static_cast<GameInput>(i);
        // Round trip: two inputs sharing an enum name would make the lookup return the wrong one
        // for one of them.
        EXPECT_EQ(find_input_by_enum_name(get_input_enum_name(g)), g);
        // A description is present exactly for the menu inputs, so a new menu input needs a text
        // and other inputs must have none.
        EXPECT_EQ(get_input_text_entry(g).empty(), !is_menu_input(g)) << i;
    }
    EXPECT_EQ(find_input_by_enum_name("NOT_AN_INPUT"), GameInput::COUNT);
}

TEST(GameInputTables, InputOutsideTableThrows) {
    // COUNT is also what a failed name lookup returns, so passing that result on unchecked throws
    // here.
    EXPECT_THROW(get_input_name_entry(GameInput::COUNT), std::out_of_range);
    EXPECT_THROW(get_input_text_entry(static_cast<GameInput>(99)), std::out_of_range);
    EXPECT_THROW(get_input_enum_name(GameInput::COUNT), std::out_of_range);
}

TEST(GameInputTables, Classification) {
    EXPECT_FALSE(is_menu_input(GameInput::DPAD_RIGHT));
    EXPECT_TRUE(is_menu_input(GameInput::TOGGLE_MENU));
    EXPECT_TRUE(is_menu_input(GameInput::TAB_RIGHT_MENU));
    EXPECT_FALSE(is_menu_input(GameInput::COUNT));
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const GameInput g = static_cast<GameInput>(i);
        // Clearability is tied to positions 18 and 19, so inserting an input before them in the
        // enum means updating these numbers.
        EXPECT_EQ(is_input_clearable(g), i != 18 && i != 19) << i;
        EXPECT_FALSE(is_input_hidden(g));
    }
}

}  // namespace
}  // namespace tarvoinput
