#include "pondpanic/services.hpp"

#include <SDL.h>

#include <algorithm>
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
#include "tarvoinput/default_bindings.hpp"
#include "tarvoinput/player_assignment.hpp"

namespace pondpanic::services {
namespace {

struct State {
    std::string program_name;
    std::string program_id;
    std::string font_family, font_file, bold_font_file;
    LauncherCallback launcher_init = nullptr;
    LauncherCallback launcher_update = nullptr;
    bool launcher_built = false;
    LauncherMenu launcher;
    std::vector<std::unique_ptr<tarvo::config::Config>> configs;
    tarvo::config::Config* general = nullptr;
    tarvo::config::Config* sound = nullptr;
    bool configs_loaded = false;
    bool rumble[4] = {};
    int content_types = 0;
    bool texture_pack_container = false;
    const Uint8* keys = nullptr;
    int key_count = 0;
    SDL_GameController* pad = nullptr;  // the first controller plugged in drives player 0
};

State& state() {
    static State s;
    return s;
}

// The console's button bits of the game inputs that are buttons.
struct ButtonBit {
    tarvoinput::GameInput input;
    std::uint16_t bit;
};
constexpr ButtonBit kButtons[] = {
    {tarvoinput::GameInput::A, 0x8000},          {tarvoinput::GameInput::B, 0x4000},
    {tarvoinput::GameInput::Z, 0x2000},          {tarvoinput::GameInput::START, 0x1000},
    {tarvoinput::GameInput::DPAD_UP, 0x0800},    {tarvoinput::GameInput::DPAD_DOWN, 0x0400},
    {tarvoinput::GameInput::DPAD_LEFT, 0x0200},  {tarvoinput::GameInput::DPAD_RIGHT, 0x0100},
    {tarvoinput::GameInput::L, 0x0020},          {tarvoinput::GameInput::R, 0x0010},
    {tarvoinput::GameInput::C_UP, 0x0008},       {tarvoinput::GameInput::C_DOWN, 0x0004},
    {tarvoinput::GameInput::C_LEFT, 0x0002},     {tarvoinput::GameInput::C_RIGHT, 0x0001},
};

// How far a game input is pressed on the controller through its default bindings (0 to 1).
float pad_input_value(tarvoinput::GameInput input) {
    SDL_GameController* pad = state().pad;
    if (pad == nullptr) return 0.0f;
    float value = 0.0f;
    for (const tarvoinput::InputField& f : tarvoinput::get_default_mapping(tarvoinput::InputDevice::Controller, input)) {
        if (f.input_type == tarvoinput::InputType::ControllerDigital && f.input_id >= 0 &&
            f.input_id < SDL_CONTROLLER_BUTTON_MAX) {
            if (SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(f.input_id)) != 0) value = 1.0f;
        } else if (f.input_type == tarvoinput::InputType::ControllerAnalog && f.input_id != 0) {
            const int axis = (f.input_id > 0 ? f.input_id : -f.input_id) - 1;
            if (axis >= SDL_CONTROLLER_AXIS_MAX) continue;
            const float raw = SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(axis)) / 32767.0f;
            const float directed = f.input_id > 0 ? raw : -raw;
            if (directed > 0.15f && directed > value) value = std::min(directed, 1.0f);
        }
    }
    return value;
}

bool key_input_pressed(tarvoinput::GameInput input) {
    const State& s = state();
    if (s.keys == nullptr) return false;
    for (const tarvoinput::InputField& f : tarvoinput::get_default_mapping(tarvoinput::InputDevice::Keyboard, input)) {
        if (f.input_type == tarvoinput::InputType::Keyboard && f.input_id >= 0 && f.input_id < s.key_count &&
            s.keys[f.input_id] != 0)
            return true;
    }
    return false;
}

// The dummy and offscreen video drivers have nobody to close a message box.
bool headless_video() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver != nullptr && (SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "offscreen") == 0);
}

}  // namespace

// ---- UI framework ----
void set_program_name(std::string_view name) { state().program_name = name; }
void set_program_id(std::string_view id) { state().program_id = id; }
const std::string& program_name() { return state().program_name; }
const std::string& program_id() {
    if (state().program_id.empty())
        throw std::runtime_error("Program ID has not been set. Run tarvoui::programconfig::set_program_id(...) first.");
    return state().program_id;
}
void set_default_font(std::string_view family, std::string_view file) {
    state().font_family = family;
    state().font_file = file;
}
void set_bold_font(std::string_view file) { state().bold_font_file = file; }
const std::string& default_font_family() { return state().font_family; }
void register_mod_api_exports() {}

void show_error_message(std::string_view text) {
    const std::string message(text);
    std::fprintf(stderr, "[ERROR] %s\n", message.c_str());
    if (!headless_video())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, state().program_name.c_str(), message.c_str(), nullptr);
}

void hide_all_contexts() {}

// ---- Input ----
void poll_sdl_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) tarvo::request_exit();
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0 && !tarvo::is_game_started())
            launcher_key(event.key.keysym.sym);
        if (event.type == SDL_CONTROLLERDEVICEADDED && state().pad == nullptr)
            state().pad = SDL_GameControllerOpen(event.cdevice.which);
        if (event.type == SDL_CONTROLLERDEVICEREMOVED && state().pad != nullptr &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(state().pad)) == event.cdevice.which) {
            SDL_GameControllerClose(state().pad);
            state().pad = nullptr;
        }
    }
}

void poll_input() {
    State& s = state();
    s.keys = SDL_GetKeyboardState(&s.key_count);
}

bool get_n64_input(int player, std::uint16_t* buttons, float* stick_x, float* stick_y) {
    if (player != 0) return false;
    auto amount = [](tarvoinput::GameInput input) {
        return key_input_pressed(input) ? 1.0f : pad_input_value(input);
    };
    std::uint16_t b = 0;
    for (const ButtonBit& bb : kButtons)
        if (amount(bb.input) >= 0.5f) b |= bb.bit;
    const float x = amount(tarvoinput::GameInput::X_AXIS_POS) - amount(tarvoinput::GameInput::X_AXIS_NEG);
    const float y = amount(tarvoinput::GameInput::Y_AXIS_POS) - amount(tarvoinput::GameInput::Y_AXIS_NEG);
    *buttons = b;
    *stick_x = x;
    *stick_y = y;
    return true;
}

void set_rumble(int player, bool on) {
    if (player >= 0 && player < 4) state().rumble[player] = on;
}
void update_rumble() {}

bool is_single_player_mode() { return tarvoinput::is_single_player_mode(); }
void set_single_player_mode(bool on) { tarvoinput::set_single_player_mode(on); }
bool is_player_assigned(int player) { return tarvoinput::is_player_assigned(static_cast<std::uint32_t>(player), false); }

void load_controls() { tarvoinput::load_controls(tarvo::get_config_path() / "controls.json"); }

// ---- Menus ----
void GameOptionsMenu::add_start_game_or_load_rom_option(std::string_view start_label, std::string_view load_label) {
    options.push_back({"start", std::string(start_label) + "|" + std::string(load_label)});
}
void GameOptionsMenu::add_setup_controls_option(std::string_view label) { options.push_back({"controls", std::string(label)}); }
void GameOptionsMenu::add_settings_option(std::string_view label) { options.push_back({"settings", std::string(label)}); }
void GameOptionsMenu::add_mods_option(std::string_view label) { options.push_back({"mods", std::string(label)}); }
void GameOptionsMenu::add_exit_option(std::string_view label) { options.push_back({"exit", std::string(label)}); }

GameOptionsMenu& LauncherMenu::add_game_options_menu(std::string_view game_id, std::string_view short_id,
                                                     std::string_view display_name, std::size_t thumbnail_size,
                                                     bool) {
    games.push_back({std::string(game_id), std::string(short_id), std::string(display_name), thumbnail_size, {}});
    return games.back();
}

void set_launcher_init_callback(LauncherCallback callback) { state().launcher_init = callback; }
void set_launcher_update_callback(LauncherCallback callback) { state().launcher_update = callback; }

void update_launcher() {
    State& s = state();
    if (!s.launcher_built) {
        s.launcher_built = true;
        if (s.launcher_init) s.launcher_init(s.launcher);
        if (!s.launcher.games.empty())
            std::printf("Launcher: press Enter to start %s (or to load its cartridge image first), Escape to quit.\n",
                        s.launcher.games.front().display_name.c_str());
        std::fflush(stdout);
    }
    if (s.launcher_update) s.launcher_update(s.launcher);
}

void launcher_key(int sdl_keycode) {
    State& s = state();
    if (s.launcher.games.empty()) return;
    const GameOptionsMenu& game = s.launcher.games.front();
    if (sdl_keycode == SDLK_ESCAPE) {
        tarvo::request_exit();
        return;
    }
    if (sdl_keycode != SDLK_RETURN && sdl_keycode != SDLK_KP_ENTER) return;
    if (tarvo::is_rom_valid(game.game_id)) {
        tarvo::start_game(game.game_id, {});
        hide_all_contexts();
        return;
    }
    tarvo::open_file_dialog([&game](bool chosen, const std::filesystem::path& path) {
        if (!chosen) return;
        const tarvo::RomValidationError result = tarvo::import_rom_file(path, game.game_id);
        if (result != tarvo::RomValidationError::Good) {
            ostrel::report_error(std::string(tarvo::rom_validation_message(result)));
            return;
        }
        tarvo::start_game(game.game_id, {});
        hide_all_contexts();
    });
}

LauncherMenu& launcher() { return state().launcher; }

tarvo::config::Config& create_config_tab(const std::string& display_name, const std::string& id,
                                         bool requires_confirmation) {
    auto& configs = state().configs;
    configs.push_back(std::make_unique<tarvo::config::Config>(display_name, id, requires_confirmation));
    return *configs.back();
}

tarvo::config::Config& create_general_tab() {
    tarvo::config::Config& c = create_config_tab("General", "general", false);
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
