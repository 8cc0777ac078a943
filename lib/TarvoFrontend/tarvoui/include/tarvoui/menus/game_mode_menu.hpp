#pragma once
// The game-mode menu: when enabled mods declare themselves custom game modes, the launcher's
// start entry shows this page instead of starting at once. It lists the game itself and each
// such mod with a thumbnail and a name; choosing one starts the game in that mode. The mode
// chosen last time is preselected.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tarvoui/element.hpp"
#include "tarvoui/menus/launcher.hpp"

namespace tarvoui {

class Button;
class Image;
class Label;

// "?/game/<game id>/thumb" and "?/mods/<mod id>/thumb".
std::string game_thumbnail_image_name(std::string_view game_id);
std::string mod_thumbnail_image_name(std::string_view mod_id);

class GameModeOption : public Element {
public:
  using ChosenCallback = std::function<void(const std::string& mode_id)>;
  GameModeOption(ResourceId id, Element* parent, ChosenCallback chosen, std::string mode_id, std::string_view name,
                 std::string_view image_name);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "GameModeOption"; }

  const std::string& get_mode_id() const { return mode_id_; }
  void set_preselected(bool preselected) { preselected_ = preselected; }
  bool is_preselected() const { return preselected_; }
  Image* get_thumbnail() const { return thumbnail_; }
  Label* get_name_label() const { return name_label_; }

private:
  std::string mode_id_;
  ChosenCallback chosen_;
  Image* thumbnail_ = nullptr;
  Element* text_column_ = nullptr;
  Label* name_label_ = nullptr;
  Style hover_style_{ResourceId{}};
  Style focus_style_{ResourceId{}};
  bool preselected_ = false;
};

class GameModeMenu : public Element {
public:
  GameModeMenu(ResourceId id, Element* parent);
  ~GameModeMenu() override;
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "GameModeMenu"; }

  // Shows the page for a game; its entries are rebuilt at the next update.
  void set_game(std::string game_id, std::string display_name, ThumbnailBytes thumbnail);
  void make_options();
  // Releases the thumbnails this page registered.
  void release_images();

  const std::vector<GameModeOption*>& get_options() const { return options_; }
  const std::string& get_selected_mode_id() const { return selected_mode_id_; }
  const std::unordered_set<std::string>& get_loaded_images() const { return loaded_images_; }
  bool is_rebuild_pending() const { return rebuild_pending_; }
  Element* get_content() const { return content_; }
  Element* get_list() const { return list_; }
  Button* get_back_button() const { return back_button_; }

  // Back to the launcher's entries (the "Go back" button, the Back and Toggle actions).
  void go_back();

private:
  void start_with_selected_mode();
  GameModeOption* add_entry(std::string mode_id, std::string_view name, std::string_view image_name);

  Element* content_ = nullptr;
  Element* list_ = nullptr;
  Button* back_button_ = nullptr;
  std::vector<GameModeOption*> options_;
  bool rebuild_pending_ = false;
  std::int32_t scroll_countdown_ = 0;
  std::string game_id_;
  std::string display_name_;
  ThumbnailBytes thumbnail_;
  std::string selected_mode_id_;
  std::unordered_set<std::string> loaded_images_;
};

}  // namespace tarvoui
