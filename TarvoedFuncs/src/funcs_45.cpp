// Translated game functions, file 45 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_memory.hpp"
#include "game_scene.hpp"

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

// ---------------------------------------------------------------------------------------
// Scene nodes: sibling walks, stamps and transforms.

namespace {
namespace sc = tarvoed::scene;
}

// v0 = the next sibling of a0, 0 for a0 = 0.
TARVO_FUNC(func_800A2368) {
    const std::uint32_t n = arg_u32(ctx, 0);
    set_ret(ctx, n != 0 ? load_u32(rdram, n + sc::kNext) : 0u);
}

// v0 = the previous sibling of a0, 0 for a0 = 0.
TARVO_FUNC(func_800A239C) {
    const std::uint32_t n = arg_u32(ctx, 0);
    set_ret(ctx, n != 0 ? load_u32(rdram, n + sc::kPrev) : 0u);
}

// v0 = child a1 of node a0 (a1 below the child count).
TARVO_FUNC(func_800A23D0) {
    std::uint32_t c = load_u32(rdram, arg_u32(ctx, 0) + sc::kFirstChild);
    for (std::int32_t i = arg_s32(ctx, 1); i > 0; --i) c = load_u32(rdram, c + sc::kNext);
    set_ret(ctx, c);
}

// Advances the update stamp, skipping -1.
TARVO_FUNC(func_800A2400) {
    std::int32_t s = load_s32(rdram, sc::kNodeStamp) + 1;
    if (s == -1) s = 0;
    store_u32(rdram, sc::kNodeStamp, static_cast<std::uint32_t>(s));
}

// Marks node a0 stale unless it is frozen.
TARVO_FUNC(func_800A2430) {
    const std::uint32_t n = arg_u32(ctx, 0);
    if (load_s32(rdram, n + sc::kStamp) == -1) return;
    const std::int32_t cur = load_s32(rdram, sc::kNodeStamp);
    store_u32(rdram, n + sc::kStamp, static_cast<std::uint32_t>(cur == 0 ? -2 : cur - 1));
}

// Copies the transform a1 into the node's world transform and freezes it.
TARVO_FUNC(func_800A2460) {
    const std::uint32_t n = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    sc::copy_words(rdram, load_u32(rdram, n + sc::kWorld), src, sc::kXformSize);
    store_u32(rdram, n + sc::kStamp, 0xFFFFFFFFu);
}

// Sets the update stamp (-1 becomes 0).
TARVO_FUNC(func_800A24B8) {
    const std::int32_t s = arg_s32(ctx, 0);
    store_u32(rdram, sc::kNodeStamp, static_cast<std::uint32_t>(s == -1 ? 0 : s));
}

// Enters the node's world space: composes a stale world transform from the pointer stack's
// top and the local transform, then pushes it.
TARVO_FUNC(func_800A24E0) {
    const std::uint32_t n = arg_u32(ctx, 0);
    const std::int32_t stamp = load_s32(rdram, n + sc::kStamp), cur = load_s32(rdram, sc::kNodeStamp);
    const std::uint32_t world = load_u32(rdram, n + sc::kWorld);
    if (stamp == cur || stamp == -1) {
        callv(rdram, ctx, func_800A0EC0, {world});
        return;
    }
    const std::uint32_t depth = load_u32(rdram, sc::kPtrDepth);
    const std::uint32_t top = load_u32(rdram, sc::kPtrStack + 4u * (depth - 1));
    callv(rdram, ctx, func_8007B4E4, {world, top, load_u32(rdram, n + sc::kLocal)});
    callv(rdram, ctx, func_800A0EC0, {world});
    store_u32(rdram, n + sc::kStamp, load_u32(rdram, sc::kNodeStamp));
}

// Leaves the node's world space.
TARVO_FUNC(func_800A2570) { call_func(func_800A0E48, rdram, ctx); }

// Pushes the node's local transform on the scene stack.
TARVO_FUNC(func_800A258C) { callv(rdram, ctx, func_800A0FF8, {load_u32(rdram, arg_u32(ctx, 0) + sc::kLocal)}); }

// Pops the scene stack.
TARVO_FUNC(func_800A25A8) { call_func(func_800A10C4, rdram, ctx); }

// Derives the local transform anew: inverse(parent world) composed with the world transform.
TARVO_FUNC(func_800A25C4) {
    const std::uint32_t n = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x78);
    const std::uint32_t inv = frame.addr(0x18);
    callv(rdram, ctx, func_8007AF24, {inv, load_u32(rdram, load_u32(rdram, n + sc::kParent) + sc::kWorld)});
    callv(rdram, ctx, func_8007B4E4, {load_u32(rdram, n + sc::kLocal), inv, load_u32(rdram, n + sc::kWorld)});
}

// Same as func_800A25C4.
TARVO_FUNC(func_800A2604) {
    // argcheck: pass a0
    call_func(func_800A25C4, rdram, ctx);
}

// Updates and visits a subtree: enter, each child in list order, leave.
TARVO_FUNC(func_800A2828) {
    const std::uint32_t n = arg_u32(ctx, 0);
    callv(rdram, ctx, func_800A24E0, {n});
    for (std::uint32_t c = load_u32(rdram, n + sc::kFirstChild); c != 0; c = load_u32(rdram, c + sc::kNext))
        callv(rdram, ctx, func_800A2828, {c});
    callv(rdram, ctx, func_800A2570, {n});
}

// Marks a node and all its descendants stale (node first).
TARVO_FUNC(func_800A2874) {
    const std::uint32_t n = arg_u32(ctx, 0);
    callv(rdram, ctx, func_800A2430, {n});
    for (std::uint32_t c = load_u32(rdram, n + sc::kFirstChild); c != 0; c = load_u32(rdram, c + sc::kNext))
        callv(rdram, ctx, func_800A2874, {c});
}

// Empty hook of the object draw.
TARVO_FUNC(func_800A28C0) {}

// ---------------------------------------------------------------------------------------
// Scene node drawing and the ray query against a collision set.

// Draws node a1's payload with the node's opacity times the global fade (a0 draw context,
// a2 draw flags); the draw alpha is restored afterwards.
TARVO_FUNC(func_800A28C8) {
    const std::uint32_t dc = arg_u32(ctx, 0), node = arg_u32(ctx, 1), dflags = arg_u32(ctx, 2);
    const float alpha = load_f32(rdram, node + sc::kAlpha);
    if ((load_u32(rdram, node + sc::kFlags) & 0x10000u) != 0 && alpha < 20.0f) return;
    StackFrame frame(ctx, 0x28);
    call_func(func_80087BD0, rdram, ctx);
    const float saved = ret_f32(ctx);
    call_func(func_8007E890, rdram, ctx);
    set_fpr_f32(ctx, 12, alpha * ret_f32(ctx));
    call_func(func_80087B2C, rdram, ctx);
    const std::uint32_t type = load_u32(rdram, node + sc::kType), render = load_u32(rdram, node + sc::kRenderFlags);
    const std::uint32_t payload = load_u32(rdram, node + sc::kPayload);
    auto draw = [&](std::uint32_t d, bool test_zero) {
        store_u8(rdram, sc::kNodeDrawOption, (render & 0x4000u) == 0 ? 1 : 0);
        if (static_cast<std::int32_t>(render) >= 0 && (!test_zero || d != 0)) callv(rdram, ctx, func_80092E14, {d});
        if ((render & 0x20000000u) == 0 && (!test_zero || d != 0)) callv(rdram, ctx, func_80093634, {d});
        callv(rdram, ctx, func_8008D818, {dc, d, dflags});
    };
    if (type == 8)
        draw(load_u32(rdram, payload), true);
    else if ((type & 0x88u) != 0)
        draw(payload, false);
    set_fpr_f32(ctx, 12, saved);
    call_func(func_80087B2C, rdram, ctx);
}

// Ray a0 + a1 against collision set a2: up to 3 hits into the RayHitList a3, their points moved
// by the top transform and their distances taken from the moved start; v0 = 1 on a hit.
TARVO_FUNC(func_800A2A60) {
    const std::uint32_t p = arg_u32(ctx, 0), d = arg_u32(ctx, 1), set = arg_u32(ctx, 2), list = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t e = frame.addr(0x20), count = frame.addr(0x2C), q = frame.addr(0x30);
    for (std::uint32_t k = 0; k < 12; k += 4) store_f32(rdram, e + k, load_f32(rdram, p + k) + load_f32(rdram, d + k));
    store_u32(rdram, count, 0);
    frame.set_arg(rdram, 4, 3);
    frame.set_arg(rdram, 5, count);
    frame.set_arg(rdram, 6, list + 8);
    if ((callv(rdram, ctx, func_8006138C, {p, e, d, set}) & 0xFF) == 0) return set_ret(ctx, 0);
    const std::uint32_t t = load_u32(rdram, sc::kTopCopy);
    callv(rdram, ctx, func_8007A988, {q, t, p});
    // The list has room for the 3 hits asked for; a larger count is not trusted.
    std::int32_t n = load_s32(rdram, count);
    if (n > 3) n = 3;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t hit = list + 8 + 32u * static_cast<std::uint32_t>(i);
        callv(rdram, ctx, func_8007A988, {hit, load_u32(rdram, sc::kTopCopy), hit});
        const float dx = load_f32(rdram, q) - load_f32(rdram, hit), dy = load_f32(rdram, q + 4) - load_f32(rdram, hit + 4),
                    dz = load_f32(rdram, q + 8) - load_f32(rdram, hit + 8);
        store_f32(rdram, hit + 0x0C, sqrt_s(dx * dx + dy * dy + dz * dz));
    }
    store_u32(rdram, list, 0);
    store_u32(rdram, list + 4, static_cast<std::uint32_t>(n));
    set_ret(ctx, 1);
}
