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

}  // namespace tarvoui::engine
