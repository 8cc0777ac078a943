// The settings dialog over a started UI runtime: its tabs, the question about unapplied
// changes, the files written when tabs are left, and a golden image of the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime_test_support.hpp"
#include "tarvo/config.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/modal.hpp"
#include "tarvoui/elements/prompt.hpp"
#include "tarvoui/elements/radio.hpp"
#include "tarvoui/elements/tabs.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/events.hpp"
#include "tarvoui/engine/image.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/menus/general_tab.hpp"
#include "tarvoui/menus/graphics_tab.hpp"
#include "tarvoui/menus/options_page.hpp"
#include "tarvoui/ui_context.hpp"

namespace {

using namespace tarvoui;
namespace cfg = tarvo::config;
namespace tc = tarvoui::config;
namespace fs = std::filesystem;
namespace ki = engine::input;

// Names the variant's alternative outright. The options are read back with
// std::get<std::uint32_t>, which throws if the value is held as another numeric type.
cfg::ConfigValueVariant u32(std::uint32_t v) { return cfg::ConfigValueVariant(std::in_place_type<std::uint32_t>, v); }

class ConfigModal : public uitest::RuntimeFixture {
protected:
  // The order matters: the registry is emptied and pointed at the test's folder before the tabs
  // are created, and the dialog is made once the tabs are final and the page hooks are installed.
  void SetUp() override {
    RuntimeFixture::SetUp();
    tc::reset_registry();
    tarvo::set_config_path(dir);
    load_base_styles(fs::path(TARVOUI_TEST_ASSETS_DIR) / "tarvo.rcss");
    tc::create_general_tab({true, false, false}, "General");
    tc::create_controls_tab("Controls");
    tc::create_graphics_tab("Graphics");
    tc::create_sound_tab("Sound");
    tc::finalize();
    init_prompt_context();
    UiPageHooks hooks;
    tc::install_page_hooks(hooks);
    set_ui_page_hooks(hooks);
    tc::init_modal();
    modal = tc::get_modal();
    // Text needs real faces to take room (and to be clicked).
    fonts_loaded = engine::load_font_face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") &&
                   engine::load_font_face("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    // A context has to be open while its elements are changed, so each is opened and closed around
    // the font and colour.
    for (ContextId c : {tc::get_modal_context(), get_prompt_parts().context}) {
      c.open();
      c.get_root_element()->set_font_family("DejaVu Sans");
      c.get_root_element()->set_color_theme(ThemeColor::Text);
      c.close();
    }
  }
  void TearDown() override {
    reset_prompt_state();
    tc::reset_registry();
    // The quit test raises this flag, and it would still be up in the next test.
    tarvo::exit_flag.store(0);
    RuntimeFixture::TearDown();
  }
  engine::Context& engine_context() { return *get_ui_state()->context; }
  // Aims at the middle of the element, so a left edge of 100 and a width of 50 give x = 125. The
  // position comes from the last layout, so frames() has to run after anything that moves or
  // creates the element.
  void click_at(const Element* e) {
    engine::Context& c = engine_context();
    engine::process_mouse_move(c, e->get_absolute_left() + e->get_client_width() / 2,
                               e->get_absolute_top() + e->get_client_height() / 2, 0);
    engine::process_mouse_button_down(c, 0, 0);
    engine::process_mouse_button_up(c, 0, 0);
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) frame(1280, 720);
  }
  // Gives null when the body is empty or its first child is another kind of page, so tests check
  // the result before using it.
  ConfigPageOptionsMenu* page() {
    const auto& children = modal->get_body()->get_children();
    return children.empty() ? nullptr : dynamic_cast<ConfigPageOptionsMenu*>(children.front());
  }
  // In these tests icon 0 quits and icon 1 closes the dialog. The cast is unchecked, but at()
  // throws on an index past the icons.
  IconButton* header_icon(int i) {
    return static_cast<IconButton*>(modal->get_header()->get_right()->get_children().at(i));
  }
  Element* prompt_autofocus() {
    ContextId c = get_prompt_parts().context;
    c.open();
    Element* e = c.get_autofocus_element();
    c.close();
    return e;
  }
  std::string prompt_header() { return get_prompt_parts().header->base()->text_content(); }

  // The configuration folder of the test (made fresh, removed with the fixture).
  const tarvo::testing::TempFolder config_folder{"tarvoui-config-modal"};
  // Initialised from config_folder, so it must stay declared after it.
  const fs::path dir = config_folder.path();
  TabbedModal* modal = nullptr;
  bool fonts_loaded = false;
};

TEST_F(ConfigModal, InitSelectsTheFirstTabAndTheGeneralPageShowsItsRows) {
  EXPECT_EQ(modal->get_tab_set()->get_active_tab(), 0);
  // The dialog from SetUp already exists; a second one is refused, and the next line shows that
  // the first is still in place.
  EXPECT_THROW(tc::init_modal(), std::runtime_error);
  EXPECT_EQ(tc::get_modal_context(), modal->get_context());
  tc::open();
  EXPECT_TRUE(is_context_shown(tc::get_modal_context()));
  frames();
  ASSERT_NE(page(), nullptr);
  std::vector<std::string> shown;
  for (ConfigOptionElement* r : page()->get_rows()) {
    // Rows that do not apply stay in the list with their display off, so they are skipped to get
    // what the user sees.
    if (r->get_display() != Display::None) shown.push_back(r->get_label()->base()->text_content());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Rumble Strength", "Joystick Deadzone", "Background Input Mode"}));
  EXPECT_EQ(page()->get_apply_button(), nullptr);

  std::vector<std::string> tabs;
  for (auto* t : modal->get_tab_set()->get_tabs()) tabs.push_back(t->base()->text_content());
  EXPECT_EQ(tabs, (std::vector<std::string>{"General", "Controls", "Graphics", "Sound"}));

  tc::open_tab("nothing");
  EXPECT_EQ(modal->get_current_tab(), 0) << "an unknown tab id selects nothing";
  tc::open_tab("sound");
  EXPECT_EQ(modal->get_current_tab(), 3);
}

TEST_F(ConfigModal, ClosingWithUnappliedGraphicsChangesAsks) {
  struct Case {
    const char* name;
    bool apply;
    std::uint32_t want_applied;
  };
  // Both rounds share one configuration, so the order counts: discarding keeps the applied value
  // 2, and applying then changes it to 0. The other way round, the discard round would find 0.
  const Case cases[] = {{"discard", false, 2}, {"apply", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tc::open_tab("graphics");
    tc::open();
    frames();
    ASSERT_NE(page(), nullptr);
    ASSERT_EQ(page()->get_config()->get_id(), "graphics");
    // The resolution row's first choice, "Original", by mouse.
    auto* res = dynamic_cast<ConfigOptionEnum*>(page()->get_rows().at(1));
    ASSERT_NE(res, nullptr);
    click_at(res->get_radio()->get_options()[0]);
    cfg::Config& g = tc::get_config("graphics");
    // The click has changed just the pending value; the applied one waits for the answer.
    EXPECT_TRUE(g.has_pending_changes());

    click_at(header_icon(1));
    EXPECT_TRUE(modal->is_open()) << "the dialog waits for the answer";
    const PromptParts p = get_prompt_parts();
    ASSERT_TRUE(is_context_shown(p.context));
    frames();
    EXPECT_EQ(prompt_header(), "Graphics options have unapplied changes.");
    EXPECT_EQ(p.content->base()->text_content(), "Would you like to apply or discard the changes?");
    EXPECT_EQ(p.confirm->get_label()->base()->text_content(), "Apply");
    EXPECT_EQ(p.cancel->get_label()->base()->text_content(), "Discard");
    EXPECT_EQ(prompt_autofocus(), p.cancel) << "Discard has the focus";
    // The cast gives both branches the common type Element*.
    click_at(c.apply ? static_cast<Element*>(p.confirm) : p.cancel);

    EXPECT_FALSE(modal->is_open());
    EXPECT_FALSE(g.has_pending_changes());
    EXPECT_EQ(std::get<std::uint32_t>(g.get_option_value("res_option")), c.want_applied);
    // After either answer the pending and the applied value must agree, or the dialog would ask
    // again the next time.
    EXPECT_EQ(std::get<std::uint32_t>(g.get_temp_option_value("res_option")), c.want_applied);
    EXPECT_EQ(tc::build_graphics_config().res_option, static_cast<std::int32_t>(c.want_applied));
    frames();
  }
}

TEST_F(ConfigModal, SwitchingTabsWithUnappliedChangesSettlesThemAndStays) {
  tc::open_tab("graphics");
  tc::open();
  frames();
  cfg::Config& g = tc::get_config("graphics");
  // Changes the option through the configuration and not by mouse; on this tab that too counts as
  // unapplied.
  g.set_option_value("hr_option", u32(2));
  click_at(modal->get_tab_set()->get_tabs()[3]);
  EXPECT_EQ(modal->get_current_tab(), 2) << "the graphics tab stays while the question is open";
  frames();
  EXPECT_EQ(prompt_header(), "Graphics options have unapplied changes.");
  click_at(get_prompt_parts().confirm);
  EXPECT_TRUE(modal->is_open());
  // Answering settles the change but does not resume the switch, so a second click on the tab is
  // needed below.
  EXPECT_EQ(modal->get_current_tab(), 2);
  EXPECT_EQ(tc::build_graphics_config().hr_option, 2);
  frames();
  click_at(modal->get_tab_set()->get_tabs()[3]);
  EXPECT_EQ(modal->get_current_tab(), 3) << "nothing waits now, so the tab changes at once";
  EXPECT_FALSE(is_context_shown(get_prompt_parts().context));
}

TEST_F(ConfigModal, LeavingTabsWritesTheirFiles) {
  tc::open();
  frames();
  // Removed first, so that finding the file later proves it was written on leaving the tab.
  fs::remove(dir / "general.json");
  tc::get_config("general").set_option_value("joystick_deadzone", 12.0);
  tc::open_tab("controls");
  EXPECT_EQ(modal->get_current_tab(), 1);
  EXPECT_TRUE(fs::exists(dir / "general.json")) << "a tab that applies at once is written when left";
  frames();

  struct Case {
    const char* name;
    bool close_modal;
  };
  // The same page is left in two ways, and both must write its file.
  for (const Case& c : {Case{"modal closed", true}, Case{"tab switched", false}}) {
    SCOPED_TRACE(c.name);
    // The round before has written this file, so it has to go before each check.
    fs::remove(dir / "controls.json");
    tc::open_tab("controls");
    tc::open();
    frames();
    if (c.close_modal) {
      click_at(header_icon(1));
      EXPECT_FALSE(modal->is_open());
    } else {
      tc::open_tab("sound");
    }
    EXPECT_TRUE(fs::exists(dir / "controls.json"));
  }
}

TEST_F(ConfigModal, QuitButtonExitsBeforeAGameStarted) {
  tc::open();
  frames();
  click_at(header_icon(0));
  // With no game running there is no question to answer: the click alone requests the exit.
  EXPECT_TRUE(tarvo::exit_requested());
}

TEST_F(ConfigModal, EscapeClosesTheDialogFromTheKeyboard) {
  tc::open();
  frames();
  // Key presses go to the focused element, so the focus must be inside the dialog for Escape to
  // reach it.
  modal->get_tab_set()->focus_active_tab();
  engine::process_key_down(engine_context(), ki::KI_ESCAPE, 0);
  EXPECT_FALSE(modal->is_open());
  EXPECT_FALSE(is_context_shown(tc::get_modal_context()));
}

// A channel may differ by `tolerance`; at most `max_bad` pixels may exceed it.
::testing::AssertionResult matches_golden(const engine::Image& img, const std::string& name, int tolerance = 12,
                                          int max_bad = 400) {
  const std::string path = std::string(TARVOUI_GOLDEN_DIR) + "/" + name + ".png";
  // With the variable set to 1, the drawn image becomes the new golden one and the check passes
  // without comparing.
  if (const char* up = std::getenv("TARVO_UPDATE_GOLDEN"); up != nullptr && std::string(up) == "1") {
    engine::write_png(img, path);
    return ::testing::AssertionSuccess();
  }
  engine::Image golden;
  try {
    golden = engine::decode_png(engine::read_file_bytes(path));
  } catch (const engine::ImageError& e) {
    return ::testing::AssertionFailure() << "no golden image " << path << ": " << e.what();
  }
  // The loop below uses one index for both pixel arrays, so the sizes must be equal first.
  if (golden.width != img.width || golden.height != img.height) {
    return ::testing::AssertionFailure() << "size differs from the golden image";
  }
  int bad = 0;
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    int d = 0;
    // A pixel counts by its worst channel: differences of 3, 12, 0 and 0 give 12, which is still
    // within the default tolerance, while a single 13 makes it bad.
    for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(img.pixels[i + k]) - int(golden.pixels[i + k])));
    if (d > tolerance) ++bad;
  }
  // The default limit of 400 is small against the 921,600 pixels of a 1280 by 720 frame.
  if (bad > max_bad) {
    fs::create_directories(TARVO_TEST_OUTPUT_DIR);
    const std::string out = (fs::path(TARVO_TEST_OUTPUT_DIR) / (name + ".actual.png")).string();
    // The drawn image is saved on a mismatch, so it can be looked at beside the golden one.
    engine::write_png(img, out);
    return ::testing::AssertionFailure() << bad << " pixels differ; the image drawn is " << out;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ConfigModal, GraphicsTabMatchesTheGoldenImage) {
  // Without the real fonts the text would take no room and the picture could not match.
  ASSERT_TRUE(fonts_loaded);
  // Fixes the reported multisampling support, so the page does not depend on the machine running
  // the test.
  tc::update_msaa_support(true, 1);
  tc::open_tab("graphics");
  tc::open();
  frames(3);
  // Focus and hover would pulse; the picture is of the resting dialog.
  engine::process_mouse_leave(engine_context());
  if (engine::Element* f = engine_context().focus_element()) engine::blur_element(*f);
  // Draws again after the pointer and the focus are gone, because the target still holds the
  // earlier frame.
  frames(2);
  EXPECT_TRUE(matches_golden(backend->cpu.target(), "config_modal_graphics"));
}

}  // namespace
