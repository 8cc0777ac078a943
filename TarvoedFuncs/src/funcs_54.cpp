// Translated game functions, file 54 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <algorithm>
#include <cmath>

#include "game_effects.hpp"
#include "game_morph.hpp"

// ---------------------------------------------------------------------------------------
// Vertex morph instances: the pool, the per-frame update, ending, copies and redirection.

namespace {
namespace mo = tarvoed::morph;
}

// Frees the instance a0 unless it is free; v0 = its old state.
TARVO_FUNC(func_800B2C74) {
    // a0 is the address of an instance, not its pool index. Nothing but the state byte changes
    // here: the mesh table, mesh records and vertex buffers that func_800B2E8C gave the slot stay
    // attached to it for its next use.
    const std::uint32_t i = arg_u32(ctx, 0);
    const std::uint8_t old = load_u8(rdram, i + mo::kState);
    // The store is skipped for an instance that is already free, so a second call changes nothing,
    // and the caller can tell the two cases apart by the returned old state.
    if (old != mo::kFree) store_u8(rdram, i + mo::kState, mo::kFree);
    set_ret(ctx, old);
}

// Per-frame update: advances each playing instance and blends it by its mode. The progress
// moves by speed x step whenever frames have passed, so a back-and-forth morph whose speed
// turned negative comes back down (a test of the product's sign would freeze it there).
TARVO_FUNC(func_800B2C88) {
    const std::int32_t step = load_s32(rdram, mo::kStep);
    // The highest index is compared as a signed number and read again on every pass. An empty pool
    // holds -1 there, so the loop body does not run at all.
    for (std::int32_t k = 0; k <= load_s32(rdram, mo::kHighest); ++k) {
        const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(k));
        const std::uint8_t mode = load_u8(rdram, i + mo::kMode);
        // Free, ending and other non-playing instances are passed over, and so is mode 4 even
        // while it plays: its progress is neither advanced nor stored by this routine.
        if (load_u8(rdram, i + mo::kState) != mo::kPlaying || mode == 4) continue;
        const std::int32_t moved = load_s32(rdram, i + mo::kSpeed) * step;
        std::int32_t p = load_s32(rdram, i + mo::kProgress);
        // With a step of 0 or less the progress stays where it was, but the instance is still
        // stored and still goes through its mode's tests below, so it is blended again at the same
        // progress.
        if (step > 0) p += moved;
        const std::int32_t s = load_s32(rdram, i + mo::kStart), e = load_s32(rdram, i + mo::kEnd);
        const std::uint32_t obj = load_u32(rdram, i + mo::kObject);
        // The progress must be in the record before the blend, because func_800B27D0 is handed
        // only the instance address and not the new value.
        store_u32(rdram, i + mo::kProgress, static_cast<std::uint32_t>(p));
        if (mode == 1) {
            // Mode 1 plays once. With an end of 100 and 10 per frame, a progress of 100 is still
            // blended, while 110 leaves the range and takes the other branch, which shows shape B
            // in place of the instance's own shape.
            if (p <= e) {
                callv(rdram, ctx, func_800B27D0, {i});
            } else {
                callv(rdram, ctx, func_800B3134,
                      {obj, i + mo::kOwnShape, mo::shape_record(rdram, obj, load_s32(rdram, i + mo::kShapeB))});
                callv(rdram, ctx, func_80040818, {mo::id_map(rdram, obj), load_u32(rdram, i + mo::kId) & 0xFFFF});
                // The ending state makes the playing test fail from the next update on, so the
                // redirect above runs once per morph. The slot is not freed here, so it still
                // counts as taken.
                store_u8(rdram, i + mo::kState, mo::kEnding);
            }
        } else if (mode == 2) {
            // Mode 2 plays once and then holds its last pose. The value p - moved is the progress
            // before this frame, so the second test is true only on the frame that crosses the
            // end.
            if (p <= e) {
                callv(rdram, ctx, func_800B27D0, {i});
            } else if (p - moved < e) {
                // Crossing from 95 to 105 with an end of 100 stores 100 and blends once at exactly
                // the end. On the next frame the progress is 110, and 110 - 10 is not below 100,
                // so nothing more is blended.
                store_u32(rdram, i + mo::kProgress, static_cast<std::uint32_t>(e));
                callv(rdram, ctx, func_800B27D0, {i});
            }
        } else if (mode == 3) {
            if (p > e) {
                // Mode 3 reflects an overshoot off the end. With start 0 and end 100, a progress
                // of 130 becomes 70; one of 250 has gone past the mirrored range, where reflecting
                // would land before the start, and is set to 100.
                p = p < 2 * e - s ? 2 * e - p : e;
                // The sign is forced through the absolute value rather than flipped, so the speed
                // is negative after meeting the end whatever sign it had, and a repeated hit
                // cannot turn it outward again.
                store_u32(rdram, i + mo::kSpeed, static_cast<std::uint32_t>(-std::abs(load_s32(rdram, i + mo::kSpeed))));
            } else if (p < s) {
                // This is the mirror image at the start. With start 0 and end 100, a progress of
                // -30 becomes 30, and one of -150 becomes 0.
                p = p > 2 * s - e ? 2 * s - p : s;
                store_u32(rdram, i + mo::kSpeed, static_cast<std::uint32_t>(std::abs(load_s32(rdram, i + mo::kSpeed))));
            }
            // This replaces the unreflected progress stored before the mode tests, so both the
            // blend and the next frame begin from a value inside the range.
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
    // A highest index of -1 marks the pool as having no instance in use, which keeps the loops of
    // the update, release and end routines from visiting the new slots.
    store_u32(rdram, mo::kHighest, 0xFFFFFFFFu);
    // The array address has to be stored before the loop below, because instance_at is given only
    // rdram and an index and no base address.
    store_u32(rdram, mo::kArray, callv(rdram, ctx, func_80094A5C, {cap * mo::kInstanceSize}));
    for (std::uint32_t k = 0; k < cap; ++k) {
        const std::uint32_t i = mo::instance_at(rdram, k);
        store_u8(rdram, i + mo::kState, mo::kFree);
        // One 4-byte pointer is reserved per mesh. The table is left unfilled here; func_800B3240
        // points its entries at the mesh records when a shape is copied in.
        store_u32(rdram, i + mo::kMeshTable, callv(rdram, ctx, func_80094A5C, {4 * m}));
        store_u32(rdram, i + mo::kMeshRecords, callv(rdram, ctx, func_80094A5C, {mo::kMeshRecordSize * m}));
        // Every mesh gets a block of the same size, v vertices long, whatever its real vertex
        // count. With 2 meshes and 100 slots the buffer holds 200 vertices, and mesh 1 starts at
        // vertex 100; func_800B3240 relies on this layout.
        store_u32(rdram, i + mo::kBufferA, callv(rdram, ctx, func_80080218, {mo::kVertexSize * m * v}));
        // A zero here is the mark of a single-buffered pool, and func_800B3240 skips a buffer
        // whose address is 0.
        store_u32(rdram, i + mo::kBufferB, two ? callv(rdram, ctx, func_80080218, {mo::kVertexSize * m * v}) : 0u);
    }
}

// Every playing instance becomes released.
TARVO_FUNC(func_800B2FF4) {
    for (std::int32_t k = 0; k <= load_s32(rdram, mo::kHighest); ++k) {
        const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(k));
        // The state change itself is left to func_800B2390. The loop bound is read again after
        // each call, so a release that lowers the highest index also shortens this loop.
        if (load_u8(rdram, i + mo::kState) == mo::kPlaying) callv(rdram, ctx, func_800B2390, {i});
    }
}

// Ends every playing instance, showing its source shape; the highest index becomes -1.
TARVO_FUNC(func_800B3070) {
    for (std::int32_t k = 0; k <= load_s32(rdram, mo::kHighest); ++k) {
        const std::uint32_t i = mo::instance_at(rdram, static_cast<std::uint32_t>(k));
        // Only playing instances are ended. One already set to ending by mode 1 of the update
        // keeps its state, although the highest index drops to -1 below.
        if (load_u8(rdram, i + mo::kState) != mo::kPlaying) continue;
        const std::uint32_t obj = load_u32(rdram, i + mo::kObject);
        // The tree must stop showing the instance's own shape before the slot is freed, since a
        // later user of the slot would overwrite the header and vertices that the node still
        // points to.
        callv(rdram, ctx, func_800B3134, {obj, i + mo::kOwnShape, load_u32(rdram, i + mo::kSource)});
        // This tests the word at +4 of the record that the root node shows now, after the
        // redirect. If the root was the node just changed, the record tested is the source shape
        // and not the instance's own one.
        if (load_u32(rdram, load_u32(rdram, obj + 4) + 4) != 0)
            callv(rdram, ctx, func_80040818, {mo::id_map(rdram, obj), load_u32(rdram, i + mo::kId) & 0xFFFF});
        callv(rdram, ctx, func_800B2C74, {i});
    }
    // The reset has to wait until the loop is done, because the loop reads this value as its
    // bound.
    store_u32(rdram, mo::kHighest, 0xFFFFFFFFu);
}

// Redirects the first node of the tree a0 (depth first) that shows record a1 to record a2;
// v0 = 1 when one was found.
TARVO_FUNC(func_800B3134) {
    const std::uint32_t n = arg_u32(ctx, 0), r = arg_u32(ctx, 1), x = arg_u32(ctx, 2);
    // The word at +4 of a node is the record it shows. The node itself is tested before its
    // children, so when a parent and a child both show the record, the parent is the one changed.
    if (load_u32(rdram, n + 4) == r) {
        store_u32(rdram, n + 4, x);
        // The first word of the node follows from whether it has a record: 8 when it shows one and
        // 1 when a2 is 0. Changing the record alone would leave the two words at odds.
        store_u32(rdram, n, x != 0 ? 8u : 1u);
        return set_ret(ctx, 1);
    }
    // Children hang from +0x08 and are chained through +0x14. The siblings of a0 itself are not
    // visited, so the search stays within the given tree, and the first hit ends it at every level
    // of the recursion.
    for (std::uint32_t c = load_u32(rdram, n + 0x08); c != 0; c = load_u32(rdram, c + 0x14))
        if (callv(rdram, ctx, func_800B3134, {c, r, x}) != 0) return set_ret(ctx, 1);
    set_ret(ctx, 0);
}

// v0 = the own shape record of instance a0, 0 for -1.
TARVO_FUNC(func_800B31C4) {
    const std::int32_t k = arg_s32(ctx, 0);
    // Only -1 is treated as no instance. Every other value goes straight to the address
    // computation, so the caller has to pass an index within the pool.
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
    // The instance's record is laid out like the source record, with the address of a header in
    // its first word. It is pointed at the header copy inside the instance, so a tree node can
    // show it like any other shape.
    store_u32(rdram, i + mo::kOwnShape, i + mo::kHeaderCopy);
    store_u32(rdram, i + mo::kOwnWord, load_u32(rdram, src + 4));
    const std::uint32_t hi = i + mo::kHeaderCopy, hs = load_u32(rdram, src);
    callv(rdram, ctx, func_8000C12C, {hi, hs, mo::kHeaderBytes});
    // The header copy brings along the source's mesh table pointer. It is replaced only after the
    // copy, as the reverse order would leave the own header pointing at the source's meshes and
    // the blend would have no private ones to work on.
    store_u32(rdram, hi + mo::kHdrMeshTable, load_u32(rdram, i + mo::kMeshTable));
    // All entries of the pool's mesh count are filled, even where the source has fewer meshes, so
    // no entry keeps a pointer from an earlier shape.
    for (std::uint32_t n = 0; n < m; ++n)
        store_u32(rdram, load_u32(rdram, i + mo::kMeshTable) + 4 * n, load_u32(rdram, i + mo::kMeshRecords) + mo::kMeshRecordSize * n);
    // The count is compared as a signed number, so a negative mesh count in the header gives a
    // loop that does not run.
    const std::int32_t count = std::min(load_s32(rdram, hs + mo::kHdrMeshCount), static_cast<std::int32_t>(m));
    for (std::int32_t sn = 0; sn < count; ++sn) {
        const std::uint32_t n = static_cast<std::uint32_t>(sn);
        // A mesh whose flag word is 1 is passed over before anything is copied, so neither its
        // record nor its vertices in the instance are written by this call.
        if (load_u32(rdram, load_u32(rdram, hs + mo::kHdrFlags) + 4 * n) == 1) continue;
        const std::uint32_t sm = load_u32(rdram, load_u32(rdram, hs + mo::kHdrMeshTable) + 4 * n);
        const std::uint32_t dm = load_u32(rdram, i + mo::kMeshRecords) + mo::kMeshRecordSize * n;
        // The whole record is copied first and its vertex pointer is corrected further down. Until
        // then the copy still points at the source's vertices.
        callv(rdram, ctx, func_8000C12C, {dm, sm, mo::kMeshRecordSize});
        const std::uint32_t verts = std::min(load_u32(rdram, sm + mo::kMeshCount), slots);
        // Both buffers start with the same vertices. The record's vertex pointer is overwritten on
        // each turn, so it ends at buffer B when the pool has two and at buffer A when it has one.
        for (const std::uint32_t buf : {mo::kBufferA, mo::kBufferB}) {
            const std::uint32_t base = load_u32(rdram, i + buf);
            if (base == 0) continue;
            // Mesh n starts at slots x n vertices even when earlier meshes are shorter. With 100
            // slots, mesh 2 begins 200 vertices into the buffer, which matches the size reserved
            // by func_800B2E8C.
            const std::uint32_t at = base + mo::kVertexSize * slots * n;
            store_u32(rdram, dm + mo::kMeshVertices, at);
            callv(rdram, ctx, func_8000C12C, {at, load_u32(rdram, sm + mo::kMeshVertices), mo::kVertexSize * verts});
        }
    }
}

// ---------------------------------------------------------------------------------------
// Contact list insertion.

namespace {
// kContactList holds the address of the list and not the list itself. Of the 108 bytes in a
// record, an insertion writes the key at 0x00 up to the float at 0x58; the bytes from 0x5C on keep
// what the slot held before.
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
    // The key travels in a floating-point register but still takes the place of the first
    // argument, which is why the vectors start at a1 and not at a0.
    const float key = f12_f32(ctx);
    const std::uint32_t va = arg_u32(ctx, 1), vb = arg_u32(ctx, 2), vc = arg_u32(ctx, 3);
    const std::uint32_t first = arg_u32(rdram, ctx, 4), second = arg_u32(rdram, ctx, 5), value = arg_u32(rdram, ctx, 6);
    const std::int32_t kind = arg_s32(rdram, ctx, 7);
    const std::uint32_t owner = arg_u32(rdram, ctx, 8);
    // Only the low 16 bits count, and they are sign-extended: 0xFFFF reaches the record as
    // 0xFFFFFFFF, while 0x7FFF stays 0x7FFF.
    const std::int32_t flags = static_cast<std::int16_t>(arg_u32(rdram, ctx, 9));
    const std::uint32_t vd = arg_u32(rdram, ctx, 10), fvalue = arg_u32(rdram, ctx, 11), two = arg_u32(rdram, ctx, 12);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t cls = callv(rdram, ctx, func_80094C5C, {first});
    // When the first object has a class with bit 0x8, the contact is kept only if the second has a
    // class with bit 0x4. A first object without a class, shown by -1, passes without looking at
    // the second.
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
            // Kind and owner must match exactly before any distance is compared, so contacts of
            // different owners stay separate however close they lie.
            if (load_s32(rdram, r + 0x30) != kind || load_u32(rdram, r + 0x24) != owner) continue;
            // The keys are compared first, then vectors B and C component by component, stopping
            // at the first difference that is too large. Vectors A and D, the objects and the
            // value play no part in the comparison.
            bool same = static_cast<double>(abs_s(key - load_f32(rdram, r))) < c1;
            for (std::uint32_t w = 0; w < 12 && same; w += 4) {
                same = static_cast<double>(abs_s(load_f32(rdram, vb + w) - load_f32(rdram, r + 0x10 + w))) < c2 &&
                       static_cast<double>(abs_s(load_f32(rdram, vc + w) - load_f32(rdram, r + 0x04 + w))) < c2;
            }
            if (same) {
                // The new contact adds nothing but bit 0x2 on the listed record, whose other
                // fields stay as they were. The early return leaves the count and the order alone.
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
        // Keys closer than 1e-4 count as equal and are ordered by the first component of C.
        // Against a listed key of 0.20 whose C starts with 7, a new key of 0.20 with 5 goes in
        // front; with 8 it goes on to the next record.
        if (d >= close || (abs_s(d) < close && load_f32(rdram, r + 0x04) > load_f32(rdram, vc))) break;
    }
    // This is reached when the list is full and the new contact sorts behind everything in it. The
    // new one is then the record dropped, and the list stays untouched.
    if (pos == cap) return;
    const std::uint32_t at = base + kContactSize * static_cast<std::uint32_t>(pos);
    std::int32_t moved = count - pos;
    // In a full list the last record is not moved, which is how it gets lost. With capacity 4,
    // count 4 and position 1, moved drops from 3 to 2: records 1 and 2 become 2 and 3, and the old
    // record 3 is overwritten.
    if (base + kContactSize * static_cast<std::uint32_t>(count) == kContactStorageEnd || count >= cap) --moved;
    // With two or more records to move, the source and target ranges overlap by all but one
    // record, so the routine called has to handle overlapping copies. An insertion at the end
    // moves nothing and skips the call.
    if (moved > 0) callv(rdram, ctx, func_80016254, {at + kContactSize, at, kContactSize * static_cast<std::uint32_t>(moved)});
    store_f32(rdram, at, key);
    for (std::uint32_t w = 0; w < 12; w += 4) {
        // The vectors are stored in a different order from the arguments: C at 0x04, B at 0x10, A
        // at 0x34 and D at 0x40. The comparison loop and the ordering test above depend on these
        // places.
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
    // A full list keeps its count, because the insertion replaced its last record instead of
    // adding one.
    if (count < cap) store_u32(rdram, kContactCount, static_cast<std::uint32_t>(count + 1));
}

// ---------------------------------------------------------------------------------------
// Effect module: common routines of the effect records and their state block.

namespace {
namespace fx = tarvoed::fx;
}

// f0 = a random float from f12 (low) to f14 (high); r = 0 gives low, r = 32767 high.
TARVO_FUNC(func_800B39B0) {
    // Both bounds are taken out of f12 and f14 before the call, since a called routine is free to
    // change those registers.
    const float low = f12_f32(ctx), high = f14_f32(ctx);
    StackFrame frame(ctx, 0x18);
    call_func(func_80016670, rdram, ctx);
    const float r = static_cast<float>(reg_s32(ctx, v0));
    // Dividing by 32767 makes both ends reachable. For -4 to 4, a value of 0 gives -4, 16384 gives
    // about 0.0001 and 32767 gives 4. The low bound may also be the larger one; the result then
    // runs downward from it.
    set_ret_f32(ctx, (r * (high - low)) / 32767.0f + low);
}

// Copies the vector at a1 to a0; the last word is left in f0.
TARVO_FUNC(func_800B3A0C) {
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    std::uint32_t w = 0;
    for (std::uint32_t o = 0; o < 12; o += 4) {
        // The components are moved as words and not as floats, so every bit pattern arrives
        // unchanged.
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
    // A previous time of 0 tells func_800B46A4 that it has no earlier frame to measure from, so
    // its next call only records the time and uses a step of 0 instead of one huge step.
    store_f32(rdram, fx::kPrevTime, 0.0f);
    store_u32(rdram, fx::kLimitedCount, 0);
    // While this word is set, fx_not_yet re-arms whichever timer it is asked about to the present
    // time, so start times left from before the reset cannot hold an effect back.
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
    // The shift by 6 and the division by 3000 turn ticks into microseconds without losing the
    // fraction early. One second is 46,875,000 ticks, and that times 64 divided by 3000 is
    // 1,000,000.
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
        // The conversion takes a signed count, so the halved value fits again. For 2^63 + 1 the
        // result passed on is 2^62 + 1: the kept low bit lets the rounding still see that
        // something was cut off.
        callv(rdram, ctx, func_800176E0, {static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(h)});
        f = ret_f32(ctx);
        f = f + f;
    } else {
        callv(rdram, ctx, func_800176E0, {qh, ql});
        f = ret_f32(ctx);
    }
    // The time is a single float, so its resolution gets coarser as it grows. At about one hour,
    // or 3600 seconds, neighbouring values are already roughly 0.00024 seconds apart, which limits
    // every step computed from two of them.
    set_ret_f32(ctx, f / 1000000.0f);
}

// No record is ever reused: v0 = -1, with 150 left in v1 and a1.
TARVO_FUNC(func_800B3B64) {
    // func_800B3C00 calls this when the table is full and then returns 0 whatever is left here, so
    // a full table refuses new records instead of replacing old ones.
    set_reg(ctx, v1, fx::kMaxRecords);
    set_reg(ctx, a1, fx::kMaxRecords);
    set_ret(ctx, 0xFFFFFFFFu);
}

// Removes live record a0, moving every later record down one slot; v0 = the new count.
TARVO_FUNC(func_800B4078) {
    const std::uint32_t i = arg_u32(ctx, 0);
    // The limited count has to follow the removal, or the quota in func_800B3C00 would stay used
    // up. The flags are read before the move, which overwrites this record with its successor.
    if ((load_u32(rdram, fx::record_at(i) + fx::kFlags) & fx::kLimited) != 0)
        store_u32(rdram, fx::kLimitedCount, load_u32(rdram, fx::kLimitedCount) - 1);
    // The order of the remaining records is kept. With four records and index 1 removed, 2 moves
    // to 1 and 3 to 2. The caller must pass a live index, since the count is lowered without a
    // test and would wrap from 0.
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
        // The overlay pass draws a bar only when its last word is above 0, so clearing it hides
        // the slot. The rectangle and the images in the slot are left as they are.
        store_u32(rdram, fx::kSlots32 + 32 * n + 0x1C, 0);
        store_u32(rdram, fx::kSlots32 + 32 * n + 0x18, 0);
    }
}

// Clears the last field of the 35 24-byte slots, from the last one down.
TARVO_FUNC(func_800B4180) {
    // The index is unsigned, so the test comes before the decrement: the body sees 34 first and 0
    // last, and the loop ends without needing a negative index. A zero in this field hides the
    // sprite in func_800B42C0.
    for (std::uint32_t n = fx::kSlots24Count; n-- > 0;) store_u32(rdram, fx::kSlots24 + 24 * n + 0x14, 0);
}

// Fills the 32-byte slot numbered by the float a2 from A (a0), B (a1), a3 and sp+0x10.
TARVO_FUNC(func_800B41A4) {
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1), word = arg_u32(ctx, 3);
    const std::uint32_t word5 = arg_u32(rdram, ctx, 4);
    // The slot number comes as float bits in an integer register and is cut toward zero, so 3.7
    // means slot 3. It is not checked against the table, so the caller must keep it between 0 and
    // 7.
    const std::int32_t n = trunc_w(std::bit_cast<float>(arg_u32(ctx, 2)));
    const std::uint32_t slot = fx::kSlots32 + 32u * static_cast<std::uint32_t>(n);
    store_u32(rdram, slot + 0x00, load_u32(rdram, a + 0));
    store_u32(rdram, slot + 0x04, load_u32(rdram, a + 4));
    store_u32(rdram, slot + 0x08, load_u32(rdram, b + 0));
    store_u32(rdram, slot + 0x10, word);
    store_u32(rdram, slot + 0x14, word5);
    store_u32(rdram, slot + 0x0C, load_u32(rdram, b + 4));
    // As func_800B439C reads the slot, A gives the first corner and the fill percentage, and B the
    // opposite corner and the level. The word a3 is the image of the empty part and the stack word
    // that of the filled part.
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
    // The level is kept as a whole number and the sprite is drawn only above 0, so a third
    // component of B below 1 hides it. The first two components of A and B are the rectangle's
    // corners.
    store_u32(rdram, slot + 0x14, static_cast<std::uint32_t>(trunc_w(load_f32(rdram, b + 8))));
}

// A vector u perpendicular to the direction a0 (to a2) and w = d x u (to a1). The measure of a
// candidate adds its third component twice instead of squaring it, as the game does; u has
// length 1 only where that makes no difference. A zero direction gives non-finite outputs.
TARVO_FUNC(func_800BA944) {
    const std::uint32_t d = arg_u32(ctx, 0), out_w = arg_u32(ctx, 1), out_u = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const float dx = load_f32(rdram, d), dy = load_f32(rdram, d + 4), dz = load_f32(rdram, d + 8);
    // Each candidate is perpendicular to d by construction, having one component zero and the
    // other two swapped with one sign changed. At least one is non-zero whenever d is, which is
    // why three are tried.
    const float c[3][3] = {{-dy, dx, 0.0f}, {-dz, 0.0f, dx}, {0.0f, -dz, dy}};
    float m[3];
    // For d = (1, 0, 0) the measures are 1, 2 and 0, so the second candidate (0, 0, 1) wins and is
    // divided by the root of 2: u is (0, 0, 0.707). Callers get axes shorter than 1 in such cases.
    for (int i = 0; i < 3; ++i) m[i] = c[i][0] * c[i][0] + c[i][1] * c[i][1] + (c[i][2] + c[i][2]);
    int pick = 0;
    // Candidate 2 is tested before candidate 1 and only a larger value wins, so ties are settled
    // by this order. For d = (0, 0, 1) both measure 1 and candidate 2 is kept, giving u = (0, -1,
    // 0) and w = (1, 0, 0).
    if (m[2] > m[pick]) pick = 2;
    if (m[1] > m[pick]) pick = 1;
    float s = sqrt_s(m[pick]);
    // Only a value that is not a number differs from itself. The chosen measure is at least m[0],
    // a sum of squares, so this branch is taken only when the direction itself holds such a value.
    if (s != s) {
        set_fpr_f32(ctx, 12, m[pick]);
        call_func(func_80003650, rdram, ctx);
        s = ret_f32(ctx);
    }
    const float g = 1.0f / s;
    const float ux = c[pick][0] * g, uy = c[pick][1] * g, uz = c[pick][2] * g;
    // The direction was read completely into locals at the top, so an output may share its address
    // without disturbing the result.
    store_f32(rdram, out_w + 0, uz * dy - uy * dz);
    store_f32(rdram, out_w + 4, ux * dz - uz * dx);
    store_f32(rdram, out_w + 8, uy * dx - ux * dy);
    store_f32(rdram, out_u + 0, ux);
    store_f32(rdram, out_u + 4, uy);
    store_f32(rdram, out_u + 8, uz);
}

namespace {
// One random float from the game's range routine.
float fx_random(std::uint8_t* rdram, cpu_context* ctx, float low, float high) {
    set_fpr_f32(ctx, 12, low);
    set_fpr_f32(ctx, 14, high);
    call_func(func_800B39B0, rdram, ctx);
    return ret_f32(ctx);
}

// Angle-table entry k (mod 128) and the one a quarter period later.
float fx_sin(const std::uint8_t* rdram, std::int32_t k) {
    // The mask keeps the byte offset on one of 128 floats and also makes negative indexes wrap: k
    // = -1 gives offset 0x1FC, the last entry. Callers may therefore pass angles of any size or
    // sign.
    return load_f32(rdram, fx::kAngles + ((static_cast<std::uint32_t>(k) * 4) & 0x1FCu));
}
float fx_cos(const std::uint8_t* rdram, std::int32_t k) {
    // The 128 bytes added are 32 entries, a quarter of the table, so the cosine is read from the
    // same table with the same wrap-around.
    return load_f32(rdram, fx::kAngles + ((static_cast<std::uint32_t>(k) * 4 + 128) & 0x1FCu));
}
// This is 128 divided by two pi, the number of table entries per radian. Results are truncated to
// an entry, so angles have a resolution of about 0.049 radians.
constexpr float kStepsPerRadian = 20.371832f;
}  // namespace

// Adds one effect record: a0 flags, a1 position, a2 second vector or 0, a3 limit (float bits),
// sp+0x10/0x14 the two sizes, sp+0x18 the image record. v0 = the record, or 0 when none was made.
TARVO_FUNC(func_800B3C00) {
    const std::uint32_t flags = arg_u32(ctx, 0), pos = arg_u32(ctx, 1), vec = arg_u32(ctx, 2);
    const std::uint32_t limit = arg_u32(ctx, 3);
    const std::uint32_t size1 = arg_u32(rdram, ctx, 4), size2 = arg_u32(rdram, ctx, 5), image = arg_u32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x58);
    // A full table is excluded here so that the limited count is not raised for a record that the
    // next test refuses. Otherwise the quota of 35 would shrink a little with every such attempt.
    if ((flags & fx::kLimited) != 0 && load_u32(rdram, fx::kCount) != fx::kMaxRecords) {
        if (load_u32(rdram, fx::kLimitedCount) == 35) return set_ret(ctx, 0);
        store_u32(rdram, fx::kLimitedCount, load_u32(rdram, fx::kLimitedCount) + 1);
    }
    if (load_u32(rdram, fx::kCount) == fx::kMaxRecords) {
        call_func(func_800B3B64, rdram, ctx);
        return set_ret(ctx, 0);
    }
    const std::uint32_t count = load_u32(rdram, fx::kCount);
    const std::uint32_t r = fx::record_at(count);
    // The new record takes the slot just past the last live one and the count is raised at once.
    // The slot is not cleared first, so a field not written below keeps the bytes of an earlier
    // record.
    store_u32(rdram, fx::kCount, count + 1);
    store_u32(rdram, r + fx::kFlags, flags);
    callv(rdram, ctx, func_800B3A0C, {r + fx::kPos, pos});
    // The position also goes into kParam, which the strip modes of func_800B4A18 use as the other
    // end of the strip. Kinds with a use of their own for these words overwrite them further down.
    callv(rdram, ctx, func_800B3A0C, {r + fx::kParam, pos});
    // Without a second vector, kVec is left as the slot had it. Kinds that move by it, or fly
    // toward it, must therefore be started with one.
    if (vec != 0) callv(rdram, ctx, func_800B3A0C, {r + fx::kVec, vec});
    call_func(func_800B3AA4, rdram, ctx);
    const float t = ret_f32(ctx);
    store_f32(rdram, fx::kClock, t);
    store_f32(rdram, r + fx::kSpawnTime, t);
    store_u32(rdram, r + fx::kSize1, size1);
    store_u32(rdram, r + fx::kSize2, size2);
    store_u32(rdram, r + fx::kLimit, limit);
    store_u32(rdram, r + fx::kImage, image);
    store_u32(rdram, r + fx::kSeq, load_u32(rdram, 0x800C0A54u));
    // The scale is inherited from a shared word rather than passed, so a caller that wants its own
    // scale must set that word before each start. The two start routines reset it to 1.0 on entry.
    store_u32(rdram, r + fx::kScale, load_u32(rdram, fx::kSpawnScale));
    store_f32(rdram, r + fx::kIntensity, 255.0f);
    // For exactly this flag word the first component of the second vector is the starting
    // intensity and not a velocity. Effect 7 uses this to choose its own strength.
    if (vec != 0 && flags == 0x10003300u) store_u32(rdram, r + fx::kIntensity, load_u32(rdram, vec));
    // Class 0x7000 fades in, so it begins almost dark. The start is above 0 because func_800B46A4
    // removes records whose intensity is 0 or less.
    if ((flags & 0xF000u) == 0x7000u) store_f32(rdram, r + fx::kIntensity, 5.0f);
    const std::uint32_t kind = flags & 0xFFu;
    if (kind == 6) {
        for (std::uint32_t o = 0; o < 12; o += 4) store_f32(rdram, r + fx::kParam + o, fx_random(rdram, ctx, -3.5f, 3.5f));
    } else if (kind == 7 || kind == 11) {
        const bool limited = (flags & fx::kLimited) != 0;
        store_f32(rdram, r + fx::kParam, limited ? fx_random(rdram, ctx, -1.5f, 1.5f) : fx_random(rdram, ctx, -0.5f, 0.5f));
        store_f32(rdram, r + fx::kParam + 8, limited ? fx_random(rdram, ctx, 1.0f, 4.0f) : fx_random(rdram, ctx, 1.0f, 2.0f));
    } else if (kind == 8) {
        store_f32(rdram, r + fx::kParam, fx_random(rdram, ctx, 0.0f, 0.005f));
        store_f32(rdram, r + fx::kParam + 4, fx_random(rdram, ctx, -0.05f, 0.05f));
        store_f32(rdram, r + fx::kParam + 8, fx_random(rdram, ctx, 5.0f, 6.0f));
        store_f32(rdram, r + fx::kIntensity, 200.0f);
    } else if (kind == 18) {
        // For kind 18 the limit becomes a frame counter and kParam one ninth of the way to the
        // target. func_800B53DC marks the record at the eighth step, so a distance of 9 is covered
        // up to 8, at a speed set by frames and not by time.
        store_f32(rdram, r + fx::kLimit, 0.0f);
        for (std::uint32_t o = 0; o < 12; o += 4)
            store_f32(rdram, r + fx::kParam + o, (load_f32(rdram, r + fx::kVec + o) - load_f32(rdram, r + fx::kPos + o)) / 9.0f);
    } else if (kind == 12) {
        // The caller must pass a direction vector in a2 for this kind.
        const std::uint32_t w = frame.addr(0x40), u = frame.addr(0x30);
        callv(rdram, ctx, func_800B3A0C, {r + fx::kParam, pos});
        callv(rdram, ctx, func_800BA944, {vec, w, u});
        const float theta = fx_random(rdram, ctx, 0.0f, 7.0f);
        // Kind 12 reuses two fields: kScale holds its angle and kSeq its turning speed. This is
        // why func_800B4A18 does not take the drawing scale from kScale for this kind.
        store_f32(rdram, r + fx::kScale, theta);
        store_f32(rdram, r + fx::kSeq, fx_random(rdram, ctx, 0.5f, 1.0f));
        const std::int32_t k = trunc_w(theta * kStepsPerRadian);
        const float radius = std::bit_cast<float>(limit);
        const float a = radius * fx_cos(rdram, k), b = radius * fx_sin(rdram, k);
        for (std::uint32_t o = 0; o < 12; o += 4)
            store_f32(rdram, r + fx::kPos + o,
                      (a * load_f32(rdram, w + o) + load_f32(rdram, pos + o)) + load_f32(rdram, u + o) * b);
    }
    set_ret(ctx, r);
}

// D = f * S + D for x, y, z: a0 = D, a1 = S, a2 = f (its bits).
TARVO_FUNC(func_800B53A4) {
    const std::uint32_t d = arg_u32(ctx, 0), s = arg_u32(ctx, 1);
    const float f = std::bit_cast<float>(arg_u32(ctx, 2));
    for (std::uint32_t o = 0; o < 12; o += 4) store_f32(rdram, d + o, f * load_f32(rdram, s + o) + load_f32(rdram, d + o));
}

// Runs the effect module once per frame for the view word a0: clock, mode latch, expiry,
// then the step and drawing of every live record.
TARVO_FUNC(func_800B46A4) {
    const std::uint32_t view = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    call_func(func_800B3AA4, rdram, ctx);
    const float t = ret_f32(ctx);
    const float p = load_f32(rdram, fx::kPrevTime);
    store_f32(rdram, fx::kClock, t);
    // This is the first frame after a reset. It returns before any stepping or drawing, leaving a
    // valid previous time for the next call.
    if (p == 0.0f) {
        store_f32(rdram, fx::kStep, 0.0f);
        store_f32(rdram, fx::kPrevTime, t);
        return;
    }
    store_f32(rdram, fx::kStep, t - p);
    store_f32(rdram, fx::kPrevTime, t);
    const std::uint8_t mode = load_u8(rdram, 0x800C0640u), hold = load_u8(rdram, fx::kHold);
    const std::uint32_t latch = load_u32(rdram, fx::kModeLatch);
    // A change of the mode byte between zero and non-zero empties the whole table, so records of
    // one mode are not carried into the other. While the hold byte is set, as effect 163 does,
    // both the records and the latch stay as they are.
    if (hold == 0 && ((mode != 0 && latch == 0) || (mode == 0 && latch != 0))) {
        store_u32(rdram, fx::kModeLatch, mode != 0 ? 1 : 0);
        store_u32(rdram, fx::kCount, 0);
        store_u32(rdram, fx::kLimitedCount, 0);
    }
    const std::int8_t three = load_s8(rdram, fx::kThreeFrame);
    if (three != 0) {
        const std::int8_t next = static_cast<std::int8_t>(three + 1);
        // The counter runs 1, 2, 0 and then rests at 0 until something sets it again, because the
        // outer test skips the value 0.
        store_u8(rdram, fx::kThreeFrame, next == 3 ? 0 : static_cast<std::uint8_t>(next));
    }
    if (load_u32(rdram, fx::kCount) == 0) return;
    const std::uint32_t parity = load_u32(rdram, fx::kParity);
    store_u32(rdram, 0x800C5554u, 0);
    store_u16(rdram, 0x800C3D54u, 0);
    store_u8(rdram, 0x800C3D53u, 0);
    store_u8(rdram, 0x800C5558u, 0);
    store_u32(rdram, 0x800C3DE4u, 0);
    store_u32(rdram, fx::kParity, parity == 0 ? 1 : 0);
    call_func(func_80091BE0, rdram, ctx);
    call_func(func_80087BD0, rdram, ctx);
    const float saved_level = ret_f32(ctx);
    // The index moves on only when the record stays. A removal pulls the next record into slot i,
    // and advancing as well would leave that one unexamined.
    for (std::uint32_t i = 0; i < load_u32(rdram, fx::kCount);) {
        const std::uint32_t r = fx::record_at(i);
        const std::uint32_t f = load_u32(rdram, r + fx::kFlags);
        const float limit = load_f32(rdram, r + fx::kLimit);
        // The limit field is read according to the flags: with 0x10000 it is an age in seconds,
        // with 0x40000 a height above which the record goes. Without either bit it ends nothing
        // here.
        const bool aged = (f & 0x10000u) != 0 && (load_f32(rdram, fx::kClock) - load_f32(rdram, r + fx::kSpawnTime)) > limit;
        const bool high = (f & 0x40000u) != 0 && load_f32(rdram, r + fx::kPos + 8) > limit;
        const bool goes = aged || high || load_f32(rdram, r + fx::kIntensity) <= 0.0f ||
                          (load_u32(rdram, r + fx::kFlags) & fx::kRemove) != 0;
        if (!goes) {
            ++i;
            continue;
        }
        // Records carrying both bits may start effect 68 as they vanish. The random value runs
        // from -6 to 1, so it is positive in roughly one case out of seven.
        if ((load_u32(rdram, r + fx::kFlags) & 0xA0000u) == 0xA0000u) {
            const float x = fx_random(rdram, ctx, -6.0f, 1.0f);
            if (x > 0.0f) {
                frame.set_arg(rdram, 4, std::bit_cast<std::uint32_t>(1.0f));
                // The start has to come before the removal, because it reads the position, vector
                // and image out of the record that the removal overwrites. New records land at the
                // end of the table and are still met by this loop.
                callv(rdram, ctx, func_800B7C0C, {68, r + fx::kPos, r + fx::kVec, load_u32(rdram, r + fx::kImage)});
            }
        }
        callv(rdram, ctx, func_800B4078, {i});
    }
    // Stepping runs after all removals, so indexes stay fixed while records are stepped and drawn.
    // A record marked during this pass is still drawn and leaves at the start of a later pass.
    for (std::uint32_t i = 0; i < load_u32(rdram, fx::kCount); ++i) callv(rdram, ctx, func_800B53DC, {i, view});
    store_u32(rdram, 0x800C5554u, 0);
    store_u16(rdram, 0x800C3D54u, 0);
    store_u8(rdram, 0x800C3D53u, 0);
    store_u8(rdram, 0x800C5558u, 0);
    call_func(func_80091BE0, rdram, ctx);
    // The level that func_80087BD0 reported before the loops is put back, since drawing sets a new
    // level for each record.
    set_fpr_f32(ctx, 12, saved_level);
    call_func(func_80087B2C, rdram, ctx);
    // This is reached only on a frame that had live records. Until then the early returns above
    // leave the first-pass word set, and timers keep being re-armed to the present time.
    store_u32(rdram, fx::kFirstPass, 0);
}

// Steps live record a0 by one frame (motion, conversion, sizes, intensity), then draws it
// with the view word a1.
TARVO_FUNC(func_800B53DC) {
    const std::uint32_t index = arg_u32(ctx, 0), view = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t r = fx::record_at(index);
    const float dt = load_f32(rdram, fx::kStep);
    const auto f32 = [&](std::uint32_t o) { return load_f32(rdram, r + o); };
    const auto put = [&](std::uint32_t o, float v) { store_f32(rdram, r + o, v); };
    const auto mark = [&] { store_u32(rdram, r, load_u32(rdram, r) | fx::kRemove); };
    const auto move = [&] { callv(rdram, ctx, func_800B53A4, {r + fx::kPos, r + fx::kVec, std::bit_cast<std::uint32_t>(dt)}); };
    const std::uint32_t vz = fx::kVec + 8;

    // The record begins with its flag word in big-endian order, so the byte at +3 is the lowest
    // one, the kind.
    switch (load_u8(rdram, r + 3)) {
    case 3: case 7: case 11: move(); break;
    case 5: put(vz, dt * -3.5f + f32(vz)); move(); break;
    // Kind 16 falls through into the two pulls of kinds 1 and 4. Its vertical speed changes by
    // 39.24 + 3.5 + 3.5 = 46.24 per second, against 7.0 for kinds 1 and 4 and 3.5 for kind 5.
    case 16: put(vz, (dt * -9.81f) * 4.0f + f32(vz)); [[fallthrough]];
    case 1: case 4:
        put(vz, dt * -3.5f + f32(vz));
        put(vz, dt * -3.5f + f32(vz));
        move();
        break;
    case 9:
        for (std::uint32_t o = 0; o < 12; o += 4) put(fx::kVec + o, f32(fx::kVec + o) + dt * -1.6f);
        move();
        break;
    case 6: {
        const float t = load_f32(rdram, fx::kClock);
        // The angles come from the running clock and not from the record's age, so each depends
        // only on its own random rate. The record circles the point in kVec, and kVec itself does
        // not move.
        const std::int32_t a = trunc_w((f32(0x0C) * t) * kStepsPerRadian);
        const std::int32_t b = trunc_w((f32(0x10) * t) * kStepsPerRadian);
        const std::int32_t c = trunc_w((t * f32(0x14)) * kStepsPerRadian);
        const float sA = fx_sin(rdram, a), cA = fx_cos(rdram, a), sB = fx_sin(rdram, b), cB = fx_cos(rdram, b);
        const float sC = fx_sin(rdram, c), cC = fx_cos(rdram, c);
        const float rad = f32(fx::kLimit);
        const float ex = 0.5f * (-cB * sA * sC - sA * cC) + 0.707f * sB * sC + 0.5f * (cC * cA - cB * sA * sC);
        const float ey = 0.5f * (-cC * cB * cA + sC * sA) + 0.707f * cC * sB + 0.5f * (-cC * cB * sA - sC * cA);
        const float ez = 0.5f * cA * cB + 0.707f * cB + 0.5f * sA * sB;
        put(fx::kPos, f32(fx::kVec) + ex * rad);
        put(fx::kPos + 4, rad * ey + f32(fx::kVec + 4));
        put(fx::kPos + 8, rad * ez + f32(fx::kVec + 8));
        // The limit is the orbit's radius, and it shrinks by 4.5 per second down to 0.01. A radius
        // of 2 lasts about 0.44 seconds.
        const float left = rad - 4.5f * dt;
        put(fx::kLimit, left);
        if (left <= 0.01f) mark();
        break;
    }
    case 8: {
        const float m = f32(0x0C);
        // Both factors are applied per frame, whatever the step. The first value grows quickly and
        // then swings around 0.5: from 0.5 it goes to 0.45, then 0.495, then 0.5445, and then down
        // again.
        if (m < 0.25f) {
            put(0x0C, m * 1.51f);
            put(0x10, 1.1f * f32(0x10));
        } else if (m < 0.5f) {
            put(0x0C, m * 1.1f);
            put(0x10, 1.01f * f32(0x10));
        } else {
            put(0x0C, m * 0.9f);
            put(0x10, 0.98f * f32(0x10));
        }
        break;
    }
    case 10: case 14: {
        const float g = load_u8(rdram, r + 3) == 10 ? 1.5f : 6.5f;
        int arrived = 0;
        for (std::uint32_t o = 0; o < 12; o += 4) {
            const float d = f32(fx::kVec + o) - f32(fx::kPos + o);
            // Each axis closes in on the target by itself and counts as arrived within 0.1. One
            // arrived axis is enough to mark the record, so it need not reach the target on the
            // others.
            if (std::fabs(d) <= 0.1f) {
                ++arrived;
                continue;
            }
            const float h = (d * g) * dt;
            put(fx::kParam + o, f32(fx::kPos + o));
            // The step is a share of the remaining distance: with d = 2, rate 1.5 and 0.1 seconds
            // it is 0.3. On a long frame the share could exceed the whole distance, so the target
            // is taken instead of overshooting it.
            if (std::fabs(h) >= std::fabs(d)) {
                put(fx::kPos + o, f32(fx::kVec + o));
                ++arrived;
            } else {
                put(fx::kPos + o, h + f32(fx::kPos + o));
            }
        }
        if (arrived > 0) mark();
        break;
    }
    case 12: {
        // The angle advances by 6.5 x kSeq per second and kSeq itself rises by 0.2 per second, so
        // the turning speeds up while the radius below shrinks by 1 per second.
        put(fx::kScale, 6.5f * dt * f32(fx::kSeq) + f32(fx::kScale));
        put(fx::kSeq, 0.2f * dt + f32(fx::kSeq));
        const float rad = f32(fx::kLimit) - dt;
        put(fx::kLimit, rad);
        if (0.01f >= rad) mark();
        const std::int32_t j = trunc_w(f32(fx::kScale) * kStepsPerRadian);
        const float a = fx_cos(rdram, j) * rad, b = rad * fx_sin(rdram, j);
        const std::uint32_t w = frame.addr(0x40), u = frame.addr(0x30);
        callv(rdram, ctx, func_800BA944, {r + fx::kVec, w, u});
        for (std::uint32_t o = 0; o < 12; o += 4)
            put(fx::kPos + o, (a * load_f32(rdram, w + o) + f32(fx::kParam + o)) + load_f32(rdram, u + o) * b);
        break;
    }
    case 18:
        for (std::uint32_t o = 0; o < 12; o += 4) put(fx::kPos + o, f32(fx::kParam + o) + f32(fx::kPos + o));
        put(fx::kLimit, f32(fx::kLimit) + 1.0f);
        if (f32(fx::kLimit) >= 8.0f) mark();
        break;
    default: break;
    }

    const float t = load_f32(rdram, fx::kClock);
    std::uint32_t flags = load_u32(rdram, r);
    const std::uint32_t param7 = load_u32(rdram, fx::kParam7);
    // A record with bit 0x20000 that has come down to the height in its limit turns into a flat
    // mark there. It needs the image word remembered by effect 7 or 777; without one it keeps
    // falling.
    if ((flags & 0x20000u) != 0 && param7 != 0 && (flags & fx::kLimited) == 0 && f32(fx::kPos + 8) <= f32(fx::kLimit)) {
        put(fx::kPos + 8, f32(fx::kLimit));
        // The whole flag word is replaced, so the kind becomes 0 and the motion stops. The new
        // class 0x3000 loses 260 per second, so the intensity of 250 set below lasts a little
        // under one second.
        store_u32(rdram, r, 0x10003100u);
        store_u32(rdram, r + fx::kImage, param7);
        put(fx::kSize1, 0.1f);
        put(fx::kSize2, 0.1f);
        put(fx::kSpawnTime, t);
        put(fx::kIntensity, 250.0f);
    }

    // The flags are read again because the conversion above may have replaced them. A converted
    // record gets its new growth and fade already on this frame.
    flags = load_u32(rdram, r);
    const auto set_code = [&](std::uint32_t code) { store_u32(rdram, r, (load_u32(rdram, r) & ~0xF00u) | code); };
    const auto grow = [&](float o) {
        put(fx::kSize1, f32(fx::kSize1) + dt * o);
        put(fx::kSize2, dt * o + f32(fx::kSize2));
    };
    switch (flags & 0xF00u) {
    case 0x100: grow(1.3f); break;
    case 0x200: grow(3.7f); break;
    case 0x300: grow(6.5f); break;
    case 0x400: grow(9.5f); break;
    case 0x500: grow(-0.5f); break;
    case 0x600: grow(-0.2f); break;
    case 0x700: grow(-3.5f); break;
    case 0x800: grow(0.05f); break;
    case 0x900: grow(20.5f); break;
    // Codes 0xA00, 0xB00 and 0xD00 form a sequence. The first size shoots up to 5 while the second
    // shrinks, then falls to 1 and is reset to 2; after that the second size grows until it
    // reaches 10 and the record is marked.
    case 0xA00:
        put(fx::kSize1, f32(fx::kSize1) + 60.0f * dt);
        put(fx::kSize2, f32(fx::kSize2) - dt * 16.5f);
        if (f32(fx::kSize1) >= 5.0f) set_code(0xB00);
        break;
    case 0xB00:
        put(fx::kSize1, f32(fx::kSize1) - dt * 60.0f);
        if (f32(fx::kSize1) <= 1.0f) {
            set_code(0xD00);
            put(fx::kSize1, 2.0f);
        }
        break;
    case 0xD00:
        put(fx::kSize1, f32(fx::kSize1) - 16.5f * dt);
        put(fx::kSize2, f32(fx::kSize2) + dt * 61.5f);
        if (f32(fx::kSize2) >= 10.0f) mark();
        break;
    case 0xE00: case 0xF00: {
        const float v = (flags & 0xF00u) == 0xE00u ? fx_random(rdram, ctx, 0.0f, 1.0f) : fx_random(rdram, ctx, 0.2f, 0.6f);
        put(fx::kSize1, v);
        put(fx::kSize2, v);
        break;
    }
    default: break;
    }
    if (f32(fx::kSize1) <= 0.0f) {
        // A vanished size is kept at a small positive value because the record is still drawn once
        // more below, after having been marked.
        put(fx::kSize1, 0.01f);
        mark();
    }
    if (f32(fx::kSize2) <= 0.0f) {
        put(fx::kSize2, 0.01f);
        mark();
    }

    flags = load_u32(rdram, r);
    const std::uint32_t cls = flags & 0xF000u;
    const auto set_class = [&](std::uint32_t c) { store_u32(rdram, r, (load_u32(rdram, r) & ~0xF000u) | c); };
    const auto fall = [&](float rate) { put(fx::kIntensity, f32(fx::kIntensity) - dt * rate); };
    switch (cls) {
    // Classes 0x1000 to 0x6000 differ only in how fast they fade. From the usual 255, class 0x1000
    // lasts 2.55 seconds, 0x3000 about 0.98 and 0x5000 0.3.
    case 0x1000: fall(100.0f); break;
    case 0x2000: fall(160.0f); break;
    case 0x3000: fall(260.0f); break;
    case 0x4000: fall(350.0f); break;
    case 0x5000: fall(850.0f); break;
    case 0x6000: fall(2500.0f); break;
    case 0x7000:
        put(fx::kIntensity, f32(fx::kIntensity) + dt * 350.0f);
        if (f32(fx::kIntensity) >= 255.0f) {
            put(fx::kIntensity, 255.0f);
            set_class(0x8000);
            // The spawn time is restarted when the fade-in is complete, so the limit measures only
            // the time at full strength. Rising from 5 to 255 takes about 0.7 seconds before that,
            // and class 0x3000 fades the record out afterwards.
            put(fx::kSpawnTime, load_f32(rdram, fx::kClock));
        }
        break;
    case 0x8000:
        if (load_f32(rdram, fx::kClock) - f32(fx::kSpawnTime) > f32(fx::kLimit)) set_class(0x3000);
        break;
    case 0x9000: put(fx::kIntensity, fx_random(rdram, ctx, 100.0f, 255.0f)); break;
    case 0xA000: put(fx::kIntensity, f32(fx::kIntensity) + dt * 100.0f); break;
    default: break;
    }
    // The class is read again because the switch may have changed it. Class 0x7000 is exempt since
    // it is still rising.
    if (f32(fx::kIntensity) < 0.0f && (load_u32(rdram, r) & 0xF000u) != 0x7000u) {
        mark();
        put(fx::kIntensity, 0.0f);
    }
    callv(rdram, ctx, func_800B4A18, {index, view});
}

namespace {
// A square root, through the game's routine when the host's is not a number.
float fx_root(std::uint8_t* rdram, cpu_context* ctx, float x) {
    const float s = sqrt_s(x);
    // A valid host result is returned at once; the game's own routine decides only what a root
    // that is not a number becomes.
    if (s == s) return s;
    set_fpr_f32(ctx, 12, x);
    call_func(func_80003650, rdram, ctx);
    return ret_f32(ctx);
}
}  // namespace

// Draws live record a0 for the view word a1, by its kind or its draw mode; marks it for removal
// where the drawing routine reports the end of its image sequence or the geometry is degenerate.
TARVO_FUNC(func_800B4A18) {
    const std::uint32_t index = arg_u32(ctx, 0), view = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x98);
    const std::uint32_t r = fx::record_at(index);
    const auto f32 = [&](std::uint32_t o) { return load_f32(rdram, r + o); };
    const auto put = [&](std::uint32_t o, float v) { store_f32(rdram, r + o, v); };
    const auto mark = [&] { store_u32(rdram, r, load_u32(rdram, r) | fx::kRemove); };
    const std::uint32_t flags = load_u32(rdram, r);
    const std::uint8_t kind = load_u8(rdram, r + 3);
    const float t = load_f32(rdram, fx::kClock);

    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
    if (kind == 7 || kind == 11) {
        // The swing is computed from the record's age and applied only while drawing. It is not
        // part of the stored motion, so it must not build up from frame to frame.
        const std::int32_t j = trunc_w(((t - f32(fx::kSpawnTime)) * f32(0x14)) * kStepsPerRadian);
        ox = fx_cos(rdram, j) * f32(0x0C);
        oy = fx_sin(rdram, j) * f32(0x0C);
        oz = ox + oy;
    } else if (kind == 8) {
        const std::int32_t j = trunc_w((((t - f32(fx::kSpawnTime)) * f32(0x14)) + f32(0x2C)) * kStepsPerRadian);
        const float a = f32(0x0C), b = f32(0x10), c = fx_cos(rdram, j), s = fx_sin(rdram, j);
        ox = b * s + a * c;
        oy = a * s;
        oz = c * b;
    }
    const bool wobbles = kind == 7 || kind == 11 || kind == 8;
    if (wobbles) {
        put(fx::kPos, f32(fx::kPos) + ox);
        put(fx::kPos + 4, f32(fx::kPos + 4) + oy);
        put(fx::kPos + 8, f32(fx::kPos + 8) + oz);
    }
    // This takes off exactly the offsets added above and does nothing for other kinds. Every way
    // out of the routine after the addition has to call it, or the record would drift by one swing
    // per frame.
    const auto unwobble = [&] {
        if (!wobbles) return;
        put(fx::kPos, f32(fx::kPos) - ox);
        put(fx::kPos + 4, f32(fx::kPos + 4) - oy);
        put(fx::kPos + 8, f32(fx::kPos + 8) - oz);
    };

    store_u8(rdram, 0x800C5559u, static_cast<std::uint8_t>((flags >> 26) & 1));
    // The shared scale word also serves the drawing, so it ends up holding the scale of the last
    // record drawn. For kind 12 the record's field is an angle, and 1.0 is used instead.
    if (kind == 12) store_f32(rdram, fx::kSpawnScale, 1.0f);
    else store_u32(rdram, fx::kSpawnScale, load_u32(rdram, r + fx::kScale));
    const float intensity = f32(fx::kIntensity);
    // Intensity may be started above 255 to delay a visible fade. A record set to 400 in class
    // 0x6000 is drawn at full level until it has dropped below 255, after about 0.06 seconds.
    set_fpr_f32(ctx, 12, intensity >= 255.0f ? 255.0f : intensity);
    call_func(func_80087B2C, rdram, ctx);

    const std::uint32_t image = load_u32(rdram, r + fx::kImage);
    if (image == 0) {
        set_reg(ctx, a0, 0x800C9690u);
        // argcheck: unused a1 a2 a3
        call_func(func_800034F0, rdram, ctx);
        // The record is not drawn without an image, but the swing has to be taken back on this
        // early way out as well.
        unwobble();
        return;
    }
    const std::uint32_t pos = r + fx::kPos, seq = load_u32(rdram, r + fx::kSeq);
    const std::uint32_t axis_a = frame.addr(0x60), axis_b = frame.addr(0x70), centre = frame.addr(0x80);
    // The quad routine with centre c, widths w and h (floats) and the axis addresses ax, bx.
    const auto quad = [&](std::uint32_t c, float w, float h, std::uint32_t ax, std::uint32_t bx) {
        frame.set_arg(rdram, 4, view);
        frame.set_arg(rdram, 5, seq);
        frame.set_arg(rdram, 6, ax);
        frame.set_arg(rdram, 7, bx);
        frame.set_arg(rdram, 8, 0);
        return callv(rdram, ctx, func_8008FA0C,
                     {c, image, std::bit_cast<std::uint32_t>(w), std::bit_cast<std::uint32_t>(h)});
    };
    const auto put_vec = [&](std::uint32_t at, float x, float y, float z) {
        store_f32(rdram, at, x);
        store_f32(rdram, at + 4, y);
        store_f32(rdram, at + 8, z);
    };
    const std::uint32_t mode = flags & 0xF0000000u;

    if (kind == 17 || kind == 19) {
        frame.set_arg(rdram, 4, kind == 17 ? 7 : 11);
        callv(rdram, ctx, func_8008E5E4, {pos, r + fx::kVec, load_u32(rdram, r + fx::kIntensity), view});
        // Kinds 17 and 19 are shown for one frame only: they are marked right after their drawing
        // call, whatever their limit or class.
        mark();
    } else if (mode == 0x10000000u) {
        frame.set_arg(rdram, 4, view);
        frame.set_arg(rdram, 5, seq);
        if (callv(rdram, ctx, func_8008F9C8, {pos, image, load_u32(rdram, r + fx::kSize1), load_u32(rdram, r + fx::kSize2)}) != 0)
            mark();
    } else if (mode == 0x20000000u) {
        const std::uint32_t w = frame.addr(0x40), u = frame.addr(0x50);
        callv(rdram, ctx, func_800BA944, {r + fx::kVec, w, u});
        std::uint32_t first = w, second = u;
        // The two axes normally go in the order w, u. With bit 0x2000000 the one with the smaller
        // vertical component goes first, so the image's first axis is the more downward or level
        // one of the two.
        if ((load_u32(rdram, r) & 0x2000000u) != 0 && load_f32(rdram, w + 8) > load_f32(rdram, u + 8)) first = u, second = w;
        if (quad(pos, f32(fx::kSize1), f32(fx::kSize2), first, second) != 0) mark();
    } else if (mode == 0x30000000u) {
        const float vx = f32(fx::kVec), vy = f32(fx::kVec + 4);
        const float l = fx_root(rdram, ctx, vy * vy + vx * vx);
        // The quad is laid along the horizontal part of kVec, which needs a usable length. Below
        // 0.01, or when the length is not a number, the record is marked and the division further
        // down is not reached.
        if (l < 0.01f || l != l) {
            mark();
        } else {
            const float g = 1.0f / l;
            // For kVec = (3, 4, 0) the length is 5, so the first axis is (-0.8, 0.6, 0), across
            // the direction, and the second (-0.6, -0.8, 0), pointing back along it.
            put_vec(axis_a, -vy * g, vx * g, 0.0f);
            put_vec(axis_b, -vx * g, -vy * g, 0.0f);
            if (quad(pos, f32(fx::kSize1), f32(fx::kSize2), axis_a, axis_b) != 0) mark();
        }
    } else if (mode == 0x40000000u || mode == 0x50000000u || mode == 0x60000000u) {
        const bool flat = mode == 0x60000000u;
        const float px = f32(fx::kParam), py = f32(fx::kParam + 4), pz = f32(fx::kParam + 8);
        const float dx = f32(fx::kPos) - px, dy = f32(fx::kPos + 4) - py;
        const float dz = flat ? 0.0f : f32(fx::kPos + 8) - pz;
        // These modes draw a strip from kParam to the present position, so it is centred halfway
        // between the two. In the flat mode the height difference is taken as 0 and the strip
        // stays at the height of kParam.
        put_vec(centre, px + 0.5f * dx, py + 0.5f * dy, pz + 0.5f * dz);
        float qx = -dy, qy = flat ? dx : dz;
        const float flat2 = dy * dy + dx * dx;
        // A strip whose horizontal extent is too short is left out for this frame without being
        // marked, so it can appear later. An extent of 0.1 by 0.1 gives 0.02 and is skipped; 0.3
        // by 0 gives 0.09 and is drawn.
        if (!(flat2 < 0.05f) && flat2 == flat2) {
            const float len = fx_root(rdram, ctx, dz * dz + (dy * dy + dx * dx));
            const float h = fx_root(rdram, ctx, dy * dy + dx * dx);
            // The first size is overwritten with half the strip's length on each drawn frame, so
            // the sizes given at the start do not decide how long a strip looks.
            put(fx::kSize1, len * 0.5f);
            const float il = 1.0f / len, ih = 1.0f / h;
            const float Dx = dx * il, Dy = dy * il, Dz = dz * il;
            qx = qx * ih;
            qy = qy * ih;
            const float qz = 0.0f * ih;
            const std::uint32_t q = frame.addr(0x40), dv = frame.addr(0x50), n = axis_a;
            put_vec(q, qx, qy, qz);
            put_vec(dv, Dx, Dy, Dz);
            // This is the cross product of the strip's direction and q, giving the second side
            // axis for the crossed quads.
            put_vec(n, Dy * qz - Dz * qy, Dz * qx - qz * Dx, Dx * qy - Dy * qx);
            const float half = f32(fx::kSize1);
            if (mode == 0x60000000u) {
                if (load_u8(rdram, 0x800C0640u) == 0) quad(centre, 0.4f, half, q, dv);
            } else if (mode == 0x50000000u) {
                quad(centre, 0.3f, half, q, dv);
                quad(centre, 0.3f, half, n, dv);
            } else {
                // Mode 0x50000000 draws two crossed quads at once, while this mode draws one per
                // frame and lets the parity word, flipped on each frame with records, alternate
                // between the two sides.
                quad(centre, 0.1f, half, load_u32(rdram, fx::kParity) != 0 ? q : n, dv);
            }
        }
    } else {
        const std::uint8_t saved = load_u8(rdram, 0x800C3D51u);
        const bool special = (flags & 0x8000Bu) == 0x8000Bu;
        if (special) store_u8(rdram, 0x800C3D51u, 3);
        // With bit 0x8000000 the image is raised by its second size for the call only, and lowered
        // again afterwards. The second size must not change between the two lines.
        if ((flags & 0x8000000u) != 0) put(fx::kPos + 8, f32(fx::kPos + 8) + f32(fx::kSize2));
        frame.set_arg(rdram, 4, view);
        frame.set_arg(rdram, 5, seq);
        if (callv(rdram, ctx, func_8008F5E0, {pos, image, load_u32(rdram, r + fx::kSize1), load_u32(rdram, r + fx::kSize2)}) != 0)
            mark();
        if ((load_u32(rdram, r) & 0x8000000u) != 0) put(fx::kPos + 8, f32(fx::kPos + 8) - f32(fx::kSize2));
        if (special) store_u8(rdram, 0x800C3D51u, saved);
    }
    unwobble();
}

// ---------------------------------------------------------------------------------------
// Effect starts: the spawners of the effect numbers, the bursts, the general dispatcher and
// the start by number.

#include <array>

namespace {
using FxVec = std::array<float, 3>;
FxVec fx_vec(const std::uint8_t* rdram, std::uint32_t a) { return {load_f32(rdram, a), load_f32(rdram, a + 4), load_f32(rdram, a + 8)}; }
void fx_put_vec(std::uint8_t* rdram, std::uint32_t a, const FxVec& v) {
    for (std::uint32_t c = 0; c < 3; ++c) store_f32(rdram, a + 4 * c, v[c]);
}
std::uint32_t fb(float v) { return std::bit_cast<std::uint32_t>(v); }

// One spawner call: flags, position address, second-vector address (or 0), +0x3C, the two sizes
// and the image word on the outgoing stack; v0 = the record or 0.
std::uint32_t fx_spawn(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t flags, std::uint32_t at,
                       std::uint32_t vec, float q, float r1, float r2, std::uint32_t w) {
    // The first four arguments of func_800B3C00 travel in registers, so the outgoing stack words
    // start at number 4. All floats are passed as their bits, and the caller's frame must be large
    // enough to hold words 4 to 6.
    frame.set_arg(rdram, 4, fb(r1));
    frame.set_arg(rdram, 5, fb(r2));
    frame.set_arg(rdram, 6, w);
    return callv(rdram, ctx, func_800B3C00, {flags, at, vec, fb(q)});
}

// The effect clock taken anew: the console time, stored as the clock.
float fx_clock_now(std::uint8_t* rdram, cpu_context* ctx) {
    call_func(func_800B3AA4, rdram, ctx);
    const float t = ret_f32(ctx);
    store_f32(rdram, fx::kClock, t);
    return t;
}

// Rate limit of a next-start timer: re-armed to now on the first pass or when 0.0; true when
// the timer still lies ahead of the clock (nothing may start yet); t = the time taken.
bool fx_not_yet(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t timer, float& t) {
    t = fx_clock_now(rdram, ctx);
    // A timer of 0.0 means it was never armed. Setting it to now, instead of leaving it, gives it
    // a defined start without delaying the effect, because the test below only holds back a timer
    // strictly ahead of the clock.
    if (load_u32(rdram, fx::kFirstPass) != 0 || load_f32(rdram, timer) == 0.0f) store_f32(rdram, timer, t);
    return load_f32(rdram, timer) > load_f32(rdram, fx::kClock);
}
}  // namespace

// v0 = 1 when the vectors a0 and a1 are equal component by component, else 0; v1 = the number
// of leading components found equal.
TARVO_FUNC(func_800B7B04) {
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1);
    std::uint32_t n = 0;
    for (; n < 3; ++n) {
        // The comparison is exact, with no tolerance, and written as a negated equality so that a
        // component that is not a number counts as different.
        if (!(load_f32(rdram, a + 4 * n) == load_f32(rdram, b + 4 * n))) {
            set_reg(ctx, v1, n);
            return set_ret(ctx, 0);
        }
    }
    set_reg(ctx, v1, n);
    set_ret(ctx, 1);
}

// Moves the point a0 a little along the vector a1 (and up) and sideways along its horizontal
// perpendicular.
TARVO_FUNC(func_800B7B48) {
    const std::uint32_t p = arg_u32(ctx, 0), v = arg_u32(ctx, 1);
    const FxVec d = fx_vec(rdram, v);
    // The vector was read in full before the first store. For V = (1, 0, 0) the point moves by
    // 0.13 in x, -0.3 in y and 0.2 in z.
    store_f32(rdram, p, d[0] * 0.13f + load_f32(rdram, p));
    store_f32(rdram, p + 4, 0.13f * d[1] + load_f32(rdram, p + 4));
    store_f32(rdram, p + 8, (d[2] * 0.1f + 0.2f) + load_f32(rdram, p + 8));
    store_f32(rdram, p, d[1] * 0.3f + load_f32(rdram, p));
    store_f32(rdram, p + 4, 0.3f * -d[0] + load_f32(rdram, p + 4));
}

// Stores the word a1 in the grid panel's word table at the index f12 (truncated). The panel
// reads entries 0 to 17 only; an index outside them is ignored instead of writing past the table.
TARVO_FUNC(func_800BAAFC) {
    const std::int32_t k = trunc_w(f12_f32(ctx));
    // The test works on the truncated number, so -0.5 becomes 0 and is accepted, while -1 and 18
    // are ignored.
    if (k < 0 || static_cast<std::uint32_t>(k) >= fx::kGridWordCount) return;
    store_u32(rdram, fx::kGridWords + 4u * static_cast<std::uint32_t>(k), arg_u32(ctx, 1));
}

// The grid panel's strength (a2, bits) and its fixed rectangle.
TARVO_FUNC(func_800BAB1C) {
    // func_800B439C draws the panel only while this strength is above 0.01, so passing 0 switches
    // it off again. The first two arguments are not read.
    store_u32(rdram, fx::kGridStrength, arg_u32(ctx, 2));
    store_f32(rdram, fx::kGridRect + 0x0, 15.0f);
    store_f32(rdram, fx::kGridRect + 0x4, 20.0f);
    store_f32(rdram, fx::kGridRect + 0x8, 85.0f);
    store_f32(rdram, fx::kGridRect + 0xC, 60.0f);
}

// Effect 16: nothing.
TARVO_FUNC(func_800B67A0) {}

// Effect 5: raises the caller's position a0 by 0.6, then four records at fixed offsets from it,
// each with a fresh spawn scale.
TARVO_FUNC(func_800B62D8) {
    const std::uint32_t pa = arg_u32(ctx, 0), va = arg_u32(ctx, 1), w = arg_u32(ctx, 2);
    const float s = std::bit_cast<float>(arg_u32(ctx, 3));
    (void)va;
    StackFrame frame(ctx, 0x50);
    const std::uint32_t l_at = frame.addr(0x30), m_at = frame.addr(0x40);
    // The raised height is written to the caller's memory and not to a copy, so a caller that
    // starts the effect again with the same vector begins 0.6 higher each time.
    store_f32(rdram, pa + 8, load_f32(rdram, pa + 8) + 0.6f);
    const FxVec p = fx_vec(rdram, pa);
    struct Piece {
        float dy, dz;
        FxVec m;
        float r1, r2;
    };
    const Piece pieces[4] = {{0.5f, 0.8f, {1.0f, 0.56f, -0.53f}, 0.8f, 0.8f},
                             {-0.5f, 1.5f, {-0.5f, -0.98f, 0.23f}, 0.5f, 0.6f},
                             {0.5f, -0.5f, {0.5f, 0.16f, 0.13f}, 0.3f, 0.3f},
                             {-0.5f, 0.0f, {1.0f, -0.29f, -0.63f}, 1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        const Piece& e = pieces[i];
        store_f32(rdram, fx::kSpawnScale, fx_random(rdram, ctx, 0.7f, 2.0f));
        fx_put_vec(rdram, l_at, {p[0], p[1] + e.dy, i == 3 ? p[2] : p[2] + e.dz});
        fx_put_vec(rdram, m_at, e.m);
        // Flags 0x1103 make pieces that move along their own vector, grow by 1.3 per second and
        // fade by 100 per second, which ends them after about 2.5 seconds. The value S only lands
        // in the limit field, which has no effect without a limit flag.
        fx_spawn(rdram, ctx, frame, 0x1103u, l_at, m_at, s, e.r1, e.r2, w);
    }
}

// Effect 8: two records on either side of the horizontal direction of V (a1); none when that
// direction is shorter than 0.01.
TARVO_FUNC(func_800B6584) {
    const std::uint32_t pa = arg_u32(ctx, 0), va = arg_u32(ctx, 1), w = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x58);
    const std::uint32_t l_at = frame.addr(0x28), l2_at = frame.addr(0x38), m_at = frame.addr(0x48);
    FxVec l = fx_vec(rdram, pa);
    l[2] = l[2] + 0.2f;
    FxVec l2 = l;
    const FxVec m = fx_vec(rdram, va);
    const float len = fx_root(rdram, ctx, m[1] * m[1] + m[0] * m[0]);
    if (len < 0.01f) return;
    // Dividing by the length makes the sideways offset 0.4 whatever the speed. For V = (2, 0, 0)
    // the records go to y - 0.4 and y + 0.4, each with its own random shift of 0 to 1.8 backward
    // along V.
    const float o = 0.4f / len;
    const float a = -m[1] * o, b = o * m[0];
    const float v1 = fx_random(rdram, ctx, -0.9f, 0.0f);
    l[0] = (m[0] * v1 - a) + l[0];
    l[1] = (m[1] * v1 - b) + l[1];
    const float v2 = fx_random(rdram, ctx, -0.9f, 0.0f);
    l2[0] = (m[0] * v2 + a) + l2[0];
    l2[1] = (v2 * m[1] + b) + l2[1];
    fx_put_vec(rdram, l_at, l);
    fx_put_vec(rdram, l2_at, l2);
    fx_put_vec(rdram, m_at, m);
    fx_spawn(rdram, ctx, frame, 0x30005100u, l_at, m_at, 200.0f, 0.2f, 0.8f, w);
    fx_spawn(rdram, ctx, frame, 0x30005100u, l2_at, m_at, 200.0f, 0.2f, 0.8f, w);
}

// Effect 15: eight records thrown along V (a1), their speed scaled by S (a3).
TARVO_FUNC(func_800B6EC8) {
    const std::uint32_t pa = arg_u32(ctx, 0), va = arg_u32(ctx, 1), w = arg_u32(ctx, 2);
    const float s = std::bit_cast<float>(arg_u32(ctx, 3));
    StackFrame frame(ctx, 0x50);
    const std::uint32_t l_at = frame.addr(0x30), m_at = frame.addr(0x40);
    const FxVec p = fx_vec(rdram, pa), v = fx_vec(rdram, va);
    for (int n = 0; n < 8; ++n) {
        store_f32(rdram, fx::kSpawnScale, fx_random(rdram, ctx, 0.2f, 3.0f));
        const float a = fx_random(rdram, ctx, -0.5f, 0.8f);
        const float sp = fx_random(rdram, ctx, 0.5f, 2.2f) * s;
        const float q = fx_random(rdram, ctx, 0.8f, 1.5f);
        FxVec l{}, m{};
        for (int c = 0; c < 3; ++c) {
            m[c] = sp * v[c];
            l[c] = a * v[c] + p[c];
        }
        fx_put_vec(rdram, l_at, l);
        fx_put_vec(rdram, m_at, m);
        fx_spawn(rdram, ctx, frame, 0x3009u, l_at, m_at, sp, q, q, w);
    }
}

// Effect 21: a dashed line from P (a0) toward V (a1) in S (a3) intervals, shifted by the dash
// phase, which then moves on with the time step and wraps into 0 to 1.
TARVO_FUNC(func_800B7194) {
    const std::uint32_t pa = arg_u32(ctx, 0), va = arg_u32(ctx, 1), w = arg_u32(ctx, 2);
    const float s = std::bit_cast<float>(arg_u32(ctx, 3));
    StackFrame frame(ctx, 0x48);
    const std::uint32_t l_at = frame.addr(0x38);
    const FxVec p = fx_vec(rdram, pa), v = fx_vec(rdram, va);
    const float inv = 1.0f / s;  // infinite steps for S = 0; the loop below then runs no step
    FxVec m{};
    for (int c = 0; c < 3; ++c) m[c] = (v[c] - p[c]) * inv;
    if (s > 0.0f) {
        const float phase = load_f32(rdram, fx::kDashPhase);
        // With S = 4 there are four dashes at i = 0 to 3, each a quarter of the way apart. A phase
        // of 0.25 moves all of them a quarter of an interval toward V, which makes the line appear
        // to run.
        for (std::int32_t i = 0; static_cast<float>(i) < s; ++i) {
            FxVec l{};
            for (int c = 0; c < 3; ++c) l[c] = (phase + static_cast<float>(i)) * m[c] + p[c];
            fx_put_vec(rdram, l_at, l);
            const std::uint32_t r = fx_spawn(rdram, ctx, frame, 0x6000u, l_at, 0, 2.0f, 0.7f, 0.7f, w);
            // The raised intensity keeps the dash visible for 0.16 seconds at the 2500 per second
            // of class 0x6000, so dashes of successive frames overlap.
            if (r != 0) store_f32(rdram, r + fx::kIntensity, 400.0f);
        }
    }
    float phase = load_f32(rdram, fx::kDashPhase) + 6.123456f * load_f32(rdram, fx::kStep);
    store_f32(rdram, fx::kDashPhase, phase);
    // One long frame can add more than a full interval, so whole units are taken off until the
    // phase is below 1. A step of 0.5 seconds from phase 0 gives about 3.06 and needs three turns.
    while (phase >= 1.0f) {
        phase = phase - 1.0f;
        store_f32(rdram, fx::kDashPhase, phase);
    }
}

namespace {
// Effects 28 and 67: at most one record per 0.05 s of the timer, placed eight V ahead of P and
// below it, with a rising second vector. (A spread of 1.0 multiplies exactly.)
void fx_rate_spray(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t pa, std::uint32_t va, std::uint32_t w, float s,
                   std::uint32_t timer, float spread, float qlo, float qhi, std::uint32_t flags) {
    StackFrame frame(ctx, 0x50);
    const std::uint32_t l_at = frame.addr(0x30), m_at = frame.addr(0x40);
    const FxVec p = fx_vec(rdram, pa), v = fx_vec(rdram, va);
    float t = 0.0f;
    if (fx_not_yet(rdram, ctx, timer, t)) return;
    // The next start is counted from the present time and not from the old timer value, so
    // intervals missed during a long frame are not made up by a burst.
    store_f32(rdram, timer, t + 0.05f);
    FxVec l{};
    // The random values are drawn in separate statements because each one advances the game's
    // sequence. Reordering them would hand different numbers to the components and to every later
    // effect.
    const float r1 = fx_random(rdram, ctx, -4.0f, 4.0f);
    l[0] = (v[0] * 8.0f + p[0]) + spread * r1;
    const float r2 = fx_random(rdram, ctx, -4.0f, 4.0f);
    l[1] = (8.0f * v[1] + p[1]) + spread * r2;
    const float r3 = fx_random(rdram, ctx, -5.0f, -4.0f);
    l[2] = (8.0f * v[2] + p[2]) + spread * r3;
    const float q = fx_random(rdram, ctx, qlo * s, qhi * s);
    FxVec m{};
    m[0] = fx_random(rdram, ctx, -0.2f, 0.2f);
    m[1] = fx_random(rdram, ctx, -0.2f, 0.2f);
    m[2] = fx_random(rdram, ctx, 2.5f, 4.5f);
    fx_put_vec(rdram, l_at, l);
    fx_put_vec(rdram, m_at, m);
    fx_spawn(rdram, ctx, frame, flags, l_at, m_at, 0.5f, q, q, w);
}
}  // namespace

// Effect 28: rate-limited spray of limited-class records (timer 0x800C5570).
TARVO_FUNC(func_800B7420) {
    fx_rate_spray(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2), std::bit_cast<float>(arg_u32(ctx, 3)), fx::kTimer28,
                  1.0f, 0.2f, 0.25f, 0x8700Bu);
}

// Effect 67: as effect 28 with twice the spread, smaller sizes and its own timer (0x800C5574).
TARVO_FUNC(func_800B761C) {
    // Unlike the flags of effect 28, 0xA700B carries both bits of 0xA0000, so func_800B46A4 may
    // start effect 68 when one of these records is removed.
    fx_rate_spray(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2), std::bit_cast<float>(arg_u32(ctx, 3)), fx::kTimer67,
                  2.0f, 0.1f, 0.15f, 0xA700Bu);
}

// Effect 35: one record at distance S (a3) from P (a0) on a random point of the circle about P
// across the line from V (a1) to P, with P as its second vector.
TARVO_FUNC(func_800B6C38) {
    const std::uint32_t pa = arg_u32(ctx, 0), va = arg_u32(ctx, 1), w = arg_u32(ctx, 2);
    const float s = std::bit_cast<float>(arg_u32(ctx, 3));
    StackFrame frame(ctx, 0x78);
    const std::uint32_t d_at = frame.addr(0x28), u1 = frame.addr(0x38), u2 = frame.addr(0x48), l_at = frame.addr(0x58),
                        m_at = frame.addr(0x68);
    const FxVec p = fx_vec(rdram, pa), v = fx_vec(rdram, va);
    FxVec d{p[0] - v[0], p[1] - v[1], p[2] - v[2]};
    const float len = fx_root(rdram, ctx, (d[1] * d[1] + d[0] * d[0]) + d[2] * d[2]);
    // The direction is scaled to length 1 before the axes are derived from it. P and V must be
    // different points, since there is no direction between equal ones.
    const float inv = 1.0f / len;
    for (int c = 0; c < 3; ++c) d[c] = d[c] * inv;
    fx_put_vec(rdram, d_at, d);
    callv(rdram, ctx, func_800BA944, {d_at, u1, u2});
    const std::int32_t k = trunc_w(fx_random(rdram, ctx, -6.28f, 6.28f) * kStepsPerRadian);
    const float sn = fx_sin(rdram, k), cs = fx_cos(rdram, k);
    const FxVec a = fx_vec(rdram, u1), b = fx_vec(rdram, u2);
    const float x = b[0] * cs + a[0] * sn, y = b[1] * cs + a[1] * sn, z = cs * b[2] + a[2] * sn;
    const float m = z * z + (y * y + x * x);
    float f;
    if (1.0f > m && load_u32(rdram, fx::kParity) != 0) f = m;
    else f = 1.0f / fx_root(rdram, ctx, m);
    f = f * s;
    fx_put_vec(rdram, l_at, {p[0] + x * f, p[1] + f * y, f * z + p[2]});
    fx_put_vec(rdram, m_at, p);
    // Kind 10 flies toward its second vector, which is P here, so the record starts out on the
    // circle and is drawn inward as a strip until it is near the centre.
    fx_spawn(rdram, ctx, frame, 0x4000000Au, l_at, m_at, 2.0f, 0.9f, 0.9f, w);
}

// Effect 52: one record four V ahead of P, pulled toward and steered by the vector stored by
// effect 50.
TARVO_FUNC(func_800B68B4) {
    const std::uint32_t pa = arg_u32(ctx, 0), va = arg_u32(ctx, 1), w = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x50);
    const std::uint32_t l_at = frame.addr(0x30), m_at = frame.addr(0x40);
    const FxVec p = fx_vec(rdram, pa), v = fx_vec(rdram, va), h = fx_vec(rdram, fx::kStoredPos);
    FxVec l{}, m{};
    for (int c = 0; c < 3; ++c) {
        const float r = fx_random(rdram, ctx, -4.0f, 4.0f);
        l[c] = ((p[c] + 4.0f * v[c]) + r) + 0.3f * h[c];
        const float r2 = fx_random(rdram, ctx, -0.2f, 0.2f);
        m[c] = h[c] + r2;
    }
    const float q = fx_random(rdram, ctx, 0.4f, 0.45f);
    fx_put_vec(rdram, l_at, l);
    fx_put_vec(rdram, m_at, m);
    // Bit 0x10000 turns the limit of 1.0 into a life of one second. The class is 0, so the record
    // keeps its full intensity until then.
    fx_spawn(rdram, ctx, frame, 0x90003u, l_at, m_at, 1.0f, q, q, w);
}

// Effect 60: ten rising records whose limit is P's height, unless the byte 0x800C5546 is set.
TARVO_FUNC(func_800B6A14) {
    const std::uint32_t pa = arg_u32(ctx, 0), va = arg_u32(ctx, 1), w = arg_u32(ctx, 2);
    if (load_u8(rdram, fx::kFlag167) != 0) return;
    StackFrame frame(ctx, 0x50);
    const std::uint32_t l_at = frame.addr(0x30), m_at = frame.addr(0x40);
    const FxVec l = fx_vec(rdram, pa);
    FxVec m = fx_vec(rdram, va);
    fx_put_vec(rdram, l_at, l);
    for (int n = 0; n < 10; ++n) {
        m[0] = fx_random(rdram, ctx, -3.0f, 3.0f);
        m[1] = fx_random(rdram, ctx, -3.0f, 3.0f);
        m[2] = fx_random(rdram, ctx, 2.0f, 6.0f);
        const float q = fx_random(rdram, ctx, 0.03f, 0.05f);
        fx_put_vec(rdram, m_at, m);
        // With bit 0x20000 a record that falls back to P's height can turn into a mark there. At a
        // pull of 7 per second, upward speeds of 2 to 6 come back after about 0.57 to 1.7 seconds,
        // before class 0x1000 has faded them.
        fx_spawn(rdram, ctx, frame, 0x21001u, l_at, m_at, l[2], q, q, w);
    }
}

// Effect 62: ten records on random horizontal directions; short lives while the byte
// 0x800C5546 is set (read for each record).
TARVO_FUNC(func_800B6B18) {
    const std::uint32_t pa = arg_u32(ctx, 0), va = arg_u32(ctx, 1), w = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x50);
    const std::uint32_t l_at = frame.addr(0x30), m_at = frame.addr(0x40);
    fx_put_vec(rdram, l_at, fx_vec(rdram, pa));
    FxVec m = fx_vec(rdram, va);
    for (int n = 0; n < 10; ++n) {
        m[0] = fx_random(rdram, ctx, -1.0f, 1.0f);
        m[1] = fx_random(rdram, ctx, -1.0f, 1.0f);
        m[2] = 0.0f;
        const float q = fx_random(rdram, ctx, 0.01f, 0.1f);
        const float life = load_u8(rdram, fx::kFlag167) != 0 ? fx_random(rdram, ctx, 0.2f, 1.0f) : fx_random(rdram, ctx, 1.0f, 3.0f);
        fx_put_vec(rdram, m_at, m);
        fx_spawn(rdram, ctx, frame, 0x10003u, l_at, m_at, life, q, q, w);
    }
}

// Effect 65: one ring record (kind 12) of radius 3 S about P, turning about the y axis.
TARVO_FUNC(func_800B7360) {
    const std::uint32_t pa = arg_u32(ctx, 0), w = arg_u32(ctx, 2);
    const float s = std::bit_cast<float>(arg_u32(ctx, 3));
    StackFrame frame(ctx, 0x48);
    const std::uint32_t l_at = frame.addr(0x28), m_at = frame.addr(0x38);
    fx_put_vec(rdram, l_at, fx_vec(rdram, pa));
    fx_put_vec(rdram, m_at, {0.0f, 1.0f, 0.0f});
    const float q = fx_random(rdram, ctx, 0.1f, 0.15f);
    // For the direction (0, 1, 0) func_800BA944 returns two axes of length 0.707, so the circle
    // actually travelled starts at about 2.1 S and lies in the x-z plane.
    fx_spawn(rdram, ctx, frame, 0x0Cu, l_at, m_at, 3.0f * s, q, q, w);
}

// Effect 72: three records at random points of the segment from P (a0) to V (a1).
TARVO_FUNC(func_800B67A8) {
    const std::uint32_t pa = arg_u32(ctx, 0), va = arg_u32(ctx, 1), w = arg_u32(ctx, 2);
    const float s = std::bit_cast<float>(arg_u32(ctx, 3));
    StackFrame frame(ctx, 0x50);
    const std::uint32_t l_at = frame.addr(0x30), m_at = frame.addr(0x40);
    const FxVec p = fx_vec(rdram, pa), v = fx_vec(rdram, va);
    fx_put_vec(rdram, m_at, v);
    for (int n = 0; n < 3; ++n) {
        const float t = fx_random(rdram, ctx, 0.05f, 0.95f);
        FxVec l{};
        for (int c = 0; c < 3; ++c) l[c] = (v[c] - p[c]) * t + p[c];
        const float q = fx_random(rdram, ctx, 0.2f, 1.0f);
        fx_put_vec(rdram, l_at, l);
        fx_spawn(rdram, ctx, frame, 0x5400u, l_at, m_at, s, q, q, w);
    }
}

// Effect 158: eight records thrown along V (a1) from points just ahead of P (a0).
TARVO_FUNC(func_800B7028) {
    const std::uint32_t pa = arg_u32(ctx, 0), va = arg_u32(ctx, 1), w = arg_u32(ctx, 2);
    const float s = std::bit_cast<float>(arg_u32(ctx, 3));
    StackFrame frame(ctx, 0x50);
    const std::uint32_t l_at = frame.addr(0x30), m_at = frame.addr(0x40);
    const FxVec p = fx_vec(rdram, pa), v = fx_vec(rdram, va);
    for (int n = 0; n < 8; ++n) {
        store_f32(rdram, fx::kSpawnScale, fx_random(rdram, ctx, 0.2f, 3.0f));
        const float sp = fx_random(rdram, ctx, 4.0f, 6.5f);
        FxVec l{}, m{};
        for (int c = 0; c < 3; ++c) {
            const float r = fx_random(rdram, ctx, -1.5f, 1.5f);
            // The random part is drawn anew for each component, so the records spread a little
            // around V instead of all flying exactly along it. The factor on each component lies
            // between 2.5 and 8.
            m[c] = v[c] * r + sp * v[c];
            const float f = fx_random(rdram, ctx, 0.0f, 0.3f);
            l[c] = v[c] * f + p[c];
        }
        fx_put_vec(rdram, l_at, l);
        fx_put_vec(rdram, m_at, m);
        fx_spawn(rdram, ctx, frame, 0x2103u, l_at, m_at, sp, s, s, w);
    }
}

// Effect 83: at most one limited-class record per 0.05 s (timer 0x800C5578), five V ahead of P.
TARVO_FUNC(func_800B7834) {
    const std::uint32_t pa = arg_u32(ctx, 0), va = arg_u32(ctx, 1), w = arg_u32(ctx, 2);
    const float s = std::bit_cast<float>(arg_u32(ctx, 3));
    StackFrame frame(ctx, 0x50);
    const std::uint32_t l_at = frame.addr(0x30), m_at = frame.addr(0x40);
    const FxVec p = fx_vec(rdram, pa), v = fx_vec(rdram, va);
    float t = 0.0f;
    if (fx_not_yet(rdram, ctx, fx::kTimer83, t)) return;
    store_f32(rdram, fx::kTimer83, t + 0.05f);
    FxVec l{}, m{};
    const float r1 = fx_random(rdram, ctx, -2.0f, 2.0f);
    l[0] = (v[0] * 5.0f + p[0]) + 2.0f * r1;
    const float r2 = fx_random(rdram, ctx, -2.0f, 2.0f);
    l[1] = (5.0f * v[1] + p[1]) + 2.0f * r2;
    l[2] = (5.0f * v[2] + p[2]) - 4.0f;
    const float q = fx_random(rdram, ctx, 0.2f * s, 0.25f * s);
    m[0] = fx_random(rdram, ctx, -0.2f, 0.2f);
    m[1] = fx_random(rdram, ctx, -0.2f, 0.2f);
    m[2] = fx_random(rdram, ctx, 2.5f, 4.5f);
    fx_put_vec(rdram, l_at, l);
    fx_put_vec(rdram, m_at, m);
    fx_spawn(rdram, ctx, frame, 0x87007u, l_at, m_at, 0.5f, q, q, w);
}

// Effect 104: ten records at P (a0) on random horizontal directions; V and S are not used.
TARVO_FUNC(func_800B7A30) {
    const std::uint32_t pa = arg_u32(ctx, 0), va = arg_u32(ctx, 1), w = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x50);
    const std::uint32_t l_at = frame.addr(0x30), m_at = frame.addr(0x40);
    fx_put_vec(rdram, l_at, fx_vec(rdram, pa));
    FxVec m = fx_vec(rdram, va);
    for (int n = 0; n < 10; ++n) {
        m[0] = fx_random(rdram, ctx, -1.0f, 1.0f);
        m[1] = fx_random(rdram, ctx, -1.0f, 1.0f);
        m[2] = 0.0f;
        const float q = fx_random(rdram, ctx, 1.0f, 3.0f);
        fx_put_vec(rdram, m_at, m);
        fx_spawn(rdram, ctx, frame, 0x10001u, l_at, m_at, q, 0.0f, 0.0f, w);
    }
}

namespace {
// The unsigned conversion of effect 262: values from 2^31 up lose 2^31 and get bit 31 back.
std::uint32_t fx_unsigned(float x) {
    // The truncation yields a signed word, so larger values are brought into its range first. For
    // 3,000,000,000 the part converted is 852,516,352, and setting bit 31 restores the full value.
    if (x >= 2147483648.0f) return static_cast<std::uint32_t>(trunc_w(x - 2147483648.0f)) | 0x80000000u;
    return static_cast<std::uint32_t>(trunc_w(x));
}
}  // namespace

// Starts effect a0 of the higher numbers at the position a1 with the second vector a2, the image
// word a3 and the float at sp+0x10; numbers without a case of their own take the default record.
// The counts of effects 99, 105 and 155 are taken as none when they come out negative, where the
// game would count down through the whole integer range.
TARVO_FUNC(func_800B9058) {
    const std::int32_t n = static_cast<std::int32_t>(arg_u32(ctx, 0));
    const std::uint32_t pa = arg_u32(ctx, 1), va = arg_u32(ctx, 2), w = arg_u32(ctx, 3);
    const float s = arg_f32(rdram, ctx, 4);
    StackFrame frame(ctx, 0xB8);
    const std::uint32_t l_at = frame.addr(0x40), m_at = frame.addr(0x50), q_at = frame.addr(0x60), u1 = frame.addr(0x70),
                        u2 = frame.addr(0x80);
    store_f32(rdram, fx::kSpawnScale, 1.0f);
    callv(rdram, ctx, func_800B3A0C, {l_at, pa});
    callv(rdram, ctx, func_800B3A0C, {m_at, va});
    // p and v keep the caller's original vectors while l and m are changed by the cases, so a loop
    // can scatter every record around the same centre.
    const FxVec p = fx_vec(rdram, pa), v = fx_vec(rdram, va);
    FxVec l = fx_vec(rdram, l_at), m = fx_vec(rdram, m_at);
    const auto rnd = [&](float lo, float hi) { return fx_random(rdram, ctx, lo, hi); };
    // spawn at L, with M as second vector when `with_m`; L and M are written to the frame first.
    const auto spawn = [&](std::uint32_t flags, bool with_m, float q, float r1, float r2) {
        // The frame copies are overwritten from l and m at every start. A case that changes l_at
        // or m_at in memory must read the vector back first, as 69 and 71 do, or its change would
        // be lost here.
        fx_put_vec(rdram, l_at, l);
        fx_put_vec(rdram, m_at, m);
        return fx_spawn(rdram, ctx, frame, flags, l_at, with_m ? m_at : 0, q, r1, r2, w);
    };
    // The spawners get the caller's own addresses and not the copies in this frame, so a spawner
    // that writes to its vectors changes the caller's data.
    const auto hand_on = [&](TranslatedFunc f) { callv(rdram, ctx, f, {pa, va, w, fb(s)}); };
    const auto spray = [&](int count, std::uint32_t flags, float q) {
        for (int i = 0; i < count; ++i) {
            m[0] = rnd(-s, s);
            m[1] = rnd(-s, s);
            m[2] = rnd(-s, s);
            spawn(flags, true, 1.0f, q, q);
        }
    };
    const auto ring = [&](std::int32_t count, float radius, std::uint32_t flags) {
        for (std::int32_t i = 0; i < count; ++i) {
            // The angle is a fraction of 6.28 and is truncated to a table entry. With a count of
            // 4, i = 1 gives 1.57 radians, or 31.98 steps, and uses entry 31.
            const std::int32_t k = trunc_w(((static_cast<float>(i) * 6.28f) / static_cast<float>(count)) * kStepsPerRadian);
            const float sn = fx_sin(rdram, k), cs = fx_cos(rdram, k);
            const float g = rnd(0.2f, 3.0f);
            l[0] = sn * radius + p[0];
            l[1] = p[1] + radius * cs;
            m = {sn * radius, radius * cs, 1.53f};
            store_f32(rdram, fx::kSpawnScale, g);
            const float q = rnd(0.2f, 1.2f);
            spawn(flags, true, s, q, q);
        }
    };

    switch (n) {
    case 68:
    case 730:
        for (int i = 0; i < 6; ++i) {
            m[0] = rnd(-1.0f, 1.0f);
            m[1] = rnd(-1.0f, 1.0f);
            m[2] = rnd(-0.2f, 4.0f);
            const float q = rnd(0.05f, 0.12f);
            spawn(0x3005u, true, s, q, q);
        }
        break;
    case 69:
        callv(rdram, ctx, func_800B7B48, {l_at, m_at});
        l = fx_vec(rdram, l_at);
        for (int i = 0; i < 3; ++i) {
            for (int c = 0; c < 3; ++c) m[c] = rnd(-1.5f, 1.5f) + l[c];
            const std::uint32_t r = spawn(0x50006000u, false, 0.1f, 5.0f, 5.0f);
            // The strip's far end is set after the start, because func_800B3C00 fills kParam with
            // the record's position. A result of 0 means no record was made, and then there is
            // nothing to write to.
            if (r != 0) fx_put_vec(rdram, r + fx::kParam, m);
        }
        break;
    case 71: {
        callv(rdram, ctx, func_800B7B48, {l_at, m_at});
        l = fx_vec(rdram, l_at);
        const float q = rnd(0.3f * s, 0.3f * s);
        const std::uint32_t r = spawn(0x6000u, false, 0.1f, q, q);
        if (r != 0) store_f32(rdram, r + fx::kIntensity, 500.0f);
        break;
    }
    case 72: hand_on(func_800B67A8); break;
    case 83: hand_on(func_800B7834); break;
    case 99: {
        const float q = rnd(0.5f, 0.8f);
        spawn(0x4500u, false, s, q, q);
        // The number of pieces grows with S: 1 gives 8 and 2 gives 12. It counts down from the
        // truncated value, so 0 or less starts none.
        for (std::int32_t i = trunc_w(4.0f * s + 4.0f); i > 0; --i) {
            m[0] = rnd(-2.0f, 2.0f);
            m[1] = rnd(-2.0f, 2.0f);
            m[2] = rnd(-0.2f, 6.0f);
            const float b = rnd(0.19f, 0.35f);
            spawn(0x3001u, true, s, b, b);
        }
        break;
    }
    case 100: store_u8(rdram, fx::kRenderByte, 1); break;
    case 101: store_u8(rdram, fx::kRenderByte, 0); break;
    case 102: callv(rdram, ctx, func_8008FF6C, {1}); break;
    case 103: callv(rdram, ctx, func_8008FF6C, {0}); break;
    case 104: hand_on(func_800B7A30); break;
    case 105:
    case 155: {
        // Size and count come from M and are taken out first, since the spray overwrites M with
        // random directions. A second component of 3 gives four records.
        const float q = m[0];
        const std::int32_t count = trunc_w(m[1]) + 1;
        spray(count, n == 105 ? 0x3E10u : 0x5003u, q);
        break;
    }
    case 110:
    case 810: {
        const std::uint32_t r = spawn(n == 110 ? 0x11u : 0x13u, true, s, 1.0f, 1.0f);
        if (r != 0) store_f32(rdram, r + fx::kIntensity, s);
        break;
    }
    case 120:
        frame.set_arg(rdram, 4, w);
        // The slot's empty part uses the image word remembered by effect 50 and its filled part
        // the image passed now, so effect 50 has to be started before this one. S is the slot
        // number.
        callv(rdram, ctx, func_800B41A4, {l_at, m_at, fb(s), load_u32(rdram, fx::kParam50)});
        break;
    case 125: callv(rdram, ctx, func_800B423C, {l_at, m_at, fb(s), w}); break;
    case 132: {
        const float q = rnd(0.6f * s, 0.8f * s);
        float pa_ = load_f32(rdram, fx::kPhases), pb = load_f32(rdram, fx::kPhases + 4), pc = load_f32(rdram, fx::kPhases + 8);
        const std::int32_t ka = trunc_w(pa_ * kStepsPerRadian), kb = trunc_w(pb * kStepsPerRadian), kc = trunc_w(pc * kStepsPerRadian);
        const float kap = 0.57735026f;
        m[0] = kap * fx_sin(rdram, ka) - kap * fx_cos(rdram, kb);
        m[1] = ((kap * fx_sin(rdram, kb) + kap * fx_cos(rdram, ka)) + kap * fx_sin(rdram, kc)) - kap * fx_cos(rdram, ka);
        m[2] = ((kap * fx_sin(rdram, ka) - kap * fx_sin(rdram, kb)) + kap * fx_cos(rdram, kc)) - kap * fx_sin(rdram, kb);
        const float len = fx_root(rdram, ctx, m[2] * m[2] + (m[1] * m[1] + m[0] * m[0]));
        const float e = load_f32(rdram, fx::kStep);
        pa_ = pa_ + e;
        pb = pb + 6.9f * e;
        pc = pc + 3.1564f * e;
        store_f32(rdram, fx::kPhases, pa_);
        store_f32(rdram, fx::kPhases + 4, pb);
        store_f32(rdram, fx::kPhases + 8, pc);
        const float inv = 1.0f / len;
        for (int c = 0; c < 3; ++c) m[c] = m[c] * inv;
        spawn(0x20004000u, true, 0.1f, q, q);
        const FxVec vv = fx_vec(rdram, va);
        // The second quad is placed at P + V with the first and third components of the direction
        // exchanged, so the two turn differently although they share one set of phases.
        for (int c = 0; c < 3; ++c) l[c] = l[c] + vv[c];
        std::swap(m[0], m[2]);
        spawn(0x20004000u, true, 0.1f, q, q);
        break;
    }
    case 151: {
        const float q = rnd(0.1f, 0.5f);
        const std::uint32_t r = spawn(0x1A003u, true, s, q, q);
        // Class 0xA000 brightens from this value by 100 per second until the age limit S ends it.
        // It starts just above 0 because a record at exactly 0 would be removed before it could
        // rise.
        if (r != 0) store_f32(rdram, r + fx::kIntensity, 0.01f);
        break;
    }
    case 156:
        store_u32(rdram, fx::kSpawnScale, 0x3EAAAAAAu);
        spawn(0x10000u, false, 2.0f, s + 1.0f, s + 1.0f);
        break;
    case 157: spawn(0x10006000u, false, 2.0f, s, s); break;
    case 158: hand_on(func_800B7028); break;
    case 163: {
        for (std::uint32_t j = 0; j < load_u32(rdram, fx::kCount); ++j) {
            const std::uint32_t r = fx::record_at(j);
            // A strip between the same two points is refused in either direction, so calling this
            // every frame does not fill the table. The vectors are compared exactly, which works
            // because they were copied as they are.
            if ((callv(rdram, ctx, func_800B7B04, {r + fx::kParam, l_at}) != 0 && callv(rdram, ctx, func_800B7B04, {r + fx::kPos, m_at}) != 0) ||
                (callv(rdram, ctx, func_800B7B04, {r + fx::kParam, m_at}) != 0 && callv(rdram, ctx, func_800B7B04, {r + fx::kPos, l_at}) != 0))
                return;
        }
        const std::uint32_t r = spawn(0x60000000u, false, 0.1f, 1.0f, 1.0f);
        if (r != 0) fx_put_vec(rdram, r + fx::kParam, m);
        // Setting the hold keeps the mode switch in func_800B46A4 from emptying the table, and
        // with it these strips. Their flags have no age limit and no fading class.
        store_u8(rdram, fx::kHold, 1);
        break;
    }
    case 167: store_u8(rdram, fx::kFlag167, s <= 0.01f ? 0 : 1); break;
    case 170:
        // The index belongs in f12 and the word in a1, while callv places integer arguments only,
        // so the two registers are set by hand for this call.
        set_fpr_f32(ctx, 12, s);
        set_reg(ctx, a1, w);
        call_func(func_800BAAFC, rdram, ctx);
        break;
    case 171: callv(rdram, ctx, func_800BAB1C, {pa, va, fb(s)}); break;
    case 175: {
        if (s == 0.0f) break;
        const float half = 0.5f * s;
        // The original M is saved because m is turned into the unit direction from L below, while
        // the points are placed around the original.
        const FxVec o = m;
        float sum = 0.0f;
        for (int c = 0; c < 3; ++c) {
            m[c] = m[c] - l[c];
            sum = sum + m[c] * m[c];
        }
        if (sum == 0.0f) break;
        const float inv = 1.0f / fx_root(rdram, ctx, sum);
        for (int c = 0; c < 3; ++c) m[c] = m[c] * inv;
        fx_put_vec(rdram, m_at, m);
        callv(rdram, ctx, func_800BA944, {m_at, u1, u2});
        const FxVec a = fx_vec(rdram, u1), b = fx_vec(rdram, u2);
        for (int i = 0; i < 12; ++i) {
            FxVec qv{};
            float sum2 = 0.0f;
            for (int c = 0; c < 3; ++c) {
                const float r1 = rnd(-8.0f, 8.0f), r2 = rnd(-8.0f, 8.0f);
                qv[c] = r2 * b[c] + r1 * a[c];
                sum2 = sum2 + qv[c] * qv[c];
            }
            if (sum2 != 0.0f) {
                const float f = (1.0f / fx_root(rdram, ctx, sum2)) * half;
                // Scaling by half puts each point at a distance of S / 2 from M. Kind 18 then
                // moves the record from there toward L, its second vector, by one ninth of the way
                // per frame.
                for (int c = 0; c < 3; ++c) qv[c] = f * qv[c] + o[c];
            }
            const float q = rnd(0.05f, 0.3f);
            fx_put_vec(rdram, q_at, qv);
            fx_put_vec(rdram, l_at, l);
            fx_spawn(rdram, ctx, frame, 0x12u, q_at, l_at, 2.0f, q, q, w);
        }
        break;
    }
    case 260: call_func(func_8008EA90, rdram, ctx); break;
    case 261: callv(rdram, ctx, func_8008EBE4, {static_cast<std::uint32_t>(trunc_w(s))}); break;
    case 262:
        store_u8(rdram, 0x800C3D8Cu, static_cast<std::uint8_t>(fx_unsigned(l[0])));
        store_u8(rdram, 0x800C3D8Du, static_cast<std::uint8_t>(fx_unsigned(l[1])));
        store_u8(rdram, 0x800C3D8Eu, static_cast<std::uint8_t>(fx_unsigned(l[2])));
        // The first component of M goes to the higher address and the second to the lower one, so
        // these two bytes are not in the order of the vector.
        store_u8(rdram, 0x800C3D90u, static_cast<std::uint8_t>(fx_unsigned(m[0])));
        store_u8(rdram, 0x800C3D8Fu, static_cast<std::uint8_t>(fx_unsigned(m[1])));
        call_func(func_8008EB50, rdram, ctx);
        callv(rdram, ctx, func_8008EBE4, {static_cast<std::uint32_t>(trunc_w(s))});
        call_func(func_8008EAB8, rdram, ctx);
        break;
    case 300: call_func(func_8008FFBC, rdram, ctx); break;
    case 500: break;
    case 700: spray(5, 0x3E10u, 0.4f); break;
    case 710:
        m = {0.0f, 0.0f, 1.0f};
        spawn(0x26013400u, true, s, 1.0f, 1.0f);
        break;
    case 711: {
        const std::int32_t count = trunc_w(m[1]);
        // The radius is handed over by value, which matters because the ring overwrites m, the
        // vector it came from, with each record's velocity.
        if (count > 0) ring(count, m[0], 0x13303u);
        break;
    }
    case 720: {
        const std::int32_t count = trunc_w(s);
        // The step is divided by the count, so the records spread along the line from P toward V
        // however many there are. For a count of 0 the quotient is not finite, but the loop that
        // would use it does not run.
        const float f = static_cast<float>(load_f64(rdram, 0x800C9818u) / static_cast<double>(count));
        FxVec step{};
        for (int c = 0; c < 3; ++c) step[c] = (v[c] - p[c]) * f;
        m = {0.0f, 0.0f, -1.0f};
        for (std::int32_t i = 0; i < count; ++i) {
            store_f32(rdram, fx::kSpawnScale, rnd(0.2f, 3.0f));
            const float q = rnd(0.1f, 0.5f);
            spawn(0x1000u, true, 2.0f, q, q);
            for (int c = 0; c < 3; ++c) l[c] = l[c] + step[c];
        }
        break;
    }
    case 740: spawn(0x10003900u, false, 0.1f, 0.05f * s, 0.05f * s); break;
    case 750: ring(10, 2.0f, 0x1005u); break;
    case 751:
        for (int i = 0; i < 5; ++i) {
            for (int c = 0; c < 3; ++c) m[c] = m[c] - l[c];
            spawn(0x3503u, true, 1.0f, 0.4f, 0.4f);
        }
        break;
    case 760: spawn(0x3400u, true, 0.05f, 2.0f * s, 2.0f * s); break;
    case 770: {
        const double d1 = load_f64(rdram, 0x800C9820u), d2 = load_f64(rdram, 0x800C9828u);
        store_f32(rdram, fx::kSpawnScale, rnd(0.2f, 3.0f));
        for (std::int32_t i = -2; i <= 2; ++i) {
            const double a = static_cast<double>(0.2f * static_cast<float>(i));
            const float r = static_cast<float>((a + d1) * d2);
            l[0] = rnd(-0.6f, 0.6f) + p[0];
            l[1] = rnd(-0.6f, 0.6f) + p[1];
            l[2] = rnd(1.2f, 1.6f) + p[2];
            // The value a runs from -0.4 to 0.4. It is added in the size and subtracted in the
            // life, so the longest-lived record of the five comes from a = -0.4 and the
            // shortest-lived from 0.4.
            spawn(0x10500u, true, static_cast<float>(d1 - a), r, r);
        }
        break;
    }
    case 777: {
        // The image word is remembered even when the timer stops the effect, because func_800B53DC
        // uses it for the marks left by falling records. Effect 7 shares both this word and the
        // timer, so the two numbers hold each other back.
        store_u32(rdram, fx::kParam7, w);
        const float t = fx_clock_now(rdram, ctx);
        if (load_f32(rdram, fx::kNext7) == 0.0f) store_f32(rdram, fx::kNext7, t);
        if (t < load_f32(rdram, fx::kNext7)) break;
        store_f32(rdram, fx::kNext7, t + 0.2f);
        if (m[0] > 300.0f) m[0] = 250.0f;
        if (s > 0.0f) {
            std::int32_t i = 0;
            do {
                l[0] = rnd(-m[1], m[1]) + p[0];
                l[1] = rnd(-m[2], m[2]) + p[1];
                const float q = rnd(0.005f, 0.01f);
                spawn(0x10003100u, true, m[0], q, q);
                // The count is compared as a float after each start, so a fractional S rounds up:
                // 2.5 gives three records.
                ++i;
            } while (static_cast<float>(i) < s);
        }
        break;
    }
    // An unknown number still shows something: a still image at P that lasts two seconds at
    // constant intensity, through the age bit 0x10000.
    default: spawn(0x04010000u, false, 2.0f, 1.0f, 1.0f); break;
    }
}

// Starts effect a0 at the position a1 with the second vector a2 (written back by 19 and 20), the
// image word a3 and the float X at sp+0x10: 25 numbers are built here, 12 handed to their own
// spawners, all others to the general dispatcher. The counts of effects 30 and 55 are taken as
// none when they come out negative, where the game would count down through the integer range.
TARVO_FUNC(func_800B7C0C) {
    const std::int32_t n = static_cast<std::int32_t>(arg_u32(ctx, 0));
    const std::uint32_t pa = arg_u32(ctx, 1), va = arg_u32(ctx, 2), w = arg_u32(ctx, 3);
    float x = arg_f32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x78);
    const std::uint32_t p_at = frame.addr(0x48), v_at = frame.addr(0x58);
    // The scale word may still hold the value of the last record drawn or started, so every start
    // begins from 1.0 and only the cases that want another scale set it.
    store_f32(rdram, fx::kSpawnScale, 1.0f);
    callv(rdram, ctx, func_800B3A0C, {p_at, pa});
    callv(rdram, ctx, func_800B3A0C, {v_at, va});
    const FxVec pos = fx_vec(rdram, pa);
    FxVec p = fx_vec(rdram, p_at), v = fx_vec(rdram, v_at);
    const auto R = [&](float lo, float hi) { return fx_random(rdram, ctx, lo, hi); };
    const auto S = [&](std::uint32_t flags, bool with_v, float q, float r1, float r2) {
        fx_put_vec(rdram, p_at, p);
        fx_put_vec(rdram, v_at, v);
        return fx_spawn(rdram, ctx, frame, flags, p_at, with_v ? v_at : 0, q, r1, r2, w);
    };
    // The original addresses are passed on and not the frame copies, which is how effect 5 comes
    // to raise the caller's own position.
    const auto hand_on = [&](TranslatedFunc f) { callv(rdram, ctx, f, {pa, va, w, fb(x)}); };
    // The clock after a rate-limit check of the timer; false when the number may not start yet.
    const auto may_start = [&](std::uint32_t timer) {
        float t = 0.0f;
        return !fx_not_yet(rdram, ctx, timer, t);
    };
    const auto clock = [&] { return load_f32(rdram, fx::kClock); };
    const auto unit = [&](std::uint32_t flags) {
        const float q = (v[1] * v[1] + v[0] * v[0]) + v[2] * v[2];
        if (q <= 0.001f) return;
        const float e = 1.0f / fx_root(rdram, ctx, q);
        v = {v[0] * e, v[1] * e, e * v[2]};
        // The normalised vector is written back to the caller: (0, 3, 4) becomes (0, 0.6, 0.8).
        // When the squared length is 0.001 or less, the vector stays as it was and no record is
        // started.
        fx_put_vec(rdram, va, v);
        S(flags, true, x, 0.5f, 0.5f);
    };

    switch (n) {
    case 5: hand_on(func_800B62D8); break;
    case 8: hand_on(func_800B6584); break;
    case 15: hand_on(func_800B6EC8); break;
    case 16: hand_on(func_800B67A0); break;
    case 21: hand_on(func_800B7194); break;
    case 28: hand_on(func_800B7420); break;
    case 35: hand_on(func_800B6C38); break;
    case 52: hand_on(func_800B68B4); break;
    case 60: hand_on(func_800B6A14); break;
    case 62: hand_on(func_800B6B18); break;
    case 65: hand_on(func_800B7360); break;
    case 67: hand_on(func_800B761C); break;
    case 1: S(0x10000u, false, 2.0f, x + 1.0f, x + 1.0f); break;
    case 2: S(0x10000u, false, v[0], x + 1.0f, x + 1.0f); break;
    case 7: {
        store_u32(rdram, fx::kParam7, w);
        const float t = fx_clock_now(rdram, ctx);
        if (load_f32(rdram, fx::kNext7) == 0.0f) store_f32(rdram, fx::kNext7, t);
        if (t < load_f32(rdram, fx::kNext7)) break;
        // One start per 0.2 seconds is allowed. This timer is checked by hand and not through
        // fx_not_yet, so it does not look at the first-pass word.
        store_f32(rdram, fx::kNext7, t + 0.2f);
        if (v[0] > 300.0f) v[0] = 250.0f;
        // While the flag byte is clear, flags 0x10003300 make func_800B3C00 take the capped V.x as
        // the intensity. With 0x10003100 the record starts at the usual 255 and grows more slowly.
        S(load_u8(rdram, fx::kFlag167) == 0 ? 0x10003300u : 0x10003100u, true, v[0], v[2], v[2]);
        break;
    }
    case 9:
    case 30: {
        const float a = R(0.5f, 0.8f);
        S(0x4500u, false, x, a, a);
        // Effect 9 has a fixed count of eight and effect 30 takes its count from X. Both start one
        // still flash first and then the falling pieces.
        const std::int32_t count = n == 9 ? 8 : trunc_w(x);
        for (std::int32_t i = 0; i < count; ++i) {
            v[0] = R(-2.0f, 2.0f);
            v[1] = R(-2.0f, 2.0f);
            v[2] = n == 9 ? R(-0.2f, 6.0f) : R(-0.2f, 3.0f);
            const float b = n == 9 ? R(0.19f, 0.35f) : R(0.1f, 0.15f);
            S(0x3001u, true, x, b, b);
        }
        break;
    }
    case 10:
        if (!may_start(fx::kNext10)) break;
        v = {0.0f, 0.0f, 0.0f};
        store_f32(rdram, fx::kNext10, clock() + 0.1f);
        S(0x1605u, true, x, 0.4f, 0.4f);
        break;
    case 11: {
        const std::int32_t count = trunc_w(v[1]);
        // Radius and count are both read out of V before the loop, which reuses v for the outward
        // velocity of each record.
        const float r = v[0];
        if (count < 1) break;
        for (std::int32_t u = 0; u < count; ++u) {
            const std::int32_t k = trunc_w(((static_cast<float>(u) * 6.28f) / static_cast<float>(count)) * kStepsPerRadian);
            store_f32(rdram, fx::kSpawnScale, R(0.2f, 3.0f));
            const float sn = fx_sin(rdram, k), cs = fx_cos(rdram, k);
            p = {pos[0] + r * sn, pos[1] + r * cs, pos[2]};
            v = {r * sn, r * cs, 1.53f};
            const float b = R(0.2f, 1.2f);
            S(0x3303u, true, x, b, b);
        }
        break;
    }
    case 19: unit(0x20002100u); break;
    case 20: unit(0x20005400u); break;
    case 23: {
        const float a = R(0.1f, 0.15f);
        // P becomes the target and the start is moved up to 1 away on each axis. Kind 14 then
        // pulls the record back to the point the caller gave.
        v = p;
        p[0] = R(-1.0f, 1.0f) + v[0];
        p[1] = R(-1.0f, 1.0f) + v[1];
        p[2] = R(-1.0f, 1.0f) + v[2];
        S(0xEu, true, x, a, a);
        break;
    }
    case 26: {
        if (!may_start(fx::kNext26)) break;
        const float d = R(0.0f, 0.5f);
        // The timer is set before the height test, so a start refused for being too high also
        // waits up to half a second before the next try.
        store_f32(rdram, fx::kNext26, d + clock());
        if (p[2] > x) break;
        const float a = R(0.02f, 0.1f);
        v[0] = R(-1.0f, 1.0f);
        v[1] = R(-1.0f, 1.0f);
        v[2] = R(1.0f, 4.0f);
        S(0x40807u, true, x, a, a);
        p[1] = p[1] + 0.2f;
        p[2] = p[2] + 0.2f;
        // X is the height at which bit 0x40000 removes a record, so each raised copy is started
        // only if it still lies below it; otherwise it would vanish at once.
        if (p[2] < x) S(0x40807u, true, x, a, a);
        p[1] = p[1] - 0.5f;
        p[2] = p[2] + 0.1f;
        if (x > p[2]) S(0x40807u, true, x, a, a);
        break;
    }
    case 27: {
        if (!may_start(fx::kNext27)) break;
        const float d = R(0.0f, 0.5f);
        store_f32(rdram, fx::kNext27, d + clock());
        // Here the limit is a life in seconds and not a height as in effect 26, so it is capped at
        // 7 to keep slow callers from filling the table.
        if (x > 7.0f) x = 7.0f;
        const float a = R(0.02f, 0.1f);
        v[0] = R(-1.0f, 1.0f);
        v[1] = R(-1.0f, 1.0f);
        v[2] = R(2.0f, 4.0f);
        S(0x10807u, true, x, a, a);
        p[1] = p[1] + 0.2f;
        p[2] = p[2] + 0.2f;
        S(0x10807u, true, x, a, a);
        p[1] = p[1] - 0.5f;
        p[2] = p[2] + 0.1f;
        S(0x10807u, true, x, a, a);
        break;
    }
    case 29: {
        for (int c = 0; c < 3; ++c) {
            // The position has to be computed before the next line replaces the same component of
            // v with the random drift.
            p[c] = (8.0f * v[c] + pos[c]) + R(-4.0f, 4.0f);
            v[c] = R(-0.5f, 0.5f);
        }
        const float a = R(0.12f, 0.19f);
        S(0x87007u, true, 0.5f, a, a);
        break;
    }
    case 31: {
        if (!may_start(fx::kNext31)) break;
        store_f32(rdram, fx::kNext31, clock() + 0.5f);
        v[0] = R(-2.0f, 2.0f);
        v[1] = R(-2.0f, 2.0f);
        v[2] = R(0.0f, 6.0f);
        const float a = R(0.35f, 0.65f);
        S(0x1008u, true, x, a, a);
        break;
    }
    case 33: {
        const float r = R(-x, x);
        // The vector (-V.y, V.x) is the horizontal perpendicular of V, so the record is moved
        // sideways by up to X times V's length and does not change its height.
        p[0] = p[0] - v[1] * r;
        p[1] = v[0] * r + p[1];
        S(0x3000u, false, 2.0f, 2.0f, 2.0f);
        break;
    }
    case 39: {
        const float h = v[1] * 0.5f;
        // Bit 0x8000000 raises the image by its second size while it is drawn. With both sizes at
        // half of V.y, the image is lifted by that same half.
        S(0x8001100u, false, 0.01f, h, h);
        break;
    }
    case 42: {
        store_f32(rdram, fx::kSpawnScale, R(0.7f, 1.8f));
        const float a = R(0.2f, 0.8f);
        p[0] = p[0] + R(-1.0f, 1.0f);
        p[1] = p[1] + R(-1.0f, 1.0f);
        v[0] = R(-0.2f, 0.2f);
        v[1] = R(-0.2f, 0.2f);
        v[2] = R(1.0f, 2.0f);
        S(0x103u, true, 0.01f, a, a);
        break;
    }
    case 45:
        for (int i = 0; i < 9; ++i) {
            v[0] = R(-2.0f * x, 2.0f * x);
            v[1] = R(-2.0f * x, 2.0f * x);
            v[2] = R(-0.2f * x, 6.0f * x);
            const float b = R(0.8f * x, 0.16f * x);
            S(0x2501u, true, x, b, b);
        }
        break;
    case 46: {
        store_f32(rdram, fx::kSpawnScale, 0.7f);
        const float h = x * 0.5f;
        // These flags have neither a fading class nor an age limit, so the record ends when its
        // drawing call reports that the image sequence is over.
        S(0x100u, false, 0.01f, h, h);
        p[0] = p[0] + R(-2.0f * x, 2.0f * x);
        p[1] = p[1] + R(-2.0f * x, 2.0f * x);
        // The scale is copied into the record when it starts, so changing the shared word between
        // the two starts gives each its own.
        store_f32(rdram, fx::kSpawnScale, 1.25f);
        S(0x100u, false, 0.01f, h, h);
        break;
    }
    case 47: S(0x6400u, false, 0.01f, x, x); break;
    case 48:
        // The two ranges use very different sizes: an X of 10 gives 7, while 8 gives 0.4. The
        // large one also fades more slowly, at 160 per second against 260.
        if (x >= 9.0f) S(0x10002400u, false, 0.1f, 0.7f * x, 0.7f * x);
        else S(0x10003400u, false, 0.1f, 0.05f * x, 0.05f * x);
        break;
    case 49: {
        const float h = x * 0.7f;
        const std::uint32_t r = S(0x5A00u, false, 255.0f, h, h);
        if (r != 0) store_f32(rdram, r + fx::kIntensity, 300.0f);
        break;
    }
    case 50:
        // Nothing is drawn here. The stored position vector steers effect 52, and the image word
        // becomes the empty part of the bars set by effect 120, so both depend on this number
        // having been started earlier.
        fx_put_vec(rdram, fx::kStoredPos, p);
        fx_put_vec(rdram, fx::kStoredVec, v);
        store_u32(rdram, fx::kParam50, w);
        break;
    case 51: {
        const std::uint32_t r = S(0x50005000u, false, 0.1f, 1.0f, 1.0f);
        if (r != 0) fx_put_vec(rdram, r + fx::kParam, v);
        break;
    }
    case 55: {
        const float a = v[0];
        const std::int32_t count = trunc_w(v[1]);
        // The loop includes 0, so it starts one record more than the truncated V.y: 3 gives four
        // records. A count of -1 or lower gives none.
        for (std::int32_t i = count; i >= 0; --i) {
            v[0] = R(-x, x);
            v[1] = R(-x, x);
            v[2] = R(-x, x);
            S(0x3003u, true, 1.0f, a, a);
        }
        break;
    }
    default:
        // X goes to the same stack place from which func_800B9058 reads its own float, the first
        // word after the four register arguments.
        frame.set_arg(rdram, 4, fb(x));
        callv(rdram, ctx, func_800B9058, {static_cast<std::uint32_t>(n), pa, va, w});
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Screen overlay pass: bars, sprites, the grid panel and the labels.

extern "C" void begin_hud_pass(std::uint8_t* rdram) __attribute__((weak));
// The hooks are weak, so the program also links without them. An absent one has a null address,
// and this is why each call is guarded by a test.
extern "C" void end_hud_align(std::uint8_t* rdram) __attribute__((weak));
extern "C" void end_hud_pass(std::uint8_t* rdram) __attribute__((weak));

namespace {
// The image routine over (l, t)-(r, b) in percent for the view record; the frame gives the
// outgoing stack words.
void fx_image(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t view, float l, float t, float r,
              float b, std::uint32_t image) {
    frame.set_arg(rdram, 4, std::bit_cast<std::uint32_t>(b));
    frame.set_arg(rdram, 5, image);
    callv(rdram, ctx, func_800912C4,
          {view, std::bit_cast<std::uint32_t>(l), std::bit_cast<std::uint32_t>(t), std::bit_cast<std::uint32_t>(r)});
}

void fx_level(std::uint8_t* rdram, cpu_context* ctx, float level) {
    // The level applies to the images drawn after it, so callers set it before their drawing
    // calls. It goes in f12 because the routine takes a float.
    set_fpr_f32(ctx, 12, level);
    call_func(func_80087B2C, rdram, ctx);
}
}  // namespace

// The sprites of the 24-byte slot table (only 15 to 24 while the overlay selection is set).
TARVO_FUNC(func_800B42C0) {
    const std::uint32_t view = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    for (std::uint32_t j = 0; j < fx::kSlots24Count; ++j) {
        // The selection byte splits the table: without it all slots are candidates, with it only
        // 15 to 24. It is read again for each slot.
        if (load_u8(rdram, fx::kOverlaySelect) != 0 && (j < 15 || j > 24)) continue;
        const std::uint32_t s = fx::kSlots24 + 24 * j;
        const std::int32_t n = load_s32(rdram, s + 0x14);
        // An unused slot has a level of 0 from func_800B4180. This test comes before the drawing,
        // so the rectangle and image of such a slot need not be valid.
        if (n <= 0) continue;
        fx_level(rdram, ctx, static_cast<float>(n));
        fx_image(rdram, ctx, frame, view, load_f32(rdram, s), load_f32(rdram, s + 4), load_f32(rdram, s + 8),
                 load_f32(rdram, s + 0xC), load_u32(rdram, s + 0x10));
    }
}

// The whole overlay pass for the view record a0.
TARVO_FUNC(func_800B439C) {
    const std::uint32_t view = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x38);
    if (begin_hud_pass != nullptr) begin_hud_pass(rdram);
    store_u32(rdram, 0x800C5554u, 0);
    store_u16(rdram, 0x800C3D54u, 0);
    store_u8(rdram, 0x800C3D53u, 0);
    store_u8(rdram, 0x800C5558u, 0);
    call_func(func_80091BE0, rdram, ctx);
    for (std::uint32_t i = 0; i < fx::kSlots32Count; ++i) {
        const bool selected = load_u8(rdram, fx::kOverlaySelect) != 0;
        // The same byte chooses between two groups of bars, slots 0 to 5 while it is clear and
        // slots 6 and 7 while it is set, so the groups are never shown together.
        if (!((!selected && i < 6) || (selected && i >= 6))) continue;
        const std::uint32_t b = fx::kSlots32 + 32 * i;
        const std::int32_t n = load_s32(rdram, b + 0x1C);
        if (n <= 0) continue;
        const float x0 = load_f32(rdram, b), y0 = load_f32(rdram, b + 4), x1 = load_f32(rdram, b + 8), y1 = load_f32(rdram, b + 0xC);
        const std::uint32_t empty = load_u32(rdram, b + 0x10), full = load_u32(rdram, b + 0x14);
        const float p = load_f32(rdram, b + 0x18), w = x1 - x0, h = y1 - y0;
        if (w > h) {
            // The split point follows the percentage from the left edge. A bar from 10 to 90 at 25
            // percent splits at 30: the filled image covers 10 to 30 and the empty one 30 to 90.
            const float s = (w * p) / 100.0f + x0;
            fx_level(rdram, ctx, static_cast<float>(n));
            fx_image(rdram, ctx, frame, view, x0, y0, s, y1, full);
            // At 100 percent the empty part would have no width, so it is left out.
            if (p < 100.0f) fx_image(rdram, ctx, frame, view, s, y0, x1, y1, empty);
        } else {
            // Bars at least as tall as wide fill from their y1 edge toward y0. From 10 to 90 at 25
            // percent the split is at 70, with the filled image between 70 and 90.
            const float s = y1 - (h * p) / 100.0f;
            fx_level(rdram, ctx, static_cast<float>(n));
            fx_image(rdram, ctx, frame, view, x0, s, x1, y1, full);
            if (p < 100.0f) fx_image(rdram, ctx, frame, view, x0, y0, x1, s, empty);
        }
    }
    callv(rdram, ctx, func_800B42C0, {view});
    // The alignment hook ends after the bars and sprites, so the grid panel and the labels below
    // are drawn outside it but still within the overlay pass.
    if (end_hud_align != nullptr) end_hud_align(rdram);
    if (load_f32(rdram, fx::kGridStrength) > 0.01f) callv(rdram, ctx, func_800BAB68, {view});
    callv(rdram, ctx, func_800BB0F0, {view});
    if (end_hud_pass != nullptr) end_hud_pass(rdram);
}
