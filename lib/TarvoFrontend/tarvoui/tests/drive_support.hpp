#pragma once
// Drives widgets the way the UI frame does: engine mouse, key and text input with no context
// open, then the context's pending updates; controller buttons go through the event pump's
// button-to-key mapping.

#include <SDL.h>

#include "tarvoui/element.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/event_pump.hpp"
#include "ui_test_support.hpp"

namespace uitest {

class DriveFixture : public OpenContextFixture {
protected:
  void SetUp() override {
    OpenContextFixture::SetUp();
    // Registers the engine's own element kinds (text fields, selects, images).
    tarvoui::engine::initialise();
  }
  // Applies queued texts first so that the boxes measured are the final ones.
  void relayout() {
    ctx.process_updates();
    ctx.close();
    layout(ctx);
    ctx.open();
    ctx.process_updates();
  }
  template <typename F>
  void outside(F&& f) {
    ctx.close();
    f();
    engine_->update();
    ctx.open();
    ctx.process_updates();
  }
  void move(float x, float y) {
    outside([&] { tarvoui::engine::process_mouse_move(*engine_, x, y, 0); });
  }
  void press(float x, float y) {
    move(x, y);
    outside([&] { tarvoui::engine::process_mouse_button_down(*engine_, 0, 0); });
  }
  void release() {
    outside([&] { tarvoui::engine::process_mouse_button_up(*engine_, 0, 0); });
  }
  void click(float x, float y) {
    press(x, y);
    release();
  }
  // Centre of an element's border box.
  void click_centre(const tarvoui::Element* e) {
    click(e->get_absolute_left() + e->get_client_width() / 2, e->get_absolute_top() + e->get_client_height() / 2);
  }
  void key(int key) {
    outside([&] { tarvoui::engine::process_key_down(*engine_, static_cast<tarvoui::engine::input::KeyIdentifier>(key), 0); });
  }
  void text(const char* utf8) {
    outside([&] { tarvoui::engine::process_text_input(*engine_, utf8); });
  }
  // A controller button as the event pump turns it into a navigation key.
  void button(int sdl_button) {
    const SDL_Keycode k = tarvoui::controller_button_navigation_key(sdl_button);
    ASSERT_NE(k, 0);
    key(tarvoui::navigation_key_identifier(k));
  }
  tarvoui::engine::Element* focused() { return engine_->focus_element(); }
};

}  // namespace uitest
