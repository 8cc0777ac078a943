// The cascade: matching rules in specificity order, then local properties, then
// inheritance and initial values, giving each element its ComputedValues.

#include <algorithm>
#include <array>
#include <cmath>

#include "tarvoui/engine/layout.hpp"
#include "tarvoui/engine/style_sheet.hpp"

namespace tarvoui::engine {
namespace {

using Winners = std::array<const Property*, property_count>;

// Turns declared values into lengths for one element. compute_values builds two: the first, for
// font-size, takes the parent's font size as the em base, the second the element's own.
struct Resolver {
  float dp;
  float font_size;         // of the element (for em)
  float parent_font_size;  // for font-size itself

  // Lengths are held to +-1e6 px so that sums of them stay finite.
  static float sane(float v) { return std::isfinite(v) ? std::clamp(v, -1.0e6f, 1.0e6f) : 0.0f; }

  // With dp = 2 and font_size = 16, 10dp becomes 20px and 1.5em becomes 24px. A value that is
  // neither keyword nor number, such as a colour, becomes 0px.
  Length length(const Property& p) const {
    if (p.as_keyword()) return Length::auto_();  // auto (none is told apart by the caller)
    const float* v = p.as_number();
    if (!v) return Length::px(0);
    switch (p.unit) {
      case Unit::Px: case Unit::Number: return Length::px(sane(*v));
      case Unit::Dp: return Length::px(sane(*v * dp));
      case Unit::Em: return Length::px(sane(*v * font_size));
      // Percentages stay unresolved because the size they refer to is not known during the
      // cascade.
      case Unit::Percent: return {sane(*v), Length::Type::Percent};
      default: return Length::px(sane(*v));
    }
  }
  // Lengths that do not take percentages or keywords.
  float px(const Property& p, float percent_base = 0.0f) const { return length(p).resolve(percent_base); }
};

// The fallback is used when the property holds something other than a keyword, so callers never
// handle a missing value.
int keyword(const Property& p, int fallback = 0) {
  const int* k = p.as_keyword();
  return k ? *k : fallback;
}

float number(const Property& p, float fallback = 0.0f) {
  const float* f = p.as_number();
  return f ? *f : fallback;
}

const ComputedValues& initial_values() {
  static const ComputedValues v = [] {
    ComputedValues c;  // the member defaults match the initial values of the table
    return c;
  }();
  return v;
}

// Copies just the inherited properties. It must run after cv is reset to the initial values and
// before apply, so that the element's own declarations override what came from the parent. A new
// inherited property has to be added here, or children will keep its initial value.
void inherit(ComputedValues& cv, const ComputedValues& p) {
  cv.visibility = p.visibility;
  cv.text_align = p.text_align;
  cv.white_space = p.white_space;
  cv.text_transform = p.text_transform;
  cv.focus = p.focus;
  cv.pointer_events = p.pointer_events;
  cv.font_style = p.font_style;
  cv.font_weight = p.font_weight;
  cv.font_size = p.font_size;
  cv.font_family = p.font_family;
  cv.letter_spacing = p.letter_spacing;
  cv.line_height = p.line_height;
  cv.line_height_number = p.line_height_number;
  cv.color = p.color;
  cv.cursor = p.cursor;
}

// Stores one winning property in cv. cv.font_size must be final before the call, since line-height
// and letter-spacing read it. border_current tells the caller which sides still have to take the
// text colour.
void apply(ComputedValues& cv, PropertyId id, const Property& p, const Resolver& r, bool border_current[4]) {
  switch (id) {
    case PropertyId::Visibility: cv.visibility = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::Position: cv.position = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::Left: cv.left = r.length(p); break;
    case PropertyId::Top: cv.top = r.length(p); break;
    case PropertyId::Right: cv.right = r.length(p); break;
    case PropertyId::Bottom: cv.bottom = r.length(p); break;
    case PropertyId::Width: cv.width = r.length(p); break;
    case PropertyId::Height: cv.height = r.length(p); break;
    case PropertyId::MinWidth: cv.min_width = r.length(p); break;
    case PropertyId::MinHeight: cv.min_height = r.length(p); break;
    // For the maximum sizes a keyword means no limit, whereas Resolver::length would turn it into
    // auto.
    case PropertyId::MaxWidth: cv.max_width = p.as_keyword() ? Length{0, Length::Type::None} : r.length(p); break;
    case PropertyId::MaxHeight: cv.max_height = p.as_keyword() ? Length{0, Length::Type::None} : r.length(p); break;
    // Four-sided arrays run top, right, bottom, left.
    case PropertyId::PaddingTop: cv.padding[0] = r.length(p); break;
    case PropertyId::PaddingRight: cv.padding[1] = r.length(p); break;
    case PropertyId::PaddingBottom: cv.padding[2] = r.length(p); break;
    case PropertyId::PaddingLeft: cv.padding[3] = r.length(p); break;
    case PropertyId::MarginTop: cv.margin[0] = r.length(p); break;
    case PropertyId::MarginRight: cv.margin[1] = r.length(p); break;
    case PropertyId::MarginBottom: cv.margin[2] = r.length(p); break;
    case PropertyId::MarginLeft: cv.margin[3] = r.length(p); break;
    case PropertyId::BorderTopWidth: cv.border_width[0] = std::max(0.0f, r.px(p)); break;
    case PropertyId::BorderRightWidth: cv.border_width[1] = std::max(0.0f, r.px(p)); break;
    case PropertyId::BorderBottomWidth: cv.border_width[2] = std::max(0.0f, r.px(p)); break;
    case PropertyId::BorderLeftWidth: cv.border_width[3] = std::max(0.0f, r.px(p)); break;
    case PropertyId::BorderTopColor:
    case PropertyId::BorderRightColor:
    case PropertyId::BorderBottomColor:
    case PropertyId::BorderLeftColor: {
      // Relies on the four side colours being consecutive in PropertyId, in the order of these
      // labels: the bottom colour gives index 2.
      const int side = static_cast<int>(id) - static_cast<int>(PropertyId::BorderTopColor);
      if (const Colourb* c = p.as_colour()) {
        cv.border_color[side] = *c;
        border_current[side] = false;
      } else {
        // Any value that is not a colour means the text colour. It cannot be copied yet, because
        // the element's own color may be applied later.
        border_current[side] = true;
      }
      break;
    }
    // Corners run clockwise from the top left.
    case PropertyId::BorderTopLeftRadius: cv.border_radius[0] = r.length(p); break;
    case PropertyId::BorderTopRightRadius: cv.border_radius[1] = r.length(p); break;
    case PropertyId::BorderBottomRightRadius: cv.border_radius[2] = r.length(p); break;
    case PropertyId::BorderBottomLeftRadius: cv.border_radius[3] = r.length(p); break;
    // A value that is not a colour leaves what cv already holds: the initial value here, the
    // inherited one for color.
    case PropertyId::BackgroundColor: if (const Colourb* c = p.as_colour()) cv.background_color = *c; break;
    case PropertyId::Color: if (const Colourb* c = p.as_colour()) cv.color = *c; break;
    case PropertyId::ImageColor: if (const Colourb* c = p.as_colour()) cv.image_color = *c; break;
    case PropertyId::Cursor: if (const std::string* s = p.as_string()) cv.cursor = *s; break;
    case PropertyId::Opacity: cv.opacity = std::clamp(number(p, 1.0f), 0.0f, 1.0f); break;
    case PropertyId::Display: cv.display = static_cast<std::uint8_t>(keyword(p, kw::Block)); break;
    case PropertyId::JustifyContent: cv.justify_content = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::AlignItems: cv.align_items = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::AlignSelf: cv.align_self = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::FlexDirection: cv.flex_direction = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::FlexGrow: cv.flex_grow = std::clamp(number(p), 0.0f, 1.0e6f); break;
    case PropertyId::FlexShrink: cv.flex_shrink = std::clamp(number(p, 1.0f), 0.0f, 1.0e6f); break;
    case PropertyId::FlexBasis: cv.flex_basis = r.length(p); break;
    case PropertyId::OverflowX: cv.overflow_x = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::OverflowY: cv.overflow_y = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::FontSize: break;  // resolved first, see compute_one
    case PropertyId::FontFamily: if (const std::string* s = p.as_string()) cv.font_family = *s; break;
    case PropertyId::FontStyle: cv.font_style = keyword(p) == 1 ? FontStyle::Italic : FontStyle::Normal; break;
    // The weight travels as the keyword's integer, so it is used as a number and held to 1 to
    // 1000.
    case PropertyId::FontWeight: cv.font_weight = static_cast<std::uint16_t>(std::clamp(keyword(p, 400), 1, 1000)); break;
    case PropertyId::LetterSpacing: cv.letter_spacing = r.px(p, cv.font_size); break;
    case PropertyId::LineHeight:
      // A plain number is kept beside the pixel value so that descendants can scale it by their
      // own font size: 1.5 gives 30px at a 20px font and 15px in a child with a 10px font.
      if (p.unit == Unit::Number) {
        cv.line_height_number = std::clamp(number(p, 1.2f), 0.0f, 1000.0f);
        cv.line_height = cv.line_height_number * cv.font_size;
      } else {
        // Zero marks a fixed height: descendants inherit the pixels and compute_values does not
        // scale them again.
        cv.line_height_number = 0.0f;
        cv.line_height = std::max(0.0f, r.px(p, cv.font_size));
      }
      break;
    case PropertyId::TextAlign: cv.text_align = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::WhiteSpace: cv.white_space = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::TextTransform: cv.text_transform = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::RowGap: cv.row_gap = r.length(p); break;
    case PropertyId::ColumnGap: cv.column_gap = r.length(p); break;
    case PropertyId::Drag: cv.drag = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::TabIndex: cv.tab_index = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::Focus: cv.focus = static_cast<std::uint8_t>(keyword(p, 1)); break;
    case PropertyId::PointerEvents: cv.pointer_events = static_cast<std::uint8_t>(keyword(p, 1)); break;
    case PropertyId::NavUp:
    case PropertyId::NavRight:
    case PropertyId::NavDown:
    case PropertyId::NavLeft: {
      // Relies on the nav ids being consecutive, in the order up, right, down, left.
      NavTarget& n = cv.nav[static_cast<int>(id) - static_cast<int>(PropertyId::NavUp)];
      // A string names a target and resets the keyword; anything else sets the keyword and empties
      // the target, so the two are never both in force.
      if (const std::string* s = p.as_string()) { n.keyword = 0; n.target = *s; }
      else { n.keyword = keyword(p); n.target.clear(); }
      break;
    }
    case PropertyId::Transform:
      if (const Transform* t = p.as_transform()) cv.transform = *t;
      else cv.transform.primitives.clear();
      break;
    case PropertyId::BoxSizing: cv.box_sizing = static_cast<std::uint8_t>(keyword(p)); break;
    case PropertyId::ZIndex:
      // Clamping comes before the cast so that the number fits an int; the fraction is cut, so 2.7
      // becomes 2.
      if (p.as_keyword()) { cv.z_index_auto = true; cv.z_index = 0; }
      else { cv.z_index_auto = false; cv.z_index = static_cast<int>(std::clamp(number(p), -1.0e6f, 1.0e6f)); }
      break;
    case PropertyId::Invalid:
    case PropertyId::Count: break;
  }
}

// State of one styling run. Parents are computed before their children, since a child inherits
// from the parent's finished values.
struct Cascade {
  const StyleSheet& sheet;
  float dp;
  // Scratch list refilled for each element. One list serves the whole recursion because
  // compute_values has finished with it before compute goes on to the children.
  std::vector<const StyleRule*> rules;
  // Once true it stays true, and the remaining elements skip the comparison.
  bool layout_changed = false;

  // force: an ancestor was styled again, so this whole subtree is too.
  // force: an ancestor was styled again, so this whole subtree is too.
  void compute(Element& e, const ComputedValues* parent, bool force) {
    force = force || e.needs_restyle();
    if (force) {
      ComputedValues cv;
      compute_values(e, parent, cv);
      // Must come before the move below, while the element still holds its old values.
      if (!layout_changed && !same_layout(cv, e.computed())) layout_changed = true;
      e.computed_mutable() = std::move(cv);
      e.clear_restyle();
      if (e.is_text()) return;
      // Bars are added before the loop over the children, so the same run styles them too.
      ensure_scrollbars(e, e.computed());
    }
    for (std::size_t i = 0; i < e.all_children().size(); ++i) compute(*e.all_children()[i], &e.computed(), force);
  }

  // The marked elements and their subtrees only (selectors look at ancestors only, so nothing
  // else can change): a restyle costs what it can affect, not the document. An element under
  // another marked one is styled with that one's subtree.
  void compute_marked(Element& e) {
    if (!e.needs_restyle()) return;  // styled already, under an element of the list before it
    // A marked ancestor will style this element from its new values; doing it now would inherit
    // the old ones and repeat the work.
    for (const Element* a = e.parent(); a != nullptr; a = a->parent())
      if (a->needs_restyle()) return;
    compute(e, e.parent() ? &e.parent()->computed() : nullptr, true);
  }

  // Fills cv in a fixed order: collect the winners, take initial and inherited values, settle the
  // font size, apply the rest, then fill in the border colours. Text elements match no rules and
  // get only initial and inherited values, shown inline.
  void compute_values(Element& e, const ComputedValues* parent, ComputedValues& cv) {
    if (e.is_text()) {
      cv = initial_values();
      if (parent) inherit(cv, *parent);
      cv.display = kw::Inline;
      cv.dp_ratio = dp;
      return;
    }
    // One slot per property id, null when nothing declares it. The slots point into the sheet and
    // the element's local properties, which must not change until the values have been applied.
    Winners w{};
    // Rules arrive weakest first, so overwriting a slot is enough to let the strongest declaration
    // win. If two rules set width to 10px and then 20px, the slot ends at 20px.
    sheet.matching_rules(e, rules);
    for (const StyleRule* r : rules)
      for (const auto& d : r->declarations) w[static_cast<std::size_t>(d.id)] = &d.property;
    // Written last, so local properties beat every rule.
    for (const auto& [id, p] : e.local_properties()) w[static_cast<std::size_t>(id)] = &p;

    cv = initial_values();
    cv.dp_ratio = dp;
    const float parent_font = parent ? parent->font_size : initial_values().font_size;
    if (parent) inherit(cv, *parent);
    // font-size first: em lengths of every other property depend on it.
    if (const Property* fs = w[static_cast<std::size_t>(PropertyId::FontSize)]) {
      // Both em and percentages refer to the parent's font size here: under a 20px parent, 1.5em
      // gives 30px and 80% gives 16px.
      const Resolver r{dp, parent_font, parent_font};
      const Length l = r.length(*fs);
      const float v = l.type == Length::Type::Percent ? parent_font * l.value / 100.0f : l.value;
      cv.font_size = std::clamp(v, 0.0f, 10000.0f);
    }
    // inherit copied the parent's pixel height, which is wrong once the font size differs. A
    // line-height of the element's own replaces this result in apply.
    if (cv.line_height_number > 0.0f) cv.line_height = cv.line_height_number * cv.font_size;
    const Resolver r{dp, cv.font_size, parent_font};
    bool border_current[4] = {true, true, true, true};
    // The order of the ids has no effect: the font size is already settled and the border colours
    // are filled in afterwards.
    for (std::size_t i = 1; i < property_count; ++i) {
      if (const Property* p = w[i]) apply(cv, static_cast<PropertyId>(i), *p, r, border_current);
    }
    // Runs after the loop so that cv.color is final. A side without a declared colour starts out
    // true and ends up here as well.
    for (int s = 0; s < 4; ++s)
      if (border_current[s]) cv.border_color[s] = cv.color;
    // Elements that are laid out as blocks even when written inline-level.
    if (e.is_document()) cv.display = cv.display == kw::DisplayNone ? kw::DisplayNone : kw::Block;
  }

  // Elements that scroll get internal scroll-bar elements, so that style sheets can size
  // and colour them like any other element.
  static void ensure_scrollbars(Element& e, const ComputedValues& cv) {
    // Bars depend on the style alone: auto gets one whether or not the content overflows.
    auto wants = [](std::uint8_t o) { return o == kw::OAuto || o == kw::OScroll; };
    ensure_bar(e, "scrollbarvertical", wants(cv.overflow_y));
    ensure_bar(e, "scrollbarhorizontal", wants(cv.overflow_x));
  }
  // Adds or removes a bar only when the need changes, so an existing bar survives a restyle. The
  // search accepts internal children only, so an ordinary element with the same tag is not
  // mistaken for the bar.
  static void ensure_bar(Element& e, std::string_view tag, bool wanted) {
    Element* found = nullptr;
    for (const auto& c : e.all_children())
      if (c->is_internal() && c->tag() == tag) found = c.get();
    if (wanted && !found) {
      auto bar = std::make_unique<Element>(std::string(tag));
      for (const char* part : {"slidertrack", "sliderbar", "sliderarrowdec", "sliderarrowinc"})
        bar->append_child(std::make_unique<Element>(part));
      e.append_child(std::move(bar), true);
    } else if (!wanted && found) {
      e.remove_child(found);
    }
  }
};

// A zero count prunes the whole branch. The children are walked by index with the size read afresh
// each time, because on_update may change the list and would invalidate iterators.
void run_updates(Element& e) {
  if (e.update_subtree_count() == 0) return;
  if (e.wants_updates()) e.on_update();
  for (std::size_t i = 0; i < e.all_children().size(); ++i) run_updates(*e.all_children()[i]);
}

}  // namespace

// Compares the values that decide sizes and positions. Colours, opacity, radii, transform and
// z-index are left out, so changing them does not report a layout change. A new property that
// affects layout must be added here, or compute_styles will miss it.
bool same_layout(const ComputedValues& a, const ComputedValues& b) {
  for (int i = 0; i < 4; ++i)
    if (!(a.padding[i] == b.padding[i]) || !(a.margin[i] == b.margin[i]) || a.border_width[i] != b.border_width[i]) return false;
  return a.display == b.display && a.position == b.position && a.justify_content == b.justify_content &&
         a.align_items == b.align_items && a.align_self == b.align_self && a.flex_direction == b.flex_direction &&
         a.overflow_x == b.overflow_x && a.overflow_y == b.overflow_y && a.text_align == b.text_align &&
         a.white_space == b.white_space && a.text_transform == b.text_transform && a.box_sizing == b.box_sizing &&
         a.font_style == b.font_style && a.font_weight == b.font_weight && a.left == b.left && a.top == b.top &&
         a.right == b.right && a.bottom == b.bottom && a.width == b.width && a.height == b.height &&
         a.min_width == b.min_width && a.min_height == b.min_height && a.max_width == b.max_width &&
         a.max_height == b.max_height && a.row_gap == b.row_gap && a.column_gap == b.column_gap &&
         a.flex_basis == b.flex_basis && a.flex_grow == b.flex_grow && a.flex_shrink == b.flex_shrink &&
         a.font_size == b.font_size && a.letter_spacing == b.letter_spacing && a.line_height == b.line_height &&
         a.dp_ratio == b.dp_ratio && a.font_family == b.font_family;
}

// Styles the whole tree when the document itself is marked or asks for it, otherwise only the
// marked subtrees. Returns true if some element's layout values changed. A document without a
// sheet is styled with an empty one, so defaults, inheritance and local properties still apply.
bool compute_styles(Document& document, float dp_ratio) {
  static const StyleSheet empty;
  const StyleSheet& sheet = document.style_sheet() ? *document.style_sheet() : empty;
  Cascade c{sheet, dp_ratio, {}};
  // Taken before styling starts, so marks added during the run do not alter the list being walked.
  const std::vector<Element*> marked = document.take_restyle_list();
  if (document.restyle_all() || document.needs_restyle()) {
    c.compute(document, nullptr, true);
  } else {
    for (Element* e : marked) c.compute_marked(*e);
  }
  // Elements marked while the cascade ran (the scroll bars it adds) were styled with their
  // parents: the list starts empty for the next change.
  document.take_restyle_list();
  return c.layout_changed;
}

void run_element_updates(Document& document) { run_updates(document); }

}  // namespace tarvoui::engine
