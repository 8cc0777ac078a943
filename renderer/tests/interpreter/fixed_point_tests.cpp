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

#include "qx64/textures/draw_descriptor_sets.hpp"

namespace {

TEST(TargetRectTest, ScissorsAndViewportsOfConsoleRectangles) {
    varne::RenderRect r{1, 2, 3, 4};
    QX64::computeScissorRect(r, QX64::FixedPointRect(), 2, 2, 320, 1, 1, 0, 2048, 2048);
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);

    const QX64::FixedPointRect rect(40, 20, 1280, 961);  // pixels 10, 5 to 320, 241 (rounded up)
    QX64::computeScissorRect(r, rect, 2, 2, 320, 1, 1, 0, 2048, 2048);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{20, 10, 640, 482}));
    // A 0.75 horizontal ratio around the centre (no origin): edges pulled towards x = 160.
    QX64::computeScissorRect(r, rect, 1, 1, 320, 0.75f, 1, 0, 2048, 2048);
    EXPECT_EQ(r.left, 48);   // (10 - 160) x 0.75 + 160 = 47.5, away from zero
    EXPECT_EQ(r.right, 280);
    // A left-anchored edge stays at the left origin; a right-anchored one at the right edge.
    QX64::computeScissorRect(r, rect, 1, 1, 320, 0.5f, 1, 0, 0, 1024);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right, 320);
    // Alignment to the vertical scale: left edges down, right edges up.
    QX64::computeScissorRect(r, QX64::FixedPointRect(8, 0, 44, 4), 2, 3, 320, 1, 1, 0, 0, 1024);
    EXPECT_EQ(r.left, 3);    // 4 down to 3
    EXPECT_EQ(r.right, 24);  // 22 up to 24

    varne::RenderViewport v;
    QX64::computeViewportRect(v, rect, 2, 2, 320, 1, 1, 0, 2048, 2048);
    EXPECT_EQ(v.x, 20.0f);
    EXPECT_EQ(v.y, 10.0f);
    EXPECT_EQ(v.width, 620.0f);
    EXPECT_EQ(v.height, 472.0f);
    EXPECT_EQ(v.maxDepth, 1.0f);
}

}  // namespace

#include "qx64/interpreter/workload.hpp"

namespace {

TEST(RDRAMCopyBufferTest, NewestCopyUpToAnIndex) {
    QX64::RDRAMCopyBuffer b;
    const std::vector<std::uint8_t> ten(10, 7), four{1, 2, 3, 4};
    b.addCopy(2, 0x1000, ten);
    EXPECT_EQ(b.size, 10u);
    EXPECT_EQ(b.store.size(), 15u);
    b.addCopy(5, 0x1000, four);
    struct Case {
        std::uint32_t index;
        bool found;
        std::uint32_t length;
    };
    for (const Case c : {Case{4, true, 10}, Case{9, true, 4}, Case{1, false, 0}}) {
        const auto e = b.findCopy(c.index, 0x1000);
        ASSERT_EQ(e.has_value(), c.found) << c.index;
        if (e) { EXPECT_EQ(e->length, c.length); }
    }
    const auto second = b.findCopy(9, 0x1000);
    const auto bytes = b.copyData(*second);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), four);
    b.clear();
    EXPECT_FALSE(b.findCopy(9, 0x1000).has_value());
    EXPECT_EQ(b.store.size(), 15u);  // kept and overwritten from the start
}

TEST(FramebufferPairTest, BlendColorRectangleIsRecognised) {
    // Cycle type in the high word, blender inputs and force blend in the low word.
    struct Case {
        const char* name;
        std::uint32_t high, low;
        bool notBlendColor;
    };
    const Case cases[] = {
        {"one cycle, first blender A3 M2 B1, force blend", 0, 0xC840000 | 0x4000, false},
        {"one cycle without force blend", 0, 0xC840000, true},
        {"two cycles, second blender", 0x100000, 0x3210000 | 0x4000, false},
        {"one cycle, second blender only", 0, 0x3210000 | 0x4000, true},
        {"fill cycle", 0x300000, 0xC840000 | 0x4000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QX64::FramebufferPair pair;
        pair.reset();
        pair.colorWidth = 320;
        pair.addProjection(0, QX64::Projection::Rectangles);
        QX64::DrawCall d;
        d.otherMode = static_cast<std::uint64_t>(c.low) | (static_cast<std::uint64_t>(c.high) << 32);
        pair.addDrawCall(d);
        EXPECT_EQ(pair.isNotBlendColorRectangle(), c.notBlendColor);
        pair.addDrawCall(d);  // two draw calls are never one blend-colour rectangle
        EXPECT_TRUE(pair.isNotBlendColorRectangle());
    }
}

}  // namespace
