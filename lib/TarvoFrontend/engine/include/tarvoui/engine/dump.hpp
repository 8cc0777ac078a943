#pragma once
// Text dumps of the laid-out tree, for tests and the debug view.

#include <string>

#include "tarvoui/engine/element.hpp"

namespace tarvoui::engine {

struct DumpOptions {
  bool text_lines = true;      // list each text node's lines
  bool computed = false;       // add the computed values that differ from the initial ones
  bool internal = true;        // include internal children (scroll bars, widget parts)
  bool hidden = false;         // include elements with display none
};

// One line per element: indentation by depth, then tag, #id and .classes, then the
// absolute border box "x y w h" (numbers with at most two decimals), then notes such as
// scroll state and transforms.
std::string dump_boxes(const Element& root, const DumpOptions& options = {});

// The computed value of one property as text ("12px", "flex", "#1d5de2ff", "auto").
std::string computed_value_text(const ComputedValues& values, PropertyId id);
// Every property of one element with its computed value, one "name: value" a line,
// then its box (margin, border, padding, content) for the debug view.
std::string dump_computed(const Element& element);

}  // namespace tarvoui::engine
