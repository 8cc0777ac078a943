// Translated game functions, file 35 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_memory.hpp"

using namespace tarvo::kit;
using namespace tarvoed::memory;

// ---------------------------------------------------------------------------------------
// Object heaps: two block heaps under a module id of their own.

namespace {
constexpr std::uint32_t kObjectHeapModuleId = 0x800C09E0u, kObjectHeapCurrent = 0x800F02F8u, kObjectHeapLocked = 0x800C09F0u;
std::uint32_t object_id(const std::uint8_t* rdram) { return load_u8(rdram, kObjectHeapModuleId); }
// Creates object heap `index` of `size` bytes: a block heap (alignment byte 1, flags 0).
void create_object_heap(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t index, std::uint32_t size) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t id = object_id(rdram);
    frame.set_arg(rdram, 4, 0);
    frame.set_arg(rdram, 5, 1);
    frame.set_arg(rdram, 6, 0);
    callv(rdram, ctx, func_8009A948, {index, id, group_table(rdram, id), size});
    store_u8(rdram, kObjectHeapCurrent, static_cast<std::uint8_t>(index));
}
void select_object_heap(std::uint8_t* rdram, cpu_context* ctx) {
    callv(rdram, ctx, func_8009BE94, {object_id(rdram), load_u8(rdram, kObjectHeapCurrent), 0});
}
// The object heaps' status report (limit 5, key 0).
void object_report(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code) {
    report_error(rdram, ctx, 5, object_id(rdram), code);
}
}  // namespace

// Set-up: the module id and its group of two heaps.
TARVO_FUNC(func_8007E550) {
    StackFrame frame(ctx, 0x18);
    if (object_id(rdram) == 255) store_u8(rdram, kObjectHeapModuleId, static_cast<std::uint8_t>(callv(rdram, ctx, func_80077E90, {})));
    callv(rdram, ctx, func_8009BFE0, {object_id(rdram), 2});
}

// Creates object heap 0 of a0 bytes and makes it current.
TARVO_FUNC(func_8007E5B0) { create_object_heap(rdram, ctx, 0, arg_u32(ctx, 0)); }

// Creates object heap 1 of a0 bytes and makes it current; v0 = 1.
TARVO_FUNC(func_8007E608) {
    create_object_heap(rdram, ctx, 1, arg_u32(ctx, 0));
    set_ret(ctx, 1);
}

// Takes object heap 1 down: reset, then its memory back. The current heap stays.
TARVO_FUNC(func_8007E664) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t id = object_id(rdram);
    callv(rdram, ctx, func_8009ABDC, {1, id, group_table(rdram, id)});
    callv(rdram, ctx, func_8009ACCC, {1, object_id(rdram), group_table(rdram, object_id(rdram))});
}

// v0 = a zero-filled block of a0 bytes from the current object heap; a locked or full heap
// stops the game. The message texts of the empty report routine are not known here; it is
// called with 0 for them and the line number.
TARVO_FUNC(func_8007E6B8) {
    const std::uint32_t size = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    select_object_heap(rdram, ctx);
    std::uint32_t block = 0;
    const bool locked = load_u8(rdram, kObjectHeapLocked) != 0;
    if (!locked) block = callv(rdram, ctx, func_8009AD04, {size, 0});
    if (locked || block == 0) {
        object_report(rdram, ctx, 6);
        callv(rdram, ctx, func_800034F0, {0, 0, 188, 0});
        callv(rdram, ctx, func_800034F0, {0, 0, 188, 0});
        call_func(func_8008498C, rdram, ctx);
        return;
    }
    callv(rdram, ctx, func_800162C0, {block, 0, size});
    set_ret(ctx, block);
}

// Frees the block whose address the word at a0 holds and clears the word; a word of 0 is
// reported and nothing is freed (one caller's summary has it go on to free 0; the allocator's
// own description returns, and releasing address 0 would corrupt the free list).
TARVO_FUNC(func_8007E7A0) {
    const std::uint32_t word = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (load_u32(rdram, word) == 0) {
        object_report(rdram, ctx, 9);
        callv(rdram, ctx, func_80078054, {0});
        return;
    }
    select_object_heap(rdram, ctx);
    callv(rdram, ctx, func_8009B0AC, {load_u32(rdram, word), 0});
    store_u32(rdram, word, 0);
}
