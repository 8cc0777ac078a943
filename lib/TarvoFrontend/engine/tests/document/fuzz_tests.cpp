// Random documents and style sheets from a fixed seed: layout must finish with finite,
// non-negative boxes whatever the mix of properties.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "tarvoui/engine/context.hpp"

using namespace tarvoui::engine;

namespace {

const char* kDeclarations[] = {
    "display:flex", "display:block", "display:none", "display:inline", "display:inline-block",
    "flex-direction:column", "flex-direction:row-reverse", "flex-direction:column-reverse",
    "flex:1", "flex:0 0 auto", "flex:2 1 30%", "flex-shrink:0", "flex-basis:40px",
    "width:50%", "width:120px", "width:0", "height:30%", "height:40px", "min-width:20px", "max-width:60px",
    "min-height:15px", "max-height:25px", "margin:auto", "margin:5px 10%", "margin-left:auto", "padding:4px 8%",
    "border:2px #fff", "position:absolute", "position:relative", "position:fixed", "left:10%", "right:5px",
    "top:3px", "bottom:20%", "overflow:auto", "overflow:scroll", "overflow:hidden", "white-space:nowrap",
    "white-space:pre", "white-space:pre-wrap", "white-space:pre-line", "text-align:center", "text-align:justify",
    "text-transform:uppercase", "letter-spacing:2px", "line-height:1.5", "line-height:12px", "font-size:150%",
    "font-size:8dp", "box-sizing:border-box", "justify-content:space-between", "justify-content:space-evenly",
    "align-items:center", "align-items:flex-end", "align-self:stretch", "gap:5px", "transform:rotate(30deg) scale(0.5)",
    "margin-top:-10px", "padding:-5px",
};
const char* kWords[] = {"a", "word", "longerwordhere", "x y", "  ", "\n", "&amp;", "text with spaces"};
const char* kTags[] = {"div", "span", "p", "b", "br"};

std::string random_markup(std::mt19937& rng, int depth) {
  std::string out;
  const int n = static_cast<int>(rng() % 4);
  for (int i = 0; i < n; ++i) {
    if (rng() % 3 == 0) {
      out += kWords[rng() % std::size(kWords)];
      continue;
    }
    const char* tag = kTags[rng() % std::size(kTags)];
    std::string style;
    const int k = static_cast<int>(rng() % 4);
    for (int j = 0; j < k; ++j) {
      style += kDeclarations[rng() % std::size(kDeclarations)];
      style += ';';
    }
    out += std::string("<") + tag + " style='" + style + "'";
    if (std::string_view(tag) == "br") {
      out += "/>";
      continue;
    }
    out += ">";
    if (depth < 5) out += random_markup(rng, depth + 1);
    out += std::string("</") + tag + ">";
  }
  return out;
}

void check_boxes(const Element& e) {
  const LayoutBox& b = e.box();
  ASSERT_TRUE(std::isfinite(b.size.x) && std::isfinite(b.size.y) && b.size.x >= 0 && b.size.y >= 0) << e.tag();
  ASSERT_TRUE(std::isfinite(b.offset.x) && std::isfinite(b.offset.y)) << e.tag();
  ASSERT_TRUE(std::isfinite(e.scroll_top()) && e.scroll_top() >= 0);
  for (const auto& c : e.all_children()) check_boxes(*c);
}

TEST(LayoutFuzz, RandomDocumentsLayOutSanely) {
  std::mt19937 rng(12345);
  static FixedFontMetrics metrics;
  for (int round = 0; round < 300; ++round) {
    Context ctx("fuzz", {static_cast<float>(50 + rng() % 400), static_cast<float>(50 + rng() % 300)});
    ctx.set_font_metrics(&metrics);
    Document* d = ctx.create_document();
    d->set_style_sheet(StyleSheet::parse("body { display: block; font-size: 10px; } div, p { display: block; } scrollbarvertical, scrollbarhorizontal { width: 6px; height: 6px; }"));
    d->set_inner_markup(random_markup(rng, 0));
    d->show();
    ctx.update();
    check_boxes(*d);
    // A second pass with a new size and scrolling everything to the far end.
    ctx.set_dimensions({static_cast<float>(10 + rng() % 300), static_cast<float>(10 + rng() % 300)});
    ctx.update();
    std::vector<Element*> all{d};
    for (std::size_t i = 0; i < all.size(); ++i)
      for (const auto& c : all[i]->all_children()) all.push_back(c.get());
    for (Element* e : all) {
      e->set_scroll_top(1e9f);
      e->set_scroll_left(1e9f);
    }
    ctx.update();
    check_boxes(*d);
  }
}

}  // namespace
