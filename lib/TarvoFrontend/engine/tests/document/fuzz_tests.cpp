// Random documents and style sheets from a fixed seed: layout must finish with finite,
// non-negative boxes whatever the mix of properties.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "tarvoui/engine/context.hpp"

using namespace tarvoui::engine;

namespace {

// Generates random element trees with inline styles, lays them out in a fresh context per round
// and tests the result in two ways. One test walks the boxes for finite, non-negative values, then
// repeats after a resize and a large scroll. The other makes small random changes and compares the
// box dump after a normal update with the dump after the whole document is marked dirty. Picks are
// a draw modulo the table size, so adding or removing a table entry changes the documents a seed
// produces.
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
    "margin-top:-10px", "padding:-5px", "width:1e30px", "margin-left:-1e30px", "letter-spacing:-100px",
    "font-size:0", "line-height:0", "flex-grow:1e30", "flex-shrink:1e30", "height:1e38px", "min-width:1e38px",
};
// Blank runs, a bare newline and an entity are mixed in so that the white-space declarations above
// have something to collapse, keep or break.
const char* kWords[] = {"a", "word", "longerwordhere", "x y", "  ", "\n", "&amp;", "text with spaces"};
const char* kTags[] = {"div", "span", "p", "b", "br"};

// Returns zero to three sibling nodes, so the result may be empty. About one in three is text; the
// rest are elements that recurse, until elements made at depth 5 stay empty.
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
    // The style attribute is delimited by single quotes, so an entry in kDeclarations must not
    // contain one.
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

// Returns void because the ASSERT macros leave the function with a plain return.
void check_boxes(const Element& e) {
  const LayoutBox& b = e.box();
  // isfinite rejects both infinity and NaN, which sums or ratios of lengths such as 1e38px can
  // produce in float arithmetic.
  ASSERT_TRUE(std::isfinite(b.size.x) && std::isfinite(b.size.y) && b.size.x >= 0 && b.size.y >= 0) << e.tag();
  ASSERT_TRUE(std::isfinite(b.offset.x) && std::isfinite(b.offset.y)) << e.tag();
  ASSERT_TRUE(std::isfinite(e.scroll_top()) && e.scroll_top() >= 0);
  for (const auto& c : e.all_children()) check_boxes(*c);
}

TEST(LayoutFuzz, RandomDocumentsLayOutSanely) {
  std::mt19937 rng(12345);
  static FixedFontMetrics metrics;
  for (int round = 0; round < 300; ++round) {
    // Gives widths of 50 to 449 and heights of 50 to 349. Braces evaluate left to right, so the
    // width always takes the first draw.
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
    // The list grows while it is walked, hence the index: push_back may reallocate and would
    // invalidate iterators.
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

#include "tarvoui/engine/dump.hpp"

namespace {

// Partial restyles and skipped layouts must give what a full restyle and layout give.
TEST(LayoutFuzz, IncrementalUpdatesMatchFullUpdates) {
  std::mt19937 rng(777);
  static FixedFontMetrics metrics;
  // Many selectors match through an ancestor, such as ".x div" or "div:active span", so a change
  // on one element must restyle others below it.
  const char* sheet =
      "body { display: block; font-size: 10px; } div, p { display: block; }"
      ".x div { width: 30px; } div:hover { padding: 2px; } .y > span { color: #ff0000; font-size: 20px; }"
      "[data-k] { display: flex; } :not(.z) p { margin: 1px; } .w { white-space: nowrap; } .g { flex-grow: 1; }"
      "div:active span { letter-spacing: 3px; } .h { display: none; } .c { color: #00ff00; }";
  const char* classes[] = {"x", "y", "z", "w", "g", "h", "c"};
  const char* pseudos[] = {"hover", "active"};
  for (int round = 0; round < 60; ++round) {
    Context ctx("inc", {300, 200});
    ctx.set_font_metrics(&metrics);
    Document* d = ctx.create_document();
    d->set_style_sheet(StyleSheet::parse(sheet));
    d->set_inner_markup(random_markup(rng, 0));
    d->show();
    ctx.update();
    for (int step = 0; step < 8; ++step) {
      std::vector<Element*> all{d};
      // Text and internal elements are left out, and so is anything beneath them, since the walk
      // expands listed elements. The document itself can be picked too.
      for (std::size_t i = 0; i < all.size(); ++i)
        for (const auto& c : all[i]->all_children())
          if (!c->is_text() && !c->is_internal()) all.push_back(c.get());
      // One to three changes are batched before a single update, so their invalidations have to
      // combine correctly.
      const int changes = 1 + static_cast<int>(rng() % 3);
      for (int k = 0; k < changes; ++k) {
        Element* e = all[rng() % all.size()];
        switch (rng() % 4) {
          case 0: e->set_class(classes[rng() % std::size(classes)], rng() % 2); break;
          case 1: e->set_pseudo_class(pseudos[rng() % std::size(pseudos)], rng() % 2); break;
          case 2:
            if (rng() % 2) e->set_attribute("data-k", "1");
            else e->remove_attribute("data-k");
            break;
          default: e->set_property("width", rng() % 2 ? "40px" : "auto"); break;
        }
      }
      ctx.update();
      // Taken before the document is marked dirty, because the next update overwrites the boxes.
      // Both dumps need the same options to be comparable.
      const std::string incremental = dump_boxes(*d, {true, true, true, true});
      d->mark_style_dirty();
      ctx.update();
      ASSERT_EQ(incremental, dump_boxes(*d, {true, true, true, true})) << "round " << round << " step " << step;
    }
  }
}

}  // namespace
