// The token scanners of the evaluator, the target flag of a function command, and the loop
// statements: the bracketed-block scanner with its cache, loop, loop-end and break.
#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

constexpr std::uint32_t kLoopDepth = 0x800C063Cu, kLoopTokens = 0x800DFD80u, kLoopCounts = 0x800DD1D0u,
                        kLoopStarts = 0x800F2548u;
constexpr std::uint32_t kFunctionTable = 0x800BFBE0u;

struct Tok {
    std::uint32_t word;
    std::uint8_t depth, kind;
};
constexpr Tok open_tok() { return {20, 2, 4}; }
constexpr Tok close_tok() { return {21, 2, 4}; }
constexpr Tok plain(std::uint8_t depth = 2) { return {0, depth, 6}; }
constexpr Tok end_tok() { return {0, 0, 8}; }

// The game's own scanners and accessor, with no stand-ins.
class ScanTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    static constexpr std::uint32_t at(int i) { return kCommand + 8 * static_cast<std::uint32_t>(i); }
    void tokens(std::initializer_list<Tok> ts) {
        std::uint32_t a = kCommand;
        for (const Tok& t : ts) {
            store_u32(ram, a, t.word);
            store_u8(ram, a + 6, t.depth);
            store_u8(ram, a + 7, t.kind);
            a += 8;
        }
    }
    std::uint32_t call_on(TranslatedFunc f, std::uint32_t x0) { return call_with_args(f, ram, &ctx, x0); }
};

TEST_F(ScanTest, ScannersStopOnDepthOrAtAnEndToken) {
    // depths 2 3 4 2 1 end
    tokens({{0, 2, 6}, {0, 3, 6}, {0, 4, 6}, {0, 2, 6}, {0, 1, 6}, {0, 5, 8}});
    const struct {
        int start, after_expr, after_list;
    } cases[] = {
        {0, 3, 4},  // the expression spans tokens 0..2; the operand list ends at the shallower 4
        {1, 3, 3},  // the next token is shallower: both stop there
        {2, 3, 3},
        {3, 4, 4},  // the next token is not deeper: a0 + 8
        {4, 5, 5},  // an end token ends every scan
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_on(func_80043EC4, at(c.start)), at(c.after_expr)) << c.start;
        EXPECT_EQ(call_on(func_80043E30, at(c.start)), at(c.after_list)) << c.start;
    }
    // An end token that is deeper still stops both.
    tokens({{0, 1, 6}, {0, 2, 6}, {0, 7, 8}, {0, 0, 6}});
    EXPECT_EQ(call_on(func_80043EC4, at(0)), at(2));
    EXPECT_EQ(call_on(func_80043E30, at(0)), at(2));
}

TEST_F(ScanTest, TargetFlagOfAFunctionCommand) {
    store_u32(ram, kFunctionTable + 8 * 5, 0x80012345u);
    store_u8(ram, kFunctionTable + 8 * 5 + 4, 0xA7);
    store_u8(ram, kFunctionTable + 8 * 5 + 5, 0x11);
    EXPECT_EQ(call_on(func_8004A4C0, 5), 0xA7u);
    EXPECT_EQ(reg_u32(&ctx, a0), 40u) << "a0 is left as the entry offset";
}

class LoopTest : public ScriptTest {
protected:
    static constexpr std::uint32_t at(int i) { return kCommand + 8 * static_cast<std::uint32_t>(i); }
    void tokens(std::initializer_list<Tok> ts, std::uint32_t from = kCommand) {
        for (const Tok& t : ts) {
            store_u32(ram, from, t.word);
            store_u16(ram, from + 4, 0);
            store_u8(ram, from + 6, t.depth);
            store_u8(ram, from + 7, t.kind);
            from += 8;
        }
    }
    std::uint32_t call_on(TranslatedFunc f, std::uint32_t x0) {
        set_reg(&ctx, a0, x0);
        EXPECT_TRUE(call_checked(f, ram, &ctx));
        return ret_u32(&ctx);
    }
    // A handler called with a1 = ops (owner in a0, the value in a2).
    std::uint32_t handler(TranslatedFunc f, std::uint32_t ops) {
        set_reg(&ctx, a0, kOwner);
        set_reg(&ctx, a1, ops);
        set_reg(&ctx, a2, kValue);
        EXPECT_TRUE(call_checked(f, ram, &ctx));
        return ret_u32(&ctx);
    }
    std::int32_t depth() const { return load_s32(ram, kLoopDepth); }
    std::uint32_t skip_of(std::uint32_t tok) const { return load_u16(ram, tok + 4); }
};

TEST_F(LoopTest, BlockScannerCases) {
    const struct {
        const char* name;
        std::vector<Tok> stream;
        int end;
        std::int32_t level;
    } cases[] = {
        {"loop with a count", {{3, 1, 5}, plain(), open_tok(), plain(), plain(), close_tok(), end_tok()}, 6, 0},
        {"nested blocks", {{3, 1, 5}, open_tok(), open_tok(), plain(), close_tok(), plain(), close_tok(), plain(1), end_tok()},
         7, 0},
        {"close before any open", {{3, 1, 5}, close_tok(), plain(), end_tok()}, 2, -1},
        {"no closing token", {{3, 1, 5}, open_tok(), plain(), end_tok()}, 3, 1},
    };
    for (const auto& c : cases) {
        std::uint32_t a = kCommand;
        for (const Tok& t : c.stream) {
            tokens({t}, a);
            a += 8;
        }
        set_reg(&ctx, a3, 0x55);
        EXPECT_EQ(call_on(func_80057A98, at(0)), at(c.end)) << c.name;
        EXPECT_EQ(reg_u32(&ctx, a1), at(c.end)) << c.name;
        EXPECT_EQ(reg_s32(&ctx, a3), c.level) << c.name;
        EXPECT_EQ(skip_of(at(0)), static_cast<std::uint32_t>(c.end)) << c.name;
    }
    // A second scan is answered from the cache without walking (a1 = the start).
    tokens({end_tok()}, at(1));
    EXPECT_EQ(call_on(func_80057A98, at(0)), at(3));
    EXPECT_EQ(reg_u32(&ctx, a1), at(0));
    // Starting on an end token answers it and caches 0.
    tokens({end_tok()});
    store_u16(ram, at(0) + 4, 0);
    EXPECT_EQ(call_on(func_80057A98, at(0)), at(0));
    EXPECT_EQ(skip_of(at(0)), 0u);
}

// [loop, count, open, a, b, close, end]; the body's loop-end command is reached with a1 = b.
class LoopRunTest : public LoopTest {
protected:
    void SetUp() override {
        LoopTest::SetUp();
        tokens({{3, 1, 5}, plain(), open_tok(), plain(), plain(), close_tok(), end_tok()});
    }
};

TEST_F(LoopRunTest, BodyRunsCountTimes) {
    store_u32(ram, kLoopDepth, 2);
    operands[at(1)] = int_op(3);
    EXPECT_EQ(handler(func_80057B30, at(1)), at(2)) << "into the body";
    EXPECT_EQ(depth(), 3);
    EXPECT_EQ(load_u32(ram, kLoopTokens + 8), at(0));
    EXPECT_EQ(load_u32(ram, kLoopStarts + 8), at(2));
    EXPECT_EQ(load_u32(ram, kLoopCounts + 8), 3u);
    EXPECT_EQ(handler(func_80057BB8, at(4)), at(2));
    EXPECT_EQ(handler(func_80057BB8, at(4)), at(2));
    EXPECT_EQ(handler(func_80057BB8, at(4)), at(4)) << "the third pass ends the loop";
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(load_u32(ram, kLoopCounts + 8), 0u);
}

TEST_F(LoopRunTest, ZeroCountSkipsTheBlockAndNegativeRunsOnce) {
    operands[at(1)] = int_op(0);
    EXPECT_EQ(handler(func_80057B30, at(1)), at(6));
    EXPECT_EQ(skip_of(at(0)), 6u);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(load_u32(ram, kLoopTokens), at(0)) << "the stale entry is written";

    operands[at(1)] = int_op(-4);
    EXPECT_EQ(handler(func_80057B30, at(1)), at(2));
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(handler(func_80057BB8, at(4)), at(4));
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(load_s32(ram, kLoopCounts), -5);
    // Loop-end outside any loop changes nothing.
    store_u32(ram, kLoopCounts, 9);
    EXPECT_EQ(handler(func_80057BB8, at(4)), at(4));
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(load_u32(ram, kLoopCounts), 9u);
    EXPECT_EQ(handler(func_80057C84, at(3)), at(3));
}

// outer loop { inner loop { break n } } then the statement after both.
class BreakTest : public LoopTest {
protected:
    void SetUp() override {
        LoopTest::SetUp();
        tokens({{3, 1, 5}, plain(), open_tok(), {3, 2, 5}, plain(), open_tok(), {4, 3, 5}, plain(3), close_tok(),
                close_tok(), plain(1), end_tok()});
        operands[at(1)] = int_op(2);
        operands[at(4)] = int_op(2);
        EXPECT_EQ(handler(func_80057B30, at(1)), at(2));
        EXPECT_EQ(handler(func_80057B30, at(4)), at(5));
        EXPECT_EQ(depth(), 2);
    }
};

TEST_F(BreakTest, LevelsAreCutToTheLoopsInProgress) {
    const struct {
        std::int32_t level;
        int after;
        std::int32_t depth;
    } cases[] = {{0, 9, 1}, {1, 10, 0}, {5, 10, 0}, {-3, 9, 1}};
    for (const auto& c : cases) {
        store_u32(ram, kLoopDepth, 2);
        operands[at(7)] = int_op(c.level);
        EXPECT_EQ(handler(func_80057C14, at(7)), at(c.after)) << c.level;
        EXPECT_EQ(depth(), c.depth) << c.level;
    }
}

TEST_F(BreakTest, OutsideAnyLoopNothingIsLeft) {
    store_u32(ram, kLoopDepth, 0);
    store_u32(ram, kLoopTokens, 0);  // a stale entry that must not be scanned from
    operands[at(7)] = int_op(0);
    EXPECT_EQ(handler(func_80057C14, at(7)), at(8));
    EXPECT_EQ(depth(), 0);
}

}  // namespace
