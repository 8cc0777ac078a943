// Translated game functions, file 56 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_calls.hpp"
#include "game_overlay_boot.hpp"

#include <cstdint>

using namespace tarvoed::calls;
using namespace tarvoed::boot_screens;

// The boot text renderer: 16 x 16 glyphs with a one-pixel drop shadow, written by the CPU into a
// 640-pixel-wide picture at the text cursor.

namespace {

// Draws glyph code `code` at the cursor (out-of-range codes drawn as `replacement`) and advances it.
void draw_glyph(std::uint8_t* rdram, std::uint32_t code, std::uint16_t colour, std::uint16_t shadow,
                std::uint32_t replacement) {
    const std::uint32_t cursor = load_u32(rdram, kCursor);
    if (code == 1) {
        store_u32(rdram, kCursor, cursor + 10);
        return;
    }
    if (code < 15 || code > 65) code = replacement;
    std::uint32_t row = load_u32(rdram, kGlyphBase) + 32 * code - 480;
    std::uint32_t pixel = cursor;
    for (int r = 0; r < 16; ++r) {
        const std::uint16_t bits = load_u16(rdram, row);
        for (int b = 15; b >= 0; --b) {
            if (bits & (1u << b)) {
                store_u16(rdram, pixel, colour);
                store_u16(rdram, pixel + 1282, shadow);
            }
            if (b != 0) pixel += 2;
        }
        pixel += 1250;
        row += 2;
    }
    store_u32(rdram, kCursor, cursor + 32);
}

}  // namespace

// One glyph; an unknown code draws code 59.
TARVO_FUNC(func_800F3FE8) {
    draw_glyph(rdram, arg_u32(ctx, 0) & 0xFFu, static_cast<std::uint16_t>(arg_u32(ctx, 1)),
               static_cast<std::uint16_t>(arg_u32(ctx, 2)), 59);
}

// Up to a1 glyph codes, stopping at a 0 byte.
TARVO_FUNC(func_800F4088) {
    const std::uint32_t text = arg_u32(ctx, 0), max = arg_u32(ctx, 1), colour = arg_u32(ctx, 2),
                        shadow = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    for (std::uint32_t i = 0; i < max; ++i) {
        const std::uint8_t code = load_u8(rdram, text + i);
        if (code == 0) break;
        callv(rdram, ctx, func_800F3FE8, {code, colour, shadow});
    }
}

// Exactly a1 glyph codes; a 0 byte is drawn blank.
TARVO_FUNC(func_800F4100) {
    const std::uint32_t text = arg_u32(ctx, 0), count = arg_u32(ctx, 1), colour = arg_u32(ctx, 2),
                        shadow = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    for (std::uint32_t i = 0; i < count; ++i)
        callv(rdram, ctx, func_800F4174, {load_u8(rdram, text + i), colour, shadow});
}

// One glyph; an unknown code draws the blank glyph.
TARVO_FUNC(func_800F4174) {
    draw_glyph(rdram, arg_u32(ctx, 0) & 0xFFu, static_cast<std::uint16_t>(arg_u32(ctx, 1)),
               static_cast<std::uint16_t>(arg_u32(ctx, 2)), 15);
}

// Stop screen for TV type 0: two lines of text on a black picture, then the thread idles for good.
TARVO_FUNC(func_800F4214) {
    const std::uint32_t retrace_q = arg_u32(ctx, 0);
    const std::uint32_t tv = load_u32(rdram, kTvType);
    if (tv != 0) {
        set_ret(ctx, tv);
        return;
    }
    StackFrame frame(ctx, 0x20);
    const std::uint32_t slot = frame.addr(0x18);
    constexpr std::uint32_t kPicture = 0x80300000u;
    callv(rdram, ctx, osViSetMode_tarvo, {0x8001B270u});
    vi_black(rdram, ctx, 1);
    callv(rdram, ctx, func_800F3E00, {0x80200000u});
    for (std::uint32_t i = 0; i < kPictureWords; ++i) store_u32(rdram, kPicture + 4 * i, 0);
    callv(rdram, ctx, osViSwapBuffer_tarvo, {kPicture});
    vi_black(rdram, ctx, 0);
    store_u32(rdram, kCursor, pixel_at(kPicture, 48, 220));
    callv(rdram, ctx, func_800F4088, {0x800FD4B8u, 33, 0xCE73, 0x52BF});
    store_u32(rdram, kCursor, pixel_at(kPicture, 208, 260));
    callv(rdram, ctx, func_800F4088, {0x800FD4DCu, 14, 0xCE73, 0x52BF});
    call_func(os_noop_entry, rdram, ctx);
    callv(rdram, ctx, osRecvMesg_tarvo, {retrace_q, slot, 1});
    idle_loop(rdram);
}
