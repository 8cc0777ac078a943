/*
 * Converts single pixels and depth words between packed integer formats and floats, with colour
 * channels scaled to 0..1. The functions keep no state between calls.
 */
#include "qx64/interpreter/pixel_conversions.hpp"

#include <algorithm>
#include <bit>

namespace QX64 {

namespace {

float widen5(std::uint32_t v) {
    // Repeating the top bits in the low ones makes 31 reach 255 exactly: 248 | 7. A plain shift
    // would stop at 248.
    const std::uint32_t v8 = (v << 3) | (v >> 2);
    return static_cast<float>(v8) / 255.0f;
}

std::uint32_t channelByte(float x) {
    // Just below 2: multiplying the fraction by it reaches 1 only for fractions above one half.
    static const float nearlyTwo = std::bit_cast<float>(std::uint32_t(0x3FFFFFFF));
    float v = std::min(x * 255.0f, 255.0f);
    v = std::max(v, 0.0f);
    const auto i = static_cast<std::uint32_t>(v);
    // Rounds to nearest, with an exact half going down: 0.5 * nearlyTwo truncates to 0, while 0.75
    // * nearlyTwo adds 1.
    return i + static_cast<std::uint32_t>((v - static_cast<float>(i)) * nearlyTwo);
}

}  // namespace

Float4Value RGBA5551::toFloat4(std::uint16_t p) {
    return {widen5(p >> 11), widen5((p >> 6) & 31u), widen5((p >> 1) & 31u), (p & 1u) ? 1.0f : 0.0f};
}

std::uint32_t Float4::toRGBA8(const Float4Value& c) {
    return (channelByte(c[0]) << 24) | (channelByte(c[1]) << 16) | (channelByte(c[2]) << 8) | channelByte(c[3]);
}

Float4Value RGBA8::toFloat4(std::uint32_t w) {
    return {static_cast<float>(w >> 24) / 255.0f, static_cast<float>((w >> 16) & 255u) / 255.0f,
            static_cast<float>((w >> 8) & 255u) / 255.0f, static_cast<float>(w & 255u) / 255.0f};
}

float DepthValue::toFloat(std::uint16_t z) {
    const std::uint32_t e = z >> 13;
    const std::uint32_t m = (z >> 2) & 0x7FFu;
    const std::uint32_t shift = (e == 7) ? 0 : 6 - e;
    // The exponent picks a segment start and the mantissa steps within it: e = 1 starts at
    // 0x20000, and e = 7 with m = 2047 gives 0x3F800 + 2047 = 262143, or 1.0.
    const std::uint32_t depth = (m << shift) - (0x40000u >> e) + 0x40000u;
    return static_cast<float>(static_cast<double>(depth) / 262143.0);
}

}  // namespace QX64
