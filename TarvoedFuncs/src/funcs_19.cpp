// Translated game functions, file 19 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <cstdint>

#include "game_heaps.hpp"
#include "game_modes.hpp"

using namespace tarvoed::heaps;
using tarvoed::modes::call_args;

// ---------------------------------------------------------------------------------------
// The object heap's arena 1: reset and release, with the heap's own table word.

namespace {
void object_heap_arena_call(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f) {
    const std::uint32_t id = load_u8(rdram, kObjectHeapId);
    call_args(rdram, ctx, f, {1, id, load_u32(rdram, kModuleHeapTable + 4 * id)});
}
}  // namespace

TARVO_FUNC(func_80042240) {
    StackFrame frame(ctx, 0x18);
    object_heap_arena_call(rdram, ctx, func_8009ABDC);
}

// ---------------------------------------------------------------------------------------
// The work heap (A) and the object heap (B): creation on first use, configuration, zeroed
// blocks, release, and the object heap's bank byte.

namespace {
// A heap id byte, created through the id counter the first time it is needed.
std::uint32_t heap_id(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t id_byte) {
    if (load_u8(rdram, id_byte) == kNotCreated)
        store_u8(rdram, id_byte, static_cast<std::uint8_t>(call_args(rdram, ctx, func_80077E90, {})));
    return load_u8(rdram, id_byte);
}
// Configures arena `arena` of a heap with the three stack words of the configuration.
void configure(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t arena, std::uint32_t id, std::uint32_t value,
               std::uint32_t limit, std::uint32_t tag) {
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, limit);
    frame.set_arg(rdram, 5, 4);
    frame.set_arg(rdram, 6, tag);
    call_args(rdram, ctx, func_8009A948, {arena, id, load_u32(rdram, kModuleHeapTable + 4 * id), value});
}
}  // namespace

// A zeroed block of a1 bytes from the work heap in bank a0; no block is a fatal report.
TARVO_FUNC(func_80041F80) {
    const std::uint32_t bank = arg_u32(ctx, 0) & 0xFFu, size = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    call_args(rdram, ctx, func_8009BE94, {load_u8(rdram, kWorkHeapId), bank, 0});
    const std::uint32_t block = call_args(rdram, ctx, func_8009AD04, {size, 0});
    if (block == 0) {
        call_args(rdram, ctx, func_80078054, {0});
        frame.set_arg(rdram, 4, 0xFFFFFFFFu);
        frame.set_arg(rdram, 5, 255);
        frame.set_arg(rdram, 6, 255);
        frame.set_arg(rdram, 7, 0);
        call_args(rdram, ctx, func_800781BC, {9, load_u8(rdram, kWorkHeapId), 0, 5});
        return set_ret(ctx, 0);
    }
    call_args(rdram, ctx, func_800162C0, {block, 0, size});
    set_ret(ctx, block);
}

TARVO_FUNC(func_80042020) {
    const std::uint32_t bank = arg_u32(ctx, 0) & 0xFFu, block = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    call_args(rdram, ctx, func_8009BE94, {load_u8(rdram, kWorkHeapId), bank, 0});
    call_args(rdram, ctx, func_8009B0AC, {block, 0});
}

// Creates the work heap when needed and configures its arena 0 with a0.
TARVO_FUNC(func_80042060) {
    const std::uint32_t value = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t id = heap_id(rdram, ctx, kWorkHeapId);
    call_args(rdram, ctx, func_8009BFE0, {id, 1, 100000});
    configure(rdram, ctx, 0, load_u8(rdram, kWorkHeapId), value, 10000, 12);
    store_u32(rdram, kWorkHeapValue, value);
}

TARVO_FUNC(func_80042100) {}

// A cleared 20-byte record from the object heap. A locked heap answers 0, and then nothing
// is written (the clearing would go to console address 0).
TARVO_FUNC(func_80042108) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t r = call_args(rdram, ctx, func_800422C4, {20});
    call_func(func_80044644, rdram, ctx);
    if (r != 0) {
        for (std::uint32_t w = 0; w < 0x10; w += 4) store_u32(rdram, r + w, 0);
        store_u8(rdram, r + 0x10, 0);
    }
    set_ret(ctx, r);
}

// Creates the object heap when needed.
TARVO_FUNC(func_8004214C) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t id = heap_id(rdram, ctx, kObjectHeapId);
    call_args(rdram, ctx, func_8009BFE0, {id, 2, 100000});
}

TARVO_FUNC(func_80042198) {
    const std::uint32_t value = arg_u32(ctx, 0);
    configure(rdram, ctx, 0, load_u8(rdram, kObjectHeapId), value, 100000, 13);
}

TARVO_FUNC(func_800421EC) {
    const std::uint32_t value = arg_u32(ctx, 0);
    configure(rdram, ctx, 1, load_u8(rdram, kObjectHeapId), value, 100000, 13);
}

TARVO_FUNC(func_80042274) {
    StackFrame frame(ctx, 0x18);
    object_heap_arena_call(rdram, ctx, func_8009ACCC);
}

TARVO_FUNC(func_800422A8) { store_u8(rdram, kObjectHeapBank, 0); }

// Bank 1 for the object heap; v0 = 1 like the module heap's own bank switch.
TARVO_FUNC(func_800422B4) {
    store_u8(rdram, kObjectHeapBank, 1);
    set_ret(ctx, 1);
}

// A zeroed block from the object heap, or 0 (locked heap, or no room).
TARVO_FUNC(func_800422C4) {
    const std::uint32_t size = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    call_args(rdram, ctx, func_8009BE94, {load_u8(rdram, kObjectHeapId), load_u8(rdram, kObjectHeapBank), 0});
    if (load_u8(rdram, kObjectHeapLocked) != 0) return set_ret(ctx, 0);
    const std::uint32_t block = call_args(rdram, ctx, func_8009AD04, {size, 0});
    if (block != 0) call_args(rdram, ctx, func_800162C0, {block, 0, size});
    set_ret(ctx, block);
}
