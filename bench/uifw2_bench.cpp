// The UI event queue (main thread to UI frame) and one UI frame that drains a burst of input
// into a shown context and draws it through the CPU rasteriser.
#include <benchmark/benchmark.h>

#include <memory>

#include "tarvoui/elements/button.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/ui_context.hpp"
#include "tarvoui/ui_events.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace {

using namespace tarvoui;

void BM_QueueAndDrainEvent(benchmark::State& state) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  SDL_Event out;
  for (auto _ : state) {
    queue_event(e);
    benchmark::DoNotOptimize(try_dequeue_event(out));
  }
}
BENCHMARK(BM_QueueAndDrainEvent);

struct Backend final : UiRenderBackend {
  engine::CpuRenderer cpu{320, 180};
  engine::RenderInterface& render_interface() override { return cpu; }
  void start(void*, int, int) override { cpu.clear({0, 0, 0, 255}); }
  void end(void*, void*) override {}
  void update_device(void*, void*) override {}
};

// One frame with 64 mouse motions queued, over a context holding a row of buttons.
void BM_FrameWithInputBurst(benchmark::State& state) {
  register_primary_font("fonts/bench-none.ttf", "Bench");
  set_message_box_shower([](std::string_view) {});
  set_render_backend_factory([](void*, void*) { return std::make_unique<Backend>(); });
  ui_init(nullptr, nullptr);
  ContextId ctx = create_context();
  ctx.open();
  for (int i = 0; i < 8; ++i) ctx.create_element<Button>(ctx.get_root_element(), "Button");
  ctx.close();
  show_context(ctx);
  int x = 0;
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) {
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.x = (x++ * 7) % 320;
      e.motion.y = (x * 3) % 180;
      queue_event(e);
    }
    ui_frame(nullptr, {nullptr, 320, 180});
  }
  ui_shutdown();
  set_message_box_shower(nullptr);
}
BENCHMARK(BM_FrameWithInputBurst)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
