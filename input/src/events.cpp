#include "tarvoinput/events.hpp"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "input_state.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/start.hpp"
#include "tarvoinput/devices.hpp"
#include "tarvoinput/hooks.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"

namespace tarvoinput {
namespace {

// Main thread only.
struct EventState {
    bool quit_requested = false;
    bool window_close_seen = false;  // a window-close event came since the last SDL_QUIT
    bool game_start_seen = false;    // the mod menu was refreshed after the game started
    std::vector<std::filesystem::path> dropped_files;
};

EventState& events() {
    static EventState e;
    return e;
}

InputHooks& hooks_storage() {
    static InputHooks h;
    return h;
}

// Stick movements and D-pad presses cannot be bound to these: the menus need them.
bool is_protected_menu_input(GameInput input) {
    return input == GameInput::TOGGLE_MENU || input == GameInput::ACCEPT_MENU || input == GameInput::APPLY_MENU;
}

bool is_dpad_button(int button) {
    return button >= SDL_CONTROLLER_BUTTON_DPAD_UP && button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
}

// Straight to the UI thread, past the capture checks of queue_ui_event.
void send_to_ui(const SDL_Event& event) {
    if (const InputHooks& h = input_hooks(); h.queue_ui_event != nullptr) h.queue_ui_event(event);
}

// In single-player mode a new controller is only remembered; true when it was.
bool remember_if_single_player(const ControllerIdentity& identity) {
    detail::InputState& s = detail::state();
    std::lock_guard lock(s.mutex);
    // Read under the profile lock, which the hand-out on leaving single-player mode takes after
    // clearing the flag: a controller is either remembered before that hand-out or not at all.
    if (!is_single_player_mode()) return false;
    s.remembered_controllers.insert_or_assign(identity.key, identity);
    return true;
}

void handle_key_down(const SDL_Event& event) {
    // Keys made while a box or dialog is up are meant for it, not for the window hidden beside it.
    if (const InputHooks& h = input_hooks(); h.is_window_input_for_box != nullptr && h.is_window_input_for_box()) return;
    const SDL_Scancode scancode = event.key.keysym.scancode;
    const auto modifiers = static_cast<uint16_t>(event.key.keysym.mod);
    // Held keys repeat; with no menu open the repeats mean nothing here.
    if (!is_ui_capturing_input() && event.key.repeat != 0) return;
    if (scancode == SDL_SCANCODE_F11 || is_alt_enter(scancode, modifiers)) {
        if (const InputHooks& h = input_hooks(); h.toggle_fullscreen != nullptr) h.toggle_fullscreen();
    }
    if (is_scanning_input()) {
        if (scancode == SDL_SCANCODE_ESCAPE) {
            cancel_scanning_input();
        } else if (get_scanning_device() == InputDevice::Keyboard) {
            finish_scanning_input({InputType::Keyboard, static_cast<int32_t>(scancode)});
        }
        return;
    }
    if (!is_alt_enter(scancode, modifiers)) queue_ui_event(event);
}

void handle_axis_motion(const SDL_Event& event) {
    if (!scanned_controller_matches(event.caxis.which)) {
        queue_ui_event(event);
        return;
    }
    if (is_protected_menu_input(get_scanning_input())) return;
    const int32_t axis_id = event.caxis.axis + 1;
    const float v = static_cast<float>(event.caxis.value) / 32768.0f;
    if (v <= 0.5f && v >= -0.5f) return;
    // The UI treats that axis as already deflected, so its stick navigation does not fire.
    SDL_Event deflected{};
    deflected.type = SDL_USEREVENT;
    deflected.user.code = event.caxis.axis;
    deflected.user.data1 = nullptr;
    deflected.user.data2 = nullptr;
    send_to_ui(deflected);
    finish_scanning_input({InputType::ControllerAnalog, v > 0.5f ? axis_id : -axis_id});
}

void handle_button_down(const SDL_Event& event) {
    const SDL_JoystickID which = event.cbutton.which;
    const int button = event.cbutton.button;
    if (!is_scanning_input() || !scanned_controller_matches(which)) {
        queue_ui_event(event);
        return;
    }
    // The controller's own Toggle Menu button cancels the capture.
    const int profile =
        is_single_player_mode() ? get_sp_controller_profile_index() : find_controller_profile(find_open_controller(which));
    if (profile >= 0 && profile < get_num_input_profiles()) {
        for (int slot = 0; slot < slots_per_input; ++slot) {
            const InputField b = get_input_binding(profile, GameInput::TOGGLE_MENU, slot);
            if (b.input_type == InputType::ControllerDigital && b.input_id == button) {
                cancel_scanning_input();
                return;
            }
        }
    }
    if (get_scanning_device() != InputDevice::Controller) return;
    if (is_protected_menu_input(get_scanning_input()) && is_dpad_button(button)) return;
    finish_scanning_input({InputType::ControllerDigital, button});
}

void handle_device_added(const SDL_Event& event) {
    const int device_index = event.cdevice.which;
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    std::printf("Controller added: %d\n", device_index);
    if (controller == nullptr) {
        std::fflush(stdout);
        return;
    }
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    const char* path = joystick == nullptr ? nullptr : SDL_JoystickPath(joystick);
    std::printf("  Instance ID: %d\n", joystick == nullptr ? -1 : static_cast<int>(SDL_JoystickInstanceID(joystick)));
    std::printf("  Path: %s\n", path == nullptr ? "" : path);
    std::fflush(stdout);
    register_controller(controller);

    const ControllerIdentity identity = make_controller_identity(controller);
    if (find_known_controller(identity) >= 0) return;
    if (remember_if_single_player(identity)) return;
    set_controller_profile(identity, get_or_create_controller_profile(identity));
}

void handle_device_removed(const SDL_Event& event) {
    std::printf("Controller removed: %d\n", static_cast<int>(event.cdevice.which));
    std::fflush(stdout);
    // The handle stays open: assignment entries may still hold it, and SDL keeps it valid.
    unregister_controller(event.cdevice.which);
}

}  // namespace

void set_input_hooks(const InputHooks& hooks) {
    hooks_storage() = hooks;
}

const InputHooks& input_hooks() {
    return hooks_storage();
}

bool is_input_captured() {
    return is_assignment_incomplete() || is_scanning_input();
}

bool is_ui_capturing_input() {
    const InputHooks& h = input_hooks();
    return h.is_ui_capturing_input != nullptr && h.is_ui_capturing_input();
}

bool is_alt_enter(SDL_Scancode scancode, uint16_t modifiers) {
    return scancode == SDL_SCANCODE_RETURN && (modifiers & (KMOD_LALT | KMOD_RALT)) != 0;
}

void queue_ui_event(const SDL_Event& event) {
    if (is_input_captured() || did_scanning_just_end()) return;
    send_to_ui(event);
}

bool handle_sdl_event(const SDL_Event& event) {
    EventState& st = events();
    switch (event.type) {
        case SDL_QUIT: {
            const bool close_seen = std::exchange(st.window_close_seen, false);
            const InputHooks& h = input_hooks();
            // Closing the window during a game asks first (when there is a prompt to ask with).
            if (tarvo::is_game_started() && close_seen && h.open_quit_game_prompt != nullptr) {
                h.open_quit_game_prompt();
                if (h.activate_mouse_input != nullptr) h.activate_mouse_input();
                break;
            }
            tarvo::request_exit();
            return true;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) st.window_close_seen = true;
            queue_ui_event(event);
            break;
        case SDL_KEYDOWN:
            handle_key_down(event);
            break;
        case SDL_CONTROLLERAXISMOTION:
            handle_axis_motion(event);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            handle_button_down(event);
            break;
        case SDL_CONTROLLERBUTTONUP:
            send_to_ui(event);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            handle_device_added(event);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            handle_device_removed(event);
            break;
        case SDL_DROPBEGIN:
            st.dropped_files.clear();
            break;
        case SDL_DROPFILE:
            if (event.drop.file != nullptr) {
                st.dropped_files.emplace_back(std::u8string(reinterpret_cast<const char8_t*>(event.drop.file)));
                SDL_free(event.drop.file);
            }
            break;
        case SDL_DROPCOMPLETE: {
            // Handed over once; the next drag-and-drop starts a new list.
            const std::vector<std::filesystem::path> files = std::exchange(st.dropped_files, {});
            if (const InputHooks& h = input_hooks(); h.drop_files != nullptr) h.drop_files(files);
            break;
        }
        default:  // mouse motion and wheel among them
            queue_ui_event(event);
            break;
    }
    handle_assignment_event(event);
    return false;
}

void poll_sdl_events() {
    EventState& st = events();
    const InputHooks& h = input_hooks();
    SDL_Event event;
    if (h.begin_window_events != nullptr) h.begin_window_events();
    while (!st.quit_requested && SDL_PollEvent(&event) != 0) {
        // The display may be gone (the exit was asked for from inside the poll): no more calls
        // into the window system.
        if (tarvo::exit_requested()) break;
        st.quit_requested = handle_sdl_event(event);

        bool relative = false;
        double sensitivity = 0.0;
        if (h.get_general_number != nullptr && h.get_general_number("mouse_sensitivity", &sensitivity) &&
            sensitivity != 0.0 && !is_ui_capturing_input()) {
            relative = tarvo::is_game_started();
        }
        const bool mouse_active = h.is_mouse_active == nullptr || h.is_mouse_active();
        SDL_ShowCursor(!relative && mouse_active ? SDL_ENABLE : SDL_DISABLE);
        // Refused by video drivers without a mouse; nothing to do about it then.
        (void)SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
    }
    if (h.end_window_events != nullptr) h.end_window_events();
    clear_scanning_just_ended();
    if (!st.game_start_seen && tarvo::is_game_started()) {
        st.game_start_seen = true;
        if (h.update_mod_menu != nullptr) h.update_mod_menu();
    }
}

int get_or_create_controller_profile(const ControllerIdentity& identity) {
    const std::string key = make_controller_profile_key(identity);
    int index = find_input_profile(key);
    if (index < 0) {
        index = add_input_profile(key, "Controller", InputDevice::Controller, false);
        reset_profile_bindings(index, InputDevice::Controller);
    }
    return index;
}

void assign_remembered_controller_profiles() {
    std::unordered_map<uint64_t, ControllerIdentity> remembered;
    {
        detail::InputState& s = detail::state();
        std::lock_guard lock(s.mutex);
        remembered.swap(s.remembered_controllers);
    }
    for (const auto& [key, identity] : remembered) {
        set_controller_profile(identity, get_or_create_controller_profile(identity));
    }
}

namespace detail {
void reset_events() {
    events() = EventState{};
    hooks_storage() = InputHooks{};
}
}  // namespace detail

}  // namespace tarvoinput
