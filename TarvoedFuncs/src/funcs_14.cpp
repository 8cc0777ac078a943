// Translated game functions, file 14 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "body_components.hpp"
#include "game_calls.hpp"
#include "game_draw_state.hpp"
#include "game_modes.hpp"

#include <bit>
#include <cstdint>

// ---------------------------------------------------------------------------------------
// Tracked-node list and the value sources that read the tracked nodes back as 16.16 values.

#include "game_tracked.hpp"

using namespace tarvoed::tracked;

TARVO_FUNC(func_80034250) { position_source(rdram, ctx, 8); }
TARVO_FUNC(func_8003429C) { rate_source(rdram, ctx, 0, 0x800C5DB8u); }
TARVO_FUNC(func_800343A0) { rate_source(rdram, ctx, 4, 0x800C5DC0u); }
TARVO_FUNC(func_800344A4) { rate_source(rdram, ctx, 8, 0x800C5DC8u); }
TARVO_FUNC(func_800345A8) { axis_source(rdram, ctx, 0, 0); }
TARVO_FUNC(func_8003464C) { axis_source(rdram, ctx, 4, 0); }
TARVO_FUNC(func_800346F0) { axis_source(rdram, ctx, 8, 0); }
TARVO_FUNC(func_80034794) { axis_source(rdram, ctx, 0, 1); }
TARVO_FUNC(func_80034838) { axis_source(rdram, ctx, 4, 1); }
TARVO_FUNC(func_800348DC) { axis_source(rdram, ctx, 8, 1); }
TARVO_FUNC(func_80034980) { set_ret(ctx, 0); }

// Enters NodeBody a0 in the tracked-node list with a new key and marks its frame holder.
TARVO_FUNC(func_80034988) {
    const std::uint32_t body = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t n = callv(rdram, ctx, func_8002E598, {20});
    const std::uint32_t key = callv(rdram, ctx, func_800A5BCC, {});
    store_u32(rdram, n + 0x0C, key);
    store_u32(rdram, n + 0x10, body);
    // Out of any list it was in.
    const std::uint32_t owner = load_u32(rdram, n + 0x08);
    if (owner != 0) {
        const std::uint32_t next = load_u32(rdram, n), prev = load_u32(rdram, n + 4);
        if (next != 0) store_u32(rdram, next + 4, prev);
        if (prev != 0) store_u32(rdram, prev, next);
        store_u32(rdram, owner + 8, load_u32(rdram, owner + 8) - 1);
        if (load_u32(rdram, owner) == n) store_u32(rdram, owner, next);
        if (load_u32(rdram, owner + 4) == n) store_u32(rdram, owner + 4, prev);
    }
    store_u32(rdram, n, 0);
    store_u32(rdram, n + 4, 0);
    store_u32(rdram, n + 8, kTrackedList);
    const std::uint32_t last = load_u32(rdram, kTrackedList + 4);
    store_u32(rdram, n + 4, last);
    if (load_u32(rdram, kTrackedList) != 0) store_u32(rdram, last, n);
    else store_u32(rdram, kTrackedList, n);
    store_u32(rdram, kTrackedList + 4, n);
    store_u32(rdram, kTrackedList + 8, load_u32(rdram, kTrackedList + 8) + 1);
    store_u8(rdram, load_u32(rdram, body + 0x24) + 4, 1);
}

// Empties the tracked-node list, giving each node's key back; the nodes are not released.
TARVO_FUNC(func_80034AB0) {
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t n = load_u32(rdram, kTrackedList); n != 0;) {
        const std::uint32_t following = load_u32(rdram, n);
        callv(rdram, ctx, func_800A5D28, {load_u32(rdram, n + 0x0C)});
        const std::uint32_t next = load_u32(rdram, n), prev = load_u32(rdram, n + 4), owner = load_u32(rdram, n + 8);
        if (next != 0) store_u32(rdram, next + 4, prev);
        if (prev != 0) store_u32(rdram, prev, next);
        if (owner != 0) {
            store_u32(rdram, owner + 8, load_u32(rdram, owner + 8) - 1);
            if (load_u32(rdram, owner) == n) store_u32(rdram, owner, next);
            if (load_u32(rdram, owner + 4) == n) store_u32(rdram, owner + 4, prev);
        }
        store_u32(rdram, n, 0);
        store_u32(rdram, n + 4, 0);
        store_u32(rdram, n + 8, 0);
        n = following;
    }
    store_u32(rdram, kTrackedList, 0);
    store_u32(rdram, kTrackedList + 4, 0);
    store_u32(rdram, kTrackedList + 8, 0);
}

// Installs the thirteen value sources and empties the list.
TARVO_FUNC(func_80034B8C) {
    StackFrame frame(ctx, 0x50);
    const std::uint32_t table = frame.addr(0x18);
    callv(rdram, ctx, func_800162C0, {table, 0, 52});
    const std::uint32_t sources[] = {0x800341B8u, 0x80034204u, 0x80034250u, 0x8003429Cu, 0x800343A0u, 0x800344A4u, 0x800345A8u,
                                     0x8003464Cu, 0x800346F0u, 0x80034794u, 0x80034838u, 0x800348DCu, 0x80034980u};
    for (std::uint32_t i = 0; i < 13; ++i) store_u32(rdram, table + 4 * i, sources[i]);
    callv(rdram, ctx, func_800A5DF4, {table});
    store_u32(rdram, kTrackedList, 0);
    store_u32(rdram, kTrackedList + 4, 0);
    store_u32(rdram, kTrackedList + 8, 0);
}

// The NodeBody of the oldest tracked node, or 0.
TARVO_FUNC(func_80034C6C) {
    const std::uint32_t first = load_u32(rdram, kTrackedList);
    set_ret(ctx, first == 0 ? 0u : load_u32(rdram, first + 0x10));
}

// ---------------------------------------------------------------------------------------
// Lifecycle of the auxiliary link component (body slot +0x20).

namespace cmp = tarvoed::components;

TARVO_FUNC(func_80034C90) { set_ret(ctx, 20); }

TARVO_FUNC(func_80034C98) { cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x20, func_80034D44); }

TARVO_FUNC(func_80034D44) {
    const std::uint32_t c = cmp::zeroed(rdram, ctx, 20);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, c + 4, cmp::callv(rdram, ctx, func_8009E2D8, {}));
    set_ret(ctx, c);
}

TARVO_FUNC(func_80034D7C) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x20, nullptr, 0x800C5E10u, 176); }

// ---------------------------------------------------------------------------------------
// Node link routines and accessors: a node's draw entry in the draw lists and its light link.

TARVO_FUNC(func_80034E48) { set_ret(ctx, 0); }

namespace {

inline constexpr std::uint32_t kListOfLists = 0x800E1A80u;

// Reports a missing holder (14) or list slot (15); true when both are there.
bool check_slot(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t holder) {
    if (holder == 0) {
        tarvoed::modes::report_failure(rdram, ctx, tarvoed::draw_state::kNoHolder);
        return false;
    }
    if (load_u32(rdram, holder + tarvoed::draw_state::kHolderSlot) == 0) {
        tarvoed::modes::report_failure(rdram, ctx, tarvoed::draw_state::kNoRecord);
        return false;
    }
    return true;
}

// The light link of a node's holder keeps its value in the word that its +0x34 names.
void refresh_light_value(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node) {
    const std::uint32_t light = load_u32(rdram, load_u32(rdram, node + 4) + 0x1C);
    if (light != 0) callv(rdram, ctx, func_8009E330, {load_u32(rdram, light + 0x34), load_u32(rdram, light + 0x2C)});
}

void copy3(std::uint8_t* rdram, std::uint32_t to, std::uint32_t from) {
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, to + i, load_u32(rdram, from + i));
}

}  // namespace

// Re-attaches the holder's node by mode: 5 moves it into its slot's list, 1 to 4 choose a list.
TARVO_FUNC(func_80034E50) {
    const std::uint32_t holder = arg_u32(ctx, 0), mode = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    if (!check_slot(rdram, ctx, holder)) return;
    const std::uint32_t slot = load_u32(rdram, holder + 0x20);
    if (mode == 5) {
        const std::uint32_t s = callv(rdram, ctx, func_80035F00, {load_u32(rdram, holder + 4)});
        if (s == 0) return;
        callv(rdram, ctx, func_800351D0, {load_u32(rdram, slot), s});
        callv(rdram, ctx, func_8009E300, {load_u32(rdram, slot + 4), s});
        copy3(rdram, slot + 8, load_u32(rdram, s + 0x24) + 4);
        refresh_light_value(rdram, ctx, s);
    } else if (mode >= 1 && mode <= 4) {
        if (mode == 1) {
            store_u32(rdram, slot, 0);
            callv(rdram, ctx, func_80035114, {slot});
        }
        const std::uint32_t s = callv(rdram, ctx, func_80035F00, {load_u32(rdram, holder + 4)});
        if (s == 0) return;
        // The draw list is chosen at the node's own position (the point of its transform).
        callv(rdram, ctx, func_80035124, {s, load_u32(rdram, s + 0x24) + 4});
        copy3(rdram, slot + 8, load_u32(rdram, holder) + 0x1C);
    }
}

// Detaches the holder's node from its lists (modes 1 to 5).
TARVO_FUNC(func_80035034) {
    const std::uint32_t holder = arg_u32(ctx, 0), mode = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    if (!check_slot(rdram, ctx, holder)) return;
    if (mode < 1 || mode > 5) return;
    const std::uint32_t s = callv(rdram, ctx, func_80035F00, {load_u32(rdram, holder + 4)});
    if (s != 0) callv(rdram, ctx, func_80035310, {s});
}

TARVO_FUNC(func_80035114) {}
TARVO_FUNC(func_8003511C) {}
// Chooses a draw list for the node at the point a1 (the last list when none holds the point)
// and moves its entry there. The point is its callers' and goes on to the region search.
TARVO_FUNC(func_80035124) {
    const std::uint32_t node = arg_u32(ctx, 0), point = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t entry = load_u32(rdram, load_u32(rdram, node + 4) + 0x20);
    const std::uint32_t lists = load_u32(rdram, kListOfLists);
    std::uint32_t list = callv(rdram, ctx, func_8009E408, {lists, point});
    if (list == 0) list = callv(rdram, ctx, func_800A23D0, {lists, load_u32(rdram, lists + 0x10) - 1});
    store_u32(rdram, entry, list);
    callv(rdram, ctx, func_8009E300, {load_u32(rdram, entry + 4), node});
    refresh_light_value(rdram, ctx, node);
    callv(rdram, ctx, func_800351D0, {load_u32(rdram, entry), node});
}

// Moves the node's entry into list a0, at the end that its draw state names.
TARVO_FUNC(func_800351D0) {
    const std::uint32_t list = arg_u32(ctx, 0), node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t holder = load_u32(rdram, node + 4);
    const std::uint32_t link = load_u32(rdram, load_u32(rdram, holder + 0x20) + 4);
    callv(rdram, ctx, func_8009E72C, {link});
    if (load_u8(rdram, load_u32(rdram, holder + 4) + 0x24) != 0) callv(rdram, ctx, func_8009E87C, {list, link});
    else callv(rdram, ctx, func_8009E7AC, {list, link});
    if (load_u32(rdram, holder + 0x1C) != 0) callv(rdram, ctx, func_80035260, {list, node});
}

// Light link: a static link sets the node's lit bit; another moves into list a0's lights.
TARVO_FUNC(func_80035260) {
    const std::uint32_t list = arg_u32(ctx, 0), node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t light = load_u32(rdram, load_u32(rdram, node + 4) + 0x1C);
    if (load_u8(rdram, light) != 0) {
        const std::uint32_t flags = load_u32(rdram, node + 0x30);
        store_u32(rdram, node + 0x30, load_u8(rdram, light + 1) != 0 ? (flags | 0x20000u) : (flags & ~0x20000u));
        return;
    }
    callv(rdram, ctx, func_8009E94C, {load_u32(rdram, light + 0x34)});
    callv(rdram, ctx, func_8009E9CC, {list, load_u32(rdram, light + 0x34)});
}

// Takes the node's entry out of its draw list and its light link out of the light list.
TARVO_FUNC(func_80035310) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t holder = load_u32(rdram, node + 4);
    callv(rdram, ctx, func_8009E72C, {load_u32(rdram, load_u32(rdram, holder + 0x20) + 4)});
    const std::uint32_t light = load_u32(rdram, holder + 0x1C);
    if (light != 0) callv(rdram, ctx, func_8009E94C, {load_u32(rdram, light + 0x34)});
}

TARVO_FUNC(func_80035360) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }
TARVO_FUNC(func_80035368) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }

// The list slot's word of an object node (kind 2) whose holder has a slot, else 0.
TARVO_FUNC(func_80035370) {
    const std::uint32_t node = arg_u32(ctx, 0);
    if (load_u32(rdram, node) != 2) return set_ret(ctx, 0);
    const std::uint32_t slot = load_u32(rdram, load_u32(rdram, node + 4) + 0x20);
    set_ret(ctx, slot != 0 ? load_u32(rdram, slot) : 0u);
}

// ---------------------------------------------------------------------------------------
// Region-entry cues and the node whose region changes start them.

namespace {

inline constexpr std::uint32_t kQueuedCues = 0x800C0618u;   // non-zero: cues go through the queue
inline constexpr std::uint32_t kCueTarget = 0x800F1888u;    // `node_kind_2` of the mode code
inline constexpr std::uint32_t kFocusNode = 0x800F253Cu;    // `focus_node`

}  // namespace

// Starts the cues of region a1's table whose source is any region (0) or the region left (a0).
TARVO_FUNC(func_800353AC) {
    const std::uint32_t left = arg_u32(ctx, 0), entered = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    callv(rdram, ctx, func_8002B358, {1});
    const std::uint32_t record = load_u32(rdram, entered + 4);
    const std::uint32_t entries = load_u32(rdram, record + 0x40);
    const std::int32_t count = load_s32(rdram, record + 0x44);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint32_t e = entries + 8 * static_cast<std::uint32_t>(k);
        const std::uint32_t source = load_u32(rdram, e);
        if (source != 0 && source != left) continue;
        const std::uint32_t cue = load_u32(rdram, e + 4);
        if (load_u32(rdram, kQueuedCues) != 0) {
            callv(rdram, ctx, func_8002B344, {cue, 1});
        } else {
            frame.set_arg(rdram, 4, 0);
            callv(rdram, ctx, func_800A5780, {0xFFFFFFFFu, load_u32(rdram, kCueTarget), cue, 0});
        }
    }
}

TARVO_FUNC(func_8003545C) { store_u32(rdram, kFocusNode, arg_u32(ctx, 0)); }

// Region tracking step of node a0: traces the move from the slot's recorded point to the
// current position (both pushed forward by a fifth of the node's third axis), and when the
// trace ends in another region moves the node there: entry cues for the focus node, the slot's
// region, the scene tree (unless the node's holder is pooled or its entity keeps its place),
// the draw list and the area code. The recorded point always becomes the current position.
// The area code is told (node, new region, old region) as the tracking step passes them.
TARVO_FUNC(func_80035468) {
    namespace md = tarvoed::modes;
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x88);
    const std::uint32_t ax = frame.addr(0x18), ay = frame.addr(0x24), az = frame.addr(0x30), pos = frame.addr(0x3C);
    const std::uint32_t start = frame.addr(0x48), end = frame.addr(0x54), region_word = frame.addr(0x60);
    const std::uint32_t holder = load_u32(rdram, node + md::kNodeObject);
    const std::uint32_t slot = load_u32(rdram, holder + 0x20);
    const std::uint32_t transform = load_u32(rdram, node + md::kNodeTransform);
    callv(rdram, ctx, func_8007C9B4, {transform, ax, ay, az});
    const float fifth = std::bit_cast<float>(0x3E4CCCCDu);
    for (std::uint32_t i = 0; i < 12; i += 4) store_f32(rdram, az + i, load_f32(rdram, az + i) * fifth);
    callv(rdram, ctx, func_8007D0EC, {transform, pos});
    for (std::uint32_t i = 0; i < 12; i += 4) {
        store_f32(rdram, end + i, load_f32(rdram, pos + i) + load_f32(rdram, az + i));
        store_f32(rdram, start + i, load_f32(rdram, slot + 8 + i) + load_f32(rdram, az + i));
    }
    const std::uint32_t old_region = load_u32(rdram, slot);
    store_u32(rdram, region_word, old_region);
    callv(rdram, ctx, func_8009E604, {start, end, region_word});
    const std::uint32_t region = load_u32(rdram, region_word);
    if (region != old_region) {
        if (node == load_u32(rdram, kFocusNode)) callv(rdram, ctx, func_800353AC, {old_region, region});
        store_u32(rdram, slot, region);
        if (callv(rdram, ctx, func_8003E934, {holder}) == 0 && callv(rdram, ctx, func_8003E444, {node}) == 0) {
            callv(rdram, ctx, func_800A20E4, {node});
            const std::uint32_t d = md::node_descriptor(rdram, node);
            md::link_child(rdram, load_u32(rdram, md::kCurrentArea), node, load_u8(rdram, d + 0x24) != 0);
            store_u8(rdram, d + 0x25, static_cast<std::uint8_t>(load_u8(rdram, d + 0x25) & ~4u));
        }
        callv(rdram, ctx, func_800351D0, {region, node});
        const std::uint32_t current = callv(rdram, ctx, func_8002AB48, {callv(rdram, ctx, func_8002AB50, {})});
        if (current == node) callv(rdram, ctx, func_8002BC90, {node, region, old_region});
    }
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, slot + 8 + i, load_u32(rdram, pos + i));
}

// ---------------------------------------------------------------------------------------
// Draw state of a holder: creation, destruction, the six display modes and the saved copy.

TARVO_FUNC(func_80035834) {}
TARVO_FUNC(func_80035840) { set_ret(ctx, tarvoed::draw_state::kSize); }

// Makes the holder's draw state (a holder that has one already is reported and given a new one).
TARVO_FUNC(func_80035848) {
    using namespace tarvoed::draw_state;
    const std::uint32_t holder = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (holder == 0) return tarvoed::modes::report_failure(rdram, ctx, kNoHolder);
    if (load_u32(rdram, holder + kHolderState) != 0) tarvoed::modes::report_failure(rdram, ctx, kAlreadySet);
    call_func(func_800358FC, rdram, ctx);
    store_u32(rdram, holder + kHolderState, ret_u32(ctx));
    callv(rdram, ctx, func_80035E00, {load_u32(rdram, holder + kHolderState)});
}

// A new draw state with its creation values.
TARVO_FUNC(func_800358FC) {
    using namespace tarvoed::draw_state;
    StackFrame frame(ctx, 0x20);
    call_func(func_80035840, rdram, ctx);
    const std::uint32_t d = callv(rdram, ctx, func_8002E598, {ret_u32(ctx)});
    store_u8(rdram, d + kLevel1, 0);
    store_u8(rdram, d + kLevel2, 0);
    store_u8(rdram, d + kLevel3, 0);
    store_u32(rdram, d + kFlags, 0x200000u);
    store_u8(rdram, d + kDisplay, static_cast<std::uint8_t>((load_u8(rdram, d + kDisplay) & 0xFCu) | 2u));
    store_u8(rdram, d + kNear, 70);
    store_u8(rdram, d + kFar, 80);
    store_u8(rdram, d + kSpare, 70);
    set_ret(ctx, d);
}

// Destroys the holder's draw state; the current holder's colour levels are reset first.
TARVO_FUNC(func_80035954) {
    using namespace tarvoed::draw_state;
    const std::uint32_t holder = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    if (!check_holder(rdram, ctx, holder)) return;
    const std::uint32_t d = load_u32(rdram, holder + kHolderState);
    callv(rdram, ctx, func_80035E74, {d});
    call_func(func_8002AB50, rdram, ctx);
    if (callv(rdram, ctx, func_8002AB48, {ret_u32(ctx)}) == holder) callv(rdram, ctx, func_80035E7C, {d});
    frame.set_arg(rdram, 4, 0);
    callv(rdram, ctx, func_8002E590, {d, 2, 0x800C5E68u, 331});
    callv(rdram, ctx, func_8002E6C4, {d});
    store_u32(rdram, holder + kHolderState, 0);
}

// Switches the holder's draw state to display mode a1 (0 to 5; a larger mode only clears +0x14).
TARVO_FUNC(func_80035A54) {
    using namespace tarvoed::draw_state;
    const std::uint32_t holder = arg_u32(ctx, 0), mode = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    if (!check_holder(rdram, ctx, holder)) return;
    const std::uint32_t d = load_u32(rdram, holder + kHolderState);
    store_u32(rdram, d + kCleared, 0);
    callv(rdram, ctx, func_8003E934, {holder});
    if (mode == 1) call_func(func_80034E48, rdram, ctx);
    if (mode == 2 || mode == 4) store_u32(rdram, d + kFlags, load_u32(rdram, d + kSavedFlags));
    if (mode >= 6) return;
    auto display = [&] { return load_u8(rdram, d + kDisplay); };
    auto set_display = [&](std::uint32_t v) { store_u8(rdram, d + kDisplay, static_cast<std::uint8_t>(v)); };
    auto held = [&] { return callv(rdram, ctx, func_8003E948, {holder}) != 0; };
    auto refresh = [&] {
        const std::uint32_t position = frame.addr(0x18);
        callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, load_u32(rdram, holder + kHolderOwner) + 0x70), position});
        const std::uint32_t node = callv(rdram, ctx, func_80035F00, {d});
        callv(rdram, ctx, func_80035124, {node, position});
    };
    switch (jump_table_index(static_cast<std::uint64_t>(mode) << 2, 6, __func__, 0x80035B58u, 0x800C5E80u)) {
    case 0:
        callv(rdram, ctx, func_80035E00, {d});
        break;
    case 1:
        callv(rdram, ctx, func_80035E28, {d});
        set_display(display() | 2u);
        if (load_s32(rdram, d + kFlags) < 0) callv(rdram, ctx, func_80035E30, {d});
        callv(rdram, ctx, func_80035E00, {d});
        break;
    case 2:
        if (held()) break;
        set_display((display() & ~1u) | 2u);
        refresh();
        break;
    case 3:
        if (held() || load_u32(rdram, d + kKind) != 5) break;
        set_display((display() & 1u) ? (display() & ~2u) : (display() | 2u));
        refresh();
        break;
    case 4:
        if (held() || ((display() & 1u) && !(display() & 2u))) break;
        set_display((display() & ~1u) | 2u);
        refresh();
        break;
    case 5:
        if (held()) break;
        set_display(display() | 2u);
        refresh();
        break;
    }
    const bool special = load_s32(rdram, d + kFlags) < 0;
    if ((!special && (mode == 0 || mode == 2 || mode == 4)) || (special && mode == 0))
        store_u8(rdram, d + kLevel1, load_u8(rdram, d + kSavedLevel1));
    if (mode == 1 || mode == 2) set_display((display() & ~7u) | load_u8(rdram, d + kSavedDisplay));
}

// Display modes 1 to 5 clear mode bit 1.
TARVO_FUNC(func_80035D30) {
    using namespace tarvoed::draw_state;
    const std::uint32_t holder = arg_u32(ctx, 0), mode = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    if (!check_holder(rdram, ctx, holder)) return;
    const std::uint32_t d = load_u32(rdram, holder + kHolderState);
    if (mode >= 1 && mode <= 5) store_u8(rdram, d + kDisplay, static_cast<std::uint8_t>(load_u8(rdram, d + kDisplay) & ~2u));
}

// Saves the settings that the display modes switch between.
TARVO_FUNC(func_80035E00) {
    using namespace tarvoed::draw_state;
    const std::uint32_t d = arg_u32(ctx, 0);
    store_u8(rdram, d + kSavedLevel1, load_u8(rdram, d + kLevel1));
    store_u8(rdram, d + kSavedLevel2, load_u8(rdram, d + kLevel2));
    store_u8(rdram, d + kSavedDisplay, static_cast<std::uint8_t>(load_u8(rdram, d + kDisplay) & 7u));
    store_u32(rdram, d + kSavedFlags, load_u32(rdram, d + kFlags));
}

TARVO_FUNC(func_80035E28) {}

// Applies the level 128 to the three colour levels.
TARVO_FUNC(func_80035E30) {
    using namespace tarvoed::draw_state;
    const std::uint32_t d = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t off : {kLevel1, kLevel2, kLevel3}) callv(rdram, ctx, func_8007DB70, {d + off, 128});
}

TARVO_FUNC(func_80035E74) {}

// Resets the three colour levels from 128.
TARVO_FUNC(func_80035E7C) {
    using namespace tarvoed::draw_state;
    const std::uint32_t d = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t off : {kLevel1, kLevel2, kLevel3}) callv(rdram, ctx, func_8007DCE0, {d + off, 128});
}

// Copies holder B's draw state over holder A's.
TARVO_FUNC(func_80035EC0) {
    using namespace tarvoed::draw_state;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8000C12C,
                          {load_u32(rdram, arg_u32(ctx, 0) + kHolderState), load_u32(rdram, arg_u32(ctx, 1) + kHolderState), kSize});
}

// The attached node of a record, or 0 for no record.
TARVO_FUNC(func_80035F00) {
    const std::uint32_t r = arg_u32(ctx, 0);
    set_ret(ctx, r == 0 ? 0u : load_u32(rdram, r + 0x08));
}

// Attaches node a1 (or none) to draw state a0; the node's holder's owner takes its +0x24.
TARVO_FUNC(func_80035F14) {
    const std::uint32_t d = arg_u32(ctx, 0), node = arg_u32(ctx, 1);
    store_u32(rdram, d + 0x08, node);
    if (node != 0) store_u32(rdram, load_u32(rdram, load_u32(rdram, node + 4)) + 0x70, load_u32(rdram, node + 0x24));
}

TARVO_FUNC(func_80035F34) { set_ret(ctx, load_u32(rdram, tarvoed::draw_state::of_node(rdram, arg_u32(ctx, 0)) + 0x20)); }
