#pragma once
// PNG files decoded to 8-bit RGBA through libpng, within what their use allows: the sides, and
// the whole memory the decode holds at once (the caller's pixel buffer and everything libpng
// allocates, its inflate state included). A file whose header claims more is refused before the
// pixel buffer is asked for; libpng's allocations go through a counter that refuses any past the
// total. Rows are decoded straight into the caller's buffer (16-bit samples keep their high
// byte, grey below 8 bits is scaled to 0..255, palettes and "tRNS" give the alpha), so no copy
// of the image and no 16-bit data is ever held. Chunks with a bad CRC and unknown critical
// chunks (before or after the image data) are refused; ancillary chunks other than "tRNS" are
// skipped unread. The work is set by the image, not by its stream: compressed image data that
// goes on for more than a few bytes past the last row is refused before it is inflated.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tarvo {

struct PngLimits {
    std::uint32_t max_side = 16384;  // width and height each
    std::uint64_t max_bytes = 0;     // the whole decode: pixel buffer and libpng's memory
};

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 0;
    std::uint8_t colour_type = 0;
    bool interlaced = false;
};

// What a decode held: the pixel buffer, libpng's most at one time, and the most of both; and
// how much of the file it read (inflating gives at most 1032 bytes for each byte read, so this
// bounds the decode's work too).
struct PngDecodeStats {
    std::uint64_t buffer_bytes = 0;
    std::uint64_t peak_library_bytes = 0;
    std::uint64_t peak_bytes = 0;
    std::uint64_t bytes_read = 0;
};

// Bytes a width x height image takes as 8-bit RGBA.
inline std::uint64_t rgba8_bytes(std::uint64_t width, std::uint64_t height) { return width * height * 4; }

// Gives the buffer the rows go to (row y at y * stride), `bytes` = stride * height long, once
// the header has been read and checked against the limits: the caller learns the size before it
// allocates, and null refuses the image (an exception thrown here is caught and its message
// returned).
using PngBufferFn = std::function<std::uint8_t*(const PngHeader& header, std::size_t stride, std::size_t bytes)>;

// Decodes into the buffer `buffer` gives, with rows of width * 4 bytes rounded up to a multiple
// of `row_alignment`. An empty string on success, else the reason the file is refused; the
// buffer's contents are then undefined.
std::string decode_png_rgba8(std::span<const std::uint8_t> bytes, const PngLimits& limits, std::size_t row_alignment,
                             const PngBufferFn& buffer, PngDecodeStats* stats = nullptr);

// A PNG decoded to 8-bit RGBA (rows top to bottom, no padding).
struct PngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

std::string decode_png_rgba8(std::span<const std::uint8_t> bytes, const PngLimits& limits, PngImage& out,
                             PngDecodeStats* stats = nullptr);

}  // namespace tarvo
