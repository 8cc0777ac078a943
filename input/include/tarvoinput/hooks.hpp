#pragma once
// What input needs of the program around it: the UI thread's event queue and its state, the
// window-mode toggle, the menus' modal and pages, and the general settings. The program fills
// these in once during start-up, before any thread that reads input runs; a hook left null
// does nothing (or answers as noted).

#include <filesystem>
#include <vector>

#include <SDL.h>

namespace tarvoinput {

struct InputHooks {
    // Hands one event to the UI thread; events must arrive there in the order given.
    void (*queue_ui_event)(const SDL_Event& event) = nullptr;
    // Whether a UI context that takes input is shown (null: none is).
    bool (*is_ui_capturing_input)() = nullptr;
    // Whether the UI's mouse pointer mode is active (null: it is).
    bool (*is_mouse_active)() = nullptr;
    // The quit confirmation prompt, and making the pointer mode active after it opens.
    void (*open_quit_game_prompt)() = nullptr;
    void (*activate_mouse_input)() = nullptr;
    // Toggles between windowed and fullscreen (F11, Alt+Return).
    void (*toggle_fullscreen)() = nullptr;
    // Whether what is done in the window is meant for an error box or a file dialog that is up:
    // the window's keys then act on nothing, the window-mode toggle included (null: never).
    bool (*is_window_input_for_box)() = nullptr;
    // The files of one drag-and-drop, in arrival order.
    void (*drop_files)(const std::vector<std::filesystem::path>& files) = nullptr;
    // Closes the "Assign Players" modal; queues an update of the controls page when it exists.
    void (*close_assign_players_modal)() = nullptr;
    void (*update_controls_page)() = nullptr;
    // Asks the mod menu to refresh itself (once, after the game has started).
    void (*update_mod_menu)() = nullptr;
    // Reads a number option of the general settings ("joystick_deadzone", "rumble_strength",
    // "mouse_sensitivity"): false when the settings do not define it (null: none is defined).
    // Called from the console and retrace threads as well as the main thread.
    bool (*get_general_number)(const char* option_id, double* value) = nullptr;
    // Around each pass of reading the window's events on the main thread (null: not reported).
    void (*begin_window_events)() = nullptr;
    void (*end_window_events)() = nullptr;
};

void set_input_hooks(const InputHooks& hooks);
const InputHooks& input_hooks();

}  // namespace tarvoinput
