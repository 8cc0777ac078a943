// Output frames of game frames: the frame configuration, the interpolation schedule, and the
// workload thread driving a renderer through its per-frame seam.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "qx64/app/frame_interpolation.hpp"
#include "qx64/app/shared_state.hpp"
#include "qx64/app/workload_queue.hpp"

namespace {

using QX64::InterpolationSchedule;
using QX64::UserConfiguration;

struct Frame {
    std::uint32_t frames;
    std::vector<std::pair<float, float>> weights;  // (previous, current) per output frame
};

// Plans `count` game frames at (g, t) with a framebuffer to show, as the workload thread does.
std::vector<Frame> schedule(std::uint32_t g, std::uint32_t t, int count, bool paused = false, float pausedWeight = 0) {
    InterpolationSchedule s;
    std::vector<Frame> out;
    for (int n = 0; n < count; ++n) {
        const InterpolationSchedule::Plan plan = s.plan(g, t, paused, true);
        Frame f{plan.frames, {}};
        for (std::uint32_t i = 0; i < plan.frames; ++i) {
            const InterpolationSchedule::Weights w = s.weights(plan, paused, pausedWeight);
            f.weights.emplace_back(w.previous, w.current);
            s.advance(plan);
        }
        out.push_back(f);
    }
    return out;
}

TEST(InterpolationSchedule, TwentyToSixtyHertzMakesThreeFramesWithThirdsOfWeight) {
    for (const Frame& f : schedule(20, 60, 4)) {
        ASSERT_EQ(f.frames, 3u);
        const float expected[3][2] = {{0.0f, 1.0f / 3}, {1.0f / 3, 2.0f / 3}, {2.0f / 3, 1.0f}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(f.weights[i].first, expected[i][0], 1e-6f) << i;
            EXPECT_NEAR(f.weights[i].second, expected[i][1], 1e-6f) << i;
        }
    }
}

TEST(InterpolationSchedule, FrameCountsCarryTheRemainder) {
    struct Case {
        std::uint32_t g, t;
        std::vector<std::uint32_t> counts;
    };
    const Case cases[] = {
        {30, 60, {2, 2, 2, 2}},
        {30, 50, {1, 2, 2, 1, 2, 2, 1}},
        {30, 30, {1, 1, 1}},  // the game's own rate
        {0, 60, {1, 1}},      // unknown game rate
        {30, 0, {1, 1}},      // no target rate
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> counts;
        for (const Frame& f : schedule(c.g, c.t, int(c.counts.size()))) counts.push_back(f.frames);
        EXPECT_EQ(counts, c.counts) << c.g << " -> " << c.t << " Hz";
    }
}

TEST(InterpolationSchedule, OneFrameWithoutInterpolation) {
    // Not interpolating: weights (0, 1), or the paused weight for a paused frame.
    EXPECT_EQ(schedule(30, 30, 1)[0].weights[0], std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(schedule(20, 60, 1, true, 0.25f)[0].weights[0], std::make_pair(0.75f, 0.25f));
    InterpolationSchedule s;
    EXPECT_FALSE(s.plan(20, 60, false, false).interpolating) << "nothing to show: no interpolation";
    EXPECT_EQ(s.accumulated, 0);
    // A lagging presenter gives up one frame of the next plan.
    s.presenterBehind = true;
    EXPECT_EQ(s.plan(20, 60, false, true).frames, 2u);
    EXPECT_FALSE(s.presenterBehind);
}

TEST(FrameConfiguration, ScaleAspectAndRateFollowTheSettings) {
    UserConfiguration user;
    QX64::FrameConfiguration c;
    QX64::FrameConfigurationInputs in;
    in.outputWidth = 320;
    in.outputHeight = 240;
    in.swapChainWidth = 1920;
    in.swapChainHeight = 1080;
    user.resolution = UserConfiguration::Resolution::WindowIntegerScale;
    QX64::computeFrameConfiguration(user, in, c);
    EXPECT_FLOAT_EQ(c.resolutionScale[1], 5.0f);  // ceil(1080 / 240)
    EXPECT_FLOAT_EQ(c.gameAspect, 4.0f / 3.0f);

    in.outputHeight = 0;
    QX64::computeFrameConfiguration(user, in, c);
    EXPECT_FLOAT_EQ(c.gameAspect, 1.3333334f);
    EXPECT_FLOAT_EQ(c.resolutionScale[1], 5.0f);  // base height 240
    in.outputHeight = 40;                         // heights up to 60 count as 60
    QX64::computeFrameConfiguration(user, in, c);
    EXPECT_FLOAT_EQ(c.resolutionScale[1], 18.0f);

    in.outputHeight = 240;
    user.aspectRatio = UserConfiguration::AspectRatio::Expand;
    QX64::computeFrameConfiguration(user, in, c);
    EXPECT_FLOAT_EQ(c.targetAspect, 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(c.resolutionScale[0], 5.0f * (16.0f / 9.0f) / (4.0f / 3.0f));

    struct Rate {
        UserConfiguration::RefreshRate mode;
        std::int32_t manual;
        std::uint32_t display, expected;
    };
    const Rate rates[] = {{UserConfiguration::RefreshRate::Original, 120, 144, 0},
                          {UserConfiguration::RefreshRate::Display, 120, 144, 144},
                          {UserConfiguration::RefreshRate::Manual, 240, 144, 144},
                          {UserConfiguration::RefreshRate::Manual, 90, 0, 90}};
    for (const Rate& r : rates) {
        user.refreshRate = r.mode;
        user.refreshRateTarget = r.manual;
        in.displayRate = r.display;
        QX64::computeFrameConfiguration(user, in, c);
        EXPECT_EQ(c.targetRate, r.expected);
    }
}

// A renderer that offers a framebuffer to show and records the output frames it is asked for.
class RecordingRenderer : public QX64::WorkloadFrameRenderer {
public:
    Match match(QX64::WorkloadQueue&, std::uint32_t, const std::int32_t*, std::uint32_t) override {
        Match m;
        m.hasPresentKey = true;
        m.presentKey = QX64::RenderTargetKey(0x100000, 320, 2, 1);
        m.drawnColorImages = {0x100000};
        return m;
    }
    void renderOutputFrame(QX64::WorkloadQueue&, const QX64::OutputFrame& frame) override {
        std::lock_guard lock(mutex);
        frames.push_back(frame);
        noise.push_back({frame.configuration->postBlendNoise, frame.configuration->postBlendNoiseNegative});
    }
    std::mutex mutex;
    std::vector<QX64::OutputFrame> frames;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> noise;  // each frame's post-blend noise settings
};

// The emulator configuration's post-blend noise (the inspector's "Post Blend Noise" and "Post
// Blend Noise Negative") is what the output frames are drawn with, as the frame flush draws.
TEST(WorkloadThread, OutputFramesTakeThePostBlendNoiseSettings) {
    for (const auto& [noise, negative] : {std::pair{true, false}, std::pair{false, false}, std::pair{true, true}}) {
        QX64::RendererSharedState shared;
        shared.emulatorConfig.dither.postBlendNoise = noise;
        shared.emulatorConfig.dither.postBlendNoiseNegative = negative;
        QX64::WorkloadQueue queue;
        auto renderer = std::make_unique<RecordingRenderer>();
        RecordingRenderer* recorded = renderer.get();
        queue.frameRenderer = std::move(renderer);
        QX64::WorkloadQueue::External ext;
        ext.sharedState = &shared;
        queue.setup(ext);
        QX64::WorkloadSlot& slot = queue.workloads[queue.writeCursor];
        slot.workloadId = 1;
        slot.outputSize[0] = 320;
        slot.outputSize[1] = 240;
        queue.advanceCursor();
        queue.waitForWorkloadId(1);
        queue.sync();
        queue.stop();
        std::lock_guard lock(recorded->mutex);
        ASSERT_EQ(recorded->noise.size(), 1u);
        EXPECT_EQ(recorded->noise[0].first, noise ? 1 : 0);
        EXPECT_EQ(recorded->noise[0].second, negative ? 1 : 0);
    }
}

TEST(WorkloadThread, RendersEveryOutputFrameOfAGameFrameThroughTheRenderer) {
    QX64::RendererSharedState shared;
    shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
    shared.userConfig.refreshRateTarget = 60;
    QX64::WorkloadQueue queue;
    auto renderer = std::make_unique<RecordingRenderer>();
    RecordingRenderer* recorded = renderer.get();
    queue.frameRenderer = std::move(renderer);
    // Every output frame is rendered however late the thread is: a frame dropped as late (the
    // thread descheduled for a third of a game frame on a busy machine) would change what the
    // renderer and the present batch are given.
    queue.dropsLateFrames.store(false);
    QX64::WorkloadQueue::External ext;
    ext.sharedState = &shared;
    queue.setup(ext);
    for (std::uint64_t id = 1; id <= 2; ++id) {
        QX64::WorkloadSlot& slot = queue.workloads[queue.writeCursor];
        slot.workloadId = id;
        slot.gameRate = 20;
        slot.outputSize[0] = 320;
        slot.outputSize[1] = 240;
        queue.advanceCursor();
        queue.waitForWorkloadId(id);
        queue.sync();  // the thread is between frames
    }
    queue.stop();
    std::lock_guard lock(recorded->mutex);
    ASSERT_EQ(recorded->frames.size(), 6u);
    EXPECT_EQ(queue.outputFramesSkipped.load(), 0u);
    // The first output frame of a game frame draws the game's own target; the others go to
    // interpolation targets, numbered from 1.
    for (const std::size_t first : {0u, 3u}) {
        EXPECT_EQ(recorded->frames[first].target, nullptr) << first;
        EXPECT_NEAR(recorded->frames[first].currentWeight, 1.0f / 3, 1e-6f) << first;
        EXPECT_EQ(recorded->frames[first + 1].targetIndex, 1u) << first;
        EXPECT_EQ(recorded->frames[first + 2].targetIndex, 2u) << first;
        EXPECT_NEAR(recorded->frames[first + 2].previousWeight, 2.0f / 3, 1e-6f) << first;
    }
    EXPECT_EQ(shared.targetRate, 60u);
    EXPECT_EQ(shared.presentGameRate, 20u);
    EXPECT_EQ(shared.drawnColorImages, std::vector<std::uint32_t>{0x100000});
    EXPECT_EQ(shared.interpolationTargets.size(), 2u);
    EXPECT_EQ(shared.presentBatches[shared.presentBatchIndex].submitted, 2u);
}

}  // namespace

#include "qx64/app/output_frame_rules.hpp"

namespace {

TEST(OutputFrameRules, DrawLimitsCutPairsAndDrawCallsInOrder) {
    const std::int32_t none[4] = {-1, -1, -1, -1};
    const std::int32_t firstPair[4] = {-1, 0, -1, -1};
    const std::int32_t sixCalls[4] = {-1, -1, -1, 5};
    EXPECT_EQ(QX64::framebufferPairLimit(none, 3), 3u);
    EXPECT_EQ(QX64::framebufferPairLimit(firstPair, 3), 1u);
    const std::vector<std::uint32_t> pairs = {4, 5, 3};
    const std::vector<bool> all(3, true);
    EXPECT_EQ(QX64::pairDrawCallCounts(sixCalls, pairs, all, 12), (std::vector<std::uint32_t>{4, 2, 0}));
    EXPECT_EQ(QX64::pairDrawCallCounts(none, pairs, all, 12), pairs);
    // A pair that is not drawn still counts its draw calls against the limit.
    EXPECT_EQ(QX64::pairDrawCallCounts(sixCalls, pairs, {false, true, true}, 12),
              (std::vector<std::uint32_t>{0, 2, 0}));
}

TEST(OutputFrameRules, TallPairsAreDrawnAtHalfScale) {
    struct Case {
        std::uint32_t height, outputHeight;
        float sx, sy;
        std::uint32_t downsample;
        float ex, ey;
        std::uint32_t edown;
    };
    const Case cases[] = {
        {360, 240, 4.0f, 4.0f, 4, 2.0f, 2.0f, 2},  // 1.5 times the picture
        {359, 240, 4.0f, 4.0f, 4, 4.0f, 4.0f, 4},
        {360, 0, 2.0f, 2.0f, 1, 1.0f, 1.0f, 1},    // unknown picture: 360 rows
        {480, 240, 1.5f, 3.0f, 1, 1.0f, 1.5f, 1},  // never below 1
        {480, 240, 4.0f, 1.5f, 2, 4.0f, 1.5f, 2},  // a vertical scale below 2 stays
    };
    for (const Case& c : cases) {
        const QX64::PairScale s = QX64::pairResolutionScale(c.height, c.outputHeight, c.sx, c.sy, c.downsample);
        EXPECT_FLOAT_EQ(s.x, c.ex) << c.height;
        EXPECT_FLOAT_EQ(s.y, c.ey) << c.height;
        EXPECT_EQ(s.downsampleMultiplier, c.edown) << c.height;
    }
}

}  // namespace
