/*
 * Checks the settings page's header and footer bars and its binding buttons on elements built
 * under the fixture's root. The bars are judged by display state and by the corner radii the page
 * sets on itself, the buttons by simulated mouse, keyboard and controller input or by events
 * handed straight to them. Simulated input follows a relayout, while direct events need none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive_support.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/menus/config_page.hpp"

namespace {

using namespace tarvoui;
namespace ki = engine::input;
using engine::PropertyId;

// Reads only a property set on the element itself. The result -1 means unset or not a number, and
// cannot be confused with the radii 0 and 16 expected here.
float local_dp(const Element* e, PropertyId id) {
  const engine::Property* p = e->base()->get_local_property(id);
  return p != nullptr && p->as_number() != nullptr ? *p->as_number() : -1.0f;
}

class ConfigPageTest : public uitest::DriveFixture {};

TEST_F(ConfigPageTest, BarsStartHiddenAndTheFooterSquaresTheCorners) {
  ConfigPage* page = ctx.create_element<ConfigPage>(root());
  EXPECT_EQ(page->get_header()->get_display(), Display::None);
  EXPECT_EQ(page->get_footer()->get_display(), Display::None);
  EXPECT_FLOAT_EQ(local_dp(page, PropertyId::BorderBottomLeftRadius), 16);
  EXPECT_EQ(page->show_footer(), page->get_footer());
  EXPECT_EQ(page->get_footer()->get_display(), Display::Flex);
  EXPECT_FLOAT_EQ(local_dp(page, PropertyId::BorderBottomLeftRadius), 0);
  page->hide_footer();
  EXPECT_FLOAT_EQ(local_dp(page, PropertyId::BorderBottomRightRadius), 16);
  EXPECT_EQ(page->show_header(), page->get_header());
  EXPECT_EQ(page->get_header()->get_display(), Display::Flex);
}

TEST_F(ConfigPageTest, BindingTextOrUnknownIcon) {
  struct Case {
    const char* text;
    bool icon;
  };
  // Only the exact text UNKNOWN swaps the label for the icon; other case, an extra character or an
  // empty string keeps the label.
  for (const Case& c : {Case{"UNKNOWN", true}, Case{"unknown", false}, Case{"UNKNOWN!", false}, Case{"", false},
                        Case{"Space", false}}) {
    BindingButton* b = ctx.create_element<BindingButton>(root(), c.text);
    ctx.process_updates();
    EXPECT_EQ(b->get_unknown_icon()->get_display() == Display::Block, c.icon) << c.text;
    EXPECT_EQ(b->get_label()->get_display() == Display::None, c.icon) << c.text;
    EXPECT_EQ(b->get_label()->base()->text_content(), c.icon ? "" : c.text);
  }
}

TEST_F(ConfigPageTest, BindingButtonDrivenByMouseKeyboardAndController) {
  struct Case {
    const char* name;
    int input;  // 0 click, 1 Tab, 2 d-pad down
    bool recording;
  };
  for (const Case& c : {Case{"mouse", 0, true}, Case{"keyboard", 1, false}, Case{"controller", 2, false}}) {
    SCOPED_TRACE(c.name);
    // Each case needs its button to be alone, otherwise Tab or the d-pad could move focus
    // elsewhere.
    root()->clear_children();
    BindingButton* b = ctx.create_element<BindingButton>(root(), "A");
    b->set_width(200, Unit::Px);
    int presses = 0;
    b->add_pressed_callback([&] { ++presses; });
    relayout();
    switch (c.input) {
      case 0: click_centre(b); break;
      case 1: key(ki::KI_TAB); break;
      // The d-pad case focuses the button first, while the Tab case expects the key itself to
      // bring focus there.
      default: b->focus(); button(SDL_CONTROLLER_BUTTON_DPAD_DOWN); break;
    }
    EXPECT_EQ(b->is_recording(), c.recording);
    EXPECT_EQ(presses, c.recording ? 1 : 0);
    if (c.input != 0) { EXPECT_EQ(focused(), b->base()) << "focus stays on the only button"; }
  }
}

TEST_F(ConfigPageTest, ClicksToggleRecordingAndDisabledButtonsIgnoreThem) {
  BindingButton* b = ctx.create_element<BindingButton>(root(), "A");
  int presses = 0;
  b->add_pressed_callback([&] { ++presses; });
  b->handle_event(Event::click(0, 0));
  EXPECT_TRUE(b->is_recording());
  EXPECT_FLOAT_EQ(*b->get_recording_overlay()->properties().at(PropertyId::Opacity).as_number(), 1.0f);
  b->handle_event(Event::click(0, 0));
  EXPECT_FALSE(b->is_recording());
  // The callback fires for the click that stops recording as well as for the one that starts it,
  // hence 2.
  EXPECT_EQ(presses, 2);
  b->set_enabled(false);
  b->handle_event(Event::click(0, 0));
  b->handle_event(Event::hover(true));
  EXPECT_EQ(presses, 2);
  EXPECT_FALSE(b->has_style_name("hover"));
}

}  // namespace
