/*
 * Checks the conversions between packed console pixels and float colours or depth on values worked
 * out by hand. The cases sit where rounding, clamping or bit layout could go wrong.
 */
#include <gtest/gtest.h>

#include "qx64/interpreter/pixel_conversions.hpp"

namespace {

using QX64::Float4Value;

struct PixelCase {
    std::uint16_t pixel;
    Float4Value expected;
};

TEST(PixelConversions, Rgba5551WidensEachChannelAndTakesAlphaFromBitZero) {
    // Green occupies bits 6 to 10, so 0x0400 is green 16 of 31; a bare shift to eight bits would
    // give 0x80 and leave full white short of 1.0.
    const PixelCase cases[] = {
        {0xFFFF, {1, 1, 1, 1}},
        {0x0001, {0, 0, 0, 1}},
        {0xF800, {1, 0, 0, 0}},
        // Green 0b10000 widens to 0x84.
        {0x0400, {0, 0x84 / 255.0f, 0, 0}},
    };
    for (const PixelCase& c : cases) {
        const Float4Value got = QX64::RGBA5551::toFloat4(c.pixel);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << std::hex << c.pixel << " channel " << i;
    }
}

TEST(PixelConversions, Float4ToRgba8RoundsExactHalvesDownAndClamps) {
    // 0.5 x 255 = 127.5, which goes down to 127.
    EXPECT_EQ(QX64::Float4::toRGBA8({0.5f, 0.5f, 0.5f, 0.5f}), 0x7F7F7F7Fu);
    EXPECT_EQ(QX64::Float4::toRGBA8({2.0f, -1.0f, 0.0f, 1.0f}), 0xFF0000FFu);
    // 0.6 x 255 = 153: an exact byte stays; 0.502 x 255 = 128.01 truncates; 0.503 x 255 = 128.27.
    EXPECT_EQ(QX64::Float4::toRGBA8({0.6f, 128.7f / 255.0f, 0.0f, 0.0f}) >> 16, 0x9981u);
}

TEST(PixelConversions, Rgba8RoundTripsThroughFloat4) {
    for (std::uint32_t word : {0x00000000u, 0xFFFFFFFFu, 0x12345678u, 0x80FF017Fu}) {
        EXPECT_EQ(QX64::Float4::toRGBA8(QX64::RGBA8::toFloat4(word)), word) << std::hex << word;
    }
    // A round trip would also pass with channels swapped both ways, so this fixes red as the top
    // byte.
    const Float4Value c = QX64::RGBA8::toFloat4(0xFF008000u);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
    EXPECT_FLOAT_EQ(c[2], 128 / 255.0f);
    EXPECT_FLOAT_EQ(c[3], 0.0f);
}

TEST(PixelConversions, DepthValueDecodesExponentAndMantissa) {
    EXPECT_FLOAT_EQ(QX64::DepthValue::toFloat(0x0000), 0.0f);
    // The top three bits are the exponent and the next eleven the mantissa.
    EXPECT_FLOAT_EQ(QX64::DepthValue::toFloat(0xFFFC), 1.0f);
    // The slope bits do not count.
    EXPECT_FLOAT_EQ(QX64::DepthValue::toFloat(0xFFFF), 1.0f);
    // Exponent 0: the mantissa is scaled by 64.
    EXPECT_FLOAT_EQ(QX64::DepthValue::toFloat(0x0004), 64.0f / 262143.0f);
    // Exponent 1, mantissa 0: 0x40000 - 0x20000.
    EXPECT_FLOAT_EQ(QX64::DepthValue::toFloat(0x2000), 131072.0f / 262143.0f);
}

}  // namespace
