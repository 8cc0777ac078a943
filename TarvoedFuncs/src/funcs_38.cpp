// Translated game functions, file 38 of the table order (50 per file).
#include <bit>

#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_frame.hpp"
#include "game_lights.hpp"

using namespace tarvo::kit;
using namespace tarvoed::frame;

// Shows the drawing framebuffer as a still screen; a0's low byte non-zero keeps the screen
// as it is (no clearing, no wide-mode change).
TARVO_FUNC(func_800861C0) {
    const bool keep = (arg_u32(ctx, 0) & 0xFF) != 0;
    StackFrame frame(ctx, 0x20);
    if (load_u8(rdram, 0x800C44F2u) == 0) {
        callv(rdram, ctx, osViBlack_tarvo, {1});
        call_func(func_8008EBF0, rdram, ctx);
        callv(rdram, ctx, func_80026D80, {load_u32(rdram, kScreenWidth), load_u32(rdram, kScreenHeight)});
        call_func(func_8003FE10, rdram, ctx);
        store_u8(rdram, 0x800C44F2u, 1);
    }
    if (load_u8(rdram, 0x8001A17Fu) == 0) call_func(func_80084C18, rdram, ctx);
    if (!keep && load_u32(rdram, kScreenWidth) == 400) {
        for (int i = 0; i < 5; ++i) call_func(func_8008EBF0, rdram, ctx);
        const std::uint32_t tv = load_u32(rdram, kTvType);
        call_func(tv == 0 ? func_800909D4 : tv == 1 ? func_80090704 : func_80090874, rdram, ctx);
        store_u8(rdram, 0x800C0B70u, 1);
    }
    const std::int32_t index = load_s16(rdram, kDrawFbIndex);
    const std::uint32_t cur = framebuffer(rdram, index), other = framebuffer(rdram, index ^ 1);
    callv(rdram, ctx, osViSwapBuffer_tarvo, {cur});
    if (!keep)
        for (int i = 0; i < 5; ++i) call_func(func_8008EBF0, rdram, ctx);
    const bool boot_screens = load_u8(rdram, 0x800C44F3u) != 0;
    if (boot_screens) {
        callv(rdram, ctx, func_80001ED0, {cur});
        callv(rdram, ctx, func_80001A80, {0xFFFFFFFFu});
    }
    callv(rdram, ctx, func_80027320, {cur, other, 0x8003, 0});
    if (load_u8(rdram, 0x800C44F3u) != 0) call_func(func_80002398, rdram, ctx);
    callv(rdram, ctx, osViBlack_tarvo, {0});
}

// Empty routine.
TARVO_FUNC(func_80087D80) {}

// Closes the view's sub list and calls it from the main list.
TARVO_FUNC(func_80087D88) {
    StackFrame frame(ctx, 0x18);
    std::uint32_t s = load_u32(rdram, kSubCursor);
    put_cmd(rdram, s, 0xB8000000u, 0);
    store_u32(rdram, kSubCursor, s);
    call_func(func_8008D630, rdram, ctx);
    std::uint32_t c = load_u32(rdram, kMainCursor);
    put_cmd(rdram, c, 0x06000000u, load_u32(rdram, kSubStart));
    store_u32(rdram, kMainCursor, c);
}

// Empty tracking hooks around a component's field registration.
TARVO_FUNC(func_80087ACC) {}
TARVO_FUNC(func_80087AD4) {}

// ---------------------------------------------------------------------------------------
// Light entries: creation, field access, the span update and the fog factors of a fog entry.

namespace gl = tarvoed::lights;

namespace {
void copy16(std::uint8_t* rdram, std::uint32_t dst, std::uint32_t src) {
    for (std::uint32_t i = 0; i < 16; i += 4) store_u32(rdram, dst + i, load_u32(rdram, src + i));
}
}  // namespace

// Resets entry a0 to a fresh light of type a1.
TARVO_FUNC(func_80087200) {
    const std::uint32_t e = arg_u32(ctx, 0);
    store_u8(rdram, e + gl::kType, static_cast<std::uint8_t>(arg_u32(ctx, 1)));
    store_u8(rdram, e + gl::kOn, 1);
    store_f32(rdram, e + gl::kVec, 0.0f);
    store_f32(rdram, e + gl::kVec + 4, 0.0f);
    store_f32(rdram, e + gl::kVec + 8, -1.0f);
    for (std::uint32_t i = 0; i < 16; i += 4) store_u32(rdram, e + gl::kColor + i, 0x3F4CCCCDu);
    store_f32(rdram, e + gl::kRange, 0.0f);
    store_f32(rdram, e + gl::kInner, 0.0f);
    for (std::uint32_t i = 0; i < 16; i += 4) store_u32(rdram, e + gl::kColorB + i, 0);
}

// Allocates a light entry of type a1 and stores its address at a0.
TARVO_FUNC(func_80087258) {
    const std::uint32_t out = arg_u32(ctx, 0), type = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t e = callv(rdram, ctx, func_80080184, {gl::kEntrySize});
    store_u32(rdram, out, e);
    callv(rdram, ctx, func_80087200, {e, type});
}

TARVO_FUNC(func_800872A0) { store_u8(rdram, arg_u32(ctx, 0) + gl::kOn, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_800872A8) { store_u32(rdram, arg_u32(ctx, 1), load_u8(rdram, arg_u32(ctx, 0) + gl::kOn)); }
TARVO_FUNC(func_80087AC4) { store_u8(rdram, arg_u32(ctx, 0) + gl::kType, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_800874E4) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + gl::kType)); }
TARVO_FUNC(func_800872B4) { copy16(rdram, arg_u32(ctx, 0) + gl::kColor, arg_u32(ctx, 1)); }
TARVO_FUNC(func_800872D8) { copy16(rdram, arg_u32(ctx, 1), arg_u32(ctx, 0) + gl::kColor); }
TARVO_FUNC(func_800872FC) { copy16(rdram, arg_u32(ctx, 0) + gl::kColorB, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80087320) { copy16(rdram, arg_u32(ctx, 1), arg_u32(ctx, 0) + gl::kColorB); }

TARVO_FUNC(func_80087474) {
    const std::uint32_t e = arg_u32(ctx, 0);
    store_u32(rdram, e + gl::kInner, arg_u32(ctx, 1));
    store_u32(rdram, e + gl::kRange, arg_u32(ctx, 2));
}

TARVO_FUNC(func_80087480) {
    const std::uint32_t e = arg_u32(ctx, 0);
    store_u32(rdram, arg_u32(ctx, 1), load_u32(rdram, e + gl::kInner));
    store_u32(rdram, arg_u32(ctx, 2), load_u32(rdram, e + gl::kRange));
}

TARVO_FUNC(func_80087494) {
    const std::uint32_t e = arg_u32(ctx, 0);
    store_u32(rdram, e + gl::kFogFarLevel, arg_u32(ctx, 1));
    store_u32(rdram, e + gl::kFogFarAux, arg_u32(ctx, 2));
}

// The span's reference vector, then the span update.
TARVO_FUNC(func_800874A0) {
    const std::uint32_t e = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, e + gl::kSpanRef, arg_u32(ctx, 1));
    store_u32(rdram, e + gl::kSpanRef + 4, arg_u32(ctx, 2));
    store_u32(rdram, e + gl::kSpanRef + 8, arg_u32(ctx, 3));
    callv(rdram, ctx, func_80087C38, {e});
}

// A span light's midpoint and half length (nothing for 0 or another type).
TARVO_FUNC(func_80087C38) {
    const std::uint32_t e = arg_u32(ctx, 0);
    if (e == 0 || load_u8(rdram, e + gl::kType) != gl::kTypeSpan) return;
    StackFrame frame(ctx, 0x18);
    float d[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
        const float p1 = load_f32(rdram, e + gl::kSpanP1 + 4 * i), p2 = load_f32(rdram, e + gl::kSpanP2 + 4 * i);
        store_f32(rdram, e + gl::kSpanMid + 4 * i, 0.5f * (p1 + p2));
        d[i] = p2 - p1;
    }
    set_fpr_f32(ctx, 12, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    call_func(func_80003650, rdram, ctx);
    store_f32(rdram, e + gl::kSpanHalf, 0.5f * fpr_f32(ctx, 0));
}

// The light vector from transform a1: a directional light points against the third axis of the
// rotation, a span along z by its reference, the others at the negated position.
TARVO_FUNC(func_80087344) {
    const std::uint32_t e = arg_u32(ctx, 0), t = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x50);
    const std::uint32_t type = load_u8(rdram, e + gl::kType);
    const std::uint32_t v = frame.addr(0x40);
    if (type == gl::kTypeDirectional) {
        callv(rdram, ctx, func_8007C9B4, {t, frame.addr(0x20), frame.addr(0x30), v});
    } else if (type == gl::kTypeSpan) {
        const float s = load_f32(rdram, e + gl::kSpanRef + 8) > load_f32(rdram, e + gl::kSpanRefB + 8) ? 1.0f : -1.0f;
        store_f32(rdram, e + gl::kVec, 0.0f);
        store_f32(rdram, e + gl::kVec + 4, 0.0f);
        store_f32(rdram, e + gl::kVec + 8, s);
        return;
    } else {
        callv(rdram, ctx, func_8007D0EC, {t, v});
    }
    for (std::uint32_t i = 0; i < 3; ++i) store_f32(rdram, e + gl::kVec + 4 * i, neg_s(load_f32(rdram, v + 4 * i)));
}

TARVO_FUNC(func_800874DC) {}

TARVO_FUNC(func_80087AE8) {
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    for (std::uint32_t i = 0; i < gl::kEntrySize; i += 4) store_u32(rdram, dst + i, load_u32(rdram, src + i));
}

TARVO_FUNC(func_80087D40) { set_ret_f32(ctx, load_f32(rdram, arg_u32(ctx, 0) + gl::kInner)); }
TARVO_FUNC(func_80087D48) { set_ret_f32(ctx, load_f32(rdram, arg_u32(ctx, 0) + gl::kRange)); }
TARVO_FUNC(func_80087D64) { set_ret_f32(ctx, load_f32(rdram, arg_u32(ctx, 0) + gl::kFogNearLevel)); }
TARVO_FUNC(func_80087D6C) { set_ret_f32(ctx, load_f32(rdram, arg_u32(ctx, 0) + gl::kFogFarLevel)); }
TARVO_FUNC(func_80087D50) { set_ret_f32(ctx, std::bit_cast<float>(0x47435000u)); }

TARVO_FUNC(func_800875B0) {
    store_u32(rdram, gl::kFogEnabled, 1);
    set_ret(ctx, 1);
}
TARVO_FUNC(func_800875C0) { store_u32(rdram, gl::kFogEnabled, 0); }

// Fog factors and colour from a fog entry's levels and distances (or the requested fog).
TARVO_FUNC(func_800875CC) {
    float near_level = f12_f32(ctx), near = f14_f32(ctx);
    float far_level = std::bit_cast<float>(arg_u32(ctx, 2)), far = std::bit_cast<float>(arg_u32(ctx, 3));
    std::uint32_t colour = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x20);
    if (load_u8(rdram, gl::kFogOnRequest) != 0) {
        near = load_f32(rdram, gl::kFogRequestNear);
        far = load_f32(rdram, gl::kFogRequestFar);
        near_level = load_f32(rdram, gl::kFogRequestNearLevel);
        far_level = load_f32(rdram, gl::kFogRequestFarLevel);
        colour = gl::kFogRequestColor;
    }
    float b = near;
    if (!(b > 1.0f)) b = 1.0f;
    const float c = near_level - 30.0f;
    float d = far;
    if (!(d > b)) d = b + 1.0f;
    float e = far_level;
    if (!(e > c)) e = c + 1.0f;
    if (!(b < d) || !(c < e)) {
        // The game's report before its fatal stop; its texts have no effect.
        callv(rdram, ctx, func_800034F0, {0, 0, 0, 0});
        call_func(func_8008498C, rdram, ctx);
        return;
    }
    const float g = load_f32(rdram, gl::kProjNear), h = load_f32(rdram, gl::kProjFar);
    auto depth = [&](float x) { return ((g + g) * h - (h + g) * x) / ((g - h) * x); };
    float a = depth(d);
    const float bn = depth(b);
    if (a == bn) a = bn + 10.0f;
    const float v = (e - c) / (a - bn);
    float m = 0.75f * v;
    float o = 0.75f * (c - bn * v);
    if (m >= 32765.0f || o <= -32765.0f) {
        if (m >= 32765.0f) {
            o = (o + m) - 32765.0f;
            m = -32465.0f;
        }
        if (o <= -32765.0f) {
            m = 32765.0f;
            o = -32465.0f;
        }
    }
    const auto mult = static_cast<std::uint16_t>(trunc_w(m));
    const auto offset = static_cast<std::uint16_t>(trunc_w(o));
    store_u16(rdram, gl::kFogMultiplier, mult);
    store_u16(rdram, gl::kFogOffset, offset);
    copy16(rdram, gl::kFogColorWork, colour);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t at = gl::kFogColorWork + 4 * i;
        const float y = 255.0f * load_f32(rdram, at);
        store_f32(rdram, at, 8.0f * static_cast<float>(trunc_w(y * 0.125f)));
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t at = gl::kFogColorWork + 4 * i;
        if (load_f32(rdram, at) > 255.0f) store_f32(rdram, at, 255.0f);
        if (load_f32(rdram, at) < 0.0f) store_f32(rdram, at, 0.0f);
    }
    if (load_u8(rdram, gl::kFogColorCopyEnable) != 0) copy16(rdram, gl::kFogColorCopy, gl::kFogColorWork);
    for (std::uint32_t i = 0; i < 3; ++i)
        store_u8(rdram, gl::kFogColorCurrent + i,
                 static_cast<std::uint8_t>(trunc_l(load_f32(rdram, gl::kFogColorWork + 4 * i))));
    store_u8(rdram, gl::kFogColorCurrent + 3, 255);
    store_u32(rdram, gl::kFogKeyCurrent, static_cast<std::uint32_t>(mult) << 16 | offset);
}

// ---------------------------------------------------------------------------------------
// The light stack and the drawing start-up.

namespace {
constexpr std::uint32_t kLightStack = 0x800E0D78u, kLightStackCount = 0x800F1874u, kLightStackOverflow = 0x800C3CF8u;
constexpr std::int32_t kLightStackSlots = 20;
}  // namespace

// Pushes light entry a1 (a0 is not read); a full stack counts the refused push.
TARVO_FUNC(func_800874EC) {
    const std::int32_t n = load_s32(rdram, kLightStackCount);
    if (n == kLightStackSlots) {
        store_u32(rdram, kLightStackOverflow, load_u32(rdram, kLightStackOverflow) + 1);
        return;
    }
    store_u32(rdram, kLightStack + 4 * static_cast<std::uint32_t>(n), arg_u32(ctx, 1));
    store_u32(rdram, kLightStackCount, static_cast<std::uint32_t>(n + 1));
}

// Pops a1 entries (a0 is not read), the refused pushes first.
TARVO_FUNC(func_80087538) {
    const std::int32_t r = load_s32(rdram, kLightStackOverflow) - arg_s32(ctx, 1);
    if (r > 0) {
        store_u32(rdram, kLightStackOverflow, static_cast<std::uint32_t>(r));
    } else {
        store_u32(rdram, kLightStackOverflow, 0);
        store_u32(rdram, kLightStackCount, static_cast<std::uint32_t>(load_s32(rdram, kLightStackCount) + r));
    }
    if (load_s32(rdram, kLightStackCount) < 0) store_u32(rdram, kLightStackCount, 0);
}

TARVO_FUNC(func_8008759C) {
    store_u32(rdram, kLightStackCount, 0);
    store_u32(rdram, kLightStackOverflow, 0);
}

// The flag byte of every stacked entry.
TARVO_FUNC(func_80087BE8) {
    const auto value = static_cast<std::uint8_t>(arg_u32(ctx, 0));
    for (std::int32_t i = 0; i < load_s32(rdram, kLightStackCount); ++i)
        store_u8(rdram, load_u32(rdram, kLightStack + 4 * static_cast<std::uint32_t>(i)) + gl::kFlag, value);
}

TARVO_FUNC(func_80087C30) { set_ret(ctx, 2); }
TARVO_FUNC(func_80087ADC) { store_u32(rdram, 0x800EB600u, 0); }

// Start-up of the drawing state.
TARVO_FUNC(func_800863A0) {
    StackFrame frame(ctx, 0x18);
    call_func(func_80094BC0, rdram, ctx);
    call_func(func_80088810, rdram, ctx);
    callv(rdram, ctx, func_80087DF0, {0x800EBA50u});
    call_func(func_80092930, rdram, ctx);
    call_func(func_80087ADC, rdram, ctx);
    set_fpr_f64(ctx, 12, load_f64(rdram, 0x800C8410u));
    set_fpr_f64(ctx, 14, load_f64(rdram, 0x800C8418u));
    call_func(func_80016390, rdram, ctx);
    store_f32(rdram, 0x800DFD60u, static_cast<float>(fpr_f64(ctx, 0) * load_f64(rdram, 0x800C8420u)));
    store_u32(rdram, 0x800C0B80u, 1);
    store_u32(rdram, kLightStackCount, 0);
}

// Clears the item cache and sets up its six classes from the halfwords at a0, largest first.
TARVO_FUNC(func_80086420) {
    const std::uint32_t counts = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    call_func(func_80094A30, rdram, ctx);
    for (std::int32_t k = 5; k >= 0; --k) {
        const auto kk = static_cast<std::uint32_t>(k);
        callv(rdram, ctx, func_80094A98, {kk, load_u16(rdram, counts + 2 * kk)});
    }
}
