// The per-frame update of a moving body: sleep test, snap, the number of substeps and the
// order of a substep's calls, the movement kind and the end-of-frame clearing.
#include "physics_fixture.hpp"

namespace {
using namespace physics_test;

constexpr std::uint32_t B = 0x80100000u, N = 0x80200000u, T = 0x80200100u;
// These are addresses of globals the update reads: the length of one substep, and the speed below
// which a climb is undone.
constexpr std::uint32_t kStep = 0x800E1C14u, kRestSpeed = 0x800C0780u;

// The fixture puts body, node and node transform at the origin and stands in for the node's
// functions, so a test has only to set mode, state and requests and then call update().
class BodyUpdateTest : public PhysicsTest {
protected:
    float step = 1.0f / 60.0f;
    std::uint32_t awake = 1;  // func_80031254's answer
    void SetUp() override {
        TARVO_REPLACE(doubles, func_80080184, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80180000u); });
        call(func_8007A8A0);
        store_f32(ram, kStep, step);
        store_f64(ram, 0x800C7C50u, 1e-4);  // the scale tolerance: unit scale keeps records rigid
        store_u32(ram, N + 0x24, T);
        put_transform(T, 1, {0, 0, 0}, identity());
        put_transform(B + 0x78, 1, {0, 0, 0}, identity());
        put_transform(B + 0xD0, 1, {0, 0, 0}, identity());
        put_vec(B + 0x48, 1, 1, 1);
        auto node_arg = [](std::uint32_t v) {
            return [v](std::uint8_t*, cpu_context* c) {
                EXPECT_EQ(reg_u32(c, a0), N);
                set_ret(c, v);
            };
        };
        // The answer is read from the member at call time, so a test can change awake after the
        // setup.
        TARVO_REPLACE(doubles, func_80031254, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), N);
            set_ret(c, awake);
        });
        TARVO_REPLACE(doubles, func_80031298, node_arg(1));
        TARVO_REPLACE(doubles, func_80035F54, node_arg(0));
        TARVO_REPLACE(doubles, func_80035F34, node_arg(0));
        TARVO_REPLACE(doubles, func_800A25C4, node_arg(0));
        TARVO_REPLACE(doubles, func_800A2828, node_arg(0));
        TARVO_REPLACE(doubles, func_80073A54);
        TARVO_REPLACE(doubles, func_800758C8, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, 0.5f); });
    }
    // The frame time is the fifth argument and so travels on the stack at sp + 0x10. The third and
    // fourth are filler patterns.
    void update(float dt) {
        store_f32(ram, reg_u32(&ctx, sp) + 0x10, dt);
        call(func_80068D50, B, N, 0x11111111u, 0x22222222u);
    }
    void flags(std::uint32_t mode, std::uint32_t state) {
        store_u32(ram, B + 0x08, mode);
        store_u32(ram, B + 0x0C, state);
    }
    std::uint32_t mode() const { return load_u32(ram, B + 0x08); }
    std::uint32_t state() const { return load_u32(ram, B + 0x0C); }
};

// The count is the frame time over the step, rounded to nearest with halves going up: 2.4 gives 2
// and 2.5 gives 3. At 0.4 no substep runs, yet the count byte at 0x14C is written and the requests
// are still cleared.
TEST_F(BodyUpdateTest, SubstepCountRoundsTheFrameTime) {
    const struct {
        float steps;
        std::size_t want;
    } cases[] = {{2.4f, 2}, {2.5f, 3}, {0.4f, 0}, {1.0f, 1}};
    for (const auto& c : cases) {
        // Mode and request have to be set again for each case, since the previous update cleared
        // the request and a body that stands still would stop after one substep.
        flags(0x1, 0);
        put_vec(B + 0x54, 60, 0, 0);  // one unit per substep keeps the body moving
        const std::size_t before = doubles.count("func_80073A54");
        update(c.steps * step);
        EXPECT_EQ(doubles.count("func_80073A54") - before, c.want) << c.steps;
        EXPECT_EQ(load_u8(ram, B + 0x14C), c.want);
        EXPECT_EQ(vec(B + 0x54), (std::vector<float>{0, 0, 0}));  // requests cleared
    }
    const Call shaping = calls_of("func_80073A54").back();
    EXPECT_EQ(shaping.a[0], B);
    EXPECT_EQ(shaping.a[1], bits(step));
    EXPECT_LT(shaping.a[2], 0x80400000u);  // the work transform and its inverse lie in the frame
    EXPECT_GE(shaping.a[2], 0x80400000u - 0x308u);
    // 88 bytes is the size of one transform record, the same distance as from 0x78 to 0xD0 in the
    // body, so the inverse lies directly behind the work transform.
    EXPECT_EQ(shaping.a[3] - shaping.a[2], 88u);
}

// When the node answers that it is not awake, the update stops after that one question. The first
// recorded name comes from SetUp. Cur's x of 4 must not reach the node's transform, and the
// request at 0x6C must survive.
TEST_F(BodyUpdateTest, RestingBodyIsLeftAlone) {
    awake = 0;
    flags(0, 0);
    put_vec(B + 0x6C, 1, 2, 3);
    put_vec(B + 0xD4, 4, 5, 6);
    update(step);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80080184", "func_80031254"}));
    EXPECT_EQ(vec(B + 0x6C), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(load_u32(ram, T + 4), 0u);
    // The snap request keeps it awake.
    flags(0, 0x80);
    update(step);
    EXPECT_GT(doubles.count("func_80073A54"), 0u);
}

TEST_F(BodyUpdateTest, SubstepCallsInOrderAndTheFirstStillSubstepEndsTheLoop) {
    TARVO_REPLACE(doubles, func_800742F0);
    TARVO_REPLACE(doubles, func_80074504);
    TARVO_REPLACE(doubles, func_80073A14);
    TARVO_REPLACE(doubles, func_80073EA8);
    TARVO_REPLACE(doubles, func_800740BC);
    TARVO_REPLACE(doubles, func_8007456C);
    TARVO_REPLACE(doubles, func_800745DC);
    TARVO_REPLACE(doubles, func_800747E4);
    flags(0xA3FFC000u | 0x800 | 0x200 | 0x4, 0);
    // With 0.0 at 0x160 the push receives its flag as 1, checked below.
    store_f32(ram, B + 0x160, 0.0f);
    update(3.0f * step);  // the body never moves: one substep only
    std::vector<std::string> substep;
    // The filter drops the setup call, the node's functions and func_800758C8, leaving only the
    // calls that make up the substep.
    for (const Call& c : doubles.calls())
        if (c.name != "func_80080184" && c.name.rfind("func_8003", 0) != 0 && c.name.rfind("func_800A", 0) != 0 &&
            c.name != "func_800758C8")
            substep.push_back(c.name);
    EXPECT_EQ(substep, (std::vector<std::string>{"func_800742F0", "func_80074504", "func_80073A54", "func_80073A14",
                                                 "func_80073EA8", "func_800740BC", "func_8007456C", "func_800745DC",
                                                 "func_800747E4"}));
    const Call push = calls_of("func_80074504")[0];
    EXPECT_EQ(push.a[1], bits(step));
    EXPECT_EQ(push.a[2], 1u);
    EXPECT_EQ(mode(), 0x800u | 0x200u | 0x4u);  // the request bits 0xA3FFC000 are gone
}

// A snap overwrites all four transform records, the two history ones included, so no old position
// is left to produce a displacement. Velocity goes to zero, scale to one, and request bit 0x80 is
// cleared so that it acts once.
TEST_F(BodyUpdateTest, SnapTakesTheNodeTransform) {
    put_transform(T, 2, {5, 6, 7}, identity());
    flags(0, 0x80 | 0x4 | 0x2);
    put_vec(B + 0x3C, 9, 9, 9);
    put_vec(B + 0x48, 3, 3, 3);
    store_u8(ram, B + 0x1D8, 5);
    TARVO_REPLACE(doubles, func_80074DA4, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), N);
        set_ret(c, 0);
    });
    // A frame time of zero gives no substeps, so the positions checked below come from the snap
    // alone.
    update(0.0f);
    for (const std::uint32_t rec : {0x78u, 0xD0u, 0x288u, 0x2E0u}) EXPECT_EQ(vec(B + rec + 4), (std::vector<float>{5, 6, 7})) << rec;
    EXPECT_EQ(vec(B + 0x1A8), (std::vector<float>{5, 6, 7}));
    EXPECT_EQ(vec(B + 0x3C), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(vec(B + 0x48), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(state() & 0x80u, 0u);
    EXPECT_EQ(load_u8(ram, B + 0x1D8), 4u);  // a skipped frame
}

TEST_F(BodyUpdateTest, SlowClimbIsUndoneAndWritesBackOnlyOnChange) {
    store_f32(ram, kRestSpeed, 10.0f);
    TARVO_REPLACE(doubles, func_8006D668, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), N);
        EXPECT_EQ(reg_u32(c, a2), bits(1.0f / 60.0f));
        store_f32(r, B + 0xD4, 0.5f);
        store_f32(r, B + 0x3C, 2.0f);
    });
    flags(0x40 | 0x1, 0);
    put_vec(B + 0x54, 60, 0, 0);
    update(step);
    EXPECT_EQ(doubles.count("func_8006D668"), 1u);
    EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(vec(B + 0x3C), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(doubles.count("func_800A25C4"), 0u);  // cur equals the node's transform
    store_f32(ram, kRestSpeed, 1.0f);
    // The first update consumed the request, so both mode and request are set up again.
    flags(0x40 | 0x1, 0);
    put_vec(B + 0x54, 60, 0, 0);
    update(step);
    EXPECT_EQ(load_f32(ram, B + 0xD4), 0.5f);
    EXPECT_EQ(load_f32(ram, T + 4), 0.5f);
    EXPECT_EQ(doubles.count("func_800A25C4"), 1u);
    EXPECT_NE(state() & 0x1000000u, 0u);
}

// This path skips the substeps and moves cur by velocity times the whole frame time, 2 * 0.5 = 1.
// Unlike the substep path it leaves the mode bits and the vector at 0x6C in place, but it still
// writes the node's transform.
TEST_F(BodyUpdateTest, DirectPathMovesByVelocityAndKeepsRequests) {
    flags(0x4000, 0x200);
    put_vec(B + 0x3C, 2, 0, 0);
    put_vec(B + 0x6C, 1, 1, 1);
    update(0.5f);
    EXPECT_EQ(load_f32(ram, B + 0xD4), 1.0f);
    EXPECT_EQ(vec(B + 0x6C), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(mode(), 0x4000u);
    EXPECT_EQ(doubles.count("func_80073A54"), 0u);
    EXPECT_EQ(load_f32(ram, T + 4), 1.0f);
}

}  // namespace
