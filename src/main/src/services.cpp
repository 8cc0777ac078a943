#include "pondpanic/services.hpp"

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "qx64/app/qx64_context.hpp"
#include "tarvo/config.hpp"
#include "ostrel/error.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/mod_code.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/start.hpp"
#include "tarvoinput/controls_file.hpp"
#include "tarvoinput/devices.hpp"
#include "tarvoinput/events.hpp"
#include "tarvoinput/hooks.hpp"
#include "tarvoinput/n64_input.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/rumble.hpp"
#include "tarvoui/api/mod_api.hpp"
#include "tarvoui/elements/prompt.hpp"
#include "tarvoui/input_bridge.hpp"
#include "tarvoui/menus/assign_players_modal.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/menus/controls_page.hpp"
#include "tarvoui/menus/general_tab.hpp"
#include "tarvoui/menus/graphics_tab.hpp"
#include "tarvoui/menus/launcher.hpp"
#include "tarvoui/menus/mod_menu.hpp"
#include "tarvoui/program_config.hpp"
#include "tarvoui/render_interface_qx64.hpp"
#include "tarvoui/ui_context.hpp"
#include "tarvoui/ui_events.hpp"
#include "tarvoui/ui_pages.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace pondpanic::services {
namespace {

struct State {
    std::string program_name;
    std::string program_id;
    std::string font_family, font_file, bold_font_file;
};

State& state() {
    static State s;
    return s;
}

// Input's view of the program: every event meant for the UI goes to its queue; the general
// settings answer input's number options.
void forward_to_ui(const SDL_Event& event) { tarvoui::queue_event(event); }

// Input's number options from the general settings (their getters are safe on input's threads).
bool general_number(const char* option_id, double* value) {
    if (!tarvoui::config::has_general_tab()) return false;
    const std::string_view id(option_id);
    if (id == "rumble_strength") {
        if (!tarvoui::config::has_rumble_strength()) return false;
        *value = tarvoui::config::get_rumble_strength();
    } else if (id == "mouse_sensitivity") {
        if (!tarvoui::config::has_mouse_sensitivity()) return false;
        *value = tarvoui::config::get_mouse_sensitivity();
    } else if (id == "gyro_sensitivity") {
        if (!tarvoui::config::has_gyro_sensitivity()) return false;
        *value = tarvoui::config::get_gyro_sensitivity();
    } else if (id == "joystick_deadzone") {
        *value = tarvoui::config::get_joystick_deadzone();
    } else {
        return false;
    }
    return true;
}

// Start-up installs the hooks each time it loads the settings or the controls, before any thread
// reads input: a second run of the program in one process (after input's tables were put back to
// their start) gets them again.
void install_input_hooks() {
    tarvoinput::InputHooks hooks = tarvoui::make_input_hooks();
    hooks.queue_ui_event = forward_to_ui;
    hooks.get_general_number = general_number;
    hooks.update_mod_menu = [] { tarvoui::queue_mod_menu_update(); };
    hooks.toggle_fullscreen = [] {
        if (tarvoui::config::has_graphics_tab()) tarvoui::config::toggle_fullscreen();
    };
    tarvoinput::set_input_hooks(hooks);
}

// An input call of a program that skipped those steps installs them at the first call, once, and
// only when start-up did not (other threads may be reading them by then).
void ensure_input_hooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (tarvoinput::input_hooks().queue_ui_event != forward_to_ui) install_input_hooks();
    });
}

}  // namespace

// ---- UI framework ----
void connect_ui() {
    tarvoui::install_qx64_render_backend();
    tarvoui::UiPageHooks hooks;
    hooks.build_documents = [] {
        tarvoui::create_launcher();
        // The settings dialog, once the settings were loaded (the program always loads them first).
        tarvoui::init_prompt_context();
        tarvoui::init_assign_players_modal();
        if (tarvoui::config::is_finalized()) tarvoui::config::init_modal();
    };
    hooks.get_launcher_context = [] { return tarvoui::get_launcher_context(); };
    hooks.update_launcher = [] { tarvoui::update_launcher(); };
    hooks.update_mod_list = [](bool rescan) { tarvoui::update_mod_list(rescan); };
    hooks.check_texture_pack_option = [](const tarvo::config::ConfigOption& option) {
        return tarvoui::renderer::checkHdTexturePackOption(option, true);
    };
    hooks.set_texture_pack_enabled = [](const std::string& mod_id, bool enabled) {
        if (enabled)
            tarvoui::renderer::secondaryEnableTexturePack(mod_id);
        else
            tarvoui::renderer::secondaryDisableTexturePack(mod_id);
    };
    tarvoui::config::install_page_hooks(hooks);
    tarvoui::install_mod_install_hooks(hooks);
    tarvoui::set_ui_page_hooks(std::move(hooks));
}

void set_program_name(std::string_view name) {
    state().program_name = name;
    tarvoui::programconfig::set_program_name(name);
}
void set_program_id(std::string_view id) {
    state().program_id = id;
    tarvoui::programconfig::set_program_id(id);
}
const std::string& program_name() { return state().program_name; }
const std::string& program_id() {
    if (state().program_id.empty())
        throw std::runtime_error("Program ID has not been set. Run tarvoui::programconfig::set_program_id(...) first.");
    return state().program_id;
}
void set_default_font(std::string_view family, std::string_view file) {
    state().font_family = family;
    state().font_file = file;
    tarvoui::register_primary_font(std::string(file), std::string(family));
}
void set_bold_font(std::string_view file) {
    state().bold_font_file = file;
    tarvoui::register_font(std::string(file));
}
const std::string& default_font_family() { return state().font_family; }
void register_mod_api_exports() {
    tarvo::mods::install_mod_loader();
    tarvoui::register_ui_exports();
    // The game's frame begin runs the callbacks mods register on their UI elements.
    tarvoui::set_ui_callback_consumer(true);
}

void show_error_message(std::string_view text) { tarvoui::message_box(text); }

void hide_all_contexts() { tarvoui::hide_all_contexts(); }

// ---- Input ----
void poll_sdl_events() {
    ensure_input_hooks();
    tarvoinput::poll_sdl_events();
}

void poll_input() {
    ensure_input_hooks();
    tarvoinput::poll_input();
}

bool get_n64_input(int player, std::uint16_t* buttons, float* stick_x, float* stick_y) {
    ensure_input_hooks();
    return tarvoinput::get_n64_input(player, buttons, stick_x, stick_y);
}

void set_rumble(int player, bool on) { tarvoinput::set_rumble(player, on); }
void update_rumble() {
    ensure_input_hooks();
    tarvoinput::update_rumble();
}

bool is_single_player_mode() { return tarvoinput::is_single_player_mode(); }
void set_single_player_mode(bool on) { tarvoinput::set_single_player_mode(on); }
bool is_player_assigned(int player) { return tarvoinput::is_player_assigned(static_cast<std::uint32_t>(player), false); }

void load_controls() {
    install_input_hooks();  // start-up: before any thread reads input
    tarvoinput::load_controls(tarvo::get_config_path() / "controls.json");
}

// ---- Menus ----
void update_launcher() { tarvoui::update_launcher(); }

tarvo::config::Config& create_config_tab(const std::string& display_name, const std::string& id,
                                         bool requires_confirmation) {
    return tarvoui::config::create_config_tab(display_name, id, requires_confirmation);
}

// The program's tabs, in the order the settings dialog shows them; the game adds its own
// general options after these.
tarvo::config::Config& create_general_tab() {
    return tarvoui::config::create_general_tab({true, false, false}, "General");
}
void create_controls_tab() {
    tarvoui::install_controls_page();
    tarvoui::config::create_controls_tab("Controls");
}
void create_graphics_tab() { tarvoui::config::create_graphics_tab("Graphics"); }
void create_sound_tab() { tarvoui::config::create_sound_tab("Sound"); }
void create_mods_tab() { tarvoui::config::create_mods_tab("Mods"); }

tarvo::config::Config& get_general_config() { return tarvoui::config::get_general_config(); }

double main_volume() {
    return tarvoui::config::is_sound_tab_created() ? tarvoui::config::get_main_volume() : 100.0;
}

void finalize_configs() {
    install_input_hooks();  // start-up: before any thread reads input
    tarvoui::config::finalize();
}

// ---- Mod system ----
tarvo::mods::Index register_texture_pack_content_type() {
    return tarvo::mods::register_mod_content_type(tarvoui::renderer::texturePackContentType());
}

void register_texture_pack_container(tarvo::mods::Index content_type) {
    const std::string& extension = tarvoui::renderer::texturePackContainerExtension();
    if (!tarvo::mods::register_mod_container_type(extension, {content_type}, false))
        throw std::runtime_error("The mod system refused the texture-pack container \"" + extension + "\".");
}

}  // namespace pondpanic::services
