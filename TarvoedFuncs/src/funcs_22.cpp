// Translated game functions, file 22 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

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
