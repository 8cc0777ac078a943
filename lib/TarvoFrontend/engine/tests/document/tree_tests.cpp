#include <gtest/gtest.h>

#include "tarvoui/engine/context.hpp"

using namespace tarvoui::engine;

TEST(ElementTree, AppendRemoveAndLookup) {
  Context ctx("main", {800, 600});
  Document* doc = ctx.create_document();
  Element* a = doc->append_child(doc->create_element("div"));
  a->set_id("a");
  Element* b = a->append_child(doc->create_element("span"));
  b->set_attribute("id", "b");
  Element* bar = a->append_child(doc->create_element("scrollbarvertical"), true);
  EXPECT_EQ(doc->get_element_by_id("b"), b);
  EXPECT_EQ(a->child_count(), 1u);
  EXPECT_EQ(a->child_count(false), 2u);
  EXPECT_EQ(bar->parent(), a);
  EXPECT_TRUE(bar->is_internal());
  EXPECT_EQ(b->owner_document(), doc);
  EXPECT_EQ(b->context(), &ctx);
  ctx.set_focus_element(b);
  auto owned = doc->remove_child(a);
  ASSERT_TRUE(owned);
  EXPECT_EQ(ctx.focus_element(), nullptr);
  EXPECT_EQ(b->owner_document(), nullptr);
  EXPECT_EQ(doc->get_element_by_id("b"), nullptr);
}
