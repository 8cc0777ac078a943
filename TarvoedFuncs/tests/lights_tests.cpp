// Light entries, the fog factors of a fog entry, the light stack, material records and the
// button-sequence watcher.
#include <bit>
#include <cmath>
#include <vector>

#include "modes_fixture.hpp"

namespace {

using namespace modes_test;

constexpr std::uint32_t kEntry = 0x80200000u, kColour = 0x80201000u, kOut = 0x80202000u;
// kCount is the number of stored entries, and kOverflow counts the pushes that found the stack
// full.
constexpr std::uint32_t kStack = 0x800E0D78u, kCount = 0x800F1874u, kOverflow = 0x800C3CF8u;

class LightsTest : public ModesTest {};

TEST_F(LightsTest, NewEntryDefaults) {
    // The block starts as all ones, so the zero fields checked below depend on the allocation
    // double having cleared it.
    for (std::uint32_t i = 0; i < 132; i += 4) store_u32(ram, kEntry + i, 0xFFFFFFFFu);
    // Takes the place of the allocator: it checks the requested size of 132 bytes and hands out a
    // zeroed block at kEntry.
    TARVO_REPLACE(doubles, func_80080184, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 132u);
        for (std::uint32_t i = 0; i < 132; i += 4) store_u32(r, kEntry + i, 0);
        set_ret(c, kEntry);
    });
    call(func_80087258, kOut, 6);
    EXPECT_EQ(load_u32(ram, kOut), kEntry);
    EXPECT_EQ(load_u8(ram, kEntry), 1u);
    EXPECT_EQ(load_u8(ram, kEntry + 2), 6u);
    EXPECT_EQ(load_f32(ram, kEntry + 12), -1.0f);
    // 0x3F4CCCCD is the bit pattern of 0.8f; comparing the words avoids any rounding question.
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load_u32(ram, kEntry + 0x10 + 4 * i), 0x3F4CCCCDu);
    EXPECT_EQ(load_u32(ram, kEntry + 0x20), 0u);
    EXPECT_EQ(load_u32(ram, kEntry + 0x74), 0u);
    // The type given at creation is stored in the byte at offset 2 and read back through this
    // getter.
    EXPECT_EQ(call(func_800874E4, kEntry), 6u);
}

TEST_F(LightsTest, SpanUpdateAndLightVector) {
    TARVO_REPLACE(doubles, func_80003650, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, std::sqrt(fpr_f32(c, 12))); });
    store_u8(ram, kEntry + 2, 5);
    // The points are sqrt(4 + 16 + 16) = 6 apart, so with the 0.5 stored below the expected length
    // is 3, and the y halfway between 0 and 4 is 2.
    const float p1[3] = {0, 0, 0}, p2[3] = {2, 4, 4};
    for (std::uint32_t i = 0; i < 3; ++i) {
        store_f32(ram, kEntry + 0x38 + 4 * i, p1[i]);
        store_f32(ram, kEntry + 0x50 + 4 * i, p2[i]);
    }
    store_f32(ram, kEntry + 0x4C, 0.5f);
    // After an integer first argument the floats travel in integer registers, so their bit
    // patterns are passed. This call stores the position and also updates the span, as the checks
    // that follow show.
    call(func_800874A0, kEntry, std::bit_cast<std::uint32_t>(1.0f), std::bit_cast<std::uint32_t>(2.0f),
         std::bit_cast<std::uint32_t>(3.0f));
    EXPECT_EQ(load_f32(ram, kEntry + 0x2C + 8), 3.0f);
    EXPECT_EQ(load_f32(ram, kEntry + 0x5C + 4), 2.0f);
    EXPECT_EQ(load_f32(ram, kEntry + 0x68), 3.0f) << "half of 6";
    call(func_80087344, kEntry, 0x80300000u);
    EXPECT_EQ(load_f32(ram, kEntry + 0x0C), 1.0f) << "span: +z when its reference z is the larger";
    // Another type: nothing for the span update; the negated position for the vector.
    store_u8(ram, kEntry + 2, 2);
    // Moving the second point to x = 100 would give 50 if the span were computed again. The old
    // 1.0, halfway between 0 and 2, shows that type 2 is left alone.
    store_f32(ram, kEntry + 0x50, 100.0f);
    call(func_80087C38, kEntry);
    EXPECT_EQ(load_f32(ram, kEntry + 0x5C), 1.0f);
    // A null entry has to be accepted without effect.
    call(func_80087C38, 0);
    TARVO_REPLACE(doubles, func_8007D0EC, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0x80300000u);
        store_f32(r, reg_u32(c, a1), 5.0f);
        store_f32(r, reg_u32(c, a1) + 4, -6.0f);
        store_f32(r, reg_u32(c, a1) + 8, 0.0f);
    });
    call(func_80087344, kEntry, 0x80300000u);
    EXPECT_EQ(load_f32(ram, kEntry + 4), -5.0f);
    EXPECT_EQ(load_f32(ram, kEntry + 8), 6.0f);
    // The negated 0.0 is -0.0, which compares equal to 0.0, so just the sign bit can show the
    // negation.
    EXPECT_TRUE(std::signbit(load_f32(ram, kEntry + 12)));
    // Directional: against the third rotation axis.
    store_u8(ram, kEntry + 2, 1);
    // Supplies (0, 1, 0) as the axis through the pointer in a3; the vector must be its opposite,
    // with -1 at offset 8.
    TARVO_REPLACE(doubles, func_8007C9B4, [](std::uint8_t* r, cpu_context* c) {
        store_f32(r, reg_u32(c, a3), 0.0f);
        store_f32(r, reg_u32(c, a3) + 4, 1.0f);
        store_f32(r, reg_u32(c, a3) + 8, 0.0f);
    });
    call(func_80087344, kEntry, 0x80300000u);
    EXPECT_EQ(load_f32(ram, kEntry + 8), -1.0f);
}

class FogTest : public ModesTest {
protected:
    // The limits 1 and 256 are the same numbers as g and h in expected() and have to change
    // together with them. The second double throws to leave the game code at a point from which it
    // must not return.
    void SetUp() override {
        store_f32(ram, 0x800C3CF0u, 1.0f);
        store_f32(ram, 0x800C3CF4u, 256.0f);
        TARVO_REPLACE(doubles, func_800034F0);
        TARVO_REPLACE(doubles, func_8008498C, [](std::uint8_t*, cpu_context*) { throw GameStopped{0}; });
    }
    // The first two floats go in floating-point registers 12 and 14, the next two as bit patterns
    // in a2 and a3. The colour's address lies on the stack at offset 0x14, above the 16 bytes of
    // home slots. The colour needs four values.
    void fog(float near_level, float near, float far_level, float far, std::vector<float> colour) {
        for (std::uint32_t i = 0; i < 4; ++i) store_f32(ram, kColour + 4 * i, colour[i]);
        set_fpr_f32(&ctx, 12, near_level);
        set_fpr_f32(&ctx, 14, near);
        store_u32(ram, reg_u32(&ctx, sp) + 0x14, kColour);
        call(func_800875CC, 0, 0, std::bit_cast<std::uint32_t>(far_level), std::bit_cast<std::uint32_t>(far));
    }
    // The factors the fog line gives, computed as the game does.
    static void expected(float b, float d, float c, float e, std::int16_t& m, std::int16_t& o) {
        const float g = 1.0f, h = 256.0f;
        // Maps a distance to the range -1 to 1: x = g = 1 gives 255 / -255 = -1, and x = h = 256
        // gives 1.
        auto n = [&](float x) { return ((g + g) * h - (h + g) * x) / ((g - h) * x); };
        float a = n(d);
        const float bn = n(b);
        // Equal depths would make the next line divide by zero.
        if (a == bn) a = bn + 10.0f;
        const float v = (e - c) / (a - bn);
        m = static_cast<std::int16_t>(std::trunc(0.75f * v));
        o = static_cast<std::int16_t>(std::trunc(0.75f * (c - bn * v)));
    }
};

TEST_F(FogTest, FactorsColourAndKey) {
    fog(930.0f, 10.0f, 1000.0f, 200.0f, {1.0f, 0.5f, 0.0f, 0.25f});
    std::int16_t m, o;
    expected(10.0f, 200.0f, 900.0f, 1000.0f, m, o);
    EXPECT_EQ(load_s16(ram, 0x800F02E6u), m);
    EXPECT_EQ(load_s16(ram, 0x800E0CD4u), o);
    // Going through 16 unsigned bits keeps a negative offset from spreading its sign into the
    // upper half, which holds the multiplier.
    EXPECT_EQ(load_u32(ram, 0x800F28B0u), static_cast<std::uint32_t>(static_cast<std::uint16_t>(m)) << 16 |
                                              static_cast<std::uint16_t>(o));
    // The components are scaled to 255 and lose their low three bits: 255 becomes 248, and 127
    // becomes 120. The packed word has 248, 120 and 0 as its first bytes and 0xFF as its last,
    // whatever the fourth value is.
    EXPECT_EQ(load_f32(ram, 0x800E1B38u), 248.0f);
    EXPECT_EQ(load_f32(ram, 0x800E1B38u + 4), 120.0f);
    EXPECT_EQ(load_f32(ram, 0x800E1B38u + 12), 0.25f) << "the fourth value is copied";
    EXPECT_EQ(load_u32(ram, 0x800C3D00u), 0xF87800FFu);
    EXPECT_EQ(load_u32(ram, 0x800F1860u), 0u) << "no copy unless enabled";
    // Out-of-range components and the copy.
    store_u8(ram, 0x800C4545u, 1);
    fog(930.0f, 10.0f, 1000.0f, 200.0f, {1.2f, -0.5f, 0.0f, 1.0f});
    // A component above 1 is limited to 255.0 and does not lose its low bits as 1.0 does.
    EXPECT_EQ(load_f32(ram, 0x800E1B38u), 255.0f);
    EXPECT_EQ(load_f32(ram, 0x800E1B38u + 4), 0.0f);
    EXPECT_EQ(load_f32(ram, 0x800F1860u), 255.0f);
}

TEST_F(FogTest, InputsAreLimitedAndRequestsWin) {
    // Near 0.5 -> 1.0; far equal to near -> near + 1; far level equal to near level - 30 -> + 1.
    fog(30.0f, 0.5f, 0.0f, 1.0f, {0, 0, 0, 0});
    std::int16_t m, o;
    expected(1.0f, 2.0f, 0.0f, 1.0f, m, o);
    EXPECT_EQ(load_s16(ram, 0x800F02E6u), m);
    EXPECT_EQ(load_s16(ram, 0x800E0CD4u), o);
    EXPECT_FALSE(stopped);
    // With a request the arguments do not matter.
    store_u8(ram, 0x800C3D04u, 1);
    // The request holds near distance, far distance, near level and far level, an order different
    // from the arguments. Its colour comes from 0x800E6218, so red is 248 although the argument's
    // colour is all 0.
    store_f32(ram, 0x800C3D08u, 10.0f);
    store_f32(ram, 0x800C3D0Cu, 200.0f);
    store_f32(ram, 0x800C3D10u, 930.0f);
    store_f32(ram, 0x800C3D14u, 1000.0f);
    store_f32(ram, 0x800E6218u, 1.0f);
    fog(1.0f, 2.0f, 3.0f, 4.0f, {0, 0, 0, 0});
    expected(10.0f, 200.0f, 900.0f, 1000.0f, m, o);
    EXPECT_EQ(load_s16(ram, 0x800F02E6u), m);
    EXPECT_EQ(load_u8(ram, 0x800C3D00u), 248u);
    // A near distance so large that the far one cannot pass it stops the game.
    store_u8(ram, 0x800C3D04u, 0);
    fog(30.0f, 1e30f, 100.0f, 1.0f, {0, 0, 0, 0});  // adding 1.0 to the far distance changes nothing
    EXPECT_TRUE(stopped);
}

TEST_F(LightsTest, LightStackPushAndPop) {
    // The stack holds 20 entries, so the last three of the 23 pushes are counted but not stored.
    // Slot 19 keeps the twentieth value, 0x80400000 + 19.
    for (std::uint32_t i = 0; i < 23; ++i) call(func_800874EC, 0, 0x80400000u + i);
    EXPECT_EQ(load_s32(ram, kCount), 20);
    EXPECT_EQ(load_s32(ram, kOverflow), 3);
    EXPECT_EQ(load_u32(ram, kStack + 4 * 19), 0x80400013u);
    call(func_80087538, 0, 1);
    EXPECT_EQ(load_s32(ram, kCount), 20);
    EXPECT_EQ(load_s32(ram, kOverflow), 2);
    // Pops use up the overflow count first: 2 of the 5 come from there and 3 from the stack, 20 -
    // 3 = 17. This keeps pushes and pops balanced after an overflow.
    call(func_80087538, 0, 5);
    EXPECT_EQ(load_s32(ram, kCount), 17);
    EXPECT_EQ(load_s32(ram, kOverflow), 0);
    call(func_80087538, 0, 40);
    EXPECT_EQ(load_s32(ram, kCount), 0);
    // The flag byte of each stacked entry.
    call(func_800874EC, 0, kEntry);
    call(func_800874EC, 0, kEntry + 0x100);
    // Just the low byte of 0x1207 reaches the entries, at offset 1 of each one on the stack.
    call(func_80087BE8, 0x1207);
    EXPECT_EQ(load_u8(ram, kEntry + 1), 7u);
    EXPECT_EQ(load_u8(ram, kEntry + 0x101), 7u);
    call(func_8008759C);
    EXPECT_EQ(load_s32(ram, kCount), 0);
}

TEST_F(LightsTest, MaterialRecords) {
    std::uint32_t next = 0x80500000u;
    // Hands out blocks 0x40 apart, so the two 36-byte records cannot share memory.
    TARVO_REPLACE(doubles, func_80080184, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 36u);
        set_ret(c, next);
        next += 0x40;
    });
    call(func_80087DF0, kOut);
    const std::uint32_t first = load_u32(ram, kOut);
    EXPECT_EQ(load_u32(ram, first), 0xFFFFu);
    EXPECT_EQ(load_u32(ram, first + 4), 0xF0F0F0FFu);
    // Changes the last word of the record before copying. A copy that merely held the defaults, or
    // stopped short, would then differ.
    store_u32(ram, first + 0x20, 0x12345678u);
    call(func_80087E6C, kOut + 4, first);
    const std::uint32_t copy = load_u32(ram, kOut + 4);
    EXPECT_NE(copy, first);
    for (std::uint32_t i = 0; i < 36; i += 4) EXPECT_EQ(load_u32(ram, copy + i), load_u32(ram, first + i));
    call(func_80087ED4, copy, 0x00400401u);
    call(func_80087F1C, copy);
    // The two calls before have removed the bit 0x00400000. The flags come back both as the result
    // and through the pointer.
    EXPECT_EQ(call(func_80087EDC, copy, kOut + 8), 0x401u);
    EXPECT_EQ(load_u32(ram, kOut + 8), 0x401u);
}

// The button sequence: each press within 30 frames of the last, all within 300.
TEST_F(LightsTest, ButtonSequenceTogglesTheFlag) {
    const std::uint32_t seq[11] = {0x0800, 0x0400, 0x0800, 0x0400, 0x0200, 0x0100, 0x0200, 0x0100, 0x4000, 0x8000, 0x1000};
    std::uint32_t now = 0;  // the mask newly pressed in this frame
    TARVO_REPLACE(doubles, func_8009A3E8, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0u);
        // Reports a press just when the watcher asks for the mask of the current frame; any other
        // mask gets the second answer.
        set_ret(c, reg_u32(c, a1) == now ? 32766u : 32765u);
    });
    // Starts the ten times at 1000, beyond both limits, so no earlier press can count as recent.
    for (const std::uint32_t t : {0x800C0B40u, 0x800C0B44u, 0x800C0B48u, 0x800C0B4Cu, 0x800C0B50u, 0x800C0B54u,
                                  0x800C0B58u, 0x800C0B5Cu, 0x800C0B60u, 0x800C0B64u})
        store_u32(ram, t, 1000);
    // Each button is held for one frame and followed by gap frames without a press. A gap of 5
    // puts the presses 6 frames apart and the last one 60 after the first, within both limits. A
    // gap of 40 puts them 41 apart, beyond the 30.
    auto enter = [&](int gap) {
        for (const std::uint32_t b : seq) {
            now = b;
            call(func_80084C4C);
            now = 0;
            for (int i = 0; i < gap; ++i) call(func_80084C4C);
        }
    };
    enter(5);
    EXPECT_EQ(load_u32(ram, 0x800C45E8u), 1u);
    enter(5);
    EXPECT_EQ(load_u32(ram, 0x800C45E8u), 0u) << "entered again: toggled back";
    enter(40);
    EXPECT_EQ(load_u32(ram, 0x800C45E8u), 0u) << "too slow";
}

}  // namespace
