// Translated game functions, file 32 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_calls.hpp"

using namespace tarvo::kit;

// ---------------------------------------------------------------------------------------
// Status reports and module ids: three 8-byte slots (u16 code, owner byte, word key), the
// slots in use always at the front.

namespace {
constexpr std::uint32_t kStatusTable = 0x800F17C8u, kStatusSlots = 3;
constexpr std::uint32_t kModuleIdCount = 0x800C07B1u, kFatalHook = 0x800C07B4u;
constexpr std::uint32_t kCode = 0x0, kOwner = 0x2, kKey = 0x4;
std::uint32_t slot_at(std::uint32_t i) { return kStatusTable + 8 * i; }
void clear_slot(std::uint8_t* rdram, std::uint32_t s) {
    store_u16(rdram, s + kCode, 0);
    store_u32(rdram, s + kKey, 0);
}
// The in-use slot of a key, or kStatusSlots when there is none.
std::uint32_t find_in_use(const std::uint8_t* rdram, std::uint32_t key) {
    for (std::uint32_t i = 0; i < kStatusSlots && load_u16(rdram, slot_at(i) + kCode) != 0; ++i)
        if (load_u32(rdram, slot_at(i) + kKey) == key) return i;
    return kStatusSlots;
}
// Calls the fatal hook when the game's data sets one, then stops the game for good.
void stop_game(std::uint8_t* rdram, cpu_context* ctx) {
    const std::uint32_t hook = load_u32(rdram, kFatalHook);
    if (hook != 0) call_vram(rdram, ctx, hook);
    callv(rdram, ctx, func_80002BB0, {0xFFFFFFFFu});
}
}  // namespace

// v0 = the next module id; the first one (and the first after the counter wraps) clears the
// status table. The id is the counter's value before the step (0, 1, 2, ...), as the id
// allocator's own description gives it; a shorter description elsewhere says "plus one".
TARVO_FUNC(func_80077E90) {
    const std::uint32_t count = load_u8(rdram, kModuleIdCount);
    if (count == 0)
        for (std::uint32_t i = 0; i < kStatusSlots; ++i) clear_slot(rdram, slot_at(i));
    store_u8(rdram, kModuleIdCount, static_cast<std::uint8_t>(count + 1));
    set_ret(ctx, count);
}

// v0 = the code recorded for key a1, 0 when there is none. A slot owned by another module
// than a0 only draws an empty debug report in the game; nothing is called for it here.
TARVO_FUNC(func_80077EEC) {
    const std::uint32_t i = find_in_use(rdram, arg_u32(ctx, 1));
    set_ret(ctx, i < kStatusSlots ? load_u16(rdram, slot_at(i) + kCode) : 0);
}

// v0 = the slot of key a0 or the first free slot; 0 when all three hold other keys.
TARVO_FUNC(func_80077FD4) {
    const std::uint32_t key = arg_u32(ctx, 0);
    for (std::uint32_t i = 0; i < kStatusSlots; ++i) {
        if (load_u16(rdram, slot_at(i) + kCode) == 0) return set_ret(ctx, slot_at(i));
        if (load_u32(rdram, slot_at(i) + kKey) == key) return set_ret(ctx, slot_at(i));
    }
    set_ret(ctx, 0);
}

// Removes the report for key a0 and moves the later ones up.
TARVO_FUNC(func_80078054) {
    const std::uint32_t i = find_in_use(rdram, arg_u32(ctx, 0));
    if (i == kStatusSlots) return;
    clear_slot(rdram, slot_at(i));
    for (std::uint32_t j = i + 1; j < kStatusSlots && load_u16(rdram, slot_at(j) + kCode) != 0; ++j) {
        store_u32(rdram, slot_at(j - 1), load_u32(rdram, slot_at(j)));
        store_u32(rdram, slot_at(j - 1) + kKey, load_u32(rdram, slot_at(j) + kKey));
        clear_slot(rdram, slot_at(j));
    }
}

// Records a report (limit a0, module id a1, key a2, code a3); a code below the limit, or no
// slot left for the key, stops the game. The stack words only feed empty debug reports.
TARVO_FUNC(func_800781BC) {
    const std::uint32_t limit = arg_u32(ctx, 0) & 0xFFFF, id = arg_u32(ctx, 1) & 0xFF, key = arg_u32(ctx, 2);
    const std::uint32_t code = arg_u32(ctx, 3) & 0xFFFF;
    StackFrame frame(ctx, 0x28);
    const std::uint32_t s = callv(rdram, ctx, func_80077FD4, {key});
    if (s == 0) return stop_game(rdram, ctx);
    store_u16(rdram, s + kCode, static_cast<std::uint16_t>(code));
    store_u8(rdram, s + kOwner, static_cast<std::uint8_t>(id));
    store_u32(rdram, s + kKey, key);
    if (code < limit) stop_game(rdram, ctx);
}

// Empty debug report.
TARVO_FUNC(func_80078330) {}

// ---------------------------------------------------------------------------------------
// Small routines of the moving bodies: velocity from displacement, re-centring, piece
// stepping, the rest and motion tests, the transform history, the directed push, per-axis
// scale and rounding, and the transform equality tests.

#include "game_physics.hpp"

namespace {
using namespace tarvoed::physics;
using tarvoed::xform::add;
using tarvoed::xform::copy_words;
using tarvoed::xform::load_vec;
using tarvoed::xform::store_vec;

Vec3 cur_pos(const std::uint8_t* rdram, std::uint32_t b) { return load_vec(rdram, b + body::kCurPos); }
Vec3 prev_pos(const std::uint8_t* rdram, std::uint32_t b) { return load_vec(rdram, b + body::kPrevPos); }

// cur.pos += the vector at v.
void add_to_cur(std::uint8_t* rdram, std::uint32_t b, std::uint32_t v) {
    store_vec(rdram, b + body::kCurPos, add(cur_pos(rdram, b), load_vec(rdram, v)));
}

// Nine floats at a and b compare equal pair by pair (a NaN is unequal).
bool nine_equal(const std::uint8_t* rdram, std::uint32_t a, std::uint32_t b) {
    for (std::uint32_t i = 0; i < 9; ++i)
        if (!c_eq(load_f32(rdram, a + 4 * i), load_f32(rdram, b + 4 * i))) return false;
    return true;
}
}  // namespace

// cur.pos += the vector at a1 (two identical routines in the game).
TARVO_FUNC(func_80077A44) { add_to_cur(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }
TARVO_FUNC(func_80076978) { add_to_cur(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }

// velocity := (cur.pos - prev.pos) * (1.0 / t), t in a1 (bits).
TARVO_FUNC(func_800763F8) {
    const std::uint32_t b = arg_u32(ctx, 0);
    const float r = 1.0f / arg_f32(rdram, ctx, 1);
    store_vec(rdram, b + body::kVelocity, scale(sub(cur_pos(rdram, b), prev_pos(rdram, b)), r));
}

// Keeps only the displacement along the velocity's share of the move direction (a1 = t).
TARVO_FUNC(func_80076A38) {
    const std::uint32_t b = arg_u32(ctx, 0);
    const float t = arg_f32(rdram, ctx, 1);
    StackFrame frame(ctx, 0x30);
    const Vec3 d = sub(cur_pos(rdram, b), prev_pos(rdram, b));
    Vec3 u{0.0f, 0.0f, 0.0f};
    if (!near_zero(d)) {
        u = d;
        const float len = length(rdram, ctx, d);
        if (len != 0.0f) u = {d.x / len, d.y / len, d.z / len};
    }
    const float k = dot(u, load_vec(rdram, b + body::kVelocity)) * t;
    store_vec(rdram, b + body::kCurPos, add(scale(u, k), prev_pos(rdram, b)));
}

// Re-centring: out (a1) := prev.pos truncated to whole units; subtracted from both positions.
TARVO_FUNC(func_800768B4) {
    const std::uint32_t b = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    const Vec3 p = prev_pos(rdram, b);
    const Vec3 o{cvt_s_w(trunc_w_s(p.x)), cvt_s_w(trunc_w_s(p.y)), cvt_s_w(trunc_w_s(p.z))};
    store_vec(rdram, out, o);
    store_vec(rdram, b + body::kCurPos, sub(cur_pos(rdram, b), o));
    store_vec(rdram, b + body::kPrevPos, sub(p, o));
}

// Shortens the frame displacement and the velocity to their a1-th part.
TARVO_FUNC(func_80077C9C) {
    const std::uint32_t b = arg_u32(ctx, 0);
    const float r = 1.0f / cvt_s_w(arg_s32(ctx, 1));
    const Vec3 p = prev_pos(rdram, b);
    store_vec(rdram, b + body::kCurPos, add(p, scale(sub(cur_pos(rdram, b), p), r)));
    store_vec(rdram, b + body::kVelocity, scale(load_vec(rdram, b + body::kVelocity), r));
}

// Undoes the shortening by a1: the start moves back, the velocity grows again.
TARVO_FUNC(func_80077D58) {
    const std::uint32_t b = arg_u32(ctx, 0);
    const float f = cvt_s_w(arg_s32(ctx, 1));
    const Vec3 c = cur_pos(rdram, b);
    const Vec3 d = scale(sub(c, prev_pos(rdram, b)), f);
    store_vec(rdram, b + body::kPrevPos, sub(c, d));
    store_vec(rdram, b + body::kVelocity, scale(load_vec(rdram, b + body::kVelocity), f));
}

// Advances to the next piece: the same displacement again from the current position.
TARVO_FUNC(func_80077E08) {
    const std::uint32_t b = arg_u32(ctx, 0);
    const Vec3 c = cur_pos(rdram, b);
    const Vec3 d = sub(c, prev_pos(rdram, b));
    store_vec(rdram, b + body::kPrevPos, c);
    store_vec(rdram, b + body::kCurPos, add(c, d));
}

// v0 = 1 when the body is at rest: zero velocity (either sign) and no pending request.
TARVO_FUNC(func_80077BA8) {
    const std::uint32_t b = arg_u32(ctx, 0);
    for (std::uint32_t i = 0; i < 3; ++i)
        if ((load_u32(rdram, b + body::kVelocity + 4 * i) & 0x7FFFFFFFu) != 0) return set_ret(ctx, 0);
    const std::uint32_t mode = mode_flags(rdram, b), state = state_flags(rdram, b);
    if (mode & 0x200E0005u) return set_ret(ctx, 0);
    if (mode & 0x700000u) return set_ret(ctx, 0);
    if ((state & 0x2u) && ((mode & 0xC00u) || (mode & 0x3800000u))) return set_ret(ctx, 0);
    if ((state & 0x4u) && load_u32(rdram, b + body::kAttachNode) != 0) return set_ret(ctx, 0);
    set_ret(ctx, 1);
}

// v0 = 1 when cur differs from prev in pos or in any axis of rot.
TARVO_FUNC(func_80075718) {
    const std::uint32_t b = arg_u32(ctx, 0);
    for (std::uint32_t i = 0; i < 12; ++i)
        if (!c_eq(load_f32(rdram, b + body::kCurPos + 4 * i), load_f32(rdram, b + body::kPrevPos + 4 * i)))
            return set_ret(ctx, 1);
    set_ret(ctx, 0);
}

// Transform history under state bit 0x4, then prev := cur.
TARVO_FUNC(func_80076478) {
    const std::uint32_t b = arg_u32(ctx, 0);
    if (state_flags(rdram, b) & 0x4u) {
        copy_words(rdram, b + body::kHistB, b + body::kPrev, tarvoed::xform::kSize);
        copy_words(rdram, b + body::kHistA, b + body::kCur, tarvoed::xform::kSize);
    }
    copy_words(rdram, b + body::kPrev, b + body::kCur, tarvoed::xform::kSize);
}

// out (a0) := the directed push of one substep of body a1 (a2 = s, bits), scaled by the
// frame's contact keep factor when the low byte of a3 is set.
TARVO_FUNC(func_80077A78) {
    const std::uint32_t out = arg_u32(ctx, 0), b = arg_u32(ctx, 1);
    const float f = load_f32(rdram, b + body::kPushScale) * arg_f32(rdram, ctx, 2);
    Vec3 p = scale(load_vec(rdram, b + body::kPushDir), f);
    if (arg_u32(ctx, 3) & 0xFF) p = scale(p, load_f32(rdram, b + body::kContactKeep));
    store_vec(rdram, out, p);
}

// base_velocity := the directed push (scaled unless blend is 1.0) + pending_move; a1 = s.
TARVO_FUNC(func_80077AE4) {
    const std::uint32_t b = arg_u32(ctx, 0), s = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t p = frame.addr(0x18);
    const std::uint32_t flag = c_eq(load_f32(rdram, b + body::kBlend), 1.0f) ? 0 : 1;
    callv(rdram, ctx, func_80077A78, {p, b, s, flag});
    store_vec(rdram, b + body::kBaseVelocity, add(load_vec(rdram, p), load_vec(rdram, b + body::kPendingMove)));
}

// v.i := scale.i * v.i for the vector at a1.
TARVO_FUNC(func_80076A04) {
    const std::uint32_t b = arg_u32(ctx, 0), v = arg_u32(ctx, 1);
    for (std::uint32_t i = 0; i < 3; ++i)
        store_f32(rdram, v + 4 * i, load_f32(rdram, b + body::kScale + 4 * i) * load_f32(rdram, v + 4 * i));
}

// f0 = ease(t): t from 1.0 on unchanged, 1 - ((1 - t)²)² inside (0, 1), else 0.0.
TARVO_FUNC(func_80076CF4) {
    const float t = f12_f32(ctx);
    if (c_le(1.0f, t)) return set_ret_f32(ctx, t);
    if (c_lt(0.0f, t)) {
        const float a = (1.0f - t) * (1.0f - t);
        return set_ret_f32(ctx, 1.0f - a * a);
    }
    set_ret_f32(ctx, 0.0f);
}

// f0 = x (f12) rounded toward zero to a multiple of step (f14); v0 = the multiple count.
TARVO_FUNC(func_80076C70) {
    const float step = f14_f32(ctx);
    const std::int32_t n = trunc_w_s(f12_f32(ctx) / step);
    set_ret_f32(ctx, cvt_s_w(n) * step);
    set_ret(ctx, static_cast<std::uint32_t>(n));
}

// Each component of the vector at a0 rounded toward zero to a multiple of a1 (bits).
TARVO_FUNC(func_80076C94) {
    const std::uint32_t v = arg_u32(ctx, 0);
    const float step = arg_f32(rdram, ctx, 1);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t i = 0; i < 3; ++i) {
        set_fpr_f32(ctx, 12, load_f32(rdram, v + 4 * i));
        set_fpr_f32(ctx, 14, step);
        call_func(func_80076C70, rdram, ctx);
        store_f32(rdram, v + 4 * i, ret_f32(ctx));
    }
}

// Applies the body's (a0) scale to the Transform a1 as its scale part.
TARVO_FUNC(func_800769AC) {
    const std::uint32_t b = arg_u32(ctx, 0), t = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t c0 = frame.addr(0x18), c1 = frame.addr(0x24), c2 = frame.addr(0x30);
    store_vec(rdram, c0, {load_f32(rdram, b + body::kScale), 0.0f, 0.0f});
    store_vec(rdram, c1, {0.0f, load_f32(rdram, b + body::kScale + 4), 0.0f});
    store_vec(rdram, c2, {0.0f, 0.0f, load_f32(rdram, b + body::kScale + 8)});
    callv(rdram, ctx, func_8007CA1C, {t, c0, c1, c2});
}

// Re-orthonormalises the Transform a1, then applies the body's (a0) scale. The scale step
// is written out here (the columns and the setter call), as the routine's size shows.
TARVO_FUNC(func_8007656C) {
    const std::uint32_t b = arg_u32(ctx, 0), t = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x48);
    callv(rdram, ctx, func_8007B25C, {t});
    const std::uint32_t c0 = frame.addr(0x18), c1 = frame.addr(0x24), c2 = frame.addr(0x30);
    store_vec(rdram, c0, {load_f32(rdram, b + body::kScale), 0.0f, 0.0f});
    store_vec(rdram, c1, {0.0f, load_f32(rdram, b + body::kScale + 4), 0.0f});
    store_vec(rdram, c2, {0.0f, 0.0f, load_f32(rdram, b + body::kScale + 8)});
    callv(rdram, ctx, func_8007CA1C, {t, c0, c1, c2});
}

// v0 = 1 when the Transforms a0 and a1 have equal rot_aux (their axes copied out first).
TARVO_FUNC(func_80076790) {
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t la = frame.addr(0x18), lb = frame.addr(0x3C);
    callv(rdram, ctx, func_8007D018, {a, la, la + 12, la + 24});
    callv(rdram, ctx, func_8007D018, {b, lb, lb + 12, lb + 24});
    set_ret(ctx, nine_equal(rdram, la, lb) ? 1 : 0);
}

// v0 = 1 when the Transforms a0 and a1 have equal rot (through the addresses of their axes).
TARVO_FUNC(func_80076654) {
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t wa = frame.addr(0x18), wb = frame.addr(0x24);
    callv(rdram, ctx, func_8007CA00, {a, wa, wa + 4, wa + 8});
    callv(rdram, ctx, func_8007CA00, {b, wb, wb + 4, wb + 8});
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        const std::uint32_t pa = load_u32(rdram, wa + 4 * axis), pb = load_u32(rdram, wb + 4 * axis);
        for (std::uint32_t i = 0; i < 3; ++i)
            if (!c_eq(load_f32(rdram, pa + 4 * i), load_f32(rdram, pb + 4 * i))) return set_ret(ctx, 0);
    }
    set_ret(ctx, 1);
}

// v0 = 1 when the Transforms a0 and a1 have equal pos and rot_aux (kind and rot not compared).
TARVO_FUNC(func_800765E4) {
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1);
    for (std::uint32_t i = 0; i < 3; ++i)
        if (!c_eq(load_f32(rdram, a + 4 + 4 * i), load_f32(rdram, b + 4 + 4 * i))) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_80076790, {a, b}) == 1 ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Contact normal tests against the body's slope limit, the carrier of a contact and the
// surface factors.

namespace {
float slope_limit(const std::uint8_t* rdram, std::uint32_t b) { return load_f32(rdram, b + body::kSlopeLimit); }

// Keep (or bounce) factor: the surface bit gives 1.0, a shape with its own factors gives
// the contact's, mode bit 0x80 the body's override.
float surface_factor(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t b, std::uint32_t c, std::uint32_t bit,
                     std::uint32_t field, std::uint32_t override_field) {
    if (c == 0) return 0.0f;
    const std::uint32_t s = load_u32(rdram, c + contact::kShapeB);
    float f = 0.0f;
    if (s != 0) {
        const std::uint32_t own = callv(rdram, ctx, func_80094C3C, {s});
        if (surface_has(rdram, s, bit)) f = 1.0f;
        if (own != 0) f = load_f32(rdram, c + field);
    }
    if (mode_flags(rdram, b) & 0x80u) f = load_f32(rdram, b + override_field);
    return f;
}
}  // namespace

// v0 = 1 when the normal at a1 is wall-like for body a0: -L < z < L.
TARVO_FUNC(func_80075580) {
    const float l = slope_limit(rdram, arg_u32(ctx, 0)), z = up_component(load_vec(rdram, arg_u32(ctx, 1)));
    set_ret(ctx, c_lt(neg_s(l), z) && c_lt(z, l) ? 1 : 0);
}

// v0 = 1 when the normal at a1 is floor-like for body a0: z >= L.
TARVO_FUNC(func_8007560C) {
    const float l = slope_limit(rdram, arg_u32(ctx, 0)), z = up_component(load_vec(rdram, arg_u32(ctx, 1)));
    set_ret(ctx, c_le(l, z) ? 1 : 0);
}

// v0 = 1 when the normal of contact a1 is ceiling-like for body a0: z < -L.
TARVO_FUNC(func_80075668) {
    const float l = slope_limit(rdram, arg_u32(ctx, 0));
    const float z = up_component(load_vec(rdram, arg_u32(ctx, 1) + contact::kNormal));
    set_ret(ctx, c_lt(z, neg_s(l)) ? 1 : 0);
}

// v0 = the nearest node of kind 2 among a0 and its ancestors, 0 when there is none.
TARVO_FUNC(func_80077A20) {
    std::uint32_t m = arg_u32(ctx, 0);
    while (load_u32(rdram, m) != 2) {
        m = load_u32(rdram, m + 0x1C);
        if (m == 0) return set_ret(ctx, 0);
    }
    set_ret(ctx, m);
}

// v0 = 1 when the carrier of contact a0's hit node lacks owner flag 0x40. A hit node with
// no carrier above it answers 0 without asking the owner lookup about node 0.
TARVO_FUNC(func_800756DC) {
    const std::uint32_t n = load_u32(rdram, arg_u32(ctx, 0) + contact::kHitNode);
    if (n == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t m = callv(rdram, ctx, func_80077A20, {n});
    if (m == 0) return set_ret(ctx, 0);
    set_ret(ctx, (callv(rdram, ctx, func_80035F34, {m}) & 0x40u) ? 0 : 1);
}

// v0 = 1 when bit 31 of node a0's owner flag word is set.
TARVO_FUNC(func_80077B88) {
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, static_cast<std::int32_t>(callv(rdram, ctx, func_80035F34, {arg_u32(ctx, 0)})) < 0 ? 1 : 0);
}

// f0 = the keep (tangential) factor of contact a1 (or 0) for body a0.
TARVO_FUNC(func_800758C8) {
    const std::uint32_t b = arg_u32(ctx, 0), c = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    set_ret_f32(ctx, surface_factor(rdram, ctx, b, c, 0x1u, contact::kKeepFactor, body::kKeepOverride));
}

// f0 = the bounce factor of contact a1 (or 0) for body a0.
TARVO_FUNC(func_80075980) {
    const std::uint32_t b = arg_u32(ctx, 0), c = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    set_ret_f32(ctx, surface_factor(rdram, ctx, b, c, 0x2u, contact::kBounceFactor, body::kBounceOverride));
}

// ---------------------------------------------------------------------------------------
// Passes over a contact list: completion of the records and the filters that discard
// contacts (contact_kind := 99) which must not reach the contact response.

namespace {
constexpr std::uint32_t kFloorNormal = 0x1C0, kHoverHeight = 0x1EC, kFloorSearchStart = 0x800C7830u;

std::uint32_t record_at(std::uint32_t base, std::int32_t i) { return base + kContactSize * static_cast<std::uint32_t>(i); }
bool discarded(const std::uint8_t* rdram, std::uint32_t c) { return load_u32(rdram, c + contact::kKind) == contact::kDiscarded; }
void discard(std::uint8_t* rdram, std::uint32_t c) { store_u32(rdram, c + contact::kKind, contact::kDiscarded); }

// Calls visit(c) for each live record of the list, in index order.
template <typename F>
void each_live(const std::uint8_t* rdram, std::int32_t count, std::uint32_t base, F&& visit) {
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t c = record_at(base, i);
        if (!discarded(rdram, c)) visit(c);
    }
}

bool floor_like(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t b, std::uint32_t c) {
    return callv(rdram, ctx, func_8007560C, {b, c + contact::kNormal}) != 0;
}
bool wall_like(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t b, std::uint32_t c) {
    return callv(rdram, ctx, func_80075580, {b, c + contact::kNormal}) != 0;
}
bool ceiling_like(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t b, std::uint32_t c) {
    return callv(rdram, ctx, func_80075668, {b, c}) != 0;
}
Vec3 field(const std::uint8_t* rdram, std::uint32_t c, std::uint32_t off) { return load_vec(rdram, c + off); }
float imm(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// v / |v| unless v is near zero (then zero) or its length is 0.0 (then v).
Vec3 unit_or_zero(std::uint8_t* rdram, cpu_context* ctx, const Vec3& v) {
    if (near_zero(v)) return {0.0f, 0.0f, 0.0f};
    const float len = length(rdram, ctx, v);
    if (len == 0.0f) return v;
    return {v.x / len, v.y / len, v.z / len};
}
}  // namespace

// Completes remaining := (1 - hit_param) * V (V at a2) and clamps hits past the query's end
// onto the probe. With a zero probe a clamped point stays where it is.
TARVO_FUNC(func_80075A3C) {
    const std::int32_t count = arg_s32(ctx, 0);
    const std::uint32_t base = arg_u32(ctx, 1), vaddr = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const Vec3 v = load_vec(rdram, vaddr);
    each_live(rdram, count, base, [&](std::uint32_t c) {
        const float t = load_f32(rdram, c + contact::kHitParam);
        if (c_lt(1.0f, t)) {
            store_f32(rdram, c + contact::kHitParam, 1.0f);
            const Vec3 p = field(rdram, c, contact::kProbeVec);
            const float l = length(rdram, ctx, p);
            if (l != 0.0f) {
                const Vec3 u = scale(p, 1.0f / l);
                store_vec(rdram, c + contact::kPoint,
                          add(field(rdram, c, contact::kProbeOrigin), scale(u, load_f32(rdram, c + contact::kProbeLen))));
            }
        } else if (c_le(0.0f, t)) {
            store_vec(rdram, c + contact::kRemaining, scale(v, 1.0f - t));
        }
    });
}

// Discards contacts whose remaining motion is near zero.
TARVO_FUNC(func_80077930) {
    each_live(rdram, arg_s32(ctx, 0), arg_u32(ctx, 1), [&](std::uint32_t c) {
        if (near_zero(field(rdram, c, contact::kRemaining))) discard(rdram, c);
    });
}

// Motion filter: discards contacts the body (a2) moves away from.
TARVO_FUNC(func_80077290) {
    const std::int32_t count = arg_s32(ctx, 0);
    const std::uint32_t base = arg_u32(ctx, 1), b = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    each_live(rdram, count, base, [&](std::uint32_t c) {
        const std::uint32_t sa = load_u32(rdram, c + contact::kShapeA), sb = load_u32(rdram, c + contact::kShapeB);
        if (surface_has(rdram, sb, 0x4000u) && surface_has(rdram, sa, 0x4000u)) return;
        const Vec3 u = unit_or_zero(rdram, ctx, field(rdram, c, contact::kProbeVec));
        const Vec3 n = field(rdram, c, contact::kNormal);
        if (c_lt(imm(0x3F34FDF4u), dot(n, u))) return discard(rdram, c);
        if (state_flags(rdram, b) & 0x400000u) return;
        if (c_eq(load_f32(rdram, c + contact::kProbeLen), 0.0f)) return discard(rdram, c);
        const Vec3 w = add(sub(field(rdram, c, contact::kPoint), field(rdram, c, contact::kProbeOrigin)), field(rdram, c, contact::kProbeVec));
        if (c_lt(0.0f, dot(w, n))) discard(rdram, c);
    });
}

// Discards floor-like contacts whose first shape's surface has bit 0x10.
TARVO_FUNC(func_800775C4) {
    const std::int32_t count = arg_s32(ctx, 0);
    const std::uint32_t base = arg_u32(ctx, 1), b = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    each_live(rdram, count, base, [&](std::uint32_t c) {
        if (floor_like(rdram, ctx, b, c) && surface_has(rdram, load_u32(rdram, c + contact::kShapeA), 0x10u)) discard(rdram, c);
    });
}

// Keeps only the non-floor contacts above the lowest floor contact, or above the hover
// height (carried along with the carrier) when there is none.
TARVO_FUNC(func_8007767C) {
    const std::int32_t count = arg_s32(ctx, 0);
    const std::uint32_t base = arg_u32(ctx, 1), b = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    float h = load_f32(rdram, kFloorSearchStart);
    std::uint32_t f = 0;
    each_live(rdram, count, base, [&](std::uint32_t c) {
        if (!floor_like(rdram, ctx, b, c)) return;
        const float z = load_f32(rdram, c + contact::kPoint + 8);
        if (c_lt(z, h)) {
            f = c;
            h = z;
        }
    });
    float z0 = load_f32(rdram, b + kHoverHeight);
    const std::uint32_t carrier = load_u32(rdram, b + body::kAttachNode);
    if (carrier != 0) z0 = z0 + load_f32(rdram, load_u32(rdram, carrier + 0x24) + tarvoed::xform::kPos + 8);
    each_live(rdram, count, base, [&](std::uint32_t c) {
        if (floor_like(rdram, ctx, b, c)) return discard(rdram, c);
        if (!c_le(load_f32(rdram, c + contact::kHitParam), 1.0f)) return discard(rdram, c);
        if (weak_contact(rdram, c)) return discard(rdram, c);
        if (f != 0) {
            if (c_lt(dot(sub(field(rdram, c, contact::kPoint), field(rdram, f, contact::kPoint)), field(rdram, f, contact::kNormal)),
                     imm(0x3BA3D70Au)))
                discard(rdram, c);
            return;
        }
        if (c_le(load_f32(rdram, c + contact::kPoint + 8), z0)) discard(rdram, c);
    });
}

// Discards the contacts behind the plane of the reference contact a2.
TARVO_FUNC(func_8007787C) {
    const std::uint32_t x = arg_u32(ctx, 2);
    each_live(rdram, arg_s32(ctx, 0), arg_u32(ctx, 1), [&](std::uint32_t c) {
        if (c == x) return;
        if (c_lt(dot(sub(field(rdram, c, contact::kPoint), field(rdram, x, contact::kPoint)), field(rdram, x, contact::kNormal)),
                 imm(0xBA83126Fu)))
            discard(rdram, c);
    });
}

// Discards lone kind-8 wall contacts; once one has a weak wall partner at its point, the
// keep mark stays cleared for the rest of the call.
TARVO_FUNC(func_80075BF0) {
    const std::int32_t count = arg_s32(ctx, 0);
    const std::uint32_t base = arg_u32(ctx, 1), b = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    bool keep = true;
    const float e = near_zero_bound();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t ci = record_at(base, i);
        if (discarded(rdram, ci)) continue;
        if (!wall_like(rdram, ctx, b, ci) || load_u32(rdram, ci + contact::kKind) != 8 || (load_u32(rdram, ci + contact::kFlags) & 0x4u))
            continue;
        for (std::int32_t j = 0; j < count; ++j) {
            const std::uint32_t cj = record_at(base, j);
            if (j == i || discarded(rdram, cj) || !weak_contact(rdram, cj) || !wall_like(rdram, ctx, b, cj)) continue;
            const Vec3 pi = field(rdram, ci, contact::kPoint), pj = field(rdram, cj, contact::kPoint);
            if (c_lt(abs_s(pi.x - pj.x), e) && c_lt(abs_s(pi.y - pj.y), e) && c_lt(abs_s(pi.z - pj.z), e)) keep = false;
        }
        if (keep) discard(rdram, ci);
    }
}

// Discards wall contacts behind the reference floor (a3 = reference contact or 0).
TARVO_FUNC(func_80075E04) {
    const std::int32_t count = arg_s32(ctx, 0);
    const std::uint32_t base = arg_u32(ctx, 1), b = arg_u32(ctx, 2), x = arg_u32(ctx, 3);
    if (x == 0) return;
    StackFrame frame(ctx, 0x30);
    std::uint32_t r = 0;
    const float xz = load_f32(rdram, x + contact::kPoint + 8);
    for (std::int32_t i = 0; i < count && r == 0; ++i) {
        const std::uint32_t c = record_at(base, i);
        if (discarded(rdram, c)) continue;
        if (floor_like(rdram, ctx, b, c) && weak_contact(rdram, c) && c_le(load_f32(rdram, c + contact::kPoint + 8), xz)) r = c;
    }
    if (r == 0) r = x;
    const Vec3 xn = field(rdram, x, contact::kNormal), rp = field(rdram, r, contact::kPoint);
    each_live(rdram, count, base, [&](std::uint32_t c) {
        if (wall_like(rdram, ctx, b, c) && c_le(dot(xn, sub(field(rdram, c, contact::kPoint), rp)), 0.0f)) discard(rdram, c);
    });
}

// Discards wall contacts that do not face the motion V (a3) or lie beyond the body, and
// contacts neither wall nor floor that lie low against the floor contact F (sp+0x10).
TARVO_FUNC(func_80076D48) {
    const std::int32_t count = arg_s32(ctx, 0);
    const std::uint32_t base = arg_u32(ctx, 1), b = arg_u32(ctx, 2), vaddr = arg_u32(ctx, 3);
    const std::uint32_t f = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x38);
    const Vec3 v = load_vec(rdram, vaddr);
    each_live(rdram, count, base, [&](std::uint32_t c) {
        const Vec3 n = field(rdram, c, contact::kNormal);
        if (wall_like(rdram, ctx, b, c)) {
            if (!c_le(dot(n, v), 0.0f)) return discard(rdram, c);
            const Vec3 r = sub(sub(field(rdram, c, contact::kPoint), load_vec(rdram, b + body::kPrevPos)),
                               scale(load_vec(rdram, b + kFloorNormal), load_f32(rdram, c + contact::kProbeLen)));
            if (c_lt(0.0f, dot(r, n))) discard(rdram, c);
            return;
        }
        if (floor_like(rdram, ctx, b, c) || f == 0) return;
        if (c_lt(dot(sub(field(rdram, c, contact::kPoint), field(rdram, f, contact::kPoint)), field(rdram, f, contact::kNormal)),
                 imm(0x3F666666u)))
            discard(rdram, c);
    });
}

// Discards contacts against the body's y axis, or along the direction V (a3).
TARVO_FUNC(func_800770F4) {
    const std::int32_t count = arg_s32(ctx, 0);
    const std::uint32_t base = arg_u32(ctx, 1), b = arg_u32(ctx, 2), vaddr = arg_u32(ctx, 3);
    const Vec3 y = load_vec(rdram, b + body::kCurRot + 12), v = load_vec(rdram, vaddr);
    each_live(rdram, count, base, [&](std::uint32_t c) {
        const Vec3 n = field(rdram, c, contact::kNormal);
        const float l = dot(n, y);
        const std::uint32_t sb = load_u32(rdram, c + contact::kShapeB);
        if (surface_has(rdram, sb, 0x40u) && !surface_has(rdram, sb, 0x8000u)) {
            if (c_lt(l, imm(0xBF34FDF4u))) discard(rdram, c);
            return;
        }
        if (c_lt(l, imm(0xBF733333u)) || c_lt(imm(0x3A83126Fu), dot(n, v))) discard(rdram, c);
    });
}

// ---------------------------------------------------------------------------------------
// The governing floor contact and the wall-then-floor pattern of a contact list.


// v0 = the floor contact that governs the step (a1 records from a2, body a0); the byte at a3
// is 1 when the first floor found was kept, 0 when a lower one nearer mid-sweep replaced it.
TARVO_FUNC(func_80075FEC) {
    const std::uint32_t b = arg_u32(ctx, 0), base = arg_u32(ctx, 2), flag = arg_u32(ctx, 3);
    const std::int32_t count = arg_s32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    store_u8(rdram, flag, 1);
    std::uint32_t best = 0;
    float score = 0.0f;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t c = record_at(base, i);
        if (discarded(rdram, c) || !floor_like(rdram, ctx, b, c)) continue;
        const float hit = load_f32(rdram, c + contact::kHitParam);
        if (best == 0) {
            if ((state_flags(rdram, b) & 0x10u) && !c_lt(hit, 0.0f)) return set_ret(ctx, c);
            best = c;
            score = abs_s(hit - 0.5f);
            continue;
        }
        const float e = abs_s(hit - 0.5f);
        if (c_lt(imm(0x3EE66666u), load_f32(rdram, best + contact::kPoint + 8) - load_f32(rdram, c + contact::kPoint + 8)) &&
            c_lt(e, score)) {
            best = c;
            score = e;
            store_u8(rdram, flag, 0);
        }
    }
    set_ret(ctx, best);
}

// v0 = 1 when, after the weak floor contact X (a3), a wall at exactly X's point facing
// against V (sp+0x10) is followed by a floor contact at nearly X's height.
TARVO_FUNC(func_800761A8) {
    const std::uint32_t b = arg_u32(ctx, 0), base = arg_u32(ctx, 2), x = arg_u32(ctx, 3);
    const std::int32_t count = arg_s32(ctx, 1);
    const std::uint32_t vaddr = arg_u32(rdram, ctx, 4);
    if (!weak_contact(rdram, x)) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x38);
    const Vec3 v = load_vec(rdram, vaddr), xp = field(rdram, x, contact::kPoint);
    bool seen = false, wall = false, result = false;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t c = record_at(base, i);
        if (discarded(rdram, c)) continue;
        if (c == x) seen = true;
        if (wall_like(rdram, ctx, b, c)) {
            const Vec3 d = sub(xp, field(rdram, c, contact::kPoint));
            if (c_eq(d.x, 0.0f) && c_eq(d.y, 0.0f) && c_eq(d.z, 0.0f) && c_lt(dot(field(rdram, c, contact::kNormal), v), 0.0f))
                wall = true;
        } else if (c != x && floor_like(rdram, ctx, b, c)) {
            const Vec3 d = sub(xp, field(rdram, c, contact::kPoint));
            const bool zero = c_eq(d.x, 0.0f) && c_eq(d.y, 0.0f) && c_eq(d.z, 0.0f);
            if (c_lt(d.z, imm(0x3EE66666u)) && wall && seen && !zero) {
                result = true;
                wall = false;
            }
        }
    }
    set_ret(ctx, result ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Carrying one body along with its carrier.

namespace {
// Keeps the Transform t of body b upright: its y axis levelled and normalised, z up, x = y x z.
void keep_upright(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t b, std::uint32_t t) {
    StackFrame frame(ctx, 0x28);
    const std::uint32_t rows = frame.addr(0x18);
    callv(rdram, ctx, func_8007CA00, {t, rows, rows + 4, rows + 8});
    const std::uint32_t ax = load_u32(rdram, rows), ay = load_u32(rdram, rows + 4), az = load_u32(rdram, rows + 8);
    Vec3 y = load_vec(rdram, ay);
    y.z = 0.0f;
    set_fpr_f32(ctx, 12, (y.x * y.x + y.y * y.y) + 0.0f);
    call_func(func_80003650, rdram, ctx);
    const float l = ret_f32(ctx);
    if (l != 0.0f) y = {y.x / l, y.y / l, y.z / l};
    store_vec(rdram, ay, y);
    const Vec3 z{0.0f, 0.0f, 1.0f};
    store_vec(rdram, az, z);
    Vec3 x{y.y * z.z - z.y * y.z, z.x * y.z - z.z * y.x, z.y * y.x - z.x * y.y};
    const float lx = length(rdram, ctx, x);
    if (lx != 0.0f) x = {x.x / lx, x.y / lx, x.z / lx};
    store_vec(rdram, ax, x);
    callv(rdram, ctx, func_800769AC, {b, t});
}
}  // namespace

// Moves carried body a0 (node a1) by the carrier's motion over the frame: M = T after Y with
// X = a2 the carrier's start copy, Y = a3 the inverse, T (sp+0x10) the carrier's cur.
TARVO_FUNC(func_80075100) {
    const std::uint32_t b = arg_u32(ctx, 0), k = arg_u32(ctx, 1), x = arg_u32(ctx, 2), y = arg_u32(ctx, 3);
    const std::uint32_t t = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x78);
    const std::uint32_t m = frame.addr(0x18);
    callv(rdram, ctx, func_8007B4E4, {m, t, y});
    callv(rdram, ctx, func_8007B4E4, {b + body::kPrev, m, b + body::kPrev});
    callv(rdram, ctx, func_8007B4E4, {b + body::kCur, m, b + body::kCur});
    if ((mode_flags(rdram, b) & 0x1000) == 0 && callv(rdram, ctx, func_80076654, {x, t}) == 0) {
        keep_upright(rdram, ctx, b, b + body::kPrev);
        keep_upright(rdram, ctx, b, b + body::kCur);
    }
    tarvoed::xform::copy_words(rdram, load_u32(rdram, k + node::kWorldXform), b + body::kCur, tarvoed::xform::kSize);
    callv(rdram, ctx, func_800A25C4, {k});
}

// ---------------------------------------------------------------------------------------
// The contact filter of the ceiling-clinging movement.

// Discards (of a0 records from a1, body a2) the contacts that clinging ignores: a clingable
// surface whose normal points up, other ceiling-like contacts, and walls facing along V (a3).
TARVO_FUNC(func_80076F70) {
    const std::int32_t count = arg_s32(ctx, 0);
    const std::uint32_t base = arg_u32(ctx, 1), b = arg_u32(ctx, 2), vaddr = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x30);
    const Vec3 v = load_vec(rdram, vaddr);
    each_live(rdram, count, base, [&](std::uint32_t c) {
        const std::uint32_t sb = load_u32(rdram, c + contact::kShapeB);
        if (surface_has(rdram, sb, 0x20u) && !surface_has(rdram, sb, 0x8000u)) {
            const Vec3 n = field(rdram, c, contact::kNormal);
            if (c_lt(0.0f, (0.0f * n.x + 0.0f * n.y) + 1.0f * n.z)) discard(rdram, c);
            return;
        }
        if (ceiling_like(rdram, ctx, b, c)) {
            discard(rdram, c);
            return;
        }
        if (wall_like(rdram, ctx, b, c) && c_lt(0.0f, dot(field(rdram, c, contact::kNormal), v))) discard(rdram, c);
    });
}
