// The "mods" tab over a started UI runtime and a mods folder of its own: the empty state, the
// list and its selection, reordering by dragging, the details panel, the mod's own settings
// dialog and opening the mods folder through xdg-open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "mod_zip_writer.hpp"
#include "ostrel/timers.hpp"
#include "runtime_test_support.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/platform/dialogs.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/modal.hpp"
#include "tarvoui/elements/toggle.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/element.hpp"
#include "tarvoui/file_dialogs.hpp"
#include "tarvoui/menus/config_page.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/menus/launcher.hpp"
#include "tarvoui/menus/mod_details_panel.hpp"
#include "tarvoui/menus/mod_menu.hpp"
#include "tarvoui/ui_context.hpp"

namespace {

using namespace tarvoui;
namespace tc = tarvoui::config;
namespace fs = std::filesystem;
using engine::PropertyId;

// Runs the mods tab on real mod folders written to a temporary directory and compares what the
// page shows with what the mod system reports. The fixture sets the path and game id and builds
// the tabs; a test then writes its mods, calls open_mods() to scan and show them, and acts on the
// menu it gets. Elements are mostly driven inside in_modal(), which holds the modal's context
// open, and frames() lets pending work reach the page before it is checked. Page hooks are
// replaced by recorders, so prompts, installs and texture pack calls can be compared with what was
// expected.
std::string text_of(const Element* e) { return e->base()->text_content(); }
// Gives -1000 when the property is not set or is not a number. No test expects that value, so a
// missing property fails the comparison instead of crashing the run.
float number_of(const Style* s, PropertyId id) {
  auto it = s->properties().find(id);
  if (it == s->properties().end() || it->second.as_number() == nullptr) return -1000.0f;
  return *it->second.as_number();
}

class Mods : public uitest::RuntimeFixture {
protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    tc::reset_registry();
    // The path comes before initialize_mods(), since the mods live in the mods folder below it; a
    // test that changes the path later has to initialise again.
    tarvo::set_config_path(dir);
    tarvo::mods::register_mod_game("mpond");
    tarvo::mods::initialize_mods();
    // ModMenu throws when it is built while this id is empty, so the id must be set before a page
    // is created.
    update_game_mod_id("mpond");
    // A plain tab in front of the mods tab, so that open_mods() really has to switch to it by its
    // id.
    tc::create_config_tab("First", "first", false);
    tc::create_mods_tab("Mods");
    tc::finalize();
    UiPageHooks hooks;
    // Has to run before the assignments below, so that the recorders win over the hooks it
    // installs.
    tc::install_page_hooks(hooks);
    hooks.update_mod_list = [](bool rescan) { update_mod_list(rescan); };
    // Notes each option it is asked about and claims only the texture pack switch, which the
    // settings dialog test relies on.
    hooks.check_texture_pack_option = [this](const tarvo::config::ConfigOption& option) {
      checked_options.push_back(option.id);
      return option.id == "_tarvo_texture_pack_enabled";
    };
    // Flattens both arguments into one string, such as "hd on", so that a test can compare the
    // whole list of calls at once.
    hooks.set_texture_pack_enabled = [this](const std::string& mod_id, bool on) {
      texture_packs.push_back(mod_id + (on ? " on" : " off"));
    };
    set_ui_page_hooks(hooks);
    tc::init_modal();
  }
  void TearDown() override {
    tc::reset_registry();
    tarvo::mods::close_mods();
    update_game_mod_id("");
    RuntimeFixture::TearDown();
  }
  // Writes an unpacked mod: a folder holding a mod.json. The id is worked into the name and both
  // descriptions, so a text found on the page tells which mod it came from. The extra text is
  // pasted in just before the closing brace and must therefore begin with a comma.
  void add_mod(const std::string& id, const std::string& extra = "") {
    const fs::path d = dir / "mods" / id;
    fs::create_directories(d);
    std::ofstream(d / "mod.json") << R"({"game_id":"mpond","id":")" << id << R"(","display_name":")" << id
                                  << R"( Name","short_description":"short )" << id
                                  << R"(","description":"long )" << id
                                  << R"(","version":"1.2.3","authors":["Ann","Bo"],"minimum_tarvo_version":"0.0.1")"
                                  << extra << "}";
  }
  // Scans before opening so that the page is built from the mods now on disk. The menu can be
  // null, which is why the tests assert on it before use.
  ModMenu* open_mods() {
    tarvo::mods::scan_mods();
    tc::open();
    tc::open_tab("mods");
    frames();
    return get_mod_menu();
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) frame(1280, 720);
  }
  // Runs f with the modal's context open, as work on its elements needs. f must not open a context
  // itself, since only one may be open at a time, and must leave this one open for the close
  // below.
  template <typename F>
  void in_modal(F&& f) {
    tc::get_modal_context().open();
    f();
    tc::get_modal_context().close();
  }
  // Asks the mod system rather than the menu, so it shows whether a drag really changed the stored
  // order and not just the drawing.
  std::vector<std::string> order() {
    std::vector<std::string> ids;
    for (const auto& d : tarvo::mods::get_all_mod_details("mpond")) ids.push_back(d.mod_id);
    return ids;
  }
  // Drags entry `a` so that its top lands on entry `b`'s place, returning the spacer
  // highlighted while it hangs there.
  int drag(ModMenu* menu, int a, int b) {
    // Both positions are read before the drag begins, because the entries may shift once gaps
    // open. Only their difference counts: with entries at 0 and 200 the pointer goes from 100 to
    // 300.
    const float from = menu->get_entries()[a]->get_offset_top();
    const float to = menu->get_entries()[b]->get_offset_top();
    int highlighted = -1;
    in_modal([&] {
      menu->mod_dragged(a, {0.0f, 100.0f, DragPhase::Start});
      menu->mod_dragged(a, {0.0f, 100.0f + (to - from), DragPhase::Move});
      // Looked up between Move and End, while the entry still hangs over the list. It stays -1
      // when no spacer is highlighted.
      for (std::size_t i = 0; i < menu->get_spacers().size(); ++i)
        if (menu->get_spacers()[i]->is_highlighted()) highlighted = static_cast<int>(i);
      menu->mod_dragged(a, {0.0f, 100.0f + (to - from), DragPhase::End});
    });
    return highlighted;
  }

  // The configuration folder of the test (made fresh, removed with the fixture).
  const tarvo::testing::TempFolder config_folder{"tarvoui-mods"};
  // Must stay below config_folder: members are initialised in the order they are declared, and
  // this one reads the other.
  const fs::path dir = config_folder.path();
  // Filled by the hooks from SetUp in the order of the calls, so tests can check for repeated
  // calls as well as missing ones.
  std::vector<std::string> checked_options;
  std::vector<std::string> texture_packs;
};

TEST_F(Mods, NoModsShowsTheEmptyState) {
  ModMenu* menu = open_mods();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->get_empty_state()->get_display(), Display::Flex);
  EXPECT_EQ(menu->get_body()->get_display(), Display::None);
  // -1 stands for no selection; index 0 would name an entry that does not exist.
  EXPECT_EQ(menu->get_active_mod_index(), -1);
  EXPECT_EQ(text_of(menu->get_empty_state()), "You have no mods. Go get some!");
  EXPECT_TRUE(menu->get_entries().empty());
  // There are two spacers more than entries: none gives 2 here, and three give 5 in the list test.
  EXPECT_EQ(menu->get_spacers().size(), 2u);
}

TEST_F(Mods, MenuBeforeTheGameIdIsAnError) {
  // Undoes the id that SetUp has set, which is the only thing missing for the menu.
  update_game_mod_id("");
  tc::get_modal_context().open();
  try {
    tc::get_modal_context().create_element<ModMenu>(tc::get_modal_context().get_root_element());
    // ADD_FAILURE does not leave the test, so the context below is closed whether or not the
    // constructor threw.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ModMenu created before game mod ID was set. call update_game_mod_id() first.");
  }
  tc::get_modal_context().close();
}

TEST_F(Mods, ListSelectsTheFirstAndDrawsDisabledModsAtHalfOpacity) {
  add_mod("base");
  // The dependency is what makes "base" count as enabled while "needs" is on, whatever its own
  // switch says.
  add_mod("needs", R"(,"dependencies":["base"])");
  add_mod("off", R"(,"enabled_by_default":false)");
  tarvo::mods::scan_mods();
  // Works only after the scan, which makes the mods known. open_mods() scans again, so these
  // states also have to survive a rescan.
  tarvo::mods::enable_mod("base", false);
  tarvo::mods::enable_mod("needs", true);
  ModMenu* menu = open_mods();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->get_entries().size(), 3u);
  EXPECT_EQ(menu->get_spacers().size(), 5u);
  EXPECT_EQ(menu->get_active_mod_index(), 0);
  EXPECT_EQ(menu->get_body()->get_display(), Display::Flex);
  std::vector<float> opacity;
  for (const auto* e : menu->get_entries()) opacity.push_back(number_of(e->get_view(), PropertyId::Opacity));
  // The order of the scan is not assumed: entry i is matched with the i-th id the mod system
  // gives, and the positions of single mods are searched for below.
  const std::vector<std::string> ids = order();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    // "base" is needed by an enabled mod: full opacity although it is disabled itself.
    EXPECT_FLOAT_EQ(opacity[i], ids[i] == "off" ? 0.5f : 1.0f);
    EXPECT_EQ(text_of(menu->get_entries()[i]->get_view()->get_description_label()), "short " + ids[i]);
  }

  // The auto-enabled mod is locked with its reason; a mod without options cannot be configured.
  const auto base_at = static_cast<std::int32_t>(std::find(ids.begin(), ids.end(), "base") - ids.begin());
  in_modal([&] { menu->mod_selected(base_at); });
  frames(1);
  ModDetailsPanel* panel = menu->get_details_panel();
  // "base" was switched off by hand but is in use through "needs", so the panel shows it as on,
  // and locks the switch because turning it off would have no effect now.
  EXPECT_TRUE(panel->get_enable_toggle()->is_checked());
  EXPECT_FALSE(panel->get_enable_toggle()->is_enabled());
  EXPECT_EQ(panel->get_status_label()->get_display(), Display::Block);
  EXPECT_EQ(text_of(panel->get_status_label()), "A currently enabled mod requires this mod");
  EXPECT_FALSE(panel->get_configure_button()->is_enabled());
  EXPECT_EQ(text_of(panel->get_authors_label()), "Authors: Ann, Bo");
  EXPECT_EQ(text_of(panel->get_version_label()), "1.2.3");
  EXPECT_EQ(text_of(panel->get_description_label()), "long base");

  // Selecting a disabled mod shows it unchecked without telling the mod system anything.
  const auto off_at = static_cast<std::int32_t>(std::find(ids.begin(), ids.end(), "off") - ids.begin());
  in_modal([&] { menu->mod_selected(off_at); });
  // The same panel is used again for another mod, so the lock and the status line shown for "base"
  // must both be taken back.
  EXPECT_FALSE(panel->get_enable_toggle()->is_checked());
  EXPECT_TRUE(panel->get_enable_toggle()->is_enabled());
  EXPECT_EQ(panel->get_status_label()->get_display(), Display::None);
  // Setting the switch from code must not act like a click on it, or merely looking at a mod would
  // change its state.
  EXPECT_FALSE(tarvo::mods::is_mod_enabled("off"));
  // Switching it on enables the mod and redraws its entry at full opacity.
  in_modal([&] { panel->get_enable_toggle()->set_checked_internal(true, false, false, true); });
  EXPECT_TRUE(tarvo::mods::is_mod_enabled("off"));
  EXPECT_FLOAT_EQ(number_of(menu->get_entries()[off_at]->get_view(), PropertyId::Opacity), 1.0f);

  // A refresh that shrinks the list selects the first entry again.
  fs::remove_all(dir / "mods" / "off");
  // True asks for a rescan, which is what makes the deleted folder drop out of the list.
  update_mod_list(true);
  frames();
  EXPECT_EQ(menu->get_entries().size(), 2u);
  EXPECT_EQ(menu->get_active_mod_index(), 0);
}

TEST_F(Mods, AuthorsText) {
  // An empty list leaves no space after the colon, and a comma stands only between two names.
  EXPECT_EQ(format_mod_authors({}), "Authors:");
  EXPECT_EQ(format_mod_authors({"Ann"}), "Authors: Ann");
  EXPECT_EQ(format_mod_authors({"Ann", "Bo"}), "Authors: Ann, Bo");
}

TEST_F(Mods, DraggingReordersTheMods) {
  add_mod("a");
  add_mod("b");
  add_mod("c");
  ModMenu* menu = open_mods();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->get_entries().size(), 3u);
  // The starting order is read, not assumed, and the later checks are written in terms of it.
  const std::vector<std::string> before = order();
  EXPECT_EQ(drag(menu, 0, 2), 3) << "the gap opens after the third entry";
  // Gap 3 and index 2 are the same place: once entry 0 is taken out from above the gap, everything
  // before it moves up by one.
  EXPECT_EQ(menu->get_drag_target_index(), 2u);
  std::vector<std::string> after = order();
  EXPECT_EQ(after, (std::vector<std::string>{before[1], before[2], before[0]}));
  // The selection follows the dragged mod to its new index instead of staying at the old one.
  EXPECT_EQ(menu->get_active_mod_index(), 2);
  EXPECT_EQ(menu->get_drag_view()->get_display(), Display::None);
  frames();
  EXPECT_EQ(text_of(menu->get_entries()[2]->get_view()->get_name_label()), before[0] + " Name") << "entries stay, contents move";

  // Dropped back on its own place it stays where it is.
  drag(menu, 2, 2);
  EXPECT_EQ(order(), after);
  // The way up needs no such shift by one. With before = {x, y, z} the list is now {y, z, x}, and
  // moving index 2 to 0 restores {x, y, z}.
  drag(menu, 2, 0);
  EXPECT_EQ(order(), before);
}

TEST_F(Mods, TheGapGrowsAtAThousandDpPerSecond) {
  add_mod("a");
  ModMenu* menu = open_mods();
  ASSERT_NE(menu, nullptr);
  ModEntrySpacer* s = menu->get_spacers()[0];
  // The clock stands still and moves only as the test says: each frame after 32 ms adds 32 dp.
  struct StoppedClock {
    StoppedClock() { ostrel::console_clock().stop(); }
    ~StoppedClock() { ostrel::console_clock().run(); }
  } stopped;
  in_modal([&] { s->set_target_height(128.0f); });
  // Setting the target moves nothing by itself; the height changes only as frames pass.
  EXPECT_FLOAT_EQ(s->get_current_height(), 0.0f);
  // 128 dp at 1000 dp per second take 128 ms, which is four frames of 32 ms.
  for (const float expected : {32.0f, 64.0f, 96.0f, 128.0f}) {
    // The clock is moved in nanoseconds: 32'000'000 of them are 32 ms.
    ostrel::console_clock().shift(32'000'000);
    frames(1);
    EXPECT_NEAR(s->get_current_height(), expected, 0.001f);
  }
  // A fifth step would bring the height to 160 if it were not held at the target.
  ostrel::console_clock().shift(32'000'000);
  frames(1);
  EXPECT_FLOAT_EQ(s->get_current_height(), 128.0f) << "it stops at its target";
  // The height must also reach the style property that the layout uses, not just the spacer's own
  // number.
  EXPECT_FLOAT_EQ(number_of(s, PropertyId::Height), 128.0f);
}

TEST_F(Mods, ModSettingsDialogAndTexturePackOption) {
  // Gives the mod a single option, without which its configure button would be disabled. The
  // option is on by default.
  add_mod("hd", R"(,"config_schema":{"options":[{"id":"_tarvo_texture_pack_enabled","name":"HD","type":"Bool","default":true}]})");
  ModMenu* menu = open_mods();
  ASSERT_NE(menu, nullptr);
  ModDetailsPanel* panel = menu->get_details_panel();
  ASSERT_TRUE(panel->get_configure_button()->is_enabled());
  // The event goes straight to the button, so the coordinates do not have to hit it.
  in_modal([&] { panel->get_configure_button()->handle_event(Event::click(0, 0)); });
  Modal* settings = get_mod_config_modal();
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->is_open());
  EXPECT_TRUE(is_context_shown(settings->get_context()));
  frames();
  // Back first moves focus to "Back", the next press closes.
  settings->get_context().open();
  Element* back = settings->get_header()->get_left()->get_children().front();
  // Makes sure the focus is not on "Back" already; otherwise the first press would close the
  // dialog and the check after it would fail.
  back->blur();
  settings->handle_event(Event::menu_action(MenuAction::Back));
  EXPECT_TRUE(settings->is_open());
  settings->handle_event(Event::menu_action(MenuAction::Back));
  settings->get_context().close();
  frames();
  EXPECT_FALSE(settings->is_open());
  // Exactly one entry: the dialog has one option and may ask about it only once.
  EXPECT_EQ(checked_options, std::vector<std::string>{"_tarvo_texture_pack_enabled"});
  // The option is on by default and the hook claimed it as a texture pack switch, so the pack must
  // be reported as on, once and under the mod's id.
  EXPECT_EQ(texture_packs, std::vector<std::string>{"hd on"});
}

TEST_F(Mods, OpeningTheFolderPassesItsPathAsOneArgument) {
  // A stand-in for xdg-open that writes its arguments, one per line.
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const fs::path log = dir / "opened.txt";
  {
    // The inner block closes the file before it is run, so the whole script is on disk by then.
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string() << "'; done\n";
  }
  ::chmod((bin / "xdg-open").c_str(), 0755);
  // A shell given this name unquoted would split it at the spaces, run touch and expand $(id). It
  // may only arrive whole if the path is passed as an argument and not as part of a command line.
  const fs::path odd = dir / "a b; touch pwned $(id)";
  fs::create_directories(odd);
  tarvo::set_config_path(odd);
  // Initialised again because the mods folder now lies below the odd path.
  tarvo::mods::initialize_mods();
  ModMenu* menu = open_mods();
  ASSERT_NE(menu, nullptr);
  const char* old_path = std::getenv("PATH");
  // Copied because the pointer from getenv may no longer be valid after setenv changes the
  // variable.
  const std::string saved = old_path != nullptr ? old_path : "";
  ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
  in_modal([&] { menu->get_folder_button()->handle_event(Event::click(0, 0)); });
  ::setenv("PATH", saved.c_str(), 1);
  // Read right after the click, so the click must not return before the opener has done its work.
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The script writes a line per argument, so a path that had been split would give several lines.
  EXPECT_EQ(lines, std::vector<std::string>{(odd / "mods").string()});
  // The touch in the folder's name has no path, so had it been run it would have left its file in
  // the working directory.
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
  tarvo::set_config_path(dir);
}

// Where no file manager opens the folder, a notice gives its path; where one does, nothing more.
TEST_F(Mods, AFolderNoFileManagerOpenedIsShownAsItsPath) {
  struct Case {
    const char* name;
    const char* opener;  // the xdg-open on PATH (a shell script's body), or nullptr for none
    bool notice;
  };
  // The second case has an opener that runs but reports failure, so starting the program is not
  // enough: its exit status has to be looked at too.
  const Case cases[] = {
      {"no xdg-open", nullptr, true},
      {"xdg-open finds no file manager", "exit 3", true},
      {"xdg-open opens it", "exit 0", false},
  };
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path != nullptr ? old_path : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so the first finds no opener at all and none picks up the script of
    // another.
    const fs::path bin = dir / "bin" / c.name;
    fs::create_directories(bin);
    if (c.opener != nullptr) {
      // The temporary stream is closed at the end of this statement, before the file is made
      // executable and run.
      std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << c.opener << "\n";
      ::chmod((bin / "xdg-open").c_str(), 0755);
    }
    std::vector<NotificationPromptRequest> notices;
    // Starts from the hooks in force and changes one, so the rest of the page goes on working as
    // SetUp arranged it.
    UiPageHooks hooks = ui_page_hooks();
    hooks.open_notification_prompt = [&notices](NotificationPromptRequest r) { notices.push_back(std::move(r)); };
    set_ui_page_hooks(hooks);
    ModMenu* menu = open_mods();
    ASSERT_NE(menu, nullptr);
    // Only this folder: not even /bin's programs are found.
    ::setenv("PATH", bin.c_str(), 1);
    in_modal([&] { menu->get_folder_button()->handle_event(Event::click(0, 0)); });
    ::setenv("PATH", saved.c_str(), 1);
    if (!c.notice) {
      EXPECT_TRUE(notices.empty());
      // There is no notice to look at in this case, so the checks on notices[0] must be skipped.
      continue;
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].header, "Mods Folder");
    EXPECT_EQ(notices[0].content,
              "No file manager could open it. Put your mods in:\n" + (dir / "mods").string());
    EXPECT_EQ(notices[0].button_label, "OK");
  }
}

// Answers the multi-file dialog with two archives.
struct TwoArchives final : tarvo::platform::FileDialogs {
  // The single-file and folder dialogs answer as cancelled, so an install button that opened the
  // wrong one would hand on no files.
  tarvo::platform::DialogResult open_file(const std::string&, const std::vector<tarvo::platform::FileFilter>&, const fs::path&) override {
    return {tarvo::platform::DialogStatus::Cancelled, {}, {}};
  }
  tarvo::platform::DialogResult open_files(const std::string&, const std::vector<tarvo::platform::FileFilter>&, const fs::path&) override {
    // The files do not have to exist, because the hook in the test below only notes their paths.
    return {tarvo::platform::DialogStatus::Ok, {"/tmp/one.ntm", "/tmp/two.ntm"}, {}};
  }
  tarvo::platform::DialogResult pick_folder(const fs::path&) override {
    return {tarvo::platform::DialogStatus::Cancelled, {}, {}};
  }
};

TEST_F(Mods, InstallHandsTheChosenFilesToTheInstaller) {
  std::vector<fs::path> handed;
  UiPageHooks hooks = ui_page_hooks();
  // Records the paths and returns null, so no install is started and nothing is left pending.
  hooks.start_mod_install = [&handed](const std::vector<fs::path>& paths) -> std::shared_ptr<PendingModInstall> {
    handed = paths;
    return nullptr;
  };
  set_ui_page_hooks(hooks);
  // Must be in place before the click, which is what starts the dialog.
  tarvo::platform::set_file_dialogs(std::make_unique<TwoArchives>());
  ModMenu* menu = open_mods();
  ASSERT_NE(menu, nullptr);
  in_modal([&] { menu->get_install_button()->handle_event(Event::click(0, 0)); });
  // The dialog answers on a thread of its own; a frame hands the answer on.
  ASSERT_TRUE(wait_for_file_dialog_answer(std::chrono::seconds(10))) << "the file dialog did not answer";
  tarvo::platform::set_file_dialogs(nullptr);
  // The answer has arrived but must wait for a frame, so that the hook runs with the page's own
  // work and not on the dialog's thread.
  EXPECT_TRUE(handed.empty()) << "handed on before a frame";
  frames(1);
  EXPECT_EQ(handed, (std::vector<fs::path>{"/tmp/one.ntm", "/tmp/two.ntm"}));
}

// Dropping mods through the real installer: one whose settings the scan would refuse is not
// installed, and the notice says which file and why; a good one ends up in the list.
TEST_F(Mods, DroppedModsAreCheckedAsTheListWillBe) {
  std::vector<NotificationPromptRequest> notices;
  UiPageHooks hooks = ui_page_hooks();
  // Puts in the real installer first; the prompt is replaced after it so that the recorder is the
  // one that stays.
  install_mod_install_hooks(hooks);
  hooks.open_notification_prompt = [&notices](NotificationPromptRequest r) { notices.push_back(std::move(r)); };
  set_ui_page_hooks(hooks);
  ModMenu* menu = open_mods();
  ASSERT_NE(menu, nullptr);
  // The last argument is pasted into the manifest as raw JSON, so a string has to bring its own
  // quotes. "Low" as a bare string is refused, while the list ["low"] is accepted although the
  // option is spelled "Low".
  const auto write_mod = [this](const std::string& file, const std::string& id, const std::string& matches) {
    const std::string manifest =
        R"({"game_id":"mpond","id":")" + id + R"(","display_name":")" + id +
        R"(","version":"1.0.0","authors":[],"minimum_tarvo_version":"0.0.0","config_schema":{"options":[)"
        R"({"id":"q","name":"Q","type":"Enum","options":["Low","High"]},)"
        R"({"id":"d","name":"D","type":"Bool","hidden_from":{"id":"q","matches":)" + matches + "}}]}}";
    const fs::path path = dir / file;
    tarvo::testing::write_zip(path, {{"mod.json", tarvo::testing::to_bytes(manifest)}});
    return path;
  };

  drop_files({write_mod("Bad.ntm", "bad", R"("Low")")});
  frames();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].header, "Error Installing Mods");
  EXPECT_EQ(notices[0].content, (dir / "Bad.ntm").string() +
                                    " is not a mod: Invalid hidden option dependency in mod.json (hidden_from).");
  // Neither the archive nor a half-finished copy with the .new ending may stay behind in the mods
  // folder.
  EXPECT_FALSE(fs::exists(dir / "mods" / "Bad.ntm"));
  EXPECT_FALSE(fs::exists(dir / "mods" / "Bad.ntm.new"));

  drop_files({write_mod("Good.ntm", "good", R"(["low"])")});
  frames();
  // Still the one notice from the bad file: a successful install raises none.
  EXPECT_EQ(notices.size(), 1u);
  // The list goes by the id in the manifest, "good", and not by the file name Good.ntm.
  EXPECT_EQ(order(), std::vector<std::string>{"good"});
  ASSERT_EQ(menu->get_entries().size(), 1u);
}

TEST_F(Mods, AfterTheGameStartsInstallAndRefreshAreDisabled) {
  add_mod("a");
  ModMenu* menu = open_mods();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->get_install_button()->is_enabled());
  // Only the status is changed here, no game is started. The menu has to be asked for an update
  // before its buttons take it into account.
  tarvo::game_status.store(tarvo::game_status_start);
  queue_mod_menu_update();
  frames();
  EXPECT_FALSE(menu->get_install_button()->is_enabled());
  EXPECT_FALSE(menu->get_refresh_button()->is_enabled());
  add_mod("late");
  update_mod_list(true);  // no rescan once the game runs
  frames();
  // The folder of "late" is on disk by now, so a rescan would have given two entries.
  EXPECT_EQ(menu->get_entries().size(), 1u);
}

}  // namespace
