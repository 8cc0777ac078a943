// Layout: block flow with inline line boxes, single-line flexbox, absolute and relative
// positioning, and scrolling boxes with scroll bars.

#include "tarvoui/engine/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "tarvoui/engine/context.hpp"

namespace tarvoui::engine {
namespace {

// Marks a size that is not known yet. Code tests for it with "< 0", so a real size must never be
// negative when it is passed on.
constexpr float kIndefinite = -1.0f;
// Stands for "no limit". layout_inline treats an available width of this size or more as unbounded
// and then neither aligns nor justifies its lines.
constexpr float kHuge = 1.0e7f;

// Both the internal flag and the tag must match, so an ordinary element that happens to use one of
// these tags is laid out like other content.
bool is_scrollbar(const Element& e) {
  return e.is_internal() && (e.tag() == "scrollbarvertical" || e.tag() == "scrollbarhorizontal");
}

// Inline-level content: text, inline elements (display inline) and <br>.
bool is_inline_level(const Element& e) {
  if (e.is_text()) return true;
  return e.computed().display == kw::Inline;
}

Element* find_internal(Element& e, std::string_view tag) {
  // Looks at direct children only. The pointer is borrowed from the tree, and null means that the
  // element has no such part.
  for (const auto& c : e.all_children())
    if (c->is_internal() && c->tag() == tag) return c.get();
  return nullptr;
}

// An absolute or fixed box met while its containing block was still being laid out. It is held
// here until that block has its final size. The element is not owned.
struct PendingAbsolute {
  Element* element;
  Vector2f static_position;  // in the DOM parent's border-box coordinates
};

// Resolved box edges of one element against a containing block width.
struct Edges4 {
  Edges margin, border, padding;
  bool margin_auto[4] = {false, false, false, false};
};

// The four sides are indexed 0 top, 1 right, 2 bottom, 3 left, here and wherever margin_auto is
// read. Vertical margins and padding also resolve against the width. Padding is held at zero or
// more, while margins may be negative.
Edges4 resolve_edges(const ComputedValues& c, float cb_w) {
  Edges4 r;
  // An indefinite width counts as zero, so percentages add nothing instead of being taken from the
  // -1 marker.
  const float base = cb_w < 0 ? 0.0f : cb_w;
  auto m = [&](const Length& l, int i) {
    r.margin_auto[i] = l.is_auto();
    return l.resolve(base);
  };
  r.margin = {m(c.margin[0], 0), m(c.margin[1], 1), m(c.margin[2], 2), m(c.margin[3], 3)};
  r.padding = {std::max(0.0f, c.padding[0].resolve(base)), std::max(0.0f, c.padding[1].resolve(base)),
               std::max(0.0f, c.padding[2].resolve(base)), std::max(0.0f, c.padding[3].resolve(base))};
  r.border = {c.border_width[0], c.border_width[1], c.border_width[2], c.border_width[3]};
  return r;
}

// Text shaping helpers ---------------------------------------------------------------------

bool collapses_spaces(std::uint8_t ws) { return ws == kw::Normal || ws == kw::Nowrap || ws == kw::PreLine; }
// PreLine belongs to all three of these sets: it collapses blanks, keeps newlines and wraps. Pre
// keeps newlines but neither collapses nor wraps.
bool keeps_newlines(std::uint8_t ws) { return ws == kw::Pre || ws == kw::PreWrap || ws == kw::PreLine; }
bool wraps(std::uint8_t ws) { return ws == kw::Normal || ws == kw::PreWrap || ws == kw::PreLine; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Applies text-transform to s; answers s itself or the transformed copy held in out.
// word_start carries "the previous character was a blank" across text nodes.
std::string_view transform_text(std::string_view s, std::uint8_t tt, bool& word_start, std::string& out) {
  // Untransformed text still updates word_start, because the next node may be capitalised and
  // needs to know whether it begins a word. An empty node leaves the flag as it was.
  if (tt == kw::TTNone) {
    if (!s.empty()) word_start = is_blank(s.back());
    return s;
  }
  // From here on the answer is a view into out, so the caller must keep out alive and unchanged
  // for as long as it uses the view.
  out.assign(s);
  for (auto& ch : out) {
    const auto u = static_cast<unsigned char>(ch);
    // Bytes of multi-byte UTF-8 characters are left alone, so the text keeps its length and stays
    // valid. With Capitalize, "foo bar" becomes "Foo Bar".
    if (u < 0x80) {
      if (tt == kw::Uppercase) ch = static_cast<char>(std::toupper(u));
      else if (tt == kw::Lowercase) ch = static_cast<char>(std::tolower(u));
      else if (tt == kw::Capitalize && word_start) ch = static_cast<char>(std::toupper(u));
    }
    word_start = is_blank(ch);
  }
  return out;
}

// Holds the state of one layout pass. Sizes flow down as arguments and results are written into
// each element's LayoutBox, with offsets relative to the DOM parent's border box. The caches
// assume that the tree, the styles and the fonts stay unchanged during the pass.
class Layouter {
public:
  Layouter(FontMetrics& fm, Vector2f viewport) : fm_(fm), viewport_(viewport), cheap_(fm.cheap_to_measure()) {}

  void layout_root(Document& doc) {
    pending_.clear();
    // This bottom list collects fixed boxes. The document pushes a list of its own on top of it in
    // layout_element, so the two kinds of box do not mix.
    pending_.emplace_back();
    layout_element(doc, viewport_.x, viewport_.y, kIndefinite, kIndefinite, false);
    doc.box_mutable().offset = {doc.box().margin.left, doc.box().margin.top};
    // The document's absolute boxes were finished inside layout_element. What is left at the
    // bottom of the stack are the fixed boxes, which need the document's final size.
    finish_absolutes(doc);
    pending_.pop_back();
    // The keys are element pointers and measurements of this pass, so nothing may be carried over
    // to a tree that has since changed.
    face_cache_.clear();
    max_content_cache_.clear();
    min_content_cache_.clear();
    width_cache_.clear();
  }

private:
  // A handle of 0 means that no font was found. Its text then measures zero wide and the metrics
  // keep their initial values.
  struct Face {
    FontFaceHandle handle = 0;
    FontFaceMetrics m;
  };

  FontMetrics& fm_;
  Vector2f viewport_;
  bool cheap_;
  // One list for each positioned element now being laid out, innermost last. back() belongs to the
  // nearest positioned ancestor and front() to the fixed boxes.
  std::vector<std::vector<PendingAbsolute>> pending_;
  struct CachedFace {
    std::string family;
    float size;
    std::uint16_t weight;
    FontStyle style;
    Face face;
  };
  std::vector<CachedFace> face_cache_;  // a handful of fonts per document: a short list
  // The element alone is enough of a key because intrinsic widths are computed with percentages
  // taken as zero, independent of the containing block.
  std::unordered_map<const Element*, float> max_content_cache_;
  std::unordered_map<const Element*, float> min_content_cache_;
  // Counts heights given in per cent that met an indefinite containing block (they fall
  // back to auto); a layout that saw none does not change when the block becomes definite.
  unsigned indefinite_percent_ = 0;

  // The reference points into face_cache_, and looking up a font that is not cached yet may move
  // the vector's storage. Do not hold one across such a lookup.
  const Face& face_for(const Element& n) {
    const ComputedValues& c = n.computed();
    for (const auto& cf : face_cache_)
      if (cf.size == c.font_size && cf.weight == c.font_weight && cf.style == c.font_style && cf.family == c.font_family)
        return cf.face;
    Face f;
    f.handle = fm_.resolve(c.font_request());
    // A font that could not be resolved is cached like the others, so it is not asked for again
    // during this pass.
    if (f.handle) f.m = fm_.metrics(f.handle);
    face_cache_.push_back({c.font_family, c.font_size, c.font_weight, c.font_style, f});
    return face_cache_.back().face;
  }

  // Widths of words measured during this pass: one word is measured again and again by
  // the intrinsic-size passes and the final layout, and real fonts make that costly.
  struct KeyHash {
    using is_transparent = void;
    // Together with is_transparent and std::equal_to<>, this lets find() take a string_view
    // without building a temporary string.
    std::size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
  };
  std::unordered_map<std::string, float, KeyHash, std::equal_to<>> width_cache_;
  // A scratch buffer reused between calls to text_width, which saves an allocation for each
  // lookup.
  std::string key_;

  float text_width(const Face& f, std::string_view s, float ls) {
    if (!f.handle || s.empty()) return 0.0f;
    // Negative letter spacing can pull text back, but never below zero width.
    auto sane = [](float w) { return std::isfinite(w) ? std::clamp(w, 0.0f, kHuge) : 0.0f; };
    if (cheap_) return sane(fm_.string_width(f.handle, s, ls));
    // The key is the raw bytes of the handle, then of the letter spacing, then the text. The first
    // two have a fixed length, so different combinations cannot produce the same key.
    key_.assign(reinterpret_cast<const char*>(&f.handle), sizeof f.handle);
    key_.append(reinterpret_cast<const char*>(&ls), sizeof ls);
    key_.append(s);
    if (auto it = width_cache_.find(std::string_view(key_)); it != width_cache_.end()) return it->second;
    const float w = sane(fm_.string_width(f.handle, s, ls));
    width_cache_.emplace(key_, w);
    return w;
  }

  // Clamps a border-box size between min and max (given for the box-sizing box).
  static float clamp_size(float v, const Length& mn, const Length& mx, float base, float pb, bool border_box) {
    // Limits are given for the box that box-sizing names, while v is a border-box size. A
    // content-box minimum of 100 with 20 of padding and border therefore becomes a lower bound of
    // 120.
    const float adj = border_box ? 0.0f : pb;
    float lo = mn.is_definite() ? mn.resolve(base) + adj : 0.0f;
    // A percentage minimum against an unknown size counts as zero, and a percentage maximum in the
    // same case as no limit.
    if (mn.type == Length::Type::Percent && base < 0) lo = 0.0f;
    float hi = mx.is_definite() && !(mx.type == Length::Type::Percent && base < 0) ? mx.resolve(base) + adj : kHuge * 10;
    v = std::min(v, hi);
    // The minimum is applied last, so it wins over a smaller maximum. pb is always part of the
    // lower bound, since a border box cannot be narrower than its own edges.
    v = std::max(v, std::max(lo, pb));
    return v;
  }

  // A specified width or height as a border-box size, or kIndefinite.
  static float specified(const Length& l, float base, float pb, bool border_box) {
    // With 20 of padding and border, a width of 200 gives 220 for a content box and 200 for a
    // border box. A border-box value below pb is raised to pb.
    if (l.type == Length::Type::Px) return border_box ? std::max(l.value, pb) : l.value + pb;
    if (l.type == Length::Type::Percent && base >= 0) {
      const float v = l.value * base / 100.0f;
      return border_box ? std::max(v, pb) : v + pb;
    }
    // Reached for auto and for percentages of an unknown size. Callers take the negative answer as
    // "size it from the content".
    return kIndefinite;
  }

  // Lays out e (its own box and everything inside). forced_w / forced_h are border-box
  // sizes imposed by a flex container or absolute positioning. shrink: an auto width
  // shrinks to fit the content instead of filling the containing block.
  void layout_element(Element& e, float cb_w, float cb_h, float forced_w, float forced_h, bool shrink) {
    // The width is settled before the content is laid out, because line breaks and so the content
    // height depend on it. An auto height is known only afterwards. Then come scroll bars,
    // relative shifts, absolute boxes and the scroll extent, and each of these steps uses the
    // results of the ones before it.
    const ComputedValues& c = e.computed();
    LayoutBox& b = e.box_mutable();
    const Edges4 ed = resolve_edges(c, cb_w);
    // The edges must be in the box before the content is laid out: layout_flow and layout_flex
    // read them from there to find the origin of the content box.
    b.margin = ed.margin;
    b.border = ed.border;
    b.padding = ed.padding;
    const bool bb = c.box_sizing == kw::BorderBox;
    const float pbw = ed.border.horizontal() + ed.padding.horizontal();
    const float pbh = ed.border.vertical() + ed.padding.vertical();

    float w = forced_w;
    // A forced width is used as it stands, without min and max, so the caller has to apply those
    // limits first.
    if (w < 0) {
      w = specified(c.width, cb_w, pbw, bb);
      if (w < 0) {
        Vector2f intrinsic;
        if (e.intrinsic_size(intrinsic)) {
          w = intrinsic.x + pbw;
        } else {
          const float avail = (cb_w < 0 ? kHuge : cb_w) - ed.margin.horizontal();
          // In a 300 wide block with 20 of margins, content that is 80 wide gives 80 when
          // shrinking and 280 when filling.
          w = shrink || cb_w < 0 ? std::min(max_content_width(e), std::max(0.0f, avail)) : avail;
        }
      }
      w = clamp_size(w, c.min_width, c.max_width, cb_w, pbw, bb);
    }
    w = std::max(w, 0.0f);
    float h = forced_h;
    if (h < 0 && cb_h < 0 &&
        (c.height.type == Length::Type::Percent || c.min_height.type == Length::Type::Percent ||
         c.max_height.type == Length::Type::Percent))
      ++indefinite_percent_;
    // As with the width, only a height that was not forced goes through the element's own height,
    // minimum and maximum.
    if (h < 0) {
      h = specified(c.height, cb_h, pbh, bb);
      if (h < 0) {
        Vector2f intrinsic;
        if (e.intrinsic_size(intrinsic)) {
          // Keep the aspect ratio when only the width was given.
          const float cw = w - pbw;
          // An intrinsic size of 200 by 100 with a content width of 50 gives a content height of
          // 100 * 50 / 200 = 25. The test on intrinsic.x also keeps a zero width from being
          // divided by.
          h = (intrinsic.x > 0 && c.width.type != Length::Type::Auto ? intrinsic.y * cw / intrinsic.x : intrinsic.y) + pbh;
        }
      }
      if (h >= 0) h = clamp_size(h, c.min_height, c.max_height, cb_h, pbh, bb);
    }
    b.size.x = w;

    const bool positioned = c.position != kw::Static || e.is_document();
    // Absolute descendants now queue here instead of with an outer ancestor. The list is popped
    // again further down, after finish_absolutes has emptied it.
    if (positioned) pending_.emplace_back();

    ScrollState& sc = e.scroll_mutable();
    const bool scroll_y = c.overflow_y == kw::OScroll, auto_y = c.overflow_y == kw::OAuto;
    const bool scroll_x = c.overflow_x == kw::OScroll, auto_x = c.overflow_x == kw::OAuto;
    // A bar can be shown only if the element has the matching internal child. Without one the
    // thickness is zero and the flags stay false.
    Element* vbar = (scroll_y || auto_y) ? find_internal(e, "scrollbarvertical") : nullptr;
    Element* hbar = (scroll_x || auto_x) ? find_internal(e, "scrollbarhorizontal") : nullptr;
    const float bar_w = vbar ? bar_thickness(*vbar, true) : 0.0f;
    const float bar_h = hbar ? bar_thickness(*hbar, false) : 0.0f;
    // Auto bars start hidden and are added while the content overflows, so the result
    // never depends on the previous layout.
    sc.vertical_bar = vbar && scroll_y;
    sc.horizontal_bar = hbar && scroll_x;
    sc.bar_width = bar_w;
    sc.bar_height = bar_h;

    // Stays indefinite for an auto height, so that children with percentage heights fall back to
    // auto instead of depending on a height they help to decide.
    const float content_h_definite = h >= 0 ? std::max(0.0f, h - pbh) : kIndefinite;
    auto run_content = [&] {
      // The flags are read anew on each call, which is how a second run sees less room. For w 200,
      // edges of 20 and a vertical bar of 12, the content gets 168.
      const float cw = std::max(0.0f, w - pbw - (sc.vertical_bar ? bar_w : 0.0f));
      float ch_def = content_h_definite;
      if (ch_def >= 0 && sc.horizontal_bar) ch_def = std::max(0.0f, ch_def - bar_h);
      return c.is_flex_container() ? layout_flex(e, cw, ch_def) : layout_flow(e, cw, ch_def);
    };
    // Absolute descendants queued by the content, dropped again if it is laid out twice.
    const std::size_t queued_back = pending_.back().size(), queued_front = pending_.front().size();
    float content_h = run_content();
    // A horizontal bar that is shown adds to an auto height, since it sits below the content
    // instead of covering it.
    if (h < 0) h = clamp_size(content_h + pbh + (sc.horizontal_bar ? bar_h : 0.0f), c.min_height, c.max_height, cb_h, pbh, bb);
    b.size.y = h;

    // A bar that appears takes room from the content, which is laid out again; the other
    // bar may be needed then too (at most two more passes).
    for (int pass = 0; pass < 2 && (auto_x || auto_y); ++pass) {
      const Vector2f extent = content_extent(e);
      bool again = false;
      // The small tolerance keeps rounding errors from switching a bar on. In this loop flags only
      // go from false to true, so the passes cannot flip back and forth.
      if (auto_y && vbar && !sc.vertical_bar && extent.y > e.client_height() + 0.01f) sc.vertical_bar = again = true;
      if (auto_x && hbar && !sc.horizontal_bar && extent.x > e.client_width() + 0.01f) sc.horizontal_bar = again = true;
      if (!again) break;
      // The repeated run queues the same boxes again, so the entries of the earlier run have to go
      // or they would be laid out twice.
      pending_.back().resize(queued_back);
      // With a single list on the stack, front() is back(), which has just been cut.
      if (pending_.size() > 1) pending_.front().resize(queued_front);
      content_h = run_content();
      // Only an auto height follows the new content. A forced or specified height stays, and the
      // content has to fit or scroll.
      if (forced_h < 0 && specified(c.height, cb_h, pbh, bb) < 0)
        b.size.y = clamp_size(content_h + pbh + (sc.horizontal_bar ? bar_h : 0.0f), c.min_height, c.max_height, cb_h, pbh, bb);
    }

    // This comes after the last content run, which writes fresh offsets and would wipe the shifts.
    // It comes before finish_absolutes, which adds up the ancestors' offsets to find static
    // positions.
    apply_relative_offsets(e, w - pbw, b.size.y - pbh);
    if (positioned) {
      // The box now has its final size, which percentage sizes and the right and bottom insets of
      // absolute boxes need.
      finish_absolutes(e);
      pending_.pop_back();
    }
    if (c.clips_x() || c.clips_y()) {
      // Measured again here because absolute children have their boxes only now and may enlarge
      // the scrollable area.
      sc.content_extent = content_extent(e);
      e.move_scroll(sc.offset);
    } else {
      sc = ScrollState{};  // also ends a smooth scroll; the context drops it at its next update
    }
    position_scrollbars(e);
    e.on_layout();
  }

  float bar_thickness(Element& bar, bool vertical) {
    const ComputedValues& bc = bar.computed();
    const Length& l = vertical ? bc.width : bc.height;
    // A thickness that is not in pixels falls back to 12 scaled by dp_ratio, so a ratio of 2 gives
    // 24.
    return l.type == Length::Type::Px ? std::max(0.0f, l.value) : 12.0f * bc.dp_ratio;
  }

  // Extent of the content relative to the padding box, padding included.
  Vector2f content_extent(Element& e) {
    const LayoutBox& b = e.box();
    // The padding alone is the smallest extent, which is what a box without children gets.
    Vector2f ext{b.padding.horizontal(), b.padding.vertical()};
    float max_x = 0, max_y = 0;
    const bool positioned = e.computed().position != kw::Static || e.is_document();
    for (const auto& cp : e.all_children()) {
      const Element& ch = *cp;
      if (is_scrollbar(ch) || !ch.computed().is_displayed()) continue;
      // Absolute children count only when this box is their containing block.
      if (ch.computed().is_absolute() && (!positioned || ch.computed().position == kw::Fixed)) continue;
      const LayoutBox& cb = ch.box();
      // Offsets start at the border box, so the border is taken off to reach the padding box. With
      // a border of 1 and padding of 10, a child at 11 that is 100 wide ends at 110, and the right
      // padding makes the extent 120. Content that lies wholly to the left of or above the box
      // adds nothing, because max_x and max_y start at zero.
      max_x = std::max(max_x, cb.offset.x + cb.size.x + cb.margin.right - b.border.left);
      max_y = std::max(max_y, cb.offset.y + cb.size.y + cb.margin.bottom - b.border.top);
    }
    ext.x = std::max(ext.x, max_x + b.padding.right);
    ext.y = std::max(ext.y, max_y + b.padding.bottom);
    return ext;
  }

  void apply_relative_offsets(Element& e, float cw, float ch) {
    // Moves the children after flow has placed them, so their siblings keep the positions they
    // had. When both sides are given, left wins over right and top over bottom: left 5 with right
    // 20 shifts by +5.
    for (const auto& cp : e.all_children()) {
      Element& ch_el = *cp;
      const ComputedValues& c = ch_el.computed();
      if (c.position != kw::Relative || is_scrollbar(ch_el)) continue;
      float dx = 0, dy = 0;
      if (!c.left.is_auto()) dx = c.left.resolve(cw);
      else if (!c.right.is_auto()) dx = -c.right.resolve(cw);
      if (!c.top.is_auto()) dy = c.top.resolve(ch);
      else if (!c.bottom.is_auto()) dy = -c.bottom.resolve(ch);
      ch_el.box_mutable().offset = ch_el.box().offset + Vector2f{dx, dy};
    }
  }

  // --- Intrinsic sizes -------------------------------------------------------------------

  // The border-box width the element takes when nothing wraps.
  float max_content_width(Element& e) {
    // Text has no width of its own here. It is measured together with its inline neighbours by
    // inline_run_width.
    if (e.is_text()) return 0.0f;
    if (auto it = max_content_cache_.find(&e); it != max_content_cache_.end()) return it->second;
    const float v = compute_max_content_width(e);
    max_content_cache_.emplace(&e, v);
    return v;
  }

  float compute_max_content_width(Element& e) {
    const ComputedValues& c = e.computed();
    // Percentage edges are taken as zero, because the containing width often depends on the very
    // answer being computed.
    const Edges4 ed = resolve_edges(c, 0.0f);
    const float pbw = ed.border.horizontal() + ed.padding.horizontal();
    const bool bb = c.box_sizing == kw::BorderBox;
    // A pixel width settles the matter without looking at the children. The limits are still
    // applied, with percentage limits ignored because the base is indefinite.
    if (c.width.type == Length::Type::Px) return clamp_size(bb ? std::max(c.width.value, pbw) : c.width.value + pbw, c.min_width, c.max_width, kIndefinite, pbw, bb);
    Vector2f intrinsic;
    if (e.intrinsic_size(intrinsic)) return clamp_size(intrinsic.x + pbw, c.min_width, c.max_width, kIndefinite, pbw, bb);
    float inner = 0.0f;
    if (c.is_flex_container()) {
      const bool row = c.flex_direction == kw::Row || c.flex_direction == kw::RowReverse;
      const float gap = c.column_gap.resolve(0.0f);
      int n = 0;
      float sum = 0.0f;
      for_each_flex_item(e, [&](FlexSource src) {
        // Items in a row stand side by side and add up; in a column the widest decides. Widths of
        // 40, 60 and 50 with a gap of 10 give 170 for a row and 60 for a column.
        const float wv = src.element ? outer_max_content(*src.element) : inline_run_width(src.run);
        if (row) sum += wv;
        else sum = std::max(sum, wv);
        ++n;
      });
      inner = sum + (row && n > 1 ? gap * static_cast<float>(n - 1) : 0.0f);
    } else {
      std::vector<Element*> run;
      // Neighbouring inline children share lines, so they are measured as one run. A block child
      // ends the run, and so does the end of the list.
      auto flush = [&] {
        if (!run.empty()) inner = std::max(inner, inline_run_width(run));
        run.clear();
      };
      for (const auto& cp : e.all_children()) {
        Element& ch = *cp;
        if (is_scrollbar(ch) || !ch.computed().is_displayed() || ch.computed().is_absolute()) continue;
        if (is_inline_level(ch)) {
          run.push_back(&ch);
          continue;
        }
        flush();
        inner = std::max(inner, outer_max_content(ch));
      }
      flush();
    }
    // Only a bar that is always shown is counted. Whether an auto bar is needed is not known until
    // the content has been laid out.
    if (c.overflow_y == kw::OScroll)
      if (Element* vb = find_internal(e, "scrollbarvertical")) inner += bar_thickness(*vb, true);
    return clamp_size(inner + pbw, c.min_width, c.max_width, kIndefinite, pbw, bb);
  }

  // The border-box width below which the element's content overflows: its widest word
  // or other unbreakable stretch.
  float min_content_width(Element& e) {
    if (e.is_text()) return 0.0f;
    if (auto it = min_content_cache_.find(&e); it != min_content_cache_.end()) return it->second;
    const float v = compute_min_content_width(e, true);
    // Only answers computed with own_size true are stored. layout_flex calls
    // compute_min_content_width directly for the other kind, and mixing the two under one key
    // would return wrong widths.
    min_content_cache_.emplace(&e, v);
    return v;
  }

  // own_size: a definite width (and min/max) of e itself counts; without it, only what
  // e holds (a flex item's content size suggestion).
  float compute_min_content_width(Element& e, bool own_size) {
    // Follows compute_max_content_width step by step, but asks how narrow each part can become. A
    // change to which children count in one function is usually needed in the other too.
    const ComputedValues& c = e.computed();
    const Edges4 ed = resolve_edges(c, 0.0f);
    const float pbw = ed.border.horizontal() + ed.padding.horizontal();
    const bool bb = c.box_sizing == kw::BorderBox;
    if (own_size && c.width.type == Length::Type::Px) return clamp_size(bb ? std::max(c.width.value, pbw) : c.width.value + pbw, c.min_width, c.max_width, kIndefinite, pbw, bb);
    Vector2f intrinsic;
    if (e.intrinsic_size(intrinsic)) return own_size ? clamp_size(intrinsic.x + pbw, c.min_width, c.max_width, kIndefinite, pbw, bb) : intrinsic.x + pbw;
    float inner = 0.0f;
    auto outer = [&](Element& ch) { return min_content_width(ch) + resolve_edges(ch.computed(), 0.0f).margin.horizontal(); };
    // Without a container, layout_inline takes alignment and strut from the parent of the run's
    // first node.
    auto run_min = [&](const std::vector<Element*>& run) { return inline_run_min_width(run, nullptr); };
    if (c.is_flex_container()) {
      const bool row = c.flex_direction == kw::Row || c.flex_direction == kw::RowReverse;
      const float gap = c.column_gap.resolve(0.0f);
      int n = 0;
      for_each_flex_item(e, [&](FlexSource src) {
        const float wv = src.element ? outer(*src.element) : run_min(src.run);
        // A row does not wrap, so its items' minimum widths add up. In a column the widest item
        // alone sets the limit.
        inner = row ? inner + wv : std::max(inner, wv);
        ++n;
      });
      if (row && n > 1) inner += gap * static_cast<float>(n - 1);
    } else {
      std::vector<Element*> run;
      for (const auto& cp : e.all_children()) {
        Element& ch = *cp;
        if (is_scrollbar(ch) || !ch.computed().is_displayed() || ch.computed().is_absolute()) continue;
        if (is_inline_level(ch)) {
          run.push_back(&ch);
          continue;
        }
        // A block child starts on a line of its own, so the inline content before it is measured
        // as a finished run.
        if (!run.empty()) inner = std::max(inner, run_min(run));
        run.clear();
        inner = std::max(inner, outer(ch));
      }
      if (!run.empty()) inner = std::max(inner, run_min(run));
    }
    if (c.overflow_y == kw::OScroll)
      if (Element* vb = find_internal(e, "scrollbarvertical")) inner += bar_thickness(*vb, true);
    return own_size ? clamp_size(inner + pbw, c.min_width, c.max_width, kIndefinite, pbw, bb) : inner + pbw;
  }

  // The widest unbreakable stretch of a run of inline content. Text that wraps is measured
  // word by word; anything else (text that does not wrap, inline boxes with edges) goes
  // through a measuring line layout at zero width.
  float inline_run_min_width(const std::vector<Element*>& run, Element* container) {
    // Tries the cheap way first: the widest single word, so "the quick fox" is as wide as "quick"
    // or whichever word measures most. Once simple turns false the walk stops, best is ignored and
    // the line layout below decides.
    float best = 0.0f;
    bool simple = true;
    bool word_start = true;
    std::function<void(Element*)> walk = [&](Element* e) {
      if (!simple) return;
      if (e->is_text()) {
        const ComputedValues& c = e->computed();
        if (!wraps(c.white_space) || keeps_newlines(c.white_space)) { simple = false; return; }
        const Face& f = face_for(*e);
        std::string transformed;
        // The transform is applied before measuring since capitals differ in width. word_start is
        // shared by the nodes of the run so that a word is capitalised the same way as in the real
        // layout.
        const std::string_view t = transform_text(static_cast<TextElement*>(e)->text(), c.text_transform, word_start, transformed);
        std::size_t i = 0;
        while (i < t.size()) {
          while (i < t.size() && is_blank(t[i])) ++i;
          std::size_t j = i;
          while (j < t.size() && !is_blank(t[j])) ++j;
          if (j > i) best = std::max(best, text_width(f, t.substr(i, j - i), c.letter_spacing));
          i = j;
        }
        return;
      }
      const ComputedValues& c = e->computed();
      if (!c.is_displayed() || e->tag() == "br") return;
      Vector2f intrinsic;
      if (c.display != kw::Inline || e->intrinsic_size(intrinsic)) {
        // Inline blocks and elements with a size of their own cannot be broken across lines, so
        // they count like one word, margins included.
        best = std::max(best, min_content_width(*e) + resolve_edges(c, 0.0f).margin.horizontal());
        return;
      }
      const Edges4 ed = resolve_edges(c, 0.0f);
      // Margin, border or padding takes room next to the first or last word, which measuring words
      // alone would miss.
      if (ed.margin.horizontal() + ed.border.horizontal() + ed.padding.horizontal() != 0.0f) { simple = false; return; }
      for (const auto& ch : e->all_children())
        if (!is_scrollbar(*ch)) walk(ch.get());
    };
    for (Element* e : run) walk(e);
    if (simple) return best;
    // At zero width a line breaks wherever it may, so the widest line left is the widest piece
    // that cannot be broken.
    return layout_inline(run, 0.0f, {0, 0}, true, container).max_line_width;
  }

  float outer_max_content(Element& e) {
    const Edges4 ed = resolve_edges(e.computed(), 0.0f);
    // Auto margins count for nothing special here; they are shared out only once real free space
    // is known.
    return max_content_width(e) + ed.margin.horizontal();
  }

  float inline_run_width(const std::vector<Element*>& run) {
    // With no width limit, lines end only at forced breaks, so the widest one is the width needed
    // when nothing wraps.
    InlineResult r = layout_inline(run, kHuge, {0, 0}, true, nullptr);
    return r.max_line_width;
  }

  // --- Block flow --------------------------------------------------------------------------

  // Lays out the children of a block container in a content box of width cw; answers the
  // content height.
  float layout_flow(Element& e, float cw, float ch_definite) {
    const LayoutBox& b = e.box();
    // Children's offsets are measured from this element's border box, so the content starts behind
    // its border and padding.
    const Vector2f origin{b.border.left + b.padding.left, b.border.top + b.padding.top};
    float y = 0.0f;
    std::vector<Element*> run;
    // Places the inline children gathered so far as one group of lines and moves y below them. It
    // has to run before a block child is placed and once more at the end, or the last lines would
    // be lost.
    auto flush = [&] {
      if (run.empty()) return;
      InlineResult r = layout_inline(run, cw, {origin.x, origin.y + y}, false, &e);
      y += r.height;
      run.clear();
    };
    for (const auto& cp : e.all_children()) {
      Element& ch = *cp;
      if (is_scrollbar(ch)) continue;
      const ComputedValues& cc = ch.computed();
      if (!cc.is_displayed()) {
        // Clears the geometry of an earlier layout, so a child that is now hidden keeps no old
        // position or size.
        ch.box_mutable() = LayoutBox{};
        continue;
      }
      if (cc.is_absolute()) {
        // The box takes no room in the flow. Inline content gathered so far is not flushed, so a
        // box that follows text gets the top of that text as its static position.
        queue_absolute(ch, {origin.x, origin.y + y});
        continue;
      }
      if (is_inline_level(ch)) {
        run.push_back(&ch);
        continue;
      }
      flush();
      layout_element(ch, cw, ch_definite, kIndefinite, kIndefinite, false);
      LayoutBox& cb = ch.box_mutable();
      // Auto margins share the room left beside a box narrower than the line.
      const Edges4 ed = resolve_edges(cc, cw);
      // A child 100 wide in a 300 wide block leaves 200: two auto margins get 100 each, a single
      // one gets all 200. Without free space auto margins get nothing.
      const float free = cw - cb.size.x - cb.margin.left - cb.margin.right;
      if (free > 0 && ed.margin_auto[3] && ed.margin_auto[1]) {
        cb.margin.left += free / 2;
        cb.margin.right += free / 2;
      } else if (free > 0 && ed.margin_auto[3]) {
        cb.margin.left += free;
      } else if (free > 0 && ed.margin_auto[1]) {
        cb.margin.right += free;
      }
      cb.offset = {origin.x + cb.margin.left, origin.y + y + cb.margin.top};
      // Margins of neighbouring blocks are added and not collapsed: a bottom margin of 10 followed
      // by a top margin of 20 leaves 30 between the boxes.
      y += cb.margin.top + cb.size.y + cb.margin.bottom;
    }
    flush();
    return y;
  }

  // --- Inline layout -------------------------------------------------------------------------

  struct InlineResult {
    float height = 0.0f;
    float max_line_width = 0.0f;
  };

  // A stretch of one node on one line. x is counted from the start of the line, before alignment
  // shifts it, and line is an index into the lines of the same layout_inline call.
  struct Frag {
    Element* node;  // a text node or an atomic inline box
    std::string text;
    float x = 0, width = 0;
    int line = 0;
    bool atomic = false;
    bool after_space = false;  // a justified line may widen the gap before this fragment
  };

  struct Line {
    float above = 0, below = 0;  // around the baseline
    float width = 0;
    bool has_content = false;
    bool forced_end = false;  // ended by a line break (not justified)
    // top is the distance from the top of the run, and shift is how far alignment moves the line
    // to the right.
    float top = 0;
    float shift = 0;
  };

  // Lays out a run of inline-level siblings in lines of width avail, at origin (in the
  // container's border-box coordinates). measure_only: nothing is written to the nodes.
  InlineResult layout_inline(const std::vector<Element*>& run, float avail, Vector2f origin, bool measure_only,
                             Element* container) {
    // Works in three stages. The walk cuts the run into fragments and assigns them to lines, then
    // the lines get their heights, positions and alignment, and last the boxes are written to the
    // nodes. Measuring stops before the last stage. Up to there positions are kept in fragments
    // and lines only, so a measuring call leaves no trace in the inline nodes it visits.
    std::vector<Frag> frags;
    std::vector<Line> lines;
    float x = 0.0f;
    bool line_open = false, pending_break = false;
    bool last_space = true;  // collapsible space is dropped at the start of a line
    bool pending_space = false;
    float pending_space_w = 0.0f;
    Element* pending_space_node = nullptr;
    bool word_start = true;
    const Element* align_el = container ? container : (run.empty() ? nullptr : run.front()->parent());
    // Without a width limit there is no line end to stretch to, so justification is off when
    // measuring at kHuge.
    const bool justify = align_el && align_el->computed().text_align == kw::Justify && avail < kHuge;
    bool split_next = false;  // justified text starts a new fragment after each space

    auto new_line = [&] {
      // Opening a line also drops any space still waiting, which is why a blank at a wrap point
      // takes no room on either line.
      lines.push_back({});
      x = 0.0f;
      line_open = true;
      pending_break = false;
      last_space = true;
      pending_space = false;
    };
    auto ensure_line = [&] {
      // Lines are opened only when something needs them. A break at the very end of the run
      // therefore does not add an empty line after it.
      if (!line_open || pending_break) new_line();
    };
    auto add_text = [&](Element* node, std::string_view segment, float width) {
      const int li = static_cast<int>(lines.size()) - 1;
      // Words of one node on one line are joined into one fragment. split_next prevents the join
      // in justified text, where each word must be movable on its own. A line must be open
      // already, since lines.back() is used.
      if (!split_next && !frags.empty() && frags.back().node == node && frags.back().line == li && !frags.back().atomic) {
        frags.back().text += segment;
        frags.back().width += width;
      } else {
        frags.push_back({node, std::string(segment), x, width, li, false, split_next});
      }
      split_next = false;
      x += width;
      lines.back().width = std::max(lines.back().width, x);
      lines.back().has_content = true;
    };
    auto forced_break = [&] {
      // A break right after another first opens the line it ends. In "a", break, break, "b" the
      // second break creates an empty line, so "b" lands on the third.
      if (!line_open || pending_break) new_line();
      lines.back().forced_end = true;
      pending_break = true;
    };
    auto place_word = [&](Element* node, const Face& f, std::string_view word, float ls, bool can_wrap) {
      const float ww = text_width(f, word, ls);
      ensure_line();
      const bool has_content = x > 0.0f || lines.back().has_content;
      const float space = pending_space ? pending_space_w : 0.0f;
      // With 100 available, x at 60, a space of 5 and a word of 40, the sum is 105 and the word
      // moves to a new line. On a line without content the word is placed however wide it is,
      // since wrapping again would not help. The tolerance absorbs rounding.
      if (can_wrap && has_content && x + space + ww > avail + 0.001f) {
        new_line();
      } else if (pending_space) {
        const Face& sf = face_for(*pending_space_node);
        // The space belongs to the node it was written in, which may have another font than the
        // word after it.
        add_text(pending_space_node, " ", text_width(sf, " ", pending_space_node->computed().letter_spacing));
        // Set after the space has been added, because add_text clears the flag. The word that
        // follows then starts its own fragment with after_space set.
        split_next = justify;
      }
      pending_space = false;
      add_text(node, word, ww);
      last_space = false;
    };

    // Walk the run in document order, entering inline elements.
    struct Walker {
      // Reports the run's nodes through callbacks, in document order. An inline element is
      // announced on entering and leaving so that its edges can be placed around its children.
      Layouter& self;
      std::function<void(Element*)> text;
      std::function<void(Element*)> atomic;
      std::function<void(Element*)> br;
      std::function<void(Element*, bool)> edge;  // entering (true) or leaving an inline box
      void walk(Element* e) {
        if (e->is_text()) { text(e); return; }
        if (!e->computed().is_displayed()) return;
        if (e->tag() == "br") { br(e); return; }
        Vector2f intrinsic;
        // Boxes that are not plain inline, or that have a size of their own, are handled as one
        // unbreakable unit, and their children are not walked as part of this run.
        if (e->computed().display != kw::Inline || e->intrinsic_size(intrinsic)) { atomic(e); return; }
        edge(e, true);
        for (const auto& c : e->all_children())
          if (!is_scrollbar(*c)) walk(c.get());
        edge(e, false);
      }
    };

    Walker walker{*this, {}, {}, {}, {}};
    // Inline boxes: their horizontal margin, border and padding take room on the line at
    // their start and end; where an empty one sits.
    struct InlineStart { float x; int line; };
    std::unordered_map<Element*, InlineStart> inline_starts;
    walker.edge = [&](Element* el, bool entering) {
      const Edges4 ed = resolve_edges(el->computed(), avail < kHuge ? avail : 0.0f);
      // A left margin of 4, a border of 1 and padding of 5 move x by 10 on entering. The
      // right-hand edges do the same on leaving.
      const float room = entering ? ed.margin.left + ed.border.left + ed.padding.left
                                  : ed.padding.right + ed.border.right + ed.margin.right;
      if (room > 0.0f) {
        ensure_line();
        // The waiting space goes in first, so that it lies outside the edge that is about to take
        // its room.
        if (pending_space) {
          add_text(pending_space_node, " ", pending_space_w);
          pending_space = false;
        }
        x += room;
        lines.back().width = std::max(lines.back().width, x);
        lines.back().has_content = true;
      }
      // Remembers where the box opens, even if it has no edges. The position is used later if the
      // box turns out to hold nothing.
      if (entering && !measure_only) {
        ensure_line();
        inline_starts[el] = {x, static_cast<int>(lines.size()) - 1};
      }
    };
    walker.text = [&](Element* node) {
      auto* t = static_cast<TextElement*>(node);
      const ComputedValues& c = node->computed();
      const Face& f = face_for(*node);
      // s may become a view into either of these strings, so they have to live until the whole
      // node has been split.
      std::string transformed, normalised;
      std::string_view s = transform_text(t->text(), c.text_transform, word_start, transformed);
      if (s.find('\r') != std::string_view::npos) {
        // Line ends written as CR LF (or a lone CR) are one line feed.
        for (std::size_t k = 0; k < s.size(); ++k) {
          if (s[k] == '\r') {
            normalised += '\n';
            if (k + 1 < s.size() && s[k + 1] == '\n') ++k;
          } else {
            normalised += s[k];
          }
        }
        s = normalised;
      }
      const bool collapse = collapses_spaces(c.white_space);
      const bool newlines = keeps_newlines(c.white_space);
      const bool can_wrap = wraps(c.white_space);
      std::size_t i = 0;
      while (i < s.size()) {
        const char ch = s[i];
        if (ch == '\n' && newlines) {
          forced_break();
          ++i;
          continue;
        }
        const bool sp = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f';
        if (sp) {
          std::size_t j = i;
          while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\r' || s[j] == '\f' || (s[j] == '\n' && !newlines))) ++j;
          if (collapse) {
            // Only the first blank of a stretch is noted, and last_space carries over between
            // nodes: "a " followed by " b" gives one space. The space is added to the line only
            // when something follows, so trailing blanks take no width.
            if (!last_space && !pending_break) {
              pending_space = true;
              pending_space_node = node;
              pending_space_w = text_width(f, " ", c.letter_spacing);
              last_space = true;
            }
          } else {
            // Preserved blanks (tabs as four spaces) never start a new line themselves.
            std::string blanks;
            // Both a tab and a plain blank are expanded before measuring, so the drawn text and
            // its width agree: a tab followed by a blank makes five spaces.
            for (std::size_t k = i; k < j; ++k) blanks += s[k] == '\t' ? "    " : " ";
            ensure_line();
            pending_space = false;
            add_text(node, blanks, text_width(f, blanks, c.letter_spacing));
            last_space = false;
          }
          i = j;
          continue;
        }
        std::size_t j = i;
        while (j < s.size() && !(s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r' || s[j] == '\f')) ++j;
        place_word(node, f, std::string_view(s).substr(i, j - i), c.letter_spacing, can_wrap);
        i = j;
      }
    };
    struct BreakAt { Element* element; float x; int line; };
    std::vector<BreakAt> breaks;
    walker.br = [&](Element* br) {
      forced_break();
      // A space waiting before the break would otherwise show up at the start of the next line.
      pending_space = false;
      breaks.push_back({br, x, static_cast<int>(lines.size()) - 1});
    };
    walker.atomic = [&](Element* el) {
      // The box is laid out for real, shrunk to fit, because its width decides whether it still
      // fits on the line. When only measuring, its box must stay untouched and the intrinsic width
      // is used instead.
      if (!measure_only) layout_element(*el, avail >= kHuge ? kIndefinite : avail, kIndefinite, kIndefinite, kIndefinite, true);
      const float ow = measure_only ? outer_max_content(*el) : el->box().size.x + el->box().margin.horizontal();
      ensure_line();
      const bool has_content = x > 0.0f;
      const float space = pending_space ? pending_space_w : 0.0f;
      // Whether a line may break before the box is decided by the white-space of its parent, not
      // by its own.
      if (has_content && x + space + ow > avail + 0.001f && wraps(el->parent()->computed().white_space)) new_line();
      else if (pending_space) add_text(pending_space_node, " ", pending_space_w);
      pending_space = false;
      frags.push_back({el, {}, x, ow, static_cast<int>(lines.size()) - 1, true});
      lines.back().has_content = true;
      x += ow;
      lines.back().width = std::max(lines.back().width, x);
      last_space = false;
    };
    for (Element* e : run) walker.walk(e);

    InlineResult res;
    if (lines.empty()) {
      // No line was opened, but the nodes may still hold text lines and boxes from an earlier
      // layout, which have to be cleared.
      if (!measure_only) place_empty(run, origin);
      return res;
    }
    // A run that held only collapsed blanks makes no line at all.
    if (frags.empty() && lines.size() == 1 && !pending_break && lines[0].width == 0.0f) {
      bool had_br = false;
      // Despite its name, the flag is set by any element in the run, not just a line break, so an
      // empty inline box keeps its line.
      for (Element* e : run) had_br = had_br || (!e->is_text());
      if (!had_br) {
        if (!measure_only) place_empty(run, origin);
        return res;
      }
    }

    // Line heights: the container's strut, then each fragment.
    auto half_leading = [&](const Element& n, float& above, float& below) {
      const Face& f = face_for(n);
      const float lh = n.computed().line_height;
      const float a = f.m.ascent, d = f.m.descent;
      // Spreads the difference between line height and font height evenly above and below. Ascent
      // 12, descent 4 and line height 20 give 14 above and 6 below the baseline. A line height
      // smaller than the font makes the share negative.
      above = a + (lh - a - d) / 2.0f;
      below = lh - above;
    };
    float strut_above = 0, strut_below = 0;
    const Element* strut_el = container ? container : (run.empty() ? nullptr : run.front()->parent());
    if (strut_el) half_leading(*strut_el, strut_above, strut_below);
    for (auto& l : lines) {
      // Every line is at least as high as the container's own font asks for, even a line that a
      // break left empty.
      l.above = strut_above;
      l.below = strut_below;
    }
    for (const Frag& f : frags) {
      Line& l = lines[static_cast<std::size_t>(f.line)];
      if (f.atomic) {
        const LayoutBox& ab = f.node->box();
        // An atomic box stands with its lower margin edge on the baseline, so its whole outer
        // height lies above. While measuring it has not been laid out, and its height counts as
        // zero.
        l.above = std::max(l.above, measure_only ? 0.0f : ab.size.y + ab.margin.vertical());
      } else {
        float a, d;
        half_leading(*f.node, a, d);
        l.above = std::max(l.above, a);
        l.below = std::max(l.below, d);
      }
    }
    float top = 0;
    const std::uint8_t align = strut_el ? strut_el->computed().text_align : static_cast<std::uint8_t>(kw::Left);
    for (auto& l : lines) {
      l.top = top;
      top += l.above + l.below;
      res.max_line_width = std::max(res.max_line_width, l.width);
      if (avail < kHuge) {
        // With 200 available and a line of 150, right alignment shifts by 50 and centring by 25. A
        // line that is too wide is not shifted.
        const float free = std::max(0.0f, avail - l.width);
        l.shift = align == kw::Right ? free : align == kw::Center ? free / 2.0f : 0.0f;
      }
    }
    if (justify) {
      // Every line but the last and those ended by a break: widen the gaps between words.
      std::vector<int> gaps(lines.size(), 0);
      // Counts the gaps of each line, which are the fragments that begin after a space.
      for (const Frag& f : frags) gaps[static_cast<std::size_t>(f.line)] += f.after_space;
      std::vector<float> per_gap(lines.size(), 0.0f);
      for (std::size_t li = 0; li + 1 < lines.size(); ++li)
        if (!lines[li].forced_end && gaps[li] > 0) per_gap[li] = std::max(0.0f, avail - lines[li].width) / static_cast<float>(gaps[li]);
      std::vector<int> seen(lines.size(), 0);
      for (Frag& f : frags) {
        const auto li = static_cast<std::size_t>(f.line);
        seen[li] += f.after_space;
        // Fragments move by the number of gaps before them. With 30 to share among 3 gaps, the
        // words after the first, second and third gap move by 10, 20 and 30.
        f.x += per_gap[li] * static_cast<float>(seen[li]);
      }
      for (std::size_t li = 0; li + 1 < lines.size(); ++li)
        if (per_gap[li] > 0) lines[li].width = avail;
    }
    res.height = top;
    if (measure_only) return res;

    // Write the boxes: text nodes and atomics first, in the container's coordinates.
    std::unordered_map<Element*, Rect> rects;
    // Has to come before the fragments are written, since they append to each text node's lines
    // and would otherwise add to those of the last layout.
    for (Element* e : run) reset_inline(e);
    for (const Frag& f : frags) {
      const Line& l = lines[static_cast<std::size_t>(f.line)];
      const float fx = origin.x + l.shift + f.x;
      if (f.atomic) {
        LayoutBox& ab = f.node->box_mutable();
        const float baseline = origin.y + l.top + l.above;
        ab.offset = {fx + ab.margin.left, baseline - ab.size.y - ab.margin.bottom};
        rects[f.node] = {ab.offset.x, ab.offset.y, ab.size.x, ab.size.y};
        continue;
      }
      float a, d;
      half_leading(*f.node, a, d);
      // a includes the half-leading, so the rectangle of a text line is as high as its line
      // height, not just as its font.
      const float ty = origin.y + l.top + l.above - a;
      auto* t = static_cast<TextElement*>(f.node);
      t->set_font_face(face_for(*f.node).handle);
      TextLine tl;
      tl.text = f.text;
      tl.position = {fx, ty};
      tl.width = f.width;
      tl.baseline = a;
      // The position is still in container coordinates here and is made relative to the text
      // node's own box in place().
      t->lines_mutable().push_back(std::move(tl));
      const Rect fr{fx, ty, f.width, a + d};
      auto it = rects.find(f.node);
      if (it == rects.end()) rects[f.node] = fr;
      else it->second = unite(it->second, fr);
    }
    // A <br> sits at the end of the line it ends, as high as that line.
    for (const BreakAt& br : breaks) {
      const Line& l = lines[static_cast<std::size_t>(br.line)];
      rects[br.element] = {origin.x + l.shift + br.x, origin.y + l.top, 0.0f, l.above + l.below};
    }
    // Inline elements take the union of what they hold.
    std::function<Rect(Element*, Vector2f)> unite_tree = [&](Element* e, Vector2f fallback) -> Rect {
      auto it = rects.find(e);
      // Text that made fragments, atomic boxes and line breaks have their rectangles already, and
      // those are taken as they are.
      if (it != rects.end() && (e->is_text() || it->second.width >= 0)) return it->second;
      bool any = false;
      Rect r{fallback.x, fallback.y, 0, 0};
      if (!e->is_text() && e->computed().is_displayed() && e->computed().display == kw::Inline) {
        for (const auto& c : e->all_children()) {
          if (is_scrollbar(*c)) continue;
          Rect cr = unite_tree(c.get(), fallback);
          // Children without a rectangle are left out, or the fallback point would stretch the
          // union towards the start of the run.
          if (rects.count(c.get())) {
            r = any ? unite(r, cr) : cr;
            any = true;
          }
        }
      }
      if (!e->is_text() && e->computed().display == kw::Inline) {
        // Grow the content's union by the box's own padding and border.
        const ComputedValues& ec = e->computed();
        const Edges4 ed = resolve_edges(ec, avail < kHuge ? avail : 0.0f);
        const Face& f = face_for(*e);
        if (!any) {
          // An empty box: where it opened, one font height high.
          auto st = inline_starts.find(e);
          if (st == inline_starts.end()) return r;
          const Line& l = lines[static_cast<std::size_t>(st->second.line)];
          r = {origin.x + l.shift + st->second.x, origin.y + l.top + l.above - f.m.ascent, 0.0f, f.m.ascent + f.m.descent};
        }
        // The content does not move; the box is extended around it. This covers vertical padding
        // and border too, although they did not add to the line height.
        r.x -= ed.border.left + ed.padding.left;
        r.width += ed.border.horizontal() + ed.padding.horizontal();
        r.y -= ed.border.top + ed.padding.top;
        r.height += ed.border.vertical() + ed.padding.vertical();
        LayoutBox& eb = e->box_mutable();
        eb.border = ed.border;
        eb.padding = ed.padding;
        // Only the horizontal margins of an inline box took room on the line, so the vertical ones
        // are stored as zero.
        eb.margin = {0.0f, ed.margin.right, 0.0f, ed.margin.left};
        any = true;
      }
      if (any) rects[e] = r;
      return r;
    };
    const Vector2f start{origin.x + lines.front().shift, origin.y};
    for (Element* e : run) unite_tree(e, start);
    // Offsets relative to the DOM parent's border box.
    std::function<void(Element*, Vector2f)> place = [&](Element* e, Vector2f parent_origin) {
      auto it = rects.find(e);
      // A node that produced nothing gets an empty box at its parent's origin.
      const Rect r = it != rects.end() ? it->second : Rect{parent_origin.x, parent_origin.y, 0, 0};
      LayoutBox& b = e->box_mutable();
      const Vector2f abs{r.x, r.y};
      if (e->is_text()) {
        // Turns container coordinates into positions inside the node. A line at 60 in a node whose
        // box starts at 50 ends up at 10.
        for (auto& tl : static_cast<TextElement*>(e)->lines_mutable()) tl.position = tl.position - abs;
        b.size = {r.width, r.height};
        b.offset = abs - parent_origin;
        return;
      }
      const bool atomic = e->computed().display != kw::Inline || [&] { Vector2f v; return e->intrinsic_size(v); }();
      // layout_element has already set the size and the inside of an atomic box, so only its
      // offset is written. Its children are relative to it and move along.
      if (atomic) {
        b.offset = abs - parent_origin;
        return;
      }
      b.size = {r.width, r.height};
      b.offset = abs - parent_origin;
      for (const auto& c : e->all_children())
        if (!is_scrollbar(*c)) place(c.get(), abs);
    };
    for (Element* e : run) place(e, {0, 0});
    return res;
  }

  static Rect unite(const Rect& a, const Rect& b) {
    // The smallest rectangle around both. A rectangle of zero width still counts, which lets a
    // line break stretch the box of its parent.
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.right(), b.right()), y1 = std::max(a.bottom(), b.bottom());
    return {x0, y0, x1 - x0, y1 - y0};
  }

  void reset_inline(Element* e) {
    if (e->is_text()) {
      static_cast<TextElement*>(e)->lines_mutable().clear();
      e->box_mutable().margin = {};
      return;
    }
    Vector2f v;
    // Clearing an atomic box here would destroy the margins and size that the fragments are about
    // to use.
    if (e->computed().display != kw::Inline || e->intrinsic_size(v)) return;  // atomic: laid out already
    e->box_mutable().margin = {};
    e->box_mutable().border = {};
    e->box_mutable().padding = {};
    for (const auto& c : e->all_children()) reset_inline(c.get());
  }

  void place_empty(const std::vector<Element*>& run, Vector2f origin) {
    std::function<void(Element*, Vector2f)> zero = [&](Element* e, Vector2f pos) {
      if (e->is_text()) static_cast<TextElement*>(e)->lines_mutable().clear();
      LayoutBox& b = e->box_mutable();
      // The nodes at the top of the run land at origin and their descendants at zero, since each
      // offset is relative to its parent.
      b = LayoutBox{};
      b.offset = pos;
      for (const auto& c : e->all_children())
        if (!is_scrollbar(*c)) zero(c.get(), {0, 0});
    };
    for (Element* e : run) zero(e, origin);
  }

  // --- Flexbox ---------------------------------------------------------------------------------

  struct FlexSource {
    Element* element = nullptr;    // a real item
    std::vector<Element*> run;     // or an anonymous item of inline content
  };

  template <typename F>
  void for_each_flex_item(Element& e, F&& f) {
    // Shared by the intrinsic-width functions and layout_flex, so they agree on what counts as an
    // item. Note that it also resets the boxes of hidden children and blank runs, even when the
    // caller only measures.
    std::vector<Element*> run;
    auto flush = [&] {
      if (run.empty()) return;
      // Inline content made only of blanks makes no item.
      bool blank = true;
      for (Element* r : run) {
        if (!r->is_text()) { blank = false; break; }
        for (char ch : static_cast<TextElement*>(r)->text())
          if (!is_blank(ch)) { blank = false; break; }
        if (!blank) break;
      }
      if (!blank) f(FlexSource{nullptr, run});
      else place_empty(run, {0, 0});
      run.clear();
    };
    for (const auto& cp : e.all_children()) {
      Element& ch = *cp;
      if (is_scrollbar(ch)) continue;
      const ComputedValues& cc = ch.computed();
      if (!cc.is_displayed()) {
        ch.box_mutable() = LayoutBox{};
        continue;
      }
      // Skipped without ending the run, so text before and after an absolute child still forms one
      // anonymous item. layout_flex queues these children itself.
      if (cc.is_absolute()) continue;
      // Unlike in block flow, an inline element such as a span is an item in its own right. Only
      // bare text and line breaks are gathered.
      if (ch.is_text() || ch.tag() == "br") {
        run.push_back(&ch);
        continue;
      }
      flush();
      f(FlexSource{&ch, {}});
    }
    flush();
  }

  struct FlexItem {
    FlexSource src;
    Edges4 ed;
    // base is the size before flexing, hyp is base held between min_main and max_main, and target
    // is the size the item finally gets.
    float base = 0, hyp = 0, target = 0;  // border-box main sizes
    float min_main = 0, max_main = kHuge;
    float grow = 0, shrink = 1;
    bool frozen = false;
    float cross = 0;        // border-box cross size
    // "a" is the start side and "b" the end side: left and right along a row, top and bottom along
    // a column, with the other pair for the cross axis.
    float main_margin_a = 0, main_margin_b = 0, cross_margin_a = 0, cross_margin_b = 0;
    bool auto_main_a = false, auto_main_b = false, auto_cross_a = false, auto_cross_b = false;
    float anon_height = 0;
    float measured_w = -1;  // column items: the width they were measured at
  };

  float layout_flex(Element& e, float cw, float ch_definite) {
    // Collects the items with their base sizes and limits, distributes the main-axis space, lays
    // the items out to learn the cross size, stretches them, and finally writes offsets. The
    // answer is the content height, which is the cross size of a row and the main size of a
    // column.
    const ComputedValues& c = e.computed();
    const LayoutBox& b = e.box();
    const Vector2f origin{b.border.left + b.padding.left, b.border.top + b.padding.top};
    const bool row = c.flex_direction == kw::Row || c.flex_direction == kw::RowReverse;
    const bool reverse = c.flex_direction == kw::RowReverse || c.flex_direction == kw::ColumnReverse;
    const float main_avail = row ? cw : ch_definite;  // may be indefinite for columns
    const float cross_avail = row ? ch_definite : cw;
    const float gap = row ? c.column_gap.resolve(std::max(0.0f, cw)) : c.row_gap.resolve(std::max(0.0f, ch_definite));

    // Absolute children take the content box's start as their static position.
    for (const auto& cp : e.all_children())
      if (!is_scrollbar(*cp) && cp->computed().is_displayed() && cp->computed().is_absolute())
        queue_absolute(*cp, origin);

    std::vector<FlexItem> items;
    for_each_flex_item(e, [&](FlexSource src) {
      FlexItem it;
      it.src = std::move(src);
      if (it.src.element) {
        Element& el = *it.src.element;
        const ComputedValues& ic = el.computed();
        it.ed = resolve_edges(ic, cw);
        it.grow = ic.flex_grow;
        it.shrink = ic.flex_shrink;
        const bool bb = ic.box_sizing == kw::BorderBox;
        const float pbw = it.ed.border.horizontal() + it.ed.padding.horizontal();
        const float pbh = it.ed.border.vertical() + it.ed.padding.vertical();
        const float pb_main = row ? pbw : pbh;
        // Flex base size.
        float basis = kIndefinite;
        // Also counted: an outer column that measured this container must not reuse that layout
        // once the height becomes known.
        if (ic.flex_basis.type == Length::Type::Percent && main_avail < 0) ++indefinite_percent_;
        if (ic.flex_basis.is_definite() && !(ic.flex_basis.type == Length::Type::Percent && main_avail < 0))
          basis = specified(ic.flex_basis, main_avail, pb_main, bb);
        // The order is flex-basis, then the item's own width or height, then its content. A
        // percentage of an unknown size falls through to the next choice.
        if (basis < 0) basis = specified(row ? ic.width : ic.height, main_avail, pb_main, bb);
        if (basis < 0) {
          if (row) {
            basis = max_content_width(el);
          } else {
            // Content height at the cross size the item will get.
            const float item_w = cross_size_for(el, it.ed, cw);
            // Detects whether anything inside depended on a percentage of the unknown height. If
            // so measured_w stays unset, and the item is laid out again after flexing.
            const unsigned before = indefinite_percent_;
            layout_element(el, cw, kIndefinite, item_w, kIndefinite, false);
            basis = el.box().size.y;
            if (indefinite_percent_ == before) it.measured_w = item_w;
          }
        }
        it.base = basis;
        const Length& mn = row ? ic.min_width : ic.min_height;
        const Length& mx = row ? ic.max_width : ic.max_height;
        it.max_main = mx.is_definite() && !(mx.type == Length::Type::Percent && main_avail < 0) ? mx.resolve(main_avail) + (bb ? 0.0f : pb_main) : kHuge;
        if (mn.is_auto() && (row ? ic.overflow_x : ic.overflow_y) == kw::OVisible) {
          // The automatic minimum: the content size (no smaller than the padding and
          // border), capped by a definite size and by the maximum.
          float content_min;
          if (row) {
            // Asks for what the item holds, without its own width, which is brought in as a cap
            // below.
            content_min = compute_min_content_width(el, false);
          } else if (it.measured_w >= 0 || (ic.flex_basis.is_auto() && specified(ic.height, main_avail, pb_main, bb) < 0)) {
            // The base already is the content height in these cases, so a second layout is not
            // needed.
            content_min = basis;
          } else {
            // Run only for the height it yields. measured_w stays unset, so the final layout below
            // replaces this one.
            layout_element(el, cw, kIndefinite, cross_size_for(el, it.ed, cw), kIndefinite, false);
            content_min = el.box().size.y;
          }
          const float definite = specified(row ? ic.width : ic.height, main_avail, pb_main, bb);
          // Content of 300 in an item with a width of 200 gives an automatic minimum of 200, so
          // the item is not held wider than it asked to be.
          if (definite >= 0) content_min = std::min(content_min, definite);
          it.min_main = std::max(pb_main, std::min(content_min, it.max_main));
        } else {
          it.min_main = clamp_size(0.0f, mn, Length{0, Length::Type::None}, main_avail, pb_main, bb);
        }
        // std::clamp requires that the lower bound does not exceed the upper one. Raising the
        // maximum also lets the minimum win.
        it.max_main = std::max(it.max_main, it.min_main);
        const int ma = row ? 3 : 0, mb = row ? 1 : 2, ca = row ? 0 : 3, cb2 = row ? 2 : 1;
        auto side = [&](int i) { const Edges& m = it.ed.margin; return i == 0 ? m.top : i == 1 ? m.right : i == 2 ? m.bottom : m.left; };
        it.main_margin_a = side(ma);
        it.main_margin_b = side(mb);
        it.cross_margin_a = side(ca);
        it.cross_margin_b = side(cb2);
        it.auto_main_a = it.ed.margin_auto[ma];
        it.auto_main_b = it.ed.margin_auto[mb];
        it.auto_cross_a = it.ed.margin_auto[ca];
        it.auto_cross_b = it.ed.margin_auto[cb2];
      } else {
        // Anonymous item: inline content, no grow, shrinks like an item with flex-shrink 1.
        if (row) {
          it.base = inline_run_width(it.src.run);
          // Inline text can shrink down to its widest unbreakable piece and wraps on the way.
          it.min_main = inline_run_min_width(it.src.run, &e);
        } else {
          InlineResult r = layout_inline(it.src.run, cw, {0, 0}, true, &e);
          it.base = r.height;
          // In a column the height of the text is fixed by the width, so it is also the minimum
          // and the item cannot shrink.
          it.min_main = r.height;
        }
        it.grow = 0;
        it.shrink = 1;
      }
      it.hyp = std::clamp(it.base, it.min_main, it.max_main);
      items.push_back(std::move(it));
    });

    const float n_gaps = items.size() > 1 ? gap * static_cast<float>(items.size() - 1) : 0.0f;
    float sum_hyp = n_gaps;
    // Used as the main size when the container gives none, so gaps and margins are part of it.
    for (const auto& it : items) sum_hyp += it.hyp + it.main_margin_a + it.main_margin_b;
    // A container of auto height still keeps its min/max height: a single line grows into
    // (or is held by) them, along the main axis of a column and across a row.
    auto height_limits = [&](float& lo, float& hi) {
      const bool bb = c.box_sizing == kw::BorderBox;
      const float pbh = b.border.vertical() + b.padding.vertical();
      // The limits are turned into content sizes: a border-box minimum of 100 with 20 of padding
      // and border leaves 80. Percentage limits do not count here.
      lo = c.min_height.type == Length::Type::Px ? std::max(0.0f, bb ? c.min_height.value - pbh : c.min_height.value) : 0.0f;
      hi = c.max_height.type == Length::Type::Px ? std::max(lo, bb ? c.max_height.value - pbh : c.max_height.value) : kHuge;
    };
    float main_size = main_avail >= 0 ? main_avail : sum_hyp;
    if (!row && main_avail < 0) {
      float lo, hi;
      height_limits(lo, hi);
      main_size = std::clamp(main_size, lo, hi);
    }

    // Gaps cannot grow or shrink, so they are taken out before the space is shared among the
    // items.
    resolve_flexible_lengths(items, main_size - n_gaps);

    // Lay out each item at its main size and measure its cross size.
    float line_cross = 0.0f;
    for (auto& it : items) {
      if (it.src.element) {
        Element& el = *it.src.element;
        if (row) {
          // The width is forced and the height left open, so the content decides the cross size at
          // this step.
          layout_element(el, cw, cross_avail, it.target, kIndefinite, false);
          it.cross = el.box().size.y;
        } else {
          const float item_w = cross_size_for(el, it.ed, cw);
          // Measured at this width already and not flexed: the layout stands.
          if (!(it.measured_w == item_w && it.target == it.base && el.box().size.y == it.target))
            layout_element(el, cw, main_avail, item_w, it.target, false);
          it.cross = el.box().size.x;
        }
      } else {
        if (row) {
          // The run may wrap at its final width, so its height can differ from what one line would
          // need. Nothing is written yet, because the position is still unknown.
          InlineResult r = layout_inline(it.src.run, it.target, {0, 0}, true, &e);
          it.cross = r.height;
        } else {
          it.cross = cw;
        }
      }
      line_cross = std::max(line_cross, it.cross + it.cross_margin_a + it.cross_margin_b);
    }
    // A container of known cross size does not follow its items; larger ones overflow. Otherwise
    // the tallest outer size counts.
    if (cross_avail >= 0) {
      line_cross = cross_avail;
    } else if (row) {
      float lo, hi;
      height_limits(lo, hi);
      line_cross = std::clamp(line_cross, lo, hi);
    }

    // Stretch items whose cross size is auto.
    for (auto& it : items) {
      if (!it.src.element) continue;
      Element& el = *it.src.element;
      const ComputedValues& ic = el.computed();
      const std::uint8_t al = align_of(ic, c);
      const Length& cross_len = row ? ic.height : ic.width;
      // An auto margin on the cross axis takes the free space itself, so such an item is not
      // stretched.
      if (al == kw::AStretch && cross_len.is_auto() && !it.auto_cross_a && !it.auto_cross_b) {
        const bool bb = ic.box_sizing == kw::BorderBox;
        const float pb_cross = row ? it.ed.border.vertical() + it.ed.padding.vertical() : it.ed.border.horizontal() + it.ed.padding.horizontal();
        float want = std::max(0.0f, line_cross - it.cross_margin_a - it.cross_margin_b);
        want = clamp_size(want, row ? ic.min_height : ic.min_width, row ? ic.max_height : ic.max_width, row ? cross_avail : cw, pb_cross, bb);
        // Only rows need another layout, and only if the height really changes. In a column
        // cross_size_for has already given the stretched width.
        if (row && std::abs(want - it.cross) > 0.001f) {
          layout_element(el, cw, cross_avail, it.target, want, false);
        }
        it.cross = want;
      }
    }

    // Main-axis placement.
    float used = n_gaps;
    int auto_margins = 0;
    for (const auto& it : items) {
      used += it.target + it.main_margin_a + it.main_margin_b;
      auto_margins += it.auto_main_a + it.auto_main_b;
    }
    // May be negative when the items' minimum sizes do not fit.
    float free = main_size - used;
    float lead = 0.0f, between = gap;
    if (free > 0 && auto_margins > 0) {
      // Auto margins take all the free space before justify-content sees any: 60 left with two
      // auto margins gives 30 to each.
      const float share = free / static_cast<float>(auto_margins);
      for (auto& it : items) {
        if (it.auto_main_a) it.main_margin_a += share;
        if (it.auto_main_b) it.main_margin_b += share;
      }
      free = 0;
    } else if (!items.empty()) {
      const float n = static_cast<float>(items.size());
      // With 60 free and three items, space-between adds 30 between them, space-around leads with
      // 10 and adds 20, and space-evenly leads with 15 and adds 15.
      switch (c.justify_content) {
        case kw::JFlexEnd: lead = free; break;
        case kw::JCenter: lead = free / 2.0f; break;
        case kw::JSpaceBetween: if (free > 0 && items.size() > 1) between += free / (n - 1); else if (free < 0) lead = 0; break;
        case kw::JSpaceAround:
          if (free > 0) { lead = free / n / 2.0f; between += free / n; }
          else lead = free / 2.0f;  // overflowing: centred
          break;
        case kw::JSpaceEvenly:
          if (free > 0) { lead = free / (n + 1); between += free / (n + 1); }
          else lead = free / 2.0f;
          break;
        default: break;
      }
    }

    float pos = lead;
    for (std::size_t k = 0; k < items.size(); ++k) {
      FlexItem& it = items[k];
      // Reversed lines fill from the end, so the end-side margin comes first.
      const float main_start = reverse ? main_size - pos - it.main_margin_b - it.target : pos + it.main_margin_a;
      // pos moves on in item order for both directions. For a reversed line it is the distance
      // from the end: in 300, a first item of 100 without margins starts at 200.
      pos += it.main_margin_a + it.target + it.main_margin_b + between;
      // Cross-axis placement.
      float cross_pos = it.cross_margin_a;
      // Negative when the item is larger than the line. Centring then lets it stick out equally on
      // both sides, while auto margins ignore the overflow.
      const float cross_free = line_cross - it.cross - it.cross_margin_a - it.cross_margin_b;
      // An anonymous item has no style of its own, so it follows the container, with stretch taken
      // as flex-start.
      std::uint8_t al = it.src.element ? align_of(it.src.element->computed(), c) : (c.align_items == kw::AStretch ? static_cast<std::uint8_t>(kw::AFlexStart) : c.align_items);
      if (it.auto_cross_a || it.auto_cross_b) {
        if (it.auto_cross_a && it.auto_cross_b) cross_pos += std::max(0.0f, cross_free) / 2.0f;
        else if (it.auto_cross_a) cross_pos += std::max(0.0f, cross_free);
      } else if (al == kw::AFlexEnd) {
        cross_pos += cross_free;
      } else if (al == kw::ACenter) {
        cross_pos += cross_free / 2.0f;
      }
      const Vector2f at = row ? Vector2f{origin.x + main_start, origin.y + cross_pos} : Vector2f{origin.x + cross_pos, origin.y + main_start};
      if (it.src.element) {
        LayoutBox& ib = it.src.element->box_mutable();
        ib.offset = at;
        // The margins are written back with the shares of auto margins included, so content_extent
        // later sees the room that was really used.
        if (row) { ib.margin.left = it.main_margin_a; ib.margin.right = it.main_margin_b; ib.margin.top = it.cross_margin_a; ib.margin.bottom = it.cross_margin_b; }
        else { ib.margin.top = it.main_margin_a; ib.margin.bottom = it.main_margin_b; ib.margin.left = it.cross_margin_a; ib.margin.right = it.cross_margin_b; }
      } else {
        // Anonymous items have only been measured until now. This call, with the final position,
        // writes their text lines.
        layout_inline(it.src.run, row ? it.target : cw, at, false, &e);
      }
    }
    return row ? line_cross : main_size;
  }

  static std::uint8_t align_of(const ComputedValues& item, const ComputedValues& container) {
    switch (item.align_self) {
      case kw::SelfFlexStart: return kw::AFlexStart;
      case kw::SelfFlexEnd: return kw::AFlexEnd;
      case kw::SelfCenter: return kw::ACenter;
      case kw::SelfBaseline: return kw::ABaseline;
      case kw::SelfStretch: return kw::AStretch;
      default: return container.align_items;
    }
  }

  // The border-box width of an item in a column: stretched to the line, or shrunk to fit.
  float cross_size_for(Element& el, const Edges4& ed, float cw) {
    // The answer must be the same each time for the same element and width: layout_flex compares
    // it exactly with measured_w to decide whether an earlier layout can stand.
    const ComputedValues& ic = el.computed();
    const ComputedValues& pc = el.parent()->computed();
    const bool bb = ic.box_sizing == kw::BorderBox;
    const float pbw = ed.border.horizontal() + ed.padding.horizontal();
    float w = specified(ic.width, cw, pbw, bb);
    if (w < 0) {
      const float avail = std::max(0.0f, cw - ed.margin.horizontal());
      // Auto side margins rule out stretching. The item then shrinks to its content and the
      // margins take the rest.
      const bool stretch = align_of(ic, pc) == kw::AStretch && !ed.margin_auto[1] && !ed.margin_auto[3];
      w = stretch ? avail : std::min(max_content_width(el), avail);
    }
    return clamp_size(w, ic.min_width, ic.max_width, cw, pbw, bb);
  }

  // The flexible-length resolution loop: grow or shrink, clamp, freeze violators, repeat.
  static void resolve_flexible_lengths(std::vector<FlexItem>& items, float avail) {
    // avail must not include gaps, while margins are counted here. On return each item's target is
    // set and not negative.
    float sum_hyp = 0;
    for (const auto& it : items) sum_hyp += it.hyp + it.main_margin_a + it.main_margin_b;
    // Decided once for the whole loop: the items either all grow or all shrink, even when clamping
    // changes the sums later.
    const bool growing = sum_hyp < avail;
    for (auto& it : items) {
      it.target = it.hyp;
      // Leaves out items that cannot flex, and those whose limit already moved them against the
      // chosen direction: when growing, an item that its maximum cut below its base.
      it.frozen = (growing ? it.grow == 0 : it.shrink == 0) || (growing ? it.base > it.hyp : it.base < it.hyp);
    }
    auto space_left = [&] {
      float used = 0;
      // Frozen items count with their final size and the others with their base, because each
      // round shares out the space from the start again.
      for (const auto& it : items) used += it.main_margin_a + it.main_margin_b + (it.frozen ? it.target : it.base);
      return avail - used;
    };
    const float initial_free = space_left();
    std::vector<float> violation(items.size(), 0.0f);
    // A round that does not end the loop freezes at least one item, so one round more than there
    // are items is enough.
    for (std::size_t guard = 0; guard <= items.size(); ++guard) {
      float factor_sum = 0;
      bool any = false;
      for (const auto& it : items) {
        if (it.frozen) continue;
        any = true;
        factor_sum += growing ? it.grow : it.shrink;
      }
      if (!any) break;
      float free = space_left();
      // Factors that add up to less than one take only that share of the first free space.
      if (factor_sum < 1.0f && std::abs(initial_free * factor_sum) < std::abs(free)) free = initial_free * factor_sum;
      // Shrinking is weighted by size, so small items do not vanish first. Bases of 300 and 100
      // with equal factors that are 40 short lose 30 and 10.
      float scaled_sum = 0;
      for (const auto& it : items)
        if (!it.frozen) scaled_sum += growing ? it.grow : it.shrink * it.base;
      float total = 0;
      for (std::size_t k = 0; k < items.size(); ++k) {
        FlexItem& it = items[k];
        violation[k] = 0;
        if (it.frozen) continue;
        float t = it.base;
        // When growing, only the factors count: 90 free with factors 1 and 2 adds 30 and 60. A
        // zero sum leaves the items at their base.
        if (scaled_sum > 0) t += free * (growing ? it.grow : it.shrink * it.base) / scaled_sum;
        const float clamped = std::clamp(t, it.min_main, it.max_main);
        violation[k] = clamped - t;
        total += violation[k];
        it.target = clamped;
      }
      // Freeze everything when nothing was clamped, else the items clamped the way the
      // total points, and distribute again.
      for (std::size_t k = 0; k < items.size(); ++k) {
        FlexItem& it = items[k];
        if (it.frozen) continue;
        // A positive total means that the minimums took more space than was shared out, so the
        // items at their minimum are fixed and the others give way in the next round. A negative
        // total does the same for maximums.
        if (total == 0 || (total > 0 && violation[k] > 0) || (total < 0 && violation[k] < 0)) it.frozen = true;
      }
      if (total == 0) break;
    }
    for (auto& it : items) it.target = std::max(0.0f, it.target);
  }

  // --- Absolute positioning ------------------------------------------------------------------

  // Absolute boxes wait for their containing block: the nearest positioned ancestor, or
  // for fixed boxes the document.
  void queue_absolute(Element& e, Vector2f static_position) {
    // Needs at least one list on the stack, which layout_root provides. The static position is
    // relative to the parent's border box.
    auto& list = e.computed().position == kw::Fixed ? pending_.front() : pending_.back();
    list.push_back({&e, static_position});
  }

  void finish_absolutes(Element& cb) {
    // Lay out the absolute descendants whose containing block is cb. Their own absolute
    // descendants are queued on new lists while they are laid out, so iterate by index.
    std::vector<PendingAbsolute> list = std::move(pending_.back());
    // Boxes queued while the list is worked on must start from an empty one, and a moved-from
    // vector is not guaranteed to be empty.
    pending_.back().clear();
    const LayoutBox& b = cb.box();
    // Insets and percentages refer to the padding box, so the border is taken off. pad is where
    // that box starts within cb.
    const float pw = b.size.x - b.border.horizontal();
    const float ph = b.size.y - b.border.vertical();
    const Vector2f pad{b.border.left, b.border.top};
    for (const PendingAbsolute& p : list) {
      Element& el = *p.element;
      const ComputedValues& c = el.computed();
      // Where the DOM parent's border box lies within cb's border box.
      Vector2f parent_pos{0, 0};
      // Relies on the boxes between el and cb having their final offsets, so this runs after flow
      // and relative shifts.
      for (Element* a = el.parent(); a && a != &cb; a = a->parent()) parent_pos = parent_pos + a->box().offset;
      const Edges4 ed = resolve_edges(c, pw);
      const bool bb = c.box_sizing == kw::BorderBox;
      const float pbw = ed.border.horizontal() + ed.padding.horizontal();
      const float pbh = ed.border.vertical() + ed.padding.vertical();
      const bool l_auto = c.left.is_auto(), r_auto = c.right.is_auto(), t_auto = c.top.is_auto(), b_auto = c.bottom.is_auto();
      // Horizontal insets resolve against the width and vertical ones against the height, unlike
      // margins and padding.
      const float L = c.left.resolve(pw), R = c.right.resolve(pw), T = c.top.resolve(ph), B = c.bottom.resolve(ph);
      float w = specified(c.width, pw, pbw, bb);
      if (w < 0) {
        Vector2f intr;
        // An intrinsic width comes first. Otherwise two insets stretch the box between them: in a
        // 400 wide block, left 10 and right 30 give 360 without margins. With one inset or none it
        // shrinks to its content within the room left.
        if (el.intrinsic_size(intr)) w = intr.x + pbw;
        else if (!l_auto && !r_auto) w = pw - L - R - ed.margin.horizontal();
        else w = std::min(max_content_width(el), std::max(0.0f, pw - (l_auto ? 0 : L) - (r_auto ? 0 : R) - ed.margin.horizontal()));
      }
      w = clamp_size(w, c.min_width, c.max_width, pw, pbw, bb);
      float h = specified(c.height, ph, pbh, bb);
      // Top 20 and bottom 40 in a 300 high block give 240. With only one of them the height stays
      // open and the content decides it.
      if (h < 0 && !t_auto && !b_auto) h = std::max(0.0f, ph - T - B - ed.margin.vertical());
      if (h >= 0) h = clamp_size(h, c.min_height, c.max_height, ph, pbh, bb);
      layout_element(el, pw, ph, w, h, false);
      LayoutBox& eb = el.box_mutable();
      float x, y;
      // Left wins when both insets are given, and top likewise. With neither, the box stays where
      // the flow would have put it.
      if (!l_auto) x = pad.x + L + eb.margin.left;
      else if (!r_auto) x = pad.x + pw - R - eb.margin.right - eb.size.x;
      else x = parent_pos.x + p.static_position.x + eb.margin.left;
      if (!t_auto) y = pad.y + T + eb.margin.top;
      else if (!b_auto) y = pad.y + ph - B - eb.margin.bottom - eb.size.y;
      else y = parent_pos.y + p.static_position.y + eb.margin.top;
      // Converted back, since offsets are relative to the DOM parent and not to the containing
      // block: x 100 with the parent at 30 is stored as 70.
      eb.offset = Vector2f{x, y} - parent_pos;
    }
  }

public:
  // Sizes and places the scroll-bar parts from the current scroll state.
  static void position_scrollbars(Element& e) {
    // Static and built on the element's box and scroll state alone, so the bars can be moved after
    // scrolling without a new layout. Layout itself calls it once the extent and offset are set.
    const ScrollState& sc = e.scroll();
    const LayoutBox& b = e.box();
    const Vector2f pad_size = b.area_size(BoxArea::Padding);
    for (const auto& cp : e.all_children()) {
      Element& bar = *cp;
      if (!is_scrollbar(bar)) continue;
      const bool vertical = bar.tag() == "scrollbarvertical";
      const bool shown = vertical ? sc.vertical_bar : sc.horizontal_bar;
      LayoutBox& bb = bar.box_mutable();
      bb = LayoutBox{};
      if (!shown) {
        // The parts of a hidden bar are cleared too, so that no old geometry remains on them.
        for (const auto& part : bar.all_children()) part->box_mutable() = LayoutBox{};
        continue;
      }
      // A box smaller than its bars squeezes them; nothing goes below zero.
      const float thick = std::clamp(vertical ? sc.bar_width : sc.bar_height, 0.0f,
                                     std::max(0.0f, vertical ? pad_size.x : pad_size.y));
      // Each bar leaves the corner free if the other is shown: a padding box 200 high with a
      // horizontal bar of 12 gives a vertical bar of 188.
      const float length = std::max(0.0f, vertical ? pad_size.y - (sc.horizontal_bar ? sc.bar_height : 0.0f)
                                                   : pad_size.x - (sc.vertical_bar ? sc.bar_width : 0.0f));
      bb.offset = vertical ? Vector2f{b.border.left + pad_size.x - thick, b.border.top}
                           : Vector2f{b.border.left, b.border.top + pad_size.y - thick};
      bb.size = vertical ? Vector2f{thick, length} : Vector2f{length, thick};
      auto part_len = [&](const char* tag) {
        // A missing part answers null and zero length. The lengths matter for the arrows only,
        // since track and slider are sized from the room that remains.
        Element* p = nullptr;
        for (const auto& q : bar.all_children())
          if (q->tag() == tag) p = q.get();
        if (!p) return std::pair<Element*, float>{nullptr, 0.0f};
        const Length& l = vertical ? p->computed().height : p->computed().width;
        return std::pair<Element*, float>{p, l.type == Length::Type::Px ? std::max(0.0f, l.value) : 0.0f};
      };
      auto [dec, dec_len] = part_len("sliderarrowdec");
      auto [inc, inc_len] = part_len("sliderarrowinc");
      auto [track, unused1] = part_len("slidertrack");
      auto [slider, unused2] = part_len("sliderbar");
      (void)unused1;
      (void)unused2;
      const float track_len = std::max(0.0f, length - dec_len - inc_len);
      // Offsets of the parts are relative to the bar, and each part spans its full thickness.
      // Missing parts are skipped.
      auto set = [&](Element* p, float at, float len) {
        if (!p) return;
        LayoutBox& pb = p->box_mutable();
        pb = LayoutBox{};
        pb.offset = vertical ? Vector2f{0, at} : Vector2f{at, 0};
        pb.size = vertical ? Vector2f{thick, len} : Vector2f{len, thick};
      };
      set(dec, 0, dec_len);
      set(track, dec_len, track_len);
      set(inc, dec_len + track_len, inc_len);
      const float client = vertical ? e.client_height() : e.client_width();
      const float extent = vertical ? e.scroll_height() : e.scroll_width();
      const float offset = vertical ? sc.offset.y : sc.offset.x;
      // The slider shows the visible share: a track of 176 with 200 visible out of 800 gives 44.
      float bar_len = extent > 0 ? track_len * std::min(1.0f, client / extent) : track_len;
      // It is never shorter than the bar is thick, so it stays easy to grab, unless the track
      // itself is shorter.
      bar_len = std::min(track_len, std::max(bar_len, thick));
      bar_len = std::max(0.0f, bar_len);
      const float range = extent - client;
      // Scrolled by 300 out of 600, a slider of 44 in a track of 176 sits at half of the spare
      // 132, which is 66. With nothing to scroll it stays at the start and nothing is divided by
      // zero.
      const float at = range > 0 ? (track_len - bar_len) * (offset / range) : 0.0f;
      set(slider, dec_len + at, bar_len);
    }
  }
};

}  // namespace

void run_element_updates(Document& document);

void layout_document(Document& document, Vector2f viewport, FontMetrics& metrics) {
  // A fresh Layouter for each call keeps caches and queues from one pass away from the next. It
  // holds metrics by reference, which therefore has to outlive the call only.
  Layouter l(metrics, viewport);
  l.layout_root(document);
}

void position_scrollbars(Element& e) { Layouter::position_scrollbars(e); }

}  // namespace tarvoui::engine
