/*
 * Runs short hand-encoded display lists through the interpreter and checks the RSP state they
 * leave behind: matrix stacks, viewport, lights, segments and mode words. Operands such as
 * matrices and viewports are first written into emulated memory, then a list refers to them by
 * address, and the assertions read the RSP directly. State carries over from one list to the next
 * within a test, so later lists build on earlier ones. A task start selects the microcode and
 * resets the stacks, and therefore has to come before the first list.
 */
#include <cmath>

#include "interpreter_fixture.hpp"

namespace {

using qx64test::Cmd;
using QX64::Matrix;

class Geometry : public qx64test::InterpreterTest {
protected:
    // Without a started task there is no microcode to give the opcodes in the lists a meaning; a
    // test that needs another one starts a second task itself.
    void SetUp() override { startTask(); }

    // Writes a matrix in the console's fixed-point layout (integer halves, then fractions).
    void putMatrix(std::uint32_t address, const Matrix& m) {
        // Each element becomes 16.16 fixed point, with its integer half at byte k and its fraction
        // half 32 bytes later. For example 1.5 is 0x00018000, stored as 0x0001 and 0x8000, and
        // -2.0 is 0xFFFE0000, stored as 0xFFFE and 0. The cast through a signed type keeps the
        // two's complement bits of negative values.
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                const auto fixed = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(m.m[i][j] * 65536.0)));
                const std::uint32_t k = static_cast<std::uint32_t>(4 * i + j) * 2;
                tarvo::rdram_write_u16(ram_.data(), tarvo::rdram_base_vram | (address + k), static_cast<std::uint16_t>(fixed >> 16));
                tarvo::rdram_write_u16(ram_.data(), tarvo::rdram_base_vram | (address + 32 + k), static_cast<std::uint16_t>(fixed));
            }
        }
    }
    void putHalves(std::uint32_t address, const std::vector<std::int16_t>& halves) {
        for (std::size_t i = 0; i < halves.size(); ++i) {
            tarvo::rdram_write_u16(ram_.data(), tarvo::rdram_base_vram | (address + 2 * static_cast<std::uint32_t>(i)),
                                   static_cast<std::uint16_t>(halves[i]));
        }
    }
    // The offsets sit in row 3, which is the row-vector layout; in a product the matrix applied
    // first therefore stands on the left.
    static Matrix translation(float x, float y, float z) {
        Matrix m = Matrix::identity();
        m.m[3][0] = x;
        m.m[3][1] = y;
        m.m[3][2] = z;
        return m;
    }
    static Matrix scale(float s) {
        Matrix m = Matrix::identity();
        m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
        return m;
    }
    QX64::RSP& rsp() { return *state_->rsp; }
};

// F3DEX2 matrix parameters: push 0x01 (sent inverted), load 0x02, projection 0x04.
constexpr std::uint32_t MtxPush = 0x00, MtxNoPush = 0x01, MtxLoad = 0x02, MtxProjection = 0x04;

// The second command has neither the load nor the no-push bit, so it copies the top and multiplies
// onto it, with the new matrix on the left.
TEST_F(Geometry, ModelViewLoadsMultipliesPushesAndPops) {
    putMatrix(0x20000, translation(1.5f, -2.0f, 3.25f));
    putMatrix(0x20040, scale(2.0f));
    runList({{0xDA380000 | MtxLoad | MtxNoPush, 0x00020000},
             {0xDA380000 | MtxPush, 0x00020040}});
    EXPECT_EQ(rsp().modelViewStackSize, 2);
    EXPECT_EQ(rsp().modelViewTop(), QX64::multiply(scale(2.0f), translation(1.5f, -2.0f, 3.25f)));
    EXPECT_EQ(rsp().modelViewAddresses[1], 0x20040u);
    EXPECT_TRUE(rsp().modelViewProjChanged);
    // The pop amount is in bytes, 64 for each matrix. The larger request of five matrices below
    // stops at the last entry and does not empty the stack.
    runList({{0xD8380002, 64}});
    EXPECT_EQ(rsp().modelViewStackSize, 1);
    EXPECT_EQ(rsp().modelViewTop(), translation(1.5f, -2.0f, 3.25f));
    runList({{0xD8380002, 64 * 5}});
    EXPECT_EQ(rsp().modelViewStackSize, 1);
}

// The translation multiplied onto the perspective matrix leaves w alone, so it goes to the view
// stack while the projection stack keeps the bare perspective. The full product is still held
// separately.
TEST_F(Geometry, ProjectionSplitsAffineFactorsIntoTheView) {
    Matrix persp = Matrix::identity();
    persp.m[2][3] = -1.0f;
    persp.m[3][3] = 0.0f;
    putMatrix(0x20000, persp);
    putMatrix(0x20040, translation(0, 0, -10));
    runList({{0xDA380000 | MtxProjection | MtxLoad | MtxNoPush, 0x00020000},
             {0xDA380000 | MtxProjection | MtxNoPush, 0x00020040}});
    EXPECT_EQ(rsp().projMatrixTop(), QX64::multiply(translation(0, 0, -10), persp));
    EXPECT_EQ(rsp().viewStack[0], translation(0, 0, -10));
    EXPECT_EQ(rsp().projectionStack[0], persp);
    EXPECT_EQ(rsp().modelViewStackSize, 1);  // projection matrices never push the model view
    EXPECT_TRUE(rsp().projectionChanged);
}

// A matrix takes 64 bytes and only 32 remain at this address, so the whole load is refused: the
// top keeps its reset value and the changed flag stays clear.
TEST_F(Geometry, MatrixOutsideConsoleMemoryIsIgnored) {
    const std::string err = captureStderr([&] { runList({{0xDA380000 | MtxLoad | MtxNoPush, RamSize - 32}}); });
    EXPECT_NE(err.find("outside console memory"), std::string::npos);
    EXPECT_EQ(rsp().modelViewTop(), Matrix{});
    EXPECT_FALSE(rsp().modelViewProjChanged);
}

TEST_F(Geometry, InsertMatrixKeepsTheOtherHalf) {
    putMatrix(0x20000, translation(1.5f, 0, 0));
    runList({{0xDA380000 | MtxLoad | MtxNoPush, 0x00020000}});
    // Offsets are relative to the combined matrix: -128 is the model view, -64 the projection.
    // Model view row 3 integer halves (k = 24): columns 0 and 1 get 7 and -1, fractions kept.
    runList({{0xDB00FF98, 0x0007FFFF}});
    // The offset 0xFF98 is -104, that is -128 + 24. Only the integer half of 1.5 is replaced by 7,
    // and its fraction 0x8000 survives, which gives 7.5.
    EXPECT_FLOAT_EQ(rsp().modelViewTop().m[3][0], 7.5f);
    EXPECT_FLOAT_EQ(rsp().modelViewTop().m[3][1], -1.0f);
    // Combined matrix, fraction halves of row 0, columns 0 and 1.
    rsp().computeModelViewProj();
    // The combined matrix is brought up to date first, so the insertion edits current values.
    // Offset 32 is where the fraction halves begin, and 0x4000 / 65536 is 0.25 for column 1.
    runList({{0xDB000020, 0x80004000}});
    EXPECT_TRUE(rsp().modelViewProjInserted);
    EXPECT_FLOAT_EQ(rsp().modelViewProjMatrix.m[0][1], 0.25f);
    // Offsets past the three matrices are ignored.
    const Matrix before = rsp().modelViewProjMatrix;
    // Offset 64 is the first one behind the combined matrix, so this probes the exact upper limit.
    runList({{0xDB000040, 0x12345678}});
    EXPECT_EQ(rsp().modelViewProjMatrix, before);
}

TEST_F(Geometry, SpecialCommandRecomputesOnlyForHVariants) {
    putMatrix(0x20000, scale(3.0f));
    runList({{0xDA380000 | MtxLoad | MtxNoPush, 0x00020000}, {0xD5000001, 0}});
    EXPECT_TRUE(rsp().modelViewProjChanged);  // not an "H" build
}

// Viewport x and y are in quarter pixels, so 640 and 480 become 160 and 120, and depth is divided
// by 1024.
TEST_F(Geometry, ViewportConvertsAndFollowsTheOrigin) {
    putHalves(0x20000, {640, 480, 511, 0, 640, 480, 511, 0});
    runList({{0xDC080008, 0x00020000}});
    EXPECT_FLOAT_EQ(rsp().viewport().scale[0], 160.0f);
    EXPECT_FLOAT_EQ(rsp().viewport().scale[2], 511.0f / 1024.0f);
    EXPECT_FLOAT_EQ(rsp().viewport().translate[1], 120.0f);
    EXPECT_TRUE(rsp().viewportChanged);

    // The 1280 in the expected x translation equals this image's width of 320 pixels in quarter
    // pixels. With the offset of 8 the sum is 1928 / 4 = 482; in y the offset 0xFFFC is -4, giving
    // 476 / 4 = 119.
    state_->rdp->setColorImage(0, 2, 320, 0x100000);
    runList({{0xE0515864, 0x10000064}, {0x64000007, 1024}, {0x00000000 | (8u << 16) | 0xFFFC, 0},
             {0xDC080008, 0x00020000}});
    EXPECT_EQ(rsp().viewportOriginX, 1024);
    EXPECT_FLOAT_EQ(rsp().viewport().translate[0], (640.0f + 1280.0f + 8.0f) / 4.0f);
    EXPECT_FLOAT_EQ(rsp().viewport().translate[1], (480.0f - 4.0f) / 4.0f);
}

TEST_F(Geometry, LightsLookAtAndCounts) {
    // Light record: colour words, then direction bytes 8..10.
    tarvo::rdram_write_u32(ram_.data(), tarvo::rdram_base_vram | 0x20000, 0xFF800000);
    tarvo::rdram_write_u32(ram_.data(), tarvo::rdram_base_vram | 0x20004, 0xFF800000);
    tarvo::rdram_write_u32(ram_.data(), tarvo::rdram_base_vram | 0x20008, 0x007F0000);
    tarvo::rdram_write_u32(ram_.data(), tarvo::rdram_base_vram | 0x20010, 0);
    tarvo::rdram_write_u32(ram_.data(), tarvo::rdram_base_vram | 0x20018, 0);
    // Cleared so that the Lights mark checked at the end can only come from the list below.
    state_->changedAttributes = 0;
    runList({{0xDC08060A, 0x00020000},   // offset 6: light 0
             {0xDC08000A, 0x00020000},   // offset 0: look-at direction 0
             {0xDC08030A, 0x00020010},   // offset 3: look-at direction 1 (zero)
             {0xDB020000, 48},           // two lights
             {0xDB0A0018, 0x11223344}}); // colour of light 1
    EXPECT_EQ(rsp().lights[0][0], 0xFF800000u);
    // The colour command writes both colour words of the light. Its offset 0x18 is 24 bytes, one
    // light record, hence index 1.
    EXPECT_EQ(rsp().lights[1][0], 0x11223344u);
    EXPECT_EQ(rsp().lights[1][1], 0x11223344u);
    EXPECT_EQ(rsp().lightsCount, 2);
    EXPECT_FLOAT_EQ(rsp().lookAt[0][1], 1.0f);
    // A direction of zero length stays zero instead of being normalised, which would divide by
    // zero.
    EXPECT_EQ(rsp().lookAt[1], (std::array<float, 3>{0, 0, 0}));
    EXPECT_TRUE(marked(QX64::DrawAttribute::Lights));
}

// The same operations in the F3D encoding, where lists end with opcode 0xB8. The projection pop
// must leave the model view stack at two entries; only the later pop with operand 0 removes one.
TEST_F(Geometry, F3DMoveMemoryAndPopMatrix) {
    startTask(ExText, ExData);
    putHalves(0x20000, {400, 400, 511, 0, 400, 400, 511, 0});
    putMatrix(0x20040, scale(2.0f));
    runList({{0x03800010, 0x00020000},                 // viewport
             {0x01060040, 0x00020040},                 // load + push model view (F3D bits 0x02 | 0x04)
             {0xBD000000, 1},                          // projection pop: nothing
             {0xBC000002, 0x80000000 + 32 * 3}},       // one light (+ ambient)
            0xB8);
    EXPECT_FLOAT_EQ(rsp().viewport().scale[0], 100.0f);
    EXPECT_EQ(rsp().modelViewStackSize, 2);
    EXPECT_EQ(rsp().lightsCount, 2);
    EXPECT_FLOAT_EQ(rsp().lookAt[0][0], 1.0f);  // F3D's task-start directions
    runList({{0xBD000000, 0}}, 0xB8);
    EXPECT_EQ(rsp().modelViewStackSize, 1);
}

TEST_F(Geometry, ForcedMatrixNearTheEndOfMemoryEndsTheList) {
    startTask(ExText, ExData);
    putMatrix(0x20000, scale(4.0f));
    // Sixteen bytes hold just the two commands written here. The forced matrix command spans more
    // than that, so stepping over it would leave memory; the matrix itself is still applied before
    // the list ends.
    const std::uint32_t at = RamSize - 16;
    put(at, {{0x039E0040, 0x00020000}, {0xB8000000, 0}});
    const std::string err = captureStderr([&] { run(at); });
    EXPECT_NE(err.find("forced matrix runs past"), std::string::npos);
    EXPECT_EQ(rsp().modelViewProjMatrix, scale(4.0f));
    EXPECT_TRUE(rsp().modelViewProjInserted);
}

// The list dirties a stack and segment 3 (offset 0x0C / 4), so the values checked after the second
// task start can only come from the reset.
TEST_F(Geometry, StacksResetBeforeEachTask) {
    putMatrix(0x20000, scale(2.0f));
    runList({{0xDA380000 | MtxPush, 0x00020000}, {0xDB06000C, 0x100}});
    startTask();
    EXPECT_EQ(rsp().modelViewStackSize, 1);
    EXPECT_EQ(rsp().segments[3], 0u);
    EXPECT_EQ(rsp().geometryMode(), QX64::RSP::ResetGeometryMode);
    EXPECT_EQ(rsp().otherMode().high, QX64::RSP::ResetOtherModeHigh);
}

}  // namespace
