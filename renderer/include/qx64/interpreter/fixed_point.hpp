#pragma once
// Console fixed-point matrices (signed 15.16: sixteen integer halves, then sixteen fraction
// halves, row by row, as the console RAM image holds them) and printf-style formatting.

#include <cstdint>
#include <string>

#include "qx64/interpreter/rsp.hpp"

namespace QX64 {

namespace FixedPoint {

// The 64 bytes at `image` (console RAM image layout: halfword k at host offset k XOR 2).
Matrix matrixToFloat(const std::uint8_t* image);
// Replaces the integer (or fraction) half of one element, keeping the other half; returns the
// new element.
float setMatrixInteger(Matrix& m, std::uint32_t row, std::uint32_t column, std::uint16_t integer);
float setMatrixFraction(Matrix& m, std::uint32_t row, std::uint32_t column, std::uint16_t fraction);

}  // namespace FixedPoint

// printf-style formatting into a new string; empty on a formatting error.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace QX64
