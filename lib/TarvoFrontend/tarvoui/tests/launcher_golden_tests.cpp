// The launcher page as the program builds it, drawn through the engine's CPU rasteriser at
// 960 by 540 and compared with a stored image: title, centred entries, version corner.
#include <gtest/gtest.h>

#include <filesystem>

#include "golden_support.hpp"
#include "launcher_test_support.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/engine/font_engine.hpp"
#include "tarvoui/engine/paint.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace tarvoui;

class LauncherGolden : public uitest::UiFixture {};

TEST_F(LauncherGolden, DefaultPageMatchesTheGoldenImage) {
  engine::initialise();
  engine::FontEngine fonts;
  ASSERT_TRUE(fonts.load_face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  ASSERT_TRUE(fonts.load_face("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
  engine_->set_font_metrics(&fonts);
  engine_->set_dimensions({960, 540});
  engine_->set_density_independent_pixel_ratio(540.0f / 1080.0f);
  load_base_styles(std::filesystem::path(TARVOUI_TEST_ASSETS_DIR) / "tarvo.rcss");

  const tarvo::testing::TempFolder folder{"tarvoui-launcher-golden"};
  // The process's settings folder and registry go back as they were, however the test ends.
  struct Restore {
    const std::filesystem::path config = tarvo::get_config_path();
    ~Restore() {
      tarvo::testing::forget_registered_games();
      tarvo::set_config_path(config);
    }
  } const restore;
  tarvo::set_config_path(folder.path());  // no stored image: the first entry loads one
  tarvo::set_project_version({0, 1, 17, ""});
  programconfig::set_program_name("Marlow Drake: Pond Panic Tarvoed");
  // The page's game is the only one registered (the default page shows the first).
  tarvo::testing::forget_registered_games();
  uitest::register_test_game("golden.pond", "gp", "Marlow Drake: Pond Panic", "MARLOW DRAKE");
  reset_launcher();
  create_launcher();
  ContextId ctx = get_launcher_context();
  ctx.open();
  ctx.get_root_element()->set_font_family("DejaVu Sans");
  ctx.process_updates();
  ctx.close();
  layout(ctx);
  layout(ctx);

  engine::CpuRenderer render(960, 540);
  engine::set_render_interface(&render);
  render.clear({0, 0, 255, 255});
  engine::render_context(*engine_, render);
  engine::set_render_interface(nullptr);
  EXPECT_TRUE(uitest::matches_golden(render.target(), "launcher_page"));
  engine_->set_font_metrics(nullptr);
  reset_launcher();
}

}  // namespace
