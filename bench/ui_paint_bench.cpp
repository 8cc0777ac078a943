// Painting and input over a document shaped like a settings page (about 450 elements) with
// real FreeType fonts: building one frame's geometry, rasterising it on the CPU, and the hit
// test and hover update of one mouse move.

#include <benchmark/benchmark.h>

#include <string>

#include "ui_settings_page.hpp"

#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/engine/events.hpp"
#include "tarvoui/engine/paint.hpp"

using namespace tarvoui::engine;

namespace {

// Lengths in dp are scaled by the ratio that Page sets, so a 56dp row is at least about 37 pixels
// high.
const char* kSheet = R"(
body { display: block; width: 100%; height: 100%; font-family: "DejaVu Sans"; font-size: 20dp; line-height: 20dp; color: #f2f2f2; background-color: #101018; }
div { display: block; }
* { box-sizing: border-box; }
.page { display: flex; flex-direction: column; width: 100%; height: 100%; padding: 16dp; }
.header, .footer { display: flex; flex-direction: row; align-items: center; height: 64dp; flex: 0 0 auto; padding: 0 16dp; border: 1.1dp #ffffff33; border-radius: 16dp; }
.tab { padding: 8dp 16dp; margin-right: 8dp; font-size: 18dp; text-transform: uppercase; tab-index: auto; }
.body { display: flex; flex-direction: column; flex: 1 1 100%; overflow-y: auto; margin: 16dp 0; }
.row { display: flex; flex-direction: row; align-items: center; padding: 8dp 16dp; min-height: 56dp; }
.row:hover { background-color: #b6c2dd1a; }
.label { flex: 1 1 auto; }
.desc { color: #cccccc; font-size: 16dp; width: 40%; }
.choices { display: flex; flex-direction: row; column-gap: 8dp; }
.choice { padding: 4dp 12dp; border: 1.1dp #ffffff33; border-radius: 8dp; tab-index: auto; }
.choice.on { background-color: #1d5de2; }
.button { padding: 8dp 24dp; border: 1.1dp #ffffff4d; border-radius: 12dp; }
)";

// No footer spacer is asked for, as the sheet above has no rule for one.
std::string settings_markup() { return tarvo_bench::settings_markup(false); }

// Counts what a GPU back-end would be handed, without drawing.
class CountingRender final : public RenderInterface {
public:
  // Adds to running totals; a caller that wants the figures of a single frame has to zero them
  // first.
  void render_geometry(std::span<const Vertex> v, std::span<const int> i, TextureHandle, float, float) override {
    vertices += v.size();
    indices += i.size();
  }
  void enable_scissor_region(bool) override {}
  void set_scissor_region(int, int, int, int) override {}
  // Every file texture gets handle 1 and a size of 1 x 1. Generated textures count up from 2, so
  // the two kinds never share a handle.
  bool load_texture(TextureHandle& h, int& w, int& hh, const std::string&) override { h = 1; w = hh = 1; return true; }
  bool generate_texture(TextureHandle& h, std::span<const std::uint8_t>, int, int) override { h = next++; return true; }
  void release_texture(TextureHandle) override {}
  void set_transform(const Matrix4*) override {}
  std::size_t vertices = 0, indices = 0;
  TextureHandle next = 2;
};

// Sets up the engine around a renderer it does not own. The renderer must outlive the page, which
// is why each benchmark declares it first.
struct Page {
  FontEngine fonts;
  Context ctx{"bench", {1280, 720}};
  Document* doc;
  // The render interface is set before initialise(), and the fonts and pixel ratio before the
  // document is built. The closing update() leaves the page laid out before any timing starts.
  explicit Page(RenderInterface& render) {
    set_render_interface(&render);
    initialise();
    fonts.load_face(std::string(TARVO_BENCH_FONT_DIR) + "/DejaVuSans.ttf");
    ctx.set_font_metrics(&fonts);
    // One dp is 720 / 1080, or two thirds of a pixel, so the page keeps the proportions of a
    // 1080-line layout.
    ctx.set_density_independent_pixel_ratio(720.0f / 1080.0f);
    doc = ctx.create_document();
    doc->set_style_sheet(StyleSheet::parse(kSheet));
    doc->set_inner_markup(settings_markup());
    doc->show();
    ctx.update();
  }
  // Runs while the members are still alive, so the context lets go of the fonts before either is
  // destroyed.
  ~Page() {
    ctx.set_font_metrics(nullptr);
    shutdown();
  }
};

// Measures the building of geometry alone, since CountingRender only adds up sizes.
void BM_SettingsPagePaintGeometry(benchmark::State& state) {
  CountingRender render;
  Page p(render);
  render_context(p.ctx, render); // warm the glyph atlas
  for (auto _ : state) {
    // Without this reset the counter reported at the end would be the sum over all iterations
    // instead of one frame's vertices.
    render.vertices = 0;
    render_context(p.ctx, render);
    benchmark::DoNotOptimize(render.vertices);
  }
  state.counters["vertices"] = static_cast<double>(render.vertices);
}
BENCHMARK(BM_SettingsPagePaintGeometry)->Unit(benchmark::kMicrosecond);

void BM_SettingsPageCpuRaster(benchmark::State& state) {
  CpuRenderer render(1280, 720);
  Page p(render);
  for (auto _ : state) {
    // The clear is part of the timed frame; without it each frame would be drawn over the one
    // before.
    render.clear({0, 0, 0, 255});
    render_context(p.ctx, render);
    benchmark::DoNotOptimize(render.target().pixels.data());
  }
}
BENCHMARK(BM_SettingsPageCpuRaster)->Unit(benchmark::kMillisecond);

void BM_SettingsPageMouseMove(benchmark::State& state) {
  CountingRender render;
  Page p(render);
  float y = 100;
  for (auto _ : state) {
    // Moves down the middle of the window in steps of 7: 107, 114 and so on to 604, which is above
    // 600, so the next position is 100. The pointer thus keeps crossing rows instead of resting on
    // one.
    y = y > 600 ? 100 : y + 7;
    process_mouse_move(p.ctx, 640, y, 0);
  }
}
BENCHMARK(BM_SettingsPageMouseMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
