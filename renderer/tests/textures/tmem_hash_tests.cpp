/*
 * Pins down the exact bytes that identify a texture in TMEM, for each hash version from 0 to 5.
 * Most tests build the expected stream by hand, with take() for TMEM bytes and trailer() for the
 * tile's description, and compare its XXH3 hash with the result of TMEMHasher or hashTMEM. Others
 * change a single byte and check whether the hash moves. The order of the pieces matters: texels
 * first, then palette entries, then the trailer. A change that breaks an expectation here would
 * give existing textures new hashes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "qx64/textures/tmem_hash.hpp"

namespace {

using QX64::hashTMEM;
using RDPTile = QX64::RDP::Tile;
using QX64::TMEMHasher;

using Bytes = std::vector<std::uint8_t>;

std::uint64_t xxh(const Bytes& b) { return XXH3_64bits(b.data(), b.size()); }

struct TMEMImage {
    std::array<std::uint8_t, 4096> bytes{};
    TMEMImage() {
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 7));
    }
    // TMEM bytes [from, to).
    void take(Bytes& out, std::uint32_t from, std::uint32_t to) const {
        for (std::uint32_t a = from; a < to; ++a) out.push_back(bytes[a]);
    }
};

// Appends the 12 bytes that close a hashTMEM stream, lowest byte first whatever the host's byte
// order. Note that siz comes before fmt here, while tile() takes fmt first. The tile's start and
// palette number are not part of it.
void trailer(Bytes& out, std::uint16_t width, std::uint16_t height, std::uint32_t tlut, std::uint16_t line,
             std::uint8_t siz, std::uint8_t fmt) {
    const auto le = [&](std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    le(width, 2);
    le(height, 2);
    le(tlut, 4);
    le(line, 2);
    le(siz, 1);
    le(fmt, 1);
}

RDPTile tile(std::uint8_t fmt, std::uint8_t siz, std::uint16_t line, std::uint16_t tmem, std::uint8_t palette = 0) {
    RDPTile t;
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmem;
    t.palette = palette;
    return t;
}

// Which TMEM bytes one addRange call hashes.
struct RangeCase {
    const char* name;
    std::uint32_t version;
    std::uint32_t start, size;
    bool oddRow;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;  // [from, to) runs
};

class HasherRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(HasherRanges, HashTheBytesTheLayoutHolds) {
    const RangeCase& c = GetParam();
    TMEMImage tmem;
    TMEMHasher h(tmem.bytes.data(), 4096, c.version, false);
    // The second argument is where the region begins and the constructor's 4096 is how long it is;
    // addresses wrap within that region.
    h.addRange(c.start, 0, c.size, c.oddRow);
    Bytes expected;
    for (const auto& [from, to] : c.expected) tmem.take(expected, from, to);
    EXPECT_EQ(h.digest(), xxh(expected));
}

// From version 4 an odd row has the 4-byte halves of each 8-byte group swapped. Whole groups are
// still taken as they lie, so the swap matters just for the last partial group: 10 bytes from 16
// take 16 to 24, then 28 to 30. Six bytes touch offsets 4 to 7 and 0 to 1, hashed in ascending
// order as {0, 2} and {4, 8}. The unaligned case is the same pattern moved to 4090, with the part
// beyond 4096 wrapping to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, HasherRanges,
    testing::Values(RangeCase{"WrapsOnce", 5, 4000, 200, false, {{4000, 4096}, {0, 104}}},
                    RangeCase{"LongerThanRegionReadsItOnce", 5, 100, 5000, false, {{100, 4096}, {0, 100}}},
                    RangeCase{"OddRowPartialGroupV4", 4, 16, 10, true, {{16, 24}, {28, 30}}},
                    RangeCase{"OddRowIgnoredBeforeV4", 3, 16, 10, true, {{16, 26}}},
                    RangeCase{"OddRowSixBytes", 4, 0, 6, true, {{0, 2}, {4, 8}}},
                    RangeCase{"OddRowFourBytes", 5, 8, 4, true, {{12, 16}}},
                    RangeCase{"OddRowWholeGroups", 5, 8, 16, true, {{8, 24}}},
                    // Hashes start rows on whole words; an unaligned caller never reads past TMEM.
                    RangeCase{"UnalignedOddRowStaysInside", 4, 4090, 6, true, {{4090, 4092}, {4094, 4096}, {0, 2}}}),
    [](const testing::TestParamInfo<RangeCase>& i) { return i.param.name; });

TEST(TMEMHasher, UpperHalfOfASmallRegion) {
    TMEMImage tmem;
    TMEMHasher h(tmem.bytes.data(), 2048, 5, false);
    // 2048 + 2000 leaves 48 bytes before the end of TMEM; the other 52 continue at 2048, not at 0.
    h.addRange(2000, 2048, 100, false);  // wraps inside the 2048-byte half
    Bytes expected;
    tmem.take(expected, 2048 + 2000, 4096);
    tmem.take(expected, 2048, 2048 + 52);
    EXPECT_EQ(h.digest(), xxh(expected));
}

TEST(TMEMHasher, StreamsPastTheBufferAndHashesLikeOneShot) {
    TMEMImage tmem;
    Bytes data(8193);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13 + 7);
    TMEMHasher h(tmem.bytes.data(), 4096, 5, false);
    // Exactly fills the buffer. A full buffer is not flushed until more data arrives, so the next
    // byte starts the stream and is then alone in the buffer.
    h.append(data.data(), 8192);
    EXPECT_FALSE(h.streaming());
    EXPECT_EQ(h.bufferedLength(), 8192u);
    h.append(data.data() + 8192, 1);
    EXPECT_TRUE(h.streaming());
    EXPECT_EQ(h.bufferedLength(), 1u);
    EXPECT_EQ(h.digest(), xxh(data));

    // A block larger than the buffer goes straight into the stream.
    Bytes big(20000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i ^ (i >> 5));
    TMEMHasher h2(tmem.bytes.data(), 4096, 5, false);
    // Leaves 10 bytes waiting, which have to enter the stream before the large block for the order
    // to hold.
    h2.append(big.data(), 10);
    h2.append(big.data() + 10, big.size() - 10);
    EXPECT_EQ(h2.digest(), xxh(big));
}

TEST(TMEMHasher, EmptyStreamIsTheHashOfNothing) {
    TMEMImage tmem;
    TMEMHasher h(tmem.bytes.data(), 4096, 5, false);
    EXPECT_EQ(h.digest(), XXH3_64bits(nullptr, 0));
}

TEST(TMEMHasher, ByteValuesAreRecordedOnlyForPaletteTexturesAtVersionFive) {
    TMEMImage tmem;
    for (const auto& [version, palette, recorded] :
         std::vector<std::tuple<std::uint32_t, bool, bool>>{{4, true, false}, {5, false, false}, {5, true, true}}) {
        TMEMHasher h(tmem.bytes.data(), 4096, version, palette);
        h.addRange(0, 0, 8, false);
        // Neither value occurs among the first 8 TMEM bytes (0, 31, 62, 93, 124, 155, 186, 217),
        // so counting them by mistake would fail the comparison below.
        const std::uint8_t extra[2] = {0xFF, 0xFE};
        h.append(extra, 2);  // palette and trailer bytes never count
        EXPECT_EQ(h.usedByteValuesValid(), recorded) << version << palette;
        if (recorded) {
            std::array<bool, 256> expected{};
            for (int i = 0; i < 8; ++i) expected[tmem.bytes[i]] = true;
            EXPECT_EQ(h.usedByteValues(), expected);
        }
    }
}

// The exact stream of a few textures, as texture packs know them.
TEST(HashTMEM, StreamOfA16BitTextureWithSpareLineBytes) {
    TMEMImage tmem;
    const RDPTile t = tile(0, 2, 2, 10);  // 16 bytes per line, 8 bytes per row of 4 texels
    Bytes v5, v1;
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t row = 80 + i * 16;
        tmem.take(v5, row, row + 8);  // whole groups are taken as they lie, odd rows too
    }
    trailer(v5, 4, 3, 0, 2, 2, 0);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 4, 3, 0, 5), xxh(v5));

    // Versions 0 and 1 take one unbroken run from the first row's start to the last row's end: two
    // full 16-byte lines plus 8 bytes, spare bytes included.
    tmem.take(v1, 80, 80 + 8 + 16 * 2);
    trailer(v1, 4, 3, 0, 2, 2, 0);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 4, 3, 0, 1), xxh(v1));
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 4, 3, 0, 0), xxh(v1));
}

TEST(HashTMEM, StreamOfAnOddRowPartialGroupAtVersionFour) {
    TMEMImage tmem;
    // The format is a palette one, but tlut is 0 in the calls below, so no palette bytes enter the
    // stream.
    const RDPTile t = tile(2, 1, 1, 0);  // 8-bit, 8 bytes per line, rows of 3 bytes
    Bytes v4, v3;
    tmem.take(v4, 0, 3);
    // Row 1 starts at byte 8. Its 3 bytes are offsets 0 to 2 of that group, which the swap moves
    // to 4 to 6, so 12 to 14.
    tmem.take(v4, 12, 15);  // odd row: its first bytes lie in the group's upper half
    trailer(v4, 3, 2, 0, 1, 1, 2);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 3, 2, 0, 4), xxh(v4));
    tmem.take(v3, 0, 3);
    tmem.take(v3, 8, 11);
    trailer(v3, 3, 2, 0, 1, 1, 2);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 3, 2, 0, 3), xxh(v3));
}

TEST(HashTMEM, StreamOfACI8TextureAtVersionFive) {
    TMEMImage tmem;
    for (int i = 0; i < 8; ++i) tmem.bytes[i] = static_cast<std::uint8_t>(i < 4 ? 9 : 2);  // texels use 2 and 9
    const RDPTile t = tile(2, 1, 1, 0);
    Bytes v5;
    tmem.take(v5, 0, 8);
    // Palette entries take 8 bytes each in the upper half and are added in ascending order of
    // value: entry 2 comes before 9 although the texels hold 9 first.
    tmem.take(v5, 2048 + 2 * 8, 2048 + 3 * 8);
    tmem.take(v5, 2048 + 9 * 8, 2048 + 10 * 8);
    trailer(v5, 8, 1, 0x8000, 1, 1, 2);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 8, 1, 0x8000, 5), xxh(v5));

    Bytes v4;  // the whole palette, texel addresses confined to the lower half from version 3
    tmem.take(v4, 0, 8);
    tmem.take(v4, 2048, 4096);
    trailer(v4, 8, 1, 0x8000, 1, 1, 2);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 8, 1, 0x8000, 4), xxh(v4));
}

TEST(HashTMEM, TrailerTellsTilesOverTheSameBytesApart) {
    TMEMImage tmem;
    const RDPTile base = tile(2, 1, 2, 0);
    const std::uint64_t h = hashTMEM(tmem.bytes.data(), base, 16, 4, 0, 5);
    struct Variant {
        const char* name;
        RDPTile t;
        std::uint16_t width, height;
        std::uint32_t tlut;
    };
    // The siz case halves the width to keep the bytes the same: 8 texels of 2 bytes cover the same
    // 16-byte row as 16 texels of 1 byte, leaving the trailer to tell them apart.
    const Variant variants[] = {
        {"line", tile(2, 1, 3, 0), 16, 4, 0},  {"siz", tile(2, 2, 2, 0), 8, 4, 0},
        {"fmt", tile(3, 1, 2, 0), 16, 4, 0},   {"width", base, 15, 4, 0},
        {"height", base, 16, 3, 0},            {"tlut", base, 16, 4, 0x8000},
    };
    for (const Variant& v : variants) EXPECT_NE(hashTMEM(tmem.bytes.data(), v.t, v.width, v.height, v.tlut, 5), h) << v.name;
}

TEST(HashTMEM, CI4PaletteEntriesCountOnlyWhenUsedFromVersionFive) {
    TMEMImage tmem;
    // Each palette of 16 entries takes 128 bytes, so palette 3 begins 3 * 128 = 384 bytes into the
    // upper half.
    const RDPTile t = tile(2, 0, 1, 0, 3);  // CI4 with palette 3: entries at 2048 + 384
    // Texels use entries 1 and 2 only.
    for (int i = 0; i < 8; ++i) tmem.bytes[i] = 0x12;
    // Captures tmem by reference, so each call hashes the bytes as they stand after the edits
    // below.
    const auto hashes = [&](std::uint32_t version) { return hashTMEM(tmem.bytes.data(), t, 16, 1, 0x8000, version); };
    const std::uint64_t v4 = hashes(4), v5 = hashes(5);
    tmem.bytes[2048 + 384 + 7 * 8] ^= 0xFF;  // entry 7: no texel uses it
    EXPECT_NE(hashes(4), v4);
    EXPECT_EQ(hashes(5), v5);
    tmem.bytes[2048 + 384 + 2 * 8 + 3] ^= 0xFF;  // entry 2: used
    EXPECT_NE(hashes(5), v5);
    // Entry 5 of palette 0. The hash is taken with the byte flipped and again with it restored;
    // equal results show that version 4 covers the tile's own palette and not the whole upper
    // half.
    tmem.bytes[2048 + 5 * 8] ^= 0xFF;  // another palette's bytes
    const std::uint64_t after = hashes(4);
    tmem.bytes[2048 + 5 * 8] ^= 0xFF;
    EXPECT_EQ(hashes(4), after);
}

TEST(HashTMEM, CI4UsingEverySixteenEntriesHashesAlikeAtFourAndFive) {
    TMEMImage tmem;
    // The bytes run 0x01, 0x23 up to 0xEF, so each of the 16 entries is used once. Picking used
    // entries in ascending order then yields the same 128 bytes as taking the palette whole.
    for (int i = 0; i < 8; ++i) tmem.bytes[i] = static_cast<std::uint8_t>((2 * i) << 4 | (2 * i + 1));
    const RDPTile t = tile(2, 0, 1, 0, 0);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 16, 1, 0x8000, 5), hashTMEM(tmem.bytes.data(), t, 16, 1, 0x8000, 4));
}

TEST(HashTMEM, RGBA32HashesBothHalves) {
    TMEMImage tmem;
    // 4 texels per row: 8 bytes of each half; the 16-byte line leaves 8 spare bytes per row.
    const RDPTile t = tile(0, 3, 2, 4);
    Bytes expected;
    // Rows start at 32 and 48 in both halves. The lower half's rows all come first, then the upper
    // half's; they are not interleaved row by row.
    tmem.take(expected, 32, 40);
    tmem.take(expected, 48, 56);
    tmem.take(expected, 2048 + 32, 2048 + 40);
    tmem.take(expected, 2048 + 48, 2048 + 56);
    trailer(expected, 4, 2, 0, 2, 3, 0);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 4, 2, 0, 5), xxh(expected));
    const std::uint64_t before = hashTMEM(tmem.bytes.data(), t, 4, 2, 0, 5);
    // Lies in row 1 of the upper half (48 to 56), so the hash has to change.
    tmem.bytes[2048 + 50] ^= 1;
    EXPECT_NE(hashTMEM(tmem.bytes.data(), t, 4, 2, 0, 5), before);
}

TEST(HashTMEM, VersionRulesApplyOnlyWhereTheyMatter) {
    TMEMImage tmem;
    // Line equal to the row: versions 1 and 2 agree.
    const RDPTile packed = tile(0, 2, 2, 0);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), packed, 8, 4, 0, 1), hashTMEM(tmem.bytes.data(), packed, 8, 4, 0, 2));
    // A longer line: from version 2 the spare bytes between rows no longer count.
    const RDPTile spaced = tile(0, 2, 4, 0);
    const std::uint64_t v1 = hashTMEM(tmem.bytes.data(), spaced, 8, 4, 0, 1);
    const std::uint64_t v2 = hashTMEM(tmem.bytes.data(), spaced, 8, 4, 0, 2);
    // Row 0 fills bytes 0 to 15 of a 32-byte line, so byte 20 belongs to no texel.
    tmem.bytes[20] ^= 0x5A;  // inside row 0's spare bytes
    EXPECT_NE(hashTMEM(tmem.bytes.data(), spaced, 8, 4, 0, 1), v1);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), spaced, 8, 4, 0, 2), v2);
    // Versions 0 and 1 always agree.
    for (const RDPTile& t : {packed, spaced, tile(2, 0, 1, 0, 2), tile(0, 3, 2, 0)}) {
        // Run with and without a palette mode, over packed, spaced, 4-bit and 32-bit tiles.
        for (std::uint32_t tlut : {0u, 0x8000u}) {
            EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 8, 4, tlut, 0), hashTMEM(tmem.bytes.data(), t, 8, 4, tlut, 1));
        }
    }
}

TEST(HashTMEM, PaletteTexturesWrapInTheLowerHalfFromVersionThree) {
    TMEMImage tmem;
    const RDPTile t = tile(2, 1, 1, 255);  // starts 8 bytes before the lower half's end
    Bytes v3;
    tmem.take(v3, 2040, 2048);
    tmem.take(v3, 0, 8);
    tmem.take(v3, 2048, 4096);
    trailer(v3, 16, 1, 0x8000, 1, 1, 2);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 16, 1, 0x8000, 3), xxh(v3));
    Bytes v2;
    // Before version 3 the 16 texel bytes run straight on into the upper half, so bytes 2048 to
    // 2055 are hashed twice: once as texels and once as palette.
    tmem.take(v2, 2040, 2056);
    tmem.take(v2, 2048, 4096);
    trailer(v2, 16, 1, 0x8000, 1, 1, 2);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 16, 1, 0x8000, 2), xxh(v2));
}

TEST(HashTMEM, ZeroHeightHashesNoTexels) {
    TMEMImage tmem;
    Bytes expected;
    // The trailer is still hashed, so an empty texture keeps its width and format in its hash and
    // does not end up as the hash of nothing.
    trailer(expected, 4, 0, 0, 1, 2, 0);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), tile(0, 2, 1, 0), 4, 0, 0, 5), xxh(expected));
}

}  // namespace
