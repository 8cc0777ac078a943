// Builders of kinds 4 and 6, model nodes and small records, the object-type cache and the
// type's parameter blocks and parts.
#include "builders_fixture.hpp"

namespace {
using namespace builders_test;

class ModelNodeTest : public BuildersTest {
protected:
    void SetUp() override {
        BuildersTest::SetUp();
        TARVO_REPLACE(doubles, func_8003AAE8);
        // The result carries the second argument in its low bits, so a1 = 3 gives 0x80700003 and a
        // stored pointer tells which request produced it.
        TARVO_REPLACE(doubles, func_800FBB28, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80700000u | reg_u32(c, a1)); });
    }
    // Lays out a 20-byte kind-5 definition: seven halfwords, then six bytes. An id of 0xFFFF means
    // that the part is absent. `b11` lands at offset 0x11 (14 bytes of halfwords plus 3) and is
    // signed because negative values are a case of their own.
    static std::vector<std::uint8_t> node_def(std::uint32_t kind8, std::uint32_t pairs, std::uint32_t child, std::uint32_t linked,
                                              std::uint32_t npairs, std::int8_t b11) {
        auto d = be16({kind8, 0xFFFF, pairs, child, linked, npairs, 0});
        d.insert(d.end(), {0, 0x0F, 0, static_cast<std::uint8_t>(b11), 0x12, 0x13});
        return d;
    }
};

TEST_F(ModelNodeTest, LookupOfANodeNotBuiltChangesNothing) {
    // A slot address of 0 makes the call a pure query: with node 5 not registered it returns 0,
    // reads no definition and queues no link.
    EXPECT_EQ(call(func_800F69E0, 5, 0), 0u);
    EXPECT_TRUE(loads.empty());
    EXPECT_TRUE(links.empty());
}

TEST_F(ModelNodeTest, NodesOfAModelLinkToNodesBuiltLater) {
    // Node 1: kind-8 record 8:3, one pair (A = node 1 itself, B = node 2), linked node 2.
    defs[{5, 1}] = node_def(3, 60, 0xFFFF, 2, 1, 1);
    defs[{5, 2}] = node_def(0xFFFF, 0xFFFF, 1, 0xFFFF, 0, 5);
    defs[{65, 60}] = be16({1, 2, 0x1FF});
    defs[{8, 3}] = be16({0, 0, 0, 0x40});
    defs[{107, 9}] = be16({10, 2});
    defs[{108, 10}] = be16({1, 2});
    const std::uint32_t holder = zeroed(0x30);
    // A running number: building the kind-8 record passes the current 7 to func_8003AAE8 and
    // leaves 8 for the next one.
    store_u32(ram, 0x800FD070u, 7);
    call(func_800F6900, 9, holder);
    const std::uint32_t array = load_u32(ram, holder + 0x10);
    EXPECT_EQ(load_u32(ram, holder + 0x14), 2u);
    const std::uint32_t n1 = array, n2 = array + 32;
    EXPECT_EQ(residents[Key(5, 1)], n1);
    EXPECT_EQ(residents[Key(5, 2)], n2);
    const std::uint32_t k8 = load_u32(ram, n1 + 0);
    EXPECT_EQ(residents[Key(8, 3)], k8);
    EXPECT_EQ(load_u16(ram, k8 + 0x18), 0x40u);
    EXPECT_EQ(load_u32(ram, 0x800FD070u), 8u);
    EXPECT_EQ(calls_of("func_8003AAE8").at(0).a[1], 7u);
    const std::uint32_t pairs = load_u32(ram, n1 + 4);
    EXPECT_EQ(load_u32(ram, n1 + 8), 1u);
    EXPECT_EQ(load_u32(ram, pairs + 0), n1) << "node A is registered already";
    // Node 2 isn't registered while node 1 is being filled, so B stays 0 and the address of its
    // slot is queued as a link to be patched later.
    EXPECT_EQ(load_u32(ram, pairs + 4), 0u);
    EXPECT_EQ(load_u8(ram, pairs + 8), 0xFFu);
    const std::uint32_t link_rec = load_u32(ram, n1 + 0x0C);
    EXPECT_EQ(load_u32(ram, n1 + 0x10), 1u);
    // The comparison includes the order: node 1 queues the pair's B slot before the slot in its
    // linked-node record, and node 2 queues nothing.
    EXPECT_EQ(links, (std::vector<Link>{{pairs + 4, 5, 2}, {link_rec, 5, 2}}));
    EXPECT_EQ(load_u32(ram, n2 + 0x14), n1) << "node 2's child was built before it";
    EXPECT_EQ(load_u8(ram, n1 + 0x1C), 0x0Fu);
    EXPECT_EQ(load_u8(ram, n1 + 0x1E), 0x12u);
    EXPECT_EQ(load_u8(ram, n1 + 0x1F), 0x13u);
}

// The replacement needs two things, a signed byte of at most 1 and a kind-8 record. 1 is the
// boundary; -3 is stored as 0xFD and would be kept if the byte were compared unsigned; without a
// record even 1 stays as it is.
TEST_F(ModelNodeTest, ByteAt1DIsReplacedFromTheKind8RecordWhenAtMostOne) {
    const struct {
        std::int8_t b;
        bool has_kind8;
        std::uint8_t expect;
    } cases[] = {{2, true, 2}, {1, true, 0x77}, {-3, true, 0x77}, {1, false, 1}};
    std::uint32_t id = 20;
    for (const auto& c : cases) {
        defs[{5, id}] = node_def(c.has_kind8 ? 3 : 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, c.b);
        const std::uint32_t k8 = zeroed(28);
        store_u8(ram, k8 + 2, 0x77);
        residents[{8, 3}] = k8;
        const std::uint32_t slot = zeroed(32);
        EXPECT_EQ(call(func_800F69E0, id, slot), slot);
        EXPECT_EQ(load_u8(ram, slot + 0x1D), c.expect) << int(c.b);
        ++id;
    }
}

TEST_F(ModelNodeTest, SmallRecords) {
    // Kind-8 definition naming nothing: 0, the key stays mapped.
    defs[{8, 4}] = be16({0, 0, 0, 0xFFFF});
    // The 0 returned here isn't what the key maps to: 8:4 has a non-zero entry afterwards, so
    // "known but empty" stays distinct from "not built yet".
    EXPECT_EQ(call(func_800F6540, 4), 0u);
    EXPECT_NE(residents[Key(8, 4)], 0u);
    // Type link now or later.
    residents[{1, 12}] = 0x80760000u;
    call(func_800F84FC, 0x80100000u, 12);
    EXPECT_EQ(load_u32(ram, 0x80100000u), 0x80760000u);
    call(func_800F84FC, 0x80100004u, 13);
    EXPECT_EQ(load_u32(ram, 0x80100004u), 0u);
    EXPECT_EQ(links, (std::vector<Link>{{0x80100004u, 1, 13}}));
    // Scale copies: (1, 1, 1) writes nothing; anything else (a NaN too) is copied.
    const std::uint32_t table = zeroed(36);
    store_u32(ram, 0x80026010u, table);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rows 1 and 2 differ from (1, 1, 1) in one component. The NaN row counts as different because
    // NaN compares unequal to 1.
    const float rows[3][3] = {{1, 1, 1}, {1, 2, 1}, {1, 1, nan}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) store_f32(ram, table + 12 * i + 4 * k, rows[i][k]);
    for (std::uint32_t i = 0; i < 3; ++i) {
        store_u32(ram, 0x80100010u, 0xAAAAAAAAu);
        call(func_800F8814, i, 0x80100010u);
        const std::uint32_t w = load_u32(ram, 0x80100010u);
        if (i == 0) {
            EXPECT_EQ(w, 0xAAAAAAAAu);
        } else {
            // Compared as words and not as floats: a NaN isn't equal to itself, so a float
            // comparison would fail on a correct copy of row 2.
            EXPECT_EQ(load_u32(ram, w + 4), load_u32(ram, table + 12 * i + 4));
            EXPECT_EQ(load_u32(ram, w + 8), load_u32(ram, table + 12 * i + 8));
        }
    }
}

TEST_F(ModelNodeTest, Kind6TableEntriesOfBothForms) {
    TARVO_REPLACE(doubles, func_80040DB0, [this](std::uint8_t*, cpu_context* c) { set_ret(c, zeroed(8)); });
    // Gives out n entries of 16 bytes with 0xFFFF preset at offset 0x0C, and stores array and
    // count through the first argument. The preset matters because the third entry is expected to
    // keep it.
    TARVO_REPLACE(doubles, func_80040DF0, [this](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t n = reg_u32(c, a1), e = zeroed(16 * n);
        for (std::uint32_t i = 0; i < n; ++i) store_u16(r, e + 16 * i + 0x0C, 0xFFFF);
        store_u32(r, reg_u32(c, a0), e);
        store_u16(r, reg_u32(c, a0) + 4, static_cast<std::uint16_t>(n));
    });
    TARVO_REPLACE(doubles, func_800FC148, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80790000u + reg_u32(c, a0)); });
    TARVO_REPLACE(doubles, func_800A7BE4, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 1); });
    defs[{6, 1}] = be16({75, 3, 0x66, 0});
    // Three entries of 12 bytes. The first starts with 1 and carries a packed reference and four
    // bytes. The other two start with 0 and carry an id at offset 4 and code 39 at offset 8; the
    // id is 44 in one and 0xFFFF, meaning none, in the other.
    defs[{75, 75}] = cat(cat(cat(be16({1, 0}), be32({0x00020003u})), std::vector<std::uint8_t>{0, 1, 2, 3}),
                         cat(cat(be16({0, 0, 44, 0xFFFF}), be16({39, 0})), cat(be16({0, 0, 0xFFFF, 0xFFFF}), be16({39, 0}))));
    const std::uint32_t table = call(func_800F85D0, 1);
    EXPECT_EQ(load_u16(ram, table + 6), 0x66u);
    const std::uint32_t e = load_u32(ram, table);
    EXPECT_EQ(load_u16(ram, e + 0x0C), 5u);
    EXPECT_EQ(load_u32(ram, e + 8), 255u);
    const std::uint32_t part = load_u32(ram, e + 4);
    EXPECT_EQ(load_u32(ram, part), 0x00020004u) << "code 0: the packed reference's entry";
    EXPECT_EQ(load_u8(ram, part + 4), 0u);
    // The bytes change places: bytes 1, 2 and 3 of the group go to part offsets 6, 7 and 5.
    EXPECT_EQ(load_u8(ram, part + 6), 1u);
    EXPECT_EQ(load_u8(ram, part + 5), 3u);
    EXPECT_EQ(load_u8(ram, part + 7), 2u);
    EXPECT_EQ(load_u32(ram, e + 16 + 4), 0x8079002Cu);
    EXPECT_EQ(load_u16(ram, e + 16 + 0x0C), 0u) << "code 39 with an id";
    EXPECT_EQ(load_u16(ram, e + 32 + 0x0C), 0xFFFFu) << "no id keeps 0xFFFF";
    defs[{6, 2}] = be16({0xFFFF, 0, 1, 0});
    const std::uint32_t empty = call(func_800F85D0, 2);
    EXPECT_EQ(load_u32(ram, empty), 0u);
    EXPECT_EQ(load_u16(ram, empty + 4), 0u);
}

TEST_F(ModelNodeTest, Kind4WithNothingNamedResolvesOnlyItsOwnMark) {
    stub_all(doubles, {MODES_S(func_80040DD8), MODES_S(func_80040D98), MODES_S(func_80040D88), MODES_S(func_80001584),
                       MODES_S(func_80001660)});
    defs[{4, 1}] = be16({0xFFFF, 0xFFFF, 0xFFFF, 0x99});
    const std::uint32_t obj = call(func_800F67F0, 1);
    EXPECT_EQ(residents[Key(4, 1)], obj);
    // Absent ids reach these calls as 0, not as 0xFFFF.
    EXPECT_EQ(calls_of("func_80040D98").at(0).a[1], 0u);
    EXPECT_EQ(calls_of("func_80040D88").at(0).a[1], 0u);
    EXPECT_EQ(calls_of("func_80040D88").at(0).a[0], obj);
    EXPECT_EQ(load_u32(ram, obj + 0x28), 0x99u);
    const auto names = doubles.call_names();
    const auto mark = std::find(names.begin(), names.end(), "func_80001584");
    ASSERT_NE(mark, names.end());
    EXPECT_EQ(*(mark + 1), "func_80001660") << "nothing built between the mark and the resolve";
    EXPECT_EQ(call(func_800F67F0, 1), obj);
}

class ObjectTypeTest : public BuildersTest {
protected:
    // The block handed out by the latest func_8002E8F4 call. Building a second type replaces it,
    // so checks on the first type's model have to come before that.
    std::uint32_t model = 0;
    void SetUp() override {
        BuildersTest::SetUp();
        // Two different results, one written through the fourth argument and one returned, show
        // where each ends up: 0x80780000 in the model at 0x14, 0x80781000 in the type at 4.
        TARVO_REPLACE(doubles, func_800F93F0, [](std::uint8_t* r, cpu_context* c) {
            store_u32(r, reg_u32(c, a3), 0x80780000u);
            set_ret(c, 0x80781000u);
        });
        TARVO_REPLACE(doubles, func_8002E8F4, [this](std::uint8_t*, cpu_context* c) {
            model = zeroed(0xF0);
            set_ret(c, model);
        });
        TARVO_REPLACE(doubles, func_80040D90, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80782000u); });
        TARVO_REPLACE(doubles, func_80034C98);
    }
};

TEST_F(ObjectTypeTest, TypeIsBuiltOnceAndTheModelFlagMarksIt) {
    defs[{1, 3}] = cat(be16({9, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 71, 0xFFFF, 0xFFFF}), {0xFF, 0});
    // Three words, two halfwords and four bytes, which puts the model flag at 12 + 4 + 1 = 0x11.
    // Its value 1 makes the type the marked one.
    defs[{9, 9}] = cat(be32({0xA, 0xB, 0xC}), cat(be16({0xFFFF, 0xFFFF}), {0x44, 1, 0, 0}));
    const std::uint32_t t = call(func_800F7170, 3);
    EXPECT_EQ(residents[Key(1, 3)], t);
    EXPECT_EQ(load_u32(ram, t + 0), model);
    EXPECT_EQ(load_u32(ram, t + 4), 0x80781000u);
    EXPECT_EQ(load_u32(ram, t + 0x0C), 0u);
    EXPECT_EQ(load_u32(ram, 0x800FD090u), 1u);
    EXPECT_EQ(load_u32(ram, 0x800C3E14u), t);
    EXPECT_EQ(load_u32(ram, model + 0x14), 0x80780000u);
    EXPECT_EQ(load_u32(ram, model + 0x10), 0x80782000u);
    EXPECT_EQ(load_u32(ram, model + 0xD0), 0xAu);
    EXPECT_EQ(load_u32(ram, model + 0xC4), 0xBu);
    EXPECT_EQ(load_u8(ram, model + 0xEA), 0x44u);
    EXPECT_EQ(load_u8(ram, model + 0xEE), 0xFFu);
    const auto inst = calls_of("func_800F93F0").at(0);
    EXPECT_EQ(inst.a[0], 71u);
    EXPECT_EQ(inst.a[1], 3u);
    EXPECT_EQ(inst.a[2], 0xFFFFu);
    EXPECT_EQ(calls_of("func_80034C98").at(0).a[0], t);
    const std::size_t read = loads.size();
    EXPECT_EQ(call(func_800F7170, 3), t);
    EXPECT_EQ(loads.size(), read);
    // Another model flag clears the word and leaves the marked type.
    defs[{1, 4}] = defs[{1, 3}];
    // Both types name kind-9 record 9, so the edit reaches type 4 through its copied definition,
    // while type 3 is already built.
    defs[{9, 9}][0x11] = 2;
    call(func_800F7170, 4);
    EXPECT_EQ(load_u32(ram, 0x800FD090u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800C3E14u), t);
}

// Modes 0 to 2 pass both bytes through, with 2 as the boundary: (2, 6) arrives as (2, 6). Mode 3
// is above it, so (3, 7) arrives as (2, 1).
TEST_F(ObjectTypeTest, Kind155ModeAboveTwoUsesTwoAndOne) {
    std::uint32_t q = 0;
    TARVO_REPLACE(doubles, func_800315D0, [&](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t p = zeroed(8);
        q = zeroed(0x180);
        store_u32(r, p, q);
        store_u32(r, q + 0x0C, 2);
        set_ret(c, p);
    });
    stub_all(doubles, {MODES_S(func_80031614), MODES_S(func_80031C70), MODES_S(func_80031C94)});
    const std::uint8_t modes[][2] = {{0, 5}, {2, 6}, {3, 7}};
    for (const auto& m : modes) {
        defs[{155, m[0]}] = cat(be32({1, 2, 3, 0}), {0, 0});
        // Offsets 0x0E and 0x0F are the low half of the fourth word, so the two bytes overwrite
        // part of its 0.
        defs[{155, m[0]}][0x0E] = m[0];
        defs[{155, m[0]}][0x0F] = m[1];
        call(func_800F8FB0, m[0]);
        const auto c = calls_of("func_80031614").back();
        EXPECT_EQ(c.a[1], m[0] <= 2 ? m[0] : 2u);
        EXPECT_EQ(c.a[2], m[0] <= 2 ? m[1] : 1u);
        EXPECT_EQ(c.a[3], 0u);
        EXPECT_EQ(load_u32(ram, q + 0x16C), 2u);
    }
}

TEST_F(ObjectTypeTest, ArrayRecordsAreCachedAndIndexedByNodePosition) {
    TARVO_REPLACE(doubles, func_8002D244, [this](std::uint8_t*, cpu_context* c) { set_ret(c, zeroed(8)); });
    TARVO_REPLACE(doubles, func_8002D228, [this](std::uint8_t*, cpu_context* c) { set_ret(c, zeroed(8)); });
    // The path from type to nodes: type word 0 is the model, model + 0x14 the holder, holder +
    // 0x10 the node array and holder + 0x14 its length. 96 bytes hold three nodes of 32.
    const std::uint32_t type = zeroed(44), mdl = zeroed(0xF0), holder = zeroed(0x20), nodes = zeroed(96);
    store_u32(ram, type, mdl);
    store_u32(ram, mdl + 0x14, holder);
    store_u32(ram, holder + 0x10, nodes);
    store_u32(ram, holder + 0x14, 3);
    residents[{5, 40}] = nodes + 64;
    defs[{10, 1}] = be16({88, 2});
    // Two pairs of value id and node id. The second names neither, so it falls to position 0 and
    // stores the value word left over from the first pair.
    defs[{88, 88}] = be16({11, 40, 0xFFFF, 0xFFFF});
    defs[{11, 11}] = be16({89, 2});
    defs[{89, 89}] = be16({0x1111, 0x2222});
    defs[{10, 2}] = be16({0xFFFF, 4});
    const std::uint32_t r = call(func_800F89C0, 1, type);
    // The length is the model's node count of 3, not the 2 entries of the definition.
    EXPECT_EQ(load_u32(ram, r + 4), 3u);
    const std::uint32_t arr = load_u32(ram, r);
    const std::uint32_t k11 = residents[Key(11, 11)];
    EXPECT_EQ(load_u32(ram, arr + 8), k11) << "entry at node index 2";
    EXPECT_EQ(load_u32(ram, arr + 0), k11) << "an entry without a value id stores the value word as it stands";
    EXPECT_EQ(load_u32(ram, k11 + 4), 2u);
    EXPECT_EQ(load_u16(ram, load_u32(ram, k11) + 2), 0x2222u);
    EXPECT_EQ(call(func_800F89C0, 1, type), r);
    const std::uint32_t none = call(func_800F89C0, 2, type);
    EXPECT_EQ(load_u32(ram, none), 0u);
    EXPECT_EQ(load_u32(ram, none + 4), 0u);
}

TEST_F(ObjectTypeTest, Kind69ModeBits) {
    TARVO_REPLACE(doubles, func_80031DAC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80790000u); });
    stub_all(doubles, {MODES_S(func_80032460), MODES_S(func_800324BC), MODES_S(func_8003254C), MODES_S(func_80032594),
                       MODES_S(func_8003260C), MODES_S(func_80032674), MODES_S(func_800326A0), MODES_S(func_800326D0),
                       MODES_S(func_80032828), MODES_S(func_80032700), MODES_S(func_80032738), MODES_S(func_80032770),
                       MODES_S(func_800327A8), MODES_S(func_800327E0)});
    // The low two bits choose the mode, with 0 turned into 4, and bit 2 goes to a call of its own:
    // 3 gives 3 and 0, 4 gives 4 and 1.
    for (std::uint32_t bits : {0u, 1u, 3u, 4u}) {
        // Word i of the block holds 0x100 + i.
        std::vector<std::uint8_t> d;
        for (std::uint32_t w = 0x100; w < 0x100 + 0x84 / 4; ++w)
            for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<std::uint8_t>(w >> s));
        d.insert(d.end(), {0, static_cast<std::uint8_t>(bits), 0x86, 0x87});
        defs[{69, bits}] = d;
        call(func_800F90B0, bits);
        EXPECT_EQ(calls_of("func_80032460").back().a[1], (bits & 3) == 0 ? 4u : (bits & 3)) << bits;
        EXPECT_EQ(calls_of("func_800324BC").back().a[1], (bits >> 2) & 1u);
    }
    const auto five = calls_of("func_8003260C").back();
    EXPECT_EQ(five.a[1], 0x106u);
    EXPECT_EQ(five.a[3], 0x108u);
    // The fifth argument lies on the stack at sp + 0x10, behind the 16 bytes kept for a0 to a3.
    EXPECT_EQ(load_u32(ram, five.sp + 0x10), 0x109u);
    const auto seven = calls_of("func_800326A0").back();
    EXPECT_EQ(seven.a[1], 0x87u);
    EXPECT_EQ(seven.a[2], 0x10Bu);
    EXPECT_EQ(seven.a[3], 0x10Cu);
    EXPECT_EQ(calls_of("func_800327E0").back().a[2], 0x120u);
}

TEST_F(ObjectTypeTest, Kind68FillsItsCrossedPair) {
    TARVO_REPLACE(doubles, func_80030D2C, [this](std::uint8_t*, cpu_context* c) { set_ret(c, zeroed(0x68)); });
    TARVO_REPLACE(doubles, func_800F9570, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80700000u + reg_u32(c, a0)); });
    TARVO_REPLACE(doubles, func_800F89C0, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), 0x80123400u);
        set_ret(c, 0x80710000u + reg_u32(c, a0));
    });
    // Ids 5, 6, 7 and 8 go to 0x10, 0x18, 0x14 and 0x1C: the middle two are swapped, and distinct
    // numbers make that visible. The fourth id, 0xFFFF, gives a null pointer at 0x0C.
    defs[{68, 1}] = cat(be16({1, 2, 3, 0xFFFF, 5, 6, 7, 8}), {0, 9, 10, 11});
    const std::uint32_t q = call(func_800F8E60, 1, 0x80123400u);
    EXPECT_EQ(load_u32(ram, q + 0x08), 0x80700002u);
    EXPECT_EQ(load_u32(ram, q + 0x00), 0x80700001u);
    EXPECT_EQ(load_u32(ram, q + 0x0C), 0u);
    EXPECT_EQ(load_u32(ram, q + 0x10), 0x80710005u);
    EXPECT_EQ(load_u32(ram, q + 0x14), 0x80710007u);
    EXPECT_EQ(load_u32(ram, q + 0x18), 0x80710006u);
    EXPECT_EQ(load_u32(ram, q + 0x1C), 0x80710008u);
    EXPECT_EQ(load_u8(ram, q + 0x41), 9u);
    EXPECT_EQ(load_u8(ram, q + 0x42), 10u);
}

}  // namespace
