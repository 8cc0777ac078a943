#pragma once
// The layout of a PNG file, read and checked before anything is allocated for it: the
// signature, every chunk's length against the bytes that follow it, the header's size and
// pixel format, the total the image takes as 8-bit RGBA against what its use allows, and the
// image data inflated (into a small scratch buffer, or into the buffer decode_png_rgba8 then
// decodes from) to the exact number of bytes the header's size needs. Nothing is sized from a
// claim the file cannot back, and the data is inflated only once.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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
    std::vector<std::uint8_t> palette;       // "PLTE": red, green, blue per entry
    std::vector<std::uint8_t> transparency;  // "tRNS" as stored
};

// Bytes a width x height image takes as 8-bit RGBA.
inline std::uint64_t rgba8_bytes(std::uint64_t width, std::uint64_t height) { return width * height * 4; }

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

// The seven passes of Adam7: first column and row, column and row steps.
inline constexpr std::uint32_t adam7_passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Scanlines of a (pass) image of w x h pixels: a filter byte and the packed samples each.
inline std::uint64_t scanline_bytes(std::uint64_t w, std::uint64_t h, std::uint64_t bits_per_pixel) {
    if (w == 0 || h == 0) return 0;
    return h * (1 + (w * bits_per_pixel + 7) / 8);
}

}  // namespace png_detail

// Reads the layout of `bytes` as a PNG whose sides are at most `max_side` and which takes at
// most `max_rgba_bytes` as 8-bit RGBA (a larger claim is refused from the header, before any
// data is inflated). Returns an empty string and fills `out` when the file is sound, else the
// reason it is refused. With `image_data`, the inflated data is kept there (grown as it
// arrives, never past what the header needs).
inline std::string read_png_layout(std::span<const std::uint8_t> bytes, std::uint32_t max_side,
                                   std::uint64_t max_rgba_bytes, PngLayout& out,
                                   std::vector<std::uint8_t>* image_data = nullptr) {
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
            std::uint8_t* dest = scratch.data();
            std::size_t room = scratch.size();
            if (image_data != nullptr && inflated < layout.image_data_bytes) {
                // Kept data goes straight into its buffer; only what overflows it lands in scratch.
                if (inflated == image_data->size()) {
                    image_data->resize(static_cast<std::size_t>(std::min<std::uint64_t>(
                        layout.image_data_bytes, std::max<std::uint64_t>(image_data->size() * 2, 65536))));
                }
                dest = image_data->data() + inflated;
                room = std::min<std::size_t>(image_data->size() - static_cast<std::size_t>(inflated), 1u << 30);
            }
            zs.next_out = dest;
            zs.avail_out = static_cast<uInt>(room);
            const int status = inflate(&zs, Z_NO_FLUSH);
            const std::size_t produced = room - zs.avail_out;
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
            if (rgba8_bytes(layout.width, layout.height) > max_rgba_bytes) {
                return "image size " + std::to_string(layout.width) + "x" + std::to_string(layout.height) + " takes " +
                       std::to_string(rgba8_bytes(layout.width, layout.height)) + " bytes, more than the " +
                       std::to_string(max_rgba_bytes) + " allowed here";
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
                for (const auto& p : adam7_passes) {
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
        if (type == chunk_type("PLTE")) {
            if (have_data || !layout.palette.empty() || length % 3 != 0 || length == 0 || length > 3 * 256) {
                return "a misplaced or malformed \"PLTE\" chunk";
            }
            layout.palette.assign(data, data + length);
            continue;
        }
        if (type == chunk_type("tRNS")) {
            const bool fits = layout.colour_type == 3   ? length <= layout.palette.size() / 3
                              : layout.colour_type == 0 ? length == 2
                              : layout.colour_type == 2 ? length == 6
                                                        : true;  // with an alpha channel of its own: ignored
            if (have_data || !fits) return "a misplaced or malformed \"tRNS\" chunk";
            if (layout.colour_type == 0 || layout.colour_type == 2 || layout.colour_type == 3) {
                layout.transparency.assign(data, data + length);
            }
            continue;
        }
        // Data after the end of the compressed stream is never read by a decoder either.
        if (type != chunk_type("IDAT") || data_ended) continue;
        have_data = true;
        if (std::string error = pump(data, length); !error.empty()) return error;
    }
    if (!have_data) return "no \"IDAT\" chunk";
    if (layout.colour_type == 3 && layout.palette.empty()) return "a palette image without a \"PLTE\" chunk";
    if (!data_ended) {
        if (std::string error = pump(nullptr, 0); !error.empty()) return error;
        if (!data_ended) return "the image data ends before its compressed stream does";
    }
    if (inflated < layout.image_data_bytes) {
        return "the image data inflates to " + std::to_string(inflated) + " bytes, short of the " +
               std::to_string(layout.image_data_bytes) + " a " + std::to_string(layout.width) + "x" +
               std::to_string(layout.height) + " image needs";
    }
    if (image_data != nullptr) image_data->resize(static_cast<std::size_t>(layout.image_data_bytes));
    out = std::move(layout);
    return {};
}

namespace png_detail {

// Undoes the filters of one (pass) image's scanlines in place; false on an unknown filter type.
inline bool unfilter(std::uint8_t* data, std::uint64_t rows, std::uint64_t row_bytes, unsigned pixel_bytes) {
    const std::uint8_t* prior = nullptr;
    for (std::uint64_t y = 0; y < rows; ++y) {
        std::uint8_t* row = data + y * (row_bytes + 1);
        const std::uint8_t filter = row[0];
        std::uint8_t* px = row + 1;
        for (std::uint64_t i = 0; i < row_bytes; ++i) {
            const unsigned a = i >= pixel_bytes ? px[i - pixel_bytes] : 0;
            const unsigned b = prior ? prior[i] : 0;
            const unsigned c = prior && i >= pixel_bytes ? prior[i - pixel_bytes] : 0;
            unsigned add = 0;
            switch (filter) {
                case 0: break;
                case 1: add = a; break;
                case 2: add = b; break;
                case 3: add = (a + b) / 2; break;
                case 4: {
                    const int p = int(a) + int(b) - int(c);
                    const int pa = p > int(a) ? p - int(a) : int(a) - p;
                    const int pb = p > int(b) ? p - int(b) : int(b) - p;
                    const int pc = p > int(c) ? p - int(c) : int(c) - p;
                    add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default: return false;
            }
            px[i] = static_cast<std::uint8_t>(px[i] + add);
        }
        prior = px;
    }
    return true;
}

// Sample `index` of an unfiltered row at `depth` bits: the raw value (16-bit samples whole).
inline unsigned sample_at(const std::uint8_t* row, std::uint64_t index, unsigned depth) {
    if (depth == 16) return (unsigned{row[index * 2]} << 8) | row[index * 2 + 1];
    if (depth == 8) return row[index];
    const std::uint64_t bit = index * depth;
    return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

}  // namespace png_detail

// A PNG decoded to 8-bit RGBA (rows top to bottom, no padding).
struct PngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes `bytes` as read_png_layout allows them, inflating the data once: 16-bit samples keep
// their high byte, smaller grey samples are scaled to 0..255, palettes and "tRNS" give the alpha.
// An empty string and `out` filled, else the reason the file is refused.
inline std::string decode_png_rgba8(std::span<const std::uint8_t> bytes, std::uint32_t max_side,
                                    std::uint64_t max_rgba_bytes, PngImage& out) {
    using namespace png_detail;
    PngLayout layout;
    std::vector<std::uint8_t> data;
    if (std::string error = read_png_layout(bytes, max_side, max_rgba_bytes, layout, &data); !error.empty()) {
        return error;
    }
    const unsigned samples = samples_per_pixel(layout.colour_type);
    const unsigned depth = layout.bit_depth;
    const unsigned pixel_bytes = std::max(1u, samples * depth / 8);
    const unsigned max_value = (1u << depth) - 1;
    const std::vector<std::uint8_t>& trns = layout.transparency;
    auto trns_value = [&](unsigned i) { return (unsigned{trns[2 * i]} << 8) | trns[2 * i + 1]; };
    auto to8 = [&](unsigned v) -> std::uint8_t {
        return static_cast<std::uint8_t>(depth == 16 ? v >> 8 : depth == 8 ? v : v * 255 / max_value);
    };
    PngImage image;
    image.width = layout.width;
    image.height = layout.height;
    image.rgba.resize(static_cast<std::size_t>(rgba8_bytes(layout.width, layout.height)));

    // One pass: w x h pixels placed at (x0 + x * dx, y0 + y * dy).
    std::uint64_t at = 0;
    auto pass = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t dx, std::uint32_t dy) -> bool {
        const std::uint64_t w = layout.width > x0 ? (layout.width - x0 + dx - 1) / dx : 0;
        const std::uint64_t h = layout.height > y0 ? (layout.height - y0 + dy - 1) / dy : 0;
        if (w == 0 || h == 0) return true;
        const std::uint64_t row_bytes = (w * samples * depth + 7) / 8;
        std::uint8_t* pass_data = data.data() + at;
        at += h * (row_bytes + 1);
        if (!unfilter(pass_data, h, row_bytes, pixel_bytes)) return false;
        for (std::uint64_t y = 0; y < h; ++y) {
            const std::uint8_t* row = pass_data + y * (row_bytes + 1) + 1;
            for (std::uint64_t x = 0; x < w; ++x) {
                std::uint8_t* o = image.rgba.data() + ((y0 + y * dy) * layout.width + x0 + x * dx) * 4;
                const std::uint64_t s = x * samples;
                switch (layout.colour_type) {
                    case 0: {
                        const unsigned g = sample_at(row, s, depth);
                        o[0] = o[1] = o[2] = to8(g);
                        o[3] = !trns.empty() && g == trns_value(0) ? 0 : 255;
                        break;
                    }
                    case 2: {
                        const unsigned r = sample_at(row, s, depth), g = sample_at(row, s + 1, depth),
                                       b = sample_at(row, s + 2, depth);
                        o[0] = to8(r);
                        o[1] = to8(g);
                        o[2] = to8(b);
                        o[3] = !trns.empty() && r == trns_value(0) && g == trns_value(1) && b == trns_value(2) ? 0 : 255;
                        break;
                    }
                    case 3: {
                        const unsigned i = sample_at(row, s, depth);
                        // An index past the palette shows as opaque black.
                        const bool known = i < layout.palette.size() / 3;
                        o[0] = known ? layout.palette[3 * i] : 0;
                        o[1] = known ? layout.palette[3 * i + 1] : 0;
                        o[2] = known ? layout.palette[3 * i + 2] : 0;
                        o[3] = i < trns.size() ? trns[i] : 255;
                        break;
                    }
                    case 4:
                        o[0] = o[1] = o[2] = to8(sample_at(row, s, depth));
                        o[3] = to8(sample_at(row, s + 1, depth));
                        break;
                    default:  // 6
                        for (unsigned k = 0; k < 4; ++k) o[k] = to8(sample_at(row, s + k, depth));
                        break;
                }
            }
        }
        return true;
    };
    bool ok = true;
    if (!layout.interlaced) {
        ok = pass(0, 0, 1, 1);
    } else {
        for (const auto& p : adam7_passes) ok = ok && pass(p[0], p[1], p[2], p[3]);
    }
    if (!ok) return "a scanline has an unknown filter type";
    out = std::move(image);
    return {};
}

}  // namespace tarvo
