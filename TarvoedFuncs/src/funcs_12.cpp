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
