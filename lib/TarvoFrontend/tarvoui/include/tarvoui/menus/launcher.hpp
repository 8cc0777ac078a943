#pragma once
// The launcher: the full-window page shown while no game runs. It names the program, shows
// its version and lists the entries of the registered game: start it (or load its cartridge
// image first), open the settings on the controls, general or mods tab, and exit.
//
// The page lives in a UI context of its own, built once at UI start-up. The program may
// replace the default entries through the init callback and run its own per-frame work (the
// command line's automatic start) through the update callback.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvoui/element.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

class GameModeMenu;
class Label;
class LauncherMenu;

// The game's thumbnail image bytes (static data of the game entry; not owned).
using ThumbnailBytes = std::span<const std::uint8_t>;

// Layout of a game-options menu: 0 bottom left, 1 centred, 2 bottom right; the entries'
// captions are justified to match.
class GameOption : public Element {
public:
  GameOption(ResourceId id, Element* parent, std::string text, std::function<void()> pressed, std::int32_t layout);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "GameOption"; }
  void set_name(std::string_view text);
  void set_pressed_callback(std::function<void()> pressed);
  const std::string& get_name() const { return text_; }
  Label* get_label() const { return label_; }

private:
  std::string text_;
  std::function<void()> pressed_;
  Label* label_ = nullptr;
  Style hover_style_{ResourceId{}};
  Style focus_style_{ResourceId{}};
  Style disabled_style_{ResourceId{}};
  Style hover_disabled_style_{ResourceId{}};
};

class GameOptionsMenu : public Element {
public:
  GameOptionsMenu(ResourceId id, Element* parent, std::string game_id, std::string mod_game_id,
                  std::string display_name, ThumbnailBytes thumbnail, std::int32_t layout);
  std::string_view get_type_name() const override { return "GameOptionsMenu"; }

  GameOption* add_option(std::string text, std::function<void()> pressed);
  // The first caption shows while no valid cartridge image is stored, the second once one is.
  GameOption* add_start_game_or_load_rom_option(std::string load_text, std::string start_text);
  GameOption* add_setup_controls_option(std::string text);
  GameOption* add_settings_option(std::string text);
  GameOption* add_mods_option(std::string text);
  GameOption* add_exit_option(std::string text);

  const std::vector<GameOption*>& get_options() const { return options_; }
  GameOption* get_start_option() const { return start_option_; }
  const std::string& get_game_id() const { return game_id_; }
  const std::string& get_mod_game_id() const { return mod_game_id_; }
  const std::string& get_display_name() const { return display_name_; }
  ThumbnailBytes get_thumbnail() const { return thumbnail_; }
  bool is_rom_valid() const { return rom_valid_; }
  std::int32_t get_layout() const { return layout_; }

private:
  GameOption* add_config_option(std::string text, std::string tab);
  void start_pressed(GameOption* option, const std::string& start_text);
  void select_rom(const std::function<void(bool)>& done);

  std::vector<GameOption*> options_;
  GameOption* start_option_ = nullptr;
  std::string game_id_;
  std::string mod_game_id_;
  std::string display_name_;
  ThumbnailBytes thumbnail_;
  bool rom_valid_ = false;
  std::int32_t layout_ = 0;
};

class LauncherMenu : public Element {
public:
  LauncherMenu(ResourceId id, Element* parent, ContextId context);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "LauncherMenu"; }

  GameOptionsMenu* init_game_options_menu(std::string game_id, std::string mod_game_id, std::string display_name,
                                          ThumbnailBytes thumbnail, std::int32_t layout);
  void show_game_mode_menu(const std::string& game_id, const std::string& display_name, ThumbnailBytes thumbnail);
  // Hides the game-mode menu (releasing its thumbnails) and brings the game's entries back
  // with the start entry focused.
  void go_back_from_game_mode_menu();

  ContextId get_context() const { return context_; }
  Element* get_background() const { return background_; }
  Element* get_content() const { return content_; }
  Label* get_version_label() const { return version_label_; }
  Element* get_title() const { return title_; }
  Label* get_title_label() const { return title_label_; }
  GameOptionsMenu* get_game_options_menu() const { return game_options_menu_; }
  GameModeMenu* get_game_mode_menu() const { return game_mode_menu_; }

private:
  ContextId context_;
  Element* background_ = nullptr;
  Element* content_ = nullptr;
  Label* version_label_ = nullptr;
  Element* title_ = nullptr;
  Label* title_label_ = nullptr;
  GameOptionsMenu* game_options_menu_ = nullptr;
  GameModeMenu* game_mode_menu_ = nullptr;
  // Updates left in which to retry focusing the start entry (a menu just shown again takes
  // focus once its styles were recomputed).
  int start_focus_tries_ = 0;
};

// Focuses the element; false when it cannot take focus yet (hidden as far as the last style
// pass knows).
bool focus_element_now(Element* element);

using LauncherCallback = std::function<void(LauncherMenu*)>;

// Builds the launcher's context and page; the UI start-up calls it once.
void create_launcher();
// Runs the update callback with the page (null while the UI has not built it) under the UI
// mutex, with the launcher context open when it exists. Safe from any thread: the UI frame
// calls it while the page is shown, and the program's main loop while no game has started;
// a call made while another thread holds the UI returns at once.
void update_launcher();
ContextId get_launcher_context();
// The page (null before create_launcher).
LauncherMenu* get_launcher_menu();
// Take effect when set before create_launcher (init) or before the next update (update).
void set_launcher_init_callback(LauncherCallback callback);
void set_launcher_update_callback(LauncherCallback callback);
// Start Game / Load ROM, Controls, Settings, Mods, Exit.
void add_default_launcher_options(GameOptionsMenu* menu);
// Forgets the page, its context and both callbacks (the contexts themselves are destroyed
// by the UI's shutdown).
void reset_launcher();

// The mod system's id of the game the launcher shows; the mod menu and the game-mode menu
// read it.
void update_game_mod_id(std::string id);
std::string get_game_mod_id();

}  // namespace tarvoui
