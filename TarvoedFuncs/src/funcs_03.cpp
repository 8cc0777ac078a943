// Translated game functions, file 3 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// The game's C library block copy and clear, string search, copy and formatted print into
// memory, and the matrix conversions between floating point and the 16.16 fixed-point form
// of the graphics microcode.

#include <bit>
#include <cstdint>

// bcopy: overlapping blocks are copied correctly.
TARVO_FUNC(func_8000BD10) {
    const std::uint32_t src = arg_u32(ctx, 0), dst = arg_u32(ctx, 1);
    std::uint32_t n = arg_u32(ctx, 2);
    // The destination is answered before the early exit, so an empty copy or a copy onto itself
    // also returns it.
    set_ret(ctx, dst);
    if (n == 0 || src == dst) return;
    // Copying upward is right when the destination starts below the source or at or past its end;
    // otherwise the early writes would overwrite source bytes not yet read. For src 0x80001000,
    // dst 0x80001004 and n 0x20 the destination lies inside the source block, so the copy runs
    // from the end downward.
    const bool forward = static_cast<std::int32_t>(dst) < static_cast<std::int32_t>(src) ||
                         static_cast<std::int32_t>(dst) >= static_cast<std::int32_t>(src + n);
    // Word copies need both addresses to reach a word boundary together, hence the test that their
    // low two bits agree. The minimum of 16 also protects the alignment loops, which take up to 3
    // bytes off n without checking it for zero.
    const bool bytewise = n < 16 || ((src ^ dst) & 3u) != 0;
    if (forward) {
        std::uint32_t s = src, d = dst;
        if (!bytewise) {
            while (d & 3u) store_u8(rdram, d++, load_u8(rdram, s++)), --n;
            // Whole words go while at least 4 bytes are left. The 0 to 3 bytes that remain are
            // finished by the byte loop below, which also does the entire job for a bytewise copy.
            for (; n >= 4; n -= 4, s += 4, d += 4) store_u32(rdram, d, load_u32(rdram, s));
        }
        for (; n != 0; --n) store_u8(rdram, d++, load_u8(rdram, s++));
    } else {
        // Both pointers start one past the end of their blocks and are lowered before each access,
        // so the first byte moved is the last one of the source.
        std::uint32_t s = src + n, d = dst + n;
        if (!bytewise) {
            while (d & 3u) store_u8(rdram, --d, load_u8(rdram, --s)), --n;
            for (; n >= 4; n -= 4) s -= 4, d -= 4, store_u32(rdram, d, load_u32(rdram, s));
        }
        for (; n != 0; --n) store_u8(rdram, --d, load_u8(rdram, --s));
    }
}

// bzero.
TARVO_FUNC(func_8000C030) {
    std::uint32_t d = arg_u32(ctx, 0);
    std::int32_t n = arg_s32(ctx, 1);
    // The count is signed, so a negative one falls through both paths and clears nothing. From 12
    // bytes on, the alignment step can take its 1 to 3 bytes and still leave whole words to clear.
    if (n >= 12) {
        if (d & 3u) {
            const std::uint32_t lead = 4 - (d & 3u);
            // swl writes from d up to the end of the word that holds it, which is exactly the lead
            // bytes. With d ending in 1, lead is 3 and the bytes at d, d+1 and d+2 become 0, after
            // which d is word-aligned for the loops below.
            swl(rdram, d, 0);
            d += lead;
            n -= static_cast<std::int32_t>(lead);
        }
        for (; n >= 32; n -= 32, d += 32)
            for (std::uint32_t k = 0; k < 32; k += 4) store_u32(rdram, d + k, 0);
        for (; n >= 4; n -= 4, d += 4) store_u32(rdram, d, 0);
    }
    // Clears the tail of 0 to 3 bytes after the word loops, or the whole block when it was shorter
    // than 12 bytes.
    for (; n > 0; --n) store_u8(rdram, d++, 0);
}

// strchr: the character 0 finds the terminator.
TARVO_FUNC(func_8000C0D0) {
    std::uint32_t s = arg_u32(ctx, 0);
    // Just the low 8 bits of the argument count, kept unsigned to match load_u8; a sign-extended
    // character such as 0xFFFFFFE9 still finds the byte 0xE9.
    const std::uint8_t c = static_cast<std::uint8_t>(arg_u32(ctx, 1));
    for (;; ++s) {
        const std::uint8_t b = load_u8(rdram, s);
        // The match test has to stay ahead of the terminator test. In the other order a search for
        // 0 would answer 0 instead of the terminator's address.
        if (b == c) return set_ret(ctx, s);
        if (b == 0) return set_ret(ctx, 0);
    }
}

// strlen.
TARVO_FUNC(func_8000C108) {
    const std::uint32_t s = arg_u32(ctx, 0);
    std::uint32_t p = s;
    while (load_u8(rdram, p) != 0) ++p;
    set_ret(ctx, p - s);
}

// memcpy: forward, one byte at a time.
TARVO_FUNC(func_8000C12C) {
    const std::uint32_t dst = arg_u32(ctx, 0);
    std::uint32_t src = arg_u32(ctx, 1), n = arg_u32(ctx, 2), d = dst;
    // Because the copy runs upward, a destination inside the source block reads back bytes it has
    // just written: copying 3 bytes of 1 2 3 4 one place up gives 1 1 1 1. func_8000BD10 is the
    // routine for overlapping blocks.
    for (; n != 0; --n) store_u8(rdram, d++, load_u8(rdram, src++));
    set_ret(ctx, dst);
}

// sprintf: the formatting core with an output routine that appends to the buffer.
TARVO_FUNC(func_8000C160) {
    const std::uint32_t buffer = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t caller = frame.caller_sp();
    // The register arguments are spilled to their home slots in the caller's argument area. They
    // then lie directly below the arguments the caller passed on the stack, so the formatting core
    // can step through the variable arguments as one array.
    store_u32(rdram, caller + 0x4, arg_u32(ctx, 1));
    store_u32(rdram, caller + 0x8, arg_u32(ctx, 2));
    store_u32(rdram, caller + 0xC, arg_u32(ctx, 3));
    // a2 must receive the format before a1 is overwritten with the buffer below. The core gets the
    // output routine's address in a0, the buffer in a1, the format in a2 and the argument list in
    // a3.
    set_reg(ctx, a2, arg_u32(ctx, 1));
    set_reg(ctx, a0, 0x8000C1B8u);
    set_reg(ctx, a1, buffer);
    // The format sits at +0x4, so the first variable argument is the word at +0x8.
    set_reg(ctx, a3, caller + 0x8);
    call_func(func_80013FA0, rdram, ctx);
    const std::int32_t r = ret_s32(ctx);
    // A result of 0 or more serves as the offset of the terminator: after "ab" the result 2 puts
    // the 0 at buffer+2. A negative result writes no terminator and is returned unchanged.
    if (r >= 0) store_u8(rdram, buffer + static_cast<std::uint32_t>(r), 0);
    set_ret(ctx, static_cast<std::uint32_t>(r));
}

// Output routine of sprintf: copies and returns the address after the copy.
TARVO_FUNC(func_8000C1B8) {
    // Both values are read before the call because the callee is free to change the registers. The
    // arguments already stand in memcpy's order, so they pass through untouched, and the address
    // answered is where the next piece of text has to go.
    const std::uint32_t dst = arg_u32(ctx, 0), n = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    call_func(func_8000C12C, rdram, ctx);
    set_ret(ctx, dst + n);
}

namespace {
// Float matrix to the fixed-point form: integer halves first, fraction halves after.
void float_to_fixed(std::uint8_t* rdram, std::uint32_t mf, std::uint32_t ml) {
    const float k = std::bit_cast<float>(0x47800000u);  // 65536.0
    for (std::uint32_t i = 0; i < 4; ++i) {
        for (std::uint32_t j = 0; j < 2; ++j) {
            const std::uint32_t e1 = static_cast<std::uint32_t>(trunc_w_s(load_f32(rdram, mf + 16 * i + 8 * j) * k));
            const std::uint32_t e2 = static_cast<std::uint32_t>(trunc_w_s(load_f32(rdram, mf + 16 * i + 8 * j + 4) * k));
            // Two elements share a pair of words: this one takes their integer halves, the one 32
            // bytes further on their fraction halves. The elements 1.5 and -0.5 become 0x00018000
            // and 0xFFFF8000, stored as 0x0001FFFF here and 0x80008000 there.
            store_u32(rdram, ml + 8 * i + 4 * j, (e1 & 0xFFFF0000u) | (e2 >> 16));
            store_u32(rdram, ml + 32 + 8 * i + 4 * j, (e1 << 16) | (e2 & 0xFFFFu));
        }
    }
}
void identity_f(std::uint8_t* rdram, std::uint32_t mf) {
    for (std::uint32_t i = 0; i < 4; ++i)
        for (std::uint32_t j = 0; j < 4; ++j) store_f32(rdram, mf + 16 * i + 4 * j, i == j ? 1.0f : 0.0f);
}
}  // namespace

// Float matrix to fixed point.
TARVO_FUNC(func_8000C1F0) { float_to_fixed(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }

// Fixed point to float matrix.
TARVO_FUNC(func_8000C288) {
    const std::uint32_t mf = arg_u32(ctx, 0), ml = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x08);
    const float k = std::bit_cast<float>(0x37800000u);  // 1 / 65536
    for (std::uint32_t i = 0; i < 4; ++i) {
        for (std::uint32_t j = 0; j < 2; ++j) {
            const std::uint32_t wi = load_u32(rdram, ml + 8 * i + 4 * j), wf = load_u32(rdram, ml + 32 + 8 * i + 4 * j);
            // Each element is put together again from its two halves before the conversion. The
            // words 0x0001FFFF and 0x80008000 give 0x00018000 and 0xFFFF8000, which are 1.5 and
            // -0.5 after scaling.
            store_u32(rdram, frame.addr(0), (wi & 0xFFFF0000u) | (wf >> 16));
            store_u32(rdram, frame.addr(4), (wi << 16) | (wf & 0xFFFFu));
            // The word has to be read as signed, since the sign of the element is the top bit of
            // its integer half.
            store_f32(rdram, mf + 16 * i + 8 * j, cvt_s_w(load_s32(rdram, frame.addr(0))) * k);
            store_f32(rdram, mf + 16 * i + 8 * j + 4, cvt_s_w(load_s32(rdram, frame.addr(4))) * k);
        }
    }
}

// Float identity matrix.
TARVO_FUNC(func_8000C330) { identity_f(rdram, arg_u32(ctx, 0)); }

// Fixed-point identity matrix, built as a float identity in the frame and converted.
TARVO_FUNC(func_8000C380) {
    const std::uint32_t ml = arg_u32(ctx, 0);
    // The 0x40 bytes of the frame hold exactly the 16 floats of the temporary matrix.
    StackFrame frame(ctx, 0x40);
    identity_f(rdram, frame.addr(0));
    float_to_fixed(rdram, frame.addr(0), ml);
}

// ---- Audio event queue: time-ordered items, each holding the time since the one before it.

#include "game_audio.hpp"

namespace {
using namespace tarvoed::audio;
}  // namespace

// Queue creation: clears the queue and puts every item of the array on the free list.
TARVO_FUNC(func_8000F870) {
    const std::uint32_t queue = arg_u32(ctx, 0), items = arg_u32(ctx, 1);
    const std::int32_t count = arg_s32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    // The five queue words, list heads included, must be 0 before the first item is linked in,
    // because a list ends where a link is 0. A count of 0 or less leaves a queue with no items to
    // post.
    for (std::uint32_t off = 0; off < 0x14; off += 4) store_u32(rdram, queue + off, 0);
    for (std::int32_t i = 0; i < count; ++i)
        list_insert(rdram, ctx, items + static_cast<std::uint32_t>(i) * kItemSize, queue + kQueueFree);
}

// Takes the first event: copies it out, returns its item to the free list, answers its delta.
TARVO_FUNC(func_8000F8EC) {
    const std::uint32_t queue = arg_u32(ctx, 0), dest = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t mask = mask_begin(rdram, ctx);
    std::int32_t delta = 0;
    const std::uint32_t item = load_u32(rdram, queue + kQueueAlloc);
    if (item != 0) {
        // The next item's delta is left alone here, unlike in the removal by type: it counts from
        // the event now being taken, and the caller moves its own time forward by the delta
        // answered.
        list_remove(rdram, ctx, item);
        byte_copy(rdram, ctx, item + kItemEvent, dest, 16);
        list_insert(rdram, ctx, item, queue + kQueueFree);
        // The delta is read while the section opened by mask_begin still lasts. After mask_end
        // another post could take this item from the free list and write a new delta into it.
        delta = load_s32(rdram, item + kItemDelta);
    } else {
        // An empty queue is reported through the event itself: its type halfword becomes 0xFFFF,
        // and the delta answered stays 0. Callers have to look at the type, as a delta of 0 is
        // also valid for a real event.
        store_u16(rdram, dest, 0xFFFFu);
    }
    mask_end(rdram, ctx, mask);
    set_ret(ctx, static_cast<std::uint32_t>(delta));
}

// Posts a copy of an event, delta after now. The last free item is kept for type-9 events.
// At the end of the list the item takes the delta that remains after the items walked past
// (an end-of-queue request gives 0), so the absolute times of all items stay as posted.
TARVO_FUNC(func_8000F984) {
    const std::uint32_t queue = arg_u32(ctx, 0), event = arg_u32(ctx, 1);
    const std::int32_t posted = arg_s32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    // For other event types the post is dropped without a word to the caller when the free list is
    // empty or holds a single item.
    if (load_s16(rdram, event) != kReservedEventType) {
        const std::uint32_t first = load_u32(rdram, queue + kQueueFree);
        if (first == 0 || load_u32(rdram, first + kLinkNext) == 0) return;
    }
    const std::uint32_t mask = mask_begin(rdram, ctx);
    const std::uint32_t item = load_u32(rdram, queue + kQueueFree);
    // A post of the reserved type skips the check above, so it can arrive here with an empty free
    // list. It is then dropped, but mask_end must still run.
    if (item != 0) {
        list_remove(rdram, ctx, item);
        byte_copy(rdram, ctx, event, item + kItemEvent, 16);
        std::int32_t remaining = posted;
        // The head of the allocated list is treated as a node, so inserting in front of the first
        // item needs no case of its own.
        std::uint32_t node = queue + kQueueAlloc;
        // The walk spends the posted delta on the items it passes. With deltas 10 and 5 (times 10
        // and 15), a post at 12 passes the first with 2 remaining, then stops before the second
        // since 5 > 2. The deltas become 10, 2 and 3, for the times 10, 12 and 15.
        for (;;) {
            const std::uint32_t next = load_u32(rdram, node + kLinkNext);
            if (next == 0) {
                store_u32(rdram, item + kItemDelta, static_cast<std::uint32_t>(posted == kQueueEnd ? 0 : remaining));
                list_insert(rdram, ctx, item, node);
                break;
            }
            const std::int32_t next_delta = load_s32(rdram, next + kItemDelta);
            // The strict comparison puts a new event behind existing ones of the same time, so
            // events due together come out in the order they were posted.
            if (next_delta > remaining) {
                store_u32(rdram, item + kItemDelta, static_cast<std::uint32_t>(remaining));
                // The follower gives up the time the new item now covers. Without this it and the
                // items after it would come late by the new item's delta.
                store_u32(rdram, next + kItemDelta, static_cast<std::uint32_t>(next_delta - remaining));
                list_insert(rdram, ctx, item, node);
                break;
            }
            remaining -= next_delta;
            node = next;
        }
    }
    mask_end(rdram, ctx, mask);
}

// Returns every allocated item to the free list.
TARVO_FUNC(func_8000FA90) {
    const std::uint32_t queue = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t mask = mask_begin(rdram, ctx);
    for (std::uint32_t item = load_u32(rdram, queue + kQueueAlloc); item != 0;) {
        // The successor is fetched before the item moves, because linking it into the free list
        // overwrites its links. The deltas need no care here, as the whole list is emptied.
        const std::uint32_t next = load_u32(rdram, item + kLinkNext);
        list_remove(rdram, ctx, item);
        list_insert(rdram, ctx, item, queue + kQueueFree);
        item = next;
    }
    mask_end(rdram, ctx, mask);
}

// Removes every event of one type; the following item takes over the removed one's delta.
TARVO_FUNC(func_8000FB08) {
    const std::uint32_t queue = arg_u32(ctx, 0);
    const std::int16_t type = static_cast<std::int16_t>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t mask = mask_begin(rdram, ctx);
    for (std::uint32_t item = load_u32(rdram, queue + kQueueAlloc); item != 0;) {
        const std::uint32_t next = load_u32(rdram, item + kLinkNext);
        if (load_s16(rdram, item + kItemEvent) == type) {
            // Adding the delta keeps the later events at their absolute times: with deltas 10, 5
            // and 3, removing the middle one leaves 10 and 8. Matches in a row work too, since
            // each hands on the sum it has collected. The last item has no follower, so its delta
            // simply goes.
            if (next != 0)
                store_u32(rdram, next + kItemDelta,
                          load_u32(rdram, next + kItemDelta) + load_u32(rdram, item + kItemDelta));
            list_remove(rdram, ctx, item);
            list_insert(rdram, ctx, item, queue + kQueueFree);
        }
        item = next;
    }
    mask_end(rdram, ctx, mask);
}

// ---- Audio buses: parameter routines (code 2 appends a source; the capacity is not checked,
// the driver sizes the arrays for every physical voice).

namespace {
void bus_param(std::uint8_t* rdram, cpu_context* ctx) {
    const std::uint32_t bus = arg_u32(ctx, 0), code = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    // Code 2 stores the value in the next slot of the source array at +0x1C and raises the count
    // at +0x14: with 3 sources the new one goes to byte offset 12 and the count becomes 4. Other
    // codes change nothing and also answer 0.
    if (code == 2) {
        const std::uint32_t n = load_u32(rdram, bus + 0x14);
        store_u32(rdram, load_u32(rdram, bus + 0x1C) + 4u * n, value);
        store_u32(rdram, bus + 0x14, n + 1);
    }
    set_ret(ctx, 0);
}
}  // namespace

// The auxiliary bus is created with this entry as its parameter routine and the main bus with the
// next one; both share one implementation because the two records have the same layout.
TARVO_FUNC(func_8000EB0C) { bus_param(rdram, ctx); }
TARVO_FUNC(func_8000FD20) { bus_param(rdram, ctx); }

// ---- Audio command lists: sample loaders (compressed and raw 16-bit) and the two buses.

namespace {
namespace ld {
// LoadFilter.
constexpr std::uint32_t kState = 0x14, kLoopState = 0x18, kLoopStart = 0x1C, kLoopEnd = 0x20, kLoopCount = 0x24;
// The loader's creation routine func_8000DCE4 and its parameter routine func_8000E700 reach these
// same fields by plain numeric offsets, so a field that moves has to be changed there as well.
constexpr std::uint32_t kWave = 0x28, kBookSize = 0x2C, kFetch = 0x30, kFetchState = 0x34, kCur = 0x38;
constexpr std::uint32_t kLeftOver = 0x3C, kFirst = 0x40, kNext = 0x44;
}  // namespace ld

// The loader's sample fetch: answers the console address at which the bytes can be loaded.
std::uint32_t fetch_samples(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t f, std::uint32_t bytes) {
    set_reg(ctx, a0, load_u32(rdram, f + ld::kNext));
    set_reg(ctx, a1, bytes);
    set_reg(ctx, a2, load_u32(rdram, f + ld::kFetchState));
    // The fetch routine is called through the address the loader's maker supplied. The read
    // position at kNext is passed but not advanced here; the loaders move it themselves once they
    // know how many frames or samples were used.
    call_vram(rdram, ctx, load_u32(rdram, f + ld::kFetch));
    return ret_u32(ctx);
}
// The chunk decoder.
std::uint32_t decode_chunk(std::uint8_t* rdram, cpu_context* ctx, const StackFrame& frame, std::uint32_t pos,
                           std::uint32_t f, std::uint32_t samples, std::uint32_t bytes, std::uint32_t out,
                           std::uint32_t in, std::uint32_t flags) {
    set_reg(ctx, a0, pos);
    set_reg(ctx, a1, f);
    set_reg(ctx, a2, samples);
    set_reg(ctx, a3, bytes);
    // The first four arguments travel in registers and the other three in the caller's frame,
    // where func_8000E8AC reads them back as arguments 4 to 6. The frame passed in must therefore
    // be that of the routine making the call.
    frame.set_arg(rdram, 4, out);
    frame.set_arg(rdram, 5, in);
    frame.set_arg(rdram, 6, flags);
    call_func(func_8000E8AC, rdram, ctx);
    return ret_u32(ctx);
}
// A decoder loop step: the loop count falls unless it is 0 or endless (-1).
void count_loop(std::uint8_t* rdram, std::uint32_t f) {
    const std::int32_t c = load_s32(rdram, f + ld::kLoopCount);
    if (c != 0 && c != -1) store_u32(rdram, f + ld::kLoopCount, static_cast<std::uint32_t>(c - 1));
}
std::int32_t max0(std::int32_t v) { return v > 0 ? v : 0; }
// Load commands for bytes fetched at an address of any alignment: 0x08 then 0x04 from the
// aligned address below. Answers the misalignment.
std::uint32_t load_aligned(std::uint8_t* rdram, std::uint32_t& pos, std::uint32_t buffer, std::uint32_t d,
                           std::uint32_t bytes) {
    // The load starts at the 8-byte boundary at or below d, so it needs a more bytes, and the
    // wanted data begins a bytes into the buffer. For d ending in 5 and 9 bytes, a is 5 and 14
    // bytes are rounded up to 16. Callers must add the answer to their buffer address.
    const std::uint32_t a = d & 7u, b = bytes + a;
    // The rounding adds 1 to 8 bytes, so a length that is already a multiple of 8 grows by a full
    // 8: 16 becomes 24.
    pos = put_cmd(rdram, pos, 0x08000000u + (buffer & 0xFFFFu), (b + 8u - (b & 7u)) & 0xFFFFu);
    pos = put_cmd(rdram, pos, 0x04000000u, d - a);
    return a;
}
}  // namespace

// Chunk decoder: load the compressed bytes (when any), then decode into the output buffer.
TARVO_FUNC(func_8000E8AC) {
    std::uint32_t pos = arg_u32(ctx, 0);
    const std::uint32_t f = arg_u32(ctx, 1), samples = arg_u32(ctx, 2);
    const std::int32_t n = arg_s32(ctx, 3);
    const std::uint32_t out = arg_u32(rdram, ctx, 4), in = arg_u32(rdram, ctx, 5), flags = arg_u32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x38);
    std::uint32_t a = 0;
    // With no bytes to load, a stays 0 and the decode command still goes out, so a request covered
    // by samples decoded earlier works without a fetch.
    if (n > 0) {
        const std::uint32_t d = fetch_samples(rdram, ctx, f, static_cast<std::uint32_t>(n));
        a = load_aligned(rdram, pos, in, d, static_cast<std::uint32_t>(n));
    }
    // Flag 2 is set by the loader after a jump back to the loop start. The saved loop state then
    // has to be announced before the decode command that uses it. The mask turns the console
    // address into a physical one.
    if (flags & 2u) pos = put_cmd(rdram, pos, 0x0F000000u, load_u32(rdram, f + ld::kLoopState) & 0x1FFFFFFFu);
    // The input address is moved past the alignment bytes in front of the data, and the output
    // length is 2 bytes per sample.
    pos = put_cmd(rdram, pos, 0x08000000u + ((in + a) & 0xFFFFu), (out << 16) | ((2u * samples) & 0xFFFFu));
    pos = put_cmd(rdram, pos, 0x01000000u | ((flags & 0xFFu) << 16), load_u32(rdram, f + ld::kState) & 0x1FFFFFFFu);
    // Cleared after use, so the next chunk continues from the saved decoder state. Callers read
    // this flag for the flags argument before the call, which is why the first chunk still sees 1.
    store_u32(rdram, f + ld::kFirst, 0);
    set_ret(ctx, pos);
}

// Compressed-sample loader: frames of 16 samples in 9 bytes, loops and the end of the table.
TARVO_FUNC(func_8000DF20) {
    const std::uint32_t f = arg_u32(ctx, 0), outp = arg_u32(ctx, 1);
    std::int32_t n = arg_s32(ctx, 2);
    std::uint32_t pos = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x58);
    // An empty request returns the list position untouched and leaves the loader's state as it
    // was.
    if (n == 0) {
        set_ret(ctx, pos);
        return;
    }
    const std::uint32_t wave = load_u32(rdram, f + ld::kWave);
    const std::uint32_t base = load_u32(rdram, wave);
    // The table's first two words give its dimensions, from which func_8000E700 computed the size
    // passed here; the entries themselves start 8 bytes in.
    pos = put_cmd(rdram, pos, 0x0B000000u | (load_u32(rdram, f + ld::kBookSize) & 0xFFFFFFu),
                  (load_u32(rdram, wave + 0x10) + 8u) & 0x1FFFFFFFu);
    const std::uint32_t cur = load_u32(rdram, f + ld::kCur), lend = load_u32(rdram, f + ld::kLoopEnd);
    const std::uint32_t lstart = load_u32(rdram, f + ld::kLoopStart);
    // The request is split when it runs past the loop end and loops remain. From position 100, 184
    // samples with the loop end at 200 give 200 < 284, so m, the part before the first jump, is
    // 100.
    const bool looping = lend < cur + static_cast<std::uint32_t>(n) && load_u32(rdram, f + ld::kLoopCount) != 0;
    std::int32_t m = looping ? static_cast<std::int32_t>(lend - cur) : n;
    std::uint32_t lo = load_u32(rdram, f + ld::kLeftOver);
    // lo is how many samples of the last decoded frame were already used, and k is what that frame
    // can still supply. For lo 4 and 184 samples, k is 12, t is 172, and that takes 11 frames of
    // 16 samples, or 99 bytes.
    const std::int32_t k = lo != 0 ? 16 - static_cast<std::int32_t>(lo) : 0;
    std::int32_t t = max0(m - k);
    std::int32_t frames = (t + 15) >> 4;
    std::int32_t bytes = frames * 9;
    auto grow_out = [&](std::uint32_t by) { store_u16(rdram, outp, static_cast<std::uint16_t>(load_u16(rdram, outp) + by)); };
    if (looping) {
        pos = decode_chunk(rdram, ctx, frame, pos, f, static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(bytes),
                           load_u16(rdram, outp), 0, load_u32(rdram, f + ld::kFirst));
        // The decoder's output starts with the 16 samples of the preceding frame. If part of that
        // frame is unused, the output address skips the 2 x lo bytes already played; otherwise it
        // skips all 32 bytes.
        grow_out(lo != 0 ? 2u * lo : 32u);
        lo = lstart & 15u;
        store_u32(rdram, f + ld::kLeftOver, lo);
        // Reading resumes with the frame after the one containing the loop start, because that
        // frame's samples come from the saved loop state. A loop start of 40 lies in frame 2 at
        // offset 8, so the next frame is number 3, at base + 27.
        store_u32(rdram, f + ld::kNext, base + 9u * ((lstart >> 4) + 1u));
        store_u32(rdram, f + ld::kCur, lstart);
        std::uint32_t e = load_u16(rdram, outp);
        while (m < n) {
            // The next pass decodes to a 32-byte boundary behind the output so far, computed
            // before e and frames change. With e at 8 and 11 frames decoded, 8 + 32 x 12 = 392
            // rounds down to 384, just behind the 12 frames in the buffer.
            const std::uint32_t op = (e + 32u * static_cast<std::uint32_t>(frames + 1)) & ~31u;
            e += 2u * static_cast<std::uint32_t>(m);
            count_loop(rdram, f);
            n -= m;
            // A pass covers the rest of the request or one full turn of the loop, whichever is
            // shorter, so a loop shorter than the request is repeated until the request is filled.
            const std::int32_t span = static_cast<std::int32_t>(lend - lstart);
            m = n < span ? n : span;
            // The frame restored from the loop state supplies 16 - lo samples, so just the rest is
            // decoded. With 84 samples wanted and lo 8, t is 76, which takes 5 frames or 45 bytes.
            t = max0(m - 16 + static_cast<std::int32_t>(lo));
            frames = (t + 15) >> 4;
            bytes = frames * 9;
            pos = decode_chunk(rdram, ctx, frame, pos, f, static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(bytes),
                               op, 0, load_u32(rdram, f + ld::kFirst) | 2u);
            // The decoded samples are moved down to e, directly behind those already placed.
            // Without the move, alignment and the skipped part of the loop frame would leave a gap
            // in the sound.
            pos = put_cmd(rdram, pos, 0x0A000000u | ((op + 2u * lo) & 0xFFFFFFu),
                          (e << 16) | ((2u * static_cast<std::uint32_t>(m)) & 0xFFFFu));
        }
        // The position was set to the loop start above, and n now holds just the samples of the
        // last pass. A loop start of 40 and 84 samples give position 124, leftover (8 + 84) & 15 =
        // 12 and a next frame at base + 27 + 45 = base + 72.
        store_u32(rdram, f + ld::kCur, load_u32(rdram, f + ld::kCur) + static_cast<std::uint32_t>(n));
        store_u32(rdram, f + ld::kLeftOver, (lo + static_cast<std::uint32_t>(n)) & 15u);
        store_u32(rdram, f + ld::kNext, load_u32(rdram, f + ld::kNext) + 9u * static_cast<std::uint32_t>(frames));
        set_ret(ctx, pos);
        return;
    }
    const std::uint32_t next = load_u32(rdram, f + ld::kNext);
    // The number of compressed bytes the request would read past the end of the wave table, or 0
    // when the table suffices.
    const std::int32_t over = max0(static_cast<std::int32_t>(next + static_cast<std::uint32_t>(bytes) - (base + load_u32(rdram, wave + 4))));
    const std::int32_t limit = k + 16 * frames;
    // Missing frames turn into samples to be silenced: 27 bytes too many are 3 frames, so c is 48.
    // The cap keeps c within the decoded frames plus the unused part of the last one.
    const std::int32_t c = (over / 9) * 16 < limit ? (over / 9) * 16 : limit;
    bool decoded = false;
    // Decoding is worth a command just when part of the request still has real data. With 11
    // frames and c at 48, 128 samples are decoded from the 72 bytes that exist.
    if ((c & ~15) < n) {
        pos = decode_chunk(rdram, ctx, frame, pos, f, static_cast<std::uint32_t>(16 * frames - c),
                           static_cast<std::uint32_t>(bytes - over), load_u16(rdram, outp), 0, load_u32(rdram, f + ld::kFirst));
        grow_out(lo != 0 ? 2u * lo : 32u);
        store_u32(rdram, f + ld::kLeftOver, (lo + static_cast<std::uint32_t>(n)) & 15u);
        store_u32(rdram, f + ld::kCur, load_u32(rdram, f + ld::kCur) + static_cast<std::uint32_t>(n));
        decoded = true;
    } else {
        store_u32(rdram, f + ld::kLeftOver, 0);
    }
    // The read position moves on even past the end of the table. A later request then finds a
    // larger overrun and ends up as silence without a separate end flag.
    store_u32(rdram, f + ld::kNext, next + 9u * static_cast<std::uint32_t>(frames));
    if (c != 0) {
        store_u32(rdram, f + ld::kLeftOver, 0);
        // Silence starts after the real samples: 11 frames, k 12 and c 48 leave 140 samples, so it
        // begins 280 bytes into the output. If nothing was decoded it starts at the output address
        // itself.
        const std::uint32_t z = decoded ? 2u * static_cast<std::uint32_t>(16 * frames + k - c) : 0u;
        pos = put_cmd(rdram, pos, 0x02000000u | ((load_u16(rdram, outp) + z) & 0xFFFFFFu), 2u * static_cast<std::uint32_t>(c));
    }
    set_ret(ctx, pos);
}

// Raw 16-bit sample loader: loops and the end of the table.
TARVO_FUNC(func_8000E364) {
    const std::uint32_t f = arg_u32(ctx, 0), outp = arg_u32(ctx, 1);
    std::int32_t n = arg_s32(ctx, 2);
    std::uint32_t pos = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x30);
    if (n == 0) {
        set_ret(ctx, pos);
        return;
    }
    const std::uint32_t wave = load_u32(rdram, f + ld::kWave);
    const std::uint32_t base = load_u32(rdram, wave), length = load_u32(rdram, wave + 4);
    const std::uint32_t cur = load_u32(rdram, f + ld::kCur), lend = load_u32(rdram, f + ld::kLoopEnd);
    const std::uint32_t lstart = load_u32(rdram, f + ld::kLoopStart);
    std::uint32_t o = load_u16(rdram, outp);
    // Same split as in the compressed loader, but raw samples can start anywhere, so there is no
    // leftover to track and no saved state to restore.
    if (load_u32(rdram, f + ld::kLoopCount) != 0 && lend < cur + static_cast<std::uint32_t>(n)) {
        std::int32_t m = static_cast<std::int32_t>(lend - cur);
        std::uint32_t a = 0;
        if (m > 0) {
            const std::uint32_t d = fetch_samples(rdram, ctx, f, 2u * static_cast<std::uint32_t>(m));
            a = load_aligned(rdram, pos, o, d, 2u * static_cast<std::uint32_t>(m));
        }
        // The output address moves to the first wanted sample, behind the alignment bytes, and is
        // handed back through outp so that the caller reads from the right place.
        o += a;
        store_u16(rdram, outp, static_cast<std::uint16_t>(o));
        store_u32(rdram, f + ld::kNext, base + 2u * lstart);
        store_u32(rdram, f + ld::kCur, lstart);
        std::uint32_t op = o;
        while (m < n) {
            op += 2u * static_cast<std::uint32_t>(m);
            count_loop(rdram, f);
            n -= m;
            const std::int32_t span = static_cast<std::int32_t>(lend - lstart);
            m = n < span ? n : span;
            const std::uint32_t bytes = 2u * static_cast<std::uint32_t>(m);
            const std::uint32_t d = fetch_samples(rdram, ctx, f, bytes);
            // Loads need an 8-byte aligned buffer, but op may be anywhere after the first part.
            // For op 0x1A the pad is 6 and the load goes to 0x20; if the source was misaligned by
            // 2, the samples start at 0x22 and are moved down to 0x1A.
            const std::uint32_t pad = (op & 7u) ? 8u - (op & 7u) : 0u;
            const std::uint32_t al = load_aligned(rdram, pos, op + pad, d, bytes);
            if (pad != 0 || al != 0)
                pos = put_cmd(rdram, pos, 0x0A000000u | ((pad + al + op) & 0xFFFFFFu), (op << 16) | (bytes & 0xFFFFu));
        }
        // The loop ends when m equals the remaining n, so both values stand for the samples of the
        // last pass, counted from the loop start set above.
        store_u32(rdram, f + ld::kCur, load_u32(rdram, f + ld::kCur) + static_cast<std::uint32_t>(n));
        store_u32(rdram, f + ld::kNext, load_u32(rdram, f + ld::kNext) + 2u * static_cast<std::uint32_t>(m));
        set_ret(ctx, pos);
        return;
    }
    const std::int32_t bytes = 2 * n;
    const std::uint32_t next = load_u32(rdram, f + ld::kNext);
    std::int32_t over = max0(static_cast<std::int32_t>(next + static_cast<std::uint32_t>(bytes) - (base + length)));
    // The cap covers a read position already beyond the table, where the overrun exceeds the
    // request. The whole request then becomes silence and nothing is fetched.
    if (over > bytes) over = bytes;
    if (over < bytes) {
        if (n > 0) {
            const std::uint32_t d = fetch_samples(rdram, ctx, f, static_cast<std::uint32_t>(bytes - over));
            o += load_aligned(rdram, pos, o, d, static_cast<std::uint32_t>(bytes - over));
            store_u16(rdram, outp, static_cast<std::uint16_t>(o));
        }
        store_u32(rdram, f + ld::kCur, cur + static_cast<std::uint32_t>(n));
    }
    store_u32(rdram, f + ld::kNext, next + 2u * static_cast<std::uint32_t>(n));
    // Clears the part of the request behind the loaded bytes. For 184 samples, or 368 bytes, with
    // 100 past the end, 268 bytes are loaded and the 100 bytes at o + 268 are cleared.
    if (over > 0)
        pos = put_cmd(rdram, pos, 0x02000000u | ((o + static_cast<std::uint32_t>(max0(2 * n - over))) & 0xFFFFFFu),
                      static_cast<std::uint32_t>(over));
    set_ret(ctx, pos);
}

// Auxiliary bus: clears its two buffers, then lets every source add to them.
TARVO_FUNC(func_8000EA30) {
    const std::uint32_t bus = arg_u32(ctx, 0), buf = arg_u32(ctx, 1), n = arg_u32(ctx, 2), time = arg_u32(ctx, 3);
    std::uint32_t pos = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x40);
    // These are the two wet buffers to which the envelope mixer's sub-frames direct their output.
    // They must be cleared before the sources run because each source adds to what is there.
    // Buffers lie 0x140 bytes apart, room for 160 samples of 16 bits.
    pos = put_cmd(rdram, pos, 0x02000000u | 0x6C0u, 2u * n);
    pos = put_cmd(rdram, pos, 0x02000000u | 0x800u, 2u * n);
    for (std::int32_t i = 0; i < load_s32(rdram, bus + 0x14); ++i)
        pos = filter_pull(rdram, ctx, frame, load_u32(rdram, load_u32(rdram, bus + 0x1C) + 4u * static_cast<std::uint32_t>(i)),
                          buf, n, time, pos);
    set_ret(ctx, pos);
}

// Main bus: clears the main buffers; after each source adds the auxiliary buffers into them.
TARVO_FUNC(func_8000FBE0) {
    const std::uint32_t bus = arg_u32(ctx, 0), buf = arg_u32(ctx, 1), n = arg_u32(ctx, 2), time = arg_u32(ctx, 3);
    std::uint32_t pos = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x50);
    // The two dry buffers of the envelope mixer, cleared once before the sources, since the mixes
    // below add to their contents.
    pos = put_cmd(rdram, pos, 0x02000000u | 0x440u, 2u * n);
    pos = put_cmd(rdram, pos, 0x02000000u | 0x580u, 2u * n);
    for (std::int32_t i = 0; i < load_s32(rdram, bus + 0x14); ++i) {
        pos = filter_pull(rdram, ctx, frame, load_u32(rdram, load_u32(rdram, bus + 0x1C) + 4u * static_cast<std::uint32_t>(i)),
                          buf, n, time, pos);
        // This sets the byte length for the two mixes that follow. Their second word holds the
        // buffer read in its upper half and the buffer added to in its lower half: 0x6C0 goes into
        // 0x440, then 0x800 into 0x580.
        pos = put_cmd(rdram, pos, 0x08000000u, (2u * n) & 0xFFFFu);
        pos = put_cmd(rdram, pos, 0x0C007FFFu, 0x06C00440u);
        pos = put_cmd(rdram, pos, 0x0C007FFFu, 0x08000580u);
    }
    set_ret(ctx, pos);
}

// ---- Envelope mixer: timed parameter updates, sub-frames and the volume-ramp arithmetic.

namespace {
namespace em {
// EnvMixerFilter.
constexpr std::uint32_t kState = 0x14, kPan = 0x18, kVolume = 0x1A, kCurLeft = 0x1C, kCurRight = 0x1E;
constexpr std::uint32_t kDry = 0x20, kWet = 0x22, kLeftFrac = 0x24, kLeftWhole = 0x26, kLeftTarget = 0x28;
constexpr std::uint32_t kRightFrac = 0x2A, kRightWhole = 0x2C, kRightTarget = 0x2E, kPos = 0x30, kSegEnd = 0x34;
// func_8000DC2C and func_8000F08C use the same record with plain offsets: 0x38 is kFirst, 0x3C and
// 0x40 the ends of the update list, 0x48 kMotion. Changes to the layout have to be made in both
// places.
constexpr std::uint32_t kFirst = 0x38, kUpdHead = 0x3C, kUpdTail = 0x40, kMotion = 0x48;
constexpr std::uint32_t kEqualPower = 0x8001B550u;  // 128 halfwords of the game's data
constexpr std::uint32_t kAssertFile = 0x8001CC10u, kAssertText = 0x8001CC14u;
}  // namespace em

// The index must stay within 0 to 127. Callers look up i for one side and 127 - i for the other,
// so a pan of 0 gives the left side entry 0 and the right side entry 127.
std::int32_t equal_power(std::uint8_t* rdram, std::uint32_t i) { return load_s16(rdram, em::kEqualPower + 2u * i); }
// The gain is a fraction with 15 bits, so 0x4000 means one half: a volume of 0x4000 at that gain
// gives 0x2000. Both factors come from halfwords, and their product fits in 32 bits.
std::int32_t scaled(std::int32_t volume, std::int32_t gain) { return (volume * gain) >> 15; }
void store_h(std::uint8_t* rdram, std::uint32_t a, std::int32_t v) { store_u16(rdram, a, static_cast<std::uint16_t>(v)); }

void mixer_assert(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t line) {
    call3(rdram, ctx, func_800047A0, em::kAssertFile, em::kAssertText, line);
}
// One sub-frame of the mixer.
std::uint32_t sub_frame(std::uint8_t* rdram, cpu_context* ctx, const StackFrame& frame, std::uint32_t e,
                        std::uint32_t inp, std::uint32_t outp, std::uint32_t count, std::uint32_t offset,
                        std::uint32_t pos) {
    set_reg(ctx, a0, e);
    set_reg(ctx, a1, inp);
    set_reg(ctx, a2, outp);
    set_reg(ctx, a3, count);
    frame.set_arg(rdram, 4, offset);
    frame.set_arg(rdram, 5, pos);
    call_func(func_8000F160, rdram, ctx);
    return ret_u32(ctx);
}
// Volume after a ramp of `samples` from the current volume at the given rate.
std::int32_t ramp_volume(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t e, std::uint32_t cur_off,
                         std::uint32_t whole_off, std::uint32_t frac_off) {
    // The stored current volume is the one at the start of the segment and does not change while
    // the ramp runs. The volume reached is worked out from it, the samples elapsed at kPos and the
    // rate, then cut to 16 bits.
    set_fpr_f32(ctx, 12, static_cast<float>(load_s16(rdram, e + cur_off)));
    set_reg(ctx, a1, load_u32(rdram, e + em::kPos));
    set_reg(ctx, a2, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, e + whole_off))));
    set_reg(ctx, a3, load_u16(rdram, e + frac_off));
    call_func(func_8000F7E4, rdram, ctx);
    return static_cast<std::int16_t>(trunc_w(ret_f32(ctx)));
}
}  // namespace

// Envelope mixer's command-list routine: applies the queued updates at their sample positions,
// pulling the voice's samples in sub-frames between them. An update beyond the frame stops the
// walk before the running position moves to it, so the last sub-frame starts where the
// previous one ended.
TARVO_FUNC(func_8000EB40) {
    const std::uint32_t e = arg_u32(ctx, 0);
    std::int32_t n = arg_s32(ctx, 2);
    std::uint32_t o = arg_u32(ctx, 3);
    std::uint32_t pos = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x50);
    const std::uint32_t inp = frame.addr(0x4C), outp = frame.addr(0x4E);
    store_u16(rdram, inp, 0);
    store_u16(rdram, outp, 0);
    // The head is read afresh on each pass because the update just applied has been unlinked at
    // the bottom of the loop.
    for (std::uint32_t u; (u = load_u32(rdram, e + em::kUpdHead)) != 0;) {
        const std::uint32_t at = load_u32(rdram, u + 4);
        const std::int32_t s = static_cast<std::int32_t>(at - o);
        // An update that falls exactly on the end of the frame still passes this test and is
        // applied now, leaving 0 samples for the last sub-frame, which then does nothing.
        if (s > n) break;
        o = at;
        if (s < 0) mixer_assert(rdram, ctx, 104);
        else if (s > 160) mixer_assert(rdram, ctx, 105);
        const std::int16_t code = load_s16(rdram, u + 8);
        const std::uint32_t value = load_u32(rdram, u + 0x0C);
        const std::uint32_t s_u = static_cast<std::uint32_t>(s);
        switch (code) {
        case 0:
            store_u32(rdram, value + 0xD8, 0);
            call3(rdram, ctx, func_80006E44, load_u32(rdram, kDriverSlot), value);
            break;
        case 11: case 12: case 16: {
            // The samples up to the update are mixed with the old settings first. The code after
            // this turns the volume reached into a new starting point, so the next ramp begins
            // where this one was interrupted.
            pos = sub_frame(rdram, ctx, frame, e, inp, outp, s_u, o, pos);
            std::int32_t cl, cr;
            if (load_s32(rdram, e + em::kPos) < load_s32(rdram, e + em::kSegEnd)) {
                cl = ramp_volume(rdram, ctx, e, em::kCurLeft, em::kLeftWhole, em::kLeftFrac);
                cr = ramp_volume(rdram, ctx, e, em::kCurRight, em::kRightWhole, em::kRightFrac);
            } else {
                // The segment has run its full length, so the current volumes are simply its
                // targets, computed from volume and pan. The position is pinned to the segment
                // end.
                const std::int32_t vol = load_s16(rdram, e + em::kVolume), pan = load_s16(rdram, e + em::kPan);
                const std::int32_t lt = scaled(vol, equal_power(rdram, static_cast<std::uint32_t>(pan)));
                const std::int32_t rt = scaled(vol, equal_power(rdram, static_cast<std::uint32_t>(127 - pan)));
                store_h(rdram, e + em::kLeftTarget, lt);
                store_h(rdram, e + em::kRightTarget, rt);
                store_u32(rdram, e + em::kPos, load_u32(rdram, e + em::kSegEnd));
                cl = lt, cr = rt;
            }
            // A volume of 0 is replaced by 1 because ramps multiply: the rate is a ratio to the
            // current volume, and no factor could raise 0 to a target.
            store_h(rdram, e + em::kCurLeft, static_cast<std::int16_t>(cl) == 0 ? 1 : cl);
            store_h(rdram, e + em::kCurRight, static_cast<std::int16_t>(cr) == 0 ? 1 : cr);
            if (code == 12) {
                store_h(rdram, e + em::kPan, static_cast<std::int32_t>(value));
            } else if (code == 11) {
                store_u32(rdram, e + em::kPos, 0);
                const std::int32_t v = static_cast<std::int32_t>(value);
                // The requested volume is squared, which makes the control finer at low levels:
                // 0x4000 becomes 0x2000, while 0x7FFF stays nearly full at 0x7FFE. The position
                // was reset to 0 because a new segment starts here, with its length taken from the
                // update.
                store_h(rdram, e + em::kVolume, (v * v) >> 15);
                store_u32(rdram, e + em::kSegEnd, load_u32(rdram, u + 0x10));
            } else {
                store_h(rdram, e + em::kDry, equal_power(rdram, value));
                store_h(rdram, e + em::kWet, equal_power(rdram, 127 - value));
            }
            // Makes the next sub-frame compute new targets and rates and send them. Without it the
            // mixer would go on with the ramp it has saved.
            store_u32(rdram, e + em::kFirst, 1);
            break;
        }
        case 13: {
            // The order matters: the optional code 8, then the wave table with code 5, then code
            // 9, which sets the motion flag that lets sub-frames produce sound. The wave table is
            // thus in place before the voice runs.
            if (load_u16(rdram, u + 0x0A) != 0) filter_param(rdram, ctx, e, 8, 0);
            filter_param(rdram, ctx, e, 5, load_u32(rdram, u + 0x18));
            filter_param(rdram, ctx, e, 9, 0);
            const std::uint32_t attack = load_u32(rdram, u + 0x14);
            const std::int32_t v = load_s16(rdram, u + 0x10);
            const std::int32_t vol = (v * v) >> 15;
            const std::uint32_t pan = load_u8(rdram, u + 0x12), mix = load_u8(rdram, u + 0x13);
            store_u32(rdram, e + em::kFirst, 1);
            store_u32(rdram, e + em::kPos, 0);
            store_u32(rdram, e + em::kSegEnd, attack);
            store_h(rdram, e + em::kVolume, vol);
            store_h(rdram, e + em::kPan, static_cast<std::int32_t>(pan));
            store_h(rdram, e + em::kDry, equal_power(rdram, mix));
            store_h(rdram, e + em::kWet, equal_power(rdram, 127 - mix));
            // With an attack time both sides start from 1, the smallest value a ratio ramp can
            // grow from. Without one they start directly at the panned volume, so nothing is left
            // to ramp.
            if (attack != 0) {
                store_h(rdram, e + em::kCurLeft, 1);
                store_h(rdram, e + em::kCurRight, 1);
            } else {
                store_h(rdram, e + em::kCurLeft, scaled(vol, equal_power(rdram, pan)));
                store_h(rdram, e + em::kCurRight, scaled(vol, equal_power(rdram, 127 - pan)));
            }
            const std::uint32_t src = load_u32(rdram, e + kFilterSource);
            // Code 7 goes straight to the mixer's source and is skipped when there is none.
            if (src != 0) filter_param(rdram, ctx, src, 7, load_u32(rdram, u + 0x0C));
            break;
        }
        case 14:
            if (load_u16(rdram, u + 0x0A) != 0) filter_param(rdram, ctx, e, 8, 0);
            filter_param(rdram, ctx, e, 5, value);
            filter_param(rdram, ctx, e, 9, 0);
            break;
        case 15:
            // The samples before the stop are mixed first. Code 4 then clears the motion flag, so
            // later sub-frames add no commands until a code 9 sets it again.
            pos = sub_frame(rdram, ctx, frame, e, inp, outp, s_u, o, pos);
            filter_param(rdram, ctx, e, 4, 0);
            break;
        default:
            pos = sub_frame(rdram, ctx, frame, e, inp, outp, s_u, o, pos);
            // Codes without a case go to the mixer's own parameter routine, which keeps the few it
            // knows and forwards the rest to its source. The samples before the update are mixed
            // first so that the change takes effect at its position.
            filter_param(rdram, ctx, e, static_cast<std::uint32_t>(static_cast<std::int32_t>(code)), value);
            break;
        }
        store_u16(rdram, outp, static_cast<std::uint16_t>(load_u16(rdram, outp) + 2u * s_u));
        n -= s;
        // The link is read before the update is given away below, since its memory may be used
        // again from then on.
        const std::uint32_t next = load_u32(rdram, u);
        store_u32(rdram, e + em::kUpdHead, next);
        // func_8000F08C decides by the tail whether a new update becomes the head or is linked
        // behind the last one. A stale tail here would link the next update to a released one, and
        // the walk would not find it.
        if (next == 0) store_u32(rdram, e + em::kUpdTail, 0);
        set_reg(ctx, a0, u);
        call_func(func_80006DD8, rdram, ctx);
    }
    pos = sub_frame(rdram, ctx, frame, e, inp, outp, static_cast<std::uint32_t>(n), o, pos);
    // A finished ramp is held at its end, so the position does not grow without limit while the
    // volume stays constant.
    if (load_s32(rdram, e + em::kPos) > load_s32(rdram, e + em::kSegEnd))
        store_u32(rdram, e + em::kPos, load_u32(rdram, e + em::kSegEnd));
    set_ret(ctx, pos);
}

// One sub-frame: the source's samples, the buffer set-up, the envelope state when changed, and
// the envelope mix into the dry and wet buffers.
TARVO_FUNC(func_8000F160) {
    const std::uint32_t e = arg_u32(ctx, 0), inp = arg_u32(ctx, 1), outp = arg_u32(ctx, 2), c = arg_u32(ctx, 3);
    const std::uint32_t offset = arg_u32(rdram, ctx, 4);
    std::uint32_t pos = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x40);
    // Without samples or with the motion flag off, the source is not pulled either, so a stopped
    // voice keeps its place and costs no commands.
    if (c == 0 || load_u32(rdram, e + em::kMotion) != 1) {
        set_ret(ctx, pos);
        return;
    }
    if (load_u32(rdram, e + kFilterSource) == 0) mixer_assert(rdram, ctx, 367);
    pos = filter_pull(rdram, ctx, frame, load_u32(rdram, e + kFilterSource), inp, c, offset, pos);
    const std::uint32_t out = load_u16(rdram, outp);
    // The source left the address of its samples at inp. This command and the next one name the
    // four outputs, dry at 0x440 and 0x580 and wet at 0x6C0 and 0x800, each shifted by the offset
    // in outp.
    pos = put_cmd(rdram, pos, 0x08000000u | load_u16(rdram, inp), ((out + 0x440u) << 16) | ((2u * c) & 0xFFFFu));
    pos = put_cmd(rdram, pos, 0x08080000u | ((out + 0x580u) & 0xFFFFu), ((out + 0x6C0u) << 16) | ((out + 0x800u) & 0xFFFFu));
    // The value 9 tells the mixer to take up the settings sent just before it; 8 continues from
    // the state block saved by the previous sub-frame.
    std::uint32_t flags = 8;
    if (load_u32(rdram, e + em::kFirst) != 0) {
        store_u32(rdram, e + em::kFirst, 0);
        const std::int32_t vol = load_s16(rdram, e + em::kVolume), pan = load_s16(rdram, e + em::kPan);
        // Computes one side's rate through func_8000F564: current volume and target as doubles,
        // the segment length and the address for the fraction as stack arguments. The whole part
        // is returned, so the caller stores it and the fraction is already in the record.
        auto rate = [&](std::uint32_t cur_off, std::int32_t target, std::uint32_t frac_off) {
            set_fpr_f64(ctx, 12, static_cast<double>(load_s16(rdram, e + cur_off)));
            set_fpr_f64(ctx, 14, static_cast<double>(target));
            frame.set_arg(rdram, 4, load_u32(rdram, e + em::kSegEnd));
            frame.set_arg(rdram, 5, e + frac_off);
            call_func(func_8000F564, rdram, ctx);
            return ret_u32(ctx);
        };
        const std::int32_t lt = scaled(vol, equal_power(rdram, static_cast<std::uint32_t>(pan)));
        store_h(rdram, e + em::kLeftTarget, lt);
        store_h(rdram, e + em::kLeftWhole, static_cast<std::int32_t>(rate(em::kCurLeft, static_cast<std::int16_t>(lt), em::kLeftFrac)));
        const std::int32_t rt = scaled(vol, equal_power(rdram, static_cast<std::uint32_t>(127 - pan)));
        store_h(rdram, e + em::kRightTarget, rt);
        store_h(rdram, e + em::kRightWhole, static_cast<std::int32_t>(rate(em::kCurRight, static_cast<std::int16_t>(rt), em::kRightFrac)));
        // Fields are read without sign extension, because a negative value would otherwise spill
        // into the command bits it is combined with.
        auto h = [&](std::uint32_t off) { return static_cast<std::uint32_t>(load_u16(rdram, e + off)); };
        pos = put_cmd(rdram, pos, 0x09060000u | h(em::kCurLeft), 0);
        pos = put_cmd(rdram, pos, 0x09040000u | h(em::kCurRight), 0);
        pos = put_cmd(rdram, pos, 0x09020000u | h(em::kLeftTarget), (h(em::kLeftWhole) << 16) | h(em::kLeftFrac));
        pos = put_cmd(rdram, pos, 0x09000000u | h(em::kRightTarget), (h(em::kRightWhole) << 16) | h(em::kRightFrac));
        pos = put_cmd(rdram, pos, 0x09080000u | h(em::kDry), h(em::kWet));
        flags = 9;
    }
    pos = put_cmd(rdram, pos, 0x03000000u | (flags << 16), to_physical(rdram, ctx, load_u32(rdram, e + em::kState)));
    store_u16(rdram, outp, static_cast<std::uint16_t>(load_u16(rdram, outp) + 2u * c));
    // The position counts samples since the segment began; it decides whether a ramp is still
    // running and how far it has come when an update interrupts it.
    store_u32(rdram, e + em::kPos, load_u32(rdram, e + em::kPos) + c);
    set_ret(ctx, pos);
}

// Split of a double into a mantissa in [0.5, 1) and a binary exponent (no callers).
TARVO_FUNC(func_8000F460) {
    const double v = f12_f64(ctx);
    const std::uint32_t ep = arg_u32(ctx, 2);
    store_u32(rdram, ep, 0);
    if (v == 0.0) {
        set_ret_f64(ctx, v);
        return;
    }
    double m = v < 0.0 ? -v : v;
    std::int32_t ex = 0;
    while (m >= load_f64(rdram, 0x8001CC68u)) m *= load_f64(rdram, 0x8001CC70u), ++ex;
    while (m < load_f64(rdram, 0x8001CC78u)) m = m + m, --ex;
    store_u32(rdram, ep, static_cast<std::uint32_t>(ex));
    set_ret_f64(ctx, v < 0.0 ? -m : m);
}

// value x 2^exponent by doubling or halving (no callers).
TARVO_FUNC(func_8000F540) {
    double v = f12_f64(ctx);
    std::int32_t ex = arg_s32(ctx, 2);
    if (v != 0.0) {
        for (; ex > 0; --ex) v = v + v;
        for (; ex < 0; ++ex) v = v * 0.5;
    }
    set_ret_f64(ctx, v);
}

// Rate of a volume ramp from volume to target over count samples: whole part in v0, the
// fraction stored at the halfword given.
TARVO_FUNC(func_8000F564) {
    double vol = f12_f64(ctx), tgt = f14_f64(ctx);
    const std::int32_t count = arg_s32(rdram, ctx, 4);
    const std::uint32_t frac_addr = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x48);
    const auto C = [&](int i) { return load_f64(rdram, 0x8001CCC0u + 8u * static_cast<std::uint32_t>(i)); };
    const std::uint32_t table = frame.addr(0x08);
    for (std::uint32_t i = 0; i < 8; ++i) store_u64(rdram, table + 8 * i, load_u64(rdram, 0x8001CC80u + 8 * i));
    // A segment without length should jump to its target, so the rate is the largest positive
    // value for a rise or an equal volume, and 0 for a fall.
    if (count == 0) {
        const bool up = tgt >= vol;
        store_u16(rdram, frac_addr, up ? 0xFFFFu : 0u);
        set_ret(ctx, up ? 0x7FFFu : 0u);
        return;
    }
    const double inv = C(0) / static_cast<double>(count);
    // Both ends are kept off the values a ratio cannot handle: a small target is raised to C(0),
    // and a volume of 0 or below is replaced by it before it becomes the divisor.
    if (C(0) > tgt) tgt = C(0);
    if (vol <= 0.0) vol = C(0);
    const double r = tgt / vol;
    std::int32_t n = trunc_w(C(1) * inv);
    std::int32_t e = 0;
    double m = 0.0;
    // The ratio is split into a mantissa m and an exponent e by repeated scaling. A ratio of 0
    // skips this, since doubling it would not bring it into range.
    if (r != 0.0) {
        m = r < 0.0 ? -r : r;
        while (m >= C(2)) m = m * C(3), ++e;
        while (m < C(4)) m = m + m, --e;
        if (r < 0.0) m = -m;
    }
    // The mantissa selects one of the 8 table entries, so k has to lie between 8 and 15. Entry
    // plus exponent acts as a base-2 logarithm of the ratio, with e counting the doublings.
    const std::int32_t k = trunc_w(C(5) * m);
    const double x = load_f64(rdram, table + static_cast<std::uint32_t>(8 * (k - 8))) + static_cast<double>(e);
    const double y = (C(6) * x) / C(7);
    double base = y + C(8), p = C(8);
    // Raises base to the power n by squaring, one bit of n per step. For n = 5, binary 101, the
    // factors base and base to the fourth are multiplied in.
    for (; n != 0; n >>= 1) {
        if (n & 1) p = p * base;
        base = base * base;
    }
    // The eighth power turns a growth per sample into one per 8 samples, the unit func_8000F7E4
    // works in.
    const double q4 = p * p * p * p;
    const double q = q4 * q4;
    const std::int32_t iq = trunc_w(q);
    store_u16(rdram, frac_addr, static_cast<std::uint16_t>(trunc_w(C(9) * (q - static_cast<double>(iq)))));
    set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(iq))));
}

// Volume after a ramp of `samples` at the rate whole.fraction per 8 samples.
TARVO_FUNC(func_8000F7E4) {
    const float start = f12_f32(ctx);
    // The rate applies once per 8 samples, so a position within the first 8 samples still gives
    // the starting volume.
    std::int32_t k = arg_s32(ctx, 1) >> 3;
    const std::int32_t whole = static_cast<std::int16_t>(arg_u32(ctx, 2));
    const std::uint32_t frac = arg_u32(ctx, 3) & 0xFFFFu;
    if (k == 0) {
        set_ret_f32(ctx, start);
        return;
    }
    // Whole and fraction are joined into one signed 16.16 number: whole 1 and fraction 0x8000 give
    // 1.5. From volume 100, a position of 20 samples means 2 steps and a result of 225.
    float r = static_cast<float>(static_cast<std::int32_t>((static_cast<std::uint32_t>(whole) << 16) + frac)) * (1.0f / 65536.0f);
    float p = 1.0f;
    // Power by squaring. The limit of 32 steps is needed for a negative k, which a right shift
    // brings to -1 and not to 0, so the test below would not end the loop.
    for (int i = 0; i < 32; ++i) {
        if (k & 1) p = p * r;
        k >>= 1;
        if (k == 0) break;
        r = r * r;
    }
    set_ret_f32(ctx, p * start);
}

// ---- Synthesis filter records: the common header, the creation routines, the loader's and
// the envelope mixer's parameters, the reverb with its delay sections, and three synthesizer
// entry points.

namespace {
// Fills a filter header through the game's header routine.
void filter_header(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t rec, std::uint32_t pull, std::uint32_t param,
                   std::uint32_t kind) {
    set_reg(ctx, a0, rec);
    set_reg(ctx, a1, pull);
    set_reg(ctx, a2, param);
    set_reg(ctx, a3, kind);
    call_func(func_8000FBC0, rdram, ctx);
}
// The low-pass coefficients from the cut-off at +0 with the scale K read from addr_k.
void lowpass_coefficients(std::uint8_t* rdram, std::uint32_t lp, std::uint32_t addr_k) {
    // Halves the signed cut-off to get g. The cut-off at +0 must therefore be stored before this
    // routine is called.
    const std::int32_t g = static_cast<std::int16_t>(load_u16(rdram, lp)) >> 1;
    store_u16(rdram, lp + 2, static_cast<std::uint16_t>(0x4000 - g));
    store_u32(rdram, lp + 0x2C, 1);
    for (std::uint32_t k = 0; k < 8; ++k) store_u16(rdram, lp + 8 + 2 * k, 0);
    store_u16(rdram, lp + 8 + 2 * 8, static_cast<std::uint16_t>(g));
    // The last eight coefficients form a geometric series that starts with g: entry k is kk times
    // x to the power k - 7. If g is half of kk, the entries are kk/2, kk/4, kk/8 and so on. c
    // keeps full precision, so the truncation of one entry does not carry into the next.
    const double kk = load_f64(rdram, addr_k);
    const double x = static_cast<double>(g) / kk;
    double c = x;
    for (std::uint32_t k = 9; k < 16; ++k) {
        c = c * x;
        store_u16(rdram, lp + 8 + 2 * k, static_cast<std::uint16_t>(trunc_w(c * kk)));
    }
}
}  // namespace

// Filter header: no source, the two routines, buffers 0, the kind.
TARVO_FUNC(func_8000FBC0) {
    const std::uint32_t rec = arg_u32(ctx, 0);
    store_u32(rdram, rec + 0x00, 0);
    store_u32(rdram, rec + 0x04, arg_u32(ctx, 1));
    store_u32(rdram, rec + 0x08, arg_u32(ctx, 2));
    store_u16(rdram, rec + 0x0C, 0);
    store_u16(rdram, rec + 0x0E, 0);
    // The kind identifies the record later: func_800077E0 tests this word for 5 to recognise a
    // reverb.
    store_u32(rdram, rec + 0x10, arg_u32(ctx, 3));
}

// Sample loader: decoder state blocks and the sample-fetch routine from its maker.
TARVO_FUNC(func_8000DCE4) {
    const std::uint32_t f = arg_u32(ctx, 0), maker = arg_u32(ctx, 1), heap = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    filter_header(rdram, ctx, f, 0x8000DF20u, 0x8000E700u, 0);
    store_u32(rdram, f + 0x14, heap_alloc(rdram, ctx, frame, heap, 1, 32));
    store_u32(rdram, f + 0x18, heap_alloc(rdram, ctx, frame, heap, 1, 32));
    // The maker is given the address of the fetch-state field to fill in, and answers the routine
    // that fetch_samples will call with that state.
    set_reg(ctx, a0, f + 0x34);
    call_vram(rdram, ctx, maker);
    store_u32(rdram, f + 0x30, ret_u32(ctx));
    // No leftover samples, first chunk pending and no read position. Choosing a wave table with
    // code 5 sets the position and the matching pull routine.
    store_u32(rdram, f + 0x3C, 0);
    store_u32(rdram, f + 0x40, 1);
    store_u32(rdram, f + 0x44, 0);
}

// Resampler: state block, ratio 1.0, first flag 1.
TARVO_FUNC(func_8000DD94) {
    const std::uint32_t f = arg_u32(ctx, 0), heap = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    filter_header(rdram, ctx, f, 0x8000FD50u, 0x8000FF3Cu, 1);
    store_u32(rdram, f + 0x14, heap_alloc(rdram, ctx, frame, heap, 1, 32));
    store_f32(rdram, f + 0x18, 1.0f);
    for (std::uint32_t off : {0x1Cu, 0x20u, 0x28u, 0x2Cu, 0x30u}) store_u32(rdram, f + off, 0);
    store_u32(rdram, f + 0x24, 1);
}

// Envelope mixer: state block and neutral envelope.
TARVO_FUNC(func_8000DC2C) {
    const std::uint32_t f = arg_u32(ctx, 0), heap = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    filter_header(rdram, ctx, f, 0x8000EB40u, 0x8000F08Cu, 4);
    store_u32(rdram, f + 0x14, heap_alloc(rdram, ctx, frame, heap, 1, 80));
    store_u32(rdram, f + 0x38, 1);
    store_u32(rdram, f + 0x48, 0);
    // Volumes, targets and whole rates start at 1 and not 0, as the ramps are ratios and cannot
    // leave 0. The motion flag starts at 0, so the mixer stays silent until code 9.
    for (std::uint32_t off : {0x1Au, 0x28u, 0x2Eu, 0x1Cu, 0x1Eu, 0x26u, 0x2Cu}) store_u16(rdram, f + off, 1);
    for (std::uint32_t off : {0x20u, 0x22u, 0x24u, 0x2Au, 0x18u}) store_u16(rdram, f + off, 0);
    for (std::uint32_t off : {0x30u, 0x34u, 0x3Cu, 0x40u, 0x44u}) store_u32(rdram, f + off, 0);
}

// Auxiliary bus (bus, capacity, source array).
TARVO_FUNC(func_8000DE20) {
    const std::uint32_t bus = arg_u32(ctx, 0), cap = arg_u32(ctx, 1), arr = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    filter_header(rdram, ctx, bus, 0x8000EA30u, 0x8000EB0Cu, 6);
    // The bus starts without sources and fills the array its caller provides. Code 2 of the
    // parameter routine appends there, so the array must outlive the bus.
    store_u32(rdram, bus + 0x14, 0);
    store_u32(rdram, bus + 0x18, cap);
    store_u32(rdram, bus + 0x1C, arr);
}

// Main bus (bus, capacity, source array).
TARVO_FUNC(func_8000DE7C) {
    const std::uint32_t bus = arg_u32(ctx, 0), cap = arg_u32(ctx, 1), arr = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    filter_header(rdram, ctx, bus, 0x8000FBE0u, 0x8000FD20u, 7);
    store_u32(rdram, bus + 0x14, 0);
    store_u32(rdram, bus + 0x18, cap);
    store_u32(rdram, bus + 0x1C, arr);
}

// Output (save) filter.
TARVO_FUNC(func_8000DED8) {
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    filter_header(rdram, ctx, f, 0x80010BE0u, 0x80010CE0u, 3);
    store_u32(rdram, f + 0x14, 0);
    store_u32(rdram, f + 0x18, 1);
}

// Low-pass coefficients from the cut-off.
TARVO_FUNC(func_8000D6F0) { lowpass_coefficients(rdram, arg_u32(ctx, 0), 0x8001CBD0u); }

// Reverb: the delay line and its sections from the parameter list the effect kind chooses.
TARVO_FUNC(func_8000D794) {
    const std::uint32_t eff = arg_u32(ctx, 0), config = arg_u32(ctx, 1), heap = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x48);
    filter_header(rdram, ctx, eff, 0, 0x800103B0u, 5);
    // Replaces the 0 passed to the header routine as the pull routine. The routine stored at +0x28
    // is the one func_80007850 calls to change a reverb parameter.
    store_u32(rdram, eff + 4, 0x80010000u);
    store_u32(rdram, eff + 0x28, 0x800103C4u);
    std::uint32_t list;
    switch (load_u8(rdram, config + cfg::kEffectType)) {
    case 1: list = 0x8001B3C0u; break;
    case 2: list = 0x8001B428u; break;
    case 3: list = 0x8001B4D8u; break;
    case 4: list = 0x8001B500u; break;
    case 5: list = 0x8001B4B0u; break;
    case 6: list = load_u32(rdram, config + cfg::kEffectList); break;
    default: list = 0x8001B528u; break;
    }
    // The list starts with the number of sections and the delay length in samples, followed by 8
    // words for each section.
    const auto P = [&](std::uint32_t i) { return load_u32(rdram, list + 4 * i); };
    const std::uint32_t count = P(0), length = P(1);
    store_u8(rdram, eff + 0x24, static_cast<std::uint8_t>(count));
    store_u32(rdram, eff + 0x1C, length);
    const std::uint32_t sections = heap_alloc(rdram, ctx, frame, heap, count, 40);
    store_u32(rdram, eff + 0x20, sections);
    const std::uint32_t line = heap_alloc(rdram, ctx, frame, heap, length, 2);
    store_u32(rdram, eff + 0x14, line);
    store_u32(rdram, eff + 0x18, line);
    // The delay line has to start as silence, since the reverb would otherwise play whatever the
    // memory held before.
    for (std::uint32_t i = 0; static_cast<std::int32_t>(i) < static_cast<std::int32_t>(length); ++i) store_u16(rdram, line + 2 * i, 0);
    const std::uint32_t rate = load_u32(rdram, config + cfg::kRate);
    for (std::uint32_t i = 0; i < (count & 0xFFu); ++i) {
        // Section 1, for example, takes list words 10 to 17 and the record 40 bytes after the
        // first one.
        const std::uint32_t j = 2 + 8 * i, sec = sections + 40 * i;
        store_u32(rdram, sec + 0x00, P(j));
        store_u32(rdram, sec + 0x04, P(j + 1));
        store_u16(rdram, sec + 0x0A, static_cast<std::uint16_t>(P(j + 2)));
        store_u16(rdram, sec + 0x08, static_cast<std::uint16_t>(P(j + 3)));
        store_u16(rdram, sec + 0x0C, static_cast<std::uint16_t>(P(j + 4)));
        // A rate of 0 in the list means a section without modulation, marked by a 0 at +0x24.
        // Otherwise the rate is converted to a step per output sample, the depth is scaled by the
        // distance between the section's two delay positions, and the section gets a resampler
        // record with its own state block.
        if (P(j + 5) != 0) {
            const double per_s = static_cast<double>(static_cast<float>(static_cast<std::int32_t>(P(j + 5)))) / 1000.0;
            store_f32(rdram, sec + 0x10, static_cast<float>((per_s * 2.0) / static_cast<double>(static_cast<std::int32_t>(rate))));
            const std::int32_t span = static_cast<std::int32_t>(P(j + 1) - P(j));
            double spand = static_cast<double>(span);
            if (span < 0) spand += load_f64(rdram, 0x8001CC00u);
            const double depth = (static_cast<double>(static_cast<float>(static_cast<std::int32_t>(P(j + 6)))) /
                                  load_f64(rdram, 0x8001CBF8u)) * spand;
            store_f32(rdram, sec + 0x1C, static_cast<float>(depth));
            store_f32(rdram, sec + 0x14, 1.0f);
            store_u32(rdram, sec + 0x18, 0);
            const std::uint32_t rs = heap_alloc(rdram, ctx, frame, heap, 1, 52);
            store_u32(rdram, sec + 0x24, rs);
            store_u32(rdram, rs + 0x14, heap_alloc(rdram, ctx, frame, heap, 1, 32));
            store_f32(rdram, rs + 0x20, 0.0f);
            store_u32(rdram, rs + 0x24, 1);
        } else {
            store_u32(rdram, sec + 0x24, 0);
        }
        if (P(j + 7) != 0) {
            const std::uint32_t lp = heap_alloc(rdram, ctx, frame, heap, 1, 48);
            store_u32(rdram, sec + 0x20, lp);
            store_u32(rdram, lp + 0x28, heap_alloc(rdram, ctx, frame, heap, 1, 8));
            // The cut-off goes in first because the coefficient routine reads it from the record.
            // Of the 48 bytes, the coefficients take +0x08 to +0x27, the state pointer +0x28 and
            // the flag +0x2C.
            store_u16(rdram, lp, static_cast<std::uint16_t>(P(j + 7)));
            lowpass_coefficients(rdram, lp, 0x8001CBF0u);
        } else {
            store_u32(rdram, sec + 0x20, 0);
        }
    }
}

// Loader parameters: reset (4) and wave table (5).
TARVO_FUNC(func_8000E700) {
    const std::uint32_t f = arg_u32(ctx, 0), code = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    if (code == 4) {
        store_u32(rdram, f + 0x3C, 0);
        store_u32(rdram, f + 0x40, 1);
        store_u32(rdram, f + 0x38, 0);
        const std::uint32_t wave = load_u32(rdram, f + 0x28);
        if (wave != 0) {
            store_u32(rdram, f + 0x44, load_u32(rdram, wave));
            const std::uint8_t kind = load_u8(rdram, wave + 8);
            const std::uint32_t loop = load_u32(rdram, wave + 0x0C);
            // Playing a sample counts its loops down in the filter, so a restart needs the number
            // from the loop record again.
            if ((kind == 0 || kind == 1) && loop != 0) store_u32(rdram, f + 0x24, load_u32(rdram, loop + 8));
        }
    } else if (code == 5) {
        store_u32(rdram, f + 0x28, value);
        store_u32(rdram, f + 0x44, load_u32(rdram, value));
        store_u32(rdram, f + 0x38, 0);
        const std::uint8_t kind = load_u8(rdram, value + 8);
        const std::uint32_t loop = load_u32(rdram, value + 0x0C);
        if (kind == 0) {
            // The wave table's kind selects the pull routine, so one loader record serves
            // compressed and raw samples alike.
            store_u32(rdram, f + 4, 0x8000DF20u);
            const std::uint32_t len = load_u32(rdram, value + 4);
            // The length is cut to whole 9-byte frames, 100 bytes becoming 99, and written back to
            // the wave table. The loader counts frames at the end of the table by dividing by 9.
            // Choosing the same table again changes nothing more.
            store_u32(rdram, value + 4, len - len % 9u);
            const std::uint32_t book = load_u32(rdram, value + 0x10);
            // The two leading words multiplied by 16 give the table's size in bytes: 2 and 4 make
            // 128.
            store_u32(rdram, f + 0x2C, load_u32(rdram, book) * load_u32(rdram, book + 4) * 16u);
            if (loop != 0) {
                store_u32(rdram, f + 0x1C, load_u32(rdram, loop));
                store_u32(rdram, f + 0x20, load_u32(rdram, loop + 4));
                store_u32(rdram, f + 0x24, load_u32(rdram, loop + 8));
                // The 32 bytes of decoder state at the loop start are copied into the filter's own
                // block, which the chunk decoder names after each jump back.
                byte_copy(rdram, ctx, loop + 0x0C, load_u32(rdram, f + 0x18), 32);
            } else {
                // A loop count of 0 keeps the loaders off their looping path.
                for (std::uint32_t off : {0x1Cu, 0x20u, 0x24u}) store_u32(rdram, f + off, 0);
            }
        } else if (kind == 1) {
            store_u32(rdram, f + 4, 0x8000E364u);
            for (std::uint32_t k = 0; k < 3; ++k)
                store_u32(rdram, f + 0x1C + 4 * k, loop != 0 ? load_u32(rdram, loop + 4 * k) : 0u);
        }
    }
}

// Envelope-mixer parameters. Codes it does not keep go to the source when there is one.
TARVO_FUNC(func_8000F08C) {
    const std::uint32_t e = arg_u32(ctx, 0), code = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t src = load_u32(rdram, e + kFilterSource);
    switch (code) {
    case 3: {
        // The first word of an update is its link, so storing the new address at the tail appends
        // it. The new update's own link is not touched here and must already be 0, or the mixer's
        // walk would run on past it.
        const std::uint32_t tail = load_u32(rdram, e + 0x40);
        if (tail == 0) store_u32(rdram, e + 0x3C, value);
        else store_u32(rdram, tail, value);
        store_u32(rdram, e + 0x40, value);
        break;
    }
    case 1: store_u32(rdram, e + kFilterSource, value); break;
    // Stops the voice: the motion flag goes off, the volume drops to the smallest usable value,
    // and the settings are marked for sending again. The source then resets itself with the same
    // code.
    case 4:
        store_u32(rdram, e + 0x38, 1);
        store_u32(rdram, e + 0x48, 0);
        store_u16(rdram, e + 0x1A, 1);
        if (src != 0) filter_param(rdram, ctx, src, 4, value);
        break;
    case 9:
        store_u32(rdram, e + 0x48, 1);
        if (src != 0) filter_param(rdram, ctx, src, 9, value);
        break;
    default:
        if (src != 0) filter_param(rdram, ctx, src, code, value);
        break;
    }
    set_ret(ctx, 0);
}

// The reverb of auxiliary bus a1, section a2, when the main bus's first source is a reverb.
TARVO_FUNC(func_800077E0) {
    const std::uint32_t driver = arg_u32(ctx, 0);
    const std::int32_t bus = static_cast<std::int16_t>(arg_u32(ctx, 1)), index = static_cast<std::int16_t>(arg_u32(ctx, 2));
    const std::uint32_t first = load_u32(rdram, load_u32(rdram, load_u32(rdram, driver + drv::kMainBus) + 0x1C));
    // Kind 5 is what the reverb's creation routine writes in its header. With another kind as the
    // first source the answer is 0, which callers have to expect.
    if (load_u32(rdram, first + 0x10) != 5) {
        set_ret(ctx, 0);
        return;
    }
    // Buses lie 76 bytes apart and the reverb follows the 32-byte bus record, so bus 1 with index
    // 0 is 76 + 32 = 108 bytes from the start of the bus array.
    set_ret(ctx, load_u32(rdram, driver + drv::kAuxBuses) + 76u * static_cast<std::uint32_t>(bus) +
                     44u * static_cast<std::uint32_t>(index) + 32u);
}

// A reverb parameter through the reverb's own parameter routine.
TARVO_FUNC(func_80007850) {
    const std::uint32_t reverb = arg_u32(ctx, 1);
    const std::int32_t code = static_cast<std::int16_t>(arg_u32(ctx, 2));
    const std::uint32_t value = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x18);
    set_reg(ctx, a0, reverb);
    set_reg(ctx, a1, static_cast<std::uint32_t>(code));
    set_reg(ctx, a2, value);
    call_vram(rdram, ctx, load_u32(rdram, reverb + 0x28));
}

// Cents to a pitch ratio, 2^(cents/1200), by squaring in single precision.
TARVO_FUNC(func_80007880) {
    std::int32_t n = arg_s32(ctx, 0);
    float b;
    if (n >= 0) {
        // This base is the ratio of one cent up, about 1.00058; the other branch uses that of one
        // cent down, about 0.99942. The power loop can then work with a positive count, and 1200
        // cents give a ratio close to 2.
        b = std::bit_cast<float>(0x3F8012EFu);
    } else {
        b = std::bit_cast<float>(0x3F7FDA28u);
        n = -n;
    }
    float r = 1.0f;
    while (n != 0) {
        if (n & 1) r = r * b;
        b = b * b;
        n >>= 1;
    }
    // Besides the result, the last squared base is left in floating-point register 2.
    set_fpr_f32(ctx, 2, b);
    set_ret_f32(ctx, r);
}

// ---- Controller and controller-pak internals the runtime's own controller service replaced:
// the reset and status requests, page allocation and release with their page clear and page
// sum, and the locked word write to the cartridge bus. The pak block transfers and the bank
// selection run through the game program's stand-in, which answers 1 (failed).

// The game program's stand-in for the pak block read, block write and bank selection (v0 = 1).
extern "C" void set_return_one(std::uint8_t* rdram, ::tarvo::cpu_context* ctx) __attribute__((weak));
// The runtime's peripheral-bus lock (no table entry of its own).
extern "C" void __osPiGetAccess_tarvo(std::uint8_t* rdram, ::tarvo::cpu_context* ctx);
extern "C" void __osPiRelAccess_tarvo(std::uint8_t* rdram, ::tarvo::cpu_context* ctx);

namespace pak {

constexpr std::uint32_t kResetBlock = 0x800208F0u, kResetStatus = 0x8002092Cu;
constexpr std::uint32_t kCmdBlock = 0x800266E0u, kCmdStatus = 0x8002671Cu, kLastCmd = 0x80021FE0u;
constexpr std::uint32_t kFirstFilePage = 0x60u, kActiveBank = 0x65u, kQueue = 4u, kChannel = 8u;
// A table entry of 3 marks a free page and 1 the last page of a chain. Other entries are links,
// with the bank in the high byte and the next page in the low byte.
constexpr std::uint32_t kPages = 128u, kFree = 3u, kChainEnd = 1u;

// The block read, block write or bank selection: the stand-in's v0 (1 without the game program).
std::uint32_t transfer(std::uint8_t* rdram, cpu_context* ctx) {
    // The symbol is declared weak, so its address is null when no program defines it. The test
    // must come before the call, and the answer is then the same failure value 1.
    if (set_return_one != nullptr)
        call_func(set_return_one, rdram, ctx);
    else
        set_ret(ctx, 1);
    return ret_u32(ctx);
}
std::uint32_t select_bank(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t p, std::uint32_t bank) {
    // The active bank is recorded before the selection is attempted, whatever its result.
    store_u8(rdram, p + kActiveBank, static_cast<std::uint8_t>(bank));
    set_reg(ctx, a0, p);
    set_reg(ctx, a1, bank);
    return transfer(rdram, ctx);
}
// Block transfer (queue, channel, block number, buffer): read for `write` false.
std::uint32_t block(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t p, std::uint32_t number, std::uint32_t buffer,
                    StackFrame& frame, bool write) {
    set_reg(ctx, a0, load_u32(rdram, p + kQueue));
    set_reg(ctx, a1, load_u32(rdram, p + kChannel));
    set_reg(ctx, a2, number);
    set_reg(ctx, a3, buffer);
    // A write takes a fifth argument, 0 here, passed in the calling routine's frame; a read has
    // four.
    if (write) frame.set_arg(rdram, 4, 0);
    return transfer(rdram, ctx);
}
std::uint32_t entry(const std::uint8_t* rdram, std::uint32_t table, std::uint32_t page) { return load_u16(rdram, table + 2 * page); }
void set_entry(std::uint8_t* rdram, std::uint32_t table, std::uint32_t page, std::uint32_t v) {
    store_u16(rdram, table + 2 * page, static_cast<std::uint16_t>(v));
}

}  // namespace pak

// Reset request for every controller.
TARVO_FUNC(func_80008B70) {
    store_u32(rdram, pak::kResetStatus, 1);
    for (std::uint32_t i = 0; i < 4; ++i) store_u8(rdram, pak::kResetBlock + i, 0xFD);
    // One byte per channel for the four channels, closed by the end mark 0xFE.
    store_u8(rdram, pak::kResetBlock + 4, 0xFE);
}

// Allocates a chain of free pages, clearing each one as it joins.
TARVO_FUNC(func_800092B0) {
    const std::uint32_t p = arg_u32(ctx, 0), table = arg_u32(ctx, 1), first_word = arg_u32(ctx, 3);
    const std::int32_t wanted = arg_s32(ctx, 2);
    const std::uint32_t bank = arg_u32(rdram, ctx, 4) & 0xFFu, count_word = arg_u32(rdram, ctx, 5), last_word = arg_u32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t buffer = frame.addr(0x30);
    // In bank 0 the search starts at the first page open to files; in other banks it starts at
    // page 1.
    std::uint32_t page = bank != 0 ? 1u : load_u32(rdram, p + pak::kFirstFilePage);
    while (page < pak::kPages && pak::entry(rdram, table, page) != pak::kFree) ++page;
    // A bank without a free page is no error: the result is 0, and the first page is reported as
    // 0xFFFFFFFF.
    if (page >= pak::kPages) {
        store_u32(rdram, first_word, 0xFFFFFFFFu);
        return set_ret(ctx, 0);
    }
    for (std::uint32_t i = 0; i < 32; ++i) store_u8(rdram, buffer + i, 0);
    std::int32_t count = 1;
    store_u32(rdram, count_word, 1);
    const std::uint32_t first = page;
    std::uint32_t current = page;
    std::uint32_t next = page + 1;
    for (; next < pak::kPages && count < wanted; ++next) {
        if (pak::entry(rdram, table, next) != pak::kFree) continue;
        // A page's link can be written just when its successor is known. With pages 10, 12 and 15
        // free in bank 0 and three wanted, page 10 links to 12, 12 to 15, and 15 gets the end
        // mark.
        pak::set_entry(rdram, table, current, (bank << 8) | next);
        if (const std::uint32_t r = callv(rdram, ctx, func_8000947C, {p, next, buffer, bank}); r != 0) return set_ret(ctx, r);
        store_u32(rdram, count_word, static_cast<std::uint32_t>(++count));
        current = next;
    }
    store_u32(rdram, first_word, first);
    // The bank ran out of pages before the request was met. The last page is reported without an
    // end mark, so the caller can link it to a page in another bank; a completed chain reports 0
    // instead. The page count tells how many were found.
    if (next >= pak::kPages && count < wanted) {
        store_u32(rdram, last_word, current);
        return set_ret(ctx, 0);
    }
    pak::set_entry(rdram, table, current, pak::kChainEnd);
    const std::uint32_t r = callv(rdram, ctx, func_8000947C, {p, current, buffer, bank});
    store_u32(rdram, last_word, 0);
    set_ret(ctx, r);
}

// Clears one page: the buffer goes to its 8 blocks in the page's bank, then bank 0 again.
TARVO_FUNC(func_8000947C) {
    const std::uint32_t p = arg_u32(ctx, 0), page = arg_u32(ctx, 1), buffer = arg_u32(ctx, 2), bank = arg_u32(ctx, 3) & 0xFFu;
    StackFrame frame(ctx, 0x30);
    if (const std::uint32_t r = pak::select_bank(rdram, ctx, p, bank); r != 0) return set_ret(ctx, r);
    std::uint32_t r = 0;
    // A page is 8 blocks of 32 bytes, so page 5 covers blocks 40 to 47. The first failed write
    // ends the loop.
    for (std::uint32_t b = 0; b < 8 && r == 0; ++b) r = pak::block(rdram, ctx, p, page * 8 + b, buffer, frame, true);
    // Bank 0 is selected again even after a failed write. The write's error takes precedence over
    // one from this selection.
    const std::uint32_t reset = pak::select_bank(rdram, ctx, p, 0);
    set_ret(ctx, r != 0 ? r : reset);
}

// Releases a chain of pages from the start page on, summing each page it frees.
TARVO_FUNC(func_8000973C) {
    const std::uint32_t p = arg_u32(ctx, 0), table = arg_u32(ctx, 1), start = arg_u32(ctx, 2) & 0xFFu, sum = arg_u32(ctx, 3);
    const std::uint32_t bank = arg_u32(rdram, ctx, 4) & 0xFFu, last = arg_u32(rdram, ctx, 5);
    const std::int32_t flag = static_cast<std::int32_t>(arg_u32(rdram, ctx, 6));
    StackFrame frame(ctx, 0x30);
    const std::uint32_t first_page = load_u32(rdram, p + pak::kFirstFilePage);
    const std::uint32_t e = pak::entry(rdram, table, start);
    if ((e >> 8) != 0 && (e & 0xFFu) == 0) return set_ret(ctx, 3);
    if (((e >> 8) == 0 || (e == pak::kChainEnd && bank == 0)) && e != pak::kChainEnd && (e & 0xFFu) < first_page)
        return set_ret(ctx, 3);
    store_u16(rdram, last, static_cast<std::uint16_t>(e));
    // The start page is freed just when the flag is 1, so a caller can keep it and release the
    // pages behind it. Its entry was read beforehand, and its sum is added either way.
    if (flag == 1) pak::set_entry(rdram, table, start, pak::kFree);
    if (const std::uint32_t r = callv(rdram, ctx, func_800098DC, {p, start, sum, bank}); r != 0) return set_ret(ctx, r);
    std::uint32_t cur = e;
    // The walk stays within one bank. A link into another bank ends it, and the link is handed
    // back through last so that the caller can go on there; a finished chain hands back the end
    // mark 1.
    while (cur != pak::kChainEnd && (cur & 0xFFu) >= first_page && (cur >> 8) == bank) {
        const std::uint32_t page = cur & 0xFFu;
        // The link has to be read before the entry is overwritten with the free mark, or the rest
        // of the chain would be lost.
        const std::uint32_t next = pak::entry(rdram, table, page);
        pak::set_entry(rdram, table, page, pak::kFree);
        if (const std::uint32_t r = callv(rdram, ctx, func_800098DC, {p, page, sum, bank}); r != 0) return set_ret(ctx, r);
        cur = next;
    }
    store_u16(rdram, last, static_cast<std::uint16_t>(cur));
    set_ret(ctx, 0);
}

// Adds the byte sums of a page's 8 blocks to a 16-bit sum, read in the page's bank.
TARVO_FUNC(func_800098DC) {
    const std::uint32_t p = arg_u32(ctx, 0), page = arg_u32(ctx, 1), sum = arg_u32(ctx, 2), bank = arg_u32(ctx, 3) & 0xFFu;
    StackFrame frame(ctx, 0x50);
    if (const std::uint32_t r = pak::select_bank(rdram, ctx, p, bank); r != 0) return set_ret(ctx, r);
    const std::uint32_t buffer = frame.addr(0x20);
    std::uint32_t r = 0;
    for (std::uint32_t b = 0; b < 8; ++b) {
        r = pak::block(rdram, ctx, p, page * 8 + b, buffer, frame, false);
        // A failed read stops here with the blocks summed so far already in the total, so the sum
        // means something just when the result is 0.
        if (r != 0) break;
        const std::uint32_t s = callv(rdram, ctx, func_80012050, {buffer, 32});
        // The sum wraps at 16 bits and is not cleared here, so one total can run over a whole
        // chain of pages. The caller has to set it to its starting value.
        store_u16(rdram, sum, static_cast<std::uint16_t>(load_u16(rdram, sum) + s));
    }
    const std::uint32_t reset = pak::select_bank(rdram, ctx, p, 0);
    set_ret(ctx, r != 0 ? r : reset);
}

// Status request for the controller on one channel, after `channel` skip bytes.
TARVO_FUNC(func_8000A830) {
    const std::int32_t channel = arg_s32(ctx, 0);
    StackFrame frame(ctx, 0x10);
    const std::uint32_t req = frame.addr(0);
    const std::uint8_t bytes[6] = {0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF};
    for (std::uint32_t i = 0; i < 6; ++i) store_u8(rdram, req + i, bytes[i]);
    store_u32(rdram, pak::kCmdStatus, 1);
    store_u8(rdram, pak::kLastCmd, 0);
    std::uint32_t out = pak::kCmdBlock;
    for (std::int32_t i = 0; i < channel; ++i) store_u8(rdram, out++, 0);
    // The output address need not be word-aligned, as it depends on the number of skip bytes. The
    // lwl/lwr and swl/swr pairs move 4 bytes between any alignments; the last 2 bytes follow one
    // by one.
    std::uint32_t w = lwl(rdram, req, 0);
    w = lwr(rdram, req + 3, w);
    swl(rdram, out, w);
    swr(rdram, out + 3, w);
    store_u8(rdram, out + 4, load_u8(rdram, req + 4));
    store_u8(rdram, out + 5, load_u8(rdram, req + 5));
    // The end mark follows the 6 request bytes. For channel 2 the block is two zeros, the request
    // at offsets 2 to 7 and 0xFE at offset 8.
    store_u8(rdram, out + 6, 0xFE);
}

// A word to the cartridge bus with the peripheral bus held.
TARVO_FUNC(func_8000BCD0) {
    // The word is read before the lock is taken, because that call may change the argument
    // registers. The write must stay between the two lock calls, and the release has to follow it.
    const std::uint32_t word = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    call_func(__osPiGetAccess_tarvo, rdram, ctx);
    callv(rdram, ctx, func_80013F30, {word});
    call_func(__osPiRelAccess_tarvo, rdram, ctx);
}
