// Face culling, near-plane clipping and the clip limits of a game frame on lavapipe: display
// lists in console RAM are interpreted and rendered to RAM at their full sync, and the pixels the
// console would show are read back from console RAM. Every case is drawn twice: with the
// ubershaders (what a frame gets while its specialised shaders are still being built, as the
// first frames do) and with the specialised shaders once the cache has built them.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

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
constexpr std::uint32_t List = 0x10000, Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000;
constexpr std::uint16_t FillPixel = (4u << 11) | (8u << 6) | (16u << 1) | 1u, White = 0xFFFF;
// The F3D geometry-mode bits of the game's microcode.
constexpr std::uint32_t CullFront = 0x1000, CullBack = 0x2000;

// A pixel of the colour image and whether the console draws the triangle there.
struct Probe {
    std::uint32_t x, y;
    bool drawn;
};

// One frame: a projection matrix, a viewport and clip ratio, three vertices in model units, the
// culling bits, and what the console shows at some pixels.
struct FrameCase {
    std::string name;
    Matrix projection = Matrix::identity();
    std::int16_t viewport[6] = {640, 480, 511, 640, 480, 511};
    std::int16_t clipRatio = 1;
    std::int16_t vertices[3][3] = {};
    std::uint32_t cullBits = 0;
    std::vector<Probe> probes;
    std::uint32_t drawCalls = 1;  // what reaches the renderer (the interpreter drops cull-both triangles)
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

Matrix scaled(float s) {
    Matrix m = Matrix::identity();
    m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
    return m;
}

// A perspective camera looking down -z (90 degrees, square), near 10 and far 1000: w = -z, and
// z = -w exactly on the near plane.
Matrix perspective() {
    constexpr float Near = 10.0f, Far = 1000.0f;
    Matrix m;
    m.m[0][0] = 1.0f;
    m.m[1][1] = 1.0f;
    m.m[2][2] = (Near + Far) / (Near - Far);
    m.m[2][3] = -1.0f;
    m.m[3][2] = 2.0f * Near * Far / (Near - Far);
    return m;
}

// The pipelines a frame's drawing instances went through.
struct PipelineCounts {
    std::uint32_t ubershader = 0, specialised = 0;
};

class RasterStateFrame : public InterpreterTest {
public:
    void TestBody() override {}
    State& state() { return *state_; }
    std::uint16_t pixel(std::uint32_t x, std::uint32_t y) {
        return tarvo::rdram_read_u16(ram_.data(), tarvo::rdram_base_vram | (ColorImage + (y * Width + x) * 2));
    }
    Workload& run(const FrameCase& c) {
        if (dynamic_cast<Workload*>(state_->workload.get()) == nullptr) state_->setWorkload(std::make_unique<Workload>());
        Workload& workload = *dynamic_cast<Workload*>(state_->workload.get());
        startTask(F3DText, F3DData);
        memory_.fixedMatrix(Mtx, c.projection);
        memory_.fixedMatrix(Mtx + 0x40, Matrix::identity());
        memory_.viewport(Vp, c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3], c.viewport[4], c.viewport[5]);
        std::vector<Vertex> vertices(3);
        for (int i = 0; i < 3; ++i) {
            vertices[i].x = c.vertices[i][0];
            vertices[i].y = c.vertices[i][1];
            vertices[i].z = c.vertices[i][2];
            vertices[i].r = vertices[i].g = vertices[i].b = 0xFF;
        }
        memory_.vertices(Verts, vertices);
        const auto negative = static_cast<std::uint32_t>(static_cast<std::uint16_t>(-c.clipRatio));
        const auto positive = static_cast<std::uint32_t>(static_cast<std::uint16_t>(c.clipRatio));
        std::vector<Cmd> cmds = joined({f3d::clearedImage(ColorImage, Width, Height, (FillPixel << 16) | FillPixel),
                                        {rdp::setCombine(rdp::ShadeOnly), f3d::moveWord(4, 0x04, negative),
                                         f3d::moveWord(4, 0x0C, negative), f3d::moveWord(4, 0x14, positive),
                                         f3d::moveWord(4, 0x1C, positive), f3d::clearGeometryMode(CullFront | CullBack),
                                         f3d::setGeometryMode(c.cullBits)},
                                        f3d::loadScene(Mtx, Vp, Verts, 3),
                                        {f3d::triangle(0, 1, 2), rdp::fullSync(), f3d::end()}});
        memory_.list(List, cmds);
        InterpreterTest::run(List);
        return workload;
    }
};

enum class Path { Ubershader, Specialised };

class RasterStateFrameTest : public SyncedFrameTest<RasterStateFrame>, public ::testing::WithParamInterface<std::tuple<FrameCase, Path>> {
protected:
    void addServices(StateServices& services) override {
        services.shaderLibrary = library.get();
        services.rasterShaderCache = cache.get();
        services.ubershadersOnly = &ubershadersOnly;
    }
    // Waits until every submitted description is built; none may fail.
    void settle() {
        while (cache->shadersLeft() != 0) std::this_thread::yield();
        EXPECT_EQ(cache->failedCount(), 0u);
    }
    PipelineCounts countPipelines() const {
        PipelineCounts counts;
        UbershaderSet* set = cache->getUbershaderSet();
        for (const FramebufferRenderer::Instance& instance : sync->renderer.instances) {
            if (instance.type != FramebufferRenderer::IndexedTriangles && instance.type != FramebufferRenderer::Triangles &&
                instance.type != FramebufferRenderer::Rectangle)
                continue;
            bool uber = false;
            for (std::uint32_t i = 0; i < 8; ++i) uber = uber || instance.pipeline == set->getPipeline(i & 1, i & 2, i & 4);
            ++(uber ? counts.ubershader : counts.specialised);
        }
        return counts;
    }
    // Draws the frame the way the path asks and checks that its triangle went through it.
    void draw(const FrameCase& c, Path path) {
        if (path == Path::Ubershader) {
            ubershadersOnly = 1;
            frame.run(c);
            EXPECT_EQ(cache->shaderCount(), 0u) << "nothing was submitted";
            const PipelineCounts counts = countPipelines();
            EXPECT_EQ(counts.specialised, 0u);
            EXPECT_EQ(counts.ubershader, c.drawCalls);
        } else {
            frame.run(c);
            settle();
            frame.run(c);
            const PipelineCounts counts = countPipelines();
            EXPECT_EQ(counts.ubershader, 0u);
            EXPECT_EQ(counts.specialised, c.drawCalls);
        }
    }

    std::atomic<std::uint8_t> ubershadersOnly{0};
};

TEST_P(RasterStateFrameTest, ThePixelsAreThoseTheConsoleShows) {
    const auto& [c, path] = GetParam();
    draw(c, path);
    EXPECT_EQ(frame.pixel(5, 235), FillPixel) << "a corner nothing covers";
    for (const Probe& p : c.probes) {
        EXPECT_EQ(frame.pixel(p.x, p.y), p.drawn ? White : FillPixel)
            << "pixel (" << p.x << ", " << p.y << ") should " << (p.drawn ? "be drawn" : "keep the fill");
    }
}

// A triangle over the upper middle of a 320 x 240 screen in screen units (1/100 of the half
// extents): counter-clockwise as the console sees it (y up), so front-facing, or turned around.
FrameCase cullCase(const char* name, std::uint32_t bits, bool front, bool drawn) {
    FrameCase c;
    c.name = name;
    c.projection = scaled(0.01f);
    const std::int16_t left[3] = {-80, 0, 0}, right[3] = {80, 0, 0}, top[3] = {0, 80, 0};
    const std::int16_t* order[3] = {left, right, top};
    if (!front) std::swap(order[1], order[2]);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) c.vertices[i][k] = order[i][k];
    c.cullBits = bits;
    c.drawCalls = bits == (CullFront | CullBack) ? 0 : 1;
    c.probes = {{160, 90, drawn}, {120, 110, drawn}, {160, 130, false}};
    return c;
}

// The renderer's "ubershaders only" switch: with the specialised shaders built, a frame drawn
// while it is set goes through the ubershaders, and still culls as the console does.
using RasterStateSwitchTest = RasterStateFrameTest;
TEST_F(RasterStateSwitchTest, UbershadersOnlyKeepsBuiltShadersOutOfTheFrame) {
    FrameCase c = cullCase("CullBackBack", CullBack, false, false);
    c.probes.push_back({160, 90, false});
    frame.run(c);
    settle();
    ASSERT_GT(cache->shaderCount(), 0u);
    ubershadersOnly = 1;
    frame.run(c);
    const PipelineCounts counts = countPipelines();
    EXPECT_EQ(counts.specialised, 0u);
    EXPECT_EQ(counts.ubershader, 1u);
    for (const Probe& p : c.probes) EXPECT_EQ(frame.pixel(p.x, p.y), p.drawn ? White : FillPixel);
}

std::vector<FrameCase> cullCases() {
    return {cullCase("NoCullingFront", 0, true, true),
            cullCase("NoCullingBack", 0, false, true),
            cullCase("CullBackFront", CullBack, true, true),
            cullCase("CullBackBack", CullBack, false, false),
            cullCase("CullFrontFront", CullFront, true, false),
            cullCase("CullFrontBack", CullFront, false, true),
            cullCase("CullBothFront", CullFront | CullBack, true, false),
            cullCase("CullBothBack", CullFront | CullBack, false, false)};
}

std::vector<FrameCase> nearPlaneCases() {
    std::vector<FrameCase> cases;
    {
        // Screen units with depth: z = -100 lies on the near plane (z = -w with w = 1). Down the
        // middle column the depth goes from 100 at row 48 to -300 at row 216, crossing the plane
        // at row 132.
        FrameCase c;
        c.name = "OrthographicDepthRamp";
        c.projection = scaled(0.01f);
        const std::int16_t v[3][3] = {{-80, 60, 100}, {80, 60, 100}, {0, -80, -300}};
        std::copy(&v[0][0], &v[0][0] + 9, &c.vertices[0][0]);
        c.probes = {{160, 110, true}, {160, 126, true}, {160, 140, false}, {160, 200, false}};
        cases.push_back(c);
    }
    {
        // A floor one unit below a perspective camera, from 100 units ahead to 2 units ahead: the
        // rows below 132 show the floor nearer than the near plane (10 units), which the console
        // cuts away; the rows above show it farther.
        FrameCase c;
        c.name = "PerspectiveFloor";
        c.projection = perspective();
        const std::int16_t v[3][3] = {{-50, -1, -100}, {50, -1, -100}, {0, -1, -2}};
        std::copy(&v[0][0], &v[0][0] + 9, &c.vertices[0][0]);
        c.probes = {{160, 124, true}, {160, 128, true}, {160, 140, false}, {160, 156, false}};
        cases.push_back(c);
    }
    return cases;
}

// A viewport of 160 x 120 pixels in the middle of the screen and a triangle reaching 1.7 times
// its half width to the right. The microcode clips triangles at the clip ratio times the
// viewport's extent and the scissor cuts the rest: with ratio 1 the triangle ends at the
// viewport's edge (column 240), with ratio 2 it is drawn past it.
FrameCase clipLimitCase(const char* name, std::int16_t ratio) {
    FrameCase c;
    c.name = name;
    c.projection = scaled(0.01f);
    const std::int16_t viewport[6] = {320, 240, 511, 640, 480, 511};
    std::copy(viewport, viewport + 6, c.viewport);
    c.clipRatio = ratio;
    const std::int16_t v[3][3] = {{-50, 90, 0}, {170, 90, 0}, {-50, -90, 0}};
    std::copy(&v[0][0], &v[0][0] + 9, &c.vertices[0][0]);
    c.probes = {{160, 90, true}, {236, 74, true}, {260, 77, ratio >= 2}, {280, 70, ratio >= 2}};
    return c;
}

std::vector<FrameCase> clipLimitCases() { return {clipLimitCase("ClipRatio1", 1), clipLimitCase("ClipRatio2", 2)}; }

std::string caseName(const ::testing::TestParamInfo<std::tuple<FrameCase, Path>>& info) {
    return std::get<0>(info.param).name + (std::get<1>(info.param) == Path::Ubershader ? "Ubershader" : "Specialised");
}

INSTANTIATE_TEST_SUITE_P(Culling, RasterStateFrameTest,
                         ::testing::Combine(::testing::ValuesIn(cullCases()),
                                            ::testing::Values(Path::Ubershader, Path::Specialised)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(NearPlane, RasterStateFrameTest,
                         ::testing::Combine(::testing::ValuesIn(nearPlaneCases()),
                                            ::testing::Values(Path::Ubershader, Path::Specialised)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(ClipLimits, RasterStateFrameTest,
                         ::testing::Combine(::testing::ValuesIn(clipLimitCases()),
                                            ::testing::Values(Path::Ubershader, Path::Specialised)),
                         caseName);

}  // namespace
}  // namespace QX64::testing
