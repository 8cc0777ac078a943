// Effect records: the spawner, the per-frame driver and the per-record step.
#include <gtest/gtest.h>

#include <bit>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {
using namespace tarvo::kit;
using namespace tarvo::kit::testing;

constexpr std::uint32_t kTable = 0x800E8A70u, kCount = 0x800C5530u, kLimited = 0x800C555Cu;
// kStep is the time between two passes, worked out from the clock and kPrev; the record step
// scales its changes by it.
constexpr std::uint32_t kClock = 0x800C5548u, kPrev = 0x800C554Cu, kStep = 0x800C5550u;
constexpr std::uint32_t kPos = 0x80100000u, kVec = 0x80100010u;
std::uint32_t rec(std::uint32_t i) { return kTable + 72 * i; }
std::uint32_t fb(float v) { return std::bit_cast<std::uint32_t>(v); }

// Spawning runs against a fixed clock of 12.5 and a random routine that returns its low bound, so
// start values drawn from a range can be compared exactly.
class Spawn : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles d;
    void SetUp() override {
        TARVO_REPLACE(d, func_800B3AA4, [](std::uint8_t*, cpu_context* c) { set_fpr_f32(c, 0, 12.5f); });
        TARVO_REPLACE(d, func_800B39B0, [](std::uint8_t*, cpu_context* c) { set_fpr_f32(c, 0, fpr_f32(c, 12)); });
        ram.put_words(kPos, {fb(1.0f), fb(2.0f), fb(3.0f)});
        store_u32(ram, 0x800C0A54u, 0x44);
        store_f32(ram, 0x800F27A8u, 0.75f);
    }
    std::uint32_t spawn(std::uint32_t flags, std::uint32_t vec, float limit = 2.0f) {
        // The two sizes and the image are stack arguments and are stored anew for each call.
        store_u32(ram, ctx.r[sp] + 0x10, fb(0.5f));
        store_u32(ram, ctx.r[sp] + 0x14, fb(0.25f));
        store_u32(ram, ctx.r[sp] + 0x18, 0x80250000u);
        return call_with_args(func_800B3C00, ram, &ctx, flags, kPos, vec, fb(limit));
    }
};

TEST_F(Spawn, FillsTheNextRecord) {
    store_u32(ram, kCount, 2);
    ram.put_words(kVec, {fb(7.5f), fb(0.0f), fb(-1.0f)});
    EXPECT_EQ(spawn(0x10003300u, kVec), rec(2));
    EXPECT_EQ(load_u32(ram, kCount), 3u);
    const std::uint32_t r = rec(2);
    EXPECT_EQ(load_u32(ram, r), 0x10003300u);
    EXPECT_EQ(load_f32(ram, r + 0x18), 1.0f);
    // The position is stored twice, at 0x0C and at 0x18: this checks z of the first copy, and the
    // line above checks x of the second.
    EXPECT_EQ(load_f32(ram, r + 0x14), 3.0f);
    EXPECT_EQ(load_f32(ram, r + 0x2C), -1.0f);
    EXPECT_EQ(load_f32(ram, r + 0x08), 12.5f);
    EXPECT_EQ(load_f32(ram, kClock), 12.5f);
    EXPECT_EQ(load_f32(ram, r + 0x30), 0.5f);
    EXPECT_EQ(load_f32(ram, r + 0x34), 0.25f);
    EXPECT_EQ(load_f32(ram, r + 0x3C), 2.0f);
    EXPECT_EQ(load_u32(ram, r + 0x40), 0x80250000u);
    EXPECT_EQ(load_u32(ram, r + 0x04), 0x44u);
    EXPECT_EQ(load_f32(ram, r + 0x38), 0.75f);
    EXPECT_EQ(load_f32(ram, r + 0x44), 7.5f);  // the vector's first float for this flag word
}

TEST_F(Spawn, FullTableAndLimitedClass) {
    store_u32(ram, kCount, 150);
    store_u32(ram, kLimited, 3);
    // A full table returns 0 and must not touch the limited counter, even though the flag 0x80000
    // is set.
    EXPECT_EQ(spawn(0x80001u, 0), 0u);
    EXPECT_EQ(load_u32(ram, kLimited), 3u);
    EXPECT_EQ(load_u32(ram, kCount), 150u);

    store_u32(ram, kCount, 40);
    // The limited class is full at 35 while the table still has room: a record without the flag
    // gets slot 40. At 34 one more limited record fits and raises the counter to 35.
    store_u32(ram, kLimited, 35);
    EXPECT_EQ(spawn(0x80001u, 0), 0u);
    EXPECT_EQ(load_u32(ram, kCount), 40u);
    EXPECT_EQ(spawn(0x1u, 0), rec(40));
    store_u32(ram, kLimited, 34);
    EXPECT_EQ(spawn(0x80001u, 0), rec(41));
    EXPECT_EQ(load_u32(ram, kLimited), 35u);
}

TEST_F(Spawn, KindStartValues) {
    // Kind 18 stores a ninth of the way as its step per frame: (9, 18, -9) from the origin gives
    // (1, 2, -1).
    ram.put_words(kVec, {fb(9.0f), fb(18.0f), fb(-9.0f)});
    ram.put_words(kPos, {0, 0, 0});
    const std::uint32_t r18 = spawn(18, kVec);
    EXPECT_EQ(load_f32(ram, r18 + 0x0C), 1.0f);
    EXPECT_EQ(load_f32(ram, r18 + 0x10), 2.0f);
    EXPECT_EQ(load_f32(ram, r18 + 0x14), -1.0f);
    // The limit of 2.0 passed by spawn is replaced by zero for this kind.
    EXPECT_EQ(load_f32(ram, r18 + 0x3C), 0.0f);

    const std::uint32_t r8 = spawn(0x7008u, 0);  // the kind's intensity replaces the class's 5.0
    EXPECT_EQ(load_f32(ram, r8 + 0x44), 200.0f);
    EXPECT_EQ(load_f32(ram, spawn(0x7001u, 0) + 0x44), 5.0f);

    ram.put_words(kPos, {fb(1.0f), fb(2.0f), fb(3.0f)});
    const std::uint32_t r7 = spawn(7, 0);
    EXPECT_EQ(load_f32(ram, r7 + 0x0C), -0.5f);  // the random double returns the low end
    EXPECT_EQ(load_f32(ram, r7 + 0x10), 2.0f);
    // The position's z is 3.0, so for kind 7 the words from 0x0C on are not the usual copy of the
    // position.
    EXPECT_EQ(load_f32(ram, r7 + 0x14), 1.0f);
    const std::uint32_t r7l = spawn(0x80007u, 0);
    // Flag 0x80000 moves the low end of the range from -0.5 to -1.5.
    EXPECT_EQ(load_f32(ram, r7l + 0x0C), -1.5f);
}

class Driver : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles d;
    float now = 10.0f;
    void SetUp() override {
        TARVO_REPLACE(d, func_800B3AA4, [this](std::uint8_t*, cpu_context* c) { set_fpr_f32(c, 0, now); });
        TARVO_REPLACE(d, func_80091BE0);
        // The driver reads this value before its work and hands it back through func_80087B2C, so
        // a recognisable 99 lets the test follow it.
        TARVO_REPLACE(d, func_80087BD0, [](std::uint8_t*, cpu_context* c) { set_fpr_f32(c, 0, 99.0f); });
        TARVO_REPLACE(d, func_80087B2C);
        TARVO_REPLACE(d, func_800B53DC);
        TARVO_REPLACE(d, func_800B7C0C);
        TARVO_REPLACE(d, func_800B39B0, [](std::uint8_t*, cpu_context* c) { set_fpr_f32(c, 0, 0.5f); });
        // A nonzero previous time keeps the tests off the first-pass path.
        store_f32(ram, kPrev, 9.5f);
    }
    // By default a record is 1 second old with a limit of 5, so it survives a pass. The image word
    // 0x100 + i identifies it after it has moved to another slot.
    void live(std::uint32_t i, std::uint32_t flags, float intensity = 100.0f) {
        store_u32(ram, rec(i), flags);
        store_f32(ram, rec(i) + 0x44, intensity);
        store_f32(ram, rec(i) + 0x08, 9.0f);
        store_f32(ram, rec(i) + 0x3C, 5.0f);
        store_u32(ram, rec(i) + 0x40, 0x100 + i);
    }
    void pass() { call_with_args(func_800B46A4, ram, &ctx, 0x80300000u); }
};

TEST_F(Driver, FirstPassOnlyTakesTheTime) {
    store_f32(ram, kPrev, 0.0f);
    store_u32(ram, kCount, 1);
    live(0, 0x1);
    pass();
    EXPECT_EQ(load_f32(ram, kStep), 0.0f);
    EXPECT_EQ(load_f32(ram, kPrev), 10.0f);
    // The one recorded call is the clock; record 0 is neither stepped nor removed.
    EXPECT_TRUE(d.calls().size() == 1u);
    now = 10.25f;
    pass();
    EXPECT_EQ(load_f32(ram, kStep), 0.25f);
}

// Removal shifts the later records down, so the same index has to be looked at again. Records 0
// and 1 go from slot 0, record 2 then stays there, and records 3 and 4 each go from slot 1.
TEST_F(Driver, RemovesExpiredRecordsAndStepsTheRest) {
    store_u32(ram, kCount, 5);
    store_u32(ram, 0x800C5534u, 1);
    live(0, 0x1, 0.0f);           // intensity 0
    // Negative zero must count as zero, so the test has to compare floats and not bits.
    live(1, 0x1, -0.0f);          // intensity -0
    live(2, 0x1);                 // stays
    live(3, 0x10001);             // aged: 10 - 9 > 0.5
    store_f32(ram, rec(3) + 0x3C, 0.5f);
    live(4, 0xA0001 | 0x1000000); // marked, with a follow-up
    pass();
    EXPECT_EQ(load_u32(ram, kCount), 1u);
    EXPECT_EQ(load_u32(ram, rec(0) + 0x40), 0x102u);
    const CallList follow = d.calls_of("func_800B7C0C");
    ASSERT_EQ(follow.size(), 1u);
    EXPECT_EQ(follow[0].a[0], 68u);
    EXPECT_EQ(follow[0].a[1], rec(1) + 0x18);  // record 4 had moved down to slot 1
    EXPECT_EQ(follow[0].a[2], rec(1) + 0x24);
    EXPECT_EQ(follow[0].a[3], 0x104u);
    EXPECT_EQ(load_f32(ram, follow[0].sp + 0x10), 1.0f);
    const CallList steps = d.calls_of("func_800B53DC");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].a[0], 0u);
    EXPECT_EQ(steps[0].a[1], 0x80300000u);
    EXPECT_EQ(d.calls_of("func_80087B2C").at(0).f12, 99.0f);
    EXPECT_EQ(load_u32(ram, 0x800C5534u), 0u);
    // The streak parity flips from 0 to 1 in this pass.
    EXPECT_EQ(load_u32(ram, 0x800C5538u), 1u);
}

TEST_F(Driver, ModeChangeEmptiesTheTableUnlessHeld) {
    store_u32(ram, kCount, 1);
    live(0, 0x1);
    store_u8(ram, 0x800C0640u, 1);
    // This byte holds the table. While it is set, the new mode is not remembered at 0x800C5568
    // either, so the change is still noticed once the hold ends.
    store_u8(ram, 0x800C5544u, 1);
    pass();
    EXPECT_EQ(load_u32(ram, kCount), 1u);
    EXPECT_EQ(load_u32(ram, 0x800C5568u), 0u);
    store_u8(ram, 0x800C5544u, 0);
    store_u32(ram, 0x800C5534u, 1);
    pass();
    EXPECT_EQ(load_u32(ram, kCount), 0u);
    EXPECT_EQ(load_u32(ram, 0x800C5568u), 1u);
    EXPECT_EQ(load_u32(ram, 0x800C5534u), 1u);  // an empty table keeps the first-pass flag
}

TEST_F(Driver, ThreeFrameCounter) {
    // The count goes 1, 2, 0 and advances even when no record is live.
    store_u8(ram, 0x800C5545u, 1);
    pass();
    EXPECT_EQ(load_u8(ram, 0x800C5545u), 2u);
    pass();
    EXPECT_EQ(load_u8(ram, 0x800C5545u), 0u);
}

class Step : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles d;
    // Drawing is replaced, so a mark found here comes from the step itself.
    void SetUp() override { TARVO_REPLACE(d, func_800B4A18); }
    void step() { call_with_args(func_800B53DC, ram, &ctx, 0, 0x80300000u); }
    float f(std::uint32_t o) { return load_f32(ram, rec(0) + o); }
};

// The record moves 1 per step toward x = 9 and is marked at 8, one step short of its target. The
// marking step still draws, which makes eight draws.
TEST_F(Step, StraightStepsMarkedInTheEighthStep) {
    ram.put_words(rec(0), {18});
    ram.put_words(rec(0) + 0x0C, {fb(1.0f), fb(0.0f), fb(0.0f), 0, 0, 0, fb(9.0f), 0, 0});
    store_f32(ram, rec(0) + 0x30, 1.0f);
    store_f32(ram, rec(0) + 0x34, 1.0f);
    store_f32(ram, rec(0) + 0x44, 255.0f);
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(load_u32(ram, rec(0)) & 0x1000000u, 0u) << n;
        step();
    }
    EXPECT_NE(load_u32(ram, rec(0)) & 0x1000000u, 0u);
    EXPECT_EQ(f(0x18), 8.0f);
    const CallList draws = d.calls_of("func_800B4A18");
    ASSERT_EQ(draws.size(), 8u);
    EXPECT_EQ(draws[0].a[0], 0u);
    EXPECT_EQ(draws[0].a[1], 0x80300000u);
}

TEST_F(Step, HomingArrivesInOneComponent) {
    ram.put_words(rec(0), {10});
    // The y values already agree at 5, and that alone marks the record, although x has only moved
    // to 0.6 of 4.
    ram.put_words(rec(0) + 0x18, {fb(0.0f), fb(5.0f), fb(0.0f), fb(4.0f), fb(5.0f), fb(4.0f)});
    store_f32(ram, rec(0) + 0x30, 1.0f);
    store_f32(ram, rec(0) + 0x34, 1.0f);
    store_f32(ram, rec(0) + 0x44, 255.0f);
    store_f32(ram, kStep, 0.1f);
    step();
    EXPECT_NE(load_u32(ram, rec(0)) & 0x1000000u, 0u);
    EXPECT_FLOAT_EQ(f(0x18), 0.6f);
    EXPECT_EQ(f(0x0C), 0.0f);  // previous position kept for the streak
}

TEST_F(Step, SizeCodeBurstSwitchesAndHitsTheFloor) {
    ram.put_words(rec(0), {0xA02});
    store_f32(ram, rec(0) + 0x30, 1.0f);
    store_f32(ram, rec(0) + 0x34, 1.0f);
    store_f32(ram, rec(0) + 0x44, 255.0f);
    store_f32(ram, kStep, 0.1f);
    step();
    // The first size grows by 6 in a step of 0.1, while the second would shrink below its floor
    // and is held at 0.01.
    EXPECT_FLOAT_EQ(f(0x30), 7.0f);
    EXPECT_EQ(f(0x34), 0.01f);
    // One step changes the size code from 0xA00 to 0xB00, keeps kind 2 and adds the removal mark
    // 0x1000000.
    EXPECT_EQ(load_u32(ram, rec(0)), 0x1000B02u);
}

TEST_F(Step, FadeInThenHold) {
    ram.put_words(rec(0), {0x7002});
    store_f32(ram, rec(0) + 0x30, 1.0f);
    store_f32(ram, rec(0) + 0x34, 1.0f);
    store_f32(ram, rec(0) + 0x44, 250.0f);
    store_f32(ram, kStep, 0.02f);
    store_f32(ram, kClock, 3.0f);
    step();
    EXPECT_EQ(f(0x44), 255.0f);
    // On reaching the cap of 255 the code moves from 0x7000 to 0x8000, and the start time is set
    // to the clock, so the new phase is timed from this moment.
    EXPECT_EQ(load_u32(ram, rec(0)), 0x8002u);
    EXPECT_EQ(f(0x08), 3.0f);
}

}  // namespace
