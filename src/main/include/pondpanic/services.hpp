#pragma once
// What the game program needs of its neighbours: the UI framework, input, the menus and the
// mod system, each call handed to the neighbour that serves it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvo/mod_context.hpp"

namespace tarvo::config {
class Config;
}
namespace tarvoui {
struct ContextId;
}

namespace pondpanic::services {

// ---- UI framework ----
// Installs the UI's render back-end and its pages (the launcher, shown while no game runs).
void connect_ui();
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
// The program's part of the mod API: connects mod loading to the game start (so that the
// enabled mods' code is loaded, linked and hooked when a game starts) and registers the
// exports that the UI offers to mod code.
void register_mod_api_exports();
// The error callback: the UI's error box (tarvoui::message_box), titled with the program name.
void show_error_message(std::string_view text);
void hide_all_contexts();

// ---- Input ----
// Input's event pump; what it hands to the UI goes to the UI's event queue.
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
// The launcher's update while no game has started, from the main loop: the program's update
// callback (the command line's automatic start) runs even where no UI frame is presented.
void update_launcher();

// Configuration tabs (the settings dialog's registry): the Configs are kept for the rest of the
// program.
tarvo::config::Config& create_config_tab(const std::string& display_name, const std::string& id,
                                         bool requires_confirmation);
// "general" (the game adds "skip_newscast" to it); "controls", "graphics", "sound" and "mods".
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
// Registers the renderer's texture-pack content type ("qx64.json", switched at run time) with
// the mod system and returns its index.
tarvo::mods::Index register_texture_pack_content_type();
// Registers the container "qxz" for that content type alone (no manifest required). Raises
// std::runtime_error when the mod system refuses it.
void register_texture_pack_container(tarvo::mods::Index content_type);

}  // namespace pondpanic::services
