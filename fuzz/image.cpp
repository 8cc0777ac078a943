// Image decoders: PNG and DDS, by sniffing and each directly, within a use's total.

#include <cstdint>
#include <span>

#include "tarvoui/engine/image.hpp"

// Runs the same bytes through three decoders in turn and traps if a returned image breaks the size
// limits; an ImageError only ends that decoder's attempt, and the loop goes on to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvoui::engine;
    const std::span<const std::uint8_t> bytes(data, size);
    for (Image (*decode)(std::span<const std::uint8_t>, std::uint64_t) : {decode_image, decode_png, decode_dds}) {
        try {
            const Image image = decode(bytes, kMaxThumbnailBytes);
            if (image.width > kMaxImageSide || image.height > kMaxImageSide) __builtin_trap();
            if (image.pixels.size() > kMaxThumbnailBytes) __builtin_trap();
            // Pixels are four bytes each with no row padding, so a 2 by 3 image must hold exactly
            // 24.
            if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) __builtin_trap();
        } catch (const ImageError&) {
        }
    }
    return 0;
}
