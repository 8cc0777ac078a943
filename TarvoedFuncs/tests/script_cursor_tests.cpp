// Route cursor commands and the variable flag commands of the scripts.
#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

class CursorTest : public ScriptTest {
protected:
    // The handlers reach the cursor from the resolved target: target + 4 holds info, and info +
    // 0x18 holds the cursor. A test takes the cursor away by zeroing that last word.
    const std::uint32_t info = 0x80141000u, cursor = 0x80142000u, graph = 0x80143000u, route = 0x80144000u;
    // Read by the route lookup double at call time, so a test can set it to 0 to act out a lookup
    // that finds nothing.
    std::uint32_t route_result = route;
    void SetUp() override {
        ScriptTest::SetUp();
        store_u32(ram, target + 4, info);
        store_u32(ram, info + 0x18, cursor);
        TARVO_REPLACE(doubles, func_800450D4, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), graph);
            EXPECT_EQ(reg_u32(c, a1), 77u);
            set_ret(c, route_result);
        });
        TARVO_REPLACE(doubles, func_80033A80);
        TARVO_REPLACE(doubles, func_80033A38);
        TARVO_REPLACE(doubles, func_800455A0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 4); });
    }
    // Covers every call since the test began, unlike errors() and evaluated(), which look only at
    // the last run. Tests with several runs must pick their entry by position.
    CallList calls_of(const std::string& name) const {
        CallList v;
        for (const auto& c : doubles.calls())
            if (c.name == name) v.push_back(c);
        return v;
    }
};

TEST_F(CursorTest, RouteIsHandedToTheCursor) {
    for (std::uint32_t id : {45u, 46u}) {
        command(id, {int_op(static_cast<std::int32_t>(graph)), int_op(77)});
        EXPECT_EQ(run(func_8004B964), kOps + 16);
        EXPECT_EQ(result_i(), 4);
        EXPECT_EQ(tag(), 6u);
    }
    const auto attach = calls_of("func_80033A80");
    // Must hold before the entries are indexed: entry 0 comes from id 45 and entry 1 from id 46,
    // which differ only in the third argument.
    ASSERT_EQ(attach.size(), 2u);
    EXPECT_EQ(attach[0].a[0], cursor);
    EXPECT_EQ(attach[0].a[1], route);
    EXPECT_EQ(attach[0].a[2], 0u) << "bounded";
    EXPECT_EQ(attach[1].a[2], 1u) << "wrapping";
}

TEST_F(CursorTest, NoRouteClearsTheCursor) {
    // A graph without a matching route is different from having no graph: the cursor is cleared
    // once, nothing is attached, and the result is 0.
    route_result = 0;
    command(45, {int_op(static_cast<std::int32_t>(graph)), int_op(77)});
    run(func_8004B964);
    EXPECT_EQ(result_i(), 0);
    EXPECT_EQ(calls_of("func_80033A38").size(), 1u);
    EXPECT_EQ(doubles.count("func_80033A80"), 0u);
}

TEST_F(CursorTest, NoGraphOrNoCursorLeavesTheCursor) {
    // With a null graph both operands are still consumed, but the lookup is not made and the
    // cursor keeps its route. The same holds when the graph is valid and the cursor is null.
    command(45, {int_op(0), int_op(77)});
    EXPECT_EQ(run(func_8004B964), kOps + 16);
    EXPECT_EQ(result_i(), 0);
    store_u32(ram, info + 0x18, 0);
    command(45, {int_op(static_cast<std::int32_t>(graph)), int_op(77)});
    run(func_8004B964);
    EXPECT_EQ(result_i(), 0);
    EXPECT_EQ(doubles.count("func_800450D4"), 0u);
    EXPECT_EQ(doubles.count("func_80033A38"), 0u);
    command(44, {int_op(static_cast<std::int32_t>(graph)), int_op(77)});
    EXPECT_EQ(run(func_8004B964), kOps + 8);
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{39});
}

TEST_F(CursorTest, CursorQueriesAndSteps) {
    // Ids 48 and 49 share one callee, and 49 negates its operand: 3 becomes 0xFFFFFFFD, which is
    // -3. Id 50 is the only one here whose result carries tag 10 instead of the integer tag.
    const struct {
        std::uint32_t id;
        const char* callee;
        std::uint32_t arg, tag;
    } cases[] = {{48, "func_80033B54", 3, 6},           {49, "func_80033B54", 0xFFFFFFFDu, 6},
                 {50, "func_80033BF4", 3, 10},          {51, "func_80033CB4", 3, 6},
                 {52, "func_80033B04", 3, 6}};
    for (auto f : {func_80033B54, func_80033BF4, func_80033CB4, func_80033B04})
        doubles.replace(reinterpret_cast<const void*>(f),
                        f == func_80033B54 ? "func_80033B54" : f == func_80033BF4 ? "func_80033BF4" : f == func_80033CB4 ? "func_80033CB4" : "func_80033B04",
                        [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x100 + reg_u32(c, a1)); });
    for (const auto& c : cases) {
        command(c.id, {int_op(3)});
        EXPECT_EQ(run(func_8004BAB8), kOps + 8) << c.id;
        const auto calls = calls_of(c.callee);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().a[0], cursor);
        EXPECT_EQ(calls.back().a[1], c.arg) << c.id;
        EXPECT_EQ(load_u32(ram, kValue), 0x100 + c.arg);
        EXPECT_EQ(tag(), c.tag) << c.id;
    }
    TARVO_REPLACE(doubles, func_80033AE8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0xFFFFFFFFu); });
    command(47, {});
    EXPECT_EQ(run(func_8004BAB8), kOps);
    EXPECT_EQ(result_i(), -1);
    // An id that is not served reports its error before any operand is read, so the returned token
    // is still kOps.
    command(53, {int_op(3)});
    EXPECT_EQ(run(func_8004BAB8), kOps);
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{39});
}

TEST_F(CursorTest, TargetWithoutACursorPassesOverTheOperandsWithAZeroResult) {
    store_u32(ram, info + 0x18, 0);
    // Without a cursor the operands are passed over through this function and not evaluated. It
    // moves one token here, so kOps + 8 comes back even for id 47, which consumes nothing when a
    // cursor exists.
    TARVO_REPLACE(doubles, func_80043E7C, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 8); });
    for (auto [id, want_tag] : {std::pair{48u, 6u}, std::pair{50u, 10u}, std::pair{47u, 6u}}) {
        // The 0x55 markers must be replaced: the handler writes a zero with the tag the id would
        // normally have, so the script reads a valid value.
        store_u32(ram, kValue, 0x55);
        store_u32(ram, kValue + 12, 0x55);
        command(id, {int_op(3)});
        EXPECT_EQ(run(func_8004BAB8), kOps + 8) << "a token, never 0";
        EXPECT_EQ(result_i(), 0) << id;
        EXPECT_EQ(tag(), want_tag) << id;
        EXPECT_EQ(reg_u32(&ctx, v1), want_tag) << id;
    }
    EXPECT_EQ(doubles.count("func_80044120"), 0u);
}

// ---- variable flags

class FlagTest : public ScriptTest {
protected:
    const std::uint32_t info = 0x80141000u, cell = 0x80142000u, runner = 0x80143000u;
    // The variable's flag words by index, with 2, 4 and 32 bits set. Word 0 has only its lowest
    // and highest bits, which tests both ends of a word.
    std::vector<std::uint32_t> words{0x80000001u, 0x0000000Fu, 0xFFFFFFFFu};
    std::vector<std::uint32_t> indexes;
    void SetUp() override {
        ScriptTest::SetUp();
        // Owner and target share one info block, which leads through the cell at +0x0C to the
        // runner. Zeroing the cell leaves the object without a runner.
        for (std::uint32_t o : {kOwner, target}) store_u32(ram, o + 4, info);
        store_u32(ram, info + 0x0C, cell);
        store_u32(ram, cell, runner);
        // Acts as the variable reader: it writes word i through a3 and returns 1, or returns 0 and
        // writes nothing when the index is past the end.
        TARVO_REPLACE(doubles, func_800431D0, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 9u);
            EXPECT_EQ(reg_u32(c, a2), runner);
            const std::uint32_t i = reg_u32(c, a1);
            indexes.push_back(i);
            if (i < words.size()) {
                store_u32(r, reg_u32(c, a3), words[i]);
                set_ret(c, 1);
            } else {
                set_ret(c, 0);
            }
        });
    }
    // Variable token (number 9 in its low byte, kind 11) followed by the flag numbers.
    void flags(std::uint32_t id, std::initializer_list<std::int32_t> ns) {
        store_u32(ram, kCommand, id);
        // Only the low byte is the variable number, so 0x109 must reach the reader as 9.
        store_u32(ram, kOps, 0x109);
        store_u8(ram, kOps + 7, 11);
        std::uint32_t t = kOps + 8;
        for (std::int32_t n : ns) {
            operands[t] = int_op(n);
            t += 8;
        }
    }
};

TEST_F(FlagTest, SingleFlag) {
    // Flags count from 1: flag n is bit (n - 1) % 32 of word (n - 1) / 32, so 33 is bit 0 of word
    // 1. The word index is cut to a byte: 8193 gives 256 and thus word 0, and flag 0 gives 0xFF,
    // which the reader refuses, so the result is 0.
    const struct {
        std::int32_t n;
        std::uint32_t want, index;
    } cases[] = {{1, 1, 0}, {2, 0, 0}, {32, 1, 0}, {33, 1, 1}, {37, 0, 1}, {8193, 1, 0}, {0, 0, 0xFF}};
    for (const auto& c : cases) {
        indexes.clear();
        flags(78, {c.n});
        EXPECT_EQ(run(func_8004D98C), kOps + 16);
        EXPECT_EQ(load_u32(ram, kValue), c.want) << c.n;
        EXPECT_EQ(tag(), 6u);
        EXPECT_EQ(indexes, std::vector<std::uint32_t>{c.index}) << c.n;
    }
}

TEST_F(FlagTest, CountOfARange) {
    // Both ends are included and a range may cross words: 32 to 34 takes bit 31 of word 0 and bits
    // 0 and 1 of word 1, giving 3. A reversed range counts 0, and words past the end add nothing,
    // so 65 to 200 gives 32.
    const struct {
        std::int32_t n, m;
        std::uint32_t want;
    } cases[] = {{1, 64, 2 + 4}, {1, 96, 2 + 4 + 32}, {2, 31, 0}, {32, 34, 1 + 2}, {5, 3, 0}, {33, 33, 1}, {65, 200, 32}};
    for (const auto& c : cases) {
        flags(79, {c.n, c.m});
        EXPECT_EQ(run(func_8004D98C), kOps + 24);
        EXPECT_EQ(load_u32(ram, kValue), c.want) << c.n << ".." << c.m;
        EXPECT_EQ(tag(), 6u);
    }
}

TEST_F(FlagTest, DesignatedObjectAndUnservedId) {
    // A leading designator names the object whose variable is read.
    const std::uint32_t other_info = 0x80148000u, other_cell = 0x80149000u;
    // The tokens are laid out by hand because kind 2 at kOps marks a designator, which moves the
    // variable to kOps + 16 and the flag number to kOps + 24.
    store_u32(ram, kCommand, 78);
    store_u8(ram, kOps + 7, 2);
    store_u32(ram, kOps + 16, 0x109);
    operands[kOps + 24] = int_op(1);
    const std::uint32_t other = 0x80147000u;
    store_u32(ram, other + 4, other_info);
    store_u32(ram, other_info + 0x0C, other_cell);
    store_u32(ram, other_cell, runner);
    TARVO_REPLACE(doubles, func_8004FFD0, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), kOps + 8);
        store_u32(r, reg_u32(c, a2), other);
        set_ret(c, kOps + 16);
    });
    EXPECT_EQ(run(func_8004D98C), kOps + 32);
    EXPECT_EQ(load_u32(ram, kValue), 1u);
    flags(80, {1});
    EXPECT_EQ(run(func_8004D98C), kOps + 16);
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{39});
    // The previous run left 1 here, so the 0 was written by this one: this handler stores an
    // integer zero even when it reports an unserved id.
    EXPECT_EQ(load_u32(ram, kValue), 0u);
    EXPECT_EQ(tag(), 6u);
}

TEST_F(FlagTest, ObjectWithoutAScriptRunnerReadsZeros) {
    // A null runner must be noticed before the reader is called, and the count is then simply 0.
    store_u32(ram, cell, 0);
    flags(79, {1, 64});
    run(func_8004D98C);
    EXPECT_EQ(load_u32(ram, kValue), 0u);
    EXPECT_EQ(doubles.count("func_800431D0"), 0u);
}

}  // namespace
