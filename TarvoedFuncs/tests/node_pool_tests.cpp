// Scene-node pool: hand-out with the wrapping search and the overflow node, unlinking, the
// peak count, give-back with its reports, set-up and the level propagation.
#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

// One halfword per slot lies between kUsed and kCursor: 0x400 bytes make 512 slots, which is where
// the loops to 512 come from.
constexpr std::uint32_t kNodeArray = 0x800C9AD4u, kUsed = 0x800C9AE0u, kCursor = 0x800C9EE0u, kLive = 0x800C9EE4u,
                        kTransforms = 0x800C9EE8u, kPeak = 0x800EBA94u;

// Nodes are 60 bytes each. The overflow node sits right behind the 512 slots: 512 * 60 = 30720 =
// 0x7800. It has no halfword of its own in the used table, so it can be handed out several times
// over.
class NodePoolTest : public AnimTest {
protected:
    const std::uint32_t nodes = 0x80200000u, overflow = 0x80200000u + 0x7800u;
    void SetUp() override { store_u32(ram, kNodeArray, nodes); }
    std::uint32_t node(std::uint32_t i) const { return nodes + 60 * i; }
    void use(std::uint32_t i) { store_u16(ram, kUsed + 2 * i, 1); }
    std::uint16_t used(std::uint32_t i) const { return load_u16(ram, kUsed + 2 * i); }
};

TEST_F(NodePoolTest, HandOutTakesTheNextFreeSlotAndWraps) {
    // The search starts at the cursor and goes on round the table. With cursor 511 and slots 511
    // and 0 taken, it passes 511, wraps to 0 and settles on 1. The next search starts from the
    // slot just taken and has to step past it.
    const struct {
        std::uint32_t cursor;
        std::vector<std::uint32_t> taken;
        std::uint32_t want;
    } cases[] = {{0, {}, 0}, {0, {0, 1, 2}, 3}, {7, {}, 7}, {511, {511, 0}, 1}, {510, {510, 511}, 0}};
    for (const auto& c : cases) {
        for (std::uint32_t i = 0; i < 512; ++i) store_u16(ram, kUsed + 2 * i, 0);
        for (std::uint32_t i : c.taken) use(i);
        store_u32(ram, kCursor, c.cursor);
        store_u32(ram, kLive, 0);
        EXPECT_EQ(call(func_800373A4), node(c.want)) << c.cursor;
        EXPECT_EQ(used(c.want), 1);
        EXPECT_EQ(load_u32(ram, kCursor), c.want) << "the cursor stays on the slot taken";
        EXPECT_EQ(load_u32(ram, kLive), 1u);
    }
}

TEST_F(NodePoolTest, HandOutClearsTheNode) {
    const std::uint32_t n = node(0);
    // A free slot can still hold data from its last use. The words at +0, +4, +0x2C and +0x30
    // start with other values here so that the reset shows. The pointer at +0x20 must survive,
    // because it is the set-up that pairs nodes with transforms.
    ram.put_words(n, {8, 0x1234, 0, 0, 0, 0, 0, 0, 0x80400000u, 0, 0, 0x7, 0x55});
    EXPECT_EQ(call(func_800373A4), n);
    EXPECT_EQ(load_u32(ram, n), 1u);
    EXPECT_EQ(load_u32(ram, n + 4), 0u);
    EXPECT_EQ(load_u32(ram, n + 0x2C), 0xFFFFFFFFu);
    EXPECT_EQ(load_u32(ram, n + 0x30), 0u);
    EXPECT_EQ(load_u32(ram, n + 0x20), 0x80400000u) << "the transform stays";
}

TEST_F(NodePoolTest, HandOutUnlinksTheNodeFromItsOldParent) {
    const std::uint32_t parent = 0x80300000u, a = 0x80300100u, b = node(0), c = 0x80300200u;
    // Siblings a <- b -> c (b's +0x14 previous, +0x18 next) under parent: first a, last c.
    store_u32(ram, b + 0x14, a);
    store_u32(ram, b + 0x18, c);
    store_u32(ram, b + 0x1C, parent);
    store_u32(ram, a + 0x18, b);
    store_u32(ram, c + 0x14, b);
    store_u32(ram, parent + 0x10, 3);
    store_u32(ram, parent + 0x08, a);
    store_u32(ram, parent + 0x0C, c);
    // Node b is free in the table and yet still linked, so the hand-out must close the gap between
    // a and c as it clears b's links. The parent's ends stay, since b is in the middle.
    call(func_800373A4);
    EXPECT_EQ(load_u32(ram, a + 0x18), c);
    EXPECT_EQ(load_u32(ram, c + 0x14), a);
    EXPECT_EQ(load_u32(ram, parent + 0x10), 2u);
    EXPECT_EQ(load_u32(ram, parent + 0x08), a);
    EXPECT_EQ(load_u32(ram, parent + 0x0C), c);
    for (std::uint32_t off : {0x14u, 0x18u, 0x1Cu}) EXPECT_EQ(load_u32(ram, b + off), 0u);
    // As the only child, both ends of the parent move to its (empty) links.
    store_u32(ram, kCursor, 1);
    const std::uint32_t d = node(1);
    store_u32(ram, d + 0x1C, parent);
    store_u32(ram, parent + 0x08, d);
    store_u32(ram, parent + 0x0C, d);
    store_u32(ram, parent + 0x10, 1);
    EXPECT_EQ(call(func_800373A4), d);
    EXPECT_EQ(load_u32(ram, parent + 0x08), 0u);
    EXPECT_EQ(load_u32(ram, parent + 0x0C), 0u);
    EXPECT_EQ(load_u32(ram, parent + 0x10), 0u);
}

TEST_F(NodePoolTest, PastFiveHundredElevenTheOverflowNodeIsShared) {
    // With 511 nodes out, the shared node is returned although slot 0 is free. The live count and
    // the peak go on rising to 513, and giving the shared node back lowers the count without a
    // report.
    store_u32(ram, kLive, 511);
    store_u32(ram, kPeak, 511);
    EXPECT_EQ(call(func_800373A4), overflow);
    EXPECT_EQ(call(func_800373A4), overflow);
    EXPECT_EQ(used(0), 0) << "no slot marked";
    EXPECT_EQ(load_u32(ram, kLive), 513u);
    EXPECT_EQ(load_u32(ram, kPeak), 513u);
    call(func_80037528, overflow);
    EXPECT_EQ(load_u32(ram, kLive), 512u);
    EXPECT_EQ(doubles.count("func_800047A0"), 0u);
    // With 510 out the 511th still comes from the slots.
    store_u32(ram, kLive, 510);
    EXPECT_EQ(call(func_800373A4), node(0));
}

TEST_F(NodePoolTest, PeakRisesByOnePerHandOutAboveIt) {
    store_u32(ram, kPeak, 3);
    store_u32(ram, kLive, 1);
    // The count starts at 1, so the four hand-outs bring it to 2, 3, 4 and 5. The third one is the
    // first to pass the peak of 3.
    const std::uint32_t want[] = {3, 3, 4, 5};
    for (std::uint32_t w : want) {
        call(func_800373A4);
        EXPECT_EQ(load_u32(ram, kPeak), w);
    }
    call(func_80037528, node(0));
    call(func_80037528, node(1));
    EXPECT_EQ(load_u32(ram, kPeak), 5u) << "never lowered by a give-back";
}

TEST_F(NodePoolTest, GiveBackFreesTheSlotAndReportsBadNodes) {
    TARVO_REPLACE(doubles, func_800047A0);
    const struct {
        std::uint32_t node;
        bool in_use, report;
        int slot;
    } cases[] = {
        {0x80200000u + 60 * 4, true, false, 4},
        {0x80200000u + 60 * 9, false, true, 9},   // already free
        {0x80200000u + 60 * 511, true, false, 511},
        {0x80200000u - 60, false, true, -1},      // below the table
        {0x80200000u + 60 * 600, false, true, -1}, // beyond it
    };
    for (const auto& c : cases) {
        // Each slot is marked in use, so the number cleared shows that a bad address has not freed
        // some other slot. For slot 9 the single zero is the mark the test itself cleared.
        for (std::uint32_t i = 0; i < 512; ++i) store_u16(ram, kUsed + 2 * i, 1);
        if (c.slot >= 0 && !c.in_use) store_u16(ram, kUsed + 2 * static_cast<std::uint32_t>(c.slot), 0);
        store_u32(ram, kLive, 10);
        const std::size_t before = doubles.count("func_800047A0");
        call(func_80037528, c.node);
        // The live count drops from 10 to 9 even for a node that is reported, so a repeated
        // give-back still lowers it.
        EXPECT_EQ(load_u32(ram, kLive), 9u);
        EXPECT_EQ(doubles.count("func_800047A0") - before, c.report ? 1u : 0u) << std::hex << c.node;
        std::uint32_t cleared = 0;
        for (std::uint32_t i = 0; i < 512; ++i) cleared += used(i) == 0;
        EXPECT_EQ(cleared, c.slot >= 0 ? 1u : 0u) << std::hex << c.node;
        if (c.slot >= 0) {
            EXPECT_EQ(used(static_cast<std::uint32_t>(c.slot)), 0);
        }
    }
    const Call& r = calls_of("func_800047A0").at(0);
    EXPECT_EQ(r.a[0], 0x800C5ED8u);
    EXPECT_EQ(r.a[1], 0x800C5F30u);
    EXPECT_EQ(r.a[2], 1505u);
}

TEST_F(NodePoolTest, FullSetUpMakesTheArraysAndPairsNodesWithTransforms) {
    store_u32(ram, kNodeArray, 0);
    store_u32(ram, kPeak, 9);
    store_u32(ram, 0x800F2620u, 9);
    store_u32(ram, 0x800EBB8Cu, 9);
    store_u32(ram, kCursor, 9);
    store_u32(ram, kLive, 9);
    TARVO_REPLACE(doubles, func_80080184, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80300000u); });
    TARVO_REPLACE(doubles, func_800A2278, [this](std::uint8_t*, cpu_context* c) { set_ret(c, nodes); });
    TARVO_REPLACE(doubles, func_8007A938);
    TARVO_REPLACE(doubles, func_800162C0);
    call(func_80037360);
    const auto& calls = doubles.calls();
    // Two arrays, 513 transform resets and one clearing of the used table. There are 513 pairs
    // because the shared node needs a transform as well: 513 * 88 = 45144 bytes. The used table
    // has 512 halfwords, hence 1024 bytes.
    ASSERT_EQ(calls.size(), 2u + 513u + 1u);
    EXPECT_EQ(calls[0].name, "func_80080184");
    EXPECT_EQ(calls[0].a[0], 45144u);
    EXPECT_EQ(calls[1].name, "func_800A2278");
    EXPECT_EQ(calls[1].a[0], 513u);
    for (std::uint32_t k = 0; k < 513; ++k) {
        EXPECT_EQ(calls[2 + k].name, "func_8007A938");
        EXPECT_EQ(calls[2 + k].a[0], 0x80300000u + 88 * k);
        EXPECT_EQ(load_u32(ram, node(k) + 0x20), 0x80300000u + 88 * k);
    }
    EXPECT_EQ(calls.back().name, "func_800162C0");
    EXPECT_EQ(calls.back().a[0], kUsed);
    EXPECT_EQ(calls.back().a[1], 0u);
    EXPECT_EQ(calls.back().a[2], 1024u);
    EXPECT_EQ(load_u32(ram, kTransforms), 0x80300000u);
    for (std::uint32_t w : {kPeak, 0x800F2620u, 0x800EBB8Cu, kCursor, kLive}) EXPECT_EQ(load_u32(ram, w), 0u) << std::hex << w;
    // The reset refills the transforms and frees the slots without making the arrays again.
    store_u32(ram, kPeak, 4);
    const std::size_t before = calls.size();
    call(func_8003733C);
    EXPECT_EQ(doubles.calls().size() - before, 514u);
    EXPECT_EQ(doubles.count("func_80080184") + doubles.count("func_800A2278"), 2u);
    EXPECT_EQ(load_u32(ram, kPeak), 4u);
}

TEST_F(NodePoolTest, PropagationHandsTheLevelOnToNodesThatTakeIt) {
    const std::uint32_t n = node(0), owner = 0x80300000u, record = 0x80300100u, list = 0x80300200u;
    const std::uint32_t takers[] = {node(1), node(2), node(3)};
    store_u32(ram, n + 4, owner);
    store_u32(ram, owner, record);
    store_u32(ram, record + 0x98, list);
    for (std::uint32_t i = 0; i < 3; ++i) {
        // List links are 16 bytes apart, with the node at +0 and the next link at +8, which is 0
        // in the last.
        store_u32(ram, list + 16 * i, takers[i]);
        store_u32(ram, list + 16 * i + 8, i < 2 ? list + 16 * (i + 1) : 0);
    }
    store_u32(ram, takers[1] + 0x30, 0x10000u);  // keeps its own level
    for (const bool bit3 : {false, true}) {
        for (std::uint32_t t : takers) {
            store_f32(ram, t + 0x38, 1.0f);
            store_u32(ram, t + 0x2C, 0x100);
        }
        store_f32(ram, n + 0x38, 0.25f);
        // 0xF has bit 3 set and 0x7 has not. Only that bit is passed on, so the takers go from
        // 0x100 to 0x108 in one pass and stay at 0x100 in the other; the sender's lower three bits
        // are not copied.
        store_u32(ram, n + 0x2C, bit3 ? 0xFu : 0x7u);
        call(func_800375D4, n);
        for (std::uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(load_f32(ram, takers[i] + 0x38), i == 1 ? 1.0f : 0.25f) << i;
            EXPECT_EQ(load_u32(ram, takers[i] + 0x2C), i != 1 && bit3 ? 0x108u : 0x100u) << i;
        }
    }
    store_u32(ram, record + 0x98, 0);
    call(func_800375D4, n);  // an empty list does nothing
}

}  // namespace
