// Translated game functions, file 43 of the table order (50 per file).
#include <algorithm>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_memory.hpp"
#include "game_scene.hpp"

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

// ---------------------------------------------------------------------------------------
// Membership lists.

namespace {
namespace sc = tarvoed::scene;

// Unlinks link l, then appends it to the list at offset `list` of owner's data record (the
// data pointer is read again at each step).
void list_append(std::uint8_t* rdram, std::uint32_t owner, std::uint32_t l, std::uint32_t list) {
    sc::list_unlink(rdram, l);
    auto header = [&] { return load_u32(rdram, owner + 4) + list; };
    store_u32(rdram, l + sc::kLinkPrev, load_u32(rdram, header() + sc::kHdrLast));
    store_u32(rdram, l + sc::kLinkList, header());
    if (load_u32(rdram, header() + sc::kHdrFirst) != 0)
        store_u32(rdram, load_u32(rdram, header() + sc::kHdrLast) + sc::kLinkNext, l);
    else
        store_u32(rdram, header() + sc::kHdrFirst, l);
    store_u32(rdram, header() + sc::kHdrLast, l);
    store_u32(rdram, header() + sc::kHdrCount, load_u32(rdram, header() + sc::kHdrCount) + 1);
}

}  // namespace

// A new list link on no list (same code as func_8009E308).
TARVO_FUNC(func_8009E2D8) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t link = callv(rdram, ctx, func_80080184, {16});
    store_u32(rdram, link + sc::kLinkNext, 0);
    store_u32(rdram, link + sc::kLinkPrev, 0);
    store_u32(rdram, link + sc::kLinkList, 0);
    set_ret(ctx, link);
}

// link.element = a1 (two copies of the same code).
TARVO_FUNC(func_8009E300) { store_u32(rdram, arg_u32(ctx, 0) + sc::kLinkElement, arg_u32(ctx, 1)); }
TARVO_FUNC(func_8009E330) { store_u32(rdram, arg_u32(ctx, 0) + sc::kLinkElement, arg_u32(ctx, 1)); }

// Unlinks link a0.
TARVO_FUNC(func_8009E72C) { sc::list_unlink(rdram, arg_u32(ctx, 0)); }

// Unlinks a1, then appends it to the primary list of owner a0.
TARVO_FUNC(func_8009E7AC) { list_append(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), sc::kPrimaryList); }

// ---------------------------------------------------------------------------------------
// Box zones.

// Copies a ZoneData's box min (a0 + 0x48) to a1.
TARVO_FUNC(func_8009E240) { sc::copy_words(rdram, arg_u32(ctx, 1), arg_u32(ctx, 0) + sc::kZoneMin, 12); }
// Copies its box max (a0 + 0x54) to a1.
TARVO_FUNC(func_8009E25C) { sc::copy_words(rdram, arg_u32(ctx, 1), arg_u32(ctx, 0) + sc::kZoneMax, 12); }

// Writes the box centre to a1; f0 = the last value stored.
TARVO_FUNC(func_8009E278) {
    const std::uint32_t d = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    const float half = std::bit_cast<float>(0x3F000000u);
    float c = 0.0f;
    for (std::uint32_t k = 0; k < 12; k += 4) {
        c = (load_f32(rdram, d + sc::kZoneMin + k) + load_f32(rdram, d + sc::kZoneMax + k)) * half;
        store_f32(rdram, out + k, c);
    }
    set_ret_f32(ctx, c);
}

// v0 = 1 when point a0 lies in the box of ZoneData a1 (faces included; a NaN never lies out).
TARVO_FUNC(func_8009E338) {
    const std::uint32_t p = arg_u32(ctx, 0), d = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t box = frame.addr(0);
    sc::copy_words(rdram, box, d + sc::kZoneMin, 24);
    bool inside = true;
    for (std::uint32_t k = 0; k < 12 && inside; k += 4) {
        const float v = load_f32(rdram, p + k);
        if (v < load_f32(rdram, box + k) || v > load_f32(rdram, box + 12 + k)) inside = false;
    }
    set_ret(ctx, inside ? 1u : 0u);
}

// v0 = the child of a0 that contains point a1: a primary zone before a secondary one, higher
// priority first, then the nearer centre; the last child when none contains the point.
TARVO_FUNC(func_8009E408) {
    const std::uint32_t parent = arg_u32(ctx, 0), p = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t centre = frame.addr(0x38);
    const float start = load_f32(rdram, sc::kZoneStartDistance);
    float best[2] = {start, start};
    std::int32_t prio[2] = {0, 0};
    std::uint32_t chosen[2] = {0, 0};
    std::uint32_t last = 0;
    for (std::uint32_t n = load_u32(rdram, parent + sc::kFirstChild); n != 0; n = load_u32(rdram, n + sc::kNext)) {
        last = n;
        const std::uint32_t d = load_u32(rdram, n + sc::kPayload);
        if (callv(rdram, ctx, func_8009E338, {p, d}) == 0) continue;
        callv(rdram, ctx, func_8009E278, {d, centre});
        const float dx = load_f32(rdram, centre) - load_f32(rdram, p);
        const float dy = load_f32(rdram, centre + 4) - load_f32(rdram, p + 4);
        const float dz = load_f32(rdram, centre + 8) - load_f32(rdram, p + 8);
        const float dist = sqrt_s(dx * dx + dy * dy + dz * dz);
        const int c = load_u8(rdram, d + sc::kZoneSecondary) != 0 ? 1 : 0;
        const std::int32_t pr = load_s8(rdram, d + sc::kZonePriority);
        if (prio[c] < pr) {
            chosen[c] = n;
            best[c] = dist;
            prio[c] = pr;
        } else if (dist < best[c] && pr == prio[c]) {
            chosen[c] = n;
            best[c] = dist;
        }
    }
    set_ret(ctx, chosen[0] != 0 ? chosen[0] : (chosen[1] != 0 ? chosen[1] : last));
}

// Updates the current-zone word at a2 for point a1: its neighbours first, the full search
// over the parent's children when the point has left them all.
TARVO_FUNC(func_8009E604) {
    const std::uint32_t p = arg_u32(ctx, 1), word = arg_u32(ctx, 2);
    const std::uint32_t z = load_u32(rdram, word), d = load_u32(rdram, z + sc::kPayload);
    const std::uint32_t list = load_u32(rdram, d + sc::kZoneNeighbours);
    const std::int32_t count = load_s32(rdram, d + sc::kZoneNeighbourCount);
    const bool still_in = callv(rdram, ctx, func_8009E338, {p, d}) != 0 && load_u8(rdram, d + sc::kZoneSecondary) == 0;
    const std::int32_t own = load_s8(rdram, d + sc::kZonePriority);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t nb = load_u32(rdram, list + 4u * static_cast<std::uint32_t>(i));
        const std::uint32_t nd = load_u32(rdram, nb + sc::kPayload);
        if (still_in && load_s8(rdram, nd + sc::kZonePriority) <= own) return;
        if (load_u8(rdram, nd + sc::kZoneSecondary) == 0 && callv(rdram, ctx, func_8009E338, {p, nd}) != 0) {
            store_u32(rdram, word, nb);
            return;
        }
    }
    if (still_in) return;
    store_u32(rdram, word, callv(rdram, ctx, func_8009E408, {load_u32(rdram, z + sc::kParent), p}));
}

// ---------------------------------------------------------------------------------------
// Zone lights and zone drawing.

namespace {

std::uint32_t zone_data(const std::uint8_t* rdram, std::uint32_t zone) { return load_u32(rdram, zone + sc::kPayload); }
std::uint32_t object_record(const std::uint8_t* rdram, std::uint32_t node) {
    return load_u32(rdram, load_u32(rdram, node + sc::kPayload) + 4);
}
// Linked-zone entry k of a ZoneData: its kind byte and its zone node.
std::int32_t linked_kind(const std::uint8_t* rdram, std::uint32_t d, std::int32_t k) {
    return load_s8(rdram, load_u32(rdram, d + sc::kZoneLinked) + 8u * static_cast<std::uint32_t>(k) + 2);
}
std::uint32_t linked_zone(const std::uint8_t* rdram, std::uint32_t d, std::int32_t k) {
    return load_u32(rdram, load_u32(rdram, d + sc::kZoneLinked) + 8u * static_cast<std::uint32_t>(k) + 4);
}

}  // namespace

// Marks the zone draw as set up; v0 = 1.
TARVO_FUNC(func_8009C540) {
    store_u32(rdram, sc::kZoneDrawReady, 1);
    set_ret(ctx, 1);
}

// Appends every light of ZoneData a1's light list to the active-light list of view a0.
TARVO_FUNC(func_8009C550) {
    const std::uint32_t view = arg_u32(ctx, 0), d = arg_u32(ctx, 1);
    for (std::uint32_t l = load_u32(rdram, d + sc::kZoneLights + sc::kHdrFirst); l != 0;) {
        callv(rdram, ctx, func_800874EC, {view, load_u32(rdram, l + sc::kLinkElement)});
        const std::uint32_t next = load_u32(rdram, l + sc::kLinkNext);
        if (next == l) break;
        l = next;
    }
}

// Appends the lights of zone a1 and of each of its linked zones.
TARVO_FUNC(func_8009C5A8) {
    const std::uint32_t view = arg_u32(ctx, 0), zone = arg_u32(ctx, 1);
    const std::uint32_t d = zone_data(rdram, zone);
    callv(rdram, ctx, func_8009C550, {view, d});
    for (std::int32_t k = 0; k < load_s32(rdram, d + sc::kZoneLinkedCount); ++k)
        callv(rdram, ctx, func_8009C550, {view, zone_data(rdram, linked_zone(rdram, d, k))});
}

// Appends the zone's light array; v0 = the number appended.
TARVO_FUNC(func_8009C628) {
    const std::uint32_t view = arg_u32(ctx, 0), d = zone_data(rdram, arg_u32(ctx, 1));
    std::uint32_t count = 0;
    for (std::int32_t i = 0; i < load_s32(rdram, d + sc::kZoneLightCount); ++i) {
        const std::uint32_t light = load_u32(rdram, load_u32(rdram, d + sc::kZoneLightArray) + 4u * static_cast<std::uint32_t>(i));
        if ((callv(rdram, ctx, func_80087C30, {light}) & 0x2u) == 0) continue;
        callv(rdram, ctx, func_800874EC, {view, light});
        ++count;
    }
    set_ret(ctx, count);
}

// Depth fog of zone a1 from its first kind-6 light (a0 is not read).
TARVO_FUNC(func_8009C6C4) {
    const std::uint32_t d = zone_data(rdram, arg_u32(ctx, 1));
    if (load_u8(rdram, sc::kVisibilityPassFlag) != 0) {
        call_func(func_800875B0, rdram, ctx);
        return;
    }
    std::uint32_t light = 0;
    for (std::int32_t i = 0; i < load_s32(rdram, d + sc::kZoneLightCount) && light == 0; ++i) {
        const std::uint32_t l = load_u32(rdram, load_u32(rdram, d + sc::kZoneLightArray) + 4u * static_cast<std::uint32_t>(i));
        if (callv(rdram, ctx, func_800874E4, {l}) == 6) light = l;
    }
    if (light == 0) {
        call_func(func_800875C0, rdram, ctx);
        return;
    }
    StackFrame frame(ctx, 0x38);
    const std::uint32_t colour = frame.addr(0x20);
    callv(rdram, ctx, func_800872D8, {light, colour});
    auto light_float = [&](TranslatedFunc f) {
        callv(rdram, ctx, f, {light});
        return ret_f32(ctx);
    };
    const float f28 = light_float(func_80087D64), f24 = light_float(func_80087D40), f6c = light_float(func_80087D6C),
                f20 = light_float(func_80087D48), far = light_float(func_80087D50);
    set_fpr_f32(ctx, 12, f28);
    set_fpr_f32(ctx, 14, f24);
    set_reg(ctx, a2, std::bit_cast<std::uint32_t>(f6c));
    set_reg(ctx, a3, std::bit_cast<std::uint32_t>(f20));
    frame.set_arg_f32(rdram, 4, far);
    frame.set_arg(rdram, 5, colour);
    call_func(func_800875CC, rdram, ctx);
    call_func(func_800875B0, rdram, ctx);
}

// Culls and walks one zone's level geometry (a1 view, a2 zone node, a3 mask); v0 = the zone's
// cull code. a0 is passed on unread.
TARVO_FUNC(func_8009C7F4) {
    const std::uint32_t pass = arg_u32(ctx, 0), view = arg_u32(ctx, 1), zone = arg_u32(ctx, 2), mask = arg_u32(ctx, 3);
    const std::uint32_t d = zone_data(rdram, zone);
    const std::uint8_t countdown = load_u8(rdram, d + sc::kZoneCountdown);
    if (countdown != 0) {
        store_u8(rdram, d + sc::kZoneCountdown, static_cast<std::uint8_t>(countdown - 1));
        store_u32(rdram, sc::kZoneCountdownFlag, 1);
    } else {
        store_u32(rdram, sc::kZoneCountdownFlag, 0);
    }
    callv(rdram, ctx, func_8009C6C4, {pass, zone});
    const std::uint32_t b = load_u32(rdram, zone + sc::kBounds);
    std::uint32_t code = 0;
    bool own_test = true;
    if (b != 0) {
        code = callv(rdram, ctx, func_8007EFB4, {view, b, b + 12, 0});
        if (code != 0 || (load_u32(rdram, zone + sc::kFlags) & 0x200u) != 0) callv(rdram, ctx, func_800A01BC, {view, zone, mask, code});
        float dmin[3], dmax[3];
        for (std::uint32_t k = 0; k < 3; ++k) {
            dmin[k] = load_f32(rdram, d + sc::kZoneMin + 4 * k) - load_f32(rdram, b + 4 * k);
            dmax[k] = load_f32(rdram, d + sc::kZoneMax + 4 * k) - load_f32(rdram, b + 12 + 4 * k);
        }
        const float limit = std::bit_cast<float>(0x3C23D70Au);  // 0.01
        const float four = ((abs_s(dmin[0]) + abs_s(dmin[1])) + abs_s(dmin[2])) + abs_s(dmax[0]);
        const bool equal = four < limit && (four + abs_s(dmax[1])) + abs_s(dmax[2]) < limit;
        const bool inside = dmin[0] >= 0.0f && dmin[1] >= 0.0f && dmin[2] >= 0.0f && dmax[0] < 0.0f && dmax[1] < 0.0f &&
                            dmax[2] < 0.0f;
        if (equal || (inside && code != 127)) own_test = false;
    }
    if (own_test) code = callv(rdram, ctx, func_8007EFB4, {view, d + sc::kZoneMin, d + sc::kZoneMax, 0});
    store_u32(rdram, sc::kZoneCountdownFlag, 0);
    set_ret(ctx, code);
}

// Draws the objects of one zone with its cull code (sp+0x10) as visibility level, with their
// blob shadows; a zone not seen only marks its objects as not drawn.
TARVO_FUNC(func_8009CB6C) {
    const std::uint32_t pass = arg_u32(ctx, 0), view = arg_u32(ctx, 1), zone = arg_u32(ctx, 2), mask = arg_u32(ctx, 3);
    const std::uint32_t level = arg_u32(rdram, ctx, 4);
    const std::uint32_t d = zone_data(rdram, zone);
    const bool restricted = load_u8(rdram, sc::kRestrictedDrawMode) != 0;
    if (level == 0 && !restricted) {
        for (std::uint32_t l = load_u32(rdram, d + sc::kZoneMembers + sc::kHdrFirst); l != 0; l = load_u32(rdram, l + sc::kLinkNext)) {
            const std::uint32_t obj = object_record(rdram, load_u32(rdram, l + sc::kLinkElement));
            store_u32(rdram, obj + sc::kObjFlags, load_u32(rdram, obj + sc::kObjFlags) | 0x800u);
        }
        return;
    }
    StackFrame frame(ctx, 0x28);
    callv(rdram, ctx, func_8009C6C4, {pass, zone});
    std::uint32_t n = 0;
    if (!((mask & 0x8000u) != 0 && (load_u32(rdram, zone + sc::kRenderFlags) & 0x8000u) != 0))
        n = callv(rdram, ctx, func_8009C628, {view, zone});
    callv(rdram, ctx, func_8009F2E8, {zone});
    set_fpr_f32(ctx, 12, ret_f32(ctx));
    call_func(func_8007E83C, rdram, ctx);
    set_fpr_f32(ctx, 12, 0.0f);
    call_func(func_8007E854, rdram, ctx);
    for (std::uint32_t l = load_u32(rdram, d + sc::kZoneMembers + sc::kHdrFirst); l != 0; l = load_u32(rdram, l + sc::kLinkNext)) {
        const std::uint32_t node = load_u32(rdram, l + sc::kLinkElement);
        const std::uint32_t flags = callv(rdram, ctx, func_80035F34, {node});
        if (restricted && (flags & 0x100000u) == 0) continue;
        const std::uint32_t render = load_u32(rdram, node + sc::kRenderFlags);
        if ((render & 0x200000u) == 0) continue;
        const std::uint8_t saved = load_u8(rdram, sc::kMarkedObjectFlag);
        // No marked object (0) marks nothing.
        const std::uint32_t marked = load_u32(rdram, sc::kMarkedObject);
        if (marked != 0 && load_u32(rdram, marked + 4) == node) store_u8(rdram, sc::kMarkedObjectFlag, 1);
        callv(rdram, ctx, func_800A046C, {view, node, mask & render, level});
        store_u8(rdram, sc::kMarkedObjectFlag, saved);
        if ((flags & 0x100u) != 0) callv(rdram, ctx, func_8009F6BC, {view, node, zone, mask});
    }
    if (n != 0) callv(rdram, ctx, func_80087538, {view, n});
}

// Draws the view's zone a2 and its linked zones (a1 view, a3 mask; a0 passed on unread). In
// restricted mode no cull codes are computed and the objects are drawn with level 127 (no
// distance test).
TARVO_FUNC(func_8009CD48) {
    const std::uint32_t pass = arg_u32(ctx, 0), view = arg_u32(ctx, 1), zone = arg_u32(ctx, 2), mask = arg_u32(ctx, 3);
    const std::uint32_t d = zone_data(rdram, zone);
    const std::int32_t linked = std::max(load_s32(rdram, d + sc::kZoneLinkedCount), 0);
    std::vector<std::uint32_t> codes(static_cast<std::size_t>(linked) + 1, 127u);
    StackFrame frame(ctx, 0x28);
    callv(rdram, ctx, func_8009C5A8, {view, zone});
    callv(rdram, ctx, func_800A0F58, {view});
    store_u32(rdram, sc::kModelDrawWord, 0);
    store_u8(rdram, sc::kModelDrawFlag, 0);
    const bool override_on = load_s8(rdram, sc::kLinkedZoneOverride) == 1;
    if (load_u8(rdram, sc::kRestrictedDrawMode) == 0) {
        store_u8(rdram, sc::kCurrentZoneDrawing, 1);
        codes[0] = callv(rdram, ctx, func_8009C7F4, {pass, view, zone, mask});
        store_u8(rdram, sc::kCurrentZoneDrawing, 0);
        for (std::int32_t k = 0; k < linked; ++k) {
            if (linked_kind(rdram, d, k) == 2 && !override_on) continue;
            store_u32(rdram, sc::kModelDrawWord, 0);
            store_u8(rdram, sc::kModelDrawFlag, 0);
            codes[static_cast<std::size_t>(k) + 1] = callv(rdram, ctx, func_8009C7F4, {pass, view, linked_zone(rdram, d, k), mask});
        }
    }
    frame.set_arg(rdram, 4, codes[0]);
    callv(rdram, ctx, func_8009CB6C, {pass, view, zone, mask});
    for (std::int32_t k = 0; k < linked; ++k) {
        if (load_u8(rdram, sc::kRestrictedDrawMode) == 0 && !override_on && linked_kind(rdram, d, k) == 2) continue;
        frame.set_arg(rdram, 4, codes[static_cast<std::size_t>(k) + 1]);
        callv(rdram, ctx, func_8009CB6C, {pass, view, linked_zone(rdram, d, k), mask});
    }
    if (load_u8(rdram, sc::kRestrictedDrawMode) == 0 && load_u8(rdram, sc::kExtraPassByte) != 0) {
        store_u32(rdram, sc::kDisplayListSaved, load_u32(rdram, sc::kDisplayListHead));
        call_func(func_80086808, rdram, ctx);
        call_func(func_80086B54, rdram, ctx);
        store_u32(rdram, sc::kDisplayListHead, load_u32(rdram, sc::kDisplayListSaved));
    }
    callv(rdram, ctx, func_8008759C, {view});
}

// ---------------------------------------------------------------------------------------
// Vertex ring and shaded quad.

// Fills the ring entry at the ring index from the point a0 and the colour a1 (either may be
// 0) and advances the index. An index outside the ring starts it again at entry 0.
TARVO_FUNC(func_8009D7C4) {
    const std::uint32_t pos = arg_u32(ctx, 0), colour = arg_u32(ctx, 1);
    std::int32_t idx = load_s32(rdram, sc::kVertexRingIndex);
    if (idx < 0 || idx >= static_cast<std::int32_t>(sc::kRingEntries)) idx = 0;
    const std::uint32_t e = sc::kVertexRing + 16u * static_cast<std::uint32_t>(idx);
    if (pos != 0) {
        const double scale = load_f64(rdram, sc::kPositionScale);
        for (std::uint32_t k = 0; k < 3; ++k)
            store_u16(rdram, e + 2 * k, static_cast<std::uint16_t>(trunc_w_d(static_cast<double>(load_f32(rdram, pos + 4 * k)) * scale)));
    }
    if (colour != 0) {
        const float big = 2147483648.0f;
        for (std::uint32_t k = 0; k < 4; ++k) {
            const float c = load_f32(rdram, colour + 4 * k);
            const std::uint32_t u = c >= big ? (static_cast<std::uint32_t>(trunc_w_s(c - big)) | 0x80000000u)
                                             : static_cast<std::uint32_t>(trunc_w_s(c));
            store_u8(rdram, e + 12 + k, static_cast<std::uint8_t>(u));
        }
    }
    ++idx;
    store_u32(rdram, sc::kVertexRingIndex, idx == static_cast<std::int32_t>(sc::kRingEntries) ? 0u : static_cast<std::uint32_t>(idx));
}

// Builds a matrix (a1, a2 to the builder) and emits its load at the cursor word a0; v0 = the
// builder's result.
TARVO_FUNC(func_8009D59C) {
    const std::uint32_t cursor = arg_u32(ctx, 0), data = arg_u32(ctx, 1), view = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t mat = frame.addr(0x18);
    const std::int32_t r = static_cast<std::int32_t>(callv(rdram, ctx, func_800880F0, {data, mat, view}));
    if (r >= 0) {
        const std::uint32_t fixed = load_u32(rdram, sc::kMatrixCursor);
        callv(rdram, ctx, func_80087F40, {mat, fixed, 0x3F800000u});
        const std::uint32_t c = load_u32(rdram, cursor);
        store_u32(rdram, c, 0x01020040u);
        store_u32(rdram, c + 4, fixed);
        store_u32(rdram, cursor, c + 8);
        store_u32(rdram, sc::kMatrixCursor, fixed + 64);
    }
    set_ret(ctx, static_cast<std::uint32_t>(r));
}

// Emits the vertex-coloured quad of the quad corners and colours at the quad cursor
// (a0 view, a1 object node). A quad that would run past the ring's end starts at entry 0, so
// its four vertices stay together for the one vertex load.
TARVO_FUNC(func_8009D624) {
    const std::uint32_t view = arg_u32(ctx, 0), node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t m = callv(rdram, ctx, func_8007A884, {load_u32(rdram, node + sc::kPayload)});
    callv(rdram, ctx, func_8009D59C, {sc::kQuadGfxCursor, m, view});
    std::int32_t first = load_s32(rdram, sc::kVertexRingIndex);
    if (first < 0 || first > static_cast<std::int32_t>(sc::kRingEntries) - 4) {
        first = 0;
        store_u32(rdram, sc::kVertexRingIndex, 0);
    }
    auto put = [&](std::uint32_t w0, std::uint32_t w1) {
        const std::uint32_t c = load_u32(rdram, sc::kQuadGfxCursor);
        store_u32(rdram, c, w0);
        store_u32(rdram, c + 4, w1);
        store_u32(rdram, sc::kQuadGfxCursor, c + 8);
    };
    put(0xE7000000u, 0);
    put(0xBA001402u, 0);
    put(0xB6000000u, 0xFFFFFFFFu);
    put(0xB7000000u, 0x00000205u);
    put(0xFCFFFFFFu, 0xFFFE793Cu);
    put(0xB900031Du, 0x00504A70u);
    for (std::uint32_t k = 0; k < 4; ++k) callv(rdram, ctx, func_8009D7C4, {sc::kQuadCorners + 12 * k, sc::kQuadColours + 16 * k});
    put(0x0400103Fu, sc::kVertexRing + 16u * static_cast<std::uint32_t>(first));
    put(0xB1000204u, 0x00000406u);
}

// ---------------------------------------------------------------------------------------
// Mirror plane and mirrored view.

// Centre (a0) and unit normal (a1) of the four corners a2.
TARVO_FUNC(func_8009D390) {
    const std::uint32_t centre = arg_u32(ctx, 0), normal = arg_u32(ctx, 1), corners = arg_u32(ctx, 2);
    float c[3];
    for (std::uint32_t k = 0; k < 3; ++k) {
        const float s = ((load_f32(rdram, corners + 4 * k) + load_f32(rdram, corners + 12 + 4 * k)) + load_f32(rdram, corners + 24 + 4 * k)) +
                        load_f32(rdram, corners + 36 + 4 * k);
        c[k] = s * 0.25f;
        store_f32(rdram, centre + 4 * k, c[k]);
    }
    float u[3], v[3];
    for (std::uint32_t k = 0; k < 3; ++k) {
        u[k] = load_f32(rdram, corners + 4 * k) - c[k];
        v[k] = load_f32(rdram, corners + 12 + 4 * k) - c[k];
    }
    float n[3] = {neg_s(u[1] * v[2] - u[2] * v[1]), neg_s(u[2] * v[0] - u[0] * v[2]), neg_s(u[0] * v[1] - u[1] * v[0])};
    const float len = sqrt_s(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len != 0.0f)
        for (float& x : n) x = x / len;
    for (std::uint32_t k = 0; k < 3; ++k) store_f32(rdram, normal + 4 * k, n[k]);
}

// The reflection transform (I - 2nn^T) of the plane through the origin with unit normal a2
// into a0 (a1 is not read).
TARVO_FUNC(func_8009CFB0) {
    const std::uint32_t dst = arg_u32(ctx, 0), n = arg_u32(ctx, 2);
    const float a = load_f32(rdram, n), b = load_f32(rdram, n + 4), c = load_f32(rdram, n + 8);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t rows = frame.addr(0x18);
    callv(rdram, ctx, func_8007A938, {dst});
    const float m[9] = {1.0f - 2.0f * a * a, -2.0f * a * b,       -2.0f * a * c,
                        -2.0f * a * b,       1.0f - 2.0f * b * b, -2.0f * b * c,
                        -2.0f * a * c,       -2.0f * b * c,       1.0f - 2.0f * c * c};
    for (std::uint32_t i = 0; i < 9; ++i) store_f32(rdram, rows + 4 * i, m[i]);
    callv(rdram, ctx, func_8007C6D4, {dst, rows, rows + 12, rows + 24});
}

// The mirrored view: camera transform a0, destination view transform a1, mirrored camera
// position out a2, plane normal a3, plane point sp+0x10; with the optional wobble and tilt.
TARVO_FUNC(func_8009D07C) {
    const std::uint32_t cam = arg_u32(ctx, 0), dst = arg_u32(ctx, 1), pos_out = arg_u32(ctx, 2), n = arg_u32(ctx, 3);
    const std::uint32_t o = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0xE0);
    const std::uint32_t t = frame.addr(0x18), child = frame.addr(0x70), p = frame.addr(0xC8);
    callv(rdram, ctx, func_8007A938, {t});
    callv(rdram, ctx, func_8007AF24, {t, cam});
    callv(rdram, ctx, func_8007D0EC, {t, p});
    float pv[3], nv[3];
    for (std::uint32_t k = 0; k < 3; ++k) {
        pv[k] = load_f32(rdram, p + 4 * k);
        nv[k] = load_f32(rdram, n + 4 * k);
    }
    const float dot = ((pv[0] - load_f32(rdram, o)) * nv[0] + (pv[1] - load_f32(rdram, o + 4)) * nv[1]) + (pv[2] - load_f32(rdram, o + 8)) * nv[2];
    const float kf = -2.0f * dot;
    for (std::uint32_t k = 0; k < 3; ++k) store_f32(rdram, p + 4 * k, pv[k] + kf * nv[k]);
    sc::copy_words(rdram, child, t, sc::kXformSize);
    callv(rdram, ctx, func_8007B4E4, {t, sc::kMirrorTransform, child});
    callv(rdram, ctx, func_8007D0B8, {t, p});
    sc::copy_words(rdram, pos_out, p, 12);
    auto rotate_rows = [&] {
        sc::copy_words(rdram, sc::kMirrorWobble + 4, t + 0x28, 12);
        callv(rdram, ctx, func_80068730, {sc::kMirrorWobble, t + 0x10, t + 0x10});
        callv(rdram, ctx, func_80068730, {sc::kMirrorWobble, t + 0x1C, t + 0x1C});
    };
    if (load_u8(rdram, sc::kMirrorWobbleOn) != 0) {
        const std::int32_t period = load_u8(rdram, sc::kMirrorWobblePeriod);
        const std::int32_t fr = load_s32(rdram, sc::kMirrorWobbleFrame);
        if (fr % (period + 1) == 0)
            store_u32(rdram, sc::kMirrorWobbleSign, static_cast<std::uint32_t>(-load_s32(rdram, sc::kMirrorWobbleSign)));
        const float num = static_cast<float>(load_s32(rdram, sc::kMirrorWobbleSign)) * std::bit_cast<float>(0x40C90FDBu);
        const float step = static_cast<float>(static_cast<double>(num) / (load_f64(rdram, sc::kMirrorStepBase) + static_cast<double>(period)));
        store_u32(rdram, sc::kMirrorWobbleFrame, static_cast<std::uint32_t>(fr + 1));
        store_f32(rdram, sc::kMirrorWobble, load_f32(rdram, sc::kMirrorWobble) + step);
        rotate_rows();
    }
    if (load_u8(rdram, sc::kMirrorTiltOn) != 0) {
        store_f32(rdram, sc::kMirrorWobble, load_f32(rdram, sc::kMirrorTiltAngle));
        rotate_rows();
    }
    callv(rdram, ctx, func_8007A938, {dst});
    callv(rdram, ctx, func_8007AF24, {dst, t});
}

// ---------------------------------------------------------------------------------------
// Scene render with the mirror pass.

// Renders one view's scene (a1 viewport id, a2 view id, a3 view record, sp+0x10 zone node of
// the camera, sp+0x14 pass mask; a0 is passed on to the normal pass). With the mirror on, the
// level is first drawn reflected in the mirror plane inside the plane's screen rectangle and
// the plane is drawn over it.
TARVO_FUNC(func_8009D9D8) {
    const std::uint32_t pass = arg_u32(ctx, 0), view = arg_u32(ctx, 3);
    const std::uint32_t vp = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(arg_u32(ctx, 1))));
    const std::uint32_t vid = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(arg_u32(ctx, 2))));
    const std::uint32_t zone = arg_u32(rdram, ctx, 4), mask = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x248);
    const std::uint32_t setup = frame.addr(0x20);   // 60-byte viewport record
    const std::uint32_t q = frame.addr(0x60);       // word: the view's bound camera
    const std::uint32_t r = frame.addr(0x68);       // 220-byte camera copy
    const std::uint32_t c = frame.addr(0x148);      // 88-byte camera transform
    const std::uint32_t d = frame.addr(0x1A0);      // 88-byte inverse
    const std::uint32_t pos = frame.addr(0x1F8);    // mirrored camera position
    const std::uint32_t sx = frame.addr(0x204), sy = frame.addr(0x208), word = frame.addr(0x20C);
    const std::uint32_t scratch = frame.addr(0x210);

    store_u16(rdram, sc::kMirrorPassActive, 0);
    if (load_u8(rdram, sc::kMirrorOn) == 0) {
        store_u32(rdram, sc::kMirrorFrame, 0);
    } else {
        const bool first = load_s32(rdram, sc::kMirrorFrame) == 0;
        if (first) {
            store_u32(rdram, sc::kMirrorZone, zone);
            const std::uint32_t marked = callv(rdram, ctx, func_8002AB50, {});
            // No marked object: no object node to keep (its word would be read at address 4).
            store_u32(rdram, sc::kMirrorObject, marked != 0 ? callv(rdram, ctx, func_8002AB48, {marked}) : 0u);
        }
        std::uint32_t saved[4];
        for (std::uint32_t k = 0; k < 4; ++k) saved[k] = load_u32(rdram, view + 0x38 + 4 * k);
        store_u16(rdram, sc::kMirrorPassActive, 1);
        callv(rdram, ctx, func_80083270, {vp, setup});
        if (first) {
            callv(rdram, ctx, func_8009D390, {sc::kMirrorCentre, sc::kMirrorNormal, sc::kQuadCorners});
            callv(rdram, ctx, func_8009CFB0, {sc::kMirrorTransform, 0, sc::kMirrorNormal});
        }
        callv(rdram, ctx, func_800946CC, {vp, vid, q});
        callv(rdram, ctx, func_800944F8, {r, load_u32(rdram, q)});
        callv(rdram, ctx, func_80094594, {r, c});
        frame.set_arg(rdram, 4, sc::kMirrorCentre);
        callv(rdram, ctx, func_8009D07C, {c, c, pos, sc::kMirrorNormal});
        callv(rdram, ctx, func_800945E0, {r, c});
        if (load_u8(rdram, sc::kMirrorZoomOn) != 0) {
            std::uint8_t depth = load_u8(rdram, sc::kMirrorZoomDepth);
            if (depth == 0) depth = 1;
            if (depth > 9) depth = 9;
            store_u8(rdram, sc::kMirrorZoomDepth, depth);
            const std::int32_t n = load_u8(rdram, sc::kMirrorZoomPeriod), cnt = load_s32(rdram, sc::kMirrorZoomFrame);
            std::int32_t g = cnt % (n + 1);
            if (g == 0) store_u32(rdram, sc::kMirrorZoomSign, static_cast<std::uint32_t>(-load_s32(rdram, sc::kMirrorZoomSign)));
            if (load_s32(rdram, sc::kMirrorZoomSign) == -1) g = n - g;
            const double za = load_f64(rdram, sc::kZoomA), zj = load_f64(rdram, sc::kZoomJ), zk = load_f64(rdram, sc::kZoomK);
            const float s = static_cast<float>(zk * (zj - (za * static_cast<double>(depth) * static_cast<double>(g)) / (static_cast<double>(n) + zj)));
            store_f32(rdram, r + 0x64, s);
            store_f32(rdram, r + 0xD8, load_f32(rdram, r + 0x68) / s);
            store_u32(rdram, sc::kMirrorZoomFrame, static_cast<std::uint32_t>(cnt + 1));
        }
        if (load_u8(rdram, sc::kMirrorFovOn) != 0) {
            const float h = load_f32(rdram, sc::kMirrorFov) * std::bit_cast<float>(0x3F490FDBu);
            store_f32(rdram, r + 0x64, h);
            store_f32(rdram, r + 0xD8, load_f32(rdram, r + 0x68) / h);
        }
        callv(rdram, ctx, func_80094660, {vp, vid, r});

        // Scissor to the plane's screen rectangle (quarter pixels).
        callv(rdram, ctx, func_8009F2E8, {zone});
        callv(rdram, ctx, func_8007EC00, {view, fpr_u32(ctx, 0)});
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (std::uint32_t k = 0; k < 4; ++k) {
            callv(rdram, ctx, func_80087058, {r, sc::kQuadCorners + 12 * k, sx, sy});
            const std::int32_t x = load_s32(rdram, sx), y = load_s32(rdram, sy);
            if (k == 0 || x < x0) x0 = x;
            if (k == 0 || y < y0) y0 = y;
            if (k == 0 || x > x1) x1 = x;
            if (k == 0 || y > y1) y1 = y;
        }
        auto q4 = [](std::int32_t v) { return (static_cast<std::uint32_t>(std::max(v, 0)) * 4u) & 0xFFFu; };
        const std::uint32_t cur = load_u32(rdram, sc::kMainGfxCursor);
        store_u32(rdram, cur, 0xED000000u | (q4(x0) << 12) | q4(y0));
        store_u32(rdram, cur + 4, (q4(x1) << 12) | q4(y1));
        store_u32(rdram, sc::kMainGfxCursor, cur + 8);

        // The mirrored scene and the frame's graphics work so far.
        callv(rdram, ctx, func_8009CD48, {scratch, view, zone, mask & ~0x80000u});
        callv(rdram, ctx, func_800B46A4, {view});
        for (std::uint32_t k = 0; k < 4; ++k) store_u32(rdram, view + 0x38 + 4 * k, saved[k]);
        call_func(func_80087D88, rdram, ctx);
        call_func(func_80087D80, rdram, ctx);
        call_func(func_8003C870, rdram, ctx);
        auto step_failed = [&](std::uint32_t code) {
            callv(rdram, ctx, func_80078054, {0});
            frame.set_arg(rdram, 4, 0xFFFFFFFFu);
            frame.set_arg(rdram, 5, 255);
            frame.set_arg(rdram, 6, 255);
            frame.set_arg(rdram, 7, 0);
            callv(rdram, ctx, func_800781BC, {48, load_u8(rdram, sc::kGfxModuleId), 0, code});
        };
        if (callv(rdram, ctx, func_80083678, {}) == 0) step_failed(43);
        // The frame begin takes the display (the viewport id) in a0.
        if (callv(rdram, ctx, func_80083698, {vp, 254}) == 0) step_failed(44);
        if (callv(rdram, ctx, func_80082D04, {vp, vid, 2}) == 0) step_failed(41);
        callv(rdram, ctx, func_800946CC, {vp, vid, q});
        callv(rdram, ctx, func_80094660, {vp, vid, load_u32(rdram, q)});
        // The view's render state refreshes the view record itself.
        if (callv(rdram, ctx, func_8008352C, {vp, vid, view, word}) == 0) step_failed(42);
        callv(rdram, ctx, func_800A0F58, {view});
        store_u32(rdram, sc::kQuadGfxCursor, load_u32(rdram, sc::kMainGfxCursor));
        callv(rdram, ctx, func_8009D624, {view, load_u32(rdram, sc::kMirrorObject)});
        store_u32(rdram, sc::kMainGfxCursor, load_u32(rdram, sc::kQuadGfxCursor));
        store_u32(rdram, sc::kMirrorFrame, load_u32(rdram, sc::kMirrorFrame) + 1);
    }

    if (load_s32(rdram, sc::kViewFlip) != 0) {
        callv(rdram, ctx, func_800946CC, {0, 0, q});
        callv(rdram, ctx, func_80094594, {load_u32(rdram, q), c});
        callv(rdram, ctx, func_8007A938, {d});
        callv(rdram, ctx, func_8007AF24, {d, c});
        store_f32(rdram, sc::kMirrorWobble, std::bit_cast<float>(0x40490FDBu));  // pi
        sc::copy_words(rdram, sc::kMirrorWobble + 4, d + 0x28, 12);
        callv(rdram, ctx, func_80068730, {sc::kMirrorWobble, d + 0x10, d + 0x10});
        callv(rdram, ctx, func_80068730, {sc::kMirrorWobble, d + 0x1C, d + 0x1C});
        callv(rdram, ctx, func_8007A938, {c});
        callv(rdram, ctx, func_8007AF24, {c, d});
        callv(rdram, ctx, func_800945E0, {load_u32(rdram, q), c});
        callv(rdram, ctx, func_80094660, {0, 0, load_u32(rdram, q)});
    }

    callv(rdram, ctx, func_8009F2E8, {zone});
    callv(rdram, ctx, func_8007EC00, {view, fpr_u32(ctx, 0)});
    callv(rdram, ctx, func_8009CD48, {pass, view, zone, mask});
    callv(rdram, ctx, func_800B46A4, {view});
}
