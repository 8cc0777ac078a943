// The composite builder of kind 31 and the texture-class flag of its elements.
#include "loaders_fixture.hpp"

namespace {

using namespace loaders_test;

// Runs the kind-31 builder func_800FACB8 with its constructor and its two vertex accessors
// replaced by small models, so the tests can read the finished composite straight from console
// memory.
class CompositeTest : public LoadersTest {
protected:
    std::uint32_t created = 0;
    std::vector<std::uint32_t> made;  // (vertices, slots) of each composite made
    void SetUp() override {
        // Overriding hides the base SetUp, so it has to be called here, before the doubles are
        // added.
        LoadersTest::SetUp();
        // A composite as its constructor leaves it: arrays, counts, divisor 1.0 and 16384.0.
        TARVO_REPLACE(doubles, func_80080DD4, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t v = reg_u32(c, a1), e = reg_u32(c, a2);
            made.push_back(v);
            made.push_back(e);
            // 68 bytes is 0x44, just enough for the last field the tests read, the word at +0x40.
            // The first two arrays take 12 bytes per vertex, three floats; the slot arrays take 4
            // bytes per slot.
            const std::uint32_t k = data_block(68);
            store_u32(r, k + 0x00, data_block(v * 12));
            store_u32(r, k + 0x04, data_block(v * 12));
            store_u32(r, k + 0x0C, data_block(e * 4));
            store_u32(r, k + 0x10, data_block(e * 4));
            store_f32(r, k + 0x28, 1.0f);
            store_f32(r, k + 0x2C, 16384.0f);
            store_u32(r, k + 0x34, v);
            store_u32(r, k + 0x38, e);
            // The new composite is handed back through the pointer in a0, not in the return
            // register.
            store_u32(r, reg_u32(c, a0), k);
            created = k;
        });
        TARVO_REPLACE(doubles, func_80080E34, [](std::uint8_t* r, cpu_context* c) {
            // Writes vertex a2 of the array at composite +0x00; at 12 bytes a vertex, vertex 1
            // starts at +12. The words are copied as bits, with no float conversion.
            const std::uint32_t dst = load_u32(r, reg_u32(c, a0)) + 12 * reg_u32(c, a2);
            for (int i = 0; i < 3; ++i) store_u32(r, dst + 4 * i, load_u32(r, reg_u32(c, a1) + 4 * i));
        });
        TARVO_REPLACE(doubles, func_80080E64, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t src = load_u32(r, reg_u32(c, a0)) + 12 * reg_u32(c, a2);
            for (int i = 0; i < 3; ++i) store_u32(r, reg_u32(c, a1) + 4 * i, load_u32(r, src + 4 * i));
        });
        TARVO_REPLACE(doubles, func_80081E20);
        TARVO_REPLACE(doubles, func_80081768);
        TARVO_REPLACE(doubles, func_800FAC18);
    }
    // A header of kind 31 with the given counts.
    void header(std::uint16_t id, float divisor, std::uint16_t v, std::uint16_t n1, std::uint16_t n2, std::uint16_t mode = 1) {
        // 50, 150 and 148 are the ids under which the tests store the vertex list, the first slot
        // list and the second. The trailing values come back in the composite: 9 at +0x3C, 0x77 at
        // +0x30, 0x4001 at +0x32, and mode at +0x24, as 1 for mode 1 and 0 for mode 7.
        res(31, id, Raw().f32(divisor).f32(0.0f).u16(50).u16(150).u16(148).u16(v).u16(n1).u16(n2).u16(9).u16(0x77).u16(0x4001).u16(mode));
    }
    std::uint32_t code(std::uint32_t k, std::uint32_t s) const { return load_u32(ram, load_u32(ram, k + 0x0C) + 4 * s); }
    std::uint32_t elem(std::uint32_t k, std::uint32_t s) const { return load_u32(ram, load_u32(ram, k + 0x10) + 4 * s); }
};

TEST_F(CompositeTest, ConstructorAllocatesThenInitialises) {
    TARVO_REPLACE(doubles, func_80080CE4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80250000u); });
    TARVO_REPLACE(doubles, func_80080D78);
    call(func_80080DD4, 0x80100000u, 30, 4);
    EXPECT_EQ(load_u32(ram, 0x80100000u), 0x80250000u);
    const auto ce = calls_of("func_80080CE4"), cd = calls_of("func_80080D78");
    ASSERT_EQ(ce.size(), 1u);
    ASSERT_EQ(cd.size(), 1u);
    EXPECT_EQ(ce[0].a[0], 30u);
    EXPECT_EQ(ce[0].a[1], 4u);
    EXPECT_EQ(cd[0].a[0], 0x80250000u);
    EXPECT_EQ(cd[0].a[2], 4u);
}

TEST_F(CompositeTest, SecondCallReturnsTheRegisteredComposite) {
    header(3, 0.0f, 0, 0, 0);
    const std::uint32_t k = call(func_800FACB8, 3);
    EXPECT_EQ(entry(31, 3), k);
    const std::size_t n = loads.size();
    EXPECT_EQ(call(func_800FACB8, 3), k);
    EXPECT_EQ(loads.size(), n) << "nothing is loaded the second time";
    EXPECT_EQ(load_u32(ram, k + 0x24), 1u);
    EXPECT_EQ(load_u16(ram, k + 0x30), 0x77u);
    EXPECT_EQ(load_u16(ram, k + 0x32), 0x4001u);
    EXPECT_EQ(load_u32(ram, k + 0x3C), 9u);
    EXPECT_EQ(f32_at(k + 0x2C), 16384.0f);
    EXPECT_EQ(calls_of("func_80081768").at(0).a[0], k);
}

TEST_F(CompositeTest, VerticesAreDividedByTheHeaderDivisor) {
    struct Case {
        float divisor, expect;
    };
    std::uint16_t id = 10;
    // -0.0 compares equal to 0.0, so it too leaves the coordinates undivided; 32 / 16 gives 2.
    // Each case needs its own id, because a repeated id would return the composite already
    // registered.
    for (const Case& cs : {Case{0.0f, 32.0f}, Case{-0.0f, 32.0f}, Case{16.0f, 2.0f}}) {
        header(id, cs.divisor, 2, 0, 0, 7);
        res(50, 50, Raw().s16(32).s16(-32).s16(0).s16(32).s16(32).s16(32));
        const std::uint32_t k = call(func_800FACB8, id++);
        const std::uint32_t v = load_u32(ram, k);
        EXPECT_EQ(f32_at(v + 0), cs.expect);
        EXPECT_EQ(f32_at(v + 4), -cs.expect);
        EXPECT_EQ(f32_at(v + 20), cs.expect);
        EXPECT_EQ(load_u32(ram, k + 0x24), 0u) << "mode 7 stores 0";
    }
}

TEST_F(CompositeTest, MeshNormalsAndGroups) {
    header(4, 0.0f, 3, 3, 0);
    res(50, 50, Raw().s16(0).s16(0).s16(0).s16(2).s16(0).s16(0).s16(2).s16(2).s16(0));
    // A list entry is four halfwords: element id, kind, group, and one that is 0 here. Kind 149
    // gives code 1, and 77 is a kind the builder does not know.
    res(150, 150, Raw().u16(1).u16(149).u16(5).u16(0).u16(2).u16(149).u16(0).u16(0).u16(3).u16(77).u16(0).u16(0));
    // Mesh 1: one triangle over the three vertices; mesh 2: a degenerate triangle.
    const std::uint32_t tris1 = 0x80180000u, tris2 = 0x80180100u, mesh1 = 0x80181000u, mesh2 = 0x80182000u;
    ram.put_words(tris1, {0, 1, 2});
    ram.put_words(tris2, {1, 1, 1});
    for (std::uint32_t m : {mesh1, mesh2}) {
        store_u16(ram, m + 0x06, 1);
        store_u32(ram, m + 0x0C, m == mesh1 ? tris1 : tris2);
    }
    TARVO_REPLACE(doubles, func_800FA4D4, [&](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == 1 ? mesh1 : mesh2); });
    const std::uint32_t k = call(func_800FACB8, 4);
    EXPECT_EQ(code(k, 0), 1u);
    EXPECT_EQ(elem(k, 0), mesh1);
    EXPECT_EQ(code(k, 2), 0u) << "unknown kind";
    EXPECT_EQ(elem(k, 2), 0u);
    const std::uint32_t n1 = load_u32(ram, mesh1 + 0x14), n2 = load_u32(ram, mesh2 + 0x14);
    ASSERT_NE(n1, 0u);
    // The edges (2, 0, 0) and (2, 2, 0) have the cross product (0, 0, 4), which normalises to (0,
    // 0, 1).
    EXPECT_EQ(f32_at(n1 + 0), 0.0f);
    EXPECT_EQ(f32_at(n1 + 4), 0.0f);
    EXPECT_EQ(f32_at(n1 + 8), 1.0f);
    EXPECT_EQ(f32_at(n2 + 8), 1.0f) << "a zero cross product gives (0, 0, 1)";
    EXPECT_EQ(load_s32(ram, k + 0x40), 6);
    const auto g = calls_of("func_80081E20");
    ASSERT_EQ(g.size(), 1u) << "group 0 makes no call";
    EXPECT_EQ(g[0].a[0], k);
    EXPECT_EQ(g[0].a[1], 0u);
    EXPECT_EQ(g[0].a[2], 5u);
}

TEST_F(CompositeTest, SecondListSlotsFollowTheFirstCount) {
    header(5, 0.0f, 0, 1, 3);
    res(150, 150, Raw().u16(8).u16(26).u16(0).u16(0));
    // Second-list entry i goes to slot n1 + i. With n1 = 1, id 0xFFFF leaves slot 1 empty without
    // a loader call, id 6 fills slot 2 and id 7 fills slot 3.
    res(148, 148, Raw().u16(0xFFFF).u16(25).u32(0).u16(6).u16(25).u32(0).u16(7).u16(24).u32(0));
    const std::uint32_t e25 = 0x80183000u, e24 = 0x80184000u, e26 = 0x80185000u;
    store_u32(ram, e25, 0x80190000u);
    store_u16(ram, e25 + 0x14, 8);
    store_u32(ram, e24, 0x80191000u);
    TARVO_REPLACE(doubles, func_800FA80C, [&](std::uint8_t*, cpu_context* c) { set_ret(c, e26); });
    TARVO_REPLACE(doubles, func_800FA714, [&](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), 6u); set_ret(c, e25); });
    TARVO_REPLACE(doubles, func_800FA608, [&](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), 7u); set_ret(c, e24); });
    const std::uint32_t k = call(func_800FACB8, 5);
    // One (vertices, slots) pair: no vertices, and 1 + 3 slots.
    EXPECT_EQ(made, (std::vector<std::uint32_t>{0, 4})) << "arrays sized for both lists";
    EXPECT_EQ(code(k, 0), 7u);
    EXPECT_EQ(elem(k, 0), e26);
    EXPECT_EQ(code(k, 1), 0u);
    EXPECT_EQ(elem(k, 1), 0u);
    EXPECT_EQ(code(k, 2), 3u);
    EXPECT_EQ(elem(k, 2), e25);
    EXPECT_EQ(code(k, 3), 128u);
    EXPECT_EQ(elem(k, 3), e24);
    // 0x4001 loses 0x4000 and gains 0x0100, giving 0x0101. Bit 14 stays clear because
    // func_800FAC18, whose inner call to func_800FABA0 can set it, is a double here.
    EXPECT_EQ(load_u16(ram, k + 0x32), 0x0101u) << "bit 14 cleared, bit 8 from the kind-25 element";
    const auto m = calls_of("func_800FAC18");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].a[0], k);
    EXPECT_EQ(m[0].a[1], 0x80190000u);
    EXPECT_EQ(m[1].a[1], 0x80191000u);
}

TEST(TextureClass, OnlyClassesTwoToSixAndNineSetTheFlag) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    for (std::uint16_t cls = 0; cls < 16; ++cls) {
        store_u16(ram, 0x80100032u, 0);
        // The class is the low nibble of the high byte. The surrounding bits are ones, as in
        // 0xF2FF for class 2, so a test of the wrong bits would show. The flag halfword is cleared
        // in each round so that a bit set for one class cannot carry over to the next.
        store_u16(ram, 0x80110012u, static_cast<std::uint16_t>((cls << 8) | 0xF0FF));
        call_with_args(func_800FABA0, ram, &ctx, 0x80100000u, 0x80110000u);
        const bool set = (cls >= 2 && cls <= 6) || cls == 9;
        EXPECT_EQ(load_u16(ram, 0x80100032u), set ? 0x4000u : 0u) << "class " << cls;
    }
}

TEST_F(LoadersTest, MaterialTexturesFeedTheClassFlag) {
    TARVO_REPLACE(doubles, func_800FABA0);
    const std::uint32_t mat = 0x80110000u, list = 0x80111000u, arr = 0x80112000u;
    store_u32(ram, mat + 0x20, list);
    store_u32(ram, list, arr);
    store_u16(ram, list + 8, 2);
    ram.put_words(arr, {0x80120000u, 0x80121000u});
    call(func_800FAC18, 0x80100000u, mat);
    auto c = calls_of("func_800FABA0");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].a[0], 0x80100000u);
    EXPECT_EQ(c[1].a[1], 0x80121000u);
    // The list is still in place, yet just the texture at +0x1C is passed on: the single one takes
    // precedence, and the total rises from 2 to 3.
    store_u32(ram, mat + 0x1C, 0x80130000u);
    call(func_800FAC18, 0x80100000u, mat);
    c = calls_of("func_800FABA0");
    ASSERT_EQ(c.size(), 3u) << "a single texture alone";
    EXPECT_EQ(c[2].a[1], 0x80130000u);
    call(func_800FAC18, 0x80100000u, 0);
    EXPECT_EQ(calls_of("func_800FABA0").size(), 3u) << "no material, no read";
}

}  // namespace
