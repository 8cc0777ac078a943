#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvoui/engine/events.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace tarvoui;
namespace in = engine::input;

class Navigation : public uitest::OpenContextFixture {
protected:
  Element* group(Element* parent, std::uint32_t kind, bool row = false) {
    Element* g = ctx.create_element<Element>(parent);
    if (row) {
      g->set_display(Display::Flex);
      g->set_flex_direction(FlexDirection::Row);
    }
    g->set_as_focus_group(kind);
    return g;
  }
  Element* item(Element* parent) {
    Element* e = ctx.create_element<Element>(parent);
    e->set_width(60, Unit::Px);
    e->set_height(40, Unit::Px);
    e->set_flex_shrink(0);
    e->enable_focus();
    return e;
  }
  // Lays out, focuses e and delivers the pending updates.
  void start_at(Element* e) {
    ctx.close();
    layout(ctx);
    ctx.open();
    e->focus();
    ASSERT_EQ(engine_->focus_element(), e->base());
    ctx.process_updates();
  }
  // One key press as the UI frame delivers it (no context open), then the frame's updates.
  bool press(int key) {
    ctx.close();
    const bool unused = engine::process_key_down(*engine_, static_cast<in::KeyIdentifier>(key), 0);
    ctx.open();
    ctx.process_updates();
    return unused;
  }
  engine::Element* focused() { return engine_->focus_element(); }

};

TEST_F(Navigation, VerticalListClimbsOutAndStopsAtTheDocument) {
  Element* list = group(root(), focus_group_vertical);
  Element* a = item(list);
  Element* b = item(list);
  Element* c = item(list);
  start_at(a);
  EXPECT_FALSE(press(in::KI_DOWN)) << "the document uses the key";
  EXPECT_EQ(focused(), b->base());
  EXPECT_EQ(ctx.get_remembered_focus_element(), b);
  press(in::KI_DOWN);
  EXPECT_EQ(focused(), c->base());
  EXPECT_FALSE(press(in::KI_DOWN));
  EXPECT_EQ(focused(), c->base()) << "nothing below: focus stays, key consumed";
  press(in::KI_UP);
  EXPECT_EQ(focused(), b->base());
  press(in::KI_LEFT);
  EXPECT_EQ(focused(), b->base());
}

TEST_F(Navigation, WrappingListsWrapAround) {
  Element* list = group(root(), focus_group_vertical);
  list->set_focus_group_wrap(true);
  Element* a = item(list);
  item(list);
  Element* c = item(list);
  start_at(c);
  press(in::KI_DOWN);
  EXPECT_EQ(focused(), a->base());
  press(in::KI_UP);
  EXPECT_EQ(focused(), c->base());
}

TEST_F(Navigation, RowsKeepThePositionWithinTheRow) {
  Element* grid = group(root(), focus_group_rows);
  Element* row0 = group(grid, focus_group_columns, true);
  Element* row1 = group(grid, focus_group_columns, true);
  Element* row2 = group(grid, focus_group_columns, true);
  std::vector<Element*> r0{item(row0), item(row0), item(row0)};
  std::vector<Element*> r1{item(row1), item(row1)};
  std::vector<Element*> r2{item(row2), item(row2), item(row2)};
  start_at(r0[2]);
  press(in::KI_DOWN);
  EXPECT_EQ(focused(), r1[1]->base()) << "the shorter row's last element";
  start_at(r0[1]);
  press(in::KI_DOWN);
  EXPECT_EQ(focused(), r1[1]->base());
  press(in::KI_DOWN);
  EXPECT_EQ(focused(), r2[1]->base());
  press(in::KI_LEFT);
  EXPECT_EQ(focused(), r2[0]->base());
  press(in::KI_LEFT);
  EXPECT_EQ(focused(), r2[0]->base()) << "rows and columns never wrap";
}

TEST_F(Navigation, EnteringAHorizontalList) {
  Element* bar = group(root(), focus_group_horizontal, true);
  Element* before = item(bar);
  Element* inner = group(bar, focus_group_horizontal, true);
  std::vector<Element*> xs{item(inner), item(inner), item(inner)};
  Element* after = item(bar);
  Element* below = item(root());
  start_at(before);
  press(in::KI_RIGHT);
  EXPECT_EQ(focused(), xs[0]->base()) << "moving right enters at the first";
  start_at(after);
  press(in::KI_LEFT);
  EXPECT_EQ(focused(), xs[2]->base()) << "moving left enters at the last";

  // Across the list: the preferred element, else the one nearest to the focus.
  start_at(below);
  press(in::KI_UP);
  EXPECT_EQ(focused(), before->base()) << "nearest to the element below (the bar's first)";
  xs[1]->set_preferred_nav_target(true);
  inner->set_preferred_nav_target(true);
  start_at(below);
  press(in::KI_UP);
  EXPECT_EQ(focused(), xs[1]->base());
}

TEST_F(Navigation, ByPositionPicksTheSmallestGapThenTheSmallestCrossDistance) {
  Element* area = group(root(), focus_group_by_position);
  area->set_position(Position::Relative);
  area->set_height(600, Unit::Px);
  auto at = [&](float x, float y) {
    Element* e = item(area);
    e->set_position(Position::Absolute);
    e->set_left(x, Unit::Px);
    e->set_top(y, Unit::Px);
    return e;
  };
  Element* from = at(0, 0);
  at(100, 300);                    // gap 40, far down
  Element* near_row = at(100, 60);  // gap 40, 20 below
  at(200, 0);                      // gap 140
  at(-200, 0);                     // to the left
  start_at(from);
  press(in::KI_RIGHT);
  EXPECT_EQ(focused(), near_row->base());
}

TEST_F(Navigation, OnlyArrowKeysAreHandled) {
  Element* list = group(root(), focus_group_vertical);
  Element* a = item(list);
  item(list);
  start_at(a);
  engine::Event tab("keydown", a->base(), {{"key_identifier", int(in::KI_TAB)}}, true);
  tab.set_phase(engine::EventPhase::Bubble);
  EXPECT_FALSE(root()->handle_navigation_key(tab));
  engine::Event down("keydown", a->base(), {{"key_identifier", int(in::KI_DOWN)}}, true);
  down.set_phase(engine::EventPhase::Target);
  EXPECT_FALSE(root()->handle_navigation_key(down)) << "only the bubble phase";
}

TEST_F(Navigation, NothingFocusedLeavesTheKey) {
  Element* list = group(root(), focus_group_vertical);
  item(list);
  ctx.close();
  layout(ctx);
  ctx.open();
  engine::Event down("keydown", ctx.get_document(), {{"key_identifier", int(in::KI_DOWN)}}, true);
  down.set_phase(engine::EventPhase::Bubble);
  EXPECT_FALSE(root()->handle_navigation_key(down));
}

TEST_F(Navigation, FocusInAHiddenGroupDoesNotEndTheProgram) {
  Element* list = group(root(), focus_group_vertical);
  Element* a = item(list);
  item(list);
  start_at(a);
  list->set_enabled(false);  // the rebuild leaves the group out while a keeps focus
  engine::Event down("keydown", a->base(), {{"key_identifier", int(in::KI_DOWN)}}, true);
  down.set_phase(engine::EventPhase::Bubble);
  EXPECT_FALSE(root()->handle_navigation_key(down)) << "left to the rest of the key handling";
  EXPECT_TRUE(down.is_propagating());
}

TEST_F(Navigation, DefaultFocusFollowsHoveredFocusableElements) {
  Element* a = item(root());
  Element* b = item(root());
  Element* plain = ctx.create_element<Element>(root());
  ctx.close();
  layout(ctx);
  ctx.open();
  root()->on_element_hovered(a);
  EXPECT_EQ(root()->get_default_focus(), a);
  root()->on_element_hovered(plain);
  EXPECT_EQ(root()->get_default_focus(), a) << "not a tab stop";
  b->set_enabled(false);
  root()->on_element_hovered(b);
  EXPECT_EQ(root()->get_default_focus(), a) << "disabled";
  root()->remove_child(a->get_resource_id(), true);
  EXPECT_EQ(root()->get_default_focus(), nullptr);
}

TEST(DocumentNames, DebugNamesCount) {
  engine::Context engine("names", {100, 100});
  engine::Document* d1 = engine.create_document();
  engine::Document* d2 = engine.create_document();
  Document a(ResourceId{1}, d1);
  Document b(ResourceId{2}, d2);
  const int na = std::stoi(a.get_debug_name().substr(10));
  EXPECT_TRUE(a.get_debug_name().starts_with("Document #"));
  EXPECT_EQ(b.get_debug_name(), "Document #" + std::to_string(na + 1));
  EXPECT_TRUE(a.is_focus_group());
  EXPECT_EQ(a.focus_group_kind(), focus_group_vertical);
  EXPECT_EQ(a.get_type_name(), "Document");
}

}  // namespace
