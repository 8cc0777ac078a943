/*
 * Checks how SDL input turns into engine input: the conversion tables, the event pump's handling
 * of keyboard, mouse and controller, and the way a frame treats the shown contexts. In the Pump
 * tests an SDL event is queued with push, takes effect when frame() runs, and is then judged by
 * the logged keys, the focus or the mouse and context state. Time is taken from now_ms, which the
 * tests advance by hand, so the repeat timing is exact. A few tests at the end bypass the pump and
 * call the system interface or the SDL conversion directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime_test_support.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/engine/events.hpp"
#include "tarvoui/engine/paint.hpp"
#include "tarvoui/sdl_input.hpp"
#include "tarvoui/ui_context.hpp"

namespace {

using namespace tarvoui;
namespace ki = engine::input;
using tarvoinput::GameInput;
using tarvoinput::InputDevice;
using tarvoinput::InputType;
using uitest::button_down;
using uitest::button_up;
using uitest::key_down;
using uitest::mouse_down;
using uitest::mouse_motion;
using uitest::stick;

TEST(SdlInput, KeyConversionTable) {
  struct Case {
    SDL_Keycode sdl;
    ki::KeyIdentifier id;
  };
  // The rows sit at the ends of each key range, where a range conversion goes wrong first. SDL
  // places keypad 0 after keypad 9, so it cannot be reached by counting down from keypad 1 and has
  // its own row.
  const Case cases[] = {
      {SDLK_a, ki::KI_A}, {SDLK_z, ki::KI_Z}, {SDLK_0, ki::KI_0}, {SDLK_9, ki::KI_9},
      {SDLK_F1, ki::KI_F1}, {SDLK_F12, ki::KI_F12}, {SDLK_F13, ki::KI_F13}, {SDLK_F15, ki::KI_F15},
      {SDLK_F16, ki::KI_UNKNOWN}, {SDLK_F24, ki::KI_UNKNOWN}, {SDLK_KP_0, ki::KI_NUMPAD0},
      {SDLK_KP_1, ki::KI_NUMPAD1}, {SDLK_KP_9, ki::KI_NUMPAD9}, {SDLK_KP_ENTER, ki::KI_NUMPADENTER},
      {SDLK_RETURN, ki::KI_RETURN}, {SDLK_ESCAPE, ki::KI_ESCAPE}, {SDLK_PAGEUP, ki::KI_PRIOR},
      {SDLK_PAGEDOWN, ki::KI_NEXT}, {SDLK_QUOTEDBL, ki::KI_OEM_7}, {SDLK_QUOTE, ki::KI_UNKNOWN},
      {SDLK_EQUALS, ki::KI_UNKNOWN}, {SDLK_RGUI, ki::KI_RMETA}, {SDLK_KP_EQUALS, ki::KI_OEM_NEC_EQUAL},
      {SDLK_LEFT, ki::KI_LEFT}, {SDLK_DOWN, ki::KI_DOWN},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_sdl_key(c.sdl), c.id) << SDL_GetKeyName(c.sdl);
  // Navigation keys reach the document as F16..F24 too.
  EXPECT_EQ(navigation_key_identifier(SDLK_F16), ki::KI_F16);
  EXPECT_EQ(navigation_key_identifier(SDLK_F24), ki::KI_F24);
  EXPECT_EQ(navigation_key_identifier(SDLK_UP), ki::KI_UP);

  // SDL numbers the middle button 2 and the right one 3, while the engine side has right as 1 and
  // middle as 2. Subtracting one would therefore swap the two.
  EXPECT_EQ(convert_sdl_mouse_button(SDL_BUTTON_LEFT), 0);
  EXPECT_EQ(convert_sdl_mouse_button(SDL_BUTTON_RIGHT), 1);
  EXPECT_EQ(convert_sdl_mouse_button(SDL_BUTTON_MIDDLE), 2);
  EXPECT_EQ(convert_sdl_mouse_button(SDL_BUTTON_X1), 3);
  // The left and right variants fold into one modifier each, and the GUI and Scroll Lock bits drop
  // out of the result.
  EXPECT_EQ(convert_sdl_modifiers(KMOD_LCTRL | KMOD_RSHIFT | KMOD_CAPS | KMOD_GUI | KMOD_SCROLL),
            ki::KM_CTRL | ki::KM_SHIFT | ki::KM_CAPSLOCK);
}

TEST(MenuKeys, Table) {
  EXPECT_EQ(get_menu_action(ki::KI_RETURN), MenuAction::Accept);
  EXPECT_EQ(get_menu_action(ki::KI_F15), MenuAction::Back);
  EXPECT_EQ(get_menu_action(ki::KI_A), MenuAction::None);
  EXPECT_EQ(get_menu_action_input(MenuAction::Back), GameInput::BACK_MENU);
  EXPECT_EQ(get_menu_action_input(MenuAction::TabRight), GameInput::TAB_RIGHT_MENU);
  // COUNT serves as the answer for an action that has no input, so callers must not use it as a
  // binding index.
  EXPECT_EQ(get_menu_action_input(MenuAction::None), GameInput::COUNT);
  // 105 and 109 are the neighbours of the accepted range 106 to 108 and guard both of its ends.
  for (int sc : {105, 109}) EXPECT_FALSE(is_menu_key_scancode(sc)) << sc;
  for (int sc : {106, 107, 108}) EXPECT_TRUE(is_menu_key_scancode(sc)) << sc;
}

// Provides one context with an autofocus button, an element with the id "window" and a key log fed
// from the document. The context is created but not shown, so a test can set hooks or flags first
// and then call show_context itself.
class Pump : public uitest::RuntimeFixture {
protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    ctx = create_context();
    ctx.open();
    button = ctx.create_element<Button>(ctx.get_root_element(), "Go");
    // The pump gives this button focus when navigation input arrives while nothing has it.
    ctx.set_autofocus_element(button);
    window = ctx.create_element<Element>(ctx.get_root_element());
    // The pump marks mouse mode as an attribute on the element with this id, which the mouse mode
    // test reads back.
    window->set_id("window");
    ctx.close();
    // Listening at the document logs a key whichever element has focus.
    engine::add_event_callback(*ctx.get_document(), "keydown",
                               [this](engine::Event& e) { keys.push_back(e.get_int("key_identifier")); }, true);
  }
  void TearDown() override {
    keys.clear();
    RuntimeFixture::TearDown();
  }
  void push(const SDL_Event& e) { queue_event(e); }
  // Creates a controller profile, makes it player 0's and binds one input in slot 0. The returned
  // index lets a test add further bindings to the same profile.
  int controller_profile_with(GameInput input, InputType type, int id) {
    const int p = tarvoinput::add_input_profile("test_pad", "Test pad", InputDevice::Controller, false);
    tarvoinput::set_player_profile_index(0, p, InputDevice::Controller);
    tarvoinput::set_input_binding(p, input, 0, tarvoinput::InputField{type, id});
    return p;
  }

  ContextId ctx;
  Button* button = nullptr;
  Element* window = nullptr;
  std::vector<int> keys;
};

TEST_F(Pump, HeldStickRepeatsAfterHalfASecondThenEvery50ms) {
  show_context(ctx);
  push(stick(SDL_CONTROLLER_AXIS_LEFTX, 0.3f));
  frame();
  EXPECT_TRUE(keys.empty()) << "0.3 of the range does nothing";
  push(stick(SDL_CONTROLLER_AXIS_LEFTX, 0.9f));
  frame();
  EXPECT_EQ(keys, (std::vector<int>{ki::KI_RIGHT}));
  // Counted from the first key: nothing at 499 ms, the second key at 500, nothing at 549, the
  // third at 550, the fourth at 600. The jump to 800 leaves four repeats due (650, 700, 750, 800);
  // that frame sends one and the next frame sends another without any time passing.
  struct Step {
    std::int64_t advance_ms;
    std::size_t keys_after;
  };
    // After a long frame the repeats catch up, one per frame.
  const Step steps[] = {{499, 1}, {1, 2}, {49, 2}, {1, 3}, {50, 4}, {200, 5}, {0, 6}};
  for (const Step& s : steps) {
    now_ms += s.advance_ms;
    push(stick(SDL_CONTROLLER_AXIS_LEFTX, 0.95f));  // still held: no new key
    frame();
    EXPECT_EQ(keys.size(), s.keys_after) << "after +" << s.advance_ms;
  }
  // Repeats for 750 and 800 ms are still owed at this point, so letting go has to drop those as
  // well as stop new ones.
  push(stick(SDL_CONTROLLER_AXIS_LEFTX, -0.1f));
  frame();
  now_ms += 1000;
  frame();
  EXPECT_EQ(keys.size(), 6u) << "released under 0.15: repeat stops";
  // Up is the negative direction of the Y axis in SDL.
  push(stick(SDL_CONTROLLER_AXIS_LEFTY, -0.8f));
  frame();
  EXPECT_EQ(keys.back(), ki::KI_UP);
}

TEST_F(Pump, MouseModeSwitchesByDistanceAndDevice) {
  show_context(ctx);
  push(key_down(SDL_SCANCODE_A, SDLK_a));
  frame();
  EXPECT_FALSE(is_mouse_active());
  EXPECT_FALSE(window->base()->has_attribute("mouse-active"));
  push(mouse_motion(60, 60));  // about 85 px from the remembered (0, 0)
  frame();
  EXPECT_FALSE(is_mouse_active());
  // This is 100 px from (0, 0) but only about 72 px from the last position (60, 60). Since 85 px
  // was not enough above, the distance must be measured from the remembered point, which small
  // motions do not move.
  push(mouse_motion(100, 0));
  frame();
  EXPECT_TRUE(is_mouse_active());
  EXPECT_TRUE(window->base()->has_attribute("mouse-active"));
  EXPECT_TRUE(get_ui_state()->mouse_mode_changed);
  frame();
  EXPECT_FALSE(get_ui_state()->mouse_mode_changed) << "set for one frame only";

  // After controller use, motion never switches; a press does.
  push(button_down(SDL_CONTROLLER_BUTTON_A));
  frame();
  EXPECT_FALSE(is_mouse_active());
  EXPECT_TRUE(is_controller_navigation_active());
  // Far beyond the distance that switched the mode after keyboard use, so here the device used
  // last decides.
  push(mouse_motion(900, 700));
  frame();
  EXPECT_FALSE(is_mouse_active());
  push(mouse_down(5, 5));
  frame();
  EXPECT_TRUE(is_mouse_active());
  EXPECT_FALSE(is_controller_navigation_active());
}

TEST_F(Pump, NavigationInputFocusesTheAutofocusTarget) {
  show_context(ctx);
  frame();
  engine::Context& ec = *get_ui_state()->context;
  // Showing the context may already have focused the button; blurring it first ties the focus seen
  // below to the key press.
  engine::blur_element(*button->base());
  // Shift names no direction, so the button cannot have gained focus by an ordinary move through
  // the document.
  push(key_down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
  frame();
  EXPECT_EQ(ec.focus_element(), button->base());
  // The mouse becoming active blurs it again.
  push(mouse_down(1, 1));
  frame();
  EXPECT_NE(ec.focus_element(), button->base());
}

TEST_F(Pump, ControllerButtonsNavigateByTheirMenuBindings) {
  const int p = controller_profile_with(GameInput::BACK_MENU, InputType::ControllerDigital, SDL_CONTROLLER_BUTTON_B);
  // The number is that of the X button but the type is Keyboard, so the lookup has to compare the
  // type as well as the number.
  tarvoinput::set_input_binding(p, GameInput::APPLY_MENU, 0, tarvoinput::InputField{InputType::Keyboard, SDL_CONTROLLER_BUTTON_X});
  EXPECT_EQ(controller_button_navigation_key(SDL_CONTROLLER_BUTTON_B), SDLK_F15);
  EXPECT_EQ(controller_button_navigation_key(SDL_CONTROLLER_BUTTON_DPAD_UP), SDLK_UP);
  EXPECT_EQ(controller_button_navigation_key(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), SDLK_RIGHT);
  EXPECT_EQ(controller_button_navigation_key(SDL_CONTROLLER_BUTTON_X), 0) << "a key binding names no button";

  show_context(ctx);
  push(button_down(SDL_CONTROLLER_BUTTON_B));
  frame();
  EXPECT_EQ(keys, (std::vector<int>{ki::KI_F15}));
  push(button_up(SDL_CONTROLLER_BUTTON_B));
  // Ten times the delay before the first repeat, so a button still counted as held would show up
  // here.
  now_ms += 5000;
  frame();
  EXPECT_EQ(keys.size(), 1u) << "released: no repeat";
}

TEST_F(Pump, EscapeDuringPlayOpensTheConfigModal) {
  ContextId modal = create_context();
  int opened = 0;
  // The pump reaches the config page through these hooks, so the test can count the openings and
  // show a plain context in place of the real page.
  UiPageHooks hooks;
  hooks.get_config_modal_context = [&] { return modal; };
  hooks.open_config_modal = [&] {
    ++opened;
    show_context(modal);
  };
  set_ui_page_hooks(hooks);
  push(key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
  frame();
  EXPECT_EQ(opened, 0) << "no game runs";

  // The same key now counts as a request to open the page, because the game status says a game is
  // running.
  tarvo::game_status.store(tarvo::game_status_start);
  push(key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
  frame();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(is_context_shown(modal));
  // The decision rests on what was shown when the frame began; the key does not open the page a
  // second time.
  push(key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
  frame();
  EXPECT_EQ(opened, 1) << "already open at frame start: Escape only reaches the document";

  // The toggle button opens it too, even while UI input is suspended.
  hide_context(modal);
  // In single-player mode the toggle binding is looked up in the single-player controller profile,
  // so both profiles have to be registered before the binding is set.
  tarvoinput::set_single_player_mode(true);
  const int kb = tarvoinput::add_input_profile("keyboard_sp", "Keyboard (SP)", InputDevice::Keyboard, false);
  const int pad = tarvoinput::add_input_profile("controller_sp", "Controller (SP)", InputDevice::Controller, false);
  tarvoinput::set_sp_profile_indices(kb, pad);
  const int sp = tarvoinput::get_sp_controller_profile_index();
  ASSERT_GE(sp, 0);
  // Bound in slot 1 rather than slot 0, so the pump has to search beyond the first binding.
  tarvoinput::set_input_binding(sp, GameInput::TOGGLE_MENU, 1,
                                tarvoinput::InputField{InputType::ControllerDigital, SDL_CONTROLLER_BUTTON_BACK});
  tarvoinput::start_scanning_input(0, GameInput::A, 0, InputDevice::Keyboard);
  push(button_down(SDL_CONTROLLER_BUTTON_BACK));
  frame();
  // Scanning is state shared beyond this test and is ended before the fixture goes away.
  tarvoinput::cancel_scanning_input();
  EXPECT_EQ(opened, 2);
}

TEST_F(Pump, AControllerWithoutAProfileIsSkippedDuringPlay) {
  ContextId modal = create_context();
  int opened = 0;
  UiPageHooks hooks;
  hooks.get_config_modal_context = [&] { return modal; };
  hooks.open_config_modal = [&] { ++opened; };
  set_ui_page_hooks(hooks);
  // Outside single-player mode the profile depends on the controller the event names, which is
  // what makes the unknown id below matter.
  tarvoinput::set_single_player_mode(false);
  tarvo::game_status.store(tarvo::game_status_start);
  // No controller with this instance id is open, so it has no profile (-1).
  SDL_Event e = button_down(SDL_CONTROLLER_BUTTON_BACK);
  e.cbutton.which = 4242;
  push(e);
  frame();
  // The profile index of -1 must lead to the event being passed over, not to a lookup of its
  // bindings.
  EXPECT_EQ(opened, 0);
}

TEST_F(Pump, F8TogglesTheDebugViewOnlyInDebugMode) {
  bool debug = false;
  UiPageHooks hooks;
  // Captures the flag by reference, so changing the local takes effect at the next key without
  // setting the hooks again.
  hooks.get_debug_mode = [&] { return debug; };
  set_ui_page_hooks(hooks);
  show_context(ctx);
  engine::Context& ec = *get_ui_state()->context;
  push(key_down(SDL_SCANCODE_F8, SDLK_F8));
  frame();
  EXPECT_FALSE(engine::is_debug_view_visible(ec));
  debug = true;
  push(key_down(SDL_SCANCODE_F8, SDLK_F8));
  frame();
  EXPECT_TRUE(engine::is_debug_view_visible(ec));
  push(key_down(SDL_SCANCODE_F8, SDLK_F8));
  frame();
  EXPECT_FALSE(engine::is_debug_view_visible(ec));
}

TEST_F(Pump, InputReachesOnlyCapturingContexts) {
  // The context is shown but does not capture, which has to be enough to keep keys away from its
  // document.
  ctx.set_captures_input(false);
  show_context(ctx);
  push(key_down(SDL_SCANCODE_DOWN, SDLK_DOWN));
  frame();
  EXPECT_TRUE(keys.empty());
  EXPECT_FALSE(is_context_capturing_input());
  ctx.set_captures_input(true);
  push(key_down(SDL_SCANCODE_DOWN, SDLK_DOWN));
  frame();
  // Exactly one entry: the key pressed while the context did not capture was dropped, not held
  // back for later.
  EXPECT_EQ(keys, (std::vector<int>{ki::KI_DOWN}));
}

TEST_F(Pump, ActivateMouseInputBlursTheTopContext) {
  show_context(ctx);
  push(key_down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
  frame();
  engine::Context& ec = *get_ui_state()->context;
  ASSERT_EQ(ec.focus_element(), button->base());
  // Called directly and checked without a frame, so both the mode and the blur have to take effect
  // at once.
  activate_mouse_input();
  EXPECT_TRUE(is_mouse_active());
  EXPECT_NE(ec.focus_element(), button->base());
}

}  // namespace

#include "tarvoui/system_interface.hpp"

namespace {
TEST(SystemInterface, CursorNamesAndClock) {
  using S = tarvoui::SystemInterface_SDL;
  struct Case {
    const char* name;
    int cursor;
  };
  // An empty name counts as the default cursor, while an unknown one gives -1. The last row stops
  // one letter short of "rmlui-scroll", so a partial match of that name must not select the move
  // cursor.
  const Case cases[] = {{"", S::Default},      {"arrow", S::Default},   {"move", S::Move},
                        {"pointer", S::Pointer}, {"resize", S::Resize}, {"cross", S::Cross},
                        {"text", S::Text},     {"unavailable", S::Unavailable}, {"rmlui-scroll-idle", S::Move},
                        {"help", -1},          {"rmlui-scrol", -1}};
  for (const Case& c : cases) EXPECT_EQ(S::cursor_for_name(c.name), c.cursor) << c.name;
  S system;
  system.set_mouse_cursor("help");  // changes nothing, and needs no window
  const double a = system.elapsed_time();
  const double b = system.elapsed_time();
  EXPECT_GE(a, 0.0);
  // Two readings may fall on the same tick, so equal values are accepted; only going backwards is
  // an error.
  EXPECT_GE(b, a);
}
}  // namespace

namespace {
using namespace tarvoui;

// Updates may hide other shown contexts; those are not opened afterwards in the same frame.
class UpdateHides : public uitest::RuntimeFixture {};

// Counts Update events in an integer owned by the test, which shows whether its context's updates
// ran in a frame.
struct Counter : Element {
  Counter(ResourceId id, Element* parent, int* updates) : Element(id, parent), updates(updates) {}
  void process_event(const Event& e) override {
    if (e.type == EventType::Update) ++*updates;
  }
  int* updates;
};

// Hides another context from within its own first Update, then clears the pointer so that later
// updates leave the contexts alone.
struct Hider : Element {
  Hider(ResourceId id, Element* parent, ContextId* victim) : Element(id, parent), victim(victim) {}
  void process_event(const Event& e) override {
    if (e.type == EventType::Update && victim != nullptr) {
      hide_context(*victim);
      victim = nullptr;
    }
  }
  ContextId* victim;
};

TEST_F(UpdateHides, AHiddenContextIsSkipped) {
  int top_updates = 0;
  ContextId top = create_context();
  top.open();
  top.create_element<Counter>(top.get_root_element(), &top_updates);
  top.close();
  ContextId bottom = create_context();
  bottom.open();
  bottom.create_element<Hider>(bottom.get_root_element(), &top);
  bottom.close();
  // The order matters: bottom is shown first and updated first, so it hides top before top's turn
  // comes. Updating top first would already have counted one.
  show_context(bottom);
  show_context(top);
  frame();
  EXPECT_FALSE(is_context_shown(top));
  EXPECT_TRUE(is_context_shown(bottom));
  EXPECT_EQ(top_updates, 0) << "hidden during the pass: its updates wait until it is shown again";
}

TEST(SdlInputEvents, KeypadEnterIsTheNumpadEnterKey) {
  engine::Context ctx("t", {100, 100});
  engine::Document* doc = ctx.create_document("body");
  doc->show();
  std::vector<std::string> seen;
  engine::add_event_callback(*doc, "keydown", [&](engine::Event& e) {
    seen.push_back("key " + std::to_string(e.get_int("key_identifier")));
  });
  // Zeroed, so apart from the event type the key symbol is the only thing the conversion has to go
  // on.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_KP_ENTER;
  process_sdl_event(ctx, e);
  // Guards the index on the next line: with no keydown the log would be empty.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], "key " + std::to_string(engine::input::KI_NUMPADENTER));
}
}  // namespace
