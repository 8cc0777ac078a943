// The real file dialog of "Load ROM" (zenity) on a small screen, with and without a window
// manager: it lies wholly on the screen, its buttons in sight, and cancelling it answers
// "cancelled" with nothing of the dialog left running.

#include <gtest/gtest.h>

#include <dirent.h>

#include <optional>
#include <thread>

#include "tarvo/platform/dialogs.hpp"
#include "tarvo/testing/outside_needs.hpp"

#include "desktop_support.hpp"

using namespace desktoptest;
namespace platform = tarvo::platform;

namespace {

// The dialog "Load ROM" asks for.
constexpr const char* load_rom_title = "Choose the ROM of Marlow Drake: Pond Panic";
// The thread that keeps the dialog on the screen while it is up.
constexpr const char* placer_thread = "Dialog Placer";

class EnvGuard {
public:
    EnvGuard(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvGuard() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// How many threads of this process carry `name`.
int threads_named(const std::string& name) {
    int n = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::string comm = read_file(fs::path("/proc/self/task") / entry->d_name / "comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        n += comm == name;
    }
    ::closedir(tasks);
    return n;
}

// The smallest size a window gives for itself (its WM_NORMAL_HINTS), 0 x 0 when it gives none: a
// window made smaller than it cuts off what it shows (the dialog's buttons).
std::pair<int, int> smallest_size(Display* x, Window w) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(x, w, &hints, &supplied) == 0 || (hints.flags & PMinSize) == 0) return {0, 0};
    return {hints.min_width, hints.min_height};
}

std::string describe(const Rect& r) {
    return std::to_string(r.w) + "x" + std::to_string(r.h) + " at " + std::to_string(r.x) + "," + std::to_string(r.y);
}

struct FitCase {
    const char* name;
    const char* screen;  // Xvfb's "WxHxDepth"
    bool window_manager;
};
std::ostream& operator<<(std::ostream& os, const FitCase& c) { return os << c.name; }

class DialogFit : public ::testing::TestWithParam<FitCase> {
protected:
    void SetUp() override {
        // Without it no dialog can come up: said at once, not after a wait for its window.
        TARVO_REQUIRE_OUTSIDE("zenity");
    }
    void TearDown() override {
        window_manager.stop();
        server.end(SIGTERM);
    }
    const tarvo::testing::TempFolder home_folder{"pondpanic-dialog-fit"};
    const fs::path home = home_folder.path();
    XServer server;
    Child window_manager;
};

// The dialog comes up on the screen: the window (and its frame, under a window manager) wholly on
// it, so its bottom-right corner, where its buttons are, is in sight. Closed as a window
// manager's close button closes it, the dialog answers "cancelled", and the thread that placed it
// has ended.
TEST_P(DialogFit, LoadRomsDialogLiesOnTheScreen) {
    const FitCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(server.start(home / "xvfb.log", error, c.screen)) << error;
    const EnvGuard display_name("DISPLAY", server.name()), user_home("HOME", home.string()),
        data("XDG_DATA_HOME", (home / "data").string()), config("XDG_CONFIG_HOME", (home / "config").string()),
        no_accessibility_bus("NO_AT_BRIDGE", "1");
    platform::set_child_output_log(home / "child-programs.log");
    Desktop desktop(server.name().c_str());
    ASSERT_NE(desktop.display(), nullptr);
    if (c.window_manager) {
        ASSERT_TRUE(start_window_manager(desktop, window_manager, home))
            << "openbox did not start:\n" << read_file(home / "openbox.log");
    }
    Display* x = desktop.display();
    const Rect screen = desktop.screen();
    // Told of every window mapped or moved on the root from now on.
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);

    platform::set_dialog_screen_area(screen.w, screen.h);  // as the program tells it
    const std::unique_ptr<platform::FileDialogs> dialogs = platform::make_zenity_file_dialogs();
    platform::DialogResult result;
    platform::WaitStop stop;
    // Opened in the root folder: the file chooser is no narrower than the widest folder name on
    // its path bar, so a folder inside the test's temporary folder, whose names are as long as
    // TMPDIR makes them, would make its smallest size depend on that.
    std::thread dialog([&] {
        const platform::WaitStopScope scope(stop);
        result = dialogs->open_file(load_rom_title, {}, "/");
    });

    // Waits for the X server's notices (a window mapped, moved or resized) until the dialog's
    // window is up and lies on the screen (true), or the deadline passes (false).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Found up;
    std::string seen = "no window titled \"" + std::string(load_rom_title) + "\"";
    std::vector<Window> watched;
    const auto wait_until_on_screen = [&] {
        for (;;) {
            for (const Found& f : desktop.windows_titled(load_rom_title)) {
                if (std::find(watched.begin(), watched.end(), f.window) == watched.end()) {
                    // Its own resizes (inside a frame they are no notice on the root).
                    XSelectInput(x, f.window, StructureNotifyMask);
                    watched.push_back(f.window);
                }
                if (!f.viewable) continue;
                up = f;
                seen = "the window " + describe(f.rect) + ", its frame " + describe(f.frame);
                if (inside(f.rect, screen) && inside(f.frame, screen)) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            // A notice read while looking is in Xlib's queue; one that came since, on the connection.
            if (XEventsQueued(x, QueuedAfterReading) == 0) {
                pollfd p{ConnectionNumber(x), POLLIN, 0};
                ::poll(&p, 1, static_cast<int>(left.count()));
            }
            while (XEventsQueued(x, QueuedAfterReading) > 0) {
                XEvent e;
                XNextEvent(x, &e);
            }
        }
    };
    const bool on_screen = wait_until_on_screen();
    EXPECT_TRUE(on_screen) << "the dialog does not lie on the " << screen.w << "x" << screen.h << " screen: " << seen
                           << "; its bottom-right corner, where its buttons are, is off it";
    if (up.window != 0) {
        const auto [min_w, min_h] = smallest_size(x, up.window);
        EXPECT_GT(min_w, 0) << "the dialog gives no smallest size";
        EXPECT_GE(up.rect.w, min_w) << seen << ": narrower than the dialog's smallest width, " << min_w;
        EXPECT_GE(up.rect.h, min_h) << seen << ": lower than the dialog's smallest height, " << min_h;
    }
    EXPECT_EQ(threads_named(placer_thread), 1) << "no thread places the dialog while it is up";
    if (on_screen && !c.window_manager) {
        // Another program's window, larger than the screen, mapped meanwhile; then the dialog
        // grows past the screen again. The dialog is brought back onto it; the other window,
        // seen to first, is left as it is.
        const Rect larger{0, 0, screen.w + 200, screen.h + 200};
        const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), larger.x, larger.y, static_cast<unsigned>(larger.w),
                                                 static_cast<unsigned>(larger.h), 0, 0, 0);
        const unsigned long test_pid = static_cast<unsigned long>(::getpid());
        XChangeProperty(x, other, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&test_pid), 1);
        XMapWindow(x, other);
        XMoveResizeWindow(x, up.window, larger.x, larger.y, static_cast<unsigned>(larger.w), static_cast<unsigned>(larger.h));
        XSync(x, False);
        EXPECT_TRUE(wait_until_on_screen()) << "grown past the " << screen.w << "x" << screen.h
                                            << " screen, the dialog stays off it: " << seen;
        XWindowAttributes a{};
        ASSERT_NE(XGetWindowAttributes(x, other, &a), 0);
        EXPECT_TRUE(a.x == larger.x && a.y == larger.y && a.width == larger.w && a.height == larger.h)
            << "another program's window was moved: " << describe({a.x, a.y, a.width, a.height});
        XDestroyWindow(x, other);
        XSync(x, False);
    }

    // With no window to close, the dialog is ended as the program's end ends it.
    if (up.window != 0) request_close(x, up.window);
    else stop.request();
    dialog.join();
    platform::set_child_output_log({});
    platform::set_dialog_screen_area(0, 0);
    EXPECT_EQ(result.status, platform::DialogStatus::Cancelled) << result.error;
    EXPECT_TRUE(result.paths.empty());
    EXPECT_EQ(threads_named(placer_thread), 0) << "the thread that placed the dialog outlived it";
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DialogFit,
    ::testing::Values(FitCase{"Bare800x600", "800x600x24", false}, FitCase{"Bare1280x720", "1280x720x24", false},
                      // Too small for the size a dialog is asked for: no smaller than the dialog's
                      // smallest (547x326), which still fits.
                      FitCase{"Bare640x480", "640x480x24", false}, FitCase{"Bare600x400", "600x400x24", false},
                      FitCase{"WindowManager800x600", "800x600x24", true},
                      FitCase{"WindowManager1280x720", "1280x720x24", true}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

}  // namespace
