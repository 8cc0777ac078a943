// Translated game functions, file 16 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>
#include <utility>

#include "game_modes.hpp"

// ---------------------------------------------------------------------------------------
// Track-data block cache: blocks are made resident in fixed-size slots of the cache buffers
// and unpacked into eleven sections behind a 52-byte header.

namespace track_blocks {

constexpr std::uint32_t kIdTable = 0x800F17FCu, kSlotTable = 0x800EBA78u, kBufferBase = 0x800E3218u,
                        kRingCursor = 0x800DD05Eu, kClassUnits = 0x800BF710u, kFrameCount = 0x800E1BBCu,
                        kFileBase = 0x800BF71Cu, kPools = 0x800BF720u;
constexpr std::uint32_t kCurBlock = 0x800F1880u, kSec1 = 0x800F2534u, kSec2 = 0x800DFD40u, kSec3 = 0x800EB8D8u,
                        kSec4 = 0x800F27A4u, kSec5 = 0x800DFD68u, kSec6 = 0x800EB4ECu, kSec7 = 0x800F1834u,
                        kSec8 = 0x800F02E0u, kSec9 = 0x800F0788u, kSec10 = 0x800DFD3Cu, kSec11 = 0x800E31BCu;
constexpr std::uint32_t kSrcCursor = 0x800C9F80u, kSrcMarks = 0x800C9F84u, kBuildHeader = 0x800C9FB0u,
                        kBuildEnds = 0x800C9FB4u, kFirstTrack = 0x800C9FCCu, kSec7Write = 0x800C9FD0u,
                        kSec10End = 0x800C9FDCu, kSec11End = 0x800C9FE0u, kFirstSec1 = 0x800CA0ACu,
                        kFirstSec2 = 0x800CA0AEu, kFirstSec3 = 0x800CA0B0u;
constexpr std::uint32_t kHeaderSize = 52, kPackedHeaderSize = 36, kNoSlot = 0xFFFFu;

// Source marks: one per packed section in the order 0..7, 9, 10, 11.
constexpr std::uint32_t src_mark(int k) { return kSrcMarks + 4u * static_cast<std::uint32_t>(k); }
// Write position after section s (1..6).
constexpr std::uint32_t build_end(int s) { return kBuildEnds + 4u * static_cast<std::uint32_t>(s - 1); }

inline std::uint32_t align4(std::uint32_t a) { return (a + 3u) & ~3u; }
inline std::uint32_t header(const std::uint8_t* rdram) { return load_u32(rdram, kBuildHeader); }
inline std::uint32_t frames(const std::uint8_t* rdram, std::uint32_t h) {
    return static_cast<std::uint16_t>(load_u16(rdram, h + 0x18) - load_u16(rdram, h + 0x16));
}
inline std::uint32_t alloc(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind, std::uint32_t count) {
    return callv(rdram, ctx, func_8003C810, {kind, count}) & 0xFFFFu;
}

// Marks the cursor as the start of packed section k and copies n records of `size` bytes
// from it to the section's records from index `first`; returns the write position after them.
std::uint32_t copy_section(std::uint8_t* rdram, cpu_context* ctx, int mark, std::uint32_t base_global,
                           std::uint32_t first, std::uint32_t n, std::uint32_t size) {
    const std::uint32_t src = load_u32(rdram, kSrcCursor);
    store_u32(rdram, src_mark(mark), src);
    const std::uint32_t dst = load_u32(rdram, base_global) + size * first;
    callv(rdram, ctx, func_80003168, {dst, src, size * n});
    store_u32(rdram, kSrcCursor, src + size * n);
    return dst + size * n;
}

inline void align_cursor(std::uint8_t* rdram) { store_u32(rdram, kSrcCursor, align4(load_u32(rdram, kSrcCursor))); }

}  // namespace track_blocks

// Makes block a0 resident and points the current-section globals at it; v0 = its header.
TARVO_FUNC(func_80039C78) {
    using namespace track_blocks;
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x28);
    const std::uint32_t entry = load_u32(rdram, kIdTable) + 4u * id;
    const std::uint32_t slot = load_u16(rdram, entry);
    const std::uint32_t slots = load_u32(rdram, kSlotTable);
    if (slot != kNoSlot) {
        callv(rdram, ctx, func_80039B2C, {id, load_u32(rdram, kFrameCount)});
        const std::uint32_t h = load_u32(rdram, kBufferBase) + 1024u * load_u16(rdram, slots + 12u * slot + 6);
        const std::uint32_t f = frames(rdram, h), t = load_u16(rdram, h + 0x0C);
        const std::uint32_t s1 = h + kHeaderSize;
        const std::uint32_t s2 = s1 + 12u * load_u16(rdram, h + 0x02);
        const std::uint32_t s3 = s2 + 8u * load_u16(rdram, h + 0x04);
        const std::uint32_t s4 = s3 + 4u * load_u16(rdram, h + 0x06);
        const std::uint32_t s5 = s4 + 4u * load_u16(rdram, h + 0x08);
        const std::uint32_t s6 = align4(s5 + 10u * f);
        const std::uint32_t s7 = s6 + 16u * t;
        const std::uint32_t s8 = s7 + 2u * load_u16(rdram, h + 0x0A) * t;
        const std::uint32_t s9 = align4(s8 + 2u * f * t);
        const std::uint32_t s10 = align4(s9 + 36u * load_u16(rdram, h + 0x10));
        const std::uint32_t s11 = s10 + 12u * load_u16(rdram, h + 0x12);
        const std::pair<std::uint32_t, std::uint32_t> bases[] = {{kSec1, s1}, {kSec2, s2}, {kSec3, s3},
                                                                 {kSec4, s4}, {kSec5, s5}, {kSec6, s6},
                                                                 {kSec7, s7}, {kSec8, s8}, {kSec9, s9},
                                                                 {kSec10, s10}, {kSec11, s11}};
        for (const auto& [global, value] : bases) store_u32(rdram, global, value);
        store_u32(rdram, kCurBlock, h);
    } else {
        const std::uint32_t cls = load_u16(rdram, entry + 2);
        const std::uint32_t cursor = load_u16(rdram, kRingCursor + 2u * cls);
        const std::uint32_t o = load_u16(rdram, slots + 12u * cursor + 8);
        const std::uint32_t rec = slots + 12u * o;
        const std::uint32_t owner = load_u16(rdram, rec + 4);
        if (owner != kNoSlot) store_u16(rdram, load_u32(rdram, kIdTable) + 4u * owner, kNoSlot);
        store_u16(rdram, entry, static_cast<std::uint16_t>(o));
        store_u16(rdram, rec + 4, static_cast<std::uint16_t>(id));
        store_u32(rdram, rec, load_u32(rdram, kFrameCount));
        store_u16(rdram, kRingCursor + 2u * cls, static_cast<std::uint16_t>(o));
        const std::uint32_t packed = callv(rdram, ctx, func_80039500, {id});
        const std::uint32_t buffer = load_u32(rdram, kBufferBase) + 1024u * load_u16(rdram, rec + 6);
        callv(rdram, ctx, func_8003C568, {buffer, packed, 1024u * load_u16(rdram, kClassUnits + 2u * cls)});
    }
    set_ret(ctx, load_u32(rdram, kCurBlock));
}

// Marks every block id not resident; the id count is the first word of the block file.
// The cartridge read waits for its data (no-wait flag 0), as the count is used at once.
TARVO_FUNC(func_80039FB0) {
    using namespace track_blocks;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t buf = callv(rdram, ctx, func_80002424, {4, 16});
    const std::uint32_t start = load_u32(rdram, kFileBase);
    callv(rdram, ctx, func_80002748, {start, start + 4, buf, 0});
    const std::int32_t count = load_s32(rdram, buf);
    callv(rdram, ctx, func_800025B8, {buf});
    const std::uint32_t table = load_u32(rdram, kIdTable);
    for (std::int32_t i = 0; i < count; ++i) store_u16(rdram, table + 4u * static_cast<std::uint32_t>(i), kNoSlot);
}

// Section 0: the header, 36 packed bytes into a 52-byte record.
TARVO_FUNC(func_8003B2D0) {
    using namespace track_blocks;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t i = alloc(rdram, ctx, 0, 1);
    const std::uint32_t h = load_u32(rdram, kCurBlock) + kHeaderSize * i;
    store_u32(rdram, kBuildHeader, h);
    const std::uint32_t src = load_u32(rdram, kSrcCursor);
    callv(rdram, ctx, func_80003168, {h, src, kPackedHeaderSize});
    store_u32(rdram, src_mark(0), src);
    store_u32(rdram, kSrcCursor, src + kPackedHeaderSize);
    store_u32(rdram, kSec1, load_u32(rdram, kCurBlock) + kHeaderSize);
}

// Section 1: vectors; the header's direction start and its section-1 index are rebased.
TARVO_FUNC(func_8003B34C) {
    using namespace track_blocks;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t h = header(rdram), n = load_u16(rdram, h + 0x02);
    const std::uint32_t i = alloc(rdram, ctx, 1, n);
    store_u16(rdram, kFirstSec1, static_cast<std::uint16_t>(i));
    store_u16(rdram, h + 0x24, static_cast<std::uint16_t>(i));
    const std::uint32_t end = copy_section(rdram, ctx, 1, kSec1, i, n, 12);
    store_u16(rdram, h + 0x14, static_cast<std::uint16_t>(load_u16(rdram, h + 0x14) + i));
    store_u16(rdram, h + 0x1E, static_cast<std::uint16_t>(load_u16(rdram, h + 0x1E) + i));
    store_u32(rdram, build_end(1), end);
    store_u32(rdram, kSec2, end);
}

// Section 2: Q15 quaternions; the header's section-2 index is rebased.
TARVO_FUNC(func_8003B434) {
    using namespace track_blocks;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t h = header(rdram), n = load_u16(rdram, h + 0x04);
    const std::uint32_t i = alloc(rdram, ctx, 2, n);
    store_u16(rdram, h + 0x26, static_cast<std::uint16_t>(i));
    store_u16(rdram, kFirstSec2, static_cast<std::uint16_t>(i));
    const std::uint32_t end = copy_section(rdram, ctx, 2, kSec2, i, n, 8);
    store_u16(rdram, h + 0x20, static_cast<std::uint16_t>(load_u16(rdram, h + 0x20) + i));
    store_u32(rdram, build_end(2), end);
    store_u32(rdram, kSec3, end);
}

TARVO_FUNC(func_8003B4F8) {
    using namespace track_blocks;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t h = header(rdram), n = load_u16(rdram, h + 0x06);
    const std::uint32_t i = alloc(rdram, ctx, 3, n);
    store_u16(rdram, h + 0x28, static_cast<std::uint16_t>(i));
    store_u16(rdram, kFirstSec3, static_cast<std::uint16_t>(i));
    const std::uint32_t end = copy_section(rdram, ctx, 3, kSec3, i, n, 4);
    store_u32(rdram, build_end(3), end);
    store_u32(rdram, kSec4, end);
}

TARVO_FUNC(func_8003B5A0) {
    using namespace track_blocks;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t h = header(rdram), n = load_u16(rdram, h + 0x08);
    const std::uint32_t i = alloc(rdram, ctx, 4, n);
    store_u16(rdram, h + 0x2A, static_cast<std::uint16_t>(i));
    const std::uint32_t end = copy_section(rdram, ctx, 4, kSec4, i, n, 4);
    store_u32(rdram, build_end(4), end);
    store_u32(rdram, kSec5, end);
}

// Section 5: one 10-byte frame record per frame from 12 packed bytes; its section-2 and
// section-1 indices are rebased unless 0xFFFF, its section-3 index always.
TARVO_FUNC(func_8003B63C) {
    using namespace track_blocks;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t h = header(rdram), n = frames(rdram, h);
    const std::uint32_t i = alloc(rdram, ctx, 5, n);
    store_u16(rdram, h + 0x2C, static_cast<std::uint16_t>(i));
    const std::uint32_t f1 = load_u16(rdram, kFirstSec1), f2 = load_u16(rdram, kFirstSec2),
                        f3 = load_u16(rdram, kFirstSec3);
    std::uint32_t src = load_u32(rdram, kSrcCursor);
    store_u32(rdram, src_mark(5), src);
    std::uint32_t dst = load_u32(rdram, kSec5) + 10u * i;
    const auto rebase = [](std::uint32_t v, std::uint32_t first) {
        return static_cast<std::uint16_t>(v == 0xFFFFu ? v : v + first);
    };
    for (std::uint32_t k = 0; k < n; ++k, src += 12, dst += 10) {
        store_u16(rdram, dst + 0, rebase(load_u16(rdram, src + 0), f2));
        store_u16(rdram, dst + 2, rebase(load_u16(rdram, src + 2), f1));
        store_u16(rdram, dst + 4, load_u16(rdram, src + 4));
        store_u16(rdram, dst + 6, static_cast<std::uint16_t>(load_u16(rdram, src + 6) + f3));
        store_u16(rdram, dst + 8, load_u16(rdram, src + 8));
    }
    store_u32(rdram, kSrcCursor, src);
    while ((dst & 3u) != 0) ++dst;
    store_u32(rdram, build_end(5), dst);
    store_u32(rdram, kSec6, dst);
}

// Section 6: one 16-byte track record per track from 8 packed bytes.
TARVO_FUNC(func_8003B7A4) {
    using namespace track_blocks;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t h = header(rdram), n = load_u16(rdram, h + 0x0C);
    const std::uint32_t i = alloc(rdram, ctx, 6, n);
    store_u16(rdram, h + 0x2E, static_cast<std::uint16_t>(i));
    const std::uint32_t f1 = load_u16(rdram, kFirstSec1);
    std::uint32_t src = load_u32(rdram, kSrcCursor);
    store_u32(rdram, src_mark(6), src);
    std::uint32_t dst = load_u32(rdram, kSec6) + 16u * i;
    store_u32(rdram, kFirstTrack, dst);
    for (std::uint32_t k = 0; k < n; ++k, src += 8, dst += 16) {
        store_u16(rdram, dst + 0, load_u16(rdram, src + 0));
        store_u16(rdram, dst + 2, load_u16(rdram, src + 2));
        store_u16(rdram, dst + 4, static_cast<std::uint16_t>(load_u16(rdram, src + 4) + f1));
    }
    store_u32(rdram, kSrcCursor, src);
    store_u32(rdram, build_end(6), dst);
    store_u32(rdram, kSec7, dst);
}

// Sections 7 and 8: each track's section-4 indices, rebased unless 0xFFFF, and its
// allocation of one key index per frame (filled by the key builder).
TARVO_FUNC(func_8003B88C) {
    using namespace track_blocks;
    StackFrame frame(ctx, 0x28);
    const std::uint32_t h = header(rdram), t = load_u16(rdram, h + 0x0C), f = frames(rdram, h);
    const std::uint32_t first4 = load_u16(rdram, h + 0x2A);
    std::uint32_t src = load_u32(rdram, kSrcCursor);
    store_u32(rdram, src_mark(7), src);
    std::uint32_t w = load_u32(rdram, kSec7);
    std::uint32_t rec = load_u32(rdram, kFirstTrack);
    for (std::uint32_t k = 0; k < t; ++k, rec += 16) {
        const std::uint32_t m = load_u16(rdram, h + 0x0A);
        const std::uint32_t i7 = alloc(rdram, ctx, 7, m);
        store_u16(rdram, rec + 6, static_cast<std::uint16_t>(i7));
        w = load_u32(rdram, kSec7) + 2u * i7;
        for (std::uint32_t j = 0; j < m; ++j, src += 2, w += 2) {
            const std::uint32_t v = load_u16(rdram, src);
            store_u16(rdram, w, static_cast<std::uint16_t>(v == 0xFFFFu ? v : v + first4));
        }
        store_u32(rdram, kSec7Write, w);
        store_u32(rdram, kSrcCursor, src);
        store_u32(rdram, rec + 8, alloc(rdram, ctx, 8, f));
    }
    store_u32(rdram, kSrcCursor, src);
    store_u32(rdram, kSec7Write, w);
    store_u32(rdram, kSec8, w);
    std::uint32_t s9 = w + 2u * f * t;
    if ((s9 & 3u) != 0) s9 += 2;
    store_u32(rdram, kSec9, s9);
}

// Section 9: the key records of every track, with each key's position vector and length,
// the angles to the next key, and section 8, the key in force at every frame of a track.
// The current-track word is the same word as the write position after section 6, which
// nothing reads once the tracks are built. A key whose frame lies before the block's first
// frame fills no frames (the fill bound is taken as a signed halfword), so the fill never
// runs outside the track's section-8 range.
TARVO_FUNC(func_8003BA10) {
    using namespace track_blocks;
    constexpr std::uint32_t kReadPos = 0x800C9FA4u, kCurTrack = 0x800C9FC8u, kCurKey = 0x800C9FD4u,
                            kPrevKey = 0x800C9FD8u, kMatA = 0x800C9FE8u, kMatB = 0x800CA010u,
                            kMatSB = 0x800CA038u, kPrevQuatA = 0x800CA060u, kPrevQuatB = 0x800CA070u,
                            kQuatA = 0x800CA080u, kQuatB = 0x800CA090u, kTempVec = 0x800CA0A0u;
    StackFrame frame(ctx, 0x48);
    const std::uint32_t h = header(rdram);
    const std::int32_t first_frame = load_u16(rdram, h + 0x16), end_frame = load_u16(rdram, h + 0x18);
    const std::int32_t f_total = static_cast<std::uint16_t>(end_frame - first_frame);
    const std::uint32_t tracks = load_u16(rdram, h + 0x0C);
    const std::uint32_t first1 = load_u16(rdram, kFirstSec1), first2 = load_u16(rdram, kFirstSec2);
    const auto v1 = [&](std::uint32_t i) { return load_u32(rdram, kSec1) + 12u * i; };
    const auto v2 = [&](std::uint32_t i) { return load_u32(rdram, kSec2) + 8u * i; };
    const auto key = [&](std::uint32_t i) { return load_u32(rdram, kSec9) + 36u * i; };
    const auto sec8 = [&](std::uint32_t track, std::int32_t f, std::uint32_t index) {
        store_u16(rdram, load_u32(rdram, kSec8) + 2u * (load_u32(rdram, track + 8) + static_cast<std::uint32_t>(f)),
                  static_cast<std::uint16_t>(index));
    };
    // Angles from key J to the current quaternions; a set flag bit leaves the angle 0.
    const auto quat_angles = [&](std::uint32_t j) {
        const std::uint32_t flags = load_u16(rdram, j + 0x12);
        store_u16(rdram, j + 0x1C, 0);
        if ((flags & 1u) == 0)
            store_u16(rdram, j + 0x1C, static_cast<std::uint16_t>(callv(rdram, ctx, func_80041460, {kPrevQuatA, kQuatA})));
        store_u16(rdram, j + 0x1E, 0);
        if ((flags & 2u) == 0)
            store_u16(rdram, j + 0x1E, static_cast<std::uint16_t>(callv(rdram, ctx, func_80041460, {kPrevQuatB, kQuatB})));
    };
    std::uint32_t rd = load_u32(rdram, kSrcCursor);
    store_u32(rdram, kReadPos, rd);
    std::uint32_t rec = load_u32(rdram, kFirstTrack);
    for (std::uint32_t t = 0; t < tracks; ++t, rec += 16) {
        store_u32(rdram, kCurTrack, rec);
        const std::uint32_t n = load_u16(rdram, rec + 0);
        const std::uint32_t w = alloc(rdram, ctx, 9, n);
        store_u16(rdram, rec + 0x0C, static_cast<std::uint16_t>(w));
        const std::uint32_t off = v1(load_u16(rdram, rec + 4));
        const float tx = load_f32(rdram, off), ty = load_f32(rdram, off + 4), tz = load_f32(rdram, off + 8);
        const bool has_offset = !(tx == 0.0f) || !(ty == 0.0f) || !(tz == 0.0f);
        std::int32_t f0 = 0;
        std::uint32_t j = 0;
        for (std::uint32_t k = 0; k < n; ++k, rd += 14) {
            const std::uint32_t kr = key(w + k);
            store_u32(rdram, kCurKey, kr);
            store_u16(rdram, kr + 0x10, load_u16(rdram, rd + 0));
            store_u16(rdram, kr + 0x12, load_u16(rdram, rd + 2));
            store_u16(rdram, kr + 0x14, static_cast<std::uint16_t>(load_u16(rdram, rd + 4) + first2));
            store_u16(rdram, kr + 0x16, static_cast<std::uint16_t>(load_u16(rdram, rd + 6) + first2));
            store_u16(rdram, kr + 0x18, static_cast<std::uint16_t>(load_u16(rdram, rd + 8) + first1));
            store_u16(rdram, kr + 0x1A, static_cast<std::uint16_t>(load_u16(rdram, rd + 10) + first1));
            store_u16(rdram, kr + 0x22, load_u16(rdram, rd + 12));
            callv(rdram, ctx, func_80041324, {kQuatA, v2(load_u16(rdram, kr + 0x14))});
            callv(rdram, ctx, func_80041324, {kQuatB, v2(load_u16(rdram, kr + 0x16))});
            if (has_offset) {
                callv(rdram, ctx, func_80041AF4, {kMatA, kQuatA});
                const std::uint32_t sv = v1(load_u16(rdram, kr + 0x18));
                const bool identity_b = load_f32(rdram, kQuatB) == 0.0f && load_f32(rdram, kQuatB + 4) == 0.0f &&
                                        load_f32(rdram, kQuatB + 8) == 0.0f &&
                                        load_f32(rdram, kQuatB + 12) == std::bit_cast<float>(0x3F800000u);
                if (identity_b) {
                    store_f32(rdram, kTempVec + 0, tx * load_f32(rdram, sv + 0));
                    store_f32(rdram, kTempVec + 4, ty * load_f32(rdram, sv + 4));
                    store_f32(rdram, kTempVec + 8, tz * load_f32(rdram, sv + 8));
                } else {
                    callv(rdram, ctx, func_80041AF4, {kMatB, kQuatB});
                    callv(rdram, ctx, func_8004193C, {kMatSB, kMatB, sv});
                    callv(rdram, ctx, func_800415FC, {kTempVec, kMatSB, off});
                }
                callv(rdram, ctx, func_800415FC, {kr, kMatA, kTempVec});
            } else {
                for (std::uint32_t c = 0; c < 3; ++c) store_f32(rdram, kr + 4 * c, 0.0f);
            }
            const std::uint32_t pv = v1(load_u16(rdram, kr + 0x1A));
            for (std::uint32_t c = 0; c < 3; ++c)
                store_f32(rdram, kr + 4 * c, load_f32(rdram, kr + 4 * c) + load_f32(rdram, pv + 4 * c));
            set_reg(ctx, a0, kr);
            call_func(func_80041518, rdram, ctx);
            store_f32(rdram, kr + 0x0C, fpr_f32(ctx, 0));
            if (k > 0) {
                quat_angles(j);
                const std::int32_t key_frame = load_u16(rdram, kr + 0x10);
                const std::int32_t m = static_cast<std::int16_t>((key_frame < end_frame ? key_frame : end_frame) - first_frame);
                for (; f0 < m; ++f0) sec8(rec, f0, w + k - 1);
                f0 = m;
            }
            callv(rdram, ctx, func_80041394, {kPrevQuatA, kQuatA});
            callv(rdram, ctx, func_80041394, {kPrevQuatB, kQuatB});
            j = kr;
            store_u32(rdram, kPrevKey, j);
        }
        store_u32(rdram, kReadPos, rd);
        if (n == 0) continue;
        const std::uint32_t g = key(w);
        callv(rdram, ctx, func_80041324, {kQuatA, v2(load_u16(rdram, g + 0x14))});
        callv(rdram, ctx, func_80041324, {kQuatB, v2(load_u16(rdram, g + 0x16))});
        quat_angles(j);
        for (std::int32_t f = f0; f < f_total; ++f) sec8(rec, f, w + n - 1);
    }
    const std::uint32_t norm_end = first1 + load_u16(rdram, h + 0x02);
    for (std::uint32_t i = load_u16(rdram, h + 0x14); i < norm_end; ++i) callv(rdram, ctx, func_80041568, {v1(i)});
    rec = load_u32(rdram, kFirstTrack);
    for (std::uint32_t t = 0; t < tracks; ++t, rec += 16) {
        const std::uint32_t n = load_u16(rdram, rec + 0), w = load_u16(rdram, rec + 0x0C);
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t a = key(w + k), b = key(w + (k + 1 == n ? 0 : k + 1));
            const std::uint32_t angle =
                callv(rdram, ctx, func_800413B8, {v1(load_u16(rdram, a + 0x1A)), v1(load_u16(rdram, b + 0x1A))});
            store_u16(rdram, a + 0x20, static_cast<std::uint16_t>(angle));
        }
    }
    store_u32(rdram, kSrcCursor, rd);
}

// Section 11: plain 8-byte records.
TARVO_FUNC(func_8003C394) {
    using namespace track_blocks;
    StackFrame frame(ctx, 0x20);
    align_cursor(rdram);
    const std::uint32_t h = header(rdram), n = load_u16(rdram, h + 0x22);
    const std::uint32_t i = alloc(rdram, ctx, 11, n);
    store_u16(rdram, h + 0x32, static_cast<std::uint16_t>(i));
    store_u32(rdram, kSec11End, copy_section(rdram, ctx, 10, kSec11, i, n, 8));
}

// Section 10: 8 packed bytes into 12-byte records whose first word starts at 0.
TARVO_FUNC(func_8003C45C) {
    using namespace track_blocks;
    StackFrame frame(ctx, 0x20);
    align_cursor(rdram);
    const std::uint32_t h = header(rdram), n = load_u16(rdram, h + 0x12);
    const std::uint32_t i = alloc(rdram, ctx, 10, n);
    store_u16(rdram, h + 0x30, static_cast<std::uint16_t>(i));
    std::uint32_t src = load_u32(rdram, kSrcCursor);
    store_u32(rdram, src_mark(9), src);
    std::uint32_t dst = load_u32(rdram, kSec10) + 12u * i;
    for (std::uint32_t k = 0; k < n; ++k, src += 8, dst += 12) {
        store_u32(rdram, dst + 0, 0);
        store_u16(rdram, dst + 4, load_u16(rdram, src + 0));
        store_u16(rdram, dst + 6, load_u16(rdram, src + 2));
        store_u16(rdram, dst + 8, load_u16(rdram, src + 4));
    }
    store_u32(rdram, kSrcCursor, src);
    dst = align4(dst);
    store_u32(rdram, kSec10End, dst);
    store_u32(rdram, kSec11, dst);
}

// Unpacks the packed block a1 into the buffer a0 (a2, the buffer size, is not used).
// The key builder leaves the end of section 9 to this driver, which places section 10
// after the block's key records, as the resident path does.
TARVO_FUNC(func_8003C568) {
    using namespace track_blocks;
    const std::uint32_t dst = arg_u32(ctx, 0), packed = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t k = 0; k < 12; ++k) {
        const std::uint32_t pool = kPools + 16u * k;
        const std::uint32_t base = load_u32(rdram, pool + 0x0C);
        store_u32(rdram, pool + 0x00, base);
        store_u32(rdram, pool + 0x04, base);
    }
    store_u32(rdram, kSrcCursor, packed);
    store_u32(rdram, kCurBlock, dst);
    call_func(func_8003B2D0, rdram, ctx);
    call_func(func_8003B34C, rdram, ctx);
    call_func(func_8003B434, rdram, ctx);
    call_func(func_8003B4F8, rdram, ctx);
    call_func(func_8003B5A0, rdram, ctx);
    call_func(func_8003B63C, rdram, ctx);
    call_func(func_8003B7A4, rdram, ctx);
    call_func(func_8003B88C, rdram, ctx);
    call_func(func_8003BA10, rdram, ctx);
    const std::uint32_t h = header(rdram);
    store_u32(rdram, kSec10, align4(load_u32(rdram, kSec9) + 36u * load_u16(rdram, h + 0x10)));
    call_func(func_8003C45C, rdram, ctx);
    call_func(func_8003C394, rdram, ctx);
}

// Bump allocation of a1 entries from section pool a0; v0 = the first.
TARVO_FUNC(func_8003C810) {
    const std::uint32_t pool = track_blocks::kPools + 16u * (arg_u32(ctx, 0) & 0xFFFFu);
    const std::uint32_t result = load_u32(rdram, pool + 4);
    store_u32(rdram, pool + 4, result + (arg_u32(ctx, 1) & 0xFFFFu));
    store_u32(rdram, pool + 0, result);
    set_ret(ctx, result);
}

// ---------------------------------------------------------------------------------------
// Sequence instances: a chain of track-data blocks covering frames 0 .. frame count.

namespace sequences {
constexpr std::uint32_t kSegments = 0x800E31E8u, kSegmentInUse = 0x800DFD44u;
constexpr std::uint32_t kUnresolved = 0xCCCCCCCCu;

// The frame record of frame n of instance i's sequence, with its block made current.
std::uint32_t frame_record(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t inst, std::uint32_t n) {
    using namespace track_blocks;
    const std::uint32_t b = callv(rdram, ctx, func_8003A88C, {load_u16(rdram, inst + 0x18), n});
    const std::uint32_t h = callv(rdram, ctx, func_80039C78, {b, n});
    const std::uint32_t e = static_cast<std::uint16_t>(load_u16(rdram, h + 0x2C) + (n - load_u16(rdram, h + 0x16)));
    return load_u32(rdram, kSec5) + 10u * e;
}
}  // namespace sequences

// Block of sequence a0 that holds frame a1, following the chain; 0xFFFF past its end.
TARVO_FUNC(func_8003A88C) {
    using namespace sequences;
    const std::uint32_t s = arg_u32(ctx, 0) & 0xFFFFu, n = arg_u32(ctx, 1) & 0xFFFFu;
    const std::uint32_t segments = load_u32(rdram, kSegments);
    std::uint32_t b = s;
    while (n >= load_u16(rdram, segments + 12u * b + 2)) {
        b = load_u16(rdram, segments + 12u * b + 6);
        if (b == 0xFFFFu) {
            set_ret(ctx, 0xFFFFu);
            return;
        }
    }
    store_u16(rdram, load_u32(rdram, kSegmentInUse) + 2u * s, static_cast<std::uint16_t>(b));
    set_ret(ctx, b);
}

// Resolves the section-10 records of the block in use through the table whose base is the
// word at a2, moving newly resolved kind-255 records before the others of the same walk.
TARVO_FUNC(func_8003A934) {
    using namespace sequences;
    const std::uint32_t inst = arg_u32(ctx, 0), table_word = arg_u32(ctx, 2);
    const std::uint32_t seq = load_u16(rdram, inst + 0x18);
    if (seq == 0xFFFFu) {
        set_ret(ctx, load_u32(rdram, inst + 0x04));
        return;
    }
    const std::uint32_t count = load_u8(rdram, inst + 0x1A);
    if (count == 0) {
        store_u32(rdram, inst + 0x04, 0);
        set_ret(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x30);
    const std::uint32_t h =
        callv(rdram, ctx, func_80039C78, {load_u16(rdram, load_u32(rdram, kSegmentInUse) + 2u * seq)});
    const std::uint32_t recs = load_u32(rdram, track_blocks::kSec10) + 12u * load_u16(rdram, h + 0x30);
    store_u32(rdram, inst + 0x04, recs);
    std::uint32_t first = 0;  // 0: no record of another kind seen yet
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t r = recs + 12u * k;
        if (load_u32(rdram, r) != 0) continue;
        store_u32(rdram, r, load_u32(rdram, load_u32(rdram, table_word) + 16u * load_u16(rdram, r + 4) + 4));
        const std::uint32_t kind = callv(rdram, ctx, func_800394E0, {r}) & 0xFFu;
        if (first == 0 && kind != 0xFFu) {
            first = r;
        } else if (kind == 0xFFu) {
            store_u16(rdram, r + 6, 0);
            store_u16(rdram, r + 8, 0);
            if (first != 0) {
                for (std::uint32_t q = r; q != first; q -= 12) {
                    for (std::uint32_t b = 0; b < 12; b += 4) {
                        const std::uint32_t lo = load_u32(rdram, q - 12 + b);
                        store_u32(rdram, q - 12 + b, load_u32(rdram, q + b));
                        store_u32(rdram, q + b, lo);
                    }
                }
                first += 12;
            }
        }
    }
    set_ret(ctx, load_u32(rdram, inst + 0x04));
}

// Fills instance a0 from the descriptor of its sequence (+0x18 set by the caller).
TARVO_FUNC(func_8003AAE8) {
    using namespace sequences;
    const std::uint32_t inst = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t d = callv(rdram, ctx, func_800395B4, {load_u16(rdram, inst + 0x18)});
    store_u16(rdram, inst + 0x00, load_u16(rdram, d + 0x00));
    store_u8(rdram, inst + 0x02, load_u8(rdram, d + 0x03));
    store_u8(rdram, inst + 0x03, load_u8(rdram, d + 0x05));
    store_u8(rdram, inst + 0x1A, load_u8(rdram, d + 0x07));
    const bool any = (load_u32(rdram, d + 0x0C) << 1) != 0 || (load_u32(rdram, d + 0x10) << 1) != 0 ||
                     (load_u32(rdram, d + 0x14) << 1) != 0;
    if (any) {
        for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, inst + 0x08 + k, load_u32(rdram, d + 0x0C + k));
    } else {
        callv(rdram, ctx, func_800162C0, {inst + 0x08, 0, 12});
    }
    store_u32(rdram, inst + 0x04, load_u8(rdram, inst + 0x1A) == 0 ? 0u : kUnresolved);
    store_u32(rdram, inst + 0x14, load_u16(rdram, d + 0x08) == 0 ? 0u : kUnresolved);
}

// The vector of frame a1 of instance a0, or 0.
TARVO_FUNC(func_8003B154) {
    const std::uint32_t inst = arg_u32(ctx, 0), n = arg_u32(ctx, 1) & 0xFFFFu;
    if (n >= load_u16(rdram, inst + 0x00)) {
        set_ret(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x20);
    const std::uint32_t rec = sequences::frame_record(rdram, ctx, inst, n);
    const std::uint32_t index = load_u16(rdram, rec + 2);
    set_ret(ctx, index == 0xFFFFu ? 0u : load_u32(rdram, track_blocks::kSec1) + 12u * index);
}

// The rotation matrix of frame a1 of instance a0 into a2; v0 = a2, or 0.
TARVO_FUNC(func_8003B200) {
    const std::uint32_t inst = arg_u32(ctx, 0), n = arg_u32(ctx, 1) & 0xFFFFu, m = arg_u32(ctx, 2);
    if (n >= load_u16(rdram, inst + 0x00)) {
        set_ret(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x30);
    const std::uint32_t rec = sequences::frame_record(rdram, ctx, inst, n);
    const std::uint32_t index = load_u16(rdram, rec + 0);
    if (index == 0xFFFFu) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t quat = frame.addr(0x18);
    callv(rdram, ctx, func_80041324, {quat, load_u32(rdram, track_blocks::kSec2) + 8u * index});
    callv(rdram, ctx, func_80041AF4, {m, quat});
    set_ret(ctx, m);
}

// ---------------------------------------------------------------------------------------
// Per-frame track evaluation of a sequence: the play state of a frame, and applying every
// track's blended key to its transform.

namespace track_eval {
constexpr std::uint32_t kSec3 = 0x800EB8D8u;
}  // namespace track_eval

// Prepares play state a1 for frame a3 of instance a2 (a0 is not used): the block of the frame,
// the frame's word list and one record per track. A frame past the sequence's end is clamped
// to its last frame; the block is then looked up again for the clamped frame, since the one
// found first is "none" and has no cache entry to load.
TARVO_FUNC(func_8003ABE4) {
    using namespace track_blocks;
    const std::uint32_t st = arg_u32(ctx, 1), inst = arg_u32(ctx, 2);
    std::uint32_t n = arg_u32(ctx, 3) & 0xFFFFu;
    StackFrame frame(ctx, 0x30);
    const std::uint32_t seq = load_u16(rdram, inst + 0x18);
    std::uint32_t b = callv(rdram, ctx, func_8003A88C, {seq, n});
    const std::uint32_t ids = load_u32(rdram, kIdTable);
    const std::uint32_t slot = b == 0xFFFFu ? 0xFFFFu : load_u16(rdram, ids + 4u * b);
    const bool same = slot != kNoSlot && load_u8(rdram, st + 0x13) == (slot & 0xFFu);
    const std::uint32_t count = load_u16(rdram, inst + 0x00);
    if (same) {
        if (n >= count) return;
        if (load_u32(rdram, st + 0x0C) == inst && load_u16(rdram, st + 0x10) == n) return;
    } else if (n >= count) {
        n = (count - 1u) & 0xFFFFu;
        if (b == 0xFFFFu) b = callv(rdram, ctx, func_8003A88C, {seq, n});
    }
    store_u32(rdram, st + 0x0C, inst);
    store_u16(rdram, st + 0x10, static_cast<std::uint16_t>(n));
    store_u8(rdram, st + 0x12, 0);
    const std::uint32_t h = callv(rdram, ctx, func_80039C78, {b});
    if (!same) store_u8(rdram, st + 0x13, load_u8(rdram, load_u32(rdram, kIdTable) + 4u * b + 1));
    const std::uint32_t fr = load_u32(rdram, kSec5) +
                             10u * static_cast<std::uint16_t>(load_u16(rdram, h + 0x2C) + (n - load_u16(rdram, h + 0x16)));
    const std::uint32_t words = load_u16(rdram, fr + 4);
    if (words == 0) {
        store_u32(rdram, st + 0x08, 0);
    } else {
        const std::uint32_t src = load_u32(rdram, track_eval::kSec3) + 4u * load_u16(rdram, fr + 6);
        bool keep = false;
        if (load_u32(rdram, st + 0x08) != 0) {
            const std::uint32_t diff = callv(rdram, ctx, func_80016010, {load_u32(rdram, st + 0x08), src, 4u * words});
            keep = diff == 0 && load_u32(rdram, st + 0x04) == words;
        }
        if (!keep) {
            const std::uint32_t copy = callv(rdram, ctx, func_8007E6B8, {4u * words});
            store_u32(rdram, st + 0x08, copy);
            callv(rdram, ctx, func_8000C12C, {copy, src, 4u * words});
        }
    }
    store_u32(rdram, st + 0x04, words);
    const std::uint32_t tracks = load_u16(rdram, h + 0x0C), selector = load_u16(rdram, fr + 8);
    std::uint32_t rec = load_u32(rdram, kSec6) + 16u * load_u16(rdram, h + 0x2E);
    const std::uint32_t out = load_u32(rdram, st + 0x00);
    for (std::uint32_t i = 0; i < tracks; ++i, rec += 16) {
        const std::uint32_t o = out + 8u * i;
        const std::uint32_t v = load_u16(rdram, load_u32(rdram, kSec7) + 2u * ((load_u16(rdram, rec + 6) + selector) & 0xFFFFu));
        store_u8(rdram, o + 1, load_u8(rdram, rec + 3));
        store_u8(rdram, o + 2, 1);
        if (v == 0xFFFFu) {
            store_u8(rdram, o + 0, 0xFF);
            store_u8(rdram, o + 3, 0);
            store_u32(rdram, o + 4, 2);
        } else {
            const std::uint32_t s4 = load_u32(rdram, kSec4) + 4u * v;
            store_u8(rdram, o + 0, load_u8(rdram, s4 + 2));
            store_u8(rdram, o + 3, load_u8(rdram, s4 + 3));
            store_u32(rdram, o + 4, load_u8(rdram, s4 + 1));
        }
    }
}

// Prepares the play state, then once per frame (or again when the force byte is set) blends
// every enabled track's key in force towards the next and writes its transform.
TARVO_FUNC(func_8003AEC0) {
    using namespace track_blocks;
    const std::uint32_t st = arg_u32(ctx, 1), inst = arg_u32(ctx, 2), n = arg_u32(ctx, 3) & 0xFFFFu;
    const std::uint32_t force = arg_u32(rdram, ctx, 4) & 0xFFu, slots = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x48);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_8003ABE4, rdram, ctx);
    if (load_u8(rdram, st + 0x12) != 0 && force == 0) return;
    store_u8(rdram, st + 0x12, 1);
    const std::uint32_t b = callv(rdram, ctx, func_8003A88C, {load_u16(rdram, inst + 0x18), n});
    const std::uint32_t h = callv(rdram, ctx, func_80039C78, {b});
    const std::uint32_t r = (n - load_u16(rdram, h + 0x16)) & 0xFFFFu;
    const std::int32_t wrap = load_u16(rdram, h + 0x0E);
    const std::uint32_t tracks = load_u16(rdram, h + 0x0C);
    const float one = std::bit_cast<float>(0x3F800000u), step = std::bit_cast<float>(0x39000000u);
    const auto key_of = [&](std::uint32_t index) {
        return load_u32(rdram, kSec9) + 36u * load_u16(rdram, load_u32(rdram, kSec8) + 2u * index);
    };
    for (std::uint32_t i = 0; i < tracks; ++i) {
        const std::uint32_t rec = load_u32(rdram, kSec6) + 16u * (load_u16(rdram, h + 0x2E) + i);
        const std::uint32_t u = load_u16(rdram, rec + 2);
        if (u == 0xFFFFu || load_u8(rdram, slots + 20u * u + 0x10) != 0) continue;
        const std::uint32_t first = load_u32(rdram, rec + 8);
        const std::uint32_t k = key_of(first + r);
        const std::uint32_t f = load_u16(rdram, k + 0x12);
        const std::int32_t kf = load_u16(rdram, k + 0x10), nn = static_cast<std::int32_t>(n);
        std::uint32_t nk = k;
        float t = 0.0f;
        if ((f & 0x80u) != 0) {
            if ((f & 0x200u) != 0) {
                nk = key_of(first);
                t = static_cast<float>(nn - kf) / static_cast<float>(wrap - kf + load_u16(rdram, nk + 0x10));
            }
        } else {
            nk = k + 36;
            const std::int32_t nf = load_u16(rdram, nk + 0x10);
            if (nf != kf) t = static_cast<float>(nn - kf) / static_cast<float>(nf - kf);
        }
        if (t != 0.0f && load_u16(rdram, k + 0x22) != 0) {
            const float j = static_cast<float>(load_s16(rdram, nk + 0x22)) * step;
            t = t * ((t * j + one) - j);
        }
        const std::uint32_t x = load_u32(rdram, load_u32(rdram, slots + 20u * u) + 0x20);
        frame.set_arg(rdram, 4, 0);
        frame.set_arg_f32(rdram, 5, t);
        callv(rdram, ctx, func_8003A030, {k, nk, rec, x});
    }
}

// Writes into transform a3 the blend by t (sp+0x14) of key a0 towards key a1 for track a2:
// rotation, scale and position, each of them skipped or taken from the key alone as its flag
// bits say. The position variant selected by a non-zero sp+0x10 is never asked for by the
// game (its one caller passes 0) and is not provided.
TARVO_FUNC(func_8003A030) {
    using namespace track_blocks;
    constexpr std::uint32_t kQuat = 0x800C9EF0u, kQuatK = 0x800C9F00u, kQuatN = 0x800C9F10u,
                            kMatB = 0x800C9F20u, kMatS = 0x800C9F48u, kVec = 0x800C9F6Cu;
    const std::uint32_t k = arg_u32(ctx, 0), nk = arg_u32(ctx, 1), rec = arg_u32(ctx, 2), x = arg_u32(ctx, 3);
    const std::uint32_t t_bits = arg_u32(rdram, ctx, 5);
    const float t = std::bit_cast<float>(t_bits);
    StackFrame frame(ctx, 0x98);
    const std::uint32_t m = frame.addr(0x20), w = frame.addr(0x48), p = frame.addr(0x70);
    const std::uint32_t f = load_u16(rdram, k + 0x12);
    const auto v1 = [&](std::uint32_t i) { return load_u32(rdram, kSec1) + 12u * i; };
    const auto v2 = [&](std::uint32_t i) { return load_u32(rdram, kSec2) + 8u * i; };
    const auto quat = [&](std::uint32_t out, std::uint32_t key, std::uint32_t field) {
        callv(rdram, ctx, func_80041324, {out, v2(load_u16(rdram, key + field))});
    };
    // Slerp of the two keys' quaternions at `field` with the angle at `angle`, into kQuat.
    const auto slerp = [&](std::uint32_t field, std::uint32_t angle) {
        quat(kQuatK, k, field);
        quat(kQuatN, nk, field);
        frame.set_arg(rdram, 4, load_u16(rdram, k + angle));
        callv(rdram, ctx, func_80041C98, {kQuat, kQuatK, kQuatN, t_bits});
        return kQuat;
    };
    callv(rdram, ctx, func_8007A938, {x});
    for (std::uint32_t i = 0; i < 9; ++i) {
        const std::uint32_t one = i % 4 == 0 ? 0x3F800000u : 0u;
        store_u32(rdram, m + 4 * i, one);
        store_u32(rdram, w + 4 * i, one);
    }
    // Rotation.
    std::uint32_t q = 0;
    if (t != 0.0f && (f & 0x01u) == 0) {
        q = slerp(0x14, 0x1C);
    } else if ((f & 0x10u) == 0) {
        quat(kQuatK, k, 0x14);
        q = kQuatK;
    }
    if (q != 0) {
        callv(rdram, ctx, func_80041AF4, {m, q});
        callv(rdram, ctx, func_8007C6D4, {x, m, m + 12, m + 24});
    }
    // Scale.
    if ((f & 0x44u) == 0x44u || (t == 0.0f && (f & 0x40u) != 0)) {
        for (std::uint32_t i = 0; i < 36; i += 4) store_u32(rdram, w + i, load_u32(rdram, m + i));
    } else {
        callv(rdram, ctx, func_80041C44,
                  {kVec, v1(load_u16(rdram, k + 0x18)), v1(load_u16(rdram, nk + 0x18)), t_bits});
        std::uint32_t sq = 0;
        double c;
        if (t != 0.0f && (f & 0x02u) == 0) {
            sq = slerp(0x16, 0x1E);
            c = load_f64(rdram, 0x800C6020u);
        } else if ((f & 0x20u) != 0) {
            c = load_f64(rdram, 0x800C6010u);
        } else {
            quat(kQuatK, k, 0x16);
            sq = kQuatK;
            c = load_f64(rdram, 0x800C6018u);
        }
        if (sq != 0) callv(rdram, ctx, func_80041AF4, {kMatB, sq});
        const float sx = load_f32(rdram, kVec), sy = load_f32(rdram, kVec + 4), sz = load_f32(rdram, kVec + 8);
        const double dy = static_cast<double>(sx - sy), dz = static_cast<double>(sx - sz);
        if ((dy < 0 ? -dy : dy) < c && (dz < 0 ? -dz : dz) < c) {
            callv(rdram, ctx, func_8007CF98, {x, std::bit_cast<std::uint32_t>(sx)});
            callv(rdram, ctx, func_8007D018, {x, w, w + 12, w + 24});
        } else {
            if (sq == 0) {
                callv(rdram, ctx, func_8004170C, {w, m, kVec});
            } else {
                callv(rdram, ctx, func_8004193C, {kMatS, kMatB, kVec});
                callv(rdram, ctx, func_80041788, {w, m, kMatS});
            }
            callv(rdram, ctx, func_8007D064, {x, w, w + 12, w + 24});
        }
    }
    // Position.
    if (t == 0.0f || (f & 0x08u) != 0) {
        const float len = load_f32(rdram, k + 0x0C);
        const std::uint32_t dir = v1(load_u16(rdram, k + 0x1A));
        for (std::uint32_t i = 0; i < 12; i += 4) store_f32(rdram, p + i, len * load_f32(rdram, dir + i));
    } else {
        callv(rdram, ctx, func_800415FC, {kVec, w, v1(load_u16(rdram, rec + 4))});
        callv(rdram, ctx, func_80041C44, {p, k, nk, t_bits});
        for (std::uint32_t i = 0; i < 12; i += 4)
            store_f32(rdram, p + i, load_f32(rdram, p + i) - load_f32(rdram, kVec + i));
    }
    callv(rdram, ctx, func_8007D0B8, {x, p});
}

// ---------------------------------------------------------------------------------------
// Picture selection by name.

namespace {
constexpr std::uint32_t kPictureNameCount = 0x800E19DAu, kPictureNameTable = 0x800F02E8u;
constexpr std::uint32_t kPictureSelected = 0x800F1824u, kPictureSelection = 0x800F1828u;
constexpr std::uint32_t kPictureClearA = 0x800EBB10u, kPictureClearB = 0x800F28B4u;
}  // namespace

// Selects the picture whose name equals the text a0 (case-insensitive); 0 deselects. One
// argument: the command handler that selects pictures passes the text (or 0) in a0 alone, as the
// picture Part describes; the two-argument reading (on/off, name) of the set-up notes is not
// what that caller passes.
TARVO_FUNC(func_8003C994) {
    const std::uint32_t t = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    if (t == 0) {
        store_u8(rdram, kPictureSelected, 0);
        store_u32(rdram, kPictureClearA, 0);
        store_u32(rdram, kPictureClearB, 0);
        return;
    }
    const std::uint32_t n = load_u16(rdram, kPictureNameCount);
    if (n == 0) return store_u8(rdram, kPictureSelected, 0);
    store_u8(rdram, kPictureSelected, 1);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t name = load_u32(rdram, kPictureNameTable + 4 * i);
        if (callv(rdram, ctx, func_80016D40, {t, name}) == 0) {
            store_u32(rdram, kPictureSelection, name);
            return;
        }
    }
    store_u8(rdram, kPictureSelected, 0);
}

// A start-up step of the save module's neighbours: two initialisers in order.
TARVO_FUNC(func_8003C84C) {
    StackFrame frame(ctx, 0x18);
    call_func(func_80039708, rdram, ctx);
    call_func(func_800411F0, rdram, ctx);
}

// ---- Save slots: the count of usable slots.
TARVO_FUNC(func_8003CC10) { store_u8(rdram, 0x800E61A7u, static_cast<std::uint8_t>(arg_u32(ctx, 0))); }

// ---------------------------------------------------------------------------------------
// Volume settings: two levels 0..127 that drive two sound players, and the 11-byte options
// record kept with the save data.

namespace volume_options {

constexpr std::uint32_t kStoredSetting = 0x800E61A8u, kVolumeA = 0x800E61B4u, kVolumeB = 0x800E61B0u,
                        kPlayerA = 0x800E3210u, kPlayerB = 0x800F279Cu, kDivisorA = 0x800C6138u;
constexpr std::uint32_t kOption0 = 0x800E2830u, kOption10 = 0x800E282Cu, kAppliedMark = 0x800E282Du,
                        kScreenWidth = 0x8001A1B0u, kMemorySize = 0x80000318u;
constexpr std::uint32_t kOptionBytes[5] = {0x800C3D6Cu, 0x800C3D6Eu, 0x800C3D6Fu, 0x800C3D70u, 0x800C3D71u};
// Scale factors of the players' values, given inline as single-precision immediates.
constexpr std::uint32_t kScaleBBits = 0x3FB47AE1u /* 1.41 */, kReadBackABits = 0x3FCB851Fu /* 1.59 */;

inline float bits_f32(std::uint32_t b) { return std::bit_cast<float>(b); }

// A level compared unsigned against 128: anything not below it, negative ones included, is 127.
inline std::uint32_t clamp_level(std::uint32_t v) { return v < 128u ? v : 127u; }

// The conversion to an unsigned word, truncating toward zero, as the game's code does it:
// values from 2^31 on are converted after subtracting 2^31.
template <typename F>
std::uint32_t trunc_unsigned(F v) {
    const F two31 = static_cast<F>(2147483648.0);
    if (v < two31) return static_cast<std::uint32_t>(trunc_w(v));
    return static_cast<std::uint32_t>(trunc_w(v - two31)) | 0x80000000u;
}

}  // namespace volume_options

TARVO_FUNC(func_8003CE4C) { store_u32(rdram, volume_options::kStoredSetting, arg_u32(ctx, 0)); }

TARVO_FUNC(func_8003CE58) {
    namespace vo = volume_options;
    const std::uint32_t level = vo::clamp_level(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, vo::kVolumeA, level);
    const double q = cvt_d_w(static_cast<std::int32_t>(level)) / load_f64(rdram, vo::kDivisorA);
    callv(rdram, ctx, func_800A6224, {load_u32(rdram, vo::kPlayerA), vo::trunc_unsigned(q)});
}

TARVO_FUNC(func_8003CEFC) {
    namespace vo = volume_options;
    const std::uint32_t level = vo::clamp_level(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, vo::kVolumeB, level);
    const float q = cvt_s_w(static_cast<std::int32_t>(level)) / vo::bits_f32(vo::kScaleBBits);
    callv(rdram, ctx, func_800A6224, {load_u32(rdram, vo::kPlayerB), vo::trunc_unsigned(q)});
}

// Re-applies the stored setting and both volumes.
TARVO_FUNC(func_8003CE10) {
    namespace vo = volume_options;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8003CE4C, {load_u32(rdram, vo::kStoredSetting)});
    callv(rdram, ctx, func_8003CE58, {load_u32(rdram, vo::kVolumeA)});
    callv(rdram, ctx, func_8003CEFC, {load_u32(rdram, vo::kVolumeB)});
}

// Fills the options record from the current settings; the volumes are read back from the
// players and scaled in single precision.
TARVO_FUNC(func_8003D038) {
    namespace vo = volume_options;
    const std::uint32_t rec = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    store_u8(rdram, rec + 0, load_u8(rdram, vo::kOption0));
    call_func(func_800A62C0, rdram, ctx);
    store_u8(rdram, rec + 1, static_cast<std::uint8_t>(ret_u32(ctx)));
    const std::uint32_t a = callv(rdram, ctx, func_800A6210, {load_u32(rdram, vo::kPlayerA)});
    store_u8(rdram, rec + 2,
             static_cast<std::uint8_t>(trunc_w_s(cvt_s_w(static_cast<std::int32_t>(a)) * vo::bits_f32(vo::kReadBackABits))));
    const std::uint32_t b = callv(rdram, ctx, func_800A6210, {load_u32(rdram, vo::kPlayerB)});
    store_u8(rdram, rec + 3,
             static_cast<std::uint8_t>(trunc_w_s(cvt_s_w(static_cast<std::int32_t>(b)) * vo::bits_f32(vo::kScaleBBits))));
    store_u8(rdram, rec + 4, load_s32(rdram, vo::kScreenWidth) != 300 ? 1 : 0);
    for (std::uint32_t i = 0; i < 5; ++i) store_u8(rdram, rec + 5 + i, load_u8(rdram, vo::kOptionBytes[i]));
    store_u8(rdram, rec + 10, load_u8(rdram, vo::kOption10));
}

// Applies an options record: the bank of option byte 0 is loaded with the resource directory
// open, then the sound settings, the display mode and the remaining option bytes.
TARVO_FUNC(func_8003D1A8) {
    namespace vo = volume_options;
    const std::uint32_t rec = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    store_u8(rdram, vo::kOption0, load_u8(rdram, rec + 0));
    call_func(func_80001ED0, rdram, ctx);
    callv(rdram, ctx, func_80001A80, {0xFFFFFFFFu});
    callv(rdram, ctx, func_8003DC20, {load_u8(rdram, rec + 0)});
    call_func(func_80002398, rdram, ctx);
    callv(rdram, ctx, func_800A62B4, {load_u8(rdram, rec + 1)});
    callv(rdram, ctx, func_8003CE58, {load_u8(rdram, rec + 2)});
    callv(rdram, ctx, func_8003CEFC, {load_u8(rdram, rec + 3)});
    if (load_u32(rdram, vo::kMemorySize) > 0x400000u && load_u8(rdram, rec + 4) == 1) call_func(func_8003F594, rdram, ctx);
    else call_func(func_8003F5C4, rdram, ctx);
    if (load_s32(rdram, vo::kScreenWidth) == 400) {
        store_u8(rdram, vo::kOptionBytes[0], load_u8(rdram, rec + 5) != 0 ? 1 : 0);
        call_func(func_800906D4, rdram, ctx);
    }
    for (std::uint32_t i = 1; i < 5; ++i) store_u8(rdram, vo::kOptionBytes[i], load_u8(rdram, rec + 5 + i));
    store_u8(rdram, vo::kAppliedMark, 99);
    store_u8(rdram, vo::kOption10, load_u8(rdram, rec + 10));
}

// ---------------------------------------------------------------------------------------
// Save slots: the slot table and the slot operations on the controller pak. Slot numbers of the
// operations are 1-based; a number outside 1..3 is refused instead of indexing past the table.

#include "game_save_slots.hpp"

namespace save_ops {
namespace ss = tarvoed::save_slots;

inline bool valid_slot(std::uint32_t slot) { return slot >= 1 && slot <= ss::kSlotCount; }
inline std::uint32_t name_of(std::uint32_t index) { return ss::kSlotNames + ss::kNameStride * index; }
inline std::uint32_t file_of(std::uint32_t index) { return ss::kSlotFile + index; }
inline bool pak_present(const std::uint8_t* rdram) { return load_u8(rdram, ss::kPakPresent) != 0; }

// One slot back to empty: nine "!" and a 0 byte, no file.
void clear_slot(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t index) {
    callv(rdram, ctx, func_800162C0, {name_of(index), ss::kEmptyNameChar, ss::kNameChars});
    store_u8(rdram, name_of(index) + ss::kNameChars, 0);
    store_u8(rdram, file_of(index), 0xFF);
}

// The whole table back to empty and the counter cleared (0x800E61A0 is left alone).
void reset_table(std::uint8_t* rdram, cpu_context* ctx) {
    for (std::uint32_t i = 0; i < ss::kSlotCount; ++i) clear_slot(rdram, ctx, i);
    store_u8(rdram, ss::kSlotCounter, 0);
}

// Refreshes the pak state; when the pak is gone the table is reset and false returned.
bool refresh(std::uint8_t* rdram, cpu_context* ctx) {
    callv(rdram, ctx, func_800980B0, {1});
    if (pak_present(rdram)) return true;
    reset_table(rdram, ctx);
    return false;
}

}  // namespace save_ops

TARVO_FUNC(func_8003CB6C) {
    namespace ss = tarvoed::save_slots;
    const std::uint32_t index = arg_u32(ctx, 0), file = arg_u32(ctx, 1), name = arg_u32(ctx, 2);
    if (index >= ss::kSlotCount) return;  // the tables hold three slots
    StackFrame frame(ctx, 0x28);
    for (const std::uint32_t table : {ss::kSlotNames, ss::kSlotNamesCopy}) {
        const std::uint32_t dst = table + ss::kNameStride * index;
        callv(rdram, ctx, func_80003458, {dst, name, ss::kNameChars});
        store_u8(rdram, dst + ss::kNameChars, 0);
    }
    store_u8(rdram, save_ops::file_of(index), static_cast<std::uint8_t>(file));
}

TARVO_FUNC(func_8003CC1C) {
    namespace ss = tarvoed::save_slots;
    const std::uint8_t next = static_cast<std::uint8_t>(load_u8(rdram, ss::kSlotCounter) + 1);
    store_u8(rdram, ss::kSlotCounter, next);
    set_ret(ctx, next);
}

TARVO_FUNC(func_8003CC34) {
    StackFrame frame(ctx, 0x20);
    save_ops::reset_table(rdram, ctx);
    store_u32(rdram, tarvoed::save_slots::kSlotTableWord, 0);
}

// Start-up of the save module: an empty table, two service frames, the pak start-up step and
// the first refresh (or the no-pak step).
TARVO_FUNC(func_8003CCDC) {
    StackFrame frame(ctx, 0x18);
    call_func(func_8003CC34, rdram, ctx);
    call_func(func_8007838C, rdram, ctx);
    call_func(func_8007838C, rdram, ctx);
    call_func(func_80098028, rdram, ctx);
    if (save_ops::pak_present(rdram)) callv(rdram, ctx, func_800980B0, {0});
    else call_func(func_80097944, rdram, ctx);
    set_ret(ctx, 1);
}

TARVO_FUNC(func_8003CD40) {
    namespace ss = tarvoed::save_slots;
    StackFrame frame(ctx, 0x20);
    if (!save_ops::pak_present(rdram) || !save_ops::refresh(rdram, ctx)) {
        set_ret(ctx, 0);
        return;
    }
    set_ret(ctx, static_cast<std::uint32_t>(load_s8(rdram, ss::kSlotCounter)));
}

TARVO_FUNC(func_8003CFB0) {
    namespace ss = tarvoed::save_slots;
    StackFrame frame(ctx, 0x18);
    if ((callv(rdram, ctx, func_8007DE48, {ss::kBuffer}) & 0xFFu) == 1) {
        store_u8(rdram, ss::kBufferState, 0);
        set_ret(ctx, 1);
    } else {
        set_ret(ctx, 0);
    }
}

TARVO_FUNC(func_8003CFEC) { set_ret(ctx, 1); }

TARVO_FUNC(func_8003CFF4) {
    namespace ss = tarvoed::save_slots;
    if (load_u8(rdram, ss::kBufferState) == ss::kBufferEmpty) {
        set_ret(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, (callv(rdram, ctx, func_8007DE74, {ss::kBuffer}) & 0xFFu) != 0 ? 1u : 0u);
}

TARVO_FUNC(func_8003D030) { set_ret(ctx, 0); }

TARVO_FUNC(func_8003D674) {
    const std::uint32_t slot = arg_u32(ctx, 0);
    set_ret(ctx, save_ops::pak_present(rdram) && save_ops::valid_slot(slot) &&
                         load_s8(rdram, save_ops::file_of(slot - 1)) != -1
                     ? 1u
                     : 0u);
}

// Deletes the slot's file, retrying while the pak asks to; the slot is emptied on success.
TARVO_FUNC(func_8003D2D8) {
    namespace ss = tarvoed::save_slots;
    const std::uint32_t slot = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (callv(rdram, ctx, func_8003D674, {slot}) == 0) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t index = slot - 1;
    for (std::uint32_t attempt = 0; attempt < ss::kPakAttempts; ++attempt) {
        if (!save_ops::refresh(rdram, ctx)) break;
        const std::uint32_t file = static_cast<std::uint32_t>(load_s8(rdram, save_ops::file_of(index)));
        if (callv(rdram, ctx, func_80097304, {0, file}) != 0) continue;
        save_ops::clear_slot(rdram, ctx, index);
        set_ret(ctx, 1);
        return;
    }
    set_ret(ctx, 0);
}

// Writes the save buffer to the slot: an old file is deleted first, then a new one created,
// whose number the pak layer stores into the slot's file byte.
TARVO_FUNC(func_8003D45C) {
    namespace ss = tarvoed::save_slots;
    const std::uint32_t slot = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    if (!save_ops::pak_present(rdram) || !save_ops::valid_slot(slot)) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t index = slot - 1;
    for (std::uint32_t attempt = 0; attempt < ss::kPakAttempts; ++attempt) {
        if (!save_ops::refresh(rdram, ctx)) break;
        const std::int8_t old = load_s8(rdram, save_ops::file_of(index));
        if (old != -1) {
            if (callv(rdram, ctx, func_80097304, {0, static_cast<std::uint32_t>(old)}) != 0) continue;
            // The old file is gone: a retry of the creation must not try to delete it again.
            store_u8(rdram, save_ops::file_of(index), 0xFF);
        }
        frame.set_arg(rdram, 4, ss::kBufferSize);
        frame.set_arg(rdram, 5, save_ops::file_of(index));
        const std::uint32_t r =
            callv(rdram, ctx, func_80096F34, {0, save_ops::name_of(index), ss::kFileSecondName, ss::kBuffer});
        if (r == 0) {
            set_ret(ctx, 1);
            return;
        }
        if (r > 2) break;
    }
    set_ret(ctx, 0);
}

// Loads the slot's file into the save buffer.
TARVO_FUNC(func_8003D6A0) {
    namespace ss = tarvoed::save_slots;
    const std::uint32_t slot = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    if (callv(rdram, ctx, func_8003D674, {slot}) == 0 || !save_ops::refresh(rdram, ctx)) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t index = slot - 1;
    for (std::uint32_t attempt = 0; attempt < ss::kPakAttempts; ++attempt) {
        const std::uint32_t file = static_cast<std::uint32_t>(load_s8(rdram, save_ops::file_of(index)));
        frame.set_arg(rdram, 4, ss::kBufferSize);
        const std::uint32_t r = callv(rdram, ctx, func_80096AB0, {0, file, ss::kBuffer, 0});
        if (r == 0) {
            store_u8(rdram, ss::kLoadedFlag, 0);
            store_u8(rdram, ss::kBufferState, 0);
            set_ret(ctx, 1);
            return;
        }
        if (r == 6 || !save_ops::refresh(rdram, ctx)) break;
    }
    set_ret(ctx, 0);
}

TARVO_FUNC(func_8003D7E8) {
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_8003D2D8, {arg_u32(ctx, 0)}) & 0xFFu);
}

// Copies the save buffer (at an odd address) to a0, in any alignment.
TARVO_FUNC(func_8003D808) {
    namespace ss = tarvoed::save_slots;
    const std::uint32_t dst = arg_u32(ctx, 0);
    for (std::uint32_t i = 0; i < ss::kBufferSize; ++i) store_u8(rdram, dst + i, load_u8(rdram, ss::kBuffer + i));
}

// ---------------------------------------------------------------------------------------
// Game set-up calls: the fixed frame sequence of the display code and the per-bank words.

namespace setup_calls {
constexpr std::uint32_t kViewId = 0x800E1C8Cu, kViewRecord = 0x800E1C90u, kDrawRecord = 0x800E1C18u,
                        kNameSelected = 0x800F1824u, kSelectedName = 0x800F1828u, kInSequence = 0x800BF7E0u,
                        kSequenceArg = 0x800E1BB8u, kSetupRecord = 0x800BF7F0u, kBankWords = 0x800E30B0u;
constexpr std::uint32_t kViewFailure = 42, kBankWordCount = 5;
}  // namespace setup_calls

TARVO_FUNC(func_8003C870) {
    namespace sc = setup_calls;
    StackFrame frame(ctx, 0x30);
    const std::uint32_t flag = frame.addr(0x20);
    call_func(func_80087D80, rdram, ctx);
    const std::uint32_t view = static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, sc::kViewId)));
    if (callv(rdram, ctx, func_8008352C, {0, view, sc::kViewRecord, flag}) == 0)
        tarvoed::modes::report_failure(rdram, ctx, sc::kViewFailure);
    callv(rdram, ctx, func_8007EC00, {sc::kViewRecord, 0});
    if (load_u8(rdram, sc::kNameSelected) != 0) callv(rdram, ctx, func_80027748, {load_u32(rdram, sc::kSelectedName)});
    callv(rdram, ctx, func_8008EC5C, {sc::kDrawRecord});
    store_u8(rdram, sc::kInSequence, 1);
    callv(rdram, ctx, func_800A0BEC, {sc::kViewRecord, load_u32(rdram, sc::kSequenceArg)});
    store_u8(rdram, sc::kInSequence, 0);
    callv(rdram, ctx, func_800B439C, {sc::kDrawRecord});
    if (callv(rdram, ctx, func_800960EC, {0}) == 0) callv(rdram, ctx, func_8008FDF0, {sc::kDrawRecord});
    callv(rdram, ctx, func_8008EEAC, {sc::kDrawRecord});
    store_u8(rdram, sc::kInSequence, 1);
    callv(rdram, ctx, func_80087D88, {sc::kViewRecord});
    store_u8(rdram, sc::kInSequence, 0);
}

TARVO_FUNC(func_8003CA70) { set_ret(ctx, 1); }

// Start-up: the shared record from the set-up resource, then a word per bank 1..5 from its
// five-number list (0xFFFF = no word).
TARVO_FUNC(func_8003CA78) {
    namespace sc = setup_calls;
    StackFrame frame(ctx, 0x28);
    const std::uint32_t b = callv(rdram, ctx, func_80001E58, {0, 0x8000, 36});
    store_u32(rdram, sc::kSetupRecord, callv(rdram, ctx, func_800F9FF4, {load_u16(rdram, b + 0x10)}));
    const std::uint32_t list = callv(rdram, ctx, func_80001E58, {91, load_u16(rdram, b + 0x12), 10});
    for (std::uint32_t f = 0; f < sc::kBankWordCount; ++f) {
        const std::uint32_t n = load_u16(rdram, list + 2 * f);
        store_u32(rdram, sc::kBankWords + 4 * f, n == 0xFFFFu ? 0u : callv(rdram, ctx, func_800F9DDC, {n}));
    }
    callv(rdram, ctx, func_800025B8, {list});
    callv(rdram, ctx, func_800025B8, {b});
}
