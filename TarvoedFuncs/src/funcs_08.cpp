// Translated game functions, file 8 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_modes.hpp"

#include <bit>
#include <cstdint>

using namespace tarvoed::modes;

// Unlinks from each of the three keyed lists every element whose key byte is a0.
TARVO_FUNC(func_8002C4EC) {
    // The key is cut to its low byte before the compare, so an argument of 0x105 removes the
    // elements whose key byte is 5.
    const std::uint8_t key = static_cast<std::uint8_t>(arg_u32(ctx, 0));
    // The three headers lie 12 bytes apart from kLists: first element at +0, last element at +4,
    // element count at +8.
    for (std::uint32_t header = kLists; header < kLists + 36; header += 12) {
        for (std::uint32_t e = load_u32(rdram, header); e != 0;) {
            // Both links are read before any unlinking, so the walk can go on from next after e
            // has left the list. The element's own links are not changed, and nothing is released
            // here.
            const std::uint32_t next = load_u32(rdram, e), prev = load_u32(rdram, e + 4);
            if (load_u8(rdram, e + 0x10) == key) {
                // A zero link marks an end of the list; there the header word has to change
                // instead of a neighbour, which the two header compares take care of. With a
                // single element both links are 0, so first and last both become 0 and a count of
                // 1 drops to 0.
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
// The result is returned and also stays in ctx as the guest return value. The constructors below
// rely on that: they drop the C++ value and call no set_ret.
std::uint32_t new_zeroed(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size) {
    StackFrame frame(ctx, 0x18);
    return callv(rdram, ctx, func_8002E598, {size});
}
}  // namespace

// These three constants are answered as calls. func_8002C728 takes its size from func_8002C720, so
// a change to the 4 there also changes what that constructor asks for.
TARVO_FUNC(func_8002C710) { set_ret(ctx, 32); }
TARVO_FUNC(func_8002C718) { set_ret(ctx, 12); }
TARVO_FUNC(func_8002C720) { set_ret(ctx, 4); }
// Asks func_8002C720 for the size, 4 bytes, and leaves the address from the allocation call in ctx
// as its own result.
TARVO_FUNC(func_8002C728) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t size = callv(rdram, ctx, func_8002C720, {});
    new_zeroed(rdram, ctx, size);
}
TARVO_FUNC(func_8002C74C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }
TARVO_FUNC(func_8002C754) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }
TARVO_FUNC(func_8002C75C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x14)); }
TARVO_FUNC(func_8002C764) { store_u32(rdram, arg_u32(ctx, 0) + 0x14, arg_u32(ctx, 1)); }
// The byte setters keep the low 8 bits of the argument, so 0x1FF is stored as 0xFF.
TARVO_FUNC(func_8002C76C) { store_u8(rdram, arg_u32(ctx, 0) + 0x1C, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_8002C774) { store_u8(rdram, arg_u32(ctx, 0) + 0x1E, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
// Reads the byte as signed and widens it: a stored 0xFF comes back as 0xFFFFFFFF, that is -1. A
// value set through func_8002C784 therefore survives the round trip only within -128 to 127.
TARVO_FUNC(func_8002C77C) {
    set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, arg_u32(ctx, 0) + 0x1D))));
}
TARVO_FUNC(func_8002C784) { store_u8(rdram, arg_u32(ctx, 0) + 0x1D, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_8002C78C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x18)); }
// Unlike the byte at +0x1D, this one is read unsigned, so 0xFF comes back as 255.
TARVO_FUNC(func_8002C794) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 0x1F)); }
TARVO_FUNC(func_8002C79C) { store_u8(rdram, arg_u32(ctx, 0) + 0x1F, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
// func_8002C7BC uses this as the key reader for its 12-byte table entries.
TARVO_FUNC(func_8002C7A4) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }
TARVO_FUNC(func_8002C7AC) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 4)); }
TARVO_FUNC(func_8002C7B4) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 8)); }

// The first entry of a keyed table with the key, or 0.
TARVO_FUNC(func_8002C7BC) {
    const std::uint32_t table = arg_u32(ctx, 0), key = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    // The table keeps the address of its entries at +4 and a signed count at +8. A zero or
    // negative count skips the loop and gives 0.
    const std::uint32_t entries = load_u32(rdram, table + 4);
    const std::int32_t count = load_s32(rdram, table + 8);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t e = entries + 12u * static_cast<std::uint32_t>(i);
        // The result is the address of the entry, not its contents, and with duplicate keys the
        // lowest index wins. Index 2, for example, gives entries + 24.
        if (callv(rdram, ctx, func_8002C7A4, {e}) == key) return set_ret(ctx, e);
    }
    set_ret(ctx, 0);
}

// Whether a word set holds the value.
TARVO_FUNC(func_8002C834) {
    const std::uint32_t view = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    const std::uint32_t words = load_u32(rdram, view + 0xC);
    const std::int32_t count = load_s32(rdram, view + 0x10);
    // The set may have no word array yet; a null array or a count that is not positive reads as an
    // empty set.
    if (words == 0 || count <= 0) return set_ret(ctx, 0);
    // The scan compares for equality and stops at the first match, so the words need no order and
    // duplicates do no harm.
    for (std::int32_t i = 0; i < count; ++i)
        if (load_u32(rdram, words + 4u * static_cast<std::uint32_t>(i)) == value) return set_ret(ctx, 1);
    set_ret(ctx, 0);
}

TARVO_FUNC(func_8002D20C) { new_zeroed(rdram, ctx, 12); }
TARVO_FUNC(func_8002D228) { new_zeroed(rdram, ctx, 8); }
TARVO_FUNC(func_8002D244) { new_zeroed(rdram, ctx, 8); }

// ---------------------------------------------------------------------------------------
// The two viewport slots: their cameras, their assignment from the active-node list and the
// camera rebuild from a node's transform and view parameters.

namespace {

// Both constants are addresses of pointer words, so they need a load before use: the first leads
// to the slot array, the second to the first list cell. A cell holds its node at +0 and the next
// cell at +4, with 0 as the end.
constexpr std::uint32_t kViewportSlots = 0x800E1DD4u, kActiveNodeList = 0x800E1DD8u;

// Goes through the guest function so that the 1-based numbering and the range check stay in one
// place.
std::uint32_t slot_address(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t n) { return callv(rdram, ctx, func_8002C880, {n}); }

// The view-parameter record of a scene node (its body's word +0x10).
std::uint32_t view_params(const std::uint8_t* rdram, std::uint32_t node) { return load_u32(rdram, load_u32(rdram, node + 4) + 0x10); }

}  // namespace

// Turns a slot number into an address. Numbers start at 1 and a slot takes 16 bytes, so 2 gives
// the array base plus 16, and other numbers than 1 and 2 give 0. A slot holds its node at +0, its
// camera at +8 and its in-use byte at +0xC.
TARVO_FUNC(func_8002C880) {
    const std::uint32_t n = arg_u32(ctx, 0);
    set_ret(ctx, (n == 1 || n == 2) ? load_u32(rdram, kViewportSlots) + 16 * (n - 1) : 0u);
}

// Reads the slot's node word without looking at the in-use byte, so it can still give the former
// node of a slot that func_8002C904 has freed.
TARVO_FUNC(func_8002C8B4) {
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, load_u32(rdram, slot_address(rdram, ctx, arg_u32(ctx, 0))));
}

// Gives slot n to the node and sets the in-use byte, which is what makes func_8002CBBC rebuild the
// slot. n has to be 1 or 2, the numbers for which func_8002C880 gives a slot.
TARVO_FUNC(func_8002C8D4) {
    const std::uint32_t n = arg_u32(ctx, 0), node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t slot = slot_address(rdram, ctx, n);
    store_u32(rdram, slot, node);
    store_u8(rdram, slot + 0xC, 1);
}

// Frees both slots and gives each to the last active node that asks for it.
TARVO_FUNC(func_8002C904) {
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t n : {1u, 2u}) {
        const std::uint32_t slot = slot_address(rdram, ctx, n);
        // Freeing clears the word at +4 and the in-use byte. The node word and the camera at +8
        // stay, so the camera made at creation is kept across reassignments.
        store_u32(rdram, slot + 4, 0);
        store_u8(rdram, slot + 0xC, 0);
    }
    for (std::uint32_t cell = load_u32(rdram, kActiveNodeList); cell != 0;) {
        const std::uint32_t node = load_u32(rdram, cell), next = load_u32(rdram, cell + 4);
        // The settings come from the record's first word here, while func_8002CBBC picks between
        // the words at +4 and +0xC.
        const std::uint32_t set0 = load_u32(rdram, view_params(rdram, node));
        const std::uint32_t wanted = load_u32(rdram, set0 + 0x74);
        // Both conditions must hold: a nonzero byte at +0x79 and a nonzero slot number at +0x74. A
        // later node overwrites an earlier one, so if two nodes ask for slot 1, the one further
        // down the list keeps it.
        if (load_u8(rdram, set0 + 0x79) != 0 && wanted != 0) callv(rdram, ctx, func_8002C8D4, {wanted, node});
        cell = next;
    }
}

// Creates the slots and their two cameras.
TARVO_FUNC(func_8002C990) {
    StackFrame frame(ctx, 0x20);
    // The array address has to be stored first, because func_8002C904 finds the slots through
    // kViewportSlots. The 32 bytes are two slots of 16.
    store_u32(rdram, kViewportSlots, callv(rdram, ctx, func_8002E598, {32}));
    call_func(func_8002C904, rdram, ctx);
    for (std::uint32_t n : {1u, 2u}) {
        const std::uint32_t slot = load_u32(rdram, kViewportSlots) + 16 * (n - 1);
        // The call gets the address of the slot's camera word, and the next line takes the camera
        // from that word, so the two calls must keep this order.
        callv(rdram, ctx, func_80093900, {slot + 8, 103});
        callv(rdram, ctx, func_8009462C, {load_u32(rdram, slot + 8), 0x3FC00000u /* 1.5 */, 0x3F400000u /* 0.75 */});
    }
    call_func(func_8002F660, rdram, ctx);
}

// Whether a scene node is an object node with view parameters.
TARVO_FUNC(func_8002CA0C) {
    const std::uint32_t node = arg_u32(ctx, 0);
    // The type test comes first and cuts off the rest, so the body pointer is followed only for
    // nodes of type 2.
    set_ret(ctx, (load_u32(rdram, node) == 2 && view_params(rdram, node) != 0) ? 1u : 0u);
}

// Rebuilds a slot's camera from its node's transform and view parameters.
TARVO_FUNC(func_8002CA30) {
    const std::uint32_t n = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0xB0);
    // The frame holds three 12-byte vectors from 0x18, then an 88-byte transform copy at 0x40 that
    // ends exactly at 0x98, where p and q begin. Enlarging one of them means moving those behind
    // it.
    const std::uint32_t va = frame.addr(0x18), vb = frame.addr(0x24), vc = frame.addr(0x30), m = frame.addr(0x40);
    const std::uint32_t p = frame.addr(0x98), q = frame.addr(0x9C);
    const std::uint32_t slot = slot_address(rdram, ctx, n);
    const std::uint32_t node = load_u32(rdram, slot);
    const std::uint32_t t = load_u32(rdram, node + kNodeTransform);
    callv(rdram, ctx, func_8007C9B4, {t, va, vb, vc});
    // Copies 22 words, so the steps below change the copy in the frame and not the node's own
    // transform.
    for (std::uint32_t i = 0; i < 88; i += 4) store_u32(rdram, m + i, load_u32(rdram, t + i));
    // The second vector is negated and then passed last, with the third moved into its place.
    // Swapping two vectors and negating one of them keeps the handedness of the triple.
    for (std::uint32_t i = 0; i < 12; i += 4) store_f32(rdram, vb + i, neg_s(load_f32(rdram, vb + i)));
    callv(rdram, ctx, func_8007C6D4, {m, va, vc, vb});
    // Source and destination are the same, so m is replaced in place before the camera gets it.
    callv(rdram, ctx, func_8007AC90, {m, m});
    const std::uint32_t camera = load_u32(rdram, slot + 8);
    callv(rdram, ctx, func_800945E0, {camera, m});
    // Fetches the camera's current pair into p and q. q is later handed back unchanged, so only
    // the first value of the pair can differ.
    callv(rdram, ctx, func_8009464C, {camera, p, q});
    const std::uint32_t r = view_params(rdram, node);
    std::uint32_t v = load_u32(rdram, load_u32(rdram, r + 0xC) + 0x5C);
    // Masking off the sign bit makes 0.0 and -0.0 both count as unset: 0x80000000 & 0x7FFFFFFF is
    // 0. The value then comes from the settings at +4 instead of those at +0xC.
    if ((v & 0x7FFFFFFFu) == 0) v = load_u32(rdram, load_u32(rdram, r + 4) + 0x5C);
    // When the wanted value already equals the camera's, setting the pair and the call to
    // func_80093B8C are skipped, and only func_80094660 still runs.
    if (std::bit_cast<float>(v) == load_f32(rdram, p)) {
        callv(rdram, ctx, func_80094660, {0, 0, camera});
        return;
    }
    callv(rdram, ctx, func_8009462C, {camera, v, load_u32(rdram, q)});
    callv(rdram, ctx, func_80094660, {0, 0, camera});
    callv(rdram, ctx, func_80093B8C, {0, 0, camera});
}

// Per-update pass: walks the nodes that want a view, then rebuilds the slots in use.
TARVO_FUNC(func_8002CBBC) {
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t cell = load_u32(rdram, kActiveNodeList); cell != 0;) {
        const std::uint32_t node = load_u32(rdram, cell), next = load_u32(rdram, cell + 4);
        const std::uint32_t r = view_params(rdram, node);
        // Bit 0 of the record's byte at +0x74 chooses the settings in force: those at +0xC when it
        // is set, those at +4 when it is clear.
        const std::uint32_t set = load_u32(rdram, r + ((load_u8(rdram, r + 0x74) & 1u) ? 0xCu : 0x4u));
        const std::uint32_t wanted = load_u32(rdram, set + 0x74);
        // Either condition is enough here, unlike in func_8002C904. A node with the byte at +0x79
        // set but no slot number still gets the call, with 0 as its second argument.
        if (load_u8(rdram, set + 0x79) != 0 || wanted != 0) callv(rdram, ctx, func_80028A90, {node, wanted != 0 ? 1u : 0u});
        cell = next;
    }
    // The rebuild starts after the node walk has ended and takes slot 2 before slot 1. Slots whose
    // in-use byte is 0 are left out.
    for (std::uint32_t n : {2u, 1u})
        if (load_u8(rdram, slot_address(rdram, ctx, n) + 0xC) != 0) callv(rdram, ctx, func_8002CA30, {n});
}

// The body is empty, so a call changes neither memory nor the return value in ctx.
TARVO_FUNC(func_8002CC84) {}

// ---------------------------------------------------------------------------------------
// Shape channel lookups of a node's channel table, the mask filter over a shape set, the
// hit test of a node by a query shape and the selection of a node's id lists.

namespace {

// A node's channel table (its body's word +0x14), 0 for none.
std::uint32_t channel_table(const std::uint8_t* rdram, std::uint32_t node) { return load_u32(rdram, load_u32(rdram, node + 4) + 0x14); }

}  // namespace

// The entry for index h of kind k, as its mode allows.
TARVO_FUNC(func_8002CC90) {
    const std::uint32_t node = arg_u32(ctx, 0), k = arg_u32(ctx, 1) & 0xFFu, h = arg_u32(ctx, 2) & 0xFFFFu;
    StackFrame frame(ctx, 0x28);
    // Mode 1 gives the entry unconditionally, mode 0 gives it only when h is in the node's
    // selected id list, and other modes give 0. Mind the argument order: this call takes the node
    // before the index, func_8002D1CC takes it after.
    const std::uint32_t mode = callv(rdram, ctx, func_8002E4A4, {k, node, h});
    if (mode == 1) {
        // There is no set_ret after this call because the callee's result in ctx is already the
        // answer.
        callv(rdram, ctx, func_8002D1CC, {k, h, node});
        return;
    }
    if (mode != 0) return set_ret(ctx, 0);
    const std::uint32_t list = callv(rdram, ctx, func_8002D054, {k, node});
    if (list == 0) return set_ret(ctx, 0);
    const std::uint32_t ids = load_u32(rdram, list), count = load_u32(rdram, list + 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = callv(rdram, ctx, func_8002D1C4, {ids + 2 * i});
        // The early exit depends on ids in ascending order. With ids 2, 5, 9, index 5 skips the 2
        // and matches, while index 6 skips 2 and 5 and gives up at 9.
        if (id < h) continue;
        if (id != h) return set_ret(ctx, 0);
        callv(rdram, ctx, func_8002D1CC, {k, h, node});
        return;
    }
    set_ret(ctx, 0);
}

// The first element value of a shape set that passes the mask, or 0.
TARVO_FUNC(func_8002CDCC) {
    const std::uint32_t set = arg_u32(ctx, 0), mask = arg_u32(ctx, 1) & 0xFFFFu;
    StackFrame frame(ctx, 0x30);
    const std::uint32_t word = frame.addr(0x20);
    // A value passes when the low byte or any other bit of the call's result is nonzero; the mask
    // was cut to 16 bits above.
    auto passes = [&](std::uint32_t v) { return callv(rdram, ctx, func_80094C6C, {v, mask}) != 0; };
    const std::uint32_t count = load_u32(rdram, set + 0x38);
    for (std::uint32_t d = 0; d < count; ++d) {
        // The word at +0xC leads to one type word per element. The type decides how values are
        // fetched: types 1 and 5 have a single value, types 7, 8 and 9 have a counted series.
        const std::uint32_t type = load_u32(rdram, load_u32(rdram, set + 0xC) + 4 * d);
        TranslatedFunc count_fn = nullptr, item_fn = nullptr;
        switch (type) {
        case 1: {
            // Type 1 delivers its value through an out word in the frame, whereas type 5 returns
            // it directly.
            callv(rdram, ctx, func_8007F83C, {set, d, word});
            const std::uint32_t v = load_u32(rdram, word);
            if (passes(v)) return set_ret(ctx, v);
            continue;
        }
        case 5: {
            const std::uint32_t v = callv(rdram, ctx, func_8007F930, {set, d});
            if (passes(v)) return set_ret(ctx, v);
            continue;
        }
        // The counted types pick only their pair of functions here and share the loop below. The
        // continue in the other cases moves on to the next element, so that loop is not reached
        // with null function pointers.
        case 7: count_fn = func_8007FB48, item_fn = func_8007FB60; break;
        case 8: count_fn = func_8007FC6C, item_fn = func_8007FCD4; break;
        case 9: count_fn = func_8007FDD8, item_fn = func_8007FEB4; break;
        default: continue;
        }
        // The count is asked for again before each item, so a series of 0 items makes one count
        // call and no item call.
        for (std::uint32_t u = 0; u < callv(rdram, ctx, count_fn, {set, d}); ++u) {
            const std::uint32_t v = callv(rdram, ctx, item_fn, {set, d, u});
            if (passes(v)) return set_ret(ctx, v);
        }
    }
    set_ret(ctx, 0);
}

// Whether a query shape meets a node that takes part in overlap tests.
TARVO_FUNC(func_8002CFD4) {
    const std::uint32_t shape = arg_u32(ctx, 0), transform = arg_u32(ctx, 1), node = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x88);
    // The inverse gets 88 bytes, from 0x18 up to pos at 0x70.
    const std::uint32_t inverse = frame.addr(0x18), pos = frame.addr(0x70);
    const std::uint32_t props = load_u32(rdram, load_u32(rdram, node + 4) + 4);
    // This is the same bit that takes_part reads. Without it the answer is 0 before any transform
    // work is done.
    if ((load_u8(rdram, props + 0x25) & 4u) == 0) return set_ret(ctx, 0);
    callv(rdram, ctx, func_8007AF24, {inverse, transform});
    // The tested point is the one at +4 of the node's transform, taken through the inverse of the
    // shape's transform. The node's own shapes play no part in this test.
    callv(rdram, ctx, func_8007A988, {pos, inverse, load_u32(rdram, node + kNodeTransform) + 4});
    // The low byte of the result is the answer, so the upper bits are masked off.
    set_ret(ctx, callv(rdram, ctx, func_80062278, {pos, shape}) & 0xFFu);
}

// The id list of kind k, or 0.
TARVO_FUNC(func_8002D054) {
    const std::uint32_t k = arg_u32(ctx, 0) & 0xFFu, node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t c = channel_table(rdram, node);
    // Kinds run from 0 to 3. A node without a channel table or a kind beyond 3 gives 0, which the
    // callers read as no ids.
    if (c == 0 || k > 3) return set_ret(ctx, 0);
    callv(rdram, ctx, func_80031328, {k, c});
}

// Selects the node's four id lists for its body's current playback record.
TARVO_FUNC(func_8002D080) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t c = channel_table(rdram, node);
    if (c == 0) return;
    const std::uint32_t p = load_u32(rdram, load_u32(rdram, node + 4));
    // The current record's index is its byte distance from the start of the record array divided
    // by the record size of 32. A distance of 0x60 gives index 3.
    const std::int32_t n = static_cast<std::int32_t>(load_u32(rdram, p + 4) - load_u32(rdram, load_u32(rdram, p + 0x14) + 0x10)) >> 5;
    for (std::uint32_t k : {0u, 2u, 3u, 1u}) {
        const std::uint32_t x = callv(rdram, ctx, func_80031130, {k, node});
        // A kind without a table gets the value 0 rather than being skipped, so a list selected
        // earlier does not stay in force for it. Otherwise the value is word n of the table's
        // array.
        const std::uint32_t value = x != 0 ? load_u32(rdram, load_u32(rdram, x) + 4u * static_cast<std::uint32_t>(n)) : 0u;
        callv(rdram, ctx, func_800312D4, {k, c, value});
    }
}

TARVO_FUNC(func_8002D1C4) { set_ret(ctx, load_u16(rdram, arg_u32(ctx, 0))); }

// Entry h of kind k's entry table.
TARVO_FUNC(func_8002D1CC) {
    const std::uint32_t k = arg_u32(ctx, 0), h = arg_u32(ctx, 1) & 0xFFFFu, node = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t e = callv(rdram, ctx, func_800310B8, {k, node});
    // The index is not compared with the table size here. func_8002D6F0 and func_8002DC24 keep it
    // below the count from func_8002E50C in their walks, and a new caller has to do the same.
    set_ret(ctx, load_u32(rdram, load_u32(rdram, e) + 4 * h));
}

// ---------------------------------------------------------------------------------------
// Overlap queries: the nodes that a node's shape touches, gathered into a caller's array up
// to its capacity.

namespace {

// The offsets used around here: a node keeps its body at +4; the body keeps the playback record at
// +0, the properties at +4, the view parameters at +0x10, the channel table at +0x14 and the way
// to its area at +0x20.
std::uint32_t body_of(const std::uint8_t* rdram, std::uint32_t node) { return load_u32(rdram, node + 4); }
std::uint32_t props_of(const std::uint8_t* rdram, std::uint32_t node) { return load_u32(rdram, body_of(rdram, node) + 4); }
bool takes_part(const std::uint8_t* rdram, std::uint32_t node) { return (load_u8(rdram, props_of(rdram, node) + 0x25) & 4u) != 0; }

// Walks the candidates of a node's area: its own list (without the node itself), then each
// further list whole, while the count stays below the capacity. `test` answers a hit.
template <typename Test>
std::uint32_t walk_candidates(std::uint8_t* rdram, std::uint32_t node, std::uint32_t arr, std::uint32_t capacity,
                              std::uint32_t count, Test test) {
    // Follows the body to its area record, which has the first cell of its own list at +0, an
    // array of further lists at +0x28 and their number at +0x2C.
    const std::uint32_t r3 = load_u32(rdram, load_u32(rdram, load_u32(rdram, body_of(rdram, node) + 0x20)) + 4);
    auto walk = [&](std::uint32_t cell, bool skip_self) {
        for (; cell != 0; cell = load_u32(rdram, cell + 4)) {
            // The capacity is checked before the test, so a full array costs no more shape tests
            // and a capacity of 0 stores nothing. count is captured by reference and runs on
            // across the lists.
            if (count >= capacity) return;
            const std::uint32_t x = load_u32(rdram, cell);
            if (skip_self && x == node) continue;
            // The hit goes to the old count's place and the count rises afterwards: with count 2
            // it lands at arr + 8 and count becomes 3. There is no duplicate check, so a node
            // present in two lists can be stored twice.
            if (test(x)) store_u32(rdram, arr + 4 * count++, x);
        }
    };
    walk(load_u32(rdram, r3), true);
    const std::uint32_t lists = load_u32(rdram, r3 + 0x28), n = load_u32(rdram, r3 + 0x2C);
    for (std::uint32_t i = 0; i < n && count < capacity; ++i)
        walk(load_u32(rdram, load_u32(rdram, load_u32(rdram, lists + 4 * i) + 4)), false);
    return count;
}

// The usable shape record of an attachment slot (word +0x00 equal to 8), or 0.
std::uint32_t slot_record(const std::uint8_t* rdram, std::uint32_t node, std::uint32_t n) {
    // The attachment slots hang off the playback record at +0x90 and may be absent; a slot takes
    // 20 bytes and holds two candidate records, at +0 and +4.
    const std::uint32_t slots = load_u32(rdram, load_u32(rdram, body_of(rdram, node)) + 0x90);
    if (slots == 0) return 0;
    const std::uint32_t slot = slots + 20 * n;
    for (std::uint32_t off : {0u, 4u}) {
        const std::uint32_t rec = load_u32(rdram, slot + off);
        // The first word has to be exactly 8, and the record at +0 wins when both qualify.
        // func_8002DA8C uses a looser test, any bit of 0x18.
        if (rec != 0 && load_u32(rdram, rec) == 8) return rec;
    }
    return 0;
}

}  // namespace

// Gathers the nodes that a kind-2 shape (or an attachment) of O touches.
TARVO_FUNC(func_8002D260) {
    const std::uint32_t node = arg_u32(ctx, 0), from_slot = arg_u32(ctx, 1) & 0xFFu, index = arg_u32(ctx, 2), arr = arg_u32(ctx, 3);
    // Arguments from number 4 on lie in the caller's stack area, so they are read before this
    // function sets up its own frame.
    const std::uint32_t count_at = arg_u32(rdram, ctx, 4), mask = arg_u32(rdram, ctx, 5) & 0xFFFFu;
    StackFrame frame(ctx, 0x30);
    // The caller's halfword works both ways: it holds the array's capacity on entry and the number
    // of stored nodes on return.
    const std::uint32_t capacity = load_u16(rdram, count_at), count = frame.addr(0x28);
    // The helpers return early without touching the count when there is no usable shape, so this
    // zero is what makes such a query report no nodes.
    store_u32(rdram, count, 0);
    if (from_slot != 0) {
        frame.set_arg(rdram, 4, capacity);
        frame.set_arg(rdram, 5, count);
        callv(rdram, ctx, func_8002D5C0, {node, index & 0xFFu, arr, mask});
    } else {
        // The index counts from 1 for entries, so 1 means entry 0, and 0 wraps to 255. The
        // attachment route above passes the index without subtracting.
        const std::uint32_t e = callv(rdram, ctx, func_8002CC90, {node, 2, (index - 1) & 0xFFu});
        if (e != 0) {
            // The stack arguments differ between the two helpers: func_8002D328 expects mask,
            // capacity and count, while func_8002D5C0 takes the mask as its fourth argument and
            // needs two on the stack.
            frame.set_arg(rdram, 4, mask);
            frame.set_arg(rdram, 5, capacity);
            frame.set_arg(rdram, 6, count);
            callv(rdram, ctx, func_8002D328, {node, e, load_u32(rdram, node + kNodeTransform), arr});
        }
    }
    // The cast loses nothing: the count starts at 0 and the walk stops it at the capacity, which
    // was itself read from a halfword.
    store_u16(rdram, count_at, static_cast<std::uint16_t>(load_u32(rdram, count)));
}

// Candidate walk with the shape-against-node test and the two class marks.
TARVO_FUNC(func_8002D328) {
    const std::uint32_t node = arg_u32(ctx, 0), shape = arg_u32(ctx, 1), transform = arg_u32(ctx, 2), arr = arg_u32(ctx, 3);
    const std::uint32_t mask = arg_u32(rdram, ctx, 4) & 0xFFFFu, capacity = arg_u32(rdram, ctx, 5), count_at = arg_u32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t c = load_u32(rdram, body_of(rdram, node) + 0x14);
    // The two marks exclude pairs in both directions. If the node has bit 8, candidates whose
    // channel table passes func_80031220 are left out; if the node's own table passes, candidates
    // with bit 8 are left out.
    const bool mark_a = (load_u32(rdram, props_of(rdram, node) + 0x20) & 8u) != 0;
    const bool mark_b = c != 0 && callv(rdram, ctx, func_80031220, {c}) != 0;
    auto test = [&](std::uint32_t x) {
        if (!takes_part(rdram, x)) return false;
        if (mark_a) {
            const std::uint32_t cx = load_u32(rdram, body_of(rdram, x) + 0x14);
            if (cx != 0 && callv(rdram, ctx, func_80031220, {cx}) != 0) return false;
        }
        if (mark_b && (load_u32(rdram, props_of(rdram, x) + 0x20) & 8u)) return false;
        // func_8002D6F0 answers with 0 or 1, so comparing with 1 accepts every hit.
        return callv(rdram, ctx, func_8002D6F0, {shape, transform, x, mask}) == 1;
    };
    // The walk continues from the count already stored, so the caller has to set it before the
    // call; func_8002D260 starts it at 0.
    store_u32(rdram, count_at, walk_candidates(rdram, node, arr, capacity, load_u32(rdram, count_at), test));
}

// Gathers with the shape of an attachment slot.
TARVO_FUNC(func_8002D5C0) {
    const std::uint32_t node = arg_u32(ctx, 0), n = arg_u32(ctx, 1), arr = arg_u32(ctx, 2), mask = arg_u32(ctx, 3);
    const std::uint32_t capacity = arg_u32(rdram, ctx, 4), count_at = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t rec = slot_record(rdram, node, n);
    // Each missing step on the way to the shape ends the function with the count as the caller
    // left it.
    if (rec == 0) return;
    const std::uint32_t a = callv(rdram, ctx, func_8007A88C, {load_u32(rdram, rec + 4)});
    if (a == 0) return;
    const std::uint32_t s = callv(rdram, ctx, func_8007A7B4, {a});
    if (s == 0) return;
    frame.set_arg(rdram, 4, mask);
    frame.set_arg(rdram, 5, capacity);
    frame.set_arg(rdram, 6, count_at);
    // The transform comes from the attachment's record at +0x24, not from the node, so the shape
    // is tested with the attachment's own transform.
    callv(rdram, ctx, func_8002D328, {node, s, load_u32(rdram, rec + 0x24), arr});
}

// Whether a shape touches one of X's kind-2 shapes or attachments.
TARVO_FUNC(func_8002D6F0) {
    const std::uint32_t shape = arg_u32(ctx, 0), transform = arg_u32(ctx, 1), x = arg_u32(ctx, 2), mask = arg_u32(ctx, 3) & 0xFFFFu;
    StackFrame frame(ctx, 0x38);
    if (!takes_part(rdram, x)) return set_ret(ctx, 0);
    const std::uint32_t xt = load_u32(rdram, x + kNodeTransform);
    auto hits = [&](std::uint32_t entry) {
        // An entry of 0 is a miss. A mask of 0 turns the filter off; otherwise the shape set needs
        // at least one value that passes the mask before the contact test runs.
        if (entry == 0) return false;
        if (mask != 0 && callv(rdram, ctx, func_8002CDCC, {entry, mask}) == 0) return false;
        // The contact test stores its two out words through the stack arguments.
        frame.set_arg(rdram, 4, frame.addr(0x28));
        frame.set_arg(rdram, 5, frame.addr(0x2C));
        return (callv(rdram, ctx, func_800625E0, {shape, transform, entry, xt}) & 0xFFu) != 0;
    };
    const std::uint32_t list = callv(rdram, ctx, func_8002D054, {2, x});
    // A node without a list is treated as having 0 ids, so the walks below need no separate check.
    const std::uint32_t ids = list != 0 ? load_u32(rdram, list) : 0u, n_ids = list != 0 ? load_u32(rdram, list + 4) : 0u;
    const std::uint32_t entries = callv(rdram, ctx, func_8002E50C, {2, x});
    // An answer of 1 means that the listed ids alone decide, without asking for a mode per entry.
    // The walk ends at the first id beyond the entry table, which relies on ascending ids.
    if (callv(rdram, ctx, func_8002E4DC, {2, x}) == 1) {
        for (std::uint32_t i = 0; i < n_ids; ++i) {
            const std::uint32_t h = load_u16(rdram, ids + 2 * i);
            if (h >= entries) break;
            if (hits(callv(rdram, ctx, func_8002D1CC, {2, h, x}))) return set_ret(ctx, 1);
        }
    } else {
        // The other way goes through the entries and the ascending ids side by side. j moves only
        // forward, so the list is scanned once in total. With ids 1 and 4 and mode 0 throughout,
        // entries 1 and 4 are taken; entries of mode 1 are taken without a look at the list.
        std::uint32_t j = 0;
        for (std::uint32_t h = 0; h < callv(rdram, ctx, func_8002E50C, {2, x}); ++h) {
            const std::uint32_t mode = callv(rdram, ctx, func_8002E4A4, {2, x, h});
            bool take = mode == 1;
            if (mode == 0) {
                while (j < n_ids && load_u16(rdram, ids + 2 * j) < h) ++j;
                if (j < n_ids && load_u16(rdram, ids + 2 * j) == h) take = true, ++j;
            }
            if (take && hits(callv(rdram, ctx, func_8002D1CC, {2, h, x}))) return set_ret(ctx, 1);
        }
    }
    const std::uint32_t p = load_u32(rdram, body_of(rdram, x));
    const std::uint32_t owner = load_u32(rdram, p + 0x10);
    // Attachments count only when the playback record has an owner and func_80040E58 accepts it;
    // func_8002DC24 walks them without this condition.
    if (owner != 0 && callv(rdram, ctx, func_80040E58, {owner}) != 0) {
        for (std::uint32_t link = load_u32(rdram, p + 0x98); link != 0; link = load_u32(rdram, link + 8)) {
            // The record at +4 of the link is preferred and the one at +0 stands in when it is 0.
            // Its first word must then have a bit of 0x18, so 8 and 0x10 qualify and 0x20 does
            // not.
            const std::uint32_t rec = load_u32(rdram, link + 4) != 0 ? load_u32(rdram, link + 4) : load_u32(rdram, link);
            if (rec == 0 || (load_u32(rdram, rec) & 0x18u) == 0) continue;
            const std::uint32_t a = callv(rdram, ctx, func_8007A88C, {rec});
            if (hits(callv(rdram, ctx, func_8007A7B4, {a}))) return set_ret(ctx, 1);
        }
    }
    set_ret(ctx, 0);
}

// Finds a node's shape (an entry of a kind, or an attachment) and its transform word.
TARVO_FUNC(func_8002DA8C) {
    const std::uint32_t node = arg_u32(ctx, 0), kind = arg_u32(ctx, 1) & 0xFFu, from_slot = arg_u32(ctx, 2) & 0xFFu;
    const std::uint32_t which = arg_u32(ctx, 3), out = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x20);
    if (from_slot == 0) {
        // Entries are numbered from 1 here, as in func_8002D260, while the attachment route below
        // uses the same argument as a direct slot index.
        const std::uint32_t e = callv(rdram, ctx, func_8002CC90, {node, kind, (which - 1) & 0xFFu});
        // The out word is written only when a shape is found, so a caller must check the result
        // before reading it, as func_8002DBC8 does.
        if (e != 0) store_u32(rdram, out, load_u32(rdram, node + kNodeTransform));
        return set_ret(ctx, e);
    }
    const std::uint32_t slots = load_u32(rdram, load_u32(rdram, body_of(rdram, node)) + 0x90);
    if (slots == 0) return set_ret(ctx, 0);
    const std::uint32_t first = load_u32(rdram, slots + 20 * which);
    if (first == 0) return set_ret(ctx, 0);
    // The first record is used if its first word has a bit of 0x18; otherwise the second record of
    // the slot supplies the shape.
    const std::uint32_t rec = (load_u32(rdram, first) & 0x18u) ? first : load_u32(rdram, slots + 20 * which + 4);
    const std::uint32_t a = callv(rdram, ctx, func_8007A88C, {rec});
    const std::uint32_t s = callv(rdram, ctx, func_8007A7C4, {kind, a});
    if (s != 0) store_u32(rdram, out, load_u32(rdram, first + 0x24));
    set_ret(ctx, s);
}

// Whether a kind-0 shape of O hits the other node.
TARVO_FUNC(func_8002DBC8) {
    const std::uint32_t node = arg_u32(ctx, 0), from_slot = arg_u32(ctx, 1) & 0xFFu, which = arg_u32(ctx, 2) & 0xFFu, other = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t t = frame.addr(0x20);
    // The fifth argument is the address of a frame word, through which func_8002DA8C hands back
    // the transform that belongs to the shape.
    frame.set_arg(rdram, 4, t);
    const std::uint32_t s = callv(rdram, ctx, func_8002DA8C, {node, 0, from_slot, which});
    if (s == 0) return set_ret(ctx, 0);
    set_ret(ctx, callv(rdram, ctx, func_8002CFD4, {s, load_u32(rdram, t), other}) & 0xFFu);
}

// The attachment variant of the kind-0 gather.
TARVO_FUNC(func_8002DDCC) {
    const std::uint32_t node = arg_u32(ctx, 0), n = arg_u32(ctx, 1), arr = arg_u32(ctx, 2), capacity = arg_u32(ctx, 3);
    const std::uint32_t count_at = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t rec = slot_record(rdram, node, n);
    // As in func_8002D5C0, a missing step leaves the count alone, and func_8002E0B0 has set it to
    // 0 beforehand. The shape here comes from func_8007A7AC instead of func_8007A7B4.
    if (rec == 0) return;
    const std::uint32_t a = callv(rdram, ctx, func_8007A88C, {load_u32(rdram, rec + 4)});
    if (a == 0) return;
    const std::uint32_t s = callv(rdram, ctx, func_8007A7AC, {a});
    if (s == 0) return;
    frame.set_arg(rdram, 4, capacity);
    frame.set_arg(rdram, 5, count_at);
    callv(rdram, ctx, func_8002DEDC, {node, s, load_u32(rdram, rec + 0x24), arr});
}

// Candidate walk with the node hit test.
TARVO_FUNC(func_8002DEDC) {
    const std::uint32_t node = arg_u32(ctx, 0), shape = arg_u32(ctx, 1), transform = arg_u32(ctx, 2), arr = arg_u32(ctx, 3);
    const std::uint32_t capacity = arg_u32(rdram, ctx, 4), count_at = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x30);
    auto test = [&](std::uint32_t x) {
        // This walk knows neither the mask nor the two class marks of func_8002D328. A candidate
        // without the overlap bit is dropped before the call.
        return takes_part(rdram, x) && (callv(rdram, ctx, func_8002CFD4, {shape, transform, x}) & 0xFFu) != 0;
    };
    store_u32(rdram, count_at, walk_candidates(rdram, node, arr, capacity, load_u32(rdram, count_at), test));
}

// Gathers the nodes that a kind-0 shape (or an attachment) of O hits.
TARVO_FUNC(func_8002E0B0) {
    const std::uint32_t node = arg_u32(ctx, 0), from_slot = arg_u32(ctx, 1) & 0xFFu, index = arg_u32(ctx, 2), arr = arg_u32(ctx, 3);
    const std::uint32_t count_at = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x30);
    // The halfword has the same double role as in func_8002D260: capacity on entry, number of
    // stored nodes on return.
    const std::uint32_t capacity = load_u16(rdram, count_at), count = frame.addr(0x28);
    store_u32(rdram, count, 0);
    if (from_slot != 0) {
        frame.set_arg(rdram, 4, count);
        // Without a mask the capacity fits in the fourth argument, which leaves only the count
        // address for the stack.
        callv(rdram, ctx, func_8002DDCC, {node, index & 0xFFu, arr, capacity});
    } else {
        const std::uint32_t e = callv(rdram, ctx, func_8002CC90, {node, 0, (index - 1) & 0xFFu});
        if (e != 0) {
            frame.set_arg(rdram, 4, capacity);
            frame.set_arg(rdram, 5, count);
            callv(rdram, ctx, func_8002DEDC, {node, e, load_u32(rdram, node + kNodeTransform), arr});
        }
    }
    store_u16(rdram, count_at, static_cast<std::uint16_t>(load_u32(rdram, count)));
}

// Whether node B (a1) lies in one of node A's (a0) kind-0 volumes or attachments, each tested
// with the node hit test in A's frame; the first that holds B gives 1. The script callers pass
// two objects, and the node hit test reads the volume, its transform and the other node, so a1
// is the other node here (a2 is not read).
TARVO_FUNC(func_8002DC24) {
    const std::uint32_t node = arg_u32(ctx, 0), other = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t at = load_u32(rdram, node + kNodeTransform);
    auto holds = [&](std::uint32_t shape, std::uint32_t transform) {
        // A shape of 0 fails without a call, so the walks can pass on lookup results unchecked.
        return shape != 0 && (callv(rdram, ctx, func_8002CFD4, {shape, transform, other}) & 0xFFu) != 0;
    };
    const std::uint32_t list = callv(rdram, ctx, func_8002D054, {0, node});
    const std::uint32_t ids = list != 0 ? load_u32(rdram, list) : 0u, n_ids = list != 0 ? load_u32(rdram, list + 4) : 0u;
    const std::uint32_t entries = callv(rdram, ctx, func_8002E50C, {0, node});
    // The choice between the two walks follows func_8002D6F0, for kind 0: ids alone when the
    // answer is 1, otherwise a mode for each entry with the id list settling mode 0.
    if (callv(rdram, ctx, func_8002E4DC, {0, node}) == 1) {
        for (std::uint32_t i = 0; i < n_ids; ++i) {
            const std::uint32_t h = load_u16(rdram, ids + 2 * i);
            if (h >= entries) break;
            if (holds(callv(rdram, ctx, func_8002D1CC, {0, h, node}), at)) return set_ret(ctx, 1);
        }
    } else {
        std::uint32_t j = 0;
        for (std::uint32_t h = 0; h < callv(rdram, ctx, func_8002E50C, {0, node}); ++h) {
            const std::uint32_t mode = callv(rdram, ctx, func_8002E4A4, {0, node, h});
            bool take = mode == 1;
            if (mode == 0) {
                while (j < n_ids && load_u16(rdram, ids + 2 * j) < h) ++j;
                if (j < n_ids && load_u16(rdram, ids + 2 * j) == h) take = true, ++j;
            }
            if (take && holds(callv(rdram, ctx, func_8002D1CC, {0, h, node}), at)) return set_ret(ctx, 1);
        }
    }
    const std::uint32_t p = load_u32(rdram, body_of(rdram, node));
    if (p != 0) {
        for (std::uint32_t link = load_u32(rdram, p + 0x98); link != 0; link = load_u32(rdram, link + 8)) {
            const std::uint32_t rec = load_u32(rdram, link + 4) != 0 ? load_u32(rdram, link + 4) : load_u32(rdram, link);
            if (rec == 0 || (load_u32(rdram, rec) & 0x18u) == 0) continue;
            const std::uint32_t a = callv(rdram, ctx, func_8007A88C, {rec});
            if (a == 0) continue;
            // Attachments are tested with the transform from their own record, whereas the entries
            // above share the node's transform.
            if (holds(callv(rdram, ctx, func_8007A7AC, {a}), load_u32(rdram, rec + 0x24))) return set_ret(ctx, 1);
        }
    }
    // Reached only when neither the entries nor the attachments held the other node.
    set_ret(ctx, 0);
}
