// Translated game functions, file 10 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_modes.hpp"

#include <bit>
#include <cstdint>

using namespace tarvoed::modes;

// ---------------------------------------------------------------------------------------
// View parameter records: the view switch, parameter-set accessors and copies, the
// direction vectors, the active-node list and the search for a node that wants a view.

namespace {

// Takes the view record from body +0x10. A body of 0 reports 14 and a record of 0 reports 15; both
// give 0 back, so a caller that goes on must test the result before it follows a pointer.
std::uint32_t view_record(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t body) {
    if (body == 0) {
        report_failure(rdram, ctx, 14);
        return 0;
    }
    const std::uint32_t v = load_u32(rdram, body + 0x10);
    if (v == 0) report_failure(rdram, ctx, 15);
    return v;
}

// A parameter set is 31 words. Pointers held inside, such as the one at +0x68, are copied as plain
// words, so afterwards both sets refer to the same target.
void copy_set(std::uint8_t* rdram, std::uint32_t dst, std::uint32_t src) {
    for (std::uint32_t i = 0; i < 124; i += 4) store_u32(rdram, dst + i, load_u32(rdram, src + i));
}
void copy3(std::uint8_t* rdram, std::uint32_t dst, std::uint32_t src) {
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, dst + i, load_u32(rdram, src + i));
}

}  // namespace

// Switches the view: state 1 puts the owning node into the active-node list.
TARVO_FUNC(func_8002FF80) {
    const std::uint32_t body = arg_u32(ctx, 0), state = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t v = view_record(rdram, ctx, body);
    // States 0 and 6 upwards end here with nothing written. States 2 to 5 skip the node list but
    // still renew the focus below.
    if (v == 0 || state == 0 || state >= 6) return;
    if (state == 1) {
        // A node of 0 is reported as 16 and leaves the list alone, yet the focus update still
        // runs.
        const std::uint32_t node = callv(rdram, ctx, func_80035F00, {load_u32(rdram, body + 4)});
        if (node == 0)
            report_failure(rdram, ctx, 16);
        else
            callv(rdram, ctx, func_800304E8, {node});
    }
    const std::uint32_t entry = callv(rdram, ctx, func_8002AB50, {});
    const std::uint32_t focus = callv(rdram, ctx, func_8002AB48, {entry});
    // Word 0 of the record points to set 0. Its +0x68 word, which func_800302A0 reads back, is
    // stored before func_8002FE1C gets the record.
    store_u32(rdram, load_u32(rdram, v) + 0x68, focus);
    callv(rdram, ctx, func_8002FE1C, {v});
}

// Runs the two checks only: the record is dropped, so the reports 14 and 15 are the whole effect.
TARVO_FUNC(func_800300CC) {
    StackFrame frame(ctx, 0x18);
    view_record(rdram, ctx, arg_u32(ctx, 0));
}

// Copies set 0 between two bodies. Both need a view record already, as neither +0x10 word is
// tested; the flag bytes of the records stay as they were.
TARVO_FUNC(func_8003016C) {
    const std::uint32_t dst = load_u32(rdram, load_u32(rdram, arg_u32(ctx, 0) + 0x10));
    const std::uint32_t src = load_u32(rdram, load_u32(rdram, arg_u32(ctx, 1) + 0x10));
    copy_set(rdram, dst, src);
}

TARVO_FUNC(func_800301C8) { copy3(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }
TARVO_FUNC(func_800301E4) { copy3(rdram, arg_u32(ctx, 0) + 0xC, arg_u32(ctx, 1)); }

// From here to func_80030298 the setters fill a set word by word from +0x18 to +0x64. The
// argument's bits are stored without conversion, so a float has to arrive as its bit pattern.
TARVO_FUNC(func_80030200) { store_u32(rdram, arg_u32(ctx, 0) + 0x18, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030208) { store_u32(rdram, arg_u32(ctx, 0) + 0x1C, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030210) { store_u32(rdram, arg_u32(ctx, 0) + 0x20, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030218) { store_u32(rdram, arg_u32(ctx, 0) + 0x24, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030220) { store_u32(rdram, arg_u32(ctx, 0) + 0x28, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030228) { store_u32(rdram, arg_u32(ctx, 0) + 0x2C, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030230) { store_u32(rdram, arg_u32(ctx, 0) + 0x30, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030238) { store_u32(rdram, arg_u32(ctx, 0) + 0x34, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030240) { store_u32(rdram, arg_u32(ctx, 0) + 0x38, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030248) { store_u32(rdram, arg_u32(ctx, 0) + 0x3C, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030250) { store_u32(rdram, arg_u32(ctx, 0) + 0x40, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030258) { store_u32(rdram, arg_u32(ctx, 0) + 0x44, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030260) { store_u32(rdram, arg_u32(ctx, 0) + 0x48, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030268) { store_u32(rdram, arg_u32(ctx, 0) + 0x4C, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030270) { store_u32(rdram, arg_u32(ctx, 0) + 0x50, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030278) { store_u32(rdram, arg_u32(ctx, 0) + 0x54, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030280) { store_u32(rdram, arg_u32(ctx, 0) + 0x58, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030288) { store_u32(rdram, arg_u32(ctx, 0) + 0x5C, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030290) { store_u32(rdram, arg_u32(ctx, 0) + 0x60, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030298) { store_u32(rdram, arg_u32(ctx, 0) + 0x64, arg_u32(ctx, 1)); }
// This +0x74 belongs to a set and is a full word. The +0x74 used by func_800302E8 and
// func_8003034C is a flag byte of the view record, a different object.
TARVO_FUNC(func_800302C0) { store_u32(rdram, arg_u32(ctx, 0) + 0x74, arg_u32(ctx, 1)); }

TARVO_FUNC(func_800302A0) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x68)); }
// Only the low 16 bits are kept: 0x12345 is stored as 0x2345.
TARVO_FUNC(func_800302A8) { store_u16(rdram, arg_u32(ctx, 0) + 0x70, static_cast<std::uint16_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_800302B0) { store_u16(rdram, arg_u32(ctx, 0) + 0x72, static_cast<std::uint16_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_800302B8) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x74)); }
// Sign-extends, so a stored 0xFF comes back as 0xFFFFFFFF; the neighbouring byte at +0x79 is
// zero-extended and would give 255.
TARVO_FUNC(func_800302C8) {
    set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, arg_u32(ctx, 0) + 0x78))));
}
TARVO_FUNC(func_800302D0) { store_u8(rdram, arg_u32(ctx, 0) + 0x78, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_800302D8) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 0x79)); }
TARVO_FUNC(func_800302E0) { store_u8(rdram, arg_u32(ctx, 0) + 0x79, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }

// Set 1 from set 0.
TARVO_FUNC(func_800302E8) {
    // The record's first four words point to the sets 0 to 3, so the copies here move set contents
    // and leave these pointers alone.
    const std::uint32_t v = arg_u32(ctx, 0);
    copy_set(rdram, load_u32(rdram, v + 4), load_u32(rdram, v));
    store_u8(rdram, v + 0x74, static_cast<std::uint8_t>(load_u8(rdram, v + 0x74) | 2u));
}

// Set 3 from set 1, once.
TARVO_FUNC(func_8003034C) {
    const std::uint32_t v = arg_u32(ctx, 0);
    // Bit 1 of +0x74 is the "done" mark. A second call returns here, so later changes to set 1
    // don't reach set 3 by this way.
    if (load_u8(rdram, v + 0x74) & 1u) return;
    store_u8(rdram, v + 0x74, static_cast<std::uint8_t>(load_u8(rdram, v + 0x74) | 1u));
    copy_set(rdram, load_u32(rdram, v + 0xC), load_u32(rdram, v + 4));
}

// Saves set 1 into set 2, once.
TARVO_FUNC(func_800303B8) {
    const std::uint32_t v = arg_u32(ctx, 0);
    // Bit 2 of +0x75 means set 2 holds a save. Saving again before func_80030430 has restored it
    // would replace the first save with a later state, so it is skipped.
    if (load_u8(rdram, v + 0x75) & 2u) return;
    copy_set(rdram, load_u32(rdram, v + 8), load_u32(rdram, v + 4));
    store_u8(rdram, v + 0x75, static_cast<std::uint8_t>(load_u8(rdram, v + 0x75) | 2u));
}

// Restores set 1 from the save and clears bit 2, which lets func_800303B8 save again. The bit
// isn't tested first: set 2 is copied whether or not a save was made.
TARVO_FUNC(func_80030430) {
    const std::uint32_t v = arg_u32(ctx, 0);
    copy_set(rdram, load_u32(rdram, v + 4), load_u32(rdram, v + 8));
    store_u8(rdram, v + 0x75, static_cast<std::uint8_t>(load_u8(rdram, v + 0x75) & ~2u));
}

// Puts the saved set 2 into set 3 and changes no flag, so the save remains valid for
// func_80030430.
TARVO_FUNC(func_80030494) {
    const std::uint32_t v = arg_u32(ctx, 0);
    copy_set(rdram, load_u32(rdram, v + 0xC), load_u32(rdram, v + 8));
}

// Appends a cell for an item to the active-node list; v0 = the new number of cells.
TARVO_FUNC(func_800304E8) {
    const std::uint32_t item = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    // List header: first cell at +0, last at +4, count at +8. A cell holds its item at +0, next at
    // +4, previous at +8 and its list header at +0xC.
    constexpr std::uint32_t header = 0x800E1DD8u;
    const std::uint32_t cell = callv(rdram, ctx, func_8002E598, {16});
    // The new cell's link words are read before they are set. If they are not 0, the cell is taken
    // out of that list first: neighbours joined, count lowered, first and last moved on.
    const std::uint32_t next = load_u32(rdram, cell + 4), prev = load_u32(rdram, cell + 8), owner = load_u32(rdram, cell + 0xC);
    if (next != 0) store_u32(rdram, next + 8, prev);
    if (prev != 0) store_u32(rdram, prev + 4, next);
    if (owner != 0) {
        store_u32(rdram, owner + 8, load_u32(rdram, owner + 8) - 1);
        if (load_u32(rdram, owner) == cell) store_u32(rdram, owner, next);
        if (load_u32(rdram, owner + 4) == cell) store_u32(rdram, owner + 4, prev);
    }
    // Read only after the unlinking, which may have changed this same header. The item isn't
    // searched for, so appending it twice makes two cells.
    const std::uint32_t tail = load_u32(rdram, header + 4);
    store_u32(rdram, cell, item);
    store_u32(rdram, cell + 0xC, header);
    store_u32(rdram, cell + 8, tail);
    store_u32(rdram, cell + 4, 0);
    if (tail != 0)
        store_u32(rdram, tail + 4, cell);
    else
        store_u32(rdram, header, cell);
    store_u32(rdram, header + 4, cell);
    const std::uint32_t count = load_u32(rdram, header + 8) + 1;
    store_u32(rdram, header + 8, count);
    set_ret(ctx, count);
}

// The first node of a tree (descendants first) whose base set asks for a viewport.
TARVO_FUNC(func_800305F4) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    // Each child's subtree is finished before the next sibling, and the first hit ends the search
    // at every level. The node itself is tested only when no descendant matched.
    for (std::uint32_t c = load_u32(rdram, node + kNodeFirstChild); c != 0; c = load_u32(rdram, c + kNodeNext)) {
        const std::uint32_t r = callv(rdram, ctx, func_800305F4, {c});
        if (r != 0) return set_ret(ctx, r);
    }
    // Only nodes whose first word is 2 are examined; their body may still lack a view record,
    // hence the test for 0.
    if (load_u32(rdram, node) == 2) {
        const std::uint32_t v = load_u32(rdram, load_u32(rdram, node + 4) + 0x10);
        if (v != 0) {
            const std::uint32_t set0 = load_u32(rdram, v);
            // Both the byte at +0x79 and the word at +0x74 of set 0 must be nonzero.
            if (callv(rdram, ctx, func_800302D8, {set0}) != 0 && callv(rdram, ctx, func_800302B8, {set0}) != 0)
                return set_ret(ctx, node);
        }
    }
    set_ret(ctx, 0);
}

// Returns the address of the vector inside the record, not a copy, so writes through it change the
// record. The three vectors lie 12 bytes apart at +0x158, +0x164 and +0x170.
TARVO_FUNC(func_800306AC) { set_ret(ctx, arg_u32(ctx, 0) + 0x158); }
TARVO_FUNC(func_800306B4) { copy3(rdram, arg_u32(ctx, 0) + 0x158, arg_u32(ctx, 1)); }
TARVO_FUNC(func_800306D0) { set_ret(ctx, arg_u32(ctx, 0) + 0x164); }
TARVO_FUNC(func_800306D8) { copy3(rdram, arg_u32(ctx, 0) + 0x164, arg_u32(ctx, 1)); }
TARVO_FUNC(func_800306F4) { set_ret(ctx, arg_u32(ctx, 0) + 0x170); }
TARVO_FUNC(func_800306FC) { copy3(rdram, arg_u32(ctx, 0) + 0x170, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80030718) {
    const std::uint32_t v = arg_u32(ctx, 0);
    copy3(rdram, arg_u32(ctx, 1), v + 0x158);
    copy3(rdram, arg_u32(ctx, 2), v + 0x164);
    copy3(rdram, arg_u32(ctx, 3), v + 0x170);
}

// ---------------------------------------------------------------------------------------
// Eight-sample vector history: two histories of 3-float vectors with shared weights.

namespace {
// Drops the oldest of eight entries and puts the sample into slot 7. Copying upwards is needed
// because the ranges overlap. With stride 12, 84 bytes move down and the sample lands at +84.
void shift_push(std::uint8_t* rdram, std::uint32_t base, std::uint32_t stride, std::uint32_t sample, std::uint32_t words) {
    for (std::uint32_t i = 0; i < 7 * stride; i += 4) store_u32(rdram, base + i, load_u32(rdram, base + stride + i));
    for (std::uint32_t i = 0; i < words * 4; i += 4) store_u32(rdram, base + 7 * stride + i, load_u32(rdram, sample + i));
}

}  // namespace

// Fills both histories from the start position when every weight is 0.
TARVO_FUNC(func_800307E8) {
    const std::uint32_t r = arg_u32(ctx, 0);
    // The mask removes the sign bit, so -0.0 also counts as 0. One nonzero weight means the
    // histories are in use: they are left alone and 1 is returned.
    for (std::uint32_t i = 0; i < 8; ++i)
        if (load_u32(rdram, r + 0x138 + 4 * i) & 0x7FFFFFFFu) return set_ret(ctx, 1);
    const std::uint32_t p3 = load_u32(rdram, load_u32(rdram, load_u32(rdram, r + 0xC) + 0x68) + 0x24);
    for (std::uint32_t i = 0; i < 8; ++i) {
        store_u32(rdram, r + 0x138 + 4 * i, 0x3CF5C28Fu);  // 0.03
        for (std::uint32_t k = 0; k < 12; k += 4) {
            // The history at +0x78 gets zero vectors; only the one at +0xD8 gets the position.
            store_u32(rdram, r + 0x78 + 12 * i + k, 0);
            store_u32(rdram, r + 0xD8 + 12 * i + k, load_u32(rdram, p3 + 4 + k));
        }
    }
    set_ret(ctx, 0);
}

// Shifts only the history at +0x78. The weights are shared by slot number, so the other history
// and the weights need a push of their own to stay in step.
TARVO_FUNC(func_80030894) { shift_push(rdram, arg_u32(ctx, 0) + 0x78, 12, arg_u32(ctx, 1), 3); }
