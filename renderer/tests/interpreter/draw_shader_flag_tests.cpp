/*
 * Checks how a draw call's state turns into its word of shader flags, and how blender settings are
 * sorted into classes. The tests fill plain structs, pass them to free functions and compare the
 * returned bits, so no interpreter or console memory is set up. Some tests change one draw call
 * step by step, so a later check also rests on the fields set before it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qx64/interpreter/draw_shader_flags.hpp"

namespace {

using namespace QX64;

// The cycle type sits in bits 20 and 21 of the high word: 0 one cycle, 1 two cycles, 2 copy, 3
// fill. LOD is a high-word bit too, while ForceBlend belongs to the low word.
constexpr std::uint32_t OneCycle = 0u << 20, TwoCycle = 1u << 20, Fill = 3u << 20;
constexpr std::uint32_t ForceBlend = 0x4000, LOD = 1u << 16;

// Blender fields of the low other-mode word, cycle 0 then cycle 1.
std::uint32_t blender(std::uint32_t p0, std::uint32_t a0, std::uint32_t m0, std::uint32_t b0, std::uint32_t p1 = 0,
                      std::uint32_t a1 = 0, std::uint32_t m1 = 0, std::uint32_t b1 = 0) {
    // The fields are two bits wide, cycle 0 above cycle 1 in each pair. Nothing is masked, so an
    // argument above 3 would spill into its neighbour. blender(1, 0, 0, 1) gives 0x40040000; bits
    // 0 to 15 stay clear, which lets ForceBlend be ORed in.
    return (p0 << 30) | (a0 << 26) | (m0 << 22) | (b0 << 18) | (p1 << 28) | (a1 << 24) | (m1 << 20) | (b1 << 16);
}

struct BlenderCase {
    const char* name;
    std::uint32_t L, H;
    BlenderClass expected;
};

TEST(BlenderClassification, CyclesForceBlendAndMemoryReads) {
    const BlenderCase cases[] = {
        {"one cycle forced, memory P with memory-alpha B", blender(1, 0, 0, 1) | ForceBlend, OneCycle,
         BlenderClass::NonStandard},
        {"one cycle without force blend is not analysed", blender(1, 0, 0, 1), OneCycle, BlenderClass::Standard},
        {"one cycle forced, B = 1 - A", blender(1, 0, 0, 0) | ForceBlend, OneCycle, BlenderClass::Standard},
        {"one cycle forced, A = 0", blender(1, 3, 0, 1) | ForceBlend, OneCycle, BlenderClass::Standard},
        {"two cycles forced, memory in both M", blender(0, 0, 1, 0, 0, 0, 1, 0) | ForceBlend, TwoCycle,
         BlenderClass::TwoCycleMemoryBlend},
        {"two cycles unforced use the one-cycle rule", blender(0, 0, 1, 0, 0, 0, 1, 0), TwoCycle,
         BlenderClass::Standard},
        {"two cycles forced, second cycle memory blend", blender(2, 1, 1, 0, 0, 2, 1, 0) | ForceBlend, TwoCycle,
         BlenderClass::SecondCycleMemoryBlend},
        {"two cycles forced, memory in cycle 0 only with B = 1", blender(1, 0, 0, 1, 0, 0, 0, 0) | ForceBlend,
         TwoCycle, BlenderClass::NonStandard},
        {"two cycles forced, no memory", blender(2, 1, 2, 0, 0, 0, 2, 0) | ForceBlend, TwoCycle,
         BlenderClass::Standard},
        {"copy mode is not analysed", blender(1, 0, 0, 1) | ForceBlend, 2u << 20, BlenderClass::Standard},
        {"fill mode is not analysed", blender(1, 0, 0, 1) | ForceBlend, Fill, BlenderClass::Standard},
    };
    for (const BlenderCase& c : cases) EXPECT_EQ(classifyBlender(c.L, c.H), c.expected) << c.name;
}

// Steps have 10 fraction bits: 0x0400 is one texel per pixel, and 0x0200 half a texel, which draws
// the image at twice its size. 0xFC00 is -0x0400 when read as signed, a flipped image that still
// counts as 1:1. Bit 0 of extended asks for upscaling.
ShaderFlagDrawCall rectangle(std::uint16_t stepS, std::uint16_t stepT, std::uint32_t extended = 0) {
    ShaderFlagDrawCall dc;
    dc.projection = ProjectionKind::Rectangle;
    dc.textureStepS = stepS;
    dc.textureStepT = stepT;
    dc.extendedFlags = extended;
    return dc;
}

TEST(DrawShaderFlags, RectanglesUpscaleByTheSettingAndTheirSteps) {
    struct Case {
        const char* name;
        ShaderFlagDrawCall dc;
        Upscale2D mode;
        bool upscaled;
    } cases[] = {
        {"1:1 rectangle in Scaled Only", rectangle(0x0400, 0xFC00), Upscale2D::ScaledOnly, false},
        {"scaled rectangle in Scaled Only", rectangle(0x0200, 0x0400), Upscale2D::ScaledOnly, true},
        {"1:1 rectangle asking for upscale", rectangle(0x0400, 0x0400, 1), Upscale2D::ScaledOnly, true},
        {"scaled rectangle in Original", rectangle(0x0200, 0x0400), Upscale2D::Original, false},
        {"1:1 rectangle in All", rectangle(0x0400, 0x0400), Upscale2D::All, true},
    };
    for (const Case& c : cases) {
        ShaderFlagSettings settings;
        settings.upscale2D = c.mode;
        const std::uint32_t flags = computeDrawShaderFlags(c.dc, settings).flags;
        EXPECT_EQ((flags & DrawShaderFlag::Upscale) != 0, c.upscaled) << c.name;
        // The low four bits are compared as a whole, so a rectangle with Culling set fails here
        // too.
        EXPECT_EQ(flags & 0xFu, DrawShaderFlag::Rectangle | DrawShaderFlag::NoNearClipping | DrawShaderFlag::Key7)
            << c.name;
    }
}

// The RSP's geometry mode does not reach triangles of an RDP list: the RDP interpolates their
// shade and culls nothing.
TEST(DrawShaderFlags, RdpTrianglesAreSmoothAndNeverCulled) {
    ShaderFlagDrawCall dc;
    dc.projection = ProjectionKind::RDPTriangle;
    dc.cullMask = 0x00001000;
    dc.key7Mask = 0x00100000;
    // Key7 is expected even for mode 0, where its mask bit is clear, and Culling stays off
    // although two of the modes hold the cull bit. Flags that followed the geometry mode would
    // fail.
    for (const std::uint32_t mode : {0u, 0x00001000u, 0x00101000u}) {
        dc.geometryMode = mode;
        const std::uint32_t flags = computeDrawShaderFlags(dc, ShaderFlagSettings{}).flags;
        EXPECT_EQ(flags & 0xFu, DrawShaderFlag::NoNearClipping | DrawShaderFlag::Key7) << mode;
    }
}

TEST(DrawShaderFlags, TrianglesTakeGeometryBitsFilteringAndTarget) {
    ShaderFlagDrawCall dc;
    dc.projection = ProjectionKind::Perspective;
    dc.noNearClipping = true;
    dc.geometryMode = 0x00003000;
    dc.cullMask = 0x00001000;
    dc.key7Mask = 0x00100000;
    dc.readsTexel1 = true;
    ShaderFlagSettings settings;
    settings.usesHDR = true;
    settings.sampleCountLog2 = 2;
    const std::uint32_t flags = computeDrawShaderFlags(dc, settings).flags;
    // 0x3000 & 0x1000 is not zero, so Culling is set; 0x3000 & 0x00100000 is zero, so Key7 is not.
    EXPECT_EQ(flags & 0xFu, DrawShaderFlag::NoNearClipping | DrawShaderFlag::Culling);
    EXPECT_EQ(flags & DrawShaderFlag::LinearFiltering, 0u);  // three-point filtering on
    EXPECT_EQ(flags & (DrawShaderFlag::TexelZero | DrawShaderFlag::TexelOne), DrawShaderFlag::TexelOne);
    EXPECT_NE(flags & DrawShaderFlag::HDR, 0u);
    // The top two bits hold the log2 of the sample count: 2 means 4 samples, and 3, for 8 samples,
    // is the highest that fits.
    EXPECT_EQ(flags >> 30, 2u);

    // The filter override: 2 always linear, 1 linear when the RDP filters bilinearly.
    dc.extendedFlags = 2u << 1;
    EXPECT_NE(computeDrawShaderFlags(dc, settings).flags & DrawShaderFlag::LinearFiltering, 0u);
    dc.extendedFlags = 1u << 1;
    EXPECT_EQ(computeDrawShaderFlags(dc, settings).flags & DrawShaderFlag::LinearFiltering, 0u);
    dc.otherModeH = 2u << 12;
    EXPECT_NE(computeDrawShaderFlags(dc, settings).flags & DrawShaderFlag::LinearFiltering, 0u);
}

TEST(DrawShaderFlags, ScaledLODFollowsTheSettingOrTheDrawCall) {
    ShaderFlagDrawCall dc;
    dc.otherModeH = LOD;
    ShaderFlagSettings settings;
    EXPECT_NE(computeDrawShaderFlags(dc, settings).flags & DrawShaderFlag::ScaledLOD, 0u);
    settings.scaleLOD = false;
    EXPECT_EQ(computeDrawShaderFlags(dc, settings).flags & DrawShaderFlag::ScaledLOD, 0u);
    // Bit 3 of the extended flags turns scaled LOD back on while the setting stays off. The LOD
    // bit of the other mode is set all along.
    dc.extendedFlags = 8;
    EXPECT_NE(computeDrawShaderFlags(dc, settings).flags & DrawShaderFlag::ScaledLOD, 0u);
}

TEST(DrawShaderFlags, TileCodesPerHalfAndUnderLOD) {
    ShaderFlagTile a;
    a.sCode = 2;
    a.tCode = 1;
    a.wrapCode = 0x9;
    ShaderFlagTile b = a;
    b.sCode = 3;
    b.wrapCode = 0x4;
    b.rawTMEM = true;
    b.samplesFramebuffer = true;
    const std::vector<ShaderFlagTile> one{a}, two{a, b}, same{a, a};
    ShaderFlagDrawCall dc;
    ShaderFlagSettings settings;

    dc.tiles = one;
    // The code of one half is s | t << 2, here 2 | 4 = 6. The two halves go to bits 9 and 13 and
    // their wrap codes to bits 19 and 23, so a lone tile, repeated in both halves, gives
    // 0x04C8CC00.
    const std::uint32_t halfA = (2u | (1u << 2));
    std::uint32_t f = computeDrawShaderFlags(dc, settings).flags;
    EXPECT_EQ(f & DrawShaderFlag::TileCodeMask, (halfA << 9) | (halfA << 13) | (0x9u << 19) | (0x9u << 23));

    dc.tiles = two;  // LOD off: the second tile fills the second half
    const ShaderFlagResult r = computeDrawShaderFlags(dc, settings);
    const std::uint32_t halfB = (3u | (1u << 2));
    EXPECT_EQ(r.flags & DrawShaderFlag::TileCodeMask, (halfA << 9) | (halfB << 13) | (0x9u << 19) | (0x4u << 23));
    EXPECT_NE(r.flags & DrawShaderFlag::RawTMEM, 0u);
    // The second tile samples a framebuffer without a tile copy, which is what asks for the sync.
    EXPECT_TRUE(r.needsRAMSync);

    dc.otherModeH = LOD;  // LOD on: different tiles cannot share the fast path
    f = computeDrawShaderFlags(dc, settings).flags;
    EXPECT_NE(f & DrawShaderFlag::DifferentTiles, 0u);
    EXPECT_EQ(f & DrawShaderFlag::TileCodeMask, 0u);
    EXPECT_NE(f & DrawShaderFlag::RawTMEM, 0u);

    // Two tiles with equal fields count as the same tile, so the codes come back under LOD.
    dc.tiles = same;
    f = computeDrawShaderFlags(dc, settings).flags;
    EXPECT_EQ(f & DrawShaderFlag::DifferentTiles, 0u);
    EXPECT_EQ(f & DrawShaderFlag::TileCodeMask, (halfA << 9) | (halfA << 13) | (0x9u << 19) | (0x9u << 23));
}

TEST(DrawShaderFlags, RecordRulesAndTileCodes) {
    EXPECT_FALSE(submitsRasterShader(Fill));
    EXPECT_TRUE(submitsRasterShader(TwoCycle));
    // Setting 0x1000 as well, or changing the low field from 1 to 3, keeps the threshold word.
    EXPECT_TRUE(clearsAlphaThresholdWord(0x2000 | 1));
    EXPECT_FALSE(clearsAlphaThresholdWord(0x3000 | 1));
    EXPECT_FALSE(clearsAlphaThresholdWord(0x2000 | 3));
    EXPECT_EQ(tileClampMirrorCode(1, 0), 3);
    EXPECT_EQ(tileClampMirrorCode(1, 5), 1);
    // A tile copy of a framebuffer needs no RAM sync.
    ShaderFlagTile copy;
    copy.samplesFramebuffer = true;
    copy.usesTileCopy = true;
    const std::vector<ShaderFlagTile> tiles{copy};
    ShaderFlagDrawCall dc;
    dc.tiles = tiles;
    EXPECT_FALSE(computeDrawShaderFlags(dc, {}).needsRAMSync);
}

}  // namespace
