#pragma once
// Styling and layout passes, run by Context::update (exposed for tests and benchmarks).

#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/font_metrics.hpp"

namespace tarvoui::engine {

// Runs the cascade (rules, local properties, inheritance) over the elements marked for
// it and their subtrees, or over the whole document after mark_style_dirty. Answers
// whether any value that layout reads changed.
bool compute_styles(Document& document, float dp_ratio);
// Lays out the document to fill a viewport of the given size.
void layout_document(Document& document, Vector2f viewport, FontMetrics& metrics);
// Calls on_update on every element of the document that asked for updates (depth first).
void run_element_updates(Document& document);
// Re-places an element's scroll-bar parts after its scroll offset changed.
void position_scrollbars(Element& e);

}  // namespace tarvoui::engine
