// Frames with a z-buffer, as a game drives them: display lists in console RAM walked as graphics
// tasks, rendered to RAM at their full sync on lavapipe, and the colour and z images read back
// from console RAM. The z-buffer is cleared the ways games clear it (a fill rectangle with the
// colour image pointed at it, or the CPU writing it), then shaded quads at three depths are drawn
// in several orders with depth compare and update on or off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "../console_depth.hpp"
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

constexpr std::uint32_t Width = 320, Height = 240;
constexpr std::uint32_t ColorImage = 0x40000, ZImage = 0x70000, FreshZImage = 0xA0000;
constexpr std::uint32_t List = 0x10000, Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000;
constexpr std::uint16_t ZCleared = 0xFFFC;
// Console pixels (RGBA5551, saturated channels so that dithering cannot change them).
constexpr std::uint16_t Black = 0x0001, Red = 0xF801, Green = 0x07C1, Blue = 0x003F;
// Other mode low bits.
constexpr std::uint32_t ZCompare = 0x10, ZUpdate = 0x20;

using consoledepth::depthOfWord;
using consoledepth::wordOfDepth;
// A vertex z in screen units (clip z = z / 100, the projection's 0.01 as the 15.16 value console
// RAM holds) as the console's viewport (scale and translate 511, G_MAXZ = 1023) turns it into an
// 18-bit depth.
std::uint32_t depthOfZ(std::int16_t z) {
    const double clip = z * std::round(0.01 * 65536.0) / 65536.0;
    return consoledepth::depthOfScreenZ(clip * 511.0 + 511.0);
}
// A z word the frame stored is the word of the depth expected, give or take two mantissa steps
// (the RSP's transform and the RDP's z stepping round in fixed point).
constexpr std::uint32_t DepthSteps = 2;

// A shaded quad over pixels [left, right) x [top, bottom) at one vertex z, drawn with these
// other-mode z bits.
struct Quad {
    std::int32_t left, top, right, bottom;
    std::int16_t z;
    std::uint8_t r, g, b;
    std::uint32_t zModes;
};
constexpr std::int16_t NearZ = -60, MiddleZ = 0, FarZ = 60;
constexpr Quad Far{40, 40, 200, 160, FarZ, 0, 0, 255, ZCompare | ZUpdate};
constexpr Quad Middle{80, 60, 240, 180, MiddleZ, 0, 255, 0, ZCompare | ZUpdate};
constexpr Quad Near{120, 80, 280, 200, NearZ, 255, 0, 0, ZCompare | ZUpdate};

// How the frame's z-buffer is cleared before its quads.
enum class ZClear {
    Fill,           // the colour image pointed at the z image, a fill rectangle of 0xFFFC
    FillBeforeZImage,  // the same before the frame names its z image
    None,           // left as RAM holds it (the CPU cleared it, or nothing did)
};

class DepthFrame : public InterpreterTest {
public:
    void TestBody() override {}
    State& state() { return *state_; }
    std::vector<std::uint8_t>& ram() { return ram_; }
    std::uint16_t at(std::uint32_t image, std::int32_t x, std::int32_t y) {
        return tarvo::rdram_read_u16(ram_.data(),
                                     tarvo::rdram_base_vram | (image + (std::uint32_t(y) * Width + std::uint32_t(x)) * 2));
    }
    void put(std::uint32_t image, std::int32_t x, std::int32_t y, std::uint16_t v) {
        tarvo::rdram_write_u16(ram_.data(), tarvo::rdram_base_vram | (image + (std::uint32_t(y) * Width + std::uint32_t(x)) * 2), v);
    }
    // The game's CPU code writes every pixel of the z image (columns from `split` on get `right`).
    void cpuFill(std::uint32_t image, std::uint16_t left, std::uint16_t right = 0, std::int32_t split = Width) {
        for (std::int32_t y = 0; y < std::int32_t(Height); ++y)
            for (std::int32_t x = 0; x < std::int32_t(Width); ++x) put(image, x, y, x < split ? left : right);
    }

    // One frame as one graphics task: the colour image cleared to black, the z image cleared as
    // asked, the quads in order, the full sync.
    Workload& run(std::uint32_t zImage, ZClear clear, const std::vector<Quad>& quads) {
        if (dynamic_cast<Workload*>(state_->workload.get()) == nullptr) state_->setWorkload(std::make_unique<Workload>());
        Workload& workload = *dynamic_cast<Workload*>(state_->workload.get());
        startTask(F3DText, F3DData);
        screenUnitsScene(memory_, Mtx, Vp);
        std::vector<Cmd> cmds;
        const auto add = [&](const std::vector<Cmd>& part) { cmds.insert(cmds.end(), part.begin(), part.end()); };
        const Cmd zImageCmd{op(0xFE), zImage};
        if (clear == ZClear::Fill) cmds.push_back(zImageCmd);
        if (clear != ZClear::None) add(f3d::clearedImage(zImage, Width, Height, (std::uint32_t(ZCleared) << 16) | ZCleared));
        if (clear != ZClear::Fill) cmds.push_back(zImageCmd);
        add(f3d::clearedImage(ColorImage, Width, Height, (std::uint32_t(Black) << 16) | Black));
        add({rdp::setCombine(rdp::ShadeOnly), f3d::setGeometryMode(0x205),  // z buffer, shade, smooth
             f3d::matrix(Mtx, 0x3), f3d::matrix(Mtx + 0x40, 0x2), f3d::viewport(Vp)});
        for (std::size_t i = 0; i < quads.size(); ++i) {
            const Quad& q = quads[i];
            std::vector<Vertex> v = {screenVertex(float(q.left), float(q.top), q.r, q.g, q.b),
                                     screenVertex(float(q.right), float(q.top), q.r, q.g, q.b),
                                     screenVertex(float(q.right), float(q.bottom), q.r, q.g, q.b),
                                     screenVertex(float(q.left), float(q.bottom), q.r, q.g, q.b)};
            for (Vertex& vertex : v) vertex.z = q.z;
            const std::uint32_t address = Verts + std::uint32_t(i) * 64;
            memory_.vertices(address, v);
            add({{op(0xB9) | (4u << 8) | 2u, q.zModes}, f3d::vertex(address, 4, 0), f3d::triangle(0, 1, 2),
                 f3d::triangle(0, 2, 3)});
        }
        add({rdp::fullSync(), f3d::end()});
        memory_.list(List, cmds);
        InterpreterTest::run(List);
        return workload;
    }
};

class DepthBufferFrameTest : public SyncedFrameTest<DepthFrame> {
protected:
    std::uint16_t color(std::int32_t x, std::int32_t y) { return frame.at(ColorImage, x, y); }
};

// Where the three quads lie, the colour the console shows there when the nearest wins.
struct Probe {
    std::int32_t x, y;
    std::uint16_t nearest;
    const char* where;
};
constexpr Probe Probes[] = {
    {20, 20, Black, "outside every quad"},    {60, 50, Blue, "far only"},
    {100, 70, Green, "far and middle"},       {150, 100, Red, "all three"},
    {90, 170, Green, "middle only"},          {220, 170, Red, "middle and near"},
    {260, 190, Red, "near only"},             {190, 150, Red, "far, middle and near corner"},
};

struct OrderCase {
    const char* name;
    ZClear clear;
    std::uint32_t zImage;
    std::vector<Quad> quads;
    bool cpuClearsFirst;  // the CPU writes 0xFFFC over the z image before the frame
    bool copyWithGPU = true;  // off: each pair is rendered and read back before the next
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class DepthOrderTest : public DepthBufferFrameTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(DepthOrderTest, TheNearestQuadIsShownWhereverQuadsOverlap) {
    const OrderCase& c = GetParam();
    config.framebuffer.copyWithGPU = c.copyWithGPU;
    if (c.cpuClearsFirst) frame.cpuFill(c.zImage, ZCleared);
    Workload& workload = frame.run(c.zImage, c.clear, c.quads);
    ASSERT_TRUE(workload.flushed.renderedToRAM);
    for (const Probe& p : Probes) EXPECT_EQ(color(p.x, p.y), p.nearest) << p.where << " at " << p.x << ", " << p.y;
    // Each quad updated z where it won: its depth is what RAM holds there.
    for (const Probe& p : Probes) {
        const std::uint16_t z = frame.at(c.zImage, p.x, p.y);
        const std::uint32_t expected = p.nearest == Red     ? depthOfZ(NearZ)
                                       : p.nearest == Green ? depthOfZ(MiddleZ)
                                       : p.nearest == Blue  ? depthOfZ(FarZ)
                                                            : depthOfWord(ZCleared);
        EXPECT_LE(consoledepth::stepsBetween(z, expected), DepthSteps) << "z of " << p.where << ": 0x" << std::hex << z;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, DepthOrderTest,
    ::testing::Values(OrderCase{"FillThroughColorImageFarFirst", ZClear::Fill, ZImage, {Far, Middle, Near}, false},
                      OrderCase{"FillThroughColorImageNearFirst", ZClear::Fill, ZImage, {Near, Middle, Far}, false},
                      OrderCase{"FillThroughColorImageMiddleFirst", ZClear::Fill, ZImage, {Middle, Near, Far}, false},
                      OrderCase{"FillBeforeTheZImageIsNamed", ZClear::FillBeforeZImage, ZImage, {Near, Far, Middle},
                                false},
                      OrderCase{"CPUClearAtAFreshAddress", ZClear::None, FreshZImage, {Near, Middle, Far}, true},
                      OrderCase{"FillThroughColorImageReadBackFirst", ZClear::Fill, ZImage, {Near, Middle, Far}, false,
                                false}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// Without z the quads are painted in order: the last one drawn wins.
TEST_F(DepthBufferFrameTest, WithoutZTheLastQuadDrawnIsShown) {
    std::vector<Quad> quads = {Near, Middle, Far};
    for (Quad& q : quads) q.zModes = 0;
    frame.run(ZImage, ZClear::Fill, quads);
    EXPECT_EQ(color(150, 100), Blue);
    EXPECT_EQ(color(220, 170), Green);
    EXPECT_EQ(color(260, 190), Red);
    EXPECT_EQ(frame.at(ZImage, 150, 100), ZCleared) << "no quad updated z";
}

// Frames one after another at the same z address, each clearing it again the same way: the
// depth of the frame before never hides the quads of the next.
struct ReclearCase {
    const char* name;
    ZClear clear;
};
void PrintTo(const ReclearCase& c, std::ostream* os) { *os << c.name; }
class DepthReclearTest : public DepthBufferFrameTest, public ::testing::WithParamInterface<ReclearCase> {};

TEST_P(DepthReclearTest, EachFrameStartsFromItsOwnClear) {
    const ReclearCase& c = GetParam();
    const bool byCPU = c.clear == ZClear::None;
    // Frame 1: a small near quad, under the middle of the two quads drawn next (small enough that
    // the CPU's clear changes little of what was drawn).
    if (byCPU) frame.cpuFill(ZImage, ZCleared);
    frame.run(ZImage, c.clear, {Quad{120, 80, 200, 160, NearZ, 255, 0, 0, ZCompare | ZUpdate}});
    EXPECT_EQ(color(160, 120), Red);
    EXPECT_LE(consoledepth::stepsBetween(frame.at(ZImage, 160, 120), depthOfZ(NearZ)), DepthSteps);
    // Frames 2 and 3: cleared again, the far and then the middle quad alone.
    for (const Quad& q : {Far, Middle}) {
        if (byCPU) frame.cpuFill(ZImage, ZCleared);
        frame.run(ZImage, c.clear, {q});
        const std::int32_t x = (q.left + q.right) / 2, y = (q.top + q.bottom) / 2;
        EXPECT_EQ(color(x, y), q.b != 0 ? Blue : Green) << "the quad at z " << q.z << " is drawn";
        EXPECT_EQ(color(10, 10), Black);
        EXPECT_LE(consoledepth::stepsBetween(frame.at(ZImage, x, y), depthOfZ(q.z)), DepthSteps);
        EXPECT_EQ(frame.at(ZImage, 10, 10), ZCleared) << "outside the quad z holds the clear";
    }
}

INSTANTIATE_TEST_SUITE_P(Clears, DepthReclearTest,
                         ::testing::Values(ReclearCase{"FillThroughColorImage", ZClear::Fill},
                                           ReclearCase{"CPU", ZClear::None}),
                         [](const ::testing::TestParamInfo<ReclearCase>& info) { return std::string(info.param.name); });

// Compare without update: the z the CPU wrote decides, and z RAM is left as it was.
TEST_F(DepthBufferFrameTest, CompareOnlyTestsAgainstTheZInRAMAndLeavesIt) {
    // Left half nearer than the middle quad, right half cleared.
    const std::uint16_t nearer = wordOfDepth(depthOfZ(NearZ));
    frame.cpuFill(ZImage, nearer, ZCleared, 160);
    frame.run(ZImage, ZClear::None, {Quad{80, 60, 240, 180, MiddleZ, 0, 255, 0, ZCompare}});
    EXPECT_EQ(color(100, 100), Black) << "behind the nearer z";
    EXPECT_EQ(color(200, 100), Green) << "in front of the cleared z";
    EXPECT_EQ(frame.at(ZImage, 100, 100), nearer);
    EXPECT_EQ(frame.at(ZImage, 200, 100), ZCleared);
}

// Update without compare: each quad writes its depth where it is drawn, the later over the
// earlier whatever their depths, and z RAM holds it after the frame.
TEST_F(DepthBufferFrameTest, UpdateOnlyWritesEachQuadsDepthIntoRAM) {
    frame.run(ZImage, ZClear::Fill, {Quad{40, 40, 200, 160, NearZ, 255, 0, 0, ZUpdate},
                                     Quad{120, 80, 280, 200, FarZ, 0, 0, 255, ZUpdate}});
    EXPECT_EQ(color(60, 60), Red);
    EXPECT_EQ(color(150, 100), Blue) << "drawn over the nearer quad";
    EXPECT_LE(consoledepth::stepsBetween(frame.at(ZImage, 60, 60), depthOfZ(NearZ)), DepthSteps);
    EXPECT_LE(consoledepth::stepsBetween(frame.at(ZImage, 150, 100), depthOfZ(FarZ)), DepthSteps);
    EXPECT_LE(consoledepth::stepsBetween(frame.at(ZImage, 260, 190), depthOfZ(FarZ)), DepthSteps);
    EXPECT_EQ(frame.at(ZImage, 20, 20), ZCleared);
    EXPECT_EQ(frame.at(ZImage, 300, 230), ZCleared);
}

// With readbacks deferred the z words land with the colour pixels a list late: nothing of the
// frame is in RAM at its flush, and both images are once the readbacks are finished.
TEST_F(DepthBufferFrameTest, DeferredReadbacksLandTheZWordsWithTheColourPixels) {
    config.framebuffer.deferredReadback = true;
    frame.cpuFill(ZImage, ZCleared);
    frame.run(ZImage, ZClear::None, {Quad{40, 40, 200, 160, NearZ, 255, 0, 0, ZUpdate}});
    ASSERT_FALSE(frame.state().pendingReadbacks.empty());
    EXPECT_EQ(frame.at(ZImage, 60, 60), ZCleared);
    frame.state().finishDeferredReadbacks(true);
    EXPECT_TRUE(frame.state().pendingReadbacks.empty());
    EXPECT_EQ(color(60, 60), Red);
    EXPECT_LE(consoledepth::stepsBetween(frame.at(ZImage, 60, 60), depthOfZ(NearZ)), DepthSteps);
    EXPECT_EQ(frame.at(ZImage, 20, 20), ZCleared);
}

}  // namespace
}  // namespace QX64::testing

namespace QX64::testing {
namespace {

// A z image that a frame drew as depth holds its newest pixels in its depth target. In the next
// frame a texture load from it (a tile copy) comes before a pair that draws colour over the same
// address: the load sees the depth the quad left, as the console's RAM holds it.
TEST_F(DepthBufferFrameTest, ATileCopyOfTheZImageTakesItsDepthWhenALaterPairDrawsColourThere) {
    constexpr std::uint32_t Shown = 0xD0000;
    constexpr std::uint16_t Later = 0x0F0F;
    frame.run(ZImage, ZClear::Fill, {Quad{40, 40, 200, 160, NearZ, 255, 0, 0, ZUpdate}});
    const std::uint16_t quadDepth = frame.at(ZImage, 100, 100);
    ASSERT_NE(quadDepth, ZCleared) << "the quad wrote its depth";

    // The next frame: an 8 x 8 block of the z image at (96, 96) copied to (0, 0) of another
    // image, then a fill through the colour image at the z image's address elsewhere.
    State& s = frame.state();
    RDP& rdp = *s.rdp;
    s.listStart();
    rdp.setScissor(0, 0, 0, Width * 4, Height * 4);
    rdp.setColorImage(0, 2, Width, Shown);
    rdp.setOtherMode(0x00200000, 0);  // copy cycle
    rdp.setTextureImage(0, 2, Width, ZImage);
    rdp.setTile(7, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTile(7, 4 * 96, 4 * 96, 4 * 103, 4 * 103);
    rdp.setTile(0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.setTileSize(0, 4 * 96, 4 * 96, 4 * 103, 4 * 103);
    s.geometry->textureRectangle(0, 0, 4 * 7, 4 * 7, 0, 96 << 5, 96 << 5, 4 << 10, 1 << 10, false);
    rdp.setOtherMode(0x00300000, 0);  // fill cycle
    rdp.setColorImage(0, 2, Width, ZImage);
    rdp.setFillColor((std::uint32_t(Later) << 16) | Later);
    rdp.fillRectangle(4 * 260, 4 * 200, 4 * 279, 4 * 209);
    s.flush();
    ASSERT_EQ(frame.at(ZImage, 260, 200), Later);
    ASSERT_EQ(frame.at(ZImage, 100, 100), quadDepth);
    for (std::int32_t y = 0; y < 7; ++y)
        for (std::int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(frame.at(Shown, x, y) & 0xFFFE, frame.at(ZImage, 96 + x, 96 + y) & 0xFFFE) << x << "," << y;
}

}  // namespace
}  // namespace QX64::testing
