// Shows one error box and ends when the user closes it:
//   pondpanic_error_box TITLE TEXT [PARENT]
// PARENT is the X11 id of the program's window (decimal): the box is then made transient for
// it, so that a window manager keeps it above that window, also after a click on the window.
// The program shows its error boxes through this small single-threaded program: SDL shows an X11
// box from a fork of the calling process, and in the many-threaded program that fork can stop
// for good on a lock another thread held at that moment, so the box would never come up.
//
// The text is wrapped to the usable part of the screen in the font SDL's X11 box draws with
// (a path with no spaces is broken where it must be, after a '/' where one fits), leaving room
// for the window manager's frame. Where it would make the box taller than that, what is too long
// (a path) is shortened in its middle with "...", so that what follows it (the reason, what to
// do) stays in sight; what still does not fit is cut with a line "...". A shortened or cut text
// is printed whole on standard error. SDL's box is as wide as its longest line, and where its X11 box fails (one
// wider than X allows ends with BadAlloc) it falls back on zenity, which it tells not to wrap.
//
// SIGTERM, SIGINT and SIGHUP (the program sends SIGTERM when it is asked to end while the box is
// up) close the box: SDL's fork of this process, which shows it, ends with this process, which
// ends only once that fork has been reaped, so that nothing of the box is left. The box also
// ends when the thread that started it does (the program was killed, or crashed).
#include <SDL.h>
#include <SDL_syswm.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xatom.h>

namespace {

pid_t g_box_program = 0;     // this process, as the forks of it can tell it apart
bool g_leads_group = false;  // in a process group of its own, which its forks share

// Runs in this process and in SDL's fork of it (which inherits it).
void on_end_signal(int sig) {
    if (::getpid() != g_box_program) ::_exit(128 + sig);  // the fork: its box closes with it
    // Passed on to the fork (this process's own copy stays blocked, as it is being handled),
    // which is then reaped. Without a group of its own the fork cannot be reached, and this
    // process ends at once.
    if (g_leads_group) {
        ::kill(-g_box_program, sig);
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
    }
    ::_exit(128 + sig);
}

void end_with_the_program() {
    g_box_program = ::getpid();
    // The program starts it in a group of its own; started otherwise (by hand) it makes one.
    if (::getpgrp() != g_box_program) ::setpgid(0, 0);
    g_leads_group = ::getpgrp() == g_box_program;
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&sa.sa_mask, sig);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    // SIGTERM when the thread that started the box ends; SDL must not take the signals over.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// What the window manager is known to do, from what it keeps on the root window. A manager that
// has ended (killed, crashed) may have left its properties there, so the check window they name
// must exist and name itself; and only a manager that lists the request in _NET_SUPPORTED is
// asked for its frame.
struct WindowManager {
    bool running = false;
    bool tells_frames = false;  // handles _NET_REQUEST_FRAME_EXTENTS
};

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The one window that `window`'s property `property` names, or 0 (none, or `window` is gone).
Window window_named_by(Display* display, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && type == XA_WINDOW && format == 32 && count == 1)
        named = static_cast<Window>(*reinterpret_cast<const unsigned long*>(data));  // format 32 comes as longs
    if (data != nullptr) XFree(data);
    return named;
}

WindowManager window_manager(Display* display) {
    WindowManager manager;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) return manager;
    // A check window that is gone makes the X server answer with an error, which is no reason to end.
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    const Window named = window_named_by(display, DefaultRootWindow(display), check);
    manager.running = named != 0 && window_named_by(display, named, check) == named;
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!manager.running) return manager;
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", True);
    if (supported == 0 || request == 0) return manager;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 1 << 16, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && type == XA_ATOM && format == 32) {
        const unsigned long* atoms = reinterpret_cast<const unsigned long*>(data);
        manager.tells_frames = std::find(atoms, atoms + count, request) != atoms + count;
    }
    if (data != nullptr) XFree(data);
    return manager;
}

// Whether a window manager runs on the display: without one nothing restacks windows, so the
// box mapped last stays above the program's window anyway.
bool window_manager_running() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const bool running = window_manager(display).running;
    XCloseDisplay(display);
    return running;
}

// The program's window as an SDL window of this process, or null when PARENT is no window id.
SDL_Window* parent_window(const char* text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long id = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || id == 0) {
        std::fprintf(stderr, "pondpanic_error_box: \"%s\" is no window id; the box has no parent\n", text);
        return nullptr;
    }
    // Without a window manager SDL would place the box from the parent's position counted twice
    // (beside the window, or off the screen); centred on the screen it is above the window too.
    if (!window_manager_running()) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "pondpanic_error_box: no video: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)));
    if (window == nullptr) std::fprintf(stderr, "pondpanic_error_box: window %s not found: %s\n", text, SDL_GetError());
    return window;
}

// SDL's X11 box: the fonts it draws with (a font set where Xlib has UTF-8, else a Latin-1 font)
// and what it adds around its text: its paddings and the row with the button, and 2 pixels
// between lines.
constexpr const char* box_font_set = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";
constexpr const char* box_font_latin1 = "-*-*-medium-r-normal--0-120-*-*-p-0-iso8859-1";
constexpr int box_extra_width = 48;
constexpr int box_extra_height = 132;
constexpr int box_line_spacing = 2;
// Room left for a window manager's frame (borders, title bar) and the screen's edge, at least;
// more where the window manager's frame is wider.
constexpr int frame_side = 24;  // on each side
constexpr int frame_top = 48;
// How long a window manager that handles neither the frame request nor the probe's resize (see
// frame_extents) may keep the box waiting.
constexpr int frame_extents_wait_ms = 3000;
// Without a display the box can only come from zenity: its text wrapped to this many characters.
constexpr int columns_without_display = 80;

// The part of the screen windows may use: the window manager's work area, else the screen.
struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};
Area usable_area(Display* display) {
    const int screen = DefaultScreen(display);
    Area area{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    const Atom workarea = XInternAtom(display, "_NET_WORKAREA", True);
    if (workarea == 0) return area;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), workarea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count == 4) {
        const long* v = reinterpret_cast<const long*>(data);  // format 32 comes as longs
        const Area work{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
        // Only a work area that lies on the screen.
        if (work.w > 0 && work.h > 0 && work.x >= 0 && work.y >= 0 && work.x + work.w <= area.w &&
            work.y + work.h <= area.h)
            area = work;
    }
    if (data != nullptr) XFree(data);
    return area;
}

// The window manager's frame around a new window: left, right, top, bottom (all 0 without a
// window manager, or one that does not tell).
struct Frame {
    long left = 0, right = 0, top = 0, bottom = 0;
};
bool read_frame_extents(Display* display, Window window, Atom extents, Frame& frame) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool read = false;
    if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && format == 32 && count == 4) {
        const long* v = reinterpret_cast<const long*>(data);
        // Only sizes a frame can have.
        if (std::all_of(v, v + 4, [](long e) { return e >= 0 && e < (1 << 15); })) {
            frame = {v[0], v[1], v[2], v[3]};
            read = true;
        }
    }
    if (data != nullptr) XFree(data);
    return read;
}
// Asked as the window manager specification has it: for a window not yet mapped, the manager
// sets the frame it would give it on that window. Right after the request the probe asks to be
// resized, which the manager, holding the requests to configure windows, passes on after it has
// handled the frame request: the probe's new size before an answer means the manager does not
// answer, and the default frame is used at once. (While it answers, a manager may configure the
// probe itself: only the new size counts.)
Frame frame_extents(Display* display) {
    Frame frame;
    if (!window_manager(display).tells_frames) return frame;
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const Window root = DefaultRootWindow(display);
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, probe, PropertyChangeMask | StructureNotifyMask);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = probe;
    e.xclient.message_type = request;
    e.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    constexpr unsigned resized = 2;
    XResizeWindow(display, probe, resized, resized);
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(frame_extents_wait_ms);
    for (bool done = false; !done;) {
        XEvent got{};
        // In the order they came: the answer, if any, comes before the resize.
        if (XCheckWindowEvent(display, probe, PropertyChangeMask | StructureNotifyMask, &got)) {
            if (got.type == PropertyNotify)
                done = got.xproperty.atom == extents && read_frame_extents(display, probe, extents, frame);
            else
                done = got.type == ConfigureNotify && got.xconfigure.width == int(resized) &&
                       got.xconfigure.height == int(resized);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        XEventsQueued(display, QueuedAfterReading);
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return frame;
}

// Widths of text as SDL's box draws it, in pixels; without a font (or a display), in characters.
class TextMeasure {
public:
    explicit TextMeasure(Display* display) : display_(display) {
        if (display_ == nullptr) return;
        // As SDL does while it shows the box: the font set follows the user's locale.
        const char* was = std::setlocale(LC_ALL, nullptr);
        const std::string previous = was != nullptr ? was : "C";
        std::setlocale(LC_ALL, "");
        char** missing = nullptr;
        int missing_count = 0;
        char* fallback = nullptr;
        set_ = XCreateFontSet(display_, box_font_set, &missing, &missing_count, &fallback);
        if (missing != nullptr) XFreeStringList(missing);
        std::setlocale(LC_ALL, previous.c_str());
        if (set_ == nullptr) font_ = XLoadQueryFont(display_, box_font_latin1);
    }
    ~TextMeasure() {
        if (set_ != nullptr) XFreeFontSet(display_, set_);
        if (font_ != nullptr) XFreeFont(display_, font_);
    }
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    bool in_pixels() const { return set_ != nullptr || font_ != nullptr; }
    int width(std::string_view text) const {
        const int length = static_cast<int>(std::min<std::size_t>(text.size(), 1u << 20));
        if (set_ != nullptr) {
            XRectangle ink{}, logical{};
            Xutf8TextExtents(set_, text.data(), length, &ink, &logical);
            return logical.width;
        }
        if (font_ != nullptr) return XTextWidth(font_, text.data(), length);
        int characters = 0;
        for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return characters;
    }
    int line_height() const {
        if (set_ != nullptr) return XExtentsOfFontSet(set_)->max_logical_extent.height;
        if (font_ != nullptr) return font_->ascent + font_->descent;
        return 1;
    }

private:
    Display* display_;
    XFontSet set_ = nullptr;
    XFontStruct* font_ = nullptr;
};

// Where a word too wide for a line is broken: after the last '/' of the longest start that fits,
// else at the end of that start (on a character boundary), but not inside a run of dots (the
// "..." where a shortened path left out its middle, which would read as two names' dots), which
// then goes to the next line whole where something stays on this one. At least one character.
std::size_t break_in_word(std::string_view word, int max_width, const TextMeasure& measure) {
    std::size_t fits = 0;
    for (std::size_t at = 1; at <= word.size(); ++at) {
        if (at < word.size() && (static_cast<unsigned char>(word[at]) & 0xC0) == 0x80) continue;
        if (measure.width(word.substr(0, at)) > max_width) break;
        fits = at;
    }
    if (fits == 0) {  // not even one character fits: one anyway
        fits = 1;
        while (fits < word.size() && (static_cast<unsigned char>(word[fits]) & 0xC0) == 0x80) ++fits;
        return fits;
    }
    if (fits == word.size()) return fits;
    const std::size_t slash = word.substr(0, fits).rfind('/');
    if (slash != std::string_view::npos && slash > 0) return slash + 1;
    if (word[fits - 1] == '.' && word[fits] == '.') {
        std::size_t dots = fits - 1;
        while (dots > 0 && word[dots - 1] == '.') --dots;
        if (dots > 0) return dots;
    }
    return fits;
}

// `text`'s lines (its own, wrapped at spaces) no wider than `max_width`; stops once there are
// more than `max_lines`.
std::vector<std::string> wrap(std::string_view text, int max_width, std::size_t max_lines,
                              const TextMeasure& measure) {
    std::vector<std::string> lines;
    while (lines.size() <= max_lines) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view paragraph = text.substr(0, end);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        std::string line;
        bool any = false;
        while (!paragraph.empty() && lines.size() <= max_lines) {
            const std::size_t space = std::min(paragraph.find(' '), paragraph.size());
            std::string_view word = paragraph.substr(0, space);
            paragraph.remove_prefix(std::min(space + 1, paragraph.size()));
            const std::string joined = any ? line + " " + std::string(word) : std::string(word);
            if (measure.width(joined) <= max_width) {
                line = joined;
                any = true;
                continue;
            }
            if (any) lines.push_back(line);
            while (measure.width(word) > max_width && lines.size() <= max_lines) {
                const std::size_t cut = break_in_word(word, max_width, measure);
                lines.emplace_back(word.substr(0, cut));
                word.remove_prefix(cut);
            }
            line = std::string(word);
            any = true;
        }
        lines.push_back(line);
        if (end == text.size()) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Byte offsets of `text`'s character boundaries, its end included.
std::vector<std::size_t> character_starts(std::string_view text) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) at.push_back(i);
    at.push_back(text.size());
    return at;
}

// `word` shortened in its middle with "..." so that, wrapped alone, it takes at most `lines`
// lines; the word itself when it does already. Keeps as much of its start and end as fits.
std::string shortened(std::string_view word, int max_width, std::size_t lines, const TextMeasure& measure) {
    auto fits = [&](const std::string& w) { return wrap(w, max_width, lines, measure).size() <= lines; };
    if (fits(std::string(word))) return std::string(word);
    const std::vector<std::size_t> at = character_starts(word);
    const std::size_t characters = at.size() - 1;
    auto keeping = [&](std::size_t kept) {
        const std::size_t tail = kept / 2, head = kept - tail;
        return std::string(word.substr(0, at[head])) + "..." + std::string(word.substr(at[characters - tail]));
    };
    std::size_t low = 0, high = characters;  // keeping `low` fits (or nothing does); `high` does not
    while (high - low > 1) {
        const std::size_t mid = low + (high - low) / 2;
        (fits(keeping(mid)) ? low : high) = mid;
    }
    return keeping(low);
}

// `text` with each word (the run between spaces and line ends) that takes more than `lines`
// lines shortened to that many.
std::string with_long_words_shortened(std::string_view text, int max_width, std::size_t lines,
                                      const TextMeasure& measure) {
    std::string out;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of(" \n"), text.size());
        out += shortened(text.substr(0, end), max_width, lines, measure);
        if (end == text.size()) break;
        out += text[end];
        text.remove_prefix(end + 1);
    }
    return out;
}

// The text as the box is to show it: wrapped to the usable part of the screen and, where it
// would be taller than that, its long words shortened, and what still does not fit cut with a
// line "..." (the whole text then goes to standard error).
std::string text_that_fits(const char* title, const char* text) {
    Display* display = XOpenDisplay(nullptr);
    int max_width = columns_without_display;
    std::size_t max_lines = 0;
    std::vector<std::string> lines;
    bool changed = false;
    {
        const TextMeasure measure(display);
        if (measure.in_pixels()) {
            const Area area = usable_area(display);
            const Frame frame = frame_extents(display);
            // The box is centred across the screen and placed a third of the way down it, and
            // its frame grows from where the box is placed: the frame's width counts on both
            // sides, its height twice over.
            const int side = std::max<int>(frame_side, static_cast<int>(frame.left + frame.right));
            const int vertical = std::max<int>(frame_top + frame_side, static_cast<int>(2 * (frame.top + frame.bottom)));
            max_width = std::max(area.w - box_extra_width - 2 * side, 64);
            max_lines = static_cast<std::size_t>(
                std::max((area.h - box_extra_height - vertical) / (measure.line_height() + box_line_spacing), 2));
        } else {
            max_lines = 40;
        }
        lines = wrap(text, max_width, max_lines, measure);
        // Too tall: what is long (a path) gets shorter, three lines at most, then two, then one.
        for (std::size_t most = 3; most >= 1 && lines.size() > max_lines; --most) {
            lines = wrap(with_long_words_shortened(text, max_width, most, measure), max_width, max_lines, measure);
            changed = true;
        }
    }
    if (display != nullptr) XCloseDisplay(display);
    if (lines.size() > max_lines) {
        lines.resize(max_lines - 1);
        lines.emplace_back("...");
        changed = true;
    }
    if (changed)
        std::fprintf(stderr, "pondpanic_error_box: the text is shortened to fit the screen; in whole: %s: %s\n", title, text);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : "\n") + lines[i];
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "Usage: pondpanic_error_box <title> <text> [<parent window id>]\n");
        return 2;
    }
    end_with_the_program();
    SDL_Window* parent = argc == 4 ? parent_window(argv[3]) : nullptr;
    const std::string text = text_that_fits(argv[1], argv[2]);
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, argv[1], text.c_str(), parent);
    if (shown != 0) std::fprintf(stderr, "pondpanic_error_box: the box could not be shown: %s\n", SDL_GetError());
    if (parent != nullptr) SDL_DestroyWindow(parent);  // the program's window itself stays
    SDL_Quit();
    return shown != 0 ? 1 : 0;
}
