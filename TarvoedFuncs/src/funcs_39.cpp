// Translated game functions, file 39 of the table order (50 per file).
#include <algorithm>
#include <bit>

#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_frame.hpp"

using namespace tarvo::kit;
using namespace tarvoed::frame;

// Adds the frame's seconds (f12) to the running total; f0 = the new total.
TARVO_FUNC(func_80087EE8) {
    // Callers leave dt in f12, the first float argument register. It is stored on its own as well
    // as added, so later code can read the length of the last frame and the total separately.
    const float dt = f12_f32(ctx);
    store_f32(rdram, kFrameTimeLast, dt);
    const float total = load_f32(rdram, kFrameTimeTotal) + dt;
    store_f32(rdram, kFrameTimeTotal, total);
    // The count goes up once per call whatever dt is, even 0, so total divided by count is the
    // mean frame time.
    store_u32(rdram, kFrameCount, load_u32(rdram, kFrameCount) + 1);
    set_ret_f32(ctx, total);
}

// Clears the framebuffer area to black: two framebuffers of the largest size the console's
// memory allows (120000 words above 4 MiB, else 67200), then the OS entry that follows it.
TARVO_FUNC(func_8008EBF0) {
    // The start of the area comes from a word in memory, so that word has to be set before this
    // runs. 120000 words are 480000 bytes, or 240000 per framebuffer; 67200 words are 268800
    // bytes, or 134400 per framebuffer.
    const std::uint32_t base = load_u32(rdram, 0x8001F704u);
    const std::uint32_t words = load_u32(rdram, 0x80000318u) > 0x400000u ? 120000u : 67200u;
    // One word covers two 16-bit pixels. 0x0001 is black with the lowest bit, the alpha or
    // coverage bit, set, so the pixels are opaque black and not plain zero.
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
// kFogOffRequest has a wider effect than fog. While it is non-zero the backdrops skip the
// environment lookup and use alpha 0, and the letterbox bars show only during their linger count.
constexpr std::uint32_t kFogOffRequest = 0x800C0640u, kBackdropAlpha = 0x800C3D6Au, kSkyMaterial = 0x800C3D74u,
                        kSkyScroll = 0x800C3D7Cu, kGlobalAlpha = 0x800DFE54u, kInSubList = 0x800C3D50u;
// Fade A keeps a signed 32-bit level and a signed 32-bit step, so it can run either way. The level
// may lie above 255; it is limited when it is drawn, not when it is stored.
constexpr std::uint32_t kFadeInActive = 0x800C3D5Au, kFadeInLevel = 0x800C3D84u, kFadeInStep = 0x800C3D88u;
// The step byte of fade B has two uses: before the start it holds the length of the fade, and the
// start routine replaces it with the step per frame. A new length must be written before each
// start, or the old step is taken as the length. Fade C works the same way.
constexpr std::uint32_t kFadeBActive = 0x800C3D5Bu, kFadeBLevel = 0x800C3D94u, kFadeBStep = 0x800C3D8Fu;
constexpr std::uint32_t kFadeCActive = 0x800C3D5Cu, kFadeCLevel = 0x800C3D98u, kFadeCStep = 0x800C3D90u;
constexpr std::uint32_t kBlackHold = 0x800C3DECu, kOverlayRequest = 0x800C3D68u;
constexpr std::uint32_t kFadeBDividend = 0x800C8760u, kFadeBTwo31 = 0x800C8768u, kFadeCDividend = 0x800C8770u,
                        kFadeCTwo31 = 0x800C8778u;
// kLetterTop and kLetterBottom are percentages of the screen height, both measured from the top:
// the upper bar ends at the first and the lower bar begins at the second.
constexpr std::uint32_t kLetterTop = 0x800E8A64u, kLetterBottom = 0x800F1870u, kLetterOn = 0x800C3D5Du,
                        kLetterLinger = 0x800C3DF0u, kView0YShift = 0x800E0CECu;
constexpr std::uint32_t kIconAlpha = 0x800C3E0Cu, kIconStep = 0x800C3E0Eu, kIconHold = 0x800C3E10u, kIconMaterial = 0x800BF7F0u;
constexpr std::uint32_t kProjNear = 0x800C3CF0u, kProjFar = 0x800C3CF4u, kProjectionDirty = 0x800C3E18u;
// The two edges are absolute screen positions, not sizes. Width and height are separate fields,
// and code that needs the far side of a view must read the edges.
constexpr std::uint32_t kViewHeight = 0x08, kViewWidth = 0x0C, kViewBottomEdge = 0x14, kViewRightEdge = 0x1C;

// Coordinates are in quarter pixels, s and t in 1/32 texel, and the steps in 1/1024 texel per
// pixel, so a step of 1024 draws one texel per pixel. Depth is the one float of the record and
// lies between the two groups of four integers.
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
    // Origin and edges are multiplied by 4 to get quarter pixels. With the origin at 0 and the
    // right edge at 320, the record runs from 0 to 1280. The same step serves both directions, and
    // s and t start at 0.
    rect(rdram, at, load_s32(rdram, view + kViewOrgCol) * 4, load_s32(rdram, view + kViewOrgRow) * 4,
         load_s32(rdram, view + kViewRightEdge) * 4, load_s32(rdram, view + kViewBottomEdge) * 4, 0.0f, 0, 0, step, step);
}
// Appends one 8-byte command and moves the cursor kept in memory. The cursor is reloaded on every
// call, so calls may be mixed with routines that move the same cursor word. There is no space test
// here; the drawing routines ask func_80083F5C beforehand where they need one.
void put(std::uint8_t* rdram, std::uint32_t cursor_word, std::uint32_t w0, std::uint32_t w1) {
    const std::uint32_t c = load_u32(rdram, cursor_word);
    store_u32(rdram, c, w0);
    store_u32(rdram, c + 4, w1);
    store_u32(rdram, cursor_word, c + 8);
}
// The rectangle writer into the list whose cursor word is given; the cursor takes its result.
void write_rect(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t cursor_word, std::uint32_t record,
                std::uint32_t material, std::uint32_t view, std::uint32_t mode, std::uint32_t flags) {
    // Arguments 4 and 5 go on the stack, after the four register arguments, and have to be in
    // place before the call. The writer returns the address behind its last command, and storing
    // it back is what makes the commands part of the list.
    frame.set_arg(rdram, 4, mode);
    frame.set_arg(rdram, 5, flags);
    store_u32(rdram, cursor_word, callv(rdram, ctx, func_80091C5C, {load_u32(rdram, cursor_word), record, material, view}));
}
// The step of a timed fade: 255 for a length of 0, else the low byte of unsigned trunc(K / length).
std::uint8_t fade_step(const std::uint8_t* rdram, std::uint8_t length, std::uint32_t k_at, std::uint32_t two31_at) {
    // A length of 0 would divide by zero. The step 255 makes the fade as short as it can be: fade
    // C draws 0, then 255, and then ends at 510.
    if (length == 0) return 255;
    const double q = load_f64(rdram, k_at) / static_cast<double>(length);
    const double two31 = load_f64(rdram, two31_at);
    // The processor converts floating point to signed integers only, so values from 2^31 upwards
    // are reduced by 2^31 first and get the top bit back afterwards. The return keeps just the low
    // eight bits of the result.
    const std::uint32_t v = q < two31 ? static_cast<std::uint32_t>(trunc_w(q))
                                      : static_cast<std::uint32_t>(trunc_w(q - two31)) | 0x80000000u;
    return static_cast<std::uint8_t>(v);
}
}  // namespace fx
}  // namespace

// Starts fade A.
TARVO_FUNC(func_8008EA90) {
    store_u8(rdram, fx::kFadeInActive, 1);
    // The level starts above 255 so that the picture stays black for a while. With the step of -64
    // it is drawn as 448, 384, 320 and 256, all limited to 255, then as 192, 128, 64 and 0. The
    // next value, -64, ends the fade after eight frames.
    store_u32(rdram, fx::kFadeInLevel, 448);
    store_u32(rdram, fx::kFadeInStep, static_cast<std::uint32_t>(-64));
}

// Starts fade B over the length its step byte holds.
TARVO_FUNC(func_8008EAB8) {
    using namespace fx;
    store_u8(rdram, kFadeBActive, 1);
    store_u32(rdram, kFadeBLevel, 255);
    // The argument is read from the same byte that the result is stored in: length in, step out.
    // The level runs down from 255, so the black cover clears.
    store_u8(rdram, kFadeBStep, fade_step(rdram, load_u8(rdram, kFadeBStep), kFadeBDividend, kFadeBTwo31));
}

// Starts fade C over the length its step byte holds.
TARVO_FUNC(func_8008EB50) {
    using namespace fx;
    store_u8(rdram, kFadeCActive, 1);
    // Fade C runs the other way, from clear to black. With a step of 8 it is drawn at 0, 8 and so
    // on up to 248, and ends when the level reaches 256, after 32 frames.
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
    // The overlay is a one-shot request. It is served before the fade is looked at, so it is drawn
    // even when no fade runs, and the byte is cleared so that the next frame does not repeat it.
    if (load_u8(rdram, kOverlayRequest) != 0) {
        callv(rdram, ctx, func_80090420, {view});
        store_u8(rdram, kOverlayRequest, 0);
    }
    const bool c_on = load_u8(rdram, kFadeCActive) != 0, b_on = load_u8(rdram, kFadeBActive) != 0;
    const std::uint8_t hold = load_u8(rdram, kBlackHold);
    // The test looks at the active flags and the hold count, not at the levels, since a level
    // keeps its last value after its fade has ended.
    if (load_u8(rdram, kFadeInActive) == 0 && !b_on && !c_on && hold == 0) return;
    view_rect(rdram, record, view, 1024);
    // These two commands switch alpha dither and colour dither off, so the blended cover shows no
    // dither pattern. The pair after the rectangle sets pattern alpha dither and Bayer colour
    // dither again; those are fixed values, not saved ones.
    put(rdram, kSubCursor, 0xBA000402u, 0x00000030u);
    put(rdram, kSubCursor, 0xBA000602u, 0x000000C0u);
    const std::int32_t in_level = load_s32(rdram, kFadeInLevel), b_level = load_s32(rdram, kFadeBLevel);
    const std::int32_t c_level = load_s32(rdram, kFadeCLevel);
    // One cover is drawn per frame, chosen in the order fade C, black hold, fade B, fade A. Fade C
    // is limited from above and fade B from below because those are the ends their levels run
    // past.
    std::int32_t alpha;
    if (c_on) alpha = c_level < 255 ? c_level : 255;
    else if (hold != 0) alpha = 255;
    else if (b_on) alpha = b_level > 0 ? b_level : 0;
    else alpha = in_level < 255 ? in_level : 255;
    // In mode 12 the material argument carries the alpha value and not the address of a material
    // record.
    write_rect(rdram, ctx, frame, kSubCursor, record, static_cast<std::uint32_t>(alpha), view, 12, 0);
    put(rdram, kSubCursor, 0xBA000402u, 0);
    put(rdram, kSubCursor, 0xBA000602u, 0x00000040u);
    // What is not drawn mostly stands still: while fade C runs, the hold count and fades A and B
    // do not move, and during a hold A and B wait. In the last branch A and B both advance, so
    // fade A goes on under a running fade B.
    if (c_on) {
        const std::int32_t v = c_level + load_u8(rdram, kFadeCStep);
        store_u32(rdram, kFadeCLevel, static_cast<std::uint32_t>(v));
        if (v >= 256) store_u8(rdram, kFadeCActive, 0);
    } else if (hold != 0) {
        store_u8(rdram, kBlackHold, static_cast<std::uint8_t>(hold - 1));
    } else {
        // Level 0 still counts as running and gives one fully clear frame; the flag drops only
        // once the level is below 0. The level also moves while B is inactive, which does no harm
        // because the start routine sets it to 255 again.
        const std::int32_t b = b_level - load_u8(rdram, kFadeBStep);
        store_u32(rdram, kFadeBLevel, static_cast<std::uint32_t>(b));
        if (b < 0) store_u8(rdram, kFadeBActive, 0);
        const std::int32_t step = load_s32(rdram, kFadeInStep), a = in_level + step;
        store_u32(rdram, kFadeInLevel, static_cast<std::uint32_t>(a));
        // The end depends on the direction of the step. Without the sign test the first advance,
        // 448 - 64 = 384, would already count as past 255 and end the fade at once.
        if ((a >= 256 && step > 0) || (a < 0 && step < 0)) store_u8(rdram, kFadeInActive, 0);
    }
}

// The two black letterbox bars over the view a0, when they are on.
TARVO_FUNC(func_8008EC5C) {
    using namespace fx;
    const std::uint32_t view = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (load_u8(rdram, kLetterOn) == 0) return;
    // Pipe sync, calls of two lists at offsets 0 and 0x78 of segment 1, and then the fill colour:
    // two opaque black 16-bit pixels. These commands are already in the list when the routine
    // returns early below.
    put(rdram, kSubCursor, 0xE7000000u, 0);
    put(rdram, kSubCursor, 0x06000000u, 0x01000000u);
    put(rdram, kSubCursor, 0x06000000u, 0x01000078u);
    put(rdram, kSubCursor, 0xF7000000u, 0x00010001u);
    const std::int32_t sh = load_s32(rdram, kScreenHeight);
    // Integer arithmetic in whole lines. On a 240-line screen a top value of 10 gives 10 * 240 /
    // 100 = 24 lines, and a bottom value of 90 gives (100 - 90) * 240 / 100 = 24 lines.
    const std::int32_t top = load_s32(rdram, kLetterTop) * sh / 100;
    const std::int32_t bottom = (100 - load_s32(rdram, kLetterBottom)) * sh / 100;
    const bool fog_off = load_u8(rdram, kFogOffRequest) != 0;
    if (fog_off) {
        // With the fog-off request set the bars appear now and then: when the low half of this
        // result is 32766, the linger count becomes 10 and the bars are drawn in this frame and
        // the nine after it.
        const std::uint32_t v = callv(rdram, ctx, func_8009A3E8, {0, 4096});
        if ((v & 0xFFFFu) == 32766) store_u32(rdram, kLetterLinger, 10);
    } else {
        store_u32(rdram, kLetterLinger, 0);
    }
    const std::uint32_t linger = load_u32(rdram, kLetterLinger);
    if (fog_off && linger == 0) return;
    // The vertical shift is kept in quarter pixels, the unit func_8008C268 adds it in, so it is
    // divided by 4 to get lines here.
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
    // Both globals are saved here, changed for the one rectangle call and put back right after it.
    // The icon's opacity must not leak into what is drawn next, nor may the sub-list mark.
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
    // Inside 10 to 240 the alpha just moves by the step. The step is a 16-bit value that may stand
    // for a negative number; the sum is cut to 16 bits, so adding 0xFFF8 takes 8 away.
    if (a >= 10 && a <= 240) {
        store_u16(rdram, kIconAlpha, static_cast<std::uint16_t>(a + d));
        return;
    }
    const std::uint16_t hold = static_cast<std::uint16_t>(load_u16(rdram, kIconHold) + 1);
    store_u16(rdram, kIconHold, hold);
    // At the bright end the icon waits until the hold count reaches 20, at the dark end it turns
    // at once. The signed view of the alpha matters: with a step of -16, 10 becomes 0xFFFA, which
    // is above 240 unsigned but -6 signed, and so counts as dark.
    if (static_cast<std::int16_t>(hold) > 19 || static_cast<std::int16_t>(a) < 10) {
        store_u16(rdram, kIconHold, 0);
        // The step changes sign and the alpha goes back by the old step, which brings it into the
        // range again. With a step of 8, 242 waits and then becomes 234; on the way down 2 becomes
        // 10.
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
    // The flag tells that the projection values have changed. It is set even when the same pair is
    // chosen again.
    store_u32(rdram, kProjectionDirty, 1);
    set_ret(ctx, 1);
}

// ---------------------------------------------------------------------------------------
// Two small record set-ups.

// A new 24-byte record, its address stored at a0 and its fields written 0; v0 = the record.
TARVO_FUNC(func_8008C0E0) {
    // The argument is read before the first call, because callv loads the argument registers with
    // the callee's own values. The other routines here keep to the same order.
    const std::uint32_t where = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t r = callv(rdram, ctx, func_80080184, {24});
    store_u32(rdram, where, r);
    // The fields are four words, two bytes and two halfwords. The writes end at 0x15, so the last
    // two bytes of the 24 keep what the allocation left in them.
    for (std::uint32_t off : {0x00u, 0x04u, 0x08u, 0x0Cu}) store_u32(rdram, r + off, 0);
    store_u8(rdram, r + 0x10, 0);
    store_u8(rdram, r + 0x11, 0);
    store_u16(rdram, r + 0x12, 0);
    store_u16(rdram, r + 0x14, 0);
    set_ret(ctx, r);
}

// Record a0: a (a3) and b (stack) twice and the word a2, which is cleared when both are zero.
TARVO_FUNC(func_8008C148) {
    // Argument 4 lies on the caller's stack. The second register argument, a1, is not read. The
    // writes reach up to 0x1B, so the record needs at least 28 bytes and cannot be the 24-byte one
    // made above.
    const std::uint32_t r = arg_u32(ctx, 0), w = arg_u32(ctx, 2), a = arg_u32(ctx, 3), b = arg_u32(rdram, ctx, 4);
    store_u32(rdram, r + 0x08, a);
    store_u32(rdram, r + 0x18, w);
    store_u32(rdram, r + 0x10, a);
    store_u32(rdram, r + 0x14, b);
    store_u32(rdram, r + 0x0C, b);
    // The test is made on floats, so a negative zero (0x80000000) counts as zero too; a comparison
    // of the raw words would miss it.
    if (std::bit_cast<float>(a) == 0.0f && std::bit_cast<float>(b) == 0.0f) store_u32(rdram, r + 0x18, 0);
}

// ---------------------------------------------------------------------------------------
// Full-screen palette image: a 320 x 240 image of 8-bit indices drawn in 40 strips of 6 lines.

namespace {
namespace palimg {
// A strip of 6 lines holds 6 * 320 = 1920 bytes. With a palette in use only the lower 2048 bytes
// of texture memory are free for indices, and a seventh line would need 2240.
constexpr std::uint32_t kLines = 240, kStrip = 6, kLineBytes = 320;
}  // namespace palimg
}  // namespace

// Writes the commands that draw the image a0 with the 256-entry palette a1 into the main list.
TARVO_FUNC(func_8008F164) {
    using namespace palimg;
    const std::uint32_t image = arg_u32(ctx, 0), palette = arg_u32(ctx, 1);
    const auto put = [&](std::uint32_t w0, std::uint32_t w1) { fx::put(rdram, kMainCursor, w0, w1); };
    // Common set-up for all strips: one-cycle mode, point sampling, no perspective correction, and
    // a combiner that passes the texel through. It then loads the 256 palette entries at texture
    // memory word 0x100, the upper half. The strips fill only the lower half, so one palette load
    // is enough.
    const std::uint32_t setup[20][2] = {
        {0xE7000000u, 0}, {0xB6000000u, 0x001F3205u}, {0xE7000000u, 0}, {0xBA001402u, 0}, {0xBA001001u, 0},
        {0xBA000C02u, 0}, {0xBA001301u, 0}, {0xE7000000u, 0}, {0xB900031Du, 0x0F0A4000u}, {0xFCFFFFFFu, 0xFFFCF279u},
        {0xBA000E02u, 0x00008000u}, {0xFD100000u, palette}, {0xE8000000u, 0}, {0xF5000100u, 0x07000000u},
        {0xE6000000u, 0}, {0xF0000000u, 0x073FC000u}, {0xE7000000u, 0}, {0xF2000000u, 0x00140006u},
        {0xE7000000u, 0}, {0xE8000000u, 0}};
    for (const auto& c : setup) put(c[0], c[1]);
    for (std::uint32_t l = 0; l < kLines; l += kStrip) {
        // The image address is turned from the cached address range into a physical one by taking
        // off 0x80000000, so the image must be given by an address in that range.
        const std::uint32_t a = image + kLineBytes * l - 0x80000000u;
        put(0xE7000000u, 0);
        put(0xFD500000u, a);
        put(0xF5500000u, 0x07000000u);
        put(0xE6000000u, 0);
        // Loads tile 7 as 16-bit units: 960 of them are the 1920 bytes of the strip. The low
        // field, 52, is 2048 divided by the 40 eight-byte words of a line, rounded up. The tile is
        // then described again as 8-bit indices with 40 words per line.
        put(0xF3000000u, 0x073BF034u);
        put(0xE7000000u, 0);
        put(0xF5485000u, 0);
        put(0xF2000000u, 0x004FC014u);
        put(0xE7000000u, 0);
        put(0xE8000000u, 0);
        // This command and the next two form one texture rectangle and must stay together. It
        // spans x from 0 to 320 and y from l to l + 6 in quarter pixels, so the last strip, l =
        // 234, ends at 960. The start is texel 0, 0 and the step one texel per pixel.
        put(0xE4500000u | (((l + kStrip) * 4) & 0xFFCu), (l * 4) & 0xFFCu);
        put(0xB4000000u, 0);
        put(0xB3000000u, 0x04000400u);
    }
    put(0xE7000000u, 0);
    // Perspective correction and bilinear filtering are switched on again for what follows. The
    // other modes from the set-up, such as the combiner and the palette mode, stay as they were
    // set.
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
// 3200 bytes are 50 quads of four 16-byte vertices, 64 bytes per quad. func_8008FA0C derives its
// limit from this constant, so pool size and limit change together.
constexpr std::uint32_t kQuadPool = 0x800F02FCu, kQuadCount = 0x800C3DE4u, kQuadPoolBytes = 3200;
constexpr std::uint32_t kSpriteMaterial = 0x800C5554u, kSpriteMaterialSet = 0x800C5558u, kLastWasPoint = 0x800C3D55u,
                        kSpriteRectFlag = 0x800C3D53u, kPointPair = 0x800C3D54u;
constexpr std::uint32_t kFrameTimingMode = 0x800C3D40u, kHoldLastFrame = 0x800C3D41u, kAnimStartMark = 0x800F261Cu,
                        kAnimCycleDone = 0x800F1855u;
// One 72-byte record per display list: slot 0 for the main list, slot 1 for the sub list. It holds
// the render state the list last received; func_8008AEAC compares against it and leaves out what
// is unchanged.
constexpr std::uint32_t kRenderStateCache = 0x800EB9C0u, kCacheRecord = 72, kCacheEnvColour = 0x38;
// The global alpha is a 16-bit value in big-endian memory, so its low byte lies one address after
// the halfword itself.
constexpr std::uint32_t kGlobalAlphaLow = 0x800DFE55u, kFlatShadeMode = 0x800C3D44u, kFogEnabled = 0x800E1184u;
constexpr std::uint32_t kCamNodeTransform = 0x0C, kMatTexture = 0x1C;
constexpr std::uint32_t kTexMaskS = 0x800F17E0u, kTexMaskT = 0x800F2650u, kQuadSegment = 0x800E31B4u;
namespace x = tarvoed::xform;

// Two steps: the view holds the address of its camera record, and the first word of that record is
// the camera's node. The transform begins 0x0C bytes into the node.
std::uint32_t camera_node(const std::uint8_t* rdram, std::uint32_t view) { return load_u32(rdram, load_u32(rdram, view + kViewCamera)); }
}  // namespace sprite
}  // namespace

// Allocates the pool of effect quads (50 quads of four vertices) and empties it.
TARVO_FUNC(func_8008F7EC) {
    using namespace sprite;
    StackFrame frame(ctx, 0x18);
    // The count goes to 0 together with the new pool, so quads are handed out from its start. This
    // has to run before func_8008FA0C can draw, as that routine draws nothing while the pool word
    // is 0.
    store_u32(rdram, kQuadCount, 0);
    store_u32(rdram, kQuadPool, callv(rdram, ctx, func_80080218, {kQuadPoolBytes}));
}

// Writes the environment colour of list slot a1 with the current global alpha at a0 (after a
// pipe sync), and white as primitive colour in flat-shade mode; v0 = the new cursor.
TARVO_FUNC(func_8008C050) {
    using namespace sprite;
    std::uint32_t c = arg_u32(ctx, 0);
    const std::uint32_t slot = arg_u32(ctx, 1);
    // The colour is changed in the cached record as well as in the list. func_8008AEAC starts its
    // work from that record, so the two must agree on what the list last received.
    const std::uint32_t cache = kRenderStateCache + kCacheRecord * slot + kCacheEnvColour;
    // Only the alpha byte is replaced. A cached 0x3F2010FF with a global alpha of 128 becomes
    // 0x3F201080.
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
    // func_8008FA0C calls this for the place of its quad. No space is tested here; the caller has
    // done it for both the sub list and the matrix buffer.
    const std::uint32_t p_at = arg_u32(ctx, 0), out = arg_u32(ctx, 1), view = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x68);
    const std::uint32_t m = frame.addr(0x20);
    const std::uint32_t node = camera_node(rdram, view);
    const x::Mat3 r = x::load_mat(rdram, node + kCamNodeTransform + x::kRotAux);
    const x::Vec3 t = x::load_vec(rdram, node + kCamNodeTransform + x::kPos), p = x::load_vec(rdram, p_at);
    // The point is a row vector: q = p * R + t, with the rows of R at m[0], m[3] and m[6]. The
    // result goes out unmirrored, while the matrix below gets x and z with the opposite sign.
    const x::Vec3 q{((r.m[0] * p.x + r.m[3] * p.y) + r.m[6] * p.z) + t.x, ((r.m[1] * p.x + r.m[4] * p.y) + r.m[7] * p.z) + t.y,
                    ((r.m[2] * p.x + r.m[5] * p.y) + r.m[8] * p.z) + t.z};
    x::store_vec(rdram, out, q);
    // The x and z columns of all four rows are negated, the same mirroring func_800880F0 applies,
    // so quads and models agree on the camera's frame.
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
    // The conversion takes a row scale of 1 and scales the translation by the world scale. The
    // vertices therefore have to carry the world scale themselves, which func_8008FA0C sees to.
    callv(rdram, ctx, func_80087F40, {m, slot, std::bit_cast<std::uint32_t>(1.0f)});
    fx::put(rdram, kSubCursor, 0xE7000000u, 0);
    fx::put(rdram, kSubCursor, 0x01020040u, slot);
    // The matrix buffer moves on by the 64 bytes of one fixed-point matrix. The list refers to the
    // matrix by address, so the slot must not be written again before the list has been run.
    store_u32(rdram, kMtxCursor, slot + 64);
}

// A screen-facing sprite of material a1, a2 x a3 (bits) at the world position a0, for the view at
// sp+0x10, its animation counted from the mark at sp+0x14; v0 = whether the animation has run.
TARVO_FUNC(func_8008F5E0) {
    using namespace sprite;
    const std::uint32_t pos = arg_u32(ctx, 0), mat = arg_u32(ctx, 1), w = arg_u32(ctx, 2), h = arg_u32(ctx, 3);
    // Arguments from the fifth on lie at sp+0x10 of the caller. They are read before the
    // StackFrame is made, because the frame moves the stack pointer they are counted from.
    const std::uint32_t view = arg_u32(rdram, ctx, 4), mark = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0xA0);
    const std::uint32_t p_at = frame.addr(0x28), m = frame.addr(0x38), rec = frame.addr(0x78);
    // The four cursors are passed together, so one call covers both lists, the matrices and the
    // vertices. Without room nothing is written and the answer is 0, the same as for an animation
    // that is still running.
    if (callv(rdram, ctx, func_80083F5C, {load_u32(rdram, kMainCursor), load_u32(rdram, kSubCursor), load_u32(rdram, kMtxCursor),
                                          load_u32(rdram, kVtxCursor)}) == 0)
        return set_ret(ctx, 0);
    callv(rdram, ctx, func_8007A988, {p_at, camera_node(rdram, view) + kCamNodeTransform, pos});
    // An identity matrix (elements 0, 5, 10 and 15 are 1) with the camera-space position as its
    // last row, x and z negated. Since the first rows hold no rotation or scale, the size comes
    // from the part record alone.
    for (std::uint32_t i = 0; i < 16; ++i) store_f32(rdram, m + 4 * i, (i % 5) == 0 ? 1.0f : 0.0f);
    store_f32(rdram, m + 48, -load_f32(rdram, p_at));
    store_f32(rdram, m + 52, load_f32(rdram, p_at + 4));
    store_f32(rdram, m + 56, -load_f32(rdram, p_at + 8));
    // Builds a sprite part in the frame in the form func_8008C268 expects: material at 0, the two
    // sizes as floats at 4 and 8.
    store_u32(rdram, rec, mat);
    store_u32(rdram, rec + 4, w);
    store_u32(rdram, rec + 8, h);
    store_u8(rdram, kSpriteRectFlag, 1);
    // The material set-up is skipped when the last thing drawn was a sprite of the same material.
    // It must have a texture of its own at 0x1C: an animated material has 0 there and needs the
    // full set-up to choose its frame and report the end of its cycle.
    if (load_u32(rdram, kSpriteMaterial) == mat && load_u32(rdram, mat + kMatTexture) != 0 && load_u8(rdram, kLastWasPoint) != 0) {
        store_u8(rdram, kSpriteMaterialSet, 1);
    } else {
        call_func(func_80091BE0, rdram, ctx);
        store_u8(rdram, kSpriteMaterialSet, 0);
        store_u32(rdram, kSpriteMaterial, mat);
    }
    // Written on both paths, since the global alpha may have changed between two sprites of the
    // same material.
    store_u32(rdram, kSubCursor, callv(rdram, ctx, func_8008C050, {load_u32(rdram, kSubCursor), 1}));
    store_u8(rdram, kLastWasPoint, 1);
    // While these two bytes are set, func_8008AEAC counts the animation in frames from the mark
    // instead of using the clock, and holds the last image once the cycle is over. They are
    // cleared after the draw so that other materials go back to the clock.
    store_u8(rdram, kFrameTimingMode, 1);
    store_u8(rdram, kHoldLastFrame, 1);
    store_u32(rdram, kAnimStartMark, mark);
    store_u8(rdram, kAnimCycleDone, 0);
    frame.set_arg(rdram, 4, m);
    frame.set_arg(rdram, 5, 0);
    frame.set_arg(rdram, 6, 1);
    // The flags are all ones except bit 0x8. With that bit clear the render state follows the
    // global alpha and can become translucent; bit 0x1000 is among those set and keeps lighting
    // off.
    store_u32(rdram, kSubCursor, callv(rdram, ctx, func_8008C268, {load_u32(rdram, kSubCursor), rec, view, 0xFFFFFFF7u}));
    store_u8(rdram, kFrameTimingMode, 0);
    store_u8(rdram, kHoldLastFrame, 0);
    store_u8(rdram, kSpriteMaterialSet, 0);
    set_ret(ctx, load_u8(rdram, kAnimCycleDone));
}

// A quad of material a1 spanned by the axes at sp+0x18 (A, times the width a2) and sp+0x1C (B,
// times the height a3) about the centre a0, for the view at sp+0x10, its animation counted from
// the mark at sp+0x14; v0 = whether the animation has run, 0 when the pool is full or the lists
// have no room. A pool that was never allocated (its word, the one the allocator above writes,
// is 0) draws nothing; the count is tested against the pool's 50 quads as "at least", so a
// count beyond them can never write past the pool.
TARVO_FUNC(func_8008FA0C) {
    using namespace sprite;
    const std::uint32_t pos = arg_u32(ctx, 0), mat = arg_u32(ctx, 1);
    const float w = std::bit_cast<float>(arg_u32(ctx, 2)), h = std::bit_cast<float>(arg_u32(ctx, 3));
    const std::uint32_t view = arg_u32(rdram, ctx, 4), mark = arg_u32(rdram, ctx, 5), axis_a = arg_u32(rdram, ctx, 6),
                        axis_b = arg_u32(rdram, ctx, 7);
    StackFrame frame(ctx, 0x58);
    const std::uint32_t scratch = frame.addr(0x28);
    const std::uint32_t count = load_u32(rdram, kQuadCount);
    // The pool is tested first, as it needs no call. 3200 / 64 = 50, so counts 0 to 49 get a quad.
    if (count >= kQuadPoolBytes / 64) return set_ret(ctx, 0);
    if (callv(rdram, ctx, func_80083F5C, {load_u32(rdram, kMainCursor), load_u32(rdram, kSubCursor), load_u32(rdram, kMtxCursor),
                                          load_u32(rdram, kVtxCursor)}) == 0)
        return set_ret(ctx, 0);
    const std::uint32_t pool = load_u32(rdram, kQuadPool);
    if (pool == 0) return set_ret(ctx, load_u8(rdram, kAnimCycleDone));
    const std::uint32_t q = pool + 64 * count;
    // Vertex coordinates are 16-bit integers, so the world scale is multiplied in before they are
    // cut. The matrix from func_8008F818 scales only its translation.
    const float sw = load_f32(rdram, kWorldScale) * w, sh = load_f32(rdram, kWorldScale) * h;
    const x::Vec3 va = x::load_vec(rdram, axis_a), vb = x::load_vec(rdram, axis_b);
    const float a[3] = {va.x * sw, va.y * sw, va.z * sw}, b[3] = {vb.x * sh, vb.y * sh, vb.z * sh};
    for (std::uint32_t c = 0; c < 3; ++c) {
        // The corners go around the quad: -A+B, A+B, A-B and -A-B. Width and height therefore
        // count from the centre outwards, and with unit axes a width of 2 gives a quad 4 across.
        const float corner[4] = {b[c] - a[c], a[c] + b[c], a[c] - b[c], -a[c] - b[c]};
        for (std::uint32_t v = 0; v < 4; ++v)
            store_u16(rdram, q + 16 * v + 2 * c, static_cast<std::uint16_t>(trunc_w(corner[v])));
    }
    for (std::uint32_t v = 0; v < 4; ++v) {
        // A vertex is 16 bytes: x, y, z, a flag halfword, s, t and the colour. White leaves the
        // tint to the environment colour and the texture.
        store_u16(rdram, q + 16 * v + 6, 0);
        store_u32(rdram, q + 16 * v + 12, 0xFFFFFFFFu);
    }
    // The matrix command has to be in the list before the vertex command below, because vertices
    // are transformed as they are loaded.
    callv(rdram, ctx, func_8008F818, {pos, scratch, view});
    store_u8(rdram, kSpriteMaterialSet, 0);
    store_u8(rdram, kFrameTimingMode, 1);
    store_u8(rdram, kHoldLastFrame, 1);
    store_u32(rdram, kAnimStartMark, mark);
    store_u8(rdram, kAnimCycleDone, 0);
    // After a point sprite the remembered material is dropped, so the test below fails and the
    // quad gets its full set-up.
    if (load_u8(rdram, kLastWasPoint) != 0) {
        call_func(func_80091BE0, rdram, ctx);
        store_u32(rdram, kSpriteMaterial, 0);
    }
    if (load_u32(rdram, kSpriteMaterial) == mat && load_u32(rdram, mat + kMatTexture) != 0) {
        store_u32(rdram, kSubCursor, callv(rdram, ctx, func_8008C050, {load_u32(rdram, kSubCursor), 1}));
    } else {
        // Culling selector 0, 1 as the argument passed on, slot 1 for the sub list, and no
        // lighting. The draw flags are 0, so a global alpha below 251 makes the quad translucent.
        frame.set_arg(rdram, 4, 0);
        frame.set_arg(rdram, 5, 1);
        frame.set_arg(rdram, 6, 1);
        frame.set_arg(rdram, 7, 1);
        store_u32(rdram, kSubCursor, callv(rdram, ctx, func_8008AEAC, {load_u32(rdram, kSubCursor), mat, view, 0}));
        store_u32(rdram, kSpriteMaterial, mat);
        store_u8(rdram, kLastWasPoint, 0);
    }
    // These are read after the set-up, which writes them: 32 units per texel less one, so 1023 for
    // 32 texels. Corners 0 and 1 take the full t and corners 2 and 3 take 0, which puts texture
    // row 0 on the -B side.
    const std::uint16_t ms = load_u16(rdram, kTexMaskS), mt = load_u16(rdram, kTexMaskT);
    const std::uint16_t st[4][2] = {{0, mt}, {ms, mt}, {ms, 0}, {0, 0}};
    for (std::uint32_t v = 0; v < 4; ++v) {
        store_u16(rdram, q + 16 * v + 8, st[v][0]);
        store_u16(rdram, q + 16 * v + 10, st[v][1]);
    }
    store_u8(rdram, kFrameTimingMode, 0);
    store_u8(rdram, kHoldLastFrame, 0);
    // Points the segment at the quad, loads its four vertices (64 bytes) by physical address, and
    // draws two triangles that share the diagonal from corner 0 to corner 2.
    fx::put(rdram, kSubCursor, 0xBC000006u | ((static_cast<std::uint32_t>(load_u16(rdram, kQuadSegment)) << 10) & 0xFFFC00u),
            q - 0x80000000u);
    fx::put(rdram, kSubCursor, 0x0400103Fu, q - 0x80000000u);
    fx::put(rdram, kSubCursor, 0xB1000204u, 0x00000604u);
    // The quad counts as used only now, after every early return. A call that ended sooner leaves
    // its slot for the next one.
    store_u32(rdram, kQuadCount, count + 1);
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
    // Percent times 0.04 times the edge is a position in quarter pixels: for an edge of 320 the
    // factor is 12.8, and 50 percent gives 640, or pixel 160. The factor uses the edge and not the
    // view's width, so percentages count from the left and top of the screen.
    const float hf = static_cast<float>(static_cast<double>(static_cast<float>(load_u32(rdram, view + fx::kViewBottomEdge))) * 0.04);
    fx::rect(rdram, rec, trunc_w(wf * load_f32(rdram, c1)), trunc_w(hf * load_f32(rdram, c1 + 4)), trunc_w(wf * load_f32(rdram, c2)),
             trunc_w(hf * load_f32(rdram, c2 + 4)), 0.0f, 0, 0, 1, 1);
    // The sprite state is dropped so that the next sprite or quad sets up its material in full.
    // The halfword at kPointPair covers two bytes, the second of which is kLastWasPoint.
    store_u32(rdram, kSpriteMaterial, 0);
    store_u16(rdram, kPointPair, 0);
    store_u8(rdram, kSpriteRectFlag, 0);
    store_u8(rdram, kSpriteMaterialSet, 0);
    // Fog is switched off and the sub-list mark set without saving their old values; both stay
    // that way after the return.
    store_u32(rdram, kFogEnabled, 0);
    store_u8(rdram, fx::kInSubList, 1);
    // As in the fade, the material argument carries a number here: the float value cut to an
    // integer.
    fx::write_rect(rdram, ctx, frame, kSubCursor, rec, static_cast<std::uint32_t>(trunc_w(std::bit_cast<float>(value))), view, mode, 0);
}

// ---------------------------------------------------------------------------------------
// View backdrops: four textures over the quarters of the view, or a sky that follows the
// camera's heading and pitch and scrolls with time.

namespace {
namespace backdrop {
// Four doubles used to turn camera angles into texture offsets. kK2 is both the divisor of the
// angles and the amount added to a negative pitch, so it stands for one whole turn.
constexpr std::uint32_t kK1 = 0x800C8740u, kK2 = 0x800C8748u, kK3 = 0x800C8750u, kK4 = 0x800C8758u;
constexpr std::uint32_t kEnvScroll = 0x64, kEnvSky = 0x70, kEnvAlpha = 0x75, kEnvSkyKind = 0x76;

bool room(std::uint8_t* rdram, cpu_context* ctx) {
    return callv(rdram, ctx, func_80083F5C, {load_u32(rdram, kMainCursor), load_u32(rdram, kSubCursor), load_u32(rdram, kMtxCursor),
                                             load_u32(rdram, kVtxCursor)}) != 0;
}
// The scene's environment record, or 0 when a step of the lookup finds none.
std::uint32_t environment(std::uint8_t* rdram, cpu_context* ctx) {
    // Two lookups in a row, and either may find nothing. The word returned at the end may itself
    // be 0, so callers test just the one result.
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
    // Halves in whole pixels, rounded down. An odd width of 321 gives two quarters of 160 and
    // leaves the last column uncovered.
    const std::uint32_t hw = load_u32(rdram, view + fx::kViewWidth) / 2, hh = load_u32(rdram, view + fx::kViewHeight) / 2;
    // With the fog-off request the environment is not needed and the alpha is 0. Otherwise a scene
    // without an environment record draws no backdrop at all.
    if (load_u8(rdram, fx::kFogOffRequest) != 0) {
        store_u8(rdram, fx::kBackdropAlpha, 0);
    } else {
        const std::uint32_t e = environment(rdram, ctx);
        if (e == 0) return;
        store_u8(rdram, fx::kBackdropAlpha, load_u8(rdram, e + kEnvAlpha));
    }
    // Spreads 64 texels over half the view. For hw = 160 this is 0.4 * 1024 = 409.6, cut to 409.
    const std::int32_t sx = trunc_w((64.0f / static_cast<float>(hw)) * 1024.0f);
    const std::int32_t sy = trunc_w((64.0f / static_cast<float>(hh)) * 1024.0f);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // The table runs in reading order: 0 upper left, 1 upper right, 2 lower left, 3 lower
        // right. Positions count from 0, not from the origin of the view.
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
    // e stays 0 on the fog-off path. The code below uses that as its sign to leave the scroll
    // alone, set alpha 0 and take the second rectangle writer.
    std::uint32_t e = 0;
    if (load_u8(rdram, fx::kFogOffRequest) != 0) {
        store_u32(rdram, fx::kSkyMaterial, 0);
    } else {
        e = environment(rdram, ctx);
        // A sky kind of 0 means no sky, and the material word keeps its old value. When the kind
        // is set but the material is missing, the word is cleared before leaving.
        if (e == 0 || load_u8(rdram, e + kEnvSkyKind) == 0) return;
        if (load_u32(rdram, e + kEnvSky) == 0) return store_u32(rdram, fx::kSkyMaterial, 0);
        store_u32(rdram, fx::kSkyMaterial, load_u32(rdram, e + kEnvSky));
    }
    const std::uint32_t node = sprite::camera_node(rdram, view);
    callv(rdram, ctx, func_8007D018, {node + sprite::kCamNodeTransform, cx, cy, cz});
    const double k1 = load_f64(rdram, kK1), k2 = load_f64(rdram, kK2), k3 = load_f64(rdram, kK3), k4 = load_f64(rdram, kK4);
    // The routine takes doubles in f12 and f14 and returns a double in f0, so the floats are
    // widened first. y comes first, as usual for an arctangent of two arguments.
    const auto atan2_game = [&](float y, float x) {
        set_fpr_f64(ctx, 12, static_cast<double>(y));
        set_fpr_f64(ctx, 14, static_cast<double>(x));
        call_func(func_80015D70, rdram, ctx);
        return fpr_f64(ctx, 0);
    };
    const double a = atan2_game(load_f32(rdram, cy + 8), load_f32(rdram, cx + 8));
    // Both branches reverse the direction of the heading; positive angles are also moved up by k1.
    // The quotient by k2 is then a share of a turn, which k3 and k4 scale to texture units.
    const double u = a > 0.0 ? k1 - a : -a;
    const std::int32_t hs = trunc_w(((u / k2) * k3) * k4);
    double b = atan2_game(load_f32(rdram, cz + 4), load_f32(rdram, cz + 8));
    // Moves the lower half of the pitch range up by one turn, so that b / k2 is not negative.
    if (b < 0.0) b = b + k2;
    const std::int32_t ps = trunc_w(((b / k2) * k3) * k4);
    store_u16(rdram, fx::kGlobalAlpha, 255);
    if (e != 0) {
        // The scroll total is kept in units of 1/1024 and grows by the environment's speed on each
        // call. A negative speed works too: the addition wraps in 32 bits and so scrolls
        // backwards.
        const float step = load_f32(rdram, e + kEnvScroll) * 1024.0f;
        const std::uint32_t inc = step < 2147483648.0f ? static_cast<std::uint32_t>(trunc_w(step))
                                                       : static_cast<std::uint32_t>(trunc_w(step - 2147483648.0f)) | 0x80000000u;
        store_u32(rdram, fx::kSkyScroll, load_u32(rdram, fx::kSkyScroll) + inc);
        store_u8(rdram, fx::kBackdropAlpha, load_u8(rdram, e + kEnvAlpha));
    } else {
        store_u8(rdram, fx::kBackdropAlpha, 0);
    }
    const std::uint32_t scroll = load_u32(rdram, fx::kSkyScroll);
    // A step of 256 is a quarter texel per pixel, so the sky is drawn four times enlarged. The two
    // stores that follow replace the zero s and t of the record.
    fx::view_rect(rdram, rec, view, 256);
    // Horizontally half of the scroll total is added, vertically an eighth. A total of 1024 moves
    // s by 512 and t by 128, so the drift runs four times as fast sideways as up or down.
    store_u32(rdram, rec + 20, static_cast<std::uint32_t>(hs * 8) + (scroll >> 1));
    store_u32(rdram, rec + 24, static_cast<std::uint32_t>(ps * 8) + (scroll >> 3));
    const std::uint32_t mat = load_u32(rdram, fx::kSkyMaterial);
    // Kind 2, and the case without an environment, go to another writer that takes no sixth
    // argument. Both results end up in the main cursor.
    if (e != 0 && load_u8(rdram, e + kEnvSkyKind) != 2) {
        fx::write_rect(rdram, ctx, frame, kMainCursor, rec, mat, view, 0x04000002u, 8);
    } else {
        frame.set_arg(rdram, 4, 0x04000002u);
        store_u32(rdram, kMainCursor, callv(rdram, ctx, func_800931E8, {load_u32(rdram, kMainCursor), rec, mat, view}));
    }
}

// ---------------------------------------------------------------------------------------
// Material records.

namespace {
// Nine words. func_8008AEAC reads flags at 0x00, the colour at 0x04, scroll speeds at 0x08 and
// 0x0C, a direct texture at 0x1C and an animation at 0x20.
constexpr std::uint32_t kMaterialSize = 36;
}  // namespace

// A new material record (flags 0xFFFF, colour 0xF0F0F0FF, the rest 0); its address at a0.
TARVO_FUNC(func_80087DF0) {
    const std::uint32_t out = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t m = callv(rdram, ctx, func_80080184, {kMaterialSize});
    store_u32(rdram, out, m);
    // The flags of a new record include 0x400, the bit that makes func_8008AEAC drop culling. With
    // texture and animation both 0 the material draws untextured until one of them is filled in.
    store_u32(rdram, m, 0x0000FFFFu);
    store_u32(rdram, m + 4, 0xF0F0F0FFu);
    for (std::uint32_t i = 8; i < kMaterialSize; i += 4) store_u32(rdram, m + i, 0);
}

// A new material record at a0, copied from a1.
TARVO_FUNC(func_80087E6C) {
    const std::uint32_t out = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80087DF0, {out});
    // The new record's address comes back through the word at a0, not through v0. All nine words
    // are then copied, so the defaults do not survive, and the texture and animation addresses are
    // shared with the source.
    const std::uint32_t m = load_u32(rdram, out);
    for (std::uint32_t i = 0; i < kMaterialSize; i += 4) store_u32(rdram, m + i, load_u32(rdram, src + i));
}

// Writes the word at a0; the routine below reads it back.
TARVO_FUNC(func_80087ED4) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }
// The flags word at a1, and in v0: one caller reads it from v0, and the three instructions of
// the routine (load, return, store in the delay slot) leave it there when loaded into v0.
TARVO_FUNC(func_80087EDC) {
    const std::uint32_t flags = load_u32(rdram, arg_u32(ctx, 0));
    store_u32(rdram, arg_u32(ctx, 1), flags);
    set_ret(ctx, flags);
}
// Clears one bit of the word at a0 and keeps the other 31.
TARVO_FUNC(func_80087F1C) { store_u32(rdram, arg_u32(ctx, 0), load_u32(rdram, arg_u32(ctx, 0)) & ~0x400000u); }

// The renderer's empty start-up step.
TARVO_FUNC(func_80088810) {}

// ---------------------------------------------------------------------------------------
// Model matrices: float matrices from the game's transforms, the range test of their
// translation, and the conversion to the console's fixed-point matrix.

namespace {
constexpr std::uint32_t kViewTransform = 0x800E1AC4u;
// Layout of a transform: three position floats at 0x04 and a 3 x 3 rotation of floats at 0x34. The
// rotation ends at 0x58, which is the 88 bytes of kTransformSize.
constexpr std::uint32_t kTfPos = 0x04, kTfRotAux = 0x34;
constexpr std::uint32_t kOutOfRange = static_cast<std::uint32_t>(-7);

// 0x46B3B000 is 23000.0. Translations are multiplied by the world scale when they are converted,
// and a fixed-point element holds a signed 16-bit whole part. The bound thus keeps the scaled
// value under 23000, well below 32767.
float range_limit(const std::uint8_t* rdram) { return std::bit_cast<float>(0x46B3B000u) / load_f32(rdram, kWorldScale); }

bool translation_in_range(const std::uint8_t* rdram, std::uint32_t m) {
    const float l = range_limit(rdram);
    // The translation is the last row of the matrix, which begins at 0x30. One component beyond
    // the limit in either direction is enough to refuse the model.
    for (std::uint32_t i = 0; i < 3; ++i)
        if (abs_s(load_f32(rdram, m + 0x30 + 4 * i)) > l) return false;
    return true;
}

// Float matrices are stored row by row, 16 bytes a row, and are applied to row vectors, so row 3
// is the translation.
float elem(const std::uint8_t* rdram, std::uint32_t m, std::uint32_t r, std::uint32_t c) { return load_f32(rdram, m + 16 * r + 4 * c); }
void set_elem(std::uint8_t* rdram, std::uint32_t m, std::uint32_t r, std::uint32_t c, float v) { store_f32(rdram, m + 16 * r + 4 * c, v); }

void finish_columns(std::uint8_t* rdram, std::uint32_t m) {
    for (std::uint32_t r = 0; r < 3; ++r) set_elem(rdram, m, r, 3, 0.0f);
    set_elem(rdram, m, 3, 3, 1.0f);
}

// Kind 3 is a sprite part. The list of kinds is read without a look at the part count;
// func_8008CCEC has already turned away models with a count of 0.
bool first_part_is_sprite(const std::uint8_t* rdram, std::uint32_t model) {
    return load_u32(rdram, load_u32(rdram, model + 0x0C)) == 3;
}

float column_length(std::uint8_t* rdram, cpu_context* ctx, float sum) {
    if (sum >= 0.0f) return sqrt_s(sum);
    set_fpr_f32(ctx, 12, sum);  // negative or NaN: the game's routine gives NaN
    call_func(func_80003650, rdram, ctx);
    return fpr_f32(ctx, 0);
}

// A sprite part's matrix keeps only the lengths of its first two columns on the diagonal.
void column_lengths(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t m) {
    // Only elements (0, 0) and (1, 1) are replaced; the rest stays as it was. func_8008C268 reads
    // just these two and row 3. A part turned by 90 degrees keeps its size, because the length of
    // a column does not depend on the turn.
    auto sq = [&](std::uint32_t r, std::uint32_t c) { return elem(rdram, m, r, c) * elem(rdram, m, r, c); };
    const float a = (sq(1, 0) + sq(0, 0)) + sq(2, 0);
    const float b = (sq(1, 1) + sq(0, 1)) + sq(2, 1);
    set_elem(rdram, m, 0, 0, column_length(rdram, ctx, a));
    set_elem(rdram, m, 1, 1, column_length(rdram, ctx, b));
}
}  // namespace

// Float matrix a0 to fixed-point matrix a1; rows 0-2 scaled by a2 (float bits), the translation
// by the world scale.
TARVO_FUNC(func_80087F40) {
    const std::uint32_t src = arg_u32(ctx, 0), dst = arg_u32(ctx, 1);
    const float s = std::bit_cast<float>(arg_u32(ctx, 2));
    // 65536.0, the scale of a number with 16 fraction bits.
    const float big = std::bit_cast<float>(0x47800000u);
    const float row_scale = s * big, move_scale = load_f32(rdram, kWorldScale) * big;
    for (std::uint32_t r = 0; r < 4; ++r) {
        const float k = r < 3 ? row_scale : move_scale;
        std::uint32_t e[4];
        // The value is cut towards zero and must fit 32 bits after scaling, which is why the
        // matrix builders test the translation first. Column 3 of the source is not read; it
        // becomes 0, 0, 0, 1.
        for (std::uint32_t c = 0; c < 3; ++c) e[c] = static_cast<std::uint32_t>(trunc_w(elem(rdram, src, r, c) * k));
        e[3] = r < 3 ? 0u : 0x00010000u;  // 1.0 at (3, 3)
        for (std::uint32_t k2 = 0; k2 < 2; ++k2) {
            const std::uint32_t hi = e[2 * k2], lo = e[2 * k2 + 1];
            // The console's format keeps the 16 whole halves in the first 32 bytes and the 16
            // fraction halves in the next 32. 1.5 is 0x00018000, so 0x0001 goes to the first block
            // and 0x8000 to the second.
            store_u32(rdram, dst + r * 8 + k2 * 4, (hi & 0xFFFF0000u) | (lo >> 16));
            store_u32(rdram, dst + 0x20 + r * 8 + k2 * 4, (hi << 16) | (lo & 0xFFFFu));
        }
    }
}

// v0 = 1 when the translation of matrix a2 fits the fixed-point range, else -7 (a0 is not read).
TARVO_FUNC(func_800882C4) { set_ret(ctx, translation_in_range(rdram, arg_u32(ctx, 2)) ? 1u : kOutOfRange); }

// The model matrix a1 from the transform held in `direct_transform`, mirrored in x and z.
TARVO_FUNC(func_800880F0) {
    const std::uint32_t model = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    call_func(func_800A01B0, rdram, ctx);
    // The address of the transform comes back in v0 and is taken before another call can overwrite
    // the register.
    const std::uint32_t d = reg_u32(ctx, v0);
    set_elem(rdram, out, 3, 0, neg_s(load_f32(rdram, d + kTfPos)));
    set_elem(rdram, out, 3, 1, load_f32(rdram, d + kTfPos + 4));
    set_elem(rdram, out, 3, 2, neg_s(load_f32(rdram, d + kTfPos + 8)));
    // The translation is written and tested before the rotation, so a model out of range costs
    // little. On -7 the rest of the matrix is left unwritten and must not be used.
    if (!translation_in_range(rdram, out)) return set_ret(ctx, kOutOfRange);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t row = d + kTfRotAux + 12 * i;
        set_elem(rdram, out, i, 0, neg_s(load_f32(rdram, row)));
        set_elem(rdram, out, i, 1, load_f32(rdram, row + 4));
        set_elem(rdram, out, i, 2, neg_s(load_f32(rdram, row + 8)));
    }
    finish_columns(rdram, out);
    if (first_part_is_sprite(rdram, model)) column_lengths(rdram, ctx, out);
    set_ret(ctx, 1);
}

// The model matrix a2 in view space: `view_transform` composed with the camera's transform
// (camera node from the word at a1); a3 receives the negated model position.
TARVO_FUNC(func_80088328) {
    const std::uint32_t model = arg_u32(ctx, 0), cam = arg_u32(ctx, 1), out = arg_u32(ctx, 2), vec = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = load_u32(rdram, kViewTransform);
    const std::uint32_t node = load_u32(rdram, cam);
    // These are the camera transform's rotation and position: the transform starts 0x0C into the
    // node, so 0x0C + 0x34 = 0x40 and 0x0C + 0x04 = 0x10.
    const std::uint32_t mrot = node + 0x40, t = node + 0x10;
    const float p[3] = {load_f32(rdram, c + kTfPos), load_f32(rdram, c + kTfPos + 4), load_f32(rdram, c + kTfPos + 8)};
    for (std::uint32_t i = 0; i < 3; ++i) store_f32(rdram, vec + 4 * i, neg_s(p[i]));
    auto m = [&](std::uint32_t i, std::uint32_t j) { return load_f32(rdram, mrot + 12 * i + 4 * j); };
    float d[3];
    // Row vector times camera rotation; the camera's own translation is added below. x and z
    // change sign there, as in func_800880F0.
    for (std::uint32_t j = 0; j < 3; ++j) d[j] = (p[1] * m(1, j) + p[0] * m(0, j)) + p[2] * m(2, j);
    set_elem(rdram, out, 3, 0, neg_s(d[0] + load_f32(rdram, t)));
    set_elem(rdram, out, 3, 1, d[1] + load_f32(rdram, t + 4));
    set_elem(rdram, out, 3, 2, neg_s(d[2] + load_f32(rdram, t + 8)));
    const bool sprite = first_part_is_sprite(rdram, model);
    // The return value is 0 for a model that starts with a sprite and 1 for others. Both mean
    // success; func_8008CCEC tests only for a negative value.
    std::uint32_t result = 0;
    if (sprite) {
        if (!translation_in_range(rdram, out)) return set_ret(ctx, kOutOfRange);
    } else {
        // The called routine takes the matrix in a2 and ignores the arguments before it, so just
        // that register is loaded.
        set_reg(ctx, a2, out);
        // argcheck: unused a0
        call_func(func_800882C4, rdram, ctx);
        result = reg_u32(ctx, v0);
        if (static_cast<std::int32_t>(result) < 0) return set_ret(ctx, result);
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t row = c + kTfRotAux + 12 * i;
        const float r[3] = {load_f32(rdram, row), load_f32(rdram, row + 4), load_f32(rdram, row + 8)};
        for (std::uint32_t j = 0; j < 3; ++j) {
            // The product of the model's rotation and the camera's, element by element. Only the x
            // and z columns are negated, to match the translation.
            const float v = (r[1] * m(1, j) + r[0] * m(0, j)) + r[2] * m(2, j);
            set_elem(rdram, out, i, j, j == 1 ? v : neg_s(v));
        }
    }
    finish_columns(rdram, out);
    if (sprite) column_lengths(rdram, ctx, out);
    if (!translation_in_range(rdram, out)) return set_ret(ctx, kOutOfRange);
    set_ret(ctx, result);
}

// Draws model a1 under a light list of the caller's entry a2 and a faint blue ambient light.
TARVO_FUNC(func_80088770) {
    const std::uint32_t view = arg_u32(ctx, 0), model = arg_u32(ctx, 1), light = arg_u32(ctx, 2), flags = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0xB0);
    const std::uint32_t ambient = frame.addr(0x10);
    // An ambient light record built in the frame: byte 0 switches it on, byte 2 is the type, 4,
    // and the colour floats start at 0x10. Blue is 0.02; func_8008DB04 turns such a record into
    // the bytes 38, 38 and 43.
    store_u8(rdram, ambient + 0x00, 1);
    store_u8(rdram, ambient + 0x02, 4);
    store_f32(rdram, ambient + 0x10, 0.0f);
    store_f32(rdram, ambient + 0x14, 0.0f);
    store_u32(rdram, ambient + 0x18, 0x3CA3D70Au);
    // The same routine is called before the two lights are added and again after the drawing. The
    // second call comes while the ambient record still exists, as it lies in this frame and is
    // gone after the return.
    call_func(func_8008759C, rdram, ctx);
    // argcheck: unused a0
    callv(rdram, ctx, func_800874EC, {0, light});
    // argcheck: unused a0
    callv(rdram, ctx, func_800874EC, {0, ambient});
    callv(rdram, ctx, func_8008D818, {view, model, flags, flags});
    call_func(func_8008759C, rdram, ctx);
}

// ---------------------------------------------------------------------------------------
// Model draw entry and the backward-growing tail of the sub display list.

namespace {
constexpr std::uint32_t kMtxCursorW = 0x800C0A48u,
                        kVtxCursorW = 0x800C0A4Cu, kSubBackEnd = 0x800E0DD0u;
// The sub buffer is filled from both ends: the normal list grows upwards from kSubCursor, the
// backward list downwards from kSubBackCursor. A placeholder in the normal list marks where the
// backward list is to be called.
constexpr std::uint32_t kPlaceholder = 0x800C3DE8u, kPlaceholderWritten = 0x800C3D57u, kBackBatches = 0x800C3D58u,
                        kModelDrawStart = 0x800E3214u, kViewSpaceModel = 0x800C4600u, kUncachedEmit = 0x800C3D52u,
                        kBackListEnabled = 0x800C3D59u, kNoDepthMode = 0x800BF7E0u, kInSubList = 0x800C3D50u,
                        kLightsCopied = 0x800C3D60u, kLightingDisabled = 0x800C3D6Bu, kLightDlStart = 0x800C3D9Cu,
                        kLightDlEnd = 0x800C3DA0u;

// Writes a command at a fixed address and moves no cursor, unlike fx::put. It is used for commands
// filled in later and for lists kept in a local cursor.
void put_at(std::uint8_t* rdram, std::uint32_t at, std::uint32_t w0, std::uint32_t w1) {
    store_u32(rdram, at, w0);
    store_u32(rdram, at + 4, w1);
}
// The separator before each batch: pipe sync, call of the frame's root list, pipe sync (upwards from h).
void put_separator_below(std::uint8_t* rdram, std::uint32_t h) {
    // Written from the top down but read from the bottom up. The 24 bytes lie directly under h, so
    // the display processor runs through them into the batch that starts at h.
    put_at(rdram, h - 8, 0xE7000000u, 0);
    put_at(rdram, h - 16, 0x06000000u, 0x01000000u);
    put_at(rdram, h - 24, 0xE7000000u, 0);
}
}  // namespace

// Copies (a2 >> 2) words from a1 to a0, last word first.
TARVO_FUNC(func_8008D560) {
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    // Copying from the end allows the target to overlap the source from above, which is how
    // func_8008D738 uses it. Lengths that are not a multiple of 4 are rounded down: 10 bytes copy
    // 2 words.
    for (std::uint32_t i = arg_u32(ctx, 2) >> 2; i-- > 0;) store_u32(rdram, dst + 4 * i, load_u32(rdram, src + 4 * i));
}

// Opens the backward list below the last slot a0 of the sub buffer.
TARVO_FUNC(func_8008D598) {
    const std::uint32_t end = arg_u32(ctx, 0);
    // The end command takes the topmost slot and its address is remembered, so func_8008D630 can
    // go back to an empty list. The separator takes the 24 bytes under it, which puts the cursor
    // at end - 32.
    store_u32(rdram, kSubBackEnd, end - 8);
    put_at(rdram, end - 8, 0xB8000000u, 0);
    put_separator_below(rdram, end - 8);
    store_u32(rdram, kSubBackCursor, end - 32);
    store_u32(rdram, kPlaceholder, 0);
    store_u8(rdram, kPlaceholderWritten, 0);
    store_u8(rdram, kBackBatches, 0);
    set_ret(ctx, end - 32);
}

// Closes the backward list: the view's placeholder calls it, or becomes a no-op.
TARVO_FUNC(func_8008D630) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t placeholder = load_u32(rdram, kPlaceholder);
    // Without a placeholder there is no place to call the list from, and without depth no batches
    // are collected. The state is reset all the same, so the next view starts clean, and v0 is 0.
    if (load_u8(rdram, kNoDepthMode) != 0 || placeholder == 0 || load_u8(rdram, kPlaceholderWritten) == 0) {
        store_u32(rdram, kPlaceholder, 0);
        store_u8(rdram, kPlaceholderWritten, 0);
        return set_ret(ctx, 0);
    }
    const std::uint32_t d = load_u32(rdram, kSubBackCursor);
    bool called = false;
    // The last separator is written only if more than 400 bytes lie between the two ends of the
    // buffer. Otherwise the placeholder becomes a no-op and the batches collected so far are not
    // drawn.
    if (load_u32(rdram, kSubCursor) < d - 400) {
        put_separator_below(rdram, d);
        store_u32(rdram, kSubBackCursor, d - 24);
        if (load_u8(rdram, kBackBatches) != 0) {
            // The placeholder becomes a call of the lowest address. From there the lists run
            // upwards through the batches to the end command and return to the normal list.
            put_at(rdram, placeholder, 0x06000000u, d - 24);
            called = true;
        }
    }
    if (!called) {
        put_at(rdram, placeholder, 0xC0000000u, 0);
        store_u32(rdram, kSubBackCursor, load_u32(rdram, kSubBackEnd));
    }
    store_u32(rdram, kPlaceholder, 0);
    store_u8(rdram, kPlaceholderWritten, 0);
    call_func(os_noop_entry, rdram, ctx);
    set_ret(ctx, load_u32(rdram, kSubBackCursor));
}

// Moves the current model's commands from the sub list into the backward list.
TARVO_FUNC(func_8008D738) {
    const std::uint32_t start = load_u32(rdram, kModelDrawStart), cur = load_u32(rdram, kSubCursor);
    // No commands since the model's start means there is nothing to move, and no batch is counted.
    if (cur == start) return;
    StackFrame frame(ctx, 0x20);
    // Rounded down to whole 8-byte commands. The new head lies n bytes below the old one, and the
    // separator goes below that.
    const std::uint32_t n = (cur - start) & ~7u;
    const std::uint32_t h = load_u32(rdram, kSubBackCursor) - n;
    store_u32(rdram, kSubBackCursor, h);
    call_func(os_noop_entry, rdram, ctx);
    callv(rdram, ctx, func_8008D560, {h, start, n});
    call_func(os_noop_entry, rdram, ctx);
    put_separator_below(rdram, h);
    store_u32(rdram, kSubBackCursor, h - 24);
    store_u8(rdram, kBackBatches, static_cast<std::uint8_t>(load_u8(rdram, kBackBatches) + 1));
    // Winding the normal cursor back removes the model from the normal list. Since every batch
    // goes below the one before, the batches run in the reverse order of their drawing calls. That
    // is why a moved model must carry its whole state with it, which kUncachedEmit provides for.
    store_u32(rdram, kSubCursor, start);
}

// Draws model a1 of view a0 (flags a2) into the main or the sub list.
TARVO_FUNC(func_8008D818) {
    const std::uint32_t view = arg_u32(ctx, 0), model = arg_u32(ctx, 1), flags = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    auto byte = [&](std::uint32_t a) { return load_u8(rdram, a) != 0; };
    auto set = [&](std::uint32_t a, std::uint8_t v) { store_u8(rdram, a, v); };
    const std::uint32_t room = callv(rdram, ctx, func_80083F5C,
                                     {load_u32(rdram, kMainCursor), load_u32(rdram, kSubCursor),
                                      load_u32(rdram, kMtxCursorW), load_u32(rdram, kVtxCursorW)});
    // The body is a lambda so that its early return still reaches the two resets at the end: the
    // view-space request and the uncached mode hold for one model only.
    [&] {
        if (room == 0) return;
        if (byte(kViewSpaceModel)) set(kUncachedEmit, 1);
        store_u32(rdram, kModelDrawStart, load_u32(rdram, kSubCursor));
        // Without depth there is no backward list. Otherwise the first model of a view leaves a
        // no-op as the placeholder, and the model's start is set after it, so that func_8008D738
        // does not move the placeholder along with the model.
        if (byte(kNoDepthMode)) {
            set(kUncachedEmit, 0);
        } else if (!byte(kPlaceholderWritten)) {
            const std::uint32_t p = load_u32(rdram, kSubCursor);
            store_u32(rdram, kPlaceholder, p);
            put_at(rdram, p, 0xC0000000u, 0);
            store_u32(rdram, kSubCursor, p + 8);
            set(kPlaceholderWritten, 1);
            store_u32(rdram, kModelDrawStart, p + 8);
        }
        if (!byte(kBackListEnabled)) set(kUncachedEmit, 0);
        const std::uint32_t model_flags = model != 0 ? load_u16(rdram, model + 0x32) : 0u;
        // Of ordinary models only those with flag bit 0 go to the backward list. That bit also
        // turns lighting off, as func_8008CCEC passes it on as draw flag 0x1000.
        if (model != 0 && byte(kUncachedEmit) && !(model_flags & 0x0001u)) set(kUncachedEmit, 0);
        bool to_sub = true;
        // Draw flag 0x8 asks for opaque drawing, unless the model's own bit 0x4000 objects. With
        // depth such a model goes to the main list, slot 0; without depth it goes to the sub list,
        // unlit.
        if ((flags & 0x8u) && !(model_flags & 0x4000u)) {
            if (!byte(kNoDepthMode)) {
                set(kUncachedEmit, 0);
                set(kInSubList, 0);
                set(kLightingDisabled, 0);
                frame.set_arg(rdram, 4, 0);
                store_u32(rdram, kMainCursor, callv(rdram, ctx, func_8008CCEC, {load_u32(rdram, kMainCursor), model, view, flags}));
                to_sub = false;
            } else {
                set(kLightingDisabled, 1);
                set(kInSubList, 1);
            }
        } else {
            set(kInSubList, 1);
            // For a model in view space this sets the mode again even if one of the tests above
            // cleared it.
            if (byte(kViewSpaceModel)) set(kUncachedEmit, 1);
            if (byte(kUncachedEmit)) {
                set(kLightingDisabled, 1);
            } else if (byte(kLightsCopied)) {
                // The lights have already been copied to the sub list, so nothing is written
                // again. A start of 0 means func_8008DB04 skipped the lights, and lighting stays
                // off.
                if (load_u32(rdram, kLightDlStart) == 0) set(kLightingDisabled, 1);
            } else if (load_u32(rdram, kLightDlStart) != 0) {
                const std::uint32_t from = load_u32(rdram, kLightDlStart);
                const std::uint32_t n = load_u32(rdram, kLightDlEnd) - from;
                // func_8008DB04 writes the light commands to the main list. The first lit model in
                // the sub list takes a copy of them, because the two lists do not share the order
                // in which state is set.
                callv(rdram, ctx, func_8000C12C, {load_u32(rdram, kSubCursor), from, n});
                set(kLightsCopied, 1);
                set(kLightingDisabled, 0);
                store_u32(rdram, kSubCursor, load_u32(rdram, kSubCursor) + n);
            } else {
                set(kLightingDisabled, 1);
            }
        }
        if (to_sub) {
            frame.set_arg(rdram, 4, 1);
            store_u32(rdram, kSubCursor, callv(rdram, ctx, func_8008CCEC, {load_u32(rdram, kSubCursor), model, view, flags}));
            set(kInSubList, 0);
        }
        // The mode is read again here, since func_8008CCEC clears it when it refuses the model,
        // and then there is nothing to move.
        if (byte(kUncachedEmit)) call_func(func_8008D738, rdram, ctx);
    }();
    set(kViewSpaceModel, 0);
    set(kUncachedEmit, 0);
}

// ---------------------------------------------------------------------------------------
// Model parts: display-list parts and projected sprites.

namespace {
constexpr std::uint32_t kPartSegment = 0x800E31B4u, kSpriteMatrix = 0x800C3DA4u, kSpriteMaterialSet = 0x800C5558u;
constexpr std::uint32_t kView0ScaleX = 0x800E1B30u, kView0ScaleY = 0x800F1858u, kScreenHalfW = 0x800EBA90u,
                        kScreenHalfH = 0x800F1800u, kView0YShift = 0x800E0CECu;
constexpr std::uint32_t kProjDepthScale = 0x800EBA9Cu, kProjDepthOffset = 0x800DFD2Cu, kProjWScale = 0x800F187Cu;
constexpr std::uint32_t kTexUls = 0x800F17E2u, kTexUlt = 0x800EB4E8u, kTexLrs = 0x800F28EEu, kTexLrt = 0x800F077Cu;
constexpr std::uint32_t kClampS = 0x800E30A8u, kClampT = 0x800E6210u, kGlobalAlpha = 0x800DFE54u;
constexpr std::uint32_t kViewProj = 0x88;
}  // namespace

// A display-list part: its material, its segment and a call of its list (a1 is not read).
TARVO_FUNC(func_8008C1A0) {
    std::uint32_t l = arg_u32(ctx, 0);
    const std::uint32_t part = arg_u32(ctx, 2), view = arg_u32(ctx, 3);
    const std::uint32_t flags = arg_u32(rdram, ctx, 4), face = arg_u32(rdram, ctx, 5), model_flags = arg_u32(rdram, ctx, 6),
                        k = arg_u32(rdram, ctx, 7);
    StackFrame frame(ctx, 0x28);
    // A part holds its material at 0, the address of its vertex data at 4 and its display list at
    // 8. If either address is missing, the cursor comes back unchanged.
    const std::uint32_t base = load_u32(rdram, part + 4), list = load_u32(rdram, part + 8);
    if (list == 0 || base == 0) return set_ret(ctx, l);
    // The face becomes the culling selector of func_8008AEAC, extended from 16 bits. The no-depth
    // byte is passed as the no-light argument, so parts drawn without depth are unlit.
    frame.set_arg(rdram, 4, static_cast<std::uint32_t>(static_cast<std::int16_t>(face)));
    frame.set_arg(rdram, 5, model_flags);
    frame.set_arg(rdram, 6, k);
    frame.set_arg(rdram, 7, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, kNoDepthMode))));
    l = callv(rdram, ctx, func_8008AEAC, {l, load_u32(rdram, part), view, flags});
    // The segment is pointed at this part's data just before its list is called, so the list can
    // address its vertices relative to the segment. Base and list are both made physical.
    put_at(rdram, l, 0xBC000006u | ((static_cast<std::uint32_t>(load_u16(rdram, kPartSegment)) << 10) & 0xFFFC00u),
            base - 0x80000000u);
    put_at(rdram, l + 8, 0x06000000u, list - 0x80000000u);
    set_ret(ctx, l + 16);
}

// A sprite part: the model's position and size projected to the screen and drawn as a
// texture rectangle with a depth, dithering off around it.
TARVO_FUNC(func_8008C268) {
    std::uint32_t l = arg_u32(ctx, 0);
    const std::uint32_t part = arg_u32(ctx, 1), view = arg_u32(ctx, 2), flags = arg_u32(ctx, 3);
    const std::uint32_t m = arg_u32(rdram, ctx, 4), anchor = arg_u32(rdram, ctx, 5), k = arg_u32(rdram, ctx, 6);
    if (part == 0) return set_ret(ctx, l);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t rect = frame.addr(0x30);
    const std::uint32_t sm = kSpriteMatrix;
    // The corner sums below read whole rows of this matrix, including elements that none of the
    // following lines write, so they depend on what this call leaves there.
    callv(rdram, ctx, func_8000328C, {sm, 64});
    set_elem(rdram, sm, 0, 0, elem(rdram, m, 0, 0) * load_f32(rdram, part + 4));
    set_elem(rdram, sm, 1, 1, elem(rdram, m, 1, 1) * load_f32(rdram, part + 8));
    set_elem(rdram, sm, 2, 2, 1.0f);
    for (std::uint32_t c = 0; c < 3; ++c) set_elem(rdram, sm, 3, c, elem(rdram, m, 3, c));
    set_elem(rdram, sm, 3, 3, 1.0f);
    const std::uint32_t material = load_u32(rdram, part);
    // func_8008F5E0 sets the byte when the list already has the material. Otherwise the set-up
    // runs and also writes the texture limits read further down.
    if (load_u8(rdram, kSpriteMaterialSet) == 0) {
        frame.set_arg(rdram, 4, 0);
        frame.set_arg(rdram, 5, 0);
        frame.set_arg(rdram, 6, k);
        frame.set_arg(rdram, 7, 1);
        l = callv(rdram, ctx, func_8008AEAC, {l, material, view, flags});
    }
    // Two opposite corners, centre minus and centre plus the two scaled axes. The sizes in the
    // part are therefore half extents: a width of 2 reaches from x - 2 to x + 2.
    float q0[4], q1[4];
    for (std::uint32_t c = 0; c < 4; ++c) {
        q0[c] = (elem(rdram, sm, 3, c) - elem(rdram, sm, 0, c)) - elem(rdram, sm, 1, c);
        q1[c] = (elem(rdram, sm, 3, c) + elem(rdram, sm, 0, c)) + elem(rdram, sm, 1, c);
    }
    if (anchor != 0) {
        const float ax = load_f32(rdram, anchor), ay = load_f32(rdram, anchor + 4), az = load_f32(rdram, anchor + 8);
        for (float* q : {q0, q1}) {
            // The anchor is an unmirrored offset while the matrix has x and z negated, so adding
            // it means subtracting in x and z and adding in y.
            q[0] = q[0] - ax;
            q[1] = q[1] + ay;
            q[2] = q[2] - az;
        }
    }
    const std::uint32_t vp = load_u32(rdram, view + kViewCamera) + kViewProj;
    auto project = [&](const float* q, std::uint32_t j) {
        return ((q[0] * elem(rdram, vp, 0, j) + q[1] * elem(rdram, vp, 1, j)) + q[2] * elem(rdram, vp, 2, j)) +
               q[3] * elem(rdram, vp, 3, j);
    };
    const float p0x = project(q0, 0), p0y = project(q0, 1), p0w = project(q0, 3);
    const float p1x = project(q1, 0), p1y = project(q1, 1);
    // Drops sprites behind the camera or too close to it; written this way it also drops a NaN.
    // Commands of the material set-up are already in the list, so the cursor behind them is
    // returned.
    if (!(p0w > 1.0f)) return set_ret(ctx, l);
    // Both corners are divided by the w of the first, which keeps the rectangle undistorted.
    const float r = 1.0f / p0w;
    const float x0 = p0x * r, y0 = p0y * r, x1 = p1x * r, y1 = p1y * r;
    const float hgt = static_cast<float>(load_u32(rdram, view + 0x14));
    const float shw = load_f32(rdram, kScreenHalfW), shh = load_f32(rdram, kScreenHalfH);
    const float sx = load_f32(rdram, kView0ScaleX), sy = load_f32(rdram, kView0ScaleY);
    const std::int32_t yshift = load_s32(rdram, kView0YShift);
    // Half size plus scaled position, in quarter pixels: with shw and sx both 160 and x0 = -0.25
    // the left edge is (160 - 40) * 4 = 480. The vertical values are taken from the bottom edge of
    // the view, because screen lines count downwards.
    const std::int32_t left = trunc_w((shw + sx * x0) * 4.0f), right = trunc_w((shw + sx * x1) * 4.0f);
    const std::int32_t bottom = trunc_w((hgt - (shh + sy * y0)) * 4.0f) + yshift;
    const std::int32_t top = trunc_w((hgt - (shh + sy * y1)) * 4.0f) + yshift;
    // The limits come from func_8008AEAC in quarter texels; times 8 they are in 1/32 texel. t
    // starts at the lower end and runs upwards, which is why its step is negated below.
    const std::int32_t ult8 = load_s16(rdram, kTexUlt) * 8;
    const std::int32_t lrs8 = load_s16(rdram, kTexLrs) * 8, lrt8 = load_s16(rdram, kTexLrt) * 8;
    const std::int32_t s0 = (load_s16(rdram, kTexUls) + 2) * 8;
    const std::int32_t t0 = trunc_w(static_cast<float>(lrt8 - ult8) + static_cast<float>(ult8));
    float ds = static_cast<float>(lrs8 - s0), dt = static_cast<float>(lrt8 - ult8);
    const float w = static_cast<float>(right - left) / 4.0f, h = static_cast<float>(bottom - top) / 4.0f;
    // Texture extent divided by pixels. 32 texels over 16 pixels give (1024 - 32) / 16 = 62,
    // stored as 62 * 32 = 1984, just under two texels per pixel. A size of 0 skips the division.
    if (w != 0.0f) ds = ds / w;
    if (h != 0.0f) dt = dt / h;
    // Mode 1 is mirroring. The doubled step fits the image and its mirrored copy into the
    // rectangle.
    if (load_u32(rdram, kClampS) == 1) ds = ds + ds;
    if (load_u32(rdram, kClampT) == 1) dt = dt + dt;
    float z = elem(rdram, m, 3, 2);
    if (anchor != 0) z = z - load_f32(rdram, anchor + 8);
    const float e = load_f32(rdram, kWorldScale) * z;
    // The quotient is a depth between -1 and 1, mapped to 0 to 1022 and then multiplied by 32, at
    // most 32704. The test below also drops infinities and NaN, such as those from e = 0.
    const float depth = ((load_f32(rdram, kProjDepthOffset) + e * load_f32(rdram, kProjDepthScale)) /
                             (e * load_f32(rdram, kProjWScale)) * 511.0f + 511.0f) * 32.0f;
    if (!(depth > 0.0f) || !(depth < 32767.0f)) return set_ret(ctx, l);
    const std::int32_t rv[4] = {left, top, right, bottom};
    for (std::uint32_t i = 0; i < 4; ++i) store_u32(rdram, rect + 4 * i, static_cast<std::uint32_t>(rv[i]));
    store_f32(rdram, rect + 0x10, depth);
    store_u32(rdram, rect + 0x14, static_cast<std::uint32_t>(s0));
    store_u32(rdram, rect + 0x18, static_cast<std::uint32_t>(t0));
    store_u32(rdram, rect + 0x1C, static_cast<std::uint32_t>(trunc_w(ds * 32.0f)));
    store_u32(rdram, rect + 0x20, static_cast<std::uint32_t>(trunc_w(dt * -32.0f)));
    put_at(rdram, l, 0xBA000402u, 0x30u);
    put_at(rdram, l + 8, 0xBA000602u, 0xC0u);
    l += 16;
    const std::uint32_t direct = load_u32(rdram, material + 0x1C);
    // An animated material has no direct texture. The first image of its list is used for the
    // type, whichever image is being shown.
    const std::uint32_t tex = direct != 0 ? direct : load_u32(rdram, load_u32(rdram, load_u32(rdram, material + 0x20)));
    const std::uint32_t type = load_u16(rdram, tex + 0x12) & 0xF00u;
    std::uint32_t mode = type == 0x100 ? 0x40000003u
                         : type == 0x200 ? 0x40000005u
                         : type == 0x300 ? 0x40000009u
                         : type == 0x400 ? 0x40000004u
                         : type == 0x500 ? 0x40000008u
                                         : 0x40000002u;
    if (load_u8(rdram, kNoDepthMode) == 0) mode |= 0x80000000u;
    const std::uint16_t saved_alpha = load_u16(rdram, kGlobalAlpha);
    if (type == 0x500) {
        // The opacity parameter comes from the direct texture; a material animated without one
        // takes it from the frame it shows (the game would read through a null pointer).
        const std::uint32_t a = load_u16(rdram, tex + 0x14);
        // Scales the global alpha by the texture's own opacity for this one rectangle: 128 and 200
        // give 128 * 200 / 255 = 100. The old value is put back right after the writer has run.
        store_u16(rdram, kGlobalAlpha, static_cast<std::uint16_t>(trunc_l(static_cast<float>(a) * static_cast<float>(saved_alpha) / 255.0f)));
    }
    frame.set_arg(rdram, 4, mode);
    frame.set_arg(rdram, 5, flags);
    l = callv(rdram, ctx, func_80091AF0, {l, rect, material, view});
    if (type == 0x500) store_u16(rdram, kGlobalAlpha, saved_alpha);
    put_at(rdram, l, 0xBA000402u, 0);
    put_at(rdram, l + 8, 0xBA000602u, 0x40u);
    set_ret(ctx, l + 16);
}

// ---------------------------------------------------------------------------------------
// The model writer: matrices, billboards, the view-projection product and the part dispatch.

namespace {
constexpr std::uint32_t kTranslationWeight = 0x800C3D34u;
constexpr std::uint32_t kTransformSize = 88;
}  // namespace

// a0 = direction a1 turned by the linear part of the direct transform.
TARVO_FUNC(func_8008CAA0) {
    const std::uint32_t out = arg_u32(ctx, 0), in = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    // v0 holds the address of the direct transform after this call and is passed on as the second
    // argument.
    call_func(func_800A01B0, rdram, ctx);
    callv(rdram, ctx, func_8007AADC, {out, reg_u32(ctx, v0), in});
}

// Turns transform a0 about its own z axis so that its x axis faces the position of a1.
TARVO_FUNC(func_8008CAE0) {
    const std::uint32_t x = arg_u32(ctx, 0), y = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x58);
    const std::uint32_t uv = frame.addr(0x20), ev = frame.addr(0x30), cv = frame.addr(0x40);
    float d[3];
    // The direction from a0 to a1, brought to length 1. If the two positions are equal it stays 0,
    // the cross product below is then 0 too, and the transform is left as it is.
    for (std::uint32_t i = 0; i < 3; ++i) d[i] = load_f32(rdram, y + kTfPos + 4 * i) - load_f32(rdram, x + kTfPos + 4 * i);
    const float l = sqrt_s(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (l != 0.0f) {
        const float inv = 1.0f / l;
        for (float& v : d) v = v * inv;
    }
    callv(rdram, ctx, func_8007C998, {x, uv});
    const float u[3] = {load_f32(rdram, uv), load_f32(rdram, uv + 4), load_f32(rdram, uv + 8)};
    // c is the cross product of the z axis u and the direction d. Its length is 0 when both lie on
    // one line; no turn about z can help then, so the routine returns without a change.
    float c[3] = {u[1] * d[2] - u[2] * d[1], u[2] * d[0] - u[0] * d[2], u[0] * d[1] - u[1] * d[0]};
    const float n = sqrt_s(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (!(n > 0.0f)) return;
    const float inv = 1.0f / n;
    for (float& v : c) v = v * inv;
    // e = c x u is the part of d at right angles to u. For u = (0, 0, 1) and d = (1, 0, 0), c is
    // (0, 1, 0) and e is (1, 0, 0). e, c and u become the new x, y and z axes.
    const float e[3] = {c[1] * u[2] - c[2] * u[1], c[2] * u[0] - u[2] * c[0], u[1] * c[0] - c[1] * u[0]};
    for (std::uint32_t i = 0; i < 3; ++i) {
        store_f32(rdram, ev + 4 * i, e[i]);
        store_f32(rdram, cv + 4 * i, c[i]);
    }
    callv(rdram, ctx, func_8007C6D4, {x, ev, cv, uv});
}

// Writes model a1 of view a2 (flags a3) at cursor a0 into the list chosen by stack word +0x10.
TARVO_FUNC(func_8008CCEC) {
    std::uint32_t l = arg_u32(ctx, 0);
    const std::uint32_t model = arg_u32(ctx, 1), view = arg_u32(ctx, 2);
    std::uint32_t flags = arg_u32(ctx, 3);
    const std::uint32_t k = arg_u32(rdram, ctx, 4);
    if (model == 0 || load_s32(rdram, model + 0x38) == 0) return set_ret(ctx, l);
    StackFrame frame(ctx, 0x200);
    const std::uint32_t mm = frame.addr(0x40), anchor = frame.addr(0x80), cm = frame.addr(0x90), saved = frame.addr(0xD0);
    const std::uint32_t scratch = frame.addr(0x128), inv = frame.addr(0x138), comp = frame.addr(0x190);
    const std::uint32_t cam = load_u32(rdram, view + kViewCamera);
    const std::uint32_t model_flags = load_u16(rdram, model + 0x32);
    // Draw flag 0x1000 is replaced by bit 0 of the model flags. func_8008AEAC leaves lighting off
    // when it is set.
    flags = (flags & ~0x1000u) | ((model_flags & 1u) << 12);
    const std::uint32_t built = load_u8(rdram, kViewSpaceModel) != 0
                                    ? callv(rdram, ctx, func_80088328, {model, cam, mm, scratch})
                                    : callv(rdram, ctx, func_800880F0, {model, mm});
    // The list being written has its cursor in l, and the word in memory is behind until the
    // caller stores the result. l therefore takes the place of that word in the test. Any k other
    // than 0 or 1 counts as no room.
    auto room = [&](std::uint32_t cursor) {
        if (k == 0)
            return callv(rdram, ctx, func_80083F5C, {cursor, load_u32(rdram, kSubCursor), load_u32(rdram, kMtxCursorW),
                                                     load_u32(rdram, kVtxCursorW)}) != 0;
        if (k == 1)
            return callv(rdram, ctx, func_80083F5C, {load_u32(rdram, kMainCursor), cursor, load_u32(rdram, kMtxCursorW),
                                                     load_u32(rdram, kVtxCursorW)}) != 0;
        return false;
    };
    // A model out of range or without room leaves the cursor as it was. The uncached mode is
    // cleared so that func_8008D818 does not go on to move anything.
    if (static_cast<std::int32_t>(built) < 0 || !room(l)) {
        store_u8(rdram, kUncachedEmit, 0);
        return set_ret(ctx, l);
    }
    const float w = load_f32(rdram, kWorldScale);
    // The model's vertices carry a scale of their own, stored at 0x28. g takes it out and puts the
    // world scale in.
    const float g = w / load_f32(rdram, model + 0x28);
    const std::uint32_t billboard = load_u32(rdram, model + 0x24);
    if (billboard == 1) {
        auto sq = [&](std::uint32_t r, std::uint32_t c) { return elem(rdram, mm, r, c) * elem(rdram, mm, r, c); };
        const float c0 = column_length(rdram, ctx, sq(0, 0) + sq(1, 0) + sq(2, 0));
        const float c1 = column_length(rdram, ctx, sq(0, 1) + sq(1, 1) + sq(2, 1));
        // The rotation is thrown away and only the sizes are kept: the model's x axis points along
        // -z, its y axis goes to x with length c0 and its z axis to y with length c1.
        const float rows[3][3] = {{0.0f, 0.0f, -1.0f}, {c0, 0.0f, 0.0f}, {0.0f, c1, 0.0f}};
        for (std::uint32_t r = 0; r < 3; ++r)
            for (std::uint32_t c = 0; c < 3; ++c) set_elem(rdram, mm, r, c, rows[r][c]);
    } else if (billboard == 2) {
        call_func(func_800A01B0, rdram, ctx);
        const std::uint32_t d = reg_u32(ctx, v0);
        const std::uint32_t kt = load_u32(rdram, cam) + 0x0C;
        // func_800880F0 reads the direct transform, so the turned version has to be put there for
        // a moment. The 88 bytes are saved first and put back once the matrix is built.
        for (std::uint32_t i = 0; i < kTransformSize; i += 4) store_u32(rdram, saved + i, load_u32(rdram, d + i));
        // Works relative to the camera: invert its transform, combine it with the model's, turn
        // the result about its z axis, and combine it with the camera's transform again.
        callv(rdram, ctx, func_8007AC90, {inv, kt});
        callv(rdram, ctx, func_8007B4E4, {comp, inv, d});
        callv(rdram, ctx, func_8008CAE0, {comp, inv});
        callv(rdram, ctx, func_8007B4E4, {d, kt, comp});
        callv(rdram, ctx, func_800880F0, {model, mm});
        for (std::uint32_t i = 0; i < kTransformSize; i += 4) store_u32(rdram, d + i, load_u32(rdram, saved + i));
    }
    // A sprite part of a model whose first part is not a sprite gets a zero anchor.
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, anchor + i, 0);
    if (first_part_is_sprite(rdram, model)) callv(rdram, ctx, func_8008CAA0, {anchor, load_u32(rdram, model)});
    const std::uint32_t p = load_u32(rdram, kMtxCursorW);
    if (!(model_flags & 1u)) {
        // Lit models need two matrices. The product with the camera's view-projection places the
        // vertices; the plain model matrix, with row scale 1, goes at p + 64 for the lighting.
        const std::uint32_t vp = cam + kViewProj;
        const float y = load_f32(rdram, kTranslationWeight);
        for (std::uint32_t j = 0; j < 4; ++j) {
            for (std::uint32_t r = 0; r < 3; ++r)
                set_elem(rdram, cm, r, j,
                         ((elem(rdram, mm, r, 0) * elem(rdram, vp, 0, j) + elem(rdram, mm, r, 1) * elem(rdram, vp, 1, j)) +
                          elem(rdram, mm, r, 2) * elem(rdram, vp, 2, j)) * g);
            set_elem(rdram, cm, 3, j,
                     (((elem(rdram, mm, 3, 0) * elem(rdram, vp, 0, j) + y * elem(rdram, vp, 3, j)) +
                       elem(rdram, mm, 3, 1) * elem(rdram, vp, 1, j)) + elem(rdram, mm, 3, 2) * elem(rdram, vp, 2, j)) * w);
        }
        callv(rdram, ctx, func_8000C1F0, {cm, p});
        callv(rdram, ctx, func_80087F40, {mm, p + 64, std::bit_cast<std::uint32_t>(1.0f)});
        store_u32(rdram, kMtxCursorW, p + 128);
        // The first command loads the model matrix, the next four put the ready product into the
        // microcode 16 bytes at a time. The order matters: loading a matrix afterwards would make
        // the microcode work out the product itself.
        put_at(rdram, l, 0x01020040u, p + 64);
        put_at(rdram, l + 8, 0x039E0010u, p);
        put_at(rdram, l + 16, 0x03980010u, p + 16);
        put_at(rdram, l + 24, 0x039A0010u, p + 32);
        put_at(rdram, l + 32, 0x039C0010u, p + 48);
        l += 40;
    } else {
        // An unlit model needs one matrix, which carries the scale g directly; the microcode
        // multiplies it with the projection.
        callv(rdram, ctx, func_80087F40, {mm, p, std::bit_cast<std::uint32_t>(g)});
        store_u32(rdram, kMtxCursorW, p + 64);
        put_at(rdram, l, 0x01020040u, p);
        l += 8;
    }
    auto parts = [&](std::uint32_t face) {
        for (std::uint32_t i = 0; static_cast<std::int32_t>(i) < load_s32(rdram, model + 0x38); ++i) {
            const std::uint32_t kind = load_u32(rdram, load_u32(rdram, model + 0x0C) + 4 * i);
            const std::uint32_t data = load_u32(rdram, load_u32(rdram, model + 0x10) + 4 * i);
            // Room is asked for again before every part, with the current cursor. A part without
            // room, of kind 0 or without data is skipped and the loop goes on.
            if (!room(l) || kind == 0 || data == 0) continue;
            if (kind == 3) {
                frame.set_arg(rdram, 4, mm);
                frame.set_arg(rdram, 5, anchor);
                frame.set_arg(rdram, 6, k);
                l = callv(rdram, ctx, func_8008C268, {l, data, view, flags});
            } else if (kind == 0x80) {
                frame.set_arg(rdram, 4, flags);
                frame.set_arg(rdram, 5, face);
                frame.set_arg(rdram, 6, model_flags);
                frame.set_arg(rdram, 7, k);
                // argcheck: unused a1
                l = callv(rdram, ctx, func_8008C1A0, {l, 0, data, view});
            }
        }
    };
    // 1 is the usual face and selects front culling, 0 selects back culling. Draw flag 0x80000
    // exchanges the two for the whole model.
    const std::uint32_t face = (flags & 0x80000u) ? 0u : 1u;
    parts(face);
    const std::uint32_t axis = load_u16(rdram, model + 0x30);
    // 0xFFFF means no second pass. Otherwise the model is drawn again with one axis reversed.
    // Mirroring turns the winding of the triangles around, so the second pass uses the opposite
    // face.
    if (axis != 0xFFFF) {
        // The axis is a row of the model matrix (0 to 2); other values would reach past it.
        if (axis < 4)
            for (std::uint32_t c = 0; c < 3; ++c) set_elem(rdram, mm, axis, c, neg_s(elem(rdram, mm, axis, c)));
        const std::uint32_t q = load_u32(rdram, kMtxCursorW);
        callv(rdram, ctx, func_80087F40, {mm, q, std::bit_cast<std::uint32_t>(g)});
        // Calls the list kept 8 bytes into the camera record. Adding 0x80000000 wraps in 32 bits
        // and gives the same physical address as taking it off.
        put_at(rdram, l, 0x06000000u, cam + 8 + 0x80000000u);
        put_at(rdram, l + 8, 0x01020040u, q);
        l += 16;
        store_u32(rdram, kMtxCursorW, q + 64);
        parts(face ^ 1u);
    }
    set_ret(ctx, l);
}

// ---------------------------------------------------------------------------------------
// Scene lights: the light stack as the microcode's light records for one object and view.

namespace {
constexpr std::uint32_t kLightStackW = 0x800E0D78u, kLightStackCountW = 0x800F1874u;

// Limits after the cut to an integer: 1.5 * 255 = 382.5 becomes 382 and then 255, and negative
// values become 0. The limit is an argument because ambient light stops at 80.
std::uint8_t colour_byte(float v, std::int64_t hi) {
    std::int64_t c = trunc_l(v);
    if (c > hi) c = hi;
    if (c < 0) c = 0;
    return static_cast<std::uint8_t>(c);
}

// The microcode's light record holds its colour twice, at 0 and at 4; both copies have to be the
// same.
void put_colour(std::uint8_t* rdram, std::uint32_t rec, const std::uint8_t c[3]) {
    for (std::uint32_t i = 0; i < 3; ++i) {
        store_u8(rdram, rec + i, c[i]);
        store_u8(rdram, rec + 4 + i, c[i]);
    }
}
}  // namespace

// Loads the stacked lights for node a0 seen from view a1 into the main list.
TARVO_FUNC(func_8008DB04) {
    const std::uint32_t node = arg_u32(ctx, 0), view = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t dir = frame.addr(0x20);
    // Start and end of the light commands are remembered so func_8008D818 can copy them to the sub
    // list. Nothing else may be written to the main list between the two marks.
    store_u32(rdram, kLightDlStart, load_u32(rdram, kMainCursor));
    // A node with this bit takes no lights. The start of 0 is the sign for that.
    if (load_u32(rdram, node + 0x30) & 0x20u) {
        store_u32(rdram, kLightDlStart, 0);
        return;
    }
    const std::uint32_t cam_node = load_u32(rdram, load_u32(rdram, view + kViewCamera));
    const std::uint32_t cam_tf = cam_node + 0x0C;
    const std::uint32_t pos = load_u32(rdram, node + 0x24) + kTfPos;
    const float p[3] = {load_f32(rdram, pos), load_f32(rdram, pos + 4), load_f32(rdram, pos + 8)};
    // The light records are placed in the vertex buffer, 16 bytes each. 0x86 is the index of the
    // first light, and each further light adds 2.
    std::uint32_t n = 0, index = 0x86, ambient = 0;
    std::uint32_t rec = load_u32(rdram, kVtxCursorW);
    auto load_light = [&](bool sync) {
        std::uint32_t l = load_u32(rdram, kMainCursor);
        put_at(rdram, l, 0x03000010u | index << 16, rec - 0x80000000u);
        l += 8;
        if (sync) {
            put_at(rdram, l, 0xE7000000u, 0);
            l += 8;
        }
        store_u32(rdram, kMainCursor, l);
    };
    auto loaded = [&] {
        load_light(true);
        index += 2;
        n += 1;
        rec += 16;
        store_u32(rdram, kVtxCursorW, load_u32(rdram, kVtxCursorW) + 16);
    };
    for (std::uint32_t i = 0; static_cast<std::int32_t>(i) < load_s32(rdram, kLightStackCountW); ++i) {
        const std::uint32_t e = load_u32(rdram, kLightStackW + 4 * i);
        if (load_u8(rdram, e) == 0) continue;
        const std::uint32_t type = load_u8(rdram, e + 2);
        if (type == 1) {
            // At most six lights are loaded, and the ambient one follows them.
            if (n >= 6) continue;
            std::uint8_t c[3];
            for (std::uint32_t ch = 0; ch < 3; ++ch) c[ch] = colour_byte(load_f32(rdram, e + 0x10 + 4 * ch) * 255.0f, 255);
            put_colour(rdram, rec, c);
            callv(rdram, ctx, func_8007ABC0, {dir, cam_tf, e + 0x04});
            // The direction as signed bytes of length 64, with x and z negated like the model
            // matrices.
            store_u8(rdram, rec + 8, static_cast<std::uint8_t>(trunc_w(-64.0f * load_f32(rdram, dir))));
            store_u8(rdram, rec + 9, static_cast<std::uint8_t>(trunc_w(64.0f * load_f32(rdram, dir + 4))));
            store_u8(rdram, rec + 10, static_cast<std::uint8_t>(trunc_w(-64.0f * load_f32(rdram, dir + 8))));
            call_func(os_noop_entry, rdram, ctx);
            loaded();
        } else if (type == 2) {
            const float r = load_f32(rdram, e + 0x20);
            float q = load_f32(rdram, e + 0x24), m;
            // m is the outer radius and q the share of it that is fully lit. A radius under 0.1 is
            // replaced by 0.5, with q taken against that radius. q is kept between 0.5 and 0.9, so
            // b - a below cannot be 0.
            if (r < 0.1f) {
                m = 0.5f;
                q = 2.0f * q;
            } else {
                m = r;
                q = q / r;
            }
            if (q < 0.5f) q = 0.5f;
            if (q > 0.9f) q = 0.9f;
            float v[3];
            // The stored position is added, so v is the offset from the light to the node when the
            // record holds the negated position.
            for (std::uint32_t k2 = 0; k2 < 3; ++k2) v[k2] = p[k2] + load_f32(rdram, e + 0x04 + 4 * k2);
            const float d2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            const float a = (q * m) * (q * m), b = m * m;
            // Brightness falls linearly with the squared distance, which saves a root. With radius
            // 10 and an inner part of 0.6, a is 36 and b is 100; a squared distance of 68 gives 32
            // * 255 / 64 = 127.5.
            const float k = d2 <= a ? 255.0f : d2 >= b ? 0.0f : (b - d2) * 255.0f / (b - a);
            if (k == 0.0f) continue;
            const float dist = column_length(rdram, ctx, d2);
            // Brings the direction to length 64. At distance 0 there is no direction, and the
            // three bytes become 0.
            const float f = dist != 0.0f ? 64.0f / dist : 0.0f;
            std::uint8_t c[3];
            for (std::uint32_t ch = 0; ch < 3; ++ch) c[ch] = colour_byte(1.5f * load_f32(rdram, e + 0x10 + 4 * ch) * k, 255);
            put_colour(rdram, rec, c);
            for (std::uint32_t i2 = 0; i2 < 3; ++i2) {
                auto rm = [&](std::uint32_t row) { return load_f32(rdram, cam_node + 0x1C + 12 * row + 4 * i2); };
                const std::int32_t b8 = f == 0.0f ? 0 : trunc_w((v[0] * f * rm(0) + v[1] * f * rm(1)) + v[2] * f * rm(2));
                // v points away from the light, so the signs are the reverse of those for a
                // directional light: y is negated, x and z are not.
                store_u8(rdram, rec + 8 + i2, static_cast<std::uint8_t>(i2 == 1 ? -b8 : b8));
            }
            call_func(os_noop_entry, rdram, ctx);
            // A seventh light is worked out but not loaded. The record position has not moved, so
            // the next light or the ambient one writes over it.
            if (n < 6) loaded();
        } else if (type == 4) {
            // With several ambient lights on the stack the last one is used.
            ambient = e;
        }
    }
    // The microcode needs at least one directional light besides the ambient one, so a black light
    // takes the place. Its direction has no effect on the picture.
    if (n == 0) {
        const std::uint8_t c[3] = {0, 0, 0};
        put_colour(rdram, rec, c);
        store_u8(rdram, rec + 8, 50);
        store_u8(rdram, rec + 9, static_cast<std::uint8_t>(-50));
        store_u8(rdram, rec + 10, 50);
        call_func(os_noop_entry, rdram, ctx);
        loaded();
    }
    std::uint8_t c[3] = {63, 63, 63};
    if (ambient != 0)
        for (std::uint32_t ch = 0; ch < 3; ++ch) c[ch] = colour_byte((0.15f + load_f32(rdram, ambient + 0x10 + 4 * ch)) * 255.0f, 80);
    put_colour(rdram, rec, c);
    for (std::uint32_t i = 0; i < 3; ++i) store_u8(rdram, rec + 8 + i, 0);
    call_func(os_noop_entry, rdram, ctx);
    // The ambient light takes the index directly after the last light, 0x88 for one light. It has
    // no direction, so those bytes are 0.
    index = 0x84 + 2 * (n + 1);
    load_light(false);
    store_u32(rdram, kVtxCursorW, load_u32(rdram, kVtxCursorW) + 16);
    const std::uint32_t l = load_u32(rdram, kMainCursor);
    // Tells the microcode how many lights there are, as 32 bytes for each including the ambient
    // one: 0x80000040 for one light.
    put_at(rdram, l, 0xBC000002u, 0x80000000u + 32 * (n + 1));
    store_u32(rdram, kMainCursor, l + 8);
    store_u32(rdram, kLightDlEnd, l + 8);
}

// ---------------------------------------------------------------------------------------
// Render-state selection for textured and untextured surfaces.

namespace {
// Offsets into the 72-byte render-state record. The selection routines fill a local record, and
// func_8008AEAC turns the differences from the cached one into commands.
constexpr std::uint32_t kRsGeometry = 0x00, kRsCycle = 0x1C, kRsMode1 = 0x20, kRsMode2 = 0x24, kRsCombineHi = 0x30,
                        kRsCombineLo = 0x34, kRsEnv = 0x38, kRsFogColor = 0x40, kRsFogKey = 0x44;
constexpr std::uint32_t kFlatShadeMode = 0x800C3D44u, kFogEnabledW = 0x800E1184u, kAntialias = 0x800C3D51u,
                        kDepthDisabled = 0x800DD068u, kTexelAddMode = 0x800C3D42u, kFogColorCurrentW = 0x800C3D00u,
                        kFogKeyCurrentW = 0x800F28B0u;
// Two-cycle mode, and the two settings for its first blender cycle: pass the colour on unchanged,
// or mix in fog by the shade alpha.
constexpr std::uint32_t kTwoCycle = 0x00100000u, kPass = 0x0C080000u, kFogShade = 0xC8000000u;

// The values index the rows of kBlend, so enum and table must keep the same order. The ending 1 or
// 2 is the blender cycle; in one-cycle mode both are written, in two-cycle mode the second goes
// with kPass or kFogShade.
enum Blend { Xlu1, Xlu2, Xlu2U, Opa1, Opa2, Edge1, Edge2 };
// Columns: AA with Z, AA without Z, no AA with Z, no AA without Z.
constexpr std::uint32_t kBlend[7][4] = {
    {0x004049D8u, 0x004041C8u, 0x00404A50u, 0x00404240u}, {0x001049D8u, 0x001041C8u, 0x00104A50u, 0x00104240u},
    {0x001049F8u, 0x001041C8u, 0x00104A70u, 0x00104240u}, {0x00442078u, 0x00442048u, 0x00442230u, 0x0C084000u},
    {0x00112078u, 0x00112048u, 0x00112230u, 0x03024000u}, {0x00443078u, 0x00443048u, 0x00443078u, 0x00443048u},
    {0x00113078u, 0x00113048u, 0x00113078u, 0x00113048u}};

struct Switches {
    bool z, aa, fog;
    std::uint32_t cull;
    bool translucent;
};

Switches read_switches(const std::uint8_t* rdram, std::uint32_t flags, std::uint32_t cull_sel) {
    Switches s{};
    s.z = load_u8(rdram, kDepthDisabled) == 0;
    s.aa = load_u8(rdram, kAntialias) != 0;
    s.fog = load_u32(rdram, kFogEnabledW) != 0;
    // Only the low 16 bits of the selector count. 0 removes back faces (0x2000), anything else
    // front faces (0x1000).
    s.cull = static_cast<std::int16_t>(cull_sel) == 0 ? 0x2000u : 0x1000u;
    // An alpha from 251 up is treated as opaque, and draw flag 0x8 forces that for any alpha.
    s.translucent = (flags & 0x8u) == 0 && load_u16(rdram, kGlobalAlpha) < 251;
    return s;
}

// Antialiasing off adds 2 to the column and depth off adds 1, so antialiasing without depth is
// column 1.
std::uint32_t blend(const Switches& s, Blend b) { return kBlend[b][(s.aa ? 0 : 2) + (s.z ? 0 : 1)]; }

// Environment colour, fog and the texture switch are not touched here; the callers write them
// separately where they are needed.
void put_state(std::uint8_t* rdram, std::uint32_t rs, std::uint32_t geometry, bool two_cycle, std::uint32_t mode1,
               std::uint32_t mode2, std::uint32_t hi, std::uint32_t lo) {
    store_u32(rdram, rs + kRsGeometry, geometry);
    store_u32(rdram, rs + kRsCycle, two_cycle ? kTwoCycle : 0u);
    store_u32(rdram, rs + kRsMode1, mode1);
    store_u32(rdram, rs + kRsMode2, mode2);
    store_u32(rdram, rs + kRsCombineHi, hi);
    store_u32(rdram, rs + kRsCombineLo, lo);
}

void copy_fog(std::uint8_t* rdram, std::uint32_t rs) {
    store_u32(rdram, rs + kRsFogColor, load_u32(rdram, kFogColorCurrentW));
    store_u32(rdram, rs + kRsFogKey, load_u32(rdram, kFogKeyCurrentW));
}
}  // namespace

// Render state for a surface with texture a1 (draw flags a2, culling selector a3) into the
// record at stack +0x14; v0 = a0.
TARVO_FUNC(func_80088820) {
    const std::uint32_t list = arg_u32(ctx, 0), tex = arg_u32(ctx, 1), flags = arg_u32(ctx, 2), cull = arg_u32(ctx, 3);
    const std::uint32_t rs = arg_u32(rdram, ctx, 5);
    set_ret(ctx, list);
    const std::uint32_t tf = load_u16(rdram, tex + 0x12);
    // Flat-shade mode uses one fixed state for every texture type. Depth is on, and only texture
    // flag 0x1000 still matters, adding texture generation.
    if (load_u32(rdram, kFlatShadeMode) != 0) {
        put_state(rdram, rs, 0x205u | ((tf & 0x1000u) ? 0x40000u : 0u), false, 0x00442230u, 0x00112230u, 0xFCFFFFFFu,
                  0xFFFDFCFEu);
        return;
    }
    const Switches s = read_switches(rdram, flags, cull);
    const std::uint32_t z = s.z ? 1u : 0u;
    const std::uint32_t type = tf & 0xF00u;
    // Textures with neither 0x1000 nor 0x8000 are multiplied by the shade colour. For types 0x000
    // and 0x100 the others show the texel without it.
    const bool plain = (tf & 0x9000u) == 0;
    const std::uint32_t alpha_param = load_u16(rdram, tex + 0x14);
    const std::uint32_t fogbits = s.fog ? 0x10000u : 0u;
    // Without fog the two fog fields keep the values copied from the cache, so no fog commands are
    // written for this surface.
    if (s.fog) copy_fog(rdram, rs);
    const std::uint32_t m1 = s.fog ? kFogShade : kPass;
    auto env = [&](std::uint32_t v) { store_u32(rdram, rs + kRsEnv, v); };
    switch (type) {
    case 0x000:
    case 0x100:
        if (s.translucent) {
            // Without fog one cycle is enough. Fog uses up the first blender cycle, so those
            // states run in two-cycle mode with the surface's own blend in the second. The
            // translucent states ignore the selector and cull back faces.
            if (!s.fog)
                put_state(rdram, rs, 0x2204u | z, false, blend(s, Xlu1), blend(s, Xlu2), plain ? 0xFC121A24u : 0xFCFF9BFFu,
                          plain ? 0xFF37FFFFu : 0xFF34FE7Fu);
            else
                put_state(rdram, rs, 0x12204u | z, true, kFogShade, blend(s, Xlu2), plain ? 0xFC121BFFu : 0xFCFF9BFFu,
                          plain ? 0xFFFFFE38u : 0xFFFCFE38u);
            env(load_u16(rdram, kGlobalAlpha));
        } else {
            // Type 0x100 uses the texture-edge blends, meant for cut-out images; type 0x000 uses
            // the opaque ones.
            const bool edge = type == 0x100;
            if (!s.fog)
                put_state(rdram, rs, 0x204u | s.cull | z, false, blend(s, edge ? Edge1 : Opa1), blend(s, edge ? Edge2 : Opa2),
                          plain ? 0xFC127E24u : 0xFCFFFFFFu, plain ? 0xFFFFF3F9u : 0xFFFCF279u);
            else
                put_state(rdram, rs, 0x10204u | s.cull | z, true, kFogShade, blend(s, edge ? Edge2 : Opa2),
                          plain ? 0xFC127FFFu : 0xFCFFFFFFu, plain ? 0xFFFFF238u : 0xFFFCF238u);
        }
        break;
    case 0x200:
        put_state(rdram, rs, (s.fog ? 0x12204u : 0x204u) | z, true, m1, blend(s, Xlu2), 0xFC121BFFu, 0xFFFFFE38u);
        // The colour part becomes 0 and the alpha comes from the texture's own opacity value at
        // 0x14.
        env(alpha_param);
        break;
    case 0x300:
        // No environment colour is written for this type: func_8008AEAC has already stored the
        // material's colour for types 0x300, 0x400 and 0x600.
        put_state(rdram, rs, 0x204u | fogbits | z, true, m1, blend(s, Xlu2), 0xFC522BFFu, s.fog ? 0xFFFFFE38u : 0xFF13FE3Fu);
        break;
    case 0x400: {
        std::uint32_t g = 0x204u | fogbits | z;
        // Flag 0x1000 adds back-face culling and selects the blend row that also updates depth.
        if (tf & 0x1000u) g = (g & ~0x1000u) | 0x2000u;
        const bool alt = (tf & 0x8000u) != 0;
        const std::uint32_t hi = s.fog ? (alt ? 0xFCFFABFFu : 0xFC122BFFu) : (alt ? 0xFCFFA9FFu : 0xFC1229FFu);
        const std::uint32_t lo = s.fog ? (alt ? 0xFFFCFE38u : 0xFFFFFE38u) : (alt ? 0xFF14FE3Fu : 0xFF17FE3Fu);
        put_state(rdram, rs, g, true, m1, blend(s, (tf & 0x1000u) ? Xlu2U : Xlu2), hi, lo);
        break;
    }
    case 0x500:
        put_state(rdram, rs, 0x204u | fogbits | z, true, m1, blend(s, Xlu2), 0xFC127FFFu, 0xFF17F23Fu);
        env(alpha_param);
        break;
    case 0x600:
        put_state(rdram, rs, 0x204u | fogbits | z, true, m1, blend(s, Xlu2), s.fog ? 0xFC521BFFu : 0xFC5265FFu,
                  s.fog ? 0xFFFFF438u : 0xFF13F23Fu);
        break;
    case 0x700:
    case 0x800: {
        // Both types use a fixed blend that ignores the switches, and keep the fog bit set even
        // without fog. The byte only chooses between two combiners for the two texture layers.
        const bool add = load_u8(rdram, kTexelAddMode) != 0;
        put_state(rdram, rs, 0x10204u | z, true, m1, 0x00112230u, add ? 0xFC60FE04u : 0xFCFFFE04u,
                  add ? 0xFFFD7DF8u : 0xFFFCFDF8u);
        break;
    }
    case 0x900:
        put_state(rdram, rs, 0x204u | fogbits | z, true, m1, blend(s, Xlu2), 0xFC126BFFu, 0xFFFF9238u);
        env(0x7Fu);
        break;
    // An unknown type writes nothing. The record then keeps the state copied from the cache, so
    // the surface is drawn with what the list had before.
    default:
        break;
    }
}

// Render state for an untextured surface with material a1; v0 = a0.
TARVO_FUNC(func_800897D8) {
    const std::uint32_t list = arg_u32(ctx, 0), mat = arg_u32(ctx, 1), flags = arg_u32(ctx, 2), cull = arg_u32(ctx, 3);
    const std::uint32_t rs = arg_u32(rdram, ctx, 5);
    const Switches s = read_switches(rdram, flags, cull);
    const std::uint32_t z = s.z ? 1u : 0u;
    if (!s.fog) {
        if (s.translucent) put_state(rdram, rs, 0x204u | z, false, blend(s, Xlu1), blend(s, Xlu2), 0xFC527EA4u, 0xFFFFFBFDu);
        else put_state(rdram, rs, 0x204u | s.cull | z, false, blend(s, Opa1), blend(s, Opa2), 0xFC527EA4u, 0xFFFFFBFDu);
    } else {
        copy_fog(rdram, rs);
        if (s.translucent) put_state(rdram, rs, 0x10204u | z, true, kFogShade, blend(s, Xlu2), 0xFC527FFFu, 0xFFFFFA38u);
        else put_state(rdram, rs, 0x10204u | s.cull | z, true, kFogShade, blend(s, Opa2), 0xFC527FFFu, 0xFFFFFA38u);
    }
    store_u32(rdram, rs + kRsEnv, load_u32(rdram, mat + 0x04));
    // The last byte of the colour word is its alpha. It is replaced by the global alpha or by 255,
    // so the alpha stored in the material is not used here.
    store_u8(rdram, rs + kRsEnv + 3, s.translucent ? static_cast<std::uint8_t>(load_u16(rdram, kGlobalAlpha)) : 0xFFu);
    set_ret(ctx, list);
}

// ---------------------------------------------------------------------------------------
// Material set-up: texture choice and animation, render state, texture load and tiles, and the
// state commands that differ from what the display list last received.

namespace {
constexpr std::uint32_t kAnimClock = 0x800C3D48u, kFrameMark = 0x800C0A54u, kForcedWhiteFog = 0x800C5545u,
                        kFogOnRequest = 0x800C3D04u, kFogOffRequest = 0x800C0640u, kFrameTimingMode = 0x800C3D40u,
                        kClockOverride = 0x800C5559u, kFixedAnimFrame = 0x800C3D64u, kHoldLastFrame = 0x800C3D41u,
                        kAnimStartMark = 0x800F261Cu, kAnimFrameScale = 0x800F27A8u, kEnvSkipA = 0x800C3E28u,
                        kEnvSkipB = 0x800C4350u, kKeepColorDither = 0x800C3D6Du, kAnimCycleDone = 0x800F1855u,
                        kTexMaskS = 0x800F17E0u, kTexMaskT = 0x800F2650u, kFogMult = 0x800F02E6u, kFogOff = 0x800E0CD4u;
constexpr std::uint32_t kRenderStateCache = 0x800EB9C0u, kDefaultRenderState = 0x800C0A60u, kRsSize = 72,
                        kRsTextureOn = 0x28;

// Cuts towards zero, so a negative number gives a negative rest: -1.25 becomes -0.25. Scrolling
// backwards depends on that.
float frac(float x) { return x - static_cast<float>(trunc_w(x)); }

// Frame of a texture animation for the remainder r of its cycle; `step` gives each frame's length.
template <typename Step> std::uint32_t walk_frames(std::uint32_t r, std::uint32_t count, Step&& step) {
    // Takes each frame's length off r until it falls below 0. For r = 7 and lengths 3, 3 and 4 the
    // rest goes 4, 1, -3, which gives frame 2. If the lengths add up to less than the cycle, the
    // last frame is shown.
    for (std::uint32_t i = 0;; ++i) {
        r -= step(i);
        if (static_cast<std::int16_t>(r & 0xFFFFu) < 0) return i;
        if (count == 0 || i >= count - 1) return i;
    }
}

std::uint32_t tile_size(std::uint32_t tile, std::uint32_t a, std::uint32_t b, std::uint32_t& w1, std::uint32_t c,
                        std::uint32_t d) {
    // The second word goes out through the reference. Callers store the first word in a variable
    // before emitting, since the order in which the arguments of one call are evaluated is not
    // fixed.
    w1 = tile << 24 | (c & 0xFFFu) << 12 | (d & 0xFFFu);
    return 0xF2000000u | (a & 0xFFFu) << 12 | (b & 0xFFFu);
}
}  // namespace

// The animation clock: seconds since start times 36.
TARVO_FUNC(func_8008AE78) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800B3AA4, rdram, ctx);
    // Cycle lengths and frame durations of clocked animations are thus in units of 1/36 second,
    // and scroll speeds are per such unit.
    store_f32(rdram, kAnimClock, fpr_f32(ctx, 0) * std::bit_cast<float>(0x42100000u));
}

// Sets up material a1 for display list slot (stack +0x18) at cursor a0; v0 = the new cursor.
TARVO_FUNC(func_8008AEAC) {
    std::uint32_t p = arg_u32(ctx, 0);
    // The third argument, a2, is not read, though callers pass the view there. Culling selector,
    // passed-on word, slot and no-light switch come from the stack.
    const std::uint32_t mat = arg_u32(ctx, 1), flags = arg_u32(ctx, 3);
    const std::uint32_t cull = arg_u32(rdram, ctx, 4), passed = arg_u32(rdram, ctx, 5), slot = arg_u32(rdram, ctx, 6),
                        no_light = arg_u32(rdram, ctx, 7);
    StackFrame frame(ctx, 0xB8);
    const std::uint32_t r = frame.addr(0x20), local_c = frame.addr(0x68);
    if (slot > 1) return set_ret(ctx, p);
    // The list being written is represented by p and not by its cursor word, which the caller
    // updates only after the return.
    const std::uint32_t room = slot == 0 ? callv(rdram, ctx, func_80083F5C, {p, load_u32(rdram, kSubCursor),
                                                                              load_u32(rdram, kMtxCursorW), load_u32(rdram, kVtxCursorW)})
                                         : callv(rdram, ctx, func_80083F5C, {load_u32(rdram, kMainCursor), p,
                                                                              load_u32(rdram, kMtxCursorW), load_u32(rdram, kVtxCursorW)});
    if (room == 0) return set_ret(ctx, p);
    const bool uncached = load_u8(rdram, kUncachedEmit) != 0;
    std::uint32_t c = kRenderStateCache + kRsSize * slot;
    std::uint32_t ss = 0xFFFF, st = 0xFFFF;
    // In uncached mode the comparison base is a private copy of the default state. The shared
    // record stays as it is, because the commands may be moved and run at another point of the
    // list.
    if (uncached) {
        for (std::uint32_t i = 0; i < kRsSize; i += 4) store_u32(rdram, local_c + i, load_u32(rdram, kDefaultRenderState + i));
        c = local_c;
    }
    // Saved because drawing without depth switches antialiasing off for this material only. It is
    // put back at the end; the early returns above come before the change.
    const std::uint8_t saved_aa = load_u8(rdram, kAntialias);
    if (load_u8(rdram, kNoDepthMode) != 0) {
        store_u8(rdram, kDepthDisabled, 1);
        store_u8(rdram, kAntialias, 0);
    } else {
        store_u8(rdram, kDepthDisabled, 0);
    }
    // The local state starts as the cached one, so that fields no selection writes are defined.
    for (std::uint32_t i = 0; i < kRsSize; i += 4) store_u32(rdram, r + i, load_u32(rdram, c + i));
    if (load_u8(rdram, kForcedWhiteFog) != 0) {
        store_u32(rdram, kFogEnabledW, 1);
        store_u32(rdram, kFogColorCurrentW, 0xFFFFFFFFu);
        store_u16(rdram, kFogMult, 12000);
        store_u16(rdram, kFogOff, 12000);
    }
    // Three sources in rising order: forced white fog, the request for fog, and the request
    // against it, which wins.
    if (load_u8(rdram, kFogOnRequest) != 0) store_u32(rdram, kFogEnabledW, 1);
    if (load_u8(rdram, kFogOffRequest) != 0) store_u32(rdram, kFogEnabledW, 0);
    auto emit = [&](std::uint32_t w0, std::uint32_t w1) {
        put_at(rdram, p, w0, w1);
        p += 8;
    };
    emit(0xE7000000u, 0);
    const std::uint32_t direct = load_u32(rdram, mat + 0x1C), anim = load_u32(rdram, mat + 0x20);
    const std::uint16_t ga = load_u16(rdram, kGlobalAlpha);
    const bool timing = load_u8(rdram, kFrameTimingMode) != 0;
    // Both selection routines read the record's address from this place on the stack, so it is set
    // once for either call.
    frame.set_arg(rdram, 4, passed);
    frame.set_arg(rdram, 5, r);
    if (direct == 0 && anim == 0) {
        store_u32(rdram, r + kRsTextureOn, 0);
        p = callv(rdram, ctx, func_800897D8, {p, mat, flags, cull});
    } else {
        store_u8(rdram, kAnimCycleDone, 0);
        std::uint32_t tex = direct;
        if (tex == 0) {
            const std::uint32_t list = load_u32(rdram, anim), durations = load_u32(rdram, anim + 4);
            const std::uint32_t count = load_u16(rdram, anim + 8), cycle = load_u16(rdram, anim + 0x0A);
            // Two ways of timing. The clock serves ordinary materials; counting from a start mark
            // serves sprites and quads, which must begin at their first image.
            const bool clock_timing = !timing || load_u8(rdram, kClockOverride) != 0;
            std::uint32_t index;
            if (clock_timing) {
                // A cycle of 0 would divide by zero. It means that the image is chosen from
                // outside, by a signed byte.
                if (cycle == 0) {
                    index = static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, kFixedAnimFrame)));
                } else {
                    // At 2.5 seconds the clock is 90; with a cycle of 40 the rest is 10, and the
                    // durations decide which image that falls on.
                    const auto rem = static_cast<std::uint32_t>(trunc_l(load_f32(rdram, kAnimClock))) % cycle;
                    index = walk_frames(rem, count, [&](std::uint32_t i) { return load_u16(rdram, durations + 2 * i); });
                }
            } else {
                const float scale = load_f32(rdram, kAnimFrameScale);
                std::uint32_t len = static_cast<std::uint32_t>(trunc_w(static_cast<float>(cycle) * scale));
                // Scaling may bring a short cycle down to 0; the smallest length of 1 keeps the
                // remainder below defined.
                if (len == 0) len = 1;
                const std::uint32_t d = load_u32(rdram, kFrameMark) - load_u32(rdram, kAnimStartMark);
                // With a cycle of 36 and a scale of 0.5 the length is 18. After 20 frames the flag
                // is 1 and the rest is 2.
                store_u8(rdram, kAnimCycleDone, len <= d ? 1 : 0);
                index = walk_frames(d % len, count, [&](std::uint32_t i) {
                    return static_cast<std::uint32_t>(trunc_w(static_cast<float>(load_u16(rdram, durations + 2 * i)) * scale));
                });
            }
            tex = load_u32(rdram, list + 4 * index);
            // Once the cycle has run, the last image replaces the one the remainder would give, so
            // a one-time effect does not start over.
            if (!clock_timing && load_u8(rdram, kHoldLastFrame) != 0 && load_u8(rdram, kAnimCycleDone) != 0)
                tex = load_u32(rdram, list + 4 * (count - 1));
        }
        const std::uint32_t tf = load_u16(rdram, tex + 0x12);
        const std::uint32_t type = tf & 0xF00u;
        if (type == 0x300 || type == 0x400 || type == 0x600) {
            store_u32(rdram, r + kRsEnv, load_u32(rdram, mat + 0x04));
            const bool see_through = ga < 251 && !(flags & 0x8u);
            // These types mix with the material's colour. Its alpha follows the global alpha for
            // effects and translucent surfaces and is 255 for the others.
            store_u8(rdram, r + kRsEnv + 3, timing || see_through ? static_cast<std::uint8_t>(ga) : 0xFFu);
        }
        p = callv(rdram, ctx, func_80088820, {p, tex, flags, cull});
        const float clock = load_f32(rdram, kAnimClock);
        // Scroll offset as a share of the texture, from the speed times the clock. In type 0x700
        // the first layer stands still and only the second one moves.
        const float fs = type == 0x700 ? 0.0f : frac(load_f32(rdram, mat + 0x08) * clock);
        const float ft = type == 0x700 ? 0.0f : frac(clock * load_f32(rdram, mat + 0x0C));
        const std::uint32_t lw = load_u8(rdram, tex + 0x11), lh = load_u8(rdram, tex + 0x10);
        // With generated coordinates the texture scale must match the image size: a width of 32
        // (lw = 5) gives 0x800.
        if (tf & 0x1000u) {
            ss = 0x40u << lw;
            st = 0x40u << lh;
        }
        // Sizes in quarter texels: 32 texels are 128. With a scroll share of 0.25, s_off is 32,
        // the left limit 34 and the right limit 160. The 2 added is half a texel.
        const std::uint32_t w4 = 4u << lw, h4 = 4u << lh;
        const std::uint32_t s_off = static_cast<std::uint32_t>(trunc_w(fs * static_cast<float>(w4))) & 0xFFFFu;
        const std::uint32_t t_off = static_cast<std::uint32_t>(trunc_w(ft * static_cast<float>(h4))) & 0xFFFFu;
        const std::uint32_t uls = s_off + 2, lrs = w4 + s_off;
        std::uint32_t ult = t_off + 2, lrt = h4 + t_off;
        store_u16(rdram, kTexMaskS, static_cast<std::uint16_t>((32u << lw) - 1));
        store_u16(rdram, kTexMaskT, static_cast<std::uint16_t>((32u << lh) - 1));
        store_u16(rdram, kTexUls, static_cast<std::uint16_t>(uls));
        store_u16(rdram, kTexUlt, static_cast<std::uint16_t>(ult));
        store_u16(rdram, kTexLrs, static_cast<std::uint16_t>(lrs));
        store_u16(rdram, kTexLrt, static_cast<std::uint16_t>(lrt));
        const std::uint32_t mark = load_u32(rdram, kFrameMark);
        // tex + 0x0C holds the frame in which the load commands were last written. If that is the
        // current frame, calling the subroutine again is enough and no commands are repeated.
        if (load_u32(rdram, tex + 0x0C) == mark && !uncached) {
            emit(0x06000000u, load_u32(rdram, tex + 0x08));
        } else {
            // Commands written in place are no subroutine that can be called again. The mark is
            // set 2000 frames back so that a later use in this frame does not take them for one.
            store_u32(rdram, tex + 0x0C, uncached ? mark - 2000 : mark);
            // argcheck: unused a2
            p = callv(rdram, ctx, func_8008A0A0, {p, tex});
            if (uncached) store_u32(rdram, tex + 0x0C, mark - 2000);
        }
        // The second layer scrolls at twice the speed and counts in frame marks, not in the
        // animation clock.
        auto second_offsets = [&](std::uint32_t h, std::uint32_t& us, std::uint32_t& ut) {
            const float f = static_cast<float>(mark);
            const float gs = frac((2.0f * load_f32(rdram, mat + 0x08)) * f);
            const float gt = frac(f * (2.0f * load_f32(rdram, mat + 0x0C)));
            us = static_cast<std::uint32_t>(trunc_w(gs * static_cast<float>(w4))) & 0xFFFFu;
            ut = static_cast<std::uint32_t>(trunc_w(gt * static_cast<float>(h))) & 0xFFFFu;
        };
        std::uint32_t w1;
        // The image holds two layers, one above the other, each of half the height. Tile 0 takes
        // the faster offsets and tile 1 the ordinary ones; ult already holds the half texel, so it
        // is taken off again for the lower limit.
        if (type == 0x600) {
            const std::uint32_t h2 = h4 >> 1;
            ult = (static_cast<std::uint32_t>(trunc_w(ft * static_cast<float>(h2))) & 0xFFFFu) + 2;
            lrt = h2 + ult - 2;
            std::uint32_t us, ut;
            second_offsets(h2, us, ut);
            const std::uint32_t w0 = tile_size(0, us + 2, ut + 2, w1, w4 + us, h2 + ut);
            emit(w0, w1);
            const std::uint32_t w0b = tile_size(1, uls, ult, w1, lrs, lrt);
            emit(w0b, w1);
        } else {
            const std::uint32_t w0 = tile_size(0, uls, ult, w1, lrs, lrt);
            emit(w0, w1);
            if (type == 0x300 || type == 0x400) {
                const std::uint32_t w0b = tile_size(1, uls, ult, w1, lrs, lrt);
                emit(w0b, w1);
            } else if (type == 0x700 || type == 0x800) {
                std::uint32_t us, ut;
                second_offsets(h4, us, ut);
                // In type 0x800 the second image spans a quarter of the first in each direction,
                // so its window is a quarter as large.
                const std::uint32_t lrs1 = type == 0x800 ? (w4 >> 2) + us : w4 + us;
                const std::uint32_t lrt1 = type == 0x800 ? (h4 >> 2) + ut : h4 + ut;
                const std::uint32_t w0b = tile_size(1, us + 2, ut + 2, w1, lrs1, lrt1);
                emit(w0b, w1);
            }
        }
        // 1 is mirror, 0 wrap and 2 clamp. The tile commands have been written by now; these
        // values are what func_8008C268 reads to double its steps.
        store_u32(rdram, kClampT, (tf & 0x10u) ? 1u : (tf & 0x40u) ? 0u : 2u);
        store_u32(rdram, kClampS, (tf & 0x20u) ? 1u : (tf & 0x80u) ? 0u : 2u);
        if (tf & 0x1000u) store_u32(rdram, r + kRsGeometry, load_u32(rdram, r + kRsGeometry) | 0x40000u);
        store_u32(rdram, r + kRsTextureOn, 1);
    }
    // Lighting needs all three: no flag 0x1000, no request from the caller, and no global switch
    // against it.
    if (!(flags & 0x1000u) && no_light == 0 && load_u8(rdram, kLightingDisabled) == 0)
        store_u32(rdram, r + kRsGeometry, load_u32(rdram, r + kRsGeometry) | 0x20000u);
    // Material flag 0x400 makes the surface two-sided by removing both culling bits.
    if (load_u32(rdram, mat) & 0x400u) store_u32(rdram, r + kRsGeometry, load_u32(rdram, r + kRsGeometry) & 0xFFFFCFFFu);
    if (timing) store_u8(rdram, r + kRsEnv + 3, static_cast<std::uint8_t>(ga));
    // The environment colour is written without a comparison, because its alpha may change with
    // every draw. It is left out only when both skip bytes are set.
    if (!(load_u8(rdram, kEnvSkipA) != 0 && load_u8(rdram, kEnvSkipB) != 0)) emit(0xFB000000u, load_u32(rdram, r + kRsEnv));
    if (load_u32(rdram, kFlatShadeMode) != 0) emit(0xFA000000u, 0xFFFFFFFFu);
    auto field = [&](std::uint32_t rec, std::uint32_t off) { return load_u32(rdram, rec + off); };
    // In uncached mode everything counts as different, so the commands describe the full state and
    // do not depend on what came before. Nothing is kept in the cache then.
    auto differs = [&](std::uint32_t off) { return uncached || field(r, off) != field(c, off); };
    auto keep = [&](std::uint32_t off) {
        if (!uncached) store_u32(rdram, c + off, field(r, off));
    };
    keep(kRsEnv);
    if (differs(kRsCycle)) {
        emit(0xBA001402u, field(r, kRsCycle));
        keep(kRsCycle);
    }
    if (differs(kRsMode1) || differs(kRsMode2)) {
        // The two blender cycles occupy different bits of one mode word, so they are combined into
        // a single command.
        emit(0xB900031Du, field(r, kRsMode1) | field(r, kRsMode2));
        keep(kRsMode1);
        keep(kRsMode2);
    }
    if (differs(kRsCombineHi) || differs(kRsCombineLo)) {
        emit(field(r, kRsCombineHi), field(r, kRsCombineLo));
        keep(kRsCombineHi);
        keep(kRsCombineLo);
    }
    if (differs(kRsGeometry)) {
        // All geometry bits are cleared first and the wanted ones set after, so no bit from
        // earlier drawing remains.
        emit(0xB6000000u, 0xFFFFFFFFu);
        emit(0xB7000000u, field(r, kRsGeometry));
        keep(kRsGeometry);
    }
    emit(0xBB000000u | load_u8(rdram, r + kRsTextureOn + 3), ss << 16 | (st & 0xFFFFu));
    if (differs(kRsFogColor)) {
        emit(0xF8000000u, field(r, kRsFogColor));
        keep(kRsFogColor);
    }
    // The key stands for the pair of fog factors. The factors themselves are not compared, so a
    // change to them reaches the list only when the key changes as well.
    if (differs(kRsFogKey)) {
        emit(0xBC000008u, static_cast<std::uint32_t>(load_u16(rdram, kFogMult)) << 16 | load_u16(rdram, kFogOff));
        keep(kRsFogKey);
    }
    if (load_u8(rdram, kKeepColorDither) == 0) emit(0xBA000602u, 0xC0u);
    store_u8(rdram, kAntialias, saved_aa);
    set_ret(ctx, p);
}

// ---------------------------------------------------------------------------------------
// Texture load command lists.

namespace {
struct TexLoad {
    std::uint32_t tex, lw, lh, w, h, cms, cmt;
};

// The two wrap modes come from globals, so func_8008A0A0 has to store them before it calls this.
// Width and height are stored as powers of two: 5 means 32.
TexLoad tex_load(const std::uint8_t* rdram, std::uint32_t tex) {
    TexLoad t{};
    t.tex = tex;
    t.lh = load_u8(rdram, tex + 0x10);
    t.lw = load_u8(rdram, tex + 0x11);
    t.w = 1u << (t.lw & 31u);
    t.h = 1u << (t.lh & 31u);
    t.cms = load_u32(rdram, kClampS);
    t.cmt = load_u32(rdram, kClampT);
    return t;
}

// The second word of a tile command. The masks are the size exponents, at which coordinates wrap.
// For a 32 x 32 texture in wrap mode on tile 0 the result is 0x00014050. half_t takes one off the
// height exponent for half-height layers.
std::uint32_t tile_params(const TexLoad& t, std::uint32_t tile, bool half_t = false) {
    const std::uint32_t mask_t = (half_t ? t.lh - 1 : t.lh) & 0xFu;
    return tile << 24 | t.cmt << 18 | mask_t << 14 | t.cms << 8 | (t.lw & 0xFu) << 4;
}

// 2048 divided by the eight-byte words of a line, rounded up; the loader uses it to find where
// lines end. Two words give 1024. Lines shorter than one word use 0x800, as if they were one.
std::uint32_t dxt_of(std::uint32_t words) { return words > 0 ? (0x7FFu + std::max(1u, words)) / words : 0x800u; }
// The count is stored less one, and one load takes at most 2048 units.
std::uint32_t load_block(std::uint32_t count, std::uint32_t dxt) {
    return 0x07000000u | ((std::min(count, 0x800u) - 1) & 0xFFFu) << 12 | (dxt & 0xFFFu);
}
// For 32 x 32 texels of 4 bits, a line takes 2 eight-byte words and the whole image 256 units of
// 16 bits. Images are loaded as 16-bit units whatever their real format is.
std::uint32_t line4(const TexLoad& t) { return ((t.w >> 1) + 7) >> 3; }
std::uint32_t count4(const TexLoad& t) { return (t.w * t.h + 3) >> 2; }
std::uint32_t sizes(std::uint32_t w, std::uint32_t h) { return (((w - 1) << 2) & 0xFFFu) << 12 | (((h - 1) << 2) & 0xFFFu); }

constexpr std::uint32_t kLoadSync = 0xE6000000u, kPipeSync = 0xE7000000u, kTileSync = 0xE8000000u;
constexpr std::uint32_t kTlutW0 = 0xBA000E02u;
}  // namespace

// The split-image load of a type-0x600 texture: the two halves of its 4-bit image on tiles 0 and 1.
TARVO_FUNC(func_80089B70) {
    std::uint32_t p = arg_u32(ctx, 0);
    const std::uint32_t tex = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const TexLoad t = tex_load(rdram, tex);
    auto emit = [&](std::uint32_t w0, std::uint32_t w1) {
        put_at(rdram, p, w0, w1);
        p += 8;
    };
    // Bytes of one half: 32 x 64 texels of 4 bits are 1024 bytes, so hb is 512. The load count c4h
    // is 256 units of 16 bits, the same amount.
    const std::uint32_t hb = t.w * t.h / 4;
    const std::uint32_t c4h = std::min(0x800u, (t.w * (t.h / 2) + 3) >> 2);
    const std::uint32_t dxt = dxt_of(t.w >> 4);
    emit(kTlutW0, 0);
    const std::uint32_t image = callv(rdram, ctx, func_800948B4, {tex, load_u16(rdram, tex + 6), 18, t.w * t.h / 2});
    emit(0xFD900000u, image);
    // Tile 7 serves only for loading. After the pipe sync the same memory is described again on
    // the drawing tile with its 4-bit format.
    emit(0xF5900000u, tile_params(t, 7, true));
    emit(kLoadSync, 0);
    emit(0xF3000000u, load_block(c4h, dxt));
    emit(kPipeSync, 0);
    emit(0xF5800000u | line4(t) << 9, tile_params(t, 0, true));
    const std::uint32_t sz = sizes(t.w, t.h / 2);
    emit(0xF2000000u, sz);
    emit(0xFD900000u, image + hb);
    // The second half goes directly behind the first in texture memory. Addresses there count in
    // eight-byte words, so 512 bytes are word 64.
    emit(0xF5900000u | ((hb >> 3) & 0x1FFu), tile_params(t, 7, true));
    emit(kLoadSync, 0);
    emit(0xF3000000u, load_block(c4h, dxt));
    emit(kPipeSync, 0);
    emit(0xF5800000u | line4(t) << 9 | ((hb >> 3) & 0x1FFu), tile_params(t, 1, true));
    emit(0xF2000000u, 0x01000000u | sz);
    set_ret(ctx, p);
}

// The load commands of texture a1 at a0 (a2 is not read), in a subroutine of this frame unless
// the list must stand alone.
TARVO_FUNC(func_8008A0A0) {
    std::uint32_t p = arg_u32(ctx, 0);
    const std::uint32_t tex = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t tf = load_u16(rdram, tex + 0x12);
    // Clamp is the default. These modes must be stored before tex_load below, which reads them
    // from the globals.
    std::uint32_t cmt = 2, cms = 2;
    if (tf & 0x40u) cmt = 0;
    else if (tf & 0x10u) cmt = 1;
    if (tf & 0x80u) cms = 0;
    else if (tf & 0x20u) cms = 1;
    store_u32(rdram, kClampT, cmt);
    store_u32(rdram, kClampS, cms);
    const bool uncached = load_u8(rdram, kUncachedEmit) != 0;
    auto emit = [&](std::uint32_t w0, std::uint32_t w1) {
        put_at(rdram, p, w0, w1);
        p += 8;
    };
    const std::uint32_t frame_at = p;
    if (!uncached) {
        // The commands are laid out as a subroutine in the middle of the list: a call, a jump past
        // the end, then the load commands. The address kept in the texture lets later surfaces of
        // the same frame call it again.
        put_at(rdram, p, 0x06000000u, p + 16);
        store_u32(rdram, tex + 0x08, p + 16);
        p += 16;
    }
    const TexLoad t = tex_load(rdram, tex);
    const std::uint32_t type = tf & 0xF00u;
    auto image = [&](std::uint32_t id, std::uint32_t kind, std::uint32_t bytes) {
        return callv(rdram, ctx, func_800948B4, {tex, id, kind, bytes});
    };
    const std::uint32_t id = load_u16(rdram, tex + 4), id2 = load_u16(rdram, tex + 6);
    // Shared by both palette formats: load the indices at the start of texture memory, describe
    // them on tile 0, then load the palette from the address in the texture's first word to word
    // 0x100.
    auto indexed = [&](std::uint32_t kind, std::uint32_t bytes, std::uint32_t count, std::uint32_t words,
                       std::uint32_t tile0, std::uint32_t tlut) {
        emit(0xFD900000u, image(id, kind, bytes));
        emit(0xF5900000u, tile_params(t, 7));
        emit(kLoadSync, 0);
        emit(0xF3000000u, load_block(count, dxt_of(words)));
        emit(kPipeSync, 0);
        emit(tile0, tile_params(t, 0));
        emit(kTlutW0, 0x00008000u);
        emit(0xFD100000u, load_u32(rdram, tex));
        emit(kTileSync, 0);
        emit(0xF5000100u, 0x07000000u);
        emit(kLoadSync, 0);
        emit(0xF0000000u, tlut);
        emit(kPipeSync, 0);
    };
    // The second layer goes to word 0x100, so the first may use up to 2048 bytes, which is exactly
    // a 32 x 32 image of 16 bits.
    auto four_bit_tile1 = [&](std::uint32_t img) {
        emit(0xFD900000u, img);
        emit(0xF5900100u, tile_params(t, 7));
        emit(kLoadSync, 0);
        emit(0xF3000000u, load_block(count4(t), dxt_of(t.w >> 4)));
        emit(kPipeSync, 0);
        emit(0xF5800100u | line4(t) << 9, tile_params(t, 1));
        emit(0xF2000000u, 0x01000000u | sizes(t.w, t.h));
    };
    // The storage format is tested in the order 4-bit palette, 16-bit colour, 8-bit palette. Types
    // 0x300 and 0x600 are reached only when none of these applied. An image number of 0xFFFF means
    // there is no first image.
    if ((tf & 0x1u) && id != 0xFFFF) {
        indexed(18, t.w * t.h / 2, count4(t), t.w >> 4, 0xF5400000u | line4(t) << 9, 0x0703C000u);
    } else if (tf & 0x4u) {
        emit(kTlutW0, 0);
        emit(0xFD100000u, image(id, 20, t.w * t.h * 2));
        emit(0xF5100000u, tile_params(t, 7));
        emit(kLoadSync, 0);
        // 16-bit texels need no conversion of the count, and four of them fill an eight-byte word.
        emit(0xF3000000u, load_block(t.w * t.h, dxt_of(t.w >> 2)));
        emit(kPipeSync, 0);
        emit(0xF5100000u | (((t.w << 1) + 7) >> 3) << 9, tile_params(t, 0));
        if (type == 0x800) {
            const std::uint32_t clamp = cmt << 18 | cms << 8;
            emit(0xFD900000u, image(id2, 18, t.w * t.h / 2));
            // The second image of this type has a fixed size of 16 x 16 texels at 4 bits, 128
            // bytes with one word per line, so its commands are constants apart from the wrap
            // modes.
            emit(0xF5900100u, 0x07010040u | clamp);
            emit(kLoadSync, 0);
            emit(0xF3000000u, 0x0703F800u);
            emit(kPipeSync, 0);
            emit(0xF5800300u, 0x01010040u | clamp);
            emit(0xF2000000u, 0x0103C03Cu);
        } else if (type == 0x400 || type == 0x700) {
            four_bit_tile1(image(id2, 18, t.w * t.h / 2));
        }
    } else if (tf & 0x2u) {
        indexed(19, t.w * t.h, (t.w * t.h + 1) >> 1, t.w >> 3, 0xF5480000u | ((t.w + 7) >> 3) << 9, 0x073FC000u);
    } else if (type == 0x300) {
        emit(kTlutW0, 0);
        // This type has no first image to load. Tile 0 gets only a small description, and the
        // 4-bit image goes to tile 1.
        emit(0xF5100200u, cmt << 18 | 0x4010u | cms << 8);
        const std::uint32_t img = image(id2, 18, t.w * t.h / 2);
        emit(0xFD900000u, img);
        emit(0xF5900000u, tile_params(t, 7));
        emit(kLoadSync, 0);
        emit(0xF3000000u, load_block(count4(t), dxt_of(t.w >> 4)));
        emit(kPipeSync, 0);
        emit(0xF5800000u | line4(t) << 9, tile_params(t, 1));
        emit(0xF2000000u, 0x01000000u | sizes(t.w, t.h));
    } else if (type == 0x600) {
        p = callv(rdram, ctx, func_80089B70, {p, tex});
    }
    if (!uncached) {
        emit(0xB8000000u, 0);
        // The jump gets its target now that the end is known. Without it the list would run into
        // the load commands a second time after the call and stop at their end command.
        put_at(rdram, frame_at + 8, 0x06010000u, p);
    }
    set_ret(ctx, p);
}

// The image on the screen-facing quad: func_8008FA0C with the camera's two screen axes
// (0x800C3DF4, 0x800C3E00) and 0 for its last argument; v0 = its result.
TARVO_FUNC(func_8008F9C8) {
    // The stack arguments are fetched before the frame moves the stack pointer and then stored
    // again at their new place. The four register arguments are not touched and reach the called
    // routine unchanged.
    const std::uint32_t view = arg_u32(rdram, ctx, 4), start = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x30);
    frame.set_arg(rdram, 4, view);
    frame.set_arg(rdram, 5, start);
    // The two axes lie 12 bytes apart, three floats each: the first is scaled by the width, the
    // second by the height.
    frame.set_arg(rdram, 6, 0x800C3DF4u);
    frame.set_arg(rdram, 7, 0x800C3E00u);
    frame.set_arg(rdram, 8, 0);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_8008FA0C, rdram, ctx);
}
