// The workload thread with the framebuffer frame renderer on lavapipe (validation layer on):
// interpreted frames of a triangle that moves go into the ring; at a target rate above the
// game's each game frame makes several output frames, matched with the previous frame, blended
// by the upload sets and the world pass, drawn into interpolation targets.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "gpu_test_support.hpp"
#include "interpreter_fixture.hpp"
#include "qx64/app/output_frame_renderer.hpp"
#include "qx64/app/present_queue.hpp"
#include "qx64/app/shared_state.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/gpu/buffer_uploader.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/workload.hpp"
#include "workload_queue_start.hpp"
#include "qx64/textures/texture_cache.hpp"

namespace QX64::testing {
namespace {

using namespace qx64test;

constexpr std::uint32_t ColorImage = 0x80000;

// One game frame: a fill and a triangle moved right by `shift` model units.
class MovingFrame : public InterpreterTest {
public:
    void TestBody() override {}
    std::unique_ptr<WorkloadHandoff> build(std::int16_t shift) {
        state_->setWorkload(std::make_unique<Workload>());
        startTask(F3DText, F3DData);
        constexpr std::uint32_t List = 0x10000, Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000;
        screenUnitsScene(memory_, Mtx, Vp);
        std::vector<qx64test::Vertex> v(3);
        v[0].x = std::int16_t(-60 + shift), v[0].y = -50, v[0].r = 255;
        v[1].x = std::int16_t(40 + shift), v[1].y = -50, v[1].g = 255;
        v[2].x = std::int16_t(-10 + shift), v[2].y = 60, v[2].b = 255;
        memory_.vertices(Verts, v);
        memory_.list(List, joined({f3d::clearedImage(ColorImage, 320, 240, 0x21112111u),
                                   {rdp::setCombine(rdp::ShadeOnly), f3d::setGeometryMode(0x4u | 0x200u)},
                                   f3d::loadScene(Mtx, Vp, Verts, 3),
                                   {f3d::triangle(0, 1, 2), rdp::fullSync(), f3d::end()}}));
        run(List);
        return std::move(state_->workload);
    }
};

// One game frame of two pairs: the first fills a 16 x 16 block of another image (left half
// red, right half blue); the second clears the colour image and draws that block through a
// textured rectangle at (100, 100). The block is not in RAM (nothing is read back): the
// rectangle samples it through a tile copy of the first pair's target.
class TileCopyFrame : public InterpreterTest {
public:
    static constexpr std::uint32_t Source = 0xC0000;
    static constexpr std::int32_t At = 100;
    void TestBody() override {}
    std::uint8_t ramByte(std::uint32_t address) const { return ram_[address]; }
    std::unique_ptr<WorkloadHandoff> build() {
        state_->setWorkload(std::make_unique<Workload>());
        startTask(F3DText, F3DData);
        RDP& rdp = *state_->rdp;
        state_->listStart();
        rdp.setColorImage(0, 2, 320, Source);
        rdp.setScissor(0, 0, 0, 320 * 4, 240 * 4);
        rdp.setOtherMode(0x00300000, 0);  // fill cycle
        rdp.setFillColor(0xF801F801u);
        rdp.fillRectangle(0, 0, 7 * 4, 15 * 4);
        rdp.setFillColor(0x003F003Fu);
        rdp.fillRectangle(8 * 4, 0, 15 * 4, 15 * 4);

        rdp.setColorImage(0, 2, 320, ColorImage);
        rdp.setFillColor(0x21112111u);
        rdp.fillRectangle(0, 0, 319 * 4, 239 * 4);
        rdp.setOtherMode(0, 0);  // one cycle
        // Colour and alpha: texel 0.
        rdp.setCombine(qx64test::rdp::combineMux(qx64test::rdp::TexelOnly));
        rdp.setTextureImage(0, 2, 320, Source);
        rdp.setTile(0, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0);  // 16 texels a line
        rdp.loadTile(0, 0, 0, 15 * 4, 15 * 4);
        rdp.setTileSize(0, 0, 0, 15 * 4, 15 * 4);
        state_->geometry->textureRectangle(At * 4, At * 4, (At + 16) * 4, (At + 16) * 4, 0, 0, 0, 1 << 10, 1 << 10,
                                           false);
        state_->flush();
        return std::move(state_->workload);
    }
};

TEST(FrameScan, APairHoldsAPictureUnlessItOnlyFillsOrFades) {
    const auto pairWith = [](std::uint32_t type, std::uint64_t otherMode) {
        FramebufferPair pair;
        pair.addProjection(0, type);
        DrawCall dc;
        dc.otherMode = otherMode;
        dc.triangleCount = 1;
        pair.addDrawCall(dc);
        return pair;
    };
    const std::uint64_t fadeBlender = 0x0C844000u;  // one cycle, blend colour over memory, forced
    EXPECT_TRUE(framebufferPairIsImage(pairWith(Projection::Perspective, 0)));
    EXPECT_FALSE(framebufferPairIsImage(pairWith(Projection::Rectangles, std::uint64_t(3) << 52)));  // a fill
    EXPECT_FALSE(framebufferPairIsImage(pairWith(Projection::Rectangles, fadeBlender)));
    EXPECT_TRUE(framebufferPairIsImage(pairWith(Projection::Rectangles, 0)));  // a textured rectangle
    EXPECT_FALSE(framebufferPairIsImage(FramebufferPair{}));
}

class OutputFrameRendererTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
        cache = readyRasterShaders(library.get(), 1, 1);
        drawUploader = std::make_unique<BufferUploader>(device.get());
        // The queue's threads (workload and idle) share their own worker; the test reads back
        // through the fixture's.
        queueWorker = std::make_unique<RenderWorker>(device.get(), "Workload", varne::RenderCommandListType::DIRECT);
        matchUploader = std::make_unique<BufferUploader>(device.get());
    }
    void TearDown() override {
        queue.reset();
        queueWorker.reset();
        drawUploader.reset();
        matchUploader.reset();
        cache.reset();
        library.reset();
        shared.reset();
        GpuTest::TearDown();
    }

    void startQueue(std::uint32_t targetRate, bool wide = false) {
        shared = std::make_unique<RendererSharedState>();
        {
            std::lock_guard lock(shared->configurationMutex);
            if (wide) {
                // A 16:9 window with the picture expanded to it.
                shared->swapChainWidth = 1280;
                shared->swapChainHeight = 720;
                shared->userConfig.aspectRatio = UserConfiguration::AspectRatio::Expand;
            }
            shared->userConfig.resolution = UserConfiguration::Resolution::Original;
            shared->userConfig.refreshRate = targetRate != 0 ? UserConfiguration::RefreshRate::Manual
                                                             : UserConfiguration::RefreshRate::Original;
            shared->userConfig.refreshRateTarget = targetRate;
            shared->resetTargetsRequested = false;
        }
        queue = startWorkloadQueue(device.get(), queueWorker.get(), drawUploader.get(), matchUploader.get(), shared.get(),
                                   cache.get(), library.get(), textureCache);
    }
    // Hands frame n (1 on) to the ring at the game's rate and waits until it is rendered.
    void submit(std::uint64_t n, std::uint32_t gameRate) {
        frames.push_back(std::make_unique<MovingFrame>());
        WorkloadSlot& slot = queue->workloads[queue->writeCursor];
        slot.reset();
        slot.ownedWorkload = frames.back()->build(std::int16_t(4 * n));
        slot.workload = static_cast<Workload*>(slot.ownedWorkload.get());
        runSlot(*queue, slot, n, gameRate);
    }

    // What the present thread does when it shows the picture at `address`: the images the last
    // workload drew lose their displayed marks, the shown one is marked.
    void markShown(std::uint32_t address) {
        std::lock_guard framebuffers(shared->framebufferMutex);
        std::lock_guard targets(shared->targetsMutex);
        ASSERT_NE(shared->framebufferStore, nullptr);
        QX64::markShownFramebuffer(shared->framebufferStore->manager, shared->drawnColorImages, address, false, {},
                                   {}, false);
    }

    // The leftmost and rightmost columns (plus one) of the colour target that are not the fill,
    // and the target's width.
    std::array<std::uint32_t, 3> triangleColumns(std::uint32_t address) {
        RenderTarget* target = nullptr;
        {
            std::lock_guard lock(shared->targetsMutex);
            target = &shared->renderTargetManager.get(RenderTargetKey(address, 320, 2, RenderTarget::ColorUsage));
        }
        if (target->isEmpty()) return {0, 0, 0};
        const auto pixels = readTexture(target->texture.get(), target->format, target->width, target->height, 4);
        const std::uint8_t* fill = pixels.data();
        std::uint32_t left = target->width, right = 0;
        for (std::uint32_t y = 0; y < target->height; ++y)
            for (std::uint32_t x = 0; x < target->width; ++x) {
                const std::uint8_t* p = &pixels[(std::size_t(y) * target->width + x) * 4];
                if (std::abs(int(p[0]) - fill[0]) + std::abs(int(p[1]) - fill[1]) + std::abs(int(p[2]) - fill[2]) > 24) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                }
            }
        return {left, right, target->width};
    }

    // The mean x of the pixels of the colour target that are not the fill.
    double triangleCentroidX(std::uint32_t address) {
        RenderTarget* target = nullptr;
        {
            std::lock_guard lock(shared->targetsMutex);
            target = &shared->renderTargetManager.get(RenderTargetKey(address, 320, 2, RenderTarget::ColorUsage));
        }
        if (target->isEmpty()) return -1.0;
        const auto pixels = readTexture(target->texture.get(), target->format, target->width, target->height, 4);
        const std::uint8_t* fill = pixels.data();  // the upper left corner is fill
        double sum = 0.0, count = 0.0;
        for (std::uint32_t y = 0; y < target->height; ++y)
            for (std::uint32_t x = 0; x < target->width; ++x) {
                const std::uint8_t* p = &pixels[(std::size_t(y) * target->width + x) * 4];
                if (std::abs(int(p[0]) - fill[0]) + std::abs(int(p[1]) - fill[1]) + std::abs(int(p[2]) - fill[2]) > 24) {
                    sum += x + 0.5;
                    count += 1.0;
                }
            }
        return count > 0 ? sum / count : -1.0;
    }

    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RasterShaderCache> cache;
    std::unique_ptr<BufferUploader> drawUploader, matchUploader;
    std::unique_ptr<RenderWorker> queueWorker;
    std::unique_ptr<RendererSharedState> shared;
    std::unique_ptr<WorkloadQueue> queue;
    std::vector<std::unique_ptr<MovingFrame>> frames;
    TextureCache* textureCache = nullptr;  // the workload thread's, when a test gives one
};

// Game frames interpreted by one State with the texture cache: each draws a texture rectangle
// per image, every image loaded into TMEM first.
class TexturedFrames : public InterpreterTest {
public:
    static constexpr std::uint32_t ImageA = 0x30000, ImageB = 0x30100;  // 8 x 8 RGBA16 each
    explicit TexturedFrames(TextureCache* cache) {
        state_->services.textureCache = cache;
        for (std::uint32_t t = 0; t < 64; ++t) {
            memory_.u16(ImageA + t * 2, static_cast<std::uint16_t>(0xF801 + t));
            memory_.u16(ImageB + t * 2, static_cast<std::uint16_t>(0x07C1 + t * 3));
        }
    }
    ~TexturedFrames() override { state_->services.textureCache = nullptr; }
    void TestBody() override {}
    std::unique_ptr<WorkloadHandoff> build(const std::vector<std::uint32_t>& images) {
        // A new workload, its tiles numbered from 0, as the application starts each one.
        state_->startWorkload(std::make_unique<Workload>());
        startTask(F3DText, F3DData);
        std::vector<Cmd> cmds = f3d::texturedRectangles(ColorImage, images);
        cmds.push_back(rdp::fullSync());
        runList(cmds, f3d::end().w0 >> 24);
        return std::move(state_->workload);
    }
};

class OutputFrameTexturesTest : public OutputFrameRendererTest {
protected:
    void SetUp() override {
        OutputFrameRendererTest::SetUp();
        if (HasFatalFailure()) return;
        textureDirect = std::make_unique<RenderWorker>(device.get(), "Texture Direct", varne::RenderCommandListType::DIRECT);
        textureCopy = std::make_unique<RenderWorker>(device.get(), "Texture Copy", varne::RenderCommandListType::COPY);
        ownedTextureCache = std::make_unique<TextureCache>(textureDirect.get(), textureCopy.get(), 1, library.get());
        textureCache = ownedTextureCache.get();
    }
    void TearDown() override {
        queue.reset();
        ownedTextureCache.reset();
        textureCopy.reset();
        textureDirect.reset();
        OutputFrameRendererTest::TearDown();
    }
    bool cached(std::uint64_t hash) {
        bool found = false;
        textureCache->readTextureMap([&](const TextureMap& map) { found = map.hashMap.contains(hash); });
        return found;
    }
    std::unique_ptr<RenderWorker> textureDirect, textureCopy;
    std::unique_ptr<TextureCache> ownedTextureCache;
};

TEST_F(OutputFrameTexturesTest, TheWorkloadThreadUsesTexturesInTheFlushesFramesNotInWorkloadIds) {
    startQueue(0);
    TexturedFrames game(textureCache);
    // Workload ids count submissions and run ahead of the frames (a game submitting several
    // tasks a frame); frame 0 draws images A and B, every later frame A only.
    std::uint64_t hashB = 0, bLeftAt = 0;
    for (std::uint64_t frame = 0; frame < 24; ++frame) {
        const std::uint64_t id = 4 * (frame + 1);
        WorkloadSlot& slot = queue->workloads[queue->writeCursor];
        slot.reset();
        slot.ownedWorkload = frame == 0 ? game.build({TexturedFrames::ImageA, TexturedFrames::ImageB})
                                        : game.build({TexturedFrames::ImageA});
        slot.workload = static_cast<Workload*>(slot.ownedWorkload.get());
        ASSERT_EQ(slot.workload->frame, frame);
        if (frame == 0) {
            ASSERT_EQ(slot.workload->tiles.size(), 2u);
            hashB = slot.workload->tiles[1].textureHash;
            ASSERT_TRUE(cached(hashB));
        }
        runSlot(*queue, slot, id, 60);
        if (bLeftAt == 0 && !cached(hashB)) bLeftAt = frame;
    }
    EXPECT_EQ(queue->outputFramesRendered.load(), 24u);
    // Drawn (and named by the workload thread) in frame 0 only: gone with the flush of frame 8.
    EXPECT_EQ(bLeftAt, 8u);
}

TEST_F(OutputFrameRendererTest, EachGameFrameIsDrawnIntoItsColourImagesTarget) {
    startQueue(0);
    for (std::uint64_t n = 1; n <= 3; ++n) submit(n, 60);
    EXPECT_EQ(queue->outputFramesRendered.load(), 3u);
    auto* renderer = static_cast<FramebufferFrameRenderer*>(queue->frameRenderer.get());
    EXPECT_EQ(renderer->framesRendered, 3u);
    EXPECT_EQ(renderer->passesRecorded, 3u);
    EXPECT_NEAR(triangleCentroidX(ColorImage), 160.0 + (-10.0 + 12.0) * 1.6, 0.6);  // frame 3 as it is
    std::lock_guard lock(shared->targetsMutex);
    RenderTarget& target = shared->renderTargetManager.get(RenderTargetKey(ColorImage, 320, 2, RenderTarget::ColorUsage));
    ASSERT_FALSE(target.isEmpty());
    EXPECT_EQ(target.width, 320u);
    EXPECT_EQ(target.height, 240u);
    EXPECT_TRUE(shared->interpolationTargets.empty());
    EXPECT_EQ(shared->drawnColorImages, (std::vector<std::uint32_t>{ColorImage}));
}

TEST_F(OutputFrameRendererTest, OnAWideTargetThePerspectiveKeepsItsShape) {
    startQueue(0, true);
    submit(1, 60);
    const auto columns = triangleColumns(ColorImage);
    // The target is 16:9 (320 x 4/3 wider); the triangle, 100 of the camera's 200 units
    // across on the 4:3 picture (160 pixels), keeps its 160 pixels rather than growing with it.
    EXPECT_NEAR(double(columns[2]), 320.0 * (16.0 / 9.0) / (4.0 / 3.0), 2.0);
    EXPECT_NEAR(double(columns[1] - columns[0]), 160.0, 3.0) << "from " << columns[0] << " to " << columns[1];
}

TEST_F(OutputFrameRendererTest, AGameFrameAtAThirdOfTheTargetRateMakesThreeInterpolatedFrames) {
    startQueue(60);
    // Until the present thread has shown the picture, no frame is interpolated from it.
    submit(1, 20);
    EXPECT_EQ(queue->outputFramesRendered.load() + queue->outputFramesSkipped.load(), 1u);
    markShown(ColorImage);
    for (std::uint64_t n = 2; n <= 5; ++n) {
        submit(n, 20);
        markShown(ColorImage);
    }
    // Frames that would miss the game frame's time are dropped, but every one is accounted for.
    EXPECT_EQ(queue->outputFramesRendered.load() + queue->outputFramesSkipped.load(), 13u);
    EXPECT_GE(queue->outputFramesRendered.load(), 5u);

    {
        // The first output frame of a game frame goes into the game's own target, a third of the
        // way from the previous frame: the triangle stands 4/3 model units right of frame 4's.
        const double centroid = triangleCentroidX(ColorImage);
        const double frame4 = 160.0 + (-10.0 + 20.0) * 1.6, frame3 = 160.0 + (-10.0 + 16.0) * 1.6;
        EXPECT_NEAR(centroid, frame3 + (frame4 - frame3) / 3.0, 0.6) << "frame 3 at " << frame3 << ", frame 4 at " << frame4;
    }
    std::lock_guard lock(shared->batchMutex);
    ASSERT_EQ(shared->interpolationTargets.size(), 2u);
    const RenderTarget& first = *shared->interpolationTargets[0];
    if (queue->outputFramesRendered.load() > 5) {
        EXPECT_FALSE(first.isEmpty());
        EXPECT_EQ(first.width, 320u);
    }
}

TEST_F(OutputFrameRendererTest, APairSamplingAnEarlierPairsImageThroughATileCopyReadsItsPixels) {
    startQueue(0);
    TileCopyFrame frame;
    WorkloadSlot& slot = queue->workloads[queue->writeCursor];
    slot.reset();
    slot.ownedWorkload = frame.build();
    slot.workload = static_cast<Workload*>(slot.ownedWorkload.get());
    ASSERT_EQ(slot.workload->framebufferPairCount(), 2u);
    ASSERT_FALSE(slot.workload->tiles.empty());
    ASSERT_TRUE(slot.workload->tiles[0].usesTileCopy) << "the block is read from the first pair's target";
    for (std::uint32_t i = 0; i < 320 * 16 * 2; ++i) ASSERT_EQ(frame.ramByte(TileCopyFrame::Source + i), 0u);
    runSlot(*queue, slot, 1, 60);

    RenderTarget* target = nullptr;
    {
        std::lock_guard lock(shared->targetsMutex);
        target = &shared->renderTargetManager.get(RenderTargetKey(ColorImage, 320, 2, RenderTarget::ColorUsage));
    }
    ASSERT_FALSE(target->isEmpty());
    const auto pixels = readTexture(target->texture.get(), target->format, target->width, target->height, 4);
    const auto at = [&](std::int32_t x, std::int32_t y) {
        const std::uint8_t* p = &pixels[(std::size_t(y) * target->width + std::size_t(x)) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> red{255, 0, 0}, blue{0, 0, 255};
    std::uint32_t wrong = 0;
    for (std::int32_t y = 0; y < 16; ++y)
        for (std::int32_t x = 0; x < 16; ++x) {
            const std::array<int, 3> want = x < 8 ? red : blue;
            const std::array<int, 3> got = at(TileCopyFrame::At + x, TileCopyFrame::At + y);
            const int distance = std::abs(got[0] - want[0]) + std::abs(got[1] - want[1]) + std::abs(got[2] - want[2]);
            if (distance > 24 && ++wrong <= 4)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got[0] << " " << got[1] << " " << got[2];
        }
    EXPECT_EQ(wrong, 0u);
    // Around the rectangle the clear stands.
    EXPECT_EQ(at(TileCopyFrame::At - 1, TileCopyFrame::At), at(0, 0));
    EXPECT_EQ(at(TileCopyFrame::At + 16, TileCopyFrame::At + 15), at(0, 0));
}

}  // namespace
}  // namespace QX64::testing
