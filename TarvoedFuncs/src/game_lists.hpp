// The game's intrusive doubly linked lists: a node holds next, previous and owner words, its
// owner header holds first, last and count words, each at offsets that the list's kind fixes.
#pragma once

#include <cstdint>

#include "tarvo/kit.hpp"

namespace tarvoed::lists {

using namespace tarvo::kit;

struct Layout {
    std::uint32_t next, prev, owner;  // in a node
    std::uint32_t first, last, count;  // in the owner header
};

// Nodes at +0/+4/+8 in a header of first/last/count words.
inline constexpr Layout kCommon{0x00, 0x04, 0x08, 0x00, 0x04, 0x08};
// Scene nodes (instance slots) at +0x14/+0x18/+0x1C in a node's child fields +0x08/+0x0C/+0x10.
inline constexpr Layout kChildren{0x14, 0x18, 0x1C, 0x08, 0x0C, 0x10};

// Takes the node out of its neighbours and its owner, then clears its three links.
inline void unlink(std::uint8_t* rdram, std::uint32_t node, const Layout& l = kCommon) {
    const std::uint32_t next = load_u32(rdram, node + l.next), prev = load_u32(rdram, node + l.prev);
    const std::uint32_t owner = load_u32(rdram, node + l.owner);
    if (next != 0) store_u32(rdram, next + l.prev, prev);
    if (prev != 0) store_u32(rdram, prev + l.next, next);
    if (owner != 0) {
        store_u32(rdram, owner + l.count, load_u32(rdram, owner + l.count) - 1);
        if (load_u32(rdram, owner + l.first) == node) store_u32(rdram, owner + l.first, next);
        if (load_u32(rdram, owner + l.last) == node) store_u32(rdram, owner + l.last, prev);
    }
    store_u32(rdram, node + l.next, 0);
    store_u32(rdram, node + l.prev, 0);
    store_u32(rdram, node + l.owner, 0);
}

// Links an unlinked node at the tail of the header.
inline void append(std::uint8_t* rdram, std::uint32_t header, std::uint32_t node, const Layout& l = kCommon) {
    const std::uint32_t last = load_u32(rdram, header + l.last);
    store_u32(rdram, node + l.owner, header);
    store_u32(rdram, node + l.prev, last);
    store_u32(rdram, (last != 0 ? last + l.next : header + l.first), node);
    store_u32(rdram, header + l.last, node);
    store_u32(rdram, header + l.count, load_u32(rdram, header + l.count) + 1);
}

// Links an unlinked node at the head of the header.
inline void prepend(std::uint8_t* rdram, std::uint32_t header, std::uint32_t node, const Layout& l = kCommon) {
    const std::uint32_t first = load_u32(rdram, header + l.first);
    store_u32(rdram, node + l.owner, header);
    store_u32(rdram, node + l.next, first);
    store_u32(rdram, (first != 0 ? first + l.prev : header + l.last), node);
    store_u32(rdram, header + l.first, node);
    store_u32(rdram, header + l.count, load_u32(rdram, header + l.count) + 1);
}

}  // namespace tarvoed::lists
