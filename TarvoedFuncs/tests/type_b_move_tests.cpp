// Stepped type B collision move: pass limit, the vertical-only hand-over, the probes and the
// outcome when nothing is found.
#include "physics_fixture.hpp"

namespace {
using namespace physics_test;

constexpr std::uint32_t B = 0x80100000u, N = 0x80200000u, kArray = 0x80300000u;
constexpr std::uint32_t kPass = 0x800C0790u, kFlag = 0x800C0794u, kCapacity = 0x800C55A0u;

class TypeBMoveTest : public PhysicsTest {
protected:
    struct Sweep {
        std::uint32_t list;
        std::vector<float> from, to;
        std::uint32_t capacity;
    };
    std::vector<Sweep> sweeps;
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
            const std::uint32_t s = reg_u32(c, sp), from = load_u32(r, s + 0x10), to = load_u32(r, s + 0x14);
            EXPECT_EQ(reg_u32(c, a2), B);
            EXPECT_EQ(reg_u32(c, a3), N);
            EXPECT_EQ(load_u32(r, s + 0x18), 1u);
            sweeps.push_back({reg_u32(c, a1), {load_f32(r, from + 4), load_f32(r, from + 8), load_f32(r, from + 12)},
                              {load_f32(r, to + 4), load_f32(r, to + 8), load_f32(r, to + 12)}, load_u32(r, kCapacity)});
            store_u32(r, reg_u32(c, a0), 0);
            set_ret(c, 0);
        });
    }
    void move(std::uint32_t state) {
        store_u32(ram, B + 0x0C, state);
        call(func_8006EA80, B, N, bits(0.5f));
    }
};

TEST_F(TypeBMoveTest, SixthPassStaysAtTheStart) {
    store_u32(ram, kPass, 5);
    put_vec(B + 0x7C, 1, 2, 3);
    put_vec(B + 0xD4, 5, 5, 5);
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
    put_vec(B + 0xD4, 0, 0, -1);
    put_vec(B + 0x3C, 9, 9, 9);
    move(0);
    EXPECT_EQ(doubles.count("func_8006C810"), 1u);
    EXPECT_TRUE(sweeps.empty());
    EXPECT_EQ(vec(B + 0x3C), (std::vector<float>{9, 9, 9}));  // no velocity update
    EXPECT_EQ(load_u32(ram, kPass), 1u);
}

TEST_F(TypeBMoveTest, ProbesReachTheMinimumHeightAboveAndBelowTheTarget) {
    store_f32(ram, B + 0x14, 1.0f);
    put_vec(B + 0xD4, 0.1f, 0, 0);
    move(0);
    // contact_flag stays clear for a short step: only the vertical sweep, with all 75 records.
    EXPECT_EQ(load_u8(ram, kFlag), 0u);
    ASSERT_EQ(sweeps.size(), 1u);
    EXPECT_EQ(sweeps[0].list, kArray);
    EXPECT_EQ(sweeps[0].capacity, 75u);
    const float probe = std::bit_cast<float>(0x3EE66666u);
    EXPECT_EQ(sweeps[0].from, (std::vector<float>{0.1f, 0, probe}));
    EXPECT_EQ(sweeps[0].to, (std::vector<float>{0.1f, 0, -probe}));
    // Nothing found: blocked bit, the position taken as moved, velocity from it.
    EXPECT_NE(load_u32(ram, B + 0x0C) & 0x2000000u, 0u);
    EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{0.1f, 0, 0}));
    EXPECT_EQ(vec(B + 0x3C), (std::vector<float>{0.2f, 0, 0}));
}

TEST_F(TypeBMoveTest, LongStepSweepsAcrossFirstAndFallingBodyTakesTheLowerProbe) {
    store_f32(ram, B + 0x14, 1.0f);
    put_vec(B + 0xD4, 1, 0, -2);  // |h| = 1 > 0.9; |v| = 2 falling
    store_u32(ram, B + 0x0C, 0x10000);
    move(0x10000);
    EXPECT_EQ(load_u8(ram, kFlag), 1u);
    ASSERT_EQ(sweeps.size(), 2u);
    EXPECT_EQ(sweeps[0].from, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(sweeps[0].to, (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(sweeps[1].from, (std::vector<float>{1, 0, 1}));
    EXPECT_EQ(sweeps[1].to, (std::vector<float>{1, 0, -1}));
    EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{1, 0, -1}));
    EXPECT_EQ(load_u32(ram, B + 0x0C) & 0x10000u, 0u);
    EXPECT_EQ(load_u32(ram, kCapacity), 75u);
}

}  // namespace
