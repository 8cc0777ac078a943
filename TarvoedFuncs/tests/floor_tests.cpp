// The governing floor contact, the wall-then-floor pattern, the slope decision and the
// push-out vector of a contact list.
#include "physics_fixture.hpp"

namespace {
using namespace physics_test;

constexpr std::uint32_t B = 0x80100000u, L = 0x80300000u, V = 0x80310000u, F = 0x80310100u, kNoSurface = 0x80320000u;

class FloorTest : public PhysicsTest {
protected:
    void SetUp() override {
        store_f32(ram, B + 0x18, 0.5f);
        store_u32(ram, kNoSurface + 0x0C, 0xFFFFFFFFu);
    }
    std::uint32_t rec(int i) const { return L + 0x6C * static_cast<std::uint32_t>(i); }
    void contact(int i, float hit, std::vector<float> normal, std::uint32_t kind = 1, std::vector<float> point = {0, 0, 0},
                 std::uint32_t flags = 0, std::vector<float> remaining = {0, 0, 0}) {
        const std::uint32_t c = rec(i);
        store_f32(ram, c, hit);
        put_vec(c + 4, normal[0], normal[1], normal[2]);
        put_vec(c + 0x10, point[0], point[1], point[2]);
        store_u32(ram, c + 0x1C, kNoSurface);
        store_u32(ram, c + 0x20, kNoSurface);
        store_u32(ram, c + 0x28, flags);
        store_u32(ram, c + 0x30, kind);
        put_vec(c + 0x34, remaining[0], remaining[1], remaining[2]);
    }
};

TEST_F(FloorTest, GoverningFloorPrefersALowerOneNearMidSweep) {
    contact(0, 0.9f, {0, 0, 1}, 1, {0, 0, 1});
    contact(1, 0.5f, {0, 0, 1}, 1, {0, 0, 0.6f});  // only 0.4 lower: never replaces
    contact(2, 0.6f, {0, 0, 1}, 1, {0, 0, 0});
    contact(3, 0.5f, {1, 0, 0}, 1, {0, 0, -5});    // a wall
    EXPECT_EQ(call(func_80075FEC, B, 4, L, F), rec(2));
    EXPECT_EQ(load_u8(ram, F), 0u);
    EXPECT_EQ(call(func_80075FEC, B, 2, L, F), rec(0));
    EXPECT_EQ(load_u8(ram, F), 1u);
    store_u32(ram, B + 0x0C, 0x10);
    contact(0, 0.0f, {0, 0, 1});
    EXPECT_EQ(call(func_80075FEC, B, 4, L, F), rec(0));
    EXPECT_EQ(load_u8(ram, F), 1u);
    EXPECT_EQ(call(func_80075FEC, B, 1, L + 0x6C * 3, F), 0u);
}

TEST_F(FloorTest, WallThenFloorNeedsTheWallAtExactlyThePoint) {
    put_vec(V, 1, 0, 0);
    contact(0, 0.5f, {0, 0, 1}, 7, {1, 1, 1});    // X
    contact(1, 0.5f, {-1, 0, 0}, 1, {1, 1, 1});   // wall at X's point, against V
    contact(2, 0.5f, {0, 0, 1}, 1, {1.5f, 1, 0.8f});
    auto run = [&](std::uint32_t x) {
        store_u32(ram, reg_u32(&ctx, sp) + 0x10, V);
        return call(func_800761A8, B, 3, L, x);
    };
    EXPECT_EQ(run(rec(0)), 1u);
    put_vec(rec(1) + 0x10, 1.0001f, 1, 1);
    EXPECT_EQ(run(rec(0)), 0u);
    put_vec(rec(1) + 0x10, 1, 1, 1);
    store_u32(ram, rec(0) + 0x30, 1);  // X not weak
    EXPECT_EQ(run(rec(0)), 0u);
    store_u32(ram, rec(0) + 0x30, 8);
    contact(2, 0.5f, {0, 0, 1}, 1, {1, 1, 1});  // floor at X's very point: no pattern
    EXPECT_EQ(run(rec(0)), 0u);
}

TEST_F(FloorTest, SlopeDecision) {
    store_u32(ram, B + 0x0C, 0x4 | 0x40);
    // F with probe_origin + remaining - point tilted: D = (0.6, 0, 0.8).
    contact(0, 0.5f, {0, 0, 1}, 7, {0, 0, 0}, 0, {0.6f, 0, 0.8f});
    put_vec(rec(0) + 0x4C, 0, 0, 0);
    call(func_80072DD0, B, 1, L, 0);
    EXPECT_EQ(load_u32(ram, B + 0x0C), 0x44u);
    EXPECT_EQ(vec(B + 0x1FC), (std::vector<float>{1, 0, 0}));
    // Straight up: no slope, bit cleared.
    put_vec(rec(0) + 0x34, 0, 0, 2);
    call(func_80072DD0, B, 1, L, rec(0));
    EXPECT_EQ(load_u32(ram, B + 0x0C), 0x4u);
    // Two floors at F's point: nothing but the clearing.
    put_vec(rec(0) + 0x34, 0.6f, 0, 0.8f);
    contact(1, 0.5f, {0, 0, 1}, 8, {0, 0, 0});
    store_u32(ram, B + 0x0C, 0x44);
    put_vec(B + 0x1FC, 5, 5, 5);
    call(func_80072DD0, B, 2, L, 0);
    EXPECT_EQ(load_u32(ram, B + 0x0C), 0x4u);
    EXPECT_EQ(vec(B + 0x1FC), (std::vector<float>{5, 5, 5}));
    // A strong floor in the list stops the decision.
    contact(1, 0.5f, {0, 0, 1}, 1, {3, 3, 3});
    call(func_80072DD0, B, 2, L, 0);
    EXPECT_EQ(load_u32(ram, B + 0x0C), 0x4u);
}

TEST_F(FloorTest, PushOutCombinesTheRemainders) {
    auto push = [&](std::int32_t n, std::int32_t limit) {
        store_u32(ram, reg_u32(&ctx, sp) + 0x10, static_cast<std::uint32_t>(limit));
        return call(func_8007276C, V, B, static_cast<std::uint32_t>(n), L);
    };
    contact(0, 0.5f, {0, 0, 1}, 1, {0, 0, 0}, 0x1, {1, 2, 3});
    EXPECT_EQ(push(1, 5), 1u);
    EXPECT_EQ(vec(V), (std::vector<float>{1, 2, 3}));
    // A second contact along the first: P grows by its part across P.
    contact(0, 0.5f, {0, 0, 1}, 1, {0, 0, 0}, 0x1, {2, 0, 0});
    contact(1, 0.5f, {0, 0, 1}, 1, {0, 0, 0}, 0x1, {1, 1, 0});
    EXPECT_EQ(push(2, 5), 1u);
    EXPECT_EQ(vec(V), (std::vector<float>{2, 1, 0}));
    // Opposed in pass 1: added anyway, v0 = 0.
    contact(1, 0.5f, {0, 0, 1}, 1, {0, 0, 0}, 0x1, {-1, 1, 0});
    EXPECT_EQ(push(2, 5), 0u);
    EXPECT_EQ(vec(V), (std::vector<float>{2, 1, 0}));
    // Past the index limit: a non-negative hit ends the pass, a negative one is still used.
    contact(1, 0.5f, {0, 0, 1}, 1, {0, 0, 0}, 0x1, {1, 1, 0});
    EXPECT_EQ(push(2, 0), 1u);
    EXPECT_EQ(vec(V), (std::vector<float>{2, 0, 0}));
    store_f32(ram, rec(1), -0.5f);
    push(2, 0);
    EXPECT_EQ(vec(V), (std::vector<float>{2, 1, 0}));
    // Pass 2 takes the contacts with bit 0x2.
    contact(1, 0.5f, {0, 0, 1}, 1, {0, 0, 0}, 0x2, {0, 3, 0});
    EXPECT_EQ(push(2, 5), 0u);
    EXPECT_EQ(vec(V), (std::vector<float>{2, 0, 0}));
}

}  // namespace
