// Translated game functions, file 43 of the table order (50 per file).
#include <algorithm>

#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_memory.hpp"

using namespace tarvo::kit;

// Debug hook of the heap code: does nothing.
TARVO_FUNC(func_8009BC98) {}
using namespace tarvoed::memory;

namespace {

// 64-bit unit counts and links of block-heap headers.
std::uint64_t block_size(const std::uint8_t* rdram, std::uint32_t b) {
    return (static_cast<std::uint64_t>(load_u32(rdram, b + kSizeHi)) << 32) | load_u32(rdram, b + kSizeLo);
}
void set_block_size(std::uint8_t* rdram, std::uint32_t b, std::uint64_t units) {
    store_u32(rdram, b + kSizeHi, static_cast<std::uint32_t>(units >> 32));
    store_u32(rdram, b + kSizeLo, static_cast<std::uint32_t>(units));
}
std::uint32_t block_next(const std::uint8_t* rdram, std::uint32_t b) { return load_u32(rdram, b + kNextLo); }
// A link is written with the sign of its address as the high word.
void set_block_next(std::uint8_t* rdram, std::uint32_t b, std::uint32_t next) {
    store_u32(rdram, b + kNextHi, (next & 0x80000000u) != 0 ? 0xFFFFFFFFu : 0);
    store_u32(rdram, b + kNextLo, next);
}
// Copies both link words of `from` into `b`.
void copy_block_next(std::uint8_t* rdram, std::uint32_t b, std::uint32_t from) {
    store_u32(rdram, b + kNextHi, load_u32(rdram, from + kNextHi));
    store_u32(rdram, b + kNextLo, load_u32(rdram, from + kNextLo));
}
void write_guard(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t at) { callv(rdram, ctx, func_8009A8A8, {at}); }
void fill_bytes(std::uint8_t* rdram, std::uint32_t from, std::uint32_t last) {
    for (std::uint32_t b = from; b <= last && b >= from; ++b) store_u8(rdram, b, kHeapFillByte);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Block heaps and stack heaps.

// Creates heap a0 of the descriptor table a2: a3 bytes, alignment (sp+0x14) and flags (sp+0x18).
// a1 and sp+0x10 are not read.
TARVO_FUNC(func_8009A948) {
    const std::uint32_t index = arg_u32(ctx, 0) & 0xFF, table = arg_u32(ctx, 2), requested = arg_u32(ctx, 3);
    const std::uint32_t align_arg = arg_u32(rdram, ctx, 5) & 0xFF, flags = arg_u32(rdram, ctx, 6);
    const std::uint32_t d = table + index * kDescSize;
    StackFrame frame(ctx, 0x30);
    std::uint32_t al = 8, size = 0;
    if ((flags & kHeapStack) != 0) {
        al = align_arg;
        size = round_up(round_up(requested, al) + 3, al);
    } else {
        size = round_up(requested, 8);
    }
    const std::uint32_t m = callv(rdram, ctx, func_80002F7C, {size});
    if ((m & (al - 1)) != 0) heap_error(rdram, ctx, kErrMisaligned);
    if (m == 0) {
        heap_error(rdram, ctx, kErrNoSystemMemory);
        return;
    }
    const std::uint32_t last = m + size - 1;
    store_u32(rdram, d + kDescLast, last);
    store_u32(rdram, d + kDescBase, m);
    if ((flags & kHeapStack) == 0) {
        store_u32(rdram, d + kDescFreeList, m);
        store_u32(rdram, d + kDescMark, m);
        set_block_size(rdram, m, size / 8);
        store_u32(rdram, m + kNextHi, 0);
        store_u32(rdram, m + kNextLo, 0);
        if ((flags & kHeapFill) != 0) {
            for (std::uint32_t u = m + 16; u < m + size; u += 8) {
                store_u32(rdram, u, 0);
                store_u32(rdram, u + 4, 0xAAAAAAAAu);
            }
        }
        return;
    }
    const std::uint32_t top = round_up(m + 3, al) - 1;
    store_u32(rdram, d + kDescMark, top);
    store_u32(rdram, d + kDescFreeList, kEmpty);
    if ((flags & kHeapFill) != 0) fill_bytes(rdram, top + 1, last);
    const std::uint32_t r = (al - 1) & 3;
    store_u8(rdram, m + 0, static_cast<std::uint8_t>(r != 0 ? al + (r ^ 3) : 3));
    store_u8(rdram, m + 1, static_cast<std::uint8_t>(al));
    store_u8(rdram, m + 2, static_cast<std::uint8_t>(flags));
    if (last - top >= 4) write_guard(rdram, ctx, top + 1);
}

// Resets heap a0 of table a2: a stack heap back to its header, a block heap to one free block.
TARVO_FUNC(func_8009ABDC) {
    const std::uint32_t d = arg_u32(ctx, 2) + (arg_u32(ctx, 0) & 0xFF) * kDescSize;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t base = load_u32(rdram, d + kDescBase), last = load_u32(rdram, d + kDescLast);
    if (load_u32(rdram, d + kDescFreeList) == kEmpty) {
        const std::uint32_t top = base + load_u8(rdram, base) - 1;
        store_u32(rdram, d + kDescMark, top);
        const std::uint8_t flags = load_u8(rdram, base + 2);
        if ((flags & kHeapFill) != 0) fill_bytes(rdram, top + 1, last);
        if ((flags & kHeapGuard) != 0 && last - top >= 4) write_guard(rdram, ctx, top + 1);
        return;
    }
    set_block_size(rdram, base, (last - base + 1) / 8);
    store_u32(rdram, base + kNextHi, 0);
    store_u32(rdram, base + kNextLo, 0);
    store_u32(rdram, d + kDescFreeList, base);
    store_u32(rdram, d + kDescMark, base - 1);
}

// Destroys heap a0 of table a2: its memory goes back to the system allocator.
TARVO_FUNC(func_8009ACCC) {
    const std::uint32_t d = arg_u32(ctx, 2) + (arg_u32(ctx, 0) & 0xFF) * kDescSize;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80002E14, {load_u32(rdram, d + kDescBase)});
    store_u32(rdram, d + kDescBase, kEmpty);
}

// Allocates a0 bytes from the heap bound to slot a1; v0 = the memory, 0 on failure or for 0 bytes.
TARVO_FUNC(func_8009AD04) {
    std::uint32_t n = arg_u32(ctx, 0);
    const std::uint32_t d = slot_descriptor(rdram, arg_u32(ctx, 1) & 0xFF);
    StackFrame frame(ctx, 0x30);
    if (n == 0) return set_ret(ctx, 0);
    const std::uint32_t head = load_u32(rdram, d + kDescFreeList);
    if (head != kEmpty) {
        const std::uint32_t units = round_up(n, 8) / 8;
        std::uint32_t need = units + 1;
        std::uint32_t prev = head, blk = head;
        while (blk != 0 && load_u32(rdram, blk + kSizeHi) == 0 && load_u32(rdram, blk + kSizeLo) <= units) {
            prev = blk;
            blk = block_next(rdram, blk);
        }
        if (blk == 0) {
            heap_error(rdram, ctx, kErrNoMemory);
            return set_ret(ctx, 0);
        }
        const std::uint64_t rest = block_size(rdram, blk) - need;
        if (rest >= 2) {
            const std::uint32_t split = blk + need * 8;
            set_block_size(rdram, split, rest);
            copy_block_next(rdram, split, blk);
            if (blk == head)
                store_u32(rdram, d + kDescFreeList, split);
            else
                set_block_next(rdram, prev, split);
        } else {
            need = load_u32(rdram, blk + kSizeLo);
            if (blk == head)
                store_u32(rdram, d + kDescFreeList, block_next(rdram, blk));
            else
                copy_block_next(rdram, prev, blk);
        }
        set_block_size(rdram, blk, need);
        const std::uint32_t end = blk + need * 8 - 1;
        if (end >= load_u32(rdram, d + kDescMark)) store_u32(rdram, d + kDescMark, end);
        return set_ret(ctx, blk + 8);
    }
    const std::uint32_t base = load_u32(rdram, d + kDescBase), last = load_u32(rdram, d + kDescLast);
    const std::uint32_t al = load_u8(rdram, base + 1);
    n = round_up(n, al);
    std::uint32_t top = load_u32(rdram, d + kDescMark);
    const std::uint32_t room = last - top;
    if (n > room) {
        heap_error(rdram, ctx, kErrNoMemory);
        return set_ret(ctx, 0);
    }
    const std::uint8_t flags = load_u8(rdram, base + 2);
    if ((flags & kHeapGuard) != 0 && room >= 4 && callv(rdram, ctx, func_8009A8EC, {top + 1}) == 0)
        heap_error(rdram, ctx, kErrGuard, load_u32(rdram, d + kDescFreeList));
    if ((flags & kHeapFill) != 0) fill_bytes(rdram, top + 1, top + 4 < last ? top + 4 : last);
    if ((flags & kHeapCheckAlign) != 0) {
        const std::uint32_t again = round_up(n, al);
        if (again != n) {
            heap_error(rdram, ctx, kErrSizeAlign);
            n = again;
        }
    }
    const std::uint32_t result = top + 1;
    top += n;
    store_u32(rdram, d + kDescMark, top);
    if (last - top >= 4) write_guard(rdram, ctx, top + 1);
    set_ret(ctx, result);
}

// Releases the block at a0 into the block heap bound to slot a1, merging it with free
// neighbours. On a stack heap only the error is reported; the heap stays as it was.
TARVO_FUNC(func_8009B0AC) {
    const std::uint32_t p = arg_u32(ctx, 0);
    const std::uint32_t d = slot_descriptor(rdram, arg_u32(ctx, 1) & 0xFF);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t head = load_u32(rdram, d + kDescFreeList);
    if (head == kEmpty) {
        heap_error(rdram, ctx, kErrNotBlockHeap);
        return;
    }
    const std::uint32_t hdr = p - 8;
    const std::uint64_t s = block_size(rdram, hdr);
    const std::uint32_t end = hdr + load_u32(rdram, hdr + kSizeLo) * 8;
    std::uint32_t prev = head, next = head;
    if (head != 0 && p > head) {
        do {
            prev = next;
            next = block_next(rdram, next);
        } while (next != 0 && p > next);
    }
    if (prev == next) {
        if (head != 0 && end == head) {
            set_block_size(rdram, hdr, s + block_size(rdram, head));
            copy_block_next(rdram, hdr, head);
        } else {
            set_block_next(rdram, hdr, head);
        }
        store_u32(rdram, d + kDescFreeList, hdr);
        return;
    }
    if (next != 0 && end == next) {
        set_block_size(rdram, hdr, s + block_size(rdram, next));
        copy_block_next(rdram, hdr, next);
    } else {
        set_block_next(rdram, hdr, next);
    }
    if (prev + load_u32(rdram, prev + kSizeLo) * 8 == hdr) {
        set_block_size(rdram, prev, block_size(rdram, prev) + block_size(rdram, hdr));
        copy_block_next(rdram, prev, hdr);
    } else {
        set_block_next(rdram, prev, hdr);
    }
}

// ---------------------------------------------------------------------------------------
// Heap block resize.

namespace {

// The resize's view of the free list around one block.
struct ResizePlace {
    std::uint32_t d, head, b, n, pred;
};
// Makes `blk` the list entry that stood where B (or N) stood: the free-list word when that
// entry was the head, else the link of the entry before it.
void replace_entry(std::uint8_t* rdram, const ResizePlace& pl, bool was_head, std::uint32_t before, std::uint32_t blk) {
    if (was_head)
        store_u32(rdram, pl.d + kDescFreeList, blk);
    else
        set_block_next(rdram, before, blk);
}
// Writes a free block of `units` at f with link `link`; merges with `link` when adjacent.
void free_block(std::uint8_t* rdram, std::uint32_t f, std::uint64_t units, std::uint32_t link) {
    set_block_size(rdram, f, units);
    set_block_next(rdram, f, link);
    if (link != 0 && f + static_cast<std::uint32_t>(units) * 8 == link) {
        set_block_size(rdram, f, units + block_size(rdram, link));
        copy_block_next(rdram, f, link);
    }
}
// Header of a block handed back, and the heap's mark raised to its last byte.
std::uint32_t hand_back(std::uint8_t* rdram, std::uint32_t d, std::uint32_t blk, std::uint32_t units) {
    set_block_size(rdram, blk, units);
    const std::uint32_t end = blk + units * 8 - 1;
    if (end >= load_u32(rdram, d + kDescMark)) store_u32(rdram, d + kDescMark, end);
    return blk + 8;
}
void move_bytes(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t dst, std::uint32_t src, std::uint32_t count) {
    callv(rdram, ctx, func_80016254, {dst, src, count});
}
// Allocates elsewhere, copies `keep` user bytes (no more than the new block holds) and
// releases the old block; 0 when nothing could be allocated.
std::uint32_t move_elsewhere(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t p, std::uint32_t units, std::uint32_t slot,
                             std::uint32_t keep) {
    const std::uint32_t block = callv(rdram, ctx, func_8009AD04, {units * 8, slot});
    if (block == 0) return 0;
    const std::uint32_t room = load_u32(rdram, block - 8 + kSizeLo) * 8 - 8;
    callv(rdram, ctx, func_8000C12C, {block, p, keep < room ? keep : room});
    callv(rdram, ctx, func_8009B0AC, {p, slot});
    return block;
}

}  // namespace

// Resizes the block at a0 to a1 bytes in the block heap of slot a2, moving it lower where it
// can. v0 = the block's address afterwards, 0 for a size of 0 or when no room was found.
// On a stack heap the error is reported and 0 returned, the heap left as it was.
TARVO_FUNC(func_8009B280) {
    const std::uint32_t p = arg_u32(ctx, 0), n = arg_u32(ctx, 1), slot = arg_u32(ctx, 2) & 0xFF;
    StackFrame frame(ctx, 0x40);
    ResizePlace pl{};
    pl.d = slot_descriptor(rdram, slot);
    pl.head = load_u32(rdram, pl.d + kDescFreeList);
    if (pl.head == kEmpty) {
        heap_error(rdram, ctx, kErrNotBlockHeap);
        return set_ret(ctx, 0);
    }
    if (n == 0) {
        callv(rdram, ctx, func_8009B0AC, {p, slot});
        return set_ret(ctx, 0);
    }
    const std::uint32_t hdr = p - 8, old = load_u32(rdram, hdr + kSizeLo);
    const std::uint32_t units = round_up(n, 8) / 8, need = units + 1;
    const std::int32_t diff = static_cast<std::int32_t>(old - need);

    // A free block below that is big enough: allocate there (or lower) and copy.
    for (std::uint32_t f = pl.head; f != 0 && f < hdr; f = block_next(rdram, f)) {
        if (block_size(rdram, f) >= need)
            return set_ret(ctx, move_elsewhere(rdram, ctx, p, units, slot, old * 8 - 8));
    }

    pl.b = pl.n = pl.pred = pl.head;
    while (pl.n != 0 && p > pl.n) {
        pl.pred = pl.b;
        pl.b = pl.n;
        pl.n = block_next(rdram, pl.n);
    }
    const bool b_head = pl.b == pl.head;
    const bool b_below = pl.b != 0 && pl.b < hdr && pl.b + load_u32(rdram, pl.b + kSizeLo) * 8 == hdr;
    const bool n_above = pl.n != 0 && pl.n == hdr + old * 8;
    const std::uint64_t b_size = b_below ? block_size(rdram, pl.b) : 0;
    const std::uint64_t n_size = n_above ? block_size(rdram, pl.n) : 0;
    const std::uint32_t n_link = n_above ? block_next(rdram, pl.n) : 0;
    // The entry before N in the list: B's link, or the free-list word when B is N.
    const bool n_first = pl.b == pl.n;

    if (diff == 0) {
        if (!b_below) return set_ret(ctx, p);
        move_bytes(rdram, ctx, pl.b, hdr, old * 8);
        const std::uint32_t f = pl.b + old * 8;
        free_block(rdram, f, b_size, pl.n);
        replace_entry(rdram, pl, b_head, pl.pred, f);
        return set_ret(ctx, hand_back(rdram, pl.d, pl.b, old));
    }
    if (diff > 0) {
        const std::uint32_t tail = static_cast<std::uint32_t>(diff);
        if (b_below) {
            move_bytes(rdram, ctx, pl.b, hdr, need * 8);
            const std::uint32_t f = pl.b + need * 8;
            free_block(rdram, f, b_size + tail, pl.n);
            replace_entry(rdram, pl, b_head, pl.pred, f);
            return set_ret(ctx, hand_back(rdram, pl.d, pl.b, need));
        }
        const std::uint32_t f = hdr + need * 8;
        if (n_above) {
            set_block_size(rdram, f, n_size + tail);
            set_block_next(rdram, f, n_link);
            replace_entry(rdram, pl, n_first, pl.b, f);
            return set_ret(ctx, hand_back(rdram, pl.d, hdr, need));
        }
        if (tail == 1) return set_ret(ctx, p);
        set_block_size(rdram, f, tail);
        set_block_next(rdram, f, pl.n);
        replace_entry(rdram, pl, n_first, pl.b, f);
        return set_ret(ctx, hand_back(rdram, pl.d, hdr, need));
    }
    const std::uint32_t extra = need - old;
    if (b_below && b_size >= extra) {
        move_bytes(rdram, ctx, pl.b, hdr, old * 8);
        const std::uint64_t rem = b_size - extra;
        if (rem >= 2) {
            const std::uint32_t f = pl.b + need * 8;
            free_block(rdram, f, rem, pl.n);
            replace_entry(rdram, pl, b_head, pl.pred, f);
            return set_ret(ctx, hand_back(rdram, pl.d, pl.b, need));
        }
        replace_entry(rdram, pl, b_head, pl.pred, pl.n);
        return set_ret(ctx, hand_back(rdram, pl.d, pl.b, need + static_cast<std::uint32_t>(rem)));
    }
    if (n_above && b_below && b_size + n_size >= extra) {
        move_bytes(rdram, ctx, pl.b, hdr, old * 8);
        const std::uint64_t rem = b_size + n_size - extra;
        if (rem >= 2) {
            const std::uint32_t f = pl.b + need * 8;
            set_block_size(rdram, f, rem);
            set_block_next(rdram, f, n_link);
            replace_entry(rdram, pl, b_head, pl.pred, f);
            return set_ret(ctx, hand_back(rdram, pl.d, pl.b, need));
        }
        replace_entry(rdram, pl, b_head, pl.pred, n_link);
        return set_ret(ctx, hand_back(rdram, pl.d, pl.b, need + static_cast<std::uint32_t>(rem)));
    }
    if (n_above && n_size >= extra) {
        const std::uint64_t rem = n_size - extra;
        if (rem >= 2) {
            const std::uint32_t f = hdr + need * 8;
            set_block_size(rdram, f, rem);
            set_block_next(rdram, f, n_link);
            replace_entry(rdram, pl, n_first, pl.b, f);
            return set_ret(ctx, hand_back(rdram, pl.d, hdr, need));
        }
        replace_entry(rdram, pl, n_first, pl.b, n_link);
        return set_ret(ctx, hand_back(rdram, pl.d, hdr, need + static_cast<std::uint32_t>(rem)));
    }
    set_ret(ctx, move_elsewhere(rdram, ctx, p, units, slot, old * 8 - 8));
}

// ---------------------------------------------------------------------------------------
// Heap groups, handles and thread slots.

// Empty routine (called between a bind and a release).
TARVO_FUNC(func_8009BC90) {}

// Finds the heap whose memory holds a0: the halfword at a1 = group << 8 | index (0xFFFF when
// none), the word at a2 = that heap's base. The search runs over the module ids handed out,
// but never past the 15 group words: a group id above 14 cannot have been created, and the
// words behind the table are no descriptor tables.
TARVO_FUNC(func_8009BCA0) {
    const std::uint32_t addr = arg_u32(ctx, 0), out_handle = arg_u32(ctx, 1), out_base = arg_u32(ctx, 2);
    store_u16(rdram, out_handle, 0xFFFF);
    for (std::uint32_t g = 0; g < load_u8(rdram, kModuleIdCount) && g < kHeapGroupCount && load_u16(rdram, out_handle) == 0xFFFF;
         ++g) {
        const std::uint32_t table = group_table(rdram, g), count = load_u8(rdram, kHeapGroupSizes + g);
        if (table == 0 || count == 0) continue;
        for (std::uint32_t i = 0; i < count && load_u16(rdram, out_handle) == 0xFFFF; ++i) {
            const std::uint32_t d = table + i * kDescSize, base = load_u32(rdram, d + kDescBase);
            if (addr >= base && base != kEmpty && addr <= load_u32(rdram, d + kDescLast)) {
                store_u16(rdram, out_handle, static_cast<std::uint16_t>((g << 8) | i));
                store_u32(rdram, out_base, base);
            }
        }
    }
}

// v0 = the base of the heap named by a0 (group in bits 8-15, index in bits 0-7).
TARVO_FUNC(func_8009BDA0) {
    const std::uint32_t h = arg_u32(ctx, 0);
    set_ret(ctx, load_u32(rdram, group_table(rdram, (h >> 8) & 0xFF) + (h & 0xFF) * kDescSize + kDescBase));
}

// v0 = the slot of key a0 with sub-key a1 (low byte), registering it when it is new. The
// table's capacity is not checked (the boot code's two slots hold one thread key).
TARVO_FUNC(func_8009BDC8) {
    const std::uint32_t key = arg_u32(ctx, 0), sub = arg_u32(ctx, 1) & 0xFF;
    const std::uint32_t keys = load_u32(rdram, kHeapSlotKeys), used = load_u8(rdram, kHeapSlotCount);
    std::uint32_t k = 1;
    while (k < used && load_u8(rdram, keys + 8 * k + 4) == 0) {
        if (load_u32(rdram, keys + 8 * k) == key && load_u8(rdram, keys + 8 * k + 4) == sub) return set_ret(ctx, k);
        ++k;
    }
    store_u32(rdram, keys + 8 * k, key);
    store_u8(rdram, keys + 8 * k + 4, static_cast<std::uint8_t>(sub));
    if (k == used) store_u8(rdram, kHeapSlotCount, static_cast<std::uint8_t>(used + 1));
    set_ret(ctx, k);
}

// Binds slot a2 to heap (group a0, index a1); index 255 clears the binding and is reported.
TARVO_FUNC(func_8009BE94) {
    const std::uint32_t g = arg_u32(ctx, 0) & 0xFF, i = arg_u32(ctx, 1) & 0xFF, s = arg_u32(ctx, 2) & 0xFF;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t handle = load_u32(rdram, kHeapHandles) + 8 * s;
    store_u8(rdram, handle + 1, static_cast<std::uint8_t>(i));
    store_u8(rdram, handle + 0, static_cast<std::uint8_t>(g));
    if (i == 255) {
        store_u32(rdram, handle + 4, 0);
        heap_error(rdram, ctx, kErrBadIndex);
        return;
    }
    store_u32(rdram, handle + 4, group_table(rdram, g) + i * kDescSize);
}

// Module start: the handle and key tables of a0 (low byte) slots, no groups.
TARVO_FUNC(func_8009BF4C) {
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFF;
    StackFrame frame(ctx, 0x20);
    store_u32(rdram, kHeapHandles, callv(rdram, ctx, func_80002F7C, {n * 8}));
    store_u32(rdram, kHeapSlotKeys, callv(rdram, ctx, func_80002F7C, {n * 8}));
    store_u8(rdram, kHeapSlotCapacity, static_cast<std::uint8_t>(n));
    store_u8(rdram, kHeapSlotCount, 1);
    for (std::uint32_t g = 0; g < kHeapGroupCount; ++g) store_u32(rdram, kHeapGroups + 4 * g, 0);
}

// Creates group a0 with a1 empty descriptors (nothing for a count of 0).
TARVO_FUNC(func_8009BFE0) {
    const std::uint32_t g = arg_u32(ctx, 0) & 0xFF, c = arg_u32(ctx, 1) & 0xFF;
    if (c == 0) return;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t table = callv(rdram, ctx, func_80002F7C, {c * kDescSize});
    store_u32(rdram, kHeapGroups + 4 * g, table);
    for (std::uint32_t i = 0; i < c; ++i) store_u32(rdram, table + i * kDescSize + kDescBase, kEmpty);
    store_u8(rdram, kHeapGroupSizes + g, static_cast<std::uint8_t>(c));
}

// ---------------------------------------------------------------------------------------
// Random number table.

namespace {
std::uint32_t random_id(const std::uint8_t* rdram) { return load_u8(rdram, kRandomModuleId); }
std::uint32_t random_entry(const std::uint8_t* rdram, std::uint32_t i) { return load_u32(rdram, load_u32(rdram, kRandomTable) + 4 * i); }
// Advances cursor c, wrapping at the table's end.
void advance_cursor(std::uint8_t* rdram, std::uint32_t c, std::uint32_t pos) {
    std::uint32_t next = pos + 1;
    store_u32(rdram, kRandomCursors + 4 * c, next);
    if (next >= load_u32(rdram, kRandomTableLength)) store_u32(rdram, kRandomCursors + 4 * c, 0);
}
}  // namespace

TARVO_FUNC(func_8009C080) { store_u32(rdram, kRandomSeed, arg_u32(ctx, 0)); }

// Module start: the module id, its heap group of one descriptor, no cursors.
TARVO_FUNC(func_8009C08C) {
    StackFrame frame(ctx, 0x18);
    if (random_id(rdram) == 0xFF) store_u8(rdram, kRandomModuleId, static_cast<std::uint8_t>(callv(rdram, ctx, func_80077E90, {})));
    callv(rdram, ctx, func_8009BFE0, {random_id(rdram), 1});
    call_func(func_8009A8A0, rdram, ctx);
    store_u32(rdram, kRandomCursorCount, 0);
}

// Builds the table: its stack heap (1024 bytes, alignment 4, flags 0xD), a seed from the
// count register, the 256 entries.
TARVO_FUNC(func_8009C0E8) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t id = random_id(rdram);
    frame.set_arg(rdram, 4, 0);
    frame.set_arg(rdram, 5, 4);
    frame.set_arg(rdram, 6, 0xD);
    callv(rdram, ctx, func_8009A948, {0, id, group_table(rdram, id), 1024});
    call_func(osGetCount_tarvo, rdram, ctx);
    callv(rdram, ctx, func_8009C080, {ret_u32(ctx)});
    callv(rdram, ctx, func_8009BE94, {random_id(rdram), 0, 0});
    store_u32(rdram, kRandomTableLength, 256);
    store_u32(rdram, kRandomTable, callv(rdram, ctx, func_8009AD04, {1024, 0}));
    call_func(func_8009C1FC, rdram, ctx);
}

// v0 = the next cursor number. The 51st request is reported (a fatal report: code 5 is below
// the module's limit 7); should it return, cursor 0 is answered and the count left at 50, as
// a number of 50 or more would run into the count word behind the cursors.
TARVO_FUNC(func_8009C184) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t count = load_u32(rdram, kRandomCursorCount);
    if (count >= kRandomCursorMax) {
        callv(rdram, ctx, func_80078054, {0});
        report_error(rdram, ctx, kRandomModule, random_id(rdram), 5);
        return set_ret(ctx, 0);
    }
    store_u32(rdram, kRandomCursorCount, count + 1);
    set_ret(ctx, count);
}

// Rebuilds the table from the seed (linear congruential steps), then normalises it.
TARVO_FUNC(func_8009C1FC) {
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, kRandomRange, 0);
    const std::uint32_t table = load_u32(rdram, kRandomTable);
    for (std::uint32_t i = 0; i < load_u32(rdram, kRandomTableLength); ++i) {
        const std::uint32_t seed = load_u32(rdram, kRandomSeed) * 0x41C64E6Du + 12345u;
        store_u32(rdram, kRandomSeed, seed);
        store_u32(rdram, table + 4 * i, (seed >> 16) & 0x7FFF);
    }
    call_func(func_8009C28C, rdram, ctx);
}

// Subtracts the smallest entry from all, sets the range and its reciprocal, resets the cursors.
TARVO_FUNC(func_8009C28C) {
    const std::uint32_t table = load_u32(rdram, kRandomTable), length = load_u32(rdram, kRandomTableLength);
    std::uint32_t low = load_u32(rdram, table);
    for (std::uint32_t i = 0; i < length; ++i) low = std::min(low, load_u32(rdram, table + 4 * i));
    std::uint32_t high = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint32_t v = load_u32(rdram, table + 4 * i) - low;
        store_u32(rdram, table + 4 * i, v);
        high = std::max(high, v);
    }
    store_u32(rdram, kRandomRange, high + 1);
    store_f32(rdram, kRandomScale, 1.0f / static_cast<float>(high + 1));
    for (std::uint32_t i = 0; i < kRandomCursorMax; ++i) store_u32(rdram, kRandomCursors + 4 * i, 0);
}

// v0 = an integer in [a1, a2] drawn at cursor a0. A zero divisor (a table never built)
// stops at the division's check.
TARVO_FUNC(func_8009C3AC) {
    const std::uint32_t c = arg_u32(ctx, 0), lo = arg_u32(ctx, 1), hi = arg_u32(ctx, 2);
    const std::uint32_t pos = load_u32(rdram, kRandomCursors + 4 * c);
    const std::uint32_t t = random_entry(rdram, pos);
    const std::uint32_t divisor = load_u32(rdram, kRandomRange) + 1;
    if (divisor == 0) break_at(0x8009C3ACu);
    const std::uint32_t q = ((hi - (lo - 1)) * t) / divisor;
    advance_cursor(rdram, c, pos);
    set_ret(ctx, lo + q);
}

// v0 = an integer from a1 to a2 drawn at cursor a0: the second copy of the integer draw, which
// the script commands call. The break of a zero divisor is reported at this copy's address.
TARVO_FUNC(func_8009C42C) {
    const std::uint32_t c = arg_u32(ctx, 0), lo = arg_u32(ctx, 1), hi = arg_u32(ctx, 2);
    const std::uint32_t pos = load_u32(rdram, kRandomCursors + 4 * c);
    const std::uint32_t t = random_entry(rdram, pos);
    const std::uint32_t divisor = load_u32(rdram, kRandomRange) + 1;
    if (divisor == 0) break_at(0x8009C42Cu);
    const std::uint32_t q = ((hi - (lo - 1)) * t) / divisor;
    advance_cursor(rdram, c, pos);
    set_ret(ctx, lo + q);
}

// f0 = a float from a1 towards a2 (both passed by their bits) drawn at cursor a0.
TARVO_FUNC(func_8009C4AC) {
    const std::uint32_t c = arg_u32(ctx, 0);
    const float lo = arg_f32(rdram, ctx, 1), hi = arg_f32(rdram, ctx, 2);
    const std::uint32_t pos = load_u32(rdram, kRandomCursors + 4 * c);
    const float t = static_cast<float>(random_entry(rdram, pos));
    set_ret_f32(ctx, lo + ((hi - lo) * t) * load_f32(rdram, kRandomScale));
    advance_cursor(rdram, c, pos);
}

// A new list link on no list: 16 bytes from the object heap with next, prev and list cleared.
TARVO_FUNC(func_8009E308) {
    StackFrame frame(ctx, 0x18);
    set_reg(ctx, a0, 16);
    call_func(func_80080184, rdram, ctx);
    const std::uint32_t link = ret_u32(ctx);
    store_u32(rdram, link + 0x04, 0);
    store_u32(rdram, link + 0x08, 0);
    store_u32(rdram, link + 0x0C, 0);
    set_ret(ctx, link);
}
