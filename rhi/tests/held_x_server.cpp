// Keeps one client on the test X server while a window test binary runs. An X server resets when
// its last client leaves, and while it resets it turns new clients away (SDL's x11 driver then
// fails with "x11 not available"). CTest runs each test in a process of its own, on a server of
// its own; run whole, each test closes its windows and SDL's connection and the next one opens
// them again at once, so without a client between them it may meet the server mid-reset. The
// connection is held from before the first test to after the last, on the server DISPLAY names,
// where the tests use SDL's x11 driver (SDL_VIDEODRIVER unset or x11); with another driver
// (dummy) no server is needed and none is held.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace {

class HeldXServer final : public ::testing::Environment {
public:
    void SetUp() override {
        const char *driver = std::getenv("SDL_VIDEODRIVER");
        if (driver != nullptr && *driver != '\0' && std::strcmp(driver, "x11") != 0) return;
        const char *name = std::getenv("DISPLAY");
        ASSERT_TRUE(name != nullptr && *name != '\0')
            << "these tests draw to a window on an X server, and DISPLAY names none";
        display_ = XOpenDisplay(name);
        ASSERT_NE(display_, nullptr) << "the X server DISPLAY names (" << name << ") does not answer";
    }
    void TearDown() override {
        if (display_ != nullptr) XCloseDisplay(display_);
        display_ = nullptr;
    }

private:
    Display *display_ = nullptr;
};

// GoogleTest owns the environment from here on; its SetUp runs before the first test.
[[maybe_unused]] ::testing::Environment *const held = ::testing::AddGlobalTestEnvironment(new HeldXServer);

}  // namespace
