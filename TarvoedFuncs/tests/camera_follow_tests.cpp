// The camera follow: vector rotations and plane projection, plane-relative angles, the step
// limiters and direction smoothing, the contact picks, the follow step, the collision
// resolution and the placement.
#include <cmath>

#include "collision_fixture.hpp"

namespace {
using namespace collision_test;

constexpr float kPi = 3.14159265f;

// The game's arc cosine, sine and cosine read tables of the cartridge image; the host's stand in.
class CameraFollowTest : public CollisionTest {
protected:
    void SetUp() override {
        TARVO_REPLACE(doubles, func_800159F8, [](std::uint8_t*, cpu_context* c) { set_ret_f64(c, std::acos(fpr_f64(c, 12))); });
        TARVO_REPLACE(doubles, func_80003B30, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, std::sin(f12_f32(c))); });
        TARVO_REPLACE(doubles, func_80003660, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, std::cos(f12_f32(c))); });
    }
    void near(std::uint32_t a, std::vector<float> want, float tol = 1e-5f) {
        const auto v = get(a);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)], tol) << i;
    }
    float f0() const { return fpr_f32(&ctx, 0); }
};

TEST_F(CameraFollowTest, PlaneProjectionAlongADirection) {
    const std::uint32_t out = vec(-7, -7, -7), p = vec(1, 2, 3), n = vec(0, 0, 2), d = vec(1, 0, -1);
    call(func_800682E0, out, p, n, n);  // one vector: divisor 1.0 even though |N| = 2
    EXPECT_EQ(get(out), (std::vector<float>{1, 2, -9}));
    call(func_800682E0, out, p, n, d);
    EXPECT_EQ(get(out), (std::vector<float>{4, 2, 0}));
    put(out, -7, -7, -7);
    call(func_800682E0, out, p, n, vec(1, 1, 0));  // parallel to the plane: untouched
    EXPECT_EQ(get(out)[0], -7.0f);
    call(func_800682E0, p, p, n, d);  // in place
    EXPECT_EQ(get(p), (std::vector<float>{4, 2, 0}));
}

TEST_F(CameraFollowTest, RotationBetweenDirectionsAndItsApplication) {
    const std::uint32_t rot = 0x80190000u;
    EXPECT_EQ(call(func_80068414, rot, vec(1, 0, 0), vec(0, 1, 0)), rot);
    EXPECT_NEAR(load_f32(ram, rot), kPi / 2, 1e-6f);
    near(rot + 4, {0, 0, 1});
    const std::uint32_t x = vec(2, 0, 0);
    EXPECT_EQ(call(func_80068730, rot, x, x), x);  // in place: (2, 0, 0) turned a quarter about z
    near(x, {0, 2, 0});
    // Equal directions: all zero; opposite: pi with the near-zero axis.
    put(rot + 4, 9, 9, 9);
    call(func_80068414, rot, vec(0, 1, 0), vec(0, 1, 0));
    EXPECT_EQ(get(rot + 4), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(load_f32(ram, rot), 0.0f);
    call(func_80068414, rot, vec(0, 1, 0), vec(0, -1, 0));
    EXPECT_EQ(load_u32(ram, rot), 0x40490FDBu);
    EXPECT_EQ(get(rot + 4), (std::vector<float>{0, 0, 0}));
}

TEST_F(CameraFollowTest, SignedTurnAndElevationAboutANormal) {
    const std::uint32_t n = vec(0, 0, 1), a = vec(2, 0, 0.5f), b = vec(0, 3, -1);
    call(func_80064650, a, b, n);
    EXPECT_NEAR(f0(), kPi / 2, 1e-6f);
    call(func_80064650, b, a, n);
    EXPECT_NEAR(f0(), -kPi / 2, 1e-6f);
    call(func_80064650, a, vec(0, 0, 5), n);  // along the normal: 0
    EXPECT_EQ(f0(), 0.0f);
    EXPECT_EQ(get(a), (std::vector<float>{2, 0, 0.5f}));  // inputs untouched
    // Elevation difference: B 45 degrees up, A in the plane.
    call(func_800649D8, vec(1, 0, 0), vec(0, 1, 1), n);
    EXPECT_NEAR(f0(), kPi / 4, 1e-5f);
    call(func_800649D8, vec(0, 1, 1), vec(1, 0, -1), n);
    EXPECT_NEAR(f0(), -kPi / 2, 1e-5f);
    // |A.N| below 0.001 counts as level; B with the same small N component does not.
    call(func_800649D8, vec(1, 0, 0.0009f), vec(1, 0, 0.0009f), n);
    EXPECT_NEAR(f0(), 0.0009f, 1e-4f);
    EXPECT_NE(f0(), 0.0f);
}

TEST_F(CameraFollowTest, LengthLimitedStep) {
    const std::uint32_t p = vec(1, 1, 1), o = vec(0, 0, 0), out_p = vec(0, 0, 0), out_d = vec(0, 0, 0);
    auto step = [&](float r, float s, float k, float b, std::vector<float> want, std::uint32_t free_flag = 0,
                    std::uint32_t clamp = 0) {
        put(o, want[0], want[1], want[2]);
        put(out_d, -7, -7, -7);
        set_fpr_f32(&ctx, 12, r);
        set_fpr_f32(&ctx, 14, s);
        stack({free_flag, clamp, p, o, out_p, out_d});
        call(func_800651D4, 0, 0, bits(k), bits(b));
    };
    step(0.5f, 0, 0, 0, {4, 0, 0});  // capped at R
    EXPECT_EQ(get(out_d), (std::vector<float>{0.5f, 0, 0}));
    EXPECT_EQ(get(out_p), (std::vector<float>{1.5f, 1, 1}));
    step(0.5f, 0, 0, 0, {4, 0, 0}, 0x100);  // flag's low byte clear: still limited
    EXPECT_EQ(get(out_d)[0], 0.5f);
    step(0.5f, 0, 0, 0, {4, 0, 0}, 1);  // free
    EXPECT_EQ(get(out_d)[0], 4.0f);
    step(0.0001f, 0, 0, 0, {0.001f, 0, 0});  // length exactly 0.001: free
    EXPECT_EQ(get(out_d)[0], 0.001f);
    step(0.0f, 0, 0, 0, {2, 0, 0});  // R = 0: stays, wanted cleared, out displacement untouched
    EXPECT_EQ(get(out_p), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(get(o), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(get(out_d)[0], -7.0f);
    step(10, 4, 0, 0.5f, {4, 0, 0});  // growth only: R / S + B = 3
    EXPECT_EQ(get(out_d)[0], 3.0f);
    step(10, 4, 0, 0.5f, {4, 0, 0}, 0, 1);  // clamp only: no growth
    EXPECT_EQ(get(out_d)[0], 4.0f);
    step(10, 0, 2, 0, {4, 0, 0});  // ease: L < R*K gives L / K
    EXPECT_EQ(get(out_d)[0], 2.0f);
}

TEST_F(CameraFollowTest, AngleLimitedStep) {
    auto limit = [&](float r, float s, float k, float a, float q, std::uint32_t free_flag = 0, std::uint32_t clamp = 0) {
        set_fpr_f32(&ctx, 12, r);
        set_fpr_f32(&ctx, 14, s);
        stack({bits(q), free_flag, clamp});
        call(func_800654B4, 0, 0, bits(k), bits(a));
        return f0();
    };
    EXPECT_EQ(limit(0.1f, 1, 0, 0.0009f, 0), 0.0009f);     // below 0.001: passes
    EXPECT_EQ(limit(0.0001f, 1, 0, 0.001f, 0), 0.0001f);  // exactly 0.001 is limited
    EXPECT_EQ(limit(0.5f, 1, 0, 2.0f, 0, 1), 2.0f);        // free
    EXPECT_EQ(limit(0.5f, 1, 0, 2.0f, 0, 0, 1), 0.5f);     // clamp only
    EXPECT_EQ(limit(1.0f, 4, 0, 2.0f, 0.1f), 0.35f);       // growth: R / S + Q
    EXPECT_EQ(limit(1.0f, 1, 4, 2.0f, 5), 0.5f);           // ease: A / K
}

TEST_F(CameraFollowTest, PartialTurnKeepsLength) {
    const std::uint32_t v = vec(0, 4, 0), u = vec(2, 0, 0);
    call(func_80064F84, v, u, bits(2.0f));
    near(v, {4 * std::sqrt(0.5f), 4 * std::sqrt(0.5f), 0});
    put(v, 0, 4, 0);
    call(func_80064F84, v, u, bits(1.0f));
    EXPECT_EQ(get(v), (std::vector<float>{0, 4, 0}));
    call(func_80064F84, v, vec(0.1f, 0, 0), bits(2.0f));  // U of length 0.1: untouched
    EXPECT_EQ(get(v), (std::vector<float>{0, 4, 0}));
}

TEST_F(CameraFollowTest, ClosenessAndListLookup) {
    EXPECT_EQ(call(func_80065F7C, vec(0.1f, -0.2f, 0.3f), bits(0.61f)), 1u);
    EXPECT_EQ(call(func_80065F7C, vec(0.1f, -0.2f, 0.3f), bits(0.6f)), 0u);
    EXPECT_EQ(call(func_80066014, vec(1, 1, 1), vec(1.01f, 1, 1), bits(0.02f)), 1u);
    EXPECT_EQ(call(func_80066014, vec(1, 1, 1), vec(1, 1, 1), bits(0.0f)), 0u);
    const std::uint32_t list = vec(1, 2, 3);
    vec(0, -0.0f, 4);
    EXPECT_EQ(call(func_80066084, list, vec(0, 0, 4), 2), 1u);  // -0.0 equals 0.0
    EXPECT_EQ(call(func_80066084, list, vec(0, 0, 4), 1), 0u);
    EXPECT_EQ(call(func_80066084, list, vec(1, 2, 3), 0), 0u);
}

// Contacts written by a double of the gatherer into the buffer at the word 0x800C07A0.
class ContactPickTest : public CameraFollowTest {
protected:
    std::uint32_t buffer = 0x80280000u, out = 0x80290000u, obj = 0x802A0000u, from = 0x802A1000u, to = 0x802A2000u;
    struct Entry {
        float hit;
        std::vector<float> normal, point, approach;
        std::uint32_t owner = 0;
    };
    std::vector<Entry> entries;
    void SetUp() override {
        CameraFollowTest::SetUp();
        store_u32(ram, 0x800C07A0u, buffer);
        put(from + 4, 0, 0, 0);
        put(to + 4, 10, 0, 0);
        TARVO_REPLACE(doubles, func_800BBE20, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t b = reg_u32(c, a0);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const std::uint32_t e = b + 108 * static_cast<std::uint32_t>(i);
                store_f32(r, e, entries[i].hit);
                put(e + 4, entries[i].normal[0], entries[i].normal[1], entries[i].normal[2]);
                put(e + 0x10, entries[i].point[0], entries[i].point[1], entries[i].point[2]);
                store_u32(r, e + 0x20, entries[i].owner);
                put(e + 0x40, entries[i].approach[0], entries[i].approach[1], entries[i].approach[2]);
                store_u32(r, e + 0x68, 0xE0 + static_cast<std::uint32_t>(i));
            }
            set_ret(c, static_cast<std::uint32_t>(entries.size()));
        });
    }
    std::uint32_t pick() {
        store_u32(ram, out + 0x68, 0xEEEE);
        return call(func_80065CEC, out, obj, from, to);
    }
};

TEST_F(ContactPickTest, HeadOnFrontFacingContactWinsElseLastNegativeFraction) {
    EXPECT_EQ(pick(), 0u);
    const auto calls = doubles.calls_of("func_800BBE20");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a[0], buffer);
    EXPECT_EQ(calls[0].a[1], obj);
    EXPECT_EQ(calls[0].a[2], from);
    EXPECT_EQ(calls[0].a[3], to);
    const std::uint32_t blocked = surface(0x4000);
    entries = {{0.5f, {1, 0, 0}, {5, 0, 0}, {-1, 0, 0}},           // faces away (S behind it)
               {0.5f, {-1, 0, 0}, {5, 0, 0}, {0.004f, 0, 0}},      // d = -0.004: not head-on
               {-1.0f, {-1, 0, 0}, {5, 0, 0}, {0, 0, 0}},          // fallback
               {-2.0f, {-1, 0, 0}, {0, 0, 0}, {0, 0, 0}},          // on the surface (s = 0): later fallback
               {0.5f, {-1, 0, 0}, {5, 0, 0}, {1, 0, 0}, blocked}};  // owner's surface does not block
    EXPECT_EQ(pick(), 1u);
    EXPECT_EQ(load_u32(ram, out + 0x68), 0xE3u);
    entries.push_back({0.7f, {-1, 0, 0}, {7, 0, 0}, {0.005f, 0, 0}});  // d = -0.005: blocks
    EXPECT_EQ(pick(), 1u);
    EXPECT_EQ(load_u32(ram, out + 0x68), 0xE5u);
}

class ResolveTest : public CameraFollowTest {
protected:
    std::uint32_t buf = 0x80280000u, body = 0x802B0000u, state = 0x802B1000u, pose = 0x802B2000u, obj = 0x802B3000u,
                  world = 0x802B4000u, g = 0x802B5000u, out = 0x802B5100u;
    float wall = 1e9f;  // x of a wall facing -x, or none
    void SetUp() override {
        CameraFollowTest::SetUp();
        store_u32(ram, body + 0x150, state);
        store_u32(ram, obj + 0x24, world);
        store_u32(ram, world, 1);
        put(world + 4, 0, 0, 0);
        put(body + 0x260, 0, 10, 0);  // focus
        const std::uint32_t id = 0x802B6000u;
        store_u32(ram, id, 1);
        store_u32(ram, 0x800F182Cu, id);
        // A wall at x = `wall` facing -x, met by a camera sphere of radius 0.5: the hit fraction
        // is where the sphere touches, the contact point lies on the wall.
        TARVO_REPLACE(doubles, func_80065CEC, [this](std::uint8_t* r, cpu_context* c) {
            const float ax = load_f32(r, reg_u32(c, a2) + 4), bx = load_f32(r, reg_u32(c, a3) + 4);
            const std::uint32_t e = reg_u32(c, a0);
            if (!(ax < wall - 0.5f && bx > wall - 0.5f)) return set_ret(c, 0);
            const float t = (wall - 0.5f - ax) / (bx - ax);
            const std::uint32_t pa = reg_u32(c, a2) + 4, pb = reg_u32(c, a3) + 4;
            store_f32(r, e, t);
            put(e + 4, -1, 0, 0);
            for (std::uint32_t k = 0; k < 3; ++k)
                store_f32(r, e + 0x10 + 4 * k, load_f32(r, pa + 4 * k) + t * (load_f32(r, pb + 4 * k) - load_f32(r, pa + 4 * k)));
            store_f32(r, e + 0x10, wall);
            set_ret(c, 1);
        });
    }
    void resolve(std::vector<float> goal) {
        put(g, goal[0], goal[1], goal[2]);
        stack({g, out, 0});
        EXPECT_EQ(call(func_80066100, buf, body, pose, obj), buf);
    }
};

TEST_F(ResolveTest, NoCollisionFlagAndFreePath) {
    store_u32(ram, body + 0x25C, 0x40);
    wall = 1.0f;
    resolve({4, 0, 0});
    EXPECT_EQ(get(out), (std::vector<float>{4, 0, 0}));
    EXPECT_EQ(get(state + 0xF8), (std::vector<float>{4, 0, 0}));
    EXPECT_EQ(doubles.count("func_80065CEC"), 0u);
    store_u32(ram, body + 0x25C, 0);
    wall = 1e9f;
    resolve({4, 0, 0});
    EXPECT_EQ(get(out), (std::vector<float>{4, 0, 0}));
    EXPECT_EQ(load_u8(ram, state + 0x168) & 1u, 0u);
    EXPECT_GT(load_f32(ram, pose + 0x0C), 0.0f);  // the turn about the focus
    // Within 0.02 of the goal with flag 0x100: no query, the camera stays.
    store_u32(ram, body + 0x25C, 0x100);
    resolve({0.01f, 0, 0});
    EXPECT_EQ(get(out), (std::vector<float>{0, 0, 0}));
}

TEST_F(ResolveTest, WallStopsShortAndSlides) {
    wall = 2.0f;
    resolve({4, 3, 0});
    const auto p = get(out);
    // Stopped 0.02 short of the touch at (1.5, 1.125), then slid along the wall to y = 3.
    EXPECT_NEAR(p[0], 1.5f * (1.0f - 0.02f / 1.875f), 1e-5f);
    EXPECT_NEAR(p[1], 3.0f, 1e-5f);
    EXPECT_EQ(load_u32(ram, state + 0x04), 4u);
    EXPECT_EQ(load_u8(ram, state + 0x168) & 1u, 1u);
    EXPECT_EQ(get(state + 0x0C), (std::vector<float>{-1, 0, 0}));
    EXPECT_NEAR(get(state + 0xF8)[0], p[0], 1e-6f);
}

TEST_F(CameraFollowTest, FollowStepWithoutTurnOrSmoothing) {
    const std::uint32_t body = 0x802B0000u, state = 0x802B1000u, pose = 0x802B2000u, obj = 0x802B3000u, world = 0x802B4000u;
    store_u32(ram, body + 0x150, state);
    store_u32(ram, obj + 0x24, world);
    put(world + 4, 1, 2, 3);
    put(world + 0x1C, 0, 1, 0);  // row 1
    put(body + 0x218, 5, 0, 0);
    store_f32(ram, body + 0x240, 0.5f);
    store_u32(ram, body + 0x25C, 0x1 | 0x4 | 0x80);
    store_f32(ram, pose + 0x0C, 0.25f);
    put(state + 0x130, 7, 7, 7);
    stack({bits(1.0f)});
    EXPECT_EQ(call(func_80065578, body, obj, pose, 0xDEAD), body);
    EXPECT_EQ(get(pose), (std::vector<float>{6, 2, 3}));         // unlimited, unsmoothed
    EXPECT_EQ(load_f32(ram, pose + 0x0C), 0.25f);                // no turn
    EXPECT_EQ(get(pose + 0x10), (std::vector<float>{1, 1, 3}));  // one unit along -row 1
    EXPECT_EQ(get(state + 0x130), (std::vector<float>{0, 0, 0}));
    // Move limited by its step times the scale, look point stepped towards the look goal.
    store_u32(ram, body + 0x25C, 0x4 | 0x10);
    put(body + 0x20C, 4, 4, 4);
    put(pose + 0x10, 0, 4, 4);
    stack({bits(2.0f)});
    call(func_80065578, body, obj, pose, 0);
    EXPECT_EQ(get(pose), (std::vector<float>{2, 2, 3}));
    EXPECT_EQ(get(pose + 0x10), (std::vector<float>{4, 4, 4}));
    EXPECT_EQ(get(state + 0x130), (std::vector<float>{4, 0, 0}));
}

TEST_F(CameraFollowTest, PlacementBuildsLookAtRowsAndCopiesToWorld) {
    const std::uint32_t body = 0x802B0000u, obj = 0x802B3000u, local = 0x802B4000u, world = 0x802B5000u;
    store_u32(ram, obj + 0x20, local);
    store_u32(ram, obj + 0x24, world);
    store_u32(ram, local, 1);
    put(body + 0x270, 0, 0, 1);
    // The row setter: rows a1, a2, a3 into the transform a0.
    TARVO_REPLACE(doubles, func_8007C6D4, [](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < 3; ++i)
            for (std::uint32_t k = 0; k < 3; ++k)
                store_u32(r, reg_u32(c, a0) + 0x10 + 12 * i + 4 * k, load_u32(r, reg_u32(c, a1 + static_cast<int>(i)) + 4 * k));
    });
    const std::uint32_t e = vec(0, -5, 0), l = vec(0, 0, 0);
    stack({e, l});
    EXPECT_EQ(call(func_800679F0, body, 0, obj, 0), body);
    EXPECT_EQ(get(local + 0x10), (std::vector<float>{-1, 0, 0}));  // right
    EXPECT_EQ(get(local + 0x1C), (std::vector<float>{0, -1, 0}));  // back
    EXPECT_EQ(get(local + 0x28), (std::vector<float>{0, 0, 1}));   // up
    EXPECT_EQ(get(local + 4), (std::vector<float>{0, -5, 0}));
    for (std::uint32_t w = 0; w < 88; w += 4) EXPECT_EQ(load_u32(ram, world + w), load_u32(ram, local + w)) << w;
    // Flag 0x80: rows kept, only the position moves.
    store_u32(ram, body + 0x25C, 0x80);
    put(local + 0x10, 9, 9, 9);
    stack({vec(1, 2, 3), l});
    call(func_800679F0, body, 0, obj, 0);
    EXPECT_EQ(get(local + 0x10), (std::vector<float>{9, 9, 9}));
    EXPECT_EQ(get(world + 4), (std::vector<float>{1, 2, 3}));
}

TEST_F(CameraFollowTest, UpdateHandlerRunsTheThreeStagesInOrder) {
    const std::uint32_t body = 0x802B0000u, obj = 0x802B3000u, pose = 0x802B2000u, def = 0x802B7000u;
    put(pose, 1, 2, 3);
    put(pose + 0x10, 4, 5, 6);
    float scale_seen = 0;
    std::vector<float> goal_seen, eye_seen, look_seen;
    TARVO_REPLACE(doubles, func_80065578, [&](std::uint8_t* r, cpu_context* c) { scale_seen = load_f32(r, reg_u32(c, sp) + 0x10); });
    TARVO_REPLACE(doubles, func_80066100, [&](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t s = reg_u32(c, sp);
        const std::uint32_t gv = load_u32(r, s + 0x10), ev = load_u32(r, s + 0x14);
        goal_seen = get(gv);
        for (std::uint32_t k = 0; k < 3; ++k) store_f32(r, ev + 4 * k, load_f32(r, gv + 4 * k) + 10.0f);
    });
    TARVO_REPLACE(doubles, func_800679F0, [&](std::uint8_t* r, cpu_context* c) {
        eye_seen = get(load_u32(r, reg_u32(c, sp) + 0x10));
        look_seen = get(load_u32(r, reg_u32(c, sp) + 0x14));
    });
    stack({bits(0.5f)});
    call(func_80067B08, body, obj, pose, def);
    ASSERT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80065578", "func_80066100", "func_800679F0"}));
    const auto& c = doubles.calls();
    EXPECT_EQ((std::vector<std::uint32_t>{c[0].a[0], c[0].a[1], c[0].a[2], c[0].a[3]}), (std::vector<std::uint32_t>{body, obj, pose, def}));
    EXPECT_EQ(scale_seen, 0.5f);
    EXPECT_EQ(c[1].a[1], body);
    EXPECT_EQ(c[1].a[2], pose);
    EXPECT_EQ(c[1].a[3], obj);
    EXPECT_EQ(goal_seen, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(c[2].a[0], body);
    EXPECT_EQ(c[2].a[2], obj);
    EXPECT_EQ(c[2].a[3], c[1].a[0]);  // the same contact buffer
    EXPECT_EQ(eye_seen, (std::vector<float>{11, 12, 13}));
    EXPECT_EQ(look_seen, (std::vector<float>{4, 5, 6}));
}

}  // namespace
