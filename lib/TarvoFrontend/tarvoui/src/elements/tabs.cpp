/*
 * Builds a row of tabs in which one is active, and tells a callback when the active tab changes. A
 * clicked Tab passes its index to its TabSet, whose set_active_tab updates active_index_ and then
 * every tab's look. Tabs keep the index they were created with, so tabs_ must not be reordered.
 * Tabs can be hidden, and hiding the active one hands its role to the next visible tab.
 */
#include "tarvoui/elements/tabs.hpp"

#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

namespace {
constexpr std::uint32_t tab_events = event_flag(EventType::Click) | event_flag(EventType::Focus) |
                                     event_flag(EventType::Hover) | event_flag(EventType::Enable);
constexpr std::uint32_t pulse_period_ms = 750;
}  // namespace

Tab::Tab(ResourceId id, Element* parent, int index, std::string_view text, std::function<void(int)> pressed)
    : Element(id, parent, tab_events, "button", false), index_(index), pressed_callback_(std::move(pressed)) {
  set_enabled(true);
  set_focus(true);
  set_display(Display::Block);
  set_position(Position::Relative);
  set_margin(0.0f, Unit::Dp);
  set_padding_top(20.0f, Unit::Dp);
  set_padding_bottom(20.0f, Unit::Dp);
  set_padding_left(24.0f, Unit::Dp);
  set_padding_right(24.0f, Unit::Dp);
  set_focus(true);
  set_tab_index_auto();
  set_cursor(Cursor::Pointer);
  set_color_theme(ThemeColor::TextInactive);
  set_background_color_theme(ThemeColor::Transparent);
  set_opacity(1.0f);

  hover_style_.set_color_theme(ThemeColor::WhiteA80);
  checked_style_.set_color_theme(ThemeColor::White);
  focus_style_.set_color_theme(ThemeColor::WhiteA80);
  disabled_style_.set_cursor(Cursor::None);
  disabled_style_.set_color_theme(ThemeColor::TextDim);
  disabled_style_.set_opacity(0.5f);

  ContextId context = get_current_context();
  label_ = context.create_element<Label>(this, text, std::size_t{2});
  indicator_ = context.create_element<Element>(this, 0u, std::string("div"), false);
  indicator_->set_display(Display::Block);
  indicator_->set_position(Position::Absolute);
  indicator_->set_height(2.0f, Unit::Dp);
  indicator_->set_bottom(2.0f, Unit::Dp);
  indicator_->set_left(0.0f, Unit::Dp);
  indicator_->set_right(0.0f, Unit::Dp);
  indicator_->set_background_color_theme(ThemeColor::Transparent);

  add_style(&hover_style_, "hover");
  add_style(&checked_style_, "checked");
  add_style(&focus_style_, "focus");
  add_style(&disabled_style_, "disabled");
}

// Changes only this tab. TabSet keeps active_index_ in step and switches the other tabs off, so
// activation should go through set_active_tab.
void Tab::set_active(bool active) {
  active_ = active;
  set_preferred_nav_target(active);
  set_style_enabled("checked", active);
  indicator_->set_background_color_theme(active ? ThemeColor::BorderSolid : ThemeColor::Transparent);
}

void Tab::process_event(const Event& event) {
  switch (event.type) {
    case EventType::Click:
      pressed_callback_(index_);
      break;
    case EventType::Focus:
      follow_pulsing_focus(event);
      break;
    case EventType::Hover:
      set_style_enabled("hover", std::get<EventHover>(event.payload).active);
      break;
    case EventType::Enable: {
      const bool enabled = std::get<EventEnable>(event.payload).active;
      set_style_enabled("disabled", !enabled);
      indicator_->set_background_color_theme(enabled ? ThemeColor::BorderSolid : ThemeColor::Transparent);
      break;
    }
    case EventType::Update:
      if (has_style_name("focus")) {
        const engine::Colourb pulse = unpack_color(get_pulse_color(pulse_period_ms));
        focus_style_.set_color(pulse);
        if (active_) {
          // The indicator is a separate element that focus_style_ does not color, so it gets the
          // pulse color directly, and only on the active tab.
          indicator_->set_background_color(pulse);
        } else {
          indicator_->set_background_color_theme(ThemeColor::Transparent);
        }
        // The color inside focus_style_ has just changed, so the styles are applied again to show
        // it; the next update is then queued to keep the pulse going while focus lasts.
        apply_styles();
        queue_update();
      }
      break;
    default:
      break;
  }
}

TabSet::TabSet(ResourceId id, Element* parent) : Element(id, parent, 0u, "div", false) {
  set_display(Display::Flex);
  set_flex_direction(FlexDirection::Row);
  set_justify_content(JustifyContent::FlexStart);
  set_align_items(AlignItems::Stretch);
  set_gap(0.0f, Unit::Dp);
  set_as_focus_group(focus_group_horizontal);
}

int TabSet::add_tab(std::string_view text) {
  const int index = static_cast<int>(tabs_.size());
  Tab* tab = get_current_context().create_element<Tab>(this, index, text, [this](int i) { set_active_tab(i, true); });
  tabs_.push_back(tab);
  bool active = false;
  // The first tab added becomes active at once, without a call to change_callback_.
  if (active_index_ < 0) {
    active_index_ = 0;
    active = true;
  }
  tab->set_active(active);
  return static_cast<int>(tabs_.size()) - 1;
}

void TabSet::set_active_tab(int index, bool notify) {
  // Only the upper end is checked. An index of -1, which set_tab_visible passes when no tab is
  // visible, goes through, deactivates every tab and reaches the callback as -1.
  if (index >= static_cast<int>(tabs_.size()) || index == active_index_) return;
  // Stored before the tabs and the callback run, so a callback that asks for the same index again
  // returns at the test above.
  active_index_ = index;
  for (std::size_t k = 0; k < tabs_.size(); ++k) tabs_[k]->set_active(static_cast<int>(k) == index);
  if (notify && change_callback_) change_callback_(index);
}

void TabSet::focus_active_tab() {
  // The range is tested because active_index_ is negative while no tab is active.
  if (active_index_ >= 0 && active_index_ < static_cast<int>(tabs_.size())) tabs_[active_index_]->focus();
}

// Walks from the start in the direction of step's sign, one tab at a time whatever its size, and
// wraps at both ends. With three tabs, from 2 and step 1, it looks at 0, then 1, then 2 again. The
// start is considered last, so it is returned only if no other tab is visible, and -1 means that
// none is.
int TabSet::find_visible_tab(int from, int step) const {
  const int n = static_cast<int>(tabs_.size());
  if (n == 0) return -1;
  // A start outside the tabs is treated as the nearest end, so the walk always ends.
  if (from < 0) from = 0;
  if (from >= n) from = n - 1;
  int i = from;
  for (;;) {
    i += step < 0 ? -1 : 1;
    if (i < 0) i = n - 1;
    if (i >= n) i = 0;
    if (i == from) return tabs_[from]->is_visible_tab() ? from : -1;
    if (tabs_[i]->is_visible_tab()) return i;
  }
}

void TabSet::set_tab_visible(int index, bool visible) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  Tab* tab = tabs_[index];
  // The flag has to change before the search at the end, or find_visible_tab could return the very
  // tab being hidden.
  tab->set_visible_tab(visible);
  tab->set_enabled(visible);
  tab->set_focus(visible);
  if (visible) {
    tab->set_display(Display::Block);
  } else {
    tab->set_display(Display::None);
    tab->set_preferred_nav_target(false);
  }
  // The replacement is announced to the callback, since the active tab changes without a click.
  // Showing a tab again does not make it active.
  if (!visible && index == active_index_) set_active_tab(find_visible_tab(index, 1), true);
}

}  // namespace tarvoui
