// The node tree loader of kind 41, the triple table's vectors and transforms.
#include "loaders_fixture.hpp"

namespace {

using namespace loaders_test;

constexpr std::uint32_t kDefaultXform = 0x80170000u, kOwnXform = 0x80171000u;

class NodeTreeTest : public LoadersTest {
protected:
    void SetUp() override {
        LoadersTest::SetUp();
        identity(kDefaultXform);
        TARVO_REPLACE(doubles, func_800A21E8, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t n = data_block(60);
            store_u32(r, n + 0x24, data_block(88));
            store_f32(r, n + 0x38, 255.0f);
            EXPECT_EQ(load_u32(r, 0x800FD0B0u), 0u) << "the building word is 0 while a node is made";
            set_ret(c, n);
        });
        TARVO_REPLACE(doubles, func_8007A92C, [](std::uint8_t*, cpu_context* c) { set_ret(c, kDefaultXform); });
        TARVO_REPLACE(doubles, func_800A0CF0, [this](std::uint8_t*, cpu_context* c) { set_ret(c, data_block(88)); });
        TARVO_REPLACE(doubles, func_800A2460);
        TARVO_REPLACE(doubles, func_800F9B88, [](std::uint8_t*, cpu_context* c) { set_ret(c, kOwnXform); });
        // Copies the three position floats, which start 4 bytes into the transform, to the address
        // in a1.
        TARVO_REPLACE(doubles, func_8007D0EC, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < 12; i += 4) store_u32(r, reg_u32(c, a1) + i, load_u32(r, reg_u32(c, a0) + 4 + i));
        });
    }
    // Fills only the nine rotation floats from +0x34; indices 0, 4 and 8 are the diagonal. The
    // position at +4 is left alone, so a test may set it before calling this.
    void identity(std::uint32_t xf) {
        for (int i = 0; i < 9; ++i) store_f32(ram, xf + 0x34 + 4 * i, i % 4 == 0 ? 1.0f : 0.0f);
    }
    // A node resource: transform source, content id and kind, child list and count, offset pair.
    void node(std::uint16_t id, std::uint16_t source, std::uint16_t children_id = 0, std::uint16_t count = 0,
              std::uint16_t content = 0xFFFF, std::uint16_t kind = 0, std::uint16_t pair = 0xFFFF, std::uint32_t flags = 0) {
        // The halfwords are not in parameter order: the offset pair and kind come before the
        // count. The fixed 12 is the value that reads back as 12.0 at node +0x38.
        res(41, id, Raw().u16(source).u16(content).u16(children_id).u16(pair).u16(kind).u16(count).u16(12).u16(0).u32(flags));
    }
};

// The child list has three entries but 0xFFFF stands for no child, so nodes 2 and 3 become direct
// neighbours and the count at +0x10 is 2. A second call for id 1 must return the same node.
TEST_F(NodeTreeTest, ChildrenAreLinkedInOrder) {
    node(1, 0, 90, 3);
    res(49, 90, Raw().u16(2).u16(0xFFFF).u16(3));
    node(2, 0);
    node(3, 0);
    const std::uint32_t n = call(func_800FCAA8, 1);
    const std::uint32_t a = entry(41, 2), b = entry(41, 3);
    // Links as checked here: +0x08 first child, +0x0C last child, +0x14 next sibling, +0x18
    // previous sibling, +0x1C parent.
    EXPECT_EQ(load_u32(ram, n + 0x08), a);
    EXPECT_EQ(load_u32(ram, n + 0x0C), b);
    EXPECT_EQ(load_u32(ram, n + 0x10), 2u);
    EXPECT_EQ(load_u32(ram, a + 0x14), b);
    EXPECT_EQ(load_u32(ram, b + 0x18), a);
    EXPECT_EQ(load_u32(ram, a + 0x1C), n);
    EXPECT_EQ(load_u32(ram, n + 0x20), kDefaultXform);
    EXPECT_EQ(load_u32(ram, n + 0x24), kDefaultXform);
    EXPECT_EQ(load_s32(ram, n + 0x28), -1);
    EXPECT_EQ(f32_at(n + 0x38), 12.0f);
    EXPECT_EQ(load_u32(ram, 0x800FD0B0u), 1u);
    EXPECT_EQ(call(func_800FCAA8, 1), n);
}

// Node 2 is already built and linked under node 1 when node 4 names it too. It has to leave the
// first list cleanly: the count drops from 2 to 1, node 3 becomes the first child with no previous
// sibling, and node 2 ends under node 4 with its old next link cleared.
TEST_F(NodeTreeTest, ALaterParentTakesTheChildOver) {
    node(1, 0, 90, 2);
    res(49, 90, Raw().u16(2).u16(3));
    node(2, 0);
    node(3, 0);
    node(4, 0, 91, 1);
    res(49, 91, Raw().u16(2));
    const std::uint32_t first = call(func_800FCAA8, 1);
    const std::uint32_t second = call(func_800FCAA8, 4);
    const std::uint32_t a = entry(41, 2), b = entry(41, 3);
    EXPECT_EQ(load_u32(ram, first + 0x10), 1u);
    EXPECT_EQ(load_u32(ram, first + 0x08), b);
    EXPECT_EQ(load_u32(ram, b + 0x18), 0u);
    EXPECT_EQ(load_u32(ram, second + 0x08), a);
    EXPECT_EQ(load_u32(ram, a + 0x1C), second);
    EXPECT_EQ(load_u32(ram, a + 0x14), 0u);
}

// The expected word is built from the resource flags and two added bits: 0x100 | 0x10 | 0x04 =
// 0x114. Bit 0x10 is present in every case here, while 0x04 appears only if the rotation equals
// the identity.
TEST_F(NodeTreeTest, FlagBitsFromTheTransform) {
    node(1, 0, 0, 0, 0xFFFF, 0, 0xFFFF, 0x100);
    EXPECT_EQ(load_u32(ram, call(func_800FCAA8, 1) + 0x30), 0x114u);
    // Negative zero differs from zero in its bits but not as a float, so 0x04 surviving here shows
    // that the loader compares floats and not words.
    store_f32(ram, kOwnXform + 0x34 + 4, -0.0f);
    for (int i = 0; i < 9; ++i)
        if (i != 1) store_f32(ram, kOwnXform + 0x34 + 4 * i, i % 4 == 0 ? 1.0f : 0.0f);
    node(2, 7);
    const std::uint32_t n = call(func_800FCAA8, 2);
    EXPECT_EQ(load_u32(ram, n + 0x30), 0x14u) << "-0.0 equals 0.0";
    // Offset 16 is index 4, the middle of the diagonal; 2.0 there breaks the identity and 0x04
    // goes away.
    store_f32(ram, kOwnXform + 0x34 + 16, 2.0f);
    node(3, 7);
    const std::uint32_t m = call(func_800FCAA8, 3);
    EXPECT_EQ(load_u32(ram, m + 0x30), 0x10u);
    // Nodes 2 and 3 have their own transform and are copied once each. Node 1 used the default one
    // and made no copy, which is why the count is 2 and not 3.
    const auto copies = calls_of("func_800A2460");
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1].a[0], m);
    EXPECT_EQ(copies[1].a[1], kOwnXform);
    EXPECT_EQ(calls_of("func_800F9B88").at(0).a[0], 7u);
    node(4, 0xFFFF);
    EXPECT_EQ(load_u32(ram, call(func_800FCAA8, 4) + 0x30), 0x10u) << "no transform, no test";
}

TEST_F(NodeTreeTest, ContentCodes) {
    TARVO_REPLACE(doubles, func_800FC148, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == 5 ? 0x80190000u : 0u); });
    TARVO_REPLACE(doubles, func_800FC3D8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80191000u + reg_u32(c, a0)); });
    struct Case {
        std::uint16_t content, kind;
        std::uint32_t code, record;
    };
    // Kind 39 gives code 8 when func_800FC148 finds a record (content 5) and falls back to code 1
    // with a zero record when it returns 0 (content 6). Kind 40 gives code 4 with the record from
    // func_800FC3D8, 0x80191000 + 6. Kind 41 sets neither word.
    const Case cases[] = {{5, 39, 8, 0x80190000u}, {6, 39, 1, 0}, {6, 40, 4, 0x80191006u}, {6, 41, 0, 0}};
    std::uint16_t id = 1;
    for (const Case& cs : cases) {
        node(id, 0, 0, 0, cs.content, cs.kind);
        // Each case takes a new id, because a node that has been built is returned as it stands
        // and would keep the code of the case before.
        const std::uint32_t n = call(func_800FCAA8, id++);
        EXPECT_EQ(load_u32(ram, n), cs.code) << cs.kind;
        EXPECT_EQ(load_u32(ram, n + 4), cs.record);
    }
}

// The six signed halfwords are divided by the 4.0 stored at 0x800C3D30, then the position (1, 2,
// 3) is taken off each triple. First: (-8, 8, 12) / 4 = (-2, 2, 3), giving (-3, 0, 0). Second:
// (40, 0, 4) / 4 = (10, 0, 1), giving (9, -2, -2).
TEST_F(NodeTreeTest, BoundRelativeToThePosition) {
    store_f32(ram, 0x800C3D30u, 4.0f);
    store_f32(ram, kOwnXform + 4, 1.0f);
    store_f32(ram, kOwnXform + 8, 2.0f);
    store_f32(ram, kOwnXform + 12, 3.0f);
    identity(kOwnXform);
    node(1, 9, 0, 0, 0xFFFF, 0, 60);
    res(50, 60, Raw().s16(-8).s16(8).s16(12).s16(40).s16(0).s16(4));
    const std::uint32_t n = call(func_800FCAA8, 1);
    const std::uint32_t b = load_u32(ram, n + 0x34);
    ASSERT_NE(b, 0u);
    const float want[6] = {-3.0f, 0.0f, 0.0f, 9.0f, -2.0f, -2.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f32_at(b + 4 * i), want[i]) << i;
}

// A triple is three halfwords, so number 1 starts at byte 6 and names vectors 2, 0 and 1. The
// first is copied as it is, the second is written in the order z, x, y, so (0, 1, 2) becomes (2,
// 0, 1), and the third in the order y, z, x, so (10, 11, 12) becomes (11, 12, 10).
TEST_F(LoadersTest, TripleVectorsAreReordered) {
    store_u32(ram, 0x80021F70u, 0x80160000u);
    store_u32(ram, 0x80021F84u, 0x80161000u);
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c) store_f32(ram, 0x80160000u + 12 * v + 4 * c, static_cast<float>(10 * v + c));
    ram.put_bytes(0x80161000u + 6, {0, 2, 0, 0, 0, 1});
    call(func_800F9ADC, 1, 0x80162000u, 0x80162010u, 0x80162020u);
    const float want[3][3] = {{20, 21, 22}, {2, 0, 1}, {11, 12, 10}};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(f32_at(0x80162000u + 16 * k + 4 * c), want[k][c]);
}

// Of the three halfwords at index 0, the second (1) is the triple number handed to func_800F9ADC
// and the third (2) picks the position vector at 2 * 12 = 24 bytes, where 7.0 is stored.
TEST_F(LoadersTest, TransformFromATriple) {
    store_u32(ram, 0x80021F70u, 0x80160000u);
    store_u32(ram, 0x80021F84u, 0x80161000u);
    ram.put_bytes(0x80161000u, {0xFF, 0xFF, 0, 1, 0, 2});
    store_f32(ram, 0x80160000u + 24, 7.0f);
    TARVO_REPLACE(doubles, func_800A0CF0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80163000u); });
    TARVO_REPLACE(doubles, func_800F9ADC);
    TARVO_REPLACE(doubles, func_8007CA1C);
    TARVO_REPLACE(doubles, func_8007D0B8, [](std::uint8_t* r, cpu_context* c) { EXPECT_EQ(load_f32(r, reg_u32(c, a1)), 7.0f); });
    EXPECT_EQ(call(func_800F9B88, 0), 0x80163000u);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_800A0CF0", "func_800F9ADC", "func_8007CA1C", "func_8007D0B8"}));
    const auto t = calls_of("func_800F9ADC").at(0);
    const auto r = calls_of("func_8007CA1C").at(0);
    EXPECT_EQ(t.a[0], 1u);
    EXPECT_EQ(r.a[0], 0x80163000u);
    // The vectors that func_800F9ADC writes must be the same buffers that func_8007CA1C reads, so
    // the argument addresses are compared rather than their contents.
    EXPECT_EQ(r.a[1], t.a[1]);
    EXPECT_EQ(r.a[3], t.a[3]);
    EXPECT_EQ(calls_of("func_8007D0B8").at(0).a[0], 0x80163000u);
    // With no block from func_800A0CF0 the routine has to return 0.
    TARVO_REPLACE(doubles, func_800A0CF0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    EXPECT_EQ(call(func_800F9B88, 0), 0u);
}

// The address of the new block is both returned and written to the caller's slot. Its 24 bytes
// hold the six floats of a bound.
TEST_F(LoadersTest, BoundRecordIntoItsSlot) {
    EXPECT_EQ(call(func_800F96D0, 0x80100000u), 0x80200000u);
    EXPECT_EQ(load_u32(ram, 0x80100000u), 0x80200000u);
    EXPECT_EQ(data_sizes, std::vector<std::uint32_t>{24});
}

}  // namespace
