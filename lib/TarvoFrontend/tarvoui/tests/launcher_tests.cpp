// The launcher page driven through the UI frame: its default entries, what each does, the
// cartridge-image load and its refusals, focus order and wrapping, disabled entries, the
// layouts, and the program's callbacks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "launcher_test_support.hpp"
#include "tarvo/start.hpp"
#include "tarvoinput/devices.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/engine/element.hpp"

namespace {

using namespace tarvoui;
using uitest::chose;
using uitest::LauncherFixture;
namespace fs = std::filesystem;

// Games of this file. "a.pond" sorts first, so the default page shows it; its stored image is
// written before the runtime's check in the tests that want it valid.
const std::string valid_id = "a.pond";
const std::string load_id = "b.pond";

void register_games() {
  uitest::register_test_game(valid_id, "apond", "Pond Valid", "POND VALID");
  uitest::register_test_game(load_id, "bpond", "Pond Load", "POND LOAD");
}

class Launcher : public LauncherFixture {
protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    register_games();
  }
  // The valid game's image stored and checked, as the runtime's start does.
  void store_valid_image() {
    uitest::write_bytes(tarvo::stored_rom_path(valid_id), uitest::synthetic_rom("POND VALID"));
    tarvo::check_registered_roms();
    ASSERT_TRUE(tarvo::is_rom_valid(valid_id));
  }
  // A page for one game with the default entries.
  void show_game(const std::string& id, std::int32_t layout = 1) {
    set_launcher_init_callback([id, layout](LauncherMenu* menu) {
      const tarvo::GameEntry* game = tarvo::find_game_entry(id);
      const std::string game_id = game != nullptr ? game->game_id : id;
      add_default_launcher_options(menu->init_game_options_menu(game_id, game != nullptr ? game->mod_game_id : "",
                                                                "Some Game", {}, layout));
    });
    start_ui();
  }
};

TEST_F(Launcher, DefaultPageNamesTheProgramItsVersionAndTheFirstGamesEntries) {
  store_valid_image();
  start_ui();
  ASSERT_NE(launcher(), nullptr);
  EXPECT_TRUE(launcher_shown()) << "shown by the frame while no game runs";
  EXPECT_EQ(launcher()->get_title_label()->base()->text_content(), "Launcher Test Program");
  EXPECT_EQ(launcher()->get_version_label()->base()->text_content(), "v0.1.17-test");
  EXPECT_EQ(captions(), (std::vector<std::string>{"Start Game", "Controls", "Settings", "Mods", "Exit"}));
  EXPECT_EQ(launcher()->get_game_options_menu()->get_game_id(), valid_id);
  EXPECT_EQ(get_game_mod_id(), "apond") << "recorded for the mod menu";
  EXPECT_EQ(get_launcher_context().get_autofocus_element(), options()[0]);
}

TEST_F(Launcher, StartGameStartsWithNoGameModeAndHidesTheLauncher) {
  store_valid_image();
  start_ui();
  click(options()[0]);
  EXPECT_EQ(tarvo::current_game_id_if_any(), std::optional<std::string>(valid_id));
  EXPECT_EQ(tarvo::current_game_mode(), "");
  EXPECT_FALSE(launcher_shown());
  frame();
  EXPECT_FALSE(launcher_shown()) << "a started game keeps the launcher away";
  EXPECT_EQ(dialogs->asked, 0);
}

TEST_F(Launcher, LoadRomTellsEachRefusalAndBecomesStartGameAfterAGoodImage) {
  show_game(load_id);
  ASSERT_EQ(captions()[0], "Load ROM");
  const fs::path empty = folder / "empty.z64", other = folder / "other.z64", version = folder / "version.z64",
                 good = folder / "good.v64";
  uitest::write_bytes(empty, {});
  uitest::write_bytes(other, uitest::synthetic_rom("ANOTHER GAME"));
  uitest::write_bytes(version, uitest::synthetic_rom("POND LOAD", 0x5a));
  // The good image in the byte-swapped order: stored normalised.
  std::vector<std::uint8_t> swapped = uitest::synthetic_rom("POND LOAD");
  for (std::size_t i = 0; i < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  uitest::write_bytes(good, swapped);

  struct Case {
    std::optional<fs::path> answer;  // none: the dialog is cancelled
    const char* message;             // empty: none
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {folder / "missing.z64", "Failed to open ROM file."},
      {empty, "This is not a valid ROM file."},
      {other, "This ROM is not the correct game."},
      {version, "This ROM is the correct game, but the wrong version.\nThis project requires the NTSC-U N64 version of the game."},
  };
  for (const Case& c : cases) {
    messages.clear();
    dialogs->answers = {c.answer ? chose(*c.answer) : tarvo::platform::DialogResult{tarvo::platform::DialogStatus::Cancelled, {}, {}}};
    click(options()[0]);
    answered_frame();
    const std::string what = c.answer ? c.answer->filename().string() : "cancel";
    if (*c.message == 0) {
      EXPECT_TRUE(messages.empty()) << what;
    } else {
      EXPECT_EQ(messages, (std::vector<std::string>{c.message})) << what;
    }
    frame();
    EXPECT_EQ(captions()[0], "Load ROM") << what;
    EXPECT_TRUE(launcher_shown()) << what;
    EXPECT_FALSE(fs::exists(tarvo::stored_rom_path(load_id))) << what;
  }

  messages.clear();
  dialogs->answers = {chose(good)};
  click(options()[0]);
  answered_frame();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(captions()[0], "Start Game") << "renamed in place, the page not rebuilt";
  EXPECT_TRUE(fs::exists(tarvo::stored_rom_path(load_id)));
  EXPECT_FALSE(tarvo::current_game_id_if_any().has_value()) << "loading does not start the game";
  EXPECT_TRUE(launcher_shown());

  const int asked = dialogs->asked;
  click(options()[0]);
  EXPECT_EQ(dialogs->asked, asked) << "no second dialog";
  EXPECT_EQ(tarvo::current_game_id_if_any(), std::optional<std::string>(load_id));
}

// An open-file dialog the test answers: it tells when it is up and on which thread it was shown.
// Shown on the UI frame's own thread it answers at once (the frame would wait for it, and the
// test with it), and says so.
struct HeldDialogs final : tarvo::platform::FileDialogs {
  std::mutex mutex;
  std::condition_variable changed;
  std::thread::id ui_thread = std::this_thread::get_id();
  int shown = 0;
  bool on_ui_thread = false;
  std::optional<tarvo::platform::DialogResult> answer;

  tarvo::platform::DialogResult open_file(const std::string&, const std::vector<tarvo::platform::FileFilter>&,
                                          const fs::path&) override {
    std::unique_lock lock(mutex);
    ++shown;
    on_ui_thread = on_ui_thread || std::this_thread::get_id() == ui_thread;
    changed.notify_all();
    if (on_ui_thread) return {tarvo::platform::DialogStatus::Cancelled, {}, {}};
    changed.wait(lock, [&] { return answer.has_value(); });
    return *std::exchange(answer, std::nullopt);
  }
  tarvo::platform::DialogResult open_files(const std::string&, const std::vector<tarvo::platform::FileFilter>&,
                                           const fs::path&) override {
    return {tarvo::platform::DialogStatus::Cancelled, {}, {}};
  }
  tarvo::platform::DialogResult pick_folder(const fs::path&) override { return {tarvo::platform::DialogStatus::Cancelled, {}, {}}; }

  // True once `count` dialogs were shown, false after ten seconds without.
  bool wait_until_shown(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return shown >= count; });
  }
  void give(tarvo::platform::DialogResult r) {
    std::lock_guard lock(mutex);
    answer = std::move(r);
    changed.notify_all();
  }
};

// While the dialog of "Load ROM" is up the window goes on being drawn, and what the user does in
// it is not acted on: no entry is pressed behind the dialog (not "Exit", not "Settings"), and
// pressing "Load ROM" again opens no second dialog. The answer is handed on by a frame; after it
// the entries act again.
TEST_F(Launcher, TheWindowIsDrawnBesideTheDialogAndItsInputDropped) {
  show_game(load_id);
  auto held_dialogs = std::make_unique<HeldDialogs>();
  HeldDialogs* held = held_dialogs.get();
  tarvo::platform::set_file_dialogs(std::move(held_dialogs));
  // Whatever fails below, the dialog answers before the UI ends.
  struct Release {
    HeldDialogs* held;
    ~Release() {
      held->give({tarvo::platform::DialogStatus::Cancelled, {}, {}});
      tarvoui::close_file_dialogs();
    }
  } release{held};
  const fs::path good = folder / "good.z64";
  uitest::write_bytes(good, uitest::synthetic_rom("POND LOAD"));

  click(options()[0]);
  ASSERT_TRUE(held->wait_until_shown(1)) << "no dialog came up";
  ASSERT_FALSE(held->on_ui_thread) << "the dialog was shown on the UI frame's thread, which waits for it";
  EXPECT_TRUE(tarvoui::is_file_dialog_up());

  struct Input {
    const char* what;
    std::function<void()> make;
  };
  const Input inputs[] = {
      {"a click on Exit", [&] { click(options()[4]); }},
      {"a click on Settings", [&] { click(options()[2]); }},
      {"a click on Load ROM", [&] { click(options()[0]); }},
      {"keys to Controls and Return", [&] {
         key(SDL_SCANCODE_DOWN, SDLK_DOWN);
         key(SDL_SCANCODE_RETURN, SDLK_RETURN);
       }},
  };
  for (const Input& in : inputs) {
    const int drawn = backend->ends;
    in.make();
    frame();
    EXPECT_GT(backend->ends, drawn) << in.what << ": the window was not drawn while the dialog is up";
    EXPECT_FALSE(tarvo::exit_requested()) << in.what;
    EXPECT_EQ(log, std::vector<std::string>{}) << in.what;
    EXPECT_EQ(held->shown, 1) << in.what << ": a second dialog";
    EXPECT_TRUE(launcher_shown()) << in.what;
  }
  EXPECT_EQ(captions()[0], "Load ROM");

  held->give(chose(good));
  answered_frame();
  EXPECT_FALSE(tarvoui::is_file_dialog_up());
  EXPECT_EQ(captions()[0], "Start Game");
  EXPECT_TRUE(messages.empty());
  click(options()[2]);
  EXPECT_EQ(log, (std::vector<std::string>{"tab general", "open, launcher hidden"})) << "the entries act again";
}

// A stand-in for the dialog program: it says it is up, then waits for the answer the test gives
// it (on a FIFO the test holds open, so that it also ends when the test process ends); given
// `chosen_when_stopped`, it prints that as its choice when it is stopped (SIGTERM). A watcher
// reads its "up"; when the frame that showed it has not returned ten seconds later (the frame
// waits for the dialog), the watcher says so and cancels the dialog, so that the test goes on.
class StandInDialog {
public:
  explicit StandInDialog(const fs::path& dir, const std::string& chosen_when_stopped = {}) : dir_(dir) {
    const fs::path up = dir / "up", answer = dir / "answer";
    EXPECT_EQ(::mkfifo(up.c_str(), 0600), 0);
    EXPECT_EQ(::mkfifo(answer.c_str(), 0600), 0);
    up_fd_ = ::open(up.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    answer_fd_ = ::open(answer.c_str(), O_RDWR | O_CLOEXEC);
    program_ = dir / "zenity";
    std::ofstream script(program_);
    script << "#!/bin/sh\n";
    if (!chosen_when_stopped.empty()) script << "trap \"echo '" << chosen_when_stopped << "'; exit 0\" TERM\n";
    script << "echo $$ > '" << (dir / "pid").string() << "'\necho up > '" << up.string()
                            << "'\nread -r a < '" << answer.string() << "'\n[ \"$a\" = cancel ] && exit 1\necho \"$a\"\n";
    script.close();
    fs::permissions(program_, fs::perms::owner_all);
    watcher_ = std::thread([this] { watch(); });
  }
  ~StandInDialog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    watcher_.join();
    ::close(up_fd_);
    ::close(answer_fd_);
  }
  const fs::path& program() const { return program_; }
  // After the press that shows it: true once it is up (false after ten seconds without).
  bool wait_until_up() {
    std::unique_lock lock(mutex_);
    returned_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return up_; });
  }
  pid_t pid() const {
    pid_t p = 0;
    std::ifstream(dir_ / "pid") >> p;
    return p;
  }
  // Answers the dialog: "cancel" cancels it (as for a dialog left up by a failed test), a path is
  // chosen.
  void answer(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t w = ::write(answer_fd_, text.data(), text.size());
  }

private:
  void watch() {
    char buf[8];
    std::size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got < 3) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ADD_FAILURE() << "the dialog program did not come up";
        return;
      }
      pollfd p{up_fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t n = ::read(up_fd_, buf + got, sizeof buf - got);
      if (n > 0) got += static_cast<std::size_t>(n);
    }
    std::unique_lock lock(mutex_);
    up_ = true;
    changed_.notify_all();
    if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return returned_ || done_; })) {
      ADD_FAILURE() << "the UI frame waited for the dialog: it did not return while the dialog was up";
      [[maybe_unused]] const ssize_t w = ::write(answer_fd_, "cancel\n", 7);
    }
  }

  fs::path dir_, program_;
  int up_fd_ = -1, answer_fd_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool up_ = false, returned_ = false, done_ = false;
  std::thread watcher_;
};

// The dialog's program ends with the program (the window closed, a termination signal: an exit
// request) and with the UI (its shutdown): it is stopped and reaped, and its answer (none)
// changes nothing.
enum class DialogEnd { ExitRequest, UiShutdown };
class LauncherDialogEnd : public Launcher, public ::testing::WithParamInterface<DialogEnd> {};

TEST_P(LauncherDialogEnd, TheDialogProgramIsStoppedAndReaped) {
  show_game(load_id);
  StandInDialog dialog(folder);
  tarvo::platform::set_file_dialogs(tarvo::platform::make_zenity_file_dialogs(dialog.program()));

  click(options()[0]);
  ASSERT_TRUE(dialog.wait_until_up());
  const pid_t pid = dialog.pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(tarvoui::is_file_dialog_up());
  if (GetParam() == DialogEnd::ExitRequest) {
    tarvo::request_exit();
    ASSERT_TRUE(tarvoui::wait_for_file_dialog_answer(std::chrono::seconds(10))) << "the dialog did not end";
    frame();
    EXPECT_FALSE(tarvoui::is_file_dialog_up());
    EXPECT_EQ(captions()[0], "Load ROM");
    EXPECT_TRUE(messages.empty());
  }
  // The shutdown runs beside the test, which waits for its end: a shutdown that leaves the
  // dialog program running (and waits for its answer) fails here, naming it, and is then let go
  // by cancelling the dialog.
  std::mutex mutex;
  std::condition_variable changed;
  bool shut_down = false;
  std::thread shutdown([&] {
    tarvoui::ui_shutdown();
    std::lock_guard lock(mutex);
    shut_down = true;
    changed.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return shut_down; })) {
      ADD_FAILURE() << "the UI's shutdown left the dialog program " << dialog.program() << " (pid " << pid
                    << ") running and waits for its answer";
      lock.unlock();
      dialog.answer("cancel");
    }
  }
  shutdown.join();
  EXPECT_FALSE(tarvoui::is_file_dialog_up());
  // Reaped: no such process any more (a dialog still running, or ended and not reaped, would be).
  EXPECT_EQ(::kill(pid, 0), -1) << "the dialog program is left";
  EXPECT_EQ(errno, ESRCH);
}

INSTANTIATE_TEST_SUITE_P(Ends, LauncherDialogEnd, ::testing::Values(DialogEnd::ExitRequest, DialogEnd::UiShutdown),
                         [](const ::testing::TestParamInfo<DialogEnd>& info) {
                           return std::string(info.param == DialogEnd::ExitRequest ? "ExitRequest" : "UiShutdown");
                         });

// A choice that comes as the program ends is handed on to nothing: one the dialog program prints
// as it is stopped at the exit, and one made just before the exit that the UI's shutdown finds
// posted when it closes the dialogs (a frame drawn after that runs what was posted). The image is
// not loaded, and not copied into the data folder.
enum class LateChoice { PrintedAsStoppedAtExit, MadeJustBeforeTheExit };
class LauncherLateChoice : public Launcher, public ::testing::WithParamInterface<LateChoice> {};

TEST_P(LauncherLateChoice, IsNotLoadedNorCopied) {
  show_game(load_id);
  const fs::path good = folder / "good.z64";
  uitest::write_bytes(good, uitest::synthetic_rom("POND LOAD"));
  const bool when_stopped = GetParam() == LateChoice::PrintedAsStoppedAtExit;
  StandInDialog dialog(folder, when_stopped ? good.string() : std::string());
  tarvo::platform::set_file_dialogs(tarvo::platform::make_zenity_file_dialogs(dialog.program()));

  click(options()[0]);
  ASSERT_TRUE(dialog.wait_until_up());
  if (!when_stopped) {
    dialog.answer(good.string());
    ASSERT_TRUE(tarvoui::wait_for_file_dialog_answer(std::chrono::seconds(10))) << "the dialog did not answer";
  }
  tarvo::request_exit();
  ASSERT_TRUE(tarvoui::wait_for_file_dialog_answer(std::chrono::seconds(10))) << "the dialog did not end";
  // The UI's shutdown closes its dialogs first; a frame may still be drawn before the UI is gone.
  tarvoui::close_file_dialogs();
  frame();
  EXPECT_FALSE(fs::exists(tarvo::stored_rom_path(load_id))) << "the late choice was copied into the data folder";
  EXPECT_EQ(captions()[0], "Load ROM") << "the late choice was loaded";
  EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Exit, LauncherLateChoice,
                         ::testing::Values(LateChoice::PrintedAsStoppedAtExit, LateChoice::MadeJustBeforeTheExit),
                         [](const ::testing::TestParamInfo<LateChoice>& info) {
                           return std::string(info.param == LateChoice::PrintedAsStoppedAtExit ? "PrintedAsStoppedAtExit"
                                                                                               : "MadeJustBeforeTheExit");
                         });

TEST_F(Launcher, AGameThatIsNotRegisteredCannotTakeAnImage) {
  show_game("not.registered");
  dialogs->answers = {chose(folder / "whatever.z64")};
  uitest::write_bytes(folder / "whatever.z64", uitest::synthetic_rom("POND LOAD"));
  click(options()[0]);
  answered_frame();
  EXPECT_EQ(messages, (std::vector<std::string>{"An unknown error has occurred."}));
  EXPECT_EQ(captions()[0], "Load ROM");
}

TEST_F(Launcher, SettingsEntriesOpenTheModalOnTheirTabAndExitEndsTheProgram) {
  store_valid_image();
  start_ui();
  struct Case {
    std::size_t entry;
    const char* tab;
  };
  for (const Case c : {Case{1, "controls"}, Case{2, "general"}, Case{3, "mods"}}) {
    update_game_mod_id("");
    log.clear();
    frame();  // the launcher comes back while no game runs (the recorded modal shows nothing)
    ASSERT_TRUE(launcher_shown());
    click(options()[c.entry]);
    EXPECT_EQ(log, (std::vector<std::string>{std::string("tab ") + c.tab, "open, launcher hidden"}))
        << "the tab first, then the launcher hidden, then the modal; no context held open";
    EXPECT_EQ(get_game_mod_id(), "apond");
    EXPECT_FALSE(tarvo::current_game_id_if_any().has_value());
  }
  frame();
  EXPECT_FALSE(tarvo::exit_requested());
  click(options()[4]);
  EXPECT_TRUE(tarvo::exit_requested());
}

TEST_F(Launcher, KeyboardStartsAtTheStartEntryAndWrapsAtBothEnds) {
  store_valid_image();
  start_ui();
  EXPECT_EQ(focused(), options()[0]->base()) << "the launcher shows with its start entry focused";
  const std::vector<std::size_t> downs = {1, 2, 3, 4, 0};
  for (std::size_t expected : downs) {
    key(SDL_SCANCODE_DOWN, SDLK_DOWN);
    EXPECT_EQ(focused(), options()[expected]->base()) << "down to entry " << expected;
  }
  key(SDL_SCANCODE_UP, SDLK_UP);
  EXPECT_EQ(focused(), options()[4]->base()) << "up from the first wraps to the last";
  key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_TRUE(tarvo::exit_requested()) << "Enter presses the focused entry";
}

TEST_F(Launcher, KeyboardFindsTheStartEntryAgainAfterTheMouseTookFocusAway) {
  store_valid_image();
  start_ui();
  push(uitest::mouse_down(2, 2));  // the mouse becomes the active input: focus goes
  frame();
  EXPECT_EQ(focused(), nullptr);
  key(SDL_SCANCODE_DOWN, SDLK_DOWN);
  EXPECT_EQ(focused(), options()[0]->base()) << "navigation begins at the start entry";
}

TEST_F(Launcher, ControllerNavigatesAndAcceptsTheStartEntry) {
  store_valid_image();
  start_ui();  // input starts afresh here; the pad's profile comes after
  const int pad = tarvoinput::add_input_profile("test_pad", "Test pad", tarvoinput::InputDevice::Controller, false);
  tarvoinput::set_player_profile_index(0, pad, tarvoinput::InputDevice::Controller);
  tarvoinput::set_input_binding(pad, tarvoinput::GameInput::ACCEPT_MENU, 0,
                                tarvoinput::InputField{tarvoinput::InputType::ControllerDigital, SDL_CONTROLLER_BUTTON_A});
  auto press = [&](int button) {
    push(uitest::button_down(button));
    push(uitest::button_up(button));
    frame();
  };
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_EQ(focused(), options()[1]->base());
  press(SDL_CONTROLLER_BUTTON_DPAD_UP);
  EXPECT_EQ(focused(), options()[0]->base());
  press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(tarvo::current_game_id_if_any(), std::optional<std::string>(valid_id));
  EXPECT_FALSE(launcher_shown());
}

TEST_F(Launcher, ADisabledEntryIsSkippedAndIgnoresPresses) {
  store_valid_image();
  start_ui();
  ContextId ctx = get_launcher_context();
  ctx.open();
  options()[1]->set_enabled(false);
  ctx.close();
  frame();
  click(options()[1]);
  EXPECT_TRUE(log.empty()) << "the disabled Controls entry opened nothing";
  EXPECT_FALSE(options()[1]->has_style_name("hover")) << "no hover look while disabled";
  key(SDL_SCANCODE_DOWN, SDLK_DOWN);
  key(SDL_SCANCODE_DOWN, SDLK_DOWN);
  EXPECT_EQ(focused(), options()[2]->base()) << "down from Start Game skips Controls";
  key(SDL_SCANCODE_UP, SDLK_UP);
  EXPECT_EQ(focused(), options()[0]->base());

  ctx.open();
  options()[1]->set_enabled(true);
  ctx.close();
  frame();
  key(SDL_SCANCODE_DOWN, SDLK_DOWN);
  EXPECT_EQ(focused(), options()[1]->base()) << "enabled again, it takes focus";

  // The mouse over an enabled entry shows its hover look.
  const auto settings = screen_box(options()[2]);
  push(uitest::mouse_motion(static_cast<int>((settings[0] + settings[2]) / 2), static_cast<int>((settings[1] + settings[3]) / 2)));
  frame();
  EXPECT_TRUE(options()[2]->has_style_name("hover"));
}

TEST_F(Launcher, TheFocusLookFollowsFocus) {
  store_valid_image();
  start_ui();
  GameOption* start = options()[0];
  frame();
  EXPECT_TRUE(start->has_style_name("focus"));
  key(SDL_SCANCODE_DOWN, SDLK_DOWN);
  EXPECT_FALSE(start->has_style_name("focus"));
  EXPECT_TRUE(options()[1]->has_style_name("focus"));
}

// Where the entries sit for each layout, in a 640 by 360 frame (1 dp = 1/3 px; the page's
// content is inset 24 dp = 8 px).
struct LayoutCase {
  std::int32_t layout;
  float left, right, bottom;  // of the entries' column; negative: not checked
};
class LauncherLayout : public Launcher, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LauncherLayout, PlacesTheEntries) {
  const LayoutCase c = GetParam();
  show_game(load_id, c.layout);
  frame();
  const auto [left, top, right, bottom] = screen_box(launcher()->get_game_options_menu());
  if (c.left >= 0) { EXPECT_NEAR(left, c.left, 1.0f); }
  if (c.right >= 0) { EXPECT_NEAR(right, c.right, 1.0f); }
  EXPECT_NEAR(bottom, c.bottom, 1.0f);
  EXPECT_NEAR(right - left, 312.0f, 1.0f) << "half the content's width";
}

INSTANTIATE_TEST_SUITE_P(Layouts, LauncherLayout,
                         ::testing::Values(LayoutCase{0, 16.0f, -1.0f, 344.0f}, LayoutCase{1, 164.0f, 476.0f, 266.0f},
                                           LayoutCase{2, -1.0f, 624.0f, 344.0f}));

TEST_F(Launcher, TheProgramsCallbacksBuildThePageAndRunEachUpdate) {
  std::vector<LauncherMenu*> updates;
  set_launcher_init_callback([](LauncherMenu* menu) {
    GameOptionsMenu* first = menu->init_game_options_menu(load_id, "first", "First", {}, 0);
    first->add_option("Never shown", [] {});
    GameOptionsMenu* second = menu->init_game_options_menu(load_id, "second", "Second", {}, 2);
    second->add_option("Only", [] {});
  });
  set_launcher_update_callback([&updates](LauncherMenu* menu) {
    updates.push_back(menu);
    EXPECT_EQ(ContextId::close_current(), get_launcher_context()) << "the launcher's context is open";
    get_launcher_context().open();
  });
  start_ui();
  EXPECT_EQ(captions(), (std::vector<std::string>{"Only"}));
  EXPECT_EQ(launcher()->get_content()->get_children().size(), 1u) << "the first menu was replaced";
  EXPECT_EQ(get_game_mod_id(), "second");
  frame();
  EXPECT_EQ(updates, (std::vector<LauncherMenu*>{launcher(), launcher()})) << "once per shown frame";
  hide_all_contexts();
  tarvo::game_status.store(tarvo::game_status_start);
  frame();
  EXPECT_EQ(updates.size(), 2u) << "not while hidden";
  update_launcher();
  EXPECT_EQ(updates.size(), 3u) << "the program's main loop may run it too";
}

TEST(LauncherWithoutUi, UpdateRunsTheCallbackWithNoPage) {
  reset_launcher();
  int calls = 0;
  LauncherMenu* seen = reinterpret_cast<LauncherMenu*>(1);
  set_launcher_update_callback([&](LauncherMenu* menu) {
    ++calls;
    seen = menu;
  });
  update_launcher();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, nullptr);
  reset_launcher();
  update_launcher();  // no callback: nothing
  EXPECT_EQ(calls, 1);
}

}  // namespace
