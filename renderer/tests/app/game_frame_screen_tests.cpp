// A game frame from console RAM to the screen: display lists written into console RAM as the
// game writes them, a graphics task handed to the OS layer (its Gfx Thread runs the renderer
// context), the video mode and framebuffer set through the VI calls, and the picture read from
// the X server's own screen image (Xvfb's -fbdir file, an XWD image) and compared with a
// reference computed here. The renderer draws on lavapipe with the validation layer on.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <xxhash.h>

#include "display_list_builder.hpp"
#include "game_frame_fixture.hpp"
#include "ostrel/events.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/renderer_context.hpp"
#include "present_waits.hpp"
#include "qx64/app/application.hpp"
#include "qx64/app/qx64_context.hpp"
#include "qx64/gbi.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/rsp_registry.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/platform/platform.hpp"
#include "vulkan_test_support.hpp"

namespace {

using namespace qx64test;
using gameframetest::ScreenServer;
using gameframetest::XwdImage;
using gameframetest::readXwd;
using gameframetest::registerMicrocode;

constexpr int WindowWidth = 640, WindowHeight = 480;
constexpr std::uint32_t Width = 320, Height = 240;

// Console addresses (physical) of what the frame uses.
constexpr std::uint32_t List = 0x10000, Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000;
constexpr std::uint32_t Task = 0x50000, Mode = 0x60000;
constexpr std::uint32_t ColorImage = 0x100000;

// The picture: a fill, then a triangle shaded from red to green to blue.
constexpr std::uint16_t FillPixel = (4u << 11) | (8u << 6) | (16u << 1) | 1u;
const ScreenPoint Triangle[3] = {{32, 200, {1, 0, 0}}, {288, 200, {0, 1, 0}}, {160, 32, {0, 0, 1}}};

// The console memory of the frame, built in a small image and copied into console RAM.
std::vector<std::uint8_t> buildFrameMemory() {
    std::vector<std::uint8_t> image(0x80000);
    ConsoleMemoryBuilder memory(image);
    gameframetest::writeTriangleScene(memory, Mtx, Vp, Verts, Triangle);
    const std::vector<Cmd> cmds =
        joined({f3d::clearedImage(ColorImage, Width, Height, (std::uint32_t(FillPixel) << 16) | FillPixel),
                {rdp::setCombine(rdp::ShadeOnly), f3d::setGeometryMode(0x4u | 0x200u)},
                f3d::loadScene(Mtx, Vp, Verts, 3),
                {f3d::triangle(0, 1, 2), rdp::fullSync(), f3d::end()}});
    memory.list(List, cmds);
    gameframetest::writeGfxTask(memory, Task, List, cmds.size());
    gameframetest::writeNtscMode(memory, Mode);
    return image;
}

// Barycentric weights of a point in the triangle (all non-negative inside).
std::array<float, 3> barycentric(float px, float py) {
    const ScreenPoint &a = Triangle[0], &b = Triangle[1], &c = Triangle[2];
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    const float w0 = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
    const float w1 = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
    return {w0, w1, 1.0f - w0 - w1};
}

SDL_Window* g_window = nullptr;

std::atomic<tarvoui::renderer::QX64Context*> g_context{nullptr};

std::unique_ptr<ostrel::renderer::RendererContext> makeContext(std::uint8_t* rdram, ostrel::WindowHandle window,
                                                               bool developerMode) {
    tarvoui::renderer::setContextStartupFlag(true);
    std::unique_ptr<ostrel::renderer::RendererContext> context =
        tarvoui::renderer::createQX64Context(rdram, window, 1, developerMode);
    g_context.store(dynamic_cast<tarvoui::renderer::QX64Context*>(context.get()));
    return context;
}

class GameFrameOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(varne::testing::installValidation()) << "run with the validation layer enabled";
        varne::testing::validationLog().reset();
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        g_window = SDL_CreateWindow("game frame", 0, 0, WindowWidth, WindowHeight, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(g_window, nullptr) << SDL_GetError();
        gameframetest::resetOsLayer();
        ostrel::renderer::set_callbacks({&makeContext, nullptr});
        ostrel::set_rsp_callbacks({[] {}, [](std::uint8_t*, const tarvo::OSTask*) { return true; }});
        ostrel::set_events_callbacks({});
    }
    void TearDown() override {
        gameframetest::endGameFrameRun(started, g_window, server);
        g_context.store(nullptr);
    }

    // Pixels of the window (at the screen's origin) that match the reference, of those compared.
    struct Comparison {
        std::uint32_t compared = 0, matched = 0, triangle = 0;
        std::string firstMisses;
    };
    Comparison compare(const XwdImage& screen) {
        Comparison c;
        const float fill[3] = {float((FillPixel >> 11) & 31) / 31.0f, float((FillPixel >> 6) & 31) / 31.0f,
                               float((FillPixel >> 1) & 31) / 31.0f};
        for (int y = 0; y < WindowHeight; y += 2) {
            for (int x = 0; x < WindowWidth; x += 2) {
                // Window pixels to console pixels: the 320 x 240 picture fills the 4:3 window.
                const float px = (x + 0.5f) * float(Width) / WindowWidth, py = (y + 0.5f) * float(Height) / WindowHeight;
                if (px < 2 || py < 2 || px > Width - 2 || py > Height - 4) continue;  // picture edges
                const auto w = barycentric(px, py);
                const float minWeight = std::min({w[0], w[1], w[2]});
                if (std::fabs(minWeight) < 0.03f) continue;  // edges fall either way
                float expected[3] = {fill[0], fill[1], fill[2]};
                if (minWeight > 0) {
                    ++c.triangle;
                    for (int k = 0; k < 3; ++k)
                        expected[k] = w[0] * Triangle[0].rgb[k] + w[1] * Triangle[1].rgb[k] + w[2] * Triangle[2].rgb[k];
                }
                const std::uint32_t got = screen.at(std::uint32_t(x), std::uint32_t(y));
                const int rgb[3] = {int((got >> 16) & 255), int((got >> 8) & 255), int(got & 255)};
                bool ok = true;
                for (int k = 0; k < 3; ++k) ok = ok && std::abs(rgb[k] - int(std::lround(expected[k] * 255))) <= 16;
                ++c.compared;
                if (ok) {
                    ++c.matched;
                } else if (c.firstMisses.size() < 600) {
                    char line[160];
                    std::snprintf(line, sizeof(line), "(%d, %d) is %d,%d,%d, expected %.0f,%.0f,%.0f\n", x, y, rgb[0],
                                  rgb[1], rgb[2], expected[0] * 255, expected[1] * 255, expected[2] * 255);
                    c.firstMisses += line;
                }
            }
        }
        return c;
    }

    ScreenServer server;
    tarvo::kit::testing::ConsoleRam ram;
    bool started = false;
};

TEST_F(GameFrameOnScreen, DisplayListsSentThroughTheGfxThreadAreSeenInTheWindow) {
    const std::vector<std::uint8_t> image = buildFrameMemory();
    registerMicrocode(image);
    if (HasFatalFailure()) return;
    std::memcpy(ram.rdram(), image.data(), image.size());

    // As the game starts: its video mode and first framebuffer, then the event threads.
    tarvo::game_status.store(tarvo::game_status_start);
    ostrel::osViSetMode(ram, tarvo::rdram_base_vram | Mode);
    ostrel::osViSwapBuffer(ram, tarvo::rdram_base_vram | ColorImage);
    ostrel::init_events(ram, ostrel::WindowHandle{g_window, std::uint32_t(tarvo::platform::current_thread_id())});
    started = true;

    tarvoui::renderer::QX64Context* context = g_context.load();
    ASSERT_NE(context, nullptr) << "the renderer's context was not made";
    QX64::Application* app = context->application();
    ASSERT_NE(app, nullptr);

    // Frames, each its graphics task and the same framebuffer shown, until the window shows it:
    // each read follows a present after the frame's task (the X server may still be drawing an
    // earlier one). The deadline only guards against a renderer that stopped presenting.
    std::string error;
    std::optional<XwdImage> screen;
    Comparison last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        ostrel::submit_rsp_task(ram, tarvo::rdram_base_vram | Task);
        ostrel::osViSwapBuffer(ram, tarvo::rdram_base_vram | ColorImage);
        ASSERT_TRUE(presentwaits::waitForNextPresent(*app->presentQueue, deadline)) << "no present came";
        screen = readXwd(server.screenFile(), error);
        ASSERT_TRUE(screen.has_value()) << error;
        ASSERT_GE(screen->width, std::uint32_t(WindowWidth));
        ASSERT_GE(screen->height, std::uint32_t(WindowHeight));
        last = compare(*screen);
        if (last.compared > 0 && last.matched * 100 >= last.compared * 97) break;
    }
    // QX64_SCREEN_PPM=file keeps the captured screen for a look.
    if (const char* keep = std::getenv("QX64_SCREEN_PPM"); keep != nullptr && screen.has_value()) {
        std::ofstream out(keep, std::ios::binary);
        out << "P6\n" << screen->width << " " << screen->height << "\n255\n";
        for (std::uint32_t v : screen->rgb) out.put(char((v >> 16) & 255)).put(char((v >> 8) & 255)).put(char(v & 255));
    }
    RecordProperty("matched", std::to_string(last.matched) + " of " + std::to_string(last.compared));
    EXPECT_GT(last.triangle, 10000u);
    EXPECT_GT(last.compared, 60000u);
    EXPECT_GE(last.matched * 100, last.compared * 97) << last.matched << " of " << last.compared << " match\n"
                                                       << last.firstMisses;
}

}  // namespace
