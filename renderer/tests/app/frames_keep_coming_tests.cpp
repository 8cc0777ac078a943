// Frames keep coming on a busy machine, in every presentation mode and frame-rate mode: a known
// game frame (display lists in console RAM, a graphics task every other retrace, double-buffered)
// goes through the Gfx Thread, the workload thread and the present thread into a window on the
// test's own X server while the test keeps every core busy with a spinning thread at normal
// priority. Each row runs for hundreds of game frames and checks what a player would notice:
// the picture is on the screen, presents keep reaching the window (never a gap of more than
// two seconds), the game's frames keep being served, and closing ends every thread.
//
// The table covers every pair of values of presentation mode x Framerate x MSAA x downsampling
// (twelve rows: each presentation mode with each frame-rate mode, the MSAA and downsampling
// choices spread so that every pair of any two options meets in some row), and two rows switch
// downsampling on and off while frames are interpolated.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "display_list_builder.hpp"
#include "game_frame_fixture.hpp"
#include "interpolation_checks.hpp"
#include "ostrel/events.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/renderer_context.hpp"
#include "present_waits.hpp"
#include "qx64/app/present_queue.hpp"
#include "qx64/app/qx64_context.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/gbi.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/rsp_registry.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/platform/platform.hpp"
#include "vulkan_test_support.hpp"

#if defined(__SANITIZE_THREAD__)
#define FRAMES_KEEP_COMING_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FRAMES_KEEP_COMING_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FRAMES_KEEP_COMING_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FRAMES_KEEP_COMING_ASAN 1
#endif
#endif

namespace {

using namespace qx64test;
using gameframetest::ScreenServer;
using gameframetest::XwdImage;
using namespace gameframetest::gameloop;

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t Width = 320, Height = 240;
constexpr int ScreenWidth = 1280, ScreenHeight = 720, WindowWidth = 640, WindowHeight = 480;

// Guards against a hang only; the waits end on the events they wait for.
#ifdef FRAMES_KEEP_COMING_TSAN
// ThreadSanitizer makes every thread many times slower (the first frame's shaders take many
// seconds on a loaded machine): fewer frames, and the gap allowed between presents grows.
constexpr std::uint64_t GameFramesPerRow = 30;
constexpr auto LongestGap = std::chrono::seconds(10);
constexpr auto Guard = std::chrono::seconds(300);
#elif defined(FRAMES_KEEP_COMING_ASAN)
// AddressSanitizer runs the renderer several times slower than real time: it checks the memory
// of each path, which a shorter run covers, with more room between presents.
constexpr std::uint64_t GameFramesPerRow = 60;
constexpr auto LongestGap = std::chrono::seconds(5);
constexpr auto Guard = std::chrono::seconds(180);
#else
constexpr std::uint64_t GameFramesPerRow = 300;
constexpr auto LongestGap = std::chrono::seconds(2);
constexpr auto Guard = std::chrono::seconds(180);
#endif

constexpr std::uint32_t Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000, Mode = 0x60000;
constexpr std::uint32_t Lists[2] = {0x10000, 0x14000};
constexpr std::uint32_t Tasks[2] = {0x50000, 0x50100};
constexpr std::uint32_t ColorImages[2] = {0x100000, 0x140000};

// The picture: a fill, a shaded triangle and a 16 x 16 mark in each corner.
struct Colour5 {
    std::uint32_t r, g, b;
    std::uint16_t pixel() const { return std::uint16_t((r << 11) | (g << 6) | (b << 1) | 1u); }
    std::uint32_t fill() const { return (std::uint32_t(pixel()) << 16) | pixel(); }
};
constexpr Colour5 Fill{4, 8, 16};
const ScreenPoint Triangle[3] = {{32, 200, {1, 0, 0}}, {288, 200, {0, 1, 0}}, {160, 32, {0, 0, 1}}};
struct Mark {
    std::uint32_t x, y;
    Colour5 colour;
};
constexpr Mark Marks[4] = {{0, 0, {31, 0, 0}}, {304, 0, {0, 31, 0}}, {0, 224, {0, 0, 31}}, {304, 224, {31, 31, 31}}};

std::vector<Cmd> frameList(std::uint32_t image) {
    std::vector<Cmd> cmds = joined({f3d::clearedImage(image, Width, Height, Fill.fill()),
                                    {rdp::setCombine(rdp::ShadeOnly), f3d::setGeometryMode(0x4u | 0x200u)},
                                    f3d::loadScene(Mtx, Vp, Verts, 3),
                                    {f3d::triangle(0, 1, 2), f3d::cycleType(3)}});
    for (const Mark& m : Marks) {
        cmds.push_back(rdp::fillColor(m.colour.fill()));
        cmds.push_back(rdp::fillRectangle(m.x * 4, m.y * 4, (m.x + 15) * 4, (m.y + 15) * 4));
    }
    cmds.push_back(f3d::cycleType(0));
    cmds.push_back(rdp::fullSync());
    cmds.push_back(f3d::end());
    return cmds;
}

std::vector<std::uint8_t> buildFrameMemory() {
    std::vector<std::uint8_t> image(0x80000);
    ConsoleMemoryBuilder memory(image);
    gameframetest::writeTriangleScene(memory, Mtx, Vp, Verts, Triangle);
    for (int b = 0; b < 2; ++b) {
        const std::vector<Cmd> cmds = frameList(ColorImages[b]);
        memory.list(Lists[b], cmds);
        gameframetest::writeGfxTask(memory, Tasks[b], Lists[b], cmds.size());
    }
    gameframetest::writeNtscMode(memory, Mode);
    return image;
}

// The window points that must show the picture: 4:3 fitted into 640 x 480 fills it, at 2x.
struct Check {
    int x, y;
    Colour5 colour;
};
std::vector<Check> checks() {
    std::vector<Check> all;
    for (const Mark& m : Marks) all.push_back({int(m.x + 8) * 2, int(m.y + 8) * 2, m.colour});
    all.push_back({20 * 2, 120 * 2, Fill});
    all.push_back({300 * 2, 120 * 2, Fill});
    return all;
}

std::string misses(const XwdImage& screen) {
    std::string out;
    for (const Check& c : checks()) {
        const std::uint32_t got = screen.at(std::uint32_t(c.x), std::uint32_t(c.y));
        const int rgb[3] = {int((got >> 16) & 255), int((got >> 8) & 255), int(got & 255)};
        const int want[3] = {int(c.colour.r * 255 / 31), int(c.colour.g * 255 / 31), int(c.colour.b * 255 / 31)};
        for (int k = 0; k < 3; ++k)
            if (std::abs(rgb[k] - want[k]) > 20) {
                char line[128];
                std::snprintf(line, sizeof line, "(%d, %d) is %d,%d,%d, expected %d,%d,%d\n", c.x, c.y, rgb[0], rgb[1],
                              rgb[2], want[0], want[1], want[2]);
                out += line;
                break;
            }
    }
    return out;
}

struct Row {
    std::string name;
    std::int32_t presentation = 0;  // 0 Console, 1 Skip Buffering, 2 Present Early
    std::int32_t rr = 0, rrManual = 60;  // Framerate: 0 Original, 1 Display, 2 Manual
    bool msaa = false;  // 4X, forced where the device places no samples
    std::int32_t ds = 0;  // downsampling: 0 off, 2 for 2x
    // Downsampling is switched on and off every few game frames while frames are interpolated:
    // the workload thread discards its targets (interpolation targets too) while presents of
    // them may be on their way.
    bool switchesDownsampling = false;
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::vector<Row> rows() {
    static const char* modes[3] = {"Console", "SkipBuffering", "PresentEarly"};
    static const char* rates[4] = {"Original", "Display", "Manual60", "Manual120"};
    std::vector<Row> all;
    for (int p = 0; p < 3; ++p)
        for (int f = 0; f < 4; ++f) {
            Row r;
            r.presentation = p;
            r.rr = f == 0 ? 0 : f == 1 ? 1 : 2;
            r.rrManual = f == 3 ? 120 : 60;
            r.msaa = (f + p) % 2 == 1;
            r.ds = (f / 2 + p) % 2 == 1 ? 2 : 0;
            r.name = std::string(modes[p]) + "Framerate" + rates[f] + (r.msaa ? "MSAA4X" : "NoMSAA") +
                     (r.ds != 0 ? "Downsampling2x" : "NoDownsampling");
            all.push_back(r);
        }
    for (int p : {0, 2}) {
        Row r;
        r.presentation = p;
        r.rr = 2;
        r.rrManual = 120;
        r.switchesDownsampling = true;
        r.name = std::string(modes[p]) + "FramerateManual120SwitchingDownsampling";
        all.push_back(r);
    }
    return all;
}

// The game: every other retrace the next frame's graphics task and its buffer (30 Hz). Rows that
// ask for a frame rate above the game's keep the exact pace, so that the game's rate is known and
// frames are interpolated however far the loaded renderer falls behind; the others wait while the
// renderer is three frames behind, as a triple-buffered game waits for the RDP.
constexpr std::uint32_t RetracesPerFrame = 2;
// The first game frames of the exact pace are held for the renderer (each retrace that sends one
// waits until it has taken what came before): the VI history learns the game's rate, and the
// presents of both buffers are shown, so that each is known as a shown picture from then on (a
// present dropped as stale leaves its picture unknown as the shown one until a later present of
// it is shown). The game then runs free of the renderer.
constexpr std::uint64_t SettlingFrames = 8;

QX64::Application* application() {
    tarvoui::renderer::QX64Context* context = g_context.load();
    return context != nullptr ? context->application() : nullptr;
}

gameframetest::gameloop::PacedGame g_game;
void onRetrace() { gameframetest::gameloop::runPacedGame(g_game); }

// One spinning thread per core at normal priority: the machine of a player who runs other work.
class MachineLoad {
public:
    MachineLoad() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            spinners_.emplace_back([this] {
                std::uint64_t x = 88172645463325252ull;
                while (!stop_.load(std::memory_order_relaxed)) {
                    x ^= x << 13;
                    x ^= x >> 7;
                    x ^= x << 17;
                }
                sink_.fetch_add(x, std::memory_order_relaxed);
            });
    }
    ~MachineLoad() {
        stop_.store(true);
        for (std::thread& t : spinners_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> spinners_;
};

// Samples the present and workload counters and keeps the longest time either stood still.
class Watch {
public:
    explicit Watch(QX64::Application& app) : app_(app) {
        thread_ = std::thread([this] { run(); });
    }
    ~Watch() { stop(); }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    Clock::duration longestPresentGap() {
        std::lock_guard lock(mutex_);
        return presentGap_;
    }
    Clock::duration longestWorkloadGap() {
        std::lock_guard lock(mutex_);
        return workloadGap_;
    }

private:
    void run() {
        std::uint64_t presented = app_.presentQueue->framesPresented.load();
        std::uint64_t processed = app_.workloadQueue->currentProcessedWorkloadId();
        Clock::time_point presentedAt = Clock::now(), processedAt = presentedAt;
        std::unique_lock lock(mutex_);
        while (!changed_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopped_; })) {
            const Clock::time_point now = Clock::now();
            const std::uint64_t p = app_.presentQueue->framesPresented.load();
            const std::uint64_t w = app_.workloadQueue->currentProcessedWorkloadId();
            if (p != presented) {
                presented = p;
                presentedAt = now;
            }
            if (w != processed) {
                processed = w;
                processedAt = now;
            }
            presentGap_ = std::max(presentGap_, now - presentedAt);
            workloadGap_ = std::max(workloadGap_, now - processedAt);
        }
    }

    QX64::Application& app_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    Clock::duration presentGap_{}, workloadGap_{};
    std::thread thread_;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class FramesKeepComing : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_TRUE(varne::testing::installValidation()) << "run with the validation layer enabled";
        varne::testing::validationLog().reset();
        const Row& row = GetParam();
        std::string error;
        ASSERT_TRUE(server.start(error, ScreenWidth, ScreenHeight)) << error;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        g_window = SDL_CreateWindow("frames keep coming", 0, 0, WindowWidth, WindowHeight,
                                    SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(g_window, nullptr) << SDL_GetError();
        gameframetest::resetOsLayer();
        ostrel::renderer::GraphicsConfig config = ostrel::get_graphics_config();
        config.res_option = 0;
        config.ds_option = row.ds;
        config.msaa_option = row.msaa ? 2 : 0;
        config.ar_option = 0;
        config.hr_option = 0;
        config.rr_option = row.rr;
        config.rr_manual_value = row.rrManual;
        config.hpfb_option = 2;
        config.wm_option = 0;
        config.api_option = 0;
        ostrel::set_graphics_config(config);
        tarvoui::renderer::setStandardSamplePositions(row.msaa);
        prepareGameLoop(&onRetrace, row.presentation, ram.rdram());
        gameframetest::gameloop::playDoubleBuffered(g_game, RetracesPerFrame, Tasks, ColorImages, row.rr != 0, 3);
    }
    void TearDown() override {
        gameframetest::gameloop::stopGame();
        if (started) close();
        gameframetest::endGameFrameRun(false, g_window, server);
        g_context.store(nullptr);
        tarvoui::renderer::setStandardSamplePositions(false);
    }

    // Closing: the exit flag ends the Gfx Thread's loop and the renderer's threads are joined.
    // A thread that never ends fails the row; the process is then ended, since the test cannot
    // go on past threads it cannot join.
    void close() {
        started = false;
        tarvo::exit_flag.store(1);
        tarvo::exit_semaphore.signal();
        std::mutex mutex;
        std::condition_variable joined;
        bool done = false;
        std::thread closer([&] {
            ostrel::join_event_threads();
            std::lock_guard lock(mutex);
            done = true;
            joined.notify_all();
        });
        std::unique_lock lock(mutex);
        if (!joined.wait_for(lock, Guard, [&] { return done; })) {
            ADD_FAILURE() << "closing did not end the renderer's threads";
            std::fflush(nullptr);
            std::_Exit(1);
        }
        lock.unlock();
        closer.join();
    }

    ScreenServer server;
    tarvo::kit::testing::ConsoleRam ram;
    bool started = false;
};

TEST_P(FramesKeepComing, PresentsKeepReachingTheWindowUnderLoad) {
    const Row& row = GetParam();
    const std::vector<std::uint8_t> image = buildFrameMemory();
    gameframetest::registerMicrocode(image);
    if (HasFatalFailure()) return;
    std::memcpy(ram.rdram(), image.data(), image.size());

    MachineLoad load;
    tarvo::game_status.store(tarvo::game_status_start);
    ostrel::osViSetMode(ram, tarvo::rdram_base_vram | Mode);
    ostrel::osViSwapBuffer(ram, tarvo::rdram_base_vram | ColorImages[1]);
    ostrel::init_events(ram, ostrel::WindowHandle{g_window, std::uint32_t(tarvo::platform::current_thread_id())});
    started = true;
    g_gameRunning.store(true);

    QX64::Application* app = application();
    ASSERT_NE(app, nullptr);

    // The picture reaches the screen: read after each present (the X server may still be drawing
    // an earlier one).
    std::string error, missed = "no screen read";
    const Clock::time_point shownBy = Clock::now() + Guard;
    while (!missed.empty() && presentwaits::waitForNextPresent(*app->presentQueue, shownBy)) {
        const std::optional<XwdImage> screen = gameframetest::readXwd(server.screenFile(), error);
        ASSERT_TRUE(screen.has_value()) << error;
        missed = misses(*screen);
    }
    ASSERT_TRUE(missed.empty()) << "the picture did not reach the window:\n" << missed;
    if (g_game.holdsRetraces.load()) {
        while (processedWorkloads() < SettlingFrames && presentwaits::waitForNextWorkload(*app->workloadQueue, shownBy)) {
        }
        ASSERT_GE(processedWorkloads(), SettlingFrames) << "the first game frames were not served";
        g_game.holdsRetraces.store(false);
    }

    // Hundreds of game frames, watched.
    const interpolationcheck::Counts batchesBefore = interpolationcheck::read(*app->workloadQueue);
    const std::uint64_t workloadsBefore = processedWorkloads();
    const std::uint64_t presentedBefore = app->presentQueue->framesPresented.load();
    const std::uint64_t renderedBefore = app->workloadQueue->outputFramesRendered.load();
    const std::uint64_t droppedBefore = app->workloadQueue->outputFramesSkipped.load();
    Watch watch(*app);
    const Clock::time_point servedBy = Clock::now() + Guard;
    std::uint64_t switchedAt = workloadsBefore;
    std::int32_t ds = row.ds;
    // Checked after each game frame served, or after a gap's length without one (the watch
    // measures the gaps on its own: no check depends on when this wait ends).
    while (processedWorkloads() < workloadsBefore + GameFramesPerRow && Clock::now() < servedBy &&
           watch.longestPresentGap() <= LongestGap * 4) {
        presentwaits::waitForNextWorkload(*app->workloadQueue, std::min(servedBy, Clock::now() + LongestGap));
        if (row.switchesDownsampling && processedWorkloads() >= switchedAt + 30) {
            switchedAt = processedWorkloads();
            ds = ds == 0 ? 2 : 0;
            ostrel::renderer::GraphicsConfig config = ostrel::get_graphics_config();
            config.ds_option = ds;
            ostrel::set_graphics_config(config);
        }
    }
    watch.stop();
    const interpolationcheck::Counts batchesAfter = interpolationcheck::read(*app->workloadQueue);
    const std::uint64_t workloads = processedWorkloads() - workloadsBefore;
    const std::uint64_t presented = app->presentQueue->framesPresented.load() - presentedBefore;
    const std::uint64_t rendered = app->workloadQueue->outputFramesRendered.load() - renderedBefore;
    const std::uint64_t dropped = app->workloadQueue->outputFramesSkipped.load() - droppedBefore;
    const double perGameFrame = workloads != 0 ? double(presented) / double(workloads) : 0.0;
    std::printf("[ figures  ] %s: %llu game frames, %llu presents (%.2f per game frame), %llu output frames rendered, "
                "%llu dropped as late; longest gap %.3f s between presents, %.3f s between game frames\n",
                row.name.c_str(), static_cast<unsigned long long>(workloads), static_cast<unsigned long long>(presented),
                perGameFrame, static_cast<unsigned long long>(rendered), static_cast<unsigned long long>(dropped),
                seconds(watch.longestPresentGap()), seconds(watch.longestWorkloadGap()));
    RecordProperty("presents_per_game_frame", std::to_string(perGameFrame));
    EXPECT_GE(workloads, GameFramesPerRow) << "the game's frames stopped being served: " << g_framesSent.load()
                                           << " sent, " << workloads << " served in the row";
    EXPECT_LE(watch.longestPresentGap(), LongestGap)
        << "presents stopped reaching the window for " << seconds(watch.longestPresentGap()) << " s";
    // A frame rate above the game's 30 Hz makes more than one output frame of its frames: the
    // manual rates, and the display's when the window system tells one (a test X server may not).
    // Not of every frame: after a game frame whose frames the present thread showed late, the
    // next is made into one frame fewer, and at 60 Hz two become one (a few in a hundred in runs
    // of this table under its load); those are counted apart, every other one is interpolated.
    bool interpolated = row.rr == 2;
    if (row.rr == 1) {
        SDL_DisplayMode mode{};
        interpolated = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > int(60 / RetracesPerFrame);
    }
    std::printf("[ figures  ] %s: %llu of %llu game frames interpolated, %llu made into one for a present thread "
                "behind\n",
                row.name.c_str(), static_cast<unsigned long long>(batchesAfter.interpolated - batchesBefore.interpolated),
                static_cast<unsigned long long>(batchesAfter.gameFrames - batchesBefore.gameFrames),
                static_cast<unsigned long long>(batchesAfter.shortened - batchesBefore.shortened));
    if (interpolated) {
        // This suite runs free under load after its first frames: a present the load makes stale is
        // skipped and marks no framebuffer shown, and the next game frame into it goes as one frame
        // (2 of 300 seen beside the whole suite). A tenth may go so; a game that is never
        // interpolated still fails.
        const std::uint64_t frames = batchesAfter.gameFrames - batchesBefore.gameFrames;
        EXPECT_TRUE(interpolationcheck::batchesHaveSeveralFrames(batchesBefore, batchesAfter, frames / 10));
    }

    // Still the picture at the end.
    const std::optional<XwdImage> screen = gameframetest::readXwd(server.screenFile(), error);
    ASSERT_TRUE(screen.has_value()) << error;
    EXPECT_EQ(misses(*screen), "") << "the picture at the end";

    gameframetest::gameloop::stopGame();
    close();
}

INSTANTIATE_TEST_SUITE_P(Table, FramesKeepComing, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
