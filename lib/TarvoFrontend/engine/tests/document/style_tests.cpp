/*
 * Checks the style side of the engine, from a single property value up to the computed values of
 * whole documents. The parsing tests call the parsers directly, while the cascade tests mostly go
 * through Styled, which loads a sheet and markup, shows the document and runs one update. Computed
 * values are refreshed by Context::update(), so a test that changes a class, pseudo class, sheet
 * or tree position updates again before it reads them. Colour keywords, the colour name hook and
 * document load hooks are shared beyond one test, so the tests that set them also undo them.
 */
#include <gtest/gtest.h>

#include "tarvoui/engine/colour.hpp"
#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/style_sheet.hpp"

using namespace tarvoui::engine;

namespace {

struct ValueCase {
  const char* name;
  const char* value;
  const char* expected;  // Property::to_string of each longhand, joined by "|"; "" = invalid
};

// Turns the parsed declarations into one line of text, so that a table row can check the values,
// the set of longhands and their order together. A rejected value gives "", and so would a parse
// that succeeded without adding a declaration.
std::string parse_to_string(const char* name, const char* value) {
  std::vector<Declaration> out;
  // On failure the contents of out are ignored, so a row with "" says nothing about declarations
  // added before the error.
  if (!parse_declaration(name, value, out)) return "";
  std::string s;
  for (const auto& d : out) {
    if (!s.empty()) s += "|";
    s += std::string(property_name(d.id)) + "=" + d.property.to_string();
  }
  return s;
}

TEST(PropertyParsing, ValuesAndShorthands) {
  // Keyword numbers belong to a property, not to a word: "auto" is 0 for width, 1 for nav-down and
  // 2 for overflow-y. Font weights are stored as the weight itself, so bold is 700. An alpha of
  // 0.5 becomes 128, as 127.5 is rounded up. With three margin values the left side copies the
  // right, so "1px 2px 3px" ends in margin-left=2px. Parts left out of a shorthand are still
  // written: "border: 0" sets four colours to keyword 0, and "flex: 2 100px" sets flex-shrink to
  // 1.
  const ValueCase cases[] = {
      {"width", "50%", "width=50%"},
      {"width", "12dp", "width=12dp"},
      {"width", "0", "width=0px"},
      {"width", "auto", "width=keyword 0"},
      {"width", "wide", ""},
      {"height", "1.5em", "height=1.5em"},
      {"max-width", "none", "max-width=keyword 0"},
      {"display", "flex", "display=keyword 5"},
      {"display", "inline-block", "display=keyword 3"},
      {"position", "absolute", "position=keyword 2"},
      {"flex-direction", "column", "flex-direction=keyword 2"},
      {"overflow-y", "scroll", "overflow-y=keyword 3"},
      {"white-space", "pre-line", "white-space=keyword 4"},
      {"font-weight", "bold", "font-weight=keyword 700"},
      {"font-weight", "300", "font-weight=keyword 300"},
      {"font-family", "\"Noto Sans\", sans-serif", "font-family=\"Noto Sans\""},
      {"line-height", "1.5", "line-height=1.5"},
      {"line-height", "20dp", "line-height=20dp"},
      {"color", "#f00", "color=rgba(255,0,0,255)"},
      {"color", "#11223344", "color=rgba(17,34,51,68)"},
      {"color", "rgba(10, 20, 30, 0.5)", "color=rgba(10,20,30,128)"},
      {"color", "rgb(100%, 0%, 0%)", "color=rgba(255,0,0,255)"},
      {"color", "nocolour", ""},
      {"opacity", "0.05", "opacity=0.05"},
      {"nav-up", "#other", "nav-up=\"#other\""},
      {"nav-down", "auto", "nav-down=keyword 1"},
      {"tab-index", "auto", "tab-index=keyword 1"},
      {"transform", "translate(-50%, 10dp) scale(2) rotate(45deg)", "transform=translate(-50%, 10dp) scale(2, 2) rotate(45deg)"},
      {"transform", "rotate(1)", ""},
      {"margin", "1px 2px", "margin-top=1px|margin-right=2px|margin-bottom=1px|margin-left=2px"},
      {"margin", "1px 2px 3px", "margin-top=1px|margin-right=2px|margin-bottom=3px|margin-left=2px"},
      {"margin", "0 auto", "margin-top=0px|margin-right=keyword 0|margin-bottom=0px|margin-left=keyword 0"},
      {"padding", "1px 2px 3px 4px", "padding-top=1px|padding-right=2px|padding-bottom=3px|padding-left=4px"},
      {"padding", "1px 2px 3px 4px 5px", ""},
      {"border", "2dp solid #fff",
       "border-top-width=2dp|border-right-width=2dp|border-bottom-width=2dp|border-left-width=2dp|"
       "border-top-color=rgba(255,255,255,255)|border-right-color=rgba(255,255,255,255)|"
       "border-bottom-color=rgba(255,255,255,255)|border-left-color=rgba(255,255,255,255)"},
      {"border", "0",
       "border-top-width=0px|border-right-width=0px|border-bottom-width=0px|border-left-width=0px|"
       "border-top-color=keyword 0|border-right-color=keyword 0|border-bottom-color=keyword 0|border-left-color=keyword 0"},
      {"border-radius", "5dp", "border-top-left-radius=5dp|border-top-right-radius=5dp|border-bottom-right-radius=5dp|border-bottom-left-radius=5dp"},
      {"background", "#000000", "background-color=rgba(0,0,0,255)"},
      {"flex", "0", "flex-grow=0|flex-shrink=1|flex-basis=0%"},
      {"flex", "1 0 auto", "flex-grow=1|flex-shrink=0|flex-basis=keyword 0"},
      {"flex", "2 100px", "flex-grow=2|flex-shrink=1|flex-basis=100px"},
      {"flex", "none", "flex-grow=0|flex-shrink=0|flex-basis=keyword 0"},
      {"flex", "1 1 1 1", ""},
      {"overflow", "hidden auto", "overflow-x=keyword 1|overflow-y=keyword 2"},
      {"gap", "4px", "row-gap=4px|column-gap=4px"},
      {"width", "10px !important", "width=10px"},
      {"no-such-property", "1px", ""},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the message names
  // the row.
  for (const auto& c : cases) EXPECT_EQ(parse_to_string(c.name, c.value), c.expected) << c.name << ": " << c.value;
}

TEST(PropertyParsing, KeywordNumbersMatchTheirPositions) {
  // Code writes these numbers directly; they must stay put.
  EXPECT_EQ(property_keywords(PropertyId::Display)[13], "table-cell");
  // The index in the list is the number a parsed keyword carries, so a keyword inserted before
  // this one would shift it and the numbers after it.
  EXPECT_EQ(property_keywords(PropertyId::JustifyContent)[5], "space-evenly");
  EXPECT_EQ(property_keywords(PropertyId::AlignItems)[4], "stretch");
  EXPECT_EQ(property_keywords(PropertyId::FlexDirection)[1], "row-reverse");
  EXPECT_EQ(property_keywords(PropertyId::Drag)[2], "drag-drop");
  EXPECT_EQ(property_keywords(PropertyId::TextTransform)[3], "lowercase");
  EXPECT_EQ(property_keywords(PropertyId::PointerEvents)[1], "auto");
  // Property names are looked up without regard to case.
  EXPECT_EQ(property_id("Flex-Grow"), PropertyId::FlexGrow);
  // An inherited property takes the parent's value when no rule sets it; one that is not inherited
  // falls back to its initial value.
  EXPECT_TRUE(property_inherited(PropertyId::Color));
  EXPECT_FALSE(property_inherited(PropertyId::Width));
}

TEST(Colours, KeywordsAndHook) {
  // Registered in mixed case and found below in lower and upper case, so neither side of the
  // lookup depends on case.
  register_colour_keyword("PrimaryL", {167, 191, 241, 255});
  EXPECT_EQ(parse_colour("primaryl"), (Colourb{167, 191, 241, 255}));
  EXPECT_EQ(parse_colour("PRIMARYL"), (Colourb{167, 191, 241, 255}));
  EXPECT_EQ(parse_colour("transparent"), (Colourb{0, 0, 0, 0}));
  // With no hook set, an unknown name is an error. The same name is tried again below once the
  // hook can answer it.
  EXPECT_FALSE(parse_colour("Mystery").has_value());
  // The hook is asked about names the parser does not know itself. It compares with "mystery"
  // while the test passes "Mystery", so it must be handed the name in lower case. Returning
  // nullopt leaves the name unknown.
  set_colour_name_hook([](std::string_view n) -> std::optional<Colourb> {
    if (n == "mystery") return Colourb{1, 2, 3, 4};
    return std::nullopt;
  });
  EXPECT_EQ(parse_colour("Mystery"), (Colourb{1, 2, 3, 4}));
  // An empty function removes the hook. Without this and the next line, later tests in the same
  // process would still see these colours.
  set_colour_name_hook({});
  clear_colour_keywords();
  EXPECT_FALSE(parse_colour("primaryl").has_value());
  // Five hex digits fit none of the accepted lengths, and rgb() needs three channels.
  EXPECT_FALSE(parse_colour("#12345").has_value());
  EXPECT_FALSE(parse_colour("rgb(1,2)").has_value());
}

// A document with a sheet and markup, styled.
struct Styled {
  // The context lives inside the struct, so the document and each element pointer taken from it
  // are good only while the Styled object exists.
  Context ctx{"styles", {400, 300}};
  Document* doc = nullptr;
  // errors may be null, in which case parse problems are not collected.
  Styled(const char* sheet, const char* markup, std::vector<StyleSheetError>* errors = nullptr) {
    doc = ctx.create_document();
    // The name given here is what each StyleSheetError reports as its source.
    doc->set_style_sheet(StyleSheet::parse(sheet, "test.rcss", errors));
    doc->set_inner_markup(markup);
    doc->show();
    // The update computes the styles. It has to come after show(), because an update passes over
    // hidden documents.
    ctx.update();
  }
  // The id must exist in the markup, as the lookup result is used without a check.
  const ComputedValues& of(const char* id) { return doc->get_element_by_id(id)->computed(); }
};

TEST(Cascade, SpecificityThenOrder) {
  Styled s(
      "#x { width: 10px; }\n"
      "div.a.b { width: 20px; height: 1px; }\n"
      "div.a { width: 30px; height: 2px; }\n"
      "div { width: 40px; height: 3px; min-width: 4px; }\n"
      "* { min-width: 5px; max-width: 6px; }\n"
      ".a { max-width: 7px; }\n"
      ".a { max-width: 8px; }\n",
      "<div id='x' class='a b'/><div id='y' class='a'/><div id='z' style='width: 50px'/>");
  // The id rule comes first in the sheet and still beats the three div rules after it: specificity
  // is compared before order.
  EXPECT_EQ(s.of("x").width, Length::px(10));
  // Two classes outweigh one, so div.a.b keeps height at 1px although div.a and div set it later.
  EXPECT_EQ(s.of("x").height, Length::px(1));
  EXPECT_EQ(s.of("x").min_width, Length::px(4));   // type beats universal
  EXPECT_EQ(s.of("x").max_width, Length::px(8));   // later rule of equal weight wins
  // y has only class a, so div.a.b does not match it, and div.a at 30px beats the plain div at
  // 40px.
  EXPECT_EQ(s.of("y").width, Length::px(30));
  EXPECT_EQ(s.of("z").width, Length::px(50));      // local beats every rule
}

TEST(Cascade, SelectorKinds) {
  Styled s(
      "ul li { width: 1px; }\n"
      "ul > li { height: 2px; }\n"
      "[data-x] { min-width: 3px; }\n"
      "[data-x=on] { min-height: 4px; }\n"
      "li:not(.skip) { max-width: 5px; }\n"
      "li:hover { max-height: 6px; }\n"
      "li:hover:not(:active) { opacity: 0.5; }\n"
      "*:before { width: 99px; }\n",
      "<ul><li id='a' data-x='on'/><div><li id='b' class='skip' data-x='off'/></div></ul>");
  EXPECT_EQ(s.of("a").width, Length::px(1));
  EXPECT_EQ(s.of("b").width, Length::px(1));
  // a is a direct child of the ul, while b sits inside a div. Both match "ul li", but only a
  // matches "ul > li".
  EXPECT_EQ(s.of("a").height, Length::px(2));
  EXPECT_TRUE(s.of("b").height.is_auto());
  // [data-x] asks only that the attribute is present, so b matches with the value "off".
  // [data-x=on] compares the value and leaves b out.
  EXPECT_EQ(s.of("b").min_width, Length::px(3));
  EXPECT_EQ(s.of("a").min_height, Length::px(4));
  EXPECT_TRUE(s.of("b").min_height.is_auto());
  EXPECT_EQ(s.of("a").max_width, Length::px(5));
  EXPECT_TRUE(s.of("b").max_width.is_none());
  // The hover rule matches nothing until the pseudo class is set below.
  EXPECT_TRUE(s.of("a").max_height.is_none());

  Element* a = s.doc->get_element_by_id("a");
  a->set_pseudo_class("hover", true);
  // Setting a pseudo class does not change the computed values by itself; they follow at this
  // update.
  s.ctx.update();
  EXPECT_EQ(a->computed().max_height, Length::px(6));
  EXPECT_FLOAT_EQ(a->computed().opacity, 0.5f);
  a->set_pseudo_class("active", true);
  s.ctx.update();
  // With active set, li:hover:not(:active) stops matching and no other rule gives an opacity, so
  // the value returns to its initial 1 instead of keeping 0.5.
  EXPECT_FLOAT_EQ(a->computed().opacity, 1.0f);
}

TEST(Cascade, InheritanceAndUnits) {
  Styled s(
      "body { color: #102030; font-size: 20px; line-height: 1.5; text-align: center; }\n"
      "#p { font-size: 50%; width: 2em; padding-left: 10dp; background-color: red; }\n"
      "#q { line-height: 30px; }\n",
      "<div id='p'><span id='c'>t</span></div><div id='q'><span id='d'/></div>");
  // The ratio changes after Styled has already run an update, so this also checks that lengths in
  // dp are worked out again.
  s.ctx.set_density_independent_pixel_ratio(2.0f);
  s.ctx.update();
  EXPECT_EQ(s.of("c").color, (Colourb{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(s.of("c").text_align, kw::Center);
  // A percentage font size refers to the parent: 50% of the body's 20px is 10px.
  EXPECT_FLOAT_EQ(s.of("p").font_size, 10.0f);
  // An em width uses the element's own font size, so 2em is 2 * 10 = 20px and not 2 * 20 = 40px.
  EXPECT_EQ(s.of("p").width, Length::px(20));
  // Sides are stored as top, right, bottom, left, so index 3 is the left one. 10dp at a ratio of 2
  // is 20px.
  EXPECT_EQ(s.of("p").padding[3], Length::px(20));
  // c inherits a font size of 10px from p, which gives 1.5 * 10 = 15. Inheriting the body's
  // finished line height would give 1.5 * 20 = 30.
  EXPECT_FLOAT_EQ(s.of("c").line_height, 15.0f);  // a number multiplies the child's own size
  EXPECT_FLOAT_EQ(s.of("d").line_height, 30.0f);
  EXPECT_EQ(s.of("c").background_color.a, 0);     // not inherited
  EXPECT_EQ(s.of("p").border_color[0], (Colourb{0x10, 0x20, 0x30, 255}));  // currentcolor
}

TEST(StyleSheetParsing, BadDeclarationSkippedRestKept) {
  // Each of the first four sheet lines holds one thing the parser rejects: a bad value, an unknown
  // property, an @media block and the ~ combinator. The fifth is valid and shows that parsing goes
  // on after them.
  std::vector<StyleSheetError> errors;
  Styled s(
      "/* comment */ #a { width: 10px; height: banana; min-width: 2px }\n"
      "#a { colour: red; }\n"
      "@media screen { #a { width: 99px; } }\n"
      "#a ~ #b { width: 98px; }\n"
      "#b { height: 3px; }\n",
      "<div id='a'/><div id='b'/>", &errors);
  // 10px also shows that the rule inside the @media block was dropped with the block; otherwise
  // its later 99px would win.
  EXPECT_EQ(s.of("a").width, Length::px(10));
  // The declaration after the bad one is still read, even without a closing semicolon.
  EXPECT_EQ(s.of("a").min_width, Length::px(2));
  EXPECT_TRUE(s.of("a").height.is_auto());
  EXPECT_EQ(s.of("b").height, Length::px(3));
  EXPECT_TRUE(s.of("b").width.is_auto());
  // ASSERT stops the test here, because the lines below index errors up to 3.
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0].line, 1);
  EXPECT_EQ(errors[1].line, 2);
  EXPECT_EQ(errors[2].line, 3);
  EXPECT_EQ(errors[3].line, 4);
  EXPECT_EQ(errors[0].source, "test.rcss");
  // The message quotes the rejected value, so the author of a sheet can find it.
  EXPECT_NE(errors[0].message.find("banana"), std::string::npos);
}

TEST(StyleSheetParsing, CombineKeepsBothAndLaterWins) {
  auto base = StyleSheet::parse("div { width: 1px; height: 1px; }");
  auto mine = StyleSheet::parse("div { width: 2px; }");
  // combine returns a separate sheet with the argument's rules after its own, and base still has
  // its single rule afterwards.
  auto both = base->combine(*mine);
  EXPECT_EQ(both->rules().size(), 2u);
  EXPECT_EQ(base->rules().size(), 1u);
  Context ctx("c", {100, 100});
  Document* d = ctx.create_document();
  d->set_style_sheet(both);
  Element* e = d->append_child(d->create_element("div"));
  d->show();
  ctx.update();
  // Both rules have the same weight, so the one from mine wins for width, while height is set only
  // by base.
  EXPECT_EQ(e->computed().width, Length::px(2));
  EXPECT_EQ(e->computed().height, Length::px(1));
}

TEST(Documents, LoadHookRunsForEveryNewDocument) {
  int calls = 0;
  auto base = StyleSheet::parse("span { width: 7px; }");
  // The lambda holds references to calls and base, so it has to be removed before either goes out
  // of scope.
  const int h = add_document_load_hook([&](Document& d) {
    ++calls;
    // The hook's sheet is the argument of combine, so its rules come last and win over document
    // rules of equal weight.
    d.set_style_sheet(d.style_sheet()->combine(*base));
  });
  Context ctx("c", {100, 100});
  Document* d = ctx.load_document_from_markup("<style>span { height: 3px; }</style><body><span id='s'/></body>", "/ui/assets/x.rml");
  Document* e = ctx.create_document();
  remove_document_load_hook(h);
  ctx.create_document();
  // Loading from markup and creating an empty document each ran the hook once. The third document
  // was created after the removal and is not counted.
  EXPECT_EQ(calls, 2);
  d->show();
  ctx.update();
  // 7px comes from the hook's sheet and 3px from the style element in the markup, so neither
  // replaced the other.
  EXPECT_EQ(d->get_element_by_id("s")->computed().width, Length::px(7));
  EXPECT_EQ(d->get_element_by_id("s")->computed().height, Length::px(3));
  // A relative path is resolved against the directory of the document's own path. A path that
  // starts with "?" is returned unchanged.
  EXPECT_EQ(d->resolve_path("icons/a.svg"), "/ui/assets/icons/a.svg");
  EXPECT_EQ(d->resolve_path("?/mods/x/thumb"), "?/mods/x/thumb");
  EXPECT_EQ(e->style_sheet()->rules().size(), 1u);
}

}  // namespace

namespace {

// The UI's base sheet: every rule and declaration in it must parse.
const char* kBaseSheet = R"(body {
  width: 100%;
  height: 100%;
  color: Text;
  font-size: 20dp;
  letter-spacing: 0dp;
  line-height: 20dp;
  font-style: normal;
  font-weight: 400;
  font-family: "chiaro";
}

*, *:before, *:after {
  box-sizing: border-box;
}

div, p, h1 { display: block; }

em { font-style: italic; }
strong { font-weight: bold; }
select { text-align: left; }

p { text-align: left; }

input.text,
input.password,
select,
textarea {
  height: auto;
}

input.radio {
  flex: 0;
  width: 0dp;
  nav-up: auto;
  nav-right: auto;
  nav-down: auto;
  nav-left: auto;
  tab-index: auto;
  focus: auto;
}

scrollbarvertical, scrollbarhorizontal {
  margin: 0;
  border: 0;
}
scrollbarvertical slidertrack, scrollbarhorizontal slidertrack {
  background: PrimaryL;
  opacity: 0.05;
}
scrollbarvertical sliderbar, scrollbarhorizontal sliderbar {
  border-radius: 5dp;
  background: PrimaryL;
  opacity: 0.1;
}
scrollbarvertical sliderbar:hover:not(:active), scrollbarhorizontal sliderbar:hover:not(:active) {
  opacity: 0.2;
}
scrollbarvertical sliderbar:active, scrollbarhorizontal sliderbar:active {
  opacity: 0.3;
}
scrollbarvertical sliderarrowdec, scrollbarvertical sliderarrowinc, scrollbarhorizontal sliderarrowdec, scrollbarhorizontal sliderarrowinc {
  width: 0;
  height: 0;
}

scrollbarvertical {
  width: 12dp;
}
scrollbarvertical slidertrack {
  width: 12dp;
}
scrollbarvertical sliderbar {
  width: 12dp;
}
)";

TEST(StyleSheetParsing, BaseSheetParsesCleanly) {
  // The sheet names both colours, so they must be registered before it is parsed; an unknown
  // colour name is a parse error.
  register_colour_keyword("Text", {242, 242, 242, 255});
  register_colour_keyword("PrimaryL", {167, 191, 241, 255});
  std::vector<StyleSheetError> errors;
  auto sheet = StyleSheet::parse(kBaseSheet, "tarvoui base styles", &errors);
  // Each parse error becomes a failure of its own, with its line in the sheet, before the rule
  // count is compared.
  for (const auto& e : errors) ADD_FAILURE() << e.line << ": " << e.message;
  EXPECT_EQ(sheet->rules().size(), 33u);  // one rule per selector of each list

  Context ctx("b", {1920, 1080});
  // At this ratio the sheet's 20dp font becomes 40px and its 12dp scroll bar becomes 24px, as
  // checked below.
  ctx.set_density_independent_pixel_ratio(2.0f);
  Document* d = ctx.create_document();
  d->set_style_sheet(sheet);
  // The 500px child overflows the 50px list, so overflow-y: auto has to bring up the vertical bar.
  d->set_inner_markup("<div id='list' style='height: 50px; overflow-y: auto'><div style='height: 500px'/></div>");
  d->show();
  ctx.update();
  Element* list = d->get_element_by_id("list");
  EXPECT_EQ(d->computed().color, (Colourb{242, 242, 242, 255}));
  EXPECT_FLOAT_EQ(d->computed().font_size, 40.0f);
  EXPECT_EQ(d->computed().font_family, "chiaro");
  EXPECT_TRUE(list->scroll().vertical_bar);
  EXPECT_FLOAT_EQ(list->scroll().bar_width, 24.0f);
  EXPECT_EQ(list->computed().box_sizing, kw::BorderBox);
  clear_colour_keywords();
}

}  // namespace

namespace {

// Only marked subtrees are styled again, yet every change still reaches what it affects.
TEST(Cascade, PartialRestyleReachesDescendantsAndMovedElements) {
  // The rules use ancestors on purpose: the class changes on one element while the value to check
  // is on a span below it.
  Styled s(".on span { width: 5px; } .other > span { height: 7px; } div { color: #010203; } .red { color: #ff0000; }",
           "<div id='a'><p><span id='s'/></p></div><div id='b' class='other'></div><div id='c'><span id='t'/></div>");
  EXPECT_TRUE(s.of("s").width.is_auto());
  s.doc->get_element_by_id("a")->set_class("on", true);
  s.ctx.update();
  EXPECT_EQ(s.of("s").width, Length::px(5));
  // t has no ancestor with class on, so the change on a must not reach it.
  EXPECT_TRUE(s.of("t").width.is_auto());
  // Inherited values follow a restyled ancestor.
  s.doc->get_element_by_id("c")->set_class("red", true);
  s.ctx.update();
  // No rule sets a colour on the span. On c the class rule beats the div rule, and t inherits the
  // result.
  EXPECT_EQ(s.of("t").color, (Colourb{255, 0, 0, 255}));
  EXPECT_EQ(s.of("s").color, (Colourb{1, 2, 3, 255}));
  // A moved element is styled for its new place.
  Element* span = s.doc->get_element_by_id("s");
  // remove_child hands over ownership. Keeping the pointer in owned is what keeps span alive until
  // it is appended again.
  auto owned = span->parent()->remove_child(span);
  s.doc->get_element_by_id("b")->append_child(std::move(owned));
  s.ctx.update();
  // Under b the span has lost its .on ancestor and gained an .other parent, so the 5px width goes
  // and the 7px height comes.
  EXPECT_TRUE(s.of("s").width.is_auto());
  EXPECT_EQ(s.of("s").height, Length::px(7));
  // A new sheet restyles everything.
  s.doc->set_style_sheet(StyleSheet::parse("span { height: 9px; }"));
  s.ctx.update();
  EXPECT_EQ(s.of("s").height, Length::px(9));
  EXPECT_EQ(s.of("t").height, Length::px(9));
}

}  // namespace

namespace {

// A restyle follows the paths to marked elements at any depth and styles their subtrees again;
// elements elsewhere keep their values (a stale value planted in one stays).
TEST(Cascade, RestyleVisitsOnlyMarkedSubtreesAndTheirPaths) {
  // The three rows lie in separate branches, s3 several levels down, so a hover on one row can be
  // told apart from its effect on the others.
  Styled s(".row:hover span { width: 5px; } span { width: 1px; }",
           "<div id='r1' class='row'><p><span id='s1'/></p></div>"
           "<div id='r2' class='row'><p><span id='s2'/></p></div>"
           "<div><div><div id='deep' class='row'><span id='s3'/></div></div></div>");
  Element* s2 = s.doc->get_element_by_id("s2");
  // No rule sets height, so a restyle of s2 would put it back to auto. The planted 99px therefore
  // works as a marker for whether s2 was visited.
  s2->computed_mutable().height = Length::px(99);  // stale on purpose: a visit would reset it
  s.doc->get_element_by_id("r1")->set_pseudo_class("hover", true);
  s.doc->get_element_by_id("deep")->set_pseudo_class("hover", true);
  s.ctx.update();
  EXPECT_EQ(s.of("s1").width, Length::px(5));
  EXPECT_EQ(s.of("s3").width, Length::px(5));
  EXPECT_EQ(s.of("s2").height, Length::px(99)) << "an unmarked subtree was styled again";
  // Unmarked again: the same paths, nothing else.
  s.doc->get_element_by_id("r1")->set_pseudo_class("hover", false);
  s.ctx.update();
  // Without the hover only the plain span rule matches s1. The row above s3 is still hovered and
  // keeps its 5px.
  EXPECT_EQ(s.of("s1").width, Length::px(1));
  EXPECT_EQ(s.of("s3").width, Length::px(5));
  EXPECT_EQ(s.of("s2").height, Length::px(99));
  // A whole restyle still reaches everything.
  s.ctx.invalidate_all();
  s.ctx.update();
  // The marker is gone, which shows that this update did visit s2.
  EXPECT_TRUE(s.of("s2").height.is_auto());
}

// Elements that ask for updates get on_update wherever they are; the update skips the rest,
// and counts follow elements that move or leave.
struct Ticking : Element {
  // Updates are requested before the element has a parent, so the request must be carried into the
  // ancestors' counts when it is appended.
  explicit Ticking(int* ticks) : Element("ticking"), ticks_(ticks) { request_updates(); }
  void on_update() override { ++*ticks_; }
  // Not owned; the counter must outlive each update that reaches this element.
  int* ticks_;
};

TEST(Updates, OnlyElementsThatAskAreUpdatedAndCountsFollowMoves) {
  Styled s("", "<div id='a'><div id='b'/></div><div id='c'/>");
  int ticks = 0;
  Element* b = s.doc->get_element_by_id("b");
  Element* t = b->append_child(std::make_unique<Ticking>(&ticks));
  // The count covers the whole subtree, so the document already sees the element three levels
  // down, before any update.
  EXPECT_EQ(s.doc->update_subtree_count(), 1u);
  s.ctx.update();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(s.doc->get_element_by_id("c")->update_subtree_count(), 0u);
  auto owned = b->remove_child(t);
  // The counts drop as soon as the element is removed, without waiting for an update.
  EXPECT_EQ(s.doc->update_subtree_count(), 0u);
  s.ctx.update();
  EXPECT_EQ(ticks, 1) << "a removed element was updated";
  s.doc->get_element_by_id("c")->append_child(std::move(owned));
  EXPECT_EQ(s.doc->get_element_by_id("c")->update_subtree_count(), 1u);
  EXPECT_EQ(s.doc->get_element_by_id("a")->update_subtree_count(), 0u);
  s.ctx.update();
  EXPECT_EQ(ticks, 2);
}

}  // namespace

namespace {

// Builds depth nested divs with the id on the innermost one. A depth of 2 and the id "in" give
// <div><div id='in'></div></div>; a depth of 0 gives an empty string.
std::string nested_divs(int depth, const char* innermost_id) {
  std::string markup;
  for (int i = 0; i < depth; ++i) markup += i + 1 == depth ? std::string("<div id='") + innermost_id + "'>" : "<div>";
  for (int i = 0; i < depth; ++i) markup += "</div>";
  return markup;
}

}  // namespace

// Child and descendant combinators mixed: whether the innermost element matches.
TEST(Cascade, CombinatorChainsMatchAsWritten) {
  // The path to d is span, div a, p, div c, div d. "span > div div" matches only if the search
  // goes past c, whose parent is the p, and tries a. "span > div > div" fails because c is the
  // only possible parent, and "div div div div" fails because the path has just three divs.
  const char* markup = "<span id='s'><div id='a'><p id='b'><div id='c'><div id='d'/></div></p></div></span>";
  const struct {
    const char* selector;
    bool matches;
  } cases[] = {
      {"span div", true},
      {"span > div div", true},
      {"span > div > div", false},
      {"div > p > div > div", true},
      {"span div > div", true},
      {"span > div p > div > div", true},
      {"span > div > p > div > div", true},
      {"span > p div", false},
      {"div div div", true},
      {"div div div div", false},
      {"p > div div", true},
      {"div > div p div", false},
      {"p div > p", false},
      {"span span div", false},
  };
  for (const auto& c : cases) {
    const std::string sheet = std::string(c.selector) + " { width: 7px; }";
    // Each selector gets a document of its own, so a match cannot come from another row's rule.
    Styled s(sheet.c_str(), markup);
    EXPECT_EQ(s.of("d").width == Length::px(7), c.matches) << c.selector;
  }
}

// Descendant parts over a deep tree: each ancestor is tried once per part, not once per path
// through the ancestors (that took minutes for five parts over 200 levels).
TEST(Cascade, DescendantChainsOverDeepTreesStayCheap) {
  const std::string deep = nested_divs(200, "in");
  // There is no span, so the search can never succeed and has to run out of options. For the
  // innermost div alone there are about 63 million ways to pick four of its 199 div ancestors.
  Styled none("span div div div div div { width: 7px; }", deep.c_str());
  EXPECT_TRUE(none.of("in").width.is_auto());
  const std::string topped = "<span>" + deep + "</span>";
  // With a span on top both selectors match. The second mixes in child steps, so remembered
  // failures must not hide a match that starts from a different ancestor.
  Styled some("span div div div div div { width: 7px; } span > div > div div > div div { height: 3px; }",
              topped.c_str());
  EXPECT_EQ(some.of("in").width, Length::px(7));
  EXPECT_EQ(some.of("in").height, Length::px(3));
}
