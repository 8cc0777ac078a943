// A framebuffer read as a texture after the render targets were discarded: the workload thread
// with the framebuffer frame renderer on lavapipe (validation layer on). Each game frame fills a
// 16 x 16 block of an image the VI never shows (left half one colour, right half another) and
// draws that block into the shown image through a textured rectangle; the block is not in
// console RAM, so the rectangle samples a tile copy of the first image's render target. Between
// the game frames the resolution switches between 1x and 2x, which discards every render target:
// the next frame makes the same copy from the new target at the same console address. The shown
// image must hold the block this frame drew, at the new scale, and nothing the GPU reads may be
// a freed target's (what was kept for the old targets goes with them: a copy's descriptor set is
// kept per source target, and a new target often takes a freed one's address).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gpu_test_support.hpp"
#include "interpreter_fixture.hpp"
#include "qx64/app/output_frame_renderer.hpp"
#include "qx64/app/render_thread_probe.hpp"
#include "qx64/app/shared_state.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/gpu/buffer_uploader.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/workload.hpp"
#include "workload_queue_start.hpp"

namespace QX64::testing {
namespace {

using namespace qx64test;

constexpr std::uint32_t Shown = 0x80000, Source = 0xC0000;
constexpr std::int32_t At = 100, Block = 16;

// A 16-bit RGBA 5551 colour and what a render target holds for it (8 bits a channel).
struct Colour {
    std::uint32_t r, g, b;  // 0 to 31
    std::uint32_t fill() const {
        const std::uint32_t pixel = (r << 11) | (g << 6) | (b << 1) | 1u;
        return (pixel << 16) | pixel;
    }
    std::array<int, 3> rgb8() const {
        return {int(r * 255 / 31), int(g * 255 / 31), int(b * 255 / 31)};
    }
};

constexpr Colour Background{4, 8, 16};

// The game frames: the block's two halves in each.
struct Frame {
    Colour left, right;
};
constexpr Frame Frames[] = {
    {{31, 0, 0}, {0, 0, 31}},   {{0, 31, 0}, {31, 31, 0}}, {{31, 0, 31}, {0, 31, 31}}, {{31, 31, 31}, {16, 0, 0}},
    {{0, 0, 31}, {31, 0, 0}},   {{31, 16, 0}, {0, 16, 31}}, {{8, 31, 8}, {31, 8, 31}}, {{0, 31, 31}, {31, 31, 31}},
};

// One game frame of two pairs as the interpreter hands it to the ring.
class BlockThroughATileCopy : public InterpreterTest {
public:
    void TestBody() override {}
    std::unique_ptr<WorkloadHandoff> build(const Frame& frame) {
        state_->setWorkload(std::make_unique<Workload>());
        startTask(F3DText, F3DData);
        RDP& rdp = *state_->rdp;
        state_->listStart();
        rdp.setColorImage(0, 2, 320, Source);
        rdp.setScissor(0, 0, 0, 320 * 4, 240 * 4);
        rdp.setOtherMode(0x00300000, 0);  // fill cycle
        rdp.setFillColor(frame.left.fill());
        rdp.fillRectangle(0, 0, (Block / 2 - 1) * 4, (Block - 1) * 4);
        rdp.setFillColor(frame.right.fill());
        rdp.fillRectangle((Block / 2) * 4, 0, (Block - 1) * 4, (Block - 1) * 4);

        rdp.setColorImage(0, 2, 320, Shown);
        rdp.setFillColor(Background.fill());
        rdp.fillRectangle(0, 0, 319 * 4, 239 * 4);
        rdp.setOtherMode(0, 0);  // one cycle
        rdp.setCombine(qx64test::rdp::combineMux(qx64test::rdp::TexelOnly));
        rdp.setTextureImage(0, 2, 320, Source);
        rdp.setTile(0, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0);  // 16 texels a line
        rdp.loadTile(0, 0, 0, (Block - 1) * 4, (Block - 1) * 4);
        rdp.setTileSize(0, 0, 0, (Block - 1) * 4, (Block - 1) * 4);
        state_->geometry->textureRectangle(At * 4, At * 4, (At + Block) * 4, (At + Block) * 4, 0, 0, 0, 1 << 10,
                                           1 << 10, false);
        state_->flush();
        return std::move(state_->workload);
    }
};

// Counts the workload thread's discards of its targets.
class DiscardCount : public RenderThreadProbe {
public:
    void targetsDiscarded() override { discards.fetch_add(1); }
    std::atomic<std::uint64_t> discards{0};
};

class TileCopyAfterDiscard : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
        cache = readyRasterShaders(library.get(), 1, 1);
        drawUploader = std::make_unique<BufferUploader>(device.get());
        matchUploader = std::make_unique<BufferUploader>(device.get());
        queueWorker = std::make_unique<RenderWorker>(device.get(), "Workload", varne::RenderCommandListType::DIRECT);
        shared = std::make_unique<RendererSharedState>();
        shared->probe.store(&probe);
        setResolution(1.0, false);
        queue = startWorkloadQueue(device.get(), queueWorker.get(), drawUploader.get(), matchUploader.get(), shared.get(),
                                   cache.get(), library.get());
    }
    void TearDown() override {
        queue.reset();
        queueWorker.reset();
        drawUploader.reset();
        matchUploader.reset();
        cache.reset();
        library.reset();
        shared.reset();
        games.clear();
        GpuTest::TearDown();
    }

    // The user's resolution, and a discard of the targets with it (as the Graphics tab asks).
    void setResolution(double multiplier, bool discard) {
        std::lock_guard lock(shared->configurationMutex);
        shared->userConfig.resolution = UserConfiguration::Resolution::Manual;
        shared->userConfig.resolutionMultiplier = multiplier;
        shared->userConfig.refreshRate = UserConfiguration::RefreshRate::Original;
        shared->configurationPending = true;
        shared->resetTargetsRequested = discard;
    }

    // Hands game frame `id` to the ring and waits until the workload thread is done with it.
    void submit(std::uint64_t id, const Frame& frame) {
        games.push_back(std::make_unique<BlockThroughATileCopy>());
        WorkloadSlot& slot = queue->workloads[queue->writeCursor];
        slot.reset();
        slot.ownedWorkload = games.back()->build(frame);
        slot.workload = static_cast<Workload*>(slot.ownedWorkload.get());
        ASSERT_EQ(slot.workload->framebufferPairCount(), 2u);
        ASSERT_FALSE(slot.workload->tiles.empty());
        ASSERT_TRUE(slot.workload->tiles[0].usesTileCopy) << "the block is read from the first image's target";
        runSlot(*queue, slot, id, 20);
    }

    // The shown image's block and its surroundings, at the target's scale, against the frame.
    std::string misses(const Frame& frame, std::uint32_t scale) {
        RenderTarget* target = nullptr;
        {
            std::lock_guard lock(shared->targetsMutex);
            target = &shared->renderTargetManager.get(RenderTargetKey(Shown, 320, 2, RenderTarget::ColorUsage));
        }
        if (target->isEmpty()) return "the shown image has no render target\n";
        if (target->width != 320 * scale || target->height != 240 * scale)
            return "the shown image's target is " + std::to_string(target->width) + " x " +
                   std::to_string(target->height) + "\n";
        const auto pixels = readTexture(target->texture.get(), target->format, target->width, target->height, 4);
        std::string out;
        std::uint32_t wrong = 0;
        const auto check = [&](std::int32_t x, std::int32_t y, const std::array<int, 3>& want) {
            const std::uint8_t* p = &pixels[(std::size_t(y) * target->width + std::size_t(x)) * 4];
            const int distance = std::abs(p[0] - want[0]) + std::abs(p[1] - want[1]) + std::abs(p[2] - want[2]);
            if (distance > 24 && ++wrong <= 4)
                out += "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p[0]) + " " +
                       std::to_string(p[1]) + " " + std::to_string(p[2]) + ", expected " + std::to_string(want[0]) +
                       " " + std::to_string(want[1]) + " " + std::to_string(want[2]) + "\n";
        };
        const std::int32_t s = std::int32_t(scale);
        for (std::int32_t y = 0; y < Block * s; ++y)
            for (std::int32_t x = 0; x < Block * s; ++x)
                check(At * s + x, At * s + y, x < Block / 2 * s ? frame.left.rgb8() : frame.right.rgb8());
        check(At * s - 1, At * s, Background.rgb8());
        check((At + Block) * s, (At + Block) * s - 1, Background.rgb8());
        if (wrong > 4) out += std::to_string(wrong) + " pixels wrong in all\n";
        return out;
    }

    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RasterShaderCache> cache;
    std::unique_ptr<BufferUploader> drawUploader, matchUploader;
    std::unique_ptr<RenderWorker> queueWorker;
    std::unique_ptr<RendererSharedState> shared;
    std::unique_ptr<WorkloadQueue> queue;
    std::vector<std::unique_ptr<BlockThroughATileCopy>> games;
    DiscardCount probe;
};

TEST_F(TileCopyAfterDiscard, EachFrameShowsTheBlockItDrewAtTheNewResolution) {
    std::uint64_t id = 0;
    std::uint32_t scale = 1;
    for (const Frame& frame : Frames) {
        submit(++id, frame);
        if (HasFatalFailure()) return;
        EXPECT_EQ(misses(frame, scale), "") << "game frame " << id << " at " << scale << "x";
        // The next frame draws at the other resolution, into new targets.
        scale = scale == 1 ? 2 : 1;
        setResolution(double(scale), true);
    }
    EXPECT_EQ(queue->outputFramesRendered.load(), std::size(Frames));
    EXPECT_EQ(probe.discards.load(), std::size(Frames) - 1) << "each frame after the first took new targets";
}

}  // namespace
}  // namespace QX64::testing
