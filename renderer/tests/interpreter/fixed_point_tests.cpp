// Console fixed-point matrices and the printf-style formatter.

#include <gtest/gtest.h>

#include <vector>

#include "display_list_builder.hpp"
#include "qx64/interpreter/fixed_point.hpp"

namespace {

using QX64::Matrix;

TEST(FixedPointTest, MatrixFromTheImageAndHalfWrites) {
    std::vector<std::uint8_t> ram(0x100);
    qx64test::ConsoleMemoryBuilder memory(ram);
    Matrix m = Matrix::identity();
    m.m[0][1] = -1.5f;
    m.m[3][2] = 1000.25f;
    memory.fixedMatrix(0x40, m);
    Matrix read = QX64::FixedPoint::matrixToFloat(ram.data() + 0x40);
    EXPECT_EQ(read, m);

    // -1.5 is 0xFFFE8000: a new integer half keeps the 0x8000 fraction, a new fraction the integer.
    EXPECT_EQ(QX64::FixedPoint::setMatrixInteger(read, 0, 1, 3), 3.5f);
    EXPECT_EQ(QX64::FixedPoint::setMatrixFraction(read, 0, 1, 0x4000), 3.25f);
    EXPECT_EQ(QX64::FixedPoint::setMatrixInteger(read, 3, 2, 0xFFFF), -0.75f);  // -1 + 0.25
}

TEST(FixedPointTest, FormatString) {
    EXPECT_EQ(QX64::formatString("%016llx.v%u", 0xABCDull, 5u), "000000000000abcd.v5");
    EXPECT_EQ(QX64::formatString("%s", ""), "");
    const std::string longText(5000, 'x');
    EXPECT_EQ(QX64::formatString("%s!", longText.c_str()).size(), 5001u);
}

}  // namespace
