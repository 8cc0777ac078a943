// Material (kind 34) and texture (kind 17) loaders.
#include "loaders_fixture.hpp"

namespace {

using namespace loaders_test;

// Adds doubles for the functions that create materials, read and write their mode word, set
// offsets and make texture lists, so that a built material can be read back as plain words. Since
// the heap check stays on, the loaders must also release each raw block they take.
class MaterialTest : public LoadersTest {
protected:
    // Arguments of one func_8008C148 call. x and y hold raw float bits, and a1 is not kept.
    struct Offsets {
        std::uint32_t mat, word2, x, y;
    };
    std::vector<Offsets> offsets;
    void SetUp() override {
        LoadersTest::SetUp();
        TARVO_REPLACE(doubles, func_80087DF0, [this](std::uint8_t* r, cpu_context* c) {
            // 36 bytes are nine words, offsets 0x00 to 0x20. The two non-zero starting words let a
            // test see whether the loader changed them or left them alone.
            const std::uint32_t m = data_block(36);
            store_u32(r, m, 0x0000FFFFu);
            store_u32(r, m + 4, 0xF0F0F0FFu);
            store_u32(r, reg_u32(c, a0), m);
        });
        TARVO_REPLACE(doubles, func_80087ED4, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a0), reg_u32(c, a1)); });
        // Delivers the mode word both through the pointer in a1 and as the return value, so either
        // way of reading it works.
        TARVO_REPLACE(doubles, func_80087EDC, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t w = load_u32(r, reg_u32(c, a0));
            store_u32(r, reg_u32(c, a1), w);
            set_ret(c, w);
        });
        TARVO_REPLACE(doubles, func_8008C148, [this](std::uint8_t* r, cpu_context* c) {
            // The fifth argument is on the stack at sp + 0x10, because the first 16 bytes are
            // reserved for a0 to a3.
            offsets.push_back({reg_u32(c, a0), reg_u32(c, a2), reg_u32(c, a3), load_u32(r, reg_u32(c, sp) + 0x10)});
        });
        TARVO_REPLACE(doubles, func_8008C0E0, [this](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a0), data_block(24)); });
    }
    // Plants a 20-byte material: one word, two floats, the id of the kind 156 reference list, the
    // texture count, a marker value and the mode code.
    void material(std::uint16_t id, std::uint16_t n, std::uint16_t code, std::uint16_t refs_id = 60) {
        res(34, id, Raw().u32(0x11223344u).f32(1.5f).f32(-2.0f).u16(refs_id).u16(n).u16(0x0BAD).u16(code));
    }
};

TEST_F(MaterialTest, ModeWordByLowAndHighByte) {
    struct Case {
        std::uint16_t code;
        std::uint32_t mode;
    };
    // The high byte governs bit 0x0400: code 0x0000 clears it from the starting 0x0000FFFF, giving
    // 0x0000FBFF, while 0x0100 leaves it set. A low byte of 4 gives the same result as 0.
    const Case cases[] = {{0x0001, 0x4DDC03FEu}, {0x0002, 0x4DDC03FCu}, {0x0103, 0x49DC07F6u},
                          {0x0000, 0x0000FBFFu}, {0x0004, 0x0000FBFFu}, {0x0100, 0x0000FFFFu}};
    std::uint16_t id = 1;
    for (const Case& cs : cases) {
        material(id, 0, cs.code);
        // Each case needs a new id, since asking again for a loaded material returns the existing
        // one.
        const std::uint32_t m = call(func_800F9FF4, id++);
        EXPECT_EQ(load_u32(ram, m), cs.mode) << std::hex << cs.code;
        EXPECT_EQ(load_u32(ram, m + 4), 0x11223344u);
        for (std::uint32_t off = 0x08; off <= 0x20; off += 4) EXPECT_EQ(load_u32(ram, m + off), 0u);
    }
    // With a texture count of 0 the reference list is not loaded and no offsets are set.
    EXPECT_TRUE(offsets.empty());
    EXPECT_EQ(loads_of(156), 0u);
}

TEST_F(MaterialTest, OneTextureOrAList) {
    // The returned address carries the texture id, so 0x802E0007 proves that texture 7 was asked
    // for, and no texture resources need planting.
    TARVO_REPLACE(doubles, func_800F9DDC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x802E0000u + reg_u32(c, a0)); });
    material(1, 1, 0x0001);
    // Pairs of texture id and a second value; a material with a count of 1 uses just the first
    // pair.
    res(156, 60, Raw().u16(7).u16(70).u16(8).u16(80).u16(9).u16(90));
    const std::uint32_t one = call(func_800F9FF4, 1);
    EXPECT_EQ(load_u32(ram, one), 0x4DDC03FFu) << "bit 0 with textures";
    EXPECT_EQ(load_u32(ram, one + 0x1C), 0x802E0007u);
    EXPECT_EQ(load_u32(ram, one + 0x20), 0u);
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets[0].mat, one);
    EXPECT_EQ(offsets[0].word2, 1u);
    // The planted offsets 1.5 and -2.0 arrive with their signs flipped.
    EXPECT_EQ(std::bit_cast<float>(offsets[0].x), -1.5f);
    EXPECT_EQ(std::bit_cast<float>(offsets[0].y), 2.0f);
    material(2, 3, 0x0000);
    const std::uint32_t many = call(func_800F9FF4, 2);
    EXPECT_EQ(load_u32(ram, many + 0x1C), 0u);
    // Several textures go through a list at 0x20 instead of the single slot at 0x1C. The list
    // starts with two array addresses, followed by the count and the marker.
    const std::uint32_t list = load_u32(ram, many + 0x20);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(load_u16(ram, list + 8), 3u);
    EXPECT_EQ(load_u16(ram, list + 10), 0x0BADu);
    // Byte 8 of the address array is its third entry, texture 9; byte 2 of the 16-bit array is its
    // second entry, 80.
    EXPECT_EQ(load_u32(ram, load_u32(ram, list) + 8), 0x802E0009u);
    EXPECT_EQ(load_u16(ram, load_u32(ram, list + 4) + 2), 80u);
    EXPECT_EQ(call(func_800F9FF4, 2), many);
}

TEST_F(MaterialTest, TexturePalettesBySizeAndShared) {
    // A working byte copy is needed because the palette is checked in its data block, after the
    // raw block has been released.
    TARVO_REPLACE(doubles, func_8000C12C, [](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) store_u8(r, reg_u32(c, a0) + i, load_u8(r, reg_u32(c, a1) + i));
    });
    struct Case {
        std::uint16_t flags, palette;
        std::uint32_t size;
    };
    // Flag bit 0 gives a 32-byte palette and bit 1 a 512-byte one. With both set, as in 3, the
    // size is 32; with neither, no palette is loaded.
    const Case cases[] = {{0x0001, 30, 32}, {0x0002, 31, 512}, {0x0003, 32, 32}, {0x0000, 33, 0}};
    std::uint16_t id = 1;
    for (const Case& cs : cases) {
        // The kind 17 resource just names the kind 63 resource that holds the texture's
        // description.
        res(17, id, Raw().u16(id));
        res(63, id, Raw().u16(0x0102).u16(cs.palette).u16(0x0304).u8(5).u8(6).u16(cs.flags).u16(0x0708));
        res(21, cs.palette, Raw().u32(0xFEEDFACEu));
        data_sizes.clear();
        const std::uint32_t t = call(func_800F9DDC, id++);
        EXPECT_EQ(load_u16(ram, t + 4), 0x0102u);
        EXPECT_EQ(load_u16(ram, t + 6), 0x0304u);
        // The two bytes change places: 5 comes first in the resource but ends up at 0x11, and 6 at
        // 0x10.
        EXPECT_EQ(load_u8(ram, t + 0x10), 6u);
        EXPECT_EQ(load_u8(ram, t + 0x11), 5u);
        EXPECT_EQ(load_u16(ram, t + 0x12), cs.flags);
        EXPECT_EQ(load_u16(ram, t + 0x14), 0x0708u);
        if (cs.size == 0) {
            EXPECT_EQ(load_u32(ram, t), 0u);
            EXPECT_EQ(data_sizes, std::vector<std::uint32_t>{24});
        } else {
            EXPECT_EQ(data_sizes, (std::vector<std::uint32_t>{24, cs.size}));
            EXPECT_EQ(load_u32(ram, load_u32(ram, t)), 0xFEEDFACEu);
        }
    }
    // A second texture naming palette 30 shares its block.
    res(17, 9, Raw().u16(9));
    res(63, 9, Raw().u16(0).u16(30).u16(0).u8(0).u8(0).u16(1).u16(0));
    const std::uint32_t t = call(func_800F9DDC, 9);
    EXPECT_EQ(load_u32(ram, t), entry(21, 30));
    // Palettes 30, 31 and 32 were loaded once each; 33 was skipped and the second use of 30 added
    // no load.
    EXPECT_EQ(loads_of(21), 3u);
}

TEST_F(MaterialTest, TextureWithBlockOrWithoutInfo) {
    TARVO_REPLACE(doubles, func_80094864);
    res(17, 1, Raw().u16(4));
    // Bit 0 alone would bring a 32-byte palette, but with 0x2000 also set the texture gets a block
    // and its palette word stays 0.
    res(63, 4, Raw().u16(1).u16(2).u16(77).u8(0).u8(0).u16(0x2001).u16(0));
    const std::uint32_t t = call(func_800F9DDC, 1);
    const auto c = calls_of("func_80094864");
    ASSERT_EQ(c.size(), 1u);
    // The word at 4, which holds two 16-bit values in a palette texture, holds the block's address
    // here.
    EXPECT_EQ(load_u32(ram, t + 4), c[0].a[0]);
    EXPECT_EQ(c[0].a[1], 77u);
    EXPECT_EQ(c[0].a[2], 18u);
    EXPECT_EQ(c[0].a[3], 128u);
    EXPECT_EQ(load_u32(ram, t), 0u) << "no palette with the block";
    // An id of 0xFFFF means no description: the flags stay 0 and the kind 63 count remains at the
    // one load made above.
    res(17, 2, Raw().u16(0xFFFF));
    const std::uint32_t e = call(func_800F9DDC, 2);
    EXPECT_EQ(load_u16(ram, e + 0x12), 0u);
    EXPECT_EQ(loads_of(63), 1u);
}

TEST_F(LoadersTest, HookRunsOnlyWhenInstalled) {
    // With a null word at this address the call returns 0, whatever its arguments.
    store_u32(ram, 0x800C4428u, 0);
    EXPECT_EQ(call(func_800FB380, 1, 2, 3, 4), 0u);
}

}  // namespace
