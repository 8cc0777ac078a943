// Translated game functions, file 42 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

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
