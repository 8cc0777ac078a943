// Translated game functions, file 5 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"
#include "game_addresses.hpp"
#include "game_calls.hpp"

using namespace tarvo::kit;
using namespace tarvoed::addr;
using namespace tarvoed::calls;

// The game's C library: integer to text, memory and string routines, sorting, pseudo-random
// numbers, 64-bit integer arithmetic and conversions, and the double-precision math routines
// (fixed-point CORDIC over 64-bit integers). Every constant and table is read from the game's
// data in console RAM.

#include <bit>
#include <cstdint>

namespace {

// The generator's whole state is this one word in console RAM. func_800166A4 replaces it and
// func_80016670 advances it, so the same seed gives the same sequence.
constexpr std::uint32_t kRandSeed = 0x8001F6F0u;
// Holds the address where the next strtok call with a null string resumes, or 0 once the string is
// used up. There is a single slot, so two strings cannot be split in turns.
constexpr std::uint32_t kTokenPos = 0x8001BA70u;
constexpr std::uint32_t kErrno = 0x80020930u;
// Shared by the exponential and the logarithm. Entry i belongs to the factor 1 + 2^-i, and both
// loops run from 1 to 53, so entry 0 is not read.
constexpr std::uint32_t kStepTable = 0x8001BA80u;
// The unscaled rotations of the sine and cosine loop lengthen the vector by about 1.6468. Starting
// x at 0.60725, the inverse, in units of 2^60 cancels that, so no final correction is needed.
constexpr std::uint64_t kCordicGain = 0x09B74EDA8435E580ull;

inline std::uint32_t hi_word(double d) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d) >> 32); }
// 1.0 gives 1023. Zero and subnormals give 0, infinity and NaN give 0x7FF, and callers rely on
// those two ends to sort out special inputs.
inline std::uint32_t biased_exp(double d) { return (hi_word(d) >> 20) & 0x7FFu; }
// Sign and fraction stay, only the power of two changes: 3.0 with field 0x3FE becomes 0.75.
inline double with_exp_field(double d, std::uint32_t field) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    return std::bit_cast<double>((bits & ~(0x7FFull << 52)) | (static_cast<std::uint64_t>(field & 0x7FFu) << 52));
}
inline std::int64_t table_entry(const std::uint8_t* rdram, std::uint32_t table, int i) {
    return static_cast<std::int64_t>(load_u64(rdram, table + 8u * static_cast<std::uint32_t>(i)));
}

// Signed 64-bit to double through the game's conversion routine.
double call_ll2d(std::uint8_t* rdram, cpu_context* ctx, std::int64_t v) {
    // The routine reads the high word from a0 and the low word from a1.
    set_pair(ctx, a0, static_cast<std::uint64_t>(v));
    call_func(func_800174F0, rdram, ctx);
    return ret_f64(ctx);
}
// Sine and cosine of a reduced angle through the rotating CORDIC.
void call_sincos(std::uint8_t* rdram, cpu_context* ctx, double r, double* s, double* c) {
    // func_800166B0 returns its two doubles through console addresses, so they need slots in
    // console RAM: the sine at 0x18 and the cosine at 0x20, both read back before the frame ends.
    StackFrame frame(ctx, 0x28);
    set_fpr_f64(ctx, 12, r);
    set_reg(ctx, a2, frame.addr(0x18));
    set_reg(ctx, a3, frame.addr(0x20));
    call_func(func_800166B0, rdram, ctx);
    *s = load_f64(rdram, frame.addr(0x18));
    *c = load_f64(rdram, frame.addr(0x20));
}

// Reduction shared by sine, cosine and tangent: n = trunc(x / D + H), r = x - M n.
struct Reduced {
    std::int32_t n;
    double r;
};
// consts addresses four consecutive doubles: D, the offset for negative x, the offset for the
// other values, and M. Sine, cosine and tangent each pass their own block.
Reduced reduce(const std::uint8_t* rdram, double x, std::uint32_t consts) {
    const double d = load_f64(rdram, consts);
    // Truncation moves both signs toward zero, so each sign needs its own offset before it. A NaN
    // fails the comparison and takes the offset for negative values.
    const double h = x >= 0.0 ? load_f64(rdram, consts + 0x10) : load_f64(rdram, consts + 0x08);
    const std::int32_t n = trunc_w_d(x / d + h);
    const double r = x - load_f64(rdram, consts + 0x18) * cvt_d_w(n);
    return {n, r};
}

}  // namespace

// Integer to text in bases 2 to 36 ("-" only in base 10).
TARVO_FUNC(func_80015FA0) {
    std::uint32_t value = arg_u32(ctx, 0);
    const std::uint32_t buffer = arg_u32(ctx, 1);
    const std::uint32_t base = arg_u32(ctx, 2);
    std::uint32_t pos = buffer;
    // The unsigned subtraction checks both ends at once. Bases 0 and 1 wrap to huge numbers and 37
    // gives 35, so they are refused and the buffer receives an empty string.
    if (base - 2u <= 34u) {
        if (base == 10 && static_cast<std::int32_t>(value) < 0) {
            store_u8(rdram, pos++, '-');
            // Negating as unsigned also works for 0x80000000, which stays 2147483648 and is
            // printed correctly because the digit writer treats its value as unsigned.
            value = 0u - value;
        }
        set_reg(ctx, a0, value);
        set_reg(ctx, a1, pos);
        set_reg(ctx, a2, base);
        call_func(func_80016F20, rdram, ctx);
        // The digit writer returns the address just after the last digit, which is where the
        // terminator belongs.
        pos = ret_u32(ctx);
    }
    store_u8(rdram, pos, 0);
    set_ret(ctx, buffer);
}

// memcmp: by aligned units when both blocks share their alignment, else bytewise.
TARVO_FUNC(func_80016010) {
    std::uint32_t p = arg_u32(ctx, 0), q = arg_u32(ctx, 1), n = arg_u32(ctx, 2);
    auto done = [&](std::uint32_t d) { set_ret(ctx, d); };
    if (n == 0) return done(0);
    // Wider loads are possible only if both addresses reach a multiple of 4 together. Addresses
    // ending in 1 and 3 differ in bit 1, so that pair goes byte by byte.
    if (((p ^ q) & 3u) != 0) {
        for (; n != 0; --n, ++p, ++q) {
            const std::uint32_t x = load_u8(rdram, p), y = load_u8(rdram, q);
            // The difference wraps when x is smaller, so a caller reading it as signed sees a
            // negative number.
            if (x != y) return done(x - y);
        }
        return done(0);
    }
    // One byte and then one halfword bring both pointers to a multiple of 4. An address ending in
    // 1 moves to 2 and then to 4. If too few bytes are left for a step, the word loop does not run
    // either.
    if ((p & 1u) && n >= 1) {
        const std::uint32_t x = load_u8(rdram, p), y = load_u8(rdram, q);
        if (x != y) return done(x - y);
        ++p, ++q, --n;
    }
    if ((p & 2u) && n >= 2) {
        const std::uint32_t x = load_u16(rdram, p), y = load_u16(rdram, q);
        if (x != y) return done(x - y);
        p += 2, q += 2, n -= 2;
    }
    for (; n >= 4; n -= 4, p += 4, q += 4) {
        const std::uint32_t x = load_u32(rdram, p), y = load_u32(rdram, q);
        if (x != y) return done(x - y);
    }
    // At most three bytes are left here, so one halfword and one byte cover the tail.
    if (n >= 2) {
        const std::uint32_t x = load_u16(rdram, p), y = load_u16(rdram, q);
        if (x != y) return done(x - y);
        p += 2, q += 2, n -= 2;
    }
    if (n >= 1) {
        const std::uint32_t x = load_u8(rdram, p), y = load_u8(rdram, q);
        if (x != y) return done(x - y);
    }
    done(0);
}

// Copy from the end downwards, aligned accesses when both addresses share their alignment.
TARVO_FUNC(func_80016150) {
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    std::uint32_t n = arg_u32(ctx, 2);
    // d and s point one past the blocks, so each step lowers them before it loads and stores. This
    // order suits a destination above an overlapping source, because the bytes overwritten have
    // already been read.
    std::uint32_t d = dst + n, s = src + n;
    // The alignment of the ends is tested, since the copy starts there. In the aligned branch the
    // two blocks lie a multiple of 4 apart, so a word store cannot hit source bytes that are still
    // unread.
    if (((d ^ s) & 3u) != 0) {
        while (n-- != 0) store_u8(rdram, --d, load_u8(rdram, --s));
    } else {
        if ((d & 1u) && n >= 1) store_u8(rdram, --d, load_u8(rdram, --s)), --n;
        if ((d & 2u) && n >= 2) d -= 2, s -= 2, store_u16(rdram, d, load_u16(rdram, s)), n -= 2;
        for (; n >= 4; n -= 4) d -= 4, s -= 4, store_u32(rdram, d, load_u32(rdram, s));
        if (n >= 2) d -= 2, s -= 2, store_u16(rdram, d, load_u16(rdram, s)), n -= 2;
        if (n >= 1) store_u8(rdram, --d, load_u8(rdram, --s));
    }
    set_ret(ctx, dst);
}

// memmove.
TARVO_FUNC(func_80016254) {
    // The addresses are compared as full 64-bit register values. A destination above the source
    // needs the copy from the end, and either routine finds its arguments still in a0 to a2. Both
    // values are read before the call, so the result does not depend on what the call leaves in
    // the registers.
    const std::uint64_t dst = reg_u64(ctx, a0), src = reg_u64(ctx, a1);
    if (src < dst)
        call_func(func_80016150, rdram, ctx);
    else
        call_func(func_8000C12C, rdram, ctx);
    set_reg(ctx, v0, static_cast<std::uint32_t>(dst));
}

// Copy with (source, destination, count): memmove with the first two exchanged.
TARVO_FUNC(func_8001629C) {
    // Both registers must be read before either is written, or the exchange would lose one
    // address. The count is already in a2, where memmove expects it.
    const std::uint32_t src = arg_u32(ctx, 0), dst = arg_u32(ctx, 1);
    set_reg(ctx, a0, dst);
    set_reg(ctx, a1, src);
    call_func(func_80016254, rdram, ctx);
}

// memset.
TARVO_FUNC(func_800162C0) {
    const std::uint32_t dst = arg_u32(ctx, 0);
    // Only the low byte of the value counts, so 0x1FF fills with 0xFF.
    const std::uint8_t b = static_cast<std::uint8_t>(arg_u32(ctx, 1));
    std::uint32_t n = arg_u32(ctx, 2);
    // Repeats the byte in all four positions, 0xAB becoming 0xABABABAB. The halfword stores use
    // its lower half.
    const std::uint32_t word = b * 0x01010101u;
    std::uint32_t p = dst;
    // Small stores lead up to word alignment and finish the tail. For 8 bytes at an address ending
    // in 1, the stores are a byte at 1, a halfword at 2, a word at 4 and a byte at 8.
    if ((p & 1u) && n >= 1) store_u8(rdram, p++, b), --n;
    if ((p & 2u) && n >= 2) store_u16(rdram, p, static_cast<std::uint16_t>(word)), p += 2, n -= 2;
    for (; n >= 4; n -= 4, p += 4) store_u32(rdram, p, word);
    if (n >= 2) store_u16(rdram, p, static_cast<std::uint16_t>(word)), p += 2, n -= 2;
    if (n >= 1) store_u8(rdram, p, b);
    set_ret(ctx, dst);
}

// memset with (destination, count, value).
TARVO_FUNC(func_80016360) {
    // Count and value are read before a1 is overwritten, because the count arrives in that
    // register.
    const std::uint32_t n = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    set_reg(ctx, a1, value);
    set_reg(ctx, a2, n);
    call_func(func_800162C0, rdram, ctx);
}

// pow(x, y) = s * exp(y * log |x|).
TARVO_FUNC(func_80016390) {
    double x = f12_f64(ctx);
    const double y = f14_f64(ctx);
    // If x or y equals its constant, x itself is the result and neither logarithm nor exponential
    // is run.
    if (x == load_f64(rdram, 0x8001D0A8) || y == load_f64(rdram, 0x8001D0B0)) return set_ret_f64(ctx, x);
    if (x == 0.0) {
        // The logarithm of zero is not usable, so a zero base is settled here: 0 for a positive
        // exponent, otherwise a type 2 report with 0 as the suggested result.
        if (y > 0.0) return set_ret_f64(ctx, 0.0);
        return set_ret_f64(ctx, call_math_error(rdram, ctx, 2, 0x8001D0A0, x, y, 0.0));
    }
    double sign = 1.0;
    if (x < 0.0) {
        // A negative base needs an exponent that survives the trip through a 32-bit integer. For
        // (-2)^3, iy is 3, which is odd, so the result is -exp(3 log 2) = -8. An exponent of 2.5
        // truncates to 2, differs, and is reported.
        const std::int32_t iy = trunc_w_d(y);
        if (y != cvt_d_w(iy)) return set_ret_f64(ctx, call_math_error(rdram, ctx, 2, 0x8001D0A0, x, y, 0.0));
        x = neg_d(x);
        if (iy & 1) sign = -1.0;
    }
    set_fpr_f64(ctx, 12, x);
    call_func(func_80017B60, rdram, ctx);
    // The logarithm must be read from the return register before the next call replaces it. y and
    // sign are kept in host variables across both calls.
    set_fpr_f64(ctx, 12, y * ret_f64(ctx));
    call_func(func_800178E0, rdram, ctx);
    set_ret_f64(ctx, sign * ret_f64(ctx));
}

// Exchanges n bytes of two blocks.
TARVO_FUNC(func_800164E0) {
    std::uint32_t n = arg_u32(ctx, 0), p = arg_u32(ctx, 1), q = arg_u32(ctx, 2);
    for (; n != 0; --n, ++p, ++q) {
        const std::uint8_t t = load_u8(rdram, p);
        store_u8(rdram, p, load_u8(rdram, q));
        store_u8(rdram, q, t);
    }
}

// qsort: a shell sort with the gaps 2^k - 1; the comparison function is a console address.
TARVO_FUNC(func_80016510) {
    const std::uint32_t base = arg_u32(ctx, 0), count = arg_u32(ctx, 1), size = arg_u32(ctx, 2), cmp = arg_u32(ctx, 3);
    // cmp is an address in the console program and not a host function, so it is called through
    // call_vram with the two element addresses in a0 and a1.
    auto compare = [&](std::uint32_t p, std::uint32_t q) {
        set_reg(ctx, a0, p);
        set_reg(ctx, a1, q);
        call_vram(rdram, ctx, cmp);
        return ret_s32(ctx);
    };
    auto swap = [&](std::uint32_t p, std::uint32_t q) {
        // func_800164E0 takes the byte count first, then the two addresses.
        set_reg(ctx, a0, size);
        set_reg(ctx, a1, p);
        set_reg(ctx, a2, q);
        call_func(func_800164E0, rdram, ctx);
    };
    if (count < 2) return;
    if (count == 2) {
        if (compare(base, base + size) > 0) swap(base, base + size);
        return;
    }
    // Finds the largest gap of the form 2^k - 1 below count. For 10 elements this gives 1, 3, 7,
    // and halving with integer division then runs the passes 7, 3, 1 and stops at 0.
    std::uint32_t gap = 1;
    while (2 * gap + 1 < count) gap = 2 * gap + 1;
    // The bounds are signed 64-bit because j - step may fall below the base and the end may lie
    // past 2^32. In 32 bits either could wrap and break the loop tests.
    const std::int64_t lo = base, end = static_cast<std::int64_t>(base) + static_cast<std::int64_t>(count) * size;
    for (; gap > 0; gap /= 2) {
        const std::int64_t step = static_cast<std::int64_t>(gap) * size;
        for (std::int64_t i = lo + step; i < end; i += size) {
            // Moves the element down its chain of gap-spaced neighbours until the one below is not
            // greater. Equal elements are not exchanged, but passes with a wide gap can still
            // reorder them.
            for (std::int64_t j = i - step; j >= lo; j -= step) {
                const auto p = static_cast<std::uint32_t>(j), q = static_cast<std::uint32_t>(j + step);
                if (compare(p, q) <= 0) break;
                swap(p, q);
            }
        }
    }
}

// rand.
TARVO_FUNC(func_80016670) {
    // The product wraps at 32 bits. From seed 1 the new state is 1103527590, and bits 16 to 30 of
    // it give 16838, so results range from 0 to 32767.
    const std::uint32_t seed = load_u32(rdram, kRandSeed) * 1103515245u + 12345u;
    store_u32(rdram, kRandSeed, seed);
    set_ret(ctx, (seed >> 16) & 0x7FFFu);
}

// srand.
TARVO_FUNC(func_800166A4) { store_u32(rdram, kRandSeed, arg_u32(ctx, 0)); }

// Rotating CORDIC: sine and cosine of a reduced angle, written as doubles at a2 and a3.
TARVO_FUNC(func_800166B0) {
    const double r = f12_f64(ctx);
    // The output addresses are taken before the conversion calls below, which reuse the argument
    // registers.
    const std::uint32_t sin_out = arg_u32(ctx, 2), cos_out = arg_u32(ctx, 3);
    // z is the angle still to be turned, in the fixed-point unit of the angle table. Each step
    // turns by the next table angle in the direction that brings z closer to zero.
    std::int64_t z = call_d2ll(rdram, ctx, r * load_f64(rdram, 0x8001D0C0));
    std::int64_t x = static_cast<std::int64_t>(kCordicGain), y = 0;
    for (int i = 0; i < 52; ++i) {
        // Both shifted values are taken before x and y change, since each new coordinate needs the
        // other's old one. The shifts keep the sign, which matters because y and x may be
        // negative.
        const std::int64_t xs = x >> i, ys = y >> i, t = table_entry(rdram, kAngleTable, i);
        if (z < 0) {
            x += ys, y -= xs, z += t;
        } else {
            x -= ys, y += xs, z -= t;
        }
    }
    // After the loop y is the sine and x the cosine, both in fixed point. The division by the
    // constant turns them back into ordinary doubles.
    const double s = call_ll2d(rdram, ctx, y);
    store_f64(rdram, sin_out, s / load_f64(rdram, 0x8001D0C8));
    const double c = call_ll2d(rdram, ctx, x);
    store_f64(rdram, cos_out, c / load_f64(rdram, 0x8001D0C8));
}

// sin (double).
TARVO_FUNC(func_800168D0) {
    const Reduced red = reduce(rdram, f12_f64(ctx), 0x8001D0D0);
    double v;
    // Close to zero the sine equals its angle to within the precision wanted, so r is returned
    // directly. A NaN fails both tests and goes on to the CORDIC.
    if (red.r > load_f64(rdram, 0x8001D0F8) && red.r < load_f64(rdram, 0x8001D0F0)) {
        v = red.r;
    } else {
        double s, c;
        call_sincos(rdram, ctx, red.r, &s, &c);
        v = s;
    }
    // Each step of n is a half turn, which flips the sign, so only the parity of n matters. The
    // test also works for negative n, as -1 has its lowest bit set.
    set_ret_f64(ctx, (red.n & 1) ? neg_d(v) : v);
}

// cos (double).
TARVO_FUNC(func_800169B0) {
    // There is no shortcut for small angles here, since near zero the cosine is close to 1 and not
    // to r.
    const Reduced red = reduce(rdram, f12_f64(ctx), 0x8001D100);
    double s, c;
    call_sincos(rdram, ctx, red.r, &s, &c);
    set_ret_f64(ctx, (red.n & 1) ? neg_d(c) : c);
}

// tan (double).
TARVO_FUNC(func_80016A48) {
    // n is not used after the reduction: the tangent repeats every half turn, so its sign does not
    // depend on the parity of n.
    const Reduced red = reduce(rdram, f12_f64(ctx), 0x8001D120);
    if (red.r > load_f64(rdram, 0x8001D148) && red.r < load_f64(rdram, 0x8001D140)) return set_ret_f64(ctx, red.r);
    double s, c;
    call_sincos(rdram, ctx, red.r, &s, &c);
    set_ret_f64(ctx, s / c);
}

// sqrt (double): a linear first estimate on the mantissa, then Newton steps, the exponent
// halved separately.
TARVO_FUNC(func_80016B20) {
    const double x = f12_f64(ctx);
    // Tests the sign bit and not x < 0, so -0.0 is reported as well.
    if (static_cast<std::int32_t>(hi_word(x)) < 0)
        return set_ret_f64(ctx, call_math_error(rdram, ctx, 1, 0x8001D150, x, 0.0, 0.0));
    const std::uint32_t be = biased_exp(x);
    // Subnormal numbers share exponent field 0 with zero and also give 0.
    if (be == 0) return set_ret_f64(ctx, 0.0);
    // Infinity and NaN would otherwise come out as a finite number.
    if (be == 0x7FF) return set_ret_f64(ctx, x);
    const std::int32_t o = static_cast<std::int32_t>(be) - 1023;
    // m has the bits of x's mantissa scaled into [0.25, 0.5). Taking 3 from the exponent field of
    // g then divides it by 8, which works because g is a normal number far from the smallest
    // exponent.
    const double m = with_exp_field(x, 0x3FD);
    const float g = cvt_s_d(m);
    const float g8 = std::bit_cast<float>(std::bit_cast<std::uint32_t>(g) - (3u << 23));
    std::int32_t h;
    double w;
    float e0;
    // Halving needs an even exponent, so an odd one moves a factor of two into w. For x = 9 the
    // exponent is 3, h is 1 and w is 0.5625. Its root 0.75 gets field 1024 and becomes 3.0.
    if (o & 1) {
        h = (o - 1) >> 1;
        w = with_exp_field(x, 0x3FE);
        e0 = cvt_s_d(cvt_d_s(g + g8) + load_f64(rdram, 0x8001D158));
    } else {
        h = o >> 1;
        w = m;
        e0 = cvt_s_d(cvt_d_s(g - g8) + load_f64(rdram, 0x8001D160));
    }
    // Both helpers halve by lowering the exponent field by one. This holds only for normal values,
    // which the estimates are, and would corrupt a zero.
    auto half_s = [](float v) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) - (1u << 23)); };
    auto half_d = [](double v) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) - (1ull << 52)); };
    // Each step replaces e by (w / e + e) / 2. The first runs in single precision, which is enough
    // for a rough estimate, and the next two in double.
    const float e1 = half_s(cvt_s_d(w) / e0 + e0);
    double e = cvt_d_s(e1);
    e = half_d(w / e + e);
    e = half_d(w / e + e);
    // An estimate that rounded up to 1.0 has no mantissa bits left: it stands for 2^(h+1).
    const std::uint32_t field = static_cast<std::uint32_t>(h + 1023 + (e >= 1.0 ? 1 : 0));
    set_ret_f64(ctx, with_exp_field(e, field));
}

// Case-insensitive string comparison.
TARVO_FUNC(func_80016D40) {
    std::uint32_t p = arg_u32(ctx, 0), q = arg_u32(ctx, 1);
    for (;;) {
        const std::uint32_t b1 = load_u8(rdram, p), b2 = load_u8(rdram, q);
        set_reg(ctx, a0, b1);
        call_func(func_80016E80, rdram, ctx);
        const std::uint32_t c1 = ret_u32(ctx);
        set_reg(ctx, a0, b2);
        call_func(func_80016E80, rdram, ctx);
        const std::uint32_t d = c1 - ret_u32(ctx);
        // The raw byte b1 decides where the strings end, and the returned difference is between
        // the folded bytes. "abc" against "ABD" stops at the third byte with 0x43 - 0x44, which is
        // -1 when read as signed.
        if (b1 == 0 || d != 0) return set_ret(ctx, d);
        ++p, ++q;
    }
}

// strtok.
TARVO_FUNC(func_80016DD0) {
    std::uint32_t s = arg_u32(ctx, 0);
    const std::uint32_t delims = arg_u32(ctx, 1);
    if (s != 0)
        store_u32(rdram, kTokenPos, s);
    else
        s = load_u32(rdram, kTokenPos);
    // Covers both a finished string, whose saved position is 0, and one with nothing left to read.
    if (s == 0 || load_u8(rdram, s) == 0) return set_ret(ctx, 0);
    // Gives the address of the first delimiter at or after from, or 0 if there is none.
    auto search = [&](std::uint32_t from) {
        set_reg(ctx, a0, from);
        set_reg(ctx, a1, delims);
        call_func(func_80017D30, rdram, ctx);
        return ret_u32(ctx);
    };
    std::uint32_t p = search(s);
    // A delimiter right at the start means an empty token, so it is skipped. After "a" has been
    // taken from "a,,b", the saved position is the second comma, and the next call steps over it
    // to "b".
    while (p == s) {
        s = p + 1;
        p = search(s);
    }
    if (p != 0) {
        // The token is cut off inside the caller's own string by overwriting the delimiter, so
        // that string must be writable. The search resumes just after it.
        store_u8(rdram, p, 0);
        store_u32(rdram, kTokenPos, p + 1);
    } else {
        store_u32(rdram, kTokenPos, 0);
    }
    set_ret(ctx, s);
}

// toupper by the game's character-class table.
TARVO_FUNC(func_80016E80) {
    const std::uint32_t c = arg_u32(ctx, 0);
    // Only the low byte selects the table entry, while the subtraction and the result use the
    // whole value: 97 for 'a' becomes 65 for 'A'.
    if (load_u8(rdram, kCharClass + (c & 0xFFu)) & 0x04u)
        set_ret(ctx, c - 32u);
    else
        set_ret(ctx, c);
}

// Math error report: builds the error record, calls the hook, sets the error number.
TARVO_FUNC(func_80016EB0) {
    StackFrame frame(ctx, 0x38);
    const std::uint32_t rec = frame.addr(0x10), caller = frame.caller_sp();
    const std::uint32_t type = arg_u32(ctx, 0);
    // The record holds the type, the address of the function name, the two operands and the
    // suggested result. The first operand arrives as two words in a2 and a3, the other two doubles
    // lie in the caller's argument area on the stack.
    store_u32(rdram, rec + 0x00, type);
    store_u32(rdram, rec + 0x04, arg_u32(ctx, 1));
    store_u32(rdram, rec + 0x08, arg_u32(ctx, 2));
    store_u32(rdram, rec + 0x0C, arg_u32(ctx, 3));
    store_u64(rdram, rec + 0x10, load_u64(rdram, caller + 0x10));
    store_u64(rdram, rec + 0x18, load_u64(rdram, caller + 0x18));
    set_reg(ctx, a0, rec);
    call_func(func_80017C70, rdram, ctx);
    // A hook result of 0 means the error was not handled, so the error number is set: 34 (range)
    // for types 3 and 4, 33 (domain) otherwise.
    if (ret_u32(ctx) == 0) store_u32(rdram, kErrno, (type == 3 || type == 4) ? 34u : 33u);
    // The result is read back from the record after the hook has run, so a hook could replace it
    // there. func_80017C70 writes nothing, so the caller's suggestion comes back.
    set_ret_f64(ctx, load_f64(rdram, rec + 0x18));
}

// Recursive digit writer (unsigned, lower-case letters above 9).
TARVO_FUNC(func_80016F20) {
    const std::uint32_t value = arg_u32(ctx, 0), base = arg_u32(ctx, 2);
    std::uint32_t pos = arg_u32(ctx, 1);
    if (base == 0) break_at(0x80016F38);
    // Quotient, remainder and base are held in host variables, because the recursive call reuses
    // the argument registers.
    const std::uint32_t q = value / base, r = value % base;
    // The higher digits are written first by the recursion, which returns the next free address.
    // For 123 in base 10 the innermost call writes '1', then '2' and '3' follow. A value of 0
    // writes a single '0'.
    if (value >= base) {
        // Each recursion takes 32 bytes of console stack. A 32-digit number in base 2 recurses 31
        // times and so needs 992 bytes.
        StackFrame frame(ctx, 0x20);
        set_reg(ctx, a0, q);
        set_reg(ctx, a1, pos);
        set_reg(ctx, a2, base);
        call_func(func_80016F20, rdram, ctx);
        pos = ret_u32(ctx);
    }
    store_u8(rdram, pos, static_cast<std::uint8_t>(r < 10 ? '0' + r : 'a' + r - 10));
    set_ret(ctx, pos + 1);
}

// Three-way 64-bit comparison: 0 less, 2 equal, 1 greater (words compared signed).
TARVO_FUNC(func_80016F90) {
    const std::int32_t ah = reg_s32(ctx, a0), al = reg_s32(ctx, a1), bh = reg_s32(ctx, a2), bl = reg_s32(ctx, a3);
    std::uint32_t result;
    bool lt;
    if (ah < bh) {
        lt = true, result = 0;
    } else if (ah == bh) {
        lt = false, result = 2;
    } else {
        lt = al < bl;
        result = lt ? 0 : (al == bl ? 2 : 1);
    }
    set_reg(ctx, t9, lt ? 1 : 0);
    set_ret(ctx, result);
}

// 64-bit multiply with the low words in a0 and a2.
TARVO_FUNC(func_80017004) {
    const std::uint32_t xl = reg_u32(ctx, a0), xh = reg_u32(ctx, a1), yl = reg_u32(ctx, a2), yh = reg_u32(ctx, a3);
    const std::uint64_t p = static_cast<std::uint64_t>(xl) * yl;
    set_reg(ctx, v1, static_cast<std::uint32_t>(p));
    // The cross products only affect the high word, and xh * yh would start at bit 64, so it is
    // left out. The wrapped result is the same for signed and unsigned operands.
    set_reg(ctx, v0, static_cast<std::uint32_t>(p >> 32) + yl * xh + xl * yh);
}

// Unsigned 64-bit division by a divisor with a non-zero high word: shift and subtract.
TARVO_FUNC(func_80017038) {
    std::uint64_t rem = (static_cast<std::uint64_t>(reg_u32(ctx, a0)) << 32) | reg_u32(ctx, a1);
    std::uint64_t d = (static_cast<std::uint64_t>(reg_u32(ctx, a2)) << 32) | reg_u32(ctx, a3);
    // The divisor is at least 2^32, so the quotient fits in one word and its high word is 0.
    set_reg(ctx, v0, 0);
    // The quotient is 0 here, and a0:a1 still holds the dividend, which is the remainder the
    // callers expect to find there.
    if (d > rem) {
        set_reg(ctx, v1, 0);
        return;
    }
    if (d == rem) {
        set_pair(ctx, a0, 0);
        set_reg(ctx, v1, 1);
        return;
    }
    std::uint32_t bit = 1, q = 0;
    while ((d >> 32) < 0x80000000u && (d << 1) < rem) {
        const bool last = ((d >> 32) & 0x40000000u) != 0;
        d <<= 1;
        bit <<= 1;
        if (last) break;
    }
    for (; bit != 0; bit >>= 1, d >>= 1) {
        if (d <= rem) rem -= d, q += bit;
    }
    set_reg(ctx, v1, q);
    set_pair(ctx, a0, rem);
    set_pair(ctx, a2, d);
}

// Unsigned 64-bit division by a 32-bit divisor: quotient in v0:v1, remainder in t1.
TARVO_FUNC(func_80017134) {
    // Only the low word of the divisor is used. The callers in the document come here when its
    // high word is 0, so a zero divisor also ends here, at the break.
    const std::uint32_t div = reg_u32(ctx, a3);
    if (div == 0) break_at(0x80017140);
    const std::uint32_t hi = reg_u32(ctx, a0), lo = reg_u32(ctx, a1);
    // Long division in two digits of 32 bits. For 0x5_00000007 by 3, the high word gives 1 with 2
    // left over, then 0x2_00000007 gives 0xAAAAAAAD with remainder 0.
    const std::uint32_t qh = hi / div, rh = hi % div;
    const std::uint64_t rest = (static_cast<std::uint64_t>(rh) << 32) | lo;
    const std::uint64_t ql = rest / div;  // below 2^32 because rh < div
    // func_80017390 takes the remainder from t1.
    set_reg(ctx, t1, static_cast<std::uint32_t>(rest % div));
    set_ret64(ctx, (static_cast<std::uint64_t>(qh) << 32) | static_cast<std::uint32_t>(ql));
}

// Signed 64-bit division, rounded toward zero.
TARVO_FUNC(func_80017200) {
    const std::uint64_t n0 = (static_cast<std::uint64_t>(reg_u32(ctx, a0)) << 32) | reg_u32(ctx, a1);
    const std::uint64_t d0 = (static_cast<std::uint64_t>(reg_u32(ctx, a2)) << 32) | reg_u32(ctx, a3);
    const bool nneg = (n0 >> 63) != 0, dneg = (d0 >> 63) != 0;
    // The magnitudes are formed as unsigned, so the lowest signed value becomes 2^63 without
    // overflow.
    const std::uint64_t n = nneg ? 0 - n0 : n0, d = dneg ? 0 - d0 : d0;
    set_pair(ctx, a0, n);
    set_pair(ctx, a2, d);
    // The shift-and-subtract routine needs a divisor with a non-zero high word. Smaller ones, zero
    // included, go to the other routine.
    if ((d >> 32) != 0)
        call_func(func_80017038, rdram, ctx);
    else
        call_func(func_80017134, rdram, ctx);
    const std::uint64_t q = ret_u64(ctx);
    // The quotient is negated only if the signs differ, which rounds toward zero: -7 by 2 gives 7
    // / 2 = 3 and then -3.
    set_ret64(ctx, nneg == dneg ? q : 0 - q);
}

// Unsigned 64-bit quotient.
TARVO_FUNC(func_80017370) {
    if (reg_u32(ctx, a2) != 0)
        call_func(func_80017038, rdram, ctx);
    else
        call_func(func_80017134, rdram, ctx);
}

// Unsigned 64-bit remainder.
TARVO_FUNC(func_80017390) {
    if (reg_u32(ctx, a2) != 0) {
        call_func(func_80017038, rdram, ctx);
        // The division routine leaves the remainder in a0:a1.
        // argcheck: kept a0 a1
        const std::uint32_t rem_hi = reg_u32(ctx, a0), rem_lo = reg_u32(ctx, a1);
        set_reg(ctx, v0, rem_hi);
        set_reg(ctx, v1, rem_lo);
    } else {
        call_func(func_80017134, rdram, ctx);
        // The remainder is below the 32-bit divisor, so its high word is 0.
        set_reg(ctx, v0, 0);
        set_reg(ctx, v1, reg_u32(ctx, t1));
    }
}

// Double to signed 64-bit, truncating.
TARVO_FUNC(func_800173D0) {
    StackFrame frame(ctx, 0x08);
    store_f64(rdram, frame.addr(0), f12_f64(ctx));
    const std::uint32_t hi = load_u32(rdram, frame.addr(0)), lo = load_u32(rdram, frame.addr(4));
    const std::uint32_t e = (hi >> 20) & 0x7FFu;
    // A field below 1023 means a magnitude under 1, which truncates to 0.
    if (e < 1023) return set_ret64(ctx, 0);
    // Field 1087 starts at 2^64 and the range includes infinity and NaN. They give the lowest
    // signed value whatever their sign.
    if (e >= 1087) return set_ret64(ctx, 0x8000000000000000ull);
    // Restores the leading mantissa bit, which the format does not store, so mant is a 53-bit
    // integer.
    const std::uint64_t mant = ((static_cast<std::uint64_t>(hi & 0xFFFFFu) | 0x100000u) << 32) | lo;
    // 1075 is 1023 + 52, the field at which mant is already the value itself. For 3.0 the field is
    // 1024, so mant, 3 * 2^51, is shifted right by 51 and gives 3.
    const int shift = static_cast<int>(e) - 1075;
    std::uint64_t v = shift >= 0 ? mant << shift : mant >> -shift;
    // The sign is applied after the shift, so negative numbers are cut toward zero as well: -2.5
    // gives -2.
    if (hi & 0x80000000u) v = 0 - v;
    set_ret64(ctx, v);
}

// Signed 64-bit to double, dropping the bits below the mantissa.
TARVO_FUNC(func_800174F0) {
    const std::uint64_t in = (static_cast<std::uint64_t>(reg_u32(ctx, a0)) << 32) | reg_u32(ctx, a1);
    // Zero has no leading bit, so the loop that shifts left would not end.
    if (in == 0) return set_ret_f64(ctx, 0.0);
    const bool neg = (in >> 63) != 0;
    std::uint64_t mag = neg ? 0 - in : in;
    // The field for a magnitude whose leading bit is bit 52. The loops move the leading bit there
    // and count along: 3 moves left by 51, and 1075 - 51 = 1024 is the field of 3.0.
    std::uint32_t exp = 1075;
    while ((mag >> 32) >= 0x200000u) mag >>= 1, ++exp;
    while ((mag >> 32) < 0x100000u) mag <<= 1, --exp;
    // The mask removes the leading bit, which the format implies. Bits shifted out on the right
    // are not rounded, so 2^53 + 1 becomes 2^53.
    const std::uint64_t bits = (neg ? 0x8000000000000000ull : 0) | (static_cast<std::uint64_t>(exp) << 52) |
                               (mag & 0xFFFFFFFFFFFFFull);
    StackFrame frame(ctx, 0x08);
    store_u64(rdram, frame.addr(0), bits);
    set_ret_f64(ctx, load_f64(rdram, frame.addr(0)));
}

// Single to signed 64-bit, truncating.
TARVO_FUNC(func_800175F0) {
    const std::uint32_t bits = fpr_u32(ctx, 12);
    const std::uint32_t e = (bits >> 23) & 0xFFu;
    if (e < 127) return set_ret64(ctx, 0);
    // Field 191 starts at 2^64, so from there on, infinity and NaN included, the lowest signed
    // value is returned.
    if (e > 190) return set_ret64(ctx, 0x8000000000000000ull);
    const std::uint64_t mant = (bits & 0x7FFFFFu) | 0x800000u;
    // 150 is 127 + 23, the field at which the 24-bit mantissa is the value itself. For 10.0 the
    // field is 130, and 0xA00000 shifted right by 20 gives 10.
    const int shift = static_cast<int>(e) - 150;
    std::uint64_t v = shift >= 0 ? mant << shift : mant >> -shift;
    if (bits & 0x80000000u) v = 0 - v;
    set_ret64(ctx, v);
}

// Signed 64-bit to single, dropping the bits below the mantissa.
TARVO_FUNC(func_800176E0) {
    const std::uint64_t in = (static_cast<std::uint64_t>(reg_u32(ctx, a0)) << 32) | reg_u32(ctx, a1);
    if (in == 0) return set_ret_f32(ctx, 0.0f);
    const bool neg = (in >> 63) != 0;
    std::uint64_t mag = neg ? 0 - in : in;
    // The field for a leading bit at bit 55, which is bit 23 of the high word, so the fraction can
    // be read straight from that word. The value 1 moves left by 55 and ends with field 127.
    std::uint32_t exp = 182;
    while ((mag >> 32) >= 0x1000000u) mag >>= 1, ++exp;
    while (((mag >> 32) & 0x800000u) == 0) mag <<= 1, --exp;
    const std::uint32_t bits = (neg ? 0x80000000u : 0) | (exp << 23) | (static_cast<std::uint32_t>(mag >> 32) & 0x7FFFFFu);
    StackFrame frame(ctx, 0x08);
    store_u32(rdram, frame.addr(0), bits);
    set_ret_f32(ctx, load_f32(rdram, frame.addr(0)));
}

// Exponential of a small positive argument by CORDIC steps.
TARVO_FUNC(func_800177E0) {
    // z is the argument in fixed point. Whenever a table entry fits into z, it is subtracted and x
    // is multiplied by 1 + 2^-j, so x grows to the exponential of what was subtracted.
    std::int64_t z = call_d2ll(rdram, ctx, f12_f64(ctx) * load_f64(rdram, 0x8001D170));
    std::int64_t x = static_cast<std::int64_t>(kFixedOne);
    // Each factor is used at most once and their product is below 2.39, so arguments above about
    // 0.86 cannot be used up. The caller therefore passes only a reduced fraction.
    for (int j = 1; j <= 53; ++j) {
        const std::int64_t t = table_entry(rdram, kStepTable, j);
        if (z >= t) z -= t, x += x >> j;
    }
    set_ret_f64(ctx, call_ll2d(rdram, ctx, x) / load_f64(rdram, 0x8001D178));
}

// exp.
TARVO_FUNC(func_800178E0) {
    const double x = f12_f64(ctx);
    const double inf = std::bit_cast<double>(0x7FF0000000000000ull);
    // Arguments past the upper limit are reported as type 3 with infinity as the result, while
    // those past the lower limit just give 0 without a report.
    if (x >= load_f64(rdram, 0x8001D188)) return set_ret_f64(ctx, call_math_error(rdram, ctx, 3, 0x8001D180, x, 0.0, inf));
    if (x <= load_f64(rdram, 0x8001D190)) return set_ret_f64(ctx, 0.0);
    StackFrame frame(ctx, 0x20);
    // Scales x so that its whole part k counts powers of two. func_80017C80 stores k in the frame
    // and returns the fraction, which f then scales back for the step loop.
    set_fpr_f64(ctx, 12, x * load_f64(rdram, 0x8001D198));
    set_reg(ctx, a2, frame.addr(0x18));
    call_func(func_80017C80, rdram, ctx);
    const double k = load_f64(rdram, frame.addr(0x18));
    const double f = ret_f64(ctx) * load_f64(rdram, 0x8001D1A0);
    double v;
    if (f > 0.0) {
        set_fpr_f64(ctx, 12, f);
        call_func(func_800177E0, rdram, ctx);
        v = ret_f64(ctx);
    } else if (f < 0.0) {
        set_fpr_f64(ctx, 12, neg_d(f));
        call_func(func_800177E0, rdram, ctx);
        v = load_f64(rdram, 0x8001D1A8) / ret_f64(ctx);
    } else {
        v = load_f64(rdram, 0x8001D1B0);
    }
    // Adding k to the exponent field multiplies by 2^k: 1.5 with k = 3 goes from field 1023 to
    // 1026 and becomes 12.
    const std::uint32_t field = biased_exp(v) + static_cast<std::uint32_t>(trunc_w_d(k));
    // Field 2047 is reserved for infinity and NaN, so 2046 is the largest that can be used.
    if (field > 2046) return set_ret_f64(ctx, call_math_error(rdram, ctx, 3, 0x8001D180, x, 0.0, inf));
    if (field == 0) return set_ret_f64(ctx, 0.0);
    set_ret_f64(ctx, with_exp_field(v, field));
}

// Logarithm of a mantissa by CORDIC steps.
TARVO_FUNC(func_80017A70) {
    std::int64_t x = call_d2ll(rdram, ctx, f12_f64(ctx) * load_f64(rdram, 0x8001D1C0));
    std::int64_t y = 0;
    for (int i = 1; i <= 53; ++i) {
        // Multiplies x by 1 + 2^-i as long as the product stays below 2^60, and subtracts the
        // logarithm of each factor used from y. When x has climbed close to the limit, y holds the
        // logarithm of the starting mantissa.
        const std::int64_t next = x + (x >> i);
        if ((static_cast<std::uint64_t>(next) >> 32) <= 0x0FFFFFFFu) x = next, y -= table_entry(rdram, kStepTable, i);
    }
    set_ret_f64(ctx, call_ll2d(rdram, ctx, y) / load_f64(rdram, 0x8001D1C8));
}

// log.
TARVO_FUNC(func_80017B60) {
    const double x = f12_f64(ctx);
    if (x < 0.0) return set_ret_f64(ctx, call_math_error(rdram, ctx, 1, 0x8001D1D0, x, 0.0, 0.0));
    // Zero is reported as type 3 with minus infinity as the result, unlike a negative x, which is
    // type 1 with 0.
    if (x == 0.0)
        return set_ret_f64(ctx, call_math_error(rdram, ctx, 3, 0x8001D1D0, x, 0.0, std::bit_cast<double>(0xFFF0000000000000ull)));
    if (x == load_f64(rdram, 0x8001D1D8)) return set_ret_f64(ctx, 0.0);
    StackFrame frame(ctx, 0x20);
    set_fpr_f64(ctx, 12, x);
    set_reg(ctx, a2, frame.addr(0x18));
    // Splits x into m * 2^e, so the logarithm is e times a constant plus that of m. For 0.25, m is
    // 0.5 and e is -1, which is why e is read as signed.
    call_func(func_80017DD0, rdram, ctx);
    const double m = ret_f64(ctx);
    const double e = cvt_d_w(load_s32(rdram, frame.addr(0x18)));
    set_fpr_f64(ctx, 12, m);
    call_func(func_80017A70, rdram, ctx);
    set_ret_f64(ctx, e * load_f64(rdram, 0x8001D1E0) + ret_f64(ctx));
}

// log10.
TARVO_FUNC(func_80017C48) {
    // x is still in f12, so the argument passes straight through. Errors are reported by the
    // natural logarithm, and its result is scaled like any other.
    call_func(func_80017B60, rdram, ctx);
    set_ret_f64(ctx, ret_f64(ctx) * load_f64(rdram, 0x8001D1E8));
}

// The math error hook: does nothing.
TARVO_FUNC(func_80017C70) { set_ret(ctx, 0); }

// modf: integral part stored at a2, fractional part returned.
TARVO_FUNC(func_80017C80) {
    const double x = f12_f64(ctx);
    const std::uint32_t out = arg_u32(ctx, 2);
    // x is copied to the output first, and the fraction bits are then cleared there in place.
    store_f64(rdram, out, x);
    const std::uint32_t b = biased_exp(x);
    // A magnitude below 1 has no integral part, so x is returned whole and 0 is stored.
    if (b < 1023) {
        store_f64(rdram, out, 0.0);
        return set_ret_f64(ctx, x);
    }
    // From field 1075 on, 2^52 and up, there are no fraction bits, so the stored copy of x stands
    // and the fraction is 0.
    if (b > 1074) return set_ret_f64(ctx, 0.0);
    // Counts the leading bits to keep: sign, 11 exponent bits and b - 1023 fraction bits. For
    // 5.75, b is 1025 and 14 bits stay, so byte 1 is masked with 0xFC, turning 0x17 into 0x14, and
    // the rest is cleared. That leaves 5.0 and a fraction of 0.75.
    const std::uint32_t kept = b - 1011;
    std::uint32_t byte = kept >> 3;
    store_u8(rdram, out + byte, static_cast<std::uint8_t>(load_u8(rdram, out + byte) & (0xFFu << (8 - (kept & 7u)))));
    for (++byte; byte < 8; ++byte) store_u8(rdram, out + byte, 0);
    set_ret_f64(ctx, x - load_f64(rdram, out));
}

// strpbrk, with a 256-entry table on the console stack.
TARVO_FUNC(func_80017D30) {
    std::uint32_t s = arg_u32(ctx, 0), set = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x100);
    const std::uint32_t table = frame.addr(0);
    // The stack area still holds old data, so the table must be cleared before the delimiters are
    // marked.
    for (std::uint32_t i = 0; i < 256; i += 4) store_u32(rdram, table + i, 0);
    // Marks each byte of the set, so the scan of s needs one lookup per character however long the
    // set is. The terminator is not marked, so the scan stops at the end of s.
    for (std::uint8_t c; (c = load_u8(rdram, set)) != 0; ++set) store_u8(rdram, table + c, 1);
    for (std::uint8_t c; (c = load_u8(rdram, s)) != 0; ++s)
        if (load_u8(rdram, table + c) != 0) return set_ret(ctx, s);
    set_ret(ctx, 0);
}

// frexp: mantissa in [0.5, 1) with the exponent stored at a2.
TARVO_FUNC(func_80017DD0) {
    const double x = f12_f64(ctx);
    const std::uint32_t out = arg_u32(ctx, 2);
    // Zero has no leading bit to normalize, and replacing its exponent field would turn it into
    // 0.5.
    if (x == 0.0) {
        store_u32(rdram, out, 0);
        return set_ret_f64(ctx, 0.0);
    }
    // Field 1022 covers [0.5, 1), so that is exponent 0. For 8.0 the field is 1026, which stores 4
    // and returns 0.5. The subtraction may wrap, and log reads the word as signed.
    store_u32(rdram, out, biased_exp(x) - 1022u);
    set_ret_f64(ctx, with_exp_field(x, 0x3FE));
}

// ---------------------------------------------------------------------------------------
// The game's own start (first functions of section 1): start sequence and start-up
// screens, accessory probe, image list, buffer loader and object set-up.

// The game program's native routine that stands in for the controller-pak transfers of the
// accessory probe (it sets v0 to 1). Builds without the game program use the same result.
extern "C" void set_return_one(std::uint8_t* rdram, ::tarvo::cpu_context* ctx) __attribute__((weak));

namespace {

// Restarts the console clock and waits until it passes `limit` ticks.
void wait_ticks(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t limit) {
    // Setting the clock to zero lets the limit be compared directly, but it also changes the time
    // for anything else that reads this clock.
    callv(rdram, ctx, osSetTime_tarvo, {0, 0});
    for (;;) {
        call_func(osGetTime_tarvo, rdram, ctx);
        // The time comes back as two words. A non-zero high word is already past a 32-bit limit,
        // so the low word is then not compared.
        if (reg_u32(ctx, v0) != 0 || reg_u32(ctx, v1) > limit) return;
    }
}
void free_heap_block(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t block) { callv(rdram, ctx, func_800025B8, {block}); }
std::uint32_t pak_transfer(std::uint8_t* rdram, cpu_context* ctx) {
    // A weak function without a definition has a null address, which must be tested before the
    // call.
    if (set_return_one != nullptr)
        call_func(set_return_one, rdram, ctx);
    else
        set_ret(ctx, 1);
    return ret_u32(ctx);
}

}  // namespace

// Object set-up for the game's sound layer.
TARVO_FUNC(func_80026D80) {
    const std::uint32_t x = arg_u32(ctx, 0) & 0xFFFFu, y = arg_u32(ctx, 1) & 0xFFFFu;
    StackFrame frame(ctx, 0xC8);
    // Two parameter records are built in the frame, r1 for the first call and r2 for the second.
    const std::uint32_t r1 = frame.addr(0x10), r2 = frame.addr(0x50);
    store_u32(rdram, r1 + 0x1C, x);
    store_u32(rdram, r1 + 0x20, y);
    store_u32(rdram, r1 + 0x24, 16);
    store_u32(rdram, r1 + 0x28, 1);
    store_u32(rdram, r1 + 0x30, 1);
    if (callv(rdram, ctx, func_80083070, {r1, 0x800E19A8u, x}) == 0) return set_ret(ctx, 0);
    // The stored handles are 16-bit and are passed on with their sign, so 0xFFFF becomes
    // 0xFFFFFFFF. They are read at each use, after the calls that receive their addresses.
    auto handle = [&](std::uint32_t at) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, at))); };
    callv(rdram, ctx, func_8008389C, {handle(0x800E19A8u), 0});
    for (std::uint32_t off : {0x30u, 0x34u, 0x48u, 0x4Cu, 0x50u, 0x54u}) store_u32(rdram, r2 + off, 100);
    store_u32(rdram, r2 + 0x58, 0);
    store_u32(rdram, r2 + 0x5C, 0);
    if (callv(rdram, ctx, func_800832D8, {handle(0x800E19A8u), r2, 0x800E19D8u}) == 0) return set_ret(ctx, 0);
    set_ret(ctx, callv(rdram, ctx, func_80083854, {handle(0x800E19A8u), handle(0x800E19D8u), 0x800E30D0u}) != 0 ? 1 : 0);
}

// func_80026E60 starts the rest of the game only if this is non-zero, so the constant 1 lets it go
// ahead.
TARVO_FUNC(func_80026E44) { set_ret(ctx, 1); }

TARVO_FUNC(func_80026E4C) {}

// The game's start sequence: two start-up screens, then the game's systems.
TARVO_FUNC(func_80026E60) {
    StackFrame frame(ctx, 0x38);
    set_fpr_u32(ctx, 12, 0x3F800000u);  // 1.0
    call_func(os_float_noop_entry, rdram, ctx);
    vi_black(rdram, ctx, 1);
    call_func(func_8008EBF0, rdram, ctx);
    // func_80027320 reads these two words for its row length and centring, so they must be set
    // before the first screen and changed to 300 by 224 only after the second.
    store_u32(rdram, kDisplayWidth, 320);
    store_u32(rdram, kDisplayHeight, 240);
    // 0x25800 bytes is 320 * 240 * 2, the size of one 16-bit frame, and func_80027320 counts on
    // that much work space.
    const std::uint32_t work = callv(rdram, ctx, func_80002F7C, {0x25800});
    // The console's boot code leaves the television type at this address, and it selects one of
    // three video modes.
    const std::uint32_t tv = load_u32(rdram, 0x80000300u);
    callv(rdram, ctx, osViSetMode_tarvo, {tv == 1 ? 0x8001B180u : tv == 0 ? 0x8001B220u : 0x8001B2C0u});
    vi_black(rdram, ctx, 1);
    call_func(func_8008EBF0, rdram, ctx);
    callv(rdram, ctx, osViSetSpecialFeatures_tarvo, {0x56});
    callv(rdram, ctx, func_80027320, {load_u32(rdram, 0x8001F704u), work, 0x8000, 0});
    vi_black(rdram, ctx, 0);
    wait_ticks(rdram, ctx, 0x0596BC29u);
    // The display goes black before the second image is drawn and comes back afterwards, so the
    // drawing is not seen.
    vi_black(rdram, ctx, 1);
    wait_ticks(rdram, ctx, 0x0046EA53u);
    callv(rdram, ctx, func_80027320, {load_u32(rdram, 0x8001F704u), work, 0x8004, 0});
    vi_black(rdram, ctx, 0);
    callv(rdram, ctx, func_80002E14, {work});
    wait_ticks(rdram, ctx, 0x01935351u);
    store_u32(rdram, kDisplayWidth, 300);
    store_u32(rdram, kDisplayHeight, 224);
    for (std::uint32_t handle : {0x800C07B0u, 0x800C4520u}) {
        if (load_u8(rdram, handle) == 255) {
            store_u8(rdram, handle, static_cast<std::uint8_t>(callv(rdram, ctx, func_80077E90, {3})));
        } else {
            frame.set_arg(rdram, 4, 0xFFFFFFFFu);
            frame.set_arg(rdram, 5, 255);
            frame.set_arg(rdram, 6, 0);
            frame.set_arg(rdram, 7, 0);
            callv(rdram, ctx, func_800781BC, {3, load_u8(rdram, 0x800C07B0u), 0, 4});
        }
    }
    callv(rdram, ctx, func_8009BF4C, {2});
    callv(rdram, ctx, func_800A5468, {frame.addr(0x20)});
    call_func(func_80026E44, rdram, ctx);
    if (ret_u32(ctx) != 0) {
        store_u32(rdram, 0x800E2B2Cu, 0x800FDEE0u);
        callv(rdram, ctx, func_80002748, {0xCC000u, 0xCC120u, 0x800FDEE0u, 0});
        store_u32(rdram, 0x80021FD0u, 0x800FDEE0u);
        call_func(func_80094CD0, rdram, ctx);
        call_func(func_8002A57C, rdram, ctx);
        call_func(func_80028140, rdram, ctx);
        call_func(func_80026E4C, rdram, ctx);
    }
}

// Accessory power-on probe (the pak transfers are the game program's native stand-ins).
TARVO_FUNC(func_80027130) {
    const std::uint32_t queue = arg_u32(ctx, 0), pak = arg_u32(ctx, 1), channel = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x58);
    const std::uint32_t buf = frame.addr(0x20);
    // The status word stays 0 if the probe ends early. It becomes 16 only after the transfers and
    // the timer wait.
    store_u32(rdram, pak, 0);
    auto fill = [&](std::uint8_t v) { callv(rdram, ctx, func_800162C0, {buf, v, 32}); };
    auto transfer = [&] {
        set_reg(ctx, a0, queue);
        set_reg(ctx, a1, channel);
        set_reg(ctx, a2, 0x400);
        set_reg(ctx, a3, buf);
        frame.set_arg(rdram, 4, 0);
        return pak_transfer(rdram, ctx);
    };
    fill(254);
    // A result of 2 is retried once here, while the same result from a later transfer is returned
    // as 4. With the fallback value of 1 from pak_transfer the probe ends at this first check.
    std::uint32_t w = transfer();
    if (w == 2) w = transfer();
    if (w != 0) return set_ret(ctx, w);
    std::uint32_t r = transfer();
    if (r == 2) return set_ret(ctx, 4);
    if (r != 0) return set_ret(ctx, r);
    // The last byte of the 32-byte buffer is the one examined. If it still holds the fill value
    // 254, the probe returns 11.
    if (load_u8(rdram, buf + 31) == 254) return set_ret(ctx, 11);
    fill(132);
    for (int k = 0; k < 2; ++k) {
        r = transfer();
        if (r == 2) return set_ret(ctx, 4);
        if (r != 0) return set_ret(ctx, r);
    }
    // The second pattern must be in the buffer after both transfers, or the result is again 11.
    if (load_u8(rdram, buf + 31) != 132) return set_ret(ctx, 11);
    // The queue must exist before the timer that posts to it. The timer has no repeat interval,
    // and the blocking receive holds the caller until its one message arrives.
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {0x800F1808u, 0x800E0CE8u, 1});
    frame.set_arg(rdram, 4, 0);
    frame.set_arg(rdram, 5, 0);
    frame.set_arg(rdram, 6, 0x800F1808u);
    frame.set_arg(rdram, 7, 0x800E0CE8u);
    callv(rdram, ctx, osSetTimer_tarvo, {0x800E8258u, 0, 0, 9000000});
    callv(rdram, ctx, osRecvMesg_tarvo, {0x800F1808u, 0, 1});
    store_u32(rdram, pak, 16);
    store_u8(rdram, pak + 0x65, 132);
    store_u8(rdram, pak + 0x64, 255);
    store_u32(rdram, pak + 4, queue);
    store_u32(rdram, pak + 8, channel);
    store_u32(rdram, pak + 0x4C, 255);
    store_u32(rdram, pak + 0x50, 255);
    set_ret(ctx, 0);
}

// Draws a full-screen indexed image into the framebuffer and shows it.
TARVO_FUNC(func_80027320) {
    const std::uint32_t fb = arg_u32(ctx, 0), work = arg_u32(ctx, 1), image = arg_u32(ctx, 2), entry = arg_u32(ctx, 3) & 0xFFu;
    StackFrame frame(ctx, 0x40);
    // The mask ignores bit 2, so both 0x8000 and 0x8004 count as full-size images. They are 320 by
    // 240, as 0xE0 with 16 added is 240, and the others are 300 by 224.
    const bool full = (image & 0xFFFBu) == 0x8000u;
    const std::uint32_t iw = full ? 320 : 300, ih = (full ? 16u : 0u) | 0xE0u;
    store_u32(rdram, 0x800E0CE0u, iw);
    store_u32(rdram, 0x800E6100u, ih);
    const std::uint32_t header = callv(rdram, ctx, func_80001E58, {161, image, 24});
    const std::uint32_t count = load_u16(rdram, header + 6);
    std::uint32_t palette;
    if (count < entry) {
        palette = callv(rdram, ctx, func_80002424, {512, 4});
        for (std::uint32_t i = 0; i < 256; ++i) store_u16(rdram, palette + 2 * i, 254);
    } else {
        // The table lists 16-bit palette numbers, one of which is chosen by entry. It is freed as
        // soon as that number is read, and the palette itself is 256 colours of 2 bytes.
        const std::uint32_t table = callv(rdram, ctx, func_80001E58, {160, load_u16(rdram, header + 8), 2 * count});
        const std::uint32_t pick = load_u16(rdram, table + 2 * entry);
        free_heap_block(rdram, ctx, table);
        palette = callv(rdram, ctx, func_80001E58, {21, pick, 512});
    }
    const std::uint32_t sw = load_u32(rdram, kDisplayWidth), sh = load_u32(rdram, kDisplayHeight);
    // The indexed pixels take one byte each and go to the end of the work block. For a 320 by 240
    // display s is 153600 and n is 76800, so they start halfway in.
    const std::uint32_t s = sw * sh * 2, n = iw * ih, pixels = work + s - n;
    callv(rdram, ctx, func_800162C0, {pixels, 0, n});
    callv(rdram, ctx, func_80001D9C, {159, load_u16(rdram, header + 4), pixels, n});
    // Centres the display within the image: 320 by 240 on a 300 by 224 display skips 10 columns
    // and 8 rows. The subtraction is unsigned, so the image must be at least as large as the
    // display.
    const std::uint32_t dx = (iw - sw) / 2, dy = (ih - sh) / 2;
    for (std::uint32_t y = 0; y < sh; ++y) {
        for (std::uint32_t x = 0; x < sw; ++x) {
            const std::uint8_t index = load_u8(rdram, pixels + dx + x + (y + dy) * iw);
            // The lowest bit of a 16-bit colour is its alpha bit, and it is set for each pixel
            // whatever the palette holds.
            store_u16(rdram, fb + 2 * (y * sw + x), static_cast<std::uint16_t>(load_u16(rdram, palette + 2u * index) | 1u));
        }
    }
    call_func(os_noop_entry, rdram, ctx);
    callv(rdram, ctx, osViSwapBuffer_tarvo, {fb});
    free_heap_block(rdram, ctx, palette);
    free_heap_block(rdram, ctx, header);
}

// Builds the list of named images at 0x800F02E8.
TARVO_FUNC(func_800275E0) {
    StackFrame frame(ctx, 0x30);
    const std::uint32_t counts = callv(rdram, ctx, func_80001E58, {163, 0, 2});
    const std::uint32_t images = load_u16(rdram, counts);
    // The count starts again from 0, so another call rebuilds the list from its first slot.
    store_u16(rdram, 0x800E19DAu, 0);
    for (std::uint32_t n = 0; n < images; ++n) {
        if (n == 0 || n == 1 || n == 3 || n == 4) continue;
        const std::uint32_t header = callv(rdram, ctx, func_80001E58, {161, n, 24});
        // The name starts at byte 10 of the header, and an image whose name is empty is not
        // listed.
        if (load_u8(rdram, header + 10) != 0) {
            const std::uint32_t table =
                callv(rdram, ctx, func_80001E58, {160, load_u16(rdram, header + 8), 2u * load_u16(rdram, header + 6)});
            const std::uint32_t obj = callv(rdram, ctx, func_8002E598, {32});
            // Only the first palette in the table is used. The object receives what func_80001C88
            // returns for palette and pixels, together with their sizes, 512 and 76800 bytes.
            store_u32(rdram, obj + 0x18, callv(rdram, ctx, func_80001C88, {21, load_u16(rdram, table)}));
            store_u32(rdram, obj + 0x1C, 512);
            free_heap_block(rdram, ctx, table);
            store_u32(rdram, obj + 0x10, callv(rdram, ctx, func_80001C88, {159, load_u16(rdram, header + 4)}));
            store_u32(rdram, obj + 0x14, 76800);
            // The name lies inside the header block, so this must come before the header is freed
            // at the end of the loop body.
            callv(rdram, ctx, func_800034B4, {obj, header + 10});
            const std::uint32_t listed = load_u16(rdram, 0x800E19DAu);
            store_u32(rdram, 0x800F02E8u + 4 * listed, obj);
            store_u16(rdram, 0x800E19DAu, static_cast<std::uint16_t>(listed + 1));
        }
        free_heap_block(rdram, ctx, header);
    }
    free_heap_block(rdram, ctx, counts);
}

// Loads two buffers once and hands them to the game.
TARVO_FUNC(func_80027748) {
    const std::uint32_t d = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    auto load_once = [&](std::uint32_t holder, std::uint32_t ref_off, std::uint32_t size_off) {
        // A non-zero holder means the block was loaded by an earlier call, so a repeated call
        // skips to the handover.
        if (load_u32(rdram, holder) != 0) return;
        const std::uint32_t size = load_u32(rdram, d + size_off);
        const std::uint32_t block = callv(rdram, ctx, func_8007E6B8, {size});
        store_u32(rdram, holder, block);
        callv(rdram, ctx, func_80001768, {block, load_u32(rdram, d + ref_off), size});
    };
    // d holds a reference and a size for each of the two buffers, the pair at 0x18 for the first
    // and the pair at 0x10 for the second.
    load_once(0x800EBB10u, 0x18, 0x1C);
    load_once(0x800F28B4u, 0x10, 0x14);
    // The buffer loaded second is passed first. The addresses come from the holders, so they are
    // right whether or not this call did the loading.
    callv(rdram, ctx, func_8008F164, {load_u32(rdram, 0x800F28B4u), load_u32(rdram, 0x800EBB10u)});
}
