// Object values of the scripts, designators and the pending command target.
#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

// Tests how a command finds the object it acts on. A designator is resolved to an object and left
// in kPending, and the next command whose flag is set takes it from there and clears it; without a
// pending object the owner is used.
class TargetTest : public ScriptTest {
protected:
    // These tests call the real target routines, so the fixture's stubs are switched off. Doing it
    // in the constructor makes it take effect before SetUp runs.
    TargetTest() { stub_targets = false; }
    const std::uint32_t other = 0x80150000u, other_info = 0x80150100u, other_options = 0x80150200u, slot = 0x80160000u;
    void SetUp() override {
        ScriptTest::SetUp();
        store_u32(ram, kOwner, 2);
        store_u32(ram, kOwner + 4, 0x80120100u);
        // The blocks form a ring: the object's word at +4 gives its info, info + 4 gives the
        // options, and options + 8 leads back to the object. Script values carry the info address,
        // so resolving one means following the ring round to the object.
        store_u32(ram, other, 2);
        store_u32(ram, other + 4, other_info);
        store_u32(ram, other_info + 4, other_options);
        store_u32(ram, other_options + 8, other);
        TARVO_REPLACE(doubles, func_80035F00, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t p = reg_u32(c, a0);
            set_ret(c, p != 0 ? load_u32(r, p + 8) : 0u);
        });
    }
    // Resolves a target for the given flag and pending word, and returns what was written to the
    // slot. It also checks that v1 holds the old pending word and v0 the flag's low byte.
    std::uint32_t resolve(std::uint32_t flag_word, std::uint32_t pending) {
        store_u32(ram, kPending, pending);
        // A marker that is no valid target, so a slot that was not written can be told apart from
        // one set to 0.
        store_u32(ram, slot, 0xDEAD);
        set_reg(&ctx, a0, flag_word);
        set_reg(&ctx, a1, kOwner);
        set_reg(&ctx, a2, slot);
        EXPECT_TRUE(call_checked(func_80050C18, ram, &ctx));
        EXPECT_EQ(reg_u32(&ctx, v1), pending);
        EXPECT_EQ(ret_u32(&ctx), flag_word & 0xFF);
        return load_u32(ram, slot);
    }
};

// With nothing pending the owner is written whatever the flag. With an object pending, a set flag
// takes it and clears kPending, while a clear flag writes nothing and keeps it.
TEST_F(TargetTest, TargetResolution) {
    EXPECT_EQ(resolve(0, 0), kOwner);
    EXPECT_EQ(resolve(1, 0), kOwner);
    EXPECT_EQ(resolve(1, other), other);
    EXPECT_EQ(load_u32(ram, kPending), 0u) << "consumed";
    EXPECT_EQ(resolve(0x100, other), 0xDEADu) << "only the low byte of the flag counts";
    EXPECT_EQ(load_u32(ram, kPending), other) << "kept for a later command";
}

// The setter stores the object unless it equals the owner, in which case it stores 0. Resolution
// then falls back to the owner anyway.
TEST_F(TargetTest, PendingTargetIsNeverTheOwner) {
    for (auto [object, want] : {std::pair{other, other}, {kOwner, 0u}, {0u, 0u}}) {
        // The old value must be replaced even when the result is 0.
        store_u32(ram, kPending, 0x1234);
        set_reg(&ctx, a0, kOwner);
        set_reg(&ctx, a1, object);
        set_reg(&ctx, v0, 77);
        EXPECT_TRUE(call_checked(func_80050BF4, ram, &ctx));
        EXPECT_EQ(load_u32(ram, kPending), want);
        EXPECT_EQ(ret_u32(&ctx), 77u) << "v0 untouched";
    }
}

// The operand is one info address, 8 bytes long. A null address, or an info block with no options
// filled in, resolves to 0 and does not leave the slot unwritten.
TEST_F(TargetTest, DesignatorResolution) {
    const std::uint32_t empty_info = 0x80150400u;
    const struct {
        Operand op;
        std::uint32_t want;
    } cases[] = {{Operand{other_info, 0, 0, 11}, other}, {Operand{empty_info, 0, 0, 11}, 0}, {Operand{0, 0, 0, 11}, 0}};
    for (const auto& c : cases) {
        operands[kOps] = c.op;
        store_u32(ram, slot, 0xDEAD);
        set_reg(&ctx, a0, kOwner);
        set_reg(&ctx, a1, kOps);
        set_reg(&ctx, a2, slot);
        EXPECT_TRUE(call_checked(func_8004FFD0, ram, &ctx));
        EXPECT_EQ(ret_u32(&ctx), kOps + 8);
        EXPECT_EQ(load_u32(ram, slot), c.want) << c.op.x;
    }
}

TEST_F(TargetTest, DesignatedCommandActsOnTheDesignatedObject) {
    // The command after the designator resolves its target with its table flag set.
    operands[kOps] = Operand{other_info, 0, 0, 11};
    operands[kOps + 8] = int_op(0);  // stands for the command token that the expression runs
    std::uint32_t seen = 0;
    // Replaces the expression evaluator. At the second token it behaves like a command that
    // resolves its target; at the first it delivers the designator's value.
    TARVO_REPLACE(doubles, func_80044120, [&](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t tok = reg_u32(c, a1);
        if (tok == kOps + 8) {
            EXPECT_EQ(reg_u32(c, a2), kValue);
            store_u32(r, slot, 0);
            set_reg(c, a0, 1);
            set_reg(c, a1, kOwner);
            set_reg(c, a2, slot);
            func_80050C18(r, c);
            seen = load_u32(r, slot);
            // Distinct results in v1 and v0 show that func_80050C4C passes on what the second
            // evaluation returned.
            set_reg(c, v1, 0x66);
            set_ret(c, 0x80990000u);
        } else {
            store_u32(r, reg_u32(c, a2), operands[tok].x);
            set_ret(c, tok + 8);
        }
    });
    // Starts with nothing pending, so the target seen can only come from the designator.
    store_u32(ram, kPending, 0);
    EXPECT_EQ(run(func_80050C4C), 0x80990000u) << "what the evaluation returns";
    EXPECT_EQ(reg_u32(&ctx, v1), 0x66u);
    EXPECT_EQ(seen, other);
    EXPECT_EQ(load_u32(ram, kPending), 0u);
    // A designator naming the owner leaves the owner as the target.
    operands[kOps] = Operand{0x80120100u, 0, 0, 11};
    // Completes the owner's ring, which SetUp leaves without a way back from info to object. The
    // designator then resolves to the owner, kPending gets 0, and the command falls back to its
    // owner.
    store_u32(ram, 0x80120100u + 4, 0x80120200u);
    store_u32(ram, 0x80120200u + 8, kOwner);
    run(func_80050C4C);
    EXPECT_EQ(seen, kOwner);
}

// The owner's value is its info address, given only when its kind word is 2. Kind 1 gives a null
// object that still carries tag 11.
TEST_F(TargetTest, ObjectValues) {
    EXPECT_EQ(run(func_8004F7D0), kOps);
    EXPECT_EQ(load_u32(ram, kValue), 0x80120100u);
    EXPECT_EQ(tag(), 11u);
    EXPECT_EQ(reg_u32(&ctx, v1), 2u) << "the owner's kind word";
    store_u32(ram, kOwner, 1);
    run(func_8004F7D0);
    EXPECT_EQ(load_u32(ram, kValue), 0u);
    EXPECT_EQ(tag(), 11u);
    EXPECT_EQ(reg_u32(&ctx, v1), 1u);

    for (auto [f, t] : {std::pair<TranslatedFunc, std::uint32_t>{func_8004F86C, 11u}, {func_8004F880, 10u}}) {
        // A nonzero start value shows that these two functions really store their 0; they differ
        // only in the tag.
        store_u32(ram, kValue, 5);
        EXPECT_EQ(run(f), kOps);
        EXPECT_EQ(load_u32(ram, kValue), 0u);
        EXPECT_EQ(tag(), t);
    }
}

// The object is reached through a global link word. It needs a nonzero link and kind 2; otherwise
// the value is null with tag 11 unchanged.
TEST_F(TargetTest, LinkedObject) {
    const std::uint32_t link = 0x80170000u;
    TARVO_REPLACE(doubles, func_8002AB50, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, 0x800E1DF0u)); });
    TARVO_REPLACE(doubles, func_8002AB48, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0) + 4)); });
    store_u32(ram, 0x800E1DF0u, link);
    store_u32(ram, link + 4, other);
    const struct {
        std::uint32_t link_word, kind, want;
    } cases[] = {{link, 2, other_info}, {link, 3, 0}, {0, 2, 0}};
    for (const auto& c : cases) {
        store_u32(ram, 0x800E1DF0u, c.link_word);
        store_u32(ram, other, c.kind);
        EXPECT_EQ(run(func_8004F7F8), kOps);
        EXPECT_EQ(load_u32(ram, kValue), c.want);
        EXPECT_EQ(tag(), 11u);
        EXPECT_EQ(reg_u32(&ctx, v1), 11u);
    }
}

// Two operands are consumed, and the 99 in the first does not show in the result. The second goes
// from info to object and back to info, so a valid object returns the address it was named by.
TEST_F(TargetTest, ObjectOfADesignator) {
    operands[kOps] = int_op(99);
    operands[kOps + 8] = Operand{other_info, 0, 0, 11};
    EXPECT_EQ(run(func_80050CA8), kOps + 16);
    EXPECT_EQ(load_u32(ram, kValue), other_info);
    EXPECT_EQ(tag(), 11u);
    EXPECT_EQ(reg_u32(&ctx, v1), 11u);
    // The ring is still intact, so the null result comes from the kind word alone.
    store_u32(ram, other, 1);
    run(func_80050CA8);
    EXPECT_EQ(load_u32(ram, kValue), 0u);
    operands[kOps + 8] = Operand{0, 0, 0, 11};
    run(func_80050CA8);
    EXPECT_EQ(load_u32(ram, kValue), 0u);
}

}  // namespace
