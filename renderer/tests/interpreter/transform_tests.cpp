// Projection splitting, decomposition round trips and the interpolation switches.

#include <gtest/gtest.h>

#include <cmath>

#include "qx64/interpreter/transform.hpp"

namespace {

using QX64::Matrix;
namespace T = QX64::Transform;

// Builds a row-vector projection, with the translation term in row 3. Elements left unset rely on
// Matrix starting out zero. For n = 1 and f = 100, m[2][2] is about -1.0202 and m[3][2] about
// -2.0202, so view z = -1 gives clip z = -1 with w = 1, and view z = -100 gives z = w = 100.
Matrix perspective(float n, float f) {
    Matrix p;
    p.m[0][0] = 1.5f;
    p.m[1][1] = 2.0f;
    p.m[2][2] = -(f + n) / (f - n);
    p.m[2][3] = -1.0f;
    p.m[3][2] = -2.0f * f * n / (f - n);
    return p;
}

Matrix rotationZ(float a) {
    Matrix m = Matrix::identity();
    m.m[0][0] = std::cos(a);
    m.m[0][1] = std::sin(a);
    m.m[1][0] = -std::sin(a);
    m.m[1][1] = std::cos(a);
    return m;
}

void expectNear(const Matrix& a, const Matrix& b, float tolerance) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << i << "," << j;
}

// The view goes on the left because vectors are rows. The returned factors are tested through
// their product, not against the view and projection that went in; just the two w elements of the
// projection must be exact.
TEST(TransformTest, ProjectionWithViewSplitsBackIntoItsFactors) {
    Matrix view = rotationZ(0.3f);
    view.m[3][0] = 5.0f;
    view.m[3][2] = -7.0f;
    const Matrix full = QX64::multiply(view, perspective(1.0f, 100.0f));
    const T::ViewProjection parts = T::decomposeProjection(full);
    expectNear(QX64::multiply(parts.view, parts.projection), full, 1e-4f);
    EXPECT_EQ(parts.projection.m[2][3], -1.0f);
    EXPECT_EQ(parts.projection.m[3][3], 0.0f);
}

TEST(TransformTest, ProjectionWithNaNFallsBackToIdentityView) {
    Matrix zero;  // all zero: the scales are 0 and the split divides by them
    const T::ViewProjection parts = T::decomposeProjection(zero);
    EXPECT_TRUE(T::isIdentity(parts.view));
    EXPECT_EQ(parts.projection, zero);
}

// An m[3][3] of 1 or 0 counts as unmixed, while 0.5 lies between the two and makes w mixed. It
// also ends affinity, although the rest of the matrix is still the identity.
TEST(TransformTest, Classification) {
    Matrix m = Matrix::identity();
    EXPECT_TRUE(T::isAffine(m));
    EXPECT_TRUE(T::isIdentity(m));
    EXPECT_FALSE(T::hasMixedW(m));
    m.m[3][3] = 0.5f;
    EXPECT_TRUE(T::hasMixedW(m));
    EXPECT_FALSE(T::isAffine(m));
    m.m[3][3] = 0.0f;
    EXPECT_FALSE(T::hasMixedW(m));
}

TEST(TransformTest, NearFarAndFieldOfViewOfAStandardPerspective) {
    const Matrix p = perspective(1.0f, 100.0f);
    EXPECT_NEAR(T::nearPlane(p), 1.0f, 1e-4f);
    // In terms of these elements the far plane is m[3][2] / (m[2][2] + 1), about -2.0202 /
    // -0.0202. The small divisor magnifies float rounding, hence a tolerance a hundred times that
    // of the near plane.
    EXPECT_NEAR(T::farPlane(p), 100.0f, 1e-2f);
    EXPECT_NEAR(T::fieldOfView(p), 2.0f * std::atan(0.5f), 1e-6f);
}

TEST(TransformTest, RandomFloatSequence) {
    std::uint32_t state = 0;
    // From state 0 a multiplier drops out, so this step pins the added constant and the mapping to
    // a float: the low 24 bits of the new state over 2^24, here 7271263 / 16777216, about 0.433.
    EXPECT_EQ(QX64::nextRandomFloat(state), static_cast<float>(1013904223u & 0xFFFFFFu) / 16777216.0f);
    EXPECT_EQ(state, 1013904223u);
}

TEST(TransformTest, DecomposeIdentityAndZeroW) {
    const QX64::DecomposedTransform id(Matrix::identity());
    ASSERT_TRUE(id.valid);
    EXPECT_EQ(id.rotation, (QX64::Vector4{0, 0, 0, 1}));
    EXPECT_EQ(id.scale[0], 1.0f);
    EXPECT_EQ(id.scale[1], 1.0f);
    EXPECT_EQ(id.scale[2], 1.0f);
    EXPECT_EQ(id.skew, (QX64::Vector4{}));
    EXPECT_EQ(id.perspective, (QX64::Vector4{0, 0, 0, 1}));
    Matrix tiny = Matrix::identity();
    // The threshold is not exact zero: a w element this small already makes the decomposition
    // invalid, so callers have to look at valid before using the pieces.
    tiny.m[3][3] = 1e-8f;
    EXPECT_FALSE(QX64::DecomposedTransform(tiny).valid);
}

TEST(TransformTest, MirrorIsFlippedAndComposesBack) {
    Matrix mirror = Matrix::identity();
    mirror.m[0][0] = -1.0f;
    const QX64::DecomposedTransform d(mirror);
    ASSERT_TRUE(d.valid);
    EXPECT_TRUE(d.flipped);
    // One mirrored axis comes back as three negative scales: diag(-1, 1, 1) is diag(-1, -1, -1)
    // times a half turn about x, which leaves a proper rotation for the quaternion.
    for (int i = 0; i < 3; ++i) EXPECT_LT(d.scale[i], 0.0f);
    expectNear(T::compose(d.rotation, d.translation, d.skew, d.scale, d.perspective), mirror, 1e-6f);
}

TEST(TransformTest, AffineTransformsComposeBackFromTheirPieces) {
    Matrix m = QX64::multiply(rotationZ(1.1f), Matrix::identity());
    // Scaling row 0 stretches x before the rotation. With the skew added below, the determinant
    // stays positive (about 1.29 in the upper 2 x 2, times 3), which is why flipped must be false.
    m.m[0][0] *= 2.0f;
    m.m[0][1] *= 2.0f;
    m.m[2][2] = 3.0f;
    m.m[1][0] += 0.4f;  // a skew
    m.m[3][0] = 4.0f;
    m.m[3][1] = -2.0f;
    m.m[3][2] = 9.0f;
    const QX64::DecomposedTransform d(m);
    ASSERT_TRUE(d.valid);
    EXPECT_FALSE(d.flipped);
    expectNear(T::compose(d.rotation, d.translation, d.skew, d.scale, d.perspective), m, 1e-5f);
}

TEST(TransformTest, RotationBlendTakesTheShortWay) {
    QX64::DecomposedTransform a(Matrix::identity()), b(Matrix::identity());
    b.rotation = {0, 0, -std::sin(0.1f), -std::cos(0.1f)};  // same rotation as +0.2 rad, negated
    const QX64::DecomposedTransform r = T::interpolateDecomposed(a, b, 0.5f, false, true, false, false, false, false);
    // The dot product of the two quaternions is about -0.995, so the blend has to negate one of
    // them first. Halfway to 0.2 rad is 0.1 rad, whose half angle gives sin(0.05) in z and
    // cos(0.05) in w.
    EXPECT_GT(r.rotation[3], 0.99f);
    EXPECT_NEAR(r.rotation[2], std::sin(0.05f), 1e-5f);
}

TEST(TransformTest, AutomaticTranslationAfterStillFrameOnlyBlendsTinyMoves) {
    Matrix a = Matrix::identity(), b = Matrix::identity();
    struct Case {
        float move;
        bool interpolated;
    };
    for (const Case c : {Case{1e-6f, true}, Case{1e-3f, false}, Case{1.0f, false}}) {
        // A new object for every case, since it carries lastTranslationDelta from one decision to
        // the next. Its zero delta plays the part of the still frame.
        QX64::TransformInterpolation s;
        b.m[3][0] = c.move;
        s.decideTranslation(a, b, 2);
        EXPECT_EQ(s.interpolatePosition, c.interpolated) << c.move;
    }
    QX64::TransformInterpolation s;
    b.m[3][0] = 1.0f;
    s.decideTranslation(a, b, 1);
    EXPECT_TRUE(s.interpolatePosition);
    EXPECT_EQ(s.lastTranslationDelta, (QX64::Vector4{}));
}

TEST(TransformTest, RotationAngleAndSwitches) {
    QX64::TransformInterpolation s;
    s.decideRotation(Matrix::identity(), rotationZ(0.5f), 2, 2, 0);
    EXPECT_NEAR(s.rotationAngle, 0.5f, 1e-4f);
    EXPECT_TRUE(s.interpolateRotation);
    EXPECT_TRUE(s.interpolateScale);
    EXPECT_FALSE(s.interpolateSkew);
    // The last three arguments are the modes of rotation, scale and skew. Scale has mode 2 in both
    // calls but is now off, because it follows the rotation switch; the angle of 0.5 left by the
    // first call must be reset as well.
    s.decideRotation(Matrix::identity(), rotationZ(0.5f), 0, 2, 1);
    EXPECT_FALSE(s.interpolateRotation);
    EXPECT_FALSE(s.interpolateScale);
    EXPECT_TRUE(s.interpolateSkew);
    EXPECT_EQ(s.rotationAngle, 0.0f);
}

TEST(TransformTest, InterpolateThroughDecompositionOrElementWise) {
    Matrix a = Matrix::identity(), b = rotationZ(1.0f);
    b.m[3][0] = 10.0f;
    QX64::TransformInterpolation s;
    s.interpolatePosition = s.interpolateRotation = true;
    s.pushDecomposition(a, true);
    s.pushDecomposition(b, true);
    const Matrix half = s.interpolate(0.5f, a, b, false);  // a normalised blend halves the angle at 0.5
    Matrix expected = rotationZ(0.5f);
    expected.m[3][0] = 5.0f;
    expectNear(half, expected, 1e-5f);

    s.pushDecomposition(b, false);  // no decomposition: rows blend element by element
    const Matrix lerped = s.interpolate(0.5f, a, b, true);
    expectNear(lerped, T::lerpMatrixByFlags(a, b, true, true, false, 0.5f), 0.0f);
    // This value tells the two paths apart: blending elements gives (1 + cos 1) / 2, about 0.770,
    // where blending the rotation would give cos 0.5, about 0.878.
    EXPECT_NEAR(lerped.m[0][0], (1.0f + std::cos(1.0f)) / 2.0f, 1e-6f);
}

}  // namespace
