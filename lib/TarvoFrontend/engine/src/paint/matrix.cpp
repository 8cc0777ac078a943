/*
 * Implements the 4x4 matrix handed to the renderer: basic transforms, the product, mapping of 2D
 * points and inversion. Points are column vectors, so in a * b the effect of b comes first. The
 * factories set only the entries they need and rely on a new Matrix4 being the identity.
 */
#include "tarvoui/engine/render_interface.hpp"

#include <cmath>

namespace tarvoui::engine {

Matrix4 Matrix4::translate(float x, float y, float z) {
    Matrix4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Matrix4 Matrix4::scale(float x, float y, float z) {
    Matrix4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

Matrix4 Matrix4::rotate_z(float radians) {
    Matrix4 r;
    const float c = std::cos(radians), s = std::sin(radians);
    r.at(0, 0) = c;
    r.at(0, 1) = -s;
    r.at(1, 0) = s;
    r.at(1, 1) = c;
    return r;
}

// The first two pairs are columns and the last is the translation: x' = a*x + c*y + e and y' = b*x
// + d*y + f.
Matrix4 Matrix4::from_2d(const Matrix2D& t) {
    Matrix4 r;
    r.at(0, 0) = t.a;
    r.at(1, 0) = t.b;
    r.at(0, 1) = t.c;
    r.at(1, 1) = t.d;
    r.at(0, 3) = t.e;
    r.at(1, 3) = t.f;
    return r;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.at(row, k) * b.at(k, col);
            r.at(row, col) = sum;
        }
    }
    return r;
}

// The point is taken at z = 0, so the third column plays no part.
void Matrix4::transform_point(float x, float y, float& ox, float& oy) const {
    const float tx = at(0, 0) * x + at(0, 1) * y + at(0, 3);
    const float ty = at(1, 0) * x + at(1, 1) * y + at(1, 3);
    const float tw = at(3, 0) * x + at(3, 1) * y + at(3, 3);
    // The perspective divide is needless for w = 1 and impossible for w = 0, where the undivided
    // values are returned.
    if (tw != 0 && tw != 1) {
        ox = tx / tw;
        oy = ty / tw;
    } else {
        ox = tx;
        oy = ty;
    }
}

// Row operations that reduce the left half to the identity turn the right half into the inverse.
// On failure out is untouched, and it may be this same matrix, since it is written only after all
// reading is done.
bool Matrix4::inverse(Matrix4& out) const {
    // Gauss-Jordan elimination with partial pivoting, in double for stability.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = at(r, c);
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        }
        if (std::fabs(a[pivot][col]) < 1e-12) return false;
        if (pivot != col) {
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
        }
        const double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            if (f == 0) continue;
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out.at(r, c) = static_cast<float>(a[r][c + 4]);
    }
    return true;
}

} // namespace tarvoui::engine
