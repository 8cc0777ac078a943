// The debugger's settings on their way to the rendering side: the free camera replacing the
// game's matrices in the camera uploads, and the paused re-render of the last workload.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "qx64/app/output_frame_rules.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/gpu/workload_uploader.hpp"
#include "qx64/interpreter/workload.hpp"

namespace {

using namespace QX64;

Matrix scaled(float s, float tx) {
    Matrix m = Matrix::identity();
    for (int i = 0; i < 3; ++i) m.m[i][i] = s;
    m.m[3][0] = tx;
    return m;
}

// Workload 0 has one perspective camera (0) and one orthographic camera (1).
struct CameraFixture {
    WorkloadDrawData game;
    WorkloadInterpolationData data;
    std::array<const WorkloadDrawData*, 1> workloads{&game};
    std::array<WorkloadInterpolationData*, 1> dataList{&data};
    std::array<std::uint32_t, 1> selected{0};
    DebuggerCamera camera;

    CameraFixture() {
        game.viewTransforms = {scaled(1, 10), scaled(1, 20)};
        game.projTransforms = {scaled(2, 0), scaled(3, 0)};
        game.viewProjTransforms = {multiply(game.viewTransforms[0], game.projTransforms[0]),
                                   multiply(game.viewTransforms[1], game.projTransforms[1])};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                camera.view.m[r][c] = float(r * 4 + c);
                camera.projection.m[r][c] = float(16 - r * 4 - c);
            }
    }
    // Runs set D with one perspective draw (camera 0) in perspective group `perspectiveGroup`
    // (0 or 1; the other group is empty) and one orthographic draw (camera 1).
    void gather(std::uint32_t perspectiveGroup) {
        CameraDrawEntry perspective{0, 0, 1, true, true, FixedPointRect(0, 0, 100, 100), FixedPointRect(0, 0, 100, 100)};
        CameraDrawEntry orthographic = perspective;
        orthographic.cameraIndex = 1;
        orthographic.drawType = 2;
        const CameraDrawEntry firstGroup[] = {perspective};
        const CameraDrawEntry orthoGroup[] = {orthographic};
        std::span<const CameraDrawEntry> lists[2] = {firstGroup, {}};
        if (perspectiveGroup == 1) std::swap(lists[0], lists[1]);
        const std::span<const CameraDrawEntry> orthoLists[] = {orthoGroup};
        const CameraOverride overrides[1] = {freeCameraOverride(camera)};
        WorkloadUploadContext c;
        c.workloads = workloads;
        c.data = dataList;
        c.selected = selected;
        c.overrides = overrides;
        c.entryLists[0] = lists;
        c.entryLists[1] = orthoLists;
        WorkloadUploaderD set;
        set.gather(c);
    }
};

TEST(FreeCameraUploads, EnabledCameraReplacesThePerspectiveMatricesOfItsGroupOnly) {
    struct Case {
        const char* name;
        std::uint8_t enabled;
        std::uint32_t cameraGroup;       // the camera's projection group
        std::uint32_t perspectiveGroup;  // where the perspective draw sits
        bool replaced;
    };
    const Case cases[] = {
        {"enabled, first group", 1, 0, 0, true},
        {"disabled", 0, 0, 0, false},
        {"enabled, other group", 1, 1, 0, false},
        {"enabled, second group", 1, 1, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CameraFixture f;
        f.camera.enabled = k.enabled;
        f.camera.projectionGroup = k.cameraGroup;
        f.gather(k.perspectiveGroup);
        ASSERT_EQ(f.data.viewCurrent.size(), 2u);
        const CameraOverride o = freeCameraOverride(f.camera);
        const Matrix& view = k.replaced ? o.view : f.game.viewTransforms[0];
        const Matrix& projection = k.replaced ? o.projection : f.game.projTransforms[0];
        EXPECT_EQ(f.data.viewCurrent[0], view);
        EXPECT_EQ(f.data.projectionCurrent[0], projection);
        EXPECT_EQ(f.data.viewProjectionCurrent[0], multiply(view, projection));
        EXPECT_EQ(f.data.viewPrevious[0], view);
        // The orthographic projection always keeps the game's matrices.
        EXPECT_EQ(f.data.viewCurrent[1], f.game.viewTransforms[1]);
        EXPECT_EQ(f.data.projectionCurrent[1], f.game.projTransforms[1]);
    }
}

TEST(FreeCameraUploads, OverrideCarriesTheCameraMatricesExactly) {
    DebuggerCamera camera;
    camera.enabled = 1;
    camera.projectionGroup = 3;
    camera.view.m[3][1] = -7.5f;
    camera.projection.m[2][3] = -1.0f;
    const CameraOverride o = freeCameraOverride(camera);
    EXPECT_TRUE(o.enabled);
    EXPECT_EQ(o.listPosition, 3u);
    EXPECT_FLOAT_EQ(o.view.m[3][1], -7.5f);
    EXPECT_FLOAT_EQ(o.view.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(o.projection.m[2][3], -1.0f);
    EXPECT_FLOAT_EQ(o.projection.m[0][0], 0.0f);
}

WorkloadDebugSettings settingsWithWeight(float weight) {
    WorkloadDebugSettings s;
    s.camera.enabled = 1;
    s.camera.view.m[3][2] = 4.0f;
    s.viewFramebuffer = 2;
    s.viewDepthBuffer = 1;
    s.viewedImageAddress = 0x100000;
    s.viewDrawCall = 5;
    s.interpolationWeight = weight;
    return s;
}

TEST(PausedWorkload, NothingSubmittedNothingRepeated) {
    WorkloadQueue queue;
    EXPECT_FALSE(queue.repeatLastWorkloadPaused(settingsWithWeight(0.5f), 2, 0));
    EXPECT_EQ(queue.workloads[queue.previousCursorUnlocked()].paused, 0);
}

TEST(PausedWorkload, LastSlotIsMarkedPausedWithTheNewSettingsAndRenderedAgain) {
    WorkloadQueue queue;
    Workload frame;
    queue.workloads[0].workload = &frame;
    queue.workloads[0].takeDebugSettings(WorkloadDebugSettings{});
    queue.advanceCursor();
    {
        // The workload thread has taken slot 0.
        std::lock_guard lock(queue.cursorMutex);
        queue.threadCursor = 1;
    }
    ASSERT_TRUE(queue.repeatLastWorkloadPaused(settingsWithWeight(0.25f), 8, 0));
    const WorkloadSlot& slot = queue.workloads[0];
    EXPECT_EQ(slot.paused, 1);
    EXPECT_EQ(slot.workloadId, 8u);
    EXPECT_EQ(slot.workload, &frame);
    EXPECT_FLOAT_EQ(slot.pausedWeight, 0.25f);
    EXPECT_EQ(slot.debug.camera.enabled, 1);
    EXPECT_FLOAT_EQ(slot.debug.camera.view.m[3][2], 4.0f);
    EXPECT_EQ(slot.debug.viewFramebuffer, 2);
    EXPECT_EQ(slot.debug.viewDepthBuffer, 1);
    EXPECT_EQ(slot.debug.viewedImageAddress, 0x100000u);
    EXPECT_EQ(slot.debug.viewDrawCall, 5);
    // The thread takes slot 0 again; the write cursor stays, so the ring never fills while paused.
    EXPECT_EQ(queue.currentThreadCursor(), 0);
    EXPECT_EQ(queue.currentWriteCursor(), 1);
    // Repeated every frame: no further rewind while the thread has not caught up.
    ASSERT_TRUE(queue.repeatLastWorkloadPaused(settingsWithWeight(0.75f), 9, 0));
    EXPECT_EQ(queue.currentThreadCursor(), 0);
    EXPECT_FLOAT_EQ(queue.workloads[0].pausedWeight, 0.75f);
    EXPECT_EQ(queue.workloads[0].workloadId, 9u);
}

// A frame renderer that remembers, per processed slot, the camera it was given, and holds each
// match until the test lets one through (so the test sees the render still to come).
class CameraRecordingRenderer : public WorkloadFrameRenderer {
public:
    Match match(WorkloadQueue& queue, std::uint32_t, const std::int32_t* slots, std::uint32_t count) override {
        std::unique_lock lock(mutex);
        ++entered;
        changed.notify_all();
        changed.wait(lock, [&] { return open || permits > 0; });
        if (!open) --permits;
        for (std::uint32_t i = 0; i < count; ++i) cameraZ.push_back(queue.workloads[slots[i]].debug.camera.view.m[3][2]);
        return {};
    }
    void renderOutputFrame(WorkloadQueue&, const OutputFrame&) override {}
    void letOneThrough() {
        {
            std::lock_guard lock(mutex);
            ++permits;
        }
        changed.notify_all();
    }
    void letAllThrough() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    void waitUntilEntered(std::uint32_t n) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered >= n; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t entered = 0, permits = 0;
    bool open = false;
    std::vector<float> cameraZ;
};

// The present that follows a paused re-render waits for the workload id it was given: a camera
// moved while paused is on screen in that very present, not one frame later.
TEST(PausedWorkload, WaitingForTheRepeatsIdWaitsForTheRenderWithTheNewCamera) {
    WorkloadQueue queue;
    auto renderer = std::make_unique<CameraRecordingRenderer>();
    CameraRecordingRenderer& recorded = *renderer;
    queue.frameRenderer = std::move(renderer);
    queue.setup({});
    Workload frame;
    std::uint64_t id = 1;
    queue.workloads[0].workload = &frame;
    queue.workloads[0].workloadId = id;
    queue.workloads[0].takeDebugSettings(WorkloadDebugSettings{});
    queue.advanceCursor();
    recorded.letOneThrough();
    queue.waitForWorkloadId(id);
    std::uint32_t renders = 1;
    for (const float z : {4.0f, -2.5f, 9.0f}) {
        SCOPED_TRACE(z);
        WorkloadDebugSettings moved = settingsWithWeight(1.0f);
        moved.camera.view.m[3][2] = z;
        ASSERT_TRUE(queue.repeatLastWorkloadPaused(moved, ++id, 0));
        // The re-render is held before it draws: its id is not reached yet.
        recorded.waitUntilEntered(++renders);
        EXPECT_LT(queue.currentProcessedWorkloadId(), id) << "the repeat's id was reached before its render";
        // The present's wait starts while the render is held; it may end only after it.
        auto waited = std::async(std::launch::async, [&] { queue.waitForWorkloadId(id); });
        recorded.letOneThrough();
        const bool published = waited.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!published) {
            recorded.letAllThrough();
            queue.requestStop();  // lets the waiter return
        }
        ASSERT_TRUE(published) << "the repeat never published its id";
        std::lock_guard lock(recorded.mutex);
        ASSERT_FALSE(recorded.cameraZ.empty());
        EXPECT_FLOAT_EQ(recorded.cameraZ.back(), z);
    }
    recorded.letAllThrough();
    queue.stop();
}

TEST(DebugSettings, TheDrawCallLimitLimitsTheFrame) {
    struct Case {
        std::int32_t viewDrawCall;
        std::vector<std::uint32_t> counts;  // per pair of 3 and 4 draw calls
    };
    const Case cases[] = {{-1, {3, 4}}, {0, {1, 0}}, {4, {3, 2}}, {7, {3, 4}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.viewDrawCall);
        WorkloadSlot slot;
        WorkloadDebugSettings s;
        s.viewDrawCall = k.viewDrawCall;
        slot.takeDebugSettings(s);
        EXPECT_EQ(pairDrawCallCounts(slot.drawLimits, {3, 4}, {true, true}, 7), k.counts);
    }
}

TEST(PausedWorkload, AReusedSlotIsNoLongerPaused) {
    WorkloadSlot slot;
    slot.paused = 1;
    slot.reset();
    EXPECT_EQ(slot.paused, 0);
}

}  // namespace
