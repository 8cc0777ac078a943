// The inspector's pure parts: matrices and barycentric weights, the debug-draw frame, the free
// camera and draw-call picking.
#include <gtest/gtest.h>

#include <cmath>

#include "qx64/inspector/debug_draw.hpp"
#include "qx64/inspector/debugger_camera.hpp"
#include "qx64/inspector/draw_call_pick.hpp"
#include "qx64/inspector/inspector_math.hpp"

namespace QX64 {
namespace {

// Checks the inspector's pure helpers on inputs small enough to work out by hand. Small builders
// in between make the vertices, projections and draw calls that the tests feed in. No test shares
// state with another, but within one test the same DebugDraw or DebuggerCamera goes through
// several frames or drags, so its steps depend on their order.
TEST(InspectorMath, MatricesAndNames) {
    const Float3x4 ry = rotationY(0.0f), rx = rotationX(0.0f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(ry.m[i][j], i == j ? 1.0f : 0.0f);
            EXPECT_EQ(rx.m[i][j], i == j ? 1.0f : 0.0f);
        }
    // The fourth component, 9, must not reach the matrix: m[3][3] stays 1. The offset sits in the
    // last row because vectors are rows here.
    const Float4x4 t = translationMatrix({1.0f, 2.0f, 3.0f, 9.0f});
    EXPECT_EQ(t.m[3][0], 1.0f);
    EXPECT_EQ(t.m[3][1], 2.0f);
    EXPECT_EQ(t.m[3][2], 3.0f);
    EXPECT_EQ(t.m[3][3], 1.0f);
    const Float4x4 back = inverse(t) * t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(back.m[i][j], i == j ? 1.0f : 0.0f, 1e-6f);
    EXPECT_EQ(drawAttributeName(3), "Unknown");
    EXPECT_EQ(drawAttributeName(16), "BlendColor");
    EXPECT_EQ(drawAttributeName(26), "Extended");
}

TEST(InspectorMath, BarycentricWeightsOfTheCorners) {
    const Float2 a{1, 1}, b{5, 1}, c{1, 4};
    struct Case {
        Float2 p;
        float v, w;
    };
    // The result holds the weight of b in x and of c in y; a's weight is what remains to 1. For
    // (3, 2.5): a + 0.5 * (4, 0) + 0.5 * (0, 3), the middle of the edge from b to c.
    for (const Case& k : {Case{b, 1, 0}, Case{c, 0, 1}, Case{a, 0, 0}, Case{{3, 2.5f}, 0.5f, 0.5f}}) {
        const Float2 r = barycentricCoordinates(k.p, a, b, c);
        EXPECT_FLOAT_EQ(r.x, k.v);
        EXPECT_FLOAT_EQ(r.y, k.w);
    }
    // Two equal corners span no area, so the weights come from a division by zero. The result is
    // NaN, and a caller has to expect it.
    const Float2 degenerate = barycentricCoordinates({0, 0}, a, a, b);
    EXPECT_TRUE(std::isnan(degenerate.x));
}

DebugDraw::Vertex at(float x, float y, float z) { return {x, y, z, {}}; }

TEST(DebugDrawFrame, EmptyFrameAndDepthSortedMerge) {
    DebugDraw draw;
    draw.beginFrame();
    draw.endFrame();
    EXPECT_TRUE(draw.drawLists().empty());
    EXPECT_TRUE(draw.textDrawLists().empty());
    EXPECT_TRUE(draw.ended());

    // One triangle at distance 10 and one line at distance 20: the line comes first.
    draw.beginFrame();
    // All corners of a primitive share one position, so its sort distance is the same whichever
    // corner or average is taken.
    const DebugDraw::Vertex triangle[3] = {at(10, 0, 0), at(10, 0, 0), at(10, 0, 0)};
    const DebugDraw::Vertex line[2] = {at(20, 0, 0), at(20, 0, 0)};
    draw.addPrimitive(DebugDraw::Triangles, true, triangle);
    draw.addPrimitive(DebugDraw::Lines, true, line);
    draw.endFrame();
    ASSERT_EQ(draw.drawLists().size(), 2u);
    EXPECT_EQ(draw.drawLists()[0].kind, DebugDraw::Lines);
    EXPECT_EQ(draw.drawLists()[1].kind, DebugDraw::Triangles);

    // Two triangles of one sorted layer make one list of six vertices.
    draw.beginFrame();
    draw.addPrimitive(DebugDraw::Triangles, true, triangle);
    draw.addPrimitive(DebugDraw::Triangles, true, triangle);
    draw.endFrame();
    ASSERT_EQ(draw.drawLists().size(), 1u);
    // 3 + 3 vertices. The triangle of the frame before is not counted, since beginFrame starts
    // from empty lists.
    EXPECT_EQ(draw.drawLists()[0].count, 6u);
}

TEST(DebugDrawFrame, LayersKeysAndPlanes) {
    DebugDraw draw;
    draw.pushLayer(7);
    // One layer exists from the start, so the first push makes two. It is layer 0, which is why
    // pushing 0 below adds none.
    EXPECT_EQ(draw.layerIds().size(), 2u);
    draw.pushLayer(0);
    EXPECT_EQ(draw.layerIds().size(), 2u);  // already known: no new lists
    EXPECT_EQ(draw.currentLayer(), 0u);

    draw.setKeys({false, true, true, false, false});  // local toggle and mode 1
    draw.beginFrame();
    EXPECT_EQ(draw.mode(), 1u);
    EXPECT_TRUE(draw.local());
    draw.beginFrame();  // still held: no new press
    EXPECT_EQ(draw.mode(), 1u);
    EXPECT_TRUE(draw.local());

    draw.setCullPlane(0, {0, 1, 0, 5});
    // Slots 1 and 2 stay unset, so the two active planes are those that were set, not every slot
    // up to the highest.
    draw.setCullPlane(3, {1, 0, 0, 2});
    draw.setView({0, 0, 0}, {0, 0, 4});
    draw.beginFrame();
    EXPECT_EQ(draw.activePlanes().size(), 2u);
    // The view vector is 4 long and its direction has length 1: 4 / 4 = 1.
    EXPECT_FLOAT_EQ(draw.viewDirection()[2], 1.0f);
    draw.setSkipFirstPlane(true);
    // The active planes are read after a new beginFrame; with slot 0 skipped only the plane in
    // slot 3 is left.
    draw.beginFrame();
    EXPECT_EQ(draw.activePlanes().size(), 1u);
}

// An OpenGL-style perspective in row-vector storage.
Float4x4 perspective(float n, float f, float fov) {
    Float4x4 m;
    // The cotangent of half the field of view, so the angle comes back as 2 * atan(1 / t).
    const float t = 1.0f / std::tan(fov / 2.0f);
    m.m[0][0] = t;
    m.m[1][1] = t;
    m.m[2][2] = -(f + n) / (f - n);
    m.m[2][3] = -1.0f;
    m.m[3][2] = -2.0f * f * n / (f - n);
    return m;
}

TEST(FreeCamera, TakenFromAPerspective) {
    DebuggerCamera camera;
    camera.takeFrom(Float4x4::identity(), perspective(2.0f, 500.0f, 1.0f));
    EXPECT_EQ(camera.enabled, 1);
    EXPECT_NEAR(camera.nearPlane, 2.0f, 1e-3f);
    // For 2 and 500, m[2][2] is about -1.008 and m[3][2] about -4.016. The far distance is m[3][2]
    // / (m[2][2] + 1), about -4.016 / -0.008, where rounding weighs heavily; hence the wider
    // tolerance than for the near plane.
    EXPECT_NEAR(camera.farPlane, 500.0f, 0.5f);
    EXPECT_NEAR(camera.fovRadians, 1.0f, 1e-5f);
}

TEST(FreeCamera, DragsPanDollyAndOrbit) {
    DebuggerCamera camera;
    camera.takeFrom(Float4x4::identity(), perspective(1.0f, 1000.0f, 1.0f));
    // Exact planes replace the recovered ones, so rounding does not enter the expected distances:
    // 199.8 is 0.2 * (1000 - 1).
    camera.nearPlane = 1.0f;
    camera.farPlane = 1000.0f;
    IntPoint previous{100, 100};
    const IntPoint display{1000, 1000};

    // Ctrl and Alt both held: the drag dollies; a diagonal (+0.1, -0.1) moves nothing.
    CameraInput input{false, true, true, true};
    updateCamera(previous, camera, {200, 0}, display, input);
    EXPECT_FLOAT_EQ(camera.view.m[3][2], 0.0f);
    // Each call stores the cursor in previous, so the next drag is measured from (200, 0) and
    // comes to 100 / 1000 = 0.1 of the window.
    EXPECT_EQ(previous.x, 200);
    updateCamera(previous, camera, {300, 0}, display, input);
    EXPECT_NEAR(camera.view.m[3][2], 199.8f * 0.1f, 1e-3f);

    // Pan across the whole window: 199.8 units.
    camera.view = Float4x4::identity();
    input = {false, true, false, false};
    previous = {0, 0};
    updateCamera(previous, camera, {1000, 0}, display, input);
    EXPECT_NEAR(camera.view.m[3][0], 199.8f, 1e-3f);

    // While the UI wants the mouse nothing moves, but the cursor is followed.
    input.uiWantsMouse = true;
    // Going back to 0 would undo the pan if it counted as a drag. Following the cursor keeps the
    // view from jumping once the UI lets go of the mouse.
    updateCamera(previous, camera, {0, 0}, display, input);
    EXPECT_NEAR(camera.view.m[3][0], 199.8f, 1e-3f);
    EXPECT_EQ(previous.x, 0);

    // Orbit: a horizontal drag across the window turns by 5 radians about the camera itself.
    camera.view = Float4x4::identity();
    // The pan above changed the view, so both matrices are reset to agree before the orbit is read
    // from the inverse.
    camera.inverseView = Float4x4::identity();
    input = {false, true, false, true};
    previous = {0, 0};
    updateCamera(previous, camera, {1000, 0}, display, input);
    EXPECT_NEAR(camera.inverseView.m[0][0], std::cos(5.0f), 1e-5f);
    EXPECT_NEAR(camera.inverseView.m[0][2], std::sin(5.0f), 1e-5f);
    EXPECT_FLOAT_EQ(camera.inverseView.m[3][3], 1.0f);
}

// A rectangle has no depth of its own; picking derives one from its draw-call index. Its edges are
// in quarters of the pick point's unit.
PickDrawCall rect(std::uint32_t index, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    PickDrawCall d;
    d.drawCall = index;
    d.projection = 1;
    d.rectangle = true;
    d.left = l, d.top = t, d.right = r, d.bottom = b;
    return d;
}

PickDrawCall triangles(std::uint32_t index, std::vector<PickVertex> vertices) {
    PickDrawCall d;
    d.drawCall = index;
    d.triangles = std::move(vertices);
    return d;
}

TEST(DrawCallPick, RectanglesTrianglesAndDepthOrder) {
    const PickDrawCall triangle = triangles(0, {{0, 0, 0.5f}, {100, 0, 0.5f}, {0, 100, 0.5f}});
    const PickDrawCall later = rect(1, 0, 0, 40, 40);  // depth 1 - 1/4 = 0.75: behind the triangle
    const PickDrawCall last = rect(3, 0, 0, 40, 40);   // depth 1 - 3/4 = 0.25: in front
    // Left lies right of right and top below bottom, so no point is inside and index 2 is missing
    // from the hits.
    const PickDrawCall inverted = rect(2, 40, 40, 0, 0);
    // The calls are passed out of depth order; the hits come back nearest first: 0.25, 0.5, 0.75.
    const auto hits = pickDrawCalls({triangle, later, inverted, last}, 4, 10.0f, 10.0f);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].drawCall, 3u);
    EXPECT_EQ(hits[1].drawCall, 0u);
    EXPECT_EQ(hits[2].drawCall, 1u);

    // A point on a rectangle's right edge (10.2 units) hits; one past it does not.
    EXPECT_EQ(pickDrawCalls({rect(0, 0, 0, 40, 40)}, 1, 10.0f, 5.0f).size(), 1u);
    // The edge is at 40 / 4 = 10; 10.25 * 4 = 41 is one quarter past it.
    EXPECT_TRUE(pickDrawCalls({rect(0, 0, 0, 40, 40)}, 1, 10.25f, 5.0f).empty());
}

TEST(DrawCallPick, TriangleEdgesDepthRangeAndDegenerates) {
    const PickDrawCall edge = triangles(0, {{0, 0, 0.2f}, {10, 0, 0.2f}, {0, 10, 0.2f}});
    EXPECT_EQ(pickDrawCalls({edge}, 1, 5.0f, 5.0f).size(), 1u);  // u + v = 1
    // The point is inside the triangle in x and y, so only the depth of 1.5, beyond 1, can reject
    // it.
    const PickDrawCall far = triangles(0, {{0, 0, 1.5f}, {10, 0, 1.5f}, {0, 10, 1.5f}});
    EXPECT_TRUE(pickDrawCalls({far}, 1, 1.0f, 1.0f).empty());
    // The corners lie on one line, so the triangle has no area and is not hit even at (10, 10),
    // its own corner.
    const PickDrawCall degenerate = triangles(0, {{0, 0, 0}, {10, 10, 0}, {20, 20, 0}});
    EXPECT_TRUE(pickDrawCalls({degenerate}, 1, 10.0f, 10.0f).empty());
    // Two triangles of one draw call under the point: one entry.
    const PickDrawCall twice = triangles(0, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    EXPECT_EQ(pickDrawCalls({twice}, 1, 1.0f, 1.0f).size(), 1u);
}

}  // namespace
}  // namespace QX64
