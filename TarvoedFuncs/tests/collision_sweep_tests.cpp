// The collision query: refusal and contact finishing, the enlarged bound of the sweep, the
// pair filter and the bound overlap test, and the pair work record.
#include "scene_fixture.hpp"

namespace {
using namespace scene_test;

// The count word holds the number of contacts. The query returns it, and the sweep or whatever
// stands in for it fills it in. The work address is the base of the pair work record that the last
// test reads.
constexpr std::uint32_t kCount = 0x800C5524u, kWork = 0x800DD490u;

class CollisionTest : public SceneTest {
protected:
    const std::uint32_t node = 0x80100000u, link = 0x80100100u, cls = 0x80100200u, buffer = 0x80200000u;
    // Builds the least data with which a query is accepted: node +4 leads to the link, link +0x14
    // to a class whose +8 is non-zero, and link +0x20 through one more pointer to the container.
    // Tests break one step of this chain at a time.
    void SetUp() override {
        make_node(node, 2);
        store_u32(ram, node + 4, link);
        store_u32(ram, link + 0x14, cls);
        store_u32(ram, cls + 0x08, 1);
        store_u32(ram, link + 0x20, 0x80100300u);
        store_u32(ram, 0x80100300u, 0x80100400u);  // the container
    }
};

TEST_F(CollisionTest, ARefusedQueryLeavesTheCount) {
    // A non-zero seed shows that a refused query returns 0 without also clearing the count.
    store_u32(ram, kCount, 7);
    store_u32(ram, link + 0x14, 0);
    EXPECT_EQ(call(func_800BBE20, buffer, node, 0, 0), 0u);
    EXPECT_EQ(load_u32(ram, kCount), 7u);
    // The class goes back in place first, so the second refusal can only come from its zero +8.
    store_u32(ram, link + 0x14, cls);
    store_u32(ram, cls + 0x08, 0);
    EXPECT_EQ(call(func_800BBE20, buffer, node, 0, 0), 0u);
    EXPECT_EQ(load_u32(ram, kCount), 7u);
}

TEST_F(CollisionTest, FinishingRewritesStatesAndSurfaceParameters) {
    const std::uint32_t surface = 0x80110000u, params = 0x80110100u;
    store_u32(ram, surface + 4, params);
    store_u32(ram, params, 0xAAAA);
    store_u32(ram, params + 4, 0xBBBB);
    store_u32(ram, 0x800C55A4u, 0x1111);
    store_u32(ram, 0x800C55A8u, 0x2222);
    const std::uint32_t empty = 0x80110200u;  // a surface whose +4 is 0
    // Stands in for the sweep. It checks the arguments, with the container already reached through
    // both pointers, and that the output buffer has been published before the sweep runs. It then
    // leaves three contacts for the query to finish.
    TARVO_REPLACE(doubles, func_800BC358, [&](std::uint8_t* m, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), node);
        EXPECT_EQ(reg_u32(c, a1), 0x80100400u);
        EXPECT_EQ(reg_u32(c, a2), 0x80120000u);
        EXPECT_EQ(reg_u32(c, a3), 0x80120100u);
        EXPECT_EQ(load_u32(m, 0x800C5520u), buffer);
        const std::uint32_t states[3] = {3, 0, 2}, surfaces[3] = {surface, 0, empty};
        // Contact records are 108 bytes apart, with the state at +0x28 and the surface pointer at
        // +0x20.
        for (std::uint32_t i = 0; i < 3; ++i) {
            store_u32(m, buffer + 108 * i + 0x28, states[i]);
            store_u32(m, buffer + 108 * i + 0x20, surfaces[i]);
        }
        store_u32(m, kCount, 3);
    });
    EXPECT_EQ(call(func_800BBE20, buffer, node, 0x80120000u, 0x80120100u), 3u);
    // States are mapped rather than offset by a constant: 3 becomes 6, 0 becomes 1 and 2 becomes
    // 5.
    EXPECT_EQ(load_u32(ram, buffer + 0x28), 6u);
    EXPECT_EQ(load_u32(ram, buffer + 108 + 0x28), 1u);
    EXPECT_EQ(load_u32(ram, buffer + 216 + 0x28), 5u);
    EXPECT_EQ(load_u32(ram, buffer + 0x5C), 0xAAAAu);
    EXPECT_EQ(load_u32(ram, buffer + 0x60), 0xBBBBu);
    // Contact 1 has no surface and contact 2 has one without parameters. Both take the two default
    // words at 0x800C55A4 and 0x800C55A8.
    for (std::uint32_t i : {1u, 2u}) {
        EXPECT_EQ(load_u32(ram, buffer + 108 * i + 0x5C), 0x1111u);
        EXPECT_EQ(load_u32(ram, buffer + 108 * i + 0x60), 0x2222u);
    }
}

TEST_F(CollisionTest, TheSweepEnlargesTheBoundOverTheMoveAndRestoresIt) {
    TARVO_REPLACE(doubles, func_8002E164, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80150000u); });
    const std::uint32_t bound = 0x80104000u, start = 0x80105000u, end = 0x80105100u, container = 0x80100400u;
    put_vec(bound, 0, 0, 0);
    store_f32(ram, bound + 12, 1.0f);
    store_u32(ram, node + 0x34, bound);
    put_transform(start, 2, 1, 1, 1);
    // The move is (3, 0, -4), which is 5 long, so a sphere of radius 1 must grow to 6.
    put_transform(end, 2, 4, 1, -3);
    make_node(container, 1, 0x80100500u);
    std::vector<float> radii;
    TARVO_REPLACE(doubles, func_800BC71C, [&](std::uint8_t* m, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a2), 0x80150000u);
        // The end transform is the fifth argument, passed on the stack just above the 16 bytes
        // reserved for the four register arguments.
        EXPECT_EQ(load_u32(m, reg_u32(c, sp) + 0x10), end);
        // The radius has to be sampled inside the inner call, because the enlargement is undone
        // before the sweep returns.
        radii.push_back(load_f32(m, bound + 12));
    });
    call(func_800BC358, node, container, start, end);
    EXPECT_EQ(radii, std::vector<float>{6.0f});
    EXPECT_EQ(load_f32(ram, bound + 12), 1.0f);
    // A box: +3 on its maximum x, -4 on its minimum z.
    store_u32(ram, node + 0x30, 0x10);
    put_vec(bound, -1, -1, -1);
    put_vec(bound + 12, 1, 1, 1);
    std::vector<std::vector<float>> boxes;
    TARVO_REPLACE(doubles, func_800BC71C, [&](std::uint8_t*, cpu_context*) {
        boxes.push_back(vec(bound));
        boxes.push_back(vec(bound + 12));
    });
    call(func_800BC358, node, container, start, end);
    ASSERT_EQ(boxes.size(), 2u);
    // A box grows only on the side the move heads for: minimum z goes from -1 to -5 and maximum x
    // from 1 to 4, while the opposite faces stay put.
    EXPECT_EQ(boxes[0], (std::vector<float>{-1, -1, -5}));
    EXPECT_EQ(boxes[1], (std::vector<float>{4, 1, 1}));
    EXPECT_EQ(vec(bound), (std::vector<float>{-1, -1, -1}));
}

TEST_F(SceneTest, SpheresTwoApartOverlapAndTwoPointZeroZeroZeroOneDoNot) {
    put_transform(0x80110000u, 1);
    store_u32(ram, 0x800F182Cu, 0x80110000u);
    const std::uint32_t a = 0x80100000u, b = 0x80100100u, pa = 0x80100200u, pb = 0x80100300u;
    put_vec(a, 0, 0, 0);
    store_f32(ram, a + 12, 1.0f);
    put_vec(b, 0, 0, 0);
    store_f32(ram, b + 12, 1.0f);
    put_transform(pa, 1);
    // The radii add up to 2, so a distance of exactly 2 still counts as overlap and 2.0001 does
    // not. Sphere contact is therefore inclusive, unlike the box case below.
    for (const auto& [x, want] : {std::pair{2.0f, 1u}, std::pair{2.0001f, 0u}}) {
        put_transform(pb, 2, x, 0, 0);
        // The first stack argument must not change the answer for these transforms, so both values
        // are tried at each distance.
        for (std::uint32_t translated : {0u, 4u}) {
            stack_args({translated, 0, 0});
            EXPECT_EQ(call(func_800BC910, a, pa, b, pb), want) << x << " " << translated;
        }
    }
}

TEST_F(SceneTest, ABoxBoundIsTestedStrictly) {
    const std::uint32_t a = 0x80100000u, b = 0x80100100u, pa = 0x80100200u, pb = 0x80100300u;
    put_vec(a, 2, 0.5f, 0.5f);
    store_f32(ram, a + 12, 1.0f);
    put_vec(b, 0, 0, 0);
    put_vec(b + 12, 1, 1, 1);
    put_transform(pa, 1);
    put_transform(pb, 1);
    TARVO_REPLACE(doubles, func_80064364, [](std::uint8_t* m, cpu_context* c) {
        // The radius arrives as raw float bits in an integer register, so it is reinterpreted, not
        // converted.
        const float h = std::bit_cast<float>(reg_u32(c, a3));
        for (std::uint32_t k = 0; k < 12; k += 4) {
            store_f32(m, reg_u32(c, a0) + k, load_f32(m, reg_u32(c, a2) + k) - h);
            store_f32(m, reg_u32(c, a1) + k, load_f32(m, reg_u32(c, a2) + k) + h);
        }
    });
    // Takes each box as maximum then minimum, the reverse of the order in which the double above
    // writes its outputs. The comparisons are strict, so a single axis that merely touches gives
    // 0.
    TARVO_REPLACE(doubles, func_800645B0, [](std::uint8_t* m, cpu_context* c) {
        bool all = true;
        for (std::uint32_t k = 0; k < 12; k += 4)
            all = all && load_f32(m, reg_u32(c, a2) + k) > load_f32(m, reg_u32(c, a1) + k) &&
                  load_f32(m, reg_u32(c, a3) + k) < load_f32(m, reg_u32(c, a0) + k);
        set_ret(c, all ? 1u : 0u);
    });
    // The third stack argument is 1 here, where b holds two corners, and 0 in the sphere test. The
    // sphere at x = 2 spans 1 to 3 and meets the box only at its face x = 1.
    stack_args({0, 0, 1});
    EXPECT_EQ(call(func_800BC910, a, pa, b, pb), 0u) << "touching at x = 1 only";
    // Now the sphere spans 0.9 to 2.9 in x, which reaches inside the box.
    store_f32(ram, a, 1.9f);
    stack_args({0, 0, 1});
    EXPECT_EQ(call(func_800BC910, a, pa, b, pb), 1u);
}

TEST_F(SceneTest, PairWorkNeedsVerticesAndSlotsAndAnElementKind) {
    const std::uint32_t ca = 0x80100000u, cb = 0x80100100u;
    store_u32(ram, ca + 0x34, 3);
    store_u32(ram, cb + 0x34, 3);
    // Only B gets a non-zero +0x38 at first, so the pair must stop short of func_800BCDA4 although
    // both +0x34 counts are set.
    store_u32(ram, cb + 0x38, 1);
    TARVO_REPLACE(doubles, func_800BCDA4);
    stack_args({0x80100200u, 0x80100300u, 1, 4, 8});
    call(func_800BCE78, ca, 0x80100400u, 0x80100500u, cb);
    EXPECT_EQ(doubles.count("func_800BCDA4"), 0u) << "A has no slots";
    // The record is filled in even when the pair goes no further. The third register argument
    // lands at +8 and the second at +0x0C, the opposite of their order in the call.
    EXPECT_EQ(load_u32(ram, kWork + 0x08), 0x80100500u);
    EXPECT_EQ(load_u32(ram, kWork + 0x0C), 0x80100400u);
    EXPECT_EQ(load_u16(ram, kWork + 0x20), 1u);
    EXPECT_EQ(load_u8(ram, kWork), 4u);
    // A has no element list yet, so only the low 25 bits of the mask are set.
    EXPECT_EQ(load_u32(ram, kWork + 0x18), 0x01FFFFFFu);
    store_u32(ram, ca + 0x38, 1);
    stack_args({0x80100200u, 0x80100300u, 1, 4, 8});
    call(func_800BCE78, ca, 0x80100400u, 0x80100500u, cb);
    EXPECT_EQ(doubles.calls_of("func_800BCDA4").at(0).a[0], kWork);
    // Without an element of code 1, 7 or 8 the mask keeps only its low bits.
    store_u32(ram, ca + 0x0C, 0x80100600u);
    store_u32(ram, 0x80100600u, 5);
    EXPECT_EQ(call(func_800BCF50, ca), 0u);
    store_u32(ram, 0x80100600u, 7);
    EXPECT_EQ(call(func_800BCF50, ca), 1u);
}

}  // namespace
