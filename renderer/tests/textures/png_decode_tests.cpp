// PNG decoding to RGBA8 (the layout check inflates the data once and the pixels are decoded from
// it), compared with stb_image over every pixel format, the five filters and interlacing; and the
// total an image of a texture pack may take.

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
#include "tarvo/png_layout.hpp"

namespace {

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void add_chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    put_u32_be(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put_u32_be(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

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
// filters in turn; `data` replaces the compressed image data when given.
std::vector<std::uint8_t> make_png(const Format& f, const std::vector<std::uint8_t>* data = nullptr) {
    const unsigned samples = samples_of(f.colour);
    const unsigned levels = f.colour == 3 ? 13 : (f.depth == 16 ? 65536 : 1u << f.depth);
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
        for (const auto& p : tarvo::png_detail::adam7_passes) add_pass(p[0], p[1], p[2], p[3]);
    } else {
        add_pass(0, 0, 1, 1);
    }
    std::vector<std::uint8_t> png(tarvo::png_signature.begin(), tarvo::png_signature.end());
    std::vector<std::uint8_t> header;
    put_u32_be(header, f.w);
    put_u32_be(header, f.h);
    header.insert(header.end(), {f.depth, f.colour, 0, 0, f.interlace});
    add_chunk(png, "IHDR", header);
    if (f.colour == 3) {
        std::vector<std::uint8_t> palette;
        for (unsigned i = 0; i < levels; ++i) palette.insert(palette.end(), {std::uint8_t(i * 19), std::uint8_t(200 - i), std::uint8_t(i * i)});
        add_chunk(png, "PLTE", palette);
        if (f.transparency) add_chunk(png, "tRNS", {0, 90, 255, 17, 200});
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
    }
    add_chunk(png, "IEND", {});
    return png;
}

}  // namespace

TEST(PngDecoding, EveryPixelFormatMatchesStbImage) {
    const Format formats[] = {
        {"1-bit grey", 17, 5, 1, 0, 0, false},          {"2-bit grey, keyed", 9, 4, 2, 0, 0, true},
        {"4-bit grey, interlaced", 11, 10, 4, 0, 1, false}, {"8-bit grey, keyed", 8, 6, 8, 0, 0, true},
        {"16-bit grey, keyed", 7, 5, 16, 0, 0, true},   {"8-bit RGB, keyed", 13, 7, 8, 2, 0, true},
        {"16-bit RGB, interlaced", 10, 9, 16, 2, 1, false}, {"1-bit palette", 5, 3, 1, 3, 0, false},
        {"4-bit palette, alpha", 9, 9, 4, 3, 1, true},  {"8-bit palette, alpha", 12, 4, 8, 3, 0, true},
        {"8-bit grey and alpha", 6, 6, 8, 4, 0, false}, {"16-bit grey and alpha", 5, 8, 16, 4, 1, false},
        {"8-bit RGBA", 16, 3, 8, 6, 0, false},          {"8-bit RGBA, interlaced", 3, 17, 8, 6, 1, false},
        {"16-bit RGBA", 4, 4, 16, 6, 0, false},         {"one pixel, interlaced", 1, 1, 8, 6, 1, false},
    };
    for (const Format& f : formats) {
        const std::vector<std::uint8_t> png = make_png(f);
        int w = 0, h = 0, channels = 0;
        std::unique_ptr<stbi_uc, void (*)(void*)> want(
            stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4), stbi_image_free);
        ASSERT_TRUE(want) << f.what << ": " << stbi_failure_reason();
        tarvo::PngImage got;
        const std::string error = tarvo::decode_png_rgba8(png, 16384, 1u << 20, got);
        ASSERT_EQ(error, "") << f.what;
        ASSERT_EQ(got.width, static_cast<std::uint32_t>(w)) << f.what;
        ASSERT_EQ(got.height, static_cast<std::uint32_t>(h)) << f.what;
        EXPECT_EQ(got.rgba, std::vector<std::uint8_t>(want.get(), want.get() + std::size_t(w) * h * 4)) << f.what;
    }
}

TEST(PngDecoding, DamagedFilterOrPaletteIsRefused) {
    const Format rgba = {"rgba", 2, 2, 8, 6, 0, false};
    std::vector<std::uint8_t> raw = {5, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8};  // filter type 5
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> bad_filter(size);
    compress(bad_filter.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    bad_filter.resize(size);
    tarvo::PngImage out;
    EXPECT_EQ(tarvo::decode_png_rgba8(make_png(rgba, &bad_filter), 16384, 1u << 20, out),
              "a scanline has an unknown filter type");

    // A palette image whose PLTE chunk is left out.
    std::vector<std::uint8_t> no_palette = make_png({"palette", 2, 2, 8, 3, 0, false});
    const std::uint8_t plte[] = {'P', 'L', 'T', 'E'};
    auto at = std::search(no_palette.begin(), no_palette.end(), std::begin(plte), std::end(plte)) - 4;
    const std::uint32_t length = (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) | at[3];
    no_palette.erase(at, at + 12 + length);
    EXPECT_EQ(tarvo::decode_png_rgba8(no_palette, 16384, 1u << 20, out), "a palette image without a \"PLTE\" chunk");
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
        {8192, "short of the"},  // within the total: refused only for its missing data
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> png = make_png({"claim", c.side, c.side, 8, 6, 0, false}, &five);
        tarvo::PngImage out;
        const std::string error =
            tarvo::decode_png_rgba8(png, QX64::MaxReplacementTextureSize, QX64::MaxReplacementTextureBytes, out);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.side << ": " << error;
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
