/*
 * Feeds hand-built byte buffers to the low-mip cache reader and the texture loader, and checks
 * what they accept, what they refuse and the sizes they derive. LowMipWriter appends entries to
 * one growing buffer, which goes to parseLowMipCache or loadLowMipCache; PNG and DDS bytes go to
 * loadTextureFromBytes. The load calls get null for their first two arguments, so the checks rest
 * on the returned records and sizes. A refused cache file has to leave the caller's texture map
 * empty and its byte total at zero.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "png_encode.hpp"
#include "qx64/textures/low_mip_cache.hpp"
#include "qx64/textures/texture_cache.hpp"

namespace {

// Entries follow one another in `bytes` with no padding in between. The entry methods return *this
// so that several can be chained, and a test may patch the finished bytes at a known offset.
struct LowMipWriter {
    std::vector<std::uint8_t> bytes;
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // One entry; each level holds its row pitch times its rows.
    LowMipWriter& entry(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t dxgi,
                        std::vector<std::uint32_t> pitches, std::vector<std::uint32_t> sizes, std::uint32_t version = 3) {
        // Offsets from the entry's start: magic 0, version 4, width 8, height 12, format 16, level
        // count 20, path length 24, size table 28. The pitch table follows the sizes although the
        // parameters come in the other order. Tests that patch bytes rely on these offsets.
        bytes.insert(bytes.end(), {'L', 'O', 'M', 'C'});
        u32(version);
        u32(width);
        u32(height);
        u32(dxgi);
        u32(static_cast<std::uint32_t>(sizes.size()));
        u32(static_cast<std::uint32_t>(path.size()));
        for (auto s : sizes) u32(s);
        for (auto p : pitches) u32(p);
        bytes.insert(bytes.end(), path.begin(), path.end());
        for (auto s : sizes) {
            // Rounds up to a multiple of 512 counted from the start of the whole buffer, not of
            // the entry: 600 bytes grow to 1024, while 1024 stay as they are.
            bytes.resize((bytes.size() + 511) / 512 * 512, 0);
            bytes.insert(bytes.end(), s, 0x7E);
        }
        return *this;
    }
    LowMipWriter& rgba(const std::string& path, std::uint32_t w, std::uint32_t h, std::uint32_t mips) {
        std::vector<std::uint32_t> pitches, sizes;
        for (std::uint32_t i = 0; i < mips; ++i) {
            // Halving stops at 1, so a 1x4 texture gives 1x4, 1x2 and 1x1 rather than a level of
            // zero width.
            const std::uint32_t lw = std::max(1u, w >> i), lh = std::max(1u, h >> i);
            pitches.push_back(lw * 4);
            sizes.push_back(lw * 4 * lh);
        }
        return entry(path, w, h, 28, pitches, sizes);
    }
};

TEST(LowMipCache, LevelsAndPaths) {
    LowMipWriter w;
    // The block-compressed entry is 20x8 in 4x4 blocks of 8 bytes: 5 blocks make a 40-byte row and
    // two rows make 80 bytes. Its 10x4 level needs 3 blocks in a single row, 24 bytes.
    w.rgba("a\\b.png", 64, 32, 3).rgba("thin.png", 1, 4, 3).entry("bc1.dds", 20, 8, 71, {40, 24}, {80, 24});
    std::vector<QX64::LowMipEntry> entries;
    ASSERT_TRUE(QX64::parseLowMipCache(w.bytes, {}, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, "a/b.png");
    ASSERT_EQ(entries[0].levels.size(), 3u);
    EXPECT_EQ(entries[0].levels[1].width, 32u);
    EXPECT_EQ(entries[0].levels[1].height, 16u);
    EXPECT_EQ(entries[0].levels[2].width, 16u);
    EXPECT_EQ(entries[0].levels[2].height, 8u);
    EXPECT_EQ(entries[1].levels[2].width, 1u);
    EXPECT_EQ(entries[1].levels[2].height, 1u);
    EXPECT_EQ(entries[2].renderFormat, 55u);
    EXPECT_EQ(entries[2].levels[0].rowWidth, 20u) << "ceil(40 / 8) x 4";
    for (const auto& e : entries) {
        for (const auto& l : e.levels) EXPECT_EQ(l.fileOffset % 512, 0u);
    }
}

TEST(LowMipCache, SkipsPathsAlreadyLoadedAndKeepsReadingAfterThem) {
    QX64::LowMipTextures existing;
    std::vector<std::uint8_t> first = LowMipWriter().rgba("shared.png", 8, 8, 2).bytes;
    std::uint64_t total = 0;
    std::unique_ptr<varne::RenderBuffer> upload;
    ASSERT_TRUE(QX64::loadLowMipCache(nullptr, nullptr, first, upload, existing, total));
    EXPECT_EQ(total, 8u * 8 * 4 + 4 * 4 * 4);
    LowMipWriter second;
    // Offers shared.png again at another size and with three levels. The reader has to step over
    // those levels to find next.png behind them.
    second.rgba("shared.png", 16, 16, 3).rgba("next.png", 4, 4, 1);
    ASSERT_TRUE(QX64::loadLowMipCache(nullptr, nullptr, second.bytes, upload, existing, total));
    EXPECT_EQ(existing.size(), 2u);
    EXPECT_EQ(existing.at("shared.png").texture->width, 8u) << "the file read first wins";
    EXPECT_EQ(existing.at("next.png").texture->width, 4u);
    EXPECT_FALSE(existing.at("next.png").transitioned);
}

TEST(LowMipCache, ABadEntryAddsNothingFromItsFile) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    auto truncated = LowMipWriter().rgba("a.png", 8, 8, 1).bytes;
    truncated.pop_back();
    auto hugeTable = LowMipWriter().rgba("a.png", 8, 8, 1).bytes;
    // Patches the lowest and highest byte of the level count, turning 1 into 0x7F0000FF.
    hugeTable[20] = 0xFF;
    hugeTable[23] = 0x7F;
    // An 8x8 level at 4 bytes a texel needs 32-byte rows and 256 bytes: 200 bytes are too few, and
    // a pitch of 16 is too narrow even with 256 bytes present. A 2x2 chain ends after two levels,
    // so three are too many. The first case puts a valid entry ahead of the bad one, which shows
    // that the valid one is dropped as well.
    const std::vector<Case> cases = {
        {"second entry of version 4", LowMipWriter().rgba("a.png", 8, 8, 1).entry("b.png", 4, 4, 28, {16}, {64}, 4).bytes},
        {"wrong magic", [] {
             auto b = LowMipWriter().rgba("a.png", 8, 8, 1).bytes;
             b[0] = 'X';
             return b;
         }()},
        {"level past the end", truncated},
        {"mip table past the end", hugeTable},
        {"level smaller than its rows", LowMipWriter().entry("a.png", 8, 8, 28, {32}, {200}).bytes},
        {"row pitch narrower than the level", LowMipWriter().entry("a.png", 8, 8, 28, {16}, {256}).bytes},
        {"no renderer format", LowMipWriter().entry("a.png", 4, 4, 29, {16}, {64}).bytes},
        {"more levels than the chain", LowMipWriter().rgba("a.png", 2, 2, 3).bytes},
        {"header cut short", std::vector<std::uint8_t>{'L', 'O', 'M', 'C', 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QX64::LowMipTextures textures;
        std::uint64_t total = 0;
        std::unique_ptr<varne::RenderBuffer> upload;
        EXPECT_FALSE(QX64::loadLowMipCache(nullptr, nullptr, c.bytes, upload, textures, total));
        EXPECT_TRUE(textures.empty());
        EXPECT_EQ(total, 0u);
    }
}

TEST(LowMipCache, MissingFileReportsTheOpenError) {
    QX64::MappedFile f;
    // Capturing has to start before open() runs; the later read ends it and compares the whole
    // message, newline included.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.open("/nonexistent/qx64-low-mip-cache.bin"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CreateFileW for /nonexistent/qx64-low-mip-cache.bin failed with error 2.\n");
}

std::vector<std::uint8_t> png(int width, int height) { return qx64test::plainPNG(width, height, 0x40); }

TEST(TexturesFromFiles, KindsAndSizes) {
    std::unique_ptr<varne::RenderBuffer> upload;
    auto t = QX64::TextureCache::loadTextureFromBytes(nullptr, nullptr, png(64, 2), upload);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->format, 20u);
    EXPECT_EQ(t->width, 64u);
    // 64 texels of 4 bytes fill exactly 256 bytes, so these rows need no padding.
    EXPECT_EQ(t->memorySize, 2u * 256);
    t = QX64::TextureCache::loadTextureFromBytes(nullptr, nullptr, png(65, 2), upload);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->memorySize, 2u * 512) << "rows of 260 bytes go at a 512-byte stride";
    const std::vector<std::uint8_t> text = {'t', 'e', 'x', 't', 0, 0};
    EXPECT_FALSE(QX64::TextureCache::loadTextureFromBytes(nullptr, nullptr, text, upload));
    auto broken = png(4, 4);
    broken.resize(broken.size() / 2);
    EXPECT_FALSE(QX64::TextureCache::loadTextureFromBytes(nullptr, nullptr, broken, upload));
    // A PNG header claiming 100000 x 100000 is refused before decoding.
    auto huge = png(1, 1);
    // 100000 as a big-endian number. The width lies at byte 16 and the height at byte 20, behind
    // the 8-byte signature and the first chunk's length and type.
    const std::uint8_t side[4] = {0x00, 0x01, 0x86, 0xA0};
    std::memcpy(huge.data() + 16, side, 4);
    std::memcpy(huge.data() + 20, side, 4);
    EXPECT_FALSE(QX64::TextureCache::loadTextureFromBytes(nullptr, nullptr, huge, upload));
}

TEST(TexturesFromFiles, DDSFilesMustHoldTheirMipData) {
    std::vector<std::uint8_t> dds(128, 0);
    auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(dds.data() + at, &v, 4); };
    put(0, 0x20534444);
    put(4, 124);
    put(12, 10);
    put(16, 10);
    put(28, 3);
    put(80, 4);
    std::memcpy(dds.data() + 84, "DXT1", 4);
    std::unique_ptr<varne::RenderBuffer> upload;
    EXPECT_FALSE(QX64::TextureCache::loadTextureFromBytes(nullptr, nullptr, dds, upload)) << "no texel data";
    // Header plus three levels of 8-byte blocks: 10x10 takes 3x3 blocks (72 bytes), 5x5 takes 2x2
    // (32) and 2x2 takes one (8). The expected size of 12x12 is 10x10 rounded up to whole blocks.
    dds.resize(128 + 72 + 32 + 8, 0x11);
    auto t = QX64::TextureCache::loadTextureFromBytes(nullptr, nullptr, dds, upload);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 12u);
    EXPECT_EQ(t->height, 12u);
    EXPECT_EQ(t->mipmaps, 3u);
    std::vector<std::uint8_t> header(dds.begin(), dds.begin() + 100);
    EXPECT_FALSE(QX64::TextureCache::loadTextureFromBytes(nullptr, nullptr, header, upload)) << "shorter than its header";
}

}  // namespace
