// RDP state that only the raster programs see, rendered to RAM at the full sync on lavapipe:
// the primitive, environment, blend and fog colours and the alpha-compare threshold of a draw,
// the two halves of a fill word in 16-bit images, and triangles of a raw RDP command list placed
// by their edge coefficients. Expected pixels follow the console's rules: the combiner
// (A - B) * C + D, the blender (P * A + M * B) / (A + B), a fill writing its 32-bit word over
// pairs of 16-bit pixels, a triangle covering the pixels between its edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "display_list_builder.hpp"
#include "qx64/interpreter/interpreter.hpp"
#include "synced_state_test.hpp"
#include "tarvo/rdram.hpp"

namespace QX64::testing {
namespace {

using qx64test::rdp::CombineCycle;
using qx64test::rdp::combineMux;

constexpr std::uint32_t Image = 0x80000, Width = 320, Height = 240;
// One cycle, no RGB or alpha dither: the console writes the combined colour as it is.
constexpr std::uint32_t OneCycleNoDither = (3u << 6) | (3u << 4);
constexpr std::uint32_t FillCycle = 3u << 20;
// The background each frame is filled with (both halves of the word alike).
constexpr std::uint16_t Background = (2u << 11) | (4u << 6) | (6u << 1) | 1u;
constexpr std::uint32_t Background32 = 0x102030FFu;

std::uint16_t rgba5551(std::uint32_t rgba) {
    return static_cast<std::uint16_t>((((rgba >> 27) & 31u) << 11) | (((rgba >> 19) & 31u) << 6) |
                                      (((rgba >> 11) & 31u) << 1) | ((rgba & 0xFF) >= 0x80 ? 1u : 0u));
}

// The blender's P * A + M * (1 - A) over a black M with A = 255: its alphas are five bits (A 31,
// 1 - A 0) and the sum (p * 31 + m * (0 + 1)) is divided by 32, so P loses a 32nd.
std::uint16_t blendedOverBlack(std::uint32_t rgba) {
    std::uint32_t out = rgba & 0xFFu;
    for (int shift : {24, 16, 8}) out |= (((rgba >> shift) & 0xFFu) * 31u >> 5) << shift;
    return rgba5551(out);
}

class RDPStateRenderToRAMTest : public SyncedStateTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
        shaders = readyRasterShaders(library.get(), 1, 2);
        makeSyncedState(shaders.get());
    }
    void TearDown() override {
        releaseSyncedState();
        shaders.reset();
        library.reset();
        GpuTest::TearDown();
    }
    // The frame's start: a 16-bit colour image `width` wide, a full scissor and a fill of the
    // whole image with the background.
    // With 32-bit pixels (siz 3) the background is Background32.
    void beginFrame(std::uint32_t width = Width, std::uint8_t siz = 2) {
        state->listStart();
        RDP& rdp = *state->rdp;
        rdp.setColorImage(0, siz, static_cast<std::uint16_t>(width), Image);
        rdp.setScissor(0, 0, 0, width * 4, Height * 4);
        rdp.setOtherMode(FillCycle, 0);
        rdp.setFillColor(siz == 3 ? Background32 : (std::uint32_t(Background) << 16) | Background);
        rdp.fillRectangle(0, 0, (width - 1) * 4, (Height - 1) * 4);
    }
    std::uint16_t pixel(std::int32_t x, std::int32_t y, std::uint32_t width = Width) const {
        return tarvo::rdram_read_u16(ram.data(), tarvo::rdram_base_vram | pixelAddress(x, y, width, 2));
    }
    std::uint32_t pixel32(std::int32_t x, std::int32_t y, std::uint32_t width) const {
        return tarvo::rdram_read_u32(ram.data(), tarvo::rdram_base_vram | pixelAddress(x, y, width, 4));
    }
    static std::uint32_t pixelAddress(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t bytes) {
        return Image + (std::uint32_t(y) * width + std::uint32_t(x)) * bytes;
    }

    std::unique_ptr<RasterShaderCache> shaders;
};

// ---- The values of a draw that the raster programs read ----

// Combiner inputs: 3 primitive, 5 environment, 10 primitive alpha, 12 environment alpha; colour
// A/B 15, C 31 and D 7 and alpha 7 are zero.
constexpr CombineCycle Prim{15, 15, 31, 3, 7, 7, 7, 3};
constexpr CombineCycle Env{15, 15, 31, 5, 7, 7, 7, 5};
// (PRIM - ENV) * ENV_ALPHA + ENV, alpha PRIM.
constexpr CombineCycle PrimEnvByEnvAlpha{3, 5, 12, 5, 7, 7, 7, 3};
// Blender cycle fields (both cycles alike): P, A, M, B.
constexpr std::uint32_t blender(std::uint32_t p, std::uint32_t a, std::uint32_t m, std::uint32_t b) {
    return (p << 30) | (a << 26) | (m << 22) | (b << 18) | (p << 28) | (a << 24) | (m << 20) | (b << 16);
}
constexpr std::uint32_t ForceBlend = 0x4000, AlphaFromCoverage = 0x2000, ThresholdCompare = 1;

struct ParameterCase {
    const char* name;
    CombineCycle combine;
    std::uint32_t otherModeLow;
    std::uint32_t prim, env, blend, fog;  // RGBA8
    std::uint16_t expected;               // the pixel inside the rectangle
};

const ParameterCase ParameterCases[] = {
    {"PrimColor", Prim, 0, 0xF8800CFF, 0, 0, 0, rgba5551(0xF8800CFF)},
    {"EnvColor", Env, 0, 0, 0x10E078FF, 0, 0, rgba5551(0x10E078FF)},
    // ENV_ALPHA 0 gives ENV; 255 multiplies by 255/256 and the product is rounded:
    // (0xF8 * 0xFF + 0x80) >> 8 = 0xF7, red 30 of 31.
    {"PrimEnvByEnvAlphaZero", PrimEnvByEnvAlpha, 0, 0xF80000FF, 0x0000F800, 0, 0, rgba5551(0x0000F8FF)},
    {"PrimEnvByEnvAlphaOne", PrimEnvByEnvAlpha, 0, 0xF80000FF, 0x0000F8FF, 0, 0, rgba5551(0xF70000FF)},
    // P = blend colour, A = combined alpha (1), M = combined (black), B = 1 - A: the blend colour.
    {"BlendColor", Prim, ForceBlend | blender(2, 0, 0, 0), 0x000000FF, 0, 0x40C020FF, 0, blendedOverBlack(0x40C020FF)},
    // P = fog colour likewise.
    {"FogColor", Prim, ForceBlend | blender(3, 0, 0, 0), 0x000000FF, 0, 0, 0x8818E0FF, blendedOverBlack(0x8818E0FF)},
    // Alpha 0 against a threshold of 255: the pixel is not drawn ...
    {"ThresholdCompareDiscards", Prim, ThresholdCompare, 0xF8F8F800, 0, 0x000000FF, 0, Background},
    // ... unless alpha comes from coverage, which is full.
    {"ThresholdCompareOnCoverageDraws", Prim, ThresholdCompare | AlphaFromCoverage, 0xF8F8F800, 0, 0x000000FF, 0,
     0xFFFF},
};

void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }

class DrawParametersTest : public RDPStateRenderToRAMTest, public ::testing::WithParamInterface<ParameterCase> {};

// A 1-cycle rectangle at (16, 16)-(48, 32) reads the draw's colours; the pixels around it keep
// the background.
TEST_P(DrawParametersTest, TheRectangleShowsTheColoursItWasDrawnWith) {
    const ParameterCase& c = GetParam();
    ASSERT_TRUE(config.framebuffer.renderToRAM);
    beginFrame();
    RDP& rdp = *state->rdp;
    rdp.setOtherMode(OneCycleNoDither, c.otherModeLow);
    rdp.setCombine(combineMux(c.combine));
    rdp.setPrimColor(0, 0, c.prim);
    rdp.setEnvColor(c.env);
    rdp.setBlendColor(c.blend);
    rdp.setFogColor(c.fog);
    rdp.fillRectangle(16 * 4, 16 * 4, 48 * 4, 32 * 4);
    state->flush();
    ASSERT_TRUE(workload->flushed.renderedToRAM);

    EXPECT_EQ(pixel(16, 16), c.expected);
    EXPECT_EQ(pixel(47, 31), c.expected);
    EXPECT_EQ(pixel(30, 24), c.expected);
    EXPECT_EQ(pixel(48, 24), Background);
    EXPECT_EQ(pixel(30, 32), Background);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawParametersTest, ::testing::ValuesIn(ParameterCases),
                         [](const ::testing::TestParamInfo<ParameterCase>& info) { return std::string(info.param.name); });

// A fill of two halfwords takes two clears; the rectangle drawn after it still reads its own
// combiner and other modes.
TEST_F(RDPStateRenderToRAMTest, ADrawAfterATwoHalvesFillReadsItsOwnModes) {
    beginFrame();
    RDP& rdp = *state->rdp;
    rdp.setFillColor(0xF80107C1);
    rdp.fillRectangle(0, 0, 63 * 4, 63 * 4);
    rdp.setOtherMode(OneCycleNoDither, 0);
    rdp.setCombine(combineMux(Env));
    rdp.setEnvColor(0x10E078FF);
    rdp.fillRectangle(16 * 4, 16 * 4, 48 * 4, 32 * 4);
    state->flush();
    ASSERT_TRUE(workload->flushed.renderedToRAM);
    EXPECT_EQ(pixel(20, 20), rgba5551(0x10E078FF));
    EXPECT_EQ(pixel(21, 20), rgba5551(0x10E078FF));
    EXPECT_EQ(pixel(8, 8), 0xF801);
    EXPECT_EQ(pixel(9, 8), 0x07C1);
}

// Frames one after another into the same workload and framebuffer: each frame's rectangle has
// its own colour, wherever its draw calls sit in the workload.
TEST_F(RDPStateRenderToRAMTest, FramesInARowEachDrawTheirOwnColours) {
    const std::uint32_t colors[4] = {0xF80000FF, 0x00F800FF, 0x0000F8FF, 0xF8F800FF};
    for (std::uint32_t frame = 0; frame < 4; ++frame) {
        beginFrame();
        RDP& rdp = *state->rdp;
        rdp.setOtherMode(OneCycleNoDither, 0);
        rdp.setCombine(combineMux(frame % 2 == 0 ? Prim : Env));
        rdp.setPrimColor(0, 0, colors[frame]);
        rdp.setEnvColor(colors[frame]);
        const std::int32_t left = 8 + 40 * std::int32_t(frame);
        rdp.fillRectangle(left * 4, 16 * 4, (left + 32) * 4, 32 * 4);
        state->flush();
        ASSERT_TRUE(workload->flushed.renderedToRAM);
        EXPECT_EQ(pixel(left + 4, 20), rgba5551(colors[frame])) << "frame " << frame;
        // The background fill of the frame covers the earlier frames' rectangles.
        if (frame > 0) {
            EXPECT_EQ(pixel(left - 36, 20), Background) << "frame " << frame;
        }
    }
}

// ---- Fills ----

struct FillCase {
    const char* name;
    std::uint32_t width;  // of the colour image
    std::uint8_t siz;     // 2: 16-bit pixels, 3: 32-bit
    std::uint32_t word;   // the fill colour
    std::int32_t left, top, right, bottom;  // pixels, right and bottom inclusive as fills are
};

const FillCase FillCases[] = {
    {"TwoHalvesWholeImage", 320, 2, 0xF80107C1, 0, 0, 319, 239},
    {"TwoHalvesFromAnOddColumn", 320, 2, 0xF80107C1, 3, 5, 10, 9},
    {"TwoHalvesToAnOddColumn", 320, 2, 0x003FF83F, 4, 2, 13, 2},
    // With an odd width the pair of the row's first pixel alternates from row to row.
    {"TwoHalvesOddWidthWholeRows", 321, 2, 0xF80107C1, 0, 0, 320, 7},
    {"TwoHalvesOddWidthOddSizes", 319, 2, 0x003FF83F, 7, 3, 11, 6},
    {"UniformHalves", 320, 2, 0x07C107C1, 5, 6, 17, 12},
    {"ThirtyTwoBitPixels", 160, 3, 0x80FF40FF, 3, 4, 12, 9},
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class FillTest : public RDPStateRenderToRAMTest, public ::testing::WithParamInterface<FillCase> {};

// Every pixel of the rectangle holds its part of the fill word by its address, and the pixels
// around it keep the background.
TEST_P(FillTest, EachPixelHoldsItsPartOfTheFillWord) {
    const FillCase& c = GetParam();
    beginFrame(c.width, c.siz);
    state->rdp->setFillColor(c.word);
    state->rdp->fillRectangle(c.left * 4, c.top * 4, c.right * 4, c.bottom * 4);
    state->flush();
    ASSERT_TRUE(workload->flushed.renderedToRAM);

    std::uint32_t wrong = 0;
    for (std::int32_t y = std::max(c.top - 1, 0); y <= std::min(c.bottom + 1, std::int32_t(Height) - 1); ++y) {
        for (std::int32_t x = std::max(c.left - 1, 0); x <= std::min(c.right + 1, std::int32_t(c.width) - 1); ++x) {
            const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
            std::uint32_t expected = 0, actual = 0;
            if (c.siz == 3) {
                expected = inside ? c.word : Background32;
                actual = pixel32(x, y, c.width);
            } else {
                const bool upperHalf = (pixelAddress(x, y, c.width, 2) & 2u) == 0;
                expected = !inside ? Background : upperHalf ? c.word >> 16 : c.word & 0xFFFF;
                actual = pixel(x, y, c.width);
            }
            if (actual != expected && ++wrong <= 4)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << actual << ", not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FillTest, ::testing::ValuesIn(FillCases),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// ---- Raw RDP triangles ----

// One triangle of an RDP command list: its vertices in pixels (top, middle, bottom; whole
// pixels) and, for the shaded command, its colour.
struct TriangleCase {
    const char* name;
    bool shaded;                // 0x0C (a shade block), else 0x08
    float x[3], y[3];           // top, middle, bottom
    std::uint32_t color;        // RGBA8: the primitive colour, or the shade
};

const TriangleCase TriangleCases[] = {
    // The major edge (top to bottom) right of the middle vertex, then left of it.
    {"FlatRightMajor", false, {100, 40, 120}, {20, 60, 110}, 0xF8800CFF},
    {"FlatLeftMajor", false, {60, 140, 50}, {20, 70, 110}, 0x10E078FF},
    {"ShadedRightMajor", true, {200, 150, 260}, {30, 100, 200}, 0x40C020FF},
    {"ShadedLeftMajor", true, {180, 300, 190}, {40, 120, 230}, 0x8818E0FF},
};

void PrintTo(const TriangleCase& c, std::ostream* os) { *os << c.name; }

// s15.16
std::uint32_t fixed16(double v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 65536.0))); }

// The command's words as the RDP reads them: y values in s11.2, the three edges' x in s15.16 with
// their slopes (the major and middle edges start at the top, the low edge at the middle), and
// for the shaded command a shade block with the colour and no gradients.
std::vector<std::uint32_t> triangleWords(const TriangleCase& c) {
    const double dxh = (c.x[2] - c.x[0]) / (c.y[2] - c.y[0]);
    const double dxm = (c.x[1] - c.x[0]) / (c.y[1] - c.y[0]);
    const double dxl = (c.x[2] - c.x[1]) / (c.y[2] - c.y[1]);
    // Left major: the major edge is left of the middle vertex.
    const double majorAtMiddle = c.x[0] + dxh * (c.y[1] - c.y[0]);
    const std::uint32_t leftMajor = majorAtMiddle < c.x[1] ? 1u : 0u;
    const auto y2 = [](float y) { return static_cast<std::uint32_t>(std::lround(y * 4)) & 0x3FFFu; };
    const std::uint32_t command = c.shaded ? 0x0C : 0x08;
    std::vector<std::uint32_t> w = {(command << 24) | (leftMajor << 23) | y2(c.y[2]), (y2(c.y[1]) << 16) | y2(c.y[0]),
                                    fixed16(c.x[1]), fixed16(dxl), fixed16(c.x[0]), fixed16(dxh),
                                    fixed16(c.x[0]), fixed16(dxm)};
    if (c.shaded) {
        // Integer halves of r, g, b, a (two to a word), their x slopes, the fractions, the slopes
        // along the major edge and along y: all slopes 0.
        const std::uint32_t r = c.color >> 24, g = (c.color >> 16) & 0xFF, b = (c.color >> 8) & 0xFF, a = c.color & 0xFF;
        const std::uint32_t block[16] = {(r << 16) | g, (b << 16) | a};
        w.insert(w.end(), block, block + 16);
    }
    return w;
}

// Twice the signed area of (a, b, p): positive on one side of the edge a-b.
double edge(double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

class RDPTriangleTest : public RDPStateRenderToRAMTest, public ::testing::WithParamInterface<TriangleCase> {
protected:
    static constexpr std::uint32_t List = 0x40000;
    void SetUp() override {
        RDPStateRenderToRAMTest::SetUp();
        if (HasFatalFailure()) return;
        interpreter = std::make_unique<Interpreter>();
        interpreter->setup(state.get());
    }
    void TearDown() override {
        interpreter.reset();
        RDPStateRenderToRAMTest::TearDown();
    }
    // Writes the RDP commands into console RAM and hands them to the interpreter as an RDP list.
    void runRDPList(const std::vector<std::uint32_t>& words) {
        for (std::size_t i = 0; i < words.size(); ++i)
            tarvo::rdram_write_u32(ram.data(), tarvo::rdram_base_vram | (List + 4 * std::uint32_t(i)), words[i]);
        auto* first = reinterpret_cast<DisplayList*>(ram.data() + List);
        interpreter->processRDPLists(List, first, first + words.size() / 2);
    }
    std::unique_ptr<Interpreter> interpreter;
};

// The frame as an RDP list: the background fill, the triangle in one cycle (primitive colour for
// the flat command, shade for the shaded one), the full sync. Pixels whose centres lie a pixel or
// more inside the triangle's edges hold its colour; those a pixel or more outside keep the
// background (the console's edge coverage decides the pixels between).
TEST_P(RDPTriangleTest, TheTriangleCoversThePixelsBetweenItsEdges) {
    const TriangleCase& c = GetParam();
    using namespace qx64test::rdp;
    const auto words = [](const qx64test::Cmd& cmd) { return std::vector<std::uint32_t>{cmd.w0, cmd.w1}; };
    std::vector<std::uint32_t> list;
    const auto add = [&](const std::vector<std::uint32_t>& w) { list.insert(list.end(), w.begin(), w.end()); };
    add(words(colorImage16(Width, Image)));
    add(words(scissor(Width, Height)));
    add({0xEFu << 24 | FillCycle, 0});
    add(words(fillColor((std::uint32_t(Background) << 16) | Background)));
    add(words(fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4)));
    add({0xEFu << 24 | OneCycleNoDither, 0});
    add(words(setCombine(c.shaded ? CombineCycle{15, 15, 31, 4, 7, 7, 7, 4} : Prim)));
    add(words(primColor(c.color)));
    add(triangleWords(c));
    add(words(fullSync()));
    runRDPList(list);
    ASSERT_TRUE(workload->flushed.renderedToRAM);

    // The triangle's winding decides the sign of its inside.
    const double sign = edge(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2]) > 0 ? 1.0 : -1.0;
    std::uint32_t inside = 0, wrong = 0;
    for (std::int32_t y = 0; y < std::int32_t(Height); ++y) {
        for (std::int32_t x = 0; x < std::int32_t(Width); ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // The distance in pixels from the nearest edge, and whether the centre is inside.
            double nearest = 1e9;
            bool in = true;
            for (int e = 0; e < 3; ++e) {
                const int a = e, b = (e + 1) % 3;
                const double d = sign * edge(c.x[a], c.y[a], c.x[b], c.y[b], px, py) /
                                 std::hypot(c.x[b] - c.x[a], c.y[b] - c.y[a]);
                nearest = std::min(nearest, std::abs(d));
                in = in && d > 0;
            }
            if (nearest < 1.0) continue;
            const std::uint16_t expected = in ? rgba5551(c.color) : Background;
            inside += in ? 1 : 0;
            if (pixel(x, y) != expected && ++wrong <= 4)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixel(x, y) << ", not "
                              << expected;
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(inside, 1000u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RDPTriangleTest, ::testing::ValuesIn(TriangleCases),
                         [](const ::testing::TestParamInfo<TriangleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace QX64::testing
