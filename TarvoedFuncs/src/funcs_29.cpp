// Translated game functions, file 29 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

#include "game_collision.hpp"
#include "game_physics.hpp"
#include "game_props.hpp"
#include "game_script.hpp"

// ---------------------------------------------------------------------------------------
// Value conditions (continued): a0 = owner, a1 = first operand token, a2 = the result word;
// v0 = the token after the operands consumed.

// 19: the operand is an object that is present (its record exists and bit 0 of its byte +0x25
// is clear); 20: the operand is not 0; 21: the operand is not -1; any other id: 0.
TARVO_FUNC(func_8005C754) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    const std::uint32_t id = command_id(rdram, ops);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t value = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t v = load_u32(rdram, value + kValueX);
    std::uint32_t truth = 0;
    if (id == 20) {
        truth = v != 0;
    } else if (id == 21) {
        truth = v != 0xFFFFFFFFu;
    } else if (id == 19 && v != 0) {
        const std::uint32_t options = load_u32(rdram, v + kInfoOptions);
        truth = options != 0 && (load_u8(rdram, options + 0x25) & 1u) == 0;
    }
    store_u32(rdram, result, truth);
    set_ret(ctx, next);
}

// 1 when each component of the vector operand is below 0.00001 in magnitude.
TARVO_FUNC(func_8005CCB8) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t value = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const float bound = std::bit_cast<float>(0x3727C5ACu);
    const Vec3 v = load_vec(rdram, value);
    store_u32(rdram, result, c_lt(abs_s(v.x), bound) && c_lt(abs_s(v.y), bound) && c_lt(abs_s(v.z), bound));
    set_ret(ctx, next);
}

// The word of an audio setting query, stored as the truth word. The query takes no arguments;
// a0..a2 reach it as this handler received them.
TARVO_FUNC(func_8005D0A0) {
    const std::uint32_t ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    call_func(func_800A62C0, rdram, ctx);
    store_u32(rdram, result, ret_u32(ctx));
    set_ret(ctx, ops);
}

// The same with the second query.
TARVO_FUNC(func_8005D0D8) {
    const std::uint32_t ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    call_func(func_800A62DC, rdram, ctx);
    store_u32(rdram, result, ret_u32(ctx));
    set_ret(ctx, ops);
}

// A global flag: 1 unless the word at 0x8001A1B0 is 300 or the byte at 0x800C3D63 is 1; in
// those cases 1 when that byte is 2, else the byte at 0x800C3D6C.
TARVO_FUNC(func_8005D110) {
    const std::uint32_t result = arg_u32(ctx, 2);
    const std::int8_t mode = load_s8(rdram, 0x800C3D63u);
    const bool f = load_u32(rdram, 0x8001A1B0u) == 300 || mode == 1;
    std::uint32_t truth = 1;
    if (f) truth = mode == 2 ? 1u : load_u8(rdram, 0x800C3D6Cu);
    store_u32(rdram, result, truth);
    set_ret(ctx, arg_u32(ctx, 1));
}

// Always true.
TARVO_FUNC(func_8005D164) {
    store_u32(rdram, arg_u32(ctx, 2), 1);
    set_ret(ctx, arg_u32(ctx, 1));
}

// ---------------------------------------------------------------------------------------
// Property table accessors (a0 = the index, kept; no bounds check) and property callbacks
// (a0 = object, a1 = the value to fill; v0 = status, 1 = success).

namespace props = tarvoed::props;

TARVO_FUNC(func_8005D180) { set_ret(ctx, props::table_word(rdram, props::kValueTypes, arg_u32(ctx, 0), 0x04)); }
TARVO_FUNC(func_8005D19C) { set_ret(ctx, props::table_word(rdram, props::kValueTypes, arg_u32(ctx, 0), 0x08)); }
TARVO_FUNC(func_8005D1B8) { set_ret(ctx, props::table_word(rdram, props::kPropertyKinds, arg_u32(ctx, 0), 0x00)); }
TARVO_FUNC(func_8005D1D4) { set_ret(ctx, props::table_word(rdram, props::kPropertyKinds, arg_u32(ctx, 0), 0x04)); }
TARVO_FUNC(func_8005D1F0) { set_ret(ctx, props::table_word(rdram, props::kPropertyKinds, arg_u32(ctx, 0), 0x08)); }

// A property that cannot be read or written: failure, nothing written.
TARVO_FUNC(func_8005D210) { set_ret(ctx, 0); }

// The position of the object's world transform, tag 21.
TARVO_FUNC(func_8005D218) {
    using namespace tarvoed::script;
    const std::uint32_t object = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    const std::uint32_t t = load_u32(rdram, object + kObjWorld);
    store_u32(rdram, value + kValueX, load_u32(rdram, t + 0x04));
    store_u32(rdram, value + kValueY, load_u32(rdram, t + 0x08));
    store_u32(rdram, value + kValueZ, load_u32(rdram, t + 0x0C));
    store_u32(rdram, value + kValueTag, kTagVector);
    set_ret(ctx, 1);
}

namespace {
namespace prop_callbacks {
// The object_body behind the object's body cell, or 0 without a cell or a body.
std::uint32_t body_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t object) {
    const std::uint32_t cell = load_u32(rdram, load_u32(rdram, object + tarvoed::script::kObjInfo) + tarvoed::script::kInfoBody);
    return cell != 0 ? callv(rdram, ctx, func_80031C94, {cell}) : 0u;
}
// The body vector the callbacks read (object_body +0x3C, three floats).
constexpr std::uint32_t kBodyVector = tarvoed::physics::body::kVelocity;
}  // namespace prop_callbacks
}  // namespace

// The vector at +0x3C of the object's body (zero without a body), tag 21.
TARVO_FUNC(func_8005D24C) {
    using namespace tarvoed::script;
    const std::uint32_t object = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    store_u32(rdram, value + kValueTag, kTagVector);
    const std::uint32_t body = prop_callbacks::body_of(rdram, ctx, object);
    for (std::uint32_t i = 0; i < 12; i += 4)
        store_u32(rdram, value + i, body != 0 ? load_u32(rdram, body + prop_callbacks::kBodyVector + i) : 0u);
    set_ret(ctx, 1);
}

// The length of that vector (0.0 without a body), tag 8.
TARVO_FUNC(func_8005D2C8) {
    using namespace tarvoed::script;
    const std::uint32_t object = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    store_u32(rdram, value + kValueTag, kTagFloat);
    const std::uint32_t body = prop_callbacks::body_of(rdram, ctx, object);
    float len = 0.0f;
    if (body != 0) {
        const Vec3 v = load_vec(rdram, body + prop_callbacks::kBodyVector);
        len = game_sqrt(rdram, ctx, (v.y * v.y + v.x * v.x) + v.z * v.z);
    }
    store_f32(rdram, value + kValueX, len);
    set_ret(ctx, 1);
}

// ---------------------------------------------------------------------------------------
// Collision geometry: quadratic roots, box tests and outcodes, segments and moving points
// against boxes, triangle tests, sphere sweeps, cones. Vectors are passed as the console
// addresses of three floats; a radius in an integer register holds the bits of a float.

namespace {
namespace geometry {
namespace col = tarvoed::collision;
using col::Vec3;

inline float comp(const std::uint8_t* rdram, std::uint32_t v, int k) { return load_f32(rdram, v + 4u * static_cast<std::uint32_t>(k)); }
// Outcode bit of a face: even bits are min faces, odd bits max faces; the axis is bit / 2.
inline int face_axis(int bit) { return bit >> 1; }
inline std::uint32_t face_plane_source(int bit, std::uint32_t min, std::uint32_t max) { return (bit & 1) ? max : min; }
// The point where the motion P + tD lies on the face's plane: the plane value copied exactly on
// the face's axis, P.j + t * D.j on the others.
inline void store_crossing(std::uint8_t* rdram, std::uint32_t out, std::uint32_t p, std::uint32_t d, int axis,
                           std::uint32_t plane_word, float t) {
    for (int j = 0; j < 3; ++j) {
        const std::uint32_t at = out + 4u * static_cast<std::uint32_t>(j);
        if (j == axis) store_u32(rdram, at, plane_word);
        else store_f32(rdram, at, comp(rdram, p, j) + t * comp(rdram, d, j));
    }
}
// The inside test of a face's two cross axes: y and z for x faces, x and z for y faces, x and
// y for z faces.
inline TranslatedFunc cross_axes_test(int axis) {
    return axis == 0 ? func_8005D880 : axis == 1 ? func_8005D8E8 : func_8005D818;
}
// P + t*D, component by component.
inline Vec3 along(const Vec3& p, float t, const Vec3& d) { return {p.x + t * d.x, p.y + t * d.y, p.z + t * d.z}; }
// The ordered interval of a motion from `start` by `delta` on one axis.
struct Interval {
    float lo, hi;
};
inline Interval motion_interval(float start, float end, float delta) {
    return delta > 0.0f ? Interval{start, end} : Interval{end, start};
}
inline float axis_of(const Vec3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }
// Calls the quadratic solver with A, B, C and the two root slots.
inline std::uint32_t solve_quadratic(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, float a, float b, float c,
                                     std::uint32_t root1, std::uint32_t root2) {
    set_fpr_f32(ctx, 12, a);
    set_fpr_f32(ctx, 14, b);
    frame.set_arg(rdram, 4, root2);
    set_reg(ctx, a2, col::bits_of(c));
    set_reg(ctx, a3, root1);
    call_func(func_8005D360, rdram, ctx);
    return ret_u32(ctx);
}
inline constexpr std::uint32_t kReportFile = 0x800C73DCu;
}  // namespace geometry
}  // namespace

// Real roots of A t^2 + B t + C (f12, f14, a2 as float bits) into the slots at a3 and sp+0x10;
// v0 = how many were written.
TARVO_FUNC(func_8005D360) {
    using tarvoed::collision::f32_bits;
    const float a = f12_f32(ctx), b = f14_f32(ctx), c = f32_bits(arg_u32(ctx, 2));
    const std::uint32_t root1 = arg_u32(ctx, 3), root2 = arg_u32(rdram, ctx, 4);
    if (!(a == 0.0f)) {
        const float disc = b * b - (c * a) * f32_bits(0x40800000u);
        if (disc > 0.0f) {
            const float s = tarvoed::script::game_sqrt(rdram, ctx, disc);
            const float inv = 1.0f / (a * 2.0f);
            store_f32(rdram, root1, (s - b) * inv);
            store_f32(rdram, root2, (neg_s(b) - s) * inv);
            return set_ret(ctx, 2);
        }
        if (disc == 0.0f) {
            store_f32(rdram, root1, neg_s(b / (a * 2.0f)));
            return set_ret(ctx, 1);
        }
        return set_ret(ctx, 0);
    }
    if (!(b == 0.0f)) {
        store_f32(rdram, root1, neg_s(c / b));
        return set_ret(ctx, 1);
    }
    set_ret(ctx, 0);
}

// Closed box (a0, a1) against closed box (a2, a3): v0 = 1 when they overlap or touch.
TARVO_FUNC(func_8005D4E8) {
    using geometry::comp;
    const std::uint32_t amin = arg_u32(ctx, 0), amax = arg_u32(ctx, 1), bmin = arg_u32(ctx, 2), bmax = arg_u32(ctx, 3);
    for (int k = 0; k < 3; ++k) {
        const float lo = comp(rdram, amin, k) > comp(rdram, bmin, k) ? comp(rdram, amin, k) : comp(rdram, bmin, k);
        const float hi = comp(rdram, bmax, k) <= comp(rdram, amax, k) ? comp(rdram, bmax, k) : comp(rdram, amax, k);
        if (lo > hi) return set_ret(ctx, 0);
    }
    set_ret(ctx, 1);
}

// Sphere (centre a0, radius a1) against the box (a2, a3): v0 = 1 when r^2 exceeds the squared
// distance from the centre to the box (touching does not count).
TARVO_FUNC(func_8005D610) {
    using geometry::comp;
    const std::uint32_t c = arg_u32(ctx, 0), min = arg_u32(ctx, 2), max = arg_u32(ctx, 3);
    const float r = tarvoed::collision::f32_bits(arg_u32(ctx, 1));
    float d = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float p = comp(rdram, c, k);
        if (p < comp(rdram, min, k)) {
            const float e = p - comp(rdram, min, k);
            d = d + e * e;
        } else if (p > comp(rdram, max, k)) {
            const float e = p - comp(rdram, max, k);
            d = d + e * e;
        }
    }
    set_ret(ctx, r * r > d ? 1 : 0);
}

// Sphere (a0, a1) against sphere (a2, a3): v0 = 1 when (r1 + r2)^2 reaches the squared distance.
TARVO_FUNC(func_8005D6FC) {
    namespace col = tarvoed::collision;
    const col::Vec3 d = col::sub(col::load_vec(rdram, arg_u32(ctx, 0)), col::load_vec(rdram, arg_u32(ctx, 2)));
    const float rs = col::f32_bits(arg_u32(ctx, 1)) + col::f32_bits(arg_u32(ctx, 3));
    set_ret(ctx, rs * rs >= col::dot(d, d) ? 1 : 0);
}

// Face outcode of the point a0 against the box (a1, a2): per axis the below-min bit, or else the
// above-max bit (x 0x01/0x02, y 0x04/0x08, z 0x10/0x20).
TARVO_FUNC(func_8005D764) {
    using geometry::comp;
    const std::uint32_t p = arg_u32(ctx, 0), min = arg_u32(ctx, 1), max = arg_u32(ctx, 2);
    std::uint32_t code = 0;
    for (int k = 0; k < 3; ++k) {
        if (comp(rdram, p, k) < comp(rdram, min, k)) code |= 1u << (2 * k);
        else if (comp(rdram, p, k) > comp(rdram, max, k)) code |= 2u << (2 * k);
    }
    set_ret(ctx, code);
}

namespace {
namespace geometry {
// v0 = 1 when the point a0 lies within [a1, a2] on each axis of `mask` (bit k for axis k).
inline void inside_on(std::uint8_t* rdram, cpu_context* ctx, unsigned mask) {
    const std::uint32_t p = arg_u32(ctx, 0), min = arg_u32(ctx, 1), max = arg_u32(ctx, 2);
    for (int k = 0; k < 3; ++k) {
        if ((mask & (1u << k)) == 0) continue;
        if (comp(rdram, p, k) < comp(rdram, min, k) || comp(rdram, p, k) > comp(rdram, max, k)) return set_ret(ctx, 0);
    }
    set_ret(ctx, 1);
}
}  // namespace geometry
}  // namespace

// Point a0 inside the box (a1, a2) on x and y / y and z / x and z / all three (inclusive).
TARVO_FUNC(func_8005D818) { geometry::inside_on(rdram, ctx, 0b011); }
TARVO_FUNC(func_8005D880) { geometry::inside_on(rdram, ctx, 0b110); }
TARVO_FUNC(func_8005D8E8) { geometry::inside_on(rdram, ctx, 0b101); }
TARVO_FUNC(func_8005D950) { geometry::inside_on(rdram, ctx, 0b111); }

// Edge outcode of the point P (a0) for the box with corners B (a1) and C (a2), weights W+ (a3)
// and W- (sp+0x10): one bit per edge plane, set when the corner terms sum below the point terms.
TARVO_FUNC(func_8005D9E4) {
    using geometry::comp;
    const std::uint32_t p = arg_u32(ctx, 0), b = arg_u32(ctx, 1), c = arg_u32(ctx, 2), wp = arg_u32(ctx, 3),
                        wm = arg_u32(rdram, ctx, 4);
    float pp[3], pm[3], cp[3], cm[3];
    for (int k = 0; k < 3; ++k) {
        pp[k] = comp(rdram, p, k) * comp(rdram, wp, k);
        pm[k] = comp(rdram, p, k) * comp(rdram, wm, k);
        cp[k] = comp(rdram, c, k) * comp(rdram, wp, k);
        cm[k] = comp(rdram, b, k) * comp(rdram, wm, k);
    }
    // Edges in bit order: axis pair and signs (true = plus).
    struct Edge {
        int k, l;
        bool sk, sl;
    };
    static constexpr Edge kEdges[12] = {{0, 1, true, true},  {0, 1, true, false},  {0, 1, false, true},  {0, 1, false, false},
                                        {0, 2, true, true},  {0, 2, true, false},  {0, 2, false, true},  {0, 2, false, false},
                                        {1, 2, true, true},  {1, 2, true, false},  {1, 2, false, true},  {1, 2, false, false}};
    std::uint32_t code = 0;
    for (int i = 0; i < 12; ++i) {
        const Edge& e = kEdges[i];
        const float corner = (e.sk ? cp[e.k] : cm[e.k]) + (e.sl ? cp[e.l] : cm[e.l]);
        const float point = (e.sk ? pp[e.k] : pm[e.k]) + (e.sl ? pp[e.l] : pm[e.l]);
        // The game's test of edge 8 is true when unordered; the others are false then.
        const bool set = i == 8 ? !(corner >= point) : corner < point;
        if (set) code |= 1u << i;
    }
    set_ret(ctx, code);
}

// The first face of the mask (sp+0x14, bits 0x01..0x20 in order) whose crossing point of the
// motion from P (a0) by D (a2) lies on the face of the box (a3, sp+0x10); the point goes to
// sp+0x18. v0 = 1 hit, 0 none (a1 is not read).
TARVO_FUNC(func_8005DC44) {
    // argcheck: unused a1
    const std::uint32_t p = arg_u32(ctx, 0), d = arg_u32(ctx, 2), min = arg_u32(ctx, 3), max = arg_u32(rdram, ctx, 4),
                        mask = arg_u32(rdram, ctx, 5), out = arg_u32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x20);
    for (int bit = 0; bit < 6; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        const int k = geometry::face_axis(bit);
        const std::uint32_t plane_at = geometry::face_plane_source(bit, min, max) + 4u * static_cast<std::uint32_t>(k);
        const float t = (load_f32(rdram, plane_at) - geometry::comp(rdram, p, k)) / geometry::comp(rdram, d, k);
        geometry::store_crossing(rdram, out, p, d, k, load_u32(rdram, plane_at), t);
        if (callv(rdram, ctx, geometry::cross_axes_test(k), {out, min, max}) != 0) return set_ret(ctx, 1);
    }
    set_ret(ctx, 0);
}

// Entry of the segment P (a0) to E (a1), D = E - P (a2), into the box (a3, sp+0x10) from
// outside through a face of P's outcode: t to sp+0x14, point to sp+0x18, the face normal to
// sp+0x1C. v0 = 1 / 0; a start inside the box writes nothing.
TARVO_FUNC(func_8005DF0C) {
    const std::uint32_t p = arg_u32(ctx, 0), e = arg_u32(ctx, 1), d = arg_u32(ctx, 2), min = arg_u32(ctx, 3),
                        max = arg_u32(rdram, ctx, 4), out_t = arg_u32(rdram, ctx, 5), out_point = arg_u32(rdram, ctx, 6),
                        out_normal = arg_u32(rdram, ctx, 7);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t o1 = callv(rdram, ctx, func_8005D764, {p, min, max});
    if (o1 == 0) return set_ret(ctx, 0);
    const std::uint32_t o2 = callv(rdram, ctx, func_8005D764, {e, min, max});
    if ((o1 & o2) != 0) return set_ret(ctx, 0);
    for (int bit = 0; bit < 6; ++bit) {
        if ((o1 & (1u << bit)) == 0) continue;
        const int k = geometry::face_axis(bit);
        const std::uint32_t plane_at = geometry::face_plane_source(bit, min, max) + 4u * static_cast<std::uint32_t>(k);
        const float t = (load_f32(rdram, plane_at) - geometry::comp(rdram, p, k)) / geometry::comp(rdram, d, k);
        store_f32(rdram, out_t, t);
        geometry::store_crossing(rdram, out_point, p, d, k, load_u32(rdram, plane_at), t);
        if (callv(rdram, ctx, geometry::cross_axes_test(k), {out_point, min, max}) != 0) {
            tarvoed::xform::copy_words(rdram, out_normal, tarvoed::collision::kBoxFaceNormals + 12u * static_cast<std::uint32_t>(bit), 12);
            return set_ret(ctx, 1);
        }
    }
    set_ret(ctx, 0);
}

// Where P (a0) + t (sp+0x10) * D (a1) lies on the two axes other than the letter at sp+0x14
// ('X', 'Y', 'Z') against the box (a2, a3): 0 past the box, 2 not yet at it, 1 within both.
// Another letter is reported and answers 0 (the game's callers pass only the three).
TARVO_FUNC(func_8005E358) {
    const std::uint32_t p = arg_u32(ctx, 0), d = arg_u32(ctx, 1), min = arg_u32(ctx, 2), max = arg_u32(ctx, 3);
    const float t = arg_f32(rdram, ctx, 4);
    const std::uint32_t letter = arg_u32(rdram, ctx, 5) & 0xFF;
    int axes[2];
    switch (letter) {
        case 'X': axes[0] = 1, axes[1] = 2; break;
        case 'Y': axes[0] = 0, axes[1] = 2; break;
        case 'Z': axes[0] = 0, axes[1] = 1; break;
        default: {
            StackFrame frame(ctx, 0x18);
            callv(rdram, ctx, func_800047A0, {0x800C73D8u, geometry::kReportFile, 1233});
            return set_ret(ctx, 0);
        }
    }
    for (const int u : axes) {
        const float q = geometry::comp(rdram, p, u) + t * geometry::comp(rdram, d, u);
        if (geometry::comp(rdram, d, u) > 0.0f) {
            if (q > geometry::comp(rdram, max, u)) return set_ret(ctx, 0);
            if (q < geometry::comp(rdram, min, u)) return set_ret(ctx, 2);
        } else {
            if (q < geometry::comp(rdram, min, u)) return set_ret(ctx, 0);
            if (q > geometry::comp(rdram, max, u)) return set_ret(ctx, 2);
        }
    }
    set_ret(ctx, 1);
}

// Whether the point moving from P (a0) by D (a1), 0 <= s <= 1, reaches the box (a2, a3); the
// time goes to the word at sp+0x10 (0 = not wanted): 0.0 from inside, 1.0 when only the end
// lies inside, else the entry time. v0 = 1 / 0.
TARVO_FUNC(func_8005E5CC) {
    namespace col = tarvoed::collision;
    using geometry::comp;
    const std::uint32_t p = arg_u32(ctx, 0), d = arg_u32(ctx, 1), min = arg_u32(ctx, 2), max = arg_u32(ctx, 3),
                        given = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t end = frame.addr(0x20), out = given != 0 ? given : frame.addr(0x30);
    const std::uint32_t o1 = callv(rdram, ctx, func_8005D764, {p, min, max});
    if (o1 == 0) {
        store_f32(rdram, out, 0.0f);
        return set_ret(ctx, 1);
    }
    col::store_vec(rdram, end, col::add(col::load_vec(rdram, p), col::load_vec(rdram, d)));
    const std::uint32_t o2 = callv(rdram, ctx, func_8005D764, {end, min, max});
    if (o2 == 0) {
        store_u32(rdram, out, 0x3F800000u);
        return set_ret(ctx, 1);
    }
    if ((o1 & o2) != 0) return set_ret(ctx, 0);
    // Only one axis involved: the motion crosses that slab.
    const std::uint32_t h = o1 | o2;
    int slab = -1;
    if ((h & 0x0F) == 0) slab = 2;
    else if ((h & 0x33) == 0) slab = 1;
    else if ((h & 0x3C) == 0) slab = 0;
    if (slab >= 0) {
        if (given != 0) {
            const std::uint32_t f = (o1 & (1u << (2 * slab))) ? min : max;
            store_f32(rdram, out, (comp(rdram, f, slab) - comp(rdram, p, slab)) / comp(rdram, d, slab));
        }
        return set_ret(ctx, 1);
    }
    // Report arguments of the two sign checks per face: message of a wrong D sign and its line,
    // message of a wrong distance sign and its line.
    struct Check {
        std::uint32_t d_msg, d_line, n_msg, n_line;
    };
    static constexpr Check kChecks[6] = {{0x800C73E8u, 1447, 0x800C740Cu, 1448}, {0x800C7428u, 1462, 0x800C7448u, 1463},
                                         {0x800C7460u, 1477, 0x800C740Cu, 1478}, {0x800C7484u, 1492, 0x800C7448u, 1493},
                                         {0x800C74A4u, 1507, 0x800C740Cu, 1508}, {0x800C74C8u, 1522, 0x800C7448u, 1523}};
    static constexpr std::uint32_t kLetters[3] = {'X', 'Y', 'Z'};
    for (int bit = 0; bit < 6; ++bit) {
        if ((o1 & (1u << bit)) == 0) continue;
        const int k = geometry::face_axis(bit);
        const bool max_face = (bit & 1) != 0;
        const float dk = comp(rdram, d, k);
        if (max_face ? dk >= 0.0f : dk <= 0.0f)
            callv(rdram, ctx, func_800047A0, {kChecks[bit].d_msg, geometry::kReportFile, kChecks[bit].d_line});
        const float num = comp(rdram, geometry::face_plane_source(bit, min, max), k) - comp(rdram, p, k);
        store_f32(rdram, out, num);
        if (max_face ? num >= 0.0f : num <= 0.0f)
            callv(rdram, ctx, func_800047A0, {kChecks[bit].n_msg, geometry::kReportFile, kChecks[bit].n_line});
        const float t = num / comp(rdram, d, k);
        store_f32(rdram, out, t);
        frame.set_arg(rdram, 4, col::bits_of(t));
        frame.set_arg(rdram, 5, kLetters[k]);
        const std::uint32_t r = callv(rdram, ctx, func_8005E358, {p, d, min, max});
        if (r == 0 || r == 1) return set_ret(ctx, r);
    }
    set_ret(ctx, 0);
}

// Point Q (a0) inside the triangle V0, V1, V2 (a1..a3) with normal N (sp+0x10), projected onto
// the coordinate plane of N's dominant component (z, then x, else the zx plane).
TARVO_FUNC(func_8005EC28) {
    namespace col = tarvoed::collision;
    const col::Vec3 q = col::load_vec(rdram, arg_u32(ctx, 0));
    const col::Vec3 a = col::sub(col::load_vec(rdram, arg_u32(ctx, 1)), q), b = col::sub(col::load_vec(rdram, arg_u32(ctx, 2)), q),
                    c = col::sub(col::load_vec(rdram, arg_u32(ctx, 3)), q);
    const col::Vec3 n = col::load_vec(rdram, arg_u32(rdram, ctx, 4));
    const float threshold = col::f32_bits(0x3F13CD3Au);
    int u, v;
    float dominant;
    if (abs_s(n.z) >= threshold) u = 0, v = 1, dominant = n.z;
    else if (abs_s(n.x) >= threshold) u = 1, v = 2, dominant = n.x;
    else u = 2, v = 0, dominant = n.y;
    using geometry::axis_of;
    const float k1 = axis_of(a, u) * axis_of(b, v) - axis_of(a, v) * axis_of(b, u);
    const float k2 = axis_of(b, u) * axis_of(c, v) - axis_of(b, v) * axis_of(c, u);
    const float k3 = axis_of(a, v) * axis_of(c, u) - axis_of(a, u) * axis_of(c, v);
    const bool front = dominant >= 0.0f;
    for (const float k : {k1, k2, k3})
        if (front ? !(k >= 0.0f) : !(k < 0.0f)) return set_ret(ctx, 0);
    set_ret(ctx, 1);
}

// Cheap rejection of the segment P (a0) to P + D (a1) against the triangle V0, V1, V2 (a2, a3,
// sp+0x10): v0 = 0 when their coordinate intervals are apart on an axis, else 1.
TARVO_FUNC(func_8005EF90) {
    namespace col = tarvoed::collision;
    using geometry::axis_of;
    const col::Vec3 p = col::load_vec(rdram, arg_u32(ctx, 0)), d = col::load_vec(rdram, arg_u32(ctx, 1));
    const col::Vec3 v[3] = {col::load_vec(rdram, arg_u32(ctx, 2)), col::load_vec(rdram, arg_u32(ctx, 3)),
                            col::load_vec(rdram, arg_u32(rdram, ctx, 4))};
    const col::Vec3 e = col::add(p, d);
    for (int k = 0; k < 3; ++k) {
        const geometry::Interval s = geometry::motion_interval(axis_of(p, k), axis_of(e, k), axis_of(d, k));
        float lo = axis_of(v[0], k), hi = lo;
        for (int i = 1; i < 3; ++i) {
            const float x = axis_of(v[i], k);
            if (x < lo) lo = x;
            if (x > hi) hi = x;
        }
        if (s.lo > hi || s.hi < lo) return set_ret(ctx, 0);
    }
    set_ret(ctx, 1);
}

namespace {
namespace geometry {
// The triangle arguments shared by the three plane tests: P, D, V0, V1 in a0..a3, V2 and N on
// the stack, the plane constant d after them.
struct TriangleArgs {
    std::uint32_t p, d, v0, v1, v2, n;
    float plane;
};
inline TriangleArgs triangle_args(const std::uint8_t* rdram, const cpu_context* ctx) {
    return {arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3), arg_u32(rdram, ctx, 4), arg_u32(rdram, ctx, 5),
            arg_f32(rdram, ctx, 6)};
}
inline bool intervals_meet(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, const TriangleArgs& t) {
    frame.set_arg(rdram, 4, t.v2);
    return callv(rdram, ctx, func_8005EF90, {t.p, t.d, t.v0, t.v1}) != 0;
}
inline bool inside_triangle(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t q, const TriangleArgs& t) {
    frame.set_arg(rdram, 4, t.n);
    return callv(rdram, ctx, func_8005EC28, {q, t.v0, t.v1, t.v2}) != 0;
}
}  // namespace geometry
}  // namespace

// The segment P + tD enters the triangle through its front, 0 < t < 1: t to sp+0x1C (on a
// hit), the crossing point to sp+0x20 (once computed). v0 = 1 / 0.
TARVO_FUNC(func_8005F308) {
    namespace col = tarvoed::collision;
    const geometry::TriangleArgs a = geometry::triangle_args(rdram, ctx);
    const std::uint32_t out_t = arg_u32(rdram, ctx, 7), out_point = arg_u32(rdram, ctx, 8);
    StackFrame frame(ctx, 0x20);
    if (!geometry::intervals_meet(rdram, ctx, frame, a)) return set_ret(ctx, 0);
    const col::Vec3 n = col::load_vec(rdram, a.n), p = col::load_vec(rdram, a.p), d = col::load_vec(rdram, a.d);
    const float den = col::dot(n, d);
    if (den >= 0.0f) return set_ret(ctx, 0);
    const float num = col::dot(n, p) + a.plane;
    if (num <= 0.0f) return set_ret(ctx, 0);
    if (neg_s(den) <= num) return set_ret(ctx, 0);
    const float t = neg_s(num / den);
    col::store_vec(rdram, out_point, geometry::along(p, t, d));
    if (!geometry::inside_triangle(rdram, ctx, frame, out_point, a)) return set_ret(ctx, 0);
    store_f32(rdram, out_t, t);
    set_ret(ctx, 1);
}

// As the front-entry test, with the caller's N.D (sp+0x1C) and a resting contact: a start within
// 0.001 of the plane while approaching it faster than 0.001 hits at t = 0 at P. Outputs t at
// sp+0x20, point at sp+0x24.
TARVO_FUNC(func_8005F4C4) {
    namespace col = tarvoed::collision;
    const geometry::TriangleArgs a = geometry::triangle_args(rdram, ctx);
    const float den = arg_f32(rdram, ctx, 7);
    const std::uint32_t out_t = arg_u32(rdram, ctx, 8), out_point = arg_u32(rdram, ctx, 9);
    StackFrame frame(ctx, 0x20);
    if (!geometry::intervals_meet(rdram, ctx, frame, a)) return set_ret(ctx, 0);
    const col::Vec3 n = col::load_vec(rdram, a.n), p = col::load_vec(rdram, a.p), d = col::load_vec(rdram, a.d);
    const float g = col::dot(n, p) + a.plane;
    if (abs_s(g) < col::f32_bits(0x3A83126Fu) && den < col::f32_bits(0xBA83126Fu)) {
        store_f32(rdram, out_t, 0.0f);
        tarvoed::xform::copy_words(rdram, out_point, a.p, 12);
        return set_ret(ctx, 1);
    }
    if (g < 0.0f) return set_ret(ctx, 0);
    if (neg_s(den) <= g) return set_ret(ctx, 0);
    const float t = neg_s(g / den);
    col::store_vec(rdram, out_point, geometry::along(p, t, d));
    if (!geometry::inside_triangle(rdram, ctx, frame, out_point, a)) return set_ret(ctx, 0);
    store_f32(rdram, out_t, t);
    set_ret(ctx, 1);
}

// The segment P + tD, 0 <= t <= 1, meets the triangle from its front. v0 = 1 / 0, no outputs.
TARVO_FUNC(func_8005F6D0) {
    namespace col = tarvoed::collision;
    const geometry::TriangleArgs a = geometry::triangle_args(rdram, ctx);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t q = frame.addr(0x18);
    if (!geometry::intervals_meet(rdram, ctx, frame, a)) return set_ret(ctx, 0);
    const col::Vec3 n = col::load_vec(rdram, a.n), p = col::load_vec(rdram, a.p), d = col::load_vec(rdram, a.d);
    const float den = col::dot(n, d);
    if (den >= 0.0f) return set_ret(ctx, 0);
    const float t = neg_s((col::dot(n, p) + a.plane) / den);
    if (!(t >= 0.0f && t <= 1.0f)) return set_ret(ctx, 0);
    col::store_vec(rdram, q, geometry::along(p, t, d));
    set_ret(ctx, geometry::inside_triangle(rdram, ctx, frame, q, a) ? 1 : 0);
}

// Triangle V0, V1, V2 (a0..a2) with normal N (a3) against the box (sp+0x10, sp+0x14): vertex
// outcodes, edge outcodes, the triangle's edges against the faces, then the box's four main
// diagonals against the triangle. A point found by an edge or a diagonal goes to sp+0x18
// (0 = not wanted). v0 = 1 / 0.
TARVO_FUNC(func_8005F874) {
    namespace col = tarvoed::collision;
    const std::uint32_t v[3] = {arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2)};
    const std::uint32_t n_at = arg_u32(ctx, 3), min = arg_u32(rdram, ctx, 4), max = arg_u32(rdram, ctx, 5),
                        given = arg_u32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x70);
    const std::uint32_t size = frame.addr(0x20), neg_size = frame.addr(0x2C), delta = frame.addr(0x38),
                        local_point = frame.addr(0x44);
    std::uint32_t o[3];
    for (int i = 0; i < 3; ++i) {
        o[i] = callv(rdram, ctx, func_8005D764, {v[i], min, max});
        if (o[i] == 0) return set_ret(ctx, 1);
    }
    if ((o[0] & o[1] & o[2]) != 0) return set_ret(ctx, 0);
    const col::Vec3 lo = col::load_vec(rdram, min), hi = col::load_vec(rdram, max);
    const col::Vec3 s = col::sub(hi, lo);
    col::store_vec(rdram, size, s);
    col::store_vec(rdram, neg_size, tarvoed::xform::negate(s));
    for (int i = 0; i < 3; ++i) {
        frame.set_arg(rdram, 4, neg_size);
        o[i] |= callv(rdram, ctx, func_8005D9E4, {v[i], min, max, size}) << 8;
    }
    if ((o[0] & o[1] & o[2]) != 0) return set_ret(ctx, 0);
    const std::uint32_t out = given != 0 ? given : local_point;
    static constexpr int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& e : kEdges) {
        const std::uint32_t oa = o[e[0]], ob = o[e[1]];
        if ((oa & ob) != 0) continue;
        col::store_vec(rdram, delta, col::sub(col::load_vec(rdram, v[e[1]]), col::load_vec(rdram, v[e[0]])));
        frame.set_arg(rdram, 4, max);
        frame.set_arg(rdram, 5, oa | ob);
        frame.set_arg(rdram, 6, out);
        if (callv(rdram, ctx, func_8005DC44, {v[e[0]], v[e[1]], delta, min}) != 0) return set_ret(ctx, 1);
    }
    const col::Vec3 n = col::load_vec(rdram, n_at), v0 = col::load_vec(rdram, v[0]);
    const float e = col::dot(n, v0);
    const col::Vec3 starts[4] = {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}};
    const col::Vec3 dirs[4] = {{s.x, s.y, s.z}, {s.x, neg_s(s.y), s.z}, {s.x, s.y, neg_s(s.z)}, {s.x, neg_s(s.y), neg_s(s.z)}};
    for (int i = 0; i < 4; ++i) {
        const float den = col::dot(n, dirs[i]);
        if (den == 0.0f) continue;
        const float t = neg_s((col::dot(n, starts[i]) + neg_s(e)) / den);
        if (!(t >= 0.0f && t <= 1.0f)) continue;
        col::store_vec(rdram, out, geometry::along(starts[i], t, dirs[i]));
        frame.set_arg(rdram, 4, n_at);
        if (callv(rdram, ctx, func_8005EC28, {out, v[0], v[1], v[2]}) != 0) return set_ret(ctx, 1);
    }
    set_ret(ctx, 0);
}

// Point A (a0) within radius a2 of point B (a1), touching included.
TARVO_FUNC(func_80060070) {
    namespace col = tarvoed::collision;
    const col::Vec3 d = col::sub(col::load_vec(rdram, arg_u32(ctx, 0)), col::load_vec(rdram, arg_u32(ctx, 1)));
    const float r = col::f32_bits(arg_u32(ctx, 2));
    set_ret(ctx, r * r >= col::dot(d, d) ? 1 : 0);
}

namespace {
namespace geometry {
// Per axis, the interval of rel to end (ordered by the sign of d) meets [-r, r].
inline bool within_slabs(const Vec3& rel, const Vec3& end, const Vec3& d, float r) {
    for (int k = 0; k < 3; ++k) {
        const Interval i = motion_interval(axis_of(rel, k), axis_of(end, k), axis_of(d, k));
        if (i.lo > r || i.hi < neg_s(r)) return false;
    }
    return true;
}
}  // namespace geometry
}  // namespace

// Per-axis rejection of a centre moving from C1 (a0) by D (a1) against C2 (a2) within R (a3).
TARVO_FUNC(func_800600D4) {
    namespace col = tarvoed::collision;
    const col::Vec3 d = col::load_vec(rdram, arg_u32(ctx, 1));
    const col::Vec3 rel = col::sub(col::load_vec(rdram, arg_u32(ctx, 0)), col::load_vec(rdram, arg_u32(ctx, 2)));
    set_ret(ctx, geometry::within_slabs(rel, col::add(rel, d), d, col::f32_bits(arg_u32(ctx, 3))) ? 1 : 0);
}

// First time, 0 <= t <= 1, at which the centre moving from C1 (a0) by D (a1) comes within R (a3)
// of C2 (a2): t to sp+0x10, the centre then to sp+0x14, the unit normal at C2 to sp+0x18.
TARVO_FUNC(func_80060294) {
    namespace col = tarvoed::collision;
    const std::uint32_t c1_at = arg_u32(ctx, 0), d_at = arg_u32(ctx, 1), c2_at = arg_u32(ctx, 2), r_bits = arg_u32(ctx, 3);
    const std::uint32_t out_t = arg_u32(rdram, ctx, 4), out_centre = arg_u32(rdram, ctx, 5), out_normal = arg_u32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t root1 = frame.addr(0x18), root2 = frame.addr(0x1C);
    if (callv(rdram, ctx, func_800600D4, {c1_at, d_at, c2_at, r_bits}) == 0) return set_ret(ctx, 0);
    const col::Vec3 c1 = col::load_vec(rdram, c1_at), d = col::load_vec(rdram, d_at), c2 = col::load_vec(rdram, c2_at);
    const float r = col::f32_bits(r_bits);
    const col::Vec3 rel = col::sub(c1, c2);
    const std::uint32_t n = geometry::solve_quadratic(rdram, ctx, frame, col::dot(d, d), 2.0f * col::dot(d, rel),
                                                      col::dot(rel, rel) - r * r, root1, root2);
    float t;
    if (n == 2) {
        const float x = load_f32(rdram, root1), y = load_f32(rdram, root2);
        t = x < y ? x : y;
    } else if (n == 1) {
        t = load_f32(rdram, root1);
    } else {
        return set_ret(ctx, 0);
    }
    if (!(t >= 0.0f && t <= 1.0f)) return set_ret(ctx, 0);
    store_f32(rdram, out_t, t);
    const col::Vec3 contact = geometry::along(c1, t, d);
    col::store_vec(rdram, out_centre, contact);
    col::store_vec(rdram, out_normal, col::scale(col::sub(contact, c2), 1.0f / r));
    set_ret(ctx, 1);
}

// The segment P (a0) to P + D (a1) meets the sphere C (a2), R (a3): either end inside, or the
// nearest approach within the segment and closer than R.
TARVO_FUNC(func_80060568) {
    namespace col = tarvoed::collision;
    const col::Vec3 d = col::load_vec(rdram, arg_u32(ctx, 1));
    const col::Vec3 rel = col::sub(col::load_vec(rdram, arg_u32(ctx, 0)), col::load_vec(rdram, arg_u32(ctx, 2)));
    const col::Vec3 end = col::add(rel, d);
    const float r = col::f32_bits(arg_u32(ctx, 3)), rr = r * r;
    if (rr >= col::dot(end, end)) return set_ret(ctx, 1);
    if (col::dot(rel, rel) <= rr) return set_ret(ctx, 1);
    if (!geometry::within_slabs(rel, end, d, r)) return set_ret(ctx, 0);
    const float k = col::dot(rel, d);
    if (k > 0.0f) return set_ret(ctx, 0);
    const float dd = col::dot(d, d);
    if (dd < neg_s(k)) return set_ret(ctx, 0);
    const float m = dd * rr;
    const float c1 = rel.x * d.y - rel.y * d.x, c2 = rel.x * d.z - d.x * rel.z, c3 = rel.y * d.z - rel.z * d.y;
    float sum = c1 * c1;
    if (sum >= m) return set_ret(ctx, 0);
    sum = sum + c2 * c2;
    if (sum >= m) return set_ret(ctx, 0);
    sum = sum + c3 * c3;
    set_ret(ctx, m > sum ? 1 : 0);
}

// A sphere of radius R (sp+0x10) moving from P (a0) by D (a1) against the side of the capsule
// axis Q (a2) to Q + E (a3): t to sp+0x14, the centre then to sp+0x18, the touched axis point to
// sp+0x1C. No end caps. v0 = 1 / 0.
TARVO_FUNC(func_800608B0) {
    namespace col = tarvoed::collision;
    using geometry::axis_of;
    const col::Vec3 p = col::load_vec(rdram, arg_u32(ctx, 0)), d = col::load_vec(rdram, arg_u32(ctx, 1)),
                    q = col::load_vec(rdram, arg_u32(ctx, 2)), e = col::load_vec(rdram, arg_u32(ctx, 3));
    const float r = arg_f32(rdram, ctx, 4);
    const std::uint32_t out_t = arg_u32(rdram, ctx, 5), out_centre = arg_u32(rdram, ctx, 6), out_axis = arg_u32(rdram, ctx, 7);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t root1 = frame.addr(0x18), root2 = frame.addr(0x1C);
    const col::Vec3 end1 = col::add(p, d), end2 = col::add(q, e);
    for (int k = 0; k < 3; ++k) {
        const geometry::Interval i1 = geometry::motion_interval(axis_of(p, k), axis_of(end1, k), axis_of(d, k));
        const geometry::Interval i2 = geometry::motion_interval(axis_of(q, k), axis_of(end2, k), axis_of(e, k));
        if (i1.lo > i2.hi + r || i1.hi < i2.lo - r) return set_ret(ctx, 0);
    }
    const col::Vec3 rel = col::sub(p, q);
    const float e2 = col::dot(e, e);
    if (e2 == 0.0f) return set_ret(ctx, 0);
    const float inv = 1.0f / e2, de = col::dot(d, e);
    const col::Vec3 dpar = col::scale(e, de * inv);
    if (dpar.x == d.x && dpar.y == d.y && dpar.z == d.z) return set_ret(ctx, 0);
    const col::Vec3 w = col::sub(dpar, d);
    const float re = col::dot(rel, e);
    const col::Vec3 u = col::sub(col::scale(e, re * inv), rel);
    const std::uint32_t n = geometry::solve_quadratic(rdram, ctx, frame, col::dot(w, w), 2.0f * col::dot(u, w),
                                                      col::dot(u, u) - r * r, root1, root2);
    float t;
    if (n == 1) {
        t = load_f32(rdram, root1);
        if (t < 0.0f || t > 1.0f) return set_ret(ctx, 0);
        store_f32(rdram, out_t, t);
    } else if (n == 2) {
        const float x = load_f32(rdram, root1), y = load_f32(rdram, root2);
        t = x < y ? x : y;
        store_f32(rdram, out_t, t);
        if (t < 0.0f || t > 1.0f) return set_ret(ctx, 0);
    } else {
        return set_ret(ctx, 0);
    }
    col::store_vec(rdram, out_centre, geometry::along(p, t, d));
    const float along_axis = (de * t + re) * inv;
    if (!(along_axis >= 0.0f && along_axis <= 1.0f)) return set_ret(ctx, 0);
    col::store_vec(rdram, out_axis, geometry::along(q, along_axis, e));
    set_ret(ctx, 1);
}

// Point P (a0) in the cone with apex A (a1), base centre B (a2) and base radius a3: its
// parameter t along the axis within [0, 1] and its distance from the axis at most t * r.
TARVO_FUNC(func_80060FD4) {
    namespace col = tarvoed::collision;
    const std::uint32_t p = arg_u32(ctx, 0), apex = arg_u32(ctx, 1), base = arg_u32(ctx, 2);
    const float r = col::f32_bits(arg_u32(ctx, 3));
    StackFrame frame(ctx, 0x40);
    const std::uint32_t axis = frame.addr(0x18), t_at = frame.addr(0x24), closest = frame.addr(0x28);
    col::store_vec(rdram, axis, col::sub(col::load_vec(rdram, base), col::load_vec(rdram, apex)));
    frame.set_arg(rdram, 4, closest);
    callv(rdram, ctx, func_8006108C, {p, apex, axis, t_at});
    const float dist = ret_f32(ctx), t = load_f32(rdram, t_at);
    set_ret(ctx, (0.0f <= t && t <= 1.0f && dist <= t * r) ? 1 : 0);
}

// The point Q (to sp+0x10) of the line O (a1) + tD (a2) closest to P (a0), t to the word at a3;
// f0 = |Q - P|. A zero D gives t = 0 and Q = O.
TARVO_FUNC(func_8006108C) {
    namespace col = tarvoed::collision;
    const std::uint32_t p_at = arg_u32(ctx, 0), o_at = arg_u32(ctx, 1), d_at = arg_u32(ctx, 2), t_at = arg_u32(ctx, 3),
                        q_at = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x18);
    const col::Vec3 d = col::load_vec(rdram, d_at);
    if ((col::bits_of(d.x) & 0x7FFFFFFFu) == 0 && (col::bits_of(d.y) & 0x7FFFFFFFu) == 0 &&
        (col::bits_of(d.z) & 0x7FFFFFFFu) == 0) {
        store_f32(rdram, t_at, 0.0f);
        tarvoed::xform::copy_words(rdram, q_at, o_at, 12);
    } else {
        const col::Vec3 w = col::sub(col::load_vec(rdram, p_at), col::load_vec(rdram, o_at));
        store_f32(rdram, t_at, col::dot(d, w) / col::dot(d, d));
        for (std::uint32_t k = 0; k < 3; ++k)
            store_f32(rdram, q_at + 4 * k, load_f32(rdram, o_at + 4 * k) + load_f32(rdram, d_at + 4 * k) * load_f32(rdram, t_at));
    }
    const col::Vec3 diff = col::sub(col::load_vec(rdram, q_at), col::load_vec(rdram, p_at));
    set_ret_f32(ctx, tarvoed::script::game_sqrt(rdram, ctx, col::dot(diff, diff)));
}

// ---------------------------------------------------------------------------------------
// Object state and relation conditions (second part).

namespace {
namespace objcond2 {
using namespace tarvoed::script;
constexpr std::uint32_t kGameState = 0x800E1B50u;
std::uint32_t runner_of(const std::uint8_t* rdram, std::uint32_t object) {
    return load_u32(rdram, load_u32(rdram, load_u32(rdram, object + kObjInfo) + kInfoRunner));
}
std::uint32_t body_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t object) {
    const std::uint32_t a = load_u32(rdram, load_u32(rdram, object + kObjInfo) + kInfoBody);
    return a != 0 ? callv(rdram, ctx, func_80031C94, {a}) : 0u;
}
}  // namespace objcond2
}  // namespace

// Conditions 23 (bit mask), 24 (one-shot event, consumed), 25 and 26 (an object's instance
// state), 27 (the owner's clip id) and 28 (the game state is not 9).
TARVO_FUNC(func_8005C810) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t id = command_id(rdram, ops);
    std::uint32_t next = ops, r = 0;
    switch (id) {
    case 23: {
        next = eval(rdram, ctx, owner, next, local);
        const std::uint32_t a = load_u32(rdram, local + kValueX);
        next = eval(rdram, ctx, owner, next, local);
        r = ((load_u32(rdram, local + kValueX) & a) & 0xFFFFu) != 0 ? 1u : 0u;
        break;
    }
    case 24: {
        const std::uint32_t rec = load_u32(rdram, load_u32(rdram, owner + kObjInfo) + 0x14);
        if (rec != 0 && (callv(rdram, ctx, func_80031050, {rec}) & 0xFFu) != 0) {
            r = 1;
            callv(rdram, ctx, func_80031060, {rec, 0});
        }
        break;
    }
    case 25:
    case 26: {
        next = eval(rdram, ctx, owner, next, local);
        const std::uint32_t g = object_of(rdram, ctx, load_u32(rdram, local + kValueX));
        next = eval(rdram, ctx, owner, next, local);
        const std::uint32_t x = load_u32(rdram, local + kValueX);
        // An operand without an object has no instance: the condition is false.
        if (g != 0) {
            const std::uint32_t inst = load_u32(rdram, runner_of(rdram, g) + (id == 25 ? 0x04 : 0x08));
            r = inst != 0 && load_u32(rdram, inst + 0x08) == x ? 1u : 0u;
        }
        break;
    }
    case 27:
        next = eval(rdram, ctx, owner, next, local);
        r = callv(rdram, ctx, func_8003869C, {owner, load_u32(rdram, local + kValueX)});
        break;
    case 28: r = load_u32(rdram, kGameState) != 9 ? 1u : 0u; break;
    default: break;
    }
    store_u32(rdram, result, r);
    set_ret(ctx, next);
}

// The target is the object registered under the operand object's id (flag of condition 22).
TARVO_FUNC(func_8005C9C4) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t t = condition_target(rdram, ctx, owner, 22, frame.addr(0x2C));
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t w = load_u32(rdram, local + kValueX);
    std::uint32_t r = 0;
    if (w != 0 && load_u32(rdram, w + kObjInfo) != 0) {
        const std::uint32_t g = object_of(rdram, ctx, w);
        r = callv(rdram, ctx, func_8003F340, {g, t}) & 0xFFu;
    }
    store_u32(rdram, result, r);
    set_ret(ctx, next);
}

// Conditions 33 (a bit of the target's clip mask byte) and 30 (bit n of its property bits).
TARVO_FUNC(func_8005CA64) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t id = command_id(rdram, ops);
    const std::uint32_t t = condition_target(rdram, ctx, owner, id, frame.addr(0x2C));
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t n = load_u32(rdram, local + kValueX);
    std::uint32_t r = 0;
    if (t != 0 && id == 33) {
        const std::uint32_t clip = load_u32(rdram, load_u32(rdram, load_u32(rdram, t + kObjInfo) + kInfoModel) + 0x04);
        if (clip != 0) r = ((callv(rdram, ctx, func_8002C794, {clip}) & n) & 0xFFu) != 0 ? 1u : 0u;
    } else if (t != 0 && id == 30) {
        const std::uint32_t p = load_u32(rdram, load_u32(rdram, t + kObjInfo) + kInfoOptions);
        r = (load_u32(rdram, p + 0x20) & (1u << ((n - 1) & 31u))) != 0 ? 1u : 0u;
    }
    store_u32(rdram, result, r);
    set_ret(ctx, next);
}

// The position of the operand object lies in the sphere of an attached point (surface included).
TARVO_FUNC(func_8005CB58) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t local = frame.addr(0x18), centre = frame.addr(0x28);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t g = object_of(rdram, ctx, load_u32(rdram, local + kValueX));
    next = eval(rdram, ctx, owner, next, local);
    const std::uint32_t s = load_u32(rdram, local + kValueX);
    std::uint32_t r = 0;
    if (g != 0 && s != 0) {
        Vec3 c = load_vec(rdram, s);
        if (load_u32(rdram, s + 0x10) != 0) {
            callv(rdram, ctx, func_80058FE8, {s, centre});
            c = load_vec(rdram, centre);
        }
        const Vec3 p = load_vec(rdram, load_u32(rdram, g + kObjWorld) + 0x04);
        const float dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z, rad = load_f32(rdram, s + 0x0C);
        r = ((dx * dx + dy * dy) + dz * dz) - rad * rad <= 0.0f ? 1u : 0u;
    }
    store_u32(rdram, result, r);
    set_ret(ctx, next);
}

// Condition 34: the target's body flag 0x40; when set, the body's vector +0x1FC goes into a
// member of the owner or of a designated object.
TARVO_FUNC(func_8005CD80) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t v = frame.addr(0x18), slot = frame.addr(0x30);
    const std::uint32_t id = command_id(rdram, ops);
    const std::uint32_t t = condition_target(rdram, ctx, owner, id, frame.addr(0x2C));
    store_u32(rdram, result, 0);
    const std::uint32_t a = t != 0 ? load_u32(rdram, load_u32(rdram, t + kObjInfo) + kInfoBody) : 0u;
    if (a == 0) return set_ret(ctx, ops);
    const std::uint32_t b = callv(rdram, ctx, func_80031C94, {a});
    if (id != 34) return set_ret(ctx, ops);
    if ((load_u32(rdram, b + 0x0C) & 0x40u) == 0) return set_ret(ctx, skip(rdram, ctx, ops));
    std::uint32_t g = owner, tok = ops;
    if (load_u8(rdram, ops + kTokenKind) == 2) {
        store_u32(rdram, slot, 0);
        tok = callv(rdram, ctx, func_8004FFD0, {owner, ops + kTokenSize, slot});
        g = load_u32(rdram, slot);
    }
    const std::uint32_t n = load_u8(rdram, tok + 3);
    for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, v + k, load_u32(rdram, b + 0x1FC + k));
    store_u32(rdram, v + kValueTag, kTagVector);
    callv(rdram, ctx, func_800435A4, {n, 0, runner_of(rdram, g), v});
    store_u32(rdram, result, 1);
    set_ret(ctx, tok + kTokenSize);
}

// Conditions 32 (the clip ended) and 37 (the last frame) of the target.
TARVO_FUNC(func_8005CEB0) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t id = command_id(rdram, ops);
    const std::uint32_t t = condition_target(rdram, ctx, owner, id, frame.addr(0x20));
    std::uint32_t r = 0;
    if (id == 32 || id == 37) {
        if (t != 0) r = callv(rdram, ctx, id == 32 ? func_80038B34 : func_80038B60, {t});
    } else {
        report(rdram, ctx, 43, 0);
    }
    store_u32(rdram, result, r);
    set_ret(ctx, ops);
}

// The target is on the operand object's list, or is the object held by the target's body.
TARVO_FUNC(func_8005CF58) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t local = frame.addr(0x18);
    store_u32(rdram, result, 0);
    const std::uint32_t t = condition_target(rdram, ctx, owner, command_id(rdram, ops), frame.addr(0x2C));
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t g = object_of(rdram, ctx, load_u32(rdram, local + kValueX));
    const std::uint32_t b = t != 0 ? body_of(rdram, ctx, t) : 0u;
    if (b != 0 && (load_u32(rdram, b + 0x0C) & 0x04u) != 0) {
        store_u32(rdram, result, g == load_u32(rdram, b + 0x284) ? 1u : 0u);
        return set_ret(ctx, next);
    }
    if (g != 0)
        for (std::uint32_t n = load_u32(rdram, g + 0x08); n != 0; n = load_u32(rdram, n + 0x14))
            if (n == t) {
                store_u32(rdram, result, 1);
                break;
            }
    set_ret(ctx, next);
}

// The operand object leads to the active area's root and is flagged.
TARVO_FUNC(func_8005D03C) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t w = load_u32(rdram, local + kValueX);
    const std::uint32_t p = w != 0 ? load_u32(rdram, w + kObjInfo) : 0u;
    store_u32(rdram, result, p != 0 ? callv(rdram, ctx, func_800292AC, {load_u32(rdram, p + 0x08)}) & 0xFFu : 0u);
    set_ret(ctx, next);
}
