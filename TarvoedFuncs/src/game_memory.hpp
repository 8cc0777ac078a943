// The game's memory manager (heap groups, handle slots, block and stack heaps), its random
// number table and its timers: console addresses, record offsets and the error report that
// these libraries share. One name per address; other files' names are noted beside them.
#pragma once

#include <cstdint>

#include "game_calls.hpp"

namespace tarvoed::memory {

using namespace tarvo::kit;

// Heap groups: word per group id, the address of its descriptor table ("the module's table"
// elsewhere), and the descriptor count byte of each group.
inline constexpr std::uint32_t kHeapGroups = 0x800E0DF8u, kHeapGroupCount = 15;
// Descriptor counts of the groups. One other description puts them at 0x800E1B5E; the heap
// manager's own layout (0x800DFE5E) is the one kept.
inline constexpr std::uint32_t kHeapGroupSizes = 0x800DFE5Eu;
inline constexpr std::uint32_t kHeapHandles = 0x800E6140u, kHeapSlotKeys = 0x800E8A6Cu;
inline constexpr std::uint32_t kHeapSlotCapacity = 0x800E8A69u, kHeapSlotCount = 0x800E8A68u;
inline constexpr std::uint32_t kMemoryModuleId = 0x800C4520u;
// Number of module ids handed out so far (the status-report module's counter).
inline constexpr std::uint32_t kModuleIdCount = 0x800C07B1u;

// HeapDescriptor (16 bytes).
inline constexpr std::uint32_t kDescBase = 0x0, kDescLast = 0x4, kDescFreeList = 0x8, kDescMark = 0xC;
inline constexpr std::uint32_t kDescSize = 16;
inline constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // empty descriptor base; stack-heap free_list
// BlockHeader of a block heap.
inline constexpr std::uint32_t kSizeHi = 0x0, kSizeLo = 0x4, kNextHi = 0x8, kNextLo = 0xC;

// Heap creation flags.
inline constexpr std::uint32_t kHeapStack = 0x1, kHeapFill = 0x2, kHeapCheckAlign = 0x4, kHeapGuard = 0x8;
inline constexpr std::uint8_t kHeapFillByte = 0xAA;

// Error codes of the memory manager and the module number its reports carry.
inline constexpr std::uint32_t kMemoryModule = 29;
inline constexpr std::uint32_t kErrMisaligned = 2, kErrBadIndex = 24, kErrSizeAlign = 26, kErrGuard = 27,
                               kErrNotBlockHeap = 28, kErrNoSystemMemory = 31, kErrNoMemory = 35;

// The game's error reporter: module number, the module's id byte, key 0, the code, and the
// four stack words (first one given, then 255, 255, 0).
inline void report_error(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t module, std::uint32_t id,
                         std::uint32_t code, std::uint32_t first_word = 0xFFFFFFFFu) {
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, first_word);
    frame.set_arg(rdram, 5, 255);
    frame.set_arg(rdram, 6, 255);
    frame.set_arg(rdram, 7, 0);
    callv(rdram, ctx, func_800781BC, {module, id, 0, code});
}
inline void heap_error(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code, std::uint32_t first_word = 0xFFFFFFFFu) {
    report_error(rdram, ctx, kMemoryModule, load_u8(rdram, kMemoryModuleId), code, first_word);
}

// Rounds x up to a multiple of al the way the heap code does (al a power of two in practice).
inline std::uint32_t round_up(std::uint32_t x, std::uint32_t al) {
    if ((x & (al - 1)) != 0) x = (x & (0u - al)) + al;
    return x;
}
inline std::uint32_t group_table(const std::uint8_t* rdram, std::uint32_t g) { return load_u32(rdram, kHeapGroups + 4 * g); }
// The descriptor a handle slot is bound to.
inline std::uint32_t slot_descriptor(const std::uint8_t* rdram, std::uint32_t slot) {
    return load_u32(rdram, load_u32(rdram, kHeapHandles) + 8 * slot + 4);
}

// Random number table.
inline constexpr std::uint32_t kRandomModuleId = 0x800C4530u, kRandomSeed = 0x800C4534u;
inline constexpr std::uint32_t kRandomTableLength = 0x800EB8E0u, kRandomCursors = 0x800EB8E4u;
inline constexpr std::uint32_t kRandomCursorCount = 0x800EB9ACu, kRandomRange = 0x800EB9B0u;
inline constexpr std::uint32_t kRandomScale = 0x800EB9B4u, kRandomTable = 0x800EB9B8u;
inline constexpr std::uint32_t kRandomModule = 7, kRandomCursorMax = 50;

// Timers: sixteen GameTimer records of 36 bytes.
inline constexpr std::uint32_t kTimerTable = 0x800EB608u, kTimerSize = 36, kTimerCountMax = 16;
inline constexpr std::uint32_t kTimerReady = 0x800C4654u, kTimerEverReady = 0x800C4656u;
inline constexpr std::uint32_t kTimerCount = 0x800C4652u, kTimerErrorByte = 0x800C4650u;
inline constexpr std::uint32_t kTimerUnitsPerSecond = 0x800E1914u, kTimerUnitOffsets = 0x800E2EA0u;
inline constexpr std::uint32_t kTmUnit = 0x00, kTmState = 0x02, kTmStart = 0x04, kTmStop = 0x0C, kTmAccum = 0x14;
inline constexpr std::uint16_t kTimerFree = 0, kTimerReset = 1, kTimerRunning = 2, kTimerStopped = 3, kTimerHeld = 4;
inline constexpr std::uint32_t kTimerModule = 1, kTimerError = 0x7FFF;

}  // namespace tarvoed::memory
