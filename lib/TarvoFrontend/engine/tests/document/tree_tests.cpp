/*
 * Checks the element tree, the markup parser and writer, document order, and the geometry that
 * layout and scrolling produce. The geometry tests share one path: set a sheet and markup, show
 * the document, update the context, then compare boxes with numbers that follow from the sheet.
 * Changes to styles, text or children reach the boxes at the next update, whereas scroll offsets
 * set directly are clamped and visible at once. Elements are owned by their parent and used here
 * through plain pointers; remove_child passes ownership back to the caller.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/factory.hpp"
#include "tarvoui/engine/markup.hpp"

using namespace tarvoui::engine;

namespace {

TEST(ElementTree, AppendRemoveAndLookup) {
  Context ctx("main", {800, 600});
  Document* doc = ctx.create_document();
  Element* a = doc->append_child(doc->create_element("div"));
  a->set_id("a");
  Element* b = a->append_child(doc->create_element("span"));
  // Setting the attribute must have the same effect as set_id, since b is looked up by this id
  // below.
  b->set_attribute("id", "b");
  // The second argument marks the child as internal. Such children are left out of child_count()
  // and child() unless false is passed, and here the bar is listed after the span and the p.
  Element* bar = a->append_child(doc->create_element("scrollbarvertical"), true);
  Element* first = a->insert_before(doc->create_element("p"), b);
  EXPECT_EQ(a->child(0), first);
  EXPECT_EQ(doc->get_element_by_id("b"), b);
  EXPECT_EQ(a->child_count(), 2u);
  EXPECT_EQ(a->child_count(false), 3u);
  EXPECT_EQ(a->child(2, false), bar);
  EXPECT_EQ(bar->parent(), a);
  EXPECT_TRUE(bar->is_internal());
  EXPECT_EQ(b->owner_document(), doc);
  EXPECT_EQ(b->context(), &ctx);
  EXPECT_TRUE(doc->is_ancestor_of(b));
  ctx.set_focus_element(b);
  ctx.set_hover_element(a);
  // Focus is on b, a descendant of the removed element, so the context must drop pointers into the
  // whole subtree and not just to a itself.
  auto owned = doc->remove_child(a);
  ASSERT_TRUE(owned);
  EXPECT_EQ(ctx.focus_element(), nullptr);
  EXPECT_EQ(ctx.hover_element(), nullptr);
  // b is still alive here because owned holds its parent.
  EXPECT_EQ(b->owner_document(), nullptr);
  EXPECT_EQ(doc->get_element_by_id("b"), nullptr);
  EXPECT_EQ(doc->remove_child(b), nullptr);  // not a child
  // Ownership moves with the element: it can be attached elsewhere.
  Element* again = doc->append_child(std::move(owned));
  EXPECT_EQ(again->owner_document(), doc);
}

TEST(ElementTree, AttributesClassesAndLocalProperties) {
  Element e("div");
  e.set_attribute("class", "one  two one");
  // Class names are split at any run of spaces, and a repeated name keeps only its first place.
  EXPECT_EQ(e.classes(), (std::vector<std::string>{"one", "two"}));
  e.set_class("three", true);
  e.set_class("one", false);
  // Changes made through set_class are written back to the attribute, so the two views of the
  // class list agree.
  EXPECT_EQ(*e.get_attribute("class"), "two three");
  EXPECT_TRUE(e.is_class_set("three"));
  // The unknown property is skipped and the valid declarations around it are kept.
  e.set_attribute("style", "width: 10px; margin: 2px; bogus: 1");
  ASSERT_NE(e.get_local_property(PropertyId::Width), nullptr);
  EXPECT_EQ(e.get_local_property(PropertyId::Width)->to_string(), "10px");
  EXPECT_NE(e.get_local_property(PropertyId::MarginLeft), nullptr);
  // A rejected value returns false and leaves no local property behind.
  EXPECT_FALSE(e.set_property("height", "tall"));
  EXPECT_EQ(e.get_local_property(PropertyId::Height), nullptr);
  // Local properties are held as longhands, so removing the shorthand has to remove all four
  // margins.
  EXPECT_TRUE(e.remove_property("margin"));
  EXPECT_EQ(e.get_local_property(PropertyId::MarginTop), nullptr);
  e.remove_attribute("class");
  EXPECT_TRUE(e.classes().empty());
  e.set_pseudo_class("checked", true);
  EXPECT_TRUE(e.is_pseudo_class_set("checked"));
  e.set_pseudo_class("checked", false);
  EXPECT_FALSE(e.is_pseudo_class_set("checked"));
}

// A custom element that gives itself a local colour when its primary attribute is set. It shows
// that the factory makes the registered type and that attributes from markup reach
// on_attribute_change.
class Recolour final : public Element {
public:
  explicit Recolour(std::string_view tag) : Element(std::string(tag)) {}
  // Receives only the names that changed. The value is not read, so a bare "primary" is enough.
  void on_attribute_change(const std::vector<std::string>& names) override {
    for (const auto& n : names)
      if (n == "primary") set_property(PropertyId::Color, Property::colour({1, 2, 3, 255}));
  }
};

TEST(Markup, FragmentsEntitiesAndCustomTags) {
  // The registration is not tied to this test's context, so the last line of the test removes it
  // by passing an empty factory.
  register_element_kind("tarvo-color", [](std::string_view tag) { return std::make_unique<Recolour>(tag); });
  Context ctx("m", {100, 100});
  Document* d = ctx.create_document();
  Element* host = d->append_child(d->create_element("div"));
  host->set_inner_markup("A &amp; B &lt;c&gt; &#65;&#x42; &bogus; <br/>line <b>bold <span class=x id=s>in</span></b>"
                         "<p>para</p><tarvo-color primary>warn</tarvo-color><!-- gone --> 5 < 6");
  // The seven children are text, br, text, b, p, tarvo-color and text; the comment leaves no node.
  // ASSERT guards the indexed access below.
  ASSERT_EQ(host->child_count(), 7u);
  // Known entities are decoded, in decimal and hex form too, while the unknown &bogus; stays as
  // written.
  EXPECT_EQ(static_cast<TextElement*>(host->child(0))->text(), "A & B <c> AB &bogus; ");
  EXPECT_EQ(host->child(1)->tag(), "br");
  EXPECT_EQ(host->child(3)->tag(), "b");
  EXPECT_EQ(host->child(3)->child(1)->tag(), "span");
  EXPECT_EQ(host->child(3)->child(1)->id(), "s");
  EXPECT_TRUE(host->child(3)->child(1)->is_class_set("x"));
  EXPECT_EQ(host->child(4)->text_content(), "para");
  Element* tc = host->child(5);
  EXPECT_NE(dynamic_cast<Recolour*>(tc), nullptr);
  ASSERT_NE(tc->get_local_property(PropertyId::Color), nullptr);
  // A "<" that does not begin a tag is ordinary text.
  EXPECT_EQ(static_cast<TextElement*>(host->child(6))->text(), " 5 < 6");
  // The output is normalised: attribute values gain quotes, a bare attribute gets an empty value,
  // and "&" is escaped even in &bogus; so that parsing it again gives the same text.
  EXPECT_EQ(host->inner_markup(),
            "A &amp; B &lt;c&gt; AB &amp;bogus; <br/>line <b>bold <span class=\"x\" id=\"s\">in</span></b>"
            "<p>para</p><tarvo-color primary=\"\">warn</tarvo-color> 5 &lt; 6");
  // Setting new markup replaces the DOM children.
  host->set_inner_markup("<i>unclosed <b>nest");
  // Tags still open at the end of the input are closed there, so the b ends up inside the i and
  // the host has one child.
  ASSERT_EQ(host->child_count(), 1u);
  EXPECT_EQ(host->text_content(), "unclosed nest");
  host->set_inner_markup("stray </div> end <div");
  // The stray end tag vanishes but the spaces on both sides remain, and the unfinished tag at the
  // end is kept as text.
  EXPECT_EQ(host->text_content(), "stray  end <div");
  register_element_kind("tarvo-color", {});
}

TEST(Markup, EscapeRoundTrip) {
  const std::string text = "a<b>&\"c\"";
  EXPECT_EQ(decode_entities(escape_markup(text)), text);
}

TEST(Documents, ShowHideAndZOrder) {
  Context ctx("z", {100, 100});
  Document* a = ctx.create_document();
  Document* b = ctx.create_document();
  Document* c = ctx.create_document();
  EXPECT_FALSE(a->is_shown());
  // The order starts as a, b, c with the front document last. This makes it b, c, a, and pushing c
  // to the back makes it c, b, a.
  a->pull_to_front();
  EXPECT_EQ(ctx.document(2), a);
  EXPECT_EQ(ctx.document(0), b);
  c->push_to_back();
  EXPECT_EQ(ctx.document(0), c);
  b->show();
  Element* e = b->append_child(b->create_element("div"));
  e->set_property("display", "block");
  ctx.update();
  EXPECT_TRUE(e->is_visible());
  b->hide();
  // Hiding the document hides its elements at once, with no update in between.
  EXPECT_FALSE(e->is_visible());
  ctx.unload_document(b);
  EXPECT_EQ(ctx.document_count(), 2u);
}

// Scrolling, geometry queries and scroll-into-view over a laid-out list.
TEST(Geometry, ScrollAndQueries) {
  Context ctx("g", {400, 400});
  Document* d = ctx.create_document();
  d->set_style_sheet(StyleSheet::parse(
      "div { display: block; } scrollbarvertical { width: 10px; }"
      "#list { position: relative; margin: 5px; width: 100px; height: 50px; padding: 5px; border: 2px #fff; overflow-y: auto; }"
      "#list div { height: 20px; }"));
  d->set_inner_markup("<div id='list'><div id='i0'/><div id='i1'/><div id='i2'/><div id='i3'/><div id='i4'/></div>");
  d->show();
  ctx.update();
  Element* list = d->get_element_by_id("list");
  Element* i3 = d->get_element_by_id("i3");
  // The client height is the padding box: 50 + 2 * 5 = 60.
  EXPECT_FLOAT_EQ(list->client_height(), 60.0f);
  EXPECT_FLOAT_EQ(list->client_width(), 100.0f);  // 110 padding box less the bar
  // Five items of 20 plus 5 of padding above and below make 110.
  EXPECT_FLOAT_EQ(list->scroll_height(), 110.0f);
  // Measured from the list's padding edge: 5 of padding plus three items of 20.
  EXPECT_FLOAT_EQ(i3->offset_top(), 65.0f);
  // The padding edge lies at 5 of margin plus 2 of border, so 7 + 65 = 72.
  EXPECT_FLOAT_EQ(i3->absolute_top(), 72.0f);
  EXPECT_EQ(i3->absolute_offset(BoxArea::Content), (Vector2f{12, 72}));
  list->set_scroll_top(1000);
  // The largest offset is 110 - 60 = 50, and i3 then appears at 72 - 50 = 22.
  EXPECT_FLOAT_EQ(list->scroll_top(), 50.0f);  // clamped to the range
  EXPECT_FLOAT_EQ(i3->absolute_top(), 22.0f);
  list->set_scroll_top(-4);
  EXPECT_FLOAT_EQ(list->scroll_top(), 0.0f);
  i3->scroll_into_view_nearest();
  // i3 spans 72..92 and the client area 7..67: scroll by 25 to bring its bottom in.
  EXPECT_FLOAT_EQ(list->scroll_top(), 25.0f);
  // i0's box (at 12 - 25) is aligned with the top of the padding box at 7.
  d->get_element_by_id("i0")->scroll_into_view_nearest();
  EXPECT_FLOAT_EQ(list->scroll_top(), 5.0f);
  // A relayout keeps the scroll position.
  list->set_scroll_top(10);
  ctx.invalidate_all();
  ctx.update();
  EXPECT_FLOAT_EQ(list->scroll_top(), 10.0f);
}

TEST(Geometry, TransformInverseMapsBack) {
  Context ctx("t", {400, 400});
  Document* d = ctx.create_document();
  d->set_inner_markup("<div id='t' style='display:block; width:40px; height:20px; transform: rotate(30deg) scale(2)'/>");
  d->show();
  ctx.update();
  // Includes the shift that makes the transform turn about the middle of the 40 by 20 box, which
  // is why (20, 10) maps to itself below.
  const Matrix2D m = d->get_element_by_id("t")->accumulated_transform();
  Matrix2D inv;
  ASSERT_TRUE(m.inverse(inv));
  const Vector2f p = inv.apply(m.apply({13, 7}));
  EXPECT_NEAR(p.x, 13.0f, 1e-4);
  EXPECT_NEAR(p.y, 7.0f, 1e-4);
  // The centre stays put.
  const Vector2f c = m.apply({20, 10});
  EXPECT_NEAR(c.x, 20.0f, 1e-4);
  EXPECT_NEAR(c.y, 10.0f, 1e-4);
  // A scale of 0 flattens one axis, so there is no way back and inverse reports false.
  EXPECT_FALSE(Matrix2D::scale(0, 1).inverse(inv));
}

TEST(Geometry, BoundsOfARectangleUnderAMap) {
  struct Case {
    Matrix2D m;
    Rect want;
  };
  // The rectangle spans x 10..40 and y 20..60. Scaling x by -2 gives -20..-80, so the left edge is
  // -80 and the width 60. A quarter turn sends (x, y) to (-y, x), which gives x -60..-20 and y
  // 10..40.
  const Rect r{10, 20, 30, 40};
  const Case cases[] = {
      {Matrix2D{}, r},
      {Matrix2D::translate(5, -5), {15, 15, 30, 40}},
      {Matrix2D::scale(-2, 1), {-80, 20, 60, 40}},      // a mirror swaps the sides
      {Matrix2D::rotate_degrees(90), {-60, 10, 40, 30}},  // a quarter turn swaps the extents
  };
  for (const Case& c : cases) {
    const Rect got = c.m.bounds(r);
    EXPECT_NEAR(got.x, c.want.x, 1e-4);
    EXPECT_NEAR(got.y, c.want.y, 1e-4);
    EXPECT_NEAR(got.width, c.want.width, 1e-4);
    EXPECT_NEAR(got.height, c.want.height, 1e-4);
  }
}

}  // namespace

namespace {

// An auto scroll bar follows the content across updates, in both directions.
TEST(Geometry, AutoScrollBarFollowsContent) {
  Context ctx("a", {400, 400});
  Document* d = ctx.create_document();
  d->set_style_sheet(StyleSheet::parse(
      "div { display: block; } scrollbarvertical { width: 10px; } #l { width: 100px; height: 40px; overflow-y: auto; } #l div { height: 30px; }"));
  d->set_inner_markup("<div id='l'><div id='a'/></div>");
  d->show();
  ctx.update();
  Element* l = d->get_element_by_id("l");
  // One 30px child fits into the 40px list, so no width is taken for a bar.
  EXPECT_FALSE(l->scroll().vertical_bar);
  EXPECT_FLOAT_EQ(d->get_element_by_id("a")->box().size.x, 100.0f);
  l->append_child(d->create_element("div"));
  ctx.update();
  EXPECT_TRUE(l->scroll().vertical_bar);
  // Two children need 60px. The bar appears and takes 10 of the 100px, so the first child has to
  // be laid out again although it did not change itself.
  EXPECT_FLOAT_EQ(d->get_element_by_id("a")->box().size.x, 90.0f);
  l->set_scroll_top(20);
  // Index 1 is the second div, since the bar is internal and not counted. The returned owner is
  // dropped, so that div is destroyed here.
  l->remove_child(l->child(1));
  ctx.update();
  EXPECT_FALSE(l->scroll().vertical_bar);
  EXPECT_FLOAT_EQ(d->get_element_by_id("a")->box().size.x, 100.0f);
  EXPECT_FLOAT_EQ(l->scroll_top(), 0.0f);  // the range shrank to nothing
}

// Changes reach the next update: text, dimensions and the dp ratio.
TEST(Geometry, UpdatesFollowChanges) {
  // Static, so that the metrics outlive the context, which is given only a pointer to them.
  static FixedFontMetrics metrics;
  Context ctx("u", {200, 100});
  ctx.set_font_metrics(&metrics);
  Document* d = ctx.create_document();
  d->set_style_sheet(StyleSheet::parse("body { display: block; font-size: 10px; line-height: 1; } p { display: block; width: 50%; height: 10dp; }"));
  d->set_inner_markup("<p id='p'>abc</p>");
  d->show();
  ctx.update();
  Element* p = d->get_element_by_id("p");
  auto* text = static_cast<TextElement*>(p->child(0));
  // Three characters of 5px each at a font size of 10px; the six characters below take 30px.
  EXPECT_FLOAT_EQ(text->box().size.x, 15.0f);
  text->set_text("abcdef");
  ctx.update();
  EXPECT_FLOAT_EQ(text->box().size.x, 30.0f);
  ctx.set_dimensions({400, 100});
  ctx.update();
  // The percentage follows the new context width: 50% of 400.
  EXPECT_FLOAT_EQ(p->box().size.x, 200.0f);
  ctx.set_density_independent_pixel_ratio(1.5f);
  ctx.update();
  // 10dp at a ratio of 1.5.
  EXPECT_FLOAT_EQ(p->box().size.y, 15.0f);
  // Hidden documents are left alone until shown again.
  d->hide();
  p->set_property("width", "10px");
  ctx.update();
  // The new width has been stored on the element, but the box keeps its old size until the
  // document is shown and updated.
  EXPECT_FLOAT_EQ(p->box().size.x, 200.0f);
  d->show();
  ctx.update();
  EXPECT_FLOAT_EQ(p->box().size.x, 10.0f);
}

}  // namespace

namespace {

// Malformed input never breaks the parsers or the passes after them.
TEST(Robustness, MalformedInputAndDeepNesting) {
  Context ctx("r", {300, 300});
  Document* d = ctx.create_document();
  std::vector<StyleSheetError> errors;
  d->set_style_sheet(StyleSheet::parse("div { width: 10px; \n p { color: red } } } {{ ;; a:b:c { } #x{height:-5px;padding:-3px} @import 'x'", "bad", &errors));
  EXPECT_FALSE(errors.empty());
  std::string deep;
  // None of these divs is closed in the markup, so the parser has to limit the nesting itself and
  // close what is left open.
  for (int i = 0; i < 5000; ++i) deep += "<div style='display:block; padding:1px'>";
  deep += "x";
  d->set_inner_markup(deep + "<<>></ ><a b='c><d e=\"f\" g></a>&#xFFFFFFFF;&#0;&#;<x/y/z>");
  d->show();
  ctx.update();
  int depth = 0;
  // Follows the first child from the document down to a leaf, counting the steps.
  for (Element* e = d; e->child_count() > 0; e = e->child(0)) ++depth;
  EXPECT_LE(depth, 257);
  // Every box is finite and not negative in size.
  std::vector<const Element*> stack{d};
  // An explicit stack visits the whole tree without recursion. It uses all_children(), so internal
  // elements are checked as well.
  while (!stack.empty()) {
    const Element* e = stack.back();
    stack.pop_back();
    EXPECT_TRUE(std::isfinite(e->box().size.x) && e->box().size.x >= 0);
    EXPECT_TRUE(std::isfinite(e->box().size.y) && e->box().size.y >= 0);
    for (const auto& c : e->all_children()) stack.push_back(c.get());
  }
}

}  // namespace

namespace {

TEST(Geometry, SmoothScrollIntoViewStepsPerUpdate) {
  Context ctx("s", {400, 400});
  Document* d = ctx.create_document();
  // overflow-y: hidden still allows scrolling from code. Five children of 30px in a 40px list give
  // a range of 150 - 40 = 110.
  d->set_style_sheet(StyleSheet::parse("div { display: block; } #l { width: 100px; height: 40px; overflow-y: hidden; } #l div { height: 30px; }"));
  d->set_inner_markup("<div id='l'><div/><div/><div/><div/><div id='last'/></div>");
  d->show();
  ctx.update();
  Element* l = d->get_element_by_id("l");
  d->get_element_by_id("last")->scroll_into_view_nearest(true);
  EXPECT_FLOAT_EQ(l->scroll_top(), 0.0f);  // nothing moves before the update
  ctx.update();
  // The first step covers a third of the way to the target.
  EXPECT_FLOAT_EQ(l->scroll_top(), 110.0f / 3.0f);
  float last = l->scroll_top();
  // Runs until the scroll reports that it has finished, with a bound so that one that never
  // settles fails the check below instead of hanging.
  for (int i = 0; i < 40 && l->scroll().smooth; ++i) {
    ctx.update();
    EXPECT_GE(l->scroll_top(), last);
    last = l->scroll_top();
  }
  EXPECT_FALSE(l->scroll().smooth);
  // The scroll ends on the target itself and not just near it.
  EXPECT_FLOAT_EQ(l->scroll_top(), 110.0f);
  // Setting an offset cancels a smooth scroll under way.
  d->get_element_by_id("l")->child(0)->scroll_into_view_nearest(true);
  ctx.update();
  l->set_scroll_top(50);
  // A scroll still under way would move the offset away from 50 in this update.
  ctx.update();
  EXPECT_FLOAT_EQ(l->scroll_top(), 50.0f);
  // Removing a scrolling element mid-way leaves nothing dangling.
  d->get_element_by_id("last")->scroll_into_view_nearest(true);
  // The list leaves the tree while its scroll is pending. One update runs with it detached but
  // alive, the next after it has been destroyed.
  auto gone = d->remove_child(l);
  ctx.update();
  gone.reset();
  ctx.update();
}

}  // namespace

namespace {

// Counts its own layouts, so a test can tell a restyle that laid out again from one that did not.
class CountingLayouts final : public Element {
public:
  explicit CountingLayouts(std::string_view tag) : Element(std::string(tag)) {}
  void on_layout() override { ++layouts; }
  int layouts = 0;
};

// A restyle lays out again only when a value that layout reads changed.
TEST(Geometry, RestyleLaysOutOnlyWhenNeeded) {
  Context ctx("r", {200, 200});
  Document* d = ctx.create_document();
  d->set_style_sheet(StyleSheet::parse(
      "div { display: block; height: 10px; } div:hover { background-color: red; } div.wide { width: 50px; } div:active { padding-left: 3px; }"));
  // The document owns the element; the cast gets back the type that append_child returns as a
  // plain Element.
  auto* e = static_cast<CountingLayouts*>(d->append_child(std::make_unique<CountingLayouts>("div")));
  d->show();
  ctx.update();
  ASSERT_EQ(e->layouts, 1);
  e->set_pseudo_class("hover", true);
  ctx.update();
  // The background changed, as the next check shows, but it affects no box, so the layout count
  // stays the same.
  EXPECT_EQ(e->layouts, 1);
  EXPECT_EQ(e->computed().background_color, (Colourb{255, 0, 0, 255}));
  e->set_class("wide", true);
  ctx.update();
  EXPECT_EQ(e->layouts, 2);
  EXPECT_FLOAT_EQ(e->box().size.x, 50.0f);
  e->set_pseudo_class("active", true);
  ctx.update();
  EXPECT_EQ(e->layouts, 3);
  // The left padding is added to the 50px width, because the default box sizing counts content
  // only.
  EXPECT_FLOAT_EQ(e->box().size.x, 53.0f);
  e->set_property("color", "#00ff00");
  ctx.update();
  // Colour is not read by layout either, even when set as a local property.
  EXPECT_EQ(e->layouts, 3);
  e->set_attribute("src", "x.png");  // attributes other than class and style lay out again
  ctx.update();
  EXPECT_EQ(e->layouts, 4);
}

}  // namespace

#include "tarvoui/engine/dump.hpp"

namespace {

TEST(DebugView, ComputedValuesDump) {
  Context ctx("d", {200, 200});
  Document* d = ctx.create_document();
  d->set_inner_markup("<div id='x' style='display:flex; width:50%; margin:1px 2px; color:#ff0000; nav-up:#y; transform:rotate(5deg)'/>");
  d->show();
  ctx.update();
  const std::string text = dump_computed(*d->get_element_by_id("x"));
  // Each expected piece ends in a newline, so a longer value cannot pass as a match. The box line
  // is x, y, width and height: the left margin 2, the top margin 1, 50% of 200, and 0 for an empty
  // element. Margins are listed as top, right, bottom, left, and colours always include alpha.
  for (const char* line : {"display: flex\n", "width: 50%\n", "margin-right: 2px\n", "color: #ff0000ff\n", "nav-up: #y\n",
                           "transform: rotate(5deg)\n", "height: auto\n", "box: 2 1 100 0\n", "margin: 1 2 1 2\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

}  // namespace
