/*
 * Provides the building blocks of a settings page: a page with a header, a two-column body and a
 * footer, and a button that shows an input binding. The page creates both bars at once but hides
 * them; showing one returns it so that the caller can fill its left and right groups. The binding
 * button shows either a glyph text or a question icon, and a click switches its recording display
 * on or off. Its two animations, the recording dot and the focus pulse, share one Update event
 * that renews itself while either is active.
 */
#include "tarvoui/menus/config_page.hpp"

#include <cmath>
#include <numbers>

#include "ostrel/timers.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

namespace {
constexpr float bw = theme_border_width;
constexpr std::uint32_t button_events = event_flag(EventType::Click) | event_flag(EventType::Focus) |
                                        event_flag(EventType::Hover) | event_flag(EventType::Enable);

// Set can_set_text for an element that will receive text through set_text, as the binding label
// does. A context must be open, because the element is created in the current one.
Element* plain_div(Element* parent, bool can_set_text = false) {
  return get_current_context().create_element<Element>(parent, 0u, std::string("div"), can_set_text);
}
// Moves the top left corner to the parent's middle and then shifts the element back by half its
// own size, so it stays centred whatever its size. It makes the element absolute as well.
void centre(Style& s) {
  s.set_position(Position::Absolute);
  s.set_top(50.0f, Unit::Percent);
  s.set_left(50.0f, Unit::Percent);
  s.set_translate_2d(-50.0f, -50.0f, Unit::Percent);
}
}  // namespace

// --- Bars, body and page -------------------------------------------------------------------------

ConfigHeaderFooter::ConfigHeaderFooter(ResourceId id, Element* parent, bool is_header)
    : Element(id, parent, 0u, "div", false) {
  // The bar is a row with two groups at opposite ends, and its height follows their content.
  set_display(Display::Flex);
  set_position(Position::Relative);
  set_flex_direction(FlexDirection::Row);
  set_align_items(AlignItems::Center);
  set_justify_content(JustifyContent::SpaceBetween);
  set_width(100.0f, Unit::Percent);
  set_height_auto();
  set_as_focus_group(focus_group_horizontal);
  set_padding(20.0f, Unit::Dp);
  set_background_color_theme(ThemeColor::BGShadow);
  // The dividing line is drawn on the side facing the body: the lower edge of a header, the upper
  // edge of a footer. The footer also rounds its lower corners, as it forms the bottom of the page
  // when shown.
  if (is_header) {
    set_border_bottom_width(bw, Unit::Dp);
    set_border_bottom_color_theme(ThemeColor::BorderSoft);
  } else {
    set_border_top_width(bw, Unit::Dp);
    set_border_top_color_theme(ThemeColor::BorderSoft);
    set_border_bottom_left_radius(16.0f, Unit::Dp);
    set_border_bottom_right_radius(16.0f, Unit::Dp);
  }
  ContextId context = get_current_context();
  left_ = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart);
  right_ = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexEnd);
  for (Container* c : {left_, right_}) {
    c->set_align_items(AlignItems::Center);
    // With automatic widths the groups are only as wide as their content, which lets the bar's
    // space-between layout push them to its two ends.
    c->set_width_auto();
    c->set_height_auto();
    c->set_flex_basis_auto();
    c->set_gap(8.0f, Unit::Dp);
    c->set_as_focus_group(focus_group_horizontal);
  }
}

ConfigBody::ConfigBody(ResourceId id, Element* parent) : Element(id, parent, 0u, "div", false) {
  set_display(Display::Flex);
  set_position(Position::Relative);
  set_flex_grow(1.0f);
  set_flex_shrink(1.0f);
  set_flex_basis_auto();
  // As a flex item it would keep its content's height; it must fit the page so that its
  // columns scroll.
  set_min_height(0.0f, Unit::Dp);
  set_flex_direction(FlexDirection::Row);
  set_width(100.0f, Unit::Percent);
  left_ = plain_div(this);
  right_ = plain_div(this);
  for (Element* e : {left_, right_}) {
    e->set_flex_grow(1.0f);
    e->set_flex_shrink(1.0f);
    // Both columns ask for the full width and shrink equally, so each ends up with half whatever
    // it contains: in a body 800 dp wide they go from 800 to 400 each.
    e->set_flex_basis(100.0f, Unit::Percent);
    e->set_width_auto();
    e->set_height_auto();
    e->set_padding(16.0f, Unit::Dp);
  }
}

ConfigPage::ConfigPage(ResourceId id, Element* parent, std::uint32_t events_enabled)
    : Element(id, parent, events_enabled, "div", false) {
  // The page is a column, and the creation order of header, body and footer below is also their
  // order on screen.
  set_display(Display::Flex);
  set_position(Position::Relative);
  set_flex_grow(1.0f);
  set_flex_shrink(1.0f);
  set_flex_basis(100.0f, Unit::Percent);
  set_flex_direction(FlexDirection::Column);
  set_justify_content(JustifyContent::SpaceBetween);
  set_width(100.0f, Unit::Percent);
  set_height(100.0f, Unit::Percent);
  ContextId context = get_current_context();
  header_ = context.create_element<ConfigHeaderFooter>(this, true);
  // Hidden, not left out, so that header_ and footer_ can be used without a null check.
  header_->set_display(Display::None);
  body_ = context.create_element<ConfigBody>(this);
  // The page rounds its own lower corners only while the footer is hidden. show_footer and
  // hide_footer must keep this in step, and the 16 dp here has to match the footer's radius.
  set_border_bottom_left_radius(16.0f, Unit::Dp);
  set_border_bottom_right_radius(16.0f, Unit::Dp);
  footer_ = context.create_element<ConfigHeaderFooter>(this, false);
  footer_->set_display(Display::None);
}

ConfigHeaderFooter* ConfigPage::show_header() {
  header_->set_display(Display::Flex);
  return header_;
}
void ConfigPage::hide_header() { header_->set_display(Display::None); }
ConfigHeaderFooter* ConfigPage::show_footer() {
  footer_->set_display(Display::Flex);
  // The footer now forms the rounded lower edge, so the page's own corners become square.
  set_border_bottom_left_radius(0.0f, Unit::Dp);
  set_border_bottom_right_radius(0.0f, Unit::Dp);
  return footer_;
}
void ConfigPage::hide_footer() {
  footer_->set_display(Display::None);
  // Restores the corners set by the constructor, since the page itself is the lower edge again.
  set_border_bottom_left_radius(16.0f, Unit::Dp);
  set_border_bottom_right_radius(16.0f, Unit::Dp);
}

// --- Binding button ------------------------------------------------------------------------------

BindingButton::BindingButton(ResourceId id, Element* parent, std::string_view binding)
    : Element(id, parent, button_events, "button", false), binding_(binding) {
  enable_focus();
  set_display(Display::Flex);
  set_position(Position::Relative);
  set_flex_grow(1.0f);
  set_flex_shrink(1.0f);
  set_flex_basis(100.0f, Unit::Percent);
  set_align_items(AlignItems::Center);
  set_justify_content(JustifyContent::Center);
  set_width(100.0f, Unit::Percent);
  set_height(56.0f - 2.0f * bw, Unit::Dp);
  set_padding(8.0f, Unit::Dp);
  set_border_width(bw, Unit::Dp);
  set_border_radius(8.0f, Unit::Dp);
  set_border_color_theme(ThemeColor::ElevatedSoft);
  set_background_color_theme(ThemeColor::ElevatedSoft);
  set_color_theme(ThemeColor::TextDim);
  set_cursor(Cursor::Pointer);

  // These style objects are members registered by address. The Update event later changes the
  // colours of focus_style_ in place, so the values set here for text and border last only until
  // the pulse begins.
  hover_style_.set_border_color_theme(ThemeColor::ElevatedBorder);
  hover_style_.set_background_color_theme(ThemeColor::Elevated);
  hover_style_.set_color_theme(ThemeColor::Text);
  focus_style_.set_border_color_theme(ThemeColor::ElevatedBorderHard);
  focus_style_.set_background_color_theme(ThemeColor::Elevated);
  focus_style_.set_color_theme(ThemeColor::TextActive);
  disabled_style_.set_color_theme(ThemeColor::TextDim);
  disabled_style_.set_opacity(0.5f);
  disabled_style_.set_cursor(Cursor::None);
  add_style(&hover_style_, "hover");
  add_style(&focus_style_, "focus");
  add_style(&disabled_style_, "disabled");

  ContextId context = get_current_context();
  label_ = plain_div(this, true);
  centre(*label_);
  // The binding text is drawn in this font, so the string given to set_binding has to consist of
  // characters it contains.
  label_->set_font_family("promptfont");
  label_->set_font_size(32.0f, Unit::Dp);
  label_->set_font_style(FontStyle::Normal);
  label_->set_font_weight(400);
  label_->set_line_height(32.0f, Unit::Dp);
  label_->set_opacity(1.0f);

  unknown_icon_ = context.create_element<Svg>(this, "icons/Question.svg");
  unknown_icon_->set_position(Position::Absolute);
  unknown_icon_->set_width(32.0f, Unit::Dp);
  unknown_icon_->set_height(32.0f, Unit::Dp);
  centre(*unknown_icon_);

  // Must follow the creation of the label and the icon, since it writes to both.
  set_binding(binding_);

  // The overlay covers the whole button and is hidden through its opacity alone, so it keeps its
  // layout while nothing is being recorded.
  recording_overlay_ = plain_div(this);
  recording_overlay_->set_display(Display::Flex);
  recording_overlay_->set_position(Position::Absolute);
  recording_overlay_->set_inset(0.0f, Unit::Dp);
  recording_overlay_->set_align_items(AlignItems::Center);
  recording_overlay_->set_justify_content(JustifyContent::Center);
  recording_overlay_->set_opacity(0.0f);
  recording_dot_ = plain_div(recording_overlay_);
  recording_dot_->set_width(24.0f, Unit::Dp);
  recording_dot_->set_height(24.0f, Unit::Dp);
  // Half the side of 24 dp makes the square a circle. The ring around it is 36 dp wide, leaving 6
  // dp on each side while the dot is at full size.
  recording_dot_->set_border_radius(12.0f, Unit::Dp);
  recording_dot_->set_background_color_theme(ThemeColor::Danger);
  recording_ring_holder_ = plain_div(recording_overlay_);
  // Centring makes the holder absolute, so it lies around the dot and does not take a place beside
  // it in the overlay's row.
  centre(*recording_ring_holder_);
  recording_ring_holder_->set_width(36.0f, Unit::Dp);
  recording_ring_holder_->set_height(36.0f, Unit::Dp);
  recording_ring_ = context.create_element<Svg>(recording_ring_holder_, "icons/RecordBorder.svg");
  recording_ring_->set_width(36.0f, Unit::Dp);
  recording_ring_->set_height(36.0f, Unit::Dp);
  recording_ring_->set_image_color_theme(ThemeColor::Danger);
}

void BindingButton::set_binding(std::string_view binding) {
  // The view may point into binding_ itself, as it does in the constructor. Building a separate
  // string first keeps the characters valid while binding_ is replaced.
  binding_ = std::string(binding);
  // This exact text stands for a binding without a glyph. The label and the icon are switched
  // together, so one of them is displayed at a time.
  if (binding_ == "UNKNOWN") {
    label_->set_text("");
    label_->set_display(Display::None);
    unknown_icon_->set_display(Display::Block);
  } else {
    label_->set_text(binding_);
    label_->set_display(Display::Block);
    unknown_icon_->set_display(Display::None);
  }
}

// Hides the label and the icon through opacity and leaves their display setting alone. The choice
// made by set_binding therefore survives a recording, and the binding may even change during one.
void BindingButton::set_recording(bool recording) {
  recording_ = recording;
  label_->set_opacity(recording ? 0.0f : 1.0f);
  unknown_icon_->set_opacity(recording ? 0.0f : 1.0f);
  recording_overlay_->set_opacity(recording ? 1.0f : 0.0f);
  // Starts the dot's animation. Stopping needs no call, because the next Update finds recording_
  // false and does not renew itself on the dot's account.
  if (recording) queue_update();
}

void BindingButton::add_pressed_callback(std::function<void()> callback) {
  pressed_callbacks_.push_back(std::move(callback));
}

void BindingButton::process_event(const Event& event) {
  // An event handled there goes no further, so the switch below deals only with the rest.
  if (follow_hover_and_enable(event)) return;
  switch (event.type) {
    case EventType::Click:
      if (!is_enabled()) break;
      // The callbacks run while recording_ still has its value from before the click. The flip
      // afterwards starts from whatever value they leave behind.
      for (const auto& callback : pressed_callbacks_) callback();
      set_recording(!recording_);
      break;
    case EventType::Focus:
      follow_pulsing_focus(event);
      break;
    case EventType::Update: {
      bool again = false;
      if (recording_) {
        const double ms = static_cast<double>(ostrel::time_since_start()) / 1e6;
        // The dot swings between 0.775 and 0.925 of its size once every 1500 ms: the factor is
        // 0.85 at the start of a cycle, 0.925 after 375 ms and 0.775 after 1125 ms. The phase
        // comes from the common clock and not from the start of the recording, so several dots
        // would move in step.
        const double scale = 0.85 + 0.075 * std::sin(2.0 * std::numbers::pi * ms / 1500.0);
        recording_dot_->set_scale_2d(static_cast<float>(scale), static_cast<float>(scale));
        again = true;
      }
      if (has_style_name("focus")) {
        const engine::Colourb pulse = unpack_color(get_pulse_color(750));
        // The pulse colour is written into the registered focus style, and apply_styles is needed
        // for the change to show. The background keeps its fixed focus colour.
        focus_style_.set_color(pulse);
        focus_style_.set_border_color(pulse);
        apply_styles();
        again = true;
      }
      // One request serves both animations. When neither is active, none is made and the updates
      // end.
      if (again) queue_update();
      break;
    }
    default:
      break;
  }
}

}  // namespace tarvoui
