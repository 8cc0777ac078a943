// Translated game functions, file 37 of the table order (50 per file).
#include <algorithm>
#include <utility>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_frame.hpp"
#include "game_model.hpp"

using namespace tarvo::kit;
using namespace tarvoed::frame;

// The game program's native routines called at every frame begin (the skip-newscast option
// and the input script). Builds without the game program skip them.
extern "C" void apply_skip_newscast(std::uint8_t* rdram, ::tarvo::cpu_context* ctx) __attribute__((weak));
extern "C" void apply_input_script(std::uint8_t* rdram, ::tarvo::cpu_context* ctx) __attribute__((weak));

// The game's fatal stop: its whole body is a break.
TARVO_FUNC(func_8008498C) { break_at(0x8008498Cu); }

// Waits for the other console threads: while the word at 0x800CA1F8 is not 0, and then
// while the word at 0x800EBA68 is not 1, it yields and looks again.
TARVO_FUNC(func_80084C18) {
    for (;;) {
        while (load_u32(rdram, 0x800CA1F8u) != 0) yield_self(rdram);
        if (load_u32(rdram, 0x800EBA68u) == 1) return;
        yield_self(rdram);
    }
}

// ---------------------------------------------------------------------------------------
// Displays and views.

namespace {
// Four signed halfwords at `at`.
void put_halfwords(std::uint8_t* rdram, std::uint32_t at, std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w) {
    store_u16(rdram, at, static_cast<std::uint16_t>(x));
    store_u16(rdram, at + 2, static_cast<std::uint16_t>(y));
    store_u16(rdram, at + 4, static_cast<std::uint16_t>(z));
    store_u16(rdram, at + 6, static_cast<std::uint16_t>(w));
}
std::int32_t s32_at(const std::uint8_t* rdram, std::uint32_t a) { return load_s32(rdram, a); }
void put_s32(std::uint8_t* rdram, std::uint32_t a, std::int32_t v) { store_u32(rdram, a, static_cast<std::uint32_t>(v)); }
}  // namespace

// The view's pixel rectangles on display a0 (view a1); divisions by 100 are unsigned.
TARVO_FUNC(func_80082A20) {
    const std::uint32_t d = arg_u32(ctx, 0), v = arg_u32(ctx, 1);
    const std::int32_t dw = s32_at(rdram, d + kDispWidth), dh = s32_at(rdram, d + kDispHeight);
    const std::int32_t x0 = static_cast<std::int32_t>((static_cast<std::uint32_t>(dw - 1) * load_u32(rdram, v + 0x30)) / 100);
    const std::int32_t y0 = static_cast<std::int32_t>((static_cast<std::uint32_t>(dh - 1) * load_u32(rdram, v + 0x34)) / 100);
    const std::int32_t wv = x0 + 1, hv = y0 + 1;
    put_s32(rdram, v + 0x0C, wv);
    put_s32(rdram, v + 0x08, hv);
    const std::int32_t xo = s32_at(rdram, v + kViewXOffset), yo = s32_at(rdram, v + kViewYOffset);
    const std::int32_t left = xo, right = left + x0, top = yo, bottom = top + y0;
    put_s32(rdram, v + kViewTop, 0);
    put_s32(rdram, v + kViewLeft, 0);
    put_s32(rdram, v + kViewBottom, y0);
    put_s32(rdram, v + kViewRight, x0);
    if (right < 0 || left > dw - 1) {
        put_s32(rdram, v + kViewLeft, 0);
        put_s32(rdram, v + kViewRight, 0);
    } else if (bottom < 0 || top > dh - 1) {
        put_s32(rdram, v + kViewTop, 0);
        put_s32(rdram, v + kViewBottom, 0);
    } else {
        put_s32(rdram, v + kViewLeft, std::max(left, 0));
        put_s32(rdram, v + kViewRight, left >= 0 ? std::min(right, dw - 1) : right);
        put_s32(rdram, v + kViewTop, std::max(top, 0));
        put_s32(rdram, v + kViewBottom, top >= 0 ? std::min(bottom, dh - 1) : bottom);
    }
    const auto pct = [&](std::uint32_t off, std::int32_t size) {
        return static_cast<std::int32_t>((load_u32(rdram, v + off) * static_cast<std::uint32_t>(size)) / 100);
    };
    put_s32(rdram, v + 0x38, std::max(pct(0x48, hv) + yo, 0));
    put_s32(rdram, v + 0x3C, std::min(pct(0x4C, hv) + yo, dh));
    put_s32(rdram, v + 0x40, std::max(pct(0x50, wv) + xo, 0));
    put_s32(rdram, v + 0x44, std::min(pct(0x54, wv) + xo, dw));
    put_s32(rdram, v + kViewOrgRow, 0);
    put_s32(rdram, v + kViewOrgCol, 0);
    put_s32(rdram, v + 0x1C, wv);
    put_s32(rdram, v + 0x14, hv);
}

// v0 = 1 and 0 at a0 when display 0 is free; else v0 = 0 and -1 at a0.
TARVO_FUNC(func_80082C70) {
    const bool free_slot = display_record(rdram, 0) == 0;
    store_u16(rdram, arg_u32(ctx, 0), free_slot ? 0 : 0xFFFF);
    set_ret(ctx, free_slot ? 1 : 0);
}

// The first free view slot of display a0 into the halfword at a1 (-1 when both are taken).
TARVO_FUNC(func_80082C9C) {
    const std::uint32_t d = display_record(rdram, static_cast<std::int16_t>(arg_u32(ctx, 0))), out = arg_u32(ctx, 1);
    std::uint16_t slot = 0xFFFF;
    if (load_u32(rdram, d + kDispViews) == 0)
        slot = 0;
    else if (load_u32(rdram, d + kDispViews + 4) == 0)
        slot = 1;
    store_u16(rdram, out, slot);
    set_ret(ctx, slot != 0xFFFF ? 1 : 0);
}

// Opens a display from descriptor a0, its index into the halfword at a1; the first open also
// sets the game's threads and video up. v0 = 1 opened, 0 when the start-up step failed.
TARVO_FUNC(func_80083070) {
    const std::uint32_t desc = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    store_u32(rdram, desc + 0x2C, 1);
    store_u32(rdram, desc + 0x28, 1);
    if (load_u32(rdram, kDisplayFirstOpen) != 0) {
        callv(rdram, ctx, func_80084FF0, {kModeScheduler});
        store_u32(rdram, kDisplayTable, 0);
        if ((callv(rdram, ctx, func_800A2C7C, {}) & 0xFFFF) == 0x7FFF) return set_ret(ctx, 0);
        store_u32(rdram, kDisplayFirstOpen, 0);
    }
    callv(rdram, ctx, func_80082C70, {out});
    const std::int32_t index = load_s16(rdram, out);
    const std::uint32_t rec = callv(rdram, ctx, func_8007E6B8, {kDisplayRecordSize});
    zero_words(rdram, rec, kDisplayRecordSize);
    if (load_u32(rdram, desc + 0x30) != 0) {
        store_u32(rdram, desc + 0x04, load_u32(rdram, desc + 0x1C));
        store_u32(rdram, desc + 0x00, load_u32(rdram, desc + 0x20));
        store_u32(rdram, desc + 0x08, 0x39A3D70Au);
        store_u32(rdram, desc + 0x0C, 0x39A3D70Au);
        store_u32(rdram, desc + 0x10, 0);
        store_u32(rdram, desc + 0x14, 0xFFFFFFFFu);
        store_u32(rdram, desc + 0x18, load_u32(rdram, kZbufferAddress));
        store_u32(rdram, kDisplayTable + 4u * static_cast<std::uint32_t>(index), rec);
        store_u32(rdram, rec + kDispClearColour, 0);
        copy_words(rdram, rec, desc, kDisplayDescSize);
        const std::uint32_t w2 = 2 * load_u32(rdram, rec + kDispWidth), h2 = 2 * load_u32(rdram, rec + kDispHeight);
        put_halfwords(rdram, rec + kDispViewport, w2, h2, 0x1FF, 0);
        put_halfwords(rdram, rec + kDispViewportT, w2, h2, 0x1FF, 0);
    }
    if (load_u32(rdram, kVideoFirstInit) != 0) {
        store_u32(rdram, kVideoFirstInit, 0);
        callv(rdram, ctx, func_80085350, {desc, static_cast<std::uint32_t>(index)});
    } else {
        callv(rdram, ctx, func_800854BC, {desc, static_cast<std::uint32_t>(index)});
    }
    set_ret(ctx, 1);
}

// Copies the first 60 bytes of display a0's record to a1; v0 = 1.
TARVO_FUNC(func_80083270) {
    copy_words(rdram, arg_u32(ctx, 1), display_record(rdram, static_cast<std::int16_t>(arg_u32(ctx, 0))), kDisplayDescSize);
    set_ret(ctx, 1);
}

// Creates a view on display a0 from descriptor a1 (written back with the computed fields),
// its view id into the halfword at a2; v0 = 1. With both slots taken nothing is created and
// v0 = 0 (the record has two slots only).
TARVO_FUNC(func_800832D8) {
    const std::int32_t display = static_cast<std::int16_t>(arg_u32(ctx, 0));
    const std::uint32_t desc = arg_u32(ctx, 1), out = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t slot_word = frame.addr(0x18);
    if (callv(rdram, ctx, func_80082C9C, {static_cast<std::uint32_t>(display), slot_word}) == 0) return set_ret(ctx, 0);
    const std::int32_t slot = load_s16(rdram, slot_word);
    const std::uint32_t view = callv(rdram, ctx, func_8007E6B8, {kViewRecordSize});
    zero_words(rdram, view, kViewRecordSize);
    copy_words(rdram, view, desc, kViewDescSize);
    const std::uint32_t d = display_record(rdram, display);
    callv(rdram, ctx, func_80082A20, {d, view});
    store_u32(rdram, view + 0x04, load_u32(rdram, view + 0x0C));
    store_u32(rdram, view + 0x00, load_u32(rdram, view + 0x08));
    store_u32(rdram, view + kViewCamera, 0);
    store_u32(rdram, view + kViewFbAddress, 0);
    store_u32(rdram, view + kViewStride, 0xFFFFFFFFu);
    const std::uint32_t w2 = 2 * load_u32(rdram, view + 0x0C), h2 = 2 * load_u32(rdram, view + 0x08);
    put_halfwords(rdram, view + kViewViewport, w2, h2, 0x1FF, 0);
    put_halfwords(rdram, view + kViewViewportT, w2, h2, 0x1FF, 0);
    store_u32(rdram, d + kDispViews + 4u * static_cast<std::uint32_t>(slot), view);
    const std::uint32_t id = static_cast<std::uint32_t>(2 * display + slot);
    store_u16(rdram, out, static_cast<std::uint16_t>(id));
    store_u16(rdram, view + kViewId, static_cast<std::uint16_t>(id));
    store_u16(rdram, view + kViewDisplay, static_cast<std::uint16_t>(display));
    copy_words(rdram, desc, view, kViewDescSize);
    set_ret(ctx, 1);
}

// Reads view a1's parameters into the 112 bytes at a2 after marking its framebuffer address and
// stride as not yet set; v0 = 1. a0, the display id its callers pass too, is not read.
TARVO_FUNC(func_800834A8) {
    const std::uint32_t view = view_record(rdram, static_cast<std::int16_t>(arg_u32(ctx, 1))), dest = arg_u32(ctx, 2);
    store_u32(rdram, view + kViewStride, 0xFFFFFFFFu);
    store_u32(rdram, view + kViewFbAddress, 0);
    copy_words(rdram, dest, view, kViewDescSize);
    set_ret(ctx, 1);
}

// Writes the 112 parameter bytes at a2 into view a1, recomputes its rectangles and copies the
// result back to a2; v0 = 1.
TARVO_FUNC(func_80083770) {
    const std::int32_t id = static_cast<std::int16_t>(arg_u32(ctx, 1));
    const std::uint32_t desc = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t view = view_record(rdram, id);
    copy_words(rdram, view, desc, kViewDescSize);
    callv(rdram, ctx, func_80082A20, {display_record(rdram, view_display(id)), view});
    copy_words(rdram, desc, view, kViewDescSize);
    set_ret(ctx, 1);
}

// View a1's camera record = a2; v0 = 1.
TARVO_FUNC(func_80083854) {
    store_u32(rdram, view_record(rdram, static_cast<std::int16_t>(arg_u32(ctx, 1))) + kViewCamera, arg_u32(ctx, 2));
    set_ret(ctx, 1);
}

// Display a0's clear colour = a1; v0 = 1.
TARVO_FUNC(func_8008389C) {
    store_u32(rdram, display_record(rdram, static_cast<std::int16_t>(arg_u32(ctx, 0))) + kDispClearColour, arg_u32(ctx, 1));
    set_ret(ctx, 1);
}

TARVO_FUNC(func_80084FF0) { store_u32(rdram, kGfxModeFlags, arg_u32(ctx, 0)); }

// Makes view record a0 cover the whole a1 x a2 area.
TARVO_FUNC(func_80085938) {
    const std::uint32_t v = arg_u32(ctx, 0), w = arg_u32(ctx, 1), h = arg_u32(ctx, 2);
    const std::pair<std::uint32_t, std::uint32_t> fields[] = {
        {0x00, h}, {0x04, w}, {0x08, h}, {0x0C, w}, {0x10, 0}, {0x14, h - 1}, {0x18, 0}, {0x1C, w - 1},
        {0x24, h - 1}, {0x2C, w - 1}, {0x38, 0}, {0x3C, h}, {0x40, 0}, {0x44, w - 1}};
    for (const auto& [off, value] : fields) store_u32(rdram, v + off, value);
}

// Resizes display 0 and its views to a0 x a1, then the view record at 0x800E1C90 and a
// record of this routine's own frame, and sets the projection up again. The frame record sits
// 120 bytes below the caller's stack pointer, read here as a local of a 128-byte frame.
// Empty view slots are skipped (a view record at address 0 would not be console memory).
TARVO_FUNC(func_8008597C) {
    const std::uint32_t w = arg_u32(ctx, 0), h = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x80);
    const std::uint32_t record = frame.caller_sp() - 120, camera = frame.addr(0x58);
    callv(rdram, ctx, func_800946CC, {0, 0, camera});
    const std::uint32_t d = display_record(rdram, 0);
    put_halfwords(rdram, d + kDispViewport, 2 * w, 2 * h, 0x1FF, 0);
    put_halfwords(rdram, d + kDispViewportT, 2 * w, 2 * h, 0x1FF, 0);
    store_u32(rdram, d + kDispDescWidth, w);
    store_u32(rdram, d + kDispDescHeight, h);
    store_u32(rdram, d + kDispWidth, w);
    store_u32(rdram, d + kDispHeight, h);
    for (std::uint32_t slot = 0; slot < 2; ++slot) {
        const std::uint32_t view = load_u32(rdram, d + kDispViews + 4 * slot);
        if (view == 0) continue;
        callv(rdram, ctx, func_80085938, {view, w, h});
        store_u16(rdram, view + kViewViewport, static_cast<std::uint16_t>(2 * w));
        store_u16(rdram, view + kViewViewport + 2, static_cast<std::uint16_t>(2 * h));
        store_u16(rdram, view + kViewViewportT, static_cast<std::uint16_t>(2 * w));
        store_u16(rdram, view + kViewViewportT + 2, static_cast<std::uint16_t>(2 * h));
    }
    callv(rdram, ctx, func_80085938, {0x800E1C90u, w, h});
    callv(rdram, ctx, func_80085938, {record, w, h});
    callv(rdram, ctx, func_80093B8C, {0, 0, load_u32(rdram, camera)});
    callv(rdram, ctx, func_80093B8C, {0, static_cast<std::uint32_t>(load_s16(rdram, 0x800E1C8Eu)), load_u32(rdram, 0x800E1DD0u)});
}

// ---------------------------------------------------------------------------------------
// View set-up in the frame's display lists.

// Begins view a1 (low 16 bits): viewport and scissor, fill cycle, optional z-buffer clear
// (a2 bit 0x2), colour image, optional clear to the display's colour (a2 bit 0x1). Nothing is
// written when the lists are full. v0 = 1.
TARVO_FUNC(func_80082D04) {
    const std::int32_t id = static_cast<std::int16_t>(arg_u32(ctx, 1));
    const std::uint32_t flags = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    if (callv(rdram, ctx, func_80083F5C,
              {load_u32(rdram, kMainCursor), load_u32(rdram, kSubCursor), load_u32(rdram, kMtxCursor), load_u32(rdram, kVtxCursor)}) == 0)
        return set_ret(ctx, 1);
    std::uint32_t c = callv(rdram, ctx, func_80085564, {load_u32(rdram, kMainCursor), static_cast<std::uint32_t>(id)});
    const std::uint32_t d = display_record(rdram, view_display(id)), v = view_record(rdram, id);
    put_cmd(rdram, c, 0xE7000000u, 0);
    put_cmd(rdram, c, 0xBA001402u, 0x00300000u);
    const std::uint32_t image_width = (load_u32(rdram, d + kDispWidth) - 1) & 0xFFF;
    if ((flags & 0x2) != 0) {
        const std::uint32_t z = load_u32(rdram, d + kDispZbuffer) - 0x80000000u;
        put_cmd(rdram, c, 0xFE000000u, z);
        put_cmd(rdram, c, 0xFF100000u | image_width, z);
        put_cmd(rdram, c, 0xF7000000u, 0xFFFCFFFCu);
        put_cmd(rdram, c,
                0xF6000000u | (((load_u32(rdram, d + kDispDescWidth) - 1) & 0x3FF) << 14) |
                    (((load_u32(rdram, d + kDispDescHeight) - 1) & 0x3FF) << 2),
                0);
    }
    put_cmd(rdram, c, 0xFF100000u | image_width, draw_framebuffer(rdram) - 0x80000000u);
    if ((flags & 0x1) != 0) {
        if (load_u8(rdram, kPixelProbeOff) != 0 || load_u8(rdram, kBlankFrameA) != 0) {
            put_cmd(rdram, c, 0xF7000000u, 0);
        } else {
            const std::uint32_t k = load_u32(rdram, d + kDispClearColour);
            const std::uint32_t p = ((k & 0xF8) << 8) | ((k >> 5) & 0x7C0) | ((k >> 18) & 0x3E);
            put_cmd(rdram, c, 0xF7000000u, (p << 16) | p | 0x00010001u);
        }
        const auto edge = [&](std::uint32_t off) { return load_u32(rdram, v + off) & 0x3FF; };
        put_cmd(rdram, c, 0xF6000000u | (edge(kViewRight) << 14) | (edge(kViewBottom) << 2), (edge(kViewLeft) << 14) | (edge(kViewTop) << 2));
    }
    put_cmd(rdram, c, 0xE7000000u, 0);
    store_u32(rdram, kMainCursor, c);
    set_ret(ctx, 1);
}

// View a1's render state: its framebuffer origin and stride, its descriptor copied to a2, 1
// stored at a3, the default render state, and a call of the view's own display list. v0 = 1.
TARVO_FUNC(func_8008352C) {
    const std::int32_t id = static_cast<std::int16_t>(arg_u32(ctx, 1));
    const std::uint32_t dest = arg_u32(ctx, 2), flag = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t d = display_record(rdram, view_display(id)), v = view_record(rdram, id);
    const std::uint32_t bytes = load_u32(rdram, d + kDispBpp) >> 3, width = load_u32(rdram, d + kDispWidth);
    store_u32(rdram, v + kViewFbAddress,
              draw_framebuffer(rdram) + (width * load_u32(rdram, v + kViewOrgRow) + load_u32(rdram, v + kViewOrgCol)) * bytes);
    store_u32(rdram, v + kViewStride, bytes * width);
    copy_words(rdram, dest, v, kViewDescSize);
    store_u32(rdram, flag, 1);
    // The default render state takes this routine's arguments as they came.
    callv(rdram, ctx, func_80083BC0, {arg_u32(ctx, 0), static_cast<std::uint32_t>(id), dest, flag});
    std::uint32_t c = load_u32(rdram, kMainCursor);
    put_cmd(rdram, c, 0x06000000u, load_u32(rdram, v + kViewCamera) + 8 + 0x80000000u);
    store_u32(rdram, kMainCursor, c);
    set_ret(ctx, 1);
}

// The default render state at the start of the view's part of the sub list.
TARVO_FUNC(func_80083BC0) {
    StackFrame frame(ctx, 0x20);
    call_func(func_80091A2C, rdram, ctx);
    std::uint32_t s = load_u32(rdram, kSubCursor);
    store_u32(rdram, kSubStart, s);
    static constexpr std::uint32_t kCommands[20][2] = {
        {0xE7000000u, 0},           {0xB6000000u, 0x001F3204u}, {0xBA000602u, 0x00000040u}, {0xBA000402u, 0},
        {0xBA001001u, 0},           {0xBA001301u, 0x00080000u}, {0xBA000C02u, 0x00002000u}, {0xBA000E02u, 0},
        {0xFCFFFFFFu, 0xFFFE793Cu}, {0xB900031Du, 0x0F0A4000u}, {0xB9000201u, 0},           {0xEE000000u, 0},
        {0xBC000002u, 0x80000020u}, {0xFB000000u, 0},           {0xFA000000u, 0},           {0xF8000000u, 0},
        {0xBC000008u, 0x64009D00u}, {0xE7000000u, 0},           {0xBA001402u, 0},           {0xBB000000u, 0xFFFFFFFFu}};
    for (const auto& cmd : kCommands) put_cmd(rdram, s, cmd[0], cmd[1]);
    store_u32(rdram, kSubCursor, s);
    copy_words(rdram, 0x800EB9C0u, 0x800C0A60u, 72);
    copy_words(rdram, 0x800EBA08u, 0x800C0A60u, 72);
    if (load_u8(rdram, kBlankFrameA) != 0) {
        std::uint32_t c = load_u32(rdram, kMainCursor);
        put_cmd(rdram, c, 0xE9000000u, 0);
        put_cmd(rdram, c, 0xB8000000u, 0);
        store_u32(rdram, kMainCursor, c);
    }
}

// Viewport and scissor of view a1 at cursor a0; v0 = the cursor after them. View 0 also
// sets the screen-projection globals.
TARVO_FUNC(func_80085564) {
    std::uint32_t c = arg_u32(ctx, 0);
    const std::int32_t id = static_cast<std::int16_t>(arg_u32(ctx, 1));
    const std::uint32_t start = c;
    StackFrame frame(ctx, 0x98);
    const std::uint32_t v = view_record(rdram, id);
    const std::uint32_t read = callv(rdram, ctx, func_800834A8, {0, static_cast<std::uint32_t>(id), frame.addr(0x18)});
    const float sw = cvt_s_w(load_s32(rdram, kScreenWidth)), sh = cvt_s_w(load_s32(rdram, kScreenHeight));
    std::int32_t tx = 0, ty = 0;
    if (read != 0 && load_u8(rdram, kPixelProbeOff) == 0) {
        tx = trunc_w_s(sw * (cvt_s_w(load_s32(rdram, v + kViewXOffset)) * 4.0f) / 640.0f);
        ty = trunc_w_s(sh * (cvt_s_w(load_s32(rdram, v + kViewYOffset)) * 4.0f) / 480.0f);
    }
    store_u16(rdram, v + kViewViewportT, static_cast<std::uint16_t>(2 * load_u32(rdram, kScreenWidth) + static_cast<std::uint32_t>(tx)));
    store_u16(rdram, v + kViewViewportT + 2, static_cast<std::uint16_t>(2 * load_u32(rdram, kScreenHeight) + static_cast<std::uint32_t>(ty)));
    put_cmd(rdram, c, 0x03800010u, v + kViewViewport - 0x80000000u);
    put_cmd(rdram, c, 0xED000000u,
            ((static_cast<std::uint32_t>(trunc_w_s(sw * 4.0f)) & 0xFFF) << 12) | (static_cast<std::uint32_t>(trunc_w_s(sh * 4.0f)) & 0xFFF));
    if (id == 0) {
        store_u32(rdram, 0x800F2510u, static_cast<std::uint32_t>(tx));
        store_u32(rdram, 0x800E0CECu, static_cast<std::uint32_t>(ty));
        store_u32(rdram, 0x800E1AC8u, 0);
        store_f32(rdram, 0x800E1B30u, static_cast<float>(load_s16(rdram, v + kViewViewport)) / 4.0f);
        store_f32(rdram, 0x800F1858u, static_cast<float>(load_s16(rdram, v + kViewViewport + 2)) / 4.0f);
        store_f32(rdram, 0x800E0CD8u, static_cast<float>(load_s16(rdram, v + kViewViewport + 4)) / 4.0f);
        store_f32(rdram, 0x800EBA90u, sw * 0.5f);
        store_f32(rdram, 0x800F1800u, sh * 0.5f);
    }
    set_ret(ctx, start + 16);
}

// ---------------------------------------------------------------------------------------
// Frame display-list buffers, frame begin and frame submission.

// Frame end; v0 = 1.
TARVO_FUNC(func_80083678) {
    StackFrame frame(ctx, 0x18);
    call_func(func_80083E78, rdram, ctx);
    set_ret(ctx, 1);
}

// Frame begin for display a0 (low 16 bits); v0 = 1.
TARVO_FUNC(func_80083698) {
    const std::int32_t display = static_cast<std::int16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t rec = display_record(rdram, display);
    const std::uint32_t flags = load_u32(rdram, kGfxModeFlags);
    if ((flags & kModeDirect) != 0) {
        callv(rdram, ctx, osViSwapBuffer_tarvo, {draw_framebuffer(rdram)});
        if (load_s32(rdram, kDisplayRetraceQueue + 0x08) >= load_s32(rdram, kDisplayRetraceQueue + 0x10))
            callv(rdram, ctx, osRecvMesg_tarvo, {kDisplayRetraceQueue, rec + kDispRetraceMsg, 1});
        callv(rdram, ctx, osRecvMesg_tarvo, {kDisplayRetraceQueue, rec + kDispRetraceMsg, 1});
    } else if ((flags & kModeScheduler) != 0) {
        call_func(func_800839EC, rdram, ctx);
        call_func(func_8008587C, rdram, ctx);
    }
    set_ret(ctx, 1);
}

// Allocates the buffer set: main (a0), sub (a1), matrix (a2) and vertex (a3) capacities and the
// RDP output buffer of sp+0x10 kilobytes.
TARVO_FUNC(func_800838C0) {
    const std::uint32_t main = arg_u32(ctx, 0), sub = arg_u32(ctx, 1), mtx = arg_u32(ctx, 2), vtx = arg_u32(ctx, 3);
    const std::uint32_t kb = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    store_u32(rdram, kMainCapacity, main);
    store_u32(rdram, kSubCapacity, sub);
    store_u32(rdram, kMtxCapacity, mtx);
    store_u32(rdram, kVtxCapacity, vtx);
    store_u32(rdram, kRdpOutputSize, kb * 1024);
    store_u32(rdram, kDlBuffers, callv(rdram, ctx, func_80080184, {(main + 200) * 8}));
    store_u32(rdram, kSubDlBuffers, callv(rdram, ctx, func_80080184, {(sub + 200) * 8}));
    store_u32(rdram, kMtxBuffers, callv(rdram, ctx, func_80080184, {(mtx + 8) * 64}));
    store_u32(rdram, kVtxBuffers, callv(rdram, ctx, func_80080184, {(vtx + 64) * 16}));
    const std::uint32_t out = callv(rdram, ctx, func_80080184, {load_u32(rdram, kRdpOutputSize) + 8});
    store_u32(rdram, kRdpOutputBuffer, (out + 15) & ~15u);
}

namespace {
// The retrace counter seen at the previous scheduler-mode frame begin (kept off console RAM).
std::uint32_t g_last_frame_retrace = 0xFFFFFFFFu;
}  // namespace

// Scheduler-mode frame begin: waits for the RSP, flips the drawing framebuffer, resets the
// cursors, paces to the retrace and lays out the ground quads.
TARVO_FUNC(func_800839EC) {
    StackFrame frame(ctx, 0x20);
    if (apply_skip_newscast != nullptr) call_func(apply_skip_newscast, rdram, ctx);
    if (apply_input_script != nullptr) call_func(apply_input_script, rdram, ctx);
    callv(rdram, ctx, osRecvMesg_tarvo, {kTaskDoneQueue, 0, 1});
    ring_step(rdram, kCpuDlIndex);
    if (load_u32(rdram, kFbHold) == 0) store_u16(rdram, kDrawFbIndex, static_cast<std::uint16_t>(load_u16(rdram, kDrawFbIndex) ^ 1));
    store_u32(rdram, kMainCursor, buffer_of(rdram, kDlBuffers));
    store_u32(rdram, kSubCursor, buffer_of(rdram, kSubDlBuffers));
    store_u32(rdram, kMtxCursor, buffer_of(rdram, kMtxBuffers));
    store_u32(rdram, kVtxCursor, buffer_of(rdram, kVtxBuffers));
    callv(rdram, ctx, func_8008D598, {buffer_of(rdram, kSubDlBuffers) + 8 * load_u32(rdram, kSubCapacity) + 1592});
    const float h = load_f32(rdram, kWorldScale);
    const std::uint16_t s = static_cast<std::uint16_t>(trunc_w_s(h)), n = static_cast<std::uint16_t>(trunc_w_s(-h));
    for (std::uint32_t i = 0; i < 4; ++i) store_u16(rdram, kGroundQuads + 16 * i + 4, 0);
    for (std::uint32_t i = 4; i < 8; ++i) store_u16(rdram, kGroundQuads + 16 * i + 2, 0);
    store_u32(rdram, kFrameRetraceMark, load_u32(rdram, kRetraceCounter));
    while (load_u32(rdram, kRetraceCounter) == g_last_frame_retrace) yield_self(rdram);
    g_last_frame_retrace = load_u32(rdram, kRetraceCounter);
    store_u32(rdram, kFrameRetraceMark, g_last_frame_retrace);
    // x and the second coordinate (y for the flat quad, z for the upright one) per vertex.
    const std::uint16_t coords[8][2] = {{n, n}, {s, n}, {s, s}, {n, s}, {n, n}, {s, n}, {s, s}, {n, s}};
    for (std::uint32_t i = 0; i < 8; ++i) {
        store_u16(rdram, kGroundQuads + 16 * i, coords[i][0]);
        store_u16(rdram, kGroundQuads + 16 * i + (i < 4 ? 2 : 4), coords[i][1]);
    }
}

// Frame end: closes the main list, waits for the RDP, fills the graphics task and posts it.
TARVO_FUNC(func_80083E78) {
    StackFrame frame(ctx, 0x20);
    std::uint32_t c = load_u32(rdram, kMainCursor);
    put_cmd(rdram, c, 0xE9000000u, 0);
    put_cmd(rdram, c, 0xB8000000u, 0);
    store_u32(rdram, kMainCursor, c);
    callv(rdram, ctx, osRecvMesg_tarvo, {kFrameDoneQueue, 0, 1});
    const std::uint32_t out = load_u32(rdram, kRdpOutputBuffer), dl = buffer_of(rdram, kDlBuffers);
    store_u32(rdram, kGfxTask + 0x28, out);
    store_u32(rdram, kGfxTask + 0x2C, out + load_u32(rdram, kRdpOutputSize) - 1024);
    store_u32(rdram, kGfxTask + 0x30, dl);
    store_u32(rdram, kGfxTask + 0x34, (load_u32(rdram, kMainCursor) - dl) & ~7u);
    call_func(os_noop_entry, rdram, ctx);
    callv(rdram, ctx, osSendMesg_tarvo, {kTaskReadyQueue, 0, 0});
}

// v0 = 1 when the four cursors (main a0, sub a1, matrix a2, vertex a3) are within their room.
TARVO_FUNC(func_80083F5C) {
    const std::uint32_t main = arg_u32(ctx, 0), sub = arg_u32(ctx, 1), mtx = arg_u32(ctx, 2), vtx = arg_u32(ctx, 3);
    const bool fits = sub <= load_u32(rdram, kSubBackCursor) - 1600 &&
                      sub <= buffer_of(rdram, kSubDlBuffers) + 8 * load_u32(rdram, kSubCapacity) &&
                      main <= buffer_of(rdram, kDlBuffers) + 8 * load_u32(rdram, kMainCapacity) &&
                      mtx <= buffer_of(rdram, kMtxBuffers) + 64 * load_u32(rdram, kMtxCapacity) &&
                      vtx <= buffer_of(rdram, kVtxBuffers) + 16 * load_u32(rdram, kVtxCapacity);
    set_ret(ctx, fits ? 1 : 0);
}

// Opens the main list: segments 0, 1 (the root list) and 2 (the drawing framebuffer), then a
// call of the root list.
TARVO_FUNC(func_8008587C) {
    std::uint32_t c = load_u32(rdram, kMainCursor);
    put_cmd(rdram, c, 0xBC000006u, 0);
    put_cmd(rdram, c, 0xBC000406u, load_u32(rdram, kRootDlAddress) - 0x80000000u);
    put_cmd(rdram, c, 0xBC000806u, draw_framebuffer(rdram) - 0x80000000u);
    put_cmd(rdram, c, 0x06000000u, 0x01000000u);
    store_u32(rdram, kMainCursor, c);
}

// ---------------------------------------------------------------------------------------
// Game threads and RSP task scheduling.

namespace {
std::uint32_t rsp_state(const std::uint8_t* rdram) { return load_u32(rdram, kRspState); }
void set_rsp_state(std::uint8_t* rdram, std::uint32_t s) { store_u32(rdram, kRspState, s); }
void post(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t queue) { callv(rdram, ctx, osSendMesg_tarvo, {queue, 0, 0}); }
void start_audio(std::uint8_t* rdram, cpu_context* ctx) { call_func(func_800A696C, rdram, ctx); }
bool audio_waiting(std::uint8_t* rdram, cpu_context* ctx) { return callv(rdram, ctx, func_800A67F0, {}) != 0; }
// Starts a waiting audio task when the RSP is idle.
void audio_if_idle(std::uint8_t* rdram, cpu_context* ctx) {
    if (rsp_state(rdram) == 3 && audio_waiting(rdram, ctx)) {
        start_audio(rdram, ctx);
        set_rsp_state(rdram, 5);
    }
}
void on_retrace(std::uint8_t* rdram, cpu_context* ctx) {
    call_func(func_80095314, rdram, ctx);
    post(rdram, ctx, kRetraceRelayQueue);
    store_u32(rdram, kRetraceCounterB, load_u32(rdram, kRetraceCounterB) + 1);
    store_u32(rdram, kRetraceCounter, load_u32(rdram, kRetraceCounter) + 1);
    const bool audio_due = callv(rdram, ctx, func_800A6D60, {}) != 0;
    if (rsp_state(rdram) == 1 && audio_due) {
        call_func(os_noop_entry, rdram, ctx);
        set_rsp_state(rdram, 4);
    }
    if (rsp_state(rdram) == 3) {
        if (audio_due) {
            start_audio(rdram, ctx);
            set_rsp_state(rdram, 5);
        } else {
            call_func(func_80084430, rdram, ctx);
            audio_if_idle(rdram, ctx);
        }
    }
}
void on_sp_done(std::uint8_t* rdram, cpu_context* ctx) {
    switch (rsp_state(rdram)) {
    case 1:
        call_func(func_80084624, rdram, ctx);
        set_rsp_state(rdram, 3);
        if (audio_waiting(rdram, ctx)) {
            start_audio(rdram, ctx);
            set_rsp_state(rdram, 5);
        }
        break;
    case 4:
        call_func(os_zero_entry, rdram, ctx);
        if (ret_u32(ctx) == 1) {
            set_rsp_state(rdram, 7);
        } else {
            call_func(func_80084624, rdram, ctx);
            set_rsp_state(rdram, 6);
        }
        start_audio(rdram, ctx);
        break;
    case 5:
        if (callv(rdram, ctx, func_800A682C, {}) == 0) {
            call_func(func_800A6888, rdram, ctx);
            start_audio(rdram, ctx);
        } else {
            call_func(func_800A6888, rdram, ctx);
            call_func(func_80084430, rdram, ctx);
            audio_if_idle(rdram, ctx);
        }
        break;
    case 6:
        call_func(func_800A6888, rdram, ctx);
        if (audio_waiting(rdram, ctx)) {
            start_audio(rdram, ctx);
            set_rsp_state(rdram, 5);
        } else {
            call_func(func_80084430, rdram, ctx);
        }
        break;
    case 7:
        if (callv(rdram, ctx, func_800A682C, {}) == 0) {
            call_func(func_800A6888, rdram, ctx);
            start_audio(rdram, ctx);
        } else {
            call_func(func_800A6888, rdram, ctx);
            call_func(func_800845EC, rdram, ctx);
            set_rsp_state(rdram, 1);
        }
        break;
    default:  // 2, 3 and values outside 1..7: nothing
        break;
    }
}
}  // namespace

// Starts the next graphics task when one is ready and its framebuffer is not on screen.
// v0 = 1 when a ready task was put back because of that, else 0.
TARVO_FUNC(func_80084430) {
    StackFrame frame(ctx, 0x20);
    if (callv(rdram, ctx, osRecvMesg_tarvo, {kTaskReadyQueue, 0, 0}) == 0xFFFFFFFFu) {
        set_rsp_state(rdram, 3);
        return set_ret(ctx, 0);
    }
    const std::uint32_t target = framebuffer(rdram, load_s16(rdram, kDisplayFbIndex) ^ 1);
    if (target == callv(rdram, ctx, osViGetCurrentFramebuffer_tarvo, {})) {
        post(rdram, ctx, kTaskReadyQueue);
        set_rsp_state(rdram, 3);
        return set_ret(ctx, 1);
    }
    ring_step(rdram, kRspDlIndex);
    if (load_u8(rdram, kBlankFrameA) != 0 || load_u8(rdram, kBlankFrameB) != 0) {
        std::uint32_t c = buffer_of(rdram, kDlBuffers);
        put_cmd(rdram, c, 0xE9000000u, 0);
        put_cmd(rdram, c, 0xB8000000u, 0);
    }
    if (load_u16(rdram, kFbHoldToggle) != 0) store_u32(rdram, kFbHold, load_u32(rdram, kFbHold) ^ 1);
    if (load_u32(rdram, kFbHold) == 0) {
        store_u16(rdram, kDisplayFbIndex, static_cast<std::uint16_t>(load_u16(rdram, kDisplayFbIndex) ^ 1));
        call_func(os_noop_entry, rdram, ctx);
    }
    callv(rdram, ctx, os_noop_entry, {kGfxTask});
    callv(rdram, ctx, osSpTaskStartGo_tarvo, {kGfxTask});
    set_rsp_state(rdram, 1);
    call_func(func_800B243C, rdram, ctx);
    if (load_u32(rdram, kFbHold) == 0) store_u32(rdram, kSwapPendingClear, 0);
    set_ret(ctx, 0);
}

// Resumes the yielded graphics task.
TARVO_FUNC(func_800845EC) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, os_noop_entry, {kGfxTask});
    callv(rdram, ctx, os_noop_entry, {kGfxTask});
    callv(rdram, ctx, osSpTaskStartGo_tarvo, {kGfxTask});
}

// The RSP finished the graphics task.
TARVO_FUNC(func_80084624) {
    StackFrame frame(ctx, 0x18);
    post(rdram, ctx, kTaskDoneQueue);
}

// DP done: shows the finished frame once, releases the main thread, runs the pixel probe.
TARVO_FUNC(func_8008464C) {
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, kSwapPendingClear) == 0) {
        store_u32(rdram, kSwapPendingClear, 1);
        callv(rdram, ctx, osViSwapBuffer_tarvo, {framebuffer(rdram, load_s16(rdram, kDisplayFbIndex))});
    }
    post(rdram, ctx, kFrameDoneQueue);
    if (load_u8(rdram, kPixelProbeOn) != 0 && load_u8(rdram, kPixelProbeOff) == 0) call_func(func_800864F4, rdram, ctx);
}

// The scheduler thread: retrace, SP done, DP done and reset messages, forever.
TARVO_FUNC(func_800846E0) {
    StackFrame frame(ctx, 0x28);
    const std::uint32_t msg = frame.addr(0x1C);
    for (;;) {
        callv(rdram, ctx, osRecvMesg_tarvo, {kSchedEventQueue, msg, 1});
        switch (load_u32(rdram, msg)) {
        case kMsgRetrace:
            on_retrace(rdram, ctx);
            break;
        case kMsgSpDone:
            on_sp_done(rdram, ctx);
            break;
        case kMsgDpDone:
            call_func(func_8008464C, rdram, ctx);
            break;
        case kMsgReset:
            call_func(func_800006E8, rdram, ctx);
            callv(rdram, ctx, osViBlack_tarvo, {1});
            call_func(os_noop_entry, rdram, ctx);
            idle_loop(rdram);
        default:
            break;
        }
    }
}

// Scheduler set-up: the task template, the queues and event routes, both service threads.
TARVO_FUNC(func_80084998) {
    StackFrame frame(ctx, 0x20);
    const std::pair<std::uint32_t, std::uint32_t> task[] = {
        {0x00, 1},           {0x04, 0},     {0x08, 0x80017E30u}, {0x0C, 0xD0},  {0x10, 0x80018D20u}, {0x14, 0x1000},
        {0x18, 0x8001BF00u}, {0x1C, 0x800}, {0x20, 0x80026740u}, {0x24, 0x80}, {0x38, kYieldBuffer}, {0x3C, 0xC00}};
    for (const auto& [off, value] : task) store_u32(rdram, kGfxTask + off, value);
    store_u32(rdram, kYieldBufferWord, kYieldBuffer);
    const std::uint32_t queues[5][3] = {{kFrameDoneQueue, kFrameDoneMsgs, 1},
                                        {kTaskDoneQueue, kTaskDoneMsgs, 1},
                                        {kTaskReadyQueue, kTaskReadyMsgs, 1},
                                        {kSchedEventQueue, kSchedEventMsgs, 10},
                                        {kRetraceRelayQueue, kRetraceRelayMsgs, 10}};
    for (const auto& q : queues) callv(rdram, ctx, osCreateMesgQueue_tarvo, {q[0], q[1], q[2]});
    callv(rdram, ctx, osViSetEvent_tarvo, {kSchedEventQueue, kMsgRetrace, 1});
    callv(rdram, ctx, osSetEventMesg_tarvo, {kEventSp, kSchedEventQueue, kMsgSpDone});
    callv(rdram, ctx, osSetEventMesg_tarvo, {kEventDp, kSchedEventQueue, kMsgDpDone});
    frame.set_arg(rdram, 4, kSchedStack);
    frame.set_arg(rdram, 5, 13);
    callv(rdram, ctx, osCreateThread_tarvo, {kSchedThread, 13, 0x800846E0u, 0});
    frame.set_arg(rdram, 4, kEffectStack);
    frame.set_arg(rdram, 5, 9);
    callv(rdram, ctx, osCreateThread_tarvo, {kEffectThread, 9, 0x80084030u, 0});
    set_rsp_state(rdram, 3);
    store_u16(rdram, kDrawFbIndex, 1);
    store_u16(rdram, kDisplayFbIndex, 1);
    store_u16(rdram, kRspDlIndex, 0);
    store_u16(rdram, kCpuDlIndex, 0);
    post(rdram, ctx, kFrameDoneQueue);
    post(rdram, ctx, kTaskDoneQueue);
    callv(rdram, ctx, osStartThread_tarvo, {kEffectThread});
    callv(rdram, ctx, osStartThread_tarvo, {kSchedThread});
    callv(rdram, ctx, osViSwapBuffer_tarvo, {framebuffer(rdram, load_s16(rdram, kDisplayFbIndex))});
}

// First video and event set-up of display a1 (descriptor a0); v0 = 1.
TARVO_FUNC(func_80085350) {
    const std::int32_t index = static_cast<std::int16_t>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t rec = display_record(rdram, index);
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {kDisplayRetraceQueue, rec + 0x50, 8});
    callv(rdram, ctx, os_noop_entry, {254});
    callv(rdram, ctx, osViSetEvent_tarvo, {kDisplayRetraceQueue, load_u32(rdram, rec + kDispRetraceMsg), 1});
    const std::uint32_t flags = load_u32(rdram, kGfxModeFlags);
    if ((flags & kModeDirect) != 0) {
        callv(rdram, ctx, osCreateMesgQueue_tarvo, {kDirectSpQueue, kDirectSpMsgs, 1});
        callv(rdram, ctx, osSetEventMesg_tarvo, {kEventSp, kDirectSpQueue, 0});
        callv(rdram, ctx, osCreateMesgQueue_tarvo, {kDirectDpQueue, kDirectDpMsgs, 1});
        callv(rdram, ctx, osSetEventMesg_tarvo, {kEventDp, kDirectDpQueue, 0});
    }
    if ((flags & kModeScheduler) != 0) call_func(func_80084998, rdram, ctx);
    call_func(func_800850EC, rdram, ctx);
    callv(rdram, ctx, osViSetSpecialFeatures_tarvo, {0x56});
    set_ret(ctx, 1);
}

// ---------------------------------------------------------------------------------------
// Video modes and still screens.

namespace {
std::uint32_t mode_record_for_tv(const std::uint8_t* rdram) {
    const std::uint32_t tv = load_u32(rdram, kTvType);
    return tv == 1 ? kViModeNtsc : tv == 0 ? kViModePal : kViModeMpal;
}
// Float to unsigned 32-bit by truncation.
std::uint32_t trunc_u32(float f) {
    if (f >= 2147483648.0f) return static_cast<std::uint32_t>(trunc_w_s(f - 2147483648.0f)) | 0x80000000u;
    return static_cast<std::uint32_t>(trunc_w_s(f));
}
}  // namespace

// Restores the mode record of the TV type from the boot copy; v0 = 1.
TARVO_FUNC(func_80084FFC) {
    copy_words(rdram, mode_record_for_tv(rdram), kViModeBootCopy, 80);
    set_ret(ctx, 1);
}

// Selects the mode record of the TV type and runs its video-mode routine.
TARVO_FUNC(func_800850EC) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t tv = load_u32(rdram, kTvType);
    if (tv == 1) store_u32(rdram, kViModePtr, kViModeNtsc);
    if (tv == 2) store_u32(rdram, kViModePtr, kViModeMpal);
    if (tv == 0) store_u32(rdram, kViModePtr, kViModePal);
    call_func(tv == 0 ? func_800909D4 : tv == 1 ? func_80090704 : func_80090874, rdram, ctx);
}

// Rewrites the mode record for the screen size (display descriptor a0) and sets it.
TARVO_FUNC(func_800851A8) {
    const std::uint32_t desc = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t m = mode_record_for_tv(rdram), tv = load_u32(rdram, kTvType);
    store_u32(rdram, kViModePtr, m);
    const std::uint32_t sw = load_u32(rdram, kScreenWidth);
    store_u32(rdram, m + 0x08, sw);
    store_u32(rdram, m + 0x20, trunc_u32(cvt_s_w(static_cast<std::int32_t>(sw)) / 640.0f * 1024.0f));
    store_u32(rdram, m + 0x28, sw * 2);
    if (tv != 0) {
        store_u32(rdram, m + 0x2C, trunc_u32(cvt_s_w(load_s32(rdram, kScreenHeight)) / 240.0f * 1024.0f));
    } else {
        store_u32(rdram, m + 0x30, 0x002D0261u);
        const std::uint32_t h = load_u32(rdram, desc + 0x20);
        if (h == 240) store_u32(rdram, m + 0x2C, 0x347);
        if (h == 360) store_u32(rdram, m + 0x2C, 0x500);
    }
    callv(rdram, ctx, osViSetMode_tarvo, {load_u32(rdram, kViModePtr)});
}

// Refreshes the video mode for display descriptor a0; v0 = 1.
TARVO_FUNC(func_800854BC) {
    const std::uint32_t desc = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800851A8, {desc});
    callv(rdram, ctx, osViSetSpecialFeatures_tarvo, {0x56});
    set_ret(ctx, 1);
}

// Starts frame-blanking sequence 2 once after a still screen changed the mode.
TARVO_FUNC(func_80086048) {
    if (load_u8(rdram, 0x800C0B70u) == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800918D0, {2});
    store_u8(rdram, 0x800C0B70u, 0);
}

// Computes bounding box a1 of the model in a0 from the vertices of every part whose box index
// is a1: the first vertex of the first such part sets both corners, then every vertex extends
// them. A box no part is assigned to keeps its contents.
TARVO_FUNC(func_80081F80) {
    using namespace tarvoed::model;
    const std::uint32_t model = arg_u32(ctx, 0), index = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t box = callv(rdram, ctx, func_80081D38, {model, index});
    if (box == 0) return;
    bool first = true;
    for (std::int32_t s = 0; s < static_cast<std::int32_t>(load_u32(rdram, model + kPartCount)); ++s) {
        const std::uint32_t slot = static_cast<std::uint32_t>(s);
        if (callv(rdram, ctx, func_80081D68, {model, slot}) != index) continue;
        const std::uint32_t kind = part_kind(rdram, model, slot), r = part_record(rdram, model, slot);
        std::vector<std::uint32_t> points;
        for_part_vertices(rdram, kind, r, [&](std::uint32_t at) {
            points.push_back(load_u32(rdram, model + kAnchorVec) + 12 * load_u32(rdram, at));
        });
        if (points.empty()) continue;
        if (first) {
            for (std::uint32_t k = 0; k < 12; k += 4) {
                store_u32(rdram, box + k, load_u32(rdram, points[0] + k));
                store_u32(rdram, box + 12 + k, load_u32(rdram, points[0] + k));
            }
            first = false;
        }
        for (const std::uint32_t p : points) callv(rdram, ctx, func_80081ED0, {box, box + 12, p});
    }
}

// ---------------------------------------------------------------------------------------
// Screen-effect thread: the dissolve wipe and the image-sequence player, one step per retrace.

namespace {
namespace effect {
constexpr std::uint32_t kMode = 0x800C0B28u, kCounter = 0x800C0B2Au, kMap = 0x800FD080u, kFramebuffer = 0x800FD084u;
constexpr std::uint32_t kSeqBuffer = 0x800C0B2Cu, kSeqCursor = 0x800C0B30u, kSeqEnd = 0x800C0B34u;
constexpr std::int8_t kIdle = 0, kDissolveStart = 1, kDissolve = 2, kSequence = 127;
constexpr std::uint32_t kSeqCartCount = 0x01139280u, kSeqCartData = 0x01139284u;
constexpr std::uint32_t kSeqSlack = 5003, kSeqTail = 5000, kImageX = 124, kImageY = 70;

std::int8_t mode(const std::uint8_t* rdram) { return load_s8(rdram, kMode); }
void set_mode(std::uint8_t* rdram, std::int8_t m) { store_u8(rdram, kMode, static_cast<std::uint8_t>(m)); }

void dissolve_step(std::uint8_t* rdram, cpu_context* ctx) {
    const std::int8_t e = load_s8(rdram, kCounter);
    const std::uint32_t map = load_u32(rdram, kMap), fb = load_u32(rdram, kFramebuffer);
    const std::int32_t w = load_s32(rdram, kScreenWidth), h = load_s32(rdram, kScreenHeight);
    if (e != 0) {
        if (map == 0 || fb == 0) {
            store_u8(rdram, kCounter, 0);
            set_mode(rdram, kIdle);
            return;
        }
        const std::int32_t groups = static_cast<std::int32_t>(static_cast<std::uint32_t>(w) * static_cast<std::uint32_t>(h)) >> 3;
        for (std::int32_t i = 0; i < groups; ++i)
            for (std::uint32_t k = 0; k < 4; ++k) {
                const std::uint32_t g = static_cast<std::uint32_t>(i);
                if (load_s8(rdram, map + 4 * g + k) == e) store_u32(rdram, fb + 16 * g + 4 * k, 0);
            }
        store_u8(rdram, kCounter, static_cast<std::uint8_t>(e - 1));
        call_func(os_noop_entry, rdram, ctx);
        return;
    }
    if (fb != 0) {
        const std::uint32_t words = static_cast<std::uint32_t>(h) * (static_cast<std::uint32_t>(w) >> 1);
        for (std::uint32_t i = 0; i < words; ++i) store_u32(rdram, fb + 4 * i, 0);
    }
    set_mode(rdram, kIdle);
    call_func(os_noop_entry, rdram, ctx);
}

void sequence_step(std::uint8_t* rdram, cpu_context* ctx) {
    const std::int8_t left = static_cast<std::int8_t>(load_u8(rdram, kCounter) - 1);
    store_u8(rdram, kCounter, static_cast<std::uint8_t>(left));
    if (left > 0) return;
    store_u8(rdram, kCounter, 1);
    const std::uint32_t rec = load_u32(rdram, kSeqCursor);
    if (rec == 0) return;
    const std::uint32_t x = load_u16(rdram, rec), y = load_u16(rdram, rec + 2), w = load_u16(rdram, rec + 4), h = load_u16(rdram, rec + 6);
    const std::uint32_t sw = load_u32(rdram, kScreenWidth);
    std::uint32_t dst = load_u32(rdram, kFramebuffer) + 2 * ((y + kImageY) * sw + x + kImageX);
    std::uint32_t src = rec + 8;
    for (std::uint32_t row = 0; row < h; ++row) {
        for (std::uint32_t i = 0; i < w / 2; ++i, src += 4, dst += 4) store_u32(rdram, dst, load_u32(rdram, src));
        dst += (sw / 2 - w / 2) * 4;
    }
    call_func(os_noop_entry, rdram, ctx);
    store_u32(rdram, kSeqCursor, src);
    if (src >= load_u32(rdram, kSeqEnd)) set_mode(rdram, kIdle);
}
}  // namespace effect
}  // namespace

// v0 = the effect mode, sign-extended.
TARVO_FUNC(func_80084024) { set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(effect::mode(rdram)))); }

// The screen-effect thread: waits for each retrace and runs one step of the effect in play.
TARVO_FUNC(func_80084030) {
    using namespace effect;
    StackFrame frame(ctx, 0x20);
    for (;;) {
        callv(rdram, ctx, osRecvMesg_tarvo, {kRetraceRelayQueue, 0, 1});
        if (mode(rdram) == kDissolveStart) {
            set_mode(rdram, kDissolve);
            store_u8(rdram, kCounter, 0x80);
        }
        if (mode(rdram) == kDissolve) dissolve_step(rdram, ctx);
        if (mode(rdram) == kSequence) sequence_step(rdram, ctx);
    }
}

// Loads the image sequence from the cartridge and starts it on the CPU side's framebuffer.
TARVO_FUNC(func_800842DC) {
    using namespace effect;
    StackFrame frame(ctx, 0x28);
    const std::uint32_t count_at = frame.addr(0x20);
    callv(rdram, ctx, func_80002748, {kSeqCartCount, kSeqCartCount + 4, count_at, 0});
    const std::uint32_t n = load_u32(rdram, count_at);
    const std::uint32_t block = callv(rdram, ctx, func_80002F7C, {n + kSeqSlack});
    store_u32(rdram, kSeqBuffer, block);
    if (block == 0) {
        // No memory for the sequence: nothing to play.
        store_u32(rdram, kSeqCursor, 0);
        set_mode(rdram, kIdle);
        return;
    }
    const std::uint32_t cursor = (block + 3) & ~3u, end = cursor + n;
    store_u32(rdram, kSeqCursor, cursor);
    store_u32(rdram, kSeqEnd, end);
    callv(rdram, ctx, func_800162C0, {end, 0, kSeqTail});
    if (n == 0) return set_mode(rdram, kIdle);
    callv(rdram, ctx, func_80002748, {kSeqCartData, kSeqCartData + n, cursor, 0});
    store_u8(rdram, kCounter, 0);
    set_mode(rdram, kSequence);
    store_u32(rdram, kFramebuffer, draw_framebuffer(rdram));
}

// Stops any effect and frees the sequence. The buffer word is cleared with the free so that a
// second stop cannot free the same block again.
TARVO_FUNC(func_800843CC) {
    using namespace effect;
    StackFrame frame(ctx, 0x18);
    set_mode(rdram, kIdle);
    const std::uint32_t block = load_u32(rdram, kSeqBuffer);
    if (block != 0) callv(rdram, ctx, func_80002E14, {block});
    store_u32(rdram, kSeqBuffer, 0);
    store_u32(rdram, kSeqCursor, 0);
}

// Waits, yielding, until the effect has ended, then frees the sequence.
TARVO_FUNC(func_800843FC) {
    StackFrame frame(ctx, 0x18);
    (void)effect::mode(rdram);
    while (callv(rdram, ctx, func_80084024, {}) != 0) yield_self(rdram);
    call_func(func_800843CC, rdram, ctx);
}

// ---------------------------------------------------------------------------------------
// Framebuffer text of the still screens: glyphs of the small font, centred lines with colour
// codes, and black bars.

namespace {
namespace fbtext {
constexpr std::uint32_t kFontAddress = 0x8001A180u;
constexpr std::uint32_t kGlyphSize = 55, kGlyphWidth = 54, kGlyphRows = 18, kGlyphCols = 12;
constexpr std::uint32_t kDefaultColour = 0xFF91, kDollarColour = 0x297F, kPlusColour = 0x07C1, kBarPixel = 0x0001;
constexpr std::int32_t kDollarGlyph = 68, kPlusGlyph = 69;
constexpr std::uint32_t kLineStep = 16, kSpaceWidth = 4;

bool ends_line(std::uint8_t c) { return c == 0 || c == '\n' || c == '='; }
std::int32_t glyph_width(const std::uint8_t* rdram, std::int32_t g) {
    return load_s8(rdram, load_u32(rdram, kFontAddress) + kGlyphSize * static_cast<std::uint32_t>(g) + kGlyphWidth);
}
std::int32_t glyph_of(std::uint8_t* rdram, cpu_context* ctx, std::uint8_t c) {
    return static_cast<std::int32_t>(callv(rdram, ctx, func_80085AC0, {c}));
}
}  // namespace fbtext
}  // namespace

// v0 = the font glyph of the character a0, or -1.
TARVO_FUNC(func_80085AC0) {
    const std::uint32_t c = arg_u32(ctx, 0) & 0xFFu;
    std::int32_t g = -1;
    if (c >= '0' && c <= '9') g = static_cast<std::int32_t>(c - '0');
    else if (c >= 'A' && c <= 'Z') g = static_cast<std::int32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'z') g = static_cast<std::int32_t>(c - 55);
    else switch (c) {
        case '.': g = 36; break;
        case ':': g = 37; break;
        case ',': g = 38; break;
        case ';': g = 39; break;
        case '!': g = 40; break;
        case '?': g = 41; break;
        case '$': g = 68; break;
        case '+': g = 69; break;
        case 0x82: case 0xE9: g = 70; break;
        case 0x8A: case 0xE8: g = 71; break;
        case 0x88: case 0xEA: g = 72; break;
        case 0x85: case 0xE0: g = 75; break;
        case 0xA0: case 0xE1: g = 76; break;
        case 0x84: case 0xE4: g = 77; break;
        case 0xA2: case 0xF2: case 0xF3: g = 78; break;
        case 0x94: case 0xF6: g = 80; break;
        case 0xFA: g = 81; break;
        case 0x81: case 0xFC: g = 82; break;
        case 0xF1: g = 83; break;
        case 0xBF: g = 84; break;
        case 0xED: g = 85; break;
        case 0xDF: g = 86; break;
        case 0x27: g = 87; break;
        case '(': g = 88; break;
        case ')': g = 89; break;
        case '-': g = 116; break;
        default: break;
    }
    set_ret(ctx, static_cast<std::uint32_t>(g));
}

// Draws one line of text a2 from (a0, a1) into the CPU side's framebuffer, with its colour codes.
TARVO_FUNC(func_80085C00) {
    using namespace fbtext;
    std::int32_t x = arg_s32(ctx, 0);
    const std::uint32_t y = arg_u32(ctx, 1);
    std::uint32_t p = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t fb = draw_framebuffer(rdram);
    std::uint32_t colour = kDefaultColour;
    bool coloured = false;
    const auto blit = [&](std::int32_t g, std::uint32_t col) {
        frame.set_arg(rdram, 4, col);
        callv(rdram, ctx, func_80000CD0,
              {fb, load_u32(rdram, kFontAddress) + kGlyphSize * static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(x), y});
        x += glyph_width(rdram, g) - 1;
    };
    for (std::uint8_t c = load_u8(rdram, p); !ends_line(c); c = load_u8(rdram, ++p)) {
        if (c == '#') {
            if (coloured) {
                colour = kDefaultColour;
                coloured = false;
                continue;
            }
            std::uint32_t n[3] = {0, 0, 0};
            for (std::uint32_t& v : n) {
                for (c = load_u8(rdram, ++p); c != '/' && c != '#' && c != 0; c = load_u8(rdram, ++p))
                    if (c >= '0' && c <= '9') v = (v * 10 + (c - '0')) & 0xFFu;
                if (c == 0) return;  // a code cut short by the end of the text
            }
            colour = (((n[0] << 11) | (n[1] << 6) | (n[2] * 2)) + 1) & 0xFFFFu;
            coloured = true;
            continue;
        }
        if (c == ' ') {
            x += static_cast<std::int32_t>(kSpaceWidth);
            continue;
        }
        const std::int32_t g = glyph_of(rdram, ctx, c);
        if (g < 0) continue;
        blit(g, g == kDollarGlyph ? kDollarColour : g == kPlusGlyph ? kPlusColour : colour);
    }
}

// Draws the line of text a1 centred at row a0; v0 = the address of the character that ended it.
TARVO_FUNC(func_80085E98) {
    using namespace fbtext;
    const std::uint32_t y = arg_u32(ctx, 0), text = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    if (load_u32(rdram, kFontAddress) == 0) call_func(func_8000118C, rdram, ctx);
    std::int32_t width = 0;
    bool coloured = false;
    std::uint32_t p = text;
    for (std::uint8_t c = load_u8(rdram, p); !ends_line(c); c = load_u8(rdram, ++p)) {
        if (c == '#') {
            if (coloured) {
                coloured = false;
                continue;
            }
            for (int sep = 0; sep < 3;) {
                c = load_u8(rdram, ++p);
                if (c == 0) break;
                if (c == '/' || c == '#') ++sep;
            }
            if (c == 0) break;  // the NUL ends the line
            coloured = true;
            continue;
        }
        if (c == ' ') {
            width += static_cast<std::int32_t>(kSpaceWidth);
            continue;
        }
        const std::int32_t g = glyph_of(rdram, ctx, c);
        if (g >= 0) width += glyph_width(rdram, g) - 1;
    }
    const std::int32_t x = (load_s32(rdram, kScreenWidth) - width) >> 1;
    callv(rdram, ctx, func_80085C00, {static_cast<std::uint32_t>(x), y, text});
    call_func(func_800011E0, rdram, ctx);
    set_ret(ctx, p);
}

// Draws every line of the text a1 from row a0, 16 rows apart. The loop ends at the NUL that
// ends a line as well as at a NUL that begins one, so a text ending without a break stops.
TARVO_FUNC(func_80086078) {
    using namespace fbtext;
    std::uint32_t y = arg_u32(ctx, 0), text = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    while (load_u8(rdram, text) != 0) {
        const std::uint32_t e = callv(rdram, ctx, func_80085E98, {y, text});
        const std::uint8_t c = load_u8(rdram, e);
        if (c != '=' && c != '\n') break;
        text = e + 1;
        y += kLineStep;
    }
    call_func(os_noop_entry, rdram, ctx);
}

// A black bar of 18 rows from row a0, as wide as a1 (low byte, signed) glyphs, centred.
TARVO_FUNC(func_800860E0) {
    using namespace fbtext;
    const std::uint32_t y = arg_u32(ctx, 0);
    const std::int32_t n = static_cast<std::int8_t>(arg_u32(ctx, 1) & 0xFFu);
    StackFrame frame(ctx, 0x18);
    const std::int32_t w = static_cast<std::int32_t>(kGlyphCols) * n;
    const std::int32_t sw = load_s32(rdram, kScreenWidth);
    const std::int32_t x0 = (sw - w) >> 1;
    const std::uint32_t fb = draw_framebuffer(rdram);
    for (std::uint32_t r = 0; r < kGlyphRows && w > 0; ++r)
        for (std::int32_t i = 0; i < w; ++i)
            store_u16(rdram, fb + 2 * static_cast<std::uint32_t>(static_cast<std::int32_t>(y + r) * sw + x0 + i), kBarPixel);
    call_func(os_noop_entry, rdram, ctx);
}

// ---------------------------------------------------------------------------------------
// Watcher of a button sequence on controller 0 that toggles `button_code_flag`.

namespace {
constexpr std::uint32_t kCodeT0 = 0x800C0B40u, kCodeFlag = 0x800C45E8u;
// The stage counters in stage order.
constexpr std::uint32_t kCodeStages[9] = {0x800C0B44u, 0x800C0B4Cu, 0x800C0B64u, 0x800C0B50u, 0x800C0B60u,
                                          0x800C0B54u, 0x800C0B5Cu, 0x800C0B48u, 0x800C0B58u};
// Up, Down, Up, Down, Left, Right, Left, Right, B, A, Start: no two neighbours alike, so one
// press never completes two stages.
constexpr std::uint32_t kCodeButtons[11] = {0x0800, 0x0400, 0x0800, 0x0400, 0x0200, 0x0100,
                                            0x0200, 0x0100, 0x4000, 0x8000, 0x1000};
constexpr std::uint32_t kFreshPress = 32766;
}  // namespace

TARVO_FUNC(func_80084C4C) {
    StackFrame frame(ctx, 0x20);
    auto pressed = [&](std::uint32_t mask) { return callv(rdram, ctx, func_8009A3E8, {0, mask}) == kFreshPress; };
    if (pressed(kCodeButtons[0])) store_u32(rdram, kCodeT0, 0);
    if (load_s32(rdram, kCodeT0) < 300) {
        if (load_s32(rdram, kCodeT0) < 30 && pressed(kCodeButtons[1])) store_u32(rdram, kCodeStages[0], 0);
        for (std::uint32_t k = 2; k <= 9; ++k)
            if (load_s32(rdram, kCodeStages[k - 2]) < 30 && pressed(kCodeButtons[k])) store_u32(rdram, kCodeStages[k - 1], 0);
        if (load_s32(rdram, kCodeStages[8]) < 30 && pressed(kCodeButtons[10])) {
            store_u32(rdram, kCodeT0, 1000);
            for (const std::uint32_t s : kCodeStages) store_u32(rdram, s, 1000);
            store_u32(rdram, kCodeFlag, load_u32(rdram, kCodeFlag) ^ 1u);
        }
    }
    store_u32(rdram, kCodeT0, load_u32(rdram, kCodeT0) + 1);
    for (const std::uint32_t s : kCodeStages) store_u32(rdram, s, load_u32(rdram, s) + 1);
}
