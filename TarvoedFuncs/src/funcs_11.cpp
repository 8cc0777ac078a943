// Translated game functions, file 11 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include <bit>
#include <cstdint>

// ---------------------------------------------------------------------------------------
// Eight-sample vector history (continued): history B, the weights and the averages.

namespace {
// Takes the new entry as host values instead of a guest address, so the caller has read them
// before the shift moves anything. Slot 0 is the oldest entry, slot 7 the newest.
void shift_push(std::uint8_t* rdram, std::uint32_t base, std::uint32_t stride, std::uint32_t words, const std::uint32_t* values) {
    for (std::uint32_t i = 0; i < 7 * stride; i += 4) store_u32(rdram, base + i, load_u32(rdram, base + stride + i));
    for (std::uint32_t i = 0; i < words; ++i) store_u32(rdram, base + 7 * stride + 4 * i, values[i]);
}

void weighted_average(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t hist) {
    // The arguments are taken out first because the call below uses the same argument registers.
    const std::uint32_t r = arg_u32(ctx, 0), out = arg_u32(ctx, 2);
    const float limit = std::bit_cast<float>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x20);
    set_reg(ctx, a0, r);
    // Seeds the histories if all eight weights are 0, so the loop then has weights of 0.03 to work
    // with.
    call_func(func_800307E8, rdram, ctx);
    float x = 0.0f, y = 0.0f, z = 0.0f, sum = 0.0f;
    // Runs from the oldest slot to the newest and stops once enough weight is gathered. With all
    // weights 0.03 and a limit of 0.05, the first two usable entries give 0.06 and the newer ones
    // are not read.
    for (std::uint32_t i = 0; i < 8; ++i) {
        const float w = load_f32(rdram, r + 0x138 + 4 * i);
        if (w == 0.0f) continue;
        const std::uint32_t e = r + hist + 12 * i;
        const float ex = load_f32(rdram, e), ey = load_f32(rdram, e + 4), ez = load_f32(rdram, e + 8);
        // A zero vector counts as an empty entry: its weight stays out of the sum, so it doesn't
        // pull the average towards 0.
        if (ex == 0.0f && ey == 0.0f && ez == 0.0f) continue;
        x = x + ex * w;
        y = y + ey * w;
        z = z + ez * w;
        sum = sum + w;
        // Tested after adding, so even a limit of 0 lets one usable entry through.
        if (sum >= limit) break;
    }
    // With no usable entry the division is skipped and the result is (0, 0, 0), as for the +0x78
    // history just after seeding.
    if (sum != 0.0f) {
        const float inv = 1.0f / sum;
        x = x * inv;
        y = y * inv;
        z = z * inv;
    }
    store_f32(rdram, out, x);
    store_f32(rdram, out + 4, y);
    store_f32(rdram, out + 8, z);
}
}  // namespace

TARVO_FUNC(func_800308F8) {
    const std::uint32_t s = arg_u32(ctx, 1);
    const std::uint32_t v[3] = {load_u32(rdram, s), load_u32(rdram, s + 4), load_u32(rdram, s + 8)};
    shift_push(rdram, arg_u32(ctx, 0) + 0xD8, 12, 3, v);
}

// Pushes one weight as raw bits. It shifts by 4 bytes per slot, in step with the 12-byte slots of
// the two histories.
TARVO_FUNC(func_8003095C) {
    const std::uint32_t w[1] = {arg_u32(ctx, 1)};
    shift_push(rdram, arg_u32(ctx, 0) + 0x138, 4, 1, w);
}

TARVO_FUNC(func_8003099C) { weighted_average(rdram, ctx, 0x78); }
TARVO_FUNC(func_80030B04) { weighted_average(rdram, ctx, 0xD8); }

#include "body_components.hpp"

// ---------------------------------------------------------------------------------------
// Lifecycle of the channel-table component (body slot +0x14) and of the body-reference
// component (slot +0x08).

namespace cmp = tarvoed::components;

// The component's size in bytes, the same 0x68 that func_80030D2C allocates.
TARVO_FUNC(func_80030C70) { set_ret(ctx, 0x68); }

// Makes the component for body slot +0x14 and then starts tracking its flag bytes; if none was
// made there is nothing to track.
TARVO_FUNC(func_80030C78) {
    const std::uint32_t c = cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x14, func_80030D2C);
    if (c == 0) return;
    StackFrame frame(ctx, 0x18);
    cmp::callv(rdram, ctx, func_8003147C, {c});
}

TARVO_FUNC(func_80030D2C) {
    const std::uint32_t c = cmp::zeroed(rdram, ctx, 0x68);
    for (std::uint32_t off = 0; off <= 0x1C; off += 4) store_u32(rdram, c + off, 0);
    store_u8(rdram, c + 0x41, 0);
    store_u8(rdram, c + 0x65, 0);
    for (std::uint32_t off = 0x30; off <= 0x3C; off += 4) store_u32(rdram, c + off, 0);
    // Starts as 1, the same answer func_80031284 and func_80031298 give when there is no table.
    store_u8(rdram, c + 0x40, 1);
    set_ret(ctx, c);
}

// Passes func_800314BC as the release step, so the tracking begun by func_8003147C is undone for
// the same two bytes.
TARVO_FUNC(func_80030D88) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x14, func_800314BC, 0x800C5BC8u, 392); }

// Events of the channel-table component.
TARVO_FUNC(func_80030E60) {
    const std::uint32_t body = arg_u32(ctx, 0), event = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = cmp::checked(rdram, ctx, body, 0x14);
    // Events 0 to 4 go on; 5 and above change nothing.
    if (c == 0 || event >= 6 || event == 5) return;
    // Clears the byte at +0x65 and the word group at +0x30. The groups at +0, +0x10 and +0x20
    // survive every event.
    auto clear = [&] {
        store_u8(rdram, c + 0x65, 0);
        for (std::uint32_t off = 0x30; off <= 0x3C; off += 4) store_u32(rdram, c + off, 0);
    };
    if (event == 1) cmp::callv(rdram, ctx, func_800314B4, {c});
    // Events 0, 1 and 3 hand the flag bytes to the tracking again; events 2 and 4 only clear.
    if (event == 0 || event == 1 || event == 3) cmp::callv(rdram, ctx, func_8003147C, {c});
    clear();
}

TARVO_FUNC(func_80030F64) { cmp::check(rdram, ctx, arg_u32(ctx, 0), 0x14); }

// Copies the first 0x44 bytes of the source's channel table.
TARVO_FUNC(func_80031010) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0) + 0x14), src = load_u32(rdram, arg_u32(ctx, 1) + 0x14);
    // 0x44 bytes take in the four word groups and the flag bytes at +0x40 to +0x42. The vectors at
    // +0x44 and +0x50 and the bytes at +0x64 and +0x65 stay the destination's own.
    cmp::callv(rdram, ctx, func_8000C12C, {dst, src, 0x44});
}

// Does nothing, but event 1 of func_80030E60 still calls it.
TARVO_FUNC(func_800314B4) {}

// Tracking of the channel table's two flag bytes (+0x42 and +0x40), tag 19.
TARVO_FUNC(func_8003147C) {
    const std::uint32_t c = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    cmp::callv(rdram, ctx, func_8007DB70, {c + 0x42, 19});
    cmp::callv(rdram, ctx, func_8007DB70, {c + 0x40, 19});
}

// Counterpart of func_8003147C: the same two addresses and the same tag must be used in both, so
// change them together.
TARVO_FUNC(func_800314BC) {
    const std::uint32_t c = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    cmp::callv(rdram, ctx, func_8007DCE0, {c + 0x42, 19});
    cmp::callv(rdram, ctx, func_8007DCE0, {c + 0x40, 19});
}

// Three words: the body object at +0, the 28-byte block at +4, and a word at +8 that func_80031AC8
// copies along.
TARVO_FUNC(func_80031500) { set_ret(ctx, 12); }

TARVO_FUNC(func_80031508) {
    const std::uint32_t body = arg_u32(ctx, 0);
    const std::uint32_t c = cmp::create(rdram, ctx, body, 0x08, func_800315D0);
    if (c == 0) return;
    StackFrame frame(ctx, 0x20);
    // Only the low byte of the answer counts. It decides which allocator supplies the body object.
    const std::uint32_t pooled = cmp::callv(rdram, ctx, func_8003E934, {body}) & 0xFFu;
    // Kind 0 without extension, so a new component starts with the smallest body object, 0x154
    // bytes.
    cmp::callv(rdram, ctx, func_80031614, {c, 0, 0, pooled});
}

// Allocates the component and its 28-byte block and hands both to func_80031CAC. The body object
// is not made here; func_80031508 adds it afterwards.
TARVO_FUNC(func_800315D0) {
    const std::uint32_t c = cmp::zeroed(rdram, ctx, 12);
    const std::uint32_t block = cmp::zeroed(rdram, ctx, 28);
    StackFrame frame(ctx, 0x18);
    cmp::callv(rdram, ctx, func_80031CAC, {c, block});
    set_ret(ctx, c);
}

// The release step func_800317EC gives back the body object and its extension along with the
// component.
TARVO_FUNC(func_800318C0) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x08, func_800317EC, 0x800C5C38u, 337); }

// ---------------------------------------------------------------------------------------
// Channel table fields: the kind-indexed word groups, the flag bytes and the two vectors.

namespace {
// Offset of kind k's word in a group: kinds 0 to 3 use the words 0, 2, 1, 3 (the id-list
// group 0, 3, 1, 2); -1 for k above 3.
std::int32_t group_word(std::uint32_t k, bool id_list) {
    // Kind 1 in the group at +0x10 is offset 8, so table +0x18; in the id group at +0x20 it is
    // offset 12, so +0x2C. Callers must test for -1 before the cast to unsigned, or the address
    // would wrap.
    static constexpr std::int32_t usual[4] = {0, 8, 4, 12};
    static constexpr std::int32_t ids[4] = {0, 12, 4, 8};
    if (k > 3) return -1;
    return id_list ? ids[k] : usual[k];
}
// Goes from node to body (+4) to channel table (+0x14). Only the node is tested for 0; a node
// without a table gives 0 as well.
std::uint32_t table_of_node(const std::uint8_t* rdram, std::uint32_t node) {
    return node == 0 ? 0u : load_u32(rdram, load_u32(rdram, node + 4) + 0x14);
}
}  // namespace

TARVO_FUNC(func_80031050) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 0x65)); }
TARVO_FUNC(func_80031058) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 0x64)); }
TARVO_FUNC(func_80031060) { store_u8(rdram, arg_u32(ctx, 0) + 0x65, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_80031068) { store_u8(rdram, arg_u32(ctx, 0) + 0x64, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }

// The index is cut to 16 bits: 0 selects the vector at +0x44, 1 the one at +0x50, and anything
// else writes nothing.
TARVO_FUNC(func_80031070) {
    const std::uint32_t c = arg_u32(ctx, 0), i = arg_u32(ctx, 1) & 0xFFFFu, src = arg_u32(ctx, 2);
    if (i > 1) return;
    const std::uint32_t dst = c + (i ? 0x50u : 0x44u);
    for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, dst + k, load_u32(rdram, src + k));
}

// Reads the group at +0. The result 0 can mean no table, a kind above 3 or a stored 0. Unlike
// func_80031130, it needs a nonzero node.
TARVO_FUNC(func_800310B8) {
    const std::uint32_t k = arg_u32(ctx, 0) & 0xFFu;
    const std::uint32_t c = load_u32(rdram, load_u32(rdram, arg_u32(ctx, 1) + 4) + 0x14);
    const std::int32_t off = group_word(k, false);
    set_ret(ctx, (c == 0 || off < 0) ? 0u : load_u32(rdram, c + static_cast<std::uint32_t>(off)));
}

TARVO_FUNC(func_80031130) {
    const std::uint32_t k = arg_u32(ctx, 0) & 0xFFu;
    const std::uint32_t c = table_of_node(rdram, arg_u32(ctx, 1));
    if (c == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    // The callee leaves its result in the return register, so none is set here.
    cmp::callv(rdram, ctx, func_80031168, {k, c});
}

TARVO_FUNC(func_80031168) {
    const std::int32_t off = group_word(arg_u32(ctx, 0) & 0xFFu, false);
    set_ret(ctx, off < 0 ? 0u : load_u32(rdram, arg_u32(ctx, 1) + 0x10 + static_cast<std::uint32_t>(off)));
}

TARVO_FUNC(func_800311CC) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 0x41)); }
TARVO_FUNC(func_800311D4) { store_u8(rdram, arg_u32(ctx, 0) + 0x41, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_800311DC) { store_u8(rdram, arg_u32(ctx, 0) + 0x42, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
// This and the next five getters return the masked bit itself, not 0 or 1: func_80031214 gives
// 0x20 when its bit is set. Test for nonzero, don't compare with 1.
TARVO_FUNC(func_800311E4) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 0x42) & 0x01u); }
TARVO_FUNC(func_800311F0) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 0x42) & 0x02u); }
TARVO_FUNC(func_800311FC) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 0x42) & 0x04u); }
TARVO_FUNC(func_80031208) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 0x42) & 0x08u); }
TARVO_FUNC(func_80031214) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 0x42) & 0x20u); }
TARVO_FUNC(func_80031220) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 0x42) & 0x40u); }

// Changes bit 0x08 alone and keeps the other flags. Only the low byte of the argument is looked
// at, so 0x100 switches the bit off.
TARVO_FUNC(func_8003122C) {
    const std::uint32_t c = arg_u32(ctx, 0);
    const std::uint8_t f = load_u8(rdram, c + 0x42);
    store_u8(rdram, c + 0x42, static_cast<std::uint8_t>((arg_u32(ctx, 1) & 0xFFu) != 0 ? (f | 0x08u) : (f & ~0x08u)));
}

TARVO_FUNC(func_80031254) {
    const std::uint32_t c = table_of_node(rdram, arg_u32(ctx, 0));
    set_ret(ctx, c == 0 ? 0u : (load_u8(rdram, c + 0x42) & 0x10u));
}

TARVO_FUNC(func_8003127C) { store_u8(rdram, arg_u32(ctx, 0) + 0x40, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }

// A missing table answers 1 rather than 0, so callers see the same value as for a freshly made
// table.
TARVO_FUNC(func_80031284) {
    const std::uint32_t c = arg_u32(ctx, 0);
    set_ret(ctx, c == 0 ? 1u : load_u8(rdram, c + 0x40));
}

TARVO_FUNC(func_80031298) {
    const std::uint32_t c = table_of_node(rdram, arg_u32(ctx, 0));
    set_ret(ctx, c == 0 ? 1u : load_u8(rdram, c + 0x40));
}

// Writes the id group, which has its own word order: kind 3 goes to +0x28. A kind above 3 is
// ignored.
TARVO_FUNC(func_800312D4) {
    const std::int32_t off = group_word(arg_u32(ctx, 0) & 0xFFu, true);
    if (off >= 0) store_u32(rdram, arg_u32(ctx, 1) + 0x20 + static_cast<std::uint32_t>(off), arg_u32(ctx, 2));
}

TARVO_FUNC(func_80031328) {
    const std::int32_t off = group_word(arg_u32(ctx, 0) & 0xFFu, true);
    set_ret(ctx, off < 0 ? 0u : load_u32(rdram, arg_u32(ctx, 1) + 0x20 + static_cast<std::uint32_t>(off)));
}

TARVO_FUNC(func_8003138C) {
    const std::int32_t off = group_word(arg_u32(ctx, 0) & 0xFFu, false);
    set_ret(ctx, off < 0 ? 0u : load_u32(rdram, arg_u32(ctx, 1) + 0x30 + static_cast<std::uint32_t>(off)));
}

// Treats the kind's word in the group at +0x30 as sixteen 2-bit fields. For index 3 and word 0xC0
// the shift is 6 and the result 3. The shift is kept below 32, so index 16 reads field 0 again.
TARVO_FUNC(func_800313F0) {
    const std::int32_t off = group_word(arg_u32(ctx, 0) & 0xFFu, false);
    const std::uint32_t w = off < 0 ? 0u : load_u32(rdram, arg_u32(ctx, 1) + 0x30 + static_cast<std::uint32_t>(off));
    if (w == 0) return set_ret(ctx, 0);
    set_ret(ctx, (w >> ((2u * arg_u32(ctx, 2)) & 31u)) & 3u);
}

// ---------------------------------------------------------------------------------------
// Body-object reference component: making, releasing, resetting and copying the body
// object of a node body.

namespace {
constexpr std::uint32_t kBodyRefFile = 0x800C5C38u;

// The two allocators have different release calls, so the choice must be remembered; func_80031614
// keeps it in bit 0x40000 of the object's flags.
std::uint32_t allocate_block(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size, bool pooled) {
    return cmp::callv(rdram, ctx, pooled ? func_8007E6B8 : func_8002E598, {size});
}

void set_bit(std::uint8_t* rdram, std::uint32_t at, std::uint32_t bit, bool on) {
    const std::uint32_t w = load_u32(rdram, at);
    store_u32(rdram, at, on ? (w | bit) : (w & ~bit));
}
}  // namespace

// Makes the body object of a kind and stores it at a0.
TARVO_FUNC(func_80031614) {
    const std::uint32_t target = arg_u32(ctx, 0), kind = arg_u32(ctx, 1);
    const bool extension = (arg_u32(ctx, 2) & 0xFFu) != 0, pooled = (arg_u32(ctx, 3) & 0xFFu) != 0;
    StackFrame frame(ctx, 0x28);
    // Sizes for the kinds 0 to 2. Even the smallest has room for the extension pointer at +0x150,
    // its last word.
    static constexpr std::uint32_t sizes[3] = {0x154, 0x1DC, 0x338};
    // An unknown kind allocates nothing and leaves the reference 0.
    if (kind > 2) {
        store_u32(rdram, target, 0);
        return;
    }
    const std::uint32_t x = allocate_block(rdram, ctx, sizes[kind], pooled);
    const std::uint32_t flags = load_u32(rdram, x + 0xC);
    // The low three bits become 1, 3 or 7 for the kinds 0, 1 and 2. They add up, so bit k tells
    // that the object is large enough for kind k, which func_80031AC8 relies on.
    store_u32(rdram, x + 0xC, kind == 0 ? (flags & ~7u) + 1u : kind == 1 ? ((flags & ~7u) | 3u) : (flags | 7u));
    cmp::callv(rdram, ctx, func_80031C9C, {target, x});
    set_bit(rdram, x + 0xC, 0x40000u, pooled);
    // The extension is taken from the same allocator as the object, because the release uses one
    // flag for both. Without an extension the pointer is 0 and bit 0x4000 is clear.
    store_u32(rdram, x + 0x150, extension ? allocate_block(rdram, ctx, 0x16C, pooled) : 0u);
    set_bit(rdram, x + 0xC, 0x4000u, extension);
}

// Releases the body object and its extension.
TARVO_FUNC(func_800317EC) {
    const std::uint32_t ref = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t x = cmp::callv(rdram, ctx, func_80031C94, {ref});
    if (x != 0) {
        const std::uint32_t flags = load_u32(rdram, x + 0xC);
        if (flags & 0x40000u) {
            // The extension goes first, since its pointer lies inside the object that is released
            // next.
            if (flags & 0x4000u) cmp::callv(rdram, ctx, func_8007E7A0, {x + 0x150});
            // func_8007E7A0 is given the address of a word that holds the pointer, so the object's
            // own address is put into a stack slot for it.
            const std::uint32_t local = frame.addr(0x20);
            store_u32(rdram, local, x);
            cmp::callv(rdram, ctx, func_8007E7A0, {local});
        } else {
            if (flags & 0x4000u) {
                frame.set_arg(rdram, 4, 0);
                cmp::callv(rdram, ctx, func_8002E590, {load_u32(rdram, x + 0x150), 2, kBodyRefFile, 304});
                cmp::callv(rdram, ctx, func_8002E6C4, {load_u32(rdram, x + 0x150)});
                store_u32(rdram, x + 0x150, 0);
            }
            frame.set_arg(rdram, 4, 0);
            cmp::callv(rdram, ctx, func_8002E590, {x, 2, kBodyRefFile, 305});
            cmp::callv(rdram, ctx, func_8002E6C4, {x});
        }
    }
    // Cleared on every path, so func_800319E0 and func_80031AC8 see that there is no object.
    store_u32(rdram, ref, 0);
}

// Resets the body object and clears the 28-byte block for the phases 0 to 4.
TARVO_FUNC(func_80031998) {
    const std::uint32_t body = arg_u32(ctx, 0), n = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    // Phases from 5 upwards leave object and block as they are. The word at +8 of the component
    // isn't touched in any phase.
    if (n >= 5) return;
    const std::uint32_t ref = load_u32(rdram, body + 8);
    cmp::callv(rdram, ctx, func_80067D48, {load_u32(rdram, ref)});
    cmp::callv(rdram, ctx, func_800162C0, {load_u32(rdram, ref + 4), 0, 28});
}

// Events: event 1 releases a pooled body object.
TARVO_FUNC(func_800319E0) {
    const std::uint32_t body = arg_u32(ctx, 0), event = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t ref = cmp::checked(rdram, ctx, body, 0x08);
    if (ref == 0 || event != 1) return;
    const std::uint32_t x = load_u32(rdram, ref);
    // Only objects with the pooled flag are released here; others stay in place through event 1.
    if (x != 0 && (load_u32(rdram, x + 0xC) & 0x40000u)) cmp::callv(rdram, ctx, func_800317EC, {ref});
}

// Copies the source body's reference into the destination's, re-using its object when it
// has room for the source's kind and the same extension.
TARVO_FUNC(func_80031AC8) {
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t sr = load_u32(rdram, src + 8), dr = load_u32(rdram, dst + 8);
    const std::uint32_t xs = load_u32(rdram, sr);
    // A source without an object leaves the destination wholly unchanged.
    if (xs == 0) return;
    // Asked for the destination body, so a new object follows the destination's kind of storage,
    // not the source's.
    const bool pooled = (cmp::callv(rdram, ctx, func_8003E934, {dst}) & 0xFFu) != 0;
    const std::uint32_t fs = load_u32(rdram, xs + 0xC);
    // Takes the highest of the three size bits: 7 gives kind 2, 3 gives kind 1 and 1 gives kind 0.
    const std::uint32_t kind = (fs & 4u) ? 2u : (fs & 2u) ? 1u : 0u;
    std::uint32_t xd = load_u32(rdram, dr);
    // A destination with bits 7 can take a source of kind 1, as 7 >> 1 is odd; one with bits 1
    // can't take kind 2, as 1 >> 2 is 0. The XOR demands that both or neither have an extension.
    const bool reuse = xd != 0 && ((load_u32(rdram, xd + 0xC) >> kind) & 1u) && ((load_u32(rdram, xd + 0xC) ^ fs) & 0x4000u) == 0;
    if (!reuse) {
        // The old object is released before func_80031614 overwrites the reference; otherwise its
        // address would be lost. The new address is then read back from the reference.
        if (xd != 0) cmp::callv(rdram, ctx, func_800317EC, {dr});
        cmp::callv(rdram, ctx, func_80031614, {dr, kind, (fs >> 14) & 1u, pooled ? 1u : 0u});
        xd = load_u32(rdram, dr);
    }
    cmp::callv(rdram, ctx, func_80068158, {xd, xs});
    const std::uint32_t sb = load_u32(rdram, sr + 4), db = load_u32(rdram, dr + 4);
    // Copies the seven words of the block into the destination's own block, so the two components
    // don't share it.
    for (std::uint32_t i = 0; i < 28; i += 4) store_u32(rdram, db + i, load_u32(rdram, sb + i));
    store_u32(rdram, dr + 8, load_u32(rdram, sr + 8));
    // Set after func_80068158, so the flag ends up with the destination's answer whatever that
    // call left in the flags word.
    set_bit(rdram, xd + 0xC, 0x40000u, pooled);
}

// Follows the component's first word and passes on the body object itself.
TARVO_FUNC(func_80031C70) {
    StackFrame frame(ctx, 0x18);
    cmp::callv(rdram, ctx, func_80067C30, {load_u32(rdram, arg_u32(ctx, 0))});
}
