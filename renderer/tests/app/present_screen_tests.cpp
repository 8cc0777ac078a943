// The present thread on a real window under Xvfb: the framebuffer the VI shows reaches the
// screen, a hidden picture is a black frame, and a resized window gets a swap chain of its new
// size.
#include "present_screen_fixture.hpp"

namespace {

using presentscreentest::PresentOnScreen;
using presentscreentest::Rgb;

TEST_F(PresentOnScreen, TheShownFramebufferReachesTheWindow) {
    // Red 31, green 8, blue 0: 255, 66, 0 on screen.
    showFramebuffer(std::uint16_t((31u << 11) | (8u << 6) | 1u));
    const Rgb centre = presentUntil(320, 240, {255, 66, 0});
    EXPECT_NEAR(centre.r, 255, 3);
    EXPECT_NEAR(centre.g, 66, 3);
    EXPECT_NEAR(centre.b, 0, 3);
    EXPECT_GT(app->presentQueue->framesPresented.load(), 0u);
    // The 4:3 picture fills the 4:3 window: its corners show it too.
    const Rgb corner = pixel(2, 2);
    EXPECT_NEAR(corner.r, 255, 3);

    // A frame the game changes in RAM is shown changed.
    showFramebuffer(std::uint16_t((0u << 11) | (0u << 6) | (31u << 1) | 1u));
    const Rgb blue = presentUntil(320, 240, {0, 0, 255});
    EXPECT_NEAR(blue.b, 255, 3);
    EXPECT_NEAR(blue.r, 0, 3);
}

TEST_F(PresentOnScreen, AHiddenPictureIsABlackFrame) {
    showFramebuffer(std::uint16_t(0xFFFF));
    presentUntil(320, 240, {255, 255, 255});
    console.vi[0] = 0;  // blank
    const Rgb black = presentUntil(320, 240, {0, 0, 0});
    EXPECT_EQ(black.r, 0);
    EXPECT_EQ(black.g, 0);
    EXPECT_EQ(black.b, 0);
}

TEST_F(PresentOnScreen, AResizedWindowGetsASwapChainOfItsSize) {
    showFramebuffer(std::uint16_t(0xFFFF));
    presentUntil(320, 240, {255, 255, 255});
    SDL_SetWindowSize(window, 400, 300);
    SDL_PumpEvents();
    bool resized = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!resized && std::chrono::steady_clock::now() < deadline) {
        console.vi[1] ^= 0x280;  // a new VI state each round: a new present
        app->updateScreen();
        app->presentQueue->waitForPresentId(app->lastPresentId);
        std::lock_guard lock(app->sharedState->configurationMutex);
        resized = app->sharedState->swapChainWidth == 400 && app->sharedState->swapChainHeight == 300;
    }
    EXPECT_TRUE(resized);
}

}  // namespace
