// Sequence instances: descriptor fill, finding the block of a frame along the chain,
// resolving section-10 records, and the per-frame vector and rotation queries.
#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

// These are addresses of words that hold table pointers, not the tables themselves, so a table
// base has to be stored in such a word before a routine that reads the table is called.
constexpr std::uint32_t kSegments = 0x800E31E8u, kSegmentInUse = 0x800DFD44u, kSec1 = 0x800F2534u,
                        kSec2 = 0x800DFD40u, kSec5 = 0x800DFD68u, kSec10 = 0x800DFD3Cu;
constexpr std::uint32_t kSegs = 0x80100000u, kInUse = 0x80101000u, kInst = 0x80102000u, kH = 0x80200000u,
                        kDesc = 0x80300000u;

class SequenceTest : public AnimTest {
protected:
    void h16(std::uint32_t a, std::uint32_t v) { store_u16(ram, a, static_cast<std::uint16_t>(v)); }
    std::uint32_t u16(std::uint32_t a) { return load_u16(ram, a); }
    void SetUp() override {
        // A segment entry takes 12 bytes: +2 holds the first frame past the block and +6 the next
        // block, with 0xFFFF ending the chain.
        store_u32(ram, kSegments, kSegs);
        store_u32(ram, kSegmentInUse, kInUse);
        // Sequence 2: blocks 2 (frames to 10), 5 (to 25), 6 (to 40).
        h16(kSegs + 12 * 2 + 2, 10); h16(kSegs + 12 * 2 + 6, 5);
        h16(kSegs + 12 * 5 + 2, 25); h16(kSegs + 12 * 5 + 6, 6);
        h16(kSegs + 12 * 6 + 2, 40); h16(kSegs + 12 * 6 + 6, 0xFFFF);
        // The in-use table has one halfword per sequence, so sequence 2 sits at +4. 0x1234 is no
        // block of the chain, which tells an untouched entry from a written one.
        h16(kInUse + 4, 0x1234);
    }
    // Block-residency double: every block shares one header, frames from 10 on.
    void replace_resident() {
        TARVO_REPLACE(doubles, func_80039C78, [](std::uint8_t*, cpu_context* c) { set_ret(c, kH); });
        // The header gives the block's first frame at +0x16, its first frame record at +0x2C and
        // its first section-10 record at +0x30.
        h16(kH + 0x16, 10);
        h16(kH + 0x2C, 1);
        h16(kH + 0x30, 2);
    }
};

TEST_F(SequenceTest, FindsTheBlockOfAFrameAlongTheChain) {
    // The end frame is exclusive: frame 9 is still in block 2, while frame 10 already belongs to
    // block 5.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 2}, {9, 2}, {10, 5}, {24, 5}, {25, 6}, {39, 6}};
    for (const auto& [frame, block] : cases) {
        // Only the low 16 bits select the sequence, so 0x10002 means 2.
        EXPECT_EQ(call(func_8003A88C, 0x10002, frame), block) << frame;
        EXPECT_EQ(u16(kInUse + 4), block) << frame;
    }
    // Put the marker back to show that a frame past the chain returns 0xFFFF without changing the
    // in-use entry.
    h16(kInUse + 4, 0x1234);
    EXPECT_EQ(call(func_8003A88C, 2, 40), 0xFFFFu);
    EXPECT_EQ(u16(kInUse + 4), 0x1234u);
}

TEST_F(SequenceTest, FillsTheInstanceFromItsDescriptor) {
    TARVO_REPLACE(doubles, func_800395B4, [](std::uint8_t*, cpu_context* c) { set_ret(c, kDesc); });
    h16(kInst + 0x18, 2);
    // The halfwords at +2, +4 and +6 are cut to their low bytes in the instance: 0x1AB becomes
    // 0xAB and 0x103 becomes a record count of 3.
    h16(kDesc + 0, 40); h16(kDesc + 2, 0x1AB); h16(kDesc + 4, 0x2CD); h16(kDesc + 6, 0x103); h16(kDesc + 8, 1);
    store_u32(ram, kDesc + 0x10, 0x40000000u);
    call(func_8003AAE8, kInst);
    EXPECT_EQ(calls_of("func_800395B4").at(0).a[0], 2u);
    EXPECT_EQ(u16(kInst), 40u);
    EXPECT_EQ(load_u8(ram, kInst + 2), 0xABu);
    EXPECT_EQ(load_u8(ram, kInst + 3), 0xCDu);
    EXPECT_EQ(load_u8(ram, kInst + 0x1A), 3u);
    EXPECT_EQ(load_u32(ram, kInst + 0x0C), 0x40000000u);
    // Nothing here stores to +4 or +0x14, so the pattern shows that the fill leaves both words
    // alone when there are records and +8 is set.
    EXPECT_EQ(load_u32(ram, kInst + 4), 0xCCCCCCCCu);
    EXPECT_EQ(load_u32(ram, kInst + 0x14), 0xCCCCCCCCu);
    // Minus zero counts as zero: the vector is cleared by the fill routine; no records, no +8.
    h16(kDesc + 6, 0x100); h16(kDesc + 8, 0);
    // As an integer 0x80000000 is not zero, so the check has to compare floats. The count halfword
    // 0x100 likewise has a low byte of 0.
    store_u32(ram, kDesc + 0x10, 0x80000000u);
    TARVO_REPLACE(doubles, func_800162C0, nullptr);
    call(func_8003AAE8, kInst);
    const Call fill = calls_of("func_800162C0").at(0);
    EXPECT_EQ(fill.a[0], kInst + 8); EXPECT_EQ(fill.a[1], 0u); EXPECT_EQ(fill.a[2], 12u);
    EXPECT_EQ(load_u32(ram, kInst + 4), 0u);
    EXPECT_EQ(load_u32(ram, kInst + 0x14), 0u);
}

TEST_F(SequenceTest, ResolvesRecordsAndMovesNewKind255OnesFirst) {
    replace_resident();
    constexpr std::uint32_t table = 0x80400000u, table_word = 0x80401000u, s10 = 0x80500000u;
    store_u32(ram, table_word, table);
    // Records take 12 bytes and the header's first index is 2, so a base 24 bytes early makes the
    // walk start at s10.
    store_u32(ram, kSec10, s10 - 24);  // first index 2
    // Structures the table points at, with their kind byte at +6.
    const std::uint32_t kinds[4] = {1, 0xFF, 2, 0xFF};
    for (std::uint32_t i = 0; i < 4; ++i) {
        store_u32(ram, table + 16 * i + 4, 0x80600000u + 16 * i);
        store_u8(ram, 0x80600000u + 16 * i + 6, static_cast<std::uint8_t>(kinds[i]));
    }
    for (std::uint32_t k = 0; k < 4; ++k) { h16(s10 + 12 * k + 4, k); h16(s10 + 12 * k + 6, 7); h16(s10 + 12 * k + 8, 8); }
    h16(kInst + 0x18, 2);
    store_u8(ram, kInst + 0x1A, 4);
    // The argument is the address of a word holding the structure's address, hence two loads
    // before the kind byte.
    TARVO_REPLACE(doubles, func_800394E0, [](std::uint8_t* r, cpu_context* c) {
        set_ret(c, load_u8(r, load_u32(r, arg_u32(c, 0)) + 6));
    });
    EXPECT_EQ(call(func_8003A934, kInst, 0xDEAD, table_word), s10);
    // The block comes from the in-use entry of the sequence, not from a frame search.
    EXPECT_EQ(calls_of("func_80039C78").at(0).a[0], 0x1234u);
    EXPECT_EQ(load_u32(ram, kInst + 4), s10);
    // Order after the walk: 255 (1), 255 (3), kind 1 (0), kind 2 (2).
    const std::uint32_t order[4] = {1, 3, 0, 2};
    for (std::uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(u16(s10 + 12 * k + 4), order[k]) << k;
        EXPECT_EQ(load_u32(ram, s10 + 12 * k), 0x80600000u + 16 * order[k]) << k;
        EXPECT_EQ(u16(s10 + 12 * k + 6), kinds[order[k]] == 0xFF ? 0u : 7u) << k;
    }
    // A second walk leaves resolved records as they are.
    EXPECT_EQ(call(func_8003A934, kInst, 0, table_word), s10);
    for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(u16(s10 + 12 * k + 4), order[k]) << k;
    // One kind lookup per record in the first walk, and none in the second.
    EXPECT_EQ(doubles.count("func_800394E0"), 4u);
    // No sequence: nothing happens; no records: +4 becomes 0.
    h16(kInst + 0x18, 0xFFFF);
    EXPECT_EQ(call(func_8003A934, kInst, 0, table_word), s10);
    h16(kInst + 0x18, 2);
    store_u8(ram, kInst + 0x1A, 0);
    EXPECT_EQ(call(func_8003A934, kInst, 0, table_word), 0u);
    // Only the two full walks asked for the block; the calls with no sequence or no records return
    // earlier.
    EXPECT_EQ(doubles.count("func_80039C78"), 2u);
}

TEST_F(SequenceTest, FrameQueriesReadTheFrameRecordOfTheBlock) {
    replace_resident();
    constexpr std::uint32_t s5 = 0x80500000u, v1 = 0x80510000u, v2 = 0x80520000u, m = 0x80530000u;
    store_u32(ram, kSec5, s5); store_u32(ram, kSec1, v1); store_u32(ram, kSec2, v2);
    // The instance lasts 30 frames, so 29 is the last valid one.
    h16(kInst, 30); h16(kInst + 0x18, 2);
    // Frame 12 of block 5 (first frame 10, first record 1): record 3.
    h16(s5 + 30 + 0, 4); h16(s5 + 30 + 2, 6);
    // Vector 6 at 12 bytes each gives 72.
    EXPECT_EQ(call(func_8003B154, kInst, 12), v1 + 72);
    const Call resident = calls_of("func_80039C78").at(0);
    EXPECT_EQ(resident.a[0], 5u);
    EXPECT_EQ(resident.a[1], 12u);
    // Rotation 4 at 8 bytes each gives 32, and w is the last halfword, at +6.
    h16(v2 + 32 + 6, 0x4000);
    EXPECT_EQ(call(func_8003B200, kInst, 12, m), m);
    // The real conversion and matrix routines ran: a quaternion of (0, 0, 0, w) gives a diagonal.
    EXPECT_EQ(load_f32(ram, m + 4), 0.0f);
    EXPECT_NE(load_f32(ram, m + 0), 0.0f);
    // 0xFFFF marks an absent rotation or vector, and the query then returns 0.
    h16(s5 + 30 + 0, 0xFFFF); h16(s5 + 30 + 2, 0xFFFF);
    EXPECT_EQ(call(func_8003B154, kInst, 12), 0u);
    EXPECT_EQ(call(func_8003B200, kInst, 12, m), 0u);
    // Frames at or past the length are refused before the block is looked up, so the call count
    // must not move.
    const std::size_t before = doubles.count("func_80039C78");
    EXPECT_EQ(call(func_8003B154, kInst, 30), 0u);
    EXPECT_EQ(call(func_8003B200, kInst, 31, m), 0u);
    EXPECT_EQ(doubles.count("func_80039C78"), before);
}

}  // namespace
