// Translated game functions, file 7 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_modes.hpp"

#include <cstdint>

using namespace tarvoed::modes;

// ---------------------------------------------------------------------------------------
// Focus entry accessors.

TARVO_FUNC(func_8002AB48) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 4)); }
TARVO_FUNC(func_8002AB50) { set_ret(ctx, load_u32(rdram, kFocusListFirst)); }
TARVO_FUNC(func_8002AB5C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 8)); }
TARVO_FUNC(func_8002AB64) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }
TARVO_FUNC(func_8002AB6C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }

// ---------------------------------------------------------------------------------------
// The three keyed lists (first, last, count) and the object-node search of a tree.

// Empties the three lists.
TARVO_FUNC(func_8002C3E0) {
    for (std::uint32_t i = 0; i < 32; i += 4) store_u32(rdram, kLists + i, 0);
    store_u32(rdram, 0x800E19D0u, 0);
}

// The first object node under a tree whose object's record names `key` at its word +4.
TARVO_FUNC(func_8002C42C) {
    const std::uint32_t key = arg_u32(ctx, 0), tree = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t c = load_u32(rdram, tree + kNodeFirstChild); c != 0; c = load_u32(rdram, c + kNodeNext)) {
        if (load_u32(rdram, c + kNodeType) == 2 && load_u32(rdram, node_descriptor(rdram, c) + 4) == key) return set_ret(ctx, c);
        const std::uint32_t found = call_args(rdram, ctx, func_8002C42C, {key, c});
        if (found != 0) return set_ret(ctx, found);
    }
    set_ret(ctx, 0);
}

// Word +0xC of the n-th element of the third list, or 0 when the list is shorter.
TARVO_FUNC(func_8002C4B0) {
    const std::int32_t n = arg_s32(ctx, 0);
    std::uint32_t e = load_u32(rdram, kLists + 0x18);
    for (std::int32_t i = 0; i < n && e != 0; ++i) e = load_u32(rdram, e);
    set_ret(ctx, e != 0 ? load_u32(rdram, e + 0xC) : 0u);
}
