// PNG and DDS decoding, PNG encoding, SVG rasterising and tinting.
#include "tarvoui/engine/image.hpp"
#include "tarvoui/engine/svg.hpp"
#include "tarvo/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace tarvoui::engine;

namespace {

// Returns the 4-byte magic and the 124-byte header without pixel data, which the caller appends.
// Fields that are not set stay zero. In pf_flags, 0x4 selects the fourcc; 0x40 selects
// uncompressed RGB described by the masks, and 0x1 adds an alpha mask.
std::vector<std::uint8_t> dds_header(std::uint32_t w, std::uint32_t h, std::uint32_t pf_flags, std::uint32_t fourcc,
                                     std::uint32_t bits = 0, std::uint32_t rm = 0, std::uint32_t gm = 0,
                                     std::uint32_t bm = 0, std::uint32_t am = 0) {
    std::vector<std::uint8_t> b(128, 0);
    // memcpy stores the host's byte order, which fits the little-endian DDS format on
    // little-endian machines.
    auto put = [&](std::size_t off, std::uint32_t v) { std::memcpy(b.data() + off, &v, 4); };
    std::memcpy(b.data(), "DDS ", 4);
    put(4, 124);
    // DDS stores the height before the width, the reverse of the parameter order.
    put(12, h);
    put(16, w);
    put(76, 32);
    put(80, pf_flags);
    put(84, fourcc);
    put(88, bits);
    put(92, rm);
    put(96, gm);
    put(100, bm);
    put(104, am);
    return b;
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// PNG numbers are big-endian: 0x01020304 is appended as 01 02 03 04. shift has to be signed, since
// the loop ends when it reaches -8.
void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// One PNG chunk; `claimed` stands in the length field when given.
std::vector<std::uint8_t> png_chunk(const char* type, const std::vector<std::uint8_t>& data,
                                    std::int64_t claimed = -1) {
    std::vector<std::uint8_t> out;
    // The length counts the data alone, without type and checksum. claimed is 64 bits wide so that
    // a negative value can mean "use the real size" while the full 32-bit range stays available.
    put_u32_be(out, claimed < 0 ? static_cast<std::uint32_t>(data.size()) : static_cast<std::uint32_t>(claimed));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    // The checksum covers the type and the data but not the length, so a chunk with a false length
    // still has a matching checksum for its body.
    put_u32_be(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    return out;
}

std::vector<std::uint8_t> ihdr(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colour,
                               std::uint8_t interlace = 0) {
    std::vector<std::uint8_t> d;
    put_u32_be(d, w);
    put_u32_be(d, h);
    // Width and height take 8 bytes and these five complete the 13 that IHDR must have. The two
    // zeros are the compression and filter methods, for which PNG defines only 0.
    d.insert(d.end(), {depth, colour, 0, 0, interlace});
    return png_chunk("IHDR", d);
}

std::vector<std::uint8_t> zlib_of(const std::vector<std::uint8_t>& raw) {
    // compressBound gives the worst case. compress then overwrites size with the length really
    // used, and the resize cuts off the unused tail, which would otherwise end up in the IDAT
    // data.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> out(size);
    if (compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) throw std::runtime_error("zlib");
    out.resize(size);
    return out;
}

// The signature and the chunks, in order.
std::vector<std::uint8_t> png_file(std::initializer_list<std::vector<std::uint8_t>> chunks) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

} // namespace

TEST(ImageCodec, PngRoundTrip) {
    Image img(3, 2);
    // The 24 bytes run from 0 to 253 in steps of 11 without wrapping, so all differ and a swapped
    // channel, pixel or row shows up. Alpha varies as well, so the colours of partly transparent
    // pixels must survive unchanged.
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>(i * 11);
    const auto png = encode_png(img);
    EXPECT_EQ(sniff_image_format(png), ImageFormat::Png);
    const Image back = decode_image(png);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, img.pixels);
}

TEST(ImageCodec, DdsUncompressedBgra) {
    // The masks apply to a little-endian 32-bit word. The first pixel, bytes 10 20 30 40, reads as
    // 0x40302010, so the red mask 0xFF0000 picks 0x30 and the blue mask 0xFF picks 0x10.
    auto b = dds_header(2, 1, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    const std::uint8_t px[8] = {0x10, 0x20, 0x30, 0x40, 0xFF, 0x00, 0x00, 0xFF}; // BGRA, BGRA
    b.insert(b.end(), px, px + 8);
    const Image img = decode_image(b);
    ASSERT_EQ(img.width, 2);
    EXPECT_EQ(img.pixels[0], 0x30);
    EXPECT_EQ(img.pixels[1], 0x20);
    EXPECT_EQ(img.pixels[2], 0x10);
    EXPECT_EQ(img.pixels[3], 0x40);
    EXPECT_EQ(img.pixels[6], 0xFF); // blue of the second pixel
}

TEST(ImageCodec, DdsBc1AndBc3Blocks) {
    // BC1: colour 0 pure red, colour 1 pure blue, texel 0 uses colour 0, texel 1 colour 1,
    // texel 2 the 2/3-1/3 mix, the rest colour 0. The image is 3x2, so the block is cut.
    auto b = dds_header(3, 2, 0x4, 0x31545844); // "DXT1"
    // The end points are little-endian 5-6-5 colours: 0xF800 is red and 0x001F is blue. The first
    // being larger selects the mode with two mixed colours. Indices are read from the lowest bits
    // up, so 0b00100100 gives 0, 1, 2, 0 for the first row.
    const std::uint8_t blk[8] = {0x00, 0xF8, 0x1F, 0x00, 0b00100100, 0x00, 0x00, 0x00};
    b.insert(b.end(), blk, blk + 8);
    Image img = decode_image(b);
    ASSERT_EQ(img.width, 3);
    EXPECT_EQ(img.at(0, 0)[0], 255);
    EXPECT_EQ(img.at(0, 0)[2], 0);
    EXPECT_EQ(img.at(1, 0)[2], 255);
    // Two thirds of red 255 is 170, and one third of blue 255 is 85.
    EXPECT_EQ(img.at(2, 0)[0], 170);
    EXPECT_EQ(img.at(2, 0)[2], 85);
    EXPECT_EQ(img.at(0, 1)[0], 255);
    EXPECT_EQ(img.at(0, 1)[3], 255);

    // BC3 with a constant alpha of 0x80 (both end points equal, all indices 0).
    auto c = dds_header(4, 4, 0x4, 0x35545844); // "DXT5"
    // Two alpha end points and six bytes of alpha indices come first, then a BC1-style colour
    // block whose two colours are both white (0xFFFF).
    std::uint8_t blk3[16] = {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    c.insert(c.end(), blk3, blk3 + 16);
    img = decode_image(c);
    // The last texel is checked, so the whole 4x4 block must have been filled.
    EXPECT_EQ(img.at(3, 3)[3], 0x80);
    EXPECT_EQ(img.at(3, 3)[0], 255);
}

TEST(ImageCodec, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    auto truncated_bc1 = dds_header(8, 8, 0x4, 0x31545844);
    // 8x8 pixels are 2x2 blocks of 8 bytes, or 32 bytes, but only 8 follow the header.
    truncated_bc1.resize(128 + 8); // needs 4 blocks
    // No pixel data follows. At four bytes per pixel the claimed size is 40,000,000,000 bytes,
    // which does not fit in 32 bits, so size arithmetic that wraps could let it through.
    auto huge = dds_header(100000, 100000, 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u);
    auto bad_bits = dds_header(1, 1, 0x40, 0, 12, 0xF, 0xF0, 0xF00);
    // Twelve bytes follow the header, more than one 12-bit pixel needs, so a lack of data cannot
    // be the reason for the refusal.
    bad_bits.resize(140);
    const Case cases[] = {
        {"empty", {}},
        {"three bytes", {0x89, 0x50, 0x4E}},
        {"not an image", bytes_of("GIF89a....")},
        {"png signature only", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}},
        {"dds header cut", bytes_of("DDS 1234")},
        {"dds blocks cut", truncated_bc1},
        {"dds too large", huge},
        {"dds odd bit count", bad_bits},
    };
    for (const Case& c : cases) {
        // Only ImageError counts. An exception of another type, such as a failed allocation, fails
        // the test as well.
        EXPECT_THROW(decode_image(c.bytes), ImageError) << c.what;
    }
}

// Every claim of a PNG file is checked against the file before the decoder sizes a buffer by it;
// the first two are the inputs that made an earlier decoder ask for 2 GiB and spend seconds on a
// TGA. Data past the image is not read, as by other decoders.
TEST(ImageCodec, PngClaimsAreCheckedBeforeDecoding) {
    const auto iend = png_chunk("IEND", {});
    const auto one_pixel = zlib_of({0, 1, 2, 3, 4});  // filter byte and one RGBA pixel
    auto idat_past_end = png_file({ihdr(1, 1, 8, 6)});
    // A hand-written chunk start: a length of nearly 2 GiB, then the type, then filler up to 296
    // bytes. png_chunk is not used because the file is to end inside the chunk.
    put_u32_be(idat_past_end, 0x7FFFFFFF);
    idat_past_end.insert(idat_past_end.end(), {'I', 'D', 'A', 'T'});
    idat_past_end.resize(296, 0x5A);
    // Bytes 12 to 15 hold the TGA width and height, low byte first: 0x1F01 is 7937 and 0x3B73 is
    // 15219. Byte 16 gives 24 bits per pixel.
    std::vector<std::uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x1F, 0x73, 0x3B, 24, 0};
    tga.resize(139, 0);
    auto damaged = one_pixel;
    // Byte 3 lies behind the two-byte zlib header, inside the compressed data. png_chunk computes
    // its checksum over the changed bytes, so the checksum matches and the error has to come from
    // inflating.
    damaged[3] ^= 0xFF;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    // error is a part of the expected message, so each file must be refused for its own reason and
    // not by an earlier, unrelated check.
    const Case cases[] = {
        {"IDAT longer than the file", idat_past_end, "the file ends before its \"IEND\" chunk"},
        {"TGA header claiming 7937x15219", tga, "no PNG signature"},
        {"signature cut", png_file({}), "ends before its \"IEND\""},
        {"IHDR not first", png_file({png_chunk("IDAT", one_pixel), ihdr(1, 1, 8, 6), iend}), "Missing IHDR before IDAT"},
        {"IHDR short", png_file({png_chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0}), iend}), "IHDR: invalid"},
        {"zero width", png_file({ihdr(0, 1, 8, 6), png_chunk("IDAT", one_pixel), iend}), "Image width is zero"},
        {"side past the limit", png_file({ihdr(kMaxImageSide + 1, 1, 8, 6), png_chunk("IDAT", one_pixel), iend}),
         "Image width exceeds user limit"},
        {"16-bit palette", png_file({ihdr(1, 1, 16, 3), png_chunk("IDAT", one_pixel), iend}), "Invalid color type/bit depth combination"},
        {"interlace method 2", png_file({ihdr(1, 1, 8, 6, 2), png_chunk("IDAT", one_pixel), iend}), "interlace method"},
        // 2048x2048 16-bit RGBA needs 32 MiB of inflated data; five bytes cannot back that.
        {"large image, one pixel of data", png_file({ihdr(2048, 2048, 16, 6), png_chunk("IDAT", one_pixel), iend}),
         "Not enough image data"},
        {"damaged data", png_file({ihdr(1, 1, 8, 6), png_chunk("IDAT", damaged), iend}), "damaged"},
        {"data cut short", png_file({ihdr(1, 1, 8, 6), png_chunk("IDAT", {one_pixel.begin(), one_pixel.end() - 6}), iend}),
         "Not enough image data"},
        {"no IDAT", png_file({ihdr(1, 1, 8, 6), iend}), "IEND: out of place"},
        {"no IEND", png_file({ihdr(1, 1, 8, 6), png_chunk("IDAT", one_pixel)}), "ends before its \"IEND\""},
    };
    for (const Case& c : cases) {
        // Both entry points must give the same refusal. Default arguments do not work through a
        // function pointer, so the byte limit is passed explicitly.
        for (Image (*decode)(std::span<const std::uint8_t>, std::uint64_t) : {decode_png, decode_image}) {
            // Skips the TGA row for decode_image, since that file does not start with the PNG
            // signature byte; decode_png still gets it.
            if (decode == decode_image && c.bytes.size() >= 4 && c.bytes[0] != 0x89) continue;  // not sniffed as PNG
            try {
                decode(c.bytes, kMaxImageBytes);
                ADD_FAILURE() << c.what << ": decoded";
            } catch (const ImageError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.what << ": " << e.what();
            }
        }
    }
    // Data past the image is left unread: the one grey pixel decodes.
    const Image extra = decode_png(png_file({ihdr(1, 1, 8, 0), png_chunk("IDAT", one_pixel), iend}));
    // An 8-bit grey pixel needs only the filter byte 0 and the sample 1. The sample becomes 1, 1,
    // 1 with full alpha, and the remaining 2, 3, 4 are ignored.
    EXPECT_EQ(extra.pixels, (std::vector<std::uint8_t>{1, 1, 1, 255}));
}

// Each use takes images up to its own total: a small file claiming more is refused from its
// header, before anything is inflated or allocated for it (a 1 MB file claiming 16384 x 16384
// RGBA once cost 2 GiB); within the total, the missing data is what refuses it.
TEST(ImageCodec, ImagesAreSizedByTheTotalTheirUseAllows) {
    const auto iend = png_chunk("IEND", {});
    // Five inflated bytes, far too few for each size below. A case that passes the size check
    // therefore still fails, but with a different message, which shows which check refused it.
    const auto idat = png_chunk("IDAT", zlib_of({0, 1, 2, 3, 4}));
    struct Case {
        const char* what;
        std::uint32_t side;
        std::uint8_t colour;  // PNG colour type; 0xFF: an uncompressed 32-bit DDS file
        std::uint64_t total;
        const char* error;
    };
    // Sizes count four bytes per decoded pixel, even for grey files. 4096 x 4096 x 4 is 67108864,
    // within the 68157440 for documents but above the 17825792 for thumbnails; 2048 x 2048 x 4 is
    // 16777216 and fits both.
    const Case cases[] = {
        {"16384 RGBA as a document image", 16384, 6, kMaxImageBytes,
         "image size 16384x16384 takes 1073741824 bytes, more than the 68157440 allowed here"},
        {"16384 RGBA as a thumbnail", 16384, 6, kMaxThumbnailBytes, "more than the 17825792 allowed here"},
        {"4096 grey as a thumbnail", 4096, 0, kMaxThumbnailBytes, "takes 67108864 bytes, more than the 17825792"},
        {"4096 grey as a document image", 4096, 0, kMaxImageBytes, "Not enough image data"},
        {"2048 RGBA as a thumbnail", 2048, 6, kMaxThumbnailBytes, "Not enough image data"},
        {"16384 DDS as a document image", 16384, 0xFF, kMaxImageBytes, "takes more than the 68157440 bytes"},
        {"2048 DDS as a thumbnail", 2048, 0xFF, kMaxThumbnailBytes, "pixel data is truncated"},
    };
    for (const Case& c : cases) {
        // The DDS variant is a bare header, so within the total it is refused for its missing
        // pixel data.
        const std::vector<std::uint8_t> bytes =
            c.colour == 0xFF ? dds_header(c.side, c.side, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u)
                             : png_file({ihdr(c.side, c.side, 8, c.colour), idat, iend});
        try {
            decode_image(bytes, c.total);
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const ImageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// Layouts whose inflated size differs from width x height x bytes: packed samples, palettes and
// the seven interlaced passes. Sample (x, y) is (3x + 5y) mod 2^depth.
TEST(ImageCodec, PngPackedAndInterlacedLayoutsDecode) {
    struct Case {
        const char* what;
        std::uint32_t w, h;
        std::uint8_t depth, colour, interlace;
    };
    const Case cases[] = {
        {"1-bit grey", 10, 2, 1, 0, 0},
        {"2-bit grey, interlaced", 5, 3, 2, 0, 1},
        {"8-bit grey, interlaced, every pass", 9, 9, 8, 0, 1},
        {"4-bit palette, interlaced", 5, 5, 4, 3, 1},
    };
    // The interlace passes as first column, first row, column step and row step. Their order
    // matters, because the rows of all passes are stored one after another in a single stream.
    static constexpr std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const Case& c : cases) {
        const std::uint32_t levels = 1u << c.depth;
        auto sample = [&](std::uint32_t x, std::uint32_t y) { return (3 * x + 5 * y) % levels; };
        std::vector<std::uint8_t> raw;
        // Appends the rows of one pass as PNG stores them: a filter byte, then the samples packed
        // from the high bit down. A pass that starts below the image adds nothing, as with first
        // row 4 in the image of height 3.
        auto add_pass = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t dx, std::uint32_t dy) {
            for (std::uint32_t y = y0; y < c.h; y += dy) {
                // A pass without columns must not leave filter bytes either, or everything after
                // it would shift. At width 4, for example, the second pass, which starts at column
                // 4, would be empty.
                if (x0 >= c.w) return;
                raw.push_back(0);  // no filter
                std::uint32_t acc = 0, bits = 0;
                for (std::uint32_t x = x0; x < c.w; x += dx) {
                    acc = (acc << c.depth) | sample(x, y);
                    bits += c.depth;
                    // The depths used divide 8 evenly, so the count reaches exactly 8 and no
                    // sample is split between two bytes.
                    if (bits == 8) raw.push_back(static_cast<std::uint8_t>(acc)), acc = 0, bits = 0;
                }
                // Each row ends on a whole byte, with the left-over samples at the top. Row 0 of
                // the 1-bit image has ten samples 0101010101: the first eight give 0x55, and the
                // last two are shifted by 6 to give 0x40.
                if (bits) raw.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
            }
        };
        if (c.interlace) {
            for (const auto& p : passes) add_pass(p[0], p[1], p[2], p[3]);
        } else {
            add_pass(0, 0, 1, 1);
        }
        std::vector<std::uint8_t> palette;
        // The three channels follow different rules, so a wrong index or a swapped channel changes
        // the result. The chunk is written only for colour type 3, where 16 levels keep i * 16 at
        // 240 or below.
        for (std::uint32_t i = 0; i < levels; ++i) palette.insert(palette.end(), {std::uint8_t(i * 16), std::uint8_t(255 - i), 7});
        const auto png = c.colour == 3 ? png_file({ihdr(c.w, c.h, c.depth, c.colour, c.interlace), png_chunk("PLTE", palette),
                                                   png_chunk("IDAT", zlib_of(raw)), png_chunk("IEND", {})})
                                       : png_file({ihdr(c.w, c.h, c.depth, c.colour, c.interlace),
                                                   png_chunk("IDAT", zlib_of(raw)), png_chunk("IEND", {})});
        Image img;
        try {
            img = decode_png(png);
        } catch (const ImageError& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
            // Goes on to the next layout, so one failure does not hide the others.
            continue;
        }
        // The sizes are asserted before the pixel loop, which would otherwise index outside a
        // smaller image.
        ASSERT_EQ(img.width, static_cast<int>(c.w)) << c.what;
        ASSERT_EQ(img.height, static_cast<int>(c.h)) << c.what;
        for (std::uint32_t y = 0; y < c.h; ++y) {
            for (std::uint32_t x = 0; x < c.w; ++x) {
                const std::uint32_t v = sample(x, y);
                // Grey samples are stretched to the full range: at 2 bits the values 0 to 3 become
                // 0, 85, 170 and 255. The division leaves no remainder for the depths 1, 2 and 8
                // used here.
                const std::uint8_t grey = static_cast<std::uint8_t>(v * 255 / (levels - 1));
                const std::uint8_t want[4] = {c.colour == 3 ? std::uint8_t(v * 16) : grey,
                                              c.colour == 3 ? std::uint8_t(255 - v) : grey,
                                              c.colour == 3 ? std::uint8_t(7) : grey, 255};
                EXPECT_EQ(std::memcmp(img.at(int(x), int(y)), want, 4), 0) << c.what << " at " << x << "," << y;
            }
        }
    }
}

namespace {
// Has a viewBox but no width or height, and takes its fill from the colour given when it is
// rasterised.
const char* kCircleSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">
  <circle cx="5" cy="5" r="4" fill="currentColor"/></svg>)";
// The opposite case: width and height without a viewBox. White makes the tint test simple, since
// multiplying it by a tint gives the tint itself.
const char* kWhiteSquareSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">
  <rect x="0" y="0" width="20" height="10" fill="#ffffff"/></svg>)";
} // namespace

TEST(ImageCodec, FilesPastTheReadLimitAreRefused) {
    const tarvo::testing::TempFolder folder{"tarvoui-big"};
    const std::string path = (folder / "big").string();
    // The stream is a temporary that closes at the end of the statement, so the byte is on file
    // before it is read back.
    std::ofstream(path) << "x";
    // Shows that the path can be read while the file is small, so the later refusal can only come
    // from its size.
    EXPECT_EQ(read_file_bytes(path).size(), 1u);
    std::filesystem::resize_file(path, kMaxFileBytes + 1);  // sparse: nothing is written
    try {
        read_file_bytes(path);
        ADD_FAILURE() << "a file past the limit was read";
    } catch (const ImageError& e) {
        EXPECT_NE(std::string(e.what()).find("is too large"), std::string::npos) << e.what();
    }
}

TEST(SvgIcon, IntrinsicSizeFromSizeOrViewBox) {
    const SvgImage circle = SvgImage::from_bytes(bytes_of(kCircleSvg));
    // With no width or height attribute, the size comes from the 10 x 10 viewBox.
    EXPECT_FLOAT_EQ(circle.intrinsic_width(), 10);
    EXPECT_FLOAT_EQ(circle.intrinsic_height(), 10);
    const SvgImage sq = SvgImage::from_bytes(bytes_of(kWhiteSquareSvg));
    EXPECT_FLOAT_EQ(sq.intrinsic_width(), 20);
    EXPECT_FLOAT_EQ(sq.intrinsic_height(), 10);
}

TEST(SvgIcon, RasterisesAtRequestedSizeWithCurrentColour) {
    const SvgImage circle = SvgImage::from_bytes(bytes_of(kCircleSvg));
    // Scales the 10-unit viewBox by 4, so the circle is centred on (20, 20) with a radius of 16.
    // The colour argument stands in for currentColor.
    const Image img = circle.rasterise(40, 40, {0, 128, 255, 255});
    ASSERT_EQ(img.width, 40);
    const std::uint8_t* c = img.at(20, 20);
    EXPECT_EQ(c[0], 0);
    EXPECT_NEAR(c[1], 128, 1);
    EXPECT_EQ(c[2], 255);
    EXPECT_EQ(c[3], 255);
    // Pixel (1, 1) is about 26 pixels from the centre, well past the radius.
    EXPECT_EQ(img.at(1, 1)[3], 0); // outside the circle
    // Edge pixels are antialiased: partial alpha, colour kept (straight alpha).
    bool partial = false;
    // Row 20 passes through the middle and crosses the edge near x = 4 and x = 36, where partly
    // covered pixels are expected.
    for (int x = 0; x < 40; ++x) {
        const std::uint8_t* p = img.at(x, 20);
        if (p[3] > 0 && p[3] < 255) {
            partial = true;
            // With premultiplied colour, blue would fall along with alpha. Here it must stay near
            // 255, with 3 levels allowed for rounding.
            EXPECT_NEAR(p[2], 255, 3);
        }
    }
    // Without this check the loop would also pass for a hard edge, because its colour comparison
    // would never run.
    EXPECT_TRUE(partial);
}

TEST(SvgIcon, TintMultipliesEveryChannel) {
    const SvgImage sq = SvgImage::from_bytes(bytes_of(kWhiteSquareSvg));
    Image img = sq.rasterise(20, 10);
    // Changes the image in place. White with full alpha times {255, 0, 0, 128} gives exactly the
    // tint, so alpha is multiplied too, not only the colours.
    tint_image(img, {255, 0, 0, 128});
    const std::uint8_t* p = img.at(5, 5);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[3], 128);
}

TEST(SvgIcon, BadDocumentsAndSizesAreRefused) {
    // An unfinished tag, empty input and a file that does not exist must all end in the same
    // exception type.
    EXPECT_THROW(SvgImage::from_bytes(bytes_of("<svg")), ImageError);
    EXPECT_THROW(SvgImage::from_bytes({}), ImageError);
    EXPECT_THROW(SvgImage::from_file("/nonexistent/icon.svg"), ImageError);
    const SvgImage circle = SvgImage::from_bytes(bytes_of(kCircleSvg));
    EXPECT_THROW(circle.rasterise(0, 10), ImageError);
    // 10 x 100000 pixels take only 4,000,000 bytes, well below the total allowed for document
    // images, so a limit on the total alone would not refuse this.
    EXPECT_THROW(circle.rasterise(10, 100000), ImageError);
}
