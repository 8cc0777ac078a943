// Translated game functions, file 9 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

// Writes the camera tuning constants.
TARVO_FUNC(func_8002F660) {
    // The three writers fix the width of each store. Angles go in as raw bit patterns through
    // bits, so the stored word is exactly the given one: 0x3F490FDB is the single-precision
    // pattern of pi/4.
    auto f = [&](std::uint32_t a, float v) { store_f32(rdram, a, v); };
    auto bits = [&](std::uint32_t a, std::uint32_t b) { store_u32(rdram, a, b); };
    auto h = [&](std::uint32_t a, std::uint16_t v) { store_u16(rdram, a, v); };
    f(0x800EB858u, 0.35f);
    f(0x800EB85Cu, 0.35f);
    f(0x800EB860u, 0.1f);
    f(0x800EB864u, 0.1f);
    bits(0x800EB868u, 0x3F490FDBu);  // pi/4
    bits(0x800EB86Cu, 0x3F490FDBu);
    f(0x800EB870u, 0.4f);
    f(0x800EB874u, 0.4f);
    f(0x800EB878u, 0.005f);
    f(0x800EB87Cu, 0.01f);
    f(0x800EB880u, 0.01f);
    bits(0x800EB884u, 0x3F490FDBu);
    bits(0x800EB888u, 0x3E490FDBu);  // pi/16
    f(0x800EB88Cu, 0.5f);
    f(0x800EB890u, 0.05f);
    f(0x800EB894u, 5.0f);
    h(0x800EB898u, 3);
    h(0x800EB89Au, 1);
    h(0x800EB89Cu, 4);
    h(0x800EB89Eu, 20);
    h(0x800EB8A0u, 60);
    h(0x800EB8A2u, 60);
    f(0x800EB8A4u, 3.0f);
    f(0x800EB8A8u, 10.0f);
    f(0x800EB8ACu, 1.5f);
    f(0x800EB8B0u, 3.0f);
    f(0x800EB8B4u, 3.0f);
    bits(0x800EB8B8u, 0);
    f(0x800EB8BCu, 4.0f);
    f(0x800EB8C0u, 10.0f);
    f(0x800EB8C4u, 1.0f);
    bits(0x800EB8C8u, 0x3EC90FDBu);  // pi/8
    f(0x800EB8CCu, 1.0f);
    f(0x800EB8D0u, 1.0f);
    h(0x800EB8D4u, 0);
}

#include "game_modes.hpp"

using namespace tarvoed::modes;

// ---------------------------------------------------------------------------------------
// The game heap wrappers: zeroed allocation and release in the current module's heap and
// the selected arena, the module heap's creation and reset.

namespace {
// The arena byte holds 0 after func_8002E574 and 1 after func_8002E580. The heap table is indexed
// by module id with one word per module, so id 3 reads the word at 0x800E0E04.
constexpr std::uint32_t kHeapArenaSelect = 0x800DD018u, kModuleHeapTable = 0x800E0DF8u;

// Allocation and release both call this immediately before their heap call, because neither passes
// a module or an arena itself.
void select_heap(std::uint8_t* rdram, cpu_context* ctx) {
    callv(rdram, ctx, func_8009BE94, {load_u8(rdram, kCurrentModuleId), load_u8(rdram, kHeapArenaSelect), 0});
}
}  // namespace

// Creates the current module's heap.
TARVO_FUNC(func_8002E540) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8009BFE0, {load_u8(rdram, kCurrentModuleId), 2, 100000});
    call_func(func_8009A8A0, rdram, ctx);
}

// The choice of arena persists in memory, so it governs later allocations and releases until one
// of these two setters runs again.
TARVO_FUNC(func_8002E574) { store_u8(rdram, kHeapArenaSelect, 0); }

TARVO_FUNC(func_8002E580) {
    store_u8(rdram, kHeapArenaSelect, 1);
    set_ret(ctx, 1);
}

// Memory-tracking hook: does nothing.
TARVO_FUNC(func_8002E590) {}

// A zeroed block of a0 bytes.
TARVO_FUNC(func_8002E598) {
    // The argument is copied out first, because callv hands its own arguments to callees through
    // the same ctx, and a later arg_u32 could read those instead.
    const std::uint32_t size = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    // A zero size (6) and an arena number of 2 or more (5) are reported without a return, so
    // control goes on to the heap call. A null block (7) is the failure that ends the function,
    // with v0 = 0.
    if (size == 0) report_failure(rdram, ctx, 6);
    if (load_u8(rdram, kHeapArenaSelect) >= 2) report_failure(rdram, ctx, 5);
    select_heap(rdram, ctx);
    const std::uint32_t block = callv(rdram, ctx, func_8009AD04, {size, 0});
    if (block == 0) {
        report_failure(rdram, ctx, 7);
        return set_ret(ctx, 0);
    }
    // Creators in this file depend on this fill: they store the fields that start with other
    // values and leave the rest at zero.
    callv(rdram, ctx, func_800162C0, {block, 0, size});
    set_ret(ctx, block);
}

// Releases a block (a null block is reported and nothing is released).
TARVO_FUNC(func_8002E6C4) {
    const std::uint32_t block = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (block != 0) {
        select_heap(rdram, ctx);
        callv(rdram, ctx, func_8009B0AC, {block, 0});
        return;
    }
    // Indices 4 to 7 are the fifth to eighth arguments, which travel in the stack frame. They must
    // be in place before the callv below, whose list covers the first four.
    frame.set_arg(rdram, 4, 0xFFFFFFFFu);
    frame.set_arg(rdram, 5, 0);
    frame.set_arg(rdram, 6, 0);
    frame.set_arg(rdram, 7, 0);
    callv(rdram, ctx, func_800781BC, {48, load_u8(rdram, kCurrentModuleId), 0, 70});
    callv(rdram, ctx, func_80078054, {0});
}

// Resets arena 1 of the current module's heap and the services that use it.
TARVO_FUNC(func_8002E748) {
    StackFrame frame(ctx, 0x18);
    // Passes arena 1, the module id and that module's word from the heap table. The id is read
    // anew for each call, so both the id and its table word are current.
    auto heap_call = [&](TranslatedFunc f) {
        const std::uint32_t id = load_u8(rdram, kCurrentModuleId);
        callv(rdram, ctx, f, {1, id, load_u32(rdram, kModuleHeapTable + 4 * id)});
    };
    heap_call(func_8009ABDC);
    heap_call(func_8009ACCC);
    callv(rdram, ctx, func_800800C8, {1});
    callv(rdram, ctx, func_800800C8, {3});
    call_func(func_80042240, rdram, ctx);
    call_func(func_80042274, rdram, ctx);
    call_func(func_8007D3DC, rdram, ctx);
    call_func(func_8007E664, rdram, ctx);
    callv(rdram, ctx, func_80080044, {0});
    call_func(func_800422A8, rdram, ctx);
    // Arena 0 is selected again last, so allocations after the reset leave arena 1 alone until
    // func_8002E580 is called.
    call_func(func_8002E574, rdram, ctx);
}

TARVO_FUNC(func_8002E818) {
    StackFrame frame(ctx, 0x18);
    call_func(func_8009BC98, rdram, ctx);
}

// ---------------------------------------------------------------------------------------
// Channel-table lookups of a node: the mode of an index, the absence of a mode word and the
// number of entries of a kind.

namespace {
// Follows the node's word +4 to its body and returns the body's word +0x14. Node and body must
// both exist; the callers test the returned table for 0.
std::uint32_t node_channel_table(const std::uint8_t* rdram, std::uint32_t node) {
    return load_u32(rdram, load_u32(rdram, node + 4) + 0x14);
}
}  // namespace

// Answers 3 when the node has no table and 0 when the table has nothing for kind k; otherwise the
// answer comes from func_800313F0. The collector func_8002E1AC takes an index on mode 1, consults
// its id list on mode 0 and passes over other values, so 3 excludes the index.
TARVO_FUNC(func_8002E4A4) {
    const std::uint32_t k = arg_u32(ctx, 0) & 0xFFu, node = arg_u32(ctx, 1), h = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = node_channel_table(rdram, node);
    if (c == 0) return set_ret(ctx, 3);
    if (callv(rdram, ctx, func_8003138C, {k, c}) == 0) return set_ret(ctx, 0);
    // No set_ret is needed: the callee leaves its answer in v0, and that becomes the answer here.
    callv(rdram, ctx, func_800313F0, {k, c, h});
}

// Answers 1 when there is no table or the lookup for k gives 0, and 0 when a mode word is found.
// func_8002E1AC uses this to choose between its two ways of collecting.
TARVO_FUNC(func_8002E4DC) {
    const std::uint32_t k = arg_u32(ctx, 0) & 0xFFu, node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t c = node_channel_table(rdram, node);
    if (c == 0) return set_ret(ctx, 1);
    set_ret(ctx, callv(rdram, ctx, func_8003138C, {k, c}) == 0 ? 1u : 0u);
}

// A kind without an entry counts as 0, so the index loop in func_8002E1AC then runs no pass. The
// count is the word at +4 of the entry.
TARVO_FUNC(func_8002E50C) {
    const std::uint32_t k = arg_u32(ctx, 0) & 0xFFu, node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t e = callv(rdram, ctx, func_800310B8, {k, node});
    set_ret(ctx, e != 0 ? load_u32(rdram, e + 4) : 0u);
}

// Creates and fills the two global shape sets.
TARVO_FUNC(func_8002E380) {
    StackFrame frame(ctx, 0x28);
    const std::uint32_t index = frame.addr(0x20);
    // The creating call gets the address of the global, while the later calls get the word stored
    // there. Creation must therefore come first, and the word is loaded again for each call.
    for (std::uint32_t global : {0x800E19D4u, 0x800EBAF4u}) {
        callv(rdram, ctx, func_80080DD4, {global, 30, 4});
        for (TranslatedFunc add : {func_8007F948, func_8007FB8C, func_8007FD00, func_8007F858})
            callv(rdram, ctx, add, {load_u32(rdram, global), index, 10});
        for (TranslatedFunc finish : {func_80081768, func_8008148C, func_800814C8})
            callv(rdram, ctx, finish, {load_u32(rdram, global)});
    }
}

// ---------------------------------------------------------------------------------------
// Playback component of a node body: creation, state changes, copy and destruction, its
// time base and rate, the repeat counter and the entry buffer.

namespace {

// The serial is a 16-bit word shared by all components; next_serial advances it and a state change
// to 1, 2, 3 or 4 sets it back to 0.
constexpr std::uint32_t kGameTimeMs = 0x800E1BC4u, kPlaybackSerial = 0x800BF6C0u;

// The body's playback component; a null body (14) or a missing component (15) is reported
// and answers 0, so that nothing is read through a null address.
std::uint32_t playback_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t body) {
    if (body == 0) {
        report_failure(rdram, ctx, 14);
        return 0;
    }
    const std::uint32_t c = load_u32(rdram, body);
    if (c == 0) report_failure(rdram, ctx, 15);
    return c;
}

// The lookup goes through the body's word +4 and can answer 0, so callers test the node before
// reading or writing through it.
std::uint32_t owner_node(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t body) {
    return callv(rdram, ctx, func_80035F00, {load_u32(rdram, body + 4)});
}

// Steps through 1 to 16 and wraps: 0 gives 1, 15 gives 16, and 16 gives 1 because 16 & 15 is 0.
// The value 0 is thus never handed to a component. The global and the component's +0xEC receive
// the same number.
void next_serial(std::uint8_t* rdram, std::uint32_t c) {
    const std::uint16_t serial = static_cast<std::uint16_t>((load_u16(rdram, kPlaybackSerial) & 15u) + 1u);
    store_u16(rdram, kPlaybackSerial, serial);
    store_u16(rdram, c + 0xEC, serial);
}

// Rescales the time base so that the elapsed time keeps its position under a new divisor.
void rebase(std::uint8_t* rdram, std::uint32_t c, std::uint32_t divisor) {
    // Elapsed time times rate must stay equal across the change, apart from the division's
    // rounding. With t = 1000, base 400, old rate 2 and new rate 4, the new elapsed time is 600 *
    // 2 / 4 = 300 and the base becomes 700; 300 * 4 equals 600 * 2. The divisor must not be 0,
    // which both callers ensure by passing only values above 1. The arithmetic is unsigned 32-bit,
    // so the product wraps at 2^32.
    const std::uint32_t t = load_u32(rdram, kGameTimeMs);
    store_u32(rdram, c + 0xB4, t - ((t - load_u32(rdram, c + 0xB4)) * load_u8(rdram, c + 0xCE)) / divisor);
}

}  // namespace

// Creates the body's playback component.
TARVO_FUNC(func_8002E840) {
    const std::uint32_t body = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (body == 0) return report_failure(rdram, ctx, 14);
    // A second creation is reported as 13 and leaves the existing component in place, since
    // overwriting the word would lose the only reference kept here to its block.
    if (load_u32(rdram, body) != 0) return report_failure(rdram, ctx, 13);
    const std::uint32_t c = callv(rdram, ctx, func_8002E8F4, {});
    store_u32(rdram, body, c);
    callv(rdram, ctx, func_8002EECC, {c});
}

// A new playback component with its initial values.
TARVO_FUNC(func_8002E8F4) {
    StackFrame frame(ctx, 0x20);
    // The size must agree with func_8002EEC4 and with the copy length in func_8002EF18, both also
    // 240. The highest field stored below is the byte at +0xEE.
    const std::uint32_t b = callv(rdram, ctx, func_8002E598, {240});
    callv(rdram, ctx, func_8007A938, {b + 0x18});
    store_u32(rdram, b + 0xB4, load_u32(rdram, kGameTimeMs));
    store_u16(rdram, b + 0xC0, 0xFFFF);
    store_f32(rdram, b + 0xC4, 1.0f);
    store_f32(rdram, b + 0xC8, 1.0f);
    store_u16(rdram, b + 0xCC, 0xFFFF);
    store_u32(rdram, b + 0xD0, 0xFFFFFFFFu);
    store_u32(rdram, b + 0xD4, 0xFFFFFFFFu);
    // Setting the limit before the counter matters: func_8002F0CC clears a counter that has
    // reached the limit, so with the order reversed the 255 would be turned into 0. Starting from
    // 255, the first count in func_8002F0EC wraps to 0, which is still below the limit of 1.
    callv(rdram, ctx, func_8002F0CC, {b, 1});
    store_u8(rdram, b + 0xEB, 255);
    next_serial(rdram, b);
    store_u8(rdram, b + 0xEE, 255);
    set_ret(ctx, b);
}

// Destroys the body's playback component.
TARVO_FUNC(func_8002E9DC) {
    const std::uint32_t body = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t c = playback_of(rdram, ctx, body);
    if (c == 0) return;
    // The block at +0x18 and the word at +0xB0 are given up while the component's memory is still
    // held. The body's word is cleared last, so later calls report 15 and a new component can be
    // created.
    callv(rdram, ctx, func_8002EEF8, {c});
    callv(rdram, ctx, func_80037D98, {0, body});
    callv(rdram, ctx, func_800404F4, {c + 0xB0});
    frame.set_arg(rdram, 4, 0);
    callv(rdram, ctx, func_8002E590, {c, 2, 0x800C5A90u, 350});
    callv(rdram, ctx, func_8002E6C4, {c});
    store_u32(rdram, body, 0);
}

// State change of the playback component.
TARVO_FUNC(func_8002EACC) {
    const std::uint32_t body = arg_u32(ctx, 0), state = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t c = playback_of(rdram, ctx, body);
    if (c == 0) return;
    // States 3 and 4 first replace the 88 bytes from +0x18 to +0x6F with the block func_8007DD10
    // answers for the same address. The copy moves whole words and ends just before +0x70, so the
    // word there, used below, is not overwritten by it.
    if (state == 3 || state == 4) {
        const std::uint32_t src = callv(rdram, ctx, func_8007DD10, {c + 0x18, 50});
        for (std::uint32_t i = 0; i < 88; i += 4) store_u32(rdram, c + 0x18 + i, load_u32(rdram, src + i));
        const std::uint32_t n = owner_node(rdram, ctx, body);
        if (n != 0 && load_u32(rdram, n + 0x1C) != 0)
            callv(rdram, ctx, func_8007B4E4, {load_u32(rdram, c + 0x70), load_u32(rdram, load_u32(rdram, n + 0x1C) + 0x24), c + 0x18});
    }
    // This runs for any state value, including those the switch does not handle. The byte is
    // widened as unsigned, so the initial 255 arrives as 255.0.
    if (const std::uint32_t n = owner_node(rdram, ctx, body); n != 0)
        store_f32(rdram, n + 0x38, static_cast<float>(static_cast<std::int32_t>(load_u8(rdram, c + 0xEE))));
    // The cases nest by falling through: state 1 runs all three parts, states 2 to 4 the last two,
    // and state 5 only the last. Other values change nothing in the switch, but the owner update
    // after it still runs.
    switch (state) {
    case 1:
        callv(rdram, ctx, func_8002EECC, {c});
        callv(rdram, ctx, func_8002EEF0, {c});
        store_u32(rdram, c + 0x90, 0);
        // State 1 needs a valid address at +0x14, because the word at +0x28 behind it is read
        // here.
        store_u32(rdram, c + 0x94, load_u32(rdram, load_u32(rdram, c + 0x14) + 0x28));
        [[fallthrough]];
    case 2:
    case 3:
    case 4: {
        store_u8(rdram, c + 0xE8, 1);
        callv(rdram, ctx, func_80040308, {body, 0xFFFF, 0});
        for (std::uint32_t off : {0xB4u, 0xB8u, 0xBCu}) store_u32(rdram, c + off, 0);
        callv(rdram, ctx, func_80037D98, {owner_node(rdram, ctx, body), body});
        // With the serial back at 0, the next_serial call in the last part starts the cycle again
        // at 1.
        store_u16(rdram, kPlaybackSerial, 0);
        for (std::uint32_t i = 0; i < 20; i += 4) store_u32(rdram, c + 0x9C + i, 0);
        store_u32(rdram, c + 0x7C, 0);
        store_u16(rdram, c + 0x80, 0);
        store_u16(rdram, c + 0x82, 0);
        store_u32(rdram, c + 0xD8, 0);
        store_u8(rdram, c + 0xC2, 0);
        // A rate of 0 is stored without rebasing, so the time base cleared above stays 0.
        callv(rdram, ctx, func_8002EFC8, {c, 0});
        for (std::uint32_t off : {0x04u, 0x9Cu, 0xA8u}) store_u32(rdram, c + off, 0);
        // The word at +0xD0 is the value to return to; its copy in +0xD4 is passed on to the
        // owner's +0x2C at the end.
        store_u32(rdram, c + 0xD4, load_u32(rdram, c + 0xD0));
        store_u8(rdram, c + 0xEB, 255);
        store_u8(rdram, c + 0xC3, 0);
        [[fallthrough]];
    }
    case 5:
        callv(rdram, ctx, func_800404A8, {c + 0xB0});
        next_serial(rdram, c);
        // With limit 1 a counter of 1 or more is cleared, so states 1 to 5 leave it at 0,
        // including when the reset above has just stored 255.
        callv(rdram, ctx, func_8002F0CC, {c, 1});
        break;
    default:
        break;
    }
    // The owner is looked up again after the switch instead of reusing the node found before it,
    // and a body without an owner skips the update.
    if (const std::uint32_t n = owner_node(rdram, ctx, body); n != 0) {
        callv(rdram, ctx, func_800385D0, {n, c});
        store_u32(rdram, n + 0x2C, load_u32(rdram, c + 0xD4));
    }
}

// Acts on the value 1 only, taking two of the steps of the destruction while keeping the
// component. The body check comes first, so a null body or missing component is reported for other
// values too.
TARVO_FUNC(func_8002EDDC) {
    const std::uint32_t body = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = playback_of(rdram, ctx, body);
    if (c == 0 || value != 1) return;
    callv(rdram, ctx, func_80037D98, {owner_node(rdram, ctx, body), body});
    callv(rdram, ctx, func_800404F4, {c + 0xB0});
}

TARVO_FUNC(func_8002EEC4) { set_ret(ctx, 240); }

// The address c + 0x18 and the 50 identify the block for this call, for func_8002EEF8 and for the
// fetch in func_8002EACC, so they must change together. The 88 must match the length of the copy
// made there.
TARVO_FUNC(func_8002EECC) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8007DDE0, {arg_u32(ctx, 0) + 0x18, 88, 50});
}

TARVO_FUNC(func_8002EEF0) {}

TARVO_FUNC(func_8002EEF8) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8007DCE0, {arg_u32(ctx, 0) + 0x18, 50});
}

// Copies the source body's component over the destination's, keeping five of its fields.
TARVO_FUNC(func_8002EF18) {
    // Both bodies must exist and have a playback component, since the words are followed directly.
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0)), src = load_u32(rdram, arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x28);
    // The buffer pointer +0x9C and its capacity +0x82 must stay with their component: taking over
    // the source's pointer would leave two components releasing one buffer and lose the
    // destination's own. The word at +0xB0 is likewise kept, as destruction hands it to
    // func_800404F4.
    const std::uint32_t w90 = load_u32(rdram, dst + 0x90), w98 = load_u32(rdram, dst + 0x98), w9c = load_u32(rdram, dst + 0x9C);
    const std::uint32_t wb0 = load_u32(rdram, dst + 0xB0);
    const std::uint16_t h82 = load_u16(rdram, dst + 0x82);
    callv(rdram, ctx, func_8000C12C, {dst, src, 240});
    store_u32(rdram, dst + 0x90, w90);
    store_u32(rdram, dst + 0x98, w98);
    store_u32(rdram, dst + 0x9C, w9c);
    store_u32(rdram, dst + 0xB0, wb0);
    store_u16(rdram, dst + 0x82, h82);
}

// Sets the rate divisor, keeping the elapsed time's position.
TARVO_FUNC(func_8002EFC8) {
    const std::uint32_t c = arg_u32(ctx, 0), rate = arg_u32(ctx, 1) & 0xFFu;
    // Rates 0 and 1 are stored without moving the time base, which also keeps 0 out of the
    // division. Only the low byte counts, so 256 acts as 0.
    if (rate > 1) rebase(rdram, c, rate);
    store_u8(rdram, c + 0xCE, static_cast<std::uint8_t>(rate));
}

// Rate from a percentage of the record's base rate.
TARVO_FUNC(func_8002F020) {
    const std::uint32_t c = arg_u32(ctx, 0), pct = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t b = callv(rdram, ctx, func_8002C77C, {load_u32(rdram, c + 4)});
    // A base of 30 at 150 percent gives 45. The quotient is cut to its low byte, so 200 at 150
    // percent gives 300 and then 44. Results of 0 and 1 leave the old rate in force, whereas
    // func_8002EFC8 stores them.
    const std::uint32_t r = ((b * pct) / 100u) & 0xFFu;
    if (r <= 1) return;
    rebase(rdram, c, r);
    store_u8(rdram, c + 0xCE, static_cast<std::uint8_t>(r));
}

// Sets the repeat limit and restarts the counter if it has already reached it: with a new limit of
// 3, a count of 5 becomes 0 and a count of 2 is kept.
TARVO_FUNC(func_8002F0CC) {
    const std::uint32_t c = arg_u32(ctx, 0), limit = arg_u32(ctx, 1) & 0xFFu;
    store_u8(rdram, c + 0xEA, static_cast<std::uint8_t>(limit));
    if (load_u8(rdram, c + 0xEB) >= limit) store_u8(rdram, c + 0xEB, 0);
}

// Counts one repeat; v0 = 1 while the counter stays below the limit.
TARVO_FUNC(func_8002F0EC) {
    const std::uint32_t node = arg_u32(ctx, 0);
    if (node == 0) return;
    const std::uint32_t c = load_u32(rdram, load_u32(rdram, node + 4));
    if (c == 0) return;
    const std::uint8_t count = static_cast<std::uint8_t>(load_u8(rdram, c + 0xEB) + 1);
    store_u8(rdram, c + 0xEB, count);
    // With a limit of 3 and a counter of 0, three calls answer 1, 1 and 0, and the third sets the
    // counter back to 0. The count is compared as a signed byte, so 128 to 255 read as negative
    // and are below any limit.
    if (static_cast<std::int32_t>(static_cast<std::int8_t>(count)) < static_cast<std::int32_t>(load_u8(rdram, c + 0xEA))) return set_ret(ctx, 1);
    store_u8(rdram, c + 0xEB, 0);
    set_ret(ctx, 0);
}

// Answers 1 when no repeat is under way: the counter is 0, or the node is null or its body has no
// playback component. Nothing is reported or changed.
TARVO_FUNC(func_8002F130) {
    const std::uint32_t node = arg_u32(ctx, 0);
    if (node == 0) return set_ret(ctx, 1);
    const std::uint32_t c = load_u32(rdram, load_u32(rdram, node + 4));
    set_ret(ctx, (c == 0 || load_u8(rdram, c + 0xEB) == 0) ? 1u : 0u);
}

TARVO_FUNC(func_8002F158) {
    const std::uint32_t c = arg_u32(ctx, 0), bit = arg_u32(ctx, 1), on = arg_u32(ctx, 2), vec = arg_u32(ctx, 3);
    // Bit 3 gives the mask 0x08, and so does 35, since only the low five bits of the number count.
    // Numbers 8 to 31 shift out of the byte, giving an empty mask that leaves the flags unchanged.
    const std::uint8_t m = static_cast<std::uint8_t>(1u << (bit & 31u));
    const std::uint8_t f = load_u8(rdram, c + 0xE9);
    store_u8(rdram, c + 0xE9, static_cast<std::uint8_t>(on != 0 ? (f | m) : (f & ~m)));
    // A null vector keeps the three words at +0xDC as they are, so a flag can be switched without
    // touching them.
    if (vec != 0)
        for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, c + 0xDC + i, load_u32(rdram, vec + i));
}

// Grows the entry buffer to a1 entries.
TARVO_FUNC(func_8002F1A8) {
    const std::uint32_t c = arg_u32(ctx, 0), n = arg_u32(ctx, 1) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    // The capacity at +0x82 is counted in entries of 8 bytes, so 5 entries need 40 bytes. A buffer
    // that is already large enough is kept and never shrinks here.
    if (load_u16(rdram, c + 0x82) >= n) return;
    // The release takes the address of the pointer word, not the block. It comes before the new
    // allocation and no entries are carried over, so callers must fill the buffer again after it
    // grows.
    if (load_u32(rdram, c + 0x9C) != 0) callv(rdram, ctx, func_8007E7A0, {c + 0x9C});
    store_u32(rdram, c + 0x9C, callv(rdram, ctx, func_8007E6B8, {n * 8}));
    store_u16(rdram, c + 0x82, static_cast<std::uint16_t>(n));
}

// Releases the entry buffer.
TARVO_FUNC(func_8002F214) {
    const std::uint32_t c = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t local = frame.addr(0x18);
    if (load_u32(rdram, c + 0x9C) != 0) {
        // The pointer is handed over through a stack word, because the release expects an address
        // holding it. The component's own pointer and capacity are then cleared together, so that
        // func_8002F1A8 sees an empty buffer.
        store_u32(rdram, local, load_u32(rdram, c + 0x9C));
        callv(rdram, ctx, func_8007E7A0, {local});
    }
    store_u32(rdram, c + 0x9C, 0);
    store_u16(rdram, c + 0x82, 0);
}

// ---------------------------------------------------------------------------------------
// Link component of a node body (word +0x0C): a handle of the script layer with its state.

namespace {
// The body's link component; a null body (14) or a missing component (15) is reported and
// answers 0.
std::uint32_t link_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t body) {
    if (body == 0) {
        report_failure(rdram, ctx, 14);
        return 0;
    }
    const std::uint32_t c = load_u32(rdram, body + 0xC);
    if (c == 0) report_failure(rdram, ctx, 15);
    return c;
}
}  // namespace

// The size in bytes, equal to the amount func_8002F304 allocates: the handle at +0, a word at +4
// and a byte at +8.
TARVO_FUNC(func_8002F250) { set_ret(ctx, 12); }

TARVO_FUNC(func_8002F258) {
    const std::uint32_t body = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (body == 0) return report_failure(rdram, ctx, 14);
    // As with playback, an existing component is reported as 13 and kept.
    if (load_u32(rdram, body + 0xC) != 0) return report_failure(rdram, ctx, 13);
    store_u32(rdram, body + 0xC, callv(rdram, ctx, func_8002F304, {}));
}

TARVO_FUNC(func_8002F304) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t c = callv(rdram, ctx, func_8002E598, {12});
    callv(rdram, ctx, func_8002F408, {c});
    set_ret(ctx, c);
}

TARVO_FUNC(func_8002F33C) {
    const std::uint32_t body = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = link_of(rdram, ctx, body);
    if (c == 0) return;
    frame.set_arg(rdram, 4, 0);
    // The hook gets the block's address before the release, and the body's word is cleared after
    // it, which lets func_8002F258 create a link again.
    callv(rdram, ctx, func_8002E590, {c, 2, 0x800C5B00u, 183});
    callv(rdram, ctx, func_8002E6C4, {c});
    store_u32(rdram, body + 0xC, 0);
}

// Fetches a handle and gives +4 and +8 the same starting values that each state change restores.
TARVO_FUNC(func_8002F408) {
    const std::uint32_t c = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, c, callv(rdram, ctx, func_80042108, {}));
    store_u32(rdram, c + 4, 0xCDCDCDCDu);
    store_u8(rdram, c + 8, 0);
}

// State change of the link component.
TARVO_FUNC(func_8002F440) {
    const std::uint32_t body = arg_u32(ctx, 0), state = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = link_of(rdram, ctx, body);
    if (c == 0) return;
    store_u32(rdram, c + 4, 0xCDCDCDCDu);
    store_u8(rdram, c + 8, 0);
    const std::uint32_t handle = load_u32(rdram, c);
    // States 0 and 1 share one path, 2 to 4 forward the state with the handle, and higher values
    // do no more than the resets above.
    if (state <= 1) {
        const std::uint32_t props = load_u32(rdram, body + 4);
        // Bit 8 records that func_800429E4 has run. It lives in the block behind the body's word
        // +4, not in the component, so it outlasts the link's destruction; with the bit set,
        // func_800429B0 is called instead.
        if (load_u8(rdram, props + 0x25) & 8u) {
            callv(rdram, ctx, func_800429B0, {handle});
        } else {
            callv(rdram, ctx, func_800429E4, {handle});
            store_u8(rdram, props + 0x25, static_cast<std::uint8_t>(load_u8(rdram, props + 0x25) | 8u));
        }
        callv(rdram, ctx, func_800427E0, {handle});
    } else if (state <= 4) {
        callv(rdram, ctx, func_80042A34, {handle, state});
    }
}

// Only the check has an effect: a null body or missing link is reported, and the component found
// is not used.
TARVO_FUNC(func_8002F58C) {
    StackFrame frame(ctx, 0x18);
    link_of(rdram, ctx, arg_u32(ctx, 0));
}

// Joins the handles of two bodies (the second body's handle first).
TARVO_FUNC(func_8002F638) {
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80042C48, {load_u32(rdram, load_u32(rdram, b + 0xC)), load_u32(rdram, load_u32(rdram, a + 0xC))});
}

// ---------------------------------------------------------------------------------------
// View parameter records (body word +0x10): creation, reset and destruction.

namespace {
constexpr std::uint32_t kViewFile = 0x800C5B70u;

// Same contract as link_of, for the word at +0x10: a 0 answer has already been reported, so the
// caller just returns.
std::uint32_t view_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t body) {
    if (body == 0) {
        report_failure(rdram, ctx, 14);
        return 0;
    }
    const std::uint32_t v = load_u32(rdram, body + 0x10);
    if (v == 0) report_failure(rdram, ctx, 15);
    return v;
}

// Takes the caller's frame because the hook's fifth argument is placed in that frame before the
// call.
void track(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t block, std::uint32_t line) {
    frame.set_arg(rdram, 4, 0);
    callv(rdram, ctx, func_8002E590, {block, 2, kViewFile, line});
}
}  // namespace

TARVO_FUNC(func_8002F86C) { set_ret(ctx, 384); }
TARVO_FUNC(func_8002F874) { set_ret(ctx, 124); }

// Creates the record, its four parameter sets and the base set's values.
TARVO_FUNC(func_8002F87C) {
    const std::uint32_t body = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (body == 0) return report_failure(rdram, ctx, 14);
    if (load_u32(rdram, body + 0x10) != 0) return report_failure(rdram, ctx, 13);
    const std::uint32_t v = callv(rdram, ctx, func_8002FB1C, {});
    store_u32(rdram, body + 0x10, v);
    // The first four words of the record point to the sets. Only set 0 receives values below; the
    // other three keep the zeros of the allocation.
    for (std::uint32_t i = 0; i < 4; ++i) store_u32(rdram, v + 4 * i, callv(rdram, ctx, func_8002FB40, {}));
    const std::uint32_t s = load_u32(rdram, v);
    const struct {
        std::uint32_t off;
        float value;
    } floats[] = {{0x18, 6.0f}, {0x1C, 6.0f}, {0x20, 2.0f}, {0x24, 10.0f}, {0x38, 200.0f}, {0x3C, 1.0f},
                  {0x48, 1.0f}, {0x50, 200.0f}, {0x54, 1.0f}, {0x5C, 1.5f}};
    for (const auto& f : floats) store_f32(rdram, s + f.off, f.value);
    store_u32(rdram, s + 0x44, 0x4048F5C3u);  // 3.14
    // These two words are copied as raw bits from memory at creation time, so they follow whatever
    // is stored there.
    store_u32(rdram, s + 0x60, load_u32(rdram, 0x800C5B68u));
    store_u32(rdram, s + 0x64, load_u32(rdram, 0x800C5B6Cu));
    store_u8(rdram, s + 0x78, 0xFF);
}

// The block stays in v0 from func_8002E598 and is the answer; func_8002FB40 works the same way for
// a set.
TARVO_FUNC(func_8002FB1C) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8002E598, {384});
}

TARVO_FUNC(func_8002FB40) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8002E598, {124});
}

// Destroys the record and its sets.
TARVO_FUNC(func_8002FB64) {
    const std::uint32_t body = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t v = view_of(rdram, ctx, body);
    if (v == 0) return;
    if (load_u32(rdram, v) == 0) report_failure(rdram, ctx, 15);
    const std::uint32_t lines[3] = {384, 389, 394};
    // Each pass releases one set, clears its pointer and then checks the next, so a missing set is
    // reported before the pass that handles it. The fourth set follows the loop because no further
    // pointer comes after it.
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t set = load_u32(rdram, v + 4 * i);
        track(rdram, ctx, frame, set, lines[i]);
        callv(rdram, ctx, func_8002E6C4, {set});
        store_u32(rdram, v + 4 * i, 0);
        if (load_u32(rdram, v + 4 * (i + 1)) == 0) report_failure(rdram, ctx, 15);
    }
    const std::uint32_t set3 = load_u32(rdram, v + 0xC);
    track(rdram, ctx, frame, set3, 399);
    callv(rdram, ctx, func_8002E6C4, {set3});
    store_u32(rdram, v + 0xC, 0);
    // The record goes last, because the pointers to its sets are stored inside it.
    track(rdram, ctx, frame, v, 401);
    callv(rdram, ctx, func_8002E6C4, {v});
    store_u32(rdram, body + 0x10, 0);
}

// Reset of a record.
TARVO_FUNC(func_8002FE1C) {
    const std::uint32_t v = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, v + 0x60, 0);
    store_u8(rdram, v + 0x74, 0);
    store_u8(rdram, v + 0x75, 0);
    store_u8(rdram, v + 0x76, 0);
    store_u8(rdram, v + 0x17C, 1);
    // Clearing starts at +0x10 to spare the four set pointers, which func_8002FECC needs right
    // afterwards. With the separate stores above, the two loops cover +0x10 to +0x73.
    for (std::uint32_t off = 0x10; off < 0x60; off += 4) store_u32(rdram, v + off, 0);
    for (std::uint32_t off = 0x64; off <= 0x70; off += 4) store_u32(rdram, v + off, 0);
    callv(rdram, ctx, func_8002FECC, {v});
    store_u32(rdram, 0x800BFA30u, 0);
    callv(rdram, ctx, func_800302E8, {v});
}

// Clears the direction block when the overriding set has been switched on.
TARVO_FUNC(func_8002FECC) {
    const std::uint32_t v = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    // The switch is the word +0x68 of the fourth set. While it is 0 the direction block keeps its
    // contents, even during a reset.
    if (load_u32(rdram, load_u32(rdram, v + 0xC) + 0x68) == 0) return;
    // The three fills are adjacent: 0x78 + 96 is 0xD8, 0xD8 + 96 is 0x138, and the last ends
    // before 0x158. They must precede the calls below, which supply new directions for the cleared
    // record.
    callv(rdram, ctx, func_800162C0, {v + 0x78, 0, 96});
    callv(rdram, ctx, func_800162C0, {v + 0xD8, 0, 96});
    callv(rdram, ctx, func_800162C0, {v + 0x138, 0, 32});
    const std::uint32_t vec = frame.addr(0x18);
    const float m1 = std::bit_cast<float>(0xBF800000u);  // -1.0
    // Builds the vector in the emulated stack, since the callees take an address in that memory
    // and not host floats.
    auto put = [&](TranslatedFunc f, float x, float y, float z) {
        store_f32(rdram, vec, x);
        store_f32(rdram, vec + 4, y);
        store_f32(rdram, vec + 8, z);
        callv(rdram, ctx, f, {v, vec});
    };
    put(func_800306B4, 0.0f, m1, 0.0f);
    put(func_800306D8, m1, 0.0f, 0.0f);
    put(func_800306FC, 0.0f, 0.0f, m1);
}

// ---------------------------------------------------------------------------------------
// The shapes of one kind of a node gathered into a global shape set.

namespace {
constexpr std::uint32_t kShapeSetA = 0x800E19D4u, kShapeSetB = 0x800EBAF4u;
// Room of the local list of collected shapes; a node with more shapes of one kind hands on
// the first ones only (the global sets hold ten elements of each kind).
constexpr std::uint32_t kCollectMax = 32;
}  // namespace

// v0 = the node's (a1) shapes of kind a0 merged into the first global shape set.
TARVO_FUNC(func_8002E164) {
    // The global holds the address of the set, loaded at the time of the call. The merged result
    // stays in v0 from func_8002E1AC.
    const std::uint32_t k = arg_u32(ctx, 0) & 0xFFu, node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8002E1AC, {k, node, load_u32(rdram, kShapeSetA)});
}

// As func_8002E164 with the second global shape set.
TARVO_FUNC(func_8002E188) {
    const std::uint32_t k = arg_u32(ctx, 0) & 0xFFu, node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8002E1AC, {k, node, load_u32(rdram, kShapeSetB)});
}

// Collects the node's (a1) shapes of kind a0 (entries of its id list, or those the mode word
// takes) and merges them into the set a2; v0 = the set, as the merge answers. The merge reads
// the destination, the source array and its length, so the set goes in a0.
TARVO_FUNC(func_8002E1AC) {
    const std::uint32_t k = arg_u32(ctx, 0) & 0xFFu, node = arg_u32(ctx, 1), set = arg_u32(ctx, 2);
    // The frame grows with the list: 32 words take 0x80 bytes, from 0x20 to 0xA0, within the 0xA8
    // reserved. Raising kCollectMax enlarges both.
    StackFrame frame(ctx, 0x28 + 4 * kCollectMax);
    const std::uint32_t arr = frame.addr(0x20);
    std::uint32_t n = 0;
    auto collect = [&](std::uint32_t h) {
        const std::uint32_t e = callv(rdram, ctx, func_8002D1CC, {k, h, node});
        // Indices without a shape are skipped and take no slot. Once 32 are stored, further shapes
        // are dropped while the lookups go on.
        if (e != 0 && n < kCollectMax) store_u32(rdram, arr + 4 * n++, e);
    };
    const std::uint32_t list = callv(rdram, ctx, func_8002D054, {k, node});
    // The list record holds the address of 16-bit ids and their count. Without a list the count is
    // 0, so neither id loop reads through the null address.
    const std::uint32_t ids = list != 0 ? load_u32(rdram, list) : 0u, n_ids = list != 0 ? load_u32(rdram, list + 4) : 0u;
    // Without a mode word the id list alone decides, in its own order, and an id listed twice is
    // collected twice.
    if (callv(rdram, ctx, func_8002E4DC, {k, node}) == 1) {
        for (std::uint32_t i = 0; i < n_ids; ++i) collect(load_u16(rdram, ids + 2 * i));
    } else {
        // With mode words the indices run upwards and each is collected at most once. The entry
        // count is asked for again before each pass.
        for (std::uint32_t h = 0; h < callv(rdram, ctx, func_8002E50C, {k, node}); ++h) {
            const std::uint32_t mode = callv(rdram, ctx, func_8002E4A4, {k, node, h});
            bool take = mode == 1;
            // Mode 0 takes an index only if it is in the id list, mode 1 takes it regardless, and
            // other modes leave it out. With ids 2 and 5, six entries, and mode 0 everywhere but
            // mode 1 at index 3, the indices 2, 3 and 5 are collected.
            for (std::uint32_t i = 0; mode == 0 && i < n_ids && !take; ++i) take = load_u16(rdram, ids + 2 * i) == h;
            if (take) collect(h);
        }
    }
    // The merge is also called when nothing was collected, with a length of 0, so v0 comes from it
    // in either case.
    callv(rdram, ctx, func_80081844, {set, arr, n});
}
