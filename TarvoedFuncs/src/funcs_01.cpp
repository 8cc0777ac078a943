// Translated game functions, file 1 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"
#include "game_addresses.hpp"

using namespace tarvo::kit;
using namespace tarvoed::addr;

// Memory and string routines, single-precision math (square root, sine, cosine) and the
// perspective projection matrices. The math constants are read from the game's data.

#include <bit>
#include <cstdint>

// Copy forward, aligned words when source and destination share their alignment.
TARVO_FUNC(func_80003168) {
    const std::uint32_t dst = arg_u32(ctx, 0);
    std::uint32_t s = arg_u32(ctx, 1), n = arg_u32(ctx, 2), d = dst;
    set_ret(ctx, dst);
    if (n == 0) return;
    if (((s - d) & 3u) != 0) {
        for (; n != 0; --n) store_u8(rdram, d++, load_u8(rdram, s++));
        return;
    }
    if (d & 1u) store_u8(rdram, d++, load_u8(rdram, s++)), --n;
    if ((d & 2u) && n >= 2) store_u16(rdram, d, load_u16(rdram, s)), d += 2, s += 2, n -= 2;
    for (; n >= 4; n -= 4, d += 4, s += 4) store_u32(rdram, d, load_u32(rdram, s));
    if (n >= 2) store_u16(rdram, d, load_u16(rdram, s)), d += 2, s += 2, n -= 2;
    if (n >= 1) store_u8(rdram, d, load_u8(rdram, s));
}

// Fills a1 bytes with the halfword 1.
TARVO_FUNC(func_80003268) {
    std::uint32_t p = arg_u32(ctx, 0);
    const std::uint32_t end = p + arg_u32(ctx, 1);
    for (; p != end && p + 1 != end; p += 2) store_u16(rdram, p, 1);
}

// Zero fill.
TARVO_FUNC(func_8000328C) {
    const std::uint32_t start = arg_u32(ctx, 0);
    std::uint32_t a = start, n = arg_u32(ctx, 1);
    set_ret(ctx, start);
    if (n == 0) return;
    if (a & 1u) store_u8(rdram, a++, 0), --n;
    if (n >= 2 && (a & 2u)) store_u16(rdram, a, 0), a += 2, n -= 2;
    for (; n >= 4; n -= 4, a += 4) store_u32(rdram, a, 0);
    if (n & 2u) store_u16(rdram, a, 0), a += 2;
    if (n & 1u) store_u8(rdram, a, 0);
}

// Smaller of two floats.
TARVO_FUNC(func_80003320) {
    const float x = f12_f32(ctx), y = f14_f32(ctx);
    set_ret_f32(ctx, c_lt(x, y) ? x : y);
}

// Larger of two floats.
TARVO_FUNC(func_80003340) {
    const float x = f12_f32(ctx), y = f14_f32(ctx);
    set_ret_f32(ctx, c_lt(y, x) ? x : y);
}

// Decimal number with one optional "," or "." separator: f0 the value, f2 the digits.
TARVO_FUNC(func_80003360) {
    std::uint32_t s = arg_u32(ctx, 0);
    double value = 0.0, scale = 1.0;
    bool fraction = false;
    for (std::uint8_t c; (c = load_u8(rdram, s)) != 0; ++s) {
        if (c == ',' || c == '.') {
            fraction = true;
            continue;
        }
        value = value * 10.0 + cvt_d_w(static_cast<std::int32_t>(c) - 48);
        if (fraction) scale *= 10.0;
    }
    set_fpr_f64(ctx, 2, value);
    set_ret_f64(ctx, value / scale);
}

// strcat.
TARVO_FUNC(func_80003400) {
    const std::uint32_t dst = arg_u32(ctx, 0);
    std::uint32_t d = dst, s = arg_u32(ctx, 1);
    while (load_u8(rdram, d) != 0) ++d;
    for (std::uint8_t c;; ++d, ++s) {
        c = load_u8(rdram, s);
        store_u8(rdram, d, c);
        if (c == 0) break;
    }
    set_ret(ctx, dst);
}

// Copies at most a2 characters and always terminates (up to a2 + 1 bytes).
TARVO_FUNC(func_80003458) {
    const std::uint32_t dst = arg_u32(ctx, 0), limit = arg_u32(ctx, 2);
    std::uint32_t d = dst, s = arg_u32(ctx, 1), copied = 0;
    for (std::uint8_t c; (c = load_u8(rdram, s)) != 0 && copied < limit; ++s, ++d, ++copied) store_u8(rdram, d, c);
    store_u8(rdram, d, 0);
    set_ret(ctx, dst);
}

// strcpy.
TARVO_FUNC(func_800034B4) {
    const std::uint32_t dst = arg_u32(ctx, 0);
    std::uint32_t d = dst, s = arg_u32(ctx, 1);
    for (std::uint8_t c;; ++d, ++s) {
        c = load_u8(rdram, s);
        store_u8(rdram, d, c);
        if (c == 0) break;
    }
    set_ret(ctx, dst);
}

// The game's print routine, which prints nothing: only the arguments' home slots are written.
TARVO_FUNC(func_800034F0) {
    const std::uint32_t sp_now = reg_u32(ctx, sp);
    for (int i = 0; i < 4; ++i) store_u32(rdram, sp_now + 4u * static_cast<std::uint32_t>(i), arg_u32(ctx, i));
}

// sqrtf.
TARVO_FUNC(func_80003650) { set_ret_f32(ctx, sqrt_s(f12_f32(ctx))); }

namespace {
// x + x^3 p(x^2) with the four coefficients at `coeffs`, in double precision.
double odd_poly(const std::uint8_t* rdram, double dx, std::uint32_t coeffs) {
    const double xsq = dx * dx;
    const double poly = ((load_f64(rdram, coeffs + 24) * xsq + load_f64(rdram, coeffs + 16)) * xsq +
                         load_f64(rdram, coeffs + 8)) * xsq + load_f64(rdram, coeffs);
    return dx + (dx * xsq) * poly;
}
}  // namespace

// cosf.
TARVO_FUNC(func_80003660) {
    const float x = f12_f32(ctx);
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    if ((bits & 0x7F800000u) >= 0x4D800000u) {
        set_fpr_u32(ctx, 0, load_u32(rdram, x != x ? 0x8001CAF0u : 0x8001C8E0u));
        return;
    }
    const float a = c_lt(x, neg_s(x)) ? neg_s(x) : x;
    const double half = load_f64(rdram, 0x8001C8E8);
    const double t = cvt_d_s(a) * load_f64(rdram, 0x8001C8C8) + half;
    const std::int32_t n = trunc_w_d(t >= 0.0 ? t + half : t - half);
    const double d = cvt_d_w(n) - load_f64(rdram, 0x8001C8F0);
    double r = cvt_d_s(a) - d * load_f64(rdram, 0x8001C8D0);
    r -= d * load_f64(rdram, 0x8001C8D8);
    const float result = cvt_s_d(odd_poly(rdram, r, 0x8001C8A8));
    set_ret_f32(ctx, (n & 1) ? neg_s(result) : result);
}

namespace {
// Perspective projection into a float matrix; the constants lie at k (degrees to radians),
// k + 8 (2.0), k + 16 (131072.0) and k + 24 (2^31).
void perspective(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t mf, std::uint32_t norm, float fovy, float aspect,
                 float near, float far, float scale, std::uint32_t k) {
    set_reg(ctx, a0, mf);
    call_func(func_8000C330, rdram, ctx);
    fovy = cvt_s_d(cvt_d_s(fovy) * load_f64(rdram, k));
    const float half = fovy * 0.5f;
    set_fpr_f32(ctx, 12, half);
    call_func(func_80003660, rdram, ctx);
    const float c = ret_f32(ctx);
    set_fpr_f32(ctx, 12, half);
    call_func(func_80003B30, rdram, ctx);
    const float cot = c / ret_f32(ctx);
    auto at = [&](std::uint32_t i, std::uint32_t j) { return mf + 16 * i + 4 * j; };
    store_f32(rdram, at(0, 0), cot / aspect);
    store_f32(rdram, at(1, 1), cot);
    store_f32(rdram, at(2, 2), (near + far) / (near - far));
    store_f32(rdram, at(2, 3), -1.0f);
    store_f32(rdram, at(3, 2), 2.0f * near * far / (near - far));
    store_f32(rdram, at(3, 3), 0.0f);
    for (std::uint32_t i = 0; i < 16; ++i) store_f32(rdram, mf + 4 * i, load_f32(rdram, mf + 4 * i) * scale);
    if (norm == 0) return;
    const double sum = cvt_d_s(near + far);
    if (sum <= load_f64(rdram, k + 8)) {
        store_u16(rdram, norm, 0xFFFF);
        return;
    }
    const double q = load_f64(rdram, k + 16) / sum;
    const double two31 = load_f64(rdram, k + 24);
    const std::uint32_t u = q >= two31 ? static_cast<std::uint32_t>(trunc_w_d(q - two31)) | 0x80000000u
                                       : static_cast<std::uint32_t>(trunc_w_d(q));
    const std::uint16_t v = static_cast<std::uint16_t>(u);
    store_u16(rdram, norm, v == 0 ? 1 : v);
}
}  // namespace

// Perspective projection, float matrix.
TARVO_FUNC(func_800037B0) {
    const std::uint32_t mf = arg_u32(ctx, 0), norm = arg_u32(ctx, 1);
    const float fovy = arg_f32(rdram, ctx, 2), aspect = arg_f32(rdram, ctx, 3);
    const float near = arg_f32(rdram, ctx, 4), far = arg_f32(rdram, ctx, 5), scale = arg_f32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x38);
    perspective(rdram, ctx, mf, norm, fovy, aspect, near, far, scale, 0x8001C900u);
}

// Perspective projection, fixed-point matrix (built as floats in the frame, then converted).
TARVO_FUNC(func_80003960) {
    const std::uint32_t ml = arg_u32(ctx, 0), norm = arg_u32(ctx, 1);
    const float fovy = arg_f32(rdram, ctx, 2), aspect = arg_f32(rdram, ctx, 3);
    const float near = arg_f32(rdram, ctx, 4), far = arg_f32(rdram, ctx, 5), scale = arg_f32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x78);
    const std::uint32_t mf = frame.addr(0x28);
    perspective(rdram, ctx, mf, norm, fovy, aspect, near, far, scale, 0x8001C920u);
    set_reg(ctx, a0, mf);
    set_reg(ctx, a1, ml);
    call_func(func_8000C1F0, rdram, ctx);
}

// sinf.
TARVO_FUNC(func_80003B30) {
    const float x = f12_f32(ctx);
    const std::uint32_t e = (std::bit_cast<std::uint32_t>(x) >> 22) & 0x1FFu;
    if (e < 255) {
        if (e < 230) return set_ret_f32(ctx, x);
        return set_ret_f32(ctx, cvt_s_d(odd_poly(rdram, cvt_d_s(x), 0x8001C948)));
    }
    if (e >= 310) {
        set_fpr_u32(ctx, 0, load_u32(rdram, x != x ? 0x8001CAF0u : 0x8001C980u));
        return;
    }
    const double dn0 = cvt_d_s(x) * load_f64(rdram, 0x8001C968);
    const std::int32_t n = trunc_w_d(dn0 >= 0.0 ? dn0 + load_f64(rdram, 0x8001C988) : dn0 - load_f64(rdram, 0x8001C990));
    const double dn = cvt_d_w(n);
    double r = cvt_d_s(x) - dn * load_f64(rdram, 0x8001C970);
    r -= dn * load_f64(rdram, 0x8001C978);
    const float result = cvt_s_d(odd_poly(rdram, r, 0x8001C948));
    set_ret_f32(ctx, (n & 1) ? neg_s(result) : result);
}

// Returns at once.
TARVO_FUNC(func_800047A0) {}

// Cartridge reads, the pointer-record area of the game heap, the second decompressor, and
// the memory map with its block table.

namespace {

constexpr std::uint32_t kRecordSize = 0x800208E8u;
constexpr std::uint32_t kBlocks = 0x8001A1C0u, kBlockCount = 0x8001A3A0u, kMaxBlocks = 40, kBlockSize = 12;
constexpr std::uint32_t kDmaRequest = 0x8001D288u, kDmaQueue = 0x8001D268u;

std::uint32_t block_rec(std::uint32_t i) { return kBlocks + kBlockSize * i; }

void fatal_line(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t line) {
    set_reg(ctx, a0, 0);
    set_reg(ctx, a1, 0);
    set_reg(ctx, a2, line);
    call_func(func_800034F0, rdram, ctx);
    call_func(func_8008498C, rdram, ctx);
}
void fill(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t at, std::uint8_t value, std::uint32_t n) {
    set_reg(ctx, a0, at);
    set_reg(ctx, a1, value);
    set_reg(ctx, a2, n);
    call_func(func_800162C0, rdram, ctx);
}

}  // namespace

// Blocking (or, with a3 set, non-waiting) cartridge read of [a0, a1) to a2.
TARVO_FUNC(func_80002748) {
    const std::uint32_t start = arg_u32(ctx, 0), end = arg_u32(ctx, 1), dst = arg_u32(ctx, 2), nowait = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t size = end - start;
    set_reg(ctx, a0, dst);
    set_reg(ctx, a1, size);
    call_func(os_noop_entry, rdram, ctx);
    set_reg(ctx, a0, kDmaRequest);
    set_reg(ctx, a1, 0);
    set_reg(ctx, a2, 0);
    set_reg(ctx, a3, start);
    frame.set_arg(rdram, 4, dst);
    frame.set_arg(rdram, 5, size);
    frame.set_arg(rdram, 6, kDmaQueue);
    call_func(osPiStartDma_tarvo, rdram, ctx);
    set_reg(ctx, a0, kDmaQueue);
    set_reg(ctx, a1, 0);
    set_reg(ctx, a2, nowait == 0 ? 1 : 0);
    call_func(osRecvMesg_tarvo, rdram, ctx);
}

// Reserves the pointer-record area at the heap top.
TARVO_FUNC(func_80002658) {
    const std::uint32_t size = arg_u32(ctx, 0);
    store_u32(rdram, kRecordSize, size);
    const std::uint32_t top = load_u32(rdram, kHeapTop) + size;
    store_u32(rdram, kHeapTop, top);
    store_u32(rdram, kRecordStart, top);
    set_ret(ctx, top);
}

// Checks a new pointer-record stack top against the bottom of the area.
TARVO_FUNC(func_80002680) {
    const std::uint32_t rp = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (rp < load_u32(rdram, kRecordStart) - load_u32(rdram, kRecordSize)) fatal_line(rdram, ctx, 235);
}

// Gives the pointer-record area back to the heap.
TARVO_FUNC(func_800026DC) {
    const std::uint32_t top = load_u32(rdram, kHeapTop) - load_u32(rdram, kRecordSize);
    store_u32(rdram, kHeapTop, top);
    set_ret(ctx, top);
}

// Builds the memory map: the block table, the marker fill and the heap base and limit.
TARVO_FUNC(func_80002BD0) {
    StackFrame frame(ctx, 0x28);
    const bool big = load_u32(rdram, 0x80000318u) >= 0x400001u;
    fill(rdram, ctx, 0x8001A1F0u, 0, 436);
    auto set_block = [&](std::uint32_t i, std::uint32_t first, std::uint32_t last, std::uint16_t kind) {
        store_u32(rdram, block_rec(i), first);
        store_u32(rdram, block_rec(i) + 4, last);
        store_u16(rdram, block_rec(i) + 8, kind);
        store_u16(rdram, block_rec(i) + 10, 1);
    };
    set_block(4, 0x800FDEE0u, 0x800FDFFFu, 5);
    const std::uint32_t heap_first = (big ? 0x807BEE80u : 0x803D8B00u) & ~63u;
    const std::uint32_t ram_last = big ? 0x807FFFFFu : 0x803FFFFFu;
    set_block(5, heap_first, ram_last, 3);
    store_u32(rdram, kHeapBase, heap_first);
    store_u32(rdram, kLimitBase, heap_first + 0x6800);
    fill(rdram, ctx, heap_first, 0xCC, ram_last - heap_first);
    const std::uint32_t r6_first = (load_u32(rdram, block_rec(4) + 4) + 1 + 63) & ~63u;
    const std::uint32_t r6_last = r6_first + (big ? 0x752FFu : 0x419FFu);
    set_block(6, r6_first, r6_last, 2);
    fill(rdram, ctx, r6_first, 0xCC, r6_last - r6_first);
    store_u32(rdram, 0x8001F704u, r6_first);
    const std::uint32_t r2_first = load_u32(rdram, block_rec(2));
    // Record 2 comes with the game's data; a first address outside console RAM fills nothing.
    if (r2_first >= 0x80000000u && r2_first < 0x803FFFFFu) fill(rdram, ctx, r2_first, 0xCC, 0x803FFFFFu - r2_first);
    if (big) fill(rdram, ctx, 0x80400000u, 0xCC, 0x3FFFFF);
    store_u32(rdram, kBlockCount, 7);
}

// Allocates a long-lived block above the last one, 8 bytes apart, below the heap base.
TARVO_FUNC(func_80002E7C) {
    const std::uint32_t size = (arg_u32(ctx, 0) + 7) & ~7u;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t count = load_u32(rdram, kBlockCount);
    if (count >= kMaxBlocks) {
        fatal_line(rdram, ctx, 310);
        return;
    }
    // An empty table has no last record; the count is never 0 after the memory map.
    const std::uint32_t e = count == 0 ? 0 : (load_u32(rdram, block_rec(count - 1) + 4) + 1) & ~7u;
    if (load_u32(rdram, kHeapBase) - e - 9 < size) {
        fatal_line(rdram, ctx, 300);
        return;
    }
    const std::uint32_t first = e + 8;
    store_u32(rdram, block_rec(count), first);
    store_u32(rdram, block_rec(count) + 4, first + size - 1);
    store_u16(rdram, block_rec(count) + 8, 6);
    store_u16(rdram, block_rec(count) + 10, 1);
    store_u32(rdram, kBlockCount, count + 1);
    set_ret(ctx, first);
}

// Frees a long-lived block by its first address: 1 when found.
TARVO_FUNC(func_80002E14) {
    const std::uint32_t block = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    for (std::int32_t i = static_cast<std::int32_t>(load_u32(rdram, kBlockCount)) - 1; i >= 0; --i) {
        const std::uint32_t rec = block_rec(static_cast<std::uint32_t>(i));
        if (load_u32(rdram, rec) != block) continue;
        store_u16(rdram, rec + 10, 0);
        set_reg(ctx, a0, static_cast<std::uint32_t>(i));
        call_func(func_80002FB8, rdram, ctx);
        return set_ret(ctx, 1);
    }
    set_ret(ctx, 0);
}

// The fixed block when selected, else a new long-lived block.
TARVO_FUNC(func_80002F7C) {
    // The byte its writer sets (the first byte of the word at 0x8001A3A4).
    if (load_u8(rdram, 0x8001A3A4u) == 1) return set_ret(ctx, load_u32(rdram, 0x8001A1E4u));
    StackFrame frame(ctx, 0x18);
    call_func(func_80002E7C, rdram, ctx);
}

// Removes a record from the block table, moving the later ones down.
TARVO_FUNC(func_80002FB8) {
    const std::uint32_t index = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t count = load_u32(rdram, kBlockCount);
    if (index >= count) return;
    if (index + 1 < count) {
        set_reg(ctx, a0, block_rec(index));
        set_reg(ctx, a1, block_rec(index + 1));
        set_reg(ctx, a2, (count - 1 - index) * kBlockSize);
        call_func(func_80016254, rdram, ctx);
    }
    const std::uint32_t last = block_rec(count - 1);
    for (std::uint32_t k = 0; k < kBlockSize; k += 4) store_u32(rdram, last + k, 0);
    store_u32(rdram, kBlockCount, count - 1);
}

// Second decompressor: flag words, a byte table and a table of 16-bit back references.
TARVO_FUNC(func_800035A0) {
    const std::uint32_t h = arg_u32(ctx, 0);
    std::uint32_t out = arg_u32(ctx, 1);
    const std::uint32_t end = out + load_u32(rdram, h + 4);
    std::uint32_t refs = h + load_u32(rdram, h + 8), bytes = h + load_u32(rdram, h + 12), flags_at = h + 16;
    std::uint32_t flags = 0;
    int left = 0;
    while (out < end) {
        if (left == 0) {
            flags = load_u32(rdram, flags_at);
            flags_at += 4;
            left = 32;
        }
        const bool literal = (flags >> 31) != 0;
        flags <<= 1;
        --left;
        if (literal) {
            store_u8(rdram, out++, load_u8(rdram, bytes++));
            continue;
        }
        const std::uint16_t e = load_u16(rdram, refs);
        refs += 2;
        const std::uint32_t distance = (e & 0xFFFu) + 1;
        std::uint32_t count = e >> 12;
        count = count == 0 ? load_u8(rdram, bytes++) + 18u : count + 2;
        // A back reference never writes past the announced end.
        for (; count != 0 && out < end; --count, ++out) store_u8(rdram, out, load_u8(rdram, out - distance));
    }
}

// Loads a text resource (157, id) of the descriptor's length and terminates it.
TARVO_FUNC(func_80003510) {
    const std::uint32_t desc = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t len = load_u16(rdram, desc), id = load_u16(rdram, desc + 2);
    const std::uint32_t size = (len + 1 + 1) & ~1u;
    set_reg(ctx, a0, size);
    set_reg(ctx, a1, 4);
    call_func(func_80002424, rdram, ctx);
    const std::uint32_t block = ret_u32(ctx);
    set_reg(ctx, a0, 157);
    set_reg(ctx, a1, id);
    set_reg(ctx, a2, block);
    set_reg(ctx, a3, size);
    call_func(func_80001D9C, rdram, ctx);
    store_u8(rdram, block + len, 0);
    set_ret(ctx, block);
}

// Cartridge manager and the DMA reply queue.
TARVO_FUNC(func_80002700) {
    StackFrame frame(ctx, 0x18);
    set_reg(ctx, a0, 150);
    set_reg(ctx, a1, 0x8001D250u);
    set_reg(ctx, a2, 0x8001D230u);
    set_reg(ctx, a3, 8);
    call_func(osCreatePiManager_tarvo, rdram, ctx);
    set_reg(ctx, a0, kDmaQueue);
    set_reg(ctx, a1, 0x8001D280u);
    set_reg(ctx, a2, 1);
    call_func(osCreateMesgQueue_tarvo, rdram, ctx);
}

// Link-keeping routine that the game never calls; it ends in func_80002BB0.
TARVO_FUNC(func_800027E8) {
    StackFrame frame(ctx, 0x18);
    call_func(func_80002BB0, rdram, ctx);
}

TARVO_FUNC(func_80002BB0) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800047B0, rdram, ctx);
}

TARVO_FUNC(func_800047B0) {
    StackFrame frame(ctx, 0x18);
    set_reg(ctx, a0, 16);
    call_func(func_8000BCD0, rdram, ctx);
    idle_loop(rdram);
}

// ---- Audio library: list links and the audio heap.

#include "game_audio.hpp"

// Inserts a0 after a1.
TARVO_FUNC(func_80004B0C) {
    const std::uint32_t elem = arg_u32(ctx, 0), pred = arg_u32(ctx, 1);
    const std::uint32_t next = load_u32(rdram, pred + tarvoed::audio::kLinkNext);
    store_u32(rdram, elem + tarvoed::audio::kLinkNext, next);
    store_u32(rdram, elem + tarvoed::audio::kLinkPrev, pred);
    if (next != 0) store_u32(rdram, next + tarvoed::audio::kLinkPrev, elem);
    store_u32(rdram, pred + tarvoed::audio::kLinkNext, elem);
}

// Unlinks a0 from its neighbours; its own links stay as they were.
TARVO_FUNC(func_80004B2C) {
    const std::uint32_t elem = arg_u32(ctx, 0);
    const std::uint32_t next = load_u32(rdram, elem + tarvoed::audio::kLinkNext);
    const std::uint32_t prev = load_u32(rdram, elem + tarvoed::audio::kLinkPrev);
    if (next != 0) store_u32(rdram, next + tarvoed::audio::kLinkPrev, prev);
    if (prev != 0) store_u32(rdram, prev + tarvoed::audio::kLinkNext, next);
}

// Audio heap over a block: the base rounds up to 16 bytes; the length is kept as given.
TARVO_FUNC(func_80004B60) {
    const std::uint32_t heap = arg_u32(ctx, 0), mem = arg_u32(ctx, 1), len = arg_u32(ctx, 2);
    const std::uint32_t base = (mem + 15u) & ~15u;
    store_u32(rdram, heap + tarvoed::audio::kHeapBase, base);
    store_u32(rdram, heap + tarvoed::audio::kHeapCur, base);
    store_u32(rdram, heap + tarvoed::audio::kHeapLen, len);
    store_u32(rdram, heap + tarvoed::audio::kHeapCount, 0);
}

// ---- Audio library: sound-bank and sequence files, the driver's deletion and the compact
// sequence player's public operations.

namespace {
namespace au = tarvoed::audio;

// Tests and sets a record's patched flag; answers whether the record was already patched.
bool already_patched(std::uint8_t* rdram, std::uint32_t flag) {
    if (load_u8(rdram, flag) != 0) return true;
    store_u8(rdram, flag, 1);
    return false;
}
// Turns the file offset in the word at field into a console address.
std::uint32_t relocate(std::uint8_t* rdram, std::uint32_t field, std::uint32_t file) {
    const std::uint32_t v = load_u32(rdram, field) + file;
    store_u32(rdram, field, v);
    return v;
}
// Calls a patch routine with (record, file, sample base).
void patch(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f, std::uint32_t rec, std::uint32_t file,
           std::uint32_t base) {
    set_reg(ctx, a0, rec);
    set_reg(ctx, a1, file);
    set_reg(ctx, a2, base);
    call_func(f, rdram, ctx);
}

// Posts the event built at event into the player's queue with the given delay.
void post_player_event(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t player, std::uint32_t event,
                       std::uint32_t delay) {
    set_reg(ctx, a0, player + 0x48);
    set_reg(ctx, a1, event);
    set_reg(ctx, a2, delay);
    call_func(func_8000F984, rdram, ctx);
}
// A MIDI message for the player (kind 2), ticks 0, duration 0, posted at once.
void post_midi(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t player, std::uint32_t event,
               std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::uint32_t delay) {
    store_u16(rdram, event, 2);
    store_u32(rdram, event + 4, 0);
    store_u8(rdram, event + 8, status);
    store_u8(rdram, event + 9, d1);
    store_u8(rdram, event + 10, d2);
    store_u32(rdram, event + 12, 0);
    post_player_event(rdram, ctx, player, event, delay);
}
}  // namespace

// Sequence file: every entry's data offset becomes a1 + offset.
TARVO_FUNC(func_800047E0) {
    const std::uint32_t file = arg_u32(ctx, 0), base = arg_u32(ctx, 1);
    const std::int32_t n = static_cast<std::int16_t>(load_u16(rdram, file + 2));
    for (std::int32_t i = 0; i < n; ++i) relocate(rdram, file + 4 + 8u * static_cast<std::uint32_t>(i), base);
}

// Sound-bank file: relocates and patches every bank it lists; a file without the magic stays as
// it is. The file's own bank offsets carry no flag, so only the records below are guarded
// against a second pass: a file is patched once, right after it is loaded.
TARVO_FUNC(func_80004820) {
    const std::uint32_t file = arg_u32(ctx, 0), base = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    if (load_u16(rdram, file) != 0x4231) return;
    const std::int32_t n = static_cast<std::int16_t>(load_u16(rdram, file + 2));
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t field = file + 4 + 4u * static_cast<std::uint32_t>(i);
        if (load_u32(rdram, field) == 0) continue;
        patch(rdram, ctx, func_800048B4, relocate(rdram, field, file), file, base);
    }
}

// Bank: the percussion instrument and every listed instrument.
TARVO_FUNC(func_800048B4) {
    const std::uint32_t bank = arg_u32(ctx, 0), file = arg_u32(ctx, 1), base = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    if (already_patched(rdram, bank + 2)) return;
    if (load_u32(rdram, bank + 8) != 0) patch(rdram, ctx, func_80004960, relocate(rdram, bank + 8, file), file, base);
    const std::int32_t n = static_cast<std::int16_t>(load_u16(rdram, bank));
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t field = bank + 0x0C + 4u * static_cast<std::uint32_t>(i);
        if (load_u32(rdram, field) == 0) continue;
        patch(rdram, ctx, func_80004960, relocate(rdram, field, file), file, base);
    }
}

// Instrument: every sound (offsets are not tested for 0).
TARVO_FUNC(func_80004960) {
    const std::uint32_t inst = arg_u32(ctx, 0), file = arg_u32(ctx, 1), base = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    if (already_patched(rdram, inst + 3)) return;
    const std::int32_t n = static_cast<std::int16_t>(load_u16(rdram, inst + 0x0E));
    for (std::int32_t i = 0; i < n; ++i)
        patch(rdram, ctx, func_800049F4, relocate(rdram, inst + 0x10 + 4u * static_cast<std::uint32_t>(i), file), file,
              base);
}

// Sound: envelope, key map and wave table.
TARVO_FUNC(func_800049F4) {
    const std::uint32_t sound = arg_u32(ctx, 0), file = arg_u32(ctx, 1), base = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    if (already_patched(rdram, sound + 0x0E)) return;
    relocate(rdram, sound + 0, file);
    relocate(rdram, sound + 4, file);
    patch(rdram, ctx, func_80004A4C, relocate(rdram, sound + 8, file), file, base);
}

// Wave table: sample data against the sample base; loop and codebook against the file.
TARVO_FUNC(func_80004A4C) {
    const std::uint32_t wave = arg_u32(ctx, 0), file = arg_u32(ctx, 1), base = arg_u32(ctx, 2);
    if (already_patched(rdram, wave + 9)) return;
    relocate(rdram, wave, base);
    const std::uint8_t type = load_u8(rdram, wave + 8);
    if (type == 0) {
        relocate(rdram, wave + 0x10, file);
        if (load_u32(rdram, wave + 0x0C) != 0) relocate(rdram, wave + 0x0C, file);
    } else if (type == 1) {
        if (load_u32(rdram, wave + 0x0C) != 0) relocate(rdram, wave + 0x0C, file);
    }
}

// Builds the synthesizer driver once: the first record given becomes the driver.
TARVO_FUNC(func_80004AB0) {
    const std::uint32_t driver = arg_u32(ctx, 0), settings = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, au::kDriverSlot) != 0) return;
    store_u32(rdram, au::kDriverSlot, driver);
    set_reg(ctx, a0, driver);
    set_reg(ctx, a1, settings);
    call_func(func_80006930, rdram, ctx);
}

// Deletes the synthesizer driver when there is one.
TARVO_FUNC(func_80004ADC) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t driver = load_u32(rdram, au::kDriverSlot);
    if (driver == 0) return;
    set_reg(ctx, a0, driver);
    call_func(func_80006FC0, rdram, ctx);
    store_u32(rdram, au::kDriverSlot, 0);
}

// Player deletion: takes the player off its synthesizer's client list.
TARVO_FUNC(func_80004BA0) {
    const std::uint32_t player = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, player + 0x2C) != 0) call_func(func_800047A0, rdram, ctx);
    set_reg(ctx, a0, load_u32(rdram, player + 0x14));
    set_reg(ctx, a1, player);
    call_func(func_80007020, rdram, ctx);
}

TARVO_FUNC(func_80004BF0) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x2C)); }

// Sets the loop: kind 11 with start, end and count.
TARVO_FUNC(func_80004C00) {
    const std::uint32_t player = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t ev = frame.addr(0x18);
    store_u16(rdram, ev, 11);
    store_u32(rdram, ev + 4, arg_u32(ctx, 1));
    store_u32(rdram, ev + 8, arg_u32(ctx, 2));
    store_u32(rdram, ev + 12, arg_u32(ctx, 3));
    post_player_event(rdram, ctx, player, ev, 0);
}

// Play: kind 15.
TARVO_FUNC(func_80004C40) {
    const std::uint32_t player = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t ev = frame.addr(0x18);
    store_u16(rdram, ev, 15);
    post_player_event(rdram, ctx, player, ev, 0);
}

// A MIDI message a1 ticks from now.
TARVO_FUNC(func_80004C70) {
    const std::uint32_t player = arg_u32(ctx, 0), ticks = arg_u32(ctx, 1);
    const std::uint8_t status = static_cast<std::uint8_t>(arg_u32(ctx, 2));
    const std::uint8_t d1 = static_cast<std::uint8_t>(arg_u32(ctx, 3));
    const std::uint8_t d2 = static_cast<std::uint8_t>(arg_u32(rdram, ctx, 4));
    StackFrame frame(ctx, 0x28);
    post_midi(rdram, ctx, player, frame.addr(0x18), status, d1, d2, ticks * load_u32(rdram, player + 0x24));
}

// Sets the bank: kind 14.
TARVO_FUNC(func_80004CC0) {
    const std::uint32_t player = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t ev = frame.addr(0x18);
    store_u16(rdram, ev, 14);
    store_u32(rdram, ev + 4, arg_u32(ctx, 1));
    post_player_event(rdram, ctx, player, ev, 0);
}

// A channel's effect mix (controller 91).
TARVO_FUNC(func_80004CF0) {
    const std::uint32_t player = arg_u32(ctx, 0);
    const std::uint8_t status = static_cast<std::uint8_t>(0xB0u | arg_u32(ctx, 1));
    const std::uint8_t value = static_cast<std::uint8_t>(arg_u32(ctx, 2));
    StackFrame frame(ctx, 0x28);
    post_midi(rdram, ctx, player, frame.addr(0x18), status, 91, value, 0);
}

// A channel's pan (controller 10).
TARVO_FUNC(func_80004D40) {
    const std::uint32_t player = arg_u32(ctx, 0);
    const std::uint8_t status = static_cast<std::uint8_t>(0xB0u | arg_u32(ctx, 1));
    const std::uint8_t value = static_cast<std::uint8_t>(arg_u32(ctx, 2));
    StackFrame frame(ctx, 0x28);
    post_midi(rdram, ctx, player, frame.addr(0x18), status, 10, value, 0);
}
