#include "tarvoinput/player_assignment.hpp"

#include <array>
#include <atomic>
#include <mutex>

#include "input_state.hpp"
#include "ostrel/timers.hpp"
#include "tarvoinput/controller_identity.hpp"
#include "tarvoinput/devices.hpp"
#include "tarvoinput/events.hpp"
#include "tarvoinput/hooks.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoinput/testing.hpp"

namespace tarvoinput {
namespace {

constexpr uint64_t players_required = 1;
constexpr int default_player_count = 4;
// The multiplayer player count; only tests change it.
std::atomic<int> player_count{default_player_count};

struct Table {
    std::array<PlayerAssignment, max_players> entries{};
    uint64_t count = 0;
};

// The assignment lock guards both tables and the flags. The current table is written only while
// the controller lock is held as well, so that device reads may read it under that lock alone.
struct AssignmentState {
    std::mutex mutex;
    Table current;
    Table pending;
    // Also read without the lock by the device reads, which hold the controller lock and so
    // must not take this one.
    std::atomic<bool> single_player{false};
    bool assigning = false;
    bool assignment_ended = false;
};

AssignmentState& assignment() {
    static AssignmentState a;
    return a;
}

// Nanoseconds since the runtime's start.
uint64_t now_ns() {
    const int64_t t = ostrel::time_since_start();
    return t < 0 ? 0 : static_cast<uint64_t>(t);
}

// Appends a device to the pending table, or refreshes the time of the entry that has it.
// Caller holds the assignment lock.
void assign_controller_locked(AssignmentState& a, SDL_GameController* controller) {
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

void assign_keyboard_locked(AssignmentState& a) {
    if (a.pending.count < static_cast<uint64_t>(max_players)) {
        a.pending.entries[a.pending.count] = PlayerAssignment{nullptr, true, now_ns()};
        ++a.pending.count;
    }
}

}  // namespace

bool is_single_player_mode() {
    return assignment().single_player.load(std::memory_order_acquire);
}

void set_single_player_mode(bool on) {
    bool was_single_player = false;
    {
        AssignmentState& a = assignment();
        std::lock_guard lock(a.mutex);
        was_single_player = a.single_player.exchange(on, std::memory_order_acq_rel);
    }
    // The flag is stored first: a controller plugged in from now on gets its profile at once,
    // and every one remembered before is handed out here, so none is missed in between.
    if (was_single_player && !on) assign_remembered_controller_profiles();
}

int get_num_players() {
    return is_single_player_mode() ? 1 : player_count.load(std::memory_order_relaxed);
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
    const uint64_t now = now_ns();
    const uint64_t then = a.pending.entries[player].last_input_time;
    return now > then ? now - then : 0;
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
    assign_keyboard_locked(a);
}

void assign_controller_to_next_player(SDL_GameController* controller) {
    if (controller == nullptr) return;
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    assign_controller_locked(a, controller);
}

void handle_assignment_event(const SDL_Event& event) {
    AssignmentState& a = assignment();
    bool ended = false;
    {
        std::lock_guard lock(a.mutex);
        ended = a.assignment_ended;
        a.assignment_ended = false;
    }
    if (ended) {
        // The pass ended through "Confirm" or "Keep players": this event closes the modal.
        const InputHooks& hooks = input_hooks();
        if (hooks.close_assign_players_modal != nullptr) hooks.close_assign_players_modal();
        if (hooks.update_controls_page != nullptr) hooks.update_controls_page();
        return;
    }

    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        // Looked up before the assignment lock is taken: the registry has the controller lock.
        SDL_GameController* controller = find_open_controller(event.cbutton.which);
        if (controller == nullptr) return;
        std::lock_guard lock(a.mutex);
        if (a.assigning) assign_controller_locked(a, controller);
        return;
    }
    if (event.type != SDL_KEYDOWN) return;

    const SDL_Scancode scancode = event.key.keysym.scancode;
    std::lock_guard lock(a.mutex);
    if (!a.assigning) return;
    // The arrow keys stay with the menus.
    if (scancode >= SDL_SCANCODE_RIGHT && scancode <= SDL_SCANCODE_UP) return;
    if (scancode == SDL_SCANCODE_ESCAPE) {
        // Abandons the pass; both tables stay as they are and the modal stays open.
        a.assigning = false;
        return;
    }
    bool keyboard_assigned = false;
    for (const PlayerAssignment& e : a.pending.entries) keyboard_assigned = keyboard_assigned || e.is_keyboard;
    if (!keyboard_assigned) {
        assign_keyboard_locked(a);
        return;
    }
    const uint64_t now = now_ns();
    for (PlayerAssignment& e : a.pending.entries) {
        if (e.is_keyboard && e.controller == nullptr) e.last_input_time = now;
    }
}

void confirm_player_assignment() {
    Table confirmed;
    {
        AssignmentState& a = assignment();
        std::lock_guard lock(a.mutex);
        a.assigning = false;
        a.assignment_ended = true;
        // Device reads on other threads read the current table under the controller lock.
        std::lock_guard controllers(detail::controller_mutex());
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

SDL_GameController* current_player_controller_locked(int player) {
    const Table& t = assignment().current;
    if (player < 0 || static_cast<uint64_t>(player) >= t.count) return nullptr;
    return t.entries[static_cast<size_t>(player)].controller;
}

void reset_player_assignment() {
    AssignmentState& a = assignment();
    std::lock_guard lock(a.mutex);
    std::lock_guard controllers(detail::controller_mutex());
    a.current = Table{};
    a.pending = Table{};
    a.single_player = false;
    a.assigning = false;
    a.assignment_ended = false;
    player_count.store(default_player_count, std::memory_order_relaxed);
}
}  // namespace detail

namespace testing {
void set_player_count(int count) { player_count.store(count < 1 ? 1 : (count > max_players ? max_players : count)); }
}  // namespace testing

}  // namespace tarvoinput
