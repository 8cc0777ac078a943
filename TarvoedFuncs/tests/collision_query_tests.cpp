// Queries over collision models: the sorted hit insert, the blocking test with and without a
// tree, point containment and the contact test of two placed models.
#include "collision_fixture.hpp"

namespace {
using namespace collision_test;

TEST_F(CollisionTest, HitInsertSortsByDistanceAndKeepsTies) {
    const std::uint32_t list = 0x80250000u, count = 0x80252000u, ref = vec(0, 0, 0);
    auto insert = [&](std::int32_t cap, float dist, std::uint32_t x, std::uint32_t skip = 0) {
        stack({skip, vec(dist, 0, 0), x, x + 100});
        call(func_80061210, static_cast<std::uint32_t>(cap), count, list, ref);
    };
    for (std::uint32_t i = 0; i < 3; ++i) store_u32(ram, list + 32 * i + 0x18, 0xABCD0000u + i);
    insert(3, 5, 1);
    insert(3, 2, 2);
    insert(3, 5, 3);       // equal distance: after the first
    insert(3, 5, 4);       // full, equal to the last: dropped
    insert(3, 1, 5, 0x100);  // skip flag's low byte clear: inserted
    insert(3, 0.5f, 6, 1);   // skip flag set: nothing
    ASSERT_EQ(load_u32(ram, count), 3u);
    const std::uint32_t want[3] = {5, 2, 1};
    const float dists[3] = {1, 2, 5};
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(load_u32(ram, list + 32 * i + 0x10), want[i]) << i;
        EXPECT_EQ(load_u32(ram, list + 32 * i + 0x14), want[i] + 100) << i;
        EXPECT_FLOAT_EQ(load_f32(ram, list + 32 * i + 0x0C), dists[i]) << i;
        EXPECT_FLOAT_EQ(load_f32(ram, list + 32 * i), dists[i]) << i;
    }
    // The distance is taken from R to H in three dimensions.
    store_u32(ram, count, 0);
    stack({0, vec(3, 4, 12), 9, 9});
    call(func_80061210, 3, count, list, ref);
    EXPECT_FLOAT_EQ(load_f32(ram, list + 0x0C), 13.0f);
    // Capacity 0 stores nothing.
    store_u32(ram, count, 0);
    insert(0, 1, 7);
    EXPECT_EQ(load_u32(ram, count), 0u);
}

class BlockingTest : public CollisionTest {
protected:
    Model m;
    std::uint32_t p = 0, d = 0;
    void SetUp() override {
        // Vertices: sphere centre 0, box 1..2, triangle 3..5.
        m = model({{5, 0, 0}, {10, -1, -1}, {11, 1, 1}, {20, -1, 0}, {22, -1, 0}, {20, 1, 0}});
        p = vec(0, 0, 0);
        d = vec(30, 0, 0);
    }
    std::uint32_t blocks() { return call(func_80061B78, p, d, m.at); }
};

TEST_F(BlockingTest, SurfaceRuleDecidesWhetherAnElementBlocks) {
    const struct {
        std::int32_t flags;
        std::uint32_t blocks;
    } cases[] = {{-1, 1}, {0, 1}, {0x0001, 1}, {0x4000, 0}, {0x8000, 0}};
    for (const auto& c : cases) {
        Model fresh = model({{5, 0, 0}});
        m = fresh;
        spheres(m, {{0, 1.0f, surface(c.flags)}});
        EXPECT_EQ(blocks(), c.blocks) << c.flags;
    }
}

TEST_F(BlockingTest, SpheresBoxesAndFrontFacingTrianglesBlock) {
    const std::uint32_t s = surface(0);
    // A box the segment starts inside blocks.
    Model inside = model({{-1, -1, -1}, {1, 1, 1}});
    m = inside;
    boxes(m, {{0, 1, s}});
    EXPECT_EQ(blocks(), 1u);
    // A triangle in x = 21 facing -x blocks; facing +x it does not.
    for (const float nx : {-1.0f, 1.0f}) {
        Model tri = model({{21, -1, -1}, {21, 1, -1}, {21, 0, 2}});
        m = tri;
        spheres(m, {});
        triangles(m, {{1, 0, 2}}, {{nx, 0, 0}}, s);  // wound for the -x normal
        EXPECT_EQ(blocks(), nx < 0 ? 1u : 0u) << nx;
    }
    // A segment of length 0 is blocked by a box only when it starts in it.
    Model box = model({{10, -1, -1}, {11, 1, 1}});
    m = box;
    boxes(m, {{0, 1, s}});
    d = vec(0, 0, 0);
    EXPECT_EQ(blocks(), 0u);
    p = vec(10.5f, 0, 0);
    EXPECT_EQ(blocks(), 1u);
}

TEST_F(BlockingTest, SegmentTestGetsItsArgumentsAndTriangleGroupRuleOnce) {
    const std::uint32_t s = surface(0x0002);
    triangles(m, {{3, 4, 5}, {3, 4, 5}}, {{0, 0, 1}, {0, 0, 1}}, s);
    spheres(m, {{0, 1.5f, s}});
    TARVO_REPLACE(doubles, func_8005F6D0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    TARVO_REPLACE(doubles, func_80060568, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x100); });  // low byte 0
    TARVO_REPLACE(doubles, func_80094C5C, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0) + 0x0C)); });
    EXPECT_EQ(blocks(), 0u);
    const auto tri = doubles.calls_of("func_8005F6D0");
    ASSERT_EQ(tri.size(), 2u);
    EXPECT_EQ(tri[0].a[0], p);
    EXPECT_EQ(tri[0].a[1], d);
    EXPECT_EQ(tri[0].a[2], m.verts + 12 * 3);
    EXPECT_EQ(tri[0].a[3], m.verts + 12 * 4);
    EXPECT_EQ(load_u32(ram, tri[0].sp + 0x10), m.verts + 12 * 5);
    EXPECT_EQ(load_f32(ram, tri[0].sp + 0x18), -0.0f);  // plane constant -(N.V0)
    const auto sph = doubles.calls_of("func_80060568");
    ASSERT_EQ(sph.size(), 1u);
    EXPECT_EQ(sph[0].a[2], m.verts);
    EXPECT_EQ(sph[0].a[3], bits(1.5f));
    // One surface lookup for the triangle group, one for the sphere.
    EXPECT_EQ(doubles.count("func_80094C5C"), 2u);
}

// A tree over the model by hand: two leaves that both list sphere 0; the second also lists
// element 299 of a 300-sphere group.
class TreeQueryTest : public BlockingTest {
protected:
    std::uint32_t tree = 0x80240000u, root = 0x80240100u;
    void make_tree(std::uint32_t big_group_entries) {
        const std::uint32_t s = surface(0);
        spheres(m, {{0, 1.0f, s}});  // group 0: at x = 5
        std::vector<Sphere> many(300, Sphere{0, 0.0f, s});
        many[299] = Sphere{0, 2.0f, s};
        spheres(m, many);  // group 1
        store_u32(ram, m.at + 0x14, tree);
        store_u32(ram, tree, root);
        store_u32(ram, tree + 4, 301);
        const std::uint32_t base = data(4);
        store_u16(ram, base, 0);
        store_u16(ram, base + 2, 1);
        store_u32(ram, tree + 8, base);
        store_u32(ram, kVisitStamps, data(4 * 301));
        put(root, -100, -100, -100);
        put(root + 12, 100, 100, 100);
        const std::uint32_t children = data(32);
        store_u32(ram, root + 0x18, children);
        for (std::uint32_t k = 0; k < 8; ++k) {
            const std::uint32_t n = data(32);
            store_u32(ram, children + 4 * k, n);
            put(n, k == 7 ? 0.0f : -1000.0f, -1, -1);
            put(n + 12, k == 7 ? 100.0f : -999.0f, 1, 1);
            if (k == 0) {  // leaf 0: reached first (key 0), lists sphere 0
                put(n, -1, -1, -1);
                put(n + 12, 50, 1, 1);
                const std::uint32_t list = data(4);
                ram.put_bytes(list, {0, 1, 0, 0});
                store_u32(ram, n + 0x1C, list);
            }
            if (k == 7) {  // lists sphere 0 again, then the big group
                const std::uint32_t list = data(2 + 2 + 4 * big_group_entries);
                std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>((big_group_entries + 1) >> 8),
                                                   static_cast<std::uint8_t>(big_group_entries + 1), 0, 0};
                for (std::uint32_t e = 0; e < big_group_entries; ++e) {
                    const std::uint32_t num = 300 - big_group_entries + e;
                    bytes.push_back(1);
                    if (num < 128) {
                        bytes.push_back(static_cast<std::uint8_t>(num));
                    } else {
                        bytes.push_back(static_cast<std::uint8_t>((num + 0x8000) >> 8));
                        bytes.push_back(static_cast<std::uint8_t>(num));
                    }
                }
                ram.put_bytes(list, bytes);
                store_u32(ram, n + 0x1C, list);
            }
        }
    }
};

TEST_F(TreeQueryTest, ElementInTwoLeavesIsTestedOnce) {
    make_tree(1);
    TARVO_REPLACE(doubles, func_80060568, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    store_u32(ram, kQueryStamp, 41);
    EXPECT_EQ(blocks(), 0u);
    EXPECT_EQ(load_u32(ram, kQueryStamp), 42u);
    const auto calls = doubles.calls_of("func_80060568");
    ASSERT_EQ(calls.size(), 2u);  // sphere 0 once, group 1 element 299 once
    EXPECT_EQ(calls[0].a[3], bits(1.0f));
    EXPECT_EQ(calls[1].a[3], bits(2.0f));
    EXPECT_EQ(load_u32(ram, load_u32(ram, kVisitStamps)), 42u);
    EXPECT_EQ(load_u32(ram, load_u32(ram, kVisitStamps) + 4 * 300), 42u);
}

TEST_F(TreeQueryTest, EntriesOutsideTheModelAreSkipped) {
    make_tree(1);
    // Leaf 0 lists group 5 (none) and element 7 of group 0 (one sphere) before sphere 0.
    const std::uint32_t leaf0 = load_u32(ram, load_u32(ram, root + 0x18));
    const std::uint32_t list = data(8);
    ram.put_bytes(list, {0, 3, 5, 0, 0, 7, 0, 0});
    store_u32(ram, leaf0 + 0x1C, list);
    TARVO_REPLACE(doubles, func_80060568, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    EXPECT_EQ(blocks(), 0u);
    EXPECT_EQ(doubles.count("func_80060568"), 2u);  // sphere 0 and element 299 only
}

TEST_F(TreeQueryTest, LeafListsLongerThan255EntriesAreReadWhole) {
    // 300 entries of the big group after sphere 0: the blocking sphere is the list's last.
    make_tree(300);
    put(m.verts, 60, 0, 0);  // move the shared centre out of the segment's reach
    // Element 299 gets its own centre (vertex 1) at x = 70 with radius 45: the segment reaches it.
    put(m.verts + 12, 70, 0, 0);
    const std::uint32_t el = load_u32(ram, load_u32(ram, m.groups + 4)) + 12 * 299;
    store_u32(ram, el + 8, 1);
    store_f32(ram, el, 45.0f);
    EXPECT_EQ(blocks(), 1u);
}

TEST_F(CollisionTest, ContainmentBySpheresBoxesConesAndTriangleParity) {
    Model m = model({{0, 0, 0}, {10, 10, 10}, {12, 12, 12}, {20, 0, 0}, {20, 0, 2},
                     {30, -1, 1}, {31, 1, 1}, {29, 1, 1}});
    spheres(m, {{0, 1.0f}});
    boxes(m, {{1, 2}});
    {
        // A cone group: apex 3, base 4, radius 1.
        const std::uint32_t g = data(8), el = data(16);
        store_u32(ram, el, 3);
        store_u32(ram, el + 4, 4);
        store_f32(ram, el + 8, 1.0f);
        store_u32(ram, g, el);
        store_u32(ram, g + 4, 1);
        add_group(m, 9, g);
    }
    // One triangle at z = 1 facing down, crossed by the probe (0, 0, 10) from below.
    triangles(m, {{5, 7, 6}}, {{0, 0, -1}});
    put(kProbe, 0, 0, 10);
    const struct {
        std::vector<float> p;
        std::uint32_t inside;
    } cases[] = {{{1, 0, 0}, 1},       {{0, 1.01f, 0}, 0},   {{10, 12, 11}, 1}, {{12.01f, 11, 11}, 0},
                 {{20, 0, 0}, 1},      {{20.5f, 0, 1}, 1},   {{20, 0, 2.1f}, 0}, {{20, 0, -0.1f}, 0},
                 {{30, 0.8f, 0}, 1},   {{30, 0.8f, 1.5f}, 0}, {{30, 5, 0}, 0}};
    for (const auto& c : cases) EXPECT_EQ(call(func_80062278, vec(c.p[0], c.p[1], c.p[2]), m.at), c.inside) << c.p[0] << "," << c.p[2];
}

TEST_F(CollisionTest, ContainmentCountsTriangleCrossingsByParity) {
    Model m = model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    triangles(m, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    put(kProbe, 1, 2, 3);
    int hits = 0;
    TARVO_REPLACE(doubles, func_8005F308, [&hits](std::uint8_t*, cpu_context* c) { set_ret(c, hits-- > 0 ? 1 : 0); });
    const std::uint32_t p = vec(0.1f, 0.1f, 0.1f);
    for (const int n : {0, 1, 2, 3}) {
        hits = n;
        EXPECT_EQ(call(func_80062278, p, m.at), (n % 2) ? 1u : 0u) << n;
    }
    const auto calls = doubles.calls_of("func_8005F308");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].a[0], p);
    EXPECT_EQ(get(calls[0].a[1]), (std::vector<float>{1, 2, 3}));  // the local probe copy
    EXPECT_EQ(calls[0].a[2], m.verts);
    EXPECT_EQ(calls[0].a[3], m.verts + 12);
    EXPECT_EQ(load_u32(ram, calls[0].sp + 0x10), m.verts + 24);
    EXPECT_NE(load_u32(ram, calls[0].sp + 0x14), 0u);
    EXPECT_EQ(load_f32(ram, calls[0].sp + 0x18), -0.0f);
    EXPECT_NE(load_u32(ram, calls[0].sp + 0x1C), 0u);
    EXPECT_NE(load_u32(ram, calls[0].sp + 0x20), 0u);
}

class ContactTest : public CollisionTest {
protected:
    std::uint32_t ta = 0x80270000u, tb = 0x80270100u, sa = 0x80270200u, sb = 0x80270204u;
    void SetUp() override {
        store_u32(ram, ta, 1);  // identity transforms
        store_u32(ram, tb, 1);
        // The game's identity template, which inverting an identity copies.
        const std::uint32_t id = 0x80270300u;
        store_u32(ram, id, 1);
        for (std::uint32_t i = 0; i < 3; ++i) {
            store_f32(ram, id + 0x10 + 16 * i, 1.0f);
            store_f32(ram, id + 0x34 + 16 * i, 1.0f);
        }
        store_u32(ram, 0x800F182Cu, id);
        // The twelve edges of a box in corner order.
        const std::uint32_t edges[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 2}, {1, 3},
                                            {4, 6}, {5, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}};
        for (std::uint32_t j = 0; j < 12; ++j) {
            store_u32(ram, kEdgeTable + 8 * j, edges[j][0]);
            store_u32(ram, kEdgeTable + 8 * j + 4, edges[j][1]);
        }
        store_u32(ram, sa, 0xEEEE);
        store_u32(ram, sb, 0xEEEE);
    }
    std::uint32_t touch(const Model& a, const Model& b) {
        stack({sa, sb});
        return call(func_800625E0, a.at, ta, b.at, tb);
    }
};

TEST_F(ContactTest, BoxInsideBoxAndSpherePairs) {
    Model a = model({{0, 0, 0}, {10, 10, 10}});
    boxes(a, {{0, 1, 0xA1}});
    Model b = model({{4, 4, 4}, {5, 5, 5}, {20, 20, 20}});
    triangles(b, {{0, 1, 2}}, {{0, 0, 1}});  // never touches
    boxes(b, {{0, 1, 0xB1}});
    EXPECT_EQ(touch(a, b), 1u);
    EXPECT_EQ(load_u32(ram, sa), 0xA1u);
    EXPECT_EQ(load_u32(ram, sb), 0xB1u);
    // Apart boxes, then a sphere just outside A's box face (strict) and one reaching into it.
    Model far = model({{20, 20, 20}, {21, 21, 21}});
    boxes(far, {{0, 1, 0xB2}});
    store_u32(ram, sa, 0xEEEE);
    EXPECT_EQ(touch(a, far), 0u);
    EXPECT_EQ(load_u32(ram, sa), 0xEEEEu);
    Model ball = model({{12, 5, 5}});
    spheres(ball, {{0, 2.0f, 0xC1}});
    EXPECT_EQ(touch(a, ball), 0u);
    store_f32(ram, load_u32(ram, load_u32(ram, ball.groups)), 2.5f);
    EXPECT_EQ(touch(a, ball), 1u);
    EXPECT_EQ(load_u32(ram, sb), 0xC1u);
    // Sphere of A against B's box, and two spheres whose radii just reach.
    EXPECT_EQ(touch(ball, a), 1u);
    EXPECT_EQ(load_u32(ram, sa), 0xC1u);
    EXPECT_EQ(load_u32(ram, sb), 0xA1u);
    Model other = model({{16.5f, 5, 5}});
    spheres(other, {{0, 2.0f, 0xC2}});
    EXPECT_EQ(touch(ball, other), 1u);  // 2.5 + 2 = 4.5: equality counts
    EXPECT_EQ(load_u32(ram, sb), 0xC2u);
    store_f32(ram, load_u32(ram, load_u32(ram, other.groups)), 1.99f);
    EXPECT_EQ(touch(ball, other), 0u);
}

TEST_F(ContactTest, ScaledTransformsScaleRadiiAndMoveFrames) {
    // B is placed by a kind-4 transform: scale 2 and moved by (10, 0, 0).
    store_u32(ram, tb, 4);
    put(tb + 4, 10, 0, 0);
    const float m[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    for (std::uint32_t i = 0; i < 9; ++i) {
        store_f32(ram, tb + 0x10 + 4 * i, m[i]);
        store_f32(ram, tb + 0x34 + 4 * i, m[i]);
    }
    Model a = model({{0, 0, 0}, {1, 1, 1}});
    boxes(a, {{0, 1, 0xA1}});
    Model b = model({{-4, 0.5f, 0.5f}});
    spheres(b, {{0, 0.6f, 0xB1}});  // world centre (2, 1, 1), world radius 1.2: reaches x = 0.8
    EXPECT_EQ(touch(a, b), 1u);
    store_f32(ram, load_u32(ram, load_u32(ram, b.groups)), 0.45f);  // world radius 0.9: x = 1.1
    EXPECT_EQ(touch(a, b), 0u);
}

}  // namespace
