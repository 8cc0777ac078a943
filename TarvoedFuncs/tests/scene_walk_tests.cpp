// Scene-node walks with the near/far test, and the per-node update.
#include <set>

#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// A node whose descriptor word +0x14 equals the word at kFrameCount counts as updated this frame.
// kFocusFirst holds the address of an entry, and the focus node is read from that entry's +4, so
// it takes two loads to reach it.
constexpr std::uint32_t kFrameCount = 0x800E1BBCu, kFrozen = 0x800E2832u, kFocusFirst = 0x800E1DF0u;

// Nodes of 0x100 bytes: object at +0x40, descriptor at +0xA0, transform at +0xD0.
class WalkTest : public ModesTest {
protected:
    std::uint32_t next_node = 0x80110000u;
    std::set<std::uint32_t> with_view;
    std::vector<std::string> matrix;  // "+node" and "-"
    std::vector<std::uint32_t> updated;
    const std::uint32_t entry = 0x80100000u;

    void SetUp() override {
        // The pushed text is the decimal offset of a0 from the first node, so the first node reads
        // "+0" and the second, 0x100 bytes on, reads "+256".
        TARVO_REPLACE(doubles, func_800A24E0, [this](std::uint8_t*, cpu_context* c) { matrix.push_back("+" + std::to_string(reg_u32(c, a0) - 0x80110000u)); });
        TARVO_REPLACE(doubles, func_800A2570, [this](std::uint8_t*, cpu_context*) { matrix.push_back("-"); });
        TARVO_REPLACE(doubles, func_800A2368, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0) + 0x14)); });
        TARVO_REPLACE(doubles, func_800A239C, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0) + 0x18)); });
        TARVO_REPLACE(doubles, func_8002CA0C, [this](std::uint8_t*, cpu_context* c) { set_ret(c, with_view.count(reg_u32(c, a0)) ? 1 : 0); });
        TARVO_REPLACE(doubles, func_800282A8, [this](std::uint8_t*, cpu_context* c) { updated.push_back(reg_u32(c, a0)); });
        store_u32(ram, kFocusFirst, entry);
        store_u32(ram, kFrameCount, 10);
    }
    std::uint32_t desc(std::uint32_t n) const { return n + 0xA0; }
    // Bit 0x80 of the flags is also where the near/far result ends up. Passing 4 | 0x80 starts a
    // node as far, so a test can see the walk clear the bit; passing 4 lets it see the bit being
    // set. The x value lands at transform +4, which is n + 0xD4.
    std::uint32_t node(std::uint32_t type, std::uint8_t flags = 4, std::uint8_t visible = 0, std::uint32_t dflags = 0x40000,
                       float x = 0, std::uint8_t threshold = 10) {
        const std::uint32_t n = next_node;
        next_node += 0x100;
        store_u32(ram, n, type);
        store_u32(ram, n + 4, n + 0x40);
        store_u32(ram, n + 0x44, desc(n));
        store_u32(ram, n + 0x24, n + 0xD0);
        store_f32(ram, n + 0xD4, x);
        store_u8(ram, desc(n) + 0x25, flags);
        store_u8(ram, desc(n) + 0x24, visible);
        store_u32(ram, desc(n) + 0x20, dflags);
        store_u8(ram, desc(n) + 0x2F, threshold);
        return n;
    }
    // Appends at the tail and keeps both directions linked. The parent's +8 is its first child and
    // +0xC its last; the child's +0x1C is its parent. For v with c1 and then c2: v+8 is c1, v+0xC
    // is c2, c1+0x14 is c2 and c2+0x18 is c1. A node must be added once only, since its old links
    // are not undone.
    void add_child(std::uint32_t parent, std::uint32_t c) {
        const std::uint32_t last = load_u32(ram, parent + 0xC);
        store_u32(ram, c + 0x18, last);
        if (last) store_u32(ram, last + 0x14, c);
        else store_u32(ram, parent + 8, c);
        store_u32(ram, parent + 0xC, c);
        store_u32(ram, c + 0x1C, parent);
    }
    void set_focus(std::uint32_t n) { store_u32(ram, entry + 4, n); }
    bool far(std::uint32_t n) const { return (load_u8(ram, desc(n) + 0x25) & 0x80u) != 0; }
};

TEST_F(WalkTest, ActiveWalkNearFarAndItsEnd) {
    const std::uint32_t root = node(1), focus = node(2, 4 | 0x80, 1, 0x40000, 50);
    set_focus(focus);
    // Threshold 10 from the focus at x = 50: 9.5 is near, exactly 10 is far.
    const std::uint32_t near = node(2, 4 | 0x80, 1, 0x40000, 59.5f), at = node(2, 4, 1, 0x80000, 60.0f);
    // This node sits exactly at the focus, where a distance test would clear the bit, so a far bit
    // that survives shows that the test was not made.
    const std::uint32_t unflagged = node(2, 4 | 0x80, 1, 0x1, 50.0f);  // no distance bits: unchanged
    const std::uint32_t done = node(2, 4, 1, 0x40000, 500.0f);
    // The stamp equals the frame count of 10 set in SetUp, which is why this node is missing from
    // the expected updates although its flags match those of near.
    store_u32(ram, desc(done) + 0x14, 10);  // already updated this frame
    const std::uint32_t group = node(1), out = node(2, 0, 0);  // passed over
    // A node with flag 4 that is not visible ends the walk. The node after it would qualify for an
    // update, so its absence from the list shows that the walk stopped rather than skipped one
    // node.
    const std::uint32_t stop = node(2, 4, 0), after = node(2, 4, 1);
    for (std::uint32_t n : {focus, near, at, unflagged, done, group, out, stop, after}) add_child(root, n);
    call(func_80028890, root);
    EXPECT_FALSE(far(focus));
    EXPECT_FALSE(far(near));
    EXPECT_TRUE(far(at));
    EXPECT_TRUE(far(unflagged));
    EXPECT_EQ(updated, (std::vector<std::uint32_t>{focus, near, at, unflagged}));
    EXPECT_EQ(matrix.front(), "+0");
    EXPECT_EQ(matrix.back(), "-");
    // One push and pop for the root and one pair for each of the four updated nodes make 10
    // entries. Nodes that are passed over must leave the matrix stack alone.
    EXPECT_EQ(matrix.size(), 2u + 2u * 4u);
}

TEST_F(WalkTest, FrozenActiveWalkTakesOnlyExactFlagWords) {
    const std::uint32_t root = node(1), focus = node(2, 4, 1, 0x100000);
    set_focus(focus);
    // The two nodes differ only in bit 0x1 of the descriptor flags. While frozen, this walk
    // updates 0x100000 and rejects 0x100001, so an extra bit is enough to exclude a node.
    const std::uint32_t a = node(2, 4, 1, 0x100001), b = node(2, 4, 1, 0x100000);
    for (std::uint32_t n : {focus, a, b}) add_child(root, n);
    store_u8(ram, kFrozen, 1);
    call(func_80028890, root);
    EXPECT_EQ(updated, (std::vector<std::uint32_t>{focus, b}));
}

TEST_F(WalkTest, DistanceWalk) {
    // root (group) -> v (visible; children c1, c2 walked last first) and u (not visible, in area)
    const std::uint32_t root = node(1), focus = node(2, 4, 0, 0x40000, 0);
    set_focus(focus);
    // With the focus at x = 0 and a threshold of 10, c1 at 3 is near and c2 at 30 is far. The node
    // v is visible, so it is not updated itself; the walk goes on to its children.
    const std::uint32_t v = node(2, 4, 1), c1 = node(2, 4, 0, 0x40000, 3), c2 = node(2, 4, 0, 0x40000, 30);
    const std::uint32_t u = node(2, 4, 0, 0x40000, 30), hidden = node(2, 4, 0);
    add_child(root, v);
    add_child(root, u);
    add_child(root, focus);
    add_child(root, hidden);
    add_child(v, c1);
    add_child(v, c2);
    const std::uint32_t fc = node(2, 4, 0, 0x40000, 1);
    add_child(focus, fc);
    // The view record keeps this node out of the updates, while u, which is not visible either but
    // has no view record, is updated.
    with_view.insert(hidden);
    call(func_80028578, root, focus, focus + 0xD4);
    EXPECT_EQ(updated, (std::vector<std::uint32_t>{c2, c1, u, focus, fc}));
    EXPECT_TRUE(far(c2));
    EXPECT_FALSE(far(c1));
    EXPECT_FALSE(far(focus));
    // A visible node whose own object has a view record hands the walk to none of its children.
    updated.clear();
    with_view.insert(v);
    // No descriptor carries the stamp 11, so the already-updated check cannot explain the empty
    // list; the view record of v has to.
    store_u32(ram, kFrameCount, 11);
    call(func_80028578, v, focus, focus + 0xD4);
    EXPECT_TRUE(updated.empty());
}

TEST_F(WalkTest, FrozenDistanceWalkSkipsTheUpdateButWalksTheFocusChildren) {
    // The focus starts with the far bit set at distance 0. A distance test would clear it, so
    // finding it still set proves that the frozen walk left the focus alone. Its child has bit
    // 0x100000 among others and is still updated, so this walk does not demand the exact word
    // 0x100000.
    const std::uint32_t focus = node(2, 4 | 0x80, 0, 0x40000), fc = node(2, 4, 0, 0x140000);
    set_focus(focus);
    add_child(focus, fc);
    store_u8(ram, kFrozen, 1);
    call(func_80028578, focus, focus, focus + 0xD4);
    EXPECT_EQ(updated, std::vector<std::uint32_t>{fc});
    EXPECT_TRUE(far(focus));  // untouched
    // Each node is pushed and popped once for its own step and once more around its children. The
    // focus keeps its second push open until fc has been handled, which is why two pops stand at
    // the end.
    EXPECT_EQ(matrix, (std::vector<std::string>{"+0", "-", "+0", "+256", "-", "+256", "-", "-"}));
}

TEST_F(WalkTest, RecursiveWalkHandsItsFlagDown) {
    std::vector<std::uint32_t> flags_seen;
    const std::uint32_t focus = node(2, 0, 0, 0x40000, 100);
    set_focus(focus);
    // a (object, wants the test) -> g (group) -> b (object, already updated)
    const std::uint32_t a = node(2, 2, 0, 0x40000, 100), g = node(1), b = node(2, 2, 0, 0x40000, 0);
    store_u32(ram, desc(b) + 0x14, 10);
    add_child(a, g);
    add_child(g, b);
    call(func_80028A90, a, 0);
    EXPECT_EQ(updated, std::vector<std::uint32_t>{a});
    EXPECT_FALSE(far(a));
    EXPECT_FALSE(far(b));
    // The focus node itself gets the distance test here.
    const std::uint32_t f2 = node(2, 2, 0, 0x40000, 0);
    store_u8(ram, desc(f2) + 0x2F, 0);
    set_focus(f2);
    call(func_80028A90, f2, 1);
    EXPECT_TRUE(far(f2));  // a distance of 0 reaches a threshold of 0
}

TEST_F(WalkTest, InActiveAreaTest) {
    const std::uint32_t active = node(1);
    store_u32(ram, 0x800F1878u, active);
    // A group between a node and the active node is looked through, so b counts as inside. An
    // object in between is not: deep hangs under b and gets 0 even though b itself gets 1. Without
    // flag 4 even a direct child such as c gets 0.
    const std::uint32_t a = node(2, 4), g = node(1), b = node(2, 4), c = node(2, 0), deep = node(2, 4), other = node(2, 4);
    add_child(active, a);
    add_child(active, g);
    add_child(g, b);
    add_child(active, c);
    add_child(b, deep);
    // With a parent link of 0 there is nothing further up to compare with the active node, and the
    // answer must be 0.
    store_u32(ram, other + 0x1C, 0);
    EXPECT_EQ(call(func_800292AC, a), 1u);
    EXPECT_EQ(call(func_800292AC, b), 1u);
    EXPECT_EQ(call(func_800292AC, c), 0u);
    EXPECT_EQ(call(func_800292AC, deep), 0u);
    EXPECT_EQ(call(func_800292AC, other), 0u);
}

// ---------------------------------------------------------------------------------------
// Per-node update

class NodeUpdateTest : public WalkTest {
protected:
    std::uint32_t n = 0, anim = 0x80180000u, clip_data = 1, clock_result = 0;
    void SetUp() override {
        WalkTest::SetUp();
        // WalkTest::SetUp() put a recorder in place of func_800282A8, the very function tested
        // here. The entry has to be emptied after that call, or the recorder would be installed
        // again.
        doubles.replace(reinterpret_cast<const void*>(&func_800282A8), "func_800282A8", nullptr);
        stub_all(doubles, {MODES_S(func_8007D0EC), MODES_S(func_80036B88), MODES_S(func_80029E78), MODES_S(func_80040CB0),
                           MODES_S(func_80032984), MODES_S(func_80035468), MODES_S(func_80035368), MODES_S(func_800351D0)});
        TARVO_REPLACE(doubles, func_8002C74C, [this](std::uint8_t*, cpu_context* c) { set_ret(c, clip_data); });
        TARVO_REPLACE(doubles, func_80036930, [this](std::uint8_t*, cpu_context* c) { set_ret(c, clock_result); });
        TARVO_REPLACE(doubles, func_80031C94, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
        // Returning a0 + 1 makes the result recognisable when it is handed on: 0x1000 comes back
        // as 0x1001.
        TARVO_REPLACE(doubles, func_80035360, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 1); });
        n = node(2, 4, 0, 0);
        set_focus(node(2));
        store_u32(ram, n + 0x40, anim);
        store_u32(ram, anim + 4, 0x80190000u);
    }
};

TEST_F(NodeUpdateTest, PoseSkipConditions) {
    // The clock column says whether func_80036930 runs at all, and skip is the second argument
    // then given to func_80036B88. A far node with 0x40000 gets neither call; with 0x840000 the
    // added bit 0x800000 keeps the clock going but skips the pose. Flag 0x2000 stops the work only
    // when the node has children.
    const struct {
        std::uint32_t dflags, clip, data, children;
        std::uint8_t far_bit;
        bool clock;
        std::uint32_t skip;
    } cases[] = {
        {0, 0x80190000u, 1, 0, 0, true, 0},        {0, 0, 1, 0, 0, false, 1},
        {0, 0x80190000u, 0, 0, 0, false, 1},       {0x2000, 0x80190000u, 1, 1, 0, false, 1},
        {0x2000, 0x80190000u, 1, 0, 0, true, 0},   {0x801, 0x80190000u, 1, 0, 0, false, 1},
        {0x40000, 0x80190000u, 1, 0, 0x80, false, 1}, {0x840000, 0x80190000u, 1, 0, 0x80, true, 1},
    };
    for (const auto& c : cases) {
        Doubles d;
        stub_all(d, {MODES_S(func_80036B88)});
        TARVO_REPLACE(d, func_80036930, [](std::uint8_t*, cpu_context* x) { set_ret(x, 0); });
        store_u32(ram, desc(n) + 0x20, c.dflags);
        store_u32(ram, anim + 4, c.clip);
        clip_data = c.data;
        store_u32(ram, n + 0x10, c.children);
        store_u8(ram, desc(n) + 0x25, static_cast<std::uint8_t>(4 | c.far_bit));
        call(func_800282A8, n);
        EXPECT_EQ(d.count("func_80036930"), c.clock ? 1u : 0u) << c.dflags;
        if (c.clock) {
            ASSERT_EQ(d.count("func_80036B88"), 1u) << c.dflags;
            // Only two functions are recorded in d, so index 1 is func_80036B88 as long as the
            // clock call comes first.
            EXPECT_EQ(d.calls()[1].a[1], c.skip);
        }
    }
    // The update itself writes the frame count into the descriptor, which is the stamp the walks
    // look at.
    EXPECT_EQ(load_u32(ram, desc(n) + 0x14), 10u);
}

TEST_F(NodeUpdateTest, EndedOrHeldClipsAreNotPosed) {
    const struct {
        std::uint8_t ended, posed;
        std::uint32_t clock;
        // A clock result of 1 holds back func_80036B88 unless the byte at +0xE8 is set, and with a
        // clock result of 0 and that byte clear, the ended byte at +0x8E holds it back too.
        bool full;
    } cases[] = {{0, 0, 0, true}, {1, 0, 0, false}, {0, 0, 1, false}, {0, 1, 1, true}, {0, 1, 0, true}};
    for (const auto& c : cases) {
        Doubles d;
        stub_all(d, {MODES_S(func_80036B88)});
        store_u8(ram, anim + 0x8E, c.ended);
        store_u8(ram, anim + 0xE8, c.posed);
        clock_result = c.clock;
        call(func_800282A8, n);
        EXPECT_EQ(d.count("func_80036B88"), c.full ? 1u : 0u) << int(c.ended) << int(c.posed) << c.clock;
    }
}

TEST_F(NodeUpdateTest, WithoutAnimStateOnlyTheDrawStepsRun) {
    store_u32(ram, n + 0x40, 0);
    call(func_800282A8, n);
    EXPECT_EQ(doubles.count("func_80036930"), 0u);
    EXPECT_EQ(doubles.count("func_80029E78"), 0u);
    EXPECT_EQ(doubles.count("func_80040CB0"), 1u);
    EXPECT_EQ(calls_of("func_80040CB0")[0].a[0], 0x800E1C18u);
    EXPECT_EQ(doubles.count("func_80032984"), 1u);
    EXPECT_EQ(doubles.count("func_80035468"), 1u);
    // The skip bit of the node flags ends the update before the draw entry.
    store_u32(ram, n + 0x30, 0x20);
    call(func_800282A8, n);
    // Counts add up over both updates, so a total still at 1 means that the second one never
    // reached func_80035468.
    EXPECT_EQ(doubles.count("func_80035468"), 1u);
}

TEST_F(NodeUpdateTest, FocusUpdateOff) {
    store_u8(ram, 0x800E1B18u, 1);
    set_focus(n);
    call(func_800282A8, n);
    EXPECT_EQ(doubles.count("func_80036930"), 0u);
    EXPECT_EQ(doubles.count("func_80032984"), 0u);
    // Another node with a view record goes into the focus node's draw list.
    const std::uint32_t f = node(2);
    set_focus(f);
    store_u32(ram, f + 0x40 + 0x20, 0x1000);
    store_u32(ram, n + 0x40 + 0x20, 0x2000);
    with_view.insert(n);
    call(func_800282A8, n);
    const auto moved = calls_of("func_80035368");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].a[0], 0x2000u);
    EXPECT_EQ(moved[0].a[1], 0x1001u);
    EXPECT_EQ(calls_of("func_800351D0")[0].a[1], n);
    EXPECT_EQ(doubles.count("func_80035468"), 0u);
}

}  // namespace
