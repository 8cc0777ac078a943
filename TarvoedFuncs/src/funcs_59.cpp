// Translated game functions, file 59 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include "game_builders.hpp"

using namespace tarvoed::builders;

// ---------------------------------------------------------------------------------------
// Node tree loader (kind 41).

namespace {

constexpr std::uint32_t kNodeBuilding = 0x800FD0B0u;  // 0 while a node is being created
// This is the address of a float in game memory, loaded again at each use. Signed 16-bit
// coordinates are divided by it, both for node bounds here and for the points and the +0x60 scalar
// of kind-40 records.
constexpr std::uint32_t kOffsetDivisor = 0x800C3D30u;
constexpr std::uint32_t kAssertText = 0x800FDDB0u, kAssertFile = 0x800FDDC0u;

// Byte offsets into a node in game memory. kFirst, kLast and kCount describe the node's own
// children, while kNext, kPrev and kParent give its place among its siblings. A zero address means
// no link.
enum : std::uint32_t {
    kCode = 0x00, kContent = 0x04, kFirst = 0x08, kLast = 0x0C, kCount = 0x10, kNext = 0x14, kPrev = 0x18,
    kParent = 0x1C, kXform = 0x20, kXform2 = 0x24, kWord28 = 0x28, kFlags = 0x30, kBound = 0x34, kValue = 0x38,
};

// Moves child `c` from wherever it stands to the end of `n`'s child list.
void adopt(std::uint8_t* rdram, std::uint32_t n, std::uint32_t c) {
    const std::uint32_t next = load_u32(rdram, c + kNext), prev = load_u32(rdram, c + kPrev), parent = load_u32(rdram, c + kParent);
    if (next != 0) store_u32(rdram, next + kPrev, prev);
    if (prev != 0) store_u32(rdram, prev + kNext, next);
    if (parent != 0) {
        // This decrement balances the increment at the end, so adopting a child that already
        // belongs to `n` leaves the count unchanged.
        store_u32(rdram, parent + kCount, load_u32(rdram, parent + kCount) - 1);
        if (load_u32(rdram, parent + kFirst) == c) store_u32(rdram, parent + kFirst, next);
        if (load_u32(rdram, parent + kLast) == c) store_u32(rdram, parent + kLast, prev);
    }
    store_u32(rdram, c + kNext, 0);
    store_u32(rdram, c + kPrev, 0);
    store_u32(rdram, c + kParent, 0);
    store_u32(rdram, c + kParent, n);
    // The tail must be read after the unlinking above, because `c` may itself have been the last
    // child of `n`. With children A, B and c = B, unlinking sets kLast to A and the count to 1; B
    // is then linked after A and the count returns to 2.
    const std::uint32_t last = load_u32(rdram, n + kLast);
    store_u32(rdram, c + kPrev, last);
    // An empty list is recognised by kFirst being 0, which is also the case when `c` was the sole
    // child a moment ago. `last` is then 0 as well, so it must not be written through.
    if (load_u32(rdram, n + kFirst) != 0)
        store_u32(rdram, last + kNext, c);
    else
        store_u32(rdram, n + kFirst, c);
    store_u32(rdram, n + kLast, c);
    store_u32(rdram, n + kCount, load_u32(rdram, n + kCount) + 1);
}

}  // namespace

// Builds (once) the scene node of kind 41 for id a0 with its whole subtree. A node without a
// transform (raw source 0xFFFF) skips the identity test, the second transform and the bound,
// which would all read through its empty transform word.
TARVO_FUNC(func_800FCAA8) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x50);
    const std::uint32_t known = resident(rdram, ctx, 41, id);
    if (known != 0) return set_ret(ctx, known);
    // The word is 0 just around the allocation call and is back to 1 before children are built, so
    // nested builds start from 1 and do their own toggling.
    store_u32(rdram, kNodeBuilding, 0);
    const std::uint32_t n = callv(rdram, ctx, func_800A21E8, {});
    store_u32(rdram, kNodeBuilding, 1);
    // Registration comes before children and contents are built, because those calls can re-enter
    // this function: a kind-40 content builds nodes of its own. From here on the code fills in a
    // node that is already registered.
    const std::uint32_t r = register_def(rdram, ctx, 41, id, n, 20);

    // The definition holds the child count at +0x0A and the id of the child list at +0x04. The
    // list is an array of 16-bit ids, hence two bytes per child.
    if (load_u16(rdram, r + 0x0A) != 0) {
        const std::uint32_t list = load_def(rdram, ctx, 49, load_u16(rdram, r + 0x04), load_u16(rdram, r + 0x0A) * 2u);
        for (std::uint32_t k = 0; k < load_u16(rdram, r + 0x0A); k = (k + 1) & 0xFFFFu) {
            const std::uint16_t child_id = load_u16(rdram, list + 2 * k);
            if (child_id == kNone) continue;
            // The child's whole subtree is complete before it is linked. If the child is already
            // resident, the call returns the existing node and adopt takes it away from its former
            // parent, so an id listed under two parents ends up under the one that adopts it last.
            adopt(rdram, n, callv(rdram, ctx, func_800FCAA8, {child_id}));
        }
        release(rdram, ctx, list);
    }

    // The source id selects one of three cases: 0 takes a transform from func_8007A92C, kNone
    // leaves the transform word alone, and other values are passed as an id to func_800F9B88.
    const std::uint16_t source = load_u16(rdram, r + 0x00);
    if (source == 0)
        store_u32(rdram, n + kXform, callv(rdram, ctx, func_8007A92C, {}));
    else if (source != kNone)
        store_u32(rdram, n + kXform, callv(rdram, ctx, func_800F9B88, {source}));

    const std::uint16_t content = load_u16(rdram, r + 0x02);
    if (content != kNone) {
        const std::uint16_t kind = load_u16(rdram, r + 0x08);
        // With any other kind, kCode and kContent keep what func_800A21E8 left in them.
        if (kind == 39 || kind == 40) {
            const std::uint32_t x = callv(rdram, ctx, kind == 39 ? func_800FC148 : func_800FC3D8, {content});
            // The code tells which sort of content is attached: 8 for kind 39, 4 for kind 40, and
            // 1 when the content loader returned 0.
            store_u32(rdram, n + kCode, x == 0 ? 1u : (kind == 39 ? 8u : 4u));
            store_u32(rdram, n + kContent, x);
        }
    }

    // The raw value is an unsigned 16-bit number, so the conversion to float is exact over its
    // whole range of 0 to 65535.
    store_f32(rdram, n + kValue, static_cast<float>(load_u16(rdram, r + 0x0C)));
    // This overwrites the whole flags word, so it has to come before the 0x4 and 0x10 bits are
    // added below.
    store_u32(rdram, n + kFlags, load_u32(rdram, r + 0x10));

    const bool has_xform = source != kNone;
    if (has_xform) {
        // Nine consecutive floats start at +0x34 of the transform and are compared with a 3x3
        // identity matrix.
        const std::uint32_t block = load_u32(rdram, n + kXform) + 0x34;
        bool identity = true;
        for (int i = 0; i < 9; ++i) {
            // Indices 0, 4 and 8 are the diagonal and must be 1; the other six must be 0.
            const float want = (i % 4 == 0) ? 1.0f : 0.0f;
            // The comparison is exact, with no tolerance. Negating the equality makes a NaN count
            // as a mismatch, while -0.0 still matches 0.
            if (!(load_f32(rdram, block + 4 * i) == want)) identity = false;
        }
        if (identity) store_u32(rdram, n + kFlags, load_u32(rdram, n + kFlags) | 0x4u);
    }
    store_u32(rdram, n + kFlags, load_u32(rdram, n + kFlags) | 0x10u);

    if (has_xform) {
        // A node with its own source gets a second transform from func_800A0CF0 and is then passed
        // with its first transform to func_800A2460. Source 0 takes another transform from the
        // same builder as the first and sets kWord28 to all ones instead.
        if (source != 0) {
            store_u32(rdram, n + kXform2, callv(rdram, ctx, func_800A0CF0, {}));
            callv(rdram, ctx, func_800A2460, {n, load_u32(rdram, n + kXform)});
        } else {
            store_u32(rdram, n + kXform2, callv(rdram, ctx, func_8007A92C, {}));
            store_u32(rdram, n + kWord28, 0xFFFFFFFFu);
        }
    }

    const std::uint16_t pair_id = load_u16(rdram, r + 0x06);
    if (has_xform && pair_id != kNone) {
        const std::uint32_t pos = frame.addr(0x18), slot = frame.addr(0x28);
        // The call fills `pos` with three floats, which are subtracted from both bound points
        // below.
        callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, n + kXform), pos});
        const std::uint32_t bound = callv(rdram, ctx, func_800F96D0, {slot});
        // Twelve bytes hold two points of three signed 16-bit coordinates.
        const std::uint32_t pair = load_def(rdram, ctx, 50, pair_id, 12);
        for (std::uint32_t p = 0; p < 2; ++p) {
            // A null bound is reported once per point, with 221 and then 211 as the number, and
            // the loop carries on without writing. The word stored in kBound is then 0.
            if (bound == 0) {
                callv(rdram, ctx, func_800047A0, {kAssertText, kAssertFile, p == 0 ? 221u : 211u});
                continue;
            }
            for (std::uint32_t c = 0; c < 3; ++c) {
                // The result is relative to `pos`. If the divisor were 10, a raw 25 with a
                // position of 1.0 would give 2.5 - 1.0 = 1.5. For p = 1, c = 2 the source is pair
                // + 10 and the target bound + 20.
                const float v = static_cast<float>(load_s16(rdram, pair + 6 * p + 2 * c)) / load_f32(rdram, kOffsetDivisor);
                store_f32(rdram, bound + 12 * p + 4 * c, v - load_f32(rdram, pos + 4 * c));
            }
        }
        store_u32(rdram, n + kBound, bound);
        release(rdram, ctx, pair);
    }

    // The definition is released last because its fields are read right up to the bound step.
    release(rdram, ctx, r);
    set_ret(ctx, n);
}

// Always 0.
TARVO_FUNC(func_800FCAA0) { set_ret(ctx, 0); }

// ---------------------------------------------------------------------------------------
// Kind-40 contents: allocators and setters of their lists, and the loader.

namespace {
// Nothing sets a result after zalloc, so callers receive what that call left in ctx. The loader
// passes 16-bit counts, so even 65535 entries of 8 bytes come to 524280 and the product cannot
// overflow.
void array_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t entry_size) {
    const std::uint32_t n = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    zalloc(rdram, ctx, n * entry_size);
}
void word_at(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t off) { store_u32(rdram, arg_u32(ctx, 0) + off, arg_u32(ctx, 1)); }
// The words are copied as raw bits, without float conversion. Since the record holds its own copy,
// the caller may reuse the buffer at a1 straight away.
void three_words(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t off) {
    const std::uint32_t rec = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, rec + off + i, load_u32(rdram, src + i));
}

// Each address holds a single word, which func_800FC314 repeats in all three coordinates of a
// preset point.
constexpr std::uint32_t kNearPoint = 0x800FDD74u, kFarPoint = 0x800FDD78u;
constexpr std::uint32_t kListText = 0x800FDD7Cu, kListFile = 0x800FDD9Cu;
}  // namespace

// Zeroed arrays of a0 words or 8-byte entries, and the entry setters of the lists.
TARVO_FUNC(func_800FC234) { array_of(rdram, ctx, 4); }
TARVO_FUNC(func_800FC250) { word_at(rdram, ctx, 0); }
TARVO_FUNC(func_800FC258) { array_of(rdram, ctx, 8); }
// An 8-byte entry of list A holds a halfword at +0, a byte at +2 and the node address at +4,
// written by this setter and the two below.
TARVO_FUNC(func_800FC274) { word_at(rdram, ctx, 4); }
TARVO_FUNC(func_800FC27C) { store_u16(rdram, arg_u32(ctx, 0), static_cast<std::uint16_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_800FC284) { store_u8(rdram, arg_u32(ctx, 0) + 2, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_800FC28C) { array_of(rdram, ctx, 4); }
TARVO_FUNC(func_800FC2A8) { word_at(rdram, ctx, 0); }
TARVO_FUNC(func_800FC2B0) { array_of(rdram, ctx, 8); }
TARVO_FUNC(func_800FC2CC) { word_at(rdram, ctx, 0); }
TARVO_FUNC(func_800FC2D4) { word_at(rdram, ctx, 4); }
TARVO_FUNC(func_800FC2DC) { array_of(rdram, ctx, 4); }
TARVO_FUNC(func_800FC2F8) { word_at(rdram, ctx, 0); }

// Sets the flag byte +0x6C; v0 = 1.
TARVO_FUNC(func_800FC300) {
    store_u8(rdram, arg_u32(ctx, 0) + 0x6C, 1);
    set_ret(ctx, 1);
}

// Clears the flag byte +0x6C.
TARVO_FUNC(func_800FC30C) { store_u8(rdram, arg_u32(ctx, 0) + 0x6C, 0); }

// A new kind-40 record with its two preset points.
TARVO_FUNC(func_800FC314) {
    StackFrame frame(ctx, 0x28);
    const std::uint32_t rec = zalloc(rdram, ctx, 120);
    callv(rdram, ctx, func_800FC30C, {rec});
    for (std::uint32_t off : {0x00u, 0x04u, 0x08u, 0x14u, 0x18u, 0x1Cu}) store_u32(rdram, rec + off, 0);
    // One scratch point on the stack serves both presets, because the setter has copied it before
    // it is refilled.
    const std::uint32_t point = frame.addr(0x18);
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, point + i, load_u32(rdram, kNearPoint));
    callv(rdram, ctx, func_800FC3A0, {rec, point});
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, point + i, load_u32(rdram, kFarPoint));
    callv(rdram, ctx, func_800FC3BC, {rec, point});
    set_ret(ctx, rec);
}

// First point (+0x48) and second point (+0x54) of a kind-40 record from three words at a1.
TARVO_FUNC(func_800FC3A0) { three_words(rdram, ctx, 0x48); }
TARVO_FUNC(func_800FC3BC) { three_words(rdram, ctx, 0x54); }

// Builds (once) the kind-40 record for id a0: its node lists, kind-16 records, material,
// points and scalars.
TARVO_FUNC(func_800FC3D8) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x40);
    const std::uint32_t known = resident(rdram, ctx, 40, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t rec = callv(rdram, ctx, func_800FC314, {});
    // The record is registered before its lists are built, since building nodes can lead back to
    // this function through a node whose content is of kind 40.
    const std::uint32_t raw = register_def(rdram, ctx, 40, id, rec, 52);
    // Both helpers read a 16-bit field of the raw definition and differ just in what the value is
    // used for. They read memory on each call, so `raw` must stay loaded until the last list is
    // done.
    auto count = [&](std::uint32_t off) { return static_cast<std::uint32_t>(load_u16(rdram, raw + off)); };
    auto id_at = [&](std::uint32_t off) { return static_cast<std::uint32_t>(load_u16(rdram, raw + off)); };

    store_u32(rdram, rec + 0x64, load_u32(rdram, raw + 0x14));
    store_u32(rdram, rec + 0x68, load_u32(rdram, raw + 0x18));
    store_u8(rdram, rec + 0x75, load_u8(rdram, raw + 0x1E));
    store_u8(rdram, rec + 0x74, 0);
    store_u8(rdram, rec + 0x76, load_u8(rdram, raw + 0x1F));
    const std::uint16_t mat = load_u16(rdram, raw + 0x1C);
    store_u32(rdram, rec + 0x70, mat != kNone ? callv(rdram, ctx, func_800F9FF4, {mat}) : 0u);

    // Lists B and C: node addresses; an empty id stops the game.
    struct Nodes {
        // count_off and id_off are offsets in the raw definition, and kind is the definition kind
        // of the id list. field is the offset in the record that receives the array address, with
        // the count in the word after it. line is passed along in the report of an empty id.
        std::uint32_t count_off, id_off, kind, field;
        TranslatedFunc alloc, set;
        std::uint32_t line;
    };
    // A zero count returns at once, before anything is loaded or written to the record.
    auto node_list = [&](const Nodes& l) {
        if (count(l.count_off) == 0) return;
        const std::uint32_t list = load_def(rdram, ctx, l.kind, id_at(l.id_off), count(l.count_off) * 2);
        const std::uint32_t array = callv(rdram, ctx, l.alloc, {count(l.count_off)});
        store_u32(rdram, rec + l.field, array);
        store_u32(rdram, rec + l.field + 4, count(l.count_off));
        for (std::uint32_t k = 0; k < count(l.count_off); k = (k + 1) & 0xFFFFu) {
            const std::uint16_t node_id = load_u16(rdram, list + 2 * k);
            if (node_id == kNone) {
                callv(rdram, ctx, func_800034F0, {kListText, kListFile, l.line});
                call_func(func_8008498C, rdram, ctx);
                continue;
            }
            const std::uint32_t node = callv(rdram, ctx, func_800FCAA8, {node_id});
            callv(rdram, ctx, l.set, {array + 4 * k, node});
        }
        release(rdram, ctx, list);
    };
    // Here the count comes from raw + 0x22 and the list id from raw + 0x04; the array address goes
    // to rec + 0x30 and its length to rec + 0x34.
    node_list({0x22, 0x04, 54, 0x30, func_800FC234, func_800FC250, 708});

    // List A with its parallel 4-byte records.
    if (count(0x20) != 0) {
        const std::uint32_t array = callv(rdram, ctx, func_800FC258, {count(0x20)});
        store_u32(rdram, rec + 0x20, array);
        store_u32(rdram, rec + 0x24, count(0x20));
        const std::uint32_t ids = load_def(rdram, ctx, 53, id_at(0x00), count(0x20) * 2);
        const std::uint32_t extra = load_def(rdram, ctx, 97, id_at(0x02), count(0x20) * 4);
        for (std::uint32_t k = 0; k < count(0x20); k = (k + 1) & 0xFFFFu) {
            const std::uint16_t node_id = load_u16(rdram, ids + 2 * k);
            // An empty id leaves its zeroed entry in place and the stored count stays at the full
            // number, so positions still match the raw list and an entry's node may be 0.
            if (node_id == kNone) continue;
            const std::uint32_t e = array + 8 * k;
            callv(rdram, ctx, func_800FC274, {e, callv(rdram, ctx, func_800FCAA8, {node_id})});
            callv(rdram, ctx, func_800FC27C, {e, load_u16(rdram, extra + 4 * k)});
            // Of the 4-byte extra record, the first halfword and the last byte are used. A
            // halfword of 100 and a last byte of 5 become 100 at e + 0 and 5 at e + 2.
            callv(rdram, ctx, func_800FC284, {e, load_u8(rdram, extra + 4 * k + 3)});
        }
        release(rdram, ctx, extra);
        release(rdram, ctx, ids);
    }

    node_list({0x24, 0x06, 55, 0x28, func_800FC28C, func_800FC2A8, 887});

    // List D: kind-16 records, packed.
    if (count(0x26) != 0) {
        const std::uint32_t array = callv(rdram, ctx, func_800FC2DC, {count(0x26)});
        store_u32(rdram, rec + 0x0C, array);
        store_u32(rdram, rec + 0x10, count(0x26));
        const std::uint32_t ids = load_def(rdram, ctx, 56, id_at(0x08), count(0x26) * 2);
        // `j` is the write position and advances just for records that were obtained, so the array
        // has no gaps at the front.
        std::uint32_t j = 0;
        for (std::uint32_t k = 0; k < count(0x26); k = (k + 1) & 0xFFFFu) {
            const std::uint16_t rid = load_u16(rdram, ids + 2 * k);
            if (rid == kNone) continue;
            const std::uint32_t x = callv(rdram, ctx, func_800F9798, {rid});
            if (x == 0) continue;
            callv(rdram, ctx, func_800FC2F8, {array + 4 * j, x});
            j = (j + 1) & 0xFFFFu;
        }
        // This replaces the provisional count with the number actually stored. For four ids where
        // the second is empty and the third yields 0, the first and fourth land in slots 0 and 1
        // and the count becomes 2.
        store_u32(rdram, rec + 0x10, j);
        release(rdram, ctx, ids);
    }

    // No else branch is needed, because func_800FC314 has already cleared the flag on the new
    // record.
    if (load_u8(rdram, raw + 0x2C) != 0) callv(rdram, ctx, func_800FC300, {rec});
    store_u8(rdram, rec + 0x6D, load_u8(rdram, raw + 0x2D));
    store_f32(rdram, rec + 0x60, static_cast<float>(load_s16(rdram, raw + 0x2E)) / load_f32(rdram, kOffsetDivisor));

    const std::uint16_t pair_id = load_u16(rdram, raw + 0x12);
    // Without a pair the record keeps the two preset points from func_800FC314.
    if (pair_id != kNone) {
        const std::uint32_t pair = load_def(rdram, ctx, 50, pair_id, 12);
        const std::uint32_t point = frame.addr(0x18);
        for (std::uint32_t p = 0; p < 2; ++p) {
            for (std::uint32_t c = 0; c < 3; ++c)
                store_f32(rdram, point + 4 * c, static_cast<float>(load_s16(rdram, pair + 6 * p + 2 * c)) / load_f32(rdram, kOffsetDivisor));
            callv(rdram, ctx, p == 0 ? func_800FC3A0 : func_800FC3BC, {rec, point});
        }
        release(rdram, ctx, pair);
    }

    // Lists F and E: node with a parallel word (F's through its conversion).
    struct Pairs {
        // Two parallel lists feed one array of 8-byte entries: 16-bit node ids under kind and
        // 32-bit words under word_kind, with the same index in both. field receives the array
        // address and field + 4 the count.
        std::uint32_t count_off, id_off, word_id_off, kind, word_kind, field;
        TranslatedFunc alloc, set_node, set_word;
        bool convert;
    };
    auto pair_list = [&](const Pairs& l) {
        if (count(l.count_off) == 0) return;
        const std::uint32_t ids = load_def(rdram, ctx, l.kind, id_at(l.id_off), count(l.count_off) * 2);
        const std::uint32_t words = load_def(rdram, ctx, l.word_kind, id_at(l.word_id_off), count(l.count_off) * 4);
        const std::uint32_t array = callv(rdram, ctx, l.alloc, {count(l.count_off)});
        store_u32(rdram, rec + l.field, array);
        store_u32(rdram, rec + l.field + 4, count(l.count_off));
        for (std::uint32_t k = 0; k < count(l.count_off); k = (k + 1) & 0xFFFFu) {
            const std::uint16_t node_id = load_u16(rdram, ids + 2 * k);
            // The word is skipped together with the node, so neither setter runs for this entry,
            // yet the index and the stored count still include it.
            if (node_id == kNone) continue;
            const std::uint32_t e = array + 8 * k;
            callv(rdram, ctx, l.set_node, {e, callv(rdram, ctx, func_800FCAA8, {node_id})});
            std::uint32_t w = load_u32(rdram, words + 4 * k);
            if (l.convert) w = callv(rdram, ctx, func_800A7BE4, {w});
            callv(rdram, ctx, l.set_word, {e, w});
        }
        release(rdram, ctx, words);
        release(rdram, ctx, ids);
    };
    // List F goes to rec + 0x40 and +0x44 with its words converted by func_800A7BE4; list E,
    // below, goes to +0x38 and +0x3C with its words stored as read.
    pair_list({0x2A, 0x0E, 0x10, 59, 60, 0x40, func_800FC208, func_800FC224, func_800FC22C, true});
    pair_list({0x28, 0x0A, 0x0C, 57, 58, 0x38, func_800FC2B0, func_800FC2CC, func_800FC2D4, false});

    store_u8(rdram, rec + 0x6F, load_u8(rdram, raw + 0x30));
    release(rdram, ctx, raw);
    set_ret(ctx, rec);
}
