#include "tarvoinput/player_assignment.hpp"

#include <array>
#include <mutex>

#include "input_state.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvoinput/controller_identity.hpp"
#include "tarvoinput/profiles.hpp"

namespace tarvoinput {
namespace {

constexpr uint64_t players_required = 1;
constexpr int player_count = 4;

struct Table {
    std::array<PlayerAssignment, max_players> entries{};
    uint64_t count = 0;
};

struct AssignmentState {
    std::mutex mutex;
    Table current;
    Table pending;
    bool single_player = false;
    bool assigning = false;
    bool assignment_ended = false;
};

AssignmentState& assignment() {
    static AssignmentState a;
    return a;
}

uint64_t now_ns() {
    return tarvo::platform::monotonic_ns();
}

}  // namespace

bool is_single_player_mode() {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    return a.single_player;
}

void set_single_player_mode(bool on) {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    a.single_player = on;
}

int get_num_players() {
    return is_single_player_mode() ? 1 : player_count;
}

uint64_t get_num_assigned_players() {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    return a.current.count;
}

PlayerAssignment get_player_assignment(int player, bool pending) {
    if (player < 0 || player >= max_players) return {};
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    return (pending ? a.pending : a.current).entries[static_cast<size_t>(player)];
}

bool is_player_assigned(uint32_t player, bool pending) {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    return player < static_cast<uint32_t>(max_players) && player < (pending ? a.pending : a.current).count;
}

int get_player_device_type(uint32_t player, bool pending) {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    const Table& t = pending ? a.pending : a.current;
    if (player >= static_cast<uint32_t>(max_players) || player >= t.count) return 2;
    const PlayerAssignment& e = t.entries[player];
    if (e.controller != nullptr) return 0;
    if (e.is_keyboard) return 1;
    return 2;
}

bool all_players_assigned() {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    return a.current.count >= players_required;
}

bool all_pending_players_assigned() {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    return a.pending.count >= players_required;
}

bool is_assignment_incomplete() {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    return a.assigning && a.pending.count < players_required;
}

bool is_assigning_players() {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    return a.assigning;
}

bool is_player_waiting_assignment(int player) {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    return a.assigning && player >= 0 && static_cast<uint64_t>(player) == a.pending.count;
}

bool is_keyboard_assigned() {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    for (const PlayerAssignment& e : a.pending.entries) {
        if (e.is_keyboard) return true;
    }
    return false;
}

uint64_t time_since_player_input(uint32_t player) {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    if (player >= static_cast<uint32_t>(max_players) || player >= a.pending.count) return 0;
    return now_ns() - a.pending.entries[player].last_input_time;
}

void start_player_assignment() {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    a.assigning = true;
    a.pending = Table{};
}

void stop_player_assignment() {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    a.assigning = false;
    a.assignment_ended = true;
}

void assign_keyboard_to_next_player() {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    if (a.pending.count < static_cast<uint64_t>(max_players)) {
        a.pending.entries[a.pending.count] = PlayerAssignment{nullptr, true, now_ns()};
        ++a.pending.count;
    }
}

void assign_controller_to_next_player(SDL_GameController* controller) {
    if (controller == nullptr) return;
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    for (uint64_t i = 0; i < a.pending.count; ++i) {
        if (a.pending.entries[i].controller == controller) {
            a.pending.entries[i].last_input_time = now_ns();
            return;
        }
    }
    if (a.pending.count < static_cast<uint64_t>(max_players)) {
        a.pending.entries[a.pending.count] = PlayerAssignment{controller, false, now_ns()};
        ++a.pending.count;
    }
}

void confirm_player_assignment() {
    Table confirmed;
    {
        AssignmentState& a = assignment();
        std::lock_guard lock(a.mutex);
        a.assigning = false;
        a.assignment_ended = true;
        a.current = a.pending;
        confirmed = a.current;
    }
    // Profiles are set from a copy, outside the assignment lock.
    for (uint64_t i = 0; i < confirmed.count; ++i) {
        const int player = static_cast<int>(i);
        const PlayerAssignment& e = confirmed.entries[i];
        if (e.controller != nullptr) {
            const int profile = find_controller_profile(e.controller);
            if (profile >= 0) set_player_profile_index(player, profile, InputDevice::Controller);
        } else {
            set_player_profile_index(player, get_or_create_mp_keyboard_profile(player), InputDevice::Keyboard);
        }
    }
}

namespace detail {
void reset_player_assignment() {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    a.current = Table{};
    a.pending = Table{};
    a.single_player = false;
    a.assigning = false;
    a.assignment_ended = false;
}
}  // namespace detail

}  // namespace tarvoinput
