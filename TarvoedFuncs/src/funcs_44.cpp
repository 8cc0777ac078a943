// Translated game functions, file 44 of the table order (50 per file).
#include <utility>

#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_scene.hpp"

using namespace tarvo::kit;
using namespace tarvoed::scene;

// ---------------------------------------------------------------------------------------
// Membership lists (16-byte links: element, next, prev, list header; headers of first, last
// and count): the plain unlink, moves to the front of the primary list and to the secondary list.

// Takes the link a0 off its list (the light list's copy of the plain unlink): the neighbours
// are joined, the header's count drops and its ends move off the link; the link's three
// words are cleared also when it was on no list.
TARVO_FUNC(func_8009E94C) { list_unlink(rdram, arg_u32(ctx, 0)); }

// Unlinks a1, then puts it at the front of the primary list of owner a0.
TARVO_FUNC(func_8009E87C) {
    // The links carry no copy of the owner: the list header lives inside the block that owner + 4
    // points to, at kPrimaryList.
    const std::uint32_t owner = arg_u32(ctx, 0), l = arg_u32(ctx, 1);
    // The unlink comes first so that a link already on this list is not counted twice, and it
    // leaves the link's prev at 0, which is what a front link needs. Moving B to the front of A, B
    // first gives A alone with count 1, then B, A with count 2.
    list_unlink(rdram, l);
    auto header = [&] { return load_u32(rdram, owner + 4) + kPrimaryList; };
    // The old first link is read here and again below, so the header's first word may change only
    // after both uses. On an empty list this stores 0.
    store_u32(rdram, l + kLinkNext, load_u32(rdram, header() + kHdrFirst));
    store_u32(rdram, l + kLinkList, header());
    // Emptiness is judged by the last word. On a list with entries the old front gets its back
    // pointer and last stays; on an empty one the new link becomes last as well.
    if (load_u32(rdram, header() + kHdrLast) != 0)
        store_u32(rdram, load_u32(rdram, header() + kHdrFirst) + kLinkPrev, l);
    else
        store_u32(rdram, header() + kHdrLast, l);
    // Storing this before the branch above would make that branch set the new link's prev to the
    // link itself.
    store_u32(rdram, header() + kHdrFirst, l);
    store_u32(rdram, header() + kHdrCount, load_u32(rdram, header() + kHdrCount) + 1);
}

// Unlinks a1, then appends it to the secondary list (data + 0x14) of owner a0.
TARVO_FUNC(func_8009E9CC) {
    const std::uint32_t owner = arg_u32(ctx, 0), l = arg_u32(ctx, 1);
    // As in the front insert, the link must be off its old list before the header is read. If it
    // was the last entry here, the unlink has already moved last back to its predecessor.
    list_unlink(rdram, l);
    auto header = [&] { return load_u32(rdram, owner + 4) + kSecondaryList; };
    // The old last link becomes the predecessor; next stays 0 from the unlink, which marks the end
    // for a walk. Appending C to A, B sets C.prev = B, B.next = C, last = C and count 3.
    store_u32(rdram, l + kLinkPrev, load_u32(rdram, header() + kHdrLast));
    store_u32(rdram, l + kLinkList, header());
    // This is the mirror of the front insert: emptiness is judged by the first word, and an empty
    // list takes the link as both ends.
    if (load_u32(rdram, header() + kHdrFirst) != 0)
        store_u32(rdram, load_u32(rdram, header() + kHdrLast) + kLinkNext, l);
    else
        store_u32(rdram, header() + kHdrFirst, l);
    // The old last is still needed by the branch above, so the header's last word is replaced
    // after it.
    store_u32(rdram, header() + kHdrLast, l);
    store_u32(rdram, header() + kHdrCount, load_u32(rdram, header() + kHdrCount) + 1);
}

// ---------------------------------------------------------------------------------------
// Box zone accessors.

// v0 = the secondary byte of zone node a0's payload.
TARVO_FUNC(func_8009F2BC) { set_ret(ctx, load_u8(rdram, load_u32(rdram, arg_u32(ctx, 0) + kPayload) + kZoneSecondary)); }

// v0 = 1 when node a0 is 0 or the last of its sibling list.
TARVO_FUNC(func_8009F2C8) {
    // The call returns the sibling that follows the node, so a result of 0 stands for the end of
    // the list.
    const std::uint32_t next = callv(rdram, ctx, func_800A2368, {arg_u32(ctx, 0)});
    set_ret(ctx, next == 0 ? 1u : 0u);
}

// f0 = the zone's fade distance (payload + 0x60).
TARVO_FUNC(func_8009F2E8) { set_ret_f32(ctx, load_f32(rdram, load_u32(rdram, arg_u32(ctx, 0) + kPayload) + kZoneFade)); }

// Addresses of a ZoneData's box corners.
TARVO_FUNC(func_8009F2F4) { set_ret(ctx, arg_u32(ctx, 0) + kZoneMin); }
TARVO_FUNC(func_8009F2FC) { set_ret(ctx, arg_u32(ctx, 0) + kZoneMax); }

// ---------------------------------------------------------------------------------------
// Transform stacks.

// v0 = the scene stack's top entry.
TARVO_FUNC(func_800A01B0) { set_ret(ctx, load_u32(rdram, kSceneTop)); }

// v0 = a new 88-byte heap copy of the active transform.
TARVO_FUNC(func_800A0CF0) {
    // The caller owns the new block. The copy is separate from the stack entry it was taken from,
    // so later changes to one do not reach the other.
    const std::uint32_t block = callv(rdram, ctx, func_80080184, {kXformSize});
    callv(rdram, ctx, func_8007A938, {block});
    set_ret(ctx, block);
}

// Makes the pointer stack's base entry; the top globals are left as they are.
TARVO_FUNC(func_800A0D24) {
    // func_800A0CF0 takes no arguments, so it is called directly and its block address is picked
    // up from v0.
    call_func(func_800A0CF0, rdram, ctx);
    store_u32(rdram, kPtrStack, ret_u32(ctx));
    // Depth is a count of entries, so the top entry sits at index depth - 1: depth 1 means the
    // base at index 0.
    store_u32(rdram, kPtrDepth, 1);
    set_ret(ctx, 1);
}

// Per-frame reset: the base entry takes the active transform and is the only entry.
TARVO_FUNC(func_800A0D54) {
    // func_800A0D24 must have run before this, because the base block is refilled in place and not
    // allocated here. Depth stays at 0 while the block is filled and becomes 1 afterwards, which
    // drops whatever entries were left on the stack.
    store_u32(rdram, kPtrDepth, 0);
    callv(rdram, ctx, func_8007A938, {load_u32(rdram, kPtrStack)});
    store_u32(rdram, kPtrDepth, 1);
    // Both top globals are kept equal to the top entry by the reset, the pushes and the pop; a
    // change to the stack that skipped one of them would leave readers with an old transform.
    store_u32(rdram, kTopTransform, load_u32(rdram, kPtrStack));
    store_u32(rdram, kTopCopy, load_u32(rdram, kPtrStack));
    set_ret(ctx, 1);
}

// Pushes the base entry again (back to world space).
TARVO_FUNC(func_800A0DB8) {
    // Depth is also the index of the next free slot, so it has to be checked against kStackLimit
    // before the store. At the limit the slot would lie just past the array.
    const std::int32_t depth = load_s32(rdram, kPtrDepth);
    if (depth == static_cast<std::int32_t>(kStackLimit)) {
        stack_stop(rdram, ctx, 80);
        return;
    }
    // The base pointer is pushed, not a copy of its transform, so both entries name the same
    // block. With depth 3, slot 3 gets the base and depth becomes 4; a later pop goes back to slot
    // 2.
    const std::uint32_t base = load_u32(rdram, kPtrStack);
    store_u32(rdram, kPtrStack + 4u * static_cast<std::uint32_t>(depth), base);
    store_u32(rdram, kPtrDepth, static_cast<std::uint32_t>(depth + 1));
    store_u32(rdram, kTopTransform, base);
    store_u32(rdram, kTopCopy, base);
    set_ret(ctx, 1);
}

// Pops the pointer stack; the top globals take the new top entry.
TARVO_FUNC(func_800A0E48) {
    // An empty stack is refused before depth is lowered, so the stored count does not go below 0
    // here.
    const std::int32_t depth = load_s32(rdram, kPtrDepth);
    if (depth == 0) {
        stack_stop(rdram, ctx, 96);
        return;
    }
    // The new top is one below the new depth: from depth 3, depth becomes 2 and the top is read
    // from slot 1. The popped slot keeps its old pointer until the next push overwrites it.
    const std::int32_t d = depth - 1;
    store_u32(rdram, kPtrDepth, static_cast<std::uint32_t>(d));
    // From depth 1 this reads the word before the stack, as the console does.
    const std::uint32_t top = load_u32(rdram, kPtrStack + 4u * static_cast<std::uint32_t>(d - 1));
    store_u32(rdram, kTopTransform, top);
    store_u32(rdram, kTopCopy, top);
    set_ret(ctx, 1);
}

// Pushes the transform a0 on the pointer stack.
TARVO_FUNC(func_800A0EC0) {
    // The address itself is stored, so the transform must stay in place and valid until the
    // matching pop.
    const std::uint32_t t = arg_u32(ctx, 0);
    const std::int32_t depth = load_s32(rdram, kPtrDepth);
    // The limit test comes before any store, so a refused push leaves the stack and both top
    // globals as they were.
    if (depth == static_cast<std::int32_t>(kStackLimit)) {
        stack_stop(rdram, ctx, 127);
        return;
    }
    store_u32(rdram, kPtrStack + 4u * static_cast<std::uint32_t>(depth), t);
    store_u32(rdram, kPtrDepth, static_cast<std::uint32_t>(depth + 1));
    store_u32(rdram, kTopTransform, t);
    store_u32(rdram, kTopCopy, t);
    set_ret(ctx, 1);
}

// Starts the scene stack with the view's camera transform (entry 1).
TARVO_FUNC(func_800A0F58) {
    // The scene stack holds whole 88-byte transforms by value, unlike the pointer stack. Depth
    // doubles as the index of the top entry, so the first one goes to entry 1 and depth 0 means
    // empty.
    const std::uint32_t view = arg_u32(ctx, 0);
    store_u32(rdram, kSceneDepth, 0);
    // The camera transform is reached through two pointers: view + 0x68 leads to a word that holds
    // the record's address, and the transform starts 0x0C bytes into that record.
    const std::uint32_t rec = load_u32(rdram, load_u32(rdram, view + 0x68));
    const std::uint32_t entry1 = kSceneStack + kXformSize;
    // The copy cuts the tie to the view: later changes to the camera record do not affect a walk
    // already under way.
    copy_words(rdram, entry1, rec + 0x0C, kXformSize);
    store_u32(rdram, kSceneDepth, 1);
    store_u32(rdram, kSceneTop, entry1);
    set_ret(ctx, 1);
}

// Pushes the composition of the current top and the node transform a0.
TARVO_FUNC(func_800A0FF8) {
    const std::uint32_t t = arg_u32(ctx, 0);
    const std::int32_t depth = load_s32(rdram, kSceneDepth);
    // Depth 0 is refused along with a full stack, because a composition needs a parent entry.
    // func_800A0F58 has to supply entry 1 before the first push.
    if (depth == static_cast<std::int32_t>(kStackLimit) || depth == 0) {
        stack_stop(rdram, ctx, 195);
        return;
    }
    // At depth 2 the current top is at kSceneStack + 176 and the new entry at kSceneStack + 264.
    // The parent entry is just read, so a pop can return to it without any recomputation.
    const std::uint32_t cur = kSceneStack + kXformSize * static_cast<std::uint32_t>(depth);
    const std::uint32_t next = cur + kXformSize;
    callv(rdram, ctx, func_8007B4E4, {next, cur, t});
    // The top pointer and depth move after the composition is written, so they do not name an
    // unfinished entry while func_8007B4E4 runs.
    store_u32(rdram, kSceneTop, next);
    store_u32(rdram, kSceneDepth, static_cast<std::uint32_t>(depth + 1));
    set_ret(ctx, 1);
}

// Pops the scene stack; reaching depth 0 passes the (silent) warning routine.
TARVO_FUNC(func_800A10C4) {
    const std::int32_t depth = load_s32(rdram, kSceneDepth);
    if (depth == 0) {
        stack_stop(rdram, ctx, 213);
        return;
    }
    // No transform data is moved by a pop. The entry below is still intact, and its address
    // follows from the new depth, for example entry 2 at offset 176 when leaving depth 3.
    const std::int32_t d = depth - 1;
    store_u32(rdram, kSceneDepth, static_cast<std::uint32_t>(d));
    // The pop still completes after this call: the top is then the address of entry 0, which
    // func_800A0F58 does not fill.
    if (d == 0) callv(rdram, ctx, func_800047A0, {kStackWarn, kStackFile, 217});
    store_u32(rdram, kSceneTop, kSceneStack + kXformSize * static_cast<std::uint32_t>(d));
    set_ret(ctx, 1);
}

// ---------------------------------------------------------------------------------------
// Scene nodes: records and links.

// v0 = 1 when a0 is not 0.
TARVO_FUNC(func_800A1DA0) { set_ret(ctx, arg_u32(ctx, 0) != 0 ? 1u : 0u); }

// payload = a1; type = a2, or 1 (a2 too) when the payload is 0.
TARVO_FUNC(func_800A1DA8) {
    // The payload is stored as given, and the type is forced to 1 without one, so code that looks
    // at types other than 1 can expect a payload from this setter.
    const std::uint32_t node = arg_u32(ctx, 0), payload = arg_u32(ctx, 1);
    std::uint32_t kind = arg_u32(ctx, 2);
    store_u32(rdram, node + kPayload, payload);
    if (payload == 0) {
        kind = 1;
        set_reg(ctx, a2, 1);
    }
    store_u32(rdram, node + kType, kind);
}

// Sets (byte a1 not 0) or clears the lights-off bit 0x20000; v0 = the new flags.
TARVO_FUNC(func_800A20B4) {
    const std::uint32_t node = arg_u32(ctx, 0);
    std::uint32_t f = load_u32(rdram, node + kFlags);
    // Just the low byte of a1 counts, so 0x100 clears the bit while 0x101 sets it. The other flag
    // bits are kept.
    f = (arg_u32(ctx, 1) & 0xFF) != 0 ? (f | 0x20000u) : (f & ~0x20000u);
    store_u32(rdram, node + kFlags, f);
    set_ret(ctx, f);
}

namespace {

// Takes a node out of its parent's child list; its three links become 0.
void node_unlink(std::uint8_t* rdram, std::uint32_t n) {
    // For children A, B, C, removing B gives A.next = C and C.prev = A. An end node has 0 on one
    // side, and that side's store is skipped.
    const std::uint32_t next = load_u32(rdram, n + kNext), prev = load_u32(rdram, n + kPrev);
    if (next != 0) store_u32(rdram, next + kPrev, prev);
    if (prev != 0) store_u32(rdram, prev + kNext, load_u32(rdram, n + kNext));
    const std::uint32_t parent = load_u32(rdram, n + kParent);
    // A node without a parent has no count or end pointers to correct, so unlinking a detached
    // node changes nothing outside it.
    if (parent != 0) {
        store_u32(rdram, parent + kChildCount, load_u32(rdram, parent + kChildCount) - 1);
        // The parent's ends are moved using the node's own links, so those links must still be
        // intact here. For an only child both links are 0, and the parent ends with first and last
        // both 0.
        if (load_u32(rdram, parent + kFirstChild) == n) store_u32(rdram, parent + kFirstChild, load_u32(rdram, n + kNext));
        if (load_u32(rdram, parent + kLastChild) == n) store_u32(rdram, parent + kLastChild, load_u32(rdram, n + kPrev));
    }
    // Clearing the links makes a second unlink harmless: it finds no neighbours and no parent to
    // change.
    store_u32(rdram, n + kNext, 0);
    store_u32(rdram, n + kPrev, 0);
    store_u32(rdram, n + kParent, 0);
}

// Steps 2-8 of node creation on the zeroed 60 bytes at n.
void init_node(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t n) {
    // The loop treats the fields from kFirstChild to kParent as consecutive words; adding a field
    // between them would have it cleared too.
    for (std::uint32_t o = kFirstChild; o <= kParent; o += 4) store_u32(rdram, n + o, 0);
    // With payload 0 the setter ignores the type passed and stores 1, so new nodes start as type
    // 1.
    callv(rdram, ctx, func_800A1DA8, {n, 0, 0});
    store_u32(rdram, n + kBounds, 0);
    // All bits are set because the draw walks AND this word with the mask from above: a new node
    // takes nothing away from its parent's mask.
    store_u32(rdram, n + kRenderFlags, 0xFFFFFFFFu);
    // The world transform is a separate heap block owned by the node, not part of the node record.
    call_func(func_800A0CF0, rdram, ctx);
    const std::uint32_t world = ret_u32(ctx);
    store_u32(rdram, n + kWorld, world);
    // The block was already filled when it was made; the active transform is written to it a
    // second time through its address.
    callv(rdram, ctx, func_8007A938, {world});
    callv(rdram, ctx, func_800A2430, {n});
    store_u32(rdram, n + kAlpha, 0x437F0000u);  // 255.0
    // This setter keeps the other flag bits, so it depends on the flags word already being zero.
    callv(rdram, ctx, func_800A20B4, {n, 0});
}

}  // namespace

// Unlinks the node from its siblings and parent.
TARVO_FUNC(func_800A20E4) { node_unlink(rdram, arg_u32(ctx, 0)); }

// Unlinks the node but leaves its next link, so a walk of the child list can go on.
TARVO_FUNC(func_800A2164) {
    // The next link is saved before the unlink clears it and put back afterwards. The caller can
    // therefore detach the current child and still step on from it, while its prev and parent read
    // 0.
    const std::uint32_t n = arg_u32(ctx, 0);
    const std::uint32_t next = load_u32(rdram, n + kNext);
    node_unlink(rdram, n);
    store_u32(rdram, n + kNext, next);
}

// v0 = a new scene node.
TARVO_FUNC(func_800A21E8) {
    // The node takes two allocations in all: this record, and the world transform made in
    // init_node.
    const std::uint32_t n = callv(rdram, ctx, func_80080184, {kNodeSize});
    init_node(rdram, ctx, n);
    set_ret(ctx, n);
}

// v0 = the first of a0 nodes made as one block.
TARVO_FUNC(func_800A2278) {
    const std::int32_t count = arg_s32(ctx, 0);
    // The records share one allocation while each node still gets a world transform of its own.
    // For a count of 3 the block is 180 bytes with nodes at offsets 0, 60 and 120, so the nodes
    // cannot be released one by one. With count 0 the loop does not run.
    const std::uint32_t block = callv(rdram, ctx, func_80080184, {kNodeSize * static_cast<std::uint32_t>(count)});
    for (std::int32_t i = 0; i < count; ++i) init_node(rdram, ctx, block + kNodeSize * static_cast<std::uint32_t>(i));
    set_ret(ctx, block);
}

// ---------------------------------------------------------------------------------------
// Active-node table and nesting.

// Clears bits 0x21 of the nodes in use and empties the table, the nesting and the saved stack.
TARVO_FUNC(func_800A1DBC) {
    // Bit 0x20 is what func_800A1E4C tests for membership, so it must be cleared together with the
    // count; otherwise these nodes could not be entered again. Nodes held in the saved arrays are
    // not visited by this walk.
    const std::int32_t count = load_s32(rdram, kActiveCount);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t n = load_u32(rdram, kActiveNodes + 4u * static_cast<std::uint32_t>(i));
        store_u32(rdram, n + kFlags, load_u32(rdram, n + kFlags) & ~0x21u);
    }
    // The table slots keep their old addresses. Readers have to go by the count, as func_800A1E1C
    // does.
    store_u32(rdram, kActiveCount, 0);
    store_u8(rdram, kNestLevel, 0);
    store_u32(rdram, kSavedCount, 0);
}

// v0 = entry a0 of the table, 0 when a0 is negative or not below the count.
TARVO_FUNC(func_800A1E1C) {
    // The index is compared as a signed number, so -1 gives 0 and does not turn into a huge
    // offset.
    const std::int32_t i = arg_s32(ctx, 0);
    set_ret(ctx, i >= 0 && i < load_s32(rdram, kActiveCount) ? load_u32(rdram, kActiveNodes + 4u * static_cast<std::uint32_t>(i)) : 0u);
}

// Adds node a0 (marked with bits 0x21; a full table leaves it marked but not entered).
TARVO_FUNC(func_800A1E4C) {
    const std::uint32_t n = arg_u32(ctx, 0);
    const std::uint32_t f = load_u32(rdram, n + kFlags);
    // The mark prevents duplicates: a node that has it is taken as already entered and nothing
    // changes.
    if ((f & 0x20u) != 0) return;
    // Besides membership, the marks steer other walks in this file: func_800A032C and
    // func_800A046C skip nodes with 0x20, and the ray cast func_800A12DC skips nodes with 0x1.
    store_u32(rdram, n + kFlags, f | 0x21u);
    const std::int32_t count = load_s32(rdram, kActiveCount);
    // The last usable index is kActiveCapacity - 1, so a node is entered while the count is at
    // most that.
    if (count <= static_cast<std::int32_t>(kActiveCapacity) - 1) {
        store_u32(rdram, kActiveNodes + 4u * static_cast<std::uint32_t>(count), n);
        store_u32(rdram, kActiveCount, static_cast<std::uint32_t>(count + 1));
    }
}

// Removes node a0: the last entry moves into its slot.
TARVO_FUNC(func_800A1E94) {
    const std::uint32_t n = arg_u32(ctx, 0);
    const std::uint32_t f = load_u32(rdram, n + kFlags);
    if ((f & 0x20u) == 0) return;
    // The mask is the complement of 0x21. The marks go even when the node turns out not to be in
    // the table, which covers a node that was marked while the table was full.
    store_u32(rdram, n + kFlags, f & 0xFFFFFFDEu);
    if (load_s32(rdram, kActiveCount) == 0) return;
    // The search runs over the whole capacity and not just up to the count; reaching the capacity
    // means the node has no slot.
    std::uint32_t slot = 0;
    while (slot < kActiveCapacity && load_u32(rdram, kActiveNodes + 4u * slot) != n) ++slot;
    if (slot == kActiveCapacity) return;
    // Order is not kept. Removing A from A, B, C gives c = 2, moves C into slot 0 and clears slot
    // 2, leaving C, B. A loop over the table by index must allow for the entry that has moved into
    // the freed slot.
    const std::int32_t c = load_s32(rdram, kActiveCount) - 1;
    store_u32(rdram, kActiveCount, static_cast<std::uint32_t>(c));
    const std::uint32_t last = kActiveNodes + 4u * static_cast<std::uint32_t>(c);
    if (c != 0) store_u32(rdram, kActiveNodes + 4u * slot, load_u32(rdram, last));
    // The vacated slot is cleared because the search above looks beyond the count and would
    // otherwise find an old address there.
    store_u32(rdram, last, 0);
}

// Enters (a0 not 0) or leaves a nesting level of the table. The saved arrays hold 32 entries;
// an enter that would go past them stops the game instead of writing over the next globals.
TARVO_FUNC(func_800A1F28) {
    if (arg_u32(ctx, 0) != 0) {
        const std::int32_t count = load_s32(rdram, kActiveCount);
        // The whole set is checked before anything is moved. With 30 saved and 3 active, 33 is
        // over 32 and the function leaves with the table, level and saved arrays unchanged.
        if (count > 0 && load_s32(rdram, kSavedCount) + count > static_cast<std::int32_t>(kSavedCapacity)) {
            call_func(func_8008498C, rdram, ctx);
            return;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            // Each active node is pushed on the saved arrays together with the level it belongs
            // to. That number is what lets a later leave tell its own nodes from those of outer
            // levels.
            const std::uint32_t k = load_u32(rdram, kSavedCount);
            store_u32(rdram, kSavedNodes + 4u * k, load_u32(rdram, kActiveNodes + 4u * static_cast<std::uint32_t>(i)));
            store_u8(rdram, kSavedLevels + k, load_u8(rdram, kNestLevel));
            store_u32(rdram, kSavedCount, k + 1);
        }
        // The inner level starts with an empty table. The nodes keep their 0x21 marks while saved,
        // so func_800A1E4C will not enter them a second time.
        if (count > 0) store_u32(rdram, kActiveCount, 0);
        // The level rises after the saves, so the entries carry the outer level's number.
        store_u8(rdram, kNestLevel, static_cast<std::uint8_t>(load_u8(rdram, kNestLevel) + 1));
        return;
    }
    // The level drops first, so that it equals the number stored with the nodes saved by the
    // matching enter.
    store_u8(rdram, kNestLevel, static_cast<std::uint8_t>(load_u8(rdram, kNestLevel) - 1));
    // With nothing saved at all, the current table is left as it is and is not emptied.
    if (load_s32(rdram, kSavedCount) == 0) return;
    // The inner level's entries are dropped by the count alone; their flag bits are not touched
    // here.
    store_u32(rdram, kActiveCount, 0);
    // Entries come off the end while their level matches, so they return in reverse. A and B saved
    // at level 0 come back as B, A, and the first entry of another level ends the loop.
    for (;;) {
        const std::int32_t k = load_s32(rdram, kSavedCount);
        if (k <= 0 || load_u8(rdram, kSavedLevels + static_cast<std::uint32_t>(k - 1)) != load_u8(rdram, kNestLevel)) break;
        const std::uint32_t n = load_u32(rdram, kSavedNodes + 4u * static_cast<std::uint32_t>(k - 1));
        // A node for which this call returns 0 is taken off the saved arrays but not put back in
        // the table, so the restored table can be shorter than the saved one.
        if (callv(rdram, ctx, func_80035FA4, {n}) != 0) {
            const std::uint32_t c = load_u32(rdram, kActiveCount);
            store_u32(rdram, kActiveNodes + 4u * c, n);
            store_u32(rdram, kActiveCount, c + 1);
        }
        // The count drops for both outcomes of the check above; without that the loop would meet
        // the same entry forever.
        store_u32(rdram, kSavedCount, static_cast<std::uint32_t>(k - 1));
    }
}

// ---------------------------------------------------------------------------------------
// Normal smoothing across mesh seams.

namespace {

// The geometry of a mesh child: the payload of a mesh node (1024), the payload's first word
// for a mesh instance (8).
std::uint32_t seam_geometry(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node, std::uint32_t type) {
    // The caller has to pass one of the two types named above: any type other than 1024 takes the
    // instance route.
    const std::uint32_t payload = load_u32(rdram, node + kPayload);
    return type == 1024 ? payload : callv(rdram, ctx, func_8007A884, {payload});
}

}  // namespace

// Welds the seam normals of every child section of level root a0.
TARVO_FUNC(func_8009EAA0) {
    const std::uint32_t root = arg_u32(ctx, 0);
    for (std::uint32_t c = load_u32(rdram, root + kFirstChild); c != 0; c = load_u32(rdram, c + kNext))
        callv(rdram, ctx, func_8009EADC, {c});
}

// Gives each pair of coinciding vertices (one in a mesh of section a0, one in the same kind of
// mesh of an adjacent section) whose normals differ the normalised sum of their normals.
TARVO_FUNC(func_8009EADC) {
    const std::uint32_t n = arg_u32(ctx, 0), d = load_u32(rdram, n + kPayload);
    // The frame is scratch space in game memory, needed because func_8009F124 writes its result
    // through an address. The two vectors lie 16 bytes apart and hold 12 bytes each.
    StackFrame frame(ctx, 0x48);
    const std::uint32_t n1 = frame.addr(0x18), n2 = frame.addr(0x28);
    for (std::uint32_t c = load_u32(rdram, n + kFirstChild); c != 0; c = load_u32(rdram, c + kNext)) {
        const std::uint32_t type = load_u32(rdram, c + kType);
        if (type != 1024 && type != 8) continue;
        const std::uint32_t m1 = seam_geometry(rdram, ctx, c, type);
        // The word at +0x34 is the vertex count. Every vertex is compared with every vertex of
        // each matching neighbour mesh, so the work grows with the product of the counts.
        for (std::int32_t i = 0; i < load_s32(rdram, m1 + 0x34); ++i) {
            // The adjacency list has 8-byte entries with the neighbour's node in the second word,
            // and its length is at d + 0x24.
            const std::uint32_t adj = load_u32(rdram, d + 0x20);
            for (std::int32_t e = 0; e < load_s32(rdram, d + 0x24); ++e) {
                const std::uint32_t a = load_u32(rdram, adj + 8u * static_cast<std::uint32_t>(e) + 4);
                for (std::uint32_t h = load_u32(rdram, a + kFirstChild); h != 0; h = load_u32(rdram, h + kNext)) {
                    // Mesh nodes are welded to mesh nodes and instances to instances; a pair of
                    // mixed types is passed over even where the vertices meet.
                    if (load_u32(rdram, h + kType) != type) continue;
                    const std::uint32_t m2 = seam_geometry(rdram, ctx, h, type);
                    for (std::int32_t k = 0; k < load_s32(rdram, m2 + 0x34); ++k) {
                        // Word 0 of a geometry is the position array, 12 bytes per vertex: vertex
                        // 5 is at offset 60.
                        const std::uint32_t p1 = load_u32(rdram, m1) + 12u * static_cast<std::uint32_t>(i);
                        const std::uint32_t p2 = load_u32(rdram, m2) + 12u * static_cast<std::uint32_t>(k);
                        // Positions must match exactly, with no tolerance. A seam whose two sides
                        // differ in the last bit of one coordinate is not welded.
                        bool same = true, differ = false;
                        for (std::uint32_t w = 0; w < 12; w += 4) same = same && load_f32(rdram, p1 + w) == load_f32(rdram, p2 + w);
                        if (!same) continue;
                        // Word 1 is the normal array, indexed like the positions.
                        const std::uint32_t q1 = load_u32(rdram, m1 + 4) + 12u * static_cast<std::uint32_t>(i);
                        const std::uint32_t q2 = load_u32(rdram, m2 + 4) + 12u * static_cast<std::uint32_t>(k);
                        // Equal normals are left alone. A pair welded from one section therefore
                        // costs no more than the comparison when it is met again from the other
                        // side, unless another weld has changed one of them since.
                        for (std::uint32_t w = 0; w < 12; w += 4) differ = differ || !(load_f32(rdram, q1 + w) == load_f32(rdram, q2 + w));
                        if (!differ) continue;
                        // The stored normals serve just for the comparison. The new one is built
                        // from the triangles on both sides, and because the cross products are not
                        // normalised, larger triangles weigh more.
                        callv(rdram, ctx, func_8009F124, {n1, static_cast<std::uint32_t>(i), m1});
                        callv(rdram, ctx, func_8009F124, {n2, static_cast<std::uint32_t>(k), m2});
                        float s[3];
                        for (std::uint32_t w = 0; w < 3; ++w) s[w] = load_f32(rdram, n1 + 4 * w) + load_f32(rdram, n2 + 4 * w);
                        // Normals that cancel exactly give a zero sum, which is stored as it is
                        // and not divided by a zero length.
                        if (s[0] != 0.0f || s[1] != 0.0f || s[2] != 0.0f) {
                            const float len = sqrt_s(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
                            // The squares of very small components can underflow to 0 although the
                            // sum is not zero, so the length needs its own test. An ordinary sum
                            // of (2, 0, 2) has length about 2.83 and becomes about (0.707, 0,
                            // 0.707).
                            if (len != 0.0f) {
                                const float inv = 1.0f / len;
                                for (float& v : s) v = v * inv;
                            }
                        }
                        // Both sides get the same three values, which removes the shading step at
                        // the seam and makes the comparison above succeed on a later pass.
                        const std::uint32_t r1 = load_u32(rdram, m1 + 4) + 12u * static_cast<std::uint32_t>(i);
                        const std::uint32_t r2 = load_u32(rdram, m2 + 4) + 12u * static_cast<std::uint32_t>(k);
                        for (std::uint32_t w = 0; w < 3; ++w) {
                            store_f32(rdram, r1 + 4 * w, s[w]);
                            store_f32(rdram, r2 + 4 * w, s[w]);
                        }
                    }
                }
            }
        }
    }
}

// Writes to a0 the unnormalised sum of the cross products of the triangles of geometry a2
// that use vertex a1 (each triangle once).
TARVO_FUNC(func_8009F124) {
    // The sum is kept in local variables and written to dst once at the end, so a vertex that no
    // triangle uses yields (0, 0, 0).
    const std::uint32_t dst = arg_u32(ctx, 0), v = arg_u32(ctx, 1), g = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t cross = frame.addr(0x18);
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (std::int32_t i = 0; i < load_s32(rdram, g + 0x38); ++i) {
        // Two parallel arrays describe the sub-meshes: kinds at g + 0x0C and record addresses at g
        // + 0x10. Kind 1 is the one read here as index triples; others do not contribute to the
        // normal.
        if (load_u32(rdram, load_u32(rdram, g + 0x0C) + 4u * static_cast<std::uint32_t>(i)) != 1) continue;
        const std::uint32_t sm = load_u32(rdram, load_u32(rdram, g + 0x10) + 4u * static_cast<std::uint32_t>(i));
        // A record holds its triangle count at +4 and its triples at +0x0C, three words per
        // triangle.
        for (std::int32_t t = 0; t < load_s32(rdram, sm + 4); ++t) {
            const std::uint32_t tri = load_u32(rdram, sm + 0x0C) + 12u * static_cast<std::uint32_t>(t);
            const std::uint32_t ia = load_u32(rdram, tri), ib = load_u32(rdram, tri + 4), ic = load_u32(rdram, tri + 8);
            // One test covers all three corners, so a triangle that names the vertex twice is
            // still added once. The cross product of such a triangle is zero in any case.
            if (ia != v && ib != v && ic != v) continue;
            const std::uint32_t pos = load_u32(rdram, g);
            callv(rdram, ctx, func_800802F0, {cross, pos + 12u * ia, pos + 12u * ib, pos + 12u * ic});
            for (std::uint32_t w = 0; w < 3; ++w) sum[w] = sum[w] + load_f32(rdram, cross + 4 * w);
        }
    }
    for (std::uint32_t w = 0; w < 3; ++w) store_f32(rdram, dst + 4 * w, sum[w]);
}

// ---------------------------------------------------------------------------------------
// Blob shadows.

// kind[a1] = 128 and sub-mesh a1 of mesh a0 = a new zeroed 16-byte record (v0).
TARVO_FUNC(func_8009F310) {
    // The kind and the record address go into the two parallel arrays under the same index, so
    // both arrays must already have room for index i.
    const std::uint32_t mesh = arg_u32(ctx, 0), i = arg_u32(ctx, 1);
    store_u32(rdram, load_u32(rdram, mesh + 0x0C) + 4 * i, 128);
    const std::uint32_t r = callv(rdram, ctx, func_80080184, {16});
    store_u32(rdram, load_u32(rdram, mesh + 0x10) + 4 * i, r);
    // Three words are cleared here; func_8009F6BC then fills all four words of the record it gets
    // back.
    store_u32(rdram, r, 0);
    store_u32(rdram, r + 4, 0);
    store_u32(rdram, r + 8, 0);
    set_ret(ctx, r);
}

// Makes the shadow material and the ten work meshes; clears the slot tables.
TARVO_FUNC(func_8009F378) {
    const std::uint32_t res = callv(rdram, ctx, func_80001E58, {0, 0x8000, 36});
    const std::uint32_t h = load_u32(rdram, kShadowMaterialHolder);
    // The holder is cleared before func_80087DF0 receives it, and the material address is then
    // read back from its first word.
    for (std::uint32_t w = 0; w < 16; w += 4) store_u32(rdram, h + w, 0);
    callv(rdram, ctx, func_80087DF0, {h});
    const std::uint32_t m = load_u32(rdram, h);
    store_u32(rdram, m, 0x7FF);
    // The halfword is taken from res while it is still held; res is passed to func_800025B8 just
    // below and is not used after that.
    store_u32(rdram, m + 0x1C, callv(rdram, ctx, func_800F9DDC, {load_u16(rdram, res + 0x0C)}));
    store_u32(rdram, m + 4, 0);
    callv(rdram, ctx, func_800025B8, {res});
    store_u32(rdram, kShadowMaterialSet, h);
    store_u32(rdram, kShadowMaterial, m);
    for (std::uint32_t i = 0; i < kShadowSlots; ++i) {
        // The address of the table word is passed, and the mesh address is read back from it on
        // the next line.
        callv(rdram, ctx, func_80080DD4, {kShadowWorkMeshes + 4 * i, 100, 1});
        const std::uint32_t mesh = load_u32(rdram, kShadowWorkMeshes + 4 * i);
        callv(rdram, ctx, func_8007F6F0, {mesh, kShadowWorkSubmeshes + 4 * i, 48, 100});
        callv(rdram, ctx, func_8007F824,
              {load_u32(rdram, kShadowWorkMeshes + 4 * i), load_u32(rdram, kShadowWorkSubmeshes + 4 * i),
               load_u32(rdram, kShadowMaterialSet)});
        // Zero means not built yet: func_8009F6BC makes a slot's vertices, list and mesh the first
        // time that slot is used.
        store_u32(rdram, kShadowVertices + 4 * i, 0);
        store_u32(rdram, kShadowLists + 4 * i, 0);
        store_u32(rdram, kShadowMeshes + 4 * i, 0);
    }
    // This copy is what func_8009F550 puts back into kShadowMaterialSet before it draws a shadow.
    store_u32(rdram, kShadowMaterialSaved, load_u32(rdram, kShadowMaterialSet));
}

// Forgets the slots' blocks (they are made again on next use).
TARVO_FUNC(func_8009F4FC) {
    // The three tables must be cleared together. A mesh keeps the addresses of its vertices and
    // list, so clearing just the vertices would make new buffers while the old mesh went on
    // pointing to the earlier ones.
    for (std::uint32_t i = 0; i < kShadowSlots; ++i) {
        store_u32(rdram, kShadowVertices + 4 * i, 0);
        store_u32(rdram, kShadowLists + 4 * i, 0);
        store_u32(rdram, kShadowMeshes + 4 * i, 0);
    }
}

// Frame start: no shadows made yet.
TARVO_FUNC(func_8009F544) { store_u16(rdram, kShadowCount, 0); }

// Draws the current slot's shadow mesh (sp+0x10) at the slot position.
TARVO_FUNC(func_8009F550) {
    // The mesh is the fifth argument and comes from the caller's stack, so it is read before this
    // function sets up its own frame.
    const std::uint32_t dc = arg_u32(ctx, 0), flags = arg_u32(ctx, 3), mesh = arg_u32(rdram, ctx, 4);
    // The count doubles as the index of the shadow being drawn, which is why the caller raises it
    // after this call and not before.
    const std::uint32_t k = static_cast<std::uint32_t>(load_s16(rdram, kShadowCount));
    StackFrame frame(ctx, 0x20);
    store_u32(rdram, kShadowMaterialSet, load_u32(rdram, kShadowMaterialSaved));
    // The base entry goes on top first, so the slot transform is built from world space and not
    // from whatever node is being drawn.
    call_func(func_800A0DB8, rdram, ctx);
    // Each slot has its own 88-byte transform, so pushing its address stays valid while other
    // slots are filled; slot 2 is at offset 176.
    const std::uint32_t t = kShadowTransforms + kXformSize * k;
    callv(rdram, ctx, func_8007A938, {t});
    callv(rdram, ctx, func_8007D0B8, {t, kShadowPositions + 12 * k});
    callv(rdram, ctx, func_800A0EC0, {t});
    // The override is a global read by other drawing code, so the previous value is kept and put
    // back instead of being set to 0.
    const std::uint8_t saved = load_u8(rdram, kModelDrawOverride);
    store_u8(rdram, kModelDrawOverride, 1);
    // The OR forces a fixed set of bits on and the AND takes bit 0x8 off last, whatever the caller
    // passed: flags of 0x8 become 0xF7FC4000.
    callv(rdram, ctx, func_8008D818, {dc, mesh, (flags | 0xF7FC0000u | 0x4000u) & ~0x8u});
    store_u8(rdram, kModelDrawOverride, saved);
    // Two entries were pushed above, the base and the slot transform, so the closing call is made
    // twice.
    call_func(func_800A2570, rdram, ctx);
    call_func(func_800A2570, rdram, ctx);
}

// f0 = z of the plane through point a0 with normal a1 at (a3, sp+0x10); a2 = 1 / normal z.
TARVO_FUNC(func_8009F674) {
    const std::uint32_t h = arg_u32(ctx, 0), nrm = arg_u32(ctx, 1);
    const float inv = arg_f32(rdram, ctx, 2), x = arg_f32(rdram, ctx, 3), y = arg_f32(rdram, ctx, 4);
    // The plane equation solved for z: z = hz - (nx * (x - hx) + ny * (y - hy)) / nz. With the
    // point at (0, 0, 10), normal (0.6, 0, 0.8) and inverse 1.25, the query (4, 0) gives t = 2.4
    // and z = 7. The caller must not pass a normal with z = 0.
    const float t = load_f32(rdram, nrm) * (x - load_f32(rdram, h)) + load_f32(rdram, nrm + 4) * (y - load_f32(rdram, h + 4));
    set_ret_f32(ctx, load_f32(rdram, h + 8) - t * inv);
}

namespace {

// The object record of a scene node (payload + 0x04).
std::uint32_t object_of(const std::uint8_t* rdram, std::uint32_t node) {
    // The node's type is not checked here, so the caller has to know that its payload has an
    // object record at +4.
    return load_u32(rdram, load_u32(rdram, node + kPayload) + 4);
}

}  // namespace

// Makes and draws one blob shadow under caster a1 standing in zone a2 (a0 draw context,
// a3 draw flags); at most 10 per frame.
TARVO_FUNC(func_8009F6BC) {
    const std::uint32_t dc = arg_u32(ctx, 0), caster = arg_u32(ctx, 1), zone = arg_u32(ctx, 2), dflags = arg_u32(ctx, 3);
    if ((load_u32(rdram, caster + kFlags) & 0x20u) != 0) return;
    // Bit 0x04 must be set for an object to cast a shadow. The same bit is required of the objects
    // that receive one, and of objects drawn by func_800A046C.
    if ((load_u8(rdram, object_of(rdram, caster) + kObjDrawBits) & 0x04u) == 0) return;
    // Objects with flag 0x200000 have fade distances of their own (see func_800A046C); for these a
    // result of 0 in f0 means no shadow.
    if ((callv(rdram, ctx, func_80035F34, {caster}) & 0x200000u) != 0) {
        call_func(func_8007E890, rdram, ctx);
        if (ret_f32(ctx) == 0.0f) return;
    }
    // The flag is set before the slot limit is tested, so it is also set for a caster that finds
    // all ten slots taken.
    store_u32(rdram, kShadowFrameFlag, 1);
    const std::int32_t k = load_s16(rdram, kShadowCount);
    if (k >= static_cast<std::int32_t>(kShadowSlots)) return;
    const std::uint32_t slot = static_cast<std::uint32_t>(k);
    StackFrame frame(ctx, 0x80);
    // These are out-parameters and vectors in game memory: ray start, ray vector, hit point, hit
    // normal, node hit, two box corners and the lifted shadow centre.
    const std::uint32_t s = frame.addr(0x20), v = frame.addr(0x2C), hp = frame.addr(0x38), nr = frame.addr(0x44),
                        hit_node = frame.addr(0x50), bmin = frame.addr(0x54), bmax = frame.addr(0x60), h = frame.addr(0x6C);

    // The parts that stay the same are written once per slot: texture coordinates, colour and the
    // drawing list. Later frames rewrite just the first six bytes of each vertex.
    if (load_u32(rdram, kShadowVertices + 4 * slot) == 0) {
        const std::uint32_t vb = callv(rdram, ctx, func_8007E6B8, {64});
        store_u32(rdram, kShadowVertices + 4 * slot, vb);
        const std::uint32_t dl = callv(rdram, ctx, func_8007E6B8, {40});
        store_u32(rdram, kShadowLists + 4 * slot, dl);
        // The coordinates go round the square in the order of the corners c[0] to c[3] computed
        // further down, so the two orders have to be changed together.
        static constexpr std::uint16_t kTex[4][2] = {{0, 0}, {0x800, 0}, {0x800, 0x800}, {0, 0x800}};
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::uint32_t e = vb + 16 * i;
            store_u16(rdram, e + 6, 0);
            store_u16(rdram, e + 8, kTex[i][0]);
            store_u16(rdram, e + 10, kTex[i][1]);
            store_u32(rdram, e + 12, 0xFFFFFFFFu);
        }
        // The list holds the vertex buffer's address, so the two blocks belong together. The
        // address goes in without its 0x80000000 base: a buffer at 0x80200000 is written as
        // 0x00200000.
        const std::uint32_t words[10] = {0xB6000000u, 0x00003000u, 0x0400103Fu, vb - 0x80000000u, 0xE7000000u, 0,
                                         0xB1000602u, 0x00020604u, 0xB8000000u, 0};
        for (std::uint32_t w = 0; w < 10; ++w) store_u32(rdram, dl + 4 * w, words[w]);
    }

    callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, caster + kWorld), s});
    // Starting above the caster's origin keeps a floor at or slightly above that origin within the
    // ray. For an origin at z = 10 the ray runs from 11.8 down to -2.7.
    store_f32(rdram, s + 8, load_f32(rdram, s + 8) + std::bit_cast<float>(0x3FE66666u));  // + 1.8
    store_f32(rdram, v, 0.0f);
    store_f32(rdram, v + 4, 0.0f);
    store_f32(rdram, v + 8, std::bit_cast<float>(0xC1680000u));  // -14.5
    // The two extents may be negative, so their absolute values are used; the larger one sets the
    // shadow's size below.
    const std::uint32_t ext = load_u32(rdram, load_u32(rdram, caster + kPayload));
    const float e1 = abs_s(load_f32(rdram, ext + 0xC4)), e2 = abs_s(load_f32(rdram, ext + 0xC8));
    // func_800A12DC skips non-object nodes that have a flag in this mask. It is a global that
    // keeps its value between casts, so it is set before each group of them.
    store_u32(rdram, kRayExclude, 0);
    // For a unit normal a z above 0.5 means the surface leans less than 60 degrees from level;
    // steeper surfaces and undersides do not take a shadow.
    const float half = std::bit_cast<float>(0x3F000000u);
    bool found = false;
    // One cast against `root`; a hit shortens v, so later casts find only nearer surfaces.
    auto cast = [&](std::uint32_t root) {
        // The two stack arguments are set for every cast because slot 4 is also used by the box
        // test and the plane query in this function.
        frame.set_arg(rdram, 4, nr);
        frame.set_arg(rdram, 5, hit_node);
        const std::uint32_t r = callv(rdram, ctx, func_800A180C, {s, v, root, hp});
        const bool up = r != 0 && load_f32(rdram, nr + 8) > half;
        return std::pair<bool, bool>{r != 0, up};
    };
    // An object takes a shadow when flag 0x200 is set and its draw bit 0x04 is on.
    auto receiver = [&](std::uint32_t m) {
        return (callv(rdram, ctx, func_80035F34, {m}) & 0x200u) != 0 && (load_u8(rdram, object_of(rdram, m) + kObjDrawBits) & 0x04u) != 0;
    };
    const std::uint32_t parent = load_u32(rdram, caster + kParent);
    // A caster attached to an object is tested against that object alone. If the parent does not
    // take shadows, found stays false and nothing is drawn.
    if (parent != 0 && (load_u32(rdram, parent + kType) & 0x2u) != 0) {
        if (receiver(parent)) found = cast(parent).second;
    } else {
        const std::uint32_t zd = load_u32(rdram, zone + kPayload);
        for (std::uint32_t l = load_u32(rdram, zd + kZoneMembers + kHdrFirst); l != 0; l = load_u32(rdram, l + kLinkNext)) {
            const std::uint32_t m = load_u32(rdram, l + kLinkElement);
            // The cast stands on the left of the OR so that it runs even when found is already
            // true. With the operands swapped, the first hit would stop the search and a nearer
            // surface could be missed.
            if (m != caster && receiver(m)) found = cast(m).second || found;
        }
        // While the zone itself is cast, parts of it with flag 0x80 are skipped together with
        // their subtrees; the mask goes back to 0 for the objects of the second zones.
        store_u32(rdram, kRayExclude, 0x80);
        found = cast(zone).second || found;
        store_u32(rdram, kRayExclude, 0);
        for (std::int32_t i = 0; i < load_s32(rdram, zd + kZoneSecondCount); ++i) {
            const std::uint32_t z2 = load_u32(rdram, load_u32(rdram, zd + kZoneSecond) + 4u * static_cast<std::uint32_t>(i));
            const std::uint32_t d2 = load_u32(rdram, z2 + kPayload);
            // A zone's members are tried only if the ray meets the zone's box. The vector has
            // already been shortened by earlier hits, so zones lying wholly beyond the nearest
            // surface drop out here.
            callv(rdram, ctx, func_8009E240, {d2, bmin});
            callv(rdram, ctx, func_8009E25C, {d2, bmax});
            frame.set_arg(rdram, 4, 0);
            if ((callv(rdram, ctx, func_8005E5CC, {s, v, bmin, bmax}) & 0xFF) == 0) continue;
            for (std::uint32_t l = load_u32(rdram, d2 + kZoneMembers + kHdrFirst); l != 0; l = load_u32(rdram, l + kLinkNext)) {
                const std::uint32_t m = load_u32(rdram, l + kLinkElement);
                if (receiver(m)) found = cast(m).second || found;
            }
        }
        // The geometry of neighbouring zones is tried last, with the same exclusion as the
        // caster's own zone.
        store_u32(rdram, kRayExclude, 0x80);
        for (std::int32_t i = 0; i < load_s32(rdram, zd + kZoneNeighbourCount); ++i)
            found = cast(load_u32(rdram, load_u32(rdram, zd + kZoneNeighbours) + 4u * static_cast<std::uint32_t>(i))).second || found;
    }
    // Each hit overwrites the normal, but found remembers any earlier good one. If a floor with
    // normal z 1.0 is followed by a nearer wall with 0.2, found is still true, and this second
    // test is what rejects the wall.
    if (!found || !(load_f32(rdram, nr + 8) > half)) return;

    const float e = e1 >= e2 ? e1 : e2;
    // The corners lie on the axes, so sqrt(2) * e is the half diagonal of a square with half side
    // e. The divisor shrinks it with height: for e = 1 and a drop of 1.8 the size is 1.414 / 1.54,
    // about 0.92; for a drop of 10 it is 1.414 / 4, about 0.35.
    const float size = (std::bit_cast<float>(0x3FB504F3u) * e) /
                       (1.0f + std::bit_cast<float>(0x3E99999Au) * (load_f32(rdram, s + 8) - load_f32(rdram, hp + 8)));
    // The centre is raised slightly off the surface so that the shadow does not lie in the same
    // plane as the ground.
    const float lift = std::bit_cast<float>(0x3CF5C28Fu);  // 0.03
    const float hx = load_f32(rdram, hp), hy = load_f32(rdram, hp + 4), hz = load_f32(rdram, hp + 8) + lift;
    store_f32(rdram, h, hx);
    store_f32(rdram, h + 4, hy);
    store_f32(rdram, h + 8, hz);
    // The normal's z is above 0.5 at this point, so the division is in range; the inverse is
    // computed once and shared by both plane queries.
    const float inv_nz = 1.0f / load_f32(rdram, nr + 8);
    // Float arguments go through integer registers and the stack as bit patterns, hence the casts;
    // y is the fifth argument and takes stack slot 4.
    auto plane_z = [&](float x, float y) {
        frame.set_arg_f32(rdram, 4, y);
        callv(rdram, ctx, func_8009F674, {h, nr, std::bit_cast<std::uint32_t>(inv_nz), std::bit_cast<std::uint32_t>(x)});
        return ret_f32(ctx);
    };
    float c[4][3];
    // Two corners are fitted to the ground plane, one along +y and one along +x, so the shadow
    // follows a slope.
    c[0][0] = hx;
    c[0][1] = hy + size;
    c[0][2] = plane_z(c[0][0], c[0][1]);
    c[1][0] = hx + size;
    c[1][1] = hy;
    c[1][2] = plane_z(c[1][0], c[1][1]);
    const float hv[3] = {hx, hy, hz};
    // The other two are mirrored through the centre. The plane passes through the centre, so the
    // mirrored corners lie in it as well: with the centre at y = 5 and size 1, the corner at y = 6
    // gives one at y = 4.
    for (int a = 0; a < 3; ++a) {
        c[2][a] = 2.0f * hv[a] - c[0][a];
        c[3][a] = 2.0f * hv[a] - c[1][a];
    }
    const std::uint32_t vb = load_u32(rdram, kShadowVertices + 4 * slot);
    const float thousand = 1000.0f;
    for (const int i : {0, 2, 1, 3}) {
        const std::uint32_t ev = vb + 16u * static_cast<std::uint32_t>(i);
        // Positions are stored relative to the centre as 16-bit thousandths, cut toward zero, so
        // an offset of 0.918 becomes about 918 and offsets must stay under 32.768. The absolute
        // place comes from the slot position at draw time.
        store_u16(rdram, ev, static_cast<std::uint16_t>(trunc_w_s((c[i][0] - hx) * thousand)));
        store_u16(rdram, ev + 2, static_cast<std::uint16_t>(trunc_w_s((c[i][1] - hy) * thousand)));
        // The centre's height already contains the lift, and the corner heights gain it once more
        // here.
        store_u16(rdram, ev + 4, static_cast<std::uint16_t>(trunc_w_s(((c[i][2] - hz) + lift) * thousand)));
    }

    // The mesh is made after the vertices and list because its record stores their addresses. It
    // is kept for later frames, which change just the vertex positions.
    if (load_u32(rdram, kShadowMeshes + 4 * slot) == 0) {
        callv(rdram, ctx, func_80080DD4, {kShadowMeshes + 4 * slot, 0, 1});
        const std::uint32_t mesh = load_u32(rdram, kShadowMeshes + 4 * slot);
        const std::uint32_t sub = callv(rdram, ctx, func_8009F310, {mesh, 0});
        store_u32(rdram, sub, load_u32(rdram, kShadowMaterial));
        store_u32(rdram, sub + 4, load_u32(rdram, kShadowVertices + 4 * slot));
        store_u32(rdram, sub + 8, load_u32(rdram, kShadowLists + 4 * slot));
        store_u32(rdram, sub + 0x0C, 2);
        // This is the same factor of 1000 used to store the vertex positions, so the two must be
        // changed together.
        store_f32(rdram, mesh + 0x28, thousand);
        store_u16(rdram, mesh + 0x30, 0xFFFF);
        store_u16(rdram, mesh + 0x32, 0);
        // The word at +0x34 is the vertex count, as read in func_8009EADC, and matches the four
        // corners.
        store_u32(rdram, mesh + 0x34, 4);
    }
    // func_8009F550 takes the place of the shadow from this table and not from an argument, so it
    // must be filled before the call.
    copy_words(rdram, kShadowPositions + 12 * slot, h, 12);
    store_u16(rdram, kDrawAlpha, 255);
    frame.set_arg(rdram, 4, load_u32(rdram, kShadowMeshes + 4 * slot));
    callv(rdram, ctx, func_8009F550, {dc, caster, zone, dflags});
    // The slot is used up only now, after the draw; an early return above leaves it free for the
    // next caster.
    store_u16(rdram, kShadowCount, static_cast<std::uint16_t>(k + 1));
}

// ---------------------------------------------------------------------------------------
// Scene-graph draw and visibility traversal.

namespace {

// Objects AND their render flags with (mask | kObjectMask), so the mask from above can take away
// just the bits missing here, 0x039A0804. The other bits depend on the object's own flags.
constexpr std::uint32_t kObjectMask = 0xFC65F7FBu;

// The halfword at the flags word's address is its upper half, so 0x2 here is the bit 0x20000 that
// func_800A20B4 sets: 0x00020000 reads as 0x0002. It is not the 0x2 that the walks test on the
// full word to hide a node.
bool lights_off_bit(const std::uint8_t* rdram, std::uint32_t node) { return (load_u16(rdram, node + kFlags) & 0x2u) != 0; }
void lights_switch(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t on) { callv(rdram, ctx, func_80087BE8, {on}); }
// Stores the object's drawn state: flag 0x800 of its flags word and bit 0x20 of +0x25.
void mark_drawn(std::uint8_t* rdram, std::uint32_t obj, std::uint32_t& flags, bool drawn) {
    // The two marks have opposite senses: 0x800 is set when the object is not drawn, 0x20 when it
    // is. The whole flags word is written back from the caller's copy, which must therefore be
    // current, and the caller's copy is updated too.
    std::uint8_t bits = load_u8(rdram, obj + kObjDrawBits);
    if (drawn) {
        flags &= ~0x800u;
        bits = static_cast<std::uint8_t>(bits | 0x20u);
    } else {
        flags |= 0x800u;
        bits = static_cast<std::uint8_t>(bits & ~0x20u);
    }
    store_u8(rdram, obj + kObjDrawBits, bits);
    store_u32(rdram, obj + kObjFlags, flags);
}
// The motion-state query of an object node; its three results are handed to the empty hook.
std::uint32_t light_state(std::uint8_t* rdram, cpu_context* ctx, const StackFrame& frame, std::uint32_t node) {
    // The results go into the calling function's frame at 0x18, 0x19 and 0x1C, so a caller must
    // leave those bytes free; func_800A0914 puts its own vector at 0x24 for that reason.
    const std::uint32_t b1 = frame.addr(0x18), b2 = frame.addr(0x19), w = frame.addr(0x1C);
    const std::uint32_t u = callv(rdram, ctx, func_800331D8, {node, b1, b2, w}) & 0xFF;
    callv(rdram, ctx, func_800A28C0, {load_u8(rdram, b1), load_u8(rdram, b2), load_u32(rdram, w)});
    return u;
}

}  // namespace

// Level walk: draws the node when its cull code (a3) is not 0 and it passes the mask (a2),
// then walks each child whose box the view meets (or that carries flag 0x200).
TARVO_FUNC(func_800A01BC) {
    const std::uint32_t view = arg_u32(ctx, 0), node = arg_u32(ctx, 1), mask = arg_u32(ctx, 2), code = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t bmin = frame.addr(0x20), bmax = frame.addr(0x2C);
    // The mask can just lose bits on the way down, since each node passes its own flags ANDed with
    // what it received.
    const std::uint32_t f = load_u32(rdram, node + kRenderFlags) & mask;
    callv(rdram, ctx, func_800A258C, {node});
    // A node that is hidden, culled or masked out is not drawn itself, but its children are still
    // walked.
    if (code != 0 && passes(f) && (load_u32(rdram, node + kFlags) & 0x2u) == 0) callv(rdram, ctx, func_800A28C8, {view, node, f});
    for (std::uint32_t c = load_u32(rdram, node + kFirstChild); c != 0; c = load_u32(rdram, c + kNext)) {
        const std::uint32_t b = load_u32(rdram, c + kBounds);
        // A child without a box cannot be tested, so it gets a non-zero code and counts as
        // visible.
        std::uint32_t child_code = 64;
        if (b != 0) {
            // The box is moved in a scratch copy so that the node's own bounds stay as they are.
            copy_words(rdram, bmin, b, 12);
            copy_words(rdram, bmax, b + 12, 12);
            const std::uint32_t w = load_u32(rdram, c + kWorld);
            // A world transform whose first word is 1 leaves the box where it is. Otherwise just
            // the translation at +4 is added; rotation is not applied, so the box stays aligned to
            // the axes.
            if (load_u32(rdram, w) != 1) {
                for (std::uint32_t k = 0; k < 12; k += 4) {
                    const float t = load_f32(rdram, w + 4 + k);
                    store_f32(rdram, bmin + k, load_f32(rdram, bmin + k) + t);
                    store_f32(rdram, bmax + k, load_f32(rdram, bmax + k) + t);
                }
            }
            child_code = callv(rdram, ctx, func_8007EFB4, {view, bmin, bmax, code});
            // A culled child with flag 0x200 is still walked, but with code 0: it is not drawn
            // itself, while its own children get their test.
            if (child_code == 0 && (load_u32(rdram, c + kFlags) & 0x200u) == 0) continue;
        }
        // The parent's code went into the box test and the child's own code goes down, so every
        // level starts from what is known about the one above.
        callv(rdram, ctx, func_800A01BC, {view, c, f, child_code});
    }
    callv(rdram, ctx, func_800A25A8, {node});
}

// Draws a subtree below an object: the node (with its light) and its non-object children.
TARVO_FUNC(func_800A032C) {
    const std::uint32_t view = arg_u32(ctx, 0), node = arg_u32(ctx, 1), mask = arg_u32(ctx, 2);
    // This return comes before the node is pushed, so it needs no matching pop.
    if ((load_u32(rdram, node + kFlags) & 0x20u) != 0) return;
    StackFrame frame(ctx, 0x28);
    callv(rdram, ctx, func_800A258C, {node});
    if (lights_off_bit(rdram, node)) lights_switch(rdram, ctx, 0);
    // The light is set for the node and its children together and taken back after the last child;
    // without a light neither call is made.
    const std::uint32_t light = callv(rdram, ctx, func_80033210, {node});
    if (light != 0) callv(rdram, ctx, func_800874EC, {view, light});
    const std::uint32_t f = load_u32(rdram, node + kRenderFlags) & mask;
    if (passes(f) && (load_u32(rdram, node + kFlags) & 0x2u) == 0) callv(rdram, ctx, func_800A28C8, {view, node, f});
    // Type 2 nodes are objects and are left out; they are drawn through func_800A046C, which
    // handles their visibility and marks.
    for (std::uint32_t c = load_u32(rdram, node + kFirstChild); c != 0; c = load_u32(rdram, c + kNext))
        if (load_u32(rdram, c + kType) != 2) callv(rdram, ctx, func_800A032C, {view, c, f});
    if (light != 0) callv(rdram, ctx, func_80087538, {view, 1});
    if (lights_off_bit(rdram, node)) lights_switch(rdram, ctx, 1);
    callv(rdram, ctx, func_800A25A8, {node});
}

// Draws one object node: visibility by its sphere (a3 = level, 127 = no test), its own fade
// distances, its drawn mark, its model and its non-object children.
TARVO_FUNC(func_800A046C) {
    const std::uint32_t view = arg_u32(ctx, 0), node = arg_u32(ctx, 1), mask = arg_u32(ctx, 2);
    std::uint32_t level = arg_u32(ctx, 3);
    store_u32(rdram, kModelDrawWord, 0);
    store_u8(rdram, kModelDrawFlag, 0);
    const std::uint32_t obj = object_of(rdram, node);
    // The object record is read before the tests, so the node must be an object. An object skipped
    // here keeps its earlier drawn mark, unlike the hidden case below.
    if ((load_u32(rdram, node + kFlags) & 0x20u) != 0 || (load_u8(rdram, obj + kObjDrawBits) & 0x04u) == 0) return;
    StackFrame frame(ctx, 0x40);
    std::uint32_t flags = callv(rdram, ctx, func_80035F34, {node});
    // A hidden object is recorded as not drawn before leaving, so readers of the mark do not see
    // the last frame's state.
    if ((load_u32(rdram, node + kFlags) & 0x2u) != 0) {
        mark_drawn(rdram, obj, flags, false);
        return;
    }
    const std::uint32_t parent = load_u32(rdram, node + kParent);
    // The parent's transform goes on first only when the parent is an object that asks for it; the
    // node is then composed on top. The result is kept in a flag so that the end pops exactly what
    // was pushed.
    const bool push_parent = parent != 0 && load_u32(rdram, parent + kType) == 2 &&
                             load_u8(rdram, object_of(rdram, parent) + kObjPushParent) != 0;
    if (push_parent) callv(rdram, ctx, func_800A258C, {parent});
    callv(rdram, ctx, func_800A258C, {node});
    const std::uint32_t sphere = load_u32(rdram, node + kBounds);
    const float radius = sphere != 0 ? load_f32(rdram, sphere + 0x0C) : 0.0f;
    const bool own_fade = (flags & 0x200000u) != 0;
    float saved_far = 0.0f, saved_len = 0.0f;
    std::uint32_t saved_flags = 0, saved_render = 0;
    // The current far distance and fade length are read back in f0 and set through f12, in pairs
    // of calls. Both are saved because they are shared by everything drawn after this object.
    if (own_fade) {
        call_func(func_8007E830, rdram, ctx);
        saved_far = ret_f32(ctx);
        call_func(func_8007E848, rdram, ctx);
        saved_len = ret_f32(ctx);
        const float e = static_cast<float>(callv(rdram, ctx, func_80035F88, {node}));
        const float s = static_cast<float>(callv(rdram, ctx, func_80035F6C, {node}));
        // With own start 20 and end 30: no current distance (0) gives far 30 and length 10; a
        // current 25 cuts this to far 25 and length 5; a current 15 lies before the start, so the
        // current values stay.
        bool set = true;
        float far = e, len = e - s;
        if (saved_far == 0.0f) {
        } else if (saved_far > s) {
            far = saved_far < e ? saved_far : e;
            len = far - s;
        } else {
            set = false;
        }
        if (set) {
            set_fpr_f32(ctx, 12, far);
            call_func(func_8007E83C, rdram, ctx);
            set_fpr_f32(ctx, 12, len);
            call_func(func_8007E854, rdram, ctx);
        }
        // Both words are saved whole and written back at the end, so other changes made to them
        // while the object is drawn do not last.
        saved_flags = load_u32(rdram, node + kFlags);
        saved_render = load_u32(rdram, node + kRenderFlags);
        // Clearing these bits turns the no-test level 127 into 79, so an object with its own fade
        // still gets the sphere test below.
        level &= ~0x30u;
        store_u32(rdram, node + kFlags, saved_flags | 0x10000u);
        store_u32(rdram, node + kRenderFlags, saved_render & ~0x8u);
    }
    // The sphere test returns a new level, and 0 means out of view. Without a sphere, or at level
    // 127, the object counts as visible.
    if (level != 127 && sphere != 0) {
        frame.set_arg(rdram, 4, level);
        level = callv(rdram, ctx, func_8007EF44,
                      {view, sphere, std::bit_cast<std::uint32_t>(radius), load_u32(rdram, node + kWorld)});
    } else {
        level = 127;
    }
    // Bit 0x8 was taken off the render flags for fading. When the fade stands at exactly 1.0 the
    // saved word is put back before f is formed, so the object is drawn with its normal flags.
    if (load_f32(rdram, kObjectFade) == 1.0f && (load_u32(rdram, obj + kObjFlags) & 0x200000u) != 0)
        store_u32(rdram, node + kRenderFlags, saved_render);
    const std::uint32_t f = load_u32(rdram, node + kRenderFlags) & (mask | kObjectMask);
    const bool drawn = passes(f) && (load_u32(rdram, node + kFlags) & 0x2u) == 0 && level != 0;
    // The mark is stored even for an object without children, although nothing is drawn for it
    // below.
    mark_drawn(rdram, obj, flags, drawn);
    if (drawn && load_s32(rdram, node + kChildCount) > 0) {
        // A non-zero state switches the lights off for the whole object and skips its own light.
        // The closing code tests the same u and light, so each switch and light call is undone by
        // its partner.
        const std::uint32_t u = light_state(rdram, ctx, frame, node);
        std::uint32_t light = 0;
        if (u != 0) {
            lights_switch(rdram, ctx, 0);
        } else {
            if (lights_off_bit(rdram, node)) lights_switch(rdram, ctx, 0);
            light = callv(rdram, ctx, func_80033210, {node});
            if (light != 0) callv(rdram, ctx, func_800874EC, {view, light});
        }
        // The object's model is drawn first, then the nodes attached to it, which inherit f as
        // their mask.
        callv(rdram, ctx, func_8008DB04, {node, view});
        for (std::uint32_t c = load_u32(rdram, node + kFirstChild); c != 0; c = load_u32(rdram, c + kNext))
            if (load_u32(rdram, c + kType) != 2) callv(rdram, ctx, func_800A032C, {view, c, f});
        if (u != 0) {
            lights_switch(rdram, ctx, 1);
        } else {
            if (light != 0) callv(rdram, ctx, func_80087538, {view, 1});
            if (lights_off_bit(rdram, node)) lights_switch(rdram, ctx, 1);
        }
        callv(rdram, ctx, func_800A28C0, {0, 0, 0, 0});
    }
    if (own_fade) {
        set_fpr_f32(ctx, 12, saved_far);
        call_func(func_8007E83C, rdram, ctx);
        set_fpr_f32(ctx, 12, saved_len);
        call_func(func_8007E854, rdram, ctx);
        // The flags go back before the pops and after all drawing, since the drawing relies on the
        // temporary bits.
        store_u32(rdram, node + kFlags, saved_flags);
        store_u32(rdram, node + kRenderFlags, saved_render);
    }
    // The pops run in the reverse order of the pushes: the node first, then its parent.
    callv(rdram, ctx, func_800A25A8, {node});
    if (push_parent) callv(rdram, ctx, func_800A25A8, {parent});
}

// Visibility walk: marks each object with children as seen or not seen without drawing its
// model; other nodes are drawn when they pass the mask.
TARVO_FUNC(func_800A0914) {
    const std::uint32_t view = arg_u32(ctx, 0), node = arg_u32(ctx, 1), mask = arg_u32(ctx, 2);
    std::uint32_t level = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t centre = frame.addr(0x24);
    callv(rdram, ctx, func_800A258C, {node});
    if (load_u32(rdram, node + kType) == 2) {
        // An object without children is neither tested nor marked, so its drawn state stays as it
        // was.
        if (load_s32(rdram, node + kChildCount) > 0) {
            const std::uint32_t sphere = load_u32(rdram, node + kBounds);
            if (sphere != 0 && level != 127) {
                // The sphere's centre is handed over as a copy in the frame; its radius goes as a
                // bit pattern in the third argument.
                copy_words(rdram, centre, sphere, 12);
                frame.set_arg(rdram, 4, level);
                level = callv(rdram, ctx, func_8007EF44,
                              {view, centre, load_u32(rdram, sphere + 0x0C), load_u32(rdram, node + kWorld)});
            } else {
                level = 127;
            }
            const std::uint32_t f = load_u32(rdram, node + kRenderFlags) & (mask | kObjectMask);
            const std::uint32_t obj = object_of(rdram, node);
            std::uint32_t flags = callv(rdram, ctx, func_80035F34, {node});
            const bool seen = passes(f) && (load_u32(rdram, node + kFlags) & 0x2u) == 0 && level != 0;
            mark_drawn(rdram, obj, flags, seen);
            // Children of an unseen object are not walked, so nothing below it is drawn or marked
            // in this pass.
            if (seen) {
                if (lights_off_bit(rdram, node)) lights_switch(rdram, ctx, 0);
                const std::uint32_t light = callv(rdram, ctx, func_80033210, {node});
                if (light != 0) callv(rdram, ctx, func_800874EC, {view, light});
                // The returned state is not used here, while func_800A046C switches the lights by
                // it.
                light_state(rdram, ctx, frame, node);
                // The level found for this object goes down to its children; at 127 an object
                // further down would also pass without a test.
                for (std::uint32_t c = load_u32(rdram, node + kFirstChild); c != 0; c = load_u32(rdram, c + kNext))
                    if (load_u32(rdram, c + kType) != 2) callv(rdram, ctx, func_800A0914, {view, c, f, level});
                if (light != 0) callv(rdram, ctx, func_80087538, {view, 1});
                if (lights_off_bit(rdram, node)) lights_switch(rdram, ctx, 1);
                callv(rdram, ctx, func_800A28C0, {0, 0, 0, 0});
            }
        }
    } else {
        // Ordinary nodes have no test of their own here. They are drawn on mask and hidden flag
        // alone, and they hand the received level on unchanged.
        const std::uint32_t f = load_u32(rdram, node + kRenderFlags) & mask;
        if (passes(f) && (load_u32(rdram, node + kFlags) & 0x2u) == 0) callv(rdram, ctx, func_800A28C8, {view, node, f});
        for (std::uint32_t c = load_u32(rdram, node + kFirstChild); c != 0; c = load_u32(rdram, c + kNext))
            if (load_u32(rdram, c + kType) != 2) callv(rdram, ctx, func_800A0914, {view, c, f, level});
    }
    callv(rdram, ctx, func_800A25A8, {node});
}

// Visibility pass over the active object roots; v0 = 1.
TARVO_FUNC(func_800A0BEC) {
    const std::uint32_t view = arg_u32(ctx, 0), mask = arg_u32(ctx, 1);
    // The flag is 0 for the length of the pass and then gets its old value back; func_800875B0 is
    // called afterwards only if it was on before.
    const std::uint8_t saved = load_u8(rdram, kVisibilityPassFlag);
    store_u8(rdram, kVisibilityPassFlag, 0);
    call_func(func_800875C0, rdram, ctx);
    // The current setting is kept so that it can be restored after the walk, and it is switched to
    // 0 when func_80092A20 reports 0.
    const std::uint32_t effect = callv(rdram, ctx, func_800929FC, {});
    if (callv(rdram, ctx, func_80092A20, {}) == 0) callv(rdram, ctx, func_800929F0, {0});
    // The scene stack needs its camera entry before nodes are walked, since func_800A0FF8 stops
    // the game at depth 0.
    callv(rdram, ctx, func_800A0F58, {view});
    for (std::int32_t i = 0; i < load_s32(rdram, kActiveCount); ++i) {
        const std::uint32_t root = load_u32(rdram, kActiveNodes + 4u * static_cast<std::uint32_t>(i));
        // The roots start at level 0, which is not the no-test value 127, so objects with a sphere
        // are tested from the first one on.
        callv(rdram, ctx, func_800A0914, {view, root, load_u32(rdram, root + kRenderFlags) & mask, 0});
    }
    callv(rdram, ctx, func_800929F0, {effect});
    store_u8(rdram, kVisibilityPassFlag, saved);
    if (saved != 0) call_func(func_800875B0, rdram, ctx);
    set_ret(ctx, 1);
}

// ---------------------------------------------------------------------------------------
// Scene-graph ray cast.

// v0 = 1 when the segment a1 + a2 meets the sphere a3 placed by the world transform a0.
// A missing sphere record passes the warnings and counts as missed (there is nothing to read).
TARVO_FUNC(func_800A1170) {
    const std::uint32_t world = arg_u32(ctx, 0), r = arg_u32(ctx, 1), v = arg_u32(ctx, 2), sphere = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t c = frame.addr(0x18);
    if (sphere == 0) {
        callv(rdram, ctx, func_800047A0, {kSphereWarnMsg, kSphereWarnFile, 259});
        callv(rdram, ctx, func_800047A0, {kSphereWarnMsg, kSphereWarnFile, 272});
        set_ret(ctx, 0);
        return;
    }
    // A transform holds its translation at +4 and nine matrix floats at +0x10. The centre's x uses
    // floats 0, 3 and 6, so the first three floats are the image of the x axis: with (0, 1, 0)
    // there, a centre of (1, 0, 0) turns into (0, 1, 0) before the translation.
    float m[9];
    for (std::uint32_t i = 0; i < 9; ++i) m[i] = load_f32(rdram, world + 0x10 + 4 * i);
    const float sx = load_f32(rdram, sphere), sy = load_f32(rdram, sphere + 4), sz = load_f32(rdram, sphere + 8);
    store_f32(rdram, c, ((m[0] * sx + m[3] * sy) + m[6] * sz) + load_f32(rdram, world + 4));
    store_f32(rdram, c + 4, ((m[1] * sx + m[4] * sy) + m[7] * sz) + load_f32(rdram, world + 8));
    store_f32(rdram, c + 8, ((m[2] * sx + m[5] * sy) + m[8] * sz) + load_f32(rdram, world + 12));
    const float radius = load_f32(rdram, sphere + 0x0C);
    // The factor that comes back in f0 scales the radius to match the world transform: a radius of
    // 2 with a factor of 1.5 is tested as 3.
    callv(rdram, ctx, func_8007D108, {world});
    const float rr = radius * ret_f32(ctx);
    set_ret(ctx, callv(rdram, ctx, func_80060568, {r, v, c, std::bit_cast<std::uint32_t>(rr)}) & 0xFF);
}

// Recursive cast of ray a0 + a1 over node a2 and its subtree into the RayResult a3; sp+0x10 is
// the address of the hit flag, returned in v0.
TARVO_FUNC(func_800A12DC) {
    const std::uint32_t r = arg_u32(ctx, 0), v = arg_u32(ctx, 1), n = arg_u32(ctx, 2), result = arg_u32(ctx, 3);
    // The hit flag is one word shared by the whole recursion. It records whether any node so far
    // was hit, so every way out returns its current value.
    const std::uint32_t flag = arg_u32(rdram, ctx, 4);
    const std::uint32_t f = load_u32(rdram, n + kFlags);
    // Flag 0x1 skips the node and everything below it. Both early returns come before the node is
    // pushed, so the stack stays balanced.
    if ((f & 0x1u) != 0) return set_ret(ctx, load_u32(rdram, flag));
    const std::uint32_t type = load_u32(rdram, n + kType);
    store_u32(rdram, kRayNodeType, type);
    if (type != 2 && (load_u32(rdram, kRayExclude) & f) != 0) return set_ret(ctx, load_u32(rdram, flag));
    StackFrame frame(ctx, 0x28);
    // These globals are shared by all levels of the recursion. They describe the current node, so
    // they are reset here and must not be relied on after a child has been cast.
    store_u32(rdram, kRaySphere, 0);
    store_u32(rdram, kRayBox, 0);
    store_u32(rdram, kRayGeometry, 0);
    callv(rdram, ctx, func_800A24E0, {n});
    const std::uint32_t world = load_u32(rdram, n + kWorld), b = load_u32(rdram, n + kBounds);
    // Flag 0x10 says that the bounds are a box of six floats and not a sphere. The offset k % 12
    // adds the same translation to both corners: k = 16, the y of the second corner, takes the
    // float at world + 8.
    if ((f & 0x10u) != 0) {
        store_u8(rdram, kRayBoundsKind, 0x10);
        store_u32(rdram, kRayBox, b);
        if (b != 0)
            for (std::uint32_t k = 0; k < 24; k += 4)
                store_f32(rdram, kRayWorldBox + k, load_f32(rdram, b + k) + load_f32(rdram, world + 4 + k % 12));
    } else {
        store_u8(rdram, kRayBoundsKind, 0);
        store_u32(rdram, kRaySphere, b);
    }
    // A node without bounds counts as met, so its geometry and children are tested directly.
    std::uint32_t met = 1;
    if (load_u32(rdram, kRaySphere) != 0 || load_u32(rdram, kRayBox) != 0) {
        if (load_u32(rdram, kRayBox) != 0) {
            frame.set_arg(rdram, 4, 0);
            met = callv(rdram, ctx, func_8005E5CC, {r, v, kRayWorldBox, kRayWorldBox + 12});
        } else {
            met = callv(rdram, ctx, func_800A1170, {world, r, v, load_u32(rdram, kRaySphere)});
        }
    }
    store_u8(rdram, kRayBoundsHit, static_cast<std::uint8_t>(met));
    met &= 0xFF;
    if (met != 0) {
        std::uint32_t g = 0;
        // The geometry is looked up in two steps and either may give 0. Objects have their own
        // lookup, and other types have no geometry here but still pass the ray on to their
        // children.
        if ((type & 0x18u) != 0) {  // mesh instances, kinds 0x8 and 0x10 (low byte)
            g = callv(rdram, ctx, func_8007A88C, {load_u32(rdram, n + kPayload)});
            if (g != 0) g = callv(rdram, ctx, func_8007A7BC, {g});
        } else if (type == 2) {
            g = callv(rdram, ctx, func_8002E164, {3, n});
        }
        store_u32(rdram, kRayGeometry, g);
        if (g != 0) {
            const std::uint32_t w = load_u32(rdram, n + kWorld);
            // The geometry is in the node's own space, so the ray is moved there. Flag 0x4 takes
            // the short way: the translation is subtracted and the direction is used as it is.
            // Otherwise the inverse transform is applied to the start as a point and to the vector
            // as a direction.
            if ((f & 0x4u) != 0) {
                for (std::uint32_t k = 0; k < 12; k += 4) {
                    store_f32(rdram, kRayLocalStart + k, load_f32(rdram, r + k) - load_f32(rdram, w + 4 + k));
                    store_u32(rdram, kRayLocalVector + k, load_u32(rdram, v + k));
                }
            } else {
                callv(rdram, ctx, func_8007AF24, {kRayInverse, w});
                callv(rdram, ctx, func_8007A988, {kRayLocalStart, kRayInverse, r});
                callv(rdram, ctx, func_8007AADC, {kRayLocalVector, kRayInverse, v});
            }
            if (callv(rdram, ctx, func_800A2A60, {kRayLocalStart, kRayLocalVector, g, kRayHit}) != 0) {
                bool accept = true;
                // The first hit is taken as it comes, because the result block holds nothing to
                // compare with yet. Later ones must be strictly smaller in the word at hit + 0x14,
                // which is result + 0x1C after the copy; on a tie the earlier node stays.
                if (load_u32(rdram, flag) != 0)
                    accept = load_f32(rdram, kRayHit + 0x14) < load_f32(rdram, result + 0x1C);
                else
                    store_u32(rdram, flag, 1);
                if (accept) {
                    copy_words(rdram, result + 8, kRayHit, kRayHitListSize);
                    store_u32(rdram, result, n);
                    store_u32(rdram, result + 4, g);
                    // The caller's vector is cut to end at the hit point, so the remaining nodes
                    // are tested against a shorter ray. From z = 10 with vector z -14.5, a hit at
                    // z = 4 leaves -6. A caller that needs the full length must keep its own copy.
                    for (std::uint32_t k = 0; k < 12; k += 4)
                        store_f32(rdram, v + k, load_f32(rdram, kRayHit + 8 + k) - load_f32(rdram, r + k));
                }
            }
        }
    }
    // Children are skipped when the bounds are missed, unless flag 0x200 says they may lie outside
    // them.
    if (met != 0 || (f & 0x200u) != 0) {
        for (std::uint32_t c = load_u32(rdram, n + kFirstChild); c != 0; c = load_u32(rdram, c + kNext)) {
            // The flag's address is a stack argument and slot 4 is also used for the box test, so
            // it is set anew for every child.
            frame.set_arg(rdram, 4, flag);
            callv(rdram, ctx, func_800A12DC, {r, v, c, result});
        }
    }
    callv(rdram, ctx, func_800A2570, {n});
    set_ret(ctx, load_u32(rdram, flag));
}

// Casts ray a0 + a1 over root a2 in world space into RayResult a3; v0 = 1 on a hit.
TARVO_FUNC(func_800A1798) {
    const std::uint32_t r = arg_u32(ctx, 0), v = arg_u32(ctx, 1), root = arg_u32(ctx, 2), result = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t flag = frame.addr(0x20);
    // The flag starts at 0 here, so each query begins without a hit; this is what allows the
    // result block to be left unset by the caller.
    store_u32(rdram, flag, 0);
    // The base entry is pushed so that node transforms are built from world space, even when a
    // cast is made in the middle of drawing, and popped again after the walk.
    call_func(func_800A0DB8, rdram, ctx);
    frame.set_arg(rdram, 4, flag);
    callv(rdram, ctx, func_800A12DC, {r, v, root, result});
    call_func(func_800A0E48, rdram, ctx);
    // The pop leaves 1 in v0, so the answer has to come from the flag word.
    set_ret(ctx, load_u32(rdram, flag));
}

// Full ray query: hit point to a3, unit surface normal to sp+0x10, the node hit to the word
// at sp+0x14 (0 for kinds outside 0x67A); v0 = 1 on a hit, 0 with nothing written.
TARVO_FUNC(func_800A180C) {
    const std::uint32_t r = arg_u32(ctx, 0), v = arg_u32(ctx, 1), root = arg_u32(ctx, 2), point_out = arg_u32(ctx, 3);
    // Both stack arguments are read before the frame is made, since their offsets count from the
    // caller's stack pointer.
    const std::uint32_t normal_out = arg_u32(rdram, ctx, 4), node_out = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0xA8);
    const std::uint32_t l = frame.addr(0x18), p = frame.addr(0x88), local = frame.addr(0x94);
    // On a miss the three outputs stay untouched. func_8009F6BC relies on this to keep the last
    // hit across several casts.
    if (static_cast<std::int32_t>(callv(rdram, ctx, func_800A1798, {r, v, root, l})) <= 0) return set_ret(ctx, 0);
    const std::uint32_t node = load_u32(rdram, l);
    store_u32(rdram, node_out, (load_u32(rdram, node + kType) & 0x67Au) != 0 ? node : 0u);
    // The result block holds the node at 0, the geometry at 4 and the copied hit list from 8 on,
    // so the point at +8 in the hit list is at +0x10 here.
    copy_words(rdram, point_out, l + 0x10, 12);
    const std::uint32_t g = load_u32(rdram, l + 4), sub = load_u32(rdram, l + 0x20), prim = load_u32(rdram, l + 0x24);
    // For sub-mesh kind 7 the normal points from a centre to the hit point. The primitive's
    // 12-byte entry has a vertex index as its third word; that vertex is taken to world space and
    // subtracted from the point.
    if (load_u32(rdram, load_u32(rdram, g + 0x0C) + 4 * sub) == 7) {
        const std::uint32_t sm = load_u32(rdram, load_u32(rdram, g + 0x10) + 4 * sub);
        const std::uint32_t idx = load_u32(rdram, load_u32(rdram, sm) + 12 * prim + 8);
        callv(rdram, ctx, func_8007A988, {p, load_u32(rdram, node + kWorld), load_u32(rdram, g) + 12 * idx});
        for (std::uint32_t k = 0; k < 12; k += 4)
            store_f32(rdram, normal_out + k, load_f32(rdram, point_out + k) - load_f32(rdram, p + k));
    } else {
        // Other kinds give a normal in the geometry's own space, which is then turned to world
        // space as a direction.
        callv(rdram, ctx, func_800817C8, {g, sub, prim, local});
        callv(rdram, ctx, func_8007AADC, {normal_out, load_u32(rdram, node + kWorld), local});
    }
    const float x = load_f32(rdram, normal_out), y = load_f32(rdram, normal_out + 4), z = load_f32(rdram, normal_out + 8);
    // The centre-to-point vector has the radius as its length, and a scaled transform changes the
    // length too, so both ways end here: (0, 0, 2) becomes (0, 0, 1). A zero vector is left as it
    // is, and the query still counts as a hit.
    const float len = sqrt_s(x * x + y * y + z * z);
    if (len != 0.0f) {
        store_f32(rdram, normal_out, x / len);
        store_f32(rdram, normal_out + 4, y / len);
        store_f32(rdram, normal_out + 8, z / len);
    }
    set_ret(ctx, 1);
}

// ---------------------------------------------------------------------------------------
// Picking.

// v0 = 1 when ray a0 + a1 meets a collision shape of node a2 or of its non-object subtree.
TARVO_FUNC(func_800A1A5C) {
    const std::uint32_t p = arg_u32(ctx, 0), d = arg_u32(ctx, 1), n = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    // Nothing is pushed on the transform stack here, unlike in the ray cast above: the node's
    // stored world transform is used as it stands and must already be up to date.
    const std::uint32_t f = load_u32(rdram, n + kFlags), world = load_u32(rdram, n + kWorld), b = load_u32(rdram, n + kBounds);
    // These globals describe one node at a time and are overwritten by the recursive calls below.
    store_u32(rdram, kPickShape, 0);
    store_u32(rdram, kPickBox, 0);
    store_u32(rdram, kPickNodeShape, 0);
    store_u32(rdram, kPickPosition, world + 4);
    store_u8(rdram, kPickBoxMode, static_cast<std::uint8_t>(f & 0x10u));
    // Flag 0x10 selects between sphere and box bounds, and a box is moved by the translation
    // alone, as in func_800A12DC.
    if ((f & 0x10u) == 0) {
        store_u32(rdram, kPickShape, b);
    } else {
        store_u32(rdram, kPickBox, b);
        if (b != 0)
            for (std::uint32_t k = 0; k < 12; k += 4) {
                const float t = load_f32(rdram, world + 4 + k);
                store_f32(rdram, kPickBoxMin + k, load_f32(rdram, b + k) + t);
                store_f32(rdram, kPickBoxMax + k, load_f32(rdram, b + 12 + k) + t);
            }
    }
    // Without bounds the node passes the coarse test, and its shape is tested directly.
    std::uint32_t coarse = 1;
    if (load_u32(rdram, kPickShape) != 0 || load_u32(rdram, kPickBox) != 0) {
        if (load_u8(rdram, kPickBoxMode) != 0) {
            frame.set_arg(rdram, 4, 0);
            coarse = callv(rdram, ctx, func_8005E5CC, {p, d, kPickBoxMin, kPickBoxMax});
        } else {
            coarse = callv(rdram, ctx, func_800A1170, {world, p, d, load_u32(rdram, kPickShape)});
        }
    }
    store_u8(rdram, kPickCoarseHit, static_cast<std::uint8_t>(coarse));
    coarse &= 0xFF;
    if (coarse != 0) {
        const std::uint32_t type = load_u32(rdram, n + kType);
        store_u32(rdram, kPickNodeType, type);
        // Mesh types and objects can supply a shape; for other types it stays 0, and just the
        // children are searched.
        std::uint32_t shape = 0;
        if ((type & 0x18u) != 0)
            shape = callv(rdram, ctx, func_8007A884, {load_u32(rdram, n + kPayload)});
        else if (type == 2)
            shape = callv(rdram, ctx, func_8002E164, {3, n});
        store_u32(rdram, kPickNodeShape, shape);
        if (shape != 0) {
            // As in the ray cast, flag 0x4 replaces the inverse transform by a subtraction of the
            // translation.
            if ((f & 0x4u) != 0) {
                for (std::uint32_t k = 0; k < 12; k += 4) {
                    store_f32(rdram, kPickLocalPoint + k, load_f32(rdram, p + k) - load_f32(rdram, world + 4 + k));
                    store_u32(rdram, kPickLocalVector + k, load_u32(rdram, d + k));
                }
            } else {
                callv(rdram, ctx, func_8007AF24, {kPickInverse, world});
                callv(rdram, ctx, func_8007A988, {kPickLocalPoint, kPickInverse, p});
                callv(rdram, ctx, func_8007AADC, {kPickLocalVector, kPickInverse, d});
            }
            // The first hit ends the whole search. There is no comparison of distances, so the
            // answer says that something was met, not which shape is nearest.
            if ((callv(rdram, ctx, func_80061B78, {kPickLocalPoint, kPickLocalVector, shape}) & 0xFF) != 0) return set_ret(ctx, 1);
        }
    }
    // A missed bound rules out the subtree too, except with flag 0x200, where the children are
    // still tried.
    if (coarse == 0 && (f & 0x200u) == 0) return set_ret(ctx, 0);
    for (std::uint32_t c = load_u32(rdram, n + kFirstChild); c != 0; c = load_u32(rdram, c + kNext)) {
        // Child objects are left out, so a hit on one does not count for the node it hangs on.
        if (load_u32(rdram, c + kType) == 2) continue;
        if (callv(rdram, ctx, func_800A1A5C, {p, d, c}) == 1) return set_ret(ctx, 1);
    }
    set_ret(ctx, 0);
}
