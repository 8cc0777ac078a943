// Translated game functions, file 12 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "body_components.hpp"

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Lifecycle of the motion-state component (body slot +0x1C).

namespace cmp = tarvoed::components;

TARVO_FUNC(func_80031CF0) { set_ret(ctx, 64); }

TARVO_FUNC(func_80031CF8) {
    const std::uint32_t c = cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x1C, func_80031DAC);
    if (c == 0) return;
    StackFrame frame(ctx, 0x18);
    cmp::call_args(rdram, ctx, func_800320C8, {c});
}

TARVO_FUNC(func_80031E24) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x1C, func_800321E4, 0x800C5C88u, 280); }

TARVO_FUNC(func_800322E8) { cmp::check(rdram, ctx, arg_u32(ctx, 0), 0x1C); }

// ---------------------------------------------------------------------------------------
// Word accessors of records, and the body object of a node.

TARVO_FUNC(func_80031C94) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }
TARVO_FUNC(func_80031C9C) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }
TARVO_FUNC(func_80031CA4) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 4)); }
TARVO_FUNC(func_80031CAC) { store_u32(rdram, arg_u32(ctx, 0) + 4, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80031CB4) { store_u32(rdram, arg_u32(ctx, 0) + 8, arg_u32(ctx, 1)); }

TARVO_FUNC(func_80031CBC) {
    const std::uint32_t body = load_u32(rdram, arg_u32(ctx, 0) + 4);
    const std::uint32_t ref = body != 0 ? load_u32(rdram, body + 8) : 0u;
    set_ret(ctx, ref != 0 ? load_u32(rdram, ref) : 0u);
}
