// Object resource loaders: kinds 70, 74, 71, the kind-15 composite sets and small records.
#include "loaders_fixture.hpp"

namespace {

using namespace loaders_test;

class ObjectResTest : public LoadersTest {
protected:
    // The base setup runs first and the allocator is then replaced, so that loaders asking
    // func_8002E598 for memory receive a fixture block of the requested size.
    void SetUp() override {
        LoadersTest::SetUp();
        TARVO_REPLACE(doubles, func_8002E598, [this](std::uint8_t*, cpu_context* c) { set_ret(c, data_block(reg_u32(c, a0))); });
    }
};

TEST_F(ObjectResTest, KindSeventyTransformAndFlag) {
    store_u32(ram, 0x80021F70u, 0x80160000u);
    // The word at 0x80021F70 points to a table of 12-byte vectors. The resource's second halfword
    // is 2, so the loader should pass entry 2, whose third component is this 6.5.
    store_f32(ram, 0x80160000u + 12 * 2 + 8, 6.5f);
    TARVO_REPLACE(doubles, func_80033EB4, [this](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t o = data_block(8);
        store_u32(r, o, 0x80165000u);
        // The flag byte is seeded with 0xEE so that a written 0 is visible. Third halfwords 3 and
        // 2 give 1 and 0.
        store_u8(r, o + 4, 0xEE);
        set_ret(c, o);
    });
    TARVO_REPLACE(doubles, func_8007A938);
    TARVO_REPLACE(doubles, func_800F9ADC);
    TARVO_REPLACE(doubles, func_8007C6D4);
    TARVO_REPLACE(doubles, func_8007D0B8, [](std::uint8_t* r, cpu_context* c) { EXPECT_EQ(load_f32(r, reg_u32(c, a1) + 8), 6.5f); });
    res(70, 1, Raw().u16(4).u16(2).u16(3));
    const std::uint32_t o = call(func_800F9270, 1);
    EXPECT_EQ(load_u8(ram, o + 4), 1u);
    EXPECT_EQ(calls_of("func_8007A938").at(0).a[0], 0x80165000u);
    const auto t = calls_of("func_800F9ADC").at(0), m = calls_of("func_8007C6D4").at(0);
    EXPECT_EQ(t.a[0], 4u);
    EXPECT_EQ(m.a[0], 0x80165000u);
    // The transform step reads what func_800F9ADC wrote through its third argument, so both calls
    // must get the same address. The two output buffers lie 16 bytes apart.
    EXPECT_EQ(m.a[2], t.a[2]);
    EXPECT_EQ(t.a[2] - t.a[1], 16u);
    EXPECT_EQ(calls_of("func_8007D0B8").at(0).a[0], 0x80165000u);
    res(70, 2, Raw().u16(0xFFFF).u16(0xFFFF).u16(2));
    EXPECT_EQ(load_u8(ram, call(func_800F9270, 2) + 4), 0u);
    // A first halfword of 0xFFFF means no transform, so the count stays at the one call made for
    // the first resource.
    EXPECT_EQ(calls_of("func_8007C6D4").size(), 1u);
}

TEST_F(ObjectResTest, KindSeventyFourWordsOrItsOwnFill) {
    TARVO_REPLACE(doubles, func_8003332C, [this](std::uint8_t*, cpu_context* c) { set_ret(c, data_block(8)); });
    TARVO_REPLACE(doubles, func_800AEAB0);
    res(74, 1, Raw().u32(5).u32(6));
    // A zero second word selects the other path: the first word, 5, is not copied and
    // func_800AEAB0 gets the new object to fill. With 6 there, the words are copied and that
    // function is not called.
    res(74, 2, Raw().u32(5).u32(0));
    const std::uint32_t a = call(func_800F9370, 1);
    EXPECT_EQ(load_u32(ram, a + 4), 6u);
    EXPECT_EQ(doubles.count("func_800AEAB0"), 0u);
    const std::uint32_t b = call(func_800F9370, 2);
    EXPECT_EQ(load_u32(ram, b), 0u);
    EXPECT_EQ(calls_of("func_800AEAB0").at(0).a[0], b);
}

TEST_F(ObjectResTest, KindSeventyOneFlags) {
    TARVO_REPLACE(doubles, func_800358FC, [this](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t o = data_block(48);
        // Both fields start at 9, a value no flag produces here, so 9 in the table means the
        // loader left the field alone.
        store_u32(r, o + 0x0C, 9);
        store_u32(r, o + 0x10, 9);
        set_ret(c, o);
    });
    TARVO_REPLACE(doubles, func_800F67F0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80166000u + reg_u32(c, a0)); });
    struct Case {
        std::uint16_t flags;
        std::uint32_t c, t;
    };
    const Case cases[] = {{0x0006, 0, 5}, {0x0080, 9, 3}, {0x0000, 9, 9}, {0x0019, 5, 0}, {0x0030, 9, 1}};
    std::uint16_t id = 1;
    for (const Case& cs : cases) {
        // Each trailing byte has the value of the offset where it must land, which lets one loop
        // check them all. The two leading words land in swapped order, the first at +0x20 and the
        // second at +0x18.
        res(71, id, Raw().u32(0xA0A0A0A0u).u32(0xB0B0B0B0u).u16(id == 1 ? 7 : 0xFFFF).u8(0).u8(0x1D).u8(0).u8(0x1E).u8(0).u8(0x1F)
                        .u16(cs.flags).u16(0).u8(0x24).u8(0x26).u8(0x27).u8(0x2F));
        store_u32(ram, 0x80100000u, 0);
        const std::uint32_t o = call(func_800F93F0, id++, 0x12345678u, 0, 0x80100000u);
        EXPECT_EQ(load_u32(ram, o + 0x0C), cs.c) << std::hex << cs.flags;
        EXPECT_EQ(load_u32(ram, o + 0x10), cs.t) << std::hex << cs.flags;
        EXPECT_EQ(load_u32(ram, o + 0x20), 0xA0A0A0A0u);
        EXPECT_EQ(load_u32(ram, o + 0x18), 0xB0B0B0B0u);
        for (std::uint32_t off : {0x1Du, 0x1Eu, 0x1Fu, 0x24u, 0x26u, 0x27u, 0x2Fu}) EXPECT_EQ(load_u8(ram, o + off), off);
        // The call above already advanced id, so 2 means the first case, the only one with a
        // reference (7) instead of 0xFFFF. Only then is the output word written; in the others it
        // stays 0.
        if (id == 2) {
            EXPECT_EQ(load_u32(ram, 0x80100000u), 0x80166007u);
            // Only the low 16 bits of the argument 0x12345678 are kept.
            EXPECT_EQ(load_u32(ram, o + 4), 0x5678u);
            EXPECT_EQ(load_u32(ram, o), 7u);
        } else {
            EXPECT_EQ(load_u32(ram, 0x80100000u), 0u);
        }
    }
}

TEST_F(ObjectResTest, KindFifteenSetOfComposites) {
    TARVO_REPLACE(doubles, func_8002D20C, [this](std::uint8_t*, cpu_context* c) { set_ret(c, data_block(12)); });
    TARVO_REPLACE(doubles, func_800FACB8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80167000u + reg_u32(c, a0)); });
    TARVO_REPLACE(doubles, func_80063B14);
    // The first halfword names the kind-83 resource that lists the members; the second is stored
    // in the set at +8.
    res(15, 1, Raw().u16(30).u16(2));
    res(83, 30, Raw().u16(3).u16(0xFFFF));
    const std::uint32_t s = call(func_800F9570, 1);
    EXPECT_EQ(load_u32(ram, s + 4), 2u);
    EXPECT_EQ(load_u16(ram, s + 8), 2u);
    const std::uint32_t a = load_u32(ram, s);
    EXPECT_EQ(load_u32(ram, a), 0x80167003u);
    // The 0xFFFF member keeps its slot as 0, so positions in the array still match the resource,
    // and func_80063B14 runs just for the member that exists.
    EXPECT_EQ(load_u32(ram, a + 4), 0u);
    const auto m = calls_of("func_80063B14");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].a[0], 0x80167003u);
    EXPECT_EQ(m[0].a[1], 5u);
    EXPECT_EQ(m[0].a[2], 10u);
    EXPECT_EQ(m[0].a[3], 3u);
    // Loading the same id again must return the same set and not build a second one.
    EXPECT_EQ(call(func_800F9570, 1), s);
    // With no member list the array pointer is 0, but the second halfword is still stored.
    res(15, 2, Raw().u16(0xFFFF).u16(4));
    const std::uint32_t e = call(func_800F9570, 2);
    EXPECT_EQ(load_u16(ram, e + 8), 4u);
    EXPECT_EQ(load_u32(ram, e), 0u);
}

TEST_F(ObjectResTest, SmallRecordsAndCopies) {
    const std::uint32_t r = call(func_800F971C, 0x80100000u);
    EXPECT_EQ(load_u32(ram, 0x80100000u), r);
    EXPECT_EQ(data_sizes, std::vector<std::uint32_t>{16});
    ram.put_words(0x80110000u, {1, 2, 3});
    // Three words are copied and the third argument becomes the fourth word. The later call with
    // destination 0 has to return without writing.
    call(func_800F9760, 0x80120000u, 0x80110000u, 9);
    EXPECT_EQ(load_u32(ram, 0x80120008u), 3u);
    EXPECT_EQ(load_u32(ram, 0x8012000Cu), 9u);
    call(func_800F9760, 0, 0x80110000u, 9);
    EXPECT_EQ(call(func_800F9790), 1u);
    store_u32(ram, 0x80021F70u, 0x80110000u);
    // Index 0 of the vector table is copied into a new block, which must be the newest one on the
    // fixture's heap list.
    const std::uint32_t v = call(func_800F9A68, 0);
    EXPECT_EQ(load_u32(ram, v + 4), 2u);
    ASSERT_EQ(heap.back(), v);
    heap.pop_back();
    TARVO_REPLACE(doubles, func_80033754, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80168000u); });
    EXPECT_EQ(call(func_800F9550), 0x80168000u);
}

}  // namespace
