// Translated game functions, file 55 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <algorithm>

#include "game_calls.hpp"
#include "game_effects.hpp"

// Small node and record routines at the end of section 1.

// Byte +0x1D of the record that the node's word +0x04 names = a1.
TARVO_FUNC(func_800BC8A0) {
    const std::uint32_t content = load_u32(rdram, arg_u32(ctx, 0) + 0x04);
    // Only the low 8 bits of a1 are stored, so 0x1FF writes 0xFF. Neither the node nor its record
    // is tested for null; the caller must pass a node whose word +0x04 is already set.
    store_u8(rdram, content + 0x1D, static_cast<std::uint8_t>(arg_u32(ctx, 1)));
}

// Clears the rate byte +0xCE of the body that the node's content names, when it is set.
TARVO_FUNC(func_800BC8B0) {
    // Two steps of indirection: the node's word +0x04 gives the content, and the content's first
    // word gives the body.
    const std::uint32_t body = load_u32(rdram, load_u32(rdram, arg_u32(ctx, 0) + 0x04));
    // A body whose byte is already 0 is left without a call, so func_8002EFC8 runs only when there
    // is something to clear.
    if (load_u8(rdram, body + 0xCE) == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8002EFC8, {body, 0});
}

// The cached record of an id, with -1 meaning none (no lookup).
TARVO_FUNC(func_800BC8E0) {
    if (arg_s32(ctx, 0) == -1) return set_ret(ctx, 0);
    // a0 and a1 are still in their registers from the caller, so the call passes them on
    // unchanged, and whatever func_8003E084 leaves as its result becomes this routine's result.
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1
    call_func(func_8003E084, rdram, ctx);
}

// Word at a0 = 0.
TARVO_FUNC(func_800BF4E0) { store_u32(rdram, arg_u32(ctx, 0), 0); }

// A zero-filled 8-byte block of the game data heap.
TARVO_FUNC(func_800BF4F0) {
    StackFrame frame(ctx, 0x18);
    // The result is not touched after the call, so the block's address reaches the caller as the
    // allocator left it.
    callv(rdram, ctx, func_80080184, {8});
}

#include <algorithm>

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
    // The order of the three calls is fixed: the read is started, the blocking receive on the
    // serial queue waits until it has finished, and only then is the data unpacked into kPads.
    // Unpacking before the message would give the buttons of an earlier read. `slot` merely takes
    // the message word.
    callv(rdram, ctx, osContStartReadData_tarvo, {serial_q});
    callv(rdram, ctx, osRecvMesg_tarvo, {serial_q, slot, 1});
    callv(rdram, ctx, osContGetReadData_tarvo, {kPads});
    return load_u16(rdram, kPad1Buttons);
}

// Waits for fresh presses until one holds a button of `mask`; answers the accepted buttons.
std::uint16_t wait_for(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t serial_q, std::uint32_t retrace_q,
                       std::uint16_t mask) {
    for (;;) {
        // Each pass accepts one fresh press and stores it in kHeldMask. A press without a button
        // of the mask is used up: with mask A, pressing B returns here with B in kHeldMask and the
        // loop waits for the next press.
        callv(rdram, ctx, func_800F2D7C, {serial_q, retrace_q});
        const std::uint16_t held = load_u16(rdram, kHeldMask);
        // The whole button word is returned, not just the masked part, so callers must test the
        // single bits, and the order of their tests decides when two buttons are down together.
        if (held & mask) return held;
    }
}

// Keeps the 32 id bytes at +0x0C of the pak record. PakCheck::same_pak compares against the same
// offset, so the two must stay in step.
void copy_pak_id(std::uint8_t* rdram, std::uint32_t pak) {
    for (std::uint32_t i = 0; i < 32; ++i) store_u8(rdram, kStoredPakId + i, load_u8(rdram, pak + 0x0C + i));
}

// The glyph's position is no argument: it comes from kCursor, so set_cursor or an earlier glyph
// must have placed it.
void draw_glyph(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code, std::uint32_t colour, std::uint32_t shadow) {
    set_reg(ctx, a0, code);
    set_reg(ctx, a1, colour);
    set_reg(ctx, a2, shadow);
    call_func(func_800F3FE8, rdram, ctx);
}
// Turns a pixel position into an address inside the picture. kPicturePtr must hold the allocated
// picture, which is true between the allocation in func_800F2E4C and the teardown in
// func_800F2944.
void set_cursor(std::uint8_t* rdram, std::uint32_t x, std::uint32_t y) {
    store_u32(rdram, kCursor, pixel_at(load_u32(rdram, kPicturePtr), x, y));
}

// One row of the note list (or the exit row) through the row routine.
void draw_row(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t label, std::uint32_t row, std::uint32_t colour,
              std::uint32_t label_colour, std::uint32_t shadow) {
    StackFrame frame(ctx, 0x18);
    // Argument 4 is the first that travels on the stack, at sp+0x10, so a frame has to be open
    // before it is stored.
    frame.set_arg(rdram, 4, shadow);
    callv(rdram, ctx, func_800F29E4, {label, row, colour, label_colour});
}
void draw_all_rows(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t colour) {
    // The bound is inclusive on purpose: rows 0 to 15 are the notes and row 16 is the exit row.
    for (std::uint32_t row = 0; row <= 16; ++row) draw_row(rdram, ctx, 0, row, colour, 1, 1);
}

}  // namespace

// Clears the pak screens' picture.
TARVO_FUNC(func_800F2900) {
    const std::uint32_t picture = load_u32(rdram, kPicturePtr);
    // The picture is cleared word by word, two 16-bit pixels at a time, through the pointer read
    // once above.
    for (std::uint32_t i = 0; i < kPictureWords; ++i) store_u32(rdram, picture + 4 * i, 0);
    call_func(os_noop_entry, rdram, ctx);
}

// Ends the pak screens: clears and blackens the picture, restores the video mode and frees the
// font and the picture.
TARVO_FUNC(func_800F2944) {
    // This is the counterpart of the allocations in func_800F2E4C and must run exactly once for
    // them. PakCheck::leave calls it on the paths where the player leaves, and func_800F2E4C
    // itself calls it when a pak query failed.
    StackFrame frame(ctx, 0x18);
    call_func(func_800F2900, rdram, ctx);
    call_func(func_80084FFC, rdram, ctx);
    callv(rdram, ctx, osViSetMode_tarvo, {pak_screen_mode(load_u32(rdram, kTvType))});
    // The display is blackened before the frees because the picture being freed is the one the
    // video interface was told to show.
    vi_black(rdram, ctx, 1);
    store_u8(rdram, kPakCheckFlag, 0);
    // The two pointer words keep their old values after the frees, so none of the drawing helpers
    // may run again until func_800F2E4C has allocated a new font and picture.
    callv(rdram, ctx, func_80002E14, {load_u32(rdram, kFontPtr)});
    callv(rdram, ctx, func_80002E14, {load_u32(rdram, kPicturePtr)});
    store_u8(rdram, kDisplayReady, load_u8(rdram, kDisplayReadySaved));
}

// One row of the note list: the note's name, extension, size in pages and label, then the row
// number; row 16 is the exit row.
TARVO_FUNC(func_800F29E4) {
    const std::uint32_t label = arg_u32(ctx, 0), row = arg_u32(ctx, 1), colour = arg_u32(ctx, 2),
                        label_colour = arg_u32(ctx, 3);
    // The colours are 16-bit pixels; the shadow comes from a full stack word, so its upper half is
    // dropped.
    const std::uint32_t shadow = arg_u32(rdram, ctx, 4) & 0xFFFFu;
    StackFrame frame(ctx, 0x28);
    const std::uint32_t digits = frame.addr(0x18);
    // The exit row has a text of its own, and `label` and `label_colour` have no effect on it.
    if (row >= 16) {
        set_cursor(rdram, 94, 380);
        callv(rdram, ctx, func_800F4088, {kExitLabel, 4, colour, shadow});
        return;
    }
    // Rows are 20 lines apart: row 0 is at y = 56 and row 15 at y = 356, which leaves the exit row
    // at 380 clear of them. The note records are 32 bytes each, as PakCheck::notes fills them.
    const std::uint32_t y = 56 + 20 * row;
    const std::uint32_t note = kNoteStates + 32 * row;
    // An answer of 0 means that the state query for this slot succeeded and the note exists. For
    // any other answer only the row number is drawn. PakCheck::notes relies on this when it marks
    // a deleted note.
    if (load_u32(rdram, kNoteAnswers + 4 * row) == 0) {
        set_cursor(rdram, 126, y);
        callv(rdram, ctx, func_800F4100, {note + 0x0E, 16, colour, shadow});
        if (load_u8(rdram, note + 0x0A) != 0) {
            draw_glyph(rdram, ctx, 60, colour, shadow);
            // Moves the cursor back 16 bytes, which is 8 pixels of 16 bits, so the extension
            // character sits closer to glyph 60 than normal spacing would put it.
            store_u32(rdram, kCursor, load_u32(rdram, kCursor) - 16);
            draw_glyph(rdram, ctx, load_u8(rdram, note + 0x0A), colour, shadow);
        }
        // The size is rounded up to pages of 256 bytes: 1 and 256 bytes give 1 page, 257 bytes
        // give 2.
        const std::uint32_t pages = (load_u32(rdram, note) + 255) / 256;
        callv(rdram, ctx, func_800F3F00, {pages, digits});
        set_cursor(rdram, 406, y);
        callv(rdram, ctx, func_800F4088, {digits, 3, colour, shadow});
        // The offset is signed and counts pixels from where the cursor stands after the page
        // digits; doubling turns it into bytes.
        const std::int32_t offset = load_s16(rdram, kRowLabelOffsets + 2 * label);
        store_u32(rdram, kCursor, load_u32(rdram, kCursor) + static_cast<std::uint32_t>(2 * offset));
        callv(rdram, ctx, func_800F4088,
              {load_u32(rdram, kRowLabels + 4 * label), load_u16(rdram, kRowLabelCounts + 2 * label), label_colour, shadow});
    }
    // Digit glyphs are the digit plus 16, as in func_800F3F00, and rows are numbered from 1. Row 0
    // draws glyph 17, a "1". From row 9 on there are two digits: row 9 draws 17 and 16 for "10",
    // row 15 draws 17 and 22 for "16".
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
    // The box is blanked before the new number is drawn, because this routine runs again after
    // each deletion and the pixels of the earlier count would otherwise stay underneath.
    for (std::uint32_t line = 0; line < 16; ++line)
        for (std::uint32_t x = 0; x < 48; ++x) store_u16(rdram, pixel_at(picture, 406 + x, 380 + line), 0);
    // The number becomes three glyph codes in the frame's scratch bytes; func_800F3F00 shows
    // anything from 1000 up as 999.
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
    // The first test uses the buttons of the last read without waiting, so a press already
    // recorded there that shares no button with the held mask is accepted at once.
    std::uint16_t b = load_u16(rdram, kPad1Buttons);
    // The loop goes on while nothing is pressed or while a button of the last accepted press is
    // still down. With A accepted last, holding A keeps it waiting, while B alone passes without a
    // release in between.
    while ((b & held) != 0 || b == 0) {
        callv(rdram, ctx, osRecvMesg_tarvo, {retrace_q, slot, 1});
        b = read_pad(rdram, ctx, serial_q, slot);
        // A complete release forgets the old press, so the same button can be accepted again.
        // Without this, A could not be answered with A on two screens in a row.
        if (b == 0) held = 0;
    }
    // The accepted press becomes the new held mask; wait_for reads its answer from here.
    store_u16(rdram, kHeldMask, b);
}

namespace {

// Frame of the power-on check: message slot, controller records, the pak record, the note counts,
// the free space and a text buffer.
struct PakCheck {
    std::uint8_t* rdram;
    cpu_context* ctx;
    std::uint32_t serial_q, retrace_q;
    // Addresses, not values: they point into the stack frame of func_800F2E4C and are good only
    // while that frame is open.
    std::uint32_t slot = 0, pattern = 0, status = 0, pak = 0, max_notes = 0, used_notes = 0, free_space = 0, text = 0;
    // True when the note list may open without a probe. func_800F2E4C clears it when the first
    // query gave code 10 and after a failed deletion; probe sets it again.
    bool accepted = true;
    // The code that the last probe pass dealt with. Its one reader is the code 0 case, where a 2
    // forces the confirmation screen.
    std::uint32_t last_code = 0;
    // Chooses the argument of func_800861C0: 0 for the first message screen of a cycle and 1 for
    // those after it. func_800F2E4C sets it again for each cycle.
    bool first_screen = true;

    // Draws one message screen over a cleared picture; each pair is a line position and the
    // address of its message. It does not wait, so every caller follows it with wait().
    void screen(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> lines) {
        call_func(func_800F2900, rdram, ctx);
        call_func(os_noop_entry, rdram, ctx);
        callv(rdram, ctx, func_800861C0, {first_screen ? 0u : 1u});
        first_screen = false;
        for (const auto& [line, message] : lines) callv(rdram, ctx, func_80086078, {line, message});
    }
    std::uint16_t wait(std::uint16_t mask) { return wait_for(rdram, ctx, serial_q, retrace_q, mask); }
    // The way out once the player decides to leave. It tears the screens down and frees the
    // picture, so the caller must return the result straight away and draw nothing more.
    std::uint32_t leave(std::uint32_t result, bool clear_error_flag) {
        if (clear_error_flag) store_u8(rdram, kPakErrorFlag, 0);
        call_func(func_800F2944, rdram, ctx);
        return result;
    }
    // The last argument picks controller 1. The call fills the pak record, so the id that
    // copy_pak_id and same_pak look at belongs to the latest call.
    std::uint32_t init_pak() { return callv(rdram, ctx, osPfsInitPak_tarvo, {serial_q, pak, 0}); }
    std::uint32_t motor_init() { return callv(rdram, ctx, osMotorInit_tarvo, {serial_q, pak, 0}); }
    bool same_pak() { return callv(rdram, ctx, func_80000C7C, {kStoredPakId, pak + 0x0C}) != 0; }

    // The probe loop: 0 when the pak is accepted, else the function's result.
    int probe();
    // The note list: -1 when a deletion failed (a new cycle starts), else the function's result.
    int notes();
    // The message is first converted to glyph codes in the frame's text buffer, which each call
    // overwrites; codes_at is for strings that are already glyph codes.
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
    // Stage of the repair dialogue for code 10: 0 or 1 shows the question, 2 asks for confirmation
    // and 3 runs the checker. Each A moves one stage on, and the pak is queried again between the
    // stages.
    std::uint32_t errors = 0;
    for (;;) {
        std::uint32_t r = init_pak();
        // A pak without readable id data may be a motor pak. When the motor answers, the code
        // becomes 11, so the player gets that message instead of the offer to repair.
        if (r == 10 && motor_init() == 0) r = 11;
        std::uint16_t b = 0;
        switch (r) {
        case 0:
            // The pak is accepted without a question only when its id matches the stored one and
            // no change of pak was pending. Otherwise the player confirms with A, the new id is
            // stored, and the next pass finds a match and returns 0.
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
            // A tries the pak again by running the loop once more; START gives up with result 1.
            // This exit leaves kPakErrorFlag as it is, unlike those for codes 4, 10 and 11.
            b = wait(kButtonA | kButtonStart);
            last_code = 1;
            if (b & kButtonStart) return static_cast<int>(leave(1, false));
            break;
        case 2:
            // Shows no screen. If the id still matches, the change is forgotten; otherwise the 2
            // is remembered so that the next code 0 asks the player to confirm the new pak.
            last_code = same_pak() ? 0 : 2;
            break;
        case 4:
        case 11:
            // Both codes offer the same choice, retry or leave; only the first two messages
            // differ.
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
                // A is tested first, so A together with START goes on to the confirmation. B
                // changes nothing: the stage stays at 1 and the pak is simply queried again.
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
                // Reached after two answers with A. A successful check stores the id at once, so
                // the next code 0 passes same_pak without another confirmation.
                const bool ok = callv(rdram, ctx, osPfsChecker_tarvo, {pak}) == 0;
                if (ok) copy_pak_id(rdram, pak);
                // The dialogue starts over whatever the checker returned, so a pak that still
                // gives code 10 brings up the question again.
                errors = 0;
                screen({{62, ok ? 0x800FD3F8u : 0x800FD414u}, {110, 0x800FD108u}});
                wait(kButtonA);
            }
            break;
        // Codes without a case draw nothing and wait for nothing; the pak is queried again at
        // once.
        default:
            break;
        }
    }
}

int PakCheck::notes() {
    // A failed query returns 0 before anything was torn down; func_800F2E4C does the teardown for
    // that result.
    if (callv(rdram, ctx, osPfsNumFiles_tarvo, {pak, max_notes, used_notes}) != 0) return 0;
    // The answer of each state query is kept beside the record. From here on, an answer of 0 is
    // what marks a slot as holding a note, for the drawing as well as for the selection.
    for (std::uint32_t i = 0; i < 16; ++i)
        store_u32(rdram, kNoteAnswers + 4 * i, callv(rdram, ctx, osPfsFileState_tarvo, {pak, i, kNoteStates + 32 * i}));
    if (callv(rdram, ctx, osPfsFreeBlocks_tarvo, {pak, free_space}) != 0) return 0;
    // The free space arrives in bytes; the shift turns it into whole pages of 256 bytes, so 0x1000
    // becomes 16.
    std::uint32_t pages = load_u32(rdram, free_space) >> 8;
    store_u32(rdram, free_space, pages);

    const std::uint32_t picture = load_u32(rdram, kPicturePtr);
    call_func(func_8008EBF0, rdram, ctx);
    call_func(func_80084FFC, rdram, ctx);
    callv(rdram, ctx, osViSetMode_tarvo, {pak_screen_mode(load_u32(rdram, kTvType))});
    // The display stays black while the picture is cleared and swapped in, and is shown again
    // afterwards, so leftovers in the freshly allocated memory do not appear.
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

    // `sel` is a note slot or 16 for the exit row. `state` is 0 in the list and 1 or 2 while one
    // of a note's two options is chosen; the same number serves as the label index of draw_row.
    std::uint32_t sel = 16, state = 0, blink = 0;
    // Starting with DOWN as if it were pressed makes the first pass step from the exit row to the
    // first existing note. With no notes the selection stays at 16.
    std::uint16_t hold = 0, repeated = 0, pressed = kButtonDown;
    auto exists = [&](std::uint32_t i) { return load_u32(rdram, kNoteAnswers + 4 * i) == 0; };
    // Finds the next existing note below, with the exit row as the end of the ring. With notes in
    // slots 0 and 3 the selection runs 16, 0, 3 and back to 16.
    auto step_down = [&](std::uint32_t from) {
        for (std::uint32_t i = from == 16 ? 0 : from + 1; i < 16; ++i)
            if (exists(i)) return i;
        return 16u;
    };
    // The same ring upwards: from 16 the search starts at slot 15, and above the first note it
    // returns 16. With notes in slots 0 and 3 it runs 16, 3, 0, 16.
    auto step_up = [&](std::uint32_t from) {
        for (std::uint32_t i = from; i-- > 0;)
            if (exists(i)) return i;
        return 16u;
    };
    for (;;) {
        // The old values decide below what has to be redrawn; after a deletion `sel` has already
        // moved on.
        const std::uint32_t old_state = state, old_sel = sel;
        if (state == 0) {
            if (pressed & kButtonA) {
                if (sel == 16) return static_cast<int>(leave(3, false));
                // The whole list is dimmed while the options of the chosen note are open. The
                // choice opens on option 2, the one that goes back, so pressing A twice in a row
                // deletes nothing.
                draw_all_rows(rdram, ctx, 0x2109);
                state = 2;
            } else if ((pressed | repeated) & kButtonUp) {
                sel = step_up(sel);
            } else if ((pressed | repeated) & kButtonDown) {
                sel = step_down(sel);
            } else if (pressed & kButtonB) {
                // The first B jumps to the exit row and a second B leaves, with the same result as
                // A on the exit row.
                if (sel == 16) return static_cast<int>(leave(3, false));
                sel = 16;
            }
        } else if (state == 1) {
            // With option 1 chosen, B returns to the list and DOWN moves to option 2; B wins when
            // both are pressed.
            state = (pressed & kButtonB) ? 0 : (pressed & kButtonDown) ? 2 : 1;
            if (pressed & kButtonA) {
                const std::uint32_t note = kNoteStates + 32 * sel;
                // The note's extension is the fifth argument and travels on the stack, so this
                // frame must be open during the delete call.
                StackFrame args(ctx, 0x18);
                args.set_arg(rdram, 4, note + 0x0A);
                // On failure the function returns with the font and the picture still allocated.
                // func_800F2E4C then marks the pak as not accepted and starts a new cycle with the
                // probe.
                if (callv(rdram, ctx, osPfsDeleteFile_tarvo,
                          {pak, load_u16(rdram, note + 0x08), load_u32(rdram, note + 0x04), note + 0x0E}) != 0)
                    return -1;
                // These two calls paint the row with both labels in colour 1. They must come
                // before the answer is overwritten, because draw_row leaves out the name, size and
                // labels of a slot whose answer is not 0.
                draw_row(rdram, ctx, 1, sel, 1, 1, 1);
                draw_row(rdram, ctx, 2, sel, 1, 1, 1);
                state = 0;
                // Any nonzero answer marks the slot as empty for exists() and for the row drawing;
                // the note's record itself stays and is still read on the next line.
                store_u32(rdram, kNoteAnswers + 4 * sel, 0xFFFFFFFFu);
                // The freed pages are added up with the rounding used in the list instead of
                // querying the pak again: a note of 300 bytes gives back 2 pages.
                pages += (load_u32(rdram, note) + 255) / 256;
                store_u32(rdram, free_space, pages);
                callv(rdram, ctx, func_800F2CE4, {pages});
                sel = step_down(sel);
            }
        } else {
            // With option 2 chosen, A and B both return to the list without deleting; UP moves to
            // option 1.
            state = (pressed & (kButtonA | kButtonB)) ? 0 : (pressed & kButtonUp) ? 1 : 2;
        }
        // The count dates from the query at the top and is not lowered by deletions. After the
        // last note is deleted it is step_down that puts the selection on the exit row.
        if (load_u32(rdram, used_notes) == 0) sel = 16;
        // Nothing but the selection changed, so only the row just left is repainted in its normal
        // colour; the new row is drawn with the blink colour further down.
        if (state == old_state) {
            if (sel != old_sel) {
                draw_row(rdram, ctx, 0, old_sel, 0xFFFF, 1, 1);
                blink = 0;
            }
        } else {
            // The option labels are white while the choice is open. On the way back to the list
            // they are painted in colour 1 after the full redraw, which has just undone the
            // dimming.
            std::uint32_t option = 0xFFFF;
            if (state == 0) {
                draw_all_rows(rdram, ctx, 0xFFFF);
                option = 0x0001;
            }
            // `old_sel` is used because a deletion moves `sel` in the same pass, while the labels
            // to repaint belong to the row where the choice was open.
            draw_row(rdram, ctx, 1, old_sel, 0xFFFF, option, 1);
            draw_row(rdram, ctx, 2, old_sel, 0xFFFF, option, 1);
            blink = 0;
        }
        // Each colour lasts 3 passes and `blink` runs from 0 to 29, so the table is read at
        // indexes 0 to 9. Resetting it to 0 after a change starts the new selection on the first
        // colour.
        const std::uint32_t colour = load_u16(rdram, kBlinkColours + 2 * (blink / 3));
        ++blink;
        draw_row(rdram, ctx, state, sel, colour, colour, colour);
        if (blink == 30) blink = 0;

        // The controller read is started before the wait for the retrace, and both messages are
        // collected before the data is used. The retrace wait also paces the blinking and the
        // button repeat to at most one pass per retrace.
        callv(rdram, ctx, osContStartReadData_tarvo, {serial_q});
        call_func(os_noop_entry, rdram, ctx);
        callv(rdram, ctx, osRecvMesg_tarvo, {retrace_q, slot, 1});
        callv(rdram, ctx, osRecvMesg_tarvo, {serial_q, slot, 1});
        // Treats the stick as UP or DOWN beyond 40 units: 41 counts as UP and -41 as DOWN, while
        // -40 to 40 does nothing. A direction already held on the buttons wins over the opposite
        // stick direction.
        auto with_stick = [](std::uint16_t b, std::int8_t y) {
            if (y >= 41 && !(b & kButtonDown)) b |= kButtonUp;
            if (y < -40 && !(b & kButtonUp)) b |= kButtonDown;
            return b;
        };
        // The previous state must be taken before osContGetReadData overwrites the pad records, or
        // there would be nothing to compare the new read with.
        const std::uint16_t previous = with_stick(load_u16(rdram, kPad1Buttons), load_s8(rdram, kPad1StickY));
        callv(rdram, ctx, osContGetReadData_tarvo, {kPads});
        const std::uint16_t raw = load_u16(rdram, kPad1Buttons);
        const std::uint16_t current = with_stick(raw, load_s8(rdram, kPad1StickY));
        const std::uint16_t held = previous & current;
        if (held != 0) {
            ++hold;
            // `hold` counts the passes on which some button stayed down. The repeat starts at 32
            // and then comes on every 8th pass: 40, 48 and so on. In between `repeated` is 0.
            repeated = (hold >= 32 && hold % 8 == 0) ? held : 0;
        } else {
            hold = 0;
            repeated = 0;
        }
        // The raw buttons without the stick are stored, since func_800F2D7C compares this mask
        // with raw button words.
        store_u16(rdram, kHeldMask, raw);
        // Keeps the buttons that are down now and were up before: previous 01 and current 11 give
        // 10. A held button thus counts as pressed on one pass and later acts only through
        // `repeated`, which the code uses for UP and DOWN.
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
    // The braces fill the first four members in the order of their declaration; moving those
    // members in the struct would change what is passed here.
    PakCheck p{rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1)};
    // Divides the 0xD0-byte frame: the pak record takes 0x30 to 0x97 and the text buffer runs from
    // 0xA4 to the end. Anything made longer here needs a larger frame.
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
    // Bit 0 of the pattern byte stands for controller 1, and bit 0 of its status byte for an
    // inserted pak. All exits up to the allocations clear kPakCheckFlag and free nothing, since
    // nothing has been allocated yet.
    if (load_u8(rdram, p.pattern) == 0 || (load_u8(rdram, p.status + 2) & 1) == 0) {
        store_u8(rdram, kPakCheckFlag, 0);
        set_ret(ctx, 0);
        return;
    }
    // The result of the first read above is dropped; this second read decides whether START is
    // held.
    if ((read_pad(rdram, ctx, p.serial_q, p.slot) & kButtonStart) == 0) {
        store_u8(rdram, kPakCheckFlag, 0);
        set_ret(ctx, 2);
        return;
    }
    const std::uint32_t r = p.init_pak();
    // Goes on with a readable pak, or with code 10 when no motor answers, which is the case that
    // probe offers to repair. Everything else ends with 0 and shows no pak screen.
    if (!(r == 0 || (r == 10 && p.motor_init() != 0))) {
        store_u8(rdram, kPakCheckFlag, 0);
        set_ret(ctx, 0);
        return;
    }
    // START is still down at this point. Recording it as held keeps the first screen from taking
    // it as its answer.
    store_u16(rdram, kHeldMask, load_u16(rdram, kPad1Buttons));
    // 1664 bytes are 52 glyphs of 32 bytes, the size that func_800F3E00 clears.
    store_u32(rdram, kFontPtr, callv(rdram, ctx, func_80002F7C, {1664}));
    // 0x96000 bytes are 640 x 480 pixels of 2 bytes.
    store_u32(rdram, kPicturePtr, callv(rdram, ctx, func_80002F7C, {0x96000}));
    callv(rdram, ctx, func_800F3E00, {load_u32(rdram, kFontPtr)});
    store_u16(rdram, kScreenPage, 1);
    if (r == 10) {
        p.accepted = false;
    } else {
        copy_pak_id(rdram, p.pak);
        store_u8(rdram, kPakIdStoredFlag, 0);
    }
    // The old value must be saved before the 1 is written; func_800F2944 restores it from the copy
    // when the screens end.
    store_u8(rdram, kDisplayReadySaved, load_u8(rdram, kDisplayReady));
    store_u8(rdram, kDisplayReady, 1);
    // One round is a cycle of probe and note list. A second round comes only from a failed
    // deletion, and it uses the same font and picture.
    for (;;) {
        store_u32(rdram, kLineWidth, 400);
        p.first_screen = true;
        if (!p.accepted) {
            // A nonzero result means that probe has already run the teardown through leave, so
            // nothing is freed here.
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
        // A result of 0 comes from a failed pak query inside notes, which returns without leave,
        // so the teardown is done here. Result 3 has already been through it.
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
    // The rows are ORed in further down, so the memory from the heap has to be zero first. Rows 0
    // and 1 of each glyph, which the stream does not supply, stay blank this way.
    for (std::uint32_t i = 0; i < 1664; i += 2) store_u16(rdram, font + i, 0);
    const std::span<const std::uint8_t> rom = tarvo::get_rom_span();
    std::uint64_t bit = kFontStream * 8;
    // Reads the next n bits, highest bit of each byte first, and moves the shared position on. A
    // row may cross byte borders: 13 bits from the start of a byte take that byte and the top 5
    // bits of the next.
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
        // Each run is a pair of bytes, the first glyph number and the count; the stream holds the
        // glyphs of the runs back to back, so the runs must be read in this order.
        const std::uint32_t first = load_u8(rdram, kFontRuns + 2 * run), count = load_u8(rdram, kFontRuns + 2 * run + 1);
        for (std::uint32_t g = 0; g < count; ++g) {
            const std::uint32_t glyph = font + 32 * (first + g);
            for (std::uint32_t row = 2; row < 16; ++row) {
                const std::uint32_t at = glyph + 2 * row;
                // The 13 bits land in the low end of the 16-bit row, leaving its top 3 bits clear.
                store_u16(rdram, at, static_cast<std::uint16_t>(load_u16(rdram, at) | take(13)));
            }
            // Skips the 2 bits between glyphs. 14 rows of 13 bits and these 2 make 184 bits, so
            // each glyph takes exactly 23 bytes of the stream.
            take(2);
        }
    }
}

// Three glyph codes for a number of at most 999, leading zeros blank.
TARVO_FUNC(func_800F3F00) {
    std::uint32_t v = arg_u32(ctx, 0) & 0xFFFFu;
    const std::uint32_t out = arg_u32(ctx, 1);
    // Three digits are all there is room for, so larger numbers show as 999.
    if (v >= 1000) v = 999;
    // Digits are coded as digit + 16, and 15 is the blank. 7 gives 15, 15, 23; 42 gives 15, 20,
    // 18; 305 gives 19, 16, 21, where the inner zero is drawn.
    store_u8(rdram, out, static_cast<std::uint8_t>(v < 100 ? 15 : v / 100 + 16));
    store_u8(rdram, out + 1, static_cast<std::uint8_t>(v < 10 ? 15 : (v % 100) / 10 + 16));
    store_u8(rdram, out + 2, static_cast<std::uint8_t>(v % 10 + 16));
}

// ---------------------------------------------------------------------------------------
// Collision query: entry and contact finishing, the sweep over the container, the pair filter
// and bound test, and the pair work record.

namespace {
namespace cq {

constexpr std::uint32_t kContactList = 0x800C5520u, kContactCount = 0x800C5524u, kRefuseTest = 0x800E1B18u,
                        kDefaultA = 0x800C55A4u, kDefaultB = 0x800C55A8u, kContactSize = 108;
// There is a single work record for all pairs. Each call of func_800BCE78 overwrites it, so one
// pair has to be finished before the next begins.
constexpr std::uint32_t kWork = 0x800DD490u;

// A node's word +4 leads to its link record, and the class and the descriptor are read through it.
// None of these helpers tests for null; only the class itself may be 0, and callers check that.
std::uint32_t link_of(const std::uint8_t* rdram, std::uint32_t node) { return load_u32(rdram, node + 4); }
std::uint32_t class_of(const std::uint8_t* rdram, std::uint32_t node) { return load_u32(rdram, link_of(rdram, node) + 0x14); }
std::uint32_t descriptor_of(const std::uint8_t* rdram, std::uint32_t node) { return load_u32(rdram, link_of(rdram, node) + 4); }
std::uint32_t flags_of(const std::uint8_t* rdram, std::uint32_t node) { return load_u32(rdram, node + 0x30); }

// The square root of the game: the host root, or the game's routine for a negative or NaN sum.
float root(std::uint8_t* rdram, cpu_context* ctx, float v) {
    // A NaN fails this comparison as well as a negative sum, so both take the path through the
    // game's own routine.
    if (v >= 0.0f) return sqrt_s(v);
    set_fpr_f32(ctx, 12, v);
    call_func(func_80003650, rdram, ctx);
    return ret_f32(ctx);
}

// The three filters of class c against the other node o (t = the reference node); true drops.
bool filtered(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t c, std::uint32_t o, std::uint32_t t) {
    // The answers of the game's routines are bytes, hence the masks with 0xFF. The first filter
    // applies to every other node; after it, the reference node has a test of its own and all
    // remaining nodes share the second one.
    if ((callv(rdram, ctx, func_800311F0, {c}) & 0xFF) != 0 && (callv(rdram, ctx, func_80035F34, {o}) & 0x8u) != 0) return true;
    if (o != t) return (callv(rdram, ctx, func_800311FC, {c}) & 0xFF) != 0 && (callv(rdram, ctx, func_8003E934, {o}) & 0xFF) == 0;
    return (callv(rdram, ctx, func_80031208, {c}) & 0xFF) != 0;
}

}  // namespace cq
}  // namespace

// v0 = 1 when a0 is not 0.
TARVO_FUNC(func_800BF4E8) { set_ret(ctx, arg_u32(ctx, 0) != 0 ? 1u : 0u); }
// v0 = a0.
TARVO_FUNC(func_800BF510) { set_ret(ctx, arg_u32(ctx, 0)); }

// v0 = 1 when composite a0 has vertices.
TARVO_FUNC(func_800BBE00) {
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, static_cast<std::int32_t>(callv(rdram, ctx, func_80080E2C, {arg_u32(ctx, 0)})) > 0 ? 1u : 0u);
}

// The collision query of node a1 moving from placement a2 to a3, its contacts into buffer a0;
// v0 = the number of contacts, 0 when the query is refused.
TARVO_FUNC(func_800BBE20) {
    const std::uint32_t buffer = arg_u32(ctx, 0), node = arg_u32(ctx, 1), start = arg_u32(ctx, 2), end = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    if (load_u8(rdram, cq::kRefuseTest) != 0 && (callv(rdram, ctx, func_8002CA0C, {node}) & 0xFF) != 0) {
        // This refusal also clears the state word of the first record in the caller's buffer. The
        // other early exits return 0 and leave the buffer as it was.
        store_u32(rdram, buffer + 0x28, 0);
        return set_ret(ctx, 0);
    }
    if (cq::class_of(rdram, node) == 0) return set_ret(ctx, 0);
    if (callv(rdram, ctx, func_800310B8, {1, node}) == 0) return set_ret(ctx, 0);
    const std::uint32_t container = callv(rdram, ctx, func_80035360, {load_u32(rdram, cq::link_of(rdram, node) + 0x20)});
    // The buffer and the zeroed count are published as globals before the sweep, because the
    // element tests hand over their contacts without a buffer argument. The count is read back
    // from there once the sweep is done.
    store_u32(rdram, cq::kContactList, buffer);
    store_u32(rdram, cq::kContactCount, 0);
    callv(rdram, ctx, func_800BC358, {node, container, start, end});
    if (load_s32(rdram, cq::kContactCount) <= 0) return set_ret(ctx, 0);
    std::int32_t i = 0;
    for (; i < load_s32(rdram, cq::kContactCount); ++i) {
        const std::uint32_t r = buffer + cq::kContactSize * static_cast<std::uint32_t>(i);
        const std::uint32_t s = load_u32(rdram, r + 0x28);
        // Recodes the state word: bit 0 selects 2 instead of 1, and bit 1 adds 4. The old values
        // 0, 1, 2 and 3 become 1, 2, 5 and 6.
        std::uint32_t state = (s & 1u) != 0 ? 2u : 1u;
        if ((s & 2u) != 0) state |= 4u;
        store_u32(rdram, r + 0x28, state);
        bool own = false;
        // A contact whose surface supplies a record of its own takes its two words from there. A
        // missing surface, or one without a record, gets the two global defaults.
        const std::uint32_t surface = load_u32(rdram, r + 0x20);
        if (surface != 0) {
            const std::uint32_t x = callv(rdram, ctx, func_80094C3C, {surface});
            if ((callv(rdram, ctx, func_800BF4E8, {x}) & 0xFF) != 0) {
                const std::uint32_t y = callv(rdram, ctx, func_800BF510, {x});
                store_u32(rdram, r + 0x5C, load_u32(rdram, y));
                store_u32(rdram, r + 0x60, load_u32(rdram, y + 4));
                own = true;
            }
        }
        if (!own) {
            store_u32(rdram, r + 0x5C, load_u32(rdram, cq::kDefaultA));
            store_u32(rdram, r + 0x60, load_u32(rdram, cq::kDefaultB));
        }
    }
    // The loop ran to the end of the list, so `i` equals the contact count.
    set_ret(ctx, static_cast<std::uint32_t>(i));
}

// Tests attached node a2 against the moving node a0 (composite a1, placements a3 and sp+0x10).
TARVO_FUNC(func_800BBFCC) {
    const std::uint32_t nm = arg_u32(ctx, 0), m = arg_u32(ctx, 1), j = arg_u32(ctx, 2), start = arg_u32(ctx, 3);
    const std::uint32_t end = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t d = callv(rdram, ctx, func_8007A88C, {cq::link_of(rdram, j)});
    // An attachment without data or without a composite of kind 3 is passed over silently.
    if (d == 0) return;
    const std::uint32_t b = callv(rdram, ctx, func_8007A7C4, {3, d});
    if (b == 0) return;
    // The five stack words match what func_800BCE78 reads: B's placement, its node, the list mark
    // 1, the flag for a B that is only translated, and a flag of the moving node.
    frame.set_arg(rdram, 4, load_u32(rdram, j + 0x24));
    frame.set_arg(rdram, 5, j);
    frame.set_arg(rdram, 6, 1);
    frame.set_arg(rdram, 7, cq::flags_of(rdram, j) & 0x4u);
    frame.set_arg(rdram, 8, cq::flags_of(rdram, nm) & 0x8u);
    callv(rdram, ctx, func_800BCE78, {m, start, end, b});
}

// Filters the pair (moving node a0 with composite a1, other node a2; placements a3, sp+0x10),
// tests the bounds and hands the other node and its eligible attachments to the pair work.
TARVO_FUNC(func_800BC06C) {
    const std::uint32_t nm = arg_u32(ctx, 0), m = arg_u32(ctx, 1), no = arg_u32(ctx, 2), start = arg_u32(ctx, 3);
    const std::uint32_t end = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x30);
    // The other node must have bit 0x4 in its descriptor byte and must not have flag 0x1 set;
    // these tests come first because they need no calls.
    if ((load_u8(rdram, cq::descriptor_of(rdram, no) + 0x25) & 0x4u) == 0 || (cq::flags_of(rdram, no) & 0x1u) != 0) return;
    const std::uint32_t cm = cq::class_of(rdram, nm), co = cq::class_of(rdram, no);
    // A pair is tested only from the side with the higher or equal rank. When the other class
    // ranks above the moving one, the pair is dropped here.
    if (co != 0 && callv(rdram, ctx, func_800311CC, {cm}) < callv(rdram, ctx, func_800311CC, {co})) return;
    const std::uint32_t t = callv(rdram, ctx, func_8002AB48, {callv(rdram, ctx, func_8002AB50, {})});
    // The filters run in both directions: the moving class judges the other node, and then the
    // other class, if there is one, judges the moving node.
    if (cq::filtered(rdram, ctx, cm, no, t)) return;
    if (co != 0 && cq::filtered(rdram, ctx, co, nm, t)) return;
    const std::uint32_t bm = load_u32(rdram, nm + 0x34), bo = load_u32(rdram, no + 0x34);
    // The bounds can reject a pair only when both nodes have one. The moving node is tested at its
    // end placement, which is enough because func_800BC358 has enlarged its bound for the length
    // of the move.
    if (bm != 0 && bo != 0) {
        // Argument 5 is left unset because func_800BC910 does not read it; the 0 in argument 6
        // says that the other bound is a sphere.
        frame.set_arg(rdram, 4, cq::flags_of(rdram, no) & 0x4u);
        frame.set_arg(rdram, 6, 0);
        if ((callv(rdram, ctx, func_800BC910, {bm, end, bo, load_u32(rdram, no + 0x24)}) & 0xFF) == 0) return;
    }
    if (co != 0) {
        const std::uint32_t b = callv(rdram, ctx, func_8002E188, {3, no});
        if ((callv(rdram, ctx, func_800BBE00, {b}) & 0xFF) != 0) {
            frame.set_arg(rdram, 4, load_u32(rdram, no + 0x24));
            frame.set_arg(rdram, 5, no);
            frame.set_arg(rdram, 6, 1);
            frame.set_arg(rdram, 7, cq::flags_of(rdram, no) & 0x4u);
            frame.set_arg(rdram, 8, cq::flags_of(rdram, nm) & 0x8u);
            callv(rdram, ctx, func_800BCE78, {m, start, end, b});
        }
    }
    // Walks the attachment list of the other node's body. The attachments have no bound test of
    // their own, so a pair rejected by the bounds above also skips all of them. They are tried
    // even when the other node has no class.
    for (std::uint32_t e = load_u32(rdram, load_u32(rdram, cq::link_of(rdram, no)) + 0x98); e != 0; e = load_u32(rdram, e + 8)) {
        // An entry's second word is preferred and its first word is the fallback. Only nodes of
        // type 8 without flag 0x2 are eligible.
        const std::uint32_t j = load_u32(rdram, e + 4) != 0 ? load_u32(rdram, e + 4) : load_u32(rdram, e);
        if (load_u32(rdram, j) != 8 || (cq::flags_of(rdram, j) & 0x2u) != 0) continue;
        frame.set_arg(rdram, 4, end);
        callv(rdram, ctx, func_800BBFCC, {nm, m, j, start});
    }
}

// The sweep of node a0 from placement a2 to a3 over container a1: the bound is enlarged to
// cover the move, the node lists and scene trees are tested, and the bound is restored.
TARVO_FUNC(func_800BC358) {
    const std::uint32_t nm = arg_u32(ctx, 0), container = arg_u32(ctx, 1), start = arg_u32(ctx, 2), end = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t m = callv(rdram, ctx, func_8002E164, {1, nm});
    float d[3];
    for (std::uint32_t k = 0; k < 3; ++k) d[k] = load_f32(rdram, end + 4 + 4 * k) - load_f32(rdram, start + 4 + 4 * k);
    const std::uint32_t bound = load_u32(rdram, nm + 0x34);
    const bool box = (cq::flags_of(rdram, nm) & 0x10u) != 0;
    std::uint32_t kept[6];
    // The six words are kept as raw bits, so the restore at the end is exact; subtracting the move
    // again could leave a rounding error in the bound after each query.
    for (std::uint32_t k = 0; k < 6; ++k) kept[k] = load_u32(rdram, bound + 4 * k);
    if (!box) {
        const float r = load_f32(rdram, bound + 0x0C);
        // The sphere grows by the length of the move: a move of (3, 4, 0) adds 5 to the radius.
        // Centred on the end position it then still covers the start.
        store_f32(rdram, bound + 0x0C, r + cq::root(rdram, ctx, (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]));
    } else {
        for (std::uint32_t k = 0; k < 3; ++k) {
            // A box stores three minimum values and then three maximum values. A positive
            // component moves the maximum and any other moves the minimum: (2, -1, 0) adds 2 to
            // the maximum x and -1 to the minimum y.
            const std::uint32_t at = bound + (d[k] > 0.0f ? 12 : 0) + 4 * k;
            store_f32(rdram, at, load_f32(rdram, at) + d[k]);
        }
    }
    const std::uint32_t cm = cq::class_of(rdram, nm);
    const bool no_subs = (callv(rdram, ctx, func_80031214, {cm}) & 0xFF) != 0;
    const std::uint32_t clink = cq::link_of(rdram, container);
    const std::uint32_t subs = load_u32(rdram, clink + 0x28);
    const std::int32_t nsubs = load_s32(rdram, clink + 0x2C);
    // Runs the pair filter over one node list, whose entries hold a node and the next entry. The
    // moving node may be in the list itself and is skipped. The stack argument is written again
    // for every call.
    auto list_pass = [&](std::uint32_t holder) {
        for (std::uint32_t e = load_u32(rdram, cq::link_of(rdram, holder)); e != 0; e = load_u32(rdram, e + 4)) {
            const std::uint32_t other = load_u32(rdram, e);
            if (other == nm) continue;
            frame.set_arg(rdram, 4, end);
            callv(rdram, ctx, func_800BC06C, {nm, m, other, start});
        }
    };
    // A class with all three filter flags set skips the node lists altogether; the scene trees
    // below are decided by separate conditions.
    const bool all_three = (callv(rdram, ctx, func_800311F0, {cm}) & 0xFF) != 0 && (callv(rdram, ctx, func_800311FC, {cm}) & 0xFF) != 0 &&
                           (callv(rdram, ctx, func_80031208, {cm}) & 0xFF) != 0;
    if (!all_three) {
        list_pass(container);
        if (!no_subs)
            for (std::int32_t i = 0; i < nsubs; ++i) list_pass(load_u32(rdram, subs + 4u * static_cast<std::uint32_t>(i)));
    }
    // The tree pass is switched off as a whole by the moving class or by the container; a
    // sub-container can also be left out on its own in the loop below.
    if ((callv(rdram, ctx, func_800311E4, {cm}) & 0xFF) == 0 && (callv(rdram, ctx, func_8009F2BC, {container}) & 0xFF) == 0) {
        frame.set_arg(rdram, 4, end);
        callv(rdram, ctx, func_800BC71C, {nm, container, m, start});
        if (!no_subs) {
            for (std::int32_t i = 0; i < nsubs; ++i) {
                const std::uint32_t sub = load_u32(rdram, subs + 4u * static_cast<std::uint32_t>(i));
                if ((callv(rdram, ctx, func_8009F2BC, {sub}) & 0xFF) != 0) continue;
                frame.set_arg(rdram, 4, end);
                callv(rdram, ctx, func_800BC71C, {nm, sub, m, start});
            }
        }
    }
    // A sphere bound had only its radius, word 3, changed; a box gets all six words back. Any
    // early return added between the enlargement and this loop would leave the bound too large for
    // the next query.
    for (std::uint32_t k = 0; k < 6; ++k)
        if (box || k == 3) store_u32(rdram, bound + 4 * k, kept[k]);
}

// Descends the scene tree from node a1 for the moving node a0 (composite a2, placements a3 and
// sp+0x10), handing every overlapping node with a composite to the pair work.
TARVO_FUNC(func_800BC71C) {
    const std::uint32_t nm = arg_u32(ctx, 0), n = arg_u32(ctx, 1), m = arg_u32(ctx, 2), start = arg_u32(ctx, 3);
    const std::uint32_t end = arg_u32(rdram, ctx, 4);
    const std::uint32_t f = cq::flags_of(rdram, n);
    // Flag 0x1 cuts off the node together with everything below it.
    if ((f & 0x1u) != 0) return;
    StackFrame frame(ctx, 0x30);
    // A pair in which either side has no bound counts as overlapping, so it goes on to the exact
    // tests.
    bool overlap = true;
    const std::uint32_t bm = load_u32(rdram, nm + 0x34), bn = load_u32(rdram, n + 0x34);
    if (bm != 0 && bn != 0) {
        frame.set_arg(rdram, 4, f & 0x4u);
        frame.set_arg(rdram, 6, f & 0x10u);
        overlap = (callv(rdram, ctx, func_800BC910, {bm, end, bn, load_u32(rdram, n + 0x24)}) & 0xFF) != 0;
    }
    if (overlap && (load_u32(rdram, n) & 0x18u) != 0) {
        const std::uint32_t d = callv(rdram, ctx, func_8007A88C, {cq::link_of(rdram, n)});
        if (d != 0) {
            const std::uint32_t b = callv(rdram, ctx, func_8007A7BC, {d});
            frame.set_arg(rdram, 4, load_u32(rdram, n + 0x24));
            frame.set_arg(rdram, 5, n);
            // The list mark is 0 for nodes found in the scene tree, where the node lists and
            // attachments pass 1. It ends up as a halfword of the work record and goes along with
            // each contact.
            frame.set_arg(rdram, 6, 0);
            frame.set_arg(rdram, 7, f & 0x4u);
            frame.set_arg(rdram, 8, cq::flags_of(rdram, nm) & 0x8u);
            callv(rdram, ctx, func_800BCE78, {m, start, end, b});
        }
    }
    // Children are normally skipped when the parent's bound is missed. Flag 0x200 makes the walk
    // go on regardless, for nodes whose children must be tested on their own.
    if (overlap || (f & 0x200u) != 0) {
        // The first child is at +0x08 and the next sibling at +0x14. Each level of the tree costs
        // one more frame on the game's stack.
        for (std::uint32_t c = load_u32(rdram, n + 0x08); c != 0; c = load_u32(rdram, c + 0x14)) {
            frame.set_arg(rdram, 4, end);
            callv(rdram, ctx, func_800BC71C, {nm, c, m, start});
        }
    }
}

// v0 = 1 when sphere bound a0 placed by a1 overlaps bound a2 placed by a3 (sp+0x10 byte: B is
// only translated; sp+0x18 byte: B is a box, tested strictly; spheres touching overlap).
TARVO_FUNC(func_800BC910) {
    const std::uint32_t ba = arg_u32(ctx, 0), pa_t = arg_u32(ctx, 1), bb = arg_u32(ctx, 2), pb_t = arg_u32(ctx, 3);
    const bool translated = (arg_u32(rdram, ctx, 4) & 0xFF) != 0, b_box = (arg_u32(rdram, ctx, 6) & 0xFF) != 0;
    StackFrame frame(ctx, 0x80);
    const std::uint32_t pa = frame.addr(0x20), pb = frame.addr(0x2C), amin = frame.addr(0x38), amax = frame.addr(0x44),
                        bmin = frame.addr(0x50), bmax = frame.addr(0x5C);
    callv(rdram, ctx, func_8007A988, {pa, pa_t, ba});
    callv(rdram, ctx, func_8007D108, {pa_t});
    // A's radius is multiplied by the scale of its placement, so that it fits the centre that has
    // just been placed.
    const float ra = load_f32(rdram, ba + 0x0C) * ret_f32(ctx);
    // The box is moved by B's translation only; rotation and scale of its placement are not
    // applied. A's sphere is replaced by its enclosing box, so this is a test of box against box.
    if (b_box) {
        for (std::uint32_t k = 0; k < 12; k += 4) {
            const float t = load_f32(rdram, pb_t + 4 + k);
            store_f32(rdram, bmin + k, load_f32(rdram, bb + k) + t);
            store_f32(rdram, bmax + k, load_f32(rdram, bb + 12 + k) + t);
        }
        callv(rdram, ctx, func_80064364, {amin, amax, pa, std::bit_cast<std::uint32_t>(ra)});
        set_ret(ctx, callv(rdram, ctx, func_800645B0, {bmax, bmin, amax, amin}) & 0xFF);
        return;
    }
    float r;
    // For a B that is only translated, adding the offset replaces the full transformation, and its
    // radius needs no scale.
    if (translated) {
        for (std::uint32_t k = 0; k < 12; k += 4) store_f32(rdram, pb + k, load_f32(rdram, bb + k) + load_f32(rdram, pb_t + 4 + k));
        r = load_f32(rdram, bb + 0x0C) + ra;
    } else {
        callv(rdram, ctx, func_8007A988, {pb, pb_t, bb});
        callv(rdram, ctx, func_8007D108, {pb_t});
        r = load_f32(rdram, bb + 0x0C) * ret_f32(ctx) + ra;
    }
    const float dx = load_f32(rdram, pa) - load_f32(rdram, pb), dy = load_f32(rdram, pa + 4) - load_f32(rdram, pb + 4),
                dz = load_f32(rdram, pa + 8) - load_f32(rdram, pb + 8);
    // Comparing squares saves the root. Touching counts as overlap: radii summing to 5 at a
    // distance of (3, 4, 0) compare 25 with 25 and give 1.
    set_ret(ctx, r * r >= (dx * dx + dy * dy) + dz * dz ? 1u : 0u);
}

// ---------------------------------------------------------------------------------------
// The pair work record.

// v0 = 1 when some element slot of composite a0 has code 1, 7 or 8.
TARVO_FUNC(func_800BCF50) {
    const std::uint32_t c = arg_u32(ctx, 0);
    for (std::int32_t i = 0; i < load_s32(rdram, c + 0x38); ++i) {
        // A composite keeps its slot codes in the array at +0x0C, the matching elements at +0x10
        // and the number of slots at +0x38.
        const std::uint32_t code = load_u32(rdram, load_u32(rdram, c + 0x0C) + 4u * static_cast<std::uint32_t>(i));
        if (code == 1 || code == 7 || code == 8) return set_ret(ctx, 1);
    }
    set_ret(ctx, 0);
}

// v0 = 0 when some slot of code 1 or 8 of composite a0 has entries, else 1.
TARVO_FUNC(func_800BCFB8) {
    const std::uint32_t c = arg_u32(ctx, 0);
    for (std::int32_t i = 0; i < load_s32(rdram, c + 0x38); ++i) {
        const std::uint32_t code = load_u32(rdram, load_u32(rdram, c + 0x0C) + 4u * static_cast<std::uint32_t>(i));
        if (code != 1 && code != 8) continue;
        const std::uint32_t el = load_u32(rdram, load_u32(rdram, c + 0x10) + 4u * static_cast<std::uint32_t>(i));
        if (load_s32(rdram, el + 4) > 0) return set_ret(ctx, 0);
    }
    // A composite with no slots at all, or with none of these codes, also ends here with 1.
    set_ret(ctx, 1);
}

// Prepares the pair work record a0: A's placements seen from B, the test mask and A's scale.
TARVO_FUNC(func_800BCC6C) {
    const std::uint32_t w = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t off : {0x24u, 0x7Cu, 0xD4u}) callv(rdram, ctx, func_8007A938, {w + off});
    // The order matters: +0x24 is built from B's placement first, and the next two calls combine
    // it with A's end placement into +0x7C and with A's start placement into +0xD4. All element
    // tests then work in B's space.
    callv(rdram, ctx, func_8007AF24, {w + 0x24, load_u32(rdram, w + 0x14)});
    callv(rdram, ctx, func_8007B4E4, {w + 0x7C, w + 0x24, load_u32(rdram, w + 0x08)});
    callv(rdram, ctx, func_8007B4E4, {w + 0xD4, w + 0x24, load_u32(rdram, w + 0x0C)});
    if (callv(rdram, ctx, func_800BCF50, {load_u32(rdram, w + 0x04)}) == 0)
        store_u32(rdram, w + 0x18, load_u32(rdram, w + 0x18) & 0xFE00000Fu);
    store_u32(rdram, w + 0x620, load_u32(rdram, load_u32(rdram, w + 0x10) + 0x14));
    // A B that is only translated has no scale to measure, so 1 is stored directly. A's radii are
    // divided by this value to bring them into B's space, so it must not be 0.
    if (load_u8(rdram, w) != 0) {
        store_f32(rdram, w + 0x1DC, 1.0f);
    } else {
        callv(rdram, ctx, func_8007D108, {load_u32(rdram, w + 0x14)});
        store_f32(rdram, w + 0x1DC, ret_f32(ctx));
    }
}

// Runs the element tests of pair work record a0: every sphere list of composite A.
TARVO_FUNC(func_800BCDA4) {
    const std::uint32_t w = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_800BCC6C, {w});
    if ((load_u32(rdram, w + 0x18) & 0x01FFE000u) == 0) return;
    const std::uint32_t a = load_u32(rdram, w + 0x04);
    // The slot index lives in the work record at +0x1F0 and is loaded again on every pass.
    for (store_u32(rdram, w + 0x1F0, 0); load_s32(rdram, w + 0x1F0) < load_s32(rdram, a + 0x38);
         store_u32(rdram, w + 0x1F0, load_u32(rdram, w + 0x1F0) + 1)) {
        const std::uint32_t i = load_u32(rdram, w + 0x1F0);
        // Only A's sphere lists, code 7, start any tests, and only while the mask still has one of
        // the bits 0x1E0000.
        if (load_u32(rdram, load_u32(rdram, a + 0x0C) + 4 * i) != 7 || (load_u32(rdram, w + 0x18) & 0x1E0000u) == 0) continue;
        const std::uint32_t el = load_u32(rdram, load_u32(rdram, a + 0x10) + 4 * i);
        store_u32(rdram, w + 0x210, el);
        if (load_u32(rdram, el + 4) != 0) callv(rdram, ctx, func_800BE7FC, {w});
    }
}

// Fills the pair work record (composite A a0 with start a1 and end a2 placements, composite B
// a3 with placement sp+0x10 and node sp+0x14; sp+0x18 list halfword, sp+0x1C and sp+0x20 flag
// bytes) and runs the tests when both composites have vertices and slots.
TARVO_FUNC(func_800BCE78) {
    const std::uint32_t a = arg_u32(ctx, 0), start = arg_u32(ctx, 1), end = arg_u32(ctx, 2), b = arg_u32(ctx, 3);
    const std::uint32_t pb = arg_u32(rdram, ctx, 4), node = arg_u32(rdram, ctx, 5), listed = arg_u32(rdram, ctx, 6),
                        fb = arg_u32(rdram, ctx, 7), fm = arg_u32(rdram, ctx, 8);
    const std::uint32_t w = cq::kWork;
    StackFrame frame(ctx, 0x18);
    // The record is filled before the checks below, so it names the latest pair even when no test
    // is run for it.
    store_u32(rdram, w + 0x04, a);
    store_u32(rdram, w + 0x08, end);
    store_u32(rdram, w + 0x0C, start);
    store_u32(rdram, w + 0x10, b);
    store_u32(rdram, w + 0x14, pb);
    store_u32(rdram, w + 0x1C, node);
    store_u16(rdram, w + 0x20, static_cast<std::uint16_t>(listed));
    store_u8(rdram, w + 0x00, static_cast<std::uint8_t>(fb));
    store_u8(rdram, w + 0x01, static_cast<std::uint8_t>(fm));
    store_u32(rdram, w + 0x18, 0x01FFFFFFu);
    // The null tests come first, so the counts at +0x34 and +0x38 are read only from composites
    // that exist.
    if (a == 0 || b == 0 || load_u32(rdram, a + 0x34) == 0 || load_u32(rdram, b + 0x34) == 0 || load_u32(rdram, a + 0x38) == 0 ||
        load_u32(rdram, b + 0x38) == 0)
        return;
    callv(rdram, ctx, func_800BCDA4, {w});
}

// ---------------------------------------------------------------------------------------
// Element-pair dispatch, the work sphere and the element tests.

namespace {
namespace ep {

constexpr std::uint32_t kW = 0x800DD490u;
constexpr std::uint32_t kStampTable = 0x800E8A60u, kVisitStamp = 0x800E11A0u;

struct V3 {
    float x, y, z;
};
V3 ld(const std::uint8_t* rdram, std::uint32_t a) { return {load_f32(rdram, a), load_f32(rdram, a + 4), load_f32(rdram, a + 8)}; }
void st(std::uint8_t* rdram, std::uint32_t a, const V3& v) {
    store_f32(rdram, a, v.x);
    store_f32(rdram, a + 4, v.y);
    store_f32(rdram, a + 8, v.z);
}
V3 sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 scale(const V3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// The sum is grouped as (x + y) + z. Single-precision results depend on that order, so regrouping
// can change the last bits of a contact.
float dot(const V3& a, const V3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

std::uint32_t composite_a(const std::uint8_t* rdram, std::uint32_t w) { return load_u32(rdram, w + 0x04); }
std::uint32_t composite_b(const std::uint8_t* rdram, std::uint32_t w) { return load_u32(rdram, w + 0x10); }
std::uint32_t vertex(const std::uint8_t* rdram, std::uint32_t composite, std::uint32_t index) {
    return load_u32(rdram, composite) + 12 * index;
}
std::uint32_t slot_code(const std::uint8_t* rdram, std::uint32_t c, std::uint32_t j) { return load_u32(rdram, load_u32(rdram, c + 0x0C) + 4 * j); }
std::uint32_t slot_element(const std::uint8_t* rdram, std::uint32_t c, std::uint32_t j) { return load_u32(rdram, load_u32(rdram, c + 0x10) + 4 * j); }

// Places A's sphere k of the running sphere-list element as the work sphere of W.
void take_sphere(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t w, std::uint32_t k) {
    // A sphere entry is 12 bytes: the radius, a word that is passed on with the contact, and the
    // index of the centre's vertex.
    const std::uint32_t entry = load_u32(rdram, load_u32(rdram, w + 0x210)) + 12 * k;
    store_u32(rdram, w + 0x244, entry);
    const std::uint32_t v = vertex(rdram, composite_a(rdram, w), load_u32(rdram, entry + 8));
    store_u32(rdram, w + 0x2C4, v);
    // The same vertex is placed twice: +0x254 is the centre at the end of the move and +0x260 the
    // centre at its start. The vector at +0x26C therefore points from the end back to the start,
    // and the element tests negate it to get the motion.
    callv(rdram, ctx, func_8007A988, {w + 0x254, w + 0x7C, v});
    callv(rdram, ctx, func_8007A988, {w + 0x260, w + 0xD4, v});
    st(rdram, w + 0x26C, sub(ld(rdram, w + 0x260), ld(rdram, w + 0x254)));
    // Brings the radius into B's space: a radius of 10 with a scale of 2 becomes 5.
    store_f32(rdram, w + 0x2CC, load_f32(rdram, entry) / load_f32(rdram, w + 0x1DC));
}

// The three edge tests of triangle t of mesh element `mesh`.
void edge_tests(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t w, std::uint32_t mesh, std::uint32_t t) {
    const std::uint32_t b = composite_b(rdram, w), tri = load_u32(rdram, mesh + 0x0C) + 12 * t;
    for (std::uint32_t e = 0; e < 3; ++e) {
        store_u32(rdram, w + 0x1EC, e);
        // The three passes take the corners (0, 1, 2), (1, 2, 0) and (2, 0, 1): the edge runs from
        // the first to the second, and the third is the corner opposite to it.
        const std::uint32_t i0 = load_u32(rdram, tri + 4 * e), i1 = load_u32(rdram, tri + 4 * ((e + 1) % 3)),
                            i2 = load_u32(rdram, tri + 4 * ((e + 2) % 3));
        store_u32(rdram, w + 0x2B0, vertex(rdram, b, i0));
        st(rdram, w + 0x2B8, sub(ld(rdram, vertex(rdram, b, i1)), ld(rdram, vertex(rdram, b, i0))));
        store_u32(rdram, w + 0x2B4, vertex(rdram, b, i2));
        callv(rdram, ctx, func_800BEC30, {w, load_u32(rdram, mesh + 0x14) + 12 * t});
    }
}

// World forms of W's results: points placed and directions turned by B's placement; a normal
// turned by its rotation matrix alone.
void place(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t w, std::uint32_t out, std::uint32_t p) {
    callv(rdram, ctx, func_8007A988, {out, load_u32(rdram, w + 0x14), p});
}
void turn(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t w, std::uint32_t out, std::uint32_t d) {
    callv(rdram, ctx, func_8007AADC, {out, load_u32(rdram, w + 0x14), d});
}
V3 rotate(const std::uint8_t* rdram, std::uint32_t w, const V3& n) {
    // The nine floats at +0x10 of the placement are read by columns: the new x is r0 x + r3 y + r6
    // z. Translation and scale are left out, so a unit normal stays a unit normal.
    const std::uint32_t m = load_u32(rdram, w + 0x14) + 0x10;
    float r[9];
    for (std::uint32_t i = 0; i < 9; ++i) r[i] = load_f32(rdram, m + 4 * i);
    return {(r[0] * n.x + r[3] * n.y) + r[6] * n.z, (r[1] * n.x + r[4] * n.y) + r[7] * n.z, (r[2] * n.x + r[5] * n.y) + r[8] * n.z};
}
// Hands one contact to the contact list (the stack words common to every element test).
void hand_over(std::uint8_t* rdram, cpu_context* ctx, const StackFrame& frame, std::uint32_t w, float key, std::uint32_t va,
               std::uint32_t vb, std::uint32_t vc, std::uint32_t kind, std::uint32_t move, std::uint32_t end_centre) {
    frame.set_arg(rdram, 4, load_u32(rdram, w + 0x618));
    frame.set_arg(rdram, 5, load_u32(rdram, w + 0x61C));
    frame.set_arg(rdram, 6, 3);
    frame.set_arg(rdram, 7, kind);
    frame.set_arg(rdram, 8, load_u32(rdram, w + 0x1C));
    // The list mark is stored as a halfword and is sign-extended here into a full stack word.
    frame.set_arg(rdram, 9, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, w + 0x20))));
    frame.set_arg(rdram, 10, move);
    frame.set_arg(rdram, 11, load_u32(rdram, load_u32(rdram, w + 0x244)));
    frame.set_arg(rdram, 12, end_centre);
    // The key goes in f12: -1 for a contact that already exists at the start, the fraction of the
    // move for a crossing, and 1.5 for the end contact of func_800BEC30.
    set_fpr_f32(ctx, 12, key);
    callv(rdram, ctx, func_800B3470, {0, va, vb, vc});
}
float root(std::uint8_t* rdram, cpu_context* ctx, float v) {
    const float r = sqrt_s(v);
    // Only a NaN differs from itself, so the game's routine is called just for sums that have no
    // real root.
    if (r == r) return r;
    set_fpr_f32(ctx, 12, v);
    call_func(func_80003650, rdram, ctx);
    return ret_f32(ctx);
}

}  // namespace ep
}  // namespace

// Encloses the work sphere's move: the end sphere is set aside at +0x278/+0x2D0.
TARVO_FUNC(func_800BD030) {
    const std::uint32_t w = arg_u32(ctx, 0);
    const float r = load_f32(rdram, w + 0x2CC);
    const ep::V3 c = ep::ld(rdram, w + 0x254), d = ep::ld(rdram, w + 0x26C);
    // The end sphere is copied aside before the early return, so for a tiny move both places hold
    // the same sphere. Swapping them later then changes nothing but the byte at +0x2D4.
    store_f32(rdram, w + 0x2D0, r);
    ep::st(rdram, w + 0x278, c);
    const float d2 = ep::dot(d, d);
    if (d2 < 0.001f) {
        store_u8(rdram, w + 0x2D4, 0);
        return;
    }
    StackFrame frame(ctx, 0x18);
    const float len = ep::root(rdram, ctx, d2);
    // The enclosing sphere reaches one radius past both ends. With radius 1 and a move of length 4
    // it has radius 3, and the factor (3 - 1) / 4 = 0.5 puts its centre in the middle of the move.
    const float big = ((r + r) + len) / 2.0f;
    const float t = (big - r) / len;
    ep::st(rdram, w + 0x254, ep::add(c, ep::scale(d, t)));
    store_f32(rdram, w + 0x2CC, big);
    // The byte at +0x2D4 records which sphere is in place at +0x254 and +0x2CC: 1 for the
    // enclosing sphere, 0 for the end sphere.
    store_u8(rdram, w + 0x2D4, 1);
}

namespace {
// Exchanges centre and radius as raw words, so going back and forth any number of times keeps the
// exact bits.
void swap_work_sphere(std::uint8_t* rdram, std::uint32_t w) {
    for (std::uint32_t k = 0; k < 12; k += 4) {
        const std::uint32_t x = load_u32(rdram, w + 0x254 + k);
        store_u32(rdram, w + 0x254 + k, load_u32(rdram, w + 0x278 + k));
        store_u32(rdram, w + 0x278 + k, x);
    }
    const std::uint32_t r = load_u32(rdram, w + 0x2CC);
    store_u32(rdram, w + 0x2CC, load_u32(rdram, w + 0x2D0));
    store_u32(rdram, w + 0x2D0, r);
}
}  // namespace

// Puts the end sphere in place when the enclosing one is.
TARVO_FUNC(func_800BD150) {
    const std::uint32_t w = arg_u32(ctx, 0);
    // Calling this when the end sphere is already in place does nothing, so a test can ask for it
    // without knowing what the previous test left behind.
    if (load_u8(rdram, w + 0x2D4) != 1) return;
    swap_work_sphere(rdram, w);
    store_u8(rdram, w + 0x2D4, 0);
}
// Brings the enclosing sphere back when the end one is in place.
TARVO_FUNC(func_800BD1C0) {
    const std::uint32_t w = arg_u32(ctx, 0);
    if (load_u8(rdram, w + 0x2D4) != 0) return;
    swap_work_sphere(rdram, w);
    store_u8(rdram, w + 0x2D4, 1);
}

// A's running sphere list against B's running mesh element: each admitted sphere against the
// face and the three edges of each triangle.
TARVO_FUNC(func_800BD940) {
    const std::uint32_t w = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t list = load_u32(rdram, w + 0x210);
    store_u32(rdram, w + 0x230, 0);
    if (load_s32(rdram, list + 4) < 1) return;
    for (; load_s32(rdram, w + 0x230) < load_s32(rdram, list + 4); store_u32(rdram, w + 0x230, load_u32(rdram, w + 0x230) + 1)) {
        const std::uint32_t k = load_u32(rdram, w + 0x230);
        const std::uint32_t mask = load_u32(rdram, w + 0x240);
        // Bit k of the group mask admits sphere k, and all ones admits everything. Indexes wrap at
        // 32 in the same way as where the masks are built, so spheres 1 and 33 share a bit and
        // either one being near admits both.
        if (mask != 0xFFFFFFFFu && (mask & (1u << (k & 31))) == 0) continue;
        ep::take_sphere(rdram, ctx, w, k);
        callv(rdram, ctx, func_800BD030, {w});
        const std::uint32_t mesh = load_u32(rdram, w + 0x20C);
        for (store_u32(rdram, w + 0x224, 0); load_s32(rdram, w + 0x224) < load_s32(rdram, mesh + 4);
             store_u32(rdram, w + 0x224, load_u32(rdram, w + 0x224) + 1)) {
            store_u32(rdram, w + 0x618, load_u32(rdram, load_u32(rdram, w + 0x244) + 4));
            store_u32(rdram, w + 0x61C, load_u32(rdram, mesh));
            callv(rdram, ctx, func_800BD234, {w});
            // The edges are tested here whatever the face test answered. The partition path in
            // func_800BE2AC skips them after a resting face contact.
            ep::edge_tests(rdram, ctx, w, mesh, load_u32(rdram, w + 0x224));
        }
    }
}

// A's running sphere list against B's running sphere list: every pair of spheres.
TARVO_FUNC(func_800BE140) {
    const std::uint32_t w = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t list = load_u32(rdram, w + 0x210);
    store_u32(rdram, w + 0x230, 0);
    if (load_s32(rdram, list + 4) < 1) return;
    for (; load_s32(rdram, w + 0x230) < load_s32(rdram, list + 4); store_u32(rdram, w + 0x230, load_u32(rdram, w + 0x230) + 1)) {
        ep::take_sphere(rdram, ctx, w, load_u32(rdram, w + 0x230));
        callv(rdram, ctx, func_800BD030, {w});
        const std::uint32_t other = load_u32(rdram, w + 0x214);
        for (store_u32(rdram, w + 0x234, 0); load_s32(rdram, w + 0x234) < load_s32(rdram, other + 4);
             store_u32(rdram, w + 0x234, load_u32(rdram, w + 0x234) + 1)) {
            // B's entries have the same 12-byte layout as A's; the word at +4 of each goes along
            // with the contact.
            const std::uint32_t be = load_u32(rdram, other) + 12 * load_u32(rdram, w + 0x234);
            store_u32(rdram, w + 0x248, be);
            store_u32(rdram, w + 0x618, load_u32(rdram, load_u32(rdram, w + 0x244) + 4));
            store_u32(rdram, w + 0x61C, load_u32(rdram, be + 4));
            callv(rdram, ctx, func_800BDC60, {w});
        }
    }
}

// One mask per group of B (a1, at most 50 words): bit k for A's spheres near the group's
// box; a2 = 1 stops at the first hit. v0 = 1 when any sphere comes near any group.
TARVO_FUNC(func_800BE980) {
    const std::uint32_t w = arg_u32(ctx, 0), masks = arg_u32(ctx, 1), stop = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x68);
    const std::uint32_t c = frame.addr(0x20), lo = frame.addr(0x2C), hi = frame.addr(0x38), slo = frame.addr(0x44),
                        shi = frame.addr(0x50);
    const std::uint32_t list = load_u32(rdram, w + 0x210), a = ep::composite_a(rdram, w), b = ep::composite_b(rdram, w);
    const std::int32_t n = load_s32(rdram, list + 4);
    const float scale_a = load_f32(rdram, w + 0x1DC);
    // Places sphere k at its end position in B's space and writes the box around it. It uses the
    // scratch centre `c`, which the loop below shares.
    auto sphere_box = [&](std::int32_t k, std::uint32_t out_lo, std::uint32_t out_hi) {
        const std::uint32_t entry = load_u32(rdram, list) + 12u * static_cast<std::uint32_t>(k);
        callv(rdram, ctx, func_8007A988, {c, w + 0x7C, ep::vertex(rdram, a, load_u32(rdram, entry + 8))});
        const float r = load_f32(rdram, entry) / scale_a;
        callv(rdram, ctx, func_80064364, {out_lo, out_hi, c, std::bit_cast<std::uint32_t>(r)});
        return r;
    };
    // The box of the whole list starts from sphere 0, so the list must not be empty; func_800BCDA4
    // calls down only for lists with a nonzero count.
    sphere_box(0, lo, hi);
    for (std::int32_t k = 1; k < n; ++k) {
        const std::uint32_t entry = load_u32(rdram, list) + 12u * static_cast<std::uint32_t>(k);
        callv(rdram, ctx, func_8007A988, {c, w + 0x7C, ep::vertex(rdram, a, load_u32(rdram, entry + 8))});
        frame.set_arg(rdram, 4, lo);
        frame.set_arg(rdram, 5, hi);
        callv(rdram, ctx, func_800643B8, {lo, hi, c, std::bit_cast<std::uint32_t>(load_f32(rdram, entry) / scale_a)});
    }
    std::uint32_t any = 0;
    const std::uint32_t boxes = load_u32(rdram, b + 0x20);
    for (std::int32_t g = 0; g < load_s32(rdram, b + 0x40); ++g) {
        const std::uint32_t gm = masks + 4u * static_cast<std::uint32_t>(g), gb = boxes + 24u * static_cast<std::uint32_t>(g);
        store_u32(rdram, gm, 0);
        // The box of the whole list is tried against the group first. A miss leaves the group's
        // mask at 0 and saves one test per sphere.
        if ((callv(rdram, ctx, func_800645B0, {hi, lo, gb + 12, gb}) & 0xFF) == 0 || n <= 0) continue;
        for (std::int32_t k = 0; k < n; ++k) {
            sphere_box(k, slo, shi);
            if ((callv(rdram, ctx, func_800645B0, {shi, slo, gb + 12, gb}) & 0xFF) == 0) continue;
            store_u32(rdram, gm, load_u32(rdram, gm) | (1u << (static_cast<std::uint32_t>(k) & 31)));
            any = 1;
            // Stopping early leaves the remaining masks unfinished or unwritten. That is good
            // enough for the partition path, which needs just the yes or no.
            if (stop == 1) return set_ret(ctx, 1);
        }
    }
    set_ret(ctx, any);
}

// The tests of A's running sphere list against B: the partition path, or every element slot
// of B (sphere lists and meshes) filtered by the group masks. B may have at most 50 groups;
// the masks of groups past 50 are not computed and their slots admit every sphere.
TARVO_FUNC(func_800BE7FC) {
    const std::uint32_t w = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0xE8);
    // The frame of 0xE8 bytes has room for 50 mask words from 0x18 on: they end at 0xE0. This is
    // where the limit of 50 groups comes from.
    const std::uint32_t masks = frame.addr(0x18);
    const std::uint32_t b = ep::composite_b(rdram, w);
    const bool groups = load_u32(rdram, b + 0x40) != 0;
    if (groups) {
        const std::uint32_t saved = load_u32(rdram, b + 0x40);
        // func_800BE980 reads the group count from the composite itself, so the count is lowered
        // in place for the call and must be put back right after it.
        if (load_s32(rdram, b + 0x40) > 50) store_u32(rdram, b + 0x40, 50);
        const std::uint32_t any = callv(rdram, ctx, func_800BE980, {w, masks, load_u32(rdram, w + 0x620) != 0 ? 1u : 0u});
        store_u32(rdram, b + 0x40, saved);
        if (any == 0) return;
    }
    // With a partition the cells select what to test, so the slots are not walked and the group
    // masks are not used.
    if (load_u32(rdram, w + 0x620) != 0) {
        if ((load_u32(rdram, w + 0x18) & 0x1E0000u) != 0) callv(rdram, ctx, func_800BE2AC, {w});
        return;
    }
    for (store_u32(rdram, w + 0x1F4, 0); load_s32(rdram, w + 0x1F4) < load_s32(rdram, b + 0x38);
         store_u32(rdram, w + 0x1F4, load_u32(rdram, w + 0x1F4) + 1)) {
        const std::uint32_t j = load_u32(rdram, w + 0x1F4);
        std::uint32_t mask = 0xFFFFFFFFu;
        if (groups) {
            const std::int32_t g = static_cast<std::int32_t>(callv(rdram, ctx, func_80081D68, {b, j}));
            // A slot without a group has a negative number here and admits every sphere.
            mask = g < 0 || g >= 50 ? 0xFFFFFFFFu : load_u32(rdram, masks + 4u * static_cast<std::uint32_t>(g));
        }
        store_u32(rdram, w + 0x240, mask);
        // No sphere of the list comes near this slot's group, so its element is not looked at.
        if (mask == 0) continue;
        const std::uint32_t code = ep::slot_code(rdram, b, j);
        if (code == 7 && (load_u32(rdram, w + 0x18) & 0x80000u) != 0) {
            store_u32(rdram, w + 0x214, ep::slot_element(rdram, b, j));
            callv(rdram, ctx, func_800BE140, {w});
        } else if (code == 1 && (load_u32(rdram, w + 0x18) & 0x20000u) != 0) {
            store_u32(rdram, w + 0x20C, ep::slot_element(rdram, b, j));
            callv(rdram, ctx, func_800BD940, {w});
        }
    }
}

// The work sphere against B's running sphere entry (+0x248): a resting or a crossing contact.
// When A's end centre coincides with B's centre the direction is taken as +z.
TARVO_FUNC(func_800BDC60) {
    const std::uint32_t w = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0xF0);
    const std::uint32_t be = load_u32(rdram, w + 0x248);
    const float rb = load_f32(rdram, be);
    const std::uint32_t cb = ep::vertex(rdram, ep::composite_b(rdram, w), load_u32(rdram, be + 8));
    store_u32(rdram, w + 0x2C8, cb);
    // Quick rejection with the sphere in place, which is normally the one around the whole move.
    // All of these distances are in B's space.
    if ((callv(rdram, ctx, func_80060070, {w + 0x254, cb, std::bit_cast<std::uint32_t>(rb + load_f32(rdram, w + 0x2CC))}) & 0xFF) == 0)
        return;
    const std::uint32_t mv = frame.addr(0x38), push = frame.addr(0x44), point = frame.addr(0x50), dir = frame.addr(0x5C),
                        mw = frame.addr(0x68), cew = frame.addr(0x74), vv = frame.addr(0x80), frac = frame.addr(0x8C),
                        meet = frame.addr(0x90), nrm = frame.addr(0x9C), tmp = frame.addr(0xA8), zero = frame.addr(0xB4);
    // The stored vector runs from the end to the start; negated, it is the motion that the
    // crossing test and the contact need.
    ep::st(rdram, mv, ep::scale(ep::ld(rdram, w + 0x26C), -1.0f));
    callv(rdram, ctx, func_800BD150, {w});
    const float r = load_f32(rdram, w + 0x2CC), s = rb + r;
    const ep::V3 ce = ep::ld(rdram, w + 0x254), cbv = ep::ld(rdram, cb);
    // The spheres already overlap at the start of the move, so this is a resting contact, with key
    // -1 and a push-out vector.
    if ((callv(rdram, ctx, func_80060070, {w + 0x260, cb, std::bit_cast<std::uint32_t>(s)}) & 0xFF) != 0) {
        ep::st(rdram, tmp, ep::sub(ce, cbv));
        ep::turn(rdram, ctx, w, vv, tmp);
        const ep::V3 v = ep::ld(rdram, vv);
        const float len = ep::root(rdram, ctx, ep::dot(v, v));
        const ep::V3 u = len != 0.0f ? ep::scale(v, 1.0f / len) : ep::V3{0.0f, 0.0f, 1.0f};
        ep::st(rdram, dir, u);
        ep::place(rdram, ctx, w, point, cb);
        ep::st(rdram, point, ep::add(ep::ld(rdram, point), ep::scale(u, rb)));
        // The push moves the end centre to 0.001 beyond touching. With a radius sum of 3 and the
        // centre 2 away along x, it is 1.001 along x.
        ep::st(rdram, push, ep::sub(ep::scale(u, s + 0.001f), v));
        ep::turn(rdram, ctx, w, mw, mv);
        ep::place(rdram, ctx, w, cew, w + 0x254);
        ep::hand_over(rdram, ctx, frame, w, -1.0f, push, point, dir, 3, mw, cew);
        return;
    }
    frame.set_arg(rdram, 4, frac);
    frame.set_arg(rdram, 5, meet);
    frame.set_arg(rdram, 6, nrm);
    // Otherwise A's centre is run as a point along the motion against a sphere with the sum of
    // both radii. The routine fills in the fraction, the meeting centre and the normal.
    if ((callv(rdram, ctx, func_80060294, {w + 0x260, mv, cb, std::bit_cast<std::uint32_t>(s)}) & 0xFF) == 0) return;
    const ep::V3 p = ep::ld(rdram, meet);
    // Steps from the meeting centre towards B's centre by A's share of the distance: with radii 1
    // for A and 3 for B that is a quarter of the way, the point where the surfaces touch.
    ep::st(rdram, tmp, ep::add(p, ep::scale(ep::sub(cbv, p), r / s)));
    ep::place(rdram, ctx, w, point, tmp);
    ep::st(rdram, dir, ep::rotate(rdram, w, ep::ld(rdram, nrm)));
    ep::st(rdram, zero, {0.0f, 0.0f, 0.0f});
    ep::place(rdram, ctx, w, cew, w + 0x254);
    ep::turn(rdram, ctx, w, mw, mv);
    ep::hand_over(rdram, ctx, frame, w, load_f32(rdram, frac), zero, point, dir, 3, mw, cew);
}

// The work sphere against the face of B's running triangle (+0x224 of mesh +0x20C); v0 = 1
// when a resting contact was added.
TARVO_FUNC(func_800BD234) {
    const std::uint32_t w = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x120);
    const std::uint32_t b = ep::composite_b(rdram, w), mesh = load_u32(rdram, w + 0x20C), t = load_u32(rdram, w + 0x224);
    const std::uint32_t tri = load_u32(rdram, mesh + 0x0C) + 12 * t, na = load_u32(rdram, mesh + 0x14) + 12 * t;
    const std::uint32_t v0 = ep::vertex(rdram, b, load_u32(rdram, tri)), v1 = ep::vertex(rdram, b, load_u32(rdram, tri + 4)),
                        v2 = ep::vertex(rdram, b, load_u32(rdram, tri + 8));
    const ep::V3 n = ep::ld(rdram, na), a0v = ep::ld(rdram, v0);
    // The constant of the face's plane, so that n·x + d is 0 on it: a face at z = 5 with normal
    // (0, 0, 1) has d = -5.
    const float d = neg_s(ep::dot(a0v, n));
    const std::uint32_t p = frame.addr(0x40), seg = frame.addr(0x4C), push = frame.addr(0x58), q = frame.addr(0x64),
                        qw = frame.addr(0x70), nw = frame.addr(0x7C), mv = frame.addr(0x88), mw = frame.addr(0x94),
                        cew = frame.addr(0xA0), frac = frame.addr(0xAC), meet = frame.addr(0xB0), pw = frame.addr(0xBC),
                        zero = frame.addr(0xC8);
    // Tests whether a sphere reaches the face, by a segment through its centre along the normal.
    // With radius 2 it starts 2 in front of the centre and runs 4 back to 2 behind it.
    auto reach = [&](const ep::V3& c, float r) {
        ep::st(rdram, p, ep::add(c, ep::scale(n, r)));
        ep::st(rdram, seg, ep::scale(n, -2.0f * r));
        frame.set_arg(rdram, 4, v2);
        frame.set_arg(rdram, 5, na);
        frame.set_arg_f32(rdram, 6, d);
        return (callv(rdram, ctx, func_8005F6D0, {p, seg, v0, v1}) & 0xFF) != 0;
    };
    // The previous triangle or edge may have left the end sphere in place, so the enclosing one is
    // brought back for the quick rejection.
    callv(rdram, ctx, func_800BD1C0, {w});
    if (!reach(ep::ld(rdram, w + 0x254), load_f32(rdram, w + 0x2CC))) return set_ret(ctx, 0);
    callv(rdram, ctx, func_800BD150, {w});
    const float r = load_f32(rdram, w + 0x2CC);
    const ep::V3 ce = ep::ld(rdram, w + 0x254), cs = ep::ld(rdram, w + 0x260);
    ep::st(rdram, mv, ep::scale(ep::ld(rdram, w + 0x26C), -1.0f));
    if (reach(cs, r)) {
        const float along = ep::dot(ep::sub(a0v, ce), n);
        // `along` is minus the height of the end centre above the plane, so `h` is how deep the
        // sphere sinks in. Radius 2 at height 1.5 gives 0.5, which is also the push along the
        // normal.
        const float h = along + r;
        // A sphere that touched at the start but has moved clear by the end gives no contact.
        // Written this way, the test rejects a NaN too.
        if (!(h > 0.0f)) return set_ret(ctx, 0);
        ep::st(rdram, q, ep::scale(n, h));
        ep::turn(rdram, ctx, w, push, q);
        ep::st(rdram, q, ep::add(ce, ep::scale(n, along)));
        frame.set_arg(rdram, 4, na);
        // The end centre is projected onto the plane, and the contact counts only if that point
        // lies inside the triangle. Outside it, the edge tests take over.
        if ((callv(rdram, ctx, func_8005EC28, {q, v0, v1, v2}) & 0xFF) == 0) return set_ret(ctx, 0);
        ep::place(rdram, ctx, w, qw, q);
        ep::st(rdram, nw, ep::rotate(rdram, w, n));
        ep::turn(rdram, ctx, w, mw, mv);
        ep::place(rdram, ctx, w, cew, w + 0x254);
        ep::hand_over(rdram, ctx, frame, w, -1.0f, push, qw, nw, 1, mw, cew);
        return set_ret(ctx, 1);
    }
    // For a crossing, the point of the start sphere that lies deepest against the normal is moved
    // along the motion and tested against the face.
    ep::st(rdram, p, ep::sub(cs, ep::scale(n, r)));
    const ep::V3 m = ep::ld(rdram, mv);
    frame.set_arg(rdram, 4, v2);
    frame.set_arg(rdram, 5, na);
    frame.set_arg_f32(rdram, 6, d);
    frame.set_arg_f32(rdram, 7, ep::dot(m, n));
    frame.set_arg(rdram, 8, frac);
    frame.set_arg(rdram, 9, meet);
    if ((callv(rdram, ctx, func_8005F4C4, {p, mv, v0, v1}) & 0xFF) != 0) {
        ep::place(rdram, ctx, w, pw, meet);
        ep::st(rdram, nw, ep::rotate(rdram, w, n));
        ep::turn(rdram, ctx, w, mw, mv);
        ep::place(rdram, ctx, w, cew, w + 0x254);
        ep::st(rdram, zero, {0.0f, 0.0f, 0.0f});
        ep::hand_over(rdram, ctx, frame, w, load_f32(rdram, frac), zero, pw, nw, 1, mw, cew);
    }
    // A crossing contact also ends with 0, so the caller goes on to the edges; only the resting
    // contact returns 1.
    set_ret(ctx, 0);
}

// The work sphere against one edge (first vertex +0x2B0, vector +0x2B8, third vertex +0x2B4)
// of a triangle with normal a1: a resting, crossing or end contact. An end centre on the
// edge's line takes the face normal as its push-out direction.
TARVO_FUNC(func_800BEC30) {
    const std::uint32_t w = arg_u32(ctx, 0), na = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x110);
    const std::uint32_t vtx = load_u32(rdram, w + 0x2B0), third = load_u32(rdram, w + 0x2B4), ev = w + 0x2B8;
    callv(rdram, ctx, func_800BD1C0, {w});
    if ((callv(rdram, ctx, func_80060568, {vtx, ev, w + 0x254, load_u32(rdram, w + 0x2CC)}) & 0xFF) == 0) return;
    const std::uint32_t mv = frame.addr(0x30), q = frame.addr(0x3C), qw = frame.addr(0x48), tmp = frame.addr(0x54),
                        vw = frame.addr(0x60), nw = frame.addr(0x6C), push = frame.addr(0x78), mw = frame.addr(0x84),
                        cew = frame.addr(0x90), frac = frame.addr(0x9C), at = frame.addr(0xA0), on = frame.addr(0xAC),
                        zero = frame.addr(0xB8);
    ep::st(rdram, mv, ep::scale(ep::ld(rdram, w + 0x26C), -1.0f));
    callv(rdram, ctx, func_800BD150, {w});
    const float r = load_f32(rdram, w + 0x2CC);
    const ep::V3 v = ep::ld(rdram, vtx), e = ep::ld(rdram, ev), ce = ep::ld(rdram, w + 0x254), n = ep::ld(rdram, na);
    const float tz = load_f32(rdram, third + 8);
    // Chooses the contact kind by height in B's space: 7 when the point on the edge is not above
    // the triangle's third vertex, else 8.
    auto edge_code = [&](float z) { return z <= tz ? 7u : 8u; };
    auto finish = [&](float key, std::uint32_t push_addr, std::uint32_t point_w, std::uint32_t normal_w, std::uint32_t code) {
        ep::turn(rdram, ctx, w, mw, mv);
        ep::place(rdram, ctx, w, cew, w + 0x254);
        ep::hand_over(rdram, ctx, frame, w, key, push_addr, point_w, normal_w, code, mw, cew);
    };
    if ((callv(rdram, ctx, func_80060568, {vtx, ev, w + 0x260, std::bit_cast<std::uint32_t>(r)}) & 0xFF) != 0) {
        float t = ep::dot(ep::sub(ce, v), e) / ep::dot(e, e);
        // Keeps the contact point a little inside the edge, off both end vertices, even when the
        // nearest point of the line lies beyond them.
        if (t < 0.002f) t = 0.002f;
        if (t > 0.998f) t = 0.998f;
        const ep::V3 qv = ep::add(v, ep::scale(e, t));
        ep::st(rdram, q, qv);
        ep::st(rdram, tmp, ep::sub(ce, qv));
        ep::turn(rdram, ctx, w, vw, tmp);
        const ep::V3 nwv = ep::rotate(rdram, w, n);
        ep::st(rdram, nw, nwv);
        // The push runs along the face normal and brings the centre to one world-size radius from
        // the edge point. With radius 1, scale 2 and a present distance of 1.5 along the normal,
        // it is 0.5.
        ep::st(rdram, push, ep::scale(nwv, r * load_f32(rdram, w + 0x1DC) - ep::dot(ep::ld(rdram, vw), nwv)));
        const std::uint32_t code = edge_code(qv.z);
        ep::place(rdram, ctx, w, qw, q);
        finish(-1.0f, push, qw, nw, code);
        return;
    }
    frame.set_arg_f32(rdram, 4, r);
    frame.set_arg(rdram, 5, frac);
    frame.set_arg(rdram, 6, at);
    frame.set_arg(rdram, 7, on);
    if ((callv(rdram, ctx, func_800608B0, {w + 0x260, mv, vtx, ev}) & 0xFF) != 0) {
        const std::uint32_t code = edge_code(load_f32(rdram, on + 8));
        ep::place(rdram, ctx, w, qw, on);
        // At the moment of contact the centre is one radius away from the edge, so dividing the
        // difference by the radius gives a unit vector.
        ep::st(rdram, nw, ep::rotate(rdram, w, ep::scale(ep::sub(ep::ld(rdram, at), ep::ld(rdram, on)), 1.0f / r)));
        ep::st(rdram, zero, {0.0f, 0.0f, 0.0f});
        finish(load_f32(rdram, frac), zero, qw, nw, code);
        return;
    }
    // Last case: the start did not touch and no crossing was found, yet the end sphere reaches the
    // edge. It is reported with key 1.5 and a push-out vector, always as kind 8.
    if ((callv(rdram, ctx, func_80060568, {vtx, ev, w + 0x254, std::bit_cast<std::uint32_t>(r)}) & 0xFF) == 0) return;
    const float t = ep::dot(ep::sub(ce, v), e) / ep::dot(e, e);
    const ep::V3 qv = ep::add(v, ep::scale(e, t));
    ep::st(rdram, q, qv);
    ep::st(rdram, tmp, ep::sub(ce, qv));
    ep::turn(rdram, ctx, w, vw, tmp);
    const ep::V3 vv = ep::ld(rdram, vw);
    const float len = ep::root(rdram, ctx, ep::dot(vv, vv));
    const ep::V3 u = len != 0.0f ? ep::scale(vv, 1.0f / len) : ep::rotate(rdram, w, n);
    ep::st(rdram, push, ep::sub(ep::scale(u, r), vv));
    ep::place(rdram, ctx, w, qw, q);
    ep::st(rdram, nw, ep::rotate(rdram, w, n));
    finish(1.5f, push, qw, nw, 8);
}

// A's running sphere list against a partitioned B: each sphere's box selects the partition's
// cells, and each listed sphere or triangle is tested once per sphere of A. Entries naming a
// slot or stamp index outside B are passed over.
TARVO_FUNC(func_800BE2AC) {
    const std::uint32_t w = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t lo = frame.addr(0x20), hi = frame.addr(0x2C);
    const std::uint32_t list = load_u32(rdram, w + 0x210), b = ep::composite_b(rdram, w);
    const std::uint32_t part = load_u32(rdram, w + 0x620);
    store_u32(rdram, w + 0x230, 0);
    if (load_s32(rdram, list + 4) < 1) return;
    for (; load_s32(rdram, w + 0x230) < load_s32(rdram, list + 4); store_u32(rdram, w + 0x230, load_u32(rdram, w + 0x230) + 1)) {
        ep::take_sphere(rdram, ctx, w, load_u32(rdram, w + 0x230));
        callv(rdram, ctx, func_800BD030, {w});
        callv(rdram, ctx, func_80064364, {lo, hi, w + 0x254, load_u32(rdram, w + 0x2CC)});
        frame.set_arg(rdram, 4, w + 0x624);
        callv(rdram, ctx, func_80063E94, {part, lo, hi, w + 0x628});
        // Each sphere of A gets a new stamp. A triangle or sphere listed in several cells is
        // tested the first time and recognised by its stamp afterwards, without clearing the table
        // between spheres.
        store_u32(rdram, ep::kVisitStamp, load_u32(rdram, ep::kVisitStamp) + 1);
        // At most 100 cells are visited for one sphere, however many the selection reports.
        const std::int32_t cells = std::min(load_s32(rdram, w + 0x624), 100);
        for (std::int32_t ci = 0; ci < cells; ++ci) {
            std::uint32_t at = load_u32(rdram, load_u32(rdram, w + 0x628 + 4u * static_cast<std::uint32_t>(ci)) + 0x1C);
            const std::uint32_t entries = load_u16(rdram, at);
            at += 2;
            // Reads one number of the packed list. A byte below 0x80 stands for itself; otherwise
            // two bytes make 15 bits, so 0x81 0x05 gives 0x105, which is 261.
            auto number = [&] {
                const std::uint32_t c = load_u8(rdram, at++);
                if ((c & 0x80u) == 0) return c;
                return ((c << 8) | load_u8(rdram, at++)) & 0x7FFFu;
            };
            for (std::uint32_t k = 0; k < entries; ++k) {
                // Both numbers are read before any of the skips below, because the next entry
                // starts right after them.
                const std::uint32_t j = number(), a = number();
                if (static_cast<std::int32_t>(j) >= load_s32(rdram, b + 0x38)) continue;
                // The partition's table at +8 gives the first stamp index of slot j; adding the
                // item number makes one stamp word for each triangle or sphere of B.
                const std::uint32_t stamp_word = load_u32(rdram, ep::kStampTable) + 4 * (load_u16(rdram, load_u32(rdram, part + 8) + 2 * j) + a);
                if (load_u32(rdram, stamp_word) == load_u32(rdram, ep::kVisitStamp)) continue;
                store_u32(rdram, w + 0x1F4, j);
                const std::uint32_t code = ep::slot_code(rdram, b, j), el = ep::slot_element(rdram, b, j);
                const std::uint32_t mask = load_u32(rdram, w + 0x18);
                if (code == 7 && (mask & 0x80000u) != 0) {
                    store_u32(rdram, w + 0x214, el);
                    store_u32(rdram, w + 0x234, a);
                    const std::uint32_t be = load_u32(rdram, el) + 12 * a;
                    store_u32(rdram, w + 0x248, be);
                    store_u32(rdram, w + 0x618, load_u32(rdram, load_u32(rdram, w + 0x244) + 4));
                    store_u32(rdram, w + 0x61C, load_u32(rdram, be + 4));
                    callv(rdram, ctx, func_800BDC60, {w});
                } else if (code == 1 && (mask & 0x20000u) != 0) {
                    store_u32(rdram, w + 0x224, a);
                    store_u32(rdram, w + 0x20C, el);
                    store_u32(rdram, w + 0x618, load_u32(rdram, load_u32(rdram, w + 0x244) + 4));
                    store_u32(rdram, w + 0x61C, load_u32(rdram, el));
                    // A resting contact with the face makes the three edge tests of that triangle
                    // unnecessary.
                    if (callv(rdram, ctx, func_800BD234, {w}) != 1 && (load_u32(rdram, w + 0x18) & 0x800u) != 0)
                        ep::edge_tests(rdram, ctx, w, el, a);
                }
                // Entries of a kind that is not tested are stamped as well, so they are passed
                // over quickly in the next cells.
                store_u32(rdram, stamp_word, load_u32(rdram, ep::kVisitStamp));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Label table: up to 50 texts over the picture, faded and drawn at each overlay pass.

extern "C" void begin_measure(std::uint8_t* rdram) __attribute__((weak));
// Weak declarations: without a definition in the program both addresses are null, which is why the
// drawing loop tests each before the call.
extern "C" void end_measure(std::uint8_t* rdram) __attribute__((weak));

namespace {
namespace fx = tarvoed::fx;

// Label numbers are valid from 0 to 49. The game compares them signed against 50 only; a negative
// number is rejected here as well, since it would address memory below the table.
bool label_ok(std::uint32_t n) { return n < fx::kLabelCount; }

std::uint8_t low_byte_unsigned(float v) {
    // The value converted to an unsigned integer: through the signed conversion below 2^31.
    const std::uint32_t u = v < 2147483648.0f ? static_cast<std::uint32_t>(trunc_w(v))
                                              : static_cast<std::uint32_t>(trunc_w(v - 2147483648.0f)) | 0x80000000u;
    // The value wraps and is not clamped: 300.0 gives 44 and -1.0 gives 255. Callers that mean an
    // opacity must stay within 0 to 255.
    return static_cast<std::uint8_t>(u);
}
}  // namespace

// Clears the text, opacity and flag fields of all labels; positions, sizes and schemes stay.
TARVO_FUNC(func_800BAD6C) {
    for (std::uint32_t n = 0; n < fx::kLabelCount; ++n) {
        const std::uint32_t l = fx::label_at(n);
        store_u32(rdram, l + fx::kLabelText, 0);
        store_u8(rdram, l + fx::kLabelOpacity, 0);
        store_u8(rdram, l + fx::kLabelSpare, 0);
        store_u8(rdram, l + fx::kLabelBob, 0);
        store_u8(rdram, l + fx::kLabelFlags, 0);
        store_u32(rdram, l + fx::kLabelHighlight, 0);
    }
}

// A text that leaves the game's list of recent texts: labels showing it fall back to the
// game's fallback text at size 13.
TARVO_FUNC(func_800BADD4) {
    const std::uint32_t text = arg_u32(ctx, 0);
    // Unused labels hold a text of 0, so without this test a call with 0 would give all of them
    // the fallback text.
    if (text == 0) return;
    for (std::uint32_t n = 0; n < fx::kLabelCount; ++n) {
        const std::uint32_t l = fx::label_at(n);
        if (load_u32(rdram, l + fx::kLabelText) != text) continue;
        store_u32(rdram, l + fx::kLabelText, fx::kFallbackText);
        store_f32(rdram, l + fx::kLabelSizeF, 13.0f);
    }
}

// Sets label a0 to the text a2 at (x, y, size) from a1 with the opacity a3 (a float); f0 = the size.
TARVO_FUNC(func_800BAE34) {
    const std::uint32_t n = arg_u32(ctx, 0), pos = arg_u32(ctx, 1), text = arg_u32(ctx, 2);
    if (!label_ok(n)) return;
    const float opacity = std::bit_cast<float>(arg_u32(ctx, 3));
    const std::uint32_t l = fx::label_at(n);
    store_u32(rdram, l + fx::kLabelText, text);
    store_u8(rdram, l + fx::kLabelOpacity, low_byte_unsigned(opacity));
    store_u8(rdram, l + fx::kLabelSpare, 0);
    store_u32(rdram, l + fx::kLabelX, load_u32(rdram, pos + 0));
    store_u32(rdram, l + fx::kLabelY, load_u32(rdram, pos + 4));
    store_u8(rdram, l + fx::kLabelBob, 0);
    // Clearing the flags also switches off the highlight, the backing box and the colour scheme.
    // The stored highlight and scheme numbers stay but have no effect until their flags are set
    // again.
    store_u8(rdram, l + fx::kLabelFlags, 0);
    const float size = load_f32(rdram, pos + 8);
    store_f32(rdram, l + fx::kLabelSizeF, size);
    set_ret_f32(ctx, size);
}

// Changes one property (selector a1, 0 to 7) of label a0 to the float value a2.
TARVO_FUNC(func_800BAEC8) {
    const std::uint32_t n = arg_u32(ctx, 0), sel = arg_u32(ctx, 1);
    const float v = std::bit_cast<float>(arg_u32(ctx, 2));
    if (!label_ok(n) || sel > 7) return;
    const std::uint32_t l = fx::label_at(n);
    const std::uint8_t flags = load_u8(rdram, l + fx::kLabelFlags);
    switch (sel) {
    case 0: store_u8(rdram, l + fx::kLabelOpacity, low_byte_unsigned(v)); break;
    case 1: store_u8(rdram, l + fx::kLabelBob, low_byte_unsigned(v) != 0 ? 1 : 0); break;
    case 2:
        // Starts a fade in. The flags are overwritten, not added to, so highlight, box and scheme
        // have to be set after the fade is started. The same holds for the fade out in case 3.
        store_u8(rdram, l + fx::kLabelFlags, 1);
        // func_800BB0F0 skips labels with opacity 0, so a fade from 0 would never begin; an
        // opacity of 1 gets it going.
        if (load_u8(rdram, l + fx::kLabelOpacity) == 0) store_u8(rdram, l + fx::kLabelOpacity, 1);
        break;
    case 3: store_u8(rdram, l + fx::kLabelFlags, 2); break;
    case 4: store_f32(rdram, l + fx::kLabelSizeF, v); break;
    case 5: {
        // The value is the number of the character to highlight, counted from 1. 0 clears the flag
        // and leaves the stored number alone.
        const std::int32_t k = trunc_w(v);
        if (k != 0) {
            store_u32(rdram, l + fx::kLabelHighlight, static_cast<std::uint32_t>(k));
            store_u8(rdram, l + fx::kLabelFlags, flags | 0x04);
        } else {
            store_u8(rdram, l + fx::kLabelFlags, flags & ~0x04);
        }
        break;
    }
    // Exactly 1.0 turns the backing box on; every other value turns it off.
    case 6: store_u8(rdram, l + fx::kLabelFlags, v == 1.0f ? (flags | 0x08) : (flags & ~0x08)); break;
    case 7: {
        const std::int32_t k = trunc_w(v);
        if (k == 0) {
            store_u8(rdram, l + fx::kLabelScheme, 0);
            store_u8(rdram, l + fx::kLabelFlags, flags & ~0x10);
        } else if (k >= 1 && k <= 3) {
            store_u8(rdram, l + fx::kLabelScheme, static_cast<std::uint8_t>(k));
            store_u8(rdram, l + fx::kLabelFlags, flags | 0x10);
        }
        break;
    }
    default: break;
    }
}

// Stores the byte a2 at offset a1 of label a0's text. The offset is the caller's to keep
// inside the text buffer it placed.
TARVO_FUNC(func_800BB0BC) {
    const std::uint32_t n = arg_u32(ctx, 0), off = arg_u32(ctx, 1), b = arg_u32(ctx, 2);
    if (!label_ok(n)) return;
    const std::uint32_t text = load_u32(rdram, fx::label_at(n) + fx::kLabelText);
    if (text != 0) store_u8(rdram, text + off, static_cast<std::uint8_t>(b));
}

// Fades and draws every shown label for the view record a0.
TARVO_FUNC(func_800BB0F0) {
    const std::uint32_t view = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t lo = frame.addr(0x28), hi = frame.addr(0x30);
    store_u8(rdram, fx::kTextMode0, 1);
    store_u8(rdram, fx::kTextMode1, 1);
    for (std::uint32_t n = 0; n < fx::kLabelCount; ++n) {
        const std::uint32_t l = fx::label_at(n);
        if (load_u8(rdram, l + fx::kLabelOpacity) == 0 || load_u32(rdram, l + fx::kLabelText) == 0) continue;
        // This call is made for every label that has a text and some opacity, also for those that
        // the next test hides.
        callv(rdram, ctx, func_8003DFDC, {load_u32(rdram, l + fx::kLabelText)});
        // While an overlay is selected, labels from 15 up are neither drawn nor faded, so a fade
        // goes on from where it stopped. Labels 0 to 14 are not affected.
        if (n >= 15 && load_u8(rdram, fx::kOverlaySelect) != 0) continue;
        // The fade speed is 200 opacity units per unit of kStep: a step of 0.05 changes the
        // opacity by 10.
        const float d = 200.0f * load_f32(rdram, fx::kStep);
        std::uint8_t flags = load_u8(rdram, l + fx::kLabelFlags);
        const float opacity = static_cast<float>(load_u8(rdram, l + fx::kLabelOpacity));
        if ((flags & 1) != 0) {
            const std::int32_t k = trunc_w(opacity + d);
            if (k < 255) {
                store_u8(rdram, l + fx::kLabelOpacity, static_cast<std::uint8_t>(k));
            } else {
                store_u8(rdram, l + fx::kLabelOpacity, 255);
                store_u8(rdram, l + fx::kLabelFlags, flags & ~1);
            }
        } else if ((flags & 2) != 0) {
            // At 0 the fade ends and both fade bits are cleared. The text pointer stays, but later
            // passes skip the label because of its opacity.
            const std::int32_t k = trunc_w(opacity - d);
            if (k > 0) {
                store_u8(rdram, l + fx::kLabelOpacity, static_cast<std::uint8_t>(k));
            } else {
                store_u8(rdram, l + fx::kLabelOpacity, 0);
                store_u8(rdram, l + fx::kLabelFlags, flags & ~3);
            }
        }
        // The fade may have changed the flags in memory, so they are read again.
        flags = load_u8(rdram, l + fx::kLabelFlags);
        if ((flags & 0x08) != 0) {
            callv(rdram, ctx, func_800BB4AC, {l, lo, hi});
            // The backing box gets 70 percent of the label's opacity, cut to a whole number: 255
            // gives 178.
            const float box = static_cast<float>(
                trunc_w(static_cast<float>(load_u8(rdram, l + fx::kLabelOpacity)) * 0.7f));
            frame.set_arg(rdram, 4, 7);
            callv(rdram, ctx, func_8008E5E4, {lo, hi, std::bit_cast<std::uint32_t>(box), view});
        }
        if (begin_measure != nullptr) begin_measure(rdram);
        callv(rdram, ctx, func_800BB7FC, {view, l});
        if (end_measure != nullptr) end_measure(rdram);
    }
    store_u8(rdram, fx::kImageByte, 0);
    call_func(func_8009289C, rdram, ctx);
    store_u8(rdram, fx::kTextMode0, 0);
}

// The grid panel: 18 images in six columns of three, taken column by column.
TARVO_FUNC(func_800BAB68) {
    const std::uint32_t view = arg_u32(ctx, 0);
    if (load_u8(rdram, fx::kOverlaySelect) != 0) return;
    StackFrame frame(ctx, 0x48);
    const float x0 = load_f32(rdram, 0x800EBB00u), y0 = load_f32(rdram, 0x800EBB04u);
    const float x1 = load_f32(rdram, 0x800EBB08u), y1 = load_f32(rdram, 0x800EBB0Cu);
    // The panel's rectangle is divided into six columns and three rows. The offsets below then set
    // the distance between images and the image size separately for the two screen kinds.
    const float cw = (x1 - x0) / 6.0f, rh = (y1 - y0) / 3.0f;
    const bool wide = load_u32(rdram, 0x8001A1B0u) == 300;
    const float dx = cw + (wide ? -0.6f : -0.8f), dy = rh + (wide ? -0.8f : -0.9f);
    const float iw = cw + (wide ? 0.14f : -0.18f), ih = rh + (wide ? 0.099999994f : -0.22f);
    set_fpr_f32(ctx, 12, load_f32(rdram, 0x800C5564u));
    call_func(func_80087B2C, rdram, ctx);
    float x = x0;
    for (std::uint32_t c = 0; c < 6; ++c) {
        float y = y0;
        for (std::uint32_t r = 0; r < 3; ++r) {
            frame.set_arg(rdram, 4, std::bit_cast<std::uint32_t>(y + ih));
            // The image table is ordered by columns: column 2, row 1 is entry 7.
            frame.set_arg(rdram, 5, load_u32(rdram, 0x800E1AD0u + 4 * (3 * c + r)));
            callv(rdram, ctx, func_800912C4,
                  {view, std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(x + iw)});
            y = y + dy;
        }
        x = x + dx;
    }
}

// ---------------------------------------------------------------------------------------
// Label text: cell metrics, line measure and the upper-case step.

// v0 (and a0) = the byte a0 with a to z turned into A to Z.
TARVO_FUNC(func_800BB2EC) {
    std::uint32_t c = arg_u32(ctx, 0);
    if (c >= 0x61 && c <= 0x7A) c -= 32;
    set_reg(ctx, a0, c);
    set_ret(ctx, c);
}

// v0 = the width of the line from a0 up to the next /L: or the end, with the advance W in a1;
// spaces advance trunc(W * 0.6) and other escapes are skipped up to their colon.
TARVO_FUNC(func_800BB304) {
    std::uint32_t p = arg_u32(ctx, 0);
    const std::int32_t w = arg_s32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    // A space is narrower than a letter: with an advance of 32 it takes 19. The drawing and the
    // box measurement use the same formula, and centring is right only while all three agree.
    const std::int32_t space = trunc_w(static_cast<float>(w) * 0.6f);
    std::int32_t width = 0;
    for (;;) {
        const std::uint8_t c = load_u8(rdram, p);
        if (c == 0) break;
        if (c == 0x2F) {
            // "/L" ends the line, and so does a text that stops inside an escape; the width up to
            // there is returned. Any other escape adds nothing. With W = 32, "AB C" measures 3 *
            // 32 + 19 = 115.
            const std::uint8_t next = load_u8(rdram, p + 1);
            if (next == 0) break;
            if (callv(rdram, ctx, func_800BB2EC, {next}) == 0x4C) break;
            p += 2;
            while (load_u8(rdram, p) != 0 && load_u8(rdram, p) != 0x3A) ++p;
            if (load_u8(rdram, p) == 0) break;
            ++p;
            continue;
        }
        width += c == 0x20 ? space : w;
        ++p;
    }
    set_ret(ctx, static_cast<std::uint32_t>(width));
}

// Cell metrics of the size f12: W to a1, H to a2, W2 to a3 and D to sp+0x10.
TARVO_FUNC(func_800BB42C) {
    // All metrics are linear in the size and based on 15, where W is 32, H is 46 and D is 38. Size
    // 13, used for the fallback text, gives 28, 38 and 33.
    const float a = f12_f32(ctx) - 15.0f;
    const std::uint32_t pw = arg_u32(ctx, 1), ph = arg_u32(ctx, 2), pw2 = arg_u32(ctx, 3), pd = arg_u32(rdram, ctx, 4);
    const std::int32_t w = trunc_w(32.0f + 2.0f * a);
    store_u32(rdram, pw, static_cast<std::uint32_t>(w));
    store_u32(rdram, ph, static_cast<std::uint32_t>(trunc_w(46.0f + 4.0f * a)));
    store_u32(rdram, pw2, static_cast<std::uint32_t>(w));
    store_u32(rdram, pd, static_cast<std::uint32_t>(trunc_w(38.0f + 2.5f * a)));
}

namespace {
constexpr std::uint32_t kTextColour = 0x800E3088u;

// The text colour of the schemes and the /O numbers: blue, red or yellow; other codes leave it.
void label_colour(std::uint8_t* rdram, std::uint32_t code) {
    static constexpr std::uint8_t kRgb[3][3] = {{110, 190, 255}, {250, 70, 70}, {255, 255, 120}};
    if (code > 2) return;
    for (std::uint32_t i = 0; i < 3; ++i) store_u8(rdram, kTextColour + i, kRgb[code][i]);
}

// The bob of a label: the angle table a quarter period on from the clock's step, times 7.
float label_bob(const std::uint8_t* rdram) {
    // The factor is 128 / 2π, which turns an angle in radians into steps of a table with 128
    // entries. The 32 added below is a quarter of the table, and the mask wraps the byte offset at
    // 512.
    const std::int32_t k = trunc_w((load_f32(rdram, fx::kClock) * 5.0f) * 20.371832f);
    return load_f32(rdram, fx::kAngles + ((static_cast<std::uint32_t>(k + 32) * 4) & 0x1FCu)) * 7.0f;
}
}  // namespace

// Draws the text of label a1 for the view record a0, one image per character, with its colour,
// glyph page, centring, bob and highlighted character.
TARVO_FUNC(func_800BB7FC) {
    const std::uint32_t view = arg_u32(ctx, 0), l = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x58);
    const std::uint32_t mw = frame.addr(0x30), mh = frame.addr(0x34), mw2 = frame.addr(0x38), md = frame.addr(0x3C);
    store_u8(rdram, fx::kImageByte, 1);
    // Without the scheme flag the label starts in the first colour, whatever scheme number is
    // still stored. An /O escape in the text can change the colour later.
    if ((load_u8(rdram, l + fx::kLabelFlags) & 0x10) != 0) {
        const std::uint8_t scheme = load_u8(rdram, l + fx::kLabelScheme);
        if (scheme >= 1 && scheme <= 3) label_colour(rdram, scheme - 1u);
    } else {
        label_colour(rdram, 0);
    }
    float bob = load_u8(rdram, l + fx::kLabelBob) != 0 ? label_bob(rdram) : 0.0f;
    const float lx = load_f32(rdram, l + fx::kLabelX);
    float x = lx, y = load_f32(rdram, l + fx::kLabelY);
    frame.set_arg(rdram, 4, md);
    set_fpr_f32(ctx, 12, load_f32(rdram, l + fx::kLabelSizeF));
    callv(rdram, ctx, func_800BB42C, {0, mw, mh, mw2});
    const std::int32_t w = load_s32(rdram, mw), h = load_s32(rdram, mh), w2 = load_s32(rdram, mw2), d = load_s32(rdram, md);
    const std::int32_t space = trunc_w(static_cast<float>(w) * 0.6f);
    const auto level = [&](float v) {
        set_fpr_f32(ctx, 12, v);
        call_func(func_80087B2C, rdram, ctx);
    };
    level(static_cast<float>(load_u8(rdram, l + fx::kLabelOpacity)));
    // Lines are centred in a layout 1000 units wide: a width of 115 starts at (1000 - 115) >> 1 =
    // 442. The measure runs from `from` to the next line break.
    const auto centred = [&](std::uint32_t from) {
        const std::int32_t width = static_cast<std::int32_t>(callv(rdram, ctx, func_800BB304, {from, static_cast<std::uint32_t>(w)}));
        return static_cast<float>((1000 - width) >> 1);
    };
    const auto upper = [&](std::uint32_t at) { return callv(rdram, ctx, func_800BB2EC, {load_u8(rdram, at)}); };
    std::uint32_t p = load_u32(rdram, l + fx::kLabelText);
    // `m` numbers the characters from 1 for the highlight. Spaces and characters without an image
    // count too; escapes do not.
    std::uint32_t m = 1, page = 0;
    bool centring = false;
    for (;;) {
        const std::uint32_t c = upper(p);
        if (c == 0) return;
        if (c == 0x20) {
            x = x + static_cast<float>(space);
            ++m;
            ++p;
            continue;
        }
        if (c == 0x2F) {
            const std::uint32_t e = upper(p + 1);
            if (e == 0) return;
            if (e == 0x4C || e == 0x43) {
                // /C: switches centring on and off. Switching it on moves x so that the text from
                // here to the line's end is centred; switching it off leaves x alone until the
                // next /L:.
                if (e == 0x43) centring = !centring;
                // Both escapes need the colon directly after the letter; without it, drawing of
                // the label ends here.
                if (load_u8(rdram, p + 2) != 0x3A) return;
                p += 3;
                if (e == 0x4C) {
                    x = centring ? centred(p) : lx;
                    y = y + static_cast<float>(h);
                } else if (centring) {
                    x = centred(p);
                }
            } else if (e == 0x4F) {
                // Reads the number between /O and the colon. It becomes the glyph page, and some
                // pages also set the colour: /O200: selects page 200 and the second colour. Pages
                // without a colour keep the current one.
                p += 2;
                std::uint32_t n = 0;
                while (load_u8(rdram, p) != 0x3A) {
                    const std::uint8_t digit = load_u8(rdram, p);
                    if (digit == 0) return;
                    n = n * 10 + (static_cast<std::uint32_t>(digit) - 0x30u);
                    ++p;
                }
                ++p;
                page = n;
                if (n == 0 || n == 600) label_colour(rdram, 0);
                else if (n == 200) label_colour(rdram, 1);
                else if (n == 400) label_colour(rdram, 2);
            } else {
                p += 2;
            }
            continue;
        }
        // Glyphs start at the space: "A" is 65 and gives 33, or 233 on page 200. Codes from 161 up
        // are shifted by 64, so 161 gives 97.
        const std::uint32_t glyph = c < 161 ? c - 32 + page : c - 64 + page;
        const std::uint32_t g = callv(rdram, ctx, func_800917B0, {glyph});
        // A character without an image draws nothing but still advances x and the character count,
        // so the layout matches the measured width.
        if (g != 0) {
            if (page >= 800) store_u8(rdram, fx::kImageByte, 0);
            // The highlighted character is drawn at half the opacity and bobs, and every other
            // character is put back to full opacity without a bob. With this flag set, the bob of
            // the whole label no longer applies.
            if ((load_u8(rdram, l + fx::kLabelFlags) & 0x04) != 0) {
                const std::uint8_t opacity = load_u8(rdram, l + fx::kLabelOpacity);
                if (m == load_u32(rdram, l + fx::kLabelHighlight)) {
                    level(static_cast<float>(static_cast<std::uint32_t>(opacity) >> 1));
                    bob = label_bob(rdram);
                } else {
                    bob = 0.0f;
                    level(static_cast<float>(opacity));
                }
            }
            float yc = y;
            // Shifts the punctuation within the cell: with D = 38 a full stop goes down by 9, an
            // apostrophe up by 9 and a comma down by 19.
            if (c == 0x2E) yc = y + static_cast<float>(d >> 2);
            else if (c == 0x27) yc = y - static_cast<float>(d >> 2);
            else if (c == 0x2C) yc = y + static_cast<float>(d >> 1);
            // The bob is added to the bottom edge and subtracted from the top edge, so the image
            // stretches and shrinks about its middle. The factor 0.1 turns the 1000-unit layout
            // into percent.
            frame.set_arg(rdram, 4, std::bit_cast<std::uint32_t>(((static_cast<float>(d) + yc) + bob) * 0.1f));
            frame.set_arg(rdram, 5, g);
            callv(rdram, ctx, func_800912C4,
                  {view, std::bit_cast<std::uint32_t>(0.1f * x), std::bit_cast<std::uint32_t>((yc - bob) * 0.1f),
                   std::bit_cast<std::uint32_t>((static_cast<float>(w2) + x) * 0.1f)});
            store_u8(rdram, fx::kTextMode1, 0);
            // A page from 800 up clears this byte for one image; it is set again here so that the
            // next character starts from the usual value.
            store_u8(rdram, fx::kImageByte, 1);
        }
        ++m;
        x = x + static_cast<float>(w);
        ++p;
    }
}

// Measures label a0's text box into min (a1) and max (a2), in percent with a margin. A text that
// ends inside an escape leaves both corners in layout units, unconverted, as the game does.
TARVO_FUNC(func_800BB4AC) {
    const std::uint32_t l = arg_u32(ctx, 0), pmin = arg_u32(ctx, 1), pmax = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t mw = frame.addr(0x20), mh = frame.addr(0x24), mw2 = frame.addr(0x28), md = frame.addr(0x2C);
    const float lx = load_f32(rdram, l + fx::kLabelX), ly = load_f32(rdram, l + fx::kLabelY);
    float min_x = lx, min_y = ly, max_x = lx, max_y = ly;
    const auto save = [&] {
        store_f32(rdram, pmin, min_x);
        store_f32(rdram, pmin + 4, min_y);
        store_f32(rdram, pmax, max_x);
        store_f32(rdram, pmax + 4, max_y);
    };
    // The corners are written once before the text is walked, so both outputs already hold the
    // label's position.
    save();
    frame.set_arg(rdram, 4, md);
    set_fpr_f32(ctx, 12, load_f32(rdram, l + fx::kLabelSizeF));
    callv(rdram, ctx, func_800BB42C, {0, mw, mh, mw2});
    const std::int32_t w = load_s32(rdram, mw), h = load_s32(rdram, mh);
    const std::int32_t space = trunc_w(static_cast<float>(w) * 0.6f);
    const auto centred = [&](std::uint32_t from) {
        const std::int32_t width = static_cast<std::int32_t>(callv(rdram, ctx, func_800BB304, {from, static_cast<std::uint32_t>(w)}));
        return static_cast<float>((1000 - width) >> 1);
    };
    const auto upper = [&](std::uint32_t at) { return callv(rdram, ctx, func_800BB2EC, {load_u8(rdram, at)}); };
    std::uint32_t p = load_u32(rdram, l + fx::kLabelText);
    float x = lx, y = ly;
    bool centring = false;
    // This walk has to follow the same escapes and advances as func_800BB7FC; a change to the
    // layout there must be made here too, or the backing box no longer fits the text.
    for (;;) {
        const std::uint32_t c = upper(p);
        if (c == 0) break;
        if (c == 0x20) {
            x = x + static_cast<float>(space);
            ++p;
        } else if (c == 0x2F) {
            const std::uint32_t e = upper(p + 1);
            if (e == 0) return save();
            if (e == 0x4C || e == 0x43) {
                if (load_u8(rdram, p + 2) != 0x3A) return save();
                p += 3;
                if (e == 0x4C) {
                    x = centring ? centred(p) : lx;
                    y = y + static_cast<float>(h);
                    // A centred line can begin left of the label's own x, so the minimum is
                    // checked at each new line. `max_y` holds the top of the lowest line; the
                    // line's height is added at the end.
                    min_x = std::min(min_x, x);
                    max_y = std::max(max_y, y);
                } else {
                    centring = !centring;
                    if (centring) {
                        x = centred(p);
                        min_x = std::min(min_x, x);
                        max_x = std::max(max_x, x);
                    }
                }
            } else if (e == 0x4F) {
                p += 2;
                while (load_u8(rdram, p) != 0x3A) {
                    if (load_u8(rdram, p) == 0) return save();
                    ++p;
                }
                ++p;
            } else {
                p += 2;
            }
        } else {
            x = x + static_cast<float>(w);
            ++p;
        }
        // Runs after every step, so trailing spaces widen the box as well.
        max_x = std::max(max_x, x);
    }
    // Adds a margin of 10 layout units on each side and converts to percent: a label at x = 100
    // gets a left edge of 9.
    min_x = (min_x - 10.0f) * 0.1f;
    min_y = (min_y - 10.0f) * 0.1f;
    max_x = (10.0f + max_x) * 0.1f;
    // The last line's height is added before the margin: a single line at y = 500 with H = 46 ends
    // at 55.6.
    max_y = ((static_cast<float>(h) + max_y) + 10.0f) * 0.1f;
    save();
}
