// Projection splitting, transform decomposition and composition, and per-component blending.

#include "qx64/interpreter/transform.hpp"

#include <algorithm>
#include <cmath>

namespace QX64 {

namespace {

// Splits projections into view and projection parts, breaks matrices into translation, rotation,
// scale, skew and perspective, and blends the matrices of two frames at a fraction t. Matrices act
// on row vectors, so translation sits in row 3 and perspective in column 3. In a
// TransformInterpolation the decide methods set the flags and pushDecomposition fills one of two
// slots per frame; interpolate then blends the slots under those flags and rebuilds a matrix
// through compose, or blends raw elements when the parts cannot be used. Compose has to undo
// decompose, so their skew slots, signs and quaternion layout must change together.
constexpr float Epsilon = 1.0f / 8388608.0f;  // 2^-23

float length3(const Vector4& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
float dot3(const Vector4& a, const Vector4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float dot4(const Vector4& a, const Vector4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }
Vector4 cross3(const Vector4& a, const Vector4& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f};
}
// The fourth component is copied from a, not blended; the translation, scale and skew vectors that
// pass through here use only the first three.
Vector4 lerp3(const Vector4& a, const Vector4& b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, a[3]};
}
Vector4 lerp4(const Vector4& a, const Vector4& b, float t) {
    Vector4 r;
    for (int i = 0; i < 4; ++i) r[i] = a[i] + (b[i] - a[i]) * t;
    return r;
}

// The 2x2 minors of the top two rows (s) and of the bottom two rows (c) of a 4x4 matrix, over the
// column pairs 01, 02, 03, 12, 13, 23, from which its determinant and its inverse are both made.
struct Minors {
    float s[6], c[6];
    // Laplace expansion over row pairs: s[k] meets c[5-k], the minor over the two columns that
    // s[k] leaves out, such as 02 with 13. The minus signs fall on the pairs whose combined column
    // order is an odd permutation.
    float determinant() const {
        return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    }
};

Minors minorsOf(const Matrix& m) {
    const auto& a = m.m;
    constexpr int Columns[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    Minors n;
    for (int k = 0; k < 6; ++k) {
        const int i = Columns[k][0], j = Columns[k][1];
        n.s[k] = a[0][i] * a[1][j] - a[1][i] * a[0][j];
        n.c[k] = a[2][i] * a[3][j] - a[3][i] * a[2][j];
    }
    return n;
}

float determinant(const Matrix& m) { return minorsOf(m).determinant(); }

// 3x3 inverse by cofactors over the determinant.
Rows3 inverse3(const Rows3& r) {
    const float det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                      r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                      r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    // There is no test for a singular input: dependent rows give a determinant of 0, and
    // infinities or NaN in the result.
    const float inv = 1.0f / det;
    Rows3 o{};
    o[0] = {(r[1][1] * r[2][2] - r[1][2] * r[2][1]) * inv, (r[0][2] * r[2][1] - r[0][1] * r[2][2]) * inv,
            (r[0][1] * r[1][2] - r[0][2] * r[1][1]) * inv, 0.0f};
    o[1] = {(r[1][2] * r[2][0] - r[1][0] * r[2][2]) * inv, (r[0][0] * r[2][2] - r[0][2] * r[2][0]) * inv,
            (r[0][2] * r[1][0] - r[0][0] * r[1][2]) * inv, 0.0f};
    o[2] = {(r[1][0] * r[2][1] - r[1][1] * r[2][0]) * inv, (r[0][1] * r[2][0] - r[0][0] * r[2][1]) * inv,
            (r[0][0] * r[1][1] - r[0][1] * r[1][0]) * inv, 0.0f};
    return o;
}

Rows3 multiply3(const Rows3& a, const Rows3& b) {
    Rows3 o{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) o[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return o;
}

// Hamilton product a (x) b of quaternions stored x, y, z, w.
Vector4 quaternionProduct(const Vector4& a, const Vector4& b) {
    // In the row-vector matrices that compose builds, this product equals the matrix of b times
    // the matrix of a. A half-turn passed as b therefore negates two whole rows of a's rotation,
    // which interpolate relies on.
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

}  // namespace

// Adjugate over determinant, with both taken from one set of minors. The first two columns of the
// result use the bottom-row minors c and the last two the top-row minors s. The determinant is not
// checked here, so a caller must rule out singular matrices first, as decompose does.
Matrix Transform::inverse(const Matrix& m) {
    const auto& a = m.m;
    const Minors n = minorsOf(m);
    const auto& [s0, s1, s2, s3, s4, s5] = n.s;
    const auto& [c0, c1, c2, c3, c4, c5] = n.c;
    const float inv = 1.0f / n.determinant();
    Matrix r;
    auto& b = r.m;
    b[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
    b[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
    b[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
    b[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;
    b[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
    b[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
    b[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
    b[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;
    b[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
    b[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
    b[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
    b[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;
    b[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
    b[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
    b[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
    b[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;
    return r;
}

// Finds view and projection so that view times projection gives p back, assuming a perspective
// projection whose w is the negated view z. The projection is then fixed by two scales and two
// depth terms, and the view columns follow by division. When a NaN turns up, the result is an
// identity view with p unchanged as the projection.
Transform::ViewProjection Transform::decomposeProjection(const Matrix& p) {
    const auto& P = p.m;
    ViewProjection out{Matrix::identity(), Matrix::identity()};
    auto& V = out.view.m;
    auto& R = out.projection.m;
    // With this row and column fixed, column 3 of the product is just the negated third view
    // column, so that view column can be read straight from p.
    R[2][3] = -1.0f;
    R[3][3] = 0.0f;
    for (int i = 0; i < 4; ++i) V[i][2] = -P[i][3];
    // The depth scale is a quotient over one of the first three rows. Taking the row with the
    // largest w term keeps the divisor as far from zero as possible.
    int h = 0;
    if (std::abs(P[1][3]) > std::abs(P[h][3])) h = 1;
    if (std::abs(P[2][3]) > std::abs(P[h][3])) h = 2;
    const float l = P[h][2] / V[h][2];
    R[2][2] = l;
    // Row 3 of p holds the depth offset plus the depth scale times the view's z translation, so
    // that second part is taken off.
    R[3][2] = P[3][2] - l * V[3][2];
    // The scales are column lengths and so never negative. A mirrored axis ends up in the view
    // instead: a second column of (0, -2, 0) gives sy = 2 and a view entry of -1.
    const float sx = std::sqrt(P[0][0] * P[0][0] + P[1][0] * P[1][0] + P[2][0] * P[2][0]);
    const float sy = std::sqrt(P[0][1] * P[0][1] + P[1][1] * P[1][1] + P[2][1] * P[2][1]);
    R[0][0] = sx;
    R[1][1] = sy;
    for (int i = 0; i < 4; ++i) {
        V[i][0] = P[i][0] / sx;
        V[i][1] = P[i][1] / sy;
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // An orthographic matrix has zeros in the first three w terms, so h stays 0 and a zero
            // in P[0][2] makes l = 0/0. That NaN leads here. A column of zeros does the same
            // through sx or sy.
            if (std::isnan(V[i][j]) || std::isnan(R[i][j])) return {Matrix::identity(), p};
        }
    }
    return out;
}

Rows3 Transform::packRows(const Matrix& m) {
    Rows3 r{};
    for (int i = 0; i < 3; ++i) r[i] = {m.m[i][0], m.m[i][1], m.m[i][2], 0.0f};
    return r;
}

// Only the row lengths change; rows that are not perpendicular stay that way. A row of zero length
// turns into NaN.
Rows3 Transform::orthonormalizeRows(const Rows3& rows) {
    Rows3 r = rows;
    for (auto& row : r) {
        const float len = length3(row);
        for (float& v : row) v /= len;
    }
    return r;
}

float Transform::trace3(const Matrix& m) { return m.m[0][0] + m.m[1][1] + m.m[2][2]; }
float Transform::trace3(const Rows3& r) { return r[0][0] + r[1][1] + r[2][2]; }

float Transform::absDifferenceSum(const Matrix& a, const Matrix& b) {
    float s = 0.0f;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) s += std::abs(a.m[i][j] - b.m[i][j]);
    return s;
}

bool Transform::isAffine(const Matrix& m) {
    // The comparison is exact, so a w column that is off by rounding alone counts as not affine.
    return m.m[0][3] == 0.0f && m.m[1][3] == 0.0f && m.m[2][3] == 0.0f && m.m[3][3] == 1.0f;
}

bool Transform::isIdentity(const Matrix& m) { return m == Matrix::identity(); }

// True when the corner element is neither close to 0, as in a perspective projection, nor close to
// 1, as in an affine matrix; 0.5 is mixed.
bool Transform::hasMixedW(const Matrix& m) {
    return std::abs(m.m[3][3]) >= 1e-6f && std::abs(1.0f - m.m[3][3]) >= 1e-6f;
}

Matrix Transform::lerpMatrix(const Matrix& a, const Matrix& b, float t) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[i][j] + (b.m[i][j] - a.m[i][j]) * t;
    return r;
}

Matrix Transform::lerpMatrixByFlags(const Matrix& previous, const Matrix& current, bool position, bool linear,
                                    bool perspective, float t) {
    // Starting from the current matrix means that each group whose flag is off shows this frame's
    // value, not a stale one. The three groups do not overlap and cover all 16 elements, so with
    // every flag on the result equals lerpMatrix.
    Matrix r = current;
    const auto blend = [&](int i, int j) {
        r.m[i][j] = previous.m[i][j] + (current.m[i][j] - previous.m[i][j]) * t;
    };
    if (linear)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) blend(i, j);
    if (position)
        for (int j = 0; j < 3; ++j) blend(3, j);
    if (perspective)
        for (int i = 0; i < 4; ++i) blend(i, 3);
    return r;
}

// Solves the depth terms for the plane where z = -w. With near 1 and far 3, p[2][2] is -2, p[3][2]
// is -3 and p[2][3] is -1, which gives -3 / -3 = 1. A NaN quotient yields the lower bound, since
// std::max keeps its first argument when the comparison fails.
float Transform::nearPlane(const Matrix& p) {
    return std::max(1e-5f, (p.m[3][2] + p.m[3][3]) / (p.m[2][2] + p.m[2][3]));
}

// The same for z = w: the matrix above gives -3 / (-2 + 1) = 3.
float Transform::farPlane(const Matrix& p) {
    return std::max(1e-4f, (p.m[3][2] - p.m[3][3]) / (p.m[2][2] - p.m[2][3]));
}

// The vertical angle in radians. A p[1][1] of 1 with p[2][3] = -1 gives 2 * atan(1), about 1.571.
float Transform::fieldOfView(const Matrix& p) { return std::max(0.01f, 2.0f * std::atan(-p.m[2][3] / p.m[1][1])); }

float nextRandomFloat(std::uint32_t& state) {
    // A linear congruential step that relies on unsigned wraparound modulo 2^32. The caller owns
    // the state, so equal seeds give equal sequences.
    state = state * 1664525u + 1013904223u;
    // The low 24 bits fit a float exactly, so the result stays below 1. From state 0 the step
    // gives 0x3C6EF35F, whose low bits 0x6EF35F become about 0.433.
    return static_cast<float>(state & 0xFFFFFFu) / 16777216.0f;
}

// Peels off perspective, then translation, then runs Gram-Schmidt over the three remaining rows
// for scale and skew; what is left is a rotation, stored as a quaternion x, y, z, w. Both failing
// returns come before the first write, so out is untouched when the result is false.
bool Transform::decompose(const Matrix& m, DecomposedTransform& out) {
    if (std::abs(m.m[3][3]) < Epsilon) return false;
    Matrix n;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) n.m[i][j] = m.m[i][j] / m.m[3][3];
    // The same matrix with its perspective column reset. If it is singular, neither the
    // perspective solve nor the divisions by row length below would be usable.
    Matrix pm = n;
    for (int i = 0; i < 3; ++i) pm.m[i][3] = 0.0f;
    pm.m[3][3] = 1.0f;
    if (std::abs(determinant(pm)) < Epsilon) return false;

    if (std::abs(n.m[0][3]) < Epsilon && std::abs(n.m[1][3]) < Epsilon && std::abs(n.m[2][3]) < Epsilon) {
        out.perspective = {0, 0, 0, 1};
    } else {
        // The normalised matrix is pm times an identity whose column 3 holds the perspective
        // vector, so multiplying its column 3 by the inverse of pm gives that vector.
        const Matrix inv = inverse(pm);
        const Vector4 h{n.m[0][3], n.m[1][3], n.m[2][3], n.m[3][3]};
        for (int i = 0; i < 4; ++i) out.perspective[i] = dot4(inv.m[i], h);
    }
    out.translation = {n.m[3][0], n.m[3][1], n.m[3][2], 0.0f};

    Vector4 r0{n.m[0][0], n.m[0][1], n.m[0][2], 0}, r1{n.m[1][0], n.m[1][1], n.m[1][2], 0},
        r2{n.m[2][0], n.m[2][1], n.m[2][2], 0};
    const auto scaled = [](Vector4& v, float s) {
        for (float& e : v) e *= s;
    };
    const auto subtract = [](Vector4& v, float s, const Vector4& by) {
        for (int i = 0; i < 4; ++i) v[i] -= s * by[i];
    };
    // Skew is stored as yz, xz, xy in slots 0, 1, 2, the order compose reads back.
    Vector4 scale{}, skew{};
    scale[0] = length3(r0);
    scaled(r0, 1.0f / scale[0]);
    skew[2] = dot3(r0, r1);
    subtract(r1, skew[2], r0);
    scale[1] = length3(r1);
    scaled(r1, 1.0f / scale[1]);
    // Skews are kept relative to the row's own scale because compose applies scale last. Rows
    // (2,0,0) and (3,4,0) give scales 2 and 4 and an xy skew of 3/4, and composing returns 4 *
    // (0.75, 1, 0).
    skew[2] /= scale[1];
    skew[1] = dot3(r0, r2);
    subtract(r2, skew[1], r0);
    skew[0] = dot3(r1, r2);
    subtract(r2, skew[0], r1);
    scale[2] = length3(r2);
    scaled(r2, 1.0f / scale[2]);
    skew[1] /= scale[2];
    skew[0] /= scale[2];

    // A negative triple product means the rows include a mirror, which no quaternion can express.
    // Negating all three rows and all three scales leaves their product, and the skews, unchanged
    // but makes the rows a proper rotation.
    out.flipped = dot3(r0, cross3(r1, r2)) < 0.0f;
    if (out.flipped) {
        for (int i = 0; i < 3; ++i) scale[i] = -scale[i];
        scaled(r0, -1.0f);
        scaled(r1, -1.0f);
        scaled(r2, -1.0f);
    }
    out.scale = scale;
    out.skew = skew;

    const std::array<Vector4, 3> r{r0, r1, r2};
    Vector4& q = out.rotation;
    const float trace = r0[0] + r1[1] + r2[2];
    // The trace equals 4w² - 1, so a positive one means |w| is above one half and is a sound
    // divisor.
    if (trace > 0.0f) {
        const float root = std::sqrt(trace + 1.0f);
        const float f = 0.5f / root;
        q = {f * (r1[2] - r2[1]), f * (r2[0] - r0[2]), f * (r0[1] - r1[0]), root / 2.0f};
    } else {
        constexpr int next[3] = {1, 2, 0};
        // Otherwise the largest diagonal element marks the largest of x, y and z, which is then at
        // least about one half, so root is not close to zero. A half-turn about x has the diagonal
        // 1, -1, -1 and gives root = 2 and x = 1.
        int i = 0;
        if (r1[1] > r0[0]) i = 1;
        if (r2[2] > r[i][i]) i = 2;
        const int j = next[i], k = next[j];
        const float root = std::sqrt(r[i][i] - r[j][j] - r[k][k] + 1.0f);
        const float f = 0.5f / root;
        q[i] = root / 2.0f;
        q[j] = f * (r[i][j] + r[j][i]);
        q[k] = f * (r[i][k] + r[k][i]);
        q[3] = f * (r[j][k] - r[k][j]);
    }
    return true;
}

// The other members describe the matrix only when valid ends up true.
DecomposedTransform::DecomposedTransform(const Matrix& m) { valid = Transform::decompose(m, *this); }

Matrix Transform::compose(const Vector4& rotation, const Vector4& translation, const Vector4& skew,
                          const Vector4& scale, const Vector4& perspective) {
    // Each factor goes on the left of the product so far, so a row vector meets scale first, then
    // skew, rotation, translation and perspective.
    Matrix m = Matrix::identity();
    for (int i = 0; i < 4; ++i) m.m[i][3] = perspective[i];
    Matrix t = Matrix::identity();
    for (int j = 0; j < 3; ++j) t.m[3][j] = translation[j];
    m = multiply(t, m);
    const float x = rotation[0], y = rotation[1], z = rotation[2], w = rotation[3];
    Matrix q = Matrix::identity();
    q.m[0][0] = 1 - 2 * (y * y + z * z);
    q.m[0][1] = 2 * (x * y + w * z);
    q.m[0][2] = 2 * (x * z - w * y);
    q.m[1][0] = 2 * (x * y - w * z);
    q.m[1][1] = 1 - 2 * (x * x + z * z);
    q.m[1][2] = 2 * (y * z + w * x);
    q.m[2][0] = 2 * (x * z + w * y);
    q.m[2][1] = 2 * (y * z - w * x);
    q.m[2][2] = 1 - 2 * (x * x + y * y);
    m = multiply(q, m);
    const auto skewBy = [&m](int row, int column, float value) {
        if (value == 0.0f) return;
        Matrix k = Matrix::identity();
        k.m[row][column] = value;
        m = multiply(k, m);
    };
    // These three calls must keep their order: skew matrices do not commute, and the last one
    // applied, xy, ends up leftmost.
    skewBy(2, 1, skew[0]);
    skewBy(2, 0, skew[1]);
    skewBy(1, 0, skew[2]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] *= scale[i];
    return m;
}

DecomposedTransform Transform::interpolateDecomposed(const DecomposedTransform& previous,
                                                     const DecomposedTransform& current, float t, bool position,
                                                     bool rotation, bool scale, bool skew, bool perspective,
                                                     bool slerp) {
    DecomposedTransform r;
    r.valid = true;
    // Mirroring is already carried by the signs of the blended scales, so the result needs no flip
    // of its own.
    r.flipped = false;
    r.translation = position ? lerp3(previous.translation, current.translation, t) : current.translation;
    r.scale = scale ? lerp3(previous.scale, current.scale, t) : current.scale;
    r.skew = skew ? lerp3(previous.skew, current.skew, t) : current.skew;
    r.perspective = perspective ? lerp4(previous.perspective, current.perspective, t) : current.perspective;
    if (!rotation) {
        r.rotation = current.rotation;
        return r;
    }
    Vector4 c = current.rotation;
    float d = dot4(previous.rotation, c);
    // A quaternion and its negative are the same rotation; flipping the sign makes the blend take
    // the shorter way round. The negated test also catches a NaN.
    if (!(d > 0.0f)) {
        for (float& v : c) v = -v;
        d = dot4(previous.rotation, c);
    }
    float weight = t;
    if (slerp) {
        // Rounding can push the dot product of unit quaternions slightly past 1, where acos would
        // return NaN. For equal rotations the sine is 0 and weight keeps the value t.
        const float theta = std::acos(std::clamp(d, -1.0f, 1.0f));
        const float s = std::sin(theta);
        if (s != 0.0f) weight = std::sin(t * theta) / s;
    }
    Vector4 q = lerp4(previous.rotation, c, weight);
    const float len = std::sqrt(dot4(q, q));
    for (float& v : q) v /= len;
    r.rotation = q;
    return r;
}

// Mode 1 always blends, mode 2 judges the movement, and other values never blend. Those fixed
// modes also clear the remembered movement, so a later switch to mode 2 starts without a
// direction.
void TransformInterpolation::decideTranslation(const Matrix& previous, const Matrix& current, std::uint8_t mode) {
    if (mode != 2) {
        interpolatePosition = mode == 1;
        lastTranslationDelta = {};
        return;
    }
    const Vector4 c{current.m[3][0] - previous.m[3][0], current.m[3][1] - previous.m[3][1],
                    current.m[3][2] - previous.m[3][2], 0.0f};
    const float e = length3(c);
    const float f = std::max(length3(lastTranslationDelta), 1e-6f);
    const float ce = std::max(e, 1e-6f);
    // The cosine between the last movement and this one; the floors of 1e-6 keep a standstill from
    // dividing by zero.
    const float h = (lastTranslationDelta[0] / f) * (c[0] / ce) + (lastTranslationDelta[1] / f) * (c[1] / ce) +
                    (lastTranslationDelta[2] / f) * (c[2] / ce);
    // Turning away inflates the distance. After a move of 2, a move of 15 in the same direction
    // passes, as 15 / 2 is under 10, while 30 does not and is shown as a jump. A reversal has h
    // below 0, so even a move of 1 counts as a million. After a standstill h is 0 too, so a
    // visible move is not blended.
    const float ePrime = e / std::max(h, 1e-6f);
    interpolatePosition = ePrime < 5.0f || ePrime / f < 10.0f;
    lastTranslationDelta = c;
}

// Scale and skew in mode 2 follow the rotation's automatic mode: they are switched on only when
// the rotation is in mode 2 as well, and stay off otherwise.
void TransformInterpolation::decideRotation(const Matrix& previous, const Matrix& current, std::uint8_t rotationMode,
                                            std::uint8_t scaleMode, std::uint8_t skewMode) {
    interpolateScale = scaleMode == 1;
    interpolateSkew = skewMode == 1;
    if (rotationMode != 2) {
        interpolateRotation = rotationMode == 1;
        rotationAngle = 0.0f;
        return;
    }
    const Rows3 a = Transform::orthonormalizeRows(Transform::packRows(previous));
    const Rows3 b = Transform::orthonormalizeRows(Transform::packRows(current));
    // The rotation from the previous to the current rows. A true inverse is used, not a transpose,
    // because normalised rows of a skewed matrix need not be perpendicular.
    const Rows3 r = multiply3(inverse3(a), b);
    // The trace of a rotation is 1 + 2cos(angle), so a trace of 1 means a quarter turn. The angle
    // is only recorded; blending is switched on whatever its size.
    rotationAngle = std::acos((Transform::trace3(r) - 1.0f) / 2.0f);
    interpolateRotation = true;
    if (scaleMode == 2) interpolateScale = true;
    if (skewMode == 2) interpolateSkew = true;
}

void TransformInterpolation::decidePerspective(std::uint8_t mode) { interpolatePerspective = mode == 1; }

void TransformInterpolation::pushDecomposition(const Matrix& matrix, bool decompose) {
    // The older slot is overwritten and becomes the current one, so what was current turns into
    // the older without a copy. This must run once per frame, or the two slots no longer describe
    // neighbouring frames.
    const auto s = static_cast<std::uint8_t>(currentSlot ^ 1);
    slots[s] = decompose ? DecomposedTransform(matrix) : DecomposedTransform();
    currentSlot = s;
    decomposeEnabled = decompose;
}

Matrix TransformInterpolation::interpolate(float t, const Matrix& previousMatrix, const Matrix& currentMatrix,
                                           bool slerp) const {
    const DecomposedTransform& older = slots[currentSlot ^ 1];
    const DecomposedTransform& c = slots[currentSlot];
    if (!(decomposeEnabled && older.valid && c.valid)) {
        // The raw blend has no separate scale or skew, so the rotation flag decides for the whole
        // 3x3 part.
        return Transform::lerpMatrixByFlags(previousMatrix, currentMatrix, interpolatePosition, interpolateRotation,
                                            interpolatePerspective, t);
    }
    // A copy, because the half-turn below must not alter the stored slot.
    DecomposedTransform p = older;
    if (p.flipped != c.flipped) {
        // A mirrored pair: pick the half-turn of the older rotation closest to the current one.
        constexpr float h = 0.99999988f;
        const Vector4 q = p.rotation;
        const std::array<Vector4, 4> forms{q, quaternionProduct(q, {h, 0, 0, 0}), quaternionProduct(q, {0, h, 0, 0}),
                                           quaternionProduct(q, {0, 0, h, 0})};
        int best = 0;
        // The sign of the dot product is dropped because q and -q are the same rotation; on a tie
        // the unturned form wins.
        float bestDot = std::abs(dot4(forms[0], c.rotation));
        for (int i = 1; i < 4; ++i) {
            const float d = std::abs(dot4(forms[i], c.rotation));
            if (d > bestDot) {
                bestDot = d;
                best = i;
            }
        }
        p.rotation = forms[best];
        // The half-turn about x negates rows 1 and 2, and negating their scales cancels that. For
        // an older diagonal of (-1, 1, 1), stored as a half-turn about x with scales (-1, -1, -1),
        // this gives no rotation and scales (-1, 1, 1), so only x passes through zero on the way
        // to an unmirrored frame.
        if (best == 1) p.scale[1] = -p.scale[1], p.scale[2] = -p.scale[2];
        if (best == 2) p.scale[0] = -p.scale[0], p.scale[2] = -p.scale[2];
        if (best == 3) p.scale[0] = -p.scale[0], p.scale[1] = -p.scale[1];
    }
    const DecomposedTransform r =
        Transform::interpolateDecomposed(p, c, t, interpolatePosition, interpolateRotation, interpolateScale,
                                         interpolateSkew, interpolatePerspective, slerp);
    return Transform::compose(r.rotation, r.translation, r.skew, r.scale, r.perspective);
}

}  // namespace QX64
