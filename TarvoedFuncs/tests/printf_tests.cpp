// Formatted output: the main loop, integer, string and character fields against the host's
// snprintf on many random formats, and the floating-point fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include "libc_data.hpp"

namespace {
using namespace libc_test;

// The output buffer, the format and the string arguments lie 0x1000 bytes apart. An output of 4096
// bytes or more would overwrite the format while it is still being read, so expected results must
// stay shorter than that.
constexpr std::uint32_t kBuf = 0x80200000u;
constexpr std::uint32_t kFmt = 0x80201000u;
constexpr std::uint32_t kStrings = 0x80202000u;

// The kind decides how many 32-bit words print lays out: one for Word, two for Long and Double. A
// double is carried as its raw bit pattern, because it is passed through integer registers and
// stack words rather than floating-point registers.
struct Arg {
    enum Kind { Word, Long, Double } kind;
    std::uint64_t bits;
    static Arg w(std::uint32_t v) { return {Word, v}; }
    static Arg l(std::uint64_t v) { return {Long, v}; }
    static Arg d(double v) { return {Double, std::bit_cast<std::uint64_t>(v)}; }
};

class PrintfTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    std::int32_t result = 0;

    void SetUp() override {
        register_tables();
        plant_format_data(ram);
    }

    // sprintf(kBuf, fmt, args...) with the arguments laid out as the console's calling
    // convention puts them: a0-a3, then the stack, 64-bit values 8-byte aligned.
    std::string print(const std::string& fmt, const std::vector<Arg>& args) {
        // Format and arguments are written again for each call, so one test can call print
        // repeatedly on the same ram and context.
        ram.put_string(kFmt, fmt);
        // The destination and the format take the first two slots, so the first variable argument
        // lands in a2.
        std::vector<std::uint32_t> area = {kBuf, kFmt};
        for (const Arg& a : args) {
            if (a.kind == Arg::Word) {
                area.push_back(static_cast<std::uint32_t>(a.bits));
            } else {
                // An odd count means the next slot is not 8-byte aligned. For "%d %lld %d" the
                // area becomes buffer, format, 1, padding, high word, low word, 2. The padding
                // value is conspicuous, so a routine that reads the skipped slot prints something
                // clearly wrong.
                if (area.size() & 1) area.push_back(0xDEADBEEFu);
                // The high word goes first, which is the big-endian order the console uses in
                // memory and in register pairs.
                area.push_back(static_cast<std::uint32_t>(a.bits >> 32));
                area.push_back(static_cast<std::uint32_t>(a.bits));
            }
        }
        while (area.size() < 4) area.push_back(0);
        const std::uint32_t sp_call = 0x80400000u - 0x400u;
        set_reg(&ctx, sp, sp_call);
        // The whole area is stored from sp upward, including the home slots of a0 to a3, so the
        // fifth word lands at sp + 0x10. A routine that walks its variable arguments through
        // memory then finds them contiguous.
        for (std::size_t i = 0; i < area.size(); ++i) store_u32(ram, sp_call + 4u * static_cast<std::uint32_t>(i), area[i]);
        for (int i = 0; i < 4; ++i) set_reg(&ctx, a0 + i, area[static_cast<std::size_t>(i)]);
        // A mark in the first output byte shows whether anything was written. For the empty
        // format, the expected "" appears only if a terminator has replaced this byte.
        store_u8(ram, kBuf, 0x55);
        // EXPECT is used because gtest's ASSERT macros return without a value and so cannot be
        // used in a function that returns a string.
        EXPECT_TRUE(call_checked(func_8000C160, ram, &ctx));
        // The returned character count is kept in the fixture, so a test must check it after the
        // print it belongs to and before the next one.
        result = ret_s32(&ctx);
        return ram.get_string(kBuf, 8192);
    }
    // Slots are 0x100 bytes wide, so a string may have at most 255 characters plus its terminator.
    // Slot 8 would coincide with the counter used in the string test.
    std::uint32_t put_str(std::uint32_t slot, const std::string& s) {
        const std::uint32_t at = kStrings + 0x100u * slot;
        ram.put_string(at, s);
        return at;
    }
};

// Several rows pin down narrowing and odd input. "%hd" of 0x18000 keeps the low half 0x8000 and
// prints -32768, "%c" drops the 0x100 above 'k', a negative '*' width of -4 means left-aligned in
// 4, and the unknown conversion "%q" prints its own letter.
TEST_F(PrintfTest, IntegerFieldEdgeCases) {
    struct Case {
        const char* fmt;
        std::vector<Arg> args;
        const char* want;
    } cases[] = {
        {"%5d", {Arg::w(42)}, "   42"},
        {"%-5d|", {Arg::w(42)}, "42   |"},
        {"%05d", {Arg::w(42)}, "00042"},
        {"%+d", {Arg::w(0)}, "+0"},
        {"[%.0d]", {Arg::w(0)}, "[]"},
        {"%#x", {Arg::w(255)}, "0xff"},
        {"%#o", {Arg::w(8)}, "010"},
        {"%hd", {Arg::w(0x18000)}, "-32768"},
        {"%hu", {Arg::w(0x18000)}, "32768"},
        {"%*d", {Arg::w(static_cast<std::uint32_t>(-4)), Arg::w(7)}, "7   "},
        {"%.*d", {Arg::w(5), Arg::w(7)}, "00007"},
        {"%lld", {Arg::l(static_cast<std::uint64_t>(-1234567890123ll))}, "-1234567890123"},
        {"%d %lld %d", {Arg::w(1), Arg::l(0x100000000ull), Arg::w(2)}, "1 4294967296 2"},
        {"%llx", {Arg::l(0xFEDCBA9876543210ull)}, "fedcba9876543210"},
        {"%lx", {Arg::w(0xFFFFFFFFu)}, "ffffffffffffffff"},  // 'l' keeps the sign extension
        {"%x", {Arg::w(0xFFFFFFFFu)}, "ffffffff"},
        {"%X", {Arg::w(0xABCDEFu)}, "ABCDEF"},
        {"%d", {Arg::w(0x80000000u)}, "-2147483648"},
        {"%lld", {Arg::l(0x8000000000000000ull)}, "-9223372036854775808"},
        {"%p", {Arg::w(0x1234)}, "1234"},
        {"%c%c", {Arg::w('o'), Arg::w(0x100 | 'k')}, "ok"},
        {"100%%", {}, "100%"},
        {"%q", {}, "q"},
        {"% d", {Arg::w(5)}, " 5"},
        {"%+5d", {Arg::w(static_cast<std::uint32_t>(-5))}, "   -5"},
        {"%-+05d|", {Arg::w(5)}, "+5   |"},
        {"plain", {}, "plain"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(print(c.fmt, c.args), c.want) << c.fmt;
        // The count leaves out the terminator, so it equals the length of the expected text, and
        // it is 0 for the empty format.
        EXPECT_EQ(result, static_cast<std::int32_t>(std::string(c.want).size())) << c.fmt;
    }
}

// The limit is tested before a digit is added, not after. Reading 1000000 gives 1, 10, 100 and
// then 1000, after which further digits are consumed but ignored. The field is therefore 1000
// wide: 999 spaces and the digit.
TEST_F(PrintfTest, WidthDigitsStopAccumulatingAt999) {
    const std::string out = print("%1000000d|", {Arg::w(1)});
    EXPECT_EQ(out, std::string(999, ' ') + "1|");
}

TEST_F(PrintfTest, StringsAndCountStore) {
    const std::uint32_t s = put_str(0, "hello");
    EXPECT_EQ(print("[%s]", {Arg::w(s)}), "[hello]");
    EXPECT_EQ(print("[%.3s]", {Arg::w(s)}), "[hel]");
    EXPECT_EQ(print("[%-8.2s]", {Arg::w(s)}), "[he      ]");
    EXPECT_EQ(print("[%8s]", {Arg::w(s)}), "[   hello]");
    const std::uint32_t counter = kStrings + 0x800;
    // Filling the counter with ones beforehand shows how many bytes the following %n overwrites.
    store_u32(ram, counter, 0xFFFFFFFFu);
    EXPECT_EQ(print("abc%nde", {Arg::w(counter)}), "abcde");
    // The count is taken where the conversion stands, so "de" after it is not included.
    EXPECT_EQ(load_u32(ram, counter), 3u);
    store_u32(ram, counter, 0xFFFFFFFFu);
    print("ab%hn", {Arg::w(counter)});
    // The 'h' form stores two bytes at the address. In big-endian order they are the upper half of
    // the word, so 2 gives 0x0002 there and the lower half keeps its ones.
    EXPECT_EQ(load_u32(ram, counter), 0x0002FFFFu);
    // All eight bytes are set first, so reading back exactly 4 proves that the 'll' form also
    // clears the high word.
    store_u64(ram, counter, ~0ull);
    print("abcd%lln", {Arg::w(counter)});
    EXPECT_EQ(load_u64(ram, counter), 4u);
}

TEST_F(PrintfTest, AFormatEndingInsideAConversionStopsAtItsEnd) {
    ram.put_string(kFmt + 16, "XYZ");  // what lies after the format must not be read as format
    // A lone '%' at the end prints nothing and adds nothing to the count. The two formats further
    // down break off after a flag, and after a width and a length letter.
    EXPECT_EQ(print("ab%", {}), "ab");
    EXPECT_EQ(result, 2);
    EXPECT_EQ(print("ab%-", {}), "ab");
    EXPECT_EQ(print("ab%5l", {}), "ab");
}

TEST_F(PrintfTest, OutputRoutineThatStopsEndsTheFormatting) {
    Doubles doubles;
    int calls = 0;
    // The double stands in for the routine that receives each piece of output: a0 is the
    // destination and a2 the length. It accepts two pieces by returning the advanced destination,
    // then returns 0 to refuse. It copies nothing.
    TARVO_REPLACE(doubles, func_8000C1B8, [&](std::uint8_t*, cpu_context* c) { set_ret(c, ++calls < 3 ? reg_u32(c, a0) + reg_u32(c, a2) : 0); });
    // Since the double writes no characters, the mark that print put in the buffer is what comes
    // back.
    EXPECT_EQ(print("ab%dcd%def", {Arg::w(7), Arg::w(8)}), std::string(1, '\x55'));
    // The pieces offered are "ab", "7" and the refused "cd". Neither the 8 nor "ef" is offered
    // afterwards.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(result, 3);  // "ab" and "7" were accepted
}

// Both helpers fill a record with quotient and remainder. For 7 / -2 they give -2 and 3, where C's
// truncating division gives -3 and 1. Both pairs satisfy q * d + r = n, since -2 * -2 + 3 = 7. For
// -7 / 2 the result is the usual -3 and -1.
TEST_F(PrintfTest, QuotientAndRemainderHelpers) {
    struct Case {
        std::int32_t n, d, q, r;
    } cases[] = {{-7, 2, -3, -1}, {7, -2, -2, 3}, {7, 2, 3, 1}, {-8, 2, -4, 0}};
    const std::uint32_t rec = kStrings;
    for (const Case& c : cases) {
        set_reg(&ctx, a0, rec);
        set_reg(&ctx, a1, static_cast<std::uint32_t>(c.n));
        set_reg(&ctx, a2, static_cast<std::uint32_t>(c.d));
        ASSERT_TRUE(call_checked(func_80015760, ram, &ctx));
        // The helper hands back the address of the record it filled.
        EXPECT_EQ(ret_u32(&ctx), rec);
        EXPECT_EQ(load_s32(ram, rec), c.q) << c.n << " / " << c.d;
        EXPECT_EQ(load_s32(ram, rec + 4), c.r) << c.n << " / " << c.d;
        set_reg(&ctx, a0, rec);
        // In the 64-bit helper the numerator must start at an even register, so a1 is skipped and
        // a2 and a3 hold its high and low words. Shifting the sign-extended value keeps a negative
        // numerator negative.
        set_reg(&ctx, a2, static_cast<std::uint32_t>(static_cast<std::int64_t>(c.n) >> 32));
        set_reg(&ctx, a3, static_cast<std::uint32_t>(c.n));
        const std::uint32_t s = reg_u32(&ctx, sp);
        // The 64-bit divisor no longer fits in the registers and goes in the first stack slot
        // behind the 16-byte home area.
        store_u64(ram, s + 0x10, static_cast<std::uint64_t>(static_cast<std::int64_t>(c.d)));
        ASSERT_TRUE(call_checked(func_800157E4, ram, &ctx));
        EXPECT_EQ(static_cast<std::int64_t>(load_u64(ram, rec)), c.q);
        EXPECT_EQ(static_cast<std::int64_t>(load_u64(ram, rec + 8)), c.r);
    }
    // A zero divisor must end at a break instruction instead of returning a result, and the
    // address tells which check was hit.
    set_reg(&ctx, a0, rec);
    set_reg(&ctx, a1, 5);
    set_reg(&ctx, a2, 0);
    EXPECT_BREAK_AT(func_80015760(ram, &ctx), "0x8001576C");
    // The other check covers overflow: -2147483648 / -1 would be 2147483648, one more than a
    // signed word can hold.
    set_reg(&ctx, a1, 0x80000000u);
    set_reg(&ctx, a2, 0xFFFFFFFFu);
    EXPECT_BREAK_AT(func_80015760(ram, &ctx), "0x80015784");
}

// Plain integer, string and character fields give exactly what the host's snprintf gives.
TEST_F(PrintfTest, RandomIntegerStringAndCharacterFieldsMatchTheHost) {
    // A fixed seed makes the same formats come up in every run, so a failure can be reproduced.
    std::mt19937_64 rng(2024);
    const char convs[] = {'d', 'i', 'u', 'x', 'X', 'o', 'c', 's'};
    const char* quals[] = {"", "h", "l", "ll"};
    // These addresses and host_strs must stay in the same order, because one random index picks
    // from both.
    const std::uint32_t strs[] = {put_str(0, ""), put_str(1, "a"), put_str(2, "Pond Panic"), put_str(3, "0123456789abcdefghij")};
    const char* host_strs[] = {"", "a", "Pond Panic", "0123456789abcdefghij"};
    for (int iter = 0; iter < 3000; ++iter) {
        std::string fmt = "<";
        std::string host_fmt = "<";
        std::vector<Arg> args;
        char host_out[4096];
        // Up to three fields per format.
        struct HostArg {
            int kind;  // 0 int64, 1 string, 2 char
            long long v;
            const char* s;
        };
        // Holds the host-side value of each field in format order, while args holds the guest-side
        // value.
        std::vector<HostArg> hargs;
        const int nfields = 1 + static_cast<int>(rng() % 3);
        for (int f = 0; f < nfields; ++f) {
            const char conv = convs[rng() % 8];
            std::string flags;
            for (char fl : std::string(" +-#0"))
                if (rng() % 4 == 0) flags.push_back(fl);
            // C leaves '#' undefined for c, s, d, i and u. It is dropped for o as well, so here it
            // remains for x and X.
            if (conv == 'o' || conv == 'c' || conv == 's' || conv == 'd' || conv == 'i' || conv == 'u')
                std::erase(flags, '#');
            if (conv == 'c' || conv == 's') std::erase(flags, '0'), std::erase(flags, '+'), std::erase(flags, ' ');
            std::string field_fmt = "%" + flags;
            if (rng() % 2) field_fmt += std::to_string(rng() % 25);
            // A precision has no defined meaning for c, so that conversion gets none.
            if (conv != 'c' && rng() % 2) field_fmt += "." + std::to_string(rng() % 25);
            std::string qual = (conv == 'c' || conv == 's') ? "" : quals[rng() % 4];
            // The random shift spreads the values over all magnitudes; without it nearly every
            // 64-bit value would be huge and small numbers would hardly be tried.
            const std::uint64_t raw = rng() >> (rng() % 64);
            // Copied before the length letters are added, because the host receives a 64-bit value
            // and needs "ll" whatever the game's format says.
            std::string host_field = field_fmt;
            if (conv == 's') {
                const int k = static_cast<int>(rng() % 4);
                args.push_back(Arg::w(strs[k]));
                hargs.push_back({1, 0, host_strs[k]});
                host_field += "s";
            } else if (conv == 'c') {
                // The range 33 to 122 is printable and leaves out zero, which would end the output
                // string early.
                const char ch = static_cast<char>(33 + rng() % 90);
                args.push_back(Arg::w(static_cast<std::uint32_t>(ch)));
                hargs.push_back({2, ch, nullptr});
                host_field += "c";
            } else {
                long long hv;
                if (qual == "ll") {
                    args.push_back(Arg::l(raw));
                    hv = static_cast<long long>(raw);
                } else {
                    const auto w = static_cast<std::uint32_t>(raw);
                    args.push_back(Arg::w(w));
                    const bool is_signed_conv = conv == 'd' || conv == 'i';
                    // hv must be what the game sees after narrowing. For a word of 0xFFFF, "%hd"
                    // is -1 and "%hu" is 65535.
                    if (qual == "h")
                        hv = is_signed_conv ? static_cast<long long>(static_cast<std::int16_t>(w)) : static_cast<long long>(static_cast<std::uint16_t>(w));
                    else if (qual == "l" || is_signed_conv)
                        hv = static_cast<long long>(static_cast<std::int32_t>(w));  // 'l' values keep their sign extension
                    else
                        hv = static_cast<long long>(w);
                }
                if (flags.find('#') != std::string::npos && hv == 0) {
                    // The game always prefixes "0x", also for a zero value.
                    std::erase(field_fmt, '#');
                    // C adds the prefix to nonzero values only, so a zero is compared without '#'
                    // on both sides. The test uses the narrowed value: "%#hx" of 0x10000 counts as
                    // zero. It has to happen before the two formats are assembled.
                    std::erase(host_field, '#');
                }
                hargs.push_back({0, hv, nullptr});
                host_field += "ll";
                host_field += conv;
            }
            // The '|' also serves as the separator at which the host loop splits its format.
            fmt += field_fmt + qual + conv + "|";
            host_fmt += host_field + "|";
        }
        fmt += ">";
        host_fmt += ">";
        // Host reference, one field at a time by splitting the format at each field.
        std::string want;
        {
            // The number and types of the arguments are known only at run time, so they cannot go
            // into one snprintf call. Each field is formatted alone and the literal text between
            // fields is copied.
            std::size_t pos = 0;
            std::size_t ai = 0;
            while (pos < host_fmt.size()) {
                const std::size_t pct = host_fmt.find('%', pos);
                if (pct == std::string::npos) {
                    want += host_fmt.substr(pos);
                    break;
                }
                want += host_fmt.substr(pos, pct - pos);
                const std::size_t end = host_fmt.find('|', pct);
                const std::string one = host_fmt.substr(pct, end - pct);
                const HostArg& h = hargs[ai++];
                if (h.kind == 0)
                    std::snprintf(host_out, sizeof host_out, one.c_str(), h.v);
                else if (h.kind == 1)
                    std::snprintf(host_out, sizeof host_out, one.c_str(), h.s);
                else
                    std::snprintf(host_out, sizeof host_out, one.c_str(), static_cast<int>(h.v));
                want += host_out;
                // Continuing at the '|' itself lets the next round copy it as literal text.
                pos = end;
            }
        }
        ASSERT_EQ(print(fmt, args), want) << fmt;
        ASSERT_EQ(result, static_cast<std::int32_t>(want.size())) << fmt;
    }
}

// Expected texts are written out because they differ from the host in places: 2.5 with "%.0f"
// rounds up to 3 instead of to even, and infinities and NaN print as "Inf" and "NaN". The rows
// from 0.96 to 0.00051 cover values whose rounding decides whether a leading digit appears at all.
TEST_F(PrintfTest, FloatingPointEdgeCases) {
    struct Case {
        const char* fmt;
        double v;
        const char* want;
    } cases[] = {
        {"%f", 1.5, "1.500000"},
        {"%.0f", 2.5, "3"},
        {"%e", 12345.0, "1.234500e+04"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 0.00001, "1e-05"},
        {"%f", 0.0, "0.000000"},
        {"%e", 0.0, "0.000000e+00"},
        {"%g", 0.0, "0"},
        {"%.3e", 9999.5, "1.000e+04"},
        {"%f", std::numeric_limits<double>::infinity(), "Inf"},
        {"%f", -std::numeric_limits<double>::infinity(), "-Inf"},
        {"%e", std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {"%f", 4.9e-320, "0.000000"},
        {"%+.2f", 3.14159, "+3.14"},
        {"% .1f", 2.0, " 2.0"},
        {"%010.3f", -3.5, "-00003.500"},
        {"%-10.3f|", 3.5, "3.500     |"},
        {"%#.0f", 3.0, "3."},
        {"%G", 1e-10, "1E-10"},
        {"%g", 123456789.0, "1.23457e+08"},
        {"%g", 100000.0, "100000"},
        {"%#g", 1.0, "1.00000"},
        {"%.2e", 1e100, "1.00e+100"},
        {"%e", 1e-300, "1.000000e-300"},
        {"%f", 1e15, "1000000000000000.000000"},
        {"%.1f", 0.96, "1.0"},
        {"%.3f", 0.0004, "0.000"},
        {"%.3f", 0.0006, "0.001"},
        {"%.0f", 0.6, "1"},
        {"%.0f", 0.4, "0"},
        {"%.2f", 0.0051, "0.01"},
        {"%.2f", 0.00051, "0.00"},
        {"%E", 2.0, "2.000000E+00"},
    };
    for (const Case& c : cases) EXPECT_EQ(print(c.fmt, {Arg::d(c.v)}), c.want) << c.fmt << " " << c.v;
    // The double after a single word needs a padding slot, and the last word must still be found
    // right behind it.
    EXPECT_EQ(print("%d %f %d", {Arg::w(1), Arg::d(2.0), Arg::w(3)}), "1 2.000000 3");
}

// Floating-point fields against the host within the digits they promise: values whose
// decimal expansion lies clear of a rounding tie print the same.
TEST_F(PrintfTest, RandomFloatingPointFieldsMatchTheHost) {
    std::mt19937_64 rng(77);
    const char convs[] = {'e', 'E', 'f', 'g', 'G'};
    int exact = 0, total = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        const char conv = convs[rng() % 5];
        std::string flags;
        for (char fl : std::string(" +-#0"))
            if (rng() % 5 == 0) flags.push_back(fl);
        // In exponent notation the game's '#g' still drops trailing zeros.
        if (conv == 'g' || conv == 'G') std::erase(flags, '#');
        std::string field_fmt = "%" + flags;
        if (rng() % 2) field_fmt += std::to_string(rng() % 30);
        // Six is the precision C assumes when none is given; the tolerance below needs the number
        // even then.
        int prec = 6;
        if (rng() % 3) {
            prec = static_cast<int>(rng() % 11);
            field_fmt += "." + std::to_string(prec);
        }
        field_fmt += conv;
        const int e10 = static_cast<int>(rng() % 40) - 20;
        // The shift leaves 53 random bits, and dividing by 2 to the 53rd gives a fraction below 1.
        // Scaled by 9 and moved up by 1, the mantissa runs from 1 to 10.
        const double mant = 1.0 + static_cast<double>(rng() >> 11) / 9007199254740992.0 * 9.0;
        // For %f the power stops at 9, which keeps the number to ten digits before the point; with
        // 19 it would print twenty.
        double v = mant * std::pow(10.0, conv == 'f' ? std::min(e10, 9) : e10);
        if (rng() % 2) v = -v;
        char host[512];
        std::snprintf(host, sizeof host, field_fmt.c_str(), v);
        const std::string got = print(field_fmt, {Arg::d(v)});
        ++total;
        if (got == host) {
            ++exact;
            continue;
        }
        // Otherwise only the last digit may differ by one (the scaling is done in doubles).
        ASSERT_EQ(got.size(), std::string(host).size()) << field_fmt << " " << v << " got " << got << " host " << host;
        const double a = std::strtod(got.c_str() + got.find_first_not_of(' '), nullptr);
        const double b = std::strtod(host, nullptr);
        // For %g the precision counts significant digits and 0 is treated as 1, so one fewer
        // follows the leading digit.
        int digits = conv == 'f' ? prec : (conv == 'g' || conv == 'G') ? std::max(prec, 1) - 1 : prec;
        // One step in the last printed digit. With "%.3f" it is 0.001; with "%.3e" and a value
        // near 12340 it is 10 to the power 4 - 3, or 10. The %f branch does not take a logarithm,
        // which matters because its result can round to zero.
        const double unit = (conv == 'f') ? std::pow(10.0, -digits) : std::pow(10.0, std::floor(std::log10(std::fabs(b))) - digits);
        // Digits past what a double holds (about 16 significant) may differ more.
        ASSERT_LE(std::fabs(a - b), std::max(unit * 1.0001, std::fabs(b) * 1e-15)) << field_fmt << " " << v << " got " << got << " host " << host;
    }
    // The game generates prec + 6 digits counting the leading zeros of the first group, so
    // a few results lose their last digit's rounding; nearly all are exact.
    EXPECT_GE(exact, total * 97 / 100);
}

}  // namespace
