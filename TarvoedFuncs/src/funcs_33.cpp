// Translated game functions, file 33 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// Empty debug report.
TARVO_FUNC(func_80078338) {}

// ---------------------------------------------------------------------------------------
// Four-word records: creation and the accessors that lie in this file.

// v0 = a new four-word record, all words 0 (the zeroed allocation stops the game when full).
TARVO_FUNC(func_8007A780) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t record = callv(rdram, ctx, func_80080184, {16});
    for (std::uint32_t i = 0; i < 4; ++i) store_u32(rdram, record + 4 * i, 0);
    set_ret(ctx, record);
}

TARVO_FUNC(func_8007A7AC) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x4)); }
TARVO_FUNC(func_8007A7B4) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x8)); }
