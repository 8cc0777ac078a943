// Translated game functions, file 30 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <algorithm>
#include <bit>
#include <cstdint>

#include "game_physics.hpp"
#include "game_script.hpp"

// ---------------------------------------------------------------------------------------
// Object body records: reset, state clearing and configuration from a definition record. A
// body comes in three sizes chosen by its state bits: 340 bytes, 476 with bit 0x2, 824 with
// bit 0x4 (0x4 wins); with state bit 0x4000 its word +0x150 holds a 364-byte body state.

namespace {
namespace bodyrec {
namespace b = tarvoed::physics::body;
constexpr std::uint32_t kSizeBasic = 340, kSizeMid = 476, kSizeLarge = 824, kStateSize = 364;
constexpr std::uint32_t kHasState = 0x4000, kMid = 0x2, kLarge = 0x4;
constexpr std::uint32_t kResetKeep = 0x4400F, kResetMark = 0x80;
// body_scratch: the body code's work record, cleared around a reset.
constexpr std::uint32_t kScratch = 0x800E2840u, kScratchSize = 652;
// object_body fields the configuration writes beyond the shared layout (476- and 824-byte
// variants).
constexpr std::uint32_t kTangent = 0x14, kMidVec = 0x154, kMidWordA = 0x178, kMidWordB = 0x17C, kMidWordC = 0x180,
                        kLargeVec = 0x1DC;
constexpr std::uint32_t kResetByte = b::kLastSubsteps;  // u8 set to 1 by the reset
// Definition record fields.
constexpr std::uint32_t kDefKind = 0x00, kDefOptions = 0x04, kDefGravity = 0x08, kDefMidA = 0x0C, kDefMidB = 0x10,
                        kDefTangent = 0x14, kDefMidVec = 0x18, kDefLargeVec = 0x24, kDefWordA = 0x30, kDefWordB = 0x34,
                        kDefWordC = 0x38;

std::uint32_t size_of(std::uint32_t state) { return state & kLarge ? kSizeLarge : state & kMid ? kSizeMid : kSizeBasic; }
void clear(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t at, std::uint32_t bytes) {
    callv(rdram, ctx, func_800162C0, {at, 0, bytes});
}
void copy_words(std::uint8_t* rdram, std::uint32_t to, std::uint32_t from, std::uint32_t bytes) {
    for (std::uint32_t i = 0; i < bytes; i += 4) store_u32(rdram, to + i, load_u32(rdram, from + i));
}
// Bit `to` of `word` takes the value of bit `from` of `source`.
std::uint32_t take_bit(std::uint32_t word, std::uint32_t source, std::uint32_t from, std::uint32_t to) {
    return (source & from) ? (word | to) : (word & ~to);
}
}  // namespace bodyrec
}  // namespace

// Resets the body a0: everything cleared but the size and body-state bits of its state word
// (and the body state's address, whose record is cleared too); then state bit 0x80, the byte
// +0x14C = 1 and, for the 476-byte variant, +0x164 = 1.0. The scratch record is cleared before
// and after. v0 is what the last clearing call leaves.
TARVO_FUNC(func_80067C30) {
    namespace b = tarvoed::physics::body;
    const std::uint32_t body = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    bodyrec::clear(rdram, ctx, bodyrec::kScratch, bodyrec::kScratchSize);
    store_u32(rdram, body + b::kModeFlags, 0);
    const std::uint32_t old = load_u32(rdram, body + b::kStateFlags), keep = old & bodyrec::kResetKeep;
    store_u32(rdram, body + b::kStateFlags, keep);
    const bool had_state = (old & bodyrec::kHasState) != 0;
    std::uint32_t state = 0;
    if (had_state) {
        state = load_u32(rdram, body + b::kAux);
        callv(rdram, ctx, func_80068930, {state});
    }
    bodyrec::clear(rdram, ctx, body, bodyrec::size_of(keep));
    store_u32(rdram, body + b::kStateFlags, keep);
    if (had_state) store_u32(rdram, body + b::kAux, state);
    store_u32(rdram, body + b::kStateFlags, keep | bodyrec::kResetMark);
    store_u8(rdram, body + bodyrec::kResetByte, 1);
    if (keep & bodyrec::kMid) store_u32(rdram, body + b::kPushScale, 0x3F800000u);
    bodyrec::clear(rdram, ctx, bodyrec::kScratch, bodyrec::kScratchSize);
}

// The reset of a body under its second name: the same body a0, passed on as received.
TARVO_FUNC(func_80067D48) {
    StackFrame frame(ctx, 0x18);
    call_func(func_80067C30, rdram, ctx);
}

// Configures the body a0 from the kind-1 definition a1: property bits 0x1..0x40 and 0x80..0x2000
// and state bits 0x100, 0x200 and 0x100000 from the definition's option bits; gravity, slope
// tangent and its cosine; then the fields of the 476- or 824-byte variant.
TARVO_FUNC(func_80067D64) {
    namespace b = tarvoed::physics::body;
    namespace r = bodyrec;
    const std::uint32_t body = arg_u32(ctx, 0), def = arg_u32(ctx, 1);
    const std::uint32_t d = load_u32(rdram, def + r::kDefOptions);
    std::uint32_t m = load_u32(rdram, body + b::kModeFlags);
    for (std::uint32_t bit = 0x1; bit <= 0x40; bit <<= 1) m = r::take_bit(m, d, bit, bit);
    store_u32(rdram, body + b::kModeFlags, m);
    std::uint32_t s = load_u32(rdram, body + b::kStateFlags);
    s = r::take_bit(s, d, 0x80, 0x100);
    s = r::take_bit(s, d, 0x100, 0x200);
    s = r::take_bit(s, d, 0x20000, 0x100000);
    store_u32(rdram, body + b::kStateFlags, s);
    m = load_u32(rdram, body + b::kModeFlags);
    m = r::take_bit(m, d, 0x200, 0x80);
    for (std::uint32_t bit = 0x400; bit <= 0x8000; bit <<= 1) m = r::take_bit(m, d, bit, bit >> 2);
    store_u32(rdram, body + b::kModeFlags, m);
    store_u32(rdram, body + b::kGravity, load_u32(rdram, def + r::kDefGravity));
    store_u32(rdram, body + r::kTangent, load_u32(rdram, def + r::kDefTangent));
    const float x = load_f32(rdram, body + r::kTangent);
    const float one = std::bit_cast<float>(0x3F800000u);
    store_f32(rdram, body + b::kSlopeLimit, tarvoed::script::game_sqrt(rdram, ctx, one / (x * x + one)));
    s = load_u32(rdram, body + b::kStateFlags);
    s = (s & ~(0x200000u | 0x2000000u)) | 0x10u;
    store_u32(rdram, body + b::kStateFlags, s);
    if (s & r::kMid) {
        store_u32(rdram, body + b::kKeepOverride, load_u32(rdram, def + r::kDefMidA));
        store_u32(rdram, body + b::kBounceOverride, load_u32(rdram, def + r::kDefMidB));
        r::copy_words(rdram, body + r::kMidVec, def + r::kDefMidVec, 12);
        store_u32(rdram, body + r::kMidWordA, load_u32(rdram, def + r::kDefWordA));
        store_u32(rdram, body + r::kMidWordB, load_u32(rdram, def + r::kDefWordB));
        r::copy_words(rdram, body + b::kRestPos, body + b::kCurPos, 12);
        store_u32(rdram, body + r::kMidWordC, load_u32(rdram, def + r::kDefWordC));
    } else if (s & r::kLarge) {
        r::copy_words(rdram, body + r::kLargeVec, def + r::kDefLargeVec, 12);
    }
}

// Binds the definition a1 to the body a0, configuring it first when the definition's kind is 1.
// v0 = 1: one caller's summary gives that result and the routine's size leaves room for it.
TARVO_FUNC(func_80068114) {
    namespace r = bodyrec;
    const std::uint32_t body = arg_u32(ctx, 0), def = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, def + r::kDefKind) == 1) callv(rdram, ctx, func_80067D64, {body, def});
    store_u32(rdram, body + tarvoed::physics::body::kDef, def);
    set_ret(ctx, 1);
}

// Clears the 364-byte body state a0; v0 = a0.
TARVO_FUNC(func_80068930) {
    const std::uint32_t state = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    bodyrec::clear(rdram, ctx, state, bodyrec::kStateSize);
    set_ret(ctx, state);
}

// ---------------------------------------------------------------------------------------
// Segment query with a sorted hit list.

namespace {
namespace segq {

constexpr std::uint32_t kSurfaceFilter = 0x800C06C0u, kVisitStamps = 0x800E8A60u, kQueryStamp = 0x800E11A0u;
constexpr std::uint32_t kLeafRoom = 100;

struct Query {
    std::uint32_t p, e, d, model, cap, count, list;
    std::uint32_t t, hit, normal, word, plane;
};

// The surface filter of triangle group g (true: the group takes part).
bool group_passes(std::uint8_t* rdram, cpu_context* ctx, const Query& q, std::uint32_t g) {
    const std::uint32_t filter = load_u32(rdram, kSurfaceFilter);
    if (filter == 0) return true;
    callv(rdram, ctx, func_8007F83C, {q.model, g, q.word});
    const std::uint32_t surface = load_u32(rdram, q.word);
    if (surface == 0) return false;
    const std::uint32_t rec = callv(rdram, ctx, func_80094C5C, {surface});
    if (rec == 0xFFFFFFFFu) return false;
    return (callv(rdram, ctx, func_80094E0C, {rec}) & 0xFFFFu & filter) != 0;
}

// Tests element e of group g (of kind `kind`) and inserts its hit.
void test_element(std::uint8_t* rdram, cpu_context* ctx, const StackFrame& frame, const Query& q, std::uint32_t kind,
                  std::uint32_t g, std::uint32_t e) {
    const std::uint32_t group = load_u32(rdram, load_u32(rdram, q.model + 0x10) + 4 * g);
    const std::uint32_t verts = load_u32(rdram, q.model);
    std::uint32_t hit = 0;
    if (kind == 7) {
        const std::uint32_t el = load_u32(rdram, group) + 12 * e;
        frame.set_arg(rdram, 4, q.t);
        frame.set_arg(rdram, 5, q.hit);
        frame.set_arg(rdram, 6, q.normal);
        hit = callv(rdram, ctx, func_80060294, {q.p, q.d, verts + 12 * load_u32(rdram, el + 8), load_u32(rdram, el)});
    } else if (kind == 1) {
        const std::uint32_t tri = load_u32(rdram, group + 0x0C) + 12 * e, n = load_u32(rdram, group + 0x14) + 12 * e;
        const std::uint32_t v0 = verts + 12 * load_u32(rdram, tri), v1 = verts + 12 * load_u32(rdram, tri + 4),
                            v2 = verts + 12 * load_u32(rdram, tri + 8);
        const float dd = (load_f32(rdram, n) * load_f32(rdram, v0) + load_f32(rdram, n + 4) * load_f32(rdram, v0 + 4)) +
                         load_f32(rdram, n + 8) * load_f32(rdram, v0 + 8);
        frame.set_arg(rdram, 4, v2);
        frame.set_arg(rdram, 5, n);
        frame.set_arg_f32(rdram, 6, neg_s(dd));
        frame.set_arg(rdram, 7, q.t);
        frame.set_arg(rdram, 8, q.hit);
        hit = callv(rdram, ctx, func_8005F308, {q.p, q.d, v0, v1});
    } else if (kind == 8) {
        const std::uint32_t el = load_u32(rdram, group) + 12 * e;
        frame.set_arg(rdram, 4, verts + 12 * load_u32(rdram, el + 4));
        frame.set_arg(rdram, 5, q.t);
        frame.set_arg(rdram, 6, q.hit);
        frame.set_arg(rdram, 7, q.normal);
        hit = callv(rdram, ctx, func_8005DF0C, {q.p, q.e, q.d, verts + 12 * load_u32(rdram, el)});
    } else {
        return;
    }
    if (hit == 0) return;
    frame.set_arg(rdram, 4, 0);
    frame.set_arg(rdram, 5, q.hit);
    frame.set_arg(rdram, 6, g);
    frame.set_arg(rdram, 7, e);
    callv(rdram, ctx, func_80061210, {q.cap, q.count, q.list, q.p});
}

// One number of a cell list: one byte below 128, else two with bit 15 cleared.
std::uint32_t cell_number(const std::uint8_t* rdram, std::uint32_t& at) {
    const std::uint32_t b = load_u8(rdram, at++);
    if ((b & 0x80u) == 0) return b;
    return ((b << 8) | load_u8(rdram, at++)) & 0x7FFFu;
}

}  // namespace segq
}  // namespace

// Segment query: every sphere, triangle and box of collision model a3 that the segment from
// a0 (end a1, motion a2) meets, nearest first, into the hit list sp+0x18 of capacity sp+0x10
// with its count at sp+0x14; v0 = 1 when anything was hit. Leaf lists are read to their full
// count, and entries naming a group, element or stamp slot outside the model are skipped.
TARVO_FUNC(func_8006138C) {
    using namespace segq;
    const std::uint32_t cap = arg_u32(rdram, ctx, 4), count = arg_u32(rdram, ctx, 5), list = arg_u32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x3A8);
    const Query q{arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3), cap, count, list,
                  frame.addr(0x30), frame.addr(0x34), frame.addr(0x40), frame.addr(0x4C), frame.addr(0x50)};
    const std::uint32_t leaves = frame.addr(0x58), keys = frame.addr(0x58 + 4 * kLeafRoom), leaf_count = frame.addr(0x3A0);
    store_u32(rdram, q.count, 0);
    const std::uint32_t kinds = load_u32(rdram, q.model + 0x0C), groups = load_u32(rdram, q.model + 0x10);
    const std::uint32_t group_count = load_u32(rdram, q.model + 0x38);
    const std::uint32_t tree = load_u32(rdram, q.model + 0x14);
    if (tree == 0) {
        for (std::uint32_t g = 0; static_cast<std::int32_t>(g) < static_cast<std::int32_t>(group_count); ++g) {
            const std::uint32_t kind = load_u32(rdram, kinds + 4 * g);
            const std::int32_t n = load_s32(rdram, load_u32(rdram, groups + 4 * g) + 4);
            if (kind == 1 && n > 0 && !group_passes(rdram, ctx, q, g)) continue;
            for (std::int32_t e = 0; e < n; ++e) test_element(rdram, ctx, frame, q, kind, g, static_cast<std::uint32_t>(e));
        }
    } else {
        frame.set_arg(rdram, 4, keys);
        frame.set_arg(rdram, 5, leaf_count);
        callv(rdram, ctx, func_80064150, {tree, q.p, q.d, leaves});
        store_u32(rdram, kQueryStamp, load_u32(rdram, kQueryStamp) + 1);
        const std::uint32_t total = load_u32(rdram, tree + 4), bases = load_u32(rdram, tree + 8);
        const std::int32_t nleaves = std::min(load_s32(rdram, leaf_count), static_cast<std::int32_t>(kLeafRoom));
        for (std::int32_t i = 0; i < nleaves; ++i) {
            std::uint32_t at = load_u32(rdram, load_u32(rdram, leaves + 4u * static_cast<std::uint32_t>(i)) + 0x1C);
            const std::uint32_t entries = load_u16(rdram, at);
            at += 2;
            for (std::uint32_t k = 0; k < entries; ++k) {
                const std::uint32_t g = cell_number(rdram, at), e = cell_number(rdram, at);
                if (g >= group_count) continue;
                const std::uint32_t slot = load_u16(rdram, bases + 2 * g) + e;
                if (slot >= total) continue;
                const std::uint32_t word = load_u32(rdram, kVisitStamps) + 4 * slot;
                if (load_u32(rdram, word) == load_u32(rdram, kQueryStamp)) continue;
                const std::uint32_t kind = load_u32(rdram, kinds + 4 * g);
                const std::int32_t n = load_s32(rdram, load_u32(rdram, groups + 4 * g) + 4);
                if (static_cast<std::int32_t>(e) < n && (kind != 1 || group_passes(rdram, ctx, q, g)))
                    test_element(rdram, ctx, frame, q, kind, g, e);
                store_u32(rdram, load_u32(rdram, kVisitStamps) + 4 * slot, load_u32(rdram, kQueryStamp));
            }
        }
    }
    set_ret(ctx, load_s32(rdram, q.count) > 0 ? 1u : 0u);
}

// Box walk from the root of collision tree a0 (may be 0): the count word (sp+0x10), the last
// leaf depth and the walk depth start at 0; box a1..a2, leaf list a3.
TARVO_FUNC(func_80063E94) {
    const std::uint32_t tree = arg_u32(ctx, 0), lo = arg_u32(ctx, 1), hi = arg_u32(ctx, 2), leaves = arg_u32(ctx, 3);
    const std::uint32_t count = arg_u32(rdram, ctx, 4);
    store_u32(rdram, count, 0);
    store_u32(rdram, 0x800F0784u, 0);
    store_u32(rdram, 0x800E1920u, 0);
    if (tree == 0) return;
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, count);
    callv(rdram, ctx, func_80063CD0, {load_u32(rdram, tree), lo, hi, leaves});
}

// ---------------------------------------------------------------------------------------
// The static collision layer, second half: the sorted hit insert, the blocking, containment and
// model contact queries, the tree set-up and octree build, the tree walks and the small box
// routines they share.

#include "game_collision.hpp"

namespace {
namespace coltree {
namespace col = tarvoed::collision;
using col::Vec3;

inline std::uint32_t comp_at(std::uint32_t v, int k) { return v + 4u * static_cast<std::uint32_t>(k); }

// A surface word blocks unless its flag record carries bit 14 or 15; a word whose +0x0C is -1
// always blocks.
inline bool surface_blocks(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t surface) {
    const std::uint32_t rec = callv(rdram, ctx, func_80094C5C, {surface});
    if (rec == 0xFFFFFFFFu) return true;
    return (callv(rdram, ctx, func_80094E0C, {rec}) & 0xC000u) == 0;
}

// Leaf-list and key-list room of the walks, and the frame layout both segment queries use.
constexpr std::uint32_t kListBytes = 4 * col::kWalkCapacity;

// The (group, element) entries of one leaf list; the u16 count is read whole.
template <typename Visit>
inline bool for_each_entry(std::uint8_t* rdram, std::uint32_t list, Visit visit) {
    const std::uint32_t n = load_u16(rdram, list);
    std::uint32_t at = list + 2;
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint32_t g = col::read_cell_number(rdram, at);
        const std::uint32_t e = col::read_cell_number(rdram, at);
        if (visit(g, e)) return true;
    }
    return false;
}

inline std::uint32_t stamp_word(const std::uint8_t* rdram, std::uint32_t tree, std::uint32_t g, std::uint32_t e) {
    const std::uint32_t slot = load_u16(rdram, load_u32(rdram, tree + col::tree::kBaseTable) + 2 * g) + e;
    return load_u32(rdram, col::kVisitStamps) + 4 * slot;
}
}  // namespace coltree
}  // namespace

// Inserts the hit point H (sp+0x14) with the words X, Y (sp+0x18, sp+0x1C) into the hit list a2
// (capacity a0, count at a1), sorted by its distance from R (a3); equal distances keep the order
// found. Nothing when the low byte of sp+0x10 is set.
TARVO_FUNC(func_80061210) {
    namespace col = tarvoed::collision;
    const std::int32_t cap = arg_s32(ctx, 0);
    const std::uint32_t count_at = arg_u32(ctx, 1), list = arg_u32(ctx, 2), r_at = arg_u32(ctx, 3);
    if ((arg_u32(rdram, ctx, 4) & 0xFF) != 0) return;
    const std::uint32_t h_at = arg_u32(rdram, ctx, 5), x = arg_u32(rdram, ctx, 6), y = arg_u32(rdram, ctx, 7);
    StackFrame frame(ctx, 0x18);
    const col::Vec3 h = col::load_vec(rdram, h_at), r = col::load_vec(rdram, r_at);
    const float dx = h.x - r.x, dy = h.y - r.y, dz = h.z - r.z;
    const float dist = tarvoed::script::game_sqrt(rdram, ctx, (dx * dx + dy * dy) + dz * dz);
    auto entry = [&](std::int32_t i) { return list + 32u * static_cast<std::uint32_t>(i); };
    auto dist_of = [&](std::int32_t i) { return load_f32(rdram, entry(i) + 0x0C); };
    const std::int32_t n = load_s32(rdram, count_at);
    std::int32_t i = n;
    if (n > 0 && dist < dist_of(n - 1)) {
        do {
            if (i < cap) tarvoed::xform::copy_words(rdram, entry(i), entry(i - 1), 32);
            --i;
        } while (!(i < 1) && dist_of(i - 1) > dist);
    }
    if (i >= cap) return;
    tarvoed::xform::copy_words(rdram, entry(i), h_at, 12);
    store_f32(rdram, entry(i) + 0x0C, dist);
    store_u32(rdram, entry(i) + 0x10, x);
    store_u32(rdram, entry(i) + 0x14, y);
    if (load_s32(rdram, count_at) < cap) store_u32(rdram, count_at, static_cast<std::uint32_t>(load_s32(rdram, count_at) + 1));
}

// Whether the segment from P (a0) by D (a1) meets a sphere, triangle or box of the model a2 whose
// surface blocks; with a tree only the elements of the leaves the segment reaches, each once.
// A leaf's entries are counted with their full 16-bit count, so long lists at the depth limit
// are read whole instead of being cut at 255.
TARVO_FUNC(func_80061B78) {
    namespace col = tarvoed::collision;
    using namespace coltree;
    const std::uint32_t p = arg_u32(ctx, 0), d = arg_u32(ctx, 1), model = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28 + 2 * kListBytes);
    const std::uint32_t count_at = frame.addr(0x20), leaves = frame.addr(0x28), keys = leaves + kListBytes;
    // One element's geometric test; the surface rule is applied by the caller.
    auto test = [&](std::int32_t kind, std::uint32_t grp, std::uint32_t e, bool rule) -> bool {
        if (kind == col::kSpheres) {
            const std::uint32_t el = load_u32(rdram, grp + col::group::kElements) + col::sphere::kSize * e;
            if (rule && !surface_blocks(rdram, ctx, load_u32(rdram, el + col::sphere::kSurface))) return false;
            const std::uint32_t c = col::vertex(rdram, model, load_u32(rdram, el + col::sphere::kCentre));
            return (callv(rdram, ctx, func_80060568, {p, d, c, load_u32(rdram, el + col::sphere::kRadius)}) & 0xFF) != 0;
        }
        if (kind == col::kTriangles) {
            if (rule && !surface_blocks(rdram, ctx, load_u32(rdram, grp + col::group::kSurface))) return false;
            const col::Triangle t = col::triangle(rdram, model, grp, e);
            frame.set_arg(rdram, 4, t.v2);
            frame.set_arg(rdram, 5, t.normal);
            frame.set_arg(rdram, 6, col::bits_of(col::plane_constant(rdram, t)));
            return (callv(rdram, ctx, func_8005F6D0, {p, d, t.v0, t.v1}) & 0xFF) != 0;
        }
        if (kind == col::kBoxes) {
            const std::uint32_t el = load_u32(rdram, grp + col::group::kElements) + col::box::kSize * e;
            if (rule && !surface_blocks(rdram, ctx, load_u32(rdram, el + col::box::kSurface))) return false;
            const std::uint32_t lo = col::vertex(rdram, model, load_u32(rdram, el + col::box::kMin));
            const std::uint32_t hi = col::vertex(rdram, model, load_u32(rdram, el + col::box::kMax));
            frame.set_arg(rdram, 4, 0);
            return (callv(rdram, ctx, func_8005E5CC, {p, d, lo, hi}) & 0xFF) != 0;
        }
        return false;
    };
    const std::uint32_t tree = load_u32(rdram, model + col::model::kTree);
    if (tree == 0) {
        for (std::int32_t g = 0; g < col::group_count(rdram, model); ++g) {
            const std::int32_t kind = col::group_kind(rdram, model, static_cast<std::uint32_t>(g));
            const std::uint32_t grp = col::group_at(rdram, model, static_cast<std::uint32_t>(g));
            bool rule = true;
            if (kind == col::kTriangles) {
                if (!surface_blocks(rdram, ctx, load_u32(rdram, grp + col::group::kSurface))) continue;
                rule = false;
            } else if (kind != col::kSpheres && kind != col::kBoxes) {
                continue;
            }
            for (std::int32_t e = 0; e < col::element_count(rdram, grp); ++e)
                if (test(kind, grp, static_cast<std::uint32_t>(e), rule)) return set_ret(ctx, 1);
        }
        return set_ret(ctx, 0);
    }
    frame.set_arg(rdram, 4, keys);
    frame.set_arg(rdram, 5, count_at);
    callv(rdram, ctx, func_80064150, {tree, p, d, leaves});
    col::add_word(rdram, col::kQueryStamp, 1);
    const std::int32_t leaf_count = load_s32(rdram, count_at);
    for (std::int32_t i = 0; i < leaf_count; ++i) {
        const std::uint32_t list = load_u32(rdram, load_u32(rdram, leaves + 4u * static_cast<std::uint32_t>(i)) + col::node::kCells);
        const bool hit = for_each_entry(rdram, list, [&](std::uint32_t g, std::uint32_t e) {
            // An entry naming a group, element or stamp slot the model does not have is skipped.
            if (static_cast<std::int32_t>(g) >= col::group_count(rdram, model)) return false;
            if (static_cast<std::int32_t>(e) >= col::element_count(rdram, col::group_at(rdram, model, g))) return false;
            if (load_u16(rdram, load_u32(rdram, tree + col::tree::kBaseTable) + 2 * g) + e >=
                load_u32(rdram, tree + col::tree::kElementTotal))
                return false;
            const std::uint32_t stamp = stamp_word(rdram, tree, g, e);
            if (load_u32(rdram, stamp) == load_u32(rdram, col::kQueryStamp)) return false;
            if (test(col::group_kind(rdram, model, g), col::group_at(rdram, model, g), e, true)) return true;
            store_u32(rdram, stamp, load_u32(rdram, col::kQueryStamp));
            return false;
        });
        if (hit) return set_ret(ctx, 1);
    }
    set_ret(ctx, 0);
}

// Whether the point a0 lies inside the model a1: in a sphere, box or cone, or inside a triangle
// group by an odd number of front-to-back crossings along the probe segment. Groups in order,
// the tree is not used.
TARVO_FUNC(func_80062278) {
    namespace col = tarvoed::collision;
    const std::uint32_t p = arg_u32(ctx, 0), model = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t probe = frame.addr(0x28), t_at = frame.addr(0x34), point = frame.addr(0x38);
    tarvoed::xform::copy_words(rdram, probe, col::kProbeVector, 12);
    for (std::int32_t g = 0; g < col::group_count(rdram, model); ++g) {
        const std::int32_t kind = col::group_kind(rdram, model, static_cast<std::uint32_t>(g));
        const std::uint32_t grp = col::group_at(rdram, model, static_cast<std::uint32_t>(g));
        const std::int32_t n = col::element_count(rdram, grp);
        const std::uint32_t elements = load_u32(rdram, grp + col::group::kElements);
        std::int32_t crossings = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            const std::uint32_t e = static_cast<std::uint32_t>(i);
            if (kind == col::kSpheres) {
                const std::uint32_t el = elements + col::sphere::kSize * e;
                const std::uint32_t c = col::vertex(rdram, model, load_u32(rdram, el + col::sphere::kCentre));
                if (callv(rdram, ctx, func_80060070, {p, c, load_u32(rdram, el + col::sphere::kRadius)}) != 0) return set_ret(ctx, 1);
            } else if (kind == col::kBoxes) {
                const std::uint32_t el = elements + col::box::kSize * e;
                const std::uint32_t lo = col::vertex(rdram, model, load_u32(rdram, el + col::box::kMin));
                const std::uint32_t hi = col::vertex(rdram, model, load_u32(rdram, el + col::box::kMax));
                if (callv(rdram, ctx, func_8005D950, {p, lo, hi}) != 0) return set_ret(ctx, 1);
            } else if (kind == col::kCones) {
                const std::uint32_t el = elements + col::cone::kSize * e;
                const std::uint32_t apex = col::vertex(rdram, model, load_u32(rdram, el + col::cone::kApex));
                const std::uint32_t base = col::vertex(rdram, model, load_u32(rdram, el + col::cone::kBase));
                if (callv(rdram, ctx, func_80060FD4, {p, apex, base, load_u32(rdram, el + col::cone::kRadius)}) != 0)
                    return set_ret(ctx, 1);
            } else if (kind == col::kTriangles) {
                const col::Triangle t = col::triangle(rdram, model, grp, e);
                frame.set_arg(rdram, 4, t.v2);
                frame.set_arg(rdram, 5, t.normal);
                frame.set_arg(rdram, 6, col::bits_of(col::plane_constant(rdram, t)));
                frame.set_arg(rdram, 7, t_at);
                frame.set_arg(rdram, 8, point);
                if (callv(rdram, ctx, func_8005F308, {p, probe, t.v0, t.v1}) != 0) ++crossings;
            } else {
                break;
            }
        }
        if (kind == col::kTriangles && (crossings & 1) != 0) return set_ret(ctx, 1);
    }
    set_ret(ctx, 0);
}

namespace {
namespace coltree {
// Whether one of the twelve edges of the carried corners (table at box_edge_table) reaches the
// box (min, max). Corner indices beyond the eight corners are skipped.
inline bool edges_reach(std::uint8_t* rdram, cpu_context* ctx, const StackFrame& frame, std::uint32_t corners,
                        std::uint32_t dir, std::uint32_t min, std::uint32_t max) {
    for (std::uint32_t j = 0; j < 12; ++j) {
        const std::uint32_t first = load_u32(rdram, col::kBoxEdgeTable + 8 * j), second = load_u32(rdram, col::kBoxEdgeTable + 8 * j + 4);
        if (first > 7 || second > 7) continue;
        col::store_vec(rdram, dir, col::sub(col::load_vec(rdram, corners + 12 * second), col::load_vec(rdram, corners + 12 * first)));
        frame.set_arg(rdram, 4, 0);
        if (callv(rdram, ctx, func_8005E5CC, {corners + 12 * first, dir, min, max}) != 0) return true;
    }
    return false;
}
// The eight corners of (min, max) carried through the transform into `carried`.
inline void carry_corners(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t corners, std::uint32_t carried,
                          std::uint32_t xf, std::uint32_t min, std::uint32_t max) {
    callv(rdram, ctx, func_800641A0, {corners, min, max});
    for (std::uint32_t k = 0; k < 8; ++k) callv(rdram, ctx, func_8007A988, {carried + 12 * k, xf, corners + 12 * k});
}
}  // namespace coltree
}  // namespace

// Whether model A (a0) under transform TA (a1) touches model B (a2) under TB (a3); only box and
// sphere groups take part. On the first contact the surface words of A's and B's elements go
// to the words at sp+0x10 and sp+0x14 and v0 = 1; otherwise v0 = 0.
TARVO_FUNC(func_800625E0) {
    namespace col = tarvoed::collision;
    using namespace coltree;
    const std::uint32_t ma = arg_u32(ctx, 0), ta = arg_u32(ctx, 1), mb = arg_u32(ctx, 2), tb = arg_u32(ctx, 3);
    const std::uint32_t out_a = arg_u32(rdram, ctx, 4), out_b = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x218);
    const std::uint32_t m0 = frame.addr(0x18), m1 = frame.addr(0x70), m2 = frame.addr(0xC8), corners = frame.addr(0x120),
                        carried = frame.addr(0x180), dir = frame.addr(0x1E0), carried_centre = frame.addr(0x1EC),
                        cw = frame.addr(0x1F8), dw = frame.addr(0x204);
    set_reg(ctx, a0, ta);
    call_func(func_8007D108, rdram, ctx);
    const float sa = ret_f32(ctx);
    set_reg(ctx, a0, tb);
    call_func(func_8007D108, rdram, ctx);
    const float sb = ret_f32(ctx);
    auto contact = [&](std::uint32_t a_word, std::uint32_t b_word) {
        store_u32(rdram, out_a, a_word);
        store_u32(rdram, out_b, b_word);
        set_ret(ctx, 1);
    };
    for (std::int32_t ga = 0; ga < col::group_count(rdram, ma); ++ga) {
        const std::int32_t kind_a = col::group_kind(rdram, ma, static_cast<std::uint32_t>(ga));
        const std::uint32_t grp_a = col::group_at(rdram, ma, static_cast<std::uint32_t>(ga));
        if (kind_a == col::kBoxes) {
            callv(rdram, ctx, func_8007AF24, {m0, tb});
            callv(rdram, ctx, func_8007B4E4, {m1, m0, ta});
            callv(rdram, ctx, func_8007AF24, {m2, m1});
            for (std::int32_t ea = 0; ea < col::element_count(rdram, grp_a); ++ea) {
                const std::uint32_t el_a = load_u32(rdram, grp_a + col::group::kElements) + col::box::kSize * static_cast<std::uint32_t>(ea);
                const std::uint32_t a_min = col::vertex(rdram, ma, load_u32(rdram, el_a + col::box::kMin));
                const std::uint32_t a_max = col::vertex(rdram, ma, load_u32(rdram, el_a + col::box::kMax));
                for (std::int32_t gb = 0; gb < col::group_count(rdram, mb); ++gb) {
                    const std::int32_t kind_b = col::group_kind(rdram, mb, static_cast<std::uint32_t>(gb));
                    const std::uint32_t grp_b = col::group_at(rdram, mb, static_cast<std::uint32_t>(gb));
                    for (std::int32_t eb = 0; eb < col::element_count(rdram, grp_b); ++eb) {
                        if (kind_b == col::kBoxes) {
                            const std::uint32_t el_b = load_u32(rdram, grp_b + col::group::kElements) + col::box::kSize * static_cast<std::uint32_t>(eb);
                            const std::uint32_t b_min = col::vertex(rdram, mb, load_u32(rdram, el_b + col::box::kMin));
                            const std::uint32_t b_max = col::vertex(rdram, mb, load_u32(rdram, el_b + col::box::kMax));
                            carry_corners(rdram, ctx, corners, carried, m2, b_min, b_max);
                            bool hit = edges_reach(rdram, ctx, frame, carried, dir, a_min, a_max);
                            if (!hit) {
                                carry_corners(rdram, ctx, corners, carried, m1, a_min, a_max);
                                hit = edges_reach(rdram, ctx, frame, carried, dir, b_min, b_max);
                            }
                            if (hit) return contact(load_u32(rdram, el_a + col::box::kSurface), load_u32(rdram, el_b + col::box::kSurface));
                        } else if (kind_b == col::kSpheres) {
                            const std::uint32_t el_b = load_u32(rdram, grp_b + col::group::kElements) + col::sphere::kSize * static_cast<std::uint32_t>(eb);
                            callv(rdram, ctx, func_8007A988, {carried_centre, m2, col::vertex(rdram, mb, load_u32(rdram, el_b + col::sphere::kCentre))});
                            const float r = sb * load_f32(rdram, el_b + col::sphere::kRadius) / sa;
                            if (callv(rdram, ctx, func_8005D610, {carried_centre, col::bits_of(r), a_min, a_max}) != 0)
                                return contact(load_u32(rdram, el_a + col::box::kSurface), load_u32(rdram, el_b + col::sphere::kSurface));
                        } else {
                            break;
                        }
                    }
                }
            }
        } else if (kind_a == col::kSpheres) {
            for (std::int32_t ea = 0; ea < col::element_count(rdram, grp_a); ++ea) {
                const std::uint32_t el_a = load_u32(rdram, grp_a + col::group::kElements) + col::sphere::kSize * static_cast<std::uint32_t>(ea);
                const std::uint32_t centre_a = col::vertex(rdram, ma, load_u32(rdram, el_a + col::sphere::kCentre));
                const float ra = load_f32(rdram, el_a + col::sphere::kRadius);
                callv(rdram, ctx, func_8007A988, {cw, ta, centre_a});
                for (std::int32_t gb = 0; gb < col::group_count(rdram, mb); ++gb) {
                    const std::int32_t kind_b = col::group_kind(rdram, mb, static_cast<std::uint32_t>(gb));
                    const std::uint32_t grp_b = col::group_at(rdram, mb, static_cast<std::uint32_t>(gb));
                    if (kind_b == col::kBoxes) {
                        callv(rdram, ctx, func_8007AF24, {m0, tb});
                        callv(rdram, ctx, func_8007B4E4, {m1, m0, ta});
                        callv(rdram, ctx, func_8007A988, {carried_centre, m1, centre_a});
                        for (std::int32_t eb = 0; eb < col::element_count(rdram, grp_b); ++eb) {
                            const std::uint32_t el_b = load_u32(rdram, grp_b + col::group::kElements) + col::box::kSize * static_cast<std::uint32_t>(eb);
                            const std::uint32_t b_min = col::vertex(rdram, mb, load_u32(rdram, el_b + col::box::kMin));
                            const std::uint32_t b_max = col::vertex(rdram, mb, load_u32(rdram, el_b + col::box::kMax));
                            const float r = sa * ra / sb;
                            if (callv(rdram, ctx, func_8005D610, {carried_centre, col::bits_of(r), b_min, b_max}) != 0)
                                return contact(load_u32(rdram, el_a + col::sphere::kSurface), load_u32(rdram, el_b + col::box::kSurface));
                        }
                    } else if (kind_b == col::kSpheres) {
                        for (std::int32_t eb = 0; eb < col::element_count(rdram, grp_b); ++eb) {
                            const std::uint32_t el_b = load_u32(rdram, grp_b + col::group::kElements) + col::sphere::kSize * static_cast<std::uint32_t>(eb);
                            callv(rdram, ctx, func_8007A988, {dw, tb, col::vertex(rdram, mb, load_u32(rdram, el_b + col::sphere::kCentre))});
                            const float rb = load_f32(rdram, el_b + col::sphere::kRadius);
                            if (callv(rdram, ctx, func_8005D6FC, {cw, col::bits_of(sa * ra), dw, col::bits_of(sb * rb)}) != 0)
                                return contact(load_u32(rdram, el_a + col::sphere::kSurface), load_u32(rdram, el_b + col::sphere::kSurface));
                        }
                    }
                }
            }
        }
    }
    set_ret(ctx, 0);
}

// Scene reset of the tree machinery: stamp_slot_max, visit_stamps and cell_scratch = 0.
TARVO_FUNC(func_80062E80) {
    namespace col = tarvoed::collision;
    store_u32(rdram, col::kStampSlotMax, 0);
    store_u32(rdram, col::kVisitStamps, 0);
    store_u32(rdram, col::kCellScratch, 0);
}

// Allocates the zeroed stamp array of stamp_slot_max words, when that is not 0.
TARVO_FUNC(func_80062E9C) {
    namespace col = tarvoed::collision;
    const std::uint32_t slots = load_u32(rdram, col::kStampSlotMax);
    if (slots == 0) return;
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, col::kVisitStamps, callv(rdram, ctx, func_80080184, {slots * 4}));
}

// The first stamp slot of every triangle, sphere and box group of model a0 into the u16 table
// of the tree a1, and their element total into tree +0x04.
TARVO_FUNC(func_80062ECC) {
    namespace col = tarvoed::collision;
    const std::uint32_t model = arg_u32(ctx, 0), tree = arg_u32(ctx, 1);
    store_u32(rdram, tree + col::tree::kElementTotal, 0);
    for (std::int32_t g = 0; g < col::group_count(rdram, model); ++g) {
        const std::int32_t kind = col::group_kind(rdram, model, static_cast<std::uint32_t>(g));
        if (kind != col::kSpheres && kind != col::kTriangles && kind != col::kBoxes) continue;
        const std::uint32_t total = load_u32(rdram, tree + col::tree::kElementTotal);
        store_u16(rdram, load_u32(rdram, tree + col::tree::kBaseTable) + 2u * static_cast<std::uint32_t>(g), static_cast<std::uint16_t>(total));
        store_u32(rdram, tree + col::tree::kElementTotal,
                  total + load_u32(rdram, col::group_at(rdram, model, static_cast<std::uint32_t>(g)) + col::group::kCount));
    }
}

// Builds the group base table of the tree a1 for model a0 in temporary memory; a model with
// enough elements keeps a permanent copy and raises stamp_slot_max to its element total.
TARVO_FUNC(func_80062F78) {
    namespace col = tarvoed::collision;
    const std::uint32_t model = arg_u32(ctx, 0), tree = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t temp_word = frame.addr(0x18);
    const std::uint32_t bytes = 2u * static_cast<std::uint32_t>(col::group_count(rdram, model));
    store_u32(rdram, tree + col::tree::kBaseTable, callv(rdram, ctx, func_8007E6B8, {bytes}));
    callv(rdram, ctx, func_80062ECC, {model, tree});
    const std::int32_t total = load_s32(rdram, tree + col::tree::kElementTotal);
    if (total < load_s32(rdram, col::kTreeMinElements)) {
        callv(rdram, ctx, func_8007E7A0, {tree + col::tree::kBaseTable});
        return;
    }
    store_u32(rdram, temp_word, load_u32(rdram, tree + col::tree::kBaseTable));
    const std::uint32_t table = callv(rdram, ctx, func_80080184, {bytes});
    store_u32(rdram, tree + col::tree::kBaseTable, table);
    col::add_word(rdram, col::kTreeBytes, bytes);
    callv(rdram, ctx, func_8000C12C, {table, load_u32(rdram, temp_word), bytes});
    callv(rdram, ctx, func_8007E7A0, {temp_word});
    col::add_word(rdram, col::kTreeBytes, 4u * load_u32(rdram, model + col::model::kVertexCount));
    set_fpr_f32(ctx, 12, cvt_s_w(load_s32(rdram, col::kStampSlotMax)));
    set_fpr_f32(ctx, 14, cvt_s_w(total));
    call_func(func_80003340, rdram, ctx);
    store_u32(rdram, col::kStampSlotMax, static_cast<std::uint32_t>(trunc_w_s(ret_f32(ctx))));
    col::add_word(rdram, col::kTreeBytes, 4u * static_cast<std::uint32_t>(total));
}

// Appends the entry (group a1, element a2) at the write position a0 of the scratch cell list:
// a number below 128 in one byte, else two bytes with bit 7 of the first set (each such number
// raises the word at a3). Raises the list's count; v0 = the position after the entry.
TARVO_FUNC(func_80063094) {
    namespace col = tarvoed::collision;
    std::uint32_t at = arg_u32(ctx, 0);
    const std::uint32_t numbers[2] = {arg_u32(ctx, 1), arg_u32(ctx, 2)};
    const std::uint32_t counter = arg_u32(ctx, 3);
    for (const std::uint32_t n : numbers) {
        if (static_cast<std::int32_t>(n) < 128) {
            store_u8(rdram, at++, static_cast<std::uint8_t>(n));
        } else {
            store_u8(rdram, at++, static_cast<std::uint8_t>((n + 0x8000u) >> 8));
            store_u8(rdram, at++, static_cast<std::uint8_t>(n));
            col::add_word(rdram, counter, 1);
        }
    }
    const std::uint32_t scratch = load_u32(rdram, col::kCellScratch);
    store_u16(rdram, scratch, static_cast<std::uint16_t>(load_u16(rdram, scratch) + 1));
    set_ret(ctx, at);
}

// Gathers every sphere, triangle and box of model a0 that overlaps the box (a2, a3) into the
// scratch cell list; the word at sp+0x10 starts at 1 and counts the two-byte numbers. v0 = the
// entry count. a1 is not read.
TARVO_FUNC(func_80063128) {
    namespace col = tarvoed::collision;
    // argcheck: unused a1
    const std::uint32_t model = arg_u32(ctx, 0), min = arg_u32(ctx, 2), max = arg_u32(ctx, 3), counter = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t scratch = load_u32(rdram, col::kCellScratch);
    store_u16(rdram, scratch, 0);
    std::uint32_t at = scratch + 2;
    store_u32(rdram, counter, 1);
    for (std::int32_t g = 0; g < col::group_count(rdram, model); ++g) {
        const std::int32_t kind = col::group_kind(rdram, model, static_cast<std::uint32_t>(g));
        const std::uint32_t grp = col::group_at(rdram, model, static_cast<std::uint32_t>(g));
        if (kind != col::kSpheres && kind != col::kTriangles && kind != col::kBoxes) continue;
        for (std::int32_t i = 0; i < col::element_count(rdram, grp); ++i) {
            const std::uint32_t e = static_cast<std::uint32_t>(i);
            std::uint32_t hit = 0;
            if (kind == col::kSpheres) {
                const std::uint32_t el = load_u32(rdram, grp + col::group::kElements) + col::sphere::kSize * e;
                hit = callv(rdram, ctx, func_8005D610, {col::vertex(rdram, model, load_u32(rdram, el + col::sphere::kCentre)),
                                                       load_u32(rdram, el + col::sphere::kRadius), min, max});
            } else if (kind == col::kTriangles) {
                const col::Triangle t = col::triangle(rdram, model, grp, e);
                frame.set_arg(rdram, 4, min);
                frame.set_arg(rdram, 5, max);
                frame.set_arg(rdram, 6, 0);
                hit = callv(rdram, ctx, func_8005F874, {t.v0, t.v1, t.v2, t.normal});
            } else {
                const std::uint32_t el = load_u32(rdram, grp + col::group::kElements) + col::box::kSize * e;
                hit = callv(rdram, ctx, func_8005D4E8, {col::vertex(rdram, model, load_u32(rdram, el + col::box::kMin)),
                                                       col::vertex(rdram, model, load_u32(rdram, el + col::box::kMax)), min, max});
            }
            if ((hit & 0xFF) != 0) at = callv(rdram, ctx, func_80063094, {at, static_cast<std::uint32_t>(g), e, counter});
        }
    }
    set_ret(ctx, load_u16(rdram, scratch));
}

// out (a2) = (A (a0) + B (a1)) * 0.5; out may be A or B.
TARVO_FUNC(func_800633F8) {
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1), out = arg_u32(ctx, 2);
    for (int k = 0; k < 3; ++k)
        store_f32(rdram, coltree::comp_at(out, k), load_f32(rdram, coltree::comp_at(b, k)) + load_f32(rdram, coltree::comp_at(a, k)));
    const float half = std::bit_cast<float>(0x3F000000u);
    for (int k = 0; k < 3; ++k) store_f32(rdram, coltree::comp_at(out, k), half * load_f32(rdram, coltree::comp_at(out, k)));
}

// Split point (a3) of the box (a1, a2) of model a0: the centroid of the model's vertices inside
// the box when there are two or more, else the box's midpoint.
TARVO_FUNC(func_80063458) {
    namespace col = tarvoed::collision;
    const std::uint32_t model = arg_u32(ctx, 0), min = arg_u32(ctx, 1), max = arg_u32(ctx, 2), out = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x20);
    col::store_vec(rdram, out, {0.0f, 0.0f, 0.0f});
    const std::int32_t n = load_s32(rdram, model + col::model::kVertexCount);
    if (n < 1) {
        callv(rdram, ctx, func_800633F8, {min, max, out});
        return;
    }
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t v = col::vertex(rdram, model, static_cast<std::uint32_t>(i));
        if (callv(rdram, ctx, func_8005D950, {v, min, max}) == 0) continue;
        for (int k = 0; k < 3; ++k)
            store_f32(rdram, coltree::comp_at(out, k), load_f32(rdram, coltree::comp_at(v, k)) + load_f32(rdram, coltree::comp_at(out, k)));
        ++count;
    }
    if (count >= 2) {
        const float r = std::bit_cast<float>(0x3F800000u) / cvt_s_w(count);
        for (int k = 0; k < 3; ++k) store_f32(rdram, coltree::comp_at(out, k), load_f32(rdram, coltree::comp_at(out, k)) * r);
    } else {
        callv(rdram, ctx, func_800633F8, {min, max, out});
    }
}

// Box of octant sp+0x14 (bit 2 upper x, bit 1 upper y, bit 0 upper z) of the parent (a2, a3)
// split at the point sp+0x10, into (a0, a1). An octant above 7 writes nothing.
TARVO_FUNC(func_800635B4) {
    const std::uint32_t out_min = arg_u32(ctx, 0), out_max = arg_u32(ctx, 1), pmin = arg_u32(ctx, 2), pmax = arg_u32(ctx, 3),
                        split = arg_u32(rdram, ctx, 4), octant = arg_u32(rdram, ctx, 5);
    if (octant > 7) return;
    for (int k = 0; k < 3; ++k) {
        const bool upper = (octant & (4u >> k)) != 0;
        store_u32(rdram, coltree::comp_at(out_min, k), load_u32(rdram, coltree::comp_at(upper ? split : pmin, k)));
    }
    for (int k = 0; k < 3; ++k) {
        const bool upper = (octant & (4u >> k)) != 0;
        store_u32(rdram, coltree::comp_at(out_max, k), load_u32(rdram, coltree::comp_at(upper ? pmax : split, k)));
    }
}

// Builds the octree node for the box (a1, a2) of model a0 and, recursively, its subtree: a box
// with more than leaf_limit entries above the depth limit is split into eight octants, any other
// becomes a leaf with an exact-size copy of its cell list. v0 = the node.
TARVO_FUNC(func_80063760) {
    namespace col = tarvoed::collision;
    const std::uint32_t model = arg_u32(ctx, 0), min = arg_u32(ctx, 1), max = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x58);
    const std::uint32_t counter = frame.addr(0x18), split = frame.addr(0x1C), omin = frame.addr(0x28), omax = frame.addr(0x34);
    col::add_word(rdram, col::kTreeDepth, 1);
    const std::uint32_t node = callv(rdram, ctx, func_80080184, {col::node::kSize});
    col::add_word(rdram, col::kTreeBytes, col::node::kSize);
    tarvoed::xform::copy_words(rdram, node + col::node::kMin, min, 12);
    tarvoed::xform::copy_words(rdram, node + col::node::kMax, max, 12);
    col::add_word(rdram, col::kCellsFilled, 1);
    frame.set_arg(rdram, 4, counter);
    const std::int32_t count = static_cast<std::int32_t>(callv(rdram, ctx, func_80063128, {model, model + col::model::kTree, min, max}));
    if (load_s32(rdram, col::kLeafLimit) < count && load_s32(rdram, col::kTreeDepth) < load_s32(rdram, col::kDepthLimit)) {
        store_u32(rdram, node + col::node::kCells, 0);
        const std::uint32_t children = callv(rdram, ctx, func_80080184, {32});
        store_u32(rdram, node + col::node::kChildren, children);
        col::add_word(rdram, col::kTreeBytes, 32);
        callv(rdram, ctx, func_80063458, {model, min, max, split});
        for (std::uint32_t k = 0; k < 8; ++k) {
            frame.set_arg(rdram, 4, split);
            frame.set_arg(rdram, 5, k);
            callv(rdram, ctx, func_800635B4, {omin, omax, min, max});
            store_u32(rdram, children + 4 * k, callv(rdram, ctx, func_80063760, {model, omin, omax}));
        }
    } else {
        store_u32(rdram, node + col::node::kChildren, 0);
        col::add_word(rdram, col::kLeafCount, 1);
        if (count == 0) {
            store_u32(rdram, node + col::node::kCells, 0);
        } else {
            const std::uint32_t size = load_u32(rdram, counter) + 1 + 2 * static_cast<std::uint32_t>(count);
            const std::uint32_t list = callv(rdram, ctx, func_80080184, {size});
            store_u32(rdram, node + col::node::kCells, list);
            col::add_word(rdram, col::kLeafEntryTotal, static_cast<std::uint32_t>(count));
            col::add_word(rdram, col::kTreeBytes, size);
            callv(rdram, ctx, func_8000C12C, {list, load_u32(rdram, col::kCellScratch), size});
        }
    }
    col::add_word(rdram, col::kTreeDepth, 0xFFFFFFFFu);
    set_ret(ctx, node);
}

// Builds the collision tree of model a0 with leaf limit a1, minimum element total a2 and depth
// limit a3. v0 = 1 built; 0 when the model has a tree, no groups, or too few elements (it then
// gets its edge arrays instead).
TARVO_FUNC(func_80063B14) {
    namespace col = tarvoed::collision;
    const std::uint32_t model = arg_u32(ctx, 0);
    store_u32(rdram, col::kLeafLimit, arg_u32(ctx, 1));
    store_u32(rdram, col::kTreeMinElements, arg_u32(ctx, 2));
    store_u32(rdram, col::kDepthLimit, arg_u32(ctx, 3));
    for (const std::uint32_t w : {col::kTreeDepth, col::kCellsFilled, col::kLeafCount, col::kTreeBytes, col::kLeafEntryTotal})
        store_u32(rdram, w, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t temp_word = frame.addr(0x18);
    callv(rdram, ctx, func_8008148C, {model});
    callv(rdram, ctx, func_800814C8, {model});
    if (load_u32(rdram, model + col::model::kTree) != 0 || load_u32(rdram, model + col::model::kGroupCount) == 0) return set_ret(ctx, 0);
    const std::uint32_t temp = callv(rdram, ctx, func_8007E6B8, {col::tree::kSize});
    store_u32(rdram, model + col::model::kTree, temp);
    callv(rdram, ctx, func_80062F78, {model, temp});
    if (load_s32(rdram, temp + col::tree::kElementTotal) < load_s32(rdram, col::kTreeMinElements)) {
        callv(rdram, ctx, func_8007E7A0, {model + col::model::kTree});
        store_u32(rdram, model + col::model::kTree, 0);
        callv(rdram, ctx, func_80080EF4, {model});
        callv(rdram, ctx, func_80081144, {model});
        return set_ret(ctx, 0);
    }
    const std::uint32_t tree = callv(rdram, ctx, func_80080184, {col::tree::kSize});
    tarvoed::xform::copy_words(rdram, tree, temp, col::tree::kSize);
    store_u32(rdram, model + col::model::kTree, tree);
    col::add_word(rdram, col::kTreeBytes, col::tree::kSize);
    store_u32(rdram, temp_word, temp);
    callv(rdram, ctx, func_8007E7A0, {temp_word});
    callv(rdram, ctx, func_800644A0, {tree + col::tree::kMin, tree + col::tree::kMax, model});
    const std::uint32_t scratch = callv(rdram, ctx, func_8007E6B8, {load_u32(rdram, tree + col::tree::kElementTotal) * 4 + 2});
    store_u32(rdram, col::kCellScratch, scratch);
    store_u8(rdram, scratch, 0);
    store_u32(rdram, tree + col::tree::kRoot, callv(rdram, ctx, func_80063760, {model, tree + col::tree::kMin, tree + col::tree::kMax}));
    callv(rdram, ctx, func_8007E7A0, {col::kCellScratch});
    set_ret(ctx, 1);
}

// Box walk of the subtree a0: every non-empty leaf whose box meets the box (a1, a2) is appended
// to the list a3 (count at sp+0x10) while it holds fewer than 100.
TARVO_FUNC(func_80063CD0) {
    namespace col = tarvoed::collision;
    const std::uint32_t node = arg_u32(ctx, 0), min = arg_u32(ctx, 1), max = arg_u32(ctx, 2), list = arg_u32(ctx, 3),
                        count_at = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x20);
    col::add_word(rdram, col::kTreeDepth, 1);
    if (callv(rdram, ctx, func_8005D4E8, {min, max, node + col::node::kMin, node + col::node::kMax}) != 0) {
        const std::uint32_t children = load_u32(rdram, node + col::node::kChildren);
        if (children != 0) {
            for (std::uint32_t k = 0; k < 8; ++k) {
                frame.set_arg(rdram, 4, count_at);
                callv(rdram, ctx, func_80063CD0, {load_u32(rdram, children + 4 * k), min, max, list});
            }
        } else if (load_u32(rdram, node + col::node::kCells) != 0) {
            const std::int32_t n = load_s32(rdram, count_at);
            if (n < static_cast<std::int32_t>(col::kWalkCapacity)) {
                store_u32(rdram, list + 4u * static_cast<std::uint32_t>(n), node);
                store_u32(rdram, count_at, static_cast<std::uint32_t>(n + 1));
                store_u32(rdram, col::kWalkLeafDepth, load_u32(rdram, col::kTreeDepth));
            }
        }
    }
    col::add_word(rdram, col::kTreeDepth, 0xFFFFFFFFu);
}

// Inserts the leaf a0 with key a1 (f32 bits) into the leaf list a2 and key list a3 (count at
// sp+0x10), ascending by key, equal keys after the earlier ones; at most 100 are kept.
TARVO_FUNC(func_80063ED0) {
    const std::uint32_t node = arg_u32(ctx, 0), leaves = arg_u32(ctx, 2), keys = arg_u32(ctx, 3), count_at = arg_u32(rdram, ctx, 4);
    const float k = std::bit_cast<float>(arg_u32(ctx, 1));
    auto key = [&](std::int32_t i) { return load_f32(rdram, keys + 4u * static_cast<std::uint32_t>(i)); };
    const std::int32_t n = load_s32(rdram, count_at);
    std::int32_t i = n;
    if (n > 0 && k < key(n - 1)) {
        do {
            if (i < 100) {
                store_u32(rdram, leaves + 4u * static_cast<std::uint32_t>(i), load_u32(rdram, leaves + 4u * static_cast<std::uint32_t>(i - 1)));
                store_u32(rdram, keys + 4u * static_cast<std::uint32_t>(i), load_u32(rdram, keys + 4u * static_cast<std::uint32_t>(i - 1)));
            }
            --i;
        } while (!(i < 1) && key(i - 1) > k);
    }
    if (i > 99) return;
    store_u32(rdram, leaves + 4u * static_cast<std::uint32_t>(i), node);
    store_f32(rdram, keys + 4u * static_cast<std::uint32_t>(i), k);
    if (n < 100) store_u32(rdram, count_at, static_cast<std::uint32_t>(n + 1));
}

// Segment walk of the subtree a0: every non-empty leaf that the point moving from P (a1) by D
// (a2) reaches goes into the lists a3 / sp+0x10 (count at sp+0x14), keyed by the time it
// reaches the leaf's box.
TARVO_FUNC(func_80063F68) {
    namespace col = tarvoed::collision;
    const std::uint32_t node = arg_u32(ctx, 0), p = arg_u32(ctx, 1), d = arg_u32(ctx, 2), leaves = arg_u32(ctx, 3),
                        keys = arg_u32(rdram, ctx, 4), count_at = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t t_at = frame.addr(0x20);
    col::add_word(rdram, col::kTreeDepth, 1);
    frame.set_arg(rdram, 4, t_at);
    if (callv(rdram, ctx, func_8005E5CC, {p, d, node + col::node::kMin, node + col::node::kMax}) != 0) {
        const std::uint32_t children = load_u32(rdram, node + col::node::kChildren);
        if (children != 0) {
            for (std::uint32_t k = 0; k < 8; ++k) {
                frame.set_arg(rdram, 4, keys);
                frame.set_arg(rdram, 5, count_at);
                callv(rdram, ctx, func_80063F68, {load_u32(rdram, children + 4 * k), p, d, leaves});
            }
        } else if (load_u32(rdram, node + col::node::kCells) != 0) {
            frame.set_arg(rdram, 4, count_at);
            callv(rdram, ctx, func_80063ED0, {node, load_u32(rdram, t_at), leaves, keys});
            store_u32(rdram, col::kWalkLeafDepth, load_u32(rdram, col::kTreeDepth));
        }
    }
    col::add_word(rdram, col::kTreeDepth, 0xFFFFFFFFu);
}

// Segment walk from the root of the tree a0 (0 = none): clears the count (sp+0x14), the walk's
// leaf depth and the tree depth, then walks with P (a1), D (a2) and the lists a3 / sp+0x10.
TARVO_FUNC(func_80064150) {
    namespace col = tarvoed::collision;
    const std::uint32_t tree = arg_u32(ctx, 0), p = arg_u32(ctx, 1), d = arg_u32(ctx, 2), leaves = arg_u32(ctx, 3),
                        keys = arg_u32(rdram, ctx, 4), count_at = arg_u32(rdram, ctx, 5);
    store_u32(rdram, count_at, 0);
    store_u32(rdram, col::kWalkLeafDepth, 0);
    store_u32(rdram, col::kTreeDepth, 0);
    if (tree == 0) return;
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, keys);
    frame.set_arg(rdram, 5, count_at);
    callv(rdram, ctx, func_80063F68, {load_u32(rdram, tree + col::tree::kRoot), p, d, leaves});
}

// The eight corners of the box (a1, a2) into the array a0, in corner order (bit 2 upper x,
// bit 1 upper y, bit 0 upper z), copied as words.
TARVO_FUNC(func_800641A0) {
    const std::uint32_t out = arg_u32(ctx, 0), min = arg_u32(ctx, 1), max = arg_u32(ctx, 2);
    for (std::uint32_t c = 0; c < 8; ++c)
        for (int k = 0; k < 3; ++k)
            store_u32(rdram, coltree::comp_at(out + 12 * c, k), load_u32(rdram, coltree::comp_at((c & (4u >> k)) ? max : min, k)));
}

// Bounding box (a0, a1) of the a2 vertices of the array a3; vertex 0 seeds it even for a2 <= 0.
TARVO_FUNC(func_80064264) {
    const std::uint32_t min = arg_u32(ctx, 0), max = arg_u32(ctx, 1), verts = arg_u32(ctx, 3);
    const std::int32_t n = arg_s32(ctx, 2);
    tarvoed::xform::copy_words(rdram, min, verts, 12);
    tarvoed::xform::copy_words(rdram, max, verts, 12);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t v = verts + 12u * static_cast<std::uint32_t>(i);
        for (int k = 0; k < 3; ++k) {
            const float c = load_f32(rdram, coltree::comp_at(v, k));
            if (c < load_f32(rdram, coltree::comp_at(min, k))) store_f32(rdram, coltree::comp_at(min, k), c);
            if (load_f32(rdram, coltree::comp_at(max, k)) < c) store_f32(rdram, coltree::comp_at(max, k), c);
        }
    }
}

// Bounding box (a0, a1) of the sphere with centre a2 and radius a3 (f32 bits).
TARVO_FUNC(func_80064364) {
    const std::uint32_t min = arg_u32(ctx, 0), max = arg_u32(ctx, 1), c = arg_u32(ctx, 2);
    const float r = std::bit_cast<float>(arg_u32(ctx, 3));
    for (int k = 0; k < 3; ++k) store_f32(rdram, coltree::comp_at(min, k), load_f32(rdram, coltree::comp_at(c, k)) - r);
    for (int k = 0; k < 3; ++k) store_f32(rdram, coltree::comp_at(max, k), r + load_f32(rdram, coltree::comp_at(c, k)));
}

// The box (sp+0x10, sp+0x14) grown to contain the sphere (a2, radius a3) into (a0, a1).
TARVO_FUNC(func_800643B8) {
    const std::uint32_t min = arg_u32(ctx, 0), max = arg_u32(ctx, 1), c = arg_u32(ctx, 2), old_min = arg_u32(rdram, ctx, 4),
                        old_max = arg_u32(rdram, ctx, 5);
    const float r = std::bit_cast<float>(arg_u32(ctx, 3));
    for (int k = 0; k < 3; ++k) {
        const float v = load_f32(rdram, coltree::comp_at(c, k)) - r, o = load_f32(rdram, coltree::comp_at(old_min, k));
        store_f32(rdram, coltree::comp_at(min, k), v < o ? v : o);
    }
    for (int k = 0; k < 3; ++k) {
        const float v = load_f32(rdram, coltree::comp_at(c, k)) + r, o = load_f32(rdram, coltree::comp_at(old_max, k));
        store_f32(rdram, coltree::comp_at(max, k), v > o ? v : o);
    }
}

// Bounding box (a0, a1) of the vertices of model a2, grown by every sphere of its sphere groups.
TARVO_FUNC(func_800644A0) {
    namespace col = tarvoed::collision;
    const std::uint32_t min = arg_u32(ctx, 0), max = arg_u32(ctx, 1), model = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_80064264, {min, max, load_u32(rdram, model + col::model::kVertexCount), load_u32(rdram, model + col::model::kVertices)});
    for (std::int32_t g = 0; g < col::group_count(rdram, model); ++g) {
        if (col::group_kind(rdram, model, static_cast<std::uint32_t>(g)) != col::kSpheres) continue;
        const std::uint32_t grp = col::group_at(rdram, model, static_cast<std::uint32_t>(g));
        for (std::int32_t i = 0; i < col::element_count(rdram, grp); ++i) {
            const std::uint32_t el = load_u32(rdram, grp + col::group::kElements) + col::sphere::kSize * static_cast<std::uint32_t>(i);
            frame.set_arg(rdram, 4, min);
            frame.set_arg(rdram, 5, max);
            callv(rdram, ctx, func_800643B8, {min, max, col::vertex(rdram, model, load_u32(rdram, el + col::sphere::kCentre)),
                                              load_u32(rdram, el + col::sphere::kRadius)});
        }
    }
}

// Strict overlap of box A (max a0, min a1) and box B (max a2, min a3): touching boxes do not.
TARVO_FUNC(func_800645B0) {
    const std::uint32_t amax = arg_u32(ctx, 0), amin = arg_u32(ctx, 1), bmax = arg_u32(ctx, 2), bmin = arg_u32(ctx, 3);
    for (int k = 0; k < 3; ++k) {
        if (!(load_f32(rdram, coltree::comp_at(bmax, k)) > load_f32(rdram, coltree::comp_at(amin, k)))) return set_ret(ctx, 0);
        if (!(load_f32(rdram, coltree::comp_at(amax, k)) > load_f32(rdram, coltree::comp_at(bmin, k)))) return set_ret(ctx, 0);
    }
    set_ret(ctx, 1);
}

// ---------------------------------------------------------------------------------------
// Camera follow: the plane-relative angles, vector rotations, step limiters, the contact
// queries, the follow step, the collision resolution and the placement of the camera.

namespace {
namespace camvec {
namespace col = tarvoed::collision;
using col::Vec3;
using tarvoed::xform::copy_words;

inline float fbits(std::uint32_t b) { return std::bit_cast<float>(b); }
inline std::uint32_t ubits(float f) { return std::bit_cast<std::uint32_t>(f); }
inline float len(std::uint8_t* rdram, cpu_context* ctx, const Vec3& v) {
    return tarvoed::script::game_sqrt(rdram, ctx, (v.y * v.y + v.x * v.x) + v.z * v.z);
}
// v * (1 / |v|), unchanged when the length is 0.0.
inline Vec3 normalised(std::uint8_t* rdram, cpu_context* ctx, const Vec3& v) {
    const float l = len(rdram, ctx, v);
    if (l == 0.0f) return v;
    return col::scale(v, fbits(0x3F800000u) / l);
}
inline void normalise_at(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t at) {
    col::store_vec(rdram, at, normalised(rdram, ctx, col::load_vec(rdram, at)));
}
inline bool negligible(const Vec3& v) { return tarvoed::physics::near_zero(v); }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 zero() { return {0.0f, 0.0f, 0.0f}; }
inline bool is_zero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
}  // namespace camvec
}  // namespace
using tarvoed::xform::copy_words;

// out (a0) = P (a1) moved along D (a3) onto the plane through the origin with normal N (a2):
// P + D * (-(P.N) / (D.N)); with N and D one vector the divisor is 1.0. Nothing is written when
// D.N is zero.
TARVO_FUNC(func_800682E0) {
    namespace col = tarvoed::collision;
    const std::uint32_t out = arg_u32(ctx, 0), p_at = arg_u32(ctx, 1), n_at = arg_u32(ctx, 2), d_at = arg_u32(ctx, 3);
    const col::Vec3 p = col::load_vec(rdram, p_at), n = col::load_vec(rdram, n_at), d = col::load_vec(rdram, d_at);
    float den = camvec::fbits(0x3F800000u);
    if (n_at != d_at) {
        den = col::dot(n, d);
        if (den == 0.0f) return;
    }
    const float k = camvec::fbits(camvec::ubits(col::dot(p, n)) - 0x80000000u) / den;
    const col::Vec3 t = {k * d.x, k * d.y, k * d.z};
    if (out != p_at) copy_words(rdram, out, p_at, 12);
    col::store_vec(rdram, out, col::add(col::load_vec(rdram, out), t));
}

// The rotation (angle, axis) at a0 that turns the direction U (a1) into V (a2): the angle in
// [0, pi], the sense carried by the unit axis U x V. Equal directions give all zero, opposite
// ones pi with the near-zero cross product left as the axis. v0 = a0.
TARVO_FUNC(func_80068414) {
    namespace col = tarvoed::collision;
    using camvec::fbits;
    const std::uint32_t out = arg_u32(ctx, 0);
    const col::Vec3 u = col::load_vec(rdram, arg_u32(ctx, 1)), v = col::load_vec(rdram, arg_u32(ctx, 2));
    StackFrame frame(ctx, 0x38);
    col::store_vec(rdram, out + 4, camvec::cross(u, v));
    const float eps = fbits(0x3727C5ACu), pi = fbits(0x40490FDBu);
    auto all_below = [&](const col::Vec3& w) { return abs_s(w.x) < eps && abs_s(w.y) < eps && abs_s(w.z) < eps; };
    auto clear = [&] {
        for (std::uint32_t i = 0; i < 4; ++i) store_f32(rdram, out + 4 * i, 0.0f);
    };
    if (all_below(col::load_vec(rdram, out + 4))) {
        if (all_below(col::sub(u, v))) clear();
        else store_f32(rdram, out, pi);
        return set_ret(ctx, out);
    }
    camvec::normalise_at(rdram, ctx, out + 4);
    const float c = col::dot(u, v);
    if (c <= fbits(0xBF800000u)) {
        store_f32(rdram, out, pi);
    } else if (c >= fbits(0x3F800000u)) {
        clear();
    } else {
        set_fpr_f64(ctx, 12, static_cast<double>(c));
        call_func(func_800159F8, rdram, ctx);
        store_f32(rdram, out, static_cast<float>(ret_f64(ctx)));
    }
    set_ret(ctx, out);
}

// out (a2, may be a1) = X (a1) rotated about the axis of the rotation a0 by its angle:
// X*c + k*(k.X)*(1 - c) + (k x X)*s. v0 = a2.
TARVO_FUNC(func_80068730) {
    namespace col = tarvoed::collision;
    const std::uint32_t r = arg_u32(ctx, 0), x_at = arg_u32(ctx, 1), out = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x48);
    const float theta = load_f32(rdram, r);
    set_fpr_f32(ctx, 12, theta);
    call_func(func_80003660, rdram, ctx);
    const float c = ret_f32(ctx);
    set_fpr_f32(ctx, 12, theta);
    call_func(func_80003B30, rdram, ctx);
    const float s = ret_f32(ctx);
    const col::Vec3 k = col::load_vec(rdram, r + 4), x = col::load_vec(rdram, x_at);
    const col::Vec3 kx = camvec::cross(k, x);
    const col::Vec3 w = {s * kx.x, s * kx.y, s * kx.z};
    const float p = (camvec::fbits(0x3F800000u) - c) * col::dot(k, x);
    const col::Vec3 u = {p * k.x, p * k.y, p * k.z};
    if (out != x_at) copy_words(rdram, out, x_at, 12);
    col::store_vec(rdram, out, col::scale(col::load_vec(rdram, out), c));
    col::store_vec(rdram, out, col::add(col::load_vec(rdram, out), u));
    col::store_vec(rdram, out, col::add(col::load_vec(rdram, out), w));
    set_ret(ctx, out);
}

// f0 = the signed angle from A (a0) to B (a1) about the unit normal N (a2), both projected
// onto N's plane; 0.0 when either projection is negligible.
TARVO_FUNC(func_80064650) {
    namespace col = tarvoed::collision;
    const std::uint32_t a_in = arg_u32(ctx, 0), b_in = arg_u32(ctx, 1), n_in = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x70);
    const std::uint32_t a = frame.addr(0x18), b = frame.addr(0x24), n = frame.addr(0x30), rot = frame.addr(0x3C);
    copy_words(rdram, a, a_in, 12);
    copy_words(rdram, b, b_in, 12);
    copy_words(rdram, n, n_in, 12);
    for (const std::uint32_t v : {a, b}) {
        callv(rdram, ctx, func_800682E0, {v, v, n, n});
        if (camvec::negligible(col::load_vec(rdram, v))) return set_ret_f32(ctx, 0.0f);
        camvec::normalise_at(rdram, ctx, v);
    }
    callv(rdram, ctx, func_80068414, {rot, a, b});
    const float phi = load_f32(rdram, rot);
    set_ret_f32(ctx, col::dot(col::load_vec(rdram, rot + 4), col::load_vec(rdram, n)) < 0.0f ? neg_s(phi) : phi);
}

// f0 = the elevation of B (a1) above the plane of the unit normal N (a2) minus that of A (a0).
TARVO_FUNC(func_800649D8) {
    namespace col = tarvoed::collision;
    const std::uint32_t a_in = arg_u32(ctx, 0), b_in = arg_u32(ctx, 1), n_in = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x90);
    const std::uint32_t n = frame.addr(0x18), v = frame.addr(0x24), p = frame.addr(0x30), rot = frame.addr(0x3C);
    // The elevation of one direction; `exact` asks for the exact zero test of its N component.
    auto elevation = [&](std::uint32_t in, bool exact) -> float {
        copy_words(rdram, n, n_in, 12);
        copy_words(rdram, v, in, 12);
        const float d = col::dot(col::load_vec(rdram, v), col::load_vec(rdram, n));
        if (exact ? d == 0.0f : abs_s(d) < camvec::fbits(0x3A83126Fu)) return 0.0f;
        callv(rdram, ctx, func_800682E0, {p, v, n, n});
        if (camvec::negligible(col::load_vec(rdram, p))) return 0.0f;
        camvec::normalise_at(rdram, ctx, v);
        camvec::normalise_at(rdram, ctx, p);
        callv(rdram, ctx, func_80068414, {rot, v, p});
        float e = load_f32(rdram, rot);
        callv(rdram, ctx, func_80068414, {rot, v, n});
        if (load_f32(rdram, rot) > camvec::fbits(0x3FC90FDBu)) e = neg_s(e);
        return e;
    };
    const float alpha = elevation(a_in, false);
    const float beta = elevation(b_in, true);
    set_ret_f32(ctx, beta - alpha);
}

// Turns the displacement V (a0) from the direction of U (a1) towards its own by 1/t (a2, float
// bits) of the angle between them, keeping its length. Nothing for t = 1.0 or a length of V or
// U at or below 0.1.
TARVO_FUNC(func_80064F84) {
    namespace col = tarvoed::collision;
    using camvec::fbits;
    const std::uint32_t v_at = arg_u32(ctx, 0), u_at = arg_u32(ctx, 1);
    const float t = fbits(arg_u32(ctx, 2));
    if (t == fbits(0x3F800000u)) return;
    StackFrame frame(ctx, 0x68);
    const std::uint32_t v1 = frame.addr(0x18), u1 = frame.addr(0x24), w = frame.addr(0x30), rot = frame.addr(0x3C);
    const col::Vec3 v = col::load_vec(rdram, v_at), u = col::load_vec(rdram, u_at);
    const float len_v = camvec::len(rdram, ctx, v), len_u = camvec::len(rdram, ctx, u);
    if (!(len_v > fbits(0x3DCCCCCDu) && len_u > fbits(0x3DCCCCCDu))) return;
    col::store_vec(rdram, v1, col::scale(v, fbits(0x3F800000u) / len_v));
    col::store_vec(rdram, u1, col::scale(u, fbits(0x3F800000u) / len_u));
    callv(rdram, ctx, func_80068414, {rot, u1, v1});
    store_f32(rdram, rot, load_f32(rdram, rot) / t);
    callv(rdram, ctx, func_80068730, {rot, u1, w});
    camvec::normalise_at(rdram, ctx, w);
    col::store_vec(rdram, v_at, col::scale(col::load_vec(rdram, w), len_v));
}

// Moves P (sp+0x18) by the wanted displacement O (sp+0x1C) limited in length: to at most R
// (f12), eased by K (a2) near the goal and grown by R / S (f14) + B (a3). Out point to sp+0x20,
// the displacement used to sp+0x24. The free flag (sp+0x10) moves unlimited, the clamp-only flag
// (sp+0x14) skips easing and growth; R = 0 keeps P and clears O.
TARVO_FUNC(func_800651D4) {
    namespace col = tarvoed::collision;
    using camvec::fbits;
    const float r = f12_f32(ctx), s = f14_f32(ctx), k = fbits(arg_u32(ctx, 2)), b = fbits(arg_u32(ctx, 3));
    const bool free_move = (arg_u32(rdram, ctx, 4) & 0xFF) != 0, clamp_only = (arg_u32(rdram, ctx, 5) & 0xFF) != 0;
    const std::uint32_t p_at = arg_u32(rdram, ctx, 6), o_at = arg_u32(rdram, ctx, 7), out_p = arg_u32(rdram, ctx, 8),
                        out_d = arg_u32(rdram, ctx, 9);
    StackFrame frame(ctx, 0x28);
    const col::Vec3 o = col::load_vec(rdram, o_at), p = col::load_vec(rdram, p_at);
    const float l = camvec::len(rdram, ctx, o);
    const float tiny = fbits(0x3A83126Fu);
    if (free_move || l <= tiny) {
        col::store_vec(rdram, out_p, col::add(p, o));
        col::store_vec(rdram, out_d, o);
        return;
    }
    if (r == 0.0f) {
        copy_words(rdram, out_p, p_at, 12);
        col::store_vec(rdram, o_at, camvec::zero());
        return;
    }
    col::store_vec(rdram, out_d, o);
    float lim = l;
    bool limited = false;
    if (l > r) lim = r, limited = true;
    if (!clamp_only) {
        if (k != 0.0f && l < r * k) {
            const float t = l / k;
            if (t < lim && t > tiny) lim = t, limited = true;
        }
        if (s != 0.0f) {
            const float m = r / s + b;
            if (lim > m) lim = m, limited = true;
        }
    }
    if (limited) col::store_vec(rdram, out_d, col::scale(col::load_vec(rdram, out_d), lim / l));
    col::store_vec(rdram, out_p, col::add(p, col::load_vec(rdram, out_d)));
}

// f0 = the wanted angle A (a3) limited to at most R (f12), eased by K (a2) and grown by R / S
// (f14) + the previous step Q (sp+0x10); the free flag (sp+0x14) or A below 0.001 passes A,
// the clamp-only flag (sp+0x18) applies R alone.
TARVO_FUNC(func_800654B4) {
    using camvec::fbits;
    const float r = f12_f32(ctx), s = f14_f32(ctx), k = fbits(arg_u32(ctx, 2)), a = fbits(arg_u32(ctx, 3));
    const float q = arg_f32(rdram, ctx, 4);
    const bool free_turn = (arg_u32(rdram, ctx, 5) & 0xFF) != 0, clamp_only = (arg_u32(rdram, ctx, 6) & 0xFF) != 0;
    if (free_turn || a < fbits(0x3A83126Fu)) return set_ret_f32(ctx, a);
    float e = a;
    if (r < a) e = r;
    if (clamp_only) return set_ret_f32(ctx, e);
    if (a < r * k) {
        const float t = a / k;
        if (t < e) e = t;
    }
    const float m = r / s + q;
    set_ret_f32(ctx, m < e ? m : e);
}

// Follow step of the camera body a0 (object a1): this step's eye, turn step and look point into
// the pose a2, each moved towards its goal by a limited amount and smoothed against the last
// move; stack +0x10 = step scale. v0 = a0.
// Where the look step limit is 0.0 the limiter writes no displacement; the look point then
// stays (its displacement slot is cleared before the call) instead of taking a stale value.
TARVO_FUNC(func_80065578) {
    namespace col = tarvoed::collision;
    using camvec::fbits;
    using camvec::ubits;
    const std::uint32_t body = arg_u32(ctx, 0), obj = arg_u32(ctx, 1), pose = arg_u32(ctx, 2);
    // argcheck: unused a3
    const float scale = arg_f32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x108);
    const std::uint32_t p0 = frame.addr(0x28), wanted = frame.addr(0x34), p1 = frame.addr(0x40), out_d = frame.addr(0x4C),
                        w = frame.addr(0x58), u = frame.addr(0x64), rot = frame.addr(0x70), d = frame.addr(0x80),
                        q0 = frame.addr(0x8C), look_wanted = frame.addr(0x98), look_out = frame.addr(0xA4),
                        rows = frame.addr(0xB0);
    const std::uint32_t state = load_u32(rdram, body + 0x150), world = load_u32(rdram, obj + 0x24);
    const std::uint32_t flags = load_u32(rdram, body + 0x25C);
    callv(rdram, ctx, func_8007D0EC, {world, p0});
    // Move step.
    copy_words(rdram, wanted, body + 0x218, 12);
    auto limited_move = [&](std::uint32_t limit, float base, std::uint32_t free_bit, std::uint32_t clamp_bit, std::uint32_t from,
                            std::uint32_t want, std::uint32_t to) {
        set_fpr_f32(ctx, 12, load_f32(rdram, body + limit) * scale);
        set_fpr_f32(ctx, 14, load_f32(rdram, body + limit + 4));
        frame.set_arg(rdram, 4, flags & free_bit);
        frame.set_arg(rdram, 5, flags & clamp_bit);
        frame.set_arg(rdram, 6, from);
        frame.set_arg(rdram, 7, want);
        frame.set_arg(rdram, 8, to);
        frame.set_arg(rdram, 9, out_d);
        set_reg(ctx, a2, load_u32(rdram, body + limit + 8));
        set_reg(ctx, a3, ubits(base));
        call_func(func_800651D4, rdram, ctx);
    };
    limited_move(0x240, camvec::len(rdram, ctx, col::load_vec(rdram, state + 0xF8)), 0x1, 0x2, p0, wanted, p1);
    copy_words(rdram, pose, p1, 12);
    // Orbit turn about the focus point.
    if ((flags & 0x4) == 0) {
        const col::Vec3 t = col::load_vec(rdram, body + 0x260);
        col::store_vec(rdram, w, col::sub(t, col::load_vec(rdram, p0)));
        if (!camvec::negligible(col::load_vec(rdram, w))) camvec::normalise_at(rdram, ctx, w);
        const col::Vec3 to_eye = col::sub(t, col::load_vec(rdram, p1));
        const float dist = camvec::len(rdram, ctx, to_eye);
        col::store_vec(rdram, u, dist == 0.0f ? to_eye : col::scale(to_eye, fbits(0x3F800000u) / dist));
        callv(rdram, ctx, func_80068414, {rot, w, u});
        set_fpr_f32(ctx, 12, load_f32(rdram, body + 0x250) * scale);
        set_fpr_f32(ctx, 14, load_f32(rdram, body + 0x254));
        frame.set_arg(rdram, 4, load_u32(rdram, pose + 0x0C));
        frame.set_arg(rdram, 5, flags & 0x4);
        frame.set_arg(rdram, 6, flags & 0x8);
        set_reg(ctx, a2, load_u32(rdram, body + 0x258));
        set_reg(ctx, a3, load_u32(rdram, rot));
        call_func(func_800654B4, rdram, ctx);
        const float psi = ret_f32(ctx);
        store_f32(rdram, pose + 0x0C, psi);
        if (psi != 0.0f) {
            store_f32(rdram, rot, psi);
            callv(rdram, ctx, func_80068730, {rot, w, w});
        }
        col::store_vec(rdram, pose, col::add(t, tarvoed::xform::negate(col::scale(col::load_vec(rdram, w), dist))));
    }
    // Move smoothing against the last move.
    if ((flags & 0x5) != 0x5) {
        col::store_vec(rdram, d, col::sub(col::load_vec(rdram, pose), col::load_vec(rdram, p0)));
        callv(rdram, ctx, func_80064F84, {d, state + 0xF8, load_u32(rdram, body + 0x26C)});
        col::store_vec(rdram, pose, col::add(col::load_vec(rdram, p0), col::load_vec(rdram, d)));
    }
    // Look point.
    if ((flags & 0x80) == 0) {
        copy_words(rdram, q0, pose + 0x10, 12);
        col::store_vec(rdram, look_wanted, col::sub(col::load_vec(rdram, body + 0x20C), col::load_vec(rdram, q0)));
        col::store_vec(rdram, out_d, camvec::zero());
        limited_move(0x224, camvec::len(rdram, ctx, col::load_vec(rdram, state + 0x130)), 0x10, 0x20, q0, look_wanted, look_out);
        callv(rdram, ctx, func_80064F84, {out_d, state + 0x130, load_u32(rdram, body + 0x27C)});
        col::store_vec(rdram, pose + 0x10, col::add(col::load_vec(rdram, q0), col::load_vec(rdram, out_d)));
        copy_words(rdram, state + 0x130, out_d, 12);
    } else {
        callv(rdram, ctx, func_8007C9B4, {world, rows, rows + 12, rows + 24});
        col::store_vec(rdram, pose + 0x10, col::add(col::load_vec(rdram, p0), tarvoed::xform::negate(col::load_vec(rdram, rows + 12))));
        col::store_vec(rdram, state + 0x130, camvec::zero());
    }
    set_ret(ctx, body);
}

// Picks the contact that blocks the segment from the position of transform a2 to that of a3 for
// the object a1 and copies it to a0: the first front-facing, head-on contact with a hit
// fraction of at least 0.0, else the last front-facing one with a negative fraction. v0 = 1 when
// one was copied.
TARVO_FUNC(func_80065CEC) {
    namespace col = tarvoed::collision;
    const std::uint32_t out = arg_u32(ctx, 0), obj = arg_u32(ctx, 1), from = arg_u32(ctx, 2), to = arg_u32(ctx, 3);
    constexpr std::uint32_t kBufferPtr = 0x800C07A0u, kEntry = 108;
    StackFrame frame(ctx, 0x98);
    const std::uint32_t start = frame.addr(0x18), fallback = frame.addr(0x24);
    callv(rdram, ctx, func_8007D0EC, {from, start});
    const std::int32_t n = static_cast<std::int32_t>(callv(rdram, ctx, func_800BBE20, {load_u32(rdram, kBufferPtr), obj, from, to}));
    const col::Vec3 s = col::load_vec(rdram, start);
    bool have_fallback = false;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t e = load_u32(rdram, kBufferPtr) + kEntry * static_cast<std::uint32_t>(i);
        const std::uint32_t owner = load_u32(rdram, e + 0x20);
        if (callv(rdram, ctx, func_80094C10, {owner}) != 0) {
            const std::uint32_t k = callv(rdram, ctx, func_80094C5C, {owner});
            if (k != 0xFFFFFFFFu && (callv(rdram, ctx, func_80094E0C, {k}) & 0xC000u) != 0) continue;
        }
        const col::Vec3 normal = col::load_vec(rdram, e + 0x04), rel = col::sub(col::load_vec(rdram, e + 0x10), s);
        if ((rel.y * normal.y + rel.x * normal.x) + rel.z * normal.z > 0.0f) continue;
        if (load_f32(rdram, e) < 0.0f) {
            copy_words(rdram, fallback, e, kEntry);
            have_fallback = true;
            continue;
        }
        if (col::dot(normal, col::load_vec(rdram, e + 0x40)) > camvec::fbits(0xBBA3D70Au)) continue;
        copy_words(rdram, out, e, kEntry);
        return set_ret(ctx, 1);
    }
    if (!have_fallback) return set_ret(ctx, 0);
    copy_words(rdram, out, fallback, kEntry);
    set_ret(ctx, 1);
}

// v0 = 1 when (|V.z| + |V.y|) + |V.x| of the vector a0 is below the threshold a1 (float bits).
TARVO_FUNC(func_80065F7C) {
    const std::uint32_t v = arg_u32(ctx, 0);
    const float sum = (abs_s(load_f32(rdram, v + 8)) + abs_s(load_f32(rdram, v + 4))) + abs_s(load_f32(rdram, v));
    set_ret(ctx, c_lt(sum, camvec::fbits(arg_u32(ctx, 1))) ? 1 : 0);
}

// v0 = 1 when the points a0 and a1 are closer than the threshold a2 by the sum of absolute
// differences.
TARVO_FUNC(func_80066014) {
    namespace col = tarvoed::collision;
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1), threshold = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t diff = frame.addr(0x18);
    col::store_vec(rdram, diff, col::sub(col::load_vec(rdram, a), col::load_vec(rdram, b)));
    const std::uint32_t r = callv(rdram, ctx, func_80065F7C, {diff, threshold});
    set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(r & 0xFF))));
}

// v0 = 1 when one of the a2 vectors of the array a0 equals the key a1 (float equality).
TARVO_FUNC(func_80066084) {
    const std::uint32_t list = arg_u32(ctx, 0), key = arg_u32(ctx, 1), count = arg_u32(ctx, 2);
    const tarvoed::collision::Vec3 k = tarvoed::collision::load_vec(rdram, key);
    for (std::uint32_t i = 0; i < count; ++i) {
        const tarvoed::collision::Vec3 v = tarvoed::collision::load_vec(rdram, list + 12 * i);
        if (v.x == k.x && v.y == k.y && v.z == k.z) return set_ret(ctx, 1);
    }
    set_ret(ctx, 0);
}

// Moves the camera candidate from where the camera was placed towards the goal (sp+0x10)
// through the collision contacts: it stops 0.02 short of each blocking surface, slides the rest
// of the move along it, follows the crease of two surfaces and gives up after five of either.
// a0 = contact buffer, a1 = camera body, a2 = pose, a3 = camera object; the resolved position
// goes to sp+0x14. v0 = a0.
TARVO_FUNC(func_80066100) {
    namespace col = tarvoed::collision;
    using camvec::fbits;
    using camvec::ubits;
    const std::uint32_t buf = arg_u32(ctx, 0), body = arg_u32(ctx, 1), pose = arg_u32(ctx, 2), obj = arg_u32(ctx, 3);
    const std::uint32_t g_at = arg_u32(rdram, ctx, 4), out = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x2C8);
    const std::uint32_t p0 = frame.addr(0x18), cand = frame.addr(0x24), goal = frame.addr(0x30), probe_a = frame.addr(0x40),
                        probe_b = frame.addr(0x98), normals = frame.addr(0xF0), creases = frame.addr(0x12C),
                        rot = frame.addr(0x168), r = frame.addr(0x178), rest = frame.addr(0x184), tmp = frame.addr(0x190),
                        crease = frame.addr(0x19C), w = frame.addr(0x1A8), u = frame.addr(0x1B4);
    const std::uint32_t state = load_u32(rdram, body + 0x150), flags = load_u32(rdram, body + 0x25C);
    const col::Vec3 t_focus = col::load_vec(rdram, body + 0x260), g = col::load_vec(rdram, g_at);
    const float margin = fbits(0x3CA3D70Au);
    callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, obj + 0x24), p0});
    const col::Vec3 start = col::load_vec(rdram, p0);
    copy_words(rdram, cand, p0, 12);
    copy_words(rdram, goal, g_at, 12);
    col::Vec3 dir = col::load_vec(rdram, state + 0xF8);
    if (!camvec::negligible(dir)) dir = camvec::normalised(rdram, ctx, dir);
    store_u32(rdram, state + 0x04, 0);
    store_u8(rdram, state + 0x168, static_cast<std::uint8_t>(load_u8(rdram, state + 0x168) & ~0x1u));
    bool reversal = false;
    auto close = [&] { return (callv(rdram, ctx, func_80066014, {cand, goal, ubits(margin)}) & 0xFF) != 0; };
    auto angle = [&](std::uint32_t a, std::uint32_t b) {
        callv(rdram, ctx, func_80068414, {rot, a, b});
        return load_f32(rdram, rot);
    };
    auto set_flag = [&](std::uint8_t bit) { store_u8(rdram, state + 0x168, static_cast<std::uint8_t>(load_u8(rdram, state + 0x168) | bit)); };
    std::uint32_t n_normals = 0, n_creases = 0;
    [&] {
        if (flags & 0x40) {
            col::store_vec(rdram, cand, g);
            return;
        }
        callv(rdram, ctx, func_8007A938, {probe_a});
        callv(rdram, ctx, func_8007A938, {probe_b});
        if (close() && (flags & 0x100)) return;
        while (!close()) {
            callv(rdram, ctx, func_8007D0B8, {probe_a, cand});
            callv(rdram, ctx, func_8007D0B8, {probe_b, goal});
            if ((callv(rdram, ctx, func_80065CEC, {buf, obj, probe_a, probe_b}) & 0xFF) == 0) {
                copy_words(rdram, cand, goal, 12);
                return;
            }
            const col::Vec3 n = col::load_vec(rdram, buf + 0x04);
            col::store_vec(rdram, state + 0x0C, n);
            const col::Vec3 m = col::sub(g, start);
            const float len_m = camvec::len(rdram, ctx, m);
            if ((load_u8(rdram, state + 0x168) & 0x1) == 0 && len_m != 0.0f) {
                store_u8(rdram, state + 0x168, static_cast<std::uint8_t>(load_u8(rdram, state + 0x168) & ~0x2u));
                if (col::dot(m, n) / len_m < fbits(0xBF333333u)) {
                    const col::Vec3 f = camvec::normalised(rdram, ctx, col::sub(t_focus, start));
                    if (col::dot(col::scale(m, fbits(0x3F800000u) / len_m), f) > fbits(0x3F333333u)) set_flag(0x2);
                }
            }
            store_u32(rdram, state + 0x04, 4);
            set_flag(0x1);
            const float hit = load_f32(rdram, buf);
            if (hit < 0.0f) {
                const col::Vec3 e = col::load_vec(rdram, buf + 0x34);
                const float l = camvec::len(rdram, ctx, e);
                col::store_vec(rdram, cand, col::add(col::load_vec(rdram, goal), col::scale(col::scale(e, fbits(0x3F800000u) / l), l + margin)));
                return;
            }
            const col::Vec3 c0 = col::load_vec(rdram, cand);
            const col::Vec3 h = col::add(col::scale(col::sub(col::load_vec(rdram, goal), c0), hit), c0);
            const bool known = callv(rdram, ctx, func_80066084, {normals, buf + 0x04, n_normals}) != 0;
            if (!known) {
                if (n_normals == 5) {
                    copy_words(rdram, cand, p0, 12);
                    return;
                }
                col::store_vec(rdram, normals + 12 * n_normals++, n);
                col::store_vec(rdram, r, camvec::normalised(rdram, ctx, col::sub(h, col::load_vec(rdram, buf + 0x10))));
                if (angle(r, buf + 0x04) < fbits(0x3F060A92u)) col::store_vec(rdram, r, n);
                col::Vec3 s = col::sub(h, c0);
                if (!camvec::negligible(s)) {
                    const float l = camvec::len(rdram, ctx, s);
                    s = l - margin >= 0.0f ? col::scale(s, (l - margin) / l) : camvec::zero();
                    col::store_vec(rdram, cand, col::add(c0, s));
                }
                col::store_vec(rdram, rest, col::sub(g, col::load_vec(rdram, cand)));
                callv(rdram, ctx, func_800682E0, {rest, rest, r, r});
                if (!camvec::negligible(dir) && !camvec::negligible(col::load_vec(rdram, rest))) {
                    col::store_vec(rdram, tmp, camvec::normalised(rdram, ctx, col::load_vec(rdram, rest)));
                    col::store_vec(rdram, w, dir);
                    if (angle(tmp, w) > fbits(0x40278D36u)) reversal = true;
                }
            }
            if (known || reversal) {
                const std::uint32_t last = normals + 12 * (n_normals == 0 ? 0 : n_normals - 1);
                const col::Vec3 prev = col::load_vec(rdram, last);
                if (n_normals < 2 || (n.x == prev.x && n.y == prev.y && n.z == prev.z) || n_creases == 5) {
                    set_flag(0x2);
                    return;
                }
                col::store_vec(rdram, rest, col::sub(g, col::load_vec(rdram, cand)));
                col::store_vec(rdram, crease, camvec::normalised(rdram, ctx, camvec::cross(prev, n)));
                if (callv(rdram, ctx, func_80066084, {creases, crease, n_creases}) != 0) return;
                copy_words(rdram, creases + 12 * n_creases++, crease, 12);
                copy_words(rdram, tmp, rest, 12);
                callv(rdram, ctx, func_800682E0, {tmp, tmp, crease, crease});
                col::store_vec(rdram, rest, col::sub(col::load_vec(rdram, rest), col::load_vec(rdram, tmp)));
            }
            const col::Vec3 rv = col::load_vec(rdram, rest);
            if (camvec::is_zero(rv)) {
                dir = camvec::zero();
            } else {
                col::store_vec(rdram, goal, col::add(col::load_vec(rdram, cand), rv));
                dir = camvec::normalised(rdram, ctx, rv);
            }
        }
    }();
    const col::Vec3 resolved = col::load_vec(rdram, cand);
    col::store_vec(rdram, state + 0xF8, col::sub(resolved, start));
    float turn = 0.0f;
    const col::Vec3 wv = col::sub(t_focus, start);
    if (!camvec::negligible(wv)) {
        col::store_vec(rdram, w, camvec::normalised(rdram, ctx, wv));
        const col::Vec3 uv = col::sub(t_focus, resolved);
        if (!camvec::negligible(uv)) {
            col::store_vec(rdram, u, camvec::normalised(rdram, ctx, uv));
            turn = angle(w, u);
        }
    }
    store_f32(rdram, pose + 0x0C, turn);
    col::store_vec(rdram, out, resolved);
    set_ret(ctx, buf);
}

// Look-at basis of the camera object a1 from the eye E (a2) towards L (a3) with the up hint
// at sp+0x18 (in and out): right to sp+0x10, back to sp+0x14. Where E - L across the hint is
// shorter than 0.2 the rows of the world transform stand in. a0 is not read.
TARVO_FUNC(func_80067508) {
    namespace col = tarvoed::collision;
    using camvec::fbits;
    // argcheck: unused a0
    const std::uint32_t obj = arg_u32(ctx, 1), e = arg_u32(ctx, 2), l = arg_u32(ctx, 3);
    const std::uint32_t right = arg_u32(rdram, ctx, 4), back = arg_u32(rdram, ctx, 5), up = arg_u32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t v = frame.addr(0x18), scratch = frame.addr(0x24);
    col::store_vec(rdram, back, col::sub(col::load_vec(rdram, e), col::load_vec(rdram, l)));
    copy_words(rdram, v, back, 12);
    if (!camvec::negligible(col::load_vec(rdram, back))) camvec::normalise_at(rdram, ctx, back);
    callv(rdram, ctx, func_800682E0, {v, v, up, up});
    auto previous_rows = [&] { callv(rdram, ctx, func_8007C9B4, {load_u32(rdram, obj + 0x24), scratch, v, up}); };
    if (camvec::len(rdram, ctx, col::load_vec(rdram, v)) < fbits(0x3E4CCCCDu)) previous_rows();
    // a x b as (a.y*b.z - b.y*a.z, a.z*b.x - b.z*a.x, a.x*b.y - b.x*a.y).
    auto cross = [&](std::uint32_t a_at, std::uint32_t b_at) {
        const col::Vec3 a = col::load_vec(rdram, a_at), b = col::load_vec(rdram, b_at);
        return col::Vec3{a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - b.x * a.y};
    };
    col::store_vec(rdram, right, cross(back, up));
    const col::Vec3 rv = col::load_vec(rdram, right);
    if ((camvec::ubits(rv.x) & 0x7FFFFFFFu) == 0 && rv.y == 0.0f && rv.z == 0.0f) {
        previous_rows();
        col::store_vec(rdram, right, cross(back, up));
    }
    camvec::normalise_at(rdram, ctx, right);
    col::store_vec(rdram, up, cross(right, back));
    camvec::normalise_at(rdram, ctx, up);
}

// Places the camera object a2 at the eye (sp+0x10) looking at sp+0x14: the local transform's
// rows from the look-at basis (unless body a0 flag 0x80 keeps them), its position, then a copy
// into the world transform. a1 and a3 are not read. v0 = a0.
TARVO_FUNC(func_800679F0) {
    const std::uint32_t body = arg_u32(ctx, 0), obj = arg_u32(ctx, 2);
    // argcheck: unused a1 a3
    const std::uint32_t e = arg_u32(rdram, ctx, 4), l = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x70);
    const std::uint32_t right = frame.addr(0x20), back = frame.addr(0x2C), up = frame.addr(0x38);
    const std::uint32_t local = load_u32(rdram, obj + 0x20);
    if ((load_u32(rdram, body + 0x25C) & 0x80) == 0) {
        copy_words(rdram, up, body + 0x270, 12);
        frame.set_arg(rdram, 4, right);
        frame.set_arg(rdram, 5, back);
        frame.set_arg(rdram, 6, up);
        callv(rdram, ctx, func_80067508, {body, obj, e, l});
        callv(rdram, ctx, func_8007C6D4, {local, right, back, up});
    }
    callv(rdram, ctx, func_8007D0B8, {local, e});
    copy_words(rdram, load_u32(rdram, obj + 0x24), local, 88);
    set_ret(ctx, body);
}

// Body update of the camera a0 (object a1, pose a2, definition a3 passed on; step scale at
// sp+0x10): follow step, collision resolution of the pose's eye, placement at the resolved
// position looking at the pose's look point.
TARVO_FUNC(func_80067B08) {
    const std::uint32_t body = arg_u32(ctx, 0), obj = arg_u32(ctx, 1), pose = arg_u32(ctx, 2), def = arg_u32(ctx, 3);
    const std::uint32_t scale = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0xF0);
    const std::uint32_t buf = frame.addr(0x20), g = frame.addr(0x90), e = frame.addr(0x9C), l = frame.addr(0xA8);
    frame.set_arg(rdram, 4, scale);
    callv(rdram, ctx, func_80065578, {body, obj, pose, def});
    copy_words(rdram, g, pose, 12);
    frame.set_arg(rdram, 4, g);
    frame.set_arg(rdram, 5, e);
    frame.set_arg(rdram, 6, scale);
    callv(rdram, ctx, func_80066100, {buf, body, pose, obj});
    copy_words(rdram, l, pose + 0x10, 12);
    frame.set_arg(rdram, 4, e);
    frame.set_arg(rdram, 5, l);
    callv(rdram, ctx, func_800679F0, {body, pose, obj, buf});
}

// Copies the body a1 into the body a0, as many bytes as the source's variant holds. A
// destination with its own body state keeps it (and gets the source's state copied into it
// when the source has one); otherwise it ends up naming the source's body state.
TARVO_FUNC(func_80068158) {
    namespace b = tarvoed::physics::body;
    namespace r = bodyrec;
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    const bool kept = (load_u32(rdram, dst + b::kStateFlags) & r::kHasState) != 0;
    const std::uint32_t own_state = kept ? load_u32(rdram, dst + b::kAux) : 0u;
    const std::uint32_t src_flags = load_u32(rdram, src + b::kStateFlags);
    r::copy_words(rdram, dst, src, r::size_of(src_flags));
    if (!kept) return;
    store_u32(rdram, dst + b::kAux, own_state);
    // A state word without its record (address 0) has nothing to copy into.
    if ((src_flags & r::kHasState) && own_state != 0 && load_u32(rdram, src + b::kAux) != 0)
        r::copy_words(rdram, own_state, load_u32(rdram, src + b::kAux), r::kStateSize);
}
