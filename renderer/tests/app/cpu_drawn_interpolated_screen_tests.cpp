// A block the game's CPU code draws into a frame whose frames are interpolated stays on the
// screen. A double-buffered game paced by the VI at 20 frames a second against 60 retraces, with
// the refresh rate set by hand to 60 so that each game frame is shown as three interpolated
// ones, on a window of a test X server (lavapipe with the validation layer; any validation error
// fails the test). After the last graphics task the game's CPU code draws a 32x32 block into the
// frame the task drew, the VI shows that frame, and no task comes again: every retrace after that
// shows the last picture again. The test plays the Gfx Thread itself and reads the window after
// each retrace, once the present thread is done with it; it counts retraces, never time. In the
// second test a probe holds the workload thread before the last game frame's second output frame
// until the present with the block has been taken, so that those frames come after it every time.
// In the third the VI shows the other buffer for one retrace, then the block's buffer again: the
// block is shown with it again.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app_test_console.hpp"
#include "display_list_builder.hpp"
#include "game_frame_fixture.hpp"
#include "qx64/app/application.hpp"
#include "qx64/app/present_queue.hpp"
#include "qx64/app/render_thread_probe.hpp"
#include "qx64/app/shared_state.hpp"
#include "qx64/app/workload_queue.hpp"
#include "triangle_game.hpp"
#include "validated_window.hpp"
#include "vulkan_test_support.hpp"

namespace cpudrawntest {
constexpr QX64::Application::SetupResult SetUpWell = QX64::Application::SetupResult::Success;
constexpr QX64::UserConfiguration::Antialiasing NoMultisampling = QX64::UserConfiguration::Antialiasing::None;
}  // namespace cpudrawntest

// Last: Xlib's macros (Success, None...) would clash with the names above.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using QX64::Application;
using QX64::UserConfiguration;
using namespace qx64test;
using namespace trianglegame;

constexpr std::uint32_t Background = 0x84218421u;  // RGBA 5551 grey 16/31: 132 on screen
constexpr std::uint16_t Block = (31u << 11) | (31u << 6) | 1u;  // yellow
constexpr std::uint32_t BlockLeft = 16, BlockTop = 16, BlockSize = 32;

// Game frames before the picture is checked: the VI history knows the game's rate (three equal
// intervals) and the shown picture is marked, so every later workload is interpolated.
constexpr std::uint32_t SettlingFrames = 8;
constexpr std::uint32_t InterpolatedFrames = 12;
// Retraces with no task after the block: three quarters of a second at 60.
constexpr std::uint32_t StillRetraces = 45;
constexpr std::uint32_t HalfASecond = 30;

// Guards against a hang only: every hold ends on the event it waits for.
constexpr auto Guard = std::chrono::seconds(10);

// Holds the workload thread before the second output frame of the first workload after the one
// it is armed with, until the present thread has chosen the image of a present queued after that
// or waits for the workload's remaining frames: the CPU's pixels then reach the window before
// those frames are rendered, unless a present waits for them.
class LaterFramesProbe : public QX64::RenderThreadProbe {
public:
    void outputFrameStarts(std::uint64_t workloadId, std::uint32_t frame) override {
        std::unique_lock lock(mutex_);
        if (!armed_ || held_ || frame != 1 || workloadId <= workloadsBefore_) return;
        held_ = true;
        if (!changed_.wait_for(lock, Guard, [&] { return imageChosen_ || presentWaited_ || stopped_; }))
            timedOut_ = true;
    }
    void presentImageChosen(const QX64::Present& present, std::uint32_t) override {
        std::lock_guard lock(mutex_);
        if (!armed_ || present.presentId <= presentsBefore_) return;
        imageChosen_ = true;
        changed_.notify_all();
    }
    void presentWaitsForWorkload(bool waiting) override {
        std::lock_guard lock(mutex_);
        if (!armed_ || !waiting) return;
        presentWaited_ = true;
        changed_.notify_all();
    }

    void arm(std::uint64_t workloadsBefore, std::uint64_t presentsBefore) {
        std::lock_guard lock(mutex_);
        workloadsBefore_ = workloadsBefore;
        presentsBefore_ = presentsBefore;
        armed_ = true;
    }
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    bool held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    bool timedOut() {
        std::lock_guard lock(mutex_);
        return timedOut_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false, held_ = false, imageChosen_ = false, presentWaited_ = false, stopped_ = false;
    bool timedOut_ = false;
    std::uint64_t workloadsBefore_ = 0, presentsBefore_ = 0;
};

struct Rgb {
    int r = -1, g = -1, b = -1;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << c.r << ", " << c.g << ", " << c.b; }
bool near(const Rgb& c, int r, int g, int b) {
    return std::abs(c.r - r) <= 6 && std::abs(c.g - g) <= 6 && std::abs(c.b - b) <= 6;
}

struct Row {
    std::string name;
    UserConfiguration::Antialiasing antialiasing = cpudrawntest::NoMultisampling;
    bool standardSamplePositions = false;  // multisample on a device that cannot place samples
    std::uint32_t sampleCount = 1;         // what the targets are drawn with then
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class CPUDrawnOverInterpolatedFrames : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        validatedwindow::open("cpu drawn over interpolated frames", window);
        if (HasFatalFailure()) return;

        trianglegame::write(console.ram, {Background, Background});
        if (HasFatalFailure()) return;

        Application::Core core = console.core();
        core.window = window;
        QX64::ApplicationConfiguration appConfig = qx64apptest::noFile();
        appConfig.standardSamplePositions = GetParam().standardSamplePositions;
        app = std::make_unique<Application>(core, appConfig);
        UserConfiguration& config = app->userConfig;
        interpolateTo60(config);
        config.antialiasing = GetParam().antialiasing;
        ASSERT_EQ(app->setup(0), cpudrawntest::SetUpWell);
        const std::uint32_t samples = app->sharedState->renderTargetManager.multisampling.sampleCount;
        if (GetParam().sampleCount > 1 && samples == 1) GTEST_SKIP() << "the device cannot draw with these samples";
        ASSERT_EQ(samples, GetParam().sampleCount);
        // Every output frame of a workload is rendered, however long the machine takes.
        app->workloadQueue->dropsLateFrames.store(false);
    }
    void TearDown() override {
        probe.stop();
        if (app) app->end();
        app.reset();
        validatedwindow::close(window);
    }

    // The game's frame `frame` (a graphics task; then, for the last one, the CPU's block), which
    // the VI then shows. Returns the frame count of the frame's present batch.
    std::uint32_t gameFrame(std::uint64_t frame, bool cpuBlock) {
        const int buffer = int(frame & 1);
        app->state->rsp->reset();
        app->interpreter->loadUCodeGBI(gameframetest::UcodeText, gameframetest::UcodeData, true);
        app->processDisplayLists(console.ram.data(), Lists[buffer], 0, true);
        // Every output frame of the game frame is rendered before the VI shows it, however long
        // the machine takes: each new present shows all of them.
        app->workloadQueue->waitForWorkloadId(app->lastWorkloadId);
        std::uint32_t frames = 0;
        {
            std::lock_guard lock(app->sharedState->batchMutex);
            frames = app->sharedState->presentBatches[app->sharedState->presentBatchIndex & 1].frameCount;
        }
        if (cpuBlock) {
            ConsoleMemoryBuilder memory(console.ram);
            for (std::uint32_t y = BlockTop; y < BlockTop + BlockSize; ++y)
                for (std::uint32_t x = BlockLeft; x < BlockLeft + BlockSize; ++x)
                    memory.u16(ColorImages[buffer] + (y * Width + x) * 2, Block);
        }
        console.showFramebuffer16(ColorImages[buffer], Width);
        return frames;
    }
    // One retrace's screen update, once the present thread is done with what it was given.
    void screenUpdate() {
        app->updateScreen();
        app->presentQueue->waitForPresentId(app->lastPresentId);
        app->presentQueue->sync();
    }

    // What the window shows at console pixel (x, y) of the 320x240 picture (drawn at twice the size).
    Rgb shown(std::uint32_t x, std::uint32_t y) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info)) return {};
        XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, int(2 * x + 1), int(2 * y + 1), 1, 1,
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    struct Capture {
        Rgb block, background, triangle;
        bool pictureRight() const {
            // The grey fill, and inside the triangle its three colours mixed (about a third each
            // of red and green, somewhat less blue).
            return near(background, 132, 132, 132) && triangle.r >= 60 && triangle.r <= 120 && triangle.g >= 60 &&
                   triangle.g <= 120 && triangle.b >= 45 && triangle.b <= 110;
        }
        bool showsBlock() const { return near(block, 255, 255, 0); }
        bool blockAreaIsBackground() const { return near(block, 132, 132, 132); }
    };
    Capture capture() {
        return {shown(BlockLeft + BlockSize / 2, BlockTop + BlockSize / 2), shown(300, 20), shown(160, 150)};
    }

    // The game's frames until its picture is on the window, then the interpolated frames;
    // `r` counts the retraces, `frame` the game frames.
    void playInterpolated(std::uint64_t& r, std::uint64_t& frame);
    // playInterpolated, then the last frame with the CPU's block, its later output frames held by
    // the probe when `holdLaterFrames`, and the still retraces.
    void playAndCheck(bool holdLaterFrames);

    LaterFramesProbe probe;
    qx64apptest::Console console;
    SDL_Window* window = nullptr;
    std::unique_ptr<Application> app;
};

void CPUDrawnOverInterpolatedFrames::playInterpolated(std::uint64_t& r, std::uint64_t& frame) {
    for (; r < SettlingFrames * RetracesPerGameFrame; ++r) {
        if (r % RetracesPerGameFrame == 0) gameFrame(frame++, false);
        screenUpdate();
    }
    // The window may be mapped after the first presents: the game plays on until the picture is
    // on it (a bound on the game frames guards a hang).
    Capture c = capture();
    for (std::uint32_t more = 0; !c.pictureRight() && more < 200; ++more) {
        gameFrame(frame++, false);
        for (std::uint32_t k = 0; k < RetracesPerGameFrame; ++k, ++r) screenUpdate();
        c = capture();
    }
    ASSERT_TRUE(c.pictureRight()) << "the game's picture never reached the window: background " << c.background
                                  << ", triangle " << c.triangle;

    // The interpolated frames: each batch has more than one frame, and every retrace shows the
    // picture without the block.
    const std::uint64_t presentedBefore = app->presentQueue->framesPresented.load();
    for (std::uint32_t f = 0; f < InterpolatedFrames; ++f) {
        const std::uint32_t frames = gameFrame(frame++, false);
        EXPECT_GE(frames, 2u) << "game frame " << frame - 1 << " was not interpolated";
        for (std::uint32_t k = 0; k < RetracesPerGameFrame; ++k, ++r) {
            screenUpdate();
            c = capture();
            EXPECT_TRUE(c.pictureRight() && c.blockAreaIsBackground())
                << "retrace " << r << " of the interpolated frames: background " << c.background << ", triangle "
                << c.triangle << ", block area " << c.block;
        }
    }
    EXPECT_GE(app->presentQueue->framesPresented.load() - presentedBefore,
              std::uint64_t(InterpolatedFrames) * (RetracesPerGameFrame + 1))
        << "the interpolated frames did not reach the window";
}

void CPUDrawnOverInterpolatedFrames::playAndCheck(bool holdLaterFrames) {
    std::uint64_t r = 0, frame = 0;
    playInterpolated(r, frame);
    ASSERT_FALSE(HasFatalFailure());
    Capture c;

    // The last frame with the CPU's block, then no task: every retrace shows the last picture.
    if (holdLaterFrames) {
        app->sharedState->probe.store(&probe);
        probe.arm(app->lastWorkloadId, app->lastPresentId);
    }
    EXPECT_GE(gameFrame(frame++, true), 2u) << "the last game frame was not interpolated";
    std::int64_t firstSeen = -1;
    std::uint32_t withBlock = 0;
    for (std::uint32_t k = 0; k < StillRetraces; ++k, ++r) {
        screenUpdate();
        c = capture();
        if (firstSeen < 0 && c.showsBlock()) firstSeen = k;
        if (firstSeen < 0) continue;
        EXPECT_TRUE(c.showsBlock() && c.pictureRight())
            << "still retrace " << k << " (the block first shown at " << firstSeen << "): block area " << c.block
            << ", background " << c.background << ", triangle " << c.triangle;
        ++withBlock;
    }
    if (holdLaterFrames) {
        EXPECT_TRUE(probe.held()) << "the last game frame's second output frame was never held";
        EXPECT_FALSE(probe.timedOut())
            << "the held output frame was let go by the guard: no present chose its image or waited for it";
    }
    ASSERT_GE(firstSeen, 0) << "the CPU's block never reached the window";
    EXPECT_LE(firstSeen, 2) << "the CPU's block reached the window late";
    EXPECT_GE(withBlock, HalfASecond);
}

TEST_P(CPUDrawnOverInterpolatedFrames, TheBlockStaysOnScreenWhileTheLastPictureIsShownAgain) { playAndCheck(false); }

// The game frame's later output frames come after the present that carries the CPU's block has
// been taken: they are rendered before the block goes into the target, which keeps it.
TEST_P(CPUDrawnOverInterpolatedFrames, TheBlockStaysWhenTheLastFramesInterpolatedComeAfterItsPresent) {
    playAndCheck(true);
}

// The VI shows the other buffer for a retrace, then the one with the block again (no task comes):
// the block is shown again with it. No present showed the frames interpolated before the CPU drew,
// so none of them takes the picture's place.
TEST_P(CPUDrawnOverInterpolatedFrames, TheBlockIsShownAgainAfterTheOtherPicture) {
    std::uint64_t r = 0, frame = 0;
    playInterpolated(r, frame);
    ASSERT_FALSE(HasFatalFailure());
    const std::uint64_t blockFrame = frame;
    EXPECT_GE(gameFrame(frame++, true), 2u) << "the last game frame was not interpolated";
    Capture c;
    for (std::uint32_t k = 0; k < RetracesPerGameFrame; ++k) {
        screenUpdate();
        c = capture();
        EXPECT_TRUE(c.showsBlock() && c.pictureRight()) << "retrace " << k << " after the CPU drew: block area "
                                                        << c.block << ", background " << c.background
                                                        << ", triangle " << c.triangle;
    }
    console.showFramebuffer16(ColorImages[1 - (blockFrame & 1)], Width);
    screenUpdate();
    c = capture();
    EXPECT_TRUE(c.blockAreaIsBackground() && c.pictureRight())
        << "the other buffer: block area " << c.block << ", background " << c.background << ", triangle "
        << c.triangle;
    console.showFramebuffer16(ColorImages[blockFrame & 1], Width);
    for (std::uint32_t k = 0; k < RetracesPerGameFrame; ++k) {
        screenUpdate();
        c = capture();
        EXPECT_TRUE(c.showsBlock() && c.pictureRight())
            << "retrace " << k << " back on the buffer with the block: block area " << c.block << ", background "
            << c.background << ", triangle " << c.triangle;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Multisampling, CPUDrawnOverInterpolatedFrames,
    ::testing::Values(Row{"None"},
                      // Asked for on a device that cannot place samples: the targets keep one.
                      Row{"AskedForWithoutSamplePositions", UserConfiguration::Antialiasing::MSAA4X, false, 1},
                      Row{"FourSamples", UserConfiguration::Antialiasing::MSAA4X, true, 4}),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
