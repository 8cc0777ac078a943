// Translated game functions, file 7 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_modes.hpp"

#include <bit>
#include <cstdint>

using namespace tarvoed::modes;

// ---------------------------------------------------------------------------------------
// Focus entry accessors.

TARVO_FUNC(func_8002AB48) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 4)); }
// The result is an entry, not a node: focus_node_by_call and func_8002AFA8 pass it on to
// func_8002AB48, whose word +4 gives the focus node.
TARVO_FUNC(func_8002AB50) { set_ret(ctx, load_u32(rdram, kFocusListFirst)); }
TARVO_FUNC(func_8002AB5C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 8)); }
TARVO_FUNC(func_8002AB64) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }
TARVO_FUNC(func_8002AB6C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }

// ---------------------------------------------------------------------------------------
// The three keyed lists (first, last, count) and the object-node search of a tree.

// Empties the three lists.
TARVO_FUNC(func_8002C3E0) {
    // Three (first, last, count) triples take nine words. The loop clears eight, at offsets 0 to
    // 0x1C, and the last store clears one more by its own address.
    for (std::uint32_t i = 0; i < 32; i += 4) store_u32(rdram, kLists + i, 0);
    store_u32(rdram, 0x800E19D0u, 0);
}

// The first object node under a tree whose object's record names `key` at its word +4.
TARVO_FUNC(func_8002C42C) {
    const std::uint32_t key = arg_u32(ctx, 0), tree = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    // Depth-first search below the tree node. The tree node itself is not tested, so a caller that
    // wants it included has to compare it separately.
    for (std::uint32_t c = load_u32(rdram, tree + kNodeFirstChild); c != 0; c = load_u32(rdram, c + kNodeNext)) {
        // The node is compared before its children are entered, so a parent wins over a descendant
        // with the same key. Only type 2 nodes have their descriptor read here.
        if (load_u32(rdram, c + kNodeType) == 2 && load_u32(rdram, node_descriptor(rdram, c) + 4) == key) return set_ret(ctx, c);
        // A result of 0 means the key is not below this child, and the search moves on to the next
        // sibling.
        const std::uint32_t found = callv(rdram, ctx, func_8002C42C, {key, c});
        if (found != 0) return set_ret(ctx, found);
    }
    set_ret(ctx, 0);
}

// Word +0xC of the n-th element of the third list, or 0 when the list is shorter.
TARVO_FUNC(func_8002C4B0) {
    const std::int32_t n = arg_s32(ctx, 0);
    std::uint32_t e = load_u32(rdram, kLists + 0x18);
    // The link to the next element is word 0. A zero or negative n leaves the first element
    // selected; n = 2 follows two links, and the walk stops early at the end of the chain.
    for (std::int32_t i = 0; i < n && e != 0; ++i) e = load_u32(rdram, e);
    set_ret(ctx, e != 0 ? load_u32(rdram, e + 0xC) : 0u);
}

// ---------------------------------------------------------------------------------------
// Node property methods (values in 16.16 fixed point) and the registration of their two
// tables.

namespace {

constexpr std::uint32_t kPropertyTable1 = 0x800F279Cu, kPropertyTable2 = 0x800E3210u, kNodeKind3 = 0x800F28E8u;
constexpr std::uint32_t kNodeKindSlots = 0x800E6108u;

// Truncates toward zero: 1.5 becomes 98304 (0x18000) and -0.5 becomes -32768.
std::int32_t fixed16(float v) { return trunc_w_s(v * std::bit_cast<float>(0x47800000u)); }  // times 65536.0

// A component of the node's position, copied to the console stack first.
void position_method(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t off) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    // func_8007D0EC takes a console address for its output, so the three singles go into the
    // console frame and not into a host variable. The offset 0, 4 or 8 then picks one of them.
    const std::uint32_t v = frame.addr(0x18);
    callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, node + kNodeTransform), v});
    set_ret(ctx, static_cast<std::uint32_t>(fixed16(load_f32(rdram, v + off))));
}

// Looks the model up afresh from word +8 of the node's object. The result can be 0, and each
// caller tests for that before reading from it.
std::uint32_t model_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node) {
    return callv(rdram, ctx, func_80031C94, {load_u32(rdram, node_object(rdram, node) + 8)});
}

// A single of the node's model, or 0 without a model.
void model_method(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t off) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t m = model_of(rdram, ctx, node);
    set_ret(ctx, m == 0 ? 0u : static_cast<std::uint32_t>(fixed16(load_f32(rdram, m + off))));
}

}  // namespace

TARVO_FUNC(func_8002AB80) { position_method(rdram, ctx, 0); }
TARVO_FUNC(func_8002ABBC) { position_method(rdram, ctx, 4); }
TARVO_FUNC(func_8002ABF8) { position_method(rdram, ctx, 8); }
// The offsets 0x3C, 0x40 and 0x44 are the three components of the vector whose length
// func_8002AD74 computes.
TARVO_FUNC(func_8002AC34) { model_method(rdram, ctx, 0x3C); }
TARVO_FUNC(func_8002AC9C) { model_method(rdram, ctx, 0x40); }
TARVO_FUNC(func_8002AD04) { model_method(rdram, ctx, 0x44); }
TARVO_FUNC(func_8002AD6C) { set_ret(ctx, 0); }

// Length method: the clamped length of the model's vector, and two unit values.
TARVO_FUNC(func_8002AD74) {
    const std::uint32_t node = arg_u32(ctx, 0), length_out = arg_u32(ctx, 2), unit_out = arg_u32(ctx, 3);
    // The fifth argument is passed on the console stack, so it is fetched before the frame is
    // opened.
    const std::uint32_t unit_out2 = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    // Each of the three outputs is optional: a zero address skips its store, and without a length
    // address the model is not looked up at all.
    if (length_out != 0) {
        const std::uint32_t m = model_of(rdram, ctx, node);
        if (m != 0) {
            const float x = load_f32(rdram, m + 0x3C), y = load_f32(rdram, m + 0x40), z = load_f32(rdram, m + 0x44);
            const float sum = (x * x + y * y) + z * z;
            float len = sqrt_s(sum);
            // This holds just for a NaN. The game's own routine func_80003650 then computes the
            // result, taking the sum in float register 12.
            if (len != len) {
                set_fpr_f32(ctx, 12, sum);
                call_func(func_80003650, rdram, ctx);
                len = ret_f32(ctx);
            }
            std::int32_t v = fixed16(len);
            // The limits apply to the 16.16 value before the shift: 6553 is just under 0.1 and
            // 0xC80000 is 200.0. The shift by 7 leaves 9 fraction bits, so a length of 1.0 is
            // stored as 512, the smallest as 51 and the largest as 102400. The 0 stored when there
            // is no model therefore can't be mistaken for a clamped length.
            if (v < 6553) v = 6553;
            if (v > 0xC80000) v = 0xC80000;
            store_u32(rdram, length_out, static_cast<std::uint32_t>(v >> 7));
        } else {
            store_u32(rdram, length_out, 0);
        }
    }
    // 0x10000 is 1.0 in 16.16. Both unit outputs are written whether or not the node has a model.
    if (unit_out2 != 0) store_u32(rdram, unit_out2, 0x10000);
    if (unit_out != 0) store_u32(rdram, unit_out, 0x10000);
}

// Flag method: one of the tracking record's values, by the model's and the record's bits.
TARVO_FUNC(func_8002AEDC) {
    const std::uint32_t node = arg_u32(ctx, 0), selector = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    // Selector 1 is the one value answered here; other selectors give 0 before the model is looked
    // up.
    if (selector != 1) return set_ret(ctx, 0);
    const std::uint32_t m = model_of(rdram, ctx, node);
    if (m == 0) return set_ret(ctx, 0);
    const std::uint32_t rec = load_u32(rdram, m + 0x150);
    if (rec == 0) return set_ret(ctx, 0);
    const std::uint32_t f = load_u32(rdram, rec + 4), mf = load_u32(rdram, m + 8);
    std::uint32_t w = 0;
    // The order of the tests sets the priority. The first two need a bit in the model's flags and
    // one in the record's, the last just the record's bit 1. With model flags 0x40, record flags 5
    // pick +0x78 and record flags 1 pick +0x50. If the chosen word is 0 the method returns 0; it
    // does not try the next choice.
    if ((mf & 0x10u) && (f & 0x10u))
        w = load_u32(rdram, rec + 0xF0);
    else if ((mf & 0x40u) && (f & 4u))
        w = load_u32(rdram, rec + 0x78);
    else if (f & 1u)
        w = load_u32(rdram, rec + 0x50);
    if (w == 0) return set_ret(ctx, 0);
    // No result is set after this call, so the method returns what func_80094C4C leaves in the
    // return register.
    callv(rdram, ctx, func_80094C4C, {w});
}

// Membership method: whether the node's area is open towards the keyed node's area.
TARVO_FUNC(func_8002AFA8) {
    const std::uint32_t node = arg_u32(ctx, 0), key = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    // The area is found from word +0x20 of the node's object; the same step is done below for the
    // keyed node, so that the two areas can be compared.
    const std::uint32_t a = callv(rdram, ctx, func_80035360, {load_u32(rdram, node_object(rdram, node) + 0x20)});
    const std::uint32_t rec = callv(rdram, ctx, func_80034180, {key});
    const std::uint32_t n2 = callv(rdram, ctx, func_80035F00, {load_u32(rdram, rec + 4)});
    const std::uint32_t entry = callv(rdram, ctx, func_8002AB50, {});
    // The focus node passes regardless of areas. This test comes after the lookups for the key, so
    // those calls are made for the focus node too.
    if (node == callv(rdram, ctx, func_8002AB48, {entry})) return set_ret(ctx, 1);
    const std::uint32_t b = callv(rdram, ctx, func_80035360, {load_u32(rdram, node_object(rdram, n2) + 0x20)});
    if (b == a) return set_ret(ctx, 1);
    const std::uint32_t bo = node_object(rdram, b);
    // The table belongs to the keyed node's area and holds pairs of 8 bytes: an area, then its
    // open flag. It is searched for the node's own area, so the answer depends on the direction.
    // An area that is not listed counts as open, as does the same area on both sides.
    const std::uint32_t count = load_u32(rdram, bo + 0x3C), entries = load_u32(rdram, bo + 0x38);
    for (std::uint32_t i = 0; i < count; ++i)
        if (load_u32(rdram, entries + 8 * i) == a) return set_ret(ctx, load_u32(rdram, entries + 8 * i + 4) != 0 ? 1u : 0u);
    set_ret(ctx, 1);
}

TARVO_FUNC(func_8002B06C) { set_ret(ctx, 0); }
TARVO_FUNC(func_8002B074) { set_ret(ctx, 0); }
TARVO_FUNC(func_8002B07C) { set_ret(ctx, 0); }
TARVO_FUNC(func_8002B084) { set_ret(ctx, 0); }
TARVO_FUNC(func_8002B08C) { set_ret(ctx, 0); }
TARVO_FUNC(func_8002B094) { set_ret(ctx, 0); }
TARVO_FUNC(func_8002B09C) { set_ret(ctx, 0); }

// Position method of the second table: takes the keyed node's position and a unit value.
TARVO_FUNC(func_8002B0A4) {
    // Read before the frame is opened, since it lies on the console stack. A zero address ends the
    // method before any lookup.
    const std::uint32_t node = arg_u32(ctx, 0), unit_out = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x30);
    if (unit_out == 0) return;
    const std::uint32_t rec = callv(rdram, ctx, func_80034C6C, {node});
    // A missing record or one whose first word is 0 skips the position lookup, but the unit value
    // below is still stored.
    if (rec != 0 && load_u32(rdram, rec) != 0) {
        const std::uint32_t n2 = callv(rdram, ctx, func_80035F00, {load_u32(rdram, rec + 4)});
        callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, n2 + kNodeTransform), frame.addr(0x20)});
    }
    store_u32(rdram, unit_out, 0x10000);
}

TARVO_FUNC(func_8002B108) { set_ret(ctx, 0); }
// Stands in the second table where func_8002AFA8 stands in the first, so the membership test
// succeeds there for any pair of nodes.
TARVO_FUNC(func_8002B110) { set_ret(ctx, 1); }

// Registers the two method tables and the three node kinds built on them.
TARVO_FUNC(func_8002B118) {
    StackFrame frame(ctx, 0x40);
    // One 40-byte area in the console frame serves all the registrations in turn, so each table
    // and the kind built on it must be registered before the area is refilled.
    const std::uint32_t area = frame.addr(0x18);
    // These are console addresses of functions in this file. The position in the array decides
    // which method a function serves, so both tables must keep the same order: slot 7 is the
    // length or position method, slot 8 the flag method and slot 9 the membership method.
    static constexpr std::uint32_t first[10] = {0x8002AB80u, 0x8002ABBCu, 0x8002ABF8u, 0x8002AC34u, 0x8002AC9Cu,
                                                0x8002AD04u, 0x8002AD6Cu, 0x8002AD74u, 0x8002AEDCu, 0x8002AFA8u};
    static constexpr std::uint32_t second[10] = {0x8002B06Cu, 0x8002B074u, 0x8002B07Cu, 0x8002B084u, 0x8002B08Cu,
                                                 0x8002B094u, 0x8002B09Cu, 0x8002B0A4u, 0x8002B108u, 0x8002B110u};
    auto fill = [&](const std::uint32_t* t) {
        callv(rdram, ctx, func_800162C0, {area, 0, 40});
        for (std::uint32_t i = 0; i < 10; ++i) store_u32(rdram, area + 4 * i, t[i]);
    };
    fill(first);
    store_u32(rdram, kPropertyTable1, callv(rdram, ctx, func_800A5E64, {area}));
    // The table handle was stored one line earlier and is read back here, so the two statements
    // can't be swapped.
    store_u32(rdram, kNodeKind1, callv(rdram, ctx, func_800A609C, {area, load_u32(rdram, kPropertyTable1)}));
    fill(second);
    store_u32(rdram, kPropertyTable2, callv(rdram, ctx, func_800A5E64, {area}));
    store_u32(rdram, kNodeKind2, callv(rdram, ctx, func_800A609C, {area, load_u32(rdram, kPropertyTable2)}));
    // The area is not refilled for the third kind. It is built from the second table's functions,
    // whose slot 0 is this same address, but is paired with the first property table's handle.
    store_u32(rdram, area, 0x8002B06Cu);
    store_u32(rdram, kNodeKind3, callv(rdram, ctx, func_800A609C, {area, load_u32(rdram, kPropertyTable1)}));
    callv(rdram, ctx, func_800A61D4, {load_u32(rdram, kNodeKind1), 0x800335F0u});
    // Covers 40 bytes, or ten words, of the array that func_8002B344 writes and func_8002B358
    // reads.
    callv(rdram, ctx, func_800162C0, {kNodeKindSlots, 0, 40});
}

// ---------------------------------------------------------------------------------------
// Object component slots: the apply and release dispatchers over the eleven component
// kinds, the phase walk over the scene, object start and stop, and the snapshots.

namespace {

// Each component kind has a 24-byte entry, with the apply function's address at +0 and the release
// function's at +4.
constexpr std::uint32_t kComponentKinds = 0x800BF560u, kCurrentMatrix = 0x800E1AC4u;

// Failure report whose opening call comes after the report (the dispatchers' code 71).
void report_failure_then_open(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code) {
    StackFrame frame(ctx, 0x20);
    // Arguments 4 to 7 travel on the console stack and must be in place before the call; callv
    // supplies the four register arguments.
    frame.set_arg(rdram, 4, 0xFFFFFFFFu);
    frame.set_arg(rdram, 5, 255);
    frame.set_arg(rdram, 6, 255);
    frame.set_arg(rdram, 7, 0);
    callv(rdram, ctx, func_800781BC, {48, load_u8(rdram, kCurrentModuleId), 0, code});
    callv(rdram, ctx, func_80078054, {0});
}

// Runs the apply (offset 0) or release (offset 4) function of each filled component slot.
void dispatch(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t which) {
    const std::uint32_t rec = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    // The record starts with its eleven slots. Slots 0 and 1 are mandatory: if either is empty,
    // code 12 is reported and no component function runs.
    if (load_u32(rdram, rec) == 0 || load_u32(rdram, rec + 4) == 0) {
        report_failure(rdram, ctx, 12);
        return;
    }
    // The word behind slot 1 marks an invalid descriptor when it is all ones. Unlike the check
    // above, this one does not return after its report, and the dispatch goes on.
    if (load_u32(rdram, load_u32(rdram, rec + 4)) == 0xFFFFFFFFu) report_failure_then_open(rdram, ctx, 71);
    for (std::uint32_t i = 0; i < 11; ++i) {
        if (load_u32(rdram, rec + 4 * i) == 0) continue;
        // Both argument registers are loaded again for each slot, because the component function
        // called before may have changed them.
        set_reg(ctx, a0, rec);
        set_reg(ctx, a1, value);
        // The slot index is also the kind index. Releasing slot 2, for example, reads the function
        // address at 0x800BF560 + 48 + 4 = 0x800BF594.
        call_vram(rdram, ctx, load_u32(rdram, kComponentKinds + 24 * i + which));
    }
}

// The value reaches the component functions unchanged. The phase walk mostly passes its phase,
// while starting an object passes 4.
void apply(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t rec, std::uint32_t value) {
    callv(rdram, ctx, func_8002B418, {rec, value});
}
void release(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t rec, std::uint32_t value) {
    callv(rdram, ctx, func_8002B548, {rec, value});
}

std::uint32_t focus_node_by_call(std::uint8_t* rdram, cpu_context* ctx) {
    const std::uint32_t entry = callv(rdram, ctx, func_8002AB50, {});
    return callv(rdram, ctx, func_8002AB48, {entry});
}

// Copies the 88-byte snapshot of a node (behind its object's first record) to dst.
void copy_node_snapshot(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node, std::uint32_t dst) {
    // Node, object and first record are followed without tests, so callers check the node for 0
    // first. The 88 bytes are copied as 22 words.
    const std::uint32_t first = load_u32(rdram, node_object(rdram, node));
    const std::uint32_t src = callv(rdram, ctx, func_8007DD10, {first + 0x18, 50});
    for (std::uint32_t i = 0; i < 88; i += 4) store_u32(rdram, dst + i, load_u32(rdram, src + i));
}

void phase_over_scene(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t phase) {
    call_func(func_800A0D54, rdram, ctx);
    callv(rdram, ctx, func_8002BB3C, {phase});
    callv(rdram, ctx, func_8003E8E8, {phase});
}

}  // namespace

// The value comes first and the slot index second; the index is not range-checked.
TARVO_FUNC(func_8002B344) { store_u32(rdram, 0x800E6108u + 4 * arg_u32(ctx, 1), arg_u32(ctx, 0)); }
TARVO_FUNC(func_8002B358) { set_ret(ctx, load_u32(rdram, 0x800E6108u + 4 * arg_u32(ctx, 0))); }
TARVO_FUNC(func_8002B36C) {}

// Release walk: children first, then the node is unlinked and its components released.
TARVO_FUNC(func_8002B380) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t c = load_u32(rdram, node + kNodeFirstChild); c != 0;) {
        // The next sibling is fetched before the recursion, because the recursive call unlinks the
        // child and its own link can't be relied on afterwards.
        const std::uint32_t next = callv(rdram, ctx, func_800A2368, {c});
        callv(rdram, ctx, func_8002B380, {c});
        c = next;
    }
    callv(rdram, ctx, func_800A20E4, {node});
    if (load_u32(rdram, node + kNodeType) == 2) {
        const std::uint32_t object = node_object(rdram, node);
        // A nonzero answer from func_8003E934 keeps the components from being released, though the
        // node has already been unlinked.
        if (callv(rdram, ctx, func_8003E934, {object}) == 0) release(rdram, ctx, object, 1);
    }
}

TARVO_FUNC(func_8002B418) { dispatch(rdram, ctx, 0); }
TARVO_FUNC(func_8002B548) { dispatch(rdram, ctx, 4); }

// Re-links a pooled node into the active area and restarts it.
TARVO_FUNC(func_8002B65C) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t pool = load_u32(rdram, kAreaPoolRoot);
    const std::uint32_t object = node_object(rdram, node);
    // A node whose parent is not the pool keeps its place in the tree, and just the restart steps
    // further down apply to it.
    if (load_u32(rdram, node + kNodeParent) == pool) {
        const std::uint32_t next = load_u32(rdram, node + kNodeNext), prev = load_u32(rdram, node + kNodePrev);
        // Unlinking patches both neighbours, or the pool's first and last child at the ends. For a
        // sole child, next and prev are both 0, so both pool ends become 0.
        if (prev != 0) store_u32(rdram, prev + kNodeNext, next); else store_u32(rdram, pool + kNodeFirstChild, next);
        if (next != 0) store_u32(rdram, next + kNodePrev, prev); else store_u32(rdram, pool + kNodeLastChild, prev);
        store_u32(rdram, pool + kNodeChildCount, load_u32(rdram, pool + kNodeChildCount) - 1);
        const std::uint32_t active = load_u32(rdram, kActiveAreaRoot);
        // Byte +0x24 of the descriptor selects the end of the active area's child list: nonzero
        // puts the node first, zero puts it last. This decides its turn in walks that follow the
        // sibling links, such as func_8002C118.
        if (load_u8(rdram, load_u32(rdram, object + 4) + 0x24) != 0) {
            const std::uint32_t first = load_u32(rdram, active + kNodeFirstChild);
            store_u32(rdram, node + kNodeNext, first);
            store_u32(rdram, node + kNodePrev, 0);
            // When the active area had no children, the node becomes the last child as well as the
            // first; the other branch mirrors this.
            if (first != 0) store_u32(rdram, first + kNodePrev, node); else store_u32(rdram, active + kNodeLastChild, node);
            store_u32(rdram, active + kNodeFirstChild, node);
        } else {
            const std::uint32_t last = load_u32(rdram, active + kNodeLastChild);
            store_u32(rdram, node + kNodePrev, last);
            store_u32(rdram, node + kNodeNext, 0);
            if (last != 0) store_u32(rdram, last + kNodeNext, node); else store_u32(rdram, active + kNodeFirstChild, node);
            store_u32(rdram, active + kNodeLastChild, node);
        }
        // Parent and child count are brought up to date together with the links, so that a later
        // call finds the node outside the pool and does not unlink it twice.
        store_u32(rdram, node + kNodeParent, active);
        store_u32(rdram, active + kNodeChildCount, load_u32(rdram, active + kNodeChildCount) + 1);
    }
    const std::uint32_t pos = frame.addr(0x20);
    callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, node + kNodeTransform), pos});
    // The same buffer is passed as first and last argument, and func_80035124 then gets its
    // contents as they stand after this call.
    callv(rdram, ctx, func_8007A988, {pos, object, pos});
    callv(rdram, ctx, func_80035124, {node, pos});
    // The saved pair of words follows the current one.
    store_u32(rdram, object + 0xBC, load_u32(rdram, object + 0xB4));
    store_u32(rdram, object + 0xC0, load_u32(rdram, object + 0xB8));
    const std::uint32_t first = load_u32(rdram, object);
    // The first record is restarted when it exists and its own first word is nonzero; otherwise
    // just the object's word +0xA8 is cleared.
    if (first != 0 && load_u32(rdram, first) != 0) {
        store_u32(rdram, first + 0xA8, 0);
        callv(rdram, ctx, func_8002F1A8, {first, load_u8(rdram, first + 3)});
    }
    store_u32(rdram, object + 0xA8, 0);
}

// Stops an object.
TARVO_FUNC(func_8002B918) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80037D98, {node, node_object(rdram, node)});
    callv(rdram, ctx, func_800A5A68, {node, load_u32(rdram, kNodeKind1)});
    const std::uint32_t d = node_descriptor(rdram, node);
    const std::uint8_t f = load_u8(rdram, d + 0x25);
    // Bit 0 marks a started object. The byte changes when bit 0 is clear and bit 1 is set: 0x06
    // becomes 0x02, while 0x07 stays as it is.
    if ((f & 1u) == 0 && (f & 2u) != 0) store_u8(rdram, d + 0x25, static_cast<std::uint8_t>(f & 0xFEu & 0xFBu));
}

// Starts an object.
TARVO_FUNC(func_8002B9B0) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t object = callv(rdram, ctx, func_80035F00, {node});
    callv(rdram, ctx, func_80037D98, {node, object});
    const std::uint32_t d = load_u32(rdram, object + 4);
    std::uint8_t f = load_u8(rdram, d + 0x25);
    // An object already started is left alone, so a second start does not apply its components
    // again.
    if (f & 1u) return;
    const std::uint32_t state = load_u32(rdram, d + 0x10);
    f = static_cast<std::uint8_t>((f | 1u));
    // Bit 1 is set for every state but 5. Starting from flags 4, state 1 gives 7 and applies the
    // components, state 3 gives 7 and then 3 once bit 2 is cleared below, and state 5 gives 5 and
    // then 1.
    f = static_cast<std::uint8_t>(state != 5 ? (f | 2u) : (f & ~2u));
    store_u8(rdram, d + 0x25, f);
    if (state == 1)
        apply(rdram, ctx, object, 4);
    else
        store_u8(rdram, d + 0x25, static_cast<std::uint8_t>(load_u8(rdram, d + 0x25) & ~4u));
    callv(rdram, ctx, func_80035F00, {node});
    callv(rdram, ctx, func_800A5A68, {node, load_u32(rdram, kNodeKind1)});
}

// Starts an object now or defers it.
TARVO_FUNC(func_8002BA78) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t d = node_descriptor(rdram, node);
    // The same all-ones marker that dispatch reports as code 71. Here it stops the start.
    if (load_u32(rdram, d) == 0xFFFFFFFFu) {
        report_failure(rdram, ctx, 56);
        return;
    }
    // The descriptor's word +4, the key that func_8002C42C searches for, makes the choice: 0xFFFF
    // starts now, 0x10000 goes to func_8003EEF0.
    callv(rdram, ctx, load_u32(rdram, d + 4) < 0x10000u ? func_8002B9B0 : func_8003EEF0, {node});
}

TARVO_FUNC(func_8002BB00) {}

TARVO_FUNC(func_8002BB08) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800A0D54, rdram, ctx);
    // Phase 1 covers the active area but not the pool, unlike the phases run through
    // phase_over_scene.
    callv(rdram, ctx, func_8002C118, {1, load_u32(rdram, kActiveAreaRoot)});
    callv(rdram, ctx, func_8003E8E8, {1});
}

// A phase over the active area, then over the pool.
TARVO_FUNC(func_8002BB3C) {
    const std::uint32_t phase = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8002C118, {phase, load_u32(rdram, kActiveAreaRoot)});
    callv(rdram, ctx, func_8002C118, {phase, load_u32(rdram, kAreaPoolRoot)});
}

TARVO_FUNC(func_8002BB78) {
    StackFrame frame(ctx, 0x18);
    phase_over_scene(rdram, ctx, 3);
}

// Applies the members of a holder's chain.
TARVO_FUNC(func_8002BBA4) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t object = node_object(rdram, node);
    std::uint32_t e = load_u32(rdram, object);
    std::int32_t n = load_s32(rdram, object + 8);
    // The walk ends at the count or at the end of the chain, whichever comes first. A zero or
    // negative count visits nothing.
    for (; e != 0 && n > 0; --n) {
        const std::uint32_t m = load_u32(rdram, e);
        const std::uint32_t d = node_descriptor(rdram, m);
        // The test depends on the member's started bit: before the start, word +0xC must be
        // nonzero; after it, the state must be 0 or 1.
        const bool wanted = (load_u8(rdram, d + 0x25) & 1u) == 0 ? load_u32(rdram, d + 0xC) != 0 : load_u32(rdram, d + 0x10) <= 1;
        if (wanted && callv(rdram, ctx, func_8003E934, {m}) == 0) apply(rdram, ctx, node, 4);
        e = load_u32(rdram, e + 4);
    }
}

// Applies a holder found among an area's linked areas (or their own linked areas).
TARVO_FUNC(func_8002BC90) {
    const std::uint32_t area = arg_u32(ctx, 0), holder = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t ao = node_object(rdram, area);
    const std::uint32_t n = load_u32(rdram, ao + 0x34);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t linked = load_u32(rdram, load_u32(rdram, ao + 0x30) + 4 * i);
        // A direct link is handled at once and its own links are not searched. Otherwise the
        // search goes one level deeper and no further.
        if (linked == holder) {
            callv(rdram, ctx, func_8002BBA4, {linked});
            continue;
        }
        const std::uint32_t lo = node_object(rdram, linked);
        const std::uint32_t m = load_u32(rdram, lo + 0x34);
        // The loops don't stop at a match, so a holder reachable by two routes is handled twice.
        for (std::uint32_t j = 0; j < m; ++j)
            if (load_u32(rdram, load_u32(rdram, lo + 0x30) + 4 * j) == holder) callv(rdram, ctx, func_8002BBA4, {holder});
    }
}

TARVO_FUNC(func_8002BD78) {
    StackFrame frame(ctx, 0x18);
    // The phase walk has to finish over both areas before func_8002C904 runs.
    phase_over_scene(rdram, ctx, 2);
    call_func(func_8002C904, rdram, ctx);
}

// Resets the two snapshot records to the default record and asks for mode 8. It takes no
// argument: its caller passes none, and the records are the ones that leaving the world resets.
TARVO_FUNC(func_8002BDAC) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8007A938, {kSnapshotFirst});
    // The second record follows the first directly, 88 bytes on.
    callv(rdram, ctx, func_8007A938, {kSnapshotFirst + 88});
    store_u8(rdram, kSnapshotPending, 0);
    callv(rdram, ctx, func_800A5AB8, {load_u32(rdram, kNodeKind1)});
    request_mode(rdram, ctx, 8);
}

// Takes the snapshots of the focus node and the second node, then asks for mode 8.
TARVO_FUNC(func_8002BDFC) {
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t f = focus_node_by_call(rdram, ctx);
    const std::uint32_t g = load_u32(rdram, kSecondNode);
    // Cleared first, so the flag ends as 1 if at least one of the two nodes exists and as 0 if
    // neither does.
    store_u8(rdram, kSnapshotPending, 0);
    if (f != 0) {
        copy_node_snapshot(rdram, ctx, f, kSnapshotFirst);
        // With a nonzero first argument, the focus node's snapshot also overwrites that node's
        // transform, which has the same 88-byte size. The second argument works the same way for
        // the second node.
        if (a != 0) copy_node_snapshot(rdram, ctx, f, load_u32(rdram, a + kNodeTransform));
        store_u8(rdram, kSnapshotPending, 1);
    }
    if (g != 0) {
        copy_node_snapshot(rdram, ctx, g, kSnapshotSecond);
        if (b != 0) copy_node_snapshot(rdram, ctx, g, load_u32(rdram, b + kNodeTransform));
        store_u8(rdram, kSnapshotPending, 1);
    }
    callv(rdram, ctx, func_800A5AB8, {load_u32(rdram, kNodeKind1)});
    request_mode(rdram, ctx, 8);
}

TARVO_FUNC(func_8002C0EC) {
    StackFrame frame(ctx, 0x18);
    phase_over_scene(rdram, ctx, 4);
}

// Phase walk: children first, then the node's components by its state.
TARVO_FUNC(func_8002C118) {
    const std::uint32_t phase = arg_u32(ctx, 0), node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    callv(rdram, ctx, func_800A24E0, {node});
    // The current matrix pointer is read after func_800A24E0 has run for this node, and the 88
    // bytes are copied before the children are visited, so a parent's transform is up to date when
    // its children are handled.
    const std::uint32_t matrix = load_u32(rdram, kCurrentMatrix), dst = load_u32(rdram, node + kNodeTransform);
    for (std::uint32_t i = 0; i < 88; i += 4) store_u32(rdram, dst + i, load_u32(rdram, matrix + i));
    callv(rdram, ctx, func_800A2430, {node});
    for (std::uint32_t c = load_u32(rdram, node + kNodeFirstChild); c != 0; c = load_u32(rdram, c + kNodeNext))
        callv(rdram, ctx, func_8002C118, {phase, c});
    call_func(func_800A2570, rdram, ctx);
    const std::uint32_t object = node_object(rdram, node), type = load_u32(rdram, node + kNodeType);
    // A node may lack an object if its type has bit 0x1 or 0x100 set. For other types code 10 is
    // reported, and the walk carries on.
    if (object == 0 && (type & 0x101u) == 0) report_failure(rdram, ctx, 10);
    if (type == 2) {
        // The unsigned subtraction covers both ends in one test: phase 0 wraps to 0xFFFFFFFF and
        // fails just as phase 6 does.
        if (phase - 1u >= 5u) {
            report_failure(rdram, ctx, 11);
            return;
        }
        const std::uint32_t d = load_u32(rdram, object + 4);
        const std::uint32_t state = load_u32(rdram, d + 0x10);
        const bool started = (load_u8(rdram, d + 0x25) & 1u) != 0;
        switch (phase) {
        case 2:
            // Phase 2 applies the components whatever the object's state or started bit.
            apply(rdram, ctx, object, phase);
            break;
        case 1:
        case 3:
            // States below 5 apply, and state 5 applies until the object is started. In phase 3,
            // state 4 passes the value 2 in place of 3.
            if (state < 5 || (state == 5 && !started))
                apply(rdram, ctx, object, (phase == 3 && state == 4) ? 2u : phase);
            else
                release(rdram, ctx, object, phase);
            // Refreshed after either branch, from the object's first record by way of its word
            // +0x14.
            store_u32(rdram, node + 0x34, load_u32(rdram, load_u32(rdram, load_u32(rdram, object) + 0x14) + 0x24));
            break;
        default:  // 4 and 5
            // Stricter than phases 1 and 3: state 4 releases, and a started object in state 3 or 5
            // releases too. A started object in state 3 is thus applied in phase 3 but released in
            // phase 4.
            if (state <= 2 || ((state == 3 || state == 5) && !started))
                apply(rdram, ctx, object, phase);
            else
                release(rdram, ctx, object, phase);
            break;
        }
    }
    callv(rdram, ctx, func_800A24E0, {node});
    call_func(func_800A2570, rdram, ctx);
    // Runs for any node type whose object has word +8 filled, after the children and the node's
    // own components.
    if (object != 0 && load_u32(rdram, object + 8) != 0) callv(rdram, ctx, func_80031998, {object, phase});
}
