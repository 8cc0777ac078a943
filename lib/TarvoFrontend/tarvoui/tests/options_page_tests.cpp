// The options page and its rows over a small configuration of every option kind, driven
// through the engine's mouse and key input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drive_support.hpp"
#include "tarvo/config.hpp"
#include "tarvo/folders.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/radio.hpp"
#include "tarvoui/elements/slider.hpp"
#include "tarvoui/elements/text_input.hpp"
#include "tarvoui/elements/toggle.hpp"
#include "tarvoui/engine/events.hpp"
#include "tarvoui/menus/options_page.hpp"

namespace {

using namespace tarvoui;
namespace cfg = tarvo::config;
namespace ki = engine::input;

// Names the alternative outright, so the variant holds exactly the type that
// std::get<std::uint32_t> reads back, whatever other number types it can hold.
cfg::ConfigValueVariant u32(std::uint32_t v) { return cfg::ConfigValueVariant(std::in_place_type<std::uint32_t>, v); }

// Each test calls make() first, then acts on the page by input or on the configuration directly. A
// direct change reaches the rows at the next frame_update(), and several tests depend on the gap
// between the two.
class OptionsPage : public uitest::DriveFixture {
protected:
  // Options of each kind; "level" hides while "mode" is 5, "flag" is disabled while it is 9.
  void make(bool requires_applying) {
    // What an applied change saves goes to the build's test output, not the working folder.
    const std::filesystem::path folder = std::filesystem::path(TARVO_TEST_OUTPUT_DIR) / "options_page";
    // Does nothing if an earlier run left the folder there. The path is set before the
    // configuration is constructed.
    std::filesystem::create_directories(folder);
    tarvo::set_config_path(folder);
    // With requires_applying true, an edit stays pending until it is applied; with false it
    // becomes the option's value at once.
    config = std::make_unique<cfg::Config>("Test", "test", requires_applying);
    // The values 0, 5 and 9 differ from the positions 0, 1 and 2, so a test can tell a stored
    // value from a radio index: picking position 2 must store 9.
    config->add_enum_option("mode", "Mode", "Mode text", {{0, "A", "Alpha"}, {5, "B", "Beta"}, {9, "C", "Gamma"}}, 0);
    // Starts at 3 within 0 to 10, and one press of Right takes it to 4. Several tests count from
    // there.
    config->add_number_option("level", "Level", "Level text", 0, 10, 1, 0, false, 3);
    config->add_string_option("name", "", "Name text", "Marlow");
    config->add_bool_option("flag", "Flag", "Flag text", false);
    // The closing true hides the option; its row is still created, as the fifth one.
    config->add_percent_number_option("secret", "Secret", "Secret text", 50, true);
    config->add_option_hidden_dependency("level", "mode", 5);
    config->add_option_disable_dependency("flag", "mode", 9);
    // The page gets a bare pointer, and the fixture keeps ownership of the configuration.
    page = ctx.create_element<ConfigPageOptionsMenu>(root(), config.get(), false);
    page->set_height(700, Unit::Px);
    relayout();
  }
  // Rows are counted from 0 in the order make() adds the options. An index past the end throws
  // from at(), and a row of another type comes back as null, so T has to match the option's kind.
  template <typename T>
  T* row(std::size_t i) {
    return dynamic_cast<T*>(page->get_rows().at(i));
  }
  // Reads markup, not plain text, so that tags such as <b> in a description can be compared.
  std::string description() { return page->get_description()->base()->inner_markup(); }
  // Stands in for one frame: the update event makes the page take over what changed in the
  // configuration, and the relayout puts the elements in their new places before the next click.
  void frame_update() {
    page->handle_event(Event::update());
    relayout();
  }

  std::unique_ptr<cfg::Config> config;
  ConfigPageOptionsMenu* page = nullptr;
};

TEST_F(OptionsPage, OneRowPerOptionInSchemaOrder) {
  make(false);
  std::vector<std::string> kinds;
  for (ConfigOptionElement* r : page->get_rows()) kinds.emplace_back(r->get_type_name());
  // Five options give five rows, the hidden one included. The percent option uses the same row
  // type as the plain number.
  EXPECT_EQ(kinds, (std::vector<std::string>{"ConfigOptionEnum", "ConfigOptionNumber", "ConfigOptionString",
                                             "ConfigOptionBool", "ConfigOptionNumber"}));
  EXPECT_EQ(row<ConfigOptionElement>(0)->get_label()->base()->text_content(), "Mode");
  EXPECT_EQ(row<ConfigOptionElement>(2)->get_label()->base()->text_content(), "") << "an unnamed option has no title";
  EXPECT_EQ(row<ConfigOptionElement>(4)->get_display(), Display::None) << "a hidden option has no row shown";
  EXPECT_FALSE(row<ConfigOptionElement>(4)->is_enabled()) << "nor can navigation reach it";
  EXPECT_EQ(page->get_apply_button(), nullptr) << "a config that applies at once has no footer";
  EXPECT_EQ(row<ConfigOptionNumber>(1)->get_slider()->get_value(), 3.0);
  EXPECT_EQ(row<ConfigOptionString>(2)->get_input()->get_text(), "Marlow");
  EXPECT_EQ(row<ConfigOptionNumber>(4)->get_slider()->get_value_label()->base()->text_content(), "50%");
}

TEST_F(OptionsPage, EditsReachTheConfigByMouseAndKeyboard) {
  make(false);
  auto* mode = row<ConfigOptionEnum>(0);
  click_centre(mode->get_radio()->get_options()[2]);
  EXPECT_EQ(std::get<std::uint32_t>(config->get_option_value("mode")), 9u) << "the choice stores its value's number";
  // The choice above set "mode" to 9, which disables "flag"; the switch shows that only after this
  // update.
  frame_update();
  EXPECT_FALSE(row<ConfigOptionBool>(3)->get_toggle()->is_enabled()) << "the dependency disabled the switch";

  Slider* level = row<ConfigOptionNumber>(1)->get_slider();
  level->focus();
  key(ki::KI_RIGHT);
  EXPECT_EQ(std::get<double>(config->get_option_value("level")), 4.0);
  EXPECT_EQ(description(), "Level text") << "focusing the slider describes its option";

  // Back to value 0, which frees "flag". The update has to come before the click on the switch,
  // which is shown as disabled until then.
  click_centre(mode->get_radio()->get_options()[0]);
  frame_update();
  click_centre(row<ConfigOptionBool>(3)->get_toggle());
  EXPECT_TRUE(std::get<bool>(config->get_option_value("flag")));
}

// The configuration can disable an option or one of its values (the renderer reports what it
// supports from its own thread) before the page's next update shows it: an input that reaches
// the row in between changes nothing, and the row shows the value that stays.
TEST_F(OptionsPage, ARowRefusesWhatTheConfigHoldsUnavailableBeforeThePageShowsIt) {
  make(false);
  auto* mode = row<ConfigOptionEnum>(0);
  config->set_enum_option_value_disabled("mode", 9, true);
  // No frame_update() comes before this click, so the radio does not yet show the choice as
  // disabled and the row itself has to refuse. The radio must return to index 0, not stay on the
  // one clicked.
  click_centre(mode->get_radio()->get_options()[2]);
  EXPECT_EQ(std::get<std::uint32_t>(config->get_option_value("mode")), 0u);
  EXPECT_EQ(mode->get_radio()->get_index(), 0u);

  config->set_option_disabled("mode", true);
  // Position 1 holds the value 5, which was never disabled by itself, so here the refusal comes
  // from the whole option being disabled.
  click_centre(mode->get_radio()->get_options()[1]);
  EXPECT_EQ(std::get<std::uint32_t>(config->get_option_value("mode")), 0u);
  EXPECT_EQ(mode->get_radio()->get_index(), 0u);

  config->set_option_disabled("level", true);
  Slider* level = row<ConfigOptionNumber>(1)->get_slider();
  level->focus();
  key(ki::KI_RIGHT);
  // Both sides are checked: the configuration keeps 3, and the slider goes back to it and does not
  // stay at 4.
  EXPECT_EQ(std::get<double>(config->get_option_value("level")), 3.0);
  EXPECT_EQ(level->get_value(), 3.0);

  // Once the page has caught up, the slider itself is disabled and ignores the keys too.
  frame_update();
  EXPECT_FALSE(level->is_enabled());
  key(ki::KI_RIGHT);
  EXPECT_EQ(level->get_value(), 3.0);
}

TEST_F(OptionsPage, EnumValuesMatchingNoneAndDisabledChoices) {
  make(false);
  auto* mode = row<ConfigOptionEnum>(0);
  // 7 lies between the choices 5 and 9 and matches neither. The radio then reports index 3, the
  // number of choices, one past the last valid position.
  config->set_option_value("mode", u32(7));
  // Refreshes this one row directly, without an update of the page.
  mode->update_value();
  EXPECT_EQ(mode->get_radio()->get_index(), 3u) << "a value no choice has checks none";

  config->set_enum_option_value_disabled("mode", 5, true);
  frame_update();
  // Held by reference across the frame_update() calls below, so the row has to keep its radio and
  // refresh it in place; a rebuilt one would leave this dangling.
  const auto& options = mode->get_radio()->get_options();
  EXPECT_TRUE(options[0]->is_enabled());
  EXPECT_FALSE(options[1]->is_enabled());
  EXPECT_TRUE(options[2]->is_enabled());

  config->set_option_disabled("mode", true);
  frame_update();
  // Disabling the option covers all its choices, including the two that were still enabled on
  // their own.
  for (RadioOption* o : options) EXPECT_FALSE(o->is_enabled());
  EXPECT_TRUE(mode->get_label()->is_enabled()) << "the title stays normal";

  config->report_error("mode", "Careful");
  frame_update();
  EXPECT_EQ(mode->get_error_label()->base()->text_content(), "Careful");
}

TEST_F(OptionsPage, HiddenRowsComeBackKeepingTheirDisabledState) {
  make(false);
  auto* level = row<ConfigOptionNumber>(1);
  config->set_option_disabled("level", true);
  // The value 5 hides "level", which is also disabled by now. The two states are kept apart: being
  // hidden disables the row, being disabled affects only the slider inside it.
  config->set_option_value("mode", u32(5));
  frame_update();
  EXPECT_EQ(level->get_display(), Display::None);
  EXPECT_FALSE(level->is_enabled());
  config->set_option_value("mode", u32(0));
  frame_update();
  EXPECT_EQ(level->get_display(), Display::Flex);
  EXPECT_TRUE(level->is_enabled());
  EXPECT_FALSE(level->get_slider()->is_enabled()) << "a disabled option stays disabled when its row returns";
}

TEST_F(OptionsPage, ApplyButtonFollowsPendingChanges) {
  make(true);
  Button* apply = page->get_apply_button();
  ASSERT_NE(apply, nullptr);
  // Nothing is pending yet, so the button starts disabled.
  EXPECT_FALSE(apply->is_enabled());

  Slider* level = row<ConfigOptionNumber>(1)->get_slider();
  level->focus();
  key(ki::KI_RIGHT);
  EXPECT_EQ(std::get<double>(config->get_temp_option_value("level")), 4.0) << "only the pending value changes";
  EXPECT_EQ(std::get<double>(config->get_option_value("level")), 3.0);
  EXPECT_EQ(level->get_value(), 4.0) << "the row shows the pending value";
  EXPECT_TRUE(apply->is_enabled());

  // Moves the pending 4 into the applied value. The button is checked with no frame_update() in
  // between, unlike after the Apply action further down.
  click_centre(apply);
  EXPECT_EQ(std::get<double>(config->get_option_value("level")), 4.0);
  EXPECT_FALSE(apply->is_enabled());

  level->focus();
  key(ki::KI_RIGHT);
  EXPECT_TRUE(apply->is_enabled());
  page->handle_event(Event::menu_action(MenuAction::Apply));
  EXPECT_EQ(std::get<double>(config->get_option_value("level")), 5.0) << "the apply action saves too";
  frame_update();
  EXPECT_FALSE(apply->is_enabled()) << "and the button follows at the next frame";
}

TEST_F(OptionsPage, RevertShowsTheAppliedValuesAgain) {
  make(true);
  // This choice and the two direct settings below stay pending, as the configuration needs
  // applying. The revert drops all three, so the rows must return to 0, 3 and "Marlow".
  click_centre(row<ConfigOptionEnum>(0)->get_radio()->get_options()[1]);
  Slider* level = nullptr;
  config->set_option_value("level", 8.0);
  config->set_option_value("name", std::string("Pond"));
  config->revert_temp_config();
  frame_update();
  level = row<ConfigOptionNumber>(1)->get_slider();
  EXPECT_EQ(level->get_value(), 3.0);
  EXPECT_EQ(row<ConfigOptionEnum>(0)->get_radio()->get_index(), 0u);
  EXPECT_EQ(row<ConfigOptionString>(2)->get_input()->get_text(), "Marlow");
  EXPECT_FALSE(page->get_apply_button()->is_enabled());
  EXPECT_TRUE(config->option_updates.empty()) << "the page empties the requests it carried out";
}

TEST_F(OptionsPage, DescriptionsFollowFocusAndHover) {
  make(false);
  EXPECT_EQ(description(), "");
  // Focus lands on one choice inside the row, yet the description shown is that of the whole
  // option.
  row<ConfigOptionEnum>(0)->get_radio()->get_options()[1]->focus();
  EXPECT_EQ(description(), "Mode text");
  EXPECT_EQ(page->get_described_option(), "mode");

  config->set_option_description("mode", "New <b>mode</b> text");
  config->set_option_description("flag", "New flag text");
  frame_update();
  EXPECT_EQ(description(), "New <b>mode</b> text") << "the shown description is replaced, the other is not shown";

  // Only the text is cleared; the page still remembers "mode" as the option described last.
  page->handle_event(Event::hover(false));
  EXPECT_EQ(description(), "") << "the pointer leaving the page clears it";
  EXPECT_EQ(page->get_described_option(), "mode");

  row<ConfigOptionBool>(3)->handle_event(Event::hover(true));
  // The new text for "flag" was stored while another option was being described, and it shows up
  // once its row is hovered.
  EXPECT_EQ(description(), "New flag text");
}

TEST_F(OptionsPage, AControllerMovesBetweenRows) {
  make(false);
  row<ConfigOptionEnum>(0)->get_radio()->get_options()[0]->focus();
  button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  // From the first choice of "mode", Down goes to the slider in the next row and not to another
  // choice of the same radio.
  EXPECT_EQ(focused(), row<ConfigOptionNumber>(1)->get_slider()->base());
  button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  // Right on the pad steps the focused slider as the arrow key does, from 3 to 4.
  EXPECT_EQ(std::get<double>(config->get_option_value("level")), 4.0);
}

}  // namespace
