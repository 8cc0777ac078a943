// One launcher-like UI frame drawn by the UI's render back-end on lavapipe at 1280 x 720: an
// opaque background over the whole window, a title, a column of five rounded entries (one of
// them highlighted as the focused entry is) and a version line. A frame is the whole of it: the
// document's geometry built, the back-end's commands recorded, executed and waited for.
// - BM_LauncherFrame/0: every untextured draw handed a 1x1 white texture of its own, so that it
//   goes through the texture sample, the reference;
// - BM_LauncherFrame/1: the back-end as it is, untextured geometry through its colour-only shader.
// "over_reference" is the frame rate of /1 over that of /0 in the same run, "cpu_over_reference"
// the CPU time a frame of /0 takes over that of /1, counted over all of the process's threads
// (the software rasteriser's included), as the CPU column is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/paint.hpp"
#include "tarvoui/engine/style_sheet.hpp"
#include "tarvoui/render_interface_qx64.hpp"
#include "white_texel_backend.hpp"
#include "varne/vulkan/vulkan_backend.hpp"

namespace {

using namespace varne;
using tarvoui::RmlRenderInterface_QX64_impl;
using tarvoui::engine::TextureHandle;
using tarvoui::engine::Vertex;

constexpr std::uint32_t W = 1280, H = 720;

constexpr const char* sheet = R"(
body { display: block; width: 100%; height: 100%; font-family: "DejaVu Sans"; font-size: 20px; line-height: 24px;
       color: #c8c8d0; background-color: #121018; }
div { display: block; }
#title { position: absolute; top: 140px; left: 420px; width: 440px; text-align: center; font-size: 56px;
         line-height: 64px; font-weight: bold; color: #7c6cff; }
#entries { position: absolute; left: 440px; top: 320px; width: 400px; }
.entry { padding: 16px; margin-bottom: 8px; border-radius: 12px; text-align: center; background-color: #00000000; }
.entry.focused { background-color: #2a2636; color: #f0eef8; }
#version { position: absolute; left: 4px; bottom: 4px; font-size: 14px; line-height: 16px; }
)";
constexpr const char* markup =
    R"(<div id="title">Pond Panic</div><div id="entries">)"
    R"(<div class="entry">Load ROM</div><div class="entry focused">Start game</div>)"
    R"(<div class="entry">Setup controls</div><div class="entry">Settings</div><div class="entry">Exit</div></div>)"
    R"(<div id="version">v1.0.0</div>)";

using tarvoui::testing::WhiteTexelForUntextured;

// The device, a window-sized colour target standing in for the frame, and the back-end.
struct Rig {
  std::unique_ptr<RenderInterface> hardware;
  std::unique_ptr<RenderDevice> device;
  std::unique_ptr<RenderCommandQueue> queue;
  std::unique_ptr<RenderCommandList> list;
  std::unique_ptr<RenderCommandFence> fence;
  std::unique_ptr<RenderTexture> target;
  std::unique_ptr<RenderFramebuffer> framebuffer;
  std::unique_ptr<RmlRenderInterface_QX64_impl> backend;

  bool make() {
    hardware = createVulkanInterface();
    if (hardware == nullptr) return false;
    device = hardware->createDevice();
    if (device == nullptr) return false;
    queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    list = queue->createCommandList();
    fence = device->createCommandFence();
    target = device->createTexture(
        RenderTextureDesc::ColorTarget(W, H, device->getCapabilities().preferredSwapChainFormat));
    const RenderTexture* attachments[] = {target.get()};
    RenderFramebufferDesc fd;
    fd.colorAttachments = attachments;
    fd.colorAttachmentsCount = 1;
    framebuffer = device->createFramebuffer(fd);
    backend = std::make_unique<RmlRenderInterface_QX64_impl>(hardware.get(), device.get());
    return true;
  }
  ~Rig() {
    backend.reset();
    framebuffer.reset();
    target.reset();
    fence.reset();
    list.reset();
    queue.reset();
    device.reset();
  }

  template <typename Draw>
  void frame(Draw&& draw) {
    list->begin();
    RenderTextureBarrier toColour{target.get(), RenderTextureLayout::COLOR_WRITE};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColour, 1);
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor{0, 0, 0, 1});
    backend->start(list.get(), W, H);
    draw();
    backend->end(list.get(), framebuffer.get());
    list->end();
    const RenderCommandList* lists[] = {list.get()};
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
  }
};

std::map<std::string, double> g_reference_rate;  // frames per second of /0
std::map<std::string, double> g_reference_cpu;   // process CPU seconds per frame of /0

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_LauncherFrame(benchmark::State& state) {
  const bool colour_only = state.range(0) != 0;
  Rig rig;
  if (!rig.make()) {
    state.SkipWithError("no Vulkan device (run with lavapipe: VK_ICD_FILENAMES=.../lvp_icd.x86_64.json)");
    return;
  }
  WhiteTexelForUntextured through_texture(*rig.backend);
  tarvoui::engine::RenderInterface& render =
      colour_only ? static_cast<tarvoui::engine::RenderInterface&>(*rig.backend) : through_texture;

  using namespace tarvoui::engine;
  set_render_interface(&render);
  initialise();
  {
    FontEngine fonts;
    const std::string dir = TARVO_BENCH_FONT_DIR;
    if (!fonts.load_face(dir + "/DejaVuSans.ttf") || !fonts.load_face(dir + "/DejaVuSans-Bold.ttf")) {
      state.SkipWithError("the DejaVu fonts are missing");
    } else {
      Context ctx("launcher", {float(W), float(H)});
      ctx.set_font_metrics(&fonts);
      Document* d = ctx.create_document();
      d->set_style_sheet(StyleSheet::parse(sheet));
      d->set_inner_markup(markup);
      d->show();
      auto draw = [&] {
        ctx.update();
        render_context(ctx, render);
      };
      rig.frame(draw);  // glyph textures made and first used outside the timing
      const auto start = std::chrono::steady_clock::now();
      const double cpu_start = process_cpu_seconds();
      for (auto _ : state) rig.frame(draw);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double cpu = state.iterations() > 0 ? (process_cpu_seconds() - cpu_start) / double(state.iterations()) : 0;
      state.SetItemsProcessed(state.iterations());  // items_per_second: frames per second
      state.counters["draws"] = double(rig.backend->frame_draw_count());
      using Kind = RmlRenderInterface_QX64_impl::DrawKind;
      state.counters["colour_draws"] = double(rig.backend->frame_draw_count(Kind::colour) +
                                              rig.backend->frame_draw_count(Kind::opaque_colour));
      const double rate = seconds > 0 ? double(state.iterations()) / seconds : 0.0;
      if (!colour_only) {
        g_reference_rate["launcher"] = rate;
        g_reference_cpu["launcher"] = cpu;
      } else if (g_reference_rate.count("launcher") != 0 && g_reference_rate["launcher"] > 0 && cpu > 0) {
        state.counters["over_reference"] = rate / g_reference_rate["launcher"];
        state.counters["cpu_over_reference"] = g_reference_cpu["launcher"] / cpu;
      }
      release_all_textures();
      ctx.set_font_metrics(nullptr);
    }
  }
  shutdown();
}

BENCHMARK(BM_LauncherFrame)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
