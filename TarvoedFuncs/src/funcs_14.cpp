// Translated game functions, file 14 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "body_components.hpp"

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Lifecycle of the auxiliary link component (body slot +0x20).

namespace cmp = tarvoed::components;

TARVO_FUNC(func_80034C90) { set_ret(ctx, 20); }

TARVO_FUNC(func_80034C98) { cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x20, func_80034D44); }

TARVO_FUNC(func_80034D44) {
    const std::uint32_t c = cmp::zeroed(rdram, ctx, 20);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, c + 4, cmp::call_args(rdram, ctx, func_8009E2D8, {}));
    set_ret(ctx, c);
}

TARVO_FUNC(func_80034D7C) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x20, nullptr, 0x800C5E10u, 176); }
