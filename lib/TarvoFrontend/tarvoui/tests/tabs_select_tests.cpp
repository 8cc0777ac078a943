/*
 * Exercises a tab set and a drop-down select through direct calls and through simulated mouse,
 * keyboard and controller input. Each fixture builds its element under the root and records change
 * callbacks in a list, so a test can check which changes were reported and in what order. Tests
 * that click or navigate lay the page out first, and table tests clear the root and the list
 * between rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive_support.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/select.hpp"
#include "tarvoui/elements/tabs.hpp"
#include "tarvoui/theme.hpp"

namespace {

using namespace tarvoui;
namespace ki = engine::input;
using engine::PropertyId;

// Reads a colour set on the element itself. If the property is missing or is not a colour, the
// result is {1, 2, 3, 4}, which equals none of the theme colours compared here, so the check fails
// without a null pointer being followed.
engine::Colourb local_colour(const Element* e, PropertyId id) {
  const engine::Property* p = e->base()->get_local_property(id);
  return p != nullptr && p->as_colour() != nullptr ? *p->as_colour() : engine::Colourb{1, 2, 3, 4};
}

// --- Tabs ----------------------------------------------------------------------------------------

class TabsTest : public uitest::DriveFixture {
protected:
  // Indices are handed out in order from 0. The callback is added after the tabs, so the list
  // holds just the changes made from then on.
  TabSet* make(int n = 3) {
    TabSet* t = ctx.create_element<TabSet>(root());
    for (int i = 0; i < n; ++i) EXPECT_EQ(t->add_tab("Tab " + std::to_string(i)), i);
    t->set_change_callback([this](int i) { seen.push_back(i); });
    return t;
  }
  std::vector<int> seen;
};

TEST_F(TabsTest, FirstTabStartsActiveQuietly) {
  TabSet* t = make();
  EXPECT_EQ(t->get_active_tab(), 0);
  EXPECT_TRUE(t->get_tabs()[0]->is_active());
  EXPECT_FALSE(t->get_tabs()[1]->is_active());
  EXPECT_EQ(local_colour(t->get_tabs()[0]->get_indicator(), PropertyId::BackgroundColor),
            get_theme_color(ThemeColor::BorderSolid));
  EXPECT_TRUE(seen.empty());
}

TEST_F(TabsTest, SetActiveTabTable) {
  struct Case {
    int index;
    int active;
    std::vector<int> seen;
  };
  // Index 5 is out of range and 0 is already active, so neither reports anything. -1 is accepted
  // as "no tab" and is reported like any other change.
  const Case cases[] = {{5, 0, {}}, {0, 0, {}}, {2, 2, {2}}, {-1, -1, {-1}}};
  for (const Case& c : cases) {
    root()->clear_children();
    seen.clear();
    TabSet* t = make();
    t->set_active_tab(c.index, true);
    EXPECT_EQ(t->get_active_tab(), c.active) << c.index;
    EXPECT_EQ(seen, c.seen) << c.index;
  }
}

TEST_F(TabsTest, HidingTheActiveTabMovesOnThenLeavesNone) {
  TabSet* t = make();
  // Passing false keeps this change out of the list, which is why the expected entries below start
  // with 2.
  t->set_active_tab(1, false);
  // Hiding the active tab searches forward and wraps: 1 moves to 2, then 2 moves round to 0. With
  // no tab left the result is -1.
  t->set_tab_visible(1, false);
  EXPECT_EQ(t->get_active_tab(), 2);
  t->set_tab_visible(2, false);
  EXPECT_EQ(t->get_active_tab(), 0);
  t->set_tab_visible(0, false);
  EXPECT_EQ(t->get_active_tab(), -1);
  EXPECT_EQ(seen, (std::vector<int>{2, 0, -1}));
  EXPECT_EQ(t->find_visible_tab(0, -1), -1);
  t->set_tab_visible(0, true);
  // Tab 0 is the only visible one, so the backward search goes all the way round and returns its
  // own starting index.
  EXPECT_EQ(t->find_visible_tab(0, -1), 0);
  t->set_tab_visible(1, true);
  EXPECT_EQ(local_colour(t->get_tabs()[1]->get_indicator(), PropertyId::BackgroundColor),
            get_theme_color(ThemeColor::BorderSolid))
      << "a re-enabled tab shows the underline";
  t->set_tab_visible(2, true);
  EXPECT_EQ(t->find_visible_tab(0, -1), 2);
  EXPECT_EQ(t->find_visible_tab(2, 1), 0);
  // Index 9 does not exist, and the call must simply return.
  t->set_tab_visible(9, false);
}

TEST_F(TabsTest, MouseKeyboardAndController) {
  struct Case {
    const char* name;
    std::vector<int> steps;  // >= 0 click tab; -1 right key; -2 d-pad right
    std::vector<int> seen;
    int focused;
  };
  // Arrows and the d-pad move focus without choosing a tab, so they report nothing. A focused
  // value of -1 means that focus is not checked for that row.
  const Case cases[] = {
      {"click 2 twice", {2, 2}, {2}, -1},
      {"arrow moves focus", {-1}, {}, 1},
      {"d-pad moves focus, click picks", {-2, -2, 1}, {1}, -1},
      {"d-pad wraps nowhere past the end", {-2, -2, -2}, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root()->clear_children();
    seen.clear();
    TabSet* t = make();
    relayout();
    t->focus_active_tab();
    for (int s : c.steps) {
      if (s >= 0) {
        click_centre(t->get_tabs()[s]);
      } else if (s == -1) {
        key(ki::KI_RIGHT);
      } else {
        button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
      }
    }
    EXPECT_EQ(seen, c.seen);
    if (c.focused >= 0) { EXPECT_EQ(focused(), t->get_tabs()[c.focused]->base()); }
  }
}

// --- Select --------------------------------------------------------------------------------------

class SelectTest : public uitest::DriveFixture {
protected:
  Select* make(std::string value, std::vector<SelectOption> options = {{"One", "1", 10}, {"Two", "2", 20}, {"Three", "3", 30}}) {
    Select* s = ctx.create_element<Select>(root(), std::move(options), std::move(value));
    // Text and index are recorded together, so an option reported with the wrong position is
    // caught.
    s->add_change_callback([this](SelectOption& o, int i) { seen.push_back(o.text + "@" + std::to_string(i)); });
    return s;
  }
  std::vector<bool> active(const Select* s) {
    std::vector<bool> out;
    for (const Option* o : s->get_option_elements()) out.push_back(o->is_active());
    return out;
  }
  std::vector<std::string> seen;
};

TEST_F(SelectTest, SelectedValueMarksItsOption) {
  Select* s = make("2");
  EXPECT_EQ(s->get_selected_index(), 1);
  EXPECT_EQ(active(s), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(local_colour(s->get_option_elements()[1], PropertyId::BorderLeftColor), get_theme_color(ThemeColor::PrimaryL));
  Select* none = make("");
  EXPECT_EQ(none->get_selected_index(), -1);
  EXPECT_EQ(active(none), (std::vector<bool>{false, false, false}));
}

// Every option whose value matches is marked active, but the index is that of the last match: A
// and C both hold x, and C at 2 wins. A text event with that value also reports C, and just once.
TEST_F(SelectTest, TwoOptionsWithOneValueAreBothActive) {
  Select* s = make("x", {{"A", "x", 0}, {"B", "y", 0}, {"C", "x", 0}});
  EXPECT_EQ(active(s), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(s->get_selected_index(), 2);
  s->handle_event(Event::text("x"));
  EXPECT_EQ(seen, std::vector<std::string>{"C@2"});
}

TEST_F(SelectTest, MouseKeyboardAndControllerChoose) {
  struct Case {
    const char* name;
    int input;  // 0 mouse, 1 keyboard, 2 controller d-pad with Enter
  };
  for (const Case& c : {Case{"mouse", 0}, Case{"keyboard", 1}, Case{"controller", 2}}) {
    SCOPED_TRACE(c.name);
    root()->clear_children();
    seen.clear();
    Select* s = make("1");
    s->get_wrapper()->set_width(400, Unit::Px);
    relayout();
    if (c.input == 0) {
      click_centre(s);
      EXPECT_TRUE(s->is_open()) << "the caret turns on the next frame";
      // The options need a layout after opening, because the click is aimed at the centre of the
      // third one.
      relayout();
      click_centre(s->get_option_elements()[2]);
    } else {
      s->focus();
      key(ki::KI_RETURN);
      EXPECT_TRUE(s->is_open());
      // Two steps down from the first option, which is the selected one, reach index 2.
      for (int i = 0; i < 2; ++i) {
        if (c.input == 1) {
          key(ki::KI_DOWN);
        } else {
          button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        }
      }
      key(ki::KI_RETURN);
    }
    EXPECT_EQ(seen, std::vector<std::string>{"Three@2"});
    EXPECT_EQ(active(s), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(s->get_selected_index(), 2);
    EXPECT_EQ(s->get_selected_value(), "1") << "the value given at construction stays";
    EXPECT_FALSE(s->is_open());
  }
}

// The events go straight to the option, so no layout or pointer is needed. Entering and leaving
// print the same line, hence two copies.
TEST_F(SelectTest, HoveringAnOptionLogsEnterAndLeave) {
  Select* s = make("1");
  testing::internal::CaptureStdout();
  s->get_option_elements()[0]->handle_event(Event::hover(true));
  s->get_option_elements()[0]->handle_event(Event::hover(false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Option hovered: One\nOption hovered: One\n");
}

}  // namespace
