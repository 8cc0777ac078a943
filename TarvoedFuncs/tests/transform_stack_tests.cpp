// The transform-pointer stack and the scene stack: resets, pushes, pops and their bounds.
#include "scene_fixture.hpp"

namespace {
using namespace scene_test;

// The pointer stack has 4-byte slots and a separate depth, and its current top is mirrored in two
// globals that must stay equal.
constexpr std::uint32_t kPtrStack = 0x800E61C0u, kPtrDepth = 0x800C4620u, kTop = 0x800F0780u, kTopCopy = 0x800E1AC4u;
// Scene entries are whole 88-byte transforms. At depth d the top is kScene + 88 x d, so the first
// push fills entry 1, and entry 0 is what the top points at when the stack is empty.
constexpr std::uint32_t kScene = 0x800EBB38u, kSceneDepth = 0x800E3060u, kSceneTop = 0x800E1B34u;
constexpr std::uint32_t kActive = 0x800F182Cu, kActiveRecord = 0x80110000u;

class TransformStackTest : public SceneTest {
protected:
    void SetUp() override {
        stub_heap();
        stub_stops();
        put_transform(kActiveRecord, 4, 1.0f, 2.0f, 3.0f);
        store_u32(ram, kActive, kActiveRecord);
    }
    void expect_top(std::uint32_t t) {
        EXPECT_EQ(load_u32(ram, kTop), t);
        EXPECT_EQ(load_u32(ram, kTopCopy), t);
    }
};

// Changes the source after copying: the block must still read 1.0. The 88 bytes requested are 22
// words: the kind, three position values and two matrices of nine. Offset 0x34 + 32 is the last
// element of the second matrix.
TEST_F(TransformStackTest, HeapCopyIsASnapshotOfTheActiveTransform) {
    const std::uint32_t block = call(func_800A0CF0);
    ASSERT_NE(block, 0u);
    store_f32(ram, kActiveRecord + 4, 99.0f);
    EXPECT_EQ(load_u32(ram, block), 4u);
    EXPECT_EQ(load_f32(ram, block + 4), 1.0f);
    EXPECT_EQ(load_f32(ram, block + 0x34 + 32), 1.0f);
    EXPECT_EQ(doubles.calls_of("func_80080184").at(0).a[0], 88u);
}

TEST_F(TransformStackTest, PointerStackHoldsTwentyAndStopsOnTheNext) {
    EXPECT_EQ(call(func_800A0D24), 1u);
    const std::uint32_t base = load_u32(ram, kPtrStack);
    EXPECT_EQ(load_u32(ram, kPtrDepth), 1u);
    // Put a wrong value in the top first, so that the next call is seen to set it.
    store_u32(ram, kTop, 0x1234);
    EXPECT_EQ(call(func_800A0D54), 1u);
    expect_top(base);
    // The base already takes one slot, so nineteen pushes bring the depth to twenty.
    for (std::uint32_t i = 1; i < 20; ++i) {
        EXPECT_EQ(call(func_800A0EC0, 0x80120000u + 88 * i), 1u);
        ASSERT_FALSE(stopped) << i;
        expect_top(0x80120000u + 88 * i);
    }
    EXPECT_EQ(load_u32(ram, kPtrDepth), 20u);
    call(func_800A0EC0, 0x80130000u);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(report_lines, std::vector<std::uint32_t>{127});
    EXPECT_EQ(load_u32(ram, kPtrDepth), 20u) << "nothing changed before the stop";
    // Pushing the base again has the same limit but reports its own number, 80 instead of 127.
    call(func_800A0DB8);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(report_lines.back(), 80u);
}

TEST_F(TransformStackTest, PushBaseAndPopKeepTheTopInStep) {
    call(func_800A0D24);
    call(func_800A0D54);
    const std::uint32_t base = load_u32(ram, kPtrStack);
    call(func_800A0EC0, 0x80120000u);
    call(func_800A0DB8);
    expect_top(base);
    // Slot 2 holds a second copy of the base pointer: the stack is now base, 0x80120000, base. The
    // two pops below uncover 0x80120000 and then the base.
    EXPECT_EQ(load_u32(ram, kPtrStack + 8), base);
    call(func_800A0E48);
    expect_top(0x80120000u);
    call(func_800A0E48);
    expect_top(base);
    EXPECT_EQ(load_u32(ram, kPtrDepth), 1u);
    // Force the depth to 0 to reach the underflow stop.
    store_u32(ram, kPtrDepth, 0);
    call(func_800A0E48);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(report_lines, std::vector<std::uint32_t>{96});
}

TEST_F(TransformStackTest, SceneStackComposesEachPushOnTheTop) {
    std::vector<std::uint32_t> composed;
    // Checks the operands only and writes no transform: a0 is the new entry, a1 the current top 88
    // bytes below it, and a2 the pushed transform.
    TARVO_REPLACE(doubles, func_8007B4E4, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1) + 88, reg_u32(c, a0)) << "the new entry follows the current top";
        EXPECT_EQ(reg_u32(c, a2), 0x80140000u);
        composed.push_back(reg_u32(c, a0));
    });
    call(func_800A0FF8, 0x80140000u);
    EXPECT_TRUE(stopped) << "nothing to compose with at depth 0";
    EXPECT_EQ(report_lines, std::vector<std::uint32_t>{195});
    // The view's camera transform: view +0x68 -> node -> record, transform at +0x0C.
    const std::uint32_t view = 0x80100000u, node = 0x80100100u, rec = 0x80100200u;
    store_u32(ram, view + 0x68, node);
    store_u32(ram, node, rec);
    put_transform(rec + 0x0C, 2, 5.0f, 6.0f, 7.0f);
    // The view's transform is copied in as the root without composing, which is why it works at
    // depth 0 where a push stops.
    EXPECT_EQ(call(func_800A0F58, view), 1u);
    EXPECT_EQ(load_u32(ram, kSceneDepth), 1u);
    EXPECT_EQ(load_u32(ram, kSceneTop), kScene + 88);
    EXPECT_EQ(load_f32(ram, kScene + 88 + 8), 6.0f);
    for (std::uint32_t d = 1; d < 20; ++d) {
        EXPECT_EQ(call(func_800A0FF8, 0x80140000u), 1u);
        EXPECT_EQ(load_u32(ram, kSceneTop), kScene + 88 * (d + 1));
    }
    EXPECT_EQ(load_u32(ram, kSceneDepth), 20u);
    EXPECT_EQ(composed.size(), 19u);
    call(func_800A0FF8, 0x80140000u);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(call(func_800A01B0), kScene + 88 * 20);
}

TEST_F(TransformStackTest, ScenePopToEmptyWarnsAndPointsAtEntryZero) {
    TARVO_REPLACE(doubles, func_800047A0);
    // Setting the depth alone is enough, because a pop works out the new top from the depth. Going
    // from 2 to 1 is silent, going from 1 to 0 warns once, and a pop at 0 stops.
    store_u32(ram, kSceneDepth, 2);
    EXPECT_EQ(call(func_800A10C4), 1u);
    EXPECT_EQ(load_u32(ram, kSceneTop), kScene + 88);
    EXPECT_EQ(doubles.count("func_800047A0"), 0u);
    EXPECT_EQ(call(func_800A10C4), 1u);
    EXPECT_EQ(load_u32(ram, kSceneDepth), 0u);
    EXPECT_EQ(load_u32(ram, kSceneTop), kScene);
    ASSERT_EQ(doubles.count("func_800047A0"), 1u);
    EXPECT_EQ(doubles.calls_of("func_800047A0")[0].a[2], 217u);
    call(func_800A10C4);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(report_lines, std::vector<std::uint32_t>{213});
}

}  // namespace
