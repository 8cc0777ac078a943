/*
 * Exercises elements inside an open UI context: their place in the tree, escaped text, styles tied
 * to states, enabling, and the translation of engine events into the element's own events. The
 * event tests share one path: a Recorder is created with a mask of event types, the context is
 * closed, an engine event is dispatched by name at the element's base, and the log is compared.
 * Elements are created while the context is open, and a test that closes it for a dispatch opens
 * it again before it ends. Text set on an element reaches the engine only when the context
 * processes its updates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvoui/engine/events.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace tarvoui;
using engine::PropertyId;
using uitest::Open;

// An element that records the events it is handed.
struct Recorder : Element {
  // The context supplies the id when it creates the element; the tests pass the parent, the mask
  // and the log.
  Recorder(ResourceId id, Element* parent, std::uint32_t flags, std::vector<Event>* log)
      : Element(id, parent, flags, "div", false), log(log) {}
  void process_event(const Event& e) override {
    // Update events come from the context's own passes and need no flag in the mask. Logging them
    // would upset the exact log sizes the tests compare.
    if (e.type != EventType::Update) log->push_back(e);
  }
  // Borrowed from the test body; the element only appends to it.
  std::vector<Event>* log;
};

class Elements : public uitest::OpenContextFixture {};

TEST_F(Elements, ConstructionSetsBlockAndBorderBox) {
  Element* e = ctx.create_element<Element>(root());
  EXPECT_EQ(e->base()->parent(), ctx.get_document());
  EXPECT_EQ(e->base()->tag(), "div");
  // Both values are read as local properties, so they must be set on the element itself rather
  // than come from a style sheet.
  EXPECT_EQ(*e->base()->get_local_property(PropertyId::Display)->as_keyword(), engine::kw::Block);
  EXPECT_EQ(*e->base()->get_local_property(PropertyId::BoxSizing)->as_keyword(), engine::kw::BorderBox);
  ASSERT_EQ(root()->get_children().size(), 1u);
  EXPECT_EQ(e->get_parent(), root());
}

TEST_F(Elements, TextIsEscapedAndBreaksAtLineFeeds) {
  // The line feed becomes a tag while the other special characters become entities, so the result
  // is markup ready for the engine and would be spoiled by a second escaping.
  EXPECT_EQ(Element::escape_text("a<b>&\"c\nd"), "a&lt;b&gt;&amp;&quot;c<br/>d");
  Element* label = ctx.create_element<Element>(root(), 0u, std::string("p"), true);
  label->set_text("1 < 2 & \"x\"\nnext");
  // The text is only queued until this call; before it the engine element has no markup to
  // inspect.
  ctx.process_updates();
  // The break adds nothing to the text content, so the two lines join directly. The three children
  // are the first line, the br and the second line.
  EXPECT_EQ(label->base()->text_content(), "1 < 2 & \"x\"next");
  ASSERT_EQ(label->base()->child_count(), 3u);
  EXPECT_EQ(label->base()->child(1)->tag(), "br");
  // A child of an element that sets text is not among its children.
  Element* inner = ctx.create_element<Element>(label);
  EXPECT_TRUE(label->get_children().empty());
  // Clearing walks the list of children, which inner is not in, so inner survives and its id still
  // resolves.
  label->clear_children();
  EXPECT_EQ(ContextId::get_element(inner->get_resource_id()), inner);
  // New text replaces the markup and with it the child's engine element; the child object
  // stays usable and can still be destroyed.
  label->set_text("again");
  ctx.process_updates();
  EXPECT_EQ(inner->base(), nullptr);
  // The base is null by now, so styling and focusing have to cope without an engine element.
  inner->set_width(5, Unit::Px);
  inner->focus();
  ctx.destroy_resource(inner);
  // A child outliving its text-setting parent no longer reaches back to it.
  Element* orphan = ctx.create_element<Element>(label);
  ctx.destroy_resource(label);
  EXPECT_EQ(orphan->get_parent(), nullptr);
}

TEST_F(Elements, StateStylesApplyWhileAllTheirStatesAreActive) {
  Element* e = ctx.create_element<Element>(root());
  e->set_width(10, Unit::Px);
  Style* both = ctx.create_style();
  both->set_width(99, Unit::Px);
  both->set_height(50, Unit::Px);
  // The style is tied to both names at once. With only "checked" active the width stays 10 and the
  // height is unset; adding "hover" gives 99 and 50.
  e->add_style(both, {"checked", "hover"});
  auto width = [&] { return *e->base()->get_local_property(PropertyId::Width)->as_number(); };
  // Returned as a pointer because the height may be absent, whereas the width has been set on the
  // element and can be dereferenced.
  auto height = [&]() -> const engine::Property* { return e->base()->get_local_property(PropertyId::Height); };
  e->set_style_enabled("checked", true);
  EXPECT_EQ(width(), 10);
  EXPECT_EQ(height(), nullptr);
  e->set_style_enabled("hover", true);
  EXPECT_EQ(width(), 99);
  ASSERT_NE(height(), nullptr);
  EXPECT_TRUE(e->has_style_name("hover"));
  e->set_style_enabled("hover", false);
  EXPECT_EQ(width(), 10) << "the element's own value comes back";
  ASSERT_NE(height(), nullptr) << "a property only the style set keeps the style's value";
  EXPECT_EQ(*height()->as_number(), 50);
  // Setting a state that is already inactive re-applies nothing.
  e->base()->set_property(PropertyId::Width, engine::Property::px(3));
  // The 3 was written straight to the engine element while the element's own width is still 10, so
  // a re-application here would show up as 10.
  e->set_style_enabled("hover", false);
  EXPECT_EQ(width(), 3);
}

// An element counts as enabled only while its own flag and those of its ancestors are on, and an
// event is sent only when that combined result changes.
TEST_F(Elements, DisablingTravelsDownAndSendsEnableEvents) {
  std::vector<Event> parent_log, child_log, grandchild_log;
  const std::uint32_t enable = event_flag(EventType::Enable);
  auto* parent = ctx.create_element<Recorder>(root(), enable, &parent_log);
  auto* child = ctx.create_element<Recorder>(parent, enable, &child_log);
  auto* grandchild = ctx.create_element<Recorder>(child, enable, &grandchild_log);
  // Turned off through its own flag first, so the later changes of the parent leave its combined
  // state as it was.
  grandchild->set_enabled(false);
  ASSERT_EQ(grandchild_log.size(), 1u);
  parent->set_enabled(false);
  EXPECT_FALSE(child->is_enabled());
  EXPECT_TRUE(child->base()->has_attribute("disabled"));
  ASSERT_EQ(child_log.size(), 1u);
  EXPECT_FALSE(std::get<EventEnable>(child_log[0].payload).active);
  EXPECT_EQ(grandchild_log.size(), 1u) << "already disabled: no second event";
  parent->set_enabled(true);
  ASSERT_EQ(child_log.size(), 2u);
  EXPECT_TRUE(std::get<EventEnable>(child_log[1].payload).active);
  EXPECT_EQ(grandchild_log.size(), 1u) << "its own flag keeps it disabled";
  // The attribute follows the combined state, not just the element's own flag: the child loses it
  // here while the grandchild keeps it.
  EXPECT_TRUE(grandchild->base()->has_attribute("disabled"));
  EXPECT_FALSE(child->base()->has_attribute("disabled"));
}

TEST_F(Elements, MouseButtonsFromTheEngine) {
  std::vector<Event> log;
  auto* e = ctx.create_element<Recorder>(root(), event_flag(EventType::MouseButton), &log);
  struct Case {
    const char* type;
    int button;
    bool sent;
  };
  // Buttons 0 to 2 convert to MouseButton by value. 3 and -1 lie just outside the two ends and
  // must produce no event at all.
  const Case cases[] = {{"mousedown", 0, true}, {"mouseup", 1, true}, {"mousedown", 2, true},
                        {"mousedown", 3, false}, {"mouseup", -1, false}};
  ctx.close();  // events arrive from the UI thread with no context open
  for (const Case& c : cases) {
    log.clear();
    engine::dispatch_event(*e->base(), c.type,
                           {{"button", c.button}, {"mouse_x", 4.5f}, {"mouse_y", 7.0f}});
    ASSERT_EQ(log.size(), c.sent ? 1u : 0u) << c.type << " " << c.button;
    if (!c.sent) continue;
    const auto& mb = std::get<EventMouseButton>(log[0].payload);
    EXPECT_EQ(mb.button, static_cast<MouseButton>(c.button));
    // Press and release arrive as two engine event names but share one event type, told apart by
    // this flag.
    EXPECT_EQ(mb.pressed, std::string(c.type) == "mousedown");
    EXPECT_EQ(mb.x, 4.5f);
    EXPECT_EQ(mb.y, 7.0f);
  }
  ctx.open();
}

TEST_F(Elements, TargetOnlyEventsDoNotReachTheParent) {
  std::vector<Event> parent_log, child_log;
  // Both elements get the same mask, so when the parent stays silent the reason is the kind of
  // event and not its flags.
  const std::uint32_t all = 0x7FE;
  auto* parent = ctx.create_element<Recorder>(root(), all, &parent_log);
  auto* child = ctx.create_element<Recorder>(parent, all, &child_log);
  struct Case {
    const char* type;
    EventType expect;
    bool reaches_parent;
  };
  // Pairs such as focus and blur fold into one event type. Drag is split: its start and end stay
  // with the target, while the movement itself also reaches the parent.
  const Case cases[] = {
      {"focus", EventType::Focus, false},   {"blur", EventType::Focus, false},
      {"mouseover", EventType::Hover, false}, {"mouseout", EventType::Hover, false},
      {"dragstart", EventType::Drag, false}, {"dragend", EventType::Drag, false},
      {"click", EventType::Click, true},    {"drag", EventType::Drag, true},
      {"mousedown", EventType::MouseButton, true},
  };
  ctx.close();
  for (const Case& c : cases) {
    parent_log.clear();
    child_log.clear();
    engine::dispatch_event(*child->base(), c.type, {{"button", 0}}, true);
    ASSERT_EQ(child_log.size(), 1u) << c.type;
    EXPECT_EQ(child_log[0].type, c.expect) << c.type;
    EXPECT_EQ(parent_log.size(), c.reaches_parent ? 1u : 0u) << c.type;
  }
  ctx.open();
}

TEST_F(Elements, KeysBecomeNavigateAndMenuActions) {
  std::vector<Event> log;
  auto* e = ctx.create_element<Recorder>(
      root(), event_flag(EventType::Navigate) | event_flag(EventType::MenuAction), &log);
  struct Case {
    int key;
    std::vector<EventType> expect;
  };
  // Both flags are set on the element, so a row with one entry also shows that the key did not
  // produce the other kind of event. KI_A belongs to neither group and yields nothing.
  const Case cases[] = {
      {engine::input::KI_LEFT, {EventType::Navigate}},
      {engine::input::KI_RETURN, {EventType::MenuAction}},
      {engine::input::KI_ESCAPE, {EventType::MenuAction}},
      {engine::input::KI_A, {}},
  };
  ctx.close();
  for (const Case& c : cases) {
    log.clear();
    engine::dispatch_event(*e->base(), "keydown", {{"key_identifier", c.key}});
    std::vector<EventType> got;
    for (const Event& ev : log) got.push_back(ev.type);
    EXPECT_EQ(got, c.expect) << c.key;
  }
  ctx.open();
  // Letters can carry menu actions too: F means Apply, although A in the table above means
  // nothing.
  EXPECT_EQ(get_menu_action(engine::input::KI_F17), MenuAction::TabRight);
  EXPECT_EQ(get_menu_action(engine::input::KI_F), MenuAction::Apply);
}

TEST_F(Elements, ModCallbacksAreQueuedInRegistrationOrder) {
  std::vector<Event> log;
  auto* e = ctx.create_element<Recorder>(root(), event_flag(EventType::Click), &log);
  e->register_callback(ctx.slot_id, 0x80001000u, 1);
  e->register_callback(ctx.slot_id, 0x80002000u, 2);
  set_ui_callback_consumer(true);
  // The result is dropped on purpose: it drains whatever was queued before, so the two entries
  // below stem from this click.
  take_queued_ui_callbacks();
  ctx.close();
  engine::dispatch_event(*e->base(), "click", {});
  ctx.open();
  const auto queued = take_queued_ui_callbacks();
  // Switched off before the first assertion that can leave the test early, so a failure does not
  // leave the consumer set for later tests.
  set_ui_callback_consumer(false);
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].callback.callback, 0x80001000u);
  EXPECT_EQ(queued[1].callback.userdata, 2u);
  EXPECT_EQ(queued[0].resource, e->get_resource_id());
  EXPECT_EQ(queued[0].event.type, EventType::Click);
  // Registered callbacks come in addition to the element's own handler, which still ran once.
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(Elements, EventsRestoreTheOpenContext) {
  std::vector<Event> log;
  auto* e = ctx.create_element<Recorder>(root(), event_flag(EventType::Click), &log);
  ctx.close();
  // A second context is open during the dispatch, so the element's context has to be swapped in
  // and the other one put back, not merely opened.
  ContextId other = create_context();
  other.open();
  engine::dispatch_event(*e->base(), "click", {});
  EXPECT_EQ(get_current_context(), other) << "the handler ran in the element's context, then gave it back";
  EXPECT_EQ(log.size(), 1u);
  other.close();
  ctx.open();
}

TEST_F(Elements, SetParentMovesTheElement) {
  Element* a = ctx.create_element<Element>(root());
  Element* b = ctx.create_element<Element>(root());
  Element* c = ctx.create_element<Element>(a);
  // The move has to update the old parent's list, the new parent's list and the engine tree
  // together; the checks below cover each of them.
  c->set_parent(b);
  EXPECT_TRUE(a->get_children().empty());
  ASSERT_EQ(b->get_children().size(), 1u);
  EXPECT_EQ(c->base()->parent(), b->base());
  EXPECT_EQ(c->get_parent(), b);
}

TEST_F(Elements, InputValueConversions) {
  struct Valued : Element {
    Valued(ResourceId id, Element* parent, ElementValue v) : Element(id, parent), v(v) {}
    ElementValue get_input_value() const override { return v; }
    ElementValue v;
  };
  struct Case {
    ElementValue v;
    std::uint32_t u;
    float f;
  };
  // Conversion to an integer truncates, so 2.9 gives 2 and 5.5 gives 5. An element without a value
  // reads as zero in both forms.
  const Case cases[] = {{ElementValue(7u), 7, 7.0f}, {ElementValue(2.9f), 2, 2.9f}, {ElementValue(5.5), 5, 5.5f},
                        {ElementValue(std::monostate{}), 0, 0.0f}};
  for (const Case& c : cases) {
    auto* e = ctx.create_element<Valued>(root(), c.v);
    EXPECT_EQ(e->get_input_value_u32(), c.u);
    EXPECT_FLOAT_EQ(e->get_input_value_float(), c.f);
  }
  Element* plain = ctx.create_element<Element>(root());
  // A failed lookup throws instead of returning null, since the result is a reference. The same
  // call succeeds once an option child exists.
  EXPECT_THROW(plain->find_child_by_tag("option"), std::runtime_error);
  ctx.create_element<Element>(plain, 0u, std::string("option"), false);
  EXPECT_EQ(plain->find_child_by_tag("option").base()->tag(), "option");
}

TEST_F(Elements, NavToElementUsesItsId) {
  Element* a = ctx.create_element<Element>(root());
  Element* b = ctx.create_element<Element>(root());
  a->set_nav(NavDirection::Right, b);
  const auto* p = a->base()->get_local_property(PropertyId::NavRight);
  ASSERT_NE(p, nullptr);
  // The link is stored as an id selector and not as a pointer: a target with id 12 would give
  // "#Element-12".
  EXPECT_EQ(*p->as_string(), "#Element-" + std::to_string(b->get_resource_id().id));
}

}  // namespace
