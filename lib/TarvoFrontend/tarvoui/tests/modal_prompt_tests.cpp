/*
 * Exercises prompts, plain modals and tabbed modals by opening them, feeding in mouse, key and
 * menu events, and then looking at which contexts are shown, where focus lies and which pixels
 * were drawn. The callbacks given to prompts and tabs append words to one log kept by the fixture,
 * so a single comparison shows which of them ran, how often and in what order. Tests that click by
 * position call frame() first, because the click point is worked out from the element's laid-out
 * box. The later tests switch to single-player key bindings or to a three-tab modal made by a
 * derived fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime_test_support.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/modal.hpp"
#include "tarvoui/elements/prompt.hpp"
#include "tarvoui/elements/tabs.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/events.hpp"
#include "tarvoui/engine/image.hpp"
#include "tarvoui/menus/config_page.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"

namespace {

using namespace tarvoui;
namespace ki = engine::input;

class ModalPrompt : public uitest::RuntimeFixture {
protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    init_prompt_context();
  }
  void TearDown() override {
    // Undoes the set-up in reverse: the prompt state goes while the runtime it was built on is
    // still up.
    reset_prompt_state();
    RuntimeFixture::TearDown();
  }
  engine::Context& engine_context() { return *get_ui_state()->context; }
  // Aims at the middle of the element: one at left 100 with a client width of 40 is clicked at x
  // 120. The move has to come first, since the button calls carry no position of their own.
  void click_at(const Element* e) {
    engine::Context& c = engine_context();
    engine::process_mouse_move(c, e->get_absolute_left() + e->get_client_width() / 2,
                               e->get_absolute_top() + e->get_client_height() / 2, 0);
    engine::process_mouse_button_down(c, 0, 0);
    engine::process_mouse_button_up(c, 0, 0);
  }
  // Sends the key-down alone, without a key-up. It names no target element, so tests put focus
  // where they need it beforehand.
  void press_key(int key) { engine::process_key_down(engine_context(), static_cast<ki::KeyIdentifier>(key), 0); }
  // Starts empty for each test, as GoogleTest builds a new fixture object every time; a test that
  // loops over cases has to clear it itself.
  std::vector<std::string> log;
};

// --- Prompts -------------------------------------------------------------------------------------

TEST_F(ModalPrompt, ClosingTwiceCancelsOnce) {
  const ContextId prompt = get_prompt_parts().context;
  close_prompt();  // hidden: nothing
  open_choice_prompt("H", "C", "Yes", "No", [&] { log.push_back("yes"); }, [&] { log.push_back("no"); });
  EXPECT_TRUE(is_context_shown(prompt));
  close_prompt();
  // The prompt is already hidden here, so the cancel action must not run again; a second "no" in
  // the log would show that it did.
  close_prompt();
  EXPECT_EQ(log, std::vector<std::string>{"no"});
  EXPECT_FALSE(is_context_shown(prompt));
}

TEST_F(ModalPrompt, ReplacingAShownPromptCancelsIt) {
  const PromptParts p = get_prompt_parts();
  open_notification_prompt("Note", "Text", "OK", [&] { log.push_back("note"); });
  open_choice_prompt("Sure?", "Really", "Yes", "No", [&] { log.push_back("yes"); }, [&] { log.push_back("no"); });
  // A notification has one action, and being replaced runs it as a cancel. Neither action of the
  // new prompt may have run yet.
  EXPECT_EQ(log, std::vector<std::string>{"note"});
  EXPECT_TRUE(is_context_shown(p.context));
  frame(1280, 720);
  EXPECT_EQ(p.header->base()->text_content(), "Sure?");
  EXPECT_EQ(p.confirm->get_display(), Display::Flex);
}

TEST_F(ModalPrompt, ButtonsByMouseAndKeyboard) {
  struct Case {
    const char* name;
    bool mouse;
    bool confirm;
    std::vector<std::string> log;
  };
  const Case cases[] = {{"mouse confirm", true, true, {"yes"}},
                        {"mouse cancel", true, false, {"no"}},
                        {"keyboard: the cancel button has focus, Left reaches confirm", false, true, {"yes"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture. Without this the second case would compare {"yes", "no"} with
    // {"no"}.
    log.clear();
    const PromptParts p = get_prompt_parts();
    open_choice_prompt("H", "C", "Yes", "No", [&] { log.push_back("yes"); }, [&] { log.push_back("no"); },
                       ButtonStyle::Success, ButtonStyle::Danger, true);
    frame(1280, 720);
    if (c.mouse) {
      click_at(c.confirm ? static_cast<Element*>(p.confirm) : p.cancel);
    } else {
      p.cancel->focus();
      press_key(ki::KI_LEFT);
      // An ASSERT, because the click below reaches confirm whatever has focus and would hide a
      // failed Left key.
      ASSERT_EQ(engine_context().focus_element(), p.confirm->base());
      click_at(p.confirm);  // the engine has no key that presses a button
    }
    EXPECT_EQ(log, c.log);
    EXPECT_FALSE(is_context_shown(p.context));
    // The other action is dropped by the next open, not called.
    open_info_prompt("Info", "Wait");
    // An action left over from the choice prompt would run at the open above or at this close, and
    // add a second word to the log.
    close_prompt();
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(ModalPrompt, InfoPromptHasNoButtons) {
  const PromptParts p = get_prompt_parts();
  open_info_prompt("Loading", "Please wait");
  // The row is checked as well as its two buttons.
  EXPECT_EQ(p.button_row->get_display(), Display::None);
  EXPECT_EQ(p.confirm->get_display(), Display::None);
  EXPECT_EQ(p.cancel->get_display(), Display::None);
  EXPECT_TRUE(is_context_shown(p.context));
  close_prompt();
  EXPECT_FALSE(is_context_shown(p.context));
}

TEST_F(ModalPrompt, AnActionMayOpenTheNextPrompt) {
  const PromptParts p = get_prompt_parts();
  // B is opened while A's press is still being handled. The log must end as just "a": replacing A
  // from inside its own action does not run that action again, and hiding the prompt afterwards
  // does not run B's.
  open_notification_prompt("A", "a", "OK", [&] {
    open_notification_prompt("B", "b", "OK", [&] { log.push_back("b"); });
    log.push_back("a");
  });
  // The single button of a notification is the cancel one. The event goes straight to it, so no
  // frame is needed to lay it out first.
  p.cancel->handle_event(Event::click(0, 0));
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  EXPECT_FALSE(is_context_shown(p.context)) << "the press hides the prompt after its action";
}

// --- Modals --------------------------------------------------------------------------------------

TEST_F(ModalPrompt, PlainModalOpensAndClosesItsContext) {
  Modal* m = create_modal(ModalType::Fullscreen);
  int closed = 0;
  m->set_on_close([&] { ++closed; });
  EXPECT_FALSE(is_context_shown(m->get_context()));
  m->open();
  EXPECT_TRUE(is_context_shown(m->get_context()));
  EXPECT_TRUE(m->is_open());
  // On an open modal the Toggle action closes it, and the close callback counts one.
  m->handle_event(Event::menu_action(MenuAction::Toggle));
  EXPECT_FALSE(is_context_shown(m->get_context()));
  EXPECT_EQ(closed, 1);
  m->close();
  EXPECT_EQ(closed, 2) << "closing a closed modal still reports it";
  // Multiplayer with no device for player 0: the hint strip is empty.
  EXPECT_EQ(m->get_prompt_device(), 2);
  ASSERT_NE(m->get_prompt_bar(), nullptr);
  EXPECT_TRUE(m->get_prompt_bar()->get_children().empty());
}

// One player on the keyboard with the built-in bindings (Escape closes a modal).
void use_keyboard_defaults() {
  namespace ti = tarvoinput;
  // Both kinds of profile are made because the single-player setting below takes a keyboard index
  // and a controller index together.
  const int keyboard = ti::add_input_profile("kb", "Keyboard", ti::InputDevice::Keyboard, false);
  const int controller = ti::add_input_profile("pad", "Controller", ti::InputDevice::Controller, false);
  ti::reset_profile_bindings(keyboard, ti::InputDevice::Keyboard);
  ti::reset_profile_bindings(controller, ti::InputDevice::Controller);
  ti::set_sp_profile_indices(keyboard, controller);
  // The test above stays in multiplayer without a device and gets an empty strip; single-player
  // mode brings the profiles chosen here into use.
  ti::set_single_player_mode(true);
}

// The strip names what the keys do on what is shown: under a prompt, whose keys the modal no
// longer gets, its "Close" hint is gone; it comes back with the prompt's going.
TEST_F(ModalPrompt, TheHintStripIsHiddenWhileAPromptIsAboveTheModal) {
  use_keyboard_defaults();
  Modal* m = create_modal(ModalType::Fullscreen);
  m->open();
  frame(1280, 720);
  Element* strip = m->get_prompt_bar();
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->get_children().size(), 1u) << "one hint: Close";
  // rfind with position 0 is a "starts with" test: it gives 0 for "Close: X" and npos for "To
  // Close:".
  EXPECT_EQ(strip->get_children()[0]->base()->text_content().rfind("Close:", 0), 0u);
  EXPECT_TRUE(strip->base()->is_visible());

  open_notification_prompt("Mods Folder", "It is here", "OK", [] {});
  frame(1280, 720);
  EXPECT_FALSE(strip->base()->is_visible()) << "\"Close: ESC\" over a prompt that Escape does not close";
  close_prompt();
  frame(1280, 720);
  EXPECT_TRUE(strip->base()->is_visible());
  m->close();
}

// The rows, within a box of the drawn image, that hold light pixels (the strip's text is light
// over the dark overlay): the first one and one past the last, or -1 for none.
struct Ink {
  int top = -1;
  int bottom = -1;
  // Rows 10 to 14 give top 10 and bottom 15, so a height of 5. Dark rows between the first and
  // last light ones count too; with no light row the height is 0.
  int height() const { return top < 0 ? 0 : bottom - top; }
};
// The box is clipped to the image, so one that lies partly outside is searched only where they
// overlap, and one wholly outside gives no rows.
Ink light_rows(const engine::Image& img, int x0, int y0, int x1, int y1) {
  Ink ink;
  for (int y = std::max(y0, 0); y < std::min(y1, img.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, img.width); ++x) {
      // Four bytes a pixel, row after row: in an image 640 wide, x 3 and y 2 start at byte (2 *
      // 640 + 3) * 4 = 5132. The cast makes the arithmetic size_t from the first product on.
      const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
      // All three of the first bytes must pass 96, so a pixel of 200, 200, 90 is not light. The
      // fourth byte is not looked at.
      if (p[0] > 96 && p[1] > 96 && p[2] > 96) {
        // The top is set once, while the bottom moves on with every light row. One light pixel
        // settles a row, hence the break.
        if (ink.top < 0) ink.top = y;
        ink.bottom = y + 1;
        break;
      }
    }
  }
  return ink;
}

// At 640x480 the key cap of "Close: ESC" is drawn so that the letters on the key are as tall as
// the text beside it (they were a few pixels of grey), and the cap itself taller than the text.
TEST_F(ModalPrompt, TheStripsKeyCapReadsAsLargeAsItsText) {
  use_keyboard_defaults();
  ASSERT_TRUE(engine::load_font_face(TARVOUI_FONT_OUTPUT_DIR "/DejaVuSans-Bold.ttf"));
  ASSERT_TRUE(engine::load_font_face(TARVOUI_FONT_OUTPUT_DIR "/promptfont/promptfont.ttf"));
  Modal* m = create_modal(ModalType::Fullscreen);
  // The font is set between the context's open and close, as make() does when it adds tabs. This
  // is separate from m->open(), which shows the modal.
  m->get_context().open();
  m->set_font_family("DejaVu Sans");
  m->get_context().close();
  m->open();
  frame(640, 480);
  frame(640, 480);
  ASSERT_EQ(m->get_prompt_bar()->get_children().size(), 1u);
  const std::vector<Element*>& parts = m->get_prompt_bar()->get_children()[0]->get_children();
  ASSERT_EQ(parts.size(), 2u) << "\"Close:\" and the Escape key";
  const engine::Image& img = backend->cpu.target();
  auto box_ink = [&](const Element* e) {
    const int x = static_cast<int>(e->get_absolute_left()), y = static_cast<int>(e->get_absolute_top());
    return light_rows(img, x, y, x + static_cast<int>(e->get_client_width()), y + static_cast<int>(e->get_client_height()));
  };
  const Ink text = box_ink(parts[0]);
  const Ink cap = box_ink(parts[1]);
  ASSERT_GT(text.height(), 3) << "the text \"Close:\" is drawn";
  ASSERT_GT(cap.height(), 0) << "the key cap is drawn";
  EXPECT_GT(cap.height(), text.height());
  // The legend lies inside the cap's outline, clear of its sides (a tenth of the cap each way).
  const int cap_left = static_cast<int>(parts[1]->get_absolute_left());
  const int cap_width = static_cast<int>(parts[1]->get_client_width());
  // Cuts the outline off before looking for letters, or its own light rows would be measured as
  // the legend. A cap 30 high and 40 wide gives an inset of 3, so the search runs from 4 rows
  // below its top to 4 above its bottom, and 5 pixels in from each side. A cap under 10 high still
  // gets an inset of 1.
  const int inset = std::max(1, cap.height() / 10);
  const Ink legend = light_rows(img, cap_left + cap_width / 8, cap.top + inset + 1, cap_left + cap_width - cap_width / 8,
                                cap.bottom - inset - 1);
  // Allows one pixel of rounding: against text 12 high, a legend of 11 passes and one of 10 fails.
  EXPECT_GE(legend.height() + 1, text.height()) << "the letters on the key, " << legend.height()
                                                << " px, against the text's " << text.height() << " px";
  m->close();
}

class TabbedModalTest : public ModalPrompt {
protected:
  // Adds tabs t0, t1 and t2, whose callbacks log the building and the leaving of each page. With
  // refuse_second, the close check of t1 says no to both a tab switch and a modal close.
  TabbedModal* make(bool refuse_second = false) {
    TabbedModal* m = create_tabbed_modal(ModalType::Fullscreen);
    ContextId c = m->get_context();
    c.open();
    for (int i = 0; i < 3; ++i) {
      // The callbacks run long after this loop, so they capture id by value; a reference would
      // dangle once the turn ends.
      const std::string id = "t" + std::to_string(i);
      m->add_tab(
          "Tab " + std::to_string(i), id,
          [this, id](ContextId ctx, Element* body) {
            log.push_back("build " + id);
            ctx.create_element<Label>(body, std::string("Page ") + id, LabelStyle::Normal);
          },
          [this, id, refuse_second](TabCloseContext) { return !(refuse_second && id == "t1"); },
          [this, id](TabCloseContext why) {
            // The reason is part of the logged word, which lets a test tell a switch to another
            // tab from the closing of the modal.
            log.push_back("leave " + id + (why == TabCloseContext::ModalClose ? " close" : " switch"));
          });
    }
    c.close();
    return m;
  }
};

TEST_F(TabbedModalTest, OpeningBuildsTheFirstPageAndTabActionsWrap) {
  TabbedModal* m = make();
  m->open();
  EXPECT_EQ(m->get_current_tab(), 0);
  frame(1280, 720);
  // The current tab is known right after open(), while the built page is checked only once a frame
  // has run.
  EXPECT_EQ(m->get_built_tab(), 0);
  struct Step {
    MenuAction action;
    int tab;
  };
  // Controller and keyboard menu inputs reach the modal as these actions.
  const Step steps[] = {{MenuAction::TabLeft, 2}, {MenuAction::TabRight, 0}, {MenuAction::TabRight, 1}};
  for (const Step& s : steps) {
    m->handle_event(Event::menu_action(s.action));
    EXPECT_EQ(m->get_current_tab(), s.tab);
    EXPECT_EQ(m->get_tab_set()->get_active_tab(), s.tab);
  }
  frame(1280, 720);
  EXPECT_EQ(m->get_built_tab(), 1);
  m->set_tab_visible("t2", false);
  EXPECT_EQ(m->get_current_tab(), 1) << "hiding a tab that is not current leaves the current one";
  m->set_tab_visible("t1", false);
  EXPECT_EQ(m->get_current_tab(), 0) << "hiding the current tab moves on, wrapping past the hidden t2";
}

TEST_F(TabbedModalTest, ClicksEscapeAndARefusingCloseCheck) {
  TabbedModal* m = make(true);
  m->open();
  frame(1280, 720);
  // Mouse: click tab 1, then tab 2 is refused because tab 1's check says no.
  click_at(m->get_tab_set()->get_tabs()[1]);
  EXPECT_EQ(m->get_current_tab(), 1);
  // Lets page t1 be built before the next click, which the "build t1" entry below relies on.
  frame(1280, 720);
  click_at(m->get_tab_set()->get_tabs()[2]);
  EXPECT_EQ(m->get_current_tab(), 1);
  EXPECT_EQ(m->get_tab_set()->get_active_tab(), 1) << "the bar goes back to the current tab";
  // Keyboard: Escape is the Close action; the refusing page keeps the modal open.
  m->get_tab_set()->focus_active_tab();
  press_key(ki::KI_ESCAPE);
  EXPECT_TRUE(m->is_open());
  // No "leave t1" appears: a refused switch and a refused close both skip the leave action.
  EXPECT_EQ(log, (std::vector<std::string>{"build t0", "leave t0 switch", "build t1"}));
}

TEST_F(TabbedModalTest, ClosingRunsTheCloseActionThenOnClose) {
  TabbedModal* m = make();
  m->set_on_close([&] { log.push_back("closed"); });
  m->open();
  frame(1280, 720);
  m->get_tab_set()->focus_active_tab();
  press_key(ki::KI_ESCAPE);
  EXPECT_FALSE(m->is_open());
  // The page is left first, with the modal close as its reason, and on_close follows. Pages t1 and
  // t2 were never current, so nothing was built or left for them.
  EXPECT_EQ(log, (std::vector<std::string>{"build t0", "leave t0 close", "closed"}));
}

}  // namespace
