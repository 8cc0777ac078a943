// A still picture kept on screen through a discard of the render targets. A game at 20 frames a
// second against 60 retraces (a graphics task every third retrace, double buffered: one buffer's
// picture has a red fill, the other's a blue one, each with a shaded triangle) is not rendered
// into console RAM, so RAM holds none of its pictures. It stops drawing with the VI on one
// buffer; the player then changes a setting that throws the targets away:
// - the sample count: the Gfx Thread destroys every target and interpolation target at once;
// - the resolution or the downsampling: the next workload discards them before it draws. A game
//   that runs no task keeps its targets (and its picture) until it runs one; one that draws only
//   the other buffer, off screen, has them discarded under the picture the VI still shows.
// Every capture of the window over the retraces after the change shows the game's picture (its
// fill, and the shaded triangle's middle), never black, and nothing the GPU still read was
// destroyed (any validation error fails); also when more discards follow before any retrace.
// Two more games on the same fixture: after a discard the game's CPU code draws a block into the
// framebuffer on screen, and every retrace shows the block; and a game that draws new frames into
// the framebuffer on screen without a VI change, whose every retrace shows the newest frame.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "display_list_builder.hpp"
#include "game_frame_fixture.hpp"
#include "interpolation_checks.hpp"
#include "qx64/app/application.hpp"
#include "qx64/app/present_queue.hpp"
#include "qx64/app/render_thread_probe.hpp"
#include "qx64/app/shared_state.hpp"
#include "qx64/app/workload_queue.hpp"
#include "app_test_console.hpp"
#include "triangle_game.hpp"
#include "validated_window.hpp"
#include "vulkan_test_support.hpp"

namespace {
// Named before Xlib's macros (None, Success) come in with the window's pixels.
using Antialiasing = QX64::UserConfiguration::Antialiasing;
constexpr auto NoAntialiasing = Antialiasing::None;
constexpr auto SetUpWell = QX64::Application::SetupResult::Success;
}  // namespace

#include "present_screen_fixture.hpp"

namespace {

using QX64::Application;
using QX64::UserConfiguration;
using namespace qx64test;
using namespace trianglegame;
using presentscreentest::Rgb;

// RGBA 5551 fills of the two buffers and what the window shows of them.
constexpr std::uint32_t Fills[2] = {0xF801F801u, 0x003F003Fu};
const Rgb FillsOnScreen[2] = {{255, 0, 0}, {0, 0, 255}};
// Window points (the 320 x 240 picture fills 640 x 480): on the fill away from the triangle, and
// the triangle's middle, a third of each corner's colour.
constexpr int FillX = 20, FillY = 20;
constexpr int MiddleX = 320, MiddleY = 288;
const Rgb MiddleOnScreen = {85, 85, 85};

constexpr std::uint32_t SettlingFrames = 8;
// Retraces captured after the change: half a second of the still picture.
constexpr std::uint32_t Captures = 30;
// Guards against a hang only; every wait ends on the event it waits for.
constexpr auto Guard = std::chrono::seconds(60);

// Counts what the render threads report.
class CountingProbe : public QX64::RenderThreadProbe {
public:
    void presentHandled(std::uint64_t presentId, bool) override {
        std::lock_guard lock(mutex_);
        if (presentId > handled_) handled_ = presentId;
        changed_.notify_all();
    }
    void targetsDiscarded() override {
        std::lock_guard lock(mutex_);
        ++discards_;
    }
    // False when the present thread did not handle the present within the guard.
    bool waitHandled(std::uint64_t presentId) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, Guard, [&] { return handled_ >= presentId; });
    }
    std::uint32_t discards() {
        std::lock_guard lock(mutex_);
        return discards_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t handled_ = 0;
    std::uint32_t discards_ = 0;
};

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string text(const Rgb& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

enum class Change { SampleCount, Resolution, Downsampling };

struct Settings {
    Antialiasing antialiasing = NoAntialiasing;
    double resolution = 1.0;
    std::uint32_t downsample = 1;
};

struct Row {
    const char* name;
    bool interpolated;  // frames interpolated to 60 a second, so the last image shown is an interpolated one
    Settings before;
    Change change;
    Settings after;
    // After the change the game draws the other buffer once, off screen; the VI stays.
    bool offScreenTask;
    // Then, before any retrace, this many more discards: each a switch of the resolution (2x and
    // 1x in turn) that an off-screen task of the other buffer takes.
    std::uint32_t moreDiscards = 0;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const Row Rows[] = {
    {"SampleCountOneToFour", false, {}, Change::SampleCount, {Antialiasing::MSAA4X, 1.0, 1}, false},
    {"SampleCountFourToOne", false, {Antialiasing::MSAA4X, 1.0, 1}, Change::SampleCount, {}, false},
    {"SampleCountUnderAnInterpolatedFrame", true, {}, Change::SampleCount, {Antialiasing::MSAA4X, 1.0, 1}, false},
    {"ResolutionWithoutATask", false, {}, Change::Resolution, {NoAntialiasing, 2.0, 1}, false},
    {"ResolutionThenAnOffScreenTask", false, {}, Change::Resolution, {NoAntialiasing, 2.0, 1}, true},
    {"DownsamplingThenAnOffScreenTask", false, {NoAntialiasing, 2.0, 2}, Change::Downsampling,
     {NoAntialiasing, 2.0, 1}, true},
    {"ResolutionUnderAnInterpolatedFrameThenAnOffScreenTask", true, {}, Change::Resolution,
     {NoAntialiasing, 2.0, 1}, true},
    // The picture kept by the first discard stays through the next ones.
    {"SampleCountThenAtOnceAResolutionTakenOffScreen", false, {}, Change::SampleCount,
     {Antialiasing::MSAA4X, 1.0, 1}, false, 1},
    {"SampleCountUnderAnInterpolatedFrameThenAtOnceAResolutionTakenOffScreen", true, {}, Change::SampleCount,
     {Antialiasing::MSAA4X, 1.0, 1}, false, 1},
    {"ResolutionThenTwoMoreTakenOffScreen", false, {}, Change::Resolution, {NoAntialiasing, 2.0, 1}, true, 2},
};

class StillPictureAfterDiscard : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        validatedwindow::open("still picture", window);
        if (HasFatalFailure()) return;

        trianglegame::write(console.ram, Fills);
        if (HasFatalFailure()) return;

        Application::Core core = console.core();
        core.window = window;
        QX64::ApplicationConfiguration appConfig = qx64apptest::noFile();
        // Multisampling with the standard sample positions where the device cannot place them.
        appConfig.standardSamplePositions = true;
        app = std::make_unique<Application>(core, appConfig);
        UserConfiguration& config = app->userConfig;
        config.resolution = UserConfiguration::Resolution::Manual;
        apply(GetParam().before);
        if (GetParam().interpolated) {
            config.refreshRate = UserConfiguration::RefreshRate::Manual;
            config.refreshRateTarget = 60;
        } else {
            config.refreshRate = UserConfiguration::RefreshRate::Original;
        }
        config.idleWorkActive = false;
        // Not rendered into console RAM: RAM holds no picture (a present from RAM shows black).
        app->emulatorConfig.framebuffer.renderToRAM = false;
        ASSERT_EQ(app->setup(0), SetUpWell);
        app->sharedState->probe.store(&probe);
        // Every output frame of a workload is rendered, however long the machine takes.
        app->workloadQueue->dropsLateFrames.store(false);
    }
    void TearDown() override {
        if (app) app->end();
        app.reset();
        validatedwindow::close(window);
    }

    void apply(const Settings& s) {
        app->userConfig.antialiasing = s.antialiasing;
        app->userConfig.resolutionMultiplier = s.resolution;
        app->userConfig.downsampleMultiplier = s.downsample;
    }

    // The game's graphics task for buffer `b`, rendered.
    void task(int b) {
        app->state->rsp->reset();
        app->interpreter->loadUCodeGBI(gameframetest::UcodeText, gameframetest::UcodeData, true);
        app->processDisplayLists(console.ram.data(), Lists[b], 0, true);
        app->workloadQueue->waitForWorkloadId(app->lastWorkloadId);
    }
    // One VI update, on once the present thread has handled what it queued.
    void update() {
        app->updateScreen();
        ASSERT_TRUE(probe.waitHandled(app->lastPresentId))
            << "the present thread did not handle present " << app->lastPresentId;
    }
    // One retrace of the running game: every third one its next frame (the task, then the VI
    // shows its buffer).
    void retrace() {
        if (r % RetracesPerGameFrame == 0) {
            const int buffer = int((r / RetracesPerGameFrame) & 1);
            task(buffer);
            console.showFramebuffer16(ColorImages[buffer], Width);
            shownBuffer = buffer;
        }
        ++r;
        update();
    }
    void playUntilStill();
    void change();
    Rgb fill() { return presentscreentest::windowPixel(window, FillX, FillY); }
    Rgb middle() { return presentscreentest::windowPixel(window, MiddleX, MiddleY); }
    bool showsPicture() { return near(fill(), FillsOnScreen[shownBuffer], 3) && near(middle(), MiddleOnScreen, 12); }

    qx64apptest::Console console;
    SDL_Window* window = nullptr;
    std::unique_ptr<Application> app;
    CountingProbe probe;
    std::uint64_t r = 0;
    int shownBuffer = 0;
    std::uint32_t discardsBefore = 0;  // targets the workload thread discarded before the change
};

// The game plays until its picture is on the window, then draws no more (its VI stays on the
// buffer last drawn).
void StillPictureAfterDiscard::playUntilStill() {
    const Row& row = GetParam();
    const interpolationcheck::Counts before = interpolationcheck::read(*app->workloadQueue);
    for (std::uint32_t f = 0; f < SettlingFrames && !HasFatalFailure(); ++f)
        for (std::uint32_t i = 0; i < RetracesPerGameFrame && !HasFatalFailure(); ++i) retrace();
    ASSERT_FALSE(HasFatalFailure());
    if (row.interpolated) {
        // Interpolated frames exist to be discarded under: some of the game frames were made into
        // several output frames (this stepped game interpolates every other one of them; a quarter
        // leaves room for the frame the readings may differ by).
        const interpolationcheck::Counts after = interpolationcheck::read(*app->workloadQueue);
        ASSERT_GE(after.interpolated - before.interpolated, (after.gameFrames - before.gameFrames) / 4)
            << "of " << after.gameFrames - before.gameFrames << " game frames, "
            << after.interpolated - before.interpolated << " were made into more than one output frame";
    }
    // The game draws no more. The window shows its last picture (the window may take a few
    // presents to be mapped).
    const auto deadline = std::chrono::steady_clock::now() + Guard;
    while (!showsPicture() && std::chrono::steady_clock::now() < deadline && !HasFatalFailure()) update();
    ASSERT_TRUE(showsPicture()) << "before the change the window shows " << text(fill()) << " and "
                                << text(middle()) << " where buffer " << shownBuffer << "'s picture belongs";
    if (row.interpolated) {
        // The screen ends on an interpolated frame of the last game frame (read with the
        // present thread between presents).
        std::lock_guard presenting(app->presentQueue->presentMutex);
        ASSERT_EQ(app->presentQueue->shownImage.source, QX64::PresentQueue::ShownImage::Source::Interpolated)
            << "the last image shown is no interpolated frame";
    }
}

// The row's change, with the tasks that take it, before any retrace.
void StillPictureAfterDiscard::change() {
    const Row& row = GetParam();
    discardsBefore = probe.discards();
    apply(row.after);
    app->updateUserConfiguration(true);
    if (row.change == Change::SampleCount) {
        app->updateMultisampling();
        std::lock_guard lock(app->sharedState->targetsMutex);
        ASSERT_EQ(app->sharedState->renderTargetManager.multisampling.sampleCount,
                  row.after.antialiasing == Antialiasing::MSAA4X ? 4u : 1u);
    }
    if (row.offScreenTask) {
        task(1 - shownBuffer);
        ASSERT_EQ(probe.discards(), discardsBefore + 1) << "the off-screen task's workload discarded no targets";
    }
    Settings settings = row.after;
    for (std::uint32_t d = 0; d < row.moreDiscards; ++d) {
        const std::uint32_t discards = probe.discards();
        settings.resolution = settings.resolution == 1.0 ? 2.0 : 1.0;
        apply(settings);
        app->updateUserConfiguration(true);
        task(1 - shownBuffer);
        ASSERT_EQ(probe.discards(), discards + 1) << "the off-screen task of discard " << d + 2 << " discarded no targets";
    }
}

TEST_P(StillPictureAfterDiscard, EveryRetraceAfterTheChangeShowsThePicture) {
    const Row& row = GetParam();
    playUntilStill();
    ASSERT_FALSE(HasFatalFailure());
    change();
    ASSERT_FALSE(HasFatalFailure());

    std::uint32_t wrong = 0;
    std::string first;
    const std::uint64_t presentsBefore = app->lastPresentId;
    for (std::uint32_t c = 0; c < Captures && !HasFatalFailure(); ++c) {
        update();
        if (!showsPicture()) {
            if (wrong++ == 0)
                first = "capture " + std::to_string(c) + ": " + text(fill()) + " and " + text(middle());
        }
    }
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(app->lastPresentId - presentsBefore, Captures) << "a retrace queued no present";
    EXPECT_EQ(wrong, 0u) << wrong << " of " << Captures << " captures after the change miss buffer " << shownBuffer
                         << "'s picture (fill " << text(FillsOnScreen[shownBuffer]) << ", middle "
                         << text(MiddleOnScreen) << "); the first, " << first;
    if (!row.offScreenTask && row.change != Change::SampleCount && row.moreDiscards == 0) {
        EXPECT_EQ(probe.discards(), discardsBefore) << "targets were discarded with no workload to take the change";
    }

    // The game goes on with its other buffer: the window shows it, and the picture kept under the
    // discard is let go.
    for (std::uint32_t i = 0; i < RetracesPerGameFrame && !HasFatalFailure(); ++i) retrace();
    ASSERT_FALSE(HasFatalFailure());
    const auto drawn = std::chrono::steady_clock::now() + Guard;
    while (!showsPicture() && std::chrono::steady_clock::now() < drawn && !HasFatalFailure()) update();
    EXPECT_TRUE(showsPicture()) << "once the game drew again the window shows " << text(fill()) << " and "
                                << text(middle()) << " where buffer " << shownBuffer << "'s picture belongs";
    std::lock_guard presenting(app->presentQueue->presentMutex);
    EXPECT_EQ(app->presentQueue->keptPicture.target, nullptr)
        << "the picture kept through the discard stays after the game drew a new one";
}

INSTANTIATE_TEST_SUITE_P(Changes, StillPictureAfterDiscard, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// After a discard that kept the still picture, the game's CPU code draws a block into the
// framebuffer the VI shows: the kept picture goes, and every retrace from the next one shows the
// block. Console RAM is where the block is (RAM holds nothing else of the game's picture).
class CPUDrawnAfterDiscard : public StillPictureAfterDiscard {
protected:
    static constexpr std::uint16_t Block = (31u << 11) | (31u << 6) | 1u;  // yellow
    static constexpr std::uint32_t BlockLeft = 16, BlockTop = 16, BlockSize = 32;
    // The block's middle on the window (the picture at twice its size).
    Rgb block() {
        return presentscreentest::windowPixel(window, int(2 * (BlockLeft + BlockSize / 2)),
                                              int(2 * (BlockTop + BlockSize / 2)));
    }
    void drawBlock() {
        ConsoleMemoryBuilder memory(console.ram);
        for (std::uint32_t y = BlockTop; y < BlockTop + BlockSize; ++y)
            for (std::uint32_t x = BlockLeft; x < BlockLeft + BlockSize; ++x)
                memory.u16(ColorImages[shownBuffer] + (y * Width + x) * 2, Block);
    }
};

TEST_P(CPUDrawnAfterDiscard, EveryRetraceAfterTheCPUsBlockShowsIt) {
    playUntilStill();
    ASSERT_FALSE(HasFatalFailure());
    change();
    ASSERT_FALSE(HasFatalFailure());
    // The picture is kept on screen through the discard.
    for (std::uint32_t c = 0; c < RetracesPerGameFrame && !HasFatalFailure(); ++c) {
        update();
        ASSERT_TRUE(showsPicture()) << "retrace " << c << " after the change shows " << text(fill()) << " and "
                                    << text(middle());
    }
    drawBlock();
    const Rgb yellow{255, 255, 0};
    std::uint32_t without = 0;
    std::string first;
    for (std::uint32_t c = 0; c < Captures && !HasFatalFailure(); ++c) {
        update();
        if (!near(block(), yellow, 6) && without++ == 0)
            first = "capture " + std::to_string(c) + ": " + text(block());
    }
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(without, 0u) << without << " of " << Captures << " retraces after the CPU drew the block miss it ("
                           << text(yellow) << "); the first, " << first;
}

const Row CPUDrawnRows[] = {
    {"SampleCountOneToFour", false, {}, Change::SampleCount, {Antialiasing::MSAA4X, 1.0, 1}, false},
    {"ResolutionUnderAnInterpolatedFrameThenAnOffScreenTask", true, {}, Change::Resolution,
     {NoAntialiasing, 2.0, 1}, true},
};
INSTANTIATE_TEST_SUITE_P(Changes, CPUDrawnAfterDiscard, ::testing::ValuesIn(CPUDrawnRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A game that goes on drawing new frames into the framebuffer the VI shows, without a VI change
// (nothing rendered into RAM, so RAM does not change either): every screen update is a repeat of
// the last present, and the first after each new game frame shows it, with its interpolated
// frames. Each frame has a fill of its own: every retrace shows the newest frame's fill, and the
// game frames go on being interpolated (each one's output frames are all rendered).
class NewFramesWithoutAVIChange : public StillPictureAfterDiscard {
protected:
    // The game's next frame into the buffer on screen, with fill `fill`; false when its output
    // frames were not all rendered within the guard.
    bool drawOnScreen(std::uint32_t fill) {
        {
            ConsoleMemoryBuilder memory(console.ram);
            memory.list(Lists[shownBuffer], frameList(ColorImages[shownBuffer], fill));
        }
        app->state->rsp->reset();
        app->interpreter->loadUCodeGBI(gameframetest::UcodeText, gameframetest::UcodeData, true);
        app->processDisplayLists(console.ram.data(), Lists[shownBuffer], 0, true);
        QX64::WorkloadQueue& queue = *app->workloadQueue;
        const std::uint64_t id = app->lastWorkloadId;
        std::unique_lock lock(queue.idMutex);
        return queue.idCondition.wait_for(lock, Guard, [&] { return queue.renderedWorkloadId >= id; });
    }
};

TEST_P(NewFramesWithoutAVIChange, EveryRetraceShowsTheNewestFrame) {
    // The game's rate (20 a second) is known from its double-buffered frames, and its picture
    // is on screen.
    playUntilStill();
    ASSERT_FALSE(HasFatalFailure());
    constexpr std::uint32_t NewFills[3] = {0x07C107C1u, 0xF801F801u, 0x003F003Fu};
    const Rgb NewFillsOnScreen[3] = {{0, 255, 0}, {255, 0, 0}, {0, 0, 255}};
    constexpr std::uint32_t Frames = 12;
    const interpolationcheck::Counts before = interpolationcheck::read(*app->workloadQueue);
    std::uint32_t wrong = 0;
    std::string first;
    for (std::uint32_t f = 0; f < Frames && !HasFatalFailure(); ++f) {
        ASSERT_TRUE(drawOnScreen(NewFills[f % 3]))
            << "new frame " << f << ": its output frames were not all rendered within a minute";
        std::uint32_t outputFrames = 0;
        {
            std::lock_guard lock(app->sharedState->batchMutex);
            outputFrames = app->sharedState->presentBatches[app->sharedState->presentBatchIndex & 1].frameCount;
        }
        const std::uint64_t presentedBefore = app->presentQueue->framesPresented.load();
        for (std::uint32_t i = 0; i < RetracesPerGameFrame && !HasFatalFailure(); ++i) {
            update();
            if (!(near(fill(), NewFillsOnScreen[f % 3], 3) && near(middle(), MiddleOnScreen, 12)) && wrong++ == 0)
                first = "new frame " + std::to_string(f) + ", retrace " + std::to_string(i) + ": " + text(fill()) +
                        " and " + text(middle()) + " where " + text(NewFillsOnScreen[f % 3]) + " and " +
                        text(MiddleOnScreen) + " belong";
        }
        // The first retrace shows every output frame of the new frame, each later one the last
        // of them again.
        const std::uint64_t presented = app->presentQueue->framesPresented.load() - presentedBefore;
        ASSERT_EQ(presented, outputFrames + RetracesPerGameFrame - 1)
            << "new frame " << f << " (" << outputFrames << " output frames): " << presented
            << " frames reached the window over its " << RetracesPerGameFrame << " retraces";
    }
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(wrong, 0u) << wrong << " of " << Frames * RetracesPerGameFrame
                         << " retraces miss the newest frame; the first, " << first;
    EXPECT_TRUE(interpolationcheck::batchesHaveSeveralFrames(before, interpolationcheck::read(*app->workloadQueue)));
}

const Row NewFrameRows[] = {
    {"Interpolated", true, {}, Change::Resolution, {}, false},
    {"InterpolatedWithFourSamples", true, {Antialiasing::MSAA4X, 1.0, 1}, Change::Resolution, {}, false},
};
INSTANTIATE_TEST_SUITE_P(Games, NewFramesWithoutAVIChange, ::testing::ValuesIn(NewFrameRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
