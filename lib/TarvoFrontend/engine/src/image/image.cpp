/*
 * Turns PNG and DDS bytes into 8-bit RGBA images and encodes such images as PNG. decode_image
 * picks the decoder from the first four bytes; decode_dds then reads the header and hands the rest
 * to decode_blocks for compressed 4x4 blocks or to decode_masked for plain pixels. Both decoders
 * take max_bytes as a limit on the decoded size, and failures detected here are thrown as
 * ImageError. File access is kept apart from decoding: read_file_bytes returns raw bytes for a
 * caller to pass on.
 */
#include "tarvoui/engine/image.hpp"

#include "tarvo/png_decode.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace tarvoui::engine {

namespace {

// Reads little-endian whatever the host order. It does no bounds check: the caller must have made
// sure that off + 4 lies within the span.
std::uint32_t read_u32(std::span<const std::uint8_t> b, std::size_t off) {
    return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
           (static_cast<std::uint32_t>(b[off + 2]) << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
}

// Puts the first character in the lowest byte, so the result compares directly with a code fetched
// by read_u32. The casts through uint8_t keep a negative char from spreading its sign bits.
constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}

// long long holds a full unsigned 32-bit header value, so 4294967295 is compared as that number
// and not as -1.
void check_dimensions(long long w, long long h, const char* what) {
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
        throw ImageError(std::string(what) + ": image size " + std::to_string(w) + "x" + std::to_string(h) +
                         " is out of range");
    }
}

// Expands a 5:6:5 colour to 8-bit channels.
void unpack_565(std::uint16_t c, int out[3]) {
    int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // Copying the top bits into the freed low bits makes the range reach both ends: 31 becomes 248
    // | 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
    out[0] = (r << 3) | (r >> 2);
    out[1] = (g << 2) | (g >> 4);
    out[2] = (b << 3) | (b >> 2);
}

// Decodes the colour half of a BC1/BC2/BC3 block into 16 RGBA texels.
void decode_colour_block(const std::uint8_t* blk, bool allow_punch_through, std::uint8_t out[16][4]) {
    std::uint16_t c0 = static_cast<std::uint16_t>(blk[0] | (blk[1] << 8));
    std::uint16_t c1 = static_cast<std::uint16_t>(blk[2] | (blk[3] << 8));
    int p[4][4];
    unpack_565(c0, p[0]);
    unpack_565(c1, p[1]);
    p[0][3] = p[1][3] = 255;
    // The order of the two stored colours selects the palette. BC2 and BC3 pass false because
    // their alpha is stored separately, so they get four opaque colours whatever the order.
    if (c0 > c1 || !allow_punch_through) {
        for (int i = 0; i < 3; ++i) {
            // The two extra colours sit a third of the way from each end: channels 255 and 0 give
            // 170 and 85.
            p[2][i] = (2 * p[0][i] + p[1][i]) / 3;
            p[3][i] = (p[0][i] + 2 * p[1][i]) / 3;
        }
        p[2][3] = p[3][3] = 255;
    } else {
        for (int i = 0; i < 3; ++i) {
            p[2][i] = (p[0][i] + p[1][i]) / 2;
            p[3][i] = 0;
        }
        p[2][3] = 255;
        // In this mode index 3 is transparent black, which leaves only one blended colour.
        p[3][3] = 0;
    }
    std::uint32_t idx = static_cast<std::uint32_t>(blk[4]) | (static_cast<std::uint32_t>(blk[5]) << 8) |
                        (static_cast<std::uint32_t>(blk[6]) << 16) | (static_cast<std::uint32_t>(blk[7]) << 24);
    for (int t = 0; t < 16; ++t) {
        // Two bits per texel, row by row from the lowest bit: texel 5, the second in the second
        // row, uses bits 10 and 11.
        int s = (idx >> (2 * t)) & 3;
        for (int i = 0; i < 4; ++i) out[t][i] = static_cast<std::uint8_t>(p[s][i]);
    }
}

// Fills only the alpha byte of each texel, so it must run after decode_colour_block, which writes
// all four bytes and would overwrite it.
void decode_bc3_alpha(const std::uint8_t* blk, std::uint8_t out[16][4]) {
    int a[8];
    a[0] = blk[0];
    a[1] = blk[1];
    if (a[0] > a[1]) {
        // Six steps between the ends: 255 and 0 give a[2] = 1530 / 7 = 218 down to a[7] = 255 / 7
        // = 36.
        for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
    } else {
        // Only four steps here, as the last two entries are fixed at 0 and 255: ends 0 and 255
        // give 51, 102, 153 and 204.
        for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    std::uint64_t bits = 0;
    // Sixteen 3-bit indices fill 48 bits and may straddle bytes (texel 2 uses bits 6 to 8), so
    // they are gathered into one integer first.
    for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(blk[2 + i]) << (8 * i);
    for (int t = 0; t < 16; ++t) out[t][3] = static_cast<std::uint8_t>(a[(bits >> (3 * t)) & 7]);
}

enum class BlockKind { Bc1, Bc2, Bc3 };

Image decode_blocks(std::span<const std::uint8_t> data, int w, int h, BlockKind kind) {
    // Rounds up, since a partly covered block is still stored whole: a width of 5 takes 2 blocks.
    const int bw = (w + 3) / 4, bh = (h + 3) / 4;
    const std::size_t block_bytes = kind == BlockKind::Bc1 ? 8 : 16;
    // The cast comes first so that the product is computed in size_t and not in int. Data beyond
    // this amount is ignored.
    const std::size_t needed = static_cast<std::size_t>(bw) * bh * block_bytes;
    if (data.size() < needed) throw ImageError("DDS: block data is truncated");
    Image img(w, h);
    std::uint8_t texels[16][4];
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const std::uint8_t* blk = data.data() + (static_cast<std::size_t>(by) * bw + bx) * block_bytes;
            switch (kind) {
            case BlockKind::Bc1: decode_colour_block(blk, true, texels); break;
            case BlockKind::Bc2:
                // In the 16-byte kinds the first 8 bytes carry alpha and the last 8 carry colour.
                decode_colour_block(blk + 8, false, texels);
                for (int t = 0; t < 16; ++t) {
                    // Even texels take the low nibble, odd ones the high nibble. Multiplying by 17
                    // maps 0..15 onto 0..255 exactly.
                    int nib = (blk[t / 2] >> ((t & 1) * 4)) & 15;
                    texels[t][3] = static_cast<std::uint8_t>(nib * 17);
                }
                break;
            case BlockKind::Bc3:
                decode_colour_block(blk + 8, false, texels);
                decode_bc3_alpha(blk, texels);
                break;
            }
            for (int t = 0; t < 16; ++t) {
                int x = bx * 4 + (t & 3), y = by * 4 + (t >> 2);
                // Blocks on the right and bottom edges may reach past the image. At width 5 the
                // second block supplies x = 4, and its columns 5 to 7 are dropped.
                if (x < w && y < h) std::memcpy(img.at(x, y), texels[t], 4);
            }
        }
    }
    return img;
}

// Extracts one channel described by a bit mask and scales it to 8 bits.
std::uint8_t mask_channel(std::uint32_t px, std::uint32_t mask, std::uint8_t if_none) {
    // This return also protects the code below: with a zero mask the loop would find no set bit to
    // stop at, and the division would be by zero.
    if (mask == 0) return if_none;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    std::uint32_t m = mask >> shift;
    std::uint32_t v = (px >> shift) & m;
    // Adding m / 2 rounds to nearest: a 5-bit value of 16 gives (4080 + 15) / 31 = 132.
    return static_cast<std::uint8_t>((v * 255 + m / 2) / m);
}

Image decode_masked(std::span<const std::uint8_t> data, int w, int h, int bits, std::uint32_t rm,
                    std::uint32_t gm, std::uint32_t bm, std::uint32_t am, bool luminance) {
    // Limits a pixel to one to four whole bytes, which is what px can hold below.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        throw ImageError("DDS: unsupported bit count " + std::to_string(bits));
    }
    const std::size_t bpp = static_cast<std::size_t>(bits) / 8;
    const std::size_t needed = static_cast<std::size_t>(w) * h * bpp;
    if (data.size() < needed) throw ImageError("DDS: pixel data is truncated");
    Image img(w, h);
    const std::uint8_t* p = data.data();
    for (int y = 0; y < h; ++y) {
        // p runs on from one row to the next, so rows are taken as tightly packed.
        for (int x = 0; x < w; ++x, p += bpp) {
            std::uint32_t px = 0;
            for (std::size_t i = 0; i < bpp; ++i) px |= static_cast<std::uint32_t>(p[i]) << (8 * i);
            std::uint8_t* o = img.at(x, y);
            if (luminance) {
                // Grey images describe their single channel with the red mask; the green and blue
                // masks are not used.
                o[0] = o[1] = o[2] = mask_channel(px, rm, 0);
            } else {
                o[0] = mask_channel(px, rm, 0);
                o[1] = mask_channel(px, gm, 0);
                o[2] = mask_channel(px, bm, 0);
            }
            // Without an alpha mask the pixel becomes opaque.
            o[3] = mask_channel(px, am, 255);
        }
    }
    return img;
}

} // namespace

// Looks at no more than four bytes, so a match says nothing about the rest of the data. Shorter
// input is Unknown.
ImageFormat sniff_image_format(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return ImageFormat::Unknown;
    if (bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47) return ImageFormat::Png;
    if (bytes[0] == 'D' && bytes[1] == 'D' && bytes[2] == 'S' && bytes[3] == ' ') return ImageFormat::Dds;
    return ImageFormat::Unknown;
}

Image decode_png(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    // The header is checked against the total before the pixels are allocated, and the rows are
    // decoded straight into them: the total bounds the whole decode.
    Image img;
    // The decoder gets a pointer into img.pixels, so nothing may resize that vector until the
    // decode has ended.
    const tarvo::PngBufferFn buffer = [&](const tarvo::PngHeader& header, std::size_t, std::size_t size) {
        img.width = static_cast<int>(header.width);
        img.height = static_cast<int>(header.height);
        img.pixels.resize(size);
        return img.pixels.data();
    };
    // The decoder reports failure as a non-empty string; the throw then discards the partly filled
    // image.
    if (const std::string error = tarvo::decode_png_rgba8(bytes, {kMaxImageSide, max_bytes}, 1, buffer);
        !error.empty()) {
        throw ImageError("PNG: " + error);
    }
    return img;
}

Image decode_dds(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    // 128 is the 4-byte magic plus the 124-byte header. This check covers every fixed offset read
    // below, the last being the alpha mask at 104.
    if (bytes.size() < 128) throw ImageError("DDS: header is truncated");
    if (sniff_image_format(bytes) != ImageFormat::Dds) throw ImageError("DDS: bad magic");
    if (read_u32(bytes, 4) != 124 || read_u32(bytes, 76) != 32) throw ImageError("DDS: bad header size");
    // The header stores height before width.
    const long long h = read_u32(bytes, 12), w = read_u32(bytes, 16);
    check_dimensions(w, h, "DDS");
    // The limit applies to the decoded size, because compressed input grows: an 8-byte BC1 block
    // becomes 64 bytes of RGBA.
    if (tarvo::rgba8_bytes(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)) > max_bytes) {
        throw ImageError("DDS: image size " + std::to_string(w) + "x" + std::to_string(h) + " takes more than the " +
                         std::to_string(max_bytes) + " bytes allowed here");
    }
    const std::uint32_t pf_flags = read_u32(bytes, 80);
    const std::uint32_t cc = read_u32(bytes, 84);
    std::size_t offset = 128;
    const int wi = static_cast<int>(w), hi = static_cast<int>(h);

    constexpr std::uint32_t kFourCC = 0x4, kRgb = 0x40, kLuminance = 0x20000, kAlphaOnly = 0x2;
    if (pf_flags & kFourCC) {
        if (cc == fourcc('D', 'X', '1', '0')) {
            // The DX10 extension adds 20 bytes after the header, which moves the start of the
            // pixels from 128 to 148.
            if (bytes.size() < 148) throw ImageError("DDS: DX10 header is truncated");
            const std::uint32_t dxgi = read_u32(bytes, 128);
            offset = 148;
            auto data = bytes.subspan(offset);
            // Values sharing a case have the same byte layout and decode identically; no colour
            // space conversion is done.
            switch (dxgi) {
            case 28: case 29: // R8G8B8A8
                return decode_masked(data, wi, hi, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, false);
            case 87: case 91: // B8G8R8A8
                return decode_masked(data, wi, hi, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, false);
            case 71: case 72: return decode_blocks(data, wi, hi, BlockKind::Bc1);
            case 74: case 75: return decode_blocks(data, wi, hi, BlockKind::Bc2);
            case 77: case 78: return decode_blocks(data, wi, hi, BlockKind::Bc3);
            default: throw ImageError("DDS: unsupported DXGI format " + std::to_string(dxgi));
            }
        }
        auto data = bytes.subspan(offset);
        if (cc == fourcc('D', 'X', 'T', '1')) return decode_blocks(data, wi, hi, BlockKind::Bc1);
        // DXT2 shares the block layout of DXT3, and DXT4 that of DXT5. Colours are returned as
        // stored.
        if (cc == fourcc('D', 'X', 'T', '2') || cc == fourcc('D', 'X', 'T', '3'))
            return decode_blocks(data, wi, hi, BlockKind::Bc2);
        if (cc == fourcc('D', 'X', 'T', '4') || cc == fourcc('D', 'X', 'T', '5'))
            return decode_blocks(data, wi, hi, BlockKind::Bc3);
        throw ImageError("DDS: unsupported compression");
    }
    // Only uncompressed data gets here, as every path in the branch above returns or throws.
    const int bits = static_cast<int>(read_u32(bytes, 88));
    const std::uint32_t rm = read_u32(bytes, 92), gm = read_u32(bytes, 96), bm = read_u32(bytes, 100);
    // The alpha mask counts only when the flags announce alpha. Otherwise it is 0, which
    // mask_channel turns into full opacity.
    const std::uint32_t am = (pf_flags & 0x1) || (pf_flags & kAlphaOnly) ? read_u32(bytes, 104) : 0;
    if (!(pf_flags & (kRgb | kLuminance | kAlphaOnly))) throw ImageError("DDS: unsupported pixel format");
    return decode_masked(bytes.subspan(offset), wi, hi, bits, rm, gm, bm, am, (pf_flags & kLuminance) != 0);
}

Image decode_image(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    switch (sniff_image_format(bytes)) {
    case ImageFormat::Png: return decode_png(bytes, max_bytes);
    case ImageFormat::Dds: return decode_dds(bytes, max_bytes);
    default: throw ImageError("image: unknown format (neither PNG nor DDS)");
    }
}

std::vector<std::uint8_t> read_file_bytes(const std::string& path) {
    // Opening at the end lets tellg report the size, which is why the stream must be rewound
    // before reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw ImageError("cannot open \"" + path + "\"");
    const auto size = in.tellg();
    // tellg returns -1 on failure; this has to be caught before the cast to unsigned below.
    if (size < 0) throw ImageError("cannot read \"" + path + "\"");
    // The size comes from the file system: refuse what no image or font needs before allocating.
    if (static_cast<std::uint64_t>(size) > kMaxFileBytes) throw ImageError("\"" + path + "\" is too large");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    // A file that yields fewer bytes than its reported size fails here. An empty file passes and
    // returns an empty vector.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) throw ImageError("cannot read \"" + path + "\"");
    return bytes;
}

std::vector<std::uint8_t> encode_png(const Image& image) {
    if (image.empty()) throw ImageError("PNG: cannot encode an empty image");
    std::vector<std::uint8_t> out;
    // The writer takes a plain function pointer, so the lambda captures nothing and reaches the
    // output vector through ctx. Each call appends a chunk.
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
        auto* p = static_cast<const std::uint8_t*>(data);
        v->insert(v->end(), p, p + size);
    };
    if (!stbi_write_png_to_func(sink, &out, image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
        throw ImageError("PNG: encoding failed");
    }
    return out;
}

void write_png(const Image& image, const std::string& path) {
    // Encoding comes before opening because trunc empties the target: if encoding throws, an
    // existing file keeps its content.
    auto bytes = encode_png(image);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        throw ImageError("cannot write \"" + path + "\"");
    }
}

} // namespace tarvoui::engine
