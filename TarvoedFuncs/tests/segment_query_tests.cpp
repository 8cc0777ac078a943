// The segment query: element tests of each kind with their arguments, the surface filter, and
// the tree path with its visit stamps and cell-list numbers.
#include "scene_fixture.hpp"

namespace {
using namespace scene_test;

// Builds a small model in console memory: vertices at +0, group kinds at +0x0C, group records at
// +0x10, an optional tree at +0x14 and the group count at +0x38. The element tests and the
// insertion are doubles, so a test sees only which elements the query picks and with which
// arguments.
class SegmentQueryTest : public SceneTest {
protected:
    const std::uint32_t p = 0x80108000u, e = 0x80108010u, d = 0x80108020u, count = 0x80108030u, list = 0x80108100u;
    const std::uint32_t model = 0x80120000u, verts = 0x80121000u, kinds = 0x80122000u, groups = 0x80123000u;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> inserted;  // (group, element)
    void SetUp() override {
        store_u32(ram, model, verts);
        store_u32(ram, model + 0x0C, kinds);
        store_u32(ram, model + 0x10, groups);
        // By default each element test reports a hit. What is missing from `inserted` was
        // therefore dropped by the query itself.
        auto hit = [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); };
        TARVO_REPLACE(doubles, func_80060294, hit);
        TARVO_REPLACE(doubles, func_8005F308, hit);
        TARVO_REPLACE(doubles, func_8005DF0C, hit);
        // Takes the place of the insertion into the result list. It checks the arguments that stay
        // the same, notes group and element from sp+0x18 and sp+0x1C, and raises the count word,
        // since nothing else does so here.
        TARVO_REPLACE(doubles, func_80061210, [this](std::uint8_t* m, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, sp);
            EXPECT_EQ(reg_u32(c, a0), 3u);
            EXPECT_EQ(reg_u32(c, a1), count);
            EXPECT_EQ(reg_u32(c, a2), list);
            EXPECT_EQ(reg_u32(c, a3), p);
            EXPECT_EQ(load_u32(m, s + 0x10), 0u);
            inserted.push_back({load_u32(m, s + 0x18), load_u32(m, s + 0x1C)});
            store_u32(m, count, load_u32(m, count) + 1);
        });
    }
    // Group g of `kind` with n elements of 12 (16 for triangles: normals) bytes.
    void group(std::uint32_t g, std::uint32_t kind, std::uint32_t n) {
        // Records and elements of a group are 0x100 bytes apart from those of the next, so the
        // tests can name them directly: the elements of group 1 start at 0x80125100.
        const std::uint32_t rec = 0x80124000u + 0x100 * g, elems = 0x80125000u + 0x100 * g;
        store_u32(ram, kinds + 4 * g, kind);
        store_u32(ram, groups + 4 * g, rec);
        store_u32(ram, rec + 4, n);
        // Triangles keep the element pointer at +0x0C and the normals at +0x14, because the first
        // word of their record is the surface. For group 1 the normals start at 0x80125180.
        if (kind == 1) {
            store_u32(ram, rec + 0x0C, elems);
            store_u32(ram, rec + 0x14, elems + 0x80);
        } else {
            store_u32(ram, rec, elems);
        }
        // The count only grows, so redefining an existing group, as the filter test does with
        // group 2, leaves the other groups in place.
        store_u32(ram, model + 0x38, std::max(load_u32(ram, model + 0x38), g + 1));
    }
    std::uint32_t query() {
        // The fifth to seventh arguments. The 3 must reappear as a0 of the insertion.
        stack_args({3, count, list});
        return call(func_8006138C, p, e, d, model);
    }
};

TEST_F(SegmentQueryTest, EveryElementKindIsTestedWithItsVertices) {
    group(0, 7, 1);
    group(1, 1, 1);
    group(2, 8, 1);
    group(3, 9, 1);  // cones are skipped
    store_u32(ram, 0x80125000u, fbits(2.5f));  // sphere radius
    // Vertices are 12 bytes each, so index 4 must be passed as verts + 48. In the same way
    // triangle indices 1, 2, 3 become +12, +24, +36 and box indices 5, 6 become +60, +72.
    store_u32(ram, 0x80125008u, 4);            // centre vertex
    store_u32(ram, 0x80125100u, 1);            // triangle vertices 1, 2, 3
    store_u32(ram, 0x80125104u, 2);
    store_u32(ram, 0x80125108u, 3);
    put_vec(0x80125180u, 0, 0, 1);             // its normal
    put_vec(verts + 12, 0, 0, 5);              // vertex 1
    store_u32(ram, 0x80125200u, 5);            // box min, max vertices
    store_u32(ram, 0x80125204u, 6);
    TARVO_REPLACE(doubles, func_80060294, [this](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), p);
        EXPECT_EQ(reg_u32(c, a1), d);
        EXPECT_EQ(reg_u32(c, a2), verts + 48);
        EXPECT_EQ(reg_u32(c, a3), fbits(2.5f));
        set_ret(c, 1);
    });
    TARVO_REPLACE(doubles, func_8005F308, [this](std::uint8_t* m, cpu_context* c) {
        const std::uint32_t s = reg_u32(c, sp);
        EXPECT_EQ(reg_u32(c, a2), verts + 12);
        EXPECT_EQ(reg_u32(c, a3), verts + 24);
        EXPECT_EQ(load_u32(m, s + 0x10), verts + 36);
        EXPECT_EQ(load_u32(m, s + 0x14), 0x80125180u);
        // With normal (0, 0, 1) and vertex 1 at (0, 0, 5) the product is 5, and the query has to
        // pass it negated.
        EXPECT_EQ(load_f32(m, s + 0x18), -5.0f) << "the plane constant -(N.V0)";
        set_ret(c, 1);
    });
    TARVO_REPLACE(doubles, func_8005DF0C, [this](std::uint8_t* m, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), e);
        EXPECT_EQ(reg_u32(c, a2), d);
        EXPECT_EQ(reg_u32(c, a3), verts + 60);
        EXPECT_EQ(load_u32(m, reg_u32(c, sp) + 0x10), verts + 72);
        set_ret(c, 1);
    });
    EXPECT_EQ(query(), 1u);
    // One entry per tested group in group order, and none for the cones of group 3.
    EXPECT_EQ(inserted, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {1, 0}, {2, 0}}));
}

TEST_F(SegmentQueryTest, SurfaceFilterDropsTriangleGroupsWithoutMatchingFlags) {
    group(0, 1, 2);
    group(1, 1, 1);
    group(2, 7, 1);
    store_u32(ram, 0x80124000u, 0);  // group 0: no surface word
    const std::uint32_t surface = 0x80126000u, rec = 0x80126100u;
    store_u32(ram, 0x80124100u, surface);
    store_u32(ram, surface + 0x0C, rec);
    // The group is kept when this half-word shares a bit with the mask at 0x800C06C0: 4 & 4 keeps
    // group 1, while 4 & 8 is 0 and drops it further down.
    store_u16(ram, rec + 2, 0x0004);
    store_u32(ram, 0x800C06C0u, 0x4);
    query();
    // Group 0 is gone because it has no surface. The spheres of group 2 are not filtered, so they
    // stay whatever the mask is.
    EXPECT_EQ(inserted, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}, {2, 0}}));
    inserted.clear();
    store_u32(ram, 0x800C06C0u, 0x8);
    EXPECT_EQ(query(), 1u);
    EXPECT_EQ(inserted, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 0}}));
    inserted.clear();
    // A surface whose record pointer is -1 counts as having no flags, so group 1 is dropped even
    // though the mask is back at 4.
    store_u32(ram, surface + 0x0C, 0xFFFFFFFFu);
    store_u32(ram, 0x800C06C0u, 0x4);
    // Turns the spheres into cones, which are skipped, so that nothing is left to hit and the
    // query must answer 0.
    group(2, 9, 1);
    EXPECT_EQ(query(), 0u);
    EXPECT_TRUE(inserted.empty());
}

TEST_F(SegmentQueryTest, TreeLeavesTestEachElementOnce) {
    group(0, 7, 1);
    group(1, 8, 200);
    const std::uint32_t tree = 0x80127000u, bases = 0x80127100u, stamps = 0x80128000u;
    store_u32(ram, model + 0x14, tree);
    // 201 is the one element of group 0 plus the 200 of group 1. The bases give the first running
    // number of each group, so element 130 of group 1 has number 1 + 130 = 131 and its stamp lies
    // at stamps + 4 * 131.
    store_u32(ram, tree + 4, 201);
    store_u32(ram, tree + 8, bases);
    store_u16(ram, bases, 0);
    store_u16(ram, bases + 2, 1);
    store_u32(ram, 0x800E8A60u, stamps);
    store_u32(ram, 0x800E11A0u, 41);
    // Leaf A: (0, 0) and (1, 130) as a two-byte number; leaf B: (0, 0) again, (1, 150) and an
    // entry naming group 5, which the model lacks.
    const std::uint32_t leaf_a = 0x80129000u, leaf_b = 0x80129100u;
    store_u32(ram, leaf_a + 0x1C, 0x8012A000u);
    store_u32(ram, leaf_b + 0x1C, 0x8012A100u);
    ram.put_bytes(0x8012A000u, {0x00, 0x02, 0x00, 0x00, 0x01, 0x80, 0x82});
    ram.put_bytes(0x8012A100u, {0x00, 0x03, 0x00, 0x00, 0x01, 0x80, 0x96, 0x05, 0x00});
    // Replaces the tree walk: it hands back both leaves through the array in a3 and their number
    // through the pointer at sp+0x14.
    TARVO_REPLACE(doubles, func_80064150, [&](std::uint8_t* m, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), tree);
        EXPECT_EQ(reg_u32(c, a1), p);
        EXPECT_EQ(reg_u32(c, a2), d);
        const std::uint32_t leaves = reg_u32(c, a3), n = load_u32(m, reg_u32(c, sp) + 0x14);
        store_u32(m, leaves, leaf_a);
        store_u32(m, leaves + 4, leaf_b);
        store_u32(m, n, 2);
    });
    EXPECT_EQ(query(), 1u);
    // Element (0, 0) is in both leaves but is tested once, because its stamp already equals the
    // current query number at the second meeting. The entry for group 5 is passed over, as the
    // model has two groups.
    EXPECT_EQ(inserted, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {1, 130}, {1, 150}}));
    EXPECT_EQ(load_u32(ram, 0x800E11A0u), 42u);
    EXPECT_EQ(load_u32(ram, stamps), 42u);
    EXPECT_EQ(load_u32(ram, stamps + 4 * 131), 42u);
    // The next query stamps anew and tests them again.
    inserted.clear();
    // The query number goes from 42 to 43, so the old stamps no longer match and the same three
    // elements are tested without the stamps being cleared.
    query();
    EXPECT_EQ(inserted.size(), 3u);
}

}  // namespace
