#pragma once
// Property ids, units and values. Keyword values are small integers: the position of the
// keyword in the property's keyword list (see property_keywords()), except font-weight,
// whose keyword value is the weight itself (normal 400, bold 700).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarvoui/engine/geometry.hpp"

namespace tarvoui::engine {

// Units; the numbers are bit flags so that sets of accepted units can be masks.
enum class Unit : std::uint32_t {
  Unknown = 0,
  Keyword = 1,
  String = 2,
  Colour = 4,
  Number = 16,
  Percent = 32,
  Px = 64,
  Dp = 128,
  Em = 256,
  Deg = 1u << 18,
  Rad = 1u << 19,
  Transform = 1u << 20,
};

// How a property's value is written.
enum class ValueKind : std::uint8_t {
  Keyword,      // one of the listed keywords
  Length,       // number with px/dp/%/em (plain 0 allowed)
  LengthAuto,   // a length or the keyword auto (value 0)
  LengthNone,   // a length or the keyword none (value 0)
  Number,
  NumberAuto,   // a number or auto (keyword 0)
  Colour,
  String,       // quoted or bare text
  FontWeight,   // normal, bold or 100..900
  LineHeight,   // a number (multiplier) or a length
  Nav,          // none, auto or a "#id" string
  Transform,    // none or a list of translate/scale/rotate
};

// X(enum name, css name, inherited, kind, keyword list, initial value)
#define TARVOUI_ENGINE_PROPERTIES(X)                                                            \
  X(Visibility, "visibility", true, Keyword, "visible,hidden", "visible")                       \
  X(Position, "position", false, Keyword, "static,relative,absolute,fixed", "static")           \
  X(Left, "left", false, LengthAuto, "auto", "auto")                                            \
  X(Top, "top", false, LengthAuto, "auto", "auto")                                              \
  X(Right, "right", false, LengthAuto, "auto", "auto")                                          \
  X(Bottom, "bottom", false, LengthAuto, "auto", "auto")                                        \
  X(Width, "width", false, LengthAuto, "auto", "auto")                                          \
  X(Height, "height", false, LengthAuto, "auto", "auto")                                        \
  X(MinWidth, "min-width", false, LengthAuto, "auto", "auto")                                   \
  X(MinHeight, "min-height", false, LengthAuto, "auto", "auto")                                 \
  X(MaxWidth, "max-width", false, LengthNone, "none", "none")                                   \
  X(MaxHeight, "max-height", false, LengthNone, "none", "none")                                 \
  X(PaddingTop, "padding-top", false, Length, "", "0px")                                        \
  X(PaddingRight, "padding-right", false, Length, "", "0px")                                    \
  X(PaddingBottom, "padding-bottom", false, Length, "", "0px")                                  \
  X(PaddingLeft, "padding-left", false, Length, "", "0px")                                      \
  X(MarginTop, "margin-top", false, LengthAuto, "auto", "0px")                                  \
  X(MarginRight, "margin-right", false, LengthAuto, "auto", "0px")                              \
  X(MarginBottom, "margin-bottom", false, LengthAuto, "auto", "0px")                            \
  X(MarginLeft, "margin-left", false, LengthAuto, "auto", "0px")                                \
  X(BorderTopWidth, "border-top-width", false, Length, "", "0px")                               \
  X(BorderRightWidth, "border-right-width", false, Length, "", "0px")                           \
  X(BorderBottomWidth, "border-bottom-width", false, Length, "", "0px")                         \
  X(BorderLeftWidth, "border-left-width", false, Length, "", "0px")                             \
  X(BorderTopColor, "border-top-color", false, Colour, "", "currentcolor")                      \
  X(BorderRightColor, "border-right-color", false, Colour, "", "currentcolor")                  \
  X(BorderBottomColor, "border-bottom-color", false, Colour, "", "currentcolor")                \
  X(BorderLeftColor, "border-left-color", false, Colour, "", "currentcolor")                    \
  X(BorderTopLeftRadius, "border-top-left-radius", false, Length, "", "0px")                    \
  X(BorderTopRightRadius, "border-top-right-radius", false, Length, "", "0px")                  \
  X(BorderBottomRightRadius, "border-bottom-right-radius", false, Length, "", "0px")            \
  X(BorderBottomLeftRadius, "border-bottom-left-radius", false, Length, "", "0px")              \
  X(BackgroundColor, "background-color", false, Colour, "", "transparent")                      \
  X(Color, "color", true, Colour, "", "white")                                                  \
  X(ImageColor, "image-color", false, Colour, "", "white")                                      \
  X(Cursor, "cursor", true, String, "", "")                                                     \
  X(Opacity, "opacity", false, Number, "", "1")                                                 \
  X(Display, "display", false, Keyword,                                                         \
    "none,block,inline,inline-block,flow-root,flex,inline-flex,table,inline-table,table-row,"   \
    "table-row-group,table-column,table-column-group,table-cell",                               \
    "inline")                                                                                   \
  X(JustifyContent, "justify-content", false, Keyword,                                          \
    "flex-start,flex-end,center,space-between,space-around,space-evenly", "flex-start")         \
  X(AlignItems, "align-items", false, Keyword, "flex-start,flex-end,center,baseline,stretch",   \
    "stretch")                                                                                  \
  X(AlignSelf, "align-self", false, Keyword,                                                    \
    "auto,flex-start,flex-end,center,baseline,stretch", "auto")                                 \
  X(FlexDirection, "flex-direction", false, Keyword, "row,row-reverse,column,column-reverse",   \
    "row")                                                                                      \
  X(FlexGrow, "flex-grow", false, Number, "", "0")                                              \
  X(FlexShrink, "flex-shrink", false, Number, "", "1")                                          \
  X(FlexBasis, "flex-basis", false, LengthAuto, "auto", "auto")                                 \
  X(OverflowX, "overflow-x", false, Keyword, "visible,hidden,auto,scroll", "visible")           \
  X(OverflowY, "overflow-y", false, Keyword, "visible,hidden,auto,scroll", "visible")           \
  X(FontSize, "font-size", true, Length, "", "12px")                                            \
  X(FontFamily, "font-family", true, String, "", "")                                            \
  X(FontStyle, "font-style", true, Keyword, "normal,italic", "normal")                          \
  X(FontWeight, "font-weight", true, FontWeight, "", "normal")                                  \
  X(LetterSpacing, "letter-spacing", true, Length, "", "0px")                                   \
  X(LineHeight, "line-height", true, LineHeight, "", "1.2")                                     \
  X(TextAlign, "text-align", true, Keyword, "left,right,center,justify", "left")                \
  X(WhiteSpace, "white-space", true, Keyword, "normal,pre,nowrap,pre-wrap,pre-line", "normal")  \
  X(TextTransform, "text-transform", true, Keyword, "none,capitalize,uppercase,lowercase",      \
    "none")                                                                                     \
  X(RowGap, "row-gap", false, Length, "", "0px")                                                \
  X(ColumnGap, "column-gap", false, Length, "", "0px")                                          \
  X(Drag, "drag", false, Keyword, "none,drag,drag-drop,block,clone", "none")                    \
  X(TabIndex, "tab-index", false, Keyword, "none,auto", "none")                                 \
  X(Focus, "focus", true, Keyword, "none,auto", "auto")                                         \
  X(PointerEvents, "pointer-events", true, Keyword, "none,auto", "auto")                        \
  X(NavUp, "nav-up", false, Nav, "none,auto", "none")                                           \
  X(NavRight, "nav-right", false, Nav, "none,auto", "none")                                     \
  X(NavDown, "nav-down", false, Nav, "none,auto", "none")                                       \
  X(NavLeft, "nav-left", false, Nav, "none,auto", "none")                                       \
  X(Transform, "transform", false, Transform, "none", "none")                                   \
  X(BoxSizing, "box-sizing", false, Keyword, "content-box,border-box", "content-box")           \
  X(ZIndex, "z-index", false, NumberAuto, "auto", "auto")

// Property ids fit in 8 bits; 0 is "no property".
enum class PropertyId : std::uint8_t {
  Invalid = 0,
#define TARVOUI_ENGINE_ENUM(e, n, i, k, kw, def) e,
  TARVOUI_ENGINE_PROPERTIES(TARVOUI_ENGINE_ENUM)
#undef TARVOUI_ENGINE_ENUM
  Count
};
inline constexpr std::size_t property_count = static_cast<std::size_t>(PropertyId::Count);

// Keyword values that callers commonly need by name.
namespace kw {
inline constexpr int auto_ = 0;  // width, height, margins, flex-basis, offsets
inline constexpr int none = 0;   // max sizes, tab-index, focus, pointer-events, nav, transform
inline constexpr int nav_auto = 1;
enum Visibility { Visible = 0, Hidden = 1 };
enum Position { Static = 0, Relative = 1, Absolute = 2, Fixed = 3 };
enum Display {
  DisplayNone = 0, Block, Inline, InlineBlock, FlowRoot, Flex, InlineFlex, Table, InlineTable,
  TableRow, TableRowGroup, TableColumn, TableColumnGroup, TableCell
};
enum Justify { JFlexStart = 0, JFlexEnd, JCenter, JSpaceBetween, JSpaceAround, JSpaceEvenly };
enum Align { AFlexStart = 0, AFlexEnd, ACenter, ABaseline, AStretch };
enum AlignSelf { SelfAuto = 0, SelfFlexStart, SelfFlexEnd, SelfCenter, SelfBaseline, SelfStretch };
enum FlexDirection { Row = 0, RowReverse = 1, Column = 2, ColumnReverse = 3 };
enum Overflow { OVisible = 0, OHidden, OAuto, OScroll };
enum TextAlign { Left = 0, Right, Center, Justify };
enum WhiteSpace { Normal = 0, Pre, Nowrap, PreWrap, PreLine };
enum TextTransform { TTNone = 0, Capitalize, Uppercase, Lowercase };
enum BoxSizing { ContentBox = 0, BorderBox = 1 };
}  // namespace kw

struct TransformPrimitive {
  enum class Kind : std::uint8_t { Translate2D, Scale2D, Rotate2D };
  Kind kind = Kind::Translate2D;
  float values[2] = {0.0f, 0.0f};
  Unit units[2] = {Unit::Px, Unit::Px};  // translate: px/dp/%; scale: number; rotate: deg
  friend bool operator==(const TransformPrimitive&, const TransformPrimitive&) = default;
};

struct Transform {
  std::vector<TransformPrimitive> primitives;
  friend bool operator==(const Transform&, const Transform&) = default;
};

// The value of one property: nothing, a number (with its unit), a keyword index, a text,
// a colour or a transform.
using PropertyValue = std::variant<std::monostate, float, int, std::string, Colourb, Transform>;

struct Property {
  PropertyValue value;
  Unit unit = Unit::Unknown;
  int specificity = -1;

  Property() = default;
  Property(float number, Unit u) : value(number), unit(u) {}
  static Property keyword(int k) { Property p; p.value = k; p.unit = Unit::Keyword; return p; }
  static Property number(float v) { return Property(v, Unit::Number); }
  static Property px(float v) { return Property(v, Unit::Px); }
  static Property dp(float v) { return Property(v, Unit::Dp); }
  static Property percent(float v) { return Property(v, Unit::Percent); }
  static Property string(std::string s) { Property p; p.value = std::move(s); p.unit = Unit::String; return p; }
  static Property colour(Colourb c) { Property p; p.value = c; p.unit = Unit::Colour; return p; }
  static Property transform(Transform t) { Property p; p.value = std::move(t); p.unit = Unit::Transform; return p; }

  // Same value and unit (specificity is not compared).
  bool same_value(const Property& o) const { return unit == o.unit && value == o.value; }

  const float* as_number() const { return std::get_if<float>(&value); }
  const int* as_keyword() const { return std::get_if<int>(&value); }
  const std::string* as_string() const { return std::get_if<std::string>(&value); }
  const Colourb* as_colour() const { return std::get_if<Colourb>(&value); }
  const Transform* as_transform() const { return std::get_if<Transform>(&value); }
  // Text form as a style sheet would write it (for dumps and the debug view).
  std::string to_string() const;
};

// Name lookups; names are case-insensitive.
PropertyId property_id(std::string_view name);
std::string_view property_name(PropertyId id);
bool property_inherited(PropertyId id);
ValueKind property_kind(PropertyId id);
// The keyword list of a keyword-valued property; empty for others.
const std::vector<std::string_view>& property_keywords(PropertyId id);
// The parsed initial value.
const Property& property_initial(PropertyId id);

// Parses one value for one property; nullopt when the text is not valid for it.
std::optional<Property> parse_property_value(PropertyId id, std::string_view text);

// One parsed declaration, a shorthand expands to several.
struct Declaration {
  PropertyId id;
  Property property;
};

// Parses one "name: value" declaration: a longhand or one of the shorthands margin, padding,
// border, border-top/right/bottom/left, border-width, border-color, border-radius,
// background, flex, overflow, gap, inset. Appends to out and answers true, or appends
// nothing and answers false when the name is unknown or the value invalid.
bool parse_declaration(std::string_view name, std::string_view value, std::vector<Declaration>& out);

}  // namespace tarvoui::engine
