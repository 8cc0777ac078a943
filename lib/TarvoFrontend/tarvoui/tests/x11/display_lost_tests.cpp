// The UI's cursor and clipboard once the display is lost: no call goes into the window system
// (another thread's call on a broken connection may wait for good). The loss is made as a server
// that ends makes it, on a connection of the test's own that the platform watches; the window's
// own connection goes on working, so a call made on it shows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "tarvoui/system_interface.hpp"
#include "window_system_support.hpp"

namespace windowsystemtest {
// Breaks a connection of its own, which the platform watches: its next read finds the server
// gone. Answers what failed, or empty.
std::string lose_the_display();
}  // namespace windowsystemtest

namespace {

using windowsystemtest::lose_the_display;

struct LostCase {
    const char* name;
    // Makes the call once the display is lost; answers whether it reached the window system, as
    // SDL's state on the working connection shows.
    bool (*reached)(tarvoui::SystemInterface_SDL&);
};
std::ostream& operator<<(std::ostream& os, const LostCase& c) { return os << c.name; }

class OnceTheDisplayIsLost : public windowsystemtest::WindowSystemTest,
                             public ::testing::WithParamInterface<LostCase> {};

TEST_P(OnceTheDisplayIsLost, NoCallGoesIntoTheWindowSystem) {
    tarvoui::SystemInterface_SDL system;
    SDL_SetCursor(SDL_GetDefaultCursor());
    ASSERT_EQ(SDL_SetClipboardText("before"), 0) << SDL_GetError();
    const std::string failed = lose_the_display();
    ASSERT_TRUE(failed.empty()) << failed;
    ASSERT_TRUE(tarvo::platform::display_connection_lost()) << "the broken connection was not noticed";
    EXPECT_FALSE(GetParam().reached(system)) << GetParam().name << " went into the window system after the loss";
}

INSTANTIATE_TEST_SUITE_P(
    UI, OnceTheDisplayIsLost,
    ::testing::Values(LostCase{"CursorChange",
                               [](tarvoui::SystemInterface_SDL& s) {
                                   SDL_Cursor* const before = SDL_GetCursor();
                                   s.set_mouse_cursor("pointer");
                                   s.apply_pending_cursor();  // the next frame
                                   return SDL_GetCursor() != before;
                               }},
                      LostCase{"Copy",
                               [](tarvoui::SystemInterface_SDL& s) {
                                   s.set_clipboard_text("copied");
                                   char* now = SDL_GetClipboardText();
                                   const bool copied = now != nullptr && std::string(now) == "copied";
                                   SDL_free(now);
                                   return copied;
                               }},
                      LostCase{"Paste",
                               [](tarvoui::SystemInterface_SDL& s) {
                                   std::string text;
                                   s.get_clipboard_text(text);
                                   return !text.empty();
                               }}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

}  // namespace
