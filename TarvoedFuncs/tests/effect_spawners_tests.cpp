// Effect spawners of the lower numbers, the bursts called by the dispatcher and its small helpers.
#include "effect_start_fixture.hpp"

namespace {
using namespace fxstart;

// Checks a set of effect spawners and their small vector helpers by calling each translated
// function on a simulated console memory. The spawner tests use the shared fixture, where P, V, w
// and S go in and func_800B3C00, the random range and the clock are doubles, so records and draws
// land in vectors the test can read. An unscripted draw returns its low end, which makes the
// expected positions exact sums. Timers, phases and the scale live in console memory and carry
// over between calls inside one test.
TEST(EffectVectorCompare, CountsLeadingEqualComponents) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    const float nan = std::nanf("");
    // v0 tells whether the vectors match in full and v1 how many components match before the first
    // difference. {1, 5, 3} against {1, 2, 3} gives 1, because the equal third component comes
    // after the mismatch. The comparison is by float value, not by bits: NaN differs from itself,
    // while 0.0 and -0.0 count as equal.
    struct Case {
        V3 a, b;
        std::uint32_t v0, v1;
    } cases[] = {{{1, 2, 3}, {1, 2, 4}, 0, 2}, {{1, 2, 3}, {1, 2, 3}, 1, 3}, {{1, 5, 3}, {1, 2, 3}, 0, 1},
                 {{nan, 2, 3}, {nan, 2, 3}, 0, 0}, {{0.0f, 2, 3}, {-0.0f, 2, 3}, 1, 3}};
    for (const Case& c : cases) {
        ram.put_words(0x80100000u, {fb(c.a[0]), fb(c.a[1]), fb(c.a[2])});
        ram.put_words(0x80100010u, {fb(c.b[0]), fb(c.b[1]), fb(c.b[2])});
        EXPECT_EQ(call_with_args(func_800B7B04, ram, &ctx, 0x80100000u, 0x80100010u), c.v0);
        EXPECT_EQ(reg_u32(&ctx, v1), c.v1);
    }
}

// The point in the first argument is changed in place: a share of the vector is added along it,
// then 0.3 of its x and y is applied crosswise, with y feeding x and -x feeding y. With y = 0 the
// crosswise part leaves x alone and pulls the point's y from 1 to -2.
TEST(EffectPointShift, MovesAlongAndAcrossTheVector) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    ram.put_words(0x80100000u, {fb(1.0f), fb(1.0f), fb(1.0f)});
    ram.put_words(0x80100010u, {fb(10.0f), fb(0.0f), fb(2.0f)});
    call_with_args(func_800B7B48, ram, &ctx, 0x80100000u, 0x80100010u);
    EXPECT_FLOAT_EQ(load_f32(ram, 0x80100000u), 2.3f);   // 10 * 0.13 + 1, then + 0 * 0.3
    EXPECT_FLOAT_EQ(load_f32(ram, 0x80100004u), -2.0f);  // 0 + 1, then 0.3 * -10
    EXPECT_FLOAT_EQ(load_f32(ram, 0x80100008u), 1.4f);   // (2 * 0.1 + 0.2) + 1
    EXPECT_EQ(load_f32(ram, 0x80100010u), 10.0f);        // the vector is left alone
}

TEST(GridPanelState, WordTableAndStrength) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    // The index is cut to an integer, so 3.9 picks slot 3 and 17.5 picks slot 17. Slots 0 to 17
    // are accepted; 18, 400 and -1 must leave memory alone.
    struct Case {
        float index;
        std::int32_t slot;  // -1: nothing written
    } cases[] = {{3.9f, 3}, {0.0f, 0}, {17.5f, 17}, {18.0f, -1}, {-1.0f, -1}, {400.0f, -1}};
    for (const Case& c : cases) {
        // Twenty words are cleared for eighteen slots, so a write just past the end would show.
        // The word before the table is watched too, since slot -1 would land there.
        for (std::uint32_t k = 0; k < 20; ++k) store_u32(ram, 0x800E1AD0u + 4 * k, 0);
        store_u32(ram, 0x800E1ACCu, 0);
        // The index travels in float register f12 and the stored word in a1, so both registers are
        // set by hand before the call.
        set_fpr_f32(&ctx, 12, c.index);
        set_reg(&ctx, a1, 0xABCD);
        ASSERT_TRUE(call_checked(func_800BAAFC, ram, &ctx));
        for (std::uint32_t k = 0; k < 20; ++k)
            EXPECT_EQ(load_u32(ram, 0x800E1AD0u + 4 * k), static_cast<std::int32_t>(k) == c.slot ? 0xABCDu : 0u) << c.index;
        EXPECT_EQ(load_u32(ram, 0x800E1ACCu), 0u);
    }
    // The strength is the third argument, passed as raw float bits. The four floats checked after
    // it are constants that the call writes as well.
    call_with_args(func_800BAB1C, ram, &ctx, 0x1, 0x2, fb(0.75f));
    EXPECT_EQ(load_f32(ram, 0x800C5564u), 0.75f);
    EXPECT_EQ(load_f32(ram, 0x800EBB00u), 15.0f);
    EXPECT_EQ(load_f32(ram, 0x800EBB04u), 20.0f);
    EXPECT_EQ(load_f32(ram, 0x800EBB08u), 85.0f);
    EXPECT_EQ(load_f32(ram, 0x800EBB0Cu), 60.0f);
}

using Spawners = StartTest;

// Each call lifts the caller's own P.z by 0.6, so two calls take it from 3 to 4.2, and each emits
// four records. Index 4 is therefore the first record of the second call, and its height of 5.0 is
// measured from the position already raised.
TEST_F(Spawners, Effect5RaisesTheCallersPositionAndAlternatesDrawsAndSpawns) {
    run4(func_800B62D8, 0.5f);
    run4(func_800B62D8, 0.5f);
    EXPECT_FLOAT_EQ(load_f32(ram, kP + 8), 4.2f);  // 1.2 in all
    ASSERT_EQ(spawns.size(), 8u);
    const Spawned& s = spawns[4];
    EXPECT_EQ(s.flags, 0x1103u);
    EXPECT_FLOAT_EQ(s.at[0], 1.0f);
    EXPECT_FLOAT_EQ(s.at[1], 2.5f);
    EXPECT_FLOAT_EQ(s.at[2], 4.2f + 0.8f);
    EXPECT_EQ(s.vec, (V3{1.0f, 0.56f, -0.53f}));
    EXPECT_EQ(s.q, 0.5f);
    EXPECT_EQ(s.w, kW);
    EXPECT_EQ(s.scale, 0.7f);
    EXPECT_EQ(spawns[5].r1, 0.5f);
    EXPECT_EQ(spawns[5].r2, 0.6f);
    EXPECT_FLOAT_EQ(spawns[7].at[2], 4.2f);
    std::vector<std::string> order;
    // Four pairs of draw and spawn make up the first call. The order matters because each draw
    // consumes a value from the random sequence, so drawing everything up front would change the
    // calls seen here.
    for (int i = 0; i < 4; ++i) order.insert(order.end(), {"func_800B39B0", "func_800B3C00"});
    const std::vector<std::string> names = d.call_names();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8), order);
}

// A V with x and y both zero yields nothing, since the sideways offset has no horizontal direction
// to work from. With V = (1, 0, 0) the two records sit 0.9 behind P and 0.4 to either side of it,
// so y becomes 1.6 and 2.4.
TEST_F(Spawners, Effect8NeedsAHorizontalDirection) {
    put(kV, {0.0f, 0.0f, 5.0f});
    run4(func_800B6584, 1.0f);
    EXPECT_TRUE(spawns.empty());
    put(kV, {1.0f, 0.0f, 0.0f});
    run4(func_800B6584, 1.0f);
    ASSERT_EQ(spawns.size(), 2u);
    for (const Spawned& s : spawns) {
        EXPECT_EQ(s.flags, 0x30005100u);
        EXPECT_EQ(s.q, 200.0f);
        EXPECT_EQ(s.r1, 0.2f);
        EXPECT_EQ(s.r2, 0.8f);
        EXPECT_FLOAT_EQ(s.at[0], 0.1f);  // 1 - 0.9
        EXPECT_FLOAT_EQ(s.at[2], 3.2f);
    }
    EXPECT_FLOAT_EQ(spawns[0].at[1], 1.6f);  // 0.4 to one side
    EXPECT_FLOAT_EQ(spawns[1].at[1], 2.4f);  // and to the other
}

TEST_F(Spawners, Effect21DashesAndPhase) {
    put(kP, {0.0f, 0.0f, 0.0f});
    put(kV, {3.0f, 6.0f, 9.0f});
    store_f32(ram, 0x800C556Cu, 0.25f);
    // A zero step keeps the phase at 0.25 while the dashes are checked. With S = 3 and V = (3, 6,
    // 9) the dashes are (1, 2, 3) apart, so record i sits at (0.25 + i) times that step.
    store_f32(ram, kStep, 0.0f);
    run4(func_800B7194, 3.0f);
    ASSERT_EQ(spawns.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const float k = 0.25f + static_cast<float>(i);
        EXPECT_FLOAT_EQ(spawns[i].at[0], k);
        EXPECT_FLOAT_EQ(spawns[i].at[1], 2 * k);
        EXPECT_FLOAT_EQ(spawns[i].at[2], 3 * k);
        EXPECT_FALSE(spawns[i].has_vec);
        // The spawner writes this field itself through the returned record address; the double
        // fills in just the flags and positions.
        EXPECT_EQ(load_f32(ram, rec(i) + 0x44), 400.0f);
    }
    spawns.clear();
    store_f32(ram, 0x800C556Cu, 0.9f);
    // The step is chosen so that the phase grows by 1.4: 0.9 + 1.4 = 2.3, and the whole part is
    // dropped to leave 0.3. The phase moves on even though S = 0 emits no dash.
    store_f32(ram, kStep, 1.4f / 6.123456f);
    run4(func_800B7194, 0.0f);
    EXPECT_TRUE(spawns.empty());
    EXPECT_NEAR(load_f32(ram, 0x800C556Cu), 0.3f, 1e-5);
}

// Two sprays run against one clock. The first emits at 10.0 and blocks itself until 10.05; at
// 10.01 the second still emits, because it does not look at the first one's timer, while the first
// stays silent.
TEST_F(Spawners, RateLimitedSpraysKeepSeparateTimers) {
    run4(func_800B7420, 1.0f);
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].flags, 0x8700Bu);
    // 4 * 8 + 1 is P.x plus eight times V.x, and -4 is the low end of the spread, giving 29. The
    // second spray reaches down to -8 and gives 25.
    EXPECT_FLOAT_EQ(spawns[0].at[0], (4.0f * 8 + 1.0f) - 4.0f);
    EXPECT_FLOAT_EQ(spawns[0].at[2], (6.0f * 8 + 3.0f) - 5.0f);
    EXPECT_EQ(spawns[0].q, 0.5f);
    EXPECT_FLOAT_EQ(spawns[0].r1, 0.2f);
    EXPECT_EQ(spawns[0].vec, (V3{-0.2f, -0.2f, 2.5f}));
    EXPECT_FLOAT_EQ(load_f32(ram, 0x800C5570u), 10.05f);
    now = 10.01f;
    run4(func_800B761C, 1.0f);
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_EQ(spawns[1].flags, 0xA700Bu);
    EXPECT_FLOAT_EQ(spawns[1].at[0], (4.0f * 8 + 1.0f) - 8.0f);  // twice the spread
    EXPECT_FLOAT_EQ(spawns[1].r1, 0.1f);
    run4(func_800B7420, 1.0f);
    EXPECT_EQ(spawns.size(), 2u);
    store_u32(ram, kFirstPass, 1);  // the first pass re-arms the timer at every call
    run4(func_800B7420, 1.0f);
    EXPECT_EQ(spawns.size(), 3u);
    // The spawner leaves the time it read in this shared word.
    EXPECT_EQ(load_f32(ram, kClock), 10.01f);
}

// The byte at kFlag167 is the one effect 167 writes through the dispatcher. When it is set,
// func_800B6A14 returns before any draw or spawn, while func_800B6B18 still emits ten records but
// takes its fourth draw from 0.2 to 1 instead of 1 to 3.
TEST_F(Spawners, Effect60And62FollowTheByte) {
    store_u8(ram, kFlag167, 1);
    run4(func_800B6A14, 1.0f);
    EXPECT_TRUE(spawns.empty());
    EXPECT_TRUE(draws.empty());
    run4(func_800B6B18, 1.0f);
    ASSERT_EQ(spawns.size(), 10u);
    EXPECT_EQ(spawns[0].flags, 0x10003u);
    EXPECT_EQ(spawns[0].q, 0.2f);
    EXPECT_EQ(spawns[0].vec[2], 0.0f);
    EXPECT_EQ(draws[3], std::make_pair(0.2f, 1.0f));
    store_u8(ram, kFlag167, 0);
    spawns.clear();
    draws.clear();
    run4(func_800B6B18, 1.0f);
    EXPECT_EQ(draws[3], std::make_pair(1.0f, 3.0f));
    spawns.clear();
    run4(func_800B6A14, 1.0f);
    ASSERT_EQ(spawns.size(), 10u);
    EXPECT_EQ(spawns[9].flags, 0x21001u);
    EXPECT_EQ(spawns[9].q, 3.0f);  // the height of P
    EXPECT_EQ(spawns[9].vec, (V3{-3.0f, -3.0f, 2.0f}));
}

// The first draw is an angle, and the record lands on a circle of radius S around P in the
// horizontal plane. Checking the distance rather than x and y keeps the test independent of which
// angle came up.
TEST_F(Spawners, Effect35LandsAtDistanceSAcrossTheLine) {
    put(kP, {0.0f, 0.0f, 0.0f});
    put(kV, {0.0f, 0.0f, -1.0f});
    run4(func_800B6C38, 2.0f);
    ASSERT_EQ(spawns.size(), 1u);
    const Spawned& s = spawns[0];
    EXPECT_EQ(s.flags, 0x4000000Au);
    EXPECT_NEAR(std::sqrt(s.at[0] * s.at[0] + s.at[1] * s.at[1]), 2.0f, 1e-5);
    EXPECT_EQ(s.at[2], 0.0f);
    EXPECT_EQ(s.vec, (V3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(draws[0], std::make_pair(-6.28f, 6.28f));
}

TEST_F(Spawners, SingleRecordSpawners) {
    run4(func_800B7360, 0.5f);
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].flags, 0x0Cu);
    EXPECT_EQ(spawns[0].vec, (V3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(spawns[0].q, 1.5f);
    // func_800B68B4 reads this stored point, which effect 50 fills in the running program. The
    // 29.8 expected below is 0.2 under the height of 30 put here.
    put(0x800E1188u, {10.0f, 20.0f, 30.0f});
    run4(func_800B68B4, 0.5f);
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_EQ(spawns[1].flags, 0x90003u);
    EXPECT_FLOAT_EQ(spawns[1].at[0], ((1.0f + 16.0f) - 4.0f) + 3.0f);
    EXPECT_FLOAT_EQ(spawns[1].vec[2], 29.8f);
    EXPECT_EQ(spawns[1].q, 1.0f);
    // func_800B67A0 emits nothing, so the count stays at 2.
    run4(func_800B67A0, 0.5f);
    EXPECT_EQ(spawns.size(), 2u);
}

using Bursts = StartTest;

TEST_F(Bursts, SegmentAndThrownRecords) {
    run4(func_800B67A8, 0.75f);
    ASSERT_EQ(spawns.size(), 3u);
    EXPECT_EQ(spawns[0].flags, 0x5400u);
    // V - P is 3 in x, so the first record starts a twentieth of the way from P towards V, at
    // 1.15, and carries V itself as its vector.
    EXPECT_FLOAT_EQ(spawns[0].at[0], 3.0f * 0.05f + 1.0f);
    EXPECT_EQ(spawns[0].vec, (V3{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(spawns[0].q, 0.75f);
    EXPECT_EQ(spawns[0].r1, 0.2f);
    spawns.clear();
    run4(func_800B7028, 0.75f);
    ASSERT_EQ(spawns.size(), 8u);
    EXPECT_EQ(spawns[7].flags, 0x2103u);
    EXPECT_EQ(spawns[7].q, 4.0f);
    EXPECT_EQ(spawns[7].r1, 0.75f);
    EXPECT_EQ(spawns[7].scale, 0.2f);
    EXPECT_FLOAT_EQ(spawns[7].vec[0], 4.0f * -1.5f + 4.0f * 4.0f);
    EXPECT_EQ(spawns[7].at[0], 1.0f);
    spawns.clear();
    // S = 9 shows up in none of the fields checked here.
    run4(func_800B7A30, 9.0f);
    ASSERT_EQ(spawns.size(), 10u);
    EXPECT_EQ(spawns[0].flags, 0x10001u);
    EXPECT_EQ(spawns[0].vec, (V3{-1.0f, -1.0f, 0.0f}));
    EXPECT_EQ(spawns[0].q, 1.0f);
    EXPECT_EQ(spawns[0].r1, 0.0f);
}

// While the first-pass word is set the timer does not hold calls back, so two calls at the same
// instant both emit. They still arm it, which is why the third call, with the word cleared, is
// refused at 10.0. At 10.06 the wait of 0.05 is over and the timer moves on to 10.11.
TEST_F(Bursts, Effect83EmitsOncePerTwentiethUnlessFirstPass) {
    store_u32(ram, kFirstPass, 1);
    run4(func_800B7834, 1.0f);
    run4(func_800B7834, 1.0f);
    EXPECT_EQ(spawns.size(), 2u);
    store_u32(ram, kFirstPass, 0);
    run4(func_800B7834, 1.0f);
    EXPECT_EQ(spawns.size(), 2u);
    now = 10.06f;
    run4(func_800B7834, 1.0f);
    ASSERT_EQ(spawns.size(), 3u);
    EXPECT_EQ(spawns[2].flags, 0x87007u);
    EXPECT_FLOAT_EQ(spawns[2].at[2], (5.0f * 6.0f + 3.0f) - 4.0f);
    EXPECT_FLOAT_EQ(spawns[2].at[0], (4.0f * 5.0f + 1.0f) + 2.0f * -2.0f);
    EXPECT_EQ(spawns[2].q, 0.5f);
    EXPECT_FLOAT_EQ(spawns[2].r1, 0.2f);
    EXPECT_FLOAT_EQ(load_f32(ram, 0x800C5578u), 10.11f);
}
}  // namespace
