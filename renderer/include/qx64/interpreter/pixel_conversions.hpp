#pragma once
// Conversions between the console's pixel and depth encodings and the four-float colours and
// normalised depths the GPU side works with.

#include <array>
#include <cstdint>

namespace QX64 {

using Float4Value = std::array<float, 4>;

struct RGBA5551 {
    // Each 5-bit channel widened to 8 bits by repeating its high bits; alpha is bit 0.
    static Float4Value toFloat4(std::uint16_t pixel);
};

struct Float4 {
    // Clamped to [0, 255] per channel; a fraction rounds up only when above one half.
    // The word is R in the top byte, A in the bottom one.
    static std::uint32_t toRGBA8(const Float4Value& color);
};

struct RGBA8 {
    static Float4Value toFloat4(std::uint32_t word);
};

struct DepthValue {
    // The 3-bit exponent and 11-bit mantissa of a 16-bit depth as an 18-bit depth over
    // [0, 1]; the two slope bits are ignored.
    static float toFloat(std::uint16_t depth);
};

}  // namespace QX64
