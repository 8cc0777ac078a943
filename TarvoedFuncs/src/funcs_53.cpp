// Translated game functions, file 53 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <algorithm>
#include <cmath>

#include "game_morph.hpp"

// ---------------------------------------------------------------------------------------
// Vertex morph instances: state changes, sweeps, start and stop; the blend.

namespace {
namespace mo = tarvoed::morph;
}

// State 2 (released) unless free; v0 = 2.
TARVO_FUNC(func_800B2390) {
    const std::uint32_t i = arg_u32(ctx, 0);
    if (load_u8(rdram, i + mo::kState) != mo::kFree) store_u8(rdram, i + mo::kState, mo::kReleased);
    set_ret(ctx, 2);
}

// State 3 (ending) unless free; v0 = 3.
TARVO_FUNC(func_800B23A8) {
    const std::uint32_t i = arg_u32(ctx, 0);
    if (load_u8(rdram, i + mo::kState) != mo::kFree) store_u8(rdram, i + mo::kState, mo::kEnding);
    set_ret(ctx, 3);
}

// Every ending instance becomes released.
TARVO_FUNC(func_800B23C0) {
    for (std::int32_t k = 0; k <= load_s32(rdram, mo::kHighest); ++k) {
        const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(k));
        if (load_u8(rdram, i + mo::kState) == mo::kEnding) callv(rdram, ctx, func_800B2390, {i});
    }
}

// Frees every released instance; freeing the highest lowers the highest index by one.
TARVO_FUNC(func_800B243C) {
    for (std::int32_t k = 0; k <= load_s32(rdram, mo::kHighest); ++k) {
        const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(k));
        if (load_u8(rdram, i + mo::kState) != mo::kReleased) continue;
        callv(rdram, ctx, func_800B2C74, {i});
        if (k == load_s32(rdram, mo::kHighest)) store_u32(rdram, mo::kHighest, static_cast<std::uint32_t>(k - 1));
    }
}

// Stops the instance of object a0 registered under id a1, showing the target shape; v0 = 0,
// or -1 when none plays.
TARVO_FUNC(func_800B24D4) {
    const std::uint32_t obj = arg_u32(ctx, 0), id = arg_u32(ctx, 1) & 0xFFFF;
    const std::int32_t found = static_cast<std::int32_t>(callv(rdram, ctx, func_800408F4, {mo::id_map(rdram, obj), id}));
    if (found < 0 || found >= load_s32(rdram, mo::kCapacity) ||
        load_u8(rdram, mo::instance_at(rdram, static_cast<std::uint32_t>(found)) + mo::kState) == mo::kFree)
        return set_ret(ctx, 0xFFFFFFFFu);
    for (std::int32_t k = 0; k <= load_s32(rdram, mo::kHighest); ++k) {
        const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(k));
        if (load_u8(rdram, i + mo::kState) != mo::kPlaying || load_u32(rdram, i + mo::kObject) != obj ||
            (load_u32(rdram, i + mo::kId) & 0xFFFF) != id)
            continue;
        callv(rdram, ctx, func_800B3134, {obj, i + mo::kOwnShape, mo::shape_record(rdram, obj, load_s32(rdram, i + mo::kShapeB))});
        store_u8(rdram, i + mo::kState, mo::kEnding);
        callv(rdram, ctx, func_80040818, {mo::id_map(rdram, obj), id});
        return set_ret(ctx, 0);
    }
    set_ret(ctx, 0xFFFFFFFFu);
}

// Starts (or restarts) a morph of object a0 from shape a1 to shape a2 over the range ending
// at a3, registered under id sp+0x10; v0 = the instance index, -1 when the pool is full.
TARVO_FUNC(func_800B2608) {
    const std::uint32_t obj = arg_u32(ctx, 0), a = arg_u32(ctx, 1), b = arg_u32(ctx, 2), end = arg_u32(ctx, 3);
    const std::uint32_t id = arg_u32(rdram, ctx, 4);
    const std::int32_t cap = load_s32(rdram, mo::kCapacity);
    std::int32_t index = static_cast<std::int32_t>(callv(rdram, ctx, func_800408F4, {mo::id_map(rdram, obj), id & 0xFFFF}));
    const bool reuse = index >= 0 && index < cap &&
                       load_u8(rdram, mo::instance_at(rdram, static_cast<std::uint32_t>(index)) + mo::kState) == mo::kPlaying;
    if (!reuse) {
        index = -1;
        for (std::int32_t k = 0; k < cap && index < 0; ++k)
            if (load_u8(rdram, mo::instance_at(rdram, static_cast<std::uint32_t>(k)) + mo::kState) == mo::kFree) index = k;
        if (index < 0) return set_ret(ctx, 0xFFFFFFFFu);
    }
    const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(index));
    store_u8(rdram, i + mo::kState, mo::kPlaying);
    store_u32(rdram, i + mo::kScale, 100);
    store_u32(rdram, i + mo::kId, id);
    store_u32(rdram, i + mo::kObject, obj);
    store_u32(rdram, i + mo::kShapeA, a);
    store_u32(rdram, i + mo::kShapeB, b);
    store_u32(rdram, i + mo::kEnd, end);
    store_u32(rdram, i + mo::kStart, end - 1);
    store_u8(rdram, i + mo::kMode, 4);
    store_u32(rdram, i + mo::kSpeed, 10);
    const std::uint32_t source = mo::shape_record(rdram, obj, static_cast<std::int32_t>(a));
    store_u32(rdram, i + mo::kSource, source);
    if (reuse)
        store_u32(rdram, i + mo::kProgress, load_u32(rdram, i + mo::kProgress) == end - 1 ? 0xFFFFFFFFu : end - 1);
    else
        store_u32(rdram, i + mo::kProgress, end - 1);
    if (!reuse) {
        callv(rdram, ctx, func_800B3240, {i, source});
        callv(rdram, ctx, func_800405CC, {mo::id_map(rdram, obj), id & 0xFFFF, static_cast<std::uint32_t>(index)});
    }
    if (index > load_s32(rdram, mo::kHighest)) store_u32(rdram, mo::kHighest, static_cast<std::uint32_t>(index));
    set_ret(ctx, static_cast<std::uint32_t>(index));
}

// Blends instance a0 between its source and target shapes by progress / scale.
TARVO_FUNC(func_800B27D0) {
    const std::uint32_t i = arg_u32(ctx, 0);
    const std::int32_t progress = load_s32(rdram, i + mo::kProgress);
    if (progress == -1) return;
    float t = static_cast<float>(progress) / static_cast<float>(load_s32(rdram, i + mo::kScale));
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const std::uint32_t obj = load_u32(rdram, i + mo::kObject);
    const std::uint32_t ha = load_u32(rdram, mo::shape_record(rdram, obj, load_s32(rdram, i + mo::kShapeA)));
    const std::uint32_t hb = load_u32(rdram, mo::shape_record(rdram, obj, load_s32(rdram, i + mo::kShapeB)));
    const std::uint32_t hi = i + mo::kHeaderCopy;
    const float va = load_f32(rdram, ha + mo::kHdrValue), vb = load_f32(rdram, hb + mo::kHdrValue);
    store_f32(rdram, hi + mo::kHdrValue, va + (vb - va) * t);
    const std::uint32_t slots = load_u32(rdram, mo::kSlots), meshes = load_u32(rdram, mo::kMeshes);
    const std::uint32_t buf_a = load_u32(rdram, i + mo::kBufferA), buf_b = load_u32(rdram, i + mo::kBufferB);
    const double k1 = load_f64(rdram, mo::kK1), k2 = load_f64(rdram, mo::kK2);
    // Only the meshes that have an own record and buffer space are blended.
    const std::int32_t count = std::min(load_s32(rdram, hi + mo::kHdrMeshCount), static_cast<std::int32_t>(meshes));
    for (std::int32_t n = count - 1; n >= 0; --n) {
        const std::uint32_t un = static_cast<std::uint32_t>(n);
        if (load_u32(rdram, load_u32(rdram, hi + mo::kHdrFlags) + 4 * un) == 1) continue;
        const std::uint32_t mr = load_u32(rdram, load_u32(rdram, hi + mo::kHdrMeshTable) + 4 * un);
        if (buf_b != 0) {
            const std::uint32_t at_a = buf_a + mo::kVertexSize * slots * un, at_b = buf_b + mo::kVertexSize * slots * un;
            store_u32(rdram, mr + mo::kMeshVertices, load_u32(rdram, mr + mo::kMeshVertices) == at_a ? at_b : at_a);
        }
        const std::uint32_t sm = load_u32(rdram, load_u32(rdram, ha + mo::kHdrMeshTable) + 4 * un);
        const std::uint32_t gm = load_u32(rdram, load_u32(rdram, hb + mo::kHdrMeshTable) + 4 * un);
        const std::int32_t verts = std::min(load_s32(rdram, sm + mo::kMeshCount), static_cast<std::int32_t>(slots));
        for (std::int32_t j = verts - 1; j >= 0; --j) {
            const std::uint32_t off = mo::kVertexSize * static_cast<std::uint32_t>(j);
            const std::uint32_t s = load_u32(rdram, sm + mo::kMeshVertices) + off, g = load_u32(rdram, gm + mo::kMeshVertices) + off,
                                v = load_u32(rdram, mr + mo::kMeshVertices) + off;
            for (std::uint32_t k = 0; k < 6; k += 2) {
                const std::int32_t sv = load_s16(rdram, s + k), gv = load_s16(rdram, g + k);
                store_u16(rdram, v + k, static_cast<std::uint16_t>(sv + trunc_w_s(static_cast<float>(gv - sv) * t)));
            }
            double nv[3];
            for (std::uint32_t k = 0; k < 3; ++k) {
                const std::int32_t sv = load_s8(rdram, s + 0x0C + k), gv = load_s8(rdram, g + 0x0C + k);
                const std::int8_t b8 = static_cast<std::int8_t>(sv + trunc_w_s(static_cast<float>(gv - sv) * t));
                nv[k] = static_cast<double>(b8) / k1;
            }
            const double len = sqrt_d(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
            for (std::uint32_t k = 0; k < 3; ++k) {
                const std::int32_t out = len != 0.0 ? trunc_w_d(((k2 / len) * 127.0) * nv[k]) : (k == 0 ? 127 : 0);
                store_u8(rdram, v + 0x0C + k, static_cast<std::uint8_t>(out));
            }
        }
    }
}
