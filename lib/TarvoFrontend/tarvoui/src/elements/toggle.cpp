/*
 * Draws an on/off switch from a frame, an outline, a focus ring and a sliding knob, and keeps its
 * checked state. The colours for each combination of states sit in style groups that are
 * registered once and then switched by name. Clicks go through set_checked_internal, which stores
 * the state, starts the slide and calls the callbacks; Update events then move the knob and queue
 * themselves until it arrives. IconToggle adds two icons and its own unchecked colours on top, and
 * has to repeat part of the base construction for them.
 */
#include "tarvoui/elements/toggle.hpp"

#include <algorithm>
#include <cmath>

#include "ostrel/timers.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

namespace {

constexpr std::uint32_t toggle_events = event_flag(EventType::Click) | event_flag(EventType::Focus) |
                                        event_flag(EventType::Hover) | event_flag(EventType::Enable);
constexpr float bw = theme_border_width;
constexpr float knob_speed_dp_per_s = 740.0f;

// All values are dp. The fields off and on are the knob's left offsets in the two states, and
// inset is each icon's distance from its own side. The offsets leave equal margins: a normal knob
// rests at 6, or at 34 with its right edge at 34 + 24 = 58, which is 6 short of the width of 64.
struct ToggleSizes {
  float width, height, knob, off, on, icon, inset;
};
constexpr ToggleSizes normal_sizes{64, 36, 24, 6, 34, 12, 12};
constexpr ToggleSizes large_sizes{144, 72, 56, 8, 80, 40, 16};
const ToggleSizes& sizes(bool large) { return large ? large_sizes : normal_sizes; }

// The seven state sets every part of the switch registers its styles for.
template <typename Group>
void register_groups(Element& e, Group& off, Group& on) {
  // Index 0 of the off group is not registered, because the plain unchecked look is written to the
  // element itself. The other indexes are 1 hover, 2 focus and 3 disabled, and apply_colors relies
  // on this order.
  e.add_style(&off[1], "hover");
  e.add_style(&off[2], "focus");
  e.add_style(&off[3], "disabled");
  e.add_style(&on[0], "checked");
  e.add_style(&on[1], {"checked", "hover"});
  e.add_style(&on[2], {"checked", "focus"});
  e.add_style(&on[3], {"checked", "disabled"});
}

}  // namespace

Toggle::Toggle(ResourceId id, Element* parent, bool large)
    : Element(id, parent, toggle_events, "button", false), large_(large) {
  apply_styles();
  const ToggleSizes& s = sizes(large_);
  set_position(Position::Relative);
  set_width(s.width, Unit::Dp);
  set_height(s.height, Unit::Dp);
  set_border_radius(s.height / 2.0f, Unit::Dp);
  set_opacity(0.9f);
  set_cursor(Cursor::Pointer);
  set_background_color_theme(ThemeColor::Transparent);
  // A tab stop, so that keyboard and controller navigation reach the switch.
  set_tab_index_auto();
  register_groups(*this, frame_off_, frame_on_);

  ContextId context = get_current_context();
  focus_ring_ = context.create_element<FocusBorder>(this, false);
  // Half the height plus four border widths, so the ring's ends stay concentric with the rounded
  // ends of the switch.
  focus_ring_->set_border_radius((s.height + 8.0f * bw) / 2.0f, Unit::Dp);

  outline_ = context.create_element<PseudoBorder>(this, true, bw, 0.0f);
  outline_->set_border_radius((s.height - 2.0f * bw) / 2.0f, Unit::Dp);
  register_groups(*outline_, outline_off_, outline_on_);

  knob_ = context.create_element<Element>(this, 0u, std::string("div"), false);
  knob_->set_position(Position::Absolute);
  // Top at half the parent's height and a shift back by half the knob's own height centre it
  // vertically. The left offset comes from set_checked_internal.
  knob_->set_top(50.0f, Unit::Percent);
  knob_->set_translate_2d(0.0f, -50.0f, Unit::Percent);
  knob_->set_width(s.knob, Unit::Dp);
  knob_->set_height(s.knob, Unit::Dp);
  knob_->set_border_radius(s.knob / 2.0f, Unit::Dp);
  register_groups(*knob_, knob_off_, knob_on_);

  // The colours need all three parts, so this comes after their creation. While this constructor
  // runs, calls resolve to Toggle's own methods, even when an IconToggle is being built.
  apply_colors(false);
  apply_colors(true);
  // Forced, so that the knob gets its resting offset even though the state may not change. There
  // is no slide and no callback.
  set_checked_internal(false, false, true, false);
}

ToggleColors Toggle::get_unchecked_colors() const {
  return {ThemeColor::BW50, ThemeColor::WhiteA5, ThemeColor::TextDim, ThemeColor::TextDim};
}
ToggleColors Toggle::get_checked_colors() const {
  return {ThemeColor::Primary, ThemeColor::PrimaryA30, ThemeColor::Primary, ThemeColor::PrimaryD};
}

float Toggle::target_offset(bool on) const { return on ? sizes(large_).on : sizes(large_).off; }

// Fills the styles of one checked state. The plain checked look goes into index 0 of each group,
// while the plain unchecked look goes straight onto the elements, where it shows whenever no
// registered state overrides it.
void Toggle::apply_colors(bool on) {
  const ToggleColors c = on ? get_checked_colors() : get_unchecked_colors();
  StyleGroup& frame = on ? frame_on_ : frame_off_;
  StyleGroup& knob = on ? knob_on_ : knob_off_;
  StyleGroup& outline = on ? outline_on_ : outline_off_;
  if (on) {
    frame[0].set_border_color_theme(c.border);
    knob[0].set_background_color_theme(c.knob);
    outline[0].set_border_color_theme(c.border);
  } else {
    set_border_color_theme(c.border);
    knob_->set_background_color_theme(c.knob);
    outline_->set_border_color_theme(c.border);
  }
  // The knob is left out because it is drawn by its background and has no border colour.
  for (StyleGroup* g : {&frame, &outline}) {
    (*g)[1].set_border_color_theme(c.border);
    (*g)[2].set_border_color_theme(c.border);
    (*g)[3].set_border_color_theme(c.border, 128);
  }
  frame[1].set_background_color_theme(c.hover_background);
  frame[2].set_background_color_theme(c.hover_background);
  knob[3].set_background_color_theme(c.knob_disabled, 128);
  apply_styles();
  outline_->apply_styles();
  knob_->apply_styles();
}

// The three parts must carry the same state names, since a combined style such as checked with
// hover matches only on an element that has both.
void Toggle::set_state_on_parts(std::string_view name, bool enabled) {
  set_style_enabled(name, enabled);
  outline_->set_style_enabled(name, enabled);
  knob_->set_style_enabled(name, enabled);
}

// Without force, a call that does not change the state returns before anything is drawn or
// reported.
void Toggle::set_checked_internal(bool checked, bool animate, bool force, bool notify) {
  if (!force && checked == checked_) return;
  checked_ = checked;
  // The knob's offset is kept, so a switch flipped in mid-slide turns back from where it is.
  // Restarting the clock keeps the idle time before the click out of the first step, which would
  // otherwise carry the knob to its target at once.
  if (animate) {
    animation_clock_ = ostrel::time_since_start();
    queue_update();
  } else {
    knob_offset_ = target_offset(checked_);
  }
  knob_->set_left(knob_offset_, Unit::Dp);
  if (notify) {
    for (const auto& callback : checked_callbacks_) callback(checked_);
  }
  // This reads checked_ and not the parameter, so the style still fits if a callback has switched
  // the toggle again.
  set_state_on_parts("checked", checked_);
}

void Toggle::add_checked_callback(std::function<void(bool)> callback) {
  checked_callbacks_.push_back(std::move(callback));
}

void Toggle::process_event(const Event& event) {
  switch (event.type) {
    case EventType::Click:
      if (is_enabled()) set_checked_internal(!checked_, true, false, true);
      break;
    case EventType::Focus:
      set_state_on_parts("focus", std::get<EventFocus>(event.payload).active);
      break;
    case EventType::Hover:
      set_state_on_parts("hover", std::get<EventHover>(event.payload).active && is_enabled());
      break;
    case EventType::Enable: {
      const bool enabled = std::get<EventEnable>(event.payload).active;
      set_state_on_parts("disabled", !enabled);
      set_cursor(enabled ? Cursor::Pointer : Cursor::None);
      set_focus(enabled);
      break;
    }
    case EventType::Update: {
      const std::int64_t now = ostrel::time_since_start();
      // The clock counts nanoseconds. The lower bound of zero keeps a clock that steps back from
      // moving the knob the wrong way.
      const float dt = std::max(0.0f, static_cast<float>(now - animation_clock_) / 1e9f);
      animation_clock_ = now;
      const float target = target_offset(checked_);
      const float step = knob_speed_dp_per_s * dt;
      const float distance = target - knob_offset_;
      // A step never passes the target. With 10 ms between updates the step is 7.4 dp, so a normal
      // knob goes 6, 13.4, 20.8, 28.2 and then straight to 34, because the remaining 5.8 is less
      // than a step.
      knob_offset_ = std::abs(distance) <= step ? target : knob_offset_ + std::copysign(step, distance);
      if (std::abs(target - knob_offset_) < 0.0001f) {
        knob_offset_ = target;
        knob_->set_left(target, Unit::Dp);
      } else {
        knob_->set_left(knob_offset_, Unit::Dp);
        // Asking for another update only while the knob is short of its target ends the animation
        // by itself.
        queue_update();
      }
      break;
    }
    default:
      break;
  }
}

// --- IconToggle --------------------------------------------------------------------------------

IconToggle::IconToggle(ResourceId id, Element* parent, std::string_view off_icon, std::string_view on_icon, bool large)
    : Toggle(id, parent, large) {
  // The base constructor has filled the unchecked styles with Toggle's colours, so they are
  // written again with this class's.
  apply_colors(false);
  const ToggleSizes& s = sizes(large);
  ContextId context = get_current_context();
  // The insets put each icon in the middle of the knob's resting place. In the normal size the off
  // icon covers 12 to 24 and the knob 6 to 30, both centred on 18; the on icon covers 40 to 52 and
  // the knob 34 to 58, both centred on 46.
  auto make_icon = [&](std::string_view path, bool left) {
    Svg* icon = context.create_element<Svg>(this, path);
    icon->set_position(Position::Absolute);
    icon->set_width(s.icon, Unit::Dp);
    icon->set_height(s.icon, Unit::Dp);
    icon->set_top(50.0f, Unit::Percent);
    icon->set_translate_2d(0.0f, -50.0f, Unit::Percent);
    if (left) {
      icon->set_left(s.inset, Unit::Dp);
    } else {
      icon->set_right(s.inset, Unit::Dp);
    }
    icon->set_image_color_theme(ThemeColor::White);
    // Clicks and hovering pass through the icon to the switch below it.
    icon->set_pointer_events(PointerEvents::None);
    return icon;
  };
  off_icon_ = make_icon(off_icon, true);
  on_icon_ = make_icon(on_icon, false);
}

ToggleColors IconToggle::get_unchecked_colors() const {
  return {ThemeColor::Secondary, ThemeColor::SecondaryA30, ThemeColor::Secondary, ThemeColor::SecondaryD};
}

void IconToggle::set_checked_internal(bool checked, bool animate, bool force, bool notify) {
  // The base method does not report whether it changed anything, so the state is compared before
  // and after.
  const bool previous = is_checked();
  Toggle::set_checked_internal(checked, animate, force, notify);
  // During the base construction the icons do not exist yet.
  if ((force || previous != is_checked()) && off_icon_ != nullptr && on_icon_ != nullptr) {
    off_icon_->set_opacity(is_checked() ? 0.5f : 1.0f);
    on_icon_->set_opacity(is_checked() ? 1.0f : 0.5f);
  }
}

}  // namespace tarvoui
