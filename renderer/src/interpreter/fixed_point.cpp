// Console fixed-point matrices and printf-style formatting.

#include "qx64/interpreter/fixed_point.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace QX64 {

namespace {
std::uint16_t imageHalf(const std::uint8_t* base, std::uint32_t offset) {
    std::uint16_t h;
    // The image keeps the console's big-endian words in host order, which swaps the halves of each
    // word on a little-endian host: offset 0 is read from byte 2.
    std::memcpy(&h, base + (offset ^ 2), sizeof(h));
    return h;
}
// The element's 15.16 bits (truncated toward zero).
std::uint32_t fixedBits(float e) {
    // Going through a signed 64-bit integer lets negative values wrap to two's complement: -0.5
    // becomes 0xFFFF8000.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(static_cast<double>(e) * 65536.0));
}
float fromBits(std::uint32_t bits) { return static_cast<float>(static_cast<std::int32_t>(bits)) / 65536.0f; }
}  // namespace

Matrix FixedPoint::matrixToFloat(const std::uint8_t* image) {
    Matrix m;
    for (std::uint32_t i = 0; i < 4; ++i) {
        for (std::uint32_t j = 0; j < 4; ++j) {
            const std::uint32_t k = (4 * i + j) * 2;
            // The 16 integer halves come first and the fractions 32 bytes later, so element [1][0]
            // joins offsets 8 and 40.
            m.m[i][j] = fromBits((static_cast<std::uint32_t>(imageHalf(image, k)) << 16) | imageHalf(image, 32 + k));
        }
    }
    return m;
}

float FixedPoint::setMatrixInteger(Matrix& m, std::uint32_t row, std::uint32_t column, std::uint16_t integer) {
    float& e = m.m[row & 3][column & 3];
    // Replaces the upper half and keeps the fraction bits: 1.5 with integer 0xFFFF becomes -0.5.
    e = fromBits((static_cast<std::uint32_t>(integer) << 16) | (fixedBits(e) & 0xFFFFu));
    return e;
}

float FixedPoint::setMatrixFraction(Matrix& m, std::uint32_t row, std::uint32_t column, std::uint16_t fraction) {
    float& e = m.m[row & 3][column & 3];
    // Keeps the integer half: 1.5 with fraction 0x4000 becomes 1.25.
    e = fromBits((fixedBits(e) & ~0xFFFFu) | fraction);
    return e;
}

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // Measuring uses up an argument list, so it works on a copy and leaves args for the second
    // pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string out;
    if (length > 0) {
        out.resize(static_cast<std::size_t>(length));
        if (std::vsnprintf(out.data(), out.size() + 1, format, args) != length) out.clear();
    }
    va_end(args);
    return out;
}

}  // namespace QX64
