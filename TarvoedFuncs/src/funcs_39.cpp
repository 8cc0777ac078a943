// Translated game functions, file 39 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_frame.hpp"

using namespace tarvo::kit;
using namespace tarvoed::frame;

// Adds the frame's seconds (f12) to the running total; f0 = the new total.
TARVO_FUNC(func_80087EE8) {
    const float dt = f12_f32(ctx);
    store_f32(rdram, kFrameTimeLast, dt);
    const float total = load_f32(rdram, kFrameTimeTotal) + dt;
    store_f32(rdram, kFrameTimeTotal, total);
    store_u32(rdram, kFrameCount, load_u32(rdram, kFrameCount) + 1);
    set_ret_f32(ctx, total);
}

// Clears the framebuffer area to black: two framebuffers of the largest size the console's
// memory allows (120000 words above 4 MiB, else 67200), then the OS entry that follows it.
TARVO_FUNC(func_8008EBF0) {
    const std::uint32_t base = load_u32(rdram, 0x8001F704u);
    const std::uint32_t words = load_u32(rdram, 0x80000318u) > 0x400000u ? 120000u : 67200u;
    for (std::uint32_t i = 0; i < words; ++i) store_u32(rdram, base + 4 * i, 0x00010001u);
    StackFrame frame(ctx, 0x18);
    call_func(os_noop_entry, rdram, ctx);
}

// ---------------------------------------------------------------------------------------
// Full-view effects drawn over a finished view: rectangle records, fades and the black hold,
// letterbox bars, the pulsing icon and the projection's depth range.

#include <bit>

namespace {
namespace fx {
// Rectangle record of the rectangle writers: left, top, right, bottom (quarter pixels), depth,
// s, t, s step, t step.
constexpr std::uint32_t kRectSize = 36;
constexpr std::uint32_t kFogOffRequest = 0x800C0640u, kBackdropAlpha = 0x800C3D6Au, kSkyMaterial = 0x800C3D74u,
                        kSkyScroll = 0x800C3D7Cu, kGlobalAlpha = 0x800DFE54u, kInSubList = 0x800C3D50u;
constexpr std::uint32_t kFadeInActive = 0x800C3D5Au, kFadeInLevel = 0x800C3D84u, kFadeInStep = 0x800C3D88u;
constexpr std::uint32_t kFadeBActive = 0x800C3D5Bu, kFadeBLevel = 0x800C3D94u, kFadeBStep = 0x800C3D8Fu;
constexpr std::uint32_t kFadeCActive = 0x800C3D5Cu, kFadeCLevel = 0x800C3D98u, kFadeCStep = 0x800C3D90u;
constexpr std::uint32_t kBlackHold = 0x800C3DECu, kOverlayRequest = 0x800C3D68u;
constexpr std::uint32_t kFadeBDividend = 0x800C8760u, kFadeBTwo31 = 0x800C8768u, kFadeCDividend = 0x800C8770u,
                        kFadeCTwo31 = 0x800C8778u;
constexpr std::uint32_t kLetterTop = 0x800E8A64u, kLetterBottom = 0x800F1870u, kLetterOn = 0x800C3D5Du,
                        kLetterLinger = 0x800C3DF0u, kView0YShift = 0x800E0CECu;
constexpr std::uint32_t kIconAlpha = 0x800C3E0Cu, kIconStep = 0x800C3E0Eu, kIconHold = 0x800C3E10u, kIconMaterial = 0x800BF7F0u;
constexpr std::uint32_t kProjNear = 0x800C3CF0u, kProjFar = 0x800C3CF4u, kProjectionDirty = 0x800C3E18u;
constexpr std::uint32_t kViewHeight = 0x08, kViewWidth = 0x0C, kViewBottomEdge = 0x14, kViewRightEdge = 0x1C;

void rect(std::uint8_t* rdram, std::uint32_t at, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, float depth,
          std::int32_t s, std::int32_t tt, std::int32_t ss, std::int32_t ts) {
    const std::int32_t w[] = {l, t, r, b};
    for (std::uint32_t i = 0; i < 4; ++i) store_u32(rdram, at + 4 * i, static_cast<std::uint32_t>(w[i]));
    store_f32(rdram, at + 16, depth);
    const std::int32_t u[] = {s, tt, ss, ts};
    for (std::uint32_t i = 0; i < 4; ++i) store_u32(rdram, at + 20 + 4 * i, static_cast<std::uint32_t>(u[i]));
}
// The view's full area in quarter pixels.
void view_rect(std::uint8_t* rdram, std::uint32_t at, std::uint32_t view, std::int32_t step) {
    rect(rdram, at, load_s32(rdram, view + kViewOrgCol) * 4, load_s32(rdram, view + kViewOrgRow) * 4,
         load_s32(rdram, view + kViewRightEdge) * 4, load_s32(rdram, view + kViewBottomEdge) * 4, 0.0f, 0, 0, step, step);
}
void put(std::uint8_t* rdram, std::uint32_t cursor_word, std::uint32_t w0, std::uint32_t w1) {
    const std::uint32_t c = load_u32(rdram, cursor_word);
    store_u32(rdram, c, w0);
    store_u32(rdram, c + 4, w1);
    store_u32(rdram, cursor_word, c + 8);
}
// The rectangle writer into the list whose cursor word is given; the cursor takes its result.
void write_rect(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t cursor_word, std::uint32_t record,
                std::uint32_t material, std::uint32_t view, std::uint32_t mode, std::uint32_t flags) {
    frame.set_arg(rdram, 4, mode);
    frame.set_arg(rdram, 5, flags);
    store_u32(rdram, cursor_word, callv(rdram, ctx, func_80091C5C, {load_u32(rdram, cursor_word), record, material, view}));
}
// The step of a timed fade: 255 for a length of 0, else the low byte of unsigned trunc(K / length).
std::uint8_t fade_step(const std::uint8_t* rdram, std::uint8_t length, std::uint32_t k_at, std::uint32_t two31_at) {
    if (length == 0) return 255;
    const double q = load_f64(rdram, k_at) / static_cast<double>(length);
    const double two31 = load_f64(rdram, two31_at);
    const std::uint32_t v = q < two31 ? static_cast<std::uint32_t>(trunc_w(q))
                                      : static_cast<std::uint32_t>(trunc_w(q - two31)) | 0x80000000u;
    return static_cast<std::uint8_t>(v);
}
}  // namespace fx
}  // namespace

// Starts fade A.
TARVO_FUNC(func_8008EA90) {
    store_u8(rdram, fx::kFadeInActive, 1);
    store_u32(rdram, fx::kFadeInLevel, 448);
    store_u32(rdram, fx::kFadeInStep, static_cast<std::uint32_t>(-64));
}

// Starts fade B over the length its step byte holds.
TARVO_FUNC(func_8008EAB8) {
    using namespace fx;
    store_u8(rdram, kFadeBActive, 1);
    store_u32(rdram, kFadeBLevel, 255);
    store_u8(rdram, kFadeBStep, fade_step(rdram, load_u8(rdram, kFadeBStep), kFadeBDividend, kFadeBTwo31));
}

// Starts fade C over the length its step byte holds.
TARVO_FUNC(func_8008EB50) {
    using namespace fx;
    store_u8(rdram, kFadeCActive, 1);
    store_u32(rdram, kFadeCLevel, 0);
    store_u8(rdram, kFadeCStep, fade_step(rdram, load_u8(rdram, kFadeCStep), kFadeCDividend, kFadeCTwo31));
}

// Full black for a0 (low byte) frames.
TARVO_FUNC(func_8008EBE4) { store_u8(rdram, fx::kBlackHold, static_cast<std::uint8_t>(arg_u32(ctx, 0))); }

// Draws the running fade over the view a0 and advances it.
TARVO_FUNC(func_8008EEAC) {
    using namespace fx;
    const std::uint32_t view = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t record = frame.addr(0x20);
    if (load_u8(rdram, kOverlayRequest) != 0) {
        callv(rdram, ctx, func_80090420, {view});
        store_u8(rdram, kOverlayRequest, 0);
    }
    const bool c_on = load_u8(rdram, kFadeCActive) != 0, b_on = load_u8(rdram, kFadeBActive) != 0;
    const std::uint8_t hold = load_u8(rdram, kBlackHold);
    if (load_u8(rdram, kFadeInActive) == 0 && !b_on && !c_on && hold == 0) return;
    view_rect(rdram, record, view, 1024);
    put(rdram, kSubCursor, 0xBA000402u, 0x00000030u);
    put(rdram, kSubCursor, 0xBA000602u, 0x000000C0u);
    const std::int32_t in_level = load_s32(rdram, kFadeInLevel), b_level = load_s32(rdram, kFadeBLevel);
    const std::int32_t c_level = load_s32(rdram, kFadeCLevel);
    std::int32_t alpha;
    if (c_on) alpha = c_level < 255 ? c_level : 255;
    else if (hold != 0) alpha = 255;
    else if (b_on) alpha = b_level > 0 ? b_level : 0;
    else alpha = in_level < 255 ? in_level : 255;
    write_rect(rdram, ctx, frame, kSubCursor, record, static_cast<std::uint32_t>(alpha), view, 12, 0);
    put(rdram, kSubCursor, 0xBA000402u, 0);
    put(rdram, kSubCursor, 0xBA000602u, 0x00000040u);
    if (c_on) {
        const std::int32_t v = c_level + load_u8(rdram, kFadeCStep);
        store_u32(rdram, kFadeCLevel, static_cast<std::uint32_t>(v));
        if (v >= 256) store_u8(rdram, kFadeCActive, 0);
    } else if (hold != 0) {
        store_u8(rdram, kBlackHold, static_cast<std::uint8_t>(hold - 1));
    } else {
        const std::int32_t b = b_level - load_u8(rdram, kFadeBStep);
        store_u32(rdram, kFadeBLevel, static_cast<std::uint32_t>(b));
        if (b < 0) store_u8(rdram, kFadeBActive, 0);
        const std::int32_t step = load_s32(rdram, kFadeInStep), a = in_level + step;
        store_u32(rdram, kFadeInLevel, static_cast<std::uint32_t>(a));
        if ((a >= 256 && step > 0) || (a < 0 && step < 0)) store_u8(rdram, kFadeInActive, 0);
    }
}

// The two black letterbox bars over the view a0, when they are on.
TARVO_FUNC(func_8008EC5C) {
    using namespace fx;
    const std::uint32_t view = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (load_u8(rdram, kLetterOn) == 0) return;
    put(rdram, kSubCursor, 0xE7000000u, 0);
    put(rdram, kSubCursor, 0x06000000u, 0x01000000u);
    put(rdram, kSubCursor, 0x06000000u, 0x01000078u);
    put(rdram, kSubCursor, 0xF7000000u, 0x00010001u);
    const std::int32_t sh = load_s32(rdram, kScreenHeight);
    const std::int32_t top = load_s32(rdram, kLetterTop) * sh / 100;
    const std::int32_t bottom = (100 - load_s32(rdram, kLetterBottom)) * sh / 100;
    const bool fog_off = load_u8(rdram, kFogOffRequest) != 0;
    if (fog_off) {
        const std::uint32_t v = callv(rdram, ctx, func_8009A3E8, {0, 4096});
        if ((v & 0xFFFFu) == 32766) store_u32(rdram, kLetterLinger, 10);
    } else {
        store_u32(rdram, kLetterLinger, 0);
    }
    const std::uint32_t linger = load_u32(rdram, kLetterLinger);
    if (fog_off && linger == 0) return;
    const std::int32_t y0 = load_s32(rdram, kView0YShift) / 4;
    const std::uint32_t w = load_u32(rdram, view + kViewRightEdge);
    put(rdram, kSubCursor, 0xF6000000u | ((w & 0x3FFu) << 14) | ((static_cast<std::uint32_t>(y0 + top) & 0x3FFu) << 2), 0);
    put(rdram, kSubCursor, 0xF6000000u | ((w << 14) & 0xFFC000u) | (static_cast<std::uint32_t>(sh * 4 - 4) & 0xFFFu),
        (static_cast<std::uint32_t>(y0 + sh - bottom) << 2) & 0xFFCu);
    put(rdram, kSubCursor, 0xE7000000u, 0);
    if (linger != 0) store_u32(rdram, kLetterLinger, linger - 1);
}

// The small icon at the bottom of the screen, its opacity pulsing between 10 and 240.
TARVO_FUNC(func_8008FDF0) {
    using namespace fx;
    const std::uint32_t view = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t record = frame.addr(0x20);
    const std::uint8_t saved_sub = load_u8(rdram, kInSubList);
    const std::uint16_t saved_alpha = load_u16(rdram, kGlobalAlpha);
    store_u8(rdram, kInSubList, 1);
    store_u16(rdram, kGlobalAlpha, load_u16(rdram, kIconAlpha));
    const std::int32_t sw = load_s32(rdram, kScreenWidth), sh = load_s32(rdram, kScreenHeight);
    const std::int32_t left = (sw / 2 - 64) * 4;
    rect(rdram, record, left, sh * 4 - 128, left + 508, sh * 4 - 68, 0.0f, 0, 240, 1024, -512);
    write_rect(rdram, ctx, frame, kSubCursor, record, load_u32(rdram, kIconMaterial), view, 4, 0);
    store_u8(rdram, kInSubList, saved_sub);
    store_u16(rdram, kGlobalAlpha, saved_alpha);
    const std::uint16_t a = load_u16(rdram, kIconAlpha), d = load_u16(rdram, kIconStep);
    if (a >= 10 && a <= 240) {
        store_u16(rdram, kIconAlpha, static_cast<std::uint16_t>(a + d));
        return;
    }
    const std::uint16_t hold = static_cast<std::uint16_t>(load_u16(rdram, kIconHold) + 1);
    store_u16(rdram, kIconHold, hold);
    if (static_cast<std::int16_t>(hold) > 19 || static_cast<std::int16_t>(a) < 10) {
        store_u16(rdram, kIconHold, 0);
        store_u16(rdram, kIconStep, static_cast<std::uint16_t>(-d));
        store_u16(rdram, kIconAlpha, static_cast<std::uint16_t>(a - d));
    }
}

// One of the two depth ranges of the projection (a0 non-zero: the far one); v0 = 1.
TARVO_FUNC(func_8008FF6C) {
    using namespace fx;
    const bool wide = arg_u32(ctx, 0) != 0;
    store_f32(rdram, kProjNear, wide ? 2.0f : 1.0f);
    store_f32(rdram, kProjFar, wide ? 1024.0f : 256.0f);
    store_u32(rdram, kProjectionDirty, 1);
    set_ret(ctx, 1);
}

// ---------------------------------------------------------------------------------------
// Two small record set-ups.

// A new 24-byte record, its address stored at a0 and its fields written 0; v0 = the record.
TARVO_FUNC(func_8008C0E0) {
    const std::uint32_t where = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t r = callv(rdram, ctx, func_80080184, {24});
    store_u32(rdram, where, r);
    for (std::uint32_t off : {0x00u, 0x04u, 0x08u, 0x0Cu}) store_u32(rdram, r + off, 0);
    store_u8(rdram, r + 0x10, 0);
    store_u8(rdram, r + 0x11, 0);
    store_u16(rdram, r + 0x12, 0);
    store_u16(rdram, r + 0x14, 0);
    set_ret(ctx, r);
}

// Record a0: a (a3) and b (stack) twice and the word a2, which is cleared when both are zero.
TARVO_FUNC(func_8008C148) {
    const std::uint32_t r = arg_u32(ctx, 0), w = arg_u32(ctx, 2), a = arg_u32(ctx, 3), b = arg_u32(rdram, ctx, 4);
    store_u32(rdram, r + 0x08, a);
    store_u32(rdram, r + 0x18, w);
    store_u32(rdram, r + 0x10, a);
    store_u32(rdram, r + 0x14, b);
    store_u32(rdram, r + 0x0C, b);
    if (std::bit_cast<float>(a) == 0.0f && std::bit_cast<float>(b) == 0.0f) store_u32(rdram, r + 0x18, 0);
}

// ---------------------------------------------------------------------------------------
// Full-screen palette image: a 320 x 240 image of 8-bit indices drawn in 40 strips of 6 lines.

namespace {
namespace palimg {
constexpr std::uint32_t kLines = 240, kStrip = 6, kLineBytes = 320;
}  // namespace palimg
}  // namespace

// Writes the commands that draw the image a0 with the 256-entry palette a1 into the main list.
TARVO_FUNC(func_8008F164) {
    using namespace palimg;
    const std::uint32_t image = arg_u32(ctx, 0), palette = arg_u32(ctx, 1);
    const auto put = [&](std::uint32_t w0, std::uint32_t w1) { fx::put(rdram, kMainCursor, w0, w1); };
    const std::uint32_t setup[20][2] = {
        {0xE7000000u, 0}, {0xB6000000u, 0x001F3205u}, {0xE7000000u, 0}, {0xBA001402u, 0}, {0xBA001001u, 0},
        {0xBA000C02u, 0}, {0xBA001301u, 0}, {0xE7000000u, 0}, {0xB900031Du, 0x0F0A4000u}, {0xFCFFFFFFu, 0xFFFCF279u},
        {0xBA000E02u, 0x00008000u}, {0xFD100000u, palette}, {0xE8000000u, 0}, {0xF5000100u, 0x07000000u},
        {0xE6000000u, 0}, {0xF0000000u, 0x073FC000u}, {0xE7000000u, 0}, {0xF2000000u, 0x00140006u},
        {0xE7000000u, 0}, {0xE8000000u, 0}};
    for (const auto& c : setup) put(c[0], c[1]);
    for (std::uint32_t l = 0; l < kLines; l += kStrip) {
        const std::uint32_t a = image + kLineBytes * l - 0x80000000u;
        put(0xE7000000u, 0);
        put(0xFD500000u, a);
        put(0xF5500000u, 0x07000000u);
        put(0xE6000000u, 0);
        put(0xF3000000u, 0x073BF034u);
        put(0xE7000000u, 0);
        put(0xF5485000u, 0);
        put(0xF2000000u, 0x004FC014u);
        put(0xE7000000u, 0);
        put(0xE8000000u, 0);
        put(0xE4500000u | (((l + kStrip) * 4) & 0xFFCu), (l * 4) & 0xFFCu);
        put(0xB4000000u, 0);
        put(0xB3000000u, 0x04000400u);
    }
    put(0xE7000000u, 0);
    put(0xBA001301u, 0x00080000u);
    put(0xBA000C02u, 0x00002000u);
    put(0xE7000000u, 0);
}

// ---------------------------------------------------------------------------------------
// Effect sprites and view rectangles of the sub list: the quad pool, the environment colour
// with the global alpha, the matrix placed at a point of the camera's frame, the point sprite
// and the plain rectangle in percent of the view.

#include "game_transform.hpp"

namespace {
namespace sprite {
constexpr std::uint32_t kQuadPool = 0x800F02FCu, kQuadCount = 0x800C3DE4u, kQuadPoolBytes = 3200;
constexpr std::uint32_t kSpriteMaterial = 0x800C5554u, kSpriteMaterialSet = 0x800C5558u, kLastWasPoint = 0x800C3D55u,
                        kSpriteRectFlag = 0x800C3D53u, kPointPair = 0x800C3D54u;
constexpr std::uint32_t kFrameTimingMode = 0x800C3D40u, kHoldLastFrame = 0x800C3D41u, kAnimStartMark = 0x800F261Cu,
                        kAnimCycleDone = 0x800F1855u;
constexpr std::uint32_t kRenderStateCache = 0x800EB9C0u, kCacheRecord = 72, kCacheEnvColour = 0x38;
constexpr std::uint32_t kGlobalAlphaLow = 0x800DFE55u, kFlatShadeMode = 0x800C3D44u, kFogEnabled = 0x800E1184u;
constexpr std::uint32_t kCamNodeTransform = 0x0C, kMatTexture = 0x1C;
namespace x = tarvoed::xform;

std::uint32_t camera_node(const std::uint8_t* rdram, std::uint32_t view) { return load_u32(rdram, load_u32(rdram, view + kViewCamera)); }
}  // namespace sprite
}  // namespace

// Allocates the pool of effect quads (50 quads of four vertices) and empties it.
TARVO_FUNC(func_8008F7EC) {
    using namespace sprite;
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, kQuadCount, 0);
    store_u32(rdram, kQuadPool, callv(rdram, ctx, func_80080218, {kQuadPoolBytes}));
}

// Writes the environment colour of list slot a1 with the current global alpha at a0 (after a
// pipe sync), and white as primitive colour in flat-shade mode; v0 = the new cursor.
TARVO_FUNC(func_8008C050) {
    using namespace sprite;
    std::uint32_t c = arg_u32(ctx, 0);
    const std::uint32_t slot = arg_u32(ctx, 1);
    const std::uint32_t cache = kRenderStateCache + kCacheRecord * slot + kCacheEnvColour;
    const std::uint32_t colour = (load_u32(rdram, cache) & 0xFFFFFF00u) | load_u8(rdram, kGlobalAlphaLow);
    store_u32(rdram, cache, colour);
    const auto put = [&](std::uint32_t w0, std::uint32_t w1) {
        store_u32(rdram, c, w0);
        store_u32(rdram, c + 4, w1);
        c += 8;
    };
    put(0xE7000000u, 0);
    put(0xFB000000u, colour);
    if (load_u32(rdram, kFlatShadeMode) != 0) put(0xFA000000u, 0xFFFFFFFFu);
    set_ret(ctx, c);
}

// The point a0 carried by the camera of the view a2 into a1, and a model-view matrix at that
// point loaded into the sub list.
TARVO_FUNC(func_8008F818) {
    using namespace sprite;
    const std::uint32_t p_at = arg_u32(ctx, 0), out = arg_u32(ctx, 1), view = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x68);
    const std::uint32_t m = frame.addr(0x20);
    const std::uint32_t node = camera_node(rdram, view);
    const x::Mat3 r = x::load_mat(rdram, node + kCamNodeTransform + x::kRotAux);
    const x::Vec3 t = x::load_vec(rdram, node + kCamNodeTransform + x::kPos), p = x::load_vec(rdram, p_at);
    const x::Vec3 q{((r.m[0] * p.x + r.m[3] * p.y) + r.m[6] * p.z) + t.x, ((r.m[1] * p.x + r.m[4] * p.y) + r.m[7] * p.z) + t.y,
                    ((r.m[2] * p.x + r.m[5] * p.y) + r.m[8] * p.z) + t.z};
    x::store_vec(rdram, out, q);
    for (std::uint32_t j = 0; j < 3; ++j) {
        store_f32(rdram, m + 16 * j, -r.m[3 * j]);
        store_f32(rdram, m + 16 * j + 4, r.m[3 * j + 1]);
        store_f32(rdram, m + 16 * j + 8, -r.m[3 * j + 2]);
        store_f32(rdram, m + 16 * j + 12, 0.0f);
    }
    store_f32(rdram, m + 48, -q.x);
    store_f32(rdram, m + 52, q.y);
    store_f32(rdram, m + 56, -q.z);
    store_f32(rdram, m + 60, 1.0f);
    const std::uint32_t slot = load_u32(rdram, kMtxCursor);
    callv(rdram, ctx, func_80087F40, {m, slot, std::bit_cast<std::uint32_t>(1.0f)});
    fx::put(rdram, kSubCursor, 0xE7000000u, 0);
    fx::put(rdram, kSubCursor, 0x01020040u, slot);
    store_u32(rdram, kMtxCursor, slot + 64);
}

// A screen-facing sprite of material a1, a2 x a3 (bits) at the world position a0, for the view at
// sp+0x10, its animation counted from the mark at sp+0x14; v0 = whether the animation has run.
TARVO_FUNC(func_8008F5E0) {
    using namespace sprite;
    const std::uint32_t pos = arg_u32(ctx, 0), mat = arg_u32(ctx, 1), w = arg_u32(ctx, 2), h = arg_u32(ctx, 3);
    const std::uint32_t view = arg_u32(rdram, ctx, 4), mark = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0xA0);
    const std::uint32_t p_at = frame.addr(0x28), m = frame.addr(0x38), rec = frame.addr(0x78);
    if (callv(rdram, ctx, func_80083F5C, {load_u32(rdram, kMainCursor), load_u32(rdram, kSubCursor), load_u32(rdram, kMtxCursor),
                                          load_u32(rdram, kVtxCursor)}) == 0)
        return set_ret(ctx, 0);
    callv(rdram, ctx, func_8007A988, {p_at, camera_node(rdram, view) + kCamNodeTransform, pos});
    for (std::uint32_t i = 0; i < 16; ++i) store_f32(rdram, m + 4 * i, (i % 5) == 0 ? 1.0f : 0.0f);
    store_f32(rdram, m + 48, -load_f32(rdram, p_at));
    store_f32(rdram, m + 52, load_f32(rdram, p_at + 4));
    store_f32(rdram, m + 56, -load_f32(rdram, p_at + 8));
    store_u32(rdram, rec, mat);
    store_u32(rdram, rec + 4, w);
    store_u32(rdram, rec + 8, h);
    store_u8(rdram, kSpriteRectFlag, 1);
    if (load_u32(rdram, kSpriteMaterial) == mat && load_u32(rdram, mat + kMatTexture) != 0 && load_u8(rdram, kLastWasPoint) != 0) {
        store_u8(rdram, kSpriteMaterialSet, 1);
    } else {
        call_func(func_80091BE0, rdram, ctx);
        store_u8(rdram, kSpriteMaterialSet, 0);
        store_u32(rdram, kSpriteMaterial, mat);
    }
    store_u32(rdram, kSubCursor, callv(rdram, ctx, func_8008C050, {load_u32(rdram, kSubCursor), 1}));
    store_u8(rdram, kLastWasPoint, 1);
    store_u8(rdram, kFrameTimingMode, 1);
    store_u8(rdram, kHoldLastFrame, 1);
    store_u32(rdram, kAnimStartMark, mark);
    store_u8(rdram, kAnimCycleDone, 0);
    frame.set_arg(rdram, 4, m);
    frame.set_arg(rdram, 5, 0);
    frame.set_arg(rdram, 6, 1);
    store_u32(rdram, kSubCursor, callv(rdram, ctx, func_8008C268, {load_u32(rdram, kSubCursor), rec, view, 0xFFFFFFF7u}));
    store_u8(rdram, kFrameTimingMode, 0);
    store_u8(rdram, kHoldLastFrame, 0);
    store_u8(rdram, kSpriteMaterialSet, 0);
    set_ret(ctx, load_u8(rdram, kAnimCycleDone));
}

// A plain rectangle from corner a0 to corner a1 (two floats each, percent of the view a3) with
// the value a2 (bits, truncated) and the mode at sp+0x10.
TARVO_FUNC(func_8008E5E4) {
    using namespace sprite;
    const std::uint32_t c1 = arg_u32(ctx, 0), c2 = arg_u32(ctx, 1), value = arg_u32(ctx, 2), view = arg_u32(ctx, 3);
    const std::uint32_t mode = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x58);
    const std::uint32_t rec = frame.addr(0x20);
    // The 0.04 scale is a double: the full 100 percent then gives the whole edge exactly.
    const float wf = static_cast<float>(static_cast<double>(static_cast<float>(load_u32(rdram, view + fx::kViewRightEdge))) * 0.04);
    const float hf = static_cast<float>(static_cast<double>(static_cast<float>(load_u32(rdram, view + fx::kViewBottomEdge))) * 0.04);
    fx::rect(rdram, rec, trunc_w(wf * load_f32(rdram, c1)), trunc_w(hf * load_f32(rdram, c1 + 4)), trunc_w(wf * load_f32(rdram, c2)),
             trunc_w(hf * load_f32(rdram, c2 + 4)), 0.0f, 0, 0, 1, 1);
    store_u32(rdram, kSpriteMaterial, 0);
    store_u16(rdram, kPointPair, 0);
    store_u8(rdram, kSpriteRectFlag, 0);
    store_u8(rdram, kSpriteMaterialSet, 0);
    store_u32(rdram, kFogEnabled, 0);
    store_u8(rdram, fx::kInSubList, 1);
    fx::write_rect(rdram, ctx, frame, kSubCursor, rec, static_cast<std::uint32_t>(trunc_w(std::bit_cast<float>(value))), view, mode, 0);
}

// ---------------------------------------------------------------------------------------
// View backdrops: four textures over the quarters of the view, or a sky that follows the
// camera's heading and pitch and scrolls with time.

namespace {
namespace backdrop {
constexpr std::uint32_t kK1 = 0x800C8740u, kK2 = 0x800C8748u, kK3 = 0x800C8750u, kK4 = 0x800C8758u;
constexpr std::uint32_t kEnvScroll = 0x64, kEnvSky = 0x70, kEnvAlpha = 0x75, kEnvSkyKind = 0x76;

bool room(std::uint8_t* rdram, cpu_context* ctx) {
    return callv(rdram, ctx, func_80083F5C, {load_u32(rdram, kMainCursor), load_u32(rdram, kSubCursor), load_u32(rdram, kMtxCursor),
                                             load_u32(rdram, kVtxCursor)}) != 0;
}
// The scene's environment record, or 0 when a step of the lookup finds none.
std::uint32_t environment(std::uint8_t* rdram, cpu_context* ctx) {
    const std::uint32_t r = callv(rdram, ctx, func_8002C8B4, {1});
    if (r == 0) return 0;
    const std::uint32_t q = callv(rdram, ctx, func_80035360, {load_u32(rdram, load_u32(rdram, r + 4) + 0x20)});
    if (q == 0) return 0;
    return load_u32(rdram, q + 4);
}
}  // namespace backdrop
}  // namespace

// The fixed backdrop: the four textures of the table a1 over the quarters of the view a0.
TARVO_FUNC(func_8008E334) {
    using namespace backdrop;
    const std::uint32_t view = arg_u32(ctx, 0), table = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t rec = frame.addr(0x20);
    if (!room(rdram, ctx)) return;
    const std::uint32_t hw = load_u32(rdram, view + fx::kViewWidth) / 2, hh = load_u32(rdram, view + fx::kViewHeight) / 2;
    if (load_u8(rdram, fx::kFogOffRequest) != 0) {
        store_u8(rdram, fx::kBackdropAlpha, 0);
    } else {
        const std::uint32_t e = environment(rdram, ctx);
        if (e == 0) return;
        store_u8(rdram, fx::kBackdropAlpha, load_u8(rdram, e + kEnvAlpha));
    }
    const std::int32_t sx = trunc_w((64.0f / static_cast<float>(hw)) * 1024.0f);
    const std::int32_t sy = trunc_w((64.0f / static_cast<float>(hh)) * 1024.0f);
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t c = i % 2, r = (i / 2) % 2;
        const std::int32_t left = static_cast<std::int32_t>(c * hw * 4), top = static_cast<std::int32_t>(r * hh * 4);
        fx::rect(rdram, rec, left, top, left + static_cast<std::int32_t>(hw * 4), top + static_cast<std::int32_t>(hh * 4), 0.0f, 0, 0, sx, sy);
        fx::write_rect(rdram, ctx, frame, kMainCursor, rec, load_u32(rdram, table + 4 * i), view, 0x04000002u, 8);
    }
}

// The sky backdrop over the whole view a0, its texture placed by the camera's heading and pitch.
TARVO_FUNC(func_8008E718) {
    using namespace backdrop;
    const std::uint32_t view = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x98);
    const std::uint32_t rec = frame.addr(0x20), cx = frame.addr(0x48), cy = frame.addr(0x54), cz = frame.addr(0x60);
    if (!room(rdram, ctx)) return;
    std::uint32_t e = 0;
    if (load_u8(rdram, fx::kFogOffRequest) != 0) {
        store_u32(rdram, fx::kSkyMaterial, 0);
    } else {
        e = environment(rdram, ctx);
        if (e == 0 || load_u8(rdram, e + kEnvSkyKind) == 0) return;
        if (load_u32(rdram, e + kEnvSky) == 0) return store_u32(rdram, fx::kSkyMaterial, 0);
        store_u32(rdram, fx::kSkyMaterial, load_u32(rdram, e + kEnvSky));
    }
    const std::uint32_t node = sprite::camera_node(rdram, view);
    callv(rdram, ctx, func_8007D018, {node + sprite::kCamNodeTransform, cx, cy, cz});
    const double k1 = load_f64(rdram, kK1), k2 = load_f64(rdram, kK2), k3 = load_f64(rdram, kK3), k4 = load_f64(rdram, kK4);
    const auto atan2_game = [&](float y, float x) {
        set_fpr_f64(ctx, 12, static_cast<double>(y));
        set_fpr_f64(ctx, 14, static_cast<double>(x));
        call_func(func_80015D70, rdram, ctx);
        return fpr_f64(ctx, 0);
    };
    const double a = atan2_game(load_f32(rdram, cy + 8), load_f32(rdram, cx + 8));
    const double u = a > 0.0 ? k1 - a : -a;
    const std::int32_t hs = trunc_w(((u / k2) * k3) * k4);
    double b = atan2_game(load_f32(rdram, cz + 4), load_f32(rdram, cz + 8));
    if (b < 0.0) b = b + k2;
    const std::int32_t ps = trunc_w(((b / k2) * k3) * k4);
    store_u16(rdram, fx::kGlobalAlpha, 255);
    if (e != 0) {
        const float step = load_f32(rdram, e + kEnvScroll) * 1024.0f;
        const std::uint32_t inc = step < 2147483648.0f ? static_cast<std::uint32_t>(trunc_w(step))
                                                       : static_cast<std::uint32_t>(trunc_w(step - 2147483648.0f)) | 0x80000000u;
        store_u32(rdram, fx::kSkyScroll, load_u32(rdram, fx::kSkyScroll) + inc);
        store_u8(rdram, fx::kBackdropAlpha, load_u8(rdram, e + kEnvAlpha));
    } else {
        store_u8(rdram, fx::kBackdropAlpha, 0);
    }
    const std::uint32_t scroll = load_u32(rdram, fx::kSkyScroll);
    fx::view_rect(rdram, rec, view, 256);
    store_u32(rdram, rec + 20, static_cast<std::uint32_t>(hs * 8) + (scroll >> 1));
    store_u32(rdram, rec + 24, static_cast<std::uint32_t>(ps * 8) + (scroll >> 3));
    const std::uint32_t mat = load_u32(rdram, fx::kSkyMaterial);
    if (e != 0 && load_u8(rdram, e + kEnvSkyKind) != 2) {
        fx::write_rect(rdram, ctx, frame, kMainCursor, rec, mat, view, 0x04000002u, 8);
    } else {
        frame.set_arg(rdram, 4, 0x04000002u);
        store_u32(rdram, kMainCursor, callv(rdram, ctx, func_800931E8, {load_u32(rdram, kMainCursor), rec, mat, view}));
    }
}
