// Translated game functions, file 19 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <cstdint>

#include "game_heaps.hpp"
#include "game_modes.hpp"

using namespace tarvoed::heaps;
using tarvoed::modes::call_args;

// ---------------------------------------------------------------------------------------
// The object heap's arena 1: reset and release, with the heap's own table word.

namespace {
void object_heap_arena_call(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f) {
    const std::uint32_t id = load_u8(rdram, kObjectHeapId);
    call_args(rdram, ctx, f, {1, id, load_u32(rdram, kModuleHeapTable + 4 * id)});
}
}  // namespace

TARVO_FUNC(func_80042240) {
    StackFrame frame(ctx, 0x18);
    object_heap_arena_call(rdram, ctx, func_8009ABDC);
}

// ---------------------------------------------------------------------------------------
// The work heap (A) and the object heap (B): creation on first use, configuration, zeroed
// blocks, release, and the object heap's bank byte.

namespace {
// A heap id byte, created through the id counter the first time it is needed.
std::uint32_t heap_id(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t id_byte) {
    if (load_u8(rdram, id_byte) == kNotCreated)
        store_u8(rdram, id_byte, static_cast<std::uint8_t>(call_args(rdram, ctx, func_80077E90, {})));
    return load_u8(rdram, id_byte);
}
// Configures arena `arena` of a heap with the three stack words of the configuration.
void configure(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t arena, std::uint32_t id, std::uint32_t value,
               std::uint32_t limit, std::uint32_t tag) {
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, limit);
    frame.set_arg(rdram, 5, 4);
    frame.set_arg(rdram, 6, tag);
    call_args(rdram, ctx, func_8009A948, {arena, id, load_u32(rdram, kModuleHeapTable + 4 * id), value});
}
}  // namespace

// A zeroed block of a1 bytes from the work heap in bank a0; no block is a fatal report.
TARVO_FUNC(func_80041F80) {
    const std::uint32_t bank = arg_u32(ctx, 0) & 0xFFu, size = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    call_args(rdram, ctx, func_8009BE94, {load_u8(rdram, kWorkHeapId), bank, 0});
    const std::uint32_t block = call_args(rdram, ctx, func_8009AD04, {size, 0});
    if (block == 0) {
        call_args(rdram, ctx, func_80078054, {0});
        frame.set_arg(rdram, 4, 0xFFFFFFFFu);
        frame.set_arg(rdram, 5, 255);
        frame.set_arg(rdram, 6, 255);
        frame.set_arg(rdram, 7, 0);
        call_args(rdram, ctx, func_800781BC, {9, load_u8(rdram, kWorkHeapId), 0, 5});
        return set_ret(ctx, 0);
    }
    call_args(rdram, ctx, func_800162C0, {block, 0, size});
    set_ret(ctx, block);
}

TARVO_FUNC(func_80042020) {
    const std::uint32_t bank = arg_u32(ctx, 0) & 0xFFu, block = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    call_args(rdram, ctx, func_8009BE94, {load_u8(rdram, kWorkHeapId), bank, 0});
    call_args(rdram, ctx, func_8009B0AC, {block, 0});
}

// Creates the work heap when needed and configures its arena 0 with a0.
TARVO_FUNC(func_80042060) {
    const std::uint32_t value = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t id = heap_id(rdram, ctx, kWorkHeapId);
    call_args(rdram, ctx, func_8009BFE0, {id, 1, 100000});
    configure(rdram, ctx, 0, load_u8(rdram, kWorkHeapId), value, 10000, 12);
    store_u32(rdram, kWorkHeapValue, value);
}

TARVO_FUNC(func_80042100) {}

// A cleared 20-byte record from the object heap. A locked heap answers 0, and then nothing
// is written (the clearing would go to console address 0).
TARVO_FUNC(func_80042108) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t r = call_args(rdram, ctx, func_800422C4, {20});
    call_func(func_80044644, rdram, ctx);
    if (r != 0) {
        for (std::uint32_t w = 0; w < 0x10; w += 4) store_u32(rdram, r + w, 0);
        store_u8(rdram, r + 0x10, 0);
    }
    set_ret(ctx, r);
}

// Creates the object heap when needed.
TARVO_FUNC(func_8004214C) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t id = heap_id(rdram, ctx, kObjectHeapId);
    call_args(rdram, ctx, func_8009BFE0, {id, 2, 100000});
}

TARVO_FUNC(func_80042198) {
    const std::uint32_t value = arg_u32(ctx, 0);
    configure(rdram, ctx, 0, load_u8(rdram, kObjectHeapId), value, 100000, 13);
}

TARVO_FUNC(func_800421EC) {
    const std::uint32_t value = arg_u32(ctx, 0);
    configure(rdram, ctx, 1, load_u8(rdram, kObjectHeapId), value, 100000, 13);
}

TARVO_FUNC(func_80042274) {
    StackFrame frame(ctx, 0x18);
    object_heap_arena_call(rdram, ctx, func_8009ACCC);
}

TARVO_FUNC(func_800422A8) { store_u8(rdram, kObjectHeapBank, 0); }

// Bank 1 for the object heap; v0 = 1 like the module heap's own bank switch.
TARVO_FUNC(func_800422B4) {
    store_u8(rdram, kObjectHeapBank, 1);
    set_ret(ctx, 1);
}

// A zeroed block from the object heap, or 0 (locked heap, or no room).
TARVO_FUNC(func_800422C4) {
    const std::uint32_t size = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    call_args(rdram, ctx, func_8009BE94, {load_u8(rdram, kObjectHeapId), load_u8(rdram, kObjectHeapBank), 0});
    if (load_u8(rdram, kObjectHeapLocked) != 0) return set_ret(ctx, 0);
    const std::uint32_t block = call_args(rdram, ctx, func_8009AD04, {size, 0});
    if (block != 0) call_args(rdram, ctx, func_800162C0, {block, 0, size});
    set_ret(ctx, block);
}

// ---------------------------------------------------------------------------------------
// Script variable blocks: value sizes, resets of a block to its initial values, registration
// of tagged variables with the value log, and the copy of a variable set into one buffer.

#include "game_calls.hpp"
#include "game_interp.hpp"

namespace {
using namespace tarvoed::interp;
using tarvoed::calls::callv;

// The element count a reset sizes an entry with: an array's count byte in the defaults.
std::uint32_t reset_count(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t type, std::uint32_t layout,
                          std::uint32_t offset) {
    if (callv(rdram, ctx, func_8004A598, {type}) != kClassArray) return 0;
    return load_u8(rdram, load_u32(rdram, layout + kLayoutDefaults) + offset + kArrayCount);
}

// The walk of both resets. by_level: copy entries at or above `level` and treat lists apart;
// otherwise copy every entry whose level word is non-zero.
void reset_block(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t handle, bool by_level, std::uint32_t level) {
    if (handle == 0) return;
    const std::uint32_t block = load_u32(rdram, handle + kHandleBlock);
    if (block == 0) return;
    const std::uint32_t layout = block_layout(rdram, block);
    const std::uint32_t src = block_source(rdram, block, layout);
    const std::uint32_t dst = load_u32(rdram, block + kBlockCurrent);
    for (std::uint32_t i = 0; i < load_u8(rdram, layout + kLayoutCount); ++i) {
        const std::uint32_t e = load_u32(rdram, layout + kLayoutEntries) + kEntrySize * i;
        const std::uint32_t offset = load_u32(rdram, e + kEntryOffset), type = load_u32(rdram, e + kEntryType);
        const std::uint32_t entry_level = load_u32(rdram, e + kEntryLevel);
        if (by_level) {
            if (type == kTypeList) {
                store_u8(rdram, dst + offset, 0);
                store_u8(rdram, dst + offset + 1, load_u8(rdram, src + offset + 1));
                continue;
            }
            if (level > entry_level) continue;
        } else if (entry_level == 0) {
            continue;
        }
        const std::uint32_t count = reset_count(rdram, ctx, type, layout, offset);
        const std::uint32_t size = callv(rdram, ctx, func_80042E90, {type, count});
        callv(rdram, ctx, func_8000C12C, {dst + offset, src + offset, size});
    }
}
}  // namespace

TARVO_FUNC(func_800423D8) {
    const std::uint32_t handle = arg_u32(ctx, 0), level = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    reset_block(rdram, ctx, handle, true, level);
}

// The whole current block from the initial (or default) block.
TARVO_FUNC(func_80042554) {
    const std::uint32_t handle = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (handle == 0) return;
    const std::uint32_t block = load_u32(rdram, handle + kHandleBlock);
    if (block == 0) return;
    const std::uint32_t layout = block_layout(rdram, block);
    callv(rdram, ctx, func_8000C12C,
          {load_u32(rdram, block + kBlockCurrent), block_source(rdram, block, layout),
           load_u32(rdram, layout + kLayoutSize)});
}

TARVO_FUNC(func_800425AC) {
    const std::uint32_t handle = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x38);
    reset_block(rdram, ctx, handle, false, 0);
}

// One value to the value log, by its type (the switch of the game's jump table at 0x800C6560
// for types 8..23; the index is bounded before the jump).
TARVO_FUNC(func_800426F4) {
    const std::uint32_t value = arg_u32(ctx, 0), type = arg_u32(ctx, 1), tag = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    if (type - 8 < 16) {
        switch (jump_table_index(static_cast<std::uint64_t>(type - 8) << 2, 16, __func__, 0x8004272Cu, 0x800C6560u)) {
        case 10 - 8:
        case 18 - 8: case 19 - 8: case 20 - 8: case 21 - 8: case 22 - 8: case 23 - 8:
            return;
        case 8 - 8: case 9 - 8: case 12 - 8: case 13 - 8: case 15 - 8:
            callv(rdram, ctx, func_8007DC60, {value, tag});
            return;
        default:
            break;
        }
    }
    const std::uint32_t size = callv(rdram, ctx, func_80042E90, {type, 0});
    switch (size) {
    case 1: callv(rdram, ctx, func_8007DB70, {value, tag}); break;
    case 2: callv(rdram, ctx, func_8007DBAC, {value, tag}); break;
    case 4: callv(rdram, ctx, func_8007DBE8, {value, tag}); break;
    default: callv(rdram, ctx, func_8007DDE0, {value, size, tag}); break;
    }
}

// Every tagged variable of the handle to the value log; arrays element by element.
TARVO_FUNC(func_800427E0) {
    const std::uint32_t handle = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x38);
    if (handle == 0) return;
    const std::uint32_t block = load_u32(rdram, handle + kHandleBlock);
    if (block == 0) return;
    const std::uint32_t layout = block_layout(rdram, block);
    if (layout == 0) return;
    const std::uint32_t current = load_u32(rdram, block + kBlockCurrent);
    for (std::uint32_t i = 0; i < load_u8(rdram, layout + kLayoutCount); ++i) {
        const std::uint32_t e = load_u32(rdram, layout + kLayoutEntries) + kEntrySize * i;
        const std::uint32_t tag = load_u16(rdram, e + kEntryTag);
        if (tag == 0) continue;
        const std::uint32_t value = current + load_u32(rdram, e + kEntryOffset);
        const std::uint32_t type = load_u32(rdram, e + kEntryType);
        if (callv(rdram, ctx, func_8004A598, {type}) != kClassArray) {
            callv(rdram, ctx, func_800426F4, {value, type, tag});
            continue;
        }
        const std::uint32_t elem_type = load_u32(rdram, value + kArrayElemType);
        const std::uint32_t stride = elem_type == kTypeVector ? 12u : 4u;
        for (std::uint32_t j = 0; j < load_u8(rdram, value + kArrayCount); ++j)
            callv(rdram, ctx, func_800426F4, {value + kArrayElems + j * stride, elem_type, tag});
    }
}

// Clears the pending target, then sets both run records back to their initial case tables.
TARVO_FUNC(func_80042954) {
    const std::uint32_t handle = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80050BF4, {0, 0});
    if (const std::uint32_t r = load_u32(rdram, handle + kHandleRun1); r != 0) callv(rdram, ctx, func_80044688, {r});
    if (const std::uint32_t r = load_u32(rdram, handle + kHandleRun2); r != 0) callv(rdram, ctx, func_80044688, {r});
}

TARVO_FUNC(func_800429B0) {
    const std::uint32_t handle = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (handle == 0) return;
    callv(rdram, ctx, func_80042954, {handle});
    callv(rdram, ctx, func_800425AC, {handle});
}

TARVO_FUNC(func_80042A18) {
    // a0 passes through unchanged: the handle.
    StackFrame frame(ctx, 0x18);
    call_func(func_80042954, rdram, ctx);
}

// Bump allocation from the cursor word at a0: the old cursor, cleared over a1 bytes.
TARVO_FUNC(func_80042A78) {
    const std::uint32_t cursor = arg_u32(ctx, 0), size = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t block = load_u32(rdram, cursor);
    store_u32(rdram, cursor, block + size);
    callv(rdram, ctx, func_800162C0, {block, 0, size});
    set_ret(ctx, block);
}

TARVO_FUNC(func_80042AB4) {
    const std::uint32_t cursor = arg_u32(ctx, 0), field = arg_u32(ctx, 1), size = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t block = callv(rdram, ctx, func_80042A78, {cursor, kBlockRecordSize});
    store_u32(rdram, block + kBlockLayoutField, field);
    store_u32(rdram, block + kBlockInitial, 0);
    const std::uint32_t values = callv(rdram, ctx, func_80042A78, {cursor, size});
    store_u32(rdram, block + kBlockCurrent, values);
    set_ret(ctx, block);
}

// A run state (when the flag is set): the 80 bytes are taken cleared through the bump
// allocator, the two interpreter bytes saved at 78 and 79, the locals cleared again.
TARVO_FUNC(func_80042B30) {
    const std::uint32_t cursor = arg_u32(ctx, 0), flag = arg_u32(ctx, 1) & 0xFFu;
    StackFrame frame(ctx, 0x18);
    if (flag == 0) return set_ret(ctx, 0);
    const std::uint32_t state = callv(rdram, ctx, func_80042A78, {cursor, kRunStateSize});
    store_u8(rdram, state + kStateArmed, load_u8(rdram, kArmed));
    store_u8(rdram, state + kStatePending, load_u8(rdram, kPending));
    callv(rdram, ctx, func_800162C0, {state, 0, kRunStateLocals});
    set_ret(ctx, state);
}

TARVO_FUNC(func_80042BB4) {
    const std::uint32_t cursor = arg_u32(ctx, 0), field = arg_u32(ctx, 1), flag = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t script = load_u32(rdram, field);
    if (load_u32(rdram, script + kScriptPresent) == 0) return set_ret(ctx, 0);
    const std::uint32_t rec = callv(rdram, ctx, func_80042A78, {cursor, kRunRecordSize});
    store_u32(rdram, rec + kRunField, field);
    store_u32(rdram, rec + kRunInitial, load_u32(rdram, script + kScriptStart));
    const std::uint32_t state = callv(rdram, ctx, func_80042B30, {cursor, flag});
    store_u32(rdram, rec + kRunState, state);
    set_ret(ctx, rec);
}

// A copy of the source handle's variable set in one buffer: the header, then the run records,
// their run states and the variable block, taken in that order from a cursor after the header.
// A run record is only given the source's position when the copy has one too, and the source
// block is only read when there is one: the writes would otherwise go to console address 0.
TARVO_FUNC(func_80042C48) {
    const std::uint32_t source = arg_u32(ctx, 0), buffer = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    if (source == 0 || buffer == 0) return;
    const std::uint32_t cursor = frame.addr(0x18);
    store_u32(rdram, cursor, buffer + kHandleSize);
    const std::uint32_t desc = load_u32(rdram, source + kHandleDesc);
    store_u32(rdram, buffer + kHandleDesc, desc);
    const std::uint32_t slots[2][2] = {{kHandleRun1, kDescScript1}, {kHandleRun2, kDescScript2}};
    for (const auto& s : slots) {
        const std::uint32_t script = load_u32(rdram, desc + s[1]);
        const std::uint32_t rec = script != 0
                                      ? callv(rdram, ctx, func_80042BB4,
                                              {cursor, desc + s[1], load_u8(rdram, script + kScriptStateFlag)})
                                      : 0u;
        store_u32(rdram, buffer + s[0], rec);
        const std::uint32_t src_rec = load_u32(rdram, source + s[0]);
        if (src_rec != 0 && rec != 0) store_u32(rdram, rec + kRunInitial, load_u32(rdram, src_rec + kRunInitial));
    }
    store_u32(rdram, buffer + kHandleBlock, 0);
    const std::uint32_t layout = load_u32(rdram, desc + kDescLayout);
    if (layout != 0) {
        const std::uint32_t size = load_u32(rdram, layout + kLayoutSize);
        if (size != 0) {
            const std::uint32_t block = callv(rdram, ctx, func_80042AB4, {cursor, desc + kDescLayout, size});
            store_u32(rdram, buffer + kHandleBlock, block);
            const std::uint32_t src_block = load_u32(rdram, source + kHandleBlock);
            if (src_block != 0) {
                store_u32(rdram, block + kBlockLayoutField, load_u32(rdram, src_block + kBlockLayoutField));
                const std::uint32_t own = load_u32(rdram, src_block + kBlockInitial);
                if (own != 0) {
                    const std::uint32_t copy = callv(rdram, ctx, func_80042A78, {cursor, size});
                    store_u32(rdram, block + kBlockInitial, copy);
                    callv(rdram, ctx, func_8000C12C, {copy, own, size});
                }
            }
        }
    }
    for (const std::uint32_t field : {kHandleRun1, kHandleRun2}) {
        const std::uint32_t rec = load_u32(rdram, buffer + field);
        if (rec == 0) continue;
        store_u32(rdram, rec + kRunCases, load_u32(rdram, rec + kRunInitial));
        store_u32(rdram, rec + kRunPrevCases, load_u32(rdram, rec + kRunInitial));
    }
    // The new current block from its initial (or default) block, as the whole-block reset does.
    callv(rdram, ctx, func_80042554, {buffer});
}

// Bytes a copy of the handle takes.
TARVO_FUNC(func_80042E24) {
    const std::uint32_t handle = arg_u32(ctx, 0);
    if (handle == 0) return set_ret(ctx, 0);
    const bool first = load_u32(rdram, handle + kHandleRun1) != 0;
    std::uint32_t r = first ? 204u : 20u;
    if (load_u32(rdram, handle + kHandleRun2) != 0) r = first ? 388u : 204u;
    const std::uint32_t layout = load_u32(rdram, load_u32(rdram, handle + kHandleDesc) + kDescLayout);
    if (layout != 0) {
        const std::uint32_t size = load_u32(rdram, layout + kLayoutSize);
        if (size != 0) {
            r += size + kBlockRecordSize;
            const std::uint32_t block = load_u32(rdram, handle + kHandleBlock);
            if (block != 0 && load_u32(rdram, block + kBlockInitial) != 0) r += size;
        }
    }
    set_ret(ctx, r);
}

// The byte size of a value of type a0 with a1 elements; v1 = the count for the vector list.
TARVO_FUNC(func_80042E90) {
    const std::uint32_t type = arg_u32(ctx, 0), count = arg_u32(ctx, 1) & 0xFFu;
    std::uint32_t size = 0;
    if (type <= 2) size = 1;
    else if (type <= 4) size = 2;
    else if (type <= 9 || (type >= 12 && type <= 17)) size = 4;
    else if (type == 10) size = count * 4 + 4;
    else if (type == 11) size = 12;
    else if (type == 19) {
        size = count * 12 + 8;
        set_reg(ctx, v1, count);
    } else if (type <= 23) size = count * 4 + 8;
    set_ret(ctx, size);
}

// The getter of float variables (the other getters and setters follow in the next file).
TARVO_FUNC(func_80042F0C) {
    const std::uint32_t var = arg_u32(ctx, 0), value = arg_u32(ctx, 2);
    put_value(rdram, value, load_u32(rdram, var), kKindFloat);
    set_ret(ctx, 1);
}
