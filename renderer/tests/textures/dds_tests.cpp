/*
 * Builds DDS files in memory and checks how their headers are read, which render format, bit count
 * and block size a DXGI number gives, and how the mip levels are placed in an upload buffer. The
 * builder starts from a minimal accepted header, and chained calls add a pixel format or the DX10
 * extension. A helper turns the bytes into a header record, failing the test if they are refused,
 * and the layout tests pass that record on. The layout works from the record and a file size
 * alone, so those tests need no pixel data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "qx64/textures/dds.hpp"
#include "varne/render_format_size.hpp"

namespace {

// Fields are written by byte offset. The 128 zero bytes are the 4-byte magic number and the
// 124-byte header, so a field not set reads as 0.
struct DDSFile {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(128, 0);
    // Grows the file when the field lies past its end, which is how dx10() extends the header. The
    // value is stored in the host's byte order, which has to be little-endian to match the format.
    void put(std::size_t at, std::uint32_t v) {
        if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
        std::memcpy(bytes.data() + at, &v, 4);
    }
    // Copies the characters as they are, and put() copies them back the same way, so they stand in
    // the file in reading order. The string needs at least four characters.
    static std::uint32_t fourCC(const char* s) {
        std::uint32_t v;
        std::memcpy(&v, s, 4);
        return v;
    }
    // Height comes before width in the file, the reverse of the parameters. 124 and 32 are the
    // sizes that the header and its pixel format block state about themselves.
    DDSFile(std::uint32_t width, std::uint32_t height, std::uint32_t mips) {
        put(0, QX64::DDSMagic);
        put(4, 124);
        put(12, height);
        put(16, width);
        put(28, mips);
        put(76, 32);
    }
    DDSFile& legacyFourCC(const char* code) {
        // The flag makes the code count: "DX10" without it gives format 0 in the pixel format
        // test.
        put(80, 0x4);
        put(84, fourCC(code));
        return *this;
    }
    DDSFile& dx10(std::uint32_t dxgi, std::uint32_t resource, std::uint32_t misc) {
        legacyFourCC("DX10");
        put(128, dxgi);
        put(132, resource);
        put(136, misc);
        // This write ends at byte 148, which brings the file to the full length of the extended
        // header.
        put(144, 1);
        return *this;
    }
    DDSFile& rgb(std::uint32_t flags, std::uint32_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
        put(80, flags);
        put(88, bits);
        put(92, r);
        put(96, g);
        put(100, b);
        put(104, a);
        return *this;
    }
    DDSFile& data(std::size_t n) {
        bytes.resize(bytes.size() + n, 0x5A);
        return *this;
    }
};

// readDDSHeader returns true when it refuses a file, hence the EXPECT_FALSE.
QX64::DDSInfo read(const DDSFile& f) {
    QX64::DDSInfo info;
    EXPECT_FALSE(QX64::readDDSHeader(f.bytes, info));
    return info;
}

// 256 halves eight times down to 1, so nine levels are the full chain. A row of level 0 is 256 / 4
// = 64 blocks of 64 bits, or 512 bytes.
TEST(DDSHeader, DXT1WithNineLevels) {
    const auto info = read(DDSFile(256, 256, 9).legacyFourCC("DXT1"));
    EXPECT_EQ(info.format, 71u);
    EXPECT_EQ(info.blockWidth, 4u);
    EXPECT_EQ(info.blockHeight, 4u);
    EXPECT_EQ(info.bitsPerElement, 64u);
    EXPECT_EQ(info.mipCount, 9u);
    EXPECT_EQ(info.dataOffset, 128u);
    EXPECT_EQ(info.dimension, 1u);
    EXPECT_EQ((64 * info.bitsPerElement + 7) / 8, 512u) << "one row of blocks of level 0";
}

TEST(DDSHeader, ZeroHeightAndMipCountReadAsOne) {
    const auto info = read(DDSFile(8, 0, 0).legacyFourCC("DXT5"));
    EXPECT_EQ(info.height, 1u);
    EXPECT_EQ(info.mipCount, 1u);
    EXPECT_EQ(info.format, 77u);
}

TEST(DDSHeader, DX10Extension) {
    auto info = read(DDSFile(16, 16, 1).dx10(99, 3, 0));
    EXPECT_EQ(info.format, 99u);
    EXPECT_EQ(QX64::dxgiToRenderFormat(info.format), 74u) << "BC7_UNORM_SRGB";
    EXPECT_EQ(info.bitsPerElement, 128u);
    // The 20 bytes of the extension follow the 128 of the plain header.
    EXPECT_EQ(info.dataOffset, 148u);
    EXPECT_EQ(info.dimension, 1u);
    // The record numbers dimensions its own way: resource 2 becomes 0, 3 becomes 1 and 4 becomes
    // 2, while a resource of 3 with the cube bit set becomes 3.
    EXPECT_EQ(read(DDSFile(16, 16, 1).dx10(28, 3, 4)).dimension, 1u) << "miscFlag 4 is not the cube bit";
    EXPECT_EQ(read(DDSFile(16, 16, 1).dx10(28, 3, 2)).dimension, 3u);
    EXPECT_EQ(read(DDSFile(16, 16, 1).dx10(28, 4, 0)).dimension, 2u);
    EXPECT_EQ(read(DDSFile(16, 1, 1).dx10(28, 2, 0)).dimension, 0u);
}

TEST(DDSHeader, LegacyPixelFormats) {
    struct Case {
        const char* name;
        DDSFile file;
        std::uint32_t format;
    };
    const std::vector<Case> cases = {
        {"DX10 code without the FOURCC flag", [] {
             DDSFile f(4, 4, 1);
             f.put(84, DDSFile::fourCC("DX10"));
             return f;
         }(), 0},
        {"RGBA8", DDSFile(4, 4, 1).rgb(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 28},
        {"BGRA8", DDSFile(4, 4, 1).rgb(0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 87},
        {"BGR8 of 24 bits", DDSFile(4, 4, 1).rgb(0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0), 88},
        {"unknown RGB masks", DDSFile(4, 4, 1).rgb(0x40, 32, 1, 2, 3, 4), 0},
        {"luminance 8", DDSFile(4, 4, 1).rgb(0x20000, 8, 0xFF, 0, 0, 0), 61},
        {"alpha 8", DDSFile(4, 4, 1).rgb(0x2, 8, 0, 0, 0, 0xFF), 65},
        {"bump 16", DDSFile(4, 4, 1).rgb(0x80000, 16, 0xFF, 0xFF00, 0, 0), 51},
        {"D3DFMT A16B16G16R16F", [] {
             DDSFile f(4, 4, 1);
             // The code field holds the plain number 113 here and not four characters, so
             // legacyFourCC() cannot write it.
             f.put(80, 0x4);
             f.put(84, 113);
             return f;
         }(), 10},
        {"ATI2", DDSFile(4, 4, 1).legacyFourCC("ATI2"), 83},
        {"no flags", DDSFile(4, 4, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // read() also expects the header to be accepted. An unknown pixel format is therefore no
        // reading error; it gives format 0, which computeDDSLayout refuses later.
        EXPECT_EQ(read(c.file).format, c.format);
    }
}

TEST(DDSHeader, RefusesWhatIsNoWholeHeader) {
    QX64::DDSInfo info;
    DDSFile bad(4, 4, 1);
    bad.bytes[0] = 'X';
    EXPECT_TRUE(QX64::readDDSHeader(bad.bytes, info));
    DDSFile shortFile(4, 4, 1);
    shortFile.bytes.resize(100);
    EXPECT_TRUE(QX64::readDDSHeader(shortFile.bytes, info)) << "shorter than the 128-byte header";
    DDSFile dx10 = DDSFile(4, 4, 1).dx10(28, 3, 0);
    // 140 lies between the 128 bytes of the plain header and the 148 of the extended one, so the
    // first length check passes and the second has to catch it.
    dx10.bytes.resize(140);
    EXPECT_TRUE(QX64::readDDSHeader(dx10.bytes, info)) << "shorter than the DX10 header";
    DDSFile cube(4, 4, 1);
    cube.legacyFourCC("DXT1");
    cube.put(112, 0x200 | 0x400);
    EXPECT_TRUE(QX64::readDDSHeader(cube.bytes, info)) << "a cube map with one face";
    // 0xFE00 is the cube bit 0x200 together with the six face bits 0x400 to 0x8000; a cube map is
    // accepted with its faces complete.
    cube.put(112, 0xFE00);
    EXPECT_FALSE(QX64::readDDSHeader(cube.bytes, info));
    EXPECT_EQ(info.dimension, 3u);
}

TEST(DDSFormatTables, SpotChecks) {
    EXPECT_EQ(QX64::dxgiToRenderFormat(62), 51u);
    EXPECT_EQ(QX64::dxgiToRenderFormat(28), 20u);
    EXPECT_EQ(QX64::dxgiToRenderFormat(87), 24u);
    // A result of 0 means there is no render format for the DXGI number.
    EXPECT_EQ(QX64::dxgiToRenderFormat(29), 0u);
    EXPECT_EQ(QX64::dxgiToRenderFormat(71), 55u);
    EXPECT_EQ(QX64::dxgiToRenderFormat(100), 0u);
    EXPECT_EQ(QX64::dxgiBitsPerElement(66), 1u);
    EXPECT_EQ(QX64::dxgiBitsPerElement(150), 128u);
    EXPECT_EQ(QX64::dxgiBitsPerElement(500), 32u);
    std::uint32_t w, h;
    QX64::dxgiBlockSize(138, w, h);
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 4u);
    // Typeless BC5 gets a width of 1 and not the 4 of a block format; the layout tests refuse this
    // same format.
    QX64::dxgiBlockSize(82, w, h);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(varne::RenderFormatSize(20), 4u);
    EXPECT_EQ(varne::RenderFormatSize(55), 8u);
    EXPECT_EQ(varne::RenderFormatSize(74), 16u);
    EXPECT_EQ(varne::RenderFormatSize(72), 1u);
    EXPECT_EQ(varne::RenderFormatSize(99), 1u);
}

TEST(DDSLayout, BlockFormatOfTenByTen) {
    // 10 x 10 BC1 with three levels: 3 x 3, 2 x 2 and 1 x 1 blocks of 8 bytes.
    const auto info = read(DDSFile(10, 10, 3).legacyFourCC("DXT1"));
    QX64::DDSLayout layout;
    // The levels take 3 x 3 x 8 = 72, 2 x 2 x 8 = 32 and 8 bytes, so this size is exactly enough.
    ASSERT_TRUE(QX64::computeDDSLayout(info, 128 + 72 + 32 + 8, layout));
    // 10 is rounded up to whole 4 x 4 blocks: three blocks, or 12 pixels.
    EXPECT_EQ(layout.textureWidth, 12u);
    EXPECT_EQ(layout.textureHeight, 12u);
    ASSERT_EQ(layout.mips.size(), 3u);
    EXPECT_EQ(layout.mips[0].rowBytes, 24u);
    EXPECT_EQ(layout.mips[0].alignedRowBytes, 256u);
    EXPECT_EQ(layout.mips[0].rows, 3u);
    // Rows are padded to 256 bytes and levels start at multiples of 512. Level 0 fills 3 x 256 =
    // 768 bytes, so level 1 starts at 1024; its two rows end at 1536, where level 2 adds one row
    // of 256.
    EXPECT_EQ(layout.mips[1].bufferOffset, 1024u);
    EXPECT_EQ(layout.mips[2].width, 3u) << "the 12 x 12 texture's third level";
    EXPECT_EQ(layout.mips[2].rows, 1u) << "the third level (2 x 2) still takes one block row";
    // In the file the levels follow each other without padding, unlike in the buffer.
    EXPECT_EQ(layout.mips[2].fileOffset, 128u + 72 + 32);
    EXPECT_EQ(layout.bufferSize, 1536u + 256);
    EXPECT_FALSE(QX64::computeDDSLayout(info, 128 + 72 + 32 + 7, layout)) << "one byte short of the last level";
}

TEST(DDSLayout, CapsAndRefusals) {
    QX64::DDSLayout layout;
    // The header claims 30 levels, but 4, 2, 1 is as far as the size can be halved.
    auto info = read(DDSFile(4, 4, 30).rgb(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000));
    ASSERT_TRUE(QX64::computeDDSLayout(info, 1 << 20, layout));
    EXPECT_EQ(layout.mipCount, 3u) << "4 x 4 has a chain of three levels";
    info = read(DDSFile(32768, 4, 1).rgb(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000));
    // The file size is given as 2^40 bytes so that a lack of data cannot be the reason for the
    // refusal.
    EXPECT_FALSE(QX64::computeDDSLayout(info, std::uint64_t{1} << 40, layout)) << "wider than the cap";
    // Level 0 would be 16384 x 16384 blocks of 8 bytes, 2 GiB, against a file of 200 bytes.
    info = read(DDSFile(65536, 65536, 1).legacyFourCC("DXT1"));
    EXPECT_FALSE(QX64::computeDDSLayout(info, 200, layout)) << "a huge header with no data";
    info = read(DDSFile(4, 4, 1).dx10(82, 3, 0));
    EXPECT_FALSE(QX64::computeDDSLayout(info, 1 << 20, layout)) << "typeless BC5 has no consistent size";
    info = read(DDSFile(4, 4, 1).dx10(28, 4, 0));
    EXPECT_FALSE(QX64::computeDDSLayout(info, 1 << 20, layout)) << "three-dimensional";
    info = read(DDSFile(4, 4, 1));
    EXPECT_FALSE(QX64::computeDDSLayout(info, 1 << 20, layout)) << "no format";
}

}  // namespace
