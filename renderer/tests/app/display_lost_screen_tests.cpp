// The present thread once the display is lost (a program of its own: the loss is for good in the
// process). The loss is made as a server that ends makes it, on a connection of the test's own
// that the platform watches; the window's own connection goes on working, so a frame the present
// thread would still send shows on the window.
#include <sys/socket.h>

#include "present_screen_fixture.hpp"
#include "tarvo/platform/display.hpp"

namespace {

using presentscreentest::PresentOnScreen;
using presentscreentest::Rgb;

TEST_F(PresentOnScreen, OnceTheDisplayIsLostNoFrameIsPresented) {
    showFramebuffer(std::uint16_t((31u << 11) | 1u));  // red
    presentUntil(320, 240, {255, 0, 0});
    const std::uint64_t presented = app->presentQueue->framesPresented.load();

    Display* own = XOpenDisplay(nullptr);
    ASSERT_NE(own, nullptr) << "the test's X server does not answer";
    tarvo::platform::watch_display_connection(own, [] {});
    ASSERT_EQ(::shutdown(ConnectionNumber(own), SHUT_RD), 0);
    // The answer never comes: the read finds the connection closed. Made as the program makes its
    // calls into the window system, so that the call is left where the break is found (Xlib
    // would go on to release its lock a second time).
    EXPECT_FALSE(tarvo::platform::call_into_display([](void* d) { XSync(static_cast<Display*>(d), False); }, own))
        << "the broken connection's call returned as if nothing had happened";
    XCloseDisplay(own);
    ASSERT_TRUE(tarvo::platform::display_connection_lost());

    showFramebuffer(std::uint16_t((31u << 6) | 1u));  // green
    app->updateScreen();
    app->presentQueue->waitForPresentId(app->lastPresentId);
    app->presentQueue->sync();
    EXPECT_EQ(app->presentQueue->framesPresented.load(), presented) << "a frame was presented after the display was lost";
    const Rgb kept = pixel(320, 240);
    EXPECT_NEAR(kept.r, 255, 3) << "a frame reached the window after the display was lost";
    EXPECT_NEAR(kept.g, 0, 3) << "a frame reached the window after the display was lost";
}

}  // namespace
