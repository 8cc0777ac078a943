// Translated game functions, file 13 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "body_components.hpp"

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Lifecycle of the word-pair (slot +0x28), list-cursor (slot +0x18) and frame-holder
// (slot +0x24) components.

namespace cmp = tarvoed::components;

TARVO_FUNC(func_80033270) { set_ret(ctx, 8); }

TARVO_FUNC(func_80033278) {
    const std::uint32_t c = cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x28, func_8003332C);
    if (c == 0) return;
    StackFrame frame(ctx, 0x18);
    cmp::call_args(rdram, ctx, func_8003362C, {c});
}

TARVO_FUNC(func_8003332C) { set_ret(ctx, cmp::zeroed(rdram, ctx, 8)); }

TARVO_FUNC(func_80033350) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x28, func_80033668, 0x800C5CE0u, 194); }

// Events of the word-pair component: event 1 registers its words again.
TARVO_FUNC(func_80033428) {
    const std::uint32_t body = arg_u32(ctx, 0), event = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = cmp::checked(rdram, ctx, body, 0x28);
    if (c == 0 || event != 1) return;
    cmp::call_args(rdram, ctx, func_8003362C, {c});
    cmp::call_args(rdram, ctx, func_80033660, {c});
}

TARVO_FUNC(func_80033504) { cmp::check(rdram, ctx, arg_u32(ctx, 0), 0x28); }

TARVO_FUNC(func_800335B0) {
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0) + 0x28), src = load_u32(rdram, arg_u32(ctx, 1) + 0x28);
    store_u32(rdram, dst, load_u32(rdram, src));
    store_u32(rdram, dst + 4, load_u32(rdram, src + 4));
}

TARVO_FUNC(func_80033660) {}

TARVO_FUNC(func_800336A0) { set_ret(ctx, 12); }

TARVO_FUNC(func_800336A8) { cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x18, func_80033754); }

TARVO_FUNC(func_80033754) {
    const std::uint32_t c = cmp::zeroed(rdram, ctx, 12);
    StackFrame frame(ctx, 0x18);
    cmp::call_args(rdram, ctx, func_80033A1C, {c});
    set_ret(ctx, c);
}

TARVO_FUNC(func_8003378C) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x18, func_80033A38, 0x800C5D50u, 176); }

TARVO_FUNC(func_80033868) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t c = cmp::checked(rdram, ctx, arg_u32(ctx, 0), 0x18);
    if (c != 0) cmp::call_args(rdram, ctx, func_80033A1C, {c});
}

TARVO_FUNC(func_80033910) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t c = cmp::checked(rdram, ctx, arg_u32(ctx, 0), 0x18);
    if (c != 0) cmp::call_args(rdram, ctx, func_80033A38, {c});
}

// Copy of the list cursor: the destination lets go of its own list, and ends up holding
// none, so that the list the source still holds is never destroyed through the copy.
TARVO_FUNC(func_800339B8) {
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0) + 0x18);
    StackFrame frame(ctx, 0x18);
    cmp::call_args(rdram, ctx, func_80033A38, {dst});
    store_u32(rdram, dst, 0);
    store_u32(rdram, dst + 4, 0xFFFFFFFFu);
    store_u8(rdram, dst + 8, 0);
}

TARVO_FUNC(func_80033DA0) { set_ret(ctx, 8); }

TARVO_FUNC(func_80033DA8) { cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x24, func_80033EB4); }

TARVO_FUNC(func_80033EB4) {
    const std::uint32_t c = cmp::zeroed(rdram, ctx, 8);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, c, cmp::call_args(rdram, ctx, func_800A0CF0, {}));
    set_ret(ctx, c);
}

TARVO_FUNC(func_80033EEC) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x24, nullptr, 0x800C5DA0u, 245); }

TARVO_FUNC(func_8003408C) { cmp::check(rdram, ctx, arg_u32(ctx, 0), 0x24); }

TARVO_FUNC(func_80034138) {
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0) + 0x24), src = load_u32(rdram, arg_u32(ctx, 1) + 0x24);
    store_u32(rdram, dst, load_u32(rdram, src));
    store_u32(rdram, dst + 4, load_u32(rdram, src + 4));
}
