#include "tarvoui/engine/property.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "tarvoui/engine/colour.hpp"

namespace tarvoui::engine {
namespace {

struct PropertyInfo {
  std::string_view name;
  bool inherited;
  ValueKind kind;
  std::vector<std::string_view> keywords;
  Property initial;
};

std::vector<std::string_view> split_list(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (!s.empty() && i <= s.size()) {
    const auto c = s.find(',', i);
    out.push_back(s.substr(i, c == std::string_view::npos ? std::string_view::npos : c - i));
    if (c == std::string_view::npos) break;
    i = c + 1;
  }
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

const std::array<PropertyInfo, property_count>& table() {
  static const std::array<PropertyInfo, property_count> t = [] {
    std::array<PropertyInfo, property_count> a{};
    a[0] = {"", false, ValueKind::Keyword, {}, {}};
#define TARVOUI_ENGINE_INFO(e, n, i, k, kwl, def) \
  a[static_cast<std::size_t>(PropertyId::e)] = {n, i, ValueKind::k, split_list(kwl), {}};
    TARVOUI_ENGINE_PROPERTIES(TARVOUI_ENGINE_INFO)
#undef TARVOUI_ENGINE_INFO
    return a;
  }();
  return t;
}

const std::array<Property, property_count>& initials() {
  static const std::array<Property, property_count> t = [] {
    std::array<Property, property_count> a{};
#define TARVOUI_ENGINE_INIT(e, n, i, k, kwl, def)                                  \
  if (auto p = parse_property_value(PropertyId::e, def)) a[static_cast<std::size_t>(PropertyId::e)] = *p;
    TARVOUI_ENGINE_PROPERTIES(TARVOUI_ENGINE_INIT)
#undef TARVOUI_ENGINE_INIT
    return a;
  }();
  return t;
}

// A number with an optional unit suffix.
struct NumberToken {
  float value = 0;
  Unit unit = Unit::Number;
};

std::optional<NumberToken> parse_number_token(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  if (*b == '+') ++b;
  float v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  std::string_view suffix(p, static_cast<std::size_t>(e - p));
  NumberToken t{v, Unit::Number};
  if (suffix.empty()) t.unit = Unit::Number;
  else if (iequals(suffix, "px")) t.unit = Unit::Px;
  else if (iequals(suffix, "dp")) t.unit = Unit::Dp;
  else if (suffix == "%") t.unit = Unit::Percent;
  else if (iequals(suffix, "em")) t.unit = Unit::Em;
  else if (iequals(suffix, "deg")) t.unit = Unit::Deg;
  else if (iequals(suffix, "rad")) t.unit = Unit::Rad;
  else return std::nullopt;
  return t;
}

int keyword_index(PropertyId id, std::string_view s) {
  const auto& kws = table()[static_cast<std::size_t>(id)].keywords;
  for (std::size_t i = 0; i < kws.size(); ++i)
    if (iequals(kws[i], s)) return static_cast<int>(i);
  return -1;
}

std::optional<Property> parse_length(std::string_view s, bool allow_percent = true) {
  auto t = parse_number_token(s);
  if (!t) return std::nullopt;
  switch (t->unit) {
    case Unit::Number: return Property::px(t->value);  // bare numbers are pixels
    case Unit::Px: case Unit::Dp: case Unit::Em: return std::make_optional<Property>(t->value, t->unit);
    case Unit::Percent: if (allow_percent) return std::make_optional<Property>(t->value, t->unit); return std::nullopt;
    default: return std::nullopt;
  }
}

// Splits a function list such as "translate(10px, 5px) rotate(45deg)".
bool parse_transform(std::string_view s, Transform& out) {
  s = trim(s);
  while (!s.empty()) {
    const auto open = s.find('(');
    const auto close = s.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
    const std::string_view fname = trim(s.substr(0, open));
    std::string_view args = s.substr(open + 1, close - open - 1);
    std::vector<std::string_view> parts;
    for (auto a : split_list(args)) {
      // Arguments may also be separated by blanks only.
      a = trim(a);
      std::size_t i = 0;
      while (i < a.size()) {
        while (i < a.size() && std::isspace(static_cast<unsigned char>(a[i]))) ++i;
        std::size_t j = i;
        while (j < a.size() && !std::isspace(static_cast<unsigned char>(a[j]))) ++j;
        if (j > i) parts.push_back(a.substr(i, j - i));
        i = j;
      }
    }
    TransformPrimitive p;
    auto length = [&](std::string_view v, float& value, Unit& unit) {
      auto t = parse_number_token(v);
      if (!t) return false;
      if (t->unit == Unit::Number) t->unit = Unit::Px;
      if (t->unit != Unit::Px && t->unit != Unit::Dp && t->unit != Unit::Percent && t->unit != Unit::Em) return false;
      value = t->value;
      unit = t->unit;
      return true;
    };
    auto number = [&](std::string_view v, float& value) {
      auto t = parse_number_token(v);
      if (!t || t->unit != Unit::Number) return false;
      value = t->value;
      return true;
    };
    if (iequals(fname, "translate") && (parts.size() == 1 || parts.size() == 2)) {
      p.kind = TransformPrimitive::Kind::Translate2D;
      if (!length(parts[0], p.values[0], p.units[0])) return false;
      if (parts.size() == 2 && !length(parts[1], p.values[1], p.units[1])) return false;
    } else if (iequals(fname, "translatex") && parts.size() == 1) {
      p.kind = TransformPrimitive::Kind::Translate2D;
      if (!length(parts[0], p.values[0], p.units[0])) return false;
    } else if (iequals(fname, "translatey") && parts.size() == 1) {
      p.kind = TransformPrimitive::Kind::Translate2D;
      if (!length(parts[0], p.values[1], p.units[1])) return false;
    } else if (iequals(fname, "scale") && (parts.size() == 1 || parts.size() == 2)) {
      p.kind = TransformPrimitive::Kind::Scale2D;
      p.units[0] = p.units[1] = Unit::Number;
      if (!number(parts[0], p.values[0])) return false;
      p.values[1] = p.values[0];
      if (parts.size() == 2 && !number(parts[1], p.values[1])) return false;
    } else if ((iequals(fname, "scalex") || iequals(fname, "scaley")) && parts.size() == 1) {
      p.kind = TransformPrimitive::Kind::Scale2D;
      p.units[0] = p.units[1] = Unit::Number;
      p.values[0] = p.values[1] = 1.0f;
      if (!number(parts[0], p.values[iequals(fname, "scalex") ? 0 : 1])) return false;
    } else if (iequals(fname, "rotate") && parts.size() == 1) {
      p.kind = TransformPrimitive::Kind::Rotate2D;
      auto t = parse_number_token(parts[0]);
      if (!t || (t->unit != Unit::Deg && t->unit != Unit::Rad && !(t->unit == Unit::Number && t->value == 0))) return false;
      p.values[0] = t->value;
      p.units[0] = t->unit == Unit::Rad ? Unit::Rad : Unit::Deg;
    } else {
      return false;
    }
    out.primitives.push_back(p);
    s = trim(s.substr(close + 1));
  }
  return true;
}

std::string format_number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

std::string unit_suffix(Unit u) {
  switch (u) {
    case Unit::Px: return "px";
    case Unit::Dp: return "dp";
    case Unit::Percent: return "%";
    case Unit::Em: return "em";
    case Unit::Deg: return "deg";
    case Unit::Rad: return "rad";
    default: return "";
  }
}

// Splits a value into blank-separated tokens, keeping parenthesised groups whole.
std::vector<std::string_view> tokens(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i >= s.size()) break;
    std::size_t j = i;
    int depth = 0;
    char quote = 0;
    while (j < s.size()) {
      const char c = s[j];
      if (quote) { if (c == quote) quote = 0; }
      else if (c == '"' || c == '\'') quote = c;
      else if (c == '(') ++depth;
      else if (c == ')') --depth;
      else if (depth == 0 && std::isspace(static_cast<unsigned char>(c))) break;
      ++j;
    }
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

PropertyId property_id(std::string_view name) {
  name = trim(name);
  const auto& t = table();
  for (std::size_t i = 1; i < property_count; ++i)
    if (iequals(t[i].name, name)) return static_cast<PropertyId>(i);
  return PropertyId::Invalid;
}

std::string_view property_name(PropertyId id) {
  const auto i = static_cast<std::size_t>(id);
  return i < property_count ? table()[i].name : std::string_view{};
}

bool property_inherited(PropertyId id) {
  const auto i = static_cast<std::size_t>(id);
  return i < property_count && table()[i].inherited;
}

ValueKind property_kind(PropertyId id) {
  const auto i = static_cast<std::size_t>(id);
  return i < property_count ? table()[i].kind : ValueKind::Keyword;
}

const std::vector<std::string_view>& property_keywords(PropertyId id) {
  const auto i = static_cast<std::size_t>(id);
  return table()[i < property_count ? i : 0].keywords;
}

const Property& property_initial(PropertyId id) {
  const auto i = static_cast<std::size_t>(id);
  return initials()[i < property_count ? i : 0];
}

std::optional<Property> parse_property_value(PropertyId id, std::string_view text) {
  text = trim(text);
  if (id == PropertyId::Invalid || id >= PropertyId::Count) return std::nullopt;
  const ValueKind kind = table()[static_cast<std::size_t>(id)].kind;
  if (text.empty() && kind != ValueKind::String) return std::nullopt;
  switch (kind) {
    case ValueKind::Keyword: {
      const int k = keyword_index(id, text);
      if (k < 0) return std::nullopt;
      return Property::keyword(k);
    }
    case ValueKind::Length:
      if (id == PropertyId::LetterSpacing && iequals(text, "normal")) return Property::px(0);
      return parse_length(text, id != PropertyId::FontSize || true);
    case ValueKind::LengthAuto:
    case ValueKind::LengthNone: {
      const int k = keyword_index(id, text);
      if (k >= 0) return Property::keyword(k);
      return parse_length(text);
    }
    case ValueKind::Number:
    case ValueKind::NumberAuto: {
      if (kind == ValueKind::NumberAuto && iequals(text, "auto")) return Property::keyword(0);
      auto t = parse_number_token(text);
      if (!t) return std::nullopt;
      if (t->unit == Unit::Percent && id == PropertyId::Opacity) return Property::number(t->value / 100.0f);
      if (t->unit != Unit::Number) return std::nullopt;
      return Property::number(t->value);
    }
    case ValueKind::Colour: {
      if (iequals(text, "currentcolor")) return Property::keyword(0);
      auto c = parse_colour(text);
      if (!c) return std::nullopt;
      return Property::colour(*c);
    }
    case ValueKind::String: {
      if (id == PropertyId::FontFamily) {
        // The first family of a list, quotes removed.
        auto first = trim(text.substr(0, text.find(',')));
        if (first.size() >= 2 && (first.front() == '"' || first.front() == '\'') && first.back() == first.front())
          first = first.substr(1, first.size() - 2);
        return Property::string(std::string(first));
      }
      if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
      return Property::string(std::string(text));
    }
    case ValueKind::FontWeight: {
      if (iequals(text, "normal")) return Property::keyword(400);
      if (iequals(text, "bold")) return Property::keyword(700);
      auto t = parse_number_token(text);
      if (!t || t->unit != Unit::Number || t->value < 1 || t->value > 1000) return std::nullopt;
      return Property::keyword(static_cast<int>(t->value));
    }
    case ValueKind::LineHeight: {
      if (iequals(text, "normal")) return Property::number(1.2f);
      auto t = parse_number_token(text);
      if (!t) return std::nullopt;
      if (t->unit == Unit::Number) return Property::number(t->value);
      return parse_length(text);
    }
    case ValueKind::Nav: {
      const int k = keyword_index(id, text);
      if (k >= 0) return Property::keyword(k);
      if (text.size() >= 2 && text[0] == '#') return Property::string(std::string(text));
      return std::nullopt;
    }
    case ValueKind::Transform: {
      if (iequals(text, "none")) return Property::transform({});
      Transform t;
      if (!parse_transform(text, t)) return std::nullopt;
      return Property::transform(std::move(t));
    }
  }
  return std::nullopt;
}

std::string Property::to_string() const {
  if (const float* f = as_number()) return format_number(*f) + unit_suffix(unit);
  if (const int* k = as_keyword()) return "keyword " + std::to_string(*k);
  if (const std::string* s = as_string()) return "\"" + *s + "\"";
  if (const Colourb* c = as_colour()) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "rgba(%u,%u,%u,%u)", c->r, c->g, c->b, c->a);
    return buf;
  }
  if (const Transform* t = as_transform()) {
    if (t->primitives.empty()) return "none";
    std::string out;
    for (const auto& p : t->primitives) {
      if (!out.empty()) out += ' ';
      switch (p.kind) {
        case TransformPrimitive::Kind::Translate2D:
          out += "translate(" + format_number(p.values[0]) + unit_suffix(p.units[0]) + ", " + format_number(p.values[1]) + unit_suffix(p.units[1]) + ")";
          break;
        case TransformPrimitive::Kind::Scale2D:
          out += "scale(" + format_number(p.values[0]) + ", " + format_number(p.values[1]) + ")";
          break;
        case TransformPrimitive::Kind::Rotate2D:
          out += "rotate(" + format_number(p.values[0]) + unit_suffix(p.units[0]) + ")";
          break;
      }
    }
    return out;
  }
  return "";
}

namespace {

// Expands 1-4 values to top, right, bottom, left.
bool four_sides(std::string_view value, const PropertyId ids[4], std::vector<Declaration>& out) {
  auto t = tokens(value);
  if (t.empty() || t.size() > 4) return false;
  std::optional<Property> v[4];
  for (std::size_t i = 0; i < t.size(); ++i) {
    v[i] = parse_property_value(ids[i], t[i]);
    if (!v[i]) return false;
  }
  const std::size_t map[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
  for (int s = 0; s < 4; ++s) out.push_back({ids[s], *v[map[t.size() - 1][s]]});
  return true;
}

bool is_border_style(std::string_view s) {
  static constexpr std::string_view styles[] = {"none", "hidden", "solid", "dashed", "dotted", "double", "groove", "ridge", "inset", "outset"};
  for (auto st : styles)
    if (iequals(s, st)) return true;
  return false;
}

// border, border-<side>: width, style and colour in any order.
bool border_sides(std::string_view value, std::initializer_list<int> sides, std::vector<Declaration>& out) {
  static const PropertyId widths[4] = {PropertyId::BorderTopWidth, PropertyId::BorderRightWidth, PropertyId::BorderBottomWidth, PropertyId::BorderLeftWidth};
  static const PropertyId colours[4] = {PropertyId::BorderTopColor, PropertyId::BorderRightColor, PropertyId::BorderBottomColor, PropertyId::BorderLeftColor};
  std::optional<Property> width, colour;
  bool none = false;
  for (auto t : tokens(value)) {
    if (is_border_style(t)) {
      none = none || iequals(t, "none") || iequals(t, "hidden");
      continue;
    }
    if (!width) {
      if (auto w = parse_length(t, false)) { width = w; continue; }
    }
    if (!colour) {
      if (auto c = parse_property_value(PropertyId::BorderTopColor, t)) { colour = c; continue; }
    }
    return false;
  }
  if (!width) width = Property::px(none ? 0.0f : 3.0f);
  if (none) width = Property::px(0);
  if (!colour) colour = Property::keyword(0);
  for (int s : sides) out.push_back({widths[s], *width});
  for (int s : sides) out.push_back({colours[s], *colour});
  return true;
}

bool flex_shorthand(std::string_view value, std::vector<Declaration>& out) {
  auto t = tokens(value);
  Property grow = Property::number(0), shrink = Property::number(1), basis = Property::keyword(0);
  if (t.size() == 1 && iequals(t[0], "none")) {
    shrink = Property::number(0);
  } else if (t.size() == 1 && iequals(t[0], "auto")) {
    grow = Property::number(1);
  } else if (t.size() == 1 && iequals(t[0], "initial")) {
  } else if (!t.empty() && t.size() <= 3) {
    std::size_t i = 0;
    auto n = parse_number_token(t[0]);
    if (n && n->unit == Unit::Number && !(t.size() == 1 && false)) {
      grow = Property::number(n->value);
      basis = Property::percent(0);
      ++i;
      if (i < t.size()) {
        auto s = parse_number_token(t[i]);
        if (s && s->unit == Unit::Number && (t.size() == 3 || i + 1 == t.size())) {
          shrink = Property::number(s->value);
          ++i;
        }
      }
    } else if (t.size() == 1) {
      grow = Property::number(1);  // "flex: <basis>" is 1 1 <basis>
    }
    if (i < t.size()) {
      auto b = parse_property_value(PropertyId::FlexBasis, t[i]);
      if (!b) return false;
      basis = *b;
      ++i;
    }
    if (i != t.size()) return false;
  } else {
    return false;
  }
  out.push_back({PropertyId::FlexGrow, grow});
  out.push_back({PropertyId::FlexShrink, shrink});
  out.push_back({PropertyId::FlexBasis, basis});
  return true;
}

bool pair_shorthand(std::string_view value, PropertyId a, PropertyId b, std::vector<Declaration>& out) {
  auto t = tokens(value);
  if (t.empty() || t.size() > 2) return false;
  auto va = parse_property_value(a, t[0]);
  auto vb = parse_property_value(b, t.size() == 2 ? t[1] : t[0]);
  if (!va || !vb) return false;
  out.push_back({a, *va});
  out.push_back({b, *vb});
  return true;
}

}  // namespace

bool parse_declaration(std::string_view name, std::string_view value, std::vector<Declaration>& out) {
  name = trim(name);
  value = trim(value);
  // "!important" is accepted and ignored.
  if (auto bang = value.rfind('!'); bang != std::string_view::npos && iequals(trim(value.substr(bang + 1)), "important"))
    value = trim(value.substr(0, bang));
  if (const PropertyId id = property_id(name); id != PropertyId::Invalid) {
    auto p = parse_property_value(id, value);
    if (!p) return false;
    out.push_back({id, std::move(*p)});
    return true;
  }
  std::string lname(name);
  for (auto& c : lname) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const PropertyId margin[4] = {PropertyId::MarginTop, PropertyId::MarginRight, PropertyId::MarginBottom, PropertyId::MarginLeft};
  static const PropertyId padding[4] = {PropertyId::PaddingTop, PropertyId::PaddingRight, PropertyId::PaddingBottom, PropertyId::PaddingLeft};
  static const PropertyId inset[4] = {PropertyId::Top, PropertyId::Right, PropertyId::Bottom, PropertyId::Left};
  static const PropertyId bwidth[4] = {PropertyId::BorderTopWidth, PropertyId::BorderRightWidth, PropertyId::BorderBottomWidth, PropertyId::BorderLeftWidth};
  static const PropertyId bcolour[4] = {PropertyId::BorderTopColor, PropertyId::BorderRightColor, PropertyId::BorderBottomColor, PropertyId::BorderLeftColor};
  static const PropertyId radius[4] = {PropertyId::BorderTopLeftRadius, PropertyId::BorderTopRightRadius, PropertyId::BorderBottomRightRadius, PropertyId::BorderBottomLeftRadius};
  const std::size_t before = out.size();
  bool ok = false;
  if (lname == "margin") ok = four_sides(value, margin, out);
  else if (lname == "padding") ok = four_sides(value, padding, out);
  else if (lname == "inset") ok = four_sides(value, inset, out);
  else if (lname == "border-width") ok = four_sides(value, bwidth, out);
  else if (lname == "border-color") ok = four_sides(value, bcolour, out);
  else if (lname == "border-radius") ok = four_sides(value, radius, out);
  else if (lname == "border") ok = border_sides(value, {0, 1, 2, 3}, out);
  else if (lname == "border-top") ok = border_sides(value, {0}, out);
  else if (lname == "border-right") ok = border_sides(value, {1}, out);
  else if (lname == "border-bottom") ok = border_sides(value, {2}, out);
  else if (lname == "border-left") ok = border_sides(value, {3}, out);
  else if (lname == "background") {
    if (iequals(value, "none")) {
      out.push_back({PropertyId::BackgroundColor, Property::colour({0, 0, 0, 0})});
      ok = true;
    } else if (auto c = parse_colour(value)) {
      out.push_back({PropertyId::BackgroundColor, Property::colour(*c)});
      ok = true;
    }
  } else if (lname == "flex") ok = flex_shorthand(value, out);
  else if (lname == "overflow") ok = pair_shorthand(value, PropertyId::OverflowX, PropertyId::OverflowY, out);
  else if (lname == "gap") ok = pair_shorthand(value, PropertyId::RowGap, PropertyId::ColumnGap, out);
  if (!ok) out.resize(before);
  return ok;
}

}  // namespace tarvoui::engine
