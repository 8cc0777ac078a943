// Translated game functions, file 55 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include "game_calls.hpp"

// Small node and record routines at the end of section 1.

// Byte +0x1D of the record that the node's word +0x04 names = a1.
TARVO_FUNC(func_800BC8A0) {
    const std::uint32_t content = load_u32(rdram, arg_u32(ctx, 0) + 0x04);
    store_u8(rdram, content + 0x1D, static_cast<std::uint8_t>(arg_u32(ctx, 1)));
}

// Clears the rate byte +0xCE of the body that the node's content names, when it is set.
TARVO_FUNC(func_800BC8B0) {
    const std::uint32_t body = load_u32(rdram, load_u32(rdram, arg_u32(ctx, 0) + 0x04));
    if (load_u8(rdram, body + 0xCE) == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8002EFC8, {body, 0});
}

// The cached record of an id, with -1 meaning none (no lookup).
TARVO_FUNC(func_800BC8E0) {
    if (arg_s32(ctx, 0) == -1) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1
    call_func(func_8003E084, rdram, ctx);
}

// Word at a0 = 0.
TARVO_FUNC(func_800BF4E0) { store_u32(rdram, arg_u32(ctx, 0), 0); }

// A zero-filled 8-byte block of the game data heap.
TARVO_FUNC(func_800BF4F0) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80080184, {8});
}

#include "game_calls.hpp"
#include "game_overlay_boot.hpp"
#include "tarvo/registry.hpp"

#include <cstdint>
#include <initializer_list>
#include <utility>

using namespace tarvoed::calls;
using namespace tarvoed::boot_screens;

// The overlay's power-on screens: the controller and controller-pak check, the pak screens and
// the note list, drawn on a 640 x 480 picture of their own.

namespace {

// Cartridge offset of the font's packed rows: 13-bit rows, 14 per glyph, 2 bits between glyphs.
constexpr std::uint64_t kFontStream = 0xB70u;

// One retrace, one controller read: the buttons of controller 1 afterwards.
std::uint16_t read_pad(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t serial_q, std::uint32_t slot) {
    callv(rdram, ctx, osContStartReadData_tarvo, {serial_q});
    callv(rdram, ctx, osRecvMesg_tarvo, {serial_q, slot, 1});
    callv(rdram, ctx, osContGetReadData_tarvo, {kPads});
    return load_u16(rdram, kPad1Buttons);
}

// Waits for fresh presses until one holds a button of `mask`; answers the accepted buttons.
std::uint16_t wait_for(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t serial_q, std::uint32_t retrace_q,
                       std::uint16_t mask) {
    for (;;) {
        callv(rdram, ctx, func_800F2D7C, {serial_q, retrace_q});
        const std::uint16_t held = load_u16(rdram, kHeldMask);
        if (held & mask) return held;
    }
}

void copy_pak_id(std::uint8_t* rdram, std::uint32_t pak) {
    for (std::uint32_t i = 0; i < 32; ++i) store_u8(rdram, kStoredPakId + i, load_u8(rdram, pak + 0x0C + i));
}

void draw_glyph(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code, std::uint32_t colour, std::uint32_t shadow) {
    set_reg(ctx, a0, code);
    set_reg(ctx, a1, colour);
    set_reg(ctx, a2, shadow);
    call_func(func_800F3FE8, rdram, ctx);
}
void set_cursor(std::uint8_t* rdram, std::uint32_t x, std::uint32_t y) {
    store_u32(rdram, kCursor, pixel_at(load_u32(rdram, kPicturePtr), x, y));
}

// One row of the note list (or the exit row) through the row routine.
void draw_row(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t label, std::uint32_t row, std::uint32_t colour,
              std::uint32_t label_colour, std::uint32_t shadow) {
    StackFrame frame(ctx, 0x18);
    frame.set_arg(rdram, 4, shadow);
    callv(rdram, ctx, func_800F29E4, {label, row, colour, label_colour});
}
void draw_all_rows(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t colour) {
    for (std::uint32_t row = 0; row <= 16; ++row) draw_row(rdram, ctx, 0, row, colour, 1, 1);
}

}  // namespace

// Clears the pak screens' picture.
TARVO_FUNC(func_800F2900) {
    const std::uint32_t picture = load_u32(rdram, kPicturePtr);
    for (std::uint32_t i = 0; i < kPictureWords; ++i) store_u32(rdram, picture + 4 * i, 0);
    call_func(os_noop_entry, rdram, ctx);
}

// Ends the pak screens: clears and blackens the picture, restores the video mode and frees the
// font and the picture.
TARVO_FUNC(func_800F2944) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800F2900, rdram, ctx);
    call_func(func_80084FFC, rdram, ctx);
    callv(rdram, ctx, osViSetMode_tarvo, {pak_screen_mode(load_u32(rdram, kTvType))});
    vi_black(rdram, ctx, 1);
    store_u8(rdram, kPakCheckFlag, 0);
    callv(rdram, ctx, func_80002E14, {load_u32(rdram, kFontPtr)});
    callv(rdram, ctx, func_80002E14, {load_u32(rdram, kPicturePtr)});
    store_u8(rdram, kDisplayReady, load_u8(rdram, kDisplayReadySaved));
}

// One row of the note list: the note's name, extension, size in pages and label, then the row
// number; row 16 is the exit row.
TARVO_FUNC(func_800F29E4) {
    const std::uint32_t label = arg_u32(ctx, 0), row = arg_u32(ctx, 1), colour = arg_u32(ctx, 2),
                        label_colour = arg_u32(ctx, 3);
    const std::uint32_t shadow = arg_u32(rdram, ctx, 4) & 0xFFFFu;
    StackFrame frame(ctx, 0x28);
    const std::uint32_t digits = frame.addr(0x18);
    if (row >= 16) {
        set_cursor(rdram, 94, 380);
        callv(rdram, ctx, func_800F4088, {kExitLabel, 4, colour, shadow});
        return;
    }
    const std::uint32_t y = 56 + 20 * row;
    const std::uint32_t note = kNoteStates + 32 * row;
    if (load_u32(rdram, kNoteAnswers + 4 * row) == 0) {
        set_cursor(rdram, 126, y);
        callv(rdram, ctx, func_800F4100, {note + 0x0E, 16, colour, shadow});
        if (load_u8(rdram, note + 0x0A) != 0) {
            draw_glyph(rdram, ctx, 60, colour, shadow);
            store_u32(rdram, kCursor, load_u32(rdram, kCursor) - 16);
            draw_glyph(rdram, ctx, load_u8(rdram, note + 0x0A), colour, shadow);
        }
        const std::uint32_t pages = (load_u32(rdram, note) + 255) / 256;
        callv(rdram, ctx, func_800F3F00, {pages, digits});
        set_cursor(rdram, 406, y);
        callv(rdram, ctx, func_800F4088, {digits, 3, colour, shadow});
        const std::int32_t offset = load_s16(rdram, kRowLabelOffsets + 2 * label);
        store_u32(rdram, kCursor, load_u32(rdram, kCursor) + static_cast<std::uint32_t>(2 * offset));
        callv(rdram, ctx, func_800F4088,
              {load_u32(rdram, kRowLabels + 4 * label), load_u16(rdram, kRowLabelCounts + 2 * label), label_colour, shadow});
    }
    if (row < 9) {
        set_cursor(rdram, 99, y);
        draw_glyph(rdram, ctx, row + 17, colour, shadow);
    } else {
        set_cursor(rdram, 92, y);
        draw_glyph(rdram, ctx, 17, colour, shadow);
        set_cursor(rdram, 100, y);
        draw_glyph(rdram, ctx, row + 7, colour, shadow);
    }
    set_cursor(rdram, 111, y);
    draw_glyph(rdram, ctx, 62, colour, shadow);
}

// The pak's free space in pages, in the 48 x 16 box at (406, 380).
TARVO_FUNC(func_800F2CE4) {
    const std::uint32_t number = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t digits = frame.addr(0x18);
    const std::uint32_t picture = load_u32(rdram, kPicturePtr);
    for (std::uint32_t line = 0; line < 16; ++line)
        for (std::uint32_t x = 0; x < 48; ++x) store_u16(rdram, pixel_at(picture, 406 + x, 380 + line), 0);
    callv(rdram, ctx, func_800F3F00, {number, digits});
    set_cursor(rdram, 406, 380);
    callv(rdram, ctx, func_800F4088, {digits, 3, 0xFFFF, 0x0001});
}

// Waits for a fresh press: some button down and none of the last accepted press still held.
TARVO_FUNC(func_800F2D7C) {
    const std::uint32_t serial_q = arg_u32(ctx, 0), retrace_q = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t slot = frame.addr(0x18);
    std::uint16_t held = load_u16(rdram, kHeldMask);
    std::uint16_t b = load_u16(rdram, kPad1Buttons);
    while ((b & held) != 0 || b == 0) {
        callv(rdram, ctx, osRecvMesg_tarvo, {retrace_q, slot, 1});
        b = read_pad(rdram, ctx, serial_q, slot);
        if (b == 0) held = 0;
    }
    store_u16(rdram, kHeldMask, b);
}

namespace {

// Frame of the power-on check: message slot, controller records, the pak record, the note counts,
// the free space and a text buffer.
struct PakCheck {
    std::uint8_t* rdram;
    cpu_context* ctx;
    std::uint32_t serial_q, retrace_q;
    std::uint32_t slot = 0, pattern = 0, status = 0, pak = 0, max_notes = 0, used_notes = 0, free_space = 0, text = 0;
    bool accepted = true;
    std::uint32_t last_code = 0;
    bool first_screen = true;

    void screen(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> lines) {
        call_func(func_800F2900, rdram, ctx);
        call_func(os_noop_entry, rdram, ctx);
        callv(rdram, ctx, func_800861C0, {first_screen ? 0u : 1u});
        first_screen = false;
        for (const auto& [line, message] : lines) callv(rdram, ctx, func_80086078, {line, message});
    }
    std::uint16_t wait(std::uint16_t mask) { return wait_for(rdram, ctx, serial_q, retrace_q, mask); }
    std::uint32_t leave(std::uint32_t result, bool clear_error_flag) {
        if (clear_error_flag) store_u8(rdram, kPakErrorFlag, 0);
        call_func(func_800F2944, rdram, ctx);
        return result;
    }
    std::uint32_t init_pak() { return callv(rdram, ctx, osPfsInitPak_tarvo, {serial_q, pak, 0}); }
    std::uint32_t motor_init() { return callv(rdram, ctx, osMotorInit_tarvo, {serial_q, pak, 0}); }
    bool same_pak() { return callv(rdram, ctx, func_80000C7C, {kStoredPakId, pak + 0x0C}) != 0; }

    // The probe loop: 0 when the pak is accepted, else the function's result.
    int probe();
    // The note list: -1 when a deletion failed (a new cycle starts), else the function's result.
    int notes();
    void text_at(std::uint32_t ascii, std::uint32_t count, std::uint32_t x, std::uint32_t y, std::uint32_t colour) {
        callv(rdram, ctx, func_80000BA0, {text, ascii, count});
        set_cursor(rdram, x, y);
        callv(rdram, ctx, func_800F4088, {text, 39, colour, 0x0001});
    }
    void codes_at(std::uint32_t codes, std::uint32_t max, std::uint32_t x, std::uint32_t y) {
        set_cursor(rdram, x, y);
        callv(rdram, ctx, func_800F4088, {codes, max, 0xFFFF, 0x0001});
    }
};

int PakCheck::probe() {
    std::uint32_t errors = 0;
    for (;;) {
        std::uint32_t r = init_pak();
        if (r == 10 && motor_init() == 0) r = 11;
        std::uint16_t b = 0;
        switch (r) {
        case 0:
            if (last_code != 2 && same_pak()) {
                accepted = true;
                last_code = 0;
                return 0;
            }
            screen({{46, 0x800FD0E4u}, {78, 0x800FD108u}});
            wait(kButtonA);
            copy_pak_id(rdram, pak);
            last_code = 0;
            errors = 0;
            break;
        case 1:
            screen({{30, 0x800FD134u}, {62, 0x800FD154u}, {110, 0x800FD184u}});
            b = wait(kButtonA | kButtonStart);
            last_code = 1;
            if (b & kButtonStart) return static_cast<int>(leave(1, false));
            break;
        case 2:
            last_code = same_pak() ? 0 : 2;
            break;
        case 4:
        case 11:
            if (r == 4)
                screen({{30, 0x800FD1ACu}, {94, 0x800FD154u}, {142, 0x800FD1D8u}});
            else
                screen({{30, 0x800FD20Cu}, {78, 0x800FD24Cu}, {126, 0x800FD1D8u}});
            b = wait(kButtonA | kButtonStart);
            last_code = r;
            if (b & kButtonStart) return static_cast<int>(leave(1, true));
            break;
        case 10:
            last_code = 10;
            if (errors <= 1) {
                if (errors == 0) errors = 1;
                screen({{20, 0x800FD288u}, {36, 0x800FD2A8u}, {84, 0x800FD2CCu}, {100, 0x800FD2FCu},
                        {132, 0x800FD310u}, {164, 0x800FD1D8u}});
                b = wait(kButtonA | kButtonB | kButtonStart);
                if (b & kButtonA) {
                    ++errors;
                } else if (b & kButtonStart) {
                    return static_cast<int>(leave(1, true));
                }
            } else if (errors == 2) {
                screen({{25, 0x800FD338u}});
                b = wait(kButtonA | kButtonStart);
                if (b & kButtonA) {
                    errors = 3;
                } else {
                    return static_cast<int>(leave(1, true));
                }
            } else {
                const bool ok = callv(rdram, ctx, osPfsChecker_tarvo, {pak}) == 0;
                if (ok) copy_pak_id(rdram, pak);
                errors = 0;
                screen({{62, ok ? 0x800FD3F8u : 0x800FD414u}, {110, 0x800FD108u}});
                wait(kButtonA);
            }
            break;
        default:
            break;
        }
    }
}

int PakCheck::notes() {
    if (callv(rdram, ctx, osPfsNumFiles_tarvo, {pak, max_notes, used_notes}) != 0) return 0;
    for (std::uint32_t i = 0; i < 16; ++i)
        store_u32(rdram, kNoteAnswers + 4 * i, callv(rdram, ctx, osPfsFileState_tarvo, {pak, i, kNoteStates + 32 * i}));
    if (callv(rdram, ctx, osPfsFreeBlocks_tarvo, {pak, free_space}) != 0) return 0;
    std::uint32_t pages = load_u32(rdram, free_space) >> 8;
    store_u32(rdram, free_space, pages);

    const std::uint32_t picture = load_u32(rdram, kPicturePtr);
    call_func(func_8008EBF0, rdram, ctx);
    call_func(func_80084FFC, rdram, ctx);
    callv(rdram, ctx, osViSetMode_tarvo, {pak_screen_mode(load_u32(rdram, kTvType))});
    vi_black(rdram, ctx, 1);
    call_func(func_800F2900, rdram, ctx);
    callv(rdram, ctx, osViSwapBuffer_tarvo, {picture});
    callv(rdram, ctx, osViSetSpecialFeatures_tarvo, {2});
    vi_black(rdram, ctx, 0);
    text_at(0x800FD434u, 30, 156, 410, 0x52BF);
    callv(rdram, ctx, func_8000114C, {picture, 116, 404, 0});
    text_at(0x800FD43Cu, 30, 446, 410, 0x17C5);
    text_at(0x800FD444u, 40, 96, 440, 0x2109);
    callv(rdram, ctx, func_8000114C, {picture, 406, 404, 1});
    codes_at(0x800FD464u, 23, 96, 36);
    codes_at(0x800FD47Cu, 9, 274, 380);
    callv(rdram, ctx, func_800F2CE4, {pages});
    draw_all_rows(rdram, ctx, 0xFFFF);
    call_func(os_noop_entry, rdram, ctx);
    callv(rdram, ctx, osRecvMesg_tarvo, {retrace_q, slot, 1});

    std::uint32_t sel = 16, state = 0, blink = 0;
    std::uint16_t hold = 0, repeated = 0, pressed = kButtonDown;
    auto exists = [&](std::uint32_t i) { return load_u32(rdram, kNoteAnswers + 4 * i) == 0; };
    auto step_down = [&](std::uint32_t from) {
        for (std::uint32_t i = from == 16 ? 0 : from + 1; i < 16; ++i)
            if (exists(i)) return i;
        return 16u;
    };
    auto step_up = [&](std::uint32_t from) {
        for (std::uint32_t i = from; i-- > 0;)
            if (exists(i)) return i;
        return 16u;
    };
    for (;;) {
        const std::uint32_t old_state = state, old_sel = sel;
        if (state == 0) {
            if (pressed & kButtonA) {
                if (sel == 16) return static_cast<int>(leave(3, false));
                draw_all_rows(rdram, ctx, 0x2109);
                state = 2;
            } else if ((pressed | repeated) & kButtonUp) {
                sel = step_up(sel);
            } else if ((pressed | repeated) & kButtonDown) {
                sel = step_down(sel);
            } else if (pressed & kButtonB) {
                if (sel == 16) return static_cast<int>(leave(3, false));
                sel = 16;
            }
        } else if (state == 1) {
            state = (pressed & kButtonB) ? 0 : (pressed & kButtonDown) ? 2 : 1;
            if (pressed & kButtonA) {
                const std::uint32_t note = kNoteStates + 32 * sel;
                StackFrame args(ctx, 0x18);
                args.set_arg(rdram, 4, note + 0x0A);
                if (callv(rdram, ctx, osPfsDeleteFile_tarvo,
                          {pak, load_u16(rdram, note + 0x08), load_u32(rdram, note + 0x04), note + 0x0E}) != 0)
                    return -1;
                draw_row(rdram, ctx, 1, sel, 1, 1, 1);
                draw_row(rdram, ctx, 2, sel, 1, 1, 1);
                state = 0;
                store_u32(rdram, kNoteAnswers + 4 * sel, 0xFFFFFFFFu);
                pages += (load_u32(rdram, note) + 255) / 256;
                store_u32(rdram, free_space, pages);
                callv(rdram, ctx, func_800F2CE4, {pages});
                sel = step_down(sel);
            }
        } else {
            state = (pressed & (kButtonA | kButtonB)) ? 0 : (pressed & kButtonUp) ? 1 : 2;
        }
        if (load_u32(rdram, used_notes) == 0) sel = 16;
        if (state == old_state) {
            if (sel != old_sel) {
                draw_row(rdram, ctx, 0, old_sel, 0xFFFF, 1, 1);
                blink = 0;
            }
        } else {
            std::uint32_t option = 0xFFFF;
            if (state == 0) {
                draw_all_rows(rdram, ctx, 0xFFFF);
                option = 0x0001;
            }
            draw_row(rdram, ctx, 1, old_sel, 0xFFFF, option, 1);
            draw_row(rdram, ctx, 2, old_sel, 0xFFFF, option, 1);
            blink = 0;
        }
        const std::uint32_t colour = load_u16(rdram, kBlinkColours + 2 * (blink / 3));
        ++blink;
        draw_row(rdram, ctx, state, sel, colour, colour, colour);
        if (blink == 30) blink = 0;

        callv(rdram, ctx, osContStartReadData_tarvo, {serial_q});
        call_func(os_noop_entry, rdram, ctx);
        callv(rdram, ctx, osRecvMesg_tarvo, {retrace_q, slot, 1});
        callv(rdram, ctx, osRecvMesg_tarvo, {serial_q, slot, 1});
        auto with_stick = [](std::uint16_t b, std::int8_t y) {
            if (y >= 41 && !(b & kButtonDown)) b |= kButtonUp;
            if (y < -40 && !(b & kButtonUp)) b |= kButtonDown;
            return b;
        };
        const std::uint16_t previous = with_stick(load_u16(rdram, kPad1Buttons), load_s8(rdram, kPad1StickY));
        callv(rdram, ctx, osContGetReadData_tarvo, {kPads});
        const std::uint16_t raw = load_u16(rdram, kPad1Buttons);
        const std::uint16_t current = with_stick(raw, load_s8(rdram, kPad1StickY));
        const std::uint16_t held = previous & current;
        if (held != 0) {
            ++hold;
            repeated = (hold >= 32 && hold % 8 == 0) ? held : 0;
        } else {
            hold = 0;
            repeated = 0;
        }
        store_u16(rdram, kHeldMask, raw);
        pressed = (previous ^ current) & current;
    }
}

}  // namespace

// Power-on check of the controllers and the controller pak: with START held on controller 1
// and a pak inserted, the pak screens and the note list run until the player leaves.
// Result: 0 no controller or pak (or a failed query), 1 left an error screen, 2 START not held,
// 3 left the note list.
TARVO_FUNC(func_800F2E4C) {
    StackFrame frame(ctx, 0xD0);
    PakCheck p{rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1)};
    p.slot = frame.addr(0x18);
    p.pattern = frame.addr(0x1C);
    p.status = frame.addr(0x20);
    p.pak = frame.addr(0x30);
    p.max_notes = frame.addr(0x98);
    p.used_notes = frame.addr(0x9C);
    p.free_space = frame.addr(0xA0);
    p.text = frame.addr(0xA4);

    callv(rdram, ctx, osContInit_tarvo, {p.serial_q, p.pattern, p.status});
    read_pad(rdram, ctx, p.serial_q, p.slot);
    if (load_u8(rdram, p.pattern) == 0 || (load_u8(rdram, p.status + 2) & 1) == 0) {
        store_u8(rdram, kPakCheckFlag, 0);
        set_ret(ctx, 0);
        return;
    }
    if ((read_pad(rdram, ctx, p.serial_q, p.slot) & kButtonStart) == 0) {
        store_u8(rdram, kPakCheckFlag, 0);
        set_ret(ctx, 2);
        return;
    }
    const std::uint32_t r = p.init_pak();
    if (!(r == 0 || (r == 10 && p.motor_init() != 0))) {
        store_u8(rdram, kPakCheckFlag, 0);
        set_ret(ctx, 0);
        return;
    }
    store_u16(rdram, kHeldMask, load_u16(rdram, kPad1Buttons));
    store_u32(rdram, kFontPtr, callv(rdram, ctx, func_80002F7C, {1664}));
    store_u32(rdram, kPicturePtr, callv(rdram, ctx, func_80002F7C, {0x96000}));
    callv(rdram, ctx, func_800F3E00, {load_u32(rdram, kFontPtr)});
    store_u16(rdram, kScreenPage, 1);
    if (r == 10) {
        p.accepted = false;
    } else {
        copy_pak_id(rdram, p.pak);
        store_u8(rdram, kPakIdStoredFlag, 0);
    }
    store_u8(rdram, kDisplayReadySaved, load_u8(rdram, kDisplayReady));
    store_u8(rdram, kDisplayReady, 1);
    for (;;) {
        store_u32(rdram, kLineWidth, 400);
        p.first_screen = true;
        if (!p.accepted) {
            const int left = p.probe();
            if (left != 0) {
                set_ret(ctx, static_cast<std::uint32_t>(left));
                return;
            }
        }
        const int result = p.notes();
        if (result == -1) {
            p.accepted = false;
            continue;
        }
        if (result == 0) call_func(func_800F2944, rdram, ctx);
        set_ret(ctx, static_cast<std::uint32_t>(result));
        return;
    }
}

// Builds the boot font: clears the 52 glyphs and ORs the packed 13-bit rows of the cartridge's
// font stream into rows 2 to 15 of each glyph of the three runs.
TARVO_FUNC(func_800F3E00) {
    const std::uint32_t font = arg_u32(ctx, 0);
    store_u32(rdram, kGlyphBase, font);
    for (std::uint32_t i = 0; i < 1664; i += 2) store_u16(rdram, font + i, 0);
    const std::span<const std::uint8_t> rom = tarvo::get_rom_span();
    std::uint64_t bit = kFontStream * 8;
    auto take = [&](unsigned n) -> std::uint32_t {
        std::uint32_t v = 0;
        for (unsigned k = 0; k < n; ++k, ++bit) {
            const std::uint64_t byte = bit >> 3;
            // Past the image's end the rows stay blank.
            const std::uint32_t b = byte < rom.size() ? (rom[byte] >> (7 - (bit & 7))) & 1u : 0u;
            v = (v << 1) | b;
        }
        return v;
    };
    for (std::uint32_t run = 0; run < 3; ++run) {
        const std::uint32_t first = load_u8(rdram, kFontRuns + 2 * run), count = load_u8(rdram, kFontRuns + 2 * run + 1);
        for (std::uint32_t g = 0; g < count; ++g) {
            const std::uint32_t glyph = font + 32 * (first + g);
            for (std::uint32_t row = 2; row < 16; ++row) {
                const std::uint32_t at = glyph + 2 * row;
                store_u16(rdram, at, static_cast<std::uint16_t>(load_u16(rdram, at) | take(13)));
            }
            take(2);
        }
    }
}

// Three glyph codes for a number of at most 999, leading zeros blank.
TARVO_FUNC(func_800F3F00) {
    std::uint32_t v = arg_u32(ctx, 0) & 0xFFFFu;
    const std::uint32_t out = arg_u32(ctx, 1);
    if (v >= 1000) v = 999;
    store_u8(rdram, out, static_cast<std::uint8_t>(v < 100 ? 15 : v / 100 + 16));
    store_u8(rdram, out + 1, static_cast<std::uint8_t>(v < 10 ? 15 : (v % 100) / 10 + 16));
    store_u8(rdram, out + 2, static_cast<std::uint8_t>(v % 10 + 16));
}
