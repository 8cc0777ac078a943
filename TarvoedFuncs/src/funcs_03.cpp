// Translated game functions, file 3 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// The game's C library block copy and clear, string search, copy and formatted print into
// memory, and the matrix conversions between floating point and the 16.16 fixed-point form
// of the graphics microcode.

#include <cstdint>

// bcopy: overlapping blocks are copied correctly.
TARVO_FUNC(func_8000BD10) {
    const std::uint32_t src = arg_u32(ctx, 0), dst = arg_u32(ctx, 1);
    std::uint32_t n = arg_u32(ctx, 2);
    set_ret(ctx, dst);
    if (n == 0 || src == dst) return;
    const bool forward = static_cast<std::int32_t>(dst) < static_cast<std::int32_t>(src) ||
                         static_cast<std::int32_t>(dst) >= static_cast<std::int32_t>(src + n);
    const bool bytewise = n < 16 || ((src ^ dst) & 3u) != 0;
    if (forward) {
        std::uint32_t s = src, d = dst;
        if (!bytewise) {
            while (d & 3u) store_u8(rdram, d++, load_u8(rdram, s++)), --n;
            for (; n >= 4; n -= 4, s += 4, d += 4) store_u32(rdram, d, load_u32(rdram, s));
        }
        for (; n != 0; --n) store_u8(rdram, d++, load_u8(rdram, s++));
    } else {
        std::uint32_t s = src + n, d = dst + n;
        if (!bytewise) {
            while (d & 3u) store_u8(rdram, --d, load_u8(rdram, --s)), --n;
            for (; n >= 4; n -= 4) s -= 4, d -= 4, store_u32(rdram, d, load_u32(rdram, s));
        }
        for (; n != 0; --n) store_u8(rdram, --d, load_u8(rdram, --s));
    }
}

// bzero.
TARVO_FUNC(func_8000C030) {
    std::uint32_t d = arg_u32(ctx, 0);
    std::int32_t n = arg_s32(ctx, 1);
    if (n >= 12) {
        if (d & 3u) {
            const std::uint32_t lead = 4 - (d & 3u);
            swl(rdram, d, 0);
            d += lead;
            n -= static_cast<std::int32_t>(lead);
        }
        for (; n >= 32; n -= 32, d += 32)
            for (std::uint32_t k = 0; k < 32; k += 4) store_u32(rdram, d + k, 0);
        for (; n >= 4; n -= 4, d += 4) store_u32(rdram, d, 0);
    }
    for (; n > 0; --n) store_u8(rdram, d++, 0);
}

// strchr: the character 0 finds the terminator.
TARVO_FUNC(func_8000C0D0) {
    std::uint32_t s = arg_u32(ctx, 0);
    const std::uint8_t c = static_cast<std::uint8_t>(arg_u32(ctx, 1));
    for (;; ++s) {
        const std::uint8_t b = load_u8(rdram, s);
        if (b == c) return set_ret(ctx, s);
        if (b == 0) return set_ret(ctx, 0);
    }
}

// strlen.
TARVO_FUNC(func_8000C108) {
    const std::uint32_t s = arg_u32(ctx, 0);
    std::uint32_t p = s;
    while (load_u8(rdram, p) != 0) ++p;
    set_ret(ctx, p - s);
}

// memcpy: forward, one byte at a time.
TARVO_FUNC(func_8000C12C) {
    const std::uint32_t dst = arg_u32(ctx, 0);
    std::uint32_t src = arg_u32(ctx, 1), n = arg_u32(ctx, 2), d = dst;
    for (; n != 0; --n) store_u8(rdram, d++, load_u8(rdram, src++));
    set_ret(ctx, dst);
}

// sprintf: the formatting core with an output routine that appends to the buffer.
TARVO_FUNC(func_8000C160) {
    const std::uint32_t buffer = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t caller = frame.caller_sp();
    store_u32(rdram, caller + 0x4, arg_u32(ctx, 1));
    store_u32(rdram, caller + 0x8, arg_u32(ctx, 2));
    store_u32(rdram, caller + 0xC, arg_u32(ctx, 3));
    set_reg(ctx, a2, arg_u32(ctx, 1));
    set_reg(ctx, a0, 0x8000C1B8u);
    set_reg(ctx, a1, buffer);
    set_reg(ctx, a3, caller + 0x8);
    call_func(func_80013FA0, rdram, ctx);
    const std::int32_t r = ret_s32(ctx);
    if (r >= 0) store_u8(rdram, buffer + static_cast<std::uint32_t>(r), 0);
    set_ret(ctx, static_cast<std::uint32_t>(r));
}

// Output routine of sprintf: copies and returns the address after the copy.
TARVO_FUNC(func_8000C1B8) {
    const std::uint32_t dst = arg_u32(ctx, 0), n = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    call_func(func_8000C12C, rdram, ctx);
    set_ret(ctx, dst + n);
}

namespace {
// Float matrix to the fixed-point form: integer halves first, fraction halves after.
void float_to_fixed(std::uint8_t* rdram, std::uint32_t mf, std::uint32_t ml) {
    const float k = std::bit_cast<float>(0x47800000u);  // 65536.0
    for (std::uint32_t i = 0; i < 4; ++i) {
        for (std::uint32_t j = 0; j < 2; ++j) {
            const std::uint32_t e1 = static_cast<std::uint32_t>(trunc_w_s(load_f32(rdram, mf + 16 * i + 8 * j) * k));
            const std::uint32_t e2 = static_cast<std::uint32_t>(trunc_w_s(load_f32(rdram, mf + 16 * i + 8 * j + 4) * k));
            store_u32(rdram, ml + 8 * i + 4 * j, (e1 & 0xFFFF0000u) | (e2 >> 16));
            store_u32(rdram, ml + 32 + 8 * i + 4 * j, (e1 << 16) | (e2 & 0xFFFFu));
        }
    }
}
void identity_f(std::uint8_t* rdram, std::uint32_t mf) {
    for (std::uint32_t i = 0; i < 4; ++i)
        for (std::uint32_t j = 0; j < 4; ++j) store_f32(rdram, mf + 16 * i + 4 * j, i == j ? 1.0f : 0.0f);
}
}  // namespace

// Float matrix to fixed point.
TARVO_FUNC(func_8000C1F0) { float_to_fixed(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }

// Fixed point to float matrix.
TARVO_FUNC(func_8000C288) {
    const std::uint32_t mf = arg_u32(ctx, 0), ml = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x08);
    const float k = std::bit_cast<float>(0x37800000u);  // 1 / 65536
    for (std::uint32_t i = 0; i < 4; ++i) {
        for (std::uint32_t j = 0; j < 2; ++j) {
            const std::uint32_t wi = load_u32(rdram, ml + 8 * i + 4 * j), wf = load_u32(rdram, ml + 32 + 8 * i + 4 * j);
            store_u32(rdram, frame.addr(0), (wi & 0xFFFF0000u) | (wf >> 16));
            store_u32(rdram, frame.addr(4), (wi << 16) | (wf & 0xFFFFu));
            store_f32(rdram, mf + 16 * i + 8 * j, cvt_s_w(load_s32(rdram, frame.addr(0))) * k);
            store_f32(rdram, mf + 16 * i + 8 * j + 4, cvt_s_w(load_s32(rdram, frame.addr(4))) * k);
        }
    }
}

// Float identity matrix.
TARVO_FUNC(func_8000C330) { identity_f(rdram, arg_u32(ctx, 0)); }

// Fixed-point identity matrix, built as a float identity in the frame and converted.
TARVO_FUNC(func_8000C380) {
    const std::uint32_t ml = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x40);
    identity_f(rdram, frame.addr(0));
    float_to_fixed(rdram, frame.addr(0), ml);
}
