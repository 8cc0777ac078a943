// Translated game functions, file 44 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Membership-list links (16 bytes: element, next, prev, list header) on the lists of
// first, last and count.

namespace {
constexpr std::uint32_t kLinkNext = 0x04, kLinkPrev = 0x08, kLinkList = 0x0C;
constexpr std::uint32_t kHeadFirst = 0x00, kHeadLast = 0x04, kHeadCount = 0x08;
}  // namespace

// Takes the link a0 off its list (the light list's copy of the plain unlink): the neighbours
// are joined, the header's count drops and its ends move off the link; the link's three
// words are cleared also when it was on no list.
TARVO_FUNC(func_8009E94C) {
    const std::uint32_t link = arg_u32(ctx, 0);
    const std::uint32_t next = load_u32(rdram, link + kLinkNext), prev = load_u32(rdram, link + kLinkPrev);
    if (next != 0) store_u32(rdram, next + kLinkPrev, prev);
    if (prev != 0) store_u32(rdram, prev + kLinkNext, next);
    const std::uint32_t head = load_u32(rdram, link + kLinkList);
    if (head != 0) {
        store_u32(rdram, head + kHeadCount, load_u32(rdram, head + kHeadCount) - 1);
        if (load_u32(rdram, head + kHeadFirst) == link) store_u32(rdram, head + kHeadFirst, load_u32(rdram, link + kLinkNext));
        if (load_u32(rdram, head + kHeadLast) == link) store_u32(rdram, head + kHeadLast, load_u32(rdram, link + kLinkPrev));
    }
    store_u32(rdram, link + kLinkNext, 0);
    store_u32(rdram, link + kLinkPrev, 0);
    store_u32(rdram, link + kLinkList, 0);
}
