#include "tarvoinput/default_bindings.hpp"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "input_state.hpp"

namespace tarvoinput {
namespace {

using Map = std::unordered_map<uint32_t, std::vector<InputField>>;

constexpr InputField key(int32_t scancode) {
    return {InputType::Keyboard, scancode};
}
constexpr InputField button(int32_t b) {
    return {InputType::ControllerDigital, b};
}
constexpr InputField axis(int32_t signed_axis) {
    return {InputType::ControllerAnalog, signed_axis};
}

Map builtin_keyboard() {
    using G = GameInput;
    Map m;
    auto set = [&](G g, std::vector<InputField> v) { m[static_cast<uint32_t>(g)] = std::move(v); };
    set(G::Y_AXIS_POS, {key(26)});   // W
    set(G::Y_AXIS_NEG, {key(22)});   // S
    set(G::X_AXIS_NEG, {key(4)});    // A
    set(G::X_AXIS_POS, {key(7)});    // D
    set(G::A, {key(44)});            // space
    set(G::B, {key(225)});           // left shift
    set(G::Z, {key(20)});            // Q
    set(G::L, {key(8)});             // E
    set(G::R, {key(21)});            // R
    set(G::START, {key(40)});        // return
    set(G::C_UP, {key(82)});         // up
    set(G::C_DOWN, {key(81)});       // down
    set(G::C_LEFT, {key(80)});       // left
    set(G::C_RIGHT, {key(79)});      // right
    set(G::DPAD_UP, {key(12)});      // I
    set(G::DPAD_DOWN, {key(14)});    // K
    set(G::DPAD_LEFT, {key(13)});    // J
    set(G::DPAD_RIGHT, {key(15)});   // L
    set(G::TOGGLE_MENU, {key(41)});  // escape
    set(G::ACCEPT_MENU, {key(40)});  // return
    set(G::BACK_MENU, {key(106)});   // F15
    set(G::APPLY_MENU, {key(9)});    // F
    set(G::TAB_LEFT_MENU, {key(107)});   // F16
    set(G::TAB_RIGHT_MENU, {key(108)});  // F17
    return m;
}

Map builtin_controller() {
    using G = GameInput;
    Map m;
    auto set = [&](G g, std::vector<InputField> v) { m[static_cast<uint32_t>(g)] = std::move(v); };
    set(G::Y_AXIS_POS, {axis(-2)});  // left stick up
    set(G::Y_AXIS_NEG, {axis(+2)});
    set(G::X_AXIS_NEG, {axis(-1)});
    set(G::X_AXIS_POS, {axis(+1)});
    set(G::A, {button(0)});          // A
    set(G::B, {button(2)});          // X
    set(G::Z, {axis(+5)});           // left trigger
    set(G::L, {button(9)});          // left shoulder
    set(G::R, {axis(+6)});           // right trigger
    set(G::START, {button(6)});      // start
    set(G::C_UP, {axis(-4), button(8)});     // right stick up, right stick click
    set(G::C_DOWN, {axis(+4), button(10)});  // right stick down, right shoulder
    set(G::C_LEFT, {axis(-3), button(3)});   // right stick left, Y
    set(G::C_RIGHT, {axis(+3), button(1)});  // right stick right, B
    set(G::DPAD_UP, {button(11)});
    set(G::DPAD_DOWN, {button(12)});
    set(G::DPAD_LEFT, {button(13)});
    set(G::DPAD_RIGHT, {button(14)});
    set(G::TOGGLE_MENU, {button(4)});  // back
    set(G::ACCEPT_MENU, {button(0)});  // A
    set(G::BACK_MENU, {button(2)});    // X
    set(G::APPLY_MENU, {button(3), button(6)});  // Y, start
    set(G::TAB_LEFT_MENU, {button(9)});
    set(G::TAB_RIGHT_MENU, {button(10)});
    return m;
}

struct Defaults {
    // Setters write under the lock and only while `used` is false; the first read raises `used`
    // under the same lock, after which the maps never change and are read without it.
    std::mutex mutex;
    std::atomic<bool> used{false};
    Map keyboard = builtin_keyboard();
    Map controller = builtin_controller();
};

Defaults& defaults() {
    static Defaults d;
    return d;
}

const std::vector<InputField> empty_list;

void set_default(Map Defaults::*map, GameInput input, const std::vector<InputField>& bindings) {
    Defaults& d = defaults();
    std::lock_guard lock(d.mutex);
    if (d.used.load(std::memory_order_relaxed)) {
        throw std::runtime_error("Cannot set default mapping after it has been used.");
    }
    (d.*map)[static_cast<uint32_t>(input)] = bindings;
}

}  // namespace

const std::vector<InputField>& get_default_mapping(InputDevice device, GameInput input) {
    Defaults& d = defaults();
    if (!d.used.load(std::memory_order_acquire)) {
        std::lock_guard lock(d.mutex);
        d.used.store(true, std::memory_order_release);
    }
    const Map* map = nullptr;
    if (device == InputDevice::Controller) {
        map = &d.controller;
    } else if (device == InputDevice::Keyboard) {
        map = &d.keyboard;
    } else {
        return empty_list;
    }
    auto it = map->find(static_cast<uint32_t>(input));
    return it == map->end() ? empty_list : it->second;
}

void set_default_controller_mapping(GameInput input, const std::vector<InputField>& bindings) {
    set_default(&Defaults::controller, input, bindings);
}

void set_default_keyboard_mapping(GameInput input, const std::vector<InputField>& bindings) {
    set_default(&Defaults::keyboard, input, bindings);
}

bool are_default_mappings_used() {
    return defaults().used.load(std::memory_order_acquire);
}

namespace detail {
void reset_default_mappings() {
    Defaults& d = defaults();
    std::lock_guard lock(d.mutex);
    d.keyboard = builtin_keyboard();
    d.controller = builtin_controller();
    d.used.store(false, std::memory_order_release);
}
}  // namespace detail

}  // namespace tarvoinput
