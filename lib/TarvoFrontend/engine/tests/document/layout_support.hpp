#pragma once
#include <string>
#include <string_view>

#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/dump.hpp"

namespace layout_test {

// Lays out markup with a style sheet in an 800x600 context with fixed font metrics (each
// character 0.5 em wide; line height 1 em) and answers the box dump.
inline std::string layout_dump(std::string_view sheet, std::string_view markup, tarvoui::engine::Vector2f size = {800, 600},
                               float dp = 1.0f) {
  using namespace tarvoui::engine;
  static FixedFontMetrics metrics;
  Context ctx("test", size);
  ctx.set_font_metrics(&metrics);
  ctx.set_density_independent_pixel_ratio(dp);
  Document* doc = ctx.create_document();
  doc->set_style_sheet(StyleSheet::parse(std::string("body { display: block; font-size: 10px; line-height: 1; }\n") + std::string(sheet)));
  doc->set_inner_markup(markup);
  doc->show();
  ctx.update();
  DumpOptions o;
  return dump_boxes(*doc, o);
}

}  // namespace layout_test
