// Translated game functions, file 3 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// The game's C library block copy and clear, string search, copy and formatted print into
// memory, and the matrix conversions between floating point and the 16.16 fixed-point form
// of the graphics microcode.

#include <cstdint>

// bcopy: overlapping blocks are copied correctly.
TARVO_FUNC(func_8000BD10) {
    const std::uint32_t src = arg_u32(ctx, 0), dst = arg_u32(ctx, 1);
    std::uint32_t n = arg_u32(ctx, 2);
    set_ret(ctx, dst);
    if (n == 0 || src == dst) return;
    const bool forward = static_cast<std::int32_t>(dst) < static_cast<std::int32_t>(src) ||
                         static_cast<std::int32_t>(dst) >= static_cast<std::int32_t>(src + n);
    const bool bytewise = n < 16 || ((src ^ dst) & 3u) != 0;
    if (forward) {
        std::uint32_t s = src, d = dst;
        if (!bytewise) {
            while (d & 3u) store_u8(rdram, d++, load_u8(rdram, s++)), --n;
            for (; n >= 4; n -= 4, s += 4, d += 4) store_u32(rdram, d, load_u32(rdram, s));
        }
        for (; n != 0; --n) store_u8(rdram, d++, load_u8(rdram, s++));
    } else {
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
    if (n >= 12) {
        if (d & 3u) {
            const std::uint32_t lead = 4 - (d & 3u);
            swl(rdram, d, 0);
            d += lead;
            n -= static_cast<std::int32_t>(lead);
        }
        for (; n >= 32; n -= 32, d += 32)
            for (std::uint32_t k = 0; k < 32; k += 4) store_u32(rdram, d + k, 0);
        for (; n >= 4; n -= 4, d += 4) store_u32(rdram, d, 0);
    }
    for (; n > 0; --n) store_u8(rdram, d++, 0);
}

// strchr: the character 0 finds the terminator.
TARVO_FUNC(func_8000C0D0) {
    std::uint32_t s = arg_u32(ctx, 0);
    const std::uint8_t c = static_cast<std::uint8_t>(arg_u32(ctx, 1));
    for (;; ++s) {
        const std::uint8_t b = load_u8(rdram, s);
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
    for (; n != 0; --n) store_u8(rdram, d++, load_u8(rdram, src++));
    set_ret(ctx, dst);
}

// sprintf: the formatting core with an output routine that appends to the buffer.
TARVO_FUNC(func_8000C160) {
    const std::uint32_t buffer = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t caller = frame.caller_sp();
    store_u32(rdram, caller + 0x4, arg_u32(ctx, 1));
    store_u32(rdram, caller + 0x8, arg_u32(ctx, 2));
    store_u32(rdram, caller + 0xC, arg_u32(ctx, 3));
    set_reg(ctx, a2, arg_u32(ctx, 1));
    set_reg(ctx, a0, 0x8000C1B8u);
    set_reg(ctx, a1, buffer);
    set_reg(ctx, a3, caller + 0x8);
    call_func(func_80013FA0, rdram, ctx);
    const std::int32_t r = ret_s32(ctx);
    if (r >= 0) store_u8(rdram, buffer + static_cast<std::uint32_t>(r), 0);
    set_ret(ctx, static_cast<std::uint32_t>(r));
}

// Output routine of sprintf: copies and returns the address after the copy.
TARVO_FUNC(func_8000C1B8) {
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
            store_u32(rdram, frame.addr(0), (wi & 0xFFFF0000u) | (wf >> 16));
            store_u32(rdram, frame.addr(4), (wi << 16) | (wf & 0xFFFFu));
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
        list_remove(rdram, ctx, item);
        byte_copy(rdram, ctx, item + kItemEvent, dest, 16);
        list_insert(rdram, ctx, item, queue + kQueueFree);
        delta = load_s32(rdram, item + kItemDelta);
    } else {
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
    if (load_s16(rdram, event) != kReservedEventType) {
        const std::uint32_t first = load_u32(rdram, queue + kQueueFree);
        if (first == 0 || load_u32(rdram, first + kLinkNext) == 0) return;
    }
    const std::uint32_t mask = mask_begin(rdram, ctx);
    const std::uint32_t item = load_u32(rdram, queue + kQueueFree);
    if (item != 0) {
        list_remove(rdram, ctx, item);
        byte_copy(rdram, ctx, event, item + kItemEvent, 16);
        std::int32_t remaining = posted;
        std::uint32_t node = queue + kQueueAlloc;
        for (;;) {
            const std::uint32_t next = load_u32(rdram, node + kLinkNext);
            if (next == 0) {
                store_u32(rdram, item + kItemDelta, static_cast<std::uint32_t>(posted == kQueueEnd ? 0 : remaining));
                list_insert(rdram, ctx, item, node);
                break;
            }
            const std::int32_t next_delta = load_s32(rdram, next + kItemDelta);
            if (next_delta > remaining) {
                store_u32(rdram, item + kItemDelta, static_cast<std::uint32_t>(remaining));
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
    if (code == 2) {
        const std::uint32_t n = load_u32(rdram, bus + 0x14);
        store_u32(rdram, load_u32(rdram, bus + 0x1C) + 4u * n, value);
        store_u32(rdram, bus + 0x14, n + 1);
    }
    set_ret(ctx, 0);
}
}  // namespace

TARVO_FUNC(func_8000EB0C) { bus_param(rdram, ctx); }
TARVO_FUNC(func_8000FD20) { bus_param(rdram, ctx); }

// ---- Audio command lists: sample loaders (compressed and raw 16-bit) and the two buses.

namespace {
namespace ld {
// LoadFilter.
constexpr std::uint32_t kState = 0x14, kLoopState = 0x18, kLoopStart = 0x1C, kLoopEnd = 0x20, kLoopCount = 0x24;
constexpr std::uint32_t kWave = 0x28, kBookSize = 0x2C, kFetch = 0x30, kFetchState = 0x34, kCur = 0x38;
constexpr std::uint32_t kLeftOver = 0x3C, kFirst = 0x40, kNext = 0x44;
}  // namespace ld

// The loader's sample fetch: answers the console address at which the bytes can be loaded.
std::uint32_t fetch_samples(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t f, std::uint32_t bytes) {
    set_reg(ctx, a0, load_u32(rdram, f + ld::kNext));
    set_reg(ctx, a1, bytes);
    set_reg(ctx, a2, load_u32(rdram, f + ld::kFetchState));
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
    const std::uint32_t a = d & 7u, b = bytes + a;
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
    if (n > 0) {
        const std::uint32_t d = fetch_samples(rdram, ctx, f, static_cast<std::uint32_t>(n));
        a = load_aligned(rdram, pos, in, d, static_cast<std::uint32_t>(n));
    }
    if (flags & 2u) pos = put_cmd(rdram, pos, 0x0F000000u, load_u32(rdram, f + ld::kLoopState) & 0x1FFFFFFFu);
    pos = put_cmd(rdram, pos, 0x08000000u + ((in + a) & 0xFFFFu), (out << 16) | ((2u * samples) & 0xFFFFu));
    pos = put_cmd(rdram, pos, 0x01000000u | ((flags & 0xFFu) << 16), load_u32(rdram, f + ld::kState) & 0x1FFFFFFFu);
    store_u32(rdram, f + ld::kFirst, 0);
    set_ret(ctx, pos);
}

// Compressed-sample loader: frames of 16 samples in 9 bytes, loops and the end of the table.
TARVO_FUNC(func_8000DF20) {
    const std::uint32_t f = arg_u32(ctx, 0), outp = arg_u32(ctx, 1);
    std::int32_t n = arg_s32(ctx, 2);
    std::uint32_t pos = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x58);
    if (n == 0) {
        set_ret(ctx, pos);
        return;
    }
    const std::uint32_t wave = load_u32(rdram, f + ld::kWave);
    const std::uint32_t base = load_u32(rdram, wave);
    pos = put_cmd(rdram, pos, 0x0B000000u | (load_u32(rdram, f + ld::kBookSize) & 0xFFFFFFu),
                  (load_u32(rdram, wave + 0x10) + 8u) & 0x1FFFFFFFu);
    const std::uint32_t cur = load_u32(rdram, f + ld::kCur), lend = load_u32(rdram, f + ld::kLoopEnd);
    const std::uint32_t lstart = load_u32(rdram, f + ld::kLoopStart);
    const bool looping = lend < cur + static_cast<std::uint32_t>(n) && load_u32(rdram, f + ld::kLoopCount) != 0;
    std::int32_t m = looping ? static_cast<std::int32_t>(lend - cur) : n;
    std::uint32_t lo = load_u32(rdram, f + ld::kLeftOver);
    const std::int32_t k = lo != 0 ? 16 - static_cast<std::int32_t>(lo) : 0;
    std::int32_t t = max0(m - k);
    std::int32_t frames = (t + 15) >> 4;
    std::int32_t bytes = frames * 9;
    auto grow_out = [&](std::uint32_t by) { store_u16(rdram, outp, static_cast<std::uint16_t>(load_u16(rdram, outp) + by)); };
    if (looping) {
        pos = decode_chunk(rdram, ctx, frame, pos, f, static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(bytes),
                           load_u16(rdram, outp), 0, load_u32(rdram, f + ld::kFirst));
        grow_out(lo != 0 ? 2u * lo : 32u);
        lo = lstart & 15u;
        store_u32(rdram, f + ld::kLeftOver, lo);
        store_u32(rdram, f + ld::kNext, base + 9u * ((lstart >> 4) + 1u));
        store_u32(rdram, f + ld::kCur, lstart);
        std::uint32_t e = load_u16(rdram, outp);
        while (m < n) {
            const std::uint32_t op = (e + 32u * static_cast<std::uint32_t>(frames + 1)) & ~31u;
            e += 2u * static_cast<std::uint32_t>(m);
            count_loop(rdram, f);
            n -= m;
            const std::int32_t span = static_cast<std::int32_t>(lend - lstart);
            m = n < span ? n : span;
            t = max0(m - 16 + static_cast<std::int32_t>(lo));
            frames = (t + 15) >> 4;
            bytes = frames * 9;
            pos = decode_chunk(rdram, ctx, frame, pos, f, static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(bytes),
                               op, 0, load_u32(rdram, f + ld::kFirst) | 2u);
            pos = put_cmd(rdram, pos, 0x0A000000u | ((op + 2u * lo) & 0xFFFFFFu),
                          (e << 16) | ((2u * static_cast<std::uint32_t>(m)) & 0xFFFFu));
        }
        store_u32(rdram, f + ld::kCur, load_u32(rdram, f + ld::kCur) + static_cast<std::uint32_t>(n));
        store_u32(rdram, f + ld::kLeftOver, (lo + static_cast<std::uint32_t>(n)) & 15u);
        store_u32(rdram, f + ld::kNext, load_u32(rdram, f + ld::kNext) + 9u * static_cast<std::uint32_t>(frames));
        set_ret(ctx, pos);
        return;
    }
    const std::uint32_t next = load_u32(rdram, f + ld::kNext);
    const std::int32_t over = max0(static_cast<std::int32_t>(next + static_cast<std::uint32_t>(bytes) - (base + load_u32(rdram, wave + 4))));
    const std::int32_t limit = k + 16 * frames;
    const std::int32_t c = (over / 9) * 16 < limit ? (over / 9) * 16 : limit;
    bool decoded = false;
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
    store_u32(rdram, f + ld::kNext, next + 9u * static_cast<std::uint32_t>(frames));
    if (c != 0) {
        store_u32(rdram, f + ld::kLeftOver, 0);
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
    if (load_u32(rdram, f + ld::kLoopCount) != 0 && lend < cur + static_cast<std::uint32_t>(n)) {
        std::int32_t m = static_cast<std::int32_t>(lend - cur);
        std::uint32_t a = 0;
        if (m > 0) {
            const std::uint32_t d = fetch_samples(rdram, ctx, f, 2u * static_cast<std::uint32_t>(m));
            a = load_aligned(rdram, pos, o, d, 2u * static_cast<std::uint32_t>(m));
        }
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
            const std::uint32_t pad = (op & 7u) ? 8u - (op & 7u) : 0u;
            const std::uint32_t al = load_aligned(rdram, pos, op + pad, d, bytes);
            if (pad != 0 || al != 0)
                pos = put_cmd(rdram, pos, 0x0A000000u | ((pad + al + op) & 0xFFFFFFu), (op << 16) | (bytes & 0xFFFFu));
        }
        store_u32(rdram, f + ld::kCur, load_u32(rdram, f + ld::kCur) + static_cast<std::uint32_t>(n));
        store_u32(rdram, f + ld::kNext, load_u32(rdram, f + ld::kNext) + 2u * static_cast<std::uint32_t>(m));
        set_ret(ctx, pos);
        return;
    }
    const std::int32_t bytes = 2 * n;
    const std::uint32_t next = load_u32(rdram, f + ld::kNext);
    std::int32_t over = max0(static_cast<std::int32_t>(next + static_cast<std::uint32_t>(bytes) - (base + length)));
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
    pos = put_cmd(rdram, pos, 0x02000000u | 0x440u, 2u * n);
    pos = put_cmd(rdram, pos, 0x02000000u | 0x580u, 2u * n);
    for (std::int32_t i = 0; i < load_s32(rdram, bus + 0x14); ++i) {
        pos = filter_pull(rdram, ctx, frame, load_u32(rdram, load_u32(rdram, bus + 0x1C) + 4u * static_cast<std::uint32_t>(i)),
                          buf, n, time, pos);
        pos = put_cmd(rdram, pos, 0x08000000u, (2u * n) & 0xFFFFu);
        pos = put_cmd(rdram, pos, 0x0C007FFFu, 0x06C00440u);
        pos = put_cmd(rdram, pos, 0x0C007FFFu, 0x08000580u);
    }
    set_ret(ctx, pos);
}
