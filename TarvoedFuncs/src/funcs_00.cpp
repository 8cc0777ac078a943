// Translated game functions, file 0 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"
#include "game_addresses.hpp"
#include "game_calls.hpp"

using namespace tarvo::kit;
using namespace tarvoed::addr;
using namespace tarvoed::calls;

// Boot-side game code: the last-in first-out game heap and its pointer records, the
// cartridge reads with their decompressor, and the resource directory.

#include <cstdint>

namespace {

// Game heap words.
constexpr std::uint32_t kMarkPtr = 0x80021FD8u, kLowestMark = 0x80021F80u, kPeakTop = 0x80021FD4u;
constexpr std::uint32_t kRecordPtr = 0x8001D220u;
constexpr std::uint32_t kAssetBase = 0x693750u;

// The game's error report: its print routine (which prints nothing) with up to four words.
void report(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t x0, std::uint32_t x1 = 0, std::uint32_t x2 = 0,
            std::uint32_t x3 = 0) {
    set_reg(ctx, a0, x0);
    set_reg(ctx, a1, x1);
    set_reg(ctx, a2, x2);
    set_reg(ctx, a3, x3);
    call_func(func_800034F0, rdram, ctx);
}
// Report of a source line, then the game's fatal stop.
void fatal_line(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t line) {
    report(rdram, ctx, 0, 0, line);
    call_func(func_8008498C, rdram, ctx);
}

}  // namespace

// Reads the section-2 code and data from the cartridge to their console address.
TARVO_FUNC(func_80000B30) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80002748, {0xC0B10u, 0xCC000u, 0x800F2900u, 0});
}

// Fills section 2's range with the marker byte 254.
TARVO_FUNC(func_80000B64) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800162C0, {0x800F2900u, 254, 46560});
}

// First decompressor: a most-significant-bit-first stream of literals and back references.
TARVO_FUNC(func_80001230) {
    std::uint32_t src = arg_u32(ctx, 0);
    const std::uint32_t dst = arg_u32(ctx, 1), count_out = arg_u32(ctx, 2);
    std::uint32_t out = dst;
    std::uint32_t cur = 0;
    int left = 0;  // bits left in `cur`
    auto bits = [&](int n) {
        std::uint32_t v = 0;
        while (n-- > 0) {
            if (left == 0) {
                cur = load_u8(rdram, src++);
                left = 8;
            }
            v = (v << 1) | ((cur >> --left) & 1u);
        }
        return v;
    };
    for (;;) {
        if (bits(1)) {
            store_u8(rdram, out++, static_cast<std::uint8_t>(bits(8)));
            continue;
        }
        const std::uint32_t d = bits(10);
        if (d == 0) break;
        const std::uint32_t n = bits(5) + 2;
        for (std::uint32_t i = 0; i < n; ++i, ++out) store_u8(rdram, out, load_u8(rdram, out - d));
    }
    store_u32(rdram, count_out, out - dst);
}

// Runs the first decompressor with a count word on the stack.
TARVO_FUNC(func_80001548) {
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_80001230, {arg_u32(ctx, 0), arg_u32(ctx, 1), frame.addr(0x18)});
}

// Empties the pointer-record stack.
TARVO_FUNC(func_80001570) {
    const std::uint32_t start = load_u32(rdram, kRecordStart);
    store_u32(rdram, kRecordPtr, start);
    set_ret(ctx, start);
}

namespace {
void push_record(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t ptr, std::uint16_t id, std::uint16_t type) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t rec = load_u32(rdram, kRecordPtr) - 8;
    callv(rdram, ctx, func_80002680, {rec});
    store_u32(rdram, kRecordPtr, rec);
    store_u32(rdram, rec, ptr);
    store_u16(rdram, rec + 4, id);
    store_u16(rdram, rec + 6, type);
}
}  // namespace

// Pushes a frame boundary record.
TARVO_FUNC(func_80001584) { push_record(rdram, ctx, 0, 0xFFFF, 0xFFFF); }

// Pushes a pointer record (pointer address, type, id).
TARVO_FUNC(func_800015C8) {
    push_record(rdram, ctx, arg_u32(ctx, 0), static_cast<std::uint16_t>(arg_u32(ctx, 2)), static_cast<std::uint16_t>(arg_u32(ctx, 1)));
}

// Pops a pointer record: its address, or 0 when the stack is empty.
TARVO_FUNC(func_8000162C) {
    const std::uint32_t rp = load_u32(rdram, kRecordPtr);
    if (rp == load_u32(rdram, kRecordStart)) return set_ret(ctx, 0);
    store_u32(rdram, kRecordPtr, rp + 8);
    set_ret(ctx, rp);
}

// Refills the pointers of the records down to the last frame boundary.
TARVO_FUNC(func_80001660) {
    StackFrame frame(ctx, 0x20);
    for (;;) {
        call_func(func_8000162C, rdram, ctx);
        const std::uint32_t rec = ret_u32(ctx);
        if (rec == 0) return;
        const std::uint32_t ptr = load_u32(rdram, rec);
        if (ptr == 0) return;
        store_u32(rdram, ptr, callv(rdram, ctx, func_80001D04, {load_u16(rdram, rec + 6), load_u16(rdram, rec + 4)}));
    }
}

// Cartridge read into any destination alignment: the head through an aligned stack buffer.
TARVO_FUNC(func_800016B4) {
    std::uint32_t d = arg_u32(ctx, 0);
    const std::uint32_t c = arg_u32(ctx, 1), n = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t buf = frame.addr(0x18);
    std::uint32_t k = d & 7u;
    if (k != 0) {
        const std::uint32_t head = 8 - k;
        callv(rdram, ctx, func_80002748, {c, c + head, buf, 0});
        callv(rdram, ctx, func_8000C12C, {d, buf, head});
        d += head;
        k = head;
    }
    if (k < n) callv(rdram, ctx, func_80002748, {c + k, c + n, d, 0});
}

// Asset read: plain, or (bit 30) compressed with a size word in front.
TARVO_FUNC(func_80001768) {
    const std::uint32_t d = arg_u32(ctx, 0), r = arg_u32(ctx, 1), n = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    if (!(r & 0x40000000u)) {
        callv(rdram, ctx, func_800016B4, {d, r + kAssetBase, n});
        return;
    }
    const std::uint32_t at = (r & ~0x40000000u) + kAssetBase;
    const std::uint32_t size_word = frame.addr(0x18);
    callv(rdram, ctx, func_800016B4, {size_word, at, 4});
    const std::uint32_t size = load_u32(rdram, size_word);
    const std::uint32_t block = callv(rdram, ctx, func_80002424, {size, 4});
    callv(rdram, ctx, func_800016B4, {block, at + 4, size});
    callv(rdram, ctx, func_80001548, {block, d});
    callv(rdram, ctx, func_800025B8, {block});
}

// Round up to a power-of-two alignment.
TARVO_FUNC(func_80002410) {
    const std::uint32_t v = arg_u32(ctx, 0), al = arg_u32(ctx, 1);
    set_ret(ctx, (v + al - 1) & ~(al - 1));
}

// Heap allocation: saves the top on the mark stack, then takes an aligned block.
TARVO_FUNC(func_80002424) {
    const std::uint32_t size = arg_u32(ctx, 0), align = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t mark = load_u32(rdram, kMarkPtr) - 4;
    store_u32(rdram, kMarkPtr, mark);
    if (mark < load_u32(rdram, kLowestMark)) store_u32(rdram, kLowestMark, mark);
    if (load_u32(rdram, kLowestMark) < load_u32(rdram, kHeapBase)) {
        report(rdram, ctx, 0);
        fatal_line(rdram, ctx, 64);
        return;
    }
    const std::uint32_t top = load_u32(rdram, kHeapTop);
    store_u32(rdram, mark, top);
    const std::uint32_t block = callv(rdram, ctx, func_80002410, {top, align});
    const std::uint32_t new_top = block + size;
    store_u32(rdram, kHeapTop, new_top);
    if (new_top > load_u32(rdram, kPeakTop)) store_u32(rdram, kPeakTop, new_top);
    const std::uint32_t screen = 2 * load_u32(rdram, kDisplayWidth) * load_u32(rdram, kDisplayHeight);
    const std::uint32_t limit_base = load_u32(rdram, kLimitBase);
    if (new_top > limit_base + screen) {
        report(rdram, ctx, 0, top);
        report(rdram, ctx, 0, limit_base, new_top - limit_base - screen);
        fatal_line(rdram, ctx, 81);
        return;
    }
    set_ret(ctx, block);
}

// Frees the most recent block (only by the address its allocation returned).
TARVO_FUNC(func_800025B8) {
    const std::uint32_t block = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t mark = load_u32(rdram, kMarkPtr);
    const std::uint32_t saved = load_u32(rdram, mark);
    if (block < saved || saved + 15 < block) {
        fatal_line(rdram, ctx, 101);
        return;
    }
    store_u32(rdram, kMarkPtr, mark + 4);
    store_u32(rdram, kHeapTop, saved);
}

// Starts the heap after its 4096-byte mark stack.
TARVO_FUNC(func_80002630) {
    const std::uint32_t start = load_u32(rdram, kHeapBase) + 4096;
    store_u32(rdram, kHeapTop, start);
    store_u32(rdram, kMarkPtr, start);
    store_u32(rdram, kLowestMark, start);
    set_ret(ctx, start);
}

// ---------------------------------------------------------------------------------------
// Resource directory.

namespace {

constexpr std::uint32_t kDirBase = 0x11801B0u;
constexpr std::uint32_t kCommonValues = 0x8001A198u, kCommonKeys = 0x8001A19Cu, kCommonCount = 0x80021FCCu;
constexpr std::uint32_t kLevelDir = 0x8001A194u, kLevelCount = 0x800208E0u;
constexpr std::uint32_t kSelTable = 0x8001A1A0u, kSelCount = 0x800208E4u;
constexpr std::uint32_t kCommonLoaded = 0x8001A1A4u, kNesting = 0x8001A1A6u, kFirstPending = 0x8001A190u;
constexpr std::uint32_t kRecordTable = 0x80021FDCu;

// Selects the directory for (type, id) through halfwords in the caller's frame; returns
// the id as the selection left it (bit 15 cleared where it picks the common directory).
std::uint16_t select_dir(std::uint8_t* rdram, cpu_context* ctx, const StackFrame& frame, std::uint16_t type,
                         std::uint16_t id) {
    const std::uint32_t pt = frame.addr(0x18), pi = frame.addr(0x1A);
    store_u16(rdram, pt, type);
    store_u16(rdram, pi, id);
    callv(rdram, ctx, func_8000194C, {pt, pi});
    return load_u16(rdram, pi);
}
// The address of an entry's value in the selected directory, or 0 when there is none.
std::uint32_t entry_addr(std::uint8_t* rdram, cpu_context* ctx, std::uint16_t type, std::uint16_t id) {
    return callv(rdram, ctx, func_80001A2C, {type, id});
}
void free_block(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t holder) {
    const std::uint32_t block = load_u32(rdram, holder);
    if (block != 0) callv(rdram, ctx, func_800025B8, {block});
    store_u32(rdram, holder, 0);
}

}  // namespace

// Loads directory n (-2 the common one, 0 and up a level's).
TARVO_FUNC(func_80001A80) {
    const std::int32_t n = arg_s32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t header = frame.addr(0x18);
    const std::uint32_t at = kDirBase + 0x14u + 8u * static_cast<std::uint32_t>(n);
    callv(rdram, ctx, func_80002748, {at, at + 8, header, 0});
    const std::uint32_t offset = load_u32(rdram, header), count = load_u32(rdram, header + 4);
    if (n == -2) {
        const bool loaded = load_u8(rdram, kCommonLoaded) != 0;
        if (!loaded) store_u32(rdram, kCommonValues, callv(rdram, ctx, func_80002424, {count * 4, 8}));
        store_u32(rdram, kCommonKeys, callv(rdram, ctx, func_80002424, {count * 4, 8}));
        store_u32(rdram, kCommonCount, count);
        const std::uint32_t tmp = callv(rdram, ctx, func_80002424, {count * 8, 8});
        callv(rdram, ctx, func_80002748, {kDirBase + offset, kDirBase + offset + count * 8, tmp, 0});
        const std::uint32_t values = load_u32(rdram, kCommonValues), keys = load_u32(rdram, kCommonKeys);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!loaded) store_u32(rdram, values + 4 * i, load_u32(rdram, tmp + 8 * i));
            store_u32(rdram, keys + 4 * i, load_u32(rdram, tmp + 8 * i + 4));
        }
        callv(rdram, ctx, func_800025B8, {tmp});
    } else {
        // Every other number is a level directory (the boot loads number -1).
        const std::uint32_t table = callv(rdram, ctx, func_80002424, {count * 8, 8});
        store_u32(rdram, kLevelDir, table);
        store_u32(rdram, kLevelCount, count);
        callv(rdram, ctx, func_80002748, {kDirBase + offset, kDirBase + offset + count * 8, table, 0});
    }
    store_u8(rdram, kCommonLoaded, 1);
}

// Binary search by (type, id); the common table is searched in its keys.
TARVO_FUNC(func_8000185C) {
    const std::uint32_t table = arg_u32(ctx, 0), count = arg_u32(ctx, 1);
    const std::uint16_t type = static_cast<std::uint16_t>(arg_u32(ctx, 2)), id = static_cast<std::uint16_t>(arg_u32(ctx, 3));
    const bool common = table == load_u32(rdram, kCommonValues);
    const std::uint32_t keys = common ? load_u32(rdram, kCommonKeys) : table + 4;
    const std::uint32_t stride = common ? 4 : 8;
    std::uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const std::uint16_t t = load_u16(rdram, keys + stride * mid), i = load_u16(rdram, keys + stride * mid + 2);
        if (t == type && i == id) return set_ret(ctx, mid);
        if (type < t || (type == t && id < i))
            hi = mid;
        else
            lo = mid + 1;
    }
    set_ret(ctx, 0xFFFFFFFFu);
}

// Selects the common or the level directory for (type, id).
TARVO_FUNC(func_8000194C) {
    const std::uint32_t pt = arg_u32(ctx, 0), pi = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint16_t type = load_u16(rdram, pt), id = load_u16(rdram, pi);
    bool common;
    if (id & 0x8000u) {
        store_u16(rdram, pi, id & 0x7FFFu);
        common = true;
    } else if (type == 7) {
        common = static_cast<std::int32_t>(callv(rdram, ctx, func_8000185C, {load_u32(rdram, kCommonValues),
                                                 load_u32(rdram, kCommonCount), 7, id})) >= 0;
    } else {
        common = false;
    }
    store_u32(rdram, kSelTable, load_u32(rdram, common ? kCommonValues : kLevelDir));
    store_u32(rdram, kSelCount, load_u32(rdram, common ? kCommonCount : kLevelCount));
}

// Address of the value of (type, id) in the selected directory. A missing entry gives 0
// instead of the address before the table.
TARVO_FUNC(func_80001A2C) {
    const std::uint32_t type = arg_u32(ctx, 0) & 0xFFFFu, id = arg_u32(ctx, 1) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t table = load_u32(rdram, kSelTable);
    const std::int32_t index =
        static_cast<std::int32_t>(callv(rdram, ctx, func_8000185C, {table, load_u32(rdram, kSelCount), type, id}));
    if (index < 0) return set_ret(ctx, 0);
    const std::uint32_t stride = table == load_u32(rdram, kCommonValues) ? 4 : 8;
    set_ret(ctx, table + stride * static_cast<std::uint32_t>(index));
}

// The value of (type, id) in the selected directory (0 when missing).
TARVO_FUNC(func_80001C64) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t at = entry_addr(rdram, ctx, static_cast<std::uint16_t>(arg_u32(ctx, 0)), static_cast<std::uint16_t>(arg_u32(ctx, 1)));
    set_ret(ctx, at == 0 ? 0 : load_u32(rdram, at));
}

// Selects the directory, then the value of (type, id).
TARVO_FUNC(func_80001C88) {
    const std::uint16_t type = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    const std::uint16_t id = select_dir(rdram, ctx, frame, type, static_cast<std::uint16_t>(arg_u32(ctx, 1)));
    callv(rdram, ctx, func_80001C64, {type, id});
}

// The value of (type, id) when it is a console address (resource loaded), else 0.
TARVO_FUNC(func_80001D04) {
    const std::uint16_t type = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    const std::uint16_t id = select_dir(rdram, ctx, frame, type, static_cast<std::uint16_t>(arg_u32(ctx, 1)));
    const std::uint32_t v = callv(rdram, ctx, func_80001C64, {type, id});
    set_ret(ctx, (v & 0x80000000u) ? v : 0);
}

// Stores a new value for (type, id).
TARVO_FUNC(func_80002354) {
    const std::uint16_t type = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    const std::uint32_t value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint16_t id = select_dir(rdram, ctx, frame, type, static_cast<std::uint16_t>(arg_u32(ctx, 1)));
    const std::uint32_t at = entry_addr(rdram, ctx, type, id);
    if (at != 0) store_u32(rdram, at, value);
}

// Loads `size` bytes of (type, id) into a new heap block aligned to 8.
TARVO_FUNC(func_80001E58) {
    const std::uint16_t type = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    const std::uint32_t size = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint16_t id = select_dir(rdram, ctx, frame, type, static_cast<std::uint16_t>(arg_u32(ctx, 1)));
    const std::uint32_t at = entry_addr(rdram, ctx, type, id);
    const std::uint32_t value = at == 0 ? 0 : load_u32(rdram, at);
    const std::uint32_t block = callv(rdram, ctx, func_80002424, {size, 8});
    if (at != 0) callv(rdram, ctx, func_80001768, {block, value, size});
    set_ret(ctx, block);
}

// Allocates a block aligned to 8 and loads (type, id) into it, optionally replacing its value.
TARVO_FUNC(func_80001DF4) {
    const std::uint16_t type = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    const std::uint32_t value = arg_u32(ctx, 2), size = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    const std::uint16_t id = select_dir(rdram, ctx, frame, type, static_cast<std::uint16_t>(arg_u32(ctx, 1)));
    const std::uint32_t block = callv(rdram, ctx, func_80002424, {size, 8});
    frame.set_arg(rdram, 4, size);
    callv(rdram, ctx, func_80001D48, {type, id, value, block});
    set_ret(ctx, block);
}

// Loads (type, id) into a given destination.
TARVO_FUNC(func_80001D9C) {
    const std::uint16_t type = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    const std::uint32_t dst = arg_u32(ctx, 2), size = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    const std::uint16_t id = select_dir(rdram, ctx, frame, type, static_cast<std::uint16_t>(arg_u32(ctx, 1)));
    frame.set_arg(rdram, 4, size);
    callv(rdram, ctx, func_80001D48, {type, id, 0, dst});
    set_ret(ctx, dst);
}

// Loads (type, id) of the selected directory into a3, storing a2 as its new value when not 0.
TARVO_FUNC(func_80001D48) {
    const std::uint16_t type = static_cast<std::uint16_t>(arg_u32(ctx, 0)), id = static_cast<std::uint16_t>(arg_u32(ctx, 1));
    const std::uint32_t value = arg_u32(ctx, 2), dst = arg_u32(ctx, 3), size = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t at = entry_addr(rdram, ctx, type, id);
    if (at != 0) {
        const std::uint32_t old = load_u32(rdram, at);
        if (value != 0) store_u32(rdram, at, value);
        callv(rdram, ctx, func_80001768, {dst, old, size});
    }
    set_ret(ctx, dst);
}

// Word a1 of the asset that record a0 of the record table names.
TARVO_FUNC(func_80001CBC) {
    const std::uint32_t rec = arg_u32(ctx, 0), index = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t value = load_u32(rdram, load_u32(rdram, kRecordTable) + 8 * rec);
    const std::uint32_t buf = frame.addr(0x18);
    callv(rdram, ctx, func_80001768, {buf, value + 4 * index, 4});
    set_ret(ctx, load_u32(rdram, buf));
}

// Number of words of record a0 of the record table.
TARVO_FUNC(func_80001838) {
    const std::uint32_t rec = arg_u32(ctx, 0);
    set_ret(ctx, static_cast<std::uint16_t>(load_u32(rdram, load_u32(rdram, kRecordTable) + 8 * rec + 4) / 4));
}

namespace {
// Loads the 36-byte resource (0, 0x8000), then the table it names, into `holder`.
void load_named_table(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t id_off, std::uint32_t count_off,
                      std::uint16_t type, std::uint32_t entry_size, std::uint32_t holder) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t head = callv(rdram, ctx, func_80001E58, {0, 0x8000, 36});
    const std::uint16_t id = load_u16(rdram, head + id_off), count = load_u16(rdram, head + count_off);
    callv(rdram, ctx, func_800025B8, {head});
    if (id == 0xFFFF) {
        store_u32(rdram, holder, 0);
        return;
    }
    store_u32(rdram, holder, callv(rdram, ctx, func_80001E58, {type, id | 0x8000u, count * entry_size}));
}
}  // namespace

TARVO_FUNC(func_80002154) { load_named_table(rdram, ctx, 26, 30, 127, 12, 0x80026010u); }

TARVO_FUNC(func_800021D0) { load_named_table(rdram, ctx, 28, 32, 128, 6, 0x80026528u); }

// Loads resource (127, id) with a2 words, then its named table.
TARVO_FUNC(func_8000224C) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    const std::uint32_t count = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, 0x80021F70u, callv(rdram, ctx, func_80001E58, {127, id, count * 4}));
    call_func(func_80002154, rdram, ctx);
}

// Loads resource (128, id) with a2 halfwords, then its named table.
TARVO_FUNC(func_8000228C) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    const std::uint32_t count = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, 0x80021F84u, callv(rdram, ctx, func_80001E58, {128, id, count * 2}));
    call_func(func_800021D0, rdram, ctx);
}

TARVO_FUNC(func_800022CC) {
    StackFrame frame(ctx, 0x18);
    free_block(rdram, ctx, 0x80026010u);
    free_block(rdram, ctx, 0x80021F70u);
}

TARVO_FUNC(func_80002310) {
    StackFrame frame(ctx, 0x18);
    free_block(rdram, ctx, 0x80026528u);
    free_block(rdram, ctx, 0x80021F84u);
}

// Prepares the directories: the common one, the record table and the pointer-record area.
TARVO_FUNC(func_80001ED0) {
    StackFrame frame(ctx, 0x28);
    store_u8(rdram, kNesting, static_cast<std::uint8_t>(load_u8(rdram, kNesting) + 1));
    const bool first = load_u32(rdram, kFirstPending) != 0;
    if (!first) call_func(func_80084C18, rdram, ctx);
    callv(rdram, ctx, func_80001A80, {static_cast<std::uint32_t>(-2)});
    const std::uint32_t table = callv(rdram, ctx, func_80002424, {1320, 4});
    store_u32(rdram, kRecordTable, table);
    callv(rdram, ctx, func_80001768, {table, 0, 1320});
    callv(rdram, ctx, func_80002658, {first ? 0x3000u : 3072u});
    store_u32(rdram, kFirstPending, 0);
}

// Releases the directories in the reverse order of their allocations.
TARVO_FUNC(func_80002398) {
    StackFrame frame(ctx, 0x18);
    store_u8(rdram, kNesting, static_cast<std::uint8_t>(load_u8(rdram, kNesting) - 1));
    if (load_u32(rdram, kLevelDir) != 0) free_block(rdram, ctx, kLevelDir);
    call_func(func_800026DC, rdram, ctx);
    free_block(rdram, ctx, kRecordTable);
    free_block(rdram, ctx, kCommonKeys);
}

// ---------------------------------------------------------------------------------------
// Boot and the start-up threads.

namespace {

constexpr std::uint32_t kTvType = 0x80000300u, kModeCopy = 0x80026018u;
constexpr std::uint32_t kResetQueue = 0x8001D208u;

void create_thread(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t record, std::uint32_t id, std::uint32_t entry,
                   std::uint32_t stack, std::uint32_t priority) {
    StackFrame frame(ctx, 0x20);
    set_reg(ctx, a0, record);
    set_reg(ctx, a1, id);
    set_reg(ctx, a2, entry);
    set_reg(ctx, a3, 0);
    frame.set_arg(rdram, 4, stack);
    frame.set_arg(rdram, 5, priority);
    call_func(osCreateThread_tarvo, rdram, ctx);
}
void start_thread(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t record) {
    set_reg(ctx, a0, record);
    call_func(osStartThread_tarvo, rdram, ctx);
}
// The 80-byte video mode record copied 16 bytes at a time.
void copy_mode(std::uint8_t* rdram, std::uint32_t src) {
    for (std::uint32_t i = 0; i < 80; i += 4) store_u32(rdram, kModeCopy + i, load_u32(rdram, src + i));
}
void float_noop_one(std::uint8_t* rdram, cpu_context* ctx) {
    set_fpr_u32(ctx, 12, 0x3F800000u);  // 1.0
    call_func(os_float_noop_entry, rdram, ctx);
}
void create_queue(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t queue, std::uint32_t msgs, std::uint32_t count) {
    set_reg(ctx, a0, queue);
    set_reg(ctx, a1, msgs);
    set_reg(ctx, a2, count);
    call_func(osCreateMesgQueue_tarvo, rdram, ctx);
}

}  // namespace

// Boot entry: clears the BSS, sets the boot stack and goes on at the console start.
TARVO_FUNC(func_80000400) {
    for (std::uint32_t p = 0x8001D1F0u, n = 0x9B90; n != 0; p += 8, n -= 8) {
        store_u32(rdram, p, 0);
        store_u32(rdram, p + 4, 0);
    }
    set_reg(ctx, sp, 0x80021940u);
    call_vram(rdram, ctx, 0x80000450u);
}

// Console start: audio frequency, then the idle thread.
TARVO_FUNC(func_80000450) {
    StackFrame frame(ctx, 0x20);
    call_func(os_noop_entry, rdram, ctx);
    call_func(os_noop_entry, rdram, ctx);
    set_reg(ctx, a0, 22050);
    call_func(osAiSetFrequency_tarvo, rdram, ctx);
    store_u32(rdram, 0x8001A150u, ret_u32(ctx));
    create_thread(rdram, ctx, 0x80026530u, 1, 0x800004C0u, 0x800261E0u, 0);
    start_thread(rdram, ctx, 0x80026530u);
}

// Idle thread: cartridge manager and memory map, video mode copy, reset queue, then the
// reset and main threads; then the idle routine.
TARVO_FUNC(func_800004C0) {
    StackFrame frame(ctx, 0x28);
    call_func(func_80002700, rdram, ctx);
    call_func(func_80002BD0, rdram, ctx);
    callv(rdram, ctx, os_noop_entry, {254});
    switch (load_u32(rdram, kTvType)) {
    case 1: copy_mode(rdram, 0x8001A4E0u); break;
    case 2: copy_mode(rdram, 0x8001ADA0u); break;
    case 0: copy_mode(rdram, 0x8001A940u); break;
    default: break;
    }
    create_queue(rdram, ctx, kResetQueue, 0x8001D1F0u, 5);
    callv(rdram, ctx, osSetEventMesg_tarvo, {14, kResetQueue, 555});
    create_thread(rdram, ctx, 0x80026BB8u, 14, 0x80000804u, 0x80021F70u, 14);
    start_thread(rdram, ctx, 0x80026BB8u);
    create_thread(rdram, ctx, 0x80026200u, 3, 0x8000086Cu, 0x80026010u, 8);
    start_thread(rdram, ctx, 0x80026200u);
    idle_loop(rdram);
}

// Boot video mode for the TV type.
TARVO_FUNC(func_800006E8) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t tv = load_u32(rdram, kTvType);
    const std::uint32_t mode = tv == 1 ? 0x8001A4E0u : tv == 0 ? 0x8001A940u : 0x8001ADA0u;
    callv(rdram, ctx, osViSetMode_tarvo, {mode});
    copy_mode(rdram, mode);
}

// Reset thread: waits for the pre-reset message 555, then blanks the screen and idles.
TARVO_FUNC(func_80000804) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t msg = frame.addr(0x18);
    do {
        callv(rdram, ctx, osRecvMesg_tarvo, {kResetQueue, msg, 1});
    } while (load_u32(rdram, msg) != 555);
    call_func(func_800006E8, rdram, ctx);
    float_noop_one(rdram, ctx);
    vi_black(rdram, ctx, 1);
    idle_loop(rdram);
}

// Main thread: loads sections 1 and 2, prepares the heap, directory and tables, the
// controller pak and the video mode, and runs the game's main function.
TARVO_FUNC(func_8000086C) {
    StackFrame frame(ctx, 0xD0);
    const std::uint32_t q1 = frame.addr(0x20), m1 = frame.addr(0x38), q2 = frame.addr(0x40), m2 = frame.addr(0x58);
    const std::uint32_t pfs = frame.addr(0x60);
    float_noop_one(rdram, ctx);
    vi_black(rdram, ctx, 1);
    create_queue(rdram, ctx, q1, m1, 1);
    callv(rdram, ctx, osViSetEvent_tarvo, {q1, 0, 1});
    create_queue(rdram, ctx, q2, m2, 1);
    callv(rdram, ctx, osSetEventMesg_tarvo, {5, q2, 1});
    store_u32(rdram, 0x80022008u, 0x80026D80u);
    callv(rdram, ctx, func_80002748, {0x1DDF0u, 0xC0B10u, 0x80026D80u, 0});
    call_func(func_80000B30, rdram, ctx);
    callv(rdram, ctx, func_800F4214, {q1});
    call_func(func_80002630, rdram, ctx);
    call_func(func_80001ED0, rdram, ctx);
    callv(rdram, ctx, func_80001A80, {static_cast<std::uint32_t>(-1)});
    const std::uint32_t head = callv(rdram, ctx, func_80001E58, {0, 0x8000, 36});
    const std::uint16_t h6 = load_u16(rdram, head + 6), h8 = load_u16(rdram, head + 8);
    const std::uint16_t h20 = load_u16(rdram, head + 20), h22 = load_u16(rdram, head + 22);
    callv(rdram, ctx, func_800025B8, {head});
    callv(rdram, ctx, func_8000224C, {h6, 0, h8});
    callv(rdram, ctx, func_8000228C, {h20, 0, h22});
    // The pak check reads the controllers through the serial-event queue (a0) and waits for
    // retraces on a1.
    callv(rdram, ctx, func_800F2E4C, {q2, q1});
    if (callv(rdram, ctx, osPfsInitPak_tarvo, {q2, pfs, 0}) != 1) {
        for (std::uint32_t i = 0; i < 32; i += 4) {
            const std::uint32_t w = lwr(rdram, pfs + i + 3, lwl(rdram, pfs + i, 0));
            swl(rdram, 0x80021F90u + i, w);
            swr(rdram, 0x80021F90u + i + 3, w);
        }
    }
    const std::uint32_t tv = load_u32(rdram, kTvType);
    callv(rdram, ctx, osViSetMode_tarvo, {tv == 1 ? 0x8001B180u : tv == 0 ? 0x8001B220u : 0x8001B2C0u});
    float_noop_one(rdram, ctx);
    vi_black(rdram, ctx, 1);
    call_func(func_80026E60, rdram, ctx);
    idle_loop(rdram);
}

// ---------------------------------------------------------------------------------------
// Built-in message screen: a 2-bit bitmap font drawn straight into a 16-bit framebuffer.

namespace {
constexpr std::uint32_t kFont = 0x8001A180u, kOwnDir = 0x8001A187u;
}  // namespace

// Text to glyph numbers, padded with 0.
TARVO_FUNC(func_80000BA0) {
    const std::uint32_t out = arg_u32(ctx, 0), len = arg_u32(ctx, 2);
    std::uint32_t text = arg_u32(ctx, 1);
    std::uint32_t i = 0;
    for (; i < len; ++i, ++text) {
        const std::uint8_t c = load_u8(rdram, text);
        if (c == 0) break;
        std::uint8_t g = 15;
        if (c >= '0' && c <= '9') {
            g = static_cast<std::uint8_t>(16 + c - '0');
        } else if (c >= 'A' && c <= 'Z') {
            g = static_cast<std::uint8_t>(26 + c - 'A');
        } else if (c >= 'a' && c <= 'z') {
            g = static_cast<std::uint8_t>(26 + c - 'a');
        } else {
            for (std::uint32_t k = 0; k < 14; ++k)
                if (load_u8(rdram, 0x8001A170u + k) == c) {
                    g = static_cast<std::uint8_t>(52 + k);
                    break;
                }
        }
        store_u8(rdram, out + i, g);
    }
    for (; i < len; ++i) store_u8(rdram, out + i, 0);
}

// 1 when the 32 bytes at a0 and a1 are equal.
TARVO_FUNC(func_80000C7C) {
    const std::uint32_t p = arg_u32(ctx, 0), q = arg_u32(ctx, 1);
    for (std::uint32_t i = 0; i < 32; ++i)
        if (load_u8(rdram, p + i) != load_u8(rdram, q + i)) return set_ret(ctx, 0);
    set_ret(ctx, 1);
}

// Draws one glyph with its top left corner at (x, y).
TARVO_FUNC(func_80000CD0) {
    const std::uint32_t fb = arg_u32(ctx, 0), glyph = arg_u32(ctx, 1), x = arg_u32(ctx, 2), y = arg_u32(ctx, 3);
    const std::uint16_t colour = load_u16(rdram, reg_u32(ctx, sp) + 0x12);
    const std::uint32_t fbw = load_u32(rdram, kDisplayWidth);
    const std::uint32_t width = load_u8(rdram, glyph + 54);
    for (std::uint32_t r = 0; r < 18; ++r) {
        for (std::uint32_t c = 0; c < width; ++c) {
            const std::uint32_t v = (load_u8(rdram, glyph + 3 * r + c / 4) >> (6 - 2 * (c % 4))) & 3u;
            const std::uint32_t px = fb + 2 * ((y + r) * fbw + x + c);
            switch (v) {
            case 0: store_u16(rdram, px, static_cast<std::uint16_t>(load_u16(rdram, px) | 1u)); break;
            case 1: store_u16(rdram, px, 13); break;
            case 2: store_u16(rdram, px, colour); break;
            default: break;
            }
        }
    }
}

// Draws one message screen in the given layout, loading the font for the time it takes.
TARVO_FUNC(func_80000DD0) {
    const std::uint32_t fb = arg_u32(ctx, 0), x = arg_u32(ctx, 1), y = arg_u32(ctx, 2), layout = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x30);
    if (load_u32(rdram, kFont) == 0) call_func(func_8000118C, rdram, ctx);
    const std::uint32_t font = load_u32(rdram, kFont), fbw = load_u32(rdram, kDisplayWidth);
    auto draw = [&](std::uint32_t g, std::uint32_t gx, std::uint32_t gy, std::uint16_t colour) {
        frame.set_arg(rdram, 4, colour);
        callv(rdram, ctx, func_80000CD0, {fb, font + 55 * g, gx, gy});
    };
    if (layout == 3) {
        for (std::uint32_t i = 0; i < 6; ++i) draw(102 + i, (fbw - 72) / 2 + 12 * i, y, 941);
    } else if (layout == 4) {
        const std::uint32_t x0 = (fbw - 96) / 2;
        const std::uint32_t row[10] = {108, 109, 110, 109, 111, 112, 113, 109, 114, 114};
        for (std::uint32_t i = 0; i < 10; ++i) draw(row[i], x0 + 12 * i, y, 0xFFFF);
        draw(115, x0, y + 18, 0xFFFF);
        draw(113, x0, y + 36, 0xFFFF);
    } else {
        const std::uint32_t base = layout == 1 ? 96 : 90;
        const std::uint16_t colour = layout == 1 ? 12235 : 10623;
        for (std::uint32_t i = 0; i < 3; ++i) draw(base + i, x + 12 * i, y, colour);
        for (std::uint32_t i = 0; i < 3; ++i) draw(base + 3 + i, x + 12 * i, y + 18, colour);
    }
    call_func(os_noop_entry, rdram, ctx);
    call_func(func_800011E0, rdram, ctx);
}

// The message screen on a 640-pixel-wide framebuffer.
TARVO_FUNC(func_8000114C) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t saved = load_u32(rdram, kDisplayWidth);
    store_u32(rdram, kDisplayWidth, 640);
    call_func(func_80000DD0, rdram, ctx);
    store_u32(rdram, kDisplayWidth, saved);
}

// Loads the font, preparing the resource directory first when nobody has.
TARVO_FUNC(func_8000118C) {
    StackFrame frame(ctx, 0x18);
    if (load_u8(rdram, 0x8001A1A6u) == 0) {
        store_u8(rdram, kOwnDir, 1);
        call_func(func_80001ED0, rdram, ctx);
        callv(rdram, ctx, func_80001A80, {static_cast<std::uint32_t>(-1)});
    }
    store_u32(rdram, kFont, callv(rdram, ctx, func_80001E58, {164, 0, 6435}));
}

// Frees the font and the directory the message screen prepared.
TARVO_FUNC(func_800011E0) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800025B8, {load_u32(rdram, kFont)});
    store_u32(rdram, kFont, 0);
    if (load_u8(rdram, kOwnDir) != 0) {
        store_u8(rdram, kOwnDir, 0);
        call_func(func_80002398, rdram, ctx);
    }
}
