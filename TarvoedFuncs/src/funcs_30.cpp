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
