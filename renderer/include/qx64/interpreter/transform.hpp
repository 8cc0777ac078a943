#pragma once
// 4x4 matrix routines shared by the RSP state, the workload matcher that blends transforms
// between console frames and the inspector's cameras: splitting a projection that has a view
// baked into it, classifying matrices, decomposing a transform into translation, rotation,
// scale, skew and perspective and composing it back, and blending two transforms per component.
// Matrices are row-major and apply to row vectors (p x M); row 3 is the translation.

#include <array>
#include <cstdint>

#include "qx64/interpreter/rsp.hpp"

namespace QX64 {

using Vector4 = std::array<float, 4>;
using Rows3 = std::array<Vector4, 3>;

struct DecomposedTransform {
    Vector4 rotation{0, 0, 0, 1};  // unit quaternion x, y, z, w
    Vector4 scale{};
    Vector4 skew{};  // x: second and third axes, y: first and third, z: first and second
    Vector4 translation{};
    Vector4 perspective{};
    bool flipped = false;
    bool valid = false;

    DecomposedTransform() = default;
    explicit DecomposedTransform(const Matrix& m);
};

namespace Transform {

struct ViewProjection {
    Matrix view;
    Matrix projection;
};

ViewProjection decomposeProjection(const Matrix& p);
Rows3 packRows(const Matrix& m);
Rows3 orthonormalizeRows(const Rows3& rows);
float trace3(const Matrix& m);
float trace3(const Rows3& rows);
float absDifferenceSum(const Matrix& a, const Matrix& b);
bool isAffine(const Matrix& m);
bool isIdentity(const Matrix& m);
bool hasMixedW(const Matrix& m);
Matrix lerpMatrix(const Matrix& a, const Matrix& b, float t);
Matrix lerpMatrixByFlags(const Matrix& previous, const Matrix& current, bool position, bool linear,
                         bool perspective, float t);
float nearPlane(const Matrix& p);
float farPlane(const Matrix& p);
float fieldOfView(const Matrix& p);
// False for a zero w or a singular linear part; out is then left partly written.
bool decompose(const Matrix& m, DecomposedTransform& out);
Matrix compose(const Vector4& rotation, const Vector4& translation, const Vector4& skew, const Vector4& scale,
               const Vector4& perspective);
DecomposedTransform interpolateDecomposed(const DecomposedTransform& previous, const DecomposedTransform& current,
                                          float t, bool position, bool rotation, bool scale, bool skew,
                                          bool perspective, bool slerp);
// General inverse by cofactors over the determinant (non-finite for a singular matrix).
Matrix inverse(const Matrix& m);

}  // namespace Transform

// A linear congruential generator's next value in [0, 1).
float nextRandomFloat(std::uint32_t& state);

// One transform's interpolation switches and its last two decompositions, kept per matched
// transform across frames.
struct TransformInterpolation {
    std::array<DecomposedTransform, 2> slots{};
    Vector4 lastTranslationDelta{};
    float rotationAngle = 0.0f;
    std::uint8_t currentSlot = 0;
    bool interpolatePosition = false;
    bool interpolateRotation = false;
    bool interpolateScale = false;
    bool interpolateSkew = false;
    bool interpolatePerspective = false;
    bool decomposeEnabled = true;

    TransformInterpolation() = default;
    // Modes: 0 off, 1 on, 2 automatic.
    void decideTranslation(const Matrix& previous, const Matrix& current, std::uint8_t mode);
    void decideRotation(const Matrix& previous, const Matrix& current, std::uint8_t rotationMode,
                        std::uint8_t scaleMode, std::uint8_t skewMode);
    void decidePerspective(std::uint8_t mode);
    void pushDecomposition(const Matrix& matrix, bool decompose);
    Matrix interpolate(float t, const Matrix& previousMatrix, const Matrix& currentMatrix, bool slerp) const;
};

}  // namespace QX64
