/*
 * Turns floats and doubles into 32-bit and 64-bit integers for the console's convert, round, ceil
 * and floor instructions. Each conversion first rounds to an integral double, then hands it to
 * narrow_w or narrow_l, which check the range before casting. The cvt functions use nearbyint and
 * so follow the host rounding mode that mips_set_rounding_mode installs; the others ignore it.
 */
#include "n64tarvo/rounding.hpp"

#include <cfenv>
#include <cmath>
#include <limits>

namespace {

// Narrows an already integral value; NaN and out-of-range give the smallest value, as the
// console's conversions do when the invalid-operation exception is masked.
std::int32_t narrow_w(double r) {
    // Written as a negated range test so that NaN, which fails both comparisons, takes this branch
    // too; casting it would be undefined.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}
std::int64_t narrow_l(double r) {
    // The upper bound is strict because 2^63 - 1 has no exact double; 2^63 itself must be refused.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}
// Nearest, halves to even, independent of the current rounding mode.
double round_half_even(double v) {
    if (!std::isfinite(v)) return v;
    const double t = std::trunc(v);
    const double frac = v - t;  // exact for doubles
    // On a tie the even neighbour wins: 2.5 has t = 2 and stays 2, 3.5 has t = 3 and becomes 4,
    // -1.5 becomes -2.
    if (std::fabs(frac) == 0.5) return std::fmod(t, 2.0) == 0.0 ? t : t + (v > 0 ? 1.0 : -1.0);
    // round sends halves away from zero, but ties have already returned.
    return std::round(v);
}

}  // namespace

extern "C" {
std::int32_t mips_cvt_w_s(float v) { return narrow_w(std::nearbyint(static_cast<double>(v))); }
std::int32_t mips_cvt_w_d(double v) { return narrow_w(std::nearbyint(v)); }
std::int64_t mips_cvt_l_s(float v) { return narrow_l(std::nearbyint(static_cast<double>(v))); }
std::int64_t mips_cvt_l_d(double v) { return narrow_l(std::nearbyint(v)); }
std::int32_t mips_round_w_s(float v) { return narrow_w(round_half_even(v)); }
std::int32_t mips_round_w_d(double v) { return narrow_w(round_half_even(v)); }
std::int64_t mips_round_l_s(float v) { return narrow_l(round_half_even(v)); }
std::int64_t mips_round_l_d(double v) { return narrow_l(round_half_even(v)); }
std::int32_t mips_ceil_w_s(float v) { return narrow_w(std::ceil(static_cast<double>(v))); }
std::int32_t mips_ceil_w_d(double v) { return narrow_w(std::ceil(v)); }
std::int64_t mips_ceil_l_s(float v) { return narrow_l(std::ceil(static_cast<double>(v))); }
std::int64_t mips_ceil_l_d(double v) { return narrow_l(std::ceil(v)); }
std::int32_t mips_floor_w_s(float v) { return narrow_w(std::floor(static_cast<double>(v))); }
std::int32_t mips_floor_w_d(double v) { return narrow_w(std::floor(v)); }
std::int64_t mips_floor_l_s(float v) { return narrow_l(std::floor(static_cast<double>(v))); }
std::int64_t mips_floor_l_d(double v) { return narrow_l(std::floor(v)); }

std::int32_t mips_get_rounding_mode() {
    switch (std::fegetround()) {
        case FE_TONEAREST: return 0;
        case FE_TOWARDZERO: return 1;
        case FE_DOWNWARD: return 2;
        case FE_UPWARD: return 3;
        default: return 0;
    }
}

void mips_set_rounding_mode(std::uint32_t rm) {
    static constexpr int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_DOWNWARD, FE_UPWARD};
    // The mask keeps the index inside the table whatever the upper bits hold.
    std::fesetround(modes[rm & 3]);
}
}
