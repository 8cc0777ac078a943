// Resource banks: the directory read, entry lookups offset by the bank's base, the record
// copy and the move-to-front of the entry cache.
#include <map>
#include <string>

#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// Two parallel arrays of twelve words: slot i of the values belongs to slot i of the keys. The
// values come first in memory, and 0x800BF8DC + 12 * 4 = 0x800BF90C, so the keys start right where
// the values end.
constexpr std::uint32_t kKeys = 0x800BF90Cu, kValues = 0x800BF8DCu;

class BankTest : public ModesTest {};

// The loader reads a one-halfword record, allocates the name table from it and releases the
// record. The count 0x103 does not fit a byte, so a halfword store and a byte store of it give
// different results.
TEST_F(BankTest, DirectorySetsCountAndNameTable) {
    constexpr std::uint32_t kRec = 0x80360000u;
    store_u16(ram, kRec, 0x0103u);
    store_u32(ram, 0x800E0DE4u, 0x1234u);
    TARVO_REPLACE(doubles, func_80001E58, [](std::uint8_t*, cpu_context* c) { set_ret(c, kRec); });
    TARVO_REPLACE(doubles, func_8002E598, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80370000u); });
    TARVO_REPLACE(doubles, func_800025B8);
    call(func_8003D970);
    const Call l = calls_of("func_80001E58").at(0);
    // Type 132, number 0, and a size of 2 bytes: the record holds nothing but the count.
    EXPECT_EQ((std::array<std::uint32_t, 3>{l.a[0], l.a[1], l.a[2]}), (std::array<std::uint32_t, 3>{132, 0, 2}));
    // 40 bytes per bank, which the splitting test below shows to be two name parts of 20 bytes.
    // Here 259 * 40 = 10360 bytes.
    EXPECT_EQ(calls_of("func_8002E598").at(0).a[0], 0x103u * 40);
    EXPECT_EQ(calls_of("func_800025B8").at(0).a[0], kRec);
    EXPECT_EQ(load_u16(ram, 0x800E0DE0u), 0x103u);
    // This copy keeps the low byte alone: 0x103 becomes 3.
    EXPECT_EQ(load_u8(ram, 0x800E2831u), 3u);
    EXPECT_EQ(load_u32(ram, 0x800E1E0Cu), 0x80370000u);
    EXPECT_EQ(load_u32(ram, 0x800E0DE4u), 0u);
    // All ones marks the entry base as not set; zero would not do, as it is a possible entry
    // index.
    EXPECT_EQ(load_u32(ram, 0x800E0DECu), 0xFFFFFFFFu);
}

TEST_F(BankTest, EntryNumberIsOffsetByTheBase) {
    // The double returns its argument plus a constant, so the result reveals which key the lookup
    // passed on. The number 0x10007 is cut to 7, the base 5 is added, and key 12 comes back as
    // 0x8038000C.
    TARVO_REPLACE(doubles, func_8003E084, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80380000u + reg_u32(c, a0)); });
    store_u32(ram, 0x800E0DECu, 5);
    EXPECT_EQ(call(func_8003DB94, 0x10007u), 0x8038000Cu) << "the number is a halfword";
}

TEST_F(BankTest, RecordCopyIsEvenAndEnded) {
    // The length is rounded up to an even number of bytes before the copy: 6 stays 6, 7 becomes 8,
    // and 0 still makes a copy call with length 0.
    const struct {
        std::uint16_t len;
        std::uint32_t copied;
    } cases[] = {{6, 6}, {7, 8}, {0, 0}};
    for (const auto& k : cases) {
        // A fresh set of doubles per case, so that call 0 below belongs to this case and not to an
        // earlier one.
        Doubles d;
        TARVO_REPLACE(d, func_80001768);
        // The table entry keeps the cartridge address in its first word and the length in the
        // halfword at offset 6.
        store_u32(ram, 0x80390000u, 0x00123456u);
        store_u16(ram, 0x80390006u, k.len);
        // The filler makes the end byte visible: with the copy routine replaced, a zero among the
        // 0xAA bytes must come from the tested code. Twelve bytes reach past the largest end
        // offset, 8.
        for (std::uint32_t i = 0; i < 12; ++i) store_u8(ram, 0x803A0000u + i, 0xAA);
        call(func_8003DBBC, 0x80390000u, 0x803A0000u);
        const Call c = d.calls_of("func_80001768").at(0);
        EXPECT_EQ((std::array<std::uint32_t, 3>{c.a[0], c.a[1], c.a[2]}), (std::array<std::uint32_t, 3>{0x803A0000u, 0x00123456u, k.copied}));
        // The end byte follows the rounded length, not the real one: a text of 7 bytes is ended at
        // offset 8. The target therefore needs up to length + 2 bytes.
        EXPECT_EQ(load_u8(ram, 0x803A0000u + k.copied), 0u) << k.len;
    }
}

// The routine searches by value, not by key, and returns 1 when it finds the value and 0 when it
// does not. Keys and values must move together, or a later hit would return another entry's text.
TEST_F(BankTest, MoveToFrontKeepsKeysWithValues) {
    for (std::uint32_t i = 0; i < 12; ++i) {
        store_u32(ram, kKeys + 4 * i, 100 + i);
        store_u32(ram, kValues + 4 * i, 0x80400000u + i);
    }
    EXPECT_EQ(call(func_8003DFDC, 0x80400003u), 1u);
    // Slot 3 goes to the front, slots 0 to 2 each move down by one, and slots 4 to 11 stay where
    // they were.
    const std::uint32_t order[12] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11};
    for (std::uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(load_u32(ram, kKeys + 4 * i), 100 + order[i]) << i;
        EXPECT_EQ(load_u32(ram, kValues + 4 * i), 0x80400000u + order[i]) << i;
    }
    // Slot 11 was untouched by the first move, so it still pairs the value 0x8040000B with key
    // 111. Moving it shifts the eleven others.
    EXPECT_EQ(call(func_8003DFDC, 0x8040000Bu), 1u) << "the last entry";
    EXPECT_EQ(load_u32(ram, kKeys), 111u);
    EXPECT_EQ(call(func_8003DFDC, 0x80500000u), 0u);
    EXPECT_EQ(load_u32(ram, kKeys), 111u) << "not found: nothing moves";
}


// ---------------------------------------------------------------------------------------
// Bank loading and the text cache: the game's allocators as bump allocators, the cartridge
// resources as prepared buffers.

constexpr std::uint32_t kBankState = 0x800E0DE4u, kEntryBase = 0x800E0DECu, kDefaultBank = 0x800BF8D0u;
// The two table words hold pointers to arrays of 8-byte entries: an address word, a text number at
// offset 4 and a length at offset 6. The list-A words hold entry counts as halfwords.
constexpr std::uint32_t kCommonTable = 0x800BF8D4u, kBankTable = 0x800BF8D8u, kCommonListA = 0x800E2EBAu,
                        kBankListA = 0x800E2EACu, kBankNames = 0x800E1E0Cu, kBankCount = 0x800E0DE0u;

// Fixture that lets the bank loader run against three fake allocators. A test registers the
// resources it expects to be read; asking for another one, or for a different size, fails the
// test. The load heap is checked as a stack: the block loaded last must be released first.
class BankLoadTest : public BankTest {
protected:
    // The three heaps start 0x100000 bytes apart, so an address alone tells which allocator a
    // block came from.
    std::uint32_t heap = 0x80600000u, load_top = 0x80700000u, work = 0x80800000u;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> resources;  // (type, number)
    std::vector<std::uint32_t> loaded, released;  // load-heap blocks, in order

    void SetUp() override {
        TARVO_REPLACE(doubles, func_8002E598, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t n = reg_u32(c, a0);
            // A request for zero bytes counts as an error, so a bank without entries has to skip
            // the allocation of its table.
            EXPECT_NE(n, 0u);
            for (std::uint32_t i = 0; i < n; ++i) store_u8(r, heap + i, 0);
            set_ret(c, heap);
            // Sizes are rounded up to 16: a table of three entries takes 24 bytes and moves the
            // heap by 32.
            heap += (n + 15) & ~15u;
        });
        TARVO_REPLACE(doubles, func_8002E6C4);
        TARVO_REPLACE(doubles, func_80041F80, [this](std::uint8_t* r, cpu_context* c) {
            // The size is the second argument here; of the first, just the low byte is checked,
            // and it must be zero.
            EXPECT_EQ(reg_u32(c, a0) & 0xFFu, 0u);
            const std::uint32_t n = reg_u32(c, a1);
            for (std::uint32_t i = 0; i < n; ++i) store_u8(r, work + i, 0);
            set_ret(c, work);
            work += (n + 15) & ~15u;
        });
        TARVO_REPLACE(doubles, func_80042020);
        TARVO_REPLACE(doubles, func_800BADD4);
        TARVO_REPLACE(doubles, func_80001E58, [this](std::uint8_t* r, cpu_context* c) {
            // Resources are found by type and number together, so the same number can exist under
            // several types.
            const auto key = std::make_pair(reg_u32(c, a0), reg_u32(c, a1));
            const auto it = resources.find(key);
            // ASSERT leaves this lambda, not the test: the tested code goes on without a block
            // after the failure is recorded.
            ASSERT_NE(it, resources.end()) << key.first << " " << key.second;
            // The size asked for must equal the registered buffer: 28 bytes for a header, 2 per
            // list item, 4 for a length and text pair.
            EXPECT_EQ(reg_u32(c, a2), it->second.size());
            for (std::size_t i = 0; i < it->second.size(); ++i) store_u8(r, load_top + static_cast<std::uint32_t>(i), it->second[i]);
            loaded.push_back(load_top);
            set_ret(c, load_top);
            load_top += 0x100;
        });
        // A text resource: its length and id make the text "T<id>".
        TARVO_REPLACE(doubles, func_80003510, [this](std::uint8_t* r, cpu_context* c) {
            // The text id is the second halfword of the record passed in. Id 77 gives "BASE",
            // while 76 gives "T76".
            const std::uint32_t id = load_u16(r, reg_u32(c, a0) + 2);
            ram.put_string(load_top, id == 77 ? "BASE" : "T" + std::to_string(id));
            loaded.push_back(load_top);
            set_ret(c, load_top);
            load_top += 0x100;
        });
        TARVO_REPLACE(doubles, func_800025B8, [this](std::uint8_t*, cpu_context* c) {
            released.push_back(reg_u32(c, a0));
            EXPECT_EQ(reg_u32(c, a0), loaded.back()) << "the load heap is released in reverse order";
            loaded.pop_back();
        });
        TARVO_REPLACE(doubles, func_80001C88, [](std::uint8_t*, cpu_context* c) {
            // The returned address encodes the text number, so a table entry can be checked by
            // value: text 76 gives 0x0010004C.
            EXPECT_EQ(reg_u32(c, a0), 157u);
            set_ret(c, 0x00100000u + reg_u32(c, a1));
        });
        // In the tests below, a bank whose second name part is "MAIN" becomes the default, and the
        // entry whose text is "BASE" sets the entry base. Both words are placed in console RAM
        // here.
        ram.put_string(0x800C61D4u, "MAIN");
        ram.put_string(0x800C61DCu, "BASE");
    }
    // Builds a 28-byte bank header: number and length of list A, number and length of list B, two
    // zero bytes, then up to 18 bytes of name from offset 10. A number of 0xFFFF means there is no
    // such list.
    static std::vector<std::uint8_t> header(std::uint16_t a_num, std::uint16_t a_len, std::uint16_t b_num,
                                            std::uint16_t b_len, const std::string& text) {
        std::vector<std::uint8_t> h(28, 0);
        const std::uint16_t w[4] = {a_num, a_len, b_num, b_len};
        for (int i = 0; i < 4; ++i) {
            // The console is big-endian, so the high byte goes first: 0x0103 becomes 01 03.
            h[2 * i] = static_cast<std::uint8_t>(w[i] >> 8);
            h[2 * i + 1] = static_cast<std::uint8_t>(w[i]);
        }
        // A longer name is cut at 18 bytes and then has no end byte, which the splitting test
        // relies on.
        for (std::size_t i = 0; i < text.size() && 10 + i < 28; ++i) h[10 + i] = static_cast<std::uint8_t>(text[i]);
        return h;
    }
    // Turns halfwords into big-endian bytes: {40, 41} becomes 00 28 00 29.
    static std::vector<std::uint8_t> halves(std::vector<std::uint16_t> v) {
        std::vector<std::uint8_t> out;
        for (std::uint16_t x : v) out.insert(out.end(), {static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(x)});
        return out;
    }
};

// Loads a numbered bank from its header through both lists to the finished table. It also checks
// what must be dropped first: the old state and the cached texts, which belong to the previous
// bank.
TEST_F(BankLoadTest, LoadingABankBuildsItsEntryTable) {
    // Bank 1 is table 2: two list-A entries (resources 133 #40 and #41), one list-B entry.
    resources[{134, 2}] = header(5, 2, 6, 1, "x:y");
    resources[{135, 5}] = halves({40, 41});
    resources[{137, 6}] = halves({50});
    resources[{133, 40}] = halves({9, 76});  // length 9, text 76
    resources[{133, 41}] = halves({4, 77});  // its text is the base entry's name
    resources[{136, 50}] = halves({1, 78});
    store_u16(ram, kDefaultBank, 2);
    store_u32(ram, kEntryBase, 0xFFFFFFFFu);
    store_u32(ram, kBankState, 0x80123450u);
    store_u32(ram, 0x800BF7F0u, 0x80130000u);
    // Word 2 of this array must end up at offset 0x1C of the block whose address is stored at
    // 0x800BF7F0.
    store_u32(ram, 0x800E30ACu + 8, 0xABCD0001u);
    for (std::uint32_t i = 0; i < 12; ++i) {
        store_u32(ram, kKeys + 4 * i, i);
        // Three slots hold a text and nine are null, so the three releases expected below show
        // that null slots are skipped.
        store_u32(ram, kValues + 4 * i, i < 3 ? 0x80900000u + 16 * i : 0u);
    }
    call(func_8003DC20, 1);
    EXPECT_EQ(calls_of("func_8002E6C4").at(0).a[0], 0x80123450u);  // the old state
    const std::uint32_t state = load_u32(ram, kBankState), table = load_u32(ram, kBankTable);
    // The count covers both lists: two entries from list A plus one from list B. The list-A count
    // is kept separately as 2.
    EXPECT_EQ(load_u16(ram, state + 4), 3u);
    EXPECT_EQ(load_u16(ram, state + 6), 3u);
    EXPECT_EQ(load_u16(ram, kBankListA), 2u);
    // The base is the index of the entry whose text is "BASE": text 77 belongs to entry 1.
    EXPECT_EQ(load_u32(ram, kEntryBase), 1u);
    // List-A entries hold address, text number and length. The list-B entry has all ones for the
    // first two, and its length field holds the first character of its text "T78" instead.
    const std::uint32_t want[3][3] = {{0x00100000u + 76, 76, 9}, {0x00100000u + 77, 77, 4}, {0xFFFFFFFFu, 0xFFFF, 'T'}};
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(load_u32(ram, table + 8 * i), want[i][0]) << i;
        EXPECT_EQ(load_u16(ram, table + 8 * i + 4), want[i][1]) << i;
        EXPECT_EQ(load_u16(ram, table + 8 * i + 6), want[i][2]) << i;
    }
    EXPECT_TRUE(loaded.empty()) << "every load-heap block is released";
    EXPECT_EQ(load_u32(ram, 0x80130000u + 0x1C), 0xABCD0001u);
    // The cache is empty; its texts were taken off the labels and released.
    for (std::uint32_t i = 0; i < 12; ++i) {
        // Free slots get all ones as their key, because 0 is the valid key of the first entry.
        EXPECT_EQ(load_u32(ram, kKeys + 4 * i), 0xFFFFFFFFu);
        EXPECT_EQ(load_u32(ram, kValues + 4 * i), 0u);
    }
    ASSERT_EQ(calls_of("func_80042020").size(), 3u);
    EXPECT_EQ(calls_of("func_800BADD4").size(), 3u);
    // The texts are released in slot order, so the third call gets slot 2: 0x80900000 + 16 * 2.
    EXPECT_EQ(calls_of("func_80042020").at(2).a[1], 0x80900020u);
}

// Bank 0xFFFF reads header 0, just as bank 1 reads header 2: the header number is the bank number
// plus one, cut to a halfword. Both list numbers are 0xFFFF, so the lengths 3 and 4 must be
// ignored.
TEST_F(BankLoadTest, CommonBankWithoutListsHasNoEntries) {
    resources[{134, 0}] = header(0xFFFF, 3, 0xFFFF, 4, "c:d");
    store_u32(ram, kCommonTable, 0x80777770u);
    store_u32(ram, 0x800BF7F0u, 0x80130000u);
    store_u32(ram, 0x80130000u + 0x1C, 0x5555u);
    call(func_8003DC20, 0xFFFF);
    // With no entries the table pointer becomes null; the allocator double would reject a size of
    // zero.
    EXPECT_EQ(load_u32(ram, kCommonTable), 0u);
    EXPECT_EQ(load_u16(ram, kCommonListA), 0u);
    EXPECT_EQ(load_u16(ram, load_u32(ram, kBankState) + 4), 0u);
    EXPECT_EQ(calls_of("func_80001E58").size(), 1u) << "no list is loaded";
    EXPECT_EQ(load_u32(ram, 0x80130000u + 0x1C), 0x5555u) << "only a numbered bank sets the bank word";
    EXPECT_EQ(calls_of("func_8002E6C4").size(), 1u);  // the old common table
}

// Walks the headers and writes two zero-ended parts of 20 bytes per bank. The bank loader is
// replaced, so the test sees which banks are requested without loading them.
TEST_F(BankLoadTest, NamesAreSplitAtTheColonAndTheDefaultBankLoaded) {
    store_u16(ram, kBankCount, 3);
    store_u32(ram, kBankNames, 0x80880000u);
    resources[{134, 0}] = header(0xFFFF, 0, 0xFFFF, 0, "Common:All");
    resources[{134, 1}] = header(7, 1, 0xFFFF, 0, "Pond:MAIN");
    resources[{135, 7}] = halves({1});
    resources[{134, 2}] = header(0xFFFF, 0, 0xFFFF, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // 18 bytes, no ':'
    TARVO_REPLACE(doubles, func_8003DC20);
    call(func_8003D9F0);
    EXPECT_EQ(ram.get_string(0x80880000u), "Common");
    EXPECT_EQ(ram.get_string(0x80880000u + 20), "All");
    EXPECT_EQ(ram.get_string(0x80880000u + 40), "Pond");
    EXPECT_EQ(ram.get_string(0x80880000u + 60), "MAIN");
    // Without a colon, the whole 18-byte field is the first part and the second is empty. With the
    // end byte that makes 19 bytes, which still fits the 20-byte slot.
    EXPECT_EQ(ram.get_string(0x80880000u + 80), "ABCDEFGHIJKLMNOPQR");
    EXPECT_EQ(ram.get_string(0x80880000u + 100), "");
    // The stored number is the header number of "Pond:MAIN", one more than its bank number. That
    // is why the second load below asks for bank 0.
    EXPECT_EQ(load_u16(ram, kDefaultBank), 1u);
    const CallList loads = calls_of("func_8003DC20");
    ASSERT_EQ(loads.size(), 2u);
    // The common bank is requested first, then the default one. The mask keeps the halfword that
    // carries the bank number.
    EXPECT_EQ(loads[0].a[0] & 0xFFFFu, 0xFFFFu);
    EXPECT_EQ(loads[1].a[0] & 0xFFFFu, 0u);
    EXPECT_TRUE(loaded.empty());
}

// Fixture with two finished tables and an empty cache. The bank's own three entries answer keys 0
// to 2, the two common entries follow as keys 3 and 4, and larger keys belong to neither table.
class TextCacheTest : public BankLoadTest {
protected:
    std::uint32_t own = 0x80880000u, common = 0x80881000u, state = 0x80882000u;
    void SetUp() override {
        BankLoadTest::SetUp();
        TARVO_REPLACE(doubles, func_8003DBBC);
        store_u32(ram, kBankState, state);
        // The bank's own entry count decides where the common table starts: key 4 means common
        // entry 4 - 3 = 1.
        store_u16(ram, state + 4, 3);
        store_u32(ram, kBankTable, own);
        store_u32(ram, kCommonTable, common);
        store_u16(ram, kCommonListA, 2);
        const std::uint32_t lens[3] = {5, 6, 0};
        for (std::uint32_t i = 0; i < 3; ++i) {
            store_u32(ram, own + 8 * i, 0x00100000u + i);
            store_u16(ram, own + 8 * i + 6, static_cast<std::uint16_t>(lens[i]));
        }
        store_u32(ram, own + 8 * 2, 0xFFFFFFFFu);  // a list-B entry
        store_u32(ram, common + 8, 0x00200001u);
        store_u16(ram, common + 8 + 6, 3);
        for (std::uint32_t i = 0; i < 12; ++i) {
            store_u32(ram, kKeys + 4 * i, 0xFFFFFFFFu);
            store_u32(ram, kValues + 4 * i, 0);
        }
    }
    // Sizes asked of the text allocator, in call order; a cache hit adds none.
    std::vector<std::uint32_t> sizes() const {
        std::vector<std::uint32_t> s;
        for (const Call& c : calls_of("func_80041F80")) s.push_back(c.a[1]);
        return s;
    }
};

TEST_F(TextCacheTest, EntriesAreBuiltFromTheirBankTable) {
    const std::uint32_t v0 = call(func_8003E084, 0);
    EXPECT_EQ(call(func_8003E084, 0), v0) << "a hit allocates nothing";
    const std::uint32_t v1 = call(func_8003E084, 4);   // common entry 1
    const std::uint32_t v2 = call(func_8003E084, 2);   // list B: no cartridge text
    const std::uint32_t v3 = call(func_8003E084, 9);   // beyond both tables
    const std::uint32_t v4 = call(func_8003E084, 0xFFFF);
    // A text takes its length plus 2, room for the rounding to even and the end byte: 5 gives 7
    // and 3 gives 5. The list-B entry and the unknown key take 2 bytes, and key 0xFFFF takes 20.
    // Six calls make five allocations because one was a hit.
    EXPECT_EQ(sizes(), (std::vector<std::uint32_t>{7, 5, 2, 2, 20}));
    const CallList copies = calls_of("func_8003DBBC");
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].a[0], own);
    EXPECT_EQ(copies[0].a[1], v0);
    EXPECT_EQ(copies[1].a[0], common + 8);
    EXPECT_EQ(copies[1].a[1], v1);
    EXPECT_EQ(load_u8(ram, v2), 0u);
    EXPECT_EQ(load_u8(ram, v3), 0u);
    EXPECT_EQ(load_u8(ram, v4 + 18), 0u);
    EXPECT_EQ(load_u8(ram, v4 + 19), 18u);
    // New entries go in at the front, so the keys stand in reverse order of their calls.
    const std::uint32_t order[5] = {0xFFFF, 9, 2, 4, 0};
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(load_u32(ram, kKeys + 4 * i), order[i]);
    EXPECT_EQ(load_u32(ram, kValues), v4);
}

// Keys 100 to 111 lie beyond both tables, so they fill the twelve slots without needing any
// resource.
TEST_F(TextCacheTest, TheThirteenthKeyEvictsTheLeastRecent) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t k = 100; k < 112; ++k) values.push_back(call(func_8003E084, k));
    call(func_8003E084, 100);  // 100 becomes the most recent; 101 the least
    EXPECT_TRUE(calls_of("func_80042020").empty());
    call(func_8003E084, 200);
    ASSERT_EQ(calls_of("func_800BADD4").size(), 1u);
    const Call drop = calls_of("func_800BADD4").at(0);
    EXPECT_EQ(drop.a[0], values[1]);
    EXPECT_EQ(drop.a[2], 11u);
    ASSERT_EQ(calls_of("func_80042020").size(), 1u);
    EXPECT_EQ(calls_of("func_80042020").at(0).a[1], values[1]);
    EXPECT_EQ(doubles.call_names().back(), "func_80041F80");  // the new text after the release
    EXPECT_EQ(load_u32(ram, kKeys), 200u);
    EXPECT_EQ(load_u32(ram, kKeys + 4), 100u);
    // Behind 200 and 100 the older keys follow from 111 downwards, so the last slot, at offset 44,
    // holds 102.
    EXPECT_EQ(load_u32(ram, kKeys + 44), 102u);
}

}  // namespace
