// Translated game functions, file 22 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <cstdint>

#include "game_modes.hpp"
#include "game_script_alloc.hpp"

using tarvoed::modes::call_args;

// ---------------------------------------------------------------------------------------
// Script records from the object heap, one allocation each, every one followed by the heap
// check. A locked heap gives 0; then the record is not filled (its fields would lie at
// console address 0) and 0 is handed on.

namespace {
namespace sa = tarvoed::script_alloc;

std::uint32_t script_block(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size) {
    const std::uint32_t block = call_args(rdram, ctx, func_800422C4, {size});
    call_func(func_80044644, rdram, ctx);
    return block;
}
}  // namespace

TARVO_FUNC(func_800447B4) {
    const std::uint32_t r = arg_u32(ctx, 0);
    store_u32(rdram, r, 0);
    store_u32(rdram, r + 4, 0);
    store_u8(rdram, r + 8, 0);
}

TARVO_FUNC(func_800447C4) { store_u32(rdram, arg_u32(ctx, 0), 0); }

// a0 cleared 12-byte records.
TARVO_FUNC(func_8004482C) {
    const std::uint32_t count = arg_u32(ctx, 0);
    if (count == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t block = script_block(rdram, ctx, count * 12);
    if (block != 0)
        for (std::uint32_t i = 0; i < count; ++i) call_args(rdram, ctx, func_800447B4, {block + 12 * i});
    set_ret(ctx, block);
}

// a0 (a byte) zero words.
TARVO_FUNC(func_800448AC) {
    const std::uint32_t count = arg_u32(ctx, 0) & 0xFFu;
    if (count == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t block = script_block(rdram, ctx, count * 4);
    if (block != 0)
        for (std::uint32_t i = 0; i < count; ++i) store_u32(rdram, block + 4 * i, 0);
    set_ret(ctx, block);
}

// a0 (a halfword) empty script nodes.
TARVO_FUNC(func_80044924) {
    const std::uint32_t count = arg_u32(ctx, 0) & 0xFFFFu;
    if (count == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t block = script_block(rdram, ctx, count * sa::kNodeSize);
    if (block != 0)
        for (std::uint32_t i = 0; i < count; ++i) call_args(rdram, ctx, func_800447CC, {block + sa::kNodeSize * i, 0, 0, 0});
    set_ret(ctx, block);
}

// A run state when the flag byte is set; its last two bytes copy the interpreter's globals.
TARVO_FUNC(func_800449A8) {
    if ((arg_u32(ctx, 0) & 0xFFu) == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t state = script_block(rdram, ctx, sa::kRunStateSize);
    if (state != 0) {
        store_u8(rdram, state + sa::kRunStateByteA, load_u8(rdram, sa::kRunGlobalA));
        store_u8(rdram, state + sa::kRunStateByteB, load_u8(rdram, sa::kRunGlobalB));
    }
    set_ret(ctx, state);
}

TARVO_FUNC(func_80044A00) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t layout = script_block(rdram, ctx, sa::kLayoutSize);
    if (layout != 0) {
        for (std::uint32_t w = 0; w < sa::kLayoutCount; w += 4) store_u32(rdram, layout + w, 0);
        store_u8(rdram, layout + sa::kLayoutCount, 0);
    }
    set_ret(ctx, layout);
}

TARVO_FUNC(func_80044A40) {
    const std::uint8_t count = static_cast<std::uint8_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t layout = script_block(rdram, ctx, sa::kLayoutSize);
    if (layout != 0) {
        for (std::uint32_t w = 0; w < sa::kLayoutCount; w += 4) store_u32(rdram, layout + w, 0);
        store_u8(rdram, layout + sa::kLayoutCount, count);
    }
    set_ret(ctx, layout);
}

// A run record for the script at the descriptor field, or 0 when that script has no code.
TARVO_FUNC(func_80044A8C) {
    const std::uint32_t field = arg_u32(ctx, 0), flag = arg_u32(ctx, 1) & 0xFFu;
    const std::uint32_t script = load_u32(rdram, field);
    if (load_u32(rdram, script + sa::kScriptCode) == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t record = script_block(rdram, ctx, sa::kRunRecordSize);
    const std::uint32_t state = call_args(rdram, ctx, func_800449A8, {flag});
    if (record != 0) {
        store_u32(rdram, record + sa::kRunField, field);
        store_u32(rdram, record + sa::kRunPosition, load_u32(rdram, script + sa::kScriptStart));
        store_u32(rdram, record + sa::kRunState, state);
    }
    set_ret(ctx, record);
}

// a0 (a byte) variable entries, each at offset 0 with the unset type and the default tag and
// level of the value log.
TARVO_FUNC(func_80044B00) {
    const std::uint32_t count = arg_u32(ctx, 0) & 0xFFu;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t entries = script_block(rdram, ctx, count * sa::kEntrySize);
    for (std::uint32_t i = 0; i < count && entries != 0; ++i) {
        const std::uint32_t e = entries + sa::kEntrySize * i;
        store_u32(rdram, e + sa::kEntryOffset, 0);
        store_u32(rdram, e + sa::kEntryType, sa::kUnsetType);
        const std::uint32_t tag_index = call_args(rdram, ctx, func_8004A5B4, {});
        store_u16(rdram, e + sa::kEntryTag, static_cast<std::uint16_t>(call_args(rdram, ctx, func_8004A5BC, {tag_index})));
        const std::uint32_t level_index = call_args(rdram, ctx, func_8004A5D4, {});
        store_u32(rdram, e + sa::kEntryLevel, call_args(rdram, ctx, func_8004A5DC, {level_index}));
    }
    set_ret(ctx, entries);
}

// A layout with a default block of a0 bytes and a1 (a byte) entries.
TARVO_FUNC(func_80044BAC) {
    const std::uint32_t size = arg_u32(ctx, 0), count = arg_u32(ctx, 1) & 0xFFu;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t layout = script_block(rdram, ctx, sa::kLayoutSize);
    const std::uint32_t defaults = call_args(rdram, ctx, func_80044C14, {size});
    const std::uint32_t entries = call_args(rdram, ctx, func_80044B00, {count});
    if (layout != 0) {
        store_u32(rdram, layout + sa::kLayoutDefaults, defaults);
        store_u32(rdram, layout + sa::kLayoutEntries, entries);
        store_u32(rdram, layout + sa::kLayoutBytes, size);
        store_u8(rdram, layout + sa::kLayoutCount, static_cast<std::uint8_t>(count));
    }
    set_ret(ctx, layout);
}

TARVO_FUNC(func_80044C14) {
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, script_block(rdram, ctx, arg_u32(ctx, 0)));
}

// A variable block naming the descriptor field, with a current block of a1 bytes.
TARVO_FUNC(func_80044C40) {
    const std::uint32_t field = arg_u32(ctx, 0), size = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t block = script_block(rdram, ctx, sa::kBlockSize);
    const std::uint32_t current = call_args(rdram, ctx, func_80044C14, {size});
    if (block != 0) {
        store_u32(rdram, block + sa::kBlockField, field);
        store_u32(rdram, block + sa::kBlockInitial, 0);
        store_u32(rdram, block + sa::kBlockCurrent, current);
    }
    set_ret(ctx, block);
}

// Gives the object's descriptor a layout and the handle its block, or neither when the size
// or the entry count is 0.
TARVO_FUNC(func_80044C9C) {
    const std::uint32_t handle = arg_u32(ctx, 0), size = arg_u32(ctx, 1), count = arg_u32(ctx, 2) & 0xFFu;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t desc = load_u32(rdram, handle + sa::kHandleDesc);
    if (size == 0 || count == 0) {
        store_u32(rdram, desc + sa::kDescLayout, 0);
        store_u32(rdram, handle + sa::kHandleBlock, 0);
        return;
    }
    store_u32(rdram, desc + sa::kDescLayout, call_args(rdram, ctx, func_80044BAC, {size, count}));
    store_u32(rdram, handle + sa::kHandleBlock, call_args(rdram, ctx, func_80044C40, {desc + sa::kDescLayout, size}));
}

// A text node: the operand becomes a copy of the text.
TARVO_FUNC(func_80044D10) {
    const std::uint32_t node = arg_u32(ctx, 0), text = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t n = call_args(rdram, ctx, func_8000C108, {text});
    const std::uint32_t copy = script_block(rdram, ctx, n + 1);
    store_u32(rdram, node + sa::kNodeOperand, copy);
    if (copy != 0) call_args(rdram, ctx, func_800034B4, {copy, text});
    store_u8(rdram, node + sa::kNodeKind, sa::kKindText);
}

// A node whose operand is three zero words.
TARVO_FUNC(func_80044D68) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t triple = script_block(rdram, ctx, 12);
    if (triple != 0)
        for (std::uint32_t w = 0; w < 12; w += 4) store_u32(rdram, triple + w, 0);
    store_u32(rdram, node + sa::kNodeOperand, triple);
    store_u8(rdram, node + sa::kNodeKind, sa::kKindTriple);
}
