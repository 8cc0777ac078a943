// The resource directory: loading the common and level directories from a synthetic
// cartridge, selecting between them, lookups, resource loads and the preparation.
#include <array>

#include "gamedata_fixture.hpp"

namespace {
using namespace gamedata_test;

// Tests a directory that maps a pair of type and id to a value, which is either an offset into the
// cartridge's assets or, with the top bit set, a memory address. A common directory and one for
// the level are loaded from a synthetic cartridge, a selection step picks one of them for each
// request, and a binary search finds the entry. Loads then copy the asset into a heap block or a
// given destination. Both directories must be loaded before the lookups, and the heap top is
// compared to show that releases give back what was taken.
constexpr std::uint32_t kDirBase = 0x11801B0u, kAssets = 0x693750u;
constexpr std::uint32_t kCommonValues = 0x8001A198u, kCommonKeys = 0x8001A19Cu, kCommonCount = 0x80021FCCu;
constexpr std::uint32_t kLevelDir = 0x8001A194u, kLevelCount = 0x800208E0u;
constexpr std::uint32_t kSelTable = 0x8001A1A0u;

// One directory entry as the cartridge stores it: the value, then type and id as the upper and
// lower half of one word.
struct Entry {
    std::uint32_t value;
    std::uint16_t type, id;
};

class ResDirTest : public GameDataTest {
protected:
    // Common directory (sorted) and level directory 0, plus a few assets.
    const std::vector<Entry> common = {{0x10, 0, 0x0000}, {0x20, 3, 5}, {0x30, 7, 5}, {0x40, 157, 2}, {0x50, 200, 1}};
    const std::vector<Entry> level = {{0x60, 3, 5}, {0x70, 7, 6}, {0x80000040u, 9, 1}, {0x90, 9, 2}};

    void SetUp() override {
        GameDataTest::SetUp();
        put_dir(-2, 0x100, common);
        put_dir(0, 0x200, level);
        cart.put(kAssets + 0x20, {'c', 'o', 'm', 'm', 'o', 'n'});
        cart.put(kAssets + 0x60, {'l', 'e', 'v', 'e', 'l'});
        cart.put(kAssets + 0x40, {'H', 'e', 'l', 'l', 'o', '!', '!'});
        cart.put(kAssets + 0x90, {1, 2, 3, 4, 5, 6, 7, 8});
        start_heap();
    }
    void put_dir(std::int32_t n, std::uint32_t offset, const std::vector<Entry>& entries) {
        // Headers are 8 bytes, an offset and a count, with number 0 at kDirBase + 0x14. The common
        // directory is number -2, so its header lies at kDirBase + 4.
        const std::uint32_t header = kDirBase + 0x14u + 8u * static_cast<std::uint32_t>(n);
        cart.put_word(header, offset);
        cart.put_word(header + 4, static_cast<std::uint32_t>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::uint32_t at = kDirBase + offset + 8 * static_cast<std::uint32_t>(i);
            cart.put_word(at, entries[i].value);
            cart.put_word(at + 4, (static_cast<std::uint32_t>(entries[i].type) << 16) | entries[i].id);
        }
    }
    void load_both() {
        call(func_80001A80, static_cast<std::uint32_t>(-2));
        call(func_80001A80, 0);
    }
};

TEST_F(ResDirTest, LoadsTheCommonAndLevelDirectories) {
    const std::uint32_t top = load_u32(ram, kHeapTop);
    call(func_80001A80, static_cast<std::uint32_t>(-2));
    EXPECT_EQ(load_u32(ram, kCommonCount), 5u);
    EXPECT_EQ(load_u8(ram, 0x8001A1A4u), 1u);
    const std::uint32_t values = load_u32(ram, kCommonValues), keys = load_u32(ram, kCommonKeys);
    // The common directory is split into an array of values and an array of keys, unlike the level
    // table, which keeps 8-byte entries whole.
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(load_u32(ram, values + 4 * i), common[i].value);
        EXPECT_EQ(load_u16(ram, keys + 4 * i), common[i].type);
        EXPECT_EQ(load_u16(ram, keys + 4 * i + 2), common[i].id);
    }
    // Five values take 20 bytes, rounded up to 24, and the keys take 20 more, which makes 44.
    EXPECT_EQ(load_u32(ram, kHeapTop), top + 44);  // values and keys (aligned to 8) stay, the entry block is freed
    call(func_80001A80, 0);
    EXPECT_EQ(load_u32(ram, kLevelCount), 4u);
    const std::uint32_t table = load_u32(ram, kLevelDir);
    // Offset 16 is the third entry of 8 bytes: its value, then the type at +20 and the id at +22.
    EXPECT_EQ(load_u32(ram, table + 16), 0x80000040u);
    EXPECT_EQ(load_u16(ram, table + 20), 9u);
    EXPECT_EQ(load_u16(ram, table + 22), 1u);
}

TEST_F(ResDirTest, BinarySearchFindsEveryEntryAndMissesOthers) {
    load_both();
    const std::uint32_t values = load_u32(ram, kCommonValues), table = load_u32(ram, kLevelDir);
    for (std::uint32_t i = 0; i < common.size(); ++i)
        EXPECT_EQ(call(func_8000185C, values, 5, common[i].type, common[i].id), i);
    for (std::uint32_t i = 0; i < level.size(); ++i) EXPECT_EQ(call(func_8000185C, table, 4, level[i].type, level[i].id), i);
    // The misses cover a gap between two keys, a type above the last one, and an empty directory;
    // each gives -1.
    EXPECT_EQ(call(func_8000185C, values, 5, 3, 6), 0xFFFFFFFFu);
    EXPECT_EQ(call(func_8000185C, values, 5, 300, 0), 0xFFFFFFFFu);
    EXPECT_EQ(call(func_8000185C, table, 0, 3, 5), 0xFFFFFFFFu);
}

TEST_F(ResDirTest, SelectionRules) {
    load_both();
    struct Case {
        // Bit 0x8000 of the id asks for the common directory and is removed in place, so 0x8005
        // becomes 5. Without it, (3, 5) comes from the level although both directories have it,
        // and (7, 5), which the level lacks, comes from the common one.
        std::uint16_t type, id;
        bool common;
        std::uint16_t id_after;
        std::uint32_t value;
    } cases[] = {{3, 0x8005, true, 5, 0x20}, {3, 5, false, 5, 0x60}, {7, 5, true, 5, 0x30}, {7, 6, false, 6, 0x70},
                 {7, 0x8005, true, 5, 0x30}};
    for (const Case& c : cases) {
        const std::uint32_t pt = 0x80100000u, pi = 0x80100002u;
        store_u16(ram, pt, c.type);
        store_u16(ram, pi, c.id);
        call(func_8000194C, pt, pi);
        EXPECT_EQ(load_u16(ram, pi), c.id_after) << c.type << "/" << c.id;
        EXPECT_EQ(load_u32(ram, kSelTable), load_u32(ram, c.common ? kCommonValues : kLevelDir)) << c.type << "/" << c.id;
        // This lookup gets the id with its bit still set, since it makes the selection itself.
        EXPECT_EQ(call(func_80001C88, c.type, c.id), c.value) << c.type << "/" << c.id;
    }
}

TEST_F(ResDirTest, MissingEntriesAndUnloadedValues) {
    load_both();
    EXPECT_EQ(call(func_80001C88, 3, 77), 0u);
    EXPECT_EQ(call(func_80001A2C, 3, 77), 0u);
    // The value 0x90 is an asset offset without the top bit, so the answer is 0 until an address
    // is stored for the entry.
    EXPECT_EQ(call(func_80001D04, 9, 2), 0u);  // still an asset reference
    EXPECT_EQ(call(func_80001D04, 9, 1), 0x80000040u);
    call(func_80002354, 9, 2, 0x80123450u);
    EXPECT_EQ(call(func_80001D04, 9, 2), 0x80123450u);
    call(func_80002354, 9, 99, 0x80123450u);  // missing: nothing stored
}

TEST_F(ResDirTest, LoadsResourcesIntoBlocksAndDestinations) {
    load_both();
    const std::uint32_t block = call(func_80001E58, 3, 5, 5);
    EXPECT_EQ(block & 7u, 0u);
    EXPECT_EQ(bytes(block, 5), (std::vector<std::uint8_t>{'l', 'e', 'v', 'e', 'l'}));
    // The same type and id as the load before, but with 0x8000 set, so the common asset at 0x20 is
    // read.
    const std::uint32_t block2 = call(func_80001E58, 3, 0x8005, 6);
    EXPECT_EQ(bytes(block2, 6), (std::vector<std::uint8_t>{'c', 'o', 'm', 'm', 'o', 'n'}));
    // Load with extra room and a new value for the entry.
    const std::uint32_t block3 = call(func_80001DF4, 9, 2, 0x80777770u, 8);
    // The data still comes from asset offset 0x90, although the entry afterwards holds 0x80777770.
    // The offset must be used before the new value replaces it.
    EXPECT_EQ(bytes(block3, 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(call(func_80001D04, 9, 2), 0x80777770u);
    // Into a destination.
    EXPECT_EQ(call(func_80001D9C, 3, 5, 0x80100101u, 3), 0x80100101u);
    // The destination is odd and the size is 3, so the copy must work without any alignment.
    EXPECT_EQ(bytes(0x80100101u, 3), (std::vector<std::uint8_t>{'l', 'e', 'v'}));
    // Released in reverse order.
    call(func_800025B8, block3);
    call(func_800025B8, block2);
    call(func_800025B8, block);
}

TEST_F(ResDirTest, TextResourceIsTerminated) {
    load_both();
    const std::uint32_t desc = 0x80100000u;
    // The descriptor holds the length and then the id. The type, 157, is not in it and is supplied
    // by func_80003510.
    store_u16(ram, desc, 5);
    store_u16(ram, desc + 2, 0x8002);
    const std::uint32_t block = call(func_80003510, desc);
    EXPECT_EQ(block & 3u, 0u);
    // The asset goes on with two more characters after the fifth, so the end of the string must be
    // written by the loader.
    EXPECT_EQ(ram.get_string(block), "Hello");
}

TEST_F(ResDirTest, PreparationAndReleaseBalanceTheHeap) {
    std::vector<std::uint8_t> records(1320);
    for (std::size_t i = 0; i < records.size(); ++i) records[i] = static_cast<std::uint8_t>(i);
    cart.put(kAssets, records);
    // This has to follow the records, whose bytes cover the same place. It makes the 36-byte head
    // of entry (0, 0) all 0xFF, so no named table is loaded.
    cart.put(kAssets + 0x10, std::vector<std::uint8_t>(36, 0xFF));
    const std::uint32_t top = load_u32(ram, kHeapTop);
    // With 1 here the preparation counts as the first one: it clears the word and does not call
    // func_80084C18.
    store_u32(ram, 0x8001A190u, 1);
    TARVO_REPLACE(doubles, func_80084C18);
    call(func_80001ED0);
    EXPECT_EQ(doubles.count("func_80084C18"), 0u);
    EXPECT_EQ(load_u32(ram, 0x8001A190u), 0u);
    EXPECT_EQ(load_u8(ram, 0x8001A1A6u), 1u);
    EXPECT_EQ(load_u32(ram, kRecordSize), 0x3000u);
    const std::uint32_t table = load_u32(ram, 0x80021FDCu);
    EXPECT_EQ(bytes(table, 8), std::vector<std::uint8_t>(records.begin(), records.begin() + 8));
    // Index 1 reads the word at table offset 12, 0x0C0D0E0F. A quarter of it is 0x03034383, and
    // the low halfword 0x4383 is returned.
    EXPECT_EQ(call(func_80001838, 1), static_cast<std::uint32_t>(((12 << 24) | (13 << 16) | (14 << 8) | 15) / 4 & 0xFFFF));
    call(func_80001A80, 0);
    call(func_80002398);
    EXPECT_EQ(load_u32(ram, kLevelDir), 0u);
    EXPECT_EQ(load_u32(ram, 0x80021FDCu), 0u);
    EXPECT_EQ(load_u32(ram, kCommonKeys), 0u);
    // Five common values of 4 bytes make the 20.
    EXPECT_EQ(load_u32(ram, kHeapTop), top + 20);  // only the common values stay
    // A later preparation waits for the other threads and keeps the common values.
    call(func_80001ED0);
    EXPECT_EQ(doubles.count("func_80084C18"), 1u);
    EXPECT_EQ(load_u32(ram, kRecordSize), 3072u);
    call(func_80002398);
    // The top is the same after a second round, so preparing again does not allocate the common
    // values twice.
    EXPECT_EQ(load_u32(ram, kHeapTop), top + 20);
}

TEST_F(ResDirTest, NamedTablesAreLoadedAndFreed) {
    load_both();
    // Resource (0, 0x8000) is the common entry at asset 0x10: id 0xFFFF at +26 means none.
    std::vector<std::uint8_t> head(36, 0);
    head[26] = 0xFF, head[27] = 0xFF;
    cart.put(kAssets + 0x10, head);
    const std::uint32_t top = load_u32(ram, kHeapTop);
    call(func_80002154);
    EXPECT_EQ(load_u32(ram, 0x80026010u), 0u);
    EXPECT_EQ(load_u32(ram, kHeapTop), top);
    // With no table loaded the stored word is 0, and releasing must then leave the heap as it is.
    call(func_800022CC);
    EXPECT_EQ(load_u32(ram, kHeapTop), top);
}

TEST_F(GameDataTest, NamedTableOfTheCommonEntry) {
    // The loader answers the 36-byte head first, then the table; the head is freed in between.
    const std::uint32_t head = 0x80300000u, table = 0x80310000u;
    std::vector<std::array<std::uint32_t, 3>> loads;
    TARVO_REPLACE(doubles, func_80001E58, [&](std::uint8_t*, cpu_context* c) {
        loads.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2)});
        set_ret(c, loads.size() == 1 ? head : table);
    });
    TARVO_REPLACE(doubles, func_800025B8);
    const struct {
        std::uint16_t id, count;
        std::uint32_t stored;
    } cases[] = {{0x0012, 5, table}, {0xFFFF, 5, 0}, {0x7FFF, 0, table}};
    // The test for 0xFFFF is made on the id as stored, before 0x8000 is added. So 0x7FFF still
    // loads a table, although its request also carries 0xFFFF, and a count of 0 asks for 0 bytes.
    for (const auto& c : cases) {
        loads.clear();
        // A leftover value shows that the word is written in the case without a table too.
        store_u32(ram, 0x80026010u, 0x5A5A5A5Au);
        store_u16(ram, head + 26, c.id);
        store_u16(ram, head + 30, c.count);
        store_u16(ram, head + 28, 0x0044);  // the other table's halfwords are not used here
        store_u16(ram, head + 32, 9);
        call_with_args(func_80002154, ram, &ctx);
        ASSERT_GE(loads.size(), 1u);
        EXPECT_EQ(loads[0], (std::array<std::uint32_t, 3>{0, 0x8000, 36}));
        EXPECT_EQ(doubles.calls_of("func_800025B8").back().a[0], head) << "the head is freed";
        if (c.id == 0xFFFF) {
            EXPECT_EQ(loads.size(), 1u) << "no table";
        } else {
            ASSERT_EQ(loads.size(), 2u);
            // The table has 12 bytes per record and comes from the common directory: id 0x0012
            // with count 5 asks for (127, 0x8012, 60).
            EXPECT_EQ(loads[1], (std::array<std::uint32_t, 3>{127, c.id | 0x8000u, c.count * 12u}));
        }
        EXPECT_EQ(load_u32(ram, 0x80026010u), c.stored) << c.id;
    }
}

}  // namespace
