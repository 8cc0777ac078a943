// Translated game functions, file 22 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

#include "game_modes.hpp"
#include "game_script_alloc.hpp"

// ---------------------------------------------------------------------------------------
// Script records from the object heap, one allocation each, every one followed by the heap
// check. A locked heap gives 0; then the record is not filled (its fields would lie at
// console address 0) and 0 is handed on.

namespace {
namespace sa = tarvoed::script_alloc;

std::uint32_t script_block(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size) {
    const std::uint32_t block = callv(rdram, ctx, func_800422C4, {size});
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
        for (std::uint32_t i = 0; i < count; ++i) callv(rdram, ctx, func_800447B4, {block + 12 * i});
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
        for (std::uint32_t i = 0; i < count; ++i) callv(rdram, ctx, func_800447CC, {block + sa::kNodeSize * i, 0, 0, 0});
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
    const std::uint32_t state = callv(rdram, ctx, func_800449A8, {flag});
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
        const std::uint32_t tag_index = callv(rdram, ctx, func_8004A5B4, {});
        store_u16(rdram, e + sa::kEntryTag, static_cast<std::uint16_t>(callv(rdram, ctx, func_8004A5BC, {tag_index})));
        const std::uint32_t level_index = callv(rdram, ctx, func_8004A5D4, {});
        store_u32(rdram, e + sa::kEntryLevel, callv(rdram, ctx, func_8004A5DC, {level_index}));
    }
    set_ret(ctx, entries);
}

// A layout with a default block of a0 bytes and a1 (a byte) entries.
TARVO_FUNC(func_80044BAC) {
    const std::uint32_t size = arg_u32(ctx, 0), count = arg_u32(ctx, 1) & 0xFFu;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t layout = script_block(rdram, ctx, sa::kLayoutSize);
    const std::uint32_t defaults = callv(rdram, ctx, func_80044C14, {size});
    const std::uint32_t entries = callv(rdram, ctx, func_80044B00, {count});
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
    const std::uint32_t current = callv(rdram, ctx, func_80044C14, {size});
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
    store_u32(rdram, desc + sa::kDescLayout, callv(rdram, ctx, func_80044BAC, {size, count}));
    store_u32(rdram, handle + sa::kHandleBlock, callv(rdram, ctx, func_80044C40, {desc + sa::kDescLayout, size}));
}

// A text node: the operand becomes a copy of the text.
TARVO_FUNC(func_80044D10) {
    const std::uint32_t node = arg_u32(ctx, 0), text = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t n = callv(rdram, ctx, func_8000C108, {text});
    const std::uint32_t copy = script_block(rdram, ctx, n + 1);
    store_u32(rdram, node + sa::kNodeOperand, copy);
    if (copy != 0) callv(rdram, ctx, func_800034B4, {copy, text});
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

// ---------------------------------------------------------------------------------------
// Keyed node lists in the game's dynamic memory. Each node carries a key, a value and an
// attached keyed list of links to other nodes (key = the other node's address, value A at
// +0x10, value B at +0x18), through which a list is a graph.

#include <climits>

#include "game_containers.hpp"
#include "game_lists.hpp"
#include "game_script.hpp"

namespace {
namespace ct = tarvoed::containers;

// Frees a block through a stack word holding its address, the way the free routine takes it.
void free_block(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t block) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t slot = frame.addr(0x18);
    store_u32(rdram, slot, block);
    callv(rdram, ctx, func_8007E7A0, {slot});
}

// The first node with the key (whole word), or 0.
std::uint32_t find_key(const std::uint8_t* rdram, std::uint32_t list, std::uint32_t key) {
    for (std::uint32_t n = load_u32(rdram, list + ct::kFirst); n != 0; n = load_u32(rdram, n + ct::kNext))
        if (load_u32(rdram, n + ct::kKeyedKey) == key) return n;
    return 0;
}

// The signed remainder of the route search, with the game's checks of its divisions.
std::int32_t checked_rem(std::int32_t a, std::int32_t n, std::uint32_t zero_site, std::uint32_t overflow_site) {
    if (n == 0) break_at(zero_site);
    if (n == -1 && a == INT_MIN) break_at(overflow_site);
    return a % n;
}
}  // namespace

TARVO_FUNC(func_80044DC0) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t list = callv(rdram, ctx, func_8007E6B8, {ct::kHeaderSize});
    if (list != 0)
        for (std::uint32_t w = 0; w < ct::kHeaderSize; w += 4) store_u32(rdram, list + w, 0);
    set_ret(ctx, list);
}

// Destroys a list: every node with its attached list, then the list itself.
// Every caller hands over the list itself (the cursor releasing its list, the route search),
// so a0 is the list and its block is freed through a stack word, not through a word of the
// caller's.
TARVO_FUNC(func_80044DF0) {
    const std::uint32_t list = arg_u32(ctx, 0);
    if (list == 0) return;
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t n = load_u32(rdram, list + ct::kFirst); n != 0;) {
        const std::uint32_t next = load_u32(rdram, n + ct::kNext);
        tarvoed::lists::unlink(rdram, n);
        callv(rdram, ctx, func_80045654, {n});
        n = next;
    }
    free_block(rdram, ctx, list);
}

// Appends a new node; v0 = 0, or -1 for a missing list or key or a failed allocation.
TARVO_FUNC(func_80044EB8) {
    const std::uint32_t list = arg_u32(ctx, 0), key = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    if (list == 0 || key == 0) return set_ret(ctx, 0xFFFFFFFFu);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t n = callv(rdram, ctx, func_800455E0, {key, value, value});
    if (n == 0) return set_ret(ctx, 0xFFFFFFFFu);
    if (load_u32(rdram, n + ct::kOwner) != 0) tarvoed::lists::unlink(rdram, n);
    store_u32(rdram, n + ct::kNext, 0);
    store_u32(rdram, n + ct::kPrev, 0);
    tarvoed::lists::append(rdram, list, n);
    set_ret(ctx, 0);
}

// Links the key-a1 node to the key-a2 node: the link's value A is the stack argument, its
// value B the second key.
TARVO_FUNC(func_80044FC0) {
    const std::uint32_t list = arg_u32(ctx, 0), key = arg_u32(ctx, 1), key2 = arg_u32(ctx, 2);
    const std::uint32_t argument = arg_u32(rdram, ctx, 4);
    set_ret(ctx, 0xFFFFFFFFu);
    if (list == 0 || key == 0 || key2 == 0) return;
    const std::uint32_t to = find_key(rdram, list, key2);
    if (to == 0) return;
    const std::uint32_t from = find_key(rdram, list, key);
    if (from == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80045688, {from, to, argument, key2});
    set_ret(ctx, 0);
}

// Value B of the link from the key-a1 node to the key-a2 node, stored at a3.
TARVO_FUNC(func_8004504C) {
    const std::uint32_t list = arg_u32(ctx, 0), key = arg_u32(ctx, 1), key2 = arg_u32(ctx, 2), out = arg_u32(ctx, 3);
    set_ret(ctx, 0xFFFFFFFFu);
    if (list == 0 || key == 0 || key2 == 0) return;
    const std::uint32_t to = find_key(rdram, list, key2);
    if (to == 0) return;
    const std::uint32_t from = find_key(rdram, list, key);
    if (from == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80045730, {from, to, out});
    set_ret(ctx, 0);
}

// Route search from the node with key a1: a walk that steps, from the current node, along its
// cheapest link (value B, unsigned) to a node not yet on the route; candidates are scanned
// from the node after the current one around the list, so the first of equal costs wins. The
// route is a new list holding the visited nodes' keys and values in order, each step linked
// to the next with the link's value A. v0 = the route, or 0 when the graph is empty, has no
// node with the key, or memory runs out (a partial route is destroyed).
// Work area: four words per node (node, visited flag, key, value).
TARVO_FUNC(func_800450D4) {
    const std::uint32_t graph = arg_u32(ctx, 0), key = arg_u32(ctx, 1);
    if (graph == 0) return set_ret(ctx, 0);
    const std::int32_t n = load_s32(rdram, graph + ct::kCount);
    if (n <= 0) return set_ret(ctx, 0);
    std::int32_t start = -1, i = 0;
    for (std::uint32_t node = load_u32(rdram, graph + ct::kFirst); node != 0 && i < n; node = load_u32(rdram, node), ++i)
        if (load_u32(rdram, node + ct::kKeyedKey) == key) {
            start = i;
            break;
        }
    if (start < 0) return set_ret(ctx, 0);

    StackFrame frame(ctx, 0x30);
    const std::uint32_t word = frame.addr(0x20);
    const std::uint32_t work = callv(rdram, ctx, func_8007E6B8, {16 * static_cast<std::uint32_t>(n)});
    if (work == 0) return set_ret(ctx, 0);
    auto slot = [&](std::int32_t k, std::uint32_t field) { return work + 16 * static_cast<std::uint32_t>(k) + 4 * field; };
    enum : std::uint32_t { kNode, kVisited, kKey, kValue };
    i = 0;
    for (std::uint32_t node = load_u32(rdram, graph + ct::kFirst); i < n; node = node != 0 ? load_u32(rdram, node) : 0, ++i) {
        store_u32(rdram, slot(i, kNode), node);
        store_u32(rdram, slot(i, kVisited), node == 0 ? 1 : 0);  // a short list: missing nodes are never chosen
        store_u32(rdram, slot(i, kKey), node != 0 ? load_u32(rdram, node + ct::kKeyedKey) : 0);
        store_u32(rdram, slot(i, kValue), node != 0 ? load_u32(rdram, node + ct::kKeyedValue) : 0);
    }
    std::uint32_t route = callv(rdram, ctx, func_80044DC0, {});
    bool ok = route != 0;
    std::int32_t cur = start;
    store_u32(rdram, slot(cur, kVisited), 1);
    if (ok) ok = callv(rdram, ctx, func_80044EB8, {route, load_u32(rdram, slot(cur, kKey)), load_u32(rdram, slot(cur, kValue))}) == 0;
    while (ok) {
        std::int32_t best = -1;
        std::uint32_t best_cost = 0xFFFFFFFFu;
        for (std::int32_t s = 1; s < n; ++s) {
            const std::int32_t j = checked_rem(cur + s, n, 0x800451D0u, 0x800451E8u);
            if (load_u32(rdram, slot(j, kVisited)) != 0) continue;
            if (callv(rdram, ctx, func_80045730, {load_u32(rdram, slot(cur, kNode)), load_u32(rdram, slot(j, kNode)), word}) != 0)
                continue;
            const std::uint32_t cost = load_u32(rdram, word);
            if (best < 0 || cost < best_cost) best = s, best_cost = cost;
        }
        if (best < 0) break;
        const std::int32_t next = checked_rem(cur + best, n, 0x8004520Cu, 0x80045224u);
        store_u32(rdram, slot(next, kVisited), 1);
        ok = callv(rdram, ctx, func_80044EB8, {route, load_u32(rdram, slot(next, kKey)), load_u32(rdram, slot(next, kValue))}) == 0;
        if (!ok) break;
        store_u32(rdram, word, 0);
        callv(rdram, ctx, func_800456F8, {load_u32(rdram, slot(cur, kNode)), load_u32(rdram, slot(next, kNode)), word});
        frame.set_arg(rdram, 4, load_u32(rdram, word));
        callv(rdram, ctx, func_80044FC0, {route, load_u32(rdram, slot(cur, kKey)), load_u32(rdram, slot(next, kKey)), 0});
        cur = next;
    }
    if (!ok && route != 0) {
        callv(rdram, ctx, func_80044DF0, {route});
        route = 0;
    }
    free_block(rdram, ctx, work);
    set_ret(ctx, route);
}

TARVO_FUNC(func_800455A0) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + ct::kCount)); }

// The node at position a1 (0 or below: the first): its value at a2, its key in v0.
TARVO_FUNC(func_800455A8) {
    const std::uint32_t list = arg_u32(ctx, 0), out = arg_u32(ctx, 2);
    const std::int32_t position = arg_s32(ctx, 1);
    std::uint32_t node = load_u32(rdram, list + ct::kFirst);
    for (std::int32_t i = 0; i < position; ++i) node = load_u32(rdram, node + ct::kNext);
    store_u32(rdram, out, load_u32(rdram, node + ct::kKeyedValue));
    set_ret(ctx, load_u32(rdram, node + ct::kKeyedKey));
}

// A new unlinked node with its attached list; 0 for key 0 or a failed allocation. a2 is not
// read: the second value word is a copy of a1.
TARVO_FUNC(func_800455E0) {
    const std::uint32_t key = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    if (key == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t node = callv(rdram, ctx, func_8007E6B8, {ct::kKeyedNodeSize});
    if (node == 0) return set_ret(ctx, 0);
    store_u32(rdram, node + ct::kNext, 0);
    store_u32(rdram, node + ct::kPrev, 0);
    store_u32(rdram, node + ct::kOwner, 0);
    store_u32(rdram, node + ct::kKeyedKey, key);
    store_u32(rdram, node + ct::kKeyedValue, value);
    store_u32(rdram, node + ct::kKeyedValueCopy, value);
    store_u32(rdram, node + ct::kKeyedAttached, callv(rdram, ctx, func_80058BB0, {}));
    set_ret(ctx, node);
}

TARVO_FUNC(func_80045654) {
    const std::uint32_t node = arg_u32(ctx, 0);
    if (node == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80058BE0, {load_u32(rdram, node + ct::kKeyedAttached)});
    free_block(rdram, ctx, node);
}

// Files node a1 in the attached list of node a0 with value A = a2 and value B = a3.
TARVO_FUNC(func_80045688) {
    const std::uint32_t node = arg_u32(ctx, 0), other = arg_u32(ctx, 1), x = arg_u32(ctx, 2), y = arg_u32(ctx, 3);
    if (node == 0 || other == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80058CA8, {load_u32(rdram, node + ct::kKeyedAttached), other, y, x});
}

// Bit operation a3 with bits a2 on the link's value A. The list routine reads the bits and
// the operation, so this routine takes them in a2 and a3 and hands them on unchanged.
TARVO_FUNC(func_800456C0) {
    const std::uint32_t node = arg_u32(ctx, 0), other = arg_u32(ctx, 1), bits = arg_u32(ctx, 2), op = arg_u32(ctx, 3);
    if (node == 0 || other == 0) return set_ret(ctx, 0xFFFFFFFFu);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80058DEC, {load_u32(rdram, node + ct::kKeyedAttached), other, bits, op});
}

// Value A of the link, stored at a2 (taken by this routine and handed on unchanged, since
// the list routine reads it).
TARVO_FUNC(func_800456F8) {
    const std::uint32_t node = arg_u32(ctx, 0), other = arg_u32(ctx, 1), out = arg_u32(ctx, 2);
    if (node == 0 || other == 0) return set_ret(ctx, 0xFFFFFFFFu);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80058E8C, {load_u32(rdram, node + ct::kKeyedAttached), other, out});
}

// Value B of the link, stored at a2.
TARVO_FUNC(func_80045730) {
    const std::uint32_t node = arg_u32(ctx, 0), other = arg_u32(ctx, 1), out = arg_u32(ctx, 2);
    if (node == 0 || other == 0) return set_ret(ctx, 0xFFFFFFFFu);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80058EC8, {load_u32(rdram, node + ct::kKeyedAttached), other, out});
}

// The object reference of a script value: a text address (tag 9) as it is, a text number
// (tag 36) through the handle lookup, anything else 0. The lookup hands a1 on; a1 reaches
// it as this routine received it.
TARVO_FUNC(func_80045770) {
    const std::uint32_t value = arg_u32(ctx, 0);
    const std::uint32_t tag = load_u32(rdram, value + tarvoed::script::kValueTag), word = load_u32(rdram, value);
    if (tag == tarvoed::script::kTagText) return set_ret(ctx, word);
    if (tag != tarvoed::script::kTagTextNumber) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_reg(ctx, a0, word);
    call_func(func_800BC8E0, rdram, ctx);
}

// f0 = a measure of object A (a0) relative to object B (a1) chosen by the mode byte a2: both
// points are the objects' reference points (mode bit 0x80) or their transform positions; their
// difference A - B is taken into B's own axes unless all three axes are asked for (mode & 7 = 7),
// and the axis measure of the mode reads it. The measure is the shared routine's, not worked
// out here: a 0xD8-byte function has room for the calls only.
TARVO_FUNC(func_80045A34) {
    const std::uint32_t obj_a = arg_u32(ctx, 0), obj_b = arg_u32(ctx, 1), mode = arg_u32(ctx, 2) & 0xFFu;
    StackFrame frame(ctx, 0xA0);
    const std::uint32_t pa = frame.addr(0x18), pb = frame.addr(0x24), d = frame.addr(0x30), local = frame.addr(0x40);
    if (mode & 0x80u) {
        callv(rdram, ctx, func_800457BC, {obj_a, pa});
        callv(rdram, ctx, func_800457BC, {obj_b, pb});
    } else {
        callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, obj_a + 0x24), pa});
        callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, obj_b + 0x24), pb});
    }
    for (std::uint32_t i = 0; i < 12; i += 4) store_f32(rdram, d + i, load_f32(rdram, pa + i) - load_f32(rdram, pb + i));
    if ((mode & 7u) != 7u) {
        callv(rdram, ctx, func_8007AC90, {local, load_u32(rdram, obj_b + 0x24)});
        callv(rdram, ctx, func_8007AADC, {d, local, d});
    }
    callv(rdram, ctx, func_8004594C, {d, mode});
}

// Clears an 8-byte value record and sets its value, code and extra byte.
TARVO_FUNC(func_800447CC) {
    const std::uint32_t rec = arg_u32(ctx, 0);
    store_u32(rdram, rec + 0, 0);
    store_u32(rdram, rec + 4, 0);
    store_u32(rdram, rec + 0, arg_u32(ctx, 1));
    store_u16(rdram, rec + 4, 0);
    store_u8(rdram, rec + 6, static_cast<std::uint8_t>(arg_u32(ctx, 3)));
    store_u8(rdram, rec + 7, static_cast<std::uint8_t>(arg_u32(ctx, 2)));
}

// ---------------------------------------------------------------------------------------
// Distance measures between objects: reference points, straight-line distance and the
// distance along a chosen set of axes.

#include "game_transform.hpp"

namespace {
namespace measure {
constexpr std::uint32_t kPlacement = 0x24, kRefPoint = 0x34;
float length2(std::uint8_t* rdram, cpu_context* ctx, float a, float b) { return tarvoed::script::game_sqrt(rdram, ctx, a * a + b * b); }
}  // namespace measure
}  // namespace

// The object's reference point into a1: its placement's position, or the point addressed by its
// word +0x34 taken through the placement (rotation applied, then the position added). f0 = the
// last component written.
TARVO_FUNC(func_800457BC) {
    namespace x = tarvoed::xform;
    const std::uint32_t object = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t placement = load_u32(rdram, object + measure::kPlacement), ref = load_u32(rdram, object + measure::kRefPoint);
    if (ref == 0) {
        callv(rdram, ctx, func_8007D0EC, {placement, out});
    } else {
        const x::Vec3 r = x::mul(x::load_mat(rdram, placement + x::kRot), x::load_vec(rdram, ref));
        const x::Vec3 p = x::load_vec(rdram, placement + x::kPos);
        x::store_vec(rdram, out, {r.x + p.x, r.y + p.y, r.z + p.z});
    }
    set_ret_f32(ctx, load_f32(rdram, out + 8));
}

// f0 = the distance from object A's position to the world position of the point reference B.
TARVO_FUNC(func_800458B0) {
    const std::uint32_t obj_a = arg_u32(ctx, 0), ref_b = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t pa = frame.addr(0x18), pb = frame.addr(0x24);
    callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, obj_a + measure::kPlacement), pa});
    callv(rdram, ctx, func_80058FE8, {ref_b, pb});
    const float dx = load_f32(rdram, pa) - load_f32(rdram, pb), dy = load_f32(rdram, pa + 4) - load_f32(rdram, pb + 4),
                dz = load_f32(rdram, pa + 8) - load_f32(rdram, pb + 8);
    set_ret_f32(ctx, tarvoed::script::game_sqrt(rdram, ctx, (dx * dx + dy * dy) + dz * dz));
}

// f0 = the measure of the vector a0 along the axes of the mask a1 (low byte): one axis gives its
// signed component, two or three the length over them, anything else 0.0.
TARVO_FUNC(func_8004594C) {
    const std::uint32_t v = arg_u32(ctx, 0), m = arg_u32(ctx, 1) & 0xFFu;
    StackFrame frame(ctx, 0x18);
    const float x = load_f32(rdram, v), y = load_f32(rdram, v + 4), z = load_f32(rdram, v + 8);
    float r = 0.0f;
    switch (m) {
    case 1: r = x; break;
    case 2: r = y; break;
    case 4: r = z; break;
    case 3: r = measure::length2(rdram, ctx, x, y); break;
    case 5: r = measure::length2(rdram, ctx, x, z); break;
    case 6: r = measure::length2(rdram, ctx, y, z); break;
    case 7: r = tarvoed::script::game_sqrt(rdram, ctx, (x * x + y * y) + z * z); break;
    default: break;
    }
    set_ret_f32(ctx, r);
}

// ---------------------------------------------------------------------------------------
// Tagged value conversions and the word-then-byte copy.

// A float value (tag 8) becomes an integer in place, truncated toward zero inside the open
// range (-2^31, 2^31) and saturated outside it (NaN and -2^31 give -2147483647); v0 = 1 when
// converted, else 0.
TARVO_FUNC(func_80045B50) {
    const std::uint32_t value = arg_u32(ctx, 0);
    if (load_u32(rdram, value + 0x0C) != 8u) {
        set_ret(ctx, 0);
        return;
    }
    const float x = load_f32(rdram, value);
    const float lo = std::bit_cast<float>(0xCF000000u), hi = std::bit_cast<float>(0x4F000000u);
    std::int32_t n;
    if (lo < x && x < hi) n = trunc_w(x);
    else n = x > 0.0f ? 2147483647 : -2147483647;
    store_u32(rdram, value, static_cast<std::uint32_t>(n));
    store_u32(rdram, value + 0x0C, 6u);
    set_ret(ctx, 1);
}

// When exactly one of the two values (a0, a1) is a float, the other's integer becomes a float
// in place (its tag is kept); v0 = 1 when either is a float.
TARVO_FUNC(func_80045BF4) {
    const std::uint32_t x = arg_u32(ctx, 0), y = arg_u32(ctx, 1);
    const bool fx = load_u32(rdram, x + 0x0C) == 8u, fy = load_u32(rdram, y + 0x0C) == 8u;
    if (fx != fy) {
        const std::uint32_t other = fx ? y : x;
        store_f32(rdram, other, cvt_s_w(load_s32(rdram, other)));
    }
    set_ret(ctx, (fx || fy) ? 1u : 0u);
}

// Copies a2 bytes from a1 to a0: whole words while four or more remain, then single bytes.
TARVO_FUNC(func_80046BA0) {
    std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1), n = arg_u32(ctx, 2);
    for (; n >= 4; n -= 4, dst += 4, src += 4) store_u32(rdram, dst, load_u32(rdram, src));
    for (; n > 0; --n, ++dst, ++src) store_u8(rdram, dst, load_u8(rdram, src));
}

// ---------------------------------------------------------------------------------------
// Camera natives of the scripts and the setters of the four parameter sets of a view record.

namespace {
namespace sc = tarvoed::script;
using tarvoed::words::copy_words;

constexpr std::uint32_t kLastTarget = 0x800BFA30u;  // camera_last_target
constexpr std::uint32_t kTuning = 0x800EB854u, kTuningOptions = 0x800EB8D4u;

// The parameter sets of a view record.
std::uint32_t set_of(const std::uint8_t* rdram, std::uint32_t p, std::uint32_t n) { return load_u32(rdram, p + 4 * n); }

// The common start of a camera native: the target of the script's command (0 when a pending
// target stays pending) and the view record of that target (0 without one).
struct NativeStart {
    std::uint32_t id, target, params;
};
NativeStart native_start(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t owner, std::uint32_t ops, std::uint32_t slot) {
    NativeStart s{sc::command_id(rdram, ops), 0, 0};
    s.target = sc::action_target(rdram, ctx, owner, ops, slot);
    if (s.target != 0) s.params = load_u32(rdram, load_u32(rdram, s.target + 0x04) + 0x10);
    return s;
}

// A setter call: a0..a3 and the words at sp+0x10 onwards.
void setter(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f, std::uint32_t p, std::uint32_t off,
            std::uint32_t w, std::uint32_t mode, std::uint32_t sel, std::uint32_t x) {
    StackFrame frame(ctx, 0x28);
    frame.set_arg(rdram, 4, w);
    frame.set_arg(rdram, 5, mode);
    frame.set_arg(rdram, 6, sel);
    frame.set_arg(rdram, 7, x);
    callv(rdram, ctx, f, {p, set_of(rdram, p, 0) + off, set_of(rdram, p, 1) + off, set_of(rdram, p, 2) + off});
}
// The flag setter on the halfwords at `off` of sets 1, 2 and 3.
void flag_setter(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t p, std::uint32_t off, std::uint32_t mode,
                 std::uint32_t on, std::uint32_t mask) {
    StackFrame frame(ctx, 0x28);
    frame.set_arg(rdram, 4, mode);
    frame.set_arg(rdram, 5, on);
    frame.set_arg(rdram, 6, mask);
    callv(rdram, ctx, func_80046BF0, {p, set_of(rdram, p, 1) + off, set_of(rdram, p, 2) + off, set_of(rdram, p, 3) + off});
}

// The 16-byte values of up to four arguments on the native's frame.
constexpr std::uint32_t kArg0 = 0x18, kArgStride = 0x10;
}  // namespace

// Float setter: a0 the view record, a1..a3 the field in sets 0, 1 and 2, sp+0x10 the field in
// set 3, sp+0x14 mode (1: the current set only), sp+0x18 sel (0 add, 1 set, -1 default, else
// 0.0), sp+0x1C the value.
TARVO_FUNC(func_80045E04) {
    const std::uint32_t p = arg_u32(ctx, 0), d = arg_u32(ctx, 1), b = arg_u32(ctx, 2), c = arg_u32(ctx, 3);
    const std::uint32_t w = arg_u32(rdram, ctx, 4), mode = arg_u32(rdram, ctx, 5);
    const std::int32_t sel = arg_s32(rdram, ctx, 6);
    const float x = arg_f32(rdram, ctx, 7);
    StackFrame frame(ctx, 0x20);
    std::uint32_t dst = b;
    if (mode == 1) {
        callv(rdram, ctx, func_8003034C, {p});
        dst = w;
    }
    float v = 0.0f;
    if (sel == 0) v = load_f32(rdram, (load_u8(rdram, p + 0x74) & 1u) ? w : b) + x;
    else if (sel == 1) v = x;
    else if (sel == -1) v = load_f32(rdram, d);
    store_f32(rdram, dst, v);
    if (mode != 1) {
        store_f32(rdram, c, v);
        store_f32(rdram, w, v);
    }
}

// The float setter on three floats; sp+0x1C is the address of the vector.
TARVO_FUNC(func_80045F08) {
    const std::uint32_t p = arg_u32(ctx, 0), d = arg_u32(ctx, 1), b = arg_u32(ctx, 2), c = arg_u32(ctx, 3);
    const std::uint32_t w = arg_u32(rdram, ctx, 4), mode = arg_u32(rdram, ctx, 5);
    const std::int32_t sel = arg_s32(rdram, ctx, 6);
    const std::uint32_t x = arg_u32(rdram, ctx, 7);
    StackFrame frame(ctx, 0x20);
    std::uint32_t dst = b;
    if (mode == 1) {
        callv(rdram, ctx, func_8003034C, {p});
        dst = w;
    }
    const std::uint32_t base = (load_u8(rdram, p + 0x74) & 1u) ? w : b;
    float v[3] = {0.0f, 0.0f, 0.0f};
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (sel == 0) v[i] = load_f32(rdram, base + 4 * i) + load_f32(rdram, x + 4 * i);
        else if (sel == 1) v[i] = load_f32(rdram, x + 4 * i);
        else if (sel == -1) v[i] = load_f32(rdram, d + 4 * i);
    }
    for (std::uint32_t i = 0; i < 3; ++i) store_f32(rdram, dst + 4 * i, v[i]);
    if (mode != 1) {
        for (std::uint32_t i = 0; i < 3; ++i) store_f32(rdram, c + 4 * i, v[i]);
        for (std::uint32_t i = 0; i < 3; ++i) store_f32(rdram, w + 4 * i, v[i]);
    }
}

// Native 128 (mode, sel, vector): the vector at +0x00 of the parameter sets. A command without
// a target (or a target without a view record) only takes its arguments.
TARVO_FUNC(func_800460BC) {
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x68);
    const NativeStart s = native_start(rdram, ctx, owner, ops, frame.addr(0x60));
    const std::uint32_t mode = frame.addr(kArg0), sel = mode + kArgStride, vec = sel + kArgStride;
    std::uint32_t next = sc::eval(rdram, ctx, owner, ops, mode);
    next = sc::eval(rdram, ctx, owner, next, sel);
    next = sc::eval(rdram, ctx, owner, next, vec);
    if (s.id == 128 && s.params != 0)
        setter(rdram, ctx, func_80045F08, s.params, 0,
               set_of(rdram, s.params, 3), load_u32(rdram, mode), load_u32(rdram, sel), vec);
    set_ret(ctx, next);
}

// Natives 129 to 135 (mode, sel, float): one scalar of the parameter sets, at the offset of the
// game's table of seven cases.
TARVO_FUNC(func_8004619C) {
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x68);
    const NativeStart s = native_start(rdram, ctx, owner, ops, frame.addr(0x60));
    const std::uint32_t mode = frame.addr(kArg0), sel = mode + kArgStride, x = sel + kArgStride;
    std::uint32_t next = sc::eval(rdram, ctx, owner, ops, mode);
    next = sc::eval(rdram, ctx, owner, next, sel);
    next = sc::eval(rdram, ctx, owner, next, x);
    static constexpr std::uint32_t kOffsets[7] = {0x38, 0x3C, 0x40, 0x48, 0x4C, 0x50, 0x5C};
    if (s.id >= 129 && s.id <= 135 && s.params != 0) {
        const std::uint32_t off = kOffsets[s.id - 129];
        setter(rdram, ctx, func_80045E04, s.params, off,
               set_of(rdram, s.params, 3) + off, load_u32(rdram, mode), load_u32(rdram, sel), load_u32(rdram, x));
    }
    set_ret(ctx, next);
}

// Target reference native (mode, sel, object): sel 0 clears it, -1 takes the default set's,
// any other the object's attached node; a change from the target last applied resets the
// camera state.
TARVO_FUNC(func_800463BC) {
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x68);
    const NativeStart s = native_start(rdram, ctx, owner, ops, frame.addr(0x60));
    const std::uint32_t mode_v = frame.addr(kArg0), sel_v = mode_v + kArgStride, h_v = sel_v + kArgStride;
    std::uint32_t next = sc::eval(rdram, ctx, owner, ops, mode_v);
    next = sc::eval(rdram, ctx, owner, next, sel_v);
    next = sc::eval(rdram, ctx, owner, next, h_v);
    const std::uint32_t p = s.params;
    if (p != 0) {
        const std::uint32_t mode = load_u32(rdram, mode_v);
        const std::int32_t sel = load_s32(rdram, sel_v);
        std::uint32_t r = sc::object_of(rdram, ctx, load_u32(rdram, h_v));
        if (mode == 1) callv(rdram, ctx, func_8003034C, {p});
        if (sel == 0) r = 0;
        else if (sel == -1) r = load_u32(rdram, set_of(rdram, p, 0) + 0x68);
        if (mode != 1) {
            store_u32(rdram, set_of(rdram, p, 1) + 0x68, r);
            store_u32(rdram, set_of(rdram, p, 2) + 0x68, r);
        }
        store_u32(rdram, set_of(rdram, p, 3) + 0x68, r);
        const std::uint32_t last = load_u32(rdram, kLastTarget);
        if (last != 0 && last != r) callv(rdram, ctx, func_8002FECC, {p});
    }
    set_ret(ctx, next);
}

// Natives 137 and 138 (mode, on): flag bits 0x0008 and 0x0080 of halfword +0x72; on = -1 takes
// the bit of the default set.
TARVO_FUNC(func_80046500) {
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x58);
    const NativeStart s = native_start(rdram, ctx, owner, ops, frame.addr(0x50));
    const std::uint32_t mode = frame.addr(kArg0), on_v = mode + kArgStride;
    std::uint32_t next = sc::eval(rdram, ctx, owner, ops, mode);
    next = sc::eval(rdram, ctx, owner, next, on_v);
    if (s.params != 0) {
        const std::uint32_t mask = s.id == 137 ? 0x0008u : s.id == 138 ? 0x0080u : 0u;
        std::uint32_t on = load_u32(rdram, on_v);
        if (on == 0xFFFFFFFFu) on = (load_u16(rdram, set_of(rdram, s.params, 0) + 0x72) & mask) != 0 ? 1u : 0u;
        flag_setter(rdram, ctx, s.params, 0x72, load_u32(rdram, mode), on, mask);
    }
    set_ret(ctx, next);
}

// Natives 139 to 146 (mode, on): flag bits of halfword +0x70; on = -1 takes the default set's.
TARVO_FUNC(func_8004661C) {
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x58);
    const NativeStart s = native_start(rdram, ctx, owner, ops, frame.addr(0x50));
    const std::uint32_t mode = frame.addr(kArg0), on_v = mode + kArgStride;
    std::uint32_t next = sc::eval(rdram, ctx, owner, ops, mode);
    next = sc::eval(rdram, ctx, owner, next, on_v);
    if (s.params != 0) {
        static constexpr std::uint16_t kMasks[8] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0100};
        const std::uint32_t mask = (s.id >= 139 && s.id <= 146) ? kMasks[s.id - 139] : 0u;
        std::uint32_t on = load_u32(rdram, on_v);
        if (on == 0xFFFFFFFFu) on = (load_u16(rdram, set_of(rdram, s.params, 0) + 0x70) & mask) != 0 ? 1u : 0u;
        flag_setter(rdram, ctx, s.params, 0x70, load_u32(rdram, mode), on, mask);
    }
    set_ret(ctx, next);
}

// Tuning write native (which, value): the camera tuning floats and halfwords by index, the
// option bits (39 sets or clears, 40 clears) and the script's search request (44). An index
// below 0 addresses no tuning value and writes nothing.
TARVO_FUNC(func_800467EC) {
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x58);
    const NativeStart s = native_start(rdram, ctx, owner, ops, frame.addr(0x50));
    const std::uint32_t which_v = frame.addr(kArg0), x_v = which_v + kArgStride;
    std::uint32_t next = sc::eval(rdram, ctx, owner, ops, which_v);
    next = sc::eval(rdram, ctx, owner, next, x_v);
    const std::int32_t which = load_s32(rdram, which_v);
    const float x = load_f32(rdram, x_v);
    const std::int32_t n = trunc_w(x);
    const std::uint32_t nbits = static_cast<std::uint32_t>(n);
    const std::uint32_t p = s.params;
    auto options = [&](bool set) {
        const std::uint16_t h = load_u16(rdram, kTuningOptions);
        store_u16(rdram, kTuningOptions, static_cast<std::uint16_t>(set ? (h | nbits) : (h & ~nbits)));
    };
    if (which < 0) {
        // nothing: no tuning value lies below parameter 0
    } else if (which == 39) {
        if (nbits & 2u) {
            if (p != 0) store_u8(rdram, p + 0x74, static_cast<std::uint8_t>(load_u8(rdram, p + 0x74) & ~1u));
            options(false);
        } else {
            options(true);
        }
    } else if (which <= 16) {
        store_f32(rdram, kTuning + 4u * static_cast<std::uint32_t>(which), x);
    } else if (which <= 22) {
        store_u16(rdram, 0x800EB876u + 2u * static_cast<std::uint32_t>(which), static_cast<std::uint16_t>(nbits));
    } else if (which <= 29) {
        // nothing
    } else if (which <= 38) {
        store_f32(rdram, 0x800EB82Cu + 4u * static_cast<std::uint32_t>(which), x);
    } else if (which == 40) {
        options(false);
    } else if (which <= 43) {
        store_f32(rdram, 0x800EB824u + 4u * static_cast<std::uint32_t>(which), x);
    } else if (which == 44) {
        if (p != 0) store_u8(rdram, p + 0x17C, x != 0.0f ? 1u : 0u);
    }
    set_ret(ctx, next);
}

// Natives 148 to 150 (mode, on, vector; 150 a second vector): with on = 1 the vectors go into
// the view record first; then flag bit 0x1000, 0x2000 or 0x4000 of halfword +0x72 (-1 sets it).
TARVO_FUNC(func_800469CC) {
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x78);
    const NativeStart s = native_start(rdram, ctx, owner, ops, frame.addr(0x70));
    const std::uint32_t mode = frame.addr(kArg0), on_v = mode + kArgStride, v1 = on_v + kArgStride, v2 = v1 + kArgStride;
    std::uint32_t next = sc::eval(rdram, ctx, owner, ops, mode);
    next = sc::eval(rdram, ctx, owner, next, on_v);
    next = sc::eval(rdram, ctx, owner, next, v1);
    if (s.id == 150) next = sc::eval(rdram, ctx, owner, next, v2);
    const std::uint32_t p = s.params;
    if (p != 0) {
        const std::uint32_t mask = s.id == 148 ? 0x1000u : s.id == 149 ? 0x2000u : s.id == 150 ? 0x4000u : 0u;
        const std::uint32_t on = load_u32(rdram, on_v);
        if (on == 1) {
            if (s.id == 148) copy_words(rdram, p + 0x28, v1, 12);
            else if (s.id == 149) copy_words(rdram, p + 0x34, v1, 12);
            else if (s.id == 150) {
                copy_words(rdram, p + 0x40, v1, 12);
                copy_words(rdram, p + 0x4C, v2, 12);
            }
        }
        flag_setter(rdram, ctx, p, 0x72, load_u32(rdram, mode), on, mask);
    }
    set_ret(ctx, next);
}

// ---------------------------------------------------------------------------------------
// The tracking record of a node's view record, and the view pass of the camera update.

// v0 = the tracking record of the node's view record (view record +0x150), or 0 when the node
// has no view link or no view record.
TARVO_FUNC(func_80045B0C) {
    const std::uint32_t link = load_u32(rdram, load_u32(rdram, arg_u32(ctx, 0) + 0x04) + 0x08);
    const std::uint32_t v = link != 0 ? load_u32(rdram, link) : 0u;
    set_ret(ctx, v != 0 ? load_u32(rdram, v + 0x150) : 0u);
}

// View pass of node a0: the current set and a frame of the node's camera records are made, the
// target's tracking data go into the view parameters' histories, the camera steps run and the
// view record is written; v0 = a1. A node without a target (or a target without a view record)
// stops after the reset check; the target lookup is not made for a null target.
TARVO_FUNC(func_80045C60) {
    const std::uint32_t node = arg_u32(ctx, 0), passed = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x108);
    const std::uint32_t f = frame.addr(0x18);
    const std::uint32_t p = load_u32(rdram, load_u32(rdram, node + 0x04) + 0x10);
    callv(rdram, ctx, func_8003034C, {p});
    callv(rdram, ctx, func_800477CC, {node, f});
    const std::uint32_t cur = set_of(rdram, p, 3);
    const std::uint32_t target = load_u32(rdram, cur + 0x68);
    const std::uint32_t last = load_u32(rdram, kLastTarget);
    if (last != 0 && last != target) callv(rdram, ctx, func_8002FECC, {p});
    if (target == 0) return set_ret(ctx, passed);
    callv(rdram, ctx, func_8006AB54, {target});
    const std::uint32_t link = load_u32(rdram, load_u32(rdram, target + 0x04) + 0x08);
    const std::uint32_t v = link != 0 ? load_u32(rdram, link) : 0u;
    if (v == 0) return set_ret(ctx, passed);
    if (load_u8(rdram, p + 0x17C) == 0 && (load_u32(rdram, v + 0x0C) & 0x01000000u) != 0) store_u8(rdram, p + 0x17C, 1);
    const std::uint32_t t = load_u32(rdram, v + 0x150);
    if (load_f32(rdram, t + 0x14C) != 0.0f || load_f32(rdram, t + 0x150) != 0.0f || load_f32(rdram, t + 0x154) != 0.0f) {
        callv(rdram, ctx, func_80030894, {p, t + 0x114});
        callv(rdram, ctx, func_800308F8, {p, t + 0x14C});
        const float s = static_cast<float>(load_u32(rdram, 0x800E1C0Cu)) / std::bit_cast<float>(0x447A0000u);
        callv(rdram, ctx, func_8003095C, {p, std::bit_cast<std::uint32_t>(s)});
    }
    callv(rdram, ctx, func_8005B950, {f});
    callv(rdram, ctx, func_80047994, {f});
    store_u32(rdram, kLastTarget, load_u32(rdram, load_u32(rdram, p + 0x0C) + 0x68));
    store_u8(rdram, p + 0x74, 0);
    set_ret(ctx, passed);
}
