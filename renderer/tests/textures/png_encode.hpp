#pragma once
// PNG files for texture tests, encoded in memory.

#include <stb_image_write.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx64test {

// The PNG file of `width` x `height` RGBA8 pixels, rows packed.
inline std::vector<std::uint8_t> encodePNG(const std::uint8_t* rgba, int width, int height) {
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(context);
            o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, width, height, 4, rgba, width * 4);
    return out;
}

// A PNG whose every channel of every pixel is `value`.
inline std::vector<std::uint8_t> plainPNG(int width, int height, std::uint8_t value) {
    const std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4, value);
    return encodePNG(pixels.data(), width, height);
}

}  // namespace qx64test
