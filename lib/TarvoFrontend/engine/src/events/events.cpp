/*
 * Delivers events through the element tree and turns raw mouse, key and text input into them. The
 * process_ functions update an input state stored on the context, choose a target by hit testing
 * or focus, and pass it to dispatch_event, which runs listeners first and default actions last.
 * Listeners may change or destroy any part of the tree, so element pointers needed across a
 * dispatch are held as Weak and read again afterwards. Focus changes, tab order and directional
 * navigation build on the same dispatch. For the process_ functions, true means that the interface
 * did not claim the input.
 */
#include "tarvoui/engine/events.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/paint.hpp"

namespace tarvoui::engine {

// --- Event parameters ----------------------------------------------------------------------------

int Event::get_int(std::string_view name, int def) const {
    // Accepts a number stored as either type, and a float is cut towards zero, so 2.9 gives 2. A
    // missing name or a string gives def.
    auto it = params_.find(name);
    if (it == params_.end()) return def;
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    if (auto* f = std::get_if<float>(&it->second)) return static_cast<int>(*f);
    return def;
}

float Event::get_float(std::string_view name, float def) const {
    auto it = params_.find(name);
    if (it == params_.end()) return def;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    if (auto* i = std::get_if<int>(&it->second)) return static_cast<float>(*i);
    return def;
}

std::string Event::get_string(std::string_view name, std::string def) const {
    auto it = params_.find(name);
    if (it == params_.end()) return def;
    // Numbers are not turned into text: only a stored string is returned, otherwise def.
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return def;
}

// --- Listener storage ------------------------------------------------------------------------------

namespace {

struct ListenerEntry {
    // Identifies one registration. call_listeners uses it to see whether an entry of its snapshot
    // is still registered, which pointers could not tell when the same listener is added twice.
    std::uint64_t id;
    std::string type;
    // Not owned, and null when the entry holds a callback instead. The listener has to outlive its
    // registration.
    EventListener* listener;
    bool capture;
    // Shared so that a snapshot keeps the function alive while it runs, even if it removes its own
    // element or entry.
    std::shared_ptr<std::function<void(Event&)>> callback;
};

struct ElementEvents final : ElementExtension {
    std::vector<ListenerEntry> entries;
    // Cleared when the element is destroyed (its extensions die with it).
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ~ElementEvents() override { *alive = false; }
};

std::uint64_t next_listener_id = 1;

// Gives a reference for callers that need the record to exist, such as adding a listener or making
// a Weak. find_events below can answer null, which read-only callers treat as no listeners.
ElementEvents& events_of(Element& e) { return extension_of<ElementEvents>(e, ExtensionSlot::Events); }

ElementEvents* find_events(Element& e) { return static_cast<ElementEvents*>(e.extension(ExtensionSlot::Events)); }

// A pointer to an element that knows when the element has been destroyed, for pointers kept
// across calls (or across listener calls that may change the tree).
class Weak {
public:
    Weak() = default;
    // Shares the element's alive flag, so get() can test it after the element's memory is gone.
    // Making one needs a live element.
    explicit Weak(Element* e) : e_(e), alive_(e ? events_of(*e).alive : nullptr) {}
    Element* get() const { return alive_ && *alive_ ? e_ : nullptr; }
    // A destroyed or empty Weak equals nothing, not even a null pointer, so two dead entries do
    // not count as the same element.
    bool operator==(const Element* e) const { return get() == e && e != nullptr; }

private:
    Element* e_ = nullptr;
    std::shared_ptr<bool> alive_;
};

// The element comes first and the root last. Null gives an empty chain.
std::vector<Weak> weak_chain(Element* e) {
    std::vector<Weak> out;
    for (; e; e = e->parent()) out.emplace_back(e);
    return out;
}

// The context's input state.
struct InputState final : ElementExtension {
    Vector2f mouse{-1, -1};
    // While this is false, update_hover treats the mouse as being over nothing, whatever position
    // is stored.
    bool mouse_inside = false;
    // Taken from the latest mouse or key-down call and copied into each mouse event's parameters.
    int modifiers = 0;
    std::vector<Weak> hover_chain;  // hovered element first, then its ancestors
    std::vector<Weak> active_chain; // elements carrying ":active"
    Weak pressed;                   // where the left button went down
    Weak drag;                      // element with a drag property under the press
    // Set once the mouse has really moved from press_point with a drag element under the press. A
    // release after that is no click.
    bool dragging = false;
    Vector2f press_point;
    std::string cursor;             // last cursor name handed to the system interface
    // Dragging a scroll bar's slider: the scrolled box, the axis, and where the drag began.
    Weak scroll_owner;
    bool scroll_vertical = true;
    float scroll_start_mouse = 0;
    float scroll_start_offset = 0;
    // How far the content scrolls for each pixel the mouse moves along the bar.
    float scroll_per_pixel = 0;
};

InputState& input_of(Context& ctx) { return extension_of<InputState>(ctx, ExtensionSlot::Events); }

} // namespace

void add_event_listener(Element& element, std::string_view type, EventListener* listener, bool capture) {
    if (!listener) return;
    // The same listener may be added more than once and is then called once for each entry.
    events_of(element).entries.push_back({next_listener_id++, std::string(type), listener, capture, nullptr});
}

void remove_event_listener(Element& element, std::string_view type, EventListener* listener, bool capture) {
    ElementEvents* ev = find_events(element);
    if (!ev) return;
    // Takes out one entry, the earliest that matches in listener, type and capture flag. A
    // listener added for the capture phase is not found without that flag.
    auto it = std::find_if(ev->entries.begin(), ev->entries.end(), [&](const ListenerEntry& e) {
        return e.listener == listener && e.type == type && e.capture == capture;
    });
    if (it != ev->entries.end()) ev->entries.erase(it);
}

void add_event_callback(Element& element, std::string_view type, std::function<void(Event&)> callback, bool capture) {
    if (!callback) return;
    events_of(element).entries.push_back({next_listener_id++, std::string(type), nullptr, capture,
                                          std::make_shared<std::function<void(Event&)>>(std::move(callback))});
}

// --- Dispatch --------------------------------------------------------------------------------------

namespace {

// Calls the element's listeners for the event's type and phase. Listeners added during the
// call hear later events only; listeners removed during it are not called.
// Answers whether any listener ran (and so may have changed the tree).
bool call_listeners(Element& e, Event& event, bool capture_listeners) {
    ElementEvents* ev = find_events(e);
    if (!ev) return false;
    // A copy of the shared flag, because both the element and its record may be gone after a
    // listener returns.
    const std::shared_ptr<bool> alive = ev->alive;
    std::vector<ListenerEntry> snapshot;
    for (const auto& entry : ev->entries) {
        if (entry.capture == capture_listeners && entry.type == event.type()) snapshot.push_back(entry);
    }
    bool ran = false;
    for (const auto& entry : snapshot) {
        // Looked up again on each round: a listener may have added entries, which can move the
        // vector's storage.
        ElementEvents* now = find_events(e);
        if (!now) return ran;
        const bool still_there = std::any_of(now->entries.begin(), now->entries.end(),
                                             [&](const ListenerEntry& x) { return x.id == entry.id; });
        if (!still_there) continue;
        ran = true;
        if (entry.callback) (*entry.callback)(event);
        else entry.listener->process_event(event);
        // The listener may have destroyed this element.
        if (!*alive) return ran;
        if (!event.is_immediate_propagating()) return ran;
    }
    return ran;
}

} // namespace

// Runs capture listeners from the root down, then the target's own, then the ancestors upwards if
// the event bubbles, and finally the default actions. Answers false when a listener or a default
// action stopped the event, which the key functions take as "used".
bool dispatch_event(Element& target_ref, std::string_view type, EventParameters params, bool bubbles) {
    Event event(std::string(type), &target_ref, std::move(params), bubbles);
    // The target and its ancestors, nearest first. A listener may destroy any of them; those
    // are skipped from then on.
    const std::vector<Weak> chain = weak_chain(&target_ref);
    const Weak& target = chain.front();

    event.set_phase(EventPhase::Capture);
    // Counts down from the root and stops before index 0, which is the target and has its own
    // phase.
    for (std::size_t i = chain.size(); i-- > 1 && event.is_propagating();) {
        Element* e = chain[i].get();
        if (!e) continue;
        event.set_current(e);
        call_listeners(*e, event, true);
    }
    if (event.is_propagating() && target.get()) {
        event.set_phase(EventPhase::Target);
        event.set_current(target.get());
        call_listeners(*target.get(), event, true);
        // The target is read again because its capture listeners may have destroyed it.
        if (event.is_propagating() && target.get()) call_listeners(*target.get(), event, false);
    }
    if (bubbles) {
        event.set_phase(EventPhase::Bubble);
        for (std::size_t i = 1; i < chain.size() && event.is_propagating(); ++i) {
            Element* e = chain[i].get();
            if (!e) continue;
            event.set_current(e);
            call_listeners(*e, event, false);
        }
    }
    const bool propagated = event.is_propagating();
    // Default actions: target first, then ancestors, unless a listener stopped the event.
    if (propagated) {
        // Not tied to bubbles: a "blur" or "focus" that does not bubble still reaches the hooks of
        // the ancestors, so a hook that cares has to compare the event's target. A hook that stops
        // the event keeps the outer ones from running.
        for (std::size_t i = 0; i < chain.size() && event.is_propagating(); ++i) {
            Element* e = chain[i].get();
            if (!e) continue;
            if (auto* hook = dynamic_cast<DefaultActionHook*>(e)) {
                event.set_phase(i == 0 ? EventPhase::Target : EventPhase::Bubble);
                event.set_current(e);
                hook->process_default_action(event);
            }
        }
    }
    return propagated && event.is_propagating();
}

// --- Focus -----------------------------------------------------------------------------------------

bool focus_element(Element& element) {
    Context* ctx = element.context();
    if (!ctx) return false;
    if (element.is_text() || !element.is_visible() || element.computed().focus == 0) return false;
    Element* old = ctx->focus_element();
    if (old == &element) return true;
    if (old) {
        const Weak self(&element);
        // Focus is empty while "blur" runs, so a listener sees neither the old nor the new element
        // as focused and may choose another one.
        old->set_pseudo_class("focus", false);
        ctx->set_focus_element(nullptr);
        dispatch_event(*old, "blur", {}, false);
        // A blur listener may have moved focus elsewhere, or destroyed the element.
        if (!self.get()) return false;
        // If a blur listener has given focus to some element, that choice stands.
        if (ctx->focus_element() != nullptr) return ctx->focus_element() == &element;
    }
    ctx->set_focus_element(&element);
    element.set_pseudo_class("focus", true);
    dispatch_event(element, "focus", {}, false);
    // A focus listener may have moved focus on, so the context is asked again.
    return ctx->focus_element() == &element;
}

void blur_element(Element& element) {
    Context* ctx = element.context();
    if (!ctx) return;
    Element* f = ctx->focus_element();
    // Also takes focus away from a descendant, in which case the descendant is the one that gets
    // the "blur".
    if (!f || (f != &element && !element.is_ancestor_of(f))) return;
    f->set_pseudo_class("focus", false);
    ctx->set_focus_element(nullptr);
    dispatch_event(*f, "blur", {}, false);
}

Element* get_focus_element(Context& context) { return context.focus_element(); }
Element* get_hover_element(Context& context) { return context.hover_element(); }

// --- Tab order -------------------------------------------------------------------------------------

namespace {

// Looks only at the element's own values. The recursive searches that use it test every level on
// their way down.
bool own_visible(const Element& e) { return e.computed().visibility == kw::Visible && e.computed().is_displayed(); }

std::vector<Element*> ordered_children(Element& e, bool forward) {
    std::vector<Element*> out;
    for (const auto& c : e.all_children()) {
        if (!c->is_text()) out.push_back(c.get());
    }
    if (!forward) std::reverse(out.begin(), out.end());
    return out;
}

} // namespace

// A tab_index of 1 acts as a switch and gives no rank: the order comes from the element tree.
bool is_tab_stop(const Element& e) {
    return !e.is_text() && e.is_visible() && e.computed().focus != 0 && e.computed().tab_index == 1;
}

// Tests the element before its children in both directions, and with forward false takes the
// children last to first. A hidden element or one whose focus property is 0 shuts out its whole
// subtree.
Element* search_focus_subtree(Element& element, bool forward) {
    if (element.is_text() || !own_visible(element) || element.computed().focus == 0) return nullptr;
    if (is_tab_stop(element)) return &element;
    for (Element* c : ordered_children(element, forward)) {
        if (Element* hit = search_focus_subtree(*c, forward)) return hit;
    }
    return nullptr;
}

// Looks inside the current element first (forward only), then at the siblings beyond it on each
// level up to the root, then wraps around. With stops A, B and C side by side, forward from C
// gives A and backward from A gives C. A lone stop can be found again as its own successor.
Element* find_next_tab_element(Element& current, bool forward) {
    if (forward) {
        for (Element* c : ordered_children(current, true)) {
            if (Element* hit = search_focus_subtree(*c, true)) return hit;
        }
    }
    Element* child = &current;
    Element* doc = &current;
    for (Element* parent = current.parent(); parent; child = parent, parent = parent->parent()) {
        bool past = false;
        // For a backward search the list is already reversed, so "past" means the siblings before
        // the child in the tree.
        for (Element* sib : ordered_children(*parent, forward)) {
            if (past) {
                if (Element* hit = search_focus_subtree(*sib, forward)) return hit;
            } else if (sib == child) {
                past = true;
            }
        }
        // Ends as the topmost ancestor, or stays the current element if that has no parent.
        doc = parent;
    }
    if (&current != doc && is_tab_stop(*doc)) return doc;
    for (Element* c : ordered_children(*doc, forward)) {
        if (Element* hit = search_focus_subtree(*c, forward)) return hit;
    }
    return nullptr;
}

// --- nav-* -----------------------------------------------------------------------------------------

namespace {

// Wider than is_tab_stop, since tab_index is not asked for. Explicit navigation targets and
// autofocus may name such elements.
bool can_focus(const Element& e) { return !e.is_text() && e.is_visible() && e.computed().focus != 0; }

void collect_nav_candidates(Element& e, std::vector<Element*>& out) {
    if (e.is_text() || !own_visible(e) || e.computed().focus == 0) return;
    if (is_tab_stop(e)) out.push_back(&e);
    for (const auto& c : e.all_children()) collect_nav_candidates(*c, out);
}

// Transforms two opposite corners and then sorts them, so a mirrored element still gets a positive
// width and height.
Rect screen_box(const Element& e) {
    const Vector2f p = e.absolute_offset();
    const Matrix2D m = e.accumulated_transform();
    const Vector2f a = m.apply(p), b = m.apply({p.x + e.box().size.x, p.y + e.box().size.y});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

} // namespace

Element* find_navigation_target(Element& current, NavDirection direction) {
    const NavTarget& nav = current.computed().nav[static_cast<int>(direction)];
    if (!nav.target.empty()) {
        std::string_view id = nav.target;
        if (id.front() == '#') id.remove_prefix(1);
        Document* d = current.owner_document();
        Element* t = d ? d->get_element_by_id(id) : nullptr;
        // An explicit target is final. If the id is missing from the document or cannot take
        // focus, there is no fallback to the geometric search.
        return t && can_focus(*t) ? t : nullptr;
    }
    if (nav.keyword != kw::nav_auto) return nullptr;
    Document* d = current.owner_document();
    if (!d) return nullptr;
    std::vector<Element*> candidates;
    collect_nav_candidates(*d, candidates);
    const Rect from = screen_box(current);
    const float cx = from.x + from.width / 2, cy = from.y + from.height / 2;
    Element* best = nullptr;
    float best_score = std::numeric_limits<float>::max();
    for (Element* c : candidates) {
        // Boxes that contain one another have no sensible direction between them, so ancestors and
        // descendants are left out along with the element itself.
        if (c == &current || current.is_ancestor_of(c) || c->is_ancestor_of(&current)) continue;
        const Rect r = screen_box(*c);
        const float ccx = r.x + r.width / 2, ccy = r.y + r.height / 2;
        float along = 0, across = 0;
        switch (direction) {
        case NavDirection::Up: along = from.y - r.bottom(); across = std::fabs(ccx - cx); break;
        case NavDirection::Down: along = r.y - from.bottom(); across = std::fabs(ccx - cx); break;
        case NavDirection::Left: along = from.x - r.right(); across = std::fabs(ccy - cy); break;
        case NavDirection::Right: along = r.x - from.right(); across = std::fabs(ccy - cy); break;
        }
        // Only boxes beyond the current box's edge in that direction (touching allowed).
        if (along < -1.0f) continue;
        // Being off to the side costs twice as much as distance. Going down, a box 30 below and
        // centred scores 30, while one that touches but is 20 off centre scores 40 and loses.
        // Equal scores keep the earlier one in document order.
        const float score = std::max(0.0f, along) + 2.0f * across;
        if (score < best_score) {
            best_score = score;
            best = c;
        }
    }
    return best;
}

// --- Hit testing -----------------------------------------------------------------------------------

namespace {

// Raised descendants are skipped here when `raised` is not null and collected into it instead.
Element* hit_element(Element& e, Vector2f point, const Rect& clip, std::vector<Element*>* raised) {
    const ComputedValues& cv = e.computed();
    if (e.is_text() || !cv.is_displayed() || !clip.contains(point)) return nullptr;
    const Matrix2D m = e.accumulated_transform();
    Vector2f local = point;
    if (!m.is_identity()) {
        Matrix2D inv;
        if (!m.inverse(inv)) return nullptr;
        local = inv.apply(point);
    }
    const Vector2f pos = e.absolute_offset();
    const Rect own{pos.x, pos.y, e.box().size.x, e.box().size.y};

    // Only an element that clips narrows the area for its children. Otherwise a child can be hit
    // outside its parent's box.
    const Rect child_clip = cv.clips_x() || cv.clips_y() ? clip.intersection(clip_rect(e, m)) : clip;
    const std::vector<Element*> order = paint_order(e);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Element* c = *it;
        // A scroll bar part that is not in use must not catch the mouse.
        if (c->is_internal() && c->tag() == "scrollbarvertical" && !e.scroll().vertical_bar) continue;
        if (c->is_internal() && c->tag() == "scrollbarhorizontal" && !e.scroll().horizontal_bar) continue;
        if (raised && is_raised(*c)) {
            raised->push_back(c);
            continue;
        }
        if (Element* hit = hit_element(*c, point, child_clip, raised)) return hit;
    }
    // Checked last and for this element alone, so one with pointer events off or hidden visibility
    // can still have children that are hit.
    if (cv.pointer_events != 0 && cv.visibility == kw::Visible && own.contains(local)) return &e;
    return nullptr;
}

// Raised elements that are not inside another raised element, in document order.
void collect_raised(Element& e, std::vector<Element*>& out) {
    for (const auto& c : e.all_children()) {
        if (c->is_text() || !c->computed().is_displayed()) continue;
        if (c->is_internal() && c->tag() == "scrollbarvertical" && !e.scroll().vertical_bar) continue;
        if (c->is_internal() && c->tag() == "scrollbarhorizontal" && !e.scroll().horizontal_bar) continue;
        if (is_raised(*c)) {
            out.push_back(c.get());
            // Raised elements nested in this one are not listed separately. hit_element finds them
            // in the paint order of this one, because hit_test passes null for raised there.
            continue;
        }
        collect_raised(*c, out);
    }
}

} // namespace

Element* hit_test(Context& context, Vector2f point) {
    const Rect everything{-1e9f, -1e9f, 2e9f, 2e9f};
    // Goes from the last document to the first, and a document without a hit lets the point
    // through to the one below.
    for (std::size_t i = context.document_count(); i-- > 0;) {
        Document* d = context.document(i);
        if (!d->is_shown()) continue;
        // Raised elements are on top of the rest of their document: gather them first (a full
        // walk that does not stop at hits), then test them from the highest z-index down.
        std::vector<Element*> raised;
        collect_raised(*d, raised);
        // The stable sort keeps document order among equal z-indexes, so with the backward walk
        // the later one wins. For z-indexes 1, 1 and 5 the order of testing is the 5, the second
        // 1, then the first 1.
        std::stable_sort(raised.begin(), raised.end(), [](Element* a, Element* b) {
            return a->computed().z_index < b->computed().z_index;
        });
        for (auto it = raised.rbegin(); it != raised.rend(); ++it) {
            // The test starts in the middle of the tree, so the clipping of the ancestors has to
            // be worked out separately.
            if (Element* hit = hit_element(**it, point, ancestor_clip(**it), nullptr)) return hit;
        }
        // Passing a list makes hit_element skip the raised elements, which have been tested
        // already. Its contents are not needed.
        std::vector<Element*> ignored;
        if (Element* hit = hit_element(*d, point, everything, &ignored)) return hit;
    }
    return nullptr;
}

// --- Context input ---------------------------------------------------------------------------------

namespace {

// Stored as 0 or 1 so that listeners can read them with get_int.
void add_modifiers(EventParameters& p, int modifiers) {
    p["ctrl_key"] = (modifiers & input::KM_CTRL) ? 1 : 0;
    p["shift_key"] = (modifiers & input::KM_SHIFT) ? 1 : 0;
    p["alt_key"] = (modifiers & input::KM_ALT) ? 1 : 0;
    p["meta_key"] = (modifiers & input::KM_META) ? 1 : 0;
}

EventParameters mouse_params(const InputState& s, int button = -1) {
    EventParameters p;
    p["mouse_x"] = s.mouse.x;
    p["mouse_y"] = s.mouse.y;
    // Left out for events that belong to no button, so get_int then answers its default.
    if (button >= 0) p["button"] = button;
    add_modifiers(p, s.modifiers);
    return p;
}

bool in_chain(const std::vector<Weak>& chain, const Element* e) {
    return std::any_of(chain.begin(), chain.end(), [&](const Weak& w) { return w == e; });
}

// Moves the hover to the element under the mouse. ":hover" follows the chain from that element
// up to its document. Every element that leaves the chain gets a mouseout (deepest first) and
// every element that joins it a mouseover (outermost first, so the deepest comes last); both
// bubble. Moving into a child therefore leaves its parent hovered.
void update_hover(Context& ctx, InputState& s) {
    // No element under the mouse gives an empty chain, and every element hovered before then
    // counts as left.
    Element* now = s.mouse_inside ? hit_test(ctx, s.mouse) : nullptr;
    std::vector<Weak> new_chain = weak_chain(now);
    std::vector<Weak> left, joined;
    for (const Weak& w : s.hover_chain) {
        Element* e = w.get();
        if (e && !in_chain(new_chain, e)) left.push_back(w);
    }
    for (auto it = new_chain.rbegin(); it != new_chain.rend(); ++it) {
        if (!in_chain(s.hover_chain, it->get())) joined.push_back(*it);
    }
    // All states change before the first event goes out, so a listener sees the final hover. No
    // listener has run since the chains were built, which is why get() is used unchecked here but
    // not in the loops below.
    for (const Weak& w : left) w.get()->set_pseudo_class("hover", false);
    for (const Weak& w : new_chain) w.get()->set_pseudo_class("hover", true);
    // Stored before dispatching, so a listener that leads back into this function compares with
    // the new chain and does not repeat these events.
    s.hover_chain = std::move(new_chain);
    ctx.set_hover_element(now);
    // The hovered element's cursor (inherited) goes to the system interface when it changes.
    const std::string cursor = now ? now->computed().cursor : std::string{};
    if (cursor != s.cursor) {
        s.cursor = cursor;
        if (SystemInterface* sys = get_system_interface()) sys->set_mouse_cursor(cursor);
    }
    for (const Weak& w : left) {
        if (Element* e = w.get()) dispatch_event(*e, "mouseout", mouse_params(s), true);
    }
    for (const Weak& w : joined) {
        if (Element* e = w.get()) dispatch_event(*e, "mouseover", mouse_params(s), true);
    }
}

// Keys go to the focused element if its document is shown, otherwise to the last shown document,
// otherwise nowhere.
Element* key_target(Context& ctx) {
    // Focus inside a hidden document does not take keys.
    if (Element* f = ctx.focus_element()) {
        const Document* d = f->owner_document();
        if (d && d->is_shown()) return f;
    }
    for (std::size_t i = ctx.document_count(); i-- > 0;) {
        if (ctx.document(i)->is_shown()) return ctx.document(i);
    }
    return nullptr;
}

// True when the mouse is over nothing but a document (read afresh: listeners may have removed
// the element that was hovered).
bool mouse_free(Context& ctx) {
    Element* h = ctx.hover_element();
    return h == nullptr || h->is_document();
}

} // namespace

namespace {

Element* find_part(Element& bar, std::string_view tag) {
    for (const auto& c : bar.all_children()) {
        if (c->tag() == tag) return c.get();
    }
    return nullptr;
}

// A left press on a scroll bar part: the slider starts a drag, the track pages towards the
// press, the arrows step. Answers false when the press was not on a scroll bar.
bool press_scrollbar(InputState& s, Element* hit) {
    Element* part = nullptr;
    Element* bar = nullptr;
    // Climbs until e is the bar, with part trailing one step behind, so part ends as the bar's
    // direct child that holds the press. It stays null when the bar itself was hit.
    for (Element* e = hit; e && e->parent(); e = e->parent()) {
        if (e->is_internal() && (e->tag() == "scrollbarvertical" || e->tag() == "scrollbarhorizontal")) {
            bar = e;
            break;
        }
        part = e;
    }
    if (!bar) return false;
    Element* owner = bar->parent();
    const bool vertical = bar->tag() == "scrollbarvertical";
    const float offset = vertical ? owner->scroll_top() : owner->scroll_left();
    const float client = vertical ? owner->client_height() : owner->client_width();
    const float range = (vertical ? owner->scroll_height() : owner->scroll_width()) - client;
    auto scroll_to = [&](float v) {
        if (vertical) owner->set_scroll_top(v);
        else owner->set_scroll_left(v);
    };
    const float mouse = vertical ? s.mouse.y : s.mouse.x;
    const std::string_view tag = part ? std::string_view(part->tag()) : std::string_view{};
    // Three lines, but at least 16: a line height of 20 steps by 60.
    const float step = std::max(16.0f, owner->computed().line_height * 3.0f);
    if (tag == "sliderarrowdec") {
        scroll_to(offset - step);
    } else if (tag == "sliderarrowinc") {
        scroll_to(offset + step);
    } else if (tag == "sliderbar") {
        Element* track = find_part(*bar, "slidertrack");
        const float track_len = track ? (vertical ? track->box().size.y : track->box().size.x) : 0.0f;
        const float bar_len = vertical ? part->box().size.y : part->box().size.x;
        s.scroll_owner = Weak(owner);
        s.scroll_vertical = vertical;
        s.scroll_start_mouse = mouse;
        s.scroll_start_offset = offset;
        // Spreads the scroll range over the slider's free travel. With a range of 800, a track of
        // 200 and a slider of 40 this is 800 / 160 = 5, so moving the mouse by 10 scrolls by 50. A
        // slider that fills its track gives 0, which also avoids dividing by zero.
        s.scroll_per_pixel = track_len - bar_len > 0 ? range / (track_len - bar_len) : 0.0f;
    } else if (Element* slider = find_part(*bar, "sliderbar")) {
        // The track (or the bar itself): a page towards the press.
        const float at = vertical ? slider->absolute_offset().y : slider->absolute_offset().x;
        scroll_to(mouse < at ? offset - client : offset + client);
    }
    return true;
}

} // namespace

bool process_mouse_move(Context& context, float x, float y, int modifiers) {
    InputState& s = input_of(context);
    s.modifiers = modifiers;
    s.mouse = {x, y};
    s.mouse_inside = true;
    if (Element* owner = s.scroll_owner.get()) {
        // Measured from where the drag began, not from the last move, so returning the mouse to
        // its start restores the starting offset.
        const float moved = (s.scroll_vertical ? y : x) - s.scroll_start_mouse;
        const float to = s.scroll_start_offset + moved * s.scroll_per_pixel;
        if (s.scroll_vertical) owner->set_scroll_top(to);
        else owner->set_scroll_left(to);
        // The content has moved under the mouse. No drag or mousemove events are sent while the
        // slider is held.
        update_hover(context, s);
        return false;
    }
    // The dragged element may have been destroyed since the last move.
    if (!s.drag.get()) s.dragging = false;
    if (Element* d = s.drag.get(); d && !s.dragging && (x != s.press_point.x || y != s.press_point.y)) {
        s.dragging = true;
        dispatch_event(*d, "dragstart", mouse_params(s, 0), true);
    }
    // Read again because a dragstart listener may have destroyed the element. The first "drag"
    // goes out on the same move as "dragstart".
    if (Element* d = s.drag.get(); d && s.dragging) dispatch_event(*d, "drag", mouse_params(s, 0), true);
    update_hover(context, s);
    if (Element* hover = context.hover_element()) dispatch_event(*hover, "mousemove", mouse_params(s), true);
    return mouse_free(context);
}

bool process_mouse_button_down(Context& context, int button, int modifiers) {
    InputState& s = input_of(context);
    s.modifiers = modifiers;
    // The tree or layout may have changed since the last move, so the element under the mouse is
    // found afresh.
    update_hover(context, s);
    const Weak hover(context.hover_element());
    if (!hover.get()) return true;
    if (button == 0 && press_scrollbar(s, hover.get())) {
        // Clearing both keeps an earlier press from turning into a click or a drag.
        s.pressed = Weak();
        s.drag = Weak();
        return false;
    }
    if (button == 0) {
        // ":active" first, so that focus and blur listeners can see where the press is.
        s.active_chain = weak_chain(hover.get());
        for (const Weak& w : s.active_chain) w.get()->set_pseudo_class("active", true);
        // Focus goes to the nearest tab stop under the mouse (the element the keyboard would
        // reach: an entry, not the label inside it), else to the nearest element that accepts it.
        Element* f = hover.get();
        while (f && !is_tab_stop(*f)) f = f->parent();
        if (f == nullptr) {
            f = hover.get();
            while (f && (f->is_text() || f->computed().focus == 0)) f = f->parent();
        }
        // When focus_element answers false, whichever element holds focus at that point is
        // blurred. If no element under the mouse accepts focus, f is null and the old focus stays.
        if (f && f != context.focus_element() && !focus_element(*f)) {
            if (Element* old = context.focus_element()) blur_element(*old);
        }
        // Focus and blur listeners have run by now and may have destroyed the hovered element, so
        // the press ends here without a "mousedown".
        if (!hover.get()) return false;
        s.pressed = hover;
        s.press_point = s.mouse;
        s.dragging = false;
        s.drag = Weak();
        // The nearest element with a drag property drags; "block" stops the search.
        constexpr std::uint8_t kDragBlock = 3;
        for (Element* e = hover.get(); e; e = e->parent()) {
            if (e->computed().drag != 0) {
                if (e->computed().drag != kDragBlock) s.drag = Weak(e);
                break;
            }
        }
    }
    dispatch_event(*hover.get(), "mousedown", mouse_params(s, button), true);
    return mouse_free(context);
}

bool process_mouse_button_up(Context& context, int button, int modifiers) {
    InputState& s = input_of(context);
    s.modifiers = modifiers;
    update_hover(context, s);
    const Weak hover(context.hover_element());
    // The release that ends a slider drag sends neither "mouseup" nor "click".
    if (button == 0 && s.scroll_owner.get()) {
        s.scroll_owner = Weak();
        return false;
    }
    if (button == 0) {
        for (const Weak& w : s.active_chain) {
            if (Element* e = w.get()) e->set_pseudo_class("active", false);
        }
        s.active_chain.clear();
        const bool was_dragging = s.dragging;
        // The press is copied and its state cleared before any event goes out, so a listener does
        // not find a press that is already over.
        const Weak drag = s.drag, pressed = s.pressed;
        s.drag = Weak();
        s.pressed = Weak();
        s.dragging = false;
        if (Element* d = drag.get(); d && was_dragging) dispatch_event(*d, "dragend", mouse_params(s, 0), true);
        if (Element* h = hover.get()) {
            dispatch_event(*h, "mouseup", mouse_params(s, button), true);
            // A click needs the press and the release on the same element (or the release
            // on one of its descendants); a drag is no click.
            Element* p = pressed.get();
            h = hover.get();
            // Pressing a button and releasing on its label clicks the button. Pressing the label
            // and releasing on the button outside it does nothing. Both pointers are read after
            // "mouseup", whose listeners may have destroyed either element.
            if (!was_dragging && p && h && (p == h || p->is_ancestor_of(h))) {
                dispatch_event(*p, "click", mouse_params(s, button), true);
            }
        }
    } else if (Element* h = hover.get()) {
        dispatch_event(*h, "mouseup", mouse_params(s, button), true);
    }
    return mouse_free(context);
}

bool process_mouse_wheel(Context& context, float delta, int modifiers) {
    InputState& s = input_of(context);
    s.modifiers = modifiers;
    const Weak hover(context.hover_element());
    if (!hover.get()) return true;
    EventParameters p = mouse_params(s);
    p["wheel_delta"] = delta;
    // Listeners come first and can stop the event to keep the default scrolling from happening.
    if (!dispatch_event(*hover.get(), "mousescroll", p, true)) return false;
    if (!hover.get()) return false;
    // Scroll the nearest ancestor that can still scroll in that direction.
    for (Element* e = hover.get(); e; e = e->parent()) {
        const ComputedValues& cv = e->computed();
        if (cv.overflow_y != kw::OAuto && cv.overflow_y != kw::OScroll) continue;
        const float max = e->scroll_height() - e->client_height();
        if (max <= 0) continue;
        const float before = e->scroll_top();
        // A box already at its limit is passed over, so the wheel carries on with the next
        // scrollable ancestor.
        if ((delta > 0 && before >= max) || (delta < 0 && before <= 0)) continue;
        const float step = std::max(16.0f, cv.line_height * 3.0f);
        e->set_scroll_top(before + delta * step);
        // Scrolling puts other content under a mouse that has not moved.
        update_hover(context, s);
        return false;
    }
    return mouse_free(context);
}

// For use after the layout changed without mouse input. It is skipped during a slider drag, and
// may send mouseout and mouseover events.
void refresh_hover(Context& context) {
    InputState& s = input_of(context);
    if (s.scroll_owner.get()) return;
    update_hover(context, s);
}

bool process_mouse_leave(Context& context) {
    InputState& s = input_of(context);
    // Makes update_hover find nothing, so the whole old chain loses ":hover" and gets its mouseout
    // events. The press and drag state is left alone.
    s.mouse_inside = false;
    update_hover(context, s);
    return true;
}

bool process_key_down(Context& context, input::KeyIdentifier key, int modifiers) {
    InputState& s = input_of(context);
    s.modifiers = modifiers;
    Element* target = key_target(context);
    if (!target) return true;
    EventParameters p;
    p["key_identifier"] = static_cast<int>(key);
    add_modifiers(p, modifiers);
    const Weak alive(target);
    // This is how a control claims a key: the text field stops the arrows it uses, so they do not
    // also move focus below.
    if (!dispatch_event(*target, "keydown", p, true)) return false;
    if (!alive.get()) return false;
    // Enter presses the focused element (what a controller's accept button sends), unless a
    // listener or the element's own handling took the key.
    if ((key == input::KI_RETURN || key == input::KI_NUMPADENTER) && !target->is_document() && is_tab_stop(*target)) {
        // Carries the last known mouse position, as no mouse took part. A select stops Enter in
        // its own handling, so it is not toggled a second time by this click.
        dispatch_event(*target, "click", mouse_params(s, 0), true);
        return false;
    }
    // Keyboard navigation, unless a listener or the element's own handling took the key.
    if (key == input::KI_TAB) {
        const bool forward = (modifiers & input::KM_SHIFT) == 0;
        if (Element* next = find_next_tab_element(*target, forward)) focus_element(*next);
        // Tab counts as used even when there was no element to move to.
        return false;
    }
    NavDirection dir{};
    switch (key) {
    case input::KI_UP: dir = NavDirection::Up; break;
    case input::KI_DOWN: dir = NavDirection::Down; break;
    case input::KI_LEFT: dir = NavDirection::Left; break;
    case input::KI_RIGHT: dir = NavDirection::Right; break;
    default: return true;
    }
    // A document as target means that no inner element has focus, so there is no box to navigate
    // from.
    if (target->is_document()) return true;
    if (Element* next = find_navigation_target(*target, dir)) {
        focus_element(*next);
        return false;
    }
    // With nothing in that direction, the arrow key is left to the caller.
    return true;
}

bool process_key_up(Context& context, input::KeyIdentifier key, int modifiers) {
    Element* target = key_target(context);
    if (!target) return true;
    EventParameters p;
    p["key_identifier"] = static_cast<int>(key);
    add_modifiers(p, modifiers);
    return dispatch_event(*target, "keyup", p, true);
}

bool process_text_input(Context& context, std::string_view utf8) {
    Element* target = key_target(context);
    if (!target || utf8.empty()) return true;
    EventParameters p;
    p["text"] = std::string(utf8);
    // A text field inserts the text in its default action and stops the event, so this answers
    // false when the text was taken.
    return dispatch_event(*target, "textinput", p, true);
}

} // namespace tarvoui::engine

namespace tarvoui::engine {

namespace {
// Takes the first match in document order, going depth first. An "autofocus" element that cannot
// take focus is passed over, while its children are still searched.
Element* find_autofocus(Element& e) {
    if (e.is_text() || !e.computed().is_displayed()) return nullptr;
    if (e.has_attribute("autofocus") && can_focus(e)) return &e;
    for (const auto& c : e.all_children()) {
        if (Element* hit = find_autofocus(*c)) return hit;
    }
    return nullptr;
}
} // namespace

void show_document(Document& document, bool focus) {
    // Comes before the focus step because focus_element refuses elements that are not visible.
    document.show();
    // hit_test and key_target try a context's documents from the last one, so the place in that
    // list decides which one gets input first.
    if (Context* ctx = document.owner_context()) ctx->pull_to_front(&document);
    if (!focus) return;
    if (Element* target = find_autofocus(document)) {
        focus_element(*target);
    } else {
        // With no autofocus element the document itself is focused, which takes focus away from
        // whatever had it before.
        focus_element(document);
    }
}

} // namespace tarvoui::engine
