// Translated game functions, file 42 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include <vector>

#include "game_calls.hpp"
#include "game_input.hpp"

using namespace tarvo::kit;
namespace gin = tarvoed::input;

namespace {
// The heap guard value, built in a word of the routine's own frame (sp - 8 on entry) and
// moved byte by byte, so it may sit at any byte address.
constexpr std::uint32_t kGuardWord = 0xE123456Eu;
}  // namespace

// Empty routine.
TARVO_FUNC(func_8009A8A0) {}

// Writes the four guard bytes at a0; nothing when a0 + 4 wraps.
TARVO_FUNC(func_8009A8A8) {
    const std::uint32_t dst = arg_u32(ctx, 0);
    const std::uint32_t word = reg_u32(ctx, sp) - 8;
    store_u32(rdram, word, kGuardWord);
    for (std::uint32_t i = 0; dst + i < dst + 4; ++i) store_u8(rdram, dst + i, load_u8(rdram, word + i));
}

// v0 = 1 when the four bytes at a0 are the guard bytes.
TARVO_FUNC(func_8009A8EC) {
    const std::uint32_t src = arg_u32(ctx, 0);
    const std::uint32_t word = reg_u32(ctx, sp) - 8;
    store_u32(rdram, word, kGuardWord);
    std::uint32_t i = 0;
    while (src + i < src + 4) {
        if (load_u8(rdram, src + i) != load_u8(rdram, word + i)) break;
        ++i;
    }
    set_ret(ctx, i == 4 ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Input library: device slots with a description, a current sample and a short history each.
// Every function answers 0x7FFE (true), 0x7FFD (false), 0x7FFF (error, reason in the
// last-error word) or 0 for a successful action.

namespace {

std::uint32_t fail(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code) {
    store_u32(rdram, gin::kInputLastError, code);
    set_ret(ctx, gin::kInputError);
    return gin::kInputError;
}
// The library is started; v0 is set on failure.
bool input_ready(std::uint8_t* rdram, cpu_context* ctx) {
    if (load_u16(rdram, gin::kInputReady) != 0) return true;
    fail(rdram, ctx, gin::kErrNotReady);
    return false;
}
// Started and a device number with bits 4 to 15 clear; the slot is dev & 0xF.
bool device_checks(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t dev) {
    if (!input_ready(rdram, ctx)) return false;
    if ((dev & 0xFFF0u) != 0) {
        fail(rdram, ctx, gin::kErrBadDevice);
        return false;
    }
    return true;
}
// The device checks, then the device's enable bit.
bool enabled_checks(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t dev) {
    if (!device_checks(rdram, ctx, dev)) return false;
    if (((load_u16(rdram, gin::kInputEnabledMask) >> (dev & 0xF)) & 1) == 0) {
        fail(rdram, ctx, gin::kErrNotEnabled);
        return false;
    }
    return true;
}
std::uint32_t slot_word(std::uint8_t* rdram, std::uint32_t table, std::uint32_t d) { return load_u32(rdram, table + 4 * d); }

// Hands a pending memory-manager error on to the game's error reporter; `code` tells an
// allocation (1) from a release (18). The frame is the caller's, for the stack words.
void heap_error_check(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t code) {
    const std::uint32_t pending = callv(rdram, ctx, func_80077EEC, {load_u8(rdram, gin::kMemoryModuleId), 0});
    if (static_cast<std::int16_t>(pending) == 0) return;
    callv(rdram, ctx, func_80078054, {0});
    frame.set_arg(rdram, 4, 0xFFFFFFFFu);
    frame.set_arg(rdram, 5, 255);
    frame.set_arg(rdram, 6, 255);
    frame.set_arg(rdram, 7, 0);
    callv(rdram, ctx, func_800781BC, {gin::kInputModuleId, load_u8(rdram, gin::kInputModuleByte), 0, code});
}
void bind_heap(std::uint8_t* rdram, cpu_context* ctx) {
    callv(rdram, ctx, func_8009BE94, {load_u8(rdram, gin::kInputModuleByte), 0, 0});
}
std::uint32_t input_alloc(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t size) {
    bind_heap(rdram, ctx);
    const std::uint32_t p = callv(rdram, ctx, func_8009AD04, {size, 0});
    heap_error_check(rdram, ctx, frame, gin::kHeapCodeAlloc);
    return p;
}
void input_free(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t p) {
    bind_heap(rdram, ctx);
    callv(rdram, ctx, func_8009B0AC, {p, 0});
    heap_error_check(rdram, ctx, frame, gin::kHeapCodeFree);
}

}  // namespace

// Starts the library with a history of a0 entries; nothing when it is already started. v0 = 0.
TARVO_FUNC(func_80098F60) {
    const std::uint32_t length = arg_u32(ctx, 0);
    if (load_u16(rdram, gin::kInputReady) == 1) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800162C0, {gin::kInputBlock, 0, gin::kInputBlockSize});
    callv(rdram, ctx, func_800162C0, {gin::kInputDescs, 0, 64});
    callv(rdram, ctx, func_800162C0, {gin::kInputSamples, 0, 64});
    callv(rdram, ctx, func_800162C0, {gin::kInputHistories, 0, 64});
    store_u16(rdram, gin::kInputSlotCount, 4);
    store_u16(rdram, gin::kInputHistoryLength, static_cast<std::uint16_t>(length));
    store_u16(rdram, gin::kInputOpenCount, 0);
    store_u16(rdram, gin::kInputReady, 1);
    store_u16(rdram, gin::kInputEnabledMask, 0);
    set_ret(ctx, 0);
}

// Releases the records of every open slot and clears the enable mask; v0 = 0.
TARVO_FUNC(func_80099434) {
    if (load_u16(rdram, gin::kInputReady) != 1) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t tables[3] = {gin::kInputDescs, gin::kInputSamples, gin::kInputHistories};
    for (std::uint32_t n = 0; n < 16; ++n) {
        for (std::uint32_t t : tables) {
            const std::uint32_t p = slot_word(rdram, t, n);
            if (p != 0) input_free(rdram, ctx, frame, p);
        }
        for (std::uint32_t t : tables) store_u32(rdram, t + 4 * n, 0);
    }
    store_u16(rdram, gin::kInputEnabledMask, 0);
    store_u16(rdram, gin::kInputOpenCount, 0);
    set_ret(ctx, 0);
}

// Opens device a0: description, sample and history from the heap; v0 = the slot or 0x7FFF.
// The sample comes from the heap uncleared; it is zeroed here so that the history position
// and count of a new device start at 0.
TARVO_FUNC(func_80099640) {
    const std::uint32_t dev = arg_u32(ctx, 0);
    if (!device_checks(rdram, ctx, dev)) return;
    const std::uint32_t d = dev & 0xF;
    if (slot_word(rdram, gin::kInputDescs, d) != 0) return (void)fail(rdram, ctx, gin::kErrAlreadyOpen);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t desc = input_alloc(rdram, ctx, frame, gin::kDescSize);
    store_u32(rdram, gin::kInputDescs + 4 * d, desc);
    if (desc == 0) return (void)fail(rdram, ctx, gin::kErrNoMemory);
    callv(rdram, ctx, func_8009A6D0, {d, desc});
    const std::uint32_t sample = input_alloc(rdram, ctx, frame, gin::kSampleSize);
    store_u32(rdram, gin::kInputSamples + 4 * d, sample);
    if (sample == 0) {
        input_free(rdram, ctx, frame, desc);
        store_u32(rdram, gin::kInputDescs + 4 * d, 0);
        store_u32(rdram, gin::kInputSamples + 4 * d, 0);
        return (void)fail(rdram, ctx, gin::kErrNoMemory);
    }
    for (std::uint32_t i = 0; i < gin::kSampleSize; i += 4) store_u32(rdram, sample + i, 0);
    const std::uint32_t r = callv(rdram, ctx, func_800963A0, {d});
    store_u16(rdram, desc + gin::kDescProbe, r == gin::kInputFalse ? gin::kPortUnprobed : gin::kPortProbed);
    const std::uint32_t length = static_cast<std::uint32_t>(load_s16(rdram, gin::kInputHistoryLength));
    const std::uint32_t history = input_alloc(rdram, ctx, frame, length * gin::kHistoryEntrySize);
    store_u32(rdram, gin::kInputHistories + 4 * d, history);
    if (history != 0) {
        store_u16(rdram, gin::kInputOpenCount, static_cast<std::uint16_t>(load_u16(rdram, gin::kInputOpenCount) + 1));
        return set_ret(ctx, d);
    }
    input_free(rdram, ctx, frame, desc);
    input_free(rdram, ctx, frame, sample);
    store_u32(rdram, gin::kInputDescs + 4 * d, 0);
    store_u32(rdram, gin::kInputSamples + 4 * d, 0);
    fail(rdram, ctx, gin::kErrNoMemory);
}

// v0 = the number of sampled slots, or 0x7FFF when the library is not started.
TARVO_FUNC(func_80099C0C) {
    if (!input_ready(rdram, ctx)) return;
    set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, gin::kInputSlotCount))));
}

// v0 = 0x7FFE when device a0 was probed at open, 0x7FFD when not or when the slot is closed
// (which still records the not-open error).
TARVO_FUNC(func_80099C3C) {
    const std::uint32_t dev = arg_u32(ctx, 0);
    if (!device_checks(rdram, ctx, dev)) return;
    const std::uint32_t desc = slot_word(rdram, gin::kInputDescs, dev & 0xF);
    if (desc == 0) {
        store_u32(rdram, gin::kInputLastError, gin::kErrNotOpen);
        return set_ret(ctx, gin::kInputFalse);
    }
    set_ret(ctx, load_u16(rdram, desc + gin::kDescProbe) != gin::kPortUnprobed ? gin::kInputTrue : gin::kInputFalse);
}

// Enables the open device a0; v0 = 0 or 0x7FFF.
TARVO_FUNC(func_80099CB8) {
    const std::uint32_t dev = arg_u32(ctx, 0);
    if (!device_checks(rdram, ctx, dev)) return;
    const std::uint32_t d = dev & 0xF;
    if (slot_word(rdram, gin::kInputDescs, d) == 0) return (void)fail(rdram, ctx, gin::kErrNotOpen);
    store_u16(rdram, gin::kInputEnabledMask, static_cast<std::uint16_t>(load_u16(rdram, gin::kInputEnabledMask) | (1u << d)));
    set_ret(ctx, 0);
}

// Disables the enabled device a0; v0 = 0 or 0x7FFF.
TARVO_FUNC(func_80099D38) {
    const std::uint32_t dev = arg_u32(ctx, 0);
    if (!enabled_checks(rdram, ctx, dev)) return;
    store_u16(rdram, gin::kInputEnabledMask, static_cast<std::uint16_t>(load_u16(rdram, gin::kInputEnabledMask) & ~(1u << (dev & 0xF))));
    set_ret(ctx, 0);
}

// Writes the default description at a1 (a0 is not read): stick ranges -100..100, dead zones
// -5..5, 16 buttons, two axes. v0 = 0.
TARVO_FUNC(func_8009A6D0) {
    const std::uint32_t desc = arg_u32(ctx, 1);
    store_u16(rdram, desc + 0x00, 0);
    store_u16(rdram, desc + 0x02, 0);
    store_u16(rdram, desc + 0x04, 2);
    store_u16(rdram, desc + gin::kDescButtonWidth, 16);
    store_u32(rdram, desc + gin::kDescXMin, static_cast<std::uint32_t>(-100));
    store_u32(rdram, desc + gin::kDescXMax, 100);
    store_u32(rdram, desc + gin::kDescXDeadHigh, 5);
    store_u32(rdram, desc + gin::kDescXDeadLow, static_cast<std::uint32_t>(-5));
    store_u32(rdram, desc + gin::kDescYMin, static_cast<std::uint32_t>(-100));
    store_u32(rdram, desc + gin::kDescYMax, 100);
    store_u32(rdram, desc + gin::kDescYDeadHigh, 5);
    store_u32(rdram, desc + gin::kDescYDeadLow, static_cast<std::uint32_t>(-5));
    set_ret(ctx, 0);
}

// ---------------------------------------------------------------------------------------
// Input library: the per-frame sampling.

// One update of every enabled device among the first slot-count slots; with mode 1 a device
// that was not probed at open ends the pass. v0 = 0.
TARVO_FUNC(func_80099020) {
    const std::uint32_t mode = arg_u32(ctx, 0);
    const std::uint32_t counter = load_u32(rdram, gin::kInputFrameCounter);
    store_u16(rdram, gin::kInputReady, 1);
    store_u32(rdram, gin::kInputFrameCounter, counter + 1);
    set_ret(ctx, 0);
    if (load_s16(rdram, gin::kInputSlotCount) <= 0) return;
    StackFrame frame(ctx, 0x38);
    for (std::uint32_t d = 0; d < static_cast<std::uint16_t>(load_s16(rdram, gin::kInputSlotCount)); d = (d + 1) & 0xFFFF) {
        if (((load_u16(rdram, gin::kInputEnabledMask) >> d) & 1) == 0) continue;
        const std::uint32_t desc = slot_word(rdram, gin::kInputDescs, d);
        if (mode == 1 && load_u16(rdram, desc + gin::kDescProbe) == gin::kPortUnprobed) return set_ret(ctx, 0);
        const std::uint32_t sample = slot_word(rdram, gin::kInputSamples, d);
        callv(rdram, ctx, func_8009A720, {d, sample, desc});
        callv(rdram, ctx, func_8009A824, {d, sample, desc});
        // Append the sample to the device's history.
        const std::uint32_t hist = slot_word(rdram, gin::kInputHistories, d);
        const std::int32_t length = load_s16(rdram, gin::kInputHistoryLength);
        const std::uint32_t stamp = load_u32(rdram, gin::kInputFrameCounter);
        auto put = [&](std::uint32_t n) {
            const std::uint32_t e = hist + gin::kHistoryEntrySize * n;
            store_u32(rdram, e + gin::kHistDir, load_u32(rdram, sample + gin::kSampleDir));
            store_u32(rdram, e + gin::kHistButtons, load_u32(rdram, sample + gin::kSampleButtons));
            store_u32(rdram, e + gin::kHistY, load_u32(rdram, sample + gin::kSampleY));
            store_u32(rdram, e + gin::kHistX, load_u32(rdram, sample + gin::kSampleX));
        };
        const std::int32_t count = load_s16(rdram, sample + gin::kSampleCount);
        if (count == 0) {
            put(0);
            store_u32(rdram, sample + gin::kSampleStamp, stamp);
            store_u16(rdram, sample + gin::kSampleCount, 1);
            continue;
        }
        const std::int32_t p = load_u16(rdram, sample + gin::kSamplePos);
        const std::uint32_t n = (length - 1 >= p + 1) ? static_cast<std::uint32_t>(p + 1) : 0;
        put(n);
        store_u32(rdram, sample + gin::kSampleStamp, stamp);
        store_u16(rdram, sample + gin::kSamplePos, static_cast<std::uint16_t>(n));
        if (count != length) store_u16(rdram, sample + gin::kSampleCount, static_cast<std::uint16_t>(count + 1));
    }
    set_ret(ctx, 0);
}

// Reads device a0's pad record (through the demo-aware fetch), limits its stick to the
// description's range and dead zone in the record itself, and stores stick and buttons in the
// sample at a1. v0 = 0.
TARVO_FUNC(func_8009A720) {
    const std::uint32_t dev = static_cast<std::uint32_t>(static_cast<std::int16_t>(arg_u32(ctx, 0)));
    const std::uint32_t sample = arg_u32(ctx, 1), desc = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t pad = callv(rdram, ctx, func_800969C8, {dev});
    auto clamp = [&](std::uint32_t at, std::uint32_t lo_off, std::uint32_t hi_off) {
        const std::int32_t v = load_s8(rdram, at);
        const std::int32_t hi = load_s32(rdram, desc + hi_off), lo = load_s32(rdram, desc + lo_off);
        if (v > hi) store_u8(rdram, at, static_cast<std::uint8_t>(hi));
        else if (v < lo) store_u8(rdram, at, static_cast<std::uint8_t>(lo));
    };
    auto dead_zone = [&](std::uint32_t at, std::uint32_t low_off, std::uint32_t high_off) {
        const std::int32_t v = load_s8(rdram, at);
        if (load_s32(rdram, desc + low_off) < v && v < load_s32(rdram, desc + high_off)) store_u8(rdram, at, 0);
    };
    clamp(pad + 2, gin::kDescXMin, gin::kDescXMax);
    clamp(pad + 3, gin::kDescYMin, gin::kDescYMax);
    dead_zone(pad + 2, gin::kDescXDeadLow, gin::kDescXDeadHigh);
    dead_zone(pad + 3, gin::kDescYDeadLow, gin::kDescYDeadHigh);
    store_u32(rdram, sample + gin::kSampleY, static_cast<std::uint32_t>(-load_s8(rdram, pad + 3)));
    std::int32_t x = load_s8(rdram, pad + 2);
    if (load_u32(rdram, gin::kViewFlip) != 0) x = -x;
    store_u32(rdram, sample + gin::kSampleX, static_cast<std::uint32_t>(x));
    store_u32(rdram, sample + gin::kSampleButtons, load_u16(rdram, pad));
    set_ret(ctx, 0);
}

// Direction bits of the sample at a1 from its stick and the description's dead-zone bounds.
TARVO_FUNC(func_8009A824) {
    const std::uint32_t sample = arg_u32(ctx, 1), desc = arg_u32(ctx, 2);
    store_u32(rdram, sample + gin::kSampleDir, 0);
    std::uint32_t bits = 0;
    const std::int32_t x = load_s32(rdram, sample + gin::kSampleX);
    if (x < load_s32(rdram, desc + gin::kDescXDeadLow)) bits = gin::kDirLeft;
    else if (x > load_s32(rdram, desc + gin::kDescXDeadHigh)) bits = gin::kDirRight;
    const std::int32_t y = load_s32(rdram, sample + gin::kSampleY);
    if (y < load_s32(rdram, desc + gin::kDescYDeadLow)) bits |= gin::kDirUp;
    else if (y > load_s32(rdram, desc + gin::kDescYDeadHigh)) bits |= gin::kDirDown;
    store_u32(rdram, sample + gin::kSampleDir, bits);
}

// ---------------------------------------------------------------------------------------
// Input library: queries of one device's sample and its previous history entry.

namespace {

enum class Edge { Held, Pressed, Released };

// Answers whether `mask` (the word at `field` of sample and history entry) is held, newly
// down or newly up; all-bits for down, no-bits for up. `buttons` adds the button-width check.
void input_query(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t dev, std::uint32_t mask, std::uint32_t field,
                 Edge edge, bool buttons) {
    if (!enabled_checks(rdram, ctx, dev)) return;
    const std::uint32_t d = dev & 0xF;
    if (buttons) {
        const std::uint32_t width = load_u16(rdram, slot_word(rdram, gin::kInputDescs, d) + gin::kDescButtonWidth) & 31;
        if ((mask >> width) != 0) return (void)fail(rdram, ctx, gin::kErrButtonRange);
    }
    const std::uint32_t sample = slot_word(rdram, gin::kInputSamples, d);
    const std::uint32_t now = load_u32(rdram, sample + field) & mask;
    if (edge == Edge::Held) return set_ret(ctx, now == mask ? gin::kInputTrue : gin::kInputFalse);
    if (load_s16(rdram, sample + gin::kSampleCount) < 2) return set_ret(ctx, gin::kInputFalse);
    const std::uint32_t pos = load_u16(rdram, sample + gin::kSamplePos);
    const std::uint32_t prev_index =
        pos == 0 ? static_cast<std::uint32_t>(load_s16(rdram, gin::kInputHistoryLength) - 1) : pos - 1;
    // History entries keep direction bits at +0x00 and buttons at +0x04, as the sample does.
    const std::uint32_t before =
        load_u32(rdram, slot_word(rdram, gin::kInputHistories, d) + gin::kHistoryEntrySize * prev_index + field) & mask;
    const bool yes = edge == Edge::Pressed ? (now == mask && before == 0) : (now == 0 && before == mask);
    set_ret(ctx, yes ? gin::kInputTrue : gin::kInputFalse);
}

}  // namespace

// Stick position of device a0 on axis a1 as a fraction of its range, stored as a console double
// at a2; v0 = 0, or 0x7FFF (an unknown axis leaves the last-error word as it is).
TARVO_FUNC(func_800992C4) {
    const std::uint32_t dev = arg_u32(ctx, 0), axis = arg_u32(ctx, 1) & 0xFFFF, out = arg_u32(ctx, 2);
    if (!enabled_checks(rdram, ctx, dev)) return;
    if (axis != 1 && axis != 2 && axis != 4 && axis != 8 && axis != 16 && axis != 32) return set_ret(ctx, gin::kInputError);
    const std::uint32_t d = dev & 0xF;
    const std::uint32_t desc = slot_word(rdram, gin::kInputDescs, d), sample = slot_word(rdram, gin::kInputSamples, d);
    double value = 0.0, centre = 0.0, half = 0.0;
    if (axis == 1 || axis == 2) {
        const bool x = axis == 1;
        const std::int32_t lo = load_s32(rdram, desc + (x ? gin::kDescXMin : gin::kDescYMin));
        const std::int32_t hi = load_s32(rdram, desc + (x ? gin::kDescXMax : gin::kDescYMax));
        const double k = load_f64(rdram, x ? gin::kAxisKx : gin::kAxisKy);
        centre = static_cast<double>(hi + lo) / k;
        half = static_cast<double>(hi - lo) / k;
        value = static_cast<double>(load_s32(rdram, sample + (x ? gin::kSampleX : gin::kSampleY)));
    }
    const std::uint64_t bits = std::bit_cast<std::uint64_t>((value - centre) / half);
    store_u32(rdram, out, static_cast<std::uint32_t>(bits >> 32));
    store_u32(rdram, out + 4, static_cast<std::uint32_t>(bits));
    set_ret(ctx, 0);
}

// Stick direction held now (left, right, up, down).
TARVO_FUNC(func_80099DB4) { input_query(rdram, ctx, arg_u32(ctx, 0), gin::kDirLeft, gin::kSampleDir, Edge::Held, false); }
TARVO_FUNC(func_80099E38) { input_query(rdram, ctx, arg_u32(ctx, 0), gin::kDirRight, gin::kSampleDir, Edge::Held, false); }
TARVO_FUNC(func_80099EBC) { input_query(rdram, ctx, arg_u32(ctx, 0), gin::kDirUp, gin::kSampleDir, Edge::Held, false); }
TARVO_FUNC(func_80099F40) { input_query(rdram, ctx, arg_u32(ctx, 0), gin::kDirDown, gin::kSampleDir, Edge::Held, false); }
// Stick direction newly entered (left, right, up, down).
TARVO_FUNC(func_80099FC4) { input_query(rdram, ctx, arg_u32(ctx, 0), gin::kDirLeft, gin::kSampleDir, Edge::Pressed, false); }
TARVO_FUNC(func_8009A0A0) { input_query(rdram, ctx, arg_u32(ctx, 0), gin::kDirRight, gin::kSampleDir, Edge::Pressed, false); }
TARVO_FUNC(func_8009A17C) { input_query(rdram, ctx, arg_u32(ctx, 0), gin::kDirUp, gin::kSampleDir, Edge::Pressed, false); }
TARVO_FUNC(func_8009A258) { input_query(rdram, ctx, arg_u32(ctx, 0), gin::kDirDown, gin::kSampleDir, Edge::Pressed, false); }
// Buttons a1 all held; all newly down; all newly up.
TARVO_FUNC(func_8009A334) { input_query(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), gin::kSampleButtons, Edge::Held, true); }
TARVO_FUNC(func_8009A3E8) { input_query(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), gin::kSampleButtons, Edge::Pressed, true); }
TARVO_FUNC(func_8009A4E8) { input_query(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), gin::kSampleButtons, Edge::Released, true); }
// Stick directions a1 all newly left.
TARVO_FUNC(func_8009A5E8) { input_query(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), gin::kSampleDir, Edge::Released, false); }

// ---------------------------------------------------------------------------------------
// Demo input playback: the end of a demo and the demo-aware pad fetch.

namespace {
constexpr std::uint32_t kDemoState = 0x800C4480u, kDemoStep = 0x800C4484u, kDemoTag = 0x800C4488u;
constexpr std::uint32_t kDemoCount = 0x800CB540u, kDemoPad = 0x800CB554u;
constexpr std::uint32_t kDemoOff = 0, kDemoRequested = 3, kDemoPlaying = 4;
}  // namespace

// Ends the demo: the scene's nodes let go of what the demo started, the game returns to its
// menu when a demo game ran, and the random numbers start from the CPU count again.
TARVO_FUNC(func_80096860) {
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, kDemoState, kDemoOff);
    store_u8(rdram, 0x800E282Fu, 0);
    callv(rdram, ctx, func_800968D8, {load_u32(rdram, 0x800DD06Cu)});
    if (load_u8(rdram, 0x800F17E8u) != 0) {
        store_u8(rdram, 0x800BF8C0u, 0);
        callv(rdram, ctx, func_8003F648, {6});
        store_u8(rdram, 0x800BF531u, 1);
        call_func(func_800A5AF8, rdram, ctx);
    }
    call_func(osGetCount_tarvo, rdram, ctx);
    callv(rdram, ctx, func_8009C080, {reg_u32(ctx, v0)});
    call_func(func_8009C1FC, rdram, ctx);
}

// The recursive node walk of a demo's end (the next child is taken before a child is visited).
TARVO_FUNC(func_800968D8) {
    const std::uint32_t n = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (load_u32(rdram, n) == 2) {
        const std::uint32_t d = load_u32(rdram, n + 4);
        const std::uint32_t target = load_u32(rdram, d + 0xC);
        if (target != 0) callv(rdram, ctx, func_80042A34, {target, 0});
        return;
    }
    for (std::uint32_t m = load_u32(rdram, n + 8); m != 0;) {
        const std::uint32_t next = callv(rdram, ctx, func_800A2368, {m});
        callv(rdram, ctx, func_800968D8, {m});
        m = next;
    }
}

// Outside a demo the random numbers restart from seed 1 each time.
TARVO_FUNC(func_80096954) {
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, kDemoState) != kDemoPlaying) call_func(func_80096630, rdram, ctx);
}

TARVO_FUNC(func_80096980) { set_ret(ctx, load_u32(rdram, kDemoState)); }

// The recorded pad; the demo ends first once its records are used up (a0 is not read).
TARVO_FUNC(func_8009698C) {
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, kDemoStep) >= load_u32(rdram, kDemoCount)) call_func(func_80096860, rdram, ctx);
    set_ret(ctx, kDemoPad);
}

// Pad record of controller a0: live, or the recorded one while a demo plays.
TARVO_FUNC(func_800969C8) {
    const std::uint32_t n = static_cast<std::uint32_t>(static_cast<std::int16_t>(arg_u32(ctx, 0)));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t p = callv(rdram, ctx, func_80095E7C, {n});
    switch (load_u32(rdram, kDemoState)) {
    case kDemoRequested:
        store_u32(rdram, kDemoState, kDemoPlaying);
        call_func(func_80096A8C, rdram, ctx);
        return set_ret(ctx, p);
    case kDemoPlaying:
        if (load_u16(rdram, p) != 0) {
            call_func(func_80096860, rdram, ctx);
            callv(rdram, ctx, func_800162C0, {p, 0, 6});
            return set_ret(ctx, p);
        }
        // argcheck: unused a0
        return set_ret(ctx, callv(rdram, ctx, func_8009698C, {n}));
    case kDemoOff:
        return set_ret(ctx, p);
    default:
        return set_ret(ctx, 0);
    }
}

// Reads the next recorded record; v0 = its tag byte.
TARVO_FUNC(func_80096A8C) {
    StackFrame frame(ctx, 0x18);
    call_func(func_8009665C, rdram, ctx);
    set_ret(ctx, load_u32(rdram, kDemoTag));
}

// ---------------------------------------------------------------------------------------
// Controller-pak save file: create and write, load with its two checks, delete, room check
// and the description of a file; pak text back to ASCII.

namespace {

constexpr std::uint32_t kCompany = 0x5A37u, kGameCode = 0x4E4D5045u;
constexpr std::uint32_t kHeaderTemplate = 0x800C8CE8u, kNameFormat = 0x800C8D08u, kPakDecode = 0x800C44B0u;
constexpr std::uint32_t kConfirmSound = 0x800C44E0u, kConfirmSoundId = 0x3000Cu, kSoundChannelWord = 0x800EBA54u;
constexpr std::uint32_t kPakNoFile = 5, kPakBadData = 6, kPakDirFull = 8;
constexpr std::uint32_t kMaxBody = 0x7FFF;  // the checksum loops count with a signed halfword
constexpr std::uint32_t kButtonA = 0x8000u, kButtonB = 0x4000u, kButtonStart = 0x1000u;

std::uint32_t pfs(std::uint32_t controller) { return gin::kPakFsRecords + gin::kPakFsSize * controller; }
void bus_take(std::uint8_t* rdram, cpu_context* ctx) { callv(rdram, ctx, osRecvMesg_tarvo, {gin::kSiAccessQueue, 0, 1}); }
void bus_give(std::uint8_t* rdram, cpu_context* ctx) { callv(rdram, ctx, osSendMesg_tarvo, {gin::kSiAccessQueue, 0, 0}); }
// The file size for a body of L bytes: L + 64 rounded up to whole 256-byte pages.
std::uint32_t file_size(std::uint32_t l) { return ((l + 63u) & ~0xFFu) + 256u; }
// One read or write of the pak file under the serial-bus token.
std::uint32_t pak_rw(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t p, std::uint32_t file,
                     std::uint32_t mode, std::uint32_t offset, std::uint32_t size, std::uint32_t buffer) {
    bus_take(rdram, ctx);
    frame.set_arg(rdram, 4, size);
    frame.set_arg(rdram, 5, buffer);
    const std::uint32_t r = callv(rdram, ctx, osPfsReadWriteFile_tarvo, {p, file, mode, offset});
    bus_give(rdram, ctx);
    return r;
}
std::uint32_t pak_state(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t p, std::uint32_t file, std::uint32_t state) {
    bus_take(rdram, ctx);
    const std::uint32_t r = callv(rdram, ctx, osPfsFileState_tarvo, {p, file, state});
    bus_give(rdram, ctx);
    return r;
}
// The checksum: body bytes unsigned plus header bytes +4..+18 signed, added to `sum`.
std::uint32_t checksum(const std::uint8_t* rdram, std::uint32_t header, std::uint32_t body, std::uint32_t l, std::uint32_t sum) {
    for (std::int16_t i = 0; i < static_cast<std::int32_t>(l); ++i) sum += load_u8(rdram, body + static_cast<std::uint32_t>(i));
    for (std::int16_t i = 4; i < 19; ++i) sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, header + static_cast<std::uint32_t>(i))));
    return sum;
}
// The confirm sound that ends every pak prompt.
void confirm_sound(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame) {
    if (load_u32(rdram, kConfirmSound) == 0)
        store_u32(rdram, kConfirmSound, callv(rdram, ctx, func_800A7C4C, {kConfirmSoundId}));
    frame.set_arg(rdram, 4, 0);
    callv(rdram, ctx, func_800A5780, {0xFFFFFFFFu, load_u32(rdram, kSoundChannelWord), load_u32(rdram, kConfirmSound), 0});
}
void draw_message(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t message, std::uint32_t row) {
    const std::uint32_t text = callv(rdram, ctx, func_8003DB94, {message});
    callv(rdram, ctx, func_80086078, {row, text});
}
// Newly pressed on controller 0: only INPUT_TRUE counts.
bool pressed(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t button) {
    return callv(rdram, ctx, func_8009A3E8, {0, button}) == gin::kInputTrue;
}
// Message m at row 62 and message 20 at row 94 until A is pressed, then the confirm sound.
void message_wait(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t m) {
    callv(rdram, ctx, func_800861C0, {0});
    draw_message(rdram, ctx, m, 62);
    draw_message(rdram, ctx, 20, 94);
    while (callv(rdram, ctx, func_8009A3E8, {0, kButtonA}) == gin::kInputFalse) call_func(func_8007838C, rdram, ctx);
    confirm_sound(rdram, ctx, frame);
    call_func(func_80086048, rdram, ctx);
}
// One pak character as ASCII.
std::uint8_t pak_char(const std::uint8_t* rdram, std::uint8_t c) {
    if (c >= 0x10 && c <= 0x19) return static_cast<std::uint8_t>(c | 0x20);
    if (c >= 0x1A && c <= 0x33) return static_cast<std::uint8_t>(c + 0x27);
    if (c >= 0x34 && c <= 0x41) return load_u8(rdram, kPakDecode + c);
    return ' ';
}
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// Creates and writes a save file of body a3 (sp+0x10 = L bytes) for controller a0 under the
// label a1 and extension a2; sp+0x14 receives the file number. v0 = 0 or the failing code.
// A body of 32768 bytes or more is refused with 5: the checksum loop could not end.
TARVO_FUNC(func_80096F34) {
    const std::uint32_t controller = arg_u32(ctx, 0), label = arg_u32(ctx, 1), ext_text = arg_u32(ctx, 2);
    const std::uint32_t body = arg_u32(ctx, 3), l = arg_u32(rdram, ctx, 4), number_out = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x80);
    const std::uint32_t name = frame.addr(0x20), ext = frame.addr(0x30), header = frame.addr(0x38);
    const std::uint32_t file = frame.addr(0x58), text = frame.addr(0x60);
    const std::uint32_t p = pfs(controller);
    store_u8(rdram, label + 3, 0);
    callv(rdram, ctx, func_8000C160, {text, kNameFormat, label});
    store_u8(rdram, label + 3, ' ');
    callv(rdram, ctx, func_80000BA0, {name, text, 16});
    callv(rdram, ctx, func_80000BA0, {ext, ext_text, 4});
    callv(rdram, ctx, func_8000328C, {header, 32});
    callv(rdram, ctx, func_8003D038, {header + 4});
    const std::uint32_t s = file_size(l);
    std::uint32_t r = kPakNoFile;
    if (l <= kMaxBody) {
        std::uint32_t sum = load_u32(rdram, header);
        for (std::int16_t i = 0; i < static_cast<std::int32_t>(l); ++i) sum += load_u8(rdram, body + static_cast<std::uint32_t>(i));
        store_u8(rdram, header + 15, load_u8(rdram, label + 4));
        store_u8(rdram, header + 16, load_u8(rdram, label + 5));
        store_u8(rdram, header + 17, load_u8(rdram, label + 6));
        store_u8(rdram, header + 18, load_u8(rdram, label + 8));
        store_u32(rdram, header, checksum(rdram, header, body, 0, sum));
        bus_take(rdram, ctx);
        frame.set_arg(rdram, 4, ext);
        frame.set_arg(rdram, 5, s);
        frame.set_arg(rdram, 6, file);
        r = callv(rdram, ctx, osPfsAllocateFile_tarvo, {p, kCompany, kGameCode, name});
        bus_give(rdram, ctx);
        if (r == 0) r = pak_rw(rdram, ctx, frame, p, load_u32(rdram, file), 1, 0, 32, header);
        if (r == 0) r = pak_rw(rdram, ctx, frame, p, load_u32(rdram, file), 1, 32, l, body);
        if (r == 0) r = pak_rw(rdram, ctx, frame, p, load_u32(rdram, file), 1, s - 32, 32, header);
        if (r == 0) {
            store_u8(rdram, number_out, static_cast<std::uint8_t>(load_u32(rdram, file)));
            bus_take(rdram, ctx);
            frame.set_arg(rdram, 4, ext);
            frame.set_arg(rdram, 5, file);
            r = callv(rdram, ctx, osPfsFindFile_tarvo, {p, kCompany, kGameCode, name});
            bus_give(rdram, ctx);
            if (r == 0) {
                set_ret(ctx, 0);
                return;
            }
        }
    }
    message_wait(rdram, ctx, frame, 22);
    set_ret(ctx, r);
}

// Loads file a1 of controller a0 into a2 (sp+0x10 = L bytes) after checking that header and
// trailer agree and that the checksum holds; v0 = 0, 6 for bad data or no file, or a pak code.
// A trailer that differs from the header fails at once, before the body is read. The body
// buffer holds all L bytes (the stack area is sized for them, not 16 bytes short), and a body
// of 32768 bytes or more is refused.
TARVO_FUNC(func_80096AB0) {
    const std::uint32_t controller = arg_u32(ctx, 0), file = arg_u32(ctx, 1), dst = arg_u32(ctx, 2);
    const std::uint32_t l = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x90);
    const std::uint32_t header = frame.addr(0x20), trailer = frame.addr(0x40), state = frame.addr(0x60);
    const std::uint32_t p = pfs(controller);
    for (std::uint32_t k = 0; k < 32; k += 4) {
        store_u32(rdram, header + k, load_u32(rdram, kHeaderTemplate + k));
        store_u32(rdram, trailer + k, load_u32(rdram, kHeaderTemplate + k));
    }
    bool bad = false;
    std::uint32_t r = kPakNoFile;
    if (l <= kMaxBody) {
        StackFrame body_area(ctx, (l + 24u + 7u) & ~7u);
        const std::uint32_t body = body_area.addr(24);
        const std::uint32_t s = file_size(l);
        r = pak_state(rdram, ctx, p, file, state);
        if (r == 0) r = pak_rw(rdram, ctx, body_area, p, file, 0, 0, 32, header);
        if (r == 0) r = pak_rw(rdram, ctx, body_area, p, file, 0, s - 32, 32, trailer);
        if (r == 0 && load_u32(rdram, header) != load_u32(rdram, trailer)) bad = true;
        if (r == 0 && !bad) r = pak_rw(rdram, ctx, body_area, p, file, 0, 32, l, body);
        if (r == 0 && !bad) {
            if (checksum(rdram, header, body, l, 0) != load_u32(rdram, header)) {
                bad = true;
            } else {
                callv(rdram, ctx, func_8000C12C, {dst, body, l});
                callv(rdram, ctx, func_8003D1A8, {header + 4});
            }
        }
    }
    if (r == 0 && !bad) {
        set_ret(ctx, 0);
        return;
    }
    if (r == kPakNoFile || bad) r = kPakBadData;
    message_wait(rdram, ctx, frame, 23);
    set_ret(ctx, r);
}

// Deletes file a1 of controller a0 under this game's codes; a missing file counts as gone.
TARVO_FUNC(func_80097304) {
    const std::uint32_t controller = arg_u32(ctx, 0), file = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x50);
    const std::uint32_t state = frame.addr(0x20);
    const std::uint32_t p = pfs(controller);
    std::uint32_t r = pak_state(rdram, ctx, p, file, state);
    if (r == 0) {
        bus_take(rdram, ctx);
        frame.set_arg(rdram, 4, state + 10);
        r = callv(rdram, ctx, osPfsDeleteFile_tarvo, {p, kCompany, kGameCode, state + 14});
        bus_give(rdram, ctx);
    }
    set_ret(ctx, r == kPakNoFile ? 0 : r);
}

// Room for one more file on controller a0's pak; the word at a1 gets the free bytes, 0 on failure.
TARVO_FUNC(func_800973F8) {
    const std::uint32_t controller = arg_u32(ctx, 0), free_out = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x50);
    const std::uint32_t state = frame.addr(0x20);
    const std::uint32_t p = pfs(controller);
    bus_take(rdram, ctx);
    std::uint32_t r = callv(rdram, ctx, osPfsFreeBlocks_tarvo, {p, free_out});
    bus_give(rdram, ctx);
    if (r == 0) {
        for (std::uint32_t slot = 0; slot < 16; ++slot) {
            r = pak_state(rdram, ctx, p, slot, state);
            if (r == kPakNoFile) {
                set_ret(ctx, 0);
                return;
            }
            if (r != 0) break;
        }
        if (r == 0) r = kPakDirFull;
    }
    store_u32(rdram, free_out, 0);
    set_ret(ctx, r);
}

// Describes file a1 of controller a0: label a2 ("ABC 123.4"), extension a3, size at sp+0x10
// (0xFFFFFFFF for an empty slot, 0 for another game's file).
TARVO_FUNC(func_8009752C) {
    const std::uint32_t controller = arg_u32(ctx, 0), file = arg_u32(ctx, 1), label = arg_u32(ctx, 2);
    const std::uint32_t ext = arg_u32(ctx, 3), size_out = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x70);
    const std::uint32_t header = frame.addr(0x20), state = frame.addr(0x40);
    const std::uint32_t p = pfs(controller);
    for (std::uint32_t k = 0; k < 32; k += 4) store_u32(rdram, header + k, load_u32(rdram, kHeaderTemplate + k));
    store_u8(rdram, label, 0);
    store_u8(rdram, ext, 0);
    std::uint32_t r = pak_state(rdram, ctx, p, file, state);
    if (r == kPakNoFile) {
        store_u32(rdram, size_out, 0xFFFFFFFFu);
        set_ret(ctx, 0);
        return;
    }
    if (r != 0 || load_u32(rdram, state + 4) != kGameCode || load_u16(rdram, state + 8) != kCompany) {
        store_u32(rdram, size_out, 0);
        set_ret(ctx, r);
        return;
    }
    callv(rdram, ctx, func_800978A4, {label, state + 14 + 12, 4, 3});
    callv(rdram, ctx, func_800977E0, {ext, state + 10, 4});
    store_u32(rdram, size_out, load_u32(rdram, state));
    r = pak_rw(rdram, ctx, frame, p, file, 0, 0, 32, header);
    if (r != 0) {
        const char tail[] = "    . ";
        for (std::uint32_t k = 0; k < 6; ++k) store_u8(rdram, label + 3 + k, static_cast<std::uint8_t>(tail[k]));
        set_ret(ctx, r);
        return;
    }
    store_u8(rdram, label + 3, ' ');
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint8_t c = load_u8(rdram, header + 15 + k);
        store_u8(rdram, label + 4 + k, is_digit(c) ? c : ' ');
    }
    store_u8(rdram, label + 7, '.');
    const std::uint8_t c = load_u8(rdram, header + 18);
    store_u8(rdram, label + 8, is_digit(c) ? c : ' ');
    set_ret(ctx, 0);
}

// Pak text a1 (ending at a 0 code, at most n = a2 characters) as ASCII into a0, then zeros up
// to and including a0[n].
TARVO_FUNC(func_800977E0) {
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    const std::int32_t n = arg_s32(ctx, 2);
    std::int32_t i = 0;
    for (; i < n; ++i) {
        const std::uint8_t c = load_u8(rdram, src + static_cast<std::uint32_t>(i));
        if (c == 0) break;
        store_u8(rdram, dst + static_cast<std::uint32_t>(i), pak_char(rdram, c));
    }
    for (; i <= n; ++i) store_u8(rdram, dst + static_cast<std::uint32_t>(i), 0);
}

// Exactly c = a3 pak characters of a1 as ASCII into a0, then zeros through a0[n] (n = a2) when
// n > c, else one zero at a0[c].
TARVO_FUNC(func_800978A4) {
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    const std::int32_t n = arg_s32(ctx, 2), c = arg_s32(ctx, 3);
    for (std::int32_t i = 0; i < c; ++i)
        store_u8(rdram, dst + static_cast<std::uint32_t>(i), pak_char(rdram, load_u8(rdram, src + static_cast<std::uint32_t>(i))));
    if (n > c) {
        for (std::int32_t i = c; i <= n; ++i) store_u8(rdram, dst + static_cast<std::uint32_t>(i), 0);
    } else {
        store_u8(rdram, dst + static_cast<std::uint32_t>(c), 0);
    }
}

// ---------------------------------------------------------------------------------------
// Controller-pak check screen: display set-up, prompt waits, notice and no-controller stop.

namespace {

constexpr std::uint32_t kDisplayReady = 0x800C44F2u, kDrawBufferIndex = 0x800C0A38u;
constexpr std::uint32_t kFramebufferBase = 0x8001F704u, kScreenPixels = 0x8001A160u;
constexpr std::uint32_t kScreenWidth = 0x8001A1B0u, kScreenHeight = 0x8001A1B4u;
constexpr std::uint32_t kSmallMemoryFlag = 0x800BF532u, kMemorySize = 0x80000318u;
constexpr std::uint32_t kEmptyConsoleRoutine = 0x80003E30u;

struct Answer {
    std::uint32_t button;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> writes;  // byte address, value
};
// Runs frames until one of the buttons (in order) is newly pressed; writes its answer bytes,
// then plays the confirm sound.
void prompt(std::uint8_t* rdram, cpu_context* ctx, const std::vector<Answer>& answers) {
    StackFrame frame(ctx, 0x28);
    for (;;) {
        call_func(func_8007838C, rdram, ctx);
        const Answer* hit = nullptr;
        for (const Answer& a : answers)
            if (pressed(rdram, ctx, a.button)) {
                hit = &a;
                break;
            }
        if (hit == nullptr) continue;
        for (const auto& [at, v] : hit->writes) store_u8(rdram, at, v);
        break;
    }
    confirm_sound(rdram, ctx, frame);
}

}  // namespace

// Prepares the display for a text page.
TARVO_FUNC(func_80097944) {
    StackFrame frame(ctx, 0x20);
    if (load_s8(rdram, kDisplayReady) == 0) {
        callv(rdram, ctx, osViBlack_tarvo, {1});
        call_func(func_8008EBF0, rdram, ctx);
        callv(rdram, ctx, func_80026D80, {load_u32(rdram, kScreenWidth), load_u32(rdram, kScreenHeight)});
        call_func(func_8003FE10, rdram, ctx);
        store_u8(rdram, kDisplayReady, 1);
    }
    store_u16(rdram, kDrawBufferIndex, 1);
    const std::uint32_t n = load_u32(rdram, kScreenPixels), f = load_u32(rdram, kFramebufferBase);
    if (load_u32(rdram, kMemorySize) >= 0x400001u) {
        callv(rdram, ctx, func_8000328C, {f + 2 * n, 2 * n});
        call_vram(rdram, ctx, kEmptyConsoleRoutine);
        return;
    }
    callv(rdram, ctx, func_8000328C, {f, 2 * n});
    call_vram(rdram, ctx, kEmptyConsoleRoutine);
    callv(rdram, ctx, osViSwapBuffer_tarvo, {f});
    callv(rdram, ctx, func_80027320, {f + 2 * n, f + 2 * n, 0x8001, 0});
    store_u8(rdram, kSmallMemoryFlag, 1);
}

// Prompt with B, start and A.
TARVO_FUNC(func_80097A48) {
    const std::uint32_t quit = arg_u32(ctx, 0), done = arg_u32(ctx, 1), screen = arg_u32(ctx, 2), manage = arg_u32(ctx, 3);
    prompt(rdram, ctx,
           {{kButtonB, {{manage, 1}, {quit, 0}, {done, 0}, {screen, 10}}},
            {kButtonStart, {{quit, 1}, {done, 1}}},
            {kButtonA, {{quit, 0}, {done, 0}}}});
}

// Prompt with B and start.
TARVO_FUNC(func_80097B90) {
    const std::uint32_t screen = arg_u32(ctx, 0), manage = arg_u32(ctx, 1);
    prompt(rdram, ctx, {{kButtonB, {{manage, 1}}}, {kButtonStart, {{screen, 13}}}});
}

// Prompt with start and A (A writes nothing).
TARVO_FUNC(func_80097C84) {
    const std::uint32_t quit = arg_u32(ctx, 0);
    prompt(rdram, ctx, {{kButtonStart, {{quit, 1}}}, {kButtonA, {}}});
}

// Prompt with A, start and B.
TARVO_FUNC(func_80097D5C) {
    const std::uint32_t quit = arg_u32(ctx, 0), phase = arg_u32(ctx, 1);
    prompt(rdram, ctx, {{kButtonA, {{phase, 2}, {quit, 0}}}, {kButtonStart, {{quit, 1}}}, {kButtonB, {{quit, 0}}}});
}

// Prompt with A and start.
TARVO_FUNC(func_80097E78) {
    const std::uint32_t quit = arg_u32(ctx, 0), phase = arg_u32(ctx, 1);
    prompt(rdram, ctx, {{kButtonA, {{phase, 3}, {quit, 0}}}, {kButtonStart, {{quit, 1}}}});
}

// One-page notice (messages 4 and 20) that waits for A (an input error ends it too).
TARVO_FUNC(func_80097F74) {
    const std::uint32_t flag = arg_u32(ctx, 0) & 0xFFu;
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_800861C0, {flag});
    draw_message(rdram, ctx, 4, 46);
    draw_message(rdram, ctx, 20, 94);
    do {
        call_func(func_8007838C, rdram, ctx);
    } while (callv(rdram, ctx, func_8009A3E8, {0, kButtonA}) == gin::kInputFalse);
    confirm_sound(rdram, ctx, frame);
}

// Stops the game thread for good with messages 32-35 when controller 0 does not answer.
TARVO_FUNC(func_80098028) {
    StackFrame frame(ctx, 0x20);
    if ((callv(rdram, ctx, func_800960EC, {0}) & 0xFFFFu) != 0) return;
    callv(rdram, ctx, func_800861C0, {0});
    draw_message(rdram, ctx, 32, 60);
    draw_message(rdram, ctx, 33, 76);
    draw_message(rdram, ctx, 34, 92);
    draw_message(rdram, ctx, 35, 108);
    idle_loop(rdram);
}

// ---------------------------------------------------------------------------------------
// Controller-pak check: makes sure controller 0 holds the game's pak and fills the three save
// slots, through text pages and the prompt waits above.

namespace {

constexpr std::uint32_t kPakCheckMode = 0x800C44F3u, kPakCheckStatus = 0x800E11A4u;
constexpr std::uint32_t kPakSavingEnabled = 0x8001A17Eu, kPakFirstCheck = 0x8001A154u;
constexpr std::uint32_t kPakSavedId = 0x80021F90u, kPakCurrentId = 0x800E2ECCu;

struct Line {
    std::uint32_t message, row;
};

struct PakCheck {
    std::uint8_t* rdram;
    cpu_context* ctx;
    StackFrame& frame;
    std::uint32_t quit, phase, size_word, screen, manage, done, label, ext;
    std::uint32_t text_flag = 0;

    std::uint8_t byte(std::uint32_t at) const { return load_u8(rdram, at); }
    void set(std::uint32_t at, std::uint8_t v) { store_u8(rdram, at, v); }
    void draw(std::initializer_list<Line> lines) {
        callv(rdram, ctx, func_800861C0, {text_flag});
        for (const Line& l : lines) draw_message(rdram, ctx, l.message, l.row);
        text_flag = 1;
    }
    // A text page with its id (0 = none stored): drawn unless it is the page now shown.
    void page(std::uint8_t id, std::initializer_list<Line> lines) {
        if (id == 0 || byte(screen) != id) {
            draw(lines);
            if (id != 0) set(screen, id);
            set(quit, 0);
        }
    }
    void wait_quit() { callv(rdram, ctx, func_80097C84, {quit}); }
    void copy_id() {
        for (std::uint32_t k = 0; k < 32; k += 4) store_u32(rdram, kPakSavedId + k, load_u32(rdram, kPakCurrentId + k));
    }
    // Waits for controller 0 with message 18 shown.
    void await_controller() {
        if (callv(rdram, ctx, func_800960EC, {0}) != 0) return;
        draw({{18, 100}});
        while (callv(rdram, ctx, func_800960EC, {0}) == 0) {
        }
    }
};

}  // namespace

// The pak check of mode a0 (low byte; 0 at start-up, any other value later).
TARVO_FUNC(func_800980B0) {
    const std::uint8_t mode_arg = static_cast<std::uint8_t>(arg_u32(ctx, 0));
    const bool mode0 = mode_arg == 0;
    StackFrame frame(ctx, 0x88);
    PakCheck k{rdram, ctx, frame, frame.addr(0x38), frame.addr(0x39), frame.addr(0x3C), frame.addr(0x40),
               frame.addr(0x41), frame.addr(0x42), frame.addr(0x18), frame.addr(0x30)};
    for (std::uint32_t a = 0x38; a <= 0x42; ++a) store_u8(rdram, frame.addr(a), 0);
    store_u32(rdram, k.size_word, 0);
    store_u16(rdram, kPakCheckStatus, 1);
    store_u8(rdram, kPakCheckMode, mode_arg);
    if (callv(rdram, ctx, func_800960EC, {0}) == 0) {
        if (mode0) {
            store_u8(rdram, gin::kPadReadsEnabled, 0);
            call_func(func_80097944, rdram, ctx);
            const std::uint32_t fb = load_u32(rdram, kFramebufferBase) +
                                     2u * static_cast<std::uint32_t>(load_s16(rdram, kDrawBufferIndex)) *
                                         load_u32(rdram, kScreenPixels);
            callv(rdram, ctx, func_80000DD0, {fb, 150, 180, 4});
            return;
        }
        k.draw({{18, 100}});
        while (callv(rdram, ctx, func_800960EC, {0}) == 0) {
        }
    }
    std::int16_t last = -1;
    while (k.byte(k.done) == 0) {
        // Status loop.
        while (last != 0 && k.byte(k.quit) == 0) {
            k.await_controller();
            if (mode0) store_u8(rdram, kPakSavingEnabled, 0);
            std::uint32_t s = callv(rdram, ctx, func_80096284, {}) & 0xFFFFu;
            if (load_u8(rdram, kPakFirstCheck) != 0 && s == 0) s = 2;
            last = static_cast<std::int16_t>(s);
            switch (s) {
                case 0: {
                    const bool same = callv(rdram, ctx, func_80000C7C, {kPakSavedId, kPakCurrentId}) != 0;
                    if (mode0) {
                        store_u8(rdram, kPakFirstCheck, 0);
                        if (load_s16(rdram, kPakCheckStatus) != 2 && same) {
                            k.copy_id();
                            store_u8(rdram, kPakSavingEnabled, 1);
                            k.set(k.quit, 0);
                        } else {
                            callv(rdram, ctx, func_80097F74, {k.text_flag});
                            k.text_flag = 1;
                            k.copy_id();
                            last = -1;
                            k.set(k.screen, 12);
                            k.set(k.phase, 0);
                            k.set(k.quit, 0);
                            k.set(k.manage, 0);
                        }
                    } else if (same) {
                        k.set(k.quit, 0);
                    } else {
                        k.page(1, {{4, 30}, {5, 78}, {3, 126}});
                        k.wait_quit();
                        last = -1;
                    }
                    store_u16(rdram, kPakCheckStatus, 0);
                    break;
                }
                case 1:
                    store_u16(rdram, kPakCheckStatus, 1);
                    if (mode0 && k.byte(k.manage) == 0 && k.byte(k.phase) < 2) {
                        store_u8(rdram, kPakFirstCheck, 0);
                        k.page(2, {{0, 30}, {1, 46}, {2, 78}, {3, 126}});
                        k.wait_quit();
                    } else {
                        k.page(3, {{6, 30}, {7, 78}, {3, 126}});
                        k.wait_quit();
                        k.set(k.phase, 0);
                    }
                    last = -1;
                    break;
                case 2:
                    store_u16(rdram, kPakCheckStatus, 2);
                    store_u8(rdram, kPakFirstCheck, 0);
                    k.set(k.quit, 0);
                    last = -1;
                    break;
                case 4:
                case 11:
                    store_u16(rdram, kPakCheckStatus, static_cast<std::uint16_t>(s));
                    store_u8(rdram, kPakFirstCheck, 0);
                    if (s == 4)
                        k.page(5, {{8, 30}, {7, 94}, {3, 142}});
                    else
                        k.page(6, {{9, 30}, {2, 78}, {3, 126}});
                    k.wait_quit();
                    k.set(k.phase, 0);
                    last = -1;
                    break;
                case 10: {
                    if (load_u8(rdram, kPakFirstCheck) != 0) {
                        store_u8(rdram, kPakFirstCheck, 0);
                        callv(rdram, ctx, func_80097F74, {k.text_flag});
                        k.text_flag = 1;
                        break;
                    }
                    store_u16(rdram, kPakCheckStatus, 10);
                    if (k.byte(k.phase) == 0) k.set(k.phase, 1);
                    const std::uint8_t phase = k.byte(k.phase);
                    if (phase == 1) {
                        k.page(8, {{10, 20}, {11, 36}, {12, 68}, {24, 84}, {13, 116}, {3, 148}});
                        callv(rdram, ctx, func_80097D5C, {k.quit, k.phase});
                        last = -1;
                    } else if (phase == 2) {
                        k.page(11, {{21, 25}});
                        callv(rdram, ctx, func_80097E78, {k.quit, k.phase});
                        last = -1;
                    } else if (phase == 3) {
                        if ((callv(rdram, ctx, func_80096344, {}) & 0xFFFFu) == 0) {
                            if (mode0) k.copy_id();
                            k.draw({{19, 62}, {20, 110}});
                        } else {
                            k.draw({{26, 62}, {20, 110}});
                            last = -1;
                        }
                        do {
                            call_func(func_8007838C, rdram, ctx);
                        } while (callv(rdram, ctx, func_8009A3E8, {0, kButtonA}) == gin::kInputFalse);
                        confirm_sound(rdram, ctx, frame);
                        k.set(k.phase, 0);
                    }
                    break;
                }
                default: break;
            }
        }
        // After the status loop.
        const std::uint8_t sid = k.byte(k.screen);
        if (sid == 13 || sid == 14) {
            call_func(func_80097944, rdram, ctx);
            last = -1;
        }
        if (load_u8(rdram, kPakSavingEnabled) == 0 || !mode0) {
            k.set(k.done, 1);
            break;
        }
        call_func(func_8003CC34, rdram, ctx);
        if (k.byte(k.manage) != 0) {
            if (callv(rdram, ctx, func_80095424, {}) != 1) k.set(k.manage, 0);
            k.set(k.screen, 0);
            k.text_flag = 0;
            continue;
        }
        std::uint8_t found = 0, empty = 0;
        bool listed = true;
        for (std::uint32_t f = 0; f < 16; ++f) {
            frame.set_arg(rdram, 4, k.size_word);
            if (callv(rdram, ctx, func_8009752C, {0, f, k.label, k.ext}) != 0) {
                k.set(k.done, 0);
                listed = false;
                break;
            }
            const std::int32_t z = load_s32(rdram, k.size_word);
            if (z > 0) {
                k.set(k.done, static_cast<std::uint8_t>(k.byte(k.done) | 1));
                if (found < 3) {
                    callv(rdram, ctx, func_8003CB6C, {k.label, f, found});
                    ++found;
                }
            } else if (z == -1) {
                ++empty;
            }
        }
        callv(rdram, ctx, func_8003CC10, {found});
        if (!listed) continue;
        std::int8_t c = static_cast<std::int8_t>(3 - found);
        if (static_cast<std::int8_t>(empty) < c) c = static_cast<std::int8_t>(empty);
        const std::uint32_t r = callv(rdram, ctx, func_800973F8, {0, k.size_word});
        if (r != 0 && r != kPakDirFull) continue;
        const std::int32_t free_bytes = load_s32(rdram, k.size_word);
        auto slots_page = [&](std::initializer_list<Line> lines) {
            if (k.byte(k.screen) == 13) {
                k.set(k.quit, 0);
                k.set(k.done, 1);
                return;
            }
            k.page(0, lines);
            k.set(k.done, 0);
            callv(rdram, ctx, func_80097B90, {k.screen, k.manage});
        };
        if (found == 3 && r == 0 && free_bytes >= 256) {
            slots_page({{27, 20}, {16, 104}, {17, 132}, {30, 162}, {31, 178}});
        } else if (c >= 1 && free_bytes >= 256) {
            k.set(k.done, 1);
            std::int32_t left = free_bytes;
            for (std::int8_t i = 0; i < c; ++i)
                if (left > 255) {
                    left -= 256;
                    call_func(func_8003CC1C, rdram, ctx);
                }
            store_u32(rdram, k.size_word, static_cast<std::uint32_t>(left));
        } else if (found != 0) {
            slots_page({{14, 20}, {15, 36}, {16, 104}, {17, 132}, {30, 162}, {31, 178}});
        } else {
            k.page(9, {{14, 20}, {16, 44}, {28, 72}, {29, 88}, {17, 116}, {3, 156}});
            k.set(k.done, 0);
            callv(rdram, ctx, func_80097A48, {k.quit, k.done, k.screen, k.manage});
        }
    }
    if (k.byte(k.quit) != 0) {
        call_func(func_8003CC34, rdram, ctx);
        store_u8(rdram, kPakSavingEnabled, 0);
        callv(rdram, ctx, func_800918D0, {1});
    }
    const std::uint8_t sid = k.byte(k.screen);
    if (mode0 && sid != 13 && sid != 14) call_func(func_80097944, rdram, ctx);
    if (sid != 0) call_func(func_80086048, rdram, ctx);
    call_func(func_8007838C, rdram, ctx);
}
