// Translated game functions, file 13 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "body_components.hpp"
#include "game_tracked.hpp"

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Lifecycle of the word-pair (slot +0x28), list-cursor (slot +0x18) and frame-holder
// (slot +0x24) components.

namespace cmp = tarvoed::components;

TARVO_FUNC(func_80033270) { set_ret(ctx, 8); }

TARVO_FUNC(func_80033278) {
    const std::uint32_t c = cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x28, func_8003332C);
    if (c == 0) return;
    StackFrame frame(ctx, 0x18);
    cmp::call_args(rdram, ctx, func_8003362C, {c});
}

TARVO_FUNC(func_8003332C) { set_ret(ctx, cmp::zeroed(rdram, ctx, 8)); }

TARVO_FUNC(func_80033350) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x28, func_80033668, 0x800C5CE0u, 194); }

// Events of the word-pair component: event 1 registers its words again.
TARVO_FUNC(func_80033428) {
    const std::uint32_t body = arg_u32(ctx, 0), event = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = cmp::checked(rdram, ctx, body, 0x28);
    if (c == 0 || event != 1) return;
    cmp::call_args(rdram, ctx, func_8003362C, {c});
    cmp::call_args(rdram, ctx, func_80033660, {c});
}

TARVO_FUNC(func_80033504) { cmp::check(rdram, ctx, arg_u32(ctx, 0), 0x28); }

TARVO_FUNC(func_800335B0) {
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0) + 0x28), src = load_u32(rdram, arg_u32(ctx, 1) + 0x28);
    store_u32(rdram, dst, load_u32(rdram, src));
    store_u32(rdram, dst + 4, load_u32(rdram, src + 4));
}

// ---------------------------------------------------------------------------------------
// Word pair of a node body: the copy out for a scene node and the registration of its words.

// Copies the word pair of node a0's body to a1 and a1 + 4; v0 = 1, or 0 without a pair.
TARVO_FUNC(func_800335F0) {
    const std::uint32_t node = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    if (node == 0 || node == 0xFFFFFFFFu) return set_ret(ctx, 0);
    const std::uint32_t pair = load_u32(rdram, load_u32(rdram, node + 4) + 0x28);
    if (pair == 0) return set_ret(ctx, 0);
    store_u32(rdram, out, load_u32(rdram, pair));
    store_u32(rdram, out + 4, load_u32(rdram, pair + 4));
    set_ret(ctx, 1);
}

// Registers the pair's two words with the tracking registry (tag 50).
TARVO_FUNC(func_8003362C) {
    const std::uint32_t pair = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    tarvoed::calls::callv(rdram, ctx, func_8007DBE8, {pair, 50});
    tarvoed::calls::callv(rdram, ctx, func_8007DBE8, {pair + 4, 50});
}

TARVO_FUNC(func_80033660) {}

// Unregisters them.
TARVO_FUNC(func_80033668) {
    const std::uint32_t pair = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    tarvoed::calls::callv(rdram, ctx, func_8007DCE0, {pair, 50});
    tarvoed::calls::callv(rdram, ctx, func_8007DCE0, {pair + 4, 50});
}

TARVO_FUNC(func_800336A0) { set_ret(ctx, 12); }

TARVO_FUNC(func_800336A8) { cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x18, func_80033754); }

TARVO_FUNC(func_80033754) {
    const std::uint32_t c = cmp::zeroed(rdram, ctx, 12);
    StackFrame frame(ctx, 0x18);
    cmp::call_args(rdram, ctx, func_80033A1C, {c});
    set_ret(ctx, c);
}

TARVO_FUNC(func_8003378C) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x18, func_80033A38, 0x800C5D50u, 176); }

TARVO_FUNC(func_80033868) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t c = cmp::checked(rdram, ctx, arg_u32(ctx, 0), 0x18);
    if (c != 0) cmp::call_args(rdram, ctx, func_80033A1C, {c});
}

TARVO_FUNC(func_80033910) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t c = cmp::checked(rdram, ctx, arg_u32(ctx, 0), 0x18);
    if (c != 0) cmp::call_args(rdram, ctx, func_80033A38, {c});
}

// Copy of the list cursor: the destination lets go of its own list, and ends up holding
// none, so that the list the source still holds is never destroyed through the copy.
TARVO_FUNC(func_800339B8) {
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0) + 0x18);
    StackFrame frame(ctx, 0x18);
    cmp::call_args(rdram, ctx, func_80033A38, {dst});
    store_u32(rdram, dst, 0);
    store_u32(rdram, dst + 4, 0xFFFFFFFFu);
    store_u8(rdram, dst + 8, 0);
}

// ---------------------------------------------------------------------------------------
// List cursor component: a position in a keyed list, bounded or wrapping. Positions count
// from the end of the chain: the first node holds position n - 1.

namespace list_cursor {

constexpr std::uint32_t kList = 0x00, kPosition = 0x04, kWrap = 0x08;
constexpr std::uint32_t kFirst = 0x00, kCount = 0x08, kNodeNext = 0x00, kNodeKey = 0x0C;

// A wrapping position reduced into 0..n-1; a zero length, and -2147483648 over -1, stop the game.
std::int32_t wrap(std::int32_t p, std::int32_t n, std::uint32_t zero_break, std::uint32_t overflow_break) {
    if (n == 0) break_at(zero_break);
    if (n == -1 && p == INT32_MIN) break_at(overflow_break);
    const std::int32_t r = static_cast<std::int32_t>(div(static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(n)).hi);
    return r < 0 ? r + n : r;
}

}  // namespace list_cursor

TARVO_FUNC(func_80033A1C) {
    StackFrame frame(ctx, 0x18);
    call_func(func_80033A38, rdram, ctx);
}

// Reset: lets go of the list and forgets the position.
TARVO_FUNC(func_80033A38) {
    using namespace list_cursor;
    const std::uint32_t c = arg_u32(ctx, 0);
    if (c == 0) return;
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, c + kList) != 0) {
        set_reg(ctx, a0, load_u32(rdram, c + kList));
        call_func(func_80044DF0, rdram, ctx);
    }
    store_u32(rdram, c + kList, 0);
    store_u32(rdram, c + kPosition, 0xFFFFFFFFu);
    store_u8(rdram, c + kWrap, 0);
}

// Attaches list a1 (letting go of the old one) at position 0, wrapping when a2 is set.
TARVO_FUNC(func_80033A80) {
    using namespace list_cursor;
    const std::uint32_t c = arg_u32(ctx, 0), list = arg_u32(ctx, 1), wrap_flag = arg_u32(ctx, 2);
    if (c == 0 || list == 0) return;
    StackFrame frame(ctx, 0x20);
    if (load_u32(rdram, c + kList) != 0) {
        set_reg(ctx, a0, load_u32(rdram, c + kList));
        call_func(func_80044DF0, rdram, ctx);
    }
    store_u32(rdram, c + kList, list);
    store_u32(rdram, c + kPosition, 0);
    store_u8(rdram, c + kWrap, static_cast<std::uint8_t>(wrap_flag));
}

TARVO_FUNC(func_80033AE8) {
    const std::uint32_t c = arg_u32(ctx, 0);
    set_ret(ctx, c != 0 && load_u32(rdram, c + list_cursor::kList) != 0 ? 0u : 0xFFFFFFFFu);
}

// The position of the first node with key a1, or -1.
TARVO_FUNC(func_80033B04) {
    using namespace list_cursor;
    const std::uint32_t c = arg_u32(ctx, 0), key = arg_u32(ctx, 1);
    const std::uint32_t list = c == 0 ? 0u : load_u32(rdram, c + kList);
    if (list == 0) return set_ret(ctx, 0xFFFFFFFFu);
    const std::int32_t n = load_s32(rdram, list + kCount);
    std::int32_t i = 0;
    for (std::uint32_t node = load_u32(rdram, list + kFirst); node != 0; node = load_u32(rdram, node + kNodeNext), ++i)
        if (load_u32(rdram, node + kNodeKey) == key) return set_ret(ctx, static_cast<std::uint32_t>(n - 1 - i));
    set_ret(ctx, 0xFFFFFFFFu);
}

// Moves the position by a1; v0 = the new position, or -1 (a bounded move out of the list fails).
TARVO_FUNC(func_80033B54) {
    using namespace list_cursor;
    const std::uint32_t c = arg_u32(ctx, 0);
    const std::uint32_t list = c == 0 ? 0u : load_u32(rdram, c + kList);
    if (list == 0) return set_ret(ctx, 0xFFFFFFFFu);
    const std::int32_t n = load_s32(rdram, list + kCount);
    const std::int32_t p = static_cast<std::int32_t>(load_u32(rdram, c + kPosition) + arg_u32(ctx, 1));
    if (load_u8(rdram, c + kWrap) == 0) {
        if (p < 0 || p >= n) return set_ret(ctx, 0xFFFFFFFFu);
        store_u32(rdram, c + kPosition, static_cast<std::uint32_t>(p));
        return set_ret(ctx, static_cast<std::uint32_t>(p));
    }
    store_u32(rdram, c + kPosition, static_cast<std::uint32_t>(wrap(p, n, 0x80033B88u, 0x80033BA0u)));
    set_ret(ctx, load_u32(rdram, c + kPosition));
}

// The key at position a1, or 0.
TARVO_FUNC(func_80033BF4) {
    using namespace list_cursor;
    const std::uint32_t c = arg_u32(ctx, 0);
    const std::uint32_t list = c == 0 ? 0u : load_u32(rdram, c + kList);
    if (list == 0) return set_ret(ctx, 0);
    const std::int32_t n = load_s32(rdram, list + kCount);
    std::int32_t p = arg_s32(ctx, 1);
    if (load_u8(rdram, c + kWrap) != 0) p = wrap(p, n, 0x80033C40u, 0x80033C58u);
    else if (p >= n || p < 0) return set_ret(ctx, 0);
    std::uint32_t node = load_u32(rdram, list + kFirst);
    for (std::int32_t k = n - p - 1; k > 0; --k) node = load_u32(rdram, node + kNodeNext);
    set_ret(ctx, load_u32(rdram, node + kNodeKey));
}

// The value that the list gives between the entries at positions a1 and a1 + 1, or 0.
TARVO_FUNC(func_80033CB4) {
    using namespace list_cursor;
    const std::uint32_t c = arg_u32(ctx, 0);
    const std::uint32_t list = c == 0 ? 0u : load_u32(rdram, c + kList);
    if (list == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::int32_t n = load_s32(rdram, list + kCount);
    std::int32_t p = arg_s32(ctx, 1);
    if (load_u8(rdram, c + kWrap) != 0) p = wrap(p, n, 0x80033CF8u, 0x80033D10u);
    if (p < 0 || p >= n) return set_ret(ctx, 0);
    set_reg(ctx, a0, c);
    set_reg(ctx, a1, static_cast<std::uint32_t>(p));
    call_func(func_80033BF4, rdram, ctx);
    const std::uint32_t k1 = ret_u32(ctx);
    set_reg(ctx, a0, c);
    set_reg(ctx, a1, static_cast<std::uint32_t>(p + 1));
    call_func(func_80033BF4, rdram, ctx);
    const std::uint32_t k2 = ret_u32(ctx);
    if (k2 == 0) return set_ret(ctx, 0);
    const std::uint32_t value = frame.addr(0x18);
    set_reg(ctx, a0, list);
    set_reg(ctx, a1, k1);
    set_reg(ctx, a2, k2);
    set_reg(ctx, a3, value);
    call_func(func_8004504C, rdram, ctx);
    set_ret(ctx, ret_u32(ctx) != 0xFFFFFFFFu ? load_u32(rdram, value) : 0u);
}

TARVO_FUNC(func_80033DA0) { set_ret(ctx, 8); }

TARVO_FUNC(func_80033DA8) { cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x24, func_80033EB4); }

TARVO_FUNC(func_80033EB4) {
    const std::uint32_t c = cmp::zeroed(rdram, ctx, 8);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, c, cmp::call_args(rdram, ctx, func_800A0CF0, {}));
    set_ret(ctx, c);
}

TARVO_FUNC(func_80033EEC) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x24, nullptr, 0x800C5DA0u, 245); }

// Frame holder events: event 1 enters a body that was tracked before in the list again.
TARVO_FUNC(func_80033FB8) {
    const std::uint32_t body = arg_u32(ctx, 0), event = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    if (body == 0) return tarvoed::tracked::report(rdram, ctx, 14);
    const std::uint32_t holder = load_u32(rdram, body + 0x24);
    if (holder == 0) return tarvoed::tracked::report(rdram, ctx, 15);
    if (event == 1 && load_u8(rdram, holder + 4) != 0) tarvoed::calls::callv(rdram, ctx, func_80034988, {body});
}

TARVO_FUNC(func_8003408C) { cmp::check(rdram, ctx, arg_u32(ctx, 0), 0x24); }

TARVO_FUNC(func_80034138) {
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0) + 0x24), src = load_u32(rdram, arg_u32(ctx, 1) + 0x24);
    store_u32(rdram, dst, load_u32(rdram, src));
    store_u32(rdram, dst + 4, load_u32(rdram, src + 4));
}

// ---------------------------------------------------------------------------------------
// Tracked-node list: the lookup by key and the first two value sources (the others follow in
// the next file).

TARVO_FUNC(func_80034178) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 4)); }

// The NodeBody of the first tracked node whose key is a0, or 0.
TARVO_FUNC(func_80034180) {
    const std::uint32_t key = arg_u32(ctx, 0);
    for (std::uint32_t n = load_u32(rdram, tarvoed::tracked::kTrackedList); n != 0; n = load_u32(rdram, n))
        if (load_u32(rdram, n + 0x0C) == key) return set_ret(ctx, load_u32(rdram, n + 0x10));
    set_ret(ctx, 0);
}

TARVO_FUNC(func_800341B8) { tarvoed::tracked::position_source(rdram, ctx, 0); }
TARVO_FUNC(func_80034204) { tarvoed::tracked::position_source(rdram, ctx, 4); }
