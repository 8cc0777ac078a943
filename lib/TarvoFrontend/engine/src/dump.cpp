#include "tarvoui/engine/dump.hpp"

#include <cmath>
#include <cstdio>

#include "tarvoui/engine/property.hpp"

namespace tarvoui::engine {
namespace {

std::string num(float v) {
  if (std::abs(v) < 0.005f) v = 0.0f;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::string colour(Colourb c) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
  return buf;
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

void computed_notes(const Element& e, std::string& out) {
  const ComputedValues& c = e.computed();
  static const ComputedValues init;
  auto kwname = [](PropertyId id, int v) {
    const auto& k = property_keywords(id);
    return v >= 0 && static_cast<std::size_t>(v) < k.size() ? std::string(k[static_cast<std::size_t>(v)]) : std::to_string(v);
  };
  if (c.display != init.display) out += " display=" + kwname(PropertyId::Display, c.display);
  if (c.position != init.position) out += " position=" + kwname(PropertyId::Position, c.position);
  if (c.visibility != init.visibility) out += " visibility=hidden";
  if (c.color != init.color) out += " color=" + colour(c.color);
  if (c.background_color != init.background_color) out += " background=" + colour(c.background_color);
  if (c.font_size != init.font_size) out += " font-size=" + num(c.font_size);
  if (c.font_weight != init.font_weight) out += " font-weight=" + std::to_string(c.font_weight);
  if (c.opacity != init.opacity) out += " opacity=" + num(c.opacity);
  if (c.flex_direction != init.flex_direction) out += " flex-direction=" + kwname(PropertyId::FlexDirection, c.flex_direction);
}

void dump(const Element& e, int depth, const DumpOptions& o, std::string& out) {
  if (!o.hidden && !e.computed().is_displayed() && !e.is_text()) return;
  if (!o.internal && e.is_internal()) return;
  // Scroll bars are listed only while shown.
  if (e.is_internal() && e.parent() && (e.tag() == "scrollbarvertical" || e.tag() == "scrollbarhorizontal")) {
    const ScrollState& ps = e.parent()->scroll();
    if (!(e.tag() == "scrollbarvertical" ? ps.vertical_bar : ps.horizontal_bar)) return;
  }
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  const Vector2f p = e.absolute_offset();
  const LayoutBox& b = e.box();
  if (e.is_text()) {
    const auto& t = static_cast<const TextElement&>(e);
    out += "#text " + quoted(t.text());
  } else {
    out += e.tag();
    if (!e.id().empty()) out += "#" + e.id();
    for (const auto& c : e.classes()) out += "." + c;
  }
  out += " " + num(p.x) + " " + num(p.y) + " " + num(b.size.x) + " " + num(b.size.y);
  const ScrollState& s = e.scroll();
  if (s.vertical_bar || s.horizontal_bar || s.offset.x != 0 || s.offset.y != 0) {
    out += " scroll=" + num(s.offset.x) + "," + num(s.offset.y) + " extent=" + num(e.scroll_width()) + "x" + num(e.scroll_height());
    if (s.vertical_bar) out += " vbar";
    if (s.horizontal_bar) out += " hbar";
  }
  if (!e.computed().transform.primitives.empty()) {
    const Matrix2D m = e.accumulated_transform();
    out += " transform=[" + num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + num(m.e) + " " + num(m.f) + "]";
    // Screen bounds of the transformed border box.
    const Vector2f corners[4] = {m.apply(p), m.apply({p.x + b.size.x, p.y}), m.apply({p.x, p.y + b.size.y}),
                                 m.apply({p.x + b.size.x, p.y + b.size.y})};
    float x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
    for (const auto& c : corners) {
      x0 = std::min(x0, c.x); y0 = std::min(y0, c.y);
      x1 = std::max(x1, c.x); y1 = std::max(y1, c.y);
    }
    out += " bounds=" + num(x0) + " " + num(y0) + " " + num(x1 - x0) + " " + num(y1 - y0);
  }
  if (o.computed && !e.is_text()) computed_notes(e, out);
  out += '\n';
  if (e.is_text() && o.text_lines) {
    for (const auto& l : static_cast<const TextElement&>(e).lines()) {
      out.append(static_cast<std::size_t>(depth + 1) * 2, ' ');
      out += "line " + quoted(l.text) + " " + num(p.x + l.position.x) + " " + num(p.y + l.position.y) + " " + num(l.width) + "\n";
    }
  }
  for (const auto& c : e.all_children()) dump(*c, depth + 1, o, out);
}

}  // namespace

std::string dump_boxes(const Element& root, const DumpOptions& options) {
  std::string out;
  dump(root, 0, options, out);
  return out;
}

}  // namespace tarvoui::engine
