#pragma once
// The "mods" tab: the list of the current game's mods (thumbnail, name, short description),
// reordered by dragging, beside the details panel of the selected mod; installing through a
// file dialog, rescanning, opening the mods folder, and a mod's own settings in a dialog of
// their own. Everything shown lives in the mod system; the menu keeps copies and rebuilds them
// whenever the mod system may have changed.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tarvo/config.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvoui/element.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/ui_pages.hpp"

namespace tarvoui {

class Button;
class IconButton;
class Image;
class Label;
class Modal;
class ModDetailsPanel;

class ModEntryView : public Element {
public:
  ModEntryView(ResourceId id, Element* parent);
  ~ModEntryView() override;
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "ModEntryView"; }
  // Name, short description, thumbnail and opacity of one mod.
  void show_mod(const tarvo::mods::ModDetails& details);
  Image* get_thumbnail() const { return thumbnail_; }
  Label* get_name_label() const { return name_label_; }
  Label* get_description_label() const { return description_label_; }

private:
  Image* thumbnail_ = nullptr;
  Element* body_ = nullptr;
  Label* name_label_ = nullptr;
  Label* description_label_ = nullptr;
  Style checked_style_{ResourceId{}};
  Style hover_style_{ResourceId{}};
  Style checked_hover_style_{ResourceId{}};
  Style focus_style_{ResourceId{}};
};

class ModEntryButton : public Element {
public:
  ModEntryButton(ResourceId id, Element* parent, std::int32_t mod_index);
  ~ModEntryButton() override;
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "ModEntryButton"; }
  void set_selected_callback(std::function<void(std::int32_t)> callback) { selected_callback_ = std::move(callback); }
  void set_drag_callback(std::function<void(std::int32_t, const EventDrag&)> callback) {
    drag_callback_ = std::move(callback);
  }
  std::int32_t get_mod_index() const { return mod_index_; }
  ModEntryView* get_view() const { return view_; }

private:
  std::int32_t mod_index_;
  ModEntryView* view_ = nullptr;
  std::function<void(std::int32_t)> selected_callback_;
  std::function<void(std::int32_t, const EventDrag&)> drag_callback_;
};

class ModEntrySpacer : public Element {
public:
  ModEntrySpacer(ResourceId id, Element* parent);
  ~ModEntrySpacer() override;
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "ModEntrySpacer"; }
  // Animates toward `height` at up to 1000 dp per second.
  void set_target_height(float height);
  // Jumps to `height` at once.
  void set_height_now(float height);
  void set_highlighted(bool highlighted);
  float get_current_height() const { return height_; }
  float get_target_height() const { return target_height_; }
  bool is_highlighted() const { return highlighted_; }

private:
  float height_ = 0.0f;
  float target_height_ = 0.0f;
  bool highlighted_ = false;
  std::uint64_t last_update_time_ = 0;
};

class ModMenu : public Element {
public:
  ModMenu(ResourceId id, Element* parent);
  ~ModMenu() override;
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "ModMenu"; }

  // Asks for a rebuild of the list at the next update (with a rescan of the mods folder).
  void request_refresh(bool rescan);

  std::int32_t get_active_mod_index() const { return active_mod_index_; }
  const std::vector<tarvo::mods::ModDetails>& get_mod_details() const { return mod_details_; }
  const std::vector<ModEntryButton*>& get_entries() const { return mod_entry_buttons_; }
  const std::vector<ModEntrySpacer*>& get_spacers() const { return mod_entry_spacers_; }
  std::uint32_t get_drag_target_index() const { return drag_target_index_; }
  ModDetailsPanel* get_details_panel() const { return details_panel_; }
  Element* get_body() const { return body_; }
  Element* get_empty_state() const { return empty_state_; }
  ModEntryView* get_drag_view() const { return drag_view_; }
  Button* get_install_button() const { return install_button_; }
  IconButton* get_refresh_button() const { return refresh_button_; }
  Button* get_folder_button() const { return folder_button_; }
  const std::unordered_set<std::string>& get_loaded_thumbnails() const { return loaded_thumbnails_; }

  // What the entries' callbacks and the footer's buttons do, public for tests and pages.
  void mod_selected(std::int32_t index);
  void mod_dragged(std::int32_t index, const EventDrag& drag);
  void mod_enabled_toggled(bool enabled);
  void mod_configure_requested();
  void open_install_dialog();
  void open_mods_folder();

private:
  void refresh_mods(bool rescan);
  void create_mod_list();
  bool check_texture_pack_option(const tarvo::config::ConfigOption& option,
                                 const tarvo::config::ConfigValueVariant& value);
  void after_mod_settings_closed(const std::string& mod_id);
  ModEntrySpacer* target_spacer(std::int32_t dragged, std::uint32_t target) const;

  Container* body_ = nullptr;
  Container* list_column_ = nullptr;
  ScrollContainer* list_ = nullptr;
  ModDetailsPanel* details_panel_ = nullptr;
  Container* empty_state_ = nullptr;
  Container* footer_ = nullptr;
  Button* install_button_ = nullptr;
  IconButton* refresh_button_ = nullptr;
  Button* folder_button_ = nullptr;
  std::int32_t active_mod_index_ = -1;
  std::vector<ModEntryButton*> mod_entry_buttons_;
  std::vector<ModEntrySpacer*> mod_entry_spacers_;
  std::vector<float> mod_entry_offsets_;
  ModEntryView* drag_view_ = nullptr;
  float drag_start_y_ = 0.0f;
  float drag_start_top_ = 0.0f;
  std::uint32_t drag_target_index_ = 0;
  std::vector<tarvo::mods::ModDetails> mod_details_;
  std::unordered_set<std::string> loaded_thumbnails_;
  std::string game_mod_id_;
  bool refresh_pending_ = false;
  bool rescan_on_refresh_ = false;
  Button* settings_back_button_ = nullptr;
};

// The current mod menu, or null.
ModMenu* get_mod_menu();
// The dialog that shows a mod's own settings (made with the first mod menu).
Modal* get_mod_config_modal();
// The program ends with a mod's settings dialog open: its options are written, as closing the
// dialog writes them.
void end_mod_settings_with_program();
void update_mod_list(bool rescan);
void queue_mod_menu_update();

// The mod system's side of installing the archives dropped on the window or chosen with
// "Install Mods": staging them through the installer, naming the opened mod an archive would
// replace, and closing the opened mods before the staged files are put in place.
void install_mod_install_hooks(UiPageHooks& hooks);

namespace config {
// Registers the "mods" tab.
void create_mods_tab(const std::string& display_name);
}  // namespace config

}  // namespace tarvoui
