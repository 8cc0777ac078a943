// Every choice of the Graphics tab on the presented picture: a known game frame (display lists in
// console RAM, its graphics tasks handed to the OS layer at the game's pace of one frame every
// three retraces, double-buffered) goes through the Gfx Thread, the workload thread and the
// present thread into a window on a test X server, whose screen image is read back and compared
// with the console picture at 1x placed by the option's rules: where the picture lands in the
// window, that it is whole (its corner and centre marks where they belong) and its colours. One
// row per option value; lavapipe with the validation layer (any validation error fails a row).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <xxhash.h>

#include "display_list_builder.hpp"
#include "game_frame_fixture.hpp"
#include "interpolation_checks.hpp"
#include "ostrel/events.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/renderer_context.hpp"
#include "present_waits.hpp"
#include "qx64/app/qx64_context.hpp"
#include "qx64/app/workload_queue.hpp"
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
using namespace gameframetest::gameloop;
using gameframetest::registerMicrocode;

constexpr std::uint32_t Width = 320, Height = 240;
// The test X server's screen, larger than the windows of all rows.
constexpr int ScreenWidth = 1280, ScreenHeight = 720;

// Console addresses (physical).
constexpr std::uint32_t Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000, Mode = 0x60000;
constexpr std::uint32_t Lists[2] = {0x10000, 0x14000};
constexpr std::uint32_t Tasks[2] = {0x50000, 0x50100};
constexpr std::uint32_t ColorImages[2] = {0x100000, 0x140000};
constexpr std::uint32_t OffScreenImage = 0x180000, CPUImage = 0x1C0000;

// The console picture: a fill, a triangle shaded from red to green to blue, a 16 x 16 mark in
// each corner and an 8 x 8 one at the centre, drawn last.
struct Colour5 {
    std::uint32_t r, g, b;
    std::uint16_t pixel() const { return std::uint16_t((r << 11) | (g << 6) | (b << 1) | 1u); }
};
constexpr Colour5 Fill{4, 8, 16}, OffScreenFill{31, 31, 0};
const ScreenPoint Triangle[3] = {{32, 200, {1, 0, 0}}, {288, 200, {0, 1, 0}}, {160, 32, {0, 0, 1}}};
struct Mark {
    std::uint32_t x, y, size;
    Colour5 colour;
    const char* name;
};
constexpr Mark Marks[5] = {{0, 0, 16, {31, 0, 0}, "top-left mark"},
                           {304, 0, 16, {0, 31, 0}, "top-right mark"},
                           {0, 224, 16, {0, 0, 31}, "bottom-left mark"},
                           {304, 224, 16, {31, 31, 31}, "bottom-right mark"},
                           {156, 116, 8, {31, 0, 31}, "centre mark"}};

struct Rgb {
    float r, g, b;  // 0 to 1
};
Rgb rgbOf(const Colour5& c) { return {float(c.r) / 31.0f, float(c.g) / 31.0f, float(c.b) / 31.0f}; }

std::array<float, 3> barycentric(float px, float py) {
    const ScreenPoint &a = Triangle[0], &b = Triangle[1], &c = Triangle[2];
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    const float w0 = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
    const float w1 = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
    return {w0, w1, 1.0f - w0 - w1};
}

// The console picture at pixel centre (px, py), or none where an edge makes it uncertain.
std::optional<Rgb> consolePicture(float px, float py) {
    for (const Mark& m : Marks) {
        const float x0 = float(m.x), y0 = float(m.y), x1 = x0 + float(m.size), y1 = y0 + float(m.size);
        if (px > x0 - 1.5f && px < x1 + 1.5f && py > y0 - 1.5f && py < y1 + 1.5f) {
            if (px > x0 + 1.5f && px < x1 - 1.5f && py > y0 + 1.5f && py < y1 - 1.5f) return rgbOf(m.colour);
            return std::nullopt;
        }
    }
    const auto w = barycentric(px, py);
    const float minWeight = std::min({w[0], w[1], w[2]});
    if (std::fabs(minWeight) < 0.03f) return std::nullopt;
    if (minWeight < 0) return rgbOf(Fill);
    Rgb c{};
    float* out[3] = {&c.r, &c.g, &c.b};
    for (int k = 0; k < 3; ++k)
        *out[k] = w[0] * Triangle[0].rgb[k] + w[1] * Triangle[1].rgb[k] + w[2] * Triangle[2].rgb[k];
    return c;
}

// One frame's display list drawing the picture into `image`; with `offScreen` it then draws
// another picture (another fill, the same triangle) into an image the VI never shows.
std::vector<Cmd> frameList(std::uint32_t image, bool offScreen) {
    std::vector<Cmd> cmds = joined({f3d::clearedImage(image, Width, Height, (std::uint32_t(Fill.pixel()) << 16) | Fill.pixel()),
                                    {rdp::setCombine(rdp::ShadeOnly), f3d::setGeometryMode(0x4u | 0x200u)},
                                    f3d::loadScene(Mtx, Vp, Verts, 3),
                                    {f3d::triangle(0, 1, 2), f3d::cycleType(3)}});
    for (const Mark& m : Marks) {
        cmds.push_back(rdp::fillColor((std::uint32_t(m.colour.pixel()) << 16) | m.colour.pixel()));
        cmds.push_back(rdp::fillRectangle(m.x * 4, m.y * 4, (m.x + m.size - 1) * 4, (m.y + m.size - 1) * 4));
    }
    cmds.push_back(f3d::cycleType(0));
    if (offScreen) {
        const std::uint32_t fill = (std::uint32_t(OffScreenFill.pixel()) << 16) | OffScreenFill.pixel();
        for (const Cmd& c : f3d::clearedImage(OffScreenImage, Width, Height, fill)) cmds.push_back(c);
        cmds.push_back(rdp::setCombine(rdp::ShadeOnly));
        cmds.push_back(f3d::triangle(0, 1, 2));
    }
    cmds.push_back(rdp::fullSync());
    cmds.push_back(f3d::end());
    return cmds;
}

std::vector<std::uint8_t> buildFrameMemory(bool offScreen) {
    std::vector<std::uint8_t> image(0x80000);
    ConsoleMemoryBuilder memory(image);
    gameframetest::writeTriangleScene(memory, Mtx, Vp, Verts, Triangle);
    for (int b = 0; b < 2; ++b) {
        const std::vector<Cmd> cmds = frameList(ColorImages[b], offScreen);
        memory.list(Lists[b], cmds);
        gameframetest::writeGfxTask(memory, Tasks[b], Lists[b], cmds.size());
    }
    gameframetest::writeNtscMode(memory, Mode);
    return image;
}

// One row: the Graphics tab's values (as the tab numbers them) and the window.
struct Row {
    const char* name;
    std::int32_t res = 0, ds = 0, msaa = 0, ar = 0, hr = 0, rr = 0, rrManual = 60, hpfb = 2;
    int windowWidth = 640, windowHeight = 480;
    bool offScreen = false;    // each frame also draws an image the VI does not show, after the shown one
    bool cpuDrawn = false;     // no display lists: the game's CPU draws the picture into RAM
    bool interpolated = false;  // output frames are made between the game's frames
    bool forceMultisampling = false;
    std::int32_t presentation = 1;  // the enhancement configuration's mode: 0 Console, 1 Skip Buffering, 2 Present Early
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The row's game rate: a new frame every three retraces of the 60 Hz VI.
constexpr std::uint32_t RetracesPerFrame = 3;

// The game's frame loop, run at each retrace: every third retrace the next frame's graphics task
// and its buffer. Rows that draw large frames wait while the renderer is more than one frame
// behind; the frame-rate rows keep the exact pace, so that the game's rate is known (20 Hz) and
// frames are interpolated, and hold each retrace that sends a frame until the renderer has taken
// what came before it, so that every game frame is interpolated however loaded the machine is.
gameframetest::gameloop::PacedGame g_game;
void onRetrace() { gameframetest::gameloop::runPacedGame(g_game); }

// Where the picture lands in a window, by the options' rules: the console's 4:3 picture, widened
// to the window's shape with Aspect Ratio Expand, fitted into the window and centred. The game's
// 320 x 240 drawing (which uses no HUD origins) keeps its 4:3 place at the centre of a widened
// picture; a fill across the whole frame stretches over the widened width.
struct Placement {
    float x = 0, y = 0, w = 0, h = 0;        // the picture
    float cx = 0, cy = 0, cw = 0, ch = 0;    // the console's 4:3 drawing within it
};
Placement placement(const Row& row) {
    const float window = float(row.windowWidth) / float(row.windowHeight);
    const float aspect = row.ar == 1 ? std::max(4.0f / 3.0f, window) : 4.0f / 3.0f;
    Placement p;
    if (window > aspect) {
        p.h = float(row.windowHeight);
        p.w = p.h * aspect;
    } else {
        p.w = float(row.windowWidth);
        p.h = p.w / aspect;
    }
    p.x = (float(row.windowWidth) - p.w) / 2;
    p.y = (float(row.windowHeight) - p.h) / 2;
    p.ch = p.h;
    p.cw = p.h * 4.0f / 3.0f;
    p.cx = p.x + (p.w - p.cw) / 2;
    p.cy = p.y;
    return p;
}

struct Check {
    int x, y;
    Rgb want;
    std::string what;
};

// The window points compared for a row, with what each must show.
std::vector<Check> checksOf(const Row& row) {
    const Placement p = placement(row);
    std::vector<Check> checks;
    const auto at = [&](float cx, float cy) {
        return std::pair<int, int>{int(std::floor(p.cx + cx * p.cw / Width)), int(std::floor(p.cy + cy * p.ch / Height))};
    };
    const auto add = [&](float cx, float cy, const std::string& what) {
        const std::optional<Rgb> want = consolePicture(cx, cy);
        if (!want) return;
        const auto [x, y] = at(cx, cy);
        checks.push_back({x, y, *want, what});
    };
    char name[96];
    for (const Mark& m : Marks) add(float(m.x) + float(m.size) / 2, float(m.y) + float(m.size) / 2, m.name);
    // The picture's own corners (the marks reach them) and the colours inside.
    for (const float cx : {3.0f, 317.0f})
        for (const float cy : {3.0f, 237.0f}) {
            std::snprintf(name, sizeof(name), "console pixel (%.0f, %.0f)", cx, cy);
            add(cx, cy, name);
        }
    for (const auto& [cx, cy] : {std::pair{160.0f, 150.0f}, std::pair{90.0f, 185.0f}, std::pair{230.0f, 185.0f},
                                 std::pair{160.0f, 60.0f}, std::pair{60.0f, 60.0f}, std::pair{260.0f, 60.0f},
                                 std::pair{160.0f, 225.0f}}) {
        std::snprintf(name, sizeof(name), "console pixel (%.0f, %.0f)", cx, cy);
        add(cx, cy, name);
    }
    // A widened picture: the frame's fill over the width beside the console's drawing.
    if (p.cx - p.x > 8) {
        checks.push_back({int(p.x + 3), int(p.y + p.h / 2), rgbOf(Fill), "the widened picture's left edge"});
        checks.push_back({int(p.x + p.w - 4), int(p.y + p.h / 2), rgbOf(Fill), "the widened picture's right edge"});
    }
    // Outside the picture, black.
    if (p.x > 8) {
        checks.push_back({int(p.x - 4), int(p.y + p.h / 2), {0, 0, 0}, "left of the picture"});
        checks.push_back({int(p.x + p.w + 3), int(p.y + 10), {0, 0, 0}, "right of the picture"});
    }
    if (p.y > 8) {
        checks.push_back({int(p.x + p.w / 2), int(p.y - 4), {0, 0, 0}, "above the picture"});
        checks.push_back({int(p.x + 10), int(p.y + p.h + 3), {0, 0, 0}, "below the picture"});
    }
    return checks;
}

// The misses of `checks` on the screen (empty when all match).
std::string compare(const XwdImage& screen, const std::vector<Check>& checks) {
    std::string misses;
    for (const Check& c : checks) {
        if (c.x < 0 || c.y < 0 || std::uint32_t(c.x) >= screen.width || std::uint32_t(c.y) >= screen.height) {
            misses += c.what + ": outside the screen\n";
            continue;
        }
        const std::uint32_t got = screen.at(std::uint32_t(c.x), std::uint32_t(c.y));
        const int rgb[3] = {int((got >> 16) & 255), int((got >> 8) & 255), int(got & 255)};
        const float want[3] = {c.want.r, c.want.g, c.want.b};
        bool ok = true;
        for (int k = 0; k < 3; ++k) ok = ok && std::abs(rgb[k] - int(std::lround(want[k] * 255))) <= 20;
        if (!ok) {
            char line[200];
            std::snprintf(line, sizeof(line), "%s at (%d, %d) is %d,%d,%d, expected %.0f,%.0f,%.0f\n", c.what.c_str(), c.x,
                          c.y, rgb[0], rgb[1], rgb[2], want[0] * 255, want[1] * 255, want[2] * 255);
            misses += line;
        }
    }
    return misses;
}

class GraphicsOptionsOnScreen : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_TRUE(varne::testing::installValidation()) << "run with the validation layer enabled";
        varne::testing::validationLog().reset();
        const Row& row = GetParam();
        // A screen larger than every row's window, as a player's is: the window takes part of it.
        std::string error;
        ASSERT_TRUE(row.windowWidth < ScreenWidth && row.windowHeight < ScreenHeight) << "the window must fit the screen";
        ASSERT_TRUE(server.start(error, ScreenWidth, ScreenHeight)) << error;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        g_window = SDL_CreateWindow("graphics options", 0, 0, row.windowWidth, row.windowHeight,
                                    SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(g_window, nullptr) << SDL_GetError();
        gameframetest::resetOsLayer();
        ostrel::renderer::GraphicsConfig config = ostrel::get_graphics_config();
        config.res_option = row.res;
        config.ds_option = row.ds;
        config.msaa_option = row.msaa;
        config.ar_option = row.ar;
        config.hr_option = row.hr;
        config.rr_option = row.rr;
        config.rr_manual_value = row.rrManual;
        config.hpfb_option = row.hpfb;
        config.wm_option = 0;
        config.api_option = 0;
        ostrel::set_graphics_config(config);
        tarvoui::renderer::setStandardSamplePositions(row.forceMultisampling);
        prepareGameLoop(&onRetrace, row.presentation, ram.rdram());
        gameframetest::gameloop::playDoubleBuffered(g_game, RetracesPerFrame, Tasks, ColorImages, row.rr != 0, 1);
    }
    void TearDown() override {
        gameframetest::gameloop::stopGame();
        gameframetest::endGameFrameRun(started, g_window, server);
        g_context.store(nullptr);
        tarvoui::renderer::setStandardSamplePositions(false);
    }

    // The game's own CPU drawing of the console picture into RAM, pixel by pixel.
    void drawPictureInRAM(std::uint32_t address) {
        for (std::uint32_t y = 0; y < Height; ++y)
            for (std::uint32_t x = 0; x < Width; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                Rgb c = rgbOf(Fill);
                bool inMark = false;
                for (const Mark& m : Marks)
                    if (x >= m.x && x < m.x + m.size && y >= m.y && y < m.y + m.size) {
                        c = rgbOf(m.colour);
                        inMark = true;
                    }
                if (!inMark) {
                    const auto w = barycentric(px, py);
                    if (std::min({w[0], w[1], w[2]}) >= 0) {
                        float* out[3] = {&c.r, &c.g, &c.b};
                        for (int k = 0; k < 3; ++k)
                            *out[k] = w[0] * Triangle[0].rgb[k] + w[1] * Triangle[1].rgb[k] + w[2] * Triangle[2].rgb[k];
                    }
                }
                const Colour5 five{std::uint32_t(std::lround(c.r * 31)), std::uint32_t(std::lround(c.g * 31)),
                                   std::uint32_t(std::lround(c.b * 31))};
                tarvo::rdram_write_u16(ram.rdram(), tarvo::rdram_base_vram | (address + (y * Width + x) * 2), five.pixel());
            }
    }

    ScreenServer server;
    tarvo::kit::testing::ConsoleRam ram;
    bool started = false;
};


TEST_P(GraphicsOptionsOnScreen, ThePresentedPictureIsTheConsolePicturePlacedByTheOption) {
    const Row& row = GetParam();
    const std::vector<std::uint8_t> image = buildFrameMemory(row.offScreen);
    registerMicrocode(image);
    if (HasFatalFailure()) return;
    std::memcpy(ram.rdram(), image.data(), image.size());
    if (row.cpuDrawn) drawPictureInRAM(CPUImage);

    tarvo::game_status.store(tarvo::game_status_start);
    ostrel::osViSetMode(ram, tarvo::rdram_base_vram | Mode);
    ostrel::osViSwapBuffer(ram, tarvo::rdram_base_vram | (row.cpuDrawn ? CPUImage : ColorImages[1]));
    ostrel::init_events(ram, ostrel::WindowHandle{g_window, std::uint32_t(tarvo::platform::current_thread_id())});
    started = true;
    g_gameRunning.store(!row.cpuDrawn);

    QX64::Application* app = g_context.load()->application();
    ASSERT_NE(app, nullptr);
    const std::vector<Check> checks = checksOf(row);
    std::string error, misses = "no screen read";
    bool matched = false;
    // Waits for the picture, reading the screen after each present (the X server may still be
    // drawing an earlier one); the deadline only guards against a hang (a loaded machine may
    // take many seconds per frame of the largest rows).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!matched && presentwaits::waitForNextPresent(*app->presentQueue, deadline)) {
        const std::optional<XwdImage> screen = gameframetest::readXwd(server.screenFile(), error);
        ASSERT_TRUE(screen.has_value()) << error;
        misses = compare(*screen, checks);
        matched = misses.empty() && (row.cpuDrawn || g_framesSent.load() >= 4);
    }
    ASSERT_TRUE(matched) << row.name << ":\n" << misses;

    // Steady: every picture shown over several game frames is the same, interpolated ones too.
    // The workload thread goes on while the counts are read: for each game frame it renders the
    // first output frame, publishes the frame's id, then renders the interpolated ones. The
    // output frames are counted on both sides of the game frames' count here (and the game
    // frames on both sides of the output frames' at the end), so that each check below compares
    // counts read in the order that makes it hold however the threads run between the reads.
    const interpolationcheck::Counts batchesBefore = interpolationcheck::read(*app->workloadQueue);
    const std::uint64_t framesEarly = app->workloadQueue->outputFramesRendered.load();
    const std::uint64_t workloadsBefore = processedWorkloads();
    const std::uint64_t framesLate = app->workloadQueue->outputFramesRendered.load();
    const std::uint64_t presentedBefore = app->presentQueue->framesPresented.load();
    const std::uint64_t skippedBefore = app->workloadQueue->outputFramesSkipped.load();
    // Over more game frames where frames are interpolated (three); elsewhere over the samples
    // alone (the largest rows take seconds per frame on a loaded machine).
    const std::uint64_t moreFrames = row.interpolated ? 3 : 0;
    int samples = 0;
    const auto steadyDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The present thread goes on presenting into the window: a few more frames reach the screen.
    const auto presenting = [&] { return app->presentQueue->framesPresented.load() >= presentedBefore + 3; };
    // A sample after each present; a present thread that stopped ends the samples at the deadline.
    while (samples < 6 || processedWorkloads() < workloadsBefore + moreFrames || !presenting()) {
        if (!presentwaits::waitForNextPresent(*app->presentQueue, steadyDeadline)) break;
        const std::optional<XwdImage> screen = gameframetest::readXwd(server.screenFile(), error);
        ASSERT_TRUE(screen.has_value()) << error;
        const std::string steady = compare(*screen, checks);
        EXPECT_TRUE(steady.empty()) << "sample " << samples << ":\n" << steady;
        ++samples;
    }
    EXPECT_TRUE(presenting()) << "the present thread stopped presenting: "
                              << app->presentQueue->framesPresented.load() - presentedBefore << " frames in the steady phase";
    if (!row.cpuDrawn) {
        const std::uint64_t workloads = processedWorkloads() - workloadsBefore;
        const std::uint64_t framesEnd = app->workloadQueue->outputFramesRendered.load();
        const std::uint64_t workloadsEnd = processedWorkloads() - workloadsBefore;
        ASSERT_GE(workloads, moreFrames) << "the game's frames did not keep coming: " << g_framesSent.load() << " sent, "
                                         << processedWorkloads() << " processed";
        // Framerate Display aims at the display's rate; one the window system does not tell
        // (a test X server may not) leaves the game's own.
        bool interpolated = row.interpolated;
        if (row.rr == 1) {
            SDL_DisplayMode mode{};
            interpolated = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > int(60 / RetracesPerFrame);
        }
        // Three output frames a game frame are planned; the workload thread rightly drops the
        // interpolated ones it is late for (a loaded machine may drop them all). What the player
        // sees is that presents keep coming (checked above) and that frames were planned
        // between the game's: rendered, or dropped as late.
        const std::uint64_t dropped = app->workloadQueue->outputFramesSkipped.load() - skippedBefore;
        if (interpolated) {
            // Every game frame counted has all its output frames counted but the last one's
            // interpolated frames, and one first frame may be counted before its game frame.
            const std::uint64_t frames = framesEnd - framesEarly;
            EXPECT_TRUE(frames > workloads || dropped > 0)
                << frames << " output frames for " << workloads << " game frames, none dropped";
            // The game frames' batches have more than one frame, each (the game keeps the exact pace
            // and no present of its frames is dropped as stale).
            EXPECT_TRUE(interpolationcheck::batchesHaveSeveralFrames(batchesBefore,
                                                                     interpolationcheck::read(*app->workloadQueue)));
        } else {
            // Every output frame counted but one whose id is not out yet has its game frame counted.
            const std::uint64_t frames = framesEnd - framesLate;
            EXPECT_LE(frames, workloadsEnd + 1) << "no frame is interpolated";
        }
    }
}

Row row(const char* name) {
    Row r;
    r.name = name;
    return r;
}

std::vector<Row> rows() {
    std::vector<Row> all;
    const auto add = [&](Row r) { all.push_back(r); };
    Row r = row("ResolutionOriginal");
    add(r);
    r = row("ResolutionOriginal2x");
    r.res = 1;
    add(r);
    r = row("ResolutionAutoSmallWindow");
    r.res = 2;
    add(r);
    r = row("ResolutionAutoLargeWindow");
    r.res = 2;
    r.windowWidth = 800;
    r.windowHeight = 600;
    add(r);
    for (const std::int32_t res : {0, 1})
        for (const std::int32_t ds : {0, 2, 4}) {
            static std::string names[6];
            std::string& name = names[res * 3 + ds / 2];
            name = std::string("Downsampling") + (ds == 0 ? "Off" : ds == 2 ? "2x" : "4x") + (res == 0 ? "AtOriginal" : "AtOriginal2x");
            r = row(name.c_str());
            r.res = res;
            r.ds = ds;
            add(r);
        }
    r = row("MultisamplingNone");
    add(r);
    r = row("Multisampling4XForced");
    r.msaa = 2;
    r.forceMultisampling = true;
    add(r);
    r = row("AspectRatioOriginalIn16x9Window");
    r.windowWidth = 640;
    r.windowHeight = 360;
    add(r);
    r = row("AspectRatioExpandIn16x9Window");
    r.ar = 1;
    r.windowWidth = 640;
    r.windowHeight = 360;
    add(r);
    for (const std::int32_t hr : {0, 1, 2}) {
        static const char* names[3] = {"HUDPlacementOriginal", "HUDPlacement16x9", "HUDPlacementExpand"};
        r = row(names[hr]);
        r.ar = 1;
        r.hr = hr;
        r.windowWidth = 640;
        r.windowHeight = 360;
        add(r);
    }
    r = row("FramerateOriginal");
    add(r);
    r = row("FramerateDisplay");
    r.rr = 1;
    r.interpolated = true;
    add(r);
    r = row("FramerateManual60");
    r.rr = 2;
    r.rrManual = 60;
    r.interpolated = true;
    add(r);
    r = row("FramerateManual60WithAnOffScreenImageDrawnAfter");
    r.rr = 2;
    r.rrManual = 60;
    r.interpolated = true;
    r.offScreen = true;
    add(r);
    r = row("HighPrecisionFramebufferOn");
    r.hpfb = 1;
    add(r);
    r = row("HighPrecisionFramebufferOff");
    r.hpfb = 2;
    add(r);
    r = row("CPUDrawnFrame");
    r.cpuDrawn = true;
    add(r);
    return all;
}

// Present Early: the flush of each frame presents it (its own hand-over of batches to the
// present thread), over the rows whose frames are interpolated or multisampled.
std::vector<Row> presentEarlyRows() {
    std::vector<Row> all;
    for (Row r : rows()) {
        const std::string name = r.name;
        if (name.rfind("Framerate", 0) != 0 && name.rfind("Multisampling", 0) != 0 && name != "ResolutionOriginal")
            continue;
        r.presentation = 2;
        all.push_back(r);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Options, GraphicsOptionsOnScreen, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(PresentEarly, GraphicsOptionsOnScreen, ::testing::ValuesIn(presentEarlyRows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
