/*
 * Shows the dialog in which players are assigned, with one card per player and buttons to keep,
 * retry or confirm. The assignment itself lives in tarvoinput; while the dialog is open, a
 * self-renewing Update event polls it and brings the cards, the buttons and the focus into line.
 * An invisible button holds the focus as long as players are still missing, so that none of the
 * visible buttons has it. The single instance has its own UI context: init_assign_players_modal
 * must create both before the open and close functions have any effect.
 */
#include "tarvoui/menus/assign_players_modal.hpp"

#include <string>

#include "tarvoinput/player_assignment.hpp"
#include "tarvoui/document.hpp"
#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/element.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/menus/player_card.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {

namespace {

// Set by the constructor and cleared by the destructor. The functions at the end of the file work
// on this one instance and return early while it is null.
AssignPlayersModal* g_modal = nullptr;
ContextId g_modal_context;

constexpr int cards_per_row = 4;
// From this many players on, the card area scrolls inside a fixed height with borders.
constexpr int scrolling_player_count = 13;
constexpr std::size_t title_typography_row = 2;

// Creates the element in the current context, so a context must be open whenever this is called.
Element* plain_div(Element* parent) {
  return get_current_context().create_element<Element>(parent, 0u, std::string("div"), false);
}

// Whether the element holds the engine's focus.
bool has_focus(const Element* e) {
  // A missing link on the way from element to document to context counts as not focused.
  if (e == nullptr || e->base() == nullptr) return false;
  const engine::Document* doc = e->base()->owner_document();
  const engine::Context* ctx = doc != nullptr ? doc->owner_context() : nullptr;
  return ctx != nullptr && ctx->focus_element() == e->base();
}

void fill_parent(Style& s) {
  s.set_position(Position::Absolute);
  s.set_top(0.0f, Unit::Dp);
  s.set_right(0.0f, Unit::Dp);
  s.set_bottom(0.0f, Unit::Dp);
  s.set_left(0.0f, Unit::Dp);
}

}  // namespace

AssignPlayersModal::AssignPlayersModal(ResourceId id, Element* parent)
    : Element(id, parent, event_flag(EventType::MenuAction) | event_flag(EventType::Update), "div", false) {
  ContextId ctx = get_current_context();
  g_modal = this;
  set_debug_name("AssignPlayersModal");
  set_display(Display::Flex);
  set_flex_direction(FlexDirection::Column);
  set_background_color_theme(ThemeColor::Transparent);
  // This replaces the Flex set above, so the dialog starts hidden until open_assign_players_modal
  // shows it.
  set_display(Display::None);
  set_as_focus_group(focus_group_by_position);

  // The backdrop is created before the centring layer, so the dialog box is drawn over it.
  Element* backdrop = plain_div(this);
  backdrop->set_background_color_theme(ThemeColor::BGOverlay);
  fill_parent(*backdrop);

  Element* centre = plain_div(this);
  centre->set_display(Display::Flex);
  fill_parent(*centre);
  centre->set_align_items(AlignItems::Center);
  centre->set_justify_content(JustifyContent::Center);

  Element* box = plain_div(centre);
  box->set_display(Display::Flex);
  box->set_position(Position::Relative);
  box->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
  box->set_flex_direction(FlexDirection::Column);
  box->set_width(100.0f, Unit::Percent);
  box->set_gap(20.0f, Unit::Dp);
  box->set_max_width(700.0f, Unit::Dp);
  box->set_height_auto();
  box->set_margin_auto();
  box->set_border_width(theme_border_width, Unit::Dp);
  box->set_border_radius(theme_border_radius_large, Unit::Dp);
  box->set_border_color_theme(ThemeColor::Border);
  box->set_background_color_theme(ThemeColor::ModalOverlay);

  // The focus sink has no size and no opacity but can take the focus. Being absolute, it takes up
  // no space or gap in the box's column.
  focus_sink_ = ctx.create_element<Element>(box, 0u, std::string("button"), false);
  focus_sink_->set_position(Position::Absolute);
  focus_sink_->set_width(0.0f, Unit::Dp);
  focus_sink_->set_height(0.0f, Unit::Dp);
  focus_sink_->set_opacity(0.0f);
  focus_sink_->enable_focus();

  Element* title = plain_div(box);
  title->set_display(Display::Block);
  title->set_width(100.0f, Unit::Percent);
  title->set_height_auto();
  title->set_padding_top(16.0f, Unit::Dp);
  title->set_padding_left(20.0f, Unit::Dp);
  title->set_padding_right(20.0f, Unit::Dp);
  ctx.create_element<Label>(title, std::string_view("Assign Players"), title_typography_row);

  // Stays empty here; rebuild_player_cards fills it, because the number of players is only read
  // when the dialog opens.
  cards_container_ = plain_div(box);
  cards_container_->set_width(100.0f, Unit::Percent);
  cards_container_->set_padding_left(20.0f, Unit::Dp);
  cards_container_->set_padding_right(20.0f, Unit::Dp);
  cards_container_->set_padding_top(0.0f, Unit::Dp);
  cards_container_->set_padding_bottom(0.0f, Unit::Dp);

  Element* footer = plain_div(box);
  footer->set_display(Display::Flex);
  footer->set_position(Position::Relative);
  footer->set_flex_direction(FlexDirection::Row);
  footer->set_as_focus_group(focus_group_horizontal);
  footer->set_align_items(AlignItems::Center);
  footer->set_justify_content(JustifyContent::SpaceBetween);
  footer->set_width(100.0f, Unit::Percent);
  footer->set_height_auto();
  footer->set_padding_top(0.0f, Unit::Dp);
  footer->set_padding_bottom(20.0f, Unit::Dp);
  footer->set_padding_left(20.0f, Unit::Dp);
  footer->set_padding_right(20.0f, Unit::Dp);
  Container* left = ctx.create_element<Container>(footer, FlexDirection::Row, JustifyContent::FlexStart);
  Container* right = ctx.create_element<Container>(footer, FlexDirection::Row, JustifyContent::FlexEnd);
  for (Container* c : {left, right}) {
    c->set_align_items(AlignItems::Center);
    c->set_width_auto();
    c->set_height_auto();
    c->set_flex_basis_auto();
    c->set_gap(12.0f, Unit::Dp);
  }

  // All three buttons start disabled. update_buttons and the Update event enable them according to
  // the state of the assignment.
  keep_players_button_ = ctx.create_element<Button>(left, "Keep players", ButtonStyle::Tertiary, 72u);
  keep_players_button_->set_debug_name("KeepPlayersButton");
  keep_players_button_->add_pressed_callback([] { tarvoinput::stop_player_assignment(); });
  keep_players_button_->set_enabled(false);

  retry_button_ = ctx.create_element<Button>(right, "Retry", ButtonStyle::Warning, 72u);
  retry_button_->set_debug_name("RetryPlayerAssignmentButton");
  retry_button_->set_enabled(false);
  retry_button_->add_pressed_callback([this] { retry(); });

  confirm_button_ = ctx.create_element<Button>(right, "Confirm", ButtonStyle::Primary, 72u);
  confirm_button_->set_debug_name("ConfirmPlayerAssignmentButton");
  confirm_button_->set_enabled(false);
  confirm_button_->add_pressed_callback([] { tarvoinput::confirm_player_assignment(); });
}

AssignPlayersModal::~AssignPlayersModal() {
  // The comparison keeps the destruction of one dialog from clearing the pointer to another that
  // has replaced it.
  if (g_modal == this) g_modal = nullptr;
}

// Rebuilds the rows from the current number of players. The pointers in cards_ refer to children
// of the container, so both are emptied together.
void AssignPlayersModal::rebuild_player_cards() {
  ContextId ctx = get_current_context();
  cards_container_->clear_children();
  cards_.clear();
  const int n = tarvoinput::get_num_players();
  // Twelve players fill three rows of four and are shown in full; the thirteenth would start a
  // fourth row.
  const bool scrolling = n >= scrolling_player_count;
  cards_container_->set_overflow_y(Overflow::Auto);
  if (!scrolling) {
    // Both branches set the same properties, because the container may still carry the values of
    // an earlier build with another player count.
    cards_container_->set_max_height(1080.0f, Unit::Dp);
    cards_container_->set_padding_top(0.0f, Unit::Dp);
    cards_container_->set_padding_bottom(0.0f, Unit::Dp);
    cards_container_->set_border_top_width(0.0f, Unit::Dp);
    cards_container_->set_border_bottom_width(0.0f, Unit::Dp);
    cards_container_->set_border_color_theme(ThemeColor::Transparent);
  } else {
    cards_container_->set_max_height(528.0f, Unit::Dp);
    cards_container_->set_padding_top(20.0f, Unit::Dp);
    cards_container_->set_padding_bottom(20.0f, Unit::Dp);
    cards_container_->set_border_top_width(theme_border_width, Unit::Dp);
    cards_container_->set_border_bottom_width(theme_border_width, Unit::Dp);
    cards_container_->set_border_color_theme(ThemeColor::Border);
  }
  Element* row = nullptr;
  for (int i = 0; i < n; ++i) {
    // Every fourth card starts a new row: players 0 to 3 go into row 0 and player 4 opens row 1.
    if (i % cards_per_row == 0) {
      row = plain_div(cards_container_);
      row->set_display(Display::Flex);
      row->set_flex_direction(FlexDirection::Row);
      row->set_justify_content(JustifyContent::SpaceBetween);
      row->set_align_items(AlignItems::Center);
      row->set_width(100.0f, Unit::Percent);
      row->set_gap(12.0f, Unit::Dp);
      row->set_as_focus_group(focus_group_horizontal);
      row->set_debug_name("PlayerCardRowWrapper" + std::to_string(i / cards_per_row));
    }
    PlayerCard* card = ctx.create_element<PlayerCard>(row, i, true);
    cards_.push_back(card);
    if (scrolling) {
      // The negative margin and the top padding cancel out, so the card's content stays in place
      // while its box reaches 20 dp further up.
      card->set_margin_top(-20.0f, Unit::Dp);
      card->set_padding_top(20.0f, Unit::Dp);
      card->set_padding_bottom(20.0f, Unit::Dp);
    } else if (i + cards_per_row < n) {
      // Only a card with another one below it needs the space. With 6 players these are cards 0
      // and 1, as 1 + 4 is less than 6 but 2 + 4 is not.
      card->set_padding_bottom(20.0f, Unit::Dp);
    }
  }
  // Empty fillers complete the last row, since the space-between layout would otherwise pull its
  // few cards apart. With 6 players the remainder is 2, so 2 fillers are added. A single row gets
  // none, and neither does a full last row.
  if (n > cards_per_row && n % cards_per_row != 0) {
    for (int k = 0; k < cards_per_row - n % cards_per_row; ++k) plain_div(row)->set_width(128.0f, Unit::Dp);
  }
}

void AssignPlayersModal::update_buttons() {
  // Remembers which of the two button sets is on screen, so that the Update event can tell when
  // the assignment has stopped since.
  showing_assignment_ = tarvoinput::is_assigning_players();
  if (showing_assignment_) {
    keep_players_button_->set_display(Display::None);
    keep_players_button_->set_enabled(false);
    // Retry and Confirm stay unavailable until every pending player has a device; the Update event
    // enables them then.
    retry_button_->set_enabled(false);
    retry_button_->set_text("Retry");
    confirm_button_->set_display(Display::Flex);
  } else {
    keep_players_button_->set_display(Display::Flex);
    retry_button_->set_enabled(true);
    retry_button_->set_text("Reassign");
    const bool all = tarvoinput::all_players_assigned();
    // Keeping the players is offered only if all of them are assigned. The enabling comes before
    // the focus calls, and the focus goes to Reassign when Keep players is unavailable.
    keep_players_button_->set_enabled(all);
    if (all) keep_players_button_->focus();
    else retry_button_->focus();
    confirm_button_->set_display(Display::None);
  }
}

// Called on each update of a running assignment. While holding, it takes the focus back every
// time. When no longer holding, it waits until the focus has moved to another element before
// disabling the sink, so the focus is not dropped with it.
void AssignPlayersModal::set_focus_sink(bool hold) {
  if (hold) {
    if (!focus_sink_->is_enabled()) {
      focus_sink_->set_enabled(true);
      focus_sink_->set_focus(true);
    }
    focus_sink_->focus();
  } else if (focus_sink_->is_enabled() && !has_focus(focus_sink_)) {
    release_sink();
  }
}

void AssignPlayersModal::release_sink() {
  focus_sink_->set_enabled(false);
  focus_sink_->set_focus(false);
}

void AssignPlayersModal::retry() {
  // The sink takes the focus first, because update_buttons is about to disable the retry button
  // that was just pressed.
  focus_sink_->set_enabled(true);
  focus_sink_->set_focus(true);
  focus_sink_->focus();
  tarvoinput::start_player_assignment();
  // Must follow the start, since it chooses the buttons by asking whether an assignment is
  // running.
  update_buttons();
}

void AssignPlayersModal::process_event(const Event& event) {
  // A closed dialog ignores its events. This also ends the polling, as the queued update returns
  // before it can queue the next one.
  if (!is_open_) return;
  switch (event.type) {
    case EventType::MenuAction: {
      if (tarvoinput::is_assignment_incomplete()) break;
      if (std::get<EventMenuAction>(event.payload).action == MenuAction::Back) {
        // Back works in two steps: the first press moves the focus to Keep players, and a press
        // with the focus already there stops the assignment.
        if (has_focus(keep_players_button_)) {
          tarvoinput::stop_player_assignment();
        } else {
          keep_players_button_->focus();
        }
      }
      break;
    }
    case EventType::Update: {
      // A changed player count makes the cards stale, so they are rebuilt before the loop below
      // uses their pointers. Without players the list stays empty and the rebuild repeats on each
      // update without creating a card.
      if (cards_.empty() || cards_.size() != static_cast<std::size_t>(tarvoinput::get_num_players())) {
        rebuild_player_cards();
      }
      for (PlayerCard* card : cards_) card->update();
      if (tarvoinput::is_assigning_players()) {
        // Until all pending players are assigned, the sink holds the focus and both buttons are
        // disabled; afterwards the buttons open up and the sink lets go.
        const bool complete = tarvoinput::all_pending_players_assigned();
        set_focus_sink(!complete);
        confirm_button_->set_enabled(complete);
        retry_button_->set_enabled(complete);
      } else {
        if (focus_sink_->is_enabled() && !has_focus(focus_sink_)) release_sink();
        // The assignment stopped without ending the dialog (Escape): offer keeping the
        // players or assigning again instead of the buttons of a running assignment.
        if (showing_assignment_) update_buttons();
      }
      // Keeps the polling going for as long as the dialog is open.
      queue_update();
      break;
    }
    default:
      break;
  }
}

void init_assign_players_modal() {
  g_modal_context = create_context();
  g_modal_context.open();
  // The returned pointer is not needed, because the constructor stores it in g_modal.
  g_modal_context.create_element<AssignPlayersModal>(g_modal_context.get_root_element());
  g_modal_context.close();
}

void open_assign_players_modal() {
  if (g_modal == nullptr) return;
  // The context that was open is closed for the duration of the work and opened again at the end,
  // so callers may be in the middle of building their own elements.
  ContextId previous = ContextId::close_current();
  if (!is_context_shown(g_modal_context)) show_context(g_modal_context);
  g_modal_context.open();
  // The open flag must be set before the queued update arrives, or process_event would drop it and
  // the polling would not start. The cards and buttons are brought up to date here so that the
  // first frame is already right.
  g_modal->set_open(true);
  g_modal->set_display(Display::Block);
  g_modal->rebuild_player_cards();
  g_modal->update_buttons();
  g_modal->queue_update();
  g_modal_context.close();
  // There is nothing to reopen if no context was open on entry.
  if (previous.slot_id != handle_none) previous.open();
}

void close_assign_players_modal() {
  if (g_modal == nullptr) return;
  if (is_context_shown(g_modal_context)) {
    ContextId previous = ContextId::close_current();
    g_modal_context.open();
    g_modal->set_display(Display::None);
    g_modal_context.close();
    if (previous.slot_id != handle_none) previous.open();
    hide_context(g_modal_context);
  }
  // Cleared even when the context was not on screen, so that the polling stops in either case.
  g_modal->set_open(false);
}

AssignPlayersModal* get_assign_players_modal() { return g_modal; }
ContextId get_assign_players_context() { return g_modal_context; }

}  // namespace tarvoui
