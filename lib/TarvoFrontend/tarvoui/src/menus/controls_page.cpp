/*
 * Builds the settings page where input bindings are shown and changed: directly in single player,
 * or in multiplayer through a grid of player cards that opens one player's profile. Callbacks on
 * buttons and cards change the page's fields, then either refresh the rows in place through
 * update_control_mappings or raise a counter. The Update handler, which requests itself again each
 * time, compares that counter with the last rendered value and rebuilds header, body and footer
 * when they differ. It also notices the end of an input capture and picks up requests from outside
 * the page.
 */
#include "tarvoui/menus/controls_page.hpp"

#include <atomic>
#include <mutex>

#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/modal.hpp"
#include "tarvoui/elements/toggle.hpp"
#include "tarvoui/menus/assign_players_modal.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/menus/general_tab.hpp"
#include "tarvoui/menus/player_card.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {

namespace {

using tarvoinput::GameInput;
using tarvoinput::InputDevice;
using tarvoinput::InputField;

ConfigPageControls* g_controls_page = nullptr;
// Bumped from any thread (input asks for a re-render when an assignment ends); the page
// compares it with what it last rendered on each of its per-frame updates.
std::atomic<std::uint32_t> g_external_updates{0};

constexpr std::size_t row_name_typography = 4;
constexpr std::size_t group_name_typography = 5;
constexpr int cards_per_row = 4;
// From this many players on, the card grid keeps its columns with placeholders.
constexpr std::uint64_t placeholder_player_count = 5;

Element* plain_div(Element* parent, bool can_set_text = false) {
  return get_current_context().create_element<Element>(parent, 0u, std::string("div"), can_set_text);
}

}  // namespace

// --- Scroll buffer -------------------------------------------------------------------------------

ScrollBuffer::ScrollBuffer(ResourceId id, Element* parent, float margin) : Element(id, parent, 0u, "div", false) {
  // Negative insets make this child larger than its parent: a margin of 16 puts each edge 16 dp
  // outside. Scrolling it into view therefore leaves space around the row, which scrolling the row
  // itself would not.
  set_position(Position::Absolute);
  set_top(-margin, Unit::Dp);
  set_right(-margin, Unit::Dp);
  set_bottom(-margin, Unit::Dp);
  set_left(-margin, Unit::Dp);
  // The box overlaps neighbouring rows, so without this it could take hover and clicks meant for
  // their buttons.
  set_pointer_events(PointerEvents::None);
}

ScrollBuffer::~ScrollBuffer() = default;

// --- Row -----------------------------------------------------------------------------------------

GameInputRow::GameInputRow(ResourceId id, Element* parent, const GameInputContext& context,
                           std::function<void()> on_hover, std::function<void(GameInput, int)> on_bind,
                           std::function<void(GameInput, bool)> on_clear)
    : Element(id, parent, event_flag(EventType::Focus) | event_flag(EventType::Hover), "div", false),
      input_(context.input),
      on_hover_(std::move(on_hover)) {
  // The row holds no binding logic. A button press only reports the input and slot through
  // callbacks handed in by the page, and the new text comes back later through update_bindings.
  ContextId ctx = get_current_context();
  set_display(Display::Flex);
  set_position(Position::Relative);
  set_flex_direction(FlexDirection::Row);
  set_align_items(AlignItems::Center);
  set_justify_content(JustifyContent::SpaceBetween);
  set_width(100.0f, Unit::Percent);
  set_height(64.0f, Unit::Dp);
  set_padding_top(4.0f, Unit::Dp);
  set_padding_right(16.0f, Unit::Dp);
  set_padding_bottom(4.0f, Unit::Dp);
  set_padding_left(20.0f, Unit::Dp);
  set_border_radius(8.0f, Unit::Dp);
  set_background_color_theme(ThemeColor::Transparent);
  active_style_.set_background_color_theme(ThemeColor::ElevatedSoft);
  add_style(&active_style_, "cont_opt_active");
  set_debug_name("GameInputRow (" + context.name + ")");

  Label* name = ctx.create_element<Label>(this, std::string_view(context.name), row_name_typography);
  // Name and buttons ask for 300% and 400% of the row with equal grow and shrink factors.
  // Shrinking is weighted by the basis, so they settle at about 3 to 4 at any row width.
  name->set_flex(2.0f, 1.0f, 300.0f, Unit::Percent);
  name->set_height_auto();

  Element* buttons = plain_div(this);
  buttons->set_display(Display::Flex);
  buttons->set_position(Position::Relative);
  buttons->set_flex(2.0f, 1.0f, 400.0f, Unit::Percent);
  buttons->set_flex_direction(FlexDirection::Row);
  buttons->set_align_items(AlignItems::Center);
  buttons->set_justify_content(JustifyContent::SpaceBetween);
  buttons->set_width(100.0f, Unit::Percent);
  buttons->set_height(56.0f, Unit::Dp);
  buttons->set_padding_right(12.0f, Unit::Dp);
  buttons->set_padding_left(4.0f, Unit::Dp);
  buttons->set_gap(4.0f, Unit::Dp);
  // The slot number goes back to the page and is also the index into binding_buttons_, so buttons
  // must be added in slot order.
  for (int slot = 0; slot < 2; ++slot) {
    BindingButton* b = ctx.create_element<BindingButton>(buttons, std::string_view());
    const GameInput input = input_;
    b->add_pressed_callback([on_bind, input, slot] {
      if (on_bind) on_bind(input, slot);
    });
    b->set_debug_name("BindingButton (" + context.name + " Binding " + std::to_string(slot) + ")");
    binding_buttons_.push_back(b);
  }
  binding_buttons_[0]->set_preferred_nav_target(true);

  const GameInput input = input_;
  // The bool tells the page what to do: false empties the bindings, true restores the defaults. An
  // input that is not clearable gets only the reset button, so it cannot be emptied from here.
  if (context.clearable) {
    IconButton* trash = ctx.create_element<IconButton>(this, std::string("icons/Trash.svg"), ButtonStyle::Danger, 56u);
    trash->add_pressed_callback([on_clear, input] {
      if (on_clear) on_clear(input, false);
    });
    clear_button_ = trash;
  } else {
    IconButton* reset = ctx.create_element<IconButton>(this, std::string("icons/Reset.svg"), ButtonStyle::Warning, 56u);
    reset->add_pressed_callback([on_clear, input] {
      if (on_clear) on_clear(input, true);
    });
    clear_button_ = reset;
  }
  scroll_buffer_ = ctx.create_element<ScrollBuffer>(this, 16.0f);
}

GameInputRow::~GameInputRow() = default;

void GameInputRow::process_event(const Event& event) {
  // Focus and hover share one highlight and one callback, so the description follows whichever was
  // gained last. Losing either leaves the description as it was.
  switch (event.type) {
    case EventType::Focus: {
      const bool active = std::get<EventFocus>(event.payload).active;
      set_style_enabled("cont_opt_active", active);
      if (active && on_hover_) on_hover_();
      scroll_buffer_->scroll_into_view(false);
      break;
    }
    case EventType::Hover: {
      const bool active = std::get<EventHover>(event.payload).active;
      set_style_enabled("cont_opt_active", active);
      if (active && on_hover_) on_hover_();
      break;
    }
    default:
      break;
  }
}

void GameInputRow::update_bindings(const std::vector<InputField>& bindings) {
  // Stops at the shorter of the two lists, so surplus bindings are ignored. The recording look is
  // dropped even when nothing changed, because a capture can end with the binding it started from.
  for (std::size_t i = 0; i < bindings.size() && i < binding_buttons_.size(); ++i) {
    binding_buttons_[i]->set_recording(false);
    if (!(bindings[i] == bindings_[i])) {
      binding_buttons_[i]->set_binding(bindings[i].to_string());
      bindings_[i] = bindings[i];
    }
  }
}

// --- Group wrapper -------------------------------------------------------------------------------

GameInputRowsWrapper::GameInputRowsWrapper(ResourceId id, Element* parent, const InputGroup& group,
                                           bool is_menu_group)
    : Element(id, parent, 0u, "div", false), is_menu_group_(is_menu_group) {
  set_display(Display::Block);
  if (!group.name.empty()) {
    Label* heading = get_current_context().create_element<Label>(this, std::string_view(group.name), group_name_typography);
    heading->set_margin_top(24.0f, Unit::Dp);
    heading->set_margin_left(20.0f, Unit::Dp);
    heading->set_margin_bottom(8.0f, Unit::Dp);
    heading->set_color_theme(ThemeColor::PrimaryL);
  }
}

GameInputRowsWrapper::~GameInputRowsWrapper() = default;

// --- Page ----------------------------------------------------------------------------------------

ConfigPageControls::ConfigPageControls(ResourceId id, Element* parent) : ConfigPage(id, parent, 0u) {
  g_controls_page = this;
  // Read before rendering, so a bump that arrives while the page is being built differs from
  // seen_external_ and causes a render at the next update instead of being lost.
  seen_external_ = g_external_updates.load();
  compute_mode();
  set_as_focus_group(focus_group_vertical);
  set_debug_name("ConfigPageControls");
  render_header();
  render_body();
  render_footer();
  // The page polls for the end of a capture on every update from now on.
  Element::queue_update();
}

ConfigPageControls::~ConfigPageControls() {
  // If a newer page was built before this one goes away, the pointer already belongs to it and
  // must stay.
  if (g_controls_page == this) g_controls_page = nullptr;
}

void ConfigPageControls::compute_mode() {
  multiplayer_ = !tarvoinput::is_single_player_mode();
  num_players_ = multiplayer_ ? static_cast<std::uint64_t>(tarvoinput::get_num_players()) : 1;
  // Single player always edits its one profile. Multiplayer starts on the player cards, and
  // editing_profile_ turns true when a card's edit is chosen.
  editing_profile_ = !multiplayer_;
}

InputDevice ConfigPageControls::edited_device() const {
  if (!multiplayer_) return show_keyboard_ ? InputDevice::Keyboard : InputDevice::Controller;
  return static_cast<InputDevice>(tarvoinput::get_player_device_type(static_cast<std::uint32_t>(selected_player_), false));
}

bool ConfigPageControls::editing_keyboard() const {
  if (!multiplayer_) return show_keyboard_;
  return edited_device() == InputDevice::Keyboard;
}

// The page updates itself every frame, so counting the request is enough.
void ConfigPageControls::queue_update() { ++update_count_; }

void ConfigPageControls::process_event(const Event& event) {
  if (event.type != EventType::Update) return;
  // capturing_ is set when a binding button starts a scan, so finding no scan running means that
  // the capture has ended. The rows are refreshed in place, which keeps the focused button alive.
  if (capturing_ && !tarvoinput::is_scanning_input()) {
    capturing_ = false;
    update_control_mappings();
    if (capturing_menu_input_) {
      if (TabbedModal* modal = config::find_modal()) modal->update_prompts();
    }
  }
  const std::uint32_t external = g_external_updates.load();
  // Folds outside requests into the page's own count, so one comparison covers both. Three bumps
  // since the last update add 3 but cause a single render.
  if (external != seen_external_) {
    update_count_ += external - seen_external_;
    seen_external_ = external;
  }
  if (update_count_ != seen_update_count_) {
    seen_update_count_ = update_count_;
    // multiplayer_ is the opposite of single-player mode, so equal values mean that the mode has
    // switched since compute_mode last ran. This must come before the renders, which branch on the
    // fields it sets.
    if (multiplayer_ == tarvoinput::is_single_player_mode()) {
      compute_mode();
      selected_player_ = 0;
    }
    render_header();
    render_body();
    render_footer();
  }
  // The base version has to be named: this class's queue_update only raises update_count_, so a
  // plain call would stop the per-frame updates and with them the capture polling.
  Element::queue_update();
}

void ConfigPageControls::render_header() {
  ContextId ctx = get_current_context();
  if (num_players_ < 2 && !multiplayer_) {
    hide_header();
    return;
  }
  ConfigHeaderFooter* header = show_header();
  // Header elements are created once and then shown or hidden, unlike the body and footer, which
  // are rebuilt on each render. Each branch must therefore hide what the other one may have shown.
  if (!multiplayer_ || !editing_profile_) {
    if (editing_label_ != nullptr) editing_label_->hide();
    if (assign_players_button_ == nullptr) {
      assign_players_button_ = ctx.create_element<Button>(header->get_right(), "Assign players", ButtonStyle::Primary, 72u);
      assign_players_button_->set_debug_name("AssignPlayersButton");
      assign_players_button_->set_preferred_nav_target(true);
      assign_players_button_->add_pressed_callback([] {
        if (!tarvoinput::all_players_assigned()) tarvoinput::start_player_assignment();
        open_assign_players_modal();
      });
    }
    if (go_back_button_ != nullptr) go_back_button_->hide();
    assign_players_button_->show();
    return;
  }
  // A controller without a profile of its own has none to name.
  const std::string text =
      "Editing: " + (edited_profile_ >= 0 ? tarvoinput::get_input_profile_name(edited_profile_) : std::string());
  if (editing_label_ != nullptr) {
    if (text != editing_label_text_) editing_label_->set_text(text);
  } else {
    editing_label_ = ctx.create_element<Label>(header->get_left(), text, LabelStyle::Large);
  }
  editing_label_text_ = text;
  editing_label_->show();
  if (go_back_button_ != nullptr) {
    go_back_button_->show();
  } else {
    go_back_button_ = ctx.create_element<Button>(header->get_right(), "Go back", ButtonStyle::Tertiary, 72u);
    go_back_button_->add_pressed_callback([this] {
      // Only fields change here; the cards return at the next Update. restore_player_focus_ makes
      // that render put the focus back on the card that was being edited.
      editing_profile_ = false;
      restore_player_focus_ = true;
      queue_update();
    });
    go_back_button_->set_preferred_nav_target(true);
    go_back_button_->show();
  }
  if (assign_players_button_ != nullptr) assign_players_button_->hide();
}

void ConfigPageControls::render_body() {
  ConfigBody* body = get_body();
  if (multiplayer_ && !editing_profile_) {
    body->get_right()->set_display(Display::None);
    render_body_players();
    return;
  }
  body->get_right()->set_display(Display::Flex);
  body->set_as_focus_group(focus_group_horizontal);
  render_control_mappings();
  // Clearing destroys the earlier description element, so description_ must be replaced at once:
  // the rows' hover callback writes through it.
  body->get_right()->clear_children();
  description_ = get_current_context().create_element<Element>(body->get_right(), 0u, std::string("p"), true);
  description_->set_text("");
}

void ConfigPageControls::render_body_players() {
  ContextId ctx = get_current_context();
  ConfigBody* body = get_body();
  body->set_as_focus_group(focus_group_horizontal);
  body->set_max_height(100.0f, Unit::Percent);
  Element* left = body->get_left();
  // This destroys the elements of whichever view was shown before, so the lists pointing at them
  // are emptied too. A null description_ tells the hover callback that there is nothing to write
  // to.
  left->clear_children();
  player_cards_.clear();
  rows_.clear();
  group_wrappers_.clear();
  description_ = nullptr;
  left->set_display(Display::Block);
  left->set_padding_top(0.0f, Unit::Dp);
  left->set_padding_bottom(0.0f, Unit::Dp);
  left->set_padding_right(64.0f, Unit::Dp);
  left->set_padding_left(64.0f, Unit::Dp);
  left->set_as_focus_group(focus_group_rows);
  left->set_position(Position::Relative);
  left->set_height_auto();
  left->set_max_height(100.0f, Unit::Percent);
  left->set_overflow_y(Overflow::Auto);

  Element* row = nullptr;
  // Each pass makes a row of up to four. With three players the inner loop breaks after the third
  // card, leaving three centred cards. With six, the second row holds players 4 and 5 plus two
  // empty 256 dp boxes, which keep them under the first row's columns.
  for (std::uint64_t b = 0; b < num_players_; b += cards_per_row) {
    row = plain_div(left);
    row->set_as_focus_group(focus_group_columns);
    row->set_display(Display::Flex);
    row->set_flex_direction(FlexDirection::Row);
    row->set_justify_content(JustifyContent::Center);
    row->set_align_items(AlignItems::Center);
    row->set_width(100.0f, Unit::Percent);
    row->set_height_auto();
    row->set_gap(64.0f, Unit::Dp);
    row->set_margin_bottom(-64.0f, Unit::Dp);
    for (std::uint64_t d = b; d < b + cards_per_row; ++d) {
      if (num_players_ < placeholder_player_count && d >= num_players_) break;
      if (d < num_players_) {
        PlayerCard* card = ctx.create_element<PlayerCard>(row, static_cast<std::int32_t>(d), false);
        card->set_on_profile_change([](std::int32_t player, std::int32_t profile) {
          const int kind = tarvoinput::get_player_device_type(static_cast<std::uint32_t>(player), false);
          // A type of 2 is not cast to InputDevice, here or in the edit callback, and leaves the
          // profile unchanged.
          if (kind != 2) tarvoinput::set_player_profile_index(player, profile, static_cast<InputDevice>(kind));
        });
        card->set_on_edit([this](std::int32_t player) {
          selected_player_ = player;
          show_keyboard_ = false;
          const int kind = tarvoinput::get_player_device_type(static_cast<std::uint32_t>(player), false);
          if (kind != 2) {
            // In multiplayer edited_profile_ is set here; update_control_mappings derives it only
            // for single player. The mapping view itself is built at the next Update, so this card
            // is not destroyed inside its own callback.
            edited_profile_ = tarvoinput::get_player_profile_index(player, static_cast<InputDevice>(kind));
            editing_profile_ = true;
            focus_first_binding_ = true;
            queue_update();
          }
        });
        if (d == 0) card->set_preferred_nav_target(true);
        player_cards_.push_back(card);
      } else {
        plain_div(row)->set_width(256.0f, Unit::Dp);
      }
    }
  }
  if (row != nullptr) row->set_margin_bottom(0.0f, Unit::Dp);

  if (restore_player_focus_) {
    restore_player_focus_ = false;
    // The flag is already cleared, so a request for a player who no longer has a card is dropped.
    if (selected_player_ >= 0 && static_cast<std::size_t>(selected_player_) < player_cards_.size()) {
      PlayerCard* card = player_cards_[static_cast<std::size_t>(selected_player_)];
      card->request_edit_focus();
      card->Element::queue_update();
    }
  }
}

void ConfigPageControls::rebuild_groups() {
  game_group_.inputs.clear();
  menu_group_.inputs.clear();
  for (std::uint32_t i = 0; i < tarvoinput::num_game_inputs; ++i) {
    const auto input = static_cast<GameInput>(i);
    GameInputContext c{tarvoinput::get_input_name_entry(input), tarvoinput::get_input_text_entry(input), input,
                       tarvoinput::is_input_clearable(input)};
    (tarvoinput::is_menu_input(input) ? menu_group_ : game_group_).inputs.push_back(std::move(c));
  }
}

void ConfigPageControls::render_control_mappings() {
  ContextId ctx = get_current_context();
  Element* left = get_body()->get_left();
  left->clear_children();
  player_cards_.clear();
  left->set_display(Display::Block);
  left->set_padding(0.0f, Unit::Dp);
  left->set_as_focus_group(focus_group_vertical);
  left->set_position(Position::Relative);
  left->set_height(100.0f, Unit::Percent);
  left->set_max_height(100.0f, Unit::Percent);
  left->set_overflow_y(Overflow::Auto);

  Element* scroll = plain_div(left);
  scroll->set_debug_name("Mappings Scroll Container");
  scroll->set_display(Display::Block);
  scroll->set_width(100.0f, Unit::Percent);
  scroll->set_max_height(100.0f, Unit::Percent);
  scroll->set_overflow_y(Overflow::Scroll);
  scroll->set_as_focus_group(focus_group_rows);
  scroll->set_padding_left(8.0f, Unit::Dp);
  scroll->set_padding_right(8.0f, Unit::Dp);

  rows_.clear();
  rebuild_groups();
  if (!multiplayer_) {
    edited_profile_ = show_keyboard_ ? tarvoinput::get_sp_keyboard_profile_index()
                                     : tarvoinput::get_sp_controller_profile_index();
  }
  group_wrappers_.clear();

  auto hover = [this](GameInput input) {
    // Rows can gain focus before render_body has made the description element, for instance on the
    // first render after the card view.
    if (description_ == nullptr) return;
    for (const InputGroup* g : {&game_group_, &menu_group_}) {
      for (const GameInputContext& c : g->inputs) {
        if (c.input == input) {
          description_->set_text(c.description);
          return;
        }
      }
    }
    description_->set_text("");
  };
  auto bind = [this](GameInput input, int slot) {
    // Player and device are read when the button is pressed, so the rows need no rebuild after the
    // device toggle changes. Setting capturing_ makes process_event watch for the end of the scan.
    tarvoinput::start_scanning_input(selected_player_, input, slot, edited_device());
    capturing_ = true;
    capturing_menu_input_ = tarvoinput::is_menu_input(input);
  };
  auto clear = [this](GameInput input, bool reset) {
    if (edited_profile_ < 0) return;  // no profile is shown
    if (reset) tarvoinput::reset_input_binding(edited_profile_, edited_device(), input);
    else tarvoinput::clear_input_binding(edited_profile_, input);
    update_control_mappings();
  };

  // The game group comes first, and update_control_mappings relies on the menu wrapper being last.
  // An empty group is skipped, so no lone heading appears.
  for (const InputGroup* g : {&game_group_, &menu_group_}) {
    if (g->inputs.empty()) continue;
    GameInputRowsWrapper* wrapper = ctx.create_element<GameInputRowsWrapper>(scroll, *g, g == &menu_group_);
    group_wrappers_.push_back(wrapper);
    for (const GameInputContext& c : g->inputs) {
      const GameInput input = c.input;
      GameInputRow* row = ctx.create_element<GameInputRow>(wrapper, c, [hover, input] { hover(input); }, bind, clear);
      rows_.push_back(row);
      row->set_as_focus_group(focus_group_columns);
    }
  }

  update_control_mappings();

  if (focus_first_binding_ && !rows_.empty()) {
    if (!rows_.front()->get_binding_buttons().empty()) rows_.front()->get_binding_buttons().front()->focus();
    focus_first_binding_ = false;
  }
}

void ConfigPageControls::render_footer() {
  ContextId ctx = get_current_context();
  if (multiplayer_ && !editing_profile_) {
    hide_footer();
    return;
  }
  ConfigHeaderFooter* footer = show_footer();
  // Clearing destroys the old toggle. device_toggle_ is set to null because multiplayer makes no
  // new one, and the pointer would otherwise dangle.
  footer->get_left()->clear_children();
  device_toggle_ = nullptr;
  if (!multiplayer_) {
    device_toggle_ = ctx.create_element<IconToggle>(footer->get_left(), "icons/Cont.svg", "icons/Keyboard.svg", true);
    device_toggle_->set_checked(show_keyboard_);
    device_toggle_->add_checked_callback([this](bool checked) {
      // The same rows serve both devices, so a refresh is enough. A full render here would destroy
      // the toggle while its callback is still running.
      show_keyboard_ = checked;
      update_control_mappings();
    });
  }
  footer->get_right()->clear_children();
  reset_button_ = ctx.create_element<Button>(footer->get_right(), "Reset to defaults", ButtonStyle::Warning, 72u);
  reset_button_->add_pressed_callback([this] {
    if (edited_profile_ < 0) return;
    tarvoinput::reset_profile_bindings(edited_profile_, edited_device());
    update_control_mappings();
  });
}

void ConfigPageControls::update_control_mappings() {
  // Single player re-reads its profile on each refresh, so the toggle takes effect here. With the
  // cards on screen there are no rows to refresh, hence the early return.
  if (!multiplayer_) {
    selected_player_ = 0;
    edited_profile_ = show_keyboard_ ? tarvoinput::get_sp_keyboard_profile_index()
                                     : tarvoinput::get_sp_controller_profile_index();
  } else if (!editing_profile_) {
    return;
  }
  // Old margins go first, because the first and last visible groups change with the device. The
  // break works only while the menu wrapper is last in the list.
  for (GameInputRowsWrapper* w : group_wrappers_) {
    w->set_margin_top(0.0f, Unit::Dp);
    w->set_margin_bottom(0.0f, Unit::Dp);
    if (w->is_menu_group()) {
      if (editing_keyboard()) w->hide();
      else w->show();
      break;
    }
  }
  GameInputRowsWrapper* first = nullptr;
  GameInputRowsWrapper* last = nullptr;
  for (GameInputRowsWrapper* w : group_wrappers_) {
    if (w->get_display() == Display::None) continue;
    if (first == nullptr) first = w;
    last = w;
  }
  // For a controller the game group gets the top margin and the menu group the bottom one. For a
  // keyboard the menu group is hidden, so the game group gets both.
  if (first != nullptr) first->set_margin_top(8.0f, Unit::Dp);
  if (last != nullptr) last->set_margin_bottom(8.0f, Unit::Dp);

  if (edited_profile_ < 0) return;  // no profile to show (a player without a device)
  for (GameInputRow* row : rows_) {
    const GameInput input = row->get_input();
    row->update_bindings({tarvoinput::get_input_binding(edited_profile_, input, 0),
                          tarvoinput::get_input_binding(edited_profile_, input, 1)});
  }
}

ConfigPageControls* get_controls_page() { return g_controls_page; }

void queue_controls_page_update() {
  // Only the counter changes here; the page renders in its own next update, so the caller touches
  // no elements. Without a page the request is dropped, and nothing is lost, since a new page
  // renders the current state when it is built.
  std::lock_guard lock(get_ui_mutex());
  if (g_controls_page == nullptr) return;
  g_external_updates.fetch_add(1);
}

void install_controls_page() {
  config::set_controls_page_builder(
      [](ContextId context, Element* parent) { context.create_element<ConfigPageControls>(parent); });
}

}  // namespace tarvoui
