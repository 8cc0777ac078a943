#pragma once
// Helpers of the tests that run the program on a desktop as a user meets it: the program started
// as a child process with its own data folders, windows found by their titles and read back from
// the X server, the pointer and keys driven through the XTEST extension.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tarvo/testing/outside_needs.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvo/testing/tied_child.hpp"

// Last: Xlib's macros (None, Success...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace desktoptest {

namespace fs = std::filesystem;

inline const char* const program_title = "Marlow Drake: Pond Panic Tarvoed";

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child process tied to the test (tarvo/testing/tied_child.hpp): in a process group of its
// own, so that stopping it also stops what it started (SDL shows its X11 message box from a
// forked child), and killed when the test process ends however it ends.
class Child {
public:
    Child() = default;
    explicit Child(tarvo::testing::TiedChild process) : process_(std::move(process)) {}
    pid_t pid() const { return process_.pid(); }
    bool running() const { return process_.running(); }
    bool exited() {
        if (!process_.exited()) return false;
        status_ = process_.status();
        return true;
    }
    void stop() { process_.stop(); }
    // Waits until it ends (true, its status in status()) or `deadline` passes (false).
    bool wait_until(std::chrono::steady_clock::time_point deadline) {
        if (!process_.wait_until(deadline)) return false;
        status_ = process_.status();
        return true;
    }
    // Polls `done` until it holds (true), or until the child ends or `deadline` passes (false);
    // between two polls it waits a tenth of a second, or less should the child end.
    template <class Done>
    bool waitFor(std::chrono::steady_clock::time_point deadline, Done&& done) {
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            if (wait_until(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100))))
                return false;
        }
        return false;
    }
    int status() const { return status_; }  // as waitpid gave it, once the child was seen to end

private:
    tarvo::testing::TiedChild process_;
    int status_ = 0;
};

// The home of the programs a test starts is a folder of the test's own, a
// tarvo::testing::TempFolder: a member of the fixture declared before its children (or a local
// declared before them), so that it goes after they are stopped.

// The environment of a program started for a user whose home is `home`, its data and
// configuration folders in there; then `more`.
inline std::vector<std::pair<std::string, std::string>> user_env(
    const fs::path& home, const std::vector<std::pair<std::string, std::string>>& more = {}) {
    const std::string h = home.string();
    std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", h}, {"XDG_DATA_HOME", h + "/data"}, {"XDG_CONFIG_HOME", h + "/config"}};
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// Starts a program of the test, its output in `log`. The program's shutdown deadline aborts
// instead of ending with status 0, so that a join that hangs at exit fails the test.
inline Child launch(const fs::path& cwd, const std::vector<std::pair<std::string, std::string>>& env,
                    const std::vector<std::string>& args, const fs::path& log) {
    tarvo::testing::TiedProgram program;
    program.argv = args;
    program.env = env;
    program.env.emplace_back("TARVO_SHUTDOWN_DEADLINE", "abort");
    program.cwd = cwd;
    program.output = log;
    std::string error;
    tarvo::testing::TiedChild child = tarvo::testing::spawn_tied(program, error);
    if (!child.running()) std::ofstream(log, std::ios::app) << "the test could not start it: " << error << "\n";
    return Child(std::move(child));
}

// What the program prints when a thread does not end at exit (its deadline then aborts).
inline constexpr const char* shutdown_hang = "did not finish shutting down";

// Xlib's default handler ends the process on any error; a window may vanish between two calls.
inline int ignore_x_error(Display*, XErrorEvent*) { return 0; }

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct Found {
    Window window = 0;
    Window top = 0;      // its ancestor among the root's children (a frame under a window manager)
    int stack = -1;      // that ancestor's place in the root's stacking order, bottom first
    bool program = false;  // the program's own window (its class is the program's)
    Rect rect;           // on the root window
    Rect frame;          // the top ancestor's (the window manager's frame, or the window itself)
    bool viewable = false;
};

class Desktop {
public:
    // On the display `name` names (DISPLAY's when none).
    explicit Desktop(const char* name = nullptr) : display_(XOpenDisplay(name)) {
        if (display_ != nullptr) {
            XSetErrorHandler(ignore_x_error);
            root_ = DefaultRootWindow(display_);
            screen_ = {0, 0, DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_))};
        }
    }
    ~Desktop() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    Display* display() { return display_; }
    Rect screen() const { return screen_; }

    // Every window titled `title`, in the root's stacking order, as the desktop is at one moment:
    // the server is held while the windows are read, so that no other client changes them between
    // two reads. Else a window the window manager frames after the root's children were listed
    // is read viewable in its frame but as one of those children: its own top window, its frame
    // of its own size.
    std::vector<Found> windows_titled(const char* title) {
        std::vector<Found> out;
        Window r = 0, p = 0, *tops = nullptr;
        unsigned int n = 0;
        XGrabServer(display_);
        if (XQueryTree(display_, root_, &r, &p, &tops, &n) != 0) {
            for (unsigned int i = 0; i < n; ++i) collect(tops[i], tops[i], static_cast<int>(i), title, out);
            if (tops != nullptr) XFree(tops);
        }
        XUngrabServer(display_);
        XFlush(display_);
        return out;
    }

    // The window the window manager holds active (_NET_ACTIVE_WINDOW on the root), 0 when none:
    // the one its keys (Alt+F4) act on, which it sets only once it has handled the focus change.
    Window active_window() {
        const Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", True);
        if (active == 0) return 0;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window w = 0;
        if (XGetWindowProperty(display_, root_, active, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
            w = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr) XFree(data);
        return w;
    }

    bool window_manager_running() {
        Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == 0) return false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display_, root_, check, 0, 1, False, AnyPropertyType, &type, &format,
                                              &count, &after, &data) == Success &&
                           count == 1;
        if (data != nullptr) XFree(data);
        return found;
    }

    // Whether the window manager frames a window mapped now: a probe window of ours is mapped
    // and, once framed (given a parent other than the root), destroyed again. A map request that
    // came while the manager was still starting is dropped by it: the probe is mapped again at
    // each check until it is framed.
    template <typename Wait>
    bool window_manager_frames_new_windows(Wait&& wait_for) {
        const Window probe = XCreateSimpleWindow(display_, root_, 0, 0, 16, 16, 0, 0, 0);
        const bool framed = wait_for([&] {
            Window r = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            const bool queried = XQueryTree(display_, probe, &r, &parent, &children, &n) != 0;
            if (children != nullptr) XFree(children);
            if (queried && parent != root_) return true;
            XMapWindow(display_, probe);
            XSync(display_, False);
            return false;
        });
        XDestroyWindow(display_, probe);
        XSync(display_, False);
        return framed;
    }

    // The screen's pixels in `rect` (clipped to the screen), as 0xRRGGBB.
    std::vector<std::uint32_t> pixels(Rect rect, Rect* clipped) {
        const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
        const int x1 = std::min(rect.x + rect.w, screen_.w), y1 = std::min(rect.y + rect.h, screen_.h);
        *clipped = {x0, y0, x1 - x0, y1 - y0};
        std::vector<std::uint32_t> out;
        if (x1 <= x0 || y1 <= y0) return out;
        XImage* image = XGetImage(display_, root_, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return out;
        for (int y = 0; y < y1 - y0; ++y)
            for (int x = 0; x < x1 - x0; ++x) out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        XDestroyImage(image);
        return out;
    }

    // A left click: the pointer moved there, the button pressed and released. Returns once the
    // X server has taken the three events, which the program then gets in this order; whoever
    // clicks waits first for what shows the program ready for it (a drawn page).
    void click(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, 0);
        XTestFakeButtonEvent(display_, 1, True, 0);
        XTestFakeButtonEvent(display_, 1, False, 0);
        XSync(display_, False);
    }

    // The pointer moved there, and nothing else.
    void move_pointer(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, 0);
        XSync(display_, False);
    }

    // A key pressed and released, with the left Alt key held around it when asked; returns once
    // the X server has taken the events.
    void key(KeySym sym, bool alt = false) {
        const KeyCode alt_key = XKeysymToKeycode(display_, XK_Alt_L);
        const KeyCode code = XKeysymToKeycode(display_, sym);
        if (alt) XTestFakeKeyEvent(display_, alt_key, True, 0);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        if (alt) XTestFakeKeyEvent(display_, alt_key, False, 0);
        XSync(display_, False);
    }

    // Returns once the window manager has handled every event the X server gave it before this
    // call (a click on a frame among them): it is asked for the frame extents of a window of
    // this test's own, and answers by setting them there, after what came before in its queue.
    // False when no answer came by `deadline` (no window manager, or one without that request).
    bool window_manager_caught_up(std::chrono::steady_clock::time_point deadline) {
        const Atom request = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
        const Atom extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
        const Window probe = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, probe, PropertyChangeMask);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = probe;
        e.xclient.message_type = request;
        e.xclient.format = 32;
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(display_);
        bool answered = false;
        while (!answered) {
            XEvent got{};
            if (XCheckTypedWindowEvent(display_, probe, PropertyNotify, &got)) {
                answered = got.xproperty.atom == extents;
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
            XEventsQueued(display_, QueuedAfterReading);
        }
        XDestroyWindow(display_, probe);
        XSync(display_, False);
        return answered;
    }

    // Returns once the window is off the screen (unmapped or destroyed, as the X server does to
    // the windows of a client that has gone): told by the server's own notice, not polled.
    // False when it is still mapped at `deadline`.
    bool wait_until_unmapped(Window w, std::chrono::steady_clock::time_point deadline) {
        XSelectInput(display_, w, StructureNotifyMask);
        XSync(display_, False);
        XWindowAttributes a;
        if (XGetWindowAttributes(display_, w, &a) == 0 || a.map_state != IsViewable) return true;
        for (;;) {
            XEvent e{};
            if (XCheckTypedWindowEvent(display_, w, DestroyNotify, &e) || XCheckTypedWindowEvent(display_, w, UnmapNotify, &e))
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
            XEventsQueued(display_, QueuedAfterReading);
        }
    }

    // Whether the window carries the window manager's full-screen state.
    bool has_fullscreen_state(Window w) {
        const Atom state = XInternAtom(display_, "_NET_WM_STATE", True);
        const Atom fullscreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", True);
        if (state == 0 || fullscreen == 0) return false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(display_, w, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr && format == 32) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            found = std::find(atoms, atoms + count, fullscreen) != atoms + count;
        }
        if (data != nullptr) XFree(data);
        return found;
    }

private:
    // The window's title as a window manager shows it: _NET_WM_NAME (UTF-8), else WM_NAME in
    // whatever encoding it was stored (SDL's message box stores UTF-8 there).
    std::string title_of(Window w) {
        std::string title;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom net_name = XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        if (XGetWindowProperty(display_, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr && type == utf8 && format == 8)
            title.assign(reinterpret_cast<const char*>(data), count);
        if (data != nullptr) XFree(data);
        if (!title.empty()) return title;
        XTextProperty text{};
        if (XGetWMName(display_, w, &text) != 0 && text.value != nullptr) {
            if (text.format == 8) title.assign(reinterpret_cast<const char*>(text.value), text.nitems);
            XFree(text.value);
        }
        return title;
    }

    void collect(Window w, Window top, int stack, const char* title, std::vector<Found>& out) {
        if (title_of(w) == title) {
            {
                Found f;
                f.window = w;
                f.top = top;
                f.stack = stack;
                XClassHint hint{};
                if (XGetClassHint(display_, w, &hint) != 0) {
                    f.program = hint.res_class != nullptr && std::strcmp(hint.res_class, "PondPanicTarvoed") == 0;
                    if (hint.res_name != nullptr) XFree(hint.res_name);
                    if (hint.res_class != nullptr) XFree(hint.res_class);
                }
                XWindowAttributes a;
                if (XGetWindowAttributes(display_, w, &a) != 0) {
                    f.viewable = a.map_state == IsViewable;
                    Window child = 0;
                    XTranslateCoordinates(display_, w, root_, 0, 0, &f.rect.x, &f.rect.y, &child);
                    f.rect.w = a.width;
                    f.rect.h = a.height;
                }
                XWindowAttributes t;
                if (XGetWindowAttributes(display_, top, &t) != 0) f.frame = {t.x, t.y, t.width, t.height};
                out.push_back(f);
            }
        }
        Window r = 0, p = 0, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(display_, w, &r, &p, &children, &n) == 0) return;
        for (unsigned int i = 0; i < n; ++i) collect(children[i], top, stack, title, out);
        if (children != nullptr) XFree(children);
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    Rect screen_;
};

// An X server of the test's own (Xvfb), which reports the display it took once it accepts
// connections.
class XServer {
public:
    // Its one screen `screen` ("WxHxDepth"). False with `error` set when it did not come up
    // within 30 seconds.
    bool start(const fs::path& log, std::string& error, const std::string& screen = "1280x720x24") {
        if (error = tarvo::testing::missing_outside("Xvfb"); !error.empty()) return false;
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            error = "pipe2 failed";
            return false;
        }
        tarvo::testing::TiedProgram program;
        program.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
        program.output = log;
        program.pass_fds = {report[1]};
        process_ = tarvo::testing::spawn_tied(program, error);
        ::close(report[1]);
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (process_.running() && text.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{report[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[16];
            const ssize_t n = ::read(report[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(report[0]);
        if (text.find('\n') == std::string::npos) {
            error = "Xvfb reported no display within 30 seconds:\n" + read_file(log);
            return false;
        }
        number_ = std::stoi(text);
        return true;
    }
    std::string name() const { return ":" + std::to_string(number_); }
    // Ends it with `signal` and reaps it; what a killed server leaves (its socket and lock file)
    // is removed, while the lock file still names this server: once it has ended, another test's
    // server may have taken the display, and its files are its own.
    void end(int signal) {
        if (!process_.running()) return;
        const pid_t pid = process_.pid();
        process_.stop(signal);
        const std::string lock = "/tmp/.X" + std::to_string(number_) + "-lock";
        std::ifstream in(lock);
        long named = 0;
        if (!(in >> named) || named != pid) return;
        in.close();
        std::error_code ec;
        fs::remove("/tmp/.X11-unix/X" + std::to_string(number_), ec);
        fs::remove(lock, ec);
    }
    ~XServer() { end(SIGKILL); }

private:
    tarvo::testing::TiedChild process_;
    int number_ = -1;
};

// Starts openbox as `window_manager` (in `folder`, its output in `folder`/openbox.log), `env`
// added to its environment. True once a window manager runs on the desktop; false when none did
// within a minute, or at once, the failure named, when openbox is not installed.
inline bool start_window_manager(Desktop& desktop, Child& window_manager, const fs::path& folder,
                                 const std::vector<std::pair<std::string, std::string>>& env = {}) {
    if (const std::string missing = tarvo::testing::missing_outside("openbox"); !missing.empty()) {
        ADD_FAILURE() << missing;
        return false;
    }
    window_manager = launch(folder, env, {"openbox"}, folder / "openbox.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The manager names itself on the root before it handles map requests: it is ready once it
    // frames a window.
    return window_manager.waitFor(deadline, [&] { return desktop.window_manager_running(); }) &&
           desktop.window_manager_frames_new_windows(
               [&](auto&& framed) { return window_manager.waitFor(deadline, framed); });
}

struct Band {
    int top, bottom;
};
inline bool light_pixel(std::uint32_t p) {
    return (p >> 16 & 0xFF) > 160 && (p >> 8 & 0xFF) > 160 && (p & 0xFF) > 160;
}
// The focused entry's caption: orange (it pulses, brighter and dimmer).
inline bool focus_orange_pixel(std::uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 150 && g > 80 && b < 100 && r - b > 100;
}

// The rows of light text in the middle quarter of a window's pixels (the launcher's entries);
// with `focused_too`, the focused entry's orange caption counts as well.
inline std::vector<Band> light_bands(const std::vector<std::uint32_t>& px, const Rect& visible, bool focused_too = false) {
    std::vector<Band> bands;
    int top = -1;
    for (int y = 0; y <= visible.h; ++y) {
        int count = 0;
        for (int x = visible.w / 2 - visible.w / 8; y < visible.h && x < visible.w / 2 + visible.w / 8; ++x) {
            const std::uint32_t p = px[static_cast<std::size_t>(y * visible.w + x)];
            count += light_pixel(p) || (focused_too && focus_orange_pixel(p));
        }
        if (count > 0 && top < 0) top = y;
        if (count == 0 && top >= 0) {
            bands.push_back({top, y});
            top = -1;
        }
    }
    return bands;
}

// Waits until the program's window shows the launcher's five entries; fills `window` and
// `entries` (the entries' rows in the window) as last seen.
inline bool wait_for_launcher(Desktop& desktop, Child& program, std::chrono::steady_clock::time_point deadline,
                       Found& window, std::vector<Band>& entries) {
    return program.waitFor(deadline, [&] {
        for (const Found& f : desktop.windows_titled(program_title)) {
            if (!f.program || !f.viewable) continue;
            window = f;
            Rect visible;
            const std::vector<std::uint32_t> px = desktop.pixels(f.rect, &visible);
            if (px.empty()) continue;
            entries = light_bands(px, visible);
            return entries.size() == 5;
        }
        return false;
    });
}

inline bool bright(std::uint32_t p, int at_least) {
    return int(p >> 16 & 0xFF) > at_least || int(p >> 8 & 0xFF) > at_least || int(p & 0xFF) > at_least;
}

// The runs of lines from `from` to `to` on which `lit` holds, runs closer than `merge` joined:
// each as its first line and the one after its last.
template <class Lit>
std::vector<std::pair<int, int>> lit_runs(int from, int to, int merge, Lit&& lit) {
    std::vector<std::pair<int, int>> runs;
    int first = -1, last = -1;
    for (int i = from; i < to; ++i) {
        if (!lit(i)) continue;
        if (first >= 0 && i - last > merge) {
            runs.emplace_back(first, last + 1);
            first = -1;
        }
        if (first < 0) first = i;
        last = i;
    }
    if (first >= 0) runs.emplace_back(first, last + 1);
    return runs;
}

// Rows of text in a region of the window's pixels, rows closer than `merge` joined (a selected
// option's underline belongs to its row).
inline std::vector<Band> text_rows(const std::vector<std::uint32_t>& px, const Rect& v, int x0, int x1, int y0, int y1,
                            int merge) {
    std::vector<Band> rows;
    for (const auto& [top, bottom] : lit_runs(y0, y1, merge, [&](int y) {
             for (int x = x0; x < x1; ++x)
                 if (bright(px[static_cast<std::size_t>(y * v.w + x)], 120)) return true;
             return false;
         }))
        rows.push_back({top, bottom});
    return rows;
}

struct Span {
    int left, right;
};
// The words of one row: runs of columns with text, runs closer than `gap` joined.
inline std::vector<Span> words(const std::vector<std::uint32_t>& px, const Rect& v, const Band& row, int x0, int x1, int gap) {
    std::vector<Span> out;
    for (const auto& [left, right] : lit_runs(x0, x1, gap, [&](int x) {
             for (int y = row.top; y < row.bottom; ++y)
                 if (bright(px[static_cast<std::size_t>(y * v.w + x)], 120)) return true;
             return false;
         }))
        out.push_back({left, right});
    return out;
}

inline bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// Asks a window to close, as a window manager's close button does.
inline void request_close(Display* display, Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &e);
    XFlush(display);
}

}  // namespace desktoptest
