// Translated game functions, file 41 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_memory.hpp"

using namespace tarvo::kit;
using namespace tarvoed::memory;

// ---------------------------------------------------------------------------------------
// Small record accessors.

// v0 = 1 when a0 is neither 0 nor 0xCDCDCDCD; a0 is left holding (a0 != 0).
TARVO_FUNC(func_80094C10) {
    const std::uint32_t p = arg_u32(ctx, 0);
    set_reg(ctx, a0, p != 0 ? 1 : 0);
    set_ret(ctx, (p != 0 && p != 0xCDCDCDCDu) ? 1 : 0);
}
TARVO_FUNC(func_80094C2C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }
TARVO_FUNC(func_80094C34) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }
TARVO_FUNC(func_80094C3C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x4)); }
TARVO_FUNC(func_80094C44) { store_u32(rdram, arg_u32(ctx, 0) + 0x4, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80094C4C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x8)); }
TARVO_FUNC(func_80094C54) { store_u32(rdram, arg_u32(ctx, 0) + 0x8, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80094C5C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0xC)); }
TARVO_FUNC(func_80094C64) { store_u32(rdram, arg_u32(ctx, 0) + 0xC, arg_u32(ctx, 1)); }

// v0 = 1 when every bit of mask a1 is set in the flag halfword of the record that the word at
// a0+0xC points to; 1 for a mask of 0, 0 for a pointer of 0 or 0xFFFFFFFF.
TARVO_FUNC(func_80094C6C) {
    const std::uint32_t rec = arg_u32(ctx, 0), mask = arg_u32(ctx, 1) & 0xFFFF;
    if (mask == 0) return set_ret(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t p = callv(rdram, ctx, func_80094C5C, {rec});
    if (p + 1 < 2) return set_ret(ctx, 0);
    set_ret(ctx, callv(rdram, ctx, func_80094E1C, {p, mask}) & 0xFF);
}

TARVO_FUNC(func_80094E04) { store_u16(rdram, arg_u32(ctx, 0), static_cast<std::uint16_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_80094E0C) { set_ret(ctx, load_u16(rdram, arg_u32(ctx, 0) + 0x2)); }
TARVO_FUNC(func_80094E14) { store_u16(rdram, arg_u32(ctx, 0) + 0x2, static_cast<std::uint16_t>(arg_u32(ctx, 1))); }

// v0 = 1 when every bit of the low 16 bits of a1 is set in the halfword at a0+0x2.
TARVO_FUNC(func_80094E1C) {
    const std::uint32_t rec = arg_u32(ctx, 0), mask = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t flags = callv(rdram, ctx, func_80094E0C, {rec});
    set_ret(ctx, ((~flags & mask) & 0xFFFF) == 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Record hooks and the one-time game heap.

namespace {
constexpr std::uint32_t kRecordHooks = 0x800C4420u;
constexpr std::uint32_t kGameHeapNumber = 0x800C4430u, kGameHeapNumbered = 0x800C4432u, kGameHeapMade = 0x800C4434u;
}  // namespace

// Fills the routine table: create, copy and an empty routine; v0 = the last.
TARVO_FUNC(func_80094CD0) {
    store_u32(rdram, kRecordHooks, 0x80094D10u);
    store_u32(rdram, kRecordHooks + 4, 0x80094D5Cu);
    store_u32(rdram, kRecordHooks + 8, 0x80094DBCu);
    set_ret(ctx, 0x80094DBCu);
}

// v0 = a new hooked record (0, 0, -1, -1), or 0.
TARVO_FUNC(func_80094D10) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t r = callv(rdram, ctx, func_80080184, {16});
    if (r != 0) {
        store_u32(rdram, r, 0);
        callv(rdram, ctx, func_800BF4E0, {r + 4});
        store_u32(rdram, r + 8, 0xFFFFFFFFu);
        store_u32(rdram, r + 12, 0xFFFFFFFFu);
    }
    set_ret(ctx, r);
}

// Copies hooked record a1 into a0; the 36-byte record its first word names is read through a
// local buffer.
TARVO_FUNC(func_80094D5C) {
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t buffer = frame.addr(0x18);
    const std::uint32_t p = callv(rdram, ctx, func_80094C2C, {src});
    callv(rdram, ctx, func_80087E6C, {buffer, p});
    store_u32(rdram, dst, load_u32(rdram, buffer));
    store_u32(rdram, dst + 8, load_u32(rdram, src + 8));
    store_u32(rdram, dst + 12, load_u32(rdram, src + 12));
    store_u32(rdram, dst + 4, load_u32(rdram, src + 4));
}

TARVO_FUNC(func_80094DBC) {}

// v0 = a new flag record (0xFFFF, no flags), or 0.
TARVO_FUNC(func_80094DD0) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t r = callv(rdram, ctx, func_80080184, {4});
    if (r != 0) {
        store_u16(rdram, r, 0xFFFF);
        store_u16(rdram, r + 2, 0);
    }
    set_ret(ctx, r);
}

// Gives the game heap its number once (a number already held is kept).
TARVO_FUNC(func_80094E50) {
    StackFrame frame(ctx, 0x18);
    if (load_u16(rdram, kGameHeapNumbered) == 0) {
        if (load_u8(rdram, kGameHeapNumber) == 255)
            store_u8(rdram, kGameHeapNumber, static_cast<std::uint8_t>(callv(rdram, ctx, func_80077E90, {})));
        store_u16(rdram, kGameHeapNumbered, 1);
    }
    set_ret(ctx, 0);
}

// Makes the game heap once: its group of one, a 1024-byte stack heap (alignment 4, flags 13),
// slot 0 bound to it.
TARVO_FUNC(func_80094EA4) {
    StackFrame frame(ctx, 0x20);
    if (load_u16(rdram, kGameHeapMade) == 0) {
        const std::uint32_t h = load_u8(rdram, kGameHeapNumber);
        callv(rdram, ctx, func_8009BFE0, {h, 1, 100000});
        frame.set_arg(rdram, 4, 100000);
        frame.set_arg(rdram, 5, 4);
        frame.set_arg(rdram, 6, 13);
        callv(rdram, ctx, func_8009A948, {0, h, group_table(rdram, h), 1024});
        callv(rdram, ctx, func_8009BE94, {h, 0, 0});
        store_u16(rdram, kGameHeapMade, 1);
    }
    set_ret(ctx, 0);
}

// A new kind-32 record from the constructor installed in the word at 0x800C4420 (0 while none).
TARVO_FUNC(func_80094BE0) {
    const std::uint32_t constructor = load_u32(rdram, 0x800C4420u);
    if (constructor == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    call_vram(rdram, ctx, constructor);
}
