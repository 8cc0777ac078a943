// List cursor component: reset and attach, key lookups, bounded and wrapping moves with their
// fatal stops, keys by position and the value between neighbours.
#include <unistd.h>

#include <cstdio>

#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

class ListCursorTest : public AnimTest {
protected:
    // The cursor keeps its list at offset 0, its position at 4 and the wrapping byte at 8. The
    // list has its first node at 0 and its count at 8. Nodes are 16 bytes, with the next node at 0
    // and the key at 12.
    const std::uint32_t c = 0x80100000u, list = 0x80100100u, nodes = 0x80100200u;
    // A chain of nodes with these keys, from the first node on; n stored in the list.
    void chain(const std::vector<std::uint32_t>& keys, bool wrapping, std::int32_t position = 0) {
        store_u32(ram, list, keys.empty() ? 0u : nodes);
        store_u32(ram, list + 8, static_cast<std::uint32_t>(keys.size()));
        for (std::uint32_t i = 0; i < keys.size(); ++i) {
            store_u32(ram, nodes + 16 * i, i + 1 < keys.size() ? nodes + 16 * (i + 1) : 0u);
            store_u32(ram, nodes + 16 * i + 12, keys[i]);
        }
        // The cursor's fields are written directly, so a test can start from any position without
        // going through attach.
        store_u32(ram, c, list);
        store_u32(ram, c + 4, static_cast<std::uint32_t>(position));
        store_u8(ram, c + 8, wrapping ? 1 : 0);
    }
    std::int32_t position() const { return load_s32(ram, c + 4); }
};

TEST_F(ListCursorTest, ResetAndAttach) {
    TARVO_REPLACE(doubles, func_80044DF0);
    call(func_80033A38, 0);
    EXPECT_TRUE(doubles.calls().empty());
    // Reset lets go of a list the cursor still points to, so memory for a new cursor needs a 0
    // here first.
    store_u32(ram, c, 0);
    call(func_80033A1C, c);  // a new cursor
    EXPECT_EQ(position(), -1);
    EXPECT_EQ(call(func_80033AE8, c), 0xFFFFFFFFu);
    EXPECT_TRUE(doubles.calls().empty()) << "no list to let go of";
    call(func_80033A80, c, list, 0x101);
    EXPECT_EQ(load_u32(ram, c), list);
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(load_u8(ram, c + 8), 1) << "the low byte of the flag";
    EXPECT_EQ(call(func_80033AE8, c), 0u);
    // Attaching over a list lets go of the old one, which is call 0 of the double; the reset
    // further down makes call 1.
    call(func_80033A80, c, 0x80100180u, 0);
    EXPECT_EQ(calls_of("func_80044DF0").at(0).a[0], list) << "the old list is let go of";
    call(func_80033A80, c, 0, 1);
    call(func_80033A80, 0, list, 1);
    EXPECT_EQ(load_u32(ram, c), 0x80100180u) << "attaching no list changes nothing";
    call(func_80033A38, c);
    EXPECT_EQ(calls_of("func_80044DF0").at(1).a[0], 0x80100180u);
    EXPECT_EQ(load_u32(ram, c), 0u);
    EXPECT_EQ(position(), -1);
    EXPECT_EQ(load_u8(ram, c + 8), 0);
    EXPECT_EQ(call(func_80033AE8, 0), 0xFFFFFFFFu);
}

TEST_F(ListCursorTest, KeysAndPositionsCountFromTheEndOfTheChain) {
    chain({0xA, 0xB, 0xC}, false);
    // A position is count - 1 minus the node's place in the chain: 0xA is the first of three nodes
    // and so has position 2. A missing key gives -1.
    const std::pair<std::uint32_t, std::uint32_t> lookups[] = {{0xA, 2}, {0xB, 1}, {0xC, 0}, {0xD, 0xFFFFFFFFu}};
    for (const auto& [key, want] : lookups) EXPECT_EQ(call(func_80033B04, c, key), want) << key;
    const std::pair<std::int32_t, std::uint32_t> keys[] = {{0, 0xC}, {1, 0xB}, {2, 0xA}, {3, 0}, {-1, 0}};
    for (const auto& [p, want] : keys) EXPECT_EQ(call(func_80033BF4, c, static_cast<std::uint32_t>(p)), want) << p;
    chain({0xA, 0xB, 0xC}, true);
    // Wrapping takes the position modulo the count of 3: 3 becomes 0, -1 becomes 2 and 7 becomes
    // 1.
    const std::pair<std::int32_t, std::uint32_t> wrapped[] = {{3, 0xC}, {-1, 0xA}, {7, 0xB}};
    for (const auto& [p, want] : wrapped) EXPECT_EQ(call(func_80033BF4, c, static_cast<std::uint32_t>(p)), want) << p;
    chain({}, false);
    EXPECT_EQ(call(func_80033B04, c, 0xA), 0xFFFFFFFFu) << "no first node";
    EXPECT_EQ(call(func_80033B04, 0, 0xA), 0xFFFFFFFFu);
    EXPECT_EQ(call(func_80033BF4, 0, 0), 0u);
}

TEST_F(ListCursorTest, MovesAreBoundedOrWrap) {
    // With five nodes, 3 + 4 = 7 wraps to 2. 3 - 9 = -6 leaves remainder -1, which becomes 4,
    // while -5 leaves 0 and must not become 5. A bounded move past either end returns -1 and keeps
    // the old position.
    const struct {
        bool wrapping;
        std::int32_t from, step;
        std::uint32_t result;
        std::int32_t after;
    } cases[] = {
        {true, 3, 4, 2, 2},     {true, 3, -9, 4, 4},   {true, 0, -5, 0, 0},  {true, 4, 1, 0, 0},
        {false, 4, 1, 0xFFFFFFFFu, 4}, {false, 0, -1, 0xFFFFFFFFu, 0}, {false, 1, 3, 4, 4}, {false, 4, -4, 0, 0},
    };
    for (const auto& c2 : cases) {
        chain({1, 2, 3, 4, 5}, c2.wrapping, c2.from);
        EXPECT_EQ(call(func_80033B54, c, static_cast<std::uint32_t>(c2.step)), c2.result) << c2.from << " " << c2.step;
        EXPECT_EQ(position(), c2.after) << c2.from << " " << c2.step;
    }
    store_u32(ram, c, 0);
    EXPECT_EQ(call(func_80033B54, c, 1), 0xFFFFFFFFu);
}

TEST_F(ListCursorTest, ValueBetweenNeighbours) {
    std::uint32_t answer = 0;
    // Writes a value through a3 in each call, whatever it answers, so the result 0 further down
    // has to come from the answer of -1. The answer is captured by reference and can be changed
    // between calls.
    TARVO_REPLACE(doubles, func_8004504C, [&answer](std::uint8_t* r, cpu_context* x) {
        store_u32(r, reg_u32(x, a3), 0x4242u);
        set_ret(x, answer);
    });
    chain({0xA, 0xB, 0xC}, false);
    EXPECT_EQ(call(func_80033CB4, c, 0), 0x4242u);
    const Call& asked = calls_of("func_8004504C").at(0);
    // Position 0 has the last key of the chain, 0xC, and position 1 the one before it, 0xB; they
    // are passed in that order.
    EXPECT_EQ(asked.a[0], list);
    EXPECT_EQ(asked.a[1], 0xCu);
    EXPECT_EQ(asked.a[2], 0xBu);
    EXPECT_EQ(call(func_80033CB4, c, 2), 0u) << "bounded: nothing after the last position";
    EXPECT_EQ(call(func_80033CB4, c, 3), 0u);
    answer = 0xFFFFFFFFu;
    EXPECT_EQ(call(func_80033CB4, c, 0), 0u) << "the list found no value";
    answer = 0;
    chain({0xA, 0xB, 0xC}, true);
    EXPECT_EQ(call(func_80033CB4, c, 2), 0x4242u);
    EXPECT_EQ(calls_of("func_8004504C").back().a[1], 0xAu);
    EXPECT_EQ(calls_of("func_8004504C").back().a[2], 0xCu) << "the last pairs with position 0";
    chain({0xA, 0, 0xC}, false);
    EXPECT_EQ(call(func_80033CB4, c, 0), 0u) << "a zero second key";
    // The list was asked for position 0, for the failed answer and for the wrapped pair. The calls
    // past the end and with a zero key returned before asking.
    EXPECT_EQ(calls_of("func_8004504C").size(), 3u);
}

TEST_F(ListCursorTest, WrappingOnAnEmptyOrMinusOneListIsAFatalStop) {
    const auto dies = [this](TranslatedFunc f, std::uint32_t x1, const char* message) {
        set_reg(&ctx, a0, c);
        set_reg(&ctx, a1, x1);
        // The statement runs in a child process, so the exit does not end the test and the memory
        // set up here stays usable. GoogleTest matches the message against stderr, so stdout is
        // flushed and then redirected there.
        EXPECT_EXIT(
            {
                std::fflush(stdout);
                dup2(2, 1);
                f(ram, &ctx);
            },
            ::testing::ExitedWithCode(1), message);
    };
    // Wrapping divides by the count, and each routine stops at its own break when the count is 0.
    chain({}, true);
    dies(func_80033B54, 1, "Encountered break at original vram 0x80033B88");
    dies(func_80033BF4, 1, "Encountered break at original vram 0x80033C40");
    dies(func_80033CB4, 1, "Encountered break at original vram 0x80033CF8");
    // The second break guards the one quotient that overflows, 0x80000000 divided by -1, which is
    // 2^31. The move reaches that dividend as position 0x7FFFFFFF plus step 1; the other two
    // routines get it as their argument.
    store_u32(ram, list + 8, 0xFFFFFFFFu);
    store_u32(ram, c + 4, 0x7FFFFFFFu);
    dies(func_80033B54, 1, "Encountered break at original vram 0x80033BA0");
    dies(func_80033BF4, 0x80000000u, "Encountered break at original vram 0x80033C58");
    dies(func_80033CB4, 0x80000000u, "Encountered break at original vram 0x80033D10");
}

}  // namespace
