/*
 * Sets up the layout boxes and decorative borders that other elements are placed in or framed by.
 * The containers do all their work in the constructor, through style setters. FocusBorder is the
 * one with run-time behaviour: it polls its parent's "focus" style on Update events and recolours
 * itself.
 */
#include "tarvoui/elements/container.hpp"

#include "tarvoui/elements/button.hpp"
#include "tarvoui/theme.hpp"

namespace tarvoui {

Container::Container(ResourceId id, Element* parent, FlexDirection direction, JustifyContent justify,
                     std::uint32_t events_enabled)
    : Element(id, parent, events_enabled, "div", false) {
  set_display(Display::Flex);
  set_flex_direction(direction);
  set_justify_content(justify);
}

ScrollContainer::ScrollContainer(ResourceId id, Element* parent, ScrollDirection direction)
    : Element(id, parent, 0, "div", false) {
  set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
  set_width(100.0f, Unit::Percent);
  set_height(100.0f, Unit::Percent);
  if (direction == ScrollDirection::Vertical) {
    set_max_height(100.0f, Unit::Percent);
    set_overflow_y(Overflow::Auto);
  } else if (direction == ScrollDirection::Horizontal) {
    set_max_width(100.0f, Unit::Percent);
    set_overflow_x(Overflow::Auto);
  }
}

PseudoBorder::PseudoBorder(ResourceId id, Element* parent, bool inside, float width, float offset)
    : Element(id, parent, 0, "div", false) {
  float w = width;
  // A width of zero or less selects the theme's width. The inset below uses `w`, so it follows the
  // width really drawn.
  if (w > 0.0f) {
    set_border_width(w, Unit::Dp);
  } else {
    w = theme_border_width;
    set_border_width(w, Unit::Dp);
  }
  set_position(Position::Absolute);
  set_pointer_events(PointerEvents::None);
  // A negative inset pushes the box beyond the parent. With width 2 and offset 4 the inset is -6
  // outside, leaving a gap of 4 to the border, and +2 inside, where the offset is not used.
  const float inset = inside ? w : -(w + offset);
  set_top(inset, Unit::Dp);
  set_right(inset, Unit::Dp);
  set_bottom(inset, Unit::Dp);
  set_left(inset, Unit::Dp);
}

FocusBorder::FocusBorder(ResourceId id, Element* parent, bool wide)
    : PseudoBorder(id, parent, false, 2.0f * theme_border_width, (wide ? 4.0f : 2.0f) * theme_border_width) {
  set_border_color_theme(ThemeColor::PrimaryL, 0);
}

void FocusBorder::process_event(const Event& event) {
  if (event.type != EventType::Update) return;
  Element* parent = get_parent();
  if (parent != nullptr && parent->has_style_name("focus")) {
    set_border_color(unpack_color(get_pulse_color(750)));
  } else {
    set_border_color_theme(ThemeColor::PrimaryL, 0);
  }
  // Asks for the next Update even without focus, so that a later focus change is noticed and the
  // pulse keeps moving.
  queue_update();
}

}  // namespace tarvoui
