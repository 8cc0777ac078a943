// The game's last-in first-out heap and its stack of pointer records.
#include <unistd.h>

#include <cstdio>

#include "gamedata_fixture.hpp"

namespace {
using namespace gamedata_test;

using HeapTest = GameDataTest;

// The heap area opens with 0x1000 bytes for saved tops (marks), so blocks begin at 0x80300000 +
// 0x1000. Both pointers start at that same address and move apart: marks are stored downwards from
// it and blocks grow upwards.
TEST_F(HeapTest, StartsAfterTheMarkStack) {
    start_heap(0x80300000u);
    EXPECT_EQ(ret_u32(&ctx), 0x80301000u);
    EXPECT_EQ(load_u32(ram, kHeapTop), 0x80301000u);
    EXPECT_EQ(load_u32(ram, kMarkPtr), 0x80301000u);
    EXPECT_EQ(load_u32(ram, kLowestMark), 0x80301000u);
}

// The mark saves the top as it was before alignment, so freeing also gives back the padding. A
// 10-byte request aligned to 8 from 0x80100004 skips 4 bytes, ends at 0x80100012, and the free
// returns to 0x80100004. The peak is a high-water mark and stays.
TEST_F(HeapTest, AlignedAllocationAndFreeRestoreTheTop) {
    start_heap();
    store_u32(ram, kHeapTop, 0x80100004u);
    EXPECT_EQ(call(func_80002424, 10, 8), 0x80100008u);
    EXPECT_EQ(load_u32(ram, kHeapTop), 0x80100012u);
    EXPECT_EQ(load_u32(ram, kPeakTop), 0x80100012u);
    call(func_800025B8, 0x80100008u);
    EXPECT_EQ(load_u32(ram, kHeapTop), 0x80100004u);
    EXPECT_EQ(load_u32(ram, kMarkPtr), 0x80301000u);
    EXPECT_EQ(load_u32(ram, kPeakTop), 0x80100012u);
}

TEST_F(HeapTest, RoundUp) {
    EXPECT_EQ(call(func_80002410, 0x80100001u, 16), 0x80100010u);
    EXPECT_EQ(call(func_80002410, 0x80100010u, 16), 0x80100010u);
    EXPECT_EQ(call(func_80002410, 7, 1), 7u);
}

// The first block ends at 0x80301064, so the 16-byte alignment moves b to 0x80301070 and b ends at
// 0x803010A2. Freeing b must return to a + 100, not to b's own address.
TEST_F(HeapTest, NestedAllocationsFreeInReverseOrder) {
    start_heap();
    const std::uint32_t a = call(func_80002424, 100, 4), b = call(func_80002424, 50, 16), c = call(func_80002424, 1, 1);
    EXPECT_EQ(a, 0x80301000u);
    EXPECT_EQ(b, 0x80301070u);
    EXPECT_EQ(c, 0x803010A2u);
    call(func_800025B8, c);
    call(func_800025B8, b);
    EXPECT_EQ(load_u32(ram, kHeapTop), a + 100);
    call(func_800025B8, a);
    EXPECT_EQ(load_u32(ram, kHeapTop), 0x80301000u);
}

// A free is checked against the newest mark. That mark is 0x80301064 here, and a lies below it, so
// freeing out of order stops.
TEST_F(HeapTest, FreeingAnOlderBlockStops) {
    start_heap();
    const std::uint32_t a = call(func_80002424, 100, 4);
    call(func_80002424, 16, 4);
    expect_stop(func_800025B8, 101, a);
}

// An address a little above the saved top is accepted because alignment can cause it, 12 bytes in
// the nested test. 16 bytes above is refused.
TEST_F(HeapTest, FreeingFarAboveTheSavedTopStops) {
    start_heap();
    const std::uint32_t a = call(func_80002424, 100, 4);
    expect_stop(func_800025B8, 101, a + 16);
}

// Each live block uses one 4-byte mark, and 1024 of them fill the 0x1000 bytes exactly. One more
// would be written below the heap base.
TEST_F(HeapTest, The1025thNestedAllocationStops) {
    start_heap();
    for (int i = 0; i < 1024; ++i) call(func_80002424, 4, 4);
    EXPECT_EQ(load_u32(ram, kLowestMark), 0x80300000u);
    expect_stop(func_80002424, 64, 4, 4);
}

TEST_F(HeapTest, PassingTheLimitStops) {
    start_heap();
    // Limit = limit base + 2 * 320 * 240 = base + 0x80000 + 153600.
    const std::uint32_t room = 0x80000 + 153600 - 0x1000;
    EXPECT_EQ(call(func_80002424, room, 1), 0x80301000u);
    // The block is freed first so that the second request starts from the same empty heap. A top
    // equal to the limit is accepted, and one byte past it stops.
    call(func_800025B8, 0x80301000u);
    expect_stop(func_80002424, 81, room + 1, 1);
}

TEST_F(HeapTest, PointerRecordsPushPopAndRefill) {
    start_heap();
    EXPECT_EQ(call(func_80002658, 0x100), 0x80301100u);
    EXPECT_EQ(load_u32(ram, kRecordStart), 0x80301100u);
    EXPECT_EQ(call(func_80001570), 0x80301100u);
    // Popping with nothing pushed returns 0 and must leave the pointer at the start, not move it
    // above the block.
    EXPECT_EQ(call(func_8000162C), 0u);  // empty
    EXPECT_EQ(load_u32(ram, kRecordPtr), 0x80301100u);
    call(func_800015C8, 0x80200000u, 3, 0x8005);
    call(func_80001584);
    call(func_800015C8, 0x80200004u, 7, 9);
    call(func_800015C8, 0x80200008u, 2, 1);
    const std::uint32_t top = load_u32(ram, kRecordPtr);
    // Records are 8 bytes and are pushed downwards: three pointer records and one boundary make 32
    // bytes. The boundary, with a zero address and 0xFFFF, is the third from the top, at top + 16.
    EXPECT_EQ(top, 0x80301100u - 32);
    EXPECT_EQ(load_u32(ram, top), 0x80200008u);
    // The last two arguments are stored in swapped order, the third at offset 4 and the second at
    // offset 6.
    EXPECT_EQ(load_u16(ram, top + 4), 1u);
    EXPECT_EQ(load_u16(ram, top + 6), 2u);
    EXPECT_EQ(load_u32(ram, top + 16), 0u);
    EXPECT_EQ(load_u16(ram, top + 20), 0xFFFFu);
    // Refill down to the frame boundary: the lookups fill the pointer variables.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lookups;
    TARVO_REPLACE(doubles, func_80001D04, [&](std::uint8_t*, cpu_context* c) {
        lookups.emplace_back(reg_u32(c, a0), reg_u32(c, a1));
        // The result carries the second lookup argument, so each filled variable shows which
        // record it came from.
        set_ret(c, 0x80500000u + reg_u32(c, a1));
    });
    call(func_80001660);
    // The refill goes from the newest record back, and stops at the boundary before it reaches the
    // record for 0x80200000.
    EXPECT_EQ(lookups, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 1}, {7, 9}}));
    EXPECT_EQ(load_u32(ram, 0x80200008u), 0x80500001u);
    EXPECT_EQ(load_u32(ram, 0x80200004u), 0x80500009u);
    EXPECT_EQ(load_u32(ram, 0x80200000u), 0u);
    // The boundary itself is consumed, which leaves the one older record, 8 bytes below the start.
    EXPECT_EQ(load_u32(ram, kRecordPtr), 0x80301100u - 8);
    EXPECT_EQ(call(func_800026DC), 0x80301000u);
}

// Without stand-ins, a wrong free ends in the game's fatal stop, which is a break.
TEST(HeapFatalStop, IsTheBreakOfTheFatalStopRoutine) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    store_u32(ram, kHeapBase, 0x80300000u);
    call_func(func_80002630, ram, &ctx);
    set_reg(&ctx, a0, 0x80000000u);
    // The free runs in a child process because the break ends it. The matcher reads stderr alone,
    // so stdout is redirected there, after a flush that keeps earlier buffered text out of the
    // captured output.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            func_800025B8(ram, &ctx);
        },
        ::testing::ExitedWithCode(1), "Encountered break at original vram 0x8008498C");
}

TEST_F(HeapTest, WaitForOtherThreadsYieldsUntilReady) {
    store_u32(ram, 0x800CA1F8u, 1);
    int yields = 0;
    // The yield hook plays the part of the other threads. Clearing the first word at yield 2 does
    // not end the wait, because the second word must also become nonzero, which happens at yield
    // 3.
    doubles.replace_yield([&](std::uint8_t* r, cpu_context*) {
        ++yields;
        if (yields == 2) store_u32(r, 0x800CA1F8u, 0);
        if (yields == 3) store_u32(r, 0x800EBA68u, 1);
    });
    call(func_80084C18);
    EXPECT_EQ(yields, 3);
}

// 16 bytes hold two 8-byte records, and boundaries take up room like any other record, so the
// third push stops.
TEST_F(HeapTest, PointerRecordOverflowStops) {
    start_heap();
    call(func_80002658, 16);
    call(func_80001570);
    call(func_80001584);
    call(func_80001584);
    expect_stop(func_80001584, 235);
}

}  // namespace
