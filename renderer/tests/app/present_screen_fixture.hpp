#pragma once
// A window under Xvfb with the application set up on it (lavapipe with the validation layer; any
// validation error fails the test), a 320x240 framebuffer in console RAM for the VI to show, and
// the window's pixels read back from the X server.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "qx64/app/application.hpp"
#include "app_test_console.hpp"
#include "validated_window.hpp"
#include "vulkan_test_support.hpp"

namespace presentscreentest {
constexpr QX64::Application::SetupResult SetUpWell = QX64::Application::SetupResult::Success;
}  // namespace presentscreentest

// Last: Xlib's macros (Success...) would clash with the names above.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace presentscreentest {

using QX64::Application;
using qx64apptest::Console;
using qx64apptest::noFile;

struct Rgb {
    int r = -1, g = -1, b = -1;
};

constexpr std::uint32_t FramebufferAddress = 0x100000;

// The pixel at (x, y) of the window as the X server holds it.
inline Rgb windowPixel(SDL_Window* window, int x, int y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return {};
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

class PresentOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        validatedwindow::open("present test", window);
        if (HasFatalFailure()) return;
        Application::Core core = console.core();
        core.window = window;
        app = std::make_unique<Application>(core, noFile());
        ASSERT_EQ(app->setup(0), SetUpWell);
    }
    void TearDown() override {
        if (app) app->end();
        app.reset();
        validatedwindow::close(window);
    }

    // A 320x240 16-bit picture at FramebufferAddress, every pixel `pixel` (RGBA 5551).
    void showFramebuffer(std::uint16_t pixel) {
        for (std::uint32_t a = FramebufferAddress - 0x1000; a < FramebufferAddress + 320 * 242 * 2; a += 2)
            std::memcpy(&console.ram[a], &pixel, 2);
        console.showFramebuffer16(FramebufferAddress, 320);
    }
    // Hands the VI to the renderer until `wanted` is on screen at (x, y), each round waiting for
    // its present to complete (a present may reach the window before the X server has mapped
    // it); a minute guards a hang.
    Rgb presentUntil(int x, int y, const Rgb& wanted) {
        Rgb last;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            app->updateScreen();
            app->presentQueue->waitForPresentId(app->lastPresentId);
            app->presentQueue->sync();
            last = pixel(x, y);
            if (std::abs(last.r - wanted.r) <= 3 && std::abs(last.g - wanted.g) <= 3 && std::abs(last.b - wanted.b) <= 3)
                break;
        }
        return last;
    }
    Rgb pixel(int x, int y) { return windowPixel(window, x, y); }

    Console console;
    SDL_Window* window = nullptr;
    std::unique_ptr<Application> app;
};

}  // namespace presentscreentest
