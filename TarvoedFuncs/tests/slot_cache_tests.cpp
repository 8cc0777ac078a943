// Cartridge data tables: carving the block, reading items and fixed records into the load
// buffer, sizing and chaining the slot classes, and the time order of a class ring.
#include <map>

#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

constexpr std::uint32_t kBlock = 0x800E0DF0u, kSlotCount = 0x800E1908u, kItemCount = 0x800E6144u,
                        kLoadSize = 0x800E308Cu, kStagingSize = 0x800E1180u, kStaging = 0x800F0300u;
constexpr std::uint32_t kSlots = 0x800EBA78u, kDirectory = 0x800F2538u, kLoadBuffer = 0x800F28F0u,
                        kItemIndex = 0x800F17FCu, kItemHalves = 0x800DFD44u, kItemRecords = 0x800E31E8u,
                        kCarvedEnd = 0x800E3218u;
constexpr std::uint32_t kClassCounts = 0x800BF704u, kClassUnits = 0x800BF710u, kItemHint = 0x800BF700u,
                        kDataBase = 0x800BF71Cu, kHeads = 0x800DD05Eu, kMemSize = 0x80000318u;

class SlotCacheTest : public AnimTest {};

// Adding 15 and clearing the low four bits happens in 32 bits: 17 becomes 32, an aligned 16 stays
// put, and 0xFFFFFFF1 overflows to 0 because the next boundary lies beyond the address range.
TEST_F(SlotCacheTest, RoundsUpToSixteen) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {0x8010000Fu, 0x80100010u}, {0xFFFFFFF1u, 0}};
    for (const auto& [in, want] : cases) EXPECT_EQ(call(func_80039600, in), want) << in;
}

// The start of one table is the end of the previous one rounded up to 16. The block at 0x80200004
// first moves to 0x80200010; three 12-byte slots end at 0x80200034, so the directory starts at
// 0x80200040; the 100-byte load buffer at 0x80200060 ends at 0x802000C4, so the item index starts
// at 0x802000D0. The three counts and sizes must be in memory before the call, as they decide
// these addresses.
TEST_F(SlotCacheTest, CarvesTheTablesInOrderOnSixteenByteBoundaries) {
    store_u32(ram, kBlock, 0x80200004u);
    store_u32(ram, kSlotCount, 3);
    store_u32(ram, kItemCount, 5);
    store_u32(ram, kLoadSize, 100);
    call(func_80039624);
    const std::pair<std::uint32_t, std::uint32_t> want[] = {
        {kSlots, 0x80200010u},      {kDirectory, 0x80200040u},   {kLoadBuffer, 0x80200060u},
        {kItemIndex, 0x802000D0u},  {kItemHalves, 0x802000F0u},  {kItemRecords, 0x80200100u},
        {kCarvedEnd, 0x80200140u}};
    for (const auto& [global, start] : want) EXPECT_EQ(load_u32(ram, global), start) << std::hex << global;
}

TEST_F(SlotCacheTest, ReadsPlainItemsDirectlyAndCompressedOnesThroughTheStagingBuffer) {
    const std::uint32_t dir = 0x80200000u, buffer = 0x80210000u, staging = 0x80220000u, base = 0x01000000u;
    store_u32(ram, kDirectory, dir);
    store_u32(ram, kLoadBuffer, buffer);
    store_u32(ram, kStaging, staging);
    store_u32(ram, kDataBase, base);
    // A directory word holds an item's start offset, with the top bit marking that item as
    // compressed. The next word gives the end, so three items need four words. The last word
    // carries the bit as well: item 2 must still end at base + 0x300, which requires masking the
    // end word too, while its own clear bit keeps it plain.
    ram.put_words(dir, {0x100, 0x80000180u, 0x200, 0x80000300u});
    TARVO_REPLACE(doubles, func_80002748);
    TARVO_REPLACE(doubles, func_800035A0);
    const struct {
        std::uint32_t a0;
        std::uint32_t start, end;
        bool compressed;
    } cases[] = {
        {0, base + 0x100, base + 0x180, false},
        {1, base + 0x180, base + 0x200, true},
        {0x10002u, base + 0x200, base + 0x300, false},  // the index is a halfword
    };
    for (const auto& c : cases) {
        // The recorded calls pile up over the cases, so only those made after this point belong to
        // the current one.
        const std::size_t before = doubles.calls().size();
        EXPECT_EQ(call(func_80039500, c.a0), buffer);
        const std::vector<Call> made(doubles.calls().begin() + before, doubles.calls().end());
        // An assertion rather than an expectation, because the indexing below would run past the
        // vector if a call were absent.
        ASSERT_EQ(made.size(), c.compressed ? 2u : 1u) << c.a0;
        EXPECT_EQ(made[0].name, "func_80002748");
        EXPECT_EQ(made[0].a[0], c.start);
        EXPECT_EQ(made[0].a[1], c.end);
        // Compressed bytes go to the staging buffer first, and func_800035A0 then takes them from
        // there to the load buffer. The address returned is the load buffer either way, so a
        // caller need not know which path was taken.
        EXPECT_EQ(made[0].a[2], c.compressed ? staging : buffer);
        EXPECT_EQ(made[0].a[3], 0u);
        if (c.compressed) {
            EXPECT_EQ(made[1].name, "func_800035A0");
            EXPECT_EQ(made[1].a[0], staging);
            EXPECT_EQ(made[1].a[1], buffer);
        }
    }
}

TEST_F(SlotCacheTest, ReadsFixedRecordsOfThirtyTwoBytes) {
    store_u32(ram, kLoadBuffer, 0x80210000u);
    TARVO_REPLACE(doubles, func_80002748);
    // The upper halfword of the argument is dropped, leaving record 3: it starts 3 * 32 = 96 bytes
    // into the record area and ends at 128, where record 4 begins.
    EXPECT_EQ(call(func_800395B4, 0x10003u), 0x80210000u);
    const Call& c = calls_of("func_80002748").at(0);
    EXPECT_EQ(c.a[0], 0x1125880u + 96);
    EXPECT_EQ(c.a[1], 0x1125880u + 128);
    EXPECT_EQ(c.a[2], 0x80210000u);
    EXPECT_EQ(c.a[3], 0u);
}

// The set-up over a fake cartridge and a bump allocator.
class CacheSetupTest : public SlotCacheTest {
protected:
    const std::uint32_t base = 0x01000000u;
    // Sparse: an address without an entry reads as 0xEEEEEEEE in the fake transfer, so a read from
    // the wrong place shows up as a recognisable value.
    std::map<std::uint32_t, std::uint32_t> cart;  // cartridge words
    // Deliberately off a 16-byte boundary, so that the alignment passed to the allocator makes a
    // difference.
    std::uint32_t top = 0x80300004u;
    // Used as a stack of live blocks: an allocation pushes, a release pops, and what remains after
    // the set-up is what it still owns.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;  // address, size

    void SetUp() override {
        store_u32(ram, kDataBase, base);
        store_u16(ram, kItemHint, 3);
        // Item 0 plain 0x300 bytes, item 1 compressed 0x80, item 2 compressed 0x120.
        const std::uint32_t dir[] = {0x10, 0x310, 0x80000390u, 0x800004B0u};
        // The directory begins one word after the data base. Item sizes are differences of
        // neighbouring offsets with the top bit masked, for instance 0x310 - 0x10 = 0x300 for item
        // 0 and 0x4B0 - 0x390 = 0x120 for item 2.
        for (std::uint32_t i = 0; i < 4; ++i) cart[base + 4 + 4 * i] = dir[i];
        const std::uint16_t counts[] = {2, 0, 1, 3, 1}, units[] = {1, 4, 2, 1, 8};
        for (int c = 0; c < 5; ++c) {
            // Counts and units are parallel halfword tables with one entry per class. A unit is
            // 1024 bytes of slot buffer, so class 4 has one slot of 8 KiB, and class 1 has a size
            // but no slots.
            store_u16(ram, kClassCounts + 2 * c, counts[c]);
            store_u16(ram, kClassUnits + 2 * c, units[c]);
        }
        // Stands for the cartridge transfer: a0 is the start, a1 the exclusive end and a2 the
        // destination, copied word by word.
        TARVO_REPLACE(doubles, func_80002748, [this](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t a = reg_u32(c, a0); a < reg_u32(c, a1); a += 4)
                store_u32(r, reg_u32(c, a2) + a - reg_u32(c, a0), cart.count(a) ? cart.at(a) : 0xEEEEEEEEu);
        });
        // Rounds the top up to the requested alignment, which must be a power of two for the mask
        // to work: 0x80300004 with 16 gives 0x80300010. The aligned address and the size are noted
        // for the release double and for the size checks.
        TARVO_REPLACE(doubles, func_80002424, [this](std::uint8_t*, cpu_context* c) {
            const std::uint32_t align = reg_u32(c, a1), at = (top + align - 1) & ~(align - 1);
            blocks.emplace_back(at, reg_u32(c, a0));
            top = at + reg_u32(c, a0);
            set_ret(c, at);
        });
        // Only the newest block may be released, as a bump allocator can't give back one from the
        // middle. The top returns to the block's aligned start, so the next allocation can reuse
        // the same space.
        TARVO_REPLACE(doubles, func_800025B8, [this](std::uint8_t*, cpu_context* c) {
            ASSERT_FALSE(blocks.empty());
            EXPECT_EQ(reg_u32(c, a0), blocks.back().first) << "released in reverse order";
            top = blocks.back().first;
            blocks.pop_back();
        });
        // A fixed address outside the bump area keeps the staging buffer out of the block list, so
        // it doesn't count as a block left allocated.
        TARVO_REPLACE(doubles, func_80080184, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80380000u); });
    }
    // Slot records are 12 bytes. The table address is read on each use because the set-up decides
    // it.
    std::uint32_t slot(std::uint32_t n) const { return load_u32(ram, kSlots) + 12 * n; }
};

// Exactly 4 MiB leaves the counts alone; with 8 MiB they grow by 200, 64, 80, 112 and 144. The
// slot count has to follow the raised figures, giving 7 slots in the first case and 607 in the
// second, since the slot table is sized from it.
TEST_F(CacheSetupTest, RaisesTheClassCountsOnlyAboveFourMiB) {
    const struct {
        std::uint32_t memory;
        std::uint16_t counts[5];
    } cases[] = {{0x400000u, {2, 0, 1, 3, 1}}, {0x800000u, {202, 64, 81, 115, 145}}};
    const std::uint16_t initial[] = {2, 0, 1, 3, 1};
    for (const auto& c : cases) {
        // The set-up writes the raised counts back to the same table, so the starting values are
        // restored to keep one case from feeding the next.
        for (int k = 0; k < 5; ++k) store_u16(ram, kClassCounts + 2 * k, initial[k]);
        blocks.clear();
        top = 0x80300004u;
        store_u32(ram, kMemSize, c.memory);
        call(func_80039708);
        std::uint32_t sum = 0;
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(load_u16(ram, kClassCounts + 2 * k), c.counts[k]) << c.memory << " class " << k;
            sum += c.counts[k];
        }
        EXPECT_EQ(load_u32(ram, kSlotCount), sum);
    }
}

TEST_F(CacheSetupTest, SizesTheBuffersFromTheDirectoryAndCarvesTheBlock) {
    store_u32(ram, kMemSize, 0x400000u);
    call(func_80039708);
    // The order matters: the directory has to be read into a scratch block before the buffer sizes
    // are known, the scratch is released so that the final block can take its place, and the
    // directory is then read again into its carved table. The staging buffer comes last, from
    // another allocator.
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80002424", "func_80002748", "func_800025B8",
                                                              "func_80002424", "func_80002748", "func_80080184"}));
    EXPECT_EQ(load_u32(ram, kItemCount), 3u);
    // The load buffer holds the largest plain item or the largest class buffer (8 KiB here).
    EXPECT_EQ(load_u32(ram, kLoadSize), 8192u);
    EXPECT_EQ(load_u32(ram, kStagingSize), 0x120u);
    EXPECT_EQ(calls_of("func_80080184").at(0).a[0], 0x120u);
    EXPECT_EQ(load_u32(ram, kStaging), 0x80380000u);
    // The directory is read after the count word, into the scratch block and then its table.
    const auto reads = calls_of("func_80002748");
    for (const Call& r : reads) {
        EXPECT_EQ(r.a[0], base + 4);
        // Sixteen bytes from base + 4: three item words and the closing word that ends the last
        // item.
        EXPECT_EQ(r.a[1], base + 20);
    }
    EXPECT_EQ(reads[1].a[2], load_u32(ram, kDirectory));
    // The compression bit stays in the table in memory, where item reads test it later.
    EXPECT_EQ(load_u32(ram, load_u32(ram, kDirectory) + 8), 0x80000390u);
    // The block is the one left allocated; its carved tables and the slot buffers fit in it.
    ASSERT_EQ(blocks.size(), 1u);
    const auto [block, size] = blocks[0];
    EXPECT_EQ(load_u32(ram, kBlock), (block + 15) & ~15u);
    EXPECT_EQ(load_u32(ram, kSlots), load_u32(ram, kBlock));
    // Fifteen units in all, so 15 KiB of slot buffers must fit between the end of the carved
    // tables and the end of the block.
    const std::uint32_t units = 2 * 1 + 0 * 4 + 1 * 2 + 3 * 1 + 1 * 8;
    // A bound and not an equality, because rounding the tables to 16 bytes may leave some slack.
    EXPECT_LE(load_u32(ram, kCarvedEnd) + 1024 * units, block + size);
    EXPECT_LE(load_u32(ram, kLoadBuffer) + 8192, load_u32(ram, kItemIndex));
}

// Slots are numbered through the classes, and buffer units run on in the same way, by slot size.
// Class 0 takes units 0 and 1, the two-unit slot of class 2 takes 2 and 3, so class 3 starts at
// unit 4 and class 4 at unit 7. A class without slots gets the head 0xFFFF.
TEST_F(CacheSetupTest, ChainsEachClassIntoARingWithItsOwnBufferUnits) {
    store_u32(ram, kMemSize, 0x400000u);
    call(func_80039708);
    // Classes of 2, 0, 1, 3 and 1 slots: slots 0-1, none, 2, 3-5 and 6.
    const struct {
        int cls;
        std::uint16_t head;
        std::vector<std::uint16_t> ring;
        std::vector<std::uint16_t> units;
    } cases[] = {{0, 0, {0, 1}, {0, 1}}, {1, 0xFFFF, {}, {}}, {2, 2, {2}, {2}}, {3, 3, {3, 4, 5}, {4, 5, 6}}, {4, 6, {6}, {7}}};
    for (const auto& c : cases) {
        EXPECT_EQ(load_u16(ram, kHeads + 2 * c.cls), c.head) << c.cls;
        for (std::size_t i = 0; i < c.ring.size(); ++i) {
            const std::uint32_t s = slot(c.ring[i]);
            const std::size_t n = c.ring.size();
            EXPECT_EQ(load_u32(ram, s), 0u);
            EXPECT_EQ(load_u16(ram, s + 4), 0xFFFFu) << "free";
            EXPECT_EQ(load_u16(ram, s + 6), c.units[i]);
            // Previous link at +8, next link at +10. Adding n before the modulo keeps the unsigned
            // index from wrapping at i = 0; in a ring of one slot both links point to the slot
            // itself.
            EXPECT_EQ(load_u16(ram, s + 8), c.ring[(i + n - 1) % n]) << c.cls;
            EXPECT_EQ(load_u16(ram, s + 10), c.ring[(i + 1) % n]) << c.cls;
        }
    }
}

// One class ring of five slots; item k sits in slot k of class 2.
class RingTest : public SlotCacheTest {
protected:
    const std::uint32_t table = 0x80200000u, index = 0x80210000u;
    void SetUp() override {
        store_u32(ram, kSlots, table);
        store_u32(ram, kItemIndex, index);
        for (std::uint16_t k = 0; k < 5; ++k) {
            // An index entry is two halfwords, the slot and then the class, and the routine under
            // test finds its ring through them. Class 2 puts the head at kHeads + 4.
            store_u16(ram, index + 4 * k, k);
            store_u16(ram, index + 4 * k + 2, 2);
        }
    }
    // Ring from the oldest slot to the head (the newest), with the use times.
    void build(const std::vector<std::uint16_t>& order, const std::vector<std::int32_t>& times) {
        const std::size_t n = order.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t s = table + 12 * order[i];
            store_u32(ram, s, static_cast<std::uint32_t>(times[i]));
            // The link at +8 leads to the older neighbour and the one at +10 to the newer. At the
            // ends they wrap, so the head's newer link is the oldest slot.
            store_u16(ram, s + 8, order[(i + n - 1) % n]);
            store_u16(ram, s + 10, order[(i + 1) % n]);
        }
        store_u16(ram, kHeads + 4, order.back());
    }
    std::vector<std::uint16_t> ring() const {
        const std::uint16_t head = load_u16(ram, kHeads + 4);
        std::vector<std::uint16_t> out;
        std::uint16_t s = head;
        do {
            // Stepping before storing makes the list start at the oldest slot and end with the
            // head, the same order that build takes.
            s = load_u16(ram, table + 12 * s + 10);
            out.push_back(s);
            EXPECT_EQ(load_u16(ram, table + 12 * load_u16(ram, table + 12 * s + 8) + 10), s) << "links agree";
        } while (s != head && out.size() < 10);
        return out;
    }
};

TEST_F(RingTest, MovesTheUsedSlotToItsPlaceInTimeOrder) {
    const struct {
        std::uint32_t item;
        std::int32_t now;
        std::vector<std::uint16_t> want;
    } cases[] = {
        {2, 100, {3, 0, 4, 1, 2}},  // the newest use makes the slot the head
        {3, 100, {0, 4, 2, 1, 3}},  // the oldest slot too
        {0, 45, {3, 4, 2, 0, 1}},   // an earlier time goes before the newer slots
        {2, 5, {2, 3, 0, 4, 1}},    // older than all: first of the ring, head unchanged
        {4, 30, {3, 0, 4, 2, 1}},   // its place already: order unchanged
        {0, 50, {3, 4, 2, 1, 0}},   // a time equal to another's goes after it
    };
    for (const auto& c : cases) {
        // Rebuilt for every case, since the call relinks the ring in place. The times 10 to 50
        // belong to slots 3, 0, 4, 2 and 1, so item 0 at time 45 lands between slot 2 (40) and
        // slot 1 (50).
        build({3, 0, 4, 2, 1}, {10, 20, 30, 40, 50});
        call(func_80039B2C, c.item, static_cast<std::uint32_t>(c.now));
        EXPECT_EQ(ring(), c.want) << c.item << " at " << c.now;
        EXPECT_EQ(load_s32(ram, table + 12 * c.item), c.now);
        // The head has to follow the move: it changes when the slot becomes the newest and stays
        // when the slot goes anywhere else.
        EXPECT_EQ(load_u16(ram, kHeads + 4), c.want.back());
    }
}

TEST_F(RingTest, TheHeadOnlyTakesTheTime) {
    build({3, 0, 4, 2, 1}, {10, 20, 30, 40, 50});
    // The head is not relinked even when its new time, 7, is below the 40 of its neighbour, so the
    // ring can be out of time order afterwards. The upper halfword of the item number is ignored.
    call(func_80039B2C, 0x10001u, 7);  // item 1, the head, even with an older time
    EXPECT_EQ(ring(), (std::vector<std::uint16_t>{3, 0, 4, 2, 1}));
    EXPECT_EQ(load_s32(ram, table + 12), 7);
    // With two slots, both links of a slot point to the same neighbour, the tightest case for
    // unlinking and inserting again.
    build({0, 2}, {10, 20});
    call(func_80039B2C, 0, 30);
    EXPECT_EQ(ring(), (std::vector<std::uint16_t>{2, 0}));
}

}  // namespace
