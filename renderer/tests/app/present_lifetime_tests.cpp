// What the present thread draws stays alive while the workload thread discards its targets. A
// game at 20 frames a second against 60 retraces (a graphics task every third retrace, double
// buffered, so that most retraces show the last frame again) with frames interpolated to 60, on a
// window of a test X server; downsampling and the resolution are switched at every game frame,
// so that each workload throws away its render targets and interpolation targets. The test
// plays the Gfx Thread itself and goes on at each retrace once the present thread is done with
// what it was given, so the order of retraces, workloads and presents is the same on every run.
//
// The window of the race is made wide on purpose: a probe holds the present thread at one frame
// of each present of the kind a row names (the image chosen, or the frame submitted and its fence
// not waited for) until the workload thread has discarded its targets or waits for the present
// thread. A present that still reads what the discard frees is then caught every time: by the
// validation layer (an image, view or descriptor pool destroyed while a submitted command list
// uses it) or, under AddressSanitizer, by the read of a freed render target.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <condition_variable>
#include <cstdio>
#include <cstdint>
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

using QX64::Application;
using QX64::UserConfiguration;
using namespace qx64test;
using namespace trianglegame;


// Game frames before the switching starts: the VI history knows the game's rate (three equal
// intervals) and the shown picture is marked, so every later workload is interpolated.
constexpr std::uint32_t SettlingFrames = 8;
constexpr std::uint32_t SwitchingFrames = 12;

// Where the probe holds the present thread.
struct Row {
    std::string name;
    bool repeats = false;  // frames of repeated presents (the last frame shown again), else of new ones
    bool atSubmission = false;  // after the frame's submission, else once its image is chosen
    // After each game frame's task the game's CPU code draws a block into the frame before the
    // VI shows it: the present shows the frame's own target with the block, and every repeat of
    // it must show that target again, not a frame interpolated before the block was drawn.
    bool cpuDraws = false;
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Holds the present thread at frames after the first (those drawn once the present's id is out,
// when the workload thread may already run) of the presents the row names, until the workload
// thread has discarded its targets since or waits for the present thread. Counts what it saw.
class HoldingProbe : public QX64::RenderThreadProbe {
public:
    HoldingProbe(const Row& row, Application& app) : row_(row), app_(app) {}

    void presentImageChosen(const QX64::Present& present, std::uint32_t frame) override {
        if (row_.cpuDraws && present.repeat) checkRepeatedImage(present);
        if (!row_.atSubmission) hold(present, frame);
    }
    void presentFrameSubmitted(const QX64::Present& present, std::uint32_t frame) override {
        if (row_.atSubmission) hold(present, frame);
    }
    void presentHandled(std::uint64_t presentId, bool repeat) override {
        std::lock_guard lock(mutex_);
        if (presentId > handled_) handled_ = presentId;
        if (repeat && holding_) ++repeatsHandled_;
        changed_.notify_all();
    }
    void workloadWaitsForPresents(bool waiting) override {
        std::lock_guard lock(mutex_);
        waiters_ += waiting ? 1 : -1;
        changed_.notify_all();
    }
    void targetsDiscarded() override {
        std::lock_guard lock(mutex_);
        ++discards_;
        changed_.notify_all();
    }

    // Test side (the Gfx Thread): holds from now on; holds no more and lets every held frame go.
    void startHolding() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void stopHolding() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // Until the present thread has handled the present of `presentId`, or holds a frame.
    void waitHandledOrHeld(std::uint64_t presentId) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return handled_ >= presentId || held_; });
    }
    std::uint64_t holds() {
        std::lock_guard lock(mutex_);
        return holds_;
    }
    std::uint64_t discards() {
        std::lock_guard lock(mutex_);
        return discards_;
    }
    std::uint64_t repeatsHandled() {
        std::lock_guard lock(mutex_);
        return repeatsHandled_;
    }
    // Test side: the game's CPU code drew into the framebuffer at `address`, which the VI shows
    // from the next present on.
    void cpuDrewInto(std::uint32_t address) {
        std::lock_guard lock(mutex_);
        cpuDrawnImage_ = address;
    }
    std::uint64_t repeatsChecked() {
        std::lock_guard lock(mutex_);
        return repeatsChecked_;
    }
    std::vector<std::string> wrongImages() {
        std::lock_guard lock(mutex_);
        return wrongImages_;
    }

private:
    // On the present thread, once the image of a repeat's frame is chosen: it must be the render
    // target of the framebuffer the CPU drew into, none of the frames interpolated before.
    void checkRepeatedImage(const QX64::Present& present) {
        std::uint32_t address = 0;
        {
            std::lock_guard lock(mutex_);
            address = cpuDrawnImage_;
        }
        if (address == 0) return;
        const QX64::PresentQueue::ShownImage& shown = app_.presentQueue->shownImage;
        bool interpolated = false;
        {
            std::lock_guard lock(app_.sharedState->batchMutex);
            for (const auto& target : app_.sharedState->interpolationTargets)
                interpolated = interpolated || target->serial == shown.targetSerial;
        }
        std::lock_guard lock(mutex_);
        ++repeatsChecked_;
        if (interpolated || shown.targetSerial == 0 || shown.address != address ||
            shown.source != QX64::PresentQueue::ShownImage::Source::Framebuffer)
            wrongImages_.push_back("repeat " + std::to_string(present.presentId) + " shows " +
                                   (interpolated ? "an interpolated frame" : "another image") + " of " +
                                   std::to_string(shown.address) + ", not the target of " + std::to_string(address));
    }

    void hold(const QX64::Present& present, std::uint32_t frame) {
        if (frame == 0 || present.repeat != row_.repeats) return;
        std::unique_lock lock(mutex_);
        if (!holding_) return;
        ++holds_;
        held_ = true;
        const std::uint64_t discardsBefore = discards_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !holding_ || discards_ != discardsBefore || waiters_ > 0; });
        held_ = false;
        changed_.notify_all();
    }

    const Row row_;
    Application& app_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false, held_ = false;
    int waiters_ = 0;
    std::uint64_t handled_ = 0, holds_ = 0, discards_ = 0, repeatsHandled_ = 0;
    std::uint32_t cpuDrawnImage_ = 0;
    std::uint64_t repeatsChecked_ = 0;
    std::vector<std::string> wrongImages_;
};

class PresentLifetime : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        validatedwindow::open("present lifetime", window);
        if (HasFatalFailure()) return;

        trianglegame::write(console.ram, {0x10421042u, 0x10421042u});
        if (HasFatalFailure()) return;

        Application::Core core = console.core();
        core.window = window;
        app = std::make_unique<Application>(core, qx64apptest::noFile());
        UserConfiguration& config = app->userConfig;
        interpolateTo60(config);
        // The frame is not rendered into console RAM on the Gfx Thread: on a device of one queue
        // its wait for that GPU work would also end the wait for what the present thread had
        // submitted before it, and so hide from the validation layer a destroy of what that
        // submission still reads. A game whose CPU code draws into its frames has them in RAM,
        // as on the console (else its block would be all RAM differs in).
        app->emulatorConfig.framebuffer.renderToRAM = GetParam().cpuDraws;
        ASSERT_EQ(app->setup(0), Application::SetupResult::Success);
        probe = std::make_unique<HoldingProbe>(GetParam(), *app);
        app->sharedState->probe.store(probe.get());
        // Every output frame of a workload is rendered, however long the machine takes.
        app->workloadQueue->dropsLateFrames.store(false);
    }
    void TearDown() override {
        if (probe) probe->stopHolding();
        if (app) app->end();
        app.reset();
        probe.reset();
        validatedwindow::close(window);
    }

    // One retrace: every third one the game's next frame (a graphics task, then the VI shows its
    // buffer); then the VI update, and on once the present thread is done or holds a frame.
    void retrace(std::uint64_t r) {
        if (r % RetracesPerGameFrame == 0) {
            const std::uint64_t frame = r / RetracesPerGameFrame;
            const int buffer = int(frame & 1);
            app->state->rsp->reset();
            app->interpreter->loadUCodeGBI(gameframetest::UcodeText, gameframetest::UcodeData, true);
            app->processDisplayLists(console.ram.data(), Lists[buffer], 0, true);
            // Every output frame of the game frame is rendered before the VI shows it, however
            // long the machine takes: each new present shows all of them.
            app->workloadQueue->waitForWorkloadId(app->lastWorkloadId);
            if (GetParam().cpuDraws) {
                // A 32x32 block of another colour each frame (so that each is a change of RAM).
                ConsoleMemoryBuilder memory(console.ram);
                const auto pixel = std::uint16_t(0x8001u | ((frame & 0x3Fu) << 1));
                for (std::uint32_t y = 16; y < 48; ++y)
                    for (std::uint32_t x = 16; x < 48; ++x) memory.u16(ColorImages[buffer] + (y * Width + x) * 2, pixel);
                probe->cpuDrewInto(ColorImages[buffer]);
            }
            showBuffer(buffer);
        }
        app->updateScreen();
        probe->waitHandledOrHeld(app->lastPresentId);
    }
    void showBuffer(int buffer) {
        console.showFramebuffer16(ColorImages[buffer], Width);
    }

    qx64apptest::Console console;
    SDL_Window* window = nullptr;
    std::unique_ptr<Application> app;
    std::unique_ptr<HoldingProbe> probe;
};

TEST_P(PresentLifetime, SwitchingDownsamplingAndResolutionWhileFramesAreInterpolated) {
    std::uint64_t r = 0;
    for (; r < SettlingFrames * RetracesPerGameFrame; ++r) retrace(r);

    probe->startHolding();
    const interpolationcheck::Counts batchesBefore = interpolationcheck::read(*app->workloadQueue);
    const std::uint64_t workloadsBefore = app->workloadQueue->currentProcessedWorkloadId();
    const std::uint64_t renderedBefore = app->workloadQueue->outputFramesRendered.load();
    const std::uint64_t discardsBefore = probe->discards();
    for (std::uint32_t frame = 0; frame < SwitchingFrames; ++frame) {
        // Before the game frame's task: downsampling 1x / 2x and the resolution 1x / 2x in turn.
        UserConfiguration& config = app->userConfig;
        if (frame % 2 == 0) config.downsampleMultiplier = config.downsampleMultiplier == 1 ? 2 : 1;
        else config.resolutionMultiplier = config.resolutionMultiplier == 1.0 ? 2.0 : 1.0;
        app->updateUserConfiguration(true);
        for (std::uint32_t k = 0; k < RetracesPerGameFrame; ++k, ++r) retrace(r);
    }
    probe->stopHolding();
    app->workloadQueue->waitForWorkloadId(app->lastWorkloadId);
    app->presentQueue->waitForPresentId(app->lastPresentId);
    app->presentQueue->sync();

    // Each game frame was interpolated (three output frames for 20 frames a second at 60, two
    // after one whose frames the present thread showed late), and the workloads threw their
    // targets away.
    const std::uint64_t workloads = app->workloadQueue->currentProcessedWorkloadId() - workloadsBefore;
    const auto count = [](std::uint64_t n) { return static_cast<unsigned long long>(n); };
    std::printf("[ figures  ] %s: %llu workloads, %llu output frames, %llu frames held, %llu discards, %llu repeats\n",
                GetParam().name.c_str(), count(workloads),
                count(app->workloadQueue->outputFramesRendered.load() - renderedBefore), count(probe->holds()),
                count(probe->discards() - discardsBefore), count(probe->repeatsHandled()));
    EXPECT_EQ(workloads, SwitchingFrames);
    EXPECT_TRUE(interpolationcheck::batchesHaveSeveralFrames(batchesBefore,
                                                             interpolationcheck::read(*app->workloadQueue)));
    EXPECT_GE(app->workloadQueue->outputFramesRendered.load() - renderedBefore, 2 * workloads)
        << "the game's frames were not interpolated";
    // A switch the workload thread had not taken yet when the next one came is taken with it.
    EXPECT_GE(probe->discards() - discardsBefore, SwitchingFrames / 2);
    if (GetParam().cpuDraws) {
        EXPECT_GE(probe->repeatsChecked(), SwitchingFrames)
            << "too few retraces showed the CPU's picture again";
        for (const std::string& wrong : probe->wrongImages()) ADD_FAILURE() << wrong;
    }
    if (GetParam().repeats) {
        EXPECT_GE(probe->repeatsHandled(), SwitchingFrames) << "too few retraces showed the last frame again";
    } else {
        EXPECT_GE(probe->holds(), SwitchingFrames) << "the interpolated frames of new presents were not held";
    }
}

INSTANTIATE_TEST_SUITE_P(Holds, PresentLifetime,
                         ::testing::Values(Row{"RepeatedPresentSubmitted", true, true},
                                           Row{"RepeatedPresentImageChosen", true, false},
                                           Row{"NewPresentSubmitted", false, true},
                                           Row{"CPUDrawnPictureRepeated", true, false, true}),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
