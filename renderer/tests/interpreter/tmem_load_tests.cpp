/*
 * Checks the path of a texture load from command to TMEM bytes. A load stores its coordinates in
 * the tile descriptor and, when its range is valid, joins the state's loadOperations; replaying
 * that list copies console RAM into TMEM, where the tests compare it with a known pattern. The
 * texture image and tile must be set before the load that uses them, and the word counts are read
 * from the tile after it.
 */
#include "interpreter_fixture.hpp"

namespace {

using QX64::LoadOperation;
using QX64::RDP;

class TMEMLoads : public qx64test::InterpreterTest {
protected:
    static constexpr std::uint32_t Image = 0x40000;

    void SetUp() override {
        // Console byte at address a holds a value derived from a.
        for (std::uint32_t a = Image; a < Image + 0x10000; ++a) tarvo::rdram_write_u8(ram_.data(), tarvo::rdram_base_vram | a, pattern(a));
        state_->changedAttributes = 0;
    }
    // The odd factor makes all 256 bytes of a page differ, and the shifted term changes bytes that
    // lie 256 or 4096 apart, so a row left over from an earlier TMEM wrap cannot pass for the
    // right one.
    static std::uint8_t pattern(std::uint32_t a) { return static_cast<std::uint8_t>((a * 7) ^ (a >> 8)); }
    RDP& rdp() { return *state_->rdp; }
};

TEST_F(TMEMLoads, CommandsRecordAndMark) {
    startTask();
    state_->changedAttributes = 0;
    runList({{0xFD10001F, Image},                                         // 16-bit image, 32 texels wide
             {0xF5100000 | (8u << 9), 0x00000000},                        // tile 0: 16-bit, line 8
             {0xF4000000, (124u << 12) | 28u},                            // load tile 0: 32 x 8 texels
             {0xF3000000, 0x01000000 | (63u << 12) | 0x800u},             // load block tile 1, dxt 0x800
             {0xF0000000, 0x02000000 | (1020u << 12)}});                  // load TLUT tile 2, 256 entries
    ASSERT_EQ(state_->loadOperations.size(), 3u);
    EXPECT_EQ(state_->loadOperations[0].type, LoadOperation::Tile);
    EXPECT_EQ(state_->loadOperations[0].tile.lrs, 124);
    EXPECT_EQ(state_->loadOperations[0].textureImage.address, Image);
    EXPECT_EQ(state_->loadOperations[1].type, LoadOperation::Block);
    EXPECT_EQ(state_->loadOperations[1].lrt, 0x800);
    EXPECT_EQ(state_->loadOperations[1].tileIndex, 1);
    EXPECT_EQ(state_->loadOperations[2].type, LoadOperation::TLUT);
    EXPECT_TRUE(marked(QX64::DrawAttribute::Texture));
}

TEST_F(TMEMLoads, InvalidRangesStoreCoordinatesOnly) {
    // The right edge 20 lies left of 40, and the block below ends at texel 2048: both tiles keep
    // these numbers, yet nothing is recorded or marked.
    rdp().loadTile(3, 40, 0, 20, 8);
    rdp().loadBlock(4, 0, 0, 2048, 0);
    EXPECT_EQ(rdp().tiles[3].uls, 40);
    EXPECT_EQ(rdp().tiles[3].lrs, 20);
    EXPECT_EQ(rdp().tiles[4].lrs, 2048);
    EXPECT_TRUE(state_->loadOperations.empty());
    EXPECT_EQ(state_->changedAttributes, 0u);
}

TEST_F(TMEMLoads, TLUTWarningsShareTheLoadNumberInDeveloperMode) {
    rdp().setTextureImage(0, 1, 16, Image);
    rdp().setTile(5, 0, 1, 0, 0x100, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTLUT(5, 0, 0, 60, 0);
    EXPECT_TRUE(state_->warnings.empty());  // only in developer mode
    state_->developerMode = true;
    rdp().loadTLUT(5, 0, 0, 60, 0);
    // The silent first load was number 0, so this one is 1, and both of its warnings carry that
    // number.
    ASSERT_EQ(state_->warnings.size(), 2u);
    EXPECT_EQ(state_->warnings[0].indices[0], 1u);
    EXPECT_EQ(state_->warnings[1].indices[0], 1u);
    EXPECT_EQ(state_->warnings[0].text,
              "Load Operation #1: RDP::loadTLUT called with incorrect texture image siz 1. Loading TLUTs that don't use "
              "16-bit formats might not work correctly.");
    EXPECT_EQ(state_->warnings[1].text,
              "Load Operation #1: RDP::loadTLUT called with incorrect tile descriptor #5 with siz 1. Loading TLUTs that "
              "don't use 4-bit formats as their tile size might not work correctly.");
}

TEST_F(TMEMLoads, TileReplaySwapsOddRowsAndSkipsRowsThatWrapAway) {
    // 100 rows of 64 bytes (32 16-bit texels), line 8: only the last 64 rows survive the wrap.
    rdp().setTextureImage(0, 2, 32, Image);
    rdp().setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTile(0, 0, 0, 124, 99 * 4);
    // 100 rows of 8 words would need 800, so the count stops at the 512 words of TMEM.
    EXPECT_EQ(RDP::loadTileTMEMWords(rdp().tiles[0]), 512u);
    rdp().tmem.fill(0xEE);
    rdp().replayLoadOperations(state_->loadOperations);
    // Row 99 lands at 6336 mod 4096 = 2240, where row 35 would also go, so 36 is the first row
    // that is not overwritten.
    for (std::uint32_t r = 36; r < 100; ++r) {
        const std::uint32_t parity = (r & 1) ? 4 : 0;
        for (std::uint32_t k = 0; k < 64; ++k) {
            ASSERT_EQ(rdp().tmem[((r * 64 + k) % 4096) ^ parity], pattern(Image + r * 64 + k)) << r << " " << k;
        }
    }
    EXPECT_EQ(rdp().tmemLoadRecords[0].type, LoadOperation::Tile);
}

TEST_F(TMEMLoads, RGBA32BlockSplitsHalvesAndFlipsParityEveryWordAtDxt2048) {
    rdp().setTextureImage(0, 3, 8, Image);
    rdp().setTile(0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    // Eight texels of 4 bytes make four words in RAM but only two in each half of TMEM, hence the
    // count below.
    rdp().loadBlock(0, 0, 0, 7, 2048);  // four words
    EXPECT_EQ(RDP::loadBlockTMEMWords(rdp().tiles[0]), 2u);
    rdp().replayLoadOperations(state_->loadOperations);
    const auto b = [&](std::uint32_t a) { return pattern(Image + a); };
    // Word 0 at 0 with parity 0; word 1 after one line and a flip lands at 12 XOR 4 = 8.
    EXPECT_EQ(rdp().tmem[0], b(0));
    EXPECT_EQ(rdp().tmem[1], b(1));
    EXPECT_EQ(rdp().tmem[2], b(4));
    EXPECT_EQ(rdp().tmem[3], b(5));
    EXPECT_EQ(rdp().tmem[2048], b(2));
    // Alpha of texel 1: its red and green sit at 2 and 3, its blue and alpha 2048 higher.
    EXPECT_EQ(rdp().tmem[2051], b(7));
    EXPECT_EQ(rdp().tmem[8], b(8));
    EXPECT_EQ(rdp().tmem[2048 + 11], b(15));
}

TEST_F(TMEMLoads, TLUTOfTwoHundredFiftySixEntriesFillsHalfOfTMEM) {
    rdp().setTextureImage(0, 2, 256, Image);
    rdp().setTile(7, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTLUT(7, 0, 0, 255 * 4, 0);
    EXPECT_EQ(RDP::loadTLUTTMEMWords(rdp().tiles[7]), 64u);
    rdp().tmem.fill(0);
    rdp().replayLoadOperations(state_->loadOperations);
    for (std::uint32_t e = 0; e < 256; ++e) {
        for (std::uint32_t k = 0; k < 8; ++k) {
            // Each 2-byte entry is repeated four times to fill a word, so entry 255 ends at byte
            // 4095.
            ASSERT_EQ(rdp().tmem[2048 + e * 8 + k], pattern(Image + e * 2 + (k & 1))) << e;
        }
    }
    EXPECT_EQ(rdp().tmem[0], 0);
}

TEST_F(TMEMLoads, ReplayFromOutsideConsoleMemoryReadsZeros) {
    // Only the first 16 bytes of row 0 lie inside console RAM. The 0xEE fill shows that the zeros
    // checked below were written by the replay.
    rdp().setTextureImage(0, 2, 32, RamSize - 16);
    rdp().setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTile(0, 0, 0, 124, 4);
    rdp().tmem.fill(0xEE);
    rdp().replayLoadOperations(state_->loadOperations);
    EXPECT_EQ(rdp().tmem[32], 0);   // beyond the image's end
    // First byte of row 1, moved by the odd row's exchange.
    EXPECT_EQ(rdp().tmem[64 ^ 4], 0);
}

}  // namespace
