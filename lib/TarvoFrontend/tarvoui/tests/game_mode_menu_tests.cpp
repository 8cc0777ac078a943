// The game-mode menu reached from the launcher's start entry when enabled mods are custom game
// modes: its entries, the preselected mode, choosing and going back, thumbnails.
#include <gtest/gtest.h>

#include <algorithm>

#include "launcher_test_support.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/menus/game_mode_menu.hpp"

namespace {

using namespace tarvoui;
namespace fs = std::filesystem;

const std::string game_id = "c.pond";
// The tests check that a thumbnail is registered and released, not what it shows, so a few bytes
// are enough.
const std::uint8_t game_thumbnail[] = {'p', 'n', 'g', '!'};

// Prepares a launcher with one registered game, its ROM in place and the mod system running. A
// test then writes its mod folders, scans them and shows the launcher, in that order, because the
// start entry acts on the mods found by then.
class GameModes : public uitest::LauncherFixture {
protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    uitest::register_test_game(game_id, "cpond", "Pond Modes", "POND MODES", game_thumbnail);
    // Written before the check that follows, which is what lets the game be found as ready to
    // start.
    uitest::write_bytes(tarvo::stored_rom_path(game_id), uitest::synthetic_rom("POND MODES"));
    tarvo::check_registered_roms();
    tarvo::mods::register_mod_game("cpond");
    // A second mod game makes its mods known to the system, so leaving them out of the menu is
    // down to the game they belong to.
    tarvo::mods::register_mod_game("zpond");
    tarvo::mods::initialize_mods();
  }
  void TearDown() override {
    // Closed before the base fixture is torn down, the reverse of the order in SetUp.
    tarvo::mods::close_mods();
    LauncherFixture::TearDown();
  }
  // The extra text goes into the manifest unchanged, straight after the last field, so it must be
  // empty or start with a comma.
  void add_mod(const std::string& id, const std::string& extra, const std::string& game = "cpond",
               bool thumbnail = false) {
    const fs::path dir = folder / "mods" / id;
    fs::create_directories(dir);
    // The stream is a temporary that closes at the end of the statement, so the manifest is
    // complete on disk before a scan reads it.
    std::ofstream(dir / "mod.json") << R"({"game_id":")" << game << R"(","id":")" << id << R"(","display_name":")" << id
                                    << R"( Name","version":"1.0.0","authors":["me"],"minimum_tarvo_version":"0.0.1")"
                                    << extra << "}";
    if (thumbnail) std::ofstream(dir / "thumb.png") << "thumb of " << id;
  }
  // Two enabled modes (m1 with a thumbnail), a disabled one, a plain mod and another game's mode.
  void add_mods(const std::string& latest) {
    add_mod("m1", R"(,"custom_gamemode":true)", "cpond", true);
    add_mod("m2", R"(,"custom_gamemode":true)");
    add_mod("m3", R"(,"custom_gamemode":true,"enabled_by_default":false)");
    add_mod("plain", "");
    add_mod("elsewhere", R"(,"custom_gamemode":true)", "zpond");
    // With an empty name no file is written at all, which covers the case of no remembered mode.
    if (!latest.empty()) std::ofstream(folder / "mods.json") << R"({"latest_game_mode":")" << latest << R"("})";
    tarvo::mods::scan_mods();
  }
  void show_for_game() {
    // Set before the UI starts, because the launcher runs this callback while it is being set up.
    set_launcher_init_callback([](LauncherMenu* menu) {
      add_default_launcher_options(
          menu->init_game_options_menu(game_id, "cpond", "Pond Modes", std::span<const std::uint8_t>(game_thumbnail), 1));
    });
    start_ui();
  }
  // Presses the start entry and lets the page build its entries.
  GameModeMenu* open_modes() {
    click(options()[0]);
    GameModeMenu* page = launcher()->get_game_mode_menu();
    // Null means the start entry did not open a menu; callers assert on it before going on.
    if (page == nullptr) return nullptr;
    frame();
    return page;
  }
  std::vector<std::string> mode_ids(const GameModeMenu* page) {
    std::vector<std::string> out;
    for (const GameModeOption* o : page->get_options()) out.push_back(o->get_mode_id());
    return out;
  }
  static bool shown(const Element* e) { return e->base()->is_visible(); }
};

TEST_F(GameModes, ListsTheGameAndItsEnabledModesAndPreselectsTheLatest) {
  add_mods("m2");
  show_for_game();
  GameModeMenu* page = open_modes();
  ASSERT_NE(page, nullptr) << "custom game modes: the menu opens instead of a start";
  // Opening the menu must not start anything yet; the game begins when an entry is chosen.
  EXPECT_FALSE(tarvo::current_game_id_if_any().has_value());
  EXPECT_FALSE(shown(launcher()->get_game_options_menu()));
  EXPECT_EQ(mode_ids(page), (std::vector<std::string>{"", "m1", "m2"})) << "the game first; disabled and other games' left out";
  std::vector<std::string> names;
  for (const GameModeOption* o : page->get_options()) names.push_back(o->get_name_label()->base()->text_content());
  EXPECT_EQ(names, (std::vector<std::string>{"Pond Modes", "m1 Name", "m2 Name"}));
  EXPECT_EQ(focused(), page->get_options()[2]->base());
  EXPECT_EQ(page->get_selected_mode_id(), "m2");
  // m2 has no thumb.png, so it is missing from this set although its entry is listed.
  EXPECT_EQ(page->get_loaded_images(),
            (std::unordered_set<std::string>{"?/game/c.pond/thumb", "?/mods/m1/thumb"}))
      << "only thumbnails with bytes are registered";
  // The null check keeps a missing attribute a plain mismatch with the expected text instead of a
  // crash.
  EXPECT_EQ(page->get_options()[2]->get_thumbnail()->base()->get_attribute("src") != nullptr
                ? *page->get_options()[2]->get_thumbnail()->base()->get_attribute("src")
                : std::string(),
            "?/mods/m2/thumb")
      << "an entry without a thumbnail still names its image";

  // Choosing another entry than the preselected one starts in that mode.
  click(page->get_options()[1]);
  // The mode chosen by the click, m1, wins over the remembered m2 that had focus.
  EXPECT_EQ(tarvo::current_game_id_if_any(), std::optional<std::string>(game_id));
  EXPECT_EQ(tarvo::current_game_mode(), "m1");
  EXPECT_FALSE(launcher_shown());
  EXPECT_TRUE(page->get_loaded_images().empty()) << "thumbnails released when the page goes";
}

TEST_F(GameModes, TheLatestModeFarDownTheListIsScrolledIntoViewAtOnce) {
  for (int i = 1; i <= 6; ++i) add_mod("n" + std::to_string(i), R"(,"custom_gamemode":true)");
  std::ofstream(folder / "mods.json") << R"({"latest_game_mode":"n6"})";
  tarvo::mods::scan_mods();
  show_for_game();
  GameModeMenu* page = open_modes();
  ASSERT_NE(page, nullptr);
  // The game's own entry plus the modes n1 to n6.
  ASSERT_EQ(page->get_options().size(), 7u);
  // The list itself does not scroll; its parent is the viewport whose offset and bounds are
  // measured below.
  const Element* scroll = page->get_list()->get_parent();
  GameModeOption* last = page->get_options().back();
  EXPECT_EQ(focused(), last->base());
  frame();
  frame();
  const float view_top = scroll->get_absolute_top();
  const float view_bottom = view_top + scroll->base()->box().size.y;
  // Shows that the list really overflows its viewport. Without this the two checks below would
  // also hold for a list that fits as a whole.
  EXPECT_GT(scroll->get_scroll_top(), 0.0f);
  // One pixel of slack at either edge allows for rounding in the layout.
  EXPECT_GE(last->get_absolute_top(), view_top - 1.0f);
  EXPECT_LE(last->get_absolute_top() + last->base()->box().size.y, view_bottom + 1.0f) << "in view without animating";
}

TEST_F(GameModes, WithNoLatestModeTheGameIsFocusedAndStartsWithoutAMode) {
  add_mods("");
  show_for_game();
  GameModeMenu* page = open_modes();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(focused(), page->get_options()[0]->base());
  EXPECT_EQ(page->get_selected_mode_id(), "");
  // Return accepts the focused entry, here the game itself, whose empty mode id is passed on as no
  // mode.
  key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_EQ(tarvo::current_game_id_if_any(), std::optional<std::string>(game_id));
  EXPECT_EQ(tarvo::current_game_mode(), "");
}

TEST_F(GameModes, ALatestModeThatIsNotEnabledFallsBackToTheGame) {
  // m3 is installed but not enabled, so the remembered name matches no entry in the menu and the
  // first one is used.
  add_mods("m3");
  show_for_game();
  GameModeMenu* page = open_modes();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(focused(), page->get_options()[0]->base());
  EXPECT_EQ(page->get_selected_mode_id(), "");
}

TEST_F(GameModes, BackToggleAndGoBackReturnToTheEntriesAndReleaseTheThumbnails) {
  add_mods("m2");
  show_for_game();
  struct Case {
    const char* how;
    std::function<void(GameModeMenu*)> act;
  };
  // Three ways out of the menu: the key with the Back action, the key that toggles menus, and the
  // button on the page. All must leave the launcher in the same state.
  const Case cases[] = {
      {"Back", [this](GameModeMenu*) { key(SDL_SCANCODE_F15, SDLK_F15); }},
      {"Toggle", [this](GameModeMenu*) { key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }},
      {"Go back", [this](GameModeMenu* page) { click(page->get_back_button()); }},
  };
  for (const Case& c : cases) {
    // Each round opens the menu again from the start entry, so a way out that left the launcher in
    // a bad state would fail the next round. Three entries rather than six shows that the old ones
    // were removed.
    GameModeMenu* page = open_modes();
    ASSERT_NE(page, nullptr) << c.how;
    ASSERT_EQ(page->get_options().size(), 3u) << c.how << ": shown again, built from scratch";
    ASSERT_FALSE(page->get_loaded_images().empty());
    frame();
    EXPECT_EQ(focused(), page->get_options()[2]->base()) << c.how << ": the latest mode is focused on every showing";
    c.act(page);
    frame();  // the entries take focus once their styles say shown again
    EXPECT_FALSE(shown(page)) << c.how;
    EXPECT_TRUE(shown(launcher()->get_game_options_menu())) << c.how;
    EXPECT_TRUE(page->get_loaded_images().empty()) << c.how;
    EXPECT_FALSE(tarvo::current_game_id_if_any().has_value()) << c.how;
    EXPECT_TRUE(launcher_shown()) << c.how;
    // The third way out is a mouse click and not a key, so no focus is expected of it here.
    if (std::string(c.how) != "Go back") {
      EXPECT_EQ(focused(), options()[0]->base()) << c.how << ": the start entry has focus";
    }
  }
}

TEST_F(GameModes, DisabledModesOnlyStartTheGameAtOnce) {
  add_mod("m3", R"(,"custom_gamemode":true,"enabled_by_default":false)");
  tarvo::mods::scan_mods();
  show_for_game();
  click(options()[0]);
  // With no enabled mode there is nothing to choose between, so the menu page is not even created
  // and the start entry launches the game directly.
  EXPECT_EQ(launcher()->get_game_mode_menu(), nullptr);
  EXPECT_EQ(tarvo::current_game_mode(), "");
  EXPECT_EQ(tarvo::current_game_id_if_any(), std::optional<std::string>(game_id));
}

}  // namespace
