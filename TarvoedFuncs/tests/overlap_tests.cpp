// Overlap queries between scene nodes.
#include <set>

#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// Nodes of 0x200 bytes: body at +0x40, properties at +0x80, channel table at +0xC0. O's
// area record R3 lies at 0x80300000 with its own list and two further lists.
class OverlapTest : public ModesTest {
protected:
    std::uint32_t next = 0x80100000u, next_cell = 0x80310000u;
    // The hit-test doubles answer from `hit`, the nodes that count as overlapping, and append the
    // nodes they were asked about to `tested` in call order. `tested` grows across calls, so it
    // has to be cleared before a later call is compared on its own.
    std::set<std::uint32_t> hit;
    std::vector<std::uint32_t> tested;
    std::uint32_t o = 0;
    const std::uint32_t r3 = 0x80300000u;

    // Builds a node whose pointers stay inside its own block: node + 4 leads to the body, body + 4
    // to the properties, body + 0x14 to the channel table and node + 0x24 to the frame at 0x180.
    // With `has_ct` false the table pointer is 0. The value 4 in property byte 0x25 lets the node
    // take part.
    std::uint32_t node(bool takes_part = true, std::uint32_t prop_bits = 0, std::uint8_t ct_bits = 0, bool has_ct = true) {
        const std::uint32_t n = next;
        next += 0x200;
        store_u32(ram, n + 4, n + 0x40);
        store_u32(ram, n + 0x44, n + 0x80);
        store_u32(ram, n + 0x54, has_ct ? n + 0xC0 : 0);
        store_u8(ram, n + 0xC0 + 0x42, ct_bits);
        store_u8(ram, n + 0x80 + 0x25, takes_part ? 4 : 0);
        store_u32(ram, n + 0x80 + 0x20, prop_bits);
        store_u32(ram, n + 0x24, n + 0x180);
        return n;
    }
    // Chains cells of two words, node and next cell, with 0 ending the chain. Cells come from one
    // rising address, so lists built in turn don't overlap. An empty input gives a head of 0.
    std::uint32_t list(const std::vector<std::uint32_t>& nodes) {
        const std::uint32_t first = next_cell;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            store_u32(ram, next_cell, nodes[i]);
            store_u32(ram, next_cell + 4, i + 1 < nodes.size() ? next_cell + 8 : 0);
            next_cell += 8;
        }
        return nodes.empty() ? 0 : first;
    }
    // Links O to R3 in three steps: body + 0x20, the word found there, then the word at 4 behind
    // it. R3 has its own list head at 0, an array of pointers to further records at 0x28 and their
    // number at 0x2C. A further record reaches its list head through one more pointer, at 4.
    void area(const std::vector<std::uint32_t>& own, const std::vector<std::vector<std::uint32_t>>& further) {
        store_u32(ram, o + 0x40 + 0x20, 0x80301000u);
        store_u32(ram, 0x80301000u, 0x80302000u);
        store_u32(ram, 0x80302004u, r3);
        store_u32(ram, r3, list(own));
        store_u32(ram, r3 + 0x28, 0x80303000u);
        store_u32(ram, r3 + 0x2C, static_cast<std::uint32_t>(further.size()));
        for (std::size_t i = 0; i < further.size(); ++i) {
            const std::uint32_t lr = 0x80304000u + 0x10 * static_cast<std::uint32_t>(i);
            store_u32(ram, 0x80303000u + 4 * static_cast<std::uint32_t>(i), lr);
            store_u32(ram, lr + 4, lr + 8);
            store_u32(ram, lr + 8, list(further[i]));
        }
    }
    void SetUp() override {
        o = node();
        TARVO_REPLACE(doubles, func_8002D6F0, [this](std::uint8_t*, cpu_context* c) {
            tested.push_back(reg_u32(c, a2));
            set_ret(c, hit.count(reg_u32(c, a2)) ? 1 : 0);
        });
        // Hit and miss differ in the low byte only. The 0x100 is set in both, so a caller that
        // tested the whole word would take a miss for a hit.
        TARVO_REPLACE(doubles, func_8002CFD4, [this](std::uint8_t*, cpu_context* c) {
            tested.push_back(reg_u32(c, a2));
            set_ret(c, hit.count(reg_u32(c, a2)) ? 0x101 : 0x100);
        });
        TARVO_REPLACE(doubles, func_80031220, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u8(r, reg_u32(c, a0) + 0x42) & 0x40); });
    }
    // func_8002D328 takes one more stack argument ahead of capacity and count address, which moves
    // these from positions 4 and 5 to 5 and 6. The count starts at 0, and the value returned is
    // what the call left there.
    std::uint32_t gather(TranslatedFunc f, std::uint32_t capacity, std::uint32_t arr) {
        const std::uint32_t count_at = 0x80380000u;
        store_u32(ram, count_at, 0);
        StackFrame frame(&ctx, 0x20);
        if (f == func_8002D328) {
            frame.set_arg(ram, 4, 0x1234);
            frame.set_arg(ram, 5, capacity);
            frame.set_arg(ram, 6, count_at);
        } else {
            frame.set_arg(ram, 4, capacity);
            frame.set_arg(ram, 5, count_at);
        }
        call(f, o, 0x80390000u, 0x80391000u, arr);
        return load_u32(ram, count_at);
    }
};

TEST_F(OverlapTest, CandidatesOwnListWithoutSelfThenFurtherListsWhole) {
    const std::uint32_t a = node(), b = node(), c = node(false), d = node();
    // From the own list O is left out as the asking node and c because it takes no part. The
    // further lists get no such check for O, and a is tested again, so the five results include O
    // once and a twice.
    area({a, o, b, c}, {{d, o}, {a}});
    hit = {a, b, d, o};
    const std::uint32_t arr = 0x80390000u + 0x100;
    EXPECT_EQ(gather(func_8002D328, 10, arr), 5u);
    EXPECT_EQ(tested, (std::vector<std::uint32_t>{a, b, d, o, a}));
    EXPECT_EQ(load_u32(ram, arr + 8), d);
    EXPECT_EQ(load_u32(ram, arr + 12), o);
    EXPECT_EQ(calls_of("func_8002D6F0")[0].a[3], 0x1234u);
}

TEST_F(OverlapTest, CapacityIsRespected) {
    const std::uint32_t a = node(), b = node(), d = node();
    area({a, b}, {{d}});
    hit = {a, b, d};
    const std::uint32_t arr = 0x80390100u;
    store_u32(ram, arr + 4, 0x5A5A5A5Au);
    // A capacity of 0 ends the query before the first hit test, so nothing is tested or written.
    EXPECT_EQ(gather(func_8002D328, 0, arr), 0u);
    EXPECT_TRUE(tested.empty());
    EXPECT_EQ(gather(func_8002D328, 1, arr), 1u);
    EXPECT_EQ(load_u32(ram, arr + 4), 0x5A5A5A5Au);
    // Two hits from the own list fill the array, so d in the further list isn't tested.
    EXPECT_EQ(gather(func_8002DEDC, 2, arr), 2u);
    EXPECT_EQ(tested.back(), b);
}

TEST_F(OverlapTest, ClassMarksExcludeEachOther) {
    // O carries mark A: candidates whose channel table has bit 0x40 are not tested.
    store_u32(ram, o + 0x80 + 0x20, 8);
    // `plain` carries mark A like O and has no channel table. It is still tested, which shows that
    // equal marks don't exclude each other and that a null table pointer counts as no mark B.
    const std::uint32_t marked_b = node(true, 0, 0x40), plain = node(true, 8, 0, false);
    area({marked_b, plain}, {});
    hit = {marked_b, plain};
    EXPECT_EQ(gather(func_8002D328, 5, 0x80390100u), 1u);
    EXPECT_EQ(tested, std::vector<std::uint32_t>{plain});
    // O carries mark B: candidates with bit 8 of their properties are not tested.
    tested.clear();
    store_u32(ram, o + 0x80 + 0x20, 0);
    store_u8(ram, o + 0xC0 + 0x42, 0x40);
    EXPECT_EQ(gather(func_8002D328, 5, 0x80390100u), 1u);
    EXPECT_EQ(tested, std::vector<std::uint32_t>{marked_b});
    // The node hit test knows no class marks.
    tested.clear();
    EXPECT_EQ(gather(func_8002DEDC, 5, 0x80390100u), 2u);
}

TEST_F(OverlapTest, OuterGatherWritesTheHalfwordCount) {
    const std::uint32_t a = node(), b = node();
    area({a, b}, {});
    hit = {a, b};
    TARVO_REPLACE(doubles, func_8002CC90, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a2) == 4 ? 0x80500000u : 0); });
    const std::uint32_t count_at = 0x80380000u;
    // The halfword is read as the capacity and overwritten with the number of hits, so it has to
    // be set again before the next call.
    store_u16(ram, count_at, 1);  // capacity 1
    {
        StackFrame frame(&ctx, 0x20);
        frame.set_arg(ram, 4, count_at);
        frame.set_arg(ram, 5, 0x0007u);
        call(func_8002D260, o, 0x100, 5, 0x80390100u);  // index 5 means entry 4
    }
    EXPECT_EQ(load_u16(ram, count_at), 1u);
    EXPECT_EQ(calls_of("func_8002CC90")[0].a[1], 2u);
    EXPECT_EQ(calls_of("func_8002D6F0")[0].a[1], o + 0x180);
    EXPECT_EQ(calls_of("func_8002D6F0")[0].a[3], 7u);
    // Starting from 5 shows that a missing entry sets the count to 0 and doesn't leave the
    // capacity standing.
    store_u16(ram, count_at, 5);
    {
        StackFrame frame(&ctx, 0x20);
        frame.set_arg(ram, 4, count_at);
        call(func_8002E0B0, o, 0, 1, 0x80390100u);  // entry 0 of kind 0: none
    }
    EXPECT_EQ(load_u16(ram, count_at), 0u);
    EXPECT_EQ(calls_of("func_8002CC90")[1].a[1], 0u);
}

TEST_F(ModesTest, ShapeAgainstNodeStopsAtTheFirstHit) {
    const std::uint32_t x = 0x80100000u;
    store_u32(ram, x + 4, x + 0x40);
    store_u32(ram, x + 0x44, x + 0x80);
    store_u32(ram, x + 0x40, x + 0x100);  // playback without an owner
    store_u32(ram, x + 0x24, 0x80140000u);
    store_u8(ram, x + 0x80 + 0x25, 4);
    const std::uint32_t ids = 0x80120000u, list = 0x80121000u;
    store_u16(ram, ids, 1);
    store_u16(ram, ids + 2, 3);
    store_u16(ram, ids + 4, 4);
    // The list is two words, the address of the halfword ids and their number.
    ram.put_words(list, {ids, 3});
    TARVO_REPLACE(doubles, func_8002D054, [&](std::uint8_t*, cpu_context* c) { set_ret(c, list); });
    TARVO_REPLACE(doubles, func_8002E50C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 4); });
    TARVO_REPLACE(doubles, func_8002E4DC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    TARVO_REPLACE(doubles, func_8002D1CC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80600000u + reg_u32(c, a1)); });
    std::vector<std::uint32_t> tried;
    TARVO_REPLACE(doubles, func_800625E0, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a3), 0x80140000u);
        tried.push_back(reg_u32(c, a2));
        // Both results have bit 0x200 set, so the expected return of 1 depends on the low byte
        // alone. Entry 1 misses and entry 3 hits, which ends the search.
        set_ret(c, reg_u32(c, a2) == 0x80600003u ? 0x201 : 0x200);
    });
    EXPECT_EQ(call(func_8002D6F0, 0x80700000u, 0x80710000u, x, 0), 1u);
    EXPECT_EQ(tried, (std::vector<std::uint32_t>{0x80600001u, 0x80600003u}));  // id 4 is not below the count
    tried.clear();
    // Without the value 4 in this byte the node takes no part, and the call returns 0 before
    // trying a shape.
    store_u8(ram, x + 0x80 + 0x25, 0);
    EXPECT_EQ(call(func_8002D6F0, 0x80700000u, 0x80710000u, x, 0), 0u);
    EXPECT_TRUE(tried.empty());
}


// A node with kind-0 entries 0x80600000 + h for the ids of its list and an attachment chain.
class NodeShapesTest : public ModesTest {
protected:
    const std::uint32_t x = 0x80100000u, ids = 0x80120000u, list = 0x80121000u, pb = 0x80130000u;
    // The doubles read these members when they are called, so a test can change them after SetUp.
    std::uint32_t entries = 4, no_modes = 1;
    // The mode of an entry by its index. `at` throws for an index of 4 or more, so a question past
    // the entry count fails the test.
    std::vector<std::uint32_t> modes = {0, 1, 2, 0};
    void SetUp() override {
        store_u32(ram, x + 4, x + 0x40);
        store_u32(ram, x + 0x40, pb);
        store_u32(ram, x + 0x24, 0x80140000u);
        store_u16(ram, ids, 0);
        store_u16(ram, ids + 2, 3);
        store_u16(ram, ids + 4, 7);
        ram.put_words(list, {ids, 3});
        TARVO_REPLACE(doubles, func_8002D054, [this](std::uint8_t*, cpu_context* c) { set_ret(c, list); });
        TARVO_REPLACE(doubles, func_8002E50C, [this](std::uint8_t*, cpu_context* c) { set_ret(c, entries); });
        TARVO_REPLACE(doubles, func_8002E4DC, [this](std::uint8_t*, cpu_context* c) { set_ret(c, no_modes); });
        TARVO_REPLACE(doubles, func_8002E4A4, [this](std::uint8_t*, cpu_context* c) { set_ret(c, modes.at(reg_u32(c, a2))); });
        TARVO_REPLACE(doubles, func_8002D1CC, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a2), x);
            set_ret(c, reg_u32(c, a1) == 3 ? 0 : 0x80600000u + reg_u32(c, a1));
        });
    }
};

TEST_F(NodeShapesTest, PointInVolumesThenAttachmentsStopsAtTheFirst) {
    // Attachment chain: a link whose record has no bit of 0x18, then one that has.
    const std::uint32_t l1 = 0x80150000u, l2 = 0x80150020u, r1 = 0x80151000u, r2 = 0x80152000u;
    store_u32(ram, pb + 0x98, l1);
    // A link is three words: the record sits in the first or the second, and the third is the next
    // link. l1 and l2 use different words, so both places are covered; r1 is passed over because
    // 0x4 has no bit of 0x18.
    ram.put_words(l1, {r1, 0, l2});
    ram.put_words(l2, {0, r2, 0});
    store_u32(ram, r1, 0x4);
    store_u32(ram, r2, 0x8);
    store_u32(ram, r2 + 0x24, 0x80160000u);
    TARVO_REPLACE(doubles, func_8007A88C, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 1); });
    TARVO_REPLACE(doubles, func_8007A7AC, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 1); });
    std::uint32_t hit_shape = 0;
    std::vector<std::uint32_t> tried;
    TARVO_REPLACE(doubles, func_8002CFD4, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a2), 0x80170000u) << "the other node";
        tried.push_back(reg_u32(c, a0));
        set_ret(c, reg_u32(c, a0) == hit_shape ? 0x101 : 0x100);
    });
    hit_shape = 0x80600000u;
    EXPECT_EQ(call(func_8002DC24, x, 0x80170000u), 1u);
    EXPECT_EQ(tried, std::vector<std::uint32_t>{0x80600000u});
    EXPECT_EQ(calls_of("func_8002CFD4")[0].a[1], 0x80140000u) << "volumes in the node's frame";
    tried.clear();
    // Both attachment doubles add 1, so r2 + 2 shows that the record went through the two of them
    // before the hit test.
    hit_shape = r2 + 2;
    EXPECT_EQ(call(func_8002DC24, x, 0x80170000u), 1u);
    EXPECT_EQ(tried, (std::vector<std::uint32_t>{0x80600000u, r2 + 2})) << "id 3 has no entry, id 7 is past the count";
    EXPECT_EQ(calls_of("func_8002CFD4").back().a[1], 0x80160000u) << "an attachment in its own frame";
    hit_shape = 1;
    EXPECT_EQ(call(func_8002DC24, x, 0x80170000u), 0u);
}

TEST_F(NodeShapesTest, CollectedShapesGoToTheGlobalSet) {
    store_u32(ram, 0x800E19D4u, 0x80800000u);
    store_u32(ram, 0x800EBAF4u, 0x80900000u);
    std::vector<std::uint32_t> merged;
    TARVO_REPLACE(doubles, func_80081844, [&](std::uint8_t* r, cpu_context* c) {
        merged.clear();
        for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) merged.push_back(load_u32(r, reg_u32(c, a1) + 4 * i));
        set_ret(c, reg_u32(c, a0));
    });
    // With no mode word the entry count isn't applied: id 7 is collected although the count is 4.
    // Id 3 yields 0 and is dropped.
    EXPECT_EQ(call(func_8002E164, 0x103, x), 0x80800000u);
    EXPECT_EQ(calls_of("func_8002D054")[0].a[0], 3u) << "the kind's low byte";
    EXPECT_EQ(merged, (std::vector<std::uint32_t>{0x80600000u, 0x80600007u})) << "every listed id, zeros skipped";
    // With a mode word: mode 1 entries, and mode 0 entries that are listed.
    no_modes = 0;
    // Entry 0 has mode 0 and is listed, so it is taken; entry 1 is taken for its mode 1 without
    // being listed; entry 2 has mode 2 and is left out. Entry 3 is mode 0 and listed, but its
    // lookup gives 0, so two shapes remain.
    modes = {0, 1, 2, 0};
    EXPECT_EQ(call(func_8002E188, 2, x), 0x80900000u);
    EXPECT_EQ(merged, (std::vector<std::uint32_t>{0x80600000u, 0x80600001u}));
}
}  // namespace
