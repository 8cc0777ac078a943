// The memory map and its block table of long-lived allocations.
#include "gamedata_fixture.hpp"

namespace {
using namespace gamedata_test;

// Runs the memory map on a console RAM image and reads its block table straight from guest memory.
// A record takes 12 bytes: first address, last address (inclusive) and two 16-bit values. The
// count word sits right behind the 40th record. build() lays down the fixed records, and later
// allocations append above them from record 7, so a test must call it before it allocates or
// frees.
constexpr std::uint32_t kBlocks = 0x8001A1C0u, kCount = 0x8001A3A0u;

class MemMapTest : public GameDataTest {
protected:
    std::uint32_t rec(std::uint32_t i, std::uint32_t off) const { return load_u32(ram, kBlocks + 12 * i + off); }
    std::uint16_t rec16(std::uint32_t i, std::uint32_t off) const { return load_u16(ram, kBlocks + 12 * i + off); }
    void build(std::uint32_t mem_size) {
        store_u32(ram, 0x80000318u, mem_size);
        store_u32(ram, kBlocks + 24, 0x80300000u);  // record 2 from the game's data
        // Both stores must come first, since the layout depends on them. A failed ASSERT here
        // leaves only build(); the calling test runs on.
        ASSERT_TRUE(call_checked(func_80002BD0, ram, &ctx));
    }
};

TEST_F(MemMapTest, EightMegabyteLayout) {
    store_u32(ram, kBlocks + 12 * 20, 0x12345678u);  // cleared by the map
    build(0x00800000u);
    EXPECT_EQ(load_u32(ram, kCount), 7u);
    EXPECT_EQ(rec(4, 0), 0x800FDEE0u);
    EXPECT_EQ(rec(4, 4), 0x800FDFFFu);
    EXPECT_EQ(rec16(4, 8), 5u);
    EXPECT_EQ(rec(5, 0), 0x807BEE80u);
    EXPECT_EQ(rec(5, 4), 0x807FFFFFu);
    EXPECT_EQ(rec16(5, 8), 3u);
    EXPECT_EQ(rec16(5, 10), 1u);
    EXPECT_EQ(load_u32(ram, kHeapBase), 0x807BEE80u);
    EXPECT_EQ(load_u32(ram, kLimitBase), 0x807BEE80u + 0x6800);
    EXPECT_EQ(rec(6, 0), 0x800FE000u);
    EXPECT_EQ(rec(6, 4), 0x800FE000u + 0x752FF);
    EXPECT_EQ(rec16(6, 8), 2u);
    EXPECT_EQ(load_u32(ram, 0x8001F704u), 0x800FE000u);
    EXPECT_EQ(rec(20, 0), 0u);
    EXPECT_EQ(load_u8(ram, 0x807BEE80u), 0xCCu);
    EXPECT_EQ(load_u8(ram, 0x807FFFFEu), 0xCCu);
    EXPECT_EQ(load_u8(ram, 0x800FE000u), 0xCCu);
    EXPECT_EQ(load_u8(ram, 0x80300000u), 0xCCu);
    EXPECT_EQ(load_u8(ram, 0x80500000u), 0xCCu);
}

TEST_F(MemMapTest, FourMegabyteLayout) {
    build(0x00400000u);
    EXPECT_EQ(rec(5, 0), 0x803D8B00u);
    EXPECT_EQ(rec(5, 4), 0x803FFFFFu);
    EXPECT_EQ(load_u32(ram, kHeapBase), 0x803D8B00u);
    EXPECT_EQ(rec(6, 4), 0x800FE000u + 0x419FF);
    // With 4 MB this address lies past the end of memory, so the 0xCC fill must not reach it; the
    // 8 MB layout does fill it.
    EXPECT_EQ(load_u8(ram, 0x80500000u), 0u);
    EXPECT_EQ(load_u8(ram, 0x803D8B00u), 0xCCu);
}

TEST_F(MemMapTest, BlocksGrowUpwardAndAreFreedByAddress) {
    build(0x00800000u);
    const std::uint32_t end6 = 0x800FE000u + 0x752FF;
    const std::uint32_t b1 = call(func_80002E7C, 10);
    // A block starts 8 bytes past the aligned end of the one before: 0x80173300 + 8 = 0x80173308.
    // The 10 bytes asked for round up to 16, so the last address is b1 + 15.
    EXPECT_EQ(b1, ((end6 + 1) & ~7u) + 8);
    EXPECT_EQ(rec(7, 4), b1 + 15);
    EXPECT_EQ(rec16(7, 8), 6u);
    const std::uint32_t b2 = call(func_80002E7C, 8);
    EXPECT_EQ(b2, b1 + 16 + 8);
    const std::uint32_t b3 = call(func_80002F7C, 4);
    EXPECT_EQ(load_u32(ram, kCount), 10u);
    // Free the middle one: the later record moves down.
    EXPECT_EQ(call(func_80002E14, b2), 1u);
    EXPECT_EQ(load_u32(ram, kCount), 9u);
    EXPECT_EQ(rec(8, 0), b3);
    EXPECT_EQ(rec(9, 0), 0u);
    // No record starts at this address, so the call returns 0 and the count stays.
    EXPECT_EQ(call(func_80002E14, 0x80000004u), 0u);
    EXPECT_EQ(call(func_80002E14, b3), 1u);
    EXPECT_EQ(load_u32(ram, kCount), 8u);
    // The fixed block when selected.
    store_u32(ram, 0x8001A1E4u, 0x80200000u);
    store_u8(ram, 0x8001A3A4u, 1);
    EXPECT_EQ(call(func_80002F7C, 100), 0x80200000u);
    EXPECT_EQ(load_u32(ram, kCount), 8u);
}

TEST_F(MemMapTest, FixedBlockFollowsTheByteItsWriterSets) {
    build(0x00800000u);
    store_u32(ram, 0x8001A1E4u, 0x80200000u);
    // The heap set-up stores the byte 1 at 0x8001A3A4 for the duration of its call; the other
    // bytes of that word select nothing.
    store_u32(ram, 0x8001A3A4u, 0x00000001u);
    // Words are big-endian: 0x00000001 leaves the byte at 0x8001A3A4 zero, while 0x01000000 sets
    // it to 1.
    const std::uint32_t count = load_u32(ram, kCount);
    EXPECT_NE(call(func_80002F7C, 16), 0x80200000u);
    EXPECT_EQ(load_u32(ram, kCount), count + 1) << "allocated";
    store_u32(ram, 0x8001A3A4u, 0x01000000u);
    EXPECT_EQ(call(func_80002F7C, 16), 0x80200000u);
    EXPECT_EQ(load_u32(ram, kCount), count + 1) << "not allocated";
}

TEST_F(MemMapTest, FullTableOrNoRoomStops) {
    build(0x00800000u);
    // Records 7 to 39 bring the count to 40, which fills the table.
    for (int i = 7; i < 40; ++i) call(func_80002E7C, 8);
    expect_stop(func_80002E7C, 310, 8);
    // Lowering the count gets past the full-table stop, so the oversized request reaches the stop
    // for lack of room.
    store_u32(ram, kCount, 7);
    expect_stop(func_80002E7C, 300, 0x800000);
}

}  // namespace
