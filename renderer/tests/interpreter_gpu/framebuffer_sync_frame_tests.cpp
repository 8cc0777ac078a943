// A console frame with a shaded triangle and a rectangle, interpreted and rendered to RAM at its
// full sync on lavapipe: the vertex passes run before the pair's draws, and what was drawn reaches
// console RAM while the rest of the image keeps the fill colour.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gpu_test_support.hpp"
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

Cmd cycleType(std::uint32_t type) { return {op(0xBA) | (20u << 8) | 2u, type << 20}; }
// Shade colour through both cycles: (0 - 0) * 0 + shade.
Cmd shadeOnly() {
    const std::uint32_t a = 15, c = 31, aa = 7, ca = 7, b = 15, d = 4, ba = 7, da = 4;
    const std::uint32_t high = (a << 20) | (c << 15) | (aa << 12) | (ca << 9) | (a << 5) | c;
    const std::uint32_t low =
        (b << 28) | (b << 24) | (aa << 21) | (ca << 18) | (d << 15) | (ba << 12) | (da << 9) | (d << 6) | (ba << 3) | da;
    return {op(0xFC) | high, low};
}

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
        Matrix projection = Matrix::identity();
        projection.m[0][0] = projection.m[1][1] = projection.m[2][2] = 0.01f;
        memory_.fixedMatrix(Mtx, projection);
        memory_.fixedMatrix(Mtx + 0x40, Matrix::identity());
        memory_.viewport(Vp, 640, 480, 511, 640, 480, 511);
        // A white triangle over the upper middle of the screen, in 1/100 of the half extents.
        std::vector<Vertex> vertices(3);
        const float corners[3][2] = {{32, 120}, {288, 120}, {160, 24}};
        for (int i = 0; i < 3; ++i) {
            vertices[i].x = static_cast<std::int16_t>(std::lround((corners[i][0] - 160.0f) / 160.0f * 100.0f));
            vertices[i].y = static_cast<std::int16_t>(std::lround((120.0f - corners[i][1]) / 120.0f * 100.0f));
            vertices[i].r = vertices[i].g = vertices[i].b = 255;
        }
        memory_.vertices(Verts, vertices);
        std::vector<Cmd> cmds = {{op(0xFF) | (2u << 19) | (Width - 1), ColorImage},
                                 {op(0xED), ((Width * 4) << 12) | (Height * 4)},
                                 cycleType(3),
                                 rdp::fillColor((FillPixel << 16) | FillPixel),
                                 rdp::fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4),
                                 cycleType(0),
                                 shadeOnly(),
                                 f3d::matrix(Mtx, 0x3),
                                 f3d::matrix(Mtx + 0x40, 0x2),
                                 f3d::viewport(Vp),
                                 f3d::vertex(Verts, 3, 0),
                                 f3d::triangle(0, 1, 2),
                                 cycleType(3),
                                 rdp::fillColor(0xFFFFFFFFu),
                                 rdp::fillRectangle(RectLeft * 4, RectTop * 4, (RectRight - 1) * 4, (RectBottom - 1) * 4),
                                 rdp::fullSync(),
                                 f3d::end()};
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

class FramebufferSyncFrameTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
        cache = readyRasterShaders(library.get(), 1, 2);
        FramebufferSync::Services s;
        s.device = device.get();
        s.worker = worker.get();
        s.shaderLibrary = library.get();
        s.rasterShaderCache = cache.get();
        sync = std::make_unique<FramebufferSync>(s);
        StateServices services;
        services.emulatorConfiguration = &config;
        frame.state().setup(services);
        frame.state().setFramebufferSync(sync.get());
    }
    void TearDown() override {
        frame.state().setFramebufferSync(nullptr);
        frame.state().setWorkload(nullptr);  // its vertex buffers go before the device
        sync.reset();
        cache.reset();
        library.reset();
        GpuTest::TearDown();
    }
    SyncFrame frame;
    EmulatorConfiguration config;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RasterShaderCache> cache;
    std::unique_ptr<FramebufferSync> sync;
};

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
