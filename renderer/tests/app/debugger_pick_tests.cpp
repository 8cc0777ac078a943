// Which draw calls of a workload the debugger's right-click pick offers, and what it finds.
#include <gtest/gtest.h>

#include "qx64/app/debugger_panel.hpp"
#include "qx64/interpreter/workload.hpp"

namespace {

using namespace QX64;

// One pair with a Perspective projection (one draw call) and a Rectangle projection holding
// two rectangles: (0, 0)-(10, 10) and, nearer, (5, 5)-(20, 20) pixels.
void twoRectangles(Workload& workload) {
    workload.framebufferPairs.resize(1);
    workload.framebufferPairCount_ = 1;
    FramebufferPair& pair = workload.framebufferPairs[0];
    pair.projections.resize(2);
    pair.projectionCount = 2;
    pair.projections[0].type = Projection::Perspective;
    pair.projections[0].drawCalls.resize(1);
    pair.projections[0].drawCallCount = 1;
    Projection& rects = pair.projections[1];
    rects.type = Projection::Rectangles;
    rects.drawCalls.resize(2);
    rects.drawCallCount = 2;
    rects.drawCalls[0].rect = {0, 0, 40, 40};
    rects.drawCalls[1].rect = {20, 20, 80, 80};
    workload.drawCallCount_ = 3;
}

TEST(DebuggerPick, RectanglesAreOfferedAndTheNearestComesFirst) {
    Workload workload;
    twoRectangles(workload);
    const std::vector<PickDrawCall> offered = pickableDrawCalls(workload);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].projection, 1u);
    EXPECT_TRUE(offered[0].rectangle);
    EXPECT_EQ(offered[1].right, 80);

    // Where both overlap the later (nearer) rectangle comes first.
    const auto both = pickDrawCalls(offered, workload.drawCallCount(), 7.0f, 7.0f);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], (PickedDrawCall{0, 1, 1}));
    EXPECT_EQ(both[1], (PickedDrawCall{0, 1, 0}));
    EXPECT_TRUE(pickDrawCalls(offered, workload.drawCallCount(), 30.0f, 30.0f).empty());
}

TEST(DebuggerPick, AnEmptyOrOverstatedWorkloadOffersNothingOutOfRange) {
    Workload empty;
    EXPECT_TRUE(pickableDrawCalls(empty).empty());
    // Counts larger than the lists are not trusted.
    Workload workload;
    twoRectangles(workload);
    workload.framebufferPairCount_ = 5;
    workload.framebufferPairs[0].projectionCount = 9;
    workload.framebufferPairs[0].projections[1].drawCallCount = 7;
    EXPECT_EQ(pickableDrawCalls(workload).size(), 2u);
}

}  // namespace
