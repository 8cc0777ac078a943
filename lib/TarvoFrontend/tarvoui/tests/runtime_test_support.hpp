/*
 * The fixture brings the runtime up before each test and puts the process-wide state it touched
 * back afterwards, so tests can run one after another in one process. During a test, events built
 * by the helpers go into the UI queue, frame() runs one UI frame, and the outcome is read from the
 * recorded messages, the backend's counters or its pixels.
 */
#pragma once
// A started UI runtime drawing through the engine's CPU rasteriser, with the message box,
// the page hooks and the repeat clock under the test's control.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/runtime_state.hpp"
#include "tarvoinput/testing.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/event_pump.hpp"
#include "tarvoui/ui_events.hpp"
#include "tarvoui/ui_pages.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace uitest {

struct CpuBackend final : tarvoui::UiRenderBackend {
  CpuBackend() : cpu(64, 64) {}
  tarvoui::engine::RenderInterface& render_interface() override { return cpu; }
  void start(void*, int width, int height) override {
    ++starts;
    cpu.resize(width, height);
    // Opaque black on each start, so a pixel that nothing covers reads 0 in its colour channels.
    cpu.clear({0, 0, 0, 255});
  }
  void end(void*, void*) override { ++ends; }
  void update_device(void*, void* device) override { devices.push_back(device); }
  tarvoui::engine::CpuRenderer cpu;
  int starts = 0;
  int ends = 0;
  std::vector<void*> devices;
};

class RuntimeFixture : public ::testing::Test {
protected:
  void SetUp() override {
    tarvoinput::testing::reset_input_state();
    tarvoui::set_ui_engine_context(nullptr);
    tarvoui::register_primary_font("fonts/missing-test-font.ttf", "TestFamily");
    tarvoui::set_message_box_shower([this](std::string_view text) { messages.emplace_back(text); });
    tarvoui::set_render_backend_factory([this](void*, void*) {
      auto b = std::make_unique<CpuBackend>();
      // Ownership goes to the caller of the factory; the fixture keeps only a raw pointer for
      // looking at counters and pixels.
      backend = b.get();
      return b;
    });
    // Read through the fixture at each call, so a test moves time on by assigning now_ms.
    tarvoui::set_frame_clock([this] { return now_ms; });
    tarvoui::ui_init(nullptr, nullptr);
    messages.clear();  // the missing program style sheet is reported at start-up
    // Events that an earlier test left in the queue must not reach this one's first frame.
    drain_events();
  }
  void TearDown() override {
    // ADD_FAILURE does not return, so the shutdown and resets below still run; the hooks and
    // lambdas capture the fixture and must not outlive it.
    if (tarvoui::ContextId::close_current().slot_id != tarvoui::handle_none) ADD_FAILURE() << "a context was left open";
    tarvoui::ui_shutdown();
    tarvoui::set_ui_page_hooks({});
    tarvoui::set_message_box_shower(nullptr);
    tarvoui::set_frame_clock(nullptr);
    tarvoui::take_queued_ui_callbacks();
    tarvo::game_status.store(tarvo::game_status_none);
    tarvoinput::testing::reset_input_state();
  }
  static void drain_events() {
    SDL_Event e;
    while (tarvoui::try_dequeue_event(e)) {
    }
  }
  void frame(int w = 64, int h = 64) { tarvoui::ui_frame(nullptr, {nullptr, w, h}); }

  CpuBackend* backend = nullptr;
  std::vector<std::string> messages;
  std::int64_t now_ms = 1000;
};

inline SDL_Event key_down(SDL_Scancode sc, SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = key;
  return e;
}
inline SDL_Event mouse_motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}
inline SDL_Event mouse_down(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}
inline SDL_Event stick(int axis, float fraction) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = static_cast<Uint8>(axis);
  // The fraction must stay within -1 to 1 to fit Sint16: 1.0 gives 32767, -1.0 gives -32767, and
  // 0.5 is cut to 16383.
  e.caxis.value = static_cast<Sint16>(fraction * 32767.0f);
  return e;
}
inline SDL_Event button_down(int button) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.button = static_cast<Uint8>(button);
  return e;
}
inline SDL_Event button_up(int button) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONUP;
  e.cbutton.button = static_cast<Uint8>(button);
  return e;
}

}  // namespace uitest
