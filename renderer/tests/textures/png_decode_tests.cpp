// PNG decoding to RGBA8, compared with stb_image over every pixel format, the five filters and
// interlacing; damaged files; and the total an image of a texture pack may take, which bounds the
// whole memory of its decode.

#include <gtest/gtest.h>
#include <stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qx64/textures/dds.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "tarvo/png_decode.hpp"
#include "tarvo/testing/png_chunks.hpp"

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The seven passes of Adam7: first column and row, column and row steps.
constexpr std::uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

using tarvo::testing::add_chunk;
using tarvo::testing::put_u32_be;

struct Format {
    const char* what;
    std::uint32_t w, h;
    std::uint8_t depth, colour, interlace;
    bool transparency;
};

unsigned samples_of(std::uint8_t colour) {
    switch (colour) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

// A file of the format whose samples come from a fixed sequence and whose rows use the five
// filters in turn; `data` replaces the compressed image data when given, and `raw` receives
// the filtered rows before they are compressed when it is not.
std::vector<std::uint8_t> make_png(const Format& f, const std::vector<std::uint8_t>* data = nullptr,
                                   std::vector<std::uint8_t>* raw_out = nullptr) {
    const unsigned samples = samples_of(f.colour);
    const unsigned levels = f.colour == 3 ? std::min(13u, 1u << f.depth) : (f.depth == 16 ? 65536 : 1u << f.depth);
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % levels;
    };
    std::vector<std::uint8_t> raw;
    std::uint32_t first_sample = 0;
    bool have_first = false;
    unsigned filter = 0;
    auto add_pass = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t dx, std::uint32_t dy) {
        if (x0 >= f.w || y0 >= f.h) return;
        const std::uint32_t w = (f.w - x0 + dx - 1) / dx;
        const std::size_t row_bytes = (std::size_t(w) * samples * f.depth + 7) / 8;
        const unsigned pixel_bytes = std::max(1u, samples * f.depth / 8u);
        std::vector<std::uint8_t> prior(row_bytes, 0);
        for (std::uint32_t y = y0; y < f.h; y += dy) {
            std::vector<std::uint8_t> row(row_bytes, 0);
            for (std::uint32_t i = 0; i < w * samples; ++i) {
                const std::uint32_t v = next();
                if (!have_first) first_sample = v, have_first = true;
                if (f.depth == 16) {
                    row[2 * i] = std::uint8_t(v >> 8), row[2 * i + 1] = std::uint8_t(v);
                } else if (f.depth == 8) {
                    row[i] = std::uint8_t(v);
                } else {
                    const std::size_t bit = std::size_t(i) * f.depth;
                    row[bit / 8] |= std::uint8_t(v << (8 - f.depth - bit % 8));
                }
            }
            raw.push_back(std::uint8_t(filter));
            for (std::size_t i = 0; i < row_bytes; ++i) {
                const int a = i >= pixel_bytes ? row[i - pixel_bytes] : 0, b = prior[i],
                          c = i >= pixel_bytes ? prior[i - pixel_bytes] : 0;
                int predictor = 0;
                if (filter == 1) predictor = a;
                if (filter == 2) predictor = b;
                if (filter == 3) predictor = (a + b) / 2;
                if (filter == 4) {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                }
                raw.push_back(std::uint8_t(row[i] - predictor));
            }
            prior = row;
            filter = (filter + 1) % 5;
        }
    };
    if (data != nullptr) {
        // Only the claim is wanted: no pixels are made.
    } else if (f.interlace) {
        for (const auto& p : kAdam7) add_pass(p[0], p[1], p[2], p[3]);
    } else {
        add_pass(0, 0, 1, 1);
    }
    std::vector<std::uint8_t> png(std::begin(kSignature), std::end(kSignature));
    std::vector<std::uint8_t> header;
    put_u32_be(header, f.w);
    put_u32_be(header, f.h);
    header.insert(header.end(), {f.depth, f.colour, 0, 0, f.interlace});
    add_chunk(png, "IHDR", header);
    if (f.colour == 3) {
        std::vector<std::uint8_t> palette;
        for (unsigned i = 0; i < levels; ++i) palette.insert(palette.end(), {std::uint8_t(i * 19), std::uint8_t(200 - i), std::uint8_t(i * i)});
        add_chunk(png, "PLTE", palette);
        if (f.transparency) {
            const std::vector<std::uint8_t> alpha = {0, 90, 255, 17, 200};
            add_chunk(png, "tRNS", {alpha.begin(), alpha.begin() + std::min<std::size_t>(alpha.size(), levels)});
        }
    } else if (f.transparency) {
        // The colour key is the first pixel's, so that some pixels become transparent.
        std::vector<std::uint8_t> key;
        for (unsigned k = 0; k < samples; ++k) key.insert(key.end(), {std::uint8_t(first_sample >> 8), std::uint8_t(first_sample)});
        add_chunk(png, "tRNS", key);
    }
    if (data != nullptr) {
        add_chunk(png, "IDAT", *data);
    } else {
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        std::vector<std::uint8_t> compressed(size);
        compress(compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
        compressed.resize(size);
        add_chunk(png, "IDAT", compressed);
        if (raw_out != nullptr) *raw_out = raw;
    }
    add_chunk(png, "IEND", {});
    return png;
}

// stb_image's RGBA8 of `png`.
std::vector<std::uint8_t> stb_rgba(const std::vector<std::uint8_t>& png, int& w, int& h) {
    int channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4), stbi_image_free);
    if (!pixels) return {};
    return std::vector<std::uint8_t>(pixels.get(), pixels.get() + std::size_t(w) * h * 4);
}

// `png` with the chunk of `type` changed by `edit` (given its type and length; the CRC is made
// anew when `recrc`).
template <typename Edit>
std::vector<std::uint8_t> with_chunk(std::vector<std::uint8_t> png, const char* type, Edit edit, bool recrc) {
    auto at = std::search(png.begin(), png.end(), type, type + 4) - 4;
    const std::uint32_t length =
        (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) | at[3];
    edit(&*at + 4, length);
    if (recrc) {
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, &*at + 4, length + 4));
        for (int k = 0; k < 4; ++k) at[8 + length + k] = std::uint8_t(crc >> (24 - 8 * k));
    }
    return png;
}

const tarvo::PngLimits kTestLimits{16384, 1u << 20};

// `raw` deflated as one zlib stream and then, in the same stream, `zeros` zero bytes; the rows
// end with `rows_flush` (a sync flush writes the empty block some encoders close rows with).
std::vector<std::uint8_t> deflate_rows_then_zeros(const std::vector<std::uint8_t>& raw, std::uint64_t zeros,
                                                  int rows_flush) {
    tarvo::testing::DeflateStream stream;
    stream.feed(raw.data(), raw.size(), rows_flush);
    stream.feed_zeros(zeros);
    return stream.finish();
}

// `png` with its one "IDAT" chunk cut into chunks of `piece` bytes of image data each.
std::vector<std::uint8_t> split_image_data(const std::vector<std::uint8_t>& png, std::size_t piece) {
    const char idat[] = "IDAT";
    const auto type = std::search(png.begin(), png.end(), idat, idat + 4);
    const auto at = type - 4;
    const std::uint32_t length =
        (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) | at[3];
    const auto data = type + 4;
    std::vector<std::uint8_t> out(png.begin(), at);
    for (std::uint32_t offset = 0; offset < length; offset += static_cast<std::uint32_t>(piece)) {
        const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(piece), length - offset);
        add_chunk(out, "IDAT", std::vector<std::uint8_t>(data + offset, data + offset + n));
    }
    out.insert(out.end(), data + length + 4, png.end());
    return out;
}

}  // namespace

TEST(PngDecoding, EveryPixelFormatMatchesStbImage) {
    const Format formats[] = {
        {"1-bit grey", 17, 5, 1, 0, 0, false},          {"2-bit grey, keyed", 9, 4, 2, 0, 0, true},
        {"4-bit grey, interlaced", 11, 10, 4, 0, 1, false}, {"8-bit grey, keyed", 8, 6, 8, 0, 0, true},
        {"16-bit grey, keyed", 7, 5, 16, 0, 0, true},   {"8-bit RGB, keyed", 13, 7, 8, 2, 0, true},
        {"16-bit RGB, keyed", 6, 5, 16, 2, 0, true},    {"16-bit RGB, interlaced", 10, 9, 16, 2, 1, false},
        {"1-bit palette", 5, 3, 1, 3, 0, false},        {"2-bit palette, alpha", 7, 3, 2, 3, 0, true},
        {"4-bit palette, alpha", 9, 9, 4, 3, 1, true},  {"8-bit palette, alpha", 12, 4, 8, 3, 0, true},
        {"8-bit grey and alpha", 6, 6, 8, 4, 0, false}, {"16-bit grey and alpha", 5, 8, 16, 4, 1, false},
        {"8-bit RGBA", 16, 3, 8, 6, 0, false},          {"8-bit RGBA, interlaced", 3, 17, 8, 6, 1, false},
        {"16-bit RGBA", 4, 4, 16, 6, 0, false},         {"16-bit RGBA, interlaced", 9, 11, 16, 6, 1, false},
        {"one pixel, interlaced", 1, 1, 8, 6, 1, false},
    };
    for (const Format& f : formats) {
        const std::vector<std::uint8_t> png = make_png(f);
        int w = 0, h = 0;
        const std::vector<std::uint8_t> want = stb_rgba(png, w, h);
        ASSERT_FALSE(want.empty()) << f.what << ": " << stbi_failure_reason();
        tarvo::PngImage got;
        const std::string error = tarvo::decode_png_rgba8(png, kTestLimits, got);
        ASSERT_EQ(error, "") << f.what;
        ASSERT_EQ(got.width, static_cast<std::uint32_t>(w)) << f.what;
        ASSERT_EQ(got.height, static_cast<std::uint32_t>(h)) << f.what;
        EXPECT_EQ(got.rgba, want) << f.what;
        // Rows at a copy stride hold the same pixels; the padding is left alone.
        std::vector<std::uint8_t> strided;
        const std::string strided_error = tarvo::decode_png_rgba8(
            png, kTestLimits, 256, [&](const tarvo::PngHeader&, std::size_t stride, std::size_t bytes) {
                EXPECT_EQ(stride, 256u) << f.what;
                strided.assign(bytes, 0xEE);
                return strided.data();
            });
        ASSERT_EQ(strided_error, "") << f.what;
        for (int y = 0; y < h; ++y) {
            EXPECT_TRUE(std::equal(want.begin() + y * w * 4, want.begin() + (y + 1) * w * 4, strided.begin() + y * 256))
                << f.what << " row " << y;
            EXPECT_EQ(strided[std::size_t(y) * 256 + w * 4], 0xEE) << f.what << " row " << y;
        }
    }
}

TEST(PngDecoding, DamagedFilesAreRefused) {
    const Format rgba = {"rgba", 2, 2, 8, 6, 0, false};
    std::vector<std::uint8_t> raw = {5, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8};  // filter type 5
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> bad_filter(size);
    compress(bad_filter.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    bad_filter.resize(size);

    // A palette image whose PLTE chunk is left out.
    std::vector<std::uint8_t> no_palette = make_png({"palette", 2, 2, 8, 3, 0, false});
    const std::uint8_t plte[] = {'P', 'L', 'T', 'E'};
    auto at = std::search(no_palette.begin(), no_palette.end(), std::begin(plte), std::end(plte)) - 4;
    const std::uint32_t length = (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) | at[3];
    no_palette.erase(at, at + 12 + length);

    const std::vector<std::uint8_t> good = make_png({"rgba", 8, 8, 8, 6, 0, false});
    auto flip_crc = [](std::uint8_t* chunk, std::uint32_t length) { chunk[4 + length] ^= 0x01; };
    // An unknown chunk inserted before the image data or after it: critical when its name
    // begins upper-case.
    auto with_unknown = [&](const char* type, const char* before = "IDAT") {
        std::vector<std::uint8_t> png = good;
        std::vector<std::uint8_t> chunk;
        add_chunk(chunk, type, {1, 2, 3});
        png.insert(std::search(png.begin(), png.end(), before, before + 4) - 4, chunk.begin(), chunk.end());
        return png;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> png;
        const char* error;  // null: decodes
    };
    const Case cases[] = {
        {"unknown filter type", make_png(rgba, &bad_filter), "bad adaptive filter value"},
        {"palette image without PLTE", no_palette, "Missing PLTE before IDAT"},
        {"CRC error in the image data", with_chunk(good, "IDAT", flip_crc, false), "CRC error"},
        {"CRC error in the header", with_chunk(good, "IHDR", flip_crc, false),
         "CRC error"},
        {"unknown critical chunk", with_unknown("QxCr"), "unhandled critical chunk"},
        {"unknown ancillary chunk", with_unknown("qxAn"), nullptr},
        {"unknown critical chunk after the image data", with_unknown("QxCr", "IEND"), "unhandled critical chunk"},
        {"unknown ancillary chunk after the image data", with_unknown("qxAn", "IEND"), nullptr},
        {"no PNG signature", std::vector<std::uint8_t>(good.begin() + 1, good.end()), "no PNG signature"},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 20), "the file ends before"},
    };
    for (const Case& c : cases) {
        tarvo::PngImage out;
        const std::string error = tarvo::decode_png_rgba8(c.png, kTestLimits, out);
        if (c.error == nullptr) {
            EXPECT_EQ(error, "") << c.what;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        }
    }
}

// The work of a decode is set by the image, not by its stream. A 16x16 file whose image data
// goes on with deflated zeros after its last row (a gigabyte of them takes a megabyte of file)
// is refused once its rows are out, having read little more than the rows' own data, wherever
// the zeros lie; files whose stream ends with their rows, in the ways encoders end it, decode as
// before. The work is counted as the bytes of the file read, not timed: inflating gives at most
// 1032 bytes for each byte read.
TEST(PngDecoding, ImageDataPastTheLastRowIsRefusedUnread) {
    const Format rgba = {"8-bit RGBA", 16, 16, 8, 6, 0, false};
    const Format interlaced = {"8-bit RGBA, interlaced", 16, 16, 8, 6, 1, false};
    const Format grey16 = {"16-bit grey", 16, 16, 16, 0, 0, false};
    constexpr std::uint64_t kZeros = 64ull << 20;  // some 64 KiB of file
    struct Case {
        const char* what;
        Format format;
        std::uint64_t zeros;
        std::size_t piece;  // image data in chunks of this many bytes; 0: one chunk
        int rows_flush;
        bool refused;
    };
    const Case cases[] = {
        {"rows, then zeros in the same chunk", rgba, kZeros, 0, Z_NO_FLUSH, true},
        {"rows, then zeros in chunks of 8 KiB", rgba, kZeros, 8192, Z_NO_FLUSH, true},
        {"interlaced rows, then zeros", interlaced, kZeros, 0, Z_NO_FLUSH, true},
        {"16-bit rows, then zeros in chunks of 1000 bytes", grey16, kZeros, 1000, Z_NO_FLUSH, true},
        {"sync-flushed rows, then zeros", rgba, kZeros, 0, Z_SYNC_FLUSH, true},
        {"stream ends with the rows", rgba, 0, 0, Z_NO_FLUSH, false},
        {"stream ends with the rows, chunks of one byte", rgba, 0, 1, Z_NO_FLUSH, false},
        {"sync-flushed rows, then the end", rgba, 0, 0, Z_SYNC_FLUSH, false},
        {"interlaced, chunks of 7 bytes", interlaced, 0, 7, Z_NO_FLUSH, false},
        {"16-bit, chunks of 3 bytes", grey16, 0, 3, Z_FULL_FLUSH, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> raw;
        const std::vector<std::uint8_t> plain = make_png(c.format, nullptr, &raw);
        const std::vector<std::uint8_t> data = deflate_rows_then_zeros(raw, c.zeros, c.rows_flush);
        std::vector<std::uint8_t> png = make_png(c.format, &data);
        if (c.piece != 0) png = split_image_data(png, c.piece);
        tarvo::PngImage out;
        tarvo::PngDecodeStats stats;
        const std::string error = tarvo::decode_png_rgba8(png, kTestLimits, out, &stats);
        if (c.refused) {
            EXPECT_NE(error.find("the compressed image data goes on past the last row of the 16x16 image"),
                      std::string::npos)
                << error;
            ASSERT_GT(png.size(), std::size_t{60} << 10);
            // The rows' own data is about a kilobyte, read in pieces of a kilobyte.
            EXPECT_LT(stats.bytes_read, std::uint64_t{8} << 10) << "of " << png.size();
        } else {
            EXPECT_EQ(error, "");
            int w = 0, h = 0;
            EXPECT_EQ(out.rgba, stb_rgba(plain, w, h));
            EXPECT_EQ(stats.bytes_read, png.size()) << "read to its end";
        }
    }
}

// The file ends at "IEND": what follows it (image data among it) is no part of the image, so a
// whole image followed by more chunks decodes as the image alone, while the same data before
// "IEND" still goes on past the last row.
TEST(PngDecoding, ChunksAfterTheEndAreNoPartOfTheImage) {
    const Format rgba = {"8-bit RGBA", 16, 16, 8, 6, 0, false};
    const Format interlaced = {"8-bit RGBA, interlaced", 16, 16, 8, 6, 1, false};
    const std::vector<std::uint8_t> tail(300, 0x5A);
    struct Case {
        const char* what;
        Format format;
        std::vector<const char*> after;  // chunks of `tail` after IEND
    };
    const Case cases[] = {
        {"an IDAT of 300 bytes", rgba, {"IDAT"}},
        {"two IDATs of 300 bytes", rgba, {"IDAT", "IDAT"}},
        {"a tEXt, then an IDAT", rgba, {"tEXt", "IDAT"}},
        {"an IDAT after an interlaced image", interlaced, {"IDAT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> plain = make_png(c.format);
        int w = 0, h = 0;
        const std::vector<std::uint8_t> want = stb_rgba(plain, w, h);
        ASSERT_EQ(want.size(), std::size_t{16} * 16 * 4);
        std::vector<std::uint8_t> png = plain;
        for (const char* type : c.after) add_chunk(png, type, tail);
        tarvo::PngImage out;
        tarvo::PngDecodeStats stats;
        EXPECT_EQ(tarvo::decode_png_rgba8(png, kTestLimits, out, &stats), "");
        EXPECT_EQ(out.width, 16u);
        EXPECT_EQ(out.rgba, want);
        EXPECT_EQ(stats.bytes_read, plain.size()) << "read up to IEND, of " << png.size();
    }
    // The same 300 bytes as a second IDAT before IEND are image data past the last row.
    std::vector<std::uint8_t> before = make_png(rgba);
    std::vector<std::uint8_t> end(before.end() - 12, before.end());
    before.resize(before.size() - 12);
    add_chunk(before, "IDAT", tail);
    before.insert(before.end(), end.begin(), end.end());
    tarvo::PngImage out;
    EXPECT_NE(tarvo::decode_png_rgba8(before, kTestLimits, out).find("goes on past the last row"), std::string::npos);
}

// `raw` deflated and sync-flushed, then empty blocks: `fixed` empty blocks of fixed codes (ten
// bits each) closed by an empty stored block, `stored` more empty stored blocks (five bytes each),
// and a final empty block (stored, or of fixed codes after `fixed_last - 1` more when
// `fixed_last` is not 0), then the checksum. A valid stream of the rows that goes on past them by
// a length these choose to the byte.
std::vector<std::uint8_t> rows_then_empty_blocks(const std::vector<std::uint8_t>& raw, unsigned fixed,
                                                 unsigned stored, unsigned fixed_last) {
    tarvo::testing::DeflateStream stream;
    stream.feed(raw.data(), raw.size(), Z_SYNC_FLUSH);
    std::vector<std::uint8_t> data = stream.finish();
    // The finish wrote a final block and the checksum after the flush's empty block (which ends
    // in 00 00 FF FF): both go, and are written anew after the empty blocks.
    data.resize(data.size() - 4);
    while (data.size() >= 4 && !(data[data.size() - 4] == 0 && data[data.size() - 3] == 0 &&
                                 data[data.size() - 2] == 0xFF && data.back() == 0xFF))
        data.pop_back();
    // Bits go in from each byte's lowest; a fixed block is "not final", "fixed codes" and the
    // seven zero bits of its end code.
    std::uint64_t bit = 0;
    auto put_bit = [&](unsigned b) {
        if (bit % 8 == 0) data.push_back(0);
        data.back() = static_cast<std::uint8_t>(data.back() | (b << (bit % 8)));
        ++bit;
    };
    auto put_fixed_block = [&](unsigned final) {
        for (unsigned b : {final, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u}) put_bit(b);
    };
    for (unsigned i = 0; i < fixed; ++i) put_fixed_block(0);
    if (fixed != 0) {
        for (int i = 0; i < 3; ++i) put_bit(0);  // a stored block, not final; then to the byte
        data.insert(data.end(), {0x00, 0x00, 0xFF, 0xFF});
        bit = 0;
    }
    for (unsigned i = 0; i < stored; ++i) data.insert(data.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
    if (fixed_last == 0) {
        data.insert(data.end(), {0x01, 0x00, 0x00, 0xFF, 0xFF});
    } else {
        for (unsigned i = 1; i < fixed_last; ++i) put_fixed_block(0);
        put_fixed_block(1);  // the checksum then starts at the next byte
    }
    tarvo::testing::put_u32_be(data, static_cast<std::uint32_t>(adler32(1, raw.data(), static_cast<uInt>(raw.size()))));
    return data;
}

// The bytes of the zlib stream `data` after the one that holds the last bit of its first
// `rows` inflated bytes, found by zlib taking one byte at a time (and all it can make of what
// it holds before the next). 0 when the stream does not make that many.
std::uint64_t bytes_after_rows(const std::vector<std::uint8_t>& data, std::size_t rows) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return 0;
    std::vector<std::uint8_t> out(rows);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    std::uint64_t after = 0;
    for (std::size_t at = 0;; ++at) {
        zs.avail_in = 0;
        inflate(&zs, Z_NO_FLUSH);
        if (zs.total_out == rows) {
            after = data.size() - zs.total_in;
            break;
        }
        if (at == data.size()) break;
        zs.next_in = const_cast<Bytef*>(data.data() + at);
        zs.avail_in = 1;
        inflate(&zs, Z_NO_FLUSH);
        if (zs.total_out == rows) {
            after = data.size() - zs.total_in;
            break;
        }
    }
    inflateEnd(&zs);
    return after;
}

// Whether the image data may go on past the last row does not depend on how it is cut into
// chunks: the same stream, whole or in chunks of 1, 7 or 64 bytes, gives the same answer, at
// the allowance of 256 bytes and one byte over it.
TEST(PngDecoding, TheAllowancePastTheLastRowIsTheSameHoweverTheDataIsCut) {
    const Format rgba = {"8-bit RGBA", 16, 16, 8, 6, 0, false};
    const Format interlaced = {"8-bit RGBA, interlaced", 16, 16, 8, 6, 1, false};
    struct Case {
        Format format;
        std::uint64_t after_rows;  // bytes of the stream after its rows
        bool refused;
    };
    const Case cases[] = {
        {rgba, 255, false}, {rgba, 256, false}, {rgba, 257, true}, {rgba, 258, true}, {rgba, 300, true},
        {interlaced, 256, false}, {interlaced, 257, true},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> raw;
        const std::vector<std::uint8_t> plain = make_png(c.format, nullptr, &raw);
        int w = 0, h = 0;
        const std::vector<std::uint8_t> want = stb_rgba(plain, w, h);
        // The empty blocks that make the stream go on so far past its rows.
        std::vector<std::uint8_t> data;
        for (unsigned fixed = 0; fixed < 10 && data.empty(); ++fixed)
            for (unsigned fixed_last = 0; fixed_last < 4 && data.empty(); ++fixed_last)
                for (unsigned stored = 0; stored < 70 && data.empty(); ++stored)
                    if (std::vector<std::uint8_t> d = rows_then_empty_blocks(raw, fixed, stored, fixed_last);
                        bytes_after_rows(d, raw.size()) == c.after_rows)
                        data = std::move(d);
        ASSERT_FALSE(data.empty()) << c.after_rows;
        // The stream itself is whole and valid.
        std::vector<std::uint8_t> inflated(raw.size() + 1);
        uLongf inflated_size = static_cast<uLongf>(inflated.size());
        ASSERT_EQ(uncompress(inflated.data(), &inflated_size, data.data(), static_cast<uLong>(data.size())), Z_OK);
        ASSERT_EQ(std::vector<std::uint8_t>(inflated.begin(), inflated.begin() + inflated_size), raw);
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
            SCOPED_TRACE(std::string(c.format.what) + ", " + std::to_string(c.after_rows) + " bytes after the rows, " +
                         (piece == 0 ? std::string("one chunk") : "chunks of " + std::to_string(piece)));
            std::vector<std::uint8_t> png = make_png(c.format, &data);
            if (piece != 0) png = split_image_data(png, piece);
            tarvo::PngImage out;
            const std::string error = tarvo::decode_png_rgba8(png, kTestLimits, out);
            if (c.refused) {
                EXPECT_EQ(error,
                          "the compressed image data goes on past the last row of the 16x16 image (more than 256 "
                          "bytes after it)");
            } else {
                EXPECT_EQ(error, "");
                EXPECT_EQ(out.rgba, want);
            }
        }
    }
}

// A pack image is held whole in an upload buffer: a small file claiming 16384 x 16384 is refused
// from its header, before anything is inflated or allocated for it, while 8192 x 8192 fits.
TEST(PngDecoding, PackImagesAreSizedByTheirTotal) {
    const std::vector<std::uint8_t> five = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    struct Case {
        std::uint32_t side;
        const char* error;
    };
    const Case cases[] = {
        {16384, "image size 16384x16384 takes 1073741824 bytes, more than the 402653184 allowed here"},
        {8192, "Not enough image data"},  // within the total: refused only for its missing data
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> png = make_png({"claim", c.side, c.side, 8, 6, 0, false}, &five);
        bool asked = false;
        std::vector<std::uint8_t> pixels;
        const std::string error = tarvo::decode_png_rgba8(
            png, {QX64::MaxReplacementTextureSize, QX64::MaxReplacementTextureBytes}, 256,
            [&](const tarvo::PngHeader&, std::size_t, std::size_t bytes) {
                asked = true;
                pixels.resize(bytes);
                return pixels.data();
            });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.side << ": " << error;
        EXPECT_EQ(asked, c.side == 8192) << c.side;
        std::unique_ptr<varne::RenderBuffer> upload;
        EXPECT_FALSE(QX64::TextureCache::loadTextureFromBytes(nullptr, nullptr, png, upload)) << c.side;
    }

    // A DDS file's upload buffer counts every mip at the copy strides.
    QX64::DDSInfo info;
    info.format = 28;  // R8G8B8A8_UNORM
    info.bitsPerElement = 32;
    info.width = info.height = 16384;
    info.mipCount = 1;
    QX64::DDSLayout layout;
    EXPECT_FALSE(QX64::computeDDSLayout(info, std::uint64_t{1} << 40, layout)) << "1 GiB of texels";
    info.width = info.height = 8192;
    info.mipCount = 14;
    ASSERT_TRUE(QX64::computeDDSLayout(info, std::uint64_t{1} << 40, layout));
    EXPECT_GT(layout.bufferSize, std::uint64_t{8192} * 8192 * 4);
    EXPECT_LE(layout.bufferSize, QX64::MaxReplacementTextureBytes);
}

// The total bounds the whole decode, 16-bit data included: an image whose 16-bit samples alone
// take more than the total decodes within it (no 16-bit copy is held), one whose RGBA8 pixels
// are just over it is refused before its pixels are asked for, and one whose pixels fit but
// leave no room for the decoder's rows is refused too. The counts are exact, so the figures are
// the same on every run.
TEST(PngDecoding, TheTotalBoundsTheWholePeakOf16BitImages) {
    constexpr std::uint64_t total = 256 * 1024;
    struct Case {
        const char* what;
        std::uint32_t w, h;
        std::uint8_t interlace;
        const char* error;  // null: decodes
    };
    const Case cases[] = {
        {"192x192: 144 KiB of pixels, 288 KiB of 16-bit samples", 192, 192, 0, nullptr},
        {"192x192 interlaced", 192, 192, 1, nullptr},
        {"256x257: pixels just over the total", 256, 257, 0, "takes 263168 bytes, more than the 262144 allowed here"},
        {"256x248: pixels within, rows not", 256, 248, 0, "needs"},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> png = make_png({c.what, c.w, c.h, 16, 6, c.interlace, false});
        const std::uint64_t pixels = std::uint64_t{c.w} * c.h * 4;
        std::vector<std::uint8_t> buffer;
        int asked = 0;
        tarvo::PngDecodeStats stats;
        const std::string error = tarvo::decode_png_rgba8(
            png, {16384, total}, 1,
            [&](const tarvo::PngHeader&, std::size_t, std::size_t bytes) {
                ++asked;
                buffer.resize(bytes);
                return buffer.data();
            },
            &stats);
        if (c.error != nullptr) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
            EXPECT_EQ(asked, 0) << c.what;
            EXPECT_LT(stats.peak_bytes, 64u * 1024) << c.what << ": only the header was read";
            continue;
        }
        ASSERT_EQ(error, "") << c.what;
        EXPECT_EQ(asked, 1) << c.what;
        EXPECT_EQ(stats.buffer_bytes, pixels) << c.what;
        EXPECT_GT(std::uint64_t{c.w} * c.h * 8, total) << c.what << ": the 16-bit samples alone exceed the total";
        EXPECT_LE(stats.peak_bytes, total) << c.what;
        EXPECT_EQ(stats.peak_bytes, stats.buffer_bytes + stats.peak_library_bytes) << c.what;
        // libpng's rows and inflate state: a few rows' worth, never a copy of the image.
        EXPECT_LT(stats.peak_library_bytes, 96u * 1024) << c.what;
        int w = 0, h = 0;
        EXPECT_EQ(buffer, stb_rgba(png, w, h)) << c.what;
    }

    // The caller learns the size from the header and may refuse it before allocating anything.
    tarvo::PngHeader seen;
    const std::string refused = tarvo::decode_png_rgba8(
        make_png({"refused", 8, 4, 16, 6, 1, false}), {16384, total}, 1,
        [&](const tarvo::PngHeader& header, std::size_t, std::size_t) -> std::uint8_t* {
            seen = header;
            return nullptr;
        });
    EXPECT_EQ(refused, "no buffer of 128 bytes for the image");
    EXPECT_EQ(seen.width, 8u);
    EXPECT_EQ(seen.height, 4u);
    EXPECT_EQ(seen.bit_depth, 16);
    EXPECT_EQ(seen.colour_type, 6);
    EXPECT_TRUE(seen.interlaced);
}

// The total holds from libpng's first allocation, not only once the header has been checked: a
// file whose pixels take a few bytes, far within the total by its header, is refused when
// libpng's own state and the file's palette do not fit, and the decode never holds more than
// the total.
TEST(PngDecoding, TheTotalHoldsFromLibpngsFirstAllocation) {
    const Format rgba = {"1x1 8-bit RGBA", 1, 1, 8, 6, 0, false};
    const Format palette = {"2x2 palette with alpha", 2, 2, 8, 3, 0, true};
    struct Case {
        Format format;
        std::uint64_t total;
    };
    const Case cases[] = {{rgba, 256}, {rgba, 1024}, {palette, 1024}, {palette, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format.what) + ", total " + std::to_string(c.total));
        const std::vector<std::uint8_t> png = make_png(c.format);
        bool asked = false;
        std::vector<std::uint8_t> buffer;
        tarvo::PngDecodeStats stats;
        const std::string error = tarvo::decode_png_rgba8(
            png, {16384, c.total}, 1,
            [&](const tarvo::PngHeader&, std::size_t, std::size_t bytes) {
                asked = true;
                buffer.resize(bytes);
                return buffer.data();
            },
            &stats);
        EXPECT_EQ(error, "decoding the image needs more memory than the " + std::to_string(c.total) +
                             " bytes allowed here");
        EXPECT_FALSE(asked);
        EXPECT_LE(stats.peak_bytes, c.total);
    }
}
