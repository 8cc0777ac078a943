// Translated game functions, file 54 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <algorithm>

#include "game_effects.hpp"
#include "game_morph.hpp"

// ---------------------------------------------------------------------------------------
// Vertex morph instances: the pool, the per-frame update, ending, copies and redirection.

namespace {
namespace mo = tarvoed::morph;
}

// Frees the instance a0 unless it is free; v0 = its old state.
TARVO_FUNC(func_800B2C74) {
    const std::uint32_t i = arg_u32(ctx, 0);
    const std::uint8_t old = load_u8(rdram, i + mo::kState);
    if (old != mo::kFree) store_u8(rdram, i + mo::kState, mo::kFree);
    set_ret(ctx, old);
}

// Per-frame update: advances each playing instance and blends it by its mode. The progress
// moves by speed x step whenever frames have passed, so a back-and-forth morph whose speed
// turned negative comes back down (a test of the product's sign would freeze it there).
TARVO_FUNC(func_800B2C88) {
    const std::int32_t step = load_s32(rdram, mo::kStep);
    for (std::int32_t k = 0; k <= load_s32(rdram, mo::kHighest); ++k) {
        const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(k));
        const std::uint8_t mode = load_u8(rdram, i + mo::kMode);
        if (load_u8(rdram, i + mo::kState) != mo::kPlaying || mode == 4) continue;
        const std::int32_t moved = load_s32(rdram, i + mo::kSpeed) * step;
        std::int32_t p = load_s32(rdram, i + mo::kProgress);
        if (step > 0) p += moved;
        const std::int32_t s = load_s32(rdram, i + mo::kStart), e = load_s32(rdram, i + mo::kEnd);
        const std::uint32_t obj = load_u32(rdram, i + mo::kObject);
        store_u32(rdram, i + mo::kProgress, static_cast<std::uint32_t>(p));
        if (mode == 1) {
            if (p <= e) {
                callv(rdram, ctx, func_800B27D0, {i});
            } else {
                callv(rdram, ctx, func_800B3134,
                      {obj, i + mo::kOwnShape, mo::shape_record(rdram, obj, load_s32(rdram, i + mo::kShapeB))});
                callv(rdram, ctx, func_80040818, {mo::id_map(rdram, obj), load_u32(rdram, i + mo::kId) & 0xFFFF});
                store_u8(rdram, i + mo::kState, mo::kEnding);
            }
        } else if (mode == 2) {
            if (p <= e) {
                callv(rdram, ctx, func_800B27D0, {i});
            } else if (p - moved < e) {
                store_u32(rdram, i + mo::kProgress, static_cast<std::uint32_t>(e));
                callv(rdram, ctx, func_800B27D0, {i});
            }
        } else if (mode == 3) {
            if (p > e) {
                p = p < 2 * e - s ? 2 * e - p : e;
                store_u32(rdram, i + mo::kSpeed, static_cast<std::uint32_t>(-std::abs(load_s32(rdram, i + mo::kSpeed))));
            } else if (p < s) {
                p = p > 2 * s - e ? 2 * s - p : s;
                store_u32(rdram, i + mo::kSpeed, static_cast<std::uint32_t>(std::abs(load_s32(rdram, i + mo::kSpeed))));
            }
            store_u32(rdram, i + mo::kProgress, static_cast<std::uint32_t>(p));
            callv(rdram, ctx, func_800B27D0, {i});
        }
    }
}

// Creates the pool: a0 instances of a1 meshes with a2 vertex slots each, two vertex buffers
// when a3 is not 0 (each argument's low 16 bits).
TARVO_FUNC(func_800B2E8C) {
    const std::uint32_t cap = arg_u32(ctx, 0) & 0xFFFF, m = arg_u32(ctx, 1) & 0xFFFF, v = arg_u32(ctx, 2) & 0xFFFF;
    const bool two = (arg_u32(ctx, 3) & 0xFFFF) != 0;
    store_u32(rdram, mo::kCapacity, cap);
    store_u32(rdram, mo::kMeshes, m);
    store_u32(rdram, mo::kSlots, v);
    store_u32(rdram, mo::kHighest, 0xFFFFFFFFu);
    store_u32(rdram, mo::kArray, callv(rdram, ctx, func_80094A5C, {cap * mo::kInstanceSize}));
    for (std::uint32_t k = 0; k < cap; ++k) {
        const std::uint32_t i = mo::instance_at(rdram, k);
        store_u8(rdram, i + mo::kState, mo::kFree);
        store_u32(rdram, i + mo::kMeshTable, callv(rdram, ctx, func_80094A5C, {4 * m}));
        store_u32(rdram, i + mo::kMeshRecords, callv(rdram, ctx, func_80094A5C, {mo::kMeshRecordSize * m}));
        store_u32(rdram, i + mo::kBufferA, callv(rdram, ctx, func_80080218, {mo::kVertexSize * m * v}));
        store_u32(rdram, i + mo::kBufferB, two ? callv(rdram, ctx, func_80080218, {mo::kVertexSize * m * v}) : 0u);
    }
}

// Every playing instance becomes released.
TARVO_FUNC(func_800B2FF4) {
    for (std::int32_t k = 0; k <= load_s32(rdram, mo::kHighest); ++k) {
        const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(k));
        if (load_u8(rdram, i + mo::kState) == mo::kPlaying) callv(rdram, ctx, func_800B2390, {i});
    }
}

// Ends every playing instance, showing its source shape; the highest index becomes -1.
TARVO_FUNC(func_800B3070) {
    for (std::int32_t k = 0; k <= load_s32(rdram, mo::kHighest); ++k) {
        const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(k));
        if (load_u8(rdram, i + mo::kState) != mo::kPlaying) continue;
        const std::uint32_t obj = load_u32(rdram, i + mo::kObject);
        callv(rdram, ctx, func_800B3134, {obj, i + mo::kOwnShape, load_u32(rdram, i + mo::kSource)});
        if (load_u32(rdram, load_u32(rdram, obj + 4) + 4) != 0)
            callv(rdram, ctx, func_80040818, {mo::id_map(rdram, obj), load_u32(rdram, i + mo::kId) & 0xFFFF});
        callv(rdram, ctx, func_800B2C74, {i});
    }
    store_u32(rdram, mo::kHighest, 0xFFFFFFFFu);
}

// Redirects the first node of the tree a0 (depth first) that shows record a1 to record a2;
// v0 = 1 when one was found.
TARVO_FUNC(func_800B3134) {
    const std::uint32_t n = arg_u32(ctx, 0), r = arg_u32(ctx, 1), x = arg_u32(ctx, 2);
    if (load_u32(rdram, n + 4) == r) {
        store_u32(rdram, n + 4, x);
        store_u32(rdram, n, x != 0 ? 8u : 1u);
        return set_ret(ctx, 1);
    }
    for (std::uint32_t c = load_u32(rdram, n + 0x08); c != 0; c = load_u32(rdram, c + 0x14))
        if (callv(rdram, ctx, func_800B3134, {c, r, x}) != 0) return set_ret(ctx, 1);
    set_ret(ctx, 0);
}

// v0 = the own shape record of instance a0, 0 for -1.
TARVO_FUNC(func_800B31C4) {
    const std::int32_t k = arg_s32(ctx, 0);
    set_ret(ctx, k == -1 ? 0u : mo::instance_at(rdram, static_cast<std::uint32_t>(k)) + mo::kOwnShape);
}

// Blends instance a0 (nothing for -1).
TARVO_FUNC(func_800B31F8) {
    const std::int32_t k = arg_s32(ctx, 0);
    if (k == -1) return;
    callv(rdram, ctx, func_800B27D0, {mo::instance_at(rdram, static_cast<std::uint32_t>(k))});
}

// Gives instance a0 its own copy of the source shape a1: header, mesh records and vertices
// (once per vertex buffer). Meshes beyond the pool's mesh count and vertices beyond its slots
// are not copied: they would run past the instance's own records and buffers.
TARVO_FUNC(func_800B3240) {
    const std::uint32_t i = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    const std::uint32_t m = load_u32(rdram, mo::kMeshes), slots = load_u32(rdram, mo::kSlots);
    store_u32(rdram, i + mo::kSource, src);
    store_u32(rdram, i + mo::kOwnShape, i + mo::kHeaderCopy);
    store_u32(rdram, i + mo::kOwnWord, load_u32(rdram, src + 4));
    const std::uint32_t hi = i + mo::kHeaderCopy, hs = load_u32(rdram, src);
    callv(rdram, ctx, func_8000C12C, {hi, hs, mo::kHeaderBytes});
    store_u32(rdram, hi + mo::kHdrMeshTable, load_u32(rdram, i + mo::kMeshTable));
    for (std::uint32_t n = 0; n < m; ++n)
        store_u32(rdram, load_u32(rdram, i + mo::kMeshTable) + 4 * n, load_u32(rdram, i + mo::kMeshRecords) + mo::kMeshRecordSize * n);
    const std::int32_t count = std::min(load_s32(rdram, hs + mo::kHdrMeshCount), static_cast<std::int32_t>(m));
    for (std::int32_t sn = 0; sn < count; ++sn) {
        const std::uint32_t n = static_cast<std::uint32_t>(sn);
        if (load_u32(rdram, load_u32(rdram, hs + mo::kHdrFlags) + 4 * n) == 1) continue;
        const std::uint32_t sm = load_u32(rdram, load_u32(rdram, hs + mo::kHdrMeshTable) + 4 * n);
        const std::uint32_t dm = load_u32(rdram, i + mo::kMeshRecords) + mo::kMeshRecordSize * n;
        callv(rdram, ctx, func_8000C12C, {dm, sm, mo::kMeshRecordSize});
        const std::uint32_t verts = std::min(load_u32(rdram, sm + mo::kMeshCount), slots);
        for (const std::uint32_t buf : {mo::kBufferA, mo::kBufferB}) {
            const std::uint32_t base = load_u32(rdram, i + buf);
            if (base == 0) continue;
            const std::uint32_t at = base + mo::kVertexSize * slots * n;
            store_u32(rdram, dm + mo::kMeshVertices, at);
            callv(rdram, ctx, func_8000C12C, {at, load_u32(rdram, sm + mo::kMeshVertices), mo::kVertexSize * verts});
        }
    }
}

// ---------------------------------------------------------------------------------------
// Contact list insertion.

namespace {
constexpr std::uint32_t kContactList = 0x800C5520u, kContactCount = 0x800C5524u, kContactCapacity = 0x800C55A0u,
                        kContactStorageEnd = 0x800E82C0u, kContactSize = 108;
constexpr std::uint32_t kSameKey = 0x800C9640u, kSameVector = 0x800C9648u;
}  // namespace

// Adds a contact record in ascending key order (f12 key; a1, a2, a3 vectors A, B, C; stack:
// first and second object, value, kind, owner, flags, vector D, a float, two words). An edge
// contact equivalent to a listed one marks that one instead. A full list drops its last record
// whatever the size of its buffer, so it never grows past its capacity. The record's +0x54 is
// written as 0.
TARVO_FUNC(func_800B3470) {
    const float key = f12_f32(ctx);
    const std::uint32_t va = arg_u32(ctx, 1), vb = arg_u32(ctx, 2), vc = arg_u32(ctx, 3);
    const std::uint32_t first = arg_u32(rdram, ctx, 4), second = arg_u32(rdram, ctx, 5), value = arg_u32(rdram, ctx, 6);
    const std::int32_t kind = arg_s32(rdram, ctx, 7);
    const std::uint32_t owner = arg_u32(rdram, ctx, 8);
    const std::int32_t flags = static_cast<std::int16_t>(arg_u32(rdram, ctx, 9));
    const std::uint32_t vd = arg_u32(rdram, ctx, 10), fvalue = arg_u32(rdram, ctx, 11), two = arg_u32(rdram, ctx, 12);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t cls = callv(rdram, ctx, func_80094C5C, {first});
    if (cls != 0xFFFFFFFFu && (callv(rdram, ctx, func_80094E0C, {cls}) & 0x8u) != 0) {
        const std::uint32_t other = callv(rdram, ctx, func_80094C5C, {second});
        if (other == 0xFFFFFFFFu || (callv(rdram, ctx, func_80094E0C, {other}) & 0x4u) == 0) return;
    }
    const std::uint32_t base = load_u32(rdram, kContactList);
    const std::int32_t count = load_s32(rdram, kContactCount), cap = load_s32(rdram, kContactCapacity);
    if (kind == 7 || kind == 8) {
        const double c1 = load_f64(rdram, kSameKey), c2 = load_f64(rdram, kSameVector);
        for (std::int32_t k = 0; k < count; ++k) {
            const std::uint32_t r = base + kContactSize * static_cast<std::uint32_t>(k);
            if (load_s32(rdram, r + 0x30) != kind || load_u32(rdram, r + 0x24) != owner) continue;
            bool same = static_cast<double>(abs_s(key - load_f32(rdram, r))) < c1;
            for (std::uint32_t w = 0; w < 12 && same; w += 4) {
                same = static_cast<double>(abs_s(load_f32(rdram, vb + w) - load_f32(rdram, r + 0x10 + w))) < c2 &&
                       static_cast<double>(abs_s(load_f32(rdram, vc + w) - load_f32(rdram, r + 0x04 + w))) < c2;
            }
            if (same) {
                store_u32(rdram, r + 0x28, load_u32(rdram, r + 0x28) | 0x2u);
                return;
            }
        }
    }
    const float close = std::bit_cast<float>(0x38D1B717u);  // 1e-4
    std::int32_t pos = 0;
    for (; pos < count; ++pos) {
        const std::uint32_t r = base + kContactSize * static_cast<std::uint32_t>(pos);
        const float d = load_f32(rdram, r) - key;
        if (d >= close || (abs_s(d) < close && load_f32(rdram, r + 0x04) > load_f32(rdram, vc))) break;
    }
    if (pos == cap) return;
    const std::uint32_t at = base + kContactSize * static_cast<std::uint32_t>(pos);
    std::int32_t moved = count - pos;
    if (base + kContactSize * static_cast<std::uint32_t>(count) == kContactStorageEnd || count >= cap) --moved;
    if (moved > 0) callv(rdram, ctx, func_80016254, {at + kContactSize, at, kContactSize * static_cast<std::uint32_t>(moved)});
    store_f32(rdram, at, key);
    for (std::uint32_t w = 0; w < 12; w += 4) {
        store_u32(rdram, at + 0x04 + w, load_u32(rdram, vc + w));
        store_u32(rdram, at + 0x10 + w, load_u32(rdram, vb + w));
        store_u32(rdram, at + 0x34 + w, load_u32(rdram, va + w));
        store_u32(rdram, at + 0x40 + w, load_u32(rdram, vd + w));
    }
    store_u32(rdram, at + 0x1C, first);
    store_u32(rdram, at + 0x20, second);
    store_u32(rdram, at + 0x24, owner);
    store_u32(rdram, at + 0x28, static_cast<std::uint32_t>(flags));
    store_u32(rdram, at + 0x2C, value);
    store_u32(rdram, at + 0x30, static_cast<std::uint32_t>(kind));
    store_u32(rdram, at + 0x4C, load_u32(rdram, two));
    store_u32(rdram, at + 0x50, load_u32(rdram, two + 4));
    store_u32(rdram, at + 0x54, 0);
    store_u32(rdram, at + 0x58, fvalue);
    if (count < cap) store_u32(rdram, kContactCount, static_cast<std::uint32_t>(count + 1));
}

// ---------------------------------------------------------------------------------------
// Effect module: common routines of the effect records and their state block.

namespace {
namespace fx = tarvoed::fx;
}

// f0 = a random float from f12 (low) to f14 (high); r = 0 gives low, r = 32767 high.
TARVO_FUNC(func_800B39B0) {
    const float low = f12_f32(ctx), high = f14_f32(ctx);
    StackFrame frame(ctx, 0x18);
    call_func(func_80016670, rdram, ctx);
    const float r = static_cast<float>(reg_s32(ctx, v0));
    set_ret_f32(ctx, (r * (high - low)) / 32767.0f + low);
}

// Copies the vector at a1 to a0; the last word is left in f0.
TARVO_FUNC(func_800B3A0C) {
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    std::uint32_t w = 0;
    for (std::uint32_t o = 0; o < 12; o += 4) {
        w = load_u32(rdram, src + o);
        store_u32(rdram, dst + o, w);
    }
    set_fpr_u32(ctx, 0, w);
}

// Resets the effect module: empties the table (its bytes stay), clears the clock and the slots.
TARVO_FUNC(func_800B3A28) {
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, fx::kCount, 0);
    store_u8(rdram, fx::kHold, 0);
    store_f32(rdram, fx::kPrevTime, 0.0f);
    store_u32(rdram, fx::kLimitedCount, 0);
    store_u32(rdram, fx::kFirstPass, 1);
    store_u32(rdram, fx::kParam7, 0);
    store_u32(rdram, fx::kNext7, 0);
    store_u32(rdram, fx::kNext7b, 0);
    store_u8(rdram, fx::kFlag167, 0);
    store_u8(rdram, fx::kRenderByte, 0);
    call_func(func_800B414C, rdram, ctx);
    call_func(func_800B4180, rdram, ctx);
    call_func(func_800BAD6C, rdram, ctx);
}

// f0 = the console time in seconds: the tick count in microseconds as an unsigned single.
TARVO_FUNC(func_800B3AA4) {
    StackFrame frame(ctx, 0x18);
    call_func(osGetTime_tarvo, rdram, ctx);
    const std::uint64_t ticks = (static_cast<std::uint64_t>(reg_u32(ctx, v0)) << 32) | reg_u32(ctx, v1);
    const std::uint64_t shifted = ticks << 6;
    callv(rdram, ctx, func_80017370,
          {static_cast<std::uint32_t>(shifted >> 32), static_cast<std::uint32_t>(shifted), 0, 3000});
    const std::uint64_t q = (static_cast<std::uint64_t>(reg_u32(ctx, v0)) << 32) | reg_u32(ctx, v1);
    const std::uint32_t qh = static_cast<std::uint32_t>(q >> 32), ql = static_cast<std::uint32_t>(q);
    callv(rdram, ctx, func_80016F90, {qh, ql, 0, 0});
    float f;
    if (reg_u32(ctx, v0) == 0) {
        // Negative as a signed count: halve it, keeping the dropped bit, then double the float.
        const std::uint64_t h = (q >> 1) | (q & 1);
        callv(rdram, ctx, func_800176E0, {static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(h)});
        f = ret_f32(ctx);
        f = f + f;
    } else {
        callv(rdram, ctx, func_800176E0, {qh, ql});
        f = ret_f32(ctx);
    }
    set_ret_f32(ctx, f / 1000000.0f);
}

// No record is ever reused: v0 = -1, with 150 left in v1 and a1.
TARVO_FUNC(func_800B3B64) {
    set_reg(ctx, v1, fx::kMaxRecords);
    set_reg(ctx, a1, fx::kMaxRecords);
    set_ret(ctx, 0xFFFFFFFFu);
}

// Removes live record a0, moving every later record down one slot; v0 = the new count.
TARVO_FUNC(func_800B4078) {
    const std::uint32_t i = arg_u32(ctx, 0);
    if ((load_u32(rdram, fx::record_at(i) + fx::kFlags) & fx::kLimited) != 0)
        store_u32(rdram, fx::kLimitedCount, load_u32(rdram, fx::kLimitedCount) - 1);
    for (std::uint32_t j = i + 1; j < load_u32(rdram, fx::kCount); ++j) {
        const std::uint32_t from = fx::record_at(j), to = fx::record_at(j - 1);
        for (std::uint32_t o = 0; o < fx::kRecordSize; o += 4) store_u32(rdram, to + o, load_u32(rdram, from + o));
    }
    const std::uint32_t count = load_u32(rdram, fx::kCount) - 1;
    store_u32(rdram, fx::kCount, count);
    set_ret(ctx, count);
}

// Clears the last two fields of the eight 32-byte slots.
TARVO_FUNC(func_800B414C) {
    for (std::uint32_t n = 0; n < fx::kSlots32Count; ++n) {
        store_u32(rdram, fx::kSlots32 + 32 * n + 0x1C, 0);
        store_u32(rdram, fx::kSlots32 + 32 * n + 0x18, 0);
    }
}

// Clears the last field of the 35 24-byte slots, from the last one down.
TARVO_FUNC(func_800B4180) {
    for (std::uint32_t n = fx::kSlots24Count; n-- > 0;) store_u32(rdram, fx::kSlots24 + 24 * n + 0x14, 0);
}

// Fills the 32-byte slot numbered by the float a2 from A (a0), B (a1), a3 and sp+0x10.
TARVO_FUNC(func_800B41A4) {
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1), word = arg_u32(ctx, 3);
    const std::uint32_t word5 = arg_u32(rdram, ctx, 4);
    const std::int32_t n = trunc_w(std::bit_cast<float>(arg_u32(ctx, 2)));
    const std::uint32_t slot = fx::kSlots32 + 32u * static_cast<std::uint32_t>(n);
    store_u32(rdram, slot + 0x00, load_u32(rdram, a + 0));
    store_u32(rdram, slot + 0x04, load_u32(rdram, a + 4));
    store_u32(rdram, slot + 0x08, load_u32(rdram, b + 0));
    store_u32(rdram, slot + 0x10, word);
    store_u32(rdram, slot + 0x14, word5);
    store_u32(rdram, slot + 0x0C, load_u32(rdram, b + 4));
    store_u32(rdram, slot + 0x18, load_u32(rdram, a + 8));
    store_u32(rdram, slot + 0x1C, static_cast<std::uint32_t>(trunc_w(load_f32(rdram, b + 8))));
}

// Fills the 24-byte slot numbered by the float a2 from A (a0), B (a1) and a3.
TARVO_FUNC(func_800B423C) {
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1), word = arg_u32(ctx, 3);
    const std::int32_t n = trunc_w(std::bit_cast<float>(arg_u32(ctx, 2)));
    const std::uint32_t slot = fx::kSlots24 + 24u * static_cast<std::uint32_t>(n);
    store_u32(rdram, slot + 0x00, load_u32(rdram, a + 0));
    store_u32(rdram, slot + 0x04, load_u32(rdram, a + 4));
    store_u32(rdram, slot + 0x08, load_u32(rdram, b + 0));
    store_u32(rdram, slot + 0x10, word);
    store_u32(rdram, slot + 0x0C, load_u32(rdram, b + 4));
    store_u32(rdram, slot + 0x14, static_cast<std::uint32_t>(trunc_w(load_f32(rdram, b + 8))));
}

// A vector u perpendicular to the direction a0 (to a2) and w = d x u (to a1). The measure of a
// candidate adds its third component twice instead of squaring it, as the game does; u has
// length 1 only where that makes no difference. A zero direction gives non-finite outputs.
TARVO_FUNC(func_800BA944) {
    const std::uint32_t d = arg_u32(ctx, 0), out_w = arg_u32(ctx, 1), out_u = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const float dx = load_f32(rdram, d), dy = load_f32(rdram, d + 4), dz = load_f32(rdram, d + 8);
    const float c[3][3] = {{-dy, dx, 0.0f}, {-dz, 0.0f, dx}, {0.0f, -dz, dy}};
    float m[3];
    for (int i = 0; i < 3; ++i) m[i] = c[i][0] * c[i][0] + c[i][1] * c[i][1] + (c[i][2] + c[i][2]);
    int pick = 0;
    if (m[2] > m[pick]) pick = 2;
    if (m[1] > m[pick]) pick = 1;
    float s = sqrt_s(m[pick]);
    if (s != s) {
        set_fpr_f32(ctx, 12, m[pick]);
        call_func(func_80003650, rdram, ctx);
        s = ret_f32(ctx);
    }
    const float g = 1.0f / s;
    const float ux = c[pick][0] * g, uy = c[pick][1] * g, uz = c[pick][2] * g;
    store_f32(rdram, out_w + 0, uz * dy - uy * dz);
    store_f32(rdram, out_w + 4, ux * dz - uz * dx);
    store_f32(rdram, out_w + 8, uy * dx - ux * dy);
    store_f32(rdram, out_u + 0, ux);
    store_f32(rdram, out_u + 4, uy);
    store_f32(rdram, out_u + 8, uz);
}
