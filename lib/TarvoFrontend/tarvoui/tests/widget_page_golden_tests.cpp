// One of each input widget on a page, drawn through the engine's CPU rasteriser and compared
// with a stored image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "drive_support.hpp"
#include "golden_support.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/radio.hpp"
#include "tarvoui/elements/select.hpp"
#include "tarvoui/elements/slider.hpp"
#include "tarvoui/elements/tabs.hpp"
#include "tarvoui/elements/text_input.hpp"
#include "tarvoui/elements/toggle.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/engine/font_engine.hpp"
#include "tarvoui/engine/image.hpp"
#include "tarvoui/engine/paint.hpp"
#include "tarvoui/menus/config_page.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_context.hpp"

namespace {

using namespace tarvoui;
using uitest::matches_golden;

class WidgetPage : public uitest::DriveFixture {};

TEST_F(WidgetPage, OneOfEachMatchesTheGoldenImage) {
  // Declared before anything hands out a pointer to it, and destroyed when the test body returns,
  // which is before the fixture's TearDown. The two load checks come before set_font_metrics, so a
  // machine without these font files leaves the test with no pointer to the dead object in the
  // engine.
  engine::FontEngine fonts;
  ASSERT_TRUE(fonts.load_face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  ASSERT_TRUE(fonts.load_face("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
  engine_->set_font_metrics(&fonts);
  // Same size as the CpuRenderer made below, so the laid-out page fills the image exactly. Change
  // both together, and the stored image with them.
  engine_->set_dimensions({800, 600});
  // The page as the program draws it: over the base and program style sheets, which every
  // document made from here on combines (whatever earlier tests left loaded).
  load_base_styles(std::filesystem::path(TARVOUI_TEST_ASSETS_DIR) / "tarvo.rcss");
  // Replaces the fixture's context, whose document was made before the style sheets were loaded.
  // The new id goes into the same member, so root() and the fixture's later calls use the new
  // document.
  ctx.close();
  ctx = create_context();
  ctx.open();

  Element* page_root = root();
  // Has to name the family of the two faces loaded above, since those are the only ones this test
  // gives the font engine.
  page_root->set_font_family("DejaVu Sans");
  page_root->set_color_theme(ThemeColor::Text);
  page_root->set_background_color_theme(ThemeColor::Background1);
  page_root->set_width(100, Unit::Percent);
  page_root->set_height(100, Unit::Percent);

  ConfigPage* page = ctx.create_element<ConfigPage>(page_root);
  ConfigHeaderFooter* header = page->show_header();
  TabSet* tabs = ctx.create_element<TabSet>(header->get_left());
  tabs->add_tab("General");
  tabs->add_tab("Sound");
  Element* col = page->get_body()->get_left();
  col->set_display(Display::Flex);
  col->set_flex_direction(FlexDirection::Column);
  col->set_gap(16, Unit::Dp);

  Slider* slider = ctx.create_element<Slider>(col, SliderType::Percent);
  slider->set_value(30);
  Radio* radio = ctx.create_element<Radio>(col);
  radio->add_option("Low");
  radio->add_option("High");
  radio->set_index(1);
  Container* toggles = ctx.create_element<Container>(col, FlexDirection::Row, JustifyContent::FlexStart);
  toggles->set_gap(16, Unit::Dp);
  // One toggle stays off and the other is switched on, so the image covers both looks.
  ctx.create_element<Toggle>(toggles, false);
  ctx.create_element<Toggle>(toggles, false)->set_checked(true);
  TextInput* text = ctx.create_element<TextInput>(col);
  text->set_text("Marlow");
  Select* select = ctx.create_element<Select>(col, std::vector<SelectOption>{{"Keyboard", "k", 0}, {"Controller", "c", 1}},
                                              std::string("c"));
  select->get_wrapper()->set_width(300, Unit::Px);
  BindingButton* binding = ctx.create_element<BindingButton>(page->get_body()->get_right(), "Space");
  binding->set_height(54, Unit::Px);
  page->show_footer();

  relayout();
  relayout();
  engine::CpuRenderer render(800, 600);
  // The interface is a global pointer to a local renderer, so it is cleared again as soon as
  // drawing is done.
  engine::set_render_interface(&render);
  render.clear({0, 0, 0, 255});
  engine::render_context(*engine_, render);
  engine::set_render_interface(nullptr);
  // EXPECT rather than ASSERT: a mismatch must not return early, because the font metrics pointer
  // still has to be cleared before fonts is destroyed.
  EXPECT_TRUE(matches_golden(render.target(), "widget_page"));
  engine_->set_font_metrics(nullptr);
}

}  // namespace
