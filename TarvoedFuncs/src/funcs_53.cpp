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
    // The result is 2 even when the instance is free and nothing was stored, so it does not tell
    // whether the state changed.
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
    // k and the bound are signed, so a highest index of -1 makes the sweep run zero times.
    for (std::int32_t k = 0; k <= load_s32(rdram, mo::kHighest); ++k) {
        const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(k));
        // This is the middle step of the teardown: func_800B24D4 marks an instance ending, this
        // sweep turns ending into released, and func_800B243C frees what is released. Run in
        // another order, an ending instance stays in its slot until the next round of sweeps.
        if (load_u8(rdram, i + mo::kState) == mo::kEnding) callv(rdram, ctx, func_800B2390, {i});
    }
}

// Frees every released instance; freeing the highest lowers the highest index by one.
TARVO_FUNC(func_800B243C) {
    // The bound is read again on each pass because the body can lower it. With highest 5 and slot
    // 5 released, the pass k = 5 stores 4 and the loop ends.
    for (std::int32_t k = 0; k <= load_s32(rdram, mo::kHighest); ++k) {
        const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(k));
        if (load_u8(rdram, i + mo::kState) != mo::kReleased) continue;
        callv(rdram, ctx, func_800B2C74, {i});
        // The index drops by one step even if the slot below is free too, so mo::kHighest is an
        // upper bound for the slots in use and does not promise that the slot it names is
        // occupied.
        if (k == load_s32(rdram, mo::kHighest)) store_u32(rdram, mo::kHighest, static_cast<std::uint32_t>(k - 1));
    }
}

// Stops the instance of object a0 registered under id a1, showing the target shape; v0 = 0,
// or -1 when none plays.
TARVO_FUNC(func_800B24D4) {
    // Ids count in their low 16 bits only. func_800B2608 stores the full word in the instance, so
    // the comparison in the scan below masks that side as well.
    const std::uint32_t obj = arg_u32(ctx, 0), id = arg_u32(ctx, 1) & 0xFFFF;
    const std::int32_t found = static_cast<std::int32_t>(callv(rdram, ctx, func_800408F4, {mo::id_map(rdram, obj), id}));
    // The range tests come first so that instance_at is not given a negative or too large index.
    // The index found serves only to show that the id is registered; the scan below looks for the
    // instance anew by state, object and id.
    if (found < 0 || found >= load_s32(rdram, mo::kCapacity) ||
        load_u8(rdram, mo::instance_at(rdram, static_cast<std::uint32_t>(found)) + mo::kState) == mo::kFree)
        return set_ret(ctx, 0xFFFFFFFFu);
    // Only a playing instance matches. One that is already ending or released under the same id is
    // passed over, and the result is then -1.
    for (std::int32_t k = 0; k <= load_s32(rdram, mo::kHighest); ++k) {
        const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(k));
        if (load_u8(rdram, i + mo::kState) != mo::kPlaying || load_u32(rdram, i + mo::kObject) != obj ||
            (load_u32(rdram, i + mo::kId) & 0xFFFF) != id)
            continue;
        // kShapeB holds a shape number, not an address, so the target's record is looked up at the
        // moment of stopping.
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
    // The first four arguments come in registers and the fifth lies on the caller's stack, which
    // is why this read needs rdram.
    const std::uint32_t id = arg_u32(rdram, ctx, 4);
    const std::int32_t cap = load_s32(rdram, mo::kCapacity);
    std::int32_t index = static_cast<std::int32_t>(callv(rdram, ctx, func_800408F4, {mo::id_map(rdram, obj), id & 0xFFFF}));
    // A restart needs an index within the pool whose instance is still playing. If the id maps to
    // an ending or released instance, a new slot is taken instead.
    const bool reuse = index >= 0 && index < cap &&
                       load_u8(rdram, mo::instance_at(rdram, static_cast<std::uint32_t>(index)) + mo::kState) == mo::kPlaying;
    if (!reuse) {
        index = -1;
        // The search covers the whole capacity, not just the slots up to kHighest, and the test on
        // index ends it at the lowest free slot.
        for (std::int32_t k = 0; k < cap && index < 0; ++k)
            if (load_u8(rdram, mo::instance_at(rdram, static_cast<std::uint32_t>(k)) + mo::kState) == mo::kFree) index = k;
        // A full pool is answered before anything is written, so the running instances and the id
        // map stay as they were.
        if (index < 0) return set_ret(ctx, 0xFFFFFFFFu);
    }
    const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(index));
    store_u8(rdram, i + mo::kState, mo::kPlaying);
    // Progress is divided by this scale in func_800B27D0, so with 100 a progress of 25 gives a
    // blend factor of 0.25.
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
    // A restart that finds progress already at the start value stores -1, which func_800B27D0
    // takes as the sign to blend nothing. With end = 1, a progress of 0 becomes -1, while a
    // progress of 40 goes back to 0.
    if (reuse)
        store_u32(rdram, i + mo::kProgress, load_u32(rdram, i + mo::kProgress) == end - 1 ? 0xFFFFFFFFu : end - 1);
    else
        store_u32(rdram, i + mo::kProgress, end - 1);
    // A restart keeps what func_800B3240 set up for the slot when it was first taken, and its id
    // already leads to this index, so both calls are for new slots only.
    if (!reuse) {
        callv(rdram, ctx, func_800B3240, {i, source});
        callv(rdram, ctx, func_800405CC, {mo::id_map(rdram, obj), id & 0xFFFF, static_cast<std::uint32_t>(index)});
    }
    // The sweeps and the scan in func_800B24D4 stop at kHighest, so a new instance above it would
    // not be reached by them without this step.
    if (index > load_s32(rdram, mo::kHighest)) store_u32(rdram, mo::kHighest, static_cast<std::uint32_t>(index));
    set_ret(ctx, static_cast<std::uint32_t>(index));
}

// Blends instance a0 between its source and target shapes by progress / scale.
TARVO_FUNC(func_800B27D0) {
    // The work runs in three layers: the header value, then each mesh, then each vertex with its
    // position and normal. Source and target shapes are only read; the results go to the
    // instance's own header copy and vertex buffers.
    const std::uint32_t i = arg_u32(ctx, 0);
    const std::int32_t progress = load_s32(rdram, i + mo::kProgress);
    // A progress of exactly -1 leaves the instance untouched, without a swap of buffers. Other
    // negative values go on and are clamped to 0 below.
    if (progress == -1) return;
    float t = static_cast<float>(progress) / static_cast<float>(load_s32(rdram, i + mo::kScale));
    // Clamping keeps the blend between the two shapes: 150 / 100 gives 1.5 and becomes 1, the
    // target itself, and -5 / 100 becomes 0, the source.
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const std::uint32_t obj = load_u32(rdram, i + mo::kObject);
    // The first word of a shape record is the address of its header, hence the extra load around
    // shape_record.
    const std::uint32_t ha = load_u32(rdram, mo::shape_record(rdram, obj, load_s32(rdram, i + mo::kShapeA)));
    const std::uint32_t hb = load_u32(rdram, mo::shape_record(rdram, obj, load_s32(rdram, i + mo::kShapeB)));
    const std::uint32_t hi = i + mo::kHeaderCopy;
    const float va = load_f32(rdram, ha + mo::kHdrValue), vb = load_f32(rdram, hb + mo::kHdrValue);
    store_f32(rdram, hi + mo::kHdrValue, va + (vb - va) * t);
    // These two numbers describe the layout of the buffers: room for a number of meshes, each with
    // a fixed number of vertex slots. Mesh n starts at kVertexSize * slots * n, whatever its real
    // vertex count is.
    const std::uint32_t slots = load_u32(rdram, mo::kSlots), meshes = load_u32(rdram, mo::kMeshes);
    const std::uint32_t buf_a = load_u32(rdram, i + mo::kBufferA), buf_b = load_u32(rdram, i + mo::kBufferB);
    const double k1 = load_f64(rdram, mo::kK1), k2 = load_f64(rdram, mo::kK2);
    // Only the meshes that have an own record and buffer space are blended.
    const std::int32_t count = std::min(load_s32(rdram, hi + mo::kHdrMeshCount), static_cast<std::int32_t>(meshes));
    for (std::int32_t n = count - 1; n >= 0; --n) {
        const std::uint32_t un = static_cast<std::uint32_t>(n);
        // A flag word of 1 takes the mesh out of the blend altogether; its vertex pointer is not
        // switched either.
        if (load_u32(rdram, load_u32(rdram, hi + mo::kHdrFlags) + 4 * un) == 1) continue;
        const std::uint32_t mr = load_u32(rdram, load_u32(rdram, hi + mo::kHdrMeshTable) + 4 * un);
        // With a second buffer, the mesh is switched to the one it does not point at before
        // writing, so the vertices of the previous blend stay intact. A pointer that matches
        // neither start goes to the first buffer. Without a second buffer the vertices are
        // overwritten in place.
        if (buf_b != 0) {
            const std::uint32_t at_a = buf_a + mo::kVertexSize * slots * un, at_b = buf_b + mo::kVertexSize * slots * un;
            store_u32(rdram, mr + mo::kMeshVertices, load_u32(rdram, mr + mo::kMeshVertices) == at_a ? at_b : at_a);
        }
        const std::uint32_t sm = load_u32(rdram, load_u32(rdram, ha + mo::kHdrMeshTable) + 4 * un);
        const std::uint32_t gm = load_u32(rdram, load_u32(rdram, hb + mo::kHdrMeshTable) + 4 * un);
        // The count comes from the source mesh and is capped at the slots, so writing cannot run
        // into the next mesh's part of the buffer. The target is read with the same count and
        // therefore needs at least as many vertices.
        const std::int32_t verts = std::min(load_s32(rdram, sm + mo::kMeshCount), static_cast<std::int32_t>(slots));
        for (std::int32_t j = verts - 1; j >= 0; --j) {
            const std::uint32_t off = mo::kVertexSize * static_cast<std::uint32_t>(j);
            const std::uint32_t s = load_u32(rdram, sm + mo::kMeshVertices) + off, g = load_u32(rdram, gm + mo::kMeshVertices) + off,
                                v = load_u32(rdram, mr + mo::kMeshVertices) + off;
            // The position is three signed 16-bit values at offsets 0, 2 and 4. The scaled
            // difference is cut toward zero: from 100 to 51 at t = 0.5, -24.5 becomes -24 and the
            // result is 76.
            for (std::uint32_t k = 0; k < 6; k += 2) {
                const std::int32_t sv = load_s16(rdram, s + k), gv = load_s16(rdram, g + k);
                store_u16(rdram, v + k, static_cast<std::uint16_t>(sv + trunc_w_s(static_cast<float>(gv - sv) * t)));
            }
            double nv[3];
            // The normal is three signed bytes from offset 0x0C. They are blended like the
            // position and cut to eight bits before the division by k1.
            for (std::uint32_t k = 0; k < 3; ++k) {
                const std::int32_t sv = load_s8(rdram, s + 0x0C + k), gv = load_s8(rdram, g + 0x0C + k);
                const std::int8_t b8 = static_cast<std::int8_t>(sv + trunc_w_s(static_cast<float>(gv - sv) * t));
                nv[k] = static_cast<double>(b8) / k1;
            }
            // Blending shortens a normal, so its length is divided out again. Halfway between
            // (127, 0, 0) and (0, 127, 0) the bytes are (64, 63, 0), with a length of about 90
            // instead of 127.
            const double len = sqrt_d(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
            for (std::uint32_t k = 0; k < 3; ++k) {
                // Opposite normals can cancel out: 127 and -127 at t = 0.5 give 0. A vector of
                // length zero would cause a division by zero, so it becomes (127, 0, 0).
                const std::int32_t out = len != 0.0 ? trunc_w_d(((k2 / len) * 127.0) * nv[k]) : (k == 0 ? 127 : 0);
                store_u8(rdram, v + 0x0C + k, static_cast<std::uint8_t>(out));
            }
        }
    }
}

#include "game_audio_mgr.hpp"
#include "game_sound_layer.hpp"

namespace snd = tarvoed::sound_layer;
namespace am = tarvoed::audio_mgr;
namespace mem = tarvoed::memory;

namespace {
// The thread-and-pool selection that every pool request begins with; answers the calling
// thread's slot in the memory manager's thread table.
std::uint32_t select_pool(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t pool) {
    // An argument of 0 asks the system for the calling thread. The selection names this module by
    // its number, so func_800B1E88 has to have stored that number before the first pool request.
    const std::uint32_t thread = callv(rdram, ctx, osGetThreadId_tarvo, {0});
    const std::uint32_t slot = callv(rdram, ctx, func_8009BDC8, {thread, 0});
    callv(rdram, ctx, func_8009BE94, {load_u8(rdram, snd::kModuleNumber), pool & 0xFFu, slot & 0xFFu});
    return slot;
}
// Turns a failure that the memory manager recorded during a request into this module's error 8.
bool memory_failed(std::uint8_t* rdram, cpu_context* ctx) {
    // The record is looked up under the memory manager's own module number with key 0. It is then
    // dealt with under the same key before error 8 is raised in this module's name, so callers see
    // one kind of error for a failed request.
    if (callv(rdram, ctx, func_80077EEC, {load_u8(rdram, mem::kMemoryModuleId), 0}) == 0) return false;
    callv(rdram, ctx, func_80078054, {0});
    snd::report_error(rdram, ctx, 8, snd::kMemMessage);
    return true;
}
// Releases a block through the memory manager after the selection.
void release_block(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t pool, std::uint32_t block) {
    // The selection goes first, and its slot is handed on to the release call. A failure reaches
    // the caller only as the reported error, since the answer of memory_failed is not passed on.
    const std::uint32_t slot = select_pool(rdram, ctx, pool);
    callv(rdram, ctx, func_8009BC90, {block});
    callv(rdram, ctx, func_8009B0AC, {block, slot});
    memory_failed(rdram, ctx);
}
}  // namespace

// ---- Sound start-up and forwarding entries ----

TARVO_FUNC(func_800B0488) {
    // The forwarding entries in this part leave the argument registers as they are, and what the
    // called function leaves in v0 is the result here too.
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800AB3EC, rdram, ctx);
}
// These four entries return at once, leaving registers and memory as the caller had them, so v0
// holds no result.
TARVO_FUNC(func_800B04A4) {}
TARVO_FUNC(func_800B04AC) {}
TARVO_FUNC(func_800B04B4) {}
TARVO_FUNC(func_800B04BC) {}
TARVO_FUNC(func_800B04C4) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800ABD20, rdram, ctx);
}
TARVO_FUNC(func_800B04E0) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800ABB78, rdram, ctx);
}
TARVO_FUNC(func_800B04FC) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800ABD40, rdram, ctx);
}
TARVO_FUNC(func_800B0518) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800ABD48, rdram, ctx);
}
TARVO_FUNC(func_800B0534) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800ABB70, rdram, ctx);
}
TARVO_FUNC(func_800B0550) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800ABD50, rdram, ctx);
}
// Another entry that does nothing and sets no result.
TARVO_FUNC(func_800B056C) {}

// The module's start-up: configuration and heap records, the three driver buffers and the
// driver start. Succeeds once; a failure is kept for good.
TARVO_FUNC(func_800B0580) {
    constexpr std::uint32_t kHeapBuf = 0x800C53B0u, kHeapRec = am::kAudioHeapRecord, kConfig = 0x800C53B8u,
                            kStarted = 0x800C53BCu, kFailed = 0x800C53C0u, kCalls = 0x800C53C4u,
                            kRatePerMs = 0x800E0DC8u, kEffectParams = 0x800C54D0u;
    StackFrame frame(ctx, 0x28);
    // The counter goes up on each call, including those that return early below.
    store_u32(rdram, kCalls, load_u32(rdram, kCalls) + 1);
    // This test has to stand before the clearing of the three pointers, or a second call would
    // wipe the addresses the running module uses.
    if (load_u32(rdram, kStarted) != 0) {
        set_ret(ctx, 1);
        return;
    }
    // The pointers are cleared before the test for an earlier failure, so after a failed start
    // they read 0 again on the next call.
    store_u32(rdram, kHeapBuf, 0);
    store_u32(rdram, kHeapRec, 0);
    store_u32(rdram, kConfig, 0);
    if (load_u32(rdram, kFailed) != 0) {
        set_ret(ctx, 0);
        return;
    }
    call_func(func_800A72A0, rdram, ctx);
    const float per_ms = static_cast<float>(am::config_word(rdram, am::acfg::kRate)) / static_cast<float>(1000);
    // The samples per millisecond are cut to a whole number and then rounded down to a multiple of
    // 8: a rate of 32000 gives 32, and 22050 gives 22 and then 16.
    store_u32(rdram, kRatePerMs, static_cast<std::uint32_t>(trunc_w(per_ms)) & ~7u);
    const std::uint32_t heap_size = am::config_word(rdram, am::acfg::kHeapSize);
    // The three blocks come from pool 2, one of the pools that func_800B1F48 creates, so that
    // function has to run first.
    store_u32(rdram, kHeapBuf, snd::pool_alloc(rdram, ctx, 2, heap_size));
    store_u32(rdram, kHeapRec, snd::pool_alloc(rdram, ctx, 2, 16));
    store_u32(rdram, kConfig, snd::pool_alloc(rdram, ctx, 2, 36));
    const std::uint32_t buf = load_u32(rdram, kHeapBuf), heap = load_u32(rdram, kHeapRec), cfg = load_u32(rdram, kConfig);
    bool ok = buf != 0 && heap != 0 && cfg != 0;
    if (ok) {
        // The buffer is zeroed before func_80004B60 receives it together with the heap record; the
        // other way round, the clearing could wipe what that call puts there.
        callv(rdram, ctx, func_800162C0, {buf, 0, heap_size});
        callv(rdram, ctx, func_80004B60, {heap, buf, heap_size});
        store_u32(rdram, cfg + 0x04, am::config_word(rdram, am::acfg::kUpdates));
        store_u32(rdram, cfg + 0x08, am::config_word(rdram, am::acfg::kChunk));
        store_u32(rdram, cfg + 0x10, 0);
        store_u32(rdram, cfg + 0x18, am::config_word(rdram, am::acfg::kRate));
        store_u8(rdram, cfg + 0x1C, static_cast<std::uint8_t>(am::config_word(rdram, am::acfg::kEffect)));
        store_u32(rdram, cfg + 0x14, heap);
        // Only effect number 6 uses the parameter word at +0x20. The same number leads to the
        // extra call of func_800A7988 once the driver has been started.
        if (load_u8(rdram, cfg + 0x1C) == 6) store_u32(rdram, cfg + 0x20, load_u32(rdram, kEffectParams));
        call_func(func_800A84B0, rdram, ctx);
        // The driver start gives no result (it only builds the manager's records and cannot
        // fail), so the test of its v0 that an earlier reading of this routine made is not
        // carried over: a start-up whose three buffers were allocated succeeds.
        callv(rdram, ctx, func_800A634C, {cfg});
    }
    if (!ok) {
        snd::report_error(rdram, ctx, 8, 0x800C9460u);
        store_u32(rdram, kFailed, 1);
        set_ret(ctx, 0);
        return;
    }
    store_u32(rdram, kStarted, 1);
    if (load_u8(rdram, cfg + 0x1C) == 6) callv(rdram, ctx, func_800A7988, {2});
    set_ret(ctx, 1);
}

// ---- Error reports and the memory-pool front end ----

// Reports an error for the calling thread under its priority, then removes the record again.
// A code below the threshold stops the calling thread inside the recording.
TARVO_FUNC(func_800B1DF0) {
    const std::uint32_t code = arg_u32(ctx, 0) & 0xFFFFu, message = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    // The thread's priority serves as the key of the record. It is asked for again before each
    // step, and the look-up and the removal must use the key of the recording to find the same
    // record.
    const std::uint32_t pri = callv(rdram, ctx, osGetThreadPri_tarvo, {0});
    frame.set_arg(rdram, 4, 0xFF);
    frame.set_arg(rdram, 5, message);
    // The 0xFF in a3 and the one on the stack are the two byte values that func_800B1EBC keeps for
    // codes up to 16 and replaces with 0 above that.
    callv(rdram, ctx, func_800B1EBC, {pri, code, 0xFFFFFFFFu, 0xFF});
    const std::uint32_t pri2 = callv(rdram, ctx, osGetThreadPri_tarvo, {0});
    callv(rdram, ctx, func_80077EEC, {load_u8(rdram, snd::kModuleNumber), pri2});
    const std::uint32_t pri3 = callv(rdram, ctx, osGetThreadPri_tarvo, {0});
    callv(rdram, ctx, func_80078054, {pri3});
}

TARVO_FUNC(func_800B1E6C) {
    // Only the code in a0 is cut to 16 bits here; the message in a1 goes on unchanged to
    // func_800B1DF0.
    const std::uint32_t code = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a1
    set_reg(ctx, a0, code);
    call_func(func_800B1DF0, rdram, ctx);
}

TARVO_FUNC(func_800B1E88) {
    // 0xFF stands for a module number not yet assigned. The first call fetches one from
    // func_80077E90 and later calls return here, so the module keeps the same number.
    if (load_u8(rdram, snd::kModuleNumber) != 0xFF) return;
    StackFrame frame(ctx, 0x18);
    call_func(func_80077E90, rdram, ctx);
    store_u8(rdram, snd::kModuleNumber, static_cast<std::uint8_t>(ret_u32(ctx)));
}

// Records an error for this module with the module's threshold.
TARVO_FUNC(func_800B1EBC) {
    // The stack arguments are read before the frame is made, because the frame moves the stack
    // pointer from which they are counted.
    const std::uint32_t key = arg_u32(ctx, 0), code = arg_u32(ctx, 1) & 0xFFFFu, x2 = arg_u32(ctx, 2),
                        x3 = arg_u32(ctx, 3), x4 = arg_u32(rdram, ctx, 4), message = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x28);
    frame.set_arg(rdram, 4, x2);
    // Codes 0 to 16 carry the two byte values along; for higher codes both are sent as 0. Code 8
    // from func_800B1DF0 thus goes out with 0xFF twice, while code 17 would go out with zeros.
    frame.set_arg(rdram, 5, code <= 16 ? (x3 & 0xFFu) : 0u);
    frame.set_arg(rdram, 6, code <= 16 ? (x4 & 0xFFu) : 0u);
    frame.set_arg(rdram, 7, message);
    callv(rdram, ctx, func_800781BC, {snd::kErrThreshold, load_u8(rdram, snd::kModuleNumber), key, code});
}

// The pool functions call this before and after a request. It is empty, so those calls change
// nothing, and it sets no result.
TARVO_FUNC(func_800B1F40) {}

// Creates the module's four pools; a failed creation stops the calling thread with code 1.
TARVO_FUNC(func_800B1F48) {
    struct PoolSpec {
        std::uint32_t pool, size, align, flags;
    };
    // Each row gives pool number, size in bytes, alignment and flags, in the order of creation,
    // which is 0, 2, 3, 1 and not the order of the numbers. The sizes add up to 0x50410 bytes.
    static constexpr PoolSpec kPools[] = {{0, 0x2000, 4, 12}, {2, 0x46C00, 8, 13}, {3, 0x7800, 8, 12}, {1, 0x10, 4, 12}};
    StackFrame frame(ctx, 0x28);
    callv(rdram, ctx, func_8009BFE0, {load_u8(rdram, snd::kModuleNumber), 4, 100000});
    for (const PoolSpec& p : kPools) {
        // The module number also picks the entry in the heap group table, so it must have been
        // assigned before; the unassigned value 0xFF would read entry 255.
        const std::uint32_t module = load_u8(rdram, snd::kModuleNumber);
        frame.set_arg(rdram, 4, 100000);
        frame.set_arg(rdram, 5, p.align);
        frame.set_arg(rdram, 6, p.flags);
        callv(rdram, ctx, func_8009A948, {p.pool, module, load_u32(rdram, mem::kHeapGroups + 4 * module), p.size});
    }
    const std::uint32_t module = load_u8(rdram, snd::kModuleNumber);
    // One test covers all four creations, so the loop goes on after a failure. Unlike
    // memory_failed, it asks under this module's own number, which is the one the creations were
    // given.
    if (callv(rdram, ctx, func_80077EEC, {module, 0}) == 0) return;
    callv(rdram, ctx, func_80078054, {0});
    frame.set_arg(rdram, 4, 0xFFFFFFFFu);
    frame.set_arg(rdram, 5, 0xFF);
    frame.set_arg(rdram, 6, 0xFF);
    frame.set_arg(rdram, 7, snd::kMemMessage);
    callv(rdram, ctx, func_800781BC, {snd::kErrThreshold, load_u8(rdram, snd::kModuleNumber), 0, 1});
}

// Allocates a zero-filled block from a pool; 0 on failure (reported as error 8).
TARVO_FUNC(func_800B20CC) {
    const std::uint32_t pool = arg_u32(ctx, 0), bytes = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    call_func(func_800B1F40, rdram, ctx);
    // The pool goes into the selection, not into the allocation call; func_8009AD04 only gets the
    // size and the thread's slot. Anything that selects another pool between the two calls would
    // move the block.
    const std::uint32_t slot = select_pool(rdram, ctx, pool);
    std::uint32_t block = callv(rdram, ctx, func_8009AD04, {bytes, slot});
    // A failure also skips the clearing, which would otherwise write zeros through an address that
    // is not a block.
    if (memory_failed(rdram, ctx)) block = 0;
    else callv(rdram, ctx, func_800162C0, {block, 0, bytes});
    call_func(func_800B1F40, rdram, ctx);
    set_ret(ctx, block);
}

// Resizes a block; the memory manager's result is returned, also after a failure.
TARVO_FUNC(func_800B218C) {
    const std::uint32_t pool = arg_u32(ctx, 0), block = arg_u32(ctx, 1), bytes = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    call_func(func_800B1F40, rdram, ctx);
    const std::uint32_t slot = select_pool(rdram, ctx, pool);
    const std::uint32_t result = callv(rdram, ctx, func_8009B280, {block, bytes, slot});
    // The call is made for its report only. Bytes gained by growing a block are not cleared here,
    // unlike those of a fresh block from func_800B20CC.
    memory_failed(rdram, ctx);
    call_func(func_800B1F40, rdram, ctx);
    set_ret(ctx, result);
}

// Releases a block with pool number 0xFF (which the memory manager rejects as fatal).
TARVO_FUNC(func_800B2248) {
    const std::uint32_t block = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    release_block(rdram, ctx, 0xFF, block);
}

TARVO_FUNC(func_800B22E4) {
    // No result is set; a failed release shows only as the error 8 raised inside release_block.
    const std::uint32_t pool = arg_u32(ctx, 0), block = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    call_func(func_800B1F40, rdram, ctx);
    release_block(rdram, ctx, pool, block);
    call_func(func_800B1F40, rdram, ctx);
}

// ---- Sequence files: byte readers over the record's read position ----

namespace {
// The input is signed so that a negative offset can take a sum below zero: 10 - 20 gives 0, and 63
// + 80 gives 127.
std::uint32_t clamp127(std::int32_t v) { return v < 0 ? 0u : (v > 127 ? 127u : static_cast<std::uint32_t>(v)); }
// Record +0x0C from the tempo and the tempo scale.
std::uint32_t scaled_tempo(std::uint8_t* rdram, std::uint32_t rec) {
    // The plain tempo in the record is left alone, so a later change of scale starts from the
    // original: tempo 120 with scale 1.5 gives 180. The tick functions below read the stored
    // result, so this has to run before them.
    const std::uint32_t t = snd::f32_to_u32(static_cast<float>(load_u32(rdram, rec + snd::kSeqTempo)) * load_f32(rdram, snd::kTempoScale));
    store_u32(rdram, rec + snd::kSeqScaledTempo, t);
    return t;
}
// Tick length factor and its inverse, the form with one constant pair (header and mix update).
void set_tick_from_pair(std::uint8_t* rdram, std::uint32_t rec, std::uint32_t k_num, std::uint32_t k_mul) {
    const float w = static_cast<float>(load_u32(rdram, rec + snd::kSeqScaledTempo));
    // The factor is k_mul * (k_num / tempo) / division, so doubling either the tempo or the
    // division halves the tick. It is worked out in double and rounded to float once at the end.
    const double e = load_f64(rdram, k_mul) * (load_f64(rdram, k_num) / static_cast<double>(w)) /
                     static_cast<double>(load_s16(rdram, rec + snd::kSeqDivision));
    const float tick = static_cast<float>(e);
    store_f32(rdram, rec + snd::kSeqTick, tick);
    // The inverse is taken from the stored, already rounded tick, so the two fields belong
    // together exactly as they are kept.
    store_f32(rdram, rec + snd::kSeqTickInv, 1.0f / load_f32(rdram, rec + snd::kSeqTick));
}
// Tick length factor as 120 / scaled tempo times K / division (own header and tempo events).
void set_tick_from_120(std::uint8_t* rdram, std::uint32_t rec, std::uint32_t k) {
    // At a scaled tempo of 120 the first factor is 1 and the tick is K / division; at 240 it is
    // half of that. The division must not be zero.
    const double q = load_f64(rdram, k) / static_cast<double>(load_s16(rdram, rec + snd::kSeqDivision));
    const float tick = static_cast<float>((120.0 / static_cast<double>(load_u32(rdram, rec + snd::kSeqScaledTempo))) * q);
    store_f32(rdram, rec + snd::kSeqTick, tick);
    store_f32(rdram, rec + snd::kSeqTickInv, 1.0f / load_f32(rdram, rec + snd::kSeqTick));
}
}  // namespace

TARVO_FUNC(func_800B0B24) {
    // The first word of the record is the read position. All readers here share it and move it on,
    // so their calls have to follow the order of the fields in the file.
    const std::uint32_t rec = arg_u32(ctx, 0);
    const std::uint32_t pos = load_u32(rdram, rec);
    store_u32(rdram, rec, pos + 1);
    set_ret(ctx, load_u8(rdram, pos));
}

TARVO_FUNC(func_800B0B38) {
    // High byte first: 0x01 0xE0 gives 480. Reading byte by byte also works at odd addresses,
    // which are common in a file made of variable-length events.
    const std::uint32_t rec = arg_u32(ctx, 0);
    const std::uint32_t pos = load_u32(rdram, rec);
    store_u32(rdram, rec, pos + 2);
    set_ret(ctx, (static_cast<std::uint32_t>(load_u8(rdram, pos)) << 8) | load_u8(rdram, pos + 1));
}

TARVO_FUNC(func_800B0B60) {
    // High byte first as well, so four letters read from the file compare directly with constants
    // such as 0x4D54726B for "MTrk".
    const std::uint32_t rec = arg_u32(ctx, 0);
    const std::uint32_t pos = load_u32(rdram, rec);
    store_u32(rdram, rec, pos + 4);
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < 4; ++i) v = (v << 8) | load_u8(rdram, pos + i);
    set_ret(ctx, v);
}

TARVO_FUNC(func_800B0BB0) {
    // Moves the position relative to where it stands and returns the new one. The addition wraps
    // at 32 bits, so a negative distance moves back.
    const std::uint32_t rec = arg_u32(ctx, 0);
    const std::uint32_t pos = load_u32(rdram, rec) + arg_u32(ctx, 1);
    store_u32(rdram, rec, pos);
    set_ret(ctx, pos);
}

// Variable-length number: seven bits per byte, bit 7 set on all but the last byte.
TARVO_FUNC(func_800B0BC0) {
    const std::uint32_t rec = arg_u32(ctx, 0);
    // Each further byte moves the earlier ones up by seven bits: 0x81 0x48 gives 1 * 128 + 72 =
    // 200. The position is stored once, after the last byte.
    std::uint32_t pos = load_u32(rdram, rec), v = 0, b;
    do {
        b = load_u8(rdram, pos++);
        v = (v << 7) | (b & 0x7Fu);
    } while (b & 0x80u);
    store_u32(rdram, rec, pos);
    set_ret(ctx, v);
}

// Channel defaults: tables, drum scales, mute words and the tempo scale.
TARVO_FUNC(func_800B0BF4) {
    // The effective values set here are the ones func_800B084C would work out from these inputs,
    // scales and offsets, so with stereo on, an update straight afterwards finds nothing to send.
    for (std::uint32_t c = 0; c < 16; ++c) {
        store_u8(rdram, snd::kChVolIn + c, 127);
        store_u8(rdram, snd::kChRevIn + c, 0);
        store_u8(rdram, snd::kChPanIn + c, 63);
        store_u8(rdram, snd::kChByteE8 + c, 127);
        store_u8(rdram, snd::kChVolScale + c, 127);
        store_u8(rdram, snd::kChRevOff + c, 0);
        store_u8(rdram, snd::kChPanOff + c, 0);
        store_u8(rdram, snd::kChMixByte + c, 127);
        // Gives 126, not 127, just as the scaling by >> 7 does elsewhere. Storing 127 would make
        // the next mix update send a volume for each channel.
        store_u8(rdram, snd::kChVol + c, static_cast<std::uint8_t>((127 * 127) >> 7));
        store_u8(rdram, snd::kChRev + c, 0);
        store_u8(rdram, snd::kChPan + c, 63);
        store_u8(rdram, snd::kChMixSent + c, load_u8(rdram, snd::kChMixByte + c));
        // A program with bit 7 set marks a channel that has no program yet; func_800B1528 drops
        // notes on it until a program change arrives.
        store_u8(rdram, snd::kChProgram + c, 128);
        store_u32(rdram, snd::kMuteWords + 4 * c, 0);
    }
    for (std::uint32_t n = 0; n < 53; ++n) store_u8(rdram, snd::kDrumScales + n, 127);
    store_f32(rdram, snd::kTempoScale, 1.0f);
}

TARVO_FUNC(func_800B0D14) {
    // Full reset before a sequence: first the channel tables, then the note records together with
    // the bend mask and the silence request.
    StackFrame frame(ctx, 0x18);
    call_func(func_800B0BF4, rdram, ctx);
    call_func(func_800B07B0, rdram, ctx);
    store_u32(rdram, snd::kSeqCleared, 0);
}

// Track chunk check: id and length are read; 1 for "MTrk".
TARVO_FUNC(func_800B0D40) {
    const std::uint32_t rec = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    // Both words are consumed whatever the id is. After a match the position stands on the first
    // event's delta time; the length itself is not used.
    const std::uint32_t id = callv(rdram, ctx, func_800B0B60, {rec});
    callv(rdram, ctx, func_800B0B60, {rec});
    set_ret(ctx, id == 0x4D54726Bu ? 1u : 0u);
}

// Sets the read position to an address. The readers start from this word, so it has to be set
// before the first of them runs.
TARVO_FUNC(func_800B0D80) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }

// The module's own header after "MTHX": version, tempo scale, setting and per-channel masks.
TARVO_FUNC(func_800B0D88) {
    const std::uint32_t rec = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    // The four bytes spell "VER1"; another version ends the parsing before any setting is changed.
    if (callv(rdram, ctx, func_800B0B60, {rec}) != 0x56455231u) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t t = callv(rdram, ctx, func_800B0B38, {rec}) & 0xFFFFu;
    store_u16(rdram, snd::kTempoScaleWord, static_cast<std::uint16_t>(t));
    store_f32(rdram, snd::kTempoScale, static_cast<float>(static_cast<double>(t) / load_f64(rdram, 0x800C94A0u)));
    const std::uint32_t setting = callv(rdram, ctx, func_800B0B24, {rec}) & 0xFFu;
    store_u8(rdram, snd::kSettingNumber, static_cast<std::uint8_t>(setting));
    // Four masks of 16 bits, with bit c standing for channel c. For volume, pan and reverb, the
    // file holds a byte only for the set bits: a volume mask of 0x0005 is followed by two bytes,
    // for channels 0 and 2.
    const std::uint32_t mute = callv(rdram, ctx, func_800B0B38, {rec});
    const std::uint32_t vol = callv(rdram, ctx, func_800B0B38, {rec});
    const std::uint32_t pan = callv(rdram, ctx, func_800B0B38, {rec});
    const std::uint32_t rev = callv(rdram, ctx, func_800B0B38, {rec});
    // The file holds all volume scales, then all pan offsets, then all reverb offsets.
    for (std::uint32_t c = 0; c < 16; ++c) store_u32(rdram, snd::kMuteWords + 4 * c, (mute >> c) & 1u);
    // A channel without its bit gets the neutral value and reads nothing. Reading a byte for it,
    // or changing the order of the three loops, would shift every value that follows.
    for (std::uint32_t c = 0; c < 16; ++c)
        store_u8(rdram, snd::kChVolScale + c, ((vol >> c) & 1u) ? static_cast<std::uint8_t>(callv(rdram, ctx, func_800B0B24, {rec})) : 127);
    for (std::uint32_t c = 0; c < 16; ++c)
        store_u8(rdram, snd::kChPanOff + c, ((pan >> c) & 1u) ? static_cast<std::uint8_t>(callv(rdram, ctx, func_800B0B24, {rec})) : 0);
    for (std::uint32_t c = 0; c < 16; ++c)
        store_u8(rdram, snd::kChRevOff + c, ((rev >> c) & 1u) ? static_cast<std::uint8_t>(callv(rdram, ctx, func_800B0B24, {rec})) : 0);
    // Must come after the new tempo scale is stored and before the tick is worked out, as each
    // step reads the result of the one before.
    scaled_tempo(rdram, rec);
    set_tick_from_120(rdram, rec, 0x800C94B0u);
    callv(rdram, ctx, func_800A7988, {load_u8(rdram, snd::kSettingNumber)});
    // Makes func_800B0818 answer 1, so that the next func_800B084C applies the new scales and
    // offsets to the channels.
    store_u32(rdram, snd::kMixChanged, 1);
    set_ret(ctx, 1);
}

// Opens a music file: resets the channel settings and parses a standard or the module's header.
TARVO_FUNC(func_800B1058) {
    const std::uint32_t rec = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    for (std::uint32_t c = 0; c < 16; ++c) store_u8(rdram, snd::kChProgram + c, 128);
    // Channel 9 gets a number without bit 7, so its notes pass the program test in func_800B1528
    // even if the file has no program change for it.
    store_u8(rdram, snd::kChProgram + 9, 127);
    for (std::uint32_t c = 0; c < 16; ++c) {
        // Only the values coming from the music are reset. The scales and offsets of func_800B0BF4
        // or func_800B0D88 stay in force and are combined with these by the next mix update.
        store_u8(rdram, snd::kChVolIn + c, 127);
        store_u8(rdram, snd::kChRevIn + c, 0);
        store_u8(rdram, snd::kChPanIn + c, 63);
        store_u8(rdram, snd::kChByteE8 + c, 127);
    }
    // The module's own header carries neither division nor tempo, so these defaults are what its
    // tick is computed from.
    store_u16(rdram, rec + snd::kSeqDivision, 120);
    store_u32(rdram, rec + snd::kSeqTempo, 120);
    store_u32(rdram, snd::kMixChanged, 1);
    const std::uint32_t id = callv(rdram, ctx, func_800B0B60, {rec});
    // "NThd" is accepted on the id alone: nothing further is read, and the scaled tempo and the
    // tick are not computed here.
    if (id == 0x4E546864u) {
        set_ret(ctx, 1);
        return;
    }
    if (id == 0x4D544858u) {
        set_ret(ctx, callv(rdram, ctx, func_800B0D88, {rec}));
        return;
    }
    // A standard header holds at least six bytes: format, number of tracks and division. A shorter
    // one is refused before they are read.
    const std::uint32_t len = callv(rdram, ctx, func_800B0B60, {rec});
    if (id != 0x4D546864u || len < 6) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t format = callv(rdram, ctx, func_800B0B38, {rec});
    // The number of tracks is read only to move the position on to the division.
    callv(rdram, ctx, func_800B0B38, {rec});
    scaled_tempo(rdram, rec);
    store_u16(rdram, rec + snd::kSeqDivision, static_cast<std::uint16_t>(callv(rdram, ctx, func_800B0B38, {rec})));
    // The tick needs the scaled tempo and the division, so both are stored before this call.
    set_tick_from_pair(rdram, rec, 0x800C94D0u, 0x800C94D8u);
    // Skips the rest of a longer header, so that the position reaches the track chunk: a length of
    // 10 leaves 4 bytes to pass over.
    if (len >= 7) callv(rdram, ctx, func_800B0BB0, {rec, len - 6});
    // Only format 0, a single track, is taken. The following chunk must then be a track, and its
    // check gives the result.
    if ((format & 0xFFFFu) != 0) {
        set_ret(ctx, 0);
        return;
    }
    set_ret(ctx, callv(rdram, ctx, func_800B0D40, {rec}));
}

TARVO_FUNC(func_800B12B8) {
    const std::uint32_t rec = arg_u32(ctx, 0);
    // A zero record address is ignored. The scale is applied by func_800B1528 to the second data
    // byte, where 127 leaves it nearly as it is.
    if (rec != 0) store_u8(rdram, rec + snd::kSeqVelScale, static_cast<std::uint8_t>(arg_u32(ctx, 1)));
}

// ---- Sequence events and note tracking ----

TARVO_FUNC(func_800B07B0) {
    // Each channel has one record: the count of sounding notes in the first word, then a bit for
    // each note, 32 notes to a word.
    for (std::uint32_t i = 0; i < 16 * snd::kNoteRecordSize; i += 4) store_u32(rdram, snd::kNoteRecords + i, 0);
    store_u32(rdram, snd::kBendMask, 0);
    store_u32(rdram, snd::kSilenceRequest, 0);
}

TARVO_FUNC(func_800B12C8) {
    // Only raises the request. The silencing happens in the following calls of func_800B1528, each
    // of which hands out one event until nothing sounds.
    store_u32(rdram, snd::kSilenceRequest, 1);
    set_ret(ctx, 1);
}

// Marks note n of channel c sounding.
TARVO_FUNC(func_800B12D8) {
    const std::uint32_t n = arg_u32(ctx, 0), c = arg_u32(ctx, 1);
    const std::uint32_t rec = snd::kNoteRecords + snd::kNoteRecordSize * c;
    // Note 60 lies in the second bit word (60 >> 5 = 1), at rec + 8, as bit 28.
    const std::uint32_t word = rec + 4 + 4 * (n >> 5), bit = 1u << (n & 31);
    const std::uint32_t w = load_u32(rdram, word);
    // The count goes up only if the bit was clear, so it stays equal to the number of set bits
    // when a note is started twice.
    if ((w & bit) == 0) store_u32(rdram, rec, load_u32(rdram, rec) + 1);
    store_u32(rdram, word, w | bit);
}

// Marks note n of channel c silent.
TARVO_FUNC(func_800B1344) {
    const std::uint32_t n = arg_u32(ctx, 0), c = arg_u32(ctx, 1);
    const std::uint32_t rec = snd::kNoteRecords + snd::kNoteRecordSize * c;
    const std::uint32_t word = rec + 4 + 4 * (n >> 5), bit = 1u << (n & 31);
    const std::uint32_t w = load_u32(rdram, word);
    // The same rule in reverse: a second note-off for a silent note does not touch the count,
    // which therefore cannot fall below zero.
    if (w & bit) store_u32(rdram, rec, load_u32(rdram, rec) - 1);
    store_u32(rdram, word, w & ~bit);
}

// One silencing event: centring bends first, then note-offs of notes 0 to 95.
TARVO_FUNC(func_800B13B4) {
    // Each call writes one event through the three addresses and removes it from the bookkeeping,
    // so repeated calls work through all that is left. The result is 1 for an event and 0 when
    // there is none.
    const std::uint32_t st = arg_u32(ctx, 1), d1 = arg_u32(ctx, 2), d2 = arg_u32(ctx, 3);
    const std::uint32_t mask = load_u32(rdram, snd::kBendMask);
    if (mask & 0xFFFFu) {
        std::uint32_t c = 0;
        while (((mask >> c) & 1u) == 0) ++c;
        // A pitch bend with data 0 and 64 is the centre, 64 * 128 = 8192. The lowest channel goes
        // first: a mask of 0x0006 gives channel 1 and leaves 0x0004.
        store_u8(rdram, st, static_cast<std::uint8_t>(0xE0 + c));
        store_u8(rdram, d1, 0);
        store_u8(rdram, d2, 64);
        store_u32(rdram, snd::kBendMask, mask & ~(1u << c));
        set_ret(ctx, 1);
        return;
    }
    for (std::uint32_t c = 0; c < 16; ++c) {
        const std::uint32_t rec = snd::kNoteRecords + snd::kNoteRecordSize * c;
        // The count spares the search through the bits of a channel on which nothing sounds.
        if (load_s32(rdram, rec) < 1) continue;
        for (std::uint32_t n = 0; n < 96; ++n) {
            const std::uint32_t word = rec + 4 + 4 * (n >> 5), bit = 1u << (n & 31);
            const std::uint32_t w = load_u32(rdram, word);
            if ((w & bit) == 0) continue;
            // A note-on with velocity 0 has the meaning of a note-off in MIDI.
            store_u8(rdram, st, static_cast<std::uint8_t>(0x90 + c));
            store_u8(rdram, d1, static_cast<std::uint8_t>(n));
            store_u8(rdram, d2, 0);
            // Bit and count change together, as in func_800B1344; otherwise the channel would be
            // searched again in vain or skipped too early.
            store_u32(rdram, word, w & ~bit);
            store_u32(rdram, rec, load_u32(rdram, rec) - 1);
            set_ret(ctx, 1);
            return;
        }
    }
    set_ret(ctx, 0);
}

// Reads the next event the caller has to schedule; settings are applied and direct sends made
// on the way, dropped events add their delta times to the one returned.
TARVO_FUNC(func_800B1528) {
    const std::uint32_t rec = arg_u32(ctx, 0), st = arg_u32(ctx, 1), d1 = arg_u32(ctx, 2), d2 = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x30);
    // A silence request takes precedence over the file: nothing is read, and each call returns one
    // silencing event with delta 0. When none is left, the request is cleared and the result is
    // -1.
    if (load_u32(rdram, snd::kSilenceRequest) != 0) {
        // argcheck: unused a0
        if (callv(rdram, ctx, func_800B13B4, {rec, st, d1, d2}) != 0) {
            set_ret(ctx, 0);
        } else {
            store_u32(rdram, snd::kSilenceRequest, 0);
            set_ret(ctx, static_cast<std::uint32_t>(-1));
        }
        return;
    }
    const std::uint32_t delta = callv(rdram, ctx, func_800B0BC0, {rec});
    const std::uint32_t b = callv(rdram, ctx, func_800B0B24, {rec}) & 0xFFu;
    const std::uint32_t player = load_u32(rdram, rec + snd::kSeqPlayer);
    if (b < 0xF0) {
        // Running status: a byte below 0x80 is already the first data byte, and the status saved
        // in the record applies again. In 90 3C 64 followed by 3E 64, the second note also uses
        // 0x90.
        std::uint32_t first = b;
        if (b & 0x80u) {
            store_u8(rdram, rec + snd::kSeqStatus, static_cast<std::uint8_t>(b));
            first = callv(rdram, ctx, func_800B0B24, {rec}) & 0xFFu;
        }
        const std::uint32_t status = load_u8(rdram, rec + snd::kSeqStatus);
        store_u8(rdram, d1, static_cast<std::uint8_t>(first));
        store_u8(rdram, st, static_cast<std::uint8_t>(status));
        // The kind is the upper status digit without bit 7, so 0 is note-off, 1 note-on, 2 key
        // pressure, 3 controller, 4 program, 5 channel pressure and 6 pitch bend.
        const std::uint32_t c = status & 0xFu, kind = (status >> 4) & 7u;
        switch (kind) {
            case 0: case 1: case 2: case 6: {
                std::uint32_t v = callv(rdram, ctx, func_800B0B24, {rec}) & 0xFFu;
                store_u8(rdram, d2, static_cast<std::uint8_t>(v));
                // A negative number means that no channel plays solo. A muted channel, or one
                // other than the solo channel, gets the value 0, which turns its note-ons into
                // note-offs further down.
                const std::int32_t solo = load_s32(rdram, snd::kSoloChannel);
                if (load_u32(rdram, snd::kMuteWords + 4 * c) != 0 || (solo >= 0 && static_cast<std::uint32_t>(solo) != c)) {
                    v = 0;
                } else if (c == 9) {
                    // Notes outside the drum range read the neighbouring state, as the game does.
                    const std::uint32_t t = ((load_u8(rdram, snd::kDrumScaleBase + first) * v) >> 7) & 0xFFu;
                    // A scale above 127 can push the result past the MIDI range: 200 * 100 >> 7 is
                    // 156 and becomes 127.
                    v = t >= 127 ? 127 : t;
                }
                const std::uint32_t p = v * load_u8(rdram, rec + snd::kSeqVelScale);
                // 100 with a scale of 64 gives 6400 >> 7 = 50. From 0x4000 on, the shift would
                // give 128 or more, hence the fixed 127.
                v = p < 0x4000u ? p >> 7 : 127;
                // The scaled velocity is the one the caller schedules.
                store_u8(rdram, d2, static_cast<std::uint8_t>(v));
                // Leaves the switch, so the event is dropped and its delta time goes into the next
                // one. The test comes before the tracking, so no dropped note is marked as
                // sounding.
                if (load_u8(rdram, snd::kChProgram + c) & 0x80u) break;
                // The scaled value decides here, so a note-on that muting or scaling brought down
                // to 0 counts as a note-off.
                if (kind == 0 || (kind == 1 && v == 0)) callv(rdram, ctx, func_800B1344, {first, c});
                else if (kind == 1) callv(rdram, ctx, func_800B12D8, {first, c});
                else if (kind == 6) store_u32(rdram, snd::kBendMask, load_u32(rdram, snd::kBendMask) | (1u << c));
                set_ret(ctx, delta);
                return;
            }
            case 4:
                // Program number 0 ends the sequence for the caller, with the same 0x2F in st that
                // the end-of-track event gives.
                if (first == 0) {
                    store_u8(rdram, st, 0x2F);
                    set_ret(ctx, delta);
                    return;
                }
                // A number below 128 clears the mark of a channel without a program, so its notes
                // are let through from here on. Channel 9 is sent program 127 whatever the file
                // says.
                store_u8(rdram, snd::kChProgram + c, static_cast<std::uint8_t>(first));
                callv(rdram, ctx, func_80004E20, {player, c, c == 9 ? 127u : first});
                // These are the values taken to be in effect after the program change. With the
                // mix flag raised, func_800B084C compares them with the wanted ones and sends
                // those that differ.
                store_u8(rdram, snd::kChVol + c, 127);
                store_u8(rdram, snd::kChPan + c, 63);
                store_u8(rdram, snd::kChRev + c, 0);
                store_u32(rdram, snd::kMixChanged, 1);
                store_u8(rdram, d2, 0);
                set_ret(ctx, delta);
                return;
            case 5:
                // Channel pressure has a single data byte, already read as the first one. The
                // event is dropped.
                store_u8(rdram, d2, 0);
                break;
            case 3: {
                const std::uint32_t v = callv(rdram, ctx, func_800B0B24, {rec}) & 0xFFu;
                // The file's own value is kept next to the effective one, so func_800B084C can
                // combine it again when a scale or offset changes. For example, 100 with a channel
                // scale of 64 gives 50.
                if (first == 7) {
                    store_u8(rdram, snd::kChVolIn + c, static_cast<std::uint8_t>(v));
                    std::uint32_t n = ((load_u8(rdram, snd::kChVolScale + c) * v) >> 7) & 0xFFu;
                    if (n & 0x80u) n = 127;
                    store_u8(rdram, snd::kChVol + c, static_cast<std::uint8_t>(n));
                    store_u8(rdram, d2, static_cast<std::uint8_t>(n));
                    callv(rdram, ctx, func_80004D90, {player, c, n});
                } else if (first == 10) {
                    store_u8(rdram, snd::kChPanIn + c, static_cast<std::uint8_t>(v));
                    const std::uint32_t p = clamp127(static_cast<std::int32_t>(v) + load_s8(rdram, snd::kChPanOff + c));
                    store_u8(rdram, snd::kChPan + c, static_cast<std::uint8_t>(p));
                    // With stereo off the driver gets the centre, 63, while the channel table
                    // keeps the computed pan.
                    const std::uint32_t sent = load_u32(rdram, am::kStereoEnabled) == 0 ? 63u : p;
                    store_u8(rdram, d2, static_cast<std::uint8_t>(sent));
                    callv(rdram, ctx, func_80004D40, {player, c, sent});
                } else if (first == 91) {
                    store_u8(rdram, snd::kChRevIn + c, static_cast<std::uint8_t>(v));
                    const std::uint32_t r = clamp127(static_cast<std::int32_t>(v) + load_s8(rdram, snd::kChRevOff + c));
                    store_u8(rdram, snd::kChRev + c, static_cast<std::uint8_t>(r));
                    store_u8(rdram, d2, static_cast<std::uint8_t>(r));
                    callv(rdram, ctx, func_80004CF0, {player, c, r});
                } else {
                    store_u8(rdram, d2, static_cast<std::uint8_t>(v));
                    // Controller 64 is left to the caller to schedule. The others are dropped
                    // here, with volume, pan and reverb having been sent straight to the player.
                    if (first == 64) {
                        set_ret(ctx, delta);
                        return;
                    }
                }
                break;
            }
            default:
                set_ret(ctx, 0);
                return;
        }
    } else {
        switch (b) {
            // The length is read first, which moves the position past the length bytes; the skip
            // then counts from the start of the data.
            case 0xF0: callv(rdram, ctx, func_800B0BB0, {rec, callv(rdram, ctx, func_800B0BC0, {rec})}); break;
            case 0xF1: case 0xF3: case 0xF6: callv(rdram, ctx, func_800B0BB0, {rec, 1}); break;
            case 0xF2: callv(rdram, ctx, func_800B0BB0, {rec, 2}); break;
            case 0xF7: set_ret(ctx, 0); return;
            case 0xFF: {
                const std::uint32_t type = callv(rdram, ctx, func_800B0B24, {rec}) & 0xFFu;
                const std::uint32_t len = callv(rdram, ctx, func_800B0BC0, {rec});
                // 0x2F in st tells the caller that the track has ended. Being below 0x80, it
                // cannot be mistaken for a channel status.
                if (type == 0x2F) {
                    store_u8(rdram, st, 0x2F);
                    set_ret(ctx, delta);
                    return;
                }
                if (type == 0x51) {
                    const std::uint32_t b1 = callv(rdram, ctx, func_800B0B24, {rec}) & 0xFFu;
                    const std::uint32_t b2 = callv(rdram, ctx, func_800B0B24, {rec}) & 0xFFu;
                    const std::uint32_t b3 = callv(rdram, ctx, func_800B0B24, {rec}) & 0xFFu;
                    // Three bytes, high byte first, give the microseconds per quarter note: 07 A1
                    // 20 is 500000, or 120 beats per minute. The scaled tempo and the tick are
                    // then renewed in that order.
                    const std::uint32_t m = b1 * 65536 + b2 * 256 + b3;
                    store_u32(rdram, rec + snd::kSeqTempo, snd::f64_to_u32(60000000.0 / static_cast<double>(m)));
                    scaled_tempo(rdram, rec);
                    set_tick_from_120(rdram, rec, 0x800C9528u);
                } else {
                    // Other meta events are passed over by their length, which keeps the position
                    // on an event boundary.
                    callv(rdram, ctx, func_800B0BB0, {rec, len});
                }
                break;
            }
            default: break;
        }
    }
    // Reached by dropped events only. Their time is not lost: a dropped event with delta 10 before
    // one with delta 5 gives 15. Each dropped event in a row adds one level of recursion with its
    // own frame.
    const std::uint32_t rest = callv(rdram, ctx, func_800B1528, {rec, st, d1, d2});
    set_ret(ctx, rest + delta);
}

// ---- Channel mix update ----

TARVO_FUNC(func_800B0818) {
    // A change of the stereo switch since the last look counts as a mix change, because it alters
    // the pan of the channels. The flag stays raised until func_800B084C clears it.
    const std::uint32_t sw = load_u32(rdram, am::kStereoEnabled);
    if (sw != load_u32(rdram, snd::kPanSeen)) {
        store_u32(rdram, snd::kMixChanged, 1);
        store_u32(rdram, snd::kPanSeen, sw);
    }
    set_ret(ctx, load_u32(rdram, snd::kMixChanged));
}

// Works out each channel's effective volume, pan and reverb anew and sends what changed.
TARVO_FUNC(func_800B084C) {
    const std::uint32_t rec = arg_u32(ctx, 0), player = arg_u32(ctx, 1), delay = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    // Builds a controller event with the delay given by the caller; the value is the fifth
    // argument and so goes on the stack.
    auto send = [&](std::uint32_t status, std::uint32_t controller, std::uint32_t value) {
        frame.set_arg(rdram, 4, value);
        callv(rdram, ctx, func_80004C70, {player, delay, status, controller});
    };
    for (std::uint32_t k = 0; k < 16; ++k) {
        const std::uint32_t status = 0xB0 + k;
        const std::uint32_t n = ((load_u8(rdram, snd::kChVolScale + k) * load_u8(rdram, snd::kChVolIn + k)) >> 7) & 0xFFu;
        // The tables hold the values last taken as sent, so only differences produce events. The
        // table is updated together with the sending, or the same value would go out on each
        // update.
        if (n != load_u8(rdram, snd::kChVol + k)) {
            store_u8(rdram, snd::kChVol + k, static_cast<std::uint8_t>(n));
            send(status, 7, n);
        }
        // With stereo off, the wanted pan is the centre for each channel. Switching stereo back on
        // brings the file's pan and the offset into force again.
        const std::int32_t praw = load_u32(rdram, am::kStereoEnabled) != 0
                                      ? static_cast<std::int32_t>(load_u8(rdram, snd::kChPanIn + k)) + load_s8(rdram, snd::kChPanOff + k)
                                      : 63;
        const std::uint32_t p = clamp127(praw);
        if (p != load_u8(rdram, snd::kChPan + k)) {
            store_u8(rdram, snd::kChPan + k, static_cast<std::uint8_t>(p));
            send(status, 10, p);
        }
        const std::uint32_t r = clamp127(static_cast<std::int32_t>(load_u8(rdram, snd::kChRevIn + k)) + load_s8(rdram, snd::kChRevOff + k));
        if (r != load_u8(rdram, snd::kChRev + k)) {
            store_u8(rdram, snd::kChRev + k, static_cast<std::uint8_t>(r));
            send(status, 91, r);
        }
        // The mix byte goes to the player by its own call, without the delay the controller events
        // carry.
        const std::uint32_t mix = load_u8(rdram, snd::kChMixByte + k);
        if (mix != load_u8(rdram, snd::kChMixSent + k)) {
            store_u8(rdram, snd::kChMixSent + k, static_cast<std::uint8_t>(mix));
            callv(rdram, ctx, func_80004DE0, {player, k, mix});
        }
    }
    // The tempo is renewed as well, so a new tempo scale takes effect here without a tempo event
    // in the file.
    scaled_tempo(rdram, rec);
    set_tick_from_pair(rdram, rec, 0x800C9490u, 0x800C9498u);
    // Lowered only at the end, when the tables and the tick match the current settings.
    store_u32(rdram, snd::kMixChanged, 0);
}
