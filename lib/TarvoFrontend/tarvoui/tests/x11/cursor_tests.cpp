// The UI's cursor and clipboard on a real X server, while another thread is inside the window
// system: the calls never wait for it (the UI's thread holds a lock the event pump may wait for,
// while the pump holds the display-calls lock), and a cursor change is not lost, it is made at
// the next frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "tarvoui/system_interface.hpp"
#include "window_system_support.hpp"

namespace {

using windowsystemtest::BusyWindowSystem;
using windowsystemtest::returns_while_busy;

class Cursor : public windowsystemtest::WindowSystemTest {};

TEST_F(Cursor, AChangeMetWhileTheWindowSystemIsBusyIsMadeAtTheNextFrame) {
    tarvoui::SystemInterface_SDL system;
    system.set_mouse_cursor("arrow");
    SDL_Cursor* const arrow = SDL_GetCursor();
    system.set_mouse_cursor("pointer");
    SDL_Cursor* const pointer = SDL_GetCursor();
    ASSERT_NE(pointer, arrow) << "the pointer cursor is not set on a free window system";
    system.set_mouse_cursor("text");
    SDL_Cursor* const text = SDL_GetCursor();
    ASSERT_NE(text, pointer);

    BusyWindowSystem busy;
    system.set_mouse_cursor("pointer");  // the hover moved onto a button while the pump was inside
    system.apply_pending_cursor();       // a frame while it still is: nothing can be made yet
    EXPECT_EQ(SDL_GetCursor(), text);
    busy.release();
    system.apply_pending_cursor();  // the next frame
    EXPECT_EQ(SDL_GetCursor(), pointer) << "the cursor stays at the one the pointer left";
    system.apply_pending_cursor();  // made once: nothing further is set
    EXPECT_EQ(SDL_GetCursor(), pointer);
}

// Each of the UI's calls into the window system returns at once while the event pump is inside
// it, never waiting for the pump to leave.
struct BusyCase {
    const char* name;
    void (*call)(tarvoui::SystemInterface_SDL&);
};
std::ostream& operator<<(std::ostream& os, const BusyCase& c) { return os << c.name; }

class WhileTheWindowSystemIsBusy : public Cursor, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(WhileTheWindowSystemIsBusy, TheCallReturnsWithoutWaitingForIt) {
    tarvoui::SystemInterface_SDL system;
    system.set_mouse_cursor("arrow");
    BusyWindowSystem busy;
    EXPECT_TRUE(returns_while_busy(busy, [&] { GetParam().call(system); }))
        << GetParam().name << " waits for the display-calls lock while another thread holds it";
}

INSTANTIATE_TEST_SUITE_P(
    UI, WhileTheWindowSystemIsBusy,
    ::testing::Values(BusyCase{"CursorChange", [](tarvoui::SystemInterface_SDL& s) { s.set_mouse_cursor("pointer"); }},
                      BusyCase{"Copy", [](tarvoui::SystemInterface_SDL& s) { s.set_clipboard_text("copied"); }},
                      BusyCase{"Paste",
                               [](tarvoui::SystemInterface_SDL& s) {
                                   std::string text;
                                   s.get_clipboard_text(text);
                               }}),
    [](const ::testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

}  // namespace
