// The program and the display it shows its window on, as a user meets them: an X server that
// ends while the program runs (a session that closes, a server that dies), and a start with no
// display to open. Each case runs the built program on an X server of its own, which the test
// starts and ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display_stand_in.hpp"
#include "tarvo/files.hpp"
#include "tarvo/testing/tied_child.hpp"

// Last: Xlib's macros (None, Success...) would clash with the names above.
#include "desktop_support.hpp"

namespace {

using namespace desktoptest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* display_lost_line = "The connection to the display was lost; the program ends.\n";

// How often `text` holds `part`.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The system call a thread of `pid` is in, as /proc gives it: its number and first arguments
// ("running" when it runs), or empty when the thread is gone.
std::vector<std::string> syscall_of(pid_t pid, pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    return fields;
}

// The thread of `pid` named `name`, or 0.
pid_t thread_named(pid_t pid, const std::string& name) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(e.path() / "comm");
        std::string comm;
        std::getline(in, comm);
        if (comm == name) return static_cast<pid_t>(std::stol(e.path().filename().string()));
    }
    return 0;
}

// Whether the thread waits for the X server's answer as xcb does: poll() on its one socket
// without a timeout (x86-64: poll is system call 7).
bool waits_for_the_server(const std::vector<std::string>& call) {
    return call.size() >= 4 && call[0] == "7" && call[2] == "0x1" && call[3] == "0xffffffff";
}

class DisplayTest : public ::testing::Test {
protected:
    void TearDown() override {
        program.stop();
        window_manager.stop();
    }
    // The program started as a user starts it from a terminal: no video driver chosen, no
    // Wayland compositor, no desktop session; `display` is DISPLAY's value (none: DISPLAY unset),
    // `wayland_display` WAYLAND_DISPLAY's (none: unset).
    void start_program(const std::optional<std::string>& display, const char* wayland_display = nullptr) {
        std::vector<std::string> args = {"/usr/bin/env", "-u", "SDL_VIDEODRIVER", "-u", "XDG_RUNTIME_DIR"};
        if (!display) args.insert(args.end(), {"-u", "DISPLAY"});
        if (!wayland_display) args.insert(args.end(), {"-u", "WAYLAND_DISPLAY"});
        if (display) args.push_back("DISPLAY=" + *display);
        if (wayland_display) args.push_back("WAYLAND_DISPLAY=" + std::string(wayland_display));
        args.insert(args.end(), {PONDPANIC_PROGRAM, "--window", "1280x720"});
        program = launch(PONDPANIC_SOURCE_DIR,
                         user_env(home, {{"SDL_AUDIODRIVER", "dummy"}}),
                         args, log);
    }
    // Once its display is gone the program ends, within 60 s, as when its window is closed: one
    // line says why, nothing crashes, every thread ends (the shutdown deadline, which aborts
    // here, does not fire) and the status is 1. `output` is what it printed.
    void ended_for_the_lost_display(std::string& output) {
        ASSERT_TRUE(program.wait_until(Clock::now() + std::chrono::seconds(60)))
            << "the program did not end within 60 s of losing its display\n" << read_file(log);
        output = read_file(log);
        EXPECT_TRUE(WIFEXITED(program.status())) << "ended by signal " << WTERMSIG(program.status()) << "\n" << output;
        if (WIFEXITED(program.status())) {
            EXPECT_EQ(WEXITSTATUS(program.status()), 1) << output;
        }
        EXPECT_EQ(count_of(output, display_lost_line), 1u) << output;
        EXPECT_EQ(output.find("Crash:"), std::string::npos) << output;
        EXPECT_EQ(output.find(shutdown_hang), std::string::npos) << output;
        EXPECT_EQ(output.find("did not come back from the lost display"), std::string::npos) << output;
    }
    const tarvo::testing::TempFolder home_folder{"pondpanic-display"};
    const fs::path home = home_folder.path();
    const fs::path log = home / "program.log";
    Child program, window_manager;
};

// --- The display lost while the program runs ------------------------------------------------

struct LostCase {
    const char* name;
    bool window_manager;
    int signal;  // how the X server ends: SIGTERM as a session that closes, SIGKILL as one that dies
    bool inspector = false;  // the renderer inspector open (developer mode, F1), drawn over the launcher
    bool pointer_moving = false;  // the pointer moving over the launcher's entries as the server ends
};

// Whether the renderer inspector's window is drawn: its active title bar (Dear ImGui's dark style,
// 0x294A7A) across a few hundred pixels of the program's window.
bool inspector_drawn(Desktop& desktop, const Found& window) {
    Rect visible;
    const std::vector<std::uint32_t> px = desktop.pixels(window.rect, &visible);
    return std::count(px.begin(), px.end(), 0x294A7Au) > 1000;
}
std::ostream& operator<<(std::ostream& os, const LostCase& c) { return os << c.name; }

class DisplayLost : public DisplayTest, public ::testing::WithParamInterface<LostCase> {};

// The program ends as when its window is closed: one line says why, every thread ends (the
// shutdown deadline, which aborts here, does not fire), nothing crashes, and the status is 1.
TEST_P(DisplayLost, EndsTheProgramInOrder) {
    const LostCase& c = GetParam();
    XServer server;
    std::string error;
    ASSERT_TRUE(server.start(home / "xvfb.log", error)) << error;
    Found window;
    std::vector<Band> entries;
    {
        Desktop desktop(server.name().c_str());
        ASSERT_NE(desktop.display(), nullptr) << "the test's X server " << server.name() << " does not answer";
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        if (c.window_manager) {
            ASSERT_TRUE(start_window_manager(desktop, window_manager, home, {{"DISPLAY", server.name()}}))
                << "openbox did not start:\n" << read_file(home / "openbox.log");
        }
        if (c.inspector) {
            fs::create_directories(home / "data" / "PondPanicTarvoed");
            std::ofstream(home / "data" / "PondPanicTarvoed" / "graphics.json") << "{\"developer_mode\": true}\n";
        }
        start_program(server.name());
        ASSERT_TRUE(wait_for_launcher(desktop, program, deadline, window, entries))
            << "the launcher was not drawn\n" << read_file(log);
        if (c.inspector) {
            desktop.move_pointer(window.rect.x + window.rect.w / 2, window.rect.y + window.rect.h / 2);
            desktop.key(XK_F1);
            ASSERT_TRUE(program.waitFor(deadline, [&] { return inspector_drawn(desktop, window); }))
                << "F1 did not open the inspector\n" << read_file(log);
        }
    }  // the test's own connection is closed before the server goes

    // The pointer's moves go on as the server ends: the program's threads are then in the window
    // system (the present of a changing picture, the cursor set, the events pumped). It goes to
    // and fro between the first entry (lit when hovered, with the hand cursor) and the blank
    // space beside the entries (the arrow); the mover ends with the server.
    Child mover;
    if (c.pointer_moving) {
        const int y = window.rect.y + (entries.front().top + entries.front().bottom) / 2;
        const fs::path trips = home / "mover.log";
        mover = launch(home, {}, {PONDPANIC_X_CLIENT, server.name(), "move", std::to_string(window.rect.x + window.rect.w / 2),
                                  std::to_string(y), std::to_string(window.rect.x + window.rect.w / 10), std::to_string(y)},
                       trips);
        ASSERT_TRUE(mover.waitFor(Clock::now() + std::chrono::seconds(60),
                                  [&] { return count_of(read_file(trips), "trip\n") >= 50; }))
            << "the pointer was not moved\n" << read_file(trips);
    }
    server.end(c.signal);
    std::string output;
    ASSERT_NO_FATAL_FAILURE(ended_for_the_lost_display(output));
    EXPECT_EQ(output.find("XIO:"), std::string::npos) << "Xlib's own handler ran\n" << output;
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayLost,
                         ::testing::Values(LostCase{"ServerEndsUnderTheLauncher", false, SIGTERM},
                                           LostCase{"ServerDiesUnderTheLauncher", false, SIGKILL},
                                           LostCase{"ServerEndsWithWindowManager", true, SIGTERM},
                                           LostCase{"ServerEndsWithTheInspectorOpen", false, SIGTERM, true},
                                           LostCase{"ServerEndsUnderAMovingPointer", false, SIGTERM, false, true},
                                           LostCase{"ServerDiesUnderAMovingPointer", false, SIGKILL, false, true}),
                         [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

// --- The display lost while a game runs ---------------------------------------------------

using namespace displaytest;

class GameDisplayTest : public DisplayTest {
protected:
    // The stand-in game started on `server`; true once it wrote its save data (owed to the disk).
    bool start_game(const XServer& server, Clock::time_point deadline) {
        const fs::path data = data_folder();
        fs::create_directories(data);
        program = launch(home, {{"SDL_AUDIODRIVER", "dummy"}, {"HOME", home.string()}},
                         {"/usr/bin/env", "-u", "SDL_VIDEODRIVER", "-u", "WAYLAND_DISPLAY", "DISPLAY=" + server.name(),
                          PONDPANIC_DISPLAY_STAND_IN, data.string()},
                         log);
        return program.waitFor(deadline, [&] { return read_file(log).find(save_owed_line) != std::string::npos; });
    }
    // The save file holds the game's save data, whole.
    void owed_save_written(const std::string& output) {
        const fs::path file = data_folder() / "saves" / (std::string(stand_in_game_id) + ".bin");
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(saved, save_pattern()) << "the save file holds " << saved.size() << " bytes, not the game's "
                                         << save_pattern().size() << "\n" << output;
        EXPECT_TRUE(tarvo::temporary_files_of(file).empty());
    }
    fs::path data_folder() const { return home / "data"; }
};

// The save data the game wrote, owed to the disk when the display goes, is written whole by the
// program's shutdown; the program ends as under the launcher.
TEST_F(GameDisplayTest, LostUnderARunningGameTheOwedSaveIsWritten) {
    XServer server;
    std::string error;
    ASSERT_TRUE(server.start(home / "xvfb.log", error)) << error;
    ASSERT_TRUE(start_game(server, Clock::now() + std::chrono::seconds(120)))
        << "the stand-in game did not write its save data\n" << read_file(log);

    server.end(SIGKILL);
    std::string output;
    ASSERT_NO_FATAL_FAILURE(ended_for_the_lost_display(output));
    owed_save_written(output);
}

// The server dies while the main thread is inside the event pump, waiting there for its answer
// (the window's frame extents, read as they change): the break is found inside that call, the
// pump is left right there (not gone on with on the broken connection), and the program ends
// through its own shutdown, the owed save written. The window is iconified first, so that nothing
// is presented and the pump is the one thread in the window system.
TEST_F(GameDisplayTest, LostInsideTheEventPumpTheProgramLeavesIt) {
    XServer server;
    std::string error;
    ASSERT_TRUE(server.start(home / "xvfb.log", error)) << error;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    Found window;
    {
        Desktop desktop(server.name().c_str());
        ASSERT_NE(desktop.display(), nullptr) << "the test's X server " << server.name() << " does not answer";
        ASSERT_TRUE(start_window_manager(desktop, window_manager, home, {{"DISPLAY", server.name()}}))
            << "openbox did not start:\n" << read_file(home / "openbox.log");
        ASSERT_TRUE(start_game(server, deadline)) << "the stand-in game did not write its save data\n" << read_file(log);
        ASSERT_TRUE(program.waitFor(deadline, [&] {
            for (const Found& f : desktop.windows_titled(program_title)) {
                if (f.viewable) window = f;  // the stand-in's class is its own program's
            }
            return window.window != 0;
        })) << "the game's window did not come up\n" << read_file(log);
        XIconifyWindow(desktop.display(), window.window, DefaultScreen(desktop.display()));
        XSync(desktop.display(), False);
        ASSERT_TRUE(desktop.wait_until_unmapped(window.window, deadline)) << "the window was not iconified";
    }  // the test's own connection is closed before the server goes

    // With the server grabbed (by a client of the test's) the program's requests wait: the change
    // of the frame extents makes the pump ask for them, and the main thread then waits inside it
    // for the answer. A present caught in flight before the program saw the window iconified
    // (the presentation thread waiting on the server) lets the grab go, and the next try finds
    // nothing presented.
    const pid_t pid = program.pid();
    const fs::path grabbed = home / "grab.log";
    Child grabber;
    bool inside_the_pump = false;
    while (!inside_the_pump && Clock::now() < deadline) {
        grabber = launch(home, {}, {PONDPANIC_X_CLIENT, server.name(), "grab", std::to_string(window.window)}, grabbed);
        ASSERT_TRUE(grabber.waitFor(deadline, [&] { return read_file(grabbed).find("grabbed\n") != std::string::npos; }))
            << "the server could not be grabbed\n" << read_file(grabbed);
        bool caught = false;
        ASSERT_TRUE(program.waitFor(deadline, [&] {
            inside_the_pump = waits_for_the_server(syscall_of(pid, pid));
            const pid_t presenter = thread_named(pid, "QX64 Present");
            caught = presenter != 0 && waits_for_the_server(syscall_of(pid, presenter));
            return inside_the_pump || caught;
        })) << "the program's main thread did not ask for the frame extents\n" << read_file(log);
        if (!inside_the_pump) grabber.stop();
    }
    ASSERT_TRUE(inside_the_pump) << read_file(log);

    server.end(SIGKILL);
    std::string output;
    ASSERT_NO_FATAL_FAILURE(ended_for_the_lost_display(output));
    owed_save_written(output);
}

// --- No display at start --------------------------------------------------------------------

// A display number no X server holds (no socket, no lock file).
std::string unused_display() {
    for (int n = 900; n < 1000; ++n) {
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock")) return ":" + number;
    }
    return ":999";
}

struct NoDisplayCase {
    const char* name;
    bool display_set;
    const char* wayland_display;  // WAYLAND_DISPLAY's value; none: unset
};
std::ostream& operator<<(std::ostream& os, const NoDisplayCase& c) { return os << c.name; }

class NoDisplay : public DisplayTest, public ::testing::WithParamInterface<NoDisplayCase> {};

// Without a display to open the program says so and ends with status 1, rather than running with
// a window that nothing shows.
TEST_P(NoDisplay, SaysSoAndEnds) {
    const NoDisplayCase& c = GetParam();
    const std::optional<std::string> display = c.display_set ? std::optional<std::string>(unused_display()) : std::nullopt;
    start_program(display, c.wayland_display);
    ASSERT_TRUE(program.wait_until(Clock::now() + std::chrono::seconds(30)))
        << "the program did not end within 30 s without a display\n" << read_file(log);
    const std::string output = read_file(log);
    EXPECT_TRUE(WIFEXITED(program.status())) << output;
    if (WIFEXITED(program.status())) {
        EXPECT_EQ(WEXITSTATUS(program.status()), 1) << output;
    }
    const std::string expected = display ? "Cannot open the display \"" + *display + "\"" : "Cannot open the display: DISPLAY is not set";
    EXPECT_EQ(count_of(output, expected), 1u) << output;
    EXPECT_EQ(output.find("Crash:"), std::string::npos) << output;
    // Outside a desktop session (no XDG_RUNTIME_DIR) nothing complains about the session, also
    // where WAYLAND_DISPLAY names a compositor that cannot be there: the missing display is the
    // one reason given, and the first thing said.
    EXPECT_EQ(output.find("XDG_RUNTIME_DIR"), std::string::npos) << output;
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
}

// On a display the program cannot draw on (no Vulkan surface for its window: here the Vulkan
// loader SDL is told to use does not exist) the start ends with the reason and status 1, rather
// than leaving an empty window up for good.
TEST_F(DisplayTest, AWindowWithoutAVulkanSurfaceEndsTheStart) {
    XServer server;
    std::string error;
    ASSERT_TRUE(server.start(home / "xvfb.log", error)) << error;
    program = launch(PONDPANIC_SOURCE_DIR,
                     user_env(home, {{"SDL_AUDIODRIVER", "dummy"},
                                      {"SDL_VULKAN_LIBRARY", (home / "no-such-libvulkan.so.1").string()}}),
                     {"/usr/bin/env", "-u", "SDL_VIDEODRIVER", "DISPLAY=" + server.name(), PONDPANIC_PROGRAM}, log);
    ASSERT_TRUE(program.wait_until(Clock::now() + std::chrono::seconds(30)))
        << "the program did not end within 30 s with a window it cannot draw in\n" << read_file(log);
    const std::string output = read_file(log);
    EXPECT_TRUE(WIFEXITED(program.status())) << output;
    if (WIFEXITED(program.status())) {
        EXPECT_EQ(WEXITSTATUS(program.status()), 1) << output;
    }
    EXPECT_EQ(count_of(output, "Failed to create window: "), 1u) << output;
    EXPECT_EQ(output.find("Crash:"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Display, NoDisplay,
                         ::testing::Values(NoDisplayCase{"DisplayUnset", false, nullptr},
                                           NoDisplayCase{"DisplayNamesNoServer", true, nullptr},
                                           // A name the Wayland library looks for in XDG_RUNTIME_DIR.
                                           NoDisplayCase{"DisplayUnsetWaylandNamed", false, "wayland-0"},
                                           NoDisplayCase{"DisplayNamesNoServerWaylandNamed", true, "wayland-0"},
                                           // A path where no compositor listens.
                                           NoDisplayCase{"DisplayUnsetWaylandAtAMissingPath", false,
                                                         "/nonexistent/wayland-0"}),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& info) { return std::string(info.param.name); });

}  // namespace
