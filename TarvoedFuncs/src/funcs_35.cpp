// Translated game functions, file 35 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_memory.hpp"
#include "game_model.hpp"

using namespace tarvo::kit;
using namespace tarvoed::memory;

// ---------------------------------------------------------------------------------------
// Object heaps: two block heaps under a module id of their own.

namespace {
constexpr std::uint32_t kObjectHeapModuleId = 0x800C09E0u, kObjectHeapCurrent = 0x800F02F8u, kObjectHeapLocked = 0x800C09F0u;
std::uint32_t object_id(const std::uint8_t* rdram) { return load_u8(rdram, kObjectHeapModuleId); }
// Creates object heap `index` of `size` bytes: a block heap (alignment byte 1, flags 0).
void create_object_heap(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t index, std::uint32_t size) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t id = object_id(rdram);
    frame.set_arg(rdram, 4, 0);
    frame.set_arg(rdram, 5, 1);
    frame.set_arg(rdram, 6, 0);
    callv(rdram, ctx, func_8009A948, {index, id, group_table(rdram, id), size});
    store_u8(rdram, kObjectHeapCurrent, static_cast<std::uint8_t>(index));
}
void select_object_heap(std::uint8_t* rdram, cpu_context* ctx) {
    callv(rdram, ctx, func_8009BE94, {object_id(rdram), load_u8(rdram, kObjectHeapCurrent), 0});
}
// The object heaps' status report (limit 5, key 0).
void object_report(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code) {
    report_error(rdram, ctx, 5, object_id(rdram), code);
}
}  // namespace

// Set-up: the module id and its group of two heaps.
TARVO_FUNC(func_8007E550) {
    StackFrame frame(ctx, 0x18);
    if (object_id(rdram) == 255) store_u8(rdram, kObjectHeapModuleId, static_cast<std::uint8_t>(callv(rdram, ctx, func_80077E90, {})));
    callv(rdram, ctx, func_8009BFE0, {object_id(rdram), 2});
}

// Creates object heap 0 of a0 bytes and makes it current.
TARVO_FUNC(func_8007E5B0) { create_object_heap(rdram, ctx, 0, arg_u32(ctx, 0)); }

// Creates object heap 1 of a0 bytes and makes it current; v0 = 1.
TARVO_FUNC(func_8007E608) {
    create_object_heap(rdram, ctx, 1, arg_u32(ctx, 0));
    set_ret(ctx, 1);
}

// Takes object heap 1 down: reset, then its memory back. The current heap stays.
TARVO_FUNC(func_8007E664) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t id = object_id(rdram);
    callv(rdram, ctx, func_8009ABDC, {1, id, group_table(rdram, id)});
    callv(rdram, ctx, func_8009ACCC, {1, object_id(rdram), group_table(rdram, object_id(rdram))});
}

// v0 = a zero-filled block of a0 bytes from the current object heap; a locked or full heap
// stops the game. The message texts of the empty report routine are not known here; it is
// called with 0 for them and the line number.
TARVO_FUNC(func_8007E6B8) {
    const std::uint32_t size = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    select_object_heap(rdram, ctx);
    std::uint32_t block = 0;
    const bool locked = load_u8(rdram, kObjectHeapLocked) != 0;
    if (!locked) block = callv(rdram, ctx, func_8009AD04, {size, 0});
    if (locked || block == 0) {
        object_report(rdram, ctx, 6);
        callv(rdram, ctx, func_800034F0, {0, 0, 188, 0});
        callv(rdram, ctx, func_800034F0, {0, 0, 188, 0});
        call_func(func_8008498C, rdram, ctx);
        return;
    }
    callv(rdram, ctx, func_800162C0, {block, 0, size});
    set_ret(ctx, block);
}

// Frees the block whose address the word at a0 holds and clears the word; a word of 0 is
// reported and nothing is freed (one caller's summary has it go on to free 0; the allocator's
// own description returns, and releasing address 0 would corrupt the free list).
TARVO_FUNC(func_8007E7A0) {
    const std::uint32_t word = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (load_u32(rdram, word) == 0) {
        object_report(rdram, ctx, 9);
        callv(rdram, ctx, func_80078054, {0});
        return;
    }
    select_object_heap(rdram, ctx);
    callv(rdram, ctx, func_8009B0AC, {load_u32(rdram, word), 0});
    store_u32(rdram, word, 0);
}

// ---------------------------------------------------------------------------------------
// Model parts: adding parts into free slots, their records and element accessors.

namespace {
using namespace tarvoed::model;

// Puts a part of `kind` into the lowest free slot of the model in a0: the kind word, the slot
// index into the word at a1, then the record from `make` (a0 = a2, a1 = `second`) into the slot.
// v0 = the record, or the slot count with nothing written when no slot is free.
void add_part(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind, tarvo::TranslatedFunc make, std::uint32_t second) {
    const std::uint32_t model = arg_u32(ctx, 0), slot_word = arg_u32(ctx, 1), count = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t slots = load_u32(rdram, model + kPartCount);
    const std::uint32_t kinds = load_u32(rdram, model + kPartKinds);
    std::uint32_t i = 0;
    while (static_cast<std::int32_t>(i) < static_cast<std::int32_t>(slots) && load_u32(rdram, kinds + 4 * i) != 0) ++i;
    if (static_cast<std::int32_t>(i) >= static_cast<std::int32_t>(slots)) return set_ret(ctx, slots);
    store_u32(rdram, kinds + 4 * i, kind);
    store_u32(rdram, slot_word, i);
    // Only the triangle-record maker reads a1 (the caller's a3); the others are given 0.
    const std::uint32_t record = callv(rdram, ctx, make, {count, second});
    store_u32(rdram, load_u32(rdram, model + kPartData) + 4 * i, record);
    set_ret(ctx, record);
}

std::uint32_t zeroed(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size) {
    return callv(rdram, ctx, func_80080184, {size});
}

// An element-part record: `count` elements of `size` bytes, no bounding box.
void make_element_part(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size) {
    const std::uint32_t count = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t record = zeroed(rdram, ctx, 12);
    store_u32(rdram, record + kElemArray, zeroed(rdram, ctx, count * size));
    store_u32(rdram, record + kElemCount, count);
    store_u32(rdram, record + kElemBox, 0xFFFFFFFFu);
    set_ret(ctx, record);
}

std::uint32_t element12(const std::uint8_t* rdram, const cpu_context* ctx) {
    return part_element(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2), 12);
}
}  // namespace

// Adds a triangle part of a2 triangles (a3 = the second count) to the model in a0.
TARVO_FUNC(func_8007F6F0) { add_part(rdram, ctx, kKindTriangles, func_8007F77C, arg_u32(ctx, 3)); }

// v0 = a triangle-part record for a0 triangles and a1 (at least 1) entries of the second count:
// index, second and normal arrays of 12 bytes a triangle, in that order, then 8 bytes an entry.
TARVO_FUNC(func_8007F77C) {
    const std::uint32_t triangles = arg_u32(ctx, 0);
    std::uint32_t second = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    if (second == 0) second = 1;
    const std::uint32_t record = zeroed(rdram, ctx, 40);
    store_u32(rdram, record + kTriIndices, zeroed(rdram, ctx, triangles * 12));
    store_u32(rdram, record + kTriSecond, zeroed(rdram, ctx, triangles * 12));
    store_u32(rdram, record + kTriNormals, zeroed(rdram, ctx, triangles * 12));
    store_u32(rdram, record + kTriExtra, zeroed(rdram, ctx, second * 8));
    store_u32(rdram, record + kTriSecondCount, second);
    store_u32(rdram, record + kTriCount, triangles);
    store_u32(rdram, record + kTriVertexListCount, 0);
    store_u32(rdram, record + kTriVertexList, 0);
    store_u32(rdram, record + kTriBox, 0xFFFFFFFFu);
    set_ret(ctx, record);
}

// The attribute word of part a1 := a2; v0 = the part record.
TARVO_FUNC(func_8007F824) {
    const std::uint32_t record = part_record(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1));
    store_u32(rdram, record + 0x00, arg_u32(ctx, 2));
    set_ret(ctx, record);
}

// The word at a2 := the attribute word of part a1, also in v0.
TARVO_FUNC(func_8007F83C) {
    const std::uint32_t value = load_u32(rdram, part_record(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)) + 0x00);
    store_u32(rdram, arg_u32(ctx, 2), value);
    set_ret(ctx, value);
}

// Adds a vertex-list part of a2 vertices.
TARVO_FUNC(func_8007F858) { add_part(rdram, ctx, kKindVertexList, func_8007F8E0, 0); }

// v0 = a vertex-list record of a0 vertex indices, no bounding box.
TARVO_FUNC(func_8007F8E0) {
    const std::uint32_t count = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t record = zeroed(rdram, ctx, 20);
    store_u32(rdram, record + kVlCount, count);
    store_u32(rdram, record + kVlIndices, zeroed(rdram, ctx, count * 4));
    store_u32(rdram, record + kVlBox, 0xFFFFFFFFu);
    set_ret(ctx, record);
}

// v0 = word +0x08 of part a1.
TARVO_FUNC(func_8007F930) { set_ret(ctx, load_u32(rdram, part_record(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)) + 0x08)); }

// Adds a point-element part (kind 7) of a2 elements.
TARVO_FUNC(func_8007F948) { add_part(rdram, ctx, kKindPoints, func_8007F9D0, 0); }

// v0 = an element-part record of a0 12-byte elements.
TARVO_FUNC(func_8007F9D0) { make_element_part(rdram, ctx, 12); }

// Element a2 of part a1: word +0x08 := a3.
TARVO_FUNC(func_8007FA28) { store_u32(rdram, element12(rdram, ctx) + 0x08, arg_u32(ctx, 3)); }

// v0 = word +0x08 of element a2 of part a1.
TARVO_FUNC(func_8007FA54) { set_ret(ctx, load_u32(rdram, element12(rdram, ctx) + 0x08)); }

// Element a2 of part a1: word +0x00 := a3.
TARVO_FUNC(func_8007FA80) { store_u32(rdram, element12(rdram, ctx) + 0x00, arg_u32(ctx, 3)); }

// f0 = the single at +0x00 of element a2 of part a1.
TARVO_FUNC(func_8007FAAC) { set_ret_f32(ctx, load_f32(rdram, element12(rdram, ctx) + 0x00)); }

// The word whose address element a2 of part a1 holds at +0x04 := a3, through the word store.
TARVO_FUNC(func_8007FAD8) {
    const std::uint32_t target = load_u32(rdram, element12(rdram, ctx) + 0x04), value = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80094C34, {target, value});
}

// Element a2 of part a1: word +0x04 := a3.
TARVO_FUNC(func_8007FB1C) { store_u32(rdram, element12(rdram, ctx) + 0x04, arg_u32(ctx, 3)); }
