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
    // Both values are taken from ctx before the first call, because calls pass their own arguments
    // through the same registers.
    const std::uint32_t rec = element_record(ctx), arg = element_arg(rdram, ctx);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t packed = first_word(rdram, ctx, 99, arg);
    // func_800A7BE4 turns the packed reference into the word that is stored. func_800F85D0 and
    // func_800F818C resolve their references with the same function.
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

// The counter is the number the next kind-8 record gets; func_800F6540 reads and advances it.
// kScaleTable is the address of a pointer to the triples, not of the triples, so func_800F8814
// loads the word there before it indexes.
constexpr std::uint32_t kKind8Counter = 0x800FD070u, kScaleTable = 0x80026010u;

// The node (id, slot 0) when it is built; else 0 and `word` is linked to it for later.
std::uint32_t node_or_link(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t id, std::uint32_t word) {
    // Slot 0 makes func_800F69E0 a plain lookup, so a reference never starts building the node it
    // names. That ends cycles: if A names B and B names A, the one built first stores 0 and leaves
    // a link of kind 5, and the other finds its partner resident. The word reads 0 until the link
    // stack is resolved.
    const std::uint32_t node = callv(rdram, ctx, func_800F69E0, {id, 0});
    store_u32(rdram, word, node);
    if (node == 0) link_later(rdram, ctx, word, 5, id);
    return node;
}

// Sets a0 and a1 and leaves the other argument registers alone. func_800F90B0 depends on this: it
// loads a2 and a3 first and then calls setters of three and four arguments through here. A callv
// nested in the arguments is finished before a0 is written, so its result arrives intact.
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
    // The record is registered before its value is known. After a return of 0 below, a later
    // request for the same id therefore ends at the resident check and gets the record itself.
    const std::uint32_t raw = register_def(rdram, ctx, 8, id, rec, 8);
    const std::uint16_t value = load_u16(rdram, raw + 6);
    if (value == kNone) {
        release(rdram, ctx, raw);
        return set_ret(ctx, 0);
    }
    // func_800F65EC reads this halfword back at +0x18 when it makes the entries of the record.
    store_u16(rdram, rec + 0x18, value);
    // The record gets the counter's value from before the increment: with 3 in memory,
    // func_8003AAE8 receives 3 and memory holds 4. The early return above leaves the counter
    // alone, so definitions without a value use up no number.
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
    // Registering comes before the table, the nodes and the part are loaded, so a request for this
    // id made during those loads finds the object instead of building a second one.
    const std::uint32_t raw = register_def(rdram, ctx, 4, id, object, 8);
    const std::uint16_t table_id = load_u16(rdram, raw + 2);
    const std::uint32_t table = table_id == kNone ? 0 : callv(rdram, ctx, func_800F85D0, {table_id});
    // The setter runs with 0 as well, so a definition without a table still gets its table field
    // written. The part below is handled the same way.
    set2(rdram, ctx, func_80040D98, object, table);
    // Opens the stretch in which node links may be left pending. Nodes of one list can name nodes
    // that come later in it; func_800F69E0 pushes those words, and func_80001660 below resolves
    // them once the whole array is built. Resolving earlier would find targets that do not exist
    // yet.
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
    // The holder receives the array address at +0x10 and the node count at +0x14. func_800F89C0
    // and func_800F8AF0 use these two words to size their arrays and to turn a node address into
    // an index. With no list id both words keep what they held.
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, holder = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t raw = load_def(rdram, ctx, 107, id, 4);
    const std::uint16_t list_id = load_u16(rdram, raw + 0);
    if (list_id != kNone) {
        const std::uint32_t n = load_u16(rdram, raw + 2);
        const std::uint32_t list = load_def(rdram, ctx, 108, list_id, 2 * n);
        call_func(func_8002C710, rdram, ctx);
        // This size decides how much is allocated, but the loop below steps by a fixed 32 bytes,
        // so it must be at least 32. func_800F8AF0 relies on the same step when it shifts by 5.
        const std::uint32_t slot_size = ret_u32(ctx);
        const std::uint32_t array = pool_block(rdram, ctx, n * slot_size);
        store_u32(rdram, holder + 0x10, array);
        store_u32(rdram, holder + 0x14, n);
        // Node i is built at array + 32 * i, so entry 3 lands at +96. The ids are expected to be
        // new: for one already resident func_800F69E0 returns the existing node and leaves this
        // slot unwritten.
        for (std::uint32_t i = 0; i < n; ++i) callv(rdram, ctx, func_800F69E0, {load_u16(rdram, list + 2 * i), array + 32 * i});
        release(rdram, ctx, list);
    }
    release(rdram, ctx, raw);
}

// One model node built into the slot a1, or (slot 0) only looked up.
TARVO_FUNC(func_800F69E0) {
    // The id may name a node in three states. A resident one is returned whatever the slot is; one
    // not built gives 0 for slot 0; otherwise it is built into the slot. Callers that pass slot 0
    // must be ready for the 0.
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, slot = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    if (const std::uint32_t t = resident(rdram, ctx, 5, id); t != 0) return set_ret(ctx, t);
    if (slot == 0) return set_ret(ctx, 0);
    // The slot is registered before its references are followed, so a reference back to this node,
    // even from itself, resolves at once and needs no link.
    const std::uint32_t raw = register_def(rdram, ctx, 5, id, slot, 20);
    const std::uint16_t kind8 = load_u16(rdram, raw + 0);
    if (kind8 != kNone) set2(rdram, ctx, func_8002C754, slot, callv(rdram, ctx, func_800F6540, {kind8}));
    const std::uint16_t child = load_u16(rdram, raw + 6);
    if (child != kNone) {
        set2(rdram, ctx, func_8002C764, slot, callv(rdram, ctx, func_800F69E0, {child, 0}));
        // The child is stored through one setter and read back through its getter. When that gives
        // 0 the child is not built yet, and the link is left on the word at +0x14, to be filled
        // when the stack is resolved.
        if (callv(rdram, ctx, func_8002C75C, {slot}) == 0) link_later(rdram, ctx, slot + 0x14, 5, child);
    }
    // This byte is sign-extended to a full word, so 0xFE reaches the setter as 0xFFFFFFFE, or -2.
    // The three bytes after it are passed unsigned, so 0xFE there stays 254.
    set2(rdram, ctx, func_8002C784, slot, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, raw + 0x11))));
    set2(rdram, ctx, func_8002C76C, slot, load_u8(rdram, raw + 0x0F));
    set2(rdram, ctx, func_8002C774, slot, load_u8(rdram, raw + 0x12));
    set2(rdram, ctx, func_8002C79C, slot, load_u8(rdram, raw + 0x13));
    const std::uint16_t pairs_id = load_u16(rdram, raw + 4);
    if (pairs_id != kNone) {
        const std::uint32_t n = load_u16(rdram, raw + 0x0A);
        const std::uint32_t list = load_def(rdram, ctx, 65, pairs_id, 6 * n);
        call_func(func_8002C718, rdram, ctx);
        // As with the node array, the allocation uses the returned size while the loop steps by
        // 12, so the size must be at least 12.
        const std::uint32_t pair_size = ret_u32(ctx);
        const std::uint32_t array = pool_block(rdram, ctx, n * pair_size);
        store_u32(rdram, slot + 0x04, array);
        store_u32(rdram, slot + 0x08, n);
        // The bound is the count taken as a signed halfword, while the allocation and the word at
        // +0x08 use it unsigned. The two agree up to 32767.
        for (std::int32_t i = 0; i < static_cast<std::int16_t>(n); ++i) {
            // Source entries are three halfwords and built entries are 12 bytes: for i = 2 the
            // source is at +12 and the target at +24. Two node ids become two node words, either
            // of which may stay 0 with a link pending, and the low byte of the third halfword goes
            // to +8, so 0x0105 is stored as 0x05.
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
        // The address is taken right after the call, before another call can replace the return
        // register. The record's first word then holds the linked node, or 0 with a link pending,
        // and the word at +0x10 gives it a count of 1.
        const std::uint32_t r = ret_u32(ctx);
        store_u32(rdram, slot + 0x0C, r);
        store_u32(rdram, slot + 0x10, 1);
        node_or_link(rdram, ctx, linked, r);
    }
    const std::uint16_t extra = load_u16(rdram, raw + 2);
    if (extra != kNone) store_u32(rdram, slot + 0x18, callv(rdram, ctx, func_800FBB28, {extra, load_u16(rdram, raw + 0x0C)}));
    release(rdram, ctx, raw);
    const std::uint32_t kind8_rec = load_u32(rdram, slot + 0x00);
    // The byte at +0x1D falls back to byte +2 of the kind-8 record when it is 1 or less. The
    // comparison is signed: 0, 1 and 0xFF (-1) are replaced, 2 to 127 are kept. Without a kind-8
    // record the byte stays as it is.
    if (load_s8(rdram, slot + 0x1D) <= 1 && kind8_rec != 0) store_u8(rdram, slot + 0x1D, load_u8(rdram, kind8_rec + 2));
    set_ret(ctx, slot);
}

// Kind 109: a record holding the definition's vector and word.
TARVO_FUNC(func_800F6CA0) {
    // There is no resident check and nothing is registered, so each call loads the definition and
    // asks func_800F971C for a record again.
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x30);
    // The called functions work on emulated addresses, so both scratch areas lie in the emulated
    // stack frame: one word at +0x18 that receives the record's address, and 12 bytes from +0x20
    // for the vector. Native locals would have no address to hand over.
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
    // The type is looked up but not built from here. If it is not resident the word is 0 for now,
    // and the caller must be inside a stretch that later resolves the link stack.
    const std::uint32_t t = resident(rdram, ctx, 1, type_id);
    store_u32(rdram, word, t);
    if (t == 0) link_later(rdram, ctx, word, 1, type_id);
}

// A zeroed 8-byte record.
TARVO_FUNC(func_800F85B0) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t r = pool_block(rdram, ctx, 8);
    // The store clears the first word and nothing else. func_800F85D0 writes bytes 4 to 7 itself
    // and relies on the 0 here when its code is neither 0 nor 3.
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
    // An empty table is complete at this point: pointer and count are set to 0 here, because
    // func_80040DF0, which otherwise supplies the entries, is skipped.
    if (count == 0) {
        store_u16(rdram, table + 4, 0);
        store_u32(rdram, table + 0, 0);
        release(rdram, ctx, raw);
        return set_ret(ctx, table);
    }
    // This must come before the entries are used, since their address is read back from the
    // table's first word below. With a count but no list id, the entries stay as this call left
    // them.
    set2(rdram, ctx, func_80040DF0, table, count);
    const std::uint16_t list_id = load_u16(rdram, raw + 0);
    if (list_id != kNone) {
        const std::uint32_t list = load_def(rdram, ctx, 75, list_id, 12 * count);
        const std::uint32_t entries = load_u32(rdram, table + 0);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t l = list + 12 * i, e = entries + 16 * i;
            // The first halfword of a list entry picks one of two forms. Nonzero gives an entry
            // with 5 at +0x0C and an 8-byte part at +4. Zero gives an entry whose word at +4 comes
            // from func_800FC148 and which may carry a scale triple.
            if (load_s16(rdram, l + 0) != 0) {
                store_u16(rdram, e + 0x0C, 5);
                store_u32(rdram, e + 0, 0);
                store_u32(rdram, e + 8, 255);
                call_func(func_800F85B0, rdram, ctx);
                const std::uint32_t part = ret_u32(ctx);
                store_u32(rdram, e + 4, part);
                // The four bytes are copied in a changed order: source +8, +9, +10, +11 go to part
                // +4, +6, +7, +5. Source bytes 0, 10, 20, 30 thus become 0, 30, 10, 20 in the
                // part.
                const std::uint8_t code = load_u8(rdram, l + 8);
                store_u8(rdram, part + 4, code);
                store_u8(rdram, part + 6, load_u8(rdram, l + 9));
                store_u8(rdram, part + 5, load_u8(rdram, l + 11));
                store_u8(rdram, part + 7, load_u8(rdram, l + 10));
                // The source word is a packed reference for code 0 and is resolved; for code 3 it
                // is stored unchanged. With other codes the part keeps the 0 that func_800F85B0
                // wrote.
                if (code == 0) store_u32(rdram, part + 0, callv(rdram, ctx, func_800A7BE4, {load_u32(rdram, l + 4)}));
                else if (code == 3) store_u32(rdram, part + 0, load_u32(rdram, l + 4));
            } else {
                store_u32(rdram, e + 4, 0);
                store_u32(rdram, e + 8, 255);
                // The first word must be 0 before func_800F8814 is called with this entry, because
                // that function writes nothing for a triple of ones. 0 therefore stands for no
                // scaling.
                store_u32(rdram, e + 0, 0);
                const std::uint16_t text = load_u16(rdram, l + 4);
                if (text != kNone) {
                    store_u32(rdram, e + 4, callv(rdram, ctx, func_800FC148, {text}));
                    // The halfword at +0x0C is 0 when the source value is 39 and 0xFFFF otherwise.
                    // An entry without an id also gets 0xFFFF, so the two are told apart by the
                    // word at +4.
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
    // The table's address is loaded from memory and a triple takes 12 bytes, so index 5 is at +60.
    // The index is not compared with a table length and must be in range.
    const std::uint32_t e = load_u32(rdram, kScaleTable) + 12 * index;
    bool unit = true;
    // The comparison with 1.0 is exact, so a triple such as (1, 1, 1.001) is copied. In the unit
    // case the target word is left untouched, so the caller has to preset it.
    for (std::uint32_t k = 0; k < 12; k += 4) unit = unit && load_f32(rdram, e + k) == 1.0f;
    if (unit) return;
    const std::uint32_t r = pool_block(rdram, ctx, 12);
    store_u32(rdram, word, r);
    for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, r + k, load_u32(rdram, e + k));
}

// ---------------------------------------------------------------------------------------
// Object-type cache and the type's parameter blocks and parts.

namespace {

// func_800F88D0 rewrites the flag for each model it makes, and func_800F7170 reads it straight
// after. kFlaggedType therefore keeps the type built last among those with the flag set.
constexpr std::uint32_t kModelFlag = 0x800FD090u, kFlaggedType = 0x800C3E14u;

// The model's node holder (model +0x14) of a type record.
std::uint32_t node_holder(const std::uint8_t* rdram, std::uint32_t type) {
    // Valid only after func_800F7170 has stored both the model in the type and the holder in the
    // model. The loaders that need it are called after those two stores.
    return load_u32(rdram, load_u32(rdram, type + 0x00) + 0x14);
}

// f(x, two or three words of the definition).
void call_words(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f, std::uint32_t x, std::uint32_t raw,
                std::uint32_t o1, std::uint32_t o2) {
    // The words go into the integer registers as raw bits, with no conversion whatever their type.
    set_reg(ctx, a0, x);
    set_reg(ctx, a1, load_u32(rdram, raw + o1));
    set_reg(ctx, a2, load_u32(rdram, raw + o2));
    call_func(f, rdram, ctx);
}
void call_words(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f, std::uint32_t x, std::uint32_t raw,
                std::uint32_t o1, std::uint32_t o2, std::uint32_t o3) {
    // This form fills all four argument registers. A fifth argument has to be put in the caller's
    // frame beforehand, as func_800F90B0 does for func_8003260C.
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
    // The lookup and func_800F93F0 get the id as passed, while registration keeps its low 16 bits.
    // Callers must pass ids that fit a halfword, or the lookup would use a different key from the
    // one registered.
    const std::uint32_t id = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    if (const std::uint32_t t = resident(rdram, ctx, 1, id); t != 0) return set_ret(ctx, t);
    // Two result words in the frame: func_800F93F0 is given w1, which becomes the model's node
    // holder, and func_800F88D0 fills w2 with the kind-6 table. func_800F88D0 writes w2 in both of
    // its cases, so w2 needs no starting value.
    const std::uint32_t w1 = frame.addr(0x18), w2 = frame.addr(0x1C);
    store_u32(rdram, w1, 0);
    const std::uint32_t t = pool_block(rdram, ctx, 44);
    const std::uint32_t raw = register_def(rdram, ctx, 1, id & 0xFFFFu, t, 20);
    const std::uint16_t instance_id = load_u16(rdram, raw + 0x02);
    store_u32(rdram, t + 0x04, callv(rdram, ctx, func_800F93F0, {load_u16(rdram, raw + 0x0C), id, instance_id, w1}));
    const std::uint32_t model = callv(rdram, ctx, func_800F88D0, {load_u16(rdram, raw + 0x00), w2});
    store_u32(rdram, t + 0x00, model);
    // The flag belongs to the model made just above. It has to be read before the loads further
    // down, since building another type there would overwrite it.
    if (load_u32(rdram, kModelFlag) != 0) store_u32(rdram, kFlaggedType, t);
    // The holder is put in place before the part loaders run: func_800F8E60 reaches it through the
    // type to count nodes and find their positions.
    store_u32(rdram, model + 0x14, load_u32(rdram, w1));
    const std::uint32_t table = load_u32(rdram, w2);
    // A table named by the model definition takes precedence: it goes into both model words and is
    // also handed to the holder. Without one, both words are read from the holder through
    // func_80040D90.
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
        // The block's size is whatever func_8002F250 returned; it is read from the return register
        // before pool_block is entered.
        const std::uint32_t block = pool_block(rdram, ctx, ret_u32(ctx));
        store_u32(rdram, t + 0x0C, block);
        store_u32(rdram, block + 0, callv(rdram, ctx, func_800F50F0, {instance_id}));
    }
    if (const std::uint16_t p = load_u16(rdram, raw + 0x0E); p != kNone) store_u32(rdram, t + 0x08, callv(rdram, ctx, func_800F8FB0, {p}));
    // Unlike its neighbours this loader returns nothing to store. It gets the type and fills the
    // parameter record reached through +0x10 itself. For ids that are absent, the matching words
    // of the type are not written here.
    if (const std::uint16_t p = load_u16(rdram, raw + 0x04); p != kNone) callv(rdram, ctx, func_800F8C90, {p, t});
    if (const std::uint16_t p = load_u16(rdram, raw + 0x06); p != kNone) store_u32(rdram, t + 0x14, callv(rdram, ctx, func_800F8E60, {p, t}));
    if (const std::uint16_t p = load_u16(rdram, raw + 0x08); p != kNone) store_u32(rdram, t + 0x1C, callv(rdram, ctx, func_800F90B0, {p}));
    callv(rdram, ctx, func_80034C98, {t});
    if (const std::uint16_t p = load_u16(rdram, raw + 0x0A); p != kNone) store_u32(rdram, t + 0x24, callv(rdram, ctx, func_800F9270, {p}));
    // The byte decides only whether the part is made. Its value is not passed on; func_800F9550
    // gets 0 in each case.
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
    // The node is looked up, not built, so its array has to exist by now. func_800F7170 calls
    // func_800F93F0 before this function. With no node id the model's first word is left as
    // func_8002E8F4 gave it.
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
    // Just the value 1 sets the flag; 2, for example, stores 0. Writing it in both cases keeps the
    // previous model's flag from carrying over.
    store_u32(rdram, kModelFlag, load_u8(rdram, raw + 0x11) == 1 ? 1u : 0u);
    release(rdram, ctx, raw);
    set_ret(ctx, model);
}

// Kind 10: an array record of count values indexed by node position (cached).
TARVO_FUNC(func_800F89C0) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, type = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    // The cache key is the id alone. A second type that asks for the same id gets the array
    // already built, with the length and node positions of the type that asked first.
    if (const std::uint32_t r = resident(rdram, ctx, 10, id); r != 0) return set_ret(ctx, r);
    call_func(func_8002D244, rdram, ctx);
    const std::uint32_t r = ret_u32(ctx);
    const std::uint32_t raw = register_def(rdram, ctx, 10, id, r, 4);
    const std::uint16_t list_id = load_u16(rdram, raw + 0);
    if (list_id != kNone) {
        const std::uint32_t k = load_u16(rdram, raw + 2);
        const std::uint32_t list = load_def(rdram, ctx, 88, list_id, 4 * k);
        // Two counts are in play: k is the number of list entries and n the number of nodes in the
        // model. The array has one word per node, and positions that no entry names are not
        // written here.
        const std::uint32_t n = load_u32(rdram, node_holder(rdram, type) + 0x14);
        const std::uint32_t array = pool_block(rdram, ctx, 4 * n);
        store_u32(rdram, r + 0, array);
        store_u32(rdram, r + 4, n);
        // An entry without a value id leaves the value word as it was; it starts at 0.
        const std::uint32_t value = frame.addr(0x18), index = frame.addr(0x1C);
        store_u32(rdram, value, 0);
        // Entries scatter their values by node position, so two entries for one node leave the
        // later value. An entry without a value id repeats the previous one: a record for node 2
        // followed by no value for node 5 puts the same record in words 2 and 5.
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
        // The difference of the two addresses divided by the 32-byte node size gives the index: a
        // node at 0x80200060 in an array at 0x80200000 gives 0x60 >> 5 = 3. The node must be
        // resident and belong to this model's array for the index to be in range. An entry without
        // a node id uses index 0.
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
        // The halfwords are copied to a pool block because the loaded list is released before the
        // record is returned; the record must not point into it.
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
    // This call has to come first: the setters work on the record found through the type's word at
    // +0x10, which is read right after it.
    callv(rdram, ctx, func_8002F87C, {type});
    const std::uint32_t rec = load_u32(rdram, load_u32(rdram, type + 0x10));
    const std::uint32_t raw = load_def(rdram, ctx, 67, id, 116);
    const std::uint32_t vec = frame.addr(0x18);
    // One scratch vector serves both passes. Definition words 0x00 to 0x08 go to func_800301C8,
    // then words 0x0C to 0x14 overwrite it for func_800301E4.
    for (std::uint32_t base : {0x00u, 0x0Cu}) {
        for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, vec + k, load_u32(rdram, raw + base + k));
        set2(rdram, ctx, base == 0 ? func_800301C8 : func_800301E4, rec, vec);
    }
    // Each pair is a setter and the definition offset of its word. The nineteen offsets cover 0x18
    // to 0x60 without a gap or repeat, but not in order, so a setter cannot be matched to its
    // offset by position.
    const std::pair<TranslatedFunc, std::uint32_t> words[] = {
        {func_80030200, 0x3C}, {func_80030208, 0x40}, {func_80030210, 0x44}, {func_80030218, 0x48},
        {func_80030220, 0x54}, {func_80030228, 0x58}, {func_80030230, 0x5C}, {func_80030238, 0x60},
        {func_80030240, 0x18}, {func_80030248, 0x1C}, {func_80030250, 0x20}, {func_80030258, 0x24},
        {func_80030260, 0x28}, {func_80030268, 0x2C}, {func_80030270, 0x30}, {func_80030278, 0x34},
        {func_80030280, 0x38}, {func_80030290, 0x4C}, {func_80030298, 0x50},
    };
    for (const auto& [setter, off] : words) set2(rdram, ctx, setter, rec, load_u32(rdram, raw + off));
    // These fields are halfwords and bytes, so they cannot go through the table above, which loads
    // whole words. They are widened without sign. The word at +0x64 is set in between, not in
    // offset order.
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
    // Pairs of definition offset and record offset. They are crossed here too: the id at +0x02
    // fills +0x08. An absent id leaves its word as func_80030D2C gave it.
    const std::pair<std::uint32_t, std::uint32_t> sets[] = {{0x02, 0x08}, {0x00, 0x00}, {0x04, 0x04}, {0x06, 0x0C}};
    for (const auto& [src, dst] : sets)
        if (const std::uint16_t p = load_u16(rdram, raw + src); p != kNone) store_u32(rdram, q + dst, callv(rdram, ctx, func_800F9570, {p}));
    const std::pair<std::uint32_t, std::uint32_t> arrays[] = {{0x08, 0x10}, {0x0C, 0x14}, {0x0A, 0x18}, {0x0E, 0x1C}};
    // These four go through func_800F89C0, whose arrays are indexed by node position; that is why
    // this loader needs the type and can run only once the model has its holder.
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
    // Modes 0 to 2 are passed with their count. A higher mode becomes mode 2 with a count of 1:
    // mode 1 with count 5 gives (1, 5), while mode 7 with count 5 gives (2, 1).
    callv(rdram, ctx, func_80031614, {part, mode <= 2 ? mode : 2u, mode <= 2 ? count : 1u, 0});
    callv(rdram, ctx, func_80031C70, {part});
    callv(rdram, ctx, func_80031C94, {part});
    const std::uint32_t q = load_u32(rdram, part + 0);
    // The three definition words are copied only when bit 1 of the word at +0x0C is set. The test
    // reads the record after the three calls above, not the definition.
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
    // The low two bits are the mode, with 0 replaced by 4, and bit 2 goes to its own setter. Flags
    // 6 give mode 2 and bit 1; flags 4 give mode 4 and bit 1.
    const std::uint32_t mode = (flags & 3u) == 0 ? 4u : (flags & 3u);
    set2(rdram, ctx, func_80032460, p, mode);
    set2(rdram, ctx, func_800324BC, p, (flags >> 2) & 1u);
    call_words(rdram, ctx, func_8003254C, p, raw, 0x00, 0x04);
    call_words(rdram, ctx, func_80032594, p, raw, 0x08, 0x0C);
    // func_8003260C takes five arguments: the fifth goes into the frame first, then call_words
    // fills the four registers.
    frame.set_arg(rdram, 4, load_u32(rdram, raw + 0x24));
    call_words(rdram, ctx, func_8003260C, p, raw, 0x18, 0x1C, 0x20);
    // The third argument is loaded ahead of set2, which leaves a2 and a3 alone. Another call
    // between these two lines could overwrite it. The next setter gets its third and fourth
    // arguments in the same way.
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

// ---------------------------------------------------------------------------------------
// Scene load, scene set-up, and the passes and start-up sequences around a scene.

// The native patch that waits until the video interface has left the back framebuffer.
extern "C" void wait_for_framebuffer_swap(std::uint8_t* rdram, std::uint32_t framebuffer) __attribute__((weak));

namespace {
namespace scn {

constexpr std::uint32_t kFbBase = 0x8001F704u, kFbSize = 0x8001A160u, kFbIndex = 0x800C0A38u;
constexpr std::uint32_t kBackFb = 0x800FD080u, kFrontFb = 0x800FD084u;
constexpr std::uint32_t kDirCount = 0x80021F88u, kMemSize = 0x80000318u;
constexpr std::uint32_t kRoot = 0x800DD06Cu, kObjectParent = 0x800F1878u, kSecondFixed = 0x800DFE70u,
                        kEntranceTree = 0x800E1A80u, kCamera = 0x800E1B28u, kBackground = 0x800EB848u,
                        kBackgroundSet = 0x800BF6A4u, kBackgroundWord = 0x800BF674u, kMarkedPlacement = 0x800E1E08u;

struct Framebuffers {
    // The first three are addresses. n is a count of 2-byte units, so one framebuffer takes 2 * n
    // bytes.
    std::uint32_t back, front, base, n;
};
Framebuffers framebuffers(const std::uint8_t* rdram) {
    const std::uint32_t base = load_u32(rdram, kFbBase), n = load_u32(rdram, kFbSize);
    // The index picks the front buffer and index ^ 1 the back one, so it must be 0 or 1. With base
    // 0x80300000, n = 0x12C00 and index 0, the front is at 0x80300000 and the back at 0x80325800.
    const std::uint32_t index = static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, kFbIndex)));
    return {base + 2 * n * (index ^ 1u), base + 2 * n * index, base, n};
}

// Takes node x out of its list and appends it to p's children.
void attach(std::uint8_t* rdram, std::uint32_t x, std::uint32_t p) {
    // A node holds its first child at +0x08, last child at +0x0C, child count at +0x10, next and
    // previous sibling at +0x14 and +0x18, and parent at +0x1C. The three links are saved first
    // because the code below clears them. A node with no links skips the unlinking and is just
    // appended.
    const std::uint32_t next = load_u32(rdram, x + 0x14), prev = load_u32(rdram, x + 0x18), parent = load_u32(rdram, x + 0x1C);
    if (next != 0) store_u32(rdram, next + 0x18, prev);
    if (prev != 0) store_u32(rdram, prev + 0x14, next);
    if (parent != 0) {
        store_u32(rdram, parent + 0x10, load_u32(rdram, parent + 0x10) - 1);
        if (load_u32(rdram, parent + 0x08) == x) store_u32(rdram, parent + 0x08, next);
        if (load_u32(rdram, parent + 0x0C) == x) store_u32(rdram, parent + 0x0C, prev);
    }
    store_u32(rdram, x + 0x14, 0);
    store_u32(rdram, x + 0x18, 0);
    store_u32(rdram, x + 0x1C, 0);
    store_u32(rdram, x + 0x1C, p);
    // The last child is read after x has been taken out, which makes attaching to the same parent
    // work. With children A, x, the unlinking leaves A as last and a count of 1; x is then
    // appended behind A and the count is 2 again. Reading it earlier would link x to itself.
    const std::uint32_t last = load_u32(rdram, p + 0x0C);
    store_u32(rdram, x + 0x18, last);
    if (load_u32(rdram, p + 0x08) != 0)
        store_u32(rdram, last + 0x14, x);
    else
        store_u32(rdram, p + 0x08, x);
    store_u32(rdram, p + 0x0C, x);
    store_u32(rdram, p + 0x10, load_u32(rdram, p + 0x10) + 1);
}

}  // namespace scn
}  // namespace

// Loads the scene named a0 (a1 = entry parameter, passed on to the set-up). Of directory
// records with the same name the later wins; with an empty directory scene 0 is loaded.
TARVO_FUNC(func_800F7378) {
    const std::uint32_t name = arg_u32(ctx, 0), entry = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    store_u8(rdram, 0x800C3D04u, 0);
    call_func(func_80001ED0, rdram, ctx);
    call_func(func_80093608, rdram, ctx);
    call_func(func_800B3A28, rdram, ctx);
    const std::uint32_t count = load_u16(rdram, scn::kDirCount);
    // A directory record is 64 bytes: the scene id in the first halfword and the name from +2. The
    // search starts from the first record's id, so a name that matches nothing loads that scene.
    // It does not stop at a match.
    const std::uint32_t dir = load_def(rdram, ctx, 43, 0x8000, 64 * count);
    std::uint32_t id = count > 0 ? load_u16(rdram, dir) : 0u;
    for (std::uint32_t i = 0; i < count; ++i)
        if (callv(rdram, ctx, func_80016D40, {dir + 64 * i + 2, name}) == 0) id = load_u16(rdram, dir + 64 * i);
    release(rdram, ctx, dir);
    // The top bit of the directory's id is dropped before use: 0x8005 loads scene 5.
    id &= 0x7FFF;
    callv(rdram, ctx, func_80001A80, {id});
    const std::uint32_t back = scn::framebuffers(rdram).back;
    // The function is a weak symbol, so its address is null when no definition is linked in, and
    // the wait is skipped.
    if (wait_for_framebuffer_swap != nullptr) wait_for_framebuffer_swap(rdram, back);
    callv(rdram, ctx, func_800277DC, {back, 2, 0});
    // Base, size and index are read again after func_800277DC, so the two stored addresses match
    // memory at this point and not the earlier `back`.
    const scn::Framebuffers fb = scn::framebuffers(rdram);
    store_u16(rdram, 0x800C0B28u, 0x0100);
    store_u32(rdram, scn::kBackFb, fb.back);
    store_u32(rdram, scn::kFrontFb, fb.front);
    const std::uint32_t h = load_def(rdram, ctx, 44, id, 64);
    // The four values are copied out because the record is released before the table loaders run.
    const std::uint32_t t127 = load_u16(rdram, h + 0x2E), n127 = load_u16(rdram, h + 0x32), t128 = load_u16(rdram, h + 0x30),
                        n128 = load_u16(rdram, h + 0x34);
    release(rdram, ctx, h);
    // The table loaders read their size in a2 (in words for kind 127, halfwords for kind 128):
    // three per entry gives the 12-byte and 6-byte entries of the two tables.
    callv(rdram, ctx, func_8000224C, {t127, n127, 3 * n127});
    callv(rdram, ctx, func_8000228C, {t128, n128, 3 * n128});
    callv(rdram, ctx, func_800F770C, {id, entry});
    // The tree address is valid only now: func_800F770C stores it while it builds the scene.
    callv(rdram, ctx, func_8009EAA0, {load_u32(rdram, scn::kEntranceTree)});
    call_func(func_80062E9C, rdram, ctx);
    call_func(func_800A0D54, rdram, ctx);
    callv(rdram, ctx, func_8003FA7C, {4, 0});
    callv(rdram, ctx, func_8003FA7C, {3, 1});
    call_func(func_8002E818, rdram, ctx);
    call_func(func_80035834, rdram, ctx);
    store_u8(rdram, 0x800E282Bu, static_cast<std::uint8_t>(count));
    call_func(func_80002310, rdram, ctx);
    call_func(func_800022CC, rdram, ctx);
    call_func(func_80002398, rdram, ctx);
    call_func(func_8009F4FC, rdram, ctx);
    callv(rdram, ctx, func_8008389C, {0, 0});
    call_func(func_8008F7EC, rdram, ctx);
    store_u8(rdram, 0x800C0B29u, 1);
    call_func(func_8008EA90, rdram, ctx);
    while (callv(rdram, ctx, func_80084024, {}) != 0) yield_self(rdram);
    // Reached once func_80084024 has returned 0. While it returns something else, the loop above
    // yields between polls.
    store_u8(rdram, 0x800BF943u, 0);
}

// The two scene option bytes; v0 = the byte stored.
TARVO_FUNC(func_800F8560) {
    const std::uint8_t b = static_cast<std::uint8_t>(arg_u32(ctx, 0));
    store_u8(rdram, 0x800FDEB4u, b);
    set_ret(ctx, b);
}
TARVO_FUNC(func_800F856C) {
    const std::uint8_t b = static_cast<std::uint8_t>(arg_u32(ctx, 0));
    store_u8(rdram, 0x800FDED0u, b);
    set_ret(ctx, b);
}

// Re-applies the global sub-scene settings when the first option byte is 1.
TARVO_FUNC(func_800F8578) {
    // Other nonzero values of the option byte do not count; the byte must be exactly 1.
    if (load_u8(rdram, 0x800FDEB4u) == 1) call_func(func_800F84BC, rdram, ctx);
}
TARVO_FUNC(func_800F6D10) { call_func(func_800F8578, rdram, ctx); }

// Attaches the node tree a0 under the root.
TARVO_FUNC(func_800F760C) {
    const std::uint32_t x = callv(rdram, ctx, func_800FCAA8, {arg_u32(ctx, 0) & 0xFFFF});
    // The tree's top node is made kind 1 and becomes the root's last child. func_800F770C finds it
    // afterwards as the root's last child, so nothing else may be attached in between. The root
    // must already be stored at kRoot.
    store_u32(rdram, x, 1);
    const std::uint32_t root = load_u32(rdram, scn::kRoot);
    scn::attach(rdram, x, root);
    store_u32(rdram, root, 1);
    store_u32(rdram, root + 4, 0);
}

// v0 = object type a0, with its scene node made when it has none.
TARVO_FUNC(func_800F80D4) {
    const std::uint32_t t = callv(rdram, ctx, func_800F7170, {arg_u32(ctx, 0) & 0xFFFF});
    // The node is kept in the type's instance record, so a second call for the type reuses it. It
    // is of kind 2 and carries the type as its content; func_800F70DC stops at such nodes.
    if (callv(rdram, ctx, func_80035F00, {load_u32(rdram, t + 4)}) == 0) {
        const std::uint32_t n = callv(rdram, ctx, func_800A21E8, {});
        store_u32(rdram, n, 2);
        store_u32(rdram, n + 4, t);
        callv(rdram, ctx, func_80035F14, {load_u32(rdram, t + 4), n});
    }
    set_ret(ctx, t);
}

// The optional background selector a0 (kind 144).
TARVO_FUNC(func_800F813C) {
    const std::uint32_t b = load_def(rdram, ctx, 144, arg_u32(ctx, 0) & 0xFFFF, 2);
    const std::uint32_t sel = load_u16(rdram, b);
    if (sel != kNone) callv(rdram, ctx, func_800F818C, {sel});
    release(rdram, ctx, b);
}

// The background record a0 (kind 142).
TARVO_FUNC(func_800F818C) {
    const std::uint32_t b = load_def(rdram, ctx, 142, arg_u32(ctx, 0) & 0xFFFF, 4);
    const std::uint32_t ref = load_u16(rdram, b);
    // Without a reference only the flag is cleared and the old background word stays. The other
    // word, from +2, is stored in both cases.
    if (ref != kNone) {
        store_u32(rdram, scn::kBackground, callv(rdram, ctx, func_800A7BE4, {ref}));
        store_u8(rdram, scn::kBackgroundSet, 1);
    } else {
        store_u8(rdram, scn::kBackgroundSet, 0);
    }
    store_u32(rdram, scn::kBackgroundWord, load_u16(rdram, b + 2));
    release(rdram, ctx, b);
}

// The sub-scene memory settings a0 (kind 143, with layouts 146 and 147).
TARVO_FUNC(func_800F8208) {
    const std::uint32_t c = load_def(rdram, ctx, 143, arg_u32(ctx, 0) & 0xFFFF, 4);
    // The second halfword is both the layout and the kind of the definition that `sub` names. With
    // a layout other than 146 or 147 nothing is set up and the record is released.
    const std::uint32_t layout = load_u16(rdram, c + 2), sub = load_u16(rdram, c);
    // Exactly 4 MiB does not count as big; func_800F6F0C draws the line at the same place.
    const bool big = load_u32(rdram, scn::kMemSize) > 0x400000u;
    StackFrame frame(ctx, 0x28);
    // Arguments 5 to 7 of func_8009A948 go through the frame. The third is a word picked by the
    // byte at 0x800BF670: with 2 there, it is read from 0x800E0E00.
    auto heap_group = [&](std::uint32_t which, std::uint32_t size) {
        const std::uint32_t m = load_u8(rdram, 0x800BF670u);
        frame.set_arg(rdram, 4, 100000);
        frame.set_arg(rdram, 5, 4);
        frame.set_arg(rdram, 6, 13);
        callv(rdram, ctx, func_8009A948, {which, m, load_u32(rdram, 0x800E0DF8u + 4 * m), size});
    };
    if (layout == 147) {
        const std::uint32_t d = load_def(rdram, ctx, 147, sub, 24);
        callv(rdram, ctx, func_800421EC, {load_u32(rdram, d)});
        call_func(func_800422B4, rdram, ctx);
        // With more memory 640000 is added to the size in the definition, so 200000 becomes
        // 840000. Size 3 below gets 0x20000 more.
        callv(rdram, ctx, func_8007FF34, {1, load_u32(rdram, d + 4) + (big ? 640000u : 0u)});
        callv(rdram, ctx, func_80080044, {1});
        callv(rdram, ctx, func_8007FF34, {3, load_u32(rdram, d + 8) + (big ? 0x20000u : 0u)});
        callv(rdram, ctx, func_8007D388, {load_u32(rdram, d + 0x0C)});
        call_func(func_8007D42C, rdram, ctx);
        heap_group(1, load_u32(rdram, d + 0x14));
        call_func(func_8002E580, rdram, ctx);
        callv(rdram, ctx, func_8007E608, {load_u32(rdram, d + 0x10)});
        release(rdram, ctx, d);
    } else if (layout == 146) {
        const std::uint32_t d = load_def(rdram, ctx, 146, sub, 32);
        // This layout has its own order of calls and begins with the heap group, which layout 147
        // reaches later. Sizes 0 and 2 are set here, and only size 0 grows with more memory.
        heap_group(0, load_u32(rdram, d + 0x14));
        call_func(func_8002E574, rdram, ctx);
        callv(rdram, ctx, func_8007E5B0, {load_u32(rdram, d + 0x10)});
        callv(rdram, ctx, func_80042198, {load_u32(rdram, d)});
        call_func(func_800422A8, rdram, ctx);
        callv(rdram, ctx, func_8007FF34, {0, load_u32(rdram, d + 4) + (big ? 3100000u : 0u)});
        callv(rdram, ctx, func_80080044, {0});
        callv(rdram, ctx, func_8007FF34, {2, load_u32(rdram, d + 8)});
        callv(rdram, ctx, func_8007A314, {load_u32(rdram, d + 0x1C)});
        callv(rdram, ctx, func_80042060, {load_u32(rdram, d + 0x18)});
        callv(rdram, ctx, func_8007D334, {load_u32(rdram, d + 0x0C)});
        call_func(func_8007D420, rdram, ctx);
        release(rdram, ctx, d);
        // These blocks are made only for layout 146: three zero floats, and a 3 by 3 identity
        // matrix. With 4-byte floats and 12-byte rows its diagonal lies at byte offsets 0, 0x10
        // and 0x20. Their addresses are published in the two global words.
        const std::uint32_t zero = callv(rdram, ctx, func_8002E598, {12});
        store_u32(rdram, 0x800FDE00u, zero);
        for (std::uint32_t w = 0; w < 12; w += 4) store_f32(rdram, zero + w, 0.0f);
        const std::uint32_t ident = callv(rdram, ctx, func_8002E598, {36});
        store_u32(rdram, 0x800FDED4u, ident);
        for (std::uint32_t w = 0; w < 36; w += 4) store_f32(rdram, ident + w, (w == 0 || w == 0x10 || w == 0x20) ? 1.0f : 0.0f);
    }
    release(rdram, ctx, c);
}

// The sub-scene settings of the global descriptor.
TARVO_FUNC(func_800F84BC) {
    const std::uint32_t g = load_def(rdram, ctx, 0, 0x8000, 36);
    callv(rdram, ctx, func_800F8208, {load_u16(rdram, g + 0x0A)});
    release(rdram, ctx, g);
}

// Builds scene a0 (a1 = entry parameter: entrance number in the high halfword, 0 meaning 1,
// variant index in the low halfword).
TARVO_FUNC(func_800F770C) {
    const std::uint32_t scene = arg_u32(ctx, 0), entry = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x98);
    const std::uint32_t vec = frame.addr(0x20), m = frame.addr(0x30);
    store_u8(rdram, 0x800C0640u, 0);
    const std::uint32_t h = load_def(rdram, ctx, 44, scene, 64);
    // Reads halfwords of the scene record on demand, so the record must stay loaded until the last
    // use near the end of the function.
    auto hw = [&](std::uint32_t off) { return static_cast<std::uint32_t>(load_u16(rdram, h + off)); };
    // The scale and its reciprocal are stored side by side: 100 gives 100.0 and 0.01. A 0 in the
    // record would make the second one infinite.
    const float s = static_cast<float>(hw(0x36));
    store_f32(rdram, 0x800C3D30u, s);
    store_f32(rdram, 0x800C3D34u, 1.0f / s);
    if (hw(0x06) != kNone) callv(rdram, ctx, func_800F813C, {hw(0x06)});
    if (hw(0x08) != kNone) callv(rdram, ctx, func_800F8208, {hw(0x08)});
    // Bit 0 chooses between the pairs (2, 1024) and (1, 256), and bit 1 is stored as a byte of its
    // own. A value of 3 gives 2.0, 1024.0 and 1.
    const bool big_scale = (hw(0x0A) & 1u) != 0;
    store_f32(rdram, 0x800C3CF0u, big_scale ? 2.0f : 1.0f);
    store_f32(rdram, 0x800C3CF4u, big_scale ? 1024.0f : 256.0f);
    store_u8(rdram, 0x800BF540u, static_cast<std::uint8_t>((hw(0x0A) >> 1) & 1u));
    // The first of four ids decides for the group. If it is absent, only the first target word is
    // cleared and the other three keep their contents.
    if (hw(0x38) == kNone) {
        store_u32(rdram, 0x800F0790u, 0);
    } else {
        for (std::uint32_t i = 0; i < 4; ++i) store_u32(rdram, 0x800F0790u + 4 * i, callv(rdram, ctx, func_800F9FF4, {hw(0x38 + 2 * i)}));
    }
    store_u8(rdram, 0x800F1824u, 0);
    store_u32(rdram, 0x800F28B4u, 0);
    store_u32(rdram, 0x800EBB10u, 0);
    call_func(func_800275E0, rdram, ctx);
    const std::uint32_t a = callv(rdram, ctx, func_800A21E8, {});
    callv(rdram, ctx, func_80087258, {scn::kCamera, 1});
    store_f32(rdram, vec, 0.0f);
    store_f32(rdram, vec + 4, 0.0f);
    store_f32(rdram, vec + 8, 1.0f);
    callv(rdram, ctx, func_8007A938, {m});
    callv(rdram, ctx, func_8007D0B8, {m, vec});
    // The constant is the bit pattern of pi as a float; arguments are passed as words.
    callv(rdram, ctx, func_80040E70, {m, 0x40490FDBu});
    callv(rdram, ctx, func_80087344, {load_u32(rdram, scn::kCamera), m});
    const std::uint32_t root = callv(rdram, ctx, func_800A21E8, {});
    store_u32(rdram, root, 1);
    store_u32(rdram, root + 4, 0);
    const std::uint32_t t = callv(rdram, ctx, func_800A0CF0, {});
    callv(rdram, ctx, func_8007A938, {t});
    // The root and the two fixed nodes a and b share this one transform at +0x20, so a change to
    // it shows in all three.
    store_u32(rdram, root + 0x20, t);
    store_u32(rdram, a, 1);
    store_u32(rdram, a + 4, 0);
    store_u32(rdram, a + 0x20, t);
    store_u32(rdram, scn::kRoot, root);
    store_u32(rdram, scn::kObjectParent, a);
    scn::attach(rdram, a, root);
    const std::uint32_t b = callv(rdram, ctx, func_800A21E8, {});
    store_u32(rdram, b, 1);
    store_u32(rdram, b + 4, 0);
    store_u32(rdram, b + 0x20, t);
    store_u32(rdram, scn::kSecondFixed, b);
    scn::attach(rdram, b, root);
    store_u32(rdram, 0x800F27A0u, 0);
    store_u32(rdram, 0x800E0D70u, 0);

    // The entry 0x00020003 means entrance 2, variant 3. An entrance of 0 also drops the variant:
    // 0x00000005 gives entrance 1, variant 0.
    std::uint32_t e = entry >> 16, v = entry & 0xFFFF;
    if (e == 0) {
        e = 1;
        v = 0;
    }
    std::uint32_t entrance = hw(0x00);
    // Entrances count from 1, so entrance 2 is read at +2. A number above the count keeps the
    // scene's default entrance from halfword 0.
    if (e <= hw(0x0C)) {
        const std::uint32_t list = load_def(rdram, ctx, 46, hw(0x02), 2 * hw(0x0C));
        entrance = load_u16(rdram, list + 2 * (e - 1));
        release(rdram, ctx, list);
    }
    const std::uint32_t n = load_def(rdram, ctx, 45, entrance, 12);
    auto nw = [&](std::uint32_t off) { return static_cast<std::uint32_t>(load_u16(rdram, n + off)); };
    // A background of the entrance replaces the one the scene record set above, so this has to
    // come later. Without one the scene's choice stands.
    if (nw(0x0A) != kNone) {
        store_u32(rdram, scn::kBackground, callv(rdram, ctx, func_800A7BE4, {nw(0x0A)}));
        store_u8(rdram, scn::kBackgroundSet, 1);
    }
    if (v >= nw(0x08)) v = 0;
    callv(rdram, ctx, func_800F760C, {nw(0x02)});
    // func_800F760C appended the tree to the root, so the root's last child at +0x0C is the
    // entrance tree.
    store_u32(rdram, scn::kEntranceTree, load_u32(rdram, load_u32(rdram, scn::kRoot) + 0x0C));
    const std::uint32_t placements = nw(0x06);
    const std::uint32_t l = load_def(rdram, ctx, 48, nw(0x00), 2 * placements);
    for (std::uint32_t w = 0x800E1DD8u; w <= 0x800E1DF8u; w += 4) store_u32(rdram, w, 0);
    // Opens the link stretch for the types built below; func_80001660 closes it after both the
    // placements and the extra type list have been loaded.
    call_func(func_80001570, rdram, ctx);
    for (std::uint32_t k = 0; k < placements; ++k) {
        const std::uint32_t p = load_def(rdram, ctx, 47, load_u16(rdram, l + 2 * k), 12);
        const std::uint32_t type = callv(rdram, ctx, func_80001D04, {1, load_u16(rdram, p)});
        // Types left resident still point at a node from before, so that pointer is cleared and
        // the next loop makes a new one. It needs a pass of its own: if two placements share a
        // type, clearing inside the next loop would discard the node the first of them had just
        // made.
        if (type != 0) callv(rdram, ctx, func_80035F14, {load_u32(rdram, type + 4), 0});
        release(rdram, ctx, p);
    }
    for (std::uint32_t k = 0; k < placements; ++k) {
        const std::uint32_t p = load_def(rdram, ctx, 47, load_u16(rdram, l + 2 * k), 12);
        const std::uint32_t type = callv(rdram, ctx, func_800F80D4, {load_u16(rdram, p)});
        const std::uint32_t x = callv(rdram, ctx, func_80035F00, {load_u32(rdram, type + 4)});
        const std::uint32_t pflags = load_u16(rdram, p + 4);
        std::uint32_t variant = load_u16(rdram, p + 2);
        // With this bit the placement's own variant is replaced by entry v of the entrance's list,
        // which is how the entry parameter reaches an object.
        if ((pflags & 0x1u) != 0) {
            const std::uint32_t vl = load_def(rdram, ctx, 46, nw(0x04), 2 * nw(0x08));
            variant = load_u16(rdram, vl + 2 * v);
            release(rdram, ctx, vl);
            callv(rdram, ctx, func_8002AA24, {x});
        }
        if ((pflags & 0x20u) != 0) store_u32(rdram, scn::kMarkedPlacement, x);
        if ((pflags & 0x2u) != 0) callv(rdram, ctx, func_8003545C, {x});
        if ((pflags & 0x4u) != 0) callv(rdram, ctx, func_8003E310, {x});
        // Bit 0x20 of the stored flags is removed, and bit 0x08 is added when the type id has its
        // top bit set. Flags 0x21 with type 0x8003 become 0x09.
        std::uint32_t xflags = load_u32(rdram, p + 8) & ~0x20u;
        if (load_s16(rdram, p) < 0) xflags |= 0x8u;
        store_u32(rdram, x + 0x30, xflags);
        store_f32(rdram, x + 0x38, static_cast<float>(load_u8(rdram, p + 6)));
        scn::attach(rdram, x, load_u32(rdram, scn::kObjectParent));
        // The node's transform points into the type's model, 24 bytes in. A variant record
        // overwrites its 88 bytes; without a variant the model's present contents stay in use.
        // Placements of the same type share this block, so the later variant wins.
        const std::uint32_t block = load_u32(rdram, type) + 24;
        store_u32(rdram, x + 0x20, block);
        if (variant != kNone) {
            const std::uint32_t src = callv(rdram, ctx, func_800F9CAC, {variant});
            for (std::uint32_t w = 0; w < 88; w += 4) store_u32(rdram, block + w, load_u32(rdram, src + w));
            release(rdram, ctx, src);
        }
        release(rdram, ctx, p);
    }
    if (load_u8(rdram, 0x800E282Fu) == 1) {
        const std::uint32_t first = callv(rdram, ctx, func_8002AB50, {});
        const std::uint32_t x = callv(rdram, ctx, func_8002AB48, {first});
        callv(rdram, ctx, func_80096818, {load_u32(rdram, load_u32(rdram, x + 4)) + 28});
    }
    const std::uint32_t types = hw(0x0E);
    const std::uint32_t tl = load_def(rdram, ctx, 48, hw(0x04), 2 * types);
    for (std::uint32_t k = 0; k < types; ++k) {
        const std::uint32_t p = load_def(rdram, ctx, 47, load_u16(rdram, tl + 2 * k), 12);
        callv(rdram, ctx, func_8003E6D8, {callv(rdram, ctx, func_800F7170, {load_u16(rdram, p)})});
        release(rdram, ctx, p);
    }
    // Resolving waits until here so that placed types and the types of the second list can refer
    // to each other.
    call_func(func_80001660, rdram, ctx);
    release(rdram, ctx, tl);
    for (std::uint32_t k = 0; k < placements; ++k) {
        const std::uint32_t p = load_def(rdram, ctx, 47, load_u16(rdram, l + 2 * k), 12);
        callv(rdram, ctx, func_800F7170, {load_u16(rdram, p)});
        release(rdram, ctx, p);
    }
    release(rdram, ctx, l);
    release(rdram, ctx, n);
    const std::uint32_t copies[][2] = {{0x24, 0x800F2540u}, {0x26, 0x800DFD64u}, {0x28, 0x800DD05Cu}, {0x2A, 0x800F07A0u},
                                       {0x2C, 0x800DFE5Cu}, {0x1C, 0x800E3080u}, {0x1E, 0x800DD074u}, {0x20, 0x800F28F4u},
                                       {0x22, 0x800DD1CCu}};
    for (const auto& c : copies) store_u16(rdram, c[1], static_cast<std::uint16_t>(hw(c[0])));
    // Copies six halfwords from the top down, 0x1A to 0x10, keeping their order: 0x1A goes to
    // 0x800E2EB8 and 0x10 to 0x800E2EAE. The exit test follows the store, so 0x10 is included.
    for (std::uint32_t off = 0x1A + 2;; ) {
        off -= 2;
        store_u16(rdram, 0x800E2EAEu + (off - 0x10), static_cast<std::uint16_t>(hw(off)));
        if (off == 0x10) break;
    }
    release(rdram, ctx, h);
    call_func(func_80039FB0, rdram, ctx);
}

// After a scene load: for every object of the three collections whose model has a kind-8
// record, one entry per count. The first node of the list at 0x800E1DF0 is needed to reach
// the first two collections; with an empty list only the (empty) third one is walked.
TARVO_FUNC(func_800F65EC) {
    StackFrame frame(ctx, 0x30);
    // The way to the kind-8 record runs from the object to its type, to the model, to the model's
    // first word, a node, whose record func_8002C74C returns. Objects without one are skipped. The
    // record's first halfword is the count; +0x18 is the value func_800F6540 stored.
    auto object_entries = [&](std::uint32_t o) {
        const std::uint32_t t = load_u32(rdram, o + 4);
        const std::uint32_t k = callv(rdram, ctx, func_8002C74C, {load_u32(rdram, load_u32(rdram, t))});
        if (k == 0) return;
        const std::uint32_t count = load_u16(rdram, k);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t e = callv(rdram, ctx, func_8003A88C, {load_u16(rdram, k + 0x18), i});
            callv(rdram, ctx, func_80039C78, {e & 0xFFFF, i});
        }
    };
    const std::uint32_t list = callv(rdram, ctx, func_8002AB50, {});
    if (list != 0) {
        const std::uint32_t w1 = callv(rdram, ctx, func_8002AB48, {list});
        const std::uint32_t w3 = load_u32(rdram, load_u32(rdram, w1 + 4) + 0x20);
        const std::uint32_t x = callv(rdram, ctx, func_80035360, {w3});
        const std::uint32_t y = load_u32(rdram, x + 4);
        // The first collection is a linked list: word 0 of a node is the object and word 1 the
        // next node.
        for (std::uint32_t nd = load_u32(rdram, y); nd != 0; nd = load_u32(rdram, nd + 4)) object_entries(load_u32(rdram, nd));
        const std::uint32_t arr = load_u32(rdram, y + 0x30);
        // The second collection is an array of such lists. Its count is signed and read again on
        // each turn, so 0 or a negative count skips the array.
        for (std::int32_t i = 0; i < load_s32(rdram, y + 0x34); ++i) {
            const std::uint32_t e = load_u32(rdram, arr + 4u * static_cast<std::uint32_t>(i));
            for (std::uint32_t nd = load_u32(rdram, load_u32(rdram, load_u32(rdram, e) + 4)); nd != 0; nd = load_u32(rdram, nd + 4))
                object_entries(load_u32(rdram, nd));
        }
    }
    for (std::uint32_t m = list; m != 0; m = callv(rdram, ctx, func_8002AB5C, {m})) object_entries(callv(rdram, ctx, func_8002AB48, {m}));
}

// The fixed start-up sequence of initialisers.
TARVO_FUNC(func_800F6D2C) {
    StackFrame frame(ctx, 0x18);
    call_func(func_8009C0E8, rdram, ctx);
    call_func(func_800F7034, rdram, ctx);
    call_func(func_800FBA44, rdram, ctx);
    call_func(func_800FB7D0, rdram, ctx);
    call_func(func_800FB930, rdram, ctx);
    callv(rdram, ctx, func_800FB530, {0});
    call_func(func_8003D970, rdram, ctx);
    call_func(func_8003D9F0, rdram, ctx);
}

// Preload with links: the object types of the preload list, then the link stack resolved.
TARVO_FUNC(func_800F6D80) {
    StackFrame frame(ctx, 0x28);
    const std::uint32_t raw = load_def(rdram, ctx, 145, 0, 4);
    const std::uint32_t list_id = load_u16(rdram, raw);
    if (list_id != kNone) {
        const std::int32_t n = load_u16(rdram, raw + 2);
        const std::uint32_t list = load_def(rdram, ctx, 53, list_id, 2 * static_cast<std::uint32_t>(n));
        // Links between the listed types can be pending while the loop runs, whatever their order
        // in the list; func_80001660 fills them in after the last type. The returned types are not
        // kept here, because they stay registered under kind 1.
        call_func(func_80001570, rdram, ctx);
        for (std::int32_t i = 0; i < n; ++i) callv(rdram, ctx, func_800F7170, {load_u16(rdram, list + 2 * static_cast<std::uint32_t>(i))});
        call_func(func_80001660, rdram, ctx);
        release(rdram, ctx, list);
    }
    release(rdram, ctx, raw);
    call_func(func_8002E818, rdram, ctx);
}

// Preload with flags: each preloaded type gets bit 0x08 of byte +37 of its instance record.
TARVO_FUNC(func_800F6E3C) {
    StackFrame frame(ctx, 0x28);
    const std::uint32_t raw = load_def(rdram, ctx, 145, 0, 4);
    const std::uint32_t list_id = load_u16(rdram, raw);
    if (list_id != kNone) {
        const std::uint32_t n = load_u16(rdram, raw + 2);
        const std::uint32_t list = load_def(rdram, ctx, 53, list_id, 2 * n);
        for (std::uint32_t i = 0; i < n; ++i) {
            // This is the list func_800F6D80 loads, so types it has built come from the cache. One
            // that is not resident is built by this call.
            const std::uint32_t t = callv(rdram, ctx, func_800F7170, {load_u16(rdram, list + 2 * i)});
            callv(rdram, ctx, func_8002B418, {t, 0});
            const std::uint32_t b = load_u32(rdram, t + 4) + 37;
            // Or-ing keeps the other bits, so 0x41 becomes 0x49, and a type listed twice ends up
            // the same.
            store_u8(rdram, b, static_cast<std::uint8_t>(load_u8(rdram, b) | 0x08u));
        }
        release(rdram, ctx, list);
    }
    release(rdram, ctx, raw);
}

// The framebuffer start-up: clear and show the second framebuffer (with more than 4 MiB of
// memory), then the preload.
TARVO_FUNC(func_800F6F0C) {
    StackFrame frame(ctx, 0x20);
    call_func(func_8003C84C, rdram, ctx);
    call_func(func_800A7FB8, rdram, ctx);
    callv(rdram, ctx, func_800A8210, {0});
    call_func(func_800A82D8, rdram, ctx);
    call_func(func_8003CCDC, rdram, ctx);
    const bool big = load_u32(rdram, scn::kMemSize) >= 0x400001u;
    if (big) {
        const scn::Framebuffers fb = scn::framebuffers(rdram);
        // The second buffer starts 2 * n bytes after the base and is as long. It is cleared before
        // osViSwapBuffer is given its address, so old memory contents are not shown.
        callv(rdram, ctx, func_80003268, {fb.base + 2 * fb.n, 2 * fb.n});
        call_func(os_noop_entry, rdram, ctx);
        callv(rdram, ctx, osViSwapBuffer_tarvo, {fb.base + 2 * fb.n});
        callv(rdram, ctx, func_80086078, {130, 0x800FD6E8u});
        if (load_u8(rdram, 0x800C4475u) == 0) {
            // The address computed from this index is that of the front buffer, the same as
            // fb.front.
            const std::uint32_t index = static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, scn::kFbIndex)));
            callv(rdram, ctx, func_80000DD0, {fb.base + 2 * index * fb.n, 150, 180, 4});
        }
        call_func(func_800842DC, rdram, ctx);
    }
    call_func(func_800F6D80, rdram, ctx);
    callv(rdram, ctx, func_8009F378, {0});
    call_func(func_8003CA78, rdram, ctx);
    // The same `big` value guards this call and func_800842DC above, so both run or neither does.
    if (big) call_func(func_800843FC, rdram, ctx);
}

// The kind-141 record handed to its reader.
TARVO_FUNC(func_800F7034) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t b = load_def(rdram, ctx, 141, 0, 32);
    callv(rdram, ctx, func_8003F7F8, {b});
    release(rdram, ctx, b);
}

// Walks a node tree calling func_800803AC for each kind-8 node's content.
TARVO_FUNC(func_800F7080) {
    const std::uint32_t n = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (load_u32(rdram, n) == 8) callv(rdram, ctx, func_800803AC, {load_u32(rdram, n + 4)});
    // Visits a node before its children, following the first child at +0x08 and siblings at +0x14.
    // The sibling link is read after the recursive call, so func_800803AC must leave the links of
    // the tree intact.
    for (std::uint32_t c = load_u32(rdram, n + 0x08); c != 0; c = load_u32(rdram, c + 0x14)) callv(rdram, ctx, func_800F7080, {c});
}

// Walks a node tree building the collision tree of each kind-8 node's model; the children of
// kind-2 nodes are not visited.
TARVO_FUNC(func_800F70DC) {
    const std::uint32_t n = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t kind = load_u32(rdram, n), content = load_u32(rdram, n + 4);
    if (kind == 8 && content != 0) {
        // A result of 0 means there is nothing to build from, and the node is passed over while
        // its children are still visited.
        const std::uint32_t r = callv(rdram, ctx, func_8007A884, {content});
        if (r != 0) callv(rdram, ctx, func_80063B14, {r, 10, 5, 3});
    }
    // The check comes before the child loop, so a tree whose top node is of kind 2 yields nothing.
    // func_800F80D4 makes nodes of this kind for object types.
    if (kind == 2) return;
    for (std::uint32_t c = load_u32(rdram, n + 0x08); c != 0; c = load_u32(rdram, c + 0x14)) callv(rdram, ctx, func_800F70DC, {c});
}
