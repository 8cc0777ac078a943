// Translated game functions, file 51 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include "game_sound_layer.hpp"
#include "game_words.hpp"

namespace snd = tarvoed::sound_layer;
namespace sound = tarvoed::sound;

// ---- Sound instances: operations that accept only kind 2 ----

// Sets the definition of a kind-2 instance; any other kind is reported and skipped, the
// definition word is stored in both cases.
TARVO_FUNC(func_800AD460) {
    const std::uint32_t inst = arg_u32(ctx, 0), def = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    std::uint32_t result = 0;
    if (snd::instance_kind(rdram, inst) == 2)
        result = callv(rdram, ctx, func_800AA390, {load_u32(rdram, inst + sound::handle::kObject), def});
    else
        snd::report_wrong_kind(rdram, ctx);
    store_u32(rdram, inst + sound::handle::kDesc, def);
    set_ret(ctx, result);
}

// Forwards the kind state with 2000 to the kind-2 routine; no kind test.
TARVO_FUNC(func_800AD4C8) {
    const std::uint32_t inst = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800AA3FC, {load_u32(rdram, inst + sound::handle::kObject), 2000});
}

// Stops a kind-2 instance that is still in use, then releases the instance in every case.
TARVO_FUNC(func_800AD4E8) {
    const std::uint32_t inst = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, inst + sound::handle::kIsFree) == 0) {
        if (snd::instance_kind(rdram, inst) == 2)
            callv(rdram, ctx, func_800AA308, {load_u32(rdram, inst + sound::handle::kObject)});
        else
            snd::report_wrong_kind(rdram, ctx);
    }
    callv(rdram, ctx, func_800ABFB0, {inst});
}

TARVO_FUNC(func_800AD550) {
    const std::uint32_t inst = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (snd::instance_kind(rdram, inst) == 2)
        callv(rdram, ctx, func_800AA374, {load_u32(rdram, inst + sound::handle::kObject)});
    else
        snd::report_wrong_kind(rdram, ctx);
}

TARVO_FUNC(func_800AD598) {
    const std::uint32_t inst = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (snd::instance_kind(rdram, inst) == 2)
        callv(rdram, ctx, func_800AA358, {load_u32(rdram, inst + sound::handle::kObject)});
    else
        snd::report_wrong_kind(rdram, ctx);
}

// Routed call of the kind method table's slot +0x10: a1-a3, f12 and f14 reach the method as
// the caller set them. No range test on the kind.
TARVO_FUNC(func_800AD5E0) {
    const std::uint32_t inst = arg_u32(ctx, 0);
    if (load_u32(rdram, inst + sound::handle::kKeep) == 0) {
        set_ret(ctx, static_cast<std::uint32_t>(-2));
        return;
    }
    StackFrame frame(ctx, 0x18);
    const std::uint32_t kind = snd::instance_kind(rdram, inst);
    const std::uint32_t method = load_u32(rdram, sound::kKindMethods + sound::method::kFifth + sound::kKindMethodsSize * kind);
    set_reg(ctx, a0, load_u32(rdram, inst + sound::handle::kObject));
    // argcheck: pass a1 a2 a3
    call_vram(rdram, ctx, method);
}

// Routed query by a switch on the kind; every member answers -1.
TARVO_FUNC(func_800AD62C) {
    const std::uint32_t inst = arg_u32(ctx, 0);
    if (load_u32(rdram, inst + sound::handle::kKeep) == 0) {
        set_ret(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    StackFrame frame(ctx, 0x18);
    const std::uint32_t kind = snd::instance_kind(rdram, inst);
    const std::uint32_t state = load_u32(rdram, inst + sound::handle::kObject);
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

// ---- Kind 10: weighted choice ----

namespace {
constexpr std::uint32_t kK10Count = 0x14, kK10Nothing = 0x18, kK10Forced = 0x1C, kK10Last = 0x20, kK10List = 0x24,
                        kK10ListCount = 0x28;
constexpr std::uint32_t kK10EntrySize = 12;
constexpr std::uint32_t kFailedResolution = 0x800C5380u;
// Kind-10 state: sub-instance, owner word of the sub-instance.
constexpr std::uint32_t kK10Sub = 0x00, kK10Owner = 0x04;

void release_state(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t state) {
    callv(rdram, ctx, func_800B22E4, {0, state});
}
}  // namespace

// Resolves a definition into the leaf definition that would play, following kinds 8 and 10.
TARVO_FUNC(func_800AD720) {
    const std::uint32_t out = arg_u32(ctx, 0), def = arg_u32(ctx, 1), src = arg_u32(ctx, 2), anew = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    std::uint32_t result = 0;
    if (def != 0) {
        const std::uint32_t kind = load_u32(rdram, def + sound::kDescKind);
        const std::uint32_t local = frame.addr(0x18);
        switch (kind) {
            case 1: case 2: case 3: case 4: case 11: result = def; break;
            case 8:
                callv(rdram, ctx, func_800AF560, {local, def, src, anew});
                result = load_u32(rdram, local);
                break;
            case 10:
                callv(rdram, ctx, func_800ADE7C, {local, def, src, anew});
                result = load_u32(rdram, local);
                break;
            default:
                snd::report_wrong_kind(rdram, ctx);
                result = load_u32(rdram, kFailedResolution);
                break;
        }
    }
    store_u32(rdram, out, result);
    set_ret(ctx, out);
}

// The weighted choice: stores the chosen entry's definition (or 0 for nothing) at a0.
TARVO_FUNC(func_800AD970) {
    const std::uint32_t out = arg_u32(ctx, 0), def = arg_u32(ctx, 1);
    const std::int32_t n = load_s32(rdram, def + kK10ListCount);
    const std::uint32_t list = load_u32(rdram, def + kK10List);
    const std::int32_t last = load_s32(rdram, def + kK10Last);
    std::int32_t excluded = -2;
    if (last >= 0 && last < n && load_u32(rdram, list + kK10EntrySize * static_cast<std::uint32_t>(last) + 8) == 0)
        excluded = last;
    else if (last == -1 && load_u32(rdram, def + kK10Forced) != 0)
        excluded = -1;
    StackFrame frame(ctx, 0x20);
    const std::int32_t r = static_cast<std::int32_t>(callv(rdram, ctx, func_800AA470, {0x10000}));
    const std::int32_t w = load_s32(rdram, def + kK10Nothing);
    if (r < w && excluded != -1) {
        store_u32(rdram, def + kK10Last, static_cast<std::uint32_t>(-1));
        store_u32(rdram, out, 0);
        return;
    }
    std::int32_t t = r - w;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t entry = list + kK10EntrySize * static_cast<std::uint32_t>(i);
        const std::int32_t weight = load_s32(rdram, entry + 4);
        if (t <= weight && i != excluded) {
            store_u32(rdram, def + kK10Last, static_cast<std::uint32_t>(i));
            store_u32(rdram, out, load_u32(rdram, entry));
            return;
        }
        t -= weight;
    }
    store_u32(rdram, def + kK10Last, static_cast<std::uint32_t>(n));
    // An empty list has no last entry to fall back on: nothing is chosen then.
    store_u32(rdram, out, n > 0 ? load_u32(rdram, list + kK10EntrySize * static_cast<std::uint32_t>(n - 1)) : 0u);
}

// The definition of the last choice, or the word of a failed resolution.
TARVO_FUNC(func_800ADAEC) {
    const std::uint32_t out = arg_u32(ctx, 0), def = arg_u32(ctx, 1);
    const std::int32_t last = load_s32(rdram, def + kK10Last), n = load_s32(rdram, def + kK10ListCount);
    const std::uint32_t v = (last >= 0 && last < n)
                                ? load_u32(rdram, load_u32(rdram, def + kK10List) + kK10EntrySize * static_cast<std::uint32_t>(last))
                                : load_u32(rdram, kFailedResolution);
    store_u32(rdram, out, v);
    set_ret(ctx, out);
}

// Start of a kind-10 definition: chooses an entry and starts it as the sub-instance.
TARVO_FUNC(func_800ADB3C) {
    const std::uint32_t def = arg_u32(ctx, 0), x1 = arg_u32(ctx, 1), x2 = arg_u32(ctx, 2), x3 = arg_u32(ctx, 3),
                        x4 = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t state = snd::pool_alloc(rdram, ctx, 0, 8);
    // A failed allocation (already reported) leaves no state to start with.
    if (state == 0) {
        set_ret(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    store_u32(rdram, state + kK10Owner, 1);
    const std::uint32_t chosen_slot = frame.addr(0x20);
    callv(rdram, ctx, func_800AD970, {chosen_slot, def});
    const std::uint32_t chosen = load_u32(rdram, chosen_slot);
    if (chosen != 0) {
        frame.set_arg(rdram, 4, x4);
        frame.set_arg(rdram, 5, state + kK10Owner);
        const std::uint32_t sub = callv(rdram, ctx, func_800ACC70, {chosen, x1, x2, x3});
        if (sub != static_cast<std::uint32_t>(-1)) {
            store_u32(rdram, state + kK10Sub, sub);
            set_ret(ctx, state);
            return;
        }
        store_u32(rdram, state + kK10Sub, sub);
    }
    release_state(rdram, ctx, state);
    set_ret(ctx, static_cast<std::uint32_t>(-1));
}

// Slot +0x08: update of the sub-instance; the state goes when the sub-instance has ended.
TARVO_FUNC(func_800ADBF8) {
    const std::uint32_t state = arg_u32(ctx, 0), arg = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, state + kK10Owner) != 0 &&
        callv(rdram, ctx, func_800ACE3C, {load_u32(rdram, state + kK10Sub), arg}) != 0) {
        set_ret(ctx, 1);
        return;
    }
    release_state(rdram, ctx, state);
    set_ret(ctx, 0);
}

// Slot +0x14: poll of the sub-instance, as the update.
TARVO_FUNC(func_800ADC48) {
    const std::uint32_t state = arg_u32(ctx, 0), arg = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, state + kK10Owner) != 0 &&
        callv(rdram, ctx, func_800ACEA8, {load_u32(rdram, state + kK10Sub), arg}) != 0) {
        set_ret(ctx, 1);
        return;
    }
    release_state(rdram, ctx, state);
    set_ret(ctx, 0);
}

// Slot +0x0C: stops the sub-instance while it lives, then releases the state.
TARVO_FUNC(func_800ADC98) {
    const std::uint32_t state = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, state + kK10Owner) != 0) callv(rdram, ctx, func_800ACF14, {load_u32(rdram, state + kK10Sub)});
    release_state(rdram, ctx, state);
}

TARVO_FUNC(func_800ADCD8) {
    const std::uint32_t state = arg_u32(ctx, 0);
    if (load_u32(rdram, state + kK10Owner) == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800ACF74, {load_u32(rdram, state + kK10Sub)});
}

TARVO_FUNC(func_800ADD00) {
    const std::uint32_t state = arg_u32(ctx, 0);
    if (load_u32(rdram, state + kK10Owner) == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800ACFB4, {load_u32(rdram, state + kK10Sub)});
}

TARVO_FUNC(func_800ADD28) {
    const std::uint32_t state = arg_u32(ctx, 0);
    if (load_u32(rdram, state + kK10Owner) == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800ACFF4, {load_u32(rdram, state + kK10Sub)});
}

// Slot +0x10: the routed call on the sub-instance (a1-a3, f12, f14 passed on).
TARVO_FUNC(func_800ADD50) {
    const std::uint32_t state = arg_u32(ctx, 0);
    if (load_u32(rdram, state + kK10Owner) == 0) {
        set_ret(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    StackFrame frame(ctx, 0x18);
    set_reg(ctx, a0, load_u32(rdram, state + kK10Sub));
    // argcheck: pass a1 a2 a3
    call_func(func_800AD5E0, rdram, ctx);
}

TARVO_FUNC(func_800ADD7C) {
    const std::uint32_t state = arg_u32(ctx, 0);
    if (load_u32(rdram, state + kK10Owner) == 0) {
        set_ret(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_800AD62C, {load_u32(rdram, state + kK10Sub)}));
}

// Header copy of a kind-10 bank entry; the last choice starts as never chosen.
TARVO_FUNC(func_800ADDA8) {
    const std::uint32_t bank = arg_u32(ctx, 0), def = arg_u32(ctx, 1);
    tarvoed::words::copy_words(rdram, def, bank, 12);
    store_u8(rdram, def + 0x0C, load_u8(rdram, bank + 0x14));
    store_u32(rdram, def + kK10Count, load_u32(rdram, bank + 0x18));
    store_u32(rdram, def + kK10Nothing, load_u32(rdram, bank + 0x1C));
    store_u32(rdram, def + 0x10, 1);
    store_u32(rdram, def + kK10Last, static_cast<std::uint32_t>(-2));
    set_ret(ctx, static_cast<std::uint32_t>(-2));
}

// Copy of a kind-10 bank entry: the entry list made absolute, ids turned into addresses.
TARVO_FUNC(func_800ADDEC) {
    const std::uint32_t bank = arg_u32(ctx, 0), def = arg_u32(ctx, 1), base = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t list = load_u32(rdram, bank + 0x10) + base;
    store_u32(rdram, def + kK10List, list);
    store_u32(rdram, def + kK10ListCount, load_u32(rdram, bank + 0x18));
    const std::int32_t n = load_s32(rdram, def + kK10ListCount);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t entry = list + kK10EntrySize * static_cast<std::uint32_t>(i);
        store_u32(rdram, entry, callv(rdram, ctx, func_800A7CCC, {load_u32(rdram, entry)}));
    }
    callv(rdram, ctx, func_800ADDA8, {bank, def});
    set_ret(ctx, 1);
}

// Chooses (anew or the last choice) and resolves the chosen definition further.
TARVO_FUNC(func_800ADE7C) {
    const std::uint32_t out = arg_u32(ctx, 0), def = arg_u32(ctx, 1), src = arg_u32(ctx, 2), anew = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t local = frame.addr(0x18);
    callv(rdram, ctx, anew != 0 ? func_800AD970 : func_800ADAEC, {local, def});
    callv(rdram, ctx, func_800AD720, {out, load_u32(rdram, local), src, anew});
    set_ret(ctx, out);
}

// ---- Kind 4: step sequences in the ten-slot table ----

namespace {
constexpr std::uint32_t kSeqSlots = 0x800DC9D0u, kSeqSlotSize = 68, kSeqSlotCount = 10;
// Slot fields.
constexpr std::uint32_t kSlUsed = 0x00, kSlOwner = 0x04, kSlHeld = 0x08, kSlIdle = 0x0C, kSlLive = 0x10, kSlDef = 0x14,
                        kSlStep = 0x18, kSlIndex = 0x1C, kSlSub = 0x20, kSlLoops = 0x24, kSlLoopStart = 0x28,
                        kSlLoopEnd = 0x2C, kSlCopy = 0x30, kSlParam = 0x34, kSlCallback = 0x38, kSlCallbackArg = 0x3C,
                        kSlAdvancing = 0x40;
// Kind-4 definition fields.
constexpr std::uint32_t kD4Repeat = 0x14, kD4LoopStart = 0x18, kD4LoopEnd = 0x1C, kD4Loops = 0x20, kD4Count = 0x24,
                        kD4Steps = 0x28, kD4StepCount = 0x2C;
constexpr std::uint32_t kStepSize = 16, kStepDef = 0x0C;
constexpr std::uint32_t kSeqMessage = 0x800C9458u;

std::uint32_t slot_addr(std::uint32_t i) { return kSeqSlots + kSeqSlotSize * i; }

void run_callback(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t slot) {
    const std::uint32_t callback = load_u32(rdram, slot + kSlCallback);
    if (callback == 0) return;
    set_reg(ctx, a0, load_u32(rdram, slot + kSlCallbackArg));
    call_vram(rdram, ctx, callback);
    store_u32(rdram, slot + kSlCallback, 0);
    store_u32(rdram, slot + kSlCallbackArg, 0);
}
// Starts one step's definition with the slot's parameters; -1 when it is not started.
std::uint32_t start_step(std::uint8_t* rdram, cpu_context* ctx, const StackFrame& frame, std::uint32_t slot,
                         std::uint32_t step, std::uint32_t src, std::uint32_t param) {
    const std::uint32_t def = load_u32(rdram, step + kStepDef);
    if (def == 0) return 0xFFFFFFFFu;
    frame.set_arg(rdram, 4, 0);
    frame.set_arg(rdram, 5, slot + kSlOwner);
    return callv(rdram, ctx, func_800ACC70, {def, src, param, 0});
}
}  // namespace

TARVO_FUNC(func_800ADF00) { set_ret(ctx, 72 + 8 * load_u32(rdram, arg_u32(ctx, 0) + snd::kSrcCount)); }

// Resizes the slot's private copy of a source record and copies the record into it.
TARVO_FUNC(func_800ADF10) {
    const std::uint32_t slot = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t size = callv(rdram, ctx, func_800ADF00, {src});
    const std::uint32_t block = callv(rdram, ctx, func_800B218C, {0, load_u32(rdram, slot + kSlCopy), size});
    store_u32(rdram, slot + kSlCopy, block);
    // A failed resize (reported as error 8) gives no block to copy into.
    if (block != 0) callv(rdram, ctx, func_8000C12C, {block, src, size});
}

// Allocates the slot's private copy of a source record and copies the record into it.
TARVO_FUNC(func_800ADF7C) {
    const std::uint32_t slot = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t size = callv(rdram, ctx, func_800ADF00, {src});
    const std::uint32_t block = snd::pool_alloc(rdram, ctx, 0, size);
    store_u32(rdram, slot + kSlCopy, block);
    // A failed allocation (reported as error 8) gives no block to copy into.
    if (block != 0) callv(rdram, ctx, func_8000C12C, {block, src, size});
}

TARVO_FUNC(func_800ADFE4) {
    const std::uint32_t slot = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800B22E4, {0, load_u32(rdram, slot + kSlCopy)});
}

// Header copy of a kind-4 bank entry.
TARVO_FUNC(func_800AE004) {
    const std::uint32_t bank = arg_u32(ctx, 0), def = arg_u32(ctx, 1);
    tarvoed::words::copy_words(rdram, def, bank, 12);
    store_u8(rdram, def + 0x0C, load_u8(rdram, bank + 0x14));
    store_u32(rdram, def + 0x10, 1);
    store_u32(rdram, def + kD4Repeat, load_u32(rdram, bank + 0x18));
    store_u32(rdram, def + kD4Count, load_u32(rdram, bank + 0x28));
    store_u32(rdram, def + kD4LoopStart, load_u32(rdram, bank + 0x1C));
    store_u32(rdram, def + kD4LoopEnd, load_u32(rdram, bank + 0x20));
    store_u32(rdram, def + kD4Loops, load_u32(rdram, bank + 0x24) - 1);
}

// Copy of a kind-4 bank entry: the step list made absolute, step ids turned into addresses.
TARVO_FUNC(func_800AE05C) {
    const std::uint32_t bank = arg_u32(ctx, 0), def = arg_u32(ctx, 1), base = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t list = load_u32(rdram, bank + 0x10) + base;
    store_u32(rdram, def + kD4Steps, list);
    store_u32(rdram, def + kD4StepCount, load_u32(rdram, bank + 0x28));
    const std::int32_t n = load_s32(rdram, def + kD4StepCount);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t step = list + kStepSize * static_cast<std::uint32_t>(i);
        store_u32(rdram, step + kStepDef, callv(rdram, ctx, func_800A7CCC, {load_u32(rdram, step + kStepDef)}));
    }
    callv(rdram, ctx, func_800AE004, {bank, def});
    set_ret(ctx, 1);
}

// Initialises the ten slots.
TARVO_FUNC(func_800AE0F0) {
    for (std::uint32_t i = 0; i < kSeqSlotCount; ++i) {
        const std::uint32_t s = slot_addr(i);
        for (std::uint32_t off : {kSlUsed, kSlHeld, kSlLoops, kSlLoopStart, kSlLoopEnd, kSlCopy, kSlParam, kSlCallback,
                                  kSlCallbackArg})
            store_u32(rdram, s + off, 0);
        store_u32(rdram, s + kSlIndex, 0xFFFFFFFFu);
        store_u32(rdram, s + kSlSub, 0xFFFFFFFFu);
        store_u32(rdram, s + kSlIdle, 1);
    }
    store_u32(rdram, 0x800DCC78u, 1);
    store_u8(rdram, 0x800DCC7Cu, 0);
    store_u32(rdram, 0x800DCC80u, 0);
    set_ret(ctx, 3);
}

// Forwards an update (a2 = 1) or a poll (a2 = 0) to the current step; advances when it ended.
TARVO_FUNC(func_800AE1C4) {
    const std::uint32_t i = arg_u32(ctx, 0), src = arg_u32(ctx, 1), update = arg_u32(ctx, 2);
    const std::uint32_t slot = slot_addr(i);
    StackFrame frame(ctx, 0x20);
    if (load_u32(rdram, slot + kSlOwner) != 0 &&
        callv(rdram, ctx, update != 0 ? func_800ACE3C : func_800ACEA8, {load_u32(rdram, slot + kSlSub), src}) != 0)
        return;
    store_u32(rdram, slot + kSlSub, 0xFFFFFFFFu);
    callv(rdram, ctx, func_800AE500, {i});
}

// Start of a kind-4 definition in a free slot; v0 = the slot number or -1.
TARVO_FUNC(func_800AE25C) {
    const std::uint32_t def = arg_u32(ctx, 0), src = arg_u32(ctx, 1), param = arg_u32(ctx, 2), callback = arg_u32(ctx, 3),
                        cb_arg = arg_u32(rdram, ctx, 4), live = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x30);
    if (live != 0) store_u32(rdram, live, 0);
    std::uint32_t i = 0;
    while (i < kSeqSlotCount && load_u32(rdram, slot_addr(i) + kSlUsed) != 0) ++i;
    if (i == kSeqSlotCount) {
        // argcheck: unused a2
        callv(rdram, ctx, func_800B1E6C, {22, kSeqMessage, 3});
        set_ret(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    const std::uint32_t slot = slot_addr(i);
    store_u32(rdram, slot + kSlUsed, 1);
    const std::uint32_t n = load_u32(rdram, def + kD4Count);
    const bool bad_range = n <= load_u32(rdram, def + kD4LoopStart) || n <= load_u32(rdram, def + kD4LoopEnd);
    if (n == 0 || bad_range) {
        if (n != 0) snd::report_error(rdram, ctx, 27, kSeqMessage);
        store_u32(rdram, slot + kSlUsed, 0);
        set_ret(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    const std::uint32_t first = load_u32(rdram, def + kD4Steps);
    store_u32(rdram, slot + kSlStep, first);
    const std::uint32_t sub = start_step(rdram, ctx, frame, slot, first, src, param);
    if (sub == 0xFFFFFFFFu) {
        store_u32(rdram, slot + kSlUsed, 0);
        set_ret(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    store_u32(rdram, slot + kSlDef, def);
    store_u32(rdram, slot + kSlStep, first);
    store_u32(rdram, slot + kSlLoops, load_u32(rdram, def + kD4Loops));
    store_u32(rdram, slot + kSlLoopStart, load_u32(rdram, def + kD4LoopStart));
    store_u32(rdram, slot + kSlLoopEnd, load_u32(rdram, def + kD4LoopEnd));
    store_u32(rdram, slot + kSlIdle, 0);
    store_u32(rdram, slot + kSlLive, live);
    store_u32(rdram, slot + kSlParam, param);
    callv(rdram, ctx, load_u32(rdram, slot + kSlCopy) == 0 ? func_800ADF7C : func_800ADF10, {slot, src});
    store_u32(rdram, slot + kSlCallback, callback);
    store_u32(rdram, slot + kSlCallbackArg, cb_arg);
    store_u32(rdram, slot + kSlUsed, 1);
    store_u32(rdram, slot + kSlHeld, 0);
    store_u32(rdram, slot + kSlIndex, 0);
    store_u32(rdram, slot + kSlSub, sub);
    store_u32(rdram, slot + kSlAdvancing, 0);
    if (live != 0) store_u32(rdram, live, 1);
    set_ret(ctx, i);
}

// Advances a slot to its next step, skipping steps that cannot be started.
TARVO_FUNC(func_800AE500) {
    const std::uint32_t i = arg_u32(ctx, 0);
    const std::uint32_t slot = slot_addr(i);
    StackFrame frame(ctx, 0x30);
    store_u32(rdram, slot + kSlAdvancing, 1);
    bool started = false;
    if (load_u32(rdram, slot + kSlUsed) != 0) {
        const std::uint32_t def = load_u32(rdram, slot + kSlDef);
        const std::uint32_t n = load_u32(rdram, def + kD4Count);
        // Steps of one whole run of the sequence; that many failed starts in a row with the
        // whole-repeat flag set would choose steps without end, so the sequence finishes then.
        const std::uint32_t loops = load_u32(rdram, def + kD4Loops);
        const std::uint32_t span = load_u32(rdram, def + kD4LoopEnd) - load_u32(rdram, def + kD4LoopStart) + 1;
        const std::uint64_t limit = n + (loops == 0xFFFFFFFFu ? 0ull : static_cast<std::uint64_t>(span) * (loops + 1ull)) + 1;
        std::uint64_t failures = 0;
        for (;;) {
            store_u32(rdram, slot + kSlSub, 0xFFFFFFFFu);
            const std::uint32_t k = load_u32(rdram, slot + kSlIndex), c = load_u32(rdram, slot + kSlLoops);
            std::uint32_t step = 0;
            bool finished = false;
            if (c == 0xFFFFFFFFu) {
                if (k < n - 1) {
                    step = load_u32(rdram, slot + kSlStep) + kStepSize;
                    store_u32(rdram, slot + kSlIndex, k + 1);
                } else if (load_u32(rdram, def + kD4Repeat) == 0) {
                    finished = true;
                } else {
                    step = load_u32(rdram, def + kD4Steps);
                    store_u32(rdram, slot + kSlIndex, 0);
                    store_u32(rdram, slot + kSlLoops, load_u32(rdram, def + kD4Loops));
                }
            } else if (k < load_u32(rdram, def + kD4LoopEnd)) {
                step = load_u32(rdram, slot + kSlStep) + kStepSize;
                store_u32(rdram, slot + kSlIndex, k + 1);
            } else {
                const std::uint32_t s = load_u32(rdram, def + kD4LoopStart);
                step = load_u32(rdram, def + kD4Steps) + kStepSize * s;
                store_u32(rdram, slot + kSlIndex, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(s))));
                store_u32(rdram, slot + kSlLoops, c - 1);
            }
            if (!finished && failures >= limit) finished = true;
            if (finished) {
                store_u32(rdram, slot + kSlUsed, 0);
                run_callback(rdram, ctx, slot);
                break;
            }
            store_u32(rdram, slot + kSlStep, step);
            const std::uint32_t sub = start_step(rdram, ctx, frame, slot, step, load_u32(rdram, slot + kSlCopy),
                                                 load_u32(rdram, slot + kSlParam));
            if (sub == 0xFFFFFFFFu) {
                ++failures;
                continue;
            }
            store_u32(rdram, slot + kSlUsed, 1);
            store_u32(rdram, slot + kSlStep, step);
            store_u32(rdram, slot + kSlSub, sub);
            store_u32(rdram, slot + kSlIdle, 0);
            started = true;
            break;
        }
    }
    const std::uint32_t live = load_u32(rdram, slot + kSlLive);
    if (!started && live != 0) store_u32(rdram, live, 0);
    store_u32(rdram, slot + kSlAdvancing, 0);
}

// Slot +0x0C: stop.
TARVO_FUNC(func_800AE7C0) {
    const std::uint32_t slot = slot_addr(arg_u32(ctx, 0));
    if (load_u32(rdram, slot + kSlUsed) == 0) return;
    StackFrame frame(ctx, 0x20);
    store_u32(rdram, slot + kSlUsed, 0);
    if (load_u32(rdram, slot + kSlOwner) != 0) callv(rdram, ctx, func_800ACF14, {load_u32(rdram, slot + kSlSub)});
    run_callback(rdram, ctx, slot);
    const std::uint32_t live = load_u32(rdram, slot + kSlLive);
    // The slot may never have named a live word.
    if (live != 0) store_u32(rdram, live, 0);
    store_u32(rdram, slot + kSlIndex, 0xFFFFFFFFu);
    store_u32(rdram, slot + kSlSub, 0xFFFFFFFFu);
}

// Slot +0x00: pause (marks the slot held).
TARVO_FUNC(func_800AE89C) {
    const std::uint32_t slot = slot_addr(arg_u32(ctx, 0));
    if (load_u32(rdram, slot + kSlUsed) == 0 || load_u32(rdram, slot + kSlOwner) == 0 || load_u32(rdram, slot + kSlHeld) != 0)
        return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800ACF74, {load_u32(rdram, slot + kSlSub)});
    store_u32(rdram, slot + kSlHeld, 1);
}

// Slot +0x04: resume.
TARVO_FUNC(func_800AE920) {
    const std::uint32_t slot = slot_addr(arg_u32(ctx, 0));
    if (load_u32(rdram, slot + kSlUsed) == 0 || load_u32(rdram, slot + kSlHeld) == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800ACFB4, {load_u32(rdram, slot + kSlSub)});
    store_u32(rdram, slot + kSlHeld, 0);
}

// The switch operation: the callback will not run.
TARVO_FUNC(func_800AE98C) {
    const std::uint32_t slot = slot_addr(arg_u32(ctx, 0));
    if (load_u32(rdram, slot + kSlUsed) == 0) return;
    store_u32(rdram, slot + kSlCallback, 0);
    store_u32(rdram, slot + kSlCallbackArg, 0);
}

// Slot +0x08: update with a source record, refreshing the private copy first.
TARVO_FUNC(func_800AE9CC) {
    const std::uint32_t i = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    const std::uint32_t slot = slot_addr(i);
    StackFrame frame(ctx, 0x20);
    if (load_u32(rdram, slot + kSlUsed) != 0) {
        callv(rdram, ctx, func_800ADF10, {slot, src});
        callv(rdram, ctx, func_800AE1C4, {i, src, 1});
    }
    set_ret(ctx, load_u32(rdram, slot + kSlUsed));
}

// Slot +0x14: poll.
TARVO_FUNC(func_800AEA54) {
    const std::uint32_t i = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800AE1C4, {i, 0, 0});
    set_ret(ctx, load_u32(rdram, slot_addr(i) + kSlUsed));
}
