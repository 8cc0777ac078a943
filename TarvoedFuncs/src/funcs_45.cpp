// Translated game functions, file 45 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_memory.hpp"

using namespace tarvo::kit;
using namespace tarvoed::memory;

// ---------------------------------------------------------------------------------------
// Timers: sixteen stopwatches counting in milliseconds, a fine unit or console counts.

namespace {

std::uint32_t timer_at(std::uint32_t n) { return kTimerTable + kTimerSize * n; }
// TimePair: low word at +0, high word at +4.
std::uint64_t load_pair(const std::uint8_t* rdram, std::uint32_t a) {
    return (static_cast<std::uint64_t>(load_u32(rdram, a + 4)) << 32) | load_u32(rdram, a);
}
void store_pair(std::uint8_t* rdram, std::uint32_t a, std::uint64_t v) {
    store_u32(rdram, a, static_cast<std::uint32_t>(v));
    store_u32(rdram, a + 4, static_cast<std::uint32_t>(v >> 32));
}
void timer_error(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code) {
    report_error(rdram, ctx, kTimerModule, load_u8(rdram, kTimerErrorByte), code);
    set_ret(ctx, kTimerError);
}
// The checks that start, stop, preset, read and reset share; false after an error report.
// Timer numbers and units are compared unsigned, so a negative halfword is refused too.
bool timer_usable(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t n, bool free_allowed) {
    if (load_u16(rdram, kTimerReady) == 0) {
        timer_error(rdram, ctx, 2);
        return false;
    }
    if (n > 15 || (!free_allowed && load_u16(rdram, timer_at(n) + kTmState) == kTimerFree)) {
        timer_error(rdram, ctx, 5);
        return false;
    }
    if (load_u16(rdram, timer_at(n) + kTmUnit) > 2) {
        timer_error(rdram, ctx, 6);
        return false;
    }
    return true;
}
void current_time(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t unit, std::uint32_t pair) {
    callv(rdram, ctx, func_800A35D0, {unit, pair});
}

}  // namespace

// a0 pair += a1 pair.
TARVO_FUNC(func_800A2BD0) {
    const std::uint32_t x = arg_u32(ctx, 0), y = arg_u32(ctx, 1);
    store_pair(rdram, x, load_pair(rdram, x) + load_pair(rdram, y));
}

// a0 pair -= a1 pair; equal high words give a high word of 0 and the low words' difference.
TARVO_FUNC(func_800A2C0C) {
    const std::uint32_t x = arg_u32(ctx, 0), y = arg_u32(ctx, 1);
    const std::uint32_t xl = load_u32(rdram, x), xh = load_u32(rdram, x + 4);
    const std::uint32_t yl = load_u32(rdram, y), yh = load_u32(rdram, y + 4);
    if (xh == yh) {
        store_u32(rdram, x + 4, 0);
        store_u32(rdram, x, xl - yl);
        return;
    }
    const std::uint32_t borrow = xl < yl ? 1 : 0;
    store_u32(rdram, x, xl - yl);
    store_u32(rdram, x + 4, xh - borrow - yh);
}

// Sets the library up once: cleared table, the unit rates and offsets.
TARVO_FUNC(func_800A2C7C) {
    if (load_u16(rdram, kTimerReady) != 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_800162C0, {kTimerTable, 0, 0x240});
    store_u16(rdram, kTimerCount, 0);
    for (std::uint32_t u = 0; u < 3; ++u) store_u32(rdram, kTimerUnitsPerSecond + 4 * u, callv(rdram, ctx, func_800A3680, {u}));
    for (std::uint32_t u = 0; u < 3; ++u) store_u32(rdram, kTimerUnitOffsets + 4 * u, callv(rdram, ctx, func_800A36FC, {u}));
    if (load_u16(rdram, kTimerEverReady) == 0) store_u16(rdram, kTimerEverReady, 1);
    store_u16(rdram, kTimerReady, static_cast<std::uint16_t>(load_u16(rdram, kTimerReady) + 1));
    set_ret(ctx, 0);
}

// Creates a timer of unit a0; v0 = its number or 0x7FFF.
TARVO_FUNC(func_800A2D50) {
    const std::uint32_t unit = arg_u32(ctx, 0) & 0xFFFF;
    StackFrame frame(ctx, 0x28);
    if (load_u16(rdram, kTimerReady) == 0) return timer_error(rdram, ctx, 2);
    if (load_u16(rdram, kTimerCount) == kTimerCountMax) return timer_error(rdram, ctx, 7);
    if (unit > 2) return timer_error(rdram, ctx, 3);
    if (load_u32(rdram, kTimerUnitsPerSecond + 4 * unit) == 0) return timer_error(rdram, ctx, 4);
    for (std::uint32_t i = 0; i < kTimerCountMax; ++i) {
        const std::uint32_t t = timer_at(i);
        if (load_u16(rdram, t + kTmState) != kTimerFree) continue;
        store_u16(rdram, t + kTmUnit, static_cast<std::uint16_t>(unit));
        store_u16(rdram, t + kTmState, kTimerReset);
        store_u16(rdram, kTimerCount, static_cast<std::uint16_t>(load_u16(rdram, kTimerCount) + 1));
        return set_ret(ctx, i);
    }
    timer_error(rdram, ctx, 7);
}

// Starts timer a0 (a held preset stays in the carried time).
TARVO_FUNC(func_800A2EBC) {
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFFFF;
    StackFrame frame(ctx, 0x28);
    if (!timer_usable(rdram, ctx, n, false)) return;
    const std::uint32_t t = timer_at(n);
    current_time(rdram, ctx, load_u16(rdram, t + kTmUnit), t + kTmStart);
    if (load_u16(rdram, t + kTmState) != kTimerHeld) store_pair(rdram, t + kTmAccum, 0);
    store_u16(rdram, t + kTmState, kTimerRunning);
    set_ret(ctx, 0);
}

// Stops timer a0; a held preset becomes the measured span.
TARVO_FUNC(func_800A300C) {
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFFFF;
    StackFrame frame(ctx, 0x28);
    if (!timer_usable(rdram, ctx, n, false)) return;
    const std::uint32_t t = timer_at(n);
    const std::uint16_t state = load_u16(rdram, t + kTmState);
    if (state == kTimerRunning) {
        current_time(rdram, ctx, load_u16(rdram, t + kTmUnit), t + kTmStop);
    } else if (state == kTimerHeld) {
        store_pair(rdram, t + kTmStop, load_pair(rdram, t + kTmAccum));
        store_pair(rdram, t + kTmStart, 0);
        store_pair(rdram, t + kTmAccum, 0);
    }
    store_u16(rdram, t + kTmState, kTimerStopped);
    set_ret(ctx, 0);
}

// Presets timer a0 to the pair at a1 (also a free one).
TARVO_FUNC(func_800A31B4) {
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFFFF, pair = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    if (!timer_usable(rdram, ctx, n, true)) return;
    const std::uint32_t t = timer_at(n);
    store_pair(rdram, t + kTmAccum, load_pair(rdram, pair));
    store_u16(rdram, t + kTmState, kTimerHeld);
    set_ret(ctx, 0);
}

// Writes timer a0's elapsed time to the pair at a1.
TARVO_FUNC(func_800A32A0) {
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFFFF, out = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    if (!timer_usable(rdram, ctx, n, false)) return;
    const std::uint32_t t = timer_at(n);
    const std::uint16_t state = load_u16(rdram, t + kTmState);
    if (state == kTimerRunning) {
        current_time(rdram, ctx, load_u16(rdram, t + kTmUnit), out);
        callv(rdram, ctx, func_800A2C0C, {out, t + kTmStart});
    } else if (state == kTimerStopped) {
        store_pair(rdram, out, load_pair(rdram, t + kTmStop));
        callv(rdram, ctx, func_800A2C0C, {out, t + kTmStart});
    } else {
        store_pair(rdram, out, 0);
    }
    callv(rdram, ctx, func_800A2BD0, {out, t + kTmAccum});
    set_ret(ctx, 0);
}

// Resets timer a0: not running, all times 0.
TARVO_FUNC(func_800A348C) {
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFFFF;
    StackFrame frame(ctx, 0x28);
    if (!timer_usable(rdram, ctx, n, false)) return;
    const std::uint32_t t = timer_at(n);
    store_u16(rdram, t + kTmState, kTimerReset);
    store_pair(rdram, t + kTmStart, 0);
    store_pair(rdram, t + kTmStop, 0);
    store_pair(rdram, t + kTmAccum, 0);
    set_ret(ctx, 0);
}

// The current time in unit a0, written to the pair at a1.
TARVO_FUNC(func_800A35D0) {
    const std::uint32_t unit = arg_u32(ctx, 0) & 0xFFFF, out = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    call_func(osGetTime_tarvo, rdram, ctx);
    std::uint32_t hi = reg_u32(ctx, v0), lo = reg_u32(ctx, v1);
    if (unit != 2) {
        const std::uint32_t divisor = unit == 1 ? 45 : 46875;
        callv(rdram, ctx, func_80017370, {hi, lo, 0, divisor});
        hi = reg_u32(ctx, v0);
        lo = reg_u32(ctx, v1);
    }
    store_u32(rdram, out, lo);
    store_u32(rdram, out + 4, hi);
}

// Units per second of unit a0 for the console's TV type.
TARVO_FUNC(func_800A3680) {
    const std::uint32_t unit = arg_u32(ctx, 0) & 0xFFFF;
    const bool ntsc = load_u32(rdram, 0x80000300u) == 1;
    std::uint32_t rate = 0;
    if (unit == 0) rate = 1000;
    if (unit == 1) rate = ntsc ? 1014166u : 1034500u;
    if (unit == 2) rate = ntsc ? 45637500u : 46552500u;
    set_ret(ctx, rate);
}

TARVO_FUNC(func_800A36FC) { set_ret(ctx, 0); }

// ---------------------------------------------------------------------------------------
// Re-parenting of a scene node.

namespace {
namespace reparent {
constexpr std::uint32_t kFirstChild = 0x08, kLastChild = 0x0C, kChildCount = 0x10, kNext = 0x14, kPrev = 0x18, kParent = 0x1C;
}  // namespace reparent
}  // namespace

// Moves node a0 under the parent a1, at the head of its children when a2 (low byte) is set, else
// at the tail, and derives its local transform anew so that its world placement stays.
TARVO_FUNC(func_800A2620) {
    using namespace reparent;
    const std::uint32_t node = arg_u32(ctx, 0), parent = arg_u32(ctx, 1), at_head = arg_u32(ctx, 2) & 0xFFu;
    StackFrame frame(ctx, 0x18);
    const std::uint32_t next = load_u32(rdram, node + kNext), prev = load_u32(rdram, node + kPrev), old = load_u32(rdram, node + kParent);
    if (next != 0) store_u32(rdram, next + kPrev, prev);
    if (prev != 0) store_u32(rdram, prev + kNext, next);
    if (old != 0) {
        store_u32(rdram, old + kChildCount, load_u32(rdram, old + kChildCount) - 1);
        if (load_u32(rdram, old + kFirstChild) == node) store_u32(rdram, old + kFirstChild, next);
        if (load_u32(rdram, old + kLastChild) == node) store_u32(rdram, old + kLastChild, prev);
    }
    store_u32(rdram, node + kNext, 0);
    store_u32(rdram, node + kPrev, 0);
    store_u32(rdram, node + kParent, parent);
    if (at_head != 0) {
        const std::uint32_t first = load_u32(rdram, parent + kFirstChild);
        store_u32(rdram, node + kNext, first);
        if (load_u32(rdram, parent + kLastChild) == 0)
            store_u32(rdram, parent + kLastChild, node);
        else
            store_u32(rdram, first + kPrev, node);
        store_u32(rdram, parent + kFirstChild, node);
    } else {
        const std::uint32_t last = load_u32(rdram, parent + kLastChild);
        store_u32(rdram, node + kPrev, last);
        if (load_u32(rdram, parent + kFirstChild) == 0)
            store_u32(rdram, parent + kFirstChild, node);
        else
            store_u32(rdram, last + kNext, node);
        store_u32(rdram, parent + kLastChild, node);
    }
    store_u32(rdram, parent + kChildCount, load_u32(rdram, parent + kChildCount) + 1);
    callv(rdram, ctx, func_800A2604, {node});
}
