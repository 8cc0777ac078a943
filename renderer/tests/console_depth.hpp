#pragma once
// The console's depth rules that tests compute their expected z words from: the RDP's 18-bit
// depth of a screen z, the z-buffer word that holds a depth, and how far apart two words are.

#include <cmath>
#include <cstdint>

namespace consoledepth {

// The 18-bit depth a z-buffer word stands for: a 3-bit exponent and an 11-bit mantissa (the two
// low bits, the depth slope, are left out).
constexpr std::uint32_t depthOfWord(std::uint16_t word) {
    const std::uint32_t e = word >> 13, m = (word >> 2) & 0x7FFu;
    return (m << (e == 7 ? 0 : 6 - e)) - (0x40000u >> e) + 0x40000u;
}

// The z word the RDP stores for an 18-bit depth: the largest word whose depth is not above it.
constexpr std::uint16_t wordOfDepth(std::uint32_t depth) {
    std::uint16_t best = 0;
    for (std::uint32_t w = 0; w < 0x10000; w += 4)
        if (depthOfWord(static_cast<std::uint16_t>(w)) <= depth) best = static_cast<std::uint16_t>(w);
    return best;
}

// The RDP's 18-bit depth of a screen z from the RSP's viewport (0 to 1023 with G_MAXZ 1023): the
// microcode hands the RDP z as s15.16 with the screen z times 32 in its integer part, and the
// RDP's depth is that word shifted down by 13: 256 steps a unit of screen z.
inline std::uint32_t depthOfScreenZ(double screenZ) {
    const double depth = std::floor(screenZ * 256.0);
    return depth <= 0.0 ? 0u : depth >= 262143.0 ? 262143u : static_cast<std::uint32_t>(depth);
}

// How many mantissa steps lie between a z word and the word of a depth (words are ordered as
// their depths, four apart).
constexpr std::uint32_t stepsBetween(std::uint16_t word, std::uint32_t depth) {
    const std::uint32_t a = word >> 2, b = wordOfDepth(depth) >> 2;
    return a > b ? a - b : b - a;
}

}  // namespace consoledepth
