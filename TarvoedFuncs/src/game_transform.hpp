// The game's 88-byte placement record (kind, position, rotation, full linear part) and the
// matrix steps its routines share, each in the game's own order of operations.
#pragma once

#include <cstdint>

#include "tarvo/kit.hpp"
#include "game_words.hpp"

namespace tarvoed::xform {

using namespace tarvo::kit;

// Record layout; kinds: 1 identity, 2 translation, 3 rigid (rot), 4 general (rot_aux).
constexpr std::uint32_t kSize = 88, kKind = 0x00, kPos = 0x04, kRot = 0x10, kRotAux = 0x34;
constexpr std::uint32_t kMatBytes = 36;
// The word holding the address of the identity template.
constexpr std::uint32_t kIdentityPtr = 0x800F182Cu;

using words::copy_words;
using words::load_vec;
using words::store_vec;
using words::Vec3;
// Nine floats, axis j at 3j (x, y, z images one after another).
struct Mat3 {
    float m[9];
};

inline Mat3 load_mat(const std::uint8_t* rdram, std::uint32_t a) {
    Mat3 r;
    for (int i = 0; i < 9; ++i) r.m[i] = load_f32(rdram, a + 4 * static_cast<std::uint32_t>(i));
    return r;
}
inline void store_mat(std::uint8_t* rdram, std::uint32_t a, const Mat3& m) {
    for (int i = 0; i < 9; ++i) store_f32(rdram, a + 4 * static_cast<std::uint32_t>(i), m.m[i]);
}

// M·v: each row ((M[r]·x + M[3+r]·y) + M[6+r]·z).
inline Vec3 mul(const Mat3& M, const Vec3& v) {
    const float* m = M.m;
    return {(m[0] * v.x + m[3] * v.y) + m[6] * v.z, (m[1] * v.x + m[4] * v.y) + m[7] * v.z,
            (m[2] * v.x + m[5] * v.y) + m[8] * v.z};
}
// M x N: axis j is M·(axis j of N).
inline Mat3 mul(const Mat3& M, const Mat3& N) {
    Mat3 r;
    for (int j = 0; j < 3; ++j) {
        const Vec3 a = mul(M, Vec3{N.m[3 * j], N.m[3 * j + 1], N.m[3 * j + 2]});
        r.m[3 * j] = a.x;
        r.m[3 * j + 1] = a.y;
        r.m[3 * j + 2] = a.z;
    }
    return r;
}
inline Mat3 transpose(const Mat3& M) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[3 * i + j] = M.m[3 * j + i];
    return r;
}
// Per component (a + b).
inline Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
// Sign bits flipped.
inline Vec3 negate(const Vec3& v) { return {neg_s(v.x), neg_s(v.y), neg_s(v.z)}; }


}  // namespace tarvoed::xform
