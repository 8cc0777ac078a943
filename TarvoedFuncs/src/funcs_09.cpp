// Translated game functions, file 9 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

// Writes the camera tuning constants.
TARVO_FUNC(func_8002F660) {
    auto f = [&](std::uint32_t a, float v) { store_f32(rdram, a, v); };
    auto bits = [&](std::uint32_t a, std::uint32_t b) { store_u32(rdram, a, b); };
    auto h = [&](std::uint32_t a, std::uint16_t v) { store_u16(rdram, a, v); };
    f(0x800EB858u, 0.35f);
    f(0x800EB85Cu, 0.35f);
    f(0x800EB860u, 0.1f);
    f(0x800EB864u, 0.1f);
    bits(0x800EB868u, 0x3F490FDBu);  // pi/4
    bits(0x800EB86Cu, 0x3F490FDBu);
    f(0x800EB870u, 0.4f);
    f(0x800EB874u, 0.4f);
    f(0x800EB878u, 0.005f);
    f(0x800EB87Cu, 0.01f);
    f(0x800EB880u, 0.01f);
    bits(0x800EB884u, 0x3F490FDBu);
    bits(0x800EB888u, 0x3E490FDBu);  // pi/16
    f(0x800EB88Cu, 0.5f);
    f(0x800EB890u, 0.05f);
    f(0x800EB894u, 5.0f);
    h(0x800EB898u, 3);
    h(0x800EB89Au, 1);
    h(0x800EB89Cu, 4);
    h(0x800EB89Eu, 20);
    h(0x800EB8A0u, 60);
    h(0x800EB8A2u, 60);
    f(0x800EB8A4u, 3.0f);
    f(0x800EB8A8u, 10.0f);
    f(0x800EB8ACu, 1.5f);
    f(0x800EB8B0u, 3.0f);
    f(0x800EB8B4u, 3.0f);
    bits(0x800EB8B8u, 0);
    f(0x800EB8BCu, 4.0f);
    f(0x800EB8C0u, 10.0f);
    f(0x800EB8C4u, 1.0f);
    bits(0x800EB8C8u, 0x3EC90FDBu);  // pi/8
    f(0x800EB8CCu, 1.0f);
    f(0x800EB8D0u, 1.0f);
    h(0x800EB8D4u, 0);
}

#include "game_modes.hpp"

using namespace tarvoed::modes;

// ---------------------------------------------------------------------------------------
// The game heap wrappers: zeroed allocation and release in the current module's heap and
// the selected arena, the module heap's creation and reset.

namespace {
constexpr std::uint32_t kHeapArenaSelect = 0x800DD018u, kModuleHeapTable = 0x800E0DF8u;

void select_heap(std::uint8_t* rdram, cpu_context* ctx) {
    call_args(rdram, ctx, func_8009BE94, {load_u8(rdram, kCurrentModuleId), load_u8(rdram, kHeapArenaSelect), 0});
}
}  // namespace

// Creates the current module's heap.
TARVO_FUNC(func_8002E540) {
    StackFrame frame(ctx, 0x18);
    call_args(rdram, ctx, func_8009BFE0, {load_u8(rdram, kCurrentModuleId), 2, 100000});
    call_func(func_8009A8A0, rdram, ctx);
}

TARVO_FUNC(func_8002E574) { store_u8(rdram, kHeapArenaSelect, 0); }

TARVO_FUNC(func_8002E580) {
    store_u8(rdram, kHeapArenaSelect, 1);
    set_ret(ctx, 1);
}

// Memory-tracking hook: does nothing.
TARVO_FUNC(func_8002E590) {}

// A zeroed block of a0 bytes.
TARVO_FUNC(func_8002E598) {
    const std::uint32_t size = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (size == 0) report_failure(rdram, ctx, 6);
    if (load_u8(rdram, kHeapArenaSelect) >= 2) report_failure(rdram, ctx, 5);
    select_heap(rdram, ctx);
    const std::uint32_t block = call_args(rdram, ctx, func_8009AD04, {size, 0});
    if (block == 0) {
        report_failure(rdram, ctx, 7);
        return set_ret(ctx, 0);
    }
    call_args(rdram, ctx, func_800162C0, {block, 0, size});
    set_ret(ctx, block);
}

// Releases a block (a null block is reported and nothing is released).
TARVO_FUNC(func_8002E6C4) {
    const std::uint32_t block = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (block != 0) {
        select_heap(rdram, ctx);
        call_args(rdram, ctx, func_8009B0AC, {block, 0});
        return;
    }
    frame.set_arg(rdram, 4, 0xFFFFFFFFu);
    frame.set_arg(rdram, 5, 0);
    frame.set_arg(rdram, 6, 0);
    frame.set_arg(rdram, 7, 0);
    call_args(rdram, ctx, func_800781BC, {48, load_u8(rdram, kCurrentModuleId), 0, 70});
    call_args(rdram, ctx, func_80078054, {0});
}

// Resets arena 1 of the current module's heap and the services that use it.
TARVO_FUNC(func_8002E748) {
    StackFrame frame(ctx, 0x18);
    auto heap_call = [&](TranslatedFunc f) {
        const std::uint32_t id = load_u8(rdram, kCurrentModuleId);
        call_args(rdram, ctx, f, {1, id, load_u32(rdram, kModuleHeapTable + 4 * id)});
    };
    heap_call(func_8009ABDC);
    heap_call(func_8009ACCC);
    call_args(rdram, ctx, func_800800C8, {1});
    call_args(rdram, ctx, func_800800C8, {3});
    call_func(func_80042240, rdram, ctx);
    call_func(func_80042274, rdram, ctx);
    call_func(func_8007D3DC, rdram, ctx);
    call_func(func_8007E664, rdram, ctx);
    call_args(rdram, ctx, func_80080044, {0});
    call_func(func_800422A8, rdram, ctx);
    call_func(func_8002E574, rdram, ctx);
}

TARVO_FUNC(func_8002E818) {
    StackFrame frame(ctx, 0x18);
    call_func(func_8009BC98, rdram, ctx);
}

// ---------------------------------------------------------------------------------------
// Channel-table lookups of a node: the mode of an index, the absence of a mode word and the
// number of entries of a kind.

namespace {
std::uint32_t node_channel_table(const std::uint8_t* rdram, std::uint32_t node) {
    return load_u32(rdram, load_u32(rdram, node + 4) + 0x14);
}
}  // namespace

TARVO_FUNC(func_8002E4A4) {
    const std::uint32_t k = arg_u32(ctx, 0) & 0xFFu, node = arg_u32(ctx, 1), h = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = node_channel_table(rdram, node);
    if (c == 0) return set_ret(ctx, 3);
    if (call_args(rdram, ctx, func_8003138C, {k, c}) == 0) return set_ret(ctx, 0);
    call_args(rdram, ctx, func_800313F0, {k, c, h});
}

TARVO_FUNC(func_8002E4DC) {
    const std::uint32_t k = arg_u32(ctx, 0) & 0xFFu, node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t c = node_channel_table(rdram, node);
    if (c == 0) return set_ret(ctx, 1);
    set_ret(ctx, call_args(rdram, ctx, func_8003138C, {k, c}) == 0 ? 1u : 0u);
}

TARVO_FUNC(func_8002E50C) {
    const std::uint32_t k = arg_u32(ctx, 0) & 0xFFu, node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t e = call_args(rdram, ctx, func_800310B8, {k, node});
    set_ret(ctx, e != 0 ? load_u32(rdram, e + 4) : 0u);
}

// Creates and fills the two global shape sets.
TARVO_FUNC(func_8002E380) {
    StackFrame frame(ctx, 0x28);
    const std::uint32_t index = frame.addr(0x20);
    for (std::uint32_t global : {0x800E19D4u, 0x800EBAF4u}) {
        call_args(rdram, ctx, func_80080DD4, {global, 30, 4});
        for (TranslatedFunc add : {func_8007F948, func_8007FB8C, func_8007FD00, func_8007F858})
            call_args(rdram, ctx, add, {load_u32(rdram, global), index, 10});
        for (TranslatedFunc finish : {func_80081768, func_8008148C, func_800814C8})
            call_args(rdram, ctx, finish, {load_u32(rdram, global)});
    }
}
