/*
 * Turns the game's inputs, and the physical bindings given to them, into text for the interface
 * and for lookups by name. One table, indexed by the number of a GameInput, holds the names and
 * descriptions that the getters return. InputField::to_string goes the other way in, from a
 * binding to a prompt glyph, through two arrays for controllers and a map for keys. The tables are
 * const and filled during static initialisation, so the lookups need no lock.
 */
#include "tarvoinput/game_input.hpp"

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "tarvo/utf8.hpp"

namespace tarvoinput {
namespace {

struct InputInfo {
    std::string enum_name;
    std::string display_name;
    std::string description;
};

// A row is reached by the number of its GameInput, so the rows must stand in the order of the
// enum. Swapping two would still compile and silently swap their names, and a missing row would
// leave an entry of empty strings at the end.
const std::array<InputInfo, num_game_inputs> input_table = {{
    {"Y_AXIS_POS", "Up", ""},
    {"Y_AXIS_NEG", "Down", ""},
    {"X_AXIS_NEG", "Left", ""},
    {"X_AXIS_POS", "Right", ""},
    {"A", "A", ""},
    {"B", "B", ""},
    {"Z", "Z", ""},
    {"L", "L", ""},
    {"R", "R", ""},
    {"START", "Start", ""},
    {"C_UP", "C Up", ""},
    {"C_DOWN", "C Down", ""},
    {"C_LEFT", "C Left", ""},
    {"C_RIGHT", "C Right", ""},
    {"DPAD_UP", "D-Pad Up", ""},
    {"DPAD_DOWN", "D-Pad Down", ""},
    {"DPAD_LEFT", "D-Pad Left", ""},
    {"DPAD_RIGHT", "D-Pad Right", ""},
    {"TOGGLE_MENU", "Toggle Menu", "Open or close this configuration menu from in game."},
    {"ACCEPT_MENU", "Accept (Menu)",
     "In the tarvo interface, performs the action for the currently highlighted item. Like pressing a "
     "button, or toggling a switch."},
    {"BACK_MENU", "Back (Menu)", "In the tarvo interface, returns to the header or backs out to a previous menu."},
    {"APPLY_MENU", "Apply (Menu)",
     "In the tarvo interface, if changes are made to a configuration that requires applying your settings, "
     "this will apply the current changes."},
    {"TAB_LEFT_MENU", "Tab Left (Menu)",
     "In the tarvo interface, switches the active tab to the one on the left of the current tab."},
    {"TAB_RIGHT_MENU", "Tab Right (Menu)",
     "In the tarvo interface, switches the active tab to the one on the right of the current tab."},
}};

// Nothing adds to this set; the controls page lists every input.
const std::unordered_set<uint32_t> hidden_inputs;

// A number outside the table throws std::out_of_range, and so do the getters built on this. The
// reference points into the constant table and stays valid while the program runs.
const InputInfo& info(GameInput input) {
    return input_table.at(static_cast<uint32_t>(input));
}

using tarvo::utf8;

// Prompt-font glyphs of SDL game-controller buttons 0 (A) .. 20 (TOUCHPAD).
const std::array<char32_t, 21> button_glyphs = {
    0x21A7, 0x21A6, 0x21A4, 0x21A5, 0x21FA, 0x21F9, 0x21FB, 0x21BA, 0x21BB, 0x2198, 0x2199,
    0x219F, 0x21A1, 0x219E, 0x21A0, 0x21E5, 0x2276, 0x2277, 0x2278, 0x2279, 0x21E7,
};

// Axis directions by axis + 1: {positive, negative}.
const std::array<std::array<char32_t, 2>, 6> axis_glyphs = {{
    {0x21C0, 0x21BC},  // left stick X
    {0x21C2, 0x21BE},  // left stick Y
    {0x21C1, 0x21BD},  // right stick X
    {0x21C3, 0x21BF},  // right stick Y
    {0x2196, 0x21DC},  // left trigger
    {0x2197, 0x21DD},  // right trigger
}};

// The map keys are SDL scancodes, which stand for key positions and not for the characters of a
// layout.
std::unordered_map<int32_t, std::string> make_key_table() {
    std::unordered_map<int32_t, std::string> t;
    // Letters are consecutive on both sides: i = 2 maps scancode 6 to 0xFF23, the full-width C.
    for (int i = 0; i < 26; ++i) t[4 + i] = utf8(0xFF21 + i);      // A..Z
    for (int i = 0; i < 9; ++i) t[30 + i] = utf8(0xFF11 + i);      // 1..9
    // Zero follows nine in the scancodes but precedes one in the glyphs, so the loop above can't
    // cover it.
    t[39] = utf8(0xFF10);                                          // 0
    for (int i = 0; i < 12; ++i) t[58 + i] = utf8(0x2460 + i);     // F1..F12
    for (int i = 0; i < 12; ++i) t[104 + i] = "F" + std::to_string(13 + i);  // F13..F24
    t[79] = utf8(0x23F5);  // right
    t[80] = utf8(0x23F4);  // left
    t[81] = utf8(0x23F7);  // down
    t[82] = utf8(0x23F6);  // up
    t[40] = utf8(0x242E);  // return
    t[41] = utf8(0x242F);  // escape
    t[42] = utf8(0x242D);  // backspace
    t[43] = utf8(0x242B);  // tab
    t[44] = utf8(0x243A);  // space
    t[57] = utf8(0x242C);  // caps lock
    t[70] = utf8(0x2430);  // print screen
    t[71] = utf8(0x2431);  // scroll lock
    t[72] = utf8(0x2432);  // pause
    t[73] = utf8(0x2434);  // insert
    t[74] = utf8(0x2435);  // home
    t[75] = utf8(0x2436);  // page up
    t[76] = utf8(0x2437);  // delete
    t[77] = utf8(0x2438);  // end
    t[78] = utf8(0x2439);  // page down
    t[83] = utf8(0x2433);  // num lock
    // Both shift keys share one glyph; the letter in front tells them apart.
    t[225] = "L" + utf8(0x2429);  // left shift
    t[229] = "R" + utf8(0x2429);  // right shift
    return t;
}

const std::unordered_map<int32_t, std::string> key_table = make_key_table();

const std::string unknown_text = "UNKNOWN";

}  // namespace

// An unbound field gives an empty string, while a bound one whose id has no glyph gives the
// UNKNOWN text.
std::string InputField::to_string() const {
    switch (input_type) {
        case InputType::None:
            return {};
        case InputType::Keyboard: {
            auto it = key_table.find(input_id);
            return it == key_table.end() ? unknown_text : it->second;
        }
        case InputType::ControllerDigital:
            if (input_id >= 0 && input_id < static_cast<int32_t>(button_glyphs.size())) {
                return utf8(button_glyphs[input_id]);
            }
            return unknown_text;
        case InputType::ControllerAnalog: {
            // The sign of the id is the direction and its size is the axis + 1, since an axis 0
            // could carry no sign. For example, -2 gives axis 2, row 1, column 1: left stick Y,
            // negative. Widening before the negation keeps the lowest 32-bit value from
            // overflowing.
            const int64_t axis = input_id < 0 ? -static_cast<int64_t>(input_id) : input_id;
            if (axis >= 1 && axis <= 6) {
                return utf8(axis_glyphs[axis - 1][input_id > 0 ? 0 : 1]);
            }
            return unknown_text;
        }
    }
    // Reached when input_type holds a value outside the cases above.
    return unknown_text;
}

const std::string& get_input_name_entry(GameInput input) {
    return info(input).display_name;
}

const std::string& get_input_text_entry(GameInput input) {
    return info(input).description;
}

const std::string& get_input_enum_name(GameInput input) {
    return info(input).enum_name;
}

// Compares whole names, case included. COUNT means that no name matched, so test for it before
// using the result as an input.
GameInput find_input_by_enum_name(std::string_view name) {
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        if (input_table[i].enum_name == name) return static_cast<GameInput>(i);
    }
    return GameInput::COUNT;
}

// Relies on the menu inputs being consecutive in the enum; one added outside these two ends would
// not count.
bool is_menu_input(GameInput input) {
    return input >= GameInput::TOGGLE_MENU && input <= GameInput::TAB_RIGHT_MENU;
}

// Only answers the question: clear_input_binding empties whichever input it is given, so the
// caller has to ask first.
bool is_input_clearable(GameInput input) {
    return input != GameInput::TOGGLE_MENU && input != GameInput::ACCEPT_MENU;
}

bool is_input_hidden(GameInput input) {
    return hidden_inputs.contains(static_cast<uint32_t>(input));
}

}  // namespace tarvoinput
