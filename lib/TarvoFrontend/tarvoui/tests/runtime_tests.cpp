#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime_test_support.hpp"
#include "tarvo/testing/child_stderr.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvo/testing/tied_child.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/input_bridge.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/modal.hpp"
#include "tarvoui/engine/events.hpp"
#include "tarvoui/engine/paint.hpp"
#include "tarvoui/program_config.hpp"
#include "tarvoui/ui_context.hpp"
#include "tarvoui/ui_events.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace {

using namespace tarvoui;
using uitest::RuntimeFixture;

TEST(ProgramConfig, GettersThrowUntilSet) {
  programconfig::set_program_name("");
  programconfig::set_program_id("");
  try {
    programconfig::get_program_name();
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Program name has not been set. Run tarvoui::programconfig::set_program_name(...) first.");
  }
  try {
    programconfig::get_program_id();
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Program ID has not been set. Run tarvoui::programconfig::set_program_id(...) first.");
  }
  programconfig::set_program_name("Pond Panic");
  programconfig::set_program_name(programconfig::get_program_name());
  EXPECT_EQ(programconfig::get_program_name(), "Pond Panic");
  EXPECT_EQ(&programconfig::get_program_name(), &programconfig::get_program_name());
  programconfig::set_program_name("");
}

// The error box is left to the box program: no video driver is chosen (a headless one shows no
// box at all) and there is no display (no box of SDL's own may wait for a click here).
void without_display() {
  ::unsetenv("SDL_VIDEODRIVER");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
}

// The box program is handed the title and the text as two whole arguments (text with quotes,
// newlines and shell characters included) and waited for; the shower goes on after it ends.
TEST(ErrorBoxProgram, GetsTheTitleAndTheTextAsTheyAre) {
  namespace fs = std::filesystem;
  const tarvo::testing::TempFolder folder{"tarvoui-box"};
  const fs::path& dir = folder.path();
  const fs::path program = dir / "box", seen = dir / "seen";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n--\\n%s' \"$1\" \"$2\" > '" << seen.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  without_display();
  programconfig::set_program_name("Pond Panic");
  const std::string text = "It's \"$HOME\"; `ls`\nSecond line";

  set_message_box_program(program);
  message_box(text);
  std::ifstream in(seen);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "Pond Panic\n--\n" + text);

  set_message_box_program({});
  programconfig::set_program_name("");
}

// An exit request (SIGTERM, the window's close) while a thread waits for an error box that
// nobody answers: the box is closed and the thread goes on; no box comes up after it. Run in a
// child process, which adopts what the box leaves behind (a child subreaper), so that it can
// tell that nothing of the box is left.
TEST(ErrorBoxProgram, AnExitRequestClosesTheBoxThatWaitsForItsAnswer) {
  namespace fs = std::filesystem;
  const tarvo::testing::TempFolder folder{"tarvoui-box-exit"};
  const fs::path& dir = folder.path();
  const fs::path program = dir / "box", up = dir / "up", shown = dir / "shown", left = dir / "left";
  ASSERT_EQ(::mkfifo(up.c_str(), 0600), 0);
  // A box that shows itself from a process of its own, as SDL's does, and never answers: that
  // process waits on the test's life line, so whatever the test's outcome it ends with the test.
  const tarvo::testing::LifeLine line(dir / "line");
  ASSERT_TRUE(line.ok());
  std::ofstream(program) << "#!/bin/sh\necho \"$1\" >> '" << shown.string() << "'\n"
                         << line.shell_wait() << " >/dev/null 2>&1 &\necho $! > '" << left.string() << "'\n"
                         << "echo up > '" << up.string() << "'\nwait\n";
  fs::permissions(program, fs::perms::owner_all);
  const tarvo::testing::ChildStderr err{dir};
  const pid_t child = tarvo::testing::fork_tied();
  ASSERT_GE(child, 0);
  if (child == 0) {
    err.redirect();
    ::alarm(60);  // a wait that never ends fails the test
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    without_display();
    programconfig::set_program_name("Pond Panic");
    set_message_box_program(program);
    std::thread waiting([] { message_box("No audio device could be found."); });
    {
      std::ifstream ready(up);  // the box is up
      std::string line;
      std::getline(ready, line);
    }
    EXPECT_TRUE(is_error_box_up());
    tarvo::raise_exit_flag();
    waiting.join();
    EXPECT_FALSE(is_error_box_up());
    message_box("A second error after the exit request.");
    // The box and what it started are gone: this process has no child left, reaped or not
    // (the box's own child came here when the box ended, and was ended with it).
    for (;;) {
      int status = 0;
      const pid_t gone = ::waitpid(-1, &status, 0);
      if (gone < 0) break;
      EXPECT_TRUE(WIFSIGNALED(status)) << "process " << gone << " ended by itself";
    }
    EXPECT_EQ(errno, ECHILD);
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  const pid_t waited = ::waitpid(child, &status, 0);
  if (pid_t pid = 0; (std::ifstream(left) >> pid) && pid > 0 && ::kill(pid, SIGKILL) == 0)
    ADD_FAILURE() << "the box's own child was left running";
  ASSERT_EQ(waited, child);
  EXPECT_TRUE(tarvo::testing::exited_with(status, 0))
      << "the child " << tarvo::testing::wait_status_text(status) << err.says();
  std::ifstream in(shown);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "Pond Panic\n") << "one box: none is shown once the exit was requested";
}

// A box program at `program` that is up until the test answers it: it says it is up with a line
// on the FIFO `up` and ends on a line from the FIFO `answer`.
void make_box_up_until_answered(const std::filesystem::path& program, const std::filesystem::path& up,
                                const std::filesystem::path& answer) {
  ASSERT_EQ(::mkfifo(up.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(answer.c_str(), 0600), 0);
  std::ofstream(program) << "#!/bin/sh\necho up > '" << up.string() << "'\nread _ < '" << answer.string() << "'\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

// A click made while a box was up can still be unread in the window's connection when the box
// closes. What the main thread reads while the box is up, and in its first pass of reading
// window events that begins after the close, acts on nothing; the pointer's motion still
// arrives after the close, and input of a later pass does again. Run in a child process (the
// box program and the event queue are the process's).
TEST(ErrorBoxProgram, InputReadBeforeThePassAfterTheCloseActsOnNothing) {
  namespace fs = std::filesystem;
  const tarvo::testing::TempFolder folder{"tarvoui-box-input"};
  const fs::path& dir = folder.path();
  const fs::path program = dir / "box", up = dir / "up", answer = dir / "answer";
  ASSERT_NO_FATAL_FAILURE(make_box_up_until_answered(program, up, answer));
  const tarvo::testing::ChildStderr err{dir};
  const pid_t child = tarvo::testing::fork_tied();
  ASSERT_GE(child, 0);
  if (child == 0) {
    err.redirect();
    ::alarm(60);  // a wait that never ends fails the test
    without_display();
    programconfig::set_program_name("Pond Panic");
    set_message_box_program(program);
    auto event = [](Uint32 type) {
      SDL_Event e{};
      e.type = type;
      return e;
    };
    // What reaches the UI frame of what the main thread reads now.
    auto read = [&](std::vector<Uint32> types) {
      for (Uint32 t : types) queue_event(event(t));
      std::vector<Uint32> got;
      SDL_Event e;
      while (try_dequeue_event(e)) got.push_back(e.type);
      return got;
    };
    const std::vector<Uint32> click = {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP};
    // A box an earlier test of this process closed is behind one pass of its own.
    begin_window_events_pass();
    end_window_events_pass();
    begin_window_events_pass();
    EXPECT_EQ(read(click), click) << "no box is up";
    end_window_events_pass();

    std::thread waiting([] { message_box("This is not a valid ROM file."); });
    {
      std::ifstream ready(up);  // the box is up
      std::string line;
      std::getline(ready, line);
    }
    begin_window_events_pass();
    EXPECT_TRUE(read(click).empty()) << "while the box is up";
    std::ofstream(answer) << "\n";  // the user closes the box, within this pass
    waiting.join();
    EXPECT_FALSE(is_error_box_up());
    EXPECT_EQ(read(click), std::vector<Uint32>{SDL_MOUSEMOTION}) << "read in the pass of the close";
    EXPECT_EQ(read({SDL_WINDOWEVENT}), std::vector<Uint32>{SDL_WINDOWEVENT}) << "no input";
    end_window_events_pass();
    begin_window_events_pass();
    EXPECT_EQ(read(click), std::vector<Uint32>{SDL_MOUSEMOTION}) << "read in the first pass after the close";
    end_window_events_pass();
    begin_window_events_pass();
    EXPECT_EQ(read(click), click) << "a later pass";
    end_window_events_pass();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(tarvo::testing::exited_with(status, 0))
      << "the child " << tarvo::testing::wait_status_text(status) << err.says();
}

// The box a UI frame shows (the launcher's "This is not a valid ROM file.") runs beside the
// frame, and at rest no frame asks after it: the main thread finds it closed when it begins a
// pass of reading window events. What the window's connection holds then may have been made for
// the box and acts on nothing; a press made after that is acted on, in that pass or a later one.
// SDL's queue stands for the window's connection. Run in a child process (the box program, the
// UI and the event queues are the process's).
TEST(ErrorBoxProgram, APressAfterTheFramesBoxClosedIsActedOn) {
  namespace fs = std::filesystem;
  const tarvo::testing::TempFolder folder{"tarvoui-frame-box"};
  const fs::path& dir = folder.path();
  const fs::path program = dir / "box", up = dir / "up", answer = dir / "answer";
  ASSERT_NO_FATAL_FAILURE(make_box_up_until_answered(program, up, answer));
  const tarvo::testing::ChildStderr err{dir};
  const pid_t child = tarvo::testing::fork_tied();
  ASSERT_GE(child, 0);
  if (child == 0) {
    err.redirect();
    ::alarm(60);  // a wait that never ends fails the test
    without_display();
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) ::_exit(2);
    programconfig::set_program_name("Pond Panic");
    set_message_box_program(program);
    register_primary_font("fonts/missing-test-font.ttf", "TestFamily");
    set_render_backend_factory([](void*, void*) { return std::make_unique<uitest::CpuBackend>(); });
    // The missing style sheet of start-up is no box of this test.
    set_message_box_shower([](std::string_view) {});
    ui_init(nullptr, nullptr);
    set_message_box_shower(nullptr);
    auto window_input = [](const std::vector<Uint32>& types) {
      for (Uint32 t : types) {
        SDL_Event e{};
        e.type = t;
        SDL_PushEvent(&e);
      }
    };
    // A pass of the main thread: `waiting` is in the connection when it begins, `arriving` comes
    // while it reads. Answers what reaches the UI.
    auto pass = [&](const std::vector<Uint32>& waiting, const std::vector<Uint32>& arriving) {
      window_input(waiting);
      begin_window_events_pass();
      window_input(arriving);
      SDL_Event e;
      while (SDL_PollEvent(&e) != 0) queue_event(e);
      end_window_events_pass();
      std::vector<Uint32> got;
      while (try_dequeue_event(e)) got.push_back(e.type);
      return got;
    };
    const std::vector<Uint32> press = {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_KEYDOWN};
    const std::vector<Uint32> motion = {SDL_MOUSEMOTION};
    struct Read {
      std::vector<Uint32> waiting, arriving, reaches;
    };
    struct Case {
      const char* name;
      std::vector<Read> passes;  // after the box has closed
    };
    const Case cases[] = {
        {"the launcher at rest, then a press", {{{}, {}, {}}, {press, {}, press}}},
        {"a press arriving in the pass that finds the close", {{{}, press, press}}},
        {"input waiting when the close is found", {{press, {}, motion}, {press, {}, press}}},
        {"input waiting and a press arriving", {{press, press, [&] {
                                                   std::vector<Uint32> r = motion;
                                                   r.insert(r.end(), press.begin(), press.end());
                                                   return r;
                                                 }()}}},
    };
    pass({}, {});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      post_to_ui_frame([] { message_box("This is not a valid ROM file."); });
      ui_frame(nullptr, {nullptr, 64, 64});  // shows the box beside the frame and goes on
      {
        std::ifstream ready(up);  // the box is up
        std::string line;
        std::getline(ready, line);
      }
      EXPECT_TRUE(pass(press, press).empty()) << "while the box is up";
      std::ofstream(answer) << "\n";  // the user closes the box
      siginfo_t ended{};
      // The box program has ended (it is left for the program to reap). The child ends here when
      // it cannot tell: a failed assertion would return into the rest of the suite.
      if (::waitid(P_ALL, 0, &ended, WEXITED | WNOWAIT) != 0) {
        ADD_FAILURE() << "waitid for the box program: " << std::strerror(errno);
        std::fflush(nullptr);
        ::_exit(1);
      }
      for (std::size_t i = 0; i < c.passes.size(); ++i) {
        SCOPED_TRACE("pass " + std::to_string(i + 1) + " after the close");
        EXPECT_EQ(pass(c.passes[i].waiting, c.passes[i].arriving), c.passes[i].reaches);
      }
    }
    ui_shutdown();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  const pid_t waited = ::waitpid(child, &status, 0);
  // A box the child left up (it failed meanwhile) is answered, so that it ends too.
  if (const int fd = ::open(answer.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
    ADD_FAILURE() << "a box was left up";
    (void)!::write(fd, "\n", 1);
    ::close(fd);
  }
  ASSERT_EQ(waited, child);
  EXPECT_TRUE(tarvo::testing::exited_with(status, 0))
      << "the child " << tarvo::testing::wait_status_text(status) << err.says();
}

TEST(UiStartUp, NeedsAPrimaryFontAndLoadsFontsInOrder) {
  register_primary_font("", "");
  try {
    ui_init(nullptr, nullptr);
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No primary font was registered with tarvoui::register_primary_font");
  }
  EXPECT_EQ(get_ui_state(), nullptr);
  EXPECT_FALSE(is_context_capturing_input());
  EXPECT_FALSE(is_context_capturing_mouse());

  register_primary_font("fonts/Text-Regular.ttf", "Text");
  const std::vector<FontLoad> order = get_font_load_order();
  ASSERT_GE(order.size(), 3u);
  EXPECT_TRUE(order[0].fallback);
  EXPECT_EQ(order[0].path.filename(), emoji_font_file);
  EXPECT_FALSE(order[1].fallback);
  EXPECT_EQ(order[1].path.generic_string().substr(order[1].path.generic_string().size() - prompt_font_file.size()),
            prompt_font_file);
  EXPECT_EQ(order[2].path.filename(), "Text-Regular.ttf");
  EXPECT_EQ(get_primary_font_family(), "Text");
}

TEST(UiQueues, EachThreadsEventsArriveInItsOrder) {
  SDL_Event drop;
  while (try_dequeue_event(drop)) {
  }
  auto produce = [](int thread) {
    for (int i = 0; i < 500; ++i) {
      SDL_Event e{};
      e.type = SDL_USEREVENT;
      e.user.code = thread;
      e.user.windowID = static_cast<Uint32>(i);
      queue_event(e);
    }
  };
  std::thread a(produce, 1), b(produce, 2);
  a.join();
  b.join();
  int next[3] = {0, 0, 0};
  SDL_Event e;
  int count = 0;
  while (try_dequeue_event(e)) {
    ASSERT_EQ(static_cast<int>(e.user.windowID), next[e.user.code]) << "thread " << e.user.code;
    ++next[e.user.code];
    ++count;
  }
  EXPECT_EQ(count, 1000);
}

TEST(UiQueues, CallbackQueueIsBounded) {
  set_ui_callback_consumer(true);
  take_queued_ui_callbacks();
  for (std::size_t i = 0; i < max_queued_ui_callbacks; ++i) {
    ASSERT_TRUE(queue_ui_callback(ResourceId{1}, Event::text("t"), UICallback{1, 2, 3}));
  }
  EXPECT_FALSE(queue_ui_callback(ResourceId{1}, Event::click(0, 0), UICallback{1, 2, 3}));
  const auto taken = take_queued_ui_callbacks();
  ASSERT_EQ(taken.size(), max_queued_ui_callbacks);
  EXPECT_EQ(std::get<EventText>(taken[0].event.payload).text, "t");
  EXPECT_EQ(taken[0].callback.userdata, 3u);
  EXPECT_EQ(queued_ui_callback_count(), 0u);
  EXPECT_TRUE(queue_ui_callback(ResourceId{1}, Event::click(0, 0), UICallback{1, 2, 3}));
  take_queued_ui_callbacks();
  set_ui_callback_consumer(false);
}

TEST(UiQueues, WithoutAConsumerNothingIsQueuedAndWithdrawingDropsTheRest) {
  set_ui_callback_consumer(false);
  EXPECT_FALSE(queue_ui_callback(ResourceId{1}, Event::click(0, 0), UICallback{1, 2, 3}));
  EXPECT_EQ(queued_ui_callback_count(), 0u);
  set_ui_callback_consumer(true);
  EXPECT_TRUE(queue_ui_callback(ResourceId{1}, Event::click(0, 0), UICallback{1, 2, 3}));
  set_ui_callback_consumer(false);
  EXPECT_EQ(queued_ui_callback_count(), 0u);
  EXPECT_TRUE(take_queued_ui_callbacks().empty());
}

TEST(UiImages, RawPixelsMustMatchTheirSize) {
  take_queued_images();
  EXPECT_FALSE(queue_image_from_rgba32("?/mod_api/1", std::vector<char>(15), 2, 2));
  EXPECT_FALSE(queue_image_from_rgba32("?/mod_api/1", {}, 0, 0));
  EXPECT_TRUE(queue_image_from_rgba32("?/mod_api/1", std::vector<char>(16), 2, 2));
  queue_image_from_bytes("?/game/x/thumb", std::vector<char>(3, 'p'));
  const auto images = take_queued_images();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_TRUE(images[0].rgba);
  EXPECT_EQ(images[1].name, "?/game/x/thumb");
  EXPECT_TRUE(release_image("?/mod_api/1"));
  EXPECT_FALSE(release_image("?/mod_api/1"));
}

class Runtime : public RuntimeFixture {
protected:
  ContextId make_context(bool with_button = true) {
    ContextId id = create_context();
    id.open();
    if (with_button) {
      Button* b = id.create_element<Button>(id.get_root_element(), "Go");
      id.set_autofocus_element(b);
      buttons.push_back(b);
    }
    id.close();
    return id;
  }
  std::vector<Button*> buttons;
};

// While no game runs the renderer draws the screen again only when the UI asks for it: once a
// change has settled nothing is wanted, until the next input, posted work, context worked on
// outside the frame, image or update; an open modal (it polls every frame) and a game always
// want frames; the launcher's poll from the main loop wants none.
TEST_F(Runtime, FramesAreWantedOnlyWhileSomethingChanges) {
  // No button: a focused one pulses, which is a change in every frame.
  ContextId page = make_context(false);
  page.open();
  Label* label = page.create_element<Label>(page.get_root_element(), std::string("Load ROM"), LabelStyle::Normal);
  page.close();
  show_context(page);
  // Draws the frames asked for; false when they do not stop.
  auto settle = [&] {
    for (int i = 0; i < 10; ++i) {
      if (!ui_frame_wanted()) return true;
      frame();
    }
    return false;
  };
  ASSERT_TRUE(settle());
  Modal* modal = nullptr;
  struct Case {
    const char* name;
    std::function<void()> change;
    bool keeps_wanting;
  };
  const Case cases[] = {
      {"a key press", [] { queue_event(uitest::key_down(SDL_SCANCODE_DOWN, SDLK_DOWN)); }, false},
      {"work posted to the frame", [] { post_to_ui_frame([] {}); }, false},
      {"the page worked on by another thread",
       [&] {
         std::thread([&] {
           page.open();
           label->set_text("Start Game");
           page.close();
         }).join();
       },
       false},
      {"an image handed over", [] { queue_image_from_rgba32("?/test/pixel", std::vector<char>(4, 'x'), 1, 1); }, false},
      {"a modal opened",
       [&] {
         modal = create_modal(ModalType::Fullscreen);
         modal->open();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ui_frame_wanted());
    c.change();
    EXPECT_TRUE(ui_frame_wanted());
    frame();
    if (c.keeps_wanting) {
      for (int i = 0; i < 5; ++i, frame()) EXPECT_TRUE(ui_frame_wanted());
      continue;
    }
    EXPECT_TRUE(settle());
  }
  modal->close();
  EXPECT_TRUE(settle());

  {
    const PollingScope polling;
    page.open();
    page.close();
  }
  EXPECT_FALSE(ui_frame_wanted()) << "a poll that changed nothing";
  tarvo::game_status.store(tarvo::game_status_start);
  EXPECT_TRUE(ui_frame_wanted());
  EXPECT_TRUE(ui_frame_wanted()) << "a game wants every frame";
}

TEST_F(Runtime, ShowingTwiceAndHidingReport) {
  ContextId a = make_context();
  show_context(a);
  show_context(a);
  ASSERT_EQ(messages, (std::vector<std::string>{"Attemped to show the same context twice"}));
  EXPECT_EQ(get_ui_state()->shown.size(), 2u);
  EXPECT_TRUE(is_context_shown(a));
  EXPECT_TRUE(a.get_document()->is_shown());
  hide_context(a);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(get_ui_state()->shown.empty());
  EXPECT_FALSE(a.get_document()->is_shown());

  ContextId b = make_context();
  b.get_document()->show();
  hide_context(b);
  EXPECT_EQ(messages.back(), "Attemped to hide a context that isn't shown");
  EXPECT_FALSE(b.get_document()->is_shown());
}

TEST_F(Runtime, ShowAndHideKeepTheCallersOpenContext) {
  ContextId a = make_context();
  ContextId mine = make_context(false);
  mine.open();
  show_context(a);
  EXPECT_TRUE(get_current_context() == mine);
  hide_context(a);
  EXPECT_TRUE(get_current_context() == mine);
  mine.close();
}

TEST_F(Runtime, HidingTheTopMouseContextMovesFocusDown) {
  ContextId bottom = make_context();
  ContextId middle = make_context();
  ContextId top = make_context();
  show_context(bottom);
  show_context(middle);
  show_context(top);
  frame();  // lays the documents out so that their buttons can take focus
  engine::Context& ctx = *get_ui_state()->context;
  buttons[2]->focus();
  ASSERT_EQ(ctx.focus_element(), buttons[2]->base());
  // Hiding a context below the top leaves focus alone.
  hide_context(bottom);
  EXPECT_EQ(ctx.focus_element(), buttons[2]->base());
  hide_context(top);
  EXPECT_EQ(ctx.focus_element(), buttons[1]->base());
}

TEST_F(Runtime, FrameDrawsOnlyWithAShownContext) {
  frame(64, 32);
  EXPECT_EQ(backend->starts, 0) << "nothing shown: nothing drawn";
  ContextId a = make_context(false);
  a.open();
  Element* box = a.create_element<Element>(a.get_root_element());
  box->set_position(Position::Absolute);
  box->set_left(8, Unit::Px);
  box->set_top(4, Unit::Px);
  box->set_width(16, Unit::Px);
  box->set_height(8, Unit::Px);
  box->set_background_color({255, 0, 0, 255});
  a.close();
  show_context(a);
  frame(64, 32);
  EXPECT_EQ(backend->starts, 1);
  EXPECT_EQ(backend->ends, 1);
  engine::Context& ctx = *get_ui_state()->context;
  EXPECT_EQ(ctx.dimensions().x, 64);
  EXPECT_EQ(ctx.dimensions().y, 32);
  EXPECT_FLOAT_EQ(ctx.density_independent_pixel_ratio(), 32.0f / 1080.0f);
  const engine::Image& img = backend->cpu.target();
  const std::uint8_t* inside = const_cast<engine::Image&>(img).at(12, 6);
  const std::uint8_t* outside = const_cast<engine::Image&>(img).at(40, 20);
  EXPECT_EQ(inside[0], 255);
  EXPECT_EQ(inside[1], 0);
  EXPECT_EQ(outside[0], 0);
}

TEST_F(Runtime, ResetHookPassesTheDeviceOn) {
  int device = 0;
  ui_reset(nullptr, nullptr);
  ui_reset(nullptr, &device);
  EXPECT_EQ(backend->devices, (std::vector<void*>{nullptr, &device}));
}

TEST_F(Runtime, LauncherShowsItselfWhileNoGameRuns) {
  ContextId launcher = make_context();
  int updates = 0;
  UiPageHooks hooks;
  hooks.get_launcher_context = [&] { return launcher; };
  hooks.update_launcher = [&] { ++updates; };
  set_ui_page_hooks(hooks);
  frame();
  EXPECT_TRUE(is_context_shown(launcher));
  EXPECT_EQ(updates, 1);
  hide_context(launcher);
  tarvo::game_status.store(tarvo::game_status_start);
  frame();
  EXPECT_FALSE(is_context_shown(launcher));
}

// Quit prompt and dropped mod files -----------------------------------------------------------

struct FakeInstall final : PendingModInstall {
  std::vector<std::string> errs;
  std::vector<ModInstallEntry> items;
  int finished = 0;
  int cancelled = 0;
  const std::vector<std::string>& errors() const override { return errs; }
  const std::vector<ModInstallEntry>& entries() const override { return items; }
  void finish() override { ++finished; }
  void cancel() override { ++cancelled; }
};

tarvo::Version version(int a, int b, int c) { return tarvo::Version{a, b, c, ""}; }

class DroppedFiles : public Runtime {
protected:
  void SetUp() override {
    Runtime::SetUp();
    install = std::make_shared<FakeInstall>();
    UiPageHooks hooks;
    hooks.start_mod_install = [this](const std::vector<std::filesystem::path>& p) {
      log.push_back("install " + std::to_string(p.size()));
      return install;
    };
    hooks.open_config_tab = [this](std::string_view tab) { log.push_back("tab " + std::string(tab)); };
    hooks.open_config_modal = [this] { log.push_back("modal"); };
    hooks.open_info_prompt = [this](std::string h, std::string c) { log.push_back("info " + h + "/" + c); };
    hooks.close_prompt = [this] { log.push_back("close"); };
    hooks.open_notification_prompt = [this](NotificationPromptRequest r) {
      log.push_back("note " + r.header + "/" + r.content + "/" + r.button_label);
    };
    hooks.open_choice_prompt = [this](ChoicePromptRequest r) { choice = std::move(r); };
    hooks.find_opened_mod_by_file_name = [](std::string_view name) -> std::optional<OpenedModInfo> {
      if (name == "frog.nrm") return OpenedModInfo{"Frog", "frog", version(1, 0, 0)};
      if (name == "toad.nrm") return OpenedModInfo{"Old Toad", "toad", version(0, 9, 0)};
      return std::nullopt;
    };
    hooks.close_all_mods = [this] { log.push_back("close mods"); };
    hooks.update_mod_list = [this](bool rescan) { log.push_back(rescan ? "rescan" : "list"); };
    set_ui_page_hooks(hooks);
  }
  std::shared_ptr<FakeInstall> install;
  std::vector<std::string> log;
  std::optional<ChoicePromptRequest> choice;
};

TEST_F(DroppedFiles, NothingWhileAGameRuns) {
  tarvo::game_status.store(tarvo::game_status_start);
  drop_files({"a.nrm"});
  EXPECT_TRUE(log.empty());
}

TEST_F(DroppedFiles, ErrorsAreShownAndNothingIsInstalled) {
  install->errs = {"a.nrm: not a mod", "b.nrm: broken"};
  drop_files({"a.nrm", "b.nrm"});
  EXPECT_EQ(log, (std::vector<std::string>{"tab mods", "modal", "info Installing Mods/Please Wait", "install 2", "close",
                                           "note Error Installing Mods/a.nrm: not a mod\nb.nrm: broken/OK"}));
  EXPECT_EQ(install->cancelled, 1);
  EXPECT_EQ(install->finished, 0);
}

TEST_F(DroppedFiles, OverwritesAskFirst) {
  install->items = {
      {"frog", "Frog", version(1, 1, 0), "mods/frog.nrm", true},
      {"toad", "Toad", version(1, 0, 0), "mods\\toad.nrm", true},
      {"newt", "Newt", version(2, 0, 0), "mods/newt.nrm", true},
      {"fresh", "Fresh", version(1, 0, 0), "mods/fresh.nrm", false},
  };
  drop_files({"x"});
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->header, "Overwrite Mods?");
  EXPECT_EQ(choice->content, "Frog (1.0.0 -> 1.1.0)\nOld Toad (0.9.0) -> Toad (1.0.0)\n? (0.0.0) -> Newt (2.0.0)");
  EXPECT_EQ(choice->confirm_label, "Overwrite");
  EXPECT_EQ(choice->confirm_style, ButtonStyle::Success);
  EXPECT_EQ(choice->cancel_style, ButtonStyle::Danger);
  EXPECT_TRUE(choice->focus_on_cancel);
  EXPECT_EQ(install->finished, 0);
  choice->on_confirm();
  EXPECT_EQ(install->finished, 1);
  EXPECT_EQ(log.back(), "rescan");
  EXPECT_EQ(log[log.size() - 2], "close mods");
  choice->on_cancel();
  EXPECT_EQ(install->cancelled, 1);
}

TEST_F(DroppedFiles, NewModsInstallAtOnce) {
  install->items = {{"fresh", "Fresh", version(1, 0, 0), "mods/fresh.nrm", false}};
  drop_files({"fresh.nrm"});
  EXPECT_FALSE(choice.has_value());
  EXPECT_EQ(install->finished, 1);
  EXPECT_EQ(log.back(), "rescan");
}

// A drop is installed on the main thread when SDL reports it complete, and the UI frames go on
// meanwhile (they draw the "Please Wait" prompt); the quit prompt reaches the UI at its next frame.
TEST_F(DroppedFiles, ADropIsInstalledOnTheMainThreadWhileFramesGoOn) {
  const tarvoinput::InputHooks hooks = make_input_hooks();
  std::thread::id installed_on;
  bool frame_ran_meanwhile = false;
  UiPageHooks page = ui_page_hooks();
  page.start_mod_install = [&](const std::vector<std::filesystem::path>& p) {
    installed_on = std::this_thread::get_id();
    log.push_back("install " + std::to_string(p.size()));
    auto drawn = std::async(std::launch::async, [&] { frame(); });
    frame_ran_meanwhile = drawn.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    drawn.wait();
    return std::static_pointer_cast<PendingModInstall>(install);
  };
  set_ui_page_hooks(page);
  std::thread::id main_id;
  std::thread main_thread([&] {
    main_id = std::this_thread::get_id();
    hooks.drop_files({"frog.nrm"});
    hooks.open_quit_game_prompt();
  });
  main_thread.join();
  EXPECT_EQ(installed_on, main_id);
  EXPECT_TRUE(frame_ran_meanwhile) << "the frame waited for the installation";
  EXPECT_EQ(log, (std::vector<std::string>{"tab mods", "modal", "info Installing Mods/Please Wait", "install 1", "close",
                                           "rescan"}));
  EXPECT_EQ(install->finished, 1);
  EXPECT_FALSE(choice.has_value()) << "the quit prompt waits for the next frame";
  log.clear();
  frame();
  EXPECT_TRUE(choice.has_value());
  EXPECT_TRUE(log.empty()) << "the drop is not installed a second time";
}

TEST_F(Runtime, QuitWithoutAPromptToAskWithEndsTheProgram) {
  const tarvoinput::InputHooks hooks = make_input_hooks();
  hooks.open_quit_game_prompt();
  EXPECT_TRUE(tarvo::exit_requested());
  tarvo::exit_flag.store(0);
  tarvo::game_status.store(tarvo::game_status_none);
}

TEST_F(DroppedFiles, QuitPromptAsksWithCancelFocused) {
  open_quit_game_prompt();
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->header, "Are you sure you want to quit?");
  EXPECT_EQ(choice->content, "Any progress since your last save will be lost.");
  EXPECT_EQ(choice->confirm_label, "Quit");
  EXPECT_EQ(choice->cancel_label, "Cancel");
  EXPECT_EQ(choice->confirm_style, ButtonStyle::Danger);
  EXPECT_EQ(choice->cancel_style, ButtonStyle::Tertiary);
  EXPECT_TRUE(choice->focus_on_cancel);
}

}  // namespace

namespace {
TEST(InputBridge, InputHandsEventsToTheUiQueue) {
  SDL_Event drop;
  while (tarvoui::try_dequeue_event(drop)) {
  }
  const tarvoinput::InputHooks hooks = tarvoui::make_input_hooks();
  ASSERT_NE(hooks.queue_ui_event, nullptr);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_q;
  hooks.queue_ui_event(e);
  SDL_Event got{};
  ASSERT_TRUE(tarvoui::try_dequeue_event(got));
  EXPECT_EQ(got.key.keysym.sym, SDLK_q);
  EXPECT_FALSE(hooks.is_ui_capturing_input()) << "no UI state: nothing captures";
  EXPECT_NE(hooks.drop_files, nullptr);
  EXPECT_NE(hooks.open_quit_game_prompt, nullptr);
}
}  // namespace
