// Translated game functions, file 36 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_memory.hpp"

using namespace tarvo::kit;
using namespace tarvoed::memory;

// ---------------------------------------------------------------------------------------
// Game memory: the game heaps (0 to 4) under one module id, allocated through slot 0.

namespace {
constexpr std::uint32_t kGameHeapModuleId = 0x800C0A10u, kGameHeapCurrent = 0x800C0A11u;
constexpr std::uint32_t kMessageText = 0x800C7DB4u, kFileText = 0x800C7DD4u, kHeapNumberText = 0x800C7DA0u;
std::uint32_t game_id(const std::uint8_t* rdram) { return load_u8(rdram, kGameHeapModuleId); }
// Binds slot 0 to game heap `heap`, allocates and zero-fills; a failure stops the game.
std::uint32_t zeroed_from(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size, std::uint32_t heap, std::uint32_t line) {
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_8009BE94, {game_id(rdram), heap, 0});
    const std::uint32_t block = callv(rdram, ctx, func_80080160, {size});
    if (block == 0) {
        callv(rdram, ctx, func_800034F0, {kMessageText, kFileText, line, 0});
        call_func(func_8008498C, rdram, ctx);
        return 0;
    }
    callv(rdram, ctx, func_800162C0, {block, 0, size});
    return block;
}
// Heap numbers 6 to 254 are a fatal report (limit 4, code 2).
bool bad_heap_number(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t n) {
    if (n < 6 || n > 254) return false;
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_80078054, {0});
    frame.set_arg(rdram, 4, 0xFFFFFFFFu);
    frame.set_arg(rdram, 5, 255);
    frame.set_arg(rdram, 6, 255);
    frame.set_arg(rdram, 7, kHeapNumberText);
    callv(rdram, ctx, func_800781BC, {4, game_id(rdram), 0, 2});
    return true;
}
}  // namespace

// Set-up: the module id and its table of five heap descriptors.
TARVO_FUNC(func_8007FEE0) {
    StackFrame frame(ctx, 0x18);
    if (game_id(rdram) == 255) store_u8(rdram, kGameHeapModuleId, static_cast<std::uint8_t>(callv(rdram, ctx, func_80077E90, {})));
    callv(rdram, ctx, func_8009BFE0, {game_id(rdram), 5});
    store_u8(rdram, 0x800E1B4Cu, 0);
}

// Creates game heap a0 (low byte) of a1 bytes: heaps 2 and 3 align to 8, the others to 4, all with
// flags 13. Heap 4 is the fixed static area of 46,556 bytes (0x800F2900 to 0x800FDEDC): the byte
// at 0x8001A3A4 is 1 during the call, so the system arena hands out that area instead.
// One caller's summary gives sp+0x10 as 300000; the heap service does not read it.
TARVO_FUNC(func_8007FF34) {
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFF, size = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t id = game_id(rdram);
    frame.set_arg(rdram, 4, 300000);
    frame.set_arg(rdram, 6, 13);
    if (n == 2 || n == 3) {
        frame.set_arg(rdram, 5, 8);
        callv(rdram, ctx, func_8009A948, {n, id, group_table(rdram, id), size});
    } else if (n == 4) {
        store_u8(rdram, 0x8001A3A4u, 1);
        frame.set_arg(rdram, 5, 4);
        callv(rdram, ctx, func_8009A948, {4, id, group_table(rdram, id), 0xB5DCu});
        store_u8(rdram, 0x8001A3A4u, 0);
    } else {
        frame.set_arg(rdram, 5, 4);
        callv(rdram, ctx, func_8009A948, {n, id, group_table(rdram, id), size});
    }
}

// Makes game heap a0 (low byte) the current one.
TARVO_FUNC(func_80080044) {
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFF;
    StackFrame frame(ctx, 0x18);
    if (bad_heap_number(rdram, ctx, n)) return;
    store_u8(rdram, kGameHeapCurrent, static_cast<std::uint8_t>(n));
}

// Gives game heap a0's memory back (the current heap stays). The module id is the byte at
// 0x800C0A10 as for the other game-heap routines (one caller's summary names 0x800C0A13).
TARVO_FUNC(func_800800C8) {
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFF;
    StackFrame frame(ctx, 0x18);
    if (bad_heap_number(rdram, ctx, n)) return;
    callv(rdram, ctx, func_8009ACCC, {n, game_id(rdram), group_table(rdram, game_id(rdram))});
}

// v0 = a0 bytes from whatever heap slot 0 is bound to (0 for 0 bytes); no fill, no check.
TARVO_FUNC(func_80080160) {
    const std::uint32_t size = arg_u32(ctx, 0);
    if (size == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_8009AD04, {size, 0}));
}

// v0 = a zero-filled block of a0 bytes from the current game heap (0 for 0 bytes).
TARVO_FUNC(func_80080184) {
    const std::uint32_t size = arg_u32(ctx, 0);
    if (size == 0) return set_ret(ctx, 0);
    set_ret(ctx, zeroed_from(rdram, ctx, size, load_u8(rdram, kGameHeapCurrent), 204));
}

// As the zeroed allocation, from the heap two above the current one (the sum wraps at 256).
TARVO_FUNC(func_80080218) {
    const std::uint32_t size = arg_u32(ctx, 0);
    if (size == 0) return set_ret(ctx, 0);
    set_ret(ctx, zeroed_from(rdram, ctx, size, (load_u8(rdram, kGameHeapCurrent) + 2) & 0xFF, 235));
}

// v0 = a0 bytes from game heap 4, not filled, 0 passed on.
TARVO_FUNC(func_800802B4) {
    const std::uint32_t size = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8009BE94, {game_id(rdram), 4, 0});
    set_ret(ctx, callv(rdram, ctx, func_80080160, {size}));
}

// ---------------------------------------------------------------------------------------
// Composite (model) records.

// Creates a composite of a1 vertices and a2 element slots into the word at a0: its record and
// arrays, then its initial fields. The routine is 22 instructions long, so the allocation and
// the initialisation are the two helpers it calls, as their own descriptions give them.
TARVO_FUNC(func_80080DD4) {
    const std::uint32_t slot = arg_u32(ctx, 0), vertices = arg_u32(ctx, 1), slots = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t model = callv(rdram, ctx, func_80080CE4, {vertices, slots});
    store_u32(rdram, slot, model);
    // The initialiser reads a0 and a2; a1 is set as the game passes it.
    callv(rdram, ctx, func_80080D78, {model, vertices, slots});
}
