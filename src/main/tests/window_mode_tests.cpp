// Window mode switched while the program runs, as a player does it: F11, Alt+Return, the Graphics
// tab's "Window Mode" and "Apply", or that choice left unapplied and F11, typed and clicked into
// the real program on a desktop
// with and without a window manager. After every switch the window's state is read from the X
// server (its size against the screen's, and the window manager's full-screen state) and the
// settings file is read from the data folder: both must show the mode the player chose.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>

#include "desktop_support.hpp"

namespace {

using namespace desktoptest;
namespace fs = std::filesystem;

// Apply: the Graphics tab's choice, then "Apply". PickThenF11: the choice, left unapplied, then F11.
enum class Toggle { F11, AltReturn, Apply, PickThenF11 };

struct ModeCase {
    const char* name;
    bool window_manager;
    bool start_fullscreen;  // the mode stored before the program starts
    Toggle how;
};
std::ostream& operator<<(std::ostream& os, const ModeCase& c) { return os << c.name; }

// What the X server shows of the program's window.
struct Shown {
    bool found = false;
    bool covers = false;     // the window has exactly the screen's place and size
    bool wm_state = false;   // the window manager's full-screen state is set
    Found window;
};

Shown shown(Desktop& desktop) {
    Shown s;
    for (const Found& f : desktop.windows_titled(program_title)) {
        if (!f.program || !f.viewable) continue;
        s.found = true;
        s.window = f;
        const Rect screen = desktop.screen();
        s.covers = f.rect.x == screen.x && f.rect.y == screen.y && f.rect.w == screen.w && f.rect.h == screen.h;
        s.wm_state = desktop.has_fullscreen_state(f.window);
        break;
    }
    return s;
}

// Full screen as the player sees it: the window covers the screen (and, under a window manager,
// is in its full-screen state); windowed: neither.
bool shows(const Shown& s, bool fullscreen, bool window_manager) {
    if (!s.found) return false;
    if (fullscreen) return s.covers && (!window_manager || s.wm_state);
    return !s.covers && !s.wm_state;
}

std::string describe(const Shown& s) {
    if (!s.found) return "no window";
    std::ostringstream out;
    out << s.window.rect.w << "x" << s.window.rect.h << "+" << s.window.rect.x << "+" << s.window.rect.y
        << (s.wm_state ? " with" : " without") << " the full-screen state";
    return out.str();
}

// "Windowed", "Fullscreen", or what else the file holds.
std::string stored_mode(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return "(no file)";
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc.contains("wm_option") || !doc["wm_option"].is_string()) return "(no wm_option)";
    return doc["wm_option"].get<std::string>();
}

// Where the settings dialog's parts are on the screen, read from its picture.
struct Page {
    int graphics_x = 0, graphics_y = 0;  // the "Graphics" tab
    int windowed_x = 0, fullscreen_x = 0, mode_y = 0;  // the "Window Mode" choices (Graphics tab)
    bool has_mode_row = false;
};

// The dialog's tab row (its first row of text: General, Controls, Graphics, Sound, Mods and two
// icons) and, on the Graphics tab, the choices of its fourth option (Window Mode).
std::optional<Page> read_page(Desktop& desktop, const Found& window) {
    Rect v;
    const std::vector<std::uint32_t> px = desktop.pixels(window.rect, &v);
    if (px.empty()) return std::nullopt;
    // Rows a few pixels apart are one row (a note's two lines beside its choices); a selected
    // choice's underline, further down, is a line of its own and is dropped below.
    const int merge = 2, tab_gap = std::max(4, v.w / 80), choice_gap = std::max(4, v.w / 128);
    // The options' rows fill the dialog's left half (the hovered option's description the right).
    std::vector<Band> rows = text_rows(px, v, 0, v.w / 2, 0, v.h * 85 / 100, merge);
    // The active tab's indicator and the choices' underlines are lines, not text.
    std::erase_if(rows, [&](const Band& b) { return b.bottom - b.top < std::max(4, v.h / 100); });
    if (rows.empty()) return std::nullopt;
    const std::vector<Span> tabs = words(px, v, rows[0], 0, v.w, tab_gap);
    if (tabs.size() < 5 || rows[0].top > v.h / 5) return std::nullopt;
    // Drawn for this size: the dialog's close icon ends the row near the window's right edge
    // (a picture left from before a switch has it elsewhere, or cut off).
    if (tabs.back().right < v.w * 9 / 10) return std::nullopt;
    Page page;
    page.graphics_x = v.x + (tabs[2].left + tabs[2].right) / 2;
    page.graphics_y = v.y + (rows[0].top + rows[0].bottom) / 2;
    // Resolution, Downsampling Quality, Aspect Ratio, Window Mode: each a title (its text taller
    // than the choices') over a row of choices (a note beside them can join the two).
    // The Graphics tab shows seven options (the General tab four), each a title over a row of
    // choices: Resolution, Downsampling Quality, Aspect Ratio, then Window Mode.
    if (rows.size() >= 15) {
        const Band& row = rows[8];
        const std::vector<Span> choices = words(px, v, row, 0, v.w / 2, choice_gap);
        if (choices.size() == 2) {
            page.has_mode_row = true;
            page.windowed_x = v.x + (choices[0].left + choices[0].right) / 2;
            page.fullscreen_x = v.x + (choices[1].left + choices[1].right) / 2;
            page.mode_y = v.y + (row.top + row.bottom) / 2;
        }
    }
    return page;
}

// Near-white: the text of an enabled button (a focused one pulses in orange, lit or not).
bool white(std::uint32_t p) { return int(p >> 16 & 0xFF) > 200 && int(p >> 8 & 0xFF) > 200 && int(p & 0xFF) > 200; }

// The "Apply" button at the dialog's bottom right, once it is lit (a change is pending).
std::optional<std::pair<int, int>> lit_apply_button(Desktop& desktop, const Found& window) {
    Rect v;
    const std::vector<std::uint32_t> px = desktop.pixels(window.rect, &v);
    if (px.empty()) return std::nullopt;
    int left = v.w, right = -1, top = v.h, bottom = -1;
    for (int y = v.h * 8 / 10; y < v.h; ++y)
        for (int x = v.w * 8 / 10; x < v.w; ++x)
            if (white(px[static_cast<std::size_t>(y * v.w + x)])) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return std::nullopt;
    return std::make_pair(v.x + (left + right) / 2, v.y + (top + bottom) / 2);
}

class WindowMode : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override { fs::create_directories(home / "bin"); }
    void TearDown() override {
        program.stop();
        window_manager.stop();
    }
    const tarvo::testing::TempFolder home_folder{"pondpanic-window-mode"};
    const fs::path home = home_folder.path();
    const fs::path settings = home / "data" / "PondPanicTarvoed" / "graphics.json";
    Child program, window_manager;
};

TEST_P(WindowMode, WindowAndSettingsFileFollowEverySwitch) {
    const ModeCase& c = GetParam();
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    if (c.window_manager) {
        ASSERT_TRUE(start_window_manager(desktop, window_manager, home))
            << "openbox did not start:\n" << read_file(home / "openbox.log");
    }
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << nlohmann::json{{"wm_option", c.start_fullscreen ? "Fullscreen" : "Windowed"}}.dump();

    const fs::path log = home / "program.log";
    program = launch(PONDPANIC_SOURCE_DIR,
                     user_env(home, {{"SDL_AUDIODRIVER", "dummy"},
                                      {"PATH", (home / "bin").string() + ":/usr/bin:/bin"}}),
                     {PONDPANIC_PROGRAM}, log);
    // Guards against a hang only: every wait below ends as soon as its event is seen.
    const auto guard = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(90); };
    Found window;
    std::vector<Band> entries;
    ASSERT_TRUE(wait_for_launcher(desktop, program, guard(), window, entries)) << "the launcher was not drawn\n"
                                                                              << read_file(log);

    bool fullscreen = c.start_fullscreen;
    Shown now;
    const auto expect_mode = [&](const char* when) {
        const bool seen = program.waitFor(guard(), [&] {
            now = shown(desktop);
            return shows(now, fullscreen, c.window_manager) && stored_mode(settings) == (fullscreen ? "Fullscreen" : "Windowed");
        });
        EXPECT_TRUE(seen) << when << ": wanted " << (fullscreen ? "full screen" : "a window") << ", the window is "
                          << describe(now) << " on a " << desktop.screen().w << "x" << desktop.screen().h
                          << " screen, the file holds " << stored_mode(settings) << "\n"
                          << read_file(log);
        return seen;
    };
    ASSERT_TRUE(expect_mode("at start"));
    window = now.window;

    if (c.how == Toggle::Apply || c.how == Toggle::PickThenF11) {
        // Settings, then the Graphics tab.
        const Band settings_entry = entries[2];
        desktop.click(window.rect.x + window.rect.w / 2, window.rect.y + (settings_entry.top + settings_entry.bottom) / 2);
        std::optional<Page> page;
        ASSERT_TRUE(program.waitFor(guard(), [&] { return (page = read_page(desktop, shown(desktop).window)).has_value(); }))
            << "the settings dialog did not come up\n"
            << read_file(log);
        desktop.click(page->graphics_x, page->graphics_y);
    }

    // Three switches: to the other mode, back, and to the other mode again.
    for (int round = 0; round < 3; ++round) {
        fullscreen = !fullscreen;
        switch (c.how) {
            case Toggle::F11: desktop.key(XK_F11); break;
            case Toggle::AltReturn: desktop.key(XK_Return, true); break;
            case Toggle::Apply:
            case Toggle::PickThenF11: {
                // The window manager has done with the last switch (the window's place and
                // size are its last word) before the page is read and clicked.
                if (c.window_manager) {
                    ASSERT_TRUE(desktop.window_manager_caught_up(guard())) << "the window manager did not answer";
                }
                std::optional<Page> page;
                ASSERT_TRUE(program.waitFor(guard(), [&] {
                    page = read_page(desktop, shown(desktop).window);
                    return page.has_value() && page->has_mode_row;
                })) << "the Graphics tab's Window Mode was not found\n"
                    << read_file(log);
                desktop.click(fullscreen ? page->fullscreen_x : page->windowed_x, page->mode_y);
                std::optional<std::pair<int, int>> apply;
                ASSERT_TRUE(program.waitFor(guard(), [&] {
                    return (apply = lit_apply_button(desktop, shown(desktop).window)).has_value();
                })) << "\"Apply\" did not light up after the choice\n" << read_file(log);
                // F11 switches from the mode the window is in, whatever waits to be applied.
                if (c.how == Toggle::PickThenF11) desktop.key(XK_F11);
                else desktop.click(apply->first, apply->second);
                break;
            }
        }
        if (!expect_mode(("switch " + std::to_string(round + 1)).c_str())) break;
    }
    EXPECT_EQ(read_file(log).find("could not"), std::string::npos) << read_file(log);
}

const ModeCase mode_cases[] = {
    {"F11FromWindowedWithWindowManager", true, false, Toggle::F11},
    {"F11FromFullscreenWithWindowManager", true, true, Toggle::F11},
    {"F11FromWindowedWithoutWindowManager", false, false, Toggle::F11},
    {"F11FromFullscreenWithoutWindowManager", false, true, Toggle::F11},
    {"AltReturnFromWindowedWithWindowManager", true, false, Toggle::AltReturn},
    {"AltReturnFromFullscreenWithWindowManager", true, true, Toggle::AltReturn},
    {"AltReturnFromWindowedWithoutWindowManager", false, false, Toggle::AltReturn},
    {"AltReturnFromFullscreenWithoutWindowManager", false, true, Toggle::AltReturn},
    {"ApplyFromWindowedWithWindowManager", true, false, Toggle::Apply},
    {"ApplyFromFullscreenWithWindowManager", true, true, Toggle::Apply},
    {"ApplyFromWindowedWithoutWindowManager", false, false, Toggle::Apply},
    {"ApplyFromFullscreenWithoutWindowManager", false, true, Toggle::Apply},
    {"PickThenF11FromWindowedWithWindowManager", true, false, Toggle::PickThenF11},
    {"PickThenF11FromWindowedWithoutWindowManager", false, false, Toggle::PickThenF11},
};

INSTANTIATE_TEST_SUITE_P(Desktop, WindowMode, ::testing::ValuesIn(mode_cases),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

}  // namespace
