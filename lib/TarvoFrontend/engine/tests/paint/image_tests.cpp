// PNG and DDS decoding, PNG encoding, SVG rasterising and tinting.
#include "tarvoui/engine/image.hpp"
#include "tarvoui/engine/svg.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace tarvoui::engine;

namespace {

std::vector<std::uint8_t> dds_header(std::uint32_t w, std::uint32_t h, std::uint32_t pf_flags, std::uint32_t fourcc,
                                     std::uint32_t bits = 0, std::uint32_t rm = 0, std::uint32_t gm = 0,
                                     std::uint32_t bm = 0, std::uint32_t am = 0) {
    std::vector<std::uint8_t> b(128, 0);
    auto put = [&](std::size_t off, std::uint32_t v) { std::memcpy(b.data() + off, &v, 4); };
    std::memcpy(b.data(), "DDS ", 4);
    put(4, 124);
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

} // namespace

TEST(ImageCodec, PngRoundTrip) {
    Image img(3, 2);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>(i * 11);
    const auto png = encode_png(img);
    EXPECT_EQ(sniff_image_format(png), ImageFormat::Png);
    const Image back = decode_image(png);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, img.pixels);
}

TEST(ImageCodec, DdsUncompressedBgra) {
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
    const std::uint8_t blk[8] = {0x00, 0xF8, 0x1F, 0x00, 0b00100100, 0x00, 0x00, 0x00};
    b.insert(b.end(), blk, blk + 8);
    Image img = decode_image(b);
    ASSERT_EQ(img.width, 3);
    EXPECT_EQ(img.at(0, 0)[0], 255);
    EXPECT_EQ(img.at(0, 0)[2], 0);
    EXPECT_EQ(img.at(1, 0)[2], 255);
    EXPECT_EQ(img.at(2, 0)[0], 170);
    EXPECT_EQ(img.at(2, 0)[2], 85);
    EXPECT_EQ(img.at(0, 1)[0], 255);
    EXPECT_EQ(img.at(0, 1)[3], 255);

    // BC3 with a constant alpha of 0x80 (both end points equal, all indices 0).
    auto c = dds_header(4, 4, 0x4, 0x35545844); // "DXT5"
    std::uint8_t blk3[16] = {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    c.insert(c.end(), blk3, blk3 + 16);
    img = decode_image(c);
    EXPECT_EQ(img.at(3, 3)[3], 0x80);
    EXPECT_EQ(img.at(3, 3)[0], 255);
}

TEST(ImageCodec, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    auto truncated_bc1 = dds_header(8, 8, 0x4, 0x31545844);
    truncated_bc1.resize(128 + 8); // needs 4 blocks
    auto huge = dds_header(100000, 100000, 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u);
    auto bad_bits = dds_header(1, 1, 0x40, 0, 12, 0xF, 0xF0, 0xF00);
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
        EXPECT_THROW(decode_image(c.bytes), ImageError) << c.what;
    }
}

namespace {
const char* kCircleSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">
  <circle cx="5" cy="5" r="4" fill="currentColor"/></svg>)";
const char* kWhiteSquareSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">
  <rect x="0" y="0" width="20" height="10" fill="#ffffff"/></svg>)";
} // namespace

TEST(ImageCodec, FilesPastTheReadLimitAreRefused) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tarvoui_big_" + std::to_string(::getpid()))).string();
    std::ofstream(path) << "x";
    EXPECT_EQ(read_file_bytes(path).size(), 1u);
    std::filesystem::resize_file(path, kMaxFileBytes + 1);  // sparse: nothing is written
    try {
        read_file_bytes(path);
        ADD_FAILURE() << "a file past the limit was read";
    } catch (const ImageError& e) {
        EXPECT_NE(std::string(e.what()).find("is too large"), std::string::npos) << e.what();
    }
    std::filesystem::remove(path);
}

TEST(SvgIcon, IntrinsicSizeFromSizeOrViewBox) {
    const SvgImage circle = SvgImage::from_bytes(bytes_of(kCircleSvg));
    EXPECT_FLOAT_EQ(circle.intrinsic_width(), 10);
    EXPECT_FLOAT_EQ(circle.intrinsic_height(), 10);
    const SvgImage sq = SvgImage::from_bytes(bytes_of(kWhiteSquareSvg));
    EXPECT_FLOAT_EQ(sq.intrinsic_width(), 20);
    EXPECT_FLOAT_EQ(sq.intrinsic_height(), 10);
}

TEST(SvgIcon, RasterisesAtRequestedSizeWithCurrentColour) {
    const SvgImage circle = SvgImage::from_bytes(bytes_of(kCircleSvg));
    const Image img = circle.rasterise(40, 40, {0, 128, 255, 255});
    ASSERT_EQ(img.width, 40);
    const std::uint8_t* c = img.at(20, 20);
    EXPECT_EQ(c[0], 0);
    EXPECT_NEAR(c[1], 128, 1);
    EXPECT_EQ(c[2], 255);
    EXPECT_EQ(c[3], 255);
    EXPECT_EQ(img.at(1, 1)[3], 0); // outside the circle
    // Edge pixels are antialiased: partial alpha, colour kept (straight alpha).
    bool partial = false;
    for (int x = 0; x < 40; ++x) {
        const std::uint8_t* p = img.at(x, 20);
        if (p[3] > 0 && p[3] < 255) {
            partial = true;
            EXPECT_NEAR(p[2], 255, 3);
        }
    }
    EXPECT_TRUE(partial);
}

TEST(SvgIcon, TintMultipliesEveryChannel) {
    const SvgImage sq = SvgImage::from_bytes(bytes_of(kWhiteSquareSvg));
    Image img = sq.rasterise(20, 10);
    tint_image(img, {255, 0, 0, 128});
    const std::uint8_t* p = img.at(5, 5);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[3], 128);
}

TEST(SvgIcon, BadDocumentsAndSizesAreRefused) {
    EXPECT_THROW(SvgImage::from_bytes(bytes_of("<svg")), ImageError);
    EXPECT_THROW(SvgImage::from_bytes({}), ImageError);
    EXPECT_THROW(SvgImage::from_file("/nonexistent/icon.svg"), ImageError);
    const SvgImage circle = SvgImage::from_bytes(bytes_of(kCircleSvg));
    EXPECT_THROW(circle.rasterise(0, 10), ImageError);
    EXPECT_THROW(circle.rasterise(10, 100000), ImageError);
}
