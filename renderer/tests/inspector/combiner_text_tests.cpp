// The combiner formulas, selector names and blender analysis of the draw-call inspector.
#include <gtest/gtest.h>

#include "qx64/inspector/combiner_text.hpp"

namespace {

using namespace QX64;

TEST(CombinerText, SelectorNames) {
    EXPECT_STREQ(colorCombinerInputName(colorSelectorNameIndex(CombinerSelector::C, 15)), "C_K5");
    EXPECT_STREQ(colorCombinerInputName(colorSelectorNameIndex(CombinerSelector::C, 16)), "C_ZERO");
    EXPECT_STREQ(colorCombinerInputName(colorSelectorNameIndex(CombinerSelector::C, 6)), "C_KEY_SCALE");
    EXPECT_STREQ(colorCombinerInputName(colorSelectorNameIndex(CombinerSelector::A, 7)), "C_NOISE");
    EXPECT_STREQ(colorCombinerInputName(colorSelectorNameIndex(CombinerSelector::A, 6)), "C_ONE");
    EXPECT_STREQ(colorCombinerInputName(colorSelectorNameIndex(CombinerSelector::B, 7)), "C_K4");
    EXPECT_STREQ(colorCombinerInputName(colorSelectorNameIndex(CombinerSelector::D, 7)), "C_ZERO");
    EXPECT_STREQ(colorCombinerInputName(99), "C_UNKNOWN");
    EXPECT_STREQ(alphaCombinerInputName(CombinerSelector::C, 0), "A_LOD_FRACTION");
    EXPECT_STREQ(alphaCombinerInputName(CombinerSelector::A, 6), "A_ONE");
    EXPECT_EQ(textureAddressingName(3), "G_TX_MIRROR | G_TX_CLAMP");
    EXPECT_EQ(textureAddressingName(4), "Unknown (4)");
}

TEST(CombinerText, CycleFormulas) {
    // Cycle 0: colour (TEXEL0 - ZERO) * SHADE + ZERO, alpha (ZERO - ZERO) * ZERO + SHADE.
    const std::uint32_t word0 = (1u << 20) | (4u << 15) | (7u << 12) | (7u << 9);
    const std::uint32_t word1 = (15u << 28) | (7u << 15) | (7u << 12) | (4u << 9);
    EXPECT_EQ(colorCombinerText(word0, word1, 0), "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)");
    EXPECT_EQ(alphaCombinerText(word0, word1, 0), "(A_ZERO(7) - A_ZERO(7)) * A_ZERO(7) + A_SHADE(4)");
    // Cycle 1 reads its own fields: everything 0 here.
    EXPECT_EQ(colorCombinerText(word0, word1, 1), "(C_COMBINED(0) - C_COMBINED(0)) * C_COMBINED(0) + C_COMBINED(0)");
}

std::uint32_t blender(std::uint32_t p0, std::uint32_t a0, std::uint32_t m0, std::uint32_t b0, std::uint32_t p1,
                      std::uint32_t a1, std::uint32_t m1, std::uint32_t b1) {
    return (p0 << 30) | (a0 << 26) | (m0 << 22) | (b0 << 18) | (p1 << 28) | (a1 << 24) | (m1 << 20) | (b1 << 16);
}

TEST(CombinerText, BlenderAnalysis) {
    constexpr std::uint32_t OneCycle = 0u << 20, TwoCycle = 1u << 20, Copy = 2u << 20;
    constexpr std::uint32_t ForceBlender = 1u << 14;
    // One cycle without force blender: one used, none computed, simple.
    BlenderAnalysis one = analyzeBlender(blender(0, 0, 1, 0, 0, 0, 0, 0), OneCycle);
    EXPECT_EQ(one.cyclesUsed, 1);
    EXPECT_EQ(one.cyclesComputed, 0);
    EXPECT_TRUE(one.simpleEmulation);
    EXPECT_EQ(analyzeBlender(0, Copy).cyclesUsed, 0);
    EXPECT_EQ(analyzeBlender(ForceBlender, Copy).cyclesComputed, 0);
    // One computed cycle that reads the framebuffer with a numerator that can overflow.
    BlenderAnalysis blend = analyzeBlender(blender(0, 0, 1, 1, 0, 0, 0, 0) | ForceBlender, OneCycle);
    EXPECT_EQ(blend.cyclesComputed, 1);
    EXPECT_TRUE(blend.cycles[0].usesFramebufferColor);
    EXPECT_TRUE(blend.cycles[0].numeratorCanOverflow);
    EXPECT_FALSE(blend.simpleEmulation);
    // Two computed cycles, both M framebuffer colour, everything else 0: approximation 1.
    BlenderAnalysis approx1 = analyzeBlender(blender(0, 0, 1, 0, 0, 0, 1, 0) | ForceBlender, TwoCycle);
    EXPECT_EQ(approx1.cyclesComputed, 2);
    EXPECT_FALSE(approx1.simpleEmulation);
    EXPECT_EQ(approx1.approximation, 1);
    // Cycle 0's A non-zero (and cycle 1's B 0): approximation 2.
    BlenderAnalysis approx2 = analyzeBlender(blender(0, 2, 1, 0, 0, 0, 1, 0) | ForceBlender, TwoCycle);
    EXPECT_EQ(approx2.approximation, 2);
    // Without force blender two cycles compute one.
    EXPECT_EQ(analyzeBlender(blender(0, 0, 1, 0, 0, 0, 1, 0), TwoCycle).cyclesComputed, 1);
}

}  // namespace
