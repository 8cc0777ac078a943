/*
 * Turns typed style calls (lengths with a unit, colours, keywords) into engine properties keyed by
 * property id, so callers need not build engine values themselves. The typed setters are ordinary
 * members shared by every kind of style, while storing and removing a property and setting
 * navigation are virtual, which is where an element can differ from a plain style. What a style
 * holds can be read back as a map, and that is how a stored style can later be applied elsewhere.
 * The enums give each keyword a fixed number, and theme colours are taken from the palette with an
 * optional alpha override.
 */
#pragma once
// A set of engine properties built through typed setters. An Element is itself a Style
// whose setters reach its engine element at once; a plain Style only stores them, to be
// applied by elements while some states are active.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "tarvoui/engine/property.hpp"
#include "tarvoui/handles.hpp"
#include "tarvoui/theme.hpp"

namespace tarvoui {

// Declared only, because Element derives from Style and its header needs this class complete
// first; pointers to it are all that is used here.
class Element;

enum class Unit : std::uint32_t { Px = 0, Dp = 1, Percent = 2 };
enum class Visibility : std::uint32_t { Visible = 0, Hidden = 1 };
enum class Position : std::uint32_t { Absolute = 0, Relative = 1 };
// Numbers run on from None = 0, so Block is 1, Flex is 5 and TableCell is 13. Adding an entry in
// the middle shifts the later ones, and remembered_display_ starts from the bare number 1.
enum class Display : std::uint32_t {
  None = 0, Block, Inline, InlineBlock, FlowRoot, Flex, InlineFlex, Table, InlineTable, TableRow,
  TableRowGroup, TableColumn, TableColumnGroup, TableCell
};
enum class JustifyContent : std::uint32_t { FlexStart = 0, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class FlexDirection : std::uint32_t { Row = 0, Column = 1, RowReverse = 2, ColumnReverse = 3 };
// Agrees with JustifyContent only for 0 to 2: the value 3 is Baseline here but SpaceBetween there,
// so numbers must not be carried from one to the other.
enum class AlignItems : std::uint32_t { FlexStart = 0, FlexEnd, Center, Baseline, Stretch };
enum class Overflow : std::uint32_t { Visible = 0, Hidden, Auto, Scroll };
enum class FontStyle : std::uint32_t { Normal = 0, Italic = 1 };
enum class TextAlign : std::uint32_t { Left = 0, Right, Center, Justify };
enum class WhiteSpace : std::uint32_t { Normal = 0, Pre, Nowrap, PreWrap, PreLine };
enum class TextTransform : std::uint32_t { None = 0, Capitalize, Uppercase, Lowercase };
enum class Drag : std::uint32_t { None = 0, Drag, DragDrop, Block, Clone };
enum class TabIndex : std::uint32_t { None = 0, Auto = 1 };
enum class Cursor : std::uint32_t { None = 0, Pointer = 1 };
enum class PointerEvents : std::uint32_t { None = 0, Auto = 1 };
enum class NavDirection : std::uint32_t { Up = 0, Right = 1, Down = 2, Left = 3 };

// The engine unit of a length unit number; unknown numbers give the unknown unit.
engine::Unit to_engine_unit(Unit unit);

class Style {
public:
  explicit Style(ResourceId id);
  // The typed setters below are not virtual, so a call through a Style pointer acts differently
  // for an element only by way of the virtual functions declared here.
  virtual void set_property(engine::PropertyId id, const engine::Property& property);
  virtual void remove_property(engine::PropertyId id);
  // Virtual because a context's table owns plain styles and elements alike through
  // std::unique_ptr<Style>, and deleting an element that way needs its own destructor to run.
  virtual ~Style();
  virtual void set_nav_auto(NavDirection direction);
  virtual void set_nav_none(NavDirection direction);
  virtual void set_nav(NavDirection direction, Element* target);
  virtual void set_nav_manual(NavDirection direction, std::string_view target);
  // Lets code that holds only a Style pointer tell the two kinds apart before casting down to
  // Element.
  virtual bool is_element() const { return false; }

  // Deleting the copies also leaves the class without moves, so a style keeps its address for life
  // and raw pointers to it stay good until it is destroyed.
  Style(const Style&) = delete;
  Style& operator=(const Style&) = delete;

  ResourceId get_resource_id() const { return resource_id_; }
  // Changes only the number stored here; no context table is touched, so the id must be one under
  // which a table really holds this object.
  void set_resource_id(ResourceId id) { resource_id_ = id; }
  const std::map<engine::PropertyId, engine::Property>& properties() const { return properties_; }

  void set_visibility(Visibility v);
  void set_position(Position p);
  void set_left(float v, Unit u);
  void set_top(float v, Unit u);
  void set_right(float v, Unit u);
  void set_bottom(float v, Unit u);
  void set_inset(float v, Unit u);
  void set_width(float v, Unit u);
  void set_height(float v, Unit u);
  void set_width_auto();
  void set_height_auto();
  void set_min_width(float v, Unit u);
  void set_min_height(float v, Unit u);
  void set_max_width(float v, Unit u);
  void set_max_height(float v, Unit u);
  void set_padding(float v, Unit u);
  void set_padding_left(float v, Unit u);
  void set_padding_top(float v, Unit u);
  void set_padding_right(float v, Unit u);
  void set_padding_bottom(float v, Unit u);
  void set_margin(float v, Unit u);
  void set_margin_left(float v, Unit u);
  void set_margin_top(float v, Unit u);
  void set_margin_right(float v, Unit u);
  void set_margin_bottom(float v, Unit u);
  void set_margin_auto();
  void set_margin_left_auto();
  void set_margin_top_auto();
  void set_margin_right_auto();
  void set_margin_bottom_auto();
  void set_border_width(float v, Unit u);
  void set_border_left_width(float v, Unit u);
  void set_border_top_width(float v, Unit u);
  void set_border_right_width(float v, Unit u);
  void set_border_bottom_width(float v, Unit u);
  void set_border_radius(float v, Unit u);
  void set_border_top_left_radius(float v, Unit u);
  void set_border_top_right_radius(float v, Unit u);
  void set_border_bottom_left_radius(float v, Unit u);
  void set_border_bottom_right_radius(float v, Unit u);
  void set_background_color(engine::Colourb c);
  void set_border_color(engine::Colourb c);
  void set_border_left_color(engine::Colourb c);
  void set_border_top_color(engine::Colourb c);
  void set_border_right_color(engine::Colourb c);
  void set_border_bottom_color(engine::Colourb c);
  void set_color(engine::Colourb c);
  // An alpha of -1 keeps the palette's own value; otherwise the low 8 bits count, so 128 gives 128
  // but 300 gives 44.
  void set_background_color_theme(ThemeColor c, int alpha = -1);
  void set_border_color_theme(ThemeColor c, int alpha = -1);
  void set_border_left_color_theme(ThemeColor c, int alpha = -1);
  void set_border_top_color_theme(ThemeColor c, int alpha = -1);
  void set_border_bottom_color_theme(ThemeColor c, int alpha = -1);
  void set_color_theme(ThemeColor c, int alpha = -1);
  void set_image_color_theme(ThemeColor c, int alpha = -1);
  void set_cursor(Cursor c);
  void set_opacity(float v);
  void set_display(Display d);
  void set_justify_content(JustifyContent j);
  void set_flex_grow(float v);
  void set_flex_shrink(float v);
  void set_flex_basis(float v, Unit u);
  void set_flex_basis_auto();
  void set_flex(float grow, float shrink);
  void set_flex(float grow, float shrink, float basis, Unit u);
  void set_flex_direction(FlexDirection d);
  void set_align_items(AlignItems a);
  void set_overflow(Overflow o);
  void set_overflow_x(Overflow o);
  void set_overflow_y(Overflow o);
  void set_font_size(float v, Unit u);
  void set_letter_spacing(float v, Unit u);
  void set_line_height(float v, Unit u);
  void set_font_style(FontStyle s);
  void set_font_weight(std::uint32_t weight);
  void set_font_family(std::string_view family);
  void set_text_align(TextAlign a);
  void set_white_space(WhiteSpace w);
  void set_text_transform(TextTransform t);
  void set_gap(float v, Unit u);
  void set_row_gap(float v, Unit u);
  void set_column_gap(float v, Unit u);
  void set_drag(Drag d);
  void set_tab_index(TabIndex t);
  void set_tab_index_auto();
  void set_tab_index_none();
  void set_focus(bool focusable);
  void set_pointer_events(PointerEvents p);
  void apply_label_style(const Typography& row);
  void set_translate_2d(float x, float y, Unit u);
  void set_scale_2d(float x, float y);
  void set_rotation(float degrees);

  // The display held in the map (Block when none).
  Display get_display() const;
  void hide();
  void show();

private:
  void set_length(engine::PropertyId id, float v, Unit u);
  void set_keyword(engine::PropertyId id, int keyword);
  void set_colour(engine::PropertyId id, engine::Colourb c);
  void set_transform_primitive(const engine::TransformPrimitive& p);

  // Holds at most one value per property and iterates in order of property id, not in the order
  // the setters were called.
  std::map<engine::PropertyId, engine::Property> properties_;
  // Kept as a Display number; the initial 1 is Block, the same answer get_display gives when the
  // map holds no display.
  std::uint32_t remembered_display_ = 1;
  ResourceId resource_id_;
};

// The palette colour with its own alpha (-1) or the low 8 bits of alpha.
engine::Colourb theme_colour_with_alpha(ThemeColor c, int alpha);

}  // namespace tarvoui
