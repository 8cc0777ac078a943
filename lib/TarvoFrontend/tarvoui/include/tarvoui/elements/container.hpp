#pragma once
// Layout elements: a flex box, a box that fills its parent and scrolls one way, a
// click-through frame inside or around its parent, and the pulsing focus ring.

#include <cstdint>

#include "tarvoui/element.hpp"

namespace tarvoui {

enum class ScrollDirection : std::uint32_t { Horizontal = 0, Vertical = 1 };

class Container : public Element {
public:
  Container(ResourceId id, Element* parent, FlexDirection direction, JustifyContent justify,
            std::uint32_t events_enabled = 0);
  std::string_view get_type_name() const override { return "Container"; }
};

class ScrollContainer : public Element {
public:
  // A direction other than the two fills the parent without scrolling.
  ScrollContainer(ResourceId id, Element* parent, ScrollDirection direction);
  std::string_view get_type_name() const override { return "ScrollContainer"; }
};

class PseudoBorder : public Element {
public:
  // width <= 0 takes the theme border width. Inside: one width in from each edge of the
  // parent; outside: width + offset beyond each edge.
  PseudoBorder(ResourceId id, Element* parent, bool inside, float width, float offset);
  std::string_view get_type_name() const override { return "PseudoBorder"; }
};

class FocusBorder : public PseudoBorder {
public:
  // Narrow: 4.4 dp outside the parent; wide: 6.6 dp.
  FocusBorder(ResourceId id, Element* parent, bool wide);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "FocusBorder"; }
};

}  // namespace tarvoui
