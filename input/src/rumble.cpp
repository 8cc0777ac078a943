#include "tarvoinput/rumble.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "input_state.hpp"
#include "tarvoinput/hooks.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/testing.hpp"

namespace tarvoinput {
namespace {

// Long enough to keep the motor running between retraces; the next retrace replaces it.
constexpr Uint32 rumble_duration_ms = 1'000'000;

struct Rumble {
    std::array<std::atomic<bool>, max_players> active{};  // the game's last request (console thread)
    std::array<float, max_players> level{};               // ramped level (retrace thread only)
};

Rumble& rumble() {
    static Rumble r;
    return r;
}

// Sends one motor level, unless the controller refused one before. Caller holds the controller lock.
void rumble_controller_locked(SDL_GameController* controller, Uint16 amplitude) {
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    if (joystick == nullptr) return;
    ControllerState& state = detail::controller_state_locked(SDL_JoystickInstanceID(joystick));
    if (state.rumble_unsupported) return;
    if (SDL_JoystickRumble(joystick, 0, amplitude, rumble_duration_ms) != 0) state.rumble_unsupported = true;
}

}  // namespace

void set_rumble(int player, bool on) {
    if (player < 0 || player >= max_players) return;
    rumble().active[static_cast<size_t>(player)].store(on, std::memory_order_relaxed);
}

void update_rumble() {
    double strength_percent = 0.0;
    const InputHooks& hooks = input_hooks();
    if (hooks.get_general_number == nullptr || !hooks.get_general_number("rumble_strength", &strength_percent)) return;

    const bool single_player = is_single_player_mode();
    const uint64_t served =
        single_player ? 1 : std::min<uint64_t>(get_num_assigned_players(), static_cast<uint64_t>(max_players));
    const double strength = strength_percent * 65535.0 / 100.0;

    Rumble& r = rumble();
    for (uint64_t i = 0; i < served; ++i) {
        float level = r.level[i];
        if (r.active[i].load(std::memory_order_relaxed)) {
            level = std::min(level + 0.17f, 1.0f);
        } else {
            level = std::max(level * 0.92f - 0.01f, 0.0f);
        }
        r.level[i] = level;
        const float shaped = level * level * (3.0f - 2.0f * level);
        // A strength outside 0..100 % (or not a number) still gives a motor level in range.
        double amplitude = strength * static_cast<double>(shaped);
        if (!(amplitude > 0.0)) amplitude = 0.0;
        if (amplitude > 65535.0) amplitude = 65535.0;
        const auto motor = static_cast<Uint16>(amplitude);

        std::lock_guard lock(detail::controller_mutex());
        if (single_player) {
            for (SDL_GameController* c : detail::open_controllers_locked()) rumble_controller_locked(c, motor);
        } else if (SDL_GameController* c = detail::current_player_controller_locked(static_cast<int>(i))) {
            rumble_controller_locked(c, motor);
        }
    }
}

namespace detail {
void reset_rumble() {
    Rumble& r = rumble();
    for (auto& a : r.active) a.store(false);
    r.level.fill(0.0f);
}
}  // namespace detail

namespace testing {
float rumble_level(int player) {
    if (player < 0 || player >= max_players) return 0.0f;
    return rumble().level[static_cast<size_t>(player)];
}
}  // namespace testing

}  // namespace tarvoinput
