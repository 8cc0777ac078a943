// Translated game functions, file 31 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include "game_calls.hpp"
#include "game_physics.hpp"
using namespace tarvoed::physics;
using tarvoed::xform::load_vec;
using tarvoed::xform::store_vec;
using tarvoed::xform::add;

// ---------------------------------------------------------------------------------------
// Substep routines of a moving body: gravity, pending and requested moves, the directed push
// and the axis barrier planes; the copy of the frame contacts into the body's output record.

// Gravity over one substep (a1 = s, bits): only cur.pos.z, from prev.pos.z and velocity.z.
TARVO_FUNC(func_80073A14) {
    const std::uint32_t b = arg_u32(ctx, 0);
    const float s = arg_f32(rdram, ctx, 1);
    // State bit 0x8000 switches gravity off for the substep. func_8006EA80 sets it when the keep
    // factor of the ground is exactly 0.0, and func_80068D50 clears it after its substep loop,
    // before the collision move. The bit therefore acts on the substeps of the next update.
    if (state_flags(rdram, b) & 0x8000u) return;
    // Velocity is reduced by gravity first and the reduced value gives the move: with velocity.z
    // 10, gravity 4 and s 0.5 the rise is (10 - 2) * 0.5 = 4. The result is built from prev.pos.z,
    // so whatever earlier steps of the substep wrote to cur.pos.z is replaced. That is why the
    // rates and requested moves run after this routine. The stored velocity is not changed here.
    const float z = (load_f32(rdram, b + body::kVelocity + 8) + neg_s(load_f32(rdram, b + body::kGravity)) * s) * s +
                    load_f32(rdram, b + body::kPrevPos + 8);
    store_f32(rdram, b + body::kCurPos + 8, z);
}

// cur.pos += the directed push of one substep (a1 = s, bits; a2 low byte = scale by the
// frame's contact keep factor).
TARVO_FUNC(func_80074504) {
    const std::uint32_t b = arg_u32(ctx, 0), s = arg_u32(ctx, 1), flag = arg_u32(ctx, 2) & 0xFF;
    StackFrame frame(ctx, 0x28);
    // The vector lives in guest stack memory because the routine that fills it takes an address.
    // It is added to cur.pos, so the push comes on top of the displacement built so far instead of
    // replacing it.
    const std::uint32_t p = frame.addr(0x18);
    callv(rdram, ctx, func_80077A78, {p, b, s, flag});
    store_vec(rdram, b + body::kCurPos, add(load_vec(rdram, p), load_vec(rdram, b + body::kCurPos)));
}

// cur.rot := target_rot, through the axis setter (which keeps a scale part).
TARVO_FUNC(func_8007456C) {
    const std::uint32_t b = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x48);
    // The three row copies lie 12 bytes apart, and the loop below relies on that: it reaches y and
    // z as x + 12 and x + 24. Moving one of these offsets alone would hand the axis setter a row
    // that was not written.
    const std::uint32_t x = frame.addr(0x18), y = frame.addr(0x24), z = frame.addr(0x30);
    for (std::uint32_t i = 0; i < 3; ++i) store_vec(rdram, x + 12 * i, load_vec(rdram, b + body::kTargetRot + 12 * i));
    callv(rdram, ctx, func_8007C6D4, {b + body::kCur, x, y, z});
}

// cur.pos := pending_move + cur.pos.
TARVO_FUNC(func_800745DC) {
    const std::uint32_t b = arg_u32(ctx, 0);
    // func_80068D50 divides the pending move by the substep count before its loop, so each call
    // adds one share: a request of 6 units over 3 substeps adds 2 per call. Calling this with an
    // undivided request would apply the whole distance every time.
    store_vec(rdram, b + body::kCurPos, add(load_vec(rdram, b + body::kPendingMove), load_vec(rdram, b + body::kCurPos)));
}

// Axis barrier planes: a frame's move on a flagged axis that crossed (or started on) the
// plane goes back to the start coordinate S (a1).
TARVO_FUNC(func_80074610) {
    const std::uint32_t b = arg_u32(ctx, 0), start = arg_u32(ctx, 1);
    const std::uint32_t mode = mode_flags(rdram, b);
    // The mask joins the three axis bits 0x4000000, 0x8000000 and 0x10000000 for x, y and z, so a
    // body without barriers leaves before any position is read.
    if ((mode & 0x1C000000u) == 0) return;
    for (std::uint32_t i = 0; i < 3; ++i) {
        if ((mode & (0x4000000u << i)) == 0) continue;
        const float p = load_f32(rdram, b + body::kPrevPos + 4 * i), c_ = load_f32(rdram, b + body::kCurPos + 4 * i);
        const float lo = c_lt(c_, p) ? c_ : p, hi = c_lt(c_, p) ? p : c_;
        const float c = load_f32(rdram, b + body::kBarrier + 4 * i);
        // The lower end counts as a hit and the upper end does not. With a plane at 4, a move from
        // 5 to 3 is undone, and so is one from 4 to 6 or from 6 to 4. A move from 3 that ends
        // exactly on 4 stands, and so does no move at all. The start coordinate comes in
        // separately because the collision response may have rewritten prev.pos by now.
        if (c_le(lo, c) && c_lt(c, hi)) store_f32(rdram, b + body::kCurPos + 4 * i, load_f32(rdram, start + 4 * i));
    }
}

// Copies the frame contacts met (their first 40 bytes) into the body's output record.
TARVO_FUNC(func_800724EC) {
    const std::uint32_t b = arg_u32(ctx, 0);
    // The output record is reached through the body only when state bit 0x4000 is set, so that
    // test must come before the aux pointer is used. With no contact bits the copies of an earlier
    // frame stay as they are.
    if ((state_flags(rdram, b) & 0x4000u) == 0 || load_u32(rdram, kFrameContactBits) == 0) return;
    const std::uint32_t aux = load_u32(rdram, b + body::kAux);
    tarvoed::xform::copy_words(rdram, aux + 0x08, frame_slot(0), 40);
    // The six copies sit 40 bytes apart, from 0x08 for slot 0 to 0xD0 for slot 5. Other routines
    // read fields straight out of them: func_8006EA80 takes the slot 1 normal at 0x34,
    // func_8006C95C the slot 5 normal and point at 0xD4 and 0xE0, and func_80071BA0 writes into
    // the slot 3 copy at 0x80. The offsets must change together.
    const struct {
        std::uint32_t bit, slot, copy;
    } copies[] = {{0x10000u, 3, 0x80}, {0x40u, 4, 0xA8}, {0x1u, 1, 0x30}, {0x4u, 2, 0x58}, {0x10u, 5, 0xD0}};
    for (const auto& c : copies) {
        if ((load_u32(rdram, kFrameContactBits) & c.bit) == 0) continue;
        // The bit is added to the word, not assigned, because func_80071BA0 may have put its own
        // 0x80 mark there for a contact reported by another body. func_80068D50 resets the word at
        // the start of the body's update.
        store_u32(rdram, aux + 0x04, load_u32(rdram, aux + 0x04) | c.bit);
        tarvoed::xform::copy_words(rdram, aux + c.copy, frame_slot(c.slot), 40);
    }
}

// ---------------------------------------------------------------------------------------
// Shaping a substep's displacement in the body's own frame. WT is the work transform, W the
// place of its inverse, computed once per update by whichever routine needs it first.

namespace {
// Byte offsets in the body record. Each of the three names the first of three consecutive floats,
// one per local axis in the order x, y, z.
constexpr std::uint32_t kBlendWeightsA = 0x154, kBlendWeightsB = 0x168, kMaxAxisSpeed = 0x178;
constexpr std::uint32_t kLeanGain = 0x1DC, kLeanSmoothing = 0x1E0, kLeanPivot = 0x1E4, kLeanAngle = 0x1E8;

// The shaping routines pass their work along as the difference cur.pos - prev.pos. Each one reads
// that difference, changes it and writes it back through set_displacement, which moves cur.pos and
// leaves prev.pos alone, so their order in the substep decides the result.
Vec3 displacement(const std::uint8_t* rdram, std::uint32_t b) {
    return sub(load_vec(rdram, b + body::kCurPos), load_vec(rdram, b + body::kPrevPos));
}
void set_displacement(std::uint8_t* rdram, std::uint32_t b, const Vec3& d) {
    store_vec(rdram, b + body::kCurPos, add(load_vec(rdram, b + body::kPrevPos), d));
}
// Neither +0.0 nor -0.0 in some component (a NaN counts as non-zero).
bool non_zero(const Vec3& v) {
    // Masking off the sign bit makes -0.0, whose bits are 0x80000000, count as zero. The test is
    // exact: even the smallest denormal counts as non-zero, unlike the tolerance test near_zero
    // used elsewhere.
    return (std::bit_cast<std::uint32_t>(v.x) & 0x7FFFFFFFu) != 0 || (std::bit_cast<std::uint32_t>(v.y) & 0x7FFFFFFFu) != 0 ||
           (std::bit_cast<std::uint32_t>(v.z) & 0x7FFFFFFFu) != 0;
}
// W := inverse of WT when state bit 0x800 asks for it.
void refresh_inverse(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t b, std::uint32_t wt, std::uint32_t w) {
    // Bit 0x800 means that W does not yet match WT. func_80068D50 sets it for each update because
    // both transforms live in its stack frame. The first routine that needs W computes it and
    // clears the bit, and later ones reuse it. Every carry by W must therefore come after this
    // call.
    if ((state_flags(rdram, b) & 0x800u) == 0) return;
    callv(rdram, ctx, func_8007AF24, {w, wt});
    store_u32(rdram, b + body::kStateFlags, state_flags(rdram, b) & ~0x800u);
}
// The vector at v carried in place by the rotation of the Transform t.
void carry(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t v, std::uint32_t t) { callv(rdram, ctx, func_8007ABC0, {v, t, v}); }

// Describes one requested rate: the offset of its vector in the body, the mode bit that says the
// vector is in world axes, the mode bit enabling its x component (y and z use the next two bits
// up), and whether it is added to the displacement or replaces it.
struct RateSpec {
    std::uint32_t rate, frame_bit, x_bit;
    bool add;
};
// The enable bits of the three specs span the masks 0xE0000, 0x700000 and 0x3800000, which are the
// masks func_80068D50 tests before it calls the matching routine. A changed bit here has to be
// changed there as well.
constexpr RateSpec kRateA{body::kFrameAccum, 0x4000u, 0x20000u, false};
constexpr RateSpec kRateB{body::kFrameAccum + 12, 0x8000u, 0x100000u, false};
constexpr RateSpec kRateC{body::kAxisRateC, 0x10000u, 0x800000u, true};

void apply_rate(std::uint8_t* rdram, cpu_context* ctx, const RateSpec& r) {
    const std::uint32_t b = arg_u32(ctx, 0), wt = arg_u32(ctx, 2), w = arg_u32(ctx, 3);
    const float s = arg_f32(rdram, ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t dv = frame.addr(0x18);
    // The rate is turned into the distance of one step: a component of 12 with s = 0.5 gives 6.
    // The direct path of func_80068D50 passes the whole frame time as s, the substepped path
    // passes the fixed step.
    const Vec3 rate = scale(load_vec(rdram, b + r.rate), s);
    const float rv[3] = {rate.x, rate.y, rate.z};
    // With the frame bit clear the rate is given along the body's own axes, so the displacement
    // has to be carried into those axes by W, edited there and carried back by WT. With the bit
    // set the edit happens on world axes and no transform is used.
    const bool local = (mode_flags(rdram, b) & r.frame_bit) == 0;
    store_vec(rdram, dv, displacement(rdram, b));
    // A zero displacement stays zero under a rotation, so the inverse is not computed for it and
    // state bit 0x800 stays set for whichever routine needs W later.
    if (local && non_zero(load_vec(rdram, dv))) {
        refresh_inverse(rdram, ctx, b, wt, w);
        carry(rdram, ctx, dv, w);
    }
    const std::uint32_t mode = mode_flags(rdram, b);
    for (std::uint32_t i = 0; i < 3; ++i) {
        if ((mode & (r.x_bit << i)) == 0) continue;
        const std::uint32_t a = dv + 4 * i;
        // Axes without their enable bit keep the displacement they had. On an enabled axis with 4
        // in the displacement and 1.5 in the rate, a replacing rate leaves 1.5 and an adding one
        // leaves 5.5.
        store_f32(rdram, a, r.add ? load_f32(rdram, a) + rv[i] : rv[i]);
    }
    // The vector is tested again instead of reusing the first answer, because the rates may have
    // made a zero displacement non-zero, or the other way round.
    if (local && non_zero(load_vec(rdram, dv))) carry(rdram, ctx, dv, wt);
    set_displacement(rdram, b, load_vec(rdram, dv));
}

float ease(std::uint8_t* rdram, cpu_context* ctx, float t) {
    // The float argument goes into floating-point register 12 and the answer is read as a float,
    // so this call cannot use callv, which passes integer words.
    set_fpr_f32(ctx, 12, t);
    call_func(func_80076CF4, rdram, ctx);
    return ret_f32(ctx);
}

// One call of the per-axis blend with the weights and the two transforms.
void blend(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t b, std::uint32_t s, float wx, float wy,
           float wz, std::uint32_t wt, std::uint32_t w) {
    // The first four arguments travel as words, the x and y weights as raw float bits. The fifth
    // to seventh go into the outgoing slots of the caller's frame, which is why the frame is
    // passed in and must be the one currently in use.
    frame.set_arg_f32(rdram, 4, wz);
    frame.set_arg(rdram, 5, wt);
    frame.set_arg(rdram, 6, w);
    callv(rdram, ctx, func_80073820, {b, s, std::bit_cast<std::uint32_t>(wx), std::bit_cast<std::uint32_t>(wy)});
}
}  // namespace

// Rate A (replace; world vector under mode bit 0x4000). a1 = s, a2 = WT, a3 = W.
TARVO_FUNC(func_80073EA8) { apply_rate(rdram, ctx, kRateA); }
// Rate B (replace; world vector under mode bit 0x8000).
TARVO_FUNC(func_800742F0) { apply_rate(rdram, ctx, kRateB); }
// Rate C (added; world vector under mode bit 0x10000).
TARVO_FUNC(func_800740BC) { apply_rate(rdram, ctx, kRateC); }

// The displacement and the three rates multiplied by the body's scale per local axis
// (a1 = WT, a2 = W); rates are carried only when they are world vectors.
TARVO_FUNC(func_80074A90) {
    const std::uint32_t b = arg_u32(ctx, 0), wt = arg_u32(ctx, 1), w = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t v = frame.addr(0x18);
    // The carry below uses W without a condition, so the inverse is refreshed here even for a zero
    // displacement.
    refresh_inverse(rdram, ctx, b, wt, w);
    store_vec(rdram, v, displacement(rdram, b));
    carry(rdram, ctx, v, w);
    // The multiplication works on v in place and along the body's own axes, hence the carry by W
    // before and by WT after. With scale (2, 1, 1) a local displacement of (3, 4, 0) becomes (6,
    // 4, 0).
    callv(rdram, ctx, func_80076A04, {b, v});
    carry(rdram, ctx, v, wt);
    set_displacement(rdram, b, load_vec(rdram, v));
    // The stored rates themselves are rewritten, so this belongs before the substep loop and once
    // per update: a second call would apply the scale twice. A rate given in local axes is
    // multiplied directly, one given in world axes makes the same round trip as the displacement.
    for (const RateSpec& r : {kRateA, kRateB, kRateC}) {
        store_vec(rdram, v, load_vec(rdram, b + r.rate));
        const bool world = (mode_flags(rdram, b) & r.frame_bit) != 0;
        if (world) carry(rdram, ctx, v, w);
        callv(rdram, ctx, func_80076A04, {b, v});
        if (world) carry(rdram, ctx, v, wt);
        store_vec(rdram, b + r.rate, load_vec(rdram, v));
    }
}

// The local displacement clamped per axis to max_axis_speed * s (a1 = s, a2 = WT, a3 = W).
TARVO_FUNC(func_800747E4) {
    const std::uint32_t b = arg_u32(ctx, 0), wt = arg_u32(ctx, 2), w = arg_u32(ctx, 3);
    const float s = arg_f32(rdram, ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t dv = frame.addr(0x18), rv = frame.addr(0x24);
    store_vec(rdram, dv, displacement(rdram, b));
    refresh_inverse(rdram, ctx, b, wt, w);
    carry(rdram, ctx, dv, w);
    const Vec3 m = scale(load_vec(rdram, b + kMaxAxisSpeed), s);
    const float mv[3] = {m.x, m.y, m.z};
    // The result starts as a copy of the local displacement, so an axis within its limit passes
    // through unchanged.
    store_vec(rdram, rv, load_vec(rdram, dv));
    for (std::uint32_t i = 0; i < 3; ++i) {
        const float d = load_f32(rdram, dv + 4 * i);
        // The limit itself is allowed. With a maximum speed of 10 and s = 0.1 the limit is 1: a
        // component of 1 stays, and -1.7 becomes -1, since g restores the sign to the positive
        // limit.
        if (!c_lt(mv[i], abs_s(d))) continue;
        const float g = c_lt(0.0f, d) ? 1.0f : (c_lt(d, 0.0f) ? -1.0f : 0.0f);
        store_f32(rdram, rv + 4 * i, g * mv[i]);
    }
    carry(rdram, ctx, rv, wt);
    set_displacement(rdram, b, load_vec(rdram, rv));
}

// Per-axis blend of the local displacement toward velocity * s (minus base_velocity unless
// state bit 0x10): a1 = s, a2/a3/sp+0x10 = weights, sp+0x14 = WT, sp+0x18 = W.
TARVO_FUNC(func_80073820) {
    const std::uint32_t b = arg_u32(ctx, 0);
    const float s = arg_f32(rdram, ctx, 1), wx = arg_f32(rdram, ctx, 2), wy = arg_f32(rdram, ctx, 3);
    const float wz = arg_f32(rdram, ctx, 4);
    const std::uint32_t wt = arg_u32(rdram, ctx, 5), w = arg_u32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t dv = frame.addr(0x18), uv = frame.addr(0x24), bv = frame.addr(0x30);
    store_vec(rdram, dv, displacement(rdram, b));
    refresh_inverse(rdram, ctx, b, wt, w);
    Vec3 u = scale(load_vec(rdram, b + body::kVelocity), s);
    // The base velocity is subtracted without being multiplied by s, so it enters as a distance
    // per call. State bit 0x10 leaves it out and the blend then aims at velocity * s alone.
    if ((state_flags(rdram, b) & 0x10u) == 0) u = sub(u, load_vec(rdram, b + body::kBaseVelocity));
    store_vec(rdram, uv, u);
    carry(rdram, ctx, dv, w);
    carry(rdram, ctx, uv, w);
    const Vec3 d = load_vec(rdram, dv);
    u = load_vec(rdram, uv);
    // Each axis moves from d toward u by its weight: with d = 2, u = 6 and weight 0.25 the result
    // is 3. Weight 0 keeps the displacement and weight 1 replaces it by the target. Both vectors
    // are in local axes here, so the weights belong to the body's axes and not to the world's.
    store_vec(rdram, bv, {(u.x - d.x) * wx + d.x, (u.y - d.y) * wy + d.y, (u.z - d.z) * wz + d.z});
    carry(rdram, ctx, bv, wt);
    // The routine gets the address of the blended vector and the bits of the float 0.0001. The
    // vector is loaded again afterwards, so whatever the call leaves there is what moves the body.
    callv(rdram, ctx, func_80076C94, {bv, 0x38D1B717u});
    store_vec(rdram, b + body::kCurPos, add(load_vec(rdram, bv), load_vec(rdram, b + body::kPrevPos)));
}

// Blend A (mode bit 0x400) and blend B (mode bit 0x20 with a keeping floor contact), the
// weights eased in the order of the arguments. a1 = s, a2 = WT, a3 = W.
TARVO_FUNC(func_80073A54) {
    const std::uint32_t b = arg_u32(ctx, 0), s = arg_u32(ctx, 1), wt = arg_u32(ctx, 2), w = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x30);
    if (mode_flags(rdram, b) & 0x400u) {
        // The eased weights are stored in named values first because C++ does not fix the order in
        // which the arguments of one call are evaluated, and these calls have to run in the order
        // x, y, z.
        const float x = ease(rdram, ctx, load_f32(rdram, b + kBlendWeightsA));
        const float y = ease(rdram, ctx, load_f32(rdram, b + kBlendWeightsA + 4));
        const float z = ease(rdram, ctx, load_f32(rdram, b + kBlendWeightsA + 8));
        blend(rdram, ctx, frame, b, s, x, y, z, wt, w);
    }
    // State bit 0x20000 comes from the end of the previous update, where it is set when the slot 1
    // contact had a non-zero keep factor. Blend B starts from the displacement that blend A has
    // just written, so both can act in one substep.
    if ((mode_flags(rdram, b) & 0x20u) && (state_flags(rdram, b) & 0x20000u)) {
        const float m = ease(rdram, ctx, load_f32(rdram, b + body::kContactKeep));
        // The eased keep factor multiplies each weight: m = 0.5 with an eased weight of 0.4 gives
        // 0.2, so a contact with less hold pulls the displacement less toward the target.
        const float x = m * ease(rdram, ctx, load_f32(rdram, b + kBlendWeightsB));
        const float y = m * ease(rdram, ctx, load_f32(rdram, b + kBlendWeightsB + 4));
        const float z = m * ease(rdram, ctx, load_f32(rdram, b + kBlendWeightsB + 8));
        blend(rdram, ctx, frame, b, s, x, y, z, wt, w);
    }
}

// ---------------------------------------------------------------------------------------
// Lean of a body about its own y axis, following its speed and its rate of turning. The
// axes are read from the records directly.

// Updates lean_angle and turns cur by the change about a pivot lean_pivot along cur's z axis.
TARVO_FUNC(func_80073B74) {
    const std::uint32_t b = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x40);
    const Vec3 px = load_vec(rdram, b + body::kPrev + tarvoed::xform::kRot);
    const Vec3 cy = load_vec(rdram, b + body::kCurRot + 12), cz = load_vec(rdram, b + body::kCurRot + 24);
    const float speed = length(rdram, ctx, load_vec(rdram, b + body::kVelocity));
    // Row 0 of the previous rotation is perpendicular to row 1 of that same rotation, so this
    // product is 0 while the heading is unchanged. It grows with the turn made since prev, and its
    // sign tells the direction of the turn.
    const float turn = dot(px, cy);
    // The lean asked for grows with both speed and turning: speed 5, gain 2 and turn 0.1 give 5 *
    // 0.2 / 10 = 0.1.
    const float target = speed * (load_f32(rdram, b + kLeanGain) * turn) / 10.0f;
    const float old = load_f32(rdram, b + kLeanAngle), k = load_f32(rdram, b + kLeanSmoothing);
    // The smoothing factor k is the share of the old angle that is kept. With k = 0.75, an old
    // angle of 0 and a target of 0.1 the new angle is 0.025. With k = 1 the angle stays as it is,
    // with k = 0 it jumps to the target.
    const float now = (1.0f - k) * target + k * old;
    const float delta = now - old;
    if (c_eq(delta, 0.0f)) return;
    store_f32(rdram, b + kLeanAngle, now);
    const Vec3 off = scale(cz, load_f32(rdram, b + kLeanPivot));
    const Vec3 p0 = load_vec(rdram, b + body::kCurPos);
    // The turn acts on the whole Transform, position included. The position is therefore replaced
    // by the pivot offset for the duration of the call, and what the turn did to that offset is
    // added to the saved position afterwards. Without the swap the body would swing about the
    // world origin.
    store_vec(rdram, b + body::kCurPos, off);
    const std::uint32_t axis = frame.addr(0x18);
    store_vec(rdram, axis, {0.0f, 1.0f, 0.0f});
    // Only the change of angle is applied, because cur already contains the old lean. The angle is
    // passed as raw float bits.
    callv(rdram, ctx, func_8007BAA4, {b + body::kCur, axis, std::bit_cast<std::uint32_t>(delta)});
    store_vec(rdram, b + body::kCurPos, add(sub(load_vec(rdram, b + body::kCurPos), off), p0));
}

// Takes the lean out of cur (its position stays) and sets lean_angle to 0.0.
TARVO_FUNC(func_80073D84) {
    const std::uint32_t b = arg_u32(ctx, 0);
    const float a = load_f32(rdram, b + kLeanAngle);
    // Both zeros count as no lean, so a second call after the angle has been cleared does nothing.
    if ((std::bit_cast<std::uint32_t>(a) & 0x7FFFFFFFu) == 0) return;
    StackFrame frame(ctx, 0x38);
    const std::uint32_t p0 = frame.addr(0x18), axis = frame.addr(0x24);
    // The position is saved and put back after the turn, because the turn also acts on it. Here no
    // pivot shift is wanted, in contrast to func_80073B74.
    store_vec(rdram, p0, load_vec(rdram, b + body::kCurPos));
    store_vec(rdram, axis, {0.0f, 1.0f, 0.0f});
    callv(rdram, ctx, func_8007BAA4, {b + body::kCur, axis, std::bit_cast<std::uint32_t>(neg_s(a))});
    callv(rdram, ctx, func_8007D0B8, {b + body::kCur, p0});
    store_f32(rdram, b + kLeanAngle, 0.0f);
}

// ---------------------------------------------------------------------------------------
// The per-frame update of a body of definition kind 1: fixed substeps of physics_step, the
// requested forces and moves of each substep, the movement kind, and the write-back of the
// resulting transform to the node with the scene graph's notice.

namespace {
using tarvoed::xform::copy_words;
constexpr std::uint32_t kXf = tarvoed::xform::kSize;
constexpr std::uint32_t kNodeWorld = 0x24;

// The frame's locals.
struct UpdateFrame {
    // Guest addresses of the locals of func_80068D50. The first five are whole transforms spaced
    // 0x58 bytes apart, rows holds three rows of 16 bytes, axes three row addresses, and block the
    // 28 bytes that go to the output record.
    std::uint32_t start, hist_save, work, inv_w, inv_x, start_pos, offset, rows, axes, block, move;
    explicit UpdateFrame(const StackFrame& f)
        : start(f.addr(0x20)), hist_save(f.addr(0x78)), work(f.addr(0xD0)), inv_w(f.addr(0x128)), inv_x(f.addr(0x180)),
          start_pos(f.addr(0x1D8)), offset(f.addr(0x1E4)), rows(f.addr(0x1F0)), axes(f.addr(0x220)), block(f.addr(0x230)),
          move(f.addr(0x250)) {}
};

void set_state(std::uint8_t* rdram, std::uint32_t b, std::uint32_t v) { store_u32(rdram, b + body::kStateFlags, v); }
void set_mode(std::uint8_t* rdram, std::uint32_t b, std::uint32_t v) { store_u32(rdram, b + body::kModeFlags, v); }
// These routines are tested on the low byte of their answer, so bits above it must not influence
// the decision.
bool low_byte(std::uint32_t v) { return (v & 0xFF) != 0; }

// The scene graph's notice of a moved node; `rotated` is the rotation request of the update.
void notice_scene(std::uint8_t* rdram, cpu_context* ctx, const UpdateFrame& L, std::uint32_t b, std::uint32_t n, bool rotated) {
    // A zero answer takes the short branch, in which the node is reported when its flag 0x2 is set
    // and prev and cur differ, and no children are carried. Otherwise a changed transform is
    // reported and func_80074CE0 moves the bodies of the children along.
    if (callv(rdram, ctx, func_80035F54, {n}) == 0) {
        if ((callv(rdram, ctx, func_80035F34, {n}) & 0x2u) && !low_byte(callv(rdram, ctx, func_800765E4, {b + body::kPrev, b + body::kCur})))
            callv(rdram, ctx, func_800A2828, {n});
        return;
    }
    if (low_byte(callv(rdram, ctx, func_800765E4, {b + body::kPrev, b + body::kCur}))) return;
    callv(rdram, ctx, func_800A2828, {n});
    std::uint32_t x = L.inv_w;
    // func_80074CE0 needs the inverse of the start transform. Without a rotation request the work
    // transform is a copy of prev, the same as the start, so its inverse serves. With a request
    // the rotation of the work transform was replaced by the target, and the inverse of the start
    // has to be computed separately.
    if (rotated) {
        callv(rdram, ctx, func_8007AF24, {L.inv_x, L.start});
        x = L.inv_x;
    } else if (state_flags(rdram, b) & 0x800u) {
        callv(rdram, ctx, func_8007AF24, {L.inv_w, L.work});
        set_state(rdram, b, state_flags(rdram, b) & ~0x800u);
    }
    callv(rdram, ctx, func_80074CE0, {b, n, L.start, x});
}

// The node's world transform := cur when they differ (or when asked), the local one derived anew.
bool write_back(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t b, std::uint32_t n, std::uint32_t t, bool force) {
    // The comparison answers non-zero when both transforms are equal, and then nothing is written.
    // func_80068D50 forces the write when func_80074DA4 reports a changed attachment: under
    // another parent the same world transform needs a different local one.
    if (!force && low_byte(callv(rdram, ctx, func_800765E4, {t, b + body::kCur}))) return false;
    copy_words(rdram, t, b + body::kCur, kXf);
    callv(rdram, ctx, func_800A25C4, {n});
    return true;
}

// The body's movement kind, first match.
void movement_kind(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t b, std::uint32_t n, std::uint32_t dt) {
    // The order of the tests is the priority: mode 0x10 ceiling, 0x40 climbing, 0x20 stepped type
    // B, state bit 0x100 ground following, and mode 0x2 stepped type A last. A body with both 0x20
    // and 0x2 gets type B and not both.
    const std::uint32_t mode = mode_flags(rdram, b);
    if (mode & 0x10u) return (void)callv(rdram, ctx, func_8006C95C, {b, n, dt});
    if (mode & 0x40u) {
        callv(rdram, ctx, func_8006D668, {b, n, dt});
        // A climbing body slower than the rest speed is put back to prev.pos with velocity zero,
        // so small leftover motion does not make it creep along the wall.
        if (c_lt(length(rdram, ctx, load_vec(rdram, b + body::kVelocity)), load_f32(rdram, kRestSpeed))) {
            store_vec(rdram, b + body::kCurPos, load_vec(rdram, b + body::kPrevPos));
            store_vec(rdram, b + body::kVelocity, {0.0f, 0.0f, 0.0f});
        }
        return;
    }
    if (mode & 0x20u) return (void)callv(rdram, ctx, func_80068C40, {b, n, dt});
    if (state_flags(rdram, b) & 0x100u) {
        callv(rdram, ctx, func_80071014, {b, n, dt});
        return;
    }
    if (mode & 0x2u) callv(rdram, ctx, func_80068B38, {b, n, dt});
}

void rest_after_step(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t b, std::uint32_t n) {
    // A count of 2 or more marks a node whose collision runs every few frames. The position
    // reached by this collision step is kept as the start of the next sweep, so the sweep covers
    // the skipped frames as well.
    if ((callv(rdram, ctx, func_80031298, {n}) & 0xFF) >= 2) store_vec(rdram, b + body::kRestPos, load_vec(rdram, b + body::kCurPos));
}

std::int32_t decrement_skip(std::uint8_t* rdram, std::uint32_t b) {
    // The counter is a signed byte. From 2 it goes to 1 and the collision is skipped, from 1 it
    // goes to 0 and the collision is due. The answer is the new value, and a caller acts on zero.
    const std::int32_t left = static_cast<std::int8_t>(load_u8(rdram, b + body::kSkipCounter)) - 1;
    store_u8(rdram, b + body::kSkipCounter, static_cast<std::uint8_t>(left));
    return static_cast<std::int8_t>(left);
}
}  // namespace

// a0 = body, a1 = node, sp+0x10 = dt (float); a2 and a3 are not read.
TARVO_FUNC(func_80068D50) {
    const std::uint32_t b = arg_u32(ctx, 0), n = arg_u32(ctx, 1), dt_bits = arg_u32(rdram, ctx, 4);
    const float dt = std::bit_cast<float>(dt_bits);
    StackFrame frame(ctx, 0x308);
    const UpdateFrame L(frame);
    std::uint32_t aux = 0;
    bool attached = false, rewrite = false;
    // Bit 0x4000 says the body has an output record, bit 0x4 that it keeps history transforms. The
    // motion block needs both, one to read from and one to write to.
    constexpr std::uint32_t kAuxBoth = 0x4000u | 0x4u;
    if ((state_flags(rdram, b) & kAuxBoth) == kAuxBoth)
        for (std::uint32_t i = 0; i < 7; ++i) store_f32(rdram, L.block + 4 * i, 0.0f);
    if (state_flags(rdram, b) & 0x4000u) {
        aux = load_u32(rdram, b + body::kAux);
        // Bit 0x80 is left by func_80071BA0 when another body reported hitting this one. It is
        // turned into 0x10000, the bit of slot 3, because the mirrored contact was written into
        // the slot 3 copy. Everything else in the word is dropped before this update collects its
        // own contacts.
        store_u32(rdram, aux + 4, (load_u32(rdram, aux + 4) & 0x80u) ? 0x10000u : 0u);
    }
    // Clears 0x1000000 and leaves 0x2000 set. The first bit is set again further down when the
    // node's transform is written, so after the update it tells whether that happened.
    set_state(rdram, b, (state_flags(rdram, b) & ~0x01002000u) | 0x2000u);
    // The body is left out of this update when the first call answers zero in its low byte, the
    // second answers non-zero, and neither state bit 0x1000 nor 0x80 is set. A pending snap (0x80)
    // therefore gets through. The calls run left to right, and the second is made only when the
    // first allows it.
    if (!low_byte(callv(rdram, ctx, func_80031254, {n})) && callv(rdram, ctx, func_80077BA8, {b}) != 0 &&
        (state_flags(rdram, b) & 0x1080u) == 0)
        return;
    const std::uint32_t id = load_u32(rdram, tarvoed::xform::kIdentityPtr);
    for (const std::uint32_t t : {L.start, L.hist_save, L.work}) copy_words(rdram, t, id, kXf);
    set_state(rdram, b, state_flags(rdram, b) | 0x800u);
    // The contact bits, the pass counter and the probe flag are globals shared by all bodies. They
    // are reset per update, and the contacts have to be copied to the output record before another
    // body's update starts. The collision routines count their passes from this zero.
    store_u32(rdram, kFrameContactBits, 0);
    store_u32(rdram, kContactPass, 0);
    store_u8(rdram, kContactFlag, 0);
    const std::uint32_t t = load_u32(rdram, n + kNodeWorld);

    // A pending snap takes the node's world transform as the body's place. Cur, prev and, with bit
    // 0x4, both history transforms get the same value, so the jump does not appear as a
    // displacement or a velocity.
    if (state_flags(rdram, b) & 0x80u) {
        copy_words(rdram, b + body::kCur, t, kXf);
        copy_words(rdram, b + body::kPrev, t, kXf);
        if (state_flags(rdram, b) & 0x4u) {
            copy_words(rdram, b + body::kHistB, t, kXf);
            copy_words(rdram, b + body::kHistA, t, kXf);
        }
        if (state_flags(rdram, b) & 0x2u) store_vec(rdram, b + body::kRestPos, load_vec(rdram, b + body::kCurPos));
        if ((state_flags(rdram, b) & 0x1000u) == 0) {
            callv(rdram, ctx, func_8007CD58, {t, L.rows, L.rows + 16, L.rows + 32});
            // The rows lie 16 bytes apart, so the three offsets 0, 16 + 4 and 32 + 8 pick the
            // diagonal elements as the scale of x, y and z. State bit 0x1000 keeps the scale that
            // is already stored.
            store_vec(rdram, b + body::kScale,
                      {load_f32(rdram, L.rows), load_f32(rdram, L.rows + 16 + 4), load_f32(rdram, L.rows + 32 + 8)});
        }
        // From here on the control requests are accepted again: the request routines return
        // without effect while this bit is set.
        set_state(rdram, b, state_flags(rdram, b) & ~0x80u);
        store_vec(rdram, b + body::kVelocity, {0.0f, 0.0f, 0.0f});
    }
    if ((state_flags(rdram, b) & 0x14u) == 0x14u) callv(rdram, ctx, func_80073D84, {b});
    copy_words(rdram, L.work, b + body::kPrev, kXf);
    // With a rotation request the work transform gets the requested rotation at once, so the
    // shaping routines use the axes the body will have and not those it is leaving.
    if (mode_flags(rdram, b) & 0x20000000u) copy_words(rdram, L.work + tarvoed::xform::kRot, b + body::kTargetRot, tarvoed::xform::kMatBytes);
    // The counter is reloaded once it has run down to zero or below. A node with period 3 then
    // skips two updates and runs its collision in the third.
    if ((state_flags(rdram, b) & 0x2u) && static_cast<std::int8_t>(load_u8(rdram, b + body::kSkipCounter)) < 1)
        store_u8(rdram, b + body::kSkipCounter, static_cast<std::uint8_t>(callv(rdram, ctx, func_80031298, {n})));

    if (state_flags(rdram, b) & 0x200u) {
        // Direct path: no substeps, no collision move, requests left in place.
        store_vec(rdram, L.move, scale(load_vec(rdram, b + body::kVelocity), dt));
        // The request is remembered before its bit is cleared below, because notice_scene still
        // has to know whether the work transform had its rotation replaced.
        const bool rotated = (mode_flags(rdram, b) & 0x20000000u) != 0;
        callv(rdram, ctx, func_80077A44, {b, L.move});
        copy_words(rdram, L.start, b + body::kPrev, kXf);
        if (mode_flags(rdram, b) & 0xE0000u) {
            callv(rdram, ctx, func_80073EA8, {b, dt_bits, L.work, L.inv_w});
            // This path returns before the common clean-up at the end of the routine, so it clears
            // the bits of the requests it has used itself.
            set_mode(rdram, b, mode_flags(rdram, b) & ~0xE0000u);
        }
        if (rotated) {
            callv(rdram, ctx, func_8007456C, {b});
            set_mode(rdram, b, mode_flags(rdram, b) & ~0x20000000u);
        }
        if (mode_flags(rdram, b) & 0x2u) {
            if ((state_flags(rdram, b) & 0x2u) == 0) {
                callv(rdram, ctx, func_80068B38, {b, n, dt_bits});
            } else if (decrement_skip(rdram, b) == 0) {
                callv(rdram, ctx, func_80068B38, {b, n, dt_bits});
                rest_after_step(rdram, ctx, b, n);
            }
        }
        callv(rdram, ctx, func_800763F8, {b, dt_bits});
        callv(rdram, ctx, func_8007656C, {b, b + body::kCur});
        write_back(rdram, ctx, b, n, t, false);
        notice_scene(rdram, ctx, L, b, n, rotated);
        callv(rdram, ctx, func_80076478, {b});
        callv(rdram, ctx, func_800724EC, {b});
        return;
    }

    // Substepped path.
    const std::uint32_t s_bits = load_u32(rdram, kPhysicsStep);
    const float step = std::bit_cast<float>(s_bits);
    // The frame time is rounded to the nearest number of steps: dt / step = 2.6 gives 3 substeps
    // and 2.4 gives 2. Below 0.5 the count is 0 and the loop does not run.
    const std::int32_t count = trunc_w_s(dt / step + 0.5f);
    // The position before any substep is kept for the barrier planes, which need it after the
    // collision step may have rewritten prev.pos.
    callv(rdram, ctx, func_8007D0EC, {b + body::kPrev, L.start_pos});
    copy_words(rdram, L.start, b + body::kPrev, kXf);
    // The loop overwrites the second history transform in each substep, so its value from before
    // the loop is saved here and put back after it.
    if (state_flags(rdram, b) & 0x4u) copy_words(rdram, L.hist_save, b + body::kHistB, kXf);
    set_state(rdram, b, state_flags(rdram, b) & ~0x60u);
    if (mode_flags(rdram, b) & 0x2000u) {
        const float e = near_zero_bound();
        bool scaled = false;
        // The scale counts as different from 1 when one axis is off by at least the near-zero
        // bound. For an unscaled body the multiplication would change nothing, so the carries are
        // saved.
        for (std::uint32_t i = 0; i < 3 && !scaled; ++i) scaled = c_le(e, abs_s(load_f32(rdram, b + body::kScale + 4 * i) - 1.0f));
        if (scaled) callv(rdram, ctx, func_80074A90, {b, L.work, L.inv_w});
    }
    // The move rate becomes the distance of one substep and is then turned by the rotation of cur,
    // so that the loop can add it as a world vector. This overwrites the request, which is cleared
    // at the end of the update.
    store_vec(rdram, b + body::kMoveRate, scale(load_vec(rdram, b + body::kMoveRate), step));
    callv(rdram, ctx, func_8007ABC0, {b + body::kMoveRate, b + body::kCur, b + body::kMoveRate});
    store_vec(rdram, b + body::kPendingMove, scale(load_vec(rdram, b + body::kPendingMove), 1.0f / cvt_s_w(count)));
    callv(rdram, ctx, func_800768B4, {b, L.offset});
    // Each substep builds a displacement from prev to cur and then makes cur the new prev. After
    // the loop prev goes back to the frame's start, so cur.pos - prev.pos is the whole path of the
    // frame, and that is what the collision step sweeps. The order inside matters: blends first,
    // then gravity, which replaces z, then the rates and requested moves, and the speed limit
    // last.
    for (std::int32_t i = 0; i < count; ++i) {
        // The flags are read anew at each test, because the routines called in between work on the
        // same body record.
        auto mode = [&] { return mode_flags(rdram, b); };
        if (mode() & 0x1u) callv(rdram, ctx, func_80077A44, {b, b + body::kMoveRate});
        if (mode() & 0x700000u) callv(rdram, ctx, func_800742F0, {b, s_bits, L.work, L.inv_w});
        // The push is applied at one of two places: before the blends when the blend field is
        // exactly 0.0, so that they can still damp it, or after the moves when it is exactly 1.0.
        // The last argument asks for the contact keep factor in the first case and leaves it out
        // in the second.
        if ((mode() & 0x800u) && c_eq(load_f32(rdram, b + body::kBlend), 0.0f)) callv(rdram, ctx, func_80074504, {b, s_bits, 1});
        callv(rdram, ctx, func_80073A54, {b, s_bits, L.work, L.inv_w});
        if (mode() & 0x4u) callv(rdram, ctx, func_80073A14, {b, s_bits});
        if (mode() & 0xE0000u) callv(rdram, ctx, func_80073EA8, {b, s_bits, L.work, L.inv_w});
        if (mode() & 0x3800000u) callv(rdram, ctx, func_800740BC, {b, s_bits, L.work, L.inv_w});
        if (mode() & 0x20000000u) {
            callv(rdram, ctx, func_8007456C, {b});
            // A rotation request applies the pending move too, because func_8006A3E8 stores both a
            // rotation and a move but sets just the rotate bit. The move bit alone covers the
            // requests made by func_8006A7FC.
            callv(rdram, ctx, func_800745DC, {b});
        } else if (mode() & 0x80000000u) {
            callv(rdram, ctx, func_800745DC, {b});
        }
        if ((mode() & 0x800u) && c_eq(load_f32(rdram, b + body::kBlend), 1.0f)) callv(rdram, ctx, func_80074504, {b, s_bits, 0});
        if (mode() & 0x200u) callv(rdram, ctx, func_800747E4, {b, s_bits, L.work, L.inv_w});
        callv(rdram, ctx, func_800763F8, {b, s_bits});
        if (state_flags(rdram, b) & 0x2u) callv(rdram, ctx, func_80077AE4, {b, s_bits});
        // The history copy must come before prev is overwritten, so that it stays one substep
        // behind prev.
        if (state_flags(rdram, b) & 0x4u) copy_words(rdram, b + body::kHistB, b + body::kPrev, kXf);
        copy_words(rdram, b + body::kPrev, b + body::kCur, kXf);
        const Vec3 v = load_vec(rdram, b + body::kVelocity);
        // Once the velocity is exactly zero on all axes after a substep, the remaining substeps
        // are left out.
        if (c_eq(v.x, 0.0f) && c_eq(v.y, 0.0f) && c_eq(v.z, 0.0f)) break;
    }
    if (state_flags(rdram, b) & 0x4u) copy_words(rdram, b + body::kHistB, L.hist_save, kXf);
    copy_words(rdram, b + body::kPrev, L.start, kXf);
    callv(rdram, ctx, func_80076978, {b, L.offset});
    callv(rdram, ctx, func_80076A38, {b, dt_bits});
    if (mode_flags(rdram, b) & 0x8u) callv(rdram, ctx, func_80073B74, {b});
    const bool moved = low_byte(callv(rdram, ctx, func_80075718, {b}));
    if (state_flags(rdram, b) & 0x4u) attached = load_u32(rdram, b + body::kAttachNode) != 0;
    // The bit is cleared after the loop, where it held gravity off, and before the collision step,
    // which may set it again for the next update.
    set_state(rdram, b, state_flags(rdram, b) & ~0x8000u);

    if (state_flags(rdram, b) & 0x2u) {
        // A body with bit 0x2 runs its collision when the counter reaches zero. In the other
        // updates a type B body merely slides along the stored floor normal, and the contact word
        // of the last update is carried over, since no query runs that could fill it.
        if (decrement_skip(rdram, b) != 0) {
            if (mode_flags(rdram, b) & 0x20u) callv(rdram, ctx, func_80070E3C, {b, dt_bits});
            if (state_flags(rdram, b) & 0x4000u) store_u32(rdram, aux + 4, load_u32(rdram, aux));
        } else {
            // A body that did not move still gets its collision step when it is attached to a
            // carrier or when the node asks for it.
            if (moved || attached || low_byte(callv(rdram, ctx, func_80031254, {n}))) movement_kind(rdram, ctx, b, n, dt_bits);
            rest_after_step(rdram, ctx, b, n);
        }
    } else if (moved || low_byte(callv(rdram, ctx, func_80031254, {n}))) {
        movement_kind(rdram, ctx, b, n, dt_bits);
    }

    // The barriers come after the collision step, so a push-out cannot carry the body across a
    // plane. The attachment follows before the write-back, because the local transform depends on
    // the parent.
    callv(rdram, ctx, func_80074610, {b, L.start_pos});
    if (state_flags(rdram, b) & 0x4u) rewrite = low_byte(callv(rdram, ctx, func_80074DA4, {b, n}));
    callv(rdram, ctx, func_8007656C, {b, b + body::kCur});
    if ((state_flags(rdram, b) & kAuxBoth) == kAuxBoth) {
        // The velocity handed out is measured over the whole frame, from the position in the first
        // history transform to cur.pos. Moving 3 units in a dt of 0.5 gives 6.
        const Vec3 v = scale(sub(load_vec(rdram, b + body::kCurPos), load_vec(rdram, b + body::kHistA + tarvoed::xform::kPos)), 1.0f / dt);
        callv(rdram, ctx, func_8007CA00, {b + body::kHistA, L.axes, L.axes + 4, L.axes + 8});
        // Layout of the 28 bytes: the velocity, then the constant 1.0, then row 1 of the rotation
        // in the first history transform.
        store_vec(rdram, L.block, v);
        store_f32(rdram, L.block + 12, 1.0f);
        store_vec(rdram, L.block + 16, load_vec(rdram, load_u32(rdram, L.axes + 4)));
        copy_words(rdram, aux + 0x114, L.block, 28);
    }
    if (write_back(rdram, ctx, b, n, t, rewrite)) set_state(rdram, b, state_flags(rdram, b) | 0x1000000u);
    // The rotate bit is read here before the mask further down clears it. The call also needs prev
    // and cur as they were before the next routine runs on the body.
    notice_scene(rdram, ctx, L, b, n, (mode_flags(rdram, b) & 0x20000000u) != 0);
    callv(rdram, ctx, func_80076478, {b});
    if ((state_flags(rdram, b) & kAuxBoth) == kAuxBoth) {
        store_vec(rdram, aux + 0x14C, load_vec(rdram, b + body::kCurPos));
        for (std::uint32_t i = 0; i < 4; ++i) store_f32(rdram, aux + 0x158 + 4 * i, 0.0f);
    }
    callv(rdram, ctx, func_800724EC, {b});
    // This update's contact word is kept as the previous one. The next update reads it in skipped
    // frames, in the climbing and type B decisions and when a hold is lost.
    if (state_flags(rdram, b) & 0x4000u) store_u32(rdram, aux, load_u32(rdram, aux + 4));
    // Six floats cover both rate A and rate B, which lie next to each other. Rates, move rate and
    // pending move are requests for one update and have to be made again for the next.
    for (std::uint32_t i = 0; i < 6; ++i) store_f32(rdram, b + body::kFrameAccum + 4 * i, 0.0f);
    store_vec(rdram, b + body::kMoveRate, {0.0f, 0.0f, 0.0f});
    store_vec(rdram, b + body::kPendingMove, {0.0f, 0.0f, 0.0f});
    set_state(rdram, b, state_flags(rdram, b) & ~0x1010u);
    // The mask keeps the low 14 bits, the three barrier bits and the attachment lock 0x40000000.
    // It drops the rate bits and both the rotate and the move request.
    set_mode(rdram, b, mode_flags(rdram, b) & 0x5C003FFFu);
    store_u8(rdram, b + body::kLastSubsteps, static_cast<std::uint8_t>(count));
    // The split factors are cleared as well, so a later stepped move runs in one piece unless a
    // factor has been written again.
    store_f32(rdram, kStepperSplitA, 0.0f);
    store_f32(rdram, kStepperSplitB, 0.0f);
    auto keep_of = [&](std::uint32_t slot) {
        callv(rdram, ctx, func_800758C8, {b, slot});
        return ret_f32(ctx);
    };
    if (state_flags(rdram, b) & 0x2u)
        store_f32(rdram, b + body::kContactKeep, load_u32(rdram, kFrameContactBits) == 0 ? 0.0f : keep_of(frame_slot(0)));
    if (load_u32(rdram, kFrameContactBits) & 0x1u) {
        // Bit 0x20000 tells the next update's blend B that the body had a slot 1 contact with some
        // hold. Without such a contact, or with a factor of exactly 0.0, the bit is cleared.
        const bool keeps = !c_eq(keep_of(frame_slot(1)), 0.0f);
        set_state(rdram, b, keeps ? state_flags(rdram, b) | 0x20000u : state_flags(rdram, b) & ~0x20000u);
    } else {
        set_state(rdram, b, state_flags(rdram, b) & ~0x20000u);
    }
    if (state_flags(rdram, b) & 0x2u) {
        store_vec(rdram, b + body::kAxisRateC, {0.0f, 0.0f, 0.0f});
        store_vec(rdram, b + body::kPushDir, {0.0f, 0.0f, 0.0f});
    }
}

// ---------------------------------------------------------------------------------------
// Stepped movement: the frame's displacement cut into pieces, one collision step per piece.

// v0 = the number of pieces for body a0 / node a1 (a2 = dt, a3 = split factor, both bits).
TARVO_FUNC(func_800689C0) {
    const std::uint32_t b = arg_u32(ctx, 0), n = arg_u32(ctx, 1);
    const float dt = arg_f32(rdram, ctx, 2), split = arg_f32(rdram, ctx, 3);
    StackFrame frame(ctx, 0x30);
    const Vec3 d = sub(load_vec(rdram, b + body::kCurPos), load_vec(rdram, b + body::kPrevPos));
    // The answer is read as signed, so this branch is taken when the top bit of the node's flag
    // word is set. Such nodes get as many pieces as the length of the move asks for, the others
    // two at the most.
    if (static_cast<std::int32_t>(callv(rdram, ctx, func_80035F34, {n})) < 0) {
        const float len = length(rdram, ctx, d);
        // One piece is added for each started stretch of 0.9 units divided by the split factor: a
        // length of 2.25 with factor 1 gives 2.5 + 1 and so 3 pieces. A length of zero gives 1.
        return set_ret(ctx, static_cast<std::uint32_t>(trunc_w_s(len / std::bit_cast<float>(0x3F666666u) * split + 1.0f)));
    }
    const std::int32_t m = trunc_w_s(dt / load_f32(rdram, kPhysicsStep) + 0.5f);
    // Below 5 substeps the move is not cut. From 5 on it is cut in two if it is longer than 0.5.
    if (m < 5) return set_ret(ctx, 1);
    set_ret(ctx, c_lt(0.5f, length(rdram, ctx, d)) ? 2 : 1);
}

namespace {
// The wrapper of both stepped kinds: `step` runs once per piece.
void stepped_move(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc step, std::uint32_t split_addr, bool clear_pass) {
    const std::uint32_t b = arg_u32(ctx, 0), n = arg_u32(ctx, 1), dt = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    // State bit 0x4000000 or a split factor of exactly zero selects the plain single step, without
    // the routines that cut the displacement and join it again.
    if ((state_flags(rdram, b) & 0x4000000u) || c_eq(load_f32(rdram, split_addr), 0.0f))
        return (void)callv(rdram, ctx, step, {b, n, dt});
    const std::uint32_t k = callv(rdram, ctx, func_800689C0, {b, n, dt, load_u32(rdram, split_addr)});
    callv(rdram, ctx, func_80077C9C, {b, k});
    // The step runs before the test, so there is one step even if the count came out below 1. The
    // routine that prepares the next piece runs between steps and not after the last: with k = 3
    // the order is step, prepare, step, prepare, step, and then the closing call.
    for (std::int32_t i = 1;; ++i) {
        callv(rdram, ctx, step, {b, n, dt});
        if (i >= static_cast<std::int32_t>(k)) break;
        // Type B treats its first pass differently and gives up after the fifth, so without this
        // reset the later pieces would use up the passes of the earlier ones.
        if (clear_pass) store_u32(rdram, kContactPass, 0);
        callv(rdram, ctx, func_80077E08, {b});
    }
    callv(rdram, ctx, func_80077D58, {b, k});
}
}  // namespace

// Stepped movement, type A (a0 = body, a1 = node, a2 = dt bits).
TARVO_FUNC(func_80068B38) { stepped_move(rdram, ctx, func_8006C810, kStepperSplitA, false); }
// Stepped movement, type B; the pass counter starts again for each further piece.
TARVO_FUNC(func_80068C40) { stepped_move(rdram, ctx, func_8006EA80, kStepperSplitB, true); }

// One swept collision step of type A: the query from prev (or from rest_pos for a node that
// updates every few frames) to cur, then the slope decision and the contact response.
TARVO_FUNC(func_8006C810) {
    const std::uint32_t b = arg_u32(ctx, 0), n = arg_u32(ctx, 1), dt = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0xA0);
    const std::uint32_t local = frame.addr(0x20), count = frame.addr(0x78);
    std::uint32_t start = b + body::kPrev;
    // With a period of 2 or more the sweep starts at rest_pos, the place of the last collision
    // step. The start is a local copy of prev with its position replaced, so prev itself keeps its
    // value for the response.
    if ((callv(rdram, ctx, func_80031298, {n}) & 0xFF) >= 2) {
        tarvoed::xform::copy_words(rdram, local, b + body::kPrev, tarvoed::xform::kSize);
        callv(rdram, ctx, func_8007D0B8, {local, b + body::kRestPos});
        start = local;
    }
    const std::uint32_t contacts = load_u32(rdram, kContactArray);
    frame.set_arg(rdram, 4, start);
    frame.set_arg(rdram, 5, b + body::kCur);
    // State bit 0x400000 is handed over as 0 or 1 in the argument that makes the query skip its
    // motion filter.
    frame.set_arg(rdram, 6, (state_flags(rdram, b) >> 22) & 1u);
    if ((callv(rdram, ctx, func_800714E0, {count, contacts, b, n}) & 0xFF) == 0) {
        store_u32(rdram, b + body::kStateFlags, state_flags(rdram, b) & ~0x10000u);
        return;
    }
    // The slope decision has to come first, because the response reads state bit 0x40 that it sets
    // or clears. The final 0 lets it look for the floor contact in the list itself.
    callv(rdram, ctx, func_80072DD0, {b, load_u32(rdram, count), contacts, 0});
    frame.set_arg(rdram, 4, dt);
    callv(rdram, ctx, func_8006AD20, {b, n, load_u32(rdram, count), contacts});
}

// ---------------------------------------------------------------------------------------
// Contact records: their classification into the frame contact slots, the flagged contact
// handed to the body that was hit, and the collision query between two transforms with its
// surface rules.

namespace {
constexpr std::uint32_t kFloorNormal = 0x1C0, kWallNormal = 0x1CC;

// The marks belong to one call of the sorting routine, so every call starts with empty slots. A
// later call in the same update can therefore replace the record of a slot, while the global
// contact bits keep adding up.
struct SlotMarks {
    bool filled[6] = {}, weak[6] = {};
    // A slot keeps the first record offered, unless that one was weak and a strong one came.
    void offer(std::uint8_t* rdram, std::uint32_t slot, std::uint32_t c) {
        // A first weak record is kept until a strong one arrives. Among strong ones the first
        // stays, so the order of the list decides between equals.
        const bool w = weak_contact(rdram, c);
        if (!filled[slot]) {
            copy_words(rdram, frame_slot(slot), c, kContactSize);
            filled[slot] = true;
            weak[slot] = w;
        } else if (weak[slot] && !w) {
            copy_words(rdram, frame_slot(slot), c, kContactSize);
            weak[slot] = false;
        }
    }
};

void or_contact_bits(std::uint8_t* rdram, std::uint32_t bits) {
    store_u32(rdram, kFrameContactBits, load_u32(rdram, kFrameContactBits) | bits);
}
}  // namespace

// Sorts the accepted records (a2 of them from a3; past the index limit at sp+0x10 only those
// simultaneous with the last taken) into the frame contact slots of body a0 / node a1.
TARVO_FUNC(func_80071C78) {
    const std::uint32_t b = arg_u32(ctx, 0), n = arg_u32(ctx, 1), records = arg_u32(ctx, 3);
    const std::int32_t count = arg_s32(ctx, 2), limit = static_cast<std::int32_t>(arg_u32(rdram, ctx, 4));
    StackFrame frame(ctx, 0x48);
    SlotMarks marks;
    float last = 2.0f;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t c = records + kContactSize * static_cast<std::uint32_t>(i);
        if (load_u32(rdram, c + contact::kKind) == contact::kDiscarded) continue;
        const float hit = load_f32(rdram, c + contact::kHitParam);
        // Records up to the limit are taken. Beyond it a record counts only if its hit parameter
        // equals the last one taken: with limit 1 and hits 0.2, 0.4, 0.4, 0.6 the third is still
        // sorted in and the fourth ends the loop. Discarded records are passed over without
        // touching that last value.
        if (i > limit && !c_eq(hit, last)) break;
        last = hit;
        // Slot 0 is offered every accepted record and slot 3 every flagged one, in addition to the
        // one slot among 1, 2, 4 and 5 that the surface and the normal select.
        marks.offer(rdram, 0, c);
        const std::uint32_t flags = load_u32(rdram, c + contact::kFlags);
        if ((flags & 0x2u) || (flags & 0x9u) == 0x9u) marks.offer(rdram, 3, c);
        const std::uint32_t sa = load_u32(rdram, c + contact::kShapeA), sb = load_u32(rdram, c + contact::kShapeB);
        if (surface_has(rdram, sb, 0x4000u) && surface_has(rdram, sa, 0x4000u)) {
            marks.offer(rdram, 4, c);
        } else if (surface_has(rdram, sb, 0x8000u) && surface_has(rdram, sb, 0x1F88u)) {
            marks.offer(rdram, 4, c);
        } else {
            const float z = tarvoed::physics::dot(load_vec(rdram, c + contact::kNormal), Vec3{0.0f, 0.0f, 1.0f});
            const float l = load_f32(rdram, b + body::kSlopeLimit);
            // The normal's z against the slope limit l gives the slot. With l = 0.7, a z of 0.9
            // goes to slot 1 (floor), 0.7 to slot 2 (wall) and -0.7 to slot 5 (ceiling): both
            // borders fall on the steeper side.
            marks.offer(rdram, c_lt(l, z) ? 1 : (c_lt(neg_s(l), z) ? 2 : 5), c);
        }
    }
    // The bits are set after the scan, when each slot holds its final record. The flagged contact
    // is also passed to the body that was hit.
    if (marks.filled[3]) {
        or_contact_bits(rdram, 0x10000u);
        callv(rdram, ctx, func_80071BA0, {n, frame_slot(3)});
    }
    if (marks.filled[4]) or_contact_bits(rdram, 0x40u);
    if (marks.filled[1]) {
        or_contact_bits(rdram, 0x1u);
        // Bodies with state bit 0x2 keep the normal in their own record, since func_80070E3C
        // slides along it in updates where no query runs.
        if (state_flags(rdram, b) & 0x2u) store_vec(rdram, b + kFloorNormal, load_vec(rdram, frame_slot(1) + contact::kNormal));
    }
    if (marks.filled[2]) {
        or_contact_bits(rdram, 0x4u);
        if (state_flags(rdram, b) & 0x2u) store_vec(rdram, b + kWallNormal, load_vec(rdram, frame_slot(2) + contact::kNormal));
    }
    if (marks.filled[5]) or_contact_bits(rdram, 0x10u);
}

// Writes the flagged contact a1, mirrored, into the output record of the body that was hit,
// as seen from the moving body's node a0.
TARVO_FUNC(func_80071BA0) {
    const std::uint32_t mover = arg_u32(ctx, 0), c = arg_u32(ctx, 1);
    const std::uint32_t hit = load_u32(rdram, c + contact::kHitNode);
    if (hit == 0) return;
    StackFrame frame(ctx, 0x20);
    // The hit node is traced to its carrier and from there to a body. Any missing link ends the
    // routine, and so does a body without bit 0x4000, as its output record would not be there to
    // write to.
    const std::uint32_t m = callv(rdram, ctx, func_80077A20, {hit});
    if (m == 0) return;
    const std::uint32_t b = callv(rdram, ctx, func_80031CBC, {m});
    if (b == 0 || (state_flags(rdram, b) & 0x4000u) == 0) return;
    const std::uint32_t x = load_u32(rdram, b + body::kAux);
    // The mark 0x80 is picked up at the start of the hit body's next update, where it becomes the
    // flagged contact bit.
    store_u32(rdram, x + 0x04, load_u32(rdram, x + 0x04) | 0x80u);
    // The record is seen from the other side: the normal is negated, the two shapes change places
    // and the node is the mover. The six stores fill the 40 bytes from 0x80 on, the place of the
    // slot 3 copy, in the layout of a contact record.
    store_u32(rdram, x + 0x80, 0);
    store_vec(rdram, x + 0x84, tarvoed::xform::negate(load_vec(rdram, c + contact::kNormal)));
    store_vec(rdram, x + 0x90, load_vec(rdram, c + contact::kPoint));
    store_u32(rdram, x + 0x9C, load_u32(rdram, c + contact::kShapeB));
    store_u32(rdram, x + 0xA0, load_u32(rdram, c + contact::kShapeA));
    store_u32(rdram, x + 0xA4, mover);
}

// The collision query of body a2 / node a3 from the Transform at sp+0x10 to the one at
// sp+0x14, its filters and surface rules; a0 receives the count, a1 is the contact array;
// the low byte of sp+0x18 skips the motion filter. v0 = 1 when a contact was kept.
TARVO_FUNC(func_800714E0) {
    const std::uint32_t count_word = arg_u32(ctx, 0), list = arg_u32(ctx, 1), b = arg_u32(ctx, 2), n = arg_u32(ctx, 3);
    const std::uint32_t from = arg_u32(rdram, ctx, 4), to = arg_u32(rdram, ctx, 5), skip = arg_u32(rdram, ctx, 6) & 0xFF;
    StackFrame frame(ctx, 0x120);
    const std::uint32_t best_copy = frame.addr(0x20), dv = frame.addr(0x90), rows = frame.addr(0xA0);
    float best = -1.0f;
    bool kept = false, special_done = false;
    store_u32(rdram, count_word, 0);
    // The count is stored before the filters run. They and the rules below mark unwanted records
    // as discarded and leave them in the array, so every user of the list has to test the kind.
    store_u32(rdram, count_word, callv(rdram, ctx, func_800BBE20, {list, n, from, to}));
    if (skip == 0) callv(rdram, ctx, func_80077290, {load_u32(rdram, count_word), list, b});
    callv(rdram, ctx, func_800775C4, {load_u32(rdram, count_word), list, b});
    if (static_cast<std::int32_t>(load_u32(rdram, count_word)) < 1) return set_ret(ctx, 0);
    if (state_flags(rdram, b) & 0x400000u) callv(rdram, ctx, func_8007767C, {load_u32(rdram, count_word), list, b});
    // The vector points from the end of the sweep back to its start, against the direction of
    // travel.
    store_vec(rdram, dv, sub(load_vec(rdram, from + tarvoed::xform::kPos), load_vec(rdram, to + tarvoed::xform::kPos)));
    callv(rdram, ctx, func_80075A3C, {load_u32(rdram, count_word), list, dv});
    const std::uint32_t x = load_u32(rdram, n + kNodeWorld);
    callv(rdram, ctx, func_8007CA00, {x, rows, rows + 4, rows + 8});
    // Row 1 of the rotation in the node's world transform, the axis against which the contacts of
    // surface bit 0x8 are rated below.
    const Vec3 r1 = load_vec(rdram, load_u32(rdram, rows + 4));
    const double threshold = load_f64(rdram, 0x800C7760u);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(load_u32(rdram, count_word)); ++i) {
        const std::uint32_t c = list + kContactSize * static_cast<std::uint32_t>(i);
        if (load_u32(rdram, c + contact::kKind) == contact::kDiscarded) continue;
        const std::uint32_t sa = load_u32(rdram, c + contact::kShapeA), sb = load_u32(rdram, c + contact::kShapeB);
        bool keep = false;
        // Contacts whose own surface carries bit 0x8 are not kept for the response. Among those
        // that also meet bit 0x4 on the other surface and pass the floor test, the best one is
        // remembered and sorted into the slots after the loop.
        if (surface_has(rdram, sa, 0x8u)) {
            if (surface_has(rdram, sb, 0x4u) && callv(rdram, ctx, func_8007560C, {b, c + contact::kNormal}) != 0) {
                Vec3 v = sub(load_vec(rdram, c + contact::kPoint), load_vec(rdram, x + tarvoed::xform::kPos));
                if (!near_zero(v)) {
                    const float len = length(rdram, ctx, v);
                    if (len != 0.0f) v = {v.x / len, v.y / len, v.z / len};
                }
                const float s = abs_s(tarvoed::physics::dot(v, r1));
                // The score is the absolute cosine between row 1 and the direction from the node
                // to the contact, so contacts in front and behind rate alike. The start value -1
                // lets the first candidate win, and on a tie the earlier one stays.
                if (c_lt(best, s)) {
                    best = s;
                    // The record is copied because the original is marked discarded at the end of
                    // this iteration, and the sorting routine passes over discarded records.
                    copy_words(rdram, best_copy, c, kContactSize);
                }
            }
        } else if (surface_flags(rdram, sb) < 0) {
            keep = true;
        } else if (surface_has(rdram, sb, 0x4000u)) {
            // The height is remembered for func_8006AD20, which stops a rising body 1.2 units
            // below it.
            store_f32(rdram, kSpecialContactZ, load_f32(rdram, c + contact::kPoint + 8));
            std::uint32_t v = 0;
            if (surface_has(rdram, sa, 0x4000u) && !special_done) {
                const Vec3 pv = load_vec(rdram, c + contact::kProbeVec), nv = load_vec(rdram, c + contact::kNormal);
                bool eligible;
                // The sign test is strict when the probe vector's z exceeds the threshold in size:
                // the probe must point against the normal. For a flatter probe it is the contact
                // point relative to the probe origin, plus the probe vector, that must not lie on
                // the normal's side. The comparison is made in double because the threshold is
                // stored as one.
                if (c_lt(threshold, cvt_d_s(abs_s(pv.z)))) {
                    eligible = c_lt(tarvoed::physics::dot(pv, nv), 0.0f);
                } else {
                    const Vec3 e = add(sub(load_vec(rdram, c + contact::kPoint), load_vec(rdram, c + contact::kProbeOrigin)), pv);
                    eligible = c_le(tarvoed::physics::dot(e, nv), 0.0f);
                }
                if (eligible) {
                    frame.set_arg(rdram, 4, 0);
                    // The contact is sorted as a list of its own, with count 1 and limit 0, and
                    // this must happen before its kind is overwritten below. It is done for the
                    // first eligible contact of the query, and that is also the one case in which
                    // v can become non-zero.
                    callv(rdram, ctx, func_80071C78, {b, n, 1, c});
                    special_done = true;
                    v = load_u8(rdram, load_u32(rdram, load_u32(rdram, n + 0x04) + 0x0C) + 0x08);
                }
            }
            // Kept for the response only if the normal does not point upward and the byte read
            // from the node's data is non-zero. Otherwise the body passes through.
            keep = !c_lt(0.0f, load_f32(rdram, c + contact::kNormal + 8)) && v != 0;
        } else if (!surface_has(rdram, sb, 0x8000u)) {
            // Surfaces with bit 0x8000 are solid for some movement kinds: with 0x40 for a climbing
            // body (mode 0x40), with 0x20 for a ceiling body (mode 0x10). Those matching the mask
            // 0x1F88 are reported in the slots and then discarded. The first match decides.
            keep = true;
        } else if (surface_has(rdram, sb, 0x40u)) {
            keep = (mode_flags(rdram, b) & 0x40u) != 0;
        } else if (surface_has(rdram, sb, 0x20u)) {
            keep = (mode_flags(rdram, b) & 0x10u) != 0;
        } else if (surface_has(rdram, sb, 0x1F88u)) {
            frame.set_arg(rdram, 4, 0);
            callv(rdram, ctx, func_80071C78, {b, n, 1, c});
        }
        if (keep)
            kept = true;
        else
            store_u32(rdram, c + contact::kKind, contact::kDiscarded);
    }
    // Sorted last, so its record replaces what an earlier call of this query put into the same
    // slots.
    if (!c_eq(best, -1.0f)) {
        frame.set_arg(rdram, 4, 0);
        callv(rdram, ctx, func_80071C78, {b, n, 1, best_copy});
    }
    set_ret(ctx, kept ? 1 : 0);
}

// Sets state bit 0x80000 (pinched) of body a0 when the first floor-like and the first
// ceiling-like contact of the list (a1 records from a2) both exist and one of them, floor
// first, is a flagged contact of a carrier without owner flag 0x40.
TARVO_FUNC(func_800736E0) {
    const std::uint32_t b = arg_u32(ctx, 0), base = arg_u32(ctx, 2);
    const std::int32_t count = arg_s32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    // The bit is cleared first, so it reflects this list alone and does not survive from an
    // earlier pass.
    store_u32(rdram, b + body::kStateFlags, state_flags(rdram, b) & ~0x80000u);
    std::uint32_t f = 0, k = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t c = base + kContactSize * static_cast<std::uint32_t>(i);
        if (load_u32(rdram, c + contact::kKind) == contact::kDiscarded) continue;
        // The first match of each kind is kept, and once it is found its test is not called again.
        // One record could fill both places if it passed both tests.
        if (f == 0 && callv(rdram, ctx, func_8007560C, {b, c + contact::kNormal}) != 0) f = c;
        if (k == 0 && callv(rdram, ctx, func_80075668, {b, c}) != 0) k = c;
    }
    if (f == 0 || k == 0) return;
    auto flagged_carrier = [&](std::uint32_t c) {
        return (load_u32(rdram, c + contact::kFlags) & 0x2u) && callv(rdram, ctx, func_800756DC, {c}) == 1;
    };
    // The floor contact is asked first, and the ceiling contact is examined only if that one is
    // not a flagged carrier.
    if (flagged_carrier(f) || flagged_carrier(k)) store_u32(rdram, b + body::kStateFlags, state_flags(rdram, b) | 0x80000u);
}

// ---------------------------------------------------------------------------------------
// The slope decision of a body on its floor contact, and the single push-out vector of a
// contact list.

namespace {
constexpr std::uint32_t kSlopeDir = 0x1FC;

bool pass_through_pair(const std::uint8_t* rdram, std::uint32_t c) {
    return surface_has(rdram, load_u32(rdram, c + contact::kShapeB), 0x4000u) &&
           surface_has(rdram, load_u32(rdram, c + contact::kShapeA), 0x4000u);
}
bool at_same_point(const std::uint8_t* rdram, std::uint32_t p, std::uint32_t q) {
    const Vec3 a = load_vec(rdram, p + contact::kPoint), b = load_vec(rdram, q + contact::kPoint);
    // The tolerance applies to each axis separately, so two points match inside a small cube and
    // not a sphere. A difference equal to the bound no longer matches.
    const float e = near_zero_bound();
    return c_lt(abs_s(a.x - b.x), e) && c_lt(abs_s(a.y - b.y), e) && c_lt(abs_s(a.z - b.z), e);
}
// There is no test for a zero length here, so callers check the divisor first where it can be
// zero.
Vec3 divide(const Vec3& v, float l) { return {v.x / l, v.y / l, v.z / l}; }
}  // namespace

// Decides whether body a0 stands on a slope of its weak floor contact (a3, or the first
// floor-like one of the a1 records from a2): state bit 0x40 and, with state bit 0x4, the
// horizontal downhill direction slope_dir.
TARVO_FUNC(func_80072DD0) {
    const std::uint32_t b = arg_u32(ctx, 0), base = arg_u32(ctx, 2), f0 = arg_u32(ctx, 3);
    const std::int32_t count = arg_s32(ctx, 1);
    StackFrame frame(ctx, 0x48);
    bool edge = false;
    std::uint32_t w = 0;
    int same = 0;
    // The decision is made anew: each early return below leaves the bit cleared, which means no
    // slope.
    store_u32(rdram, b + body::kStateFlags, state_flags(rdram, b) & ~0x40u);
    auto floor_like = [&](std::uint32_t c) { return callv(rdram, ctx, func_8007560C, {b, c + contact::kNormal}) != 0; };
    auto wall_like = [&](std::uint32_t c) { return callv(rdram, ctx, func_80075580, {b, c + contact::kNormal}) != 0; };
    auto record = [&](std::int32_t i) { return base + kContactSize * static_cast<std::uint32_t>(i); };
    auto live = [&](std::uint32_t c) { return load_u32(rdram, c + contact::kKind) != contact::kDiscarded; };
    std::uint32_t f = f0;
    if (f == 0)
        for (std::int32_t i = 0; i < count && f == 0; ++i)
            if (live(record(i)) && floor_like(record(i))) f = record(i);
    // Only a weak floor contact can be a slope to slide from. A strong one, or one with flag 0x4,
    // ends the decision with the body standing.
    if (f == 0 || !weak_contact(rdram, f)) return;
    if (load_u32(rdram, f + contact::kFlags) & 0x4u) return;
    // The direction from the contact point to where the probe ends up after its push-out.
    // Normalised, its z tells how nearly the probe sits straight above the edge or corner it
    // touches.
    Vec3 d = sub(add(load_vec(rdram, f + contact::kProbeOrigin), load_vec(rdram, f + contact::kRemaining)),
                 load_vec(rdram, f + contact::kPoint));
    const float dl = length(rdram, ctx, d);
    if (dl != 0.0f) d = divide(d, dl);
    const Vec3 fn = load_vec(rdram, f + contact::kNormal);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t c = record(i);
        if (!live(c)) continue;
        const Vec3 cn = load_vec(rdram, c + contact::kNormal);
        if (floor_like(c)) {
            // One strong floor contact anywhere in the list is enough to stand on.
            if (!weak_contact(rdram, c)) return;
            // The contact f is itself in the list when it was found there and matches its own
            // point, so a count of 2 means a second floor contact at the same place, and the body
            // stands.
            if (at_same_point(rdram, c, f)) ++same;
        } else if (load_u32(rdram, c + contact::kKind) == 8) {
            if (at_same_point(rdram, c, f)) {
                // Here the two normals lie less than about 45 degrees apart (cosine above 0.707)
                // and the keep factor is above 0.5: the neighbouring face is gentle enough to hold
                // the body.
                if (c_lt(0.5f, load_f32(rdram, b + body::kContactKeep)) && c_lt(std::bit_cast<float>(0x3F34FDF4u), dot(fn, cn)))
                    return;
                if (w == 0 && c_lt(0.0f, dot(cn, d))) {
                    edge = true;
                    w = c;
                }
            }
        } else if (wall_like(c) && load_u32(rdram, c + contact::kKind) != 7) {
            const Vec3 e = sub(load_vec(rdram, f + contact::kPoint), load_vec(rdram, c + contact::kPoint));
            // The floor point lies behind both planes, that of the floor contact itself and, by
            // more than 0.001, that of the wall. The floor contact is then not taken as a slope.
            if (c_lt(dot(fn, e), 0.0f) && c_lt(dot(cn, e), std::bit_cast<float>(0xBA83126Fu))) return;
        }
    }
    if (same >= 2) return;
    if (edge) {
        // The sum of both normals points out of the edge between the two faces. If the probe
        // direction runs against it, the body leans inward over the edge and does not slide.
        Vec3 m = add(fn, load_vec(rdram, w + contact::kNormal));
        if (!near_zero(m)) {
            const float ml = length(rdram, ctx, m);
            if (ml != 0.0f) m = divide(m, ml);
            if (c_lt(dot(m, d), 0.0f)) return;
        }
    }
    // With a z of about 0.985 or more the direction is within some 10 degrees of straight up, and
    // the body rests on top of the contact.
    if (!c_lt(d.z, std::bit_cast<float>(0x3F7C1BDAu))) return;
    store_u32(rdram, b + body::kStateFlags, state_flags(rdram, b) | 0x40u);
    if ((state_flags(rdram, b) & 0x4u) == 0) return;
    // The stored direction is horizontal and of length 1, or zero when the x and y parts are both
    // below the near-zero bound and no direction can be told from them.
    d.z = 0.0f;
    const float e = near_zero_bound();
    if (c_lt(abs_s(d.x), e) && c_lt(abs_s(d.y), e)) {
        d = {0.0f, 0.0f, 0.0f};
    } else {
        const float l = length(rdram, ctx, d);
        if (l != 0.0f) d = divide(d, l);
    }
    store_vec(rdram, b + kSlopeDir, d);
}

// P (a0) := the push-out vector of the a2 records from a3 (index limit at sp+0x10; a1, the
// body, is not read); v0 = 1 when no contact opposed the combined push.
TARVO_FUNC(func_8007276C) {
    const std::uint32_t out = arg_u32(ctx, 0), base = arg_u32(ctx, 3);
    const std::int32_t n = arg_s32(ctx, 2), limit = static_cast<std::int32_t>(arg_u32(rdram, ctx, 4));
    StackFrame frame(ctx, 0x40);
    Vec3 p{0.0f, 0.0f, 0.0f};
    bool opposed = false, started = false;
    auto record = [&](std::int32_t i) { return base + kContactSize * static_cast<std::uint32_t>(i); };
    auto live = [&](std::uint32_t c) { return load_u32(rdram, c + contact::kKind) != contact::kDiscarded; };
    std::uint32_t x = 0;
    // The first pass-through pair is set aside. Such pairs are skipped in the passes below and the
    // one found here is worked in at the end.
    for (std::int32_t i = 0; i < n && x == 0; ++i)
        if (live(record(i)) && pass_through_pair(rdram, record(i))) x = record(i);
    // The pass number doubles as a flag mask: records with flag 0x1 come first, those with flag
    // 0x2 second, and a record with both is handled twice. The push gathered in pass 1 is the
    // start of pass 2.
    for (std::uint32_t pass = 1; pass <= 2; ++pass) {
        for (std::int32_t i = 0; i < n; ++i) {
            const std::uint32_t c = record(i);
            if ((load_u32(rdram, c + contact::kFlags) & pass) == 0) continue;
            // Beyond the limit a record still counts if its hit parameter is negative. The first
            // other one ends this pass, and the next pass starts again from the top.
            if (i > limit && !c_lt(load_f32(rdram, c + contact::kHitParam), 0.0f)) break;
            if (!live(c) || pass_through_pair(rdram, c)) continue;
            const Vec3 rem = load_vec(rdram, c + contact::kRemaining);
            if (!started) {
                started = true;
                p = rem;
                continue;
            }
            const float len = length(rdram, ctx, p);
            Vec3 u = p;
            if (!near_zero(p) && len != 0.0f) u = divide(p, len);
            const float d = dot(u, rem);
            if (c_lt(0.0f, d)) {
                // Only what the present push does not cover yet is added. With p = (3, 0, 0) a
                // remainder of (1, 2, 0) adds its sideways part and gives (3, 2, 0), while (5, 1,
                // 0) reaches further along p and replaces it.
                p = c_lt(d, len) ? add(p, sub(rem, scale(u, d))) : rem;
            } else {
                // The remainder does not point along the push, so the two contacts squeeze the
                // body and the answer will be 0. Pass 1 still adds the sideways part, (-1, 2, 0)
                // turning (3, 0, 0) into (3, 2, 0); pass 2 leaves the push as it is.
                opposed = true;
                if (pass == 1) p = add(p, sub(rem, scale(u, d)));
            }
        }
    }
    if (x != 0) {
        const Vec3 xn = load_vec(rdram, x + contact::kNormal);
        const Vec3 u = divide(xn, length(rdram, ctx, xn));
        // The part of the push along the pair's normal is replaced by exactly 0.01, then the
        // pair's own remainder is added. The other contacts therefore cannot push the body through
        // or far off that surface.
        p = sub(p, scale(u, dot(u, p) - std::bit_cast<float>(0x3C23D70Au)));
        p = add(p, load_vec(rdram, x + contact::kRemaining));
    }
    store_vec(rdram, out, p);
    set_ret(ctx, opposed ? 0 : 1);
}

// ---------------------------------------------------------------------------------------
// Contact response of a stepped body: the governing contact, the slide and bounce shares of
// the frame's displacement, the push-out and the rest of the sweep after the contact.

namespace {
Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
}  // namespace

// a0 = body, a1 = node, a2 = count (signed), a3 = contacts, sp+0x10 = dt (float).
TARVO_FUNC(func_8006AD20) {
    const std::uint32_t b = arg_u32(ctx, 0), n = arg_u32(ctx, 1), base = arg_u32(ctx, 3);
    const std::int32_t count = arg_s32(ctx, 2);
    const std::uint32_t dt = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x200);
    const std::uint32_t nv = frame.addr(0x20), wv = frame.addr(0x30);
    auto record = [&](std::int32_t i) { return base + kContactSize * static_cast<std::uint32_t>(i); };
    auto live = [&](std::uint32_t c) { return load_u32(rdram, c + contact::kKind) != contact::kDiscarded; };
    auto floor_at = [&](std::uint32_t normal_addr) { return (callv(rdram, ctx, func_8007560C, {b, normal_addr}) & 0xFF) != 0; };
    auto flags = [&](std::uint32_t c) { return load_u32(rdram, c + contact::kFlags); };
    std::uint32_t f = 0, s = 0;
    std::int32_t fi = 0;

    // A body on a slope must not be held by the floor, so the floor-like records are discarded and
    // the response works with what is left. Otherwise the first floor contact is looked for, and a
    // pass-through pair met before it is remembered in s.
    if (state_flags(rdram, b) & 0x40u) {
        for (std::int32_t i = 0; i < count; ++i)
            if (live(record(i)) && floor_at(record(i) + contact::kNormal)) store_u32(rdram, record(i) + contact::kKind, contact::kDiscarded);
    } else {
        for (std::int32_t i = 0; i < count && f == 0; ++i) {
            const std::uint32_t c = record(i);
            if (!live(c)) continue;
            if (pass_through_pair(rdram, c)) {
                s = c;
            } else if (floor_at(c + contact::kNormal)) {
                f = c;
                fi = i;
            }
        }
    }
    // With state bit 0x100000 a floor contact hands the whole step to type B, unless contact bit
    // 0x40 is already set. Any bit 0x40 that type B sets is removed again, so the next piece can
    // take this route too.
    if (f != 0 && (state_flags(rdram, b) & 0x100000u) && (load_u32(rdram, kFrameContactBits) & 0x40u) == 0) {
        callv(rdram, ctx, func_8006EA80, {b, n, dt});
        store_u32(rdram, kFrameContactBits, load_u32(rdram, kFrameContactBits) & ~0x40u);
        return;
    }

    std::uint32_t fallback = 0, c = 0;
    std::int32_t fallback_i = 0, k = 0, limit = 0;
    float least = 2.0f;
    bool weak = true;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t r = record(i);
        if (!live(r)) continue;
        const bool flagged = (flags(r) & 0x2u) != 0;
        if (fallback == 0 && (flagged || pass_through_pair(rdram, r))) {
            fallback = r;
            fallback_i = i;
        }
        if (k == 0 && i > 0 && !flagged && pass_through_pair(rdram, r)) k = i;
        const float dn = dot(load_vec(rdram, r + contact::kNormal), load_vec(rdram, r + contact::kProbeVec));
        // The governing contact is the one whose normal points most against the probe vector: a
        // product of -0.9 wins over -0.2. On a tie the earlier record stays.
        if (c_lt(dn, least)) {
            least = dn;
            c = r;
            limit = i;
        }
        if (!weak_contact(rdram, r)) weak = false;
    }
    // Normally some record had a product below 2. If not, the first flagged or pass-through record
    // takes its place, and with none of those either there is nothing to respond to.
    if (c == 0) {
        if (fallback == 0) return;
        c = fallback;
        limit = fallback_i;
    }
    // The limit is raised so that the sorting covers the floor contact and a later pass-through
    // pair. With the governing record at 0 and the floor at 2 it becomes 2.
    if (f != 0 && limit < fi) limit = fi;
    if (limit < k) limit = k;
    frame.set_arg(rdram, 4, static_cast<std::uint32_t>(limit));
    callv(rdram, ctx, func_80071C78, {b, n, static_cast<std::uint32_t>(count), base});

    // The response normal.
    Vec3 nrm = load_vec(rdram, c + contact::kNormal);
    // With weak contacts alone no single normal can be relied on, so the normalised sum is used:
    // (0, 0, 1) and (1, 0, 0) give about (0.707, 0, 0.707). A sum of exactly zero keeps the normal
    // of the governing contact.
    if (weak && (state_flags(rdram, b) & 0x40u) == 0) {
        Vec3 sum{0.0f, 0.0f, 0.0f};
        for (std::int32_t i = 0; i < count; ++i)
            if (live(record(i))) sum = add(sum, load_vec(rdram, record(i) + contact::kNormal));
        const bool zero = c_eq(sum.x, 0.0f) && c_eq(sum.y, 0.0f) && c_eq(sum.z, 0.0f);
        if (!zero) {
            const float l = length(rdram, ctx, sum);
            nrm = l != 0.0f ? divide(sum, l) : sum;
        }
    }
    store_vec(rdram, nv, nrm);
    // A floor-like result that does not rest on a strong floor contact is narrowed down to one
    // record: the one whose normal best matches the direction from its probe point to its contact
    // point, with the probe vector added.
    if (floor_at(nv) && (f == 0 || weak_contact(rdram, f)) && count > 0) {
        float most = -1.0f;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint32_t r = record(i);
            if (!live(r)) continue;
            Vec3 v = add(sub(load_vec(rdram, r + contact::kPoint), load_vec(rdram, r + contact::kProbeOrigin)),
                         load_vec(rdram, r + contact::kProbeVec));
            if (!near_zero(v)) {
                const float l = length(rdram, ctx, v);
                if (l != 0.0f) v = divide(v, l);
            }
            const float score = dot(v, load_vec(rdram, r + contact::kNormal));
            if (c_lt(most, score)) {
                most = score;
                nrm = load_vec(rdram, r + contact::kNormal);
            }
        }
        store_vec(rdram, nv, nrm);
    }
    callv(rdram, ctx, func_800758C8, {b, c});
    const float mu = ret_f32(ctx);
    callv(rdram, ctx, func_80075980, {b, c});
    const float e = ret_f32(ctx);
    const float r = load_f32(rdram, b + body::kSlopeLimit);
    // Both tests include the limit itself, so a normal whose z equals it counts as wall and as
    // floor.
    const bool wall = c_le(neg_s(r), nrm.z) && c_le(nrm.z, r);
    const bool floor = c_le(r, nrm.z);

    // Slide and bounce shares.
    const Vec3 prev = load_vec(rdram, b + body::kPrevPos);
    const Vec3 d = sub(load_vec(rdram, b + body::kCurPos), prev);
    // p cancels the part of d along the normal, t is the part along the surface and q the mirrored
    // move. With d = (3, 0, -4) and normal (0, 0, 1), t is (3, 0, 0) and q is (3, 0, 4). With mu
    // and e both 0.5 the new displacement is (3, 0, 2).
    const Vec3 p = scale(nrm, neg_s(dot(d, nrm)));
    const Vec3 t = add(d, p), q = add(t, p);
    Vec3 now{mu * t.x + e * q.x, mu * t.y + e * q.y, mu * t.z + e * q.z};
    if ((mode_flags(rdram, b) & 0x100u) && wall && (std::bit_cast<std::uint32_t>(now.z) & 0x7FFFFFFFu) != 0) {
        // Mode bit 0x100 preserves the vertical motion along a wall. If the response has at least
        // as much z as before, it is scaled down as a whole. If it lost some, the move is rebuilt
        // from its parts along the wall, with the upward one chosen so that its z equals d.z.
        const float v = d.z / now.z;
        if (c_lt(-1.0f, v) && c_le(v, 1.0f)) {
            now = scale(now, v);
        } else if (c_lt(1.0f, v)) {
            const Vec3 cv = cross(Vec3{0.0f, 0.0f, 1.0f}, nrm);
            const Vec3 m = cross(nrm, cv);
            const float along = dot(cv, now), up = d.z / m.z, across = dot(now, nrm);
            now = add(add(scale(cv, along), scale(m, up)), scale(nrm, across));
        }
    }

    // Push-out, height clamp and the rest of the sweep.
    frame.set_arg(rdram, 4, static_cast<std::uint32_t>(limit));
    callv(rdram, ctx, func_8007276C, {wv, b, static_cast<std::uint32_t>(count), base});
    Vec3 w = load_vec(rdram, wv);
    // State bit 0x400000 takes the push-out in the horizontal plane and leaves the height alone.
    if (state_flags(rdram, b) & 0x400000u) w.z = 0.0f;
    Vec3 at = add(load_vec(rdram, b + body::kCurPos), w);
    bool zclamp = false;
    // The height is held at that of prev once the corrected position comes within 1.2 units below
    // the remembered special contact, or above it. With that contact at 10 the clamp starts above
    // 8.8.
    if ((state_flags(rdram, b) & 0x100000u) && c_lt(load_f32(rdram, kSpecialContactZ) - std::bit_cast<float>(0x3F99999Au), at.z)) {
        at.z = prev.z;
        zclamp = true;
    }
    const float hit = load_f32(rdram, c + contact::kHitParam);
    // The rest of the sweep after the contact: a hit at 0.25 leaves 0.75 of the new displacement.
    // A negative parameter leaves nothing, so the body is pushed out and does not travel on.
    const float kf = c_le(0.0f, hit) ? 1.0f - hit : 0.0f;
    Vec3 rem = scale(now, kf);
    const float probe_len = load_f32(rdram, c + contact::kProbeLen);
    const float rl = length(rdram, ctx, rem);
    // The rest is shortened to the probe length at most, so one response cannot carry the body
    // further than that without a new query.
    if (c_lt(probe_len, rl)) rem = scale(divide(rem, rl), probe_len);
    if (zclamp) {
        const float l2 = length(rdram, ctx, rem);
        rem.z = 0.0f;
        const float eps = near_zero_bound();
        // After the vertical part is dropped, the horizontal part is stretched to the former
        // length. A rest of (3, 0, 4) becomes (5, 0, 0).
        if (!(c_lt(abs_s(rem.x), eps) && c_lt(abs_s(rem.y), eps))) rem = scale(divide(rem, length(rdram, ctx, rem)), l2);
    }
    const Vec3 full = add(at, rem);
    const float g = dot(sub(full, prev), nrm);
    bool use_base;
    // The rest of the sweep is left out in three cases: a floor that bounces while the move leads
    // away from it, a floor contact besides a governing contact that is not floor-like, and a
    // pass-through pair that is not the governing contact. On a slope the full move is taken
    // regardless.
    if (c_lt(near_zero_bound(), g) && floor && c_lt(0.0f, e))
        use_base = true;
    else
        use_base = (f != 0 && !floor_at(c + contact::kNormal)) || (s != 0 && s != c);
    const Vec3 cur = (use_base && (state_flags(rdram, b) & 0x40u) == 0) ? at : full;
    store_vec(rdram, b + body::kCurPos, cur);
    // prev.pos is moved so that cur.pos - prev.pos equals the response displacement, not the
    // distance actually covered. The first history transform follows it, and the closing call
    // works from that pair.
    store_vec(rdram, b + body::kPrevPos, sub(cur, now));
    if (state_flags(rdram, b) & 0x4u) callv(rdram, ctx, func_8007D0B8, {b + body::kHistA, b + body::kPrevPos});
    callv(rdram, ctx, func_800763F8, {b, dt});
}

// ---------------------------------------------------------------------------------------
// Stepped type B collision move: the start transform, the horizontal and vertical probes,
// the choice of the ground and the blocking contact, then the resolution with push-out and
// wall slide, calling itself for the rest of a slid step.

namespace {
// The first is a body field giving the probe height per unit of horizontal travel. The other two
// are guest addresses: the number of records a query may write, and the range used in choosing the
// blocking contact.
constexpr std::uint32_t kStepSlope = 0x14, kContactCapacity = 0x800C55A0u, kBlockPickRange = 0x800C7718u;

struct TypeBMove {
    std::uint8_t* rdram;
    cpu_context* ctx;
    StackFrame& frame;
    std::uint32_t b, n, dt;
    // Guest stack addresses: four of them are large copies (two probe transforms, a copy of prev
    // and one ground record), count to count2 hold query counts, and the rest are vectors plus one
    // flag byte. Each recursive call has its own frame and so its own set.
    std::uint32_t down, up, pcopy, gcopy, count, count1, count2, dv, nv, gv, r1v, r2v, sv, flag_byte, tv;

    TypeBMove(std::uint8_t* r, cpu_context* c, StackFrame& f, std::uint32_t body_, std::uint32_t node, std::uint32_t dt_)
        : rdram(r), ctx(c), frame(f), b(body_), n(node), dt(dt_), down(f.addr(0x20)), up(f.addr(0x78)), pcopy(f.addr(0xD0)),
          gcopy(f.addr(0x128)), count(f.addr(0x198)), count1(f.addr(0x19C)), count2(f.addr(0x1A0)), dv(f.addr(0x1A4)),
          nv(f.addr(0x1B0)), gv(f.addr(0x1BC)), r1v(f.addr(0x1C8)), r2v(f.addr(0x1D4)), sv(f.addr(0x1E0)), flag_byte(f.addr(0x1EC)),
          tv(f.addr(0x1F0)) {}

    std::uint32_t state() const { return state_flags(rdram, b); }
    void set_bits(std::uint32_t bits) { store_u32(rdram, b + body::kStateFlags, state() | bits); }
    void clear_bits(std::uint32_t bits) { store_u32(rdram, b + body::kStateFlags, state() & ~bits); }
    // The attach node is read only for bodies with state bit 0x4.
    bool attached() const { return (state() & 0x4u) && load_u32(rdram, b + body::kAttachNode) != 0; }
    std::uint32_t array() const { return load_u32(rdram, kContactArray); }
    std::uint32_t word(std::uint32_t a) const { return load_u32(rdram, a); }
    bool floor_like(std::uint32_t c) { return (callv(rdram, ctx, func_8007560C, {b, c + contact::kNormal}) & 0xFF) != 0; }
    bool wall_like(std::uint32_t c) { return (callv(rdram, ctx, func_80075580, {b, c + contact::kNormal}) & 0xFF) != 0; }
    bool live(std::uint32_t c) const { return load_u32(rdram, c + contact::kKind) != contact::kDiscarded; }

};
}  // namespace

// a0 = body, a1 = node, a2 = dt (bits).
TARVO_FUNC(func_8006EA80) {
    const std::uint32_t b = arg_u32(ctx, 0), node = arg_u32(ctx, 1), dt = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x240);
    TypeBMove m(rdram, ctx, frame, b, node, dt);
    std::uint32_t res_flag = 1;
    // The collision query from one transform to another into the count word at `cw`.
    auto query = [&](std::uint32_t cw, std::uint32_t list, std::uint32_t from, std::uint32_t to) {
        frame.set_arg(rdram, 4, from);
        frame.set_arg(rdram, 5, to);
        // The last argument makes the query skip its motion filter. The routine applies that
        // filter itself where it wants it, as in filtered_push.
        frame.set_arg(rdram, 6, 1);
        return (callv(rdram, ctx, func_800714E0, {cw, list, b, node}) & 0xFF) != 0;
    };
    // The push-out vector of `k` records from `list` into `out`; answers the no-opposition byte.
    // The push-out routine takes the output vector in a0 and the body in a1 (its index limit
    // on the stack), so the vector is passed first here too.
    auto push_out = [&](std::uint32_t out, std::uint32_t k, std::uint32_t list) {
        // The number of records is passed as the index limit, so no record lies beyond it and all
        // of them take part in the push.
        frame.set_arg(rdram, 4, k);
        return callv(rdram, ctx, func_8007276C, {out, b, k, list}) & 0xFF;
    };
    // After a query that kept contacts: the motion and remainder filters and the push-out.
    auto filtered_push = [&] {
        callv(rdram, ctx, func_80077290, {m.word(m.count), m.array(), b});
        callv(rdram, ctx, func_80077930, {m.word(m.count), m.array()});
        push_out(m.r1v, m.word(m.count), m.array());
        return load_vec(rdram, m.r1v);
    };
    // r1 of the vertical sweep and r2 of the horizontal one, combined.
    auto combined_push = [&](std::uint32_t& res) {
        const std::uint32_t k1 = m.word(m.count1), k2 = m.word(m.count2);
        // The array holds the k1 records of the horizontal sweep first and those of the vertical
        // sweep after them. The two answers are joined by OR, so res is zero only when every push
        // that was computed met opposition.
        res = push_out(m.r1v, k2, m.array() + kContactSize * k1);
        Vec3 r2{0.0f, 0.0f, 0.0f};
        if (k1 != 0) {
            res |= push_out(m.r2v, k1, m.array());
            r2 = load_vec(rdram, m.r2v);
        }
        const Vec3 r1 = load_vec(rdram, m.r1v);
        if (near_zero(r1) || near_zero(r2)) return add(r1, r2);
        const float l2 = length(rdram, ctx, r2);
        Vec3 u = r2;
        if (l2 != 0.0f) u = {r2.x / l2, r2.y / l2, r2.z / l2};
        const float k = dot(r1, u);
        // The part of r1 along r2 is taken out before both are added, so a shared direction is not
        // counted twice: r1 = (1, 0, 2) and r2 = (2, 0, 0) give (2, 0, 2). If r1 already reaches
        // as far along r2, it is enough on its own.
        return c_lt(k, l2) ? add(sub(r1, scale(u, k)), r2) : r1;
    };
    // The edge slide of the rest of d along the crease of two planes; answers the slide. The
    // slide does not read sp+0x14; dt is stored there as the move's callers pass it.
    auto slide = [&](std::uint32_t surface_normal, std::uint32_t blocking_normal) {
        frame.set_arg(rdram, 4, blocking_normal);
        frame.set_arg(rdram, 5, dt);
        frame.set_arg(rdram, 6, 0);
        // The slide routine also adds its result to cur.pos. Callers set cur.pos before this call
        // and put it back when the slide comes out as nothing.
        callv(rdram, ctx, func_8006C070, {m.sv, b, m.dv, surface_normal});
        return load_vec(rdram, m.sv);
    };
    auto recurse = [&] { callv(rdram, ctx, func_8006EA80, {b, node, dt}); };
    copy_words(rdram, m.down, b + body::kCur, kXf);
    copy_words(rdram, m.up, b + body::kPrev, kXf);
    std::uint32_t p = b + body::kPrev;
    // Masking with 0xFE asks for a period of 2 or more. The sweep then starts from rest_pos in a
    // local copy, and later writes through ppos change that copy and not prev.
    if (callv(rdram, ctx, func_80031298, {node}) & 0xFEu) {
        copy_words(rdram, m.pcopy, b + body::kPrev, kXf);
        callv(rdram, ctx, func_8007D0B8, {m.pcopy, b + body::kRestPos});
        p = m.pcopy;
    }
    const std::uint32_t ppos = p + tarvoed::xform::kPos;
    store_vec(rdram, m.dv, sub(load_vec(rdram, b + body::kCurPos), load_vec(rdram, ppos)));
    auto push_start = [&] {
        // A query from p to itself finds what the body already overlaps at its start. The start is
        // moved out by the resulting push before any sweep leaves from it.
        if (query(m.count, m.array(), p, p)) store_vec(rdram, ppos, add(load_vec(rdram, ppos), filtered_push()));
    };
    if ((m.state() & 0x10u) && load_u32(rdram, kContactPass) == 0) push_start();
    const std::uint32_t pass = load_u32(rdram, kContactPass) + 1;
    store_u32(rdram, kContactPass, pass);
    // Each recursive call raises the counter, which ends the recursion after the fifth pass. The
    // body then stays at its start, pushed free, with no velocity.
    if (pass > 5) {
        m.set_bits(0x2000000u);
        push_start();
        store_vec(rdram, b + body::kCurPos, load_vec(rdram, ppos));
        store_vec(rdram, b + body::kVelocity, {0.0f, 0.0f, 0.0f});
        return;
    }
    Vec3 nrm{0.0f, 0.0f, 1.0f};
    if ((m.state() & 0x4000u) && (m.state() & 0x10u) == 0) {
        // The normal of the floor contact in the output record replaces the up axis, so that
        // horizontal means along the floor the body was on. A zero vector there, or state bit
        // 0x10, keeps (0, 0, 1).
        const Vec3 floor_copy = load_vec(rdram, load_u32(rdram, b + body::kAux) + 0x34);
        if (non_zero(floor_copy)) nrm = floor_copy;
    }
    store_vec(rdram, m.nv, nrm);
    const Vec3 d0 = load_vec(rdram, m.dv);
    const Vec3 v = scale(nrm, dot(d0, nrm));
    // h is the part of the displacement along the floor and v the part along its normal. Only h is
    // swept below, while the height is found by the vertical probe.
    const Vec3 h = sub(d0, v);
    const float hl = length(rdram, ctx, h);
    if (pass == 1) {
        // The extra horizontal sweep is made for moves longer than 0.9, and also when state bit
        // 0x2000000 is left from the last move or 0x10 is set. The bit has to be read before it is
        // cleared for this move. A later pass turns the sweep on if an earlier one has set the bit
        // again.
        store_u8(rdram, kContactFlag, (c_lt(std::bit_cast<float>(0x3F666666u), hl) || (m.state() & 0x2000010u)) ? 1 : 0);
        m.clear_bits(0x2000000u);
    } else if (load_u8(rdram, kContactFlag) == 0 && (m.state() & 0x2000000u)) {
        store_u8(rdram, kContactFlag, 1);
    }
    Vec3 g = h;
    if (m.attached()) {
        const Vec3 e = sub(load_vec(rdram, b + body::kCurPos), load_vec(rdram, b + body::kHistA + tarvoed::xform::kPos));
        // For an attached body the travel is measured from the first history position, with the
        // part along the floor normal taken out, so the contact choice below uses that motion.
        g = sub(e, scale(nrm, dot(e, nrm)));
    }
    store_vec(rdram, m.gv, g);
    const float tiny = std::bit_cast<float>(0x2EDBE6FFu), probe_min = std::bit_cast<float>(0x3EE66666u);
    const float vl = length(rdram, ctx, v);
    // A move that is purely along the normal, of an unattached body without state bit 0x10, is
    // left to the type A step. A slot 1 contact with a keep factor of 0.0 then switches gravity
    // off, as on the normal route.
    if (c_lt(hl, tiny) && c_lt(tiny, vl) && !m.attached() && (m.state() & 0x10u) == 0) {
        callv(rdram, ctx, func_8006C810, {b, node, dt});
        if (load_u32(rdram, kFrameContactBits) & 0x1u) {
            callv(rdram, ctx, func_800758C8, {b, frame_slot(1)});
            if (c_eq(ret_f32(ctx), 0.0f)) m.set_bits(0x8000u);
        }
        return;
    }
    const float slope = load_f32(rdram, b + kStepSlope);
    float down_d = neg_s(slope) * hl;
    // The probe reaches at least 0.45 down and further for longer moves: with slope 1 a travel of
    // 0.2 still gives -0.45 and a travel of 2 gives -2. With state bit 0x10 the distance fallen in
    // dt extends it if that is larger.
    if (c_lt(neg_s(probe_min), down_d)) down_d = neg_s(probe_min);
    if (m.state() & 0x10u) {
        const float fall = std::bit_cast<float>(dt) * load_f32(rdram, b + body::kVelocity + 8);
        if (c_lt(fall, down_d)) down_d = fall;
    }
    const Vec3 target = add(load_vec(rdram, ppos), h);
    store_vec(rdram, m.down + tarvoed::xform::kPos, add(target, scale(nrm, down_d)));
    store_u32(rdram, m.count1, 0);
    if (load_u8(rdram, kContactFlag) != 0) {
        store_vec(rdram, m.up + tarvoed::xform::kPos, target);
        if (query(m.count1, m.array(), p, m.up)) {
            for (std::uint32_t i = 0; i < m.word(m.count1); ++i) {
                const std::uint32_t c = m.array() + kContactSize * i;
                // The horizontal sweep is there to find walls. The other records are discarded but
                // keep their places, so the indices and the count c1 stay valid.
                if (m.live(c) && !m.wall_like(c)) store_u32(rdram, c + contact::kKind, contact::kDiscarded);
            }
        }
    }
    float up_d = slope * hl;
    if (c_lt(up_d, probe_min)) up_d = probe_min;
    store_vec(rdram, m.up + tarvoed::xform::kPos, add(target, scale(nrm, up_d)));
    const std::uint32_t c1 = m.word(m.count1);
    // Both sweeps share one array of 75 records. The second writes behind the first, so its
    // capacity is lowered by c1 for the call and set back at once; otherwise it could write past
    // the end.
    store_u32(rdram, kContactCapacity, 75 - c1);
    // The sweep runs downward through the target, from the raised copy to the lowered one. It can
    // therefore find ground above the body's feet, such as a step, as well as below.
    query(m.count2, m.array() + kContactSize * c1, m.up, m.down);
    store_u32(rdram, kContactCapacity, 75);
    const std::uint32_t c2 = m.word(m.count2), total = c1 + c2;
    const std::uint32_t vrec = m.array() + kContactSize * c1;

    auto nothing_found = [&] {
        m.set_bits(0x2000000u);
        // The three assignments are in rising priority. A fall of more than 0.9 takes the lowered
        // probe end, state bit 0x200000 takes the target, and any pass after the first goes back
        // to the start, since the slide that led to it found nothing to stand on.
        if (c_lt(std::bit_cast<float>(0x3F666666u), vl) && c_lt(v.z, 0.0f)) copy_words(rdram, b + body::kCur, m.down, kXf);
        if (m.state() & 0x200000u) store_vec(rdram, b + body::kCurPos, target);
        if (load_u32(rdram, kContactPass) > 1) copy_words(rdram, b + body::kCur, p, kXf);
        m.clear_bits(0x10000u);
    };
    auto finish = [&] { callv(rdram, ctx, func_800763F8, {b, dt}); };
    if (total == 0) {
        nothing_found();
        return finish();
    }

    // Ground and blocking contacts.
    const std::uint32_t ground = callv(rdram, ctx, func_80075FEC, {b, c2, vrec, m.flag_byte});
    bool pattern = false;
    if (ground != 0) {
        frame.set_arg(rdram, 4, m.gv);
        pattern = (callv(rdram, ctx, func_800761A8, {b, c2, vrec, ground}) & 0xFF) != 0;
    }
    // The slope decision is made once per move, in the first pass, and only when no ground was
    // found or the ground failed the test before it.
    if ((ground == 0 || !pattern) && pass == 1) callv(rdram, ctx, func_80072DD0, {b, c2, vrec, ground});
    if (load_u8(rdram, m.flag_byte) != 0) callv(rdram, ctx, func_80075BF0, {total, m.array(), b});
    callv(rdram, ctx, func_80075E04, {total, m.array(), b, ground});
    frame.set_arg(rdram, 4, ground);
    callv(rdram, ctx, func_80076D48, {total, m.array(), b, m.gv});
    if (callv(rdram, ctx, func_80077B88, {node}) != 0 && pass == 1) callv(rdram, ctx, func_800736E0, {b, total, m.array()});
    bool seen_wall = false;
    for (std::uint32_t i = 0; i < c1 && !seen_wall; ++i) {
        const std::uint32_t c = m.array() + kContactSize * i;
        // A negative hit parameter marks an overlap at the start of the sweep. Such a contact that
        // is not floor-like lets the resolution below push the body out before it slides.
        if (m.live(c) && c_lt(load_f32(rdram, c + contact::kHitParam), 0.0f) && !m.floor_like(c)) seen_wall = true;
    }
    std::uint32_t limit = 0, block = 0, flagged = 0;
    float range = load_f32(rdram, kBlockPickRange);
    // One scan picks the blocking contact and the index limit for the sorting. A record that is
    // neither floor nor wall blocks if nothing does yet. A wall must lie within the squared range
    // around the start in x and y, and a nearer wall replaces what was chosen before.
    for (std::uint32_t i = 0; i < total; ++i) {
        const std::uint32_t c = m.array() + kContactSize * i;
        if (!m.live(c)) continue;
        if (m.floor_like(c)) {
            if (c == ground) limit = i;
            continue;
        }
        const std::uint32_t hit = load_u32(rdram, c + contact::kHitNode);
        if (flagged == 0 && (load_u32(rdram, c + contact::kFlags) & 0x2u) && hit != 0) {
            // A hit node with no carrier above it has no flag word to read: not flagged.
            const std::uint32_t carrier = callv(rdram, ctx, func_80077A20, {hit});
            if (carrier != 0 && (callv(rdram, ctx, func_80035F34, {carrier}) & 0x4000000u)) flagged = c;
        }
        if (!m.wall_like(c)) {
            if (block == 0) {
                block = c;
                limit = i;
            }
        } else {
            const Vec3 cp = load_vec(rdram, c + contact::kPoint), pp = load_vec(rdram, ppos);
            const float dx = cp.x - pp.x, dy = cp.y - pp.y;
            const float q = dx * dx + dy * dy;
            if (c_lt(q, range)) {
                block = c;
                limit = i;
                range = q;
            }
        }
    }
    frame.set_arg(rdram, 4, limit);
    callv(rdram, ctx, func_80071C78, {b, node, total, m.array()});

    // Resolution.
    if ((m.state() & 0x200040u) == 0x200040u && block == 0) {
        store_vec(rdram, b + body::kCurPos, target);
        return finish();
    }
    if (ground == 0 && block == 0) {
        nothing_found();
        return finish();
    }
    auto aux_word_clear = [&] { return (load_u32(rdram, load_u32(rdram, b + body::kAux)) & 0x4u) == 0; };
    // A blocking contact without ground: the body goes to the lowered probe end plus the push-out.
    // The displacement loses the distance already covered, and the rest slides along the crease
    // between the floor plane and the blocking one.
    if (ground == 0) {
        const Vec3 r = combined_push(res_flag);
        const Vec3 t = add(load_vec(rdram, m.down + tarvoed::xform::kPos), r);
        store_vec(rdram, m.dv, sub(load_vec(rdram, m.dv), sub(t, load_vec(rdram, ppos))));
        m.set_bits(0x2000000u);
        store_vec(rdram, b + body::kCurPos, t);
        // A slide that comes out as nothing ends the move at t. Otherwise cur.pos is ahead of
        // prev.pos, and another pass sweeps that remainder.
        if (near_zero(slide(m.nv, block + contact::kNormal)))
            store_vec(rdram, b + body::kCurPos, t);
        else
            recurse();
        return finish();
    }
    callv(rdram, ctx, func_800758C8, {b, ground});
    const float keep = ret_f32(ctx);
    if (c_eq(keep, 0.0f)) m.set_bits(0x8000u);
    if (block == 0) {
        // Ground and nothing in the way: the body is set onto the ground by adding the contact's
        // remainder to the lowered probe end.
        store_vec(rdram, m.tv, add(load_vec(rdram, m.down + tarvoed::xform::kPos), load_vec(rdram, ground + contact::kRemaining)));
        callv(rdram, ctx, func_8007D0B8, {b + body::kCur, m.tv});
        // Bit 0x800000 remembers that the body had free ground and no wall contact in its last
        // contact word. If the next move meets a block, the bit is used up below and makes that
        // first meeting count as an overlap.
        if (pass == 1 && (m.state() & 0x4000u) && aux_word_clear()) m.set_bits(0x800000u);
        return finish();
    }
    if (flagged != 0 && pass == 1) {
        // The query that follows writes into the same array, so the ground record is copied first
        // and its normal is read from the copy.
        copy_words(rdram, m.gcopy, ground, kContactSize);
        m.set_bits(0x2000000u);
        if (query(m.count, m.array(), p, p)) {
            callv(rdram, ctx, func_80077290, {m.word(m.count), m.array(), b});
            callv(rdram, ctx, func_80077930, {m.word(m.count), m.array()});
            std::uint32_t walls = 0, first_flagged = 0;
            for (std::uint32_t i = 0; i < m.word(m.count); ++i) {
                const std::uint32_t c = m.array() + kContactSize * i;
                if (!m.live(c)) continue;
                const bool has2 = (load_u32(rdram, c + contact::kFlags) & 0x2u) != 0;
                if (m.wall_like(c) && !has2) ++walls;
                if (first_flagged == 0 && has2) first_flagged = c;
            }
            // A carrier pushes the body. With no other wall around the start, the body is moved by
            // the flagged contact's remainder without its part along the ground normal, provided
            // that remainder is shorter than 0.9. With another wall the combined push-out is used
            // instead. In both cases the displacement is then applied anew from the moved start.
            if (walls == 0) {
                if (first_flagged != 0) {
                    const Vec3 rem = load_vec(rdram, first_flagged + contact::kRemaining);
                    if (c_lt(length(rdram, ctx, rem), std::bit_cast<float>(0x3F666666u))) {
                        const Vec3 gn = load_vec(rdram, m.gcopy + contact::kNormal);
                        store_vec(rdram, ppos, add(load_vec(rdram, ppos), sub(rem, scale(gn, dot(rem, gn)))));
                        store_vec(rdram, b + body::kCurPos, add(load_vec(rdram, ppos), load_vec(rdram, m.dv)));
                    }
                }
            } else {
                push_out(m.r1v, m.word(m.count), m.array());
                store_vec(rdram, ppos, add(load_vec(rdram, ppos), load_vec(rdram, m.r1v)));
                store_vec(rdram, b + body::kCurPos, add(load_vec(rdram, ppos), load_vec(rdram, m.dv)));
            }
        }
        // The next pass has a counter above 1, so it cannot enter this branch again.
        recurse();
        return finish();
    }
    if ((m.state() & 0x800000u) && (m.state() & 0x4000u) && aux_word_clear()) {
        m.clear_bits(0x800000u);
        seen_wall = true;
    }
    m.set_bits(0x2000000u);
    Vec3 t = load_vec(rdram, ppos);
    // The push-out is applied before the slide if the blocking contact overlapped at the start,
    // the ground has no hold, and the body is attached, has bit 0x10 or was marked by seen_wall.
    // In the other cases the slide starts from the unmoved position.
    if (((m.state() & 0x10u) || m.attached() || seen_wall) && c_lt(load_f32(rdram, block + contact::kHitParam), 0.0f) &&
        c_eq(keep, 0.0f)) {
        Vec3 r = combined_push(res_flag);
        const Vec3 gn = load_vec(rdram, ground + contact::kNormal), grem = load_vec(rdram, ground + contact::kRemaining);
        // The part of the push along the ground normal is replaced by the ground contact's own
        // remainder, so the wall cannot lift the body off the floor or press it in.
        r = add(sub(r, scale(gn, dot(r, gn))), grem);
        if ((m.state() & 0x100000u) == 0) r = add(sub(r, scale(gn, dot(r, gn))), grem);
        t = add(load_vec(rdram, m.down + tarvoed::xform::kPos), r);
        // What the push and the drop have already covered is taken off the displacement, so the
        // slide gets just the rest.
        store_vec(rdram, m.dv, sub(load_vec(rdram, m.dv), sub(t, load_vec(rdram, ppos))));
    }
    store_vec(rdram, b + body::kCurPos, t);
    const Vec3 s = slide(ground + contact::kNormal, block + contact::kNormal);
    // With an unopposed push the slide continues in a further pass. An attached body, or one
    // squeezed between contacts, does not recurse; overlaps at its new place are resolved once
    // with a query on the spot.
    if (res_flag != 0 && !m.attached()) {
        if (near_zero(s))
            store_vec(rdram, b + body::kCurPos, t);
        else
            recurse();
    } else if (query(m.count, m.array(), b + body::kCur, b + body::kCur)) {
        store_vec(rdram, b + body::kCurPos, add(load_vec(rdram, b + body::kCurPos), filtered_push()));
    }
    finish();
}

// ---------------------------------------------------------------------------------------
// Body definitions and the control requests of a body: move, rotate, turn, put, follow the
// node, hover height, and the motion block turned into an angle about the up axis.

namespace {
using tarvoed::xform::copy_words;
using tarvoed::xform::Vec3;

constexpr std::uint32_t kSnapPending = 0x80, kHasHistory = 0x4, kHasBaseVelocity = 0x2, kFollowed = 0x1000000;
constexpr std::uint32_t kModeRotate = 0x20000000u, kModeMove = 0x80000000u;

bool snap_pending(const std::uint8_t* rdram, std::uint32_t b) { return (state_flags(rdram, b) & kSnapPending) != 0; }
void add_mode(std::uint8_t* rdram, std::uint32_t b, std::uint32_t bits) { store_u32(rdram, b + body::kModeFlags, mode_flags(rdram, b) | bits); }
void zero_vec(std::uint8_t* rdram, std::uint32_t at) { store_vec(rdram, at, {0.0f, 0.0f, 0.0f}); }
void pending_to(std::uint8_t* rdram, std::uint32_t b, std::uint32_t target) {
    // The request is stored as the distance from the present cur.pos and not as a place, and
    // func_80068D50 spreads it over the substeps.
    store_vec(rdram, b + body::kPendingMove, sub(load_vec(rdram, target), load_vec(rdram, b + body::kCurPos)));
}
// The addresses of the three rows of the rotation of Transform t.
struct Rows {
    std::uint32_t r[3];
};
Rows rot_rows(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t t) {
    StackFrame frame(ctx, 0x28);
    const std::uint32_t out = frame.addr(0x18);
    callv(rdram, ctx, func_8007CA00, {t, out, out + 4, out + 8});
    // The words read back are addresses inside the Transform itself. They stay valid after this
    // frame is gone, and a store through them changes the Transform in place.
    return {{load_u32(rdram, out), load_u32(rdram, out + 4), load_u32(rdram, out + 8)}};
}
}  // namespace

// v0 = the word at a0 (the kind of a definition).
TARVO_FUNC(func_80068960) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }

// v0 = a new zero-filled definition of kind a0 (0: 16 bytes, 1: 60 bytes), 0 for other kinds.
TARVO_FUNC(func_80068968) {
    const std::uint32_t kind = arg_u32(ctx, 0);
    if (kind != 0 && kind != 1) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t def = callv(rdram, ctx, func_80080184, {kind == 0 ? 16u : 60u});
    // The kind goes into the first word, where func_80068960 and the attachment routines look for
    // it.
    store_u32(rdram, def, kind);
    set_ret(ctx, def);
}

// Request: reach the position and rotation of the Transform a1 over the next update.
TARVO_FUNC(func_8006A3E8) {
    const std::uint32_t b = arg_u32(ctx, 0), target = arg_u32(ctx, 1);
    // While a snap is pending the next update overwrites cur and prev from the node, so a request
    // made now would be computed from a stale position. It is dropped.
    if (snap_pending(rdram, b)) return;
    StackFrame frame(ctx, 0x18);
    // The rotate bit alone is enough, since the substep loop applies the pending move along with a
    // rotation.
    add_mode(rdram, b, kModeRotate);
    copy_words(rdram, b + body::kTargetRot, target + tarvoed::xform::kRot, 36);
    pending_to(rdram, b, target + tarvoed::xform::kPos);
    // A lean left in cur would be mixed with the new rotation. Taking it out keeps the position,
    // so the pending move computed before remains right.
    if ((state_flags(rdram, b) & kHasHistory) != 0) callv(rdram, ctx, func_80073D84, {b});
}

// Request: take the rotation of rows a1, a2, a3 over the next update.
TARVO_FUNC(func_8006A4C0) {
    const std::uint32_t b = arg_u32(ctx, 0);
    if (snap_pending(rdram, b)) return;
    for (std::uint32_t i = 0; i < 3; ++i) copy_words(rdram, b + body::kTargetRot + 12 * i, arg_u32(ctx, 1 + static_cast<int>(i)), 12);
    add_mode(rdram, b, kModeRotate);
}

// Turns the rotation of cur at once: cur.rot := A * cur.rot with A the rows of 12 bytes at a1.
// A summary elsewhere has the product the other way round (each axis times A); this routine's
// own step-by-step description (A on the left) is the one followed.
TARVO_FUNC(func_8006A52C) {
    const std::uint32_t b = arg_u32(ctx, 0), a = arg_u32(ctx, 1);
    if (snap_pending(rdram, b)) return;
    StackFrame frame(ctx, 0x20);
    const Rows rows = rot_rows(rdram, ctx, b + body::kCur);
    float M[3][3], A[3][3], P[3][3];
    for (std::uint32_t i = 0; i < 3; ++i)
        for (std::uint32_t j = 0; j < 3; ++j) {
            M[i][j] = load_f32(rdram, rows.r[i] + 4 * j);
            A[i][j] = load_f32(rdram, a + 12 * i + 4 * j);
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) P[i][j] = (A[i][0] * M[0][j] + A[i][1] * M[1][j]) + A[i][2] * M[2][j];
    for (std::uint32_t i = 0; i < 3; ++i)
        for (std::uint32_t j = 0; j < 3; ++j) store_f32(rdram, rows.r[i] + 4 * j, P[i][j]);
    // The scale is applied again, since the product has changed the rows that carry it.
    callv(rdram, ctx, func_800769AC, {b, b + body::kCur});
    if ((state_flags(rdram, b) & kHasHistory) != 0) callv(rdram, ctx, func_80073D84, {b});
}

// Request: reach the position a1 over the next update; the velocity is cleared.
TARVO_FUNC(func_8006A7FC) {
    const std::uint32_t b = arg_u32(ctx, 0), target = arg_u32(ctx, 1);
    if (snap_pending(rdram, b)) return;
    add_mode(rdram, b, kModeMove);
    pending_to(rdram, b, target);
    // Clearing the velocity leaves the requested distance as the motion instead of letting old
    // speed add to it.
    zero_vec(rdram, b + body::kVelocity);
}

// Puts body a0 of node a1 at the position a2 at once (with a snap pending only the node's world
// Transform moves); velocity and pending move are cleared either way.
TARVO_FUNC(func_8006A880) {
    const std::uint32_t b = arg_u32(ctx, 0), n = arg_u32(ctx, 1), pos = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t state = state_flags(rdram, b);
    const std::uint32_t world = load_u32(rdram, n + node::kWorldXform);
    if ((state & kSnapPending) != 0) {
        callv(rdram, ctx, func_8007D0B8, {world, pos});
    } else {
        callv(rdram, ctx, func_8007D0B8, {b + body::kCur, pos});
        // Cur, prev and the history transforms all get the position, so no displacement arises
        // from the jump and the next sweep does not run along the way between the two places.
        // Rotations are left as they are.
        callv(rdram, ctx, func_8007D0B8, {b + body::kPrev, pos});
        copy_words(rdram, world, b + body::kCur, tarvoed::xform::kSize);
        if ((state & kHasHistory) != 0) {
            callv(rdram, ctx, func_8007D0B8, {b + body::kHistA, pos});
            callv(rdram, ctx, func_8007D0B8, {b + body::kHistB, pos});
        }
    }
    // The world transform was changed in either branch, so the node's local one has to be derived
    // again.
    callv(rdram, ctx, func_800A25C4, {n});
    zero_vec(rdram, b + body::kVelocity);
    zero_vec(rdram, b + body::kPendingMove);
    if ((state & kHasBaseVelocity) != 0) zero_vec(rdram, b + body::kBaseVelocity);
}

// Puts the body of node a0 at the node's world Transform at once.
TARVO_FUNC(func_8006A9A8) {
    const std::uint32_t n = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t b = callv(rdram, ctx, func_80031CBC, {n});
    if (b == 0) return;
    const std::uint32_t t = load_u32(rdram, n + node::kWorldXform);
    copy_words(rdram, b + body::kCur, t, tarvoed::xform::kSize);
    copy_words(rdram, b + body::kPrev, t, tarvoed::xform::kSize);
    zero_vec(rdram, b + body::kVelocity);
    // The same bit is set by func_80068D50 when it has written the node's transform.
    const std::uint32_t state = state_flags(rdram, b) | kFollowed;
    store_u32(rdram, b + body::kStateFlags, state);
    if ((state & kHasHistory) != 0) {
        copy_words(rdram, b + body::kHistA, t, tarvoed::xform::kSize);
        copy_words(rdram, b + body::kHistB, t, tarvoed::xform::kSize);
    }
}

// hover_height of body a0 := the float in a1, made relative to the attach node's world height.
TARVO_FUNC(func_8006AB28) {
    const std::uint32_t b = arg_u32(ctx, 0);
    float h = std::bit_cast<float>(arg_u32(ctx, 1));
    const std::uint32_t attach = load_u32(rdram, b + body::kAttachNode);
    // With an attach node at height 5, a request for 12 is stored as 7.
    if (attach != 0) h = h - load_f32(rdram, load_u32(rdram, attach + node::kWorldXform) + tarvoed::xform::kPos + 8);
    store_f32(rdram, b + body::kHoverHeight, h);
}

// The motion block of the BodyAux of node a0's body becomes an angle about the z axis: the
// signed angle between the block's axis and row 1 of prev.rot. A node without info or body
// link, or a body without bits 0x4000 and 0x4, is left alone.
TARVO_FUNC(func_8006AB54) {
    const std::uint32_t n = arg_u32(ctx, 0);
    const std::uint32_t info = load_u32(rdram, n + node::kInfo);
    if (info == 0) return;
    const std::uint32_t ref = load_u32(rdram, info + node::kInfoBodyRef);
    if (ref == 0) return;
    const std::uint32_t b = load_u32(rdram, ref);
    // Both bits are required: 0x4000 for the output record that holds the block, and 0x4 as for
    // the other users of the motion block.
    if (b == 0 || (state_flags(rdram, b) & 0x4004) != 0x4004) return;
    StackFrame frame(ctx, 0x20);
    const Rows rows = rot_rows(rdram, ctx, b + body::kPrev);
    const std::uint32_t x = load_u32(rdram, b + body::kAux);
    const Vec3 r1 = load_vec(rdram, rows.r[1]);
    const Vec3 d = load_vec(rdram, x + aux::kMotionAxis);
    float g = dot(d, r1);
    // Rounding can bring the product of two unit vectors slightly outside -1 to 1, where an angle
    // cannot be computed from a cosine. The clamp keeps the argument in range.
    if (c_le(1.0f, g))
        g = 1.0f;
    else if (c_le(g, -1.0f))
        g = -1.0f;
    set_fpr_f64(ctx, 12, static_cast<double>(g));
    call_func(func_800159F8, rdram, ctx);
    float a = static_cast<float>(ret_f64(ctx));
    // The z part of the cross product d x row 1 gives the angle its sign. From d = (1, 0, 0) to
    // row 1 = (0, 1, 0) it is 1 and the angle stays positive; with the two exchanged it is -1 and
    // the angle is negated.
    const float z = d.x * r1.y - d.y * r1.x;
    if (!c_lt(0.0f, z)) a = neg_s(a);
    store_f32(rdram, x + aux::kMotionAngle, a);
    // The axis is overwritten last, after the angle has been taken from it, so the block now reads
    // as a turn about the z axis.
    store_vec(rdram, x + aux::kMotionAxis, {0.0f, 0.0f, 1.0f});
}

// ---------------------------------------------------------------------------------------
// Carrier nodes: attaching a body's node under a carrier, detaching it, and carrying the
// bodies of a carrier's children along.

namespace {
constexpr std::uint32_t kAttachLocked = 0x40000000u, kFlaggedContactBit = 0x10000;
bool attach_locked(const std::uint8_t* rdram, std::uint32_t b) { return (mode_flags(rdram, b) & kAttachLocked) != 0; }
// The definition kind of body b is 1 (a stepped body); false without a definition.
bool stepped_def(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t b) {
    const std::uint32_t def = load_u32(rdram, b + body::kDef);
    return def != 0 && callv(rdram, ctx, func_80068960, {def}) == 1;
}
}  // namespace

// Attaches the node a1 of body a0 under the carrier of its flagged contact, or detaches it when
// the contact is lost; v0 = 1 when a node was attached or detached.
TARVO_FUNC(func_80074DA4) {
    const std::uint32_t b = arg_u32(ctx, 0), n = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    if (!stepped_def(rdram, ctx, b)) return set_ret(ctx, 0);
    if ((load_u32(rdram, kFrameContactBits) & kFlaggedContactBit) != 0) {
        const std::uint32_t c = frame_slot(3), mode = mode_flags(rdram, b);
        bool facing = false;
        // Which side counts as touching depends on the movement kind: the ceiling test for mode
        // 0x10, the wall test for 0x40 and the floor test for the rest. A flagged contact on
        // another side does not attach the body.
        if ((mode & 0x10) != 0)
            facing = callv(rdram, ctx, func_80075668, {b, c}) != 0;
        else if ((mode & 0x40) != 0)
            facing = callv(rdram, ctx, func_80075580, {b, c + contact::kNormal}) != 0;
        else
            facing = callv(rdram, ctx, func_8007560C, {b, c + contact::kNormal}) != 0;
        const std::uint32_t hit = facing ? load_u32(rdram, c + contact::kHitNode) : 0;
        const std::uint32_t m = hit != 0 ? callv(rdram, ctx, func_80077A20, {hit}) : 0;
        if (m != 0 && callv(rdram, ctx, func_80035F54, {m}) != 0) {
            // A node that passes the carrier test itself is not hung under another carrier. The
            // attachment is also left alone when it is already the right one.
            if (callv(rdram, ctx, func_80035F54, {n}) != 0) return set_ret(ctx, 0);
            const std::uint32_t attached = load_u32(rdram, b + body::kAttachNode);
            if (attached == m) return set_ret(ctx, 0);
            // An old attachment is released before the new one is made. The answer 1 makes
            // func_80068D50 write the node's transform even if its world position did not change.
            if (attached != 0) callv(rdram, ctx, func_8007506C, {b, n});
            callv(rdram, ctx, func_80074F1C, {b, n, m});
            return set_ret(ctx, 1);
        }
    }
    if (load_u32(rdram, b + body::kAttachNode) == 0) return set_ret(ctx, 0);
    callv(rdram, ctx, func_8007506C, {b, n});
    set_ret(ctx, 1);
}

// Hangs node a1 of body a0 under carrier a2 as its last child (not while the attachment is locked).
TARVO_FUNC(func_80074F1C) {
    const std::uint32_t b = arg_u32(ctx, 0), l = arg_u32(ctx, 1), h = arg_u32(ctx, 2);
    if (attach_locked(rdram, b)) return;
    store_u32(rdram, b + body::kAttachNode, h);
    const std::uint32_t next = load_u32(rdram, l + node::kNextSibling), prev = load_u32(rdram, l + node::kPrevSibling);
    // The node is unlinked from both neighbours first, then from its parent, whose first or last
    // child moves on to the neighbour if it was this node. An only child has no neighbours, so
    // both ends become 0.
    if (next != 0) store_u32(rdram, next + node::kPrevSibling, prev);
    if (prev != 0) store_u32(rdram, prev + node::kNextSibling, next);
    const std::uint32_t p = load_u32(rdram, l + node::kParent);
    if (p != 0) {
        store_u32(rdram, p + node::kChildCount, load_u32(rdram, p + node::kChildCount) - 1);
        if (load_u32(rdram, p + node::kFirstChild) == l) store_u32(rdram, p + node::kFirstChild, next);
        if (load_u32(rdram, p + node::kLastChild) == l) store_u32(rdram, p + node::kLastChild, prev);
    }
    store_u32(rdram, l + node::kNextSibling, 0);
    store_u32(rdram, l + node::kPrevSibling, 0);
    store_u32(rdram, l + node::kParent, 0);
    store_u32(rdram, l + node::kParent, h);
    const std::uint32_t last = load_u32(rdram, h + node::kLastChild);
    store_u32(rdram, l + node::kPrevSibling, last);
    // A carrier with a first child is taken to have a last child too, and the new node is linked
    // behind it. Children A, B become A, B, l. For an empty carrier the node becomes both first
    // and last.
    if (load_u32(rdram, h + node::kFirstChild) != 0)
        store_u32(rdram, last + node::kNextSibling, l);
    else
        store_u32(rdram, h + node::kFirstChild, l);
    store_u32(rdram, h + node::kLastChild, l);
    store_u32(rdram, h + node::kChildCount, load_u32(rdram, h + node::kChildCount) + 1);
}

// Hands node a1 of body a0 back to the scene root (not while the attachment is locked).
TARVO_FUNC(func_8007506C) {
    const std::uint32_t b = arg_u32(ctx, 0), l = arg_u32(ctx, 1);
    if (attach_locked(rdram, b)) return;
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, b + body::kAttachNode, 0);
    callv(rdram, ctx, func_8002909C, {l});
}

// Attaches node a1 of body a0 under carrier a2, then locks the attachment.
TARVO_FUNC(func_800750A0) {
    const std::uint32_t b = arg_u32(ctx, 0), l = arg_u32(ctx, 1), h = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80074F1C, {b, l, h});
    // The lock has to follow the attachment, because func_80074F1C refuses to work while the bit
    // is set. func_800750D4 removes the lock before it detaches for the same reason.
    store_u32(rdram, b + body::kModeFlags, mode_flags(rdram, b) | kAttachLocked);
}

// Unlocks the attachment of body a0, then detaches its node a1.
TARVO_FUNC(func_800750D4) {
    const std::uint32_t b = arg_u32(ctx, 0), l = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, b + body::kModeFlags, mode_flags(rdram, b) & ~kAttachLocked);
    callv(rdram, ctx, func_8007506C, {b, l});
}

// Carrier a0 with node a1: moves the bodies of the node's carrier-kind children by the carrier's
// motion (start copy a2, inverse a3).
TARVO_FUNC(func_80074CE0) {
    const std::uint32_t b = arg_u32(ctx, 0), n = arg_u32(ctx, 1), x = arg_u32(ctx, 2), y = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    for (std::uint32_t k = load_u32(rdram, n + node::kFirstChild); k != 0; k = load_u32(rdram, k + node::kNextSibling)) {
        // Children of another kind, without a body, or whose body is not of definition kind 1 are
        // passed over. The fifth argument is set in each round, right before the call that reads
        // it.
        if (load_u32(rdram, k + node::kKind) != node::kCarrierKind) continue;
        const std::uint32_t carried = callv(rdram, ctx, func_80031CBC, {k});
        if (carried == 0 || !stepped_def(rdram, ctx, carried)) continue;
        frame.set_arg(rdram, 4, b + body::kCur);
        callv(rdram, ctx, func_80075100, {carried, k, x, y});
    }
}

// ---------------------------------------------------------------------------------------
// Edge slide, up-axis alignment and the ceiling-clinging movement.

namespace {
float bits_f(std::uint32_t bits) { return std::bit_cast<float>(bits); }
}  // namespace

// Slides body a1 along the edge of the surface with normal A (a3) and the blocking surface with
// normal B (sp+0x10) by the displacement D (a2), with a small push away from B; the slide goes
// into the vector at a0 and onto cur.pos. The low byte of sp+0x18 fades a head-on first pass.
TARVO_FUNC(func_8006C070) {
    const std::uint32_t out = arg_u32(ctx, 0), b = arg_u32(ctx, 1);
    const Vec3 d = load_vec(rdram, arg_u32(ctx, 2)), a = load_vec(rdram, arg_u32(ctx, 3));
    const Vec3 bn = load_vec(rdram, arg_u32(rdram, ctx, 4));
    const bool flag = (arg_u32(rdram, ctx, 6) & 0xFF) != 0;
    StackFrame frame(ctx, 0x40);
    if (near_zero(d)) return store_vec(rdram, out, {0.0f, 0.0f, 0.0f});
    Vec3 c{a.y * bn.z - bn.y * a.z, bn.x * a.z - bn.z * a.x, bn.y * a.x - a.y * bn.x};
    // Parallel normals have no crease between them, so the slide is zero. In both early returns
    // cur.pos is left unchanged.
    if (near_zero(c)) return store_vec(rdram, out, {0.0f, 0.0f, 0.0f});
    const float lc = length(rdram, ctx, c);
    if (lc != 0.0f) c = {c.x / lc, c.y / lc, c.z / lc};
    // The displacement is projected onto the crease. For a floor (0, 0, 1) and a wall (1, 0, 0)
    // the crease is (0, 1, 0), so d = (-3, 4, 0) gives 4 and a slide of (0, 4, 0).
    float amount = dot(c, d);
    if (flag && load_u32(rdram, kContactPass) == 1) {
        const float ld = length(rdram, ctx, d);
        const Vec3 dh{d.x / ld, d.y / ld, d.z / ld};
        const float h = neg_s(dot(dh, bn));
        float sign = 0.0f;
        if (amount != 0.0f) sign = std::signbit(amount) ? -1.0f : 1.0f;
        // With the flag set, the first pass keeps the whole length of the move and takes just the
        // direction from the projection, so the body does not slow down at the crease.
        amount = sign * ld;
        // h is 1 for a move straight into the blocking surface. The divisor is 1 minus the
        // threshold of about 0.927, so the factor runs from 1 at the threshold down to 0 at h = 1.
        // With h = 0.96 about 0.55 of the slide is left.
        if (c_lt(bits_f(0x3F6D5BABu), h)) amount = amount * ((1.0f - h) / bits_f(0x3D9522A8u));
    }
    Vec3 o = scale(c, amount);
    // The push away from the blocking surface is a hundredth of the slide's length: 0.04 for the
    // slide of 4 above, giving (0.04, 4, 0). It keeps the next pass from starting in touch with
    // the same surface.
    const float push = length(rdram, ctx, o) * bits_f(0x3C23D70Au);
    o = {o.x + bn.x * push, o.y + bn.y * push, o.z + bn.z * push};
    store_vec(rdram, out, o);
    store_vec(rdram, b + body::kCurPos, add(load_vec(rdram, b + body::kCurPos), o));
}

// Row 1 of cur.rot of body a0 := v (a1); row 0 := row 1 x up, row 2 := row 0 x row 1 (not
// normalised); then the body's scale is applied again.
TARVO_FUNC(func_8006C6BC) {
    const std::uint32_t b = arg_u32(ctx, 0), v = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    // The rows are addresses inside cur, so the three stores below turn the body directly.
    const Rows rows = rot_rows(rdram, ctx, b + body::kCur);
    const Vec3 r1 = load_vec(rdram, v);
    store_vec(rdram, rows.r[1], r1);
    // For r1 = (0, 1, 0) this gives (1, 0, 0). The more r1 tilts toward the vertical, the shorter
    // the product gets, which is 0.6 long for r1 = (0, 0.6, 0.8).
    const Vec3 r0 = cross(r1, {0.0f, 0.0f, 1.0f});
    store_vec(rdram, rows.r[0], r0);
    store_vec(rdram, rows.r[2], cross(r0, r1));
    callv(rdram, ctx, func_800769AC, {b, b + body::kCur});
}

namespace {
constexpr std::uint32_t kLostHold = 0x10000, kCeilingMode = 0x10, kAuxWordCopy = 0x4000;

std::uint32_t contact_at(std::uint32_t base, std::int32_t i) { return base + kContactSize * static_cast<std::uint32_t>(i); }
bool live(const std::uint8_t* rdram, std::uint32_t c) { return load_u32(rdram, c + contact::kKind) != contact::kDiscarded; }
bool clingable(const std::uint8_t* rdram, std::uint32_t c) {
    const std::uint32_t sb = load_u32(rdram, c + contact::kShapeB);
    // Surface bit 0x20 marks what can be clung to. Together with 0x8000 it does not count here.
    return live(rdram, c) && surface_has(rdram, sb, 0x20u) && !surface_has(rdram, sb, 0x8000u);
}
// The body stops where it was this frame: velocity 0, the lost-hold bit unless it is a ceiling
// body already, and the aux word copy.
void stop_hold(std::uint8_t* rdram, std::uint32_t b) {
    // The position is the caller's business and has to be set before or after. The contact word is
    // taken from the previous update, so the output record goes on reporting the old hold.
    store_vec(rdram, b + body::kVelocity, {0.0f, 0.0f, 0.0f});
    const std::uint32_t state = state_flags(rdram, b);
    if ((state & kCeilingMode) == 0) store_u32(rdram, b + body::kStateFlags, state | kLostHold);
    if ((state & kAuxWordCopy) != 0) {
        const std::uint32_t x = load_u32(rdram, b + body::kAux);
        store_u32(rdram, x + 0x04, load_u32(rdram, x + 0x00));
    }
}
}  // namespace

// Movement along a ceiling (a0 = body, a1 = node, a2 = dt bits): the displacement along the
// ceiling, a probe along the ceiling normal, then a snap onto the surface found, an edge slide
// with a further pass, or the hold lost.
TARVO_FUNC(func_8006C95C) {
    const std::uint32_t b = arg_u32(ctx, 0), n = arg_u32(ctx, 1), dt = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x1D8);
    const std::uint32_t bt = frame.addr(0x20), probe_end = frame.addr(0x78), count_word = frame.addr(0xD0);
    const std::uint32_t o = frame.addr(0xD4), w = frame.addr(0xE0), dvec = frame.addr(0xEC), nvec = frame.addr(0xF8);
    tarvoed::xform::copy_words(rdram, bt, b + body::kCur, tarvoed::xform::kSize);
    tarvoed::xform::copy_words(rdram, probe_end, b + body::kCur, tarvoed::xform::kSize);
    const Vec3 prev = load_vec(rdram, b + body::kPrevPos);
    Vec3 d = sub(load_vec(rdram, b + body::kCurPos), prev);
    const std::uint32_t pass = load_u32(rdram, kContactPass) + 1;
    store_u32(rdram, kContactPass, pass);
    // The same limit of five passes as in the other moves. It ends the recursion that starts from
    // slide below, with the body at prev.pos.
    if (static_cast<std::int32_t>(pass) > 5) {
        store_vec(rdram, b + body::kCurPos, prev);
        store_vec(rdram, b + body::kVelocity, {0.0f, 0.0f, 0.0f});
        return;
    }
    // The probe reaches to both sides by the length of the move times a body field, and by at
    // least 0.45.
    float l = length(rdram, ctx, d) * load_f32(rdram, b + 0x14);
    if (c_lt(l, bits_f(0x3EE66666u))) l = bits_f(0x3EE66666u);
    const std::uint32_t x = load_u32(rdram, b + body::kAux);
    // The normal and point of the ceiling come from the slot 5 copy in the output record, so they
    // describe the ceiling of an earlier query until this one has found its own.
    Vec3 nrm = load_vec(rdram, x + 0xD4), ref = load_vec(rdram, x + 0xE0);
    // The part of the move along the ceiling normal is dropped, so the body travels along the
    // surface. The probe then runs against the normal, from the free side toward the ceiling.
    const Vec3 t = sub(d, scale(nrm, dot(d, nrm)));
    const Vec3 base = add(prev, t);
    store_vec(rdram, bt + tarvoed::xform::kPos, add(base, scale(nrm, l)));
    store_vec(rdram, probe_end + tarvoed::xform::kPos, sub(base, scale(nrm, l)));

    const std::uint32_t contacts = load_u32(rdram, kContactArray);
    const auto lose_hold = [&] {
        tarvoed::xform::copy_words(rdram, b + body::kCur, b + body::kPrev, tarvoed::xform::kSize);
        stop_hold(rdram, b);
    };
    frame.set_arg(rdram, 4, bt);
    frame.set_arg(rdram, 5, probe_end);
    frame.set_arg(rdram, 6, 1);
    if ((callv(rdram, ctx, func_800714E0, {count_word, contacts, b, n}) & 0xFF) == 0) return lose_hold();
    store_vec(rdram, dvec, d);
    callv(rdram, ctx, func_80076F70, {load_u32(rdram, count_word), contacts, b, dvec});
    const std::int32_t count = static_cast<std::int32_t>(load_u32(rdram, count_word));

    std::uint32_t cling = 0;
    bool non_weak = false;
    std::int32_t s = count;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t c = contact_at(contacts, i);
        // The first clingable contact that passes the ceiling test becomes cling, and the scan
        // goes on until a strong one is found. s ends one past that record, or at count if there
        // is none.
        if (!clingable(rdram, c) || !(callv(rdram, ctx, func_80075668, {b, c}) & 0xFF)) continue;
        if (cling == 0) cling = c;
        if (!weak_contact(rdram, c)) {
            non_weak = true;
            s = i + 1;
            break;
        }
    }
    if (cling != 0) {
        // From here on the plane of the contact found replaces the remembered one, also for the
        // search of the blocking contact.
        nrm = load_vec(rdram, cling + contact::kNormal);
        ref = load_vec(rdram, cling + contact::kPoint);
    }
    std::uint32_t block = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t c = contact_at(contacts, i);
        if (!live(rdram, c) || clingable(rdram, c)) continue;
        // A record blocks if its normal is more than about 45 degrees away from the ceiling's and
        // its point lies no more than 0.01 behind the ceiling plane. The first such record is
        // taken.
        if (c_lt(dot(load_vec(rdram, c + contact::kNormal), nrm), bits_f(0x3F34FDF4u)) &&
            c_lt(bits_f(0xBC23D70Au), dot(nrm, sub(load_vec(rdram, c + contact::kPoint), ref)))) {
            block = c;
            if (i + 1 > s) s = i + 1;
            break;
        }
    }
    frame.set_arg(rdram, 4, static_cast<std::uint32_t>(s - 1));
    callv(rdram, ctx, func_80071C78, {b, n, static_cast<std::uint32_t>(count), contacts});

    const auto slide = [&](bool pass_condition) {
        const float hit = load_f32(rdram, block + contact::kHitParam);
        // When the body did not overlap the block at the start, or while a held body is in its
        // first two passes, the slide starts from prev.pos. Otherwise the body is first pushed
        // out, and both the displacement and prev.pos are adjusted to the place reached.
        if (c_le(0.0f, hit) || (pass_condition && static_cast<std::int32_t>(load_u32(rdram, kContactPass)) < 3)) {
            store_vec(rdram, b + body::kCurPos, load_vec(rdram, b + body::kPrevPos));
        } else {
            frame.set_arg(rdram, 4, static_cast<std::uint32_t>(s));
            callv(rdram, ctx, func_8007276C, {w, b, static_cast<std::uint32_t>(count), contacts});
            const Vec3 cur = add(load_vec(rdram, probe_end + tarvoed::xform::kPos), load_vec(rdram, w));
            store_vec(rdram, b + body::kCurPos, cur);
            d = sub(d, sub(cur, load_vec(rdram, b + body::kPrevPos)));
            store_vec(rdram, b + body::kPrevPos, cur);
        }
        store_vec(rdram, dvec, d);
        store_vec(rdram, nvec, nrm);
        frame.set_arg(rdram, 4, block + contact::kNormal);
        frame.set_arg(rdram, 5, dt);
        frame.set_arg(rdram, 6, 0);
        callv(rdram, ctx, func_8006C070, {o, b, dvec, nvec});
        // The slide has been added to cur.pos, which was set equal to prev.pos, so the further
        // pass finds exactly the slide as its displacement. A slide of nearly zero ends the move
        // at prev.pos.
        if (near_zero(load_vec(rdram, o)))
            store_vec(rdram, b + body::kCurPos, load_vec(rdram, b + body::kPrevPos));
        else
            callv(rdram, ctx, func_8006C95C, {b, n, dt});
    };

    if (cling == 0) {
        if (block == 0) return lose_hold();
        slide(false);
    } else {
        // A weak contact with nothing blocking and no strong one may be the outer edge of the
        // ceiling. The contact itself is counted in same, so 1 means that no other record touches
        // that point. The body then stops instead of moving off the edge.
        if (weak_contact(rdram, cling) && block == 0 && !non_weak) {
            const Vec3 at = load_vec(rdram, cling + contact::kPoint);
            std::int32_t same = 0;
            for (std::int32_t i = 0; i < count; ++i) {
                const std::uint32_t c = contact_at(contacts, i);
                if (!live(rdram, c)) continue;
                const Vec3 p = load_vec(rdram, c + contact::kPoint);
                if (c_lt(abs_s(p.x - at.x), near_zero_bound()) && c_lt(abs_s(p.y - at.y), near_zero_bound()) &&
                    c_lt(abs_s(p.z - at.z), near_zero_bound()))
                    ++same;
            }
            if (same == 1 && (load_u32(rdram, cling + contact::kFlags) & 0x4) == 0) {
                store_vec(rdram, b + body::kCurPos, load_vec(rdram, b + body::kPrevPos));
                stop_hold(rdram, b);
                return;
            }
        }
        if (block != 0) {
            slide(true);
        } else {
            // The body is set against the ceiling by the contact's remainder, starting from the
            // probe end beyond it.
            store_vec(rdram, w, add(load_vec(rdram, probe_end + tarvoed::xform::kPos), load_vec(rdram, cling + contact::kRemaining)));
            callv(rdram, ctx, func_8007D0B8, {b + body::kCur, w});
        }
    }
    callv(rdram, ctx, func_800763F8, {b, dt});
}

// ---------------------------------------------------------------------------------------
// Ground following, the floor slide of skipped frames, and climbing.

namespace {
// The first move of a climb is kept in guest memory and not in the frame, because the recursive
// passes have to compare their slide with the move the climb began with.
constexpr std::uint32_t kWallNormalField = 0x1CC, kFloorNormalField = 0x1C0, kClimbFirstMove = 0x800DFD6Cu;
constexpr std::uint32_t kSixtyDegrees = 0x3F860A92u;

float game_sin(std::uint8_t* rdram, cpu_context* ctx, float x) {
    set_fpr_f32(ctx, 12, x);
    call_func(func_80003B30, rdram, ctx);
    return ret_f32(ctx);
}
float game_cos(std::uint8_t* rdram, cpu_context* ctx, float x) {
    set_fpr_f32(ctx, 12, x);
    call_func(func_80003660, rdram, ctx);
    return ret_f32(ctx);
}
Vec3 pos_of(const std::uint8_t* rdram, std::uint32_t t) { return load_vec(rdram, t + tarvoed::xform::kPos); }
void set_pos(std::uint8_t* rdram, std::uint32_t t, const Vec3& v) { store_vec(rdram, t + tarvoed::xform::kPos, v); }
// The probe from `top` to `bottom` (skip byte 1); v0 low byte of the query.
bool probe(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t count_word, std::uint32_t contacts,
           std::uint32_t b, std::uint32_t n, std::uint32_t top, std::uint32_t bottom) {
    frame.set_arg(rdram, 4, top);
    frame.set_arg(rdram, 5, bottom);
    frame.set_arg(rdram, 6, 1);
    return (callv(rdram, ctx, func_800714E0, {count_word, contacts, b, n}) & 0xFF) != 0;
}
void classify(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t b, std::uint32_t n, std::int32_t count,
              std::uint32_t records, std::int32_t limit) {
    frame.set_arg(rdram, 4, static_cast<std::uint32_t>(limit));
    callv(rdram, ctx, func_80071C78, {b, n, static_cast<std::uint32_t>(count), records});
}
}  // namespace

// Floor slide of a skipped frame (a0 = body, a1 = dt bits): the displacement loses its part
// along floor_normal; nothing at all happens while floor_normal is zero.
TARVO_FUNC(func_80070E3C) {
    const std::uint32_t b = arg_u32(ctx, 0), dt = arg_u32(ctx, 1);
    const Vec3 n = load_vec(rdram, b + kFloorNormalField);
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return;
    StackFrame frame(ctx, 0x30);
    const Vec3 prev = load_vec(rdram, b + body::kPrevPos);
    const Vec3 d = sub(load_vec(rdram, b + body::kCurPos), prev);
    // The product uses the stored normal and the subtraction its normalised form. For a normal (0,
    // 0, 1) a displacement of (3, 0, -4) becomes (3, 0, 0).
    const float k = dot(d, n);
    const float l = length(rdram, ctx, n);
    const Vec3 u{n.x / l, n.y / l, n.z / l};
    store_vec(rdram, b + body::kCurPos, add(prev, sub(d, scale(u, k))));
    callv(rdram, ctx, func_800763F8, {b, dt});
}

// Ground following (a0 = body, a1 = node, a2 = dt bits): a probe along the body's up axis
// through its new position; on ground the body is put onto it and turned to its normal.
TARVO_FUNC(func_80071014) {
    const std::uint32_t b = arg_u32(ctx, 0), n = arg_u32(ctx, 1), dt = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x120);
    const std::uint32_t top = frame.addr(0x20), bottom = frame.addr(0x78), count_word = frame.addr(0xD0), r = frame.addr(0xD4);
    tarvoed::xform::copy_words(rdram, top, b + body::kCur, tarvoed::xform::kSize);
    tarvoed::xform::copy_words(rdram, bottom, b + body::kCur, tarvoed::xform::kSize);
    const Vec3 cur = load_vec(rdram, b + body::kCurPos);
    const Vec3 d = sub(cur, load_vec(rdram, b + body::kPrevPos));
    Rows rows = rot_rows(rdram, ctx, b + body::kCur);
    const Vec3 up = load_vec(rdram, rows.r[2]);
    const float len = length(rdram, ctx, d);
    const float sn = game_sin(rdram, ctx, bits_f(kSixtyDegrees));
    const float cs = game_cos(rdram, ctx, bits_f(kSixtyDegrees));
    // The probe height is the travel times the tangent of 60 degrees, so ground rising or falling
    // up to that angle stays within reach: a travel of 1 gives about 1.73. The lower bound of 0.5
    // lets a resting body find its ground.
    float h = (len * sn) / cs;
    if (c_lt(h, 0.5f)) h = 0.5f;
    set_pos(rdram, top, add(cur, scale(up, h)));
    set_pos(rdram, bottom, sub(cur, scale(up, h)));
    const std::uint32_t contacts = load_u32(rdram, kContactArray);
    if (probe(rdram, ctx, frame, count_word, contacts, b, n, top, bottom)) {
        const std::int32_t count = static_cast<std::int32_t>(load_u32(rdram, count_word));
        frame.set_arg(rdram, 4, static_cast<std::uint32_t>(count));
        callv(rdram, ctx, func_8007276C, {r, b, static_cast<std::uint32_t>(count), contacts});
        // The push-out is added to the lower probe end, which places the body on the ground.
        // Without a hit cur.pos stays where the substeps left it.
        store_vec(rdram, b + body::kCurPos, add(pos_of(rdram, bottom), load_vec(rdram, r)));
        std::uint32_t c = 0;
        for (std::int32_t i = 0; i < count && c == 0; ++i)
            if (live(rdram, contact_at(contacts, i))) c = contact_at(contacts, i);
        // With every record discarded there is no ground normal to turn to.
        if (c != 0) {
            rows = rot_rows(rdram, ctx, b + body::kCur);
            // Row 2 becomes the ground normal while the heading is kept: t is the old direction of
            // row 0, row 1 is made perpendicular to it and the normal, and row 0 follows from
            // both. For an unturned body on level ground the three rows come out unchanged.
            const Vec3 t = cross(load_vec(rdram, rows.r[1]), load_vec(rdram, rows.r[2]));
            const Vec3 r2 = load_vec(rdram, c + contact::kNormal);
            const Vec3 r1 = cross(r2, t);
            store_vec(rdram, rows.r[2], r2);
            store_vec(rdram, rows.r[1], r1);
            store_vec(rdram, rows.r[0], cross(r1, r2));
            callv(rdram, ctx, func_800769AC, {b, b + body::kCur});
        }
        // The limit is the last index, so every live record is sorted into the slots.
        classify(rdram, ctx, frame, b, n, count, contacts, count - 1);
    }
    callv(rdram, ctx, func_800763F8, {b, dt});
}

namespace {
bool climbable(const std::uint8_t* rdram, std::uint32_t c) {
    const std::uint32_t sb = load_u32(rdram, c + contact::kShapeB);
    return surface_has(rdram, sb, 0x40u) && !surface_has(rdram, sb, 0x8000u);
}
bool wall_normal_test(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t b, std::uint32_t c) {
    return (callv(rdram, ctx, func_80075580, {b, c + contact::kNormal}) & 0xFF) != 0;
}
bool floor_normal_test(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t b, std::uint32_t c) {
    return (callv(rdram, ctx, func_8007560C, {b, c + contact::kNormal}) & 0xFF) != 0;
}
}  // namespace

// Climbing (a0 = body, a1 = node, a2 = dt bits): the move along the surface clung to, a probe
// along its normal, then attaching to a climbable wall, a slide along a crease with a further
// pass, or the move refused; the body is turned to the surface and its velocity set.
// The push-out call of the crease case is given a local vector in a0: the push-out routine
// writes its result there, which the crease step's own description leaves out.
TARVO_FUNC(func_8006D668) {
    const std::uint32_t b = arg_u32(ctx, 0), n = arg_u32(ctx, 1), dt = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x1A0);
    const std::uint32_t top = frame.addr(0x20), bottom = frame.addr(0x78), count_word = frame.addr(0xD0);
    const std::uint32_t mdir_vec = frame.addr(0xD4), dvec = frame.addr(0xE0), rvec = frame.addr(0xEC), svec = frame.addr(0xF8);
    const std::uint32_t target = frame.addr(0x104);
    const float sn = game_sin(rdram, ctx, bits_f(kSixtyDegrees));
    const float tan60 = sn / game_cos(rdram, ctx, bits_f(kSixtyDegrees));
    const std::uint32_t wall = b + kWallNormalField;
    // With state bit 0x10 the body is turned to the stored wall normal before anything is
    // measured, provided that the normal is not zero.
    if ((state_flags(rdram, b) & kCeilingMode) != 0) {
        const Vec3 wn = load_vec(rdram, wall);
        if (wn.x != 0.0f || wn.y != 0.0f || wn.z != 0.0f) callv(rdram, ctx, func_8006C6BC, {b, wall});
    }
    tarvoed::xform::copy_words(rdram, top, b + body::kCur, tarvoed::xform::kSize);
    tarvoed::xform::copy_words(rdram, bottom, b + body::kCur, tarvoed::xform::kSize);
    const Vec3 prev = load_vec(rdram, b + body::kPrevPos);
    Vec3 d = sub(load_vec(rdram, b + body::kCurPos), prev);
    const std::uint32_t pass = load_u32(rdram, kContactPass) + 1;
    store_u32(rdram, kContactPass, pass);
    if (static_cast<std::int32_t>(pass) > 5) {
        store_vec(rdram, b + body::kCurPos, prev);
        store_vec(rdram, b + body::kVelocity, {0.0f, 0.0f, 0.0f});
        return;
    }
    const Vec3 w = load_vec(rdram, wall);
    // The move loses its part along the wall normal, so the body stays on the surface it clings
    // to. The direction mdir stays zero for a move of nearly no length.
    const Vec3 m = sub(d, scale(w, dot(d, w)));
    if (pass == 1) store_vec(rdram, kClimbFirstMove, m);
    Vec3 mdir{0.0f, 0.0f, 0.0f};
    if (!near_zero(m)) {
        const float lm = length(rdram, ctx, m);
        mdir = {m.x / lm, m.y / lm, m.z / lm};
    }
    // With state bit 0x10 the probe reaches 0.75 to each side. Otherwise it is the travel times
    // the tangent of 60 degrees, with a minimum of 0.45.
    float h = bits_f(0x3F400000u);
    if ((state_flags(rdram, b) & kCeilingMode) == 0) {
        h = length(rdram, ctx, m) * tan60;
        if (c_lt(h, bits_f(0x3EE66666u))) h = bits_f(0x3EE66666u);
    }
    const Vec3 base = add(prev, m);
    set_pos(rdram, top, add(base, scale(w, h)));
    set_pos(rdram, bottom, sub(base, scale(w, h)));

    // Refusing puts the whole transform back to prev, clears the velocity, sets the lost-hold bit
    // and carries the old contact word over. It is used both when the probe finds nothing and when
    // nothing climbable is among the hits.
    const auto refuse = [&] {
        tarvoed::xform::copy_words(rdram, b + body::kCur, b + body::kPrev, tarvoed::xform::kSize);
        store_vec(rdram, b + body::kVelocity, {0.0f, 0.0f, 0.0f});
        const std::uint32_t state = state_flags(rdram, b) | kLostHold;
        store_u32(rdram, b + body::kStateFlags, state);
        if ((state & kAuxWordCopy) != 0) {
            const std::uint32_t x = load_u32(rdram, b + body::kAux);
            store_u32(rdram, x + 0x04, load_u32(rdram, x + 0x00));
        }
    };
    const std::uint32_t contacts = load_u32(rdram, kContactArray);
    if (!probe(rdram, ctx, frame, count_word, contacts, b, n, top, bottom)) return refuse();
    store_vec(rdram, mdir_vec, mdir);
    callv(rdram, ctx, func_800770F4, {load_u32(rdram, count_word), contacts, b, mdir_vec});
    const std::int32_t count = static_cast<std::int32_t>(load_u32(rdram, count_word));

    std::uint32_t attach = 0;
    for (std::int32_t i = 0; i < count && attach == 0; ++i) {
        const std::uint32_t c = contact_at(contacts, i);
        if (live(rdram, c) && climbable(rdram, c) && wall_normal_test(rdram, ctx, b, c)) attach = c;
    }
    std::int32_t floor_scan = count;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t c = contact_at(contacts, i);
        if (live(rdram, c) && floor_normal_test(rdram, ctx, b, c)) {
            // The first floor contact is sorted on its own, with count 1 and limit 0, so that it
            // reaches its slot even if the later call stops short of it.
            classify(rdram, ctx, frame, b, n, 1, c, 0);
            floor_scan = i + 1;
            break;
        }
    }
    std::uint32_t crease = 0;
    std::int32_t crease_scan = 0;
    if (attach != 0) {
        const Vec3 an = load_vec(rdram, attach + contact::kNormal), ap = load_vec(rdram, attach + contact::kPoint);
        float best = 0.0f;
        for (std::int32_t i = 0; i < count; ++i) {
            ++crease_scan;
            const std::uint32_t c = contact_at(contacts, i);
            if (!live(rdram, c)) continue;
            const Vec3 cn = load_vec(rdram, c + contact::kNormal);
            // A crease partner must have a normal more than about 45 degrees away from the wall's
            // and lie more than 0.1 in front of the wall plane. If such a record is climbable
            // itself the body can go on, so the search ends with no crease. Among the rest the one
            // facing most against the move is taken.
            if (!(c_lt(dot(cn, an), bits_f(0x3F34FDF4u)) && c_lt(bits_f(0x3DCCCCCDu), dot(sub(load_vec(rdram, c + contact::kPoint), ap), an))))
                continue;
            if (climbable(rdram, c)) {
                crease = 0;
                break;
            }
            const float facing = dot(mdir, cn);
            if (c_lt(facing, best)) {
                best = facing;
                crease = c;
            }
        }
    }
    const std::uint32_t state = state_flags(rdram, b);
    // Climbing down onto a floor: the body has an output record whose last contact word had no
    // floor bit, and the move leads downward. The first floor-like contact then ends the climb at
    // prev.pos with the hold released. func_8006EA80 and the others can take over from there in a
    // later update.
    if ((state & kAuxWordCopy) != 0 && (state & kCeilingMode) == 0 &&
        (load_u32(rdram, load_u32(rdram, b + body::kAux)) & 0x1) == 0 && c_lt(m.z, 0.0f)) {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint32_t c = contact_at(contacts, i);
            if (!live(rdram, c) || surface_has(rdram, load_u32(rdram, c + contact::kShapeB), 0x8000u)) continue;
            if (!floor_normal_test(rdram, ctx, b, c)) continue;
            store_vec(rdram, b + body::kCurPos, load_vec(rdram, b + body::kPrevPos));
            store_vec(rdram, b + body::kVelocity, {0.0f, 0.0f, 0.0f});
            store_u32(rdram, b + body::kStateFlags, state_flags(rdram, b) | kLostHold);
            classify(rdram, ctx, frame, b, n, count, contacts, crease_scan - 1);
            return;
        }
    }
    std::int32_t limit = floor_scan;
    // The larger of the two scan ends is used, so the sorting covers the records both searches
    // relied on.
    if (crease != 0 && crease_scan > limit) limit = crease_scan;
    classify(rdram, ctx, frame, b, n, count, contacts, limit - 1);
    if (attach == 0) return refuse();
    const Vec3 an = load_vec(rdram, attach + contact::kNormal);
    store_vec(rdram, wall, an);

    bool orient = true;
    if (crease == 0) {
        std::uint32_t x = attach;
        // If the wall contact is weak, the remainder of the first strong wall contact is used to
        // place the body, while the normal still comes from the climbable one.
        if (weak_contact(rdram, attach)) {
            for (std::int32_t i = 0; i < count; ++i) {
                const std::uint32_t c = contact_at(contacts, i);
                if (live(rdram, c) && wall_normal_test(rdram, ctx, b, c) && !weak_contact(rdram, c)) {
                    x = c;
                    break;
                }
            }
        }
        store_vec(rdram, target, add(pos_of(rdram, bottom), load_vec(rdram, x + contact::kRemaining)));
        callv(rdram, ctx, func_8007D0B8, {b + body::kCur, target});
    } else {
        Vec3 p = load_vec(rdram, b + body::kPrevPos);
        // The push-out is used only for a partner that already overlapped at the start, from the
        // third pass on or with state bit 0x10. Otherwise the slide starts from prev.pos.
        if (c_lt(load_f32(rdram, crease + contact::kHitParam), 0.0f) &&
            (static_cast<std::int32_t>(load_u32(rdram, kContactPass)) >= 3 || (state_flags(rdram, b) & kCeilingMode) != 0)) {
            frame.set_arg(rdram, 4, static_cast<std::uint32_t>(limit - 1));
            callv(rdram, ctx, func_8007276C, {rvec, b, static_cast<std::uint32_t>(count), contacts});
            Vec3 r = load_vec(rdram, rvec);
            // The push loses its part along the wall normal and gets the wall contact's remainder
            // instead, so the body keeps its distance to the wall. The displacement then loses the
            // way already covered.
            r = add(sub(r, scale(an, dot(r, an))), load_vec(rdram, attach + contact::kRemaining));
            p = add(pos_of(rdram, bottom), r);
            d = sub(d, sub(p, load_vec(rdram, b + body::kPrevPos)));
        }
        store_vec(rdram, b + body::kCurPos, p);
        store_vec(rdram, dvec, d);
        frame.set_arg(rdram, 4, crease + contact::kNormal);
        frame.set_arg(rdram, 5, dt);
        frame.set_arg(rdram, 6, 1);
        callv(rdram, ctx, func_8006C070, {svec, b, dvec, attach + contact::kNormal});
        const Vec3 sl = load_vec(rdram, svec);
        // A slide that turns back against the first move of the climb would make the body jitter
        // in a corner, so it is not followed by another pass. When a pass is made, it also turns
        // the body, and this level must not do it again with its older normal.
        if (!near_zero(sl) && c_le(0.0f, dot(sl, load_vec(rdram, kClimbFirstMove)))) {
            callv(rdram, ctx, func_8006D668, {b, n, dt});
            orient = false;
        }
    }
    // The body is turned only by a strong contact, since the normal of a weak one can change from
    // frame to frame, and only when row 1 of its rotation differs from the wall normal.
    if (orient && !weak_contact(rdram, attach) && !near_zero(sub(an, load_vec(rdram, b + body::kCurRot + 12))))
        callv(rdram, ctx, func_8006C6BC, {b, attach + contact::kNormal});
    callv(rdram, ctx, func_800763F8, {b, dt});
}
