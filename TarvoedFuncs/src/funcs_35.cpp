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

// ---------------------------------------------------------------------------------------
// Registered variables: masked write-back, the typed entry points of the game's list, and the
// packing of the persistent entries into the save buffer.

#include "game_registry.hpp"

namespace {
using namespace tarvoed::registry;

// Registers a0 in the game's list with size, type and flags; v0 = the low byte of the result.
void register_in_game_list(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t address, std::uint32_t size,
                           std::uint32_t type, std::uint32_t flags) {
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, flags);
    set_ret(ctx, callv(rdram, ctx, func_8007D744, {kVarList, address, size, type}) & 0xFF);
}

void copy_out(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t src, std::uint32_t n, std::uint32_t cursor) {
    callv(rdram, ctx, func_8007E220, {src, n, 1, cursor});
}
void copy_in(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t dst, std::uint32_t n, std::uint32_t cursor) {
    callv(rdram, ctx, func_8007E508, {dst, n, 1, cursor});
}

// Where the packed value of entry e comes from: its saved copy (`saved`) or the variable.
// False, after the fatal report, when its flags select neither.
bool pack_source(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t e, std::uint32_t saved, std::uint32_t& src) {
    const std::uint32_t flags = load_u16(rdram, e + kVarTypeFlags);
    if ((flags & kSavedBits) != 0) {
        src = saved;
        return true;
    }
    if ((flags & kLiveBits) != 0) {
        src = load_u32(rdram, e + kVarAddress);
        return true;
    }
    callv(rdram, ctx, func_80078054, {0});
    var_report(rdram, ctx, kErrNoSource);
    return false;
}

// The one-byte heap handle of the save buffer: 255 for no heap, else (heap & 7) + 8 x module.
std::uint8_t packed_handle(std::uint32_t h) { return static_cast<std::uint8_t>((h & 7) | ((h >> 8) << 3)); }

// Walks list L, handing every entry whose flags share a bit with the mask to `one` together
// with the address of the cursor word; v0 = the cursor's final value.
std::uint32_t walk_buffer(std::uint8_t* rdram, cpu_context* ctx, tarvo::TranslatedFunc one) {
    const std::uint32_t list = arg_u32(ctx, 0), buffer = arg_u32(ctx, 1), mask = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t cursor = frame.addr(0x18);
    store_u32(rdram, cursor, buffer);
    for (std::uint32_t e = load_u32(rdram, list); e != 0; e = load_u32(rdram, e + kVarNext))
        if ((load_u16(rdram, e + kVarTypeFlags) & mask) != 0) callv(rdram, ctx, one, {e, cursor});
    return load_u32(rdram, cursor);
}
}  // namespace

// Writes back every entry of list a0 whose flags contain all bits of the mask a1; v0 = 1.
TARVO_FUNC(func_8007DB0C) {
    const std::uint32_t list = arg_u32(ctx, 0), mask = arg_u32(ctx, 1) & 0xFFFF;
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t e = load_u32(rdram, list); e != 0; e = load_u32(rdram, e + kVarNext))
        if ((load_u16(rdram, e + kVarTypeFlags) & mask) == mask) callv(rdram, ctx, func_8007D9E4, {e});
    set_ret(ctx, 1);
}

TARVO_FUNC(func_8007DB70) { register_in_game_list(rdram, ctx, arg_u32(ctx, 0), 1, kTypeByte, arg_u32(ctx, 1) & 0xFFFF); }
TARVO_FUNC(func_8007DBAC) { register_in_game_list(rdram, ctx, arg_u32(ctx, 0), 2, kTypeHalf, arg_u32(ctx, 1) & 0xFFFF); }
TARVO_FUNC(func_8007DBE8) { register_in_game_list(rdram, ctx, arg_u32(ctx, 0), 4, kTypeWord, arg_u32(ctx, 1) & 0xFFFF); }
TARVO_FUNC(func_8007DC24) { register_in_game_list(rdram, ctx, arg_u32(ctx, 0), 4, kTypeWord, arg_u32(ctx, 1) & 0xFFFF); }
// The size is not read for a pointer.
TARVO_FUNC(func_8007DC60) { register_in_game_list(rdram, ctx, arg_u32(ctx, 0), 8, kTypePointer, arg_u32(ctx, 1) & 0xFFFF); }

TARVO_FUNC(func_8007DC9C) {
    const std::uint32_t address = arg_u32(ctx, 0), flags = arg_u32(ctx, 1) & 0xFFFF;
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_8007DC24, {address, flags}));
}

TARVO_FUNC(func_8007DCBC) {
    const std::uint32_t address = arg_u32(ctx, 0), flags = arg_u32(ctx, 1) & 0xFFFF;
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_8007DDE0, {address, 12, flags}));
}

// Unregisters a0 with flags a1 from the game's list; v0 = 1 found, 0 not. The flags are passed
// as their low halfword like every other entry point of the game's list (the routine is long
// enough for that mask).
TARVO_FUNC(func_8007DCE0) {
    const std::uint32_t address = arg_u32(ctx, 0), flags = arg_u32(ctx, 1) & 0xFFFF;
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_8007D67C, {kVarList, address, flags}) & 0xFF);
}

// v0 = the address of the saved copy of a0 with flags a1 in the game's list (the copy block for
// a block variable), 0 when it is not registered or of an unknown type.
TARVO_FUNC(func_8007DD10) {
    const std::uint32_t address = arg_u32(ctx, 0), flags = arg_u32(ctx, 1) & 0xFFFF;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = callv(rdram, ctx, func_8007D56C, {flags});
    const std::uint32_t e = callv(rdram, ctx, func_8007D63C, {kVarList, address, c});
    if (e == 0) return set_ret(ctx, 0);
    switch (load_u16(rdram, e + kVarTypeFlags) & kTypeMask) {
    case kTypeBlock: return set_ret(ctx, load_u32(rdram, e + kVarSaved));
    case kTypeByte:
    case kTypeHalf:
    case kTypeWord:
    case kTypeDouble:
    case kTypePointer: return set_ret(ctx, e + kVarSaved);
    default: return set_ret(ctx, 0);
    }
}

// Registers a block variable: a0 = address, a1 = size, a2 = flags.
TARVO_FUNC(func_8007DDE0) {
    register_in_game_list(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), kTypeBlock, arg_u32(ctx, 2) & 0xFFFF);
}

TARVO_FUNC(func_8007DE20) {
    const std::uint32_t mask = arg_u32(ctx, 0) & 0xFFFF;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8007DB0C, {kVarList, mask});
    set_ret(ctx, 1);
}

// Packs the persistent entries (mask 0xC0) of the game's list into the buffer at a0; v0 = 1.
TARVO_FUNC(func_8007DE48) {
    const std::uint32_t buffer = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8007DEA0, {kVarList, buffer, 0xC0});
    set_ret(ctx, 1);
}

// Unpacks the buffer at a0 into the saved copies of the game's list; v0 = 0 when exactly one
// byte was read, else 1.
TARVO_FUNC(func_8007DE74) {
    const std::uint32_t buffer = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_8007E268, {kVarList, buffer, 0xC0}) & 0xFF);
}

// Packs every entry of list a0 sharing a bit with mask a2 into the buffer at a1; v0 = 1.
TARVO_FUNC(func_8007DEA0) {
    walk_buffer(rdram, ctx, func_8007DEFC);
    set_ret(ctx, 1);
}

// Packs entry a0 at the cursor whose word is at a1; v0 = 1, 0 for an unknown type.
// A pointer entry whose saved copy is packed is written in the 4-byte form (handle byte, low
// 24 bits of the offset) that unpacking reads, like a live pointer: a 6-byte field here would
// shift every later field of the buffer on loading.
TARVO_FUNC(func_8007DEFC) {
    const std::uint32_t e = arg_u32(ctx, 0), cursor = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t handle = frame.addr(0x18), base = frame.addr(0x1C), handle_byte = frame.addr(0x20), offset = frame.addr(0x24);
    const std::uint32_t type = load_u16(rdram, e + kVarTypeFlags) & kTypeMask;
    switch (type) {
    case kTypeByte:
    case kTypeHalf:
    case kTypeWord:
    case kTypeDouble: {
        std::uint32_t src = 0;
        if (!pack_source(rdram, ctx, e, e + kVarSaved, src)) break;
        copy_out(rdram, ctx, src, scalar_width(type), cursor);
        break;
    }
    case kTypeBlock: {
        if (load_u32(rdram, e + kVarExtra) >= 256) {
            callv(rdram, ctx, func_800034F0, {0, 0, 277, 0});
            call_func(func_8008498C, rdram, ctx);
            break;
        }
        copy_out(rdram, ctx, e + kVarExtra + 3, 1, cursor);  // the size's low byte
        std::uint32_t src = 0;
        if (!pack_source(rdram, ctx, e, load_u32(rdram, e + kVarSaved), src)) break;
        copy_out(rdram, ctx, src, load_u32(rdram, e + kVarExtra), cursor);
        break;
    }
    case kTypePointer: {
        const std::uint32_t flags = load_u16(rdram, e + kVarTypeFlags);
        std::uint32_t h = kNoHeap, off = 0;
        if ((flags & kSavedBits) != 0) {
            h = load_u16(rdram, e + kVarExtra);
            off = load_u32(rdram, e + kVarSaved);
        } else if ((flags & kLiveBits) != 0) {
            const std::uint32_t p = load_u32(rdram, load_u32(rdram, e + kVarAddress));
            if (p != 0) {
                callv(rdram, ctx, func_8009BCA0, {p, handle, base});
                h = load_u16(rdram, handle);
                off = h != kNoHeap ? p - load_u32(rdram, base) : p;
            }
        } else {
            callv(rdram, ctx, func_80078054, {0});
            var_report(rdram, ctx, kErrNoSource);
            break;
        }
        store_u8(rdram, handle_byte, packed_handle(h));
        store_u32(rdram, offset, off);
        copy_out(rdram, ctx, handle_byte, 1, cursor);
        copy_out(rdram, ctx, offset + 1, 3, cursor);
        break;
    }
    default: return set_ret(ctx, 0);
    }
    set_ret(ctx, 1);
}

// Copies a1 x a2 bytes (a signed count, nothing when not positive) from a0 to the cursor whose
// word is at a3, advancing it.
TARVO_FUNC(func_8007E220) {
    const std::uint32_t src = arg_u32(ctx, 0), cursor = arg_u32(ctx, 3);
    const std::int32_t n = static_cast<std::int32_t>(arg_u32(ctx, 1) * arg_u32(ctx, 2));
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t at = load_u32(rdram, cursor);
        store_u8(rdram, at, load_u8(rdram, src + static_cast<std::uint32_t>(i)));
        store_u32(rdram, cursor, at + 1);
    }
}

// Unpacks the entries of list a0 sharing a bit with mask a2 from the buffer at a1; v0 = 0
// when the cursor moved by exactly one byte, else 1.
TARVO_FUNC(func_8007E268) {
    const std::uint32_t buffer = arg_u32(ctx, 1);
    const std::uint32_t end = walk_buffer(rdram, ctx, func_8007E2DC);
    set_ret(ctx, end == buffer + 1 ? 0 : 1);
}

// Unpacks entry a0 from the cursor whose word is at a1 into its saved copy; v0 = 1, 0 for an
// unknown type.
TARVO_FUNC(func_8007E2DC) {
    const std::uint32_t e = arg_u32(ctx, 0), cursor = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t byte = frame.addr(0x18);
    const std::uint32_t type = load_u16(rdram, e + kVarTypeFlags) & kTypeMask;
    switch (type) {
    case kTypeByte:
    case kTypeHalf:
    case kTypeWord:
    case kTypeDouble: copy_in(rdram, ctx, e + kVarSaved, scalar_width(type), cursor); break;
    case kTypeBlock: {
        copy_in(rdram, ctx, byte, 1, cursor);
        const std::uint32_t n = load_u8(rdram, byte);
        if (load_u32(rdram, e + kVarSaved) == 0) {
            callv(rdram, ctx, func_8009BE94, {var_id(rdram), load_u8(rdram, kVarHeapCurrent), 0});
            const std::uint32_t block = callv(rdram, ctx, func_8009AD04, {n, 0});
            if (block == 0) {
                store_u32(rdram, e + kVarSaved, 0);
                var_report(rdram, ctx, kErrNoRoom);
            } else {
                store_u32(rdram, e + kVarSaved, block);
                store_u32(rdram, e + kVarExtra, n);
            }
        }
        if (load_u32(rdram, e + kVarExtra) == n)
            copy_in(rdram, ctx, load_u32(rdram, e + kVarSaved), n, cursor);
        else
            var_report(rdram, ctx, kErrSizeChanged);
        break;
    }
    case kTypePointer: {
        copy_in(rdram, ctx, byte, 1, cursor);
        const std::uint32_t c = load_u8(rdram, byte);
        store_u16(rdram, e + kVarExtra, static_cast<std::uint16_t>(c == 255 ? kNoHeap : ((c >> 3) << 8) | (c & 7)));
        store_u32(rdram, e + kVarSaved, 0);
        copy_in(rdram, ctx, e + kVarSaved + 1, 3, cursor);
        break;
    }
    default: return set_ret(ctx, 0);
    }
    set_ret(ctx, 1);
}

// Copies a1 x a2 bytes (signed count) from the cursor whose word is at a3 to a0, advancing it.
TARVO_FUNC(func_8007E508) {
    const std::uint32_t dst = arg_u32(ctx, 0), cursor = arg_u32(ctx, 3);
    const std::int32_t n = static_cast<std::int32_t>(arg_u32(ctx, 1) * arg_u32(ctx, 2));
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t at = load_u32(rdram, cursor);
        store_u8(rdram, dst + static_cast<std::uint32_t>(i), load_u8(rdram, at));
        store_u32(rdram, cursor, at + 1);
    }
}

// ---------------------------------------------------------------------------------------
// View culling: sphere and box tests against the camera's near distance, the far distance
// with its fade band and four side planes, and the fade factor they leave.

#include <bit>

#include "game_transform.hpp"

namespace {
namespace cull {
namespace x = tarvoed::xform;
constexpr std::uint32_t kFar = 0x800C0A00u, kFadeRange = 0x800C0A04u, kFadeRangeInv = 0x800C0A08u, kFade = 0x800DCE10u;
constexpr std::uint32_t kWorldNormals = 0x800CA130u, kViewDir = 0x800CA160u, kEye = 0x800CA16Cu;
constexpr std::uint32_t kViewCamera = 0x68, kCamTransform = 0x0C, kCamNear = 0x6C;
// Side planes 0-3: normal and distance offsets in the camera node.
constexpr std::uint32_t kPlaneNormal[4] = {0xA8, 0x98, 0xB8, 0xC8};
constexpr std::uint32_t kPlaneDist[4] = {0xA4, 0xB4, 0xC4, 0xD4};
constexpr std::uint32_t kInside0 = 0x01, kBeyondNear = 0x10, kNoFade = 0x20, kTested = 0x40;

std::uint32_t camera_node(const std::uint8_t* rdram, std::uint32_t view) {
    return load_u32(rdram, load_u32(rdram, view + kViewCamera));
}
float f(const std::uint8_t* rdram, std::uint32_t a) { return load_f32(rdram, a); }
void fade(std::uint8_t* rdram, float v) { store_f32(rdram, kFade, v); }
}  // namespace cull
}  // namespace

TARVO_FUNC(func_8007E830) { set_ret_f32(ctx, load_f32(rdram, cull::kFar)); }
TARVO_FUNC(func_8007E83C) { store_f32(rdram, cull::kFar, f12_f32(ctx)); }
TARVO_FUNC(func_8007E848) { set_ret_f32(ctx, load_f32(rdram, cull::kFadeRange)); }

// Sets the fade band; a non-zero band (or NaN) also sets its reciprocal, which f0 answers.
TARVO_FUNC(func_8007E854) {
    const float range = f12_f32(ctx);
    store_f32(rdram, cull::kFadeRange, range);
    if (c_eq(range, 0.0f)) return set_ret_f32(ctx, 0.0f);
    const float inv = 1.0f / range;
    store_f32(rdram, cull::kFadeRangeInv, inv);
    set_ret_f32(ctx, inv);
}

TARVO_FUNC(func_8007E890) { set_ret_f32(ctx, load_f32(rdram, cull::kFade)); }

// Sphere test of the centre a1 (object space) and radius a2 (bits) carried into camera space
// by the transform a3, with the incoming flags at sp+0x14: v0 = 0 (culled) or the new flags.
TARVO_FUNC(func_8007E89C) {
    using namespace cull;
    const std::uint32_t view = arg_u32(ctx, 0), centre = arg_u32(ctx, 1), t = arg_u32(ctx, 3);
    float r = std::bit_cast<float>(arg_u32(ctx, 2));
    const std::uint32_t incoming = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t p_at = frame.addr(0x20);
    if (load_u32(rdram, t + x::kKind) >= 4) {
        callv(rdram, ctx, func_8007D108, {t});
        r = r * ret_f32(ctx);
    }
    const std::uint32_t node = camera_node(rdram, view);
    callv(rdram, ctx, func_8007A988, {p_at, t, centre});
    const float px = f(rdram, p_at), py = f(rdram, p_at + 4), pz = f(rdram, p_at + 8);
    std::uint32_t flags = incoming | kTested;
    const float near_d = f(rdram, node + kCamNear);
    if ((incoming & kBeyondNear) == 0) {
        if (near_d > pz + r) return set_ret(ctx, 0);
        if (pz - r > near_d) flags |= kBeyondNear;
    }
    const float far_d = f(rdram, kFar), range = f(rdram, kFadeRange);
    if (flags & kNoFade) {
        fade(rdram, 1.0f);
    } else if (c_eq(far_d, 0.0f)) {
        flags |= kNoFade;
        fade(rdram, 1.0f);
    } else {
        const float d = pz - r;
        if (d > far_d) {
            fade(rdram, 0.0f);
            return set_ret(ctx, 0);
        }
        if (d > far_d - range)
            fade(rdram, 1.0f - (((pz - r) - far_d) + range) * f(rdram, kFadeRangeInv));
        else {
            flags |= kNoFade;
            fade(rdram, 1.0f);
        }
    }
    for (std::uint32_t k = 0; k < 4; ++k) {
        if (flags & (kInside0 << k)) continue;
        const std::uint32_t n = node + kPlaneNormal[k];
        const float dist = f(rdram, node + kPlaneDist[k]);
        const float s = (f(rdram, n) * px + f(rdram, n + 4) * py) + f(rdram, n + 8) * pz;
        if (s > r + dist) return set_ret(ctx, 0);
        if (s < dist - r) flags |= kInside0 << k;
    }
    set_ret(ctx, flags);
}

// The world-space data of the box test for the view a0, and the far distance a1 (bits).
TARVO_FUNC(func_8007EC00) {
    using namespace cull;
    const std::uint32_t view = arg_u32(ctx, 0), far_bits = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x88);
    const std::uint32_t inv = frame.addr(0x20);
    const std::uint32_t node = camera_node(rdram, view);
    // The report routine is empty; its text addresses are not needed to keep the call.
    if (load_u32(rdram, node + kCamTransform) > 3) callv(rdram, ctx, func_800047A0, {0, 0, 281});
    callv(rdram, ctx, func_8007AC90, {inv, node + kCamTransform});
    const x::Mat3 m = x::load_mat(rdram, inv + x::kRotAux);
    const auto turn = [&](std::uint32_t out, const x::Vec3& v) { x::store_vec(rdram, out, x::mul(m, v)); };
    turn(kViewDir, {0.0f, 0.0f, -1.0f});
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, kEye + i, load_u32(rdram, inv + x::kPos + i));
    for (std::uint32_t k = 0; k < 4; ++k) turn(kWorldNormals + 12 * k, x::load_vec(rdram, node + kPlaneNormal[k]));
    store_u32(rdram, kFar, far_bits);
}

// The sphere test with the transform the game currently draws with.
TARVO_FUNC(func_8007EF44) {
    const std::uint32_t view = arg_u32(ctx, 0), centre = arg_u32(ctx, 1), radius = arg_u32(ctx, 2);
    const std::uint32_t incoming = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t t = callv(rdram, ctx, func_800A01B0, {});
    frame.set_arg(rdram, 5, incoming);
    callv(rdram, ctx, func_8007E89C, {view, centre, radius, t});
}

// Box test of the world-space box a1..a2 with the incoming flags a3: v0 = 0 (culled) or the
// new flags.
TARVO_FUNC(func_8007EFB4) {
    using namespace cull;
    const std::uint32_t view = arg_u32(ctx, 0), lo = arg_u32(ctx, 1), hi = arg_u32(ctx, 2), incoming = arg_u32(ctx, 3);
    const std::uint32_t node = camera_node(rdram, view);
    const x::Vec3 eye = x::load_vec(rdram, kEye), a = x::load_vec(rdram, lo), b = x::load_vec(rdram, hi);
    const x::Vec3 L{a.x - eye.x, a.y - eye.y, a.z - eye.z}, H{b.x - eye.x, b.y - eye.y, b.z - eye.z};
    const auto lo_of = [](float p, float q) { return q < p ? q : p; };
    const auto hi_of = [](float p, float q) { return q > p ? q : p; };
    const auto mn = [&](const x::Vec3& u) {
        return (lo_of(L.y * u.y, H.y * u.y) + lo_of(L.x * u.x, H.x * u.x)) + lo_of(L.z * u.z, H.z * u.z);
    };
    const auto mx = [&](const x::Vec3& u) {
        return (hi_of(L.y * u.y, H.y * u.y) + hi_of(L.x * u.x, H.x * u.x)) + hi_of(L.z * u.z, H.z * u.z);
    };
    std::uint32_t flags = incoming | kTested;
    const x::Vec3 dir = x::load_vec(rdram, kViewDir);
    const float neg_near = -f(rdram, node + kCamNear);
    if ((incoming & kBeyondNear) == 0) {
        if (mn(dir) > neg_near) return set_ret(ctx, 0);
        if (mx(dir) < neg_near) flags |= kBeyondNear;
    }
    const float far_d = f(rdram, kFar);
    if (flags & kNoFade) {
        fade(rdram, 1.0f);
    } else if (far_d == 0.0f) {
        flags |= kNoFade;
        fade(rdram, 1.0f);
    } else {
        const float nearest = -mx(dir);
        if (nearest > far_d) return set_ret(ctx, 0);
        const float start = far_d - f(rdram, kFadeRange);
        if (nearest > start)
            fade(rdram, 1.0f - (nearest - start) * f(rdram, kFadeRangeInv));
        else {
            flags |= kNoFade;
            fade(rdram, 1.0f);
        }
    }
    for (std::uint32_t k = 0; k < 4; ++k) {
        if (flags & (kInside0 << k)) continue;
        const x::Vec3 n = x::load_vec(rdram, kWorldNormals + 12 * k);
        const float dist = f(rdram, node + kPlaneDist[k]);
        if (mn(n) > dist) return set_ret(ctx, 0);
        if (mx(n) < dist) flags |= kInside0 << k;
    }
    set_ret(ctx, flags);
}
