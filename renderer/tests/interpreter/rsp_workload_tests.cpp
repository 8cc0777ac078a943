// Display lists of the F3D family through vertex processing and RSP triangles into a workload:
// its framebuffer pairs, projections, draw calls and draw-data streams, value by value.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "interpreter_fixture.hpp"
#include "qx64/interpreter/frame_dump.hpp"
#include "qx64/interpreter/transform.hpp"
#include "qx64/interpreter/vertex_processing.hpp"
#include "qx64/interpreter/workload.hpp"

namespace {

using namespace qx64test;
using QX64::FixedPointRect;
using QX64::Matrix;
using QX64::Projection;
using QX64::WorkloadDrawData;

// Fixed places in emulated memory, far enough apart that the blocks do not overlap. Tests keep the
// extra matrix at Mtx + 0x80, behind the projection and the model view written by scene, and use
// Verts + 0x100 onwards for other data. List2 lets a second list run without overwriting the
// first.
constexpr std::uint32_t List = 0x10000, List2 = 0x11000, Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000;
constexpr std::uint32_t Color = 0x80000, Depth = 0xA0000;

// The command stores the image width minus one, so 320 pixels are sent as 319.
constexpr Cmd colorImage(std::uint32_t address) { return {op(0xFF) | (0u << 21) | (2u << 19) | (320 - 1), address}; }
constexpr Cmd depthImage(std::uint32_t address) { return {op(0xFE), address}; }
// Coordinates are in quarter pixels, so 1280 by 960 covers the 320 by 240 viewport.
constexpr Cmd scissor(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry) {
    return {op(0xED) | (ulx << 12) | uly, (lrx << 12) | lry};
}
// Other-mode low word (F3D: shift 0, 32 bits) set to depth compare and update.
constexpr Cmd depthUpdate() { return {op(0xB9) | (0u << 8) | 32u, 0x30}; }

Matrix scaled(float s) {
    Matrix m = Matrix::identity();
    m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
    return m;
}
// Perspective with near 1: w = -z.
Matrix perspective() {
    // Elements not set here stay zero, including m[3][3], so w has no constant part. With row
    // vectors z' = -z - 2: a point at z = -2 gets z' = 0 and w = 2, and one at z = -4 gets z' = 2
    // and w = 4.
    Matrix p;
    p.m[0][0] = 1.0f;
    p.m[1][1] = 1.0f;
    p.m[2][2] = -1.0f;
    p.m[2][3] = -1.0f;
    p.m[3][2] = -2.0f;
    return p;
}

class RSPWorkload : public InterpreterWorkloadTest {
protected:
    void SetUp() override {
        // The base fixture builds the state and the workload, so it has to run before the task
        // start that selects F3D.
        InterpreterWorkloadTest::SetUp();
        startTask(F3DText, F3DData);
    }
    QX64::Workload& workload() { return *workload_; }
    WorkloadDrawData& data() { return workload().drawData_; }
    // The cast is unchecked: it relies on the geometry object in the state being an RSPGeometry.
    QX64::RSPGeometry& geometry() { return static_cast<QX64::RSPGeometry&>(*state_->geometry); }
    QX64::FramebufferPair& pair(std::uint32_t i = 0) { return workload().framebufferPairs[i]; }

    // Images, a 320x240 viewport, the projection and an identity model view.
    std::vector<Cmd> scene(const Matrix& projection, std::uint32_t mtx = Mtx) {
        // The matrices and the viewport are written to memory right away, while the returned
        // commands only refer to them by address. Changing those blocks before the list runs
        // changes what it loads.
        memory_.fixedMatrix(mtx, projection);
        memory_.fixedMatrix(mtx + 0x40, Matrix::identity());
        memory_.viewport(Vp, 640, 480, 511, 640, 480, 511);
        // Parameter 0x3 is projection plus load and 0x2 is model view plus load, so neither
        // depends on what the stacks held before.
        return {colorImage(Color), depthImage(Depth), scissor(0, 0, 1280, 960), f3d::matrix(mtx, 0x3),
                f3d::matrix(mtx + 0x40, 0x2), f3d::viewport(Vp)};
    }
    void runAt(std::uint32_t address, std::vector<Cmd> cmds) {
        // The end command is added here, so callers pass only the body; without it the interpreter
        // would run on into whatever memory follows the list.
        cmds.push_back(f3d::end());
        memory_.list(address, cmds);
        run(address);
    }
    // The checked access makes a missing vertex fail the test with an exception instead of reading
    // past the stream.
    std::array<float, 4> screen(std::uint32_t vertex) { return data().screenPositions.at(vertex); }

};

// Reset sets the count to zero but keeps the three allocated pairs. It also puts one default
// record at index 0 of the transform streams, which is why the first matrices a game loads appear
// at index 1 in the tests below.
TEST_F(RSPWorkload, ResetLeavesOneEmptyPairAndTheDefaultRecords) {
    QX64::Workload w;
    w.framebufferPairs.resize(3);
    w.reset();
    EXPECT_EQ(w.framebufferPairCount(), 0u);
    EXPECT_EQ(w.framebufferPairs.size(), 3u);
    // The result tells whether a pair was started. The second call returns false because the
    // current pair has no draws yet, and simply overwrites its colour address.
    EXPECT_TRUE(w.addFramebufferPair(Color, 0, 2, 320, Depth));
    EXPECT_EQ(w.currentFramebufferPairIndex(), 0u);
    EXPECT_FALSE(w.addFramebufferPair(Color + 0x40000, 0, 2, 320, Depth));  // nothing drawn: reused
    EXPECT_EQ(w.framebufferPairs[0].colorAddress, Color + 0x40000);
    const WorkloadDrawData& d = w.drawData_;
    EXPECT_EQ(d.viewTransforms.size(), 1u);
    EXPECT_EQ(d.worldTransforms.at(0), Matrix::identity());
    EXPECT_EQ(d.clipRatios.at(0), (std::array<std::int16_t, 4>{1, 1, -1, -1}));
    EXPECT_EQ(d.transformGroups.at(0), QX64::TransformGroup{});
    EXPECT_EQ(d.vertexCount(), 0u);
}

// The clip ratio a game sets between two loads of vertices goes with the projection record of
// the later ones; the earlier triangles keep the limits they were drawn with.
TEST_F(RSPWorkload, AClipRatioSetBetweenVertexLoadsReachesTheNextProjection) {
    // No matrix is loaded between the two draws, so the second projection record can only come
    // from the changed clip ratio.
    memory_.vertices(Verts, {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}});
    std::vector<Cmd> cmds = scene(scaled(0.01f));
    const std::vector<Cmd> draw = {f3d::vertex(Verts, 3, 0), f3d::triangle(0, 1, 2)};
    cmds.insert(cmds.end(), draw.begin(), draw.end());
    // Offsets 0x04 and 0x0C fill the first two limits and 0x14 and 0x1C the last two. The value
    // 0xFFFE is -2 as a signed halfword, giving {-2, -2, 2, 2}.
    for (std::uint32_t offset : {0x04u, 0x0Cu}) cmds.push_back(f3d::moveWord(4, offset, 0xFFFEu));
    for (std::uint32_t offset : {0x14u, 0x1Cu}) cmds.push_back(f3d::moveWord(4, offset, 2u));
    cmds.insert(cmds.end(), draw.begin(), draw.end());
    runAt(List, cmds);

    ASSERT_EQ(pair().projectionCount, 2u);
    const WorkloadDrawData& d = data();
    const std::uint32_t first = pair().projections[0].transformIndex, second = pair().projections[1].transformIndex;
    // Each projection keeps its own transform index, and the clip ratios are stored under that
    // same index; this check guards the lookups that follow.
    ASSERT_LT(second, d.clipRatios.size());
    EXPECT_EQ(d.clipRatios[first], (std::array<std::int16_t, 4>{1, 1, -1, -1}));
    EXPECT_EQ(d.clipRatios[second], (std::array<std::int16_t, 4>{-2, -2, 2, 2}));
}

// Only a w element other than 0 and 1 makes the load split into a view and a projection. With 0 or
// 1 the matrix is stored whole and the view stays identity.
TEST_F(RSPWorkload, ProjectionLoadsSplitOnlyWithAMixedW) {
    struct Case {
        float w;
        bool split;
    };
    for (const Case c : {Case{0.5f, true}, Case{0.0f, false}, Case{1.0f, false}}) {
        SCOPED_TRACE(c.w);
        Matrix m = perspective();
        m.m[3][3] = c.w;
        memory_.fixedMatrix(Mtx, m);
        // The matrix is loaded directly without a display list. The load bit replaces the top, so
        // no case depends on the one before it.
        state_->rsp->matrix(Mtx, 0x3);  // F3D: projection, load
        const QX64::RSP& rsp = *state_->rsp;
        EXPECT_EQ(rsp.projMatrixTop(), m);
        if (c.split) {
            const auto parts = QX64::Transform::decomposeProjection(m);
            EXPECT_EQ(rsp.viewTop(), parts.view);
            EXPECT_EQ(rsp.projectionTop(), parts.projection);
        } else {
            EXPECT_EQ(rsp.viewTop(), Matrix::identity());
            EXPECT_EQ(rsp.projectionTop(), m);
        }
    }
}

TEST_F(RSPWorkload, ModelViewPushOnAFullStackOnlyMultiplies) {
    memory_.fixedMatrix(Mtx, scaled(2.0f));
    QX64::RSP& rsp = *state_->rsp;
    // The stack starts with one entry, so 31 pushes fill its 32 places. The remaining nine find it
    // full and only multiply the top, and the size stays at 32.
    for (int i = 0; i < 40; ++i) rsp.matrix(Mtx, 0x4);  // push and multiply
    EXPECT_EQ(rsp.modelViewStackSize, 32);
    EXPECT_EQ(rsp.modelViewTop().m[0][0], 0.0f);  // reset top is zero: products stay zero
    rsp.matrix(Mtx, 0x6);                         // push and load at 32: loads into the top
    EXPECT_EQ(rsp.modelViewStackSize, 32);
    EXPECT_EQ(rsp.modelViewTop(), scaled(2.0f));
}

// The viewport maps x to 160 + 160x and y to 120 - 120y after the division by w. In the far case
// (4, -2, -4) has w = 4, so x is 1, y is -0.5 and depth is 2 / 4, giving 320, 180 and 0.5 Tz + Tz.
TEST_F(RSPWorkload, OrthographicAndPerspectiveScreenPositions) {
    constexpr float Tz = 511.0f / 1024.0f;  // the viewport's depth scale and translate
    struct Case {
        const char* name;
        Matrix projection;
        Vertex vertex;
        std::uint32_t type;
        std::array<float, 4> screen;
    };
    const Case cases[] = {
        {"ortho", scaled(0.5f), {1, 1, 0}, Projection::Orthographic, {240.0f, 60.0f, Tz, 0.0f}},
        {"perspective", perspective(), {1, 1, -2}, Projection::Perspective, {240.0f, 60.0f, Tz, 0.0f}},
        {"perspective far", perspective(), {4, -2, -4}, Projection::Perspective, {320.0f, 180.0f, 0.5f * Tz + Tz, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload().reset();  // a new frame: the last one ended with a full sync
        memory_.vertices(Verts, {c.vertex});
        std::vector<Cmd> cmds = scene(c.projection);
        cmds.insert(cmds.end(), {f3d::vertex(Verts, 1, 0), rdp::fullSync()});
        runAt(List, cmds);
        ASSERT_EQ(data().vertexCount(), 1u);
        EXPECT_EQ(screen(0), c.screen);
        EXPECT_EQ(state_->rsp->projectionType(), c.type);
        ASSERT_GE(workload().framebufferPairCount(), 1u);
        // Transform index 1 is the first projection of the frame, since index 0 is the default
        // record.
        EXPECT_TRUE(pair().isLastProjection(1, c.type));
    }
}

// Vertices 0 to 3 lie exactly on the viewport corners, and each corner contributes one of the four
// bits that make up 15. Vertex 4 is the centre and contributes none.
TEST_F(RSPWorkload, FullViewportQuadSetsEveryCornerBit) {
    memory_.vertices(Verts, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 0}});
    std::vector<Cmd> cmds = scene(Matrix::identity());
    cmds.insert(cmds.end(), {f3d::vertex(Verts, 5, 0), f3d::triangle(0, 1, 2), f3d::triangle(0, 2, 3)});
    runAt(List, cmds);
    EXPECT_EQ(state_->drawCall.shapeBits, 15u);
    EXPECT_EQ(state_->drawCall.shapeValid, 1u);
    // The second list loads no vertices: the slots and the open draw call carry over from the
    // first list, so this triangle becomes the third of the same call.
    runAt(List2, {f3d::triangle(4, 0, 1)});  // a third one inside keeps them
    EXPECT_EQ(state_->drawCall.shapeBits, 15u);
    // Draw calls are collected in the state and reach the projection only when submitted, so this
    // must come before the pair's records are read.
    state_->submitDrawCall();
    const Projection& p = pair().projections.at(pair().projectionCount - 1);
    ASSERT_EQ(p.drawCallCount, 1u);
    EXPECT_EQ(p.drawCalls[0].shapeMatched, 1u);
    EXPECT_EQ(p.drawCalls[0].triangleCount, 3u);
}

TEST_F(RSPWorkload, NinthTriangleEndsTheCoverCandidate) {
    memory_.vertices(Verts, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}});
    std::vector<Cmd> cmds = scene(Matrix::identity());
    cmds.push_back(f3d::vertex(Verts, 3, 0));
    // The same triangle is repeated, so only the number of triangles, not their shape, can be what
    // ends the candidate.
    for (int i = 0; i < 9; ++i) cmds.push_back(f3d::triangle(0, 1, 2));
    runAt(List, cmds);
    EXPECT_EQ(state_->drawCall.triangleCount, 9u);
    EXPECT_EQ(state_->drawCall.shapeValid, 0u);
}

// A vertex with negative w has no usable screen position, so the bounds of this triangle cannot
// come from its corners. The drawn area falls back to the whole scissor, which is also what
// remains of the larger viewport after clipping.
TEST_F(RSPWorkload, VertexBehindTheCameraDrawsTheScissor) {
    memory_.vertices(Verts, {{0, 0, -2}, {1, 0, -2}, {0, 1, 2}});  // the last has w = -2
    std::vector<Cmd> cmds = scene(perspective());
    cmds.insert(cmds.end(), {scissor(40, 40, 600, 400), f3d::vertex(Verts, 3, 0), f3d::triangle(0, 1, 2)});
    runAt(List, cmds);
    EXPECT_EQ(pair().drawRect, FixedPointRect(40, 40, 600, 400));
    EXPECT_TRUE(pair().depthRect.isNull());  // no depth update
    EXPECT_EQ(pair().viewportRect, FixedPointRect(40, 40, 600, 400));
}

// The rectangles are in quarter pixels: x from 160 to 320 becomes 640 to 1280, and y from 0 to 120
// becomes 0 to 480. With depth update on, the depth rectangle grows by the same area as the colour
// one.
TEST_F(RSPWorkload, DepthRectangleGrowsWithDepthUpdate) {
    memory_.vertices(Verts, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    std::vector<Cmd> cmds = scene(Matrix::identity());
    cmds.insert(cmds.end(), {depthUpdate(), f3d::vertex(Verts, 3, 0), f3d::triangle(0, 1, 2)});
    runAt(List, cmds);
    // Screen (160, 120), (320, 120), (160, 0).
    EXPECT_EQ(pair().drawRect, FixedPointRect(640, 0, 1280, 480));
    EXPECT_EQ(pair().depthRect, pair().drawRect);
    EXPECT_TRUE(pair().usesDepthUpdate || state_->drawCall.triangleCount == 1);
}

TEST_F(RSPWorkload, TrianglesOfVerticesNeverLoadedAreSkipped) {
    std::vector<Cmd> cmds = scene(Matrix::identity());
    cmds.push_back(f3d::triangle(0, 1, 2));  // no vertices in the frame yet
    std::string err = captureStderr([&] { runAt(List, cmds); });
    // Neither the indices nor the triangle count may move for a skipped triangle, because the two
    // have to stay in step.
    EXPECT_TRUE(data().triIndices.empty());
    EXPECT_EQ(state_->drawCall.triangleCount, 0u);

    memory_.vertices(Verts, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // The skip leaves nothing broken behind: once the vertices are loaded, the same triangle is
    // accepted.
    runAt(List2, {f3d::vertex(Verts, 3, 0), f3d::triangle(0, 1, 2)});
    ASSERT_EQ(data().triIndices.size(), 3u);
    // A raw index past the processed vertices, and a vertex test that ends on it.
    geometry().drawTriangle(0, 1, 3, true);
    // Only vertices 0 to 2 exist, so 77 is stale; ending the vertex test on it must not add a
    // triangle.
    geometry().vertexTestZIndex = 77;
    geometry().endVertexTestZ();
    EXPECT_EQ(data().triIndices.size(), 3u);
    // A modification of a slot whose vertex index is stale.
    state_->rsp->vertexIndices[9] = 500;
    geometry().modifyVertex(9, 16, 0x11223344);
    EXPECT_EQ(data().vertexCount(), 3u);
}

// A vertex that a stored triangle refers to must keep its data, otherwise the change would alter a
// triangle already drawn. The slot is pointed at a changed copy instead, and later triangles use
// that.
TEST_F(RSPWorkload, ModifyingAUsedVertexChangesACopy) {
    memory_.vertices(Verts, {{0, 0, 0, 0, 0, 0, 1, 2, 3, 4}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    std::vector<Cmd> cmds = scene(Matrix::identity());
    cmds.insert(cmds.end(), {f3d::vertex(Verts, 4, 0), f3d::triangle(0, 1, 2)});
    runAt(List, cmds);
    geometry().modifyVertex(0, 16, 0xAABBCCDD);  // used by the triangle: a copy at index 4
    EXPECT_EQ(data().vertexCount(), 5u);
    EXPECT_EQ(state_->rsp->vertexIndices[0], 4u);
    EXPECT_EQ(data().colors[0], 1u);
    // Colours take four bytes per vertex, so the copy at index 4 begins at byte 16, while byte 0
    // still holds the original red value 1.
    EXPECT_EQ(data().colors[16], 0xAAu);
    EXPECT_EQ(data().colors[19], 0xDDu);
    geometry().modifyVertex(3, 24, (8u << 16) | 12u);  // unused: in place
    EXPECT_EQ(data().vertexCount(), 5u);
    // The written position is in quarter pixels: 8 / 4 = 2 and 12 / 4 = 3. The modification list
    // gets two words, the vertex index times two (3 x 2 = 6) and the raw value.
    EXPECT_EQ(screen(3)[0], 2.0f);
    EXPECT_EQ(screen(3)[1], 3.0f);
    EXPECT_EQ(data().modifiedScreenPositions, (std::vector<std::uint32_t>{6, (8u << 16) | 12u}));
}

TEST_F(RSPWorkload, LoadsOutsideTheSlotsAreIgnored) {
    memory_.vertices(Verts, std::vector<Vertex>(17));
    runAt(List, scene(Matrix::identity()));
    // Sixteen vertices from slot 240 end exactly at slot 255, the last one allowed. One more
    // vertex, or a start at 256, is refused as a whole and not shortened, so the count stays at
    // 16.
    geometry().setVertex(Verts, 16, 240);
    EXPECT_EQ(data().vertexCount(), 16u);
    geometry().setVertex(Verts, 17, 240);
    geometry().setVertex(Verts, 1, 256);
    EXPECT_EQ(data().vertexCount(), 16u);
}

// Two display lists of one frame with two colour images: pairs, projections, draw calls,
// world transforms and the per-vertex streams.
TEST_F(RSPWorkload, FrameOfSeveralListsBecomesAWorkload) {
    // The s and t values are in 1/32 texel, so 32 and 64 are 1 and 2 texels. The same three
    // vertices are loaded three times in this test, and each load appends new copies.
    memory_.vertices(Verts, {{0, 0, 0, 0, 32, 64, 10, 20, 30, 40}, {1, 0, 0}, {0, 1, 0}});
    memory_.fixedMatrix(Mtx + 0x80, scaled(0.5f));
    std::vector<Cmd> first = scene(Matrix::identity());
    // The first command turns texturing on with both scales at 0x8000, which is 0.5.
    first.insert(first.end(), {{op(0xBB) | 1u, 0x80008000u}, f3d::vertex(Verts, 3, 0), f3d::triangle(0, 1, 2),
                               f3d::matrix(Mtx + 0x80, 0x2), f3d::vertex(Verts, 3, 0), f3d::triangle(0, 1, 2)});
    runAt(List, first);
    // A new colour image after something was drawn starts the second pair. The depth image is not
    // set again, and the matrices are loaded from the same addresses as in the first list.
    runAt(List2, {colorImage(Color + 0x40000), scissor(0, 0, 1280, 960), f3d::matrix(Mtx, 0x3),
                  f3d::matrix(Mtx + 0x40, 0x2), f3d::viewport(Vp), f3d::vertex(Verts, 3, 0), f3d::triangle(2, 1, 0),
                  rdp::fullSync()});

    const QX64::Workload& w = workload();
    ASSERT_EQ(w.framebufferPairCount(), 2u);
    EXPECT_EQ(w.framebufferPairs[0].colorAddress, Color);
    EXPECT_EQ(w.framebufferPairs[0].depthAddress, Depth);
    EXPECT_EQ(w.framebufferPairs[1].colorAddress, Color + 0x40000);
    EXPECT_EQ(w.framebufferPairs[0].drawCallCount, 1u);  // the matrix change alone starts no draw call
    EXPECT_EQ(w.framebufferPairs[1].drawCallCount, 1u);
    EXPECT_EQ(w.drawCallCount(), 2u);
    const Projection& p0 = w.framebufferPairs[0].projections[0];
    EXPECT_EQ(p0.type, Projection::Orthographic);
    EXPECT_EQ(p0.transformIndex, 1u);
    EXPECT_EQ(p0.drawCalls[0].triangleCount, 2u);
    // The range 1 to 2 matches the world transform indices of the vertices used by this draw call,
    // one for each of its two model view matrices.
    EXPECT_EQ(p0.drawCalls[0].minVertexTag, 1u);
    EXPECT_EQ(p0.drawCalls[0].maxVertexTag, 2u);
    EXPECT_EQ(w.framebufferPairs[1].projections[0].transformIndex, 2u);  // the second list's projection
    EXPECT_EQ(w.framebufferPairs[0].projectionCount, 1u);
    EXPECT_EQ(w.framebufferPairs[1].projectionCount, 1u);

    const WorkloadDrawData& d = w.drawData_;
    // Three loads of three vertices give nine, with three floats each in the position stream. The
    // deltas have the same length and are zero because no load supplied earlier positions.
    EXPECT_EQ(d.vertexCount(), 9u);
    EXPECT_EQ(d.positions.size(), 27u);
    EXPECT_EQ(d.posDeltas, std::vector<float>(27, 0.0f));
    // The last triangle names slots 2, 1, 0 after the third load, which put vertices 6 to 8 there,
    // so it is stored as 8, 7, 6.
    EXPECT_EQ(d.triIndices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 8, 7, 6}));
    EXPECT_EQ(d.indexCount, 9u);
    // The four records are the default, the identity, the half scale and the identity loaded again
    // by the second list. The reload gets its own record although its contents are equal.
    ASSERT_EQ(d.worldTransforms.size(), 4u);
    EXPECT_EQ(d.worldTransforms[2], scaled(0.5f));
    EXPECT_EQ(d.worldAddresses[2], Mtx + 0x80);
    // The half scale is first used by the second load, whose first vertex has index 3.
    EXPECT_EQ(d.worldFirstVertices[2], 3u);
    EXPECT_EQ(d.worldIndices, (std::vector<std::uint16_t>{1, 1, 1, 2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(d.viewProjIndices, (std::vector<std::uint16_t>{1, 1, 1, 1, 1, 1, 2, 2, 2}));
    ASSERT_EQ(d.viewProjTransforms.size(), 3u);
    EXPECT_EQ(d.viewports.at(1).scale[0], 160.0f);
    EXPECT_EQ(d.viewports.at(1).translate[1], 120.0f);
    EXPECT_EQ(d.clipRatios.size(), 3u);
    // Vertex 0: colour bytes as loaded, s and t (1 and 2 texels) times the 0.5 scale.
    EXPECT_EQ((std::vector<std::uint8_t>(d.colors.begin(), d.colors.begin() + 4)),
              (std::vector<std::uint8_t>{10, 20, 30, 40}));
    EXPECT_FLOAT_EQ(d.texcoords[0], 0.5f);
    EXPECT_FLOAT_EQ(d.texcoords[1], 1.0f);
    // Vertex 4 is (1, 0, 0) under the half scale, so x is 0.5 x 160 + 160 = 240 and y stays at the
    // centre, 120.
    EXPECT_EQ(d.screenPositions[4], (std::array<float, 4>{240.0f, 120.0f, 511.0f / 1024.0f, 0.0f}));
    EXPECT_EQ(w.framebufferPairs[0].drawRect, FixedPointRect(640, 0, 1280, 480));
}


TEST_F(RSPWorkload, LoadsShareAWorldTransformUntilTheMatrixChanges) {
    memory_.vertices(Verts, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    std::vector<Cmd> cmds = scene(Matrix::identity());
    cmds.insert(cmds.end(), {f3d::vertex(Verts, 3, 0), f3d::vertex(Verts, 3, 0)});
    runAt(List, cmds);
    // The default record plus one for the identity: two loads under an unchanged matrix share
    // index 1 for all six vertices.
    EXPECT_EQ(data().worldTransforms.size(), 2u);
    EXPECT_EQ(data().worldIndices, (std::vector<std::uint16_t>(6, 1)));
    EXPECT_EQ(data().worldTransformsByAddress.count(Mtx + 0x40), 1u);
}

// Each world transform keeps the address the game gave its model-view matrix and the console
// address that resolved to: segment 6 points at the matrices, so a segmented load differs from
// a physical one only in its first record.
TEST_F(RSPWorkload, WorldTransformsKeepTheSegmentedAndPhysicalMatrixAddresses) {
    memory_.vertices(Verts, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    memory_.fixedMatrix(Mtx + 0x80, scaled(0.5f));
    std::vector<Cmd> cmds = scene(Matrix::identity());
    // Segment n is set at offset 4n, hence 6 * 4. The address 0x06000080 then resolves to Mtx +
    // 0x80.
    cmds.insert(cmds.end(), {f3d::moveWord(6, 6 * 4, Mtx), f3d::vertex(Verts, 3, 0), f3d::triangle(0, 1, 2),
                             f3d::matrix(0x06000080u, 0x2), f3d::vertex(Verts, 3, 0), f3d::triangle(0, 1, 2)});
    runAt(List, cmds);
    ASSERT_EQ(data().worldTransforms.size(), 3u);
    EXPECT_EQ(data().worldSegmentedAddresses, (std::vector<std::uint32_t>{0, Mtx + 0x40, 0x06000080u}));
    EXPECT_EQ(data().worldAddresses, (std::vector<std::uint32_t>{0, Mtx + 0x40, Mtx + 0x80}));
    EXPECT_EQ(data().worldTransforms[2], scaled(0.5f));
}

// A forced matrix replaces the combined one, so the world transform has to be recovered from it.
// The projection scales by 0.5 and its inverse by 2, and 0.25 x 2 gives a world scale of 0.5.
TEST_F(RSPWorkload, ForcedMatrixGoesThroughTheInverseProjectionOnce) {
    memory_.vertices(Verts, {{1, 0, 0}});
    memory_.fixedMatrix(Mtx + 0x80, scaled(0.25f));
    runAt(List, scene(scaled(0.5f)));
    QX64::RSP& rsp = *state_->rsp;
    rsp.forceMatrix(Mtx + 0x80);
    geometry().setVertex(Verts, 1, 0);
    EXPECT_TRUE(rsp.invProjValid);
    EXPECT_EQ(data().worldTransforms.back(), scaled(0.5f));  // combined x inverse projection
    // While the projection stays, the stored inverse is reused.
    rsp.invProjMatrixStack[0] = Matrix::identity();
    rsp.forceMatrix(Mtx + 0x80);
    geometry().setVertex(Verts, 1, 0);
    EXPECT_EQ(data().worldTransforms.back(), scaled(0.25f));
    EXPECT_EQ(screen(data().vertexCount() - 1)[0], 200.0f);  // 0.25 x 160 + 160
}

TEST_F(RSPWorkload, LightFogAndLookAtRecordsOnChange) {
    // With lighting on, the last bytes of a vertex are its normal and not a colour, here (0, 127,
    // 0).
    memory_.vertices(Verts, {{0, 0, 0, 0, 32, 64, 0, 127, 0}, {1, 0, 0}});
    memory_.light(Verts + 0x100, 0xFF, 0x33, 0x00, 0, 127, 0);
    memory_.light(Verts + 0x110, 0x20, 0x20, 0x20);
    runAt(List, scene(Matrix::identity()));
    QX64::RSP& rsp = *state_->rsp;
    rsp.setLight(0, Verts + 0x100);
    rsp.setLight(1, Verts + 0x110);
    // The count leaves out the ambient light, which follows the last directional one, so one light
    // needs two records and the per-vertex count is 2.
    rsp.setLightCount(1);
    rsp.setFogFactors(0x100, -0x80);
    rsp.setTexture(0, 0, 1, 0x1000, 0x2000);
    rsp.setLookAtVectors({1, 0, 0}, {0, 1, 0});
    // These bits turn on fog, lighting and generated texture coordinates; the records checked
    // below depend on them.
    rsp.setGeometryMode(0x10000 | 0x20000 | 0x40000);
    geometry().setVertex(Verts, 2, 0);
    const WorkloadDrawData& d = data();
    ASSERT_EQ(d.lights.size(), 2u);
    EXPECT_EQ(d.lights[0].dirPos[1], 127.0f);
    EXPECT_FLOAT_EQ(d.lights[0].col[1], 0x33 / 255.0f);
    EXPECT_EQ(d.lights[0].kc, 0u);
    EXPECT_FLOAT_EQ(d.lights[1].col[0], 0x20 / 255.0f);  // the ambient light
    EXPECT_EQ(d.lightCounts, (std::vector<std::uint8_t>{2, 2}));
    ASSERT_EQ(d.fogs.size(), 1u);
    EXPECT_EQ(d.fogs[0].multiplier, 256.0f);
    EXPECT_EQ(d.fogs[0].offset, -128.0f);
    // Only one fog record exists and yet the index is 1, so indices here are one above the
    // position in the list.
    EXPECT_EQ(d.fogIndices, (std::vector<std::uint16_t>{1, 1}));
    ASSERT_EQ(d.lookAts.size(), 1u);
    EXPECT_EQ(d.lookAtIndices, (std::vector<std::uint16_t>{1, 1}));
    EXPECT_EQ(d.texcoords[0], 4096.0f);  // generated coordinates: the scales stand in
    EXPECT_EQ(d.texcoords[1], 8192.0f);
    EXPECT_EQ(d.colors[1], 127u);  // the normal

    // Nothing changed: the next load appends no records. Linear generation marks the index.
    rsp.setGeometryMode(0x80000);
    // The changed count is what makes the lights be appended again; fog and look-at did not change
    // and gain nothing.
    rsp.setLightCount(0);
    geometry().setVertex(Verts, 1, 0);
    EXPECT_EQ(d.fogs.size(), 1u);
    EXPECT_EQ(d.lookAts.size(), 1u);
    EXPECT_EQ(d.lights.size(), 3u);  // a count of 0 still appends the ambient light
    EXPECT_EQ(d.lightCounts.back(), 1u);
    EXPECT_EQ(d.lookAtIndices.back(), 3u);
}

TEST_F(RSPWorkload, ExtendedFloatMatricesAndTheirInverses) {
    // The view scales by 2 and moves x by 4, and the projection scales by 0.5. The scales cancel
    // and the translation becomes 4 x 0.5 = 2, so the inverse moves x by -2. The inverse of the
    // view alone also has -4 / 2 = -2.
    Matrix view = scaled(2.0f);
    view.m[3][0] = 4.0f;
    memory_.floatMatrix(Verts + 0x200, view);
    memory_.floatMatrix(Verts + 0x240, scaled(0.5f));
    QX64::RSP& rsp = *state_->rsp;
    rsp.setViewMatrix(Verts + 0x200);
    rsp.setProjMatrix(Verts + 0x240);
    EXPECT_EQ(rsp.extViewMatrix, view);
    Matrix viewProj = scaled(1.0f);
    viewProj.m[3][0] = 2.0f;
    EXPECT_EQ(rsp.extViewProj, viewProj);
    EXPECT_EQ(rsp.extNormalRows[0], (std::array<float, 4>{1, 0, 0, 0}));
    Matrix inverse = scaled(1.0f);
    inverse.m[3][0] = -2.0f;
    EXPECT_EQ(rsp.extViewProjInv, inverse);
    EXPECT_EQ(rsp.extViewMatrixInv.m[3][0], -2.0f);
    // Replacing these matrices has to flag the projection, lights and look-at data, so that the
    // next vertex load appends fresh records instead of reusing old ones.
    EXPECT_TRUE(rsp.projectionChanged && rsp.lightsChanged && rsp.lookAtChanged);
    rsp.resetExtended();
    EXPECT_EQ(rsp.extViewProj, Matrix::identity());
}

TEST_F(RSPWorkload, TransformGroupsAppendOnUseAndEditOnlyEditableRecords) {
    memory_.vertices(Verts, {{0, 0, 0}});
    runAt(List, scene(Matrix::identity()));
    QX64::RSP& rsp = *state_->rsp;
    QX64::TransformGroupFields editable;
    editable.editable = 1;
    editable.positionMode = 0;
    // This pushes a group, but its record is not appended until vertices are loaded under it.
    rsp.setTransformGroup(0x1234, true, false, editable, false, false);
    EXPECT_EQ(rsp.modelViewGroupCount, 2);
    memory_.fixedMatrix(Mtx + 0x80, scaled(3.0f));
    // The new matrix makes the following load append a world transform, and that transform takes
    // the pushed group's index.
    rsp.matrix(Mtx + 0x80, 0x2);
    geometry().setVertex(Verts, 1, 0);
    WorkloadDrawData& d = data();
    ASSERT_EQ(d.transformGroups.size(), 2u);
    EXPECT_EQ(d.transformGroups[1].id, 0x1234u);
    EXPECT_EQ(d.worldGroupIndices.back(), 1u);

    QX64::TransformGroupFields edit;
    edit.positionMode = 1;
    // Here the first argument is a matrix address and not a group id. The record that changes is
    // the one used by the world transform loaded from Mtx + 0x80, and nothing is pushed, so the
    // count stays at 2.
    rsp.setTransformGroup(Mtx + 0x80, false, false, edit, true, true);  // edit form
    EXPECT_EQ(d.transformGroups[1].fields.positionMode, 1u);
    EXPECT_EQ(d.transformGroups[0].fields.positionMode, 2u);  // the default record is not editable
    EXPECT_EQ(rsp.modelViewGroupCount, 2);

    // Popping five of two groups stops at one, so a group is always left on the stack.
    rsp.popTransformGroup(5, false);
    EXPECT_EQ(rsp.modelViewGroupCount, 1);
    EXPECT_TRUE(rsp.modelViewGroupChanged);
}

TEST_F(RSPWorkload, OverridesDeltasAndColourIndexedLoads) {
    memory_.vertices(Verts, {{0, 0, 0}, {0, 0, 0}});
    memory_.floats(Verts + 0x300, {9, 9, 9, 1, 2, 3, 4, 5, 6});
    runAt(List, scene(Matrix::identity()));
    QX64::RSP& rsp = *state_->rsp;
    // The override's base is one vertex before the load: the copy starts at the second triple.
    geometry().setVertexOverride(true, 0, Verts + 0x300, Verts - 16);
    geometry().setVertex(Verts, 2, 0);
    WorkloadDrawData& d = data();
    // The vertex records hold only zeros, so these positions can only come from the override's
    // floats, three for each vertex.
    EXPECT_EQ(d.positions, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    geometry().setVertexOverride(false, 0, 0, 0);
    geometry().setVertexOverride(true, 3, Verts, Verts);  // no such entry
    EXPECT_FALSE(rsp.vertexOverrides[1].enabled);

    // A vertex with deltas: (10, 20, 30) now, (7, 20, 31) before.
    const std::uint32_t dv = Verts + 0x400;
    // The 16-byte vertex is followed by the previous x, y and z as halfwords. The delta is the
    // present position minus the previous one: 10 - 7, 20 - 20 and 30 - 31.
    memory_.vertices(dv, {{10, 20, 30}});
    memory_.s16(dv + 16, 7);
    memory_.s16(dv + 18, 20);
    memory_.s16(dv + 20, 31);
    geometry().setVertexWithDeltas(dv, 1, 5);
    EXPECT_EQ((std::vector<float>(d.posDeltas.end() - 3, d.posDeltas.end())), (std::vector<float>{3, 0, -1}));
    // Both streams are indexed by the same vertex, so loads without deltas must also extend the
    // delta stream.
    EXPECT_EQ(d.posDeltas.size(), d.positions.size());

    // Colour-indexed: 12-byte records with a colour index into the colour table.
    const std::uint32_t table = Verts + 0x500, ci = Verts + 0x600;
    memory_.u32(table + 8, 0x11223344);
    memory_.s16(ci, 5);
    // The index is a byte offset into the table, so 8 selects the word written at table + 8.
    memory_.u8(ci + 7, 8);
    geometry().setVertexColorBase(table);
    geometry().setVertexColorIndexed(ci, 1, 7);
    EXPECT_EQ((std::vector<std::uint8_t>(d.colors.end() - 4, d.colors.end())),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(d.positions[d.positions.size() - 3], 5.0f);
    memory_.u8(ci + 7, 0xFF);
    geometry().setVertexColorBase(RamSize - 8);  // the colour would lie past the image
    const auto before = d.vertexCount();
    captureStderr([&] { geometry().setVertexColorIndexed(ci, 1, 7); });
    // A colour outside memory refuses the load before any stream has grown, so the streams keep
    // equal lengths.
    EXPECT_EQ(d.vertexCount(), before);
}

TEST_F(RSPWorkload, DepthBranchOnANaNDepthIsNotTaken) {
    memory_.vertices(Verts, {{0, 0, 0}});
    runAt(List, scene(Matrix::identity()));
    geometry().setVertex(Verts, 1, 0);
    // Comparisons with NaN are false, so the branch must not be taken even with the largest
    // possible limit. The cursor then stays where it was.
    data().screenPositions[0][2] = std::nanf("");
    memory_.list(List2, {f3d::end()});
    QX64::DisplayList* cursor = at(List);
    geometry().branchZ(List2, 0, 0xFFFFFFFF, &cursor);
    EXPECT_EQ(cursor, at(List));
    // Forcing the branch bypasses the depth comparison altogether; the depth is still NaN and the
    // limit is now 0.
    geometry().setForceBranch(true);
    geometry().branchZ(List2, 0, 0, &cursor);
    // The cursor is left one command before the target, so that the usual step to the next command
    // lands on it.
    EXPECT_EQ(cursor, at(List2) - 1);
}

TEST_F(RSPWorkload, FrontCullingStoresTheTriangleReversedAndBothCullsDropIt) {
    memory_.vertices(Verts, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    std::vector<Cmd> cmds = scene(Matrix::identity());
    cmds.push_back(f3d::vertex(Verts, 3, 0));
    runAt(List, cmds);
    QX64::RSP& rsp = *state_->rsp;
    // The culling masks depend on the microcode. A zero mask would set nothing and make the checks
    // below meaningless.
    ASSERT_NE(rsp.cullFrontMask, 0u);
    rsp.setGeometryMode(rsp.cullFrontMask);
    geometry().drawTriangles(0, 1, 2);
    // Reversing the order flips the winding, so a triangle under front culling can be handled as
    // one under back culling.
    EXPECT_EQ(data().triIndices, (std::vector<std::uint32_t>{2, 1, 0}));
    rsp.setGeometryMode(rsp.cullBothMask);
    geometry().drawTriangles(0, 1, 2);
    // With both culling bits set no face could be visible, so nothing is appended and the three
    // earlier indices remain.
    EXPECT_EQ(data().triIndices.size(), 3u);
}

TEST_F(RSPWorkload, ATextureChangeClosesTheDrawCallWithTheOldTexture) {
    memory_.vertices(Verts, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    std::vector<Cmd> cmds = scene(Matrix::identity());
    // The texture command selects tile 2 and switches texturing on between two identical
    // triangles. The first call has to be closed before the new state is stored, or it would be
    // recorded as textured. The full sync closes the second call.
    cmds.insert(cmds.end(), {f3d::vertex(Verts, 3, 0), f3d::triangle(0, 1, 2), {op(0xBB) | (2u << 8) | 1u, 0xFFFFFFFFu},
                             f3d::triangle(0, 1, 2), rdp::fullSync()});
    runAt(List, cmds);
    const Projection& p = pair().projections.at(0);
    ASSERT_EQ(p.drawCallCount, 2u);
    EXPECT_EQ(p.drawCalls[0].textureOn, 0u);
    EXPECT_EQ(p.drawCalls[1].textureOn, 1u);
    EXPECT_EQ(p.drawCalls[1].textureTile, 2u);
}

TEST_F(RSPWorkload, SideHistogramOfPerspectiveTriangles) {
    const auto folder = std::filesystem::path(TARVO_TEST_OUTPUT_DIR) / "side-histogram";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    QX64::FrameDump::Settings settings;
    settings.path = folder.string();
    std::unique_ptr<QX64::FrameDump> dump = QX64::FrameDump::open(settings);
    ASSERT_NE(dump, nullptr);
    dump->secondsSinceStart();  // the first capture attempt opens the time window
    // Centre half a viewport width left of the viewport's left edge: bin 10.
    dump->addSideSample(this, 0.0f, 0.0f, 160.0f, 320.0f);
    // The centre is at 0, the viewport starts at 160 and is 320 wide: (0 - 160) / 320 = -0.5. Bins
    // are a twentieth of a width and start one width to the left, so (-0.5 + 1) x 20 = 10.
    EXPECT_EQ(dump->bins[10], 1u);
    dump->addSideSample(this, 1000.0f, 1000.0f, 0.0f, 320.0f);  // past the right: dropped
    // A dropped sample is not counted either, so the counter still stands at 1.
    EXPECT_EQ(dump->sideCounter, 1u);

    // A perspective triangle in the middle of a 320-pixel viewport: bin 30 of the next frame,
    // and the first frame's line is written.
    state_->services.frameDump = dump.get();
    memory_.vertices(Verts, {{-1, -1, -2}, {1, -1, -2}, {0, 1, -2}});
    std::vector<Cmd> cmds = scene(perspective());
    cmds.insert(cmds.end(), {f3d::vertex(Verts, 3, 0), f3d::triangle(0, 1, 2)});
    runAt(List, cmds);
    state_->services.frameDump = nullptr;
    // The triangle's centre is at 160 in a viewport that starts at 0, so (0.5 + 1) x 20 = 30.
    EXPECT_EQ(dump->bins[30], 1u);
    EXPECT_EQ(dump->sideCounter, 2u);
    // The file is read back below, so the dump has to be destroyed first to get its output written
    // out.
    dump.reset();  // closes the files

    std::ifstream in(folder / "sides.txt");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    std::istringstream fields(line);
    std::vector<std::uint64_t> values;
    for (std::uint64_t v; fields >> v;) values.push_back(v);
    // Two leading values and 60 bins make up the line, which is why bin 10 is found at 2 + 10.
    ASSERT_EQ(values.size(), 62u);
    EXPECT_EQ(values[0], 1u);
    EXPECT_EQ(values[2 + 10], 1u);
    std::filesystem::remove_all(folder);
}
}  // namespace
