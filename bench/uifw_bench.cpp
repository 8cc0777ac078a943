// Resource lookups by handle and switching a state style on a row of a settings page.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tarvoui/engine/context.hpp"
#include "tarvoui/ui_context.hpp"

namespace {

using namespace tarvoui;

// Creates 1000 elements outside the timing and keeps only their ids, so the loop measures
// get_resource() alone.
static void BM_HandleLookup(benchmark::State& state) {
  engine::Context engine("bench", {1280, 720});
  set_ui_engine_context(&engine);
  ContextId ctx = create_context();
  ctx.open();
  std::vector<ResourceId> ids;
  for (int i = 0; i < 1000; ++i) ids.push_back(ctx.create_element<Element>(ctx.get_root_element())->get_resource_id());
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ContextId::get_resource(ids[i]));
    // Walks through all the ids in turn and wraps from 999 to 0, rather than asking for the same
    // one each time.
    i = (i + 1) % ids.size();
  }
  ctx.close();
  // The contexts go first, while the engine they were created under is still set and alive; the
  // engine is a local that ends with this function.
  destroy_all_contexts();
  set_ui_engine_context(nullptr);
}
BENCHMARK(BM_HandleLookup);

static void BM_StateStyleToggle(benchmark::State& state) {
  engine::Context engine("bench", {1280, 720});
  set_ui_engine_context(&engine);
  ContextId ctx = create_context();
  ctx.open();
  Element* row = ctx.create_element<Element>(ctx.get_root_element());
  row->set_padding(8, Unit::Dp);
  row->set_background_color_theme(ThemeColor::Background2);
  Style* hover = ctx.create_style();
  hover->set_background_color_theme(ThemeColor::PrimaryA20);
  hover->set_border_color_theme(ThemeColor::Primary);
  Style* focus = ctx.create_style();
  focus->set_border_color_theme(ThemeColor::Secondary);
  row->add_style(hover, "hover");
  row->add_style(focus, "focus");
  bool on = false;
  for (auto _ : state) {
    // Flipping the flag makes every call a real change, alternately switching the hover style on
    // and off. The focus style is attached but never enabled.
    on = !on;
    row->set_style_enabled("hover", on);
  }
  ctx.close();
  destroy_all_contexts();
  set_ui_engine_context(nullptr);
}
BENCHMARK(BM_StateStyleToggle);

}  // namespace

BENCHMARK_MAIN();
