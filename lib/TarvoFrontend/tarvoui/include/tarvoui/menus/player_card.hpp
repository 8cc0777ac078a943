#pragma once
// One player of a multiplayer game. The full card (controls page) shows the player's device,
// a drop-down of input profiles and an "Edit Profile" button; the small card (assign-players
// dialog) shows, frame by frame, whether the player is assigned, next or still waiting.

#include <cstdint>
#include <functional>
#include <string_view>

#include "tarvoui/element.hpp"

namespace tarvoui {

class Button;
class PillButton;
class Select;
class Svg;

// The look of a just-assigned player's icon `seconds` after the assignment: 15 % larger and
// fully opaque at first, settling to scale 1 and alpha 200 within a quarter second.
struct AssignedIconLook {
  float scale;
  int alpha;
};
AssignedIconLook assigned_icon_look(float seconds);

class PlayerCard : public Element {
public:
  // Icon states.
  static constexpr std::int32_t icon_hidden = 0;
  static constexpr std::int32_t icon_keyboard = 1;
  static constexpr std::int32_t icon_controller = 2;
  static constexpr std::int32_t icon_waiting = 3;
  static constexpr std::int32_t icon_next = 4;

  PlayerCard(ResourceId id, Element* parent, std::int32_t player, bool small);
  ~PlayerCard() override;
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "PlayerCard"; }

  void update_icon();
  // The per-frame update of a small card.
  void update();
  void add_keyboard_pill();

  // Asks for the "Edit Profile" button to take focus on the next update event.
  void request_edit_focus() { focus_edit_requested_ = true; }
  void set_on_profile_change(std::function<void(std::int32_t player, std::int32_t profile)> callback) {
    on_profile_change_ = std::move(callback);
  }
  void set_on_edit(std::function<void(std::int32_t player)> callback) { on_edit_ = std::move(callback); }

  std::int32_t get_player() const { return player_; }
  bool is_small() const { return small_; }
  std::int32_t get_icon_state() const { return icon_state_; }
  Element* get_box() const { return box_; }
  Svg* get_icon() const { return icon_; }
  PillButton* get_keyboard_pill() const { return keyboard_pill_; }
  Button* get_edit_profile_button() const { return edit_profile_button_; }
  Select* get_profile_select() const { return profile_select_; }

private:
  // The pending table while a small card watches an assignment, else the committed one.
  bool reads_pending() const;

  std::int32_t player_;
  bool small_;
  Element* box_ = nullptr;
  Svg* icon_ = nullptr;
  std::int32_t icon_state_ = icon_hidden;
  PillButton* keyboard_pill_ = nullptr;
  Button* edit_profile_button_ = nullptr;
  Select* profile_select_ = nullptr;
  bool was_next_ = false;
  bool focus_edit_requested_ = false;
  bool focus_is_programmatic_ = false;
  std::function<void(std::int32_t, std::int32_t)> on_profile_change_;
  std::function<void(std::int32_t)> on_edit_;
};

}  // namespace tarvoui
