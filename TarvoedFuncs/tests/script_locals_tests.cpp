// The local variables of the running script instance: the accessors, the binding of a
// command's operands by its signature, the hold state of the locals block, and the wait
// commands built on them.
#include <cmath>

#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

constexpr std::uint32_t kInfo = 0x80121000u, kCell = 0x80121100u, kRunner = 0x80121200u, kInstA = 0x80121300u,
                        kInstB = 0x80121400u, kBlockA = 0x80122000u, kBlockB = 0x80123000u;
constexpr std::uint32_t kSignatures = 0x800BFA58u, kLetters = 0x800C7030u, kCharClass = 0x8001B970u;
constexpr std::uint32_t kArmed = 0x800E6228u, kPending = 0x800E1B2Cu, kClock = 0x800E1BC4u, kModel = 0x80124000u;

class LocalsTest : public ScriptTest {
protected:
    // Builds the path from owner to variables: owner + 4 to info, info + 0x0C to a cell, the cell
    // to the runner, the runner's +4 or +8 to an instance, and the instance's +0x10 to its block.
    // Two instances with separate blocks show which one an accessor reached.
    void SetUp() override {
        ScriptTest::SetUp();
        store_u32(ram, kOwner + 4, kInfo);
        store_u32(ram, kInfo + 0x00, kModel);
        store_u32(ram, kInfo + 0x0C, kCell);
        store_u32(ram, kCell, kRunner);
        store_u32(ram, kRunner + 4, kInstA);
        store_u32(ram, kRunner + 8, kInstB);
        store_u32(ram, kInstA + 0x10, kBlockA);
        store_u32(ram, kInstB + 0x10, kBlockB);
        running(true);
    }
    // The byte at runner + 0x10 selects the running instance: nonzero for A, zero for B.
    void running(bool first) { store_u8(ram, kRunner + 0x10, first ? 1 : 0); }
    // A variable takes 12 bytes, enough for a vector, so i steps by three words and word picks one
    // of them. A scalar is in word 0.
    std::uint32_t slot(std::uint32_t block, int i, int word = 0) const {
        return load_u32(ram, block + 12 * static_cast<std::uint32_t>(i) + 4 * static_cast<std::uint32_t>(word));
    }
    // Calls a routine with up to four arguments; those left out are passed as 0.
    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0,
                       std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
};

TEST_F(LocalsTest, AccessorsReachTheRunningInstance) {
    const struct {
        TranslatedFunc set, get;
        bool first;
        std::uint32_t index;
        std::uint32_t block;
        int slot;
    } cases[] = {
        {func_8005860C, func_80058650, true, 2, kBlockA, 2},
        {func_80058694, func_800586D8, false, 5, kBlockB, 5},
        {func_800585C0, func_80058650, true, 0x103, kBlockA, 3},  // only the low byte counts
    };
    std::uint32_t word = 0x11110000u;
    for (const auto& c : cases) {
        running(c.first);
        // Each case stores a new word, so a getter can't pass by reading what an earlier case left
        // behind.
        ++word;
        call(c.set, c.index, kOwner, word);
        EXPECT_EQ(slot(c.block, c.slot), word);
        EXPECT_EQ(call(c.get, c.index, kOwner), word);
    }
    call(func_800585C0, 1, kOwner, 0x40490FDBu);
    // This setter also leaves the stored word in floating-point register 0, bit for bit and
    // without a conversion.
    EXPECT_EQ(fpr_u32(&ctx, 0), 0x40490FDBu);
    // The vector setter takes an address in a2 and copies three words from there, here into
    // variable 4 of instance B.
    ram.put_words(0x80125000u, {1, 2, 3});
    running(false);
    call(func_8005871C, 4, kOwner, 0x80125000u);
    EXPECT_EQ(slot(kBlockB, 4, 0), 1u);
    EXPECT_EQ(slot(kBlockB, 4, 1), 2u);
    EXPECT_EQ(slot(kBlockB, 4, 2), 3u);
}

// Sets up what the binder reads from memory: one letter string per operand type, the character
// class table and the signatures. The lookup of a signature by command id is replaced with a plain
// table.
class BindTest : public LocalsTest {
protected:
    void SetUp() override {
        LocalsTest::SetUp();
        ram.put_string(kLetters + 0, "I");
        ram.put_string(kLetters + 4, "F");
        ram.put_string(kLetters + 8, "V");
        ram.put_string(kLetters + 12, "R");
        // Class bit 0x04 marks the lower-case letters. The type letters are stored in upper case,
        // so a signature written in lower case matches only if the binder folds case by this
        // table.
        for (char ch = 'a'; ch <= 'z'; ++ch) store_u8(ram, kCharClass + static_cast<std::uint8_t>(ch), 0x04);
        // Signatures lie 16 bytes apart, so one may have at most 15 characters before it runs into
        // that of the next id.
        TARVO_REPLACE(doubles, func_8004A450, [](std::uint8_t*, cpu_context* c) {
            set_ret(c, kSignatures + 16 * reg_u32(c, a0));
        });
    }
    void signature(std::uint32_t id, const std::string& s) { ram.put_string(kSignatures + 16 * id, s); }
};

TEST_F(BindTest, OperandsAreBoundBySignatureLetters) {
    // The letter at position n binds operand n to variable n. The x matches no type, but its
    // position still counts, which is why the last f lands in variable 5 and not in 4.
    signature(9, "ifVrxf");
    command(9, {float_op(-2.9f), int_op(7), vec_op(1, 2, 3), float_op(2.5f), int_op(99), float_op(2.9f)});
    // Fills the first word of each variable with a marker, so that variable 4, which the binder
    // must leave alone, can be told from one written as 0.
    for (int i = 0; i < 6; ++i) store_u32(ram, kBlockA + 12 * static_cast<std::uint32_t>(i), 0xDEADu);
    // Six operands of 8 bytes each are consumed, the unmatched one included.
    EXPECT_EQ(run(func_80058420), kOps + 48);
    EXPECT_EQ(evaluated(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(static_cast<std::int32_t>(slot(kBlockA, 0)), -2) << "a float bound as an integer is truncated";
    EXPECT_EQ(std::bit_cast<float>(slot(kBlockA, 1)), 7.0f) << "an integer bound as a float is converted";
    EXPECT_EQ(std::bit_cast<float>(slot(kBlockA, 2, 2)), 3.0f);
    EXPECT_EQ(slot(kBlockA, 3), std::bit_cast<std::uint32_t>(2.5f)) << "a raw word is not converted";
    EXPECT_EQ(slot(kBlockA, 4), 0xDEADu) << "an unmatched letter consumes its operand only";
    EXPECT_EQ(std::bit_cast<float>(slot(kBlockA, 5)), 2.9f);
    const auto binds = doubles.calls_of("func_8004A450");
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].a[0], 9u);

    // An upper-case letter binds just as the lower-case one does: 2.9 becomes 2.
    signature(3, "I");
    command(3, {float_op(2.9f)});
    run(func_80058420);
    EXPECT_EQ(slot(kBlockA, 0), 2u);
}

TEST_F(BindTest, EmptySignatureConsumesNothing) {
    signature(4, "");
    command(4, {int_op(1)});
    // The signature, not the operands present, decides how much is consumed: one operand is there,
    // yet the returned address hasn't moved.
    EXPECT_EQ(run(func_80058420), kOps);
    EXPECT_TRUE(evaluated().empty());
}

// The hold state of the locals block of instance A.
class HoldTest : public LocalsTest {
protected:
    // Writes the hold fields that follow the variables: the word at +0x48, the state at +0x4C and
    // the level at +0x4D. The saved interpreter bytes at +0x4E and +0x4F are left as they were.
    void block_state(std::uint8_t state, std::uint8_t level, std::uint32_t word = 0x80110040u) {
        store_u8(ram, kBlockA + 0x4C, state);
        store_u8(ram, kBlockA + 0x4D, level);
        store_u32(ram, kBlockA + 0x48, word);
    }
    void dirty_locals() {
        // 72 bytes are the six variables of 12 bytes each and end at +0x48, where the hold fields
        // begin.
        for (std::uint32_t i = 0; i < 72; i += 4) store_u32(ram, kBlockA + i, 0xABABABABu);
    }
    bool locals_clear() const {
        for (std::uint32_t i = 0; i < 72; i += 4)
            if (load_u32(ram, kBlockA + i) != 0) return false;
        return true;
    }
    std::uint32_t state() const { return load_u8(ram, kBlockA + 0x4C); }
};

TEST_F(HoldTest, HoldSavesTheInterpreterBytesAndClearsTheVariables) {
    block_state(0, 0, 0);
    dirty_locals();
    store_u8(ram, kArmed, 0x5A);
    store_u8(ram, kPending, 0x21);
    // Records are 80 bytes long, so this is the hold word of the following block. It catches a
    // clear that runs too far.
    store_u32(ram, kBlockA + 0x48 + 80, 0x77u);  // the next record stays
    // The level argument is cut to its low byte: 0x203 is stored as 3.
    call(func_80058860, kInstA, 0x203, 0x80110040u);
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(load_u8(ram, kBlockA + 0x4D), 3u);
    EXPECT_EQ(load_u32(ram, kBlockA + 0x48), 0x80110040u);
    EXPECT_EQ(load_u8(ram, kBlockA + 0x4E), 0x5Au);
    EXPECT_EQ(load_u8(ram, kBlockA + 0x4F), 0x21u);
    EXPECT_TRUE(locals_clear());
    EXPECT_EQ(load_u32(ram, kBlockA + 0x48 + 80), 0x77u);
    // A second hold while held changes nothing.
    dirty_locals();
    // Both the level and the word differ from the first hold. The level staying at 3 and the
    // variables staying dirty show that the call returned early.
    call(func_80058860, kInstA, 7, 0x80110080u);
    EXPECT_EQ(load_u8(ram, kBlockA + 0x4D), 3u);
    EXPECT_FALSE(locals_clear());
    // Restore puts the saved bytes back and answers the word; the state stays.
    store_u8(ram, kArmed, 0);
    store_u8(ram, kPending, 0);
    EXPECT_EQ(call(func_80058974, kInstA), 0x80110040u);
    EXPECT_EQ(load_u8(ram, kArmed), 0x5Au);
    EXPECT_EQ(load_u8(ram, kPending), 0x21u);
    EXPECT_EQ(state(), 1u);
}

// For all three tests 0 is the positive answer. The first wants state 1 and the same level, the
// second the same word as well, and the third wants a block whose state is 0. Level 0x103 matches
// 3 since only the low byte counts, while the word 0x80110048 fails the second test alone.
TEST_F(HoldTest, TestsAnswerZeroOnlyWhenHeldAsAsked) {
    const struct {
        bool block;
        std::uint8_t state, level;
        std::uint32_t level_arg, word_arg;
        std::uint32_t at_level, at_level_word, free;
    } cases[] = {
        {true, 1, 3, 3, 0x80110040u, 0, 0, 1},
        {true, 1, 3, 0x103, 0x80110048u, 0, 1, 1},
        {true, 1, 3, 2, 0x80110040u, 1, 1, 1},
        {true, 2, 3, 3, 0x80110040u, 1, 1, 1},  // only state 1 counts as held
        {true, 0, 3, 3, 0x80110040u, 1, 1, 0},
        {false, 1, 3, 3, 0x80110040u, 1, 1, 1},
    };
    for (const auto& c : cases) {
        // Without a block the instance's pointer is 0, but block A is still filled in as held. All
        // three answers being 1 therefore comes from the pointer check and not from the state.
        store_u32(ram, kInstA + 0x10, c.block ? kBlockA : 0u);
        block_state(c.state, c.level);
        EXPECT_EQ(call(func_80058790, kInstA, c.level_arg), c.at_level) << int(c.state) << " " << c.level_arg;
        EXPECT_EQ(call(func_800587C0, kInstA, c.level_arg, c.word_arg), c.at_level_word) << int(c.state);
        EXPECT_EQ(call(func_800587FC, kInstA), c.free) << int(c.state);
    }
}

// The four releases differ in their guard. func_800588BC needs a nonzero state and a level above
// the argument: 3 is released for 2 but not for 3. func_80058904 needs a nonzero state and level
// 0. func_8005888C needs only the nonzero state, and func_80058948 clears even at state 0. State 2
// is released too, although the held tests above don't count it as held.
TEST_F(HoldTest, ReleasesByLevel) {
    const struct {
        TranslatedFunc f;
        std::uint8_t state, level;
        std::uint32_t arg;
        bool released;
    } cases[] = {
        {func_800588BC, 1, 3, 2, true},     {func_800588BC, 1, 3, 3, false}, {func_800588BC, 1, 3, 4, false},
        {func_800588BC, 0, 3, 2, false},    {func_800588BC, 2, 3, 0x102, true},
        {func_80058904, 1, 0, 0, true},     {func_80058904, 1, 1, 0, false}, {func_80058904, 0, 0, 0, false},
        {func_80058948, 0, 5, 0, true},     {func_8005888C, 2, 5, 0, true},  {func_8005888C, 0, 5, 0, false},
    };
    for (const auto& c : cases) {
        block_state(c.state, c.level);
        dirty_locals();
        store_u8(ram, kArmed, 0x33);
        call(c.f, kInstA, c.arg);
        if (c.released) {
            EXPECT_EQ(state(), 0u);
            EXPECT_EQ(load_u8(ram, kBlockA + 0x4D), 0u);
            EXPECT_EQ(load_u32(ram, kBlockA + 0x48), 0u);
            // A release also copies the live byte at kArmed into the block, as a hold does, so the
            // saved byte reads 0x33 afterwards.
            EXPECT_EQ(load_u8(ram, kBlockA + 0x4E), 0x33u);
            EXPECT_TRUE(locals_clear()) << "the variables read as zero after a release";
        } else {
            EXPECT_EQ(state(), c.state);
            EXPECT_FALSE(locals_clear());
        }
    }
    // Without a block the guarded releases do nothing.
    store_u32(ram, kInstA + 0x10, 0);
    call(func_80058948, kInstA);
    call(func_800588BC, kInstA, 0);
    call(func_80058904, kInstA);
    EXPECT_EQ(state(), 0u);
    // A state of any value can be set directly.
    store_u32(ram, kInstA + 0x10, kBlockA);
    // The arguments after the instance are level, word and state. Level and state are cut to their
    // low bytes, so 0x104 gives level 4 and 0x102 gives state 2.
    call(func_80058818, kInstA, 0x104, 0x99, 0x102);
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(load_u8(ram, kBlockA + 0x4D), 4u);
}

// The wait commands, with the binding and the model queries standing in.
class WaitTest : public LocalsTest {
protected:
    std::uint32_t bound = 0;  // what the binding stores in variable 0
    void SetUp() override {
        LocalsTest::SetUp();
        // Stands in for the signature binding: puts bound straight into variable 0 of instance A
        // and reports one operand consumed. The wait commands can then be tested without
        // signatures or operands.
        TARVO_REPLACE(doubles, func_80058420, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kOwner);
            EXPECT_EQ(reg_u32(c, a1), kOps);
            store_u32(r, kBlockA, bound);
            set_ret(c, kOps + 8);
        });
    }
};

// The start command replaces the span in variable 0 with the end time, and the poll compares the
// clock with it, answering 1 while waiting and 4 when done. The sum may wrap: 0xFFFFFF00 + 0x200
// is 0x100. At clock 0xFFFFFFFF a plain unsigned comparison would already see the end as passed,
// so the poll has to go by the wrapped difference, here 0x101 still to go. A span of 0 is done at
// the first poll.
TEST_F(WaitTest, TimedWaitWaitsItsSpanAcrossTheClockWrap) {
    const struct {
        std::uint32_t start, span;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> polls;  // clock, answer
    } cases[] = {
        {1000, 500, {{1000, 1}, {1499, 1}, {1500, 4}, {9000, 4}}},
        {0xFFFFFF00u, 0x200, {{0xFFFFFF00u, 1}, {0xFFFFFFFFu, 1}, {0x50, 1}, {0x100, 4}}},
        {77, 0, {{77, 4}}},
    };
    for (const auto& c : cases) {
        store_u32(ram, kClock, c.start);
        bound = c.span;
        EXPECT_EQ(run(func_800591C0), kOps + 8);
        EXPECT_EQ(slot(kBlockA, 0), c.start + c.span);
        for (const auto& [clock, answer] : c.polls) {
            store_u32(ram, kClock, clock);
            EXPECT_EQ(call(func_80059218, kOwner), answer) << std::hex << c.start << " " << clock;
        }
    }
}

TEST_F(WaitTest, ModelSequenceStartAndPoll) {
    bound = 17;
    // A nonzero current sequence is in place, so the check inside the double can see that it was
    // cleared before the start was requested.
    store_u32(ram, kModel + 0x08, 5);
    TARVO_REPLACE(doubles, func_800380E0, [this](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), kOwner);
        EXPECT_EQ(reg_u32(c, a1), 17u);
        EXPECT_EQ(reg_u32(c, a2), 0u);
        EXPECT_EQ(reg_u32(c, a3), 0u);
        EXPECT_EQ(load_u32(r, kModel + 0x08), 0u) << "the current sequence is cleared first";
        set_ret(c, 0x201);
    });
    EXPECT_EQ(run(func_80059060), kOps + 8);
    EXPECT_EQ(slot(kBlockA, 0), 1u) << "only the low byte of the start's answer";
    // The start's answer overwrites the bound sequence number in variable 0, so the number is kept
    // in variable 1, where the poll finds it for its query.
    EXPECT_EQ(slot(kBlockA, 1), 17u);

    // The doubles capture these by reference, so each case below changes their answers without
    // registering them again.
    std::uint32_t same = 1, at_end = 0;
    TARVO_REPLACE(doubles, func_8003869C, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), kOwner);
        EXPECT_EQ(reg_u32(c, a1), 17u);
        set_ret(c, same);
    });
    TARVO_REPLACE(doubles, func_80038B34, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), kOwner);
        set_ret(c, at_end);
    });
    TARVO_REPLACE(doubles, func_80038B60, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), kOwner);
        set_ret(c, at_end);
    });
    // The poll answers 1 only while the sequence was started, is still the current one and hasn't
    // reached its end. Any one of these failing gives 4, so a script doesn't wait on a sequence
    // that never started or was replaced.
    const struct {
        std::uint32_t started, same, at_end, answer;
    } cases[] = {{1, 1, 0, 1}, {1, 1, 1, 4}, {1, 0, 0, 4}, {0, 1, 0, 4}};
    for (const auto& c : cases) {
        store_u32(ram, kBlockA, c.started);
        same = c.same;
        at_end = c.at_end;
        const std::size_t before = doubles.count("func_8003869C");
        EXPECT_EQ(call(func_800590EC, kOwner), c.answer);
        if (c.started == 0) {
            EXPECT_EQ(doubles.count("func_8003869C"), before) << "no query when it did not start";
        }
        // These two polls look at the end query alone. In the last case nothing was started, yet
        // they answer 1 because the end isn't reported.
        EXPECT_EQ(call(func_80059168, kOwner), c.at_end ? 4u : 1u);
        EXPECT_EQ(call(func_80059194, kOwner), c.at_end ? 4u : 1u);
    }
}

}  // namespace
