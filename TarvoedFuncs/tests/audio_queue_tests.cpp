// The game's audio event queue, its list links, the audio heap and the byte copy.
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

constexpr std::uint32_t kQueue = 0x80100000u, kItems = 0x80100100u, kEvent = 0x80100400u;
constexpr std::uint32_t kOut = 0x80100500u;

struct QueueTest : AudioTest {
    // The queue header is filled with junk first, so zeros found later must have been written by
    // the creation call. An item takes 28 bytes: next link, previous link, delta at +8 and the
    // 16-byte event from +12.
    void make_queue(std::uint32_t n) {
        for (std::uint32_t i = 0; i < 0x14; i += 4) store_u32(ram, kQueue + i, 0xDEADBEEFu);
        call(func_8000F870, kQueue, kItems, n);
    }
    // The tag sits in the event's second word, which lands at +16 of the item, where allocated()
    // reads it back.
    void post(std::int16_t type, std::int32_t delta, std::uint32_t tag = 0) {
        store_u16(ram, kEvent, static_cast<std::uint16_t>(type));
        store_u32(ram, kEvent + 4, tag);
        call(func_8000F984, kQueue, kEvent, static_cast<std::uint32_t>(delta));
    }
    // (delta, type, tag) of the allocated items in order.
    std::vector<std::vector<std::int32_t>> allocated() {
        std::vector<std::vector<std::int32_t>> out;
        for (std::uint32_t it = load_u32(ram, kQueue + 8); it != 0; it = load_u32(ram, it))
            out.push_back({load_s32(ram, it + 8), load_s16(ram, it + 12), load_s32(ram, it + 16)});
        return out;
    }
    // Walks the free list, whose head is the first word of the queue; the allocated list has its
    // head at +8.
    int free_count() {
        int n = 0;
        for (std::uint32_t it = load_u32(ram, kQueue); it != 0; it = load_u32(ram, it)) ++n;
        return n;
    }
};

TEST_F(QueueTest, CreationClearsAndLinksItemsInArrayOrderAfterTheHead) {
    make_queue(3);
    // Each item goes in after the head, so the last one comes first.
    EXPECT_EQ(load_u32(ram, kQueue), kItems + 56);
    // With three items the free list runs from offset 56 to 28 to 0, and the back link of item 0
    // points to item 1.
    EXPECT_EQ(load_u32(ram, kItems + 56), kItems + 28);
    EXPECT_EQ(load_u32(ram, kItems + 28), kItems);
    EXPECT_EQ(load_u32(ram, kItems + 4), kItems + 28);
    EXPECT_EQ(load_u32(ram, kQueue + 8), 0u);
    EXPECT_EQ(load_u32(ram, kQueue + 12), 0u);
    EXPECT_EQ(load_u32(ram, kQueue + 16), 0u);
}

TEST_F(QueueTest, DeltasAreStoredRelativeToThePreviousItem) {
    make_queue(4);
    post(1, 10, 0xA);
    post(1, 5, 0xB);
    post(1, 20, 0xC);
    using V = std::vector<std::vector<std::int32_t>>;
    // 0xB goes in front of 0xA, whose delta shrinks to 10 - 5 = 5. 0xC passes both, leaving 20 - 5
    // - 5 = 10.
    EXPECT_EQ(allocated(), (V{{5, 1, 0xB}, {5, 1, 0xA}, {10, 1, 0xC}}));
}

TEST_F(QueueTest, EndOfQueueRequestGoesLastWithDeltaZero) {
    make_queue(4);
    post(1, 7);
    // The delay 0x7FFFFFFF is not counted as time: the item is appended after the last one and
    // stored with delta 0.
    post(2, 0x7FFFFFFF);
    using V = std::vector<std::vector<std::int32_t>>;
    EXPECT_EQ(allocated(), (V{{7, 1, 0}, {0, 2, 0}}));
}

TEST_F(QueueTest, LastFreeItemIsKeptForTypeNine) {
    make_queue(2);
    post(3, 1);
    EXPECT_EQ(free_count(), 1);
    // One item is still free, but a type 3 event may not take it, so this post is dropped and the
    // list keeps its length.
    post(3, 1);
    EXPECT_EQ(allocated().size(), 1u);
    post(9, 2);
    EXPECT_EQ(allocated().size(), 2u);
    EXPECT_EQ(free_count(), 0);
    post(9, 2);  // nothing left at all
    EXPECT_EQ(allocated().size(), 2u);
}

TEST_F(QueueTest, TakeCopiesTheEventAndFreesTheItem) {
    make_queue(3);
    post(4, 12, 0x1234);
    EXPECT_EQ(call(func_8000F8EC, kQueue, kOut), 12u);
    EXPECT_EQ(load_s16(ram, kOut), 4);
    EXPECT_EQ(load_u32(ram, kOut + 4), 0x1234u);
    EXPECT_EQ(free_count(), 3);
    // Overwrites the type so that the -1 below must come from the take on an empty queue, which
    // also returns a delay of 0.
    store_u16(ram, kOut, 7);
    EXPECT_EQ(call(func_8000F8EC, kQueue, kOut), 0u);
    EXPECT_EQ(load_s16(ram, kOut), -1);
}

TEST_F(QueueTest, RemovingATypeKeepsLaterAbsoluteTimes) {
    make_queue(5);
    post(1, 5, 1);
    post(2, 8, 2);
    post(1, 12, 3);
    post(2, 20, 4);
    // The stored deltas are 5, 3, 4 and 8. Removing the item at time 8 adds its 3 to the next one,
    // 4 + 3 = 7, so that event still falls at 5 + 7 = 12. The last item has no successor to
    // receive its delta.
    call(func_8000FB08, kQueue, 2);
    using V = std::vector<std::vector<std::int32_t>>;
    EXPECT_EQ(allocated(), (V{{5, 1, 1}, {7, 1, 3}}));
    EXPECT_EQ(free_count(), 3);
    call(func_8000FA90, kQueue);
    EXPECT_TRUE(allocated().empty());
    EXPECT_EQ(free_count(), 5);
}

TEST_F(QueueTest, WorkIsBracketedByTheMaskCalls) {
    make_queue(3);
    Doubles d;
    int n = 0;
    // The first call returns 0x55 as the old mask and the second must be given that value back, so
    // the mask in force before the post is restored rather than a fixed one.
    TARVO_REPLACE(d, os_noop_entry, [&n](std::uint8_t*, cpu_context* c) { set_ret(c, ++n == 1 ? 0x55u : 0u); });
    post(1, 3);
    const auto calls = d.calls_of("os_noop_entry");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].a[0], 1u);
    EXPECT_EQ(calls[1].a[0], 0x55u);
}

TEST_F(QueueTest, PostCopiesSixteenBytesThroughTheByteCopy) {
    make_queue(3);
    Doubles d;
    // Installed after make_queue, so the record holds only calls made by the post.
    TARVO_REPLACE(d, func_80011350);
    post(1, 3);
    const auto calls = d.calls_of("func_80011350");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a[0], kEvent);
    // Offset 56 is the head of the free list after creating three items, and +12 skips the links
    // and the delta.
    EXPECT_EQ(calls[0].a[1], kItems + 56 + 12);
    EXPECT_EQ(calls[0].a[2], 16u);
}

using ListTest = AudioTest;

TEST_F(ListTest, InsertAndRemove) {
    const std::uint32_t a = 0x80100000u, b = 0x80100010u, c = 0x80100020u;
    // The first argument is the new element, the second the one it goes after.
    call(func_80004B0C, b, a);
    call(func_80004B0C, c, a);  // a, c, b
    EXPECT_EQ(load_u32(ram, a), c);
    EXPECT_EQ(load_u32(ram, c), b);
    EXPECT_EQ(load_u32(ram, c + 4), a);
    EXPECT_EQ(load_u32(ram, b + 4), c);
    call(func_80004B2C, c);
    EXPECT_EQ(load_u32(ram, a), b);
    EXPECT_EQ(load_u32(ram, b + 4), a);
    EXPECT_EQ(load_u32(ram, c), b);  // own links stay
    EXPECT_EQ(load_u32(ram, c + 4), a);
}

TEST_F(ListTest, HeapSetupRoundsTheBaseOnly) {
    // The base is rounded up to a multiple of 16, from ...04 to ...10, while the length is stored
    // as passed, without taking off the 12 bytes skipped.
    call(func_80004B60, 0x80100000u, 0x80200004u, 0x1000);
    EXPECT_EQ(load_u32(ram, 0x80100000u), 0x80200010u);
    EXPECT_EQ(load_u32(ram, 0x80100004u), 0x80200010u);
    EXPECT_EQ(load_u32(ram, 0x80100008u), 0x1000u);
    EXPECT_EQ(load_u32(ram, 0x8010000Cu), 0u);
    call(func_80004B60, 0x80100000u, 0x80200020u, 8);
    EXPECT_EQ(load_u32(ram, 0x80100000u), 0x80200020u);
}

TEST_F(ListTest, HeapAllocationFitsExactlyOrFails) {
    constexpr std::uint32_t heap = 0x80100000u, base = 0x80200000u;
    struct Case { std::uint32_t count, size, ret, cur; };
    // The heap is 64 bytes long with 48 used, so 16 are left. 16 bytes fit exactly; 17 fail,
    // returning 0 without moving the cursor; 3 * 5 = 15 is rounded up to 16 and fits.
    for (const Case& k : {Case{1, 16, base + 48, base + 64}, Case{1, 17, 0, base + 48}, Case{3, 5, base + 48, base + 64}}) {
        store_u32(ram, heap, base);
        store_u32(ram, heap + 4, base + 48);
        store_u32(ram, heap + 8, 64);
        // The size is the fifth argument and goes on the stack; the heap and the count are the
        // third and fourth, in registers.
        EXPECT_EQ(call_stack(func_80011300, {k.size}, 0, 0, heap, k.count), k.ret);
        EXPECT_EQ(load_u32(ram, heap + 4), k.cur);
    }
}

TEST_F(ListTest, ByteCopyAscendingAndNothingForNonPositiveCounts) {
    ram.put_bytes(0x80100000u, {1, 2, 3, 4, 5});
    call(func_80011350, 0x80100000u, 0x80100001u, 4);  // overlapping: ascending smears byte 1
    EXPECT_EQ(load_u8(ram, 0x80100004u), 1u);
    ram.put_bytes(0x80100100u, {9});
    call(func_80011350, 0x80100100u, 0x80100200u, 0);
    // The count is signed: 0xFFFFFFFF is -1 and copies nothing, where an unsigned reading would
    // run over the whole memory.
    call(func_80011350, 0x80100100u, 0x80100200u, 0xFFFFFFFFu);
    EXPECT_EQ(load_u8(ram, 0x80100200u), 0u);
}

}  // namespace
