/*
 * Checks the widgets on two levels: the properties a widget stores in its own style, and the
 * values that reach the engine element under it. Widgets are created under the root of a context
 * the fixture keeps open, then driven by handing events straight to handle_event, with no input
 * system in between. Text and focus ring changes are checked after process_updates, and boxes and
 * computed values only after a layout pass, for which the tests close the context and open it
 * again. The pulse colour functions are pure and are tested without a fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvoui/color_element.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/theme.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace tarvoui;
using engine::PropertyId;

// The fixture opens ctx before the test body and closes it afterwards, so a test that closes it
// for a layout must open it again before it ends.
class Widgets : public uitest::OpenContextFixture {};

// Finds a property set on this style itself and returns null if it was never set, which lets tests
// tell unset from zero. The pointer leads into the style's own map, so use it before changing the
// style.
const engine::Property* prop(const Style& s, PropertyId id) {
  auto it = s.properties().find(id);
  return it == s.properties().end() ? nullptr : &it->second;
}
// Returns -1 for a property that is missing, not in dp or not a number. No expected size here is
// negative, so a value in the wrong unit fails the comparison instead of passing by its number
// alone.
float dp_of(const Style& s, PropertyId id) {
  const engine::Property* p = prop(s, id);
  if (p == nullptr || p->unit != engine::Unit::Dp || p->as_number() == nullptr) return -1.0f;
  return *p->as_number();
}
// The fallback colour is a marker for a missing property. Its alpha of 4 matches none of the
// alphas the tests expect, so an unset colour cannot pass for a transparent one.
engine::Colourb colour_of(const Style& s, PropertyId id) {
  const engine::Property* p = prop(s, id);
  return p != nullptr && p->as_colour() != nullptr ? *p->as_colour() : engine::Colourb{1, 2, 3, 4};
}
// Replaces the theme colour's alpha rather than scaling it, so the alphas in the tables below are
// final values from 0 to 255.
engine::Colourb theme(ThemeColor c, std::uint8_t alpha) {
  engine::Colourb out = get_theme_color(c);
  out.a = alpha;
  return out;
}

TEST_F(Widgets, LabelStylesPickTheirTypographyRows) {
  struct Case {
    LabelStyle style;
    float size;
    float spacing;
  };
  const Case cases[] = {
      {LabelStyle::Small, 18, 2.52f}, {LabelStyle::Normal, 20, 0}, {LabelStyle::Large, 28, 3.08f}, {LabelStyle::Huge, 36, 2.52f}};
  for (const Case& c : cases) {
    Label* l = ctx.create_element<Label>(root(), std::string("x"), c.style);
    EXPECT_FLOAT_EQ(dp_of(*l, PropertyId::FontSize), c.size);
    // Line height follows the font size in every row, so the table has no column for it.
    EXPECT_FLOAT_EQ(dp_of(*l, PropertyId::LineHeight), c.size);
    EXPECT_NEAR(dp_of(*l, PropertyId::LetterSpacing), c.spacing, 1e-4);
  }
  // A style value of 4 leaves the font properties unset; it does not fall back to Normal.
  Label* none = ctx.create_element<Label>(root(), std::string("x"), static_cast<LabelStyle>(4));
  EXPECT_EQ(prop(*none, PropertyId::FontSize), nullptr);
  EXPECT_EQ(prop(*none, PropertyId::FontWeight), nullptr);
  // Row 7 looks the same as Normal.
  Label* row7 = ctx.create_element<Label>(root(), std::string_view("x"), std::size_t{7});
  Label* normal = ctx.create_element<Label>(root(), std::string("x"), LabelStyle::Normal);
  // With equal counts, walking the properties of one label is enough to notice an extra one on the
  // other. Display is left out of the value comparison.
  EXPECT_EQ(row7->properties().size(), normal->properties().size());
  for (const auto& [id, p] : normal->properties()) {
    if (id == PropertyId::Display) continue;
    ASSERT_NE(prop(*row7, id), nullptr);
    EXPECT_TRUE(prop(*row7, id)->same_value(p));
  }
}

TEST_F(Widgets, LabelTextIsLiteralAndIconsTakeNoText) {
  Label* l = ctx.create_element<Label>(root(), std::string("a<b>&\"c\"\nd"), LabelStyle::Normal);
  ctx.process_updates();
  ASSERT_NE(l->base(), nullptr);
  // Markup characters come through as plain text, while the newline adds no character to the text
  // content: "c" is followed directly by d.
  EXPECT_EQ(l->base()->text_content(), "a<b>&\"c\"d");

  Svg* svg = ctx.create_element<Svg>(root(), "icons/Reset.svg");
  Image* img = ctx.create_element<Image>(root(), "?/mod_api/7");
  svg->set_text("text");
  img->set_text("text");
  ctx.process_updates();
  EXPECT_EQ(svg->base()->text_content(), "");
  EXPECT_EQ(*svg->base()->get_attribute("src"), "icons/Reset.svg");
  EXPECT_EQ(*img->base()->get_attribute("src"), "?/mod_api/7");
  // The generated id starts with ImageView although the class is called Image, so code that looks
  // up ids by prefix must use that name.
  EXPECT_TRUE(img->get_id().starts_with("ImageView-")) << img->get_id();
  EXPECT_TRUE(svg->get_id().starts_with("Svg-"));
}

TEST_F(Widgets, ButtonSizesSetPaddingHeightAndLabel) {
  struct Case {
    std::uint32_t size;
    float padding;
    float height;
    float label_size;
  };
  // Each height is the size less 2.2, for example 72 gives 69.8. Padding does not shrink steadily
  // with size: 48 and 32 share 9.8, and only the label gets smaller.
  const Case cases[] = {{48, 9.8f, 45.8f, 20}, {72, 21.8f, 69.8f, 28}, {32, 9.8f, 29.8f, 18}};
  for (const Case& c : cases) {
    Button* b = ctx.create_element<Button>(root(), "Go", ButtonStyle::Primary, c.size);
    EXPECT_NEAR(dp_of(*b, PropertyId::PaddingLeft), c.padding, 1e-4) << c.size;
    EXPECT_NEAR(dp_of(*b, PropertyId::PaddingRight), c.padding, 1e-4);
    EXPECT_NEAR(dp_of(*b, PropertyId::Height), c.height, 1e-4);
    EXPECT_NEAR(dp_of(*b, PropertyId::MaxHeight), c.height, 1e-4);
    ASSERT_NE(b->get_label(), nullptr);
    EXPECT_FLOAT_EQ(dp_of(*b->get_label(), PropertyId::FontSize), c.label_size);
    // Focus ring first, label second.
    ASSERT_EQ(b->get_children().size(), 2u);
    EXPECT_EQ(b->get_children()[0]->get_type_name(), "FocusBorder");
  }
}

// Resting, hovered and hovered-while-disabled colours of the text button per style.
TEST_F(Widgets, ButtonColoursFollowStyle) {
  struct Case {
    ButtonStyle style;
    ThemeColor colour;
    int rest_border, rest_bg, hover_border, hover_bg, hover_disabled_border, hover_disabled_bg;
  };
  // The numbers are alphas on the row's theme colour. Each hovered and disabled alpha is the
  // hovered one divided by four and cut to a whole number: 255 gives 63, 77 gives 19 and 26 gives
  // 6.
  const Case cases[] = {
      {ButtonStyle::Primary, ThemeColor::Primary, 204, 13, 255, 77, 63, 19},
      {ButtonStyle::Danger, ThemeColor::Danger, 204, 13, 255, 77, 63, 19},
      {ButtonStyle::Tertiary, ThemeColor::Elevated, 204, 13, 255, 26, 63, 6},
      {ButtonStyle::Plain, ThemeColor::Elevated, 0, 0, 26, 26, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    Button* b = ctx.create_element<Button>(root(), "Go", c.style, 72);
    EXPECT_EQ(colour_of(*b, PropertyId::BorderTopColor), theme(c.colour, c.rest_border));
    EXPECT_EQ(colour_of(*b, PropertyId::BackgroundColor), theme(c.colour, c.rest_bg));
    b->handle_event(Event::hover(true));
    EXPECT_TRUE(b->has_style_name("hover"));
    // Hover colours are read from the engine element, where the active named style has been
    // applied. The resting checks above read the button's own style instead. No process_updates is
    // needed between the event and this check.
    EXPECT_EQ(*b->base()->get_local_property(PropertyId::BackgroundColor)->as_colour(), theme(c.colour, c.hover_bg));
    EXPECT_EQ(*b->base()->get_local_property(PropertyId::BorderTopColor)->as_colour(), theme(c.colour, c.hover_border));
    // Hover is ended before disabling so that the next hover event starts from a clear state and
    // shows that a disabled button ignores it.
    b->handle_event(Event::hover(false));
    b->set_enabled(false);
    b->handle_event(Event::hover(true));
    EXPECT_FALSE(b->has_style_name("hover")) << "a disabled button is never hovered";
    // Hover-while-disabled, applied directly as the pair would be.
    b->set_style_enabled("hover", true);
    EXPECT_EQ(*b->base()->get_local_property(PropertyId::BackgroundColor)->as_colour(),
              theme(c.colour, c.hover_disabled_bg));
    EXPECT_EQ(*b->base()->get_local_property(PropertyId::BorderTopColor)->as_colour(),
              theme(c.colour, c.hover_disabled_border));
  }
}

TEST_F(Widgets, PressedCallbacksRunInOrderOnlyWhileEnabled) {
  std::vector<int> calls;
  Button* b = ctx.create_element<Button>(root(), "Go");
  b->add_pressed_callback([&] { calls.push_back(1); });
  b->add_pressed_callback([&] { calls.push_back(2); });
  b->handle_event(Event::click(1, 1));
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  b->set_enabled(false);
  b->handle_event(Event::click(1, 1));
  // Still the two calls from the first click; the click on the disabled button added none.
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(*b->base()->get_local_property(PropertyId::Focus)->as_keyword(), 0) << "disabled buttons take no focus";
  b->set_enabled(true);
  EXPECT_EQ(*b->base()->get_local_property(PropertyId::Focus)->as_keyword(), 1);
  // An empty callback is accepted when added and throws only when a click reaches it. This step
  // comes last because the callback stays in the list and later clicks on the button would throw
  // too.
  b->add_pressed_callback(nullptr);
  EXPECT_THROW(b->handle_event(Event::click(1, 1)), std::bad_function_call);
}

TEST_F(Widgets, IconAndPillButtonGeometry) {
  IconButton* small = ctx.create_element<IconButton>(root(), "icons/Reset.svg", ButtonStyle::Primary, 20);
  // The icon does not scale in proportion to the button: size 20 gives 16 and size 72 gives 40.
  EXPECT_FLOAT_EQ(dp_of(*small->get_icon(), PropertyId::Width), 16);
  IconButton* big = ctx.create_element<IconButton>(root(), "icons/Reset.svg", ButtonStyle::Primary, 72);
  EXPECT_FLOAT_EQ(dp_of(*big->get_icon(), PropertyId::Width), 40);

  PillButton* pill = ctx.create_element<PillButton>(root(), "", "icons/Reset.svg", ButtonStyle::Primary, 32);
  ASSERT_NE(pill->get_icon(), nullptr);
  EXPECT_FLOAT_EQ(dp_of(*pill->get_icon(), PropertyId::Height), 12);
  EXPECT_FLOAT_EQ(dp_of(*pill, PropertyId::PaddingLeft), 6);
  EXPECT_EQ(pill->get_label(), nullptr);

  PillButton* text_only = ctx.create_element<PillButton>(root(), "Mods", "", ButtonStyle::Tertiary, 56);
  EXPECT_EQ(text_only->get_icon(), nullptr);
  ASSERT_NE(text_only->get_label(), nullptr);
  // The left margin is the gap between icon and label, so it is set only when the pill has both;
  // the pill with both, further down, gets 8.
  EXPECT_EQ(prop(*text_only->get_label(), PropertyId::MarginLeft), nullptr);
  // A Tertiary pill uses Text, where a Tertiary button uses Elevated.
  EXPECT_EQ(colour_of(*text_only, PropertyId::BackgroundColor), theme(ThemeColor::Text, 13));

  PillButton* both = ctx.create_element<PillButton>(root(), "Mods", "icons/Reset.svg", ButtonStyle::Primary, 56);
  EXPECT_FLOAT_EQ(dp_of(*both->get_label(), PropertyId::MarginLeft), 8);

  // Focus recolours the icon.
  both->handle_event(Event::focus(true));
  EXPECT_EQ(colour_of(*both->get_icon(), PropertyId::ImageColor), get_theme_color(ThemeColor::Text));
  both->handle_event(Event::focus(false));
  EXPECT_EQ(colour_of(*both->get_icon(), PropertyId::ImageColor), get_theme_color(ThemeColor::TextDim));
}

TEST_F(Widgets, ClickableReportsLeftPressesAndDrags) {
  std::vector<std::string> log;
  Clickable* c = ctx.create_element<Clickable>(root(), true);
  c->add_pressed_callback([&](float x, float y) { log.push_back("press " + std::to_string(int(x)) + "," + std::to_string(int(y))); });
  c->add_dragged_callback([&](float x, float, DragPhase p) {
    log.push_back("drag " + std::to_string(int(x)) + " " + std::to_string(static_cast<int>(p)));
  });
  // Neither a right press nor a left release counts as a press. Only the third event, left and
  // down, is logged.
  c->handle_event(Event::mouse_button(3, 4, MouseButton::Right, true));
  c->handle_event(Event::mouse_button(3, 4, MouseButton::Left, false));
  c->handle_event(Event::mouse_button(3, 4, MouseButton::Left, true));
  c->handle_event(Event::drag(5, 6, DragPhase::Move));
  c->set_enabled(false);
  c->handle_event(Event::mouse_button(3, 4, MouseButton::Left, true));
  c->handle_event(Event::hover(true));
  EXPECT_FALSE(c->has_style_name("hover"));
  // The drag entry holds x and the numeric phase, where Move is 2. The left press sent after
  // disabling leaves no entry.
  EXPECT_EQ(log, (std::vector<std::string>{"press 3,4", "drag 5 2"}));
}

TEST(PulseColour, TriangleBetweenSecondaryLAndSecondary) {
  const std::uint32_t light = pack_color(get_theme_color(ThemeColor::SecondaryL));
  const std::uint32_t dark = pack_color(get_theme_color(ThemeColor::Secondary));
  EXPECT_EQ(pulse_color_at(0, 750), light);
  // One full period leads from light to dark and back, so the darkest point is at half of it: 375
  // of 750.
  EXPECT_EQ(pulse_color_at(750, 750), light);
  EXPECT_EQ(pulse_color_at(375, 750), dark);
  // Time wraps at the period: 1875 is two full periods of 750 plus 375, which is the dark point
  // again.
  EXPECT_EQ(pulse_color_at(1500 + 375, 750), dark);
  EXPECT_EQ(pulse_color_at(10, 0), light) << "a zero period does not divide by zero";
  EXPECT_EQ(lerp_color(0x00000000u, 0xff804020u, 1.0f), 0xff804020u);
  // Each channel is blended separately, alpha included, and rounded down: half of 0xff is 127.5,
  // which becomes 0x7f.
  EXPECT_EQ(lerp_color(0x00000000u, 0xff804020u, 0.5f), 0x7f402010u);
}

TEST_F(Widgets, BordersSitInsideOrAroundTheirParent) {
  ctx.close();
  engine_->set_density_independent_pixel_ratio(10.0f);  // 1 dp = 10 px, so 1.1 dp is 11 px
  ctx.open();
  Container* box = ctx.create_element<Container>(root(), FlexDirection::Column, JustifyContent::Center);
  box->set_position(Position::Relative);
  box->set_width(100, Unit::Px);
  box->set_height(100, Unit::Px);
  PseudoBorder* inside = ctx.create_element<PseudoBorder>(box, true, 0.0f, 0.0f);
  FocusBorder* wide = ctx.create_element<FocusBorder>(box, true);
  FocusBorder* narrow = ctx.create_element<FocusBorder>(box, false);
  EXPECT_NEAR(dp_of(*inside, PropertyId::BorderTopWidth), 1.1f, 1e-5);
  EXPECT_EQ(*inside->base()->get_local_property(PropertyId::PointerEvents)->as_keyword(), 0);
  ctx.close();
  layout(ctx);
  ctx.open();
  struct Box {
    float x, right;
  };
  auto box_of = [](Element* e) {
    const float x = e->base()->absolute_left();
    return Box{x, x + e->base()->box().size.x};
  };
  const Box b = box_of(box), in = box_of(inside), w = box_of(wide), n = box_of(narrow);
  // At 10 px per dp the expected distances read directly as dp: 11 px is 1.1, 66 px is 6.6 for the
  // wide ring and 44 px is 4.4 for the narrow one. The large ratio keeps these small offsets far
  // above the tolerance.
  EXPECT_NEAR(in.x - b.x, 11.0f, 0.01f);
  EXPECT_NEAR(b.x - w.x, 66.0f, 0.01f);
  EXPECT_NEAR(b.x - n.x, 44.0f, 0.01f);
  // The right edge lies as far out as the left, so the ring is wider than its parent on both sides
  // and not merely shifted.
  EXPECT_NEAR(w.right - b.right, 66.0f, 0.01f);

  // An unfocused parent keeps the ring transparent, yet the ring keeps updating.
  ctx.process_updates();
  EXPECT_EQ(colour_of(*wide, PropertyId::BorderTopColor).a, 0);
  // The ring follows the parent's focus style, not an event of its own, and picks up the change at
  // the next process_updates.
  box->set_style_enabled("focus", true);
  ctx.process_updates();
  const engine::Colourb pulsing = colour_of(*wide, PropertyId::BorderTopColor);
  // Only alpha is compared, because the colour itself changes with time while the ring pulses.
  EXPECT_EQ(pulsing.a, 255);
}

TEST_F(Widgets, ScrollContainerScrollsOnlyItsDirection) {
  struct Case {
    std::uint32_t direction;
    bool x, y;
  };
  // Direction 2 sets neither overflow property, yet the container still gets its width, so an
  // unhandled value gives a plain box that does not scroll.
  for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{2, false, false}}) {
    auto* s = ctx.create_element<ScrollContainer>(root(), static_cast<ScrollDirection>(c.direction));
    EXPECT_EQ(prop(*s, PropertyId::OverflowX) != nullptr, c.x) << c.direction;
    EXPECT_EQ(prop(*s, PropertyId::OverflowY) != nullptr, c.y) << c.direction;
    EXPECT_NE(prop(*s, PropertyId::Width), nullptr);
  }
}

TEST_F(Widgets, ColourElementTakesThemeColourOfItsAttribute) {
  // The tag has to be registered before the text is parsed into elements, so this comes before
  // queue_text.
  register_color_element();
  Label* l = ctx.create_element<Label>(root(), LabelStyle::Normal);
  // Unlike the label text tested above, queue_text reads its string as markup, so the tags become
  // child elements.
  l->queue_text("<tarvo-color warning>Hot</tarvo-color> <tarvo-color info>Cold</tarvo-color>");
  ctx.process_updates();
  ctx.close();
  layout(ctx);
  ctx.open();
  ASSERT_EQ(l->base()->child_count() >= 2, true);
  std::vector<engine::Element*> colours;
  // The children are filtered by tag because the space between the two coloured words may be a
  // child of its own, which would shift fixed indices.
  for (std::size_t i = 0; i < l->base()->child_count(); ++i) {
    if (l->base()->child(i)->tag() == "tarvo-color") colours.push_back(l->base()->child(i));
  }
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[0]->computed().color, get_theme_color(ThemeColor::Warning));
  // The second colour is only required to differ from Warning, which is enough to show that each
  // element reads its own attribute instead of sharing one result.
  EXPECT_NE(colours[1]->computed().color, get_theme_color(ThemeColor::Warning));
  EXPECT_EQ(colours[0]->computed().display, engine::kw::Inline);
}

}  // namespace
