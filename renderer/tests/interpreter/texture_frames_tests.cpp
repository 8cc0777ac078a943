// Texture use and eviction over a run of frames. The flush and the workload thread use the
// cache's textures in one frame count, advanced once per flushed frame, however many workload
// objects take turns in the workload queue's ring.
#include "interpreter_fixture.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "qx64/gpu/framebuffer_renderer.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/texture_cache.hpp"

namespace {

using namespace qx64test;

// Two 8 x 8 RGBA16 texture images in console RAM.
constexpr std::uint32_t ImageA = 0x30000, ImageB = 0x30100;
// The workload queue's ring: the State fills one workload while these wait or are drawn.
constexpr std::size_t RingSlots = 5;
// How many frames the workload thread draws behind the interpreter.
constexpr std::size_t WorkloadThreadLag = 2;
// The fewest frames an unused texture stays.
constexpr std::uint64_t EvictionFrames = 8;

class TextureFramesTest : public InterpreterTest {
protected:
    TextureFramesTest() {
        state_->services.textureCache = &cache_;
        state_->setWorkload(std::make_unique<QX64::Workload>());
        for (std::uint32_t t = 0; t < 64; ++t) {
            memory_.u16(ImageA + t * 2, static_cast<std::uint16_t>(0xF801 + t));
            memory_.u16(ImageB + t * 2, static_cast<std::uint16_t>(0x07C1 + t * 3));
        }
    }
    ~TextureFramesTest() override { state_->services.textureCache = nullptr; }

    // One game frame: a texture rectangle per image (each loaded into TMEM first), ended by a
    // full sync. The frame's workload then goes to the ring as the application hands it over.
    void playFrame(const std::vector<std::uint32_t>& images) {
        startTask(F3DText, F3DData);
        std::vector<Cmd> cmds = f3d::texturedRectangles(0x80000, images);
        cmds.push_back(rdp::fullSync());
        runList(cmds, f3d::end().w0 >> 24);
    }
    void playAndSubmitFrame(const std::vector<std::uint32_t>& images) {
        playFrame(images);
        submit();
    }

    // The filled workload takes the next ring slot and the State takes the one that slot held
    // (a new one while the ring is filling up).
    void submit() {
        std::unique_ptr<QX64::WorkloadHandoff> filled = std::move(state_->workload);
        std::unique_ptr<QX64::WorkloadHandoff> spare = std::move(ring_[cursor_]);
        ring_[cursor_] = std::move(filled);
        if (spare == nullptr) spare = std::make_unique<QX64::Workload>();
        static_cast<QX64::Workload&>(*spare).begin(ram_.data());
        state_->setWorkload(std::move(spare));
        state_->drawCallTiles.clear();
        state_->shaderTiles.clear();
        state_->changedAttributes = QX64::AllDrawAttributes;
        submitted_.push_back(cursor_);
        cursor_ = (cursor_ + 1) % RingSlots;
    }

    // The workload thread draws the workload submitted `WorkloadThreadLag` frames before the
    // last one: it names each tile's cached texture, using it in the workload's frame.
    void drawLaggingWorkload() {
        if (submitted_.size() <= WorkloadThreadLag) return;
        const auto& workload =
            static_cast<const QX64::Workload&>(*ring_[submitted_[submitted_.size() - 1 - WorkloadThreadLag]]);
        std::vector<QX64::GPUTile> gpuTiles;
        QX64::initialGPUTiles(workload, gpuTiles);
        renderer_.resolveTileCopyTextures(workload.tiles, gpuTiles, {}, &cache_, workload.frame);
        for (std::size_t i = 0; i < workload.tiles.size(); ++i) {
            if (workload.tiles[i].valid) workloadThreadHashes_.push_back(workload.tiles[i].textureHash);
        }
    }

    // Whether the cache holds the hash (read without using the texture).
    bool cached(std::uint64_t hash) {
        bool found = false;
        cache_.readTextureMap([&](const QX64::TextureMap& map) { found = map.hashMap.contains(hash); });
        return found;
    }

    // The hash the flush gave the frame's tile for an image, from the last submitted workload.
    std::uint64_t lastHash(std::size_t tile) const {
        const auto& workload = static_cast<const QX64::Workload&>(*ring_[submitted_.back()]);
        return tile < workload.tiles.size() ? workload.tiles[tile].textureHash : 0;
    }

    QX64::TextureCache cache_{nullptr, nullptr, 1, nullptr};
    QX64::FramebufferRenderer renderer_{nullptr};
    std::array<std::unique_ptr<QX64::WorkloadHandoff>, RingSlots> ring_;
    std::size_t cursor_ = 0;
    std::vector<std::size_t> submitted_;
    std::vector<std::uint64_t> workloadThreadHashes_;
};

TEST_F(TextureFramesTest, EachFlushAdvancesTheFrameOnceAndStampsTheWorkloadsWithIt) {
    for (std::uint64_t n = 0; n < 3 * RingSlots; ++n) {
        EXPECT_EQ(static_cast<const QX64::Workload&>(*state_->workload).frame, n) << "the workload being filled";
        playAndSubmitFrame({ImageA});
        EXPECT_EQ(state_->frameCounter, n + 1);
        const auto& flushed = static_cast<const QX64::Workload&>(*ring_[submitted_.back()]);
        EXPECT_EQ(flushed.frame, n) << "the frame its textures were used in";
        EXPECT_EQ(flushed.flushed.frame, n);
    }
}

TEST_F(TextureFramesTest, AFrameStartedInTheSameWorkloadAfterItsFlushTakesTheNextFrame) {
    // Two full syncs before the workload is handed over: the second frame's first draw starts
    // it afresh in the workload the first one was flushed in.
    auto& workload = static_cast<const QX64::Workload&>(*state_->workload);
    playFrame({ImageA});
    EXPECT_EQ(workload.frame, 0u);
    EXPECT_EQ(workload.tiles.size(), 1u) << "kept as flushed until the next frame writes";
    playFrame({ImageA, ImageB});
    EXPECT_EQ(&workload, state_->workload.get());
    EXPECT_EQ(workload.frame, 1u);
    EXPECT_EQ(workload.tiles.size(), 2u) << "the second frame's tiles only, numbered from 0 again";
    EXPECT_EQ(state_->frameCounter, 2u);
    // Handed over after a draw of a third frame that has not been flushed: it carries that
    // frame's number, never one ahead of the flush.
    state_->geometry->textureRectangle(0, 0, 32, 32, 0, 0, 0, 1 << 10, 1 << 10, false);
    EXPECT_EQ(workload.frame, 2u);
    EXPECT_EQ(workload.frame, state_->frameCounter);
}

TEST_F(TextureFramesTest, ASecondFrameInTheFlushedWorkloadThatKeepsTheColourImageIsStillDrawn) {
    // The second list of a task draws into the colour image the first one set, without setting
    // it again: its draw calls open a pair of their own in the restarted workload.
    auto& workload = static_cast<const QX64::Workload&>(*state_->workload);
    playFrame({ImageA, ImageB});
    ASSERT_EQ(workload.tiles.size(), 2u);
    const std::uint64_t hashB = workload.tiles[1].textureHash;
    std::vector<Cmd> cmds = f3d::texturedRectangles(0x80000, {ImageB});
    cmds.erase(cmds.begin());  // no colour image command
    cmds.push_back(rdp::fullSync());
    startTask(F3DText, F3DData);
    runList(cmds, f3d::end().w0 >> 24);
    EXPECT_EQ(&workload, state_->workload.get());
    EXPECT_EQ(workload.frame, 1u);
    ASSERT_EQ(workload.framebufferPairCount(), 1u);
    EXPECT_EQ(workload.drawCallCount(), 1u);
    ASSERT_EQ(workload.tiles.size(), 1u);
    EXPECT_EQ(workload.tiles[0].textureHash, hashB);
}

TEST_F(TextureFramesTest, ATextureTheGameStopsDrawingLeavesAfterTheThresholdInFramesAndAnotherStays) {
    // Frame 0 draws A and B; every later frame draws A only. The workload thread still names B
    // when it draws frame 0's workload two frames later.
    playAndSubmitFrame({ImageA, ImageB});
    const std::uint64_t a = lastHash(0), b = lastHash(1);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(a, b);
    ASSERT_TRUE(cached(a));
    ASSERT_TRUE(cached(b));

    std::uint64_t bLeftAt = 0;
    for (std::uint64_t frame = 1; frame < 6 * EvictionFrames; ++frame) {
        playAndSubmitFrame({ImageA});
        drawLaggingWorkload();
        EXPECT_EQ(lastHash(0), a);
        EXPECT_TRUE(cached(a)) << "drawn in every frame, at frame " << frame;
        if (bLeftAt == 0 && !cached(b)) bLeftAt = frame;
    }
    EXPECT_NE(std::find(workloadThreadHashes_.begin(), workloadThreadHashes_.end(), b), workloadThreadHashes_.end())
        << "the workload thread drew frame 0's workload";
    // Last used in frame 0 by both sides: evicted by the flush of frame 8, not one later.
    EXPECT_EQ(bLeftAt, EvictionFrames);
    // The texture manager forgot it: drawn again, it is uploaded again and cached.
    EXPECT_FALSE(state_->textureManager->knownHashes.contains(b));
    playAndSubmitFrame({ImageB});
    EXPECT_TRUE(cached(b));
}

TEST_F(TextureFramesTest, ATextureDrawnForManyFramesStaysAsManyFramesAfterItsLastUse) {
    // B is drawn in frames 0 to 11 and then named only by the lagging workload thread, whose
    // uses carry the frames of the workloads it draws: B leaves once the flush's frames pass its
    // last use by the threshold of a texture used for 11 frames.
    for (std::uint64_t frame = 0; frame < 12; ++frame) {
        playAndSubmitFrame({ImageA, ImageB});
        drawLaggingWorkload();
    }
    const std::uint64_t b = lastHash(1);
    ASSERT_TRUE(cached(b));
    const std::uint64_t lastUse = 11, threshold = 11;  // last use minus creation frame 0
    std::uint64_t bLeftAt = 0;
    for (std::uint64_t frame = 12; frame < 6 * EvictionFrames; ++frame) {
        playAndSubmitFrame({ImageA});
        drawLaggingWorkload();
        if (bLeftAt == 0 && !cached(b)) bLeftAt = frame;
    }
    EXPECT_EQ(bLeftAt, lastUse + threshold);
}

}  // namespace
