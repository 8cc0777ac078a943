#pragma once
// Bytes per texel of a varne format, or per 4x4 block for the block-compressed formats.

#include <cstdint>

namespace varne {

constexpr uint32_t RenderFormatSize(uint32_t format) {
    if (format >= 1 && format <= 4) return 16;
    if (format >= 5 && format <= 8) return 12;
    if (format >= 9 && format <= 18) return 8;
    if (format >= 19 && format <= 32) return 4;
    if (format == 33) return 8;
    if (format >= 34 && format <= 36) return 4;
    if (format >= 37 && format <= 48) return 2;
    if (format >= 49 && format <= 53) return 1;
    if (format >= 54 && format <= 56) return 8;
    if (format >= 57 && format <= 62) return 16;
    if (format >= 63 && format <= 65) return 8;
    if (format == 66 || format == 69 || format == 72) return 1;
    if (format >= 67 && format <= 74) return 16;
    return 1;
}

}  // namespace varne
