/*
 * Fills console RAM with the tables and constants that the translated C library and math routines
 * read, and offers helpers to call those routines. The plant functions write to fixed addresses
 * and don't depend on each other, but a test must run the ones its routine needs before calling
 * it. register_tables sets up shared lookup state outside RAM, for calls made through an address.
 * call_d and call_f pass values in the floating-point registers and check that the call succeeded.
 * EXPECT_BREAK_AT runs its statement in a child process and sends stdout to stderr, where the
 * death test looks for the message.
 */
#pragma once
// Test data standing for the game's section-0 library data: the character classes, the
// formatter's flag, qualifier, padding and digit strings, the powers of ten, and the math
// constants and CORDIC tables. The translated routines read all of it from console RAM.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/overlays.hpp"
#include "tarvoed/funcs.hpp"
#include "tarvoed/tables.hpp"

namespace libc_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

inline constexpr double kPi = 3.14159265358979323846;
// 2^60 is the scale of the fixed-point numbers in the CORDIC tables; 1.0 is stored as this
// integer.
inline constexpr double kTwo60 = 1152921504606846976.0;  // 2^60

// Converts to fixed point with 60 fraction bits, rounding to nearest. The signed 64-bit result
// leaves room for values below 8 in size. Long double is used because a double's 53 bits can't
// fill all the fraction bits.
inline std::int64_t fixed60(long double v) { return static_cast<std::int64_t>(std::llroundl(v * 1152921504606846976.0L)); }

inline void put_f64(std::uint8_t* rdram, std::uint32_t a, double v) { store_f64(rdram, a, v); }

// Character classes: 0x01 space, 0x02 upper, 0x04 lower, 0x08 digit.
inline void plant_char_classes(std::uint8_t* rdram) {
    // The table is indexed directly by the byte. Characters outside the four classes, including
    // all from 128 up, get 0.
    for (int c = 0; c < 256; ++c) {
        std::uint8_t k = 0;
        // The range from tab to carriage return takes in the five control characters 9 to 13,
        // which count as space.
        if (c == ' ' || (c >= '\t' && c <= '\r')) k |= 0x01;
        if (c >= 'A' && c <= 'Z') k |= 0x02;
        if (c >= 'a' && c <= 'z') k |= 0x04;
        if (c >= '0' && c <= '9') k |= 0x08;
        store_u8(rdram, 0x8001B970u + static_cast<std::uint32_t>(c), k);
    }
}

inline void plant_format_data(ConsoleRam& ram) {
    ram.put_string(0x8001CE18u, " +-#0");
    // Runs parallel to the flag string above, one bit per character: space 1, plus 2, minus 4,
    // hash 8, zero 16. Changing the order of one means changing the other.
    ram.put_words(0x8001CE20u, {1, 2, 4, 8, 16, 0});
    ram.put_string(0x8001CE38u, "hlL");
    // Padding comes in blocks of 32 characters, one block of spaces and one of zeros, both without
    // a terminator.
    ram.put_bytes(0x8001B6F0u, std::vector<std::uint8_t>(32, ' '));
    ram.put_bytes(0x8001B714u, std::vector<std::uint8_t>(32, '0'));
    ram.put_bytes(0x8001B740u, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'});
    ram.put_bytes(0x8001B754u, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'});
    double p = 10.0;
    // Squaring gives 10^1, 10^2, 10^4 and so on up to 10^256, so any decimal exponent can be built
    // from the bits of its number. The last squaring overflows to infinity, but the loop ends
    // before storing it.
    for (std::uint32_t i = 0; i < 9; ++i, p *= p) put_f64(ram, 0x8001CF90u + 8 * i, p);
    // Two terminated strings in eight bytes; "Inf" starts at +4.
    ram.put_bytes(0x8001CFD8u, {'N', 'a', 'N', 0, 'I', 'n', 'f', 0});
    put_f64(ram, 0x8001CFE0u, 1.0);
    put_f64(ram, 0x8001CFE8u, 100000000.0);
    ram.put_string(0x8001CFF0u, "0");
}

inline void plant_math_data(ConsoleRam& ram) {
    std::uint8_t* r = ram;
    // Angles whose tangent is 2^-i, from i = 0 (a quarter of pi) to 51.
    for (std::uint32_t i = 0; i < 52; ++i)
        store_u64(r, 0x8001B770u + 8 * i, static_cast<std::uint64_t>(fixed60(std::atan(std::ldexp(1.0L, -static_cast<int>(i))))));
    // Counting starts at 1, so the slot at the base address stays unwritten. log1p keeps the small
    // terms exact where log(1 + x) would lose them.
    for (std::uint32_t j = 1; j <= 53; ++j)
        store_u64(r, 0x8001BA80u + 8 * j, static_cast<std::uint64_t>(fixed60(std::log1p(std::ldexp(1.0L, -static_cast<int>(j))))));
    // Power.
    ram.put_string(0x8001D0A0u, "pow");
    put_f64(r, 0x8001D0A8u, 1.0);
    put_f64(r, 0x8001D0B0u, 1.0);
    // Rotating CORDIC scale, and the sine, cosine and tangent reductions.
    put_f64(r, 0x8001D0C0u, kTwo60);
    put_f64(r, 0x8001D0C8u, kTwo60);
    // The three reductions have the same four constants at the same offsets. The blocks for sine
    // and tangent are followed by a pair of limits, 1e-9 and -1e-9, written below; the cosine
    // block runs straight into the next one.
    for (std::uint32_t base : {0x8001D0D0u, 0x8001D100u, 0x8001D120u}) {
        put_f64(r, base, kPi);
        put_f64(r, base + 0x08, -0.5);
        put_f64(r, base + 0x10, 0.5);
        put_f64(r, base + 0x18, kPi);
    }
    put_f64(r, 0x8001D0F0u, 1e-9);
    put_f64(r, 0x8001D0F8u, -1e-9);
    put_f64(r, 0x8001D140u, 1e-9);
    put_f64(r, 0x8001D148u, -1e-9);
    // Square root.
    ram.put_string(0x8001D150u, "sqrt");
    put_f64(r, 0x8001D158u, 0.435);
    put_f64(r, 0x8001D160u, 0.277);
    // Exponential.
    put_f64(r, 0x8001D170u, kTwo60);
    put_f64(r, 0x8001D178u, kTwo60);
    ram.put_string(0x8001D180u, "exp");
    // The natural logarithms of the largest and the smallest normal double: beyond them the result
    // of exp would overflow or leave the normal range.
    put_f64(r, 0x8001D188u, 709.782712893384);
    put_f64(r, 0x8001D190u, -708.3964185322641);
    // 1 / ln 2 and ln 2, the pair for splitting x into a power of two and a small remainder. For x
    // = 1, 1.44 rounds to 1 and leaves 1 - 0.693 = 0.307.
    put_f64(r, 0x8001D198u, 1.4426950408889634);
    put_f64(r, 0x8001D1A0u, 0.6931471805599453);
    put_f64(r, 0x8001D1A8u, 1.0);
    put_f64(r, 0x8001D1B0u, 1.0);
    // Logarithm.
    put_f64(r, 0x8001D1C0u, kTwo60);
    put_f64(r, 0x8001D1C8u, kTwo60);
    ram.put_string(0x8001D1D0u, "log");
    put_f64(r, 0x8001D1D8u, 1.0);
    put_f64(r, 0x8001D1E0u, 0.6931471805599453);
    // 1 / ln 10, the factor from a natural to a decimal logarithm.
    put_f64(r, 0x8001D1E8u, 0.4342944819032518);
    // Inverse trigonometry.
    ram.put_string(0x8001D000u, "asin");
    put_f64(r, 0x8001D008u, 1.0);
    put_f64(r, 0x8001D010u, -1.0);
    put_f64(r, 0x8001D018u, 1.0);
    ram.put_string(0x8001D020u, "acos");
    put_f64(r, 0x8001D028u, 1.0);
    put_f64(r, 0x8001D030u, -1.0);
    put_f64(r, 0x8001D038u, kPi / 2);
    put_f64(r, 0x8001D040u, kTwo60);
    put_f64(r, 0x8001D048u, 1e-9);
    put_f64(r, 0x8001D050u, 1.0);
    put_f64(r, 0x8001D058u, kTwo60);
    put_f64(r, 0x8001D060u, kTwo60);
    ram.put_string(0x8001D068u, "atan2");
    put_f64(r, 0x8001D070u, -kPi / 2);
    put_f64(r, 0x8001D078u, kPi / 2);
    put_f64(r, 0x8001D080u, kPi);
    put_f64(r, 0x8001D088u, kPi);
    put_f64(r, 0x8001D090u, kPi);
    // Single-precision sine and cosine, perspective.
    const double poly[4] = {-0.16666659550427756, 0.008333066246082155, -0.0001980960290193795, 2.605780637968037e-6};
    // Both tables get the same coefficients, close to -1/3!, 1/5!, -1/7! and 1/9!. They are those
    // of the sine series, used for the cosine too.
    for (std::uint32_t i = 0; i < 4; ++i) {
        put_f64(r, 0x8001C948u + 8 * i, poly[i]);
        put_f64(r, 0x8001C8A8u + 8 * i, poly[i]);
    }
    put_f64(r, 0x8001C968u, 0.3183098861837907);
    // Pi in two parts, the second being the small rest. Subtracting a multiple of pi in two steps
    // loses less precision than subtracting it in one.
    put_f64(r, 0x8001C970u, 3.1415926218032837);
    put_f64(r, 0x8001C978u, 3.178650954705639e-8);
    store_u32(r, 0x8001C980u, 0x00000000u);
    put_f64(r, 0x8001C988u, 0.5);
    put_f64(r, 0x8001C990u, 0.5);
    // The bit pattern of a quiet NaN.
    store_u32(r, 0x8001CAF0u, 0x7FC00000u);
    put_f64(r, 0x8001C8C8u, 0.3183098861837907);
    put_f64(r, 0x8001C8D0u, 3.1415926218032837);
    put_f64(r, 0x8001C8D8u, 3.178650954705639e-8);
    store_u32(r, 0x8001C8E0u, 0x3F800000u);  // an out-of-range marker distinct from the sine's
    put_f64(r, 0x8001C8E8u, 0.5);
    put_f64(r, 0x8001C8F0u, 0.5);
    for (std::uint32_t base : {0x8001C900u, 0x8001C920u}) {
        // Degrees to radians with a shortened pi; a full-precision value would change the last
        // digits of the results.
        put_f64(r, base, 3.1415926 / 180.0);
        put_f64(r, base + 8, 2.0);
        put_f64(r, base + 16, 131072.0);
        put_f64(r, base + 24, 2147483648.0);
    }
}

// Function lookup for routines reached through console addresses (output routine, comparator).
inline void register_tables() {
    // The reset comes first, so that registrations from an earlier test in the same process don't
    // carry over.
    tarvo::overlays::reset_for_tests();
    tarvoed::register_code_tables();
    tarvo::overlays::prepare_sections();
    tarvo::overlays::load_overlay_section(0x1000, 0x80000400, 0x100000);
}

// Calls a double routine of f12 (and f14).
inline double call_d(TranslatedFunc f, std::uint8_t* rdram, cpu_context* ctx, double x, double y = 0.0) {
    // Both registers are set even for routines with one argument, so f14 holds 0 and not a
    // leftover. A failed call is reported, but the test goes on with whatever f0 holds.
    set_fpr_f64(ctx, 12, x);
    set_fpr_f64(ctx, 14, y);
    EXPECT_TRUE(call_checked(f, rdram, ctx));
    return ret_f64(ctx);
}
inline float call_f(TranslatedFunc f, std::uint8_t* rdram, cpu_context* ctx, float x, float y = 0.0f) {
    set_fpr_f32(ctx, 12, x);
    set_fpr_f32(ctx, 14, y);
    EXPECT_TRUE(call_checked(f, rdram, ctx));
    return ret_f32(ctx);
}

// Expects a break report for `vram` from the statement (the report is printed on stdout).
#define EXPECT_BREAK_AT(statement, vram_text)                                                          \
    EXPECT_EXIT(                                                                                       \
        {                                                                                              \
            std::fflush(stdout);                                                                       \
            dup2(2, 1);                                                                                \
            statement;                                                                                 \
        },                                                                                             \
        ::testing::ExitedWithCode(1), "Encountered break at original vram " vram_text)

}  // namespace libc_test
