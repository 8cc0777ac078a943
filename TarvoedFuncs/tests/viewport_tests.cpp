// The two viewport slots and their cameras.
#include <bit>
#include <limits>

#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// kSlots holds a pointer to the slot block, while kList is itself the head of the active-node
// list.
constexpr std::uint32_t kSlots = 0x800E1DD4u, kList = 0x800E1DD8u, kSlotBlock = 0x80100000u;

// Sets up two slots of 16 bytes: the node at +0, a word at +4, the camera at +8 and an in-use byte
// at +0xC. Slots are numbered from 1, so slot 2 starts at kSlotBlock + 16.
class ViewportTest : public ModesTest {
protected:
    std::uint32_t next = 0x80200000u;
    void SetUp() override {
        store_u32(ram, kSlots, kSlotBlock);
        store_u32(ram, kSlotBlock + 8, 0x80110000u);       // camera of slot 1
        store_u32(ram, kSlotBlock + 16 + 8, 0x80120000u);  // camera of slot 2
    }
    // A scene node with a body, view parameters and four parameter sets.
    std::uint32_t view_node(std::uint32_t slot0, std::uint8_t wants0, std::uint32_t slot_cur = 0, std::uint8_t wants_cur = 0) {
        const std::uint32_t n = next;
        // Nodes are 0x1000 apart, which leaves room for the body at +0x40, the record at +0x100
        // and the four sets at +0x300 to +0x600.
        next += 0x1000;
        store_u32(ram, n, 2);
        store_u32(ram, n + 4, n + 0x40);
        store_u32(ram, n + 0x40 + 0x10, n + 0x100);
        const std::uint32_t r = n + 0x100;
        for (std::uint32_t k = 0; k < 4; ++k) store_u32(ram, r + 4 * k, n + 0x300 + 0x100 * k);
        store_u32(ram, n + 0x300 + 0x74, slot0);
        store_u8(ram, n + 0x300 + 0x79, wants0);
        store_u32(ram, n + 0x400 + 0x74, slot_cur);  // set 1, current while bit 0 of +0x74 is clear
        store_u8(ram, n + 0x400 + 0x79, wants_cur);
        return n;
    }
    // Links the nodes in the given order through cells of node and next pointer. An empty vector
    // leaves the head at 0.
    void list(const std::vector<std::uint32_t>& nodes) {
        std::uint32_t cell = 0x80180000u, prev = 0;
        store_u32(ram, kList, 0);
        for (std::uint32_t n : nodes) {
            store_u32(ram, cell, n);
            store_u32(ram, cell + 4, 0);
            store_u32(ram, prev ? prev + 4 : kList, cell);
            prev = cell;
            cell += 8;
        }
    }
};

TEST_F(ViewportTest, SlotAddresses) {
    // Numbers 1 and 2 are the valid ones; 0 and anything above 2 in this table give a null
    // address.
    const std::uint32_t want[] = {0, kSlotBlock, kSlotBlock + 16, 0, 0};
    for (std::uint32_t n = 0; n < 5; ++n) EXPECT_EQ(call(func_8002C880, n), want[n]) << n;
    call(func_8002C8D4, 2, 0x80300000u);
    EXPECT_EQ(call(func_8002C8B4, 2), 0x80300000u);
    // Giving a slot a node also marks it as in use.
    EXPECT_EQ(load_u8(ram, kSlotBlock + 16 + 0xC), 1u);
}

TEST_F(ViewportTest, ReassignmentTakesTheLastNodeAskingForASlot) {
    // Both a and b ask for slot 1, and b wins as the later one. The other two lack half of a
    // request: c names slot 2 without the wish byte, and d has the wish but names slot 0.
    const std::uint32_t a = view_node(1, 1), b = view_node(1, 1), c = view_node(2, 0), d = view_node(0, 1);
    store_u8(ram, kSlotBlock + 16 + 0xC, 1);
    store_u32(ram, kSlotBlock + 4, 9);
    list({a, b, c, d});
    call(func_8002C904);
    EXPECT_EQ(load_u32(ram, kSlotBlock), b);
    EXPECT_EQ(load_u8(ram, kSlotBlock + 0xC), 1u);
    EXPECT_EQ(load_u32(ram, kSlotBlock + 4), 0u);
    // Slot 2 was in use before the call, so this shows that slots without a taker are switched
    // off.
    EXPECT_EQ(load_u8(ram, kSlotBlock + 16 + 0xC), 0u);
    list({});
    call(func_8002C904);
    EXPECT_EQ(load_u8(ram, kSlotBlock + 0xC), 0u);
}

TEST_F(ViewportTest, PerUpdateWalksWantingNodesThenRebuildsSlotTwoFirst) {
    // These values are in set 1, the current one. Either a slot number or the wish byte is enough
    // for a visit: a has the first and is passed 1, b has the second and is passed 0, and c has
    // neither.
    const std::uint32_t a = view_node(0, 0, 2, 0), b = view_node(0, 0, 0, 1), c = view_node(0, 0, 0, 0);
    list({a, b, c});
    TARVO_REPLACE(doubles, func_80028A90);
    TARVO_REPLACE(doubles, func_8002CA30);
    store_u8(ram, kSlotBlock + 0xC, 1);
    store_u8(ram, kSlotBlock + 16 + 0xC, 1);
    call(func_8002CBBC);
    const auto& calls = doubles.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].a[0], a);
    EXPECT_EQ(calls[0].a[1], 1u);
    EXPECT_EQ(calls[1].a[0], b);
    EXPECT_EQ(calls[1].a[1], 0u);
    EXPECT_EQ(calls[2].name, "func_8002CA30");
    EXPECT_EQ(calls[2].a[0], 2u);
    EXPECT_EQ(calls[3].a[0], 1u);
}

// Replaces the geometry and camera calls with doubles that check their inputs, so that a rebuild
// of slot 1 can be followed through to the camera parameter.
class CameraRebuildTest : public ViewportTest {
protected:
    std::uint32_t node = 0;
    float current = 1.0f;
    std::vector<std::uint32_t> set_values;
    void SetUp() override {
        ViewportTest::SetUp();
        node = view_node(0, 0);
        store_u32(ram, node + 0x24, 0x80140000u);
        // 88 bytes of distinct words; the last, at +84, is checked in a double below to show that
        // the block arrives up to its end.
        for (std::uint32_t i = 0; i < 88; i += 4) store_u32(ram, 0x80140000u + i, 0x100 + i);
        store_u32(ram, kSlotBlock, node);
        TARVO_REPLACE(doubles, func_8007C9B4, [](std::uint8_t* r, cpu_context* c) {
            store_f32(r, reg_u32(c, a2), 2.0f);
            store_f32(r, reg_u32(c, a2) + 4, -3.0f);
            store_f32(r, reg_u32(c, a2) + 8, 0.0f);
        });
        TARVO_REPLACE(doubles, func_8007C6D4, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t b = reg_u32(c, a3);
            EXPECT_EQ(load_f32(r, b), -2.0f);
            EXPECT_EQ(load_f32(r, b + 4), 3.0f);
            // The vector (2, -3, 0) arrives negated. The zero must become -0.0, which a sign
            // change gives and a subtraction from 0 would not.
            EXPECT_EQ(load_u32(r, b + 8), 0x80000000u);
            EXPECT_EQ(load_u32(r, reg_u32(c, a0) + 84), 0x100u + 84);
        });
        stub_all(doubles, {MODES_S(func_8007AC90), MODES_S(func_800945E0), MODES_S(func_80094660), MODES_S(func_80093B8C)});
        // Plays the getter: it hands out the current parameter and a second value, 0.75, which the
        // setter below must receive unchanged as 0x3F400000.
        TARVO_REPLACE(doubles, func_8009464C, [this](std::uint8_t* r, cpu_context* c) {
            store_f32(r, reg_u32(c, a1), current);
            store_f32(r, reg_u32(c, a2), 0.75f);
        });
        TARVO_REPLACE(doubles, func_8009462C, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 0x80110000u);
            EXPECT_EQ(reg_u32(c, a2), 0x3F400000u);
            set_values.push_back(reg_u32(c, a1));
        });
    }
    // Writes the parameter in set 3 and set 1, which view_node places at +0x600 and +0x400.
    void wanted(float set3, float set1) {
        store_f32(ram, node + 0x600 + 0x5C, set3);
        store_f32(ram, node + 0x400 + 0x5C, set1);
    }
};

TEST_F(CameraRebuildTest, ParameterChoice) {
    // Set 3 wins unless it is zero of either sign, and then set 1 is used. The camera is updated
    // when the choice differs from its current value, so 1.0 against 1.0 sets nothing, while NaN
    // differs from everything and is passed on.
    const struct {
        float set3, set1, current;
        bool set;
        std::uint32_t value;
    } cases[] = {
        {2.0f, 5.0f, 1.0f, true, std::bit_cast<std::uint32_t>(2.0f)},
        {-0.0f, 5.0f, 1.0f, true, std::bit_cast<std::uint32_t>(5.0f)},
        {0.0f, 1.0f, 1.0f, false, 0},
        {1.0f, 5.0f, 1.0f, false, 0},
        {std::numeric_limits<float>::quiet_NaN(), 5.0f, 1.0f, true, 0x7FC00000u},
    };
    for (const auto& c : cases) {
        set_values.clear();
        // The call counts add up over the cases, so each case compares with the count before it.
        const std::size_t fov_before = doubles.count("func_80093B8C");
        wanted(c.set3, c.set1);
        current = c.current;
        call(func_8002CA30, 1);
        EXPECT_EQ(set_values.size(), c.set ? 1u : 0u) << c.set3;
        if (c.set) { EXPECT_EQ(set_values[0], c.value); }
        EXPECT_EQ(doubles.count("func_80093B8C") - fov_before, c.set ? 1u : 0u);
    }
    const auto last = calls_of("func_80094660").back();
    EXPECT_EQ(last.a[2], 0x80110000u);
}

TEST_F(ModesTest, SlotCreationAndTuning) {
    TARVO_REPLACE(doubles, func_8002E598, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80100000u); });
    // Each new camera is placed 0x1000 above the word that receives its pointer. The pointer of
    // slot 2 is at 0x80100018, so its camera must be 0x80101018 in the call checked below.
    TARVO_REPLACE(doubles, func_80093900, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a0), reg_u32(c, a0) + 0x1000); });
    stub_all(doubles, {MODES_S(func_8009462C)});
    // An empty list, so that any walk over the active nodes ends at once.
    store_u32(ram, kList, 0);
    call(func_8002C990);
    EXPECT_EQ(load_u32(ram, kSlots), 0x80100000u);
    const auto cams = calls_of("func_80093900");
    ASSERT_EQ(cams.size(), 2u);
    EXPECT_EQ(cams[0].a[0], 0x80100008u);
    EXPECT_EQ(cams[1].a[0], 0x80100018u);
    EXPECT_EQ(cams[1].a[1], 103u);
    const auto proj = calls_of("func_8009462C");
    EXPECT_EQ(proj[1].a[0], 0x80101018u);
    EXPECT_EQ(proj[1].a[1], 0x3FC00000u);
    EXPECT_EQ(proj[1].a[2], 0x3F400000u);
    // The float nearest pi / 4, compared as bits; the word at 0x800EB8C8 is the one nearest pi /
    // 8.
    EXPECT_EQ(load_u32(ram, 0x800EB868u), 0x3F490FDBu);
    EXPECT_EQ(load_f32(ram, 0x800EB858u), 0.35f);
    EXPECT_EQ(load_u16(ram, 0x800EB89Eu), 20u);
    EXPECT_EQ(load_u32(ram, 0x800EB8C8u), 0x3EC90FDBu);
    EXPECT_EQ(load_f32(ram, 0x800EB8D0u), 1.0f);
}

}  // namespace
