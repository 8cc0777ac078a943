// The present thread on a real window under Xvfb: the framebuffer the VI shows reaches the
// screen, a hidden picture is a black frame, and a resized window gets a swap chain of its new
// size.
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "display_list_builder.hpp"
#include "present_screen_fixture.hpp"
#include "tarvo/platform/display.hpp"

namespace {

using presentscreentest::FramebufferAddress;
using presentscreentest::PresentOnScreen;
using presentscreentest::Rgb;
namespace rdp = qx64test::rdp;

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
    // A minute guards a hang only: each round ends on its present, and a loaded machine may take
    // many rounds before the window's new size reaches the swap chain.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!resized && std::chrono::steady_clock::now() < deadline) {
        console.vi[1] ^= 0x280;  // a new VI state each round: a new present
        app->updateScreen();
        app->presentQueue->waitForPresentId(app->lastPresentId);
        std::lock_guard lock(app->sharedState->configurationMutex);
        resized = app->sharedState->swapChainWidth == 400 && app->sharedState->swapChainHeight == 300;
    }
    EXPECT_TRUE(resized);
}

// Whether a thread of this process sleeps waiting for the lock at `address`, as /proc shows its
// system call: futex (x86-64: 202) on that address.
bool aThreadWaitsFor(const void* address) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "syscall");
        std::string call, first;
        if (in >> call >> first && call == "202" &&
            std::stoull(first, nullptr, 16) == reinterpret_cast<std::uintptr_t>(address))
            return true;
    }
    return false;
}

// While the event pump is inside the window system (it holds the platform's display-calls lock),
// the present thread does not go into it: the new frame waits, the window keeps the old one, and
// the frame is shown once the pump leaves.
TEST_F(PresentOnScreen, AFrameWaitsWhileTheEventPumpIsInsideTheWindowSystem) {
    showFramebuffer(std::uint16_t((31u << 11) | 1u));  // red
    presentUntil(320, 240, {255, 0, 0});

    std::mutex mutex;
    std::condition_variable changed;
    const void* lock = nullptr;
    bool leave = false;
    std::thread pump([&] {
        std::unique_lock<std::mutex> calls = tarvo::platform::lock_display_calls();
        std::unique_lock<std::mutex> state(mutex);
        lock = calls.mutex();
        changed.notify_all();
        changed.wait(state, [&] { return leave; });
    });
    {
        std::unique_lock<std::mutex> state(mutex);
        changed.wait(state, [&] { return lock != nullptr; });
    }
    const std::uint64_t presented = app->presentQueue->framesPresented.load();
    showFramebuffer(std::uint16_t((31u << 6) | 1u));  // green
    app->updateScreen();
    // Until the present thread is seen waiting for the lock, or the frame was presented; a minute
    // guards a hang only.
    bool waiting = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(waiting = aThreadWaitsFor(lock)) && app->presentQueue->framesPresented.load() == presented &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(waiting) << "the present thread did not wait for the display-calls lock";
    EXPECT_EQ(app->presentQueue->framesPresented.load(), presented)
        << "a frame was presented while the event pump was inside the window system";
    const Rgb kept = pixel(320, 240);
    EXPECT_NEAR(kept.g, 0, 3) << "the new frame reached the window while the event pump was inside the window system";
    {
        std::lock_guard<std::mutex> state(mutex);
        leave = true;
    }
    changed.notify_all();
    pump.join();
    const Rgb shown = presentUntil(320, 240, {0, 255, 0});
    EXPECT_NEAR(shown.g, 255, 3) << "the frame was not shown once the pump left";
}

// The game's CPU code redraws the top rows of the shown picture, then the next display list
// draws only another framebuffer: the screen shows the CPU's rows over what the GPU drew. Much
// rewritten, the GPU's picture is given up and the screen shows console RAM; a few rows go into
// the picture's render target.
struct CPURewrite {
    const char* name;
    std::uint32_t rows;  // of 240, from the top
};

// Display lists of raw RDP commands drawn into the 320 x 240 pictures the VI shows.
class DrawnOnScreen : public PresentOnScreen {
protected:
    static constexpr std::uint32_t Width = 320, Height = 240;
    static constexpr std::uint32_t ListAddress = 0x1000;

    // One display list: fills the 320 x 240 16-bit image at `address` with `pixel`, full sync.
    void gpuFill(std::uint16_t pixel, std::uint32_t address) {
        qx64test::ConsoleMemoryBuilder memory(console.ram);
        const std::uint32_t end =
            memory.list(ListAddress, {rdp::colorImage16(Width, address), rdp::scissor(Width, Height),
                                      {qx64test::op(0xEF) | (3u << 20), 0},  // fill cycle
                                      rdp::fillColor((std::uint32_t(pixel) << 16) | pixel),
                                      rdp::fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4), rdp::fullSync()});
        app->processDisplayLists(console.ram.data(), ListAddress, end, false);
    }
};

class CPURewriteOnScreen : public DrawnOnScreen, public ::testing::WithParamInterface<CPURewrite> {};

TEST_P(CPURewriteOnScreen, IsShownWhenTheNextListDrawsAnotherFramebuffer) {
    constexpr std::uint16_t Black = 1, Red = (31u << 11) | 1u, Blue = (31u << 1) | 1u, Green = (31u << 6) | 1u;
    constexpr std::uint32_t Other = 0x300000;
    const std::uint32_t rows = GetParam().rows;
    showFramebuffer(Black);
    console.vi[1] = FramebufferAddress + Width * 2;  // the origin names the picture's second line
    // The 320 x 240 picture fills the 640 x 480 window: console row y is screen rows 2y, 2y + 1.
    // Two GPU frames: the first one's targets go when the window's size reaches the renderer.
    for (int frame = 0; frame < 2; ++frame) {
        gpuFill(Red, FramebufferAddress);
        const Rgb gpu = presentUntil(320, 240, {255, 0, 0});
        ASSERT_EQ(gpu.r, 255) << "the GPU's frame is not on screen";
    }

    qx64test::ConsoleMemoryBuilder memory(console.ram);
    for (std::uint32_t y = 0; y < rows; ++y)
        for (std::uint32_t x = 0; x < Width; ++x) memory.u16(FramebufferAddress + (y * Width + x) * 2, Blue);
    gpuFill(Green, Other);
    const Rgb cpu = presentUntil(320, int(rows), {0, 0, 255});
    EXPECT_EQ(cpu.r, 0);
    EXPECT_EQ(cpu.g, 0);
    EXPECT_EQ(cpu.b, 255) << "the CPU's rows";
    for (const int x : {2, 320, 637}) {
        const Rgb below = pixel(x, int(rows + Height));
        EXPECT_EQ(below.r, 255) << "the GPU's rows at x " << x;
        EXPECT_EQ(below.g, 0);
        EXPECT_EQ(below.b, 0);
        const Rgb top = pixel(x, 8);
        EXPECT_EQ(top.b, 255) << "the CPU's top rows at x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Rewrites, CPURewriteOnScreen,
                         ::testing::Values(CPURewrite{"HalfThePicture", 120}, CPURewrite{"AFewRows", 24}),
                         [](const ::testing::TestParamInfo<CPURewrite>& info) { return std::string(info.param.name); });

// The developer's RAM view shows console RAM, the GPU's frame as it was read back and then what
// the CPU drew over it.
TEST_F(DrawnOnScreen, TheRAMViewShowsConsoleRAM) {
    constexpr std::uint16_t Black = 1, Red = (31u << 11) | 1u, Blue = (31u << 1) | 1u;
    showFramebuffer(Black);
    console.vi[1] = FramebufferAddress + Width * 2;  // the origin names the picture's second line
    app->presentQueue->showRAMFramebuffer = true;
    gpuFill(Red, FramebufferAddress);
    const Rgb gpu = presentUntil(320, 240, {255, 0, 0});
    EXPECT_EQ(gpu.r, 255);
    EXPECT_EQ(gpu.b, 0);
    qx64test::ConsoleMemoryBuilder memory(console.ram);
    for (std::uint32_t y = 0; y < Height / 2; ++y)
        for (std::uint32_t x = 0; x < Width; ++x) memory.u16(FramebufferAddress + (y * Width + x) * 2, Blue);
    const Rgb cpu = presentUntil(320, 120, {0, 0, 255});
    EXPECT_EQ(cpu.b, 255);
    EXPECT_EQ(cpu.r, 0);
    const Rgb below = pixel(320, 360);
    EXPECT_EQ(below.r, 255);
    EXPECT_EQ(below.b, 0);
}

// Paused from the inspector, the shown picture holds still: the VI turning to another picture,
// or the CPU redrawing the shown one, changes nothing on screen until the game resumes; the
// last frame is still presented at each screen update.
TEST_F(DrawnOnScreen, APausedGameKeepsItsPictureWhateverTheVIShows) {
    constexpr std::uint16_t Black = 1, Red = (31u << 11) | 1u, Blue = (31u << 1) | 1u;
    constexpr std::uint32_t Other = 0x300000;
    showFramebuffer(Black);
    gpuFill(Red, FramebufferAddress);
    ASSERT_EQ(presentUntil(320, 240, {255, 0, 0}).r, 255);
    qx64test::ConsoleMemoryBuilder memory(console.ram);
    for (std::uint32_t a = Other; a < Other + Width * Height * 2; a += 2) memory.u16(a, Blue);

    app->renderingPaused = true;
    const std::uint64_t presentedBefore = app->presentQueue->framesPresented.load();
    for (int update = 0; update < 6; ++update) {
        console.vi[1] = (update & 1) != 0 ? Other : FramebufferAddress;  // the VI alternates
        for (std::uint32_t x = 0; x < Width; ++x) memory.u16(FramebufferAddress + x * 2, Blue);  // the CPU draws
        app->updateScreen();
        app->presentQueue->waitForPresentId(app->lastPresentId);
        app->presentQueue->sync();
        for (const int y : {1, 240}) {
            const Rgb shown = pixel(320, y);
            EXPECT_EQ(shown.r, 255) << "update " << update << ", row " << y;
            EXPECT_EQ(shown.b, 0) << "update " << update << ", row " << y;
        }
    }
    EXPECT_GT(app->presentQueue->framesPresented.load(), presentedBefore) << "the paused frame is still presented";

    app->renderingPaused = false;
    console.vi[1] = Other;
    const Rgb resumed = presentUntil(320, 240, {0, 0, 255});
    EXPECT_EQ(resumed.b, 255);
    EXPECT_EQ(resumed.r, 0);
}

// The VI shows a z-buffer as a picture after a frame drew depth into it: the screen shows the z
// words console RAM holds, as the console's VI would, not the fill that cleared it through the
// colour image (the depth drawn after that lives in the address's depth target).
TEST_F(PresentOnScreen, AZBufferShownAfterDepthWasDrawnShowsItsZWords) {
    constexpr std::uint32_t Width = 320, Height = 240, ListAddress = 0x1000, ZImage = 0x200000;
    constexpr std::uint16_t FarZ = 0xFFFC;
    showFramebuffer(1);
    console.vi[1] = ZImage + Width * 2;  // the origin names the z-buffer's second line
    const auto setOtherModes = [](std::uint32_t high, std::uint32_t low) {
        return qx64test::Cmd{qx64test::op(0xEF) | (high & 0xFFFFFFu), low};
    };
    const auto fixed16 = [](double v) { return std::uint32_t(std::int32_t(std::lround(v * 65536.0))); };
    constexpr std::uint32_t FillCycle = 3u << 20, ZCompare = 0x10, ZUpdate = 0x20;
    // A flat triangle with z (0x09) at depth 0x2000 of 0x7FFF, its vertices at whole pixels:
    // high (40, 20), middle (290, 120), low (60, 220), the major edge on the left.
    const double hx = 40, hy = 20, mx = 290, my = 120, lx = 60, ly = 220;
    const auto y = [](double v) { return std::uint32_t(std::lround(v * 4)) & 0x3FFFu; };
    qx64test::ConsoleMemoryBuilder memory(console.ram);
    const std::uint32_t end = memory.list(
        ListAddress,
        {// The z-buffer cleared as games clear it: a fill through the colour image at its address.
         rdp::colorImage16(Width, ZImage), rdp::scissor(Width, Height), setOtherModes(FillCycle, 0),
         rdp::fillColor((std::uint32_t(FarZ) << 16) | FarZ), rdp::fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4),
         {qx64test::op(0xE7), 0},  // pipe sync
         {qx64test::op(0xFE), ZImage}, rdp::colorImage16(Width, FramebufferAddress), setOtherModes(0, ZCompare | ZUpdate),
         rdp::setCombine(rdp::CombineCycle{15, 15, 31, 3, 7, 7, 7, 3}), rdp::primColor(0xFF0000FFu),
         {qx64test::op(0x09) | (1u << 23) | y(ly), (y(my) << 16) | y(hy)},
         {fixed16(mx), fixed16((lx - mx) / (ly - my))},
         {fixed16(hx), fixed16((lx - hx) / (ly - hy))},
         {fixed16(hx), fixed16((mx - hx) / (my - hy))},
         {fixed16(0x2000), 0},  // z, dz/dx
         {0, 0},                // dz/de, dz/dy
         rdp::fullSync()});
    app->processDisplayLists(console.ram.data(), ListAddress, end, false);
    app->workloadQueue->waitForWorkloadId(app->lastWorkloadId);

    // Screen pixel (2x + 1, 2y + 1) shows console pixel (x, y) of the z-buffer.
    const auto zWord = [&](std::uint32_t x, std::uint32_t yy) {
        return tarvo::rdram_read_u16(console.ram.data(), tarvo::rdram_base_vram | (ZImage + (yy * Width + x) * 2));
    };
    const auto onScreen = [](std::uint16_t word) {
        const auto c8 = [](std::uint32_t c5) { return int(std::lround(c5 * 255.0 / 31.0)); };
        return Rgb{c8(word >> 11), c8((word >> 6) & 31), c8((word >> 1) & 31)};
    };
    const std::uint16_t inside = zWord(120, 120);
    ASSERT_NE(inside, FarZ) << "the triangle's depth did not reach z RAM";
    EXPECT_EQ(zWord(300, 20), FarZ);
    presentUntil(241, 241, onScreen(inside));
    struct Point {
        std::uint32_t x, y;
    };
    for (const Point p : {Point{120, 120}, Point{80, 60}, Point{100, 170}, Point{300, 20}, Point{20, 200}}) {
        const Rgb want = onScreen(zWord(p.x, p.y)), got = pixel(int(2 * p.x + 1), int(2 * p.y + 1));
        EXPECT_NEAR(got.r, want.r, 3) << "console pixel (" << p.x << ", " << p.y << ")";
        EXPECT_NEAR(got.g, want.g, 3) << "console pixel (" << p.x << ", " << p.y << ")";
        EXPECT_NEAR(got.b, want.b, 3) << "console pixel (" << p.x << ", " << p.y << ")";
    }
}

}  // namespace
