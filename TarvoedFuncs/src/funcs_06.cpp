// Translated game functions, file 6 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"
#include "game_modes.hpp"

#include <bit>
#include <cstdint>

using namespace tarvo::kit;
using namespace tarvoed::modes;

// ---------------------------------------------------------------------------------------
// The game's top-level loop over its modes, the mode entry and exit steps and the start-up
// screens (picture, blinking START prompt and its wait).

namespace {

// Console address of the frame buffer being drawn (which = 0) or of the other one (which = 1).
std::uint32_t framebuffer(const std::uint8_t* rdram, std::uint32_t which) {
    // The index is flipped with XOR and kept to 16 bits, so with an index of 1, which = 0 gives
    // buffer 1 and which = 1 gives buffer 0. The factor 2 makes each pixel two bytes, so buffer 1
    // starts one full frame after the base.
    const std::uint32_t index = (load_u16(rdram, kFramebufferIndex) ^ which) & 0xFFFFu;
    return load_u32(rdram, kFramebufferBase) + index * load_u32(rdram, kFramebufferPixels) * 2u;
}

// A 64-bit console time as its two register halves. The waits below compare the halves separately:
// any change in hi counts as time elapsed, otherwise the unsigned difference of lo decides.
struct ConsoleTime {
    std::uint32_t hi, lo;
};
// The call leaves its 64-bit result in v0 (high) and v1 (low). Both must be read before any other
// translated call, which would overwrite them.
ConsoleTime read_time(std::uint8_t* rdram, cpu_context* ctx) {
    call_func(osGetTime_tarvo, rdram, ctx);
    return {reg_u32(ctx, v0), reg_u32(ctx, v1)};
}

// Draws into the buffer that is current at the time of the call, at the fixed second coordinate
// 150. In this sequence picture 3 goes with x = 180 and picture 4 with x = 150.
void draw_picture(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t x, std::uint32_t picture) {
    callv(rdram, ctx, func_80000DD0, {framebuffer(rdram, 0), x, 150, picture});
}

// The START button's state as the controller routine reports it: 32765 means not pressed.
bool start_pressed(std::uint8_t* rdram, cpu_context* ctx) {
    // 0x1000 is the START bit of the controller's button word. The low 16 bits of the answer are
    // compared, and every value other than 32765, zero included, counts as pressed.
    return (callv(rdram, ctx, func_8009A3E8, {0, 0x1000}) & 0xFFFFu) != 32765u;
}

// Fills two of the four slots that func_800280C4 calls in each frame. They hold console addresses,
// not host pointers, because the frame step goes through call_vram.
void store_play_callbacks(std::uint8_t* rdram) {
    store_u32(rdram, kFrameCallback2, kFrameUpdateVram);
    store_u32(rdram, kFrameCallback3, kFrameSubmitVram);
}

// The start-up screens of modes 1 and 3: picture, blinking prompt, wait, then the game.
void startup_sequence(std::uint8_t* rdram, cpu_context* ctx) {
    // func_8002A348 repositions the focus node when this byte is exactly 1, so clearing it here
    // turns that step off until the byte is set again.
    store_u8(rdram, kStartupCleared, 0);
    call_func(func_80084C18, rdram, ctx);
    // A nonzero flag leaves out this first step for one pass; the flag is cleared after the wait,
    // so the next pass through the sequence does it again.
    if (load_u8(rdram, kSkipIntroOnce) == 0) {
        callv(rdram, ctx, func_8000328C, {framebuffer(rdram, 0), 2u * load_u32(rdram, kPictureWidth)});
        call_func(os_noop_entry, rdram, ctx);
    }
    // Values 0 and 1 each have their own routine; every other value takes the third.
    const std::uint32_t tv = load_u32(rdram, kTvType);
    call_func(tv == 0 ? func_800909D4 : tv == 1 ? func_80090704 : func_80090874, rdram, ctx);
    call_func(func_80001ED0, rdram, ctx);
    callv(rdram, ctx, func_80001A80, {0xFFFFFFFFu});
    callv(rdram, ctx, func_80027320, {framebuffer(rdram, 0), framebuffer(rdram, 1), 0x8001, 0});
    call_func(func_80002398, rdram, ctx);

    // Read once here to choose the kind of wait. The byte is read again after the wait, so a
    // change made meanwhile affects the branch taken there but not the loop.
    const bool prompt = load_u8(rdram, kStartPromptEnabled) != 0;
    // True while picture 4 is the one on show. The loop uses it to draw picture 4 once on the
    // change to it instead of at every blink.
    bool picture4 = false;
    if (prompt && callv(rdram, ctx, func_800960EC, {0}) != 0) {
        draw_picture(rdram, ctx, 180, 3);
    } else {
        draw_picture(rdram, ctx, 150, 4);
        picture4 = true;
    }

    // Restarting the clock at zero keeps the high word at 0 for the whole wait, so the tests on hi
    // stay quiet and the low words carry the elapsed time.
    callv(rdram, ctx, osSetTime_tarvo, {0, 0});
    // Two starting points are kept: blink moves forward at every toggle, while wait stays fixed
    // and measures the total time on the screen.
    ConsoleTime blink = read_time(rdram, ctx);
    const ConsoleTime wait = read_time(rdram, ctx);
    if (prompt) {
        std::uint32_t phase = 0;
        call_func(func_8007838C, rdram, ctx);
        for (;;) {
            call_func(func_8007838C, rdram, ctx);
            const ConsoleTime now = read_time(rdram, ctx);
            // The console's counter runs at 46.875 MHz, so 20000000 counts are about 0.43 seconds
            // between toggles. Restarting from now, not from the old mark plus the interval, means
            // a late pass delays the next toggle too.
            if (now.hi != blink.hi || now.lo - blink.lo > 20000000u) {
                blink = now;
                // Phase starts at 0, so the first toggle gives 1 and calls func_800860E0, the
                // second gives 0 and draws picture 3 again, and so on.
                phase = 1 - phase;
                if (callv(rdram, ctx, func_800960EC, {0}) != 0) {
                    if (picture4) {
                        picture4 = false;
                        // func_800960EC has turned nonzero while picture 4 was on show. Forcing
                        // the phase to 1 makes the next toggle come out as 0, so picture 3 appears
                        // one interval later and the blinking goes on from there.
                        phase = 1;
                        callv(rdram, ctx, func_800860E0, {150, 8});
                    } else if ((phase & 0xFFu) != 0) {
                        callv(rdram, ctx, func_800860E0, {150, 8});
                    } else {
                        draw_picture(rdram, ctx, 180, 3);
                    }
                } else if (!picture4) {
                    // The answer has turned to 0, so picture 4 takes over from the prompt. While
                    // it stays 0, later toggles draw nothing, but the phase keeps alternating.
                    callv(rdram, ctx, func_800860E0, {150, 8});
                    draw_picture(rdram, ctx, 150, 4);
                    picture4 = true;
                }
            }
            // Tested on every pass, not just at a toggle, so a press ends the wait without waiting
            // for the blink interval.
            if (start_pressed(rdram, ctx)) break;
            const ConsoleTime t = read_time(rdram, ctx);
            // Without a press the wait ends at 460000000 counts, a little under ten seconds at the
            // console's rate.
            if (t.hi != wait.hi || t.lo - wait.lo >= 460000000u) break;
        }
    } else {
        // With the prompt off START is not looked at, and the loop only polls the clock. It ends
        // at 230000000 counts, half the limit of the prompt's wait.
        for (;;) {
            const ConsoleTime t = read_time(rdram, ctx);
            if (t.hi != wait.hi || static_cast<std::int32_t>(t.lo - wait.lo) > 229999999) break;
        }
    }

    // Uses up the one-time flag, whichever way the wait ended.
    store_u8(rdram, kSkipIntroOnce, 0);
    callv(rdram, ctx, func_800918D0, {memory_variant(rdram)});
    // START is sampled afresh, so the press that ended the loop counts here only if the controller
    // routine still reports it. The routine is called first and therefore runs even when the
    // prompt is off.
    if (start_pressed(rdram, ctx) && load_u8(rdram, kStartPromptEnabled) != 0) {
        call_func(func_8003F914, rdram, ctx);
    } else {
        callv(rdram, ctx, func_8003D808, {kSaveRecord});
        call_func(func_80096954, rdram, ctx);
        call_func(func_8003F5E0, rdram, ctx);
    }
    call_func(func_8003FDA0, rdram, ctx);
    // This call switches the mode to 5 for its own set-up and then asks for the saved mode again,
    // so the request for mode 9 has to come after it.
    call_func(func_80029F30, rdram, ctx);
    store_play_callbacks(rdram);
    // Mode 9 is none of 2, 6 and 8, the modes that func_8002798C answers 1 for, so the main loop
    // goes on to run frames in it.
    request_mode(rdram, ctx, 9);
    call_func(func_8003CE10, rdram, ctx);
    call_func(func_8003F914, rdram, ctx);
    call_func(func_80040234, rdram, ctx);
    call_func(func_80040A1C, rdram, ctx);
}

}  // namespace

// Loads a 300 x 224 byte picture and resamples it into the destination (halved values).
TARVO_FUNC(func_800277DC) {
    // Arguments are copied to locals before the first call, because every call made below loads
    // its own values into the same argument registers. The picture number uses its low 16 bits.
    const std::uint32_t dst = arg_u32(ctx, 0), id = arg_u32(ctx, 1) & 0xFFFFu;
    StackFrame frame(ctx, 0x28);
    const std::uint32_t record = callv(rdram, ctx, func_80001E58, {161, id, 24});
    const std::uint32_t width = load_u32(rdram, kPictureWidth);
    // The raw picture is loaded just behind width x height bytes of the destination, so the
    // caller's buffer must have room for that area plus 67200 bytes (300 x 224, one byte per
    // pixel).
    const std::uint32_t src = dst + width * load_u32(rdram, kPictureHeight);
    // The halfword at +4 of the record is needed for this load, so the record is handed to
    // func_800025B8 afterwards and not touched again.
    callv(rdram, ctx, func_80001D9C, {159, load_u16(rdram, record + 4), src, 67200});
    callv(rdram, ctx, func_800025B8, {record});
    // At width 300 every second column is kept and every row: 300 x 224 becomes 150 x 224, with
    // output pixel 149 taken from source column 298.
    if (width == 300) {
        for (std::uint32_t r = 0; r < 224; ++r)
            for (std::uint32_t x = 0; x < 150; ++x)
                store_u8(rdram, dst + r * 150 + x, static_cast<std::uint8_t>(load_u8(rdram, src + r * 300 + 2 * x) >> 1));
        return;
    }
    // The bit patterns are 0.7466667 (224 / 300) and 1.5 (300 / 200), the source steps per output
    // row and column. Written as bits, they keep the exact single-precision values that the
    // truncation below depends on.
    const float row_step = std::bit_cast<float>(0x3F3F258Cu), col_step = std::bit_cast<float>(0x3FC00000u);
    for (std::int32_t r = 0; r < 300; ++r) {
        // Truncation keeps the source row in range: the last output row, 299, gives 223.25 and so
        // row 223. Some source rows are used twice, since 224 rows are stretched to 300.
        const std::int32_t sr = trunc_w_s(static_cast<float>(r) * row_step);
        for (std::int32_t x = 0; x < 200; ++x) {
            // Output columns 0, 1, 2, 3 read source columns 0, 1, 3, 4, so one column in three is
            // dropped. The last, 199, gives 298.5 and reads column 298.
            const std::int32_t sx = trunc_w_s(static_cast<float>(x) * col_step);
            const std::uint8_t b = load_u8(rdram, src + static_cast<std::uint32_t>(sr * 300 + sx));
            // The shift brings the byte from 0..255 down to 0..127, as in the branch for width
            // 300.
            store_u8(rdram, dst + static_cast<std::uint32_t>(r * 200 + x), static_cast<std::uint8_t>(b >> 1));
        }
    }
}

TARVO_FUNC(func_80027970) {}

// Whether the game has ended (mode 2).
TARVO_FUNC(func_80027978) { set_ret(ctx, game_mode(rdram) == 2 ? 1 : 0); }

// Whether the current mode's frames end (modes 2, 6 and 8).
TARVO_FUNC(func_8002798C) {
    const std::uint32_t m = game_mode(rdram);
    // Modes 6 and 8 are the ones func_80027F9C has an exit step for; mode 2 is also what
    // func_80027978 tests to stop the main loop.
    set_ret(ctx, (m == 2 || m == 6 || m == 8) ? 1 : 0);
}

// Mode entry.
TARVO_FUNC(func_800279C8) {
    StackFrame frame(ctx, 0x40);
    switch (game_mode(rdram)) {
    case 3:
        startup_sequence(rdram, ctx);
        return;
    // func_8002A57C starts the game in mode 1. This case runs the first start of the modules, then
    // goes on as mode 3 within the same call, so the main loop does not come round in between.
    case 1:
        call_func(func_8002A640, rdram, ctx);
        call_func(func_8003F914, rdram, ctx);
        request_mode(rdram, ctx, 3);
        startup_sequence(rdram, ctx);
        return;
    // func_8002A774 and the set-up it calls test for mode 5, so mode 9 is requested once they are
    // done. The callbacks are stored here because the next thing the main loop does is run frames.
    case 5:
        call_func(func_8003FDA0, rdram, ctx);
        store_play_callbacks(rdram);
        call_func(func_8002A774, rdram, ctx);
        request_mode(rdram, ctx, 9);
        call_func(func_8003CE10, rdram, ctx);
        return;
    // Mode 7 resets the world without the full set-up of mode 5. func_8002A0F0 tests for mode 7
    // itself, so the change to mode 9 must wait until after it.
    case 7: {
        // Both conditions are needed for the value 2: the flag is set and the memory is larger
        // than 4 MB. A console with exactly 0x400000 bytes gets 1.
        const bool large = load_u8(rdram, kExpansionAllowed) != 0 && load_u32(rdram, kMemorySize) > 0x400000u;
        callv(rdram, ctx, func_800918D0, {large ? 2u : 1u});
        call_func(func_8002A0F0, rdram, ctx);
        call_func(func_8003CE10, rdram, ctx);
        request_mode(rdram, ctx, 9);
        return;
    }
    // Other modes have no entry step. The failure is reported as 17 and the mode is left as it is.
    default:
        report_failure(rdram, ctx, 17);
        return;
    }
}

// Mode exit.
TARVO_FUNC(func_80027F9C) {
    StackFrame frame(ctx, 0x20);
    switch (game_mode(rdram)) {
    case 6:
        // Three cases: with the lock set the save record is passed on; without it, the first exit
        // just notes that it happened, and later exits make the two calls.
        if (load_u8(rdram, kModeLock) != 0) {
            callv(rdram, ctx, func_8003D8AC, {kSaveRecord});
        } else if (load_u8(rdram, kFirstExitDone) != 0) {
            call_func(func_8003CFB0, rdram, ctx);
            call_func(func_8003CFEC, rdram, ctx);
        } else {
            store_u8(rdram, kFirstExitDone, 1);
        }
        call_func(func_8002A8C0, rdram, ctx);
        // The lock is read again after the tear-down rather than remembered. If set, it is used up
        // and the game goes back to the start-up screens through mode 3; otherwise mode 5 sets up
        // the world again.
        if (load_u8(rdram, kModeLock) != 0) {
            store_u8(rdram, kModeLock, 0);
            request_mode(rdram, ctx, 3);
        } else {
            const std::uint32_t saved = callv(rdram, ctx, func_8003F908, {});
            callv(rdram, ctx, func_8003F828, {saved});
            request_mode(rdram, ctx, 5);
        }
        return;
    // Pairs with the entry of mode 7: objects are put back under their roots here, and the next
    // entry resets the world.
    case 8:
        call_func(func_8002A31C, rdram, ctx);
        request_mode(rdram, ctx, 7);
        return;
    default:
        report_failure(rdram, ctx, 18);
        return;
    }
}

// One frame: the four per-frame functions, stopping once the game has ended.
TARVO_FUNC(func_800280C4) {
    StackFrame frame(ctx, 0x18);
    // The slots are read anew in each frame, so a mode's entry step can change what a frame does.
    // Each must hold a valid console address before the first frame runs.
    call_vram(rdram, ctx, load_u32(rdram, kFrameCallback1));
    if (game_mode(rdram) == 2) return;
    call_vram(rdram, ctx, load_u32(rdram, kFrameCallback2));
    // The mode is tested after the first and second callbacks but not between the third and
    // fourth, so those two run as a pair once the second has returned with the game still going.
    if (game_mode(rdram) == 2) return;
    call_vram(rdram, ctx, load_u32(rdram, kFrameCallback3));
    call_vram(rdram, ctx, load_u32(rdram, kFrameCallback4));
}

// The main loop: enter a mode, run its frames, leave it; returns 0 once the game has ended.
TARVO_FUNC(func_80028140) {
    StackFrame frame(ctx, 0x18);
    for (;;) {
        // Results travel in the emulated return register, so each answer is read straight after
        // its call.
        call_func(func_80027978, rdram, ctx);
        if (ret_u32(ctx) != 0) return set_ret(ctx, 0);
        call_func(func_800279C8, rdram, ctx);
        for (;;) {
            // Tested before the first frame, so a mode whose entry step already leads to an ending
            // mode runs no frames and goes straight to its exit step.
            call_func(func_8002798C, rdram, ctx);
            if (ret_u32(ctx) != 0) break;
            call_func(func_800280C4, rdram, ctx);
        }
        call_func(func_80027F9C, rdram, ctx);
    }
}

// ---------------------------------------------------------------------------------------
// Game initialisation, mode set-up and tear-down: fixed call sequences into the game's
// modules, with the globals they clear or set between the calls.

namespace {

// Calls run in the order of the list, and that order is part of the set-up. No arguments are
// loaded, so functions that expect some are called through callv instead.
void call_each(std::uint8_t* rdram, cpu_context* ctx, std::initializer_list<TranslatedFunc> fs) {
    for (TranslatedFunc f : fs) call_func(f, rdram, ctx);
}

// Reads a signed halfword and extends it to a full register, as a 16-bit argument is passed:
// 0xFFFF becomes 0xFFFFFFFF, not 0x0000FFFF.
std::uint32_t half_arg(const std::uint8_t* rdram, std::uint32_t at) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, at)));
}

// Copies the 88-byte snapshot of a node (the record behind its object's first record) to dst.
void copy_snapshot(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node, std::uint32_t dst) {
    // The node must have an object whose first word is set, since both are followed without a
    // test. The caller checks the optional second node for 0 before coming here.
    const std::uint32_t first = load_u32(rdram, node_object(rdram, node));
    const std::uint32_t src = callv(rdram, ctx, func_8007DD10, {first + 0x18, 50});
    // Copies 22 words one by one, so the bits arrive unchanged whatever they represent. Source and
    // destination must both be word-aligned.
    for (std::uint32_t i = 0; i < 88; i += 4) store_u32(rdram, dst + i, load_u32(rdram, src + i));
}

void clear_mode_words(std::uint8_t* rdram) {
    // This 64-bit store clears 0x800E1DD8 and the word after it, while func_8002A640 clears just
    // the first of the two.
    store_u64(rdram, 0x800E1DD8u, 0);
    for (std::uint32_t a : {0x800E1DE0u, 0x800E1DF0u, 0x800E1DF8u, 0x800E1E00u, 0x800E1E04u}) store_u32(rdram, a, 0);
}

}  // namespace

// Stores the first two entries of the animation table.
TARVO_FUNC(func_80029B94) {
    const std::uint32_t table = arg_u32(ctx, 0);
    // The entries are console addresses that func_80029D44 calls through call_vram, indexed by the
    // value selected for the node. It returns early for index 0, so index 1 reaches the second
    // address here.
    store_u32(rdram, table, 0x80067B08u);
    store_u32(rdram, table + 4, 0x80068D50u);
}

// Enter play from the start-up screens.
TARVO_FUNC(func_80029F30) {
    StackFrame frame(ctx, 0x20);
    // The set-up in func_8002A774 has steps that run in mode 5, so the mode is switched around
    // that call and the caller's mode is requested again at the end.
    const std::uint32_t saved_mode = game_mode(rdram);
    call_each(rdram, ctx, {func_80000B30, func_800401E8, func_8003CA70});
    callv(rdram, ctx, func_800A24B8, {0});
    // Decides where the value for func_8003F828 comes from: func_8003F908 when this answer is
    // nonzero, otherwise func_8003F81C. func_8003F914 follows in the first case alone.
    if (callv(rdram, ctx, func_8003F920, {}) != 0) {
        const std::uint32_t v = callv(rdram, ctx, func_8003F908, {});
        callv(rdram, ctx, func_8003F828, {v});
        call_func(func_8003F914, rdram, ctx);
    } else {
        const std::uint32_t v = callv(rdram, ctx, func_8003F81C, {});
        callv(rdram, ctx, func_8003F828, {v});
    }
    callv(rdram, ctx, func_8007DE20, {1});
    request_mode(rdram, ctx, 5);
    call_func(func_8002A774, rdram, ctx);
    request_mode(rdram, ctx, saved_mode);
}

// Objects set-up.
TARVO_FUNC(func_80029FF0) {
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_8003FA7C, {0, 1});
    call_func(func_80062E80, rdram, ctx);
    store_u8(rdram, 0x800C4550u, 0);
    store_u8(rdram, 0x800C0CC0u, 0);
    // The scene's name and its entry parameter.
    const std::uint32_t name = callv(rdram, ctx, func_8003F8CC, {});
    const std::uint32_t entry = callv(rdram, ctx, func_8003F8D8, {});
    callv(rdram, ctx, func_800F7378, {name, entry});
    call_each(rdram, ctx, {func_8003E4DC, func_8003F12C, func_8002BB08, func_8002C990});
    callv(rdram, ctx, func_8007DE20, {2});
    // In modes 3 and 5 the world reset passes over its focus-node section, so this call can run as
    // part of the first set-up as well.
    call_func(func_8002A0F0, rdram, ctx);
    if (game_mode(rdram) == 5) {
        // Both questions are asked whatever the first answer is, and just the low byte of each
        // counts. func_8002BB78 runs once, after both, even if both were answered yes.
        const bool a = (callv(rdram, ctx, func_8003D030, {}) & 0xFFu) != 0;
        if (a) callv(rdram, ctx, func_8007DE20, {8});
        const bool b = (callv(rdram, ctx, func_8003CFF4, {}) & 0xFFu) != 0;
        if (b) callv(rdram, ctx, func_8007DE20, {4});
        if (a || b) call_func(func_8002BB78, rdram, ctx);
    }
    call_func(func_800F65EC, rdram, ctx);
    call_func(func_8002BD78, rdram, ctx);
}

// World reset (mode 7 entry and the objects set-up).
TARVO_FUNC(func_8002A0F0) {
    StackFrame frame(ctx, 0x28);
    // Nodes record the frame number of their last update in descriptor word +0x14, and areas keep
    // its low byte when left. Both are compared with this counter, so it must not be restarted in
    // the middle of a frame's walks.
    store_u32(rdram, kFrameCount, 0);
    store_u8(rdram, kWorldFrozen, 0);
    store_u8(rdram, kModelMode, 0);
    call_func(func_80040A1C, rdram, ctx);
    // Marks the whole tree, not just the active area.
    callv(rdram, ctx, func_8002A480, {kMarkedTree});
    callv(rdram, ctx, func_8002CA30, {1});
    const std::uint32_t mode = game_mode(rdram);
    // In modes 3 and 5 the world is being set up, so there is nothing to leave; the steps for the
    // old focus node, the snapshots and the current area apply to the other modes.
    if (mode != 3 && mode != 5) {
        const std::uint32_t focus = focus_node(rdram);
        // A nonzero descriptor byte +0x1D takes a short route that keeps the pending snapshot. A
        // zero byte leaves the world completely through func_8002A348, which clears the snapshot
        // flag.
        if (load_u8(rdram, node_descriptor(rdram, focus) + 0x1D) != 0) {
            callv(rdram, ctx, func_8007DE20, {32});
            call_func(func_8002C0EC, rdram, ctx);
            call_func(func_8007A53C, rdram, ctx);
        } else {
            call_func(func_8002A348, rdram, ctx);
        }
        // The focus node is fetched again, because the calls above may have changed it. The second
        // node is optional and is skipped when its pointer is 0.
        if (load_u8(rdram, kSnapshotPending) != 0) {
            copy_snapshot(rdram, ctx, focus_node(rdram), kSnapshotFirst);
            const std::uint32_t second = load_u32(rdram, kSecondNode);
            if (second != 0) copy_snapshot(rdram, ctx, second, kSnapshotSecond);
        }
        store_u8(rdram, kSnapshotPending, 0);
        // With no current area, the next area step sees a change from 0 and attaches everything as
        // a first entry, without stamping an area as left.
        store_u32(rdram, kCurrentArea, 0);
        store_u8(rdram, 0x800C3CFCu, 0);
        call_func(func_80092930, rdram, ctx);
    }
    // Runs in every mode: the focus node must hang under the active area before the walks start
    // from there.
    callv(rdram, ctx, func_8002909C, {focus_node(rdram)});
    if (game_mode(rdram) == 7 && load_u8(rdram, kRecordEnabled) != 0) {
        const std::uint32_t r = callv(rdram, ctx, func_8002B358, {0});
        // Argument 4 is the fifth one, which goes on the console stack rather than in a register,
        // so it is stored in the frame before the call.
        frame.set_arg(rdram, 4, 0);
        callv(rdram, ctx, func_800A5780, {0xFFFFFFFFu, load_u32(rdram, kNodeKind2), r, 0});
    }
}

TARVO_FUNC(func_8002A31C) {
    StackFrame frame(ctx, 0x18);
    // The relinking in func_8002918C comes first, so the two later calls see the objects under
    // their area roots.
    call_each(rdram, ctx, {func_8002918C, func_8003F044, func_800B3A28});
}

// Leave the world.
TARVO_FUNC(func_8002A348) {
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_8008389C, {0, 0});
    call_func(func_80040A1C, rdram, ctx);
    callv(rdram, ctx, func_800A5AB8, {load_u32(rdram, kNodeKind1)});
    // The two 88-byte snapshots lie one behind the other, so +88 is the second. After both have
    // been handed over, the pending flag is cleared so that func_8002A0F0 does not fill them
    // again.
    callv(rdram, ctx, func_8007A938, {kSnapshotFirst});
    callv(rdram, ctx, func_8007A938, {kSnapshotFirst + 88});
    store_u8(rdram, kSnapshotPending, 0);
    call_func(func_8003F044, rdram, ctx);
    call_func(func_8002918C, rdram, ctx);
    callv(rdram, ctx, func_8007DE20, {16});
    call_func(func_8002BD78, rdram, ctx);
    store_u8(rdram, 0x800C3D04u, 0);
    // Tested for exactly 1, so any other value, including the 0 the start-up screens store, leaves
    // the focus node where it is.
    if (load_u8(rdram, kStartupCleared) == 1) {
        const std::uint32_t focus = focus_node(rdram);
        // The position starts 4 bytes into the transform; near_far_step reads the same offset.
        callv(rdram, ctx, func_80096818, {load_u32(rdram, focus + kNodeTransform) + 4});
        // The focus node, placed at its position, takes its local transform and its body anew.
        callv(rdram, ctx, func_800A25C4, {focus});
        callv(rdram, ctx, func_8006A9A8, {focus});
        callv(rdram, ctx, func_80047CE0, {load_u32(rdram, kSecondNode)});
    }
    // The tree is marked again here, after the focus node has been moved and the objects relinked.
    callv(rdram, ctx, func_8002A480, {kMarkedTree});
    callv(rdram, ctx, func_8002CA30, {1});
    call_func(func_80092930, rdram, ctx);
    if (load_u8(rdram, kRecordEnabled) != 0) callv(rdram, ctx, func_8002B344, {load_u32(rdram, 0x800EB848u), 0});
    call_func(func_800B3070, rdram, ctx);
    store_u8(rdram, 0x800C3CFCu, 0);
    call_func(func_800A1DBC, rdram, ctx);
    // Clearing the current area makes the next area step attach its nodes as on a first entry.
    store_u32(rdram, kCurrentArea, 0);
    store_u32(rdram, 0x800C063Cu, 0);
    call_func(func_8007A53C, rdram, ctx);
    call_func(func_800B3A28, rdram, ctx);
}

// Marks a node and its whole subtree: every bit of word +0x2C but bit 28 is set.
TARVO_FUNC(func_8002A480) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    // Bit 28 keeps its earlier value: 0 becomes 0xEFFFFFFF and 0x10000000 becomes 0xFFFFFFFF.
    store_u32(rdram, node + 0x2C, load_u32(rdram, node + 0x2C) | 0xEFFFFFFFu);
    // Recursion goes one level deeper per tree level, each using 0x20 bytes of console stack. The
    // marking leaves the links alone, so the sibling can be read after the call.
    for (std::uint32_t c = load_u32(rdram, node + kNodeFirstChild); c != 0; c = load_u32(rdram, c + kNodeNext))
        callv(rdram, ctx, func_8002A480, {c});
}

// Checks the game's data signature words 1 to 6.
TARVO_FUNC(func_8002A4CC) {
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t i = 0; i < 6; ++i) {
        // The word at offset 0 must be 1 and the one at offset 20 must be 6. The first mismatch
        // reports failure 21 and ends the check, so one failure is reported at most.
        if (load_u32(rdram, kDataSignature + 4 * i) != i + 1) {
            report_failure(rdram, ctx, 21);
            return;
        }
    }
}

// Game initialisation, before the main loop.
TARVO_FUNC(func_8002A57C) {
    StackFrame frame(ctx, 0x18);
    // 0xFF means no module id has been set. The id is then taken from the low byte of the answer;
    // an id already there is kept.
    if (load_u8(rdram, kCurrentModuleId) == 0xFF)
        store_u8(rdram, kCurrentModuleId, static_cast<std::uint8_t>(callv(rdram, ctx, func_80077E90, {})));
    // Stored directly, not through request_mode, so the main loop's first entry finds mode 1 and
    // runs the first start of the modules.
    store_u32(rdram, kGameMode, 1);
    call_each(rdram, ctx, {func_8007FEE0, func_8007A2C0, func_8009C08C, func_8007D2D0, func_8007E550, func_8004214C,
                           func_8002E540, func_8003F7AC});
    callv(rdram, ctx, func_800F8560, {1});
    callv(rdram, ctx, func_800F856C, {1});
    call_each(rdram, ctx, {func_800F6D10, func_800401A4, func_8007A8A0, func_80094E50, func_80094EA4});
}

// First start of the game's modules.
TARVO_FUNC(func_8002A640) {
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, kFocusWait, 0);
    store_u32(rdram, 0x800E1BB4u, 255);
    for (std::uint32_t a : {0x800E1DD8u, 0x800E1DE0u, 0x800E1DF0u, 0x800E1DF8u, 0x800E1E00u, 0x800E1E04u})
        store_u32(rdram, a, 0);
    store_u8(rdram, 0x800E2830u, 0);
    store_u8(rdram, kFocusUpdateOff, 0);
    // The signature check in func_8002A4CC is second in this list, ahead of most of the module
    // start-up that follows.
    call_each(rdram, ctx, {func_80040980, func_8002A4CC, func_800863A0, func_800409AC, func_800F6D2C});
    callv(rdram, ctx, func_80042338, {1});
    call_each(rdram, ctx, {func_80037360, func_8002B118, func_80034B8C, func_8002E380});
    callv(rdram, ctx, func_8009F378, {0});
    call_each(rdram, ctx, {func_800A0D24, func_8003F3A0, func_8002C3E0, func_800F6F0C, func_800F6E3C});
    // Runs when the console has more than 4 MB; exactly 0x400000 bytes does not count. Unlike the
    // test in mode 7's entry, this one does not look at kExpansionAllowed.
    if (load_u32(rdram, kMemorySize) > 0x400000u) call_func(func_8003F594, rdram, ctx);
    call_each(rdram, ctx, {func_80002310, func_800022CC, func_80002398});
}

// World set-up (modes 3 and 5 and the start-up).
TARVO_FUNC(func_8002A774) {
    StackFrame frame(ctx, 0x20);
    // func_80029FF0, the objects set-up, is called between func_80000B30 and func_80000B64. It
    // also resets the world, so the steps below work on a fresh one.
    call_each(rdram, ctx, {func_8009C540, func_80084C18, func_80000B30, func_80029FF0, func_80000B64});
    callv(rdram, ctx, func_8007FF34, {4, 0});
    callv(rdram, ctx, func_80086420, {0x800E2EAEu});
    // The fifth argument of the next call goes on the console stack. The other four halfwords are
    // sign-extended and passed in registers.
    frame.set_arg(rdram, 4, half_arg(rdram, 0x800DFE5Cu));
    callv(rdram, ctx, func_800838C0,
              {half_arg(rdram, 0x800F2540u), half_arg(rdram, 0x800DFD64u), half_arg(rdram, 0x800DD05Cu), half_arg(rdram, 0x800F07A0u)});
    callv(rdram, ctx, func_800B2E8C,
              {half_arg(rdram, 0x800E3080u), half_arg(rdram, 0x800DD074u), half_arg(rdram, 0x800F28F4u), half_arg(rdram, 0x800DD1CCu)});
    const std::uint32_t mode = game_mode(rdram);
    // func_80029F30 requests mode 5 before calling here, so the start-up screens get this step as
    // well as the entry of mode 5.
    if (mode == 5 || mode == 3) {
        call_func(func_800A5AF8, rdram, ctx);
        if (load_u8(rdram, kRecordEnabled) != 0) {
            callv(rdram, ctx, func_8002B344, {load_u32(rdram, 0x800EB848u), 0});
            frame.set_arg(rdram, 4, 0);
            // The word at 0x800EB848 is read again after func_8002B344 has been given it, so a
            // change made by that call is picked up.
            callv(rdram, ctx, func_800A5780, {0xFFFFFFFFu, load_u32(rdram, kNodeKind2), load_u32(rdram, 0x800EB848u), 0});
        }
    }
    // The table must be filled before any node's model step, which calls through its entries.
    callv(rdram, ctx, func_80029B94, {kAnimationTable});
    call_func(func_8007A4EC, rdram, ctx);
    call_func(func_8003733C, rdram, ctx);
    store_u32(rdram, 0x800BF6A0u, 0);
    call_func(func_8007A53C, rdram, ctx);
    call_func(func_8007838C, rdram, ctx);
    call_func(func_8007838C, rdram, ctx);
}

// Leave a mode.
TARVO_FUNC(func_8002A8C0) {
    StackFrame frame(ctx, 0x18);
    // func_8002A31C is first, so objects are back under their roots before the other modules are
    // torn down.
    call_each(rdram, ctx, {func_8002A31C, func_80040AEC, func_800A1DBC, func_8003E800, func_8003E694, func_800B2FF4});
    callv(rdram, ctx, func_800A54E8, {0});
    callv(rdram, ctx, func_8002C4EC, {1});
    callv(rdram, ctx, func_80040CC0, {1});
    callv(rdram, ctx, func_8002B380, {load_u32(rdram, 0x800DD06Cu)});
    callv(rdram, ctx, func_800A5B58, {load_u32(rdram, kNodeKind2)});
    call_each(rdram, ctx, {func_800A3EE0, func_80034AB0, func_8002E748});
    clear_mode_words(rdram);
    call_func(func_800400E4, rdram, ctx);
}

// Does nothing; func_8002A9A8 calls it after func_8007838C.
TARVO_FUNC(func_8002A9A0) {}

// Gives the other threads a turn unless the focus wait is set.
TARVO_FUNC(func_8002A9A8) {
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, kFocusWait) != 0) return;
    call_func(func_8007838C, rdram, ctx);
    call_func(func_8002A9A0, rdram, ctx);
}

// ---------------------------------------------------------------------------------------
// The per-frame update and submit callbacks, the clear colour of the active area, and the
// focus list whose first entry names the node the world is updated around.

// The game program's widescreen hook: the word with bit 0 set when the picture is wider
// than 4:3. Builds without the game program (the tests among them) see a 4:3 picture.
extern "C" std::uint32_t is_widescreen(std::uint8_t* rdram, std::uint32_t word) __attribute__((weak));

namespace {

// The hook is a weak symbol, so its address is null when nothing defines it. It must be tested
// before the call, and the word then passes through unchanged.
std::uint32_t widescreen_word(std::uint8_t* rdram, std::uint32_t word) {
    return is_widescreen != nullptr ? is_widescreen(rdram, word) : word;
}

// An unsigned console word as the game converts it: through double precision, adding 2^32
// (the game's constant) when the signed value is negative.
double unsigned_word(const std::uint8_t* rdram, std::uint32_t w) {
    // For 0xFFFFFFFF the signed value is -1, and adding 4294967296 gives 4294967295. A double
    // holds every 32-bit integer exactly, so rounding happens later, when the caller narrows to
    // float.
    double d = static_cast<double>(static_cast<std::int32_t>(w));
    if (static_cast<std::int32_t>(w) < 0) d += load_f64(rdram, kTwoTo32);
    return d;
}

}  // namespace

// Sets the clear colour from the first colour entry of a node's object.
TARVO_FUNC(func_80028C74) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t object = node_object(rdram, node);
    const std::uint32_t count = load_u32(rdram, object + 0x10);
    const std::uint32_t entries = load_u32(rdram, object + 0xC);
    const float scale = std::bit_cast<float>(0x437F0000u);  // 255.0
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t entry = load_u32(rdram, entries + 4 * i);
        // The first entry whose func_800874E4 value is 6 supplies the colour and ends the search.
        // With no such entry the function returns without a call to func_8008389C, and the colour
        // stays as it was.
        if (callv(rdram, ctx, func_800874E4, {entry}) != 6) continue;
        // The three floats are written to the console stack, because the callee works with console
        // addresses and cannot fill host variables.
        const std::uint32_t rgb = frame.addr(0x20);
        callv(rdram, ctx, func_80087320, {entry, rgb});
        // The fraction is cut off, not rounded: 0.5 gives 127.5 and so 127.
        const std::uint32_t r = static_cast<std::uint32_t>(trunc_w_s(load_f32(rdram, rgb) * scale));
        const std::uint32_t g = static_cast<std::uint32_t>(trunc_w_s(load_f32(rdram, rgb + 4) * scale));
        const std::uint32_t b = static_cast<std::uint32_t>(trunc_w_s(load_f32(rdram, rgb + 8) * scale));
        // Red goes in the low byte, green in the next and blue in the third: (1.0, 0.5, 0.0) gives
        // 255, 127, 0 and packs as 0x007FFF. The masks keep an oversized component from spilling
        // into its neighbour.
        callv(rdram, ctx, func_8008389C, {0, (r & 0xFFu) | ((g << 8) & 0xFFFFu) | ((b & 0xFFu) << 16)});
        return;
    }
}

// Frame update: the world around the focus node, then the frame's graphics.
TARVO_FUNC(func_80028D58) {
    StackFrame frame(ctx, 0x48);
    // Both are places in the console stack frame that callees write to by address: one result word
    // and a vector.
    const std::uint32_t result_word = frame.addr(0x2C), vector = frame.addr(0x30);
    call_func(func_800A55FC, rdram, ctx);
    call_func(func_8009F544, rdram, ctx);
    // A nonzero low byte passes over the world update; the graphics part below still runs.
    if ((callv(rdram, ctx, func_80040264, {}) & 0xFFu) == 0) {
        call_func(func_800A2400, rdram, ctx);
        call_func(func_800B23C0, rdram, ctx);
        const std::uint32_t first = load_u32(rdram, kFocusListFirst);
        // Word +0 of a focus entry is the node waiting to take over and +4 the node in use. Moving
        // it here makes the change before the area step and the walks, so all of them see the same
        // focus. The list must hold an entry.
        const std::uint32_t pending = load_u32(rdram, first + 0);
        if (pending != 0) {
            store_u32(rdram, first + 4, pending);
            store_u32(rdram, first + 0, 0);
        }
        // Goes before the walks so that nodes attached by an area change are updated in the same
        // frame. A frozen world keeps its active nodes.
        if (load_u8(rdram, kWorldFrozen) == 0) call_func(func_80029ABC, rdram, ctx);
        callv(rdram, ctx, func_8003F230, {load_u32(rdram, kInstanceSlotCount)});
        call_func(func_800A0D54, rdram, ctx);
        const std::uint32_t focus = focus_node(rdram);
        const std::uint32_t root = load_u32(rdram, kActiveAreaRoot);
        // This walk updates the front children, those with descriptor byte +0x24 set; the next one
        // covers the rest. The frame number in descriptor word +0x14 keeps a node from being
        // updated by both.
        callv(rdram, ctx, func_80028890, {root});
        callv(rdram, ctx, func_80028578, {load_u32(rdram, kActiveAreaRoot), focus, load_u32(rdram, focus + kNodeTransform) + 4});
        call_func(func_8002CBBC, rdram, ctx);
        const float step = static_cast<float>(unsigned_word(rdram, load_u32(rdram, kFrameStep)));
        const float thousand = std::bit_cast<float>(0x447A0000u);
        // The float argument travels in register f12. The constant is 1000.0, so the value is the
        // step measured in frame periods: a step of 100 with a period of 0.05 gives 100 / 50 =
        // 2.0.
        set_fpr_f32(ctx, 12, step / (load_f32(rdram, kFramePeriod) * thousand));
        call_func(func_80087EE8, rdram, ctx);
    }
    // A failing graphics call is reported with its own number (44, 41 or 42), and the frame then
    // goes on if the report returns.
    if (callv(rdram, ctx, func_80083698, {0, 254}) == 0) report_failure(rdram, ctx, 44);
    call_func(func_80040B10, rdram, ctx);
    const std::uint32_t aspect =
        (load_u8(rdram, kViewFlag) == 0 || load_u32(rdram, kAltViewActive) != 0) ? 2u : 3u;
    const std::uint32_t view = static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, kSceneViewIndex)));
    if (callv(rdram, ctx, func_80082D04, {0, view, widescreen_word(rdram, aspect)}) == 0) report_failure(rdram, ctx, 41);
    call_func(func_80087D80, rdram, ctx);
    // Zeroed first, so a call that leaves the word alone counts as no result. The frame then ends
    // early, without backdrop or scene.
    store_u32(rdram, result_word, 0);
    if (callv(rdram, ctx, func_8008352C, {0, 0, kFrameGraphics, result_word}) == 0) report_failure(rdram, ctx, 42);
    if (load_u32(rdram, result_word) == 0) return;
    call_func(func_800B2C88, rdram, ctx);
    const std::uint32_t m = callv(rdram, ctx, func_8002C8B4, {1});
    callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, m + kNodeTransform), vector});
    // Looks up the area of the node returned by func_8002C8B4, which need not be the focus node.
    // That area supplies both the clear colour and a stack argument of the scene call.
    const std::uint32_t area = callv(rdram, ctx, func_80035360, {load_u32(rdram, node_object(rdram, m) + 0x20)});
    callv(rdram, ctx, func_80028C74, {area});
    call_func(func_8008AE78, rdram, ctx);
    // Both backdrops take the view and the backdrop table (the sky backdrop does not read it).
    callv(rdram, ctx, load_u32(rdram, kAltViewActive) != 0 ? func_8008E334 : func_8008E718,
              {kFrameGraphics, kAltViewActive});
    store_u32(rdram, 0x800C4560u, 0);
    // Arguments 4 and 5, the fifth and sixth, go in the stack slots; callv loads the first four
    // into registers.
    frame.set_arg(rdram, 4, area);
    frame.set_arg(rdram, 5, load_u32(rdram, kOptionFlags));
    callv(rdram, ctx, func_8009D9D8, {vector, 0, 0, kFrameGraphics});
    call_func(func_80084C4C, rdram, ctx);
}

// Frame submit.
TARVO_FUNC(func_80029230) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80087D88, {kFrameGraphics});
    call_func(func_8003C870, rdram, ctx);
    call_func(func_8002CC84, rdram, ctx);
    callv(rdram, ctx, func_80083678, {0, 0});
}

// A new focus entry, unlinked and with no pending node.
TARVO_FUNC(func_8002A9E0) {
    StackFrame frame(ctx, 0x18);
    // The entry is 20 bytes: pending node +0, node +4, next +8, previous +0xC and owning list
    // +0x10. Word +4 is not cleared here, so the caller must store the node before the entry is
    // used.
    const std::uint32_t e = callv(rdram, ctx, func_8002E598, {20});
    for (std::uint32_t off : {0x0u, 0x8u, 0xCu, 0x10u}) store_u32(rdram, e + off, 0);
    set_ret(ctx, e);
}

// Appends a focus entry for a node to the focus list.
TARVO_FUNC(func_8002AA24) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t e = callv(rdram, ctx, func_8002A9E0, {});
    store_u32(rdram, e + 4, node);
    // Out of any list it is in.
    const std::uint32_t next = load_u32(rdram, e + 8), prev = load_u32(rdram, e + 0xC), list = load_u32(rdram, e + 0x10);
    // An entry fresh from func_8002A9E0 has zeros in all three words, so none of these steps
    // changes anything for it. For a linked entry they close the gap and correct the list's ends
    // and count.
    if (next != 0) store_u32(rdram, next + 0xC, prev);
    if (prev != 0) store_u32(rdram, prev + 8, next);
    if (list != 0) {
        store_u32(rdram, list + 8, load_u32(rdram, list + 8) - 1);
        if (load_u32(rdram, list) == e) store_u32(rdram, list, next);
        if (load_u32(rdram, list + 4) == e) store_u32(rdram, list + 4, prev);
    }
    // At the end of the focus list.
    const std::uint32_t last = load_u32(rdram, kFocusListLast);
    store_u32(rdram, e + 8, 0);
    // The owner is stored as the address of the list's first word. The list is three words, first,
    // last and count, which the unlinking above reaches as +0, +4 and +8.
    store_u32(rdram, e + 0x10, kFocusListFirst);
    store_u32(rdram, e + 0xC, last);
    // On an empty list the entry becomes the first as well as the last, with both of its links 0.
    if (last != 0)
        store_u32(rdram, last + 8, e);
    else
        store_u32(rdram, kFocusListFirst, e);
    store_u32(rdram, kFocusListLast, e);
    store_u32(rdram, kFocusListCount, load_u32(rdram, kFocusListCount) + 1);
    callv(rdram, ctx, func_8007DC60, {e + 4, 50});
}

// Changes the node in use at once, whereas a node stored in the pending word +0 waits for the next
// frame update.
TARVO_FUNC(func_8002AB40) { store_u32(rdram, arg_u32(ctx, 0) + 4, arg_u32(ctx, 1)); }

// ---------------------------------------------------------------------------------------
// Area change: object nodes move between the pool and the active area when the focus node
// enters another area.

namespace {

// The first address holds a pointer to the slot array, so it is loaded before indexing; the second
// holds a signed count.
constexpr std::uint32_t kInstanceSlots = 0x800BF684u, kExtraHolderCount = 0x800C4610u;

// Takes a node out of its parent's children.
void unlink_child(std::uint8_t* rdram, std::uint32_t parent, std::uint32_t node) {
    // The given parent must be the node's real one, because its end pointers and child count are
    // changed without a test.
    const std::uint32_t next = load_u32(rdram, node + kNodeNext), prev = load_u32(rdram, node + kNodePrev);
    if (prev != 0)
        store_u32(rdram, prev + kNodeNext, next);
    else
        store_u32(rdram, parent + kNodeFirstChild, next);
    if (next != 0)
        store_u32(rdram, next + kNodePrev, prev);
    else
        store_u32(rdram, parent + kNodeLastChild, prev);
    store_u32(rdram, parent + kNodeChildCount, load_u32(rdram, parent + kNodeChildCount) - 1);
    // The three links are cleared so that the node looks unattached until link_child gives it a
    // new parent.
    store_u32(rdram, node + kNodeNext, 0);
    store_u32(rdram, node + kNodePrev, 0);
    store_u32(rdram, node + kNodeParent, 0);
}

// Keeps the low byte of the frame count, so frame 300 gives 44. It is meant for equality tests
// within one area step, since the value comes round again every 256 frames.
std::uint8_t frame_stamp_byte(const std::uint8_t* rdram) { return static_cast<std::uint8_t>(load_u32(rdram, kFrameCount)); }

// The area node of a node (through its object's area-lookup word).
std::uint32_t area_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node) {
    // The node must have an object, whose word +0x20 is followed without a test.
    return callv(rdram, ctx, func_80035360, {load_u32(rdram, node_object(rdram, node) + 0x20)});
}

void attach(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node, std::uint32_t force) {
    callv(rdram, ctx, func_80029650, {node, force});
}

}  // namespace

// Returns the active area's object nodes to the pool and stamps the area that was left.
TARVO_FUNC(func_80029304) {
    const std::uint32_t left = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t active = load_u32(rdram, kActiveAreaRoot);
    for (std::uint32_t c = load_u32(rdram, active + kNodeFirstChild); c != 0;) {
        // The sibling is fetched before the node is moved, since linking it under the pool
        // overwrites its links.
        const std::uint32_t next = callv(rdram, ctx, func_800A2368, {c});
        // Object nodes for which func_8002CA0C answers nonzero stay in the active area, and so do
        // nodes of other types.
        if (load_u32(rdram, c + kNodeType) == 2 && callv(rdram, ctx, func_8002CA0C, {c}) == 0) {
            callv(rdram, ctx, func_800A20E4, {c});
            // Nodes with descriptor byte +0x24 set go to the front of the children. func_80028890
            // and func_800290C8 stop at the first object without it, so this order must be kept.
            const bool front = load_u8(rdram, node_descriptor(rdram, c) + 0x24) != 0;
            link_child(rdram, load_u32(rdram, kAreaPoolRoot), c, front);
        }
        c = next;
    }
    // Zero means there was no earlier area, as after a world reset, so there is nothing to stamp.
    if (left == 0) return;
    const std::uint8_t stamp = frame_stamp_byte(rdram);
    const std::uint32_t object = node_object(rdram, left);
    // Stamps the area that was left and its linked areas with this frame. func_80029870, called
    // next, finds the same stamp on areas shared with the new one and does not force their nodes.
    store_u8(rdram, object + 0x6E, stamp);
    const std::uint32_t linked = load_u32(rdram, object + 0x30), n = load_u32(rdram, object + 0x34);
    for (std::uint32_t i = 0; i < n; ++i) store_u8(rdram, node_object(rdram, load_u32(rdram, linked + 4 * i)) + 0x6E, stamp);
}

// Finishes the pooled nodes that still carry the in-active-area bit.
TARVO_FUNC(func_8002954C) {
    StackFrame frame(ctx, 0x28);
    auto finish = [&](std::uint32_t node) {
        const std::uint32_t object = node_object(rdram, node);
        callv(rdram, ctx, func_80037D98, {node, object});
        const std::uint32_t d = node_descriptor(rdram, node);
        // Clearing the bit last marks the node as finished, so a later area change does not treat
        // it again. The descriptor is looked up after func_80037D98, in case that call changed it.
        store_u8(rdram, d + 0x25, static_cast<std::uint8_t>(load_u8(rdram, d + 0x25) & ~4u));
        callv(rdram, ctx, func_800A5A68, {node, load_u32(rdram, kNodeKind1)});
    };
    const std::uint32_t pool = load_u32(rdram, kAreaPoolRoot);
    for (std::uint32_t b = load_u32(rdram, pool + kNodeFirstChild); b != 0; b = load_u32(rdram, b + kNodeNext)) {
        const std::uint32_t d = node_descriptor(rdram, b);
        // func_80029304 moves nodes to the pool without clearing bit 4, and a node attached again
        // is no longer in the pool. Those found here with the bit still set have therefore really
        // left.
        if ((load_u8(rdram, d + 0x25) & 4u) == 0) continue;
        // A node with byte +0x24 set can hold object nodes of its own; they are finished before
        // it.
        if (load_u8(rdram, d + 0x24) != 0)
            for (std::uint32_t c = load_u32(rdram, b + kNodeFirstChild); c != 0; c = load_u32(rdram, c + kNodeNext))
                if (load_u32(rdram, c + kNodeType) == 2) finish(c);
        finish(b);
    }
}

// Attaches one pooled node to the active area.
TARVO_FUNC(func_80029650) {
    const std::uint32_t node = arg_u32(ctx, 0), force = arg_u32(ctx, 1) & 0xFFu;
    const std::uint32_t d = node_descriptor(rdram, node);
    const std::uint8_t flags = load_u8(rdram, d + 0x25);
    // Bit 2 is required. When bit 1 is set as well, the node is attached only if forced and its
    // descriptor word +0x10 is below 2.
    if ((flags & 2u) == 0) return;
    if ((flags & 1u) != 0 && (force == 0 || load_u32(rdram, d + 0x10) >= 2)) return;
    const std::uint32_t pool = load_u32(rdram, kAreaPoolRoot);
    // A node that is not directly under the pool is left alone. This makes repeats harmless: a
    // node listed by two areas is moved the first time and ignored the second.
    if (load_u32(rdram, node + kNodeParent) != pool) return;
    unlink_child(rdram, pool, node);
    link_child(rdram, load_u32(rdram, kActiveAreaRoot), node, load_u8(rdram, d + 0x24) != 0);
    // Bit 4 marks the node as active; the walks require it and func_8002954C clears it once the
    // node has left.
    store_u8(rdram, d + 0x25, static_cast<std::uint8_t>(load_u8(rdram, d + 0x25) | 4u));
    // A forced attach also sets flag 0x800, which func_800282A8 and func_80029E78 test together
    // with other flags to hold back the pose and the model step.
    if (force != 0) store_u32(rdram, d + 0x20, load_u32(rdram, d + 0x20) | 0x800u);
}

// Attaches the nodes of a newly entered area, its linked areas, the entity list, the fixed
// holders and the extra holders.
TARVO_FUNC(func_80029870) {
    const std::uint32_t area = arg_u32(ctx, 0), first = arg_u32(ctx, 1) & 0xFFu;
    StackFrame frame(ctx, 0x30);
    auto attach_members = [&](std::uint32_t a) {
        const std::uint32_t object = node_object(rdram, a);
        // Force is 1 on a first entry or when the area was not stamped in this frame. An area
        // linked to both the old and the new one was stamped a moment ago, so its nodes get 0.
        const std::uint32_t force = (first != 0 || load_u8(rdram, object + 0x6E) != frame_stamp_byte(rdram)) ? 1u : 0u;
        // The object's first word heads a list of members: each record has the node at +0 and the
        // next record at +4. A value of 0 ends it, so an area without members attaches nothing.
        for (std::uint32_t e = load_u32(rdram, object); e != 0; e = load_u32(rdram, e + 4)) attach(rdram, ctx, load_u32(rdram, e), force);
    };
    attach_members(area);
    const std::uint32_t area_object = node_object(rdram, area);
    const std::uint32_t n_linked = load_u32(rdram, area_object + 0x34);
    for (std::uint32_t i = 0; i < n_linked; ++i) attach_members(load_u32(rdram, load_u32(rdram, area_object + 0x30) + 4 * i));

    for (std::uint32_t e = callv(rdram, ctx, func_8003E45C, {}); e != 0;) {
        const std::uint32_t node = callv(rdram, ctx, func_8003E308, {e});
        // These nodes belong to no area list here, so there is no stamp to compare and first
        // itself is the force value.
        attach(rdram, ctx, node, first);
        e = callv(rdram, ctx, func_8003E468, {e});
    }

    const std::uint32_t slots = load_u32(rdram, kInstanceSlotCount);
    for (std::uint32_t i = 0; i < slots; ++i) {
        // Slots are 60 bytes with the node at +4, so slot 2's node pointer is at offset 124. The
        // array's address is loaded again for each slot.
        const std::uint32_t node = load_u32(rdram, load_u32(rdram, kInstanceSlots) + 60 * i + 4);
        if (node_object(rdram, node) == 0) continue;
        std::uint32_t force = 1;
        // Uses the stamp of the area the node itself lies in, which may differ from the one just
        // entered. On a first entry this lookup is skipped and force stays 1.
        if (first == 0) force = load_u8(rdram, node_object(rdram, area_of(rdram, ctx, node)) + 0x6E) != frame_stamp_byte(rdram) ? 1u : 0u;
        attach(rdram, ctx, node, force);
    }

    // The count is signed, so zero or a negative value attaches none.
    const std::int32_t extra = load_s32(rdram, kExtraHolderCount);
    for (std::int32_t i = 0; i < extra; ++i)
        attach(rdram, ctx, callv(rdram, ctx, func_800A1E1C, {static_cast<std::uint32_t>(i)}), first);
}

// Area-change step: when the focus node's area has changed, swap the active nodes.
TARVO_FUNC(func_80029ABC) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t area = area_of(rdram, ctx, focus_node(rdram));
    const std::uint32_t old = load_u32(rdram, kCurrentArea);
    // The usual case in a frame: the focus node is still in the same area and nothing moves.
    if (area == old) return;
    store_u32(rdram, kPreviousArea, old);
    store_u32(rdram, kCurrentArea, area);
    // The order matters: all nodes go back to the pool, those of the new area are taken out again,
    // and what remains with its active bit is finished. Finishing earlier would also end nodes
    // that stay active.
    callv(rdram, ctx, func_80029304, {old});
    // With no earlier area, first is 1 and every attach attempt is forced.
    callv(rdram, ctx, func_80029870, {area, old == 0 ? 1u : 0u});
    call_func(func_8002954C, rdram, ctx);
}

// ---------------------------------------------------------------------------------------
// Scene-node walks with the near/far test around the focus node, the per-node update and
// its model steps, and small node callbacks.

namespace {

constexpr std::uint32_t kOptionFlagsWord = 0x800E1BB8u, kModelSwitchCount = 0x800BF690u;

// In the walks below, each push has its pop on every path, early returns included; a change there
// must keep them balanced.
void push_matrix(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node) { callv(rdram, ctx, func_800A24E0, {node}); }
void pop_matrix(std::uint8_t* rdram, cpu_context* ctx) { call_func(func_800A2570, rdram, ctx); }
std::uint32_t next_sibling(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node) { return callv(rdram, ctx, func_800A2368, {node}); }
std::uint32_t prev_sibling(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node) { return callv(rdram, ctx, func_800A239C, {node}); }
bool has_view(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node) { return callv(rdram, ctx, func_8002CA0C, {node}) != 0; }
std::uint32_t focus_by_call(std::uint8_t* rdram, cpu_context* ctx) {
    const std::uint32_t entry = callv(rdram, ctx, func_8002AB50, {});
    return callv(rdram, ctx, func_8002AB48, {entry});
}
// Descriptor flag 0x100000 lets a node go on updating while the world is frozen.
bool frozen_skips(const std::uint8_t* rdram, std::uint32_t d) {
    return load_u8(rdram, kWorldFrozen) != 0 && (load_u32(rdram, d + 0x20) & 0x100000u) == 0;
}
// Bit 0x80 of descriptor byte +0x25 means far; the other seven bits share the byte and are
// preserved.
void set_far_bit(std::uint8_t* rdram, std::uint32_t d, bool far) {
    const std::uint8_t f = load_u8(rdram, d + 0x25);
    store_u8(rdram, d + 0x25, static_cast<std::uint8_t>(far ? (f | 0x80u) : (f & 0x7Fu)));
}

// Marks a node far when the city-block distance to the focus position reaches its threshold.
void near_far_step(std::uint8_t* rdram, std::uint32_t node, std::uint32_t d, std::uint32_t focus_pos) {
    // The mask is 0x40000, 0x80000 and 0x400000, the flags whose steps look at the far bit.
    // Without any of them, the distance is not computed and the bit stays as it was.
    if ((load_u32(rdram, d + 0x20) & 0x4C0000u) == 0) return;
    const std::uint32_t pos = load_u32(rdram, node + kNodeTransform) + 4;
    auto diff = [&](std::uint32_t off) {
        // Clearing the sign bit gives the absolute difference.
        return std::bit_cast<float>(std::bit_cast<std::uint32_t>(load_f32(rdram, pos + off) - load_f32(rdram, focus_pos + off)) & 0x7FFFFFFFu);
    };
    const float sum = (diff(0) + diff(4)) + diff(8);
    // The threshold is a whole number from 0 to 255. A threshold of 0 makes the node far at any
    // distance, since no sum is below it.
    const float threshold = static_cast<float>(static_cast<std::int32_t>(load_u8(rdram, d + 0x2F)));
    // Differences of 3, 4 and 5 add up to 12: far with a threshold of 12, near with 13. Written as
    // a negated comparison, it also makes a sum that is not a number far.
    set_far_bit(rdram, d, !(sum < threshold));
}

// The near/far state of an updated node: the focus node is always near.
void near_far_or_focus(std::uint8_t* rdram, std::uint32_t node, std::uint32_t focus, std::uint32_t d, std::uint32_t focus_pos) {
    if (node == focus)
        set_far_bit(rdram, d, false);
    else
        near_far_step(rdram, node, d, focus_pos);
}

}  // namespace

// Runs the descriptor's start hook and sets the node's clip.
TARVO_FUNC(func_800281B0) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t d = node_descriptor(rdram, node);
    const std::uint32_t rec = load_u32(rdram, d + 0xC);
    if (rec != 0 && load_u32(rdram, rec) != 0) callv(rdram, ctx, func_800429B0, {rec});
    // Looked up again, because the hook may have changed the descriptor.
    const std::uint32_t d2 = node_descriptor(rdram, node);
    const std::uint32_t first = load_u32(rdram, d2);
    if (first != 0) callv(rdram, ctx, func_800385D0, {node, load_u32(rdram, first)});
}

// Moves a node's draw entry under the area of its first member node.
TARVO_FUNC(func_80028210) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t object = node_object(rdram, node);
    // Follows the object's member list to its first record and that record's node, so the list
    // must not be empty.
    const std::uint32_t first_member = load_u32(rdram, load_u32(rdram, object));
    const std::uint32_t area = callv(rdram, ctx, func_800302A0, {load_u32(rdram, node_descriptor(rdram, first_member) + 0x10)});
    const std::uint32_t entry = callv(rdram, ctx, func_80035360, {load_u32(rdram, node_object(rdram, area) + 0x20)});
    callv(rdram, ctx, func_80035368, {load_u32(rdram, object + 0x20), entry});
    for (std::uint32_t n : {node, area}) {
        // The entry is looked up again for each of the two nodes, after func_80035368 has been
        // given the new one.
        const std::uint32_t e = callv(rdram, ctx, func_80035360, {load_u32(rdram, node_object(rdram, n) + 0x20)});
        callv(rdram, ctx, func_800351D0, {e, n});
    }
}

TARVO_FUNC(func_800282A0) { set_ret(ctx, 0); }

// Per-node update: clock and pose, model step, and the node's draw entry.
TARVO_FUNC(func_800282A8) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t object = node_object(rdram, node);
    const std::uint32_t d = load_u32(rdram, object + 4);
    const std::uint32_t anim = load_u32(rdram, object);
    const std::uint32_t flags = load_u32(rdram, d + 0x20);
    // Stamped before any early return, so a node counts as updated in this frame even when the
    // rest is skipped, and the other walks pass it by.
    store_u32(rdram, d + 0x14, load_u32(rdram, kFrameCount));
    callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, node + kNodeTransform), frame.addr(0x20)});
    if (node == focus_by_call(rdram, ctx) && load_u8(rdram, kFocusUpdateOff) != 0) return;
    if (anim != 0) {
        const std::uint32_t clip = load_u32(rdram, anim + 4);
        // There is no pose without a clip or when func_8002C74C answers 0. The clip is tested
        // first, so that function never gets 0 from here.
        bool skip_pose = clip == 0 || callv(rdram, ctx, func_8002C74C, {clip}) == 0;
        // The further reasons to skip are: flag 0x2000 with children present, flag 0x800 together
        // with 0x1000 or 1, and flag 0x40000 while the node is far.
        skip_pose = skip_pose || ((flags & 0x2000u) && load_s32(rdram, node + kNodeChildCount) > 0);
        skip_pose = skip_pose || ((flags & 0x800u) && (flags & 0x1001u));
        skip_pose = skip_pose || ((flags & 0x40000u) && (load_u8(rdram, d + 0x25) & 0x80u));
        // Flag 0x800000 keeps the clock going even when the pose is skipped; func_80036B88 is then
        // told so by its second argument.
        if (!skip_pose || (flags & 0x800000u)) {
            const std::uint32_t c = callv(rdram, ctx, func_80036930, {node});
            const bool ended = load_u8(rdram, anim + 0x8E) != 0;
            // Bit 0 of the func_80036930 answer holds the animation back, unless byte +0xE8 is
            // set.
            const bool held = load_u8(rdram, anim + 0xE8) == 0 && (c & 1u);
            if (!ended && !held) callv(rdram, ctx, func_80036B88, {node, skip_pose ? 1u : 0u, 0});
        }
        callv(rdram, ctx, func_80029E78, {node});
        // The model step may have taken the descriptor away. It is read again, and with none left
        // the node gets no draw entry.
        if (load_u32(rdram, object + 4) == 0) return;
    }
    callv(rdram, ctx, func_80040CB0, {kFrameGraphics, node, load_u32(rdram, kOptionFlagsWord)});
    callv(rdram, ctx, func_80032984, {node});
    // With the focus update off, a node for which func_8002CA0C answers nonzero takes its entry
    // from the focus node's lookup word instead of its own.
    if (load_u8(rdram, kFocusUpdateOff) != 0 && has_view(rdram, ctx, node)) {
        const std::uint32_t focus = focus_by_call(rdram, ctx);
        const std::uint32_t v = callv(rdram, ctx, func_80035360, {load_u32(rdram, node_object(rdram, focus) + 0x20)});
        callv(rdram, ctx, func_80035368, {load_u32(rdram, object + 0x20), v});
        const std::uint32_t e = callv(rdram, ctx, func_80035360, {load_u32(rdram, object + 0x20)});
        callv(rdram, ctx, func_800351D0, {e, node});
        return;
    }
    if (load_u32(rdram, node + 0x30) & 0x20u) return;
    if (has_view(rdram, ctx, node) && load_s8(rdram, kModelMode) == 1) {
        const std::uint32_t rec = load_u32(rdram, load_u32(rdram, object + 0x10) + 0xC);
        if (load_u16(rdram, rec + 0x70) & 0x40u) return;
    }
    bool keep = false;
    const std::uint32_t handle = load_u32(rdram, object + 8);
    // The draw entry is left as it is only for a model with bit 2 set in both +0xC and +8 and a
    // nonzero byte +0x1D8. Without a model handle it is refreshed.
    if (handle != 0) {
        const std::uint32_t m = callv(rdram, ctx, func_80031C94, {handle});
        keep = m != 0 && (load_u32(rdram, m + 0xC) & 2u) && (load_u32(rdram, m + 8) & 2u) && load_u8(rdram, m + 0x1D8) != 0;
    }
    if (!keep) callv(rdram, ctx, func_80035468, {node});
}

// Walk with the distance test from a node (recursive).
TARVO_FUNC(func_80028578) {
    const std::uint32_t r = arg_u32(ctx, 0), focus = arg_u32(ctx, 1), pos = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    auto walk = [&](std::uint32_t child) { callv(rdram, ctx, func_80028578, {child, focus, pos}); };
    auto forward = [&] {
        for (std::uint32_t c = load_u32(rdram, r + kNodeFirstChild); c != 0;) {
            // Fetched before the walk, since an update further down may relink the child.
            const std::uint32_t next = next_sibling(rdram, ctx, c);
            if (load_u32(rdram, c + kNodeType) == 2 && !has_view(rdram, ctx, c)) walk(c);
            c = next;
        }
    };
    if (load_u32(rdram, r + kNodeType) != 2) {
        push_matrix(rdram, ctx, r);
        forward();
        pop_matrix(rdram, ctx);
        return;
    }
    // An object node without a descriptor ends the branch here, before any matrix is pushed.
    const std::uint32_t d = node_descriptor(rdram, r);
    if (d == 0) return;
    if (load_u8(rdram, d + 0x24) != 0) {
        push_matrix(rdram, ctx, r);
        // Nodes with byte +0x24 set are not updated here, as func_80028890 handles them. Their
        // children are walked from last to first, and the view test is made on the node itself, so
        // it decides for all of them.
        for (std::uint32_t c = load_u32(rdram, r + kNodeLastChild); c != 0;) {
            const std::uint32_t prev = prev_sibling(rdram, ctx, c);
            if (load_u32(rdram, c + kNodeType) == 2 && !has_view(rdram, ctx, r)) walk(c);
            c = prev;
        }
        pop_matrix(rdram, ctx);
        return;
    }
    // Passes by nodes that are not attached and those already updated in this frame, by
    // func_80028890 for example.
    if ((load_u8(rdram, d + 0x25) & 4u) == 0 || load_u32(rdram, d + 0x14) == load_u32(rdram, kFrameCount)) return;
    push_matrix(rdram, ctx, r);
    if (!frozen_skips(rdram, d)) {
        // The far bit must be settled first, because the update and its model step read it.
        near_far_or_focus(rdram, r, focus, d, pos);
        callv(rdram, ctx, func_800282A8, {r});
    }
    // The update may have moved the node, so its matrix is dropped and pushed again before the
    // children use it.
    pop_matrix(rdram, ctx);
    push_matrix(rdram, ctx, r);
    // Among plain object nodes, the focus node is the one whose children are walked.
    if (r == focus_by_call(rdram, ctx)) forward();
    pop_matrix(rdram, ctx);
}

// Walk of the active area's children, up to the first one that is not visible.
TARVO_FUNC(func_80028890) {
    const std::uint32_t root = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t focus = focus_by_call(rdram, ctx);
    const std::uint32_t pos = load_u32(rdram, focus + kNodeTransform) + 4;
    push_matrix(rdram, ctx, root);
    for (std::uint32_t c = load_u32(rdram, root + kNodeFirstChild); c != 0;) {
        const std::uint32_t next = next_sibling(rdram, ctx, c);
        const std::uint32_t d = load_u32(rdram, c + kNodeType) == 2 ? node_descriptor(rdram, c) : 0u;
        const bool passes = d != 0 && (load_u8(rdram, d + 0x25) & 4u) != 0 &&
                            (load_u8(rdram, kWorldFrozen) == 0 || load_u32(rdram, d + 0x20) == 0x100000u);
        if (passes) {
            // Front nodes come first in the list, so the first attached one without byte +0x24
            // ends the walk. Children that fail the test above are stepped over without ending it.
            if (load_u8(rdram, d + 0x24) == 0) break;
            if (load_u32(rdram, d + 0x14) != load_u32(rdram, kFrameCount)) {
                near_far_or_focus(rdram, c, focus, d, pos);
                push_matrix(rdram, ctx, c);
                callv(rdram, ctx, func_800282A8, {c});
                pop_matrix(rdram, ctx);
            }
        }
        c = next;
    }
    pop_matrix(rdram, ctx);
}

// Recursive walk of a subtree; the flag handed down marks children of updated nodes.
TARVO_FUNC(func_80028A90) {
    const std::uint32_t node = arg_u32(ctx, 0), flag = arg_u32(ctx, 1) & 0xFFu;
    StackFrame frame(ctx, 0x28);
    push_matrix(rdram, ctx, node);
    std::uint32_t k = 0;
    if (load_u32(rdram, node + kNodeType) == 2) {
        const std::uint32_t d = node_descriptor(rdram, node);
        if (!frozen_skips(rdram, d)) {
            if (flag != 0) k = 1;
            // Needs bit 2 of the flags, not the active bit 4, so this walk also updates nodes that
            // are not attached to the active area.
            if ((load_u8(rdram, d + 0x25) & 2u) && load_u32(rdram, d + 0x14) != load_u32(rdram, kFrameCount)) {
                const std::uint32_t focus = focus_by_call(rdram, ctx);
                near_far_step(rdram, node, d, load_u32(rdram, focus + kNodeTransform) + 4);
                callv(rdram, ctx, func_800282A8, {node});
                k = 1;
            }
            // Pushed again so that the children get the matrix as it is after the update.
            pop_matrix(rdram, ctx);
            push_matrix(rdram, ctx, node);
        }
    }
    for (std::uint32_t c = load_u32(rdram, node + kNodeFirstChild); c != 0; c = load_u32(rdram, c + kNodeNext))
        callv(rdram, ctx, func_80028A90, {c, k});
    pop_matrix(rdram, ctx);
}

// Re-links an object node under the active area.
TARVO_FUNC(func_8002909C) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    // The node must be an object node. Byte +0x24 is handed on as the third argument, which keeps
    // front nodes ahead of the others.
    callv(rdram, ctx, func_800A2620, {node, load_u32(rdram, kActiveAreaRoot), load_u8(rdram, node_descriptor(rdram, node) + 0x24)});
}

// Re-links the object grandchildren of a root's visible object children under a1.
TARVO_FUNC(func_800290C8) {
    const std::uint32_t root = arg_u32(ctx, 0), target = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    for (std::uint32_t c = load_u32(rdram, root + kNodeFirstChild); c != 0; c = load_u32(rdram, c + kNodeNext)) {
        if (load_u32(rdram, c + kNodeType) != 2) continue;
        // Relies on the front nodes coming first: the first object without byte +0x24 ends the
        // whole pass.
        if (load_u8(rdram, node_descriptor(rdram, c) + 0x24) == 0) return;
        for (std::uint32_t g = load_u32(rdram, c + kNodeFirstChild); g != 0;) {
            // Read before the relinking, which moves the grandchild out of this list.
            const std::uint32_t next = load_u32(rdram, g + kNodeNext);
            if (load_u32(rdram, g + kNodeType) == 2) callv(rdram, ctx, func_800A2620, {g, target, 0});
            g = next;
        }
    }
}

// Re-links the focus node's object children, then the grandchildren of both area roots.
TARVO_FUNC(func_8002918C) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t focus = focus_by_call(rdram, ctx);
    for (std::uint32_t c = load_u32(rdram, focus + kNodeFirstChild); c != 0;) {
        const std::uint32_t next = load_u32(rdram, c + kNodeNext);
        if (load_u32(rdram, c + kNodeType) == 2)
            callv(rdram, ctx, func_800A2620, {c, load_u32(rdram, kActiveAreaRoot), load_u8(rdram, node_descriptor(rdram, c) + 0x24)});
        c = next;
    }
    const std::uint32_t active = load_u32(rdram, kActiveAreaRoot);
    // Root and target are the same, so objects held by front nodes move up one level to stand
    // directly under their area root.
    callv(rdram, ctx, func_800290C8, {active, active});
    const std::uint32_t pool = load_u32(rdram, kAreaPoolRoot);
    callv(rdram, ctx, func_800290C8, {pool, pool});
}

// Whether a node lies in the active area (directly or one level down) and carries its bit.
TARVO_FUNC(func_800292AC) {
    const std::uint32_t node = arg_u32(ctx, 0);
    const std::uint32_t active = load_u32(rdram, kActiveAreaRoot), parent = load_u32(rdram, node + kNodeParent);
    // The parent is tested for 0 before its own parent is read; a node without a parent is not in
    // the active area.
    const bool under = parent == active || (parent != 0 && load_u32(rdram, parent + kNodeParent) == active);
    // For a node that is not an object node, the object word itself is taken as the address whose
    // byte +0x25 is read.
    const std::uint32_t d = load_u32(rdram, node + kNodeType) == 2 ? node_descriptor(rdram, node) : load_u32(rdram, node + kNodeObject);
    set_ret(ctx, under && (load_u8(rdram, d + 0x25) & 4u) ? 1u : 0u);
}

// Stores a value in the model's tracking record (and clears its bit 0x10000 for 0).
TARVO_FUNC(func_80029B30) {
    const std::uint32_t node = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t m = callv(rdram, ctx, func_80031C94, {load_u32(rdram, node_object(rdram, node) + 8)});
    // A node without a model, or a model without a tracking record, is left unchanged.
    if (m == 0) return;
    const std::uint32_t rec = load_u32(rdram, m + 0x150);
    if (rec == 0) return;
    store_u32(rdram, rec + 0xA4, value);
    if (value == 0) store_u32(rdram, rec + 4, load_u32(rdram, rec + 4) & ~0x10000u);
}

// The model the descriptor's word +4 selects, or 0.
TARVO_FUNC(func_80029BB0) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t w = load_u32(rdram, node_descriptor(rdram, node) + 4);
    if (w == 0) return set_ret(ctx, 0);
    // The answer of func_8002C78C is already in the return register and becomes this function's
    // result, so no other call may be added after it.
    callv(rdram, ctx, func_8002C78C, {w});
}

// Frame hook: the root motion of the frames after `pose`. The average root translation
// (a vector) goes to the model's +0x54..+0x5C; when a pose was given, the node turns by the
// product of the root rotations (a 3x3 matrix). Either answer is 0 for a clip without data
// (no rotation held) and is then not used.
TARVO_FUNC(func_80029BE0) {
    const std::uint32_t node = arg_u32(ctx, 0);
    // The pose number is the low halfword, sign-extended, so 0xFFFF is passed on as -1.
    const std::uint32_t pose = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(arg_u32(ctx, 1))));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t m = callv(rdram, ctx, func_80031C94, {load_u32(rdram, node_object(rdram, node) + 8)});
    // Both answers are fetched before either is applied, so turning the node cannot affect the
    // translation.
    const std::uint32_t velocity = callv(rdram, ctx, func_800386B4, {m, pose});
    const std::uint32_t rotation = callv(rdram, ctx, func_8003886C, {m, pose});
    if (velocity != 0)
        for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, m + 0x54 + i, load_u32(rdram, velocity + i));
    if (pose != 0 && rotation != 0) callv(rdram, ctx, func_8006A52C, {node, rotation});
}

// Model switch.
TARVO_FUNC(func_80029C84) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    // Looks the descriptor up at each use, because the calls between the two tests may change it
    // or its record.
    auto record_set = [&] {
        const std::uint32_t rec = load_u32(rdram, node_descriptor(rdram, node) + 0xC);
        return rec != 0 && load_u32(rdram, rec) != 0;
    };
    callv(rdram, ctx, func_8002F0EC, {node});
    if (callv(rdram, ctx, func_8002F130, {node}) == 0 || !record_set()) return;
    const std::uint32_t first = load_u32(rdram, node_descriptor(rdram, node));
    std::uint32_t count = 0;
    if (first != 0) {
        // Counts in 16 bits, so 65535 goes to 0. The global below keeps the low byte: a count of
        // 256 is stored there as 0. Without a first record the count is 0.
        count = (load_u16(rdram, first + 0xEC) + 1u) & 0xFFFFu;
        store_u16(rdram, first + 0xEC, static_cast<std::uint16_t>(count));
    }
    store_u8(rdram, kModelSwitchCount, static_cast<std::uint8_t>(count));
    if (callv(rdram, ctx, func_80042398, {node}) == 0 && record_set()) callv(rdram, ctx, func_80042354, {node});
}

// Model animation step through the animation table.
TARVO_FUNC(func_80029D44) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t object = node_object(rdram, node);
    const std::uint32_t m = callv(rdram, ctx, func_80031C94, {load_u32(rdram, object + 8)});
    if (m == 0) return;
    const std::uint32_t v = callv(rdram, ctx, func_80029BB0, {node});
    // The step is told of a change before it runs. This also happens when the new value is 0, and
    // the function then returns without animating.
    if (v != load_u32(rdram, m + 4)) callv(rdram, ctx, func_80068114, {m, v});
    if (v == 0) return;
    // Taken before the animation routine runs; it is passed to that routine and then to
    // func_80031CB4 after the step.
    const std::uint32_t saved = callv(rdram, ctx, func_80031CA4, {load_u32(rdram, object + 8)});
    callv(rdram, ctx, func_80068960, {node});
    // Divides in double precision and rounds once to float, so a step of 50 gives 0.05.
    const float t = static_cast<float>(unsigned_word(rdram, load_u32(rdram, kFrameStep)) / 1000.0);
    // The target comes from a table, so its registers are loaded by hand. This has to follow the
    // call to func_80068960, which would overwrite them.
    set_fpr_f32(ctx, 12, t);
    set_reg(ctx, a0, m);
    set_reg(ctx, a1, v);
    set_reg(ctx, a2, node);
    set_reg(ctx, a3, saved);
    // The table index is the selected value, at least 1 here because 0 has already returned. Each
    // value in use needs a filled entry.
    call_vram(rdram, ctx, load_u32(rdram, kAnimationTable + 4 * v));
    // With bit 0x4000 set, the model's first word is refreshed from word +4 of its tracking
    // record, whose pointer must then be valid.
    if (load_u32(rdram, m + 0xC) & 0x4000u) store_u32(rdram, m, load_u32(rdram, load_u32(rdram, m + 0x150) + 4));
    callv(rdram, ctx, func_80068960, {node});
    callv(rdram, ctx, func_80031CB4, {saved, v});
}

// Model step of the per-node update.
TARVO_FUNC(func_80029E78) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    std::uint32_t d = node_descriptor(rdram, node);
    std::uint32_t flags = load_u32(rdram, d + 0x20);
    // Flags 0x800 and 0x1000 together stop the model step completely; either one alone does not.
    if ((flags & 0x800u) && (flags & 0x1000u)) return;
    // The model switch is left out with flag 0x10000, or with 0x80000 while the node is far. With
    // 0x80000 on a near node it still runs.
    if (!(flags & 0x10000u) && (!(flags & 0x80000u) || !(load_u8(rdram, d + 0x25) & 0x80u))) {
        callv(rdram, ctx, func_80029C84, {node});
        // The switch can change or remove the descriptor, so the pointer and the flags are both
        // read again before the tests below.
        d = node_descriptor(rdram, node);
        if (d == 0) return;
        flags = load_u32(rdram, d + 0x20);
    }
    if (flags & 0x8000u) return;
    // After flag 0x8000 has been ruled out, flag 0x400000 saves the animation step for far nodes,
    // and near ones still get it.
    if (!(flags & 0x400000u) || !(load_u8(rdram, d + 0x25) & 0x80u)) callv(rdram, ctx, func_80029D44, {node});
}
