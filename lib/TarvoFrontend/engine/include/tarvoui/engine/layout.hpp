#pragma once
// Styling and layout passes, run by Context::update (exposed for tests and benchmarks).

#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/font_metrics.hpp"

namespace tarvoui::engine {

// Runs the cascade over the whole document (rules, local properties, inheritance).
void compute_styles(Document& document, float dp_ratio);
// Lays out the document to fill a viewport of the given size.
void layout_document(Document& document, Vector2f viewport, FontMetrics& metrics);

}  // namespace tarvoui::engine
