/*
 * Implements three themed buttons (text, icon and pill) and a bare clickable box, along with
 * helpers that pack, blend and pulse colours. A button constructor sets the layout, creates a
 * focus ring and its child elements, registers four state styles and finishes with set_style,
 * which writes the scheme colours and reapplies the styles. In the buttons, process_event sends
 * clicks to the stored callbacks and passes other events to handle_button_state, which switches
 * the named styles and may return a new icon colour. Clickable uses no colour scheme and reports
 * the positions of mouse presses and drags instead.
 */
#include "tarvoui/elements/button.hpp"

#include <cmath>
#include <variant>

#include "ostrel/timers.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

namespace {

// The three buttons share this mask. Their Click branches plus handle_button_state handle exactly
// these four types, so mask and handlers should change together.
constexpr std::uint32_t button_events =
    event_flag(EventType::Click) | event_flag(EventType::Focus) | event_flag(EventType::Hover) |
    event_flag(EventType::Enable);
constexpr float bw = theme_border_width;

// The theme colour chosen for a button style. plain marks the variant that shows no border or fill
// at rest, and valid is false when the style matched no case, which tells callers to leave the
// existing colours alone.
struct SchemeColour {
  ThemeColor colour;
  bool plain;
  bool valid;
};

// Tertiary and Plain are the two styles that depend on the shape: pills take the Text colour, the
// other buttons Elevated. They share that colour, so plain is what tells them apart later.
SchemeColour scheme(ButtonStyle style, bool pill) {
  switch (style) {
    case ButtonStyle::Primary: return {ThemeColor::Primary, false, true};
    case ButtonStyle::Secondary: return {ThemeColor::Secondary, false, true};
    case ButtonStyle::Tertiary: return {pill ? ThemeColor::Text : ThemeColor::Elevated, false, true};
    case ButtonStyle::Success: return {ThemeColor::Success, false, true};
    case ButtonStyle::Warning: return {ThemeColor::Warning, false, true};
    case ButtonStyle::Danger: return {ThemeColor::Danger, false, true};
    case ButtonStyle::Plain: return {pill ? ThemeColor::Text : ThemeColor::Elevated, true, true};
  }
  return {ThemeColor::Primary, false, false};
}

// Reads the alpha at the moment of the call. The number is then stored in the styles, so a later
// theme change reaches it only when set_style runs again.
int alpha_of(ThemeColor c) { return get_theme_color(c).a; }

// Alpha values from 0 to 255. The rest pair goes on the element itself, the active pair on its
// hover and focus styles. The initialisers below rely on this field order.
struct Alphas {
  int rest_border, rest_background, active_border, active_background;
};
// Elevated takes its alphas from the theme, while the other colours use fixed ones. The non-plain
// test has to come first, because the second test matches Elevated whether plain or not.
Alphas button_alphas(const SchemeColour& s) {
  if (s.colour == ThemeColor::Elevated && !s.plain) {
    return {alpha_of(ThemeColor::ElevatedBorder), alpha_of(ThemeColor::ElevatedSoft),
            alpha_of(ThemeColor::ElevatedBorderHard), alpha_of(ThemeColor::Elevated)};
  }
  // A plain button is invisible at rest, with border and fill at alpha 0, and appears on hover or
  // focus.
  if (s.colour == ThemeColor::Elevated) return {0, 0, alpha_of(ThemeColor::Elevated), alpha_of(ThemeColor::Elevated)};
  // Out of 255 these are about 80% border and 5% fill at rest, then a full border and 30% fill
  // when active.
  return {204, 13, 255, 77};
}

// The rest colours of a button style on `e` and its active colours on the hover and focus
// styles; false, with nothing set, for a style without a colour scheme.
bool apply_button_scheme(Element& e, ButtonStyle style, Style& hover, Style& focus, SchemeColour& s, Alphas& a) {
  s = scheme(style, false);
  if (!s.valid) return false;
  // a is written only past the validity check, so callers that pass it uninitialised must not read
  // it after a false result.
  a = button_alphas(s);
  e.set_border_color_theme(s.colour, a.rest_border);
  e.set_background_color_theme(s.colour, a.rest_background);
  for (Style* st : {&hover, &focus}) {
    st->set_border_color_theme(s.colour, a.active_border);
    st->set_background_color_theme(s.colour, a.active_background);
  }
  return true;
}

// Shared state-style registration (once per element, however often the style changes).
void register_states(Element& e, Style& hover, Style& focus, Style& disabled, Style& hover_disabled) {
  // The styles are handed over by address, and set_style later edits the same objects without
  // registering them again. They must therefore live as long as the element, which holds because
  // they are members of the button.
  e.add_style(&hover, "hover");
  e.add_style(&focus, "focus");
  e.add_style(&disabled, "disabled");
  e.add_style(&hover_disabled, {"hover", "disabled"});
}

// The look icon and pill buttons share: a fully rounded box of height s with dim text that
// brightens on hover and focus and fades when disabled.
void rounded_dim_box(Element& e, float s, Style& hover, Style& focus, Style& disabled, Style& hover_disabled) {
  // Equal height, minimum and maximum pin the box, so neither its content nor a flex parent can
  // stretch or squash it. The radius of s / 2 below counts on that fixed height.
  e.set_height(s, Unit::Dp);
  e.set_min_height(s, Unit::Dp);
  e.set_max_height(s, Unit::Dp);
  e.set_border_width(bw, Unit::Dp);
  e.set_border_radius(s / 2.0f, Unit::Dp);
  // Holds until set_style applies a scheme colour. For a style without a scheme the border stays
  // transparent.
  e.set_border_color_theme(ThemeColor::Transparent);
  e.set_cursor(Cursor::Pointer);
  e.set_color_theme(ThemeColor::TextDim);
  e.set_tab_index_auto();
  e.set_opacity(1.0f);

  hover.set_color_theme(ThemeColor::Text);
  focus.set_color_theme(ThemeColor::Text);
  disabled.set_color_theme(ThemeColor::TextDim);
  disabled.set_cursor(Cursor::None);
  disabled.set_opacity(0.5f);
  hover_disabled.set_color_theme(ThemeColor::TextDim);
}

// Runs the callbacks in the order they were added, and none while the element is disabled. The
// loop walks the button's own vector, so a callback must not add another one to the same button.
void run_pressed(const Element& e, const std::vector<std::function<void()>>& callbacks) {
  if (!e.is_enabled()) return;
  for (const auto& c : callbacks) c();
}

// Focus, hover and enable handling common to the three buttons; returns the icon colour to
// show (Text or TextDim) when the event changes it.
std::optional<ThemeColor> handle_button_state(Element& e, const Event& event) {
  switch (event.type) {
    case EventType::Focus: {
      // std::get throws if the payload does not match the event type, so whoever builds the event
      // must keep the two in step.
      const bool active = std::get<EventFocus>(event.payload).active;
      e.set_style_enabled("focus", active);
      return active ? ThemeColor::Text : ThemeColor::TextDim;
    }
    case EventType::Hover: {
      // Hover counts only while the element is enabled. A hover event on a disabled button
      // therefore switches the hover style off and returns the dim colour.
      const bool active = std::get<EventHover>(event.payload).active && e.is_enabled();
      e.set_style_enabled("hover", active);
      return active ? ThemeColor::Text : ThemeColor::TextDim;
    }
    case EventType::Enable: {
      const bool enabled = std::get<EventEnable>(event.payload).active;
      e.apply_enabled_state(enabled);
      return ThemeColor::TextDim;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

// --- Colours ----------------------------------------------------------------------------------

std::uint32_t pack_color(engine::Colourb c) {
  // Red sits in the lowest byte and alpha in the highest: r 0x11, g 0x22, b 0x33, a 0x44 gives
  // 0x44332211. Each channel is widened to unsigned before its shift, since a promoted int could
  // shift alpha into the sign bit.
  return static_cast<std::uint32_t>(c.r) | (static_cast<std::uint32_t>(c.g) << 8) |
         (static_cast<std::uint32_t>(c.b) << 16) | (static_cast<std::uint32_t>(c.a) << 24);
}
// Exact inverse of pack_color. Alpha needs no mask because shifting an unsigned value right by 24
// leaves just the top byte.
engine::Colourb unpack_color(std::uint32_t c) {
  return {static_cast<std::uint8_t>(c & 0xff), static_cast<std::uint8_t>((c >> 8) & 0xff),
          static_cast<std::uint8_t>((c >> 16) & 0xff), static_cast<std::uint8_t>(c >> 24)};
}

// Blends the four packed channels separately, alpha included. t should lie between 0 and 1: beyond
// that a channel can leave 0 to 255 and the mask wraps it, as when 200 and 250 at t = 2 give 300,
// which is stored as 44.
std::uint32_t lerp_color(std::uint32_t a, std::uint32_t b, float t) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xff);
    const float cb = static_cast<float>((b >> shift) & 0xff);
    const float v = std::lerp(ca, cb, t);
    // The cast drops the fraction, so 10 and 21 at t = 0.5 give 15.5 and store 15. At t = 0 and t
    // = 1 the inputs come back exactly.
    out |= (static_cast<std::uint32_t>(static_cast<int>(v)) & 0xff) << shift;
  }
  return out;
}

// Taking the time as a parameter makes the result depend only on the arguments and the theme.
std::uint32_t pulse_color_at(std::uint64_t ms, std::uint32_t period_ms) {
  // A zero period would divide by zero; it shows the start colour.
  const std::uint64_t t = period_ms == 0 ? 0 : ms % period_ms;
  // A triangle wave that starts at 1, falls to 0 at half the period and climbs back. With a period
  // of 1000, t = 0 gives 1 (SecondaryL), 250 gives 0.5, 500 gives 0 (Secondary) and 750 gives 0.5
  // again.
  const float x = period_ms == 0 ? 1.0f
                                 : std::fabs(2.0f * static_cast<float>(t) / static_cast<float>(period_ms) - 1.0f);
  return lerp_color(pack_color(get_theme_color(ThemeColor::Secondary)), pack_color(get_theme_color(ThemeColor::SecondaryL)), x);
}

std::uint32_t get_pulse_color(std::uint32_t period_ms) {
  const std::int64_t ns = ostrel::time_since_start();
  // Dividing by 1000000 turns nanoseconds into whole milliseconds. A negative time is clamped to 0
  // first, because the unsigned cast would turn it into a huge number.
  return pulse_color_at(static_cast<std::uint64_t>(ns < 0 ? 0 : ns) / 1000000u, period_ms);
}

// Writes a single sample of the pulse into the focus style, so the colour moves only if this is
// called repeatedly. The styles are reapplied after the colour changes so that the element picks
// up the new value.
void pulse_focus_style(Element& element, Style& focus_style, std::uint32_t period_ms) {
  if (!element.has_style_name("focus")) return;
  focus_style.set_color(unpack_color(get_pulse_color(period_ms)));
  element.apply_styles();
  element.queue_update();
}

// --- Button -----------------------------------------------------------------------------------

Button::Button(ResourceId id, Element* parent, const std::string& text, ButtonStyle style, std::uint32_t size)
    : Element(id, parent, button_events, "button", false),
      style_(style), size_(size),
      hover_style_(ResourceId{}), focus_style_(ResourceId{}), disabled_style_(ResourceId{}),
      hover_disabled_style_(ResourceId{}) {
  apply_styles();
  const float s = static_cast<float>(size);
  const float padding = (size == 32 || size == 48) ? 12.0f : 24.0f;
  set_display(Display::Flex);
  set_position(Position::Relative);
  set_flex_direction(FlexDirection::Row);
  set_align_items(AlignItems::Center);
  set_justify_content(JustifyContent::Center);
  // The padding, like the height below, gives up two border widths: size 48 yields 12 - 2 * bw on
  // each side and a height of 48 - 2 * bw.
  set_padding_left(padding - 2.0f * bw, Unit::Dp);
  set_padding_right(padding - 2.0f * bw, Unit::Dp);
  set_width_auto();
  set_height(s - 2.0f * bw, Unit::Dp);
  set_min_height(s - 2.0f * bw, Unit::Dp);
  set_max_height(s - 2.0f * bw, Unit::Dp);
  set_border_width(bw, Unit::Dp);
  set_border_radius(theme_border_radius_medium, Unit::Dp);

  ContextId ctx = get_current_context();
  FocusBorder* ring = ctx.create_element<FocusBorder>(this, true);
  ring->set_border_radius(4.0f * bw + 12.0f, Unit::Dp);
  const LabelStyle label_style = size == 48 ? LabelStyle::Normal : size == 32 ? LabelStyle::Small : LabelStyle::Large;
  label_ = ctx.create_element<Label>(this, text, label_style);

  set_cursor(Cursor::Pointer);
  set_color_theme(ThemeColor::Text);
  set_tab_index_auto();

  hover_style_.set_color_theme(ThemeColor::Text);
  focus_style_.set_color_theme(ThemeColor::Text);
  disabled_style_.set_color_theme(ThemeColor::TextDim, 128);
  hover_disabled_style_.set_color_theme(ThemeColor::Text, 128);
  register_states(*this, hover_style_, focus_style_, disabled_style_, hover_disabled_style_);
  // Comes last because it fills the border and background colours of the styles set up above and
  // then reapplies them.
  set_style(style);
}

void Button::set_style(ButtonStyle style) {
  style_ = style;
  SchemeColour s;
  Alphas a;
  // An unknown style stops here, before s and a are used, and the colours stay as they were.
  if (!apply_button_scheme(*this, style, hover_style_, focus_style_, s, a)) return;
  // Disabled colours are a quarter of the enabled alphas, in integer division: a rest pair of 204
  // and 13 becomes 51 and 3, an active pair of 255 and 77 becomes 63 and 19.
  disabled_style_.set_border_color_theme(s.colour, a.rest_border / 4);
  disabled_style_.set_background_color_theme(s.colour, a.rest_background / 4);
  hover_disabled_style_.set_border_color_theme(s.colour, a.active_border / 4);
  hover_disabled_style_.set_background_color_theme(s.colour, a.active_background / 4);
  apply_styles();
}

void Button::set_text(std::string_view text) {
  if (label_ != nullptr) label_->set_text(text);
}

void Button::add_pressed_callback(std::function<void()> callback) { pressed_callbacks_.push_back(std::move(callback)); }

void Button::process_event(const Event& event) {
  if (event.type == EventType::Click) {
    run_pressed(*this, pressed_callbacks_);
    return;
  }
  // The returned icon colour is dropped, since this button has no icon and its text colour comes
  // from the state styles.
  handle_button_state(*this, event);
}

// --- IconButton -------------------------------------------------------------------------------

IconButton::IconButton(ResourceId id, Element* parent, const std::string& icon, ButtonStyle style, std::uint32_t size)
    : Element(id, parent, button_events, "button", false),
      style_(style), size_(size),
      hover_style_(ResourceId{}), focus_style_(ResourceId{}), disabled_style_(ResourceId{}),
      hover_disabled_style_(ResourceId{}) {
  apply_styles();
  const float s = static_cast<float>(size) - 2.0f * bw;
  set_display(Display::Flex);
  set_position(Position::Relative);
  set_align_items(AlignItems::Center);
  set_justify_content(JustifyContent::Center);
  // Width is pinned to the same value as the height, so the radius of half that size makes the box
  // a circle.
  set_width(s, Unit::Dp);
  set_min_width(s, Unit::Dp);
  set_max_width(s, Unit::Dp);
  rounded_dim_box(*this, s, hover_style_, focus_style_, disabled_style_, hover_disabled_style_);

  ContextId ctx = get_current_context();
  FocusBorder* ring = ctx.create_element<FocusBorder>(this, true);
  ring->set_border_radius(4.0f * bw + static_cast<float>(size), Unit::Dp);
  icon_ = ctx.create_element<Svg>(this, icon);
  const float icon_width = size == 20 ? 16.0f : size == 72 ? 40.0f : size == 32 ? 24.0f : 32.0f;
  icon_->set_width(icon_width, Unit::Dp);
  icon_->set_color_theme(ThemeColor::TextDim);
  register_states(*this, hover_style_, focus_style_, disabled_style_, hover_disabled_style_);
  set_style(style);
}

// Leaves the disabled styles without scheme colours, unlike Button. Here the faded look comes from
// the 0.5 opacity set in rounded_dim_box.
void IconButton::set_style(ButtonStyle style) {
  style_ = style;
  SchemeColour s;
  Alphas a;
  if (!apply_button_scheme(*this, style, hover_style_, focus_style_, s, a)) return;
  apply_styles();
}

void IconButton::add_pressed_callback(std::function<void()> callback) {
  pressed_callbacks_.push_back(std::move(callback));
}

void IconButton::process_event(const Event& event) {
  if (event.type == EventType::Click) {
    run_pressed(*this, pressed_callbacks_);
    return;
  }
  // icon_ needs no null check because the constructor creates it unconditionally, unlike in
  // PillButton.
  if (auto colour = handle_button_state(*this, event)) icon_->set_color_theme(*colour);
}

// --- PillButton -------------------------------------------------------------------------------

PillButton::PillButton(ResourceId id, Element* parent, const std::string& text, const std::string& icon,
                       ButtonStyle style, std::uint32_t size)
    : Element(id, parent, button_events, "button", false),
      style_(style), size_(size),
      hover_style_(ResourceId{}), focus_style_(ResourceId{}), disabled_style_(ResourceId{}),
      hover_disabled_style_(ResourceId{}) {
  apply_styles();
  const float s = static_cast<float>(size) - 2.0f * bw;
  const float padding = size == 32 ? 6.0f : size == 20 ? 2.0f : 16.0f;
  set_display(Display::Flex);
  set_align_items(AlignItems::Center);
  set_justify_content(JustifyContent::Center);
  // The minimum width equals the height, so short content still gives a full circle, while longer
  // text widens the pill.
  set_min_width(s, Unit::Dp);
  set_width_auto();
  set_padding_left(padding, Unit::Dp);
  set_padding_right(padding, Unit::Dp);
  rounded_dim_box(*this, s, hover_style_, focus_style_, disabled_style_, hover_disabled_style_);

  ContextId ctx = get_current_context();
  FocusBorder* ring = ctx.create_element<FocusBorder>(this, true);
  ring->set_border_radius(s / 2.0f + 4.0f * bw, Unit::Dp);
  // The icon and the label are both optional. A null icon_ means no icon, which decides the label
  // margin below and is tested again in process_event.
  if (!icon.empty()) {
    icon_ = ctx.create_element<Svg>(this, icon);
    const float h = size == 20 ? 16.0f : size == 72 ? 40.0f : size == 32 ? 12.0f : 32.0f;
    icon_->set_height(h, Unit::Dp);
    icon_->set_image_color_theme(ThemeColor::TextDim);
  }
  if (!text.empty()) {
    label_ = ctx.create_element<Label>(this, text, LabelStyle::Large);
    if (icon_ != nullptr) label_->set_margin_left(8.0f, Unit::Dp);
  }
  register_states(*this, hover_style_, focus_style_, disabled_style_, hover_disabled_style_);
  set_style(style);
}

// Picks its alphas here rather than through button_alphas, because pills never use Elevated.
// Tertiary and Plain both use Text: Tertiary goes from 204 and 13 to 255 and 77, Plain from 0 and
// 0 to 77 and 77.
void PillButton::set_style(ButtonStyle style) {
  style_ = style;
  const SchemeColour s = scheme(style, true);
  if (!s.valid) return;
  set_border_color_theme(s.colour, s.plain ? 0 : 204);
  set_background_color_theme(s.colour, s.plain ? 0 : 13);
  for (Style* st : {&hover_style_, &focus_style_}) {
    st->set_border_color_theme(s.colour, s.plain ? 77 : 255);
    st->set_background_color_theme(s.colour, 77);
  }
  apply_styles();
}

void PillButton::add_pressed_callback(std::function<void()> callback) {
  pressed_callbacks_.push_back(std::move(callback));
}

void PillButton::process_event(const Event& event) {
  if (event.type == EventType::Click) {
    run_pressed(*this, pressed_callbacks_);
    return;
  }
  // The focus event recolours the icon by its own flag, as hover does by its result.
  if (auto colour = handle_button_state(*this, event); colour && icon_ != nullptr) {
    icon_->set_image_color_theme(*colour);
  }
}

// --- Clickable --------------------------------------------------------------------------------

Clickable::Clickable(ResourceId id, Element* parent, bool draggable)
    : Element(id, parent,
              event_flag(EventType::Click) | event_flag(EventType::Hover) | event_flag(EventType::Enable) |
                  event_flag(EventType::MouseButton) | (draggable ? event_flag(EventType::Drag) : 0u),
              "div", false) {
  set_cursor(Cursor::Pointer);
  // Drag mode is set under the same condition that adds the Drag flag to the event mask, and the
  // two belong together.
  if (draggable) set_drag(Drag::Drag);
}

void Clickable::add_pressed_callback(std::function<void(float, float)> callback) {
  pressed_callbacks_.push_back(std::move(callback));
}
void Clickable::add_dragged_callback(std::function<void(float, float, DragPhase)> callback) {
  dragged_callbacks_.push_back(std::move(callback));
}

void Clickable::process_event(const Event& event) {
  // A true result ends the handling here, so the switch below sees only events that this helper
  // did not take.
  if (follow_hover_and_enable(event)) return;
  switch (event.type) {
    case EventType::MouseButton: {
      const auto& m = std::get<EventMouseButton>(event.payload);
      // Callbacks fire when the left button goes down, not on Click as in the buttons above, and
      // receive the position carried by the event. Releases and other mouse buttons are ignored.
      if (is_enabled() && m.button == MouseButton::Left && m.pressed) {
        for (const auto& c : pressed_callbacks_) c(m.x, m.y);
      }
      break;
    }
    case EventType::Drag: {
      const auto& d = std::get<EventDrag>(event.payload);
      if (is_enabled()) {
        // Each phase is passed on unfiltered, so a callback has to check the phase itself to tell
        // the stages of a drag apart.
        for (const auto& c : dragged_callbacks_) c(d.x, d.y, d.phase);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace tarvoui
