/*
 * Checks how rectangles and triangles given to the RDP become draw calls, grouped into the
 * framebuffer pairs of a Workload. The images, scissor and cycle type are set first; drawing then
 * opens a pair when the images have changed, and the newest call stays in the State until the next
 * one or a submit moves it to the workload. Closing a pair records its drawn images with the
 * framebuffer manager. Rectangle coordinates are in quarter pixels throughout, so 1280 is the
 * right edge of a 320-pixel image.
 */
#include "interpreter_fixture.hpp"

#include "qx64/emulator_configuration.hpp"
#include "qx64/interpreter/frame_flush.hpp"
#include "qx64/interpreter/workload.hpp"

namespace {

using QX64::FixedPointRect;
using QX64::FramebufferPair;
using QX64::Projection;
using QX64::RDP;

// Values of the two cycle type bits, 20 and 21, in the high word of the other mode: 3 fills, 2
// copies and 0 is one cycle.
constexpr std::uint32_t FillCycle = 0x00300000, CopyCycle = 0x00200000, OneCycle = 0;

class RDPRectangles : public qx64test::InterpreterWorkloadTest {
protected:
    void SetUp() override {
        // The base must run first, since it attaches the workload that takes the draws.
        qx64test::InterpreterWorkloadTest::SetUp();
        // The State is given a pointer, so a test can change enhancements_ between draws and the
        // next rectangle sees it.
        state_->services.enhancementConfiguration = &enhancements_;
        rdp().setColorImage(0, 2, 320, 0x100000);
        rdp().setDepthImage(0x200000);
        rdp().setScissor(0, 0, 0, 1280, 960);
    }
    RDP& rdp() { return *state_->rdp; }
    QX64::Workload& workload() { return *workload_; }
    FramebufferPair& pair() { return workload().currentFramebufferPair(); }
    void cycle(std::uint32_t high, std::uint32_t low = 0) { rdp().setOtherMode(high, low); }
    // Texture coordinates of vertex v of the last rectangle.
    std::pair<float, float> texcoord(int v) const {
        const auto& tc = workload_->drawData_.rdpTexcoords;
        // A rectangle appends two triangles, which is six vertices of two floats. With 24 floats
        // stored, vertex 3 starts at 24 - 12 + 6 = 18. At least one rectangle must have been
        // drawn, or the unsigned subtraction wraps.
        const std::size_t base = tc.size() - 12 + static_cast<std::size_t>(v) * 2;
        return {tc[base], tc[base + 1]};
    }
    QX64::EnhancementConfiguration enhancements_;
};

TEST_F(RDPRectangles, FillCycleRectangleCoversItsLastPixels) {
    cycle(FillCycle);
    rdp().setScissor(0, 0, 0, 2560, 1920);  // far from the edges: nothing snaps to it
    rdp().fillRectangle(0, 0, 1276, 956);
    // The fill cycle includes the last pixel, so the lower right gets its fraction bits set: 1276
    // | 3 = 1279 and 956 | 3 = 959.
    EXPECT_EQ(state_->drawCall.rect, FixedPointRect(0, 0, 1279, 959));
    EXPECT_EQ(state_->drawCall.triangleCount, 2u);
    EXPECT_EQ(workload().framebufferPairCount(), 1u);
    EXPECT_EQ(pair().colorAddress, 0x100000u);
    EXPECT_EQ(pair().depthAddress, 0x200000u);
    EXPECT_TRUE(pair().isLastProjection(0, Projection::Rectangles));
    EXPECT_EQ(pair().drawRect, FixedPointRect(0, 0, 1279, 959));
    EXPECT_TRUE(pair().depthRect.isNull());  // no depth update
    EXPECT_EQ(workload().drawData_.rdpPositions.size(), 24u);
    EXPECT_EQ(workload().drawData_.rdpColors.size(), 24u);
}

TEST_F(RDPRectangles, BackwardsRectangleChangesNothing) {
    cycle(FillCycle);
    // Cleared so that a mark left by the rectangle itself would show.
    state_->changedAttributes = 0;
    // Even with the fill cycle's extension the right edge is 96 | 3 = 99, still left of 100.
    rdp().fillRectangle(100, 0, 96, 40);
    EXPECT_EQ(state_->changedAttributes, 0u);
    EXPECT_TRUE(rdp().colorImageChanged);  // no pair opened
    EXPECT_EQ(workload().framebufferPairCount(), 0u);
    EXPECT_TRUE(workload().drawData_.rdpPositions.empty());
}

// A submitted texture rectangle keeps its texel steps; under "Scaled Only" the shader flags
// upscale it only when a step is not exactly one texel (1.0 or -1.0 in 5.10).
TEST_F(RDPRectangles, ScaledOnlyUpscalesRectanglesByTheirTexelSteps) {
    struct Case {
        std::int16_t dsdx, dtdy;
        bool upscaled;
    };
    const Case cases[] = {
        {1024, 1024, false},
        {-1024, 1024, false},  // mirrored: still one texel a pixel
        {2048, 1024, true},
        {1024, 512, true},
    };
    QX64::DrawCallPassSettings settings;
    settings.shaderFlags.upscale2D = QX64::Upscale2D::ScaledOnly;
    cycle(OneCycle);
    for (const Case& c : cases) {
        rdp().textureRectangle(0, 0, 124, 60, 0, 0, 0, c.dsdx, c.dtdy, false);
        EXPECT_EQ(state_->drawCall.dsdx, c.dsdx);
        EXPECT_EQ(state_->drawCall.dtdy, c.dtdy);
        // The flags are assigned from the workload's draw calls, so the rectangle has to be
        // submitted before they are computed.
        state_->submitDrawCall();
        EXPECT_EQ(state_->drawCall.dsdx, 0);  // the next draw call starts without steps
        // Built anew for each case. The workload still holds the earlier rectangles, so the last
        // description is the one for this case.
        QX64::DrawCallRecords records;
        std::vector<QX64::WorkloadMessage> messages;
        QX64::assignDrawShaderFlags(workload(), *state_, settings, records, messages);
        ASSERT_FALSE(records.shaderDescriptions.empty());
        const bool upscaled = (records.shaderDescriptions.back().flags & QX64::DrawShaderFlag::Upscale) != 0;
        EXPECT_EQ(upscaled, c.upscaled) << c.dsdx << " " << c.dtdy;
    }
}

TEST_F(RDPRectangles, CopyModeStepsFourTexelsAtATime) {
    cycle(CopyCycle);
    // Copy mode gives the horizontal step for four pixels, so 4096 / 4 = 1024, one texel a pixel.
    // The vertical step is used as it is.
    rdp().textureRectangle(0, 2, 124, 62, 0, 0, 0, 4096, 1024, false);
    EXPECT_EQ(state_->drawCall.dsdx, 1024);
    EXPECT_EQ(state_->drawCall.dtdy, 1024);
    EXPECT_EQ(state_->drawCall.rect, FixedPointRect(0, 0, 127, 63));  // whole top, |3 bottom right
    EXPECT_FLOAT_EQ(texcoord(0).second, 0.0f);                        // uly was made whole
    EXPECT_EQ(state_->drawCall.textureOn, 1);
    EXPECT_EQ(state_->drawCall.textureLevels, 1);
}

TEST_F(RDPRectangles, FractionalTopStartsOnePixelStepFurther) {
    cycle(OneCycle);
    // The top at 2 quarter pixels rounds up to row 1 and the bottom at 66 to row 17, which leaves
    // 16 rows. The start coordinate is in 1/32 texel, so 32 * 5 is 5.0.
    rdp().textureRectangle(0, 2, 64, 66, 0, 32 * 5, 0, 1024, 512, false);
    const auto [s0, t0] = texcoord(0);
    EXPECT_FLOAT_EQ(s0, 5.0f);
    EXPECT_FLOAT_EQ(t0, 0.5f);  // dtdy 0.5 texels per pixel
    // 16 pixels wide (edges rounded up) at 1 texel per pixel; 16 rows at 0.5.
    EXPECT_FLOAT_EQ(texcoord(3).first, 5.0f + 16.0f);
    EXPECT_FLOAT_EQ(texcoord(3).second, 0.5f + 8.0f);
}

TEST_F(RDPRectangles, FlippedRectangleSwapsTheAxes) {
    cycle(OneCycle);
    rdp().textureRectangle(0, 0, 64, 32, 0, 0, 0, 1024, 2048, true);  // 16 x 8 pixels
    const auto [s0, t0] = texcoord(0);
    const auto [s1, t1] = texcoord(3);
    EXPECT_FLOAT_EQ(s1, 8.0f);   // s runs down the 8 rows
    EXPECT_FLOAT_EQ(t1, 32.0f);  // t runs across 16 pixels at 2 texels each
    // Vertex 1 is the top right corner: moving across advances t but not s. Vertex 2 is the bottom
    // left, and vertices 4 and 5 repeat these two for the second triangle.
    EXPECT_EQ(texcoord(1), std::make_pair(s0, t1));
    EXPECT_EQ(texcoord(2), std::make_pair(s1, t0));
    EXPECT_EQ(texcoord(4), texcoord(1));
    EXPECT_EQ(texcoord(5), texcoord(2));
}

TEST_F(RDPRectangles, LowerRightSnapsToANearbyScissorEdge) {
    cycle(OneCycle);
    const struct {
        std::int32_t lrx;
        std::int32_t expected;
        // Snapping reaches one pixel, or 4 units: 1276 is 4 short of the edge at 1280 and moves to
        // it, 1275 is 5 short and stays. With the fix off, 1276 stays as well.
        bool fix;
    } cases[] = {{1276, 1280, true}, {1275, 1275, true}, {1284, 1280, true}, {1276, 1276, false}};
    for (const auto& c : cases) {
        enhancements_.rect.fixRectLR = c.fix;
        rdp().fillRectangle(0, 0, c.lrx, 400);
        EXPECT_EQ(state_->drawCall.rect.lrx, c.expected) << c.lrx;
    }
}

TEST_F(RDPRectangles, AlignedRectangleMovesByItsOrigins) {
    cycle(OneCycle);
    QX64::RectAlignment a;
    a.leftOrigin = 1024;  // right edge of the 320-pixel colour image: 1280 quarter pixels
    a.rightOrigin = 1024;
    a.ulxOffset = -8;
    rdp().fillRectangleAligned(-40, 0, -8, 40, a);
    // The left edge is -40 + 1280 - 8 = 1232. The right edge is -8 + 1280 = 1272, because the -8
    // offset applies to the left side alone.
    EXPECT_EQ(state_->drawCall.rect, FixedPointRect(1232, 0, 1272, 40));
    EXPECT_EQ(state_->drawCall.rectOrigins[0], 1024);
}

TEST_F(RDPRectangles, NewColourImageEndsThePairWithReasonThreeDepthAloneWithFour) {
    cycle(FillCycle);
    rdp().fillRectangle(0, 0, 40, 40);
    rdp().setColorImage(0, 2, 320, 0x140000);
    // Setting an image only raises a flag for the next draw; this rectangle leads to the new pair
    // and clears the flag.
    rdp().fillRectangle(0, 0, 40, 40);
    ASSERT_EQ(workload().framebufferPairCount(), 2u);
    EXPECT_EQ(workload().framebufferPairs[0].endReason, 3u);
    EXPECT_EQ(workload().framebufferPairs[0].drawCallCount, 1u);
    EXPECT_EQ(pair().colorAddress, 0x140000u);
    EXPECT_FALSE(rdp().colorImageChanged);

    // The colour image stays the same here, so the pair ends with the depth reason.
    rdp().setDepthImage(0x240000);
    rdp().fillRectangle(0, 0, 40, 40);
    ASSERT_EQ(workload().framebufferPairCount(), 3u);
    EXPECT_EQ(workload().framebufferPairs[1].endReason, 4u);
    EXPECT_EQ(pair().depthAddress, 0x240000u);
    // Closing recorded the drawn colour image with the manager.
    const QX64::Framebuffer* fb = state_->framebufferManager.find(0x100000);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->height, 11u);  // the fill cycle's rectangle ends at 43: row 10 is drawn
    EXPECT_EQ(fb->drawnBytes, 640u * 11u);
    EXPECT_NE(fb->writeStamp, 0u);
}

TEST_F(RDPRectangles, ClosingAPairThatUpdatedDepthRecordsBothImages) {
    cycle(OneCycle, 0x20);  // depth update
    rdp().fillRectangle(0, 0, 160, 80);
    // No further draw follows, so the test submits the call and closes the pair itself; the pair
    // must hold the draw when its images are recorded.
    state_->submitDrawCall();
    state_->closeFramebufferPair(5);
    const QX64::Framebuffer* colour = state_->framebufferManager.find(0x100000);
    const QX64::Framebuffer* depth = state_->framebufferManager.find(0x200000);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_FALSE(colour->isDepth);
    EXPECT_EQ(depth->fmt, 5);
    EXPECT_TRUE(depth->isDepth);
    EXPECT_EQ(depth->height, 20u);
    // The depth image is stamped after the colour image, so it counts as the later write.
    EXPECT_GT(depth->writeStamp, colour->writeStamp);
    EXPECT_EQ(workload().framebufferPairs[0].endReason, 5u);
}

TEST_F(RDPRectangles, EachRectangleIsADrawCallThatKeepsItsOwnTexture) {
    cycle(OneCycle);
    rdp().textureRectangle(0, 0, 40, 40, 0, 0, 0, 1024, 1024, false);
    rdp().textureRectangle(0, 0, 40, 40, 1, 0, 0, 1024, 1024, false);
    // The second rectangle pushed the first into the workload and is itself still pending, so one
    // call is stored with tile 0 while the State holds tile 1.
    ASSERT_EQ(workload().drawCallCount(), 1u);
    EXPECT_EQ(pair().projections[0].drawCalls[0].textureTile, 0);
    EXPECT_EQ(state_->drawCall.textureTile, 1);
}

TEST_F(RDPRectangles, TrianglesWithoutScissorStillDraw) {
    cycle(OneCycle, 0x20);
    const float positions[12] = {10.2f, 10.0f, 0, 1, 20.0f, 10.0f, 0, 1, 10.0f, 30.5f, 0, 1};
    const float texcoords[6] = {};
    const float colors[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    rdp().drawTriangles(1, positions, texcoords, colors, 2, 0);
    EXPECT_EQ(state_->drawCall.triangleCount, 1u);
    EXPECT_EQ(state_->drawCall.textureTile, 2);
    EXPECT_TRUE(pair().isLastProjection(0, Projection::RDPTriangles));
    // The bounds grow to whole pixels: x runs from 10 to 20, giving 40 to 80, and the lowest
    // vertex at 30.5 rounds up to 31, giving 124.
    EXPECT_EQ(pair().drawRect, FixedPointRect(40, 40, 80, 124));
    EXPECT_EQ(pair().depthRect, FixedPointRect(40, 40, 80, 124));
    EXPECT_EQ(workload().drawData_.rdpColors.size(), 12u);

    // An empty scissor must not discard the triangle. It joins the same draw call, so the count
    // reaches 2 and the positions 2 x 3 x 4 = 24 floats.
    rdp().scissorStack.top().rect = FixedPointRect();
    rdp().drawTriangles(1, positions, texcoords, colors, 2, 0);
    EXPECT_EQ(state_->drawCall.triangleCount, 2u);
    EXPECT_EQ(workload().drawData_.rdpPositions.size(), 24u);
}

TEST_F(RDPRectangles, TileBoundsTakeTruncatedAndCeiledCoordinates) {
    state_->drawCallTiles.resize(2);
    state_->drawCall.tileIndex = 0;
    state_->drawCall.tileCount = 2;
    // Minimums are cut towards zero, so -2.5 gives -2 and not -3, while maximums round up, so 4.2
    // gives 5. Both tiles in the draw call's range receive the same bounds.
    rdp().extendTileBounds(1.5f, -2.5f);
    rdp().extendTileBounds(3.0f, 4.2f);
    for (const auto& t : state_->drawCallTiles) {
        EXPECT_EQ(t.minS, 1);
        EXPECT_EQ(t.minT, -2);
        EXPECT_EQ(t.maxS, 3);
        EXPECT_EQ(t.maxT, 5);
    }
}

}  // namespace

namespace {

// The display-list commands reach the rectangles through the interpreter's handlers.
class RDPRectangleCommands : public qx64test::InterpreterTest {};

TEST_F(RDPRectangleCommands, FillRectangleCommandDrawsIntoTheColourImagesPair) {
    auto w = std::make_unique<QX64::Workload>();
    // Taken before the move, because the State owns the workload afterwards.
    QX64::Workload& workload = *w;
    state_->setWorkload(std::move(w));
    startTask();
    // The colour image command stores the width minus one, hence 319. The fill rectangle carries
    // its lower right corner in the first word and the upper left in the second. No cycle type is
    // set, so the edges are not extended, and the bottom at 200 gives 200 / 4 = 50 rows.
    runList({{0xFF000000u | (2u << 19) | 319u, 0x00100000},  // 16-bit colour image, 320 wide
             {0xED000000u, (1280u << 12) | 960u},             // scissor (0, 0)-(320, 240)
             {0xF6000000u | (400u << 12) | 200u, (40u << 12) | 20u},
             {0xE9000000u, 0}});                               // full sync: the frame ends
    ASSERT_EQ(workload.framebufferPairCount(), 1u);
    const QX64::FramebufferPair& pair = workload.framebufferPairs[0];
    EXPECT_EQ(pair.colorAddress, 0x00100000u);
    EXPECT_EQ(pair.colorWidth, 320u);
    EXPECT_EQ(pair.drawCallCount, 1u);
    EXPECT_EQ(pair.endReason, 5u);
    EXPECT_EQ(pair.drawRect, FixedPointRect(40, 20, 400, 200));
    EXPECT_EQ(pair.projections[0].drawCalls[0].rect, FixedPointRect(40, 20, 400, 200));
    const QX64::Framebuffer* fb = state_->framebufferManager.find(0x00100000);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->height, 50u);
}

}  // namespace

namespace {

TEST(Workload, PairsOpenReuseAndCloseOnce) {
    QX64::Workload w;
    EXPECT_EQ(w.framebufferPairCount(), 0u);
    EXPECT_EQ(w.currentPair(), nullptr);
    EXPECT_FALSE(w.closeFramebufferPair(1, 0, 0));
    EXPECT_TRUE(w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000));
    // The return value tells whether a pair was added. Nothing was drawn into the current one, so
    // its images are overwritten and the count stays 1.
    EXPECT_FALSE(w.addFramebufferPair(0x140000, 0, 2, 320, 0x200000));  // the empty pair is reused
    EXPECT_EQ(w.currentPair()->colorAddress, 0x140000u);
    EXPECT_TRUE(w.closeFramebufferPair(3, 0x1234, 9));
    // A second close is refused and must not replace the reason already stored.
    EXPECT_FALSE(w.closeFramebufferPair(5, 0, 0));
    EXPECT_EQ(w.currentPair()->endReason, 3u);

    QX64::FramebufferPair& p = *w.currentPair();
    p.addProjection(0, QX64::Projection::Rectangles);
    QX64::DrawCall fill;
    // The high mode word sits in the upper half of the 64-bit value, so the fill cycle bits are
    // shifted up by 32.
    fill.otherMode = std::uint64_t{0x00300000} << 32;
    w.addDrawCall(fill);
    EXPECT_TRUE(p.fillOnly);
    EXPECT_EQ(p.ditherCounts[3], 1u);
    p.addProjection(0, QX64::Projection::Perspective);
    // The same fill call under a perspective projection is enough to end fillOnly.
    w.addDrawCall(fill);
    EXPECT_FALSE(p.fillOnly);
    EXPECT_EQ(w.drawCallCount(), 2u);
    EXPECT_TRUE(w.addFramebufferPair(0x180000, 0, 2, 320, 0x200000));  // the last one drew: a new one
    EXPECT_EQ(w.framebufferPairCount(), 2u);

    QX64::FramebufferPair& q = *w.currentPair();
    // The scissor is cut to the image: -8 becomes 0, and 1400 becomes 1280, the 320-pixel width in
    // quarter pixels.
    q.addScissor(FixedPointRect(-8, 0, 1400, 960));
    EXPECT_EQ(q.scissorRect, FixedPointRect(0, 0, 1280, 960));
    w.reset();
    EXPECT_EQ(w.framebufferPairCount(), 0u);
    // The reset keeps the pair's storage but clears its contents, so a later frame does not
    // inherit the old scissor.
    EXPECT_TRUE(w.framebufferPairs[0].scissorRect.isNull());
}

}  // namespace
