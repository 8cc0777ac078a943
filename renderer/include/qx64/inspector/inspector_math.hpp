#pragma once
// Small routines of the inspector windows: matrices on row vectors (a point is p' = p * M, so a
// translation sits in row 3), barycentric weights and the names of draw-call attributes.

#include <array>
#include <cstdint>
#include <string>

namespace QX64 {

struct Float4x4 {
    float m[4][4] = {};
    static Float4x4 identity();
    Float4x4 operator*(const Float4x4& other) const;
};

// A 3x3 rotation kept as three rows of four floats whose fourth value is 0.
struct Float3x4 {
    float m[3][4] = {};
    Float3x4 operator*(const Float3x4& other) const;  // the 3x3 products; fourth values stay 0
};

struct Float2 {
    float x = 0.0f, y = 0.0f;
};

Float4x4 translationMatrix(const std::array<float, 4>& t);
Float3x4 rotationY(float angle);
Float3x4 rotationX(float angle);

// The general inverse; all zero for a singular matrix.
Float4x4 inverse(const Float4x4& matrix);

// Weights (v, w) of b and c for p in the triangle a, b, c (2D); a gets 1 - v - w. A degenerate
// triangle gives (NaN, NaN), which no inside test accepts.
Float2 barycentricCoordinates(Float2 p, Float2 a, Float2 b, Float2 c);

// The name of a draw-call attribute bit; "Unknown" for bits without one.
std::string drawAttributeName(std::uint32_t index);

}  // namespace QX64
