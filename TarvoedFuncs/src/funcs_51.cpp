// Translated game functions, file 51 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include "game_sound.hpp"

namespace snd = tarvoed::sound;

// ---- Sound instances: operations that accept only kind 2 ----

// Sets the definition of a kind-2 instance; any other kind is reported and skipped, the
// definition word is stored in both cases.
TARVO_FUNC(func_800AD460) {
    const std::uint32_t inst = arg_u32(ctx, 0), def = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    std::uint32_t result = 0;
    if (snd::instance_kind(rdram, inst) == 2)
        result = callv(rdram, ctx, func_800AA390, {load_u32(rdram, inst + snd::kInstState), def});
    else
        snd::report_wrong_kind(rdram, ctx);
    store_u32(rdram, inst + snd::kInstDef, def);
    set_ret(ctx, result);
}

// Forwards the kind state with 2000 to the kind-2 routine; no kind test.
TARVO_FUNC(func_800AD4C8) {
    const std::uint32_t inst = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800AA3FC, {load_u32(rdram, inst + snd::kInstState), 2000});
}

// Stops a kind-2 instance that is still in use, then releases the instance in every case.
TARVO_FUNC(func_800AD4E8) {
    const std::uint32_t inst = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, inst + snd::kInstFree) == 0) {
        if (snd::instance_kind(rdram, inst) == 2)
            callv(rdram, ctx, func_800AA308, {load_u32(rdram, inst + snd::kInstState)});
        else
            snd::report_wrong_kind(rdram, ctx);
    }
    callv(rdram, ctx, func_800ABFB0, {inst});
}

TARVO_FUNC(func_800AD550) {
    const std::uint32_t inst = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (snd::instance_kind(rdram, inst) == 2)
        callv(rdram, ctx, func_800AA374, {load_u32(rdram, inst + snd::kInstState)});
    else
        snd::report_wrong_kind(rdram, ctx);
}

TARVO_FUNC(func_800AD598) {
    const std::uint32_t inst = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (snd::instance_kind(rdram, inst) == 2)
        callv(rdram, ctx, func_800AA358, {load_u32(rdram, inst + snd::kInstState)});
    else
        snd::report_wrong_kind(rdram, ctx);
}

// Routed call of the kind method table's slot +0x10: a1-a3, f12 and f14 reach the method as
// the caller set them. No range test on the kind.
TARVO_FUNC(func_800AD5E0) {
    const std::uint32_t inst = arg_u32(ctx, 0);
    if (load_u32(rdram, inst + snd::kInstLive) == 0) {
        set_ret(ctx, static_cast<std::uint32_t>(-2));
        return;
    }
    StackFrame frame(ctx, 0x18);
    const std::uint32_t kind = snd::instance_kind(rdram, inst);
    const std::uint32_t method = load_u32(rdram, snd::kKindMethods + snd::kSlotRouted + snd::kKindMethodStride * kind);
    set_reg(ctx, a0, load_u32(rdram, inst + snd::kInstState));
    // argcheck: pass a1 a2 a3
    call_vram(rdram, ctx, method);
}

// Routed query by a switch on the kind; every member answers -1.
TARVO_FUNC(func_800AD62C) {
    const std::uint32_t inst = arg_u32(ctx, 0);
    if (load_u32(rdram, inst + snd::kInstLive) == 0) {
        set_ret(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    StackFrame frame(ctx, 0x18);
    const std::uint32_t kind = snd::instance_kind(rdram, inst);
    const std::uint32_t state = load_u32(rdram, inst + snd::kInstState);
    TranslatedFunc member = nullptr;
    switch (kind) {
        case 1: member = func_800AFF68; break;
        case 2: member = func_800AA014; break;
        case 4: member = func_800AEAA0; break;
        case 6: member = func_800ACB84; break;
        case 8: member = func_800AF3BC; break;
        case 10: member = func_800ADD7C; break;
        case 11: member = func_800A3F1C; break;
        default: break;
    }
    if (member == nullptr) {
        snd::report_wrong_kind(rdram, ctx);
        set_ret(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    set_ret(ctx, callv(rdram, ctx, member, {state}));
}

TARVO_FUNC(func_800AD6FC) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800B032C, rdram, ctx);
    call_func(func_800AA468, rdram, ctx);
}

// ---- 16.16 fixed-point arithmetic ----

// A times B in 16.16, choosing the cheapest product that is exact enough for the operands.
TARVO_FUNC(func_800AD7C0) {
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1);
    const std::uint32_t ma = snd::abs32(a), mb = snd::abs32(b);
    const std::int32_t sa = static_cast<std::int32_t>(a), sb = static_cast<std::int32_t>(b);
    std::uint32_t r;
    if ((ma | mb) < 0x800u && ma >= 0x100u && mb >= 0x100u) {
        r = static_cast<std::uint32_t>(sa >> 8) * static_cast<std::uint32_t>(sb >> 8);
    } else if (ma < 0x7Fu) {
        r = static_cast<std::uint32_t>(static_cast<std::int32_t>(a * static_cast<std::uint32_t>(sb >> 8)) >> 8);
    } else if (mb < 0x7Fu) {
        r = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(sa >> 8) * b) >> 8);
    } else {
        const std::uint32_t ha = ma >> 16, la = ma & 0xFFFFu, hb = mb >> 16, lb = mb & 0xFFFFu;
        const std::uint32_t m = ((ha * hb) << 16) + ha * lb + hb * la + ((la * lb) >> 16);
        r = ((sa < 0) == (sb < 0)) ? m : 0u - m;
    }
    set_ret(ctx, r);
}

TARVO_FUNC(func_800AD8F0) {
    const std::int32_t a = arg_s32(ctx, 0), b = arg_s32(ctx, 1);
    set_ret(ctx, static_cast<std::uint32_t>(a >> 8) * static_cast<std::uint32_t>(b >> 8));
}

// A / B in 16.16 through single precision; f0 keeps the product.
TARVO_FUNC(func_800AD908) {
    const float q = static_cast<float>(arg_s32(ctx, 0)) / static_cast<float>(arg_s32(ctx, 1));
    const float p = q * std::bit_cast<float>(0x47800000u);
    set_ret_f32(ctx, p);
    set_ret(ctx, static_cast<std::uint32_t>(trunc_w(p)));
}

// Splits X into its integer part (a1) and its fraction (a2), each shifted to 24.8.
TARVO_FUNC(func_800AD944) {
    const std::uint32_t x = arg_u32(ctx, 0), hi = arg_u32(ctx, 1), lo = arg_u32(ctx, 2);
    if (hi != 0) store_u32(rdram, hi, static_cast<std::uint32_t>(static_cast<std::int32_t>(x) >> 8) & ~0xFFu);
    const std::uint32_t shifted = x << 16;
    if (lo != 0) {
        const std::uint32_t frac = static_cast<std::uint32_t>(static_cast<std::int32_t>(shifted) >> 8);
        store_u32(rdram, lo, frac);
        set_ret(ctx, frac);
    } else {
        set_ret(ctx, shifted);
    }
}

// ---- Source positioning: distance curves and the propagation speed ----

TARVO_FUNC(func_800AEAB0) {
    const std::uint32_t out = arg_u32(ctx, 0);
    store_u32(rdram, out, load_u32(rdram, snd::kCurveNear));
    store_u32(rdram, out + 4, load_u32(rdram, snd::kCurveCut));
}

// Level of distance d on the global curve.
TARVO_FUNC(func_800AEACC) {
    const std::int32_t d = arg_s32(ctx, 0);
    const std::int32_t n = load_s32(rdram, snd::kCurveNear), f = load_s32(rdram, snd::kCurveFar),
                       m = load_s32(rdram, snd::kCurveCut);
    StackFrame frame(ctx, 0x20);
    std::uint32_t level;
    if (d < n) {
        level = 127;
    } else if (d > m) {
        level = d > f ? 0u : load_u8(rdram, snd::kCurveMidLevel);
    } else if (d > f) {
        level = 0;
    } else {
        const std::uint32_t ratio = callv(rdram, ctx, func_800AD908,
                                          {static_cast<std::uint32_t>(f - d), static_cast<std::uint32_t>(f - n)});
        level = callv(rdram, ctx, func_800AD7C0, {127, ratio}) & 0xFFu;
    }
    set_ret(ctx, level);
}

// Level of distance d on an own curve (near, far) at a1, or on the global curve for a1 = 0.
// A far distance below the near one is repaired to 0x7FFFFFFF.
TARVO_FUNC(func_800AEB5C) {
    const std::int32_t d = arg_s32(ctx, 0);
    const std::uint32_t curve = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    if (curve == 0) {
        set_ret(ctx, callv(rdram, ctx, func_800AEACC, {static_cast<std::uint32_t>(d)}));
        return;
    }
    const std::int32_t n0 = load_s32(rdram, curve);
    std::int32_t f0 = load_s32(rdram, curve + 4);
    if (f0 < n0) {
        f0 = 0x7FFFFFFF;
        store_u32(rdram, curve + 4, static_cast<std::uint32_t>(f0));
    }
    if (d < n0) {
        set_ret(ctx, 127);
        return;
    }
    const std::int32_t x = d > f0 ? f0 : d;
    const std::int32_t e = static_cast<std::int32_t>(static_cast<std::uint32_t>(n0) * 8u);
    if (x > e) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t ratio = callv(rdram, ctx, func_800AD908,
                                      {static_cast<std::uint32_t>(e) - static_cast<std::uint32_t>(x),
                                       static_cast<std::uint32_t>(e) - static_cast<std::uint32_t>(n0)});
    set_ret(ctx, callv(rdram, ctx, func_800AD7C0, {127, ratio}) & 0xFFu);
}

// Rate factor from the closing speed of source and listener (16.16).
TARVO_FUNC(func_800AEC14) {
    const std::uint32_t spos = arg_u32(ctx, 0), svel = arg_u32(ctx, 1), lpos = arg_u32(ctx, 2), lvel = arg_u32(ctx, 3);
    const std::uint32_t c = load_u32(rdram, snd::kPropagationSpeed);
    if (c == 0) {
        set_ret(ctx, 0x10000);
        return;
    }
    StackFrame frame(ctx, 0x40);
    const std::uint32_t diff = frame.addr(0x20);
    for (std::uint32_t i = 0; i < 12; i += 4)
        store_u32(rdram, diff + i,
                  static_cast<std::uint32_t>(static_cast<std::int32_t>(load_u32(rdram, spos + i) - load_u32(rdram, lpos + i)) >> 8));
    const std::uint32_t len = callv(rdram, ctx, func_800AF614, {diff});
    if (len == 0 || len > 0x400000u) {
        set_ret(ctx, 0x10000);
        return;
    }
    const std::uint32_t s = len * c;
    const std::uint32_t src_close = callv(rdram, ctx, func_800AF66C, {svel, diff});
    const std::uint32_t lis_close = callv(rdram, ctx, func_800AF66C, {lvel, diff});
    set_ret(ctx, callv(rdram, ctx, func_800AD908, {s - src_close, s - lis_close}));
}

TARVO_FUNC(func_800AECF8) {
    const std::uint32_t v = arg_u32(ctx, 0);
    if (v == 0) {
        store_u32(rdram, snd::kPropagationSpeed, 0);
        return;
    }
    StackFrame frame(ctx, 0x18);
    const std::uint32_t q = callv(rdram, ctx, func_800AD908, {0x12C0000u, v});
    store_u32(rdram, snd::kPropagationSpeed, static_cast<std::uint32_t>(static_cast<std::int32_t>(q) >> 16));
}

// ---- Kind 4 members with no work ----
TARVO_FUNC(func_800AEA98) { set_ret(ctx, static_cast<std::uint32_t>(-1)); }
TARVO_FUNC(func_800AEAA0) { set_ret(ctx, static_cast<std::uint32_t>(-1)); }
