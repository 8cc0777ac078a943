// A console frame with a shaded triangle and a rectangle, interpreted and rendered to RAM at its
// full sync on lavapipe: the vertex passes run before the pair's draws, and what was drawn reaches
// console RAM while the rest of the image keeps the fill colour.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "synced_state_test.hpp"
#include "interpreter_fixture.hpp"
#include "qx64/emulator_configuration.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/framebuffer_sync.hpp"
#include "qx64/interpreter/workload.hpp"
#include "tarvo/rdram.hpp"

namespace QX64::testing {
namespace {

using namespace qx64test;

constexpr std::uint32_t Width = 320, Height = 240, ColorImage = 0x80000;
constexpr std::uint16_t FillPixel = (4u << 11) | (8u << 6) | (16u << 1) | 1u;
constexpr std::int32_t RectLeft = 200, RectTop = 150, RectRight = 260, RectBottom = 200;

class SyncFrame : public InterpreterTest {
public:
    void TestBody() override {}
    State& state() { return *state_; }
    // The 16-bit pixel at (x, y) of the colour image as the console reads it.
    std::uint16_t pixel(std::uint32_t x, std::uint32_t y) {
        return tarvo::rdram_read_u16(ram_.data(), tarvo::rdram_base_vram | (ColorImage + (y * Width + x) * 2));
    }
    // The frame, with its vertices loaded before anything is drawn when `verticesFirst`.
    Workload& run(bool verticesFirst = false) {
        if (dynamic_cast<Workload*>(state_->workload.get()) == nullptr) state_->setWorkload(std::make_unique<Workload>());
        Workload& workload = *dynamic_cast<Workload*>(state_->workload.get());
        startTask(F3DText, F3DData);
        constexpr std::uint32_t List = 0x10000, Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000;
        screenUnitsScene(memory_, Mtx, Vp);
        // A white triangle over the upper middle of the screen, in 1/100 of the half extents.
        std::vector<Vertex> vertices(3);
        const float corners[3][2] = {{32, 120}, {288, 120}, {160, 24}};
        for (int i = 0; i < 3; ++i) vertices[i] = screenVertex(corners[i][0], corners[i][1], 255, 255, 255);
        memory_.vertices(Verts, vertices);
        // Six commands of fill, the combiner, four of scene load, then the triangle and a rectangle.
        std::vector<Cmd> cmds = joined(
            {f3d::clearedImage(ColorImage, Width, Height, (FillPixel << 16) | FillPixel),
             {rdp::setCombine(rdp::ShadeOnly)},
             f3d::loadScene(Mtx, Vp, Verts, 3),
             {f3d::triangle(0, 1, 2), f3d::cycleType(3), rdp::fillColor(0xFFFFFFFFu),
              rdp::fillRectangle(RectLeft * 4, RectTop * 4, (RectRight - 1) * 4, (RectBottom - 1) * 4),
              rdp::fullSync(), f3d::end()}});
        if (verticesFirst) {
            // Matrices, viewport and vertices first; the fill after them.
            std::vector<Cmd> reordered(cmds.begin() + 6, cmds.begin() + 11);
            reordered.insert(reordered.end(), cmds.begin(), cmds.begin() + 6);
            reordered.insert(reordered.end(), cmds.begin() + 11, cmds.end());
            cmds = reordered;
        }
        memory_.list(List, cmds);
        InterpreterTest::run(List);
        return workload;
    }
};

class FramebufferSyncFrameTest : public SyncedFrameTest<SyncFrame> {};

TEST_F(FramebufferSyncFrameTest, TheTriangleAndTheRectangleReachRAM) {
    Workload& workload = frame.run();
    ASSERT_EQ(workload.framebufferPairCount(), 1u);
    ASSERT_GT(workload.drawData_.vertexCount(), 0u);
    EXPECT_EQ(frame.pixel(5, 230), FillPixel) << "outside everything drawn";
    EXPECT_EQ(frame.pixel(RectLeft + 5, RectTop + 5), 0xFFFF) << "the fill rectangle";
    EXPECT_EQ(frame.pixel(160, 100), 0xFFFF) << "inside the white triangle";
    EXPECT_EQ(frame.pixel(20, 100), FillPixel) << "left of the triangle";
}

TEST_F(FramebufferSyncFrameTest, TheNextFrameKeepsVerticesLoadedBeforeItsFirstDraw) {
    frame.run();
    Workload& second = frame.run(true);
    ASSERT_EQ(second.framebufferPairCount(), 1u) << "a fresh workload for the second frame";
    EXPECT_EQ(second.drawData_.vertexCount(), 3u);
    EXPECT_EQ(frame.pixel(160, 100), 0xFFFF);
    EXPECT_EQ(frame.pixel(5, 230), FillPixel);
}

}  // namespace
}  // namespace QX64::testing
