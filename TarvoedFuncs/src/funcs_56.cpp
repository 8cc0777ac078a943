// Translated game functions, file 56 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_calls.hpp"
#include "game_overlay_boot.hpp"

#include <cstdint>

using namespace tarvoed::calls;
using namespace tarvoed::boot_screens;

// The boot text renderer: 16 x 16 glyphs with a one-pixel drop shadow, written by the CPU into a
// 640-pixel-wide picture at the text cursor.

namespace {

// Draws glyph code `code` at the cursor (out-of-range codes drawn as `replacement`) and advances it.
void draw_glyph(std::uint8_t* rdram, std::uint32_t code, std::uint16_t colour, std::uint16_t shadow,
                std::uint32_t replacement) {
    const std::uint32_t cursor = load_u32(rdram, kCursor);
    if (code == 1) {
        store_u32(rdram, kCursor, cursor + 10);
        return;
    }
    if (code < 15 || code > 65) code = replacement;
    std::uint32_t row = load_u32(rdram, kGlyphBase) + 32 * code - 480;
    std::uint32_t pixel = cursor;
    for (int r = 0; r < 16; ++r) {
        const std::uint16_t bits = load_u16(rdram, row);
        for (int b = 15; b >= 0; --b) {
            if (bits & (1u << b)) {
                store_u16(rdram, pixel, colour);
                store_u16(rdram, pixel + 1282, shadow);
            }
            if (b != 0) pixel += 2;
        }
        pixel += 1250;
        row += 2;
    }
    store_u32(rdram, kCursor, cursor + 32);
}

}  // namespace

// One glyph; an unknown code draws code 59.
TARVO_FUNC(func_800F3FE8) {
    draw_glyph(rdram, arg_u32(ctx, 0) & 0xFFu, static_cast<std::uint16_t>(arg_u32(ctx, 1)),
               static_cast<std::uint16_t>(arg_u32(ctx, 2)), 59);
}

// Up to a1 glyph codes, stopping at a 0 byte.
TARVO_FUNC(func_800F4088) {
    const std::uint32_t text = arg_u32(ctx, 0), max = arg_u32(ctx, 1), colour = arg_u32(ctx, 2),
                        shadow = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    for (std::uint32_t i = 0; i < max; ++i) {
        const std::uint8_t code = load_u8(rdram, text + i);
        if (code == 0) break;
        callv(rdram, ctx, func_800F3FE8, {code, colour, shadow});
    }
}

// Exactly a1 glyph codes; a 0 byte is drawn blank.
TARVO_FUNC(func_800F4100) {
    const std::uint32_t text = arg_u32(ctx, 0), count = arg_u32(ctx, 1), colour = arg_u32(ctx, 2),
                        shadow = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    for (std::uint32_t i = 0; i < count; ++i)
        callv(rdram, ctx, func_800F4174, {load_u8(rdram, text + i), colour, shadow});
}

// One glyph; an unknown code draws the blank glyph.
TARVO_FUNC(func_800F4174) {
    draw_glyph(rdram, arg_u32(ctx, 0) & 0xFFu, static_cast<std::uint16_t>(arg_u32(ctx, 1)),
               static_cast<std::uint16_t>(arg_u32(ctx, 2)), 15);
}

// Stop screen for TV type 0: two lines of text on a black picture, then the thread idles for good.
TARVO_FUNC(func_800F4214) {
    const std::uint32_t retrace_q = arg_u32(ctx, 0);
    const std::uint32_t tv = load_u32(rdram, kTvType);
    if (tv != 0) {
        set_ret(ctx, tv);
        return;
    }
    StackFrame frame(ctx, 0x20);
    const std::uint32_t slot = frame.addr(0x18);
    constexpr std::uint32_t kPicture = 0x80300000u;
    callv(rdram, ctx, osViSetMode_tarvo, {0x8001B270u});
    vi_black(rdram, ctx, 1);
    callv(rdram, ctx, func_800F3E00, {0x80200000u});
    for (std::uint32_t i = 0; i < kPictureWords; ++i) store_u32(rdram, kPicture + 4 * i, 0);
    callv(rdram, ctx, osViSwapBuffer_tarvo, {kPicture});
    vi_black(rdram, ctx, 0);
    store_u32(rdram, kCursor, pixel_at(kPicture, 48, 220));
    callv(rdram, ctx, func_800F4088, {0x800FD4B8u, 33, 0xCE73, 0x52BF});
    store_u32(rdram, kCursor, pixel_at(kPicture, 208, 260));
    callv(rdram, ctx, func_800F4088, {0x800FD4DCu, 14, 0xCE73, 0x52BF});
    call_func(os_noop_entry, rdram, ctx);
    callv(rdram, ctx, osRecvMesg_tarvo, {retrace_q, slot, 1});
    idle_loop(rdram);
}

// ---------------------------------------------------------------------------------------
// Object builders over the resource table: kinds 2, 12, 13, 14 and 77 to 80. Each returns the
// resident object of its key when there is one; most register a new object before building its
// parts, so that a reference back to it finds it.

#include "game_builders.hpp"

using namespace tarvoed::builders;

namespace {

// Kind-14 node and kind-13 head links.
constexpr std::uint32_t kNodeNext = 0x00, kNodePrev = 0x04, kNodeOwner = 0x08;
constexpr std::uint32_t kHeadFirst = 0x00, kHeadLast = 0x04, kHeadCount = 0x08;
// Divisor of the kind-12 positions and scale.
constexpr std::uint32_t kPositionScale = 0x800C3D30u;
constexpr std::uint32_t kPlacementCheck = 0x800E1A80u;

}  // namespace

// A new kind-14 node: links cleared, its own child list head at +0x18; 0 when the heap is full.
TARVO_FUNC(func_800F4B20) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t node = heap_block(rdram, ctx, 28);
    if (node == 0) return set_ret(ctx, 0);
    store_u32(rdram, node + kNodeNext, 0);
    store_u32(rdram, node + kNodePrev, 0);
    store_u32(rdram, node + kNodeOwner, 0);
    call_func(func_80058BB0, rdram, ctx);
    store_u32(rdram, node + 0x18, ret_u32(ctx));
    set_ret(ctx, node);
}

// A new 12-byte list head (first, last, count cleared); 0 when the heap is full.
TARVO_FUNC(func_800F4B6C) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t head = heap_block(rdram, ctx, 12);
    if (head != 0) {
        store_u32(rdram, head + kHeadFirst, 0);
        store_u32(rdram, head + kHeadLast, 0);
        store_u32(rdram, head + kHeadCount, 0);
    }
    set_ret(ctx, head);
}

// Kind 14: a node with its kind-12 record, filed in the owning head a1 with its children.
TARVO_FUNC(func_800F4BAC) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, head = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    if (const std::uint32_t r = resident(rdram, ctx, 14, id); r != 0) return set_ret(ctx, r);
    const std::uint32_t raw = load_def(rdram, ctx, 14, id, 12);
    const std::uint32_t record = callv(rdram, ctx, func_800F4F50, {load_u16(rdram, raw + 0)});
    if (record == 0) {
        release(rdram, ctx, raw);
        return set_ret(ctx, 0);
    }
    call_func(func_800F4B20, rdram, ctx);
    const std::uint32_t node = ret_u32(ctx);
    if (node == 0) {
        // The heap is full (its check has reported it): nothing to link.
        release(rdram, ctx, raw);
        return set_ret(ctx, 0);
    }
    register_object(rdram, ctx, 14, id, node);
    store_u32(rdram, node + 0x0C, record);
    const std::uint16_t word_id = load_u16(rdram, raw + 10);
    store_u32(rdram, node + 0x10, word_id == kNone ? 0 : first_word(rdram, ctx, 92, word_id));

    // Out of any list it is in.
    const std::uint32_t next = load_u32(rdram, node + kNodeNext), prev = load_u32(rdram, node + kNodePrev);
    const std::uint32_t owner = load_u32(rdram, node + kNodeOwner);
    if (prev != 0) store_u32(rdram, prev + kNodeNext, next);
    else if (owner != 0) store_u32(rdram, owner + kHeadFirst, next);
    if (next != 0) store_u32(rdram, next + kNodePrev, prev);
    else if (owner != 0) store_u32(rdram, owner + kHeadLast, prev);
    if (owner != 0) store_u32(rdram, owner + kHeadCount, load_u32(rdram, owner + kHeadCount) - 1);
    store_u32(rdram, node + kNodeNext, 0);
    store_u32(rdram, node + kNodePrev, 0);
    store_u32(rdram, node + kNodeOwner, 0);
    // At the end of the owning head.
    store_u32(rdram, node + kNodeOwner, head);
    const std::uint32_t last = load_u32(rdram, head + kHeadLast);
    store_u32(rdram, node + kNodePrev, last);
    if (load_u32(rdram, head + kHeadFirst) != 0) store_u32(rdram, last + kNodeNext, node);
    else store_u32(rdram, head + kHeadFirst, node);
    store_u32(rdram, head + kHeadLast, node);
    store_u32(rdram, head + kHeadCount, load_u32(rdram, head + kHeadCount) + 1);

    const std::uint32_t count = load_u16(rdram, raw + 8);
    if (count != 0) {
        const std::uint32_t ids = load_def(rdram, ctx, 91, load_u16(rdram, raw + 2), 2 * count);
        const std::uint32_t halves = load_def(rdram, ctx, 93, load_u16(rdram, raw + 6), 2 * count);
        const std::uint32_t words = load_def(rdram, ctx, 92, load_u16(rdram, raw + 4), 4 * count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint16_t child_id = load_u16(rdram, ids + 2 * i);
            if (child_id == kNone) continue;
            const std::uint32_t child = callv(rdram, ctx, func_800F4BAC, {child_id, head});
            if (child != 0)
                callv(rdram, ctx, func_80045688, {node, child, load_u32(rdram, words + 4 * i), load_u16(rdram, halves + 2 * i)});
        }
        release(rdram, ctx, words);
        release(rdram, ctx, halves);
        release(rdram, ctx, ids);
    }
    release(rdram, ctx, raw);
    set_ret(ctx, node);
}

// Kind 13: a head holding the kind-14 nodes of its list.
TARVO_FUNC(func_800F4E50) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x28);
    if (const std::uint32_t r = resident(rdram, ctx, 13, id); r != 0) return set_ret(ctx, r);
    call_func(func_800F4B6C, rdram, ctx);
    const std::uint32_t head = ret_u32(ctx);
    if (head == 0) return set_ret(ctx, 0);  // the heap is full (its check has reported it)
    const std::uint32_t raw = register_def(rdram, ctx, 13, id, head, 4);
    const std::uint16_t list_id = load_u16(rdram, raw + 0);
    if (list_id != kNone) {
        const std::uint32_t count = load_u16(rdram, raw + 2);
        const std::uint32_t list = load_def(rdram, ctx, 91, list_id, 2 * count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint16_t entry = load_u16(rdram, list + 2 * i);
            if (entry != kNone) callv(rdram, ctx, func_800F4BAC, {entry, head});
        }
        release(rdram, ctx, list);
    }
    release(rdram, ctx, raw);
    set_ret(ctx, head);
}

// Kind 12: a placed position and scale, or 0 when the placement check skips the object.
TARVO_FUNC(func_800F4F50) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x38);
    if (const std::uint32_t r = resident(rdram, ctx, 12, id); r != 0) return set_ret(ctx, r);
    const std::uint32_t raw = load_def(rdram, ctx, 12, id, 10);
    const float k = load_f32(rdram, kPositionScale);
    const std::uint32_t pos = frame.addr(0x18);
    for (std::uint32_t i = 0; i < 3; ++i) store_f32(rdram, pos + 4 * i, static_cast<float>(load_s16(rdram, raw + 2 + 2 * i)) / k);
    const std::uint16_t ref = load_u16(rdram, raw + 8);
    call_func(func_8003F8D8, rdram, ctx);
    if (ret_u32(ctx) != 0 && ref == kNone) {
        const std::uint32_t item = callv(rdram, ctx, func_8009E408, {load_u32(rdram, kPlacementCheck), pos});
        if ((callv(rdram, ctx, func_8009F2C8, {item}) & 0xFFu) != 0) {
            release(rdram, ctx, raw);
            return set_ret(ctx, 0);
        }
    }
    call_func(func_80058FA0, rdram, ctx);
    const std::uint32_t record = ret_u32(ctx);
    call_func(func_80058FE0, rdram, ctx);
    register_object(rdram, ctx, 12, id, record);
    for (std::uint32_t i = 0; i < 3; ++i) store_u32(rdram, record + 4 * i, load_u32(rdram, pos + 4 * i));
    store_f32(rdram, record + 0x0C, static_cast<float>(load_s16(rdram, raw + 0)) / k);
    std::uint32_t value = 0;
    if (ref != kNone) {
        const std::uint32_t type = callv(rdram, ctx, func_800F80D4, {ref});
        value = callv(rdram, ctx, func_80035F00, {load_u32(rdram, type + 4)});
    }
    store_u32(rdram, record + 0x10, value);
    release(rdram, ctx, raw);
    set_ret(ctx, record);
}

// Kind 80: the resident record, or a new one holding the value list and a cell with it.
TARVO_FUNC(func_800F5778) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    if (const std::uint32_t r = resident(rdram, ctx, 80, id); r != 0) return set_ret(ctx, r);
    const std::uint32_t record = heap_block(rdram, ctx, 8);
    const std::uint32_t list = callv(rdram, ctx, func_800F5B84, {id});
    store_u32(rdram, record + 0, list);
    const std::uint32_t cell = heap_block(rdram, ctx, 4);
    store_u32(rdram, cell, load_u32(rdram, list));
    store_u32(rdram, record + 4, cell);
    register_object(rdram, ctx, 80, id, record);
    set_ret(ctx, record);
}

// Kind 77: a list of kind-2 records with the one its definition names.
TARVO_FUNC(func_800F5818) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t raw = load_def(rdram, ctx, 77, id, 8);
    const std::uint32_t count = load_u16(rdram, raw + 4);
    if (count == 0) {
        release(rdram, ctx, raw);
        return set_ret(ctx, 0);
    }
    const std::uint32_t record = callv(rdram, ctx, func_80044A40, {load_u16(rdram, raw + 6) != 0 ? 1u : 0u});
    store_u32(rdram, record + 4, count);
    store_u32(rdram, record + 0, callv(rdram, ctx, func_800F58FC, {load_u16(rdram, raw + 0), count}));
    const std::uint16_t kind2 = load_u16(rdram, raw + 2);
    if (kind2 == kNone) {
        store_u32(rdram, record + 8, load_u32(rdram, record + 0));
    } else {
        const std::uint32_t r = callv(rdram, ctx, func_800F59B4, {kind2, 0});
        store_u32(rdram, record + 8, r);
        if (r == 0) assertion_stop(rdram, ctx, 1400);
    }
    release(rdram, ctx, raw);
    set_ret(ctx, record);
}

// Kind 78: count 12-byte entries, each a kind-2 record built in place.
TARVO_FUNC(func_800F58FC) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, count = arg_u32(ctx, 1) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t list = callv(rdram, ctx, func_8004482C, {count});
    const std::uint32_t ids = load_def(rdram, ctx, 78, id, 2 * count);
    for (std::uint32_t i = 0; i < count; ++i) callv(rdram, ctx, func_800F59B4, {load_u16(rdram, ids + 2 * i), list + 12 * i});
    release(rdram, ctx, ids);
    set_ret(ctx, list);
}

// Kind 2: the resident record, else a1 filled and registered (0 when a1 is 0).
TARVO_FUNC(func_800F59B4) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, record = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    if (const std::uint32_t r = resident(rdram, ctx, 2, id); r != 0) return set_ret(ctx, r);
    if (record == 0) return set_ret(ctx, 0);
    const std::uint32_t raw = register_def(rdram, ctx, 2, id, record, 6);
    const std::uint32_t count = load_u16(rdram, raw + 4);
    store_u8(rdram, record + 8, static_cast<std::uint8_t>(count));
    if (count != 0) store_u32(rdram, record + 0, callv(rdram, ctx, func_800F5A70, {load_u16(rdram, raw + 2), count & 0xFFu}));
    const std::uint16_t kind80 = load_u16(rdram, raw + 0);
    if (kind80 != kNone) store_u32(rdram, record + 4, callv(rdram, ctx, func_800F5B84, {kind80}));
    release(rdram, ctx, raw);
    set_ret(ctx, record);
}

// Kind 79: count words, each the value list of a kind-80 definition.
TARVO_FUNC(func_800F5A70) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, count = arg_u32(ctx, 1) & 0xFFu;
    StackFrame frame(ctx, 0x28);
    const std::uint32_t list = callv(rdram, ctx, func_800448AC, {count});
    const std::uint32_t ids = load_def(rdram, ctx, 79, id, 2 * count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t kind80 = load_u16(rdram, ids + 2 * i);
        std::uint32_t values = 0;
        if (const std::uint32_t r = resident(rdram, ctx, 80, kind80); r != 0) {
            values = load_u32(rdram, load_u32(rdram, r + 0));
        } else {
            const std::uint32_t def = load_def(rdram, ctx, 80, kind80, 4);
            const std::int16_t n = load_s16(rdram, def + 2);
            if (n != 0) values = callv(rdram, ctx, func_800F5BFC, {load_u16(rdram, def + 0), static_cast<std::uint32_t>(n)});
            release(rdram, ctx, def);
        }
        store_u32(rdram, list + 4 * i, values);
    }
    release(rdram, ctx, ids);
    set_ret(ctx, list);
}

// Kind 80 as a one-entry list holding its value list (an entry of 0 for a count of 0).
TARVO_FUNC(func_800F5B84) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t list = callv(rdram, ctx, func_800448AC, {1});
    const std::uint32_t raw = load_def(rdram, ctx, 80, id, 4);
    const std::int16_t n = load_s16(rdram, raw + 2);
    store_u32(rdram, list, n != 0 ? callv(rdram, ctx, func_800F5BFC, {load_u16(rdram, raw + 0), static_cast<std::uint32_t>(n)}) : 0u);
    release(rdram, ctx, raw);
    set_ret(ctx, list);
}

// ---------------------------------------------------------------------------------------
// Classes, instances and typed variable slots.

namespace {

constexpr std::uint32_t kSlotValue = 0x800FDDF0u, kSlotValueId = 0x800FDDF2u;

// A list value at d: element type, element count (a byte) and `clear` elements of `width` bytes
// set to `fill`.
void list_value(std::uint8_t* rdram, std::uint32_t d, std::uint32_t type, std::uint32_t raw, std::int32_t loops,
                std::uint32_t width, std::uint32_t fill) {
    store_u32(rdram, d + 0, type);
    store_u8(rdram, d + 4, static_cast<std::uint8_t>(raw));
    for (std::int32_t i = 0; i < loops; ++i)
        for (std::uint32_t k = 0; k < width; k += 4) store_u32(rdram, d + 8 + width * static_cast<std::uint32_t>(i) + k, fill);
}

std::uint32_t type_node_value(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t id) {
    const std::uint32_t type = callv(rdram, ctx, func_800F80D4, {id});
    return callv(rdram, ctx, func_80035F00, {load_u32(rdram, type + 4)});
}

void copy_three_words(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t d, std::uint32_t kind, std::uint32_t id) {
    const std::uint32_t raw = load_def(rdram, ctx, kind, id, 12);
    for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, d + k, load_u32(rdram, raw + k));
    release(rdram, ctx, raw);
}

// The class storage record of an instance (through its storage record's first word).
std::uint32_t class_storage(const std::uint8_t* rdram, std::uint32_t instance) {
    return load_u32(rdram, load_u32(rdram, load_u32(rdram, instance + 0x0C)));
}

// Both slot setters: the destination in the storage block `base_of` chooses, then the decoder.
template <typename Base>
void set_slot(std::uint8_t* rdram, cpu_context* ctx, Base base_of) {
    const std::uint32_t instance = arg_u32(ctx, 0), slot = arg_u32(ctx, 1), type = arg_u32(ctx, 2) & 0xFFFFu,
                        raw = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t storage = class_storage(rdram, instance);
    const std::uint32_t table = load_u32(rdram, storage + 4);
    const std::uint32_t base = base_of(instance, storage);
    std::uint32_t dest;
    if ((type & 0x8000u) == 0) {
        const std::uint32_t entry = table + 16 * (slot & 0xFFu);
        store_u32(rdram, entry + 4, type);
        dest = base + load_u32(rdram, entry + 0);
    } else {
        const std::uint32_t rec = load_def(rdram, ctx, 158, raw & 0xFFFFu, 8);
        const std::uint32_t entry = table + 16 * load_u16(rdram, rec + 4);
        const std::uint32_t list = base + load_u32(rdram, entry + 0);
        const std::uint32_t width = load_u32(rdram, list) == 11 ? 12 : 4;
        dest = list + 8 + width * load_u16(rdram, rec + 6);
        store_u32(rdram, kSlotValue, load_u32(rdram, rec + 0));
        release(rdram, ctx, rec);
    }
    callv(rdram, ctx, func_800F4300, {dest, type, raw});
}

}  // namespace

// Decodes a typed raw value into the destination a0 by its type code a1.
TARVO_FUNC(func_800F4300) {
    const std::uint32_t d = arg_u32(ctx, 0), code = arg_u32(ctx, 1) & 0xFFFFu, raw = arg_u32(ctx, 2);
    const std::uint32_t r = raw & 0xFFFFu;
    const std::int32_t rs = static_cast<std::int16_t>(raw);
    StackFrame frame(ctx, 0x28);
    switch (code) {
    case 0: case 1: case 2: store_u8(rdram, d, static_cast<std::uint8_t>(r)); break;
    case 3: case 4: store_u16(rdram, d, static_cast<std::uint16_t>(r)); break;
    case 5: store_u32(rdram, d, first_word(rdram, ctx, 103, r)); break;
    case 6: case 16: store_u32(rdram, d, first_word(rdram, ctx, 104, r)); break;
    case 7: store_u32(rdram, d, first_word(rdram, ctx, 105, r)); break;
    case 8: store_u32(rdram, d, r == kNone ? 0 : callv(rdram, ctx, func_800F4F50, {r})); break;
    case 9: store_u32(rdram, d, r == kNone ? 0 : type_node_value(rdram, ctx, r)); break;
    case 10:
        store_u8(rdram, d, 0);
        store_u8(rdram, d + 1, static_cast<std::uint8_t>(r));
        break;
    case 11: copy_three_words(rdram, ctx, d, 106, r); break;
    case 12: store_u32(rdram, d, r == kNone ? 0 : callv(rdram, ctx, func_800F59B4, {r, 0})); break;
    case 13:
        if (r == kNone) {
            store_u32(rdram, d, 0);
        } else {
            const std::uint32_t node = callv(rdram, ctx, func_800F69E0, {r, 0});
            store_u32(rdram, d, node);
            if (node == 0) link_later(rdram, ctx, d, 5, r);
        }
        break;
    case 14: store_u32(rdram, d, static_cast<std::uint32_t>(rs)); break;
    case 17: store_u32(rdram, d, r == kNone ? 0 : callv(rdram, ctx, func_800F4E50, {r})); break;
    case 18: list_value(rdram, d, 9, r, r & 0xFF, 4, 0); break;
    case 20: list_value(rdram, d, 7, r, r & 0xFF, 4, 0); break;
    case 21: list_value(rdram, d, 5, r, r & 0xFF, 4, 0); break;
    case 19: list_value(rdram, d, 11, r, r & 0xFF, 12, 0); break;
    case 22: list_value(rdram, d, 8, r, rs, 4, 0); break;
    case 23: list_value(rdram, d, 14, r, rs, 4, 0xFFFFFFFFu); break;
    case 0x8005: case 0x8007: case 0x800E: store_u32(rdram, d, load_u32(rdram, kSlotValue)); break;
    case 0x8008: {
        const std::uint32_t id = load_u16(rdram, kSlotValueId);
        store_u32(rdram, d, id == kNone ? 0 : callv(rdram, ctx, func_800F4F50, {id}));
        break;
    }
    case 0x8009: {
        const std::uint32_t id = load_u16(rdram, kSlotValueId);
        store_u32(rdram, d, id == kNone ? 0 : type_node_value(rdram, ctx, id));
        break;
    }
    case 0x800B: copy_three_words(rdram, ctx, d, 106, load_u16(rdram, kSlotValueId)); break;
    default: break;
    }
}

// Sets a slot of the instance's own storage.
TARVO_FUNC(func_800F48B4) {
    set_slot(rdram, ctx, [&](std::uint32_t instance, std::uint32_t) {
        return load_u32(rdram, load_u32(rdram, instance + 0x0C) + 4);
    });
}

// Sets a slot of the class's default storage.
TARVO_FUNC(func_800F49E8) {
    set_slot(rdram, ctx, [&](std::uint32_t, std::uint32_t storage) { return load_u32(rdram, storage + 0); });
}

// Kind 66: a new instance of its class, with its two references and its own variable storage.
// A reference id given for a class without the matching kind-77 record (no reference record)
// is ignored rather than written through a null record.
TARVO_FUNC(func_800F50F0) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x28);
    call_func(func_80042108, rdram, ctx);
    const std::uint32_t instance = ret_u32(ctx);
    const std::uint32_t raw = load_def(rdram, ctx, 66, id, 8);
    const std::uint16_t class_id = load_u16(rdram, raw + 0);
    if (class_id != kNone) store_u32(rdram, instance + 0, callv(rdram, ctx, func_800F52B8, {class_id, instance}));
    const std::uint32_t cls = load_u32(rdram, instance + 0);
    if (cls != 0) {
        for (std::uint32_t k = 0; k < 2; ++k) {
            const std::uint32_t rec77 = load_u32(rdram, cls + 4 * k);
            if (rec77 != 0)
                store_u32(rdram, instance + 4 + 4 * k, callv(rdram, ctx, func_80044A8C, {cls + 4 * k, load_u8(rdram, rec77 + 0x0C)}));
        }
    }
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint16_t ref_id = load_u16(rdram, raw + 2 + 2 * k);
        const std::uint32_t ref = load_u32(rdram, instance + 4 + 4 * k);
        if (ref == 0) continue;
        if (ref_id == kNone) {
            store_u32(rdram, ref + 0x14, load_u32(rdram, load_u32(rdram, cls + 4 * k) + 8));
        } else {
            const std::uint32_t rec = callv(rdram, ctx, func_800F59B4, {ref_id, 0});
            store_u32(rdram, ref + 0x14, rec);
            if (rec == 0) link_later(rdram, ctx, ref + 0x14, 2, ref_id);
        }
    }
    const std::uint16_t vars = load_u16(rdram, raw + 6);
    if (vars != kNone) {
        const std::uint32_t storage = cls != 0 ? load_u32(rdram, cls + 8) : 0;
        if (storage != 0) {
            const std::uint32_t size = load_u32(rdram, storage + 8);
            const std::uint32_t block = callv(rdram, ctx, func_80044C14, {size});
            store_u32(rdram, load_u32(rdram, instance + 0x0C) + 4, block);
            callv(rdram, ctx, func_8000C12C, {block, load_u32(rdram, storage + 0), size});
        }
        callv(rdram, ctx, func_800F568C, {vars, instance});
    }
    release(rdram, ctx, raw);
    set_ret(ctx, instance);
}

// Kind 3: the class of an instance (resident or built), with its class data and kind-77 records.
TARVO_FUNC(func_800F52B8) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, instance = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    if (instance == 0) {
        assertion_stop(rdram, ctx, 348);
        return set_ret(ctx, 0);
    }
    if (const std::uint32_t cls = resident(rdram, ctx, 3, id); cls != 0) {
        store_u32(rdram, instance + 0, cls);
        const std::uint32_t storage = load_u32(rdram, cls + 8);
        if (storage != 0)
            store_u32(rdram, instance + 0x0C, callv(rdram, ctx, func_80044C40, {cls + 8, load_u32(rdram, storage + 8)}));
        return set_ret(ctx, cls);
    }
    call_func(func_80044A00, rdram, ctx);
    const std::uint32_t cls = ret_u32(ctx);
    store_u32(rdram, instance + 0, cls);
    const std::uint32_t raw = register_def(rdram, ctx, 3, id, cls, 16);
    const std::uint16_t data = load_u16(rdram, raw + 0), rec_a = load_u16(rdram, raw + 2), rec_b = load_u16(rdram, raw + 4);
    if (data != kNone) store_u32(rdram, cls + 8, callv(rdram, ctx, func_800F53D8, {data, instance}));
    if (rec_a != kNone) store_u32(rdram, cls + 0, callv(rdram, ctx, func_800F5818, {rec_a}));
    if (rec_b != kNone) store_u32(rdram, cls + 4, callv(rdram, ctx, func_800F5818, {rec_b}));
    release(rdram, ctx, raw);
    set_ret(ctx, cls);
}

// Kind 64: the class storage record with its slot table and default values. A class without
// storage (both counts 0) has no slot table to fill; its entries are skipped.
TARVO_FUNC(func_800F53D8) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, instance = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t raw = load_def(rdram, ctx, 64, id, 16);
    callv(rdram, ctx, func_80044C9C, {instance, load_u16(rdram, raw + 0), load_u8(rdram, raw + 9)});
    const std::uint32_t storage = load_u32(rdram, load_u32(rdram, instance + 0) + 8);
    if (storage != 0) {
        const std::uint32_t table = load_u32(rdram, storage + 4);
        const std::uint16_t list_id = load_u16(rdram, raw + 2);
        if (list_id != kNone) {
            const std::uint32_t plain = load_u16(rdram, raw + 8), n = load_u16(rdram, raw + 10);
            const std::uint32_t list = load_def(rdram, ctx, 76, list_id, 6 * n);
            for (std::uint32_t f = 0; f < n; ++f) {
                const std::uint32_t e = list + 6 * f;
                const std::uint32_t slot = f < plain ? f : 0;
                if (f < plain) store_u32(rdram, table + 16 * f, load_u16(rdram, e + 4));
                callv(rdram, ctx, func_800F49E8, {instance, slot, load_u16(rdram, e + 0), load_u16(rdram, e + 2)});
            }
            release(rdram, ctx, list);
        }
        for (std::uint32_t k = 0; k < 2; ++k) {
            const std::uint16_t ids_id = load_u16(rdram, raw + 4 + 2 * k);
            if (ids_id == kNone) continue;
            const std::uint32_t n = load_u16(rdram, raw + 12 + 2 * k);
            const std::uint32_t ids = load_def(rdram, ctx, 115, ids_id, 2 * n);
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t rec = load_def(rdram, ctx, 114, load_u16(rdram, ids + 2 * i), 4);
                const std::uint32_t entry = table + 16 * load_u16(rdram, rec + 0);
                if (k == 0) store_u16(rdram, entry + 8, load_u16(rdram, rec + 2));
                else store_u32(rdram, entry + 0x0C, load_u16(rdram, rec + 2));
                release(rdram, ctx, rec);
            }
            release(rdram, ctx, ids);
        }
    }
    release(rdram, ctx, raw);
    set_ret(ctx, storage);
}

// Kind 111: sets the instance's slots from its list of kind-112 records.
TARVO_FUNC(func_800F568C) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu, instance = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t raw = load_def(rdram, ctx, 111, id, 4);
    const std::uint16_t list_id = load_u16(rdram, raw + 0);
    if (list_id != kNone) {
        const std::uint32_t n = load_u16(rdram, raw + 2);
        const std::uint32_t list = load_def(rdram, ctx, 113, list_id, 2 * n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t rec = load_def(rdram, ctx, 112, load_u16(rdram, list + 2 * i), 6);
            callv(rdram, ctx, func_800F48B4,
                  {instance, load_u8(rdram, rec + 1), load_u16(rdram, rec + 2), static_cast<std::uint32_t>(load_s16(rdram, rec + 4))});
            release(rdram, ctx, rec);
        }
        release(rdram, ctx, list);
    }
    release(rdram, ctx, raw);
}

// ---------------------------------------------------------------------------------------
// Value lists: 8-byte typed values built from a kind-82 list, each element turned into its value
// by the handler of its code in the table at 0x800FDE10.

namespace {

constexpr std::uint32_t kHandlerTable = 0x800FDE10u, kHandlerFill = 0x800FD060u;

// Handler addresses by value code (codes 8 and 10 have none).
constexpr std::pair<std::uint32_t, std::uint32_t> kHandlers[] = {
    {0, 0x800F5F9Cu},  {1, 0x800F5FA8u},  {2, 0x800F600Cu},  {3, 0x800F6018u},  {4, 0x800F6024u},
    {5, 0x800F5FB4u},  {6, 0x800F607Cu},  {7, 0x800F6084u},  {9, 0x800F5FC0u},  {11, 0x800F6030u},
    {12, 0x800F5FCCu}, {13, 0x800F603Cu}, {14, 0x800F6338u}, {15, 0x800F6094u}, {16, 0x800F608Cu},
    {17, 0x800F63C8u}, {18, 0x800F62D4u}, {19, 0x800F62E0u}, {20, 0x800F6364u}, {21, 0x800F63D4u},
    {22, 0x800F6408u}, {23, 0x800F6234u}, {24, 0x800F6258u}, {25, 0x800F63DCu}, {26, 0x800F62A8u},
    {27, 0x800F6490u}, {28, 0x800F62E8u}, {29, 0x800F6434u}, {30, 0x800F6440u}, {31, 0x800F649Cu},
    {32, 0x800F64C8u}, {33, 0x800F64F4u}, {34, 0x800F64FCu}, {35, 0x800F6104u}, {36, 0x800F6508u},
    {37, 0x800F61A8u}, {38, 0x800F6158u}, {39, 0x800F61E8u},
};

void plain_value(std::uint8_t* rdram, cpu_context* ctx) { store_u32(rdram, element_record(ctx), element_arg(rdram, ctx)); }
void first_word_value(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind) {
    const std::uint32_t rec = element_record(ctx), arg = element_arg(rdram, ctx);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, rec, first_word(rdram, ctx, kind, arg));
}

}  // namespace

// Builds the value list of kind-82 id a0 with a1 elements (a signed halfword); the table of
// handlers is written on the first list. A code of 40 or more reads past the table, as the
// game does, and a word there that names no function stops the program in the lookup.
TARVO_FUNC(func_800F5BFC) {
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    const std::int32_t count = static_cast<std::int16_t>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x28);
    if (load_u32(rdram, kHandlerFill) != 0) {
        for (const auto& [code, handler] : kHandlers) store_u32(rdram, kHandlerTable + 4 * code, handler);
        store_u32(rdram, kHandlerFill, 0);
    }
    const std::uint32_t records = callv(rdram, ctx, func_80044924, {static_cast<std::uint32_t>(count + 1) & 0xFFFFu});
    const std::uint32_t list = load_def(rdram, ctx, 82, id, count > 0 ? 4 * static_cast<std::uint32_t>(count) : 0);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t element = list + 4 * static_cast<std::uint32_t>(i);
        const std::uint32_t rec = records + 8 * static_cast<std::uint32_t>(i);
        store_u32(rdram, rec, 0);
        store_u32(rdram, rec + 4, 0);
        const std::uint8_t code = load_u8(rdram, element + 0);
        store_u8(rdram, rec + 7, code);
        store_u8(rdram, rec + 6, load_u8(rdram, element + 1));
        set_reg(ctx, a0, element);
        set_reg(ctx, a1, rec);
        call_vram(rdram, ctx, load_u32(rdram, kHandlerTable + 4u * code));
    }
    set_reg(ctx, a0, records + 8 * static_cast<std::uint32_t>(count > 0 ? count : 0));
    set_reg(ctx, a1, 0);
    set_reg(ctx, a2, 8);
    set_reg(ctx, a3, 0);
    call_func(func_800447CC, rdram, ctx);
    release(rdram, ctx, list);
    set_ret(ctx, records);
}

// Codes whose value is the argument itself.
TARVO_FUNC(func_800F5F9C) { plain_value(rdram, ctx); }
TARVO_FUNC(func_800F5FA8) { plain_value(rdram, ctx); }
TARVO_FUNC(func_800F5FB4) { plain_value(rdram, ctx); }
TARVO_FUNC(func_800F5FC0) { plain_value(rdram, ctx); }
// Code 12: the first word of kind 99.
TARVO_FUNC(func_800F5FCC) { first_word_value(rdram, ctx, 99); }
TARVO_FUNC(func_800F600C) { plain_value(rdram, ctx); }
TARVO_FUNC(func_800F6018) { plain_value(rdram, ctx); }
TARVO_FUNC(func_800F6024) { plain_value(rdram, ctx); }
TARVO_FUNC(func_800F6030) { plain_value(rdram, ctx); }
// Code 13: the first word of kind 100 (a float, as its bits).
TARVO_FUNC(func_800F603C) { first_word_value(rdram, ctx, 100); }
// Codes 6 and 7: 0.
TARVO_FUNC(func_800F607C) { store_u32(rdram, element_record(ctx), 0); }
TARVO_FUNC(func_800F6084) { store_u32(rdram, element_record(ctx), 0); }
// Code 16: nothing.
TARVO_FUNC(func_800F608C) {}

// Code 15: a new 12-byte block holding the three words of kind 101.
TARVO_FUNC(func_800F6094) {
    const std::uint32_t rec = element_record(ctx), arg = element_arg(rdram, ctx);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_80044D68, {rec});
    const std::uint32_t raw = load_def(rdram, ctx, 101, arg, 12);
    const std::uint32_t block = load_u32(rdram, rec);
    for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, block + k, load_u32(rdram, raw + k));
    release(rdram, ctx, raw);
}

// Code 35: the resident class, else a link for later.
TARVO_FUNC(func_800F6104) {
    const std::uint32_t rec = element_record(ctx), arg = element_arg(rdram, ctx);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t cls = resident(rdram, ctx, 3, static_cast<std::uint32_t>(static_cast<std::int16_t>(arg)));
    if (cls != 0) store_u32(rdram, rec, cls);
    else link_later(rdram, ctx, rec, 3, arg);
}

// Code 38: the resident kind-13 head, else built.
TARVO_FUNC(func_800F6158) {
    const std::uint32_t rec = element_record(ctx), arg = element_arg(rdram, ctx);
    StackFrame frame(ctx, 0x18);
    std::uint32_t head = resident(rdram, ctx, 13, static_cast<std::uint32_t>(static_cast<std::int16_t>(arg)));
    if (head == 0) head = callv(rdram, ctx, func_800F4E50, {arg});
    store_u32(rdram, rec, head);
}

// Code 37: the first word of kind 104.
TARVO_FUNC(func_800F61A8) { first_word_value(rdram, ctx, 104); }
// Code 39: the kind-80 record, or a link for later.
TARVO_FUNC(func_800F61E8) { store_built_or_link(rdram, ctx, func_800F5778, 80, false); }

// Code 23: the record itself names an object type (now or later).
TARVO_FUNC(func_800F6234) {
    const std::uint32_t rec = element_record(ctx), arg = element_arg(rdram, ctx);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800F84FC, {rec, arg});
}

// Code 24: a model node, or a link for later.
TARVO_FUNC(func_800F6258) { store_built_or_link(rdram, ctx, func_800F69E0, 5, true); }
// Code 26: the kind-12 record.
TARVO_FUNC(func_800F62A8) { store_built(rdram, ctx, func_800F4F50); }
// Code 18: the argument.
TARVO_FUNC(func_800F62D4) { plain_value(rdram, ctx); }
// Code 19: nothing.
TARVO_FUNC(func_800F62E0) {}
// Code 28: the kind-2 record, or a link for later.
TARVO_FUNC(func_800F62E8) { store_built_or_link(rdram, ctx, func_800F59B4, 2, true); }
// Code 14: the text record.
TARVO_FUNC(func_800F6338) { store_built(rdram, ctx, func_800FBA20); }

// Code 20: a heap copy of the kind-157 text that the kind-102 record names.
TARVO_FUNC(func_800F6364) {
    const std::uint32_t rec = element_record(ctx), arg = element_arg(rdram, ctx);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t raw = load_def(rdram, ctx, 102, arg, 4);
    const std::uint32_t text = callv(rdram, ctx, func_80003510, {raw});
    callv(rdram, ctx, func_80044D10, {rec, text});
    release(rdram, ctx, text);
    release(rdram, ctx, raw);
}
