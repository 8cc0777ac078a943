// The archive item cache: size classes, hits without a reload, least-recently-used replacement.
#include <vector>

#include "modes_fixture.hpp"

namespace {

using namespace modes_test;

// Checks how the cache places items in entries of six sizes, reuses them and replaces the oldest
// one. SetUp fills the emulated RAM with tables, installs doubles for the heap, the loader and the
// stop routine, then clears the cache before it creates the classes. Tests request items through
// item() and compare the returned address with the slot table and the recorded loads. The clock
// word at kTime decides which entry is replaced, so tests advance it by hand.
constexpr std::uint32_t kSlots = 0x800E3220u, kTime = 0x800C0A54u, kRecord = 0x80200000u;

// GoogleTest builds a new fixture for each test, so the heap position and the recorded loads start
// afresh.
class ItemCacheTest : public ModesTest {
protected:
    void SetUp() override {
        store_u32(ram, 0x80000318u, 0x400000u);  // 4 MiB: the counts passed in are used
        // Class k holds entries of 1 << (7 + k) bytes, from 128 for class 0 to 4096 for class 5.
        for (std::uint32_t k = 0; k < 6; ++k) store_u32(ram, 0x800C4400u + 4 * k, 7 + k);
        // A slot key is the type's base plus the item number: type 19, number 2 gives 200 + 2 =
        // 202.
        store_u16(ram, 0x800DFD24u, 100);
        store_u16(ram, 0x800DFD26u, 200);
        store_u16(ram, 0x800DFD28u, 300);
        TARVO_REPLACE(doubles, func_800802B4, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, next);
            // Rounding to 8 keeps each class's data block off a 16-byte boundary: class 0 takes
            // 0x110 + 8 + 8 bytes, so class 1 starts at 0x80300128.
            next += (reg_u32(c, a0) + 7) & ~7u;
        });
        TARVO_REPLACE(doubles, func_80001768, [this](std::uint8_t*, cpu_context* c) {
            loads.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2)});
        });
        // The throw unwinds out of the called routine, so nothing after the stop runs.
        TARVO_REPLACE(doubles, func_8008498C, [](std::uint8_t*, cpu_context*) { throw GameStopped{0}; });
        call(func_80094A30);
        for (std::uint32_t k = 0; k < 6; ++k) call(func_80094A98, k, 2);
        // A different location word for each key makes a lookup through the wrong slot show up in
        // the recorded loads.
        for (std::uint32_t key = 0; key < 1500; ++key) store_u32(ram, kSlots + 8 * key, 0x1000u + key);
    }
    std::uint32_t item(std::uint32_t number, std::uint32_t type, std::uint32_t size) {
        return call(func_800948B4, kRecord, number, type, size);
    }
    std::uint32_t next = 0x80300008u;  // not a multiple of 16: the data areas are rounded up
    // One row per load: destination, location word, size in bytes.
    std::vector<std::vector<std::uint32_t>> loads;
};

// The blocks each class asks for, in order: data (n entries of 128 << k bytes, OR 0x10), stamps
// (4n) and keys (2n).
std::vector<std::uint32_t> class_sizes(std::uint32_t k, std::uint32_t n) { return {(n * (128u << k)) | 0x10u, 4 * n, 2 * n}; }

TEST_F(ItemCacheTest, SetUpRoundsTheDataAreaAndClearsEntries) {
    EXPECT_EQ(load_u32(ram, 0x800CB220u), 0x80300010u);
    EXPECT_EQ(load_u32(ram, 0x800CB268u + 4 * 5), 2u);
    EXPECT_EQ(load_u16(ram, load_u32(ram, 0x800CB250u)), 0xFFFFu);
    // The sizes asked of `allocator` from its call number `from` on.
    const auto asked = [this](const char* allocator, std::size_t from) {
        std::vector<std::uint32_t> sizes;
        const auto all = calls_of(allocator);
        for (std::size_t i = from; i < all.size(); ++i) sizes.push_back(all[i].a[0]);
        return sizes;
    };
    std::vector<std::uint32_t> want;
    for (std::uint32_t k = 0; k < 6; ++k) {
        const auto sizes = class_sizes(k, 2);
        want.insert(want.end(), sizes.begin(), sizes.end());
    }
    EXPECT_EQ(asked("func_800802B4", 0), want);
    // A console with more memory takes the game's own count.
    store_u32(ram, 0x80000318u, 0x800000u);
    // This byte is the count for class 3, and it wins over the 2 passed in below.
    store_u8(ram, 0x800C4418u + 3, 9);
    std::size_t from = calls_of("func_800802B4").size();
    call(func_80094A98, 3, 2);
    EXPECT_EQ(load_u32(ram, 0x800CB268u + 4 * 3), 9u);
    EXPECT_EQ(asked("func_800802B4", from), class_sizes(3, 9));
    // When the first heap refuses, the zero-filling one is asked for the same sizes.
    store_u32(ram, 0x80000318u, 0x400000u);
    // A zero result stands for a refused request, which sends all three blocks to the second heap.
    TARVO_REPLACE(doubles, func_800802B4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    TARVO_REPLACE(doubles, func_80080184, [this](std::uint8_t*, cpu_context* c) {
        set_ret(c, next);
        next += (reg_u32(c, a0) + 15) & ~15u;
    });
    TARVO_REPLACE(doubles, func_80078054);
    from = calls_of("func_80080184").size();
    const std::uint32_t first = next;
    call(func_80094A98, 4, 3);
    EXPECT_EQ(asked("func_80080184", from), class_sizes(4, 3));
    EXPECT_EQ(calls_of("func_80078054").size(), 3u);
    EXPECT_EQ(load_u32(ram, 0x800CB220u + 4 * 4), (first + 15) & ~15u) << "the zero-filled block is the data area";
}

TEST_F(ItemCacheTest, SizeClassesAndHits) {
    // Sizes on and just past a class limit: 128 still fits class 0, while 129 needs the 256-byte
    // class. No class repeats, so both of its entries are unused at each first request.
    const struct {
        std::uint32_t size, cls;
    } cases[] = {{128, 0}, {129, 1}, {1024, 3}, {2049, 5}};
    std::uint32_t n = 0;
    for (const auto& c : cases) {
        loads.clear();
        const std::uint32_t a = item(n, 18, c.size);
        const std::uint32_t key = 100 + n;
        EXPECT_EQ(load_u16(ram, kSlots + 8 * key + 6), c.cls) << c.size;
        EXPECT_EQ(a, load_u32(ram, 0x800CB220u + 4 * c.cls) + (1u << (7 + c.cls))) << "entry 1 of two fresh ones";
        ASSERT_EQ(loads.size(), 1u);
        // The loader gets the exact size, such as 129, and not the 256 bytes of the entry.
        EXPECT_EQ(loads[0], (std::vector<std::uint32_t>{a, 0x1000u + key, c.size}));
        EXPECT_EQ(item(n, 18, c.size), a) << "a hit";
        EXPECT_EQ(loads.size(), 1u) << "loaded once";
        ++n;
    }
}

TEST_F(ItemCacheTest, TheLeastRecentlyUsedEntryIsReplaced) {
    store_u32(ram, kTime, 10);
    const std::uint32_t first = item(1, 19, 64);
    store_u32(ram, kTime, 11);
    const std::uint32_t second = item(2, 19, 64);
    EXPECT_NE(first, second);
    store_u32(ram, kTime, 12);
    item(1, 19, 64);  // the first is used again: the second is now the oldest
    store_u32(ram, kTime, 13);
    // At time 13 the stamps are 12 and 11, so the entry stamped 11 goes. Type 20 can take it from
    // type 19 because entries belong to a size class, not to a type.
    EXPECT_EQ(item(3, 20, 64), second);
    EXPECT_EQ(load_u16(ram, kSlots + 8 * 202 + 4), 0xFFFFu) << "the replaced item is no longer cached";
    // A class of two has entries 0 and 1, so XOR 1 names the one that item 201 does not hold.
    EXPECT_EQ(load_u16(ram, kSlots + 8 * 303 + 4), load_u16(ram, kSlots + 8 * 201 + 4) ^ 1u);
    call(func_80094A30);
    EXPECT_EQ(load_u16(ram, kSlots + 8 * 201 + 4), 0xFFFFu);
}

TEST_F(ItemCacheTest, UncachedRecordsAndUnknownTypes) {
    // With this flag set, the word at +4 of the record is returned as the address and nothing is
    // loaded.
    store_u16(ram, kRecord + 18, 0x2000);
    store_u32(ram, kRecord + 4, 0x80400000u);
    EXPECT_EQ(item(1, 18, 64), 0x80400000u);
    EXPECT_TRUE(loads.empty());
    store_u16(ram, kRecord + 18, 0);
    TARVO_REPLACE(doubles, func_800034F0);
    // Bases exist for types 18 to 20, so 21 is reported and then stopped; the report must come
    // first, since the stop throws.
    item(1, 21, 64);
    EXPECT_TRUE(stopped);
    const auto reports = calls_of("func_800034F0");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].a[0], 0x800C8AD0u);
    EXPECT_EQ(reports[0].a[1], 0x800C8AF0u);
    EXPECT_EQ(reports[0].a[2], 454u);
}

TEST_F(ItemCacheTest, DirectLoadBypassesTheCache) {
    TARVO_REPLACE(doubles, func_80001CBC, [](std::uint8_t*, cpu_context* c) {
        // 0xFFFE is -2 as a halfword and must arrive sign-extended. The directory is the third
        // argument of the outer call but the first here.
        EXPECT_EQ(reg_u32(c, a0), 0xFFFFFFFEu) << "the directory as a signed halfword";
        EXPECT_EQ(reg_u32(c, a1), 5u);
        set_ret(c, 0x4242u);
    });
    call(func_80094864, 0x80500000u, 5, 0xFFFE, 300);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], (std::vector<std::uint32_t>{0x80500000u, 0x4242u, 300}));
}

}  // namespace
