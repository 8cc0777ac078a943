// Stepped type B collision move: pass limit, the vertical-only hand-over, the probes and the
// outcome when nothing is found.
#include "physics_fixture.hpp"

namespace {
using namespace physics_test;

constexpr std::uint32_t B = 0x80100000u, N = 0x80200000u, kArray = 0x80300000u;
constexpr std::uint32_t kPass = 0x800C0790u, kFlag = 0x800C0794u, kCapacity = 0x800C55A0u;

class TypeBMoveTest : public PhysicsTest {
protected:
    // One recorded query of func_800714E0. The two points arrive as addresses, so their
    // coordinates are copied during the call and stay valid after the code under test reuses that
    // memory.
    struct Sweep {
        std::uint32_t list;
        std::vector<float> from, to;
        std::uint32_t capacity;
    };
    std::vector<Sweep> sweeps;
    // The transforms at B + 0x78 and B + 0xD0 hold the start and the target. Each begins with a
    // type word, so the vectors the tests write at B + 0x7C and B + 0xD4 are the positions inside
    // them.
    void SetUp() override {
        store_u32(ram, 0x800C07A0u, kArray);
        store_u32(ram, kCapacity, 75);
        store_f32(ram, B + 0x18, 0.5f);
        put_transform(B + 0x78, 3, {0, 0, 0}, identity());
        put_transform(B + 0xD0, 3, {0, 0, 0}, identity());
        TARVO_REPLACE(doubles, func_80031298, [](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), N);
            set_ret(c, 1);
        });
        TARVO_REPLACE(doubles, func_800714E0, [this](std::uint8_t* r, cpu_context* c) {
            // Arguments five to seven lie on the stack from sp + 0x10, after the four register
            // slots. The points are passed as transforms, hence the reads from offset 4.
            const std::uint32_t s = reg_u32(c, sp), from = load_u32(r, s + 0x10), to = load_u32(r, s + 0x14);
            EXPECT_EQ(reg_u32(c, a2), B);
            EXPECT_EQ(reg_u32(c, a3), N);
            EXPECT_EQ(load_u32(r, s + 0x18), 1u);
            sweeps.push_back({reg_u32(c, a1), {load_f32(r, from + 4), load_f32(r, from + 8), load_f32(r, from + 12)},
                              {load_f32(r, to + 4), load_f32(r, to + 8), load_f32(r, to + 12)}, load_u32(r, kCapacity)});
            // A count of zero together with a zero result means that no contact was found, which
            // is the default for the tests below.
            store_u32(r, reg_u32(c, a0), 0);
            set_ret(c, 0);
        });
    }
    void move(std::uint32_t state) {
        store_u32(ram, B + 0x0C, state);
        // The time step of 0.5 travels as raw float bits in an integer register, so a velocity is
        // the distance moved times two.
        call(func_8006EA80, B, N, bits(0.5f));
    }
};

TEST_F(TypeBMoveTest, SixthPassStaysAtTheStart) {
    // Five passes are already counted, so this call is the sixth.
    store_u32(ram, kPass, 5);
    put_vec(B + 0x7C, 1, 2, 3);
    put_vec(B + 0xD4, 5, 5, 5);
    // A stale velocity makes the later zero prove that the field was written: the target falls
    // back to the start, and no distance over 0.5 gives zero.
    put_vec(B + 0x3C, 9, 9, 9);
    move(0);
    EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(vec(B + 0x3C), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(load_u32(ram, B + 0x0C), 0x2000000u);
    ASSERT_EQ(sweeps.size(), 1u);  // the query at the start position
    EXPECT_EQ(sweeps[0].from, sweeps[0].to);
}

TEST_F(TypeBMoveTest, VerticalStepGoesToTypeA) {
    TARVO_REPLACE(doubles, func_8006C810, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), B);
        EXPECT_EQ(reg_u32(c, a1), N);
        EXPECT_EQ(reg_u32(c, a2), bits(0.5f));
    });
    // Only z differs between start and target, and this selects the hand-over with the same three
    // arguments.
    put_vec(B + 0xD4, 0, 0, -1);
    put_vec(B + 0x3C, 9, 9, 9);
    move(0);
    EXPECT_EQ(doubles.count("func_8006C810"), 1u);
    EXPECT_TRUE(sweeps.empty());
    EXPECT_EQ(vec(B + 0x3C), (std::vector<float>{9, 9, 9}));  // no velocity update
    // The pass is counted before the hand-over, although this function then does no sweep of its
    // own.
    EXPECT_EQ(load_u32(ram, kPass), 1u);
}

TEST_F(TypeBMoveTest, ProbesReachTheMinimumHeightAboveAndBelowTheTarget) {
    store_f32(ram, B + 0x14, 1.0f);
    // The horizontal step of 0.1 is well below the 0.9 limit that would add a sweep across.
    put_vec(B + 0xD4, 0.1f, 0, 0);
    move(0);
    // contact_flag stays clear for a short step: only the vertical sweep, with all 75 records.
    EXPECT_EQ(load_u8(ram, kFlag), 0u);
    ASSERT_EQ(sweeps.size(), 1u);
    EXPECT_EQ(sweeps[0].list, kArray);
    EXPECT_EQ(sweeps[0].capacity, 75u);
    // These bits are the float nearest 0.45. Using the pattern keeps the comparisons exact, and
    // the probe runs from 0.45 above the target to 0.45 below it.
    const float probe = std::bit_cast<float>(0x3EE66666u);
    EXPECT_EQ(sweeps[0].from, (std::vector<float>{0.1f, 0, probe}));
    EXPECT_EQ(sweeps[0].to, (std::vector<float>{0.1f, 0, -probe}));
    // Nothing found: blocked bit, the position taken as moved, velocity from it.
    EXPECT_NE(load_u32(ram, B + 0x0C) & 0x2000000u, 0u);
    EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{0.1f, 0, 0}));
    // 0.1 moved in a step of 0.5 gives 0.2. The height stays at the target's because this body has
    // no falling bit set.
    EXPECT_EQ(vec(B + 0x3C), (std::vector<float>{0.2f, 0, 0}));
}

TEST_F(TypeBMoveTest, LongStepSweepsAcrossFirstAndFallingBodyTakesTheLowerProbe) {
    store_f32(ram, B + 0x14, 1.0f);
    put_vec(B + 0xD4, 1, 0, -2);  // |h| = 1 > 0.9; |v| = 2 falling
    store_u32(ram, B + 0x0C, 0x10000);
    move(0x10000);
    EXPECT_EQ(load_u8(ram, kFlag), 1u);
    ASSERT_EQ(sweeps.size(), 2u);
    // The sweep across runs at the start height and leaves out the fall of 2, which is left to the
    // vertical sweep at the new x.
    EXPECT_EQ(sweeps[0].from, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(sweeps[0].to, (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(sweeps[1].from, (std::vector<float>{1, 0, 1}));
    EXPECT_EQ(sweeps[1].to, (std::vector<float>{1, 0, -1}));
    // The body ends at the lower probe, z = -1, and not at the wanted z = -2. The falling bit
    // 0x10000 must be gone afterwards.
    EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{1, 0, -1}));
    EXPECT_EQ(load_u32(ram, B + 0x0C) & 0x10000u, 0u);
    // The record capacity has to read 75 again once both sweeps are done, or the next move would
    // start with a different limit.
    EXPECT_EQ(load_u32(ram, kCapacity), 75u);
}

TEST_F(TypeBMoveTest, WallWithoutGroundPushesOutAndSlides) {
    const std::uint32_t no_surface = 0x80320000u;
    store_u32(ram, no_surface + 0x0C, 0xFFFFFFFFu);
    store_f32(ram, 0x800C7718u, 100.0f);
    store_f32(ram, B + 0x14, 1.0f);
    put_vec(B + 0xD4, 0.1f, 0, 0);
    doubles.replace(reinterpret_cast<const void*>(&func_800714E0), "func_800714E0", [](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t w = reg_u32(c, a1);  // one wall contact ahead
        store_f32(r, w, 0.5f);
        store_f32(r, w + 4, -1.0f);
        store_f32(r, w + 8, 0.0f);
        store_f32(r, w + 12, 0.0f);
        store_f32(r, w + 0x10, 0.1f);
        store_u32(r, w + 0x1C, no_surface);
        store_u32(r, w + 0x20, no_surface);
        store_u32(r, w + 0x30, 1);
        store_u32(r, reg_u32(c, a0), 1);
        set_ret(c, 1);
    });
    TARVO_REPLACE(doubles, func_80035F34, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    TARVO_REPLACE(doubles, func_80071C78);
    TARVO_REPLACE(doubles, func_8007276C, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), B);
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x10), reg_u32(c, a2));
        // The push-out vector is returned through the address in a0: 0.05 back along x, half of
        // the 0.1 step.
        store_f32(r, reg_u32(c, a0), -0.05f);
        store_f32(r, reg_u32(c, a0) + 4, 0.0f);
        store_f32(r, reg_u32(c, a0) + 8, 0.0f);
        set_ret(c, 1);
    });
    std::vector<float> rest, surface, blocking;
    TARVO_REPLACE(doubles, func_8006C070, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), B);
        auto v3 = [r](std::uint32_t a) { return std::vector<float>{load_f32(r, a), load_f32(r, a + 4), load_f32(r, a + 8)}; };
        rest = v3(reg_u32(c, a2));
        surface = v3(reg_u32(c, a3));
        blocking = v3(load_u32(r, reg_u32(c, sp) + 0x10));
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x18), 0u);
        // A zero slide vector leaves no distance for a further pass, which is why the pass count
        // stays at 1.
        for (std::uint32_t i = 0; i < 3; ++i) store_f32(r, reg_u32(c, a0) + 4 * i, 0.0f);  // no slide left
    });
    move(0);
    const float probe = std::bit_cast<float>(0x3EE66666u);
    // T = down.pos + r; the rest of d is what T did not cover.
    EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{0.1f - 0.05f, 0, -probe}));
    EXPECT_EQ(surface, (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(blocking, (std::vector<float>{-1, 0, 0}));
    // The target (0.1, 0, 0) less the reached point (0.05, 0, -0.45) leaves (0.05, 0, 0.45). The x
    // term repeats the subtraction in float so that it rounds the same way.
    EXPECT_EQ(rest, (std::vector<float>{0.1f - (0.1f - 0.05f), 0, probe}));
    EXPECT_NE(load_u32(ram, B + 0x0C) & 0x2000000u, 0u);
    EXPECT_EQ(load_u32(ram, kPass), 1u);  // no recursion
    const Call cls = calls_of("func_80071C78")[0];
    EXPECT_EQ(cls.a[2], 1u);
    // The velocity comes from the pushed-out position, so x is 0.05 over 0.5, about 0.1, and not
    // the 0.2 of a free step.
    EXPECT_EQ(load_f32(ram, B + 0x3C), (0.1f - 0.05f) * 2.0f);
}

}  // namespace
