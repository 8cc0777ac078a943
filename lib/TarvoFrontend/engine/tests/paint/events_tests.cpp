// Input events: dispatch phases, hit testing, hover, focus, tab order, nav-*, drag and wheel.
// Boxes and computed values are set by hand, so these tests do not depend on layout.
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/events.hpp"

#include <gtest/gtest.h>

using namespace tarvoui::engine;
using namespace tarvoui::engine::input;

namespace {

// Drives the input functions against hand-made trees. Most tests attach recorders that write to
// one shared log, then compare the whole log, so an extra, absent or misplaced event all fail the
// same check.
class EventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        initialise();
        doc = ctx.create_document();
        place(*doc, 0, 0, 200, 200);
        doc->show();
    }

    // Stands in for layout by writing style and box directly. Offsets are relative to the parent,
    // so a child at 10 inside a parent at 10 is hit from 20 on.
    static void place(Element& e, float x, float y, float w, float h) {
        e.computed_mutable().display = kw::Block;
        e.box_mutable().offset = {x, y};
        e.box_mutable().size = {w, h};
    }
    // The id also serves as the element's name in the log. The parent owns the new element; the
    // returned pointer is only for the test to use.
    Element* add(Element& parent, const char* id, float x, float y, float w, float h) {
        Element* e = parent.append_child(doc->create_element("div"));
        e->set_id(id);
        place(*e, x, y, w, h);
        return e;
    }
    // Makes the element a stop for Tab. Without it an element can still take focus by a click or
    // by focus_element().
    static void tab_stop(Element* e) { e->computed_mutable().tab_index = 1; }
    // Press and release happen at the same point with no move between them, which is what
    // separates a click from a drag in these tests.
    void click(float x, float y) {
        process_mouse_move(ctx, x, y, 0);
        process_mouse_button_down(ctx, 0, 0);
        process_mouse_button_up(ctx, 0, 0);
    }
    // Records "<type>@<current id>" for each listener call.
    void record(Element* e, const char* type, bool capture = false) {
        // The capture flag picks the phase the listener runs in. It is not written to the log, so
        // both phases of one element look alike there and only their order tells them apart.
        add_event_callback(
            *e, type,
            [this](Event& ev) {
                // Names the element whose listener is running, not the target, so bubbling can be
                // read from the log. An element without an id is logged by its tag.
                log.push_back(ev.type() + "@" + (ev.current_element()->id().empty() ? ev.current_element()->tag()
                                                                                     : ev.current_element()->id()));
            },
            capture);
    }

    Context ctx{"events", {200, 200}};
    Document* doc = nullptr;
    std::vector<std::string> log;
};

} // namespace

TEST_F(EventsTest, ClickBubblesToParentUnlessStopped) {
    Element* parent = add(*doc, "parent", 10, 10, 100, 100);
    Element* child = add(*parent, "child", 10, 10, 20, 20);
    record(parent, "click");
    record(child, "click");
    record(parent, "click", true);
    // The child covers 20..40 in both directions, so it is the target. The parent is heard twice:
    // capturing before the child and bubbling after it.
    click(25, 25);
    EXPECT_EQ(log, (std::vector<std::string>{"click@parent", "click@child", "click@parent"}));

    log.clear();
    // Added after the child's recorder, so that one still runs. The parent's capture entry is
    // already logged, and just its bubble entry is lost.
    add_event_callback(*child, "click", [](Event& e) { e.stop_propagation(); });
    click(25, 25);
    EXPECT_EQ(log, (std::vector<std::string>{"click@parent", "click@child"}));

    // A click on the parent outside the child reaches only the parent.
    log.clear();
    // Two entries for one click: when the parent is itself the target, its capture listener and
    // its plain listener both run.
    click(90, 90);
    EXPECT_EQ(log, (std::vector<std::string>{"click@parent", "click@parent"}));
}

TEST_F(EventsTest, EventPhasesAndParameters) {
    Element* parent = add(*doc, "parent", 0, 0, 100, 100);
    Element* child = add(*parent, "child", 0, 0, 50, 50);
    std::vector<EventPhase> phases;
    float mx = 0;
    int button = -1;
    add_event_callback(*parent, "mousedown", [&](Event& e) { phases.push_back(e.phase()); }, true);
    add_event_callback(*child, "mousedown", [&](Event& e) {
        phases.push_back(e.phase());
        mx = e.get_float("mouse_x");
        // The default of -1 is no real button, so an absent parameter would not pass for button 0.
        button = e.get_int("button", -1);
    });
    add_event_callback(*parent, "mousedown", [&](Event& e) { phases.push_back(e.phase()); });
    process_mouse_move(ctx, 12, 13, 0);
    // The press is given no position; mouse_x comes from the move before it.
    process_mouse_button_down(ctx, 2, 0);
    EXPECT_EQ(phases, (std::vector<EventPhase>{EventPhase::Capture, EventPhase::Target, EventPhase::Bubble}));
    EXPECT_FLOAT_EQ(mx, 12);
    EXPECT_EQ(button, 2);
    // A stop in the capture phase keeps the event from the target.
    phases.clear();
    // Runs after the capture listener already on the parent, so that one still notes its phase
    // before the event stops.
    add_event_callback(*parent, "mousedown", [&](Event& e) { e.stop_propagation(); }, true);
    process_mouse_button_down(ctx, 0, 0);
    EXPECT_EQ(phases, (std::vector<EventPhase>{EventPhase::Capture}));
}

TEST_F(EventsTest, HoverEntersAndLeaves) {
    Element* a = add(*doc, "a", 0, 0, 50, 50);
    Element* inner = add(*a, "inner", 10, 10, 10, 10);
    Element* b = add(*doc, "b", 100, 0, 50, 50);
    for (Element* e : {a, inner, b}) {
        record(e, "mouseover");
        record(e, "mouseout");
    }
    process_mouse_move(ctx, 5, 5, 0);
    EXPECT_TRUE(a->is_pseudo_class_set("hover"));
    EXPECT_EQ(get_hover_element(ctx), a);
    std::vector<EventPhase> a_phases;
    // Kept apart from the log so that the step into the child can be checked by itself: a must get
    // no mouseout there, not even as a target.
    add_event_callback(*a, "mouseout", [&](Event& e) { a_phases.push_back(e.phase()); });
    process_mouse_move(ctx, 15, 15, 0); // into the child: the parent keeps :hover
    EXPECT_TRUE(a_phases.empty());
    EXPECT_TRUE(inner->is_pseudo_class_set("hover"));
    EXPECT_TRUE(a->is_pseudo_class_set("hover"));
    // Leaves inner and a in one step. The log gets inner's mouseout, its bubble at a, then a's own
    // mouseout, and only after these the mouseover on b.
    process_mouse_move(ctx, 120, 10, 0);
    EXPECT_FALSE(a->is_pseudo_class_set("hover"));
    EXPECT_FALSE(inner->is_pseudo_class_set("hover"));
    EXPECT_TRUE(b->is_pseudo_class_set("hover"));
    // Clears the hover without a new position, as when the pointer leaves the window.
    process_mouse_leave(ctx);
    EXPECT_FALSE(b->is_pseudo_class_set("hover"));
    EXPECT_EQ(get_hover_element(ctx), nullptr);
    // Entering the child leaves the parent hovered: the parent hears the child's mouseover
    // only as it bubbles. Leaving both sends each its own mouseout.
    EXPECT_EQ(log, (std::vector<std::string>{"mouseover@a", "mouseover@inner", "mouseover@a", "mouseout@inner",
                                             "mouseout@a", "mouseout@a", "mouseover@b", "mouseout@b"}));
}

TEST_F(EventsTest, HitTestingHonoursPointerEventsTransformsAndClipping) {
    Element* under = add(*doc, "under", 0, 0, 100, 100);
    Element* over = add(*doc, "over", 0, 0, 100, 100);
    // Both boxes cover the same area; the positioned one, which was also added later, is on top.
    over->computed_mutable().position = kw::Absolute;
    EXPECT_EQ(hit_test(ctx, {50, 50}), over);
    // Zero turns hits off for this element, and the test falls through to what lies beneath.
    over->computed_mutable().pointer_events = 0;
    EXPECT_EQ(hit_test(ctx, {50, 50}), under);
    // Put back before the visibility check, so that hiding alone has to explain the next result.
    over->computed_mutable().pointer_events = 1;
    over->computed_mutable().visibility = kw::Hidden;
    EXPECT_EQ(hit_test(ctx, {50, 50}), under);

    // A translated box is hit where it is drawn, not where layout put it.
    Element* moved = add(*doc, "moved", 150, 150, 20, 20);
    TransformPrimitive t;
    t.kind = TransformPrimitive::Kind::Translate2D;
    // Shifts the box from x 150..170 to 10..30, so x 15 must hit it and its layout place at 155
    // must not.
    t.values[0] = -140;
    t.values[1] = 0;
    moved->computed_mutable().transform.primitives.push_back(t);
    moved->computed_mutable().position = kw::Relative;
    EXPECT_EQ(hit_test(ctx, {15, 155}), moved);
    EXPECT_NE(hit_test(ctx, {155, 155}), moved);

    // A child outside a clipping parent cannot be hit there.
    Element* clipper = add(*doc, "clipper", 120, 0, 40, 40);
    // The clipper shows x 120..160 and y 0..40, while its child reaches to (200, 80). The point
    // (190, 70) lies inside the child but outside the clip, so the hit goes to the document.
    clipper->computed_mutable().overflow_x = clipper->computed_mutable().overflow_y = kw::OHidden;
    clipper->computed_mutable().position = kw::Relative;
    Element* spill = add(*clipper, "spill", 0, 0, 80, 80);
    EXPECT_EQ(hit_test(ctx, {130, 10}), spill);
    EXPECT_EQ(hit_test(ctx, {190, 70}), doc);
}

// Tab follows tree order, going into containers: a, then b inside the group, then c.
TEST_F(EventsTest, FocusMovesByTabOrderAndSkipsHiddenElements) {
    Element* a = add(*doc, "a", 0, 0, 10, 10);
    Element* group = add(*doc, "group", 0, 20, 100, 10);
    Element* b = add(*group, "b", 0, 0, 10, 10);
    Element* hidden = add(*group, "hidden", 20, 0, 10, 10);
    Element* c = add(*doc, "c", 0, 40, 10, 10);
    Element* plain = add(*doc, "plain", 0, 60, 10, 10); // no tab-index: not a stop
    for (Element* e : {a, b, hidden, c}) tab_stop(e);
    hidden->computed_mutable().visibility = kw::Hidden;
    record(a, "focus");
    record(a, "blur");

    // A hidden element refuses focus and the call reports it, leaving a to start the walk.
    EXPECT_FALSE(focus_element(*hidden));
    ASSERT_TRUE(focus_element(*a));
    EXPECT_TRUE(a->is_pseudo_class_set("focus"));
    // Starts from a. The third step wraps from c back to a, and the hidden stop between b and c is
    // passed over each time.
    const std::vector<Element*> forward = {b, c, a, b};
    for (Element* want : forward) {
        process_key_down(ctx, KI_TAB, 0);
        EXPECT_EQ(get_focus_element(ctx), want) << want->id();
    }
    // Backwards from b gives a, and once more wraps to c at the far end.
    process_key_down(ctx, KI_TAB, KM_SHIFT);
    EXPECT_EQ(get_focus_element(ctx), a);
    process_key_down(ctx, KI_TAB, KM_SHIFT);
    EXPECT_EQ(get_focus_element(ctx), c);
    EXPECT_FALSE(a->is_pseudo_class_set("focus"));
    // a is focused three times: by the call, by the wrap going forward and by shift-Tab going
    // back. Each is followed by a blur as focus moves on.
    EXPECT_EQ(log, (std::vector<std::string>{"focus@a", "blur@a", "focus@a", "blur@a", "focus@a", "blur@a"}));

    // focus: none on a container hides every stop inside it.
    group->computed_mutable().focus = 0;
    focus_element(*a);
    process_key_down(ctx, KI_TAB, 0);
    EXPECT_EQ(get_focus_element(ctx), c);
    (void)plain;
    // Clicking an element focuses it; blur gives focus up.
    click(5, 65);
    EXPECT_EQ(get_focus_element(ctx), plain);
    blur_element(*plain);
    EXPECT_EQ(get_focus_element(ctx), nullptr);
}

TEST_F(EventsTest, NavigationPropertiesMoveFocus) {
    // Four boxes form a grid with columns at x 0 and 100 and rows at y 50 and 150, so each has one
    // neighbour straight across and one straight below or above.
    Element* left = add(*doc, "left", 0, 50, 20, 20);
    Element* right = add(*doc, "right", 100, 50, 20, 20);
    Element* below = add(*doc, "below", 0, 150, 20, 20);
    Element* far = add(*doc, "far", 100, 150, 20, 20);
    for (Element* e : {left, right, below, far}) tab_stop(e);
    // The first value of nav asks for the automatic search and the second names a target. Where
    // want equals from, the key must leave focus where it is.
    struct Case {
        Element* from;
        NavTarget nav;
        KeyIdentifier key;
        Element* want;
    };
    const Case cases[] = {
        {left, {1, ""}, KI_RIGHT, right},     // auto: nearest to the right
        {left, {1, ""}, KI_DOWN, below},      // auto: straight below beats diagonal
        {left, {0, "#far"}, KI_RIGHT, far},   // an id wins over geometry
        {left, {0, ""}, KI_RIGHT, left},      // none: stays
        {left, {0, "#nothing"}, KI_RIGHT, left},
        {right, {1, ""}, KI_RIGHT, right},    // nothing further right
    };
    for (const Case& c : cases) {
        // Several cases start from the same element, so the previous setting is wiped before the
        // new one goes in.
        for (auto& n : c.from->computed_mutable().nav) n = {};
        // The nav entries are ordered up, right, down, left; KI_RIGHT, for instance, gives index
        // 1.
        const int dir = c.key == KI_UP ? 0 : c.key == KI_RIGHT ? 1 : c.key == KI_DOWN ? 2 : 3;
        c.from->computed_mutable().nav[dir] = c.nav;
        ASSERT_TRUE(focus_element(*c.from));
        process_key_down(ctx, c.key, 0);
        EXPECT_EQ(get_focus_element(ctx), c.want) << c.from->id() << " -> " << c.want->id() << " " << c.nav.target;
    }
    // A hidden target is never focused.
    far->computed_mutable().visibility = kw::Hidden;
    // The same target took focus in the table above, so its visibility is the only thing that can
    // stop it here.
    left->computed_mutable().nav[1] = {0, "#far"};
    focus_element(*left);
    process_key_down(ctx, KI_RIGHT, 0);
    EXPECT_EQ(get_focus_element(ctx), left);
}

TEST_F(EventsTest, KeyDownGoesToTheFocusedElementAndBubbles) {
    Element* parent = add(*doc, "parent", 0, 0, 100, 100);
    Element* field = add(*parent, "field", 0, 0, 10, 10);
    int key = 0;
    add_event_callback(*parent, "keydown", [&](Event& e) { key = e.get_int("key_identifier"); });
    record(field, "keydown");
    focus_element(*field);
    // True means that no listener consumed the key; the stop further down turns it to false.
    EXPECT_TRUE(process_key_down(ctx, KI_A, 0));
    EXPECT_EQ(key, KI_A);
    EXPECT_EQ(log, (std::vector<std::string>{"keydown@field"}));
    // A listener that stops the event consumes it.
    add_event_callback(*field, "keydown", [](Event& e) { e.stop_propagation(); });
    EXPECT_FALSE(process_key_down(ctx, KI_B, 0));
    // Still the first key: the stop at the field kept KI_B from bubbling up to the parent's
    // listener.
    EXPECT_EQ(key, KI_A);
}

// Enter acts as a click only as a fallback: the keydown goes out first, and the click follows if
// nobody stopped it and the focused element is a tab stop.
TEST_F(EventsTest, EnterPressesTheFocusedTabStopUnlessTheKeyWasTaken) {
    Element* button = add(*doc, "button", 0, 0, 10, 10);
    Element* plain = add(*doc, "plain", 20, 0, 10, 10);
    tab_stop(button);
    record(button, "click");
    record(plain, "click");
    struct Case {
        Element* focus;
        KeyIdentifier key;
        std::vector<std::string> clicks;
    };
    const Case cases[] = {
        {button, KI_RETURN, {"click@button"}},
        {button, KI_NUMPADENTER, {"click@button"}},
        {button, KI_SPACE, {}},
        {plain, KI_RETURN, {}},  // focusable but no tab stop
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a click left by one case cannot satisfy the next.
        log.clear();
        focus_element(*c.focus);
        process_key_down(ctx, c.key, 0);
        EXPECT_EQ(log, c.clicks) << c.focus->id() << " key " << c.key;
    }
    // An element that handles Enter itself keeps it.
    add_event_callback(*button, "keydown", [](Event& e) { e.stop_propagation(); });
    log.clear();
    focus_element(*button);
    EXPECT_FALSE(process_key_down(ctx, KI_RETURN, 0));
    EXPECT_TRUE(log.empty());
}

TEST_F(EventsTest, DragStartMoveEndAndNoClick) {
    Element* handle = add(*doc, "handle", 0, 0, 50, 50);
    // Makes the element draggable; the other tests leave it unset and see no drag events.
    handle->computed_mutable().drag = 1;
    for (const char* t : {"dragstart", "drag", "dragend", "click"}) record(handle, t);
    process_mouse_move(ctx, 10, 10, 0);
    process_mouse_button_down(ctx, 0, 0);
    // The first move after the press sends two events, dragstart and then drag. The second sends
    // another drag, and the release sends dragend in place of a click.
    process_mouse_move(ctx, 20, 10, 0);
    process_mouse_move(ctx, 80, 10, 0); // outside: the drag goes on
    process_mouse_button_up(ctx, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"dragstart@handle", "drag@handle", "drag@handle", "dragend@handle"}));
    log.clear();
    // Pressing and releasing without a move is a plain click again, even on a draggable element.
    click(10, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"click@handle"}));
}

TEST_F(EventsTest, WheelScrollsTheNearestScrollableAncestor) {
    Element* box = add(*doc, "box", 0, 0, 100, 50);
    box->computed_mutable().overflow_y = kw::OAuto;
    box->computed_mutable().line_height = 10;
    // Set by hand as no layout measures the row. With 200px of content in a 50px box, the scroll
    // can go from 0 to 150.
    box->scroll_mutable().content_extent = {100, 200};
    add(*box, "row", 0, 0, 100, 20);
    // The mouse is over the row, which cannot scroll, so the wheel has to find the box above it.
    process_mouse_move(ctx, 10, 10, 0);
    // False means the wheel was used. One step moves 30px, three times the line height of 10.
    EXPECT_FALSE(process_mouse_wheel(ctx, 1, 0));
    EXPECT_FLOAT_EQ(box->scroll_top(), 30);
    // A hundred steps would be 3000px, so the scroll stops at its limit of 150. The step back then
    // starts from there: 150 - 30 = 120.
    process_mouse_wheel(ctx, 100, 0);
    EXPECT_FLOAT_EQ(box->scroll_top(), 150);
    process_mouse_wheel(ctx, -1, 0);
    EXPECT_FLOAT_EQ(box->scroll_top(), 120);
}

TEST_F(EventsTest, ListenersMayRemoveElementsDuringDispatch) {
    Element* parent = add(*doc, "parent", 0, 0, 100, 100);
    Element* child = add(*parent, "child", 0, 0, 50, 50);
    bool parent_heard = false;
    add_event_callback(*parent, "click", [&](Event&) { parent_heard = true; });
    // Removes the element whose listener is running. The child pointer must not be used after the
    // first click.
    add_event_callback(*child, "click", [&](Event&) { (void)parent->remove_child(child); });
    click(10, 10); // the child is gone after its own listener; the parent still hears the click
    EXPECT_TRUE(parent_heard);
    EXPECT_EQ(parent->child_count(), 0u);
    // Nothing is checked after this one: it shows that the context can handle another click once
    // the element it last hovered and pressed is gone.
    click(10, 10);
}

TEST_F(EventsTest, ShowingADocumentFocusesItsAutofocusElementAndHiddenFocusTakesNoKeys) {
    Element* field = add(*doc, "field", 0, 0, 10, 10);
    Document* other = ctx.create_document();
    place(*other, 0, 0, 200, 200);
    Element* first = add(*other, "first", 0, 0, 10, 10);
    Element* wanted = add(*other, "wanted", 0, 20, 10, 10);
    (void)first;
    // Placed on the second element on purpose, so focusing whichever comes first would fail.
    wanted->set_attribute("autofocus", "");
    show_document(*other);
    EXPECT_EQ(get_focus_element(ctx), wanted);
    // Showing a document also puts it last in the context's list, after the one that was there
    // before.
    EXPECT_EQ(ctx.document(ctx.document_count() - 1), other);

    // Without an autofocus element the document itself takes focus.
    other->hide();
    doc->hide();
    show_document(*doc);
    EXPECT_EQ(get_focus_element(ctx), doc);
    focus_element(*field);
    // Once its document is hidden, the focused field no longer hears keys.
    int heard = 0;
    add_event_callback(*field, "keydown", [&](Event&) { ++heard; });
    // Proves that the listener works while the document is shown, so the unchanged count at the
    // end means something.
    process_key_down(ctx, KI_A, 0);
    EXPECT_EQ(heard, 1);
    show_document(*other, false);
    doc->hide();
    process_key_down(ctx, KI_A, 0);
    EXPECT_EQ(heard, 1);
}

TEST_F(EventsTest, HoverIsRefreshedWhenTheBoxMovesUnderAStillMouse) {
    Element* a = add(*doc, "a", 0, 0, 50, 50);
    process_mouse_move(ctx, 10, 10, 0);
    EXPECT_TRUE(a->is_pseudo_class_set("hover"));
    a->box_mutable().offset = {100, 100};
    // Repeats the hit test at the last known mouse position, (10, 10). The box has moved to
    // 100..150, so the document is found there instead.
    refresh_hover(ctx);
    EXPECT_FALSE(a->is_pseudo_class_set("hover"));
    EXPECT_EQ(get_hover_element(ctx), doc);
}

TEST_F(EventsTest, DragBlockStopsAParentFromDragging) {
    Element* handle = add(*doc, "handle", 0, 0, 100, 100);
    handle->computed_mutable().drag = 1;
    Element* blocker = add(*handle, "blocker", 0, 0, 20, 20);
    blocker->computed_mutable().drag = 3; // block
    record(handle, "dragstart");
    // Pressed on the blocker, which covers 0..20. The draggable parent must stay still although
    // the mouse then moves well across it.
    process_mouse_move(ctx, 5, 5, 0);
    process_mouse_button_down(ctx, 0, 0);
    process_mouse_move(ctx, 50, 50, 0);
    process_mouse_button_up(ctx, 0, 0);
    EXPECT_TRUE(log.empty());
    // The second press is on the handle outside the blocker and does drag, so blocking depends on
    // where the press lands and not on the child merely being there.
    process_mouse_move(ctx, 50, 50, 0);
    process_mouse_button_down(ctx, 0, 0);
    process_mouse_move(ctx, 60, 60, 0);
    process_mouse_button_up(ctx, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"dragstart@handle"}));
}
