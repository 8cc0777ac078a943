#pragma once
// Pack image files made by the tests: a gradient of known texels as PNG, and DDS headers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../textures/png_encode.hpp"

namespace QX64::testing {

// w x h RGBA8 texels, each byte different from its neighbours.
inline std::vector<std::uint8_t> gradient(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return pixels;
}

// The gradient as a PNG file.
inline std::vector<std::uint8_t> png(std::uint32_t w, std::uint32_t h) {
    const auto pixels = gradient(w, h);
    return qx64test::encodePNG(pixels.data(), int(w), int(h));
}

// The 128-byte header of a DDS file of w x h with `mips` levels: block-compressed by `fourCC`,
// or uncompressed RGBA8 when it is null.
inline std::vector<std::uint8_t> ddsHeader(std::uint32_t w, std::uint32_t h, std::uint32_t mips, const char* fourCC) {
    std::vector<std::uint8_t> b(128, 0);
    auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    put(0, 0x20534444);
    put(4, 124);
    put(12, h);
    put(16, w);
    put(28, mips);
    put(76, 32);
    if (fourCC != nullptr) {
        put(80, 4);
        std::memcpy(b.data() + 84, fourCC, 4);
    } else {
        put(80, 0x41);
        put(88, 32);
        put(92, 0xFF);
        put(96, 0xFF00);
        put(100, 0xFF0000);
        put(104, 0xFF000000);
    }
    return b;
}

}  // namespace QX64::testing
