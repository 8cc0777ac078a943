// Slot record commands: vectors and the combined state mask of the body-state slots.
#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

// Runs the slot commands against a hand-built body state in emulated RAM. The test doubles lead
// from the target to the state, and from a slot's handle to its record and state halfword, so the
// commands under test need no real game objects.
class SlotTest : public ScriptTest {
protected:
    const std::uint32_t state = 0x80170000u, records = 0x80171000u;
    // Returned by the func_80045B0C double. Because the lambda reads the member at call time, a
    // test can set it to 0 after SetUp to get a target without a body state.
    std::uint32_t state_result = state;
    void SetUp() override {
        ScriptTest::SetUp();
        TARVO_REPLACE(doubles, func_80045B0C, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), target);
            set_ret(c, state_result);
        });
        // A handle counts as usable unless it is zero or the fill pattern 0xCDCDCDCD.
        TARVO_REPLACE(doubles, func_80094C10, [](std::uint8_t*, cpu_context* c) {
            const std::uint32_t h = reg_u32(c, a0);
            set_ret(c, h != 0 && h != 0xCDCDCDCDu ? 1 : 0);
        });
        TARVO_REPLACE(doubles, func_80094C5C, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0) + 0x0C)); });
        TARVO_REPLACE(doubles, func_80094E0C, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u16(r, reg_u32(c, a0) + 2)); });
        // Slot i: first vector (i, 10 i, 100 i), second (-i, ...), state 1 << i through its handle.
        for (std::uint32_t i = 0; i < 6; ++i) {
            // Slots are 40 bytes each and follow an 8-byte header. Slot 3, for example, lies at
            // state + 128, with its handle at records + 0xC0 and its record 0x20 bytes after that.
            const std::uint32_t slot = state + 8 + 40 * i, handle = records + 0x40 * i, rec = handle + 0x20;
            for (std::uint32_t k = 0; k < 3; ++k) {
                store_f32(ram, slot + 4 + 4 * k, static_cast<float>(i) * (k == 0 ? 1.0f : k == 1 ? 10.0f : 100.0f));
                // Slot 2 holds (2, 20, 200) at +4 and (-2, -3, -4) at +0x10, so reading the wrong
                // vector or the wrong slot gives different numbers.
                store_f32(ram, slot + 0x10 + 4 * k, -static_cast<float>(i) - static_cast<float>(k));
            }
            store_u32(ram, slot + 0x20, handle);
            store_u32(ram, handle + 0x0C, rec);
            store_u16(ram, rec + 2, static_cast<std::uint16_t>(1u << i));
        }
        // Bit patterns of 1.0, 2.0 and 3.0, the vector that command 67 falls back to.
        ram.put_words(0x800C6B24u, {0x3F800000u, 0x40000000u, 0x40400000u});
    }
};

// Slots 0 to 5 give their own vector, while 6 and -1 give zeros. The operand is consumed and tag
// 21 is set in both situations.
TEST_F(SlotTest, FirstVectorOfASlot) {
    const struct {
        std::int32_t n;
        float x, y, z;
    } cases[] = {{0, 0, 0, 0}, {2, 2, 20, 200}, {5, 5, 50, 500}, {6, 0, 0, 0}, {-1, 0, 0, 0}};
    for (const auto& c : cases) {
        command(66, {int_op(c.n)});
        EXPECT_EQ(run(func_8004C3F0), kOps + 8);
        EXPECT_EQ(load_f32(ram, kValue), c.x) << c.n;
        EXPECT_EQ(load_f32(ram, kValue + 4), c.y) << c.n;
        EXPECT_EQ(load_f32(ram, kValue + 8), c.z) << c.n;
        EXPECT_EQ(tag(), 21u);
    }
    // This function does not handle 65: it leaves the operand unread, so the position stays at
    // kOps, and reports error 39.
    command(65, {int_op(1)});
    EXPECT_EQ(run(func_8004C3F0), kOps);
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{39});
}

// An index outside 0 to 5 yields (1, 2, 3) here, where command 66 yields zeros.
TEST_F(SlotTest, SecondVectorOrTheDefault) {
    const struct {
        std::int32_t n;
        float x, y, z;
    } cases[] = {{1, -1, -2, -3}, {5, -5, -6, -7}, {6, 1, 2, 3}, {-1, 1, 2, 3}};
    for (const auto& c : cases) {
        command(67, {int_op(c.n)});
        EXPECT_EQ(run(func_8004CC60), kOps + 8);
        EXPECT_EQ(load_f32(ram, kValue), c.x) << c.n;
        EXPECT_EQ(load_f32(ram, kValue + 4), c.y) << c.n;
        EXPECT_EQ(load_f32(ram, kValue + 8), c.z) << c.n;
        EXPECT_EQ(tag(), 21u);
    }
}

// The flag word at state + 4 selects slots, and the states of the selected slots are ORed. Zero
// selects slot 0. Flags 0x10055 select slots 1 to 5, giving 2 + 4 + 8 + 16 + 32 = 0x3E. The
// nonzero flag 0x2 selects none, so the mask is 0 and not slot 0's bit.
TEST_F(SlotTest, StateMaskOfTheSelectedSlots) {
    const struct {
        std::uint32_t flags, want;
    } cases[] = {{0, 1u << 0}, {0x10011, (1u << 3) | (1u << 1) | (1u << 5)}, {0x4, 1u << 2}, {0x40, 1u << 4},
                 {0x2, 0}, {0x10055, 0x3E}};
    for (const auto& c : cases) {
        store_u32(ram, state + 4, c.flags);
        command(68, {});
        EXPECT_EQ(run(func_8004CC60), kOps);
        EXPECT_EQ(load_u32(ram, kValue), c.want) << std::hex << c.flags;
        EXPECT_EQ(tag(), 26u);
        EXPECT_EQ(reg_u32(&ctx, v1), 26u);
    }
    command(69, {});
    EXPECT_EQ(run(func_8004CC60), kOps);
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{39});
}

// Calls the single-slot helper directly. Slot 3 answers 1 << 3 = 8 when the whole chain is usable;
// a null slot, an unusable handle, or a record of 0 or 0xFFFFFFFF answers 0.
TEST_F(SlotTest, SlotStateChecksHandleAndRecord) {
    const std::uint32_t slot = state + 8 + 40 * 3, handle = load_u32(ram, slot + 0x20);
    const struct {
        std::uint32_t slot, handle, rec;
        std::uint32_t want;
    } cases[] = {{slot, handle, handle + 0x20, 8}, {0, handle, handle + 0x20, 0}, {slot, 0xCDCDCDCDu, 0, 0},
                 {slot, 0, 0, 0}, {slot, handle, 0, 0}, {slot, handle, 0xFFFFFFFFu, 0}};
    for (const auto& c : cases) {
        // The guards keep the setup itself from writing through a null slot or an unusable handle.
        if (c.slot != 0) store_u32(ram, c.slot + 0x20, c.handle);
        if (c.handle != 0 && c.handle != 0xCDCDCDCDu) store_u32(ram, c.handle + 0x0C, c.rec);
        set_reg(&ctx, a0, c.slot);
        EXPECT_TRUE(call_checked(func_8004CBF4, ram, &ctx));
        EXPECT_EQ(ret_u32(&ctx), c.want);
    }
}

TEST_F(SlotTest, TargetWithoutABodyState) {
    // With no body state, the mask is 0, the second vector is the default and the first is zero,
    // even though slot 1 is a valid index.
    state_result = 0;
    command(68, {});
    run(func_8004CC60);
    EXPECT_EQ(load_u32(ram, kValue), 0u);
    command(67, {int_op(1)});
    run(func_8004CC60);
    EXPECT_EQ(load_f32(ram, kValue), 1.0f) << "the default vector";
    command(66, {int_op(1)});
    run(func_8004C3F0);
    // Slot 1 would have given 10 here, so zero shows that the slot memory was not used.
    EXPECT_EQ(load_f32(ram, kValue + 4), 0.0f);
}

}  // namespace
