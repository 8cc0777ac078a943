// The script commands on game-wide settings: record marks, data sets, kept values, levels and
// the view box.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// The command id takes the word at kCommand and its operands follow in 8-byte steps from kOps. The
// handlers return the address after the last operand they took, so kOps + 16 in a check means two
// operands were consumed and plain kOps means the command took none.
constexpr std::uint32_t kCommand = 0x80110000u, kOps = kCommand + 8, kOwner = 0x80120000u, kInfo = 0x80121000u,
                        kCell = 0x80122000u, kRunner = 0x80123000u;
constexpr std::uint32_t kSavedA = 0x800E282Cu, kSavedB = 0x800E282Du, kReset = 0x800E282Fu;

// SetUp links owner, info, cell and runner, and replaces the callees with recording doubles. run()
// then places a command, calls the handler and returns the operand pointer it gives back. Because
// the evaluator double answers from `words`, operand values normally come from the list given to
// run() and not from console memory.
class SettingsCmd : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::vector<std::uint32_t> words;
    int evaluated = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> assigned;  // variable, word

    void SetUp() override {
        store_u32(ram, kOwner + 0x04, kInfo);
        store_u32(ram, kInfo + 0x0C, kCell);
        store_u32(ram, kCell, kRunner);
        // The operand's address gives its place in `words`: kOps + 8 is (8 / 8) = 1, the second
        // value. An address below kOps wraps to a huge unsigned index, so ASSERT_LT stops it
        // before the vector is read. The double fills the value word and the type word 6 at +12,
        // then returns the next operand's address, which the handler needs to carry on.
        TARVO_REPLACE(doubles, func_80044120, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t tok = reg_u32(c, a1), val = reg_u32(c, a2);
            const std::size_t i = (tok - kOps) / 8;
            ASSERT_LT(i, words.size());
            store_u32(r, val, words[i]);
            store_u32(r, val + 12, 6);
            ++evaluated;
            set_ret(c, tok + 8);
        });
        // Assignment must reach the runner found through owner +0x04, +0x0C and +0x00, and must
        // pass a value whose type word is 6. Each pair is kept in call order so a test can compare
        // the whole sequence.
        TARVO_REPLACE(doubles, func_800435A4, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), 0u);
            EXPECT_EQ(reg_u32(c, a2), kRunner);
            EXPECT_EQ(load_u32(r, reg_u32(c, a3) + 12), 6u);
            assigned.emplace_back(reg_u32(c, a0), load_u32(r, reg_u32(c, a3)));
        });
        // Doubles without a body just record the call and its arguments, which keeps the handlers
        // apart from the game code they start.
        TARVO_REPLACE(doubles, func_8007A598);
        TARVO_REPLACE(doubles, func_8007A5AC);
        TARVO_REPLACE(doubles, func_80001ED0);
        TARVO_REPLACE(doubles, func_80001A80);
        TARVO_REPLACE(doubles, func_8003DC20);
        TARVO_REPLACE(doubles, func_80002398);
        TARVO_REPLACE(doubles, func_8003CEFC);
        TARVO_REPLACE(doubles, func_8003CE58);
    }
    // Operand words are not written to memory here. A command that reads its operand tokens
    // directly, as 98 does, needs the test to store them at kOps first. The evaluation count
    // restarts with every run, while recorded calls and `assigned` carry over.
    std::uint32_t run(TranslatedFunc f, std::uint32_t id, std::vector<std::uint32_t> ops) {
        words = std::move(ops);
        evaluated = 0;
        store_u32(ram, kCommand, id);
        set_reg(&ctx, a0, kOwner);
        set_reg(&ctx, a1, kOps);
        set_reg(&ctx, a2, 0x80140000u);
        EXPECT_TRUE(call_checked(f, ram, &ctx));
        return ret_u32(&ctx);
    }
};

// Commands 11 and 10 hand their operand to different callees, and 12 takes an operand without
// calling either, so the total stays at two. The last call uses another handler with id 1, which
// leaves the operand pointer where it was.
TEST_F(SettingsCmd, RecordMarks) {
    EXPECT_EQ(run(func_80051484, 11, {0x80150000u}), kOps + 8);
    EXPECT_EQ(run(func_80051484, 10, {0x80160000u}), kOps + 8);
    EXPECT_EQ(run(func_80051484, 12, {0x80170000u}), kOps + 8);
    EXPECT_EQ(doubles.calls_of("func_8007A598").at(0).a[0], 0x80150000u);
    EXPECT_EQ(doubles.calls_of("func_8007A5AC").at(0).a[0], 0x80160000u);
    EXPECT_EQ(doubles.count("func_8007A598") + doubles.count("func_8007A5AC"), 2u);
    EXPECT_EQ(run(func_800514F8, 1, {}), kOps);
}

// The operand is cut to a byte: 0x105 is stored as 5, and 5 is also what func_8003DC20 receives.
// With id 78 the stored byte stays 5 although the operand is 7.
TEST_F(SettingsCmd, DataSetLoadsInOrder) {
    EXPECT_EQ(run(func_8005187C, 77, {0x105}), kOps + 8);
    EXPECT_EQ(load_u8(ram, 0x800E2830u), 5u);
    std::vector<std::string> names;
    // Evaluator calls are dropped from the list so that the comparison covers the loading steps
    // alone.
    for (const auto& c : doubles.calls())
        if (c.name != "func_80044120") names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"func_80001ED0", "func_80001A80", "func_8003DC20", "func_80002398"}));
    EXPECT_EQ(doubles.calls_of("func_80001A80")[0].a[0], 0xFFFFFFFFu);
    EXPECT_EQ(doubles.calls_of("func_8003DC20")[0].a[0], 5u);
    run(func_8005187C, 78, {7});
    EXPECT_EQ(load_u8(ram, 0x800E2830u), 5u);
}

// Command 97 keeps two bytes and 98 assigns them to the variables its operands name. 300 does not
// fit a byte and is kept as 300 - 256 = 44.
TEST_F(SettingsCmd, KeptValuesAndTheirAssignment) {
    EXPECT_EQ(run(func_80053A7C, 97, {300, 5}), kOps + 16);
    EXPECT_EQ(load_u8(ram, kSavedA), 44u);
    EXPECT_EQ(load_u8(ram, kSavedB), 5u);
    // The upper bits of an operand token are ignored when it names a variable, so 0x1203 gives
    // variable 3. The evaluator must stay out of this: `evaluated` is checked to be 0 after the
    // command.
    store_u32(ram, kOps, 0x1203);      // variable 3
    store_u32(ram, kOps + 8, 0x0007);  // variable 7
    EXPECT_EQ(run(func_80053A7C, 98, {}), kOps + 16);
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(assigned, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 44}, {7, 5}}));
    // While reset: 97 keeps nothing, 98 assigns zeros and clears the bytes.
    store_u8(ram, kReset, 1);
    // SavedA must still hold the 44 from the first run here, since the next step would otherwise
    // not show that 98 replaces kept values with zeros.
    run(func_80053A7C, 97, {1, 2});
    EXPECT_EQ(load_u8(ram, kSavedA), 44u);
    assigned.clear();
    run(func_80053A7C, 98, {});
    EXPECT_EQ(assigned, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 0}, {7, 0}}));
    EXPECT_EQ(load_u8(ram, kSavedA), 0u);
    EXPECT_EQ(load_u8(ram, kSavedB), 0u);
    // An id the handler does not act on returns the operand pointer unchanged.
    EXPECT_EQ(run(func_80053A7C, 99, {}), kOps);
}

// Command 45 goes to func_8003CEFC and 44 to func_8003CE58. The values pass through as they are,
// even 0xFFFFFFFF, because limiting them is the callee's work. Command 46 takes its operand and
// calls neither.
TEST_F(SettingsCmd, Levels) {
    run(func_80053BE0, 45, {9});
    run(func_80053BE0, 44, {0xFFFFFFFFu});
    EXPECT_EQ(run(func_80053BE0, 46, {1}), kOps + 8);
    EXPECT_EQ(doubles.calls_of("func_8003CEFC").at(0).a[0], 9u);
    EXPECT_EQ(doubles.calls_of("func_8003CE58").at(0).a[0], 0xFFFFFFFFu);
    EXPECT_EQ(doubles.count("func_8003CEFC") + doubles.count("func_8003CE58"), 2u);
}

// The box 0, 0, 100, 100 clears both bytes and leaves the stored word at 11. Changing the last
// value to 99 sets both bytes and stores the box, so the words become 0 and 100. Command 93
// consumes a single operand.
TEST_F(SettingsCmd, ViewBox) {
    // The words start at values no box here contains, and the two bytes start at 1, so that both
    // storing and clearing can be seen.
    store_u32(ram, 0x800E8A64u, 11);
    store_u32(ram, 0x800F1870u, 22);
    store_u8(ram, 0x800C3D5Du, 1);
    store_u8(ram, 0x800C3D51u, 1);
    EXPECT_EQ(run(func_80053C54, 92, {9, 0, 0, 100, 100}), kOps + 40);
    EXPECT_EQ(load_u8(ram, 0x800C3D5Du), 0u);
    EXPECT_EQ(load_u8(ram, 0x800C3D51u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800E8A64u), 11u);
    EXPECT_EQ(run(func_80053C54, 92, {9, 0, 0, 100, 99}), kOps + 40);
    EXPECT_EQ(load_u8(ram, 0x800C3D5Du), 1u);
    EXPECT_EQ(load_u8(ram, 0x800C3D51u), 1u);
    EXPECT_EQ(load_u32(ram, 0x800E8A64u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800F1870u), 100u);
    EXPECT_EQ(run(func_80053C54, 93, {9}), kOps + 8);
}

}  // namespace
