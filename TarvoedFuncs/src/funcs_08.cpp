// Translated game functions, file 8 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_modes.hpp"

#include <cstdint>

using namespace tarvoed::modes;

// Unlinks from each of the three keyed lists every element whose key byte is a0.
TARVO_FUNC(func_8002C4EC) {
    const std::uint8_t key = static_cast<std::uint8_t>(arg_u32(ctx, 0));
    for (std::uint32_t header = kLists; header < kLists + 36; header += 12) {
        for (std::uint32_t e = load_u32(rdram, header); e != 0;) {
            const std::uint32_t next = load_u32(rdram, e), prev = load_u32(rdram, e + 4);
            if (load_u8(rdram, e + 0x10) == key) {
                if (next != 0) store_u32(rdram, next + 4, prev);
                if (prev != 0) store_u32(rdram, prev, next);
                if (load_u32(rdram, header) == e) store_u32(rdram, header, next);
                if (load_u32(rdram, header + 4) == e) store_u32(rdram, header + 4, prev);
                store_u32(rdram, header + 8, load_u32(rdram, header + 8) - 1);
            }
            e = next;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Small record accessors, two linear searches and the fixed-size constructors.

namespace {
std::uint32_t new_zeroed(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size) {
    StackFrame frame(ctx, 0x18);
    return call_args(rdram, ctx, func_8002E598, {size});
}
}  // namespace

TARVO_FUNC(func_8002C710) { set_ret(ctx, 32); }
TARVO_FUNC(func_8002C718) { set_ret(ctx, 12); }
TARVO_FUNC(func_8002C720) { set_ret(ctx, 4); }
TARVO_FUNC(func_8002C728) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t size = call_args(rdram, ctx, func_8002C720, {});
    new_zeroed(rdram, ctx, size);
}
TARVO_FUNC(func_8002C74C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }
TARVO_FUNC(func_8002C754) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }
TARVO_FUNC(func_8002C75C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x14)); }
TARVO_FUNC(func_8002C764) { store_u32(rdram, arg_u32(ctx, 0) + 0x14, arg_u32(ctx, 1)); }
TARVO_FUNC(func_8002C76C) { store_u8(rdram, arg_u32(ctx, 0) + 0x1C, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_8002C774) { store_u8(rdram, arg_u32(ctx, 0) + 0x1E, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_8002C77C) {
    set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, arg_u32(ctx, 0) + 0x1D))));
}
TARVO_FUNC(func_8002C784) { store_u8(rdram, arg_u32(ctx, 0) + 0x1D, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_8002C78C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x18)); }
TARVO_FUNC(func_8002C794) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 0x1F)); }
TARVO_FUNC(func_8002C79C) { store_u8(rdram, arg_u32(ctx, 0) + 0x1F, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_8002C7A4) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }
TARVO_FUNC(func_8002C7AC) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 4)); }
TARVO_FUNC(func_8002C7B4) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 8)); }

// The first entry of a keyed table with the key, or 0.
TARVO_FUNC(func_8002C7BC) {
    const std::uint32_t table = arg_u32(ctx, 0), key = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t entries = load_u32(rdram, table + 4);
    const std::int32_t count = load_s32(rdram, table + 8);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t e = entries + 12u * static_cast<std::uint32_t>(i);
        if (call_args(rdram, ctx, func_8002C7A4, {e}) == key) return set_ret(ctx, e);
    }
    set_ret(ctx, 0);
}

// Whether a word set holds the value.
TARVO_FUNC(func_8002C834) {
    const std::uint32_t view = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    const std::uint32_t words = load_u32(rdram, view + 0xC);
    const std::int32_t count = load_s32(rdram, view + 0x10);
    if (words == 0 || count <= 0) return set_ret(ctx, 0);
    for (std::int32_t i = 0; i < count; ++i)
        if (load_u32(rdram, words + 4u * static_cast<std::uint32_t>(i)) == value) return set_ret(ctx, 1);
    set_ret(ctx, 0);
}

TARVO_FUNC(func_8002D20C) { new_zeroed(rdram, ctx, 12); }
TARVO_FUNC(func_8002D228) { new_zeroed(rdram, ctx, 8); }
TARVO_FUNC(func_8002D244) { new_zeroed(rdram, ctx, 8); }
