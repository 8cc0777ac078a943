// The render targets thrown away and made again while frames are interpolated: a game at 20
// frames a second against 60 retraces (a graphics task every third retrace, double buffered:
// one buffer's picture has a red fill, the other's a blue one, each with a shaded triangle) with
// frames interpolated to 60, on a window of the test X server. The test plays the Gfx Thread and
// goes on at each retrace once the present thread has handled it or holds a frame.
//
// A probe holds the present thread at each interpolated frame of a new present (drawn once the
// present's id is out, while it reads an interpolation target) until a thread waits for the
// present thread: the change is then made while the present thread is in the middle of a batch.
// - The sample count (the device is told to take standard sample positions, which lavapipe
//   cannot place): the Gfx Thread destroys and rebuilds every target and interpolation target.
// - The resolution: the next workload discards the targets; the framebuffer records, with the
//   present thread's mark of the picture it showed, stay.
// After each change the window shows the picture of the game frame the VI shows (not black, not
// the other buffer's), the game frames are still interpolated, and nothing the GPU still read
// was destroyed (any validation error fails).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
constexpr auto NoAntialiasing = QX64::UserConfiguration::Antialiasing::None;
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
// A window point on the fill, away from the triangle (the 320 x 240 picture fills 640 x 480).
constexpr int FillX = 20, FillY = 20;

// Game frames before the changes start: the VI history knows the game's rate and the shown
// picture is marked, so every later game frame is interpolated.
constexpr std::uint32_t SettlingFrames = 8;
constexpr std::uint32_t Changes = 6;
// Guards against a hang only; every wait ends on the event it waits for.
constexpr auto Guard = std::chrono::seconds(60);

// Holds the present thread at the interpolated frames of new presents until a thread waits for
// it; counts each thread's waits.
class HoldingProbe : public QX64::RenderThreadProbe {
public:
    void presentImageChosen(const QX64::Present& present, std::uint32_t frame) override {
        if (frame == 0 || present.repeat) return;
        std::unique_lock lock(mutex_);
        if (!holding_) return;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !holding_ || waiters_ > 0; });
        held_ = false;
        changed_.notify_all();
    }
    void presentHandled(std::uint64_t presentId, bool) override {
        std::lock_guard lock(mutex_);
        if (presentId > handled_) handled_ = presentId;
        changed_.notify_all();
    }
    void workloadWaitsForPresents(bool waiting) override {
        std::lock_guard lock(mutex_);
        waiters_ += waiting ? 1 : -1;
        if (waiting) ++waitsBy_[std::this_thread::get_id()];
        changed_.notify_all();
    }

    void startHolding() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void stopHolding() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // Until the present thread has handled the present of `presentId`, or holds a frame; false
    // when neither came within the guard.
    bool waitHandledOrHeld(std::uint64_t presentId) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, Guard, [&] { return handled_ >= presentId || held_; });
    }
    bool holds() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    // Waits for the present thread that `thread` started and that did not end at once.
    std::uint64_t waitsBy(std::thread::id thread) {
        std::lock_guard lock(mutex_);
        const auto found = waitsBy_.find(thread);
        return found != waitsBy_.end() ? found->second : 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false, held_ = false;
    int waiters_ = 0;
    std::uint64_t handled_ = 0;
    std::map<std::thread::id, std::uint64_t> waitsBy_;
};

bool near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

class TargetsChangedWhileInterpolating : public ::testing::Test {
protected:
    void SetUp() override {
        validatedwindow::open("targets changed", window);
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
        interpolateTo60(config);
        config.antialiasing = NoAntialiasing;
        // Not rendered into console RAM: RAM holds no picture (a present from RAM shows black).
        app->emulatorConfig.framebuffer.renderToRAM = false;
        ASSERT_EQ(app->setup(0), SetUpWell);
        app->sharedState->probe.store(&probe);
        // Every output frame of a workload is rendered, however long the machine takes.
        app->workloadQueue->dropsLateFrames.store(false);
    }
    void TearDown() override {
        probe.stopHolding();
        if (app) app->end();
        app.reset();
        validatedwindow::close(window);
    }

    // One retrace: every third one the game's next frame (a graphics task, its output frames all
    // rendered, then the VI shows its buffer); then the VI update, and on once the present thread
    // is done with it or holds a frame.
    void retrace() {
        if (r % RetracesPerGameFrame == 0) {
            const int buffer = int((r / RetracesPerGameFrame) & 1);
            app->state->rsp->reset();
            app->interpreter->loadUCodeGBI(gameframetest::UcodeText, gameframetest::UcodeData, true);
            app->processDisplayLists(console.ram.data(), Lists[buffer], 0, true);
            app->workloadQueue->waitForWorkloadId(app->lastWorkloadId);
            console.showFramebuffer16(ColorImages[buffer], Width);
            shownBuffer = buffer;
        }
        ++r;
        app->updateScreen();
        ASSERT_TRUE(probe.waitHandledOrHeld(app->lastPresentId))
            << "the present thread neither handled present " << app->lastPresentId << " nor held a frame";
    }
    // The retraces of one game frame.
    void gameFrame() {
        do retrace();
        while (r % RetracesPerGameFrame != 0 && !HasFatalFailure());
    }
    // Retraces (the last frame shown again) until the window shows the fill of the buffer the VI
    // shows; what it showed last.
    Rgb shownFill() {
        const Rgb want = FillsOnScreen[shownBuffer];
        Rgb last = presentscreentest::windowPixel(window, FillX, FillY);
        const auto deadline = std::chrono::steady_clock::now() + Guard;
        while (!near(last, want) && std::chrono::steady_clock::now() < deadline && !HasFatalFailure()) {
            app->updateScreen();
            app->presentQueue->waitForPresentId(app->lastPresentId);
            app->presentQueue->sync();
            last = presentscreentest::windowPixel(window, FillX, FillY);
        }
        return last;
    }

    // `change` on a thread of its own standing in for the Gfx Thread (this one waits for it), so
    // that a change that never ends fails the test within the guard; the held present thread is
    // then let go so that the change can end.
    // Returns the waits for the present thread that the change made.
    template <class Change>
    std::uint64_t endsWithinTheGuard(std::uint32_t c, Change& change) {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::uint64_t waits = 0;
        timedOut = false;
        std::thread gfx([&] {
            // A thread's id may be an ended thread's: its waits are counted from here.
            const std::uint64_t before = probe.waitsBy(std::this_thread::get_id());
            change(c);
            const std::uint64_t made = probe.waitsBy(std::this_thread::get_id()) - before;
            std::lock_guard lock(mutex);
            waits = made;
            done = true;
            ended.notify_all();
        });
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, Guard, [&] { return done; })) {
            ADD_FAILURE() << "change " << c << " did not end while the present thread held an interpolated frame";
            timedOut = true;
            probe.stopHolding();
            ended.wait(lock, [&] { return done; });
        }
        lock.unlock();
        gfx.join();
        return waits;
    }

    // A change made by `change` while the present thread is held at an interpolated frame of a
    // game frame's new present; after each, the window's picture of the game frame after it. With
    // `changeWaits` the change itself waits for the held batch to be finished before the targets
    // go; else the next game frame's workload discards them (and waits likewise).
    template <class Change>
    void changeWhileHeld(Change change, bool changeWaits) {
        for (std::uint32_t f = 0; f < SettlingFrames && !HasFatalFailure(); ++f) gameFrame();
        ASSERT_FALSE(HasFatalFailure());
        const interpolationcheck::Counts before = interpolationcheck::read(*app->workloadQueue);
        for (std::uint32_t c = 0; c < Changes; ++c) {
            probe.startHolding();
            retrace();  // the game frame's task and its new present
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(probe.holds()) << "before change " << c << " the game frame's present has no interpolated "
                                       << "frame: the game frame after the last change was not interpolated";
            const std::uint64_t waits = endsWithinTheGuard(c, change);
            ASSERT_FALSE(timedOut);
            gameFrame();  // its other retraces
            retrace();    // the next game frame, drawn after the change; its new present is held again
            ASSERT_FALSE(HasFatalFailure());
            probe.stopHolding();
            EXPECT_EQ(waits, changeWaits ? 1u : 0u)
                << "change " << c << (changeWaits ? " did not wait" : " waited")
                << " for the present thread to finish the batch it held";
            gameFrame();
            ASSERT_FALSE(HasFatalFailure());
            const Rgb shown = shownFill();
            EXPECT_TRUE(near(shown, FillsOnScreen[shownBuffer]))
                << "after change " << c << " the window shows " << shown.r << "," << shown.g << "," << shown.b
                << " where the fill of buffer " << shownBuffer << " belongs";
        }
        app->workloadQueue->waitForWorkloadId(app->lastWorkloadId);
        app->presentQueue->waitForFinishedPresentId(app->lastPresentId);
        app->presentQueue->sync();
        // The game frames were interpolated before and after each change.
        EXPECT_TRUE(interpolationcheck::batchesHaveSeveralFrames(before, interpolationcheck::read(*app->workloadQueue)));
    }

    qx64apptest::Console console;
    SDL_Window* window = nullptr;
    std::unique_ptr<Application> app;
    HoldingProbe probe;
    std::uint64_t r = 0;
    int shownBuffer = 0;
    bool timedOut = false;  // the last change did not end within the guard
};

// The Gfx Thread waits for the present thread to finish the batch it is in the middle of, then
// holds both render threads while it rebuilds the targets for the new sample count.
TEST_F(TargetsChangedWhileInterpolating, ASampleCountChangeWaitsForTheBatchBeingPresented) {
    changeWhileHeld([&](std::uint32_t c) {
        app->userConfig.antialiasing =
            c % 2 == 0 ? UserConfiguration::Antialiasing::MSAA4X : NoAntialiasing;
        app->updateUserConfiguration(true);
        app->updateMultisampling();
        std::lock_guard lock(app->sharedState->targetsMutex);
        EXPECT_EQ(app->sharedState->renderTargetManager.multisampling.sampleCount, c % 2 == 0 ? 4u : 1u)
            << "change " << c;
    }, true);
}

// The next workload discards the targets once the present thread has finished; the picture it
// draws is the one presented, and it is interpolated (the mark of the shown picture stayed).
TEST_F(TargetsChangedWhileInterpolating, APresentAfterAResolutionSwitchShowsTheNewPicture) {
    changeWhileHeld([&](std::uint32_t) {
        app->userConfig.resolutionMultiplier = app->userConfig.resolutionMultiplier == 1.0 ? 2.0 : 1.0;
        app->updateUserConfiguration(true);
    }, false);
}

}  // namespace
