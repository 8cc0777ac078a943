/*
 * Drives a slider through setters, input values, keys, controller buttons and the mouse, then
 * compares its stored value, knob position and notifications with expected results. The sliders a
 * test makes share one list that their callback appends to, so an empty list means no change was
 * reported. Tests with real input lay the page out first, because mouse presses are aimed with the
 * track's measured position.
 */
#include <gtest/gtest.h>

#include <vector>

#include "drive_support.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/slider.hpp"

namespace {

using namespace tarvoui;
namespace ki = engine::input;

class SliderTest : public uitest::DriveFixture {
protected:
  Slider* make(SliderType type = SliderType::Integer) {
    Slider* s = ctx.create_element<Slider>(root(), type);
    s->set_width(400, Unit::Px);
    s->add_value_changed_callback([this](double v) { seen.push_back(v); });
    return s;
  }
  std::vector<double> seen;
};

TEST_F(SliderTest, StartsAtFiftyInEachFormat) {
  struct Case {
    SliderType type;
    const char* text;
  };
  for (const Case& c : {Case{SliderType::Percent, "50%"}, Case{SliderType::Float, "50"}, Case{SliderType::Integer, "50"},
                        Case{static_cast<SliderType>(9), "50"}}) {
    Slider* s = make(c.type);
    ctx.process_updates();
    EXPECT_EQ(s->get_value_label()->base()->text_content(), c.text);
    EXPECT_DOUBLE_EQ(s->get_knob_percent(), 50.0);
  }
  EXPECT_EQ(format_slider_value(SliderType::Float, 0.126, 2), "0.13");
  EXPECT_TRUE(seen.empty());
}

TEST_F(SliderTest, SnapsHalvesAwayFromZeroAndNeverClamps) {
  struct Case {
    double step, in, stored, knob;
  };
  // With step 5, 12.5 is 2.5 steps, which rounds to 3 and gives 15, while -12.5 goes to -15. Step
  // 0 stores the input as it is. The knob stays within 0 to 100 even when the value does not, so
  // 150 shows at 100. With step 1e-300 the quotient 1e310 is too large for a double, and the value
  // must come through unchanged.
  const Case cases[] = {{5, 12.5, 15, 15},   {5, -12.5, -15, 0},   {5, 12.4, 10, 10}, {0, 12.3, 12.3, 12.3},
                        {0, 150, 150, 100}, {0.1, 0.25, 0.3, 0.3}, {1e-300, 1e10, 1e10, 100}};
  for (const Case& c : cases) {
    Slider* s = make();
    // The step has to be in place first, since changing it later does not snap a value already
    // stored.
    s->set_step_value(c.step);
    s->set_value(c.in);
    EXPECT_NEAR(s->get_value(), c.stored, 1e-9) << c.in;
    EXPECT_NEAR(s->get_knob_percent(), c.knob, 1e-9) << c.in;
  }
  EXPECT_TRUE(seen.empty()) << "set_value never notifies";
}

// Minimum and maximum are both 10, so the span is 0 and no percentage can be had by division. The
// knob must rest at 0 while the value 30 is kept.
TEST_F(SliderTest, EmptyRangePutsTheKnobAtTheStart) {
  Slider* s = make();
  s->set_min_value(10);
  s->set_max_value(10);
  s->set_value(30);
  EXPECT_DOUBLE_EQ(s->get_value(), 30);
  EXPECT_DOUBLE_EQ(s->get_knob_percent(), 0.0);
}

TEST_F(SliderTest, StepChangeWaitsForTheNextValue) {
  Slider* s = make();
  s->set_value(12);
  s->set_step_value(5);
  EXPECT_DOUBLE_EQ(s->get_value(), 12);
  // 12 is 2.4 steps of 5, so it snaps to 10. An unsigned integer goes in and a double comes back.
  s->set_input_value(ElementValue{std::uint32_t{12}});
  EXPECT_DOUBLE_EQ(std::get<double>(s->get_input_value()), 10);
  // An empty variant carries no number and must leave the 10 alone.
  s->set_input_value(ElementValue{std::monostate{}});
  EXPECT_DOUBLE_EQ(s->get_value(), 10);
}

TEST_F(SliderTest, KeyboardAndControllerNavigation) {
  struct Case {
    const char* name;
    double step, start;
    std::vector<int> keys;  // engine keys; negative: -(SDL controller button + 1)
    std::vector<double> seen;
  };
  // One step right from 95 would reach 105 and is cut to 100; the second press changes nothing and
  // so adds no entry.
  const Case cases[] = {
      {"step 0 does nothing", 0, 50, {ki::KI_RIGHT, ki::KI_LEFT}, {}},
      {"clamps then stops", 10, 95, {ki::KI_RIGHT, ki::KI_RIGHT}, {100}},
      {"left to the minimum", 10, 5, {ki::KI_LEFT, ki::KI_LEFT}, {0}},
      {"up and down ignored", 10, 50, {ki::KI_UP, ki::KI_DOWN}, {}},
      {"controller d-pad", 10, 50,
       {-(SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1), -(SDL_CONTROLLER_BUTTON_DPAD_LEFT + 1),
        -(SDL_CONTROLLER_BUTTON_DPAD_LEFT + 1)},
       {60, 50, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root()->clear_children();
    seen.clear();
    Slider* s = make();
    s->set_value(c.start);  // before the step, so that 95 stays unsnapped
    s->set_step_value(c.step);
    relayout();
    s->focus();
    ASSERT_EQ(focused(), s->base());
    for (int k : c.keys) {
      // Adding 1 before negating lets button 0 be told from a key code; -k - 1 undoes it, so -1 is
      // button 0.
      if (k < 0) {
        button(-k - 1);
      } else {
        key(k);
      }
    }
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(focused(), s->base()) << "left and right stay in the slider";
  }
}

TEST_F(SliderTest, MousePressAndDragMoveTheValue) {
  Slider* s = make();
  relayout();
  Clickable* track = s->get_track();
  const float left = track->get_absolute_left();
  const float width = track->get_client_width();
  const float y = track->get_absolute_top() + 1;
  // Above 100 px, one pixel is worth less than one unit of the range, which suits the 0.5
  // tolerance below.
  ASSERT_GT(width, 100);

  press(left, y);
  EXPECT_EQ(seen, std::vector<double>{0});
  EXPECT_EQ(focused(), s->base());
  release();

  seen.clear();
  press(left + width / 4, y);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_NEAR(s->get_value(), 25, 0.5);
  // Dragging the knob past the right end gives the maximum.
  move(left + width * 2, y);
  release();
  EXPECT_DOUBLE_EQ(s->get_value(), 100);
  EXPECT_DOUBLE_EQ(s->get_knob_percent(), 100);
}

TEST_F(SliderTest, FocusPulsesTheKnobAndDisablingGreysIt) {
  Slider* s = make();
  std::vector<bool> focus;
  s->set_focus_callback([&](bool f) { focus.push_back(f); });
  relayout();
  s->focus();
  EXPECT_TRUE(s->get_knob()->has_style_name("focus"));
  s->blur();
  EXPECT_FALSE(s->get_knob()->has_style_name("focus"));
  EXPECT_EQ(focus, (std::vector<bool>{true, false}));
  s->set_enabled(false);
  ctx.process_updates();
  const auto bg = s->get_knob()->properties().find(engine::PropertyId::BackgroundColor);
  ASSERT_NE(bg, s->get_knob()->properties().end());
  EXPECT_EQ(*bg->second.as_colour(), get_theme_color(ThemeColor::BW25));
}

}  // namespace
