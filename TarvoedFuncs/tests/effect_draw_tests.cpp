// Effect record drawing: routine choice by kind and draw mode, marks, wobble and axes.
#include <gtest/gtest.h>

#include <bit>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {
using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// kRec is record 0 of the effect table. Drawing sets kRemove in the record's flag word to request
// removal, and the driver later acts on it.
constexpr std::uint32_t kRec = 0x800E8A70u, kView = 0x80300000u, kRemove = 0x1000000u;
std::uint32_t fb(float v) { return std::bit_cast<std::uint32_t>(v); }

class Draw : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles d;
    std::uint32_t result = 0;
    void SetUp() override {
        TARVO_REPLACE(d, func_80087B2C);
        TARVO_REPLACE(d, func_800034F0);
        TARVO_REPLACE(d, func_8008E5E4);
        // Both doubles return the member result, read at call time, so a test can choose between a
        // running sequence (0) and a finished one (1).
        TARVO_REPLACE(d, func_8008F5E0, [this](std::uint8_t*, cpu_context* c) { set_ret(c, result); });
        TARVO_REPLACE(d, func_8008FA0C, [this](std::uint8_t*, cpu_context* c) { set_ret(c, result); });
        ram.put_words(kRec + 0x18, {fb(1.0f), fb(2.0f), fb(3.0f)});
        store_f32(ram, kRec + 0x30, 0.5f);
        store_f32(ram, kRec + 0x34, 0.25f);
        store_u32(ram, kRec + 0x40, 0x80250000u);
        store_u32(ram, kRec + 0x04, 0x9);
        // The level lies above 255 on purpose, to show where it is capped.
        store_f32(ram, kRec + 0x44, 300.0f);
    }
    void draw(std::uint32_t flags) {
        // The flag word is rewritten before each draw, which also clears a mark left by the
        // previous one.
        store_u32(ram, kRec, flags);
        call_with_args(func_800B4A18, ram, &ctx, 0, kView);
    }
    bool marked() { return (load_u32(ram, kRec) & kRemove) != 0; }
    float vec_at(std::uint32_t a, int i) { return load_f32(ram, a + 4 * i); }
};

TEST_F(Draw, OneShotKindsAreMarkedAndTheLevelIsCapped) {
    draw(17);
    const Call c = d.calls_of("func_8008E5E4").at(0);
    EXPECT_EQ(c.a[0], kRec + 0x18);
    EXPECT_EQ(c.a[1], kRec + 0x24);
    // The routine itself receives the uncapped 300, while func_80087B2C gets 255.
    EXPECT_EQ(c.a[2], fb(300.0f));
    EXPECT_EQ(c.a[3], kView);
    EXPECT_EQ(load_u32(ram, c.sp + 0x10), 7u);
    EXPECT_TRUE(marked());
    EXPECT_EQ(d.calls_of("func_80087B2C").at(0).f12, 255.0f);
}

TEST_F(Draw, DefaultModeRaisesBySecondSizeAndMarksAtSequenceEnd) {
    result = 1;
    draw(0x08000000u | 0x8000B);
    const Call c = d.calls_of("func_8008F5E0").at(0);
    EXPECT_EQ(c.a[0], kRec + 0x18);
    EXPECT_EQ(c.a[1], 0x80250000u);
    EXPECT_EQ(c.a[2], fb(0.5f));
    EXPECT_EQ(c.a[3], fb(0.25f));
    EXPECT_EQ(load_u32(ram, c.sp + 0x10), kView);
    EXPECT_EQ(load_u32(ram, c.sp + 0x14), 9u);
    EXPECT_TRUE(marked());
    // The routine is given a pointer to the record's own position, so a raise made for the call
    // has to be undone afterwards or it would add up from frame to frame.
    EXPECT_EQ(load_f32(ram, kRec + 0x20), 3.0f);  // raised for the call only
}

TEST_F(Draw, UprightPlaneNeedsAHorizontalDirection) {
    // The direction (0, 0, 1) has no x or y part to align the plane with, so the record is marked
    // instead of drawn.
    ram.put_words(kRec + 0x24, {0, 0, fb(1.0f)});
    draw(0x30000000u);
    EXPECT_TRUE(marked());
    EXPECT_EQ(d.count("func_8008FA0C"), 0u);
}

TEST_F(Draw, StreakWithoutLengthIsNotDrawn) {
    // The previous position equals the current one, so the streak has length zero; it is skipped
    // but keeps its place in the table.
    ram.put_words(kRec + 0x0C, {fb(1.0f), fb(2.0f), fb(3.0f)});
    draw(0x40000000u);
    EXPECT_EQ(d.count("func_8008FA0C"), 0u);
    EXPECT_FALSE(marked());
    EXPECT_EQ(load_f32(ram, kRec + 0x30), 0.5f);
}

TEST_F(Draw, StreakAlternatesItsPlaneWithTheParity) {
    ram.put_words(kRec + 0x0C, {fb(1.0f), fb(0.0f), fb(3.0f)});  // d = (0, 2, 0)
    result = 1;
    std::vector<std::uint32_t> axes;
    TARVO_REPLACE(d, func_8008FA0C, [&](std::uint8_t* m, cpu_context* c) {
        // The axis address is the seventh argument, at sp + 0x18. Only the address is kept, and
        // the vectors are read from memory after both draws.
        axes.push_back(load_u32(m, reg_u32(c, sp) + 0x18));
        set_ret(c, 1);
    });
    for (std::uint32_t parity : {1u, 0u}) {
        // This is the word that the driver changes with its pass; 1 selects the axis Q and 0
        // selects N.
        store_u32(ram, 0x800C5538u, parity);
        draw(0x40000000u);
    }
    const CallList quads = d.calls_of("func_8008FA0C");
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(std::bit_cast<float>(quads[0].a[2]), 0.1f);
    EXPECT_EQ(std::bit_cast<float>(quads[0].a[3]), 1.0f);  // half of the length 2
    EXPECT_EQ(vec_at(quads[0].a[0], 1), 1.0f);             // centre halfway
    // Q = (-d.y, d.z, 0) / h = (-1, 0, 0); D = (0, 1, 0); N = D x Q = (0, 0, 1).
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(vec_at(axes[0], 0), -1.0f);
    EXPECT_EQ(vec_at(axes[0], 2), 0.0f);
    EXPECT_EQ(vec_at(axes[1], 2), 1.0f);
    EXPECT_FALSE(marked());  // streaks never mark
}

// The kinds listed move the position for drawing, and that offset must come off again even on the
// path where no image exists.
TEST_F(Draw, NoImageDrawsNothingAndTakesTheWobbleAway) {
    for (std::uint32_t kind : {7u, 8u, 11u}) {
        store_u32(ram, kRec + 0x40, 0);
        // The offsets and table entries are exact in binary, which suits the exact comparisons of
        // the restored position.
        ram.put_words(kRec + 0x0C, {fb(0.25f), fb(0.5f), fb(1.75f)});
        store_f32(ram, 0x800DCE18u + 4 * 32, 1.0f);
        store_f32(ram, 0x800DCE18u, 0.5f);
        draw(kind);
        EXPECT_EQ(load_f32(ram, kRec + 0x18), 1.0f) << kind;
        EXPECT_EQ(load_f32(ram, kRec + 0x1C), 2.0f) << kind;
        EXPECT_EQ(load_f32(ram, kRec + 0x20), 3.0f) << kind;
    }
    EXPECT_EQ(d.count("func_8008F5E0"), 0u);
    EXPECT_EQ(d.calls_of("func_800034F0").at(0).a[0], 0x800C9690u);
}

TEST(ScreenQuad, PassesTheCameraAxes) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles d;
    TARVO_REPLACE(d, func_8008FA0C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 5); });
    store_u32(ram, ctx.r[sp] + 0x10, kView);
    store_u32(ram, ctx.r[sp] + 0x14, 3);
    EXPECT_EQ(call_with_args(func_8008F9C8, ram, &ctx, 1, 2, 3, 4), 5u);
    const Call c = d.calls_of("func_8008FA0C").at(0);
    EXPECT_EQ(c.a[0], 1u);
    EXPECT_EQ(c.a[3], 4u);
    // The first two words are passed on from the caller's stack. The next two are the axis
    // addresses, 12 bytes or three floats apart, and a zero closes the list.
    const std::uint32_t want[5] = {kView, 3, 0x800C3DF4u, 0x800C3E00u, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(load_u32(ram, c.sp + 0x10 + 4 * i), want[i]) << i;
}

}  // namespace
