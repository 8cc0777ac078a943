// The camera's target point: table accessors, the visibility test of a point, the candidate
// check against the held point, and applying or clearing a target point.
#include <cmath>

#include "collision_fixture.hpp"
#include "tarvo/overlays.hpp"
#include "tarvoed/tables.hpp"

namespace {
using namespace collision_test;

// Tests how the camera picks, keeps, applies and drops a target point, one step at a time with the
// steps below it doubled. The frame at f ties the data together: it points to the state block p,
// to the current parameter set and to set1, and it holds the eye, node and focus points.
// Candidates are generated and scored, sorted, checked one after another and written out. The pass
// steps then apply the point found, hold it or clear the state, guided by timers and flag bits in
// p. Distances and limits are read from fixed tuning words, which the tests must set first.
constexpr std::uint32_t kMinDistance = 0x800EB890u, kHoldLimit = 0x800EB8A0u, kFramePeriod = 0x800E1C14u,
                        kMargin = 0x800C68B0u;

// Builds the frame that the tests share: f + 0x08 points to the state block p, f + 0x0C to the
// current set and f + 0x10 to set1. Some functions swap the pointer at f + 0x0C for a while, which
// is why several tests check that it is cur again afterwards.
class CameraTargetTest : public CollisionTest {
protected:
    std::uint32_t f = 0x80300000u, p = 0x80301000u, cur = 0x80302000u, set1 = 0x80302100u;
    void SetUp() override {
        // The line-of-sight tests are reached through the function lookup.
        tarvo::overlays::reset_for_tests();
        // The lookup state outlives a single test, so it is reset before the code tables are
        // registered and the sections prepared and loaded.
        tarvoed::register_code_tables();
        tarvo::overlays::prepare_sections();
        tarvo::overlays::load_overlay_section(0x1000, 0x80000400, 0x100000);
        // Section 1 at its own addresses, as the game's fixed-section patch places it.
        tarvo::overlays::unload_overlay_range(0x8001D1F0, 0xAE210);
        // This section also lies inside the large load above: 0x8001D1F0 is 0x1CDF0 past
        // 0x80000400, and 0x1000 + 0x1CDF0 gives the offset 0x1DDF0. The unload removes that
        // placement before the section is loaded at 0x80026D80.
        tarvo::overlays::load_overlay_section(0x1DDF0, 0x80026D80, 0xA2D20);
        store_u32(ram, f + 0x08, p);
        store_u32(ram, f + 0x0C, cur);
        store_u32(ram, f + 0x10, set1);
        // Together with the 0.5 in the current set this gives the near limit of 1.5 that the
        // visibility and candidate tests rely on.
        store_f32(ram, kMinDistance, 1.0f);
        store_f32(ram, cur + 0x20, 0.5f);
    }
};

TEST_F(CameraTargetTest, TableAccessorsReadTheirEntries) {
    store_u32(ram, 0x800BFA50u + 3 * 16, 0x11111111u);
    store_u32(ram, 0x800BFA54u + 3 * 16, 0x22222222u);
    store_u32(ram, 0x800BFA90u + 5 * 8, 0x33333333u);
    store_u8(ram, 0x800BFA94u + 5 * 8, 0x44);
    store_u32(ram, 0x800BFBE0u + 2 * 8, 0x55555555u);
    // Returns the address of the entry's field and loads nothing: 0x800BFA58 plus 3 entries of 16
    // bytes. The other accessors return the stored value, and func_8004A490 reads a single byte.
    EXPECT_EQ(call(func_8004A450, 3), 0x800BFA58u + 48);
    EXPECT_EQ(call(func_8004A464, 3), 0x11111111u);
    EXPECT_EQ(call(func_8004A478, 3), 0x22222222u);
    EXPECT_EQ(call(func_8004A4A4, 5), 0x33333333u);
    EXPECT_EQ(call(func_8004A490, 5), 0x44u);
    EXPECT_EQ(call(func_8004A4D4, 2), 0x55555555u);
}

// Each line-of-sight test answers `hidden` and records the points it was handed.
TEST_F(CameraTargetTest, VisibilityChoosesTheTestsByFlags) {
    put(f + 0x44, 0, 0, 0);
    // near_pt is 1.2 from the eye and so inside the 1.5 limit. far_pt is 5 away (a 3-4-5 triangle)
    // and leaves the decision to the line tests.
    const std::uint32_t near_pt = vec(1.2f, 0, 0), far_pt = vec(0, 3, 4);
    struct Case {
        std::uint32_t pt, flags;
        int thick, ring, node;  // results of the doubles
        std::uint32_t want;
        std::vector<std::string> calls;
    };
    // Bit 0 asks for a test from the eye, and bit 2 selects func_800486B8 for it instead of
    // func_80048868. Bit 1 asks for the test from the node's point. A point counts as hidden only
    // if no requested test finds a clear line... the table fixes the exact answers: with flags 3,
    // a clear first test still leads to the second one, whose 1 makes the result 1.
    const Case cases[] = {
        {near_pt, 7, 0, 0, 0, 1, {}},  // within 1.0 + 0.5
        {far_pt, 0, 1, 1, 1, 0, {}},
        {far_pt, 1, 1, 0, 1, 0, {"func_80048868"}},  // bit 1 clear: the node's view is not tested
        {far_pt, 3, 1, 0, 1, 1, {"func_80048868", "func_80048678"}},
        {far_pt, 5, 1, 0, 0, 1, {"func_800486B8"}},
        {far_pt, 7, 0, 1, 0, 0, {"func_800486B8", "func_80048678"}},
        {far_pt, 2, 1, 1, 0, 0, {"func_80048678"}},
    };
    for (const Case& c : cases) {
        Doubles d;
        // The returned lambda outlives this call, so `r` and `from` are captured by value. `c` may
        // be a reference because the case table lives longer than the doubles.
        auto answer = [this, &c](int r, std::uint32_t from) {
            return [this, &c, r, from](std::uint8_t*, cpu_context* x) {
                EXPECT_EQ(reg_u32(x, a0), f);
                EXPECT_EQ(reg_u32(x, a1), from);
                EXPECT_EQ(reg_u32(x, a2), c.pt);
                set_ret(x, r);
            };
        };
        TARVO_REPLACE(d, func_800486B8, answer(c.thick, f + 0x44));
        TARVO_REPLACE(d, func_80048868, answer(c.ring, f + 0x44));
        TARVO_REPLACE(d, func_80048678, answer(c.node, f + 0x20));
        const std::uint32_t got = call(func_800488A8, f, c.pt, c.flags);
        EXPECT_EQ(got, c.want) << c.flags;
        EXPECT_EQ(d.call_names(), c.calls) << c.flags;
    }
}

TEST_F(CameraTargetTest, VisiblePointIsOffsetFromTheFocusAndWritten) {
    put(f + 0x50, 10, 20, 30);
    const std::uint32_t off = vec(1, 2, 3), out = vec(-1, -1, -1);
    for (const int hidden : {1, 0}) {  // hidden first: out stays untouched
        Doubles d;
        // The second argument must point to the focus plus the offset: (10, 20, 30) + (1, 2, 3) is
        // (11, 22, 33). The result is inverted on the way out, so hidden gives 0 and visible gives
        // 1.
        TARVO_REPLACE(d, func_800488A8, [&](std::uint8_t* r, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), f);
            EXPECT_EQ((std::vector<float>{load_f32(r, reg_u32(x, a1)), load_f32(r, reg_u32(x, a1) + 4),
                                          load_f32(r, reg_u32(x, a1) + 8)}),
                      (std::vector<float>{11, 22, 33}));
            EXPECT_EQ(reg_u32(x, a2), 0x0Du);  // the flags byte of a3
            set_ret(x, hidden);
        });
        EXPECT_EQ(call(func_800489D8, f, off, out, 0xFF0Du), hidden ? 0u : 1u);
        EXPECT_EQ(get(out), hidden ? (std::vector<float>{-1, -1, -1}) : (std::vector<float>{11, 22, 33}));
        EXPECT_EQ(d.count("func_800488A8"), 1u);
    }
}

TEST_F(CameraTargetTest, HeldPointIsReplacedOnlyWhenFartherByTheMargin) {
    store_f32(ram, kFramePeriod, 0.02f);
    store_u16(ram, kHoldLimit, 5);  // 5 frames: 100 ms
    store_f64(ram, kMargin, 0.5);
    // Distances are measured from p + 0x10, and the held point at p + 0x1C is 2 away from it. With
    // the margin of 0.5 a candidate has to be more than 2.5 away to replace it.
    put(p + 0x10, 0, 0, 0);
    put(p + 0x1C, 2, 0, 0);
    // A held point is protected only when p + 0x60 is nonzero, bit 3 of p + 0x75 is set and the
    // time at p + 0x70 is below the limit. Time 100 already counts as over. A NaN distance fails
    // the comparison that would keep the held point, so the candidate is accepted.
    struct Case {
        std::uint32_t mode;
        float held;
        std::uint8_t f75;
        float qx;
        std::uint32_t want;
    } cases[] = {
        {0, 0, 8, 0, 1},        // nothing held: any point, even the node's own
        {1, 100, 8, 0, 1},      // the hold time is over
        {1, 50, 0, 0, 1},       // the held point is not from a re-search
        {1, 50, 8, 2.5f, 0},    // exactly margin farther: kept
        {1, 50, 8, 2.6f, 1},
        {1, 50, 8, NAN, 1},
        {2, 50, 8, 1.0f, 0},
    };
    for (const Case& c : cases) {
        store_u32(ram, p + 0x60, c.mode);
        store_f32(ram, p + 0x70, c.held);
        store_u8(ram, p + 0x75, c.f75);
        EXPECT_EQ(call(func_8004A120, f, vec(c.qx, 0, 0)), c.want) << c.mode << " " << c.qx;
    }
}

TEST_F(CameraTargetTest, AimIntoSetOneRestoresTheCurrentSet) {
    const std::uint32_t pt = vec(1, 2, 3);
    // The aim step writes to whichever set f + 0x0C names. The pointer must therefore be set1
    // during this call and cur once func_80049FF0 returns, or later steps would work on the wrong
    // set.
    TARVO_REPLACE(doubles, func_80049F04, [&](std::uint8_t* r, cpu_context* x) {
        EXPECT_EQ(reg_u32(x, a0), f);
        EXPECT_EQ(reg_u32(x, a1), pt);
        EXPECT_EQ(load_u32(r, f + 0x0C), set1);
    });
    call(func_80049FF0, f, pt);
    EXPECT_EQ(doubles.count("func_80049F04"), 1u);
    EXPECT_EQ(load_u32(ram, f + 0x0C), cur);
}

TEST_F(CameraTargetTest, ApplyingAPointAimsPlacesAndRemembersIt) {
    const std::uint32_t x = vec(7, 8, 9);
    put(f + 0x20, 1, 2, 3);
    // Both bytes are seeded to show how they change: p + 0x76 must be cleared before func_800303B8
    // runs, and p + 0x75 must gain bit 2 while keeping bit 0, going from 0x01 to 0x05.
    store_u8(ram, p + 0x76, 1);
    store_u8(ram, p + 0x75, 0x01);
    TARVO_REPLACE(doubles, func_800303B8, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), p);
        EXPECT_EQ(load_u8(r, p + 0x76), 0u);
    });
    // The four values are written to the set that is current during the aim. Both cur and set1
    // must hold them at the end, so they are aimed into one set and copied to the other.
    TARVO_REPLACE(doubles, func_80049F04, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), x);
        const std::uint32_t s = load_u32(r, reg_u32(c, a0) + 0x0C);
        store_f32(r, s + 0x18, 4);
        store_f32(r, s + 0x1C, 5);
        store_f32(r, s + 0x28, 1.5f);
        store_f32(r, s + 0x30, 0.25f);
    });
    // Order matters here: the placement step must already find state 1 in p + 0x60 and the copied
    // yaw in the current set.
    TARVO_REPLACE(doubles, func_8005A374, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), f);
        EXPECT_EQ(load_u32(r, p + 0x60), 1u);
        EXPECT_EQ(load_f32(r, cur + 0x28), 1.5f);
    });
    call(func_8004A02C, f, x);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_800303B8", "func_80049F04", "func_8005A374"}));
    EXPECT_EQ(load_u8(ram, p + 0x75), 0x05u);
    for (const std::uint32_t off : {0x18u, 0x1Cu, 0x28u, 0x30u}) EXPECT_EQ(load_f32(ram, cur + off), load_f32(ram, set1 + off));
    // The node's point at the time of applying is stored with the target point. These are the two
    // points that func_8004A120 later measures its distances from and to.
    EXPECT_EQ(get(p + 0x10), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(get(p + 0x1C), (std::vector<float>{7, 8, 9}));
}

TEST_F(CameraTargetTest, ClearingTheTargetStateResetsAndPlaces) {
    store_u32(ram, p + 0x60, 2);
    // The loop hands both functions the same check, so it calls replace() directly and supplies
    // each name itself. call_names() reports these strings, so they must match the expected list.
    for (auto fn : {&func_80030430, &func_80030494})
        doubles.replace(reinterpret_cast<const void*>(fn), fn == &func_80030430 ? "func_80030430" : "func_80030494",
                        [&](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), p); });
    // Bit 2 of p + 0x75 has to be set before the placement step runs, just as when a point is
    // applied.
    TARVO_REPLACE(doubles, func_8005A7A8, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), f);
        EXPECT_EQ(load_u8(r, p + 0x75) & 4u, 4u);
    });
    call(func_8004A2B4, f);
    EXPECT_EQ(load_u32(ram, p + 0x60), 0u);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80030430", "func_80030494", "func_8005A7A8"}));
}

// The ring test double records its arguments, stack words included.
struct Ring {
    std::uint32_t node, a, b;
    float ra, rb;
    std::int32_t n;
    std::vector<float> end;
};
// `out` is held by reference and must stay alive while calls go through `d`. The fifth and sixth
// arguments are read at sp + 0x10 and sp + 0x14, and the end point is copied at once because the
// caller may have built it in temporary storage.
void record_ring(Doubles& d, std::vector<Ring>& out, int result) {
    TARVO_REPLACE(d, func_800482F0, [&out, result](std::uint8_t* r, cpu_context* x) {
        const std::uint32_t s = reg_u32(x, sp), b = reg_u32(x, a2);
        out.push_back({reg_u32(x, a0), reg_u32(x, a1), b, std::bit_cast<float>(reg_u32(x, a3)), load_f32(r, s + 0x10),
                       load_s32(r, s + 0x14), {load_f32(r, b), load_f32(r, b + 4), load_f32(r, b + 8)}});
        set_ret(x, result);
    });
}

TEST_F(CameraTargetTest, RingTestsUseTheirTuningTriples) {
    // Each test has its own two radii and ray count: func_80048678 reads the first three words
    // stored here and func_80048868 the last three. Distinct values reveal a mix-up between them.
    store_f32(ram, 0x800EB858u, 0.1f);
    store_f32(ram, 0x800EB85Cu, 0.2f);
    store_u16(ram, 0x800EB898u, 4);
    store_f32(ram, 0x800EB860u, 0.3f);
    store_f32(ram, 0x800EB864u, 0.4f);
    store_u16(ram, 0x800EB89Au, 0xFFFF);  // a signed halfword
    std::vector<Ring> rings;
    record_ring(doubles, rings, 1);
    EXPECT_EQ(call(func_80048678, f, 0x80180000u, 0x80180010u), 1u);
    EXPECT_EQ(call(func_80048868, f, 0x80180020u, 0x80180030u), 1u);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0].node, f);
    EXPECT_EQ(rings[0].a, 0x80180000u);
    EXPECT_EQ(rings[0].b, 0x80180010u);
    EXPECT_EQ(rings[0].ra, 0.1f);
    EXPECT_EQ(rings[0].rb, 0.2f);
    EXPECT_EQ(rings[0].n, 4);
    EXPECT_EQ(rings[1].a, 0x80180020u);
    EXPECT_EQ(rings[1].ra, 0.3f);
    EXPECT_EQ(rings[1].rb, 0.4f);
    EXPECT_EQ(rings[1].n, -1);
}

// func_800486B8 uses the same tuning triple as func_80048678 but moves the end point 0.35 further
// along the line.
TEST_F(CameraTargetTest, ThickTestReachesBeyondThePoint) {
    store_f32(ram, 0x800EB858u, 0.1f);
    store_f32(ram, 0x800EB85Cu, 0.2f);
    store_u16(ram, 0x800EB898u, 3);
    std::vector<Ring> rings;
    record_ring(doubles, rings, 0);
    const std::uint32_t e = vec(1, 1, 1);
    EXPECT_EQ(call(func_800486B8, f, e, vec(1, 1, 3)), 0u);
    EXPECT_EQ(call(func_800486B8, f, e, e), 0u);  // zero length: the direction stays zero
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0].a, e);
    // From z = 1 to z = 3 the length is 2, so the ray ends at 1 + 2.35 = 3.35. The sum is
    // bracketed this way because the comparison is exact and float rounding depends on the order
    // of the additions.
    EXPECT_EQ(rings[0].end, (std::vector<float>{1, 1, 1.0f + (2.0f + 0.35f)}));
    EXPECT_EQ(rings[0].ra, 0.1f);
    EXPECT_EQ(rings[0].rb, 0.2f);
    EXPECT_EQ(rings[0].n, 3);
    EXPECT_EQ(rings[1].end, (std::vector<float>{1, 1, 1}));
}

TEST_F(CameraTargetTest, ScoreOrderAndNeighbourCells) {
    // The comparison reads the float at +0x0C of each record and puts the lower score first. With
    // a NaN on either side neither "less" nor "equal" holds, so the answer falls through to 1.
    const struct {
        float x, y;
        std::int32_t want;
    } cases[] = {{1, 2, -1}, {2, 2, 0}, {3, 2, 1}, {NAN, 2, 1}, {2, NAN, 1}};
    const std::uint32_t ra = 0x80190000u, rb = 0x80190010u;
    for (const auto& c : cases) {
        store_f32(ram, ra + 0x0C, c.x);
        store_f32(ram, rb + 0x0C, c.y);
        EXPECT_EQ(static_cast<std::int32_t>(call(func_80048EA4, ra, rb)), c.want) << c.x << " " << c.y;
    }
    // The neighbour list is reached through the cell's record, with the pointer at +0x28 and the
    // count at +0x2C. The third entry is really in memory but lies past the count of 2, so it must
    // not be found.
    const std::uint32_t cell = 0x801A0000u, rec = 0x801A0100u, list = 0x801A0200u;
    store_u32(ram, cell + 4, rec);
    store_u32(ram, rec + 0x28, list);
    store_u32(ram, rec + 0x2C, 2);
    store_u32(ram, list, 0x801B0000u);
    store_u32(ram, list + 4, 0x801C0000u);
    store_u32(ram, list + 8, 0x801D0000u);  // past the length
    EXPECT_EQ(call(func_80047D90, cell, 0x801C0000u), 1u);
    EXPECT_EQ(call(func_80047D90, cell, 0x801D0000u), 0u);
}

TEST_F(CameraTargetTest, AimStepWritesDistanceYawAndPitchOfTheCurrentSet) {
    // The direction runs from the focus to the point: (4, 4, 0) - (1, 0, 0) is (3, 4, 0), with
    // length 5. That length must end up in both +0x18 and +0x1C of the set.
    put(f + 0x50, 1, 0, 0);
    const std::uint32_t pt = vec(4, 4, 0);
    TARVO_REPLACE(doubles, func_80059260, [&](std::uint8_t* r, cpu_context* x) {
        EXPECT_EQ(reg_u32(x, a0), f);
        put(reg_u32(x, a1), 0, 0, -1);
    });
    // The angles come back through pointers: a3 receives the one for +0x28, and the fifth argument
    // the one for +0x30. Different values show that the two are not swapped.
    TARVO_REPLACE(doubles, func_80047550, [&](std::uint8_t* r, cpu_context* x) {
        EXPECT_EQ(reg_u32(x, a0), cur);
        EXPECT_EQ(get(reg_u32(x, a1)), (std::vector<float>{0, 0, -1}));
        EXPECT_EQ(get(reg_u32(x, a2)), (std::vector<float>{3, 4, 0}));
        const std::uint32_t st = reg_u32(x, sp);
        EXPECT_EQ(load_u32(r, st + 0x14), f + 0xB8);
        store_f32(r, reg_u32(x, a3), 1.25f);
        store_f32(r, load_u32(r, st + 0x10), 0.5f);
    });
    call(func_80049F04, f, pt);
    EXPECT_EQ(load_f32(ram, cur + 0x18), 5.0f);
    EXPECT_EQ(load_f32(ram, cur + 0x1C), 5.0f);
    EXPECT_EQ(load_f32(ram, cur + 0x28), 1.25f);
    EXPECT_EQ(load_f32(ram, cur + 0x30), 0.5f);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80059260", "func_80047550"}));
}

TEST_F(CameraTargetTest, ScoreAgainstTheReferenceAim) {
    put(f + 0x50, 10, 0, 0);
    store_u32(ram, cur + 0x68, 0xAAAA0001u);
    store_u32(ram, cur + 0x6C, 0xBBBB0002u);
    store_u8(ram, cur + 0x78, 7);
    // Differences are rounded to hundredths before weighting: a yaw difference of 0.004 counts as
    // 0 and one of 0.006 as 0.01. A distance difference of 0.5 is weighted by 0.1 and gives 0.05.
    // A pitch of 4 folds to 2 pi - 4 = 2.283, which rounds to 2.28 and scores 22.8.
    const struct {
        float ref_yaw, ref_pitch, ref_dist, yaw, pitch, dist, want;
    } cases[] = {
        {1.0f, 0.5f, 3.0f, 1.0f, 0.5f, 3.0f, 0.0f},
        {1.0f, 0.5f, 3.0f, 1.004f, 0.5f, 3.0f, 0.0f},
        {1.0f, 0.5f, 3.0f, 1.006f, 0.5f, 3.0f, 0.01f},
        {1.0f, 0.5f, 3.0f, 1.0f, 0.5f, 3.5f, (50.0f * 0.01f) * 0.1f},
        // a candidate pitch above pi is wrapped, a reference one is folded
        {1.0f, 0.0f, 3.0f, 1.0f, 4.0f, 3.0f, 228.0f * 0.1f},
        {1.0f, 4.0f, 3.0f, 1.0f, 0.0f, 3.0f, 228.0f * 0.1f},
        {6.0f, 0.5f, 3.0f, 0.2831853f, 0.5f, 3.0f, 0.0f},  // 2 pi - 6 against 0.283: both fold to 0.283
    };
    for (const auto& c : cases) {
        store_f32(ram, 0x800DD0A0u, c.ref_yaw);
        store_f32(ram, 0x800DD0A8u, c.ref_pitch);
        store_f32(ram, 0x800DD090u, c.ref_dist);
        Doubles d;
        // The aim must go into a scratch set, or scoring a candidate would overwrite the camera's
        // real values. The scratch set still needs the words at +0x68 and +0x6C and the byte at
        // +0x78 from the current set. The point passed on is the focus plus the offset, (10, 0, 0)
        // + (1, 2, 3).
        TARVO_REPLACE(d, func_80049F04, [&](std::uint8_t* r, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), f);
            EXPECT_EQ(get(reg_u32(x, a1)), (std::vector<float>{11, 2, 3}));
            const std::uint32_t set = load_u32(r, f + 0x0C);
            EXPECT_NE(set, cur);
            EXPECT_EQ(load_u32(r, set + 0x68), 0xAAAA0001u);
            EXPECT_EQ(load_u32(r, set + 0x6C), 0xBBBB0002u);
            EXPECT_EQ(load_u8(r, set + 0x78), 7u);
            store_f32(r, set + 0x18, c.dist);
            store_f32(r, set + 0x28, c.yaw);
            store_f32(r, set + 0x30, c.pitch);
        });
        call(func_80048A60, f, vec(1, 2, 3));
        // The score is returned in float register 0. A tolerance is used because the expected
        // values are worked out by a different chain of float operations.
        EXPECT_NEAR(fpr_f32(&ctx, 0), c.want, 1e-5f) << c.yaw << " " << c.pitch << " " << c.dist;
        EXPECT_EQ(load_u32(ram, f + 0x0C), cur);
    }
}

TEST_F(CameraTargetTest, CandidateAcceptance) {
    put(f + 0x44, 0, 0, 0);
    store_f32(ram, 0x800EB88Cu, 0.75f);
    const std::uint32_t e = vec(3, 0, 0), close = vec(1, 0, 0);
    // `es` is the candidate's score and `ref` the score to beat. `near_wanted` and `near_pos` are
    // the answers for the points at f + 0x2C and f + 0x20, and `replaceable` is the answer of
    // func_8004A120.
    struct Case {
        std::uint32_t e, mode;
        float es, ref;
        int replaceable, near_wanted, near_pos;
        std::uint32_t want;
        std::vector<std::string> calls;
    };
    const std::string R = "func_8004A120", N = "func_800473E4";
    // Scores matter only with bit 3: an improvement of 0.04 is too small, while 0.06 gets as far
    // as the held-point check. The cheap rejections come first, so a refused score or a point too
    // close to the eye causes no calls. In mode 0 the point at f + 0x2C is checked before the one
    // at f + 0x20, and a hit on the first ends the test.
    const Case cases[] = {
        {e, 0, 5, 0, 1, 0, 0, 1, {N, N}},
        {e, 8, 1.0f, 1.04f, 1, 0, 0, 0, {}},        // only 0.04 better
        {e, 8, 1.0f, 1.0f, 1, 0, 0, 0, {}},
        {e, 8, 1.0f, 1.06f, 0, 0, 0, 0, {R}},
        {e, 8, NAN, 1.06f, 1, 0, 0, 1, {R, N, N}},  // NaN does not reject
        {close, 0, 0, 0, 1, 0, 0, 0, {}},          // within 1.0 + 0.5 of the eye
        {e, 0, 0, 0, 1, 1, 0, 0, {N}},
        {e, 4, 0, 0, 1, 1, 1, 1, {}},               // bit 2 alone: no point checks
        {e, 12, 1.0f, 2.0f, 1, 1, 1, 0, {R, N}},    // bits 2 and 3: the node's point only
    };
    for (const Case& c : cases) {
        Doubles d;
        TARVO_REPLACE(d, func_8004A120, [&](std::uint8_t* r, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), f);
            EXPECT_EQ(get(reg_u32(x, a1)), get(c.e));
            set_ret(x, c.replaceable);
        });
        // Answers whether the candidate lies within 0.75 of one of the two points. A yes rejects
        // the candidate, as it would hardly differ from a point already in use.
        TARVO_REPLACE(d, func_800473E4, [&](std::uint8_t* r, cpu_context* x) {
            EXPECT_EQ(get(reg_u32(x, a0)), get(c.e));
            EXPECT_EQ(std::bit_cast<float>(reg_u32(x, a2)), 0.75f);
            const std::uint32_t to = reg_u32(x, a1);
            EXPECT_TRUE(to == f + 0x2C || to == f + 0x20);
            set_ret(x, to == f + 0x2C ? c.near_wanted : c.near_pos);
        });
        // The mode is the fifth argument, so it travels on the stack and not in a register.
        stack({c.mode});
        EXPECT_EQ(call(func_80048D14, f, c.e, bits(c.es), bits(c.ref)), c.want) << c.mode << " " << c.es;
        EXPECT_EQ(d.call_names(), c.calls) << c.mode << " " << c.es;
    }
}

// The candidate generator stands in with `count` entries whose scores are their index.
TEST_F(CameraTargetTest, SearchTakesTheFirstAcceptableCandidate) {
    const std::uint32_t out = 0x801E0000u;
    // Three different x values show which point the reference score is based on. With bit 3 alone
    // it is f + 0x2C, giving 5 - 1 = 4. With bit 2 as well it is f + 0x20, giving 6 - 1 = 5.
    put(f + 0x2C, 5, 0, 0);
    put(f + 0x20, 6, 0, 0);
    put(f + 0x50, 1, 0, 0);
    // The result tells where the accepted candidate stood: index 0 gives 1, index 2 gives 2, and
    // no accepted candidate gives 0. In the last row the stored count of 300 is cut to 256, so
    // index 299 is never reached and the result is 0. `from_x` matters only in modes with bit 3.
    const struct {
        std::uint32_t mode, count, accepted;  // index of the first accepted candidate, or none
        std::uint32_t want, sorted;
        float from_x;
    } cases[] = {
        {5, 3, 0, 1, 3, 0}, {13, 3, 2, 2, 3, 5}, {3, 3, 99, 0, 3, 0}, {8, 0, 0, 0, 0, 4}, {2, 300, 299, 0, 256, 0},
    };
    for (const auto& c : cases) {
        Doubles d;
        TARVO_REPLACE(d, func_80048A60, [&](std::uint8_t* r, cpu_context* x) {
            EXPECT_EQ(get(reg_u32(x, a1)), (std::vector<float>{c.from_x, 0, 0}));
            set_ret_f32(x, 7.5f);
        });
        // Writes at most 256 entries, which is what the table holds, but stores the full count.
        // The search itself therefore has to limit the count before it sorts.
        TARVO_REPLACE(d, func_80048EE4, [&](std::uint8_t* r, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), f);
            EXPECT_EQ(reg_u32(x, a1), c.mode);
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(c.count, 256); ++i) {
                put(0x800F07B0u + 16 * i, float(i), 0, 0);
                store_f32(r, 0x800F07B0u + 16 * i + 12, float(i));
            }
            store_u16(r, 0x800BFA40u, static_cast<std::uint16_t>(c.count));
        });
        // The arguments are those of a qsort: base, count, entry size and the address of the
        // comparison function func_80048EA4. The double can leave the order alone because the
        // entries are already ascending by score.
        TARVO_REPLACE(d, func_80016510, [&](std::uint8_t*, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), 0x800F07B0u);
            EXPECT_EQ(reg_u32(x, a1), c.sorted);
            EXPECT_EQ(reg_u32(x, a2), 16u);
            EXPECT_EQ(reg_u32(x, a3), 0x80048EA4u);
        });
        // The index is recovered from the entry's address at 16 bytes per entry. Without bit 3 no
        // reference score is computed and 0 is passed in its place.
        TARVO_REPLACE(d, func_80048D14, [&](std::uint8_t* r, cpu_context* x) {
            const std::uint32_t i = (reg_u32(x, a1) - 0x800F07B0u) / 16;
            EXPECT_EQ(reg_u32(x, a2), bits(float(i)));
            EXPECT_EQ(reg_u32(x, a3), bits((c.mode & 8) ? 7.5f : 0.0f));
            EXPECT_EQ(load_u32(r, reg_u32(x, sp) + 0x10), c.mode);
            set_ret(x, i >= c.accepted ? 1 : 0);
        });
        // `out` must already be zero at this point. It is set to -1 before the search, so the
        // check shows that the search clears it first, and after a search without a result it
        // stays zero.
        TARVO_REPLACE(d, func_800489D8, [&](std::uint8_t* r, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a2), out);
            EXPECT_EQ(reg_u32(x, a3), c.mode);
            EXPECT_EQ(get(out), (std::vector<float>{0, 0, 0}));
            put(out, 9, 9, 9);
            set_ret(x, 1);
        });
        put(out, -1, -1, -1);
        EXPECT_EQ(call(func_80049564, f, out, c.mode), c.want) << c.mode;
        EXPECT_EQ(d.count("func_80048A60"), (c.mode & 8) ? 1u : 0u);
        EXPECT_EQ(get(out), c.want ? (std::vector<float>{9, 9, 9}) : (std::vector<float>{0, 0, 0}));
    }
}

// The placement step stands in by putting the local frame's +0x2C point at (yaw, pitch, 2) from a
// +0x50 point at the origin; scores are the entry's yaw.
class CandidateTableTest : public CameraTargetTest {
protected:
    std::uint32_t node = 0x80320000u, view = 0x80321000u;
    // Gets one pitch per placement, so its size counts the placement steps and its order shows the
    // sequence of pitches tried.
    std::vector<float> pitches;
    void SetUp() override {
        CameraTargetTest::SetUp();
        store_u32(ram, f + 0x1C, node);
        put(f + 0x50, 0, 0, 0);
        // The distance between this point and the focus at the origin is the r from which the
        // candidate distances 0.5 r and 0.33 r are derived.
        put(f + 0x38, 0, 0, 4);  // r = 4
        // A recognisable value, because the word must read 0 while candidates are being placed and
        // hold 0x1234 again afterwards.
        store_u32(ram, view + 0x60, 0x1234u);
        store_f32(ram, 0x800DD0A0u, 0.0f);
        store_f32(ram, 0x800DD0A8u, 0.3f);
        TARVO_REPLACE(doubles, func_800477CC, [this](std::uint8_t* r, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), node);
            store_u32(r, reg_u32(x, a1) + 0x08, view);
        });
        TARVO_REPLACE(doubles, func_80059798, [](std::uint8_t*, cpu_context*) {});
        // Returns its input unchanged, so the yaw values in the table stay plain multiples of the
        // step and can be compared exactly.
        TARVO_REPLACE(doubles, func_80047668, [](std::uint8_t*, cpu_context* x) { set_ret_f32(x, f12_f32(x)); });
        // The placement works on a frame passed in a0 and on that frame's own set, in which bit
        // 0x40 of the halfword at +0x72 must be on. Yaw and pitch are copied into the resulting
        // point so that the table entries show which angles produced them.
        TARVO_REPLACE(doubles, func_8005A7A8, [this](std::uint8_t* r, cpu_context* x) {
            const std::uint32_t l = reg_u32(x, a0), set = load_u32(r, l + 0x0C);
            EXPECT_EQ(load_u32(r, view + 0x60), 0u);
            EXPECT_EQ(load_u16(r, set + 0x72) & 0x40u, 0x40u);
            pitches.push_back(load_f32(r, set + 0x30));
            put(l + 0x2C, load_f32(r, set + 0x28), load_f32(r, set + 0x30), 2);
            put(l + 0x50, 0, 0, 0);
        });
        TARVO_REPLACE(doubles, func_80048A60, [this](std::uint8_t* r, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), f);
            set_ret_f32(x, load_f32(r, reg_u32(x, a1)));
        });
    }
};

TEST_F(CandidateTableTest, EntriesPerYawStepFollowTheMode) {
    // A full turn in 8 steps with four pitches each gives 32 entries. Mode 4 adds one entry per
    // step (40) and mode 12 adds two (48), while option bit 0x40 takes these extras away again.
    const float step = 6.2831855f / 8.0f;
    store_f32(ram, 0x800EB868u, step);
    store_f32(ram, 0x800EB86Cu, step);
    const struct {
        std::uint32_t mode;
        std::uint16_t options;
        std::uint32_t want;
    } cases[] = {{0, 0, 32}, {4, 0, 40}, {12, 0, 48}, {8, 0, 32}, {12, 0x40, 32}};
    for (const auto& c : cases) {
        store_u16(ram, 0x800EB8D4u, c.options);
        pitches.clear();
        call(func_80048EE4, f, c.mode);
        EXPECT_EQ(load_u16(ram, 0x800BFA40u), c.want) << c.mode;
        EXPECT_EQ(load_u32(ram, view + 0x60), 0x1234u);
        // The extra entries of modes 4 and 12 need no placement of their own: there are 32
        // placements in every case, even when the table ends up with 48 entries.
        EXPECT_EQ(pitches.size(), 32u);
        // The first pitch is the reference pitch stored at 0x800DD0A8. After it come 0, a quarter
        // of pi and minus a quarter of pi.
        EXPECT_EQ((std::vector<float>(pitches.begin(), pitches.begin() + 4)),
                  (std::vector<float>{0.3f, 0.0f, std::bit_cast<float>(0x3F490FDBu), std::bit_cast<float>(0xBF490FDBu)}));
    }
    // mode 12: per step the offset, its direction at 0.5 r and at 0.33 r, then the three pitches
    store_u16(ram, 0x800EB8D4u, 0);
    call(func_80048EE4, f, 12u);
    // Mode 12 writes six entries per yaw step, so the second step starts at index 6.
    const std::uint32_t e = 0x800F07B0u + 16 * 6;  // second step
    EXPECT_EQ(load_f32(ram, e), step);
    EXPECT_EQ(load_f32(ram, e + 12), step);  // its score
    const std::vector<float> d = {load_f32(ram, e + 16), load_f32(ram, e + 20), load_f32(ram, e + 24)};
    EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 2.0f, 1e-5f);
    const std::vector<float> d3 = {load_f32(ram, e + 32), load_f32(ram, e + 36), load_f32(ram, e + 40)};
    EXPECT_NEAR(std::sqrt(d3[0] * d3[0] + d3[1] * d3[1] + d3[2] * d3[2]), 0.33f * 4.0f, 1e-5f);
    EXPECT_EQ(load_f32(ram, e + 48 + 4), 0.0f);  // then the fixed pitches
}

TEST_F(CandidateTableTest, ATinyYawStepStopsAtTheTableCapacity) {
    // The table begins at 0x800F07B0 and holds 256 entries of 16 bytes, 0x1000 bytes in all, so
    // this word is the first one behind it. It must survive the run.
    store_u32(ram, 0x800F17B0u, 0xC0FFEE00u);  // the data after the table
    store_f32(ram, 0x800EB868u, 0.001f);       // 6283 steps, four entries each
    store_u16(ram, 0x800EB8D4u, 0);
    call(func_80048EE4, f, 0);
    EXPECT_EQ(load_u16(ram, 0x800BFA40u), 256u);
    EXPECT_EQ(load_u32(ram, 0x800F17B0u), 0xC0FFEE00u);
    // The number of placements is capped too, so the loop really ends when the table is full: 64
    // yaw steps with four pitches each.
    EXPECT_EQ(pitches.size(), 256u);
}

// The pass steps with the search, the applying and the frame's own search as recording doubles.
class PassStepTest : public CameraTargetTest {
protected:
    std::uint32_t t = 0x80330000u;
    // The answer of the search double, read at the time of the call, so a test can change it after
    // SetUp.
    int found = 0;
    void SetUp() override {
        CameraTargetTest::SetUp();
        store_u32(ram, f + 0x00, t);
        store_f32(ram, kFramePeriod, 0.02f);
        // Writes the point even when `found` is 0, so a caller has to go by the result and not by
        // the contents of the output.
        TARVO_REPLACE(doubles, func_80049564, [this](std::uint8_t* r, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), f);
            put(reg_u32(x, a1), 4, 5, 6);
            set_ret(x, found);
        });
        TARVO_REPLACE(doubles, func_8004A02C, [this](std::uint8_t*, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), f);
            EXPECT_EQ(get(reg_u32(x, a1)), (std::vector<float>{4, 5, 6}));
        });
        TARVO_REPLACE(doubles, func_8004971C, [this](std::uint8_t*, cpu_context* x) { EXPECT_EQ(reg_u32(x, a0), f); });
        TARVO_REPLACE(doubles, func_8004A2B4, [this](std::uint8_t*, cpu_context* x) { EXPECT_EQ(reg_u32(x, a0), f); });
    }
    std::uint32_t search_mode() const { return doubles.calls_of("func_80049564").at(0).a[2]; }
};

TEST_F(PassStepTest, ConditionalSearchNeedsTheTrackingBits) {
    // The search runs only if p + 0x60 is not 2, bit 0x1000 of the set's flags and bit 1 of p +
    // 0x74 are clear, and the low two bits of t + 0x168 are both set. Flag 0x0008 changes the
    // search mode from 3 to 2. A point found is applied, otherwise func_8004971C takes over.
    const struct {
        std::uint32_t mode, flags70;
        std::uint8_t f74, track;
        int found;
        std::vector<std::string> calls;
        std::uint32_t search;
    } cases[] = {
        {0, 0, 0, 3, 1, {"func_80049564", "func_8004A02C"}, 3},
        {1, 0x0008, 0, 3, 0, {"func_80049564", "func_8004971C"}, 2},
        {2, 0, 0, 3, 1, {}, 0},
        {0, 0x1000, 0, 3, 1, {}, 0},
        {0, 0, 2, 3, 1, {}, 0},
        {0, 0, 0, 1, 1, {}, 0},
    };
    for (const auto& c : cases) {
        Doubles d;
        found = c.found;
        TARVO_REPLACE(d, func_80049564, [&](std::uint8_t*, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a2), c.search);
            put(reg_u32(x, a1), 4, 5, 6);
            set_ret(x, c.found);
        });
        TARVO_REPLACE(d, func_8004A02C, [](std::uint8_t*, cpu_context*) {});
        TARVO_REPLACE(d, func_8004971C, [](std::uint8_t*, cpu_context*) {});
        store_u32(ram, p + 0x60, c.mode);
        store_u32(ram, cur + 0x70, c.flags70);
        store_u8(ram, p + 0x74, c.f74);
        store_u8(ram, t + 0x168, c.track);
        store_f32(ram, p + 0x64, 9.0f);
        call(func_80049E44, f);
        EXPECT_EQ(d.call_names(), c.calls);
        // The timer at p + 0x64 restarts only when a search was made. A pass that is turned away
        // keeps its 9.0.
        EXPECT_EQ(load_f32(ram, p + 0x64), c.calls.empty() ? 9.0f : 0.0f);
    }
}

TEST_F(PassStepTest, ReSearchWhenThePointIsHidden) {
    // The eye is 3 away from the node's point. A range of 5 in the set lets the visibility test
    // run, and the range of 2 further down prevents it.
    put(f + 0x44, 0, 0, 0);
    put(f + 0x20, 0, 0, 3);
    store_f32(ram, cur + 0x20, 5.0f);
    store_u8(ram, t + 0x168, 1);
    for (const int hidden : {0, 1}) {
        Doubles d;
        TARVO_REPLACE(d, func_800488A8, [&](std::uint8_t*, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), f);
            EXPECT_EQ(reg_u32(x, a1), f + 0x2C);
            EXPECT_EQ(reg_u32(x, a2), 3u);
            set_ret(x, hidden);
        });
        TARVO_REPLACE(d, func_80049564, [&](std::uint8_t*, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a2), 3u);
            put(reg_u32(x, a1), 4, 5, 6);
            set_ret(x, 2);
        });
        TARVO_REPLACE(d, func_8004A02C, [](std::uint8_t*, cpu_context*) {});
        store_u8(ram, p + 0x75, 0);
        call(func_8004984C, f);
        EXPECT_EQ(d.count("func_8004A02C"), hidden ? 1u : 0u);
        // Bit 3 marks the point as coming from a re-search, and func_8004A120 protects a held
        // point only while this bit is set. The applying step is doubled here, so the bit must be
        // set by func_8004984C itself.
        EXPECT_EQ(load_u8(ram, p + 0x75), hidden ? 8u : 0u);
    }
    // the node beyond the set's range: no test at all
    store_f32(ram, cur + 0x20, 2.0f);
    Doubles d;
    TARVO_REPLACE(d, func_800488A8, [](std::uint8_t*, cpu_context* x) { set_ret(x, 1); });
    call(func_8004984C, f);
    EXPECT_TRUE(d.call_names().empty());
}

TEST_F(PassStepTest, TimedSearchWaitsForARequest) {
    store_u16(ram, 0x800EB89Eu, 5);  // 100 ms
    // Each call adds these 60 ms to the timer: 60, then 120, then 180. The limit of 5 frames at 20
    // ms is passed at the second call, but without a request in p + 0x17C nothing is searched.
    store_u32(ram, 0x800E1C0Cu, 60);
    store_f32(ram, p + 0x64, 0.0f);
    call(func_8004A314, f);
    EXPECT_EQ(load_f32(ram, p + 0x64), 60.0f);
    call(func_8004A314, f);
    call(func_8004A314, f);  // past the limit without a request: keeps growing
    EXPECT_EQ(load_f32(ram, p + 0x64), 180.0f);
    EXPECT_EQ(doubles.count("func_80049564"), 0u);
    // Without a result the request stays pending, though the timer still restarts. Result 1 clears
    // the target state and result 2 applies the new point. Only result 2 writes 8 to 0x800C0650
    // and removes bit 3 from p + 0x75, taking 0x0C to 0x04.
    const struct {
        int found;
        std::uint8_t after_req;
        std::vector<std::string> calls;
        std::uint8_t closer;
    } cases[] = {{0, 1, {"func_80049564"}, 0xAA}, {1, 0, {"func_80049564", "func_8004A2B4"}, 0xAA},
                 {2, 0, {"func_80049564", "func_8004A02C"}, 8}};
    for (const auto& c : cases) {
        Doubles d;
        found = c.found;
        TARVO_REPLACE(d, func_80049564, [&](std::uint8_t*, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a2), 11u);
            put(reg_u32(x, a1), 4, 5, 6);
            set_ret(x, c.found);
        });
        TARVO_REPLACE(d, func_8004A02C, [](std::uint8_t*, cpu_context*) {});
        TARVO_REPLACE(d, func_8004A2B4, [](std::uint8_t*, cpu_context*) {});
        store_u8(ram, 0x800C0650u, 0xAA);
        store_u8(ram, p + 0x75, 0x0C);
        store_u8(ram, p + 0x17C, 1);
        store_f32(ram, p + 0x64, 200.0f);
        call(func_8004A314, f);
        EXPECT_EQ(d.call_names(), c.calls);
        EXPECT_EQ(load_f32(ram, p + 0x64), 0.0f);
        EXPECT_EQ(load_u8(ram, p + 0x17C), c.after_req);
        EXPECT_EQ(load_u8(ram, 0x800C0650u), c.closer);
        EXPECT_EQ(load_u8(ram, p + 0x75), c.found == 2 ? 0x04u : 0x0Cu);
    }
    store_u16(ram, 0x800EB8D4u, 0x20);  // searches switched off
    Doubles d;
    TARVO_REPLACE(d, func_80049564, [](std::uint8_t*, cpu_context* x) { set_ret(x, 1); });
    store_u8(ram, p + 0x17C, 1);
    call(func_8004A314, f);
    EXPECT_TRUE(d.call_names().empty());
}

TEST_F(PassStepTest, FramesOwnSearchHoldsTheFoundPoint) {
    // Option bit 2 adds bit 3 to the search mode, making 13 out of 5, so the candidates are then
    // also measured against a reference score.
    for (const std::uint16_t options : {0, 4}) {
        for (const int r : {0, 0x100, 1}) {  // only the low byte of the result counts
            Doubles d;
            TARVO_REPLACE(d, func_80049564, [&](std::uint8_t*, cpu_context* x) {
                EXPECT_EQ(reg_u32(x, a0), f);
                EXPECT_EQ(reg_u32(x, a2), options ? 13u : 5u);
                put(reg_u32(x, a1), 4, 5, 6);
                set_ret(x, r);
            });
            store_u16(ram, 0x800EB8D4u, options);
            store_u32(ram, p + 0x60, 0);
            put(p + 0x1C, 0, 0, 0);
            call(func_8004971C, f);
            // A point found here is held directly: state 2 and the point are stored in p, and the
            // applying step is not called. Without a result both stay as they were.
            EXPECT_EQ(load_u32(ram, p + 0x60), r == 1 ? 2u : 0u);
            EXPECT_EQ(get(p + 0x1C), r == 1 ? (std::vector<float>{4, 5, 6}) : (std::vector<float>{0, 0, 0}));
        }
    }
}

TEST_F(PassStepTest, OcclusionCheckTimersAndFallbacks) {
    store_u16(ram, 0x800EB89Cu, 5);  // check every 100 ms
    store_u16(ram, 0x800EB8A2u, 10);  // blocked for over 200 ms
    store_u32(ram, 0x800E1C0Cu, 50);
    put(f + 0x44, 0, 0, 5);
    put(f + 0x20, 0, 0, 0);
    // `t68` is the time since the last check, `t6c` the time blocked so far and `still` the time
    // in p + 0x70. `ring` and `hidden` are the answers of the two line tests, and `geometry` is
    // the byte expected at 0x800BFA42.
    struct Case {
        float t68, t6c, still;
        std::vector<float> v;  // the node's vector
        int ring, hidden;
        std::vector<std::string> calls;
        float t6c_after;
        std::uint8_t geometry;
    };
    const std::string N = "func_800473E4", R = "func_80048868", H = "func_800488A8", S = "func_80049564",
                      A = "func_8004A02C", O = "func_8004971C";
    // Each pass adds 50 ms. A timer at 60 reaches 110 and passes the 100 ms interval, while one at
    // 0 does not. A blocked time of 160 grows to 210, over the 200 ms limit, and leads to
    // func_8004971C. One of 20 grows only to 70, so the point's visibility decides. The movement
    // checks are made only while no blocked time has built up.
    const Case cases[] = {
        {0, 0, 0, {1, 0, 0}, 0, 0, {}, 0, 1},                    // 50 ms: not yet
        {60, 0, 0, {1, 0, 0}, 0, 0, {N, N, R}, 0, 1},            // clear view
        {60, 0, 0, {0, 0, 2}, 0, 0, {N, N, R}, 0, 0},            // moving along the line to the eye
        {60, 0, 500, {0, 0, 2}, 0, 0, {R}, 0, 0},                // still for ten frames
        {60, 0, 0, {0, 0, 0}, 1, 0, {N, R, H}, 50, 1},           // blocked, point visible
        {60, 160, 0, {0, 0, 2}, 1, 0, {R, O}, 0, 1},             // blocked too long
        {60, 100, 0, {0, 0, 2}, 0, 0, {R}, 0, 1},
        {60, 20, 0, {0, 0, 2}, 1, 1, {R, H, S, A}, 0, 1},        // blocked, point hidden: re-search
    };
    for (const Case& c : cases) {
        Doubles d;
        // Acts as a test for the zero vector, the tolerance being 0.0001 as float bits. The first
        // call gets the node's vector and the second a vector that vanishes when the movement runs
        // along the line to the eye: (0, 0, 2) lies along (0, 0, 5), and (1, 0, 0) does not.
        TARVO_REPLACE(d, func_800473E4, [&](std::uint8_t* r, cpu_context* x) {
            EXPECT_EQ(get(reg_u32(x, a1)), (std::vector<float>{0, 0, 0}));
            EXPECT_EQ(reg_u32(x, a2), 0x38D1B717u);
            const auto v = get(reg_u32(x, a0));
            set_ret(x, v[0] == 0 && v[1] == 0 && v[2] == 0 ? 1 : 0);
        });
        TARVO_REPLACE(d, func_80048868, [&](std::uint8_t*, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a1), f + 0x44);
            EXPECT_EQ(reg_u32(x, a2), f + 0x20);
            set_ret(x, c.ring);
        });
        TARVO_REPLACE(d, func_800488A8, [&](std::uint8_t*, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a1), f + 0x2C);
            EXPECT_EQ(reg_u32(x, a2), 3u);
            set_ret(x, c.hidden);
        });
        TARVO_REPLACE(d, func_80049564, [&](std::uint8_t*, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a2), 3u);
            put(reg_u32(x, a1), 4, 5, 6);
            set_ret(x, 1);
        });
        TARVO_REPLACE(d, func_8004A02C, [](std::uint8_t*, cpu_context*) {});
        TARVO_REPLACE(d, func_8004971C, [](std::uint8_t*, cpu_context*) {});
        store_f32(ram, p + 0x68, c.t68);
        store_f32(ram, p + 0x6C, c.t6c);
        store_f32(ram, p + 0x70, c.still);
        store_u8(ram, p + 0x75, 0);
        put(t + 0xF8, c.v[0], c.v[1], c.v[2]);
        // Starts at 1 so that the cases expecting 0 prove a write: standing still for long enough,
        // or moving along the line to the eye, switches the byte off.
        store_u8(ram, 0x800BFA42u, 1);
        call(func_800499CC, f);
        EXPECT_EQ(d.call_names(), c.calls) << c.t68 << " " << c.t6c;
        // A pass that is not yet due must leave the blocked time alone. A due pass with a clear
        // view resets it to 0, and so does a fallback or a re-search.
        EXPECT_EQ(load_f32(ram, p + 0x6C), c.calls.empty() ? c.t6c : c.t6c_after) << c.t6c;
        EXPECT_EQ(load_u8(ram, 0x800BFA42u), c.geometry) << c.still;
        EXPECT_EQ(load_u8(ram, p + 0x75), d.count("func_8004A02C") ? 8u : 0u);
    }
}

TEST_F(CameraTargetTest, AngleStepsAndTheRadiusTest) {
    const float pi = std::bit_cast<float>(0x40490FDBu), two_pi = std::bit_cast<float>(0x40C90FDBu);
    // `wrapped` is the result expected from func_80047668 and `signed_` the one from
    // func_800475E4. Only a single turn is added: -7 becomes about -0.717 and is still negative.
    // The signed form turns -pi into +pi and 4 into 4 - 2 pi, while the wrapped form leaves 4
    // alone and takes 2 pi to 0.
    const struct {
        float a, wrapped, signed_;
    } cases[] = {{-7.0f, -7.0f + two_pi, -7.0f + two_pi}, {-pi, -pi + two_pi, pi}, {two_pi, 0.0f, two_pi - two_pi},
                 {1.0f, 1.0f, 1.0f}, {4.0f, 4.0f, 4.0f - two_pi}};
    for (const auto& c : cases) {
        set_fpr_f32(&ctx, 12, c.a);
        call(func_80047668);
        EXPECT_EQ(fpr_f32(&ctx, 0), c.wrapped) << c.a;
        // The argument is loaded again because float register 12 need not survive the first call.
        set_fpr_f32(&ctx, 12, c.a);
        call(func_800475E4);
        EXPECT_EQ(fpr_f32(&ctx, 0), c.signed_) << c.a;
    }
    const std::uint32_t o = vec(0, 0, 0);
    // The limit is inclusive: (3, 4, 0) is exactly 5 away and counts as within. A NaN distance
    // also answers 1, so a caller that rejects near points will reject it.
    EXPECT_EQ(call(func_800473E4, vec(3, 4, 0), o, bits(5.0f)), 1u);  // exactly r
    EXPECT_EQ(call(func_800473E4, vec(3, 4.01f, 0), o, bits(5.0f)), 0u);
    EXPECT_EQ(call(func_800473E4, vec(NAN, 0, 0), o, bits(5.0f)), 1u);
    const std::uint32_t yaw = vec(-1.0f, 0, 0), pitch = vec(2.0f, 0, 0);
    // The yaw is wrapped by one turn, and the pitch is mirrored about a quarter turn: 2 becomes pi
    // - 2. A pitch of -2 is mirrored to -pi + 2, about -1.14, and then raised by a full turn to
    // about 5.14. Both values are changed in place.
    call(func_80047454, 0, yaw, pitch);
    EXPECT_EQ(load_f32(ram, yaw), -1.0f + two_pi);
    EXPECT_EQ(load_f32(ram, pitch), pi - 2.0f);
    store_f32(ram, pitch, -2.0f);
    call(func_80047454, 0, yaw, pitch);
    EXPECT_EQ(load_f32(ram, pitch), (-pi - -2.0f) + two_pi);
}
}  // namespace
