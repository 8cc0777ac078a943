// Translated game functions, file 15 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_anim.hpp"
#include "game_calls.hpp"
#include "game_cart_tables.hpp"
#include "game_draw_state.hpp"
#include "game_node_pool.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

// ---------------------------------------------------------------------------------------
// Draw-state accessors of a node (through its holder).

TARVO_FUNC(func_80035F44) { store_u32(rdram, tarvoed::draw_state::of_node(rdram, arg_u32(ctx, 0)) + 0x20, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80035F54) {
    set_ret(ctx, load_u8(rdram, tarvoed::draw_state::of_node(rdram, arg_u32(ctx, 0)) + tarvoed::draw_state::kListEnd) == 1);
}
TARVO_FUNC(func_80035F6C) {
    const std::uint32_t d = tarvoed::draw_state::of_node(rdram, arg_u32(ctx, 0));
    set_ret(ctx, d == 0 ? 70u : load_u8(rdram, d + tarvoed::draw_state::kNear));
}
TARVO_FUNC(func_80035F88) {
    const std::uint32_t d = tarvoed::draw_state::of_node(rdram, arg_u32(ctx, 0));
    set_ret(ctx, d == 0 ? 80u : load_u8(rdram, d + tarvoed::draw_state::kFar));
}
TARVO_FUNC(func_80035FA4) { set_ret(ctx, tarvoed::draw_state::of_node(rdram, arg_u32(ctx, 0)) != 0); }

// ---------------------------------------------------------------------------------------
// Joint helpers: a joint's attribute entry, the release of an object's attachments and the
// refresh of the world transforms of its joint tree.

// The attribute entry of a joint whose keys are a1 and a2, or 0; the joint keeps the start of
// its block's entries at +0x14.
TARVO_FUNC(func_80035FC0) {
    const std::uint32_t joint = arg_u32(ctx, 0), key = arg_u32(ctx, 1), key2 = arg_u32(ctx, 2) & 0xFFFFu;
    StackFrame frame(ctx, 0x28);
    const std::uint32_t block = load_u16(rdram, load_u32(rdram, 0x800DFD44u) + 2 * load_u16(rdram, joint + 0x18));
    const std::uint32_t header = callv(rdram, ctx, func_80039C78, {block, key2});
    const std::uint32_t entries = load_u32(rdram, 0x800E31BCu) + 8 * load_u16(rdram, header + 0x32);
    store_u32(rdram, joint + 0x14, entries);
    const std::uint32_t count = load_u16(rdram, header + 0x22);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t e = entries + 8 * k;
        if (load_u16(rdram, e + 2) == key && load_u16(rdram, e + 4) == key2) return set_ret(ctx, e);
    }
    set_ret(ctx, 0);
}

// Releases the object's 256 attachment keys when its clip and state carry attachments.
TARVO_FUNC(func_80036074) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t data = clip_data(rdram, state);
    if (data == 0 || load_u32(rdram, data + 0x14) == 0 || load_u32(rdram, state + 0x9C) == 0) return;
    for (std::uint32_t k = 0; k < 256; ++k) callv(rdram, ctx, func_800B24D4, {object, k});
}

// ---------------------------------------------------------------------------------------
// Animation playback clock: the frame from the game's millisecond clock (or one frame per
// update in step mode), the clock steps, clip requests and the state's accessors.

namespace {

// The frame the clock has reached: the previous frame plus one in step mode, else the
// elapsed milliseconds times the rate over 1000.
std::uint32_t clock_frame(const std::uint8_t* rdram, std::uint32_t state) {
    using namespace tarvoed::anim;
    if (load_u32(rdram, kStepMode) != 0) return load_u16(rdram, state + kFrame) + 1u;
    const std::uint32_t elapsed = load_u32(rdram, kGameTimeMs) - load_u32(rdram, state + kStartMs);
    return divu(elapsed * load_u8(rdram, state + kFps), 1000).lo;
}

// Milliseconds that `frames` last at the state's rate; a zero rate stops at `break_vram`.
std::uint32_t frames_ms(const std::uint8_t* rdram, std::uint32_t state, std::uint32_t frames, std::uint32_t break_vram) {
    const std::uint32_t fps = load_u8(rdram, state + tarvoed::anim::kFps);
    if (fps == 0) break_at(break_vram);
    return divu(frames * 1000u, fps).lo;
}

// Start of a clocking: resume a held clock without a jump and count the update.
void clock_resume(std::uint8_t* rdram, std::uint32_t state) {
    using namespace tarvoed::anim;
    store_u8(rdram, state + kClocked, 0);
    const std::uint32_t now = load_u32(rdram, kGameTimeMs);
    if (load_u32(rdram, state + kStamp) == 0) {
        store_u32(rdram, state + kStartMs, load_u32(rdram, state + kStartMs) + now - load_u32(rdram, kPauseTimeMs));
        store_u32(rdram, state + kStepMs, now);
    }
    store_u32(rdram, state + kStamp, load_u32(rdram, kFrameStamp));
    const std::uint16_t updates = load_u16(rdram, state + kUpdates);
    if (updates != 0xFFFF) store_u16(rdram, state + kUpdates, static_cast<std::uint16_t>(updates + 1));
}

}  // namespace

// Clock step: advances the current frame, keeps the frame hook pending on a held frame and
// marks the last frame and the end of the clip.
TARVO_FUNC(func_80036930) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t clip = load_u32(rdram, state + kClip);
    if (clip == 0 || load_u8(rdram, state + kFps) == 0) return set_ret(ctx, 1);
    const std::uint32_t data = load_u32(rdram, clip);
    if (data == 0) return set_ret(ctx, 0);
    const std::uint32_t n = load_u16(rdram, data);
    clock_resume(rdram, state);
    if (load_u8(rdram, state + kHookPending) != 0 && n > 1 && clock_frame(rdram, state) >= n)
        store_u8(rdram, state + kHookPending, 0);
    if (load_u8(rdram, state + kHookPending) != 0) {
        if (callv(rdram, ctx, func_8003B154, {data, load_u16(rdram, state + kFrame)}) != 0)
            callv(rdram, ctx, func_80029BE0, {object, load_u16(rdram, state + kHookFrame)});
        store_u8(rdram, state + kHookPending, 0);
    }
    const std::uint32_t old = load_u16(rdram, state + kFrame), f = clock_frame(rdram, state);
    std::uint32_t now_frame = f;
    if (f > n) {
        const std::uint32_t length = frames_ms(rdram, state, n, 0x80036A80u);
        store_u32(rdram, state + kOverrunMs, load_u32(rdram, kGameTimeMs) - length - load_u32(rdram, state + kStartMs));
        now_frame = n;
    } else {
        store_u32(rdram, state + kOverrunMs, 0);
    }
    if (now_frame == old && now_frame != n) store_u8(rdram, state + kHookPending, 1);
    if (n == 1 && load_u8(rdram, state + kHoldSingle) == 0 && callv(rdram, ctx, func_8002C75C, {clip}) == clip) {
        store_u8(rdram, state + kHookPending, 1);
        now_frame = 0;
    }
    store_u16(rdram, state + kFrame, static_cast<std::uint16_t>(now_frame));
    if (load_u16(rdram, state + kFrame) == n) {
        store_u8(rdram, state + kAtLast, 1);
        if (load_u8(rdram, state + kLoopsLeft) == 0 && callv(rdram, ctx, func_8002C75C, {clip}) == 0)
            store_u8(rdram, state + kEnded, 1);
    }
    set_ret(ctx, 1);
}

// Clock step without the frame hook: past the end the clip restarts when its last frame was
// already reached, else it stays on the last frame.
TARVO_FUNC(func_8003702C) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t clip = load_u32(rdram, state + kClip);
    if (clip == 0 || load_u8(rdram, state + kFps) == 0) return;
    const std::uint32_t data = load_u32(rdram, clip);
    if (data == 0) return;
    const std::uint32_t n = load_u16(rdram, data);
    clock_resume(rdram, state);
    store_u16(rdram, state + kHookFrame, load_u16(rdram, state + kFrame));
    const std::uint32_t f = clock_frame(rdram, state);
    const std::uint32_t now = load_u32(rdram, kGameTimeMs);
    std::uint32_t now_frame = f;
    if (f > n) {
        if (load_u8(rdram, state + kAtLast) != 0) {
            store_u32(rdram, state + kOverrunMs, 0);
            store_u32(rdram, state + kStartMs, now);
            now_frame = 0;
        } else {
            const std::uint32_t length = frames_ms(rdram, state, n, 0x800370F8u);
            store_u32(rdram, state + kOverrunMs, now - length - load_u32(rdram, state + kStartMs));
            now_frame = n;
        }
    } else {
        store_u32(rdram, state + kOverrunMs, 0);
    }
    store_u16(rdram, state + kFrame, static_cast<std::uint16_t>(now_frame));
    store_u8(rdram, state + kAtLast, now_frame == n ? 1 : 0);
    store_u8(rdram, state + kHoldSingle, 0);
    store_u32(rdram, state + kStepMs, now);
}

// ---------------------------------------------------------------------------------------
// Scene-node pool: 512 slots and one shared overflow node, each node with its own transform
// block; hand-out, give-back, set-up and the level propagation to a node's listed nodes.

// Fills every node's transform block from the template.
TARVO_FUNC(func_80037224) {
    using namespace tarvoed::node_pool;
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t k = 0; k < kNodes; ++k) callv(rdram, ctx, func_8007A938, {load_u32(rdram, kTransforms) + kTransformSize * k});
}

TARVO_FUNC(func_80037270) {
    using namespace tarvoed::node_pool;
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, kTransforms, callv(rdram, ctx, func_80080184, {kNodes * kTransformSize}));
}

// Frees every slot, gives node k transform block k and clears the cursor and the live count.
TARVO_FUNC(func_80037294) {
    using namespace tarvoed::node_pool;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800162C0, {kUsed, 0, 2 * kSlots});
    const std::uint32_t nodes = load_u32(rdram, kNodeArray), transforms = load_u32(rdram, kTransforms);
    for (std::uint32_t k = 0; k < kNodes; ++k) store_u32(rdram, nodes + kNodeSize * k + kTransform, transforms + kTransformSize * k);
    store_u32(rdram, kCursor, 0);
    store_u32(rdram, kLive, 0);
}

TARVO_FUNC(func_80037310) {
    using namespace tarvoed::node_pool;
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, kNodeArray, callv(rdram, ctx, func_800A2278, {kNodes}));
    store_u32(rdram, kClearedWithArray, 0);
}

// Reset between uses.
TARVO_FUNC(func_8003733C) {
    StackFrame frame(ctx, 0x18);
    call_func(func_80037224, rdram, ctx);
    call_func(func_80037294, rdram, ctx);
}

// Full set-up of the pool's memory.
TARVO_FUNC(func_80037360) {
    using namespace tarvoed::node_pool;
    StackFrame frame(ctx, 0x18);
    call_func(func_80037270, rdram, ctx);
    call_func(func_80037310, rdram, ctx);
    call_func(func_80037224, rdram, ctx);
    call_func(func_80037294, rdram, ctx);
    store_u32(rdram, kPeak, 0);
    store_u32(rdram, kClearedBySetup, 0);
}

// Hands out a node: the next free slot from the cursor on, or the overflow node once 512 are
// out; the node is unlinked from wherever it was and cleared.
TARVO_FUNC(func_800373A4) {
    using namespace tarvoed::node_pool;
    const std::int32_t live = load_s32(rdram, kLive) + 1;
    store_u32(rdram, kLive, static_cast<std::uint32_t>(live));
    const std::uint32_t nodes = load_u32(rdram, kNodeArray);
    std::uint32_t node = nodes + kOverflowOffset;
    if (live <= 511) {
        std::uint32_t i = load_u32(rdram, kCursor);
        while (load_u16(rdram, kUsed + 2 * i) != 0) {
            i = i + 1 == kSlots ? 0 : i + 1;
            store_u32(rdram, kCursor, i);
        }
        store_u16(rdram, kUsed + 2 * i, 1);
        node = nodes + kNodeSize * i;
    }
    store_u32(rdram, node + kFlags, 0xFFFFFFFFu);
    store_u32(rdram, node + kFlags2, 0);
    if (load_u32(rdram, kPeak) < load_u32(rdram, kLive)) store_u32(rdram, kPeak, load_u32(rdram, kPeak) + 1);
    const std::uint32_t prev = load_u32(rdram, node + kPrevSibling), next = load_u32(rdram, node + kNextSibling);
    const std::uint32_t parent = load_u32(rdram, node + kParent);
    if (prev != 0) store_u32(rdram, prev + kNextSibling, next);
    if (next != 0) store_u32(rdram, next + kPrevSibling, prev);
    if (parent != 0) {
        store_u32(rdram, parent + kChildCount, load_u32(rdram, parent + kChildCount) - 1);
        if (load_u32(rdram, parent + kFirstChild) == node) store_u32(rdram, parent + kFirstChild, prev);
        if (load_u32(rdram, parent + kLastChild) == node) store_u32(rdram, parent + kLastChild, next);
    }
    store_u32(rdram, node + kKind, 1);
    store_u32(rdram, node + kPrevSibling, 0);
    store_u32(rdram, node + kNextSibling, 0);
    store_u32(rdram, node + kParent, 0);
    store_u32(rdram, node + kOwner, 0);
    set_ret(ctx, node);
}

// Gives a node back: frees its slot (an address outside the table or a free slot goes to the
// report routine); the live count drops in every case.
TARVO_FUNC(func_80037528) {
    using namespace tarvoed::node_pool;
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t nodes = load_u32(rdram, kNodeArray);
    if (node != nodes + kOverflowOffset) {
        const std::int32_t i = static_cast<std::int32_t>(div(node - nodes, kNodeSize).lo);
        const bool inside = i >= 0 && i <= 511;
        if (!inside || load_u16(rdram, kUsed + 2 * static_cast<std::uint32_t>(i)) == 0)
            callv(rdram, ctx, func_800047A0, {0x800C5ED8u, 0x800C5F30u, 1505});
        if (inside) store_u16(rdram, kUsed + 2 * static_cast<std::uint32_t>(i), 0);
    }
    store_u32(rdram, kLive, load_u32(rdram, kLive) - 1);
}

// Hands the node's level (and its bit 3) on to the nodes of its object's node list that do
// not keep their own (bit 16 of their second flag word).
TARVO_FUNC(func_800375D4) {
    using namespace tarvoed::node_pool;
    const std::uint32_t node = arg_u32(ctx, 0);
    const std::uint32_t level = load_u32(rdram, node + kLevel);
    const bool bit3 = (load_u32(rdram, node + kFlags) & 8u) != 0;
    for (std::uint32_t e = load_u32(rdram, load_u32(rdram, load_u32(rdram, node + kOwner)) + 0x98); e != 0;
         e = load_u32(rdram, e + 8)) {
        const std::uint32_t n = load_u32(rdram, e);
        if ((load_u32(rdram, n + kFlags2) & 0x10000u) != 0) continue;
        store_u32(rdram, n + kLevel, level);
        if (bit3) store_u32(rdram, n + kFlags, load_u32(rdram, n + kFlags) | 8u);
    }
}

// Refreshes the world transforms of the object's joint tree while its draw state asks for it.
TARVO_FUNC(func_8003802C) {
    const std::uint32_t object = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if ((callv(rdram, ctx, func_80035F34, {object}) & 2u) == 0) return;
    for (std::uint32_t c = load_u32(rdram, object + 0x08); c != 0; c = load_u32(rdram, c + 0x14))
        callv(rdram, ctx, func_8003807C, {c});
}

// World transform of a joint node (kinds with bits 0, 3 or 4) from its parent's, then of its
// children in sibling order.
TARVO_FUNC(func_8003807C) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if ((load_u32(rdram, node) & 0x19u) == 0) return;
    callv(rdram, ctx, func_8007B4E4,
          {load_u32(rdram, load_u32(rdram, node + 0x1C) + 0x24), load_u32(rdram, node + 0x24), load_u32(rdram, node + 0x20)});
    for (std::uint32_t c = load_u32(rdram, node + 0x08); c != 0; c = load_u32(rdram, c + 0x14))
        callv(rdram, ctx, func_8003807C, {c});
}

// ---------------------------------------------------------------------------------------
// Joint nodes of an animated object: the rebuild of the joint set for a frame and the pose.
//
// The play state of the frame lies at AnimState +0x9C (its per-track records, then the word
// count, the word-list copy at +0xA4, the instance and frame last prepared); the track
// evaluation fills it. Its per-track records are the joint entries posed here, read in the
// layout their builder writes: +0x00 kind (255 = no key record, skipped), +0x01 joint-table
// row, +0x03 level (255 = default), +0x04 s32 key. The joint table at +0x90 holds 20-byte
// switch rows (+0x00 scene node, +0x04 value node, +0x10 disabled, +0x11 shown) with their
// count at +0x94; the same rows are the track targets of the evaluation.

namespace joints {

constexpr std::uint32_t kJointCount = 0x94, kNodeList = 0x98, kPlayState = 0x9C,
                        kJointSet = 0xA4, kKeyMap = 0xB0, kPosed = 0xE8;
constexpr std::uint32_t kRowNode = 0x00, kRowValue = 0x04, kRowShown = 0x11, kRowSize = 20;
constexpr std::uint32_t kEntryKind = 0x00, kEntryRow = 0x01, kEntryLevel = 0x03, kEntryKey = 0x04, kEntrySize = 8;
constexpr std::uint32_t kSkip = 255, kDefaultLevel = 255;
constexpr std::uint32_t kNodeLevelKept = 0x10000u, kNodeLevelFlag = 8u, kNodeMirrorClear = 0x80000u;

// Kinds 2, 3 and 5 are driven by a node of their own; kind 0 carries no key.
bool needs_node(std::uint32_t kind) { return kind == 2 || kind == 3 || kind == 5; }

std::uint32_t entry_of(const std::uint8_t* rdram, std::uint32_t state, std::uint32_t k) {
    return load_u32(rdram, state + kPlayState) + kEntrySize * k;
}

// Links a node as the last child of `parent` (list head: +0x08 first, +0x0C last, +0x10 count;
// siblings run first to last along +0x14, back along +0x18).
void link_last(std::uint8_t* rdram, std::uint32_t parent, std::uint32_t node) {
    using namespace tarvoed::node_pool;
    const std::uint32_t last = load_u32(rdram, parent + kLastChild);
    store_u32(rdram, node + kNextSibling, last);  // +0x18 leads back towards the first child
    store_u32(rdram, node + kPrevSibling, 0);     // +0x14 leads on towards the last
    if (last != 0) store_u32(rdram, last + kPrevSibling, node);
    else store_u32(rdram, parent + kFirstChild, node);
    store_u32(rdram, parent + kLastChild, node);
    store_u32(rdram, parent + kChildCount, load_u32(rdram, parent + kChildCount) + 1);
    store_u32(rdram, node + kParent, parent);
}

// A node from the pool for a joint row: kind 1, a fresh transform, linked under the object.
std::uint32_t hand_out(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t object, std::uint32_t row) {
    using namespace tarvoed::node_pool;
    const std::uint32_t node = callv(rdram, ctx, func_800373A4, {});
    store_u32(rdram, row + kRowNode, node);
    store_u32(rdram, node + kKind, 1);
    callv(rdram, ctx, func_8007A938, {load_u32(rdram, node + kTransform)});
    link_last(rdram, object, node);
    return node;
}

}  // namespace joints

// Rebuilds the joint set of object a0 for frame a2 (a1, the flags word, is not read): the play
// state is prepared for the frame; when it then holds another word list than before (or there
// is no joint table yet) a new joint table of the clip's joint count is made, the rows the new
// entries still name keep their nodes, the nodes of the others go back to the pool, the earlier
// word-list copy (which the preparation leaves behind) is freed, and rows of kinds 2, 3 and 5
// without a node get one.
// Choices: the "joint set" compared is the word-list copy at +0xA4 that the preparation
// stores, since the preparation returns nothing; "clearing the list" is making a fresh table,
// which is what the table routine does; the earlier table is not read when there was no
// earlier set (+0xA4 = 0, as after a stop, whose freed table pointer stays behind), and not
// freed (a stopped state leaves the freed pointer in place, so freeing it here could free it
// twice); the node list at +0x98 is left as it is, since no layout of it is given that its
// readers agree on; parents are the object itself, the joint entries naming none.
TARVO_FUNC(func_80037638) {
    using namespace tarvoed::anim;
    using namespace joints;
    using tarvoed::anim::kJointTable;
    const std::uint32_t object = arg_u32(ctx, 0), frame_no = arg_u32(ctx, 2) & 0xFFFFu;
    StackFrame frame(ctx, 0x38);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t data = clip_data(rdram, state);
    if (data == 0 || load_u32(rdram, state + kPlayState) == 0) return;  // no clip, or no entry buffer yet
    const std::uint32_t old_set = load_u32(rdram, state + kJointSet);
    callv(rdram, ctx, func_8003ABE4, {object, state + kPlayState, data, frame_no});
    const std::uint32_t new_set = load_u32(rdram, state + kJointSet);
    const std::uint32_t old_table = load_u32(rdram, state + kJointTable);
    if (new_set == old_set && old_table != 0) return;
    const std::uint32_t n = load_u8(rdram, data + 0x03);
    const std::uint32_t old_count = old_set != 0 && old_table != 0 ? load_u32(rdram, state + kJointCount) : 0u;
    if (old_set != 0 && old_set != new_set) {
        const std::uint32_t slot = frame.addr(0x20);
        store_u32(rdram, slot, old_set);
        callv(rdram, ctx, func_8007E7A0, {slot});
    }
    callv(rdram, ctx, func_80040270, {state + kJointTable, n});
    store_u32(rdram, state + kJointCount, n);
    const std::uint32_t table = load_u32(rdram, state + kJointTable);
    for (std::uint32_t r = 0; r < old_count; ++r) {
        const std::uint32_t old_row = old_table + kRowSize * r;
        bool used = false;
        for (std::uint32_t k = 0; k < n && r < n && !used; ++k) {
            const std::uint32_t e = entry_of(rdram, state, k);
            used = load_u8(rdram, e + kEntryKind) != kSkip && load_u8(rdram, e + kEntryRow) == r;
        }
        const std::uint32_t node = load_u32(rdram, old_row + kRowNode), value = load_u32(rdram, old_row + kRowValue);
        if (used) {
            store_u32(rdram, table + kRowSize * r + kRowNode, node);
            store_u32(rdram, table + kRowSize * r + kRowValue, value);
            continue;
        }
        if (node != 0) callv(rdram, ctx, func_80037528, {node});
        if (value != 0) callv(rdram, ctx, func_80037528, {value});
    }
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t e = entry_of(rdram, state, k);
        const std::uint32_t kind = load_u8(rdram, e + kEntryKind), r = load_u8(rdram, e + kEntryRow);
        if (!needs_node(kind) || r >= n) continue;
        const std::uint32_t row = table + kRowSize * r;
        if (load_u32(rdram, row + kRowNode) == 0) hand_out(rdram, ctx, object, row);
    }
}

// Poses object a0 for frame a1 (a2, the flags word, is not read): every joint entry but the
// skipped ones gets its node's key role, transform reset, mirror bit, level and shown state;
// a joint without key and without a node gets one; then the tracks are applied to the joint
// table (forced once when the posed byte is set, which is then cleared) and the world
// transforms refreshed.
// Choices: an entry "with key data" is one of kind 1 to 5; its node becomes kind 8 when the
// key has an entry in the object's key map (+0xB0), and its owner word is the object's body
// record, through which the level propagation reaches the state; the attribute step is not
// made, as neither the record the attribute lookup takes nor the arguments of the morph start
// are given (the default stays, as for a key not found); the frame's matrix whose rows the
// reset would load is the one the node carried, read before the reset for the mirror test, and
// no rows are loaded (the track evaluation writes the transform after the loop); a released
// value node is also taken out of its row, so that it cannot be given back twice.
TARVO_FUNC(func_800360F8) {
    using namespace tarvoed::anim;
    using namespace tarvoed::node_pool;
    using namespace joints;
    using tarvoed::anim::kJointTable;
    const std::uint32_t object = arg_u32(ctx, 0), frame_no = arg_u32(ctx, 1) & 0xFFFFu;
    StackFrame frame(ctx, 0x40);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t data = clip_data(rdram, state);
    const std::uint32_t table = load_u32(rdram, state + kJointTable);
    if (data == 0 || table == 0 || load_u32(rdram, state + kPlayState) == 0) return;  // no joint set yet
    const std::uint32_t count = load_u8(rdram, data + 0x03);
    const std::uint32_t body = load_u32(rdram, object + 4);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t e = entry_of(rdram, state, k);
        const std::uint32_t kind = load_u8(rdram, e + kEntryKind);
        if (kind == kSkip) continue;
        const std::uint32_t row = table + kRowSize * load_u8(rdram, e + kEntryRow);
        std::uint32_t node = load_u32(rdram, row + kRowNode);
        if (node == 0 && kind == 0) node = hand_out(rdram, ctx, object, row);
        if (node != 0) {
            if (kind != 0) {
                const std::uint32_t found = callv(rdram, ctx, func_80040944, {load_u32(rdram, state + kKeyMap), load_u32(rdram, e + kEntryKey)});
                store_u32(rdram, node + kKind, found != 0 && found != 0xFFFFFFFFu ? 8u : 1u);
                store_u32(rdram, node + kOwner, body);
            }
            const std::uint32_t xf = load_u32(rdram, node + kTransform);
            const float diag = load_f32(rdram, xf + 0x10) * load_f32(rdram, xf + 0x20) * load_f32(rdram, xf + 0x30);
            callv(rdram, ctx, func_8007A938, {xf});
            store_u32(rdram, node + 0x34, 0);
            if (diag < 0.0f) store_u32(rdram, node + kFlags, load_u32(rdram, node + kFlags) & ~kNodeMirrorClear);
            if ((load_u32(rdram, node + kFlags2) & kNodeLevelKept) == 0) {
                const std::uint32_t level = load_u8(rdram, e + kEntryLevel);
                if ((load_u32(rdram, object + kFlags) & kNodeLevelFlag) == 0) {
                    store_u32(rdram, node + kLevel, load_u32(rdram, object + kLevel));
                } else if (level == kDefaultLevel) {
                    store_u32(rdram, node + kLevel, load_u32(rdram, object + kLevel));
                    store_u32(rdram, node + kFlags, load_u32(rdram, node + kFlags) | kNodeLevelFlag);
                } else {
                    store_f32(rdram, node + kLevel, static_cast<float>(static_cast<std::int32_t>(level)));
                    store_u32(rdram, node + kFlags, load_u32(rdram, node + kFlags) & ~kNodeLevelFlag);
                }
            }
            const std::uint32_t value = load_u32(rdram, row + kRowValue);
            if ((needs_node(kind) || kind == 0) && value != 0) {
                callv(rdram, ctx, func_80037528, {value});
                store_u32(rdram, row + kRowValue, 0);
                store_u32(rdram, node + kKind, 1);
                store_u32(rdram, node + kOwner, 0);
            }
        }
        const std::uint32_t value = load_u32(rdram, row + kRowValue);
        callv(rdram, ctx, func_8004036C, {value != 0 ? value : load_u32(rdram, row + kRowNode), load_u8(rdram, row + kRowShown)});
    }
    frame.set_arg(rdram, 4, load_u8(rdram, state + kPosed));
    frame.set_arg(rdram, 5, table);
    callv(rdram, ctx, func_8003AEC0, {object, state + kPlayState, data, frame_no});
    store_u8(rdram, state + kPosed, 0);
    callv(rdram, ctx, func_8003802C, {object});
}

// ---------------------------------------------------------------------------------------
// Clip requests and the playback state's accessors (the clock's helpers are above).

// Requests clip `id` of the pending clip's table; a clip that carries its phase over starts
// at the same share of its length. v0 = 1 when a clip was started.
TARVO_FUNC(func_800380E0) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0), id = arg_u32(ctx, 1);
    const bool restart = (arg_u32(ctx, 2) & 0xFFu) != 0;
    const std::uint32_t skip_events = arg_u32(ctx, 3) & 0xFFu;
    StackFrame frame(ctx, 0x30);
    const std::uint32_t state = anim_state(rdram, object);
    if (load_u32(rdram, state + kClipId) == id && !restart) return set_ret(ctx, 0);
    const std::uint32_t clip = callv(rdram, ctx, func_8002C7BC, {load_u32(rdram, state + kPendingClip), id});
    if (clip == 0) return set_ret(ctx, 0);
    const std::uint32_t current = load_u32(rdram, state + kClip);
    const std::uint32_t new_count = load_u16(rdram, load_u32(rdram, clip));
    const std::uint32_t now = load_u32(rdram, kGameTimeMs);
    std::uint32_t start = 0;
    const std::uint32_t current_data = current == 0 ? 0u : load_u32(rdram, current);
    if (callv(rdram, ctx, func_8002C7B4, {clip}) == 1 && current_data != 0) {
        const std::uint32_t old_count = load_u16(rdram, current_data);
        if (old_count == 0) break_at(0x800381D4u);
        start = divu(load_u16(rdram, state + kFrame) * new_count, old_count).lo;
        if (start >= new_count && new_count != 0) start = new_count - 1;
        store_u16(rdram, state + kPendingStart, static_cast<std::uint16_t>(start));
        store_u32(rdram, state + kStartMs, now - frames_ms(rdram, state, start, 0x80038268u));
    } else {
        store_u32(rdram, state + kOverrunMs, 0);
        store_u16(rdram, state + kFrame, 0);
        store_u32(rdram, state + kStartMs, now);
    }
    store_u32(rdram, state + kStepMs, now);
    store_u16(rdram, state + kUpdates, 0xFFFF);
    store_u32(rdram, state + kPendingClip, clip);
    store_u32(rdram, state + kClipId, id);
    store_u8(rdram, state + kChangePending, 1);
    store_u32(rdram, state + kPreviousClip, current);
    store_u8(rdram, state + kAtLast, new_count != 0 && start == new_count - 1 ? 1 : 0);
    callv(rdram, ctx, func_80036B88, {object, 0, skip_events});
    set_ret(ctx, 1);
}

// Full update of the object's (a0) clip: the end of a clip (loops, the next clip and its events),
// a clip change (the new clip's nodes, rate and event cursor), the frame, then the pose (unless
// a1, low byte), the events (unless a2) and the frame hook, and a closing clock step. v0 = 1 when
// a clip plays. The start and end offsets of the clips, by which the object would be moved on a
// change, lie in clip records whose layout this update does not own; no move is made here.
TARVO_FUNC(func_80036B88) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0), skip_pose = arg_u32(ctx, 1) & 0xFFu, skip_events = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t clip = load_u32(rdram, state + kClip);
    if (clip == 0 || load_u32(rdram, clip) == 0) {
        callv(rdram, ctx, func_8003702C, {object});
        return set_ret(ctx, 0);
    }
    const std::uint32_t n = load_u16(rdram, load_u32(rdram, clip));
    const bool change = load_u8(rdram, state + kChangePending) == 1;
    bool restart = false, changed = false;
    if (load_u16(rdram, state + kFrame) == n || change) {
        if (change) callv(rdram, ctx, func_80038CC4, {object, load_u32(rdram, state + kPendingClip), 1});
        else callv(rdram, ctx, func_8003918C, {object});
        if (load_u8(rdram, state + kLoopsLeft) != 0 && !change) {
            if (n == 0) break_at(0x80036C90u);
            const std::uint32_t wrapped = divu(load_u16(rdram, state + kFrame), n).hi;
            store_u16(rdram, state + kFrame, static_cast<std::uint16_t>(wrapped));
            store_u32(rdram, state + kStartMs, load_u32(rdram, kGameTimeMs) - frames_ms(rdram, state, wrapped, 0x80036CBCu));
            store_u16(rdram, state + kUpdates, 0xFFFF);
            store_u8(rdram, state + kLoopsLeft, static_cast<std::uint8_t>(load_u8(rdram, state + kLoopsLeft) - 1));
            restart = true;
        } else if (!change) {
            const std::uint32_t succ = callv(rdram, ctx, func_8002C75C, {clip});
            store_u32(rdram, state + kPendingClip, succ);
            if (succ != clip) callv(rdram, ctx, func_80038CC4, {object, 0, 0});
        }
    }
    const std::uint32_t pending = load_u32(rdram, state + kPendingClip);
    // A pending clip of 0 (a clip without successor) leaves the ended clip in place.
    if (!restart && pending != 0 && (pending != clip || change)) {
        const std::uint32_t new_data = load_u32(rdram, pending);
        if (new_data != 0 && load_u8(rdram, new_data + 0x03) != load_u8(rdram, load_u32(rdram, clip) + 0x03))
            callv(rdram, ctx, func_8002F1A8, {state, load_u8(rdram, new_data + 0x03)});
        store_f32(rdram, state + 0xA8, 0.0f);
        store_u32(rdram, state + kClip, pending);
        callv(rdram, ctx, func_8002D080, {object});
        store_u8(rdram, state + kFps, static_cast<std::uint8_t>(callv(rdram, ctx, func_8002C77C, {pending})));
        callv(rdram, ctx, func_80038B80, {object, load_u16(rdram, state + kPendingStart)});
        callv(rdram, ctx, func_8002EFC8, {state, load_u8(rdram, state + kFps)});
        changed = true;
    }
    if (restart || changed) {
        const std::uint32_t data = load_u32(rdram, load_u32(rdram, state + kClip));
        const std::uint32_t count = load_u16(rdram, data);
        if (count == 0) break_at(0x80036F44u);
        if (changed) store_u8(rdram, state + kHoldSingle, 1);
        std::uint32_t f;
        if (load_u16(rdram, state + kPendingStart) != 0) {
            f = load_u16(rdram, state + kPendingStart);
            store_u16(rdram, state + kPendingStart, 0);
        } else {
            if (!restart) store_u32(rdram, state + kStartMs, load_u32(rdram, state + kStepMs) - load_u32(rdram, state + kOverrunMs));
            f = clock_frame(rdram, state);
            if (f > count) f = count;
            if (!restart) store_u16(rdram, state + kHookFrame, static_cast<std::uint16_t>(f));
        }
        store_u16(rdram, state + kFrame, static_cast<std::uint16_t>(f));
        // A wrap keeps its loop count; a change takes the new clip's.
        if (changed) {
            store_u8(rdram, state + kEnded, 0);
            store_u8(rdram, state + kChangePending, 0);
            store_u32(rdram, state + kPendingClip, load_u32(rdram, state + kClip));
            store_u8(rdram, state + kLoopsLeft, load_u8(rdram, data + 0x1C));
        }
    }
    if (skip_pose == 0) {
        const std::uint32_t f = load_u16(rdram, state + kFrame);
        callv(rdram, ctx, func_80037638, {object, 0, f});
        callv(rdram, ctx, func_800360F8, {object, f, 0});
    }
    if (skip_events == 0) callv(rdram, ctx, func_80038FA4, {object});
    callv(rdram, ctx, func_80029BE0, {object, load_u16(rdram, state + kHookFrame)});
    callv(rdram, ctx, func_8003702C, {object});
    set_ret(ctx, 1);
}

// Stops the state that the holder a1 carries: with a holder, its node list goes back to the pool
// (each node's hook first); the object's (a0, may be 0) events end; both lists are cleared, the
// joints dropped and the event array freed.
TARVO_FUNC(func_80037D98) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0), holder = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t state = holder != 0 ? load_u32(rdram, holder) : 0u;
    if (state == 0) return;  // nothing to stop
    for (std::uint32_t node = load_u32(rdram, state + 0x98); node != 0;) {
        const std::uint32_t next = load_u32(rdram, node + 0x08);
        callv(rdram, ctx, func_800B24D4, {object, node});
        callv(rdram, ctx, func_80037528, {node});
        node = next;
    }
    store_u8(rdram, state + kHookPending, 0);
    if (object != 0) callv(rdram, ctx, func_80038CC4, {object, 0, 1});
    callv(rdram, ctx, func_800402DC, {state + 0x90});
    callv(rdram, ctx, func_800402DC, {state + 0x98});
    callv(rdram, ctx, func_8002F214, {state});
    if (load_u32(rdram, state + kCountdowns) != 0) callv(rdram, ctx, func_8007E7A0, {state + kCountdowns});
    store_u32(rdram, state + 0xA4, 0);
    store_u32(rdram, state + 0x7C, 0);
    store_u32(rdram, state + 0x80, 0);
    store_u8(rdram, state + kChangePending, 1);
    store_u8(rdram, state + kHookPending, 0);
}

// Sets the clip record a1 on the object a0 at once, from its first frame and without a change
// through the full update; v0 = 1 when set, 0 for a missing clip or clip data. a1 is a clip
// record, as the clock's own description and the per-node caller have it (the playback reset's
// summary passes its component; that reading is not followed).
TARVO_FUNC(func_800385D0) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0), clip = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t state = anim_state(rdram, object);
    if (clip == 0 || load_u32(rdram, clip) == 0) return set_ret(ctx, 0);
    const std::uint32_t now = load_u32(rdram, kGameTimeMs);
    store_u32(rdram, state + kPreviousClip, load_u32(rdram, state + kClip));
    store_u32(rdram, state + kClip, clip);
    store_u32(rdram, state + kPendingClip, clip);
    store_u16(rdram, state + kFrame, 0);
    store_u16(rdram, state + kPendingStart, 0);
    store_u32(rdram, state + kStartMs, now);
    store_u32(rdram, state + kStepMs, now);
    store_u32(rdram, state + kOverrunMs, 0);
    store_u8(rdram, state + kChangePending, 0);
    store_u8(rdram, state + kEnded, 0);
    store_u8(rdram, state + kAtLast, 0);
    store_u8(rdram, state + kFps, static_cast<std::uint8_t>(callv(rdram, ctx, func_8002C77C, {clip})));
    set_ret(ctx, 1);
}

// Requests the clip record a1 from a random frame of it; v0 = 1 when it was started. Nothing
// happens when it is the clip last requested, or when the pending clip refuses the change: the
// pending clip's word set names a1, or its byte +0x1E is set.
TARVO_FUNC(func_80038308) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0), clip = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t state = anim_state(rdram, object);
    if (load_u32(rdram, state + kClipId) == clip) return set_ret(ctx, 0);
    const std::uint32_t pending = load_u32(rdram, state + kPendingClip);
    if (pending != 0 && (callv(rdram, ctx, func_8002C834, {pending, clip}) != 0 || load_u8(rdram, pending + 0x1E) != 0))
        return set_ret(ctx, 0);
    store_u32(rdram, state + kPendingClip, clip);
    store_u32(rdram, state + kClipId, clip);
    store_u32(rdram, state + kPreviousClip, load_u32(rdram, state + kClip));
    store_u16(rdram, state + kUpdates, 0xFFFF);
    store_u32(rdram, state + kStartMs, 0);
    store_u32(rdram, state + kOverrunMs, 0);
    store_u8(rdram, state + kChangePending, 1);
    const std::uint32_t count = load_u16(rdram, load_u32(rdram, clip));
    const std::uint32_t start = callv(rdram, ctx, func_8009C3AC, {load_u32(rdram, kRandomStream), 0, count - 1});
    store_u16(rdram, state + kPendingStart, static_cast<std::uint16_t>(start));
    store_u16(rdram, state + kHookFrame, static_cast<std::uint16_t>(start - 1));
    store_u32(rdram, state + kStepMs, load_u32(rdram, kGameTimeMs));
    callv(rdram, ctx, func_80036B88, {object, 0, 0});
    set_ret(ctx, 1);
}

// Starts clip a1 at frame a2 (negative: a random frame; past the end: the last), its clock
// set back by a3 milliseconds.
TARVO_FUNC(func_80038400) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0), clip = arg_u32(ctx, 1), offset = arg_u32(ctx, 3);
    std::int32_t start = static_cast<std::int16_t>(arg_u32(ctx, 2));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t state = anim_state(rdram, object);
    const std::int32_t count = load_u16(rdram, load_u32(rdram, clip));
    if (start < 0)
        start = static_cast<std::int32_t>(
            callv(rdram, ctx, func_8009C3AC, {load_u32(rdram, kRandomStream), 0, static_cast<std::uint32_t>(count - 1)}));
    if (start > count - 1) start = count - 1;
    if (start < 0) start = 0;  // a clip without frames
    store_u16(rdram, state + kHookFrame, static_cast<std::uint16_t>(start - 1));
    store_u16(rdram, state + kPendingStart, static_cast<std::uint16_t>(start));
    store_u8(rdram, state + kChangePending, 1);
    store_u8(rdram, state + kAtLast, 0);
    store_u8(rdram, state + kEnded, 0);
    store_u32(rdram, state + kPendingClip, clip);
    const std::uint32_t now = load_u32(rdram, kGameTimeMs);
    store_u32(rdram, state + kStartMs, now - frames_ms(rdram, state, static_cast<std::uint32_t>(start), 0x800384F8u));
    store_u32(rdram, state + kStepMs, now - offset);
    callv(rdram, ctx, func_80036B88, {object, 0, 0});
    callv(rdram, ctx, func_8002EFC8, {state, load_u8(rdram, state + kFps)});
}

TARVO_FUNC(func_800385A8) {
    const std::uint32_t state = tarvoed::anim::anim_state(rdram, arg_u32(ctx, 0));
    set_ret(ctx, load_u16(rdram, load_u32(rdram, load_u32(rdram, state + tarvoed::anim::kClip))));
}
TARVO_FUNC(func_800385C0) {
    set_ret(ctx, load_u16(rdram, tarvoed::anim::anim_state(rdram, arg_u32(ctx, 0)) + tarvoed::anim::kFrame));
}
TARVO_FUNC(func_8003869C) {
    const std::uint32_t state = tarvoed::anim::anim_state(rdram, arg_u32(ctx, 0));
    set_ret(ctx, load_u32(rdram, state + tarvoed::anim::kClipId) == arg_u32(ctx, 1) ? 1u : 0u);
}

// ---------------------------------------------------------------------------------------
// Root motion over a span of frames: the average root translation per second and the
// product of the root rotations from a start frame to the current frame.

// Average root translation per second from frame a1 up to (not including) the current frame.
TARVO_FUNC(func_800386B4) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0);
    const std::int32_t start = static_cast<std::int16_t>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t data = clip_data(rdram, state);
    if (data == 0) return set_ret(ctx, 0);
    const std::int32_t current = load_u16(rdram, state + kFrame);
    const std::uint32_t v = kRootVelocity;
    const std::uint32_t first = callv(rdram, ctx, func_8003B154, {data, static_cast<std::uint32_t>(start)});
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, v + i, first != 0 ? load_u32(rdram, first + i) : 0u);
    std::int32_t n = 1;
    for (std::int32_t k = start + 1; k < current; ++k) {
        const std::uint32_t rec = callv(rdram, ctx, func_8003B154, {data, static_cast<std::uint32_t>(k)});
        if (rec != 0)
            for (std::uint32_t i = 0; i < 12; i += 4) store_f32(rdram, v + i, load_f32(rdram, v + i) + load_f32(rdram, rec + i));
        ++n;
    }
    const float inv = std::bit_cast<float>(0x3F800000u) / static_cast<float>(n);  // 1.0 / n
    const float fps = static_cast<float>(static_cast<std::int32_t>(load_u8(rdram, state + kFps)));
    for (std::uint32_t i = 0; i < 12; i += 4) store_f32(rdram, v + i, load_f32(rdram, v + i) * inv);
    for (std::uint32_t i = 0; i < 12; i += 4) store_f32(rdram, v + i, load_f32(rdram, v + i) * fps);
    set_ret(ctx, v);
}

// Product of the root rotations of the frames after a1 up to and including the current frame.
TARVO_FUNC(func_8003886C) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0);
    const std::int32_t start = static_cast<std::int16_t>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x50);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t data = clip_data(rdram, state);
    if (data == 0) return set_ret(ctx, 0);
    const std::int32_t current = load_u16(rdram, state + kFrame);
    const std::uint32_t r = kRootRotation, m = frame.addr(0x18);
    const float one = std::bit_cast<float>(0x3F800000u), zero = std::bit_cast<float>(0u);
    for (std::uint32_t i = 0; i < 3; ++i)
        for (std::uint32_t j = 0; j < 3; ++j) store_f32(rdram, r + 12 * i + 4 * j, i == j ? one : zero);
    bool any = false;
    for (std::int32_t k = start + 1; k <= current; ++k) {
        if (callv(rdram, ctx, func_8003B200, {data, static_cast<std::uint32_t>(k), m}) == 0) continue;
        float out[3][3];
        for (std::uint32_t i = 0; i < 3; ++i)
            for (std::uint32_t c = 0; c < 3; ++c) {
                float sum = load_f32(rdram, m + 12 * i) * load_f32(rdram, r + c * 4);
                sum = sum + load_f32(rdram, m + 12 * i + 4) * load_f32(rdram, r + 12 + c * 4);
                sum = sum + load_f32(rdram, m + 12 * i + 8) * load_f32(rdram, r + 24 + c * 4);
                out[i][c] = sum;
            }
        for (std::uint32_t i = 0; i < 3; ++i)
            for (std::uint32_t c = 0; c < 3; ++c) store_f32(rdram, r + 12 * i + 4 * c, out[i][c]);
        any = true;
    }
    set_ret(ctx, any ? r : 0u);
}

// End test: the clip ended with no successor and nothing else is pending.
TARVO_FUNC(func_80038B34) {
    using namespace tarvoed::anim;
    const std::uint32_t state = anim_state(rdram, arg_u32(ctx, 0));
    set_ret(ctx, load_u8(rdram, state + kEnded) != 0 && load_u32(rdram, state + kClip) == load_u32(rdram, state + kPendingClip));
}
TARVO_FUNC(func_80038B60) {
    set_ret(ctx, load_u8(rdram, tarvoed::anim::anim_state(rdram, arg_u32(ctx, 0)) + tarvoed::anim::kAtLast) != 0);
}

// ---------------------------------------------------------------------------------------
// Animation event tracks: arming a clip's track, firing the entries that the clock passes
// (with a countdown byte per entry), the end of a pass and the end of a track on a change.

namespace {

// The current clip's event set, or 0 without a clip.
std::uint32_t event_set(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t state) {
    const std::uint32_t clip = load_u32(rdram, state + tarvoed::anim::kClip);
    return clip == 0 ? 0u : callv(rdram, ctx, func_8002C74C, {clip});
}

// The entry array of an event set for a frame.
std::uint32_t entries_for(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t set, std::uint32_t frame,
                          std::uint32_t state) {
    return callv(rdram, ctx, func_8003A934, {set, frame, state + tarvoed::anim::kLookupTable});
}

// Forward play when the clip's rate byte is above 0.
bool plays_forward(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t state) {
    return static_cast<std::int8_t>(callv(rdram, ctx, func_8002C77C, {load_u32(rdram, state + tarvoed::anim::kClip)})) > 0;
}

// One pass over entry k: a countdown of 0 fires it, 255 never does, any other counts down.
void pass_entry(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t object, std::uint32_t countdowns,
                std::uint32_t entry, std::uint32_t k, std::uint32_t mode) {
    const std::uint8_t c = load_u8(rdram, countdowns + k);
    if (c == 0) callv(rdram, ctx, func_80039370, {entry, mode, object});
    else if (c != tarvoed::anim::kNeverFire) store_u8(rdram, countdowns + k, static_cast<std::uint8_t>(c - 1));
}

std::uint32_t entry_def(const std::uint8_t* rdram, std::uint32_t entry) { return load_u32(rdram, entry + tarvoed::anim::kEntryDef); }

}  // namespace

// Arms the current clip's track from frame a1: the cursor and a fresh countdown per entry.
TARVO_FUNC(func_80038B80) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0), start = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t state = anim_state(rdram, object);
    if (load_u32(rdram, state + kClip) == 0) return;
    const std::uint32_t set = event_set(rdram, ctx, state);
    const std::uint32_t entries = entries_for(rdram, ctx, set, start, state);
    if (entries == 0) return;
    const std::uint32_t count = load_u8(rdram, set + kSetEntryCount);
    store_u32(rdram, state + kCountdowns, callv(rdram, ctx, func_8007E6B8, {count}));
    std::uint32_t cursor = 0;
    if (start != 0) {
        while (cursor < count && load_u16(rdram, entries + kEntrySize * cursor + kEntryFrame) < (start & 0xFFFFu)) ++cursor;
    } else if (!plays_forward(rdram, ctx, state)) {
        cursor = count - 1;
    }
    store_u8(rdram, state + kEventCursor, static_cast<std::uint8_t>(cursor));
    const std::uint32_t countdowns = load_u32(rdram, state + kCountdowns);
    for (std::uint32_t k = 0; k < count; ++k)
        store_u8(rdram, countdowns + k, load_u8(rdram, entry_def(rdram, entries + kEntrySize * k) + kDefCountdown));
}

// Ends the current track on a change to clip a1 (or 0): persistent entries that the next track
// does not hold too are fired with mode 2; the cursor and the countdowns are reset.
TARVO_FUNC(func_80038CC4) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0), next = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t set = event_set(rdram, ctx, state);
    if (set == 0) return;
    const std::uint32_t count = load_u8(rdram, set + kSetEntryCount);
    if (count == 0) return;
    const std::uint32_t at = std::min<std::uint32_t>(load_u16(rdram, state + kFrame), count - 1);
    const std::uint32_t old = entries_for(rdram, ctx, set, at, state);
    // The next track's entries, copied aside: the next lookup reuses the block's records.
    const std::uint32_t kept = frame.addr(0x20);
    std::uint32_t kept_count = 0;
    store_u32(rdram, kept, 0);
    if (next != 0) {
        const std::uint32_t next_set = callv(rdram, ctx, func_8002C74C, {next});
        const std::uint32_t n = next_set == 0 ? 0u : load_u8(rdram, next_set + kSetEntryCount);
        const std::uint32_t next_entries = n == 0 ? 0u : entries_for(rdram, ctx, next_set, 0, state);
        if (next_entries != 0) {
            store_u32(rdram, kept, callv(rdram, ctx, func_8007E6B8, {n * kEntrySize}));
            callv(rdram, ctx, func_8000C12C, {load_u32(rdram, kept), next_entries, n * kEntrySize});
            kept_count = n;
        }
    }
    for (std::uint32_t k = 0; old != 0 && k < count; ++k) {
        const std::uint32_t entry = old + kEntrySize * k;
        if (load_u8(rdram, entry_def(rdram, entry) + kDefCountdown) != kNeverFire) break;
        const std::uint32_t id = load_u32(rdram, entry_def(rdram, entry) + kDefId);
        bool stays = false;
        for (std::uint32_t j = 0; j < kept_count && !stays; ++j)
            stays = load_u32(rdram, entry_def(rdram, load_u32(rdram, kept) + kEntrySize * j) + kDefId) == id;
        if (!stays) callv(rdram, ctx, func_80039370, {entry, 2, object});
    }
    if (load_u32(rdram, kept) != 0) callv(rdram, ctx, func_8007E7A0, {kept});
    store_u8(rdram, state + kEventCursor, 0);
    if (load_u32(rdram, state + kCountdowns) != 0) callv(rdram, ctx, func_8007E7A0, {state + kCountdowns});
}

// Fires the entries that the clock passed since the last call, in playing order.
TARVO_FUNC(func_80038FA4) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t set = event_set(rdram, ctx, state);
    if (set == 0) return;
    const std::uint32_t current = load_u16(rdram, state + kFrame);
    const std::uint32_t entries = entries_for(rdram, ctx, set, current, state);
    const std::uint32_t countdowns = load_u32(rdram, state + kCountdowns);
    if (entries == 0 || countdowns == 0) return;  // no track armed
    const std::uint32_t count = load_u8(rdram, set + kSetEntryCount);
    if (plays_forward(rdram, ctx, state)) {
        for (std::uint32_t k = load_u8(rdram, state + kEventCursor);
             k < count && load_u16(rdram, entries + kEntrySize * k + kEntryFrame) <= current;
             k = load_u8(rdram, state + kEventCursor)) {
            pass_entry(rdram, ctx, object, countdowns, entries + kEntrySize * k, k, 0);
            store_u8(rdram, state + kEventCursor, static_cast<std::uint8_t>(k + 1));
        }
    } else {
        for (std::uint32_t k = load_u8(rdram, state + kEventCursor);
             k != kNeverFire && load_u16(rdram, entries + kEntrySize * k + kEntryFrame) >= current;
             k = load_u8(rdram, state + kEventCursor)) {
            pass_entry(rdram, ctx, object, countdowns, entries + kEntrySize * k, k, 1);
            store_u8(rdram, state + kEventCursor, static_cast<std::uint8_t>(k - 1));
        }
    }
}

// Passes the entries from the cursor to the end of the clip and rewinds the cursor.
TARVO_FUNC(func_8003918C) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t set = event_set(rdram, ctx, state);
    if (set == 0) return;
    const std::uint32_t last = (load_u16(rdram, state + kFrame) - 1u) & 0xFFFFu;
    const std::uint32_t entries = entries_for(rdram, ctx, set, last, state);
    const std::uint32_t countdowns = load_u32(rdram, state + kCountdowns);
    if (entries == 0 || countdowns == 0) return;  // no track armed
    const std::uint32_t count = load_u8(rdram, set + kSetEntryCount);
    const bool forward = plays_forward(rdram, ctx, state);
    if (forward) {
        for (std::uint32_t k = load_u8(rdram, state + kEventCursor); k < count; ++k)
            pass_entry(rdram, ctx, object, countdowns, entries + kEntrySize * k, k, 0);
    } else {
        for (std::uint32_t k = load_u8(rdram, state + kEventCursor); k != kNeverFire; k = (k - 1) & 0xFFu)
            if (k < count) pass_entry(rdram, ctx, object, countdowns, entries + kEntrySize * k, k, 1);
    }
    store_u8(rdram, state + kEventCursor, static_cast<std::uint8_t>(forward ? 0 : count - 1));
}

// Fires one entry: a sound, or an effect at a joint (ids 6 to 13).
TARVO_FUNC(func_80039370) {
    using namespace tarvoed::anim;
    const std::uint32_t entry = arg_u32(ctx, 0), object = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t def = entry_def(rdram, entry);
    const std::uint8_t kind = load_u8(rdram, def + kDefKind);
    const std::int32_t id = load_s32(rdram, def + kDefId);
    if (kind == 3 && id >= 6 && id <= 13) {
        const std::uint32_t state = anim_state(rdram, object);
        const std::uint32_t row = load_u32(rdram, state + kJointTable) + 20 * load_u16(rdram, entry + kEntryJoint);
        const std::uint32_t joint = load_u32(rdram, row);
        if (joint == 0) return;
        const std::uint32_t flags = callv(rdram, ctx, func_80035F34, {object});
        if ((flags & 2u) == 0) {
            callv(rdram, ctx, func_80035F44, {object, flags | 2u});
            callv(rdram, ctx, func_8003802C, {object});
            callv(rdram, ctx, func_80035F44, {object, flags});
        }
        const std::uint32_t position = frame.addr(0x20);
        callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, joint + 0x24), position});
        callv(rdram, ctx, func_8002F158, {state, static_cast<std::uint32_t>(id - 6), 1, position});
    } else if (kind == 0) {
        frame.set_arg(rdram, 4, 0);
        callv(rdram, ctx, func_800A5780, {object, load_u32(rdram, kEventSoundSource), static_cast<std::uint32_t>(id), 0});
    }
}

TARVO_FUNC(func_800394C8) { set_ret(ctx, load_u8(rdram, load_u32(rdram, arg_u32(ctx, 0)) + 0x04)); }
TARVO_FUNC(func_800394D4) { set_ret(ctx, load_u32(rdram, load_u32(rdram, arg_u32(ctx, 0)))); }
TARVO_FUNC(func_800394E0) { set_ret(ctx, load_u8(rdram, load_u32(rdram, arg_u32(ctx, 0)) + 0x06)); }
TARVO_FUNC(func_800394EC) { set_ret(ctx, load_u8(rdram, load_u32(rdram, arg_u32(ctx, 0)) + 0x07)); }

// ---------------------------------------------------------------------------------------
// Cartridge data tables: sizing and carving the block of the slot cache, reading items and
// fixed 32-byte records into the load buffer, and the least-recently-used order of the slots.

namespace {

std::uint32_t round16(std::uint32_t size) { return (size + 15u) & ~15u; }

// Stored size of item `id` by its directory words (without the compression bit).
std::uint32_t stored_size(const std::uint8_t* rdram, std::uint32_t dir, std::uint32_t id) {
    using namespace tarvoed::cart_tables;
    return (load_u32(rdram, dir + 4 * id + 4) & ~kCompressed) - (load_u32(rdram, dir + 4 * id) & ~kCompressed);
}

}  // namespace

// Reads item a0 into the load buffer, expanding it through the staging buffer when it is
// stored compressed.
TARVO_FUNC(func_80039500) {
    using namespace tarvoed::cart_tables;
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t dir = load_u32(rdram, kDirectory);
    const std::uint32_t e = load_u32(rdram, dir + 4 * id), f = load_u32(rdram, dir + 4 * id + 4);
    const std::uint32_t base = load_u32(rdram, kItemDataBase);
    const std::uint32_t start = base + (e & ~kCompressed), end = base + (f & ~kCompressed);
    const std::uint32_t buffer = load_u32(rdram, kLoadBuffer);
    if (static_cast<std::int32_t>(e) < 0) {
        const std::uint32_t staging = load_u32(rdram, kStaging);
        callv(rdram, ctx, func_80002748, {start, end, staging, 0});
        callv(rdram, ctx, func_800035A0, {staging, buffer});
    } else {
        callv(rdram, ctx, func_80002748, {start, end, buffer, 0});
    }
    set_ret(ctx, load_u32(rdram, kLoadBuffer));
}

// Reads fixed record a0 (32 bytes) into the load buffer.
TARVO_FUNC(func_800395B4) {
    using namespace tarvoed::cart_tables;
    const std::uint32_t start = kRecordBase + kRecordSize * (arg_u32(ctx, 0) & 0xFFFFu);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80002748, {start, start + kRecordSize, load_u32(rdram, kLoadBuffer), 0});
    set_ret(ctx, load_u32(rdram, kLoadBuffer));
}

TARVO_FUNC(func_80039600) { set_ret(ctx, round16(arg_u32(ctx, 0))); }

// Carves the tables of the cache from the block, each start on a 16-byte boundary.
TARVO_FUNC(func_80039624) {
    using namespace tarvoed::cart_tables;
    const std::uint32_t items = load_u32(rdram, kItemCount);
    const struct {
        std::uint32_t global, size;
    } tables[] = {
        {kSlots, kSlotSize * load_u32(rdram, kSlotCount)},
        {kDirectory, 4 * items + 4},
        {kLoadBuffer, load_u32(rdram, kLoadBufferSize)},
        {kItemIndex, 4 * items},
        {kItemHalves, 2 * items},
        {kItemRecords, 12 * items},
    };
    std::uint32_t p = round16(load_u32(rdram, kBlock));
    for (const auto& t : tables) {
        store_u32(rdram, t.global, p);
        p = round16(p + t.size);
    }
    store_u32(rdram, kCarvedEnd, p);
}

// Sizes the slot classes by the console's memory, reads the item directory, allocates and
// carves the block and chains the slots of each class into a ring.
TARVO_FUNC(func_80039708) {
    using namespace tarvoed::cart_tables;
    StackFrame frame(ctx, 0x30);
    if (load_u32(rdram, 0x80000318u) > 0x400000u) {  // more than 4 MiB of console memory
        const std::uint16_t extra[kClassCount] = {200, 64, 80, 112, 144};
        for (int c = 0; c < kClassCount; ++c)
            store_u16(rdram, kClassCounts + 2 * c, static_cast<std::uint16_t>(load_u16(rdram, kClassCounts + 2 * c) + extra[c]));
    }
    std::uint32_t slots = 0, units = 0, max_units = 0;
    for (int c = 0; c < kClassCount; ++c) {
        const std::uint32_t count = load_u16(rdram, kClassCounts + 2 * c), size = load_u16(rdram, kClassUnits + 2 * c);
        slots += count;
        units += count * size;
        if (size > max_units) max_units = size;
    }
    store_u32(rdram, kSlotCount, slots);

    // The directory first goes to a scratch block: the largest stored items size the load and
    // staging buffers.
    const std::uint32_t items = load_u16(rdram, kItemCountHint);
    store_u32(rdram, kItemCount, items);
    const std::uint32_t dir_bytes = 4 * items + 4, dir_start = load_u32(rdram, kItemDataBase) + 4;
    const std::uint32_t scratch = callv(rdram, ctx, func_80002424, {dir_bytes, 16});
    callv(rdram, ctx, func_80002748, {dir_start, dir_start + dir_bytes, scratch, 0});
    std::uint32_t plain = 1024 * max_units, packed = 0;
    for (std::uint32_t id = 0; id < items; ++id) {
        const std::uint32_t size = stored_size(rdram, scratch, id);
        if (static_cast<std::int32_t>(load_u32(rdram, scratch + 4 * id)) < 0) {
            if (size > packed) packed = size;
        } else if (size > plain) {
            plain = size;
        }
    }
    store_u32(rdram, kLoadBufferSize, plain);
    store_u32(rdram, kStagingSize, packed);
    callv(rdram, ctx, func_800025B8, {scratch});

    const std::uint32_t block_size = 15 + round16(kSlotSize * slots) + round16(dir_bytes) + round16(plain) +
                                     round16(4 * items) + round16(2 * items) + round16(12 * items) + 1024 * units;
    const std::uint32_t block = callv(rdram, ctx, func_80002424, {block_size, 16});
    store_u32(rdram, kBlock, callv(rdram, ctx, func_80039600, {block}));
    call_func(func_80039624, rdram, ctx);
    callv(rdram, ctx, func_80002748, {dir_start, dir_start + dir_bytes, load_u32(rdram, kDirectory), 0});
    store_u32(rdram, kStaging, callv(rdram, ctx, func_80080184, {packed}));

    // Each class's slots, in order, form a ring; each owns its run of 1-KiB buffer units.
    const std::uint32_t table = load_u32(rdram, kSlots);
    std::uint32_t s = 0, unit = 0;
    for (int c = 0; c < kClassCount; ++c) {
        const std::uint32_t count = load_u16(rdram, kClassCounts + 2 * c), size = load_u16(rdram, kClassUnits + 2 * c);
        store_u16(rdram, kClassHeads + 2 * c, count == 0 ? kNoSlot : static_cast<std::uint16_t>(s));
        for (std::uint32_t i = 0; i < count; ++i, ++s, unit += size) {
            const std::uint32_t slot = table + kSlotSize * s;
            store_u32(rdram, slot + kSlotStamp, 0);
            store_u16(rdram, slot + kSlotOwner, kNoSlot);
            store_u16(rdram, slot + kSlotUnit, static_cast<std::uint16_t>(unit));
            store_u16(rdram, slot + kSlotPrev, static_cast<std::uint16_t>(i == 0 ? s + count - 1 : s - 1));
            store_u16(rdram, slot + kSlotNext, static_cast<std::uint16_t>(i + 1 == count ? s + 1 - count : s + 1));
        }
    }
}

// Marks item a0's slot as used at time a1 and moves it to its place in its class ring, which
// runs from the least recently used slot (after the head) to the head, the most recent.
TARVO_FUNC(func_80039B2C) {
    using namespace tarvoed::cart_tables;
    const std::uint32_t entry = load_u32(rdram, kItemIndex) + 4 * (arg_u32(ctx, 0) & 0xFFFFu);
    const std::int32_t now = arg_s32(ctx, 1);
    const std::uint16_t s = load_u16(rdram, entry), c = load_u16(rdram, entry + 2);
    const std::uint32_t table = load_u32(rdram, kSlots), head_at = kClassHeads + 2 * c;
    auto slot = [&](std::uint32_t n) { return table + kSlotSize * n; };
    store_u32(rdram, slot(s) + kSlotStamp, static_cast<std::uint32_t>(now));
    const std::uint16_t head = load_u16(rdram, head_at);
    if (s == head) return;
    // Unlink.
    const std::uint16_t p = load_u16(rdram, slot(s) + kSlotPrev), n = load_u16(rdram, slot(s) + kSlotNext);
    store_u16(rdram, slot(p) + kSlotNext, n);
    store_u16(rdram, slot(n) + kSlotPrev, p);
    // From the oldest slot on, pass the slots used before `now`.
    std::uint16_t t = load_u16(rdram, slot(head) + kSlotNext);
    while (t != head && load_s32(rdram, slot(t) + kSlotStamp) < now) t = load_u16(rdram, slot(t) + kSlotNext);
    const bool newest = t == head && load_s32(rdram, slot(head) + kSlotStamp) <= now;
    const std::uint16_t after = newest ? head : load_u16(rdram, slot(t) + kSlotPrev);
    const std::uint16_t before = load_u16(rdram, slot(after) + kSlotNext);
    store_u16(rdram, slot(s) + kSlotPrev, after);
    store_u16(rdram, slot(s) + kSlotNext, before);
    store_u16(rdram, slot(after) + kSlotNext, s);
    store_u16(rdram, slot(before) + kSlotPrev, s);
    if (newest) store_u16(rdram, head_at, s);
}
