// The key map on a counted list (ordered insert, update, look-up, removal, teardown) and the
// 20-byte switch arrays of a model record.
#include "records_fixture.hpp"

namespace {
using namespace records_test;

// Address of the word that holds the pointer to the map header. Creation and teardown take this
// address; insertion, look-up and removal take the header itself.
constexpr std::uint32_t kHeaderWord = 0x80100000u;

// Exercises a map kept as a doubly linked list. The 12-byte header holds the first node, the last
// node and the count; a 20-byte node starts with next, previous and owning header, followed by a
// 16-bit key at 0xC. The stubbed allocator notes requested sizes in sizes and released blocks in
// freed, which is how the tests see allocation and release.
class KeyMapTest : public RecordsTest {
protected:
    void SetUp() override { stub_dynamic_memory(); }
    std::uint32_t header() { return load_u32(ram, kHeaderWord); }
    std::uint32_t make_map() {
        call(func_800404A8, kHeaderWord);
        return header();
    }
    // The keys in list order, checking the back links and the owner of each node.
    std::vector<std::uint32_t> keys() {
        // Besides collecting keys this verifies the whole structure: after the walk prev is the
        // final node, which must be the header's last pointer, or 0 for an empty list. The count
        // must match as well, so it cannot be used once a test has altered the count by hand.
        std::vector<std::uint32_t> k;
        std::uint32_t prev = 0;
        for (std::uint32_t n = load_u32(ram, header()); n != 0; prev = n, n = load_u32(ram, n)) {
            EXPECT_EQ(load_u32(ram, n + 4), prev);
            EXPECT_EQ(load_u32(ram, n + 8), header());
            k.push_back(load_u16(ram, n + 0xC));
        }
        EXPECT_EQ(load_u32(ram, header() + 4), prev);
        EXPECT_EQ(load_u32(ram, header() + 8), k.size());
        return k;
    }
};

TEST_F(KeyMapTest, HeaderIsMadeOnceAndCleared) {
    const std::uint32_t h = make_map();
    EXPECT_EQ(sizes, std::vector<std::uint32_t>{12});
    for (std::uint32_t w = 0; w < 12; w += 4) EXPECT_EQ(load_u32(ram, h + w), 0u);
    // The word is no longer zero, so the second call allocates nothing and the map stays where it
    // is.
    call(func_800404A8, kHeaderWord);
    EXPECT_EQ(sizes.size(), 1u);
    EXPECT_EQ(header(), h);
}

TEST_F(KeyMapTest, InsertKeepsAscendingKeysAndUpdatesInPlace) {
    const std::uint32_t h = make_map();
    const std::uint32_t in[][2] = {{5, 0xA}, {3, 0xB}, {9, 0xC}, {3, 0xD}, {0x8000, 0xE}};
    // The upper half of the key argument is filled with 0xABCD to show that the low 16 bits alone
    // are the key. Key 3 occurs twice: the second insertion overwrites 0xB with 0xD and allocates
    // no node, hence four nodes for five calls.
    for (const auto& kv : in) call(func_800405CC, h, kv[0] | 0xABCD0000u, kv[1]);
    // As a signed 16-bit number 0x8000 would be negative and come first.
    EXPECT_EQ(keys(), (std::vector<std::uint32_t>{3, 5, 9, 0x8000}));  // unsigned order
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 20u), 4);
    const struct {
        std::uint32_t key, value;
    } cases[] = {{3, 0xD}, {5, 0xA}, {9, 0xC}, {0x8000, 0xE}, {4, 0xFFFFFFFFu}, {10, 0xFFFFFFFFu}};
    // 0xFFFFFFFF is the answer for an absent key, both for 4, which falls between two nodes, and
    // for 10, which lies between 9 and 0x8000. A stored value of 0xFFFFFFFF could not be told
    // apart from it.
    for (const auto& c : cases) EXPECT_EQ(call(func_800408F4, h, c.key), c.value) << c.key;
    EXPECT_EQ(call(func_800408F4, 0, 3), 0xFFFFFFFFu);
    call(func_800405CC, 0, 1, 1);  // no header: nothing
    EXPECT_EQ(keys().size(), 4u);
}

TEST_F(KeyMapTest, LookUpStopsAtTheFirstGreaterKey) {
    const std::uint32_t h = make_map();
    for (std::uint32_t k : {3u, 5u, 9u}) call(func_800405CC, h, k, k * 10);
    // A node out of order behind a greater key is not reached.
    const std::uint32_t last = load_u32(ram, h + 4);
    // Rewriting key 9 as 4 gives the order 3, 5, 4. The search for 4 gives up at 5, so the
    // ascending order is a condition for finding anything.
    store_u16(ram, last + 0xC, 4);
    EXPECT_EQ(call(func_800408F4, h, 4), 0xFFFFFFFFu);
}

TEST_F(KeyMapTest, RemovalUnlinksAndFreesTheNode) {
    const std::uint32_t h = make_map();
    for (std::uint32_t k : {3u, 5u, 9u}) call(func_800405CC, h, k, k);
    const std::uint32_t middle = load_u32(ram, load_u32(ram, h));
    // Replaces the node release with one that just notes the address, so the removed node can
    // still be read afterwards.
    TARVO_REPLACE(doubles, func_80040488, [this](std::uint8_t*, cpu_context* c) { freed.push_back(reg_u32(c, a0)); });
    call(func_80040818, h, 5);
    EXPECT_EQ(keys(), (std::vector<std::uint32_t>{3, 9}));
    EXPECT_EQ(freed, std::vector<std::uint32_t>{middle});
    // The removed node's next, previous and owner words are cleared.
    for (std::uint32_t w = 0; w < 12; w += 4) EXPECT_EQ(load_u32(ram, middle + w), 0u);
    call(func_80040818, h, 7);  // absent
    call(func_80040818, 0, 3);
    EXPECT_EQ(keys().size(), 2u);
    // A header whose count reads 0 keeps the node.
    store_u32(ram, h + 8, 0);
    call(func_80040818, h, 9);
    EXPECT_EQ(freed.size(), 1u);
}

// Removing key 1 and then 3 makes key 2 both first and last, and keys() checks the end pointers
// and back links at that point. Removing 2 must leave both ends zero.
TEST_F(KeyMapTest, FirstAndLastMoveWhenTheEndsAreRemoved) {
    const std::uint32_t h = make_map();
    for (std::uint32_t k : {1u, 2u, 3u}) call(func_800405CC, h, k, k);
    call(func_80040818, h, 1);
    call(func_80040818, h, 3);
    EXPECT_EQ(keys(), std::vector<std::uint32_t>{2});
    call(func_80040818, h, 2);
    EXPECT_EQ(keys(), std::vector<std::uint32_t>{});
    EXPECT_EQ(load_u32(ram, h), 0u);
}

TEST_F(KeyMapTest, TeardownFreesEveryNodeThenTheHeader) {
    const std::uint32_t h = make_map();
    for (std::uint32_t k : {7u, 1u, 4u}) call(func_800405CC, h, k, k);
    std::vector<std::uint32_t> nodes;
    // The addresses are gathered before the teardown, since the links cannot be followed
    // afterwards. Nodes are released in list order, that is by keys 1, 4, 7, and the header last,
    // because the list hangs from it.
    for (std::uint32_t n = load_u32(ram, h); n != 0; n = load_u32(ram, n)) nodes.push_back(n);
    call(func_800404F4, kHeaderWord);
    nodes.push_back(h);
    EXPECT_EQ(freed, nodes);
    EXPECT_EQ(header(), 0u);
    const auto last = calls_of("func_8007E7A0").back();
    // The release function gets the address of the header word rather than the header, and the
    // word reads zero afterwards. That makes a second teardown harmless.
    EXPECT_EQ(last.a[0], kHeaderWord);
    call(func_800404F4, kHeaderWord);  // nothing left to free
    EXPECT_EQ(freed.size(), nodes.size());
}

// The value stored under the key is the index passed to func_800B31C4: key 6 holds 2, which gives
// 0x80300002. For the absent key 5 the result is 0xFFFFFFFF and the table is not consulted.
TEST_F(KeyMapTest, KeyedEntryLookUpGoesToTheEntryTable) {
    const std::uint32_t h = make_map();
    call(func_800405CC, h, 6, 2);
    TARVO_REPLACE(doubles, func_800B31C4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80300000u + reg_u32(c, a0)); });
    EXPECT_EQ(call(func_80040944, h, 6), 0x80300002u);
    EXPECT_EQ(call(func_80040944, h, 5), 0xFFFFFFFFu);
    EXPECT_EQ(doubles.count("func_800B31C4"), 1u);
}

// ---------------------------------------------------------------------------------------

constexpr std::uint32_t kOwner = 0x80110000u, kArray = 0x80120000u, kObject = 0x80130000u;

// Switch arrays have 20-byte entries: a pointer to the switched record at + 4, switch A at 0x10
// and switch B at 0x11. The owner record holds the array at 0x90 and the count at 0x94, and an
// object reaches its owner through two pointers. Each switched record starts with flags 0xF0 at +
// 0x30.
class SwitchArrayTest : public RecordsTest {
protected:
    void SetUp() override {
        store_u32(ram, kObject + 4, 0x80140000u);
        store_u32(ram, 0x80140000u, kOwner);
        store_u32(ram, kOwner + 0x90, kArray);
        store_u32(ram, kOwner + 0x94, 3);
        // Four entries are laid out although the count is 3, so that a write beyond the count can
        // be noticed.
        for (std::uint32_t i = 0; i < 4; ++i) {
            store_u32(ram, kArray + 20 * i + 4, 0x80150000u + 0x40 * i);
            store_u32(ram, 0x80150000u + 0x40 * i + 0x30, 0xF0u);
        }
    }
    std::uint8_t byte_of(std::uint32_t i, std::uint32_t off) { return load_u8(ram, kArray + 20 * i + off); }
};

TEST_F(SwitchArrayTest, CreationSetsSwitchBOfEachEntry) {
    stub_dynamic_memory();
    call(func_80040270, 0x80100000u, 3);
    // Three entries of 20 bytes.
    EXPECT_EQ(sizes, std::vector<std::uint32_t>{60});
    const std::uint32_t a = load_u32(ram, 0x80100000u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(load_u8(ram, a + 20 * i + 0x11), 1u);
        EXPECT_EQ(load_u8(ram, a + 20 * i + 0x10), 0xCDu);  // not touched
    }
    call(func_800402DC, 0x80100000u);
    EXPECT_EQ(freed, std::vector<std::uint32_t>{a});
    EXPECT_NE(calls_of("func_8007E7A0")[0].a[0], 0x80100000u);  // a stack copy is handed over
    store_u32(ram, 0x80100000u, 0);
    call(func_800402DC, 0x80100000u);
    EXPECT_EQ(freed.size(), 1u);
}

TEST_F(SwitchArrayTest, SwitchAOneOrAll) {
    store_u32(ram, 0x80100000u, kOwner);
    // Both arguments are cut down: index 0x10001 becomes 1 in 16 bits and value 0x107 becomes 7 in
    // 8 bits. Index 0xFFFF addresses all entries within the count.
    call(func_80040308, 0x80100000u, 0x10001u, 0x107);
    EXPECT_EQ(byte_of(1, 0x10), 7u);
    EXPECT_EQ(byte_of(0, 0x10), 0u);
    call(func_80040308, 0x80100000u, 0xFFFF, 9);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(byte_of(i, 0x10), 9u);
    EXPECT_EQ(byte_of(3, 0x10), 0u);  // beyond the count
    store_u32(ram, kOwner + 0x90, 0);
    call(func_80040308, 0x80100000u, 0xFFFF, 1);  // no array: nothing
}

TEST_F(SwitchArrayTest, SwitchBFollowsEachSwitchedRecord) {
    call(func_80040398, kObject, 2, 0);
    EXPECT_EQ(byte_of(2, 0x11), 0u);
    // Switching entry 2 off runs the real func_8004036C on its record at 0x80150000 + 2 * 0x40 and
    // sets the two low bits: 0xF0 becomes 0xF3.
    EXPECT_EQ(load_u32(ram, 0x80150080u + 0x30), 0xF3u);
    // From here a separate set of doubles takes the place of func_8004036C, so its calls can be
    // counted and their arguments compared per entry. Value 0x201 arrives as 1 in the low byte.
    Doubles spy;
    TARVO_REPLACE(spy, func_8004036C);
    call(func_80040398, kObject, 0xFFFF, 0x201);
    const auto calls = spy.calls_of("func_8004036C");
    ASSERT_EQ(calls.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(byte_of(i, 0x11), 1u);
        EXPECT_EQ(calls[i].a[0], 0x80150000u + 0x40 * i);
        EXPECT_EQ(calls[i].a[1] & 0xFFu, 1u);
    }
}

// Off sets bits 0x3 and on clears bits 0x83, so 0xFFFFFFFF becomes 0xFFFFFF7C. The choice rests on
// the low byte of the argument being nonzero: 0x100 counts as off and 2 as on.
TEST_F(SwitchArrayTest, SwitchedRecordFlagBits) {
    const struct {
        std::uint32_t before, on, after;
    } cases[] = {{0xF0, 0, 0xF3}, {0xFFFFFFFF, 0, 0xFFFFFFFF}, {0xFFFFFFFF, 1, 0xFFFFFF7C}, {0x83, 0x100, 0x83}, {0x83, 2, 0x00}};
    for (const auto& c : cases) {
        store_u32(ram, 0x80160030u, c.before);
        call(func_8004036C, 0x80160000u, c.on);
        EXPECT_EQ(load_u32(ram, 0x80160030u), c.after) << c.before << " " << c.on;
    }
    call(func_8004036C, 0, 1);  // no record: nothing
}

}  // namespace
