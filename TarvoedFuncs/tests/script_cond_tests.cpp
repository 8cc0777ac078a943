// Value conditions of the scripts: comparisons, short-circuit logic, the clock test, value and
// object tests, the near-zero vector test and the global-state conditions.
#include <cmath>
#include <limits>

#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

constexpr std::uint32_t kClock = 0x800E1BC4u;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class CondTest : public ScriptTest {
protected:
    // The result word (the dispatcher's cleared word is the value record's first word here).
    std::uint32_t truth() const { return load_u32(ram, kValue); }
    // The value record is shared by all cases, so the word is zeroed before each run; otherwise a
    // 1 left by the previous case could pass for a true result.
    std::uint32_t cond(TranslatedFunc f) {
        store_u32(ram, kValue, 0);
        return run(f);
    }
};

TEST_F(CondTest, Comparisons) {
    // Ids 3 to 8 stand for =, <>, <, >, <= and >=. An integer and a float are compared by value,
    // so 2.5 < 3 holds. With NaN only <> is true. Vectors know only = and <>, and an id outside
    // the range is false without an error.
    const struct {
        const char* name;
        std::uint32_t id;
        Operand l, r;
        std::uint32_t expect;
    } cases[] = {
        {"int = float", 3, int_op(3), float_op(3.0f), 1},
        {"float < int", 5, float_op(2.5f), int_op(3), 1},
        {"int vs vector takes the x word as an integer", 3, int_op(5), {5, 0, 0, 21}, 1},
        {"signed ints", 5, int_op(-1), int_op(1), 1},
        {"ints >", 6, int_op(-1), int_op(1), 0},
        {"ints <=", 7, int_op(4), int_op(4), 1},
        {"ints >=", 8, int_op(3), int_op(4), 0},
        {"ints <>", 4, int_op(3), int_op(4), 1},
        {"floats >=", 8, float_op(4.0f), float_op(-1.0f), 1},
        {"NaN =", 3, float_op(kNaN), float_op(kNaN), 0},
        {"NaN <>", 4, float_op(kNaN), float_op(kNaN), 1},
        {"NaN <", 5, float_op(kNaN), float_op(1.0f), 0},
        {"NaN >", 6, float_op(1.0f), float_op(kNaN), 0},
        {"NaN <=", 7, float_op(kNaN), float_op(kNaN), 0},
        {"NaN >=", 8, float_op(kNaN), float_op(kNaN), 0},
        {"vectors =", 3, vec_op(1, 2, 3), vec_op(1, 2, 3), 1},
        {"vectors <>", 4, vec_op(1, 2, 3), vec_op(1, 2, 3), 0},
        {"vectors differ in z", 4, vec_op(1, 2, 3), vec_op(1, 2, 4), 1},
        {"vector with NaN <>", 4, vec_op(1, kNaN, 3), vec_op(1, kNaN, 3), 1},
        {"vectors have no order", 5, vec_op(1, 2, 3), vec_op(4, 5, 6), 0},
        {"id out of range", 9, int_op(1), int_op(1), 0},
        {"float id out of range", 2, float_op(1.0f), float_op(1.0f), 0},
    };
    for (const auto& c : cases) {
        command(c.id, {c.l, c.r});
        // Both operands are evaluated and consumed even when the id or the operand types allow no
        // comparison, so the script continues at the right token.
        EXPECT_EQ(cond(func_8005C040), kOps + 16) << c.name;
        EXPECT_EQ(truth(), c.expect) << c.name;
        EXPECT_EQ(evaluated(), (std::vector<int>{0, 1})) << c.name;
    }
}

// Logic conditions over [cmd, op1, op2, op2's child, next statement]; the second operand's
// span is found by the game's own scanner and cached in its token.
class LogicTest : public CondTest {
protected:
    // The depths describe a tree: the command at 1, its operands at 2, the second operand's child
    // at 3, and the next statement back at 1. The second operand's span therefore is itself and
    // its child, and skipping it leads to kOps + 24.
    void SetUp() override {
        CondTest::SetUp();
        put_token(kCommand, 1, 5);
        put_token(kOps, 2, 6);
        put_token(kOps + 8, 2, 6);
        put_token(kOps + 16, 3, 6);
        put_token(kOps + 24, 1, 5);
    }
    // The halfword at +4 is where the span gets cached, and zero means not yet scanned. command()
    // writes only the first word of the command token, so these headers survive it.
    void put_token(std::uint32_t at, std::uint8_t depth, std::uint8_t kind) {
        store_u16(ram, at + 4, 0);
        store_u8(ram, at + 6, depth);
        store_u8(ram, at + 7, kind);
    }
};

TEST_F(LogicTest, ShortCircuitAndRawWords) {
    // The expected next token depends on who moves past the second operand. The evaluator double
    // advances one token, ending on the child at kOps + 16, while the game's scanner also passes
    // the child and ends at kOps + 24.
    const struct {
        std::uint32_t id;
        std::int32_t first, second;
        std::uint32_t expect, next;
        bool second_evaluated;
    } cases[] = {
        {0, 5, 9, 9, kOps + 16, true},    // and: the second decides, its raw word is stored
        {0, 0, 9, 0, kOps + 24, false},   // and: a zero first operand skips the second
        {1, 5, 9, 5, kOps + 24, false},   // or: the first's raw word
        {1, 0, 9, 9, kOps + 16, true},
        {1, 0, 0, 0, kOps + 16, true},
        {2, 0, 9, 1, kOps + 8, false},    // not
        {2, 7, 9, 0, kOps + 8, false},
        {3, 7, 9, 0, kOps + 8, false},    // any other id
    };
    for (const auto& c : cases) {
        // Clears the span cached by an earlier case, so that each skip is scanned anew.
        store_u16(ram, kOps + 8 + 4, 0);
        command(c.id, {int_op(c.first), int_op(c.second)});
        EXPECT_EQ(cond(func_8005C2F8), c.next) << c.id << " " << c.first;
        EXPECT_EQ(truth(), c.expect) << c.id << " " << c.first;
        EXPECT_EQ(evaluated().size(), c.second_evaluated ? 2u : 1u) << c.id << " " << c.first;
    }
}

TEST_F(LogicTest, SkippedOperandSpanIsCached) {
    command(0, {int_op(0), int_op(1)});
    EXPECT_EQ(cond(func_8005C2F8), kOps + 24);
    // The count is in tokens: the operand and its one child.
    EXPECT_EQ(load_u16(ram, kOps + 8 + 4), 2u);
    // The second run takes the cached count, whatever the depths say now.
    put_token(kOps + 16, 1, 6);
    // With the child now at depth 1, a new scan would stop after one token and return kOps + 16.
    // Still getting kOps + 24 proves that the cached 2 was used.
    EXPECT_EQ(cond(func_8005C2F8), kOps + 24);
}

TEST_F(CondTest, ClockDistanceIsPlainUnsigned) {
    // The distance is the larger value minus the smaller, so it works in both directions, and it
    // passes when it is at least the span: 1000 and 400 are 600 apart, which passes for 600 and
    // fails for 601. Equal times pass a span of 0.
    const struct {
        std::uint32_t clock, time, span, expect;
    } cases[] = {
        {1000, 400, 600, 1}, {1000, 400, 601, 0}, {400, 1000, 600, 1}, {400, 1000, 601, 0},
        {5, 0xFFFFFFF0u, 20, 1},  // no modular difference across the wrap: the distance is huge
        {7, 7, 0, 1},
    };
    for (const auto& c : cases) {
        store_u32(ram, kClock, c.clock);
        command(0, {int_op(static_cast<std::int32_t>(c.time)), int_op(static_cast<std::int32_t>(c.span))});
        EXPECT_EQ(cond(func_8005C6D4), kOps + 16);
        EXPECT_EQ(truth(), c.expect) << c.clock << " " << c.time << " " << c.span;
    }
}

TEST_F(CondTest, ValueAndObjectTests) {
    constexpr std::uint32_t kObj = 0x80150000u, kOptions = 0x80150100u;
    store_u32(ram, kObj + 4, kOptions);
    // Id 20 is true for a nonzero word and 21 for zero, both stored as exactly 0 or 1. Id 19
    // follows the object's pointer at +4 to the byte at +0x25: 0xFE is true, 0x01 is not, and a
    // null object or null pointer is false. Id 18 gives 0 even for a nonzero word.
    const struct {
        std::uint32_t id, word;
        std::uint8_t byte25;
        std::uint32_t expect;
    } cases[] = {
        {20, 0, 0, 0}, {20, 3, 0, 1}, {21, 0xFFFFFFFFu, 0, 0}, {21, 0, 0, 1},
        {19, kObj, 0xFE, 1}, {19, kObj, 0x01, 0}, {19, 0, 0, 0}, {19, kObj + 8, 0, 0},  // +0x04 of that is 0
        {18, 1, 0, 0},
    };
    for (const auto& c : cases) {
        store_u8(ram, kOptions + 0x25, c.byte25);
        command(c.id, {{c.word, 0, 0, 11}});
        EXPECT_EQ(cond(func_8005C754), kOps + 8);
        EXPECT_EQ(truth(), c.expect) << c.id << " " << c.word;
    }
}

TEST_F(CondTest, NearZeroVector) {
    // The limit is given by its bits so that the edge is hit exactly. Every component must lie
    // strictly below it in magnitude: 9e-6 passes with either sign, the limit itself fails with
    // either sign, and NaN fails as well.
    const float bound = std::bit_cast<float>(0x3727C5ACu);
    const struct {
        Operand v;
        std::uint32_t expect;
    } cases[] = {
        {vec_op(0, 0, 0), 1},
        {vec_op(-9e-6f, 0, 9e-6f), 1},
        {vec_op(bound, 0, 0), 0},
        {vec_op(0, 0, -bound), 0},
        {vec_op(kNaN, 0, 0), 0},
    };
    for (const auto& c : cases) {
        command(0, {c.v});
        EXPECT_EQ(cond(func_8005CCB8), kOps + 8);
        EXPECT_EQ(truth(), c.expect);
    }
}

TEST_F(CondTest, GlobalStateConditions) {
    const struct {
        TranslatedFunc f;
        const void* query;
        std::uint32_t word;
    } queries[] = {{func_8005D0A0, reinterpret_cast<const void*>(&func_800A62C0), 0x1234u},
                   {func_8005D0D8, reinterpret_cast<const void*>(&func_800A62DC), 0u}};
    for (const auto& q : queries) {
        const std::uint32_t word = q.word;
        // The double is installed by address because the function differs in each round. These
        // handlers take no operands and pass their own arguments straight on.
        doubles.replace(q.query, "query", [word](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kOwner) << "the handler's registers reach the query";
            EXPECT_EQ(reg_u32(c, a1), kOps);
            EXPECT_EQ(reg_u32(c, a2), kValue);
            set_ret(c, word);
        });
        // The word starts as 0xAAAA and not as zero, so that the second query, which returns 0,
        // proves that a false result is written too.
        store_u32(ram, kValue, 0xAAAAu);
        EXPECT_EQ(run(q.f), kOps);
        EXPECT_EQ(truth(), word);
    }
    // Selector 0 gives 1 when the mode word is 0, and the flag byte when it is 300. Selector 1
    // gives the flag byte, and 2 and 3 give 1. The flag is stored as it is, so 9 stays 9 and is
    // not reduced to 1.
    const struct {
        std::uint32_t mode_word;
        std::int8_t sel;
        std::uint8_t flag;
        std::uint32_t expect;
    } cases[] = {
        {0, 0, 0, 1}, {0, 3, 0, 1}, {300, 0, 0, 0}, {300, 0, 9, 9}, {300, 2, 0, 1}, {0, 1, 0, 0}, {0, 1, 5, 5},
    };
    for (const auto& c : cases) {
        store_u32(ram, 0x8001A1B0u, c.mode_word);
        store_u8(ram, 0x800C3D63u, static_cast<std::uint8_t>(c.sel));
        store_u8(ram, 0x800C3D6Cu, c.flag);
        EXPECT_EQ(cond(func_8005D110), kOps);
        EXPECT_EQ(truth(), c.expect) << c.mode_word << " " << int(c.sel);
    }
    // This one runs on the globals left by the last case, where the flag is 5, and still gives 1.
    EXPECT_EQ(cond(func_8005D164), kOps);
    EXPECT_EQ(truth(), 1u);
}

}  // namespace
