// Collision trees: the box routines, the base table and element total, the tree build and its
// octree (cell lists, split points, octants) and the box and segment walks.
#include "collision_fixture.hpp"

namespace {
using namespace collision_test;

std::vector<std::uint8_t> bytes_at(const std::uint8_t* r, std::uint32_t a, std::uint32_t n) {
    std::vector<std::uint8_t> v;
    for (std::uint32_t i = 0; i < n; ++i) v.push_back(load_u8(r, a + i));
    return v;
}

TEST_F(CollisionTest, BoxCornersMidpointAndBounds) {
    const std::uint32_t min = vec(0, 1, 2), max = vec(10, 11, 12), corners = 0x80190000u;
    call(func_800641A0, corners, min, max);
    EXPECT_EQ(get(corners + 12 * 0), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(get(corners + 12 * 1), (std::vector<float>{0, 1, 12}));
    EXPECT_EQ(get(corners + 12 * 2), (std::vector<float>{0, 11, 2}));
    EXPECT_EQ(get(corners + 12 * 4), (std::vector<float>{10, 1, 2}));
    EXPECT_EQ(get(corners + 12 * 7), (std::vector<float>{10, 11, 12}));
    // Midpoint into one of its inputs.
    const std::uint32_t a = vec(1, 2, 3);
    call(func_800633F8, a, vec(3, 4, 5), a);
    EXPECT_EQ(get(a), (std::vector<float>{2, 3, 4}));
    // Vertex bounds: vertex 0 seeds the box even for n = 0.
    const std::uint32_t verts = vec(5, 5, 5);
    vec(-1, 7, 6);
    vec(2, -3, 9);
    const std::uint32_t bmin = vec(0, 0, 0), bmax = vec(0, 0, 0);
    call(func_80064264, bmin, bmax, 0, verts);
    EXPECT_EQ(get(bmin), (std::vector<float>{5, 5, 5}));
    EXPECT_EQ(get(bmax), (std::vector<float>{5, 5, 5}));
    call(func_80064264, bmin, bmax, 3, verts);
    EXPECT_EQ(get(bmin), (std::vector<float>{-1, -3, 5}));
    EXPECT_EQ(get(bmax), (std::vector<float>{5, 7, 9}));
    // Sphere bounds and growing a box in place.
    call(func_80064364, bmin, bmax, vec(1, 2, 3), bits(0.5f));
    EXPECT_EQ(get(bmin), (std::vector<float>{0.5f, 1.5f, 2.5f}));
    EXPECT_EQ(get(bmax), (std::vector<float>{1.5f, 2.5f, 3.5f}));
    stack({bmin, bmax});
    call(func_800643B8, bmin, bmax, vec(1, 2, 3), bits(0.25f));  // inside: unchanged
    EXPECT_EQ(get(bmin), (std::vector<float>{0.5f, 1.5f, 2.5f}));
    stack({bmin, bmax});
    call(func_800643B8, bmin, bmax, vec(1, 4, 3), bits(1.0f));
    EXPECT_EQ(get(bmin), (std::vector<float>{0, 1.5f, 2}));
    EXPECT_EQ(get(bmax), (std::vector<float>{2, 5, 4}));
}

TEST_F(CollisionTest, CellListNumbersInOneOrTwoBytes) {
    const std::uint32_t list = 0x80190000u, counter = 0x80190100u;
    store_u32(ram, kCellScratch, list);
    store_u16(ram, list, 0);
    store_u32(ram, counter, 1);
    std::uint32_t at = call(func_80063094, list + 2, 127, 128, counter);
    at = call(func_80063094, at, 300, 5, counter);
    EXPECT_EQ(at, list + 2 + 6);
    EXPECT_EQ(bytes_at(ram, list, 8), (std::vector<std::uint8_t>{0, 2, 127, 0x80, 0x80, 0x81, 0x2C, 5}));
    EXPECT_EQ(load_u32(ram, counter), 3u);
    // The reader takes them back.
    std::uint32_t r = list + 2;
    const std::vector<std::uint32_t> want = {127, 128, 300, 5};
    for (std::uint32_t w : want) {
        const std::uint32_t b = load_u8(ram, r++);
        const std::uint32_t n = (b & 0x80) ? (((b << 8) | load_u8(ram, r++)) & 0x7FFF) : b;
        EXPECT_EQ(n, w);
    }
}

TEST_F(CollisionTest, BaseTableCountsTrianglesSpheresAndBoxesOnly) {
    Model m = model({{0, 0, 0}, {1, 1, 1}, {0, 1, 0}});
    triangles(m, {{0, 1, 2}, {0, 1, 2}}, {{0, 0, 1}, {0, 0, 1}});
    boxes(m, {{0, 1}}, 9);  // a cone group (the record shape does not matter here)
    spheres(m, {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}});
    boxes(m, {{0, 1}});
    const std::uint32_t tree = data(36), table = data(8);
    put(table, 0, 0, 0);
    store_u32(ram, tree + 8, table);
    call(func_80062ECC, m.at, tree);
    EXPECT_EQ(load_u32(ram, tree + 4), 6u);
    EXPECT_EQ(load_u16(ram, table + 0), 0u);
    EXPECT_EQ(load_u16(ram, table + 2), 0u);  // the cone group: untouched
    EXPECT_EQ(load_u16(ram, table + 4), 2u);
    EXPECT_EQ(load_u16(ram, table + 6), 5u);
}

class TreeBuildTest : public CollisionTest {
protected:
    Model m;
    void SetUp() override {
        memory_doubles();
        TARVO_REPLACE(doubles, func_8008148C);
        TARVO_REPLACE(doubles, func_800814C8);
        TARVO_REPLACE(doubles, func_80080EF4);
        TARVO_REPLACE(doubles, func_80081144);
        m = model({{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {4, 4, 4}});
        boxes(m, {{0, 1, 0x111}, {2, 3, 0x222}});
        boxes(m, {{0, 3}}, 9);  // a cone group: no elements counted
    }
    std::uint32_t build(std::uint32_t leaf_limit, std::uint32_t min_elements, std::uint32_t depth) {
        return call(func_80063B14, m.at, leaf_limit, min_elements, depth);
    }
};

TEST_F(TreeBuildTest, ElementTotalAtTheMinimumGetsATree) {
    store_u32(ram, kStampSlotMax, 7);
    EXPECT_EQ(build(10, 2, 3), 1u);
    const std::uint32_t tree = load_u32(ram, m.at + 0x14);
    ASSERT_NE(tree, 0u);
    EXPECT_EQ(load_u32(ram, tree + 4), 2u);
    EXPECT_EQ(get(tree + 0x0C), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(get(tree + 0x18), (std::vector<float>{4, 4, 4}));
    EXPECT_EQ(load_u32(ram, kStampSlotMax), 7u);  // keeps the larger
    EXPECT_EQ(load_u32(ram, kCellScratch), 0u);   // scratch freed
    // One leaf at the root with both boxes: count 2, (0, 0), (0, 1).
    const std::uint32_t root = load_u32(ram, tree);
    EXPECT_EQ(load_u32(ram, root + 0x18), 0u);
    const std::uint32_t list = load_u32(ram, root + 0x1C);
    EXPECT_EQ(bytes_at(ram, list, 6), (std::vector<std::uint8_t>{0, 2, 0, 0, 0, 1}));
    EXPECT_EQ(load_u32(ram, kLeafCount), 1u);
    EXPECT_EQ(load_u32(ram, kLeafEntryTotal), 2u);
    EXPECT_EQ(load_u32(ram, kTreeDepth), 0u);
    // tree 36 + table 4 + vertices 16 + stamps 8 + node 32 + list 6.
    EXPECT_EQ(load_u32(ram, kTreeBytes), 36u + 4 + 16 + 8 + 32 + 6);
    EXPECT_EQ(doubles.count("func_80080EF4"), 0u);
    for (auto name : {"func_8008148C", "func_800814C8"}) {
        ASSERT_EQ(doubles.count(name), 1u);
        EXPECT_EQ(doubles.calls_of(name)[0].a[0], m.at);
    }
    // The stamp array for the largest tree.
    call(func_80062E9C);
    EXPECT_NE(load_u32(ram, kVisitStamps), 0u);
    EXPECT_EQ(doubles.calls_of("func_80080184").back().a[0], 28u);
}

TEST_F(TreeBuildTest, OneElementTooFewGetsEdgeArraysInstead) {
    EXPECT_EQ(build(10, 3, 3), 0u);
    EXPECT_EQ(load_u32(ram, m.at + 0x14), 0u);
    EXPECT_EQ(load_u32(ram, kStampSlotMax), 0u);
    for (auto name : {"func_80080EF4", "func_80081144"}) {
        ASSERT_EQ(doubles.count(name), 1u);
        EXPECT_EQ(doubles.calls_of(name)[0].a[0], m.at);
    }
    // No stamp array while stamp_slot_max is 0.
    store_u32(ram, kVisitStamps, 0);
    call(func_80062E9C);
    EXPECT_EQ(load_u32(ram, kVisitStamps), 0u);
    // A model that already has a tree is left alone.
    store_u32(ram, m.at + 0x14, 0x80123450u);
    EXPECT_EQ(build(10, 1, 3), 0u);
    EXPECT_EQ(load_u32(ram, m.at + 0x14), 0x80123450u);
}

TEST_F(TreeBuildTest, CrowdedBoxSplitsAndSpanningElementIsListedInEveryOctant) {
    // A third box spanning the whole model: with leaf limit 1 the root splits at the centroid
    // of its four vertices (2, 2, 2).
    boxes(m, {{0, 3, 0x333}});
    EXPECT_EQ(build(1, 1, 2), 1u);
    const std::uint32_t root = load_u32(ram, load_u32(ram, m.at + 0x14));
    const std::uint32_t children = load_u32(ram, root + 0x18);
    ASSERT_NE(children, 0u);
    EXPECT_EQ(load_u32(ram, root + 0x1C), 0u);
    const std::uint32_t c0 = load_u32(ram, children), c7 = load_u32(ram, children + 28), c3 = load_u32(ram, children + 12);
    EXPECT_EQ(get(c0 + 0x0C), (std::vector<float>{2, 2, 2}));
    EXPECT_EQ(get(c7), (std::vector<float>{2, 2, 2}));
    // Depth limit 2: the children are leaves whatever they hold. Octant 0 holds box 0 and the
    // spanning box (group 2, element 0); octant 3 (upper y and z) only the spanning box.
    EXPECT_EQ(load_u32(ram, c0 + 0x18), 0u);
    EXPECT_EQ(bytes_at(ram, load_u32(ram, c0 + 0x1C), 6), (std::vector<std::uint8_t>{0, 2, 0, 0, 2, 0}));
    EXPECT_EQ(bytes_at(ram, load_u32(ram, c3 + 0x1C), 4), (std::vector<std::uint8_t>{0, 1, 2, 0}));
    EXPECT_EQ(load_u32(ram, kLeafCount), 8u);
    EXPECT_EQ(load_u32(ram, kLeafEntryTotal), 1u + 1 + 8);  // box 0, box 1, the spanning box in all eight
    EXPECT_EQ(load_u32(ram, kTreeDepth), 0u);
}

TEST_F(CollisionTest, SplitPointAndOctantBoxes) {
    Model m = model({{1, 1, 1}, {3, 1, 1}, {9, 9, 9}});
    const std::uint32_t min = vec(0, 0, 0), max = vec(4, 4, 4), out = vec(-7, -7, -7);
    call(func_80063458, m.at, min, max, out);  // two vertices inside: their centroid
    EXPECT_EQ(get(out), (std::vector<float>{2, 1, 1}));
    const std::uint32_t small_max = vec(2, 2, 2);
    call(func_80063458, m.at, min, small_max, out);  // one vertex: the midpoint
    EXPECT_EQ(get(out), (std::vector<float>{1, 1, 1}));
    store_u32(ram, m.at + 0x34, 0);
    call(func_80063458, m.at, min, max, out);
    EXPECT_EQ(get(out), (std::vector<float>{2, 2, 2}));
    // Octants of (0..4) split at (1, 2, 3).
    const std::uint32_t split = vec(1, 2, 3), omin = vec(-7, -7, -7), omax = vec(-7, -7, -7);
    const struct {
        std::uint32_t k;
        std::vector<float> lo, hi;
    } cases[] = {{0, {0, 0, 0}, {1, 2, 3}}, {1, {0, 0, 3}, {1, 2, 4}}, {6, {1, 2, 0}, {4, 4, 3}}, {7, {1, 2, 3}, {4, 4, 4}}};
    for (const auto& c : cases) {
        stack({split, c.k});
        call(func_800635B4, omin, omax, min, max);
        EXPECT_EQ(get(omin), c.lo) << c.k;
        EXPECT_EQ(get(omax), c.hi) << c.k;
    }
    put(omin, -7, -7, -7);
    stack({split, 8});
    call(func_800635B4, omin, omax, min, max);
    EXPECT_EQ(get(omin)[0], -7.0f);
}

// A hand-built tree: a root (0..4) with eight leaves split at (2, 2, 2); leaves 0, 4 and 7 have
// lists, the others are empty.
class WalkTest : public CollisionTest {
protected:
    std::uint32_t tree = 0x80240000u, root = 0x80240100u, leaves = 0x80250000u, keys = 0x80251000u, count = 0x80252000u;
    std::uint32_t leaf(int k) const { return root + 0x40 + 0x20 * static_cast<std::uint32_t>(k); }
    void SetUp() override {
        store_u32(ram, tree, root);
        put(root, 0, 0, 0);
        put(root + 12, 4, 4, 4);
        const std::uint32_t children = 0x80240020u;
        store_u32(ram, root + 0x18, children);
        for (int k = 0; k < 8; ++k) {
            const std::uint32_t n = leaf(k);
            store_u32(ram, children + 4 * static_cast<std::uint32_t>(k), n);
            for (int a = 0; a < 3; ++a) {
                const bool upper = (k & (4 >> a)) != 0;
                store_f32(ram, n + 4 * static_cast<std::uint32_t>(a), upper ? 2.0f : 0.0f);
                store_f32(ram, n + 12 + 4 * static_cast<std::uint32_t>(a), upper ? 4.0f : 2.0f);
            }
            if (k == 0 || k == 4 || k == 7) store_u32(ram, n + 0x1C, 0x80260000u + 0x10 * static_cast<std::uint32_t>(k));
        }
    }
};

TEST_F(WalkTest, BoxWalkCollectsNonEmptyLeavesInTreeOrder) {
    stack({count});
    call(func_80063CD0, root, vec(1, 1, 1), vec(3, 1.5f, 1.5f), leaves);
    ASSERT_EQ(load_u32(ram, count), 2u);
    EXPECT_EQ(load_u32(ram, leaves), leaf(0));
    EXPECT_EQ(load_u32(ram, leaves + 4), leaf(4));
    EXPECT_EQ(load_u32(ram, kWalkLeafDepth), 2u);
    EXPECT_EQ(load_u32(ram, kTreeDepth), 0u);
    // A full list drops further leaves.
    store_u32(ram, count, 100);
    stack({count});
    call(func_80063CD0, root, vec(1, 1, 1), vec(3, 3, 3), leaves);
    EXPECT_EQ(load_u32(ram, count), 100u);
}

TEST_F(WalkTest, SegmentWalkSortsLeavesByEntryTime) {
    // From inside leaf 7 through the centre (2, 2, 2) into leaf 0: met in tree order 0, 4, 7,
    // sorted 7 (start inside: 0.0), 4 (touched at the centre: 0.5), 0 (end inside: 1.0).
    store_u32(ram, kTreeDepth, 9);
    stack({keys, count});
    call(func_80064150, tree, vec(3, 3, 3), vec(-2, -2, -2), leaves);
    ASSERT_EQ(load_u32(ram, count), 3u);
    const std::uint32_t order[3] = {leaf(7), leaf(4), leaf(0)};
    const float want[3] = {0.0f, 0.5f, 1.0f};
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(load_u32(ram, leaves + 4 * i), order[i]) << i;
        EXPECT_FLOAT_EQ(load_f32(ram, keys + 4 * i), want[i]) << i;
    }
    EXPECT_EQ(load_u32(ram, kTreeDepth), 0u);
    EXPECT_EQ(load_u32(ram, kWalkLeafDepth), 2u);
    // No tree: an empty list.
    stack({keys, count});
    call(func_80064150, 0, vec(3, 3, 3), vec(-2, -2, -2), leaves);
    EXPECT_EQ(load_u32(ram, count), 0u);
}

TEST_F(CollisionTest, SortedLeafInsertKeepsTiesAndAtMostAHundred) {
    const std::uint32_t leaves = 0x80250000u, keys = 0x80251000u, count = 0x80252000u;
    auto insert = [&](std::uint32_t node, float k) {
        stack({count});
        call(func_80063ED0, node, bits(k), leaves, keys);
    };
    insert(1, 0.5f);
    insert(2, 0.25f);
    insert(3, 0.5f);  // equal key: after node 1
    insert(4, 0.0f);
    ASSERT_EQ(load_u32(ram, count), 4u);
    const std::vector<std::uint32_t> order = {4, 2, 1, 3};
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load_u32(ram, leaves + 4 * i), order[i]) << i;
    // Fill to 100 with keys 1 .. 96.
    for (int i = 0; i < 96; ++i) insert(100 + static_cast<std::uint32_t>(i), 1.0f + static_cast<float>(i));
    ASSERT_EQ(load_u32(ram, count), 100u);
    insert(999, 96.0f);  // equal to the last key: dropped
    EXPECT_EQ(load_u32(ram, leaves + 4 * 99), 195u);
    insert(998, 0.1f);  // below: pushes the last out
    EXPECT_EQ(load_u32(ram, count), 100u);
    EXPECT_EQ(load_u32(ram, leaves + 4 * 1), 998u);
    EXPECT_EQ(load_u32(ram, leaves + 4 * 99), 194u);
}

}  // namespace
