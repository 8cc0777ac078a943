// The two rings between the Gfx Thread and the renderer threads: cursor protocol, id waits and
// ordered teardown. These run under ThreadSanitizer too (scripts/tsan.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "qx64/app/present_queue.hpp"
#include "qx64/app/shared_state.hpp"
#include "qx64/app/workload_queue.hpp"

namespace {

using namespace std::chrono_literals;

// Runs `call` on a thread and reports whether it returned within `within`; the thread is
// joined in every case (the caller must unblock it when it did not return). Used only to see that
// a call still blocks: a blocked call is never ready, however long the look lasts.
template <typename F>
bool returnsWithin(std::future<void>& done, F&& call, std::chrono::milliseconds within) {
    done = std::async(std::launch::async, std::forward<F>(call));
    return done.wait_for(within) == std::future_status::ready;
}

TEST(PresentQueue, RingWithoutConsumerTakesThreeSlotsAndBlocksOnTheFourth) {
    QX64::PresentQueue queue;
    for (int i = 0; i < 3; ++i) queue.advanceCursor();
    EXPECT_EQ(queue.currentWriteCursor(), 3);
    std::future<void> fourth;
    EXPECT_FALSE(returnsWithin(fourth, [&] { queue.advanceCursor(); }, 100ms));
    {
        // The present thread releasing slot 0 (showing slot 1) frees the producer.
        std::lock_guard lock(queue.cursorMutex);
        queue.barrierCursor = 1;
    }
    queue.barrierChanged.notify_all();
    fourth.get();
    EXPECT_EQ(queue.currentWriteCursor(), 0);
}

TEST(WorkloadQueue, FullRingBlocksUntilTheBarrierMoves) {
    QX64::WorkloadQueue queue;
    // The barrier starts at 3 (the slot released last), and the write cursor never lands on it.
    for (int i = 0; i < 2; ++i) queue.advanceCursor();
    EXPECT_EQ(queue.currentWriteCursor(), 2);
    std::future<void> third;
    EXPECT_FALSE(returnsWithin(third, [&] { queue.advanceCursor(); }, 100ms));
    {
        std::lock_guard lock(queue.cursorMutex);
        queue.barrierCursor = 0;
    }
    queue.cursorCondition.notify_all();
    third.get();
    EXPECT_EQ(queue.currentWriteCursor(), 3);
}

// previousCursor moves the thread cursor to the slot before the write cursor, wrapping.
TEST(Queues, PreviousCursorWraps) {
    struct Case {
        int advances;
        std::int32_t expected;
    };
    for (const Case c : {Case{0, 3}, Case{1, 0}, Case{2, 1}}) {
        QX64::PresentQueue presents;
        QX64::WorkloadQueue workloads;
        for (int i = 0; i < c.advances; ++i) {
            presents.advanceCursor();
            workloads.advanceCursor();
        }
        EXPECT_EQ(presents.previousCursorUnlocked(), static_cast<std::uint32_t>(c.expected));
        EXPECT_EQ(workloads.previousCursorUnlocked(), c.expected);
        presents.previousCursor();
        workloads.previousCursor();
        EXPECT_EQ(presents.currentThreadCursor(), static_cast<std::uint32_t>(c.expected)) << c.advances;
        EXPECT_EQ(workloads.currentThreadCursor(), c.expected) << c.advances;
    }
}

TEST(Queues, IdWaitsReturnAtOnceWhenNotRunningOrAfterShutdown) {
    // Called on the test's own thread, with nothing that could ever wake them: each returns only
    // because it does not wait.
    QX64::PresentQueue presents;
    QX64::WorkloadQueue workloads;
    presents.waitForPresentId(1000);
    workloads.waitForWorkloadId(1000);
    presents.setup({});
    workloads.setup({});
    presents.stop();
    workloads.stop();
    presents.waitForPresentId(1000);
    workloads.waitForWorkloadId(1000);
    // An id already reached returns at once while running.
    QX64::WorkloadQueue live;
    live.setup({});
    live.waitForWorkloadId(0);
}

// A waiter blocked on an id is woken by the shutdown and the join does not hang.
TEST(Queues, ShutdownWakesBlockedIdWaiters) {
    for (int round = 0; round < 50; ++round) {
        QX64::PresentQueue presents;
        QX64::WorkloadQueue workloads;
        presents.setup({});
        workloads.setup({});
        std::thread w1([&] { presents.waitForPresentId(~0ull); });
        std::thread w2([&] { workloads.waitForWorkloadId(~0ull); });
        if (round % 2) std::this_thread::sleep_for(1ms);
        presents.stop();
        workloads.stop();
        w1.join();
        w2.join();
    }
}

// Presents flow through a running present thread: ids become visible in order, a repeated
// slot leaves the barrier where it was.
TEST(PresentQueue, PresentsAreShownAndRepeatsKeepTheBarrier) {
    QX64::PresentQueue queue;
    queue.setup({});
    std::uint64_t id = 0;
    for (int i = 0; i < 10; ++i) {
        QX64::Present& p = queue.presents[queue.writeCursor];
        p.repeat = false;
        p.presentId = ++id;
        queue.advanceCursor();
    }
    queue.waitForPresentId(id);
    EXPECT_EQ(queue.currentPresentedId(), id);
    queue.sync();
    const std::uint32_t barrier = queue.currentBarrierCursor();
    const std::uint32_t slot = queue.previousCursorUnlocked();
    EXPECT_EQ(barrier, slot);
    queue.presents[slot].repeat = true;
    queue.presents[slot].presentId = ++id;
    queue.previousCursor();
    queue.waitForPresentId(id);
    queue.sync();
    EXPECT_EQ(queue.currentBarrierCursor(), barrier);
    queue.stop();
}

// Workloads flow through a running workload thread; the thread takes a pending configuration
// from the shared state and marks it applied.
TEST(WorkloadQueue, WorkloadsAreProcessedAndConfigurationIsTaken) {
    QX64::RendererSharedState shared;
    QX64::WorkloadQueue queue;
    QX64::WorkloadQueue::External ext;
    ext.sharedState = &shared;
    queue.setup(ext);
    std::uint64_t id = 0;
    for (int i = 0; i < 10; ++i) {
        queue.workloads[queue.writeCursor].workloadId = ++id;
        queue.advanceCursor();
    }
    queue.waitForWorkloadId(id);
    EXPECT_EQ(queue.currentProcessedWorkloadId(), id);
    {
        std::lock_guard lock(shared.configurationMutex);
        EXPECT_FALSE(shared.configurationPending);
        EXPECT_FALSE(shared.resetTargetsRequested);
        EXPECT_TRUE(shared.configurationApplied);
    }
    queue.stop();
}

// The workload thread waits for a present and the present thread for a workload that never
// come: stopping both first and joining afterwards ends both threads.
TEST(Queues, CrossWaitingThreadsEndWhenBothQueuesStop) {
    for (int round = 0; round < 20; ++round) {
        QX64::PresentQueue presents;
        QX64::WorkloadQueue workloads;
        QX64::WorkloadQueue::External wext;
        wext.presentQueue = &presents;
        QX64::PresentQueue::External pext;
        pext.workloadQueue = &workloads;
        workloads.setup(wext);
        presents.setup(pext);
        workloads.workloads[0].presentId = 99;  // waits for a present that is never shown
        workloads.advanceCursor();
        presents.presents[0].waitWorkloadId = 99;  // waits for a workload that never comes
        presents.presents[0].presentId = 1;
        presents.advanceCursor();
        if (round % 2) std::this_thread::sleep_for(2ms);
        workloads.requestStop();
        presents.requestStop();
        workloads.stop();
        presents.stop();
    }
}

TEST(WorkloadQueue, IdleThreadSleepsWhileIdleWorkIsOff) {
    QX64::RendererSharedState shared;
    shared.userConfig.idleWorkActive = false;
    QX64::WorkloadQueue queue;
    QX64::WorkloadQueue::External ext;
    ext.sharedState = &shared;
    queue.setup(ext);
    {
        // The idle thread has found idle work off and waits for it to be switched on.
        std::unique_lock lock(queue.idleMutex);
        queue.idleWaiting.wait(lock, [&] { return queue.idleWaits > 0; });
    }
    {
        std::lock_guard lock(queue.submissionMutex);
        EXPECT_EQ(queue.idleDispatchCount, 0u);
    }
    queue.stop();
}

TEST(SharedState, FreshStateAsksForConfigurationAndTargetReset) {
    QX64::RendererSharedState shared;
    EXPECT_TRUE(shared.configurationPending);
    EXPECT_TRUE(shared.resetTargetsRequested);
    EXPECT_FALSE(shared.configurationApplied);
    EXPECT_FALSE(shared.swapChainSizeChanged);
    EXPECT_EQ(shared.displayRate, 0u);
    EXPECT_FLOAT_EQ(shared.resolutionScale[0], 1.0f);
    EXPECT_FLOAT_EQ(shared.resolutionScale[1], 1.0f);
    shared.setDisplayRefreshRate(144);
    EXPECT_EQ(shared.displayRate, 144u);  // no frame dump configured in this test
}

}  // namespace

namespace {
QX64::VI shownVI(std::uint32_t framebuffer, std::uint32_t width = 320) {
    QX64::VI vi;
    vi.status = 2;  // 16-bit pixels
    vi.width = width;
    vi.origin = framebuffer + width * 2;
    vi.hRegion = (108u << 16) | 748u;
    vi.vRegion = (37u << 16) | 511u;
    vi.vSync = 525;
    return vi;
}
}  // namespace

TEST(SkipBuffering, TheNewestDrawnFramebufferThatTheVIShowsIsShown) {
    constexpr std::uint32_t A = 0x100000, B = 0x200000, C = 0x300000, Other = 0x400000;
    QX64::VIHistory history;
    history.pushVI(shownVI(B), 320);
    history.pushVI(shownVI(A), 320);
    const QX64::VI vi = shownVI(A);
    struct Case {
        const char* name;
        std::vector<std::uint32_t> drawn;
        bool hasOverride;
        std::uint32_t preferred, expected;
    };
    const Case cases[] = {
        {"the other buffer of the pair, just drawn", {B, A}, false, 0, B},
        {"the shown one comes first", {A, B}, false, 0, A},
        {"a buffer no VI showed is passed over", {C, B}, false, 0, B},
        {"nothing qualifies: the VI's own", {C}, false, 0, A},
        {"nothing drawn: the VI's own", {}, false, 0, A},
        {"with its own address the history is not asked", {B, A}, true, 0, A},
        {"the preferred address qualifies", {C, A}, false, C, C},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QX64::skipBufferingFramebuffer(c.drawn, A, vi, history, c.hasOverride, c.preferred), c.expected)
            << c.name;
    // A recent VI of another width does not make its buffer eligible.
    QX64::VIHistory wide;
    wide.pushVI(shownVI(Other, 640), 640);
    EXPECT_EQ(QX64::skipBufferingFramebuffer({Other}, A, vi, wide, false), A);
}

TEST(SkipBuffering, APictureShownAgainKeepsTheOtherRecentVIs) {
    // Double buffering: B shown, then A shown over several presents (the game redrew A in RAM
    // between them). The present thread's history keeps B, so B, the buffer just drawn, still
    // counts as one a recent VI showed.
    constexpr std::uint32_t A = 0x100000, B = 0x200000;
    struct Case {
        const char* name;
        std::vector<std::uint32_t> shown;  // framebuffers of the VIs presented, in order
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"A once after B", {B, A}, B},
        {"A three times after B", {B, A, A, A}, B},
        {"A five times after B", {B, A, A, A, A, A}, B},
        {"B pushed out by two others", {B, 0x300000, 0x400000, A}, A},
    };
    for (const Case& c : cases) {
        QX64::VIHistory history;
        for (const std::uint32_t fb : c.shown) QX64::recordShownVI(history, shownVI(fb), 320);
        EXPECT_EQ(QX64::skipBufferingFramebuffer({B}, A, shownVI(A), history, false), c.expected) << c.name;
    }
    // The same registers with another framebuffer width are another snapshot.
    QX64::VIHistory history;
    QX64::recordShownVI(history, shownVI(A), 320);
    QX64::recordShownVI(history, shownVI(A), 640);
    EXPECT_EQ(history.current().fbWidth, 640u);
}

// The displayed marks the present thread keeps on the images the last workload drew (newest
// first): cleared up to the one shown, which is marked; images further on keep theirs.
TEST(DisplayedMark, TheShownImageIsMarkedAndTheNewerOnesCleared) {
    constexpr std::uint32_t Shown = 0x100000, OffScreen = 0x200000, Older = 0x300000, Other = 0x400000;
    QX64::VIHistory history;
    history.pushVI(shownVI(Other), 320);
    struct Case {
        const char* name;
        bool skipBuffering;
        std::uint32_t expected;
        std::uint8_t shown, offScreen, older, other;  // the marks afterwards
    };
    const Case cases[] = {
        {"the shown image is marked, the off-screen one drawn after it cleared", false, Shown, 1, 0, 1, 1},
        {"Skip Buffering takes the newest image a recent VI showed", true, Other, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        QX64::FramebufferManager store;
        for (const std::uint32_t a : {Shown, OffScreen, Older, Other}) {
            store.framebuffers[a].address = a;
            store.framebuffers[a].lastShown = 1;
        }
        // Drawn newest first: the off-screen image after the picture; `Other` drawn before both.
        const std::vector<std::uint32_t> drawn =
            c.skipBuffering ? std::vector<std::uint32_t>{OffScreen, Other, Shown} : std::vector<std::uint32_t>{OffScreen, Shown};
        EXPECT_EQ(QX64::markShownFramebuffer(store, drawn, Shown, c.skipBuffering, shownVI(Shown), history, false),
                  c.expected)
            << c.name;
        EXPECT_EQ(store.find(Shown)->lastShown, c.shown) << c.name;
        EXPECT_EQ(store.find(OffScreen)->lastShown, c.offScreen) << c.name;
        EXPECT_EQ(store.find(Older)->lastShown, c.older) << c.name;
        EXPECT_EQ(store.find(Other)->lastShown, c.other) << c.name;
    }
    // A picture the last workload did not draw is not marked: its frames were not interpolated.
    QX64::FramebufferManager store;
    store.framebuffers[OffScreen].address = OffScreen;
    store.framebuffers[OffScreen].lastShown = 1;
    store.framebuffers[Shown].address = Shown;
    EXPECT_EQ(QX64::markShownFramebuffer(store, {OffScreen}, Shown, false, shownVI(Shown), history, false), Shown);
    EXPECT_EQ(store.find(Shown)->lastShown, 0);
    EXPECT_EQ(store.find(OffScreen)->lastShown, 0);
}
