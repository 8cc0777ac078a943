// Radio, toggles and the text field, each driven by mouse, keyboard and controller input
// through the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive_support.hpp"
#include "ostrel/timers.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/radio.hpp"
#include "tarvoui/elements/text_input.hpp"
#include "tarvoui/elements/toggle.hpp"

namespace {

using namespace tarvoui;
namespace ki = engine::input;
using engine::PropertyId;

// Looks in the style's own properties and gives null when the property was not set there;
// inherited or computed values do not show up.
const engine::Property* prop(const Style& s, PropertyId id) {
  auto it = s.properties().find(id);
  return it == s.properties().end() ? nullptr : &it->second;
}

// --- Radio ---------------------------------------------------------------------------------------

class RadioTest : public uitest::DriveFixture {
protected:
  // The callback is added after the options, so `seen` holds changes made once the radio is
  // complete.
  Radio* make() {
    Radio* r = ctx.create_element<Radio>(root());
    for (const char* t : {"a", "b", "c"}) r->add_option(t);
    r->add_index_changed_callback([this](std::uint32_t i) { seen.push_back(i); });
    return r;
  }
  // Reads the mark on each option and not the radio's index, so a test can notice the two drifting
  // apart.
  std::vector<bool> checked(const Radio* r) {
    std::vector<bool> out;
    for (const RadioOption* o : r->get_options()) out.push_back(o->has_style_name("checked"));
    return out;
  }
  // Filled by every radio that make() builds in a test, so a test that builds several has to clear
  // it in between.
  std::vector<std::uint32_t> seen;
};

TEST_F(RadioTest, FirstOptionStartsCheckedQuietly) {
  Radio* r = make();
  EXPECT_EQ(r->get_index(), 0u);
  EXPECT_EQ(checked(r), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(r->get_options()[0]->is_preferred_nav_target());
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(r->get_options()[2]->get_type_name(), "LabelRadioOption");
}

TEST_F(RadioTest, QuietSelectionKeepsIndicesPastTheOptions) {
  Radio* r = make();
  r->set_index(1);
  EXPECT_EQ(checked(r), (std::vector<bool>{false, true, false}));
  // With three options, index 7 matches none of them: no option stays checked, yet the radio
  // reports 7 unchanged.
  r->set_index(7);
  EXPECT_EQ(checked(r), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(std::get<std::uint32_t>(r->get_input_value()), 7u);
  struct Case {
    ElementValue in;
    std::uint32_t index;
  };
  // Fractions are cut off, so 1.9 gives 1 and 2.2 gives 2. An empty value gives 0, and a negative
  // number ends up as the largest 32-bit index.
  const Case cases[] = {{ElementValue{1.9}, 1}, {ElementValue{2.2f}, 2}, {ElementValue{std::uint32_t{0}}, 0},
                        {ElementValue{std::monostate{}}, 0}, {ElementValue{-3.0}, 0xffffffffu}};
  for (const Case& c : cases) {
    r->set_input_value(c.in);
    EXPECT_EQ(r->get_index(), c.index);
  }
  // Neither set_index() nor set_input_value() may notify, even when the index really changes.
  EXPECT_TRUE(seen.empty());
}

TEST_F(RadioTest, NavigationSettersReachTheRightOptions) {
  Radio* r = make();
  const auto& o = r->get_options();
  const auto* before_mid = prop(*o[1], PropertyId::NavRight);
  ASSERT_NE(before_mid, nullptr) << "options are linked left to right";
  // Right leads out of the radio from its last option alone. That option takes the radio's new
  // setting, while the middle one keeps its link to its neighbour.
  r->set_nav_none(NavDirection::Right);
  EXPECT_NE(prop(*r, PropertyId::NavRight), nullptr);
  EXPECT_TRUE(prop(*o[2], PropertyId::NavRight)->same_value(*prop(*r, PropertyId::NavRight)));
  EXPECT_FALSE(prop(*o[1], PropertyId::NavRight)->same_value(*prop(*r, PropertyId::NavRight)));
  r->set_nav_auto(NavDirection::Up);
  // Up leaves the row from any position, so all options must carry it.
  for (const RadioOption* option : o) EXPECT_NE(prop(*option, PropertyId::NavUp), nullptr);
}

// The engine gives arrow keys and the d-pad focus moves only: picking is a click.
TEST_F(RadioTest, MouseKeyboardAndControllerPick) {
  struct Case {
    const char* name;
    std::vector<int> steps;  // >= 0 click option; -1 right key; -2 left key; -3 d-pad right
    std::vector<std::uint32_t> seen;
    std::uint32_t index;
    std::size_t focused;
  };
  // In the first case the second click on the chosen option reports nothing, so `seen` stays {2}.
  // In the arrow case the focus goes 0, 1, 2 and back to 1 while the index stays 0.
  const Case cases[] = {
      {"click c, then c again", {2, 2}, {2}, 2, 2},
      {"click b then a", {1, 0}, {1, 0}, 0, 0},
      {"arrows move focus only", {-1, -1, -2}, {}, 0, 1},
      {"d-pad moves focus, click picks", {-3, -3, 2}, {2}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a new radio and an empty record, so no choice carries over from the case
    // before.
    root()->clear_children();
    seen.clear();
    Radio* r = make();
    // Clicks aim at the middle of an option, which has no position until a layout has run.
    relayout();
    // The key and d-pad steps count from here, so the focus must start on the first option.
    r->get_options()[0]->focus();
    for (int s : c.steps) {
      if (s >= 0) {
        click_centre(r->get_options()[s]);
      } else if (s == -1) {
        key(ki::KI_RIGHT);
      } else if (s == -2) {
        key(ki::KI_LEFT);
      } else {
        button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
      }
    }
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(r->get_index(), c.index);
    // 99 is no option's position; if the focus is on none of them, the comparison below fails.
    std::size_t at = 99;
    for (std::size_t i = 0; i < 3; ++i) if (focused() == r->get_options()[i]->base()) at = i;
    EXPECT_EQ(at, c.focused);
  }
}

// A disabled choice is shown as unavailable and a click that still reaches it selects nothing;
// enabled again, it takes clicks as before.
TEST_F(RadioTest, DisablingReachesEveryOptionAndClicksSelectNothing) {
  Radio* r = make();
  r->set_enabled(false);
  for (const RadioOption* o : r->get_options()) EXPECT_TRUE(o->has_style_name("disabled"));
  // Hands the event straight to the option, past the engine's own input handling, so the option
  // itself has to refuse it.
  r->get_options()[1]->handle_event(Event::click(0, 0));
  r->get_options()[2]->handle_event(Event::hover(true));
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(r->get_index(), 0u);
  EXPECT_FALSE(r->get_options()[2]->has_style_name("hover"));
  r->set_enabled(true);
  r->get_options()[1]->handle_event(Event::click(0, 0));
  // Exactly one entry: the click made while disabled was dropped, not kept for later.
  EXPECT_EQ(seen, std::vector<std::uint32_t>{1});
  // One choice alone can be unavailable.
  r->get_options()[2]->set_enabled(false);
  r->get_options()[2]->handle_event(Event::click(0, 0));
  // Still 1 from the click above, since the option that was disabled alone ignored its click.
  EXPECT_EQ(r->get_index(), 1u);
}

TEST_F(RadioTest, FocusedOptionPulsesOnlyWhileFocused) {
  Radio* r = make();
  std::vector<bool> focus;
  // Set on the radio, yet it hears about the focus of an option inside it.
  r->set_focus_callback([&](bool f) { focus.push_back(f); });
  relayout();
  RadioOption* b = r->get_options()[1];
  b->focus();
  // The pulse colour is written during an update, so one has to run before the focus style is
  // inspected.
  ctx.process_updates();
  EXPECT_NE(prop(b->get_focus_style(), PropertyId::Color), nullptr);
  b->blur();
  EXPECT_EQ(focus, (std::vector<bool>{true, false}));
}

// --- Toggles -------------------------------------------------------------------------------------

class ToggleTest : public uitest::DriveFixture {
protected:
  // Runs update frames, each after the test has moved the UI's clock 10 ms on, until the knob
  // rests at the target. A frame of 10 ms or more moves the knob at least 7.4 dp, so the widest
  // travel (72 dp) takes at most 10 frames, however long the frames really take.
  void settle(const Toggle* t, float target) {
    // The exact comparison works because a knob that has arrived rests on the target itself. The
    // frame limit turns a stuck knob into a failed check and not an endless loop.
    for (int frames = 0; frames < 10 && t->get_knob_offset() != target; ++frames) {
      ostrel::console_clock().shift(10'000'000);
      ctx.process_updates();
    }
    EXPECT_FLOAT_EQ(t->get_knob_offset(), target);
  }
};

TEST_F(ToggleTest, SizesAndRestingLook) {
  struct Case {
    bool large;
    float width, height, off, on;
  };
  for (const Case& c : {Case{false, 64, 36, 6, 34}, Case{true, 144, 72, 8, 80}}) {
    Toggle* t = ctx.create_element<Toggle>(root(), c.large);
    EXPECT_FLOAT_EQ(*prop(*t, PropertyId::Width)->as_number(), c.width);
    EXPECT_FLOAT_EQ(*prop(*t, PropertyId::Height)->as_number(), c.height);
    EXPECT_FLOAT_EQ(t->get_knob_offset(), c.off);
    EXPECT_FALSE(t->is_checked());
    EXPECT_EQ(*prop(*t, PropertyId::BorderTopColor)->as_colour(), get_theme_color(ThemeColor::BW50));
    // Setting the state from code puts the knob at its end at once; no update runs before the next
    // check.
    t->set_checked(true);
    EXPECT_FLOAT_EQ(t->get_knob_offset(), c.on);
  }
}

TEST_F(ToggleTest, MouseFlipsKeyboardAndControllerFocus) {
  struct Case {
    const char* name;
    int input;  // 0 click, 1 Tab, 2 d-pad down
    bool flips;
  };
  for (const Case& c : {Case{"mouse", 0, true}, Case{"keyboard", 1, false}, Case{"controller", 2, false}}) {
    SCOPED_TRACE(c.name);
    root()->clear_children();
    Toggle* t = ctx.create_element<Toggle>(root(), false);
    std::vector<std::pair<bool, float>> seen;
    // Records the knob's offset at the moment of the call, to show whether the callback or the
    // movement comes first.
    t->add_checked_callback([&](bool v) { seen.emplace_back(v, t->get_knob_offset()); });
    relayout();
    switch (c.input) {
      case 0: click_centre(t); break;
      case 1: key(ki::KI_TAB); break;
      default: button(SDL_CONTROLLER_BUTTON_DPAD_DOWN); break;
    }
    if (!c.flips) {
      // Focus is checked for Tab alone; the d-pad case checks just that nothing flipped.
      if (c.input == 1) {
        EXPECT_EQ(focused(), t->base());
        EXPECT_TRUE(t->get_knob()->has_style_name("focus"));
      }
      EXPECT_TRUE(seen.empty());
      EXPECT_FALSE(t->is_checked());
      continue;
    }
    // Stops the test here if there is no entry, because the next lines index into the list.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].first);
    EXPECT_FLOAT_EQ(seen[0].second, 6) << "callbacks run before the knob moves";
    // A click starts a movement that needs frames, unlike set_checked(), so the knob is given time
    // to go from 6 to 34.
    settle(t, 34);
    EXPECT_TRUE(t->has_style_name("checked"));
    EXPECT_TRUE(t->get_knob()->has_style_name("checked"));
  }
}

TEST_F(ToggleTest, QuietSetDisabledClickAndReversal) {
  Toggle* t = ctx.create_element<Toggle>(root(), false);
  std::vector<bool> seen;
  t->add_checked_callback([&](bool v) { seen.push_back(v); });
  t->set_checked(true);
  // Setting the same value again must change nothing and stay just as quiet.
  t->set_checked(true);
  EXPECT_FLOAT_EQ(t->get_knob_offset(), 34);
  EXPECT_TRUE(seen.empty());
  t->set_enabled(false);
  // Ignored while disabled, so the toggle remains checked.
  t->handle_event(Event::click(0, 0));
  EXPECT_TRUE(t->is_checked());
  t->set_enabled(true);
  t->handle_event(Event::click(0, 0));
  // No frame runs between the two clicks, so the second reverses a movement that has only been
  // started. The state goes on, off, on, and the knob must end at 34.
  t->handle_event(Event::click(0, 0));
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  settle(t, 34);
}

TEST_F(ToggleTest, HoverShowsTheHoverBackground) {
  Toggle* t = ctx.create_element<Toggle>(root(), false);
  relayout();
  // Ten pixels in from the corner is inside the 64 by 36 toggle.
  move(t->get_absolute_left() + 10, t->get_absolute_top() + 10);
  EXPECT_TRUE(t->has_style_name("hover"));
  // Asks the engine's element and not the toggle's own style, because the hover colour comes from
  // a separate style that is applied on top.
  const engine::Property* bg = t->base()->get_local_property(PropertyId::BackgroundColor);
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(*bg->as_colour(), get_theme_color(ThemeColor::WhiteA5));
}

TEST_F(ToggleTest, IconToggleDimsTheIconOfTheOtherSide) {
  IconToggle* t = ctx.create_element<IconToggle>(root(), "icons/Cont.svg", "icons/Keyboard.svg", false);
  EXPECT_EQ(prop(*t->get_off_icon(), PropertyId::Opacity), nullptr) << "full opacity until the first change";
  EXPECT_EQ(*prop(*t, PropertyId::BorderTopColor)->as_colour(), get_theme_color(ThemeColor::Secondary));
  t->set_checked(true);
  // From the first change on, the icon of the side not chosen is at half opacity; switching back
  // below swaps the two.
  EXPECT_FLOAT_EQ(*prop(*t->get_off_icon(), PropertyId::Opacity)->as_number(), 0.5f);
  EXPECT_FLOAT_EQ(*prop(*t->get_on_icon(), PropertyId::Opacity)->as_number(), 1.0f);
  EXPECT_EQ(*t->base()->get_local_property(PropertyId::BorderTopColor)->as_colour(), get_theme_color(ThemeColor::Primary));
  t->set_checked(false);
  EXPECT_EQ(*t->base()->get_local_property(PropertyId::BorderTopColor)->as_colour(), get_theme_color(ThemeColor::Secondary));
  EXPECT_FLOAT_EQ(*prop(*t->get_on_icon(), PropertyId::Opacity)->as_number(), 0.5f);
}

// --- Text input ----------------------------------------------------------------------------------

class TextInputTest : public uitest::DriveFixture {};

TEST_F(TextInputTest, PasswordKindOnlyWhenAsked) {
  TextInput* plain = ctx.create_element<TextInput>(root());
  // Passing false asks for a hidden text; without the argument the type attribute is never set.
  TextInput* secret = ctx.create_element<TextInput>(root(), false);
  ctx.process_updates();
  EXPECT_EQ(plain->base()->get_attribute("type"), nullptr);
  ASSERT_NE(secret->base()->get_attribute("type"), nullptr);
  EXPECT_EQ(*secret->base()->get_attribute("type"), "password");
}

TEST_F(TextInputTest, TypingReportsTheWholeTextToEachCallbackInOrder) {
  struct Case {
    const char* name;
    int focus_by;  // 0 mouse, 1 keyboard tab, 2 programmatic (controller navigation lands there)
  };
  for (const Case& c : {Case{"mouse", 0}, Case{"keyboard", 1}, Case{"controller", 2}}) {
    SCOPED_TRACE(c.name);
    root()->clear_children();
    TextInput* t = ctx.create_element<TextInput>(root());
    t->set_width(300, Unit::Px);
    // The prefixes 1 and 2 tell the callbacks apart, so the log shows their order as well as the
    // text each received.
    std::vector<std::string> log;
    t->add_text_changed_callback([&](const std::string& s) { log.push_back("1:" + s); });
    t->add_text_changed_callback([&](const std::string& s) { log.push_back("2:" + s); });
    relayout();
    if (c.focus_by == 0) {
      click_centre(t);
    } else if (c.focus_by == 1) {
      key(ki::KI_TAB);
    } else {
      button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
      // Falls back to a direct focus if the d-pad did not land on the field, since this case is
      // about typing and not about navigation.
      if (focused() != t->base()) t->focus();
    }
    // Typed text goes to the focused element, so nothing below would mean anything without this.
    ASSERT_EQ(focused(), t->base());
    text("a");
    ASSERT_NE(t->base()->get_attribute("value"), nullptr) << "engine kept no value";
    text("b");
    text("c");
    // Both callbacks run for each letter in the order they were added, and each gets the text so
    // far, not just the new letter.
    EXPECT_EQ(log, (std::vector<std::string>{"1:a", "2:a", "1:ab", "2:ab", "1:abc", "2:abc"}));
    EXPECT_EQ(t->get_text(), "abc");
  }
}

TEST_F(TextInputTest, SetTextShowsWithoutCallbacksAndFocusColoursTheBorder) {
  TextInput* t = ctx.create_element<TextInput>(root());
  int calls = 0;
  t->add_text_changed_callback([&](const std::string&) { ++calls; });
  std::vector<std::string> log;
  // Notes whether the focus style is on at the time of the call. The expected log, "on plain" and
  // then "off primary", means the callback runs before the style is switched in both directions.
  t->set_focus_callback([&](bool f) {
    log.push_back(std::string(f ? "on " : "off ") + (t->has_style_name("focus") ? "primary" : "plain"));
  });
  t->set_text("hello");
  ctx.process_updates();
  EXPECT_EQ(t->get_text(), "hello");
  EXPECT_EQ(*t->base()->get_attribute("value"), "hello");
  // Text set from code must not be reported as typing.
  EXPECT_EQ(calls, 0);
  relayout();
  t->focus();
  EXPECT_EQ(*t->base()->get_local_property(PropertyId::BorderTopColor)->as_colour(), get_theme_color(ThemeColor::Primary));
  t->blur();
  EXPECT_EQ(log, (std::vector<std::string>{"on plain", "off primary"}));
}

}  // namespace
