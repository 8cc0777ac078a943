// Object builders of kinds 2, 12, 13, 14 and 77 to 80 over a stand-in resource table.
#include "builders_fixture.hpp"

namespace {
using namespace builders_test;

// Fixture for kinds 12, 13 and 14. The definitions in SetUp form one small graph, head 13:5 over
// nodes 14:1 and 14:2, with 14:3 as a child of 14:1, so a single build call passes through each
// kind.
class ObjectBuilderTest : public BuildersTest {
protected:
    std::vector<std::uint32_t> checks;  // answers of the placement check, in call order
    void SetUp() override {
        BuildersTest::SetUp();
        TARVO_REPLACE(doubles, func_8003F8D8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        store_u32(ram, 0x800E1A80u, 0x80700000u);
        TARVO_REPLACE(doubles, func_8009E408, [](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 0x80700000u);
            set_ret(c, 0x80710000u + static_cast<std::uint32_t>(load_f32(r, reg_u32(c, a1))));
        });
        TARVO_REPLACE(doubles, func_8009F2C8, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0) & 0xFFFF0000u, 0x80710000u);
            set_ret(c, (reg_u32(c, a0) & 0xFF) == 9 ? 0x101 : 0x100);  // x = 9 is skipped
        });
        TARVO_REPLACE(doubles, func_80045688);
        // Kind-12 records: id 1 at x = 8 (kept), id 2 at x = 36 (skipped: 36 / 4 = 9).
        defs[{12, 1}] = be16({20, 32, 0xFFF8, 4, 0xFFFF});
        // Kind-12 halfwords are signed quarter units, with a leading value before the position and
        // a reference last, 0xFFFF meaning none. In record 1, 20 / 4 = 5.0 ends up at +0x0C,
        // behind the position, and 0xFFF8 is -8, which gives -2.0.
        defs[{12, 2}] = be16({20, 36, 0, 0, 0xFFFF});
        // Kind 14: node 1 (record 12:1, one child 14:3, node word 92:7), node 2 (record 12:2).
        defs[{14, 1}] = be16({1, 40, 41, 42, 1, 7});
        // Fields of kind 14 in order: record id, ids of the child list (91), of the filed words
        // (92) and of the filed halfwords (93), child count, and the id of the node word, where
        // 0xFFFF means none.
        defs[{14, 2}] = be16({2, 0, 0, 0, 0, 0xFFFF});
        defs[{14, 3}] = be16({1, 0, 0, 0, 0, 0xFFFF});
        defs[{92, 7}] = be32({0xABCD0001u});
        defs[{91, 40}] = be16({3});
        defs[{93, 42}] = be16({0x1234});
        defs[{92, 41}] = be32({0x55667788u});
        // The head names list 91:90 and a count of 3, which includes the empty 0xFFFF entry
        // between nodes 1 and 2.
        defs[{13, 5}] = be16({90, 3});
        defs[{91, 90}] = be16({1, 0xFFFF, 2});
    }
};

// One build of the head must register the whole graph. Of the three list entries, 0xFFFF is passed
// over and node 2 is dropped by the placement check, so the count of 2 comes from node 1 and its
// child.
TEST_F(ObjectBuilderTest, HeadHoldsItsNodesAndSkippedRecordsAreLeftOut) {
    const std::uint32_t head = call(func_800F4E50, 5);
    ASSERT_NE(head, 0u);
    EXPECT_EQ(residents[Key(13, 5)], head);
    const std::uint32_t n1 = residents[Key(14, 1)];
    ASSERT_NE(n1, 0u);
    EXPECT_EQ(residents.count(Key(14, 2)), 0u) << "a node whose record is skipped is not built";
    const std::uint32_t n3 = residents[Key(14, 3)];
    EXPECT_EQ(load_u32(ram, head + 8), 2u) << "node 1 and its child 14:3 join the head";
    EXPECT_EQ(load_u32(ram, head + 0), n1);
    EXPECT_EQ(load_u32(ram, head + 4), n3);
    // The two nodes are chained through +0 (next) and +4 (previous), and both point back to the
    // head through +8.
    EXPECT_EQ(load_u32(ram, n1 + 0), n3);
    EXPECT_EQ(load_u32(ram, n3 + 4), n1);
    EXPECT_EQ(load_u32(ram, n1 + 8), head);
    EXPECT_EQ(load_u32(ram, n3 + 8), head);
    EXPECT_EQ(load_u32(ram, n1 + 0x10), 0xABCD0001u);
    const std::uint32_t rec = load_u32(ram, n1 + 0x0C);
    EXPECT_EQ(rec, residents[Key(12, 1)]);
    EXPECT_FLOAT_EQ(load_f32(ram, rec + 0), 8.0f);
    EXPECT_FLOAT_EQ(load_f32(ram, rec + 4), -2.0f);
    EXPECT_FLOAT_EQ(load_f32(ram, rec + 8), 1.0f);
    EXPECT_FLOAT_EQ(load_f32(ram, rec + 0x0C), 5.0f);
    EXPECT_EQ(load_u32(ram, rec + 0x10), 0u);
    EXPECT_NE(load_u32(ram, n1 + 0x18), 0u) << "own child list head";
    const auto filed = calls_of("func_80045688");
    // Node 1 has a single child, hence one filing call. Its last two arguments come from 92:41 and
    // 93:42 at the child's index.
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0].a[0], n1);
    EXPECT_EQ(filed[0].a[1], n3);
    EXPECT_EQ(filed[0].a[2], 0x55667788u);
    EXPECT_EQ(filed[0].a[3], 0x1234u);
}

// The resident table is asked before any resource is loaded, so the load count must not move,
// either for the head or for a kind-12 record that was only built as part of it.
TEST_F(ObjectBuilderTest, SameKeyTwiceGivesTheSameObjectWithoutReading) {
    const std::uint32_t first = call(func_800F4E50, 5);
    const std::size_t read = loads.size();
    EXPECT_EQ(call(func_800F4E50, 5), first);
    EXPECT_EQ(call(func_800F4F50, 1), residents[Key(12, 1)]);
    EXPECT_EQ(loads.size(), read);
}

// Reference 33 is resolved in two steps: func_800F80D4 gives a block, the word at its +4 goes to
// func_80035F00, and that answer is stored at record +0x10.
TEST_F(ObjectBuilderTest, ReferenceOfAKind12RecordNamesTheTypeNode) {
    defs[{12, 4}] = be16({4, 0, 0, 0, 33});
    TARVO_REPLACE(doubles, func_800F80D4, [this](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 33u);
        const std::uint32_t t = zeroed(44);
        store_u32(r, t + 4, 0x80720000u);
        set_ret(c, t);
    });
    TARVO_REPLACE(doubles, func_80035F00, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0x80720000u);
        set_ret(c, 0x80730000u);
    });
    const std::uint32_t rec = call(func_800F4F50, 4);
    EXPECT_EQ(load_u32(ram, rec + 0x10), 0x80730000u);
    EXPECT_EQ(doubles.count("func_8009E408"), 0u) << "a record with a reference is never skipped";
}

// Fixture for kinds 2, 77 and 80. The value list builder is replaced, so a list is recognised by
// its address, 0x80740000 plus the id it was built from.
class ValueListObjectsTest : public BuildersTest {
protected:
    // The id and count given to func_800F5BFC, one pair for each call.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> built;
    void SetUp() override {
        BuildersTest::SetUp();
        TARVO_REPLACE(doubles, func_800F5BFC, [this](std::uint8_t*, cpu_context* c) {
            built.push_back({reg_u32(c, a0), reg_u32(c, a1)});
            set_ret(c, 0x80740000u + reg_u32(c, a0));
        });
    }
};

// Kind 80 holds a list id and a count. With count 0 the builder is not called and the returned
// cell holds 0. With count 3 both words of the record lead to a cell holding the same list, which
// is built once and not twice.
TEST_F(ValueListObjectsTest, Kind80CountZeroGivesAnEntryOfZero) {
    defs[{80, 1}] = be16({7, 0});
    defs[{80, 2}] = be16({8, 3});
    const std::uint32_t empty = call(func_800F5B84, 1);
    EXPECT_EQ(load_u32(ram, empty), 0u);
    EXPECT_TRUE(built.empty());
    const std::uint32_t rec = call(func_800F5778, 2);
    EXPECT_EQ(residents[Key(80, 2)], rec);
    EXPECT_EQ(load_u32(ram, load_u32(ram, rec + 0)), 0x80740008u);
    EXPECT_EQ(load_u32(ram, load_u32(ram, rec + 4)), 0x80740008u);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].second, 3u);
}

// Kind 77 names list 78:60 with two kind-2 ids. Their records sit in one array of 12-byte entries,
// so 2:12 is found at list + 12. Each entry has its array of values at +0, the cell of its single
// kind-80 id at +4 and a count byte at +8.
TEST_F(ValueListObjectsTest, Kind77BuildsItsKind2Records) {
    defs[{77, 1}] = be16({60, 0xFFFF, 2, 1});
    defs[{78, 60}] = be16({11, 12});
    defs[{2, 11}] = be16({0xFFFF, 70, 2});
    defs[{2, 12}] = be16({80, 71, 0});
    defs[{79, 70}] = be16({90, 91});
    defs[{80, 90}] = be16({5, 2});
    defs[{80, 91}] = be16({6, 0});
    defs[{80, 80}] = be16({9, 1});
    const std::uint32_t resident80 = zeroed(8), cell = zeroed(4);
    store_u32(ram, resident80, cell);
    store_u32(ram, cell, 0x80750000u);
    // Record 80:91 is resident before the build. Its definition has count 0 and would give a zero
    // word, so finding 0x80750000 in the second value shows that the resident record was used.
    residents[{80, 91}] = resident80;
    const std::uint32_t rec = call(func_800F5818, 1);
    EXPECT_EQ(load_u8(ram, rec + 0x0C), 1u);
    EXPECT_EQ(load_u32(ram, rec + 4), 2u);
    const std::uint32_t list = load_u32(ram, rec + 0);
    EXPECT_EQ(load_u32(ram, rec + 8), list) << "no kind-2 id: the list itself";
    EXPECT_EQ(residents[Key(2, 11)], list);
    EXPECT_EQ(residents[Key(2, 12)], list + 12);
    EXPECT_EQ(load_u8(ram, list + 8), 2u);
    const std::uint32_t words = load_u32(ram, list + 0);
    EXPECT_EQ(load_u32(ram, words + 0), 0x80740005u);
    EXPECT_EQ(load_u32(ram, words + 4), 0x80750000u) << "a resident kind-80 record gives its value list";
    EXPECT_EQ(load_u32(ram, list + 4), 0u);
    EXPECT_EQ(load_u32(ram, load_u32(ram, list + 12 + 4)), 0x80740009u);
}

// The record asks for kind-2 id 44, but its list holds only 11. The search fails and the builder
// must end in func_800034F0 with exactly these three arguments.
TEST_F(ValueListObjectsTest, Kind77WithAMissingKind2RecordStops) {
    defs[{77, 1}] = be16({60, 44, 1, 0});
    defs[{78, 60}] = be16({11});
    defs[{2, 11}] = be16({0xFFFF, 70, 0});
    call(func_800F5818, 1);
    EXPECT_TRUE(stopped);
    const auto a = calls_of("func_800034F0");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].a[0], 0x800FD5ECu);
    EXPECT_EQ(a[0].a[1], 0x800FD60Cu);
    EXPECT_EQ(a[0].a[2], 1400u);
    live.clear();
}

}  // namespace

namespace {

// An allocator that returns 0 must leave no trace: both builders return 0, neither key becomes
// resident, and the count word at +8 of the head passed to func_800F4BAC stays 0.
TEST_F(ObjectBuilderTest, FullHeapBuildsNothing) {
    TARVO_REPLACE(doubles, func_800422C4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    EXPECT_EQ(call(func_800F4E50, 5), 0u);
    EXPECT_EQ(residents.count(Key(13, 5)), 0u);
    EXPECT_EQ(call(func_800F4BAC, 1, 0x80100000u), 0u);
    EXPECT_EQ(residents.count(Key(14, 1)), 0u);
    EXPECT_EQ(load_u32(ram, 0x80100008u), 0u) << "the head is untouched";
}

}  // namespace
