// The debugger's labels, names and highlight colours, and where a click lands in the framebuffer.
#include <gtest/gtest.h>

#include "qx64/inspector/debugger_labels.hpp"

namespace {

using namespace QX64;

TEST(DebuggerLabels, NodeLabelsAndNames) {
    EXPECT_EQ(framebufferPairLabel(3), "Framebuffers #3");
    EXPECT_EQ(projectionLabel(1, 0), "Perspective #0");
    EXPECT_EQ(projectionLabel(3, 2), "Rectangle #2");
    EXPECT_EQ(projectionLabel(9, 1), "Unknown #1");
    EXPECT_EQ(drawCallLabel(12), "Call #12");
    EXPECT_EQ(imageFormatName(0), "G_IM_FMT_RGBA");
    EXPECT_EQ(imageFormatName(1), "Unknown (1)");  // YUV has no name here
    EXPECT_EQ(imageFormatName(4), "G_IM_FMT_I");
    EXPECT_EQ(pixelSizeName(2), "G_IM_SIZ_16b");
    EXPECT_EQ(pixelSizeName(7), "Unknown (7)");
    EXPECT_STREQ(flushReasonText(5), "All display lists were processed.");
    EXPECT_STREQ(flushReasonText(0), "No valid reason provided.");
    EXPECT_STREQ(flushReasonText(6), "No valid reason provided.");
}

TEST(DebuggerLabels, HighlightColours) {
    EXPECT_EQ(HighlightColors::hovered, 0x80FF00FFu);
    // Native samplers: no tiles, all, some, none.
    EXPECT_EQ(nativeSamplerColor(0, 0), HighlightColors::noTiles);
    EXPECT_EQ(nativeSamplerColor(2, 2), HighlightColors::allNativeSamplers);
    EXPECT_EQ(nativeSamplerColor(2, 1), HighlightColors::someNativeSamplers);
    EXPECT_EQ(nativeSamplerColor(2, 0), HighlightColors::noNativeSampler);
    // A group keeps its colour whatever the draw call; an unnamed group takes it from the draw
    // call's first world transform.
    EXPECT_EQ(transformGroupColor(0, 5), HighlightColors::groupZero);
    EXPECT_EQ(transformGroupColor(42, 1), transformGroupColor(42, 9));
    EXPECT_NE(transformGroupColor(42, 1), transformGroupColor(43, 1));
    EXPECT_EQ(transformGroupColor(0xFFFFFFFFu, 7), transformGroupColor(0xFFFFFFFFu, 7));
    EXPECT_NE(transformGroupColor(0xFFFFFFFFu, 7), transformGroupColor(0xFFFFFFFFu, 8));
    // Named groups are reddish (no blue), unnamed ones bluish (no red).
    EXPECT_EQ((transformGroupColor(42, 0) >> 16) & 0xFF, 0u);
    EXPECT_EQ(transformGroupColor(0xFFFFFFFFu, 3) & 0xFF, 0u);
    std::uint32_t state = 0;
    EXPECT_FLOAT_EQ(nextRandom(state), float(1013904223u & 0xFFFFFF) / 16777216.0f);
}

TEST(DebuggerLabels, APickLandsInFramebufferPixels) {
    // A 640x480 picture at (0, 0) over a 320x240 framebuffer: centre to centre, corner to corner.
    auto centre = pickPosition(320, 240, 0, 0, 640, 480, 1.0f, 320, 240);
    EXPECT_FLOAT_EQ(centre[0], 160.0f);
    EXPECT_FLOAT_EQ(centre[1], 120.0f);
    auto corner = pickPosition(640, 480, 0, 0, 640, 480, 1.0f, 320, 240);
    EXPECT_FLOAT_EQ(corner[0], 320.0f);
    EXPECT_FLOAT_EQ(corner[1], 240.0f);
    // A picture rendered twice as wide as tall maps its horizontal offsets doubled.
    auto wide = pickPosition(480, 240, 0, 0, 640, 480, 2.0f, 320, 240);
    EXPECT_FLOAT_EQ(wide[0], 160.0f + 160.0f);
    // An empty picture gives the centre instead of dividing by zero.
    auto empty = pickPosition(10, 10, 0, 0, 0, 0, 1.0f, 320, 240);
    EXPECT_FLOAT_EQ(empty[0], 160.0f);
}

}  // namespace
