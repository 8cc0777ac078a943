// Member and property access of the scripts.
#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

class MemberTest : public ScriptTest {
protected:
    const std::uint32_t info = 0x80121000u, cell = 0x80122000u, runner = 0x80123000u;
    const std::uint32_t other = 0x80150000u, other_info = 0x80151000u, other_cell = 0x80152000u, other_runner = 0x80153000u;
    std::uint32_t property_ok = 1;
    struct Access {
        std::string what;
        std::uint32_t a0, a1, a2, a3;
    };
    // Log in call order, which tests index directly. Property entries carry 0 in a3, because that
    // register is not recorded for them.
    std::vector<Access> accesses;
    void SetUp() override {
        ScriptTest::SetUp();
        // Each chain runs object + 4 to info, info + 0x0C to cell, cell to runner. Clearing the
        // cell therefore makes an object without a runner.
        store_u32(ram, kOwner + 4, info);
        store_u32(ram, info + 0x0C, cell);
        store_u32(ram, cell, runner);
        store_u32(ram, other + 4, other_info);
        store_u32(ram, other_info + 0x0C, other_cell);
        store_u32(ram, other_cell, other_runner);
        auto record = [this](const char* what, std::uint32_t result) {
            return [this, what, result](std::uint8_t* r, cpu_context* c) {
                accesses.push_back({what, reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3)});
                // The marker goes to the address in a3, so a test can see that the caller's value
                // address was passed through.
                if (std::string(what).starts_with("member")) store_u32(r, reg_u32(c, a3), 0x4D4D);
                set_ret(c, result);
            };
        };
        TARVO_REPLACE(doubles, func_800431D0, record("member read", 1));
        TARVO_REPLACE(doubles, func_800435A4, record("member write", 1));
        TARVO_REPLACE(doubles, func_80058B04, [this](std::uint8_t*, cpu_context* c) {
            accesses.push_back({"property read", reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), 0});
            set_ret(c, property_ok);
        });
        TARVO_REPLACE(doubles, func_80058A10, [this](std::uint8_t*, cpu_context* c) {
            accesses.push_back({"property write", reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), 0});
            set_ret(c, property_ok);
        });
        // Stands in for the designator lookup: it writes the other object through a2 and answers
        // the address 8 bytes on. Every designator thus names the same object.
        TARVO_REPLACE(doubles, func_8004FFD0, [this](std::uint8_t* r, cpu_context* c) {
            store_u32(r, reg_u32(c, a2), other);
            set_ret(c, reg_u32(c, a1) + 8);
        });
    }
    // Calls a function of six arguments: four go in a0 to a3, the fifth and sixth on the guest
    // stack, where the calling convention places them. The value address is always kValue.
    void reference(std::uint32_t object, std::uint32_t kind, std::uint32_t member, std::uint32_t index, std::uint32_t property,
                   TranslatedFunc f) {
        StackFrame frame(&ctx, 0x20);
        frame.set_arg(ram, 4, property);
        frame.set_arg(ram, 5, kValue);
        set_reg(&ctx, a0, object);
        set_reg(&ctx, a1, kind);
        set_reg(&ctx, a2, member);
        set_reg(&ctx, a3, index);
        EXPECT_TRUE(call_checked(f, ram, &ctx));
    }
};

// Kind 11 goes to a member and kind 9 to a property; func_800502C0 reads and func_80050318 writes.
// Member and index are cut to their low bytes, 0x105 to 5 and 0x203 to 3. A member access gets the
// object's runner, a property access the object itself. Kind 4 leaves no entry, so six calls log
// four.
TEST_F(MemberTest, ReferenceDispatchByKind) {
    reference(kOwner, 11, 0x105, 0x203, 99, func_800502C0);
    reference(kOwner, 9, 0x105, 0x203, 99, func_800502C0);
    reference(kOwner, 11, 0x105, 0x203, 99, func_80050318);
    reference(kOwner, 9, 0x105, 0x203, 99, func_80050318);
    reference(kOwner, 4, 0x105, 0x203, 99, func_800502C0);
    reference(kOwner, 4, 0x105, 0x203, 99, func_80050318);
    ASSERT_EQ(accesses.size(), 4u) << "other kinds touch nothing";
    EXPECT_EQ(accesses[0].what, "member read");
    EXPECT_EQ(accesses[0].a0, 5u);
    EXPECT_EQ(accesses[0].a1, 3u);
    EXPECT_EQ(accesses[0].a2, runner);
    EXPECT_EQ(accesses[0].a3, kValue);
    EXPECT_EQ(accesses[1].what, "property read");
    EXPECT_EQ(accesses[1].a0, 99u);
    EXPECT_EQ(accesses[1].a1, kOwner);
    EXPECT_EQ(accesses[1].a2, kValue);
    EXPECT_EQ(accesses[2].what, "member write");
    EXPECT_EQ(accesses[3].what, "property write");
    EXPECT_TRUE(errors().empty());
}

TEST_F(MemberTest, UnavailablePropertyIsReportedOncePerAccess) {
    property_ok = 0x100;  // a zero low byte
    for (TranslatedFunc f : {func_80050018, func_80050048}) {
        set_reg(&ctx, a0, 7);
        set_reg(&ctx, a1, kOwner);
        set_reg(&ctx, a2, kValue);
        EXPECT_TRUE(call_checked(f, ram, &ctx));
    }
    // The full word 0x100 is not zero, but only its low byte decides, so both functions must
    // report error 34.
    EXPECT_EQ(doubles.count("func_80044600"), 2u);
    for (const auto& c : doubles.calls())
        if (c.name == "func_80044600") {
            EXPECT_EQ(c.a[0], 34u);
            EXPECT_EQ(c.a[1], 0u);
        }
}

TEST_F(MemberTest, MemberStatusAndAMissingRunner) {
    set_reg(&ctx, a0, 1);
    set_reg(&ctx, a1, 0);
    set_reg(&ctx, a2, kOwner);
    set_reg(&ctx, a3, kValue);
    EXPECT_TRUE(call_checked(func_80050078, ram, &ctx));
    EXPECT_EQ(ret_u32(&ctx), 1u);
    // With the cell cleared there is no runner: the status is 0 and no routine is called, so the
    // log keeps the single entry of the first call.
    store_u32(ram, cell, 0);
    EXPECT_TRUE(call_checked(func_80050078, ram, &ctx));
    EXPECT_EQ(ret_u32(&ctx), 0u);
    EXPECT_TRUE(call_checked(func_800500A4, ram, &ctx));
    EXPECT_EQ(ret_u32(&ctx), 0u);
    EXPECT_EQ(accesses.size(), 1u);
}

TEST_F(MemberTest, IndexedMemberOfTheOwnerOrADesignatedObject) {
    // Member token (member 6 in its low byte, kind 11), then an index given as a float.
    store_u32(ram, kOps, 0x06);
    store_u8(ram, kOps + 7, 11);
    operands[kOps + 8] = float_op(1.0f);  // bits 0x3F800000: low byte 0
    EXPECT_EQ(run(func_800500D0), kOps + 16);
    ASSERT_EQ(accesses.size(), 1u);
    EXPECT_EQ(accesses[0].a0, 6u);
    EXPECT_EQ(accesses[0].a1, 0u) << "the low byte of the bits, not converted";
    EXPECT_EQ(accesses[0].a2, runner);
    EXPECT_EQ(load_u32(ram, kValue), 0x4D4Du);
    // With a designator first.
    store_u8(ram, kOps + 7, 2);
    store_u32(ram, kOps + 16, 0x06);
    store_u8(ram, kOps + 16 + 7, 11);
    operands[kOps + 24] = int_op(0x102);
    EXPECT_EQ(run(func_800500D0), kOps + 32);
    EXPECT_EQ(accesses[1].a1, 2u);
    EXPECT_EQ(accesses[1].a2, other_runner);
}

TEST_F(MemberTest, DesignatedReadByTheFollowingToken) {
    const std::uint32_t t = kOps + 8;  // the token after the designator
    // Member: element 0 of the member in the token's low byte.
    store_u32(ram, t, 0x0000AB09);
    store_u8(ram, t + 7, 11);
    EXPECT_EQ(run(func_80050158), t + 8);
    ASSERT_EQ(accesses.size(), 1u);
    EXPECT_EQ(accesses[0].a0, 9u);
    EXPECT_EQ(accesses[0].a1, 0u);
    EXPECT_EQ(accesses[0].a2, other_runner);
    // Property: its number is the token's word.
    store_u8(ram, t + 7, 9);
    EXPECT_EQ(run(func_80050158), t + 8);
    EXPECT_EQ(accesses[1].what, "property read");
    EXPECT_EQ(accesses[1].a0, 0xAB09u);
    EXPECT_EQ(accesses[1].a1, other);
    // Qualifier 25: the expression is evaluated for the owner.
    store_u32(ram, t, 25);
    store_u8(ram, t + 7, 2);
    // The operand is keyed by the token's own address, so evaluation has to start at the token and
    // not after it.
    operands[t] = int_op(5);
    EXPECT_EQ(run(func_80050158), t + 8);
    EXPECT_EQ(result_i(), 5);
    // Another qualifier or kind: nothing.
    store_u32(ram, t, 24);
    EXPECT_EQ(run(func_80050158), t);
    store_u8(ram, t + 7, 4);
    EXPECT_EQ(run(func_80050158), t);
    EXPECT_EQ(accesses.size(), 2u);
}

}  // namespace
