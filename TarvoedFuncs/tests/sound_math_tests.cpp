// Fixed-point arithmetic, distance curves and source positioning of the sound layer.
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

using SoundMath = AudioTest;

// Operands and results are 16.16 fixed-point numbers, with 0x10000 as 1.0. The table takes one
// case for each path through the routine and then two for the signs: -1.0 * 0.5 = -0.5 and -1.5 *
// -2.0 = 3.0.
TEST_F(SoundMath, MultiplicationPicksItsProductByOperandSize) {
    struct Case {
        std::uint32_t a, b, want;
    };
    const std::vector<Case> cases = {
        {0x10000, 0x10000, 0x10000},                           // four partial products
        {0x200, 0x300, 6},                                     // both small: (A >> 8) * (B >> 8)
        {0x7E, 0x10000, 0x7E},                                 // |A| below 0x7F
        {0x10000, 0x7E, 0x7E},                                 // |B| below 0x7F
        {static_cast<std::uint32_t>(-0x10000), 0x8000, static_cast<std::uint32_t>(-0x8000)},
        {static_cast<std::uint32_t>(-0x18000), static_cast<std::uint32_t>(-0x20000), 0x30000},
    };
    for (const Case& c : cases) EXPECT_EQ(call(func_800AD7C0, c.a, c.b), c.want) << std::hex << c.a << " " << c.b;
    // The short form drops the low byte of both operands first: 0x12 * 0x56 is 1548, where the
    // full product shifted down by 16 would be 1573.
    EXPECT_EQ(call(func_800AD8F0, 0x1234, 0x5678), (0x12u * 0x56u));
}

TEST_F(SoundMath, DivisionSplitAndMagnitudes) {
    // Two integers are divided into a 16.16 quotient: 65536 / 3 is 21845, or 0x5555. The
    // floating-point return register holds the same scaled quotient, for -1 / 2 the value
    // -32768.0.
    EXPECT_EQ(call(func_800AD908, 1, 3), 0x5555u);
    EXPECT_EQ(call(func_800AD908, static_cast<std::uint32_t>(-1), 2), static_cast<std::uint32_t>(-0x8000));
    EXPECT_EQ(ret_f32(&ctx), -32768.0f);

    const std::uint32_t hi = 0x80100000u, lo = 0x80100004u;
    // The integer part 1 is stored as 0x100, that is, shifted left by 8. The fraction 0x8000 moves
    // to the top of the word and comes back down by 8 with its sign, giving 0xFF800000. Null
    // outputs are skipped, and the result is then 0x80000000, the value before the shift down.
    EXPECT_EQ(call(func_800AD944, 0x00018000u, hi, lo), 0xFF800000u);
    EXPECT_EQ(load_u32(ram, hi), 0x100u);
    EXPECT_EQ(load_u32(ram, lo), 0xFF800000u);
    EXPECT_EQ(call(func_800AD944, 0x00018000u, 0, 0), 0x80000000u);

    // The length is estimated without a square root, as the larger magnitude plus half the
    // smaller: for -3 and 4 that is 4 + 1 = 5. Two sides of 1.0 give 1.5 where the exact length is
    // about 1.41.
    EXPECT_EQ(call(func_800AF5E0, static_cast<std::uint32_t>(-3), 4), 5u);
    EXPECT_EQ(call(func_800AF5E0, 0, 0), 0u);
    EXPECT_EQ(call(func_800AF5E0, 0x10000, 0x10000), 0x18000u);
    ram.put_words(0x80100010u, {static_cast<std::uint32_t>(-0x10000), 0x10000, 0x40000});
    // For three axes the estimate is applied twice: -1.0 and 1.0 give 1.5, then 4.0 + 0.75 = 4.75,
    // against an exact length of about 4.24.
    EXPECT_EQ(call(func_800AF614, 0x80100010u), 0x40000u + (0x18000u >> 1));
    ram.put_words(0x80100020u, {0x20000, 0x10000, 0x8000});
    EXPECT_EQ(call(func_800AF66C, 0x80100010u, 0x80100020u), 0x10000u);  // -2 + 1 + 2 (16.16)
    EXPECT_EQ(call(func_800AF6D4, 0x80100010u, 0x80100020u), 0x10000u);
}

// Sets the global distance curve: full level up to 100, silence beyond 1000, and the level 20 at
// 600, which is 100 + 500.
struct Curves : AudioTest {
    Curves() {
        store_u32(ram, 0x800C5394u, 100);
        store_u32(ram, 0x800C5398u, 1000);
        store_u32(ram, 0x800C539Cu, 500);
        store_u8(ram, 0x800C53A0u, 20);
    }
};

TEST_F(Curves, GlobalCurveAndOwnCurveRepair) {
    struct Case {
        std::uint32_t d, want;
    };
    // The distance 300 gives 98, while a straight line from 127 at 100 to 20 at 600 would give
    // about 84, so the fall between these points is not linear.
    for (const Case& c : std::vector<Case>{{99, 127}, {100, 127}, {600, 20}, {1001, 0}, {300, 98}})
        EXPECT_EQ(call(func_800AEACC, c.d), c.want) << c.d;
    const std::uint32_t own = 0x80100000u;
    // An own curve has two words, and the second must not be smaller than the first. The pair 10
    // and 5 is corrected in the caller's memory, so the repair outlasts the call. The distance 81
    // is silent because it lies past 8 * 10 = 80.
    ram.put_words(own, {10, 5});
    EXPECT_EQ(call(func_800AEB5C, 5, own), 127u);
    EXPECT_EQ(load_u32(ram, own + 4), 0x7FFFFFFFu);  // far below near repaired
    EXPECT_EQ(call(func_800AEB5C, 81, own), 0u);      // beyond 8 * near
    EXPECT_EQ(call(func_800AEB5C, 600, 0), 20u);      // no own curve: the global one
    // Fills a curve record with the global values 100 and 500.
    call(func_800AEAB0, 0x80100010u);
    EXPECT_EQ(load_u32(ram, 0x80100010u), 100u);
    EXPECT_EQ(load_u32(ram, 0x80100014u), 500u);
}

// A speed of 0 means that the effect is switched off; it is stored as 0 without a division. The
// rate factor is then 1.0.
TEST_F(Curves, PropagationSpeedAndRateFactor) {
    call(func_800AECF8, 0x10000);  // 300 / 1.0
    EXPECT_EQ(load_u32(ram, 0x800C5390u), 300u);
    call(func_800AECF8, 0);
    EXPECT_EQ(load_u32(ram, 0x800C5390u), 0u);
    ram.put_words(0x80100000u, {0x100000, 0, 0});
    EXPECT_EQ(call(func_800AEC14, 0x80100000u, 0x80100100u, 0x80100000u, 0x80100100u), 0x10000u);  // speed off
    // With a speed set, the same arguments reach a second guard, for a length of 0, which gives
    // 1.0 too.
    store_u32(ram, 0x800C5390u, 300);
    EXPECT_EQ(call(func_800AEC14, 0x80100000u, 0x80100100u, 0x80100000u, 0x80100100u), 0x10000u);  // L = 0
}

struct Positioning : Curves {
    static constexpr std::uint32_t kSrc = 0x80110000u, kOut = 0x80110100u, kL1 = 0x80120000u, kL2 = 0x80120100u;
    // Source layout: the rate at +0, four bytes from +4, the flags at +0x20 and the number of
    // listener entries at +0x24. The entries follow at +0x28 as pairs of listener address and
    // enable flag, hence the division by 2.
    void source(std::uint32_t flags, std::vector<std::uint32_t> entries) {
        ram.put_words(kSrc, {0x20000});
        ram.put_bytes(kSrc + 4, {90, 10, 20, 0x5A});
        store_u32(ram, kSrc + 0x20, flags);
        store_u32(ram, kSrc + 0x24, static_cast<std::uint32_t>(entries.size() / 2));
        ram.put_words(kSrc + 0x28, entries);
    }
    // The result as rate, level, balance, rear and the fourth byte, which is passed through from
    // the source.
    std::vector<std::uint32_t> out() {
        return {load_u32(ram, kOut), load_u8(ram, kOut + 4), load_u8(ram, kOut + 5), load_u8(ram, kOut + 6), load_u8(ram, kOut + 7)};
    }
};

// Flag 0x01 keeps the source's own balance and rear bytes, and 0x04 keeps its level as well;
// without 0x04 the level is 127. With neither flag and no listener, the three bytes come from the
// defaults at 0x800C5234.
TEST_F(Positioning, FixedSourcesAndNoListener) {
    using V = std::vector<std::uint32_t>;
    source(0x01 | 0x04, {});
    call(func_800AF740, kSrc, kOut);
    EXPECT_EQ(out(), (V{0x20000, 90, 10, 20, 0x5A}));
    source(0x01, {});
    call(func_800AF740, kSrc, kOut);
    EXPECT_EQ(out(), (V{0x20000, 127, 10, 20, 0x5A}));
    source(0, {});
    ram.put_bytes(0x800C5234u, {1, 2, 3});
    call(func_800AF740, kSrc, kOut);
    EXPECT_EQ(out(), (V{0x20000, 1, 2, 3, 0x5A}));
}

TEST_F(Positioning, ListenersAtTheSourceAndMixOfTwo) {
    using V = std::vector<std::uint32_t>;
    store_u32(ram, 0x800DCC90u, 1);
    // Head of the listener list; the word at +0x38 of a listener links to the next.
    store_u32(ram, 0x800DCC94u, kL1);
    source(0, {kL1, 1});
    call(func_800AF740, kSrc, kOut);
    EXPECT_EQ(out(), (V{0x20000, 127, 64, 63, 0x5A}));  // at the listener: centre, rate 1.0 times the source's

    // A second listener that the source does not hear halves the shares before the mix.
    store_u32(ram, 0x800DCC90u, 2);
    store_u32(ram, kL1 + 0x38, kL2);
    // The balance is 15 * 127 / 30 = 63 and the rear value 31 * 127 / 30 = 131, both rounded down.
    call(func_800AF740, kSrc, kOut);
    // Bsum 62, Rsum 31, Lsum 31, each halved: level 15 + 15 + 31.
    EXPECT_EQ(out(), (V{0x20000, 61, (15 * 127) / 30, static_cast<std::uint8_t>((31 * 127) / 30), 0x5A}));
    // A disabled entry does not contribute either: no sums at all.
    source(0, {kL1, 0});
    call(func_800AF740, kSrc, kOut);
    EXPECT_EQ(out(), (V{0x20000, 0, 0, 127, 0x5A}));
}

// The count and the list disagree on purpose. No listener adds to the sums, so the divisor for the
// shares is 0, and the fixed result 0, 0, 127 is given, as for a disabled entry.
TEST_F(Positioning, CountWithoutListenersDoesNotDivideByZero) {
    using V = std::vector<std::uint32_t>;
    store_u32(ram, 0x800DCC90u, 1);  // a count that says there is a listener, an empty list
    source(0, {kL1, 1});
    call(func_800AF740, kSrc, kOut);
    EXPECT_EQ(out(), (V{0x20000, 0, 0, 127, 0x5A}));
}

// The balance runs from 0 against the axis through 64 across it to 127 along it, and the rear
// value runs the other way. In the three directions tested the two add up to 127.
TEST_F(Positioning, BalanceAndRearFollowTheAxes) {
    const std::uint32_t s = 0x80130000u, l = 0x80130010u, axis = 0x80130020u;
    ram.put_words(s, {0x100000, 0, 0});
    ram.put_words(axis, {0x10000, 0, 0});
    EXPECT_EQ(call(func_800AED34, s, l, 0, axis), 127u);  // fully along the balance axis
    EXPECT_EQ(call(func_800AEE4C, s, l, axis), 0u);
    ram.put_words(s, {static_cast<std::uint32_t>(-0x100000), 0, 0});
    EXPECT_EQ(call(func_800AED34, s, l, 0, axis), 0u);
    EXPECT_EQ(call(func_800AEE4C, s, l, axis), 127u);
    ram.put_words(s, {0, 0x100000, 0});  // across the axis
    EXPECT_EQ(call(func_800AED34, s, l, 0, axis), 64u);
    EXPECT_EQ(call(func_800AEE4C, s, l, axis), 63u);
}

}  // namespace
