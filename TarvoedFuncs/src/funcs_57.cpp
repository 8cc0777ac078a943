// Translated game functions, file 57 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_builders.hpp"

#include <cstdint>

using namespace tarvoed::builders;

// ---------------------------------------------------------------------------------------
// The remaining element handlers of the value lists.

// Code 17: the argument.
TARVO_FUNC(func_800F63C8) { store_u32(rdram, element_record(ctx), element_arg(rdram, ctx)); }
// Code 21: 0.
TARVO_FUNC(func_800F63D4) { store_u32(rdram, element_record(ctx), 0); }
// Code 25: the scene node of a node tree.
TARVO_FUNC(func_800F63DC) { store_built(rdram, ctx, func_800FCAA8); }
// Code 22: the kind-4 object.
TARVO_FUNC(func_800F6408) { store_built(rdram, ctx, func_800F67F0); }
// Code 29: the argument.
TARVO_FUNC(func_800F6434) { store_u32(rdram, element_record(ctx), element_arg(rdram, ctx)); }

// Code 30: the entry that the packed reference in the first word of kind 99 names.
TARVO_FUNC(func_800F6440) {
    const std::uint32_t rec = element_record(ctx), arg = element_arg(rdram, ctx);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t packed = first_word(rdram, ctx, 99, arg);
    store_u32(rdram, rec, callv(rdram, ctx, func_800A7BE4, {packed}));
}

// Code 27: the argument.
TARVO_FUNC(func_800F6490) { store_u32(rdram, element_record(ctx), element_arg(rdram, ctx)); }
// Code 31: the kind-6 table.
TARVO_FUNC(func_800F649C) { store_built(rdram, ctx, func_800F85D0); }
// Code 32: the element record of the loaders.
TARVO_FUNC(func_800F64C8) { store_built(rdram, ctx, func_800FB3A8); }
// Code 33: 0.
TARVO_FUNC(func_800F64F4) { store_u32(rdram, element_record(ctx), 0); }
// Code 34: the argument.
TARVO_FUNC(func_800F64FC) { store_u32(rdram, element_record(ctx), element_arg(rdram, ctx)); }
// Code 36: the kind-16 record.
TARVO_FUNC(func_800F6508) { store_built(rdram, ctx, func_800F9798); }

// ---------------------------------------------------------------------------------------
// Model nodes and small linked records: a model's 32-byte nodes in one array, links to nodes not
// built yet pushed on the link stack.

namespace {

constexpr std::uint32_t kKind8Counter = 0x800FD070u, kScaleTable = 0x80026010u;

// The node (id, slot 0) when it is built; else 0 and `word` is linked to it for later.
std::uint32_t node_or_link(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t id, std::uint32_t word) {
    const std::uint32_t node = callv(rdram, ctx, func_800F69E0, {id, 0});
    store_u32(rdram, word, node);
    if (node == 0) link_later(rdram, ctx, word, 5, id);
    return node;
}

void set2(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f, std::uint32_t x, std::uint32_t v) {
    set_reg(ctx, a0, x);
    set_reg(ctx, a1, v);
    call_func(f, rdram, ctx);
}

}  // namespace

// Kind 8: the record a node names, numbered in order of creation; 0 when its definition names
// nothing (the key stays mapped to the record).
TARVO_FUNC(func_800F6540) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    if (const std::uint32_t t = resident(rdram, ctx, 8, id); t != 0) return set_ret(ctx, t);
    const std::uint32_t rec = pool_block(rdram, ctx, 28);
    const std::uint32_t raw = register_def(rdram, ctx, 8, id, rec, 8);
    const std::uint16_t value = load_u16(rdram, raw + 6);
    if (value == kNone) {
        release(rdram, ctx, raw);
        return set_ret(ctx, 0);
    }
    store_u16(rdram, rec + 0x18, value);
    const std::uint32_t c = load_u32(rdram, kKind8Counter);
    store_u32(rdram, kKind8Counter, c + 1);
    callv(rdram, ctx, func_8003AAE8, {rec, c, value});
    release(rdram, ctx, raw);
    set_ret(ctx, rec);
}

// Kind 4: a kind-6 table, the model nodes of its list and a kind-109 part.
TARVO_FUNC(func_800F67F0) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    if (const std::uint32_t r = resident(rdram, ctx, 4, id); r != 0) return set_ret(ctx, r);
    const std::uint32_t object = pool_block(rdram, ctx, 48);
    callv(rdram, ctx, func_80040DD8, {object});
    const std::uint32_t raw = register_def(rdram, ctx, 4, id, object, 8);
    const std::uint16_t table_id = load_u16(rdram, raw + 2);
    const std::uint32_t table = table_id == kNone ? 0 : callv(rdram, ctx, func_800F85D0, {table_id});
    set2(rdram, ctx, func_80040D98, object, table);
    call_func(func_80001584, rdram, ctx);
    const std::uint16_t nodes_id = load_u16(rdram, raw + 0);
    if (nodes_id != kNone) callv(rdram, ctx, func_800F6900, {nodes_id, object});
    call_func(func_80001660, rdram, ctx);
    const std::uint16_t part_id = load_u16(rdram, raw + 4);
    const std::uint32_t part = part_id == kNone ? 0 : callv(rdram, ctx, func_800F6CA0, {part_id});
    set2(rdram, ctx, func_80040D88, object, part);
    store_u32(rdram, object + 0x28, load_u16(rdram, raw + 6));
    release(rdram, ctx, raw);
    set_ret(ctx, object);
}

// Builds a model's node array into the holder a1 from its node list.
TARVO_FUNC(func_800F6900) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, holder = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t raw = load_def(rdram, ctx, 107, id, 4);
    const std::uint16_t list_id = load_u16(rdram, raw + 0);
    if (list_id != kNone) {
        const std::uint32_t n = load_u16(rdram, raw + 2);
        const std::uint32_t list = load_def(rdram, ctx, 108, list_id, 2 * n);
        call_func(func_8002C710, rdram, ctx);
        const std::uint32_t slot_size = ret_u32(ctx);
        const std::uint32_t array = pool_block(rdram, ctx, n * slot_size);
        store_u32(rdram, holder + 0x10, array);
        store_u32(rdram, holder + 0x14, n);
        for (std::uint32_t i = 0; i < n; ++i) callv(rdram, ctx, func_800F69E0, {load_u16(rdram, list + 2 * i), array + 32 * i});
        release(rdram, ctx, list);
    }
    release(rdram, ctx, raw);
}

// One model node built into the slot a1, or (slot 0) only looked up.
TARVO_FUNC(func_800F69E0) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, slot = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    if (const std::uint32_t t = resident(rdram, ctx, 5, id); t != 0) return set_ret(ctx, t);
    if (slot == 0) return set_ret(ctx, 0);
    const std::uint32_t raw = register_def(rdram, ctx, 5, id, slot, 20);
    const std::uint16_t kind8 = load_u16(rdram, raw + 0);
    if (kind8 != kNone) set2(rdram, ctx, func_8002C754, slot, callv(rdram, ctx, func_800F6540, {kind8}));
    const std::uint16_t child = load_u16(rdram, raw + 6);
    if (child != kNone) {
        set2(rdram, ctx, func_8002C764, slot, callv(rdram, ctx, func_800F69E0, {child, 0}));
        if (callv(rdram, ctx, func_8002C75C, {slot}) == 0) link_later(rdram, ctx, slot + 0x14, 5, child);
    }
    set2(rdram, ctx, func_8002C784, slot, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, raw + 0x11))));
    set2(rdram, ctx, func_8002C76C, slot, load_u8(rdram, raw + 0x0F));
    set2(rdram, ctx, func_8002C774, slot, load_u8(rdram, raw + 0x12));
    set2(rdram, ctx, func_8002C79C, slot, load_u8(rdram, raw + 0x13));
    const std::uint16_t pairs_id = load_u16(rdram, raw + 4);
    if (pairs_id != kNone) {
        const std::uint32_t n = load_u16(rdram, raw + 0x0A);
        const std::uint32_t list = load_def(rdram, ctx, 65, pairs_id, 6 * n);
        call_func(func_8002C718, rdram, ctx);
        const std::uint32_t pair_size = ret_u32(ctx);
        const std::uint32_t array = pool_block(rdram, ctx, n * pair_size);
        store_u32(rdram, slot + 0x04, array);
        store_u32(rdram, slot + 0x08, n);
        for (std::int32_t i = 0; i < static_cast<std::int16_t>(n); ++i) {
            const std::uint32_t e = list + 6 * static_cast<std::uint32_t>(i);
            const std::uint32_t entry = array + 12 * static_cast<std::uint32_t>(i);
            node_or_link(rdram, ctx, load_u16(rdram, e + 0), entry);
            node_or_link(rdram, ctx, load_u16(rdram, e + 2), entry + 4);
            store_u8(rdram, entry + 8, static_cast<std::uint8_t>(load_u16(rdram, e + 4)));
        }
        release(rdram, ctx, list);
    }
    const std::uint16_t linked = load_u16(rdram, raw + 8);
    if (linked != kNone) {
        call_func(func_8002C728, rdram, ctx);
        const std::uint32_t r = ret_u32(ctx);
        store_u32(rdram, slot + 0x0C, r);
        store_u32(rdram, slot + 0x10, 1);
        node_or_link(rdram, ctx, linked, r);
    }
    const std::uint16_t extra = load_u16(rdram, raw + 2);
    if (extra != kNone) store_u32(rdram, slot + 0x18, callv(rdram, ctx, func_800FBB28, {extra, load_u16(rdram, raw + 0x0C)}));
    release(rdram, ctx, raw);
    const std::uint32_t kind8_rec = load_u32(rdram, slot + 0x00);
    if (load_s8(rdram, slot + 0x1D) <= 1 && kind8_rec != 0) store_u8(rdram, slot + 0x1D, load_u8(rdram, kind8_rec + 2));
    set_ret(ctx, slot);
}

// Kind 109: a record holding the definition's vector and word.
TARVO_FUNC(func_800F6CA0) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x30);
    const std::uint32_t w = frame.addr(0x18), vec = frame.addr(0x20);
    const std::uint32_t raw = load_def(rdram, ctx, 109, id, 16);
    for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, vec + k, load_u32(rdram, raw + k));
    callv(rdram, ctx, func_800F971C, {w});
    callv(rdram, ctx, func_800F9760, {load_u32(rdram, w), vec, load_u32(rdram, raw + 0x0C)});
    release(rdram, ctx, raw);
    set_ret(ctx, load_u32(rdram, w));
}

// Points the word a0 at object type a1, now or once it is built.
TARVO_FUNC(func_800F84FC) {
    const std::uint32_t word = arg_u32(ctx, 0), type_id = arg_u32(ctx, 1) & 0xFFFFu;
    StackFrame frame(ctx, 0x18);
    const std::uint32_t t = resident(rdram, ctx, 1, type_id);
    store_u32(rdram, word, t);
    if (t == 0) link_later(rdram, ctx, word, 1, type_id);
}

// A zeroed 8-byte record.
TARVO_FUNC(func_800F85B0) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t r = pool_block(rdram, ctx, 8);
    store_u32(rdram, r, 0);
    set_ret(ctx, r);
}

// Kind 6: a table of 16-byte entries built from its kind-75 list.
TARVO_FUNC(func_800F85D0) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x28);
    if (const std::uint32_t r = resident(rdram, ctx, 6, id); r != 0) return set_ret(ctx, r);
    call_func(func_80040DB0, rdram, ctx);
    const std::uint32_t table = ret_u32(ctx);
    const std::uint32_t raw = register_def(rdram, ctx, 6, id, table, 8);
    store_u16(rdram, table + 6, load_u16(rdram, raw + 4));
    const std::uint32_t count = load_u16(rdram, raw + 2);
    if (count == 0) {
        store_u16(rdram, table + 4, 0);
        store_u32(rdram, table + 0, 0);
        release(rdram, ctx, raw);
        return set_ret(ctx, table);
    }
    set2(rdram, ctx, func_80040DF0, table, count);
    const std::uint16_t list_id = load_u16(rdram, raw + 0);
    if (list_id != kNone) {
        const std::uint32_t list = load_def(rdram, ctx, 75, list_id, 12 * count);
        const std::uint32_t entries = load_u32(rdram, table + 0);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t l = list + 12 * i, e = entries + 16 * i;
            if (load_s16(rdram, l + 0) != 0) {
                store_u16(rdram, e + 0x0C, 5);
                store_u32(rdram, e + 0, 0);
                store_u32(rdram, e + 8, 255);
                call_func(func_800F85B0, rdram, ctx);
                const std::uint32_t part = ret_u32(ctx);
                store_u32(rdram, e + 4, part);
                const std::uint8_t code = load_u8(rdram, l + 8);
                store_u8(rdram, part + 4, code);
                store_u8(rdram, part + 6, load_u8(rdram, l + 9));
                store_u8(rdram, part + 5, load_u8(rdram, l + 11));
                store_u8(rdram, part + 7, load_u8(rdram, l + 10));
                if (code == 0) store_u32(rdram, part + 0, callv(rdram, ctx, func_800A7BE4, {load_u32(rdram, l + 4)}));
                else if (code == 3) store_u32(rdram, part + 0, load_u32(rdram, l + 4));
            } else {
                store_u32(rdram, e + 4, 0);
                store_u32(rdram, e + 8, 255);
                store_u32(rdram, e + 0, 0);
                const std::uint16_t text = load_u16(rdram, l + 4);
                if (text != kNone) {
                    store_u32(rdram, e + 4, callv(rdram, ctx, func_800FC148, {text}));
                    store_u16(rdram, e + 0x0C, load_u16(rdram, l + 8) == 39 ? 0 : 0xFFFF);
                } else {
                    store_u16(rdram, e + 0x0C, 0xFFFF);
                }
                const std::uint16_t scale = load_u16(rdram, l + 6);
                if (scale != kNone) callv(rdram, ctx, func_800F8814, {scale, e});
            }
        }
        release(rdram, ctx, list);
    }
    release(rdram, ctx, raw);
    set_ret(ctx, table);
}

// A copy of scale triple a0 of the game's table into the word a1, unless it is (1, 1, 1).
TARVO_FUNC(func_800F8814) {
    const std::uint32_t index = arg_u32(ctx, 0) & 0xFFFFu, word = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t e = load_u32(rdram, kScaleTable) + 12 * index;
    bool unit = true;
    for (std::uint32_t k = 0; k < 12; k += 4) unit = unit && load_f32(rdram, e + k) == 1.0f;
    if (unit) return;
    const std::uint32_t r = pool_block(rdram, ctx, 12);
    store_u32(rdram, word, r);
    for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, r + k, load_u32(rdram, e + k));
}

// ---------------------------------------------------------------------------------------
// Object-type cache and the type's parameter blocks and parts.

namespace {

constexpr std::uint32_t kModelFlag = 0x800FD090u, kFlaggedType = 0x800C3E14u;

// The model's node holder (model +0x14) of a type record.
std::uint32_t node_holder(const std::uint8_t* rdram, std::uint32_t type) {
    return load_u32(rdram, load_u32(rdram, type + 0x00) + 0x14);
}

// f(x, two or three words of the definition).
void call_words(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f, std::uint32_t x, std::uint32_t raw,
                std::uint32_t o1, std::uint32_t o2) {
    set_reg(ctx, a0, x);
    set_reg(ctx, a1, load_u32(rdram, raw + o1));
    set_reg(ctx, a2, load_u32(rdram, raw + o2));
    call_func(f, rdram, ctx);
}
void call_words(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f, std::uint32_t x, std::uint32_t raw,
                std::uint32_t o1, std::uint32_t o2, std::uint32_t o3) {
    set_reg(ctx, a0, x);
    set_reg(ctx, a1, load_u32(rdram, raw + o1));
    set_reg(ctx, a2, load_u32(rdram, raw + o2));
    set_reg(ctx, a3, load_u32(rdram, raw + o3));
    call_func(f, rdram, ctx);
}

}  // namespace

// The object type of id a0: built on the first request and registered under kind 1, so that
// every later request (also from a part loader while it is being built) returns it. The word
// that the instance loader may leave unwritten starts at 0.
TARVO_FUNC(func_800F7170) {
    const std::uint32_t id = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    if (const std::uint32_t t = resident(rdram, ctx, 1, id); t != 0) return set_ret(ctx, t);
    const std::uint32_t w1 = frame.addr(0x18), w2 = frame.addr(0x1C);
    store_u32(rdram, w1, 0);
    const std::uint32_t t = pool_block(rdram, ctx, 44);
    const std::uint32_t raw = register_def(rdram, ctx, 1, id & 0xFFFFu, t, 20);
    const std::uint16_t instance_id = load_u16(rdram, raw + 0x02);
    store_u32(rdram, t + 0x04, callv(rdram, ctx, func_800F93F0, {load_u16(rdram, raw + 0x0C), id, instance_id, w1}));
    const std::uint32_t model = callv(rdram, ctx, func_800F88D0, {load_u16(rdram, raw + 0x00), w2});
    store_u32(rdram, t + 0x00, model);
    if (load_u32(rdram, kModelFlag) != 0) store_u32(rdram, kFlaggedType, t);
    store_u32(rdram, model + 0x14, load_u32(rdram, w1));
    const std::uint32_t table = load_u32(rdram, w2);
    if (table != 0) {
        store_u32(rdram, model + 0x10, table);
        store_u32(rdram, model + 0x0C, table);
        callv(rdram, ctx, func_80040DE0, {load_u32(rdram, model + 0x14), table});
    } else {
        store_u32(rdram, model + 0x10, callv(rdram, ctx, func_80040D90, {load_u32(rdram, model + 0x14)}));
        store_u32(rdram, model + 0x0C, callv(rdram, ctx, func_80040D90, {load_u32(rdram, model + 0x14)}));
    }
    if (instance_id == kNone) {
        store_u32(rdram, t + 0x0C, 0);
    } else {
        call_func(func_8002F250, rdram, ctx);
        const std::uint32_t block = pool_block(rdram, ctx, ret_u32(ctx));
        store_u32(rdram, t + 0x0C, block);
        store_u32(rdram, block + 0, callv(rdram, ctx, func_800F50F0, {instance_id}));
    }
    if (const std::uint16_t p = load_u16(rdram, raw + 0x0E); p != kNone) store_u32(rdram, t + 0x08, callv(rdram, ctx, func_800F8FB0, {p}));
    if (const std::uint16_t p = load_u16(rdram, raw + 0x04); p != kNone) callv(rdram, ctx, func_800F8C90, {p, t});
    if (const std::uint16_t p = load_u16(rdram, raw + 0x06); p != kNone) store_u32(rdram, t + 0x14, callv(rdram, ctx, func_800F8E60, {p, t}));
    if (const std::uint16_t p = load_u16(rdram, raw + 0x08); p != kNone) store_u32(rdram, t + 0x1C, callv(rdram, ctx, func_800F90B0, {p}));
    callv(rdram, ctx, func_80034C98, {t});
    if (const std::uint16_t p = load_u16(rdram, raw + 0x0A); p != kNone) store_u32(rdram, t + 0x24, callv(rdram, ctx, func_800F9270, {p}));
    if (load_u8(rdram, raw + 0x12) != 255) store_u32(rdram, t + 0x18, callv(rdram, ctx, func_800F9550, {0}));
    if (const std::uint16_t p = load_u16(rdram, raw + 0x10); p != kNone) store_u32(rdram, t + 0x28, callv(rdram, ctx, func_800F9370, {p}));
    release(rdram, ctx, raw);
    set_ret(ctx, t);
}

// The model record of kind 9; the word a1 receives its kind-6 table or 0.
TARVO_FUNC(func_800F88D0) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, result = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    call_func(func_8002E8F4, rdram, ctx);
    const std::uint32_t model = ret_u32(ctx);
    const std::uint32_t raw = load_def(rdram, ctx, 9, id, 20);
    if (const std::uint16_t node = load_u16(rdram, raw + 0x0C); node != kNone)
        store_u32(rdram, model + 0x00, callv(rdram, ctx, func_800F69E0, {node, 0}));
    const std::uint16_t table = load_u16(rdram, raw + 0x0E);
    store_u32(rdram, result, table != kNone ? callv(rdram, ctx, func_800F85D0, {table}) : 0u);
    store_u32(rdram, model + 0xC4, load_u32(rdram, raw + 0x04));
    store_u32(rdram, model + 0xC8, load_u32(rdram, raw + 0x08));
    store_u32(rdram, model + 0xD4, load_u32(rdram, raw + 0x00));
    store_u8(rdram, model + 0xEE, 0xFF);
    store_u32(rdram, model + 0xD0, load_u32(rdram, raw + 0x00));
    store_u8(rdram, model + 0xEA, load_u8(rdram, raw + 0x10));
    store_u32(rdram, kModelFlag, load_u8(rdram, raw + 0x11) == 1 ? 1u : 0u);
    release(rdram, ctx, raw);
    set_ret(ctx, model);
}

// Kind 10: an array record of count values indexed by node position (cached).
TARVO_FUNC(func_800F89C0) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, type = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    if (const std::uint32_t r = resident(rdram, ctx, 10, id); r != 0) return set_ret(ctx, r);
    call_func(func_8002D244, rdram, ctx);
    const std::uint32_t r = ret_u32(ctx);
    const std::uint32_t raw = register_def(rdram, ctx, 10, id, r, 4);
    const std::uint16_t list_id = load_u16(rdram, raw + 0);
    if (list_id != kNone) {
        const std::uint32_t k = load_u16(rdram, raw + 2);
        const std::uint32_t list = load_def(rdram, ctx, 88, list_id, 4 * k);
        const std::uint32_t n = load_u32(rdram, node_holder(rdram, type) + 0x14);
        const std::uint32_t array = pool_block(rdram, ctx, 4 * n);
        store_u32(rdram, r + 0, array);
        store_u32(rdram, r + 4, n);
        // An entry without a value id leaves the value word as it was; it starts at 0.
        const std::uint32_t value = frame.addr(0x18), index = frame.addr(0x1C);
        store_u32(rdram, value, 0);
        for (std::uint32_t i = 0; i < k; ++i) {
            callv(rdram, ctx, func_800F8AF0, {value, list + 4 * i, type, index});
            store_u32(rdram, array + 4 * load_u32(rdram, index), load_u32(rdram, value));
        }
        release(rdram, ctx, list);
    }
    release(rdram, ctx, raw);
    set_ret(ctx, r);
}

// One kind-88 entry: the node's index in the model's node array and the entry's kind-11 record.
TARVO_FUNC(func_800F8AF0) {
    const std::uint32_t value = arg_u32(ctx, 0), entry = arg_u32(ctx, 1), type = arg_u32(ctx, 2),
                        index_word = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x20);
    std::int32_t index = 0;
    if (const std::uint16_t node_id = load_u16(rdram, entry + 2); node_id != kNone) {
        const std::uint32_t node = callv(rdram, ctx, func_800F69E0, {node_id, 0});
        index = static_cast<std::int32_t>(node - load_u32(rdram, node_holder(rdram, type) + 0x10)) >> 5;
    }
    store_u32(rdram, index_word, static_cast<std::uint32_t>(index));
    if (const std::uint16_t value_id = load_u16(rdram, entry + 0); value_id != kNone)
        store_u32(rdram, value, callv(rdram, ctx, func_800F8B8C, {value_id}));
    set_ret(ctx, value);
}

// Kind 11: an array record of count halfwords (cached).
TARVO_FUNC(func_800F8B8C) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    if (const std::uint32_t r = resident(rdram, ctx, 11, id); r != 0) return set_ret(ctx, r);
    call_func(func_8002D228, rdram, ctx);
    const std::uint32_t r = ret_u32(ctx);
    const std::uint32_t raw = register_def(rdram, ctx, 11, id, r, 4);
    const std::uint16_t list_id = load_u16(rdram, raw + 0);
    if (list_id != kNone) {
        const std::uint32_t k = load_u16(rdram, raw + 2);
        const std::uint32_t list = load_def(rdram, ctx, 89, list_id, 2 * k);
        const std::uint32_t array = pool_block(rdram, ctx, 2 * k);
        store_u32(rdram, r + 0, array);
        store_u32(rdram, r + 4, k);
        for (std::uint32_t i = 0; i < k; ++i) store_u16(rdram, array + 2 * i, load_u16(rdram, list + 2 * i));
        release(rdram, ctx, list);
    }
    release(rdram, ctx, raw);
    set_ret(ctx, r);
}

// Kind 67: the parameter block copied field by field into the type's parameter record.
TARVO_FUNC(func_800F8C90) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, type = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    callv(rdram, ctx, func_8002F87C, {type});
    const std::uint32_t rec = load_u32(rdram, load_u32(rdram, type + 0x10));
    const std::uint32_t raw = load_def(rdram, ctx, 67, id, 116);
    const std::uint32_t vec = frame.addr(0x18);
    for (std::uint32_t base : {0x00u, 0x0Cu}) {
        for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, vec + k, load_u32(rdram, raw + base + k));
        set2(rdram, ctx, base == 0 ? func_800301C8 : func_800301E4, rec, vec);
    }
    const std::pair<TranslatedFunc, std::uint32_t> words[] = {
        {func_80030200, 0x3C}, {func_80030208, 0x40}, {func_80030210, 0x44}, {func_80030218, 0x48},
        {func_80030220, 0x54}, {func_80030228, 0x58}, {func_80030230, 0x5C}, {func_80030238, 0x60},
        {func_80030240, 0x18}, {func_80030248, 0x1C}, {func_80030250, 0x20}, {func_80030258, 0x24},
        {func_80030260, 0x28}, {func_80030268, 0x2C}, {func_80030270, 0x30}, {func_80030278, 0x34},
        {func_80030280, 0x38}, {func_80030290, 0x4C}, {func_80030298, 0x50},
    };
    for (const auto& [setter, off] : words) set2(rdram, ctx, setter, rec, load_u32(rdram, raw + off));
    set2(rdram, ctx, func_800302A8, rec, load_u16(rdram, raw + 0x68));
    set2(rdram, ctx, func_800302B0, rec, load_u16(rdram, raw + 0x6A));
    set2(rdram, ctx, func_80030288, rec, load_u32(rdram, raw + 0x64));
    set2(rdram, ctx, func_800302C0, rec, load_u16(rdram, raw + 0x6C));
    set2(rdram, ctx, func_800302E0, rec, load_u8(rdram, raw + 0x6F));
    set2(rdram, ctx, func_800302D0, rec, load_u8(rdram, raw + 0x71));
    release(rdram, ctx, raw);
}

// Kind 68: eight sub-records (note the crossed pair +0x0C -> +0x14, +0x0A -> +0x18) and three bytes.
TARVO_FUNC(func_800F8E60) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, type = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    call_func(func_80030D2C, rdram, ctx);
    const std::uint32_t q = ret_u32(ctx);
    const std::uint32_t raw = load_def(rdram, ctx, 68, id, 20);
    const std::pair<std::uint32_t, std::uint32_t> sets[] = {{0x02, 0x08}, {0x00, 0x00}, {0x04, 0x04}, {0x06, 0x0C}};
    for (const auto& [src, dst] : sets)
        if (const std::uint16_t p = load_u16(rdram, raw + src); p != kNone) store_u32(rdram, q + dst, callv(rdram, ctx, func_800F9570, {p}));
    const std::pair<std::uint32_t, std::uint32_t> arrays[] = {{0x08, 0x10}, {0x0C, 0x14}, {0x0A, 0x18}, {0x0E, 0x1C}};
    for (const auto& [src, dst] : arrays)
        if (const std::uint16_t p = load_u16(rdram, raw + src); p != kNone)
            store_u32(rdram, q + dst, callv(rdram, ctx, func_800F89C0, {p, type}));
    set2(rdram, ctx, func_800311D4, q, load_u8(rdram, raw + 0x11));
    set2(rdram, ctx, func_800311DC, q, load_u8(rdram, raw + 0x12));
    set2(rdram, ctx, func_8003127C, q, load_u8(rdram, raw + 0x13));
    release(rdram, ctx, raw);
    set_ret(ctx, q);
}

// Kind 155: a part record with its buffers for the definition's mode and count.
TARVO_FUNC(func_800F8FB0) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    call_func(func_800315D0, rdram, ctx);
    const std::uint32_t part = ret_u32(ctx);
    const std::uint32_t raw = load_def(rdram, ctx, 155, id, 16);
    const std::uint32_t mode = load_u8(rdram, raw + 0x0E), count = load_u8(rdram, raw + 0x0F);
    callv(rdram, ctx, func_80031614, {part, mode <= 2 ? mode : 2u, mode <= 2 ? count : 1u, 0});
    callv(rdram, ctx, func_80031C70, {part});
    callv(rdram, ctx, func_80031C94, {part});
    const std::uint32_t q = load_u32(rdram, part + 0);
    if (load_u32(rdram, q + 0x0C) & 2u) {
        store_u32(rdram, q + 0x168, load_u32(rdram, raw + 0x00));
        store_u32(rdram, q + 0x16C, load_u32(rdram, raw + 0x04));
        store_u32(rdram, q + 0x170, load_u32(rdram, raw + 0x08));
    }
    release(rdram, ctx, raw);
    set_ret(ctx, part);
}

// Kind 69: the part record fed through its fourteen setters.
TARVO_FUNC(func_800F90B0) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x28);
    call_func(func_80031DAC, rdram, ctx);
    const std::uint32_t p = ret_u32(ctx);
    const std::uint32_t raw = load_def(rdram, ctx, 69, id, 140);
    const std::uint16_t flags = load_u16(rdram, raw + 0x84);
    const std::uint32_t mode = (flags & 3u) == 0 ? 4u : (flags & 3u);
    set2(rdram, ctx, func_80032460, p, mode);
    set2(rdram, ctx, func_800324BC, p, (flags >> 2) & 1u);
    call_words(rdram, ctx, func_8003254C, p, raw, 0x00, 0x04);
    call_words(rdram, ctx, func_80032594, p, raw, 0x08, 0x0C);
    frame.set_arg(rdram, 4, load_u32(rdram, raw + 0x24));
    call_words(rdram, ctx, func_8003260C, p, raw, 0x18, 0x1C, 0x20);
    set_reg(ctx, a2, load_u32(rdram, raw + 0x28));
    set2(rdram, ctx, func_80032674, p, load_u8(rdram, raw + 0x86));
    set_reg(ctx, a2, load_u32(rdram, raw + 0x2C));
    set_reg(ctx, a3, load_u32(rdram, raw + 0x30));
    set2(rdram, ctx, func_800326A0, p, load_u8(rdram, raw + 0x87));
    call_words(rdram, ctx, func_800326D0, p, raw, 0x34, 0x38, 0x3C);
    call_words(rdram, ctx, func_80032828, p, raw, 0x40, 0x44, 0x48);
    call_words(rdram, ctx, func_80032700, p, raw, 0x4C, 0x50, 0x54);
    call_words(rdram, ctx, func_80032738, p, raw, 0x58, 0x5C, 0x60);
    call_words(rdram, ctx, func_80032770, p, raw, 0x64, 0x68, 0x6C);
    call_words(rdram, ctx, func_800327A8, p, raw, 0x70, 0x74, 0x78);
    call_words(rdram, ctx, func_800327E0, p, raw, 0x7C, 0x80);
    release(rdram, ctx, raw);
    set_ret(ctx, p);
}
