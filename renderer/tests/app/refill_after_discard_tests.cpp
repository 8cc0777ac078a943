// The render targets thrown away and made again (a Graphics change, a new window size) between two
// frames of a game: every target the second frame makes anew holds what console RAM holds for its
// framebuffer, wholly, and takes the second frame's draws once. A 32 x 16 framebuffer A is drawn
// by the GPU in the first frame (two halves of different fills); in half of the table's rows a
// frame between the two fills only A's top two rows, so that the rows A's records give a frame are
// fewer than the rows its targets hold. Then, after the discard or without one, the second frame
// - only samples A (a tile load of A copied over a second framebuffer B),
// - samples A after the game's CPU code rewrote a strip of it (in rows that only the first frame
//   drew),
// - blends a rectangle over the middle of A without clearing it (half the prim colour over what
//   A holds), or
// - fills A's top four rows only.
// A's and B's render targets on the workload thread (the pictures the screen shows) and console
// RAM are compared with what the display lists and the CPU wrote, by the console's rules. Each
// row runs with render to RAM on and off. With it off the renderer never writes console RAM: the
// game's RAM then holds A's picture as the console's RDP would have left it (the test writes it),
// and RAM is compared with what the CPU left there.
// A second table: a z image the game's CPU wrote that a quad only compares with, over three
// frames, shown as the console draws it (its depth target takes the z words from RAM).
// Every row has a real window (Xvfb, SDL's x11 driver): its first present sizes the swap chain,
// which discards the targets once; the rows start after that.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <xxhash.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../pixels/microcode_stand_in.hpp"
#include "../pixels/pixel_suite.hpp"
#include "../pixels/target_readback.hpp"
#include "ostrel/renderer_context.hpp"
#include "qx64/app/application.hpp"
#include "qx64/app/present_queue.hpp"
#include "qx64/app/qx64_context.hpp"
#include "qx64/app/render_thread_probe.hpp"
#include "qx64/app/shared_state.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/application_window.hpp"
#include "qx64/gbi.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "qx64/interpreter/framebuffer_store.hpp"
#include "tarvo/kit_testing.hpp"
#include "vulkan_test_support.hpp"

namespace {

using namespace qx64pixels;
using tarvoui::renderer::QX64Context;

// The rows' console RAM, above the microcode stand-in's.
constexpr std::uint32_t CaseBase = 0x200000, CaseSize = 0x10000;
constexpr std::uint32_t W = 32, H = 16;

constexpr std::uint16_t Left = console::rgba16(3, 20, 9, 1), Right = console::rgba16(25, 6, 14, 1);
constexpr std::uint16_t BBack = console::rgba16(1, 1, 30, 1);
constexpr std::uint16_t Strip = console::rgba16(0, 31, 31, 1);
constexpr std::uint16_t Upper = console::rgba16(28, 28, 4, 1);
// The blended rectangle: pixels [8, 24) x [4, 10), half of the prim colour over A.
constexpr std::uint32_t BlendX0 = 8, BlendY0 = 4, BlendX1 = 24, BlendY1 = 10;
constexpr std::uint32_t BlendPrim = console::rgba32(0xF8, 0x08, 0xF0, 0x80);
// The strip the CPU rewrites: pixels [12, 20) x [3, 5), across both halves.
constexpr std::uint32_t StripX0 = 12, StripY0 = 3, StripX1 = 20, StripY1 = 5;
// The top rows the second frame fills.
constexpr std::uint32_t UpperRows = 4;
// What a frame between the two, where the row asks for one, fills: A's top rows.
constexpr std::uint16_t Top = console::rgba16(6, 28, 22, 1);
constexpr std::uint32_t ShortRows = 2;
static_assert(ShortRows <= StripY0, "the CPU's strip lies in rows that only the first frame drew");

// Guards against a renderer that stopped only; every wait ends on the event it waits for.
constexpr auto Guard = std::chrono::seconds(60);

enum class Discard { None, GraphicsChange, WindowSize };
enum class Kind { OnlySampled, TouchedUpByTheCPU, DrawnAgainInPart, RedrawnInItsUpperRows };
// What the frames before the second one drew of A: all of it once, or all of it and then, in a
// frame of its own, only its top rows.
enum class History { DrawnWhole, ShortAfterTall };

std::string nameOf(Discard d) {
    switch (d) {
    case Discard::None: return "NoDiscard";
    case Discard::GraphicsChange: return "GraphicsChange";
    case Discard::WindowSize: return "WindowSize";
    }
    return "?";
}
std::string nameOf(History h) { return h == History::DrawnWhole ? "DrawnWhole" : "ShortAfterTall"; }
std::string nameOf(Kind k) {
    switch (k) {
    case Kind::OnlySampled: return "OnlySampled";
    case Kind::TouchedUpByTheCPU: return "TouchedUpByTheCPU";
    case Kind::DrawnAgainInPart: return "DrawnAgainInPart";
    case Kind::RedrawnInItsUpperRows: return "RedrawnInItsUpperRows";
    }
    return "?";
}

// Counts the workload thread's discards.
class DiscardCounter : public QX64::RenderThreadProbe {
public:
    void targetsDiscarded() override {
        std::lock_guard lock(mutex_);
        ++discards_;
    }
    std::uint32_t discards() {
        std::lock_guard lock(mutex_);
        return discards_;
    }

private:
    std::mutex mutex_;
    std::uint32_t discards_ = 0;
};

// One 16-bit picture, row by row.
using Picture = std::vector<std::uint16_t>;

// The blender on one 5-bit channel of a 16-bit image: the memory colour read as 8 bits, the prim
// colour's alpha as 5 bits, the sum over 32 written back as 5 bits.
std::uint16_t blendOver(std::uint16_t memory) {
    std::uint32_t c5[3];
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t m5 = (memory >> (11 - 5 * i)) & 31u;
        c5[i] = console::blend(console::channel(BlendPrim, i), m5 << 3, BlendPrim & 0xFF) >> 3;
    }
    return console::rgba16(c5[0], c5[1], c5[2], memory & 1u);
}

// A renderer context of its own with a real window, over the test's console RAM.
class WindowedRenderer : public varne::testing::ValidatedTest {
public:
    static void SetUpTestSuite() {
        ram_ = std::make_unique<tarvo::kit::testing::ConsoleRam>();
        installMicrocodeStandIn(ram_->rdram());
    }
    static void TearDownTestSuite() { ram_.reset(); }

protected:
    void TearDown() override {
        if (context_) {
            if (QX64::Application* app = context_->application()) app->sharedState->probe.store(nullptr);
            context_->shutdown();
        }
        context_.reset();
        ValidatedTest::TearDown();
    }

    bool open(bool renderToRAM) {
        ostrel::set_graphics_config(ostrel::renderer::GraphicsConfig{});
        tarvoui::renderer::setContextStartupFlag(renderToRAM);
        context_ = std::make_unique<QX64Context>(ram_->rdram(), ostrel::WindowHandle::none(), 1, false);
        if (!context_->valid()) return false;
        app().sharedState->probe.store(&probe_);
        return true;
    }
    QX64::Application& app() { return *context_->application(); }
    // The case's part of console RAM cleared and the renderer opened, render to RAM as asked;
    // skipped where the row's discard needs a real window and SDL's video driver is dummy.
    void start(Discard discard, bool renderToRAM) {
        std::memset(ram_->rdram() + CaseBase, 0, CaseSize);
        ASSERT_TRUE(open(renderToRAM)) << "the renderer context did not start";
        const char* driver = SDL_GetCurrentVideoDriver();
        if (discard == Discard::WindowSize && (driver == nullptr || std::strcmp(driver, "dummy") == 0))
            GTEST_SKIP() << "a window size change needs a real window; SDL's video driver is dummy";
    }

    // One list: the scene's commands, a full sync and the end, sent as the game's OS hands a
    // graphics task over, and rendered.
    void send(Scene& scene) {
        std::vector<Cmd> cmds = scene.cmds;
        cmds.push_back(gbi::fullSync());
        cmds.push_back(gbi::endList());
        const std::uint32_t list = scene.allocate(std::uint32_t(cmds.size() * 8));
        for (std::size_t i = 0; i < cmds.size(); ++i) {
            scene.u32(list + std::uint32_t(i) * 8, cmds[i].w0);
            scene.u32(list + std::uint32_t(i) * 8 + 4, cmds[i].w1);
        }
        std::array<std::uint32_t, 16> task = graphicsTask(list, std::uint32_t(cmds.size() * 8));
        context_->send_dl(task.data());
        app().workloadQueue->waitForWorkloadId(app().lastWorkloadId);
    }

    // The VI on a 16-bit `image` (320 lines of 640 dots scaled down to it), a screen update and
    // both queues caught up. A new `round` changes a register the picture does not depend on,
    // so that the update is a new present.
    void present(const Image& image, std::uint32_t round = 0) {
        ostrel::ViRegisters& vi = *ostrel::get_vi_registers();
        vi = {};
        vi.status = 2;
        vi.origin = image.address;
        vi.width = image.width;
        vi.burst = round;
        vi.v_sync = 525;
        vi.h_start = (108u << 16) | 748u;
        vi.v_start = (37u << 16) | (37u + 2 * image.height);
        vi.x_scale = image.width * 1024 / 640;
        vi.y_scale = 1024;
        context_->update_screen();
        app().workloadQueue->waitForWorkloadId(app().lastWorkloadId);
        app().presentQueue->waitForPresentId(app().lastPresentId);
        app().presentQueue->sync();
    }

    // The colour target of `image` on the workload thread, each console pixel sampled at its
    // centre as a 16-bit pixel (alpha set); empty when there is no such target or it does not
    // cover the image.
    Picture target(const Image& image) {
        std::string problem;
        Picture picture = readColorTarget(app(), image, problem);
        if (!problem.empty()) ADD_FAILURE() << problem;
        return picture;
    }

    // `got` against `expected`, every pixel; `tolerance` (5-bit steps per channel) where
    // `loose` says so, exact elsewhere. Alpha is compared only when `withAlpha`.
    static void compare(const char* where, const Picture& got, const Picture& expected,
                        const std::function<bool(std::uint32_t, std::uint32_t)>& loose, bool withAlpha) {
        ASSERT_EQ(got.size(), expected.size()) << where << ": no picture of the whole framebuffer";
        std::uint32_t missed = 0;
        std::ostringstream misses;
        std::vector<std::string> map(H, std::string(W, '.'));
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x) {
                const std::uint16_t e = expected[y * W + x], g = got[y * W + x];
                const std::uint32_t tolerance = loose(x, y) ? 1 : 0;
                bool ok = !withAlpha || (e & 1u) == (g & 1u);
                for (int shift : {11, 6, 1}) {
                    const int a = (e >> shift) & 31, b = (g >> shift) & 31;
                    ok = ok && std::uint32_t(std::abs(a - b)) <= tolerance;
                }
                if (ok) continue;
                map[y][x] = 'x';
                if (++missed <= 8) {
                    char line[96];
                    std::snprintf(line, sizeof line, "\n  (%u, %u) is 0x%04X, expected 0x%04X", x, y, g, e);
                    misses << line;
                }
            }
        if (missed != 0) {
            misses << "\n  map ('.' as expected, 'x' not):";
            for (const std::string& line : map) misses << "\n  |" << line << "|";
        }
        EXPECT_EQ(missed, 0u) << where << ": " << missed << " of " << W * H << " pixels differ" << misses.str();
    }

    // The workload thread's framebuffer store has a record of `image`.
    bool knowsFramebuffer(const Image& image) {
        QX64::RendererSharedState& shared = *app().sharedState;
        std::lock_guard lock(shared.framebufferMutex);
        return shared.framebufferStore != nullptr && shared.framebufferStore->manager.find(image.address) != nullptr;
    }

    // A picture in a framebuffer of its own, shown: the first present sizes the swap chain and the
    // next workload takes the discard that asks for; one more of each leaves nothing pending.
    void settle(Scene& scene) {
        using namespace gbi;
        Image settle;
        settle.address = scene.allocate(W * H * 2);
        settle.width = W;
        settle.height = H;
        for (int i = 0; i < 2; ++i) {
            scene.cmds.clear();
            scene.add({colorImage(RGBA, B16, W, settle.address), scissor(0, 0, W * 4, H * 4)});
            scene.clear(settle, (std::uint32_t(BBack) << 16) | BBack);
            send(scene);
            present(settle, std::uint32_t(i));
        }
    }

    // The targets thrown away as the row asks: a Graphics change, or a new window size (presents
    // of `shown` until the swap chain has taken it; the next workload discards).
    void discardTargets(Discard discard, const Image& shown) {
        if (discard == Discard::GraphicsChange) {
            app().updateUserConfiguration(true);
        } else if (discard == Discard::WindowSize) {
            SDL_Window* window = app().window != nullptr ? app().window->sdlWindow : nullptr;
            ASSERT_NE(window, nullptr) << "the renderer has no window of its own";
            int w = 0, h = 0;
            SDL_GetWindowSize(window, &w, &h);
            const auto width = std::uint32_t(w - 96), height = std::uint32_t(h - 64);
            SDL_SetWindowSize(window, int(width), int(height));
            SDL_PumpEvents();
            bool resized = false;
            const auto deadline = std::chrono::steady_clock::now() + Guard;
            for (std::uint32_t round = 3; !resized && std::chrono::steady_clock::now() < deadline; ++round) {
                present(shown, round);
                std::lock_guard lock(app().sharedState->configurationMutex);
                resized = app().sharedState->swapChainWidth == width && app().sharedState->swapChainHeight == height;
            }
            ASSERT_TRUE(resized) << "the swap chain never took the window's new size";
        }
    }

    static Picture ramOf(const Scene& scene, const Image& image) {
        Picture p(std::size_t(image.width) * image.height);
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x) p[y * image.width + x] = scene.read16(image.pixelAddress(x, y));
        return p;
    }

    static std::unique_ptr<tarvo::kit::testing::ConsoleRam> ram_;
    std::unique_ptr<QX64Context> context_;
    DiscardCounter probe_;
};

std::unique_ptr<tarvo::kit::testing::ConsoleRam> WindowedRenderer::ram_;

using Param = std::tuple<Discard, Kind, bool, History>;
class RefillAfterDiscard : public WindowedRenderer, public ::testing::WithParamInterface<Param> {};

TEST_P(RefillAfterDiscard, TheTargetsHoldWhatConsoleRAMHolds) {
    using namespace gbi;
    const auto [discard, kind, renderToRAM, history] = GetParam();
    std::uint8_t* rdram = ram_->rdram();
    ASSERT_NO_FATAL_FAILURE(start(discard, renderToRAM));
    if (IsSkipped()) return;
    Scene scene(rdram, CaseBase, CaseSize);
    settle(scene);

    // The first frame: the GPU draws A's two halves; then, where the row asks for it, a frame
    // fills its top rows only, and the rows below stay as the first frame drew them.
    Picture picture(W * H);
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) picture[y * W + x] = x < 16 ? Left : Right;
    Picture shortened = picture;
    for (std::uint32_t y = 0; y < ShortRows; ++y)
        for (std::uint32_t x = 0; x < W; ++x) shortened[y * W + x] = Top;
    const bool shortAfterTall = history == History::ShortAfterTall;
    scene.cmds.clear();
    const Image a = scene.image(W, H, B16);
    // With render to RAM off, what the console's RDP leaves in A after these frames is in RAM
    // before the first: written between them, it would be a CPU write into A.
    const Picture& written = shortAfterTall ? shortened : picture;
    if (!renderToRAM) {
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x) scene.u16(a.pixelAddress(x, y), written[y * W + x]);
    }
    scene.clear(a, (std::uint32_t(Left) << 16) | Left);
    scene.add({pipeSync(), otherModeHigh(Fill), renderMode(0), fillColor((std::uint32_t(Right) << 16) | Right),
               fillRect(16 * 4, 0, (W - 1) * 4, (H - 1) * 4), pipeSync(), otherModeHigh(OneCycle)});
    send(scene);
    present(a, 2);
    const auto exact = [](std::uint32_t, std::uint32_t) { return false; };
    ASSERT_NO_FATAL_FAILURE(
        compare("A in console RAM after the first frame", ramOf(scene, a), renderToRAM ? picture : written, exact, true));
    ASSERT_NO_FATAL_FAILURE(compare("A's render target after the first frame", target(a), picture, exact, false));
    if (shortAfterTall) {
        scene.cmds.clear();
        scene.add({colorImage(RGBA, B16, W, a.address), scissor(0, 0, W * 4, H * 4), pipeSync(),
                   otherModeHigh(Fill), renderMode(0), fillColor((std::uint32_t(Top) << 16) | Top),
                   fillRect(0, 0, (W - 1) * 4, (ShortRows - 1) * 4), pipeSync(), otherModeHigh(OneCycle)});
        send(scene);
        present(a, 500);
        picture = shortened;
        ASSERT_NO_FATAL_FAILURE(
            compare("A in console RAM after its top rows were filled", ramOf(scene, a), picture, exact, true));
        ASSERT_NO_FATAL_FAILURE(
            compare("A's render target after its top rows were filled", target(a), picture, exact, false));
    }

    // The CPU's strip, in RAM only.
    if (kind == Kind::TouchedUpByTheCPU) {
        for (std::uint32_t y = StripY0; y < StripY1; ++y)
            for (std::uint32_t x = StripX0; x < StripX1; ++x) {
                scene.u16(a.pixelAddress(x, y), Strip);
                picture[y * W + x] = Strip;
            }
    }
    // What console RAM holds of A before the second frame: with render to RAM off, the second
    // frame's draws do not reach it either.
    const Picture ramBefore = ramOf(scene, a);

    const std::uint32_t discardsBefore = probe_.discards();
    ASSERT_NO_FATAL_FAILURE(discardTargets(discard, a));

    // The second frame.
    Image b;
    b.address = scene.allocate(W * H * 2);
    b.width = W;
    b.height = H;
    b.siz = B16;
    scene.cmds.clear();
    const bool samples = kind == Kind::OnlySampled || kind == Kind::TouchedUpByTheCPU;
    const auto none = [](std::uint32_t, std::uint32_t) { return false; };
    std::function<bool(std::uint32_t, std::uint32_t)> blended = none;
    if (samples) {
        // B cleared, A loaded as a texture and copied over all of B.
        scene.add({colorImage(RGBA, B16, W, b.address), scissor(0, 0, W * 4, H * 4)});
        scene.clear(b, (std::uint32_t(BBack) << 16) | BBack, Copy);
        const std::uint32_t words = (W * 2 + 7) / 8;
        scene.add({textureImage(RGBA, B16, W, a.address), setTile(RGBA, B16, words, 0, 7), loadSync(),
                   loadTile(7, 0, 0, (W - 1) * 4, (H - 1) * 4), pipeSync(), setTile(RGBA, B16, words, 0, 0),
                   setTileSize(0, 0, 0, (W - 1) * 4, (H - 1) * 4)});
        scene.add(textureRect(0, 0, (W - 1) * 4, (H - 1) * 4, 0, 0, 0, 4 << 10, 1 << 10));
    } else if (kind == Kind::DrawnAgainInPart) {
        // Half the prim colour over what A holds, in one-cycle mode (the rectangle's lower and
        // right edges are not drawn).
        scene.add({colorImage(RGBA, B16, W, a.address), scissor(0, 0, W * 4, H * 4), pipeSync(),
                   otherModeHigh(OneCycle), renderMode(ForceBlend | ImageRead | blender(BlIn, BlAIn, BlMem, Bl1MA)),
                   setCombine({AZero, BZero, CZero, DPrim, AlZero, AlZero, AlCZero, AlPrim}), primColor(BlendPrim),
                   fillRect(BlendX0 * 4, BlendY0 * 4, BlendX1 * 4, BlendY1 * 4)});
        for (std::uint32_t y = BlendY0; y < BlendY1; ++y)
            for (std::uint32_t x = BlendX0; x < BlendX1; ++x) picture[y * W + x] = blendOver(picture[y * W + x]);
        // The blender rounds the memory colour's low bits its own way: a step either way.
        blended = [](std::uint32_t x, std::uint32_t y) {
            return x >= BlendX0 && x < BlendX1 && y >= BlendY0 && y < BlendY1;
        };
    } else {
        // The top rows, in fill mode (its edges are drawn).
        scene.add({colorImage(RGBA, B16, W, a.address), scissor(0, 0, W * 4, H * 4), pipeSync(),
                   otherModeHigh(Fill), renderMode(0), fillColor((std::uint32_t(Upper) << 16) | Upper),
                   fillRect(0, 0, (W - 1) * 4, (UpperRows - 1) * 4), pipeSync(), otherModeHigh(OneCycle)});
        for (std::uint32_t y = 0; y < UpperRows; ++y)
            for (std::uint32_t x = 0; x < W; ++x) picture[y * W + x] = Upper;
    }
    send(scene);
    const Image& shown = samples ? b : a;
    present(shown, 1000);
    EXPECT_EQ(probe_.discards() - discardsBefore, discard == Discard::None ? 0u : 1u)
        << "the targets were not discarded as the row asks";

    // Console RAM: with render to RAM on, by the console's rules; off, as the CPU left it (B is
    // never written then).
    if (renderToRAM) {
        compare("A in console RAM", ramOf(scene, a), picture, blended, true);
        if (samples) compare("B in console RAM", ramOf(scene, b), picture, none, true);
    } else {
        compare("A in console RAM", ramOf(scene, a), ramBefore, none, true);
    }
    if (samples) {
        compare("B's render target", target(b), picture, none, false);
        // Then the VI on A: the screen shows A's target while the renderer keeps A's record. One
        // the CPU redrew much (every pixel differs from what the renderer last read back, with
        // render to RAM off) is dropped, and A is shown from console RAM.
        present(a, 1001);
        if (!knowsFramebuffer(a)) {
            EXPECT_FALSE(renderToRAM) << "A's record was dropped";
            return;
        }
    }
    compare("A's render target", target(a), picture, blended, false);
}

// A z image the game's CPU wrote (nearer than the quad on its left half, cleared on the right)
// that a quad only compares with, three frames running (the pixel suite's row of that name), the
// targets discarded before the second frame or not, with render to RAM on and off. No pair
// updates the z image, yet its depth target is the one the quad is tested against: every frame's
// picture on the screen has the quad only where it is nearer than the z in RAM, as the console
// draws it (and as console RAM has it, with render to RAM on).
using ZParam = std::tuple<Discard, bool>;
class ZComparedOnly : public WindowedRenderer, public ::testing::WithParamInterface<ZParam> {};

TEST_P(ZComparedOnly, TheScreenShowsTheQuadOnlyWhereItIsNearerThanTheZInRAM) {
    const auto [discard, renderToRAM] = GetParam();
    std::uint8_t* rdram = ram_->rdram();
    ASSERT_NO_FATAL_FAILURE(start(discard, renderToRAM));
    if (IsSkipped()) return;
    Scene scene(rdram, CaseBase, CaseSize);
    settle(scene);
    const PixelCase* row = nullptr;
    for (const PixelCase& c : pixelCases())
        if (std::string(c.name) == "DepthCompareOnlyAgainstZTheCPUWrote") row = &c;
    ASSERT_NE(row, nullptr) << "the pixel suite has no row of that name";
    for (std::uint32_t frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        if (frame == 1) {
            ASSERT_NO_FATAL_FAILURE(discardTargets(discard, scene.target));
        }
        scene.frame = frame;
        scene.cmds.clear();
        scene.expected.clear();
        row->draw(scene);
        send(scene);
        present(scene.target, 100 + frame);
        const Image& im = scene.target;
        std::string problem;
        const Picture shown = readColorTarget(app(), im, problem);
        ASSERT_TRUE(problem.empty()) << problem;
        // The row's expectations, on the colours (pixels near the quad's edges have none).
        std::uint32_t missed = 0, missedInRAM = 0;
        std::ostringstream misses;
        for (const Expected& e : scene.expected) {
            const std::uint16_t got = shown[std::size_t(e.y) * im.width + e.x];
            if (((got ^ e.value) & 0xFFFEu) != 0 && ++missed <= 8) {
                char line[96];
                std::snprintf(line, sizeof line, "\n  (%u, %u) is 0x%04X, expected 0x%04X", e.x, e.y, got, e.value);
                misses << line;
            }
            if (((scene.read16(im.pixelAddress(e.x, e.y)) ^ e.value) & 0xFFFEu) != 0) ++missedInRAM;
        }
        EXPECT_EQ(missed, 0u) << "the picture shown: " << missed << " of " << scene.expected.size()
                              << " pixels differ" << misses.str();
        if (renderToRAM) {
            EXPECT_EQ(missedInRAM, 0u) << "console RAM: " << missedInRAM << " of " << scene.expected.size()
                                       << " pixels differ";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ZComparedOnly,
                         ::testing::Combine(::testing::Values(Discard::None, Discard::GraphicsChange,
                                                              Discard::WindowSize),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<ZParam>& info) {
                             return nameOf(std::get<0>(info.param)) + "_" +
                                    (std::get<1>(info.param) ? "RenderToRAM" : "NotToRAM");
                         });

INSTANTIATE_TEST_SUITE_P(
    Table, RefillAfterDiscard,
    ::testing::Combine(::testing::Values(Discard::None, Discard::GraphicsChange, Discard::WindowSize),
                       ::testing::Values(Kind::OnlySampled, Kind::TouchedUpByTheCPU, Kind::DrawnAgainInPart,
                                         Kind::RedrawnInItsUpperRows),
                       ::testing::Bool(), ::testing::Values(History::DrawnWhole, History::ShortAfterTall)),
    [](const ::testing::TestParamInfo<Param>& info) {
        return nameOf(std::get<0>(info.param)) + "_" + nameOf(std::get<1>(info.param)) + "_" +
               (std::get<2>(info.param) ? "RenderToRAM" : "NotToRAM") + "_" + nameOf(std::get<3>(info.param));
    });

}  // namespace
