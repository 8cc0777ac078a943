#include "pondpanic/services.hpp"

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tarvo/config.hpp"
#include "ostrel/error.hpp"
#include "tarvo/folders.hpp"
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
#include "tarvoui/input_bridge.hpp"
#include "tarvoui/menus/launcher.hpp"
#include "tarvoui/program_config.hpp"
#include "tarvoui/render_interface_qx64.hpp"
#include "tarvoui/ui_context.hpp"
#include "tarvoui/ui_pages.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace pondpanic::services {
namespace {

struct State {
    std::string program_name;
    std::string program_id;
    std::string font_family, font_file, bold_font_file;
    std::vector<std::unique_ptr<tarvo::config::Config>> configs;
    tarvo::config::Config* general = nullptr;
    tarvo::config::Config* sound = nullptr;
    bool configs_loaded = false;
    int content_types = 0;
    bool texture_pack_container = false;
};

State& state() {
    static State s;
    return s;
}

// Input's view of the program: every event meant for the UI goes to its queue; the general
// settings answer input's number options.
void forward_to_ui(const SDL_Event& event) { tarvoui::queue_event(event); }

bool general_number(const char* option_id, double* value) {
    const tarvo::config::Config* general = state().general;
    if (general == nullptr || !general->has_option(option_id)) return false;
    const tarvo::config::ConfigValueVariant v = general->get_option_value(option_id);
    if (const double* d = std::get_if<double>(&v)) {
        *value = *d;
        return true;
    }
    if (const std::uint32_t* u = std::get_if<std::uint32_t>(&v)) {
        *value = *u;
        return true;
    }
    return false;
}

// Installed once: at start-up when the controls are loaded, else at the first input call.
void ensure_input_hooks() {
    static const bool installed = [] {
        tarvoinput::InputHooks hooks = tarvoui::make_input_hooks();
        hooks.queue_ui_event = forward_to_ui;
        hooks.get_general_number = general_number;
        tarvoinput::set_input_hooks(hooks);
        return true;
    }();
    (void)installed;
}

// The dummy and offscreen video drivers have nobody to close a message box.
bool headless_video() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver != nullptr && (SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "offscreen") == 0);
}

bool general_option_is(const char* option_id, std::uint32_t value) {
    const tarvo::config::Config* general = state().general;
    if (general == nullptr || !general->has_option(option_id)) return false;
    const tarvo::config::ConfigValueVariant v = general->get_option_value(option_id);
    if (const std::uint32_t* u = std::get_if<std::uint32_t>(&v)) return *u == value;
    if (const bool* b = std::get_if<bool>(&v)) return *b == (value != 0);
    return false;
}

}  // namespace

// ---- UI framework ----
void connect_ui() {
    tarvoui::install_qx64_render_backend();
    tarvoui::UiPageHooks hooks;
    hooks.build_documents = [] { tarvoui::create_launcher(); };
    hooks.get_launcher_context = [] { return tarvoui::get_launcher_context(); };
    hooks.update_launcher = [] { tarvoui::update_launcher(); };
    hooks.get_debug_mode = [] { return general_option_is("debug_mode", 1); };
    hooks.is_background_input_enabled = [] { return general_option_is("background_input_mode", 1); };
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
void register_mod_api_exports() {}

void show_error_message(std::string_view text) {
    const std::string message(text);
    std::fprintf(stderr, "[ERROR] %s\n", message.c_str());
    if (!headless_video())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, state().program_name.c_str(), message.c_str(), nullptr);
}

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
    ensure_input_hooks();  // start-up: before any thread reads input
    tarvoinput::load_controls(tarvo::get_config_path() / "controls.json");
}

// ---- Menus ----
void update_launcher() { tarvoui::update_launcher(); }

tarvo::config::Config& create_config_tab(const std::string& display_name, const std::string& id,
                                         bool requires_confirmation) {
    auto& configs = state().configs;
    configs.push_back(std::make_unique<tarvo::config::Config>(display_name, id, requires_confirmation));
    return *configs.back();
}

// The general settings the input and the game read, with their defaults; the game adds its own after these.
tarvo::config::Config& create_general_tab() {
    tarvo::config::Config& c = create_config_tab("General", "general", false);
    c.add_bool_option("debug_mode", "Debug Mode", "Enables debugging features.", false, true);
    c.add_percent_number_option("rumble_strength", "Rumble Strength",
                                "Controls the strength of rumble when using a controller that supports it. <b>Setting "
                                "this to zero will disable rumble.</b>",
                                25.0);
    c.add_percent_number_option("joystick_deadzone", "Joystick Deadzone", "Applies a deadzone to joystick inputs.", 5.0);
    c.add_enum_option("background_input_mode", "Background Input Mode",
                      "Allows the game to read controller input when out of focus.<br/><b>This setting does not "
                      "affect keyboard input.</b>",
                      {{0, "Off", "Off"}, {1, "On", "On"}}, 1);
    state().general = &c;
    return c;
}
void create_controls_tab() {}
void create_graphics_tab() { create_config_tab("Graphics", "graphics", true); }
void create_sound_tab() {
    tarvo::config::Config& c = create_config_tab("Sound", "sound", false);
    c.add_percent_number_option("main_volume", "Main Volume", "The volume of everything the game plays.", 100.0);
    state().sound = &c;
}
void create_mods_tab() {}

tarvo::config::Config& get_general_config() {
    if (state().general == nullptr) throw std::runtime_error("The general configuration tab was not created.");
    return *state().general;
}

double main_volume() {
    const tarvo::config::Config* sound = state().sound;
    if (sound == nullptr) return 100.0;
    const tarvo::config::ConfigValueVariant v = sound->get_option_value("main_volume");
    if (const double* d = std::get_if<double>(&v)) return *d;
    return 100.0;
}

void finalize_configs() {
    State& s = state();
    if (s.configs_loaded) throw std::runtime_error("Configurations have already been loaded.");
    s.configs_loaded = true;
    for (auto& c : s.configs) c->load();
    load_controls();
}

// ---- Mod system ----
int register_texture_pack_content_type() { return state().content_types++; }
void register_texture_pack_container() { state().texture_pack_container = true; }

void reset_for_tests() { state() = State{}; }

}  // namespace pondpanic::services
