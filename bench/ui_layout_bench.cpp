// Full restyle and layout of a document shaped like a settings page: a header with tabs,
// a scrolling body of option rows (label, description, a row of choice buttons) and a
// footer. About 450 elements.

#include <benchmark/benchmark.h>

#include <string>

#include "ui_settings_page.hpp"

#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/font_engine.hpp"
#include "tarvoui/engine/layout.hpp"

using namespace tarvoui::engine;

namespace {

const char* kSheet = R"(
body { display: block; width: 100%; height: 100%; font-size: 20dp; line-height: 20dp; color: #f2f2f2; }
div, p, h1 { display: block; }
*, *:before, *:after { box-sizing: border-box; }
scrollbarvertical { width: 12dp; }
.page { display: flex; flex-direction: column; width: 100%; height: 100%; padding: 16dp; }
.header, .footer { display: flex; flex-direction: row; align-items: center; height: 64dp; flex: 0 0 auto; padding: 0 16dp; border: 1.1dp #ffffff33; border-radius: 16dp; }
.tab { padding: 8dp 16dp; margin-right: 8dp; font-size: 18dp; letter-spacing: 2.52dp; text-transform: uppercase; }
.tab:hover { background-color: #1d5de233; }
.body { display: flex; flex-direction: column; flex: 1 1 100%; overflow-y: auto; margin: 16dp 0; }
.row { display: flex; flex-direction: row; align-items: center; padding: 8dp 16dp; min-height: 56dp; }
.row:hover { background-color: #b6c2dd1a; }
.label { flex: 1 1 auto; }
.desc { color: #cccccc; font-size: 16dp; width: 40%; white-space: normal; }
.choices { display: flex; flex-direction: row; column-gap: 8dp; }
.choice { padding: 4dp 12dp; border: 1.1dp #ffffff33; border-radius: 8dp; }
.choice.on { background-color: #1d5de2; }
.spacer { flex-grow: 1; }
.button { padding: 8dp 24dp; border: 1.1dp #ffffff4d; }
)";

std::string settings_markup(int rows = 40) { return tarvo_bench::settings_markup(true, rows); }

struct Page {
  FixedFontMetrics metrics{0.55f};
  Context ctx{"bench", {1920, 1080}};
  Document* doc;
  explicit Page(FontMetrics* fonts = nullptr, int rows = 40) {
    ctx.set_font_metrics(fonts ? fonts : &metrics);
    doc = ctx.create_document();
    doc->set_style_sheet(StyleSheet::parse(kSheet));
    doc->set_inner_markup(settings_markup(rows));
    doc->show();
    ctx.update();
  }
};

void BM_SettingsPageStyleAndLayout(benchmark::State& state) {
  Page p;
  for (auto _ : state) {
    p.ctx.invalidate_all();
    p.ctx.update();
    benchmark::DoNotOptimize(p.doc->box().size);
  }
}
BENCHMARK(BM_SettingsPageStyleAndLayout)->Unit(benchmark::kMicrosecond);

void BM_SettingsPageLayoutOnly(benchmark::State& state) {
  Page p;
  for (auto _ : state) {
    layout_document(*p.doc, p.ctx.dimensions(), p.ctx.font_metrics());
    benchmark::DoNotOptimize(p.doc->box().size);
  }
}
BENCHMARK(BM_SettingsPageLayoutOnly)->Unit(benchmark::kMicrosecond);

// Hover on and off one row and an update, with 40 and 400 rows: the cost should not grow with
// the document, only with what the row's change can affect (the row and its descendants).
void BM_SettingsPageHoverRestyle(benchmark::State& state) {
  Page p(nullptr, static_cast<int>(state.range(0)));
  Element* body = p.doc->get_element_by_id("body");
  std::size_t i = 0;
  for (auto _ : state) {
    Element* row = body->child(i % body->child_count());
    row->set_pseudo_class("hover", true);
    p.ctx.update();
    row->set_pseudo_class("hover", false);
    ++i;
  }
}
BENCHMARK(BM_SettingsPageHoverRestyle)->Arg(40)->Arg(400)->Unit(benchmark::kMicrosecond);

// The same page measured with real FreeType faces (skipped when the font is missing).
void BM_SettingsPageLayoutFreeType(benchmark::State& state) {
  static FontEngine fonts;
  static const bool loaded = fonts.load_face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false, std::string("chiaro"));
  if (!loaded) {
    state.SkipWithError("DejaVuSans.ttf not found");
    return;
  }
  Page p(&fonts);
  for (auto _ : state) {
    layout_document(*p.doc, p.ctx.dimensions(), p.ctx.font_metrics());
    benchmark::DoNotOptimize(p.doc->box().size);
  }
}
BENCHMARK(BM_SettingsPageLayoutFreeType)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
