/*
 * Checks how the built-in base styles, a style sheet file, theme colours and local values combine
 * on real documents. Each test loads the base styles first and creates its context afterwards,
 * because the rules are looked for on documents made after the load. Most checks read computed
 * values after a layout; the last test draws through the CPU renderer and compares single pixels.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tarvo/testing/temp_folder.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/engine/paint.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace tarvoui;
using engine::Colourb;
using engine::PropertyId;

std::filesystem::path write_sheet(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the path is handed back.
  std::ofstream(path) << text;
  return path;
}

Colourb pixel(const engine::Image& img, int x, int y) {
  const std::uint8_t* p = img.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

class BaseStyles : public uitest::UiFixture {};

TEST_F(BaseStyles, EveryNewDocumentCarriesTheBaseAndTheFileRules) {
  const tarvo::testing::TempFolder folder{"tarvoui-styles"};
  const auto path = write_sheet(folder / "tarvoui_base_test.rcss", "p { color: Danger; }\nspan { color: #010203; }\n");
  load_base_styles(path);
  // Deleting the file before any document exists shows that the rules are held in memory and not
  // read again.
  std::filesystem::remove(path);
  // Doubles every dp length, which makes the body's 20dp font 40 pixels.
  engine_->set_density_independent_pixel_ratio(2.0f);
  ContextId ctx = create_context();
  Element* p = nullptr;
  Element* span = nullptr;
  {
    uitest::Open open(ctx);
    p = ctx.create_element<Element>(ctx.get_root_element(), 0u, std::string("p"), false);
    span = ctx.create_element<Element>(ctx.get_root_element(), 0u, std::string("span"), false);
    span->set_color_theme(ThemeColor::Success, -1);  // local values beat every rule
    span->set_font_family("Mono Test");
  }
  layout(ctx);
  const engine::ComputedValues& body = ctx.get_document()->computed();
  EXPECT_EQ(body.color, get_theme_color(ThemeColor::Text));
  EXPECT_FLOAT_EQ(body.font_size, 40.0f) << "20dp at two pixels per dp";
  EXPECT_FLOAT_EQ(body.line_height, 40.0f);
  EXPECT_EQ(body.font_weight, 400);
  EXPECT_EQ(p->base()->computed().color, get_theme_color(ThemeColor::Danger));
  EXPECT_EQ(p->base()->computed().text_align, engine::kw::Left);
  EXPECT_EQ(span->base()->computed().color, get_theme_color(ThemeColor::Success));
  // The sheet gives span a colour and nothing else, so this value has to come from the base rules.
  EXPECT_EQ(span->base()->computed().box_sizing, engine::kw::BorderBox);
  EXPECT_EQ(span->base()->computed().font_family, "Mono Test");
}

TEST_F(BaseStyles, TheProgramSheetOverridesTheBase) {
  load_base_styles(std::filesystem::path(TARVOUI_TEST_ASSETS_DIR) / "tarvo.rcss");
  ContextId ctx = create_context();
  layout(ctx);
  const engine::ComputedValues& body = ctx.get_document()->computed();
  EXPECT_EQ(body.font_family, "DejaVu Sans");
  EXPECT_EQ(body.width.type, engine::Length::Type::Percent) << "base rules the file does not touch stay";
}

TEST_F(BaseStyles, AMissingFileLeavesTheBaseStyles) {
  // The path does not exist, so whatever the document shows comes from the base alone.
  load_base_styles("/nonexistent/tarvo.rcss");
  ASSERT_NE(get_base_style_sheet(), nullptr);
  ContextId ctx = create_context();
  layout(ctx);
  EXPECT_EQ(ctx.get_document()->computed().color, get_theme_color(ThemeColor::Text));
}

// Theme colours and state styles reach the screen through the CPU rasteriser.
TEST_F(BaseStyles, StateStylesRender) {
  // Loads no file, which keeps program rules out of the picture.
  load_base_styles("/nonexistent/tarvo.rcss");
  engine_->set_dimensions({200, 100});
  ContextId ctx = create_context();
  Element* box = nullptr;
  {
    uitest::Open open(ctx);
    box = ctx.create_element<Element>(ctx.get_root_element());
    box->set_position(Position::Absolute);
    box->set_left(10, Unit::Px);
    box->set_top(10, Unit::Px);
    box->set_width(50, Unit::Px);
    box->set_height(30, Unit::Px);
    box->set_background_color_theme(ThemeColor::Primary, -1);
    Style* hover = ctx.create_style();
    hover->set_background_color_theme(ThemeColor::Danger, -1);
    box->add_style(hover, "hover");
  }
  // Same size as the engine's dimensions, so layout positions are also pixel positions.
  engine::CpuRenderer renderer(200, 100);
  auto frame = [&] {
    layout(ctx);
    // Clears to transparent, so an alpha of 0 later means that nothing was drawn there in this
    // frame.
    renderer.clear({0, 0, 0, 0});
    engine::render_context(*engine_, renderer);
  };
  frame();
  // The box covers x 10 to 60 and y 10 to 40: (30, 20) lies inside it and (100, 60) outside.
  EXPECT_EQ(pixel(renderer.target(), 30, 20), get_theme_color(ThemeColor::Primary));
  EXPECT_EQ(pixel(renderer.target(), 100, 60).a, 0);
  {
    uitest::Open open(ctx);
    box->set_style_enabled("hover", true);
  }
  frame();
  EXPECT_EQ(pixel(renderer.target(), 30, 20), get_theme_color(ThemeColor::Danger));
  {
    uitest::Open open(ctx);
    box->hide();
  }
  frame();
  // The same point as before is transparent again, so a hidden box leaves no paint behind.
  EXPECT_EQ(pixel(renderer.target(), 30, 20).a, 0);
}

}  // namespace
