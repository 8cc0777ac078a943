#pragma once
// The layout of a PNG file, read and checked before any decoder allocates for it: the
// signature, every chunk's length against the bytes that follow it, the header's size and
// pixel format, and the image data inflated once (into a small scratch buffer) to the exact
// number of bytes the header's size needs. A decoder handed a file that passes never sizes a
// buffer from a claim the file cannot back.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tarvo {

inline constexpr std::array<std::uint8_t, 8> png_signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct PngLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 0;
    std::uint8_t colour_type = 0;
    bool interlaced = false;
    // Bytes the inflated image data holds: every scanline of every pass with its filter byte.
    std::uint64_t image_data_bytes = 0;
};

namespace png_detail {

inline std::uint32_t read_u32_be(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline std::string chunk_name(std::uint32_t type) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((type >> shift) & 0xFF);
        if ((c < 'A' || c > 'Z') && (c < 'a' || c > 'z')) return "0x" + [&] {
            static const char digits[] = "0123456789ABCDEF";
            std::string hex;
            for (int s = 28; s >= 0; s -= 4) hex += digits[(type >> s) & 0xF];
            return hex;
        }();
        name += c;
    }
    return '"' + name + '"';
}

constexpr std::uint32_t chunk_type(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// Samples per pixel of a colour type, or 0 for a type PNG does not define.
inline unsigned samples_per_pixel(std::uint8_t colour_type) {
    switch (colour_type) {
        case 0: return 1;  // grey
        case 2: return 3;  // RGB
        case 3: return 1;  // palette index
        case 4: return 2;  // grey and alpha
        case 6: return 4;  // RGBA
        default: return 0;
    }
}

inline bool depth_allowed(std::uint8_t colour_type, std::uint8_t depth) {
    switch (colour_type) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2: case 4: case 6: return depth == 8 || depth == 16;
        default: return false;
    }
}

// Scanlines of a (pass) image of w x h pixels: a filter byte and the packed samples each.
inline std::uint64_t scanline_bytes(std::uint64_t w, std::uint64_t h, std::uint64_t bits_per_pixel) {
    if (w == 0 || h == 0) return 0;
    return h * (1 + (w * bits_per_pixel + 7) / 8);
}

}  // namespace png_detail

// Reads the layout of `bytes` as a PNG whose sides are at most `max_side`. Returns an empty
// string and fills `out` when the file is sound, else the reason it is refused.
inline std::string read_png_layout(std::span<const std::uint8_t> bytes, std::uint32_t max_side, PngLayout& out) {
    using namespace png_detail;
    if (bytes.size() < png_signature.size() ||
        !std::equal(png_signature.begin(), png_signature.end(), bytes.begin())) {
        return "not a PNG file (no PNG signature)";
    }
    PngLayout layout;
    std::uint64_t inflated = 0;
    bool have_header = false, have_data = false, data_ended = false;

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return "could not start inflating the image data";
    struct InflateEnd {
        z_stream& zs;
        ~InflateEnd() { inflateEnd(&zs); }
    } inflate_end{zs};
    std::array<std::uint8_t, 16384> scratch;
    auto too_long = [&] {
        return "the image data inflates to more than the " + std::to_string(layout.image_data_bytes) + " bytes a " +
               std::to_string(layout.width) + "x" + std::to_string(layout.height) + " image holds";
    };
    // Inflates `n` more bytes of the compressed stream (none: what inflate still holds), counting
    // the output; an empty string while the stream is sound and no longer than the image.
    auto pump = [&](const std::uint8_t* in, std::uint32_t n) -> std::string {
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = n;
        for (;;) {
            zs.next_out = scratch.data();
            zs.avail_out = static_cast<uInt>(scratch.size());
            const int status = inflate(&zs, Z_NO_FLUSH);
            const std::size_t produced = scratch.size() - zs.avail_out;
            inflated += produced;
            if (inflated > layout.image_data_bytes) return too_long();
            if (status == Z_STREAM_END) {
                data_ended = true;
                return {};
            }
            if (status != Z_OK && status != Z_BUF_ERROR) {
                return std::string("the image data is damaged (") + (zs.msg ? zs.msg : "inflate failed") + ")";
            }
            // All input taken and the output not full: inflate holds nothing more for now.
            if (zs.avail_in == 0 && zs.avail_out != 0) return {};
            if (status == Z_BUF_ERROR && produced == 0) return "the image data could not be inflated";
        }
    };

    std::size_t at = png_signature.size();
    for (;;) {
        const std::size_t left = bytes.size() - at;
        if (left < 12) return "the file ends before its \"IEND\" chunk";
        const std::uint32_t length = read_u32_be(bytes.data() + at);
        const std::uint32_t type = read_u32_be(bytes.data() + at + 4);
        if (length > left - 12) {
            return "chunk " + chunk_name(type) + " claims " + std::to_string(length) + " bytes but only " +
                   std::to_string(left - 12) + " follow it";
        }
        const std::uint8_t* data = bytes.data() + at + 8;
        at += 12 + std::size_t{length};

        if (!have_header) {
            if (type != chunk_type("IHDR")) return "the first chunk is " + chunk_name(type) + ", not \"IHDR\"";
            if (length != 13) return "the \"IHDR\" chunk holds " + std::to_string(length) + " bytes, not 13";
            layout.width = read_u32_be(data);
            layout.height = read_u32_be(data + 4);
            layout.bit_depth = data[8];
            layout.colour_type = data[9];
            if (layout.width == 0 || layout.height == 0 || layout.width > max_side || layout.height > max_side) {
                return "image size " + std::to_string(layout.width) + "x" + std::to_string(layout.height) +
                       " is out of range (1 to " + std::to_string(max_side) + " a side)";
            }
            if (!depth_allowed(layout.colour_type, layout.bit_depth)) {
                return "colour type " + std::to_string(layout.colour_type) + " with " +
                       std::to_string(layout.bit_depth) + "-bit samples is no PNG pixel format";
            }
            if (data[10] != 0 || data[11] != 0) return "unknown compression or filter method";
            if (data[12] > 1) return "unknown interlace method " + std::to_string(data[12]);
            layout.interlaced = data[12] == 1;
            const std::uint64_t bpp = std::uint64_t{samples_per_pixel(layout.colour_type)} * layout.bit_depth;
            if (!layout.interlaced) {
                layout.image_data_bytes = scanline_bytes(layout.width, layout.height, bpp);
            } else {
                // The seven passes of Adam7: first column and row, column and row steps.
                static constexpr std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
                for (const auto& p : passes) {
                    const std::uint64_t w = layout.width > p[0] ? (layout.width - p[0] + p[2] - 1) / p[2] : 0;
                    const std::uint64_t h = layout.height > p[1] ? (layout.height - p[1] + p[3] - 1) / p[3] : 0;
                    layout.image_data_bytes += scanline_bytes(w, h, bpp);
                }
            }
            have_header = true;
            continue;
        }
        if (type == chunk_type("IHDR")) return "a second \"IHDR\" chunk";
        if (type == chunk_type("IEND")) break;
        // Data after the end of the compressed stream is never read by a decoder either.
        if (type != chunk_type("IDAT") || data_ended) continue;
        have_data = true;
        if (std::string error = pump(data, length); !error.empty()) return error;
    }
    if (!have_data) return "no \"IDAT\" chunk";
    if (!data_ended) {
        if (std::string error = pump(nullptr, 0); !error.empty()) return error;
        if (!data_ended) return "the image data ends before its compressed stream does";
    }
    if (inflated < layout.image_data_bytes) {
        return "the image data inflates to " + std::to_string(inflated) + " bytes, short of the " +
               std::to_string(layout.image_data_bytes) + " a " + std::to_string(layout.width) + "x" +
               std::to_string(layout.height) + " image needs";
    }
    out = layout;
    return {};
}

}  // namespace tarvo
