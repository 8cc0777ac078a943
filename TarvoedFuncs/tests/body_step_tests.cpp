// Substep and end-of-frame routines of a moving body, the shaping of a substep's displacement
// in the body's own frame, the lean and the transform equality tests.
#include "physics_fixture.hpp"

namespace {
using namespace physics_test;

constexpr std::uint32_t B = 0x80100000u, V = 0x80110000u, WT = 0x80110100u, W = 0x80110200u, AUX = 0x80120000u;
// Both positions sit 4 bytes into a transform record, at 0x78 for prev and 0xD0 for cur, because a
// record opens with its type word. The rotation follows at +0x10.
constexpr std::uint32_t kPrevPos = B + 0x7C, kCurPos = B + 0xD4, kVel = B + 0x3C;

class BodyStepTest : public PhysicsTest {
protected:
    // Prev and cur start out equal, so the displacement (cur minus prev) is zero until a test
    // writes positions of its own.
    void SetUp() override {
        put_transform(B + 0x78, 1, {0, 0, 0}, identity());
        put_transform(B + 0xD0, 1, {0, 0, 0}, identity());
    }
    void positions(std::vector<float> prev, std::vector<float> cur) {
        put_vec(kPrevPos, prev[0], prev[1], prev[2]);
        put_vec(kCurPos, cur[0], cur[1], cur[2]);
    }
    // Both words are stored whole, so no bit from an earlier case or call survives into the next
    // one.
    void flags(std::uint32_t mode, std::uint32_t state) {
        store_u32(ram, B + 0x08, mode);
        store_u32(ram, B + 0x0C, state);
    }
};

// The new z is built from prev's z, not from cur's: the velocity becomes 4 - 10 * 0.5 = -1, the
// step is -1 * 0.5, and 10 - 0.5 gives 9.5. The 99 in cur must vanish, while x and y keep cur's 5
// and 6. With state bit 0x8000 set, even the 99 stays.
TEST_F(BodyStepTest, GravityMovesOnlyZAndRespectsTheHoldBit) {
    positions({1, 2, 10}, {5, 6, 99});
    put_vec(kVel, 0, 0, 4);
    store_f32(ram, B + 0x10, 10.0f);
    call(func_80073A14, B, bits(0.5f));
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{5, 6, (4.0f + -10.0f * 0.5f) * 0.5f + 10.0f}));
    flags(0, 0x8000);
    put_vec(kCurPos, 5, 6, 99);
    call(func_80073A14, B, bits(0.5f));
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{5, 6, 99}));
}

// After the k pieces of a shortened move the undo puts the start and the velocity back.
TEST_F(BodyStepTest, PieceShorteningIsUndoneAndPiecesAdvance) {
    // For k = 4 the displacement (8, 0, 4) shrinks to (2, 0, 1), so the first piece ends at (3, 2,
    // 4) and three advances reach the full end (9, 2, 7). For k = 1 the first piece is already the
    // whole move and the advance loop does not run.
    for (const std::int32_t k : {1, 4}) {
        positions({1, 2, 3}, {9, 2, 7});
        put_vec(kVel, 8, 0, 4);
        call(func_80077C9C, B, static_cast<std::uint32_t>(k));
        EXPECT_EQ(vec(kCurPos), (std::vector<float>{1 + 8.0f / static_cast<float>(k), 2, 3 + 4.0f / static_cast<float>(k)}));
        for (std::int32_t piece = 1; piece < k; ++piece) call(func_80077E08, B);  // the later pieces
        EXPECT_EQ(vec(kCurPos), (std::vector<float>{9, 2, 7}));
        // After four pieces prev holds (7, 2, 6), the start of the last piece, so the undo needs
        // the same k to get back to the start of the whole move.
        call(func_80077D58, B, static_cast<std::uint32_t>(k));
        EXPECT_EQ(vec(kPrevPos), (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(vec(kVel), (std::vector<float>{8, 0, 4}));
    }
    // An advance makes cur the new prev and repeats the same displacement: (1, 2, 0) added to (2,
    // 4, 3) gives (3, 6, 3).
    positions({1, 2, 3}, {2, 4, 3});
    call(func_80077E08, B);
    EXPECT_EQ(vec(kPrevPos), (std::vector<float>{2, 4, 3}));
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{3, 6, 3}));
}

// The whole part of prev goes to V and is subtracted from both positions, so their difference is
// kept. For y, -2.5 gives -2 and leaves -0.5, where rounding down would give -3; cur's y becomes 3
// + 2 = 5. The second routine adds V back to cur.
TEST_F(BodyStepTest, RecentringTruncatesTowardZero) {
    positions({1.75f, -2.5f, 0.25f}, {3, 3, 3});
    call(func_800768B4, B, V);
    EXPECT_EQ(vec(V), (std::vector<float>{1, -2, 0}));
    EXPECT_EQ(vec(kPrevPos), (std::vector<float>{0.75f, -0.5f, 0.25f}));
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{2, 5, 3}));
    call(func_80076978, B, V);
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{3, 3, 3}));
}

TEST_F(BodyStepTest, VelocityAndTheProjectionOntoTheMoveDirection) {
    positions({0, 0, 0}, {3, 4, 0});
    // Velocity is displacement over time: (3, 4, 0) / 0.5.
    call(func_800763F8, B, bits(0.5f));
    EXPECT_EQ(vec(kVel), (std::vector<float>{6, 8, 0}));
    put_vec(kVel, 10, 0, 0);
    // The result is prev + k * u = 3 * (0.6, 0.8, 0). The comparison has a tolerance because
    // normalizing the direction rounds.
    call(func_80076A38, B, bits(0.5f));  // u = (0.6, 0.8, 0), k = 6 * 0.5
    EXPECT_NEAR(load_f32(ram, kCurPos), 1.8f, 1e-6f);
    EXPECT_NEAR(load_f32(ram, kCurPos + 4), 2.4f, 1e-6f);
    // A move this short gives no usable direction, so cur falls back to prev. The velocity is
    // still (10, 0, 0), and projecting it onto this tiny diagonal would throw the body more than
    // two units along x.
    positions({1, 1, 1}, {1.0005f, 1, 0.9995f});
    call(func_80076A38, B, bits(0.5f));
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{1, 1, 1}));
}

// Rest needs a velocity equal to zero, which -0.0 is and NaN is not. Mode bits 0x1 and 0x100000
// each prevent rest on their own. Others work in pairs: 0x800 does so only with state bit 0x2, and
// the word at 0x284 only with state bit 0x4.
TEST_F(BodyStepTest, RestTest) {
    const struct {
        std::vector<float> vel;
        std::uint32_t mode, state, attach, want;
    } cases[] = {
        {{-0.0f, 0.0f, 0.0f}, 0, 0, 0, 1},
        {{0.0f, std::nanf(""), 0.0f}, 0, 0, 0, 0},
        {{0, 0, 0}, 0x1, 0, 0, 0},
        {{0, 0, 0}, 0x100000, 0, 0, 0},
        {{0, 0, 0}, 0x800, 0, 0, 1},
        {{0, 0, 0}, 0x800, 0x2, 0, 0},
        {{0, 0, 0}, 0, 0x4, 0x80200000u, 0},
        {{0, 0, 0}, 0, 0, 0x80200000u, 1},
    };
    for (const auto& c : cases) {
        put_vec(kVel, c.vel[0], c.vel[1], c.vel[2]);
        flags(c.mode, c.state);
        store_u32(ram, B + 0x284, c.attach);
        EXPECT_EQ(call(func_80077BA8, B), c.want) << c.mode << " " << c.state;
    }
}

// A plane counts as crossed when prev <= barrier < cur. Going from x = 1 to x = 3, a barrier at 1
// or 2 is crossed, while one at 3 is just reached and one at 4 is not met.
TEST_F(BodyStepTest, BarrierPlanesPutTheCrossingCoordinateBack) {
    const struct {
        float barrier, want;
    } cases[] = {{1.0f, 0.5f}, {3.0f, 3.0f}, {2.0f, 0.5f}, {4.0f, 3.0f}};
    // The 0.5 differs from prev's x of 1, so the results show that a crossing coordinate is taken
    // from V and not from prev.
    put_vec(V, 0.5f, 0.5f, 0.5f);
    for (const auto& c : cases) {
        positions({1, 0, 0}, {3, 7, 0});
        store_f32(ram, B + 0x19C, c.barrier);
        store_f32(ram, B + 0x1A0, 5.0f);  // y crossed too, but its bit is clear
        flags(0x4000000, 0);
        call(func_80074610, B, V);
        EXPECT_EQ(load_f32(ram, kCurPos), c.want) << c.barrier;
        EXPECT_EQ(load_f32(ram, kCurPos + 4), 7.0f);
    }
}

// The motion test compares prev with cur and answers 1 as soon as one compared element differs.
// The history step then has to copy prev to 0x2E0 before cur replaces it, otherwise 0x2E0 would
// read (1, 2, 3) instead of the origin.
TEST_F(BodyStepTest, MotionTestAndHistory) {
    EXPECT_EQ(call(func_80075718, B), 0u);
    store_f32(ram, B + 0xD0 + 0x10 + 32, 0.5f);  // z axis of cur.rot
    EXPECT_EQ(call(func_80075718, B), 1u);
    store_f32(ram, B + 0xD0 + 0x10 + 32, 1.0f);
    store_f32(ram, B + 0xD0 + 0x34, 7.0f);  // rot_aux is not compared
    EXPECT_EQ(call(func_80075718, B), 0u);
    positions({0, 0, 0}, {1, 2, 3});
    flags(0, 0x4);
    call(func_80076478, B);
    EXPECT_EQ(vec(B + 0x2E0 + 4), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(vec(B + 0x288 + 4), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(vec(kPrevPos), (std::vector<float>{1, 2, 3}));
}

// Without the flag the push moves cur by 2 * 0.5 = 1 along (1, 0, -1). With it, the 0.25 at 0x174
// comes into play and the step is 0.25. The vector at 0x6C is added whole, without the time step,
// which is why y goes from 1 to 6 at the end.
TEST_F(BodyStepTest, DirectedPushAndBaseVelocity) {
    store_f32(ram, B + 0x164, 2.0f);
    put_vec(B + 0x184, 1, 0, -1);
    store_f32(ram, B + 0x174, 0.25f);
    put_vec(B + 0x6C, 0, 5, 0);
    positions({0, 0, 0}, {1, 1, 1});
    call(func_80074504, B, bits(0.5f), 0x100);  // only the low byte of the flag counts
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{2, 1, 0}));
    call(func_80074504, B, bits(0.5f), 1);
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{2.25f, 1, -0.25f}));
    store_f32(ram, B + 0x160, 1.0f);
    call(func_80077AE4, B, bits(0.5f));
    EXPECT_EQ(vec(B + 0x1B4), (std::vector<float>{1, 5, -1}));
    // NaN at 0x160 selects the reduced push of 0.25, the same amount as the flagged call above,
    // while 1.0 selected the full one.
    store_f32(ram, B + 0x160, std::nanf(""));
    call(func_80077AE4, B, bits(0.5f));
    EXPECT_EQ(vec(B + 0x1B4), (std::vector<float>{0.25f, 5, -0.25f}));
    call(func_800745DC, B);
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{2.25f, 6, -0.25f}));
}

// Source slots are 0x6C bytes apart, but copies are packed 40 bytes apart from AUX + 8, so slot 5
// lands at 8 + 5 * 40 = 0xD0. Each word encodes its slot and index: 0x109 is word 9 of slot 0, the
// last one copied. The source bits are ORed into AUX + 4, giving 0x2 | 0x10 = 0x12.
TEST_F(BodyStepTest, FrameContactsCopiedByTheirBits) {
    flags(0, 0x4000);
    store_u32(ram, B + 0x150, AUX);
    for (std::uint32_t slot = 0; slot < 6; ++slot)
        for (std::uint32_t w = 0; w < 27; ++w) store_u32(ram, 0x800E2844u + 0x6C * slot + 4 * w, 0x100 * (slot + 1) + w);
    store_u32(ram, AUX + 4, 0x2);
    store_u32(ram, 0x800E2840u, 0x10);
    call(func_800724EC, B);
    EXPECT_EQ(load_u32(ram, AUX + 4), 0x12u);
    EXPECT_EQ(load_u32(ram, AUX + 0x08), 0x100u);
    EXPECT_EQ(load_u32(ram, AUX + 0x08 + 36), 0x109u);
    EXPECT_EQ(load_u32(ram, AUX + 0x08 + 40), 0u);  // 40 bytes per copy
    EXPECT_EQ(load_u32(ram, AUX + 0xD0), 0x600u);
    EXPECT_EQ(load_u32(ram, AUX + 0x30), 0u);
    // With no source bit set the slot 1 copy must stay untouched, and the 0xAB marker would reveal
    // a write that the earlier zero could not.
    store_u32(ram, 0x800E2840u, 0);
    store_u32(ram, AUX + 0x30, 0xAB);
    call(func_800724EC, B);
    EXPECT_EQ(load_u32(ram, AUX + 0x30), 0xABu);
}

// Inside 0 to 1 the ease rises fast and flattens out: 0.5 gives 0.9375, which is 1 - 0.5^4. Above
// 1 the input passes through unchanged, and below 0 or for NaN the result is 0.
TEST_F(BodyStepTest, EaseAndRounding) {
    const struct {
        float t, want;
    } eases[] = {{0.5f, 0.9375f}, {2.0f, 2.0f}, {-1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& e : eases) {
        set_fpr_f32(&ctx, 12, e.t);
        ASSERT_TRUE(call_checked(func_80076CF4, ram, &ctx));
        EXPECT_EQ(fpr_f32(&ctx, 0), e.want) << e.t;
    }
    set_fpr_f32(&ctx, 12, std::nanf(""));
    ASSERT_TRUE(call_checked(func_80076CF4, ram, &ctx));
    EXPECT_EQ(fpr_f32(&ctx, 0), 0.0f);
    // The step is given by its bits so that the expected products use exactly the same float. At
    // about 0.0001, -0.00025 is two and a half steps and truncates to -2; the count comes back in
    // v0 and the rounded value in f0.
    const float step = std::bit_cast<float>(0x38D1B717u);
    set_fpr_f32(&ctx, 12, -0.00025f);
    set_fpr_f32(&ctx, 14, step);
    ASSERT_TRUE(call_checked(func_80076C70, ram, &ctx));
    EXPECT_EQ(static_cast<std::int32_t>(reg_u32(&ctx, v0)), -2);
    EXPECT_EQ(fpr_f32(&ctx, 0), -2.0f * step);
    put_vec(V, 0.00025f, 1.0f, -0.00005f);
    call(func_80076C94, V, bits(step));
    // The y value is computed here in the same way, since 1.0f / step need not be a whole number
    // and writing 1.0f could miss by a rounding.
    EXPECT_EQ(vec(V), (std::vector<float>{2.0f * step, static_cast<float>(static_cast<std::int32_t>(1.0f / step)) * step, -0.0f}));
}

// WT turns local x into world y; W is its inverse.
class ShapingTest : public BodyStepTest {
protected:
    // The base setup comes first to reset prev and cur. WT's offset (50, 60, 70) must not show up
    // in any result, because a displacement is turned but not shifted. W starts with type 0, so a
    // test can tell whether the inverse was made.
    void SetUp() override {
        BodyStepTest::SetUp();
        TARVO_REPLACE(doubles, func_80080184, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80180000u); });
        call(func_8007A8A0);
        put_transform(WT, 3, {50, 60, 70}, {0, 1, 0, -1, 0, 0, 0, 0, 1});
        store_u32(ram, W, 0);
    }
};

// A rate of 4 over 0.5 gives 2 along local x. The first two routines put it in place of the local
// 1, and the third adds it for 3. Local x is world y, so the result shows up there.
TEST_F(ShapingTest, RatesReplaceOrAddInTheLocalFrame) {
    const struct {
        TranslatedFunc f;
        std::uint32_t rate, x_bit;
        float want;
    } cases[] = {{func_80073EA8, 0x24, 0x20000, 2}, {func_800742F0, 0x30, 0x100000, 2}, {func_800740BC, 0x190, 0x800000, 3}};
    for (const auto& c : cases) {
        positions({0, 0, 0}, {0, 1, 0});  // local (1, 0, 0)
        put_vec(B + c.rate, 4, 0, 0);
        flags(c.x_bit, 0x800);
        call(c.f, B, bits(0.5f), WT, W);
        EXPECT_EQ(load_u32(ram, W), 3u);  // the inverse was made
        EXPECT_EQ(load_u32(ram, B + 0x0C), 0u);
        EXPECT_EQ(vec(kCurPos), (std::vector<float>{0, c.want, 0}));
    }
    // A zero displacement is replaced in the local frame without the inverse, then carried.
    positions({0, 0, 0}, {0, 0, 0});
    // W is cleared again because the loop left it at type 3, which would hide whether this call
    // made the inverse.
    store_u32(ram, W, 0);
    put_vec(B + 0x24, 4, 0, 0);
    flags(0x20000, 0x800);
    call(func_80073EA8, B, bits(0.5f), WT, W);
    EXPECT_EQ(load_u32(ram, W), 0u);
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{0, 2, 0}));
    // The frame bit makes the rate a world vector.
    flags(0x20000 | 0x4000, 0x800);
    // Only x has its bit set, so world x becomes 4 * 0.5 = 2 and y keeps its 1.
    positions({0, 0, 0}, {0, 1, 0});
    call(func_80073EA8, B, bits(0.5f), WT, W);
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{2, 1, 0}));
}

TEST_F(ShapingTest, ClampKeepsTheSignAndScaleActsPerLocalAxis) {
    positions({0, 0, 0}, {0, -0.3f, 0.1f});  // local (-0.3, 0, 0.1)
    // The limit of 0 on local x reduces -0.3 to -0.0, which WT carries to world y; the limit on z
    // is wide enough to leave 0.1 alone.
    put_vec(B + 0x178, 0, 1, 1);
    flags(0, 0x800);
    call(func_800747E4, B, bits(0.5f), WT, W);
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{0, -0.0f, 0.1f}));
    // World (0, 1, 1) is local (1, 0, 1), which the scale (2, 3, 4) turns into (2, 0, 4) and WT
    // into (0, 2, 4). World rate (1, 0, 0) is local (0, -1, 0), so it takes the y factor 3 and
    // returns as (3, 0, 0).
    positions({0, 0, 0}, {0, 1, 1});
    put_vec(B + 0x48, 2, 3, 4);
    put_vec(B + 0x24, 1, 1, 1);   // local rate A
    put_vec(B + 0x30, 1, 0, 0);   // world rate B: carried in and out
    put_vec(B + 0x190, 0, 0, 0);
    flags(0x8000, 0x800);
    call(func_80074A90, B, WT, W);
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{0, 2, 4}));
    EXPECT_EQ(vec(B + 0x24), (std::vector<float>{2, 3, 4}));
    EXPECT_EQ(vec(B + 0x30), (std::vector<float>{3, 0, 0}));
}

TEST_F(ShapingTest, BlendRoundsAndPassesItsWeights) {
    positions({0, 0, 0}, {0.00025f, 0, 0});
    flags(0, 0x10 | 0x800);
    // Under the MIPS calling convention the first four arguments go in a0 to a3 and the rest on
    // the stack from sp + 0x10: here the third weight, WT and W.
    const std::uint32_t s = reg_u32(&ctx, sp);
    store_f32(ram, s + 0x10, 0.0f);
    store_u32(ram, s + 0x14, WT);
    store_u32(ram, s + 0x18, W);
    call(func_80073820, B, bits(0.5f), bits(0.0f), bits(0.0f));
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{2.0f * std::bit_cast<float>(0x38D1B717u), 0, 0}));
    // Blend A: three eases in argument order, then the blend with all seven arguments.
    TARVO_REPLACE(doubles, func_80076CF4, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, f12_f32(c) * 2.0f); });
    float wz = 0, seen_wt = 0;
    std::uint32_t wt = 0, w = 0;
    TARVO_REPLACE(doubles, func_80073820, [&](std::uint8_t* r, cpu_context* c) {
        wz = load_f32(r, reg_u32(c, sp) + 0x10);
        wt = load_u32(r, reg_u32(c, sp) + 0x14);
        w = load_u32(r, reg_u32(c, sp) + 0x18);
        seen_wt = std::bit_cast<float>(reg_u32(c, a1));
    });
    put_vec(B + 0x154, 0.1f, 0.2f, 0.3f);
    put_vec(B + 0x168, 0.25f, 0.5f, 1.0f);
    store_f32(ram, B + 0x174, 0.5f);
    flags(0x400 | 0x20, 0x20000);
    call(func_80073A54, B, bits(0.5f), WT, W);
    const auto eases = calls_of("func_80076CF4");
    ASSERT_EQ(eases.size(), 7u);
    EXPECT_EQ(eases[0].f12, 0.1f);
    EXPECT_EQ(eases[3].f12, 0.5f);  // contact_keep first for blend B
    const auto blends = calls_of("func_80073820");
    ASSERT_EQ(blends.size(), 2u);
    EXPECT_EQ(blends[0].a[0], B);
    EXPECT_EQ(blends[0].a[2], bits(0.2f));
    EXPECT_EQ(blends[1].a[2], bits(1.0f * 0.5f));
    EXPECT_EQ(blends[1].a[3], bits(1.0f * 1.0f));
    EXPECT_EQ(wz, 1.0f * 2.0f);
    EXPECT_EQ(wt, WT);
    EXPECT_EQ(w, W);
    EXPECT_EQ(seen_wt, 0.5f);
}

TEST_F(BodyStepTest, LeanFollowsTheTargetAndIsTakenOut) {
    host_trig();
    put_vec(kVel, 3, 4, 0);          // speed 5
    put_vec(B + 0x78 + 0x10, 0, 1, 0);  // prev x axis along cur's y axis: turn 1
    store_f32(ram, B + 0x1DC, 2.0f);
    store_f32(ram, B + 0x1E4, 0.0f);
    // At k = 0 the lean jumps to its target 1 and the body is turned once; at k = 1 it keeps the
    // old 0.25 and no turn is made.
    for (const float k : {0.0f, 1.0f}) {
        store_f32(ram, B + 0x1E0, k);
        store_f32(ram, B + 0x1E8, 0.25f);
        const std::size_t before = doubles.count("func_80003B30");
        call(func_80073B74, B, 0xDEAD);
        EXPECT_EQ(load_f32(ram, B + 0x1E8), k == 0.0f ? 1.0f : 0.25f);
        EXPECT_EQ(doubles.count("func_80003B30") - before, k == 0.0f ? 1u : 0u);
    }
    EXPECT_EQ(load_u32(ram, B + 0xD0), 3u);
    put_vec(kCurPos, 1, 2, 3);
    store_f32(ram, B + 0x1E8, 0.25f);
    call(func_80073D84, B);
    EXPECT_EQ(load_f32(ram, B + 0x1E8), 0.0f);
    EXPECT_EQ(vec(kCurPos), (std::vector<float>{1, 2, 3}));
    // The argument is half of the lean, negated: -0.25 / 2.
    EXPECT_EQ(calls_of("func_80003B30").back().f12, -0.125f);  // turned back by -a
    // A lean of -0.0 counts as none, so the routine must return without a single recorded call.
    store_f32(ram, B + 0x1E8, -0.0f);
    const std::size_t calls = doubles.calls().size();
    call(func_80073D84, B);
    EXPECT_EQ(doubles.calls().size(), calls);
}

}  // namespace
