// Kind-40 contents with their node lists, kind-16 records and heap transforms from triples.
#include "loaders_fixture.hpp"

namespace {

using namespace loaders_test;

// Builds raw kind-40 resources and checks the 120-byte record that func_800FC3D8 makes from them.
// The doubles for the nested loaders return a distinct base address plus the id they were given,
// so a pointer in the record shows which loader was called and with which id. Lists with a nonzero
// count need further resources, registered under the ids 10 to 18 that content() writes.
class ContentTest : public LoadersTest {
protected:
    void SetUp() override {
        LoadersTest::SetUp();
        // These two words are the preset lower and upper limits of the record's box; the 2.0 below
        // is the scale that halves the 16-bit coordinates.
        store_f32(ram, 0x800FDD74u, -1000.0f);
        store_f32(ram, 0x800FDD78u, 1000.0f);
        store_f32(ram, 0x800C3D30u, 2.0f);
        TARVO_REPLACE(doubles, func_800FCAA8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x801D0000u + reg_u32(c, a0)); });
        TARVO_REPLACE(doubles, func_800F9FF4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x801E0000u + reg_u32(c, a0)); });
        TARVO_REPLACE(doubles, func_800F9798, [](std::uint8_t*, cpu_context* c) {
            // Id 6 plays a record that could not be made, which list D has to skip.
            set_ret(c, reg_u32(c, a0) == 6 ? 0u : 0x801F0000u + reg_u32(c, a0));
        });
        // Flipping the low byte makes a converted value differ from the raw one: 0x100 becomes
        // 0x1FF.
        TARVO_REPLACE(doubles, func_800A7BE4, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) ^ 0xFFu); });
    }
    // A kind-40 resource with the given list counts (A, B, C, D, E, F) and flag byte.
    void content(std::uint16_t id, std::array<std::uint16_t, 6> n, std::uint8_t flag, std::uint16_t pair = 0xFFFF) {
        res(40, id, Raw().u16(10).u16(11).u16(12).u16(13).u16(14).u16(15).u16(16).u16(17).u16(18).u16(pair)
                        .f32(0.25f).f32(0.5f).u16(3).u8(0x75).u8(0x76)
                        .u16(n[0]).u16(n[1]).u16(n[2]).u16(n[3]).u16(n[4]).u16(n[5])
                        .u8(flag).u8(0x6D).s16(-6).u8(0x6F).u8(0).u16(0));
    }
};

TEST_F(ContentTest, EmptyListsAndScalars) {
    content(1, {0, 0, 0, 0, 0, 0}, 0);
    const std::uint32_t r = call(func_800FC3D8, 1);
    // The record itself is the one block taken from the data area, and its resource the one load.
    EXPECT_EQ(data_sizes, std::vector<std::uint32_t>{120}) << "no list, no array";
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_EQ(load_u8(ram, r + 0x6C), 0u);
    EXPECT_EQ(load_u8(ram, r + 0x6D), 0x6Du);
    EXPECT_EQ(load_u8(ram, r + 0x6F), 0x6Fu);
    EXPECT_EQ(load_u8(ram, r + 0x75), 0x75u);
    EXPECT_EQ(load_u8(ram, r + 0x76), 0x76u);
    // The raw value -6 is stored halved.
    EXPECT_EQ(f32_at(r + 0x60), -3.0f);
    EXPECT_EQ(f32_at(r + 0x64), 0.25f);
    EXPECT_EQ(f32_at(r + 0x68), 0.5f);
    EXPECT_EQ(load_u32(ram, r + 0x70), 0x801E0003u);
    // Without a pair id (0xFFFF) the box keeps its presets, three lower limits followed by three
    // upper ones.
    for (std::uint32_t off : {0x48u, 0x4Cu, 0x50u}) EXPECT_EQ(f32_at(r + off), -1000.0f);
    for (std::uint32_t off : {0x54u, 0x58u, 0x5Cu}) EXPECT_EQ(f32_at(r + off), 1000.0f);
    // A second request for the same id returns the existing record.
    EXPECT_EQ(call(func_800FC3D8, 1), r);
    content(2, {0, 0, 0, 0, 0, 0}, 7);
    // The raw flag byte 7 is stored as 1: zero or nonzero is what counts.
    EXPECT_EQ(load_u8(ram, call(func_800FC3D8, 2) + 0x6C), 1u);
}

TEST_F(ContentTest, AllListsFilled) {
    // The counts are A 2, B 1, C 1, D 4, E 1 and F 2, and resource 30 supplies the box. Lists A, E
    // and F each draw on two parallel resources, one with ids and one with extra data.
    content(1, {2, 1, 1, 4, 1, 2}, 0, 30);
    res(53, 10, Raw().u16(0xFFFF).u16(21));
    // Four bytes per entry of A. The first entry is all zero; the second has a halfword 0x1234
    // and, in its last byte, 0x56, which moves to offset 2 of the 8-byte entry in memory.
    res(97, 11, Raw().u32(0).u16(0x1234).u8(0).u8(0x56));
    res(54, 12, Raw().u16(22));
    res(55, 13, Raw().u16(23));
    res(56, 14, Raw().u16(5).u16(0xFFFF).u16(6).u16(7));
    res(57, 15, Raw().u16(24));
    res(58, 16, Raw().u32(0xABCD0000u));
    res(59, 17, Raw().u16(25).u16(0xFFFF));
    res(60, 18, Raw().u32(0x100u).u32(0x200u));
    res(50, 30, Raw().s16(2).s16(4).s16(6).s16(-2).s16(-4).s16(-6));
    const std::uint32_t r = call(func_800FC3D8, 1);
    const std::uint32_t a = load_u32(ram, r + 0x20);
    EXPECT_EQ(load_u32(ram, r + 0x24), 2u);
    EXPECT_EQ(load_u32(ram, a + 4), 0u) << "empty id leaves its entry zero";
    EXPECT_EQ(load_u16(ram, a + 8), 0x1234u);
    EXPECT_EQ(load_u8(ram, a + 10), 0x56u);
    EXPECT_EQ(load_u32(ram, a + 12), 0x801D0015u);
    EXPECT_EQ(load_u32(ram, load_u32(ram, r + 0x30)), 0x801D0016u);
    EXPECT_EQ(load_u32(ram, r + 0x34), 1u);
    EXPECT_EQ(load_u32(ram, load_u32(ram, r + 0x28)), 0x801D0017u);
    const std::uint32_t d = load_u32(ram, r + 0x0C);
    // List D asks for ids 5, none, 6 and 7. The empty id and the failed 6 leave no gap: the two
    // records made stand side by side and the stored count drops from 4 to 2.
    EXPECT_EQ(load_u32(ram, r + 0x10), 2u) << "packed: records for 5 and 7";
    EXPECT_EQ(load_u32(ram, d), 0x801F0005u);
    EXPECT_EQ(load_u32(ram, d + 4), 0x801F0007u);
    EXPECT_EQ(load_u32(ram, d + 8), 0u);
    const std::uint32_t e = load_u32(ram, r + 0x38);
    EXPECT_EQ(load_u32(ram, e), 0x801D0018u);
    EXPECT_EQ(load_u32(ram, e + 4), 0xABCD0000u);
    const std::uint32_t f = load_u32(ram, r + 0x40);
    // List F is not packed: the count stays 2 and the entry with the empty id keeps its place with
    // both words zero. Its value 0x200 is not converted, which is why func_800A7BE4 is called
    // once.
    EXPECT_EQ(load_u32(ram, r + 0x44), 2u);
    EXPECT_EQ(load_u32(ram, f), 0x801D0019u);
    EXPECT_EQ(load_u32(ram, f + 4), 0x1FFu);
    EXPECT_EQ(load_u32(ram, f + 8), 0u);
    EXPECT_EQ(load_u32(ram, f + 12), 0u);
    const float want[6] = {1, 2, 3, -1, -2, -3};
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(f32_at(r + 0x48 + 4 * i), want[i]);
    EXPECT_EQ(calls_of("func_800A7BE4").size(), 1u);
}

TEST_F(ContentTest, EmptyIdInListsBAndCStops) {
    TARVO_REPLACE(doubles, func_800034F0);
    // The exception ends the load halfway, so blocks it had taken are not given back and the
    // fixture's check at the end has to be switched off.
    check_heap_empty = false;
    content(1, {0, 1, 0, 0, 0, 0}, 0);
    res(54, 12, Raw().u16(0xFFFF));
    EXPECT_THROW(call(func_800FC3D8, 1), Fatal);
    content(2, {0, 0, 1, 0, 0, 0}, 0);
    res(55, 13, Raw().u16(0xFFFF));
    EXPECT_THROW(call(func_800FC3D8, 2), Fatal);
    const auto r = calls_of("func_800034F0");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].a[0], 0x800FDD7Cu);
    EXPECT_EQ(r[0].a[1], 0x800FDD9Cu);
    // The third argument differs between the two lists, 708 for B and 887 for C, so it proves that
    // each load stopped in its own list.
    EXPECT_EQ(r[0].a[2], 708u);
    EXPECT_EQ(r[1].a[2], 887u);
}

TEST_F(LoadersTest, KindSixteenFields) {
    // Stands in for the allocation: it takes a 132-byte block and stores its address in the word
    // passed in a0.
    TARVO_REPLACE(doubles, func_80087258, [this](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), 1u);
        store_u32(r, reg_u32(c, a0), data_block(132));
    });
    // Both functions get a short name, under which their calls are looked up at the end.
    for (auto* fn : {&func_800872B4, &func_800872FC}) doubles.replace(reinterpret_cast<const void*>(fn), fn == &func_800872B4 ? "xyzw20" : "xyzw10");
    TARVO_REPLACE(doubles, func_800872A0, [](std::uint8_t* r, cpu_context* c) { store_u8(r, reg_u32(c, a0), static_cast<std::uint8_t>(reg_u32(c, a1))); });
    TARVO_REPLACE(doubles, func_80087494);
    TARVO_REPLACE(doubles, func_800F9CAC, [](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), 9u); set_ret(c, 0x80300000u); });
    TARVO_REPLACE(doubles, func_80087344);
    struct Case {
        std::uint16_t bits, triple;
        std::uint8_t byte0, byte2;
    };
    std::uint16_t id = 1;
    // The top bit of the bits word becomes byte 0 and its low bits byte 2: 0x8003 gives 1 and 3,
    // and 6 is kept as it is, while 7 and 15 are turned into 0.
    for (const Case& cs : {Case{0x8003, 9, 1, 3}, Case{0x0000, 0xFFFF, 0, 0}, Case{0x0007, 0xFFFF, 0, 0}, Case{0x000F, 0xFFFF, 0, 0},
                           Case{0x0006, 0xFFFF, 0, 6}}) {
        Raw raw;
        raw.u32(0x11).u32(0x22).u32(0x33).u32(0);
        for (int i = 0; i < 9; ++i) raw.u32(0);
        for (int i = 0; i < 12; ++i) raw.f32(static_cast<float>(i + 1));
        raw.u16(cs.triple).u16(cs.bits);
        res(16, id, raw);
        // This transform comes from a double and not from the fixture's heap, so it is entered by
        // hand for the case that uses a triple.
        if (cs.triple != 0xFFFF) heap.push_back(0x80300000u);  // the double's transform block
        const std::uint32_t r = call(func_800F9798, id++);
        EXPECT_EQ(load_u8(ram, r), cs.byte0) << std::hex << cs.bits;
        EXPECT_EQ(load_u8(ram, r + 2), cs.byte2) << std::hex << cs.bits;
        // The first two words change places on the way into the record, and the third goes twice
        // to func_80087494.
        EXPECT_EQ(load_u32(ram, r + 0x24), 0x11u);
        EXPECT_EQ(load_u32(ram, r + 0x20), 0x22u);
        // The twelve floats 1 to 12 are stored negated, and the second and third groups of three
        // swap: 4 lands at 0x44 and 7 at 0x38.
        EXPECT_EQ(f32_at(r + 0x2C), -1.0f);
        EXPECT_EQ(f32_at(r + 0x44), -4.0f);
        EXPECT_EQ(f32_at(r + 0x38), -7.0f);
        EXPECT_EQ(f32_at(r + 0x58), -12.0f);
    }
    const auto p = calls_of("func_80087494").at(0);
    EXPECT_EQ(p.a[1], 0x33u);
    EXPECT_EQ(p.a[2], 0x33u);
    const auto c = calls_of("xyzw20").at(0);
    // The two source vectors lie 16 bytes apart in the resource.
    EXPECT_EQ(c.a[1] - calls_of("xyzw10").at(0).a[1], 0x10u);
    // One call in five cases: the transform is applied where a triple id is present and left out
    // for 0xFFFF.
    const auto m = calls_of("func_80087344");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].a[1], 0x80300000u);
}

TEST_F(LoadersTest, HeapTransformFromATriple) {
    store_u32(ram, 0x80021F84u, 0x80161000u);
    // Entry 0 of the triple table: three big-endian halfwords, 4 and twice the empty id 0xFFFF.
    ram.put_bytes(0x80161000u, {0, 4, 0xFF, 0xFF, 0xFF, 0xFF});
    TARVO_REPLACE(doubles, func_8007A938);
    TARVO_REPLACE(doubles, func_800F9ADC);
    TARVO_REPLACE(doubles, func_8007C6D4);
    const std::uint32_t t = call(func_800F9CAC, 0);
    EXPECT_EQ(loads.back().size, 88u);
    // The order matters: the block is allocated, initialised, filled from id 4 and finished last.
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80002424", "func_8007A938", "func_800F9ADC", "func_8007C6D4"}));
    EXPECT_EQ(calls_of("func_8007A938").at(0).a[0], t);
    EXPECT_EQ(calls_of("func_800F9ADC").at(0).a[0], 4u);
    EXPECT_EQ(calls_of("func_8007C6D4").at(0).a[0], t);
    // The transform now belongs to the caller, so the test takes it off the heap list itself.
    heap.pop_back();
    TARVO_REPLACE(doubles, func_80002424, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    // When the allocation returns 0 the function passes the 0 on, and the initialiser's count
    // stays at 1 from the first call.
    EXPECT_EQ(call(func_800F9CAC, 0), 0u);
    EXPECT_EQ(doubles.count("func_8007A938"), 1u);
}

TEST_F(LoadersTest, KindFortyRecordPresets) {
    store_f32(ram, 0x800FDD74u, 3.0f);
    store_f32(ram, 0x800FDD78u, 4.0f);
    const std::uint32_t r = call(func_800FC314);
    EXPECT_EQ(data_sizes, std::vector<std::uint32_t>{120});
    // Offsets 0x50 and 0x54 are neighbours on either side of the change from lower to upper
    // limits.
    EXPECT_EQ(f32_at(r + 0x50), 3.0f);
    EXPECT_EQ(f32_at(r + 0x54), 4.0f);
    EXPECT_EQ(call(func_800FC300, r), 1u);
    EXPECT_EQ(load_u8(ram, r + 0x6C), 1u);
    call(func_800FC30C, r);
    EXPECT_EQ(load_u8(ram, r + 0x6C), 0u);
    // Three 8-byte entries make 24 bytes. The block starts at + 128 because the 120 bytes before
    // it are rounded up, and the next one 32 further for the same reason; that one has three
    // 4-byte entries.
    EXPECT_EQ(call(func_800FC2B0, 3), 0x80200000u + 128);
    EXPECT_EQ(data_sizes.back(), 24u);
    EXPECT_EQ(call(func_800FC28C, 3), 0x80200000u + 128 + 32);
    EXPECT_EQ(data_sizes.back(), 12u);
    call(func_800FC27C, 0x80100000u, 0xABCD);
    call(func_800FC284, 0x80100000u, 0xEF);
    call(func_800FC22C, 0x80100000u, 0x12345678u);
    // The three setters fill one 8-byte entry: a halfword at 0, a byte at 2 and a word at 4. Byte
    // 3 is left alone and reads 0.
    EXPECT_EQ(load_u32(ram, 0x80100000u), 0xABCDEF00u);
    EXPECT_EQ(load_u32(ram, 0x80100004u), 0x12345678u);
}

}  // namespace
