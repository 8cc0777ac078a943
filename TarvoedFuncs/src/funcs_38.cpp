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

// Drawing opacity: f12 converted to an unsigned integer; its low 16 bits become the opacity,
// or 255 when any of bits 8 to 15 is set. A negative value converts to a large one and so
// gives 255. (Another description of this routine clamps negatives to 0; this follows the
// opacity routine's own description, whose size fits the unsigned conversion.)
TARVO_FUNC(func_80087B2C) {
    const float v = f12_f32(ctx);
    const std::uint32_t u = v < 2147483648.0f ? static_cast<std::uint32_t>(trunc_w(v))
                                              : static_cast<std::uint32_t>(trunc_w(v - 2147483648.0f)) | 0x80000000u;
    std::uint16_t level = static_cast<std::uint16_t>(u);
    if ((level & 0xFF00u) != 0) level = 255;
    store_u16(rdram, 0x800DFE54u, level);
}

// v0 and f0 = the current drawing opacity.
TARVO_FUNC(func_80087BD0) {
    const std::uint16_t level = load_u16(rdram, 0x800DFE54u);
    set_ret(ctx, level);
    set_ret_f32(ctx, static_cast<float>(level));
}

// Empty tracking hooks around a component's field registration.
TARVO_FUNC(func_80087ACC) {}
TARVO_FUNC(func_80087AD4) {}

// ---------------------------------------------------------------------------------------
// Lens flare: the sun's screen projection, its z-buffer visibility and the flare sprites.

#include <bit>

namespace {
namespace flare {
constexpr std::uint32_t kSunPoint = 0x800C0CB4u, kSunX = 0x800C0CC8u, kSunY = 0x800C0CCCu, kSunYSaved = 0x800C0CC4u;
constexpr std::uint32_t kVisibility = 0x800C0CE0u, kVisibilityPrev = 0x800C0CE4u;
constexpr std::uint32_t kCentreX = 0x800C0CACu, kCentreY = 0x800C0CB0u, kProbeBounds = 0x800C0CD0u;
constexpr std::uint32_t kTexWordA = 0x800E622Cu, kTexWordB = 0x800DD070u, kTexScaleA = 0x800E2B28u, kTexScaleB = 0x800E31B8u;
constexpr std::uint32_t kListCursor = 0x800E31E4u, kTwinkleCounter = 0x800C3CE8u, kTwinkleDirection = 0x800C3CECu;
constexpr std::uint32_t kElements = 0x800C0B90u, kElementCount = 0x800C0CA8u, kElementSize = 28;
constexpr std::uint32_t kTextures[3] = {0x800C0CE8u, 0x800C1CE8u, 0x800C2CE8u};
constexpr std::uint32_t kZBuffer = 0x80021FC8u, kZCleared = 0xFFFC;
constexpr std::uint32_t kScreenW = 0x8001A1B0u, kScreenH = 0x8001A1B4u;
constexpr std::uint32_t kCentreDivisor = 0x800C8430u, kTwinkleA = 0x800C8438u, kTwinkleB = 0x800C8440u, kTwinkleBase = 0x800C8448u;
constexpr std::uint32_t kCameraTransform = 12;
constexpr std::uint32_t kNotProjected = 0xFFFFFFFFu;
constexpr std::int32_t kProbes[17][2] = {{0, 0},  {3, 4},   {4, -3}, {-4, 3}, {-3, -4}, {8, -1}, {-8, 1},  {1, 8},  {-1, -8},
                                         {7, 7},  {7, -7},  {-7, 7}, {-7, -7}, {12, 1}, {-12, -1}, {-1, 12}, {1, -12}};

void put(std::uint8_t* rdram, std::uint32_t w0, std::uint32_t w1) {
    const std::uint32_t c = load_u32(rdram, kListCursor);
    store_u32(rdram, c, w0);
    store_u32(rdram, c + 4, w1);
    store_u32(rdram, kListCursor, c + 8);
}
// A float converted to an unsigned word: from 2^31 up as value - 2^31 with bit 31 set.
std::uint32_t to_unsigned(float v) {
    if (v < 2147483648.0f) return static_cast<std::uint32_t>(trunc_w(v));
    return static_cast<std::uint32_t>(trunc_w(v - 2147483648.0f)) | 0x80000000u;
}
}  // namespace flare
}  // namespace

// 1 when (a1, a2) lies within the probe bounds and the depth there in the buffer a0 is the
// cleared value.
TARVO_FUNC(func_80086470) {
    using namespace flare;
    const std::uint32_t buffer = arg_u32(ctx, 0);
    const std::int32_t x = arg_s32(ctx, 1), y = arg_s32(ctx, 2);
    if (x < load_s32(rdram, kProbeBounds) || x > load_s32(rdram, kProbeBounds + 4) || y < load_s32(rdram, kProbeBounds + 8) ||
        y > load_s32(rdram, kProbeBounds + 12))
        return set_ret(ctx, 0);
    const std::uint32_t at = buffer + 2 * static_cast<std::uint32_t>(y * load_s32(rdram, kScreenW) + x);
    set_ret(ctx, load_u16(rdram, at) == kZCleared ? 1u : 0u);
}

// The visibility of the projected sun from 17 z-buffer samples around it, smoothed.
TARVO_FUNC(func_800864F4) {
    using namespace flare;
    StackFrame frame(ctx, 0x30);
    const std::uint32_t sx = load_u32(rdram, kSunX), sy = load_u32(rdram, kSunY);
    if (sx == kNotProjected || sy == kNotProjected) return;
    std::int32_t hits = 0;
    for (const auto& d : kProbes)
        hits += static_cast<std::int32_t>(callv(rdram, ctx, func_80086470,
                                                {load_u32(rdram, kZBuffer), sx + static_cast<std::uint32_t>(d[0]), sy + static_cast<std::uint32_t>(d[1])}));
    const float prev = load_f32(rdram, kVisibility);
    store_f32(rdram, kVisibilityPrev, prev);
    if (hits < 4) return store_f32(rdram, kVisibility, 0.0f);
    store_f32(rdram, kVisibility, (static_cast<float>(hits) / 17.0f + prev) * 0.5f);
}

// Screen centre and probe bounds from the screen size.
TARVO_FUNC(func_80086748) {
    using namespace flare;
    const std::int32_t w = load_s32(rdram, kScreenW), h = load_s32(rdram, kScreenH);
    const double d = load_f64(rdram, kCentreDivisor);
    store_f32(rdram, kCentreX, static_cast<float>(static_cast<double>(w) / d));
    store_f32(rdram, kCentreY, static_cast<float>(static_cast<double>(h) / d));
    store_u32(rdram, kProbeBounds, 0);
    store_u32(rdram, kProbeBounds + 4, static_cast<std::uint32_t>(w));
    store_u32(rdram, kProbeBounds + 8, 0);
    store_u32(rdram, kProbeBounds + 12, static_cast<std::uint32_t>(h));
}

// Texture constants of the flare sprites, then the screen data.
TARVO_FUNC(func_800867C4) {
    using namespace flare;
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, kTexWordA, 64);
    store_u32(rdram, kTexWordB, 64);
    store_f32(rdram, kTexScaleA, 65536.0f);
    store_f32(rdram, kTexScaleB, 65536.0f);
    call_func(func_80086748, rdram, ctx);
}

// Projection step: the sun point onto the screen of the current camera.
TARVO_FUNC(func_80086808) {
    using namespace flare;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t slot = frame.addr(0x18);
    callv(rdram, ctx, func_800946CC, {0, 0, slot});
    call_func(func_800867C4, rdram, ctx);
    const std::uint32_t r = callv(rdram, ctx, func_80087058, {load_u32(rdram, slot), kSunPoint, kSunX, kSunY});
    if ((r & 0xFFu) == 0) store_f32(rdram, kVisibility, 0.0f);
}

// One flare sprite of half size a2 centred on (a0, a1), coloured by the stack words (alpha, red,
// green, blue).
TARVO_FUNC(func_80086868) {
    using namespace flare;
    const std::int32_t x = arg_s32(ctx, 0), y = arg_s32(ctx, 1), r = arg_s32(ctx, 2);
    const std::uint32_t a = arg_u32(rdram, ctx, 4), red = arg_u32(rdram, ctx, 5), green = arg_u32(rdram, ctx, 6),
                        blue = arg_u32(rdram, ctx, 7);
    if (r < 4) return;
    put(rdram, 0xFA000000u, (red << 24) | ((green & 0xFFu) << 16) | ((blue & 0xFFu) << 8) | (a < 255 ? a : 255u));
    std::int32_t left = x - r, top = y - r;
    const std::int32_t right = x + r, bottom = y + r;
    if (right <= 0 || bottom <= 0) return;
    std::int32_t s = 0, t = 0;
    if (left < 0) {
        s = (-left) * 64 / r;
        left = 0;
    }
    if (top < 0) {
        t = (-top) * 64 / r;
        top = 0;
    }
    const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    put(rdram, 0xE4000000u | (((u(right + 1) * 4) & 0xFFFu) << 12) | ((u(bottom + 1) * 4) & 0xFFFu),
        (((u(left) * 4) & 0xFFFu) << 12) | ((u(top) * 4) & 0xFFFu));
    put(rdram, 0xB4000000u, (u(s) << 21) | ((u(t) << 5) & 0xFFFFu));
    const std::uint32_t step = u(trunc_w(65536.0f / static_cast<float>(r)));
    put(rdram, 0xB3000000u, (step << 16) | (step & 0xFFFFu));
}

// Render state of the flare sprites.
TARVO_FUNC(func_80086A90) {
    using namespace flare;
    put(rdram, 0xE7000000u, 0);
    put(rdram, 0xB6000000u, 0xFFFFFFFFu);
    put(rdram, 0xBA001301u, 0);
    put(rdram, 0xBA001402u, 0x00100000u);
    put(rdram, 0xFCFF97FFu, 0xFFFDFE38u);
    put(rdram, 0xB900031Du, 0x0C1841C8u);
}

// Draws the flare: its elements along the line from the sun through the screen centre, sized by
// the visibility and the twinkle phase.
TARVO_FUNC(func_80086B54) {
    using namespace flare;
    StackFrame frame(ctx, 0x60);
    const float vis = load_f32(rdram, kVisibility);
    const std::uint32_t sx = load_u32(rdram, kSunX), sy = load_u32(rdram, kSunY);
    if (vis == 0.0f || sx == kNotProjected || sy == kNotProjected) return;
    store_u32(rdram, kSunYSaved, sy);
    call_func(func_80086A90, rdram, ctx);
    const std::int32_t counter = load_s32(rdram, kTwinkleCounter);
    std::int32_t p = static_cast<std::int32_t>(div(static_cast<std::uint32_t>(counter), 15u).hi);
    if (p == 0) store_u32(rdram, kTwinkleDirection, static_cast<std::uint32_t>(-load_s32(rdram, kTwinkleDirection)));
    if (load_s32(rdram, kTwinkleDirection) == -1) p = 15 - p;
    store_u32(rdram, kTwinkleCounter, static_cast<std::uint32_t>(counter + 1));
    put(rdram, 0xBB000001u, 0xFFFFFFFFu);
    const std::int32_t count = load_s32(rdram, kElementCount);
    // A first element of a kind without a texture of its own draws with texture 0.
    std::uint32_t texture = kTextures[0];
    const float cx = load_f32(rdram, kCentreX), cy = load_f32(rdram, kCentreY);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t e = kElements + kElementSize * static_cast<std::uint32_t>(i);
        const std::uint32_t kind = load_u32(rdram, e);
        if (i == 0 || kind != load_u32(rdram, e - kElementSize)) {
            if (kind == 0) texture = kTextures[0];
            else if (kind == 1) texture = kTextures[1];
            else if (kind == 3) texture = kTextures[2];
            put(rdram, 0xFD900000u, texture);
            put(rdram, 0xF5900000u, 0x07058160u);
            put(rdram, 0xE6000000u, 0);
            put(rdram, 0xF3000000u, 0x077FF100u);
            put(rdram, 0xE7000000u, 0);
            put(rdram, 0xF5881000u, 0x00058160u);
            put(rdram, 0xF2000000u, 0x000FC0FCu);
        }
        const double t = load_f64(rdram, kTwinkleBase) - (load_f64(rdram, kTwinkleA) * static_cast<double>(p)) * load_f64(rdram, kTwinkleB);
        const float factor = load_f32(rdram, e + 0x08);
        const std::int32_t x = trunc_w(cx + (cx - static_cast<float>(static_cast<std::int32_t>(sx))) * factor);
        const std::int32_t y = trunc_w(cy + (cy - static_cast<float>(static_cast<std::int32_t>(sy))) * factor);
        const std::int32_t half = trunc_w((static_cast<double>(load_f32(rdram, e + 0x04)) * static_cast<double>(vis)) * t);
        frame.set_arg(rdram, 4, to_unsigned(load_f32(rdram, e + 0x0C)));
        frame.set_arg(rdram, 5, to_unsigned(load_f32(rdram, e + 0x10)));
        frame.set_arg(rdram, 6, to_unsigned(load_f32(rdram, e + 0x14)));
        frame.set_arg(rdram, 7, to_unsigned(load_f32(rdram, e + 0x18)));
        callv(rdram, ctx, func_80086868, {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(half)});
    }
    put(rdram, 0xBB000000u, 0xFFFFFFFFu);
    call_func(func_80091BE0, rdram, ctx);
    put(rdram, 0xE7000000u, 0);
    store_u32(rdram, kSunY, load_u32(rdram, kSunYSaved));
}

// Projects the point a1 through the camera a0 into pixels at a2 and a3 (-1 behind the camera);
// v0 = 1 when it lands on the screen.
TARVO_FUNC(func_80087058) {
    using namespace flare;
    const std::uint32_t camera = arg_u32(ctx, 0), point = arg_u32(ctx, 1), xo = arg_u32(ctx, 2), yo = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t v = frame.addr(0x20);
    store_u32(rdram, xo, kNotProjected);
    store_u32(rdram, yo, kNotProjected);
    call_func(func_80086748, rdram, ctx);
    callv(rdram, ctx, func_8007A988, {v, camera + kCameraTransform, point});
    const float x = load_f32(rdram, v), y = load_f32(rdram, v + 4), z = load_f32(rdram, v + 8);
    if (z < 0.0f) return set_ret(ctx, 0);
    const std::int32_t w = load_s32(rdram, kScreenW), h = load_s32(rdram, kScreenH);
    float sx = (static_cast<float>(w) * -262.5f / 400.0f) * (x / z) + static_cast<float>(w / 2);
    float sy = (static_cast<float>(h) * -262.5f / 300.0f) * (y / z) + static_cast<float>(h / 2);
    std::uint32_t on = 1;
    if (sx < 0.0f) on = 0, sx = 0.0f;
    if (sx >= static_cast<float>(w)) on = 0;
    if (sy < 0.0f) on = 0, sy = 0.0f;
    if (sy >= static_cast<float>(h)) on = 0;
    store_u32(rdram, xo, static_cast<std::uint32_t>(trunc_w(sx)));
    store_u32(rdram, yo, static_cast<std::uint32_t>(trunc_w(sy)));
    set_ret(ctx, on);
}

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
