/*
 * Checks how style setters turn their arguments into entries of a property map, and how a style
 * remembers state between calls. A table runs one setter at a time on a fresh style and compares
 * the complete map. The other two tests call several setters on one style, where the result
 * depends on earlier calls: which display value returns after hiding, and how transform parts
 * replace one another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tarvoui/style.hpp"

namespace {

using namespace tarvoui;
using engine::Property;
using engine::PropertyId;
namespace E = engine;

// One entry the style must hold after the setter has run. The value includes its unit, so 8dp and
// 8px count as different.
struct Expect {
  PropertyId id;
  Property value;
};

// Enumerated properties are stored as keyword numbers, so the tables expect the number and not the
// enumerator. These numbers are part of what is tested: row-reverse is 1 and column is 2, for
// example.
Property kwp(int k) { return Property::keyword(k); }

// One row of the setter table. An empty expect list is a real check: it says the setter must leave
// a fresh style without properties.
struct SetterCase {
  const char* name;
  std::function<void(Style&)> set;
  std::vector<Expect> expect;  // the whole map afterwards
};

TEST(Style, SettersStoreTheseProperties) {
  // The border colour row captures this by reference, so it has to be declared before the table
  // and outlive the loop that runs it.
  const E::Colourb red{255, 0, 0, 255};
  // Values outside an enumeration are handled in two ways. Visibility, position, flex direction,
  // font style, pointer events and navigation direction store nothing, while justify, align,
  // display, white space, drag and tab index fall back to a fixed keyword. Margin, inset, border
  // colour, overflow, gap and flex are written as their separate properties. Theme alpha -1 keeps
  // the palette's own alpha; otherwise the low byte counts, so 0x1FF gives 255. Font weight keeps
  // 16 bits, so 0x10000 + 700 gives 700.
  const SetterCase cases[] = {
      {"visibility hidden", [](Style& s) { s.set_visibility(Visibility::Hidden); }, {{PropertyId::Visibility, kwp(1)}}},
      {"visibility 2 changes nothing", [](Style& s) { s.set_visibility(Visibility(2)); }, {}},
      {"position absolute", [](Style& s) { s.set_position(Position::Absolute); }, {{PropertyId::Position, kwp(2)}}},
      {"position relative", [](Style& s) { s.set_position(Position::Relative); }, {{PropertyId::Position, kwp(1)}}},
      {"position 2 changes nothing", [](Style& s) { s.set_position(Position(2)); }, {}},
      {"width 50%", [](Style& s) { s.set_width(50, Unit::Percent); }, {{PropertyId::Width, Property(50, E::Unit::Percent)}}},
      {"width unknown unit", [](Style& s) { s.set_width(50, Unit(5)); }, {{PropertyId::Width, Property(50, E::Unit::Unknown)}}},
      {"height auto", [](Style& s) { s.set_height_auto(); }, {{PropertyId::Height, kwp(0)}}},
      {"margin 8dp",
       [](Style& s) { s.set_margin(8, Unit::Dp); },
       {{PropertyId::MarginTop, Property::dp(8)}, {PropertyId::MarginRight, Property::dp(8)},
        {PropertyId::MarginBottom, Property::dp(8)}, {PropertyId::MarginLeft, Property::dp(8)}}},
      {"inset 3px",
       [](Style& s) { s.set_inset(3, Unit::Px); },
       {{PropertyId::Left, Property::px(3)}, {PropertyId::Top, Property::px(3)}, {PropertyId::Right, Property::px(3)},
        {PropertyId::Bottom, Property::px(3)}}},
      {"margin auto",
       [](Style& s) { s.set_margin_auto(); },
       {{PropertyId::MarginTop, kwp(0)}, {PropertyId::MarginRight, kwp(0)}, {PropertyId::MarginBottom, kwp(0)},
        {PropertyId::MarginLeft, kwp(0)}}},
      {"border colour",
       [&](Style& s) { s.set_border_color(red); },
       {{PropertyId::BorderTopColor, Property::colour(red)}, {PropertyId::BorderRightColor, Property::colour(red)},
        {PropertyId::BorderBottomColor, Property::colour(red)}, {PropertyId::BorderLeftColor, Property::colour(red)}}},
      {"background theme own alpha",
       [](Style& s) { s.set_background_color_theme(ThemeColor::ModalOverlay, -1); },
       {{PropertyId::BackgroundColor, Property::colour({2, 7, 18, 229})}}},
      {"background theme alpha low byte",
       [](Style& s) { s.set_background_color_theme(ThemeColor::Primary, 0x1FF); },
       {{PropertyId::BackgroundColor, Property::colour({29, 93, 226, 255})}}},
      {"transparent with alpha 255 is black",
       [](Style& s) { s.set_color_theme(ThemeColor::Transparent, 255); },
       {{PropertyId::Color, Property::colour({0, 0, 0, 255})}}},
      {"cursor pointer", [](Style& s) { s.set_cursor(Cursor::Pointer); }, {{PropertyId::Cursor, Property::string("pointer")}}},
      {"cursor none", [](Style& s) { s.set_cursor(Cursor::None); }, {{PropertyId::Cursor, Property::string("")}}},
      {"justify 9 is flex-start", [](Style& s) { s.set_justify_content(JustifyContent(9)); }, {{PropertyId::JustifyContent, kwp(0)}}},
      {"justify space-evenly", [](Style& s) { s.set_justify_content(JustifyContent::SpaceEvenly); }, {{PropertyId::JustifyContent, kwp(5)}}},
      {"flex direction column", [](Style& s) { s.set_flex_direction(FlexDirection::Column); }, {{PropertyId::FlexDirection, kwp(2)}}},
      {"flex direction row-reverse", [](Style& s) { s.set_flex_direction(FlexDirection::RowReverse); }, {{PropertyId::FlexDirection, kwp(1)}}},
      {"flex direction 4 changes nothing", [](Style& s) { s.set_flex_direction(FlexDirection(4)); }, {}},
      {"align items 7 is flex-start", [](Style& s) { s.set_align_items(AlignItems(7)); }, {{PropertyId::AlignItems, kwp(0)}}},
      {"overflow auto", [](Style& s) { s.set_overflow(Overflow::Auto); }, {{PropertyId::OverflowX, kwp(2)}, {PropertyId::OverflowY, kwp(2)}}},
      {"display 20 is block", [](Style& s) { s.set_display(Display(20)); }, {{PropertyId::Display, kwp(1)}}},
      {"flex grow shrink",
       [](Style& s) { s.set_flex(1, 0); },
       {{PropertyId::FlexGrow, Property::number(1)}, {PropertyId::FlexShrink, Property::number(0)}, {PropertyId::FlexBasis, kwp(0)}}},
      {"flex with basis",
       [](Style& s) { s.set_flex(2, 1, 30, Unit::Percent); },
       {{PropertyId::FlexGrow, Property::number(2)}, {PropertyId::FlexShrink, Property::number(1)},
        {PropertyId::FlexBasis, Property::percent(30)}}},
      {"font weight low 16 bits", [](Style& s) { s.set_font_weight(0x10000 + 700); }, {{PropertyId::FontWeight, kwp(700)}}},
      {"font family", [](Style& s) { s.set_font_family("Chiara"); }, {{PropertyId::FontFamily, [] { Property p; p.value = std::string("Chiara"); return p; }()}}},
      {"font style 2 changes nothing", [](Style& s) { s.set_font_style(FontStyle(2)); }, {}},
      {"white space 5 is normal", [](Style& s) { s.set_white_space(WhiteSpace(5)); }, {{PropertyId::WhiteSpace, kwp(0)}}},
      {"text transform uppercase", [](Style& s) { s.set_text_transform(TextTransform::Uppercase); }, {{PropertyId::TextTransform, kwp(2)}}},
      {"gap", [](Style& s) { s.set_gap(4, Unit::Dp); }, {{PropertyId::RowGap, Property::dp(4)}, {PropertyId::ColumnGap, Property::dp(4)}}},
      {"drag 8 is none", [](Style& s) { s.set_drag(Drag(8)); }, {{PropertyId::Drag, kwp(0)}}},
      {"tab index 7 is none", [](Style& s) { s.set_tab_index(TabIndex(7)); }, {{PropertyId::TabIndex, kwp(0)}}},
      {"tab index auto", [](Style& s) { s.set_tab_index(TabIndex::Auto); }, {{PropertyId::TabIndex, kwp(1)}}},
      {"focus false", [](Style& s) { s.set_focus(false); }, {{PropertyId::Focus, kwp(0)}}},
      {"pointer events 2 changes nothing", [](Style& s) { s.set_pointer_events(PointerEvents(2)); }, {}},
      {"nav auto right", [](Style& s) { s.set_nav_auto(NavDirection::Right); }, {{PropertyId::NavRight, kwp(1)}}},
      {"nav none up", [](Style& s) { s.set_nav_none(NavDirection::Up); }, {{PropertyId::NavUp, kwp(0)}}},
      {"nav manual left", [](Style& s) { s.set_nav_manual(NavDirection::Left, "#x"); }, {{PropertyId::NavLeft, Property::string("#x")}}},
      {"nav direction 4 names nothing", [](Style& s) { s.set_nav_auto(NavDirection(4)); }, {}},
      {"label style row 2",
       [](Style& s) { s.apply_label_style(get_typography(2)); },
       {{PropertyId::FontSize, Property::dp(36)}, {PropertyId::FontStyle, kwp(0)}, {PropertyId::FontWeight, kwp(700)},
        {PropertyId::LetterSpacing, Property::dp(2.52f)}, {PropertyId::LineHeight, Property::dp(36)}}},
  };
  for (const SetterCase& c : cases) {
    // A new style for each row keeps properties set by one setter from showing up in the next
    // row's count.
    Style s(ResourceId{1});
    c.set(s);
    std::vector<Expect> got;
    for (const auto& [id, p] : s.properties()) got.push_back({id, p});
    // Equal counts rule out extra properties. Together with the lookup of each expected id below,
    // this proves that the map holds exactly the listed entries. It is an assertion because the
    // remaining checks would mean little after a mismatch.
    ASSERT_EQ(got.size(), c.expect.size()) << c.name;
    // The map iterates in property-id order; compare as sets keyed by id.
    for (const Expect& e : c.expect) {
      auto it = s.properties().find(e.id);
      // The iterator is dereferenced next, so a missing property has to end the test here; the
      // message names the row and the property.
      ASSERT_NE(it, s.properties().end()) << c.name << ": " << E::property_name(e.id);
      EXPECT_TRUE(it->second.same_value(e.value)) << c.name << ": " << E::property_name(e.id) << " is "
                                                  << it->second.to_string();
    }
  }
}

// Hiding stores the current display value and show puts it back, with block as the result when no
// display was ever set. Setting display to none directly counts as hiding too.
TEST(Style, DisplayMemory) {
  struct Case {
    const char* name;
    std::function<void(Style&)> steps;
    Display expect;
  };
  // In the third row the first hide remembers inline. The second finds the style already hidden
  // and must not store none over it, or show would have nothing visible to return to.
  const Case cases[] = {
      {"flex, hide, show", [](Style& s) { s.set_display(Display::Flex); s.hide(); s.show(); }, Display::Flex},
      {"flex, none, show", [](Style& s) { s.set_display(Display::Flex); s.set_display(Display::None); s.show(); }, Display::Flex},
      {"hide twice keeps the first", [](Style& s) { s.set_display(Display::Inline); s.hide(); s.hide(); s.show(); }, Display::Inline},
      {"never hidden", [](Style& s) { s.show(); }, Display::Block},
      {"hidden", [](Style& s) { s.set_display(Display::Table); s.hide(); }, Display::None},
      {"hide without display", [](Style& s) { s.hide(); s.show(); }, Display::Block},
  };
  for (const Case& c : cases) {
    Style s(ResourceId{1});
    c.steps(s);
    EXPECT_EQ(s.get_display(), c.expect) << c.name;
  }
}

// A style keeps at most one translation, one rotation and one scale. Setting a kind again
// overwrites the earlier one in place, so five calls here leave three primitives.
TEST(Style, TransformKeepsOnePrimitiveOfEachKind) {
  Style s(ResourceId{1});
  s.set_translate_2d(10, 20, Unit::Px);
  s.set_translate_2d(-50, 5, Unit::Percent);
  s.set_rotation(45);
  s.set_scale_2d(2, 3);
  // The second rotation comes after the scale, yet it must take the place of the 45 degree one at
  // index 1 and not move to the end. Order matters because transforms applied in a different order
  // can give a different result.
  s.set_rotation(90);
  const E::Transform* t = s.properties().at(PropertyId::Transform).as_transform();
  ASSERT_NE(t, nullptr);
  // The property's unit has to say that it holds a transform, in addition to the value itself
  // being one.
  EXPECT_EQ(s.properties().at(PropertyId::Transform).unit, E::Unit::Transform);
  ASSERT_EQ(t->primitives.size(), 3u);
  using K = E::TransformPrimitive::Kind;
  EXPECT_EQ(t->primitives[0].kind, K::Translate2D);
  EXPECT_EQ(t->primitives[0].values[0], -50);
  // The first translation was in pixels. The unit must be replaced along with the number, or -50
  // percent would be read as -50 pixels.
  EXPECT_EQ(t->primitives[0].units[0], E::Unit::Percent);
  EXPECT_EQ(t->primitives[1].kind, K::Rotate2D);
  EXPECT_EQ(t->primitives[1].values[0], 90);
  EXPECT_EQ(t->primitives[1].units[0], E::Unit::Deg);
  EXPECT_EQ(t->primitives[2].kind, K::Scale2D);
}

}  // namespace
