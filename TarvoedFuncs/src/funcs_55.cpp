// Translated game functions, file 55 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include "game_calls.hpp"

using tarvoed::calls::callv;

// Small node and record routines at the end of section 1.

// Byte +0x1D of the record that the node's word +0x04 names = a1.
TARVO_FUNC(func_800BC8A0) {
    const std::uint32_t content = load_u32(rdram, arg_u32(ctx, 0) + 0x04);
    store_u8(rdram, content + 0x1D, static_cast<std::uint8_t>(arg_u32(ctx, 1)));
}

// Clears the rate byte +0xCE of the body that the node's content names, when it is set.
TARVO_FUNC(func_800BC8B0) {
    const std::uint32_t body = load_u32(rdram, load_u32(rdram, arg_u32(ctx, 0) + 0x04));
    if (load_u8(rdram, body + 0xCE) == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8002EFC8, {body, 0});
}

// The cached record of an id, with -1 meaning none (no lookup).
TARVO_FUNC(func_800BC8E0) {
    if (arg_s32(ctx, 0) == -1) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1
    call_func(func_8003E084, rdram, ctx);
}

// Word at a0 = 0.
TARVO_FUNC(func_800BF4E0) { store_u32(rdram, arg_u32(ctx, 0), 0); }

// A zero-filled 8-byte block of the game data heap.
TARVO_FUNC(func_800BF4F0) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80080184, {8});
}
