// The settings registry and the general, graphics and sound areas without a UI: order of use,
// values read from the settings files (checked, with defaults for bad ones), round trips, and
// what the renderer is handed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "ostrel/renderer_context.hpp"
#include "tarvo/config.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvoinput/testing.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/menus/general_tab.hpp"
#include "tarvoui/menus/graphics_tab.hpp"

namespace {

namespace cfg = tarvo::config;
namespace tc = tarvoui::config;
namespace fs = std::filesystem;
using Ctx = cfg::OptionChangeContext;

// The registry, the input state and the configuration path are set through free functions and
// outlive a test object, so the first two are reset both before and after each test, and the path
// is pointed at the test's own folder before any tab is created.
class ConfigTabs : public ::testing::Test {
protected:
  void SetUp() override {
    tarvoinput::testing::reset_input_state();
    tc::reset_registry();
    tarvo::set_config_path(dir);
  }
  void TearDown() override {
    tc::reset_registry();
    tarvoinput::testing::reset_input_state();
  }
  // The program's tabs in the program's order.
  void create_program_tabs() {
    // With these flags the general tab gets a rumble strength but neither a mouse nor a gyro
    // sensitivity, which FreshValuesAndGetters checks.
    tc::create_general_tab({true, false, false}, "General");
    tc::create_controls_tab("Controls");
    tc::create_graphics_tab("Graphics");
    tc::create_sound_tab("Sound");
  }
  void write(const std::string& file, const nlohmann::json& doc) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and a following reload() sees the whole document.
    std::ofstream(dir / file) << doc.dump();
  }
  nlohmann::json read(const std::string& file) {
    std::ifstream in(dir / file);
    // A file that is absent or not valid JSON makes parse() throw, which fails the test instead of
    // giving an empty document.
    return nlohmann::json::parse(in);
  }
  // Creates the tabs again over the files as they are and loads them.
  void reload() {
    // finalize() throws when called a second time, so the registry has to be reset before the tabs
    // are made and loaded again. Tests fetch their Config references anew after this call.
    tc::reset_registry();
    create_program_tabs();
    tc::finalize();
  }
  // The configuration folder of the test (made fresh, removed with the fixture).
  const tarvo::testing::TempFolder config_folder{"tarvoui-config-tabs"};
  // Members are initialised in declaration order, so this has to stay below config_folder, whose
  // path it takes.
  const fs::path dir = config_folder.path();
};

// Turns a thrown std::runtime_error into its text so that it can be compared in one line. A call
// that does not throw gives "(no error)", which matches none of the expected texts, and an
// exception of another type passes through and fails the test.
template <typename F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST_F(ConfigTabs, RegistryMisuseHasItsTexts) {
  // These calls run before any tab is created and before finalize(), so each one meets its own
  // unmet precondition. The order matters: the load check of init_modal() could not be seen after
  // the finalize() below.
  EXPECT_EQ(error_of([] { tc::get_config("graphics"); }), "Could not find config with ID 'graphics'.");
  EXPECT_EQ(error_of([] { tc::init_modal(); }),
            "Configurations have not been loaded. Call tarvoui::config::finalize() first.");
  EXPECT_EQ(error_of([] { tc::open(); }), "Config modal has not been initialized.");
  EXPECT_EQ(error_of([] { tc::get_modal(); }), "Config modal has not been initialized.");
  EXPECT_EQ(error_of([] { tc::get_modal_context(); }), "Config modal has not been initialized.");
  EXPECT_EQ(error_of([] { tc::open_tab("controls"); }), "No tab with ID 'controls' has been added to the config modal.");
  EXPECT_EQ(error_of([] { tc::get_main_volume(); }),
            "sound config has not been created yet. Call create_sound_tab() first.");
  EXPECT_EQ(error_of([] { tc::get_joystick_deadzone(); }),
            "General config has not been created yet. Call create_general_tab() first.");
  EXPECT_EQ(error_of([] { tc::build_graphics_config(); }),
            "Graphics config has not been created yet. Call create_graphics_tab() first.");
  EXPECT_EQ(error_of([] { tc::toggle_fullscreen(); }),
            "Graphics config has not been created yet. Call create_graphics_tab() first.");
  // The first call succeeds even with no tab registered; only the repeat is an error.
  tc::finalize();
  EXPECT_EQ(error_of([] { tc::finalize(); }), "Configurations have already been loaded.");
}

TEST_F(ConfigTabs, ADuplicateIdFindsTheFirstRegistration) {
  cfg::Config& first = tc::create_config_tab("One", "same", false);
  first.add_bool_option("a", "A", "", true);
  cfg::Config& second = tc::create_config_tab("Two", "same", false);
  second.add_bool_option("b", "B", "", true);
  // Lookup by ID stops at the first match, so the second tab with its option "b" is not what
  // get_config() returns, although the reference from its creation still works.
  EXPECT_EQ(&tc::get_config("same"), &first);
  // Compares addresses, not values: registering the second tab must not move the first Config or
  // its options.
  EXPECT_EQ(&first.get_option_by_id("a"), &tc::get_config("same").get_option_by_id("a"))
      << "the first reference stays valid after later registrations";
}

TEST_F(ConfigTabs, FreshValuesAndGetters) {
  create_program_tabs();
  tc::finalize();
  EXPECT_EQ(tc::get_main_volume(), 100.0);
  EXPECT_TRUE(tc::has_rumble_strength());
  EXPECT_FALSE(tc::has_mouse_sensitivity());
  EXPECT_FALSE(tc::has_gyro_sensitivity());
  // An option that was left out of the tab has no value to read, so its getter throws. Callers
  // have to ask has_mouse_sensitivity() first.
  EXPECT_THROW(tc::get_mouse_sensitivity(), std::bad_variant_access);
  EXPECT_EQ(tc::get_rumble_strength(), 25.0);
  EXPECT_EQ(tc::get_joystick_deadzone(), 5.0);
  EXPECT_TRUE(tc::is_background_input_enabled());
  EXPECT_FALSE(tc::get_debug_mode());

  const ostrel::renderer::GraphicsConfig g = tc::build_graphics_config();
  EXPECT_FALSE(g.developer_mode);
  const std::int32_t got[] = {g.res_option, g.wm_option, g.hr_option,   g.api_option,      g.ar_option,
                              g.msaa_option, g.rr_option, g.hpfb_option, g.rr_manual_value, g.ds_option};
  // Listed in the order of got. Resolution 2 is Auto, window mode 0 is Windowed, aspect ratio 1 is
  // Expand, frame rate option 1 is Display, and the manual rate is 60 although it is unused until
  // rr_option is 2.
  const std::int32_t want[] = {2, 0, 1, 0, 1, 1, 1, 2, 60, 0};
  // The bound is the length of both arrays and has to grow with them when a field is added.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], want[i]) << "field " << i;
  EXPECT_TRUE(ostrel::get_graphics_config() == g) << "loading hands the settings to the renderer";

  // The general schema in the order the page shows it; the debug switch is stored but hidden.
  const cfg::Config& general = tc::get_general_config();
  std::vector<std::string> ids;
  for (const auto& o : general.get_config_schema().options) ids.push_back(o.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"debug_mode", "rumble_strength", "joystick_deadzone", "background_input_mode"}));
  // Index 0 is debug_mode, as the list just compared shows.
  EXPECT_TRUE(general.is_option_hidden(0));
  EXPECT_TRUE(read("general.json").contains("debug_mode")) << "a missing file is written with the defaults";
}

TEST_F(ConfigTabs, GraphicsValuesReadFromTheFileAreChecked) {
  struct Case {
    const char* name;
    nlohmann::json ds;
    nlohmann::json rate;
    std::int32_t want_ds;
    std::int32_t want_rate;
  };
  // The factor accepts 0, 2 and 4, also written as 4.0, and anything else gives 0. A numeric rate
  // is limited to 20 to 240 and loses its fraction, so 59.9 becomes 59. Since 1e300 has to come
  // out as 240, the limit must apply before the conversion to a 32-bit integer, which cannot hold
  // it. A rate of true gives the default 60, not 20, so it is not read as a 1 and clamped.
  const Case cases[] = {
      {"valid factors", 2, 59.9, 2, 59},
      {"four", 4, 240, 4, 240},
      {"floating factor", 4.0, 20, 4, 20},
      {"factor that is no choice", 3, 60, 0, 60},
      {"one is no factor either", 1, 60, 0, 60},
      {"negative", -2, 60, 0, 60},
      {"huge", 1e30, 1e300, 0, 240},
      {"rate below the range is clamped", 0, 5, 0, 20},
      {"hugely negative rate", 0, -1e300, 0, 20},
      {"text is not a number", "2x", "fast", 0, 60},
      {"bool true is the factor 1", true, true, 0, 60},
      {"bool false is off", false, nullptr, 0, 60},
      {"null", nullptr, nullptr, 0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The valid "Original" is stored beside the tested values. It maps to 0 while the default is
    // 2, so the check below proves that the file was read and that a bad neighbour does not
    // discard a good entry.
    write("graphics.json", {{"ds_option", c.ds}, {"rr_manual_value", c.rate}, {"res_option", "Original"}});
    reload();
    const ostrel::renderer::GraphicsConfig g = tc::build_graphics_config();
    EXPECT_EQ(g.ds_option, c.want_ds);
    EXPECT_EQ(g.rr_manual_value, c.want_rate);
    EXPECT_EQ(g.res_option, 0);
    EXPECT_TRUE(ostrel::get_graphics_config() == g);
  }
}

TEST_F(ConfigTabs, NumbersReadFromTheFileAreClampedOrDefaulted) {
  struct Case {
    const char* name;
    nlohmann::json value;
    double want_volume, want_rumble;
  };
  // One value goes into both files. Numbers outside 0 to 100 are clamped, so 250 gives 100 and
  // -3.5 gives 0, whereas values of another type fall back to each option's own default, 100 for
  // volume and 25 for rumble. The bool case shows that true is not taken as 1.
  const Case cases[] = {
      {"inside", 40, 40.0, 40.0},
      {"above", 250, 100.0, 100.0},
      {"below", -3.5, 0.0, 0.0},
      {"text", "loud", 100.0, 25.0},
      {"bool", true, 100.0, 25.0},
      {"object", nlohmann::json::object(), 100.0, 25.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("sound.json", {{"main_volume", c.value}});
    write("general.json", {{"rumble_strength", c.value}, {"background_input_mode", "Sideways"}});
    reload();
    EXPECT_EQ(tc::get_main_volume(), c.want_volume);
    EXPECT_EQ(tc::get_rumble_strength(), c.want_rumble);
    EXPECT_TRUE(tc::is_background_input_enabled()) << "an unknown choice gives the default";
  }
}

TEST_F(ConfigTabs, EachSettingsFileRoundTrips) {
  create_program_tabs();
  tc::finalize();
  cfg::Config& general = tc::get_general_config();
  // Every value set in this test differs from its default, so a setting that was not stored or not
  // read back shows up after the reload.
  general.set_option_value("rumble_strength", 70.0);
  // Choices are held as std::uint32_t in the option's value variant, so the literals carry that
  // type. Choice 0 turns background input off.
  general.set_option_value("background_input_mode", std::uint32_t{0});
  general.set_option_value("debug_mode", true);
  general.save();
  cfg::Config& sound = tc::get_config("sound");
  sound.set_option_value("main_volume", 35.0);
  // Checked before save() on purpose: volume takes effect with the edit, while graphics edits wait
  // until they are applied.
  EXPECT_EQ(tc::get_main_volume(), 35.0) << "a sound edit applies at once";
  sound.save();
  cfg::Config& graphics = tc::get_config("graphics");
  graphics.set_option_value("res_option", std::uint32_t{1});
  graphics.set_option_value("ds_option", std::uint32_t{4});
  graphics.set_option_value("rr_option", std::uint32_t{2});
  graphics.set_option_value("rr_manual_value", 144.0);
  graphics.set_option_value("msaa_option", std::uint32_t{2});
  graphics.save();

  const nlohmann::json stored = read("graphics.json");
  EXPECT_EQ(stored["ds_option"], 4) << "downsampling is stored as a number, not as its key";
  // Other choices are stored by key, so index 1 of res_option becomes "Original2x" and index 2 of
  // msaa_option becomes "MSAA4X".
  EXPECT_EQ(stored["res_option"], "Original2x");
  EXPECT_EQ(stored["msaa_option"], "MSAA4X");
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_NE(entry.path().extension(), ".temp") << "no temporary file is left behind";
  }

  // Drops the configurations held in memory, so the values checked from here on can only come from
  // the saved files.
  reload();
  EXPECT_EQ(tc::get_rumble_strength(), 70.0);
  EXPECT_FALSE(tc::is_background_input_enabled());
  EXPECT_TRUE(tc::get_debug_mode());
  EXPECT_EQ(tc::get_main_volume(), 35.0);
  const ostrel::renderer::GraphicsConfig g = tc::build_graphics_config();
  EXPECT_EQ(g.res_option, 1);
  EXPECT_EQ(g.ds_option, 4);
  EXPECT_EQ(g.rr_option, 2);
  EXPECT_EQ(g.rr_manual_value, 144);
  EXPECT_EQ(g.msaa_option, 2);
}

TEST_F(ConfigTabs, DownsamplingNoteAndDependencies) {
  create_program_tabs();
  tc::finalize();
  cfg::Config& g = tc::get_config("graphics");
  const std::size_t ds = g.get_option_index("ds_option");
  const std::size_t manual = g.get_option_index("rr_manual_value");
  // The dependency is evaluated when the tab is loaded, not only when the resolution is edited,
  // because no option has been touched yet.
  EXPECT_TRUE(g.is_option_disabled(ds)) << "the default resolution is Auto";
  EXPECT_EQ(g.get_option_error(ds), "Downsampling is not available at auto resolution") << "also with no file";
  EXPECT_TRUE(g.is_option_hidden(manual)) << "the default frame rate is Display";

  struct Step {
    const char* option;
    std::uint32_t value;
    const char* note;
    bool ds_disabled;
  };
  // Each step builds on the ones before it, so the order matters. The note multiplies the base
  // height by the factor: 240p times 4 is 960p, and after res_option 1 raises the base to 480p,
  // factor 2 gives 960p again. Factor 4 then gives 1920 lines, which the note calls 4K. With
  // factor 0 there is no note, and going back to Auto disables the option and replaces the note
  // with the reason.
  const Step steps[] = {
      {"res_option", 0, "", false},
      {"ds_option", 4, "Rendered in 960p and scaled to 240p", false},
      {"ds_option", 2, "Rendered in 480p and scaled to 240p", false},
      {"res_option", 1, "Rendered in 960p and scaled to 480p", false},
      {"ds_option", 4, "Rendered in 4K and scaled to 480p", false},
      {"ds_option", 0, "", false},
      {"res_option", 2, "Downsampling is not available at auto resolution", true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.option) + " = " + std::to_string(s.value));
    g.set_option_value(s.option, s.value);
    EXPECT_EQ(g.get_option_error(ds), s.note);
    EXPECT_EQ(g.is_option_disabled(ds), s.ds_disabled);
  }
  EXPECT_EQ(tc::build_graphics_config().res_option, 2) << "edits stay pending until applied";

  // Starts with 2, the only choice that shows the manual rate, so the option is seen both
  // appearing and being hidden again.
  for (std::uint32_t rate : {2u, 0u, 1u}) {
    g.set_option_value("rr_option", rate);
    EXPECT_EQ(g.is_option_hidden(manual), rate != 2) << rate;
  }
}

TEST_F(ConfigTabs, MsaaSupportAndRefreshRate) {
  struct Case {
    const char* name;
    bool positions;
    int level;
    bool option_disabled;
    bool x2_disabled, x4_disabled;
    const char* error;
  };
  // A level is the highest usable choice: level 1 allows choice 1 but not choice 2, and level 0
  // leaves only choice 0. Without sample positions the whole option is disabled with an error and
  // its single choices are left alone, even at level 3.
  const Case cases[] = {
      {"no sample positions", false, 3, true, false, false, "Not available (missing sample positions support)"},
      {"no multisampling", true, 0, false, true, true, ""},
      {"two samples at most", true, 1, false, false, true, ""},
      {"four samples", true, 2, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tc::reset_registry();
    create_program_tabs();
    tc::finalize();
    // The report arrives after the tab exists here, so it has to update the options in place.
    // RendererReportsBeforeTheTabAreKept covers the opposite order.
    tc::update_msaa_support(c.positions, c.level);
    cfg::Config& g = tc::get_config("graphics");
    const std::size_t msaa = g.get_option_index("msaa_option");
    EXPECT_EQ(g.is_option_disabled(msaa), c.option_disabled);
    EXPECT_EQ(g.is_enum_option_value_disabled(msaa, 0), false);
    EXPECT_EQ(g.is_enum_option_value_disabled(msaa, 1), c.x2_disabled);
    EXPECT_EQ(g.is_enum_option_value_disabled(msaa, 2), c.x4_disabled);
    EXPECT_EQ(g.get_option_error(msaa), c.error);
    // Lack of support disables choices but does not rewrite the setting: with level 0 the value is
    // still 1, although choice 1 is disabled.
    EXPECT_EQ(tc::build_graphics_config().msaa_option, 1) << "the stored value stays";
  }

  // Goes on with the tabs created for the last case of the loop.
  cfg::Config& g = tc::get_config("graphics");
  // 60 is the rate the descriptions use until set_display_refresh_rate() reports another one.
  const std::string at60 = tc::make_framerate_description(60);
  EXPECT_EQ(g.get_option_by_id("rr_option").description, at60);
  EXPECT_NE(at60.find("Detected display refresh rate: 60hz</tarvo-color>"), std::string::npos);
  // One report has to refresh both descriptions, that of the frame rate choice and that of the
  // manual rate.
  tc::set_display_refresh_rate(144);
  EXPECT_EQ(g.get_option_by_id("rr_option").description, tc::make_framerate_description(144));
  EXPECT_EQ(g.get_option_by_id("rr_manual_value").description, tc::make_framerate_description(144));
}

// The reports come in while no graphics tab exists, so they have to be remembered and used when
// the tab is created. No finalize() is needed for them to show.
TEST_F(ConfigTabs, RendererReportsBeforeTheTabAreKept) {
  tc::update_msaa_support(false, 0);
  tc::set_display_refresh_rate(75);
  create_program_tabs();
  cfg::Config& g = tc::get_config("graphics");
  EXPECT_TRUE(g.is_option_disabled(g.get_option_index("msaa_option")));
  EXPECT_EQ(g.get_option_by_id("rr_option").description, tc::make_framerate_description(75));
}

TEST_F(ConfigTabs, FullscreenToggleAppliesOnlyTheWindowMode) {
  create_program_tabs();
  tc::finalize();
  cfg::Config& g = tc::get_config("graphics");
  // Leaves two edits pending, resolution from 2 to 0 and aspect ratio from 1 to 0, to prove that
  // the toggle applies neither.
  g.set_option_value("res_option", std::uint32_t{0});
  g.set_option_value("ar_option", std::uint32_t{0});
  tc::toggle_fullscreen();
  // Taken as a copy, so the checks below look at the settings as they were right after the first
  // toggle.
  ostrel::renderer::GraphicsConfig handed = ostrel::get_graphics_config();
  EXPECT_EQ(handed.wm_option, 1);
  EXPECT_EQ(handed.res_option, 2) << "other edits stay pending";
  EXPECT_EQ(handed.ar_option, 1);
  EXPECT_TRUE(g.has_pending_changes());
  EXPECT_EQ(std::get<std::uint32_t>(g.get_temp_option_value("res_option")), 0u);
  // The file keeps the mode the window shows, and none of the pending edits.
  auto stored = [&] { return nlohmann::json::parse(std::ifstream(dir / "graphics.json")); };
  EXPECT_EQ(stored().value("wm_option", ""), "Fullscreen");
  EXPECT_EQ(stored().value("res_option", ""), "Auto");
  EXPECT_EQ(stored().value("ar_option", ""), "Expand");
  tc::toggle_fullscreen();
  EXPECT_EQ(ostrel::get_graphics_config().wm_option, 0);
  EXPECT_EQ(stored().value("wm_option", ""), "Windowed");
  // Discards the pending resolution and aspect ratio. The toggled window mode was already made
  // permanent, so there is nothing to undo for it.
  g.revert_temp_config();
  EXPECT_EQ(std::get<std::uint32_t>(g.get_option_value("wm_option")), 0u) << "a revert keeps the toggled mode";
  EXPECT_FALSE(g.has_pending_changes());
}

// F11 and Alt+Return switch from the mode the window is in, whatever the page shows picked but
// not applied: the window, the renderer and the file get the other mode.
TEST_F(ConfigTabs, FullscreenToggleSwitchesFromTheModeTheWindowIsIn) {
  struct Case {
    const char* name;
    const char* stored;  // the mode the window is in at start
    std::uint32_t picked;  // the Graphics tab's choice, not applied
    const char* after;     // the mode after the toggle
  };
  const Case cases[] = {
      {"fullscreen picked in a window", "Windowed", 1, "Fullscreen"},
      {"windowed picked in full screen", "Fullscreen", 0, "Windowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("graphics.json", {{"wm_option", c.stored}});
    reload();
    cfg::Config& g = tc::get_config("graphics");
    // Makes the pending choice differ from the window's mode. A toggle that started from the
    // pending value would turn a picked 1 into 0, and so leave a window that is Windowed as it
    // was.
    g.set_option_value("wm_option", c.picked);
    tc::toggle_fullscreen();
    const std::int32_t expected = std::string(c.after) == "Fullscreen" ? 1 : 0;
    EXPECT_EQ(ostrel::get_graphics_config().wm_option, expected);
    EXPECT_EQ(read("graphics.json").value("wm_option", ""), c.after);
    EXPECT_EQ(std::get<std::uint32_t>(g.get_option_value("wm_option")), static_cast<std::uint32_t>(expected));
    // In both cases the picked mode is also the one toggled to, so the pending and the permanent
    // value are equal afterwards.
    EXPECT_FALSE(g.has_pending_changes()) << "the choice gave way to the mode switched to";
  }
}

TEST_F(ConfigTabs, GraphicsOptionValueFollowsTheChangeContext) {
  create_program_tabs();
  tc::finalize();
  tc::get_config("graphics").set_option_value("hr_option", std::uint32_t{2});
  // With an edit from 1 to 2 not yet applied, only the Temporary context reads the edited value;
  // Permanent and Load read the applied one.
  EXPECT_EQ(std::get<std::uint32_t>(tc::get_graphics_option_value("hr_option", Ctx::Temporary)), 2u);
  EXPECT_EQ(std::get<std::uint32_t>(tc::get_graphics_option_value("hr_option", Ctx::Permanent)), 1u);
  EXPECT_EQ(std::get<std::uint32_t>(tc::get_graphics_option_value("hr_option", Ctx::Load)), 1u);
}

}  // namespace
