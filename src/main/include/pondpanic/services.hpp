#pragma once
// What the game program needs of its neighbours: the UI framework, input, the menus and the
// mod system. Each call lands on the neighbour where it exists, otherwise on the smallest
// stand-in that lets the program start and run end to end (marked "stand-in" below); those
// are replaced here, in one place, when the neighbour arrives.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::config {
class Config;
}
namespace tarvoui {
struct ContextId;
}

namespace pondpanic::services {

// ---- UI framework ----
// Installs the UI's render back-end and its pages (the stand-in launcher page, shown while no
// game runs, until the real launcher replaces it).
void connect_ui();
// The stand-in launcher page's context (the null context before the UI started).
tarvoui::ContextId launcher_context();
// Also the UI's program name and id.
void set_program_name(std::string_view name);
void set_program_id(std::string_view id);
const std::string& program_name();
// Raises std::runtime_error when no id was set.
const std::string& program_id();
// The UI's primary font (file in the assets folder, family) and its bold face.
void set_default_font(std::string_view family, std::string_view file);
void set_bold_font(std::string_view file);
const std::string& default_font_family();
// Stand-in: there are no UI exports for mods yet.
void register_mod_api_exports();
// The error callback: prints "[ERROR] <text>" and shows a message box titled with the
// program name (skipped on the headless video drivers, where nobody could close it).
void show_error_message(std::string_view text);
void hide_all_contexts();

// ---- Input ----
// Input's event pump; the key presses it hands to the UI drive the stand-in launcher.
void poll_sdl_events();
// The keyboard and controller snapshot for the next reads.
void poll_input();
// A player's buttons and stick through its profiles (always answers).
bool get_n64_input(int player, std::uint16_t* buttons, float* stick_x, float* stick_y);
// Rumble requests, and the per-retrace update that sends them to the controllers.
void set_rumble(int player, bool on);
void update_rumble();
bool is_single_player_mode();
void set_single_player_mode(bool on);
bool is_player_assigned(int player);
// Reads "controls.json" in the configuration folder.
void load_controls();

// ---- Menus ----
// Stand-in launcher: one game section with its options; the update callback runs on every
// main-loop turn while no game has been started.
struct LauncherOption {
    std::string kind;   // "start", "controls", "settings", "mods", "exit"
    std::string label;  // for "start": "<start label>|<load label>"
};
struct GameOptionsMenu {
    std::string game_id, short_id, display_name;
    std::size_t thumbnail_size = 0;
    std::vector<LauncherOption> options;
    void add_start_game_or_load_rom_option(std::string_view start_label, std::string_view load_label);
    void add_setup_controls_option(std::string_view label);
    void add_settings_option(std::string_view label);
    void add_mods_option(std::string_view label);
    void add_exit_option(std::string_view label);
};
struct LauncherMenu {
    std::vector<GameOptionsMenu> games;
    GameOptionsMenu& add_game_options_menu(std::string_view game_id, std::string_view short_id,
                                           std::string_view display_name, std::size_t thumbnail_size, bool flag);
};
using LauncherCallback = void (*)(LauncherMenu& menu);
void set_launcher_init_callback(LauncherCallback callback);
void set_launcher_update_callback(LauncherCallback callback);
// Builds the launcher (runs the init callback once) and runs one update.
void update_launcher();
// The launcher's keys while no game runs: Enter picks the first game's start entry ("Start
// Game" with a valid stored image, else "Load ROM": the file dialog, then the import, then
// the start), Escape its exit entry.
void launcher_key(int sdl_keycode);
LauncherMenu& launcher();

// Configuration tabs (the settings dialog's registry): the Configs are kept for the rest of the
// program.
tarvo::config::Config& create_config_tab(const std::string& display_name, const std::string& id,
                                         bool requires_confirmation);
// "general" (the game adds "skip_newscast" to it); "controls", "graphics", "sound" and "mods"
// (stand-in: no mods tab yet).
tarvo::config::Config& create_general_tab();
void create_controls_tab();
void create_graphics_tab();
void create_sound_tab();
void create_mods_tab();
// Raises std::runtime_error when the tab was not created.
tarvo::config::Config& get_general_config();
// The sound settings' "main_volume" in percent (100 before the sound tab exists); safe on the
// audio thread.
double main_volume();
// Loads every Config once, in registration order, then the controls file. A second call
// raises std::runtime_error("Configurations have already been loaded.").
void finalize_configs();

// ---- Mod system ----
// Stand-in: the texture-pack content type ("qx64.json" in ".qxz" containers) is recorded.
int register_texture_pack_content_type();
void register_texture_pack_container();

// Tests only: forgets what the stand-ins recorded.
void reset_for_tests();

}  // namespace pondpanic::services
