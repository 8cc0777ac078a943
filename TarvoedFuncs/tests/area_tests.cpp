// Area change: object nodes moving between the pool and the active area.
#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// These tests build small node trees in emulated console RAM, run the translated area-change
// routines on them and check which parent holds each node afterwards, plus the flag and stamp
// bytes. The full step calls func_80029304 for the area being left, func_80029870 for the one
// entered, and func_8002954C. It is tested with those three stubbed, while each of them is also
// run alone with its own callees replaced. State passes between routines through RAM, so the root
// words and links must be stored before a call.
constexpr std::uint32_t kPoolRootWord = 0x800DFE70u, kActiveRootWord = 0x800F1878u, kCurrentArea = 0x800F27A0u;
constexpr std::uint32_t kPreviousArea = 0x800E0D70u, kFrameCount = 0x800E1BBCu;

// A small scene in console RAM: nodes of 0x100 bytes with their object at +0x40 and the
// object's descriptor at +0xA0.
class AreaTest : public ModesTest {
protected:
    // Roots of the two trees. As parents they use +8 for the first child, +0xC for the last and
    // +0x10 for the count; children use +0x14 for next, +0x18 for previous and +0x1C for the
    // parent.
    const std::uint32_t pool = 0x80100000u, active = 0x80100100u;
    // Bump allocator: addresses are never reused within a test, so a node found in a list can only
    // be the one the test made.
    std::uint32_t next_node = 0x80110000u;
    void SetUp() override {
        store_u32(ram, kPoolRootWord, pool);
        store_u32(ram, kActiveRootWord, active);
    }
    std::uint32_t obj(std::uint32_t n) const { return n + 0x40; }
    std::uint32_t desc(std::uint32_t n) const { return n + 0xA0; }
    // Writes type 2 at +0, which marks a node with an object, then chains node to object to
    // descriptor. Nothing is linked yet; the node has no parent until add_child runs.
    std::uint32_t object_node(std::uint8_t flags, std::uint8_t front = 0, std::uint32_t count = 0) {
        const std::uint32_t n = next_node;
        next_node += 0x100;
        store_u32(ram, n, 2);
        store_u32(ram, n + 4, obj(n));
        store_u32(ram, obj(n) + 4, desc(n));
        store_u8(ram, desc(n) + 0x25, flags);
        store_u8(ram, desc(n) + 0x24, front);
        store_u32(ram, desc(n) + 0x10, count);
        return n;
    }
    // Appends at the tail. A zero last-child word means an empty parent, in which case the node
    // also becomes the first child. Nothing is unlinked here, so the node must not already be in a
    // list.
    void add_child(std::uint32_t parent, std::uint32_t c) {
        const std::uint32_t last = load_u32(ram, parent + 0xC);
        store_u32(ram, c + 0x18, last);
        store_u32(ram, c + 0x14, 0);
        if (last) store_u32(ram, last + 0x14, c);
        else store_u32(ram, parent + 8, c);
        store_u32(ram, parent + 0xC, c);
        store_u32(ram, c + 0x1C, parent);
        store_u32(ram, parent + 0x10, load_u32(ram, parent + 0x10) + 1);
    }
    // Walks the forward links and checks every back link, parent word, the tail and the count on
    // the way, so each call also tests the integrity of the list. For an empty parent the tail and
    // count must both be 0.
    std::vector<std::uint32_t> children(std::uint32_t parent) const {
        std::vector<std::uint32_t> v;
        std::uint32_t prev = 0;
        for (std::uint32_t c = load_u32(ram, parent + 8); c != 0; c = load_u32(ram, c + 0x14)) {
            EXPECT_EQ(load_u32(ram, c + 0x18), prev);
            EXPECT_EQ(load_u32(ram, c + 0x1C), parent);
            prev = c;
            v.push_back(c);
        }
        EXPECT_EQ(load_u32(ram, parent + 0xC), prev);
        EXPECT_EQ(load_u32(ram, parent + 0x10), v.size());
        return v;
    }
};

// Bit 2 of the flags is required for a move. With bit 1 set as well, the cases move only when
// forced with a count of exactly 1; counts of 2 and 0xFFFFFFFF stay in the pool.
TEST_F(AreaTest, AttachRules) {
    const struct {
        std::uint8_t flags;
        std::uint32_t count, force;
        bool in_pool, moved;
    } cases[] = {
        {0x0, 0, 1, true, false},  // not attachable
        {0x2, 0, 0, true, true},   {0x2, 5, 1, true, true},  {0x3, 0, 0, true, false},
        {0x3, 1, 1, true, true},   {0x3, 2, 1, true, false}, {0x3, 0xFFFFFFFFu, 1, true, false},
        {0x2, 0, 1, false, false},  // parent is not the pool
    };
    for (const auto& c : cases) {
        const std::uint32_t n = object_node(c.flags, 0, c.count);
        // A bit already set here shows that forcing adds 0x800 to the word rather than replacing
        // it: 0x10 becomes 0x810.
        store_u32(ram, desc(n) + 0x20, 0x10);
        if (c.in_pool) add_child(pool, n);
        else store_u32(ram, n + 0x1C, 0x80109000u);
        // Bit 0x100 must be ignored: the case with force 0 passes 0x100 and still expects the
        // unforced result, 0x10.
        call(func_80029650, n, c.force | 0x100);  // the force is a byte
        const auto act = children(active);
        // Moved nodes pile up under the active root from case to case, so only the last child
        // tells whether this node moved.
        const bool moved = !act.empty() && act.back() == n;
        EXPECT_EQ(moved, c.moved) << int(c.flags) << " " << c.count << " " << c.force;
        if (moved) {
            // Bit 4 marks an attached node, so flags 2 become 6.
            EXPECT_EQ(load_u8(ram, desc(n) + 0x25), c.flags | 4u);
            EXPECT_EQ(load_u32(ram, desc(n) + 0x20), c.force ? 0x810u : 0x10u);
        } else {
            EXPECT_EQ(load_u8(ram, desc(n) + 0x25), c.flags);
        }
    }
    // Called only for its link checks: four nodes should remain after others were taken out from
    // between them.
    children(pool);
}

// The result follows the order of the calls, not the pool order a, b, c. The three removals also
// take a middle node, then a first one, then the only one left.
TEST_F(AreaTest, AttachAtTheFrontOrTheBack) {
    const std::uint32_t a = object_node(2), b = object_node(2, 1), c = object_node(2);
    add_child(pool, a);
    add_child(pool, b);
    add_child(pool, c);
    call(func_80029650, b, 0);
    call(func_80029650, a, 0);
    call(func_80029650, c, 0);
    EXPECT_EQ(children(active), (std::vector<std::uint32_t>{b, a, c}));
    EXPECT_TRUE(children(pool).empty());
}

// Nodes a and b go back to the pool, and b comes out ahead of a although it is visited later,
// because its front byte is 1.
TEST_F(AreaTest, ReturnToPoolKeepsViewNodesAndStampsTheLeftArea) {
    const std::uint32_t a = object_node(6), b = object_node(6, 1), v = object_node(6), g = next_node;
    next_node += 0x100;
    store_u32(ram, g, 1);  // a group node stays
    for (std::uint32_t n : {a, b, v, g}) add_child(active, n);
    TARVO_REPLACE(doubles, func_800A2368, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0) + 0x14)); });
    // A nonzero answer keeps a node in the active area; only v gets one.
    TARVO_REPLACE(doubles, func_8002CA0C, [v](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == v ? 1 : 0); });
    // The unlink routine of the scene code takes the node out of its parent.
    TARVO_REPLACE(doubles, func_800A20E4, [this](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t n = reg_u32(c, a0), p = load_u32(r, n + 0x1C);
        // The node's own links are left as they were, so putting it under the pool has to
        // overwrite them; the later check of the pool's list depends on that.
        const std::uint32_t nx = load_u32(r, n + 0x14), pv = load_u32(r, n + 0x18);
        if (pv) store_u32(r, pv + 0x14, nx); else store_u32(r, p + 8, nx);
        if (nx) store_u32(r, nx + 0x18, pv); else store_u32(r, p + 0xC, pv);
        store_u32(r, p + 0x10, load_u32(r, p + 0x10) - 1);
    });
    const std::uint32_t left = object_node(0), linked1 = object_node(0), linked2 = object_node(0);
    const std::uint32_t arr = 0x80108000u;
    ram.put_words(arr, {linked1, linked2});
    // An area object lists its linked areas as an array pointer at +0x30 and a count at +0x34;
    // they are stamped along with the area itself.
    store_u32(ram, obj(left) + 0x30, arr);
    store_u32(ram, obj(left) + 0x34, 2);
    // The stamp is the low byte of the frame count, so 0x1234 is stored as 0x34.
    store_u32(ram, kFrameCount, 0x1234);
    call(func_80029304, left);
    EXPECT_EQ(children(active), (std::vector<std::uint32_t>{v, g}));
    EXPECT_EQ(children(pool), (std::vector<std::uint32_t>{b, a}));
    for (std::uint32_t n : {left, linked1, linked2}) EXPECT_EQ(load_u8(ram, obj(n) + 0x6E), 0x34u);
    // No area left: nothing is stamped.
    store_u32(ram, kFrameCount, 0x99);
    // The frame count is now 0x99, so an unwanted stamp would show up as a change from 0x34.
    call(func_80029304, 0);
    EXPECT_EQ(load_u8(ram, obj(left) + 0x6E), 0x34u);
}

// Among the pool's direct children only those with bit 4 are finished, so d is skipped. Under b
// both children are finished, even c2 without the bit, and they come before b itself.
TEST_F(AreaTest, FinishLeftNodes) {
    const std::uint32_t b = object_node(4, 1), c1 = object_node(4), c2 = object_node(0), d = object_node(0), e = object_node(4);
    add_child(pool, b);
    add_child(pool, d);
    add_child(pool, e);
    add_child(b, c1);
    add_child(b, c2);
    store_u32(ram, 0x800EBA54u, 0x77);
    TARVO_REPLACE(doubles, func_80037D98);
    TARVO_REPLACE(doubles, func_800A5A68);
    call(func_8002954C);
    std::vector<std::uint32_t> finished;
    for (const auto& c : calls_of("func_800A5A68")) {
        EXPECT_EQ(c.a[1], 0x77u);
        finished.push_back(c.a[0]);
    }
    EXPECT_EQ(finished, (std::vector<std::uint32_t>{c1, c2, b, e}));
    for (std::uint32_t n : {b, c1, e}) EXPECT_EQ(load_u8(ram, desc(n) + 0x25) & 4u, 0u);
    EXPECT_EQ(calls_of("func_80037D98")[0].a[1], obj(c1));
}

// Replaces the attach routine with a recorder, so no node moves and the tests see only which nodes
// were requested, in what order and with what force. The other doubles read lists straight from
// RAM or return recognisable values, such as 0x80170000 plus the index.
class AttachAreaTest : public AreaTest {
protected:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> attached;
    void SetUp() override {
        AreaTest::SetUp();
        TARVO_REPLACE(doubles, func_80029650, [this](std::uint8_t*, cpu_context* c) { attached.push_back({reg_u32(c, a0), reg_u32(c, a1)}); });
        TARVO_REPLACE(doubles, func_8003E45C, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, 0x800E1DFCu)); });
        TARVO_REPLACE(doubles, func_8003E308, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0))); });
        TARVO_REPLACE(doubles, func_8003E468, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0) + 4)); });
        TARVO_REPLACE(doubles, func_80035360, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0)); });
        TARVO_REPLACE(doubles, func_800A1E1C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80170000u + reg_u32(c, a0)); });
    }
};

TEST_F(AttachAreaTest, ForceFollowsTheFirstFlagAndTheAreaStamps) {
    const std::uint32_t area = object_node(0), linked = object_node(0);
    const std::uint32_t m1 = 0x80150000u, m2 = 0x80150100u, chain = 0x80160000u;
    // Members are chained in two-word cells of node and next cell, ending at a zero next word.
    ram.put_words(chain, {m1, chain + 8, m2, 0});  // area's members
    store_u32(ram, obj(area), chain);
    ram.put_words(chain + 0x20, {m2, 0});  // linked area's member
    store_u32(ram, obj(linked), chain + 0x20);
    ram.put_words(0x80108000u, {linked});
    store_u32(ram, obj(area) + 0x30, 0x80108000u);
    store_u32(ram, obj(area) + 0x34, 1);
    // Only the low byte, 0x05, is compared with the area stamps, so the area's 0x05 matches and
    // the linked area's 0x04 does not.
    store_u32(ram, kFrameCount, 0x205);
    store_u8(ram, obj(area) + 0x6E, 0x05);    // same stamp: no force
    store_u8(ram, obj(linked) + 0x6E, 0x04);  // other stamp: force
    // Entity list: one entity naming node 0x80151000.
    ram.put_words(0x80162000u, {0x80151000u, 0});
    store_u32(ram, 0x800E1DFCu, 0x80162000u);
    // Two fixed holders; the second's node has no object.
    const std::uint32_t h = object_node(0), slots = 0x80180000u;
    store_u32(ram, 0x800BF674u, 2);
    store_u32(ram, 0x800BF684u, slots);
    store_u32(ram, slots + 4, h);
    // Holders are 60 bytes apart with their node at +4. This node's object word is zero, so the
    // holder is passed over.
    store_u32(ram, slots + 60 + 4, 0x80190000u);
    store_u32(ram, obj(h) + 0x20, linked);  // its area is the linked one (other stamp)
    store_u32(ram, 0x800C4610u, 2);
    call(func_80029870, area, 0);
    using P = std::pair<std::uint32_t, std::uint32_t>;
    // m2 belongs to both areas and is requested twice, first with force 0 and then with 1:
    // duplicates are not filtered out. The last two entries come from the count of 2 stored at
    // 0x800C4610.
    EXPECT_EQ(attached, (std::vector<P>{{m1, 0}, {m2, 0}, {m2, 1}, {0x80151000u, 0}, {h, 1}, {0x80170000u, 0}, {0x80170001u, 0}}));
    attached.clear();
    // A first flag of 1 forces all seven requests, whatever the stamps say.
    call(func_80029870, area, 1);
    for (const auto& [n, f] : attached) EXPECT_EQ(f, 1u) << n;
    EXPECT_EQ(attached.size(), 7u);
}

// The new area is found through the entry word, its node at +4 and that node's object at +0x20.
// With no previous area the attach step gets flag 1; on a later change it gets 0 and the stamps
// decide.
TEST_F(AttachAreaTest, AreaChangeStep) {
    const std::uint32_t focus = object_node(0), entry = 0x80140000u;
    store_u32(ram, 0x800E1DF0u, entry);
    store_u32(ram, entry + 4, focus);
    store_u32(ram, obj(focus) + 0x20, 0x80123400u);
    stub_all(doubles, {MODES_S(func_80029304), MODES_S(func_80029870), MODES_S(func_8002954C)});
    // First change: no previous area.
    call(func_80029ABC);
    EXPECT_EQ(load_u32(ram, kCurrentArea), 0x80123400u);
    EXPECT_EQ(load_u32(ram, kPreviousArea), 0u);
    EXPECT_EQ(calls_of("func_80029304")[0].a[0], 0u);
    EXPECT_EQ(calls_of("func_80029870")[0].a[0], 0x80123400u);
    EXPECT_EQ(calls_of("func_80029870")[0].a[1], 1u);
    // Same area: nothing.
    call(func_80029ABC);
    // The count staying at 1 shows that an unchanged area starts no second attach.
    EXPECT_EQ(doubles.count("func_80029870"), 1u);
    // Another area.
    store_u32(ram, obj(focus) + 0x20, 0x80125600u);
    call(func_80029ABC);
    EXPECT_EQ(load_u32(ram, kPreviousArea), 0x80123400u);
    EXPECT_EQ(calls_of("func_80029304")[1].a[0], 0x80123400u);
    EXPECT_EQ(calls_of("func_80029870")[1].a[1], 0u);
    EXPECT_EQ(doubles.count("func_8002954C"), 2u);
}

}  // namespace
