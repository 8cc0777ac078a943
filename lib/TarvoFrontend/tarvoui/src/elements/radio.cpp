/*
 * Shows a row of text choices with at most one checked, and reports when the choice changes. Each
 * RadioOption handles its own styles and hands clicks and focus changes to the Radio through the
 * callbacks that add_option installs. A click ends in select, which moves the checked style,
 * stores index_ and calls the listeners. Options are addressed by their position in options_, so
 * that order must keep matching the index each option was created with. Navigation settings reach
 * only the options that exist at the time of the call, so options have to be added first.
 */
#include "tarvoui/elements/radio.hpp"

#include <cmath>
#include <limits>

#include "tarvoui/elements/button.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

namespace {

constexpr std::uint32_t option_events = event_flag(EventType::Click) | event_flag(EventType::Focus) |
                                        event_flag(EventType::Hover) | event_flag(EventType::Enable) |
                                        event_flag(EventType::MouseButton);
constexpr std::uint32_t pulse_period_ms = 750;

// Truncation toward zero; values outside the index range give an index no option has.
std::uint32_t index_from(double v) {
  // The bounds are tested before the cast because converting a double that does not fit the target
  // type is undefined behavior. Values between -1 and 0 pass the test and become 0, so -0.5 gives
  // 0 and 2.9 gives 2, while -1.0 and NaN give the largest index.
  if (std::isnan(v) || v <= -1.0) return std::numeric_limits<std::uint32_t>::max();
  if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// --- RadioOption --------------------------------------------------------------------------------

RadioOption::RadioOption(ResourceId id, Element* parent, std::string_view text, std::uint32_t index)
    : Element(id, parent, option_events, "label", true), index_(index) {
  apply_styles();
  set_text(text);
  set_cursor(Cursor::Pointer);
  apply_label_style(get_typography(5));
  // The border takes its space from the start with alpha 0, so the checked and focus styles only
  // recolor it and the text does not shift.
  set_border_color_theme(ThemeColor::Text, 0);
  set_border_bottom_width(theme_border_width, Unit::Dp);
  set_color_theme(ThemeColor::TextInactive);
  set_padding_top(8.0f, Unit::Dp);
  // The border width comes off the bottom padding, so padding and border together still measure 8
  // dp, like the top.
  set_padding_bottom(8.0f - theme_border_width, Unit::Dp);
  set_text_transform(TextTransform::Uppercase);
  set_height_auto();
  set_opacity(1.0f);
  // A tab stop, so that keyboard and controller navigation reach each choice.
  set_tab_index_auto();

  hover_style_.set_color_theme(ThemeColor::WhiteA80);
  checked_style_.set_color_theme(ThemeColor::White);
  checked_style_.set_border_color_theme(ThemeColor::Text);
  focus_style_.set_border_color_theme(ThemeColor::SecondaryA80);
  disabled_style_.set_color_theme(ThemeColor::TextInactive);
  disabled_style_.set_opacity(0.5f);
  disabled_style_.set_cursor(Cursor::None);

  add_style(&hover_style_, "hover");
  add_style(&checked_style_, "checked");
  add_style(&focus_style_, "focus");
  add_style(&disabled_style_, "disabled");
}

void RadioOption::process_event(const Event& event) {
  switch (event.type) {
    // pressed_callback_ is called without a test for empty, so it has to be set before a click can
    // arrive; add_option does that right after creating the option.
    case EventType::Click:
      // A choice shown as unavailable is never made, whichever way the click came.
      if (is_enabled()) pressed_callback_(index_);
      break;
    case EventType::Hover:
      set_style_enabled("hover", std::get<EventHover>(event.payload).active && is_enabled());
      break;
    case EventType::Focus: {
      const bool active = std::get<EventFocus>(event.payload).active;
      set_style_enabled("focus", active);
      // Asks for the Update event in which the focus style pulses; losing focus needs no such
      // request.
      if (active) queue_update();
      if (focus_callback_) focus_callback_(active);
      break;
    }
    case EventType::Enable:
      follow_enable(event);
      break;
    case EventType::Update:
      pulse_focus_style(*this, focus_style_, pulse_period_ms);
      break;
    default:
      break;
  }
}

// --- Radio -----------------------------------------------------------------------------------------

Radio::Radio(ResourceId id, Element* parent)
    : Container(id, parent, FlexDirection::Row, JustifyContent::FlexStart,
                event_flag(EventType::Focus) | event_flag(EventType::Enable)) {
  set_gap(24.0f, Unit::Dp);
  set_align_items(AlignItems::FlexStart);
  set_as_focus_group(focus_group_horizontal);
}

void Radio::add_option(std::string_view text) {
  const auto index = static_cast<std::uint32_t>(options_.size());
  RadioOption* option = get_current_context().create_element<RadioOption>(this, text, index);
  option->set_pressed_callback([this](std::uint32_t i) {
    // options_ is read when the click happens, by which time the option has been appended. select
    // runs without force, so clicking the checked option again moves focus but calls no listener.
    options_[i]->focus();
    select(i, false, true);
  });
  option->set_focus_callback([this](bool active) {
    if (focus_callback_) focus_callback_(active);
  });
  options_.push_back(option);
  // The first option becomes the choice without calling the index listeners, and this replaces any
  // index set while the row was still empty.
  if (options_.size() == 1) {
    if (index_ == 0) {
      option->set_style_enabled("checked", false);
      option->set_preferred_nav_target(false);
    }
    option->set_style_enabled("checked", true);
    option->set_preferred_nav_target(true);
    index_ = 0;
  } else {
    // Neighbors are linked in both directions. The link overwrites a Right target that the
    // previously last option may have received through forward_nav.
    RadioOption* previous = options_[options_.size() - 2];
    previous->set_nav(NavDirection::Right, option);
    option->set_nav(NavDirection::Left, previous);
  }
}

// Does nothing for the current index unless force is set; force repeats the styling and, with
// notify, the callbacks.
void Radio::select(std::uint32_t index, bool force, bool notify) {
  if (index == index_ && !force) return;
  if (index_ < options_.size()) {
    options_[index_]->set_style_enabled("checked", false);
    options_[index_]->set_preferred_nav_target(false);
  }
  if (index < options_.size()) {
    options_[index]->set_style_enabled("checked", true);
    options_[index]->set_preferred_nav_target(true);
  }
  // The index is stored even if no option has it. Nothing is checked then, and the range test
  // above skips the old index on the next call.
  index_ = index;
  if (notify) {
    for (const auto& callback : index_changed_callbacks_) callback(index);
  }
}

void Radio::add_index_changed_callback(std::function<void(std::uint32_t)> callback) {
  index_changed_callbacks_.push_back(std::move(callback));
}

void Radio::set_input_value(const ElementValue& value) {
  if (const auto* u = std::get_if<std::uint32_t>(&value)) {
    set_index(*u);
  } else if (const auto* f = std::get_if<float>(&value)) {
    set_index(index_from(*f));
  } else if (const auto* d = std::get_if<double>(&value)) {
    set_index(index_from(*d));
  }
}

// Applies a setting to the options on the matching edge of the row. Each option touches the top
// and bottom, so Up and Down go to all of them; Right goes only to the last and Left only to the
// first, which keeps the links between neighbors intact. The empty test comes first because front
// and back need at least one element.
template <typename F>
void Radio::forward_nav(NavDirection direction, F&& apply) {
  if (options_.empty()) return;
  switch (direction) {
    case NavDirection::Up:
    case NavDirection::Down:
      for (RadioOption* o : options_) apply(*o);
      break;
    case NavDirection::Right: apply(*options_.back()); break;
    case NavDirection::Left: apply(*options_.front()); break;
  }
}

void Radio::set_nav_auto(NavDirection direction) {
  Container::set_nav_auto(direction);
  forward_nav(direction, [&](RadioOption& o) { o.set_nav_auto(direction); });
}
void Radio::set_nav_none(NavDirection direction) {
  Container::set_nav_none(direction);
  forward_nav(direction, [&](RadioOption& o) { o.set_nav_none(direction); });
}
void Radio::set_nav(NavDirection direction, Element* target) {
  Container::set_nav(direction, target);
  forward_nav(direction, [&](RadioOption& o) { o.set_nav(direction, target); });
}
void Radio::set_nav_manual(NavDirection direction, std::string_view target) {
  Container::set_nav_manual(direction, target);
  forward_nav(direction, [&](RadioOption& o) { o.set_nav_manual(direction, target); });
}

void Radio::process_event(const Event& event) {
  switch (event.type) {
    case EventType::Enable: {
      const bool enabled = std::get<EventEnable>(event.payload).active;
      for (RadioOption* o : options_) o->set_enabled(enabled);
      break;
    }
    case EventType::Focus:
      if (!options_.empty() && focus_callback_) focus_callback_(std::get<EventFocus>(event.payload).active);
      break;
    default:
      break;
  }
}

}  // namespace tarvoui
