// Translated game functions, file 18 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <algorithm>
#include <cstdint>

#include "game_modes.hpp"
#include "game_startup.hpp"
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
    callv(rdram, ctx, func_8003F8E4, {text});
    callv(rdram, ctx, func_8003F648, {6});
}

TARVO_FUNC(func_80040190) { set_ret(ctx, load_u8(rdram, 0x800DD018u) == 1 ? 1u : 0u); }

namespace {
// Points every allocator of the game at one bank (0 or 1) and the two end-of-section bytes at
// the bank plus one.
void select_bank(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t bank) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80080044, {bank});
    call_func(bank == 0 ? func_8002E574 : func_8002E580, rdram, ctx);
    call_func(bank == 0 ? func_800422A8 : func_800422B4, rdram, ctx);
    call_func(bank == 0 ? func_8007D420 : func_8007D42C, rdram, ctx);
    callv(rdram, ctx, func_800F8560, {bank + 1});
    callv(rdram, ctx, func_800F856C, {bank + 1});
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

#include "game_containers.hpp"
#include "game_lists.hpp"

// ---------------------------------------------------------------------------------------
// Containers on the game's dynamic memory: 20-byte switch arrays, the counted list header and
// a map from 16-bit keys to words kept in ascending key order on it.

namespace {
namespace ct = tarvoed::containers;

// Frees a block through a stack word holding its address, the way the free routine takes it.
void free_through_stack(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t block) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t slot = frame.addr(0x18);
    store_u32(rdram, slot, block);
    callv(rdram, ctx, func_8007E7A0, {slot});
}

// Walks the entries one index names, or all of them for the all-entries index.
template <typename F>
void for_switch_entries(std::uint8_t* rdram, std::uint32_t owner, std::uint32_t index, F&& f) {
    const std::uint32_t array = load_u32(rdram, owner + ct::kOwnerArray);
    if (index != ct::kAllEntries) return f(array + ct::kSwitchEntrySize * index);
    const std::int32_t count = load_s32(rdram, owner + ct::kOwnerCount);
    for (std::int32_t i = 0; i < count; ++i) f(array + ct::kSwitchEntrySize * static_cast<std::uint32_t>(i));
}
}  // namespace

// A switch array of a1 entries, each with switch B on; the count is kept by the caller.
TARVO_FUNC(func_80040270) {
    const std::uint32_t where = arg_u32(ctx, 0);
    const std::int32_t n = arg_s32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t array = callv(rdram, ctx, func_8007E6B8, {static_cast<std::uint32_t>(n) * ct::kSwitchEntrySize});
    store_u32(rdram, where, array);
    for (std::int32_t i = 0; i < n; ++i) store_u8(rdram, array + ct::kSwitchEntrySize * static_cast<std::uint32_t>(i) + ct::kSwitchB, 1);
}

// Frees the array a0 points at; the pointer keeps its (now stale) value.
TARVO_FUNC(func_800402DC) {
    const std::uint32_t array = load_u32(rdram, arg_u32(ctx, 0));
    if (array != 0) free_through_stack(rdram, ctx, array);
}

// Switch A of one entry (or all) of the array of the record a0 points at.
TARVO_FUNC(func_80040308) {
    const std::uint32_t owner = load_u32(rdram, arg_u32(ctx, 0));
    const std::uint32_t index = arg_u32(ctx, 1) & 0xFFFFu;
    const std::uint8_t value = static_cast<std::uint8_t>(arg_u32(ctx, 2));
    if (load_u32(rdram, owner + ct::kOwnerArray) == 0) return;
    for_switch_entries(rdram, owner, index, [&](std::uint32_t e) { store_u8(rdram, e + ct::kSwitchA, value); });
}

// A switched-off record (on = 0) gets the bits 0x83 of its flag word, a switched-on one loses them.
TARVO_FUNC(func_8004036C) {
    const std::uint32_t record = arg_u32(ctx, 0);
    const bool on = (arg_u32(ctx, 1) & 0xFFu) != 0;
    if (record == 0) return;
    const std::uint32_t flags = load_u32(rdram, record + ct::kTargetFlags) & ~ct::kSwitchedOffBits;
    store_u32(rdram, record + ct::kTargetFlags, flags | (on ? 0u : ct::kSwitchedOffBits));
}

// Switch B of one entry (or all) of the array of the object's model record, each switched
// record following it.
TARVO_FUNC(func_80040398) {
    const std::uint32_t object = arg_u32(ctx, 0);
    const std::uint32_t index = arg_u32(ctx, 1) & 0xFFFFu;
    const std::uint8_t value = static_cast<std::uint8_t>(arg_u32(ctx, 2));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t owner = load_u32(rdram, load_u32(rdram, object + 4));
    for_switch_entries(rdram, owner, index, [&](std::uint32_t e) {
        store_u8(rdram, e + ct::kSwitchB, value);
        callv(rdram, ctx, func_8004036C, {load_u32(rdram, e + ct::kSwitchTarget), value});
    });
}

TARVO_FUNC(func_80040460) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t node = callv(rdram, ctx, func_8007E6B8, {ct::kKeyNodeSize});
    store_u32(rdram, node + ct::kNext, 0);
    store_u32(rdram, node + ct::kPrev, 0);
    store_u32(rdram, node + ct::kOwner, 0);
    set_ret(ctx, node);
}

TARVO_FUNC(func_80040488) { free_through_stack(rdram, ctx, arg_u32(ctx, 0)); }

// Creates the header a0 points at when there is none yet.
TARVO_FUNC(func_800404A8) {
    const std::uint32_t where = arg_u32(ctx, 0);
    if (load_u32(rdram, where) != 0) return;
    StackFrame frame(ctx, 0x18);
    const std::uint32_t header = callv(rdram, ctx, func_8007E6B8, {ct::kHeaderSize});
    store_u32(rdram, header + ct::kFirst, 0);
    store_u32(rdram, header + ct::kLast, 0);
    store_u32(rdram, header + ct::kCount, 0);
    store_u32(rdram, where, header);
}

// Frees every node of the header a0 points at, then the header, and clears the pointer. The
// nodes go through the node free routine, like the single removal.
TARVO_FUNC(func_800404F4) {
    const std::uint32_t where = arg_u32(ctx, 0);
    if (load_u32(rdram, where) == 0) return;
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t header = load_u32(rdram, where); load_s32(rdram, header + ct::kCount) > 0;
         header = load_u32(rdram, where)) {
        const std::uint32_t node = load_u32(rdram, header + ct::kFirst);
        tarvoed::lists::unlink(rdram, node);
        callv(rdram, ctx, func_80040488, {node});
    }
    callv(rdram, ctx, func_8007E7A0, {where});
    store_u32(rdram, where, 0);
}

// Insert or update in ascending unsigned key order.
TARVO_FUNC(func_800405CC) {
    const std::uint32_t header = arg_u32(ctx, 0), key = arg_u32(ctx, 1) & 0xFFFFu, value = arg_u32(ctx, 2);
    if (header == 0) return;
    StackFrame frame(ctx, 0x28);
    std::uint32_t at = load_u32(rdram, header + ct::kFirst);
    for (; at != 0; at = load_u32(rdram, at + ct::kNext)) {
        const std::uint32_t k = load_u16(rdram, at + ct::kMapKey);
        if (k == key) return store_u32(rdram, at + ct::kMapValue, value);
        if (k > key) break;
    }
    const std::uint32_t node = callv(rdram, ctx, func_80040460, {});
    store_u16(rdram, node + ct::kMapKey, static_cast<std::uint16_t>(key));
    store_u32(rdram, node + ct::kMapValue, value);
    if (at == 0) return tarvoed::lists::append(rdram, header, node);
    const std::uint32_t prev = load_u32(rdram, at + ct::kPrev);
    store_u32(rdram, node + ct::kNext, at);
    store_u32(rdram, node + ct::kPrev, prev);
    store_u32(rdram, prev != 0 ? prev + ct::kNext : header + ct::kFirst, node);
    store_u32(rdram, at + ct::kPrev, node);
    store_u32(rdram, node + ct::kOwner, header);
    store_u32(rdram, header + ct::kCount, load_u32(rdram, header + ct::kCount) + 1);
}

// Removes the first node with the key (the walk passes greater keys).
TARVO_FUNC(func_80040818) {
    const std::uint32_t header = arg_u32(ctx, 0), key = arg_u32(ctx, 1) & 0xFFFFu;
    if (header == 0) return;
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t at = load_u32(rdram, header + ct::kFirst); at != 0; at = load_u32(rdram, at + ct::kNext)) {
        if (load_u16(rdram, at + ct::kMapKey) != key) continue;
        if (load_u32(rdram, header + ct::kCount) != 0) {
            tarvoed::lists::unlink(rdram, at);
            callv(rdram, ctx, func_80040488, {at});
        }
        return;
    }
}

// The value of the key, or -1; the walk stops at the first greater key.
TARVO_FUNC(func_800408F4) {
    const std::uint32_t header = arg_u32(ctx, 0), key = arg_u32(ctx, 1) & 0xFFFFu;
    set_ret(ctx, ct::kNotFound);
    if (header == 0) return;
    for (std::uint32_t at = load_u32(rdram, header + ct::kFirst); at != 0; at = load_u32(rdram, at + ct::kNext)) {
        const std::uint32_t k = load_u16(rdram, at + ct::kMapKey);
        if (k > key) return;
        if (k == key) return set_ret(ctx, load_u32(rdram, at + ct::kMapValue));
    }
}

// The data word of the entry the key maps to. A missing key leaves the look-up's -1 in v0.
TARVO_FUNC(func_80040944) {
    const std::uint32_t header = arg_u32(ctx, 0), key = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t v = callv(rdram, ctx, func_800408F4, {header, key});
    if (v != ct::kNotFound) callv(rdram, ctx, func_800B31C4, {v});
}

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
    store_u16(rdram, clk::kTimerId, static_cast<std::uint16_t>(callv(rdram, ctx, func_800A2D50, {0})));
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
    callv(rdram, ctx, func_800A348C, {timer_id(rdram)});
    callv(rdram, ctx, func_800A2EBC, {timer_id(rdram)});
    callv(rdram, ctx, func_800A32A0, {timer_id(rdram), pair});
    call_func(func_80040C34, rdram, ctx);
    store_u32(rdram, clk::kGameTime, load_u32(rdram, pair));
    if (fixed_step_mode(callv(rdram, ctx, func_80096980, {}))) {
        store_u32(rdram, clk::kFrameStep, clk::kFixedStep);
        store_u32(rdram, clk::kGameTime, 0);
    } else {
        store_u32(rdram, clk::kFrameStep, callv(rdram, ctx, func_800409F0, {}));
    }
    store_u32(rdram, tarvoed::clock::kFrameCount, 1);
    store_u32(rdram, clk::kResetMark, 1);
    for (std::uint32_t j = 0; j < clk::kCycleCount; ++j) store_u32(rdram, clk::kCycleCounters + 4 * j, 0);
}

TARVO_FUNC(func_80040AEC) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800A300C, {timer_id(rdram)});
}

// Once a frame: the delta (fixed, recorded or measured as the distance between two unsigned
// clock values), the new clock, the step and the cyclic counters.
TARVO_FUNC(func_80040B10) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t pair = frame.addr(0x18);
    store_u32(rdram, clk::kFrameCount, load_u32(rdram, clk::kFrameCount) + 1);
    const std::uint32_t m = callv(rdram, ctx, func_80096980, {});
    std::uint32_t delta = 0, now = 0;
    if (fixed_step_mode(m)) {
        delta = clk::kFixedStep;
        now = load_u32(rdram, clk::kGameTime) + delta;
    } else if (m == clk::kStepFromSource) {
        delta = callv(rdram, ctx, func_80096A8C, {});
        now = load_u32(rdram, clk::kGameTime) + delta;
    } else {
        callv(rdram, ctx, func_800A32A0, {timer_id(rdram), pair});
        now = load_u32(rdram, pair);
        const std::uint32_t before = load_u32(rdram, clk::kGameTime);
        delta = now > before ? now - before : before - now;
    }
    store_u32(rdram, clk::kFrameDelta, delta);
    store_u32(rdram, clk::kGameTime, now);
    store_u32(rdram, clk::kFrameStep, callv(rdram, ctx, func_800409F0, {}));
    for (std::uint32_t j = 1; j < clk::kCycleCount; ++j) {
        const std::uint32_t a = clk::kCycleCounters + 4 * j, c = load_u32(rdram, a);
        store_u32(rdram, a, c == j ? 0 : c + 1);
    }
}

// Saves the clock (the timer is read too; its value is not used).
TARVO_FUNC(func_80040C34) {
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_800A32A0, {timer_id(rdram), frame.addr(0x18)});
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
    callv(rdram, ctx, func_800A31B4, {timer_id(rdram), pair});
    callv(rdram, ctx, func_800A2EBC, {timer_id(rdram)});
}

TARVO_FUNC(func_80040CB0) {}

#include "game_heaps.hpp"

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

// ---------------------------------------------------------------------------------------
// One-line field accessors of records owned by other modules, and two small constructors on
// the zeroed game-heap allocator.

TARVO_FUNC(func_80040D80) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x24)); }
TARVO_FUNC(func_80040D88) { store_u32(rdram, arg_u32(ctx, 0) + 0x24, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80040D90) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x18)); }
TARVO_FUNC(func_80040D98) { store_u32(rdram, arg_u32(ctx, 0) + 0x18, arg_u32(ctx, 1)); }
// The address of 8-byte element a1 of the array at +0x1C.
TARVO_FUNC(func_80040DA0) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x1C) + 8 * arg_u32(ctx, 1)); }

// A cleared 8-byte pair: a word and two halfwords.
TARVO_FUNC(func_80040DB0) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t pair = callv(rdram, ctx, func_8002E598, {8});
    store_u32(rdram, pair, 0);
    store_u16(rdram, pair + 4, 0);
    store_u16(rdram, pair + 6, 0);
    set_ret(ctx, pair);
}

TARVO_FUNC(func_80040DD8) {}

TARVO_FUNC(func_80040DE0) {
    const std::uint32_t record = arg_u32(ctx, 0);
    store_u32(rdram, record + 0x20, 1);
    store_u32(rdram, record + 0x1C, arg_u32(ctx, 1));
}

// A slot table of a1 16-byte entries, all empty (0xFFFF at +0xC). A count of 0 still asks
// the allocator, which reports a zero size.
TARVO_FUNC(func_80040DF0) {
    const std::uint32_t header = arg_u32(ctx, 0), count = arg_u32(ctx, 1) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    store_u16(rdram, header + 4, static_cast<std::uint16_t>(count));
    const std::uint32_t entries = callv(rdram, ctx, func_8002E598, {count * 16});
    store_u32(rdram, header, entries);
    for (std::uint32_t i = 0; i < count; ++i) store_u16(rdram, entries + 16 * i + 0xC, 0xFFFF);
}

TARVO_FUNC(func_80040E58) { set_ret(ctx, (load_u16(rdram, arg_u32(ctx, 0) + 6) >> 1) & 1u); }

#include "game_vecmath.hpp"

// ---------------------------------------------------------------------------------------
// Rotations of a transform about X and Y (a1 = the angle in radians, as float bits).

TARVO_FUNC(func_80040E70) { tarvoed::vecmath::rotate_about(rdram, ctx, tarvoed::vecmath::Axis::X); }
TARVO_FUNC(func_80040F9C) { tarvoed::vecmath::rotate_about(rdram, ctx, tarvoed::vecmath::Axis::Y); }

// ---------------------------------------------------------------------------------------
// Camera set-up: the two camera records, the scene view and changes of view parameters.

namespace camera_setup {
constexpr std::uint32_t kCameraPrimary = 0x800E1C88u, kCameraSecondary = 0x800E1DD0u, kSceneViewIndex = 0x800E1C8Cu,
                        kSceneViewParams = 0x800E1C90u, kSceneViewDefaults = 0x800E1CC0u, kSceneViewExtra = 0x800E1D00u;
constexpr std::uint32_t kCameraType = 103, kUnknownView = 40, kTransformSize = 88, kViewParamsSize = 112;
// Single-precision immediates of the set-up code.
constexpr std::uint32_t kFovBits = 0x3FC00000u /* 1.5 */, kAspectBits = 0x3F400000u /* 0.75 */,
                        kNearBits = 0x3DCCCCCDu /* 0.1 */, kFarBits = 0x447A0000u /* 1000 */,
                        kBackBits = 0x40A00000u /* 5 */, kHalfPiBits = 0x3FC90FDBu, kPiBits = 0x40490FDBu,
                        kOneBits = 0x3F800000u;

inline std::uint32_t scene_view(const std::uint8_t* rdram) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, kSceneViewIndex)));
}
}  // namespace camera_setup

TARVO_FUNC(func_8004010C) {
    namespace cs = camera_setup;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80093900, {cs::kCameraPrimary, cs::kCameraType});
    callv(rdram, ctx, func_8009462C, {load_u32(rdram, cs::kCameraPrimary), cs::kFovBits, cs::kAspectBits});
    callv(rdram, ctx, func_80094660, {0, 0, load_u32(rdram, cs::kCameraPrimary)});
}

// The second camera: turned a quarter turn about X and a half turn about Z, 5 units back.
TARVO_FUNC(func_8003FFAC) {
    namespace cs = camera_setup;
    StackFrame frame(ctx, 0xE8);
    const std::uint32_t t = frame.addr(0x20), u = frame.addr(0x78), offset = frame.addr(0xD0);
    callv(rdram, ctx, func_80093900, {cs::kCameraSecondary, cs::kCameraType});
    callv(rdram, ctx, func_8009462C, {load_u32(rdram, cs::kCameraSecondary), cs::kFovBits, cs::kAspectBits});
    callv(rdram, ctx, func_8009454C, {load_u32(rdram, cs::kCameraSecondary), cs::kNearBits, cs::kFarBits});
    callv(rdram, ctx, func_80094594, {load_u32(rdram, cs::kCameraSecondary), t});
    store_u32(rdram, offset + 0, 0);
    store_u32(rdram, offset + 4, 0);
    store_u32(rdram, offset + 8, cs::kBackBits);
    callv(rdram, ctx, func_8007D0B8, {t, offset});
    callv(rdram, ctx, func_8007C5A4, {t, cs::kHalfPiBits});
    for (std::uint32_t w = 0; w < cs::kTransformSize; w += 4) store_u32(rdram, u + w, 0);
    store_u32(rdram, u, 1);
    for (const std::uint32_t w : {0x10u, 0x20u, 0x30u, 0x34u, 0x44u, 0x54u}) store_u32(rdram, u + w, cs::kOneBits);
    callv(rdram, ctx, func_8007C63C, {u, cs::kPiBits});
    callv(rdram, ctx, func_8007B4E4, {t, u, t});
    callv(rdram, ctx, func_8007B25C, {t});
    callv(rdram, ctx, func_800945E0, {load_u32(rdram, cs::kCameraSecondary), t});
}

// Loads the scene view: an unknown view id stops the game with report 40.
TARVO_FUNC(func_8003FE3C) {
    namespace cs = camera_setup;
    const std::uint32_t id = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(arg_u32(ctx, 0))));
    StackFrame frame(ctx, 0x20);
    for (const std::uint32_t w : {0x00u, 0x04u, 0x1Cu, 0x24u}) store_u32(rdram, cs::kSceneViewDefaults + w, 100);
    for (const std::uint32_t w : {0x18u, 0x20u, 0x28u, 0x2Cu}) store_u32(rdram, cs::kSceneViewDefaults + w, 0);
    if (callv(rdram, ctx, func_800832D8, {id, cs::kSceneViewParams, cs::kSceneViewIndex}) == 0)
        tarvoed::modes::report_failure(rdram, ctx, cs::kUnknownView);
    if (callv(rdram, ctx, func_80083854, {id, cs::scene_view(rdram), cs::kSceneViewExtra}) == 0)
        tarvoed::modes::report_failure(rdram, ctx, cs::kUnknownView);
    callv(rdram, ctx, func_800834A8, {id, cs::scene_view(rdram), cs::kSceneViewParams});
    if (load_u32(rdram, cs::kCameraSecondary) == 0) call_func(func_8003FFAC, rdram, ctx);
    callv(rdram, ctx, func_80093B8C, {id, cs::scene_view(rdram), load_u32(rdram, cs::kCameraSecondary)});
    callv(rdram, ctx, func_80094660, {id, cs::scene_view(rdram), load_u32(rdram, cs::kCameraSecondary)});
}

TARVO_FUNC(func_8003FE10) {
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, camera_setup::kCameraSecondary, 0);
    callv(rdram, ctx, func_8003FE3C, {0});
    call_func(func_8004010C, rdram, ctx);
}

TARVO_FUNC(func_800400E4) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80094660, {0, 0, load_u32(rdram, camera_setup::kCameraPrimary)});
}

// Re-attaches the cameras of view 0 and of the scene view.
TARVO_FUNC(func_8003FDA0) {
    namespace cs = camera_setup;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t cam = frame.addr(0x18);
    for (int pass = 0; pass < 2; ++pass) {
        const std::uint32_t b = pass == 0 ? 0u : cs::scene_view(rdram);
        store_u32(rdram, cam, 0);
        callv(rdram, ctx, func_800946CC, {0, b, cam});
        if (load_u32(rdram, cam) != 0) callv(rdram, ctx, func_80093B8C, {0, b, load_u32(rdram, cam)});
    }
}

// Changes one group of the parameters of view 0 or of the scene view.
TARVO_FUNC(func_8003FBE0) {
    namespace cs = camera_setup;
    const std::uint32_t first = arg_u32(ctx, 0), kind = arg_u32(ctx, 1), x2 = arg_u32(ctx, 2), x3 = arg_u32(ctx, 3);
    std::uint32_t w[6];
    for (std::uint32_t i = 0; i < 6; ++i) w[i] = arg_u32(rdram, ctx, 4 + i);
    StackFrame frame(ctx, 0xA0);
    const std::uint32_t p = frame.addr(0x20), cam = frame.addr(0x90);
    const std::uint32_t b = first == 1 ? 0u : cs::scene_view(rdram);
    store_u32(rdram, cam, 0);
    callv(rdram, ctx, func_800946CC, {0, b, cam});
    if (load_u32(rdram, cam) == 0) return;
    callv(rdram, ctx, func_800834A8, {0, 0, p});
    const auto scaled = [&](std::uint32_t field, std::uint32_t factor) {
        const std::int32_t product = static_cast<std::int32_t>(load_u32(rdram, p + field) * factor);
        return static_cast<std::uint32_t>(product / 1000);
    };
    switch (kind) {
        case 1: store_u32(rdram, p + 0x30, x2); store_u32(rdram, p + 0x34, x3); break;
        case 2:
            store_u32(rdram, p + 0x48, w[0]);
            store_u32(rdram, p + 0x4C, w[2]);
            store_u32(rdram, p + 0x50, w[1]);
            store_u32(rdram, p + 0x54, w[3]);
            break;
        case 3: store_u32(rdram, p + 0x58, w[4]); store_u32(rdram, p + 0x5C, w[5]); break;
        case 4: {
            const std::uint32_t x = scaled(0x0C, w[4]), y = scaled(0x08, w[5]);
            store_u32(rdram, p + 0x58, x);
            store_u32(rdram, p + 0x5C, y);
            break;
        }
        default: break;
    }
    const std::uint32_t b2 = first == 1 ? 0u : cs::scene_view(rdram);
    callv(rdram, ctx, func_80083770, {0, b2, p});
    callv(rdram, ctx, func_80093B8C, {0, b2, load_u32(rdram, cam)});
}
