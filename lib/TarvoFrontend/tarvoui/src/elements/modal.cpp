/*
 * Builds dialogs that fill a UI context of their own: an overlay, a centred frame with header and
 * body, and a strip of key hints along the bottom. Menu actions live in a map of callback and
 * label, from which events are dispatched and the hints are drawn. Update events keep the hints in
 * step with input device, profile and scale. TabbedModal adds pages: a tab switch first asks the
 * tab being left, then records the new index, and the next Update builds the page into the body.
 */
#include "tarvoui/elements/modal.hpp"

#include <algorithm>

#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoui/document.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/tabs.hpp"
#include "tarvoui/engine/context.hpp"
#include "tarvoui/event_pump.hpp"
#include "tarvoui/menus/config_page.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {

namespace {

Element* plain_div(Element* parent) {
  return get_current_context().create_element<Element>(parent, 0u, std::string("div"), false);
}

// A key cap of the prompt font is 0.8 em tall with its legend (the key's letters) 0.39 em tall;
// the strip's text has capitals of 0.73 em. Drawn at this many times the text's size, a key's
// letters read as large as the text beside them (at the text's own size they were a few pixels
// tall at 640x480).
constexpr float key_cap_scale = 1.85f;
// In small windows the whole UI shrinks with the window; a key cap is not drawn smaller than
// this many pixels (the hint strip's height at 640x480), so that its letters stay readable and
// clear of its frame (scaled with the window it was a 12 px cap with the letters touching it).
constexpr float key_cap_min_px = 28.0f;

// The pixels per dp the UI is drawn at now (1 before the first frame).
float current_dp_ratio() {
  const UiState* state = get_ui_state();
  if (state == nullptr || state->context == nullptr) return 1.0f;
  return state->context->density_independent_pixel_ratio();
}

// The order of the hints on the strip. An action missing from this list gets no hint, though its
// callback still runs.
constexpr MenuAction prompt_order[] = {MenuAction::Accept, MenuAction::Back, MenuAction::Toggle,
                                       MenuAction::TabLeft, MenuAction::TabRight, MenuAction::Apply};

}  // namespace

ModalOverlay::ModalOverlay(ResourceId id, Element* parent, Element* modal)
    : Element(id, parent,
              event_flag(EventType::Click) | event_flag(EventType::Focus) | event_flag(EventType::Hover) |
                  event_flag(EventType::Enable),
              "div", false),
      modal_(modal) {
  set_display(Display::Block);
  set_position(Position::Absolute);
  set_inset(0.0f, Unit::Dp);
  set_background_color_theme(ThemeColor::BGOverlay);
}

// --- Modal ---------------------------------------------------------------------------------------

Modal::Modal(ResourceId id, Element* parent, ContextId context, ModalType type)
    : Element(id, parent, event_flag(EventType::MenuAction), "div", false), modal_type_(type), context_(context) {
  // The dialog starts hidden; open() switches it to Block.
  set_display(Display::None);
  set_position(Position::Absolute);
  set_inset(0.0f, Unit::Dp);

  overlay_ = context.create_element<ModalOverlay>(this, this);
  Element* centring = plain_div(overlay_);
  centring->set_display(Display::Flex);
  centring->set_position(Position::Absolute);
  centring->set_inset(0.0f, Unit::Dp);
  // The same 64 dp as the height of the hint strip that update_prompts() puts at the bottom of the
  // overlay, so the frame ends above the strip. Change both together.
  centring->set_padding(64.0f, Unit::Dp);
  centring->set_align_items(AlignItems::Center);
  centring->set_justify_content(JustifyContent::Center);

  frame_ = plain_div(centring);
  frame_->set_display(Display::Flex);
  frame_->set_position(Position::Relative);
  frame_->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
  frame_->set_flex_direction(FlexDirection::Column);
  frame_->set_width(100.0f, Unit::Percent);
  frame_->set_max_width(1920.0f, Unit::Dp);
  frame_->set_height(100.0f, Unit::Percent);
  frame_->set_margin_auto();
  frame_->set_border_width(theme_border_width, Unit::Dp);
  frame_->set_border_radius(theme_border_radius_large, Unit::Dp);
  frame_->set_border_color_theme(ThemeColor::Border);
  frame_->set_background_color_theme(ThemeColor::ModalOverlay);
  frame_->set_as_focus_group(focus_group_vertical);
  frame_->set_focus_group_wrap(true);

  header_ = context.create_element<ConfigHeaderFooter>(frame_, true);
  header_->set_padding_top(0.0f, Unit::Dp);
  header_->set_padding_bottom(0.0f, Unit::Dp);
  header_->set_padding_left(8.0f, Unit::Dp);
  header_->set_padding_right(8.0f, Unit::Dp);
  header_->set_border_top_left_radius(theme_border_radius_large, Unit::Dp);
  header_->set_border_top_right_radius(theme_border_radius_large, Unit::Dp);

  body_ = plain_div(frame_);
  body_->set_display(Display::Flex);
  body_->set_position(Position::Relative);
  body_->set_flex_grow(1.0f);
  body_->set_flex_shrink(1.0f);
  body_->set_flex_basis_auto();
  // Flex items keep at least their content's height unless told otherwise; the body must fit
  // the frame so that long pages scroll inside it.
  body_->set_min_height(0.0f, Unit::Dp);
  body_->set_flex_direction(FlexDirection::Row);
  body_->set_width(100.0f, Unit::Percent);

  // This has to follow the creation of overlay_, because registering an action also builds the
  // hint strip inside it.
  set_menu_action(MenuAction::Toggle, [this] { close(); }, "Close");
}

bool Modal::open() {
  // A context that is already shown is not shown a second time, so calling open() again only
  // repeats the state changes.
  if (!is_context_shown(context_)) show_context(context_);
  open_ = true;
  set_display(Display::Block);
  return true;
}

// Closes without consulting anyone; checks that may refuse belong in close(). The close callback
// runs last, when the context is hidden and open_ is false, and it also runs if the context was
// not shown to begin with.
bool Modal::close_modal() {
  if (is_context_shown(context_)) {
    set_display(Display::None);
    hide_context(context_);
  }
  open_ = false;
  if (on_close_) on_close_();
  return true;
}

bool Modal::close() { return close_modal(); }

// A second call for the same action replaces its callback and label. An empty label keeps the
// callback working but gives no hint. Hints are rebuilt at once, through the current context,
// which make_modal() opens before it constructs the modal.
void Modal::set_menu_action(MenuAction action, std::function<void()> callback, std::string label) {
  menu_actions_[action] = MenuActionEntry{std::move(callback), std::move(label)};
  update_prompts();
}

// Returns the device kind and the profile index whose bindings the hints should show. In single
// player that is 0 for a controller and 1 for the keyboard, by what navigates the menus now;
// otherwise player 0's assigned device decides. Kind 2 carries no profile, hence -1, and
// update_prompts() draws no hints for it.
std::pair<int, int> Modal::prompt_source() {
  if (tarvoinput::is_single_player_mode()) {
    if (is_controller_navigation_active()) return {0, tarvoinput::get_sp_controller_profile_index()};
    return {1, tarvoinput::get_sp_keyboard_profile_index()};
  }
  const int kind = tarvoinput::get_player_device_type(0, false);
  if (kind == 2) return {2, -1};
  return {kind, tarvoinput::get_player_profile_index(0, static_cast<tarvoinput::InputDevice>(kind))};
}

void Modal::update_prompts() {
  ContextId context = get_current_context();
  // The strip itself is made once and kept; later calls only replace the hints in it, so its
  // display state, which process_event() manages, survives a rebuild.
  if (prompt_bar_ != nullptr) {
    prompt_bar_->clear_children();
  } else {
    prompt_bar_ = plain_div(overlay_);
    prompt_bar_->set_position(Position::Absolute);
    prompt_bar_->set_bottom(0.0f, Unit::Dp);
    prompt_bar_->set_margin_left_auto();
    prompt_bar_->set_margin_right_auto();
    prompt_bar_->set_padding_left(64.0f, Unit::Dp);
    prompt_bar_->set_padding_right(64.0f, Unit::Dp);
    prompt_bar_->set_width(100.0f, Unit::Percent);
    prompt_bar_->set_max_width(2048.0f, Unit::Dp);
    prompt_bar_->set_height(64.0f, Unit::Dp);
    prompt_bar_->set_display(Display::Flex);
    prompt_bar_->set_justify_content(JustifyContent::FlexStart);
    prompt_bar_->set_align_items(AlignItems::Center);
    prompt_bar_->set_gap(32.0f, Unit::Dp);
  }
  const auto [device, profile] = prompt_source();
  // These three are the values process_event() compares against. They are stored before the early
  // return below, since otherwise device kind 2 would look like a change on every Update and cause
  // a rebuild each time.
  prompt_device_ = device;
  prompt_profile_ = profile;
  prompt_dp_ratio_ = current_dp_ratio();
  if (device == 2) return;

  for (MenuAction action : prompt_order) {
    auto it = menu_actions_.find(action);
    if (it == menu_actions_.end() || it->second.label.empty()) continue;
    const tarvoinput::GameInput input = get_menu_action_input(action);
    // COUNT stands for an action without a game input, which has no binding to show.
    if (input == tarvoinput::GameInput::COUNT) continue;
    std::vector<tarvoinput::InputField> kept;
    // Up to two bindings per action are shown. Empty slots are dropped, and so are keyboard keys
    // that is_menu_key_scancode() claims. If nothing is left, the action gets no hint at all, not
    // even its label.
    for (int slot = 0; slot < 2; ++slot) {
      const tarvoinput::InputField field = tarvoinput::get_input_binding(profile, input, slot);
      if (field == tarvoinput::InputField{}) continue;
      if (field.input_type == tarvoinput::InputType::Keyboard && is_menu_key_scancode(field.input_id)) continue;
      kept.push_back(field);
    }
    if (kept.empty()) continue;
    Element* hint = context.create_element<Element>(prompt_bar_, 0u, std::string("span"), false);
    hint->set_display(Display::Flex);
    hint->set_flex_direction(FlexDirection::Row);
    hint->set_align_items(AlignItems::Center);
    hint->set_gap(4.0f, Unit::Dp);
    hint->set_color_theme(ThemeColor::TextA80);
    context.create_element<Label>(hint, std::string_view(it->second.label + ":"), std::size_t{5});
    for (const tarvoinput::InputField& field : kept) {
      Label* glyph = context.create_element<Label>(hint, std::string_view(field.to_string()), std::size_t{5});
      glyph->set_font_family("promptfont");
      glyph->set_font_style(FontStyle::Normal);
      glyph->set_font_weight(400);
      if (field.input_type == tarvoinput::InputType::Keyboard) {
        const Typography& row = get_typography(5);
        // The result is in pixels, so the dp ratio is multiplied in by hand. For a row size of 20,
        // a ratio of 1 gives 20 * 1.85 = 37 px, while a ratio of 0.5 gives 18.5 px and is raised
        // to 28. Controller glyphs skip this and keep the row's own size.
        const float px = std::max(row.font_size * key_cap_scale * prompt_dp_ratio_, key_cap_min_px);
        glyph->set_font_size(px, Unit::Px);
        glyph->set_line_height(px, Unit::Px);
      }
    }
  }
}

void Modal::process_event(const Event& event) {
  switch (event.type) {
    case EventType::MenuAction: {
      auto it = menu_actions_.find(std::get<EventMenuAction>(event.payload).action);
      if (it != menu_actions_.end()) {
        // A copy: the callback may replace its own entry.
        auto callback = it->second.callback;
        callback();
      }
      break;
    }
    case EventType::Update:
      // A closed modal does no prompt work, but the queue_update() below is outside this test, so
      // polling goes on and the hints are compared again once it opens.
      if (open_) {
        const auto [device, profile] = prompt_source();
        // The key caps are sized in pixels for the window's scale: a resize builds them again.
        if (device != prompt_device_ || profile != prompt_profile_ || current_dp_ratio() != prompt_dp_ratio_) {
          update_prompts();
        }
        // Under a prompt (or another dialog) the keys go to what is above: the hints, which name
        // this modal's actions, are hidden until it is on top again.
        const bool covered = is_context_covered(context_);
        // The display is touched only when the covered state flips, not on every Update.
        if (prompt_bar_ != nullptr && covered != prompts_covered_) {
          prompt_bar_->set_display(covered ? Display::None : Display::Flex);
          prompts_covered_ = covered;
        }
      }
      queue_update();
      break;
    default:
      break;
  }
}

// --- TabbedModal ---------------------------------------------------------------------------------

TabbedModal::TabbedModal(ResourceId id, Element* parent, ContextId context, ModalType type)
    : Modal(id, parent, context, type) {
  // Back returns the focus to the active tab instead of closing the dialog. The tab set is null
  // until the first add_tab(), so the callback has to test for it.
  set_menu_action(MenuAction::Back, [this] {
    if (tab_set_ != nullptr) tab_set_->focus_active_tab();
  }, "Back");
  set_menu_action(MenuAction::TabLeft, [this] { tab_step(-1); }, "Previous Tab");
  set_menu_action(MenuAction::TabRight, [this] { tab_step(1); }, "Next Tab");
}

void TabbedModal::tab_step(int step) {
  if (tabs_.empty() || tab_set_ == nullptr) return;
  const int n = tab_set_->find_visible_tab(tab_set_->get_active_tab(), step);
  tab_set_->set_active_tab(n, true);
  // If change_tab() refused the switch, current_tab_ still holds the old index and differs from
  // `n`, so the focus stays on the page. If the step led back to the same tab, the two are equal
  // and the tab takes the focus.
  if (n == current_tab_) tab_set_->focus_active_tab();
}

bool TabbedModal::open() {
  Modal::open();
  if (tab_set_ != nullptr) {
    tab_set_->focus_active_tab();
    // Called directly with the tab set's active index, so that current_tab_ names a page for
    // process_event() to build even if the user never switches tabs.
    change_tab(tab_set_->get_active_tab());
  }
  return true;
}

// The current tab's check can refuse, in which case the result is false and the dialog stays open.
// Otherwise its action runs before close_modal(), while the context has not yet been hidden by
// this call.
bool TabbedModal::close() {
  if (current_tab_ >= 0 && current_tab_ < static_cast<int>(tabs_.size())) {
    const TabContext& tab = tabs_[current_tab_];
    if (tab.close_check && !tab.close_check(TabCloseContext::ModalClose)) return false;
    if (tab.close_action) tab.close_action(TabCloseContext::ModalClose);
  }
  return close_modal();
}

// Runs the current tab's close action without asking its check, so the tab cannot refuse here. The
// context is not hidden and the on-close callback does not run. A modal that is not open is left
// alone.
void TabbedModal::end_with_program() {
  if (!open_ || current_tab_ < 0 || current_tab_ >= static_cast<int>(tabs_.size())) return;
  const TabContext& tab = tabs_[current_tab_];
  if (tab.close_action) tab.close_action(TabCloseContext::ModalClose);
}

void TabbedModal::add_tab(std::string name, std::string id, std::function<void(ContextId, Element*)> builder,
                          std::function<bool(TabCloseContext)> close_check,
                          std::function<void(TabCloseContext)> close_action) {
  TabContext tab;
  tab.name = std::move(name);
  tab.id = std::move(id);
  tab.builder = std::move(builder);
  tab.close_check = std::move(close_check);
  tab.close_action = std::move(close_action);
  tabs_.push_back(std::move(tab));
  // Each entry in tabs_ gets one tab in the tab set, in the same order. Indices are passed between
  // the two without translation, so adding to one alone would make them disagree.
  initialize_tab(tabs_.back());
}

void TabbedModal::initialize_tab(TabContext& tab) {
  // The tab set is created with the first tab, and the header then gives up its 8 dp of left
  // padding. A tabbed modal without tabs keeps a plain header.
  if (tab_set_ == nullptr) {
    header_->set_padding_left(0.0f, Unit::Dp);
    tab_set_ = get_current_context().create_element<TabSet>(header_->get_left());
    tab_set_->set_change_callback([this](int index) { change_tab(index); });
  }
  tab_set_->add_tab(tab.name);
}

void TabbedModal::change_tab(int index) {
  if (current_tab_ >= 0 && current_tab_ < static_cast<int>(tabs_.size())) {
    // A copy: the check or action may add tabs.
    const TabContext tab = tabs_[current_tab_];
    if (tab.close_check && !tab.close_check(TabCloseContext::TabSwitch)) {
      // The tab set has already moved to the new tab, so a refusal has to move it back. Going from
      // tab 1 to tab 3, for example, a refused check reselects 1, and current_tab_ was never
      // changed from 1.
      tab_set_->set_active_tab(current_tab_, false);
      return;
    }
    if (tab.close_action) tab.close_action(TabCloseContext::TabSwitch);
  }
  // Only the index is stored, so several switches between two Updates build just the last page.
  current_tab_ = index;
}

// Returns the first tab with this id, so a later duplicate cannot be reached by id. An unknown id
// gives -1, which the callers below ignore.
int TabbedModal::find_tab(std::string_view id) const {
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

void TabbedModal::select_tab(int index) {
  if (tab_set_ != nullptr) tab_set_->set_active_tab(index, true);
}

void TabbedModal::select_tab_by_id(std::string_view id) {
  if (tab_set_ == nullptr) return;
  if (const int i = find_tab(id); i >= 0) tab_set_->set_active_tab(i, true);
}

void TabbedModal::set_tab_visible(std::string_view id, bool visible) {
  if (tab_set_ == nullptr) return;
  if (const int i = find_tab(id); i >= 0) tab_set_->set_tab_visible(i, visible);
}

void TabbedModal::process_event(const Event& event) {
  // The old page is cleared before the new one is built into the same body. An index outside tabs_
  // leaves the body empty. Other events, and the hint polling of this one, go on to
  // Modal::process_event().
  if (event.type == EventType::Update && built_tab_ != current_tab_) {
    body_->clear_children();
    if (current_tab_ >= 0 && current_tab_ < static_cast<int>(tabs_.size())) {
      // A copy: the builder may add tabs.
      const auto builder = tabs_[current_tab_].builder;
      if (builder) builder(context_, body_);
    }
    built_tab_ = current_tab_;
    queue_update();
  }
  Modal::process_event(event);
}

// --- Factories -----------------------------------------------------------------------------------

namespace {
template <typename T>
T* make_modal(ModalType type) {
  ContextId context = create_context();
  // The constructors create their children through the current context, so the new context has to
  // be open around create_element(). The modal comes back hidden, and its owner calls open().
  context.open();
  T* modal = context.create_element<T>(context.get_root_element(), context, type);
  context.close();
  return modal;
}
}  // namespace

Modal* create_modal(ModalType type) { return make_modal<Modal>(type); }
TabbedModal* create_tabbed_modal(ModalType type) { return make_modal<TabbedModal>(type); }

}  // namespace tarvoui
