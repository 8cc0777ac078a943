/*
 * Moves focus through a UI tree in answer to arrow keys and keeps track of which element was
 * focused last. A key press first rebuilds the navigation lists of the focus groups, then climbs
 * from the focused element until some group offers a neighbour, and finally descends into that
 * neighbour until it reaches an element without navigation children. Groups either follow an axis
 * or are searched by screen position. Focus changes are recorded later, on an update event, with
 * one pending flag shared by the focus and key paths.
 */
#include "tarvoui/document.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "tarvoui/ui_context.hpp"

namespace tarvoui {
namespace {

std::atomic<std::uint32_t> document_counter{0};

// Kinds 4 and 5 (rows, columns) count as the list kind of their axis.
std::uint32_t axis_kind(std::uint32_t kind) {
  if (kind == focus_group_rows) return focus_group_vertical;
  if (kind == focus_group_columns) return focus_group_horizontal;
  return kind;
}

// Edges of an element's content area in absolute coordinates, with y growing downwards; all zero
// when the engine element is gone.
struct ContentBox {
  float left, top, right, bottom;
};
ContentBox content_box(const Element* e) {
  const engine::Element* b = e->base();
  if (b == nullptr) return {0, 0, 0, 0};
  const engine::Vector2f offset = b->absolute_offset(engine::BoxArea::Content);
  const engine::Vector2f size = b->box().content_size();
  return {offset.x, offset.y, offset.x + size.x, offset.y + size.y};
}

}  // namespace

// Uses the wrapping constructor, so the engine document is not owned here. The Navigate flag
// subscribes to keydown, which lets keys pressed on descendants bubble up to
// handle_navigation_key.
Document::Document(ResourceId id, engine::Document* document) : Element(id, static_cast<engine::Element*>(document)) {
  set_width(100, Unit::Percent);
  set_height(100, Unit::Percent);
  set_as_focus_group(focus_group_vertical);
  set_debug_name("Document #" + std::to_string(document_counter.fetch_add(1)));
  enable_events(event_flag(EventType::Focus) | event_flag(EventType::Update) | event_flag(EventType::Navigate));
}

Document::~Document() = default;

// Only schedules the work: several focus changes before the next update collapse into one.
void Document::on_element_focused() {
  if (focus_update_pending_) return;
  focus_update_pending_ = true;
  queue_update();
}

// Records whatever holds focus when the update arrives, which may differ from the element that
// raised the request. With nothing focused, the earlier memory stays.
void Document::process_event(const Event& event) {
  if (event.type != EventType::Update || !focus_update_pending_) return;
  if (Element* focused = get_current_context().find_wrapped_element()) remembered_focus_ = focused;
  focus_update_pending_ = false;
}

void Document::on_element_hovered(Element* element) {
  if (element != nullptr && element->get_focus_state() == 1) default_focus_ = element;
}

// Both fields are plain pointers, so they must be cleared before the element's memory goes away.
void Document::on_element_destroyed(Element* element) {
  if (remembered_focus_ == element) remembered_focus_ = nullptr;
  if (default_focus_ == element) default_focus_ = nullptr;
}

bool Document::handle_navigation_key(engine::Event& event) {
  if (event.type() != "keydown" || event.phase() != engine::EventPhase::Bubble || !event.is_propagating()) return false;
  Search s;
  switch (event.get_int("key_identifier", 0)) {
    case engine::input::KI_LEFT: s = {nullptr, -1, focus_group_horizontal, NavDirection::Left}; break;
    case engine::input::KI_UP: s = {nullptr, -1, focus_group_vertical, NavDirection::Up}; break;
    case engine::input::KI_RIGHT: s = {nullptr, 1, focus_group_horizontal, NavDirection::Right}; break;
    case engine::input::KI_DOWN: s = {nullptr, 1, focus_group_vertical, NavDirection::Down}; break;
    default: return false;
  }
  s.from = get_current_context().find_wrapped_element();
  // The lists are rebuilt for each arrow key because visibility and enabled state may have changed
  // since the last one. Nested groups clear their own lists during the walk.
  navigation_children().clear();
  collect_focus_candidates(this, s.from);
  if (s.from == nullptr) return false;

  Element* target = nullptr;
  try {
    target = find_next(s, s.from, -1);
  } catch (const std::runtime_error&) {
    // The focused element sits in a group that the rebuild left out (hidden or disabled):
    // leave the key to the rest of the key handling.
    return false;
  }
  // The climb passed the outermost group without finding a neighbour. The key still counts as
  // used, and focus stays where it is.
  if (target == this) {
    event.stop_propagation();
    return true;
  }
  Element* leaf = enter(s, target);
  event.stop_propagation();
  leaf->focus();
  // focus() may already have requested the update through on_element_focused.
  if (!focus_update_pending_) {
    focus_update_pending_ = true;
    queue_update();
  }
  return true;
}

// Climbs one focus group per turn, with p the entry being left and q its group. The column is the
// index p had inside a row that was just left, or -1 when there is none. Returns p itself once no
// group encloses it.
Element* Document::find_next(const Search& s, Element* p, int column) {
  for (;;) {
    Element* q = p->get_focus_group();
    if (q == nullptr) return p;
    const auto& kids = q->navigation_children();
    auto it = std::find(kids.begin(), kids.end(), p);
    if (it == kids.end()) {
      throw std::runtime_error(
          "This should never ever ever happen. Element not found in its parent's nav children.");
    }
    const int c = static_cast<int>(it - kids.begin());
    const std::uint32_t d = q->focus_group_kind();
    const int n = c + s.sign;
    const bool n_valid = n >= 0 && n < static_cast<int>(kids.size()) && kids[n] != nullptr;
    const auto pk = p->focus_group_kind();
    // Keeps the column when moving between the lines of a grid. Pressing Down on cell 2 of row 0
    // first climbs to the row with column 2, then picks cell 2 of row 1; if that row has only two
    // cells, min(2, 1) picks cell 1.
    if (column >= 0 && (d == focus_group_rows || d == focus_group_columns) && p->is_focus_group() &&
        (pk == focus_group_rows || pk == focus_group_columns) && pk != d) {
      if (n_valid && !kids[n]->navigation_children().empty()) {
        const auto& next = kids[n]->navigation_children();
        return next[std::min<std::size_t>(static_cast<std::size_t>(column), next.size() - 1)];
      }
    }
    if (axis_kind(d) == s.axis) {
      if (n_valid) return kids[n];
      // Comparing the raw kind means that only plain lists wrap, never rows or columns groups.
      // Moving forward off the end lands on the first entry.
      if (d == s.axis && q->focus_group_wraps()) return s.sign > 0 ? kids.front() : kids.back();
      p = q;
      column = -1;
      continue;
    }
    if (d == focus_group_rows || d == focus_group_columns) {
      p = q;
      column = c;
      continue;
    }
    if (d == focus_group_by_position) {
      if (Element* found = find_by_position(s, p, kids)) return found;
    }
    p = q;
    column = -1;
  }
}

// Considers only candidates lying wholly beyond p in the pressed direction. The smallest gap along
// that direction wins, and the gap across it breaks ties.
Element* Document::find_by_position(const Search& s, Element* p, const std::vector<Element*>& candidates) {
  const ContentBox pb = content_box(p);
  Element* best = nullptr;
  float best_main = std::numeric_limits<float>::infinity();
  float best_cross = std::numeric_limits<float>::infinity();
  const bool horizontal = s.axis == focus_group_horizontal;
  for (Element* c : candidates) {
    if (c == nullptr || c == p) continue;
    const ContentBox cb = content_box(c);
    bool beyond = false;
    switch (s.direction) {
      case NavDirection::Up: beyond = cb.bottom <= pb.top; break;
      case NavDirection::Right: beyond = cb.left >= pb.right; break;
      case NavDirection::Down: beyond = cb.top >= pb.bottom; break;
      case NavDirection::Left: beyond = cb.right <= pb.left; break;
    }
    if (!beyond) continue;
    // The smaller edge pairing is the gap. With p spanning 0 to 100 and c spanning 120 to 220, the
    // pairings give 220 and 20, so dx is 20.
    const float dx = std::min(std::fabs(pb.left - cb.right), std::fabs(pb.right - cb.left));
    const float dy = std::min(std::fabs(pb.bottom - cb.top), std::fabs(pb.top - cb.bottom));
    const float main = horizontal ? dx : dy;
    const float cross = horizontal ? dy : dx;
    if (main < best_main || (main == best_main && cross < best_cross)) {
      best = c;
      best_main = main;
      best_cross = cross;
    }
  }
  return best;
}

// Descends until an element has no navigation children. A group along the pressed axis is entered
// from the near end: Down takes its first entry, Up its last. Other groups use their first
// preferred child, or else the one nearest to the starting element.
Element* Document::enter(const Search& s, Element* t) {
  while (!t->navigation_children().empty()) {
    const auto& kids = t->navigation_children();
    if (axis_kind(t->focus_group_kind()) == s.axis) {
      t = s.sign > 0 ? kids.front() : kids.back();
      continue;
    }
    Element* preferred = nullptr;
    for (Element* k : kids) {
      if (k->is_preferred_nav_target()) {
        preferred = k;
        break;
      }
    }
    Element* next = preferred != nullptr ? preferred : nearest_to(s, kids);
    if (next == nullptr) break;
    t = next;
  }
  return t;
}

// Distance here is the smallest of the four facing-edge gaps, regardless of direction; on a tie
// the earlier child stays.
Element* Document::nearest_to(const Search& s, const std::vector<Element*>& children) {
  const ContentBox fb = content_box(s.from);
  Element* best = nullptr;
  float best_d = std::numeric_limits<float>::infinity();
  for (Element* c : children) {
    if (c == s.from) continue;
    const ContentBox cb = content_box(c);
    const float d = std::min({std::fabs(fb.right - cb.left), std::fabs(fb.left - cb.right),
                              std::fabs(fb.bottom - cb.top), std::fabs(fb.top - cb.bottom)});
    if (d < best_d) {
      best = c;
      best_d = d;
    }
  }
  return best;
}

}  // namespace tarvoui
