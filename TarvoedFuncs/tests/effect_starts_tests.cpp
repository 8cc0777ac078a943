// The general effect dispatcher and the effect start by number.
#include "effect_start_fixture.hpp"

namespace {
using namespace fxstart;

using Dispatch = StartTest;

// Drives the general dispatcher, func_800B9058, and the start by number, func_800B7C0C, with an
// effect number, P, V, w and S, then reads what they spawned, stored or called. The start handles
// some numbers itself, hands others to dedicated spawners and passes the unlisted ones to the
// dispatcher. Replacing a callee turns it into a recorder, so routing can be checked apart from
// the callee's own work. Draws give their low end unless scripted, and time moves when a test sets
// the clock value.
TEST_F(Dispatch, NumbersWithoutACaseTakeTheDefaultRecord) {
    // Several of these sit right beside handled numbers, such as 70 next to 71, 98 next to 99 and
    // 501 next to 500, so a range that is one too wide shows up. The largest value checks that the
    // number is not taken as a small negative index.
    for (std::uint32_t n : {70u, 73u, 98u, 159u, 501u, 1000u, 0xFFFFFFFFu}) {
        spawns.clear();
        run(func_800B9058, n, 3.0f);
        ASSERT_EQ(spawns.size(), 1u) << n;
        EXPECT_EQ(spawns[0].flags, 0x04010000u);
        EXPECT_EQ(spawns[0].at, (V3{1.0f, 2.0f, 3.0f}));
        EXPECT_FALSE(spawns[0].has_vec);
        // S is 3 in these runs, yet q, r1 and r2 come out as 2, 1 and 1: the default record uses
        // fixed values.
        EXPECT_EQ(spawns[0].q, 2.0f);
        EXPECT_EQ(spawns[0].r1, 1.0f);
        EXPECT_EQ(spawns[0].r2, 1.0f);
        EXPECT_EQ(spawns[0].w, kW);
    }
}

TEST_F(Dispatch, SmallCasesAreDistinct) {
    // Without this replacement the real spawner would add its own eight records to the two counted
    // below.
    TARVO_REPLACE(d, func_800B7028);
    run(func_800B9058, 156, 3.0f);
    run(func_800B9058, 157, 3.0f);
    run(func_800B9058, 158, 3.0f);
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_EQ(spawns[0].flags, 0x10000u);
    EXPECT_EQ(spawns[0].r1, 4.0f);
    // The bits are compared because the value is one step below 1.0f / 3.0f, which rounds to
    // 0x3EAAAAAB; a plain float constant of a third would not match.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(spawns[0].scale), 0x3EAAAAAAu);
    EXPECT_EQ(spawns[1].flags, 0x10006000u);
    EXPECT_EQ(spawns[1].r1, 3.0f);
    EXPECT_EQ(spawns[1].scale, 1.0f);
    const CallList c = d.calls_of("func_800B7028");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].a[0], kP);
    EXPECT_EQ(c[0].a[1], kV);
    EXPECT_EQ(c[0].a[2], kW);
    EXPECT_EQ(c[0].a[3], fb(3.0f));

    // The scale is put back to 1 even for a number that emits nothing, so a value left by an
    // earlier effect does not leak into a later one.
    store_f32(ram, kScale, 5.0f);
    spawns.clear();
    run(func_800B9058, 500, 3.0f);
    EXPECT_TRUE(spawns.empty());
    EXPECT_EQ(load_f32(ram, kScale), 1.0f);
}

// The draw has equal ends, so its result is fixed, but it still has to happen because it uses up a
// value of the random sequence. The start point goes through the same arithmetic as func_800B7B48:
// 4 * 0.13 + 1 + 5 * 0.3 = 3.02.
TEST_F(Dispatch, Effect71DrawsOnceAndRaisesTheIntensity) {
    run(func_800B9058, 71, 2.0f);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].first, 0.6f);
    EXPECT_EQ(draws[0].first, draws[0].second);
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].flags, 0x6000u);
    EXPECT_FLOAT_EQ(spawns[0].at[0], (4.0f * 0.13f + 1.0f) + 5.0f * 0.3f);  // the point shift moved L
    EXPECT_EQ(load_f32(ram, rec(0) + 0x44), 500.0f);
}

TEST_F(Dispatch, IntensityOnlyWhenSpawned) {
    // With the table full the double returns 0 and takes no slot. The dispatcher must test that
    // result before writing the intensity, so the 7 placed in the first record has to survive both
    // calls.
    full = true;
    store_f32(ram, rec(0) + 0x44, 7.0f);
    run(func_800B9058, 110, 42.0f);
    run(func_800B9058, 810, 42.0f);
    EXPECT_EQ(load_f32(ram, rec(0) + 0x44), 7.0f);
    full = false;
    run(func_800B9058, 810, 42.0f);
    // The double logs refused spawns too, so the record that was really made is the last one. The
    // count did not move while the table was full, so it is record 0.
    EXPECT_EQ(spawns.back().flags, 0x13u);
    EXPECT_EQ(spawns.back().vec, (V3{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(load_f32(ram, rec(0) + 0x44), 42.0f);
}

TEST_F(Dispatch, StateOnlyEffects) {
    struct Case {
        float s;
        std::uint8_t byte;
    } cases[] = {{0.01f, 0}, {0.0101f, 1}, {-3.0f, 0}};
    for (const Case& c : cases) {
        // Starting from 7 proves that the byte is written in each case, including those that store
        // 0.
        store_u8(ram, kFlag167, 7);
        run(func_800B9058, 167, c.s);
        EXPECT_EQ(load_u8(ram, kFlag167), c.byte) << c.s;
    }
    // Numbers 100 and 101 set and clear one shared byte.
    run(func_800B9058, 100, 0.0f);
    EXPECT_EQ(load_u8(ram, 0x800C3D5Fu), 1u);
    run(func_800B9058, 101, 0.0f);
    EXPECT_EQ(load_u8(ram, 0x800C3D5Fu), 0u);
    TARVO_REPLACE(d, func_800BAAFC);
    TARVO_REPLACE(d, func_800B41A4);
    // This word comes from effect 50, which stores its w there; effect 120 hands it on as the
    // fourth argument.
    store_u32(ram, 0x800C5540u, 0x77);
    run(func_800B9058, 170, 4.5f);
    EXPECT_EQ(d.calls_of("func_800BAAFC").at(0).f12, 4.5f);
    EXPECT_EQ(d.calls_of("func_800BAAFC").at(0).a[1], kW);
    run(func_800B9058, 120, 2.0f);
    const Call slot = d.calls_of("func_800B41A4").at(0);
    // The vectors are compared by content, so the check does not depend on whether the callee gets
    // the caller's pointers or copies.
    EXPECT_EQ(vec(slot.a[0]), (V3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(vec(slot.a[1]), (V3{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(slot.a[2], fb(2.0f));
    EXPECT_EQ(slot.a[3], 0x77u);
    EXPECT_EQ(load_u32(ram, slot.sp + 0x10), kW);
    EXPECT_TRUE(spawns.empty());
}

TEST_F(Dispatch, Effect262RenderBytes) {
    TARVO_REPLACE(d, func_8008EB50);
    TARVO_REPLACE(d, func_8008EBE4);
    TARVO_REPLACE(d, func_8008EAB8);
    put(kP, {300.0f, 12.7f, -1.0f});
    put(kV, {4.0f, 5.0f, 9.0f});
    run(func_800B9058, 262, 6.9f);
    EXPECT_EQ(load_u8(ram, 0x800C3D8Cu), 0x2Cu);
    EXPECT_EQ(load_u8(ram, 0x800C3D8Du), 0x0Cu);
    EXPECT_EQ(load_u8(ram, 0x800C3D8Eu), 0xFFu);
    EXPECT_EQ(load_u8(ram, 0x800C3D90u), 4u);
    EXPECT_EQ(load_u8(ram, 0x800C3D8Fu), 5u);
    EXPECT_EQ(d.call_names(), (std::vector<std::string>{"func_8008EB50", "func_8008EBE4", "func_8008EAB8"}));
    EXPECT_EQ(d.calls_of("func_8008EBE4").at(0).a[0], 6u);
}

TEST_F(Dispatch, SprayCounts) {
    struct Case {
        std::uint32_t n;
        float vy;
        std::size_t records;
    } cases[] = {{105, 0.0f, 1}, {105, 2.9f, 3}, {105, -1.0f, 0}, {155, -5.0f, 0}, {155, 2.9f, 3}};
    for (const Case& c : cases) {
        spawns.clear();
        put(kV, {0.3f, c.vy, 0.0f});
        run(func_800B9058, c.n, 2.0f);
        ASSERT_EQ(spawns.size(), c.records) << c.n << " " << c.vy;
        for (const Spawned& s : spawns) {
            EXPECT_EQ(s.flags, c.n == 105 ? 0x3E10u : 0x5003u);
            EXPECT_EQ(s.q, 1.0f);
            EXPECT_EQ(s.r1, 0.3f);
            EXPECT_EQ(s.vec, (V3{-2.0f, -2.0f, -2.0f}));
        }
    }
    struct Burst {
        float s;
        std::size_t records;
    } bursts[] = {{0.5f, 7}, {-2.0f, 1}, {-1.0f, 1}};
    for (const Burst& b : bursts) {
        spawns.clear();
        run(func_800B9058, 99, b.s);
        // The check stops the test on a wrong count, so the first element is not read from an
        // empty vector.
        ASSERT_EQ(spawns.size(), b.records) << b.s;
        EXPECT_EQ(spawns[0].flags, 0x4500u);
    }
}

TEST_F(Dispatch, RingsAndRows) {
    put(kV, {2.0f, 0.5f, 0.0f});
    // Effect 711 gives up before its first draw when V.y is 0.5, so the random sequence is not
    // disturbed.
    run(func_800B9058, 711, 1.0f);
    EXPECT_TRUE(draws.empty());
    EXPECT_TRUE(spawns.empty());
    run(func_800B9058, 750, 1.5f);
    ASSERT_EQ(spawns.size(), 10u);
    // 128 bytes are 32 floats, a quarter turn in the 128-entry sine table, so the second read
    // serves as the cosine. Here t0 = 0 and t32 = 1, which puts the first record of a ring with
    // radius 2 at (1, 4, 3).
    const float t0 = load_f32(ram, kAngles), t32 = load_f32(ram, kAngles + 128);
    EXPECT_EQ(spawns[0].flags, 0x1005u);
    EXPECT_EQ(spawns[0].at, (V3{1.0f + 2.0f * t0, 2.0f + 2.0f * t32, 3.0f}));
    EXPECT_EQ(spawns[0].vec, (V3{t0 * 2.0f, 2.0f * t32, 1.53f}));
    EXPECT_EQ(spawns[0].q, 1.5f);
    EXPECT_EQ(spawns[0].scale, 0.2f);

    spawns.clear();
    put(kP, {1.0f, 0.0f, 0.0f});
    put(kV, {10.0f, 0.0f, 0.0f});
    run(func_800B9058, 751, 1.0f);
    ASSERT_EQ(spawns.size(), 5u);
    // V.x - P.x is 9, and each later record gets one less, down to 5.
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(spawns[k].vec[0], 9.0f - static_cast<float>(k));

    spawns.clear();
    // S = 0.5 gives no record here, whereas S = 4 gives four in the line row test.
    run(func_800B9058, 720, 0.5f);
    EXPECT_TRUE(spawns.empty());
    put(kV, {1.0f, 0.0f, 0.0f});
    run(func_800B9058, 175, 2.0f);  // the target equals the position
    EXPECT_TRUE(spawns.empty());
}

// The emitter runs at most once in 0.2 seconds: started at 10.0, it refuses 10.1 and accepts 10.3.
// The record count follows S, three for 2.5 and one for 0.5. V.x is used as q up to 300, but 301
// falls back to 250.
TEST_F(Dispatch, Effect777Emitter) {
    put(kV, {301.0f, 1.0f, 1.0f});
    run(func_800B9058, 777, 2.5f);
    ASSERT_EQ(spawns.size(), 3u);
    EXPECT_EQ(spawns[0].flags, 0x10003100u);
    EXPECT_EQ(spawns[0].q, 250.0f);
    EXPECT_EQ(spawns[0].at[0], 0.0f);  // rnd(-1, 1) + 1 at the low end
    EXPECT_EQ(load_u32(ram, 0x800C553Cu), kW);
    EXPECT_FLOAT_EQ(load_f32(ram, 0x800C5560u), 10.2f);
    now = 10.1f;
    run(func_800B9058, 777, 2.5f);
    EXPECT_EQ(spawns.size(), 3u);
    now = 10.3f;
    put(kV, {300.0f, 1.0f, 1.0f});
    run(func_800B9058, 777, 0.5f);
    ASSERT_EQ(spawns.size(), 4u);
    EXPECT_EQ(spawns[3].q, 300.0f);
}

// A link is known by its two end points in either order, so repeating the call, or swapping P and
// V, adds no record. Moving one end from z = 3 to 3.5 makes it a different link and gives a second
// record.
TEST_F(Dispatch, Effect163LinksOnce) {
    run(func_800B9058, 163, 1.0f);
    run(func_800B9058, 163, 1.0f);
    put(kP, {4.0f, 5.0f, 6.0f});
    put(kV, {1.0f, 2.0f, 3.0f});
    run(func_800B9058, 163, 1.0f);
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].flags, 0x60000000u);
    EXPECT_EQ(vec(rec(0) + 0x0C), (V3{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(load_u8(ram, 0x800C5544u), 1u);
    put(kV, {1.0f, 2.0f, 3.5f});
    run(func_800B9058, 163, 1.0f);
    EXPECT_EQ(spawns.size(), 2u);
}

TEST_F(Dispatch, Effect175SparksConvergeOnThePosition) {
    put(kP, {0.0f, 0.0f, 0.0f});
    put(kV, {0.0f, 0.0f, 10.0f});
    // Enough scripted values for two draws in each of the twelve records.
    script.assign(24, 1.0f);
    run(func_800B9058, 175, 4.0f);
    ASSERT_EQ(spawns.size(), 12u);
    const Spawned& s = spawns[0];
    EXPECT_EQ(s.flags, 0x12u);
    EXPECT_EQ(s.vec, (V3{0.0f, 0.0f, 0.0f}));
    // The offset is taken from V, the target at height 10, while each record's vector holds P, the
    // point the sparks head for.
    const float dx = s.at[0], dy = s.at[1], dz = s.at[2] - 10.0f;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 2.0f, 1e-5);  // half of S from the target
}

TEST_F(Dispatch, LineRowAndDriftingDirection) {
    // The effects in this test read double constants from console memory, so these must be set
    // before the call.
    store_f64(ram, 0x800C9818u, 1.0);  // the line length factor
    put(kV, {5.0f, 6.0f, 7.0f});
    run(func_800B9058, 720, 4.0f);
    ASSERT_EQ(spawns.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const float k = static_cast<float>(i);
        // V - P is (4, 4, 4) and S = 4 splits it into four steps of (1, 1, 1). The last record is
        // at (4, 5, 6), one step short of V.
        EXPECT_EQ(spawns[i].at, (V3{1.0f + k, 2.0f + k, 3.0f + k}));
        EXPECT_EQ(spawns[i].vec, (V3{0.0f, 0.0f, -1.0f}));
        EXPECT_EQ(spawns[i].flags, 0x1000u);
        EXPECT_EQ(spawns[i].q, 2.0f);
    }

    spawns.clear();
    draws.clear();
    store_f64(ram, 0x800C9820u, 1.0);
    store_f64(ram, 0x800C9828u, 2.0);
    run(func_800B9058, 770, 1.0f);
    ASSERT_EQ(spawns.size(), 5u);
    // The five records run from i = -2 to 2, so index 2 is the middle one, where the offset
    // vanishes and the stored constants appear unchanged.
    EXPECT_EQ(spawns[2].r1, 2.0f);  // i = 0
    EXPECT_EQ(spawns[2].q, 1.0f);
    // The product has to be rounded as a float before it is widened. For i = 2 it is about 0.4,
    // giving r1 near 2.8 and q near 0.6; working in double throughout could change the last bits
    // that the exact comparison sees.
    const double a = static_cast<double>(0.2f * 2.0f);  // the single product, widened
    EXPECT_EQ(spawns[4].r1, static_cast<float>((a + 1.0) * 2.0));
    EXPECT_EQ(spawns[4].q, static_cast<float>(1.0 - a));
    EXPECT_EQ(spawns[4].vec, (V3{5.0f, 6.0f, 7.0f}));
    EXPECT_FLOAT_EQ(spawns[0].at[2], 3.0f + 1.2f);
    EXPECT_EQ(draws.size(), 1u + 5u * 3u);  // the scale once, three per record

    spawns.clear();
    store_f32(ram, kStep, 0.5f);
    run(func_800B9058, 132, 1.0f);
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_NEAR(spawns[0].vec[0], -0.70710678f, 1e-6);
    EXPECT_NEAR(spawns[0].vec[1], 0.0f, 1e-6);
    EXPECT_NEAR(spawns[0].vec[2], 0.70710678f, 1e-6);
    EXPECT_EQ(spawns[1].vec[0], spawns[0].vec[2]);  // x and z swapped
    EXPECT_EQ(spawns[1].at, (V3{6.0f, 8.0f, 10.0f}));  // moved on by V
    EXPECT_EQ(spawns[0].flags, 0x20004000u);
    EXPECT_FLOAT_EQ(spawns[0].r1, 0.6f);
    EXPECT_EQ(load_f32(ram, 0x800C558Cu), 0.5f);
    EXPECT_FLOAT_EQ(load_f32(ram, 0x800C5590u), 3.45f);
    EXPECT_FLOAT_EQ(load_f32(ram, 0x800C5594u), 1.5782f);
}

using Start = StartTest;

// The dispatcher is replaced, so the test sees exactly what the start passes on: number, P, V and
// w in registers and S in the fifth argument's stack slot.
TEST_F(Start, UnlistedNumbersReachTheDispatcherUntouched) {
    TARVO_REPLACE(d, func_800B9058);
    for (std::uint32_t n : {0u, 3u, 68u, 0xFFFFFFF0u}) {
        run(func_800B7C0C, n, 2.5f);
        const Call c = d.calls_of("func_800B9058").back();
        EXPECT_EQ(c.a[0], n);
        EXPECT_EQ(c.a[1], kP);
        EXPECT_EQ(c.a[2], kV);
        EXPECT_EQ(c.a[3], kW);
        EXPECT_EQ(load_f32(ram, c.sp + 0x10), 2.5f);
    }
    // 16 has its own spawner, which emits nothing, so neither the records nor the dispatcher's
    // call count change.
    run(func_800B7C0C, 16, 2.5f);
    EXPECT_TRUE(spawns.empty());
    EXPECT_EQ(d.count("func_800B9058"), 4u);
}

TEST_F(Start, NumbersHandedToTheirSpawners) {
    TARVO_REPLACE(d, func_800B62D8);
    TARVO_REPLACE(d, func_800B6584);
    TARVO_REPLACE(d, func_800B6EC8);
    TARVO_REPLACE(d, func_800B67A0);
    TARVO_REPLACE(d, func_800B7194);
    TARVO_REPLACE(d, func_800B7420);
    TARVO_REPLACE(d, func_800B6C38);
    TARVO_REPLACE(d, func_800B68B4);
    TARVO_REPLACE(d, func_800B6A14);
    TARVO_REPLACE(d, func_800B6B18);
    TARVO_REPLACE(d, func_800B7360);
    TARVO_REPLACE(d, func_800B761C);
    const std::pair<std::uint32_t, const char*> table[] = {
        {5, "func_800B62D8"},  {8, "func_800B6584"},  {15, "func_800B6EC8"}, {16, "func_800B67A0"},
        {21, "func_800B7194"}, {28, "func_800B7420"}, {35, "func_800B6C38"}, {52, "func_800B68B4"},
        {60, "func_800B6A14"}, {62, "func_800B6B18"}, {65, "func_800B7360"}, {67, "func_800B761C"}};
    for (const auto& [n, name] : table) {
        // A wrong scale is planted before each number to show that the start resets it to 1. S
        // arrives on the stack and must leave in a3, as the spawners expect it there.
        store_f32(ram, kScale, 9.0f);
        run(func_800B7C0C, n, 1.25f);
        const CallList c = d.calls_of(name);
        ASSERT_EQ(c.size(), 1u) << n;
        EXPECT_EQ(c[0].a[0], kP);
        EXPECT_EQ(c[0].a[1], kV);
        EXPECT_EQ(c[0].a[2], kW);
        EXPECT_EQ(c[0].a[3], fb(1.25f));
        EXPECT_EQ(load_f32(ram, kScale), 1.0f);
    }
}

// The vector is normalised in the caller's memory, not in a copy: (3, 0, 4) has length 5 and
// becomes (0.6, 0, 0.8), so code that uses V after the call sees the unit vector. The very short
// vector given to number 20 is turned down before it is changed.
TEST_F(Start, Effect19NormalisesTheCallersVector) {
    put(kV, {3.0f, 0.0f, 4.0f});
    run(func_800B7C0C, 19, 2.0f);
    EXPECT_EQ(vec(kV), (V3{0.6f, 0.0f, 0.8f}));
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].flags, 0x20002100u);
    EXPECT_EQ(spawns[0].vec, (V3{0.6f, 0.0f, 0.8f}));
    EXPECT_EQ(spawns[0].q, 2.0f);
    EXPECT_EQ(spawns[0].r1, 0.5f);
    put(kV, {0.01f, 0.01f, 0.01f});
    run(func_800B7C0C, 20, 2.0f);
    EXPECT_EQ(spawns.size(), 1u);
    EXPECT_EQ(vec(kV), (V3{0.01f, 0.01f, 0.01f}));
}

TEST_F(Start, Effect11RingSteps) {
    // Each table entry holds its own index, so the positions reveal which entries were read.
    for (std::uint32_t k = 0; k < 128; ++k) store_f32(ram, kAngles + 4 * k, static_cast<float>(k));
    put(kV, {1.0f, 0.9f, 0.0f});
    run(func_800B7C0C, 11, 1.0f);
    EXPECT_TRUE(spawns.empty());
    put(kV, {1.0f, 4.0f, 0.0f});
    run(func_800B7C0C, 11, 1.0f);
    ASSERT_EQ(spawns.size(), 4u);
    // These match i * 127 / 4 cut to an integer: 31.75, 63.5 and 95.25 become 31, 63 and 95. A
    // plain quarter of 128 would give 32, 64 and 96.
    const float steps[] = {0, 31, 63, 95};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(spawns[i].at[0], 1.0f + steps[i]);
        EXPECT_EQ(spawns[i].vec[0], steps[i]);
        EXPECT_EQ(spawns[i].vec[2], 1.53f);
        EXPECT_EQ(spawns[i].flags, 0x3303u);
    }
    EXPECT_EQ(load_f32(ram, kScale), 0.2f);
}

// The two loops differ at the low end. Effect 30 runs its body at least once, so S = -4 still
// gives one record, while effect 55 tests first and gives none for V.y = -1. Otherwise both emit
// the integer part plus one.
TEST_F(Start, LoopCounts) {
    run(func_800B7C0C, 30, 0.5f);
    EXPECT_EQ(spawns.size(), 1u);
    spawns.clear();
    run(func_800B7C0C, 30, 3.0f);
    EXPECT_EQ(spawns.size(), 4u);
    spawns.clear();
    run(func_800B7C0C, 30, -4.0f);
    EXPECT_EQ(spawns.size(), 1u);
    struct Case {
        float vy;
        std::size_t records;
    } cases[] = {{0.0f, 1}, {2.0f, 3}, {-1.0f, 0}, {-3.0f, 0}};
    for (const Case& c : cases) {
        spawns.clear();
        put(kV, {0.25f, c.vy, 0.0f});
        run(func_800B7C0C, 55, 1.0f);
        EXPECT_EQ(spawns.size(), c.records) << c.vy;
        for (const Spawned& s : spawns) EXPECT_EQ(s.r1, 0.25f);
    }
}

TEST_F(Start, RateLimitsAndThresholds) {
    store_f32(ram, 0x800C5580u, 0.0f);
    // The scripted draw becomes the waiting time, 10 + 0.25. The timer is armed even though the
    // height test then stops the spawn.
    script = {0.25f};
    run(func_800B7C0C, 26, 1.0f);  // P.z = 3 above X = 1
    EXPECT_TRUE(spawns.empty());
    EXPECT_FLOAT_EQ(load_f32(ram, 0x800C5580u), 10.25f);

    run(func_800B7C0C, 7, 1.0f);
    now = 10.1f;
    run(func_800B7C0C, 7, 1.0f);
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].flags, 0x10003300u);
    EXPECT_EQ(spawns[0].q, 4.0f);
    EXPECT_EQ(spawns[0].r1, 6.0f);

    spawns.clear();
    // S selects one of two forms, with the change somewhere between 8 and 9; flags and r1 both
    // differ. Both calls emit at the same clock value, so no timer holds back the second.
    run(func_800B7C0C, 48, 9.0f);
    run(func_800B7C0C, 48, 8.0f);
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_EQ(spawns[0].flags, 0x10002400u);
    EXPECT_FLOAT_EQ(spawns[0].r1, 6.3f);
    EXPECT_EQ(spawns[1].flags, 0x10003400u);
    EXPECT_FLOAT_EQ(spawns[1].r1, 0.4f);
}

// Effect 50 emits nothing and leaves P, V and w in memory for later effects: func_800B68B4 reads
// the stored point, and effect 120 passes on the stored w.
TEST_F(Start, Effect50StoresAndEffect52ReadsIt) {
    TARVO_REPLACE(d, func_800B68B4);
    run(func_800B7C0C, 50, 0.0f);
    EXPECT_EQ(vec(0x800E1188u), (V3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(vec(0x800E1194u), (V3{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(load_u32(ram, 0x800C5540u), kW);
    EXPECT_TRUE(spawns.empty());
}
}  // namespace
