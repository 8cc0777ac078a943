#pragma once
// The page of the settings dialog's "controls" tab: one row per game input with two binding
// buttons and a clear (or reset) button, for the single-player keyboard or controller profile,
// or in multiplayer mode for the profile of a player chosen on that player's card.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvoinput/game_input.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoui/menus/config_page.hpp"

namespace tarvoui {

class BindingButton;
class Button;
class IconToggle;
class Label;
class PlayerCard;

struct GameInputContext {
  std::string name;
  std::string description;
  tarvoinput::GameInput input = tarvoinput::GameInput::COUNT;
  bool clearable = true;
};

struct InputGroup {
  std::string name;
  std::vector<GameInputContext> inputs;
};

// An invisible box `margin` larger than its parent on every side, scrolled into view instead
// of the parent so that some room stays around it.
class ScrollBuffer : public Element {
public:
  ScrollBuffer(ResourceId id, Element* parent, float margin = 16.0f);
  ~ScrollBuffer() override;
  std::string_view get_type_name() const override { return "ScrollBuffer"; }
};

class GameInputRow : public Element {
public:
  GameInputRow(ResourceId id, Element* parent, const GameInputContext& context, std::function<void()> on_hover,
               std::function<void(tarvoinput::GameInput, int)> on_bind,
               std::function<void(tarvoinput::GameInput, bool)> on_clear);
  ~GameInputRow() override;
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "GameInputRow"; }
  void update_bindings(const std::vector<tarvoinput::InputField>& bindings);

  tarvoinput::GameInput get_input() const { return input_; }
  const std::vector<BindingButton*>& get_binding_buttons() const { return binding_buttons_; }
  Element* get_clear_button() const { return clear_button_; }

private:
  tarvoinput::GameInput input_;
  tarvoinput::InputField bindings_[2]{};
  std::vector<BindingButton*> binding_buttons_;
  Element* clear_button_ = nullptr;
  ScrollBuffer* scroll_buffer_ = nullptr;
  Style active_style_{ResourceId{}};
  std::function<void()> on_hover_;
};

class GameInputRowsWrapper : public Element {
public:
  GameInputRowsWrapper(ResourceId id, Element* parent, const InputGroup& group, bool is_menu_group);
  ~GameInputRowsWrapper() override;
  std::string_view get_type_name() const override { return "GameInputRowsWrapper"; }
  bool is_menu_group() const { return is_menu_group_; }

private:
  bool is_menu_group_;
};

class ConfigPageControls : public ConfigPage {
public:
  ConfigPageControls(ResourceId id, Element* parent);
  ~ConfigPageControls() override;
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "ConfigPageControls"; }

  void queue_update();
  void render_header();
  void render_body();
  void render_body_players();
  void render_control_mappings();
  void render_footer();
  void update_control_mappings();

  bool is_multiplayer() const { return multiplayer_; }
  bool is_editing_profile() const { return editing_profile_; }
  bool is_capturing() const { return capturing_; }
  std::int32_t get_selected_player() const { return selected_player_; }
  std::int32_t get_edited_profile() const { return edited_profile_; }
  const std::vector<PlayerCard*>& get_player_cards() const { return player_cards_; }
  const std::vector<GameInputRowsWrapper*>& get_group_wrappers() const { return group_wrappers_; }
  const std::vector<GameInputRow*>& get_rows() const { return rows_; }
  IconToggle* get_device_toggle() const { return device_toggle_; }
  Element* get_description() const { return description_; }
  Label* get_editing_label() const { return editing_label_; }
  Button* get_go_back_button() const { return go_back_button_; }
  Button* get_assign_players_button() const { return assign_players_button_; }
  Button* get_reset_button() const { return reset_button_; }

private:
  void compute_mode();
  void rebuild_groups();
  tarvoinput::InputDevice edited_device() const;
  bool editing_keyboard() const;

  std::uint32_t update_count_ = 0;
  std::uint32_t seen_update_count_ = 0;
  std::uint32_t seen_external_ = 0;
  std::int32_t selected_player_ = 0;
  std::int32_t edited_profile_ = -1;
  std::uint64_t num_players_ = 1;
  bool multiplayer_ = false;
  bool editing_profile_ = true;
  bool show_keyboard_ = false;
  bool capturing_ = false;
  bool capturing_menu_input_ = false;
  bool focus_first_binding_ = false;
  bool restore_player_focus_ = false;
  InputGroup game_group_;
  InputGroup menu_group_{"Menu Inputs", {}};
  std::vector<PlayerCard*> player_cards_;
  std::vector<GameInputRowsWrapper*> group_wrappers_;
  std::vector<GameInputRow*> rows_;
  IconToggle* device_toggle_ = nullptr;
  Element* description_ = nullptr;
  Label* editing_label_ = nullptr;
  std::string editing_label_text_;
  Button* go_back_button_ = nullptr;
  Button* assign_players_button_ = nullptr;
  Button* reset_button_ = nullptr;
};

// The one live controls page, or null.
ConfigPageControls* get_controls_page();
// Queues an update of the live controls page (opening the settings dialog's context for it
// when no context is open); does nothing without one.
void queue_controls_page_update();
// Makes the controls tab build this page.
void install_controls_page();

}  // namespace tarvoui
