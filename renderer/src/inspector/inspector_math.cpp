/*
 * Small matrix and triangle helpers for the inspector, plus names for draw attributes. Matrices
 * follow the row-vector convention: translation sits in row 3, and in a product the left matrix
 * applies first. Failure shows in the result, as a zero matrix from inverse and NaN from
 * barycentricCoordinates, so callers have to check for it.
 */
#include "qx64/inspector/inspector_math.hpp"

#include <cmath>
#include <limits>

namespace QX64 {

Float4x4 Float4x4::identity() {
    Float4x4 r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
}

Float4x4 Float4x4::operator*(const Float4x4& o) const {
    Float4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += m[i][k] * o.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

// Multiplies the 3x3 part only; the fourth column of both inputs is ignored.
Float3x4 Float3x4::operator*(const Float3x4& o) const {
    Float3x4 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum += m[i][k] * o.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

// The fourth component of t is not used.
Float4x4 translationMatrix(const std::array<float, 4>& t) {
    Float4x4 r = Float4x4::identity();
    r.m[3][0] = t[0];
    r.m[3][1] = t[1];
    r.m[3][2] = t[2];
    return r;
}

// As a row vector, the X axis turns toward +Z: a quarter turn takes (1, 0, 0) to (0, 0, 1).
Float3x4 rotationY(float a) {
    Float3x4 r;
    const float c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c, r.m[0][2] = s;
    r.m[1][1] = 1.0f;
    r.m[2][0] = -s, r.m[2][2] = c;
    return r;
}

Float3x4 rotationX(float a) {
    Float3x4 r;
    const float c = std::cos(a), s = std::sin(a);
    r.m[0][0] = 1.0f;
    r.m[1][1] = c, r.m[1][2] = -s;
    r.m[2][1] = s, r.m[2][2] = c;
    return r;
}

Float4x4 inverse(const Float4x4& matrix) {
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = matrix.m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        // The largest remaining entry becomes the pivot, since a diagonal entry can be zero in an
        // invertible matrix, as m[3][3] is in a perspective projection.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // No usable pivot means the matrix is singular, and the result is all zeros.
        if (std::fabs(a[pivot][col]) < 1e-30) return Float4x4{};
        if (pivot != col)
            for (int j = 0; j < 8; ++j) std::swap(a[col][j], a[pivot][j]);
        // Copied first, because the loop turns a[col][col] itself into 1 before it reaches the
        // later columns. The factor f below is copied for the same reason.
        const double d = a[col][col];
        for (int j = 0; j < 8; ++j) a[col][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            if (f == 0.0) continue;
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
        }
    }
    Float4x4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] = static_cast<float>(a[i][j + 4]);
    return out;
}

// Returns the weights of b and c; that of a is 1 minus both. For a (0, 0), b (2, 0), c (0, 2) and
// p (0.5, 1) the result is (0.25, 0.5). A triangle without area gives NaN, which fails every range
// test.
Float2 barycentricCoordinates(Float2 p, Float2 a, Float2 b, Float2 c) {
    auto cross = [](Float2 u, Float2 s) { return u.x * s.y - u.y * s.x; };
    const Float2 ab{b.x - a.x, b.y - a.y}, ac{c.x - a.x, c.y - a.y}, ap{p.x - a.x, p.y - a.y};
    const float denominator = cross(ab, ac);
    if (denominator == 0.0f) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan};
    }
    return {cross(ap, ac) / denominator, cross(ab, ap) / denominator};
}

std::string drawAttributeName(std::uint32_t index) {
    switch (index) {
    case 0: return "Zero";
    case 1: return "UID";
    case 2: return "Tris";
    case 5: return "Scissor";
    case 7: return "Combine";
    case 8: return "Texture";
    case 9: return "OtherMode";
    case 11: return "GeometryMode";
    case 12: return "PrimColor";
    case 13: return "EnvColor";
    case 14: return "FogColor";
    case 15: return "FillColor";
    case 16: return "BlendColor";
    case 18: return "Lights";
    case 26: return "Extended";
    default: return "Unknown";
    }
}

}  // namespace QX64
