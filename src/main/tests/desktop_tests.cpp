// The program on a desktop as a user meets it: started from the repository root (as the README's
// run command starts it), with or without a window manager. The launcher must be drawn, and an
// error the program reports must come up as a box that is on the screen and above the program's
// window. Windows are found by their titles and read back from the X server; the pointer is
// moved and clicked through the XTEST extension.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cpu_ui_backend.hpp"
#include "pondpanic/game.hpp"
#include "pondpanic/services.hpp"
#include "pondpanic/startup.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/registry.hpp"
#include "tarvoinput/testing.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/modal.hpp"
#include "tarvoui/elements/radio.hpp"
#include "tarvoui/elements/tabs.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/menus/graphics_tab.hpp"
#include "tarvoui/menus/launcher.hpp"
#include "tarvoui/menus/option_rows.hpp"
#include "tarvoui/menus/options_page.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_runtime.hpp"

// Last: Xlib's macros (None, Success...) would clash with the names above.
#include "desktop_support.hpp"

namespace {

using namespace desktoptest;
namespace fs = std::filesystem;

// What the user does before the box should appear.
enum class Action {
    LoadRom,  // presses "Load ROM"; the file dialog answers with the case's file
    Nothing,
};

struct BoxCase {
    const char* name;
    bool window_manager;
    const char* window;      // "--window" value, or nullptr for the default size
    const char* audio;       // SDL_AUDIODRIVER
    Action action;
    enum Image { NoImage, NotARom, WrongVersion } image;
    bool dialog;             // a file dialog program is on PATH
    const char* expected;    // the start of the box's text, as printed with it
};

std::ostream& operator<<(std::ostream& os, const BoxCase& c) { return os << c.name; }

// The user's files: a file that is no cartridge image, and one of this game in another version
// (its header names the game, its contents do not hash to the supported image).
fs::path write_image(const fs::path& folder, BoxCase::Image kind) {
    const fs::path path = folder / "chosen.z64";
    std::vector<std::uint8_t> bytes;
    if (kind == BoxCase::NotARom) {
        const std::string text = "These are my holiday notes, not a cartridge image.\n";
        bytes.assign(text.begin(), text.end());
    } else {
        bytes.assign(tarvo::rom_minimum_size, 0);
        bytes[0] = 0x80, bytes[1] = 0x37, bytes[2] = 0x12, bytes[3] = 0x40;
        const char name[] = "Marlow Drake Pond Pa";
        std::copy(name, name + sizeof name - 1, bytes.begin() + 0x20);
        for (std::size_t i = 0x1000; i < bytes.size(); i += 97) bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A stand-in for zenity in `home`/bin that answers every file dialog with `file`.
void dialog_answers(const fs::path& home, const fs::path& file) {
    std::ofstream(home / "bin" / "zenity") << "#!/bin/sh\necho '" << file.string() << "'\n";
    fs::permissions(home / "bin" / "zenity", fs::perms::owner_all);
}

// This process's or another's children as the system lists them, ended ones not yet reaped
// included, with their command names.
std::vector<std::pair<pid_t, std::string>> children_of(pid_t parent) {
    std::vector<std::pair<pid_t, std::string>> out;
    const std::string wanted = std::to_string(parent);
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // "pid (command) state ppid ...": the command may hold spaces and parentheses.
        const std::string stat = read_file(e.path() / "stat");
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == wanted) out.emplace_back(static_cast<pid_t>(std::stoi(name)), stat.substr(open + 1, close - open - 1));
    }
    return out;
}

// Whether the program's wait for its error box has ended: the box program (a child of the
// program) has been reaped, which the thread waiting for it does just before the program takes
// the window's input again.
bool box_program_reaped(pid_t program) {
    for (const auto& [pid, command] : children_of(program))
        if (command.rfind("pondpanic_erro", 0) == 0) return false;  // names are cut to 15 characters
    return true;
}

// Whether the launcher's entry shows its hover look (the theme's raised background) across its
// row of the window.
bool entry_hovered(Desktop& desktop, const Found& window, const Band& entry) {
    Rect visible;
    const std::vector<std::uint32_t> px =
        desktop.pixels({window.rect.x, window.rect.y + entry.top, window.rect.w, entry.bottom - entry.top}, &visible);
    // The raised colour is translucent: blended over the page's.
    const tarvoui::engine::Colourb raised = tarvoui::get_theme_color(tarvoui::ThemeColor::Elevated);
    const tarvoui::engine::Colourb page = tarvoui::get_theme_color(tarvoui::ThemeColor::Background1);
    auto blend = [&](int over, int under) { return (over * raised.a + under * (255 - raised.a)) / 255; };
    const int r = blend(raised.r, page.r), g = blend(raised.g, page.g), b = blend(raised.b, page.b);
    return std::count_if(px.begin(), px.end(), [&](std::uint32_t p) {
               return std::abs(int(p >> 16 & 0xFF) - r) <= 3 && std::abs(int(p >> 8 & 0xFF) - g) <= 3 &&
                      std::abs(int(p & 0xFF) - b) <= 3;
           }) > 50;
}

// Returns once the program has taken every input sent before this call, and drawn frames after
// it: the pointer is moved onto the launcher's entry and its hover look awaited, then off it
// (into the window's lower left corner) and its rest look awaited, each a frame drawn after that
// motion was taken. False when the program ended or `deadline` passed first.
bool program_caught_up(Desktop& desktop, Child& program, const Found& window, const Band& entry,
                       std::chrono::steady_clock::time_point deadline) {
    desktop.move_pointer(window.rect.x + window.rect.w / 2, window.rect.y + (entry.top + entry.bottom) / 2);
    if (!program.waitFor(deadline, [&] { return entry_hovered(desktop, window, entry); })) return false;
    desktop.move_pointer(window.rect.x + 4, window.rect.y + window.rect.h - 4);
    return program.waitFor(deadline, [&] { return !entry_hovered(desktop, window, entry); });
}

class ErrorBox : public ::testing::TestWithParam<BoxCase> {
protected:
    void SetUp() override { fs::create_directories(home / "bin"); }
    void TearDown() override {
        program.stop();
        window_manager.stop();
    }
    const tarvo::testing::TempFolder home_folder{"pondpanic-desktop"};
    const fs::path home = home_folder.path();
    Child program, window_manager;
};

TEST_P(ErrorBox, ComesUpOnTheScreenAboveTheProgram) {
    const BoxCase& c = GetParam();
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    if (c.window_manager) {
        ASSERT_TRUE(start_window_manager(desktop, window_manager, home))
            << "openbox did not start:\n" << read_file(home / "openbox.log");
    }

    // The file dialog answers with the user's file.
    std::string path = (home / "bin").string();
    if (c.dialog) dialog_answers(home, write_image(home, c.image));
    std::vector<std::string> args = {PONDPANIC_PROGRAM};
    if (c.window != nullptr) args.insert(args.end(), {"--window", c.window});
    const fs::path log = home / "program.log";
    // From the repository root, whose own assets folder holds the UI's sources but not its fonts.
    program = launch(PONDPANIC_SOURCE_DIR,
                     user_env(home, {{"SDL_AUDIODRIVER", c.audio}, {"PATH", path}}),
                     args, log);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto until = [&](auto&& done) { return program.waitFor(deadline, done); };

    Found main_window;
    std::vector<Band> entries;  // the launcher's
    if (c.action == Action::LoadRom) {
        // The launcher drawn: the page's colour in the corner and the captions of its five
        // entries, all in one picture of the window. The picture changes while the program runs
        // (an entry that takes the focus, with the pointer outside the window, turns orange and
        // pulses): the entries and the place clicked are taken from that same picture, not from
        // a later one.
        const tarvoui::engine::Colourb bg = tarvoui::get_theme_color(tarvoui::ThemeColor::Background1);
        std::uint32_t corner = 0;
        const bool drawn = until([&] {
            for (const Found& f : desktop.windows_titled(program_title)) {
                if (!f.program || !f.viewable) continue;
                main_window = f;
                Rect visible;
                const std::vector<std::uint32_t> px = desktop.pixels(f.rect, &visible);
                if (px.empty()) continue;
                corner = px[static_cast<std::size_t>(4 * visible.w + 4)];
                entries = light_bands(px, visible, true);
                const bool page = std::abs(int(corner >> 16 & 0xFF) - bg.r) <= 2 &&
                                  std::abs(int(corner >> 8 & 0xFF) - bg.g) <= 2 &&
                                  std::abs(int(corner & 0xFF) - bg.b) <= 2;
                return page && entries.size() == 5;
            }
            return false;
        });
        ASSERT_TRUE(drawn) << "the launcher was not drawn; corner 0x" << std::hex << corner << std::dec << ", "
                           << entries.size() << " rows of captions\n"
                           << read_file(log);
        if (c.window == nullptr) {
            // The default window on this 1280x720 screen: 4:3, and with its frame (title bar)
            // inside the screen.
            const Rect screen = desktop.screen();
            const Rect w = main_window.rect, fr = main_window.frame;
            EXPECT_TRUE(inside(fr, screen)) << "the window's frame lies at " << fr.x << "," << fr.y << " (" << fr.w
                                            << "x" << fr.h << ")";
            EXPECT_TRUE(inside(w, screen)) << w.x << "," << w.y << " (" << w.w << "x" << w.h << ")";
            EXPECT_EQ(w.w * 3, w.h * 4) << w.w << "x" << w.h;
            EXPECT_GE(w.h, screen.h * 8 / 10) << "the window is smaller than it need be";
            if (c.window_manager) {
                EXPECT_GT(w.y, fr.y) << "no title bar above the window";
            }
        }

        // "Load ROM" is the launcher's first entry (the title above the entries is blue). The
        // user clicks it.
        desktop.click(main_window.rect.x + main_window.rect.w / 2,
                      main_window.rect.y + (entries.front().top + entries.front().bottom) / 2);
    }

    Found box;
    const bool shown = until([&] {
        for (const Found& f : desktop.windows_titled(program_title)) {
            if (f.program || !f.viewable || f.rect.w < 50 || f.rect.h < 30) continue;
            box = f;
            return true;
        }
        return false;
    });
    const std::string output = read_file(log);
    ASSERT_TRUE(shown) << "no box titled \"" << program_title << "\" came up\n" << output;
    std::string expected = c.expected;
    if (c.image == BoxCase::WrongVersion && tarvo::configured_rom_hash() != 0)
        expected = "This ROM is the correct game, but the wrong version.";  // a build that expects a hash
    EXPECT_NE(output.find("[ERROR] " + expected), std::string::npos) << output;

    const Rect screen = desktop.screen();
    EXPECT_TRUE(inside(box.rect, screen)) << "the box lies at " << box.rect.x << "," << box.rect.y << " ("
                                          << box.rect.w << "x" << box.rect.h << "), off the " << screen.w << "x"
                                          << screen.h << " screen";
    // Above the program's window: later in the root's stacking order.
    auto box_above_now = [&] {
        int box_stack = -1, program_stack = -1;
        for (const Found& f : desktop.windows_titled(program_title)) {
            if (f.program) program_stack = f.stack;
            else if (f.window == box.window) box_stack = f.stack;
        }
        return box_stack > program_stack;
    };
    if (c.action == Action::LoadRom) {
        // Once the window manager has framed and raised the box (a box just mapped may still
        // sit in a frame at the bottom).
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        EXPECT_TRUE(program.waitFor(settle, box_above_now)) << "the box is below the program's window";
        // The user clicks the window where "Exit" is, beside the box (or, where the box covers
        // it, the window's corner). A window manager raises the window it is clicked; the box is
        // to stay above it.
        const Band exit_entry = entries.back();
        int ex = main_window.rect.x + main_window.rect.w / 2;
        int ey = main_window.rect.y + (exit_entry.top + exit_entry.bottom) / 2;
        if (inside({ex, ey, 1, 1}, box.rect)) ex = main_window.rect.x + 4, ey = main_window.rect.y + main_window.rect.h - 4;
        desktop.click(ex, ey);
        // The window manager has handled the click (and raised what it raises) before the
        // stacking is read; without one nothing but the program sees the click.
        if (c.window_manager) {
            EXPECT_TRUE(desktop.window_manager_caught_up(deadline)) << "the window manager did not answer";
        }
        // Read once: what the window manager did with the click is done, and nothing else moves
        // the windows (a box that came back on top only later would have been below meanwhile).
        EXPECT_TRUE(box_above_now()) << "a click on the program's window raised it above the box";
    }
    // What the user sees there is the box itself: its text and button, not one flat colour. The
    // box draws once it is told that it is exposed, after it is mapped: that is waited for.
    Rect visible;
    std::size_t colours = 0;
    EXPECT_TRUE(until([&] {
        const std::vector<std::uint32_t> px = desktop.pixels(box.rect, &visible);
        colours = std::set<std::uint32_t>(px.begin(), px.end()).size();
        return colours >= 3;
    })) << "nothing is drawn where the box is (" << colours << " colours)";

    if (c.action == Action::LoadRom) {
        // The box closed: the click on "Exit" made while it was up is not acted on now.
        request_close(desktop.display(), box.window);
        ASSERT_TRUE(until([&] {
            for (const Found& f : desktop.windows_titled(program_title))
                if (f.window == box.window && f.viewable) return false;
            return true;
        })) << "the box did not close\n"
            << read_file(log);
        ASSERT_TRUE(until([&] { return box_program_reaped(program.pid()); })) << "the program did not end its box\n"
                                                                           << read_file(log);
        // The program takes input again and draws after it: the click on "Exit" would have been
        // taken before (and the program would have ended instead of drawing).
        EXPECT_TRUE(program_caught_up(desktop, program, main_window, entries[2], deadline))
            << "the click made while the box was up was acted on after it\n"
            << read_file(log);
        EXPECT_FALSE(program.exited()) << read_file(log);
    }
}

const BoxCase box_cases[] = {
    // The default window on this 1280x720 screen: it must fit, and so must the box.
    {"NotAnImageWithoutWindowManager", false, nullptr, "dummy", Action::LoadRom, BoxCase::NotARom, true,
     "This is not a valid ROM file."},
    // This build has no expected hash: the box says so, with the image's hash.
    {"WrongVersionWithWindowManager", true, "640x480", "dummy", Action::LoadRom, BoxCase::WrongVersion, true,
     "This ROM is the correct game, but this build of the program has no\nexpected ROM hash"},
    {"NoFileDialogWithWindowManager", true, nullptr, "dummy", Action::LoadRom, BoxCase::NoImage, false,
     "No file dialog is available"},
    // A machine without sound: the box comes before any window, then the program ends.
    {"NoAudioDeviceWithoutWindowManager", false, nullptr, "no_such_driver", Action::Nothing, BoxCase::NoImage, false,
     "No audio device could be found."},
};

INSTANTIATE_TEST_SUITE_P(Desktop, ErrorBox, ::testing::ValuesIn(box_cases),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// Without its box program beside it the program shows no box at all (never from a fork of its
// own, many-threaded process): the text goes to standard error, and the program goes on.
TEST(ErrorBoxProgram, MissingMeansTheTextOnStandardErrorAndNoBox) {
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    const tarvo::testing::TempFolder home_folder{"pondpanic-nobox"};
    const fs::path& home = home_folder.path();
    fs::create_directories(home / "bin");
    fs::create_directories(home / "app");
    // The program alone in a folder of its own (a hard link: /proc/self/exe then names this
    // folder), with its assets.
    std::error_code ec;
    fs::create_hard_link(PONDPANIC_PROGRAM, home / "app" / "PondPanicTarvoed", ec);
    if (ec) fs::copy_file(PONDPANIC_PROGRAM, home / "app" / "PondPanicTarvoed");
    fs::create_directory_symlink(fs::path(PONDPANIC_PROGRAM).parent_path() / "assets", home / "app" / "assets");
    const fs::path image = write_image(home, BoxCase::NotARom);
    std::ofstream(home / "bin" / "zenity") << "#!/bin/sh\necho '" << image.string() << "'\n";
    fs::permissions(home / "bin" / "zenity", fs::perms::owner_all);
    const fs::path log = home / "program.log";
    Child program = launch(home / "app",
                           user_env(home, {{"SDL_AUDIODRIVER", "dummy"}, {"PATH", (home / "bin").string()}}),
                           {(home / "app" / "PondPanicTarvoed").string(), "--window", "1280x720"}, log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    Found window;
    std::vector<Band> entries;
    ASSERT_TRUE(wait_for_launcher(desktop, program, deadline, window, entries)) << "the launcher was not drawn\n"
        << read_file(log);
    desktop.click(window.rect.x + window.rect.w / 2, window.rect.y + (entries[0].top + entries[0].bottom) / 2);
    const std::string warning = "[WARN] The error box could not be shown (could not start " +
                                (home / "app" / "pondpanic_error_box").string();
    ASSERT_TRUE(program.waitFor(deadline, [&] { return read_file(log).find(warning) != std::string::npos; }))
        << read_file(log);
    // The error is done with (a box the program showed itself would hold its UI until closed):
    // the program takes input and draws again, and no box is up.
    EXPECT_TRUE(program_caught_up(desktop, program, window, entries[2], deadline)) << read_file(log);
    for (const Found& f : desktop.windows_titled(program_title))
        EXPECT_TRUE(f.program || !f.viewable) << "a box came up without the box program";
    const std::string output = read_file(log);
    EXPECT_NE(output.find(warning + ": No such file or directory): " + program_title + ": This is not a valid ROM file."),
              std::string::npos)
        << output;
    EXPECT_FALSE(program.exited()) << output;
    program.stop();
}

// --- Long texts in a box ----------------------------------------------------------------------

// SDL's X11 box: its background, text and button border colours, and its font set (the box
// program is started with this process's locale).
constexpr std::uint32_t box_background = 0x383635, box_text = 0xD1CFCD, box_button_border = 0x8C8781;
constexpr const char* box_font_set = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";

// A bitmap of ink cropped to its bounding box: what one line of the box shows, or a text as the
// box's font draws it.
struct Ink {
    int w = 0, h = 0;
    std::vector<bool> bits;
    bool operator==(const Ink&) const = default;
};
template <class Lit>
Ink ink_in(int x0, int y0, int x1, int y1, Lit&& lit) {
    int left = x1, right = x0, top = y1, bottom = y0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (lit(x, y)) left = std::min(left, x), right = std::max(right, x + 1), top = std::min(top, y),
                           bottom = std::max(bottom, y + 1);
    Ink ink;
    if (right <= left) return ink;
    ink.w = right - left, ink.h = bottom - top;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) ink.bits.push_back(lit(x, y));
    return ink;
}

// The box's font on `display`, and texts drawn with it off the screen.
class BoxFont {
public:
    // In the locale `locale` names (this process's environment's when empty), as the box
    // program started with it draws.
    explicit BoxFont(Display* display, const std::string& locale = "") : display_(display) {
        const std::string was = std::setlocale(LC_ALL, nullptr);
        in_locale_ = std::setlocale(LC_ALL, locale.c_str()) != nullptr && XSupportsLocale();
        char** missing = nullptr;
        int count = 0;
        char* fallback = nullptr;
        set_ = XCreateFontSet(display_, box_font_set, &missing, &count, &fallback);
        if (missing != nullptr) XFreeStringList(missing);
        std::setlocale(LC_ALL, was.c_str());
    }
    ~BoxFont() {
        if (set_ != nullptr) XFreeFontSet(display_, set_);
    }
    bool loaded() const { return in_locale_ && set_ != nullptr; }
    // The height of its lines, as the box lays them out (without the spacing between them).
    int line_height() const { return XExtentsOfFontSet(set_)->max_logical_extent.height; }
    int ink_width(std::string_view text) const {
        XRectangle ink{}, logical{};
        Xutf8TextExtents(set_, text.data(), static_cast<int>(text.size()), &ink, &logical);
        return ink.width;
    }
    Ink drawn(std::string_view text) const {
        XRectangle ink{}, logical{};
        Xutf8TextExtents(set_, text.data(), static_cast<int>(text.size()), &ink, &logical);
        const int w = logical.width + 16, h = logical.height + 16;
        const Window root = DefaultRootWindow(display_);
        const Pixmap pixmap = XCreatePixmap(display_, root, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                            static_cast<unsigned>(DefaultDepth(display_, DefaultScreen(display_))));
        const GC gc = XCreateGC(display_, pixmap, 0, nullptr);
        XSetForeground(display_, gc, 0);
        XFillRectangle(display_, pixmap, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSetForeground(display_, gc, 0xFFFFFF);
        Xutf8DrawString(display_, pixmap, set_, gc, 8, 8 - logical.y, text.data(), static_cast<int>(text.size()));
        XImage* image = XGetImage(display_, pixmap, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                                  ZPixmap);
        Ink out;
        if (image != nullptr) {
            out = ink_in(0, 0, w, h, [&](int x, int y) { return (XGetPixel(image, x, y) & 0xFFFFFF) != 0; });
            XDestroyImage(image);
        }
        XFreeGC(display_, gc);
        XFreePixmap(display_, pixmap);
        return out;
    }

private:
    Display* display_;
    XFontSet set_ = nullptr;
    bool in_locale_ = false;
};

// Reads `lines` (the box's lines of text, in order) as `text`: each line is the next part of it,
// the text broken at spaces and its own line ends, or within a word. Returns how much of the text
// the lines showed (its length: all of it); `shown` gets what each line was read as.
std::size_t read_lines(const BoxFont& font, const std::vector<Ink>& lines, const std::string& text,
                       std::vector<std::string>& shown,
                       std::vector<std::pair<std::size_t, std::size_t>>* spans = nullptr) {
    auto blank = [&](std::size_t at) { return text[at] == ' ' || text[at] == '\n'; };
    std::size_t at = 0;
    for (const Ink& line : lines) {
        while (at < text.size() && blank(at)) ++at;
        std::size_t read = std::string::npos;
        for (std::size_t end = at + 1; end <= text.size() && text[end - 1] != '\n'; ++end) {
            if (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
            const std::string_view part(text.data() + at, end - at);
            // The glyphs' ink extents may reach a little past the pixels they paint.
            const int width = font.ink_width(part);
            if (std::abs(width - line.w) <= 4 && font.drawn(part) == line) read = end;
            if (width > line.w + 4) break;
        }
        if (read == std::string::npos) {
            shown.emplace_back("(a line " + std::to_string(line.w) + "x" + std::to_string(line.h) +
                               " that is no next part of the text)");
            return at;
        }
        shown.emplace_back(text.substr(at, read - at));
        if (spans != nullptr) spans->emplace_back(at, read);
        at = read;
    }
    while (at < text.size() && blank(at)) ++at;
    return at;
}

// Reads `lines` as the end of `text`, the last line first: each line is the part of the text
// before what the lines below it showed. Returns where the part they showed begins (0: all of
// it); `shown` gets what each line was read as, the last line's first.
std::size_t read_lines_from_end(const BoxFont& font, const std::vector<Ink>& lines, const std::string& text,
                                std::vector<std::string>& shown) {
    auto blank = [&](std::size_t at) { return text[at] == ' ' || text[at] == '\n'; };
    std::size_t end = text.size();
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        while (end > 0 && blank(end - 1)) --end;
        std::size_t read = std::string::npos;
        for (std::size_t begin = end; begin-- > 0 && text[begin] != '\n';) {
            if ((static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) continue;
            const std::string_view part(text.data() + begin, end - begin);
            const int width = font.ink_width(part);
            if (std::abs(width - line->w) <= 4 && font.drawn(part) == *line) read = begin;
            if (width > line->w + 4) break;
        }
        if (read == std::string::npos) return end;
        shown.emplace_back(text.substr(read, end - read));
        end = read;
    }
    return end;
}

// The lines (given by where each begins and ends in `text`, as read_lines tells) that break
// inside a word anywhere but after a '/', though their part of the word holds one past its
// first character: a long path must break between its folders' names, not inside one, where it
// can.
std::vector<std::string> breaks_inside_names(const std::string& text,
                                             const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
    auto blank = [&](std::size_t at) { return text[at] == ' ' || text[at] == '\n'; };
    std::vector<std::string> wrong;
    for (const auto& [first, end] : spans) {
        if (end == 0 || end >= text.size() || blank(end) || blank(end - 1)) continue;  // not inside a word
        std::size_t begin = end;
        while (begin > first && !blank(begin - 1)) --begin;
        const std::string part = text.substr(begin, end - begin);
        if (part.back() != '/' && part.find('/', 1) != std::string::npos) wrong.push_back(part);
    }
    return wrong;
}

// The text of the program's box for a data folder whose path is longer than the system allows
// (22 folders of 200 characters under `home`), and that path: where the program is told to keep
// its data, and the folder in it it would make.
fs::path too_long_data_home(const fs::path& home) {
    fs::path data_home = home;
    for (int i = 0; i < 22; ++i) data_home /= std::string(200, static_cast<char>('a' + i % 26));
    return data_home;
}
std::string too_long_path_text(const fs::path& data_home) {
    return "The program's data folder " + (data_home / "PondPanicTarvoed").string() +
           " cannot be made (File name too long). The settings, saves and mods are kept there, so the program cannot "
           "run without it.";
}

// Reads `lines` as `text` with its part [`cut_begin`, `cut_end`) (a path) shortened in its
// middle: from the top, the text's start; then one line where the start shown meets the end
// shown, "..." whole between them; below it, the text's end. The path's start and end may each
// end or begin on any line, the one with "..." too. Says what is wrong, with the lines as read,
// or nothing when the lines show that, with some of the path's start and of its end shown, and
// all that follows it.
std::string shortened_reading_fault(const BoxFont& font, const std::vector<Ink>& lines, const std::string& text,
                                    std::size_t cut_begin, std::size_t cut_end) {
    auto boundary = [&](std::size_t at) {
        return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    };
    std::vector<std::string> head, tail;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    const std::size_t head_end = read_lines(font, lines, text, head, &spans);
    if (spans.size() == lines.size()) return "the box shows the whole text";
    head.resize(spans.size());  // without the line that is not the text's start
    const Ink& middle = lines[spans.size()];
    const std::vector<Ink> below(lines.begin() + static_cast<std::ptrdiff_t>(spans.size()) + 1, lines.end());
    const std::size_t tail_begin = read_lines_from_end(font, below, text, tail);
    // The line between: the text from where the lines above stop to `start_end`, "...", and the
    // text from `end_begin` to where the lines below start.
    std::string between;
    std::size_t start_end = 0, end_begin = 0;
    for (std::size_t from = head_end; tail.size() == below.size() && between.empty() && from <= tail_begin; ++from) {
        if (!boundary(from)) continue;
        const std::string start = text.substr(head_end, from - head_end);
        if (font.ink_width(start + "...") > middle.w + 4) break;
        for (std::size_t to = tail_begin + 1; to-- > from && between.empty();) {
            if (!boundary(to)) continue;
            const std::string shown = start + "..." + text.substr(to, tail_begin - to);
            const int width = font.ink_width(shown);
            if (width > middle.w + 4) break;
            if (std::abs(width - middle.w) <= 4 && font.drawn(shown) == middle) {
                between = shown;
                start_end = from, end_begin = to;
            }
        }
    }
    std::string listing;
    for (const std::string& l : head) listing += "  |" + l + "|\n";
    listing += between.empty() ? "  (a line)\n" : "  |" + between + "|\n";
    for (auto l = tail.rbegin(); l != tail.rend(); ++l) listing += "  |" + *l + "|\n";
    if (tail.size() != below.size())
        return "the lines below the first one that is not the text's start are not its end:\n" + listing;
    if (between.empty())
        return "the first line that is not the text's start is not the start shown, \"...\" and the end shown:\n" + listing;
    if (start_end <= cut_begin) return "nothing of the path's start is shown:\n" + listing;
    if (end_begin >= cut_end) return "nothing of the path's end is shown:\n" + listing;
    return {};
}

enum class LongText { DataFolderIsAFile, DataPathTooLong, SettingsNotSaved, ManyLines, DeepPath, AccentedPath };

// The texts the program shows, in their own words: one long line naming a long path, and one
// taller than any screen. Their paths, only shown, are a user's (not the test's temporary
// folder, whose length would change how many lines they take, and whether they fit the screen).
std::string long_text(LongText kind) {
    const fs::path home = "/home/a-player-of-pond-panic";
    switch (kind) {
    case LongText::DataFolderIsAFile:
        return "The program's data folder " + (home / "a-rather-long-user-name" / "my-notes-file").string() +
               "/PondPanicTarvoed cannot be made: " + (home / "a-rather-long-user-name" / "my-notes-file").string() +
               " is a file, not a folder. The settings, saves and mods are kept there, so the program cannot run "
               "without it.";
    case LongText::DataPathTooLong:
        return "The program's data folder " + (home / std::string(300, 'x') / "PondPanicTarvoed").string() +
               " cannot be made (File name too long). The settings, saves and mods are kept there, so the program "
               "cannot run without it.";
    case LongText::SettingsNotSaved:
        return "The settings could not be saved to " +
               (home / "data" / "a-folder-whose-name-is-long-enough-to-matter" / "PondPanicTarvoed" / "graphics.json")
                   .string() +
               " (Permission denied: the folder was made read-only by another program that runs beside this one). "
               "The changed settings last only until the program ends.";
    case LongText::DeepPath:
        return "The settings could not be saved to " +
               (home / "data" / "copied-from-the-old-computer" / "everything-from-the-home-folder" / "games-and-emulators" /
                "marlow-drake-pond-panic-the-port" / "settings-of-the-second-try" / "PondPanicTarvoed" / "backups-made-by-hand" /
                "graphics.json")
                   .string() +
               " (Permission denied). The changed settings last only until the program ends.";
    case LongText::AccentedPath:
        return "Le dossier de données " +
               (home / "Données-de-l'utilisateur" / "Jeux-vidéo-et-émulateurs-préférés" / "Marlow-Drake-à-l'étang" /
                "Réglages-créés-en-été-à-Genève" / "Sauvegardes-déjà-copiées" / "PondPanicTarvoed")
                   .string() +
               " ne peut pas être créé (Permission non accordée). Les réglages, les sauvegardes et les mods y sont "
               "gardés: le programme ne peut pas s'en passer.";
    case LongText::ManyLines: {
        std::string text = "The mods could not be loaded:";
        for (int i = 1; i <= 60; ++i) text += "\nmod " + std::to_string(i) + ": its manifest names no game";
        return text;
    }
    }
    return {};
}

struct LongBoxCase {
    const char* name;
    const char* screen;  // Xvfb's
    bool window_manager;
    LongText text;
    // For a window of half the screen's size in its middle, as the program's (with a window
    // manager only: without one the box is centred on the screen).
    bool parent = false;
    const char* locale = nullptr;  // LANG and LC_ALL of the box program, else this process's
    bool wide_frame = false;       // the window manager's frame wider than openbox's own
};
std::ostream& operator<<(std::ostream& os, const LongBoxCase& c) { return os << c.name; }

// Starts openbox as start_window_manager does, with a theme whose frame is wider than openbox's
// own (thick borders, a tall title bar), its files in `folder`.
bool start_wide_frame_window_manager(Desktop& desktop, Child& window_manager, const fs::path& folder,
                                     const std::vector<std::pair<std::string, std::string>>& env) {
    const fs::path theme = folder / "share" / "themes" / "WideFrame" / "openbox-3";
    fs::create_directories(theme);
    // Openbox's own theme, its frame widened (later lines take the place of earlier ones).
    std::ofstream(theme / "themerc") << read_file("/usr/share/themes/Clearlooks/openbox-3/themerc")
                                     << "\nborder.width: 20\nwindow.client.padding.width: 12\n"
                                        "window.client.padding.height: 12\n";
    std::ofstream(folder / "rc.xml")
        << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
           "<theme><name>WideFrame</name><titleLayout>NLIMC</titleLayout></theme>\n</openbox_config>\n";
    std::vector<std::pair<std::string, std::string>> all = env;
    all.emplace_back("XDG_DATA_HOME", (folder / "share").string());
    window_manager = launch(folder, all, {"openbox", "--config-file", (folder / "rc.xml").string()}, folder / "openbox.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    return window_manager.waitFor(deadline, [&] { return desktop.window_manager_running(); }) &&
           desktop.window_manager_frames_new_windows(
               [&](auto&& framed) { return window_manager.waitFor(deadline, framed); });
}

// A box program on an X server of the test's own, under openbox where the case asks for it: the
// three ended, box first, and the test's folder removed after the test.
template <class Case>
class BoxOnOwnServer : public ::testing::TestWithParam<Case> {
protected:
    explicit BoxOnOwnServer(std::string_view prefix) : home_folder(prefix) {}
    void TearDown() override {
        box.stop();
        window_manager.stop();
        server.end(SIGTERM);
    }
    // Openbox on the test's server, as start_window_manager starts it.
    void start_openbox(Desktop& desktop) {
        ASSERT_TRUE(start_window_manager(desktop, window_manager, home, {{"DISPLAY", server.name()}}))
            << "openbox did not start:\n" << read_file(home / "openbox.log");
    }
    const tarvo::testing::TempFolder home_folder;
    const fs::path home = home_folder.path();
    XServer server;
    Child window_manager, box;
};

class LongBoxText : public BoxOnOwnServer<LongBoxCase> {
protected:
    LongBoxText() : BoxOnOwnServer("pondpanic-longbox") {}
    void SetUp() override {
        // The X core fonts the box draws with (and reads back here), and the wide frame's theme.
        TARVO_REQUIRE_OUTSIDE("/usr/share/fonts/X11/Type1/URWGothic-Book.pfb");
        if (GetParam().wide_frame) TARVO_REQUIRE_OUTSIDE("/usr/share/themes/Clearlooks/openbox-3/themerc");
    }
};

// The box program shows the whole text with the box and its OK on the screen: long lines wrapped
// to the screen (a long path broken within), and a text taller than the screen cut with "..."
// and given whole on standard error.
TEST_P(LongBoxText, IsWhollyReadableOnTheScreen) {
    const LongBoxCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(server.start(home / "xvfb.log", error, c.screen)) << error;
    Desktop desktop(server.name().c_str());
    ASSERT_NE(desktop.display(), nullptr);
    if (c.wide_frame) {
        ASSERT_TRUE(start_wide_frame_window_manager(desktop, window_manager, home, {{"DISPLAY", server.name()}}))
            << "openbox did not start:\n" << read_file(home / "openbox.log");
    } else if (c.window_manager) {
        ASSERT_NO_FATAL_FAILURE(start_openbox(desktop));
    }
    const std::string text = long_text(c.text);
    std::vector<std::string> args = {PONDPANIC_ERROR_BOX_PROGRAM, program_title, text};
    if (c.parent) {
        // The box is placed over its parent: the parent mapped (framed, with a window manager)
        // before the box starts.
        const Rect screen = desktop.screen();
        const Window parent = XCreateSimpleWindow(desktop.display(), DefaultRootWindow(desktop.display()), screen.w / 4,
                                                  screen.h / 4, static_cast<unsigned>(screen.w / 2),
                                                  static_cast<unsigned>(screen.h / 2), 0, 0, 0x202020);
        XMapWindow(desktop.display(), parent);
        XSync(desktop.display(), False);
        ASSERT_TRUE(window_manager.waitFor(std::chrono::steady_clock::now() + std::chrono::seconds(60), [&] {
            XWindowAttributes a;
            return XGetWindowAttributes(desktop.display(), parent, &a) != 0 && a.map_state == IsViewable;
        })) << "the parent window was not mapped";
        args.push_back(std::to_string(parent));
    }
    const fs::path log = home / "box.log";
    std::vector<std::pair<std::string, std::string>> env = {{"DISPLAY", server.name()}};
    if (c.locale != nullptr) env.insert(env.end(), {{"LANG", c.locale}, {"LC_ALL", c.locale}});
    box = launch(home, env, args, log);

    // The box up and drawn: its OK button's border and some text.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    Found found;
    Rect visible;
    std::vector<std::uint32_t> px;
    auto count = [&](std::uint32_t colour) { return std::count(px.begin(), px.end(), colour); };
    ASSERT_TRUE(box.waitFor(deadline, [&] {
        for (const Found& f : desktop.windows_titled(program_title)) {
            if (!f.viewable) continue;
            found = f;
            px = desktop.pixels(f.rect, &visible);
            return count(box_button_border) > 40 && count(box_text) > 40;
        }
        return false;
    })) << "no box with its text and OK button was drawn on the screen\n"
        << read_file(log);

    const Rect screen = desktop.screen();
    EXPECT_TRUE(inside(found.rect, screen) && inside(found.frame, screen))
        << "the box lies at " << found.rect.x << "," << found.rect.y << " (" << found.rect.w << "x" << found.rect.h
        << "), its frame at " << found.frame.x << "," << found.frame.y << " (" << found.frame.w << "x" << found.frame.h
        << "), on the " << screen.w << "x" << screen.h << " screen";
    ASSERT_TRUE(visible.w == found.rect.w && visible.h == found.rect.h) << "the box is not wholly on the screen";
    if (c.wide_frame) {
        ASSERT_GT(found.frame.w - found.rect.w, 2 * 24) << "the frame is no wider than openbox's own";
    }
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * visible.w + x)]; };
    // The OK button: the box's lowest run of rows with its border colour. The text lies above it.
    const auto button_rows = lit_runs(0, visible.h, 1, [&](int y) {
        for (int x = 0; x < visible.w; ++x)
            if (at(x, y) == box_button_border) return true;
        return false;
    });
    ASSERT_FALSE(button_rows.empty());
    const int text_bottom = button_rows.back().first;
    const auto rows = lit_runs(0, text_bottom, 1, [&](int y) {
        for (int x = 0; x < visible.w; ++x)
            if (at(x, y) == box_text) return true;
        return false;
    });
    std::vector<Ink> lines;
    for (const auto& [top, bottom] : rows)
        lines.push_back(ink_in(0, top, visible.w, bottom, [&](int x, int y) { return at(x, y) == box_text; }));
    // No line runs into the box's edges.
    for (const auto& [top, bottom] : rows)
        for (int y = top; y < bottom; ++y) EXPECT_TRUE(at(0, y) != box_text && at(visible.w - 1, y) != box_text) << y;

    const BoxFont font(desktop.display(), c.locale != nullptr ? c.locale : "");
    ASSERT_TRUE(font.loaded()) << "the box's font (in the locale " << (c.locale != nullptr ? c.locale : "of the tests")
                               << ") cannot be loaded";
    std::vector<std::string> shown;
    const std::string output = read_file(log);
    auto listing = [&] {
        std::string all;
        for (const std::string& s : shown) all += "  |" + s + "|\n";
        return all;
    };
    if (c.text != LongText::ManyLines) {
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        EXPECT_EQ(read_lines(font, lines, text, shown, &spans), text.size()) << "the box shows\n" << listing();
        EXPECT_GT(lines.size(), 1u) << "the text was not wrapped";
        for (const std::string& part : breaks_inside_names(text, spans))
            ADD_FAILURE() << "a line breaks inside a folder's name: |" << part << "|; the box shows\n" << listing();
    } else {
        // Cut: the lines shown are the text's start, then "...", and the whole text is on
        // standard error.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), font.drawn("...")) << "the box does not end with \"...\"";
        const std::vector<Ink> start(lines.begin(), lines.end() - 1);
        const std::size_t read = read_lines(font, start, text, shown);
        EXPECT_EQ(shown.size(), start.size()) << listing();
        EXPECT_LT(read, text.size());
        EXPECT_NE(output.find(std::string(program_title) + ": " + text + "\n"), std::string::npos) << output;
    }
    box.stop();
}

const LongBoxCase long_box_cases[] = {
    {"DataFolderIsAFileAt1280x720", "1280x720x24", false, LongText::DataFolderIsAFile},
    {"DataFolderIsAFileAt800x600WithWindowManager", "800x600x24", true, LongText::DataFolderIsAFile},
    {"DataPathTooLongAt1280x720", "1280x720x24", false, LongText::DataPathTooLong},
    {"DataPathTooLongAt800x600", "800x600x24", false, LongText::DataPathTooLong},
    {"SettingsNotSavedAt1280x720WithWindowManager", "1280x720x24", true, LongText::SettingsNotSaved, true},
    {"SettingsNotSavedAt800x600WithWindowManager", "800x600x24", true, LongText::SettingsNotSaved, true},
    {"SettingsNotSavedAt800x600", "800x600x24", false, LongText::SettingsNotSaved},
    {"ManyLinesAt1280x720WithWindowManager", "1280x720x24", true, LongText::ManyLines},
    {"ManyLinesAt800x600", "800x600x24", false, LongText::ManyLines},
    {"ManyLinesAt800x600WithWindowManager", "800x600x24", true, LongText::ManyLines},
    {"DeepPathAt1280x720", "1280x720x24", false, LongText::DeepPath},
    {"DeepPathAt800x600WithWindowManager", "800x600x24", true, LongText::DeepPath},
    {"AccentedPathInAUtf8LocaleAt800x600", "800x600x24", false, LongText::AccentedPath, false, "C.UTF-8"},
    {"AccentedPathInAUtf8LocaleAt1280x720WithWindowManager", "1280x720x24", true, LongText::AccentedPath, true,
     "C.UTF-8"},
    {"DataPathTooLongInAWideFrameAt800x600", "800x600x24", true, LongText::DataPathTooLong, false, nullptr, true},
    {"SettingsNotSavedInAWideFrameAt1280x720", "1280x720x24", true, LongText::SettingsNotSaved, true, nullptr, true},
    {"ManyLinesInAWideFrameAt800x600", "800x600x24", true, LongText::ManyLines, false, nullptr, true},
};
INSTANTIATE_TEST_SUITE_P(Desktop, LongBoxText, ::testing::ValuesIn(long_box_cases),
                         [](const ::testing::TestParamInfo<LongBoxCase>& info) { return std::string(info.param.name); });

// A data folder path longer than the system allows, as the user gave it (22 folders of 200
// characters): the box the program shows is too tall for the screen with the whole path, and
// shortens the path in its middle, so that the reason and what to do stay on the screen. The
// data folder, where the log of helper programs would be, cannot be made: the whole text goes to
// the program's standard error.
struct TooLongPathCase {
    const char* name;
    const char* screen;
    bool window_manager;
};
std::ostream& operator<<(std::ostream& os, const TooLongPathCase& c) { return os << c.name; }

class TooLongDataPath : public ::testing::TestWithParam<TooLongPathCase> {
protected:
    void SetUp() override {
        TARVO_REQUIRE_OUTSIDE("/usr/share/fonts/X11/Type1/URWGothic-Book.pfb");  // the box's font
    }
    void TearDown() override {
        program.stop();
        window_manager.stop();
        server.end(SIGTERM);
    }
    const tarvo::testing::TempFolder home_folder{"pondpanic-longpath"};
    const fs::path home = home_folder.path();
    XServer server;
    Child window_manager, program;
};

TEST_P(TooLongDataPath, TheBoxKeepsTheReasonAndWhatToDoOnTheScreen) {
    const TooLongPathCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(server.start(home / "xvfb.log", error, c.screen)) << error;
    Desktop desktop(server.name().c_str());
    ASSERT_NE(desktop.display(), nullptr);
    if (c.window_manager) {
        ASSERT_TRUE(start_window_manager(desktop, window_manager, home, {{"DISPLAY", server.name()}}))
            << "openbox did not start:\n" << read_file(home / "openbox.log");
    }
    const fs::path data_home = too_long_data_home(home);
    const std::string text = too_long_path_text(data_home);
    const fs::path log = home / "program.log";
    program = launch(PONDPANIC_SOURCE_DIR,
                     {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / "config").string()},
                      {"XDG_DATA_HOME", data_home.string()}, {"DISPLAY", server.name()}, {"SDL_AUDIODRIVER", "dummy"}},
                     {PONDPANIC_PROGRAM}, log);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    Found found;
    Rect visible;
    std::vector<std::uint32_t> px;
    auto count = [&](std::uint32_t colour) { return std::count(px.begin(), px.end(), colour); };
    ASSERT_TRUE(program.waitFor(deadline, [&] {
        for (const Found& f : desktop.windows_titled(program_title)) {
            if (!f.viewable || f.program) continue;
            found = f;
            px = desktop.pixels(f.rect, &visible);
            return count(box_button_border) > 40 && count(box_text) > 40;
        }
        return false;
    })) << "no box with its text and OK button was drawn on the screen\n"
        << read_file(log);
    const Rect screen = desktop.screen();
    EXPECT_TRUE(inside(found.rect, screen) && inside(found.frame, screen));
    ASSERT_TRUE(visible.w == found.rect.w && visible.h == found.rect.h) << "the box is not wholly on the screen";
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * visible.w + x)]; };
    const auto button_rows = lit_runs(0, visible.h, 1, [&](int y) {
        for (int x = 0; x < visible.w; ++x)
            if (at(x, y) == box_button_border) return true;
        return false;
    });
    ASSERT_FALSE(button_rows.empty());
    std::vector<Ink> lines;
    for (const auto& [top, bottom] : lit_runs(0, button_rows.back().first, 1, [&](int y) {
             for (int x = 0; x < visible.w; ++x)
                 if (at(x, y) == box_text) return true;
             return false;
         }))
        lines.push_back(ink_in(0, top, visible.w, bottom, [&](int x, int y) { return at(x, y) == box_text; }));

    // From the top, the text's start; from the bottom, its end; between them one line where the
    // path's start meets its end, with "..." between them.
    const BoxFont font(desktop.display());
    ASSERT_TRUE(font.loaded());
    const std::string path = (data_home / "PondPanicTarvoed").string();
    const std::size_t path_begin = text.find(path);
    const std::string fault = shortened_reading_fault(font, lines, text, path_begin, path_begin + path.size());
    EXPECT_TRUE(fault.empty()) << fault;
    const std::string output = read_file(log);
    EXPECT_NE(output.find(std::string(program_title) + ": " + text + "\n"), std::string::npos)
        << "the whole text is not on the program's standard error\n"
        << output.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Desktop, TooLongDataPath,
                         ::testing::Values(TooLongPathCase{"At1280x720", "1280x720x24", false},
                                           TooLongPathCase{"At800x600WithWindowManager", "800x600x24", true}),
                         [](const ::testing::TestParamInfo<TooLongPathCase>& info) { return std::string(info.param.name); });

// The box titled as the program's boxes (not the program's own window), once it is drawn (its
// text and its OK button): where it lies and its lines of text, the top one first. `tick` runs at
// each look (what the desktop must keep doing meanwhile). False when `box` ended or `deadline`
// passed first.
struct DrawnBox {
    Found found;
    Rect visible;
    std::vector<Ink> lines;
};
template <class Tick>
bool wait_for_drawn_box(Desktop& desktop, Child& box, std::chrono::steady_clock::time_point deadline, DrawnBox& out,
                        Tick&& tick) {
    std::vector<std::uint32_t> px;
    auto count = [&](std::uint32_t colour) { return std::count(px.begin(), px.end(), colour); };
    if (!box.waitFor(deadline, [&] {
            tick();
            for (const Found& f : desktop.windows_titled(program_title)) {
                if (!f.viewable || f.program) continue;
                out.found = f;
                px = desktop.pixels(f.rect, &out.visible);
                return count(box_button_border) > 40 && count(box_text) > 40;
            }
            return false;
        }))
        return false;
    const Rect& v = out.visible;
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * v.w + x)]; };
    // The OK button: the box's lowest run of rows with its border colour. The text lies above it.
    const auto button_rows = lit_runs(0, v.h, 1, [&](int y) {
        for (int x = 0; x < v.w; ++x)
            if (at(x, y) == box_button_border) return true;
        return false;
    });
    if (button_rows.empty()) return false;
    out.lines.clear();
    for (const auto& [top, bottom] : lit_runs(0, button_rows.back().first, 1, [&](int y) {
             for (int x = 0; x < v.w; ++x)
                 if (at(x, y) == box_text) return true;
             return false;
         }))
        out.lines.push_back(ink_in(0, top, v.w, bottom, [&](int x, int y) { return at(x, y) == box_text; }));
    return true;
}

// A path too long for the screen is shortened in its middle to fewer lines (three at most, then
// two, then one) before the text is cut, so that the reason stays in sight: on screens of every
// height, the path takes three lines at most, the text's end is shown below it, and where the
// text is cut all the same (with a last line "..."), the path takes one line. The heights, a
// line of the box's font apart (its lines are spaced wider), give the box each number of lines
// it has room for, among them the one where the text with its path on one line just fits: there
// a path one character longer takes two lines, and the reason would be cut off.
TEST(LongBoxShortening, ThePathGivesWayBeforeTheReason) {
    const tarvo::testing::TempFolder home_folder{"pondpanic-shortening"};
    const fs::path& home = home_folder.path();
    // A user's home (the path is only shown): the test's temporary folder's length would move
    // the heights where the text's end has room.
    const fs::path data_home = too_long_data_home("/home/a-player-of-pond-panic");
    const std::string path = (data_home / "PondPanicTarvoed").string();
    const std::string text = too_long_path_text(data_home);
    const std::size_t path_begin = text.find(path), path_end = path_begin + path.size();
    auto blank = [&](std::size_t at) { return text[at] == ' ' || text[at] == '\n'; };
    int line_height = 0;
    // Each screen width, then each height.
    for (int at = 0, cut_with_path_on_one_line = 0, whole = 0; at < 16; ++at) {
        const int width = at < 8 ? 640 : 800, step = at % 8;
        if (step == 0) cut_with_path_on_one_line = whole = 0;
        XServer server;
        std::string error;
        const int height = 240 + step * line_height;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        SCOPED_TRACE("on a " + screen + " screen");
        ASSERT_TRUE(server.start(home / "xvfb.log", error, screen)) << error;
        Desktop desktop(server.name().c_str());
        ASSERT_NE(desktop.display(), nullptr);
        const BoxFont font(desktop.display());
        ASSERT_TRUE(font.loaded());
        if (line_height == 0) {
            line_height = font.line_height();
            ASSERT_GT(line_height, 4);
        }
        const fs::path log = home / "box.log";
        Child box = launch(home, {{"DISPLAY", server.name()}}, {PONDPANIC_ERROR_BOX_PROGRAM, program_title, text}, log);
        DrawnBox drawn;
        ASSERT_TRUE(wait_for_drawn_box(desktop, box, std::chrono::steady_clock::now() + std::chrono::seconds(120), drawn,
                                       [] {}))
            << "no box with its text and OK button was drawn on the screen\n"
            << read_file(log);
        box.stop();
        ASSERT_TRUE(drawn.visible.w == drawn.found.rect.w && drawn.visible.h == drawn.found.rect.h)
            << "the box is not wholly on the screen";

        std::vector<Ink> body = drawn.lines;
        const bool cut = !body.empty() && body.back() == font.drawn("...");
        if (cut) body.pop_back();
        // From the top, the text's start, up to the line where the path's start meets its end.
        std::vector<std::string> head, below_shown;
        std::vector<std::pair<std::size_t, std::size_t>> head_spans;
        read_lines(font, body, text, head, &head_spans);
        head.resize(head_spans.size());
        std::size_t path_lines = 0;
        for (const auto& [first, end] : head_spans) path_lines += first < path_end && end > path_begin;
        const bool middle = head_spans.size() < body.size();
        path_lines += middle;
        const std::vector<Ink> below(body.begin() + static_cast<std::ptrdiff_t>(std::min(head_spans.size() + 1, body.size())),
                                     body.end());
        bool below_read = true;
        if (!cut) {
            // Below it, the text's end: the reason and what follows it.
            read_lines_from_end(font, below, text, below_shown);
            below_read = below_shown.size() == below.size();
            std::size_t end = text.size();
            for (const std::string& line : below_shown) {
                while (end > 0 && blank(end - 1)) --end;
                const std::size_t begin = end - line.size();
                path_lines += begin < path_end && end > path_begin;
                end = begin;
            }
            ++whole;
        } else if (middle) {
            // Below it, what follows the path (from one of its words on), none of the path.
            below_read = below.empty();
            for (std::size_t from = path_end; !below_read && from < text.size(); ++from) {
                if (from != path_end && !blank(from - 1)) continue;
                std::vector<std::string> shown;
                std::vector<std::pair<std::size_t, std::size_t>> spans;
                read_lines(font, below, text.substr(from), shown, &spans);
                below_read = spans.size() == below.size();
                if (below_read) below_shown = shown;
            }
            cut_with_path_on_one_line += below_read && path_lines == 1;
        }
        auto listing = [&] {
            std::string all;
            for (const std::string& l : head) all += "  |" + l + "|\n";
            if (middle) all += "  (a line)\n";
            all += "  (" + std::to_string(below.size()) + " lines more)\n";
            if (cut) all += "  |...|\n";
            return all;
        };
        if (!cut) {
            EXPECT_TRUE(below_read) << "the lines below the path are not the text's end (its reason):\n" << listing();
            EXPECT_LE(path_lines, 3u) << "the path takes " << path_lines << " lines:\n" << listing();
        } else {
            EXPECT_TRUE(below_read && path_lines <= 1)
                << "the text is cut, its reason with it, while the path takes more than one line (" << path_lines
                << " from the top; the lines below the first one that is not the text's start "
                << (below_read ? "are" : "are not") << " what follows the path):\n"
                << listing();
        }
        // The heights reach both sides of the one where the path has to go down to one line.
        if (step == 7) {
            EXPECT_GT(whole, 0) << "no screen " << width << " wide had room for the text's end";
            EXPECT_GT(cut_with_path_on_one_line, 0)
                << "no screen " << width << " wide was too small for the text with its path on one line";
        }
    }
}

// A path shortened in its middle keeps its "..." whole on one line, wherever the lines break
// around it: a "." ending one line and ".." starting the next would read as dots of the folders'
// names, and the lines as a path that is not there. The homes' lengths (the path is only shown)
// put the "..." where it would be broken and at each place on its line, with the box's font as
// it draws here: a line's start with the path's end after it, its end, its middle, and a line
// that also holds the path's end.
struct ShortenedCase {
    const char* name;
    const char* screen;
    const char* home;
};
std::ostream& operator<<(std::ostream& os, const ShortenedCase& c) { return os << c.name; }

class ShortenedPath : public BoxOnOwnServer<ShortenedCase> {
protected:
    ShortenedPath() : BoxOnOwnServer("pondpanic-shortened") {}
    void SetUp() override { TARVO_REQUIRE_OUTSIDE("/usr/share/fonts/X11/Type1/URWGothic-Book.pfb"); }
};

TEST_P(ShortenedPath, ShowsItsStartAndEndWithTheMarkWholeBetween) {
    const ShortenedCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(server.start(home / "xvfb.log", error, c.screen)) << error;
    Desktop desktop(server.name().c_str());
    ASSERT_NE(desktop.display(), nullptr);
    const fs::path data_home = too_long_data_home(c.home);
    const std::string text = too_long_path_text(data_home);
    const fs::path log = home / "box.log";
    box = launch(home, {{"DISPLAY", server.name()}}, {PONDPANIC_ERROR_BOX_PROGRAM, program_title, text}, log);
    DrawnBox drawn;
    ASSERT_TRUE(wait_for_drawn_box(desktop, box, std::chrono::steady_clock::now() + std::chrono::seconds(120), drawn, [] {}))
        << "no box with its text and OK button was drawn on the screen\n"
        << read_file(log);
    ASSERT_TRUE(drawn.visible.w == drawn.found.rect.w && drawn.visible.h == drawn.found.rect.h)
        << "the box is not wholly on the screen";
    const BoxFont font(desktop.display());
    ASSERT_TRUE(font.loaded());
    const std::string path = (data_home / "PondPanicTarvoed").string();
    const std::size_t path_begin = text.find(path);
    const std::string fault = shortened_reading_fault(font, drawn.lines, text, path_begin, path_begin + path.size());
    EXPECT_TRUE(fault.empty()) << fault;
    box.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, ShortenedPath,
    ::testing::Values(ShortenedCase{"MarkWhereALineBreaksAt1280x720", "1280x720x24", "/home/marlow-drake-pl"},
                      ShortenedCase{"MarkWhereALineBreaksAt800x600", "800x600x24", "/home/marlow-"},
                      ShortenedCase{"MarkEndingALineAt1280x720", "1280x720x24", "/home/marlow-drake-play"},
                      ShortenedCase{"MarkInsideALineAt1280x720", "1280x720x24", "/home/marlow-drake-player"},
                      ShortenedCase{"MarkOnThePathsLastLineAt1280x720", "1280x720x24", "/home/m"}),
    [](const ::testing::TestParamInfo<ShortenedCase>& info) { return std::string(info.param.name); });

// --- An error box under any window manager ------------------------------------------------------

// What stands on the desktop where a window manager would.
enum class Manager {
    Nothing,
    EndedLeavingItsCheck,  // a manager that was killed left its properties on the root: its check
                           // window is gone
    CheckNotNamingItself,  // the root's check property names a window that does not name itself
    WithoutFrameRequest,   // a manager that runs and does not list _NET_REQUEST_FRAME_EXTENTS
    Silent,                // one that lists it, and never answers it
    Openbox,               // one that answers it
};

// The test's watcher of the root window: it counts the requests for a window's frame sent there,
// and as a window manager (`manages`) holds the requests to map and configure the root's windows
// and passes each on as asked. It never answers a request for a frame. It can name itself on the
// root as a running manager does, or leave there what a manager that ended leaves.
class RootWatcher {
public:
    RootWatcher(const std::string& display, bool manages) : display_(XOpenDisplay(display.c_str())) {
        if (display_ == nullptr) return;
        root_ = DefaultRootWindow(display_);
        request_ = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
        check_ = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        XSelectInput(display_, root_, SubstructureNotifyMask | (manages ? SubstructureRedirectMask : 0));
        XSync(display_, False);
    }
    ~RootWatcher() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    RootWatcher(const RootWatcher&) = delete;
    RootWatcher& operator=(const RootWatcher&) = delete;
    bool connected() const { return display_ != nullptr; }

    // A window manager's properties on the root: its check property naming `check` (and `check`'s
    // own naming `named`, when given), its name there, and _NET_SUPPORTED listing `supported`.
    void name_on_root(Window check, Window named, const std::vector<const char*>& supported) {
        set_window(root_, check_, check);
        if (named != 0) set_window(check, check_, named);
        XChangeProperty(display_, check, XInternAtom(display_, "_NET_WM_NAME", False),
                        XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>("watcher"), 7);
        std::vector<long> atoms;
        for (const char* name : supported) atoms.push_back(static_cast<long>(XInternAtom(display_, name, False)));
        XChangeProperty(display_, root_, XInternAtom(display_, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        XSync(display_, False);
    }
    Window new_window() { return XCreateSimpleWindow(display_, root_, -10, -10, 1, 1, 0, 0, 0); }
    void destroy(Window w) {
        XDestroyWindow(display_, w);
        XSync(display_, False);
    }

    // Handles what came, waiting up to `at_most` for the first of it.
    void handle(std::chrono::milliseconds at_most) {
        if (XPending(display_) == 0) {
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(at_most.count()));
        }
        while (XPending(display_) > 0) {
            XEvent e{};
            XNextEvent(display_, &e);
            if (e.type == ClientMessage && e.xclient.message_type == request_) {
                ++frame_requests_;
            } else if (e.type == MapRequest) {
                XMapWindow(display_, e.xmaprequest.window);
            } else if (e.type == ConfigureRequest) {
                const XConfigureRequestEvent& r = e.xconfigurerequest;
                XWindowChanges c{};
                c.x = r.x, c.y = r.y, c.width = r.width, c.height = r.height, c.border_width = r.border_width;
                c.sibling = r.above, c.stack_mode = r.detail;
                XConfigureWindow(display_, r.window, static_cast<unsigned>(r.value_mask), &c);
            }
        }
        XFlush(display_);
    }
    int frame_requests() const { return frame_requests_; }

private:
    void set_window(Window on, Atom property, Window value) {
        const long v = static_cast<long>(value);
        XChangeProperty(display_, on, property, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&v),
                        1);
    }
    Display* display_;
    Window root_ = 0;
    Atom request_ = 0, check_ = 0;
    int frame_requests_ = 0;
};

struct AnyManagerCase {
    const char* name;
    Manager manager;
    bool asked;  // the manager is asked for the box's frame
};
std::ostream& operator<<(std::ostream& os, const AnyManagerCase& c) { return os << c.name; }

class BoxUnderAnyManager : public BoxOnOwnServer<AnyManagerCase> {
protected:
    BoxUnderAnyManager() : BoxOnOwnServer("pondpanic-anymanager") {}
};

// The box comes up at once: it asks only a manager that runs and lists the request for its frame,
// and one that lists it and does not answer does not keep it waiting. The box program's clock
// stands still, so a box that waited on a time-out would never come up.
TEST_P(BoxUnderAnyManager, ComesUpWithoutWaitingForAnAnswer) {
    const AnyManagerCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(server.start(home / "xvfb.log", error, "800x600x24")) << error;
    Desktop desktop(server.name().c_str());
    ASSERT_NE(desktop.display(), nullptr);
    if (c.manager == Manager::Openbox) {
        ASSERT_NO_FATAL_FAILURE(start_openbox(desktop));
    }
    const bool fake_manager = c.manager == Manager::WithoutFrameRequest || c.manager == Manager::Silent;
    RootWatcher watcher(server.name(), fake_manager);
    ASSERT_TRUE(watcher.connected());
    const std::vector<const char*> supported = {"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME",
                                                "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS"};
    const std::vector<const char*> without_request(supported.begin(), supported.end() - 1);
    switch (c.manager) {
    case Manager::EndedLeavingItsCheck: {
        const Window gone = watcher.new_window();
        watcher.name_on_root(gone, gone, supported);
        watcher.destroy(gone);
        break;
    }
    case Manager::CheckNotNamingItself: {
        const Window other = watcher.new_window();
        watcher.name_on_root(other, DefaultRootWindow(desktop.display()), supported);
        break;
    }
    case Manager::WithoutFrameRequest:
    case Manager::Silent: {
        const Window check = watcher.new_window();
        watcher.name_on_root(check, check, c.manager == Manager::Silent ? supported : without_request);
        break;
    }
    case Manager::Nothing:
    case Manager::Openbox:
        break;
    }

    // The clock the program was started with, which the sanitizer builds give every program.
    std::string preload = PONDPANIC_FROZEN_CLOCK;
    if (const char* given = std::getenv("LD_PRELOAD"); given != nullptr && *given != '\0')
        preload = std::string(given) + ":" + preload;
    const fs::path log = home / "box.log";
    box = launch(home, {{"DISPLAY", server.name()}, {"LD_PRELOAD", preload}},
                 {PONDPANIC_ERROR_BOX_PROGRAM, program_title, "This is not a valid ROM file."}, log);
    DrawnBox drawn;
    const bool up = wait_for_drawn_box(desktop, box, std::chrono::steady_clock::now() + std::chrono::seconds(60), drawn,
                                       [&] { watcher.handle(std::chrono::milliseconds(0)); });
    ASSERT_TRUE(up) << "the box did not come up; it asked for its frame (" << watcher.frame_requests()
                    << " requests), and no answer came\n"
                    << read_file(log);
    EXPECT_EQ(watcher.frame_requests(), c.asked ? 1 : 0) << "the requests for its frame the box sent the root window";
    EXPECT_TRUE(drawn.visible.w == drawn.found.rect.w && drawn.visible.h == drawn.found.rect.h)
        << "the box is not wholly on the screen";
    EXPECT_FALSE(drawn.lines.empty());
}

const AnyManagerCase any_manager_cases[] = {
    {"NoWindowManager", Manager::Nothing, false},
    {"ManagerEndedLeavingItsCheck", Manager::EndedLeavingItsCheck, false},
    {"CheckWindowNotNamingItself", Manager::CheckNotNamingItself, false},
    {"ManagerWithoutTheFrameRequest", Manager::WithoutFrameRequest, false},
    {"ManagerThatNeverAnswers", Manager::Silent, true},
    {"Openbox", Manager::Openbox, true},
};
INSTANTIATE_TEST_SUITE_P(Desktop, BoxUnderAnyManager, ::testing::ValuesIn(any_manager_cases),
                         [](const ::testing::TestParamInfo<AnyManagerCase>& info) { return std::string(info.param.name); });

// Where SDL's X11 box cannot come up (a desktop without X) it falls back on zenity, which is told
// not to wrap: the text reaches it wrapped, and whole.
class BoxFallback : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(home / "bin"); }
    void TearDown() override { box.stop(); }
    const tarvo::testing::TempFolder home_folder{"pondpanic-boxfallback"};
    const fs::path home = home_folder.path();
    Child box;
};

TEST_F(BoxFallback, GetsTheTextWrapped) {
    const fs::path asked = home / "zenity-arguments";
    std::ofstream(home / "bin" / "zenity") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n\\036\\n' \"$a\"; done > '"
                                           << asked.string() << "'\n";
    fs::permissions(home / "bin" / "zenity", fs::perms::owner_all);
    // A path with a folder's name longer than a line, and one of many shorter names.
    for (const LongText kind : {LongText::DataPathTooLong, LongText::DeepPath}) {
        SCOPED_TRACE(kind == LongText::DataPathTooLong ? "a name longer than a line" : "many names");
        fs::remove(asked);
        const std::string text = long_text(kind);
        box = launch(home, {{"PATH", (home / "bin").string() + ":/usr/bin:/bin"}},
                     {"/usr/bin/env", "-u", "DISPLAY", PONDPANIC_ERROR_BOX_PROGRAM, program_title, text}, home / "box.log");
        ASSERT_TRUE(box.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(60)))
            << read_file(home / "box.log");
        // The arguments, each ended by a line holding the record separator.
        std::vector<std::string> args;
        {
            std::istringstream in(read_file(asked));
            std::string line, arg;
            while (std::getline(in, line)) {
                if (line == "\036") {
                    args.push_back(arg);
                    arg.clear();
                } else {
                    arg += (arg.empty() ? "" : "\n") + line;
                }
            }
        }
        const auto text_at = std::find(args.begin(), args.end(), "--text");
        ASSERT_TRUE(text_at != args.end() && text_at + 1 != args.end()) << read_file(asked) << read_file(home / "box.log");
        const std::string given = *(text_at + 1);
        std::size_t longest = 0, from = 0, breaks = 0;
        std::string joined;
        std::vector<std::pair<std::size_t, std::size_t>> spans;  // each line's place in the text
        for (std::size_t end = 0; end <= given.size(); ++end) {
            if (end < given.size() && given[end] != '\n') continue;
            const std::string line = given.substr(from, end - from);
            longest = std::max(longest, line.size());
            // A break at a space drops it; one within a word (the long path) drops nothing.
            if (!joined.empty() && text.compare(joined.size(), 1, " ") == 0) joined += ' ';
            joined += line;
            spans.emplace_back(joined.size() - line.size(), joined.size());
            ++breaks;
            from = end + 1;
        }
        EXPECT_LE(longest, 80u) << given;
        EXPECT_GT(breaks, kind == LongText::DataPathTooLong ? 4u : 3u) << given;
        EXPECT_EQ(joined, text);
        if (joined == text)
            for (const std::string& part : breaks_inside_names(text, spans))
                ADD_FAILURE() << "a line breaks inside a folder's name: |" << part << "|; zenity was given\n" << given;
    }
}

// --- A data folder the program cannot use ----------------------------------------------------

// Where the program is to keep its settings, saves and mods cannot be made or written to: it
// tells the user in a box which folder and why, and ends with status 1 (no abort, no window left
// black). The box program beside the program is a stand-in that writes down its title and text.
// A link on the way to a folder is that folder: the program starts and keeps its files there.
struct DataFolderCase {
    const char* name;
    // Sets the scene in `home` (the user's files): the environment the program gets, the command
    // that starts it (before the program's own), and the folder the box must name (or, where the
    // program starts, the one it must make). False when this machine cannot make the scene.
    std::function<bool(const fs::path& home, std::vector<std::pair<std::string, std::string>>& env,
                       std::vector<std::string>& before, fs::path& named)>
        set_up;
    // In the box's text, "$HOME" standing for the user's home; empty: no box, the program starts.
    std::string reason;
};
std::ostream& operator<<(std::ostream& os, const DataFolderCase& c) { return os << c.name; }

// The data folder with the settings in place, as a program run before left it.
fs::path settled_data_folder(const fs::path& home) {
    const fs::path data = home / "data" / "PondPanicTarvoed";
    fs::create_directories(data);
    std::ofstream(data / "general.json") << "{}";
    return data;
}

// A folder the program cannot write to, at `folder`: without permission, or for root (whom no
// permission stops) a read-only mount of the program's own, gone with it, which `before` makes.
// False when no such mount can be made here.
bool make_unwritable(const fs::path& folder, std::vector<std::string>& before) {
    if (::getuid() != 0) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        return true;
    }
    if (std::system("unshare -m true") != 0) return false;
    before = {"unshare", "-m", "sh", "-c",
              "mount --make-rprivate / && mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"", folder.string()};
    return true;
}

const DataFolderCase data_folder_cases[] = {
    // A file where the folder or one it lies in must be: the box names the file, which the user
    // is to move.
    {"XdgDataHomeNamesAFile",
     [](const fs::path& home, auto& env, auto&, fs::path& named) {
         std::ofstream(home / "notes") << "a file, not a folder";
         env.emplace_back("XDG_DATA_HOME", (home / "notes").string());
         named = home / "notes";
         return true;
     },
     " is a file, not a folder"},
    {"FileAboveTheDataHome",
     [](const fs::path& home, auto& env, auto&, fs::path& named) {
         std::ofstream(home / ".local") << "a file, not a folder";
         env.emplace_back("XDG_DATA_HOME", "");  // not set: the data folder lies in the home
         named = home / ".local";
         return true;
     },
     " is a file, not a folder"},
    {"FileWhereTheDataFolderGoes",
     [](const fs::path& home, auto&, auto&, fs::path& named) {
         fs::create_directories(home / "data");
         named = home / "data" / "PondPanicTarvoed";
         std::ofstream(named) << "a file, not a folder";
         return true;
     },
     " is a file, not a folder"},
    {"PathLongerThanTheSystemAllows",
     [](const fs::path& home, auto& env, auto&, fs::path& named) {
         const fs::path too_long = home / std::string(300, 'x');
         env.emplace_back("XDG_DATA_HOME", too_long.string());
         named = too_long / "PondPanicTarvoed";
         return true;
     },
     "cannot be made (File name too long)"},
    {"HomeThatDoesNotExist",
     [](const fs::path& home, auto& env, auto&, fs::path& named) {
         env.emplace_back("HOME", (home / "nobody").string());
         env.emplace_back("XDG_DATA_HOME", "");  // not set: the data folder lies in the home
         named = home / "nobody" / ".local" / "share" / "PondPanicTarvoed";
         return true;
     },
     "the home folder"},
    {"ReadOnlyFolderWithSettingsInPlace",
     [](const fs::path& home, auto&, auto& before, fs::path& named) {
         named = settled_data_folder(home);
         return make_unwritable(named, before);
     },
     ::getuid() != 0 ? "cannot be written to (Permission denied)" : "cannot be written to (Read-only file system)"},
    {"ModsFolderTakenByAFile",
     [](const fs::path& home, auto&, auto&, fs::path& named) {
         named = settled_data_folder(home) / "mods";
         std::ofstream(named) << "a file where the mods folder goes";
         return true;
     },
     "cannot be made"},
    // Links on the way: one to a folder is that folder, whatever it lies in (a data home moved to
    // another disk); one to nothing or to a file is named, with what it leads to.
    {"XdgDataHomeIsALinkToAFolder",
     [](const fs::path& home, auto& env, auto&, fs::path& named) {
         fs::create_directories(home / "disk" / "share");
         fs::create_directory_symlink(home / "disk" / "share", home / "share");
         env.emplace_back("XDG_DATA_HOME", (home / "share").string());
         named = home / "disk" / "share" / "PondPanicTarvoed";
         return true;
     },
     ""},
    {"LocalShareIsARelativeLinkToAFolder",
     [](const fs::path& home, auto& env, auto&, fs::path& named) {
         fs::create_directories(home / ".local");
         fs::create_directories(home / "synced" / "share");
         fs::create_directory_symlink("../synced/share", home / ".local" / "share");
         env.emplace_back("XDG_DATA_HOME", "");  // not set: the data folder lies in the home
         named = home / "synced" / "share" / "PondPanicTarvoed";
         return true;
     },
     ""},
    {"LinkToAFolderAboveTheDataHome",
     [](const fs::path& home, auto& env, auto&, fs::path& named) {
         fs::create_directories(home / "disk");
         fs::create_directory_symlink(home / "disk", home / "mnt");
         // The folders below the link are missing and made there.
         env.emplace_back("XDG_DATA_HOME", (home / "mnt" / "user" / "share").string());
         named = home / "disk" / "user" / "share" / "PondPanicTarvoed";
         return true;
     },
     ""},
    {"DataFolderIsALinkToAFolderWithSettings",
     [](const fs::path& home, auto&, auto&, fs::path& named) {
         named = home / "disk" / "saves";
         fs::create_directories(named);
         std::ofstream(named / "general.json") << "{}";
         fs::create_directories(home / "data");
         fs::create_directory_symlink(named, home / "data" / "PondPanicTarvoed");
         return true;
     },
     ""},
    {"XdgDataHomeIsALinkToAFolderThatCannotBeWritten",
     [](const fs::path& home, auto& env, auto& before, fs::path& named) {
         fs::create_directories(home / "locked");
         fs::create_directory_symlink(home / "locked", home / "share");
         env.emplace_back("XDG_DATA_HOME", (home / "share").string());
         named = home / "share" / "PondPanicTarvoed";
         return make_unwritable(home / "locked", before);
     },
     ::getuid() != 0 ? "$HOME/share/PondPanicTarvoed cannot be made (Permission denied)"
                     : "$HOME/share/PondPanicTarvoed cannot be made (Read-only file system)"},
    {"LocalShareIsALinkToNothing",
     [](const fs::path& home, auto& env, auto&, fs::path& named) {
         fs::create_directories(home / ".local");
         fs::create_directory_symlink(home / "unplugged" / "share", home / ".local" / "share");
         env.emplace_back("XDG_DATA_HOME", "");  // not set: the data folder lies in the home
         named = home / ".local" / "share";
         return true;
     },
     "cannot be made: $HOME/.local/share is a link to $HOME/unplugged/share, which does not exist."},
    {"DataFolderIsALinkToALinkToNothing",
     [](const fs::path& home, auto&, auto&, fs::path& named) {
         fs::create_directories(home / "data");
         fs::create_directory_symlink(home / "gone", home / "old-saves");
         named = home / "data" / "PondPanicTarvoed";
         fs::create_directory_symlink("../old-saves", named);
         return true;
     },
     "$HOME/data/PondPanicTarvoed is a link to $HOME/gone, which does not exist."},
    {"XdgDataHomeIsALinkInALoop",
     [](const fs::path& home, auto& env, auto&, fs::path& named) {
         fs::create_directory_symlink(home / "there", home / "here");
         fs::create_directory_symlink(home / "here", home / "there");
         env.emplace_back("XDG_DATA_HOME", (home / "here").string());
         named = home / "here";
         return true;
     },
     "cannot be made: $HOME/here is a link in a loop of links, which leads to no folder."},
    {"XdgDataHomeIsALinkToAFile",
     [](const fs::path& home, auto& env, auto&, fs::path& named) {
         std::ofstream(home / "notes") << "a file, not a folder";
         fs::create_symlink(home / "notes", home / "share");
         env.emplace_back("XDG_DATA_HOME", (home / "share").string());
         named = home / "share";
         return true;
     },
     "cannot be made: $HOME/share is a file, not a folder."},
};

class DataFolder : public ::testing::TestWithParam<DataFolderCase> {
protected:
    void SetUp() override { fs::create_directories(home / "app"); }
    // The folders a case made unwritable are opened up by the folder's removal.
    void TearDown() override { program.stop(); }
    const tarvo::testing::TempFolder home_folder{"pondpanic-data"};
    const fs::path home = home_folder.path();
    Child program;
};

TEST_P(DataFolder, IsUsedOrNamedInABox) {
    const DataFolderCase& c = GetParam();
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    // The program in a folder of its own (a hard link: /proc/self/exe then names this folder),
    // with its assets and a box program that writes down what it was asked to show.
    const fs::path app = home / "app";
    std::error_code ec;
    fs::create_hard_link(PONDPANIC_PROGRAM, app / "PondPanicTarvoed", ec);
    if (ec) fs::copy_file(PONDPANIC_PROGRAM, app / "PondPanicTarvoed");
    fs::create_directory_symlink(fs::path(PONDPANIC_PROGRAM).parent_path() / "assets", app / "assets");
    const fs::path shown = home / "box.txt";
    std::ofstream(app / "pondpanic_error_box") << "#!/bin/sh\nprintf '%s\\n%s\\n' \"$1\" \"$2\" >> '" << shown.string()
                                               << "'\n";
    fs::permissions(app / "pondpanic_error_box", fs::perms::owner_all);

    std::vector<std::pair<std::string, std::string>> env = user_env(home, {{"SDL_AUDIODRIVER", "dummy"}});
    std::vector<std::string> before;
    fs::path named;
    if (!c.set_up(home, env, before, named))
        GTEST_SKIP() << "for root no permission makes a folder unwritable, and no read-only mount can be made here "
                        "(\"unshare -m true\" failed)";
    // The case's entries come last and take the place of the defaults.
    std::vector<std::pair<std::string, std::string>> unique;
    for (auto it = env.rbegin(); it != env.rend(); ++it)
        if (std::none_of(unique.begin(), unique.end(), [&](const auto& e) { return e.first == it->first; }))
            unique.push_back(*it);
    std::vector<std::string> args = before;
    args.insert(args.end(), {(app / "PondPanicTarvoed").string(), "--window", "640x480"});
    const fs::path log = home / "program.log";
    program = launch(app, unique, args, log);

    if (c.reason.empty()) {
        // The program starts as it does anywhere: its launcher drawn, no box; the user closes it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        Found window;
        std::vector<Band> entries;
        ASSERT_TRUE(wait_for_launcher(desktop, program, deadline, window, entries))
            << "the launcher was not drawn (" << entries.size() << " light rows)\n"
            << read_file(log) << read_file(shown);
        request_close(desktop.display(), window.window);
        ASSERT_TRUE(program.wait_until(deadline)) << "the program did not end\n" << read_file(log);
        const std::string output = read_file(log);
        EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == 0)
            << "status " << program.status() << "\n"
            << output;
        EXPECT_FALSE(fs::exists(shown)) << "a box came up:\n" << read_file(shown);
        // Its settings are kept in the folder the link leads to.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(named / "general.json"))) << named << " holds no settings";
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(named / "mods"))) << named << " holds no mods folder";
        return;
    }

    ASSERT_TRUE(program.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(60)))
        << "the program did not end within a minute\n"
        << read_file(log);
    const std::string output = read_file(log);
    EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == 1)
        << "status " << program.status() << "\n"
        << output;
    EXPECT_EQ(output.find("Uncaught exception"), std::string::npos) << output;
    const std::string box = read_file(shown);
    EXPECT_EQ(box.rfind(std::string(program_title) + "\n", 0), 0u) << "no box titled \"" << program_title << "\" came up:\n"
                                                                  << box << "\n"
                                                                  << output;
    // Named as a whole (not as the start of a path below it).
    bool names = false;
    for (std::size_t at = box.find(named.string()); at != std::string::npos && !names;
         at = box.find(named.string(), at + 1))
        names = box.compare(at + named.string().size(), 1, "/") != 0;
    EXPECT_TRUE(names) << "the box does not name " << named << ":\n" << box;
    std::string reason = c.reason;
    for (std::size_t at = reason.find("$HOME"); at != std::string::npos; at = reason.find("$HOME", at))
        reason.replace(at, 5, home.string());
    EXPECT_NE(box.find(reason), std::string::npos) << "the box does not say \"" << reason << "\":\n" << box;
}

INSTANTIATE_TEST_SUITE_P(Desktop, DataFolder, ::testing::ValuesIn(data_folder_cases),
                         [](const ::testing::TestParamInfo<DataFolderCase>& info) { return std::string(info.param.name); });

// --- Started and stopped as a user does it ---------------------------------------------------

// The AddressSanitizer runtime this test was built with, or an empty path.
fs::path sanitizer_runtime() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t at = line.find('/');
        if (at != std::string::npos && line.find("/libasan.so", at) != std::string::npos) return line.substr(at);
    }
    return {};
}

enum class Stop {
    ExitEntry,    // the launcher's "Exit"
    CloseWindow,  // the window's close button (the window manager's close request)
    TerminationSignal,  // SIGTERM, as a session that logs out or a service manager sends it
};

struct StopCase {
    const char* name;
    bool refused_image;  // first "Load ROM" with a file that is no image, and close its box
    Stop how;
    bool portable = false;  // started from a folder with the assets and "portable.txt"
};
std::ostream& operator<<(std::ostream& os, const StopCase& c) { return os << c.name; }

class ProgramRun : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override { fs::create_directories(home / "bin"); }
    void TearDown() override { program.stop(); }
    const tarvo::testing::TempFolder home_folder{"pondpanic-run"};
    const fs::path home = home_folder.path();
    Child program;
};

// The program started and stopped from its launcher ends by itself with status 0. In a build
// with AddressSanitizer the run is checked for leaks: everything the program made is freed.
TEST_P(ProgramRun, StopsCleanly) {
    const StopCase& c = GetParam();
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    // The file dialog answers with a file that is no cartridge image.
    dialog_answers(home, write_image(home, BoxCase::NotARom));
    std::vector<std::pair<std::string, std::string>> env =
        user_env(home, {{"SDL_AUDIODRIVER", "dummy"}, {"PATH", (home / "bin").string() + ":/usr/bin:/bin"}});
    const fs::path runtime = sanitizer_runtime();
    if (!runtime.empty()) {
        // The program's own leaks are reported, with its validation layer on: the test
        // environment it inherits keeps the Vulkan driver and the layer loaded to the end, so
        // their leaks come from modules the suppressions name.
        env.push_back({"LSAN_OPTIONS", std::string("detect_leaks=1 print_suppressions=0 suppressions=") +
                                           PONDPANIC_SOURCE_DIR + "/scripts/sanitizers/lsan.supp"});
        env.push_back({"ASAN_OPTIONS", "detect_leaks=1 allow_user_segv_handler=1 use_sigaltstack=0"});
    }
    const fs::path log = home / "program.log";
    // A portable installation: a folder holding the program's assets and "portable.txt".
    const fs::path portable = home / "portable";
    if (c.portable) {
        fs::create_directories(portable);
        fs::create_directory_symlink(fs::path(PONDPANIC_PROGRAM).parent_path() / "assets", portable / "assets");
        std::ofstream(portable / "portable.txt") << "";
    }
    program = launch(c.portable ? portable : fs::path(PONDPANIC_SOURCE_DIR), env,
                     {PONDPANIC_PROGRAM, "--window", "1280x720"}, log);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto until = [&](auto&& done) { return program.waitFor(deadline, done); };
    // The launcher drawn: its captions are the light rows near the middle of the window.
    Found window;
    std::vector<Band> entries;
    const bool drawn = wait_for_launcher(desktop, program, deadline, window, entries);
    ASSERT_TRUE(drawn) << "the launcher's five entries were not drawn (" << entries.size() << " light rows)\n"
                       << read_file(log);
    auto press = [&](const Band& entry) {
        desktop.click(window.rect.x + window.rect.w / 2, window.rect.y + (entry.top + entry.bottom) / 2);
    };

    if (c.refused_image) {
        press(entries.front());  // "Load ROM"
        Found box;
        ASSERT_TRUE(until([&] {
            for (const Found& f : desktop.windows_titled(program_title)) {
                if (f.program || !f.viewable) continue;
                box = f;
                return true;
            }
            return false;
        })) << "the refused image's box did not come up\n"
            << read_file(log);
        request_close(desktop.display(), box.window);
        ASSERT_TRUE(until([&] {
            for (const Found& f : desktop.windows_titled(program_title))
                if (!f.program && f.viewable) return false;
            return true;
        })) << "the box did not close\n"
            << read_file(log);
        // The program takes the window's input again once it has reaped the box program.
        ASSERT_TRUE(until([&] { return box_program_reaped(program.pid()); })) << "the program did not end its box\n"
                                                                           << read_file(log);
    }
    if (c.how == Stop::ExitEntry)
        press(entries.back());  // "Exit"
    else if (c.how == Stop::TerminationSignal)
        ::kill(program.pid(), SIGTERM);
    else
        request_close(desktop.display(), window.window);
    ASSERT_TRUE(program.wait_until(deadline)) << "the program did not end\n" << read_file(log);
    const std::string output = read_file(log);
    // Every thread ended: the shutdown deadline (which aborts here) did not fire.
    EXPECT_EQ(output.find(shutdown_hang), std::string::npos) << output;
    EXPECT_TRUE(WIFEXITED(program.status())) << output;
    EXPECT_EQ(WEXITSTATUS(program.status()), 0) << output;
    EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;
    if (c.portable) {
        // Everything in the portable folder, the renderer's folder too; nothing in the user's.
        EXPECT_TRUE(fs::is_directory(portable / "qx64"));
        EXPECT_TRUE(fs::exists(portable / "general.json"));
        EXPECT_FALSE(fs::exists(home / "data" / "qx64"));
        EXPECT_FALSE(fs::exists(home / "data" / "PondPanicTarvoed"));
    }
}

// The mod scan's notices reach a log file while the program runs, line by line, as a player
// watching the log (or a pipe) sees them: not only once the program ends.
TEST_F(ProgramRun, LogLinesArriveWhileItRuns) {
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    const fs::path mods = home / "data" / "PondPanicTarvoed" / "mods";
    fs::create_directories(mods);
    std::ofstream(mods / "readme.txt") << "not a mod\n";
    std::ofstream(mods / "broken.ntm") << "not a zip archive\n";
    const fs::path log = home / "program.log";
    program = launch(fs::path(PONDPANIC_SOURCE_DIR),
                     user_env(home, {{"SDL_AUDIODRIVER", "dummy"}}),
                     {PONDPANIC_PROGRAM, "--window", "1280x720"}, log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    Found window;
    std::vector<Band> entries;
    ASSERT_TRUE(wait_for_launcher(desktop, program, deadline, window, entries)) << read_file(log);
    const std::string output = read_file(log);
    EXPECT_NE(output.find("Skipping non-mod readme.txt\n"), std::string::npos) << output;
    const std::size_t error = output.find("Error opening mod ");
    EXPECT_NE(error, std::string::npos) << output;
    EXPECT_NE(output.find("broken.ntm", error), std::string::npos) << output;
    EXPECT_FALSE(program.exited()) << "read while the program runs";
}

INSTANTIATE_TEST_SUITE_P(Desktop, ProgramRun,
                         ::testing::Values(StopCase{"ExitEntry", false, Stop::ExitEntry},
                                           StopCase{"CloseWindow", false, Stop::CloseWindow},
                                           StopCase{"TerminationSignal", false, Stop::TerminationSignal},
                                           StopCase{"RefusedImageThenExit", true, Stop::ExitEntry},
                                           StopCase{"PortableExitEntry", false, Stop::ExitEntry, true}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// --- Ended with a settings tab open ---------------------------------------------------------

// Ways to end the program with the settings dialog open.
enum class EndBy { CloseWindow, QuitIcon, TerminationSignal };

struct OpenTabEnd {
    const char* name;
    EndBy how;
};
std::ostream& operator<<(std::ostream& os, const OpenTabEnd& c) { return os << c.name; }

// The settings dialog as drawn: its tab row (General ... Mods, then the quit and close icons)
// and, on the General tab, the choices of its last option (Skip Newscast: Original, On).
struct GeneralPage {
    Span quit;
    Span mods_tab;
    int tab_row_y = 0;
    std::vector<Span> choices;
    Band choice_row{0, 0};
    Rect visible;
};
std::optional<GeneralPage> read_general_page(Desktop& desktop, const Found& window) {
    Rect v;
    const std::vector<std::uint32_t> px = desktop.pixels(window.rect, &v);
    if (px.empty()) return std::nullopt;
    std::vector<Band> rows = text_rows(px, v, 0, v.w / 2, 0, v.h * 85 / 100, 2);
    std::erase_if(rows, [&](const Band& b) { return b.bottom - b.top < std::max(4, v.h / 100); });
    if (rows.size() < 2) return std::nullopt;
    const std::vector<Span> tabs = words(px, v, rows[0], 0, v.w, std::max(4, v.w / 80));
    if (tabs.size() < 7 || rows[0].top > v.h / 5 || tabs.back().right < v.w * 9 / 10) return std::nullopt;
    GeneralPage page;
    page.quit = tabs[tabs.size() - 2];
    page.mods_tab = tabs[tabs.size() - 3];
    page.tab_row_y = (rows[0].top + rows[0].bottom) / 2;
    page.choice_row = rows.back();
    page.choices = words(px, v, page.choice_row, 0, v.w / 2, std::max(4, v.w / 128));
    page.visible = v;
    if (page.choices.size() != 2) return std::nullopt;
    return page;
}

class EndedWithSettingsOpen : public ::testing::TestWithParam<OpenTabEnd> {
protected:
    void TearDown() override { program.stop(); }
    // The program started with the test's folders, and "Settings" pressed on its launcher: the
    // dialog's General tab, drawn, in `page`.
    void open_settings(Desktop& desktop) {
        program = launch(fs::path(PONDPANIC_SOURCE_DIR),
                         user_env(home, {{"SDL_AUDIODRIVER", "dummy"}, {"PATH", "/usr/bin:/bin"}}),
                         {PONDPANIC_PROGRAM, "--window", "1280x720"}, log);
        // Guards against a hang only: every wait ends as soon as its event is seen.
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::vector<Band> entries;
        ASSERT_TRUE(wait_for_launcher(desktop, program, deadline, window, entries)) << read_file(log);
        const Band settings_entry = entries[2];  // "Settings": the dialog on its General tab
        desktop.click(window.rect.x + window.rect.w / 2, window.rect.y + (settings_entry.top + settings_entry.bottom) / 2);
        ASSERT_TRUE(program.waitFor(deadline, [&] { return (page = read_general_page(desktop, window)).has_value(); }))
            << "the General tab was not drawn\n"
            << read_file(log);
    }
    // Ends the program the case's way, the dialog still open: it ends by itself, with status 0.
    void end_program(Desktop& desktop) {
        switch (GetParam().how) {
            case EndBy::CloseWindow: request_close(desktop.display(), window.window); break;
            case EndBy::QuitIcon:
                desktop.click(window.rect.x + (page->quit.left + page->quit.right) / 2, window.rect.y + page->tab_row_y);
                break;
            case EndBy::TerminationSignal: ::kill(program.pid(), SIGTERM); break;
        }
        ASSERT_TRUE(program.wait_until(deadline)) << "the program did not end\n" << read_file(log);
        EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == 0) << read_file(log);
    }
    const tarvo::testing::TempFolder home_folder{"pondpanic-open-tab"};
    const fs::path home = home_folder.path();
    const fs::path log = home / "program.log";
    Child program;
    std::chrono::steady_clock::time_point deadline;
    Found window;
    std::optional<GeneralPage> page;
};

// Whether the choice carries the chosen value's underline: a bright line just below its row
// across most of its width.
bool underlined(Desktop& desktop, const Found& window, const GeneralPage& page, const Span& choice) {
    Rect v;
    const std::vector<std::uint32_t> px = desktop.pixels(window.rect, &v);
    if (px.empty()) return false;
    for (int y = page.choice_row.bottom; y < std::min(v.h, page.choice_row.bottom + v.h / 40); ++y) {
        int lit = 0;
        for (int x = choice.left; x < choice.right; ++x) lit += bright(px[static_cast<std::size_t>(y * v.w + x)], 120);
        if (lit * 10 >= (choice.right - choice.left) * 8) return true;
    }
    return false;
}

// The player changes a setting that applies at once (the General tab's Skip Newscast, to
// "Original") and ends the program with the tab still open: the window's close button, the dialog's
// quit icon, or a termination signal. Each closes the tab, which writes its settings file.
TEST_P(EndedWithSettingsOpen, TheTabsSettingsAreWritten) {
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    const fs::path settings = home / "data" / "PondPanicTarvoed" / "general.json";
    ASSERT_NO_FATAL_FAILURE(open_settings(desktop));
    const Span original = page->choices[0];
    ASSERT_TRUE(underlined(desktop, window, *page, page->choices[1])) << "\"On\" is not the chosen value at start";
    desktop.click(window.rect.x + (original.left + original.right) / 2,
                  window.rect.y + (page->choice_row.top + page->choice_row.bottom) / 2);
    ASSERT_TRUE(program.waitFor(deadline, [&] { return underlined(desktop, window, *page, original); }))
        << "the page does not show \"Original\" chosen\n"
        << read_file(log);

    ASSERT_NO_FATAL_FAILURE(end_program(desktop));
    const nlohmann::json stored = nlohmann::json::parse(read_file(settings), nullptr, false);
    ASSERT_TRUE(stored.is_object()) << "general.json: " << read_file(settings);
    EXPECT_EQ(stored.value("skip_newscast", ""), "Original") << read_file(settings);
}

INSTANTIATE_TEST_SUITE_P(Desktop, EndedWithSettingsOpen,
                         ::testing::Values(OpenTabEnd{"CloseWindow", EndBy::CloseWindow},
                                           OpenTabEnd{"QuitIcon", EndBy::QuitIcon},
                                           OpenTabEnd{"TerminationSignal", EndBy::TerminationSignal}),
                         [](const ::testing::TestParamInfo<OpenTabEnd>& info) { return std::string(info.param.name); });

// --- Ended right after a mod was turned off ----------------------------------------------------

// Where the Mods tab's enable toggle is on the screen, read from its picture: the bounds of its
// outline and knob, drawn in blue while the mod is enabled (the details panel right of the list,
// its footer near the bottom).
bool toggle_blue(std::uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return b > 150 && b > r + 100 && b > g + 60;
}
Rect toggle_search_area(const Rect& v) { return {v.w * 35 / 100, v.h * 6 / 10, v.w * 30 / 100, v.h * 3 / 10}; }

std::optional<Rect> enabled_toggle(Desktop& desktop, const Found& window) {
    Rect v;
    const std::vector<std::uint32_t> px = desktop.pixels(window.rect, &v);
    if (px.empty()) return std::nullopt;
    const Rect area = toggle_search_area(v);
    int left = v.w, right = -1, top = v.h, bottom = -1, count = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            if (toggle_blue(px[static_cast<std::size_t>(y * v.w + x)])) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                ++count;
            }
    if (count < 200) return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

// The toggle in `box` shown off: nothing blue left, its light grey knob in the left half.
bool toggle_shown_off(Desktop& desktop, const Found& window, const Rect& box) {
    Rect v;
    const std::vector<std::uint32_t> px = desktop.pixels(window.rect, &v);
    if (px.empty()) return false;
    long knob_x = 0, knob = 0;
    for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x) {
            const std::uint32_t p = px[static_cast<std::size_t>(y * v.w + x)];
            if (toggle_blue(p)) return false;
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            if (r > 160 && r < 230 && std::abs(r - g) < 12 && std::abs(r - b) < 12) knob_x += x, ++knob;
        }
    return knob >= 100 && knob_x / knob < box.x + box.w / 2;
}

class ModTurnedOffThenEnded : public EndedWithSettingsOpen {};

// The player turns an enabled mod off on the Mods tab, sees the toggle off and ends the program
// at once (within the second that "mods.json" waits for more changes): the file holds the
// choice. The close button, the dialog's quit icon and a termination signal all end it so.
TEST_P(ModTurnedOffThenEnded, TheChoiceIsInModsJson) {
    const fs::path data = home / "data" / "PondPanicTarvoed";
    fs::create_directories(data / "mods" / "alpha");
    std::ofstream(data / "mods" / "alpha" / "mod.json")
        << R"({"game_id":")" << pondpanic::short_game_id
        << R"(","id":"alpha","display_name":"Alpha","short_description":"short","description":"long",)"
        << R"("version":"1.2.3","authors":["Ann"],"minimum_tarvo_version":"0.0.1"})";
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    ASSERT_NO_FATAL_FAILURE(open_settings(desktop));
    desktop.click(window.rect.x + (page->mods_tab.left + page->mods_tab.right) / 2, window.rect.y + page->tab_row_y);
    std::optional<Rect> toggle;
    ASSERT_TRUE(program.waitFor(deadline, [&] { return (toggle = enabled_toggle(desktop, window)).has_value(); }))
        << "the Mods tab does not show the mod enabled\n"
        << read_file(log);
    desktop.click(window.rect.x + toggle->x + toggle->w / 2, window.rect.y + toggle->y + toggle->h / 2);
    ASSERT_TRUE(program.waitFor(deadline, [&] { return toggle_shown_off(desktop, window, *toggle); }))
        << "the toggle is not shown off\n"
        << read_file(log);

    ASSERT_NO_FATAL_FAILURE(end_program(desktop));
    const nlohmann::json stored = nlohmann::json::parse(read_file(data / "mods.json"), nullptr, false);
    ASSERT_TRUE(stored.is_object()) << "mods.json: " << read_file(data / "mods.json");
    EXPECT_EQ(stored["enabled_mods"], nlohmann::json::array()) << stored.dump();
    EXPECT_EQ(stored["mod_order"], nlohmann::json::array({"alpha"})) << stored.dump();
}

INSTANTIATE_TEST_SUITE_P(Desktop, ModTurnedOffThenEnded,
                         ::testing::Values(OpenTabEnd{"CloseWindow", EndBy::CloseWindow},
                                           OpenTabEnd{"QuitIcon", EndBy::QuitIcon},
                                           OpenTabEnd{"TerminationSignal", EndBy::TerminationSignal}),
                         [](const ::testing::TestParamInfo<OpenTabEnd>& info) { return std::string(info.param.name); });

// --- Asked to end while an error box is up ------------------------------------------------------

// This process's children as the system lists them, ended ones not yet reaped included.
std::vector<pid_t> children_of_this_process() {
    std::vector<pid_t> out;
    for (const auto& [pid, command] : children_of(::getpid())) out.push_back(pid);
    return out;
}

// "pid (command)" for each of `pids` that is still there, for a failure's message.
std::string named_processes(const std::vector<pid_t>& pids) {
    std::string out;
    for (const pid_t pid : pids) {
        const std::string stat = read_file(fs::path("/proc") / std::to_string(pid) / "stat");
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        out += " " + std::to_string(pid) +
               (open != std::string::npos && close != std::string::npos && close > open
                    ? " " + stat.substr(open, close - open + 1)
                    : std::string(" (gone)"));
    }
    return out;
}

// For one test: what its programs leave when they end (a box program, the box program's fork, a
// dialog) comes to this process, made a subreaper, instead of to the system's first process, so
// that the test can tell whether anything was left. At the test's end what came, and what the
// test started and left, is ended and reaped, and this process is a subreaper again only if it
// was one before: what later tests' programs leave is not met here as theirs, nor piles up
// unreaped. Processes that were this process's children before the test are not the test's.
class TakenOrphans {
public:
    TakenOrphans() : before_(children_of_this_process()) {
        int was = 0;
        if (::prctl(PR_GET_CHILD_SUBREAPER, &was) != 0) {
            error_ = std::string("PR_GET_CHILD_SUBREAPER: ") + std::strerror(errno);
            return;
        }
        was_ = was != 0;
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
            error_ = std::string("PR_SET_CHILD_SUBREAPER: ") + std::strerror(errno);
            return;
        }
        taken_ = true;
    }
    ~TakenOrphans() {
        if (!taken_) return;
        end_all();
        if (!was_) ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    TakenOrphans(const TakenOrphans&) = delete;
    TakenOrphans& operator=(const TakenOrphans&) = delete;

    bool taken() const { return taken_; }
    const std::string& error() const { return error_; }
    // This process's children that came or were started since, ended ones not yet reaped included.
    std::vector<pid_t> come() const {
        std::vector<pid_t> out = children_of_this_process();
        std::erase_if(out, [&](pid_t pid) { return std::find(before_.begin(), before_.end(), pid) != before_.end(); });
        return out;
    }
    // Ends and reaps them, and what comes here as they end, until none is left.
    void end_all() const {
        for (std::vector<pid_t> left = come(); !left.empty(); left = come())
            for (const pid_t pid : left) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
    }

private:
    const std::vector<pid_t> before_;
    bool was_ = false, taken_ = false;
    std::string error_;
};

enum class BoxAt {
    StartUp,   // "No audio device": shown before any window, the program waits for it
    Launcher,  // a refused image: shown beside the launcher's window, which keeps drawing
};

struct EndCase {
    const char* name;
    BoxAt box;
    Stop how;          // TerminationSignal or CloseWindow
    int signal;        // for TerminationSignal
    int exit_status;   // the program's, as when the box is closed by its OK
};
std::ostream& operator<<(std::ostream& os, const EndCase& c) { return os << c.name; }

class BoxUpWhenAskedToEnd : public ::testing::TestWithParam<EndCase> {
protected:
    void SetUp() override { fs::create_directories(home / "bin"); }
    void TearDown() override { program.stop(); }
    const tarvo::testing::TempFolder home_folder{"pondpanic-boxend"};
    const fs::path home = home_folder.path();
    const TakenOrphans orphans;  // what a failed case leaves is ended at its end
    Child program;
};

// A request to end (a termination signal, the window's close) while an error box waits for its
// OK ends the program as promptly as at any other time: the box closes, and nothing of it is
// left behind (what the program leaves comes to this process, which is made a subreaper).
TEST_P(BoxUpWhenAskedToEnd, TheProgramEndsAndTheBoxWithIt) {
    const EndCase& c = GetParam();
    ASSERT_TRUE(orphans.taken()) << orphans.error();
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    dialog_answers(home, write_image(home, BoxCase::NotARom));
    const fs::path log = home / "program.log";
    program = launch(PONDPANIC_SOURCE_DIR,
                     user_env(home, {{"SDL_AUDIODRIVER", c.box == BoxAt::StartUp ? "no_such_driver" : "dummy"},
                                      {"PATH", (home / "bin").string() + ":/usr/bin:/bin"}}),
                     {PONDPANIC_PROGRAM, "--window", "1280x720"}, log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto until = [&](auto&& done) { return program.waitFor(deadline, done); };

    Found window;
    if (c.box == BoxAt::Launcher) {
        std::vector<Band> entries;
        ASSERT_TRUE(wait_for_launcher(desktop, program, deadline, window, entries)) << read_file(log);
        desktop.click(window.rect.x + window.rect.w / 2,
                      window.rect.y + (entries.front().top + entries.front().bottom) / 2);  // "Load ROM"
    }
    Found box;
    ASSERT_TRUE(until([&] {
        for (const Found& f : desktop.windows_titled(program_title)) {
            if (f.program || !f.viewable || f.rect.w < 50 || f.rect.h < 30) continue;
            box = f;
            return true;
        }
        return false;
    })) << "the box did not come up\n"
        << read_file(log);

    if (c.how == Stop::CloseWindow)
        request_close(desktop.display(), window.window);
    else
        ::kill(program.pid(), c.signal);
    const bool ended = program.wait_until(deadline);
    const std::string output = read_file(log);
    ASSERT_TRUE(ended) << "the program did not end while its box was up\n" << output;
    // Every thread ended: the shutdown deadline (which aborts here) did not fire.
    EXPECT_EQ(output.find(shutdown_hang), std::string::npos) << output;
    ASSERT_TRUE(WIFEXITED(program.status())) << "ended by signal " << WTERMSIG(program.status()) << "\n" << output;
    EXPECT_EQ(WEXITSTATUS(program.status()), c.exit_status) << output;
    if (c.box == BoxAt::StartUp) {
        EXPECT_NE(output.find("[ERROR] No audio device could be found."), std::string::npos) << output;
        // Told once, without a developer's line of where the program ended.
        EXPECT_EQ(output.find("SDL error opening audio device"), std::string::npos) << output;
        EXPECT_EQ(output.find("Exiting with exit status"), std::string::npos) << output;
    }
    EXPECT_EQ(output.find("[WARN] The error box could not be shown"), std::string::npos) << output;

    // Nothing of the program is left: every process it started has ended and been reaped.
    const std::vector<pid_t> left = orphans.come();
    EXPECT_EQ(left, std::vector<pid_t>{}) << "left:" << named_processes(left);
    // And the box is off the screen (the X server drops the windows of a client that has gone).
    EXPECT_TRUE(desktop.wait_until_unmapped(box.window, std::chrono::steady_clock::now() + std::chrono::seconds(60)))
        << "the box is still on the screen";
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, BoxUpWhenAskedToEnd,
    ::testing::Values(
        // Without sound the program cannot run: it ends with the status the box's OK gives it.
        EndCase{"StartUpBoxTerminationSignal", BoxAt::StartUp, Stop::TerminationSignal, SIGTERM, 1},
        EndCase{"StartUpBoxInterrupt", BoxAt::StartUp, Stop::TerminationSignal, SIGINT, 1},
        EndCase{"StartUpBoxHangUp", BoxAt::StartUp, Stop::TerminationSignal, SIGHUP, 1},
        EndCase{"LauncherBoxTerminationSignal", BoxAt::Launcher, Stop::TerminationSignal, SIGTERM, 0},
        EndCase{"LauncherBoxCloseWindow", BoxAt::Launcher, Stop::CloseWindow, 0, 0}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// --- A press made for an error box -----------------------------------------------------------------

// The state letter /proc gives a process ('R', 'S', 'T' stopped, 'Z' ended and not yet reaped...),
// or 0 when there is no such process.
char process_state(pid_t pid) {
    const std::string stat = read_file(fs::path("/proc") / std::to_string(pid) / "stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Whether every thread of a process is stopped (SIGSTOP).
bool all_threads_stopped(pid_t pid) {
    std::error_code ec;
    bool any = false;
    for (const fs::directory_entry& t : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        const std::string stat = read_file(t.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size()) return false;
        if (stat[close + 2] != 'T' && stat[close + 2] != 't') return false;
        any = true;
    }
    return any;
}

// A press the user made for the error box, still unread in the window's connection when the box
// closes, acts on nothing; a click made once the program has taken up the window's input again
// acts. The program is held (SIGSTOP) from before the press until the box program has ended, as a
// busy main thread would be: the press is then in the connection, unread, when the program finds
// the box closed.
TEST(ErrorBoxPress, MadeForTheBoxActsOnNothingAndTheNextClickActs) {
    const tarvo::testing::TempFolder home_folder{"pondpanic-box-press"};
    const fs::path& home = home_folder.path();
    const TakenOrphans orphans;  // what a failure leaves comes here, and is ended
    ASSERT_TRUE(orphans.taken()) << orphans.error();
    fs::create_directories(home / "bin");
    struct Cleanup {
        Child& program;
        ~Cleanup() {
            if (program.pid() > 0) ::kill(program.pid(), SIGCONT);
            program.stop();
        }
    };
    Child program;
    const Cleanup cleanup{program};
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    dialog_answers(home, write_image(home, BoxCase::NotARom));
    const fs::path log = home / "program.log";
    program = launch(PONDPANIC_SOURCE_DIR,
                     user_env(home, {{"SDL_AUDIODRIVER", "dummy"}, {"PATH", (home / "bin").string()}}),
                     {PONDPANIC_PROGRAM}, log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    Found window;
    std::vector<Band> entries;
    ASSERT_TRUE(wait_for_launcher(desktop, program, deadline, window, entries)) << read_file(log);
    ASSERT_EQ(entries.size(), 5u);
    const auto row_y = [&](const Band& b) { return window.rect.y + (b.top + b.bottom) / 2; };
    desktop.click(window.rect.x + window.rect.w / 2, row_y(entries.front()));  // "Load ROM"

    Found box;
    ASSERT_TRUE(program.waitFor(deadline, [&] {
        for (const Found& f : desktop.windows_titled(program_title)) {
            if (f.program || !f.viewable || f.rect.w < 50 || f.rect.h < 30) continue;
            box = f;
            return true;
        }
        return false;
    })) << "no box came up\n" << read_file(log);
    pid_t box_pid = 0;
    for (const auto& [pid, command] : children_of(program.pid()))
        if (command.rfind("pondpanic_erro", 0) == 0) box_pid = pid;
    ASSERT_GT(box_pid, 0) << "the box program is no child of the program";

    // "Exit", where the box leaves it uncovered.
    const int exit_y = row_y(entries.back());
    int exit_x = -1;
    for (int x = window.rect.x + window.rect.w / 2; x > window.rect.x + window.rect.w / 4 && exit_x < 0; x -= 8)
        if (!inside({x, exit_y, 1, 1}, box.rect)) exit_x = x;
    ASSERT_GE(exit_x, 0) << "the box covers \"Exit\"";

    ASSERT_EQ(::kill(program.pid(), SIGSTOP), 0);
    ASSERT_TRUE(program.waitFor(deadline, [&] { return all_threads_stopped(program.pid()); })) << "the program was not held";
    desktop.click(exit_x, exit_y);  // made for the box
    request_close(desktop.display(), box.window);
    const bool box_ended = program.waitFor(deadline, [&] { return process_state(box_pid) == 'Z'; });
    ASSERT_EQ(::kill(program.pid(), SIGCONT), 0);
    ASSERT_TRUE(box_ended) << "the box program did not end\n" << read_file(log);

    // The program has found the box closed and read the window's input since.
    ASSERT_TRUE(program_caught_up(desktop, program, window, entries[2], deadline))
        << "the press made for the box was acted on after it closed\n"
        << read_file(log);
    EXPECT_FALSE(program.exited()) << read_file(log);
    EXPECT_TRUE(box_program_reaped(program.pid()));

    // The next click on "Exit" ends the program.
    desktop.click(exit_x, exit_y);
    ASSERT_TRUE(program.wait_until(deadline)) << "a click made after the box closed was not acted on\n" << read_file(log);
    ASSERT_TRUE(WIFEXITED(program.status())) << "ended by signal " << WTERMSIG(program.status());
    EXPECT_EQ(WEXITSTATUS(program.status()), 0) << read_file(log);
}

// --- While a file dialog is up -------------------------------------------------------------------

// The noise a dialog program writes on a desktop without a session bus (as zenity does): it
// belongs in the program's log of helper programs, not in the terminal.
constexpr const char* dialog_noise = "(zenity:4242): dconf-WARNING **: failed to commit changes to dconf";

// A stand-in for zenity: it records its arguments and its start, writes noise, says it is up and
// waits for the answer the test gives it (on a FIFO that the test holds open, so that it ends
// with the test, whatever happens); "cancel" cancels, a path is chosen. Its pid is in "pid".
class DialogStandIn {
public:
    explicit DialogStandIn(const fs::path& home) : home_(home) {
        const fs::path up = home / "dialog-up", answer = home / "dialog-answer";
        ::mkfifo(up.c_str(), 0600);
        ::mkfifo(answer.c_str(), 0600);
        up_fd_ = ::open(up.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        answer_fd_ = ::open(answer.c_str(), O_RDWR | O_CLOEXEC);
        std::ofstream(home / "bin" / "zenity")
            << "#!/bin/sh\n"
            << "echo $$ > '" << (home / "dialog-pid").string() << "'\n"
            << "echo started >> '" << (home / "dialog-starts").string() << "'\n"
            << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (home / "dialog-args").string() << "'\n"
            << "i=0; while [ $i -lt 40 ]; do echo '" << dialog_noise << "' >&2; i=$((i+1)); done\n"
            << "echo up > '" << up.string() << "'\n"
            << "read -r a < '" << answer.string() << "'\n"
            << "[ \"$a\" = cancel ] && exit 1\n"
            << "echo \"$a\"\n";
        fs::permissions(home / "bin" / "zenity", fs::perms::owner_all);
    }
    ~DialogStandIn() {
        ::close(up_fd_);
        ::close(answer_fd_);
    }
    // True once it said it is up; false when `deadline` passed first.
    bool wait_until_up(std::chrono::steady_clock::time_point deadline) {
        std::string got;
        while (got.find("up\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{up_fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[16];
            const ssize_t n = ::read(up_fd_, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    void answer(const std::string& line) { [[maybe_unused]] const ssize_t n = ::write(answer_fd_, (line + "\n").data(), line.size() + 1); }
    pid_t pid() const {
        pid_t p = 0;
        std::ifstream(home_ / "dialog-pid") >> p;
        return p;
    }
    int starts() const {
        std::ifstream in(home_ / "dialog-starts");
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
    // Its "--width=" and "--height=" values, -1 where one is missing.
    std::pair<int, int> size() const {
        std::pair<int, int> wh{-1, -1};
        std::ifstream in(home_ / "dialog-args");
        for (std::string a; std::getline(in, a);) {
            if (a.rfind("--width=", 0) == 0) wh.first = std::stoi(a.substr(8));
            if (a.rfind("--height=", 0) == 0) wh.second = std::stoi(a.substr(9));
        }
        return wh;
    }

private:
    fs::path home_;
    int up_fd_ = -1, answer_fd_ = -1;
};

// Whether `rect` of the screen shows `colour` (0xRRGGBB) all over.
bool shows_only(Desktop& desktop, const Rect& rect, std::uint32_t colour) {
    Rect visible;
    const std::vector<std::uint32_t> px = desktop.pixels(rect, &visible);
    return !px.empty() && std::all_of(px.begin(), px.end(), [&](std::uint32_t p) { return p == colour; });
}

enum class DialogEnd {
    Cancelled,          // the dialog is cancelled, then the window closed
    CloseWindow,        // the window's close button, while the dialog is up
    AltF4,              // Alt+F4 to the window manager, while the dialog is up
    TerminationSignal,  // SIGTERM, while the dialog is up
};

// The window-mode key pressed on the program's window while the dialog is up.
enum class ModeKey { NoKey, F11, AltReturn };

struct DialogUpCase {
    const char* name;
    bool window_manager;
    DialogEnd end;
    ModeKey mode_key;
};
std::ostream& operator<<(std::ostream& os, const DialogUpCase& c) { return os << c.name; }

class DialogUp : public ::testing::TestWithParam<DialogUpCase> {
protected:
    void SetUp() override { fs::create_directories(home / "bin"); }
    void TearDown() override {
        program.stop();
        window_manager.stop();
    }
    const tarvo::testing::TempFolder home_folder{"pondpanic-dialog"};
    const fs::path home = home_folder.path();
    const TakenOrphans orphans;  // what a failed case leaves is ended at its end
    Child program, window_manager;
};

// While the dialog of "Load ROM" is up the program's window goes on being drawn (uncovered, it
// shows the launcher again, not what covered it), and what is done in the window is not acted on
// (a click on "Exit", keys, F11 or Alt+Return: the window stays a window, and the settings file
// does not take full screen); the dialog fits the screen. Closing the window or a termination
// signal ends the program at once, and the dialog with it; nothing is left running. The dialog
// program's noise goes to the log in the data folder, not to the terminal.
TEST_P(DialogUp, TheWindowLivesBesideItAndEndsIt) {
    const DialogUpCase& c = GetParam();
    ASSERT_TRUE(orphans.taken()) << orphans.error();
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    if (c.window_manager) {
        ASSERT_TRUE(start_window_manager(desktop, window_manager, home))
            << "openbox did not start:\n" << read_file(home / "openbox.log");
    }
    DialogStandIn dialog(home);
    const fs::path log = home / "program.log";
    program = launch(PONDPANIC_SOURCE_DIR,
                     user_env(home, {{"SDL_AUDIODRIVER", "dummy"},
                                      {"PATH", (home / "bin").string() + ":/usr/bin:/bin"}}),
                     {PONDPANIC_PROGRAM}, log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    Found window;
    std::vector<Band> entries;
    ASSERT_TRUE(wait_for_launcher(desktop, program, deadline, window, entries)) << read_file(log);
    auto press = [&](const Band& entry) {
        desktop.click(window.rect.x + window.rect.w / 2, window.rect.y + (entry.top + entry.bottom) / 2);
    };
    press(entries.front());  // "Load ROM"
    ASSERT_TRUE(dialog.wait_until_up(deadline)) << "the dialog did not come up\n" << read_file(log);
    const pid_t dialog_pid = dialog.pid();
    ASSERT_GT(dialog_pid, 0);

    // The dialog fits the screen, with room for its frame.
    const Rect screen = desktop.screen();
    const auto [dialog_w, dialog_h] = dialog.size();
    EXPECT_GT(dialog_w, 0) << "no width given";
    EXPECT_GT(dialog_h, 0) << "no height given";
    EXPECT_LE(dialog_w + 64, screen.w) << dialog_w << "x" << dialog_h << " on " << screen.w << "x" << screen.h;
    EXPECT_LE(dialog_h + 64, screen.h) << dialog_w << "x" << dialog_h << " on " << screen.w << "x" << screen.h;

    // What is done in the window meanwhile is meant for the dialog: "Exit" pressed, "Load ROM"
    // pressed again, keys.
    press(entries.back());
    press(entries.front());
    desktop.key(XK_Down);
    desktop.key(XK_Return);
    if (c.mode_key == ModeKey::F11) desktop.key(XK_F11);
    if (c.mode_key == ModeKey::AltReturn) desktop.key(XK_Return, true);
    const fs::path graphics = home / "data" / "PondPanicTarvoed" / "graphics.json";
    // The window mode the window shows and the settings file: a window, as at the start.
    const auto still_a_window = [&](const char* when) {
        EXPECT_EQ(read_file(graphics).find("Fullscreen"), std::string::npos)
            << when << ": a key pressed while the dialog was up switched to full screen\n"
            << read_file(graphics);
        for (const Found& f : desktop.windows_titled(program_title)) {
            if (!f.program || !f.viewable) continue;
            const Rect screen = desktop.screen();
            EXPECT_FALSE(f.rect.w == screen.w && f.rect.h == screen.h)
                << when << ": the window covers the screen, over the dialog";
        }
    };

    // Then something covers the window and goes again (as the dialog does when the window is
    // raised over it, and back): the window shows the launcher again. The program has then read
    // what was done before (the window's events come in order), while the dialog is up.
    constexpr std::uint32_t cover_colour = 0xFF00FF;
    {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = cover_colour;
        const Window cover = XCreateWindow(desktop.display(), DefaultRootWindow(desktop.display()), window.rect.x,
                                           window.rect.y, static_cast<unsigned>(window.rect.w),
                                           static_cast<unsigned>(window.rect.h), 0, CopyFromParent, InputOutput,
                                           CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(desktop.display(), cover);
        XSync(desktop.display(), False);
        ASSERT_TRUE(program.waitFor(deadline, [&] { return shows_only(desktop, {window.rect.x, window.rect.y, 64, 64}, cover_colour); }))
            << "the cover was not drawn";
        XDestroyWindow(desktop.display(), cover);
        XSync(desktop.display(), False);
    }
    // The five entries' captions, the pressed one in its focus colour.
    std::size_t rows = 0;
    EXPECT_TRUE(program.waitFor(deadline, [&] {
        Rect visible;
        const std::vector<std::uint32_t> px = desktop.pixels(window.rect, &visible);
        rows = px.empty() ? 0 : light_bands(px, visible, true).size();
        return rows == 5;
    })) << "the window was not drawn again while the dialog is up (" << rows << " rows of captions)\n"
        << read_file(log);
    still_a_window("while the dialog is up");
    if (c.end == DialogEnd::Cancelled) {
        dialog.answer("cancel");
        // The program has read the window's input since (and drew after it): the click on "Exit"
        // made beside the dialog, read before, would have ended it had it been kept for later.
        EXPECT_TRUE(program_caught_up(desktop, program, window, entries[2], deadline))
            << "the program does not take the window's input after the dialog\n"
            << read_file(log);
        EXPECT_FALSE(program.exited()) << "what was done beside the dialog was acted on\n" << read_file(log);
        still_a_window("after the dialog");
        EXPECT_EQ(dialog.starts(), 1) << "a second dialog was opened behind the first";
        request_close(desktop.display(), window.window);
    } else if (c.end == DialogEnd::CloseWindow) {
        request_close(desktop.display(), window.window);
    } else if (c.end == DialogEnd::AltF4) {
        // The window manager closes the window it holds active: the program's, given the focus
        // here (the clicks beside the dialog need not have left it there on a loaded machine).
        // First the manager handles those clicks, so that none moves the focus after this; then
        // the keys wait until the manager itself names the window active, not only the X server:
        // a key it took before it handled the focus change would close nothing.
        ASSERT_TRUE(desktop.window_manager_caught_up(deadline)) << "the window manager did not answer";
        XSetInputFocus(desktop.display(), window.window, RevertToParent, CurrentTime);
        XSync(desktop.display(), False);
        ASSERT_TRUE(program.waitFor(deadline, [&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(desktop.display(), &focus, &revert);
            return focus == window.window && desktop.active_window() == window.window;
        })) << "the program's window did not get the focus (the window manager names 0x" << std::hex
            << desktop.active_window() << " active)";
        desktop.key(XK_F4, true);
    } else {
        ::kill(program.pid(), SIGTERM);
    }
    // Ends at once: not held until the dialog is answered (it never is).
    const bool ended = program.wait_until(deadline);
    const std::string output = read_file(log);
    ASSERT_TRUE(ended) << "the program did not end while its dialog was up\n" << output;
    EXPECT_EQ(output.find(shutdown_hang), std::string::npos) << output;
    ASSERT_TRUE(WIFEXITED(program.status())) << "ended by signal " << WTERMSIG(program.status()) << "\n" << output;
    EXPECT_EQ(WEXITSTATUS(program.status()), 0) << output;
    EXPECT_EQ(dialog.starts(), 1) << "a second dialog was opened behind the first";
    // Nothing is left: the dialog program was ended and reaped.
    std::vector<pid_t> left = orphans.come();
    std::erase(left, window_manager.pid());
    EXPECT_EQ(left, std::vector<pid_t>{}) << "left:" << named_processes(left);
    EXPECT_EQ(::kill(dialog_pid, 0), -1) << "the dialog program is left running";

    // The terminal has the program's own lines only; the dialog's noise is in the data folder.
    EXPECT_EQ(output.find("dconf-WARNING"), std::string::npos) << output;
    const std::string children = read_file(home / "data" / "PondPanicTarvoed" / "child-programs.log");
    EXPECT_NE(children.find(dialog_noise), std::string::npos) << children;
    EXPECT_NE(children.find((home / "bin" / "zenity").string() + " --file-selection"), std::string::npos) << children;
}

INSTANTIATE_TEST_SUITE_P(Desktop, DialogUp,
                         ::testing::Values(DialogUpCase{"CancelledWithoutWindowManager", false, DialogEnd::Cancelled,
                                                        ModeKey::F11},
                                           DialogUpCase{"CloseWindowWithWindowManager", true, DialogEnd::CloseWindow,
                                                        ModeKey::NoKey},
                                           DialogUpCase{"AltF4WithWindowManager", true, DialogEnd::AltF4, ModeKey::NoKey},
                                           DialogUpCase{"TerminationSignalWithoutWindowManager", false,
                                                        DialogEnd::TerminationSignal, ModeKey::AltReturn}),
                         [](const ::testing::TestParamInfo<DialogUpCase>& info) { return std::string(info.param.name); });

// A dialog program that fails is told in one line that names it and the log of helper programs;
// what it wrote is in that log, not in the terminal.
TEST(DialogProgram, AFailureIsOneLineNamingItAndTheLog) {
    const tarvo::testing::TempFolder home_folder{"pondpanic-dialogfail"};
    const fs::path& home = home_folder.path();
    fs::create_directories(home / "bin");
    std::ofstream(home / "bin" / "zenity") << "#!/bin/sh\ni=0; while [ $i -lt 40 ]; do echo '" << dialog_noise
                                           << "' >&2; i=$((i+1)); done\nexit 3\n";
    fs::permissions(home / "bin" / "zenity", fs::perms::owner_all);
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    const fs::path log = home / "program.log";
    Child program = launch(PONDPANIC_SOURCE_DIR,
                           user_env(home, {{"SDL_AUDIODRIVER", "dummy"},
                                            {"PATH", (home / "bin").string() + ":/usr/bin:/bin"}}),
                           {PONDPANIC_PROGRAM, "--window", "1280x720"}, log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    Found window;
    std::vector<Band> entries;
    ASSERT_TRUE(wait_for_launcher(desktop, program, deadline, window, entries)) << read_file(log);
    desktop.click(window.rect.x + window.rect.w / 2, window.rect.y + (entries.front().top + entries.front().bottom) / 2);
    const fs::path children = home / "data" / "PondPanicTarvoed" / "child-programs.log";
    const std::string line = "[WARN] File dialog failed: zenity ended with status 3 (its output is in " + children.string() + ")\n";
    EXPECT_TRUE(program.waitFor(deadline, [&] { return read_file(log).find(line) != std::string::npos; }))
        << "no line naming the dialog program and the log\n"
        << read_file(log);
    request_close(desktop.display(), window.window);
    EXPECT_TRUE(program.wait_until(deadline)) << read_file(log);
    const std::string output = read_file(log);
    EXPECT_EQ(output.find("dconf-WARNING"), std::string::npos) << output;
    EXPECT_NE(read_file(children).find(dialog_noise), std::string::npos) << read_file(children);
    program.stop();
}

// --- Choices the settings show as unavailable ----------------------------------------------------

// Where the graphics tab's parts lie in a window of the program's size: the same UI built in this
// process, laid out with the program's fonts and drawn by the CPU rasteriser.
struct GraphicsLayout {
    struct Point {
        int x = 0, y = 0;
    };
    Point graphics_tab, resolution_auto, msaa_none, msaa_4x, ds_2x, ds_4x, aspect_original, apply;
    Rect graphics_tab_box, msaa_note;
};

using pondpanictest::CpuBackend;

GraphicsLayout lay_out_graphics_tab(const fs::path& data, int width, int height) {
    GraphicsLayout out;
    const fs::path was = fs::current_path();
    // The program's fonts and style sheet, beside it.
    fs::current_path(fs::path(PONDPANIC_PROGRAM).parent_path());
    tarvoui::config::reset_registry();
    tarvoui::reset_launcher();
    tarvoinput::testing::reset_input_state();
    tarvo::set_config_path(data);
    pondpanic::services::set_program_name(program_title);
    pondpanic::services::set_program_id("PondPanicTarvoed");
    pondpanic::services::set_default_font("DejaVu Sans", "DejaVuSans.ttf");
    pondpanic::services::set_bold_font("DejaVuSans-Bold.ttf");
    for (const tarvo::GameEntry& entry : pondpanic::game_entries()) tarvo::register_game(entry);
    tarvo::mods::initialize_mods();
    pondpanic::set_up_configuration();
    pondpanic::services::load_controls();
    tarvoui::set_launcher_init_callback(pondpanic::build_launcher_page);
    pondpanic::services::connect_ui();
    tarvoui::set_render_backend_factory([](void*, void*) { return std::make_unique<CpuBackend>(); });
    tarvoui::ui_init(nullptr, nullptr);
    // Lavapipe has no programmable sample positions: the program shows MSAA as unavailable.
    tarvoui::config::update_msaa_support(false, 2);
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) tarvoui::ui_frame(nullptr, {nullptr, width, height});
    };
    frames(2);
    tarvoui::hide_all_contexts();
    tarvoui::config::open_tab("graphics");
    tarvoui::config::open();
    frames(3);
    auto centre = [](const tarvoui::Element* e) {
        const auto at = e->base()->absolute_offset();
        const auto size = e->base()->box().size;
        return GraphicsLayout::Point{int(at.x + size.x / 2), int(at.y + size.y / 2)};
    };
    tarvoui::TabbedModal* modal = tarvoui::config::get_modal();
    const tarvoui::Element* tab = modal->get_tab_set()->get_tabs().at(2);
    out.graphics_tab = centre(tab);
    {
        const auto at = tab->base()->absolute_offset();
        const auto size = tab->base()->box().size;
        out.graphics_tab_box = {int(at.x), int(at.y), int(size.x), int(size.y)};
    }
    std::vector<tarvoui::Element*> todo{modal->get_body()};
    while (!todo.empty()) {
        tarvoui::Element* e = todo.back();
        todo.pop_back();
        for (tarvoui::Element* c : e->get_children()) todo.push_back(c);
        if (auto* page = dynamic_cast<tarvoui::ConfigPageOptionsMenu*>(e)) out.apply = centre(page->get_apply_button());
        auto* row = dynamic_cast<tarvoui::ConfigOptionEnum*>(e);
        if (row == nullptr) continue;
        const auto& options = row->get_radio()->get_options();
        if (row->get_option_id() == "res_option") out.resolution_auto = centre(options.at(2));
        if (row->get_option_id() == "ds_option") {
            out.ds_2x = centre(options.at(1));
            out.ds_4x = centre(options.at(2));
        }
        if (row->get_option_id() == "ar_option") out.aspect_original = centre(options.at(0));
        if (row->get_option_id() == "msaa_option") {
            out.msaa_none = centre(options.at(0));
            out.msaa_4x = centre(options.at(2));
            const auto at = row->get_error_label()->base()->absolute_offset();
            const auto size = row->get_error_label()->base()->box().size;
            out.msaa_note = {int(at.x), int(at.y), int(size.x), int(size.y)};
        }
    }
    tarvoui::ui_shutdown();
    tarvo::mods::close_mods();
    tarvoui::config::reset_registry();
    tarvoinput::testing::reset_input_state();
    fs::current_path(was);
    return out;
}

enum class Reach { Click, Keys };

struct UnavailableCase {
    const char* name;
    Reach how;
};
std::ostream& operator<<(std::ostream& os, const UnavailableCase& c) { return os << c.name; }

class UnavailableChoice : public ::testing::TestWithParam<UnavailableCase> {
protected:
    void TearDown() override { program.stop(); }
    const tarvo::testing::TempFolder home_folder{"pondpanic-unavailable"};
    const fs::path home = home_folder.path();
    Child program;
};

// In the running program, "MS Anti-Aliasing" (unavailable without sample positions on lavapipe)
// and "Downsampling Quality" (unavailable at "Auto" resolution) take no click and no key: after
// one allowed change and "Apply", graphics.json holds their old values.
TEST_P(UnavailableChoice, IsNotAppliedInTheRunningProgram) {
    constexpr int width = 1280, height = 720;
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    const GraphicsLayout at = lay_out_graphics_tab(home / "layout", width, height);
    const fs::path log = home / "program.log";
    program = launch(fs::path(PONDPANIC_SOURCE_DIR),
                     user_env(home, {{"SDL_AUDIODRIVER", "dummy"}}),
                     {PONDPANIC_PROGRAM, "--window", std::to_string(width) + "x" + std::to_string(height)}, log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    Found window;
    std::vector<Band> entries;
    ASSERT_TRUE(wait_for_launcher(desktop, program, deadline, window, entries)) << read_file(log);
    ASSERT_EQ(window.rect.w, width);
    auto click = [&](GraphicsLayout::Point p) { desktop.click(window.rect.x + p.x, window.rect.y + p.y); };
    // "Settings"; the settings page is drawn once the launcher's entries are gone and the
    // Graphics tab's caption is where the layout puts it. Then the tab takes one click.
    desktop.click(window.rect.x + window.rect.w / 2, window.rect.y + (entries[2].top + entries[2].bottom) / 2);
    Rect visible;
    // An unselected tab's caption is white at 60 % over the page.
    auto caption_in = [&](const Rect& r) {
        const std::vector<std::uint32_t> px = desktop.pixels({window.rect.x + r.x, window.rect.y + r.y, r.w, r.h}, &visible);
        return std::count_if(px.begin(), px.end(), [](std::uint32_t p) {
            return (p >> 16 & 0xFF) > 120 && (p >> 8 & 0xFF) > 120 && (p & 0xFF) > 120;
        });
    };
    ASSERT_TRUE(program.waitFor(deadline, [&] {
        const std::vector<std::uint32_t> px = desktop.pixels(window.rect, &visible);
        if (px.empty()) return false;
        const std::vector<Band> rows = light_bands(px, visible);
        const bool launcher_gone = rows.size() != entries.size() ||
                                   !std::equal(rows.begin(), rows.end(), entries.begin(), [](const Band& a, const Band& b) {
                                       return a.top == b.top && a.bottom == b.bottom;
                                   });
        return launcher_gone && caption_in(at.graphics_tab_box) > 20;
    })) << "the settings page did not come up\n"
        << read_file(log);
    click(at.graphics_tab);
    // The graphics tab is up once the blue note under MSAA is drawn.
    ASSERT_TRUE(program.waitFor(deadline, [&] {
        const std::vector<std::uint32_t> px = desktop.pixels(
            {window.rect.x + at.msaa_note.x, window.rect.y + at.msaa_note.y, at.msaa_note.w, at.msaa_note.h}, &visible);
        return std::count_if(px.begin(), px.end(), [](std::uint32_t p) {
                   return (p & 0xFF) > 150 && (p >> 16 & 0xFF) < 100;
               }) > 20;
    })) << "the graphics tab with its MSAA note did not come up after one click on it\n"
        << read_file(log);

    if (GetParam().how == Reach::Click) {
        for (const GraphicsLayout::Point p : {at.msaa_4x, at.msaa_none, at.ds_2x, at.ds_4x}) click(p);
    } else {
        // The pointer rests on "Auto"; the keys walk down over the unavailable rows and press.
        XTestFakeMotionEvent(desktop.display(), -1, window.rect.x + at.resolution_auto.x,
                             window.rect.y + at.resolution_auto.y, 0);
        XFlush(desktop.display());
        for (KeySym k : {XK_Left, XK_Down, XK_Right, XK_Return, XK_Down, XK_Down, XK_Down, XK_Right, XK_Return})
            desktop.key(k);
    }
    // One change that is allowed, then Apply: the file is written once the program took both.
    click(at.aspect_original);
    click(at.apply);
    const fs::path file = home / "data" / "PondPanicTarvoed" / "graphics.json";
    ASSERT_TRUE(program.waitFor(deadline, [&] {
        return read_file(file).find("\"ar_option\": \"Original\"") != std::string::npos;
    })) << "Apply did not write the allowed change\n"
        << read_file(file) << read_file(log);
    const std::string stored = read_file(file);
    EXPECT_NE(stored.find("\"msaa_option\": \"MSAA2X\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"ds_option\": 0"), std::string::npos) << stored;
}

INSTANTIATE_TEST_SUITE_P(Desktop, UnavailableChoice,
                         ::testing::Values(UnavailableCase{"Click", Reach::Click}, UnavailableCase{"Keys", Reach::Keys}),
                         [](const ::testing::TestParamInfo<UnavailableCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
