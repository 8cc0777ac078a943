// Collision geometry: box tests and outcodes, segments against boxes, triangle tests, the
// triangle-against-box test, the quadratic solver and the sphere sweeps, cones.
#include <cmath>
#include <limits>

#include "collision_fixture.hpp"

namespace {
using namespace collision_test;

TEST_F(CollisionTest, BoxOverlapClosedAndStrict) {
    const std::uint32_t amin = vec(0, 0, 0), amax = vec(1, 1, 1);
    const struct {
        std::vector<float> bmin, bmax;
        std::uint32_t closed, strict;
    } cases[] = {{{1, 0, 0}, {2, 1, 1}, 1, 0},          // shares the x = 1 face
                 {{0.5f, 0.5f, 0.5f}, {2, 2, 2}, 1, 1},  // overlaps
                 {{0, 0, 1.5f}, {1, 1, 2}, 0, 0},        // apart on z only
                 {{-1, -1, -1}, {3, 3, 3}, 1, 1}};       // contains A
    for (const auto& c : cases) {
        const std::uint32_t bmin = vec(c.bmin[0], c.bmin[1], c.bmin[2]), bmax = vec(c.bmax[0], c.bmax[1], c.bmax[2]);
        EXPECT_EQ(call(func_8005D4E8, amin, amax, bmin, bmax), c.closed) << c.bmin[0] << c.bmin[2];
        EXPECT_EQ(call(func_800645B0, amax, amin, bmax, bmin), c.strict) << c.bmin[0] << c.bmin[2];
    }
    // A box overlaps itself strictly only with positive extent on every axis.
    const std::uint32_t flat = vec(1, 0, 1);
    EXPECT_EQ(call(func_800645B0, amax, amin, amax, amin), 1u);
    EXPECT_EQ(call(func_800645B0, flat, amin, flat, amin), 0u);
}

TEST_F(CollisionTest, SphereAgainstBoxIsStrictSphereAgainstSphereIsNot) {
    const std::uint32_t min = vec(0, 0, 0), max = vec(1, 1, 1);
    EXPECT_EQ(call(func_8005D610, vec(2, 0.5f, 0.5f), bits(1.0f), min, max), 0u);  // just touching
    EXPECT_EQ(call(func_8005D610, vec(2, 0.5f, 0.5f), bits(1.01f), min, max), 1u);
    EXPECT_EQ(call(func_8005D610, vec(0.5f, 0.5f, 0.5f), bits(1e-6f), min, max), 1u);  // centre inside
    EXPECT_EQ(call(func_8005D610, vec(2, 2, 0.5f), bits(1.4f), min, max), 0u);         // corner at sqrt(2)
    EXPECT_EQ(call(func_8005D6FC, vec(0, 0, 0), bits(1.0f), vec(3, 0, 0), bits(2.0f)), 1u);  // surfaces touch
    EXPECT_EQ(call(func_8005D6FC, vec(0, 0, 0), bits(1.0f), vec(3.01f, 0, 0), bits(2.0f)), 0u);
    EXPECT_EQ(call(func_80060070, vec(0, 3, 0), vec(0, 0, 0), bits(3.0f)), 1u);
    EXPECT_EQ(call(func_80060070, vec(0, 3.01f, 0), vec(0, 0, 0), bits(3.0f)), 0u);
}

TEST_F(CollisionTest, FaceOutcodeAndInsideTests) {
    const std::uint32_t min = vec(0, 0, 0), max = vec(1, 1, 1);
    const struct {
        std::vector<float> p;
        std::uint32_t code, xy, yz, xz, xyz;
    } cases[] = {{{0.5f, 0.5f, 0.5f}, 0, 1, 1, 1, 1}, {{1, 0, 1}, 0, 1, 1, 1, 1},  // on faces: inside
                 {{-1, 0.5f, 0.5f}, 0x01, 0, 1, 0, 0}, {{2, 0.5f, 0.5f}, 0x02, 0, 1, 0, 0},
                 {{0.5f, -1, 2}, 0x24, 0, 0, 0, 0},    {{0.5f, 2, -1}, 0x18, 0, 0, 0, 0},
                 {{0.5f, 5, 0.5f}, 0x08, 0, 0, 1, 0},
                 {{0.5f, 0.5f, 9}, 0x20, 1, 0, 0, 0}};
    for (const auto& c : cases) {
        const std::uint32_t p = vec(c.p[0], c.p[1], c.p[2]);
        EXPECT_EQ(call(func_8005D764, p, min, max), c.code) << c.p[0] << "," << c.p[1] << "," << c.p[2];
        EXPECT_EQ(call(func_8005D818, p, min, max), c.xy);
        EXPECT_EQ(call(func_8005D880, p, min, max), c.yz);
        EXPECT_EQ(call(func_8005D8E8, p, min, max), c.xz);
        EXPECT_EQ(call(func_8005D950, p, min, max), c.xyz);
    }
    // A degenerate box (min.x > max.x): only the below-min bit.
    EXPECT_EQ(call(func_8005D764, vec(1, 0.5f, 0.5f), vec(2, 0, 0), vec(0, 1, 1)), 0x01u);
}

TEST_F(CollisionTest, EdgeOutcodeBitsByEdgePlane) {
    // The triangle test's form: B = min, C = max, W+ = size, W- = -size.
    const std::uint32_t min = vec(0, 0, 0), max = vec(1, 1, 1), wp = vec(1, 1, 1), wm = vec(-1, -1, -1);
    const struct {
        std::vector<float> p;
        std::uint32_t code;
    } cases[] = {{{0.5f, 0.5f, 0.5f}, 0}, {{1.3f, 1.3f, 0.5f}, 0x001}, {{-0.3f, -0.3f, 0.5f}, 0x008},
                 {{1.3f, 0.5f, -0.3f}, 0x020}, {{0.5f, -0.3f, 1.3f}, 0x400}, {{0.5f, 1.3f, 1.3f}, 0x100}};
    for (const auto& c : cases) {
        stack({wm});
        EXPECT_EQ(call(func_8005D9E4, vec(c.p[0], c.p[1], c.p[2]), min, max, wp), c.code) << c.p[0] << c.p[1] << c.p[2];
    }
}

TEST_F(CollisionTest, SegmentEntryIntoBox) {
    const std::uint32_t min = vec(0, 0, 0), max = vec(1, 1, 1);
    for (int i = 0; i < 6; ++i) put(kFaceNormals + 12 * static_cast<std::uint32_t>(i), 10.0f + static_cast<float>(i), 0, 0);
    const std::uint32_t t = vec(-7, -7, -7), point = vec(-7, -7, -7), normal = vec(-7, -7, -7);
    auto entry = [&](std::vector<float> p, std::vector<float> d) {
        const std::uint32_t pa = vec(p[0], p[1], p[2]), da = vec(d[0], d[1], d[2]),
                            ea = vec(p[0] + d[0], p[1] + d[1], p[2] + d[2]);
        stack({max, t, point, normal});
        return call(func_8005DF0C, pa, ea, da, min);
    };
    EXPECT_EQ(entry({-1, 0.5f, 0.5f}, {2, 0, 0}), 1u);
    EXPECT_FLOAT_EQ(load_f32(ram, t), 0.5f);
    EXPECT_EQ(get(point), (std::vector<float>{0, 0.5f, 0.5f}));
    EXPECT_EQ(get(normal)[0], 10.0f);  // face 0x01
    EXPECT_EQ(entry({0.5f, 2, 0.5f}, {0, -2, 0}), 1u);
    EXPECT_EQ(get(normal)[0], 13.0f);  // face 0x08
    put(t, -7, -7, -7);
    EXPECT_EQ(entry({0.5f, 0.5f, 0.5f}, {3, 0, 0}), 0u);  // starts inside: nothing written
    EXPECT_EQ(load_f32(ram, t), -7.0f);
    EXPECT_EQ(entry({2, 0.5f, 0.5f}, {1, 0, 0}), 0u);  // both beyond max x
}

TEST_F(CollisionTest, MovingPointReachesBox) {
    const std::uint32_t min = vec(0, 0, 0), max = vec(1, 1, 1), t = vec(-7, 0, 0);
    const struct {
        std::vector<float> p, d;
        std::uint32_t hit;
        float t;
    } cases[] = {{{0.5f, 0.5f, 0.5f}, {5, 0, 0}, 1, 0.0f},     // starts inside
                 {{-1, 0.5f, 0.5f}, {1.5f, 0, 0}, 1, 1.0f},    // ends inside: t = 1
                 {{-1, 0.5f, 0.5f}, {4, 0, 0}, 1, 0.25f},      // x slab only
                 {{-1, -1, 0.5f}, {4, 4, 0}, 1, 0.25f},        // two axes: face 0x01 then y inside
                 {{-1, -3, 0.5f}, {4, 6, 0}, 1, 0.5f},         // short on y at x = 0: face 0x04 decides
                 {{-1, 2, 0.5f}, {4, 0, 0}, 0, -7.0f},         // above on y the whole way
                 {{2, 0.5f, 0.5f}, {1, 1, 0}, 0, -7.0f}};      // both beyond max x
    for (const auto& c : cases) {
        store_f32(ram, t, -7.0f);
        stack({t});
        EXPECT_EQ(call(func_8005E5CC, vec(c.p[0], c.p[1], c.p[2]), vec(c.d[0], c.d[1], c.d[2]), min, max), c.hit) << c.p[1];
        if (c.hit) {
            EXPECT_FLOAT_EQ(load_f32(ram, t), c.t) << c.p[1];
        }
    }
    // Without a time pointer the answer is the same.
    stack({0});
    EXPECT_EQ(call(func_8005E5CC, vec(-1, 0.5f, 0.5f), vec(4, 0, 0), min, max), 1u);
}

TEST_F(CollisionTest, CrossAxesPositionAlongMotion) {
    const std::uint32_t min = vec(0, 0, 0), max = vec(1, 1, 1), p = vec(0, -1, 0.5f);
    const struct {
        std::vector<float> d;
        float t;
        std::uint32_t letter, r;
    } cases[] = {{{1, 1, 0}, 1.5f, 'X', 1}, {{1, 1, 0}, 0.5f, 'X', 2}, {{1, 1, 0}, 2.5f, 'X', 0},
                 {{1, -1, 0}, 0.5f, 'X', 0}, {{1, 2, 0}, 0.75f, 'Z', 1}, {{0, 2, 0}, 0.75f, 'Y', 1}};
    for (const auto& c : cases) {
        stack({bits(c.t), c.letter});
        EXPECT_EQ(call(func_8005E358, p, vec(c.d[0], c.d[1], c.d[2]), min, max), c.r) << c.t << char(c.letter);
    }
}

TEST_F(CollisionTest, PointInTriangleByDominantAxis) {
    const std::uint32_t v0 = vec(0, 0, 0), v1 = vec(1, 0, 0), v2 = vec(0, 1, 0);
    const struct {
        std::vector<float> q, n;
        std::uint32_t inside;
    } cases[] = {{{0.2f, 0.2f, 0}, {0, 0, 1}, 1}, {{0.8f, 0.8f, 0}, {0, 0, 1}, 0},
                 {{0.5f, 0, 0}, {0, 0, 1}, 1},    // on an edge, dominant component >= 0
                 {{0.5f, 0, 0}, {0, 0, -1}, 0},   // the same edge with a negative normal
                 {{0.2f, 0.2f, 0}, {0, 0, -1}, 0}};
    for (const auto& c : cases) {
        stack({vec(c.n[0], c.n[1], c.n[2])});
        EXPECT_EQ(call(func_8005EC28, vec(c.q[0], c.q[1], c.q[2]), v0, v1, v2), c.inside) << c.q[0] << c.n[2];
    }
    // Small components everywhere: the zx plane (a triangle in the zx plane, y ignored).
    stack({vec(0.5f, 0.5f, 0.5f)});
    EXPECT_EQ(call(func_8005EC28, vec(0.2f, 7, 0.2f), vec(0, 0, 0), vec(0, 0, 1), vec(1, 0, 0)), 1u);
}

TEST_F(CollisionTest, SegmentAgainstTriangleVariants) {
    // Triangle in z = 0, front side up (normal +z, d = 0).
    const std::uint32_t v0 = vec(0, 0, 0), v1 = vec(1, 0, 0), v2 = vec(0, 1, 0), n = vec(0, 0, 1);
    const std::uint32_t t = vec(-7, 0, 0), q = vec(0, 0, 0);
    const struct {
        std::vector<float> p, d;
        std::uint32_t front, resting, boolean;
        float t;
    } cases[] = {{{0.2f, 0.2f, 1}, {0, 0, -2}, 1, 1, 1, 0.5f},     // crosses from the front
                 {{0.2f, 0.2f, -1}, {0, 0, 2}, 0, 0, 0, 0},        // from behind
                 {{0.2f, 0.2f, 1}, {0, 0, -1}, 0, 0, 1, 1.0f},     // ends on the plane
                 {{0.2f, 0.2f, 0}, {0, 0, -1}, 0, 1, 1, 0.0f},     // starts on the plane
                 {{0.9f, 0.9f, 1}, {0, 0, -2}, 0, 0, 0, 0},        // outside the edges
                 {{0.2f, 0.2f, 1}, {1, 0, 0}, 0, 0, 0, 0}};        // parallel
    for (const auto& c : cases) {
        const std::uint32_t p = vec(c.p[0], c.p[1], c.p[2]), d = vec(c.d[0], c.d[1], c.d[2]);
        const float den = c.d[2];
        stack({v2, n, bits(0.0f), t, q});
        EXPECT_EQ(call(func_8005F308, p, d, v0, v1), c.front) << c.p[2] << c.d[2];
        if (c.front) {
            EXPECT_FLOAT_EQ(load_f32(ram, t), c.t);
        }
        stack({v2, n, bits(0.0f), bits(den), t, q});
        EXPECT_EQ(call(func_8005F4C4, p, d, v0, v1), c.resting) << c.p[2] << c.d[2];
        if (c.resting) {
            EXPECT_FLOAT_EQ(load_f32(ram, t), c.t);
        }
        stack({v2, n, bits(0.0f)});
        EXPECT_EQ(call(func_8005F6D0, p, d, v0, v1), c.boolean) << c.p[2] << c.d[2];
    }
    // A resting contact is reported even outside the edges (only the interval test applies).
    stack({v2, n, bits(0.0f), bits(-1.0f), t, q});
    EXPECT_EQ(call(func_8005F4C4, vec(0.6f, 0.6f, 0), vec(0, 0, -1), v0, v1), 1u);
    EXPECT_EQ(get(q), (std::vector<float>{0.6f, 0.6f, 0}));
    // The interval rejection: a segment beside the triangle on x.
    stack({v2});
    EXPECT_EQ(call(func_8005EF90, vec(2, 0, 1), vec(0, 0, -2), v0, v1), 0u);
    stack({v2});
    EXPECT_EQ(call(func_8005EF90, vec(0.5f, 0, 1), vec(0, 0, -2), v0, v1), 1u);
}

TEST_F(CollisionTest, TriangleAgainstBox) {
    const std::uint32_t min = vec(0, 0, 0), max = vec(1, 1, 1), out = vec(-7, -7, -7);
    auto test = [&](std::vector<float> a, std::vector<float> b, std::vector<float> c, std::vector<float> n, std::uint32_t o) {
        stack({min, max, o});
        return call(func_8005F874, vec(a[0], a[1], a[2]), vec(b[0], b[1], b[2]), vec(c[0], c[1], c[2]), vec(n[0], n[1], n[2]));
    };
    // A vertex inside: 1 at once, out point untouched.
    EXPECT_EQ(test({0.5f, 0.5f, 0.5f}, {5, 5, 5}, {5, 6, 5}, {0, 0, 1}, out), 1u);
    EXPECT_EQ(get(out)[0], -7.0f);
    // A large triangle through the middle (z = 0.5), every vertex and edge outside: a diagonal.
    EXPECT_EQ(test({-10, -10, 0.5f}, {30, -10, 0.5f}, {-10, 30, 0.5f}, {0, 0, 1}, out), 1u);
    EXPECT_FLOAT_EQ(get(out)[2], 0.5f);
    EXPECT_EQ(call(func_8005D950, out, min, max), 1u);
    // Beyond one edge (x + y > 2 at every vertex) while no face bit is shared: 0.
    EXPECT_EQ(test({2.5f, 0.2f, 0.5f}, {0.2f, 2.5f, 0.5f}, {2.5f, 2.5f, 0.5f}, {0, 0, 1}, 0), 0u);
    // All beyond one face.
    EXPECT_EQ(test({2, 0, 0}, {3, 0, 0}, {2, 1, 0}, {0, 0, 1}, 0), 0u);
    // An edge crossing the box: found by the edge test.
    EXPECT_EQ(test({-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {2, 5, 0.5f}, {0, 0, 1}, out), 1u);
    EXPECT_FLOAT_EQ(get(out)[0], 0.0f);
}

TEST_F(CollisionTest, QuadraticRoots) {
    const std::uint32_t r1 = vec(-7, -7, 0), r2 = r1 + 4;
    auto solve = [&](float a, float b, float c) {
        store_f32(ram, r1, -7.0f);
        store_f32(ram, r2, -7.0f);
        set_fpr_f32(&ctx, 12, a);
        set_fpr_f32(&ctx, 14, b);
        stack({r2});
        return call(func_8005D360, 0, 0, bits(c), r1);
    };
    EXPECT_EQ(solve(1, -3, 2), 2u);  // (t - 1)(t - 2)
    EXPECT_FLOAT_EQ(load_f32(ram, r1), 2.0f);
    EXPECT_FLOAT_EQ(load_f32(ram, r2), 1.0f);
    EXPECT_EQ(solve(1, -2, 1), 1u);  // disc exactly 0: only root 1
    EXPECT_FLOAT_EQ(load_f32(ram, r1), 1.0f);
    EXPECT_EQ(load_f32(ram, r2), -7.0f);
    EXPECT_EQ(solve(1, 0, 1), 0u);
    EXPECT_EQ(solve(0, 2, -4), 1u);
    EXPECT_FLOAT_EQ(load_f32(ram, r1), 2.0f);
    EXPECT_EQ(solve(0, 0, 0), 0u);  // no root even with C = 0
}

TEST_F(CollisionTest, SphereSweeps) {
    const std::uint32_t t = vec(-7, 0, 0), centre = vec(0, 0, 0), normal = vec(0, 0, 0), c2 = vec(0, 0, 0);
    auto sweep = [&](std::vector<float> p, std::vector<float> d, float r) {
        store_f32(ram, t, -7.0f);
        stack({t, centre, normal});
        return call(func_80060294, vec(p[0], p[1], p[2]), vec(d[0], d[1], d[2]), c2, bits(r));
    };
    EXPECT_EQ(sweep({-3, 0, 0}, {4, 0, 0}, 1), 1u);
    EXPECT_FLOAT_EQ(load_f32(ram, t), 0.5f);
    EXPECT_EQ(get(centre), (std::vector<float>{-1, 0, 0}));
    EXPECT_EQ(get(normal), (std::vector<float>{-1, 0, 0}));
    EXPECT_EQ(sweep({-2, 0, 0}, {1, 0, 0}, 1), 1u);  // t = 1 accepted
    EXPECT_FLOAT_EQ(load_f32(ram, t), 1.0f);
    EXPECT_EQ(sweep({0.5f, 0, 0}, {1, 0, 0}, 1), 0u);  // starts inside: the smaller root is negative
    EXPECT_EQ(sweep({-3, 5, 0}, {4, 0, 0}, 1), 0u);    // rejected by the intervals
    // Segment against a sphere: either end inside first, then the nearest approach.
    const struct {
        std::vector<float> p, d;
        std::uint32_t hit;
    } seg[] = {{{0.5f, 0, 0}, {5, 0, 0}, 1}, {{-5, 0, 0}, {4, 0, 0}, 1}, {{-5, 0.5f, 0}, {10, 0, 0}, 1},
               {{-5, 1.5f, 0}, {10, 0, 0}, 0}, {{2, 0, 0}, {5, 0, 0}, 0}, {{-5, 0, 0}, {2, 0, 0}, 0}};
    for (const auto& c : seg)
        EXPECT_EQ(call(func_80060568, vec(c.p[0], c.p[1], c.p[2]), vec(c.d[0], c.d[1], c.d[2]), c2, bits(1.0f)), c.hit)
            << c.p[0] << c.p[1];
}

TEST_F(CollisionTest, CapsuleSideSweep) {
    const std::uint32_t t = vec(0, 0, 0), centre = vec(0, 0, 0), axis_point = vec(0, 0, 0);
    const std::uint32_t q = vec(0, 0, 0), e = vec(0, 0, 4);  // axis along z from 0 to 4
    auto sweep = [&](std::vector<float> p, std::vector<float> d, std::uint32_t axis) {
        stack({bits(1.0f), t, centre, axis_point});
        return call(func_800608B0, vec(p[0], p[1], p[2]), vec(d[0], d[1], d[2]), q, axis);
    };
    EXPECT_EQ(sweep({-3, 0, 2}, {4, 0, 0}, e), 1u);
    EXPECT_FLOAT_EQ(load_f32(ram, t), 0.5f);
    EXPECT_EQ(get(axis_point), (std::vector<float>{0, 0, 2}));
    EXPECT_EQ(sweep({-3, 0, 6}, {4, 0, 0}, e), 0u);   // beyond the axis end (no end caps)
    EXPECT_EQ(sweep({-3, 0, 2}, {4, 0, 0}, vec(0, 0, 0)), 0u);  // zero-length axis
    EXPECT_EQ(sweep({0.5f, 0, -1}, {0, 0, 3}, e), 0u);  // motion along the axis
}

TEST_F(CollisionTest, ConeAndClosestPoint) {
    const std::uint32_t apex = vec(0, 0, 0), base = vec(0, 0, 2);  // radius 1 at the base
    const struct {
        std::vector<float> p;
        std::uint32_t inside;
    } cases[] = {{{0, 0, 0}, 1}, {{0.5f, 0, 1}, 1}, {{0.6f, 0, 1}, 0}, {{0, 0, 2.1f}, 0}, {{0, 0, -0.1f}, 0}, {{1, 0, 2}, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(call(func_80060FD4, vec(c.p[0], c.p[1], c.p[2]), apex, base, bits(1.0f)), c.inside) << c.p[0] << c.p[2];
    // A zero direction: t = 0 and the origin.
    const std::uint32_t t = vec(-7, 0, 0), qp = vec(-7, -7, -7);
    stack({qp});
    call(func_8006108C, vec(3, 4, 0), vec(0, 0, 0), vec(-0.0f, 0, 0), t);
    EXPECT_EQ(load_f32(ram, t), 0.0f);
    EXPECT_EQ(get(qp), (std::vector<float>{0, 0, 0}));
    EXPECT_FLOAT_EQ(fpr_f32(&ctx, 0), 5.0f);
    stack({qp});
    call(func_8006108C, vec(3, 4, 0), vec(0, 0, 0), vec(2, 0, 0), t);
    EXPECT_FLOAT_EQ(load_f32(ram, t), 1.5f);
    EXPECT_EQ(get(qp), (std::vector<float>{3, 0, 0}));
    EXPECT_FLOAT_EQ(fpr_f32(&ctx, 0), 4.0f);
}

}  // namespace
