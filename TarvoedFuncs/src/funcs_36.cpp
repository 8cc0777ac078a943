// Translated game functions, file 36 of the table order (50 per file).
#include <algorithm>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_memory.hpp"
#include "game_model.hpp"

using namespace tarvo::kit;
using namespace tarvoed::memory;
using namespace tarvoed::model;

// ---------------------------------------------------------------------------------------
// Model parts: element accessors of kinds 7 to 9 and the pair parts.

namespace {
std::uint32_t element_at(const std::uint8_t* rdram, const cpu_context* ctx, std::uint32_t size) {
    return part_element(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2), size);
}
// Puts a part of `kind` into the lowest free slot of the model in a0 (slot index into the word
// at a1, record made from a2). v0 = the record, or the slot count when no slot is free.
void add_element_part(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind, tarvo::TranslatedFunc make) {
    const std::uint32_t model = arg_u32(ctx, 0), slot_word = arg_u32(ctx, 1), count = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t slots = load_u32(rdram, model + kPartCount);
    const std::uint32_t kinds = load_u32(rdram, model + kPartKinds);
    std::uint32_t i = 0;
    while (static_cast<std::int32_t>(i) < static_cast<std::int32_t>(slots) && load_u32(rdram, kinds + 4 * i) != 0) ++i;
    if (static_cast<std::int32_t>(i) >= static_cast<std::int32_t>(slots)) return set_ret(ctx, slots);
    store_u32(rdram, kinds + 4 * i, kind);
    store_u32(rdram, slot_word, i);
    const std::uint32_t record = callv(rdram, ctx, make, {count});
    store_u32(rdram, load_u32(rdram, model + kPartData) + 4 * i, record);
    set_ret(ctx, record);
}
// An element-part record of a0 elements of `size` bytes, no bounding box.
void make_elements(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size) {
    const std::uint32_t count = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t record = callv(rdram, ctx, func_80080184, {12});
    store_u32(rdram, record + kElemArray, callv(rdram, ctx, func_80080184, {count * size}));
    store_u32(rdram, record + kElemCount, count);
    store_u32(rdram, record + kElemBox, 0xFFFFFFFFu);
    set_ret(ctx, record);
}
}  // namespace

// v0 = the element count of part a1 (kind 7).
TARVO_FUNC(func_8007FB48) { set_ret(ctx, load_u32(rdram, part_record(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)) + kElemCount)); }

// v0 = word +0x04 of 12-byte element a2 of part a1.
TARVO_FUNC(func_8007FB60) { set_ret(ctx, load_u32(rdram, element_at(rdram, ctx, 12) + 0x04)); }

// Adds a pair part (kind 8, 12-byte elements) of a2 elements.
TARVO_FUNC(func_8007FB8C) { add_element_part(rdram, ctx, kKindPairs, func_8007FC14); }

// v0 = an element-part record of a0 12-byte elements.
TARVO_FUNC(func_8007FC14) { make_elements(rdram, ctx, 12); }

// The word at a3 := word +0x00 of 12-byte element a2 of part a1; the word at the fifth
// argument := its word +0x04.
TARVO_FUNC(func_8007FC84) {
    const std::uint32_t element = element_at(rdram, ctx, 12);
    store_u32(rdram, arg_u32(ctx, 3), load_u32(rdram, element + 0x00));
    store_u32(rdram, arg_u32(rdram, ctx, 4), load_u32(rdram, element + 0x04));
}

// v0 = the element count of part a1 (kind 8).
TARVO_FUNC(func_8007FC6C) { set_ret(ctx, load_u32(rdram, part_record(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)) + kElemCount)); }

// v0 = word +0x08 of 12-byte element a2 of part a1.
TARVO_FUNC(func_8007FCD4) { set_ret(ctx, load_u32(rdram, element_at(rdram, ctx, 12) + 0x08)); }

// Adds a pair part with 16-byte elements (kind 9) of a2 elements.
TARVO_FUNC(func_8007FD00) { add_element_part(rdram, ctx, kKindPairs16, func_8007FD88); }

// v0 = an element-part record of a0 16-byte elements.
TARVO_FUNC(func_8007FD88) { make_elements(rdram, ctx, 16); }

// v0 = the element count of part a1 (kind 9).
TARVO_FUNC(func_8007FDD8) { set_ret(ctx, load_u32(rdram, part_record(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)) + kElemCount)); }

// 16-byte element a2 of part a1: +0x00 := a3, +0x04 := the fifth argument.
TARVO_FUNC(func_8007FDF0) {
    const std::uint32_t element = element_at(rdram, ctx, 16);
    store_u32(rdram, element + 0x00, arg_u32(ctx, 3));
    store_u32(rdram, element + 0x04, arg_u32(rdram, ctx, 4));
}

// 16-byte element a2 of part a1: +0x08 := a3.
TARVO_FUNC(func_8007FE30) { store_u32(rdram, element_at(rdram, ctx, 16) + 0x08, arg_u32(ctx, 3)); }

// The word whose address 16-byte element a2 of part a1 holds at +0x0C := a3, through the word store.
TARVO_FUNC(func_8007FE54) {
    const std::uint32_t target = load_u32(rdram, element_at(rdram, ctx, 16) + 0x0C), value = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80094C34, {target, value});
}

// 16-byte element a2 of part a1: +0x0C := a3.
TARVO_FUNC(func_8007FE90) { store_u32(rdram, element_at(rdram, ctx, 16) + 0x0C, arg_u32(ctx, 3)); }

// v0 = word +0x0C of 16-byte element a2 of part a1.
TARVO_FUNC(func_8007FEB4) { set_ret(ctx, load_u32(rdram, element_at(rdram, ctx, 16) + 0x0C)); }

// ---------------------------------------------------------------------------------------
// Game memory: the game heaps (0 to 4) under one module id, allocated through slot 0.

namespace {
constexpr std::uint32_t kGameHeapModuleId = 0x800C0A10u, kGameHeapCurrent = 0x800C0A11u;
constexpr std::uint32_t kMessageText = 0x800C7DB4u, kFileText = 0x800C7DD4u, kHeapNumberText = 0x800C7DA0u;
std::uint32_t game_id(const std::uint8_t* rdram) { return load_u8(rdram, kGameHeapModuleId); }
// Binds slot 0 to game heap `heap`, allocates and zero-fills; a failure stops the game.
std::uint32_t zeroed_from(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size, std::uint32_t heap, std::uint32_t line) {
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_8009BE94, {game_id(rdram), heap, 0});
    const std::uint32_t block = callv(rdram, ctx, func_80080160, {size});
    if (block == 0) {
        callv(rdram, ctx, func_800034F0, {kMessageText, kFileText, line, 0});
        call_func(func_8008498C, rdram, ctx);
        return 0;
    }
    callv(rdram, ctx, func_800162C0, {block, 0, size});
    return block;
}
// Heap numbers 6 to 254 are a fatal report (limit 4, code 2).
bool bad_heap_number(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t n) {
    if (n < 6 || n > 254) return false;
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_80078054, {0});
    frame.set_arg(rdram, 4, 0xFFFFFFFFu);
    frame.set_arg(rdram, 5, 255);
    frame.set_arg(rdram, 6, 255);
    frame.set_arg(rdram, 7, kHeapNumberText);
    callv(rdram, ctx, func_800781BC, {4, game_id(rdram), 0, 2});
    return true;
}
}  // namespace

// Set-up: the module id and its table of five heap descriptors.
TARVO_FUNC(func_8007FEE0) {
    StackFrame frame(ctx, 0x18);
    if (game_id(rdram) == 255) store_u8(rdram, kGameHeapModuleId, static_cast<std::uint8_t>(callv(rdram, ctx, func_80077E90, {})));
    callv(rdram, ctx, func_8009BFE0, {game_id(rdram), 5});
    store_u8(rdram, 0x800E1B4Cu, 0);
}

// Creates game heap a0 (low byte) of a1 bytes: heaps 2 and 3 align to 8, the others to 4, all with
// flags 13. Heap 4 is the fixed static area of 46,556 bytes (0x800F2900 to 0x800FDEDC): the byte
// at 0x8001A3A4 is 1 during the call, so the system arena hands out that area instead.
// One caller's summary gives sp+0x10 as 300000; the heap service does not read it.
TARVO_FUNC(func_8007FF34) {
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFF, size = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t id = game_id(rdram);
    frame.set_arg(rdram, 4, 300000);
    frame.set_arg(rdram, 6, 13);
    if (n == 2 || n == 3) {
        frame.set_arg(rdram, 5, 8);
        callv(rdram, ctx, func_8009A948, {n, id, group_table(rdram, id), size});
    } else if (n == 4) {
        store_u8(rdram, 0x8001A3A4u, 1);
        frame.set_arg(rdram, 5, 4);
        callv(rdram, ctx, func_8009A948, {4, id, group_table(rdram, id), 0xB5DCu});
        store_u8(rdram, 0x8001A3A4u, 0);
    } else {
        frame.set_arg(rdram, 5, 4);
        callv(rdram, ctx, func_8009A948, {n, id, group_table(rdram, id), size});
    }
}

// Makes game heap a0 (low byte) the current one.
TARVO_FUNC(func_80080044) {
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFF;
    StackFrame frame(ctx, 0x18);
    if (bad_heap_number(rdram, ctx, n)) return;
    store_u8(rdram, kGameHeapCurrent, static_cast<std::uint8_t>(n));
}

// Gives game heap a0's memory back (the current heap stays). The module id is the byte at
// 0x800C0A10 as for the other game-heap routines (one caller's summary names 0x800C0A13).
TARVO_FUNC(func_800800C8) {
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFF;
    StackFrame frame(ctx, 0x18);
    if (bad_heap_number(rdram, ctx, n)) return;
    callv(rdram, ctx, func_8009ACCC, {n, game_id(rdram), group_table(rdram, game_id(rdram))});
}

// v0 = a0 bytes from whatever heap slot 0 is bound to (0 for 0 bytes); no fill, no check.
TARVO_FUNC(func_80080160) {
    const std::uint32_t size = arg_u32(ctx, 0);
    if (size == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_8009AD04, {size, 0}));
}

// v0 = a zero-filled block of a0 bytes from the current game heap (0 for 0 bytes).
TARVO_FUNC(func_80080184) {
    const std::uint32_t size = arg_u32(ctx, 0);
    if (size == 0) return set_ret(ctx, 0);
    set_ret(ctx, zeroed_from(rdram, ctx, size, load_u8(rdram, kGameHeapCurrent), 204));
}

// As the zeroed allocation, from the heap two above the current one (the sum wraps at 256).
TARVO_FUNC(func_80080218) {
    const std::uint32_t size = arg_u32(ctx, 0);
    if (size == 0) return set_ret(ctx, 0);
    set_ret(ctx, zeroed_from(rdram, ctx, size, (load_u8(rdram, kGameHeapCurrent) + 2) & 0xFF, 235));
}

// v0 = a0 bytes from game heap 4, not filled, 0 passed on.
TARVO_FUNC(func_800802B4) {
    const std::uint32_t size = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8009BE94, {game_id(rdram), 4, 0});
    set_ret(ctx, callv(rdram, ctx, func_80080160, {size}));
}

// ---------------------------------------------------------------------------------------
// Composite (model) records.

// Creates a composite of a1 vertices and a2 element slots into the word at a0: its record and
// arrays, then its initial fields. The routine is 22 instructions long, so the allocation and
// the initialisation are the two helpers it calls, as their own descriptions give them.
TARVO_FUNC(func_80080DD4) {
    const std::uint32_t slot = arg_u32(ctx, 0), vertices = arg_u32(ctx, 1), slots = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t model = callv(rdram, ctx, func_80080CE4, {vertices, slots});
    store_u32(rdram, slot, model);
    // The initialiser reads a0 and a2; a1 is set as the game passes it.
    callv(rdram, ctx, func_80080D78, {model, vertices, slots});
}

// v0 = a model record of a0 vertices and a1 part slots with its kind, record, position and
// normal arrays (each zero-filled; a count of 0 leaves the address 0).
TARVO_FUNC(func_80080CE4) {
    const std::uint32_t vertices = arg_u32(ctx, 0), slots = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t model = callv(rdram, ctx, func_80080184, {kModelSize});
    store_u32(rdram, model + kPartCount, slots);
    store_u32(rdram, model + kMeshVertexCount, vertices);
    store_u32(rdram, model + kPartKinds, callv(rdram, ctx, func_80080184, {slots * 4}));
    store_u32(rdram, model + kPartData, callv(rdram, ctx, func_80080184, {slots * 4}));
    store_u32(rdram, model + kAnchorVec, callv(rdram, ctx, func_80080184, {vertices * 12}));
    store_u32(rdram, model + kMeshNormals, callv(rdram, ctx, func_80080184, {vertices * 12}));
    set_ret(ctx, model);
}

// Initialises the model in a0 with a2 slots: every slot free, no boxes, no billboard, flags
// clear, scale 1.0 and 16384.0 at +0x2C (both built from their immediate bits). a1 is not read.
TARVO_FUNC(func_80080D78) {
    const std::uint32_t model = arg_u32(ctx, 0);
    const std::int32_t slots = arg_s32(ctx, 2);
    const std::uint32_t kinds = load_u32(rdram, model + kPartKinds);
    for (std::int32_t i = 0; i < slots; ++i) store_u32(rdram, kinds + 4 * static_cast<std::uint32_t>(i), 0);
    store_u32(rdram, model + kModelWord14, 0);
    store_u32(rdram, model + kMeshBoxCount, 0);
    store_u32(rdram, model + kMeshBoxes, 0);
    store_u32(rdram, model + kBillboardKind, 0);
    store_u16(rdram, model + kModelFlags, 0);
    store_f32(rdram, model + kVertexScale, std::bit_cast<float>(0x3F800000u));
    store_f32(rdram, model + kModelSingle2C, std::bit_cast<float>(0x46800000u));
}

// v0 = the vertex count of the model in a0.
TARVO_FUNC(func_80080E2C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + kMeshVertexCount)); }

// Vertex a2 of the model in a0 := the three words at a1.
TARVO_FUNC(func_80080E34) {
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0) + kAnchorVec) + 12 * arg_u32(ctx, 2), src = arg_u32(ctx, 1);
    for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, dst + k, load_u32(rdram, src + k));
}

// The three words at a1 := vertex a2 of the model in a0.
TARVO_FUNC(func_80080E64) {
    const std::uint32_t src = load_u32(rdram, arg_u32(ctx, 0) + kAnchorVec) + 12 * arg_u32(ctx, 2), dst = arg_u32(ctx, 1);
    for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, dst + k, load_u32(rdram, src + k));
}

// v0 = the kind of slot a1.
TARVO_FUNC(func_80081470) { set_ret(ctx, part_kind(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1))); }

// v0 = the slot count.
TARVO_FUNC(func_80081484) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + kPartCount)); }

// Gives the model in a0 its per-vertex attribute words when it has none yet.
TARVO_FUNC(func_8008148C) {
    const std::uint32_t model = arg_u32(ctx, 0);
    if (load_u32(rdram, model + kMeshVertexAttr) != 0) return;
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, model + kMeshVertexAttr, callv(rdram, ctx, func_80080184, {load_u32(rdram, model + kMeshVertexCount) * 4}));
}

// The three singles at a3 := (0, 0, 0), then the face normal of triangle a2 when slot a1 holds
// a triangle part.
TARVO_FUNC(func_800817C8) {
    const std::uint32_t model = arg_u32(ctx, 0), slot = arg_u32(ctx, 1), triangle = arg_u32(ctx, 2), out = arg_u32(ctx, 3);
    for (std::uint32_t k = 0; k < 12; k += 4) store_f32(rdram, out + k, 0.0f);
    if (part_kind(rdram, model, slot) != kKindTriangles) return;
    const std::uint32_t normal = load_u32(rdram, part_record(rdram, model, slot) + kTriNormals) + 12 * triangle;
    for (std::uint32_t k = 0; k < 12; k += 4) store_f32(rdram, out + k, load_f32(rdram, normal + k));
}

// v0 = the address of bounding box a1, or 0 unless a1 is below the box count (signed).
TARVO_FUNC(func_80081D38) {
    const std::uint32_t model = arg_u32(ctx, 0);
    const std::int32_t index = arg_s32(ctx, 1);
    if (index >= static_cast<std::int32_t>(load_u32(rdram, model + kMeshBoxCount))) return set_ret(ctx, 0);
    set_ret(ctx, load_u32(rdram, model + kMeshBoxes) + kBoxSize * static_cast<std::uint32_t>(index));
}

// v0 = the bounding-box index of the part in slot a1; -1 for kinds that have none.
TARVO_FUNC(func_80081D68) {
    const std::uint32_t model = arg_u32(ctx, 0), slot = arg_u32(ctx, 1);
    const std::uint32_t offset = part_box_offset(part_kind(rdram, model, slot));
    if (offset == 0) return set_ret(ctx, 0xFFFFFFFFu);
    set_ret(ctx, load_u32(rdram, part_record(rdram, model, slot) + offset));
}

// The bounding-box index of the part in slot a1 := a2; nothing for kinds that have none.
TARVO_FUNC(func_80081E20) {
    const std::uint32_t model = arg_u32(ctx, 0), slot = arg_u32(ctx, 1);
    const std::uint32_t offset = part_box_offset(part_kind(rdram, model, slot));
    if (offset != 0) store_u32(rdram, part_record(rdram, model, slot) + offset, arg_u32(ctx, 2));
}

// ---------------------------------------------------------------------------------------
// Model normals, part vertex lists and bounding boxes.

namespace {
// The single-precision square root; an operand that is negative or NaN goes to the game's
// square-root routine.
float model_sqrt(std::uint8_t* rdram, cpu_context* ctx, float x) {
    if (x >= 0.0f) return sqrt_s(x);
    set_fpr_f32(ctx, 12, x);
    call_func(func_80003650, rdram, ctx);
    return ret_f32(ctx);
}
struct V3 {
    float x, y, z;
};
V3 load_v3(const std::uint8_t* rdram, std::uint32_t a) { return {load_f32(rdram, a), load_f32(rdram, a + 4), load_f32(rdram, a + 8)}; }
void store_v3(std::uint8_t* rdram, std::uint32_t a, const V3& v) {
    store_f32(rdram, a, v.x);
    store_f32(rdram, a + 4, v.y);
    store_f32(rdram, a + 8, v.z);
}
}  // namespace

// a0 := (a2 - a1) x (a3 - a1), not normalised.
TARVO_FUNC(func_800802F0) {
    const std::uint32_t out = arg_u32(ctx, 0);
    const V3 a = load_v3(rdram, arg_u32(ctx, 1)), b = load_v3(rdram, arg_u32(ctx, 2)), c = load_v3(rdram, arg_u32(ctx, 3));
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    store_v3(rdram, out, {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx});
}

// Face normals of the triangle parts (unit length) and vertex normals (the normalised sums of
// the unnormalised face normals of the triangles at each vertex; (0, 0, 1) for a vertex no
// triangle with area touches).
TARVO_FUNC(func_800803AC) {
    const std::uint32_t model = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t n = load_u32(rdram, model + kMeshVertexCount);
    if (n == 0) return;
    if (load_u32(rdram, model + kMeshNormals) == 0)
        store_u32(rdram, model + kMeshNormals, callv(rdram, ctx, func_80080184, {n * 12}));
    const std::uint32_t normals = load_u32(rdram, model + kMeshNormals), positions = load_u32(rdram, model + kAnchorVec);
    for (std::uint32_t v = 0; v < n; ++v) store_v3(rdram, normals + 12 * v, {0.0f, 0.0f, 0.0f});
    const std::int32_t slots = static_cast<std::int32_t>(load_u32(rdram, model + kPartCount));
    for (std::int32_t s = 0; s < slots; ++s) {
        if (part_kind(rdram, model, static_cast<std::uint32_t>(s)) != kKindTriangles) continue;
        const std::uint32_t r = part_record(rdram, model, static_cast<std::uint32_t>(s));
        const std::int32_t count = static_cast<std::int32_t>(load_u32(rdram, r + kTriCount));
        for (std::int32_t t = 0; t < count; ++t) {
            const std::uint32_t tri = load_u32(rdram, r + kTriIndices) + 12 * static_cast<std::uint32_t>(t);
            const std::uint32_t face = load_u32(rdram, r + kTriNormals) + 12 * static_cast<std::uint32_t>(t);
            const std::uint32_t i[3] = {load_u32(rdram, tri), load_u32(rdram, tri + 4), load_u32(rdram, tri + 8)};
            callv(rdram, ctx, func_800802F0, {face, positions + 12 * i[0], positions + 12 * i[1], positions + 12 * i[2]});
            const V3 f = load_v3(rdram, face);
            if (!(f.x != 0.0f || f.y != 0.0f || f.z != 0.0f)) continue;
            for (const std::uint32_t v : i) {
                const V3 w = load_v3(rdram, normals + 12 * v);
                store_v3(rdram, normals + 12 * v, {w.x + f.x, w.y + f.y, w.z + f.z});
            }
            const float len = model_sqrt(rdram, ctx, (f.y * f.y + f.x * f.x) + f.z * f.z);
            if (len != 0.0f) {
                const float inv = 1.0f / len;
                store_v3(rdram, face, {f.x * inv, f.y * inv, f.z * inv});
            }
        }
    }
    for (std::uint32_t v = 0; v < n; ++v) {
        const V3 w = load_v3(rdram, normals + 12 * v);
        if (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f) {
            const float len = model_sqrt(rdram, ctx, (w.y * w.y + w.x * w.x) + w.z * w.z);
            if (len != 0.0f) {
                const float inv = 1.0f / len;
                store_v3(rdram, normals + 12 * v, {w.x * inv, w.y * inv, w.z * inv});
            }
        } else {
            store_v3(rdram, normals + 12 * v, {0.0f, 0.0f, 1.0f});
        }
    }
}

// Recomputes the normals of a model that has a normal array.
TARVO_FUNC(func_800808C0) {
    const std::uint32_t model = arg_u32(ctx, 0);
    if (load_u32(rdram, model + kMeshNormals) == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800803AC, {model});
}

// For each triangle part of a model with more than one slot: the number of vertices its
// triangles use and, unless that is every vertex, their indices in increasing order. The game
// keeps the vertex bitset in a 160-byte stack area (1,280 vertices); here it is sized from the
// vertex count, so a larger model cannot run over the frame.
TARVO_FUNC(func_800808E8) {
    const std::uint32_t model = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0xD0);
    if (load_u32(rdram, model + kPartCount) == 1) return;
    const std::int32_t slots = static_cast<std::int32_t>(load_u32(rdram, model + kPartCount));
    for (std::int32_t s = 0; s < slots; ++s) {
        if (part_kind(rdram, model, static_cast<std::uint32_t>(s)) != kKindTriangles) continue;
        const std::uint32_t r = part_record(rdram, model, static_cast<std::uint32_t>(s));
        const std::uint32_t n = load_u32(rdram, model + kMeshVertexCount);
        std::vector<std::uint8_t> bits((n + 7) / 8, 0);
        const std::int32_t count = static_cast<std::int32_t>(load_u32(rdram, r + kTriCount));
        const std::uint32_t tris = load_u32(rdram, r + kTriIndices);
        for (std::uint32_t k = 0; k < 3 * static_cast<std::uint32_t>(std::max(count, 0)); ++k) {
            const std::uint32_t v = load_u32(rdram, tris + 4 * k);
            if ((v >> 3) < bits.size()) bits[v >> 3] |= static_cast<std::uint8_t>(1u << (v & 7));
        }
        std::uint32_t used = 0;
        for (std::uint32_t v = 0; v < n; ++v) used += (bits[v >> 3] >> (v & 7)) & 1u;
        store_u32(rdram, r + kTriVertexListCount, used);
        if (used == n) continue;
        const std::uint32_t list = callv(rdram, ctx, func_80080184, {used * 4});
        store_u32(rdram, r + kTriVertexList, list);
        std::uint32_t out = 0;
        for (std::uint32_t v = 0; v < n; ++v)
            if ((bits[v >> 3] >> (v & 7)) & 1u) store_u32(rdram, list + 4 * out++, v);
    }
}

// Normals, triangle-part vertex lists and bounding boxes of the model in a0.
TARVO_FUNC(func_80081768) {
    const std::uint32_t model = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800803AC, {model});
    callv(rdram, ctx, func_800808E8, {model});
    callv(rdram, ctx, func_80081CC4, {model});
}

// Normals (when the model has them) and bounding boxes after vertices have moved.
TARVO_FUNC(func_8008179C) {
    const std::uint32_t model = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800808C0, {model});
    callv(rdram, ctx, func_80081CC4, {model});
}

// Sets the box count to a1; a model without boxes gets a1 of them, primed from the cartridge's
// minimum and maximum words.
TARVO_FUNC(func_80081C24) {
    const std::uint32_t model = arg_u32(ctx, 0), count = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    if (count == 0) return store_u32(rdram, model + kMeshBoxCount, 0);
    store_u32(rdram, model + kMeshBoxCount, count);
    if (load_u32(rdram, model + kMeshBoxes) != 0) return;
    const std::uint32_t boxes = callv(rdram, ctx, func_80080184, {count * kBoxSize});
    store_u32(rdram, model + kMeshBoxes, boxes);
    const std::uint32_t lo = load_u32(rdram, kBoxPrimeMin), hi = load_u32(rdram, kBoxPrimeMax);
    for (std::uint32_t b = 0; b < count; ++b)
        for (std::uint32_t k = 0; k < 12; k += 4) {
            store_u32(rdram, boxes + kBoxSize * b + k, lo);
            store_u32(rdram, boxes + kBoxSize * b + 12 + k, hi);
        }
}

// Computes every bounding box of the model in a0, making the box array first when it has none.
TARVO_FUNC(func_80081CC4) {
    const std::uint32_t model = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t count = load_u32(rdram, model + kMeshBoxCount);
    if (count == 0) return;
    if (load_u32(rdram, model + kMeshBoxes) == 0) callv(rdram, ctx, func_80081C24, {model, count});
    for (std::int32_t b = 0; b < static_cast<std::int32_t>(load_u32(rdram, model + kMeshBoxCount)); ++b)
        callv(rdram, ctx, func_80081F80, {model, static_cast<std::uint32_t>(b)});
}

// Extends the box (minimum a0, maximum a1) by the point at a2, per component x, y, z: a point
// below the minimum lowers it, else one above the maximum raises it.
TARVO_FUNC(func_80081ED0) {
    const std::uint32_t lo = arg_u32(ctx, 0), hi = arg_u32(ctx, 1), p = arg_u32(ctx, 2);
    for (std::uint32_t k = 0; k < 12; k += 4) {
        const float v = load_f32(rdram, p + k);
        if (v < load_f32(rdram, lo + k)) store_f32(rdram, lo + k, v);
        else if (v > load_f32(rdram, hi + k)) store_f32(rdram, hi + k, v);
    }
}

// ---------------------------------------------------------------------------------------
// Model vertex attributes and the neighbour-list append.

// Appends a2 to the word array at a0 whose length word is at a1 unless it already holds it;
// v0 = 1 when appended, 0 when present.
TARVO_FUNC(func_80080E94) {
    const std::uint32_t array = arg_u32(ctx, 0), length = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    const std::int32_t n = static_cast<std::int32_t>(load_u32(rdram, length));
    for (std::int32_t i = 0; i < n; ++i)
        if (load_u32(rdram, array + 4 * static_cast<std::uint32_t>(i)) == value) return set_ret(ctx, 0);
    store_u32(rdram, array + 4 * static_cast<std::uint32_t>(n), value);
    store_u32(rdram, length, static_cast<std::uint32_t>(n + 1));
    set_ret(ctx, 1);
}

// The per-vertex attribute words of the model in a0 from its parts, slot by slot (later parts
// replace earlier words); nothing is written while the model has no attribute array.
TARVO_FUNC(func_800814C8) {
    const std::uint32_t model = arg_u32(ctx, 0);
    const auto put = [&](std::uint32_t v, std::uint32_t value) {
        const std::uint32_t attr = load_u32(rdram, model + kMeshVertexAttr);
        if (attr != 0) store_u32(rdram, attr + 4 * v, value);
    };
    const std::int32_t slots = static_cast<std::int32_t>(load_u32(rdram, model + kPartCount));
    for (std::int32_t s = 0; s < slots; ++s) {
        const std::uint32_t slot = static_cast<std::uint32_t>(s);
        const std::uint32_t r = part_record(rdram, model, slot);
        switch (part_kind(rdram, model, slot)) {
        case kKindTriangles: {
            const std::uint32_t n = load_u32(rdram, r + kTriCount), a = load_u32(rdram, r + kTriIndices);
            for (std::uint32_t i = 0; i < 3 * n; ++i) put(load_u32(rdram, a + 4 * i), load_u32(rdram, r + kTriAttr));
            break;
        }
        case kKindVertexList: {
            const std::uint32_t n = load_u32(rdram, r + kVlCount), a = load_u32(rdram, r + kVlIndices);
            for (std::uint32_t i = 0; i < n; ++i) put(load_u32(rdram, a + 4 * i), load_u32(rdram, r + kVlVertexAttr));
            break;
        }
        case kKindLines: {
            const std::uint32_t n = load_u32(rdram, r + 0x10), a = load_u32(rdram, r + 0x04), w = load_u32(rdram, r + 0x08);
            for (std::uint32_t j = 0; j < n; ++j) {
                put(load_u32(rdram, a + 8 * j), load_u32(rdram, w + 4 * j));
                put(load_u32(rdram, a + 8 * j + 4), load_u32(rdram, w + 4 * j));
            }
            break;
        }
        case kKindPoints: {
            const std::uint32_t n = load_u32(rdram, r + kElemCount), a = load_u32(rdram, r + kElemArray);
            for (std::uint32_t i = 0; i < n; ++i) put(load_u32(rdram, a + 12 * i + 8), load_u32(rdram, a + 12 * i + 4));
            break;
        }
        case kKindPairs: {
            const std::uint32_t n = load_u32(rdram, r + kElemCount), a = load_u32(rdram, r + kElemArray);
            for (std::uint32_t i = 0; i < n; ++i) {
                put(load_u32(rdram, a + 12 * i), load_u32(rdram, a + 12 * i + 8));
                put(load_u32(rdram, a + 12 * i + 4), load_u32(rdram, a + 12 * i + 8));
            }
            break;
        }
        default: break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Model edge list: every pair of vertices joined by a line part or a triangle side, once,
// lower vertex first, with the attribute word of the part that reached it first.

namespace {

constexpr std::uint32_t kNeighbourRoom = 300;

// Walks the new edges of `model` in the game's order, calling `edge(v, u, attr)` for each.
// The neighbour list (300 words and its length word) lies in the caller's frame at `list`;
// a vertex with more higher neighbours than the list holds keeps only the first 300.
template <class Edge>
void for_new_edges(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t model, std::uint32_t list, Edge&& edge) {
    const std::uint32_t length = list + 4 * kNeighbourRoom;
    const std::int32_t vertices = static_cast<std::int32_t>(load_u32(rdram, model + kMeshVertexCount));
    const std::int32_t slots = static_cast<std::int32_t>(load_u32(rdram, model + kPartCount));
    for (std::int32_t sv = 0; sv < vertices; ++sv) {
        const std::uint32_t v = static_cast<std::uint32_t>(sv);
        store_u32(rdram, length, 0);
        const auto candidate = [&](std::uint32_t u, std::uint32_t attr) {
            if (v >= u) return;
            if (load_u32(rdram, length) >= kNeighbourRoom) return;
            if (callv(rdram, ctx, func_80080E94, {list, length, u}) != 0) edge(v, u, attr);
        };
        for (std::int32_t s = 0; s < slots; ++s) {
            const std::uint32_t slot = static_cast<std::uint32_t>(s);
            const std::uint32_t r = part_record(rdram, model, slot);
            switch (part_kind(rdram, model, slot)) {
            case kKindLines: {
                const std::uint32_t n = load_u32(rdram, r + 0x10), pairs = load_u32(rdram, r + 0x04), attrs = load_u32(rdram, r + 0x08);
                for (std::uint32_t j = 0; j < n; ++j) {
                    const std::uint32_t a = load_u32(rdram, pairs + 8 * j), b = load_u32(rdram, pairs + 8 * j + 4);
                    const std::uint32_t attr = load_u32(rdram, attrs + 4 * j);
                    if (a == v) candidate(b, attr);
                    else if (b == v) candidate(a, attr);
                }
                break;
            }
            case kKindTriangles: {
                const std::uint32_t n = load_u32(rdram, r + kTriCount), idx = load_u32(rdram, r + kTriIndices);
                const std::uint32_t attr = load_u32(rdram, r + kTriAttr);
                for (std::uint32_t t = 0; t < n; ++t) {
                    const std::uint32_t i0 = load_u32(rdram, idx + 12 * t), i1 = load_u32(rdram, idx + 12 * t + 4),
                                        i2 = load_u32(rdram, idx + 12 * t + 8);
                    if (i0 == v) {
                        candidate(i1, attr);
                        candidate(i2, attr);
                    } else if (i1 == v) {
                        candidate(i2, attr);
                        candidate(i0, attr);
                    } else if (i2 == v) {
                        candidate(i1, attr);
                        candidate(i0, attr);
                    }
                }
                break;
            }
            default: break;
            }
        }
    }
}

constexpr std::uint32_t kEdgeFrame = 0x18 + 4 * kNeighbourRoom + 0x18;

}  // namespace

// Counts the model's (a0) edges and allocates its edge and edge-attribute arrays, unless it
// has an edge array already.
TARVO_FUNC(func_80080EF4) {
    const std::uint32_t model = arg_u32(ctx, 0);
    if (load_u32(rdram, model + kMeshEdges) != 0) return;
    StackFrame frame(ctx, kEdgeFrame);
    std::uint32_t count = 0;
    for_new_edges(rdram, ctx, model, frame.addr(0x18), [&](std::uint32_t, std::uint32_t, std::uint32_t) { ++count; });
    store_u32(rdram, model + kMeshEdges, callv(rdram, ctx, func_80080184, {count * 8}));
    store_u32(rdram, model + kMeshEdgeAttr, callv(rdram, ctx, func_80080184, {count * 4}));
    store_u32(rdram, model + kMeshEdgeCount, count);
}

// Fills the edge arrays sized by the counting pass, in the same order.
TARVO_FUNC(func_80081144) {
    const std::uint32_t model = arg_u32(ctx, 0);
    StackFrame frame(ctx, kEdgeFrame);
    std::uint32_t edges = load_u32(rdram, model + kMeshEdges), attrs = load_u32(rdram, model + kMeshEdgeAttr);
    // Never more edges than the counting pass made room for.
    std::uint32_t room = load_u32(rdram, model + kMeshEdgeCount);
    for_new_edges(rdram, ctx, model, frame.addr(0x18), [&](std::uint32_t v, std::uint32_t u, std::uint32_t attr) {
        if (room == 0 || edges == 0) return;
        --room;
        store_u32(rdram, edges, v);
        store_u32(rdram, edges + 4, u);
        edges += 8;
        store_u32(rdram, attrs, attr);
        attrs += 4;
    });
}

// Merges the point and line parts of the a2 models listed at a1 into the prepared model a0
// (slots 0-3: element parts of kinds 7, 8, 9 and a vertex list, large enough for the sum);
// each source's vertex indices are raised by the vertices merged before it. v0 = a0.
TARVO_FUNC(func_80081844) {
    const std::uint32_t dst = arg_u32(ctx, 0), sources = arg_u32(ctx, 1);
    const std::int32_t k = arg_s32(ctx, 2);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t p7 = part_record(rdram, dst, 0), p8 = part_record(rdram, dst, 1), p9 = part_record(rdram, dst, 2),
                        p5 = part_record(rdram, dst, 3);
    store_u32(rdram, p7 + kElemCount, 0);
    store_u32(rdram, p8 + kElemCount, 0);
    store_u32(rdram, p9 + kElemCount, 0);
    store_u32(rdram, p5 + kVlCount, 0);
    std::uint32_t c7 = load_u32(rdram, p7 + kElemArray), c8 = load_u32(rdram, p8 + kElemArray),
                  c9 = load_u32(rdram, p9 + kElemArray), c5 = load_u32(rdram, p5 + kVlIndices);
    std::uint32_t base = 0;
    const auto copy_elements = [&](std::uint32_t part, std::uint32_t size, std::uint32_t& cursor, std::uint32_t into,
                                   std::initializer_list<std::uint32_t> raised) {
        const std::uint32_t n = load_u32(rdram, part + kElemCount), from = load_u32(rdram, part + kElemArray);
        for (std::uint32_t e = 0; e < n; ++e) {
            for (std::uint32_t w = 0; w < size; w += 4) store_u32(rdram, cursor + w, load_u32(rdram, from + size * e + w));
            if (base != 0)
                for (std::uint32_t off : raised) store_u32(rdram, cursor + off, load_u32(rdram, cursor + off) + base);
            cursor += size;
        }
        store_u32(rdram, into + kElemCount, load_u32(rdram, into + kElemCount) + n);
    };
    for (std::int32_t i = 0; i < k; ++i) {
        const std::uint32_t src = load_u32(rdram, sources + 4 * static_cast<std::uint32_t>(i));
        const std::uint32_t m = load_u32(rdram, src + kMeshVertexCount);
        if (m == 0) continue;
        callv(rdram, ctx, func_8000C12C, {load_u32(rdram, dst + kAnchorVec) + base * 12, load_u32(rdram, src + kAnchorVec), m * 12});
        callv(rdram, ctx, func_8000C12C, {load_u32(rdram, dst + kMeshNormals) + base * 12, load_u32(rdram, src + kMeshNormals), m * 12});
        const std::int32_t slots = static_cast<std::int32_t>(load_u32(rdram, src + kPartCount));
        for (std::int32_t s = 0; s < slots; ++s) {
            const std::uint32_t slot = static_cast<std::uint32_t>(s);
            const std::uint32_t r = part_record(rdram, src, slot);
            switch (part_kind(rdram, src, slot)) {
            case kKindPoints: copy_elements(r, 12, c7, p7, {8}); break;
            case kKindPairs: copy_elements(r, 12, c8, p8, {0, 4}); break;
            case kKindPairs16: copy_elements(r, 16, c9, p9, {0, 4}); break;
            case kKindVertexList: {
                store_u32(rdram, p5 + kVlAttr, load_u32(rdram, r + kVlAttr));
                store_u32(rdram, p5 + kVlVertexAttr, load_u32(rdram, r + kVlVertexAttr));
                const std::uint32_t n = load_u32(rdram, r + kVlCount), idx = load_u32(rdram, r + kVlIndices);
                for (std::uint32_t j = 0; j < n; ++j) {
                    const std::uint32_t x = load_u32(rdram, idx + 4 * j) + base;
                    store_u32(rdram, c5, x);
                    c5 += 4;
                    const std::uint32_t attr = load_u32(rdram, dst + kMeshVertexAttr);
                    if (attr != 0) store_u32(rdram, attr + 4 * x, load_u32(rdram, r + kVlVertexAttr));
                }
                store_u32(rdram, p5 + kVlCount, load_u32(rdram, p5 + kVlCount) + n);
                break;
            }
            default: break;
            }
        }
        base += m;
    }
    store_u32(rdram, dst + kMeshVertexCount, base);
    set_ret(ctx, dst);
}
