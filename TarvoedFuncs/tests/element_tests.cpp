// The element loaders of a composite: meshes, triangle arrays and element kinds 22 to 37.
#include "loaders_fixture.hpp"

namespace {

using namespace loaders_test;

// Feeds raw resources of one kind and id to the element loaders and checks the console-layout
// records they build. Nested loaders are mostly replaced by doubles that return a base address
// plus the id they were given, so a word in a record shows both which loader was called and with
// what. An id of 0xFFFF stands for no resource. Several tests also count loads, because a loader
// that keeps its result must not read the same resource twice.
class ElementTest : public LoadersTest {
protected:
    std::uint32_t next_holder = 0x80260000u;
    void SetUp() override {
        LoadersTest::SetUp();
        // Materials and kind-32 holders answer recognisable addresses.
        TARVO_REPLACE(doubles, func_800F9FF4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80270000u + reg_u32(c, a0)); });
        TARVO_REPLACE(doubles, func_80094BE0, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t h = next_holder;
            // Each holder is four words, so stepping by 16 bytes keeps successive holders apart.
            next_holder += 16;
            // The last two words start as all ones, so a test can tell a field the loader left
            // alone from one it set to zero.
            ram.put_words(h, {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu});
            (void)r;
            set_ret(c, h);
        });
    }
};

TEST_F(ElementTest, KindTwentyFiveIsBuiltOnce) {
    // The loader divides both floats by this constant from console memory: 10 / 4 = 2.5 and -2 / 4
    // = -0.5.
    store_f64(ram, 0x800FDB70u, 4.0);
    res(25, 9, Raw().f32(10.0f).f32(-2.0f).u16(3).u16(0x1234).u16(2));
    const std::uint32_t r = call(func_800FA714, 9);
    // The second request returns the same address with no further load, so callers share one
    // record.
    EXPECT_EQ(call(func_800FA714, 9), r);
    EXPECT_EQ(loads_of(25), 1u);
    EXPECT_EQ(load_u32(ram, r), 0x80270003u);
    EXPECT_EQ(f32_at(r + 4), 2.5f);
    EXPECT_EQ(f32_at(r + 8), -0.5f);
    EXPECT_EQ(load_u32(ram, r + 0x10), 0x1234u);
    EXPECT_EQ(load_u16(ram, r + 0x14), 8u);
    struct Case {
        std::uint16_t mode, flag;
    };
    std::uint16_t id = 20;
    // Mode 2 gave flag 8 above; here 1 gives 1, while 0 and 3 give 0. Every case takes a new id,
    // as a repeated one would return the record already built.
    for (const Case& cs : {Case{1, 1}, Case{0, 0}, Case{3, 0}}) {
        res(25, id, Raw().f32(0).f32(0).u16(0xFFFF).u16(0).u16(cs.mode));
        const std::uint32_t x = call(func_800FA714, id++);
        EXPECT_EQ(load_u16(ram, x + 0x14), cs.flag) << "mode " << cs.mode;
        EXPECT_EQ(load_u32(ram, x), 0u) << "no material";
    }
}

TEST_F(ElementTest, KindTwentyFourDataFields) {
    struct Case {
        std::uint16_t id23, size23, id22, size22;
        std::uint32_t w4, w8, wc;
    };
    // The doubles pack id and size into the address: id 6 with size 48 (0x30) gives 0x80280630.
    TARVO_REPLACE(doubles, func_800FA3A4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80280000u + reg_u32(c, a1) * 0x100 + reg_u32(c, a0)); });
    TARVO_REPLACE(doubles, func_800FA43C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80290000u + reg_u32(c, a1) * 0x100 + reg_u32(c, a0)); });
    // The kind-22 pointer needs both an id and a size. A kind-23 id with size 0 gets a fixed
    // address instead of a load, and a missing id gives 0. The last word is the kind-22 size
    // divided by 16, so 48 gives 3, and it is filled in even when that id is missing.
    const Case cases[] = {
        {5, 0, 6, 48, 0x80280630u, 0x800FD0A0u, 3},
        {0xFFFF, 0, 6, 0, 0, 0, 0},
        {5, 0x20, 0xFFFF, 0x40, 0, 0x80290520u, 4},
    };
    std::uint16_t id = 1;
    for (const Case& cs : cases) {
        res(24, id, Raw().u16(7).u16(cs.id23).u16(cs.id22).u16(cs.size23).u16(cs.size22));
        const std::uint32_t r = call(func_800FA608, id++);
        EXPECT_EQ(load_u32(ram, r), 0x80270007u);
        EXPECT_EQ(load_u32(ram, r + 4), cs.w4);
        EXPECT_EQ(load_u32(ram, r + 8), cs.w8);
        EXPECT_EQ(load_u32(ram, r + 12), cs.wc);
    }
}

TEST_F(ElementTest, KindTwentyTwoCopiesItsRawData) {
    // Stands in for the byte copy with destination, source and length, so the record holds real
    // data to compare.
    TARVO_REPLACE(doubles, func_8000C12C, [](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) store_u8(r, reg_u32(c, a0) + i, load_u8(r, reg_u32(c, a1) + i));
    });
    res(22, 4, Raw().u32(0x11223344u).u32(0x55667788u));
    const std::uint32_t r = call(func_800FA3A4, 8, 4);
    EXPECT_EQ(load_u32(ram, r + 4), 0x55667788u);
    EXPECT_EQ(data_sizes, std::vector<std::uint32_t>{8});
    // The same size and id under kind 23 must give a different address; a lookup that ignored the
    // kind would return the kind-22 record.
    EXPECT_EQ(call(func_800FA43C, 8, 4), 0x80200000u + 16) << "kind 23 is its own pair";
}

TEST_F(ElementTest, KindThirtyThreeExchangesItsHalves) {
    res(33, 2, Raw().u16(1).u16(2));
    const std::uint32_t r = call(func_800FB4A0, 2);
    EXPECT_EQ(load_u16(ram, r), 2u);
    EXPECT_EQ(load_u16(ram, r + 2), 1u);
}

// The raw ids 4, 5, 6, 7 do not land in order: the last one is stored as a plain number in the
// third word, and the third goes through the kind-33 loader into the fourth word.
TEST_F(ElementTest, KindThirtyTwoFillsItsHolder) {
    TARVO_REPLACE(doubles, func_800FBA90, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x802A0000u + reg_u32(c, a0)); });
    TARVO_REPLACE(doubles, func_800FB4A0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x802B0000u + reg_u32(c, a0)); });
    res(32, 1, Raw().u16(4).u16(5).u16(6).u16(7));
    res(32, 2, Raw().u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF));
    const std::uint32_t r = call(func_800FB3A8, 1);
    EXPECT_EQ(load_u32(ram, r + 0), 0x80270004u);
    EXPECT_EQ(load_u32(ram, r + 4), 0x802A0005u);
    EXPECT_EQ(load_u32(ram, r + 8), 7u);
    EXPECT_EQ(load_u32(ram, r + 12), 0x802B0006u);
    const std::uint32_t e = call(func_800FB3A8, 2);
    EXPECT_EQ(load_u32(ram, e + 8), 0xFFFFFFFFu) << "empty ids keep the presets";
    EXPECT_EQ(load_u32(ram, e + 12), 0xFFFFFFFFu);
}

TEST_F(ElementTest, KindThirtySevenCopiesTwoWords) {
    // This double returns its argument unchanged, so the words can be compared with the raw input
    // directly.
    TARVO_REPLACE(doubles, func_800BF510, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0)); });
    res(37, 3, Raw().u32(0xAABBCCDDu).u32(0x01020304u));
    const std::uint32_t r = call(func_800FBA90, 3);
    EXPECT_EQ(data_sizes, std::vector<std::uint32_t>{8});
    EXPECT_EQ(load_u32(ram, r), 0xAABBCCDDu);
    EXPECT_EQ(load_u32(ram, r + 4), 0x01020304u);
}

TEST_F(ElementTest, EntryListsOfKindsTwentySixAndTwentySeven) {
    TARVO_REPLACE(doubles, func_800FB3A8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x802C0000u + reg_u32(c, a0)); });
    res(26, 1, Raw().u16(40).u16(2));
    // A raw entry of 8 bytes grows to 12 in memory, because its two halfwords become a holder
    // address and a full word. The second entry therefore starts at offset 12.
    res(85, 40, Raw().u32(0x12345678u).u16(3).u16(9).u32(0x9ABCDEF0u).u16(4).u16(10));
    const std::uint32_t r = call(func_800FA80C, 1);
    ASSERT_EQ(load_u32(ram, r + 4), 2u);
    const std::uint32_t a = load_u32(ram, r);
    EXPECT_EQ(load_u32(ram, a + 12), 0x9ABCDEF0u);
    EXPECT_EQ(load_u32(ram, a + 16), 0x802C0004u);
    EXPECT_EQ(load_u32(ram, a + 20), 10u);
    res(27, 1, Raw().u16(41).u16(1));
    // The first halfword, 5, is the holder id and moves to the end of the entry, after 6 and 7.
    res(84, 41, Raw().u16(5).u16(6).u16(7));
    const std::uint32_t q = load_u32(ram, call(func_800FA950, 1));
    EXPECT_EQ(load_u32(ram, q + 0), 6u);
    EXPECT_EQ(load_u32(ram, q + 4), 7u);
    EXPECT_EQ(load_u32(ram, q + 8), 0x802C0005u);
    res(27, 2, Raw().u16(42).u16(0));
    EXPECT_EQ(load_u32(ram, call(func_800FA950, 2)), 0u) << "no entries, no array";
    // Still one load of kind 84, from the first list: with a count of 0 the entry resource is not
    // read.
    EXPECT_EQ(loads_of(84), 1u);
}

TEST_F(ElementTest, KindTwentyEightWordsAndRecord) {
    TARVO_REPLACE(doubles, func_800FB3A8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x802C0000u + reg_u32(c, a0)); });
    res(28, 1, Raw().u32(0xCAFEF00Du).u16(50).u16(3).u16(2));
    res(87, 50, Raw().u16(0x8001).u16(2));
    const std::uint32_t r = call(func_800FAA7C, 1);
    EXPECT_EQ(load_u32(ram, r), 0xCAFEF00Du);
    EXPECT_EQ(load_u32(ram, r + 8), 0x802C0003u);
    EXPECT_EQ(load_u32(ram, r + 12), 2u);
    // The halfword 0x8001 is widened without sign, so the upper half of the word stays zero.
    EXPECT_EQ(load_u32(ram, load_u32(ram, r + 4)), 0x8001u);
    // Resource 50 exists, but the count of 0 leaves the array pointer at 0, and the missing holder
    // id does the same for its field.
    res(28, 2, Raw().u32(0).u16(50).u16(0xFFFF).u16(0));
    const std::uint32_t e = call(func_800FAA7C, 2);
    EXPECT_EQ(load_u32(ram, e + 8), 0u);
    EXPECT_EQ(load_u32(ram, e + 4), 0u);
}

TEST_F(ElementTest, TrianglesAreWidenedAndShared) {
    res(42, 6, Raw().u16(1).u16(2).u16(3).u16(0xFFFE).u16(5).u16(6));
    const std::uint32_t mesh = 0x80150000u, other = 0x80150100u;
    // The loader takes the triangle count from the mesh, so this word must be set before the call.
    // Two triangles mean six indices.
    store_u32(ram, mesh + 4, 2);
    store_u32(ram, other + 4, 2);
    call(func_800FA29C, mesh, 6);
    const std::uint32_t t = load_u32(ram, mesh + 0x0C);
    EXPECT_EQ(load_u32(ram, t + 4), 2u);
    EXPECT_EQ(load_u32(ram, t + 12), 0xFFFEu);
    EXPECT_EQ(load_u32(ram, t + 20), 6u);
    call(func_800FA29C, other, 6);
    // Both meshes point to one index array, so a change made through one of them would show in the
    // other.
    EXPECT_EQ(load_u32(ram, other + 0x0C), t);
    EXPECT_EQ(loads_of(42), 1u);
}

TEST_F(ElementTest, MeshShadingSources) {
    TARVO_REPLACE(doubles, func_800FB3A8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x802C0000u + reg_u32(c, a0)); });
    TARVO_REPLACE(doubles, func_800FCAA8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x802D0000u + reg_u32(c, a0)); });
    TARVO_REPLACE(doubles, func_800FA29C);
    // The double stores its second argument in the holder's first word, which lets the material be
    // read back through the holder.
    TARVO_REPLACE(doubles, func_80094C34, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a0), reg_u32(c, a1)); });
    res(149, 1, Raw().u16(3).u16(42).u16(9).u16(4).u16(0).u16(32));
    const std::uint32_t m = call(func_800FA4D4, 1);
    EXPECT_EQ(load_u32(ram, m), 0x802D0009u) << "the node tree replaces the selector-32 record";
    EXPECT_EQ(load_u32(ram, m + 4), 4u);
    const auto tri = calls_of("func_800FA29C");
    ASSERT_EQ(tri.size(), 1u);
    EXPECT_EQ(tri[0].a[0], m);
    EXPECT_EQ(tri[0].a[1], 42u);
    EXPECT_NE(call(func_800FA4D4, 1), m) << "a mesh is made anew";
    res(149, 2, Raw().u16(3).u16(42).u16(0xFFFF).u16(0).u16(0).u16(34));
    const std::uint32_t h = call(func_800FA4D4, 2);
    EXPECT_EQ(calls_of("func_800FA29C").size(), 2u) << "no triangles for a count of 0";
    // Two loads are needed: the mesh points to a holder, and the holder's first word is the
    // material.
    EXPECT_EQ(load_u32(ram, load_u32(ram, h)), 0x80270003u) << "holder with the material";
    res(149, 3, Raw().u16(3).u16(0xFFFF).u16(0xFFFF).u16(0).u16(0).u16(33));
    // The next call leaves by an exception instead of returning, so the heap is not expected to
    // end up empty.
    check_heap_empty = false;
    EXPECT_THROW(call(func_800FA4D4, 3), Parked);
}

// Uses the base fixture because ElementTest replaces func_80094BE0, and here the real function has
// to run. With the word at 0x800C4420 set to 0 it returns 0.
TEST_F(LoadersTest, HolderConstructorRunsThroughItsPointer) {
    store_u32(ram, 0x800C4420u, 0);
    EXPECT_EQ(call(func_80094BE0), 0u);
}

}  // namespace
