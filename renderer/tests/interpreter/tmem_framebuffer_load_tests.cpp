#include "interpreter_fixture.hpp"

#include "qx64/emulator_configuration.hpp"
#include "qx64/interpreter/framebuffer_manager.hpp"
#include "qx64/interpreter/workload.hpp"

namespace {

using QX64::Framebuffer;
using QX64::FramebufferOperation;
using QX64::LoadOperation;
using QX64::RDP;
using QX64::TileCopyKey;

// Console bytes 0, 1, .., 255 from Image on: TMEM bytes then name the byte they came from.
class TMEMLoadBytes : public qx64test::InterpreterTest {
protected:
    static constexpr std::uint32_t Image = 0x40000;
    void SetUp() override {
        for (std::uint32_t i = 0; i < 256; ++i) tarvo::rdram_write_u8(ram_.data(), tarvo::rdram_base_vram | (Image + i), static_cast<std::uint8_t>(i));
    }
    RDP& rdp() { return *state_->rdp; }
    void replay() {
        rdp().tmem.fill(0xEE);
        rdp().replayLoadOperations(state_->loadOperations);
    }
};

// 128 16-bit texels as 8 rows of 16: row r sits at TMEM 32r, odd rows with their word halves
// exchanged.
std::array<std::uint8_t, 4096> expected16() {
    std::array<std::uint8_t, 4096> t;
    t.fill(0xEE);
    for (std::uint32_t r = 0; r < 8; ++r) {
        for (std::uint32_t k = 0; k < 32; ++k) t[32 * r + (k ^ ((r & 1) * 4))] = static_cast<std::uint8_t>(32 * r + k);
    }
    return t;
}

// 64 RGBA32 texels as 8 rows of 8: texel (r, c) keeps red and green at 16r + 2c of the low half,
// blue and alpha at the same place of the high half, odd rows exchanged as above.
std::array<std::uint8_t, 4096> expected32() {
    std::array<std::uint8_t, 4096> t;
    t.fill(0xEE);
    for (std::uint32_t j = 0; j < 64; ++j) {
        const std::uint32_t r = j / 8, c = j % 8, p = (r & 1) * 4;
        for (std::uint32_t b = 0; b < 2; ++b) {
            t[(16 * r + 2 * c + b) ^ p] = static_cast<std::uint8_t>(4 * j + b);
            t[2048 + ((16 * r + 2 * c + b) ^ p)] = static_cast<std::uint8_t>(4 * j + 2 + b);
        }
    }
    return t;
}

TEST_F(TMEMLoadBytes, SixteenBitTileAndBlockGiveTheSameExactBytes) {
    const auto want = expected16();
    EXPECT_EQ(want[32], 36);  // row 1 starts with the second half of its first word
    rdp().setTextureImage(0, 2, 16, Image);
    rdp().setTile(0, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTile(0, 0, 0, 15 * 4, 7 * 4);
    replay();
    EXPECT_EQ(rdp().tmem, want);

    state_->loadOperations.clear();
    rdp().setTextureImage(0, 2, 1, Image);
    rdp().setTile(7, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadBlock(7, 0, 0, 127, 512);  // four words a line
    replay();
    EXPECT_EQ(rdp().tmem, want);
    EXPECT_EQ(rdp().tmemLoadRecords[0].type, LoadOperation::Block);
}

TEST_F(TMEMLoadBytes, RGBA32TileAndBlockSplitTheHalvesExactly) {
    const auto want = expected32();
    EXPECT_EQ(want[2048], 2);
    EXPECT_EQ(want[20], 32);
    rdp().setTextureImage(0, 3, 8, Image);
    rdp().setTile(0, 0, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTile(0, 0, 0, 7 * 4, 7 * 4);
    replay();
    EXPECT_EQ(rdp().tmem, want);

    state_->loadOperations.clear();
    rdp().setTextureImage(0, 3, 1, Image);
    rdp().setTile(7, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadBlock(7, 0, 0, 63, 512);
    replay();
    EXPECT_EQ(rdp().tmem, want);
}

// A 320 x 240 16-bit framebuffer drawn by the open pair, and loads that read it.
class FramebufferLoads : public TMEMLoadBytes {
protected:
    static constexpr std::uint32_t Fb = 0x100000, Row = 640;
    void SetUp() override {
        TMEMLoadBytes::SetUp();
        auto w = std::make_unique<QX64::Workload>();
        workload_ = w.get();
        state_->setWorkload(std::move(w));
        state_->services.emulatorConfiguration = &emulator_;
        rdp().setColorImage(0, 2, 320, Fb);
        rdp().setDepthImage(0x200000);
        rdp().setScissor(0, 0, 0, 1280, 960);
        rdp().setOtherMode(0x00300000, 0);
        rdp().fillRectangle(0, 0, 1276, 956);
    }
    QX64::Workload& workload() { return *workload_; }
    QX64::Workload* workload_ = nullptr;
    QX64::EmulatorConfiguration emulator_;
    // Closes the pair so that the framebuffer is known, and opens the next one elsewhere.
    void finishDrawing() {
        state_->submitDrawCall();
        state_->closeFramebufferPair(5);
        rdp().setColorImage(0, 2, 320, 0x300000);
        rdp().fillRectangle(0, 0, 40, 40);
    }
    void loadTile16(std::uint32_t address, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
        rdp().setTextureImage(0, 2, 320, address);
        rdp().setTile(0, 0, 2, static_cast<std::uint16_t>(w / 4), 0, 0, 0, 0, 0, 0, 0, 0);
        rdp().loadTile(0, x * 4, y * 4, (x + w - 1) * 4, (y + h - 1) * 4);
    }
};

TEST_F(FramebufferLoads, LoadOfTheImageBeingDrawnClosesThePair) {
    ASSERT_EQ(workload().framebufferPairCount(), 1u);
    loadTile16(Fb, 0, 100, 32, 4);
    EXPECT_EQ(workload().framebufferPairs[0].endReason, 1u);
    EXPECT_TRUE(rdp().colorImageChanged);
    ASSERT_NE(state_->framebufferManager.find(Fb), nullptr);

    // Below what was drawn nothing closes.
    rdp().setOtherMode(0x00300000, 0);
    rdp().fillRectangle(0, 0, 1276, 396);  // rows 0 to 99
    const std::uint32_t pairs = workload().framebufferPairCount();
    loadTile16(Fb, 0, 120, 32, 4);
    EXPECT_EQ(workload().framebufferPairCount(), pairs);
    EXPECT_EQ(workload().currentFramebufferPair().endReason, 0u);
}

TEST_F(FramebufferLoads, LoadFromADrawnFramebufferQueuesOneTileCopy) {
    finishDrawing();
    loadTile16(Fb + Row * 4 + 2 * 16, 0, 0, 32, 8);
    ASSERT_EQ(state_->pendingFramebufferOperations.size(), 1u);
    const FramebufferOperation& op = state_->pendingFramebufferOperations[0];
    EXPECT_EQ(op.kind, FramebufferOperation::TileCopy);
    EXPECT_EQ(op.address, Fb);
    EXPECT_EQ(op.key.left, 16u);
    EXPECT_EQ(op.key.top, 4u);
    EXPECT_EQ(op.key.right, 48u);
    EXPECT_EQ(op.key.bottom, 12u);
    EXPECT_EQ(op.key.lineTexels, 32u);
    const auto& ranges = state_->framebufferManager.tmemRanges;
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].end, 64u);  // 8 rows of 8 words
    EXPECT_EQ(ranges[0].tileCopyId, op.tileCopyId);
    EXPECT_EQ(ranges[0].key, op.key);
    EXPECT_TRUE(ranges[0].readsDrawnArea);

    loadTile16(Fb + Row * 4 + 2 * 16, 0, 0, 32, 8);  // the same region again: the same copy
    EXPECT_EQ(state_->pendingFramebufferOperations.size(), 1u);
    ASSERT_EQ(ranges.size(), 1u);  // the old record was cleared by the new load
    EXPECT_EQ(ranges[0].tileCopyId, op.tileCopyId);

    loadTile16(Image, 0, 0, 32, 8);  // console bytes elsewhere clear the TMEM record
    EXPECT_TRUE(ranges.empty());
}

TEST_F(FramebufferLoads, LoadsWithoutRowsNoteNothing) {
    finishDrawing();
    rdp().setTextureImage(0, 2, 320, Fb);
    rdp().setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTile(0, 0, 8 * 4, 31 * 4, 0);  // lrt above ult
    rdp().setTile(7, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTLUT(7, 0, 4, 255 * 4, 0);
    EXPECT_EQ(state_->loadOperations.size(), 2u);  // still recorded for the replay
    EXPECT_TRUE(state_->framebufferManager.tmemRanges.empty());
    EXPECT_TRUE(state_->pendingFramebufferOperations.empty());
}

TEST_F(FramebufferLoads, NoTileCopiesWithoutGPUCopies) {
    finishDrawing();
    emulator_.framebuffer.copyWithGPU = false;
    loadTile16(Fb, 0, 0, 32, 8);
    EXPECT_TRUE(state_->pendingFramebufferOperations.empty());
    EXPECT_TRUE(state_->framebufferManager.tmemRanges.empty());
    EXPECT_FALSE(rdp().checkDirectTextureFramebuffer(0, 0, 0, 31 * 4, 7 * 4));
}

TEST_F(FramebufferLoads, TLUTFromAFramebufferIsRecordedWithoutACopy) {
    finishDrawing();
    rdp().setTextureImage(0, 2, 320, Fb);
    rdp().setTile(7, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTLUT(7, 0, 0, 255 * 4, 0);
    const auto& ranges = state_->framebufferManager.tmemRanges;
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].start, 256u);
    EXPECT_EQ(ranges[0].end, 320u);  // 256 entries of a 4-bit tile fill 64 words
    EXPECT_TRUE(state_->pendingFramebufferOperations.empty());

    // A TLUT from elsewhere clears those 64 words again.
    state_->framebufferManager.recordFramebufferTMEM(Fb, 256, 256, 511, false, false);
    rdp().setTextureImage(0, 2, 256, Image);
    rdp().loadTLUT(7, 0, 0, 255 * 4, 0);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].start, 320u);
    EXPECT_EQ(ranges[0].end, 512u);
}

TEST_F(FramebufferLoads, TileCopyRegionsOfBlockLoads) {
    finishDrawing();
    const Framebuffer& fb = *state_->framebufferManager.find(Fb);
    // Three whole rows from row 2.
    auto k = RDP::computeTileCopyRegion(fb, Fb + Row * 2, Fb + Row * 5, 0, 0);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->left, 0u);
    EXPECT_EQ(k->top, 2u);
    EXPECT_EQ(k->right, 320u);
    EXPECT_EQ(k->bottom, 5u);
    EXPECT_EQ(k->lineTexels, 320u);
    // Part of one row from x = 10.
    k = RDP::computeTileCopyRegion(fb, Fb + 20, Fb + 200, 0, 0);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->left, 10u);
    EXPECT_EQ(k->bottom, 1u);
    // Several rows that do not start a row, an odd byte, or bytes before the image.
    EXPECT_FALSE(RDP::computeTileCopyRegion(fb, Fb + 20, Fb + Row * 3, 0, 0).has_value());
    EXPECT_FALSE(RDP::computeTileCopyRegion(fb, Fb + 3, Fb + 200, 0, 0).has_value());
    EXPECT_FALSE(RDP::computeTileCopyRegion(fb, Fb - 100, Fb - 4, 0, 0).has_value());
    // A range starting before the image moves on by whole rows.
    k = RDP::computeTileCopyRegion(fb, Fb - Row + 8, Fb + Row * 2, 16, 2);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->left, 4u);
    EXPECT_EQ(k->top, 0u);
    EXPECT_EQ(k->right, 20u);
    EXPECT_EQ(k->bottom, 2u);
    EXPECT_TRUE(rdp().checkDirectTextureFramebuffer(0, 0, 0, 31 * 4, 7 * 4) == false);  // image is not Fb yet
    rdp().setTextureImage(0, 2, 320, Fb);
    EXPECT_TRUE(rdp().checkDirectTextureFramebuffer(0, 0, 0, 31 * 4, 7 * 4));
}

TEST_F(TMEMLoadBytes, DirectTextureHashIsTheConsoleBytesAndFourValues) {
    rdp().setTextureImage(0, 2, 8, Image);  // 16 bytes a row
    rdp().setTile(0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0);
    std::vector<std::uint8_t> stream(ram_.begin() + Image, ram_.begin() + Image + 32);
    for (std::uint8_t b : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{0x34}, std::uint8_t{0x12},
                           std::uint8_t{0x78}, std::uint8_t{0x56}}) {
        stream.push_back(b);
    }
    std::uint64_t hash = 0;
    EXPECT_FALSE(rdp().hashDirectTexture(0, 0, 0, 7 * 4, 4, 1, 2, 0x1234, 0x5678, hash));
    EXPECT_EQ(hash, XXH3_64bits(stream.data(), stream.size()));
    std::uint64_t asked = 0;
    state_->hasReplacement = [&](std::uint64_t h) {
        asked = h;
        return true;
    };
    EXPECT_TRUE(rdp().hashDirectTexture(0, 0, 0, 7 * 4, 4, 1, 2, 0x1234, 0x5678, hash));
    EXPECT_EQ(asked, hash);
    hash = 7;
    EXPECT_FALSE(rdp().hashDirectTexture(0, 8, 0, 4, 4, 1, 2, 3, 4, hash));  // lrs < uls
    EXPECT_EQ(hash, 7u);
}

}  // namespace
