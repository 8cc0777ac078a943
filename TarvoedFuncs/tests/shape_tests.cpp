// Shape channel lookups, the mask filter, the hit test and the id-list selection.
#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// Node O at 0x80100000 with its body at +0x40 and channel table C at 0x80110000. The
// channel-table readers are stand-ins over a simple layout: per kind k, C + 16 k holds the
// entry table, the id list and the mode word.
class ChannelTest : public ModesTest {
protected:
    const std::uint32_t node = 0x80100000u, body = 0x80100040u, table = 0x80110000u;
    void SetUp() override {
        store_u32(ram, node + 4, body);
        store_u32(ram, body + 0x14, table);
        // The reader starts from the node and goes through its body to the table. A body without a
        // table gives 0, which the tests for missing tables rely on.
        TARVO_REPLACE(doubles, func_800310B8, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t ct = load_u32(r, load_u32(r, reg_u32(c, a1) + 4) + 0x14);
            set_ret(c, ct == 0 ? 0 : load_u32(r, ct + 16 * reg_u32(c, a0)));
        });
        TARVO_REPLACE(doubles, func_80031328, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a1) + 16 * reg_u32(c, a0) + 4)); });
        TARVO_REPLACE(doubles, func_8003138C, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a1) + 16 * reg_u32(c, a0) + 8)); });
        // Each index has two bits in the mode word. Index 3 sits at bits 6 and 7, and masking the
        // shift with 31 makes index 16 share the bits of index 0.
        TARVO_REPLACE(doubles, func_800313F0, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t w = load_u32(r, reg_u32(c, a1) + 16 * reg_u32(c, a0) + 8);
            set_ret(c, (w >> ((2 * reg_u32(c, a2)) & 31)) & 3);
        });
        // Kind 2: entries 0..11 with values 0x1000 + h; ids 2, 5, 9.
        const std::uint32_t e = 0x80120000u, arr = 0x80120100u, ids = 0x80120200u, list = 0x80120300u;
        store_u32(ram, table + 32, e);
        // The entry table is an array address followed by a count, and the id list below has the
        // same form with three halfword ids.
        ram.put_words(e, {arr, 12});
        for (std::uint32_t h = 0; h < 12; ++h) store_u32(ram, arr + 4 * h, 0x1000 + h);
        store_u16(ram, ids, 2);
        store_u16(ram, ids + 2, 5);
        store_u16(ram, ids + 4, 9);
        ram.put_words(list, {ids, 3});
        store_u32(ram, table + 36, list);
    }
};

// In mode 0 an index counts when the id list contains it: 5 gives entry 0x1005, while 6 gives 0
// although its entry exists. Mode 1 skips the list, so 3 is found without being listed. Modes 2
// and 3 give 0, even for 5, which is listed.
TEST_F(ChannelTest, EntryForAnIndexByItsMode) {
    // Mode word 0: every index goes through the id list.
    const struct {
        std::uint32_t mode_word, h, want;
    } cases[] = {
        {0, 5, 0x1005}, {0, 6, 0}, {0, 10, 0}, {0, 2, 0x1002},
        {0x1u << 6, 3, 0x1003},  // mode 1 at h = 3
        {0x2u << 6, 3, 0},       {0x3u << 10, 5, 0},
    };
    for (const auto& c : cases) {
        store_u32(ram, table + 40, c.mode_word);
        EXPECT_EQ(call(func_8002CC90, node, 2, c.h), c.want) << c.mode_word << " " << c.h;
    }
    // The first two lookups return the entry count and the list's address, and a kind with no list
    // gives 0.
    EXPECT_EQ(call(func_8002E50C, 2, node), 12u);
    EXPECT_EQ(call(func_8002D054, 2, node), 0x80120300u);
    EXPECT_EQ(call(func_8002D054, 4, node), 0u);
    // The index is cut to 16 bits, so 0x10007 means 7. Entry 7 is returned although 7 is not in
    // the id list, so this lookup goes straight to the entry table.
    EXPECT_EQ(call(func_8002D1CC, 2, 0x10007, node), 0x1007u);
}

// Without a table the lookups give 0, except for the mode, which reads as 3, and func_8002E4DC,
// which gives 1. That function also gives 1 for a mode word of 0, so its answer alone does not
// tell whether a table exists.
TEST_F(ChannelTest, NodeWithoutChannelTable) {
    store_u32(ram, body + 0x14, 0);
    EXPECT_EQ(call(func_8002E4A4, 2, node, 1), 3u);
    EXPECT_EQ(call(func_8002CC90, node, 2, 1), 0u);
    EXPECT_EQ(call(func_8002E4DC, 2, node), 1u);
    EXPECT_EQ(call(func_8002D054, 2, node), 0u);
    EXPECT_EQ(call(func_8002E50C, 2, node), 0u);
    store_u32(ram, body + 0x14, table);
    store_u32(ram, table + 40, 0);
    EXPECT_EQ(call(func_8002E4DC, 2, node), 1u);
    EXPECT_EQ(call(func_8002E4A4, 2, node, 1), 0u);
    // The value 4 is mode 1 for index 1, since that index uses bits 2 and 3.
    store_u32(ram, table + 40, 4);
    EXPECT_EQ(call(func_8002E4DC, 2, node), 0u);
    EXPECT_EQ(call(func_8002E4A4, 2, node, 1), 1u);
}

// The set holds four elements with a type and a record each. Their candidates are offered to
// func_80094C6C one after another, and the first accepted one is returned. The doubles give 0x70
// and 0x71 for the two items of the type-7 element, and 0x55 from func_8007F930.
TEST_F(ModesTest, MaskFilter) {
    const std::uint32_t set = 0x80100000u, types = 0x80100100u, recs = 0x80100200u;
    store_u32(ram, set + 0xC, types);
    store_u32(ram, set + 0x10, recs);
    store_u32(ram, set + 0x38, 4);
    ram.put_words(types, {3, 7, 1, 5});
    ram.put_words(recs, {0, 0x80110000u, 0x80120000u, 0x80130000u});
    TARVO_REPLACE(doubles, func_8007F83C, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a2), 0); });
    TARVO_REPLACE(doubles, func_8007F930, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x55); });
    TARVO_REPLACE(doubles, func_8007FB48, [](std::uint8_t*, cpu_context* c) { set_ret(c, 2); });
    TARVO_REPLACE(doubles, func_8007FB60, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x70 + reg_u32(c, a2)); });
    std::uint32_t accept = 0;
    // Mask 0 accepts any candidate, and otherwise just the one in `accept` passes. This lets each
    // call choose where the search ends.
    TARVO_REPLACE(doubles, func_80094C6C, [&](std::uint8_t*, cpu_context* c) {
        set_ret(c, reg_u32(c, a1) == 0 || reg_u32(c, a0) == accept ? 1 : 0);
    });
    // Mask 0: the first candidate (item 0 of the type-7 element) passes.
    EXPECT_EQ(call(func_8002CDCC, set, 0x10000), 0x70u);
    accept = 0x71;
    EXPECT_EQ(call(func_8002CDCC, set, 3), 0x71u);
    // With 0x70 and 0x71 refused, the search must go on to a later element to reach 0x55.
    accept = 0x55;
    EXPECT_EQ(call(func_8002CDCC, set, 3), 0x55u);
    accept = 0x99;
    // When every candidate is refused, the result is 0.
    EXPECT_EQ(call(func_8002CDCC, set, 3), 0u);
    // The type-3 element is never asked.
    for (const auto& c : doubles.calls())
        if (c.name != "func_80094C6C") { EXPECT_NE(c.a[1], 0u) << c.name; }
}

// Bit 4 of the byte at +0x25 decides whether the test runs at all: without it the answer is 0 and
// func_8007AF24 is not called. With it, the point is mapped and then handed to func_80062278,
// whose low byte becomes the answer.
TEST_F(ChannelTest, HitTestNeedsTheOverlapBit) {
    const std::uint32_t props = 0x80130000u;
    store_u32(ram, body + 4, props);
    store_u32(ram, node + 0x24, 0x80140000u);
    TARVO_REPLACE(doubles, func_8007AF24);
    TARVO_REPLACE(doubles, func_8007A988);
    // 0x100 is non-zero as a word but has a zero low byte, so the caller must still report no hit.
    TARVO_REPLACE(doubles, func_80062278, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x100); });
    EXPECT_EQ(call(func_8002CFD4, 0x80150000u, 0x80160000u, node), 0u);
    EXPECT_EQ(doubles.count("func_8007AF24"), 0u);
    store_u8(ram, props + 0x25, 4);
    EXPECT_EQ(call(func_8002CFD4, 0x80150000u, 0x80160000u, node), 0u);  // only the low byte counts
    TARVO_REPLACE(doubles, func_80062278, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    EXPECT_EQ(call(func_8002CFD4, 0x80150000u, 0x80160000u, node), 1u);
    const auto inv = calls_of("func_8007AF24").back();
    EXPECT_EQ(inv.a[1], 0x80160000u);
    const auto map = calls_of("func_8007A988").back();
    // The buffer written about in the first call's a0 is the one read by the second, so
    // func_8007AF24 has to come before func_8007A988.
    EXPECT_EQ(map.a[1], inv.a[0]);
    EXPECT_EQ(map.a[2], 0x80140004u);
    EXPECT_EQ(calls_of("func_80062278").back().a[1], 0x80150000u);
}

// The position of the current record picks the id list. Records are 32 bytes, so 0x80172040 -
// 0x80172000 = 64 means record 2, and the word at 2 * 4 = 8 in each kind's array is stored for
// that kind.
TEST_F(ChannelTest, IdListSelectionForTheCurrentPlaybackRecord) {
    const std::uint32_t p = 0x80170000u;
    store_u32(ram, body, p);
    store_u32(ram, p + 0x14, 0x80171000u);
    store_u32(ram, 0x80171010u, 0x80172000u);
    store_u32(ram, p + 4, 0x80172000u + 2 * 32);  // record 2
    // Kind 3 has no array here, and the expected result is that 0 is stored for it instead of the
    // kind being passed over.
    TARVO_REPLACE(doubles, func_80031130, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == 3 ? 0 : 0x80180000u + 0x10 * reg_u32(c, a0)); });
    for (std::uint32_t k : {0u, 1u, 2u}) {
        store_u32(ram, 0x80180000u + 0x10 * k, 0x80190000u + 0x100 * k);
        store_u32(ram, 0x80190000u + 0x100 * k + 8, 0xA0 + k);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stored;
    TARVO_REPLACE(doubles, func_800312D4, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), 0x80110000u);
        stored.push_back({reg_u32(c, a0), reg_u32(c, a2)});
    });
    call(func_8002D080, node);
    using P = std::pair<std::uint32_t, std::uint32_t>;
    // The kinds are handled in the order 0, 2, 3, 1, and the comparison holds the function to that
    // order.
    EXPECT_EQ(stored, (std::vector<P>{{0, 0xA0}, {2, 0xA2}, {3, 0}, {1, 0xA1}}));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Channel table fields.
namespace {
using namespace modes_test;

// This test runs the channel-table readers themselves, which ChannelTest replaces. Kinds do not
// follow the order of the fields: kinds 0 to 3 have their entries at +0x00, +0x08, +0x04 and
// +0x0C, and their id lists at +0x20, +0x2C, +0x24 and +0x28. Code that computes an offset from
// the kind directly would swap them.
TEST_F(ModesTest, ChannelTableKindOrderAndFlags) {
    const std::uint32_t node = 0x80100000u, c = 0x80110000u;
    store_u32(ram, node + 4, node + 0x40);
    store_u32(ram, node + 0x54, c);
    // Every word holds 0x100 plus its own offset, so a returned value names the field it was read
    // from.
    for (std::uint32_t i = 0; i < 0x40; i += 4) store_u32(ram, c + i, 0x100 + i);
    const std::uint32_t entry_want[] = {0x100, 0x108, 0x104, 0x10C, 0};
    const std::uint32_t ids_want[] = {0x120, 0x12C, 0x124, 0x128, 0};
    for (std::uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(call(func_800310B8, k, node), entry_want[k]) << k;
        EXPECT_EQ(call(func_80031328, k, c), ids_want[k]) << k;
        // Both of these fields follow the entry order, shifted by 0x10 and 0x30. Kind 4 lies past
        // the last one and gives 0.
        EXPECT_EQ(call(func_80031130, k, node), k < 4 ? entry_want[k] + 0x10 : 0u) << k;
        EXPECT_EQ(call(func_8003138C, k, c), k < 4 ? entry_want[k] + 0x30 : 0u) << k;
    }
    call(func_800312D4, 1, c, 0xABC);
    EXPECT_EQ(load_u32(ram, c + 0x2C), 0xABCu);
    // Storing for kind 4 changes nothing; the word after the id lists still has its starting
    // value.
    call(func_800312D4, 4, c, 0xDEF);
    EXPECT_EQ(load_u32(ram, c + 0x30), 0x130u);
    store_u32(ram, c + 0x34, 0x0000000Bu);  // kind 2's mode word
    // 0x0B is 1011 in binary: the lowest pair gives 3 for index 0 and the next pair gives 2 for
    // index 1.
    EXPECT_EQ(call(func_800313F0, 2, c, 0), 3u);
    EXPECT_EQ(call(func_800313F0, 2, c, 1), 2u);
    EXPECT_EQ(call(func_800313F0, 2, c, 16), 3u);  // a shift by 32 is a shift by 0
    store_u32(ram, c + 0x34, 0);
    EXPECT_EQ(call(func_800313F0, 2, c, 0), 0u);
    // With seven bits set, each reader must pick out its own. The results keep the bit's place in
    // the byte, such as 0x40, and are not reduced to 1.
    store_u8(ram, c + 0x42, 0x7F);
    EXPECT_EQ(call(func_800311F0, c), 0x02u);
    EXPECT_EQ(call(func_80031220, c), 0x40u);
    EXPECT_EQ(call(func_80031254, node), 0x10u);
    // The argument is cut to a byte, so 0x100 counts as 0 and clears bit 0x08: 0x7F becomes 0x77.
    // The next call, with 1, sets the bit again.
    call(func_8003122C, c, 0x100);
    EXPECT_EQ(load_u8(ram, c + 0x42), 0x77u);
    call(func_8003122C, c, 1);
    EXPECT_EQ(call(func_80031208, c), 0x08u);
    store_u8(ram, c + 0x40, 0);
    EXPECT_EQ(call(func_80031284, c), 0u);
    // A null table counts as 1 in func_80031284, the opposite of a table whose byte at +0x40 is 0.
    // func_80031298 gives 1 both for a null node and for a node without a table.
    EXPECT_EQ(call(func_80031284, 0), 1u);
    EXPECT_EQ(call(func_80031298, 0), 1u);
    store_u32(ram, node + 0x54, 0);
    EXPECT_EQ(call(func_80031298, node), 1u);
    EXPECT_EQ(call(func_80031254, node), 0u);
    EXPECT_EQ(call(func_80031130, 0, node), 0u);
    ram.put_words(0x80120000u, {1, 2, 3});
    // The index is cut to 16 bits, so 0x10001 is slot 1. Slots are three words starting at +0x44,
    // which puts the third word of slot 1 at 0x44 + 12 + 8 = 0x58, and slot 0 remains untouched.
    call(func_80031070, c, 0x10001, 0x80120000u);
    EXPECT_EQ(load_u32(ram, c + 0x58), 3u);
    EXPECT_EQ(load_u32(ram, c + 0x44), 0u);
    // Index 2 must leave slot 0 as it is; index 0 then fills it.
    call(func_80031070, c, 2, 0x80120000u);
    EXPECT_EQ(load_u32(ram, c + 0x44), 0u);
    call(func_80031070, c, 0, 0x80120000u);
    EXPECT_EQ(load_u32(ram, c + 0x44), 1u);
    // The value is kept as a byte, so 0x1FF reads back as 0xFF.
    call(func_80031060, c, 0x1FF);
    EXPECT_EQ(call(func_80031050, c), 0xFFu);
}

}  // namespace
