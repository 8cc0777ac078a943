// Translated game functions, file 1 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// Memory and string routines, single-precision math (square root, sine, cosine) and the
// perspective projection matrices. The math constants are read from the game's data.

#include <bit>
#include <cstdint>

// Copy forward, aligned words when source and destination share their alignment.
TARVO_FUNC(func_80003168) {
    const std::uint32_t dst = arg_u32(ctx, 0);
    std::uint32_t s = arg_u32(ctx, 1), n = arg_u32(ctx, 2), d = dst;
    set_ret(ctx, dst);
    if (n == 0) return;
    if (((s - d) & 3u) != 0) {
        for (; n != 0; --n) store_u8(rdram, d++, load_u8(rdram, s++));
        return;
    }
    if (d & 1u) store_u8(rdram, d++, load_u8(rdram, s++)), --n;
    if ((d & 2u) && n >= 2) store_u16(rdram, d, load_u16(rdram, s)), d += 2, s += 2, n -= 2;
    for (; n >= 4; n -= 4, d += 4, s += 4) store_u32(rdram, d, load_u32(rdram, s));
    if (n >= 2) store_u16(rdram, d, load_u16(rdram, s)), d += 2, s += 2, n -= 2;
    if (n >= 1) store_u8(rdram, d, load_u8(rdram, s));
}

// Fills a1 bytes with the halfword 1.
TARVO_FUNC(func_80003268) {
    std::uint32_t p = arg_u32(ctx, 0);
    const std::uint32_t end = p + arg_u32(ctx, 1);
    for (; p != end && p + 1 != end; p += 2) store_u16(rdram, p, 1);
}

// Zero fill.
TARVO_FUNC(func_8000328C) {
    const std::uint32_t start = arg_u32(ctx, 0);
    std::uint32_t a = start, n = arg_u32(ctx, 1);
    set_ret(ctx, start);
    if (n == 0) return;
    if (a & 1u) store_u8(rdram, a++, 0), --n;
    if (n >= 2 && (a & 2u)) store_u16(rdram, a, 0), a += 2, n -= 2;
    for (; n >= 4; n -= 4, a += 4) store_u32(rdram, a, 0);
    if (n & 2u) store_u16(rdram, a, 0), a += 2;
    if (n & 1u) store_u8(rdram, a, 0);
}

// Smaller of two floats.
TARVO_FUNC(func_80003320) {
    const float x = f12_f32(ctx), y = f14_f32(ctx);
    set_ret_f32(ctx, c_lt(x, y) ? x : y);
}

// Larger of two floats.
TARVO_FUNC(func_80003340) {
    const float x = f12_f32(ctx), y = f14_f32(ctx);
    set_ret_f32(ctx, c_lt(y, x) ? x : y);
}

// Decimal number with one optional "," or "." separator: f0 the value, f2 the digits.
TARVO_FUNC(func_80003360) {
    std::uint32_t s = arg_u32(ctx, 0);
    double value = 0.0, scale = 1.0;
    bool fraction = false;
    for (std::uint8_t c; (c = load_u8(rdram, s)) != 0; ++s) {
        if (c == ',' || c == '.') {
            fraction = true;
            continue;
        }
        value = value * 10.0 + cvt_d_w(static_cast<std::int32_t>(c) - 48);
        if (fraction) scale *= 10.0;
    }
    set_fpr_f64(ctx, 2, value);
    set_ret_f64(ctx, value / scale);
}

// strcat.
TARVO_FUNC(func_80003400) {
    const std::uint32_t dst = arg_u32(ctx, 0);
    std::uint32_t d = dst, s = arg_u32(ctx, 1);
    while (load_u8(rdram, d) != 0) ++d;
    for (std::uint8_t c;; ++d, ++s) {
        c = load_u8(rdram, s);
        store_u8(rdram, d, c);
        if (c == 0) break;
    }
    set_ret(ctx, dst);
}

// Copies at most a2 characters and always terminates (up to a2 + 1 bytes).
TARVO_FUNC(func_80003458) {
    const std::uint32_t dst = arg_u32(ctx, 0), limit = arg_u32(ctx, 2);
    std::uint32_t d = dst, s = arg_u32(ctx, 1), copied = 0;
    for (std::uint8_t c; (c = load_u8(rdram, s)) != 0 && copied < limit; ++s, ++d, ++copied) store_u8(rdram, d, c);
    store_u8(rdram, d, 0);
    set_ret(ctx, dst);
}

// strcpy.
TARVO_FUNC(func_800034B4) {
    const std::uint32_t dst = arg_u32(ctx, 0);
    std::uint32_t d = dst, s = arg_u32(ctx, 1);
    for (std::uint8_t c;; ++d, ++s) {
        c = load_u8(rdram, s);
        store_u8(rdram, d, c);
        if (c == 0) break;
    }
    set_ret(ctx, dst);
}

// The game's print routine, which prints nothing: only the arguments' home slots are written.
TARVO_FUNC(func_800034F0) {
    const std::uint32_t sp_now = reg_u32(ctx, sp);
    for (int i = 0; i < 4; ++i) store_u32(rdram, sp_now + 4u * static_cast<std::uint32_t>(i), arg_u32(ctx, i));
}

// sqrtf.
TARVO_FUNC(func_80003650) { set_ret_f32(ctx, sqrt_s(f12_f32(ctx))); }

namespace {
// x + x^3 p(x^2) with the four coefficients at `coeffs`, in double precision.
double odd_poly(const std::uint8_t* rdram, double dx, std::uint32_t coeffs) {
    const double xsq = dx * dx;
    const double poly = ((load_f64(rdram, coeffs + 24) * xsq + load_f64(rdram, coeffs + 16)) * xsq +
                         load_f64(rdram, coeffs + 8)) * xsq + load_f64(rdram, coeffs);
    return dx + (dx * xsq) * poly;
}
}  // namespace

// cosf.
TARVO_FUNC(func_80003660) {
    const float x = f12_f32(ctx);
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    if ((bits & 0x7F800000u) >= 0x4D800000u) {
        set_fpr_u32(ctx, 0, load_u32(rdram, x != x ? 0x8001CAF0u : 0x8001C8E0u));
        return;
    }
    const float a = c_lt(x, neg_s(x)) ? neg_s(x) : x;
    const double half = load_f64(rdram, 0x8001C8E8);
    const double t = cvt_d_s(a) * load_f64(rdram, 0x8001C8C8) + half;
    const std::int32_t n = trunc_w_d(t >= 0.0 ? t + half : t - half);
    const double d = cvt_d_w(n) - load_f64(rdram, 0x8001C8F0);
    double r = cvt_d_s(a) - d * load_f64(rdram, 0x8001C8D0);
    r -= d * load_f64(rdram, 0x8001C8D8);
    const float result = cvt_s_d(odd_poly(rdram, r, 0x8001C8A8));
    set_ret_f32(ctx, (n & 1) ? neg_s(result) : result);
}

namespace {
// Perspective projection into a float matrix; the constants lie at k (degrees to radians),
// k + 8 (2.0), k + 16 (131072.0) and k + 24 (2^31).
void perspective(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t mf, std::uint32_t norm, float fovy, float aspect,
                 float near, float far, float scale, std::uint32_t k) {
    set_reg(ctx, a0, mf);
    call_func(func_8000C330, rdram, ctx);
    fovy = cvt_s_d(cvt_d_s(fovy) * load_f64(rdram, k));
    const float half = fovy * 0.5f;
    set_fpr_f32(ctx, 12, half);
    call_func(func_80003660, rdram, ctx);
    const float c = ret_f32(ctx);
    set_fpr_f32(ctx, 12, half);
    call_func(func_80003B30, rdram, ctx);
    const float cot = c / ret_f32(ctx);
    auto at = [&](std::uint32_t i, std::uint32_t j) { return mf + 16 * i + 4 * j; };
    store_f32(rdram, at(0, 0), cot / aspect);
    store_f32(rdram, at(1, 1), cot);
    store_f32(rdram, at(2, 2), (near + far) / (near - far));
    store_f32(rdram, at(2, 3), -1.0f);
    store_f32(rdram, at(3, 2), 2.0f * near * far / (near - far));
    store_f32(rdram, at(3, 3), 0.0f);
    for (std::uint32_t i = 0; i < 16; ++i) store_f32(rdram, mf + 4 * i, load_f32(rdram, mf + 4 * i) * scale);
    if (norm == 0) return;
    const double sum = cvt_d_s(near + far);
    if (sum <= load_f64(rdram, k + 8)) {
        store_u16(rdram, norm, 0xFFFF);
        return;
    }
    const double q = load_f64(rdram, k + 16) / sum;
    const double two31 = load_f64(rdram, k + 24);
    const std::uint32_t u = q >= two31 ? static_cast<std::uint32_t>(trunc_w_d(q - two31)) | 0x80000000u
                                       : static_cast<std::uint32_t>(trunc_w_d(q));
    const std::uint16_t v = static_cast<std::uint16_t>(u);
    store_u16(rdram, norm, v == 0 ? 1 : v);
}
}  // namespace

// Perspective projection, float matrix.
TARVO_FUNC(func_800037B0) {
    const std::uint32_t mf = arg_u32(ctx, 0), norm = arg_u32(ctx, 1);
    const float fovy = arg_f32(rdram, ctx, 2), aspect = arg_f32(rdram, ctx, 3);
    const float near = arg_f32(rdram, ctx, 4), far = arg_f32(rdram, ctx, 5), scale = arg_f32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x38);
    perspective(rdram, ctx, mf, norm, fovy, aspect, near, far, scale, 0x8001C900u);
}

// Perspective projection, fixed-point matrix (built as floats in the frame, then converted).
TARVO_FUNC(func_80003960) {
    const std::uint32_t ml = arg_u32(ctx, 0), norm = arg_u32(ctx, 1);
    const float fovy = arg_f32(rdram, ctx, 2), aspect = arg_f32(rdram, ctx, 3);
    const float near = arg_f32(rdram, ctx, 4), far = arg_f32(rdram, ctx, 5), scale = arg_f32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x78);
    const std::uint32_t mf = frame.addr(0x28);
    perspective(rdram, ctx, mf, norm, fovy, aspect, near, far, scale, 0x8001C920u);
    set_reg(ctx, a0, mf);
    set_reg(ctx, a1, ml);
    call_func(func_8000C1F0, rdram, ctx);
}

// sinf.
TARVO_FUNC(func_80003B30) {
    const float x = f12_f32(ctx);
    const std::uint32_t e = (std::bit_cast<std::uint32_t>(x) >> 22) & 0x1FFu;
    if (e < 255) {
        if (e < 230) return set_ret_f32(ctx, x);
        return set_ret_f32(ctx, cvt_s_d(odd_poly(rdram, cvt_d_s(x), 0x8001C948)));
    }
    if (e >= 310) {
        set_fpr_u32(ctx, 0, load_u32(rdram, x != x ? 0x8001CAF0u : 0x8001C980u));
        return;
    }
    const double dn0 = cvt_d_s(x) * load_f64(rdram, 0x8001C968);
    const std::int32_t n = trunc_w_d(dn0 >= 0.0 ? dn0 + load_f64(rdram, 0x8001C988) : dn0 - load_f64(rdram, 0x8001C990));
    const double dn = cvt_d_w(n);
    double r = cvt_d_s(x) - dn * load_f64(rdram, 0x8001C970);
    r -= dn * load_f64(rdram, 0x8001C978);
    const float result = cvt_s_d(odd_poly(rdram, r, 0x8001C948));
    set_ret_f32(ctx, (n & 1) ? neg_s(result) : result);
}

// Returns at once.
TARVO_FUNC(func_800047A0) {}
