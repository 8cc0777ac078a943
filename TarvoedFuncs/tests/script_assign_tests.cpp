// The assignment statement of the scripts: target parsing, the numeric and vector operators and
// the write-back through the reference services.
#include <bit>
#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

// Reading and writing the target are replaced by recorders, so each test chooses the old value in
// current and then checks the one write-back. The write never changes current, so a test has to
// set the next old value itself.
class AssignTest : public ScriptTest {
protected:
    Operand current{7, 0, 0, 6};  // what reading the target gives
    struct Write {
        std::uint32_t object, kind, member, index, property;
        Operand v;
    };
    std::vector<Write> writes;
    std::vector<std::uint32_t> reads;  // kinds read

    void SetUp() override {
        ScriptTest::SetUp();
        TARVO_REPLACE(doubles, func_800502C0, [this](std::uint8_t* r, cpu_context* c) {
            // The sixth argument, at sp + 0x14, is the address of a 16-byte value: three words and
            // a tag. Reads fill it in and writes take their data from it.
            const std::uint32_t dest = load_u32(r, reg_u32(c, sp) + 0x14);
            reads.push_back(reg_u32(c, a1));
            store_u32(r, dest, current.x);
            store_u32(r, dest + 4, current.y);
            store_u32(r, dest + 8, current.z);
            store_u32(r, dest + 12, current.tag);
        });
        TARVO_REPLACE(doubles, func_80050318, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t src = load_u32(r, reg_u32(c, sp) + 0x14);
            writes.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3), load_u32(r, reg_u32(c, sp) + 0x10),
                              {load_u32(r, src), load_u32(r, src + 4), load_u32(r, src + 8), load_u32(r, src + 12)}});
        });
        // If just one side is a float, the other is converted in place, so 2.5 plus 1 becomes 2.5
        // plus 1.0. The tags are left as they were, so the caller has to go by the returned 1 to
        // know that it must calculate in floats.
        TARVO_REPLACE(doubles, func_80045BF4, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t p = reg_u32(c, a0), q = reg_u32(c, a1);
            const bool fp = load_u32(r, p + 12) == 8, fq = load_u32(r, q + 12) == 8;
            if (fp && !fq) store_f32(r, q, static_cast<float>(load_s32(r, q)));
            if (fq && !fp) store_f32(r, p, static_cast<float>(load_s32(r, p)));
            set_ret(c, fp || fq ? 1 : 0);
        });
    }
    // A property target (kind 9, number 42) and the right-hand side, if any.
    void statement(std::uint32_t op, std::initializer_list<Operand> rhs, std::uint32_t component = 0) {
        operands.clear();
        writes.clear();
        store_u32(ram, kCommand, op);
        std::uint32_t t = kOps;
        // A component prefix is a token of its own in front of the target: kind 2 with the value
        // 12 plus the component, so 13, 14 and 15 stand for x, y and z.
        if (component != 0) {
            store_u32(ram, t, 12 + component);
            store_u8(ram, t + 7, 2);
            t += 8;
        }
        store_u32(ram, t, 42);
        store_u8(ram, t + 7, 9);
        t += 8;
        for (const Operand& o : rhs) {
            operands[t] = o;
            t += 8;
        }
        // The address just past the last token is also what the command must return; any other
        // value would make the script go on in the wrong place.
        end = t;
    }
    const Write& run_statement() {
        // The filler makes sure that the zero result seen afterwards was stored by the command.
        store_u32(ram, kValue, 0x11111111u);
        EXPECT_EQ(run(func_800503FC), end);
        EXPECT_EQ(load_u32(ram, kValue), 0u);
        EXPECT_EQ(tag(), 20u);
        EXPECT_EQ(reg_u32(&ctx, v1), 20u);
        // The function returns a reference, so the failure path needs an object that outlives the
        // call. A reference to a real write is good only until the next statement() empties the
        // list.
        static const Write none{};
        if (writes.size() != 1) {
            ADD_FAILURE() << "one write-back expected, got " << writes.size();
            return none;
        }
        EXPECT_EQ(writes[0].object, kOwner);
        EXPECT_EQ(writes[0].kind, 9u);
        EXPECT_EQ(writes[0].property, 42u);
        return writes[0];
    }
    // Comparing bit patterns makes the float checks exact and also tells 0.0 from -0.0.
    static std::uint32_t fb(float f) { return std::bit_cast<std::uint32_t>(f); }
    std::uint32_t end = 0;
};

TEST_F(AssignTest, PlainAssignment) {
    statement(11, {float_op(2.5f)});
    const Write& w = run_statement();
    EXPECT_EQ(w.v.x, fb(2.5f));
    EXPECT_EQ(w.v.tag, 8u);
    EXPECT_TRUE(reads.empty()) << "a whole assignment does not read the target";
}

// Changing one component needs the old value first: y becomes 9, converted to a float, while x and
// z come from the read.
TEST_F(AssignTest, PlainAssignmentToAComponentKeepsTheRest) {
    current = vec_op(1, 2, 3);
    statement(11, {int_op(9)}, 2);
    const Write& w = run_statement();
    EXPECT_EQ(w.v.x, fb(1));
    EXPECT_EQ(w.v.y, fb(9));
    EXPECT_EQ(w.v.z, fb(3));
    EXPECT_EQ(w.v.tag, 21u);
}

TEST_F(AssignTest, ScalarOperators) {
    // Operators 5 to 8 add, subtract, multiply and divide. Integer products keep the low 32 bits,
    // so 0x10000 * 0x10001 gives 0x10000, and quotients round toward zero, so -7 / 2 is -3.
    // Dividing by 0 gives integer 0, and so does dividing by a float as small as 0x00800005;
    // 0x00800006 is the first that really divides. Operator 12 gives 0.
    const struct {
        std::uint32_t op;
        Operand cur, rhs;
        Operand want;
    } cases[] = {
        {5, int_op(7), int_op(5), int_op(12)},
        {6, int_op(7), int_op(9), int_op(-2)},
        {7, int_op(0x10000), int_op(0x10001), int_op(0x10000)},
        {8, int_op(-7), int_op(2), int_op(-3)},
        {8, int_op(7), int_op(0), int_op(0)},
        {5, float_op(2.5f), int_op(1), float_op(3.5f)},
        {8, float_op(1.0f), float_op(4.0f), float_op(0.25f)},
        {8, float_op(1.0f), Operand{0x00800005u, 0, 0, 8}, int_op(0)},
        {8, float_op(1.0f), Operand{0x80000001u, 0, 0, 8}, int_op(0)},
        {8, float_op(1.0f), Operand{0x00800006u, 0, 0, 8}, float_op(1.0f / std::bit_cast<float>(0x00800006u))},
        {12, int_op(7), int_op(5), int_op(0)},
        {5, int_op(3), vec_op(1, 1, 1), float_op(3.0f)},  // a vector right-hand side counts as 0.0
    };
    for (const auto& c : cases) {
        current = c.cur;
        statement(c.op, {c.rhs});
        const Write& w = run_statement();
        EXPECT_EQ(w.v.x, c.want.x) << c.op << " " << c.cur.x << " " << c.rhs.x;
        EXPECT_EQ(w.v.tag, c.want.tag) << c.op << " " << c.cur.x << " " << c.rhs.x;
    }
}

TEST_F(AssignTest, IncrementAndDecrement) {
    const struct {
        std::uint32_t op;
        Operand cur, want;
    } cases[] = {{9, int_op(5), int_op(6)}, {10, int_op(5), int_op(4)}, {9, float_op(2.5f), float_op(3.5f)}};
    for (const auto& c : cases) {
        current = c.cur;
        // These two operators take no right-hand side, so the command must end directly after the
        // target token.
        statement(c.op, {});
        const Write& w = run_statement();
        EXPECT_EQ(w.v.x, c.want.x) << c.op;
        EXPECT_EQ(w.v.tag, c.want.tag);
        EXPECT_EQ(doubles.count("func_80044120"), 0u) << "nothing is evaluated";
    }
    // A whole vector keeps its value; one component moves by 1.0.
    current = vec_op(1, 2, 3);
    statement(9, {});
    // A copy is needed here, because the next statement() clears the list that the returned
    // reference points into.
    Write w = run_statement();
    EXPECT_EQ(w.v.x, fb(1));
    EXPECT_EQ(w.v.y, fb(2));
    EXPECT_EQ(w.v.z, fb(3));
    EXPECT_EQ(w.v.tag, 21u);
    statement(10, {}, 3);
    w = run_statement();
    EXPECT_EQ(w.v.x, fb(1));
    EXPECT_EQ(w.v.z, fb(2));
}

TEST_F(AssignTest, VectorOperators) {
    // All cases start from (1, 2, 3). Adding or subtracting a single number leaves a whole vector
    // as it is, while multiplying or dividing by one scales all parts. With a component, only that
    // part moves: dividing z by 2 gives 1.5. Operators 22 and 23 set y and z directly.
    const struct {
        std::uint32_t op, component;
        Operand rhs;
        float x, y, z;
    } cases[] = {
        {5, 0, vec_op(1, 1, 1), 2, 3, 4},  {6, 0, vec_op(1, 1, 1), 0, 1, 2},
        {5, 0, int_op(10), 1, 2, 3},       {6, 0, float_op(1.0f), 1, 2, 3},
        {7, 0, int_op(2), 2, 4, 6},        {8, 0, float_op(2.0f), 0.5f, 1, 1.5f},
        {7, 2, int_op(5), 1, 10, 3},       {8, 3, int_op(2), 1, 2, 1.5f},
        {5, 1, float_op(0.5f), 1.5f, 2, 3}, {22, 0, float_op(9.0f), 1, 9, 3},
        {23, 0, int_op(-1), 1, 2, -1},     {12, 0, vec_op(1, 1, 1), 0, 0, 0},
    };
    for (const auto& c : cases) {
        current = vec_op(1, 2, 3);
        statement(c.op, {c.rhs}, c.component);
        const Write& w = run_statement();
        EXPECT_EQ(w.v.x, fb(c.x)) << c.op << " " << c.component;
        EXPECT_EQ(w.v.y, fb(c.y)) << c.op << " " << c.component;
        EXPECT_EQ(w.v.z, fb(c.z)) << c.op << " " << c.component;
        EXPECT_EQ(w.v.tag, 21u);
    }
}

TEST_F(AssignTest, ComponentOperatorWithAVectorRightHandSide) {
    current = vec_op(1, 2, 3);
    statement(21, {vec_op(7, 8, 9)});
    // run_statement() seeds only the first word of the result value. This test needs known numbers
    // in the second and third, because those two reach the write-back in place of the target's own
    // 2 and 3.
    ram.put_words(kValue, {0, fb(-4), fb(-5)});
    store_u32(ram, kCommand, 21);
    EXPECT_EQ(run(func_800503FC), end);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].v.x, fb(0.0f));
    EXPECT_EQ(writes[0].v.y, fb(-4)) << "what the result value held before";
    EXPECT_EQ(writes[0].v.z, fb(-5));
    EXPECT_EQ(writes[0].v.tag, 21u);
}

TEST_F(AssignTest, IndexedMemberOfADesignatedObject) {
    // [qualifier 5 (an indexed member)] [designator 12] <object> [member 0x07] <index 2.9> <rhs>
    const std::uint32_t other = 0x80150000u;
    store_u32(ram, kCommand, 11);
    store_u32(ram, kOps, 5);
    store_u8(ram, kOps + 7, 2);
    store_u32(ram, kOps + 8, 12);
    store_u8(ram, kOps + 15, 2);
    operands[kOps + 16] = int_op(1);  // the designated object expression
    store_u32(ram, kOps + 24, 0x07);
    store_u8(ram, kOps + 31, 11);
    operands[kOps + 32] = float_op(2.9f);
    operands[kOps + 40] = int_op(77);
    // The resolver returns the address of the token after the object expression, and parsing of
    // the member goes on from there. All six 8-byte tokens are used up in the end, which gives the
    // return value of kOps + 48.
    TARVO_REPLACE(doubles, func_8004FFD0, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), kOps + 16);
        store_u32(r, reg_u32(c, a2), other);
        set_ret(c, kOps + 24);
    });
    EXPECT_EQ(run(func_800503FC), kOps + 48);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].object, other);
    EXPECT_EQ(writes[0].kind, 11u);
    EXPECT_EQ(writes[0].member, 7u);
    EXPECT_EQ(writes[0].index, 2u) << "a float index is truncated";
    EXPECT_EQ(writes[0].v.x, 77u);
}

TEST_F(AssignTest, MemberTargetAndAnUnknownReferenceKind) {
    store_u32(ram, kCommand, 11);
    // Only the low byte, 3, may be used as the member number; the upper bits are set to show that
    // they are dropped.
    store_u32(ram, kOps, 0x1234AB03);
    store_u8(ram, kOps + 7, 11);
    operands[kOps + 8] = int_op(4);
    EXPECT_EQ(run(func_800503FC), kOps + 16);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].kind, 11u);
    EXPECT_EQ(writes[0].member, 3u);
    EXPECT_EQ(writes[0].index, 0u);
    EXPECT_EQ(writes[0].property, 3u);
    // A reference token of another kind is not consumed: it is evaluated as the right-hand side.
    writes.clear();
    // With kind 6 the same token serves twice: its kind goes to the write-back, and its value is
    // the right-hand side. The command therefore advances by a single token, and the member stays
    // at 255.
    store_u8(ram, kOps + 7, 6);
    operands[kOps] = int_op(8);
    EXPECT_EQ(run(func_800503FC), kOps + 8);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].kind, 6u);
    EXPECT_EQ(writes[0].member, 255u);
}

// INT32_MIN / -1 would be 2147483648, one more than a signed word can hold, so the break is taken
// and the process exits. The call therefore runs in a child process. Death tests match the error
// stream only, which is why standard output is redirected there after a flush.
TEST_F(AssignTest, IntegerDivisionOverflowStopsAtTheGamesBreak) {
    current = int_op(INT32_MIN);
    statement(8, {int_op(-1)});
    set_reg(&ctx, a0, kOwner);
    set_reg(&ctx, a1, kOps);
    set_reg(&ctx, a2, kValue);
    // The break report goes to the standard output stream.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            func_800503FC(ram, &ctx);
        },
        ::testing::ExitedWithCode(1), "Encountered break at original vram 0x80050B84");
}

// Components count from 1 and only the low byte is used, so 0x102 means y while 0x100 means 0 and
// stores nothing. The float travels in a2 as raw bits, because in the o32 convention a float after
// integer arguments uses a general register.
TEST_F(AssignTest, ComponentServices) {
    const std::uint32_t v = 0x80170000u;
    ram.put_words(v, {1, 2, 3, 99});
    for (std::uint32_t c : {0u, 4u, 0x100u}) {
        set_reg(&ctx, a0, c);
        set_reg(&ctx, a1, v);
        set_reg(&ctx, a2, fb(5.0f));
        EXPECT_TRUE(call_checked(func_80050370, ram, &ctx));
    }
    EXPECT_EQ(load_u32(ram, v), 1u) << "other components store nothing";
    set_reg(&ctx, a0, 0x102);
    EXPECT_TRUE(call_checked(func_80050370, ram, &ctx));
    EXPECT_EQ(load_u32(ram, v + 4), fb(5.0f));
    EXPECT_EQ(fpr_u32(&ctx, 0), fb(5.0f));
    // func_800503BC builds a fresh vector: it clears the other two components and sets the tag to
    // 21, whereas func_80050370 changes only the one component.
    set_reg(&ctx, a0, 3);
    set_reg(&ctx, a1, v);
    set_reg(&ctx, a2, fb(6.0f));
    EXPECT_TRUE(call_checked(func_800503BC, ram, &ctx));
    EXPECT_EQ(load_u32(ram, v), 0u);
    EXPECT_EQ(load_u32(ram, v + 4), 0u);
    EXPECT_EQ(load_u32(ram, v + 8), fb(6.0f));
    EXPECT_EQ(load_u32(ram, v + 12), 21u);
}

}  // namespace
