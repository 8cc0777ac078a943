// Translated game functions, file 18 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <algorithm>
#include <cstdint>

#include "game_modes.hpp"
#include "game_startup.hpp"

using tarvoed::modes::call_args;
namespace su = tarvoed::startup;

// ---------------------------------------------------------------------------------------
// Game-mode switches: a restart with a text, the bank switches of the allocators, and the
// reset of the per-level clock stamp.

// Restart with a text: the text becomes the second buffer, a1's low byte the exit byte, mode 6.
TARVO_FUNC(func_8004015C) {
    const std::uint32_t text = arg_u32(ctx, 0), exit_byte = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    store_u8(rdram, su::kRestartText, 1);
    store_u8(rdram, tarvoed::modes::kFirstExitDone, static_cast<std::uint8_t>(exit_byte));
    call_args(rdram, ctx, func_8003F8E4, {text});
    call_args(rdram, ctx, func_8003F648, {6});
}

TARVO_FUNC(func_80040190) { set_ret(ctx, load_u8(rdram, 0x800DD018u) == 1 ? 1u : 0u); }

namespace {
// Points every allocator of the game at one bank (0 or 1) and the two end-of-section bytes at
// the bank plus one.
void select_bank(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t bank) {
    StackFrame frame(ctx, 0x18);
    call_args(rdram, ctx, func_80080044, {bank});
    call_func(bank == 0 ? func_8002E574 : func_8002E580, rdram, ctx);
    call_func(bank == 0 ? func_800422A8 : func_800422B4, rdram, ctx);
    call_func(bank == 0 ? func_8007D420 : func_8007D42C, rdram, ctx);
    call_args(rdram, ctx, func_800F8560, {bank + 1});
    call_args(rdram, ctx, func_800F856C, {bank + 1});
}
}  // namespace

TARVO_FUNC(func_800401A4) { select_bank(rdram, ctx, 0); }
TARVO_FUNC(func_800401E8) { select_bank(rdram, ctx, 1); }

TARVO_FUNC(func_8004022C) {}

// Starts a level: the pause byte is cleared, the spawn stamp taken from the level's, and the
// clock restored from its saved value.
TARVO_FUNC(func_80040234) {
    StackFrame frame(ctx, 0x18);
    store_u8(rdram, su::kPauseByte, 0);
    store_u32(rdram, su::kSpawnStamp, load_u32(rdram, su::kLevelStamp));
    call_func(func_80040C68, rdram, ctx);
}

TARVO_FUNC(func_80040264) { set_ret(ctx, load_u8(rdram, su::kPauseByte)); }

#include "game_clock.hpp"

// ---------------------------------------------------------------------------------------
// The frame clock: one timer read a frame, the delta since the previous frame clamped into
// the step, the frame count and fourteen counters that wrap every 2nd to 15th frame.

namespace {
namespace clk = tarvoed::clock;

std::uint32_t timer_id(const std::uint8_t* rdram) { return load_u16(rdram, clk::kTimerId); }
// Timing modes 1 and 3 run on the fixed step.
bool fixed_step_mode(std::uint32_t m) { return (m & ~2u) == 1; }
}  // namespace

TARVO_FUNC(func_80040980) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800A2C7C, rdram, ctx);
    store_u16(rdram, clk::kTimerId, static_cast<std::uint16_t>(call_args(rdram, ctx, func_800A2D50, {0})));
}

// The frame period from the television standard; v0 = the standard word.
TARVO_FUNC(func_800409AC) {
    const std::uint32_t tv = load_u32(rdram, clk::kTvType);
    store_u32(rdram, clk::kFramePeriod, tv != 0 ? clk::kPeriodNtscBits : clk::kPeriodPalBits);
    set_ret(ctx, tv);
}

TARVO_FUNC(func_800409E8) {}

TARVO_FUNC(func_800409F0) {
    set_ret(ctx, std::clamp(load_u32(rdram, clk::kFrameDelta), clk::kStepMin, clk::kStepMax));
}

TARVO_FUNC(func_80040A1C) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t pair = frame.addr(0x18);
    call_args(rdram, ctx, func_800A348C, {timer_id(rdram)});
    call_args(rdram, ctx, func_800A2EBC, {timer_id(rdram)});
    call_args(rdram, ctx, func_800A32A0, {timer_id(rdram), pair});
    call_func(func_80040C34, rdram, ctx);
    store_u32(rdram, clk::kGameTime, load_u32(rdram, pair));
    if (fixed_step_mode(call_args(rdram, ctx, func_80096980, {}))) {
        store_u32(rdram, clk::kFrameStep, clk::kFixedStep);
        store_u32(rdram, clk::kGameTime, 0);
    } else {
        store_u32(rdram, clk::kFrameStep, call_args(rdram, ctx, func_800409F0, {}));
    }
    store_u32(rdram, tarvoed::clock::kFrameCount, 1);
    store_u32(rdram, clk::kResetMark, 1);
    for (std::uint32_t j = 0; j < clk::kCycleCount; ++j) store_u32(rdram, clk::kCycleCounters + 4 * j, 0);
}

TARVO_FUNC(func_80040AEC) {
    StackFrame frame(ctx, 0x18);
    call_args(rdram, ctx, func_800A300C, {timer_id(rdram)});
}

// Once a frame: the delta (fixed, recorded or measured as the distance between two unsigned
// clock values), the new clock, the step and the cyclic counters.
TARVO_FUNC(func_80040B10) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t pair = frame.addr(0x18);
    store_u32(rdram, clk::kFrameCount, load_u32(rdram, clk::kFrameCount) + 1);
    const std::uint32_t m = call_args(rdram, ctx, func_80096980, {});
    std::uint32_t delta = 0, now = 0;
    if (fixed_step_mode(m)) {
        delta = clk::kFixedStep;
        now = load_u32(rdram, clk::kGameTime) + delta;
    } else if (m == clk::kStepFromSource) {
        delta = call_args(rdram, ctx, func_80096A8C, {});
        now = load_u32(rdram, clk::kGameTime) + delta;
    } else {
        call_args(rdram, ctx, func_800A32A0, {timer_id(rdram), pair});
        now = load_u32(rdram, pair);
        const std::uint32_t before = load_u32(rdram, clk::kGameTime);
        delta = now > before ? now - before : before - now;
    }
    store_u32(rdram, clk::kFrameDelta, delta);
    store_u32(rdram, clk::kGameTime, now);
    store_u32(rdram, clk::kFrameStep, call_args(rdram, ctx, func_800409F0, {}));
    for (std::uint32_t j = 1; j < clk::kCycleCount; ++j) {
        const std::uint32_t a = clk::kCycleCounters + 4 * j, c = load_u32(rdram, a);
        store_u32(rdram, a, c == j ? 0 : c + 1);
    }
}

// Saves the clock (the timer is read too; its value is not used).
TARVO_FUNC(func_80040C34) {
    StackFrame frame(ctx, 0x20);
    call_args(rdram, ctx, func_800A32A0, {timer_id(rdram), frame.addr(0x18)});
    store_u32(rdram, clk::kPauseTime, load_u32(rdram, clk::kGameTime));
}

// Restores the saved clock and restarts the timer from it.
TARVO_FUNC(func_80040C68) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t pair = frame.addr(0x18);
    const std::uint32_t saved = load_u32(rdram, clk::kPauseTime);
    store_u32(rdram, clk::kGameTime, saved);
    store_u32(rdram, pair, saved);
    store_u32(rdram, pair + 4, 0);
    call_args(rdram, ctx, func_800A31B4, {timer_id(rdram), pair});
    call_args(rdram, ctx, func_800A2EBC, {timer_id(rdram)});
}

TARVO_FUNC(func_80040CB0) {}

#include "game_heaps.hpp"
#include "game_lists.hpp"

// Drops from the swept list every node whose bank byte (+0x2C) is the current arena; the
// nodes are unlinked, not freed. a0 is not read.
TARVO_FUNC(func_80040CC0) {
    const std::uint32_t header = load_u32(rdram, tarvoed::heaps::kBankSweepList);
    if (header == 0) return;
    const std::uint8_t bank = load_u8(rdram, tarvoed::heaps::kHeapArenaSelect);
    for (std::uint32_t node = load_u32(rdram, header); node != 0;) {
        const std::uint32_t next = load_u32(rdram, node);
        if (load_u8(rdram, node + 0x2C) == bank) tarvoed::lists::unlink(rdram, node);
        node = next;
    }
}
