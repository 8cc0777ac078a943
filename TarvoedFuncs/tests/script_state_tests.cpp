// Script commands on game state and name slots.
#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

// The name slots are 10 bytes apart. The word 32 bytes after their start holds the current slot's
// number, counted from 1, with 0 when there is none.
constexpr std::uint32_t kSlots = 0x800E6180u, kCurrent = 0x800E61A0u;

// Checks commands that compare, load and clear name slots, and commands that act on game state.
// Game routines are replaced by doubles, so a test sees the arguments they get and the words the
// commands leave in RAM.
class StateTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // Yields the text address of a kind 9 value and 0 for other kinds, which is how a command
        // learns that its operand is not a text.
        TARVO_REPLACE(doubles, func_80045770, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t v = reg_u32(c, a0);
            set_ret(c, load_u32(r, v + 12) == 9 ? load_u32(r, v) : 0u);
        });
        // The first three characters are the code that gets compared. Slots 2 and 3 share XYZ, so
        // a search can find one of them while passing over the other.
        ram.put_string(kSlots, "ABCdata");
        ram.put_string(kSlots + 10, "XYZmore");
        ram.put_string(kSlots + 20, "XYZ");
    }
    // Runs the search for a text, a slot n to skip and a slot count c. It returns the matching
    // slot's number from 1, or 0 if there is none; the three 8-byte operands move the position by
    // 24.
    std::uint32_t same_code(const std::string& text, std::int32_t n, std::int32_t c) {
        operands.clear();
        ram.put_string(0x80170000u, text);
        command(1, {Operand{0x80170000u, 0, 0, 9}, int_op(n), int_op(c)});
        EXPECT_EQ(run(func_8004F4CC), kOps + 24);
        EXPECT_EQ(tag(), 6u);
        return load_u32(ram, kValue);
    }
    CallList calls_of(const std::string& name) const {
        CallList v;
        for (const auto& c : doubles.calls())
            if (c.name == name) v.push_back(c);
        return v;
    }
};

TEST_F(StateTest, SlotWithTheSameCode) {
    // Both headers, "/AB:" and "/C:", are skipped before the code XYZ is compared. With n = 0 no
    // slot is passed over, so the lower match, slot 2, wins.
    EXPECT_EQ(same_code("/AB:/C:XYZ", 0, 3), 2u);
    EXPECT_EQ(same_code("XYZ", 2, 3), 3u) << "slot n itself is passed over";
    EXPECT_EQ(same_code("XYZ", 0, 1), 0u) << "only the first c slots";
    EXPECT_EQ(same_code("ABC", 0, 0), 0u);
    EXPECT_EQ(same_code("ABCzzz", 0, 3), 1u) << "only the code counts";
    EXPECT_EQ(same_code("QRS", 0, 3), 0u);
    EXPECT_EQ(same_code("/AB", 0, 3), 0u) << "a header without its end";
    operands.clear();
    command(1, {int_op(5), int_op(0), int_op(3)});
    run(func_8004F4CC);
    EXPECT_EQ(load_u32(ram, kValue), 0u) << "not a text";
}

TEST_F(StateTest, SlotCommands) {
    // Several doubles answer with bits above the low byte, so a command that kept the whole word
    // would fail.
    TARVO_REPLACE(doubles, func_8003D6A0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x101); });
    TARVO_REPLACE(doubles, func_8003CFF4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    TARVO_REPLACE(doubles, func_8007DE20);
    TARVO_REPLACE(doubles, func_8003CFEC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    // Captured by reference, so changing it later changes what func_8003CFB0 answers.
    std::uint32_t loaded = 1;
    TARVO_REPLACE(doubles, func_8003CFB0, [&](std::uint8_t*, cpu_context* c) { set_ret(c, loaded); });
    TARVO_REPLACE(doubles, func_8003D45C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x2FF); });
    TARVO_REPLACE(doubles, func_8003D7E8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 7); });

    command(38, {int_op(2)});
    EXPECT_EQ(run(func_8004F640), kOps + 8);
    EXPECT_EQ(load_u32(ram, kValue), 1u) << "the low byte";
    EXPECT_EQ(load_u32(ram, kCurrent), 2u);
    ASSERT_EQ(calls_of("func_8007DE20").size(), 1u);
    EXPECT_EQ(calls_of("func_8007DE20")[0].a[0], 4u);

    // The answer 0x2FF is cut to 0xFF, and the slot becomes current because func_8003CFB0 reports
    // success.
    command(37, {int_op(3)});
    run(func_8004F640);
    EXPECT_EQ(load_u32(ram, kValue), 0xFFu);
    EXPECT_EQ(load_u32(ram, kCurrent), 3u);
    loaded = 0;
    command(37, {int_op(1)});
    run(func_8004F640);
    EXPECT_EQ(load_u32(ram, kValue), 0u);
    EXPECT_EQ(load_u32(ram, kCurrent), 3u) << "not loaded: the current slot stays";

    // Slot 3 is current at this point, so clearing it must also reset the current number to 0.
    command(39, {int_op(3)});
    run(func_8004F640);
    EXPECT_EQ(load_u32(ram, kValue), 7u);
    EXPECT_EQ(load_u32(ram, kCurrent), 0u) << "the current slot was cleared";
    EXPECT_EQ(ram.get_string(kSlots + 20), "");
    // Slot 1 is made current before slot 2 is cleared, which shows that clearing another slot
    // leaves the current number alone.
    store_u32(ram, kCurrent, 1);
    command(39, {int_op(2)});
    run(func_8004F640);
    EXPECT_EQ(load_u32(ram, kCurrent), 1u);
    EXPECT_EQ(ram.get_string(kSlots + 10), "");
    EXPECT_EQ(load_u8(ram, kSlots + 19), 0);

    // Command 40 reads no operand but still stores an integer 0.
    command(40, {int_op(2)});
    EXPECT_EQ(run(func_8004F640), kOps);
    EXPECT_EQ(load_u32(ram, kValue), 0u);
    EXPECT_EQ(tag(), 6u);
}

TEST_F(StateTest, GameActions) {
    TARVO_REPLACE(doubles, func_8002B65C);
    TARVO_REPLACE(doubles, func_8002B918);
    TARVO_REPLACE(doubles, func_8004015C);
    TARVO_REPLACE(doubles, func_80040C34);
    TARVO_REPLACE(doubles, func_80040C68);
    // Runs one action with a fresh operand table and returns the script position it ends at.
    auto act = [&](std::uint32_t id, std::initializer_list<Operand> ops) {
        operands.clear();
        command(id, ops);
        return run(func_80050FA0);
    };
    act(25, {Operand{0x80150000u, 0, 0, 11}});
    act(26, {Operand{0x80150000u, 0, 0, 11}});
    EXPECT_EQ(calls_of("func_8002B65C").at(0).a[0], 0x80150000u);
    EXPECT_EQ(calls_of("func_8002B918").at(0).a[0], 0x80150000u);
    // Both commands call the same routine with the text address and differ in the second argument:
    // 1 for command 27, 0 for command 28.
    act(27, {Operand{0x80160000u, 0, 0, 9}});
    act(28, {Operand{0x80160000u, 0, 0, 9}});
    const auto texts = calls_of("func_8004015C");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].a[0], 0x80160000u);
    EXPECT_EQ(texts[0].a[1], 1u);
    EXPECT_EQ(texts[1].a[1], 0u);
    // 0x104 is stored as its low byte 4, and the separate byte at 0x800E6228 becomes 1.
    act(29, {int_op(0x104)});
    EXPECT_EQ(load_u8(ram, 0x800E6228u), 1);
    EXPECT_EQ(load_u8(ram, 0x800E1B2Cu), 4);
    act(90, {int_op(2)});
    EXPECT_EQ(load_u8(ram, 0x800E2832u), 2);
    EXPECT_EQ(doubles.count("func_80040C34"), 1u);
    // 0x100 is nonzero as a word but its low byte is 0, so this takes the zero path.
    act(90, {int_op(0x100)});
    EXPECT_EQ(load_u8(ram, 0x800E2832u), 0);
    EXPECT_EQ(doubles.count("func_80040C68"), 1u) << "a zero low byte restores the clock";
    const std::uint32_t w = 0x80150000u, node = 0x80151000u;
    store_u32(ram, w + 4, node);
    // The byte is reached through the object: the word at w + 4 gives the node, and 5.9 is
    // truncated to 5 at node + 0x74.
    EXPECT_EQ(act(156, {Operand{w, 0, 0, 11}, float_op(5.9f)}), kOps + 16);
    EXPECT_EQ(load_u8(ram, node + 0x74), 5);
    // The second operand is still read, so the position advances by 16 as it does for a valid
    // object.
    EXPECT_EQ(act(156, {Operand{0, 0, 0, 11}, int_op(1)}), kOps + 16) << "a null object writes nothing";
    EXPECT_EQ(act(91, {int_op(1), int_op(2)}), kOps + 8) << "other numbers evaluate the first operand only";
}

}  // namespace
