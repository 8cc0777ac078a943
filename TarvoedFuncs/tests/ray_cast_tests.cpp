// The scene-graph ray cast: nearest hit over the subtree, the shortened ray, skipped and
// excluded nodes, bounds tests, and the full query's normal; the collision-set query's hit list.
#include "scene_fixture.hpp"

#include <bit>
#include <map>

namespace {
using namespace scene_test;

constexpr std::uint32_t kExclude = 0x800C4630u, kRayHit = 0x800CB6D0u;

// Runs the traversal over small node trees while a double decides the geometry hits. The ray goes
// from z = 10 down to z = -10, so a plane at z is hit at distance 10 - z.
class RayCastTest : public SceneTest {
protected:
    const std::uint32_t r = 0x80108000u, v = 0x80108010u, result = 0x80108100u, flag = 0x80108200u;
    std::map<std::uint32_t, float> hit_z;  // geometry -> z of its surface
    // Geometries in the order they were tested, hit or not, which shows what the traversal
    // skipped.
    std::vector<std::uint32_t> tested;
    void SetUp() override {
        stub_all({SCENE_S(func_800A24E0), SCENE_S(func_800A2570)});
        TARVO_REPLACE(doubles, func_8007A7BC, [](std::uint8_t* m, cpu_context* c) { set_ret(c, load_u32(m, reg_u32(c, a0) + 0x0C)); });
        // A geometry is a plane at z; it is hit when the ray (start, vector) crosses it.
        TARVO_REPLACE(doubles, func_800A2A60, [this](std::uint8_t* m, cpu_context* c) {
            const std::uint32_t g = reg_u32(c, a2), list = reg_u32(c, a3);
            EXPECT_EQ(list, kRayHit);
            tested.push_back(g);
            const float sz = load_f32(m, reg_u32(c, a0) + 8), vz = load_f32(m, reg_u32(c, a1) + 8);
            const float z = hit_z.at(g);
            // This suits a downward ray, where vz is negative. Both ends count, so a plane exactly
            // at the end of a shortened ray is still hit, as the equal-distance case needs.
            if (!(z <= sz && z >= sz + vz)) return set_ret(c, 0);
            // The hit count goes at +4, the position from +8 and the distance at +0x14. The rays
            // run along z, so x and y are those of the start.
            store_u32(m, list + 4, 1);
            store_f32(m, list + 8, load_f32(m, reg_u32(c, a0)));
            store_f32(m, list + 12, load_f32(m, reg_u32(c, a0) + 4));
            store_f32(m, list + 16, z);
            store_f32(m, list + 0x14, sz - z);
            set_ret(c, 1);
        });
        put_vec(r, 0, 0, 10);
        put_vec(v, 0, 0, -20);
    }
    // A mesh-instance node (payload +4 -> record whose +0x0C is the geometry) with flag 0x4.
    std::uint32_t mesh(std::uint32_t at, std::uint32_t geometry, float z) {
        // Payload and record lie just behind the node: for 0x80100200 the record is at 0x801002B0
        // and its geometry word at 0x801002BC. Nodes must be spaced widely enough to leave room
        // for them.
        make_node(at, 8, at + 0xA0);
        store_u32(ram, at + 0xA4, at + 0xB0);
        store_u32(ram, at + 0xBC, geometry);
        store_u32(ram, at + 0x30, 0x4);
        hit_z[geometry] = z;
        return at;
    }
    // The flag address is the fifth argument and goes on the stack. A hit shortens v in memory, so
    // a test that needs the full ray again must restore it.
    std::uint32_t cast(std::uint32_t root) {
        store_u32(ram, flag, 0);
        stack_args({flag});
        return call(func_800A12DC, r, v, root, result);
    }
};

TEST_F(RayCastTest, NearestHitWinsAndShortensTheRay) {
    const std::uint32_t root = make_node(0x80100000u), low = mesh(0x80100200u, 0x80160000u, 1.0f),
                        high = mesh(0x80100400u, 0x80161000u, 4.0f), same = mesh(0x80100600u, 0x80162000u, 4.0f);
    // The order matters: low is found first at distance 9, high replaces it at 6, and same, also
    // at 6, is not strictly nearer and changes nothing.
    add_child(root, low);
    add_child(root, high);
    add_child(root, same);
    EXPECT_EQ(cast(root), 1u);
    EXPECT_EQ(load_u32(ram, result), high) << "the nearer hit, found second; the equal one later keeps it";
    EXPECT_EQ(load_u32(ram, result + 4), 0x80161000u);
    EXPECT_EQ(load_f32(ram, result + 0x1C), 6.0f);
    EXPECT_EQ(vec(v), (std::vector<float>{0, 0, -6.0f})) << "the ray ends at the hit";
    EXPECT_EQ(vec(result + 0x10), (std::vector<float>{0, 0, 4.0f}));
}

TEST_F(RayCastTest, SkippedAndExcludedNodes) {
    const std::uint32_t root = make_node(0x80100000u), skipped = mesh(0x80100200u, 0x80160000u, 1.0f),
                        below = mesh(0x80100400u, 0x80161000u, 2.0f), excluded = mesh(0x80100600u, 0x80162000u, 3.0f),
                        object = mesh(0x80100800u, 0x80163000u, 4.0f);
    add_child(root, skipped);
    add_child(skipped, below);
    add_child(root, excluded);
    add_child(root, object);
    store_u32(ram, skipped + 0x30, 0x1 | 0x4);
    store_u32(ram, excluded + 0x30, 0x80 | 0x4);
    // With 2 in its first word the node takes its geometry from func_8002E164 and escapes the 0x80
    // exclusion.
    store_u32(ram, object, 2);
    store_u32(ram, object + 0x30, 0x80 | 0x4);
    TARVO_REPLACE(doubles, func_8002E164, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 3u);
        set_ret(c, 0x80163000u);
    });
    store_u32(ram, kExclude, 0x80);
    cast(root);
    EXPECT_EQ(tested, std::vector<std::uint32_t>{0x80163000u}) << "flag 0x1 skips the subtree; 0x80 excludes level nodes only";
    tested.clear();
    // An empty mask lets the excluded node back in, while the subtree under flag 0x1 stays
    // skipped.
    store_u32(ram, kExclude, 0);
    put_vec(v, 0, 0, -20);
    cast(root);
    EXPECT_EQ(tested, (std::vector<std::uint32_t>{0x80162000u, 0x80163000u}));
}

TEST_F(RayCastTest, AMissedBoxSkipsGeometryAndChildrenUnlessFlag0x200) {
    const std::uint32_t boxed = mesh(0x80100200u, 0x80160000u, 1.0f), child = mesh(0x80100400u, 0x80161000u, 2.0f);
    add_child(boxed, child);
    const std::uint32_t b = 0x80108300u;
    put_vec(b, 5, 6, 7);
    put_vec(b + 12, 8, 9, 10);
    store_u32(ram, boxed + 0x34, b);
    // Flag 0x10 makes the record at +0x34 a box; without it the same pointer leads to the sphere
    // test, as in the node part of the sphere case.
    store_u32(ram, boxed + 0x30, 0x14);
    // Offsets of different size on each axis would reveal mixed-up axes: 5 + 1, 6 + 20 and 7 + 300
    // give the minimum (6, 26, 307).
    put_transform(boxed + 0x40, 2, 1.0f, 20.0f, 300.0f);
    TARVO_REPLACE(doubles, func_8005E5CC, [this](std::uint8_t* m, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), r);
        EXPECT_EQ(reg_u32(c, a1), v);
        EXPECT_EQ(reg_u32(c, a2), 0x800CB63Cu);
        EXPECT_EQ(reg_u32(c, a3), 0x800CB648u);
        EXPECT_EQ(vec(0x800CB63Cu), (std::vector<float>{6, 26, 307})) << "the minimum moved by the world position";
        EXPECT_EQ(vec(0x800CB648u), (std::vector<float>{9, 29, 310})) << "the maximum moved by the world position";
        EXPECT_EQ(load_u32(m, reg_u32(c, sp) + 0x10), 0u);
        set_ret(c, 0);
    });
    EXPECT_EQ(cast(boxed), 0u);
    EXPECT_TRUE(tested.empty());
    // The box still misses, so the node's own geometry stays untested, but 0x200 lets the visit go
    // on to the child, which is hit.
    store_u32(ram, boxed + 0x30, 0x214);
    EXPECT_EQ(cast(boxed), 1u);
    EXPECT_EQ(tested, std::vector<std::uint32_t>{0x80161000u});
}

// Sphere bounds: the node visit hands its world transform and record to the sphere test, which
// carries the centre by the matrix (m0 m3 m6 make x) and the translation and scales the radius.
TEST_F(RayCastTest, SphereBoundsAreCarriedIntoWorldSpaceAndScaled) {
    const std::uint32_t t = 0x80109000u, sphere = 0x80108300u;
    put_transform(t, 2, 10, 20, 30);
    // With entries 1 to 9 and centre (1, -1, 2), x is 1 - 4 + 14 + 10 = 21, y is 2 - 5 + 16 + 20 =
    // 33 and z is 3 - 6 + 18 + 30 = 45.
    for (std::uint32_t i = 0; i < 9; ++i) store_f32(ram, t + 0x10 + 4 * i, static_cast<float>(i + 1));
    put_vec(sphere, 1, -1, 2);
    store_f32(ram, sphere + 0x0C, 4.0f);
    TARVO_REPLACE(doubles, func_8007D108, [t](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), t);
        set_ret_f32(c, 2.5f);
    });
    TARVO_REPLACE(doubles, func_80060568, [this](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), r);
        EXPECT_EQ(reg_u32(c, a1), v);
        EXPECT_EQ(vec(reg_u32(c, a2)), (std::vector<float>{21, 33, 45}));
        EXPECT_EQ(std::bit_cast<float>(reg_u32(c, a3)), 10.0f) << "radius 4 times the scale 2.5";
        set_ret(c, 0x101);
    });
    EXPECT_EQ(call(func_800A1170, t, r, v, sphere), 1u) << "the low byte of the test's result";

    const std::uint32_t node = mesh(0x80100200u, 0x80160000u, 1.0f);
    store_u32(ram, node + 0x34, sphere);
    // The sphere arithmetic is settled above, so the test is doubled from here on to check what
    // the node visit passes to it. Its result 0x100 is nonzero as a word but must count as a miss.
    TARVO_REPLACE(doubles, func_800A1170, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), node + 0x40) << "the node's world transform";
        EXPECT_EQ(reg_u32(c, a1), r);
        EXPECT_EQ(reg_u32(c, a2), v);
        EXPECT_EQ(reg_u32(c, a3), sphere);
        set_ret(c, 0x100);
    });
    EXPECT_EQ(cast(node), 0u);
    EXPECT_TRUE(tested.empty()) << "a missed sphere (low byte 0) skips the geometry";
}

TEST_F(RayCastTest, QueryGivesTheUnitNormalFromASphereCentre) {
    const std::uint32_t root = make_node(0x80100000u);
    const std::uint32_t out = 0x80108400u, normal = 0x80108410u, node_word = 0x80108420u;
    // The geometry test is replaced by a fixed hit on sub-mesh 1, primitive 0.
    const std::uint32_t g = 0x80150000u;
    // The hit record holds the node at +0, the geometry at +4, the position at +0x10, the sub-mesh
    // at +0x20 and the primitive at +0x24. The query follows the last two through the tables built
    // below.
    TARVO_REPLACE(doubles, func_800A1798, [&](std::uint8_t* m, cpu_context* c) {
        const std::uint32_t l = reg_u32(c, a3);
        store_u32(m, l, root);
        store_u32(m, l + 4, g);
        put_vec(l + 0x10, 3, 4, 10);
        store_u32(m, l + 0x20, 1);
        store_u32(m, l + 0x24, 0);
        set_ret(c, 1);
    });
    store_u32(ram, g, g + 0x100);           // vertices
    store_u32(ram, g + 0x0C, g + 0x200);    // kinds
    store_u32(ram, g + 0x10, g + 0x300);    // sub-meshes
    // Sub-mesh 1 selects the second four-byte word of each table, so its kind is at g + 0x204 and
    // its primitive list pointer at g + 0x304.
    store_u32(ram, g + 0x204, 7);
    store_u32(ram, g + 0x304, g + 0x400);
    store_u32(ram, g + 0x400, g + 0x500);   // primitives
    store_u32(ram, g + 0x508, 2);           // centre vertex index
    // Vertex 2 lies at offset 2 * 12 = 24. The hit minus this centre is (3, 4, 0), of length 5,
    // which gives the normal (0.6, 0.8, 0).
    put_vec(g + 0x100 + 24, 0, 0, 10);
    store_u32(ram, root, 8);
    stack_args({normal, node_word});
    EXPECT_EQ(call(func_800A180C, r, v, root, out), 1u);
    EXPECT_EQ(vec(normal), (std::vector<float>{0.6f, 0.8f, 0.0f}));
    EXPECT_EQ(load_u32(ram, node_word), root);
    EXPECT_EQ(vec(out), (std::vector<float>{3, 4, 10}));
    // A hit on the centre itself: a zero normal, returned as it is; kind 1 reports no node.
    store_u32(ram, root, 1);
    // Hit and centre now coincide, so the difference has length 0 and cannot be scaled to a unit
    // vector.
    put_vec(g + 0x100 + 24, 3, 4, 10);
    stack_args({normal, node_word});
    call(func_800A180C, r, v, root, out);
    EXPECT_EQ(vec(normal), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(load_u32(ram, node_word), 0u);
}

TEST_F(RayCastTest, SetQueryMovesHitsByTheTopTransformAndMeasuresFromTheMovedStart) {
    const std::uint32_t list = 0x80108500u, set = 0x80150000u, t = 0x80109000u;
    put_transform(t, 2, 100.0f, 0, 0);
    // This word points to the top transform, whose x translation of 100 must be added to each hit.
    store_u32(ram, 0x800E1AC4u, t);
    TARVO_REPLACE(doubles, func_8006138C, [&](std::uint8_t* m, cpu_context* c) {
        const std::uint32_t s = reg_u32(c, sp);
        EXPECT_EQ(reg_u32(c, a0), r);
        EXPECT_EQ(vec(reg_u32(c, a1)), (std::vector<float>{0, 0, -10})) << "the end point P + D";
        EXPECT_EQ(reg_u32(c, a2), v);
        EXPECT_EQ(reg_u32(c, a3), set);
        EXPECT_EQ(load_u32(m, s + 0x10), 3u);
        EXPECT_EQ(load_u32(m, s + 0x18), list + 8);
        // The count goes back through the pointer at sp + 0x14, and the two hits lie 32 bytes
        // apart, at list + 8 and list + 40.
        store_u32(m, load_u32(m, s + 0x14), 2);
        put_vec(list + 8, 0, 0, 4);
        put_vec(list + 40, 0, 0, 1);
        set_ret(c, 1);
    });
    // This call needs the real function, although SetUp doubles it for its callers; the double
    // knows no surface for this set.
    EXPECT_EQ(call(func_800A2A60, r, v, set, list), 1u);
    EXPECT_EQ(load_u32(ram, list + 4), 2u);
    EXPECT_EQ(vec(list + 8), (std::vector<float>{100, 0, 4}));
    // Start and hits are both moved by 100 in x, so the distances are 10 - 4 = 6 and 10 - 1 = 9.
    // Measured from the unmoved start, both would be slightly over 100.
    EXPECT_EQ(load_f32(ram, list + 8 + 12), 6.0f);
    EXPECT_EQ(load_f32(ram, list + 40 + 12), 9.0f);
}

}  // namespace
