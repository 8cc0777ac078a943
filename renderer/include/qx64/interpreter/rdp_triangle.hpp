#pragma once
// Decoding of raw RDP triangle commands (ids 0x08..0x0F) into three vertices.

#include <array>
#include <cstddef>
#include <cstdint>

namespace QX64 {

struct RDPTriangleVertex {
    float x = 0, y = 0, z = 0, w = 1;
    float r = 0, g = 0, b = 0, a = 0;
    float s = 0, t = 0;
};

struct RDPTriangle {
    std::array<RDPTriangleVertex, 3> vertices{};
    std::uint8_t tile = 0;
    std::uint8_t levels = 0;
};

// Words of a triangle command of that id: 4, plus 8 shade, 8 texture, 2 depth.
constexpr std::size_t rdpTriangleWords(std::uint32_t id) {
    return 4 + ((id & 4) ? 8 : 0) + ((id & 2) ? 8 : 0) + ((id & 1) ? 2 : 0);
}

// Decodes the command from its 32-bit words (host order, w0 first); `wordCount` 32-bit words
// must hold at least the command's length. False when they do not.
bool decodeRDPTriangle(const std::uint32_t* words, std::size_t wordCount, std::uint32_t otherModeHigh,
                       RDPTriangle& out);

}  // namespace QX64
