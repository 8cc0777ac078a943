#pragma once
// The "Assign Players" dialog: while input runs a player assignment, each player in turn
// presses a button or a key and the dialog shows who is assigned, who is next and who waits.
// It lives alone in a UI context made once at start-up and is only shown and hidden.

#include <cstdint>
#include <string_view>
#include <vector>

#include "tarvoui/element.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

class Button;
class Document;
class PlayerCard;

class AssignPlayersModal : public Element {
public:
  AssignPlayersModal(ResourceId id, Element* parent);
  ~AssignPlayersModal() override;
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "AssignPlayersModal"; }

  void rebuild_player_cards();
  void update_buttons();
  void set_focus_sink(bool hold);
  void set_open(bool open) { is_open_ = open; }

  bool is_open() const { return is_open_; }
  Element* get_cards_container() const { return cards_container_; }
  Element* get_focus_sink() const { return focus_sink_; }
  const std::vector<PlayerCard*>& get_cards() const { return cards_; }
  Button* get_keep_players_button() const { return keep_players_button_; }
  Button* get_retry_button() const { return retry_button_; }
  Button* get_confirm_button() const { return confirm_button_; }

private:
  void retry();
  void release_sink();

  bool is_open_ = false;
  Element* cards_container_ = nullptr;
  Element* focus_sink_ = nullptr;
  std::vector<PlayerCard*> cards_;
  Button* keep_players_button_ = nullptr;
  Button* retry_button_ = nullptr;
  Button* confirm_button_ = nullptr;
  // The buttons show a running assignment.
  bool showing_assignment_ = false;
};

// Start-up: makes the dialog's context and the dialog in it (no context may be open).
void init_assign_players_modal();
void open_assign_players_modal();
void close_assign_players_modal();
AssignPlayersModal* get_assign_players_modal();
ContextId get_assign_players_context();

}  // namespace tarvoui
