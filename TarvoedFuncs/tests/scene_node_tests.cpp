// Scene nodes: creation, payload, links, stamps, world-space entry and the local transform
// derived for a new parent; the active-node table and its nesting.
#include "scene_fixture.hpp"

namespace {
using namespace scene_test;

// The stamp tells whether a node's world transform is current. The pointer stack holds addresses
// of transforms, and the depth counts its entries, so with depth 1 the top entry is the word at
// kPtrStack itself.
constexpr std::uint32_t kStamp = 0x800EB84Cu, kPtrStack = 0x800E61C0u, kPtrDepth = 0x800C4620u;
// kActive is a word holding the address of the active transform, not the transform; the tests
// point it at kIdentity.
constexpr std::uint32_t kActive = 0x800F182Cu, kIdentity = 0x80110000u;
// kTable holds up to 32 node addresses, of which the first kCount are in use. kSaved counts the
// entries set aside by nested levels, and kLevel is a single byte.
constexpr std::uint32_t kTable = 0x800E6230u, kCount = 0x800C4610u, kSaved = 0x800C4614u, kLevel = 0x800C4640u;

class SceneNodeTest : public SceneTest {
protected:
    void SetUp() override {
        stub_heap();
        stub_stops();
        put_transform(kIdentity, 1);
        store_u32(ram, kActive, kIdentity);
    }
    // Reads the world translation through the pointer at +0x24, so it also works for a node whose
    // block does not follow it directly.
    float world_x(std::uint32_t n) { return load_f32(ram, load_u32(ram, n + 0x24) + 4); }
};

// A new node gets the current stamp minus one, here 7 - 1 = 6, so it counts as stale and the first
// walk composes its transform.
TEST_F(SceneNodeTest, NewNodesStartEmptyAndStale) {
    store_u32(ram, kStamp, 7);
    const std::uint32_t n = call(func_800A21E8);
    EXPECT_EQ(load_u32(ram, n), 1u);
    EXPECT_EQ(load_u32(ram, n + 4), 0u);
    for (std::uint32_t o = 0x08; o <= 0x1C; o += 4) EXPECT_EQ(load_u32(ram, n + o), 0u) << o;
    EXPECT_EQ(load_s32(ram, n + 0x2C), -1);
    EXPECT_EQ(load_u32(ram, n + 0x30), 0u);
    EXPECT_EQ(load_u32(ram, n + 0x34), 0u);
    EXPECT_EQ(load_f32(ram, n + 0x38), 255.0f);
    EXPECT_EQ(load_s32(ram, n + 0x28), 6);
    EXPECT_EQ(load_u32(ram, load_u32(ram, n + 0x24)), 1u) << "a copy of the active transform";
    const std::uint32_t block = call(func_800A2278, 3);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(load_u32(ram, block + 60 * i), 1u);
        EXPECT_NE(load_u32(ram, block + 60 * i + 0x24), 0u);
    }
    // Creating the single node took the first two allocations, so the third is the block of nodes:
    // 3 * 60 = 180 bytes in one piece.
    EXPECT_EQ(doubles.calls_of("func_80080184")[2].a[0], 180u);
}

TEST_F(SceneNodeTest, PayloadKindAndLightsOffBit) {
    const std::uint32_t n = make_node(0x80100000u);
    call(func_800A1DA8, n, 0x80200000u, 8);
    EXPECT_EQ(load_u32(ram, n), 8u);
    // A null payload overrides the requested kind and turns the node back to type 1. The changed
    // kind is also left in a2, which the check below pins.
    call(func_800A1DA8, n, 0, 8);
    EXPECT_EQ(load_u32(ram, n), 1u);
    EXPECT_EQ(reg_u32(&ctx, a2), 1u);
    store_u32(ram, n + 0x30, 0x5);
    // The argument 0x100 has a zero low byte and leaves the flags at 5; the argument 1 adds
    // 0x20000, giving 0x20005.
    EXPECT_EQ(call(func_800A20B4, n, 0x100), 0x5u) << "only the low byte counts";
    EXPECT_EQ(call(func_800A20B4, n, 1), 0x20005u);
    EXPECT_EQ(call(func_800A1DA0, n), 1u);
    EXPECT_EQ(call(func_800A1DA0, 0), 0u);
}

// Unlinking must mend both neighbours and the parent's first, last and count fields. The removed
// node loses its parent but keeps its own next link, so a loop standing on it can continue.
TEST_F(SceneNodeTest, UnlinkKeepsTheParentListInStep) {
    const std::uint32_t p = make_node(0x80100000u), a = make_node(0x80100100u), b = make_node(0x80100200u),
                        c = make_node(0x80100300u);
    add_child(p, a);
    add_child(p, b);
    add_child(p, c);
    EXPECT_EQ(call(func_800A23D0, p, 2), c);
    call(func_800A2164, b);
    EXPECT_EQ(load_u32(ram, b + 0x14), c) << "the walk can go on from the unlinked node";
    EXPECT_EQ(load_u32(ram, b + 0x1C), 0u);
    EXPECT_EQ(load_u32(ram, a + 0x14), c);
    EXPECT_EQ(load_u32(ram, c + 0x18), a);
    EXPECT_EQ(call(func_800A2368, a), c);
    EXPECT_EQ(call(func_800A239C, c), a);
    EXPECT_EQ(call(func_800A2368, 0), 0u);
    EXPECT_EQ(call(func_800A239C, 0), 0u);
    // Removing the two remaining children covers the first and the last position; the parent must
    // end with both end pointers and the count at 0.
    call(func_800A20E4, a);
    call(func_800A20E4, c);
    EXPECT_EQ(load_u32(ram, p + 0x08), 0u);
    EXPECT_EQ(load_u32(ram, p + 0x0C), 0u);
    EXPECT_EQ(load_u32(ram, p + 0x10), 0u);
}

// A node stamp of -1 means frozen, so the current stamp may never take that value: advancing from
// -2 goes straight to 0, and an attempt to set -1 is ignored.
TEST_F(SceneNodeTest, StampsSkipMinusOne) {
    store_u32(ram, kStamp, static_cast<std::uint32_t>(-2));
    call(func_800A2400);
    EXPECT_EQ(load_s32(ram, kStamp), 0);
    call(func_800A24B8, static_cast<std::uint32_t>(-1));
    EXPECT_EQ(load_s32(ram, kStamp), 0);
    const std::uint32_t n = make_node(0x80100000u), child = make_node(0x80100100u), frozen = make_node(0x80100200u);
    add_child(n, child);
    add_child(child, frozen);
    store_u32(ram, frozen + 0x28, static_cast<std::uint32_t>(-1));
    // Marking a subtree stale writes the current stamp minus one. With the stamp at 0 that would
    // be -1, the frozen mark, so -2 is written instead. The frozen node keeps its -1.
    call(func_800A2874, n);
    EXPECT_EQ(load_s32(ram, n + 0x28), -2);
    EXPECT_EQ(load_s32(ram, child + 0x28), -2);
    EXPECT_EQ(load_s32(ram, frozen + 0x28), -1);
    call(func_800A24B8, 5);
    call(func_800A2430, n);
    EXPECT_EQ(load_s32(ram, n + 0x28), 4);
}

// The chain is a frozen root at x = 10, a stale node with local x = 1, and a frozen child given x
// = -7. The walk must yield 10 + 1 = 11 for the middle node and leave the other two alone.
TEST_F(SceneNodeTest, EnteringComposesStaleNodesOnlyAndFrozenOnesKeepTheirTransform) {
    const std::uint32_t root = make_node(0x80100000u), n = make_node(0x80100100u), f = make_node(0x80100200u);
    add_child(root, n);
    add_child(n, f);
    const std::uint32_t parent_world = 0x80104000u;
    put_transform(parent_world, 2, 10.0f, 0, 0);
    store_u32(ram, kPtrStack, parent_world);
    store_u32(ram, kPtrDepth, 1);
    store_u32(ram, root + 0x28, static_cast<std::uint32_t>(-1));
    put_transform(0x80100040u, 2, 10.0f, 0, 0);  // root's world, frozen
    const std::uint32_t local = 0x80105000u;
    put_transform(local, 2, 1.0f, 0, 0);
    store_u32(ram, n + 0x20, local);
    const std::uint32_t given = 0x80106000u;
    put_transform(given, 2, -7.0f, 0, 0);
    // Gives the node a world transform directly and freezes it by setting its stamp to -1.
    call(func_800A2460, f, given);
    EXPECT_EQ(load_s32(ram, f + 0x28), -1);
    store_u32(ram, kStamp, 3);
    call(func_800A2828, root);
    EXPECT_EQ(world_x(n), 11.0f);
    EXPECT_EQ(load_s32(ram, n + 0x28), 3);
    EXPECT_EQ(world_x(f), -7.0f) << "a frozen node is never composed";
    EXPECT_EQ(load_u32(ram, kPtrDepth), 1u) << "every enter is paired with a leave";
    // Not stale any more: the next walk pushes without composing.
    put_transform(local, 2, 5.0f, 0, 0);
    // The node's stamp already equals the current one, so the new local x of 5 is not used;
    // composing again would have given 15.
    call(func_800A2828, root);
    EXPECT_EQ(world_x(n), 11.0f);
}

// With identity rotations the local translation is the node's world position minus the parent's:
// (12, 23, 4) - (10, 20, 0) = (2, 3, 4).
TEST_F(SceneNodeTest, DerivedLocalTransformKeepsTheWorldPlacementUnderANewParent) {
    const std::uint32_t parent = make_node(0x80100000u), n = make_node(0x80100100u);
    add_child(parent, n);
    put_transform(0x80100040u, 2, 10.0f, 20.0f, 0);   // the new parent's world
    put_transform(0x80100140u, 2, 12.0f, 23.0f, 4.0f);  // the node's world
    const std::uint32_t local = 0x80105000u;
    put_transform(local, 1);
    store_u32(ram, n + 0x20, local);
    call(func_800A2604, n);
    EXPECT_EQ(vec(local + 4), (std::vector<float>{2.0f, 3.0f, 4.0f}));
    // Composing again from the parent's world gives the old world placement.
    store_u32(ram, kPtrStack, 0x80100040u);
    store_u32(ram, kPtrDepth, 1);
    store_u32(ram, kStamp, 9);
    // A stamp other than the current 9 makes the node stale, without which entering would not
    // compose. The world block is reset too, so the old position cannot pass the check by being
    // left over.
    store_u32(ram, n + 0x28, 1);
    put_transform(0x80100140u, 1);
    call(func_800A24E0, n);
    EXPECT_EQ(vec(0x80100144u), (std::vector<float>{12.0f, 23.0f, 4.0f}));
    // Pairs with the enter above and takes its entry off the pointer stack.
    call(func_800A2570, n);
}

// ---------------------------------------------------------------------------------------

class ActiveNodeTest : public SceneNodeTest {
protected:
    // Builds the node afresh at a fixed address, so calling it again with the same index wipes
    // that node's flags and links.
    std::uint32_t node(std::uint32_t i) { return make_node(0x80100000u + 0x100 * i); }
    std::vector<std::uint32_t> table() {
        std::vector<std::uint32_t> v;
        for (std::uint32_t i = 0; i < load_u32(ram, kCount); ++i) v.push_back(load_u32(ram, kTable + 4 * i));
        return v;
    }
};

// The table is full at 32 entries. The 33rd node still gets its flags, 0x21, but no slot. Adding a
// node that is already entered changes nothing, and a lookup outside the used range returns 0.
TEST_F(ActiveNodeTest, ThirtyThreeNodesGiveThirtyTwoEntries) {
    for (std::uint32_t i = 0; i < 33; ++i) call(func_800A1E4C, node(i));
    EXPECT_EQ(load_u32(ram, kCount), 32u);
    EXPECT_EQ(load_u32(ram, kTable + 4 * 31), 0x80100000u + 0x100 * 31);
    EXPECT_EQ(load_u32(ram, 0x80100000u + 0x100 * 32 + 0x30), 0x21u) << "marked but not entered";
    EXPECT_EQ(load_u32(ram, kTable + 4 * 32), 0u) << "nothing written past the table";
    call(func_800A1E4C, 0x80100000u);
    EXPECT_EQ(load_u32(ram, kCount), 32u);
    EXPECT_EQ(call(func_800A1E1C, 31), 0x80100000u + 0x100 * 31);
    EXPECT_EQ(call(func_800A1E1C, 32), 0u);
    EXPECT_EQ(call(func_800A1E1C, static_cast<std::uint32_t>(-1)), 0u);
    call(func_800A1DBC);
    EXPECT_EQ(load_u32(ram, kCount), 0u);
    EXPECT_EQ(load_u32(ram, 0x80100000u + 0x30), 0u);
}

// Removal does not keep the order: taking a out of {a, b, c} moves c into slot 0 and clears the
// freed last slot. A node that is not in the table leaves it unchanged.
TEST_F(ActiveNodeTest, RemovingMovesTheLastEntryIntoTheHole) {
    const std::uint32_t a = node(0), b = node(1), c = node(2), stranger = node(3);
    for (std::uint32_t n : {a, b, c}) call(func_800A1E4C, n);
    call(func_800A1E4C, a);
    EXPECT_EQ(table(), (std::vector<std::uint32_t>{a, b, c}));
    call(func_800A1E94, stranger);
    EXPECT_EQ(table().size(), 3u);
    call(func_800A1E94, a);
    EXPECT_EQ(table(), (std::vector<std::uint32_t>{c, b}));
    EXPECT_EQ(load_u32(ram, kTable + 8), 0u);
    EXPECT_EQ(load_u32(ram, a + 0x30), 0u);
    call(func_800A1E94, b);
    call(func_800A1E94, c);
    EXPECT_EQ(load_u32(ram, kCount), 0u);
    EXPECT_EQ(load_u32(ram, kTable), 0u);
}

// Entering a level sets the current entries aside and empties the table; leaving brings them back
// from the last saved to the first. Nodes 0, 1, 2 therefore return as 2, 0, with node 1 dropped
// because its payload record has a zero at +4.
TEST_F(ActiveNodeTest, EnterAndLeaveALevel) {
    // Live payloads: node payload -> record whose word +4 is not 0.
    std::vector<std::uint32_t> nodes;
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t n = node(i), payload = 0x80180000u + 0x10 * i;
        store_u32(ram, n + 4, payload);
        store_u32(ram, payload + 4, 0x80190000u);
        nodes.push_back(n);
        call(func_800A1E4C, n);
    }
    call(func_800A1F28, 1);
    EXPECT_EQ(load_u32(ram, kCount), 0u);
    EXPECT_EQ(load_u8(ram, kLevel), 1u);
    EXPECT_EQ(load_u32(ram, kSaved), 3u);
    call(func_800A1E4C, nodes[0]);
    EXPECT_EQ(load_u32(ram, kCount), 0u) << "a saved node cannot be added again";
    store_u32(ram, 0x80180010u + 4, 0);  // the second node's payload has gone
    call(func_800A1F28, 0);
    EXPECT_EQ(table(), (std::vector<std::uint32_t>{nodes[2], nodes[0]}));
    EXPECT_EQ(load_u32(ram, kSaved), 0u);
    EXPECT_EQ(load_u8(ram, kLevel), 0u);
    // The level is a byte, so leaving once more from 0 reads back as 255.
    call(func_800A1F28, 0);
    EXPECT_EQ(load_u8(ram, kLevel), 255u);
}

// The first enter saves 20 nodes and the second would add 13, making 33, one more than 32. The
// total is checked before anything is copied, so the saved count is still 20 after the stop.
TEST_F(ActiveNodeTest, AnEnterPastTheSavedArraysStops) {
    for (std::uint32_t i = 0; i < 20; ++i) call(func_800A1E4C, node(i));
    call(func_800A1F28, 1);
    EXPECT_FALSE(stopped);
    for (std::uint32_t i = 20; i < 33; ++i) call(func_800A1E4C, node(i));
    EXPECT_EQ(load_u32(ram, kCount), 13u);
    call(func_800A1F28, 1);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(load_u32(ram, kSaved), 20u) << "nothing was saved past the arrays";
}

}  // namespace
