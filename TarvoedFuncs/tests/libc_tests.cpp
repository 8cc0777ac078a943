// Memory, string, sorting and random-number routines of the game's C library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "libc_data.hpp"

namespace {
using namespace libc_test;

constexpr std::uint32_t kArea = 0x80100000u;  // scratch area for blocks
// Each model vector has this same length, so an offset plus its count has to stay within 512. The
// copy test reaches furthest, to 299 + 119 = 418.
constexpr std::uint32_t kAreaSize = 512;

// One RAM image and one register context serve all the calls of a test. GoogleTest builds a new
// fixture object for each test, so memory and registers carry over between calls inside a test but
// not from one test to the next.
class LibcTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();

    void SetUp() override { plant_char_classes(ram); }

    // Reads through load_u8 address by address, so the vector is in console address order and can
    // be compared directly with a host model.
    std::vector<std::uint8_t> bytes(std::uint32_t at, std::size_t n) const {
        std::vector<std::uint8_t> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = load_u8(ram, at + static_cast<std::uint32_t>(i));
        return v;
    }
    // Fills the scratch area with a known pattern and returns it.
    std::vector<std::uint8_t> fill_area(std::uint32_t seed) {
        std::vector<std::uint8_t> v(kAreaSize);
        std::mt19937 rng(seed);
        // Setting the lowest bit makes each byte odd, for example 0x40 becomes 0x41, so a byte
        // cleared by mistake, or one that should have been cleared, shows up against the model.
        for (auto& b : v) b = static_cast<std::uint8_t>(rng() | 1);  // never 0
        ram.put_bytes(kArea, v);
        return v;
    }
    // Leaving out z still overwrites a2, with 0, while a3 keeps its old value. A failed call is
    // recorded but does not end the helper, and the result register is read either way.
    std::uint32_t call3(TranslatedFunc f, std::uint32_t x, std::uint32_t y, std::uint32_t z = 0) {
        set_reg(&ctx, a0, x);
        set_reg(&ctx, a1, y);
        set_reg(&ctx, a2, z);
        EXPECT_TRUE(call_checked(f, ram, &ctx));
        return ret_u32(&ctx);
    }
};

// Each copy routine against a host model over many alignments, lengths and overlaps.
TEST_F(LibcTest, CopiesMatchTheirModelOverAlignmentsAndOverlaps) {
    // The kind settles two things below: Bcopy and SwappedMove take the source before the
    // destination, and those two and Memmove are the ones given overlapping blocks.
    enum Kind { Forward, Memcpy, Memmove, Bcopy, SwappedMove, Backward };
    struct Routine {
        const char* name;
        TranslatedFunc f;
        Kind kind;
    } routines[] = {{"func_80003168", func_80003168, Forward}, {"func_8000C12C", func_8000C12C, Memcpy},
                    {"func_80016254", func_80016254, Memmove}, {"func_8000BD10", func_8000BD10, Bcopy},
                    {"func_8001629C", func_8001629C, SwappedMove}, {"func_80016150", func_80016150, Backward}};
    // The fixed seed repeats the same cases on each run. The generator is shared by the routines
    // in turn, so adding or reordering routines changes the cases of those that follow.
    std::mt19937 rng(7);
    for (const Routine& r : routines) {
        for (int iter = 0; iter < 300; ++iter) {
            auto model = fill_area(static_cast<std::uint32_t>(iter));
            // Lengths are 0 to 19 in the first 150 rounds and 0 to 119 afterwards, so the empty
            // copy and short unaligned pieces come up often.
            const std::uint32_t n = rng() % (iter < 150 ? 20 : 120);
            std::uint32_t src = rng() % 200, dst = rng() % 200;
            const bool overlap_ok = r.kind == Memmove || r.kind == Bcopy || r.kind == SwappedMove;
            // Two blocks overlap when each starts before the other ends: src 10, dst 15 and n 20
            // give 15 < 30 and 10 < 35. The destination then moves to src + n plus 0 to 39, here
            // 30 to 69. The comma keeps both assignments under the if, and dst has to be computed
            // before src is reduced.
            if (!overlap_ok && ((src < dst + n && dst < src + n))) dst = (src + n + rng() % 40) % 300, src = src % 100;
            // Wrapping at 300 can create a new overlap: src 190, n 110 and a random 0 give dst 0
            // and src 90, and 90 < 110. Such a round is skipped.
            if (!overlap_ok && ((src < dst + n && dst < src + n))) continue;
            // memmove works as if through a temporary copy, so one model serves overlapping and
            // separate blocks alike, and n 0 leaves it unchanged.
            std::memmove(model.data() + dst, model.data() + src, n);
            std::uint32_t ret;
            if (r.kind == Bcopy || r.kind == SwappedMove)
                ret = call3(r.f, kArea + src, kArea + dst, n);
            else
                ret = call3(r.f, kArea + dst, kArea + src, n);
            // Comparing the whole area, not just the destination, also shows writes outside the
            // block and damage to the source.
            ASSERT_EQ(bytes(kArea, kAreaSize), model) << r.name << " src " << src << " dst " << dst << " n " << n;
            EXPECT_EQ(ret, kArea + dst) << r.name;
        }
    }
}

// The remainder of iter picks the routine, so each gets 100 rounds, half with counts below 16 and
// half with counts below 100. The last two routines take value and count in opposite orders.
TEST_F(LibcTest, FillsMatchTheirModel) {
    std::mt19937 rng(3);
    for (int iter = 0; iter < 400; ++iter) {
        auto model = fill_area(static_cast<std::uint32_t>(iter));
        const std::uint32_t at = rng() % 100, n = rng() % (iter < 200 ? 16 : 100);
        const std::uint8_t value = static_cast<std::uint8_t>(rng());
        switch (iter % 4) {
        case 0:
            std::fill_n(model.begin() + at, n, 0);
            EXPECT_EQ(call3(func_8000328C, kArea + at, n), kArea + at);
            break;
        case 1:
            std::fill_n(model.begin() + at, n, 0);
            call3(func_8000C030, kArea + at, n);
            break;
        case 2:
            std::fill_n(model.begin() + at, n, value);
            // The extra bits check that just the low byte is stored: value 0x34 is passed as
            // 0x1234 and 0x34 is expected in each byte.
            EXPECT_EQ(call3(func_800162C0, kArea + at, value | 0x1200u, n), kArea + at);
            break;
        case 3:
            std::fill_n(model.begin() + at, n, value);
            EXPECT_EQ(call3(func_80016360, kArea + at, n, value), kArea + at);
            break;
        }
        ASSERT_EQ(bytes(kArea, kAreaSize), model) << "case " << iter % 4 << " at " << at << " n " << n;
    }
}

// The neighbours at offsets 4 and 6 are non-zero in the pattern, so a store wider than one byte
// would break the comparison.
TEST_F(LibcTest, ZeroFillAtAnOddAddressWithCountOneWritesOneByte) {
    auto model = fill_area(1);
    model[5] = 0;
    call3(func_8000328C, kArea + 5, 1);
    EXPECT_EQ(bytes(kArea, kAreaSize), model);
}

TEST_F(LibcTest, ClearWithNegativeCountWritesNothing) {
    auto model = fill_area(2);
    // 0xFFFFFFF0 is -16 as a signed count. Read as unsigned it would be nearly 4 GiB, so the
    // untouched area shows that the count is treated as signed.
    call3(func_8000C030, kArea + 3, 0xFFFFFFF0u);
    EXPECT_EQ(bytes(kArea, kAreaSize), model);
}

TEST_F(LibcTest, HalfwordOneFill) {
    auto model = fill_area(4);
    // A halfword 1 is the bytes 0, 1 in the console's big-endian order. The 6 passed below counts
    // bytes, which makes three halfwords at offsets 8 to 13.
    for (int i = 0; i < 6; i += 2) model[8 + i] = 0, model[9 + i] = 1;
    call3(func_80003268, kArea + 8, 6);
    EXPECT_EQ(bytes(kArea, kAreaSize), model);
    // A count of 0 must write nothing, so the same model is compared again.
    call3(func_80003268, kArea + 20, 0);
    EXPECT_EQ(bytes(kArea, kAreaSize), model);
}

// The result is the difference of the first unequal unit (byte, halfword or word), so only
// zero against non-zero is meaningful for callers.
TEST_F(LibcTest, MemcmpZeroExactlyForEqualBlocksOverAlignments) {
    std::mt19937 rng(11);
    for (int iter = 0; iter < 400; ++iter) {
        fill_area(0);
        // p + n is at most 138 and q starts at 200, so the blocks never meet and changing a byte
        // of the second leaves the first alone.
        const std::uint32_t n = rng() % 40, p = rng() % 100, q = 200 + rng() % 100;
        for (std::uint32_t i = 0; i < n; ++i) store_u8(ram, kArea + q + i, load_u8(ram, kArea + p + i));
        std::int32_t want = 0;
        // Every third round keeps the blocks equal. The check for n > 0 has to come first, because
        // rng() % n would otherwise divide by zero.
        if (n > 0 && iter % 3 != 0) {
            const std::uint32_t at = rng() % n;
            const std::uint8_t other = static_cast<std::uint8_t>(rng());
            store_u8(ram, kArea + q + at, other);
            const std::uint8_t mine = load_u8(ram, kArea + p + at);
            // The random byte can happen to equal the one it replaces. The blocks are then still
            // equal and 0 is expected.
            want = mine < other ? -1 : mine > other ? 1 : 0;
        }
        const std::int32_t got = static_cast<std::int32_t>(call3(func_80016010, kArea + p, kArea + q, n));
        EXPECT_EQ(got != 0, want != 0) << "p " << p << " q " << q << " n " << n;
    }
}

TEST_F(LibcTest, MemcmpBytewiseDifferenceWhenAlignmentsDiffer) {
    ram.put_bytes(kArea, {1, 2, 3, 0x10});
    ram.put_bytes(kArea + 0x21, {1, 2, 3, 0x90});
    // The addresses differ by 1 modulo 4, which leads to a byte compare. The bytes count as
    // unsigned: 16 - 144 = -128, where signed bytes would give 16 + 112 = 128.
    EXPECT_EQ(static_cast<std::int32_t>(call3(func_80016010, kArea, kArea + 0x21, 4)), 0x10 - 0x90);
    EXPECT_EQ(call3(func_80016010, kArea, kArea + 0x21, 3), 0u);
}

TEST_F(LibcTest, StringCopiesAndJoins) {
    ram.put_string(kArea, "abc");
    ram.put_string(kArea + 0x40, "defg");
    // The second string is written from the terminating 0 of the first, at offset 3, and the start
    // of the destination is returned.
    EXPECT_EQ(call3(func_80003400, kArea, kArea + 0x40), kArea);
    EXPECT_EQ(ram.get_string(kArea), "abcdefg");
    EXPECT_EQ(call3(func_800034B4, kArea + 0x80, kArea), kArea + 0x80);
    EXPECT_EQ(ram.get_string(kArea + 0x80), "abcdefg");
    // Limited copy: three characters and a terminating 0, the byte after untouched.
    ram.put_string(kArea + 0xC0, "uvwxyz");
    ram.put_string(kArea + 0x100, "#######");
    EXPECT_EQ(call3(func_80003458, kArea + 0x100, kArea + 0xC0, 3), kArea + 0x100);
    EXPECT_EQ(bytes(kArea + 0x100, 6), (std::vector<std::uint8_t>{'u', 'v', 'w', 0, '#', '#'}));
    // With a limit of 10 and a source of six characters the copy ends at the source's own
    // terminator.
    EXPECT_EQ(call3(func_80003458, kArea + 0x100, kArea + 0xC0, 10), kArea + 0x100);
    EXPECT_EQ(ram.get_string(kArea + 0x100), "uvwxyz");
}

TEST_F(LibcTest, StrchrAndStrlen) {
    ram.put_string(kArea + 1, "hello");
    EXPECT_EQ(call3(func_8000C0D0, kArea + 1, 'l'), kArea + 3);
    // Just the low byte of the character argument counts, so 0x168 still finds the 'h' at offset
    // 1.
    EXPECT_EQ(call3(func_8000C0D0, kArea + 1, 0x100 | 'h'), kArea + 1);
    // The terminating 0 belongs to the searched text: "hello" starts at offset 1, so its 0 is at
    // offset 6.
    EXPECT_EQ(call3(func_8000C0D0, kArea + 1, 0), kArea + 6);
    EXPECT_EQ(call3(func_8000C0D0, kArea + 1, 'z'), 0u);
    EXPECT_EQ(call3(func_8000C108, kArea + 1, 0), 5u);
    EXPECT_EQ(call3(func_8000C108, kArea + 6, 0), 0u);
}

TEST_F(LibcTest, OutputRoutineAppendsAndReturnsTheEnd) {
    ram.put_string(kArea, "xyz");
    // The result is destination plus count, 0x20 + 3, which is where the next piece of output
    // would go.
    EXPECT_EQ(call3(func_8000C1B8, kArea + 0x20, kArea, 3), kArea + 0x23);
    EXPECT_EQ(bytes(kArea + 0x20, 3), (std::vector<std::uint8_t>{'x', 'y', 'z'}));
}

TEST_F(LibcTest, ParsesDecimalNumbersWithEitherSeparator) {
    struct Case {
        const char* text;
        // The routine leaves two results: the value in the normal return register and, in
        // floating-point register 2, the digits read as one whole number. "12.5" gives 12.5 and
        // 125, and "0.25" gives 0.25 and 25. The values are exact in binary, so plain equality
        // works.
        double value, digits;
    } cases[] = {{"12.5", 12.5, 125}, {"12,5", 12.5, 125}, {"7", 7.0, 7}, {"", 0.0, 0}, {"0.25", 0.25, 25}};
    for (const Case& c : cases) {
        ram.put_string(kArea, c.text);
        set_reg(&ctx, a0, kArea);
        ASSERT_TRUE(call_checked(func_80003360, ram, &ctx));
        EXPECT_EQ(ret_f64(&ctx), c.value) << c.text;
        EXPECT_EQ(fpr_f64(&ctx, 2), c.digits) << c.text;
    }
}

TEST_F(LibcTest, FloatMinimumAndMaximum) {
    const float nan = std::nanf("");
    EXPECT_EQ(call_f(func_80003320, ram, &ctx, 1.0f, 2.0f), 1.0f);
    EXPECT_EQ(call_f(func_80003320, ram, &ctx, 3.0f, 2.0f), 2.0f);
    // Any ordered comparison with a NaN is false, so a NaN in first place gives the second
    // argument for both routines. Reversing the comparison inside a routine could change this.
    EXPECT_EQ(call_f(func_80003320, ram, &ctx, nan, 2.0f), 2.0f);
    EXPECT_EQ(call_f(func_80003340, ram, &ctx, 1.0f, 2.0f), 2.0f);
    EXPECT_EQ(call_f(func_80003340, ram, &ctx, 3.0f, 2.0f), 3.0f);
    EXPECT_EQ(call_f(func_80003340, ram, &ctx, nan, 2.0f), 2.0f);
}

TEST_F(LibcTest, SilentPrintStoresOnlyTheArgumentHomeSlots) {
    for (int i = 0; i < 4; ++i) set_reg(&ctx, a0 + i, 0x100u + static_cast<std::uint32_t>(i));
    // The four slots are the 16 bytes from the caller's stack pointer up, so it is read before the
    // call. The word at offset 16 is the first one past them.
    const std::uint32_t sp_now = reg_u32(&ctx, sp);
    ASSERT_TRUE(call_checked(func_800034F0, ram, &ctx));
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load_u32(ram, sp_now + 4 * i), 0x100u + i);
    EXPECT_EQ(load_u32(ram, sp_now + 16), 0u);
    EXPECT_TRUE(call_checked(func_800047A0, ram, &ctx));
}

TEST_F(LibcTest, RandAfterSrandOneFollowsTheStandardsExample) {
    set_reg(&ctx, a0, 1);
    ASSERT_TRUE(call_checked(func_800166A4, ram, &ctx));
    ASSERT_TRUE(call_checked(func_80016670, ram, &ctx));
    // From state 1 the next state is 1103515245 + 12345 = 1103527590, and its bits 16 to 30 are
    // 16838. The memory word keeps the full state, not the returned number.
    EXPECT_EQ(ret_u32(&ctx), 16838u);
    EXPECT_EQ(load_u32(ram, 0x8001F6F0u), 1103527590u);
    std::uint32_t seed = 1103527590u;
    for (int i = 0; i < 20; ++i) {
        seed = seed * 1103515245u + 12345u;
        ASSERT_TRUE(call_checked(func_80016670, ram, &ctx));
        EXPECT_EQ(ret_u32(&ctx), (seed >> 16) & 0x7FFFu);
    }
}

TEST_F(LibcTest, SwapExchangesBytes) {
    ram.put_bytes(kArea, {1, 2, 3});
    ram.put_bytes(kArea + 0x11, {7, 8, 9});
    // The byte count comes first here, before the two addresses. The second block starts at an odd
    // address, so the blocks are aligned differently.
    call3(func_800164E0, 3, kArea, kArea + 0x11);
    EXPECT_EQ(bytes(kArea, 3), (std::vector<std::uint8_t>{7, 8, 9}));
    EXPECT_EQ(bytes(kArea + 0x11, 3), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(LibcTest, ToupperAndCaseInsensitiveCompare) {
    EXPECT_EQ(call3(func_80016E80, 'q', 0), static_cast<std::uint32_t>('Q'));
    EXPECT_EQ(call3(func_80016E80, 'Q', 0), static_cast<std::uint32_t>('Q'));
    EXPECT_EQ(call3(func_80016E80, '5', 0), static_cast<std::uint32_t>('5'));
    struct Case {
        const char *x, *y;
        int sign;
    } cases[] = {{"Hello", "hELLO", 0}, {"abc", "abd", -1}, {"abd", "ABC", 1}, {"ab", "abc", -1}, {"", "", 0}};
    for (const Case& c : cases) {
        ram.put_string(kArea, c.x);
        ram.put_string(kArea + 0x40, c.y);
        const std::int32_t d = static_cast<std::int32_t>(call3(func_80016D40, kArea, kArea + 0x40));
        // Reduces the difference to -1, 0 or 1, since the table fixes just the sign: d = -7 gives
        // 0 - 1 = -1.
        EXPECT_EQ((d > 0) - (d < 0), c.sign) << c.x << " / " << c.y;
    }
}

TEST_F(LibcTest, StrpbrkFindsTheFirstCharacterOfTheSet) {
    ram.put_string(kArea, "key=value;x");
    ram.put_string(kArea + 0x40, ";=");
    // The position in the text decides, not the order in the set: '=' at offset 3 comes before ';'
    // at offset 9.
    EXPECT_EQ(call3(func_80017D30, kArea, kArea + 0x40), kArea + 3);
    ram.put_string(kArea + 0x40, "#");
    EXPECT_EQ(call3(func_80017D30, kArea, kArea + 0x40), 0u);
    ram.put_string(kArea + 0x40, "");
    EXPECT_EQ(call3(func_80017D30, kArea, kArea + 0x40), 0u);
}

TEST_F(LibcTest, StrtokSplitsAndEndsWithZero) {
    ram.put_string(kArea, ",,ab,,c,");
    ram.put_string(kArea + 0x40, ",");
    // The order of these calls matters, because a first argument of 0 continues the previous text.
    // The tokens start at offsets 2 and 6, and the ',' at offset 4 has to be replaced by 0 for
    // "ab" to end there.
    EXPECT_EQ(call3(func_80016DD0, kArea, kArea + 0x40), kArea + 2);
    EXPECT_EQ(ram.get_string(kArea + 2), "ab");
    EXPECT_EQ(call3(func_80016DD0, 0, kArea + 0x40), kArea + 6);
    EXPECT_EQ(ram.get_string(kArea + 6), "c");
    EXPECT_EQ(call3(func_80016DD0, 0, kArea + 0x40), 0u);
    // Only delimiters: an empty token at the terminating 0, then 0.
    ram.put_string(kArea + 0x80, ",,,");
    EXPECT_EQ(call3(func_80016DD0, kArea + 0x80, kArea + 0x40), kArea + 0x83);
    EXPECT_EQ(call3(func_80016DD0, 0, kArea + 0x40), 0u);
    EXPECT_EQ(load_u32(ram, 0x8001BA70u), 0u);
}

TEST_F(LibcTest, IntegerToTextInBases) {
    // Base 10 treats the value as signed and base 16 as unsigned, so -1 becomes "ffffffff". Bases
    // 1 and 37 give an empty text but still return the buffer. 0x80000000 has no positive
    // counterpart in 32 bits, yet its digits must come out in full after the minus sign.
    struct Case {
        std::uint32_t value, base;
        const char* want;
    } cases[] = {{static_cast<std::uint32_t>(-123), 10, "-123"}, {255, 16, "ff"}, {255, 1, ""}, {255, 37, ""},
                 {0, 10, "0"}, {35, 36, "z"}, {5, 2, "101"}, {static_cast<std::uint32_t>(-1), 16, "ffffffff"},
                 {0x80000000u, 10, "-2147483648"}};
    for (const Case& c : cases) {
        // The filler makes a missing terminator visible, as the text read back would run on into
        // '#'.
        ram.put_string(kArea, "################");
        EXPECT_EQ(call3(func_80015FA0, c.value, kArea, c.base), kArea);
        EXPECT_EQ(ram.get_string(kArea), c.want) << c.value << " base " << c.base;
    }
}

TEST_F(LibcTest, DigitWriterBreaksOnBaseZero) {
    // The registers are set by hand because call3 expects its call to succeed, while this one must
    // end in a break. Integer division by zero does not trap by itself on MIPS, so code tests the
    // divisor and executes a break.
    set_reg(&ctx, a0, 5);
    set_reg(&ctx, a1, kArea);
    set_reg(&ctx, a2, 0);
    EXPECT_BREAK_AT(func_80016F20(ram, &ctx), "0x80016F38");
}

TEST_F(LibcTest, DecimalTextToInteger) {
    // Leading white space and one sign are accepted, and reading stops at the first character that
    // is no digit. The sum wraps at 32 bits: 4294967297 is 2^32 + 1 and gives 1.
    struct Case {
        const char* text;
        std::int32_t want;
    } cases[] = {{"  -42x", -42}, {"+7", 7}, {"-", 0}, {"", 0}, {"\t\n123", 123}, {"4294967297", 1}, {"x12", 0}};
    for (const Case& c : cases) {
        ram.put_string(kArea, c.text);
        EXPECT_EQ(static_cast<std::int32_t>(call3(func_80015EFC, kArea, 0)), c.want) << c.text;
        EXPECT_EQ(static_cast<std::int32_t>(call3(func_80015EE0, kArea, 0)), c.want) << c.text;
    }
}

// Sorting with the game's case-insensitive compare as the comparison function (reached
// through its console address).
class SortTest : public LibcTest {
protected:
    void SetUp() override {
        // This override replaces the base version, so the base one has to be called explicitly.
        LibcTest::SetUp();
        register_tables();
    }
    // Each name has an 8-byte slot, which leaves room for seven characters and the terminating 0.
    // A longer name would run into the next slot.
    void put_names(const std::vector<std::string>& names) {
        for (std::size_t i = 0; i < names.size(); ++i) ram.put_string(kArea + 8 * static_cast<std::uint32_t>(i), names[i]);
    }
    std::vector<std::string> get_names(std::size_t n) {
        std::vector<std::string> v;
        for (std::size_t i = 0; i < n; ++i) v.push_back(ram.get_string(kArea + 8 * static_cast<std::uint32_t>(i)));
        return v;
    }
    // The element size in a2 must match the 8-byte slots of put_names. A failed ASSERT here leaves
    // just this helper, not the test that called it.
    void sort(std::uint32_t n) {
        set_reg(&ctx, a0, kArea);
        set_reg(&ctx, a1, n);
        set_reg(&ctx, a2, 8);
        set_reg(&ctx, a3, 0x80016D40u);
        ASSERT_TRUE(call_checked(func_80016510, ram, &ctx));
    }
};

TEST_F(SortTest, SortsManyArrays) {
    std::mt19937 rng(5);
    for (int iter = 0; iter < 60; ++iter) {
        const std::size_t n = rng() % 30;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < n; ++i) {
            std::string s;
            for (std::size_t k = 0, len = 1 + rng() % 6; k < len; ++k) s.push_back(static_cast<char>('a' + rng() % 5));
            names.push_back(s);
        }
        put_names(names);
        sort(static_cast<std::uint32_t>(n));
        // std::sort tells upper from lower case and the game's compare does not. The two agree
        // here because the names hold just 'a' to 'e', and names that compare equal are identical,
        // so their order cannot show.
        std::sort(names.begin(), names.end());
        ASSERT_EQ(get_names(n), names);
    }
}

TEST_F(SortTest, CallCountsForZeroOneAndTwoElements) {
    Doubles doubles;
    // Always answering 1 claims that the first element is the larger, so the single comparison of
    // two elements must lead to an exchange.
    TARVO_REPLACE(doubles, func_80016D40, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    put_names({"b", "a"});
    sort(0);
    sort(1);
    EXPECT_EQ(doubles.calls().size(), 0u);
    sort(2);
    ASSERT_EQ(doubles.calls().size(), 1u);
    EXPECT_EQ(doubles.calls()[0].a[0], kArea);
    EXPECT_EQ(doubles.calls()[0].a[1], kArea + 8);
    EXPECT_EQ(get_names(2), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SortTest, EqualElementsAreNeverExchanged) {
    Doubles doubles;
    TARVO_REPLACE(doubles, func_80016D40, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    TARVO_REPLACE(doubles, func_800164E0);
    put_names({"c", "b", "a", "d", "e"});
    sort(5);
    EXPECT_EQ(doubles.count("func_800164E0"), 0u);
    // Without this check a sort that compared nothing would also pass the count of 0 exchanges.
    EXPECT_GT(doubles.count("func_80016D40"), 0u);
}

}  // namespace
