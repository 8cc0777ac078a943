#pragma once
// Bytes per texel of each varne format, or per 4x4 block for the block-compressed formats: one
// table for the back-ends' copy footprints and the texture packs' DDS files.

#include <array>
#include <cstdint>

namespace varne {

// Indexed by the RenderFormat code 0 .. 74; UNKNOWN (0) has no size.
inline constexpr std::array<uint8_t, 75> RenderFormatBytes = {
    0,
    16, 16, 16, 16,                      // R32G32B32A32
    12, 12, 12, 12,                      // R32G32B32
    8, 8, 8, 8, 8, 8,                    // R16G16B16A16
    8, 8, 8, 8,                          // R32G32
    4, 4, 4, 4, 4,                       // R8G8B8A8
    4,                                   // B8G8R8A8_UNORM
    4, 4, 4, 4, 4, 4,                    // R16G16
    4, 4, 8, 4, 4, 4,                    // R32_TYPELESS, D32_FLOAT, D32_FLOAT_S8_UINT, R32
    2, 2, 2, 2, 2,                       // R8G8
    2, 2, 2, 2, 2, 2, 2,                 // R16, D16_UNORM
    1, 1, 1, 1, 1,                       // R8
    8, 8, 8,                             // BC1
    16, 16, 16,                          // BC2
    16, 16, 16,                          // BC3
    8, 8, 8,                             // BC4
    16, 16, 16,                          // BC5
    16, 16, 16,                          // BC6H
    16, 16, 16,                          // BC7
};

// The size the texture packs' DDS files are checked and copied by: the table, except that the
// typeless BC5, BC6H and BC7 codes count as one byte (the DDS header tables list those three with
// one-texel elements, and a file's element size must agree with this) and that a code outside
// 1 .. 74 gives 1. The back-ends' footprints take the table itself (their true sizes).
constexpr uint32_t RenderFormatSize(uint32_t format) {
    constexpr uint32_t BC5Typeless = 66, BC6HTypeless = 69, BC7Typeless = 72;
    if (format == BC5Typeless || format == BC6HTypeless || format == BC7Typeless) return 1;
    if (format == 0 || format >= RenderFormatBytes.size()) return 1;
    return RenderFormatBytes[format];
}

}  // namespace varne
