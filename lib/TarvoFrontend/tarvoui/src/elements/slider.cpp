/*
 * Lets the user pick a number by pressing or dragging along a track or with the left and right
 * keys, and shows it as a label and a knob position. Pointer input is turned into a value by
 * apply_position, keys are handled in process_event, and outside code uses set_value. All of them
 * end in apply_value, which snaps the number, stores it, and updates the knob and label. Listeners
 * are called for user input only, so setting a value from code does not echo back.
 */
#include "tarvoui/elements/slider.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

namespace {

constexpr std::uint32_t slider_events =
    event_flag(EventType::Focus) | event_flag(EventType::Enable) | event_flag(EventType::Navigate);
constexpr std::uint32_t pulse_period_ms = 750;

// Truncation toward zero that saturates instead of overflowing.
int truncate_to_int(double v) {
  // NaN has to be tested first because it fails both comparisons below and would reach the cast,
  // which is undefined for it.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace

std::string format_slider_value(SliderType type, double value, int precision) {
  char text[32];
  switch (type) {
    case SliderType::Float:
      // The precision is limited to 0 to 16 digits, and snprintf cuts longer output to fit the
      // buffer. For example, 0.5 with precision 2 gives 0.50.
      std::snprintf(text, sizeof text, "%.*f", std::clamp(precision, 0, 16), value);
      break;
    case SliderType::Percent:
      // The value is printed as it stands, without scaling by 100, and its fraction is dropped:
      // 42.9 gives 42%.
      std::snprintf(text, sizeof text, "%d%%", truncate_to_int(value));
      break;
    default:
      std::snprintf(text, sizeof text, "%d", truncate_to_int(value));
      break;
  }
  return text;
}

Slider::Slider(ResourceId id, Element* parent, SliderType type)
    : Element(id, parent, slider_events, "div", false), type_(type) {
  set_cursor(Cursor::Pointer);
  set_display(Display::Flex);
  set_flex_direction(FlexDirection::Row);
  set_text_align(TextAlign::Left);
  set_min_width(120.0f, Unit::Dp);
  apply_styles();
  // Left and right arrive as navigate events instead of moving focus.
  set_nav_none(NavDirection::Left);
  set_nav_none(NavDirection::Right);

  ContextId context = get_current_context();
  value_label_ = context.create_element<Label>(this, std::string("0"), LabelStyle::Normal);
  value_label_->set_margin_right(20.0f, Unit::Dp);
  value_label_->set_min_width(60.0f, Unit::Dp);
  value_label_->set_max_width(60.0f, Unit::Dp);

  // Track, rail and knob share these handlers, and apply_position measures against the track, so a
  // given x means the same value on whichever part receives it.
  auto position_press = [this](float x, float) { apply_position(x); };
  auto position_drag = [this](float x, float, DragPhase) { apply_position(x); };

  track_ = context.create_element<Clickable>(this, true);
  track_->set_flex_grow(1.0f);
  track_->set_flex_shrink(0.0f);
  track_->set_flex_basis_auto();
  track_->add_pressed_callback(position_press);
  track_->add_dragged_callback(position_drag);

  rail_ = context.create_element<Clickable>(track_, true);
  rail_->set_width(100.0f, Unit::Percent);
  rail_->set_height(2.0f, Unit::Dp);
  rail_->set_margin_top(8.0f, Unit::Dp);
  rail_->set_background_color_theme(ThemeColor::WhiteA20);
  rail_->add_pressed_callback(position_press);
  rail_->add_dragged_callback(position_drag);

  knob_ = context.create_element<Clickable>(rail_, true);
  knob_->set_position(Position::Relative);
  knob_->set_width(16.0f, Unit::Dp);
  knob_->set_height(16.0f, Unit::Dp);
  // Half the difference between the 2 dp rail and the 16 dp knob, so the knob is centered on the
  // rail vertically. The side margins of -8 dp are half its width and center it on its left
  // percentage.
  knob_->set_margin_top(-7.0f, Unit::Dp);
  knob_->set_margin_left(-8.0f, Unit::Dp);
  knob_->set_margin_right(-8.0f, Unit::Dp);
  knob_->set_background_color_theme(ThemeColor::TextDim);
  knob_->set_border_radius(theme_border_radius_small, Unit::Dp);
  knob_->set_cursor(Cursor::Pointer);
  // Pressing the knob only takes focus, so grabbing it off center does not change the value; that
  // starts with the drag.
  knob_->add_pressed_callback([this](float, float) { focus(); });
  knob_->add_dragged_callback(position_drag);

  // Forced because value_ is compared with itself here and would otherwise be skipped. It has to
  // come last, since it uses both the label and the knob.
  apply_value(value_, true, false);
}

void Slider::add_value_changed_callback(std::function<void(double)> callback) {
  value_changed_callbacks_.push_back(std::move(callback));
}

void Slider::set_value(double value) { apply_value(value, false, false); }

void Slider::set_input_value(const ElementValue& value) {
  if (const auto* u = std::get_if<std::uint32_t>(&value)) {
    set_value(static_cast<double>(*u));
  } else if (const auto* f = std::get_if<float>(&value)) {
    set_value(static_cast<double>(*f));
  } else if (const auto* d = std::get_if<double>(&value)) {
    set_value(*d);
  }
}

void Slider::apply_value(double value, bool force, bool notify) {
  // Snapping stays in double: a quotient beyond the 32-bit range would otherwise overflow.
  if (step_ != 0.0) {
    // Rounds to the nearest multiple of step_: with a step of 5, 12 becomes 10 and 13 becomes 15.
    // If the result is not finite, the value is kept unsnapped.
    const double snapped = std::round(value / step_) * step_;
    if (std::isfinite(snapped)) value = snapped;
  }
  if (!force && value == value_) return;
  value_ = value;

  // With no range (maximum equal to minimum) the knob rests at the start.
  const double range = max_ - min_;
  double fraction = 0.0;
  if (range != 0.0 && std::isfinite(range)) {
    // Only the knob's fraction is clamped, not the value: in a range of 0 to 100, 150 is stored
    // and shown as 150 with the knob at the end.
    fraction = std::clamp((value - min_) / range, 0.0, 1.0);
    if (std::isnan(fraction)) fraction = 0.0;
  }
  knob_percent_ = 100.0 * fraction;
  knob_->set_left(static_cast<float>(knob_percent_), Unit::Percent);

  value_label_->set_text(format_slider_value(type_, value, precision_));

  if (notify) {
    for (const auto& callback : value_changed_callbacks_) {
      auto copy = callback;
      copy(value);
    }
  }
}

void Slider::apply_position(float mouse_x) {
  const float width = track_->get_client_width();
  double fraction = 0.0;
  if (width > 0.0f) {
    // With the track starting at 200 and 400 wide, a pointer at 300 gives 0.25, which is 25 in a
    // range of 0 to 100 before snapping. A track without width gives min_.
    fraction = std::clamp(static_cast<double>(mouse_x - track_->get_absolute_left()) / width, 0.0, 1.0);
  }
  apply_value(min_ + fraction * (max_ - min_), false, true);
  focus();
}

void Slider::process_event(const Event& event) {
  switch (event.type) {
    case EventType::Focus: {
      const bool active = std::get<EventFocus>(event.payload).active;
      knob_->set_style_enabled("focus", active);
      if (active) queue_update();
      if (focus_callback_) focus_callback_(active);
      break;
    }
    case EventType::Enable: {
      const bool enabled = std::get<EventEnable>(event.payload).active;
      set_cursor(enabled ? Cursor::Pointer : Cursor::None);
      set_focus(enabled);
      knob_->set_background_color_theme(enabled ? ThemeColor::TextDim : ThemeColor::BW25);
      break;
    }
    case EventType::Update:
      if (!is_enabled()) {
        knob_->set_background_color_theme(ThemeColor::BW25);
      } else if (knob_->has_style_name("focus")) {
        knob_->set_background_color(unpack_color(get_pulse_color(pulse_period_ms)));
        // Each update queues the next while the knob has focus. After focus is lost, the update
        // still pending takes the last branch, restores the normal color and ends the cycle.
        queue_update();
      } else {
        knob_->set_background_color_theme(ThemeColor::TextDim);
      }
      break;
    case EventType::Navigate: {
      const NavDirection d = std::get<EventNavigate>(event.payload).direction;
      if (!is_enabled() || (d != NavDirection::Left && d != NavDirection::Right)) break;
      // One step left or right, held at the limits: 95 with a step of 10 and a maximum of 100
      // gives 100. With a step of 0 the candidate equals value_ and nothing happens.
      double candidate = d == NavDirection::Right ? value_ + step_ : value_ - step_;
      if (candidate > max_) {
        candidate = max_;
      } else if (candidate < min_) {
        candidate = min_;
      }
      if (candidate != value_) apply_value(candidate, false, true);
      break;
    }
    default:
      break;
  }
}

}  // namespace tarvoui
