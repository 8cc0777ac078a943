// The memory manager: guard word, heap groups and slots, block and stack heaps, resize.
#include <cstring>

#include "memory_fixture.hpp"

namespace {
using namespace memory_test;

// Drives the memory manager through guest calls and checks both the returned addresses and the
// words left in RAM. start() sets up the slots and one group of 16-byte descriptors; create() then
// builds a heap in a descriptor and binds slot 0 to it, and alloc(), release() and resize() work
// on whatever slot 0 is bound to. Block heaps count in 8-byte units and keep an address-ordered
// free list, while stack heaps only raise a last-used address. Failures show up as codes in the
// recorded reports.
TEST_F(MemoryTest, GuardWordAtAnyAddress) {
    call(func_8009A8A8, 0x80100001u);
    EXPECT_EQ(load_u8(ram, 0x80100001u), 0xE1u);
    EXPECT_EQ(load_u8(ram, 0x80100004u), 0x6Eu);
    EXPECT_EQ(call(func_8009A8EC, 0x80100001u), 1u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint8_t keep = load_u8(ram, 0x80100001u + i);
        // One flipped bit in any of the four bytes must make the check fail; the byte is put back
        // so that each round tests a single position.
        store_u8(ram, 0x80100001u + i, keep ^ 1);
        EXPECT_EQ(call(func_8009A8EC, 0x80100001u), 0u) << i;
        store_u8(ram, 0x80100001u + i, keep);
    }
    cpu_context before = ctx;
    EXPECT_TRUE(call_checked(func_8009A8A0, ram, &ctx));
    // The whole register context is compared, so this call must change no register at all.
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
}

TEST_F(MemoryTest, ModuleStartAndGroups) {
    // A stale group pointer, planted to show that the module start clears the group words.
    store_u32(ram, kGroups + 8, 0x80001234u);
    call(func_8009BF4C, 2);
    // Two slots at 8 bytes each, once for the handles and once for the keys.
    EXPECT_EQ(system_sizes, (std::vector<std::uint32_t>{16, 16}));
    EXPECT_EQ(load_u32(ram, kHandles), 0x80200000u);
    EXPECT_EQ(load_u32(ram, kKeys), 0x80200010u);
    EXPECT_EQ(load_u8(ram, kSlotCount), 1u);
    EXPECT_EQ(load_u32(ram, kGroups + 8), 0u);
    // An empty group makes no system allocation and leaves a null table pointer.
    call(func_8009BFE0, 4, 0);
    EXPECT_EQ(system_sizes.size(), 2u);
    EXPECT_EQ(load_u32(ram, kGroups + 16), 0u);
    EXPECT_EQ(load_u8(ram, kGroupSizes + 4), 0u);
    call(func_8009BFE0, 4, 3);
    EXPECT_EQ(system_sizes.back(), 48u);
    EXPECT_EQ(load_u8(ram, kGroupSizes + 4), 3u);
    // 0xFFFFFFFF in the first word marks a descriptor that holds no heap.
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load_u32(ram, desc(4, i)), 0xFFFFFFFFu);
    store_u8(ram, kModuleIdCount, 6);
    const std::uint32_t out_h = 0x80100000u, out_w = 0x80100004u;
    store_u32(ram, out_w, 0x5555u);
    call(func_8009BCA0, 0xFFFFFFF0u, out_h, out_w);
    EXPECT_EQ(load_u16(ram, out_h), 0xFFFFu);
    // A failed search writes the handle 0xFFFF but leaves the second output alone, so a caller
    // can't rely on that word being cleared.
    EXPECT_EQ(load_u32(ram, out_w), 0x5555u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(MemoryTest, BindAndFindHeaps) {
    start(1, 2);
    call(func_8009BFE0, 2, 4);
    // Index 255 is outside the group of two. The slot still records group and index, but its
    // descriptor pointer becomes 0 and code 24 is reported.
    call(func_8009BE94, 1, 255, 1);
    const std::uint32_t h1 = load_u32(ram, kHandles) + 8;
    EXPECT_EQ(load_u8(ram, h1), 1u);
    EXPECT_EQ(load_u8(ram, h1 + 1), 255u);
    EXPECT_EQ(load_u32(ram, h1 + 4), 0u);
    EXPECT_EQ(heap_codes(), std::vector<std::uint32_t>{24});
    call(func_8009BE94, 2, 3, 1);
    EXPECT_EQ(load_u32(ram, h1 + 4), desc(2, 3));
    // Heaps in groups 1 and 2 both holding an address: group 1 wins; the last byte is inside.
    store_u32(ram, desc(1, 1), 0x80300000u);
    store_u32(ram, desc(1, 1) + 4, 0x803000FFu);
    store_u32(ram, desc(2, 0), 0x80300080u);
    store_u32(ram, desc(2, 0) + 4, 0x803001FFu);
    store_u8(ram, kModuleIdCount, 3);
    const std::uint32_t out_h = 0x80100000u, out_w = 0x80100004u;
    const struct {
        std::uint32_t addr;
        std::uint16_t handle;
        std::uint32_t base;
    } cases[] = {{0x803000FFu, 0x0101, 0x80300000u}, {0x80300100u, 0x0200, 0x80300080u}, {0x80300200u, 0xFFFF, 0}};
    for (const auto& c : cases) {
        // Cleared for each case, because a miss doesn't write it and would otherwise show the base
        // found before.
        store_u32(ram, out_w, 0);
        call(func_8009BCA0, c.addr, out_h, out_w);
        EXPECT_EQ(load_u16(ram, out_h), c.handle) << std::hex << c.addr;
        EXPECT_EQ(load_u32(ram, out_w), c.base) << std::hex << c.addr;
    }
    // More module ids than groups: the words behind the 15 group words are not searched.
    store_u8(ram, kModuleIdCount, 20);
    // This looks like a table pointer with one descriptor, so a search running past the last group
    // would follow it.
    store_u32(ram, kGroups + 4 * 15, 0x00001230u);
    store_u8(ram, kGroupSizes + 15, 1);
    call(func_8009BCA0, 0x80300200u, out_h, out_w);
    EXPECT_EQ(load_u16(ram, out_h), 0xFFFFu);
    store_u32(ram, desc(2, 3), 0x80345678u);
    EXPECT_EQ(call(func_8009BDA0, 0x0203), 0x80345678u);
}

TEST_F(MemoryTest, ThreadKeysGetSlots) {
    start();
    // Slot 0 is already taken after the start, so a new key gets slot 1. Asking again with the
    // same key finds that slot and doesn't raise the count.
    EXPECT_EQ(call(func_8009BDC8, 0x1234, 0), 1u);
    EXPECT_EQ(load_u8(ram, kSlotCount), 2u);
    EXPECT_EQ(call(func_8009BDC8, 0x1234, 0), 1u);
    EXPECT_EQ(load_u8(ram, kSlotCount), 2u);
    EXPECT_EQ(load_u32(ram, load_u32(ram, kKeys) + 8), 0x1234u);
}

TEST_F(MemoryTest, BlockHeapSplitsAndMerges) {
    start();
    // 64 bytes make 8 units. Flag 0x2 fills the heap with 0xAA, except for the first 16 bytes,
    // which hold the free block's own words.
    const std::uint32_t base = create(1, 0, 64, 1, 0x2);
    EXPECT_EQ(load_u32(ram, desc(1, 0) + 4), base + 63);
    EXPECT_EQ(load_u32(ram, base + 4), 8u);
    EXPECT_EQ(load_u32(ram, base + 0x14), 0xAAAAAAAAu) << "filled from base + 16";
    EXPECT_EQ(load_u32(ram, base + 0x0C), 0u);
    // One byte costs 2 units: an 8-byte header plus the data rounded up to 8. The caller gets the
    // address behind the header.
    EXPECT_EQ(alloc(1), base + 8);
    EXPECT_EQ(load_u32(ram, base + 4), 2u);
    EXPECT_EQ(free_list(1, 0), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{base + 16, 6}}));
    EXPECT_EQ(load_u32(ram, desc(1, 0) + 12), base + 15);
    // A zero-byte request returns 0 without a report; the list of codes checked below holds only
    // the later failure.
    EXPECT_EQ(alloc(0), 0u);
    // The second request needs 3 of the 4 units left. The remaining unit is too small for the 16
    // bytes of a free block, so the allocation keeps all 4.
    const std::uint32_t b = alloc(8), c = alloc(16);
    EXPECT_EQ(b, base + 24);
    EXPECT_EQ(c, base + 40);
    EXPECT_EQ(load_u32(ram, base + 32 + 4), 4u) << "the 8 bytes left over stay in the block";
    EXPECT_TRUE(free_list(1, 0).empty());
    EXPECT_EQ(alloc(8), 0u);
    EXPECT_EQ(heap_codes(), std::vector<std::uint32_t>{35});
    // Releasing the three in any order leaves one free block over them.
    release(base + 24);
    release(base + 8);
    release(base + 40);
    EXPECT_EQ(free_list(1, 0), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{base, 8}}));
}

TEST_F(MemoryTest, ReleaseBelowTheHeadBecomesTheHead) {
    start();
    const std::uint32_t base = create(1, 0, 96, 1, 0);
    const std::uint32_t a = alloc(8), b = alloc(8);
    (void)b;
    // The free list stays sorted by address: the block at base goes in front of the large one at
    // base + 32.
    release(a);
    EXPECT_EQ(free_list(1, 0), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{base, 2}, {base + 32, 8}}));
    // This block touches free blocks on both sides, so all three join: 2 + 2 + 8 = 12 units.
    release(b);
    EXPECT_EQ(free_list(1, 0), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{base, 12}}));
    call(func_8009ABDC, 0, 1, table(1));
    // The last-used address is one below the base when nothing is allocated.
    EXPECT_EQ(load_u32(ram, desc(1, 0) + 12), base - 1);
    call(func_8009ACCC, 0, 1, table(1));
    // Destroying the heap hands its base back to the system allocator and marks the descriptor
    // unused.
    EXPECT_EQ(doubles.calls_of("func_80002E14")[0].a[0], base);
    EXPECT_EQ(load_u32(ram, desc(1, 0)), 0xFFFFFFFFu);
}

TEST_F(MemoryTest, StackHeapWithGuard) {
    start();
    // Bit 0x1 of the flags selects a stack heap; this one also keeps a guard word behind the last
    // used byte.
    const std::uint32_t base = create(1, 1, 1024, 4, 0xD);
    // The alignment is added to the requested size to make room for the heap's own header bytes.
    EXPECT_EQ(system_sizes.back(), 1028u);
    EXPECT_EQ(load_u8(ram, base), 4u);
    EXPECT_EQ(load_u8(ram, base + 1), 4u);
    EXPECT_EQ(load_u8(ram, base + 2), 0xDu);
    // A stack heap has no free list, and this value in the list word tells it from a block heap.
    EXPECT_EQ(load_u32(ram, desc(1, 1) + 8), 0xFFFFFFFFu);
    EXPECT_EQ(load_u32(ram, desc(1, 1) + 12), base + 3);
    EXPECT_EQ(load_u32(ram, base + 4), 0xE123456Eu);
    // 10 bytes round up to 12, so the block covers base + 4 to base + 15. It takes over the place
    // of the old guard, and a new one is written at base + 16.
    EXPECT_EQ(alloc(10), base + 4);
    EXPECT_EQ(load_u32(ram, desc(1, 1) + 12), base + 15);
    EXPECT_EQ(load_u32(ram, base + 16), 0xE123456Eu);
    store_u8(ram, base + 17, 0);
    // The damaged guard is reported as 27, but the allocation still succeeds at the expected
    // address.
    EXPECT_EQ(alloc(4), base + 16);
    EXPECT_EQ(heap_codes(), std::vector<std::uint32_t>{27});
    // A single block can't be released from a stack heap: code 28 is reported and the last-used
    // address stays where it was.
    release(base + 16);
    EXPECT_EQ(heap_codes(), (std::vector<std::uint32_t>{27, 28}));
    EXPECT_EQ(load_u32(ram, desc(1, 1) + 12), base + 19);
    // The rest exactly: no guard after it.
    EXPECT_EQ(alloc(1008), base + 20);
    EXPECT_EQ(load_u32(ram, desc(1, 1) + 12), base + 1027);
    EXPECT_EQ(alloc(4), 0u);
    EXPECT_EQ(heap_codes().back(), 35u);
}

TEST_F(MemoryTest, StackHeapResetRefills) {
    start();
    const std::uint32_t base = create(1, 0, 32, 8, 0x3);
    EXPECT_EQ(load_u8(ram, base), 8u);
    // The header is padded to the alignment of 8, so the first block starts at base + 8.
    EXPECT_EQ(load_u32(ram, desc(1, 0) + 12), base + 7);
    EXPECT_EQ(load_u8(ram, base + 20), 0xAAu);
    const std::uint32_t p = alloc(3);
    EXPECT_EQ(p, base + 8);
    store_u32(ram, p, 0x11223344u);
    // Reset is the way to empty a stack heap: it lowers the last-used address and, with flag 0x2,
    // fills the data again.
    call(func_8009ABDC, 0, 1, table(1));
    EXPECT_EQ(load_u32(ram, desc(1, 0) + 12), base + 7);
    EXPECT_EQ(load_u32(ram, p), 0xAAAAAAAAu);
    EXPECT_TRUE(reports.empty());
}

TEST_F(MemoryTest, CreationFailures) {
    start();
    // A system block that isn't on an 8-byte boundary is reported as 2.
    next_system = 0x80200004u;
    create(1, 0, 64, 1, 0);
    EXPECT_EQ(heap_codes(), std::vector<std::uint32_t>{2});
    reports.clear();
    next_system = 0;
    const std::uint32_t s = reg_u32(&ctx, sp);
    store_u32(ram, s + 0x18, 0);
    // Called directly rather than through create(), so no bind follows. When the system allocator
    // returns 0, the descriptor must stay marked as unused.
    call(func_8009A948, 1, 1, table(1), 64);
    EXPECT_EQ(heap_codes(), std::vector<std::uint32_t>{31});
    EXPECT_EQ(load_u32(ram, desc(1, 1)), 0xFFFFFFFFu);
}

// Resize: every case on a 128-byte block heap laid out by allocations and releases.
class ResizeTest : public MemoryTest {
protected:
    std::uint32_t base = 0;
    void SetUp() override {
        MemoryTest::SetUp();
        // Copies through a temporary, so source and destination may overlap; blocks that slide
        // down by less than their size need this.
        TARVO_REPLACE(doubles, func_80016254, [](std::uint8_t* r, cpu_context* c) {
            std::vector<std::uint8_t> tmp(reg_u32(c, a2));
            for (std::uint32_t i = 0; i < tmp.size(); ++i) tmp[i] = load_u8(r, reg_u32(c, a1) + i);
            for (std::uint32_t i = 0; i < tmp.size(); ++i) store_u8(r, reg_u32(c, a0) + i, tmp[i]);
            set_ret(c, reg_u32(c, a0));
        });
        // Plain ascending byte copy, used when the block moves to a separate place.
        TARVO_REPLACE(doubles, func_8000C12C, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) store_u8(r, reg_u32(c, a0) + i, load_u8(r, reg_u32(c, a1) + i));
            set_ret(c, reg_u32(c, a0));
        });
        start();
        base = create(1, 0, 128, 1, 0);
    }
    using List = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    List list() const { return free_list(1, 0); }
    // The header starts 8 bytes below the data, and its second word holds the size in units,
    // header included.
    std::uint32_t units(std::uint32_t p) const { return load_u32(ram, p - 8 + 4); }
};

TEST_F(ResizeTest, ZeroReleases) {
    const std::uint32_t a = alloc(8);
    EXPECT_EQ(resize(a, 0), 0u);
    EXPECT_EQ(list(), (List{{base, 16}}));
}

TEST_F(ResizeTest, MovesIntoRoomBelowEvenAtTheSameSize) {
    const std::uint32_t a = alloc(24), b = alloc(8);
    alloc(8);
    release(a);  // 32 bytes free at base
    store_u32(ram, b, 0xCAFEF00Du);
    // The block needs 2 units and the 4 free ones below can take it whole, so it moves although
    // its size doesn't change.
    const std::uint32_t moved = resize(b, 8);
    EXPECT_EQ(moved, base + 8);
    EXPECT_EQ(load_u32(ram, moved), 0xCAFEF00Du);
    EXPECT_EQ(doubles.calls_of("func_8000C12C")[0].a[2], 8u);
    // The old place is released and merged with what was left below it.
    EXPECT_EQ(list(), (List{{base + 16, 4}, {base + 64, 8}}));
}

TEST_F(ResizeTest, SameSizeWithoutRoomBelowStays) {
    const std::uint32_t a = alloc(8);
    EXPECT_EQ(resize(a, 8), a);
    // 3 bytes still need 2 units, the same as 8, so nothing changes.
    EXPECT_EQ(resize(a, 3), a);
    EXPECT_EQ(list(), (List{{base + 16, 14}}));
}

TEST_F(ResizeTest, ShrinkByOneUnitKeepsIt) {
    const std::uint32_t a = alloc(16);
    alloc(8);  // no free neighbour above a
    // The new size needs 2 units instead of 3. A single unit can't form a free block and there is
    // no free neighbour to join, so the block keeps it.
    EXPECT_EQ(resize(a, 8), a);
    EXPECT_EQ(units(a), 3u);
    EXPECT_EQ(list(), (List{{base + 40, 11}}));
}

TEST_F(ResizeTest, ShrinkIntoTheFreeBlockAbove) {
    const std::uint32_t a = alloc(32);
    EXPECT_EQ(resize(a, 8), a);
    EXPECT_EQ(units(a), 2u);
    // The 3 units given up join the 11 free ones above: 14 units from base + 16.
    EXPECT_EQ(list(), (List{{base + 16, 14}}));
}

TEST_F(ResizeTest, GrowIntoTheFreeBlockAbove) {
    const struct {
        std::uint32_t free_bytes;  // the free block right above a
        std::uint32_t grow_to;
        std::uint32_t units_after;
        List after;
    } cases[] = {
        {16, 24, 4, {}},                       // exactly enough: the free block leaves the list
        {24, 24, 5, {}},                       // one unit left: absorbed
        {32, 24, 4, {{0, 2}}},                 // two units left: a 16-byte free block stays
    };
    for (const auto& c : cases) {
        // Each case starts from an empty heap, and the last allocation uses up everything behind
        // the gap so that the gap is the only free block.
        call(func_8009ABDC, 0, 1, table(1));
        const std::uint32_t a = alloc(8);
        const std::uint32_t gap = alloc(c.free_bytes - 8);
        alloc(128 - 16 - c.free_bytes - 8);
        release(gap);
        EXPECT_EQ(resize(a, c.grow_to), a) << c.free_bytes;
        EXPECT_EQ(units(a), c.units_after) << c.free_bytes;
        List want;
        // The address in the table is a placeholder. The real one follows the grown block: with 4
        // units it is base + 32.
        for (auto e : c.after) want.emplace_back(a - 8 + 8 * c.units_after, e.second);
        EXPECT_EQ(list(), want) << c.free_bytes;
    }
}

TEST_F(ResizeTest, GrowSlidesDownIntoTheFreeBlockBelow) {
    const std::uint32_t a = alloc(8), b = alloc(8);
    alloc(88);
    release(a);
    store_u32(ram, b, 0x01020304u);
    // Grow b from 2 to 3 units: the free block below (2 units) is not big enough for the
    // room-below move, so b slides down into it and absorbs the one unit left.
    EXPECT_EQ(resize(b, 16), base + 8);
    EXPECT_EQ(load_u32(ram, base + 8), 0x01020304u);
    EXPECT_EQ(units(base + 8), 4u);
    EXPECT_TRUE(list().empty());
}

TEST_F(ResizeTest, SameSizeSlidesIntoAFreeNeighbourBelow) {
    const std::uint32_t x = alloc(8), a = alloc(16);
    alloc(8);
    release(x);  // 2 units free right below a: too small to take a's 3 units
    store_u32(ram, a + 8, 0x0BADF00Du);
    EXPECT_EQ(resize(a, 16), base + 8);
    // The word at a + 8 was at base + 32 and is now 16 bytes lower, so the data moved with its
    // header.
    EXPECT_EQ(load_u32(ram, base + 16), 0x0BADF00Du);
    EXPECT_EQ(units(base + 8), 3u);
    EXPECT_EQ(list(), (List{{base + 24, 2}, {base + 56, 9}}));
    EXPECT_EQ(doubles.calls_of("func_80016254")[0].a[0], base);
    EXPECT_EQ(doubles.calls_of("func_80016254")[0].a[1], base + 16);
    // 24 bytes are the 3 units including the header. They move down by only 16, so the two ranges
    // overlap.
    EXPECT_EQ(doubles.calls_of("func_80016254")[0].a[2], 24u);
}

TEST_F(ResizeTest, ShrinkSlidesDownAndFreesTheRest) {
    const std::uint32_t x = alloc(8), a = alloc(24);
    alloc(8);
    release(x);
    EXPECT_EQ(resize(a, 16), base + 8);
    EXPECT_EQ(units(base + 8), 3u);
    // 2 free units below plus the block's 4, less the 3 it keeps, leave 3 at base + 24.
    EXPECT_EQ(list(), (List{{base + 24, 3}, {base + 64, 8}}));
    EXPECT_EQ(doubles.calls_of("func_80016254")[0].a[2], 24u);
}

TEST_F(ResizeTest, GrowOverBothNeighbours) {
    const std::uint32_t x = alloc(8), a = alloc(8), z = alloc(8);
    alloc(56);  // two units stay free at the end
    release(x);
    release(z);
    EXPECT_EQ(list(), (List{{base, 2}, {base + 32, 2}, {base + 112, 2}}));
    // 5 units wanted: 2 below and 2 above cover the 3 missing, one unit is absorbed.
    EXPECT_EQ(resize(a, 32), base + 8);
    EXPECT_EQ(units(base + 8), 6u);
    EXPECT_EQ(list(), (List{{base + 112, 2}}));
}

TEST_F(ResizeTest, GrowWithoutRoomFailsAndKeepsTheBlock) {
    const std::uint32_t a = alloc(8);
    alloc(104);
    store_u32(ram, a, 0x55667788u);
    // A failed resize returns 0 but the old block stays allocated with its data, so the caller
    // still owns it.
    EXPECT_EQ(resize(a, 16), 0u);
    EXPECT_EQ(load_u32(ram, a), 0x55667788u);
    EXPECT_EQ(units(a), 2u);
    EXPECT_EQ(heap_codes(), std::vector<std::uint32_t>{35});
}

TEST_F(ResizeTest, StackHeapIsRefused) {
    const std::uint32_t sbase = create(1, 1, 64, 4, 1);
    const std::uint32_t top = load_u32(ram, desc(1, 1) + 12);
    // create() has bound slot 0 to the stack heap, so the call goes there and is refused before
    // anything changes.
    EXPECT_EQ(resize(sbase + 4, 8), 0u);
    EXPECT_EQ(heap_codes(), std::vector<std::uint32_t>{28});
    EXPECT_EQ(load_u32(ram, desc(1, 1) + 12), top);
}

}  // namespace
