#pragma once
// Which device drives which player: the single-player flag and the current and pending
// assignment tables, guarded by one assignment lock. The current table is written only while
// the controller lock of the device reads is held too (always taken after the assignment lock).

#include <cstdint>

#include <SDL.h>

namespace tarvoinput {

struct PlayerAssignment {
    SDL_GameController* controller = nullptr;  // null for the keyboard or an empty entry
    bool is_keyboard = false;
    uint64_t last_input_time = 0;  // nanoseconds since the runtime's start
};

bool is_single_player_mode();
// Stores the mode flag. Leaving single-player mode gives profiles to the controllers first
// connected during it (assign_remembered_controller_profiles).
void set_single_player_mode(bool on);
int get_num_players();                    // 1 in single-player mode, else 4
uint64_t get_num_assigned_players();      // count of the current table
PlayerAssignment get_player_assignment(int player, bool pending);  // empty entry out of range
bool is_player_assigned(uint32_t player, bool pending);
int get_player_device_type(uint32_t player, bool pending);  // 0 controller, 1 keyboard, 2 none
bool all_players_assigned();
bool all_pending_players_assigned();
bool is_assignment_incomplete();
bool is_assigning_players();
bool is_player_waiting_assignment(int player);
bool is_keyboard_assigned();
uint64_t time_since_player_input(uint32_t player);
void start_player_assignment();
void stop_player_assignment();
// "Confirm": ends the pass, makes the pending table current (under the controller lock) and
// gives each player the profile of its device: a controller the profile of its identity, when
// it has one; the keyboard the player's own multiplayer keyboard profile.
void confirm_player_assignment();
void assign_keyboard_to_next_player();
// Appends a controller to the pending table, or refreshes its time when it is already there.
void assign_controller_to_next_player(SDL_GameController* controller);
// Called by the event handler for every event it processes. After a pass ended through
// "Confirm" or "Keep players", the next event only closes the modal. During a pass a button of
// a registered controller, or a key other than the arrows, gives that device to the next free
// player (or refreshes its time); Escape abandons the pass.
void handle_assignment_event(const SDL_Event& event);

}  // namespace tarvoinput
