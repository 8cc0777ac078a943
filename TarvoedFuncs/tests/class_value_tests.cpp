// Classes, instances and typed slots; value lists and their element handlers.
#include "builders_fixture.hpp"

namespace {
using namespace builders_test;

class TypedValueTest : public BuildersTest {};

TEST_F(TypedValueTest, NoneIdsStoreZeroAndListCodesShapeTheirElements) {
    const std::uint32_t d = 0x80100000u;
    // Id 0xFFFF means none for these four codes: the old word must be overwritten with zero and no
    // load attempted.
    for (std::uint32_t code : {8u, 12u, 13u, 17u}) {
        store_u32(ram, d, 0xDEADBEEFu);
        call(func_800F4300, d, code, 0xFFFF);
        EXPECT_EQ(load_u32(ram, d), 0u) << code;
    }
    EXPECT_TRUE(loads.empty());
    // The sevens show how far a list is cleared: three elements reach up to d + 19, and the word
    // at d + 20 has to survive.
    for (std::uint32_t i = 0; i < 5; ++i) store_u32(ram, d + 8 + 4 * i, 7);
    // Codes 23, 22 and 19 lay out a list: a type word (14, 8 and 11), a count byte at + 4 and
    // elements from + 8. Code 23 fills 4-byte elements with all ones; code 19 zeroes 12-byte ones,
    // so 2 of them cover 24 bytes.
    call(func_800F4300, d, 23, 3);
    EXPECT_EQ(load_u32(ram, d), 14u);
    EXPECT_EQ(load_u8(ram, d + 4), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load_u32(ram, d + 8 + 4 * i), 0xFFFFFFFFu);
    EXPECT_EQ(load_u32(ram, d + 20), 7u);
    call(func_800F4300, d, 22, 0);
    EXPECT_EQ(load_u32(ram, d), 8u);
    EXPECT_EQ(load_u8(ram, d + 4), 0u);
    EXPECT_EQ(load_u32(ram, d + 8), 0xFFFFFFFFu) << "no elements cleared";
    call(func_800F4300, d, 19, 2);
    EXPECT_EQ(load_u32(ram, d), 11u);
    for (std::uint32_t i = 0; i < 24; i += 4) EXPECT_EQ(load_u32(ram, d + 8 + i), 0u);
    // Code 14 sign-extends the halfword to a word. Code 10 keeps the low byte and stores it after
    // a zero byte, so 0x1234 leaves 0x00 0x34.
    call(func_800F4300, d, 14, 0xFFFE);
    EXPECT_EQ(load_u32(ram, d), 0xFFFFFFFEu);
    call(func_800F4300, d, 10, 0x1234);
    EXPECT_EQ(load_u8(ram, d), 0u);
    EXPECT_EQ(load_u8(ram, d + 1), 0x34u);
    defs[{104, 9}] = be32({0x11223344u});
    call(func_800F4300, d, 16, 9);
    EXPECT_EQ(load_u32(ram, d), 0x11223344u);
}

TEST_F(TypedValueTest, NodeNotBuiltYetIsLinkedForLater) {
    TARVO_REPLACE(doubles, func_800F69E0, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), 0u) << "a lookup only";
        set_ret(c, 0);
    });
    call(func_800F4300, 0x80100000u, 13, 21);
    EXPECT_EQ(links, (std::vector<Link>{{0x80100000u, 5, 21}}));
    store_u32(ram, 0x800FDDF0u, 0xCAFE0000u | 6);
    // Bit 0x8000 in the code takes the value from the word at 0x800FDDF0 in place of the argument,
    // which is 0 here.
    call(func_800F4300, 0x80100010u, 0x8007, 0);
    EXPECT_EQ(load_u32(ram, 0x80100010u), 0xCAFE0006u);
}

class ClassTest : public BuildersTest {
protected:
    std::vector<std::vector<std::uint32_t>> typed;
    void SetUp() override {
        BuildersTest::SetUp();
        TARVO_REPLACE(doubles, func_800F4300, [this](std::uint8_t*, cpu_context* c) {
            typed.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2)});
        });
    }
    // An instance whose storage record reaches a class storage record with a slot table.
    std::uint32_t instance_with_storage(std::uint32_t own, std::uint32_t defaults, std::uint32_t table) {
        const std::uint32_t inst = zeroed(20), cls = zeroed(16), storage = zeroed(12), inst_storage = zeroed(12);
        store_u32(ram, inst + 0, cls);
        store_u32(ram, cls + 8, storage);
        store_u32(ram, storage + 0, defaults);
        store_u32(ram, storage + 4, table);
        store_u32(ram, inst + 0x0C, inst_storage);
        // The instance's record holds the address of the class's storage field, not of the storage
        // record, so reaching the slot table takes one more load.
        store_u32(ram, inst_storage + 0, cls + 8);
        store_u32(ram, inst_storage + 4, own);
        return inst;
    }
};

TEST_F(ClassTest, SlotSettersPickTheirStorageAndElement) {
    const std::uint32_t table = zeroed(64), own = 0x80110000u, defaults = 0x80120000u;
    const std::uint32_t inst = instance_with_storage(own, defaults, table);
    // A slot entry is 16 bytes: the offset of its value at + 0 and its type code at + 4. Both
    // setters below reach slot 2, since 0x102 is cut to its low byte.
    store_u32(ram, table + 16 * 2, 0x40);
    call(func_800F48B4, inst, 0x102, 3, 0x55);
    call(func_800F49E8, inst, 2, 4, 0x66);
    EXPECT_EQ(load_u32(ram, table + 16 * 2 + 4), 4u);
    // Bit 0x8000: the kind-158 record names slot 1, element 2; slot 1 holds a list of type 11.
    defs[{158, 77}] = cat(be32({0xABCD1234u}), be16({1, 2}));
    store_u32(ram, table + 16 + 0, 0x80);
    store_u32(ram, own + 0x80, 11);
    call(func_800F48B4, inst, 9, 0x800B, 77);
    ASSERT_EQ(typed.size(), 3u);
    EXPECT_EQ(typed[0], (std::vector<std::uint32_t>{own + 0x40, 3, 0x55}));
    EXPECT_EQ(typed[1], (std::vector<std::uint32_t>{defaults + 0x40, 4, 0x66}));
    // The record's slot 1 replaces the argument 9. Its value sits at 0x80, then 8 bytes of list
    // header and two 12-byte elements lead to element 2.
    EXPECT_EQ(typed[2], (std::vector<std::uint32_t>{own + 0x80 + 8 + 24, 0x800B, 77}));
    EXPECT_EQ(load_u32(ram, 0x800FDDF0u), 0xABCD1234u);
    EXPECT_EQ(load_u32(ram, table + 16 + 4), 0u) << "the slot's type stays";
}

TEST_F(ClassTest, ClassWithoutInstanceStops) {
    call(func_800F52B8, 3, 0);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(calls_of("func_800034F0").at(0).a[2], 348u);
}

TEST_F(ClassTest, InstanceGetsItsClassReferencesAndVariables) {
    // Class 3:4 with class data 64:5 (two plain slots) and kind-77 record A 77:6.
    defs[{66, 1}] = be16({4, 0xFFFF, 0xFFFF, 30});
    defs[{3, 4}] = be16({5, 6, 0xFFFF, 0, 0, 0, 0, 0});
    defs[{64, 5}] = be16({16, 50, 0xFFFF, 0xFFFF, 2, 2, 0, 0});
    // Three halfwords describe a slot: code, default value and offset. The second group, 4, 0x22,
    // 8, ends up as code 4 and value 0x22 set at defaults + 8.
    defs[{76, 50}] = be16({3, 0x11, 0, 4, 0x22, 8});
    // The instance's variables are reached in three steps: 111:30 names list 31 with one entry,
    // 113:31 names 32, and 112:32 holds slot 1, code 3 and 0xFFF0.
    defs[{111, 30}] = be16({31, 1});
    defs[{113, 31}] = be16({32});
    defs[{112, 32}] = {0, 1, 0, 3, 0xFF, 0xF0};
    const std::uint32_t kind2 = zeroed(12), rec77 = zeroed(16);
    store_u32(ram, rec77 + 4, 1);
    store_u32(ram, rec77 + 8, kind2);
    store_u8(ram, rec77 + 0x0C, 1);
    TARVO_REPLACE(doubles, func_800F5818, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 6u);
        set_ret(c, rec77);
    });
    const std::uint32_t table = zeroed(32), defaults = zeroed(16);
    store_u32(ram, defaults + 4, 0x99);
    TARVO_REPLACE(doubles, func_80044C9C, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), 16u);
        EXPECT_EQ(reg_u32(c, a2), 2u);
        const std::uint32_t storage = zeroed(12), inst_storage = zeroed(12);
        store_u32(r, storage + 0, defaults);
        store_u32(r, storage + 4, table);
        store_u32(r, storage + 8, 16);
        // The class is read through the instance, so the class pointer must already be stored at +
        // 0 when this function is called.
        const std::uint32_t cls = load_u32(r, reg_u32(c, a0));
        store_u32(r, cls + 8, storage);
        store_u32(r, inst_storage, cls + 8);
        store_u32(r, reg_u32(c, a0) + 0x0C, inst_storage);
    });
    TARVO_REPLACE(doubles, func_80044A8C, [this](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t ref = zeroed(24);
        store_u32(r, ref, reg_u32(c, a0));
        EXPECT_EQ(reg_u32(c, a1), 1u);
        set_ret(c, ref);
    });
    TARVO_REPLACE(doubles, func_80044C14, [this](std::uint8_t*, cpu_context* c) { set_ret(c, zeroed(reg_u32(c, a0))); });
    std::vector<std::uint32_t> copy;
    TARVO_REPLACE(doubles, func_8000C12C, [&](std::uint8_t*, cpu_context* c) { copy = {reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2)}; });

    const std::uint32_t inst = call(func_800F50F0, 1);
    const std::uint32_t cls = load_u32(ram, inst + 0);
    EXPECT_EQ(residents[Key(3, 4)], cls);
    EXPECT_EQ(load_u32(ram, cls + 0), rec77);
    const std::uint32_t ref_a = load_u32(ram, inst + 4);
    ASSERT_NE(ref_a, 0u);
    EXPECT_EQ(load_u32(ram, ref_a + 0x14), kind2) << "no id: the class record's kind-2 record";
    EXPECT_EQ(load_u32(ram, inst + 8), 0u);
    EXPECT_EQ(load_u32(ram, table + 0), 0u);
    EXPECT_EQ(load_u32(ram, table + 16), 8u);
    const std::uint32_t own = load_u32(ram, load_u32(ram, inst + 0x0C) + 4);
    // The class defaults are copied into the instance's own block. The variable set at own + 8
    // lies within those 16 bytes, so a copy made after it would wipe it out.
    EXPECT_EQ(copy, (std::vector<std::uint32_t>{own, defaults, 16}));
    ASSERT_EQ(typed.size(), 3u);
    EXPECT_EQ(typed[0], (std::vector<std::uint32_t>{defaults + 0, 3, 0x11}));
    EXPECT_EQ(typed[1], (std::vector<std::uint32_t>{defaults + 8, 4, 0x22}));
    EXPECT_EQ(typed[2], (std::vector<std::uint32_t>{own + 8, 3, 0xFFFFFFF0u})) << "slot byte 1, raw value signed";
}

class ValueListTest : public BuildersTest {
protected:
    void SetUp() override {
        BuildersTest::SetUp();
        // Keeps the argument order of the real function: the third argument goes to + 7 and the
        // fourth to + 6, as the last test of the file confirms. The end marker is looked for in
        // that + 7 byte.
        TARVO_REPLACE(doubles, func_800447CC, [](std::uint8_t* r, cpu_context* c) {
            store_u32(r, reg_u32(c, a0), reg_u32(c, a1));
            store_u8(r, reg_u32(c, a0) + 6, static_cast<std::uint8_t>(reg_u32(c, a3)));
            store_u8(r, reg_u32(c, a0) + 7, static_cast<std::uint8_t>(reg_u32(c, a2)));
        });
        // Non-zero asks the next list build to fill the handler table first; the build then sets
        // the word back to 0.
        store_u32(ram, 0x800FD060u, 1);
    }
};

TEST_F(ValueListTest, ElementsGoThroughTheirHandlers) {
    // An element is four bytes: type, a byte copied to + 6, and a halfword. The first gives value
    // 0x1234 and byte 5; the third, type 12, fetches its word from record 99:3.
    defs[{82, 1}] = {0, 5, 0x12, 0x34, 35, 0, 0, 9, 12, 7, 0, 3, 6, 0, 0, 1};
    defs[{99, 3}] = be32({0x4455AA00u});
    const std::uint32_t list = call(func_800F5BFC, 1, 4);
    EXPECT_EQ(load_u32(ram, 0x800FD060u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800FDE10u + 4 * 35), 0x800F6104u);
    EXPECT_EQ(load_u32(ram, 0x800FDE10u + 4 * 8), 0u);
    EXPECT_EQ(load_u32(ram, list + 0), 0x1234u);
    EXPECT_EQ(load_u8(ram, list + 6), 5u);
    EXPECT_EQ(load_u8(ram, list + 7), 0u);
    EXPECT_EQ(load_u32(ram, list + 8), 0u) << "class 3:9 not resident";
    EXPECT_EQ(links, (std::vector<Link>{{list + 8, 3, 9}}));
    EXPECT_EQ(load_u32(ram, list + 16), 0x4455AA00u);
    EXPECT_EQ(load_u8(ram, list + 22), 7u);
    EXPECT_EQ(load_u32(ram, list + 24), 0u);
    // Records are 8 bytes, so four elements put the end marker at + 32. An empty list still gets
    // one, at its very start.
    EXPECT_EQ(load_u8(ram, list + 32 + 7), 8u) << "end marker";
    // A second list uses the table as it stands.
    store_u32(ram, 0x800FDE10u, 0x800F5FA8u);
    defs[{82, 2}] = {};
    const std::uint32_t empty = call(func_800F5BFC, 2, 0);
    EXPECT_EQ(load_u32(ram, 0x800FDE10u), 0x800F5FA8u);
    EXPECT_EQ(load_u8(ram, empty + 7), 8u);
    EXPECT_EQ(load_u32(ram, empty), 0u);
}

TEST_F(ValueListTest, ResidentAndBuiltReferences) {
    residents[{3, 9}] = 0x80770000u;
    residents[{13, 4}] = 0x80780000u;
    TARVO_REPLACE(doubles, func_800F5778, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    TARVO_REPLACE(doubles, func_800F59B4, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), 0u);
        set_ret(c, 0x80790000u);
    });
    // Types 35 and 38 look up residents 3:9 and 13:4. Type 39 gets 0 from func_800F5778 and is
    // linked as 80:2, and type 28 takes the address func_800F59B4 returns.
    defs[{82, 1}] = {35, 0, 0, 9, 38, 0, 0, 4, 39, 0, 0, 2, 28, 0, 0, 6};
    const std::uint32_t list = call(func_800F5BFC, 1, 4);
    EXPECT_EQ(load_u32(ram, list + 0), 0x80770000u);
    EXPECT_EQ(load_u32(ram, list + 8), 0x80780000u);
    EXPECT_EQ(load_u32(ram, list + 16), 0u);
    EXPECT_EQ(load_u32(ram, list + 24), 0x80790000u);
    EXPECT_EQ(links, (std::vector<Link>{{list + 16, 80, 2}}));
}

// Uses the plain fixture because ValueListTest replaces func_800447CC. The ones written first make
// the cleared halfword at + 4 visible.
TEST_F(BuildersTest, ValueRecordIsClearedAndSet) {
    for (std::uint32_t i = 0; i < 8; i += 4) store_u32(ram, 0x80100000u + i, 0xFFFFFFFFu);
    call(func_800447CC, 0x80100000u, 0x12345678u, 20, 3);
    EXPECT_EQ(load_u32(ram, 0x80100000u), 0x12345678u);
    EXPECT_EQ(load_u16(ram, 0x80100004u), 0u);
    EXPECT_EQ(load_u8(ram, 0x80100006u), 3u);
    EXPECT_EQ(load_u8(ram, 0x80100007u), 20u);
}

}  // namespace
