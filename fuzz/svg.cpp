// SVG icons through librsvg: parsing, the intrinsic size, and rasterising at a small size.

#include <cstdint>
#include <span>

#include "tarvoui/engine/svg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvoui::engine;
    try {
        const SvgImage svg = SvgImage::from_bytes(std::span<const std::uint8_t>(data, size));
        (void)svg.intrinsic_width();
        (void)svg.intrinsic_height();
        const Image image = svg.rasterise(24, 16, {200, 100, 50, 255});
        if (!image.empty() && image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
            __builtin_trap();
    } catch (const ImageError&) {
    }
    return 0;
}
