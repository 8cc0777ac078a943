#pragma once
// Decoded images in 8-bit straight-alpha RGBA, and their encoders and decoders.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvoui::engine {

// Rows top to bottom, 4 bytes per pixel (red, green, blue, alpha), no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}
    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const std::uint8_t* at(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

// Thrown when image bytes cannot be decoded; the message names the reason.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ImageFormat { Unknown, Png, Dds };

// Recognises an encoded image by its first four bytes.
ImageFormat sniff_image_format(std::span<const std::uint8_t> bytes);

// Largest width or height accepted from a file: bigger images are refused before any allocation.
inline constexpr int kMaxImageSide = 16384;

// Memory the PNG decoder holds besides the pixels: two rows of at most 8 bytes a pixel, the row
// pointers of an interlaced image and the inflate state; within this for any size up to
// kMaxImageSide.
inline constexpr std::uint64_t kDecodeWorkingBytes = 1ull << 20;

// Most memory decoding an image of each use may take (the decoded width x height x 4 bytes and
// the decoder's own); a file claiming more is refused from its header, before anything is
// allocated or inflated for it.
// Images and icons of documents, and mods' UI textures: 4096 x 4096.
inline constexpr std::uint64_t kMaxImageBytes = (64ull << 20) + kDecodeWorkingBytes;
// Thumbnails of games and mods, shown at most a few hundred pixels wide: 2048 x 2048.
inline constexpr std::uint64_t kMaxThumbnailBytes = (16ull << 20) + kDecodeWorkingBytes;

// Decodes a PNG or a DDS file (uncompressed 32/24-bit, BC1, BC2, BC3) into RGBA, when it takes
// at most `max_bytes` decoded. Throws ImageError on anything else, on a larger image or on
// damaged data.
Image decode_image(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes = kMaxImageBytes);
Image decode_png(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes = kMaxImageBytes);
Image decode_dds(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes = kMaxImageBytes);

// Largest file read_file_bytes reads (images, icons and fonts named by documents).
inline constexpr std::uint64_t kMaxFileBytes = 256ull << 20;

// Reads a whole file; throws ImageError when it cannot be read or is larger than kMaxFileBytes.
std::vector<std::uint8_t> read_file_bytes(const std::string& path);

// Encodes RGBA as PNG (through stb_image_write).
std::vector<std::uint8_t> encode_png(const Image& image);
// Writes a PNG file; throws ImageError when the file cannot be written.
void write_png(const Image& image, const std::string& path);

} // namespace tarvoui::engine
