// Pipeline switches from descriptions, the derived pipeline state, multisampling records, the
// description hash and the wrapper source text.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <string>

#include "qx64/gpu/raster_pipeline.hpp"
#include "qx64/gpu/raster_shader_text.hpp"

using namespace QX64;

namespace {

// Checks, without a graphics device, how packed shader descriptions become pipeline settings and
// shader source. The helpers below build the mode words; desc() bundles them with the flags, and
// the tests pass the result to the switch, text and hash functions. The pipeline descriptor tests
// start instead from a RasterPipelineCreation whose switches are set by hand, so they don't depend
// on how mode bits are decoded. The text tests compare exact substrings and offsets, so even a
// whitespace change in the generated source can fail them.
ShaderDescription desc(std::uint32_t ccL, std::uint32_t ccH, std::uint32_t omL, std::uint32_t omH,
                       std::uint32_t flags) {
    return ShaderDescription{ccL, ccH, omL, omH, flags};
}

// Goes into omH, not omL. The table uses 0 for one-cycle, 1 for two-cycle, 2 for copy and 3 for
// fill; a larger value would spill past the two-bit field at bits 20 and 21.
constexpr std::uint32_t cycleType(std::uint32_t t) { return t << 20; }
// Blender cycle 0 inputs P, A, M, B.
constexpr std::uint32_t blend0(std::uint32_t p, std::uint32_t a, std::uint32_t m, std::uint32_t b) {
    // Each input is two bits wide and the fields sit four bits apart, leaving gaps for the second
    // cycle's inputs. For example, blend0(1, 3, 0, 3) gives 0x4C0C0000. Inputs are not masked, so
    // they must stay within 0 to 3.
    return (p << 30) | (a << 26) | (m << 22) | (b << 18);
}
// The same layout two bits lower, filling the gaps left by blend0, so both cycles can be ORed into
// one omL without overlapping.
constexpr std::uint32_t blend1(std::uint32_t p, std::uint32_t a, std::uint32_t m, std::uint32_t b) {
    return (p << 28) | (a << 24) | (m << 20) | (b << 16);
}
// These are omL bits. CvgDst, CvgFull and CvgSave are the values 1, 2 and 3 of one two-bit field
// at bit 8, so ORing two of them selects a different mode rather than combining them.
constexpr std::uint32_t ZCompare = 1u << 4, ZUpdate = 1u << 5, CvgDst = 1u << 8, ZModeDecal = 3u << 10,
                        ForceBlend = 1u << 14, ImageRead = 1u << 6, CvgFull = 2u << 8, CvgSave = 3u << 8;

}  // namespace

TEST(RasterPipelineSwitches, Table) {
    struct Case {
        const char *name;
        ShaderDescription d;
        bool alphaBlend, cullFront, noDepthClip, depthTest, depthWrite, coverageWrapAlpha, usesHDR;
    };
    // Several rows differ from a neighbour in one condition to pin down what decides a switch.
    // Memory as M alone does not blend, but adding ForceBlend with B at 0 does; memory as P blends
    // by itself, yet not with ForceBlend, A at 3 and B at 3. The copy mode row sets every flag bit
    // and still expects no blending, culling or depth, while noDepthClip, coverageWrapAlpha and
    // usesHDR survive.
    const Case cases[] = {
        {"one-cycle memory P blends", desc(0, 0, blend0(1, 0, 0, 0), cycleType(0), 0), true, false, false, false,
         false, false, false},
        {"one-cycle memory M only needs force blend", desc(0, 0, blend0(0, 0, 1, 0), cycleType(0), 0), false, false,
         false, false, false, false, false},
        {"force blend memory M with B nonzero", desc(0, 0, blend0(0, 0, 1, 0) | ForceBlend, cycleType(0), 0), true,
         false, false, false, false, false, false},
        {"force blend memory P with A zero", desc(0, 0, blend0(1, 3, 0, 3) | ForceBlend, cycleType(0), 0), false,
         false, false, false, false, false, false},
        {"two-cycle second cycle memory", desc(0, 0, blend1(1, 0, 0, 0), cycleType(1), 0), true, false, false, false,
         false, false, false},
        {"two-cycle first cycle full test", desc(0, 0, blend0(1, 3, 0, 3), cycleType(1), 0), false, false, false,
         false, false, false, false},
        {"depth test and write", desc(0, 0, ZCompare | ZUpdate, cycleType(0), 0), false, false, false, true, true,
         false, false},
        {"decal z mode does not test", desc(0, 0, ZCompare | ZModeDecal, cycleType(0), 0), false, false, false, false,
         false, false, false},
        {"flags cull, no clip, HDR", desc(0, 0, CvgDst, cycleType(0), (1u << 2) | (1u << 1) | (1u << 29)), false, true,
         true, false, false, true, true},
        {"copy mode clears blend, cull and depth",
         desc(0, 0, blend0(1, 0, 0, 0) | ZCompare | ZUpdate | CvgDst | ForceBlend, cycleType(2), 0xFFFFFFFFu), false,
         false, true, false, false, true, true},
        {"fill mode skips cycle 0", desc(0, 0, blend0(1, 0, 0, 0), cycleType(3), 0), false, false, false, false, false,
         false, false},
        {"a chroma key blends for its soft edge", desc(0, 0, 0, cycleType(0) | (1u << 8), 0), true, false, false,
         false, false, false, false},
        {"a chroma key in copy mode does not", desc(0, 0, 0, cycleType(2) | (1u << 8), 0), false, false, false, false,
         false, false, false},
        // CVG_DST_SAVE (3) keeps the memory's coverage: its alpha is added to the memory's;
        // CVG_DST_FULL (2) writes full coverage over it.
        {"save with image read adds the memory's coverage", desc(0, 0, CvgSave | ImageRead, cycleType(1), 0), false,
         false, false, false, false, true, false},
        {"full coverage does not", desc(0, 0, CvgFull | ImageRead, cycleType(0), 0), false, false, false, false,
         false, false, false},
    };
    for (const Case &c : cases) {
        // Adds the row's name to a failure message; the EXPECT checks carry on after a mismatch,
        // so one run reports every wrong switch of every row.
        SCOPED_TRACE(c.name);
        const RasterPipelineSwitches s = rasterPipelineSwitches(c.d);
        EXPECT_EQ(s.alphaBlend, c.alphaBlend);
        EXPECT_EQ(s.cullFront, c.cullFront);
        EXPECT_EQ(s.noDepthClip, c.noDepthClip);
        EXPECT_EQ(s.depthTest, c.depthTest);
        EXPECT_EQ(s.depthWrite, c.depthWrite);
        EXPECT_EQ(s.coverageWrapAlpha, c.coverageWrapAlpha);
        EXPECT_EQ(s.usesHDR, c.usesHDR);
    }
}

TEST(RasterPipelineDesc, DepthWriteWithoutTestWritesAlways) {
    RasterPipelineCreation c;
    c.depthWrite = true;
    const auto d = rasterPipelineDesc(c);
    // Depth writes happen only while the depth stage is enabled, so a write without a test must
    // still enable it and use ALWAYS to let every fragment through.
    EXPECT_TRUE(d.depthEnabled);
    EXPECT_TRUE(d.depthWriteEnabled);
    EXPECT_EQ(d.depthFunction, varne::RenderComparisonFunction::ALWAYS);
    c.depthTest = true;
    // depthWrite is still set here, so this covers test and write together: the test's comparison
    // replaces ALWAYS.
    EXPECT_EQ(rasterPipelineDesc(c).depthFunction, varne::RenderComparisonFunction::LESS);
}

TEST(RasterPipelineDesc, BlendingUsesSecondOutputAndCoverageWrap) {
    RasterPipelineCreation c;
    auto d = rasterPipelineDesc(c);
    EXPECT_EQ(d.renderTargetBlend[0].blendEnabled, 0u);
    c.alphaBlend = true;
    d = rasterPipelineDesc(c);
    // Dual-source blending: the factor comes from the alpha of the pixel shader's second output,
    // so the first output's alpha remains free to carry another value.
    EXPECT_EQ(d.renderTargetBlend[0].srcBlend, varne::RenderBlend::SRC1_ALPHA);
    EXPECT_EQ(d.renderTargetBlend[0].dstBlend, varne::RenderBlend::INV_SRC1_ALPHA);
    // Without coverage wrap, the alpha already in the target contributes nothing, even though
    // colour is blending.
    EXPECT_EQ(d.renderTargetBlend[0].dstBlendAlpha, varne::RenderBlend::ZERO);
    c.alphaBlend = false;
    c.coverageWrapAlpha = true;
    d = rasterPipelineDesc(c);
    // Blending has to be on for coverage wrap alone, since the target's alpha takes part. The ONE
    // and ZERO colour factors make colour behave as a plain overwrite.
    EXPECT_EQ(d.renderTargetBlend[0].blendEnabled, 1u);
    EXPECT_EQ(d.renderTargetBlend[0].srcBlend, varne::RenderBlend::ONE);
    EXPECT_EQ(d.renderTargetBlend[0].dstBlend, varne::RenderBlend::ZERO);
    EXPECT_EQ(d.renderTargetBlend[0].dstBlendAlpha, varne::RenderBlend::ONE);
    c.cullFront = true;
    c.noDepthClip = true;
    d = rasterPipelineDesc(c);
    EXPECT_EQ(d.cullMode, varne::RenderCullMode::FRONT);
    EXPECT_FALSE(d.depthClipEnabled);
    EXPECT_EQ(d.inputSlotsCount, 3u);
    EXPECT_EQ(d.renderTargetCount, 1u);
}

TEST(Multisampling, FromSampleCount) {
    auto m = multisamplingFromSampleCount(8, false);
    // With the second argument false, the requested count of 8 is ignored and a single sample
    // results.
    EXPECT_EQ(m.sampleCount, 1u);
    EXPECT_FALSE(m.sampleLocationsEnabled);
    EXPECT_EQ(m.sampleLocations[0].x, 0);
    // A count of 1 leaves custom locations off even when they are allowed.
    m = multisamplingFromSampleCount(1, true);
    EXPECT_EQ(m.sampleCount, 1u);
    EXPECT_FALSE(m.sampleLocationsEnabled);
    m = multisamplingFromSampleCount(4, true);
    EXPECT_EQ(m.sampleCount, 4u);
    EXPECT_TRUE(m.sampleLocationsEnabled);
    // (3,1) eighths from the corner is (-2,-6) sixteenths from the centre.
    EXPECT_EQ(m.sampleLocations[0].x, -2);
    // Eighths are doubled and 8 is subtracted to move the origin to the centre: 3 * 2 - 8 = -2 and
    // 1 * 2 - 8 = -6.
    EXPECT_EQ(m.sampleLocations[0].y, -6);
    m = multisamplingFromSampleCount(8, true);
    EXPECT_EQ(m.sampleLocations[7].x, 6);
    // By the same conversion, (6,-8) is (7,0) eighths from the corner; -8 is the lowest value the
    // conversion gives, for a sample on the pixel's edge.
    EXPECT_EQ(m.sampleLocations[7].y, -8);
    m = multisamplingFromSampleCount(16, true);
    EXPECT_TRUE(m.sampleLocationsEnabled);
    EXPECT_EQ(m.sampleLocations[0].x, 0);
}

TEST(RasterShaderText, ConstantStatements) {
    // The statements list omL and omH before ccL and ccH, unlike the argument order of desc(), so
    // the distinct values 1 to 4 expose any swapped field. The flags value has no U suffix, and
    // the doubled semicolon is part of the exact text.
    const std::string expected =
        "RenderParams getRenderParams() {RenderParams rp;rp.omL = 3U;rp.omH = 4U;rp.ccL = 1U;rp.ccH = 2U;"
        "rp.flags = 0;; return rp; }";
    const RasterShaderText text = RasterShaderText::generate(desc(1, 2, 3, 4, 0));
    EXPECT_NE(text.vertexShader.find(expected), std::string::npos);
    EXPECT_NE(text.pixelShader.find(expected), std::string::npos);
    // The fixed prefix takes 336 characters and two newlines follow it, which puts this function
    // at 338. Editing the prefix moves this offset and the one checked in the flat colour test.
    EXPECT_EQ(text.vertexShader.find(expected), 338u);
    // The largest 32-bit value must print as unsigned decimal, not as -1. The bare statements end
    // in one semicolon, without the function wrapper around them.
    EXPECT_EQ(shaderDescriptionText(desc(0xFFFFFFFFu, 0, 0, 0, 0xFFFFFFFFu)),
              "RenderParams rp;rp.omL = 0U;rp.omH = 0U;rp.ccL = 4294967295U;rp.ccH = 0U;rp.flags = 4294967295;");
}

TEST(RasterShaderText, FlatColourFollowsFlagBit3) {
    const RasterShaderText flat = RasterShaderText::generate(desc(0, 0, 0, 0, 0));
    const RasterShaderText smooth = RasterShaderText::generate(desc(0, 0, 0, 0, 8));
    // With bit 3 set, the vertex shader keeps oFlatColor as a local variable and the pixel shader
    // aliases the smooth colour, so neither stage declares COLOR1.
    EXPECT_NE(smooth.vertexShader.find(") { float4 oFlatColor;"), std::string::npos);
    EXPECT_EQ(smooth.vertexShader.find("COLOR1"), std::string::npos);
    EXPECT_NE(smooth.pixelShader.find("float4 vertexFlatColor = vertexSmoothColor;"), std::string::npos);
    EXPECT_EQ(smooth.pixelShader.find("COLOR1"), std::string::npos);
    // With bit 3 clear, both stages must declare COLOR1 together, as the pixel input is matched to
    // the vertex output by semantic. nointerpolation keeps the value constant across the triangle.
    EXPECT_NE(flat.vertexShader.find(", out float4 oFlatColor : COLOR1) {"), std::string::npos);
    EXPECT_NE(flat.pixelShader.find(", nointerpolation in float4 vertexFlatColor : COLOR1"), std::string::npos);
    EXPECT_EQ(flat.pixelShader.find("vertexFlatColor = vertexSmoothColor"), std::string::npos);
    EXPECT_NE(flat.vertexShader.find("[shader(\"vertex\")]"), std::string::npos);
    EXPECT_NE(flat.pixelShader.find("[shader(\"pixel\")]"), std::string::npos);
    EXPECT_EQ(flat.vertexShader.substr(0, 52), "uint select_uint(bool cond, uint val1, uint val2) {\n");
    EXPECT_EQ(flat.vertexShader.substr(336, 2), "\n\n");
}

TEST(RasterShaderText, OtherFlagBitsChangeOnlyTheFlagsValue) {
    const RasterShaderText a = RasterShaderText::generate(desc(5, 6, 7, 8, 0));
    const RasterShaderText b = RasterShaderText::generate(desc(5, 6, 7, 8, 4));
    std::string an = a.pixelShader, bn = b.pixelShader;
    // The 13 characters are the whole statement, including its one-digit value and semicolon. If
    // it were absent, find would return npos and replace would throw, failing the test instead of
    // comparing unmasked text.
    an.replace(an.find("rp.flags = 0;"), 13, "X");
    bn.replace(bn.find("rp.flags = 4;"), 13, "X");
    EXPECT_EQ(an, bn);
}

TEST(ShaderDescriptionHash, IsXXH3OfTheBytes) {
    const ShaderDescription d = desc(1, 2, 3, 4, 5);
    // The 20 bytes are five 32-bit words hashed as they lie in memory, so reordering, resizing or
    // adding fields changes the hashes.
    EXPECT_EQ(shaderDescriptionHash(d), XXH3_64bits(&d, 20));
    EXPECT_EQ(shaderDescriptionHash(d), shaderDescriptionHash(desc(1, 2, 3, 4, 5)));
    // Only the flags differ, which shows that the last word is part of the hashed range.
    EXPECT_NE(shaderDescriptionHash(d), shaderDescriptionHash(desc(1, 2, 3, 4, 6)));
}
