// Translated game functions, file 34 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <cstdint>


#include "game_calls.hpp"
#include "game_transform.hpp"
using namespace tarvoed::xform;

// ---------------------------------------------------------------------------------------
// Transform records: the identity template, points and directions, inverses, composition,
// re-orthonormalisation and the accessors of position and axes.

namespace {
std::uint32_t kind_of(const std::uint8_t* rdram, std::uint32_t t) { return load_u32(rdram, t + kKind); }
std::uint32_t identity_template(const std::uint8_t* rdram) { return load_u32(rdram, kIdentityPtr); }

// A kind the routine has no case for is a fault of the game's data: stop at the routine.
[[noreturn]] void bad_kind(std::uint32_t routine) { break_at(routine); }

// (x² + y²) + z².
float length_sq(const Vec3& v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }

// Scales v by 1 / |v| unless its length is 0.0 (length through the game's square root).
Vec3 normalise(std::uint8_t* rdram, cpu_context* ctx, const Vec3& v) {
    set_fpr_f32(ctx, 12, length_sq(v));
    call_func(func_80003650, rdram, ctx);
    const float len = ret_f32(ctx);
    if (len == 0.0f) return v;
    const float r = 1.0f / len;
    return {v.x * r, v.y * r, v.z * r};
}
}  // namespace

// Creates the identity template: 88 zeroed bytes from the game heap, kind 1, identity
// matrices in both linear parts.
TARVO_FUNC(func_8007A8A0) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t t = callv(rdram, ctx, func_80080184, {kSize});
    store_u32(rdram, kIdentityPtr, t);
    store_u32(rdram, t + kKind, 1);
    for (std::uint32_t w = 4; w < kSize; w += 4) store_f32(rdram, t + w, 0.0f);
    for (std::uint32_t off : {0x10u, 0x20u, 0x30u, 0x34u, 0x44u, 0x54u}) store_f32(rdram, t + off, 1.0f);
}

TARVO_FUNC(func_8007A92C) { set_ret(ctx, identity_template(rdram)); }

// Sets a0 to identity (a copy of the template).
TARVO_FUNC(func_8007A938) { copy_words(rdram, arg_u32(ctx, 0), identity_template(rdram), kSize); }

// out (a0) = T (a1) applied to the point in (a2); out may be in.
TARVO_FUNC(func_8007A988) {
    const std::uint32_t out = arg_u32(ctx, 0), t = arg_u32(ctx, 1), in = arg_u32(ctx, 2);
    switch (kind_of(rdram, t)) {
    case 1: return copy_words(rdram, out, in, 12);
    case 2: return store_vec(rdram, out, add(load_vec(rdram, in), load_vec(rdram, t + kPos)));
    case 3: return store_vec(rdram, out, add(mul(load_mat(rdram, t + kRot), load_vec(rdram, in)), load_vec(rdram, t + kPos)));
    case 4:
        return store_vec(rdram, out, add(mul(load_mat(rdram, t + kRotAux), load_vec(rdram, in)), load_vec(rdram, t + kPos)));
    default: bad_kind(0x8007A988u);
    }
}

// out (a0) = the linear part of T (a1) applied to the direction in (a2).
TARVO_FUNC(func_8007AADC) {
    const std::uint32_t out = arg_u32(ctx, 0), t = arg_u32(ctx, 1), in = arg_u32(ctx, 2);
    switch (kind_of(rdram, t)) {
    case 1:
    case 2: return copy_words(rdram, out, in, 12);
    case 3: return store_vec(rdram, out, mul(load_mat(rdram, t + kRot), load_vec(rdram, in)));
    case 4: return store_vec(rdram, out, mul(load_mat(rdram, t + kRotAux), load_vec(rdram, in)));
    default: bad_kind(0x8007AADCu);
    }
}

// out (a0) = the rotation of T (a1) applied to in (a2); a kind-4 scale part is ignored.
TARVO_FUNC(func_8007ABC0) {
    const std::uint32_t out = arg_u32(ctx, 0), t = arg_u32(ctx, 1), in = arg_u32(ctx, 2);
    switch (kind_of(rdram, t)) {
    case 1:
    case 2: return copy_words(rdram, out, in, 12);
    case 3:
    case 4: return store_vec(rdram, out, mul(load_mat(rdram, t + kRot), load_vec(rdram, in)));
    default: bad_kind(0x8007ABC0u);
    }
}

namespace {
// The rigid inverse of in into out; every kind other than 1 and 2 inverts rot alone.
void rigid_inverse(std::uint8_t* rdram, std::uint32_t out, std::uint32_t in) {
    const std::uint32_t kind = kind_of(rdram, in);
    if (kind == 1) {
        if (out != in) copy_words(rdram, out, identity_template(rdram), kSize);
        return;
    }
    if (kind == 2) {
        store_vec(rdram, out + kPos, negate(load_vec(rdram, in + kPos)));
        if (out == in) return;
        const std::uint32_t id = identity_template(rdram);
        copy_words(rdram, out + kRot, id + kRot, kMatBytes);
        copy_words(rdram, out + kRotAux, id + kRot, kMatBytes);
        store_u32(rdram, out + kKind, 2);
        return;
    }
    const Vec3 minus_pos = negate(load_vec(rdram, in + kPos));
    const Mat3 rt = transpose(load_mat(rdram, in + kRot));
    store_mat(rdram, out + kRot, rt);
    store_mat(rdram, out + kRotAux, rt);
    store_vec(rdram, out + kPos, mul(rt, minus_pos));
    store_u32(rdram, out + kKind, 3);
}
}  // namespace

// out (a0) = the rigid inverse of in (a1): a kind-4 scale part is dropped (kind 3).
TARVO_FUNC(func_8007AC90) { rigid_inverse(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }

// out (a0) = the full inverse of in (a1). For a kind-4 input the cofactors of rot_aux are
// written into out while rot_aux is still being read, so out must be another record (all
// callers pass two); a singular rot_aux gives infinities, unchecked.
TARVO_FUNC(func_8007AF24) {
    const std::uint32_t out = arg_u32(ctx, 0), in = arg_u32(ctx, 1);
    if (kind_of(rdram, in) < 4) return rigid_inverse(rdram, out, in);
    store_mat(rdram, out + kRot, transpose(load_mat(rdram, in + kRot)));
    const std::uint32_t a = in + kRotAux, c = out + kRotAux;
    auto e = [&](int i) { return load_f32(rdram, a + 4 * static_cast<std::uint32_t>(i)); };
    auto put = [&](int i, float v) { store_f32(rdram, c + 4 * static_cast<std::uint32_t>(i), v); };
    put(0, e(4) * e(8) - e(5) * e(7));
    put(3, e(5) * e(6) - e(3) * e(8));
    put(6, e(3) * e(7) - e(4) * e(6));
    put(1, e(2) * e(7) - e(1) * e(8));
    put(2, e(1) * e(5) - e(2) * e(4));
    put(4, e(0) * e(8) - e(2) * e(6));
    put(5, e(2) * e(3) - e(0) * e(5));
    put(7, e(1) * e(6) - e(0) * e(7));
    put(8, e(0) * e(4) - e(1) * e(3));
    const float det = (e(0) * load_f32(rdram, c) + e(1) * load_f32(rdram, c + 12)) + e(2) * load_f32(rdram, c + 24);
    const float r = 1.0f / det;
    for (std::uint32_t i = 0; i < 9; ++i) store_f32(rdram, c + 4 * i, load_f32(rdram, c + 4 * i) * r);
    store_vec(rdram, out + kPos, mul(load_mat(rdram, c), negate(load_vec(rdram, in + kPos))));
    store_u32(rdram, out + kKind, 4);
}

// out (a0) = T1 (a1) applied after T2 (a2).
TARVO_FUNC(func_8007B4E4) {
    const std::uint32_t out = arg_u32(ctx, 0), t1 = arg_u32(ctx, 1), t2 = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t k1 = kind_of(rdram, t1), k2 = kind_of(rdram, t2);
    if (k1 == 1) return copy_words(rdram, out, t2, kSize);
    if (k2 == 1) return copy_words(rdram, out, t1, kSize);
    const bool temporary = out == t1 || out == t2;
    const std::uint32_t r = temporary ? frame.addr(0x08) : out;
    const std::uint32_t k = k1 > k2 ? k1 : k2;
    store_vec(rdram, r + kPos, add(mul(load_mat(rdram, t1 + kRotAux), load_vec(rdram, t2 + kPos)), load_vec(rdram, t1 + kPos)));
    store_mat(rdram, r + kRot, mul(load_mat(rdram, t1 + kRot), load_mat(rdram, t2 + kRot)));
    if (k < 4)
        copy_words(rdram, r + kRotAux, r + kRot, kMatBytes);
    else
        store_mat(rdram, r + kRotAux, mul(load_mat(rdram, t1 + kRotAux), load_mat(rdram, t2 + kRotAux)));
    if (temporary) copy_words(rdram, out, r, kSize);
    store_u32(rdram, out + kKind, k);
}

// Re-orthonormalises rot of a0 (y from z and x, both normalised, then z from x and y) and
// drops any scale part.
TARVO_FUNC(func_8007B25C) {
    const std::uint32_t t = arg_u32(ctx, 0);
    if (kind_of(rdram, t) < 3) return;
    StackFrame frame(ctx, 0x30);
    Vec3 x = load_vec(rdram, t + kRot);
    const Vec3 z0 = load_vec(rdram, t + kRot + 24);
    Vec3 y{z0.y * x.z - z0.z * x.y, z0.z * x.x - z0.x * x.z, z0.x * x.y - z0.y * x.x};
    x = normalise(rdram, ctx, x);
    y = normalise(rdram, ctx, y);
    const Vec3 z{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
    store_vec(rdram, t + kRot, x);
    store_vec(rdram, t + kRot + 12, y);
    store_vec(rdram, t + kRot + 24, z);
    copy_words(rdram, t + kRotAux, t + kRot, kMatBytes);
    store_u32(rdram, t + kKind, 3);
}

// The addresses of the three axes of rot of a0 into the words at a1, a2, a3.
TARVO_FUNC(func_8007CA00) {
    const std::uint32_t t = arg_u32(ctx, 0);
    store_u32(rdram, arg_u32(ctx, 1), t + kRot);
    store_u32(rdram, arg_u32(ctx, 2), t + kRot + 12);
    store_u32(rdram, arg_u32(ctx, 3), t + kRot + 24);
}

// The z axis of rot of a0 into a1.
TARVO_FUNC(func_8007C998) { copy_words(rdram, arg_u32(ctx, 1), arg_u32(ctx, 0) + kRot + 24, 12); }

// The axes of rot of a0 into a1, a2, a3.
TARVO_FUNC(func_8007C9B4) {
    const std::uint32_t t = arg_u32(ctx, 0);
    for (std::uint32_t i = 0; i < 3; ++i) copy_words(rdram, arg_u32(ctx, 1 + static_cast<int>(i)), t + kRot + 12 * i, 12);
}

// The axes of rot_aux of a0 into a1, a2, a3.
TARVO_FUNC(func_8007D018) {
    const std::uint32_t t = arg_u32(ctx, 0);
    for (std::uint32_t i = 0; i < 3; ++i) copy_words(rdram, arg_u32(ctx, 1 + static_cast<int>(i)), t + kRotAux + 12 * i, 12);
}

// pos of a0 = a1; an identity record becomes a translation.
TARVO_FUNC(func_8007D0B8) {
    const std::uint32_t t = arg_u32(ctx, 0);
    copy_words(rdram, t + kPos, arg_u32(ctx, 1), 12);
    if (kind_of(rdram, t) == 1) store_u32(rdram, t + kKind, 2);
}

// a1 = pos of a0.
TARVO_FUNC(func_8007D0EC) { copy_words(rdram, arg_u32(ctx, 1), arg_u32(ctx, 0) + kPos, 12); }

// ---------------------------------------------------------------------------------------
// Rotation and scale builders of transform records.

namespace {
// The rotation matrix of the quaternion (x, y, z, w), not normalised.
Mat3 quaternion_matrix(float x, float y, float z, float w) {
    const float x2 = x + x, y2 = y + y, z2 = z + z;
    return Mat3{{1.0f - (z * z2 + y * y2), y2 * x - w * z2, z2 * x + w * y2,
                 y2 * x + w * z2, 1.0f - (z * z2 + x2 * x), y * z2 - w * x2,
                 z2 * x - w * y2, y * z2 + w * x2, 1.0f - (x2 * x + y * y2)}};
}

float sine(std::uint8_t* rdram, cpu_context* ctx, float a) {
    set_fpr_f32(ctx, 12, a);
    call_func(func_80003B30, rdram, ctx);
    return ret_f32(ctx);
}
float cosine(std::uint8_t* rdram, cpu_context* ctx, float a) {
    set_fpr_f32(ctx, 12, a);
    call_func(func_80003660, rdram, ctx);
    return ret_f32(ctx);
}

// Rotates T about the axis by the angle (half-angle quaternion); with `with_pos` the
// position turns too. The matrix is built in place rather than through the quaternion
// routine: both give the same values in the same order.
void rotate_about(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t t, std::uint32_t axis_addr, float angle,
                  bool with_pos) {
    const float h = angle * 0.5f;
    const float s = sine(rdram, ctx, h);
    const float c = cosine(rdram, ctx, h);
    const Vec3 axis = load_vec(rdram, axis_addr);
    const Mat3 r = quaternion_matrix(s * axis.x, s * axis.y, s * axis.z, c);
    const std::uint32_t kind = kind_of(rdram, t);
    if (kind < 3)
        store_mat(rdram, t + kRot, r);
    else
        store_mat(rdram, t + kRot, mul(load_mat(rdram, t + kRot), r));
    if (kind < 4)
        copy_words(rdram, t + kRotAux, t + kRot, kMatBytes);
    else
        store_mat(rdram, t + kRotAux, mul(load_mat(rdram, t + kRotAux), r));
    if (with_pos) store_vec(rdram, t + kPos, mul(r, load_vec(rdram, t + kPos)));
    store_u32(rdram, t + kKind, kind > 3 ? kind : 3);
}

// Builds the axes X, Y, Z on the stack and hands them to the axis setter.
void set_axes(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t t, const Vec3& x, const Vec3& y,
              const Vec3& z) {
    const std::uint32_t ax = frame.addr(0x18), ay = frame.addr(0x24), az = frame.addr(0x30);
    store_vec(rdram, ax, x);
    store_vec(rdram, ay, y);
    store_vec(rdram, az, z);
    callv(rdram, ctx, func_8007C6D4, {t, ax, ay, az});
}
}  // namespace

// Nine floats at a0 = the rotation of the quaternion (a1, a2, a3, sp+0x10), passed as bits.
TARVO_FUNC(func_8007D1E4) {
    store_mat(rdram, arg_u32(ctx, 0),
              quaternion_matrix(arg_f32(rdram, ctx, 1), arg_f32(rdram, ctx, 2), arg_f32(rdram, ctx, 3), arg_f32(rdram, ctx, 4)));
}

// Rotates T (a0) about the axis a1 by the angle a2 (bits), its position included.
TARVO_FUNC(func_8007BAA4) {
    StackFrame frame(ctx, 0x80);
    rotate_about(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_f32(rdram, ctx, 2), true);
}

// Rotates T (a0) about the axis a1 by the angle a2 (bits) in its own frame; pos unchanged.
TARVO_FUNC(func_8007C064) {
    StackFrame frame(ctx, 0x80);
    rotate_about(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_f32(rdram, ctx, 2), false);
}

// rot of a0 = a turn about the x axis by the angle a1 (bits).
TARVO_FUNC(func_8007C5A4) {
    const std::uint32_t t = arg_u32(ctx, 0);
    const float angle = arg_f32(rdram, ctx, 1);
    StackFrame frame(ctx, 0x40);
    const float s = sine(rdram, ctx, angle);
    const float c = cosine(rdram, ctx, angle);
    set_axes(rdram, ctx, frame, t, {1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, neg_s(s), c});
}

// rot of a0 = a turn about the z axis by the angle a1 (bits).
TARVO_FUNC(func_8007C63C) {
    const std::uint32_t t = arg_u32(ctx, 0);
    const float angle = arg_f32(rdram, ctx, 1);
    StackFrame frame(ctx, 0x40);
    const float s = sine(rdram, ctx, angle);
    const float c = cosine(rdram, ctx, angle);
    set_axes(rdram, ctx, frame, t, {c, s, 0.0f}, {neg_s(s), c, 0.0f}, {0.0f, 0.0f, 1.0f});
}

// The scale part of T (a0) into S0, S1, S2 (a1, a2, a3): identity below kind 4, else
// rotᵀ x rot_aux.
TARVO_FUNC(func_8007CD58) {
    const std::uint32_t t = arg_u32(ctx, 0), s0 = arg_u32(ctx, 1), s1 = arg_u32(ctx, 2), s2 = arg_u32(ctx, 3);
    store_vec(rdram, s0, {1.0f, 0.0f, 0.0f});
    store_vec(rdram, s1, {0.0f, 1.0f, 0.0f});
    store_vec(rdram, s2, {0.0f, 0.0f, 1.0f});
    if (kind_of(rdram, t) < 4) return;
    const Mat3 r = load_mat(rdram, t + kRot), a = load_mat(rdram, t + kRotAux);
    float v[9];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            v[3 * j + i] = (r.m[3 * i] * a.m[3 * j] + r.m[3 * i + 1] * a.m[3 * j + 1]) + r.m[3 * i + 2] * a.m[3 * j + 2];
    store_vec(rdram, s0, {v[0], v[1], v[2]});
    store_vec(rdram, s1, {v[3], v[4], v[5]});
    store_vec(rdram, s2, {v[6], v[7], v[8]});
}

// Sets the scale part of T (a0) to S0, S1, S2 (a1, a2, a3); a diagonal within the game's
// tolerance of 1.0 makes the record rigid.
TARVO_FUNC(func_8007CA1C) {
    const std::uint32_t t = arg_u32(ctx, 0), s0 = arg_u32(ctx, 1), s1 = arg_u32(ctx, 2), s2 = arg_u32(ctx, 3);
    const double tol = load_f64(rdram, 0x800C7C50u);
    auto near_one = [&](std::uint32_t a) { return c_lt(cvt_d_s(abs_s(load_f32(rdram, a) - 1.0f)), tol); };
    if (near_one(s0) && near_one(s1 + 4) && near_one(s2 + 8)) {
        store_u32(rdram, t + kKind, 3);
        copy_words(rdram, t + kRotAux, t + kRot, kMatBytes);
        return;
    }
    const std::uint32_t kind = kind_of(rdram, t);
    const Vec3 a = load_vec(rdram, s0), b = load_vec(rdram, s1), c = load_vec(rdram, s2);
    if (kind == 1 || kind == 2) {
        store_mat(rdram, t + kRotAux, Mat3{{a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z}});
    } else {
        store_mat(rdram, t + kRotAux, mul(load_mat(rdram, t + kRot), Mat3{{a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z}}));
    }
    store_u32(rdram, t + kKind, 4);
}

// Uniform scale: rot_aux of a0 = rot·s (a1, bits); kind 4.
TARVO_FUNC(func_8007CF98) {
    const std::uint32_t t = arg_u32(ctx, 0);
    const float s = arg_f32(rdram, ctx, 1);
    for (std::uint32_t i = 0; i < 9; ++i) store_f32(rdram, t + kRotAux + 4 * i, load_f32(rdram, t + kRot + 4 * i) * s);
    store_u32(rdram, t + kKind, 4);
}

// rot_aux of a0 = the axes a1, a2, a3; kind 4.
TARVO_FUNC(func_8007D064) {
    const std::uint32_t t = arg_u32(ctx, 0);
    for (std::uint32_t i = 0; i < 3; ++i) copy_words(rdram, t + kRotAux + 12 * i, arg_u32(ctx, 1 + static_cast<int>(i)), 12);
    store_u32(rdram, t + kKind, 4);
}

// f0 = the largest scale factor of a0 (the longest axis of rot_aux); 1.0 below kind 4.
TARVO_FUNC(func_8007D108) {
    const std::uint32_t t = arg_u32(ctx, 0);
    if (kind_of(rdram, t) < 4) return set_ret_f32(ctx, 1.0f);
    StackFrame frame(ctx, 0x18);
    const float lx = length_sq(load_vec(rdram, t + kRotAux)), ly = length_sq(load_vec(rdram, t + kRotAux + 12));
    const float lz = length_sq(load_vec(rdram, t + kRotAux + 24));
    float m = c_lt(lx, ly) ? ly : lx;
    if (c_lt(m, lz)) m = lz;
    set_fpr_f32(ctx, 12, m);
    call_func(func_80003650, rdram, ctx);
}

// The shape of a shape record.
TARVO_FUNC(func_8007A88C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x04)); }

// ---------------------------------------------------------------------------------------
// Four-word and two-word records: accessors and the two-word creator.

TARVO_FUNC(func_8007A7BC) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0xC)); }

// v0 = word of record a1 chosen by the low byte of a0: 0, 1, 2, 3 pick the words at 0x4, 0x0,
// 0x8, 0xC; anything else gives 0.
TARVO_FUNC(func_8007A7C4) {
    const std::uint32_t index = arg_u32(ctx, 0) & 0xFF, record = arg_u32(ctx, 1);
    static constexpr std::uint32_t kOffsets[4] = {0x4, 0x0, 0x8, 0xC};
    set_ret(ctx, index < 4 ? load_u32(rdram, record + kOffsets[index]) : 0);
}

TARVO_FUNC(func_8007A828) { store_u32(rdram, arg_u32(ctx, 0) + 0x4, arg_u32(ctx, 1)); }
TARVO_FUNC(func_8007A830) { store_u32(rdram, arg_u32(ctx, 0) + 0x8, arg_u32(ctx, 1)); }
TARVO_FUNC(func_8007A838) { store_u32(rdram, arg_u32(ctx, 0) + 0x0, arg_u32(ctx, 1)); }
TARVO_FUNC(func_8007A840) { store_u32(rdram, arg_u32(ctx, 0) + 0xC, arg_u32(ctx, 1)); }

// Empty routine of the start-up sequence.
TARVO_FUNC(func_8007A850) {}

// v0 = a new two-word record, both words 0.
TARVO_FUNC(func_8007A860) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t record = callv(rdram, ctx, func_80080184, {8});
    store_u32(rdram, record + 0x0, 0);
    store_u32(rdram, record + 0x4, 0);
    set_ret(ctx, record);
}

TARVO_FUNC(func_8007A884) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x0)); }

// ---------------------------------------------------------------------------------------
// Registered variables: the registry heaps, entries, flag completion, registration, lookup,
// unregistering and the write-back of the saved copies.

#include "game_registry.hpp"

namespace {
using namespace tarvoed::registry;

// Creates registry heap `index` of `size` bytes: a linear heap (alignment 4, mode flags 13).
void create_var_heap(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t index, std::uint32_t size) {
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, 0);
    frame.set_arg(rdram, 5, 4);
    frame.set_arg(rdram, 6, 13);
    callv(rdram, ctx, func_8009A948, {index, var_id(rdram), var_table(rdram), size});
}

void select_var_heap(std::uint8_t* rdram, cpu_context* ctx) {
    callv(rdram, ctx, func_8009BE94, {var_id(rdram), load_u8(rdram, kVarHeapCurrent), 0});
}

// Takes entry e (whose predecessor is prev, 0 for the head) out of list L.
void unlink(std::uint8_t* rdram, std::uint32_t list, std::uint32_t prev, std::uint32_t e) {
    const std::uint32_t next = load_u32(rdram, e + kVarNext);
    if (prev == 0)
        store_u32(rdram, list, next);
    else
        store_u32(rdram, prev + kVarNext, next);
    if (load_u32(rdram, list + kListTail) == e) store_u32(rdram, list + kListTail, prev);
}
}  // namespace

// Set-up: the module id, its group of two registry heaps and an empty list.
TARVO_FUNC(func_8007D2D0) {
    StackFrame frame(ctx, 0x18);
    if (var_id(rdram) == 255) store_u8(rdram, kVarHeapModuleId, static_cast<std::uint8_t>(callv(rdram, ctx, func_80077E90, {})));
    callv(rdram, ctx, func_8009BFE0, {var_id(rdram), 2});
    store_u32(rdram, kVarList, 0);
    store_u32(rdram, kVarList + kListTail, 0);
}

TARVO_FUNC(func_8007D334) { create_var_heap(rdram, ctx, 0, arg_u32(ctx, 0)); }
TARVO_FUNC(func_8007D388) { create_var_heap(rdram, ctx, 1, arg_u32(ctx, 0)); }

// Forgets the registrations made in heap 1, then resets and releases that heap.
TARVO_FUNC(func_8007D3DC) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8007D4E4, {kVarList, 1});
    callv(rdram, ctx, func_8009ACCC, {1, var_id(rdram), var_table(rdram)});
}

TARVO_FUNC(func_8007D420) { store_u8(rdram, kVarHeapCurrent, 0); }

TARVO_FUNC(func_8007D42C) {
    store_u8(rdram, kVarHeapCurrent, 1);
    set_ret(ctx, 1);
}

// v0 = a zeroed entry from the current registry heap, tagged with that heap.
TARVO_FUNC(func_8007D440) {
    StackFrame frame(ctx, 0x20);
    select_var_heap(rdram, ctx);
    const std::uint32_t e = callv(rdram, ctx, func_8009AD04, {kVarSize, 0});
    if (e == 0) {
        // Fatal; nothing is written through the null entry.
        callv(rdram, ctx, func_80078054, {0});
        var_report(rdram, ctx, kErrNoRoom);
        return set_ret(ctx, 0);
    }
    callv(rdram, ctx, func_800162C0, {e, 0, kVarSize});
    store_u8(rdram, e + kVarHeap, load_u8(rdram, kVarHeapCurrent));
    set_ret(ctx, e);
}

// Unlinks from list a0 every entry made in registry heap a1, then resets that heap.
TARVO_FUNC(func_8007D4E4) {
    const std::uint32_t list = arg_u32(ctx, 0), heap = arg_u32(ctx, 1) & 0xFF;
    StackFrame frame(ctx, 0x20);
    std::uint32_t prev = 0;
    for (std::uint32_t e = load_u32(rdram, list); e != 0;) {
        const std::uint32_t next = load_u32(rdram, e + kVarNext);
        if (load_u8(rdram, e + kVarHeap) == heap)
            unlink(rdram, list, prev, e);
        else
            prev = e;
        e = next;
    }
    callv(rdram, ctx, func_8009ABDC, {heap, var_id(rdram), var_table(rdram)});
}

// v0 = the flag set a0 completed with the pair summaries 0x4 and 0x8; both bits of a pair,
// or a live-value bit with one of the callers' bits 0x02, 0x10, 0x20, stop the game.
TARVO_FUNC(func_8007D56C) {
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t s = f & kFlagMask;
    if ((f & 0xC0) == 0xC0 || (f & 0x300) == 0x300) {
        callv(rdram, ctx, func_80078054, {0});
        var_report(rdram, ctx, kErrBothOfPair);
    }
    std::uint32_t c = s;
    if ((s & 0xC0) != 0) c |= 0x4;
    if ((s & 0x300) != 0) c |= 0x8;
    if ((c & 0x280) != 0 && (c & 0x32) != 0) var_report(rdram, ctx, kErrLiveWithOwnBits);
    set_ret(ctx, c);
}

// v0 = the first entry of list a0 for address a1 with completed flags a2, or 0.
TARVO_FUNC(func_8007D63C) {
    const std::uint32_t list = arg_u32(ctx, 0), address = arg_u32(ctx, 1), c = arg_u32(ctx, 2);
    std::uint32_t e = load_u32(rdram, list);
    while (e != 0 && !(load_u32(rdram, e + kVarAddress) == address && (load_u16(rdram, e + kVarTypeFlags) & kFlagMask) == c))
        e = load_u32(rdram, e + kVarNext);
    set_ret(ctx, e);
}

// Unlinks the entry of address a1 with flags a2 from list a0; v0 = 1, or 0 when there is none.
// The entry's memory stays in its heap.
TARVO_FUNC(func_8007D67C) {
    const std::uint32_t list = arg_u32(ctx, 0), address = arg_u32(ctx, 1), f = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = callv(rdram, ctx, func_8007D56C, {f});
    std::uint32_t prev = 0;
    for (std::uint32_t e = load_u32(rdram, list); e != 0; prev = e, e = load_u32(rdram, e + kVarNext)) {
        if (load_u32(rdram, e + kVarAddress) == address && (load_u16(rdram, e + kVarTypeFlags) & kFlagMask) == c) {
            unlink(rdram, list, prev, e);
            return set_ret(ctx, 1);
        }
    }
    set_ret(ctx, 0);
}

// Registers the variable at a1 (a2 bytes, type a3, flags in the low halfword of sp+0x10) in
// list a0, or refreshes the saved copy of its entry. v0 = 1 for a known type, else 0.
TARVO_FUNC(func_8007D744) {
    const std::uint32_t list = arg_u32(ctx, 0), address = arg_u32(ctx, 1), n = arg_u32(ctx, 2), type = arg_u32(ctx, 3);
    const std::uint32_t f = arg_u32(rdram, ctx, 4) & 0xFFFF;
    StackFrame frame(ctx, 0x30);
    const std::uint32_t handle = frame.addr(0x18), base = frame.addr(0x1C);
    const std::uint32_t c = callv(rdram, ctx, func_8007D56C, {f});
    std::uint32_t e = callv(rdram, ctx, func_8007D63C, {list, address, c});
    if (e == 0) {
        e = callv(rdram, ctx, func_8007D440, {});
        store_u32(rdram, e + kVarNext, load_u32(rdram, list));
        store_u32(rdram, list, e);
        if (load_u32(rdram, list + kListTail) == 0) store_u32(rdram, list + kListTail, e);
    }
    store_u32(rdram, e + kVarAddress, address);
    const auto set_type = [&] { store_u16(rdram, e + kVarTypeFlags, static_cast<std::uint16_t>(c | type)); };
    switch (type) {
    case kTypeByte:
        set_type();
        store_u8(rdram, e + kVarSaved, load_u8(rdram, address));
        break;
    case kTypeHalf:
        set_type();
        store_u16(rdram, e + kVarSaved, load_u16(rdram, address));
        break;
    case kTypeWord:
        set_type();
        store_u32(rdram, e + kVarSaved, load_u32(rdram, address));
        break;
    case kTypeDouble:
        set_type();
        store_u32(rdram, e + kVarSaved, load_u32(rdram, address));
        store_u32(rdram, e + kVarExtra, load_u32(rdram, address + 4));
        break;
    case kTypeBlock:
        set_type();
        if (load_u32(rdram, e + kVarSaved) == 0) {
            select_var_heap(rdram, ctx);
            const std::uint32_t block = callv(rdram, ctx, func_8009AD04, {n, 0});
            if (block == 0) {
                store_u32(rdram, e + kVarSaved, 0);
                var_report(rdram, ctx, kErrNoRoom);
            } else {
                store_u32(rdram, e + kVarSaved, block);
                store_u32(rdram, e + kVarExtra, n);
            }
        }
        // A block variable keeps the size of its first registration.
        if (load_u32(rdram, e + kVarExtra) == n)
            callv(rdram, ctx, func_8000C12C, {load_u32(rdram, e + kVarSaved), address, n});
        else
            var_report(rdram, ctx, kErrSizeChanged);
        break;
    case kTypePointer: {
        set_type();
        const std::uint32_t p = load_u32(rdram, address);
        if (p == 0) {
            store_u16(rdram, e + kVarExtra, kNoHeap);
            store_u32(rdram, e + kVarSaved, 0);
            break;
        }
        callv(rdram, ctx, func_8009BCA0, {p, handle, base});
        const std::uint16_t h = load_u16(rdram, handle);
        store_u16(rdram, e + kVarExtra, h);
        store_u32(rdram, e + kVarSaved, h == kNoHeap ? p : p - load_u32(rdram, base));
        break;
    }
    default: return set_ret(ctx, 0);
    }
    set_ret(ctx, 1);
}

// Writes the saved copy of entry a0 back into its variable; v0 = 1, 0 for an unknown type.
TARVO_FUNC(func_8007D9E4) {
    const std::uint32_t e = arg_u32(ctx, 0);
    const std::uint32_t address = load_u32(rdram, e + kVarAddress);
    StackFrame frame(ctx, 0x18);
    switch (load_u16(rdram, e + kVarTypeFlags) & kTypeMask) {
    case kTypeWord: store_u32(rdram, address, load_u32(rdram, e + kVarSaved)); break;
    case kTypeHalf: store_u16(rdram, address, load_u16(rdram, e + kVarSaved)); break;
    case kTypeByte: store_u8(rdram, address, load_u8(rdram, e + kVarSaved)); break;
    case kTypeDouble:
        store_u32(rdram, address, load_u32(rdram, e + kVarSaved));
        store_u32(rdram, address + 4, load_u32(rdram, e + kVarExtra));
        break;
    case kTypeBlock:
        callv(rdram, ctx, func_8000C12C, {address, load_u32(rdram, e + kVarSaved), load_u32(rdram, e + kVarExtra)});
        break;
    case kTypePointer: {
        const std::uint16_t h = load_u16(rdram, e + kVarExtra);
        if (h == kNoHeap) {
            store_u32(rdram, address, load_u32(rdram, e + kVarSaved));
        } else {
            const std::uint32_t heap_base = callv(rdram, ctx, func_8009BDA0, {h});
            store_u32(rdram, address, heap_base + load_u32(rdram, e + kVarSaved));
        }
        break;
    }
    default: return set_ret(ctx, 0);
    }
    set_ret(ctx, 1);
}

// ---------------------------------------------------------------------------------------
// Sets the axes of T's (a0) rotation to a1, a2, a3. Kinds 1 to 3 become rigid (kind 3, the full
// linear part equal to the rotation); any other kind keeps its scale part, read before the
// rotation changes, and its kind.
TARVO_FUNC(func_8007C6D4) {
    const std::uint32_t t = arg_u32(ctx, 0), x = arg_u32(ctx, 1), y = arg_u32(ctx, 2), z = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x50);
    const Vec3 a = load_vec(rdram, x), b = load_vec(rdram, y), c = load_vec(rdram, z);
    const Mat3 rot{{a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z}};
    const std::uint32_t kind = kind_of(rdram, t);
    if (kind >= 1 && kind <= 3) {
        store_mat(rdram, t + kRot, rot);
        store_mat(rdram, t + kRotAux, rot);
        store_u32(rdram, t + kKind, 3);
        return;
    }
    const std::uint32_t s0 = frame.addr(0x18), s1 = frame.addr(0x24), s2 = frame.addr(0x30);
    callv(rdram, ctx, func_8007CD58, {t, s0, s1, s2});
    const Vec3 p = load_vec(rdram, s0), q = load_vec(rdram, s1), r = load_vec(rdram, s2);
    store_mat(rdram, t + kRot, rot);
    store_mat(rdram, t + kRotAux, mul(rot, Mat3{{p.x, p.y, p.z, q.x, q.y, q.z, r.x, r.y, r.z}}));
}
