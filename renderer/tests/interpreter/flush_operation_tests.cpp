// Framebuffer operations queued while no pair was open reach the flushed workload.
#include "interpreter_fixture.hpp"

#include <cstring>

#include "qx64/interpreter/workload.hpp"

namespace {

class FlushOperationTest : public qx64test::InterpreterWorkloadTest {};

TEST_F(FlushOperationTest, PendingOperationsGetAPairForTheColourImageWhenNothingWasDrawn) {
    state_->rdp->setColorImage(0, 2, 320, 0x80000);
    state_->rdp->setDepthImage(0x90000);
    QX64::FramebufferOperation op;
    op.kind = QX64::FramebufferOperation::RAMToTarget;
    op.address = 0x80000;
    op.textureId = 7;
    state_->pendingFramebufferOperations.push_back(op);
    state_->flush();
    ASSERT_EQ(workload_->framebufferPairCount(), 1u);
    const QX64::FramebufferPair& pair = workload_->framebufferPairs[0];
    EXPECT_EQ(pair.colorAddress, 0x80000u);
    EXPECT_EQ(pair.colorWidth, 320u);
    EXPECT_EQ(pair.depthAddress, 0x90000u);
    ASSERT_EQ(pair.framebufferOperations.size(), 1u);
    EXPECT_EQ(pair.framebufferOperations[0].textureId, 7u);
    EXPECT_TRUE(state_->pendingFramebufferOperations.empty());
}

// Queued once the last pair had closed, operations and removals run after that pair's draw calls.
TEST_F(FlushOperationTest, OperationsQueuedAfterTheLastPairClosedGoAfterItsDrawCalls) {
    state_->rdp->setColorImage(0, 2, 320, 0x80000);
    state_->rdp->setScissor(0, 0, 0, 1280, 960);
    state_->rdp->setOtherMode(0x00300000, 0);
    state_->rdp->fillRectangle(0, 0, 40, 40);
    state_->submitDrawCall();
    state_->closeFramebufferPair(1);
    QX64::FramebufferOperation op;
    op.kind = QX64::FramebufferOperation::TileCopy;
    op.address = 0x80000;
    state_->pendingFramebufferOperations.push_back(op);
    state_->pendingFramebufferRemovals.push_back(0x90000);
    state_->flush();
    ASSERT_EQ(workload_->framebufferPairCount(), 1u);
    const QX64::FramebufferPair& pair = workload_->framebufferPairs[0];
    EXPECT_TRUE(pair.framebufferOperations.empty());
    ASSERT_EQ(pair.endFramebufferOperations.size(), 1u);
    EXPECT_EQ(pair.endFramebufferOperations[0].kind, QX64::FramebufferOperation::TileCopy);
    EXPECT_EQ(pair.framebuffersToRemove, std::vector<std::uint32_t>{0x90000});
    EXPECT_TRUE(state_->pendingFramebufferRemovals.empty());
}

// A frame left to the workload thread carries the console RAM of the framebuffers drawn, so that
// their targets can take the rows they do not hold.
TEST_F(FlushOperationTest, AFrameForTheWorkloadThreadCarriesItsFramebuffersRAM) {
    memory_.u16(0x80000, 0x1234);
    state_->rdp->setColorImage(0, 2, 320, 0x80000);
    state_->rdp->setScissor(0, 0, 0, 1280, 960);
    state_->rdp->setOtherMode(0x00300000, 0);
    state_->rdp->fillRectangle(0, 0, 40, 36);  // rows 0 to 9
    state_->flush();
    const auto copy = workload_->rdramCopies.findCopy(0, 0x80000);
    ASSERT_TRUE(copy.has_value());
    const std::span<const std::uint8_t> bytes = workload_->rdramCopies.copyData(*copy);
    EXPECT_EQ(bytes.size(), 320u * 2u * 10u);
    EXPECT_EQ(std::memcmp(bytes.data(), state_->fromRDRAM(0x80000, 4), 4), 0);
}

TEST_F(FlushOperationTest, AFlushWithNothingPendingQueuesNoPair) {
    state_->rdp->setColorImage(0, 2, 320, 0x80000);
    state_->flush();
    EXPECT_EQ(workload_->framebufferPairCount(), 0u);
}

// The flush replays and drops the State's loads and warnings; the workload keeps them for the
// debugger until the next frame starts writing to it.
TEST_F(FlushOperationTest, TheFramesLoadsAndWarningsStayWithTheFlushedWorkload) {
    state_->developerMode = true;
    state_->rdp->setColorImage(0, 2, 320, 0x80000);
    state_->rdp->setScissor(0, 0, 0, 1280, 960);
    state_->rdp->setTextureImage(0, 1, 16, 0x40000);  // 8-bit image: a TLUT load warns
    state_->rdp->setTile(5, 0, 0, 0, 0x100, 0, 0, 0, 0, 0, 0, 0);
    state_->rdp->loadTLUT(5, 0, 0, 60, 0);
    state_->rdp->setOtherMode(0x00300000, 0);
    state_->rdp->fillRectangle(0, 0, 40, 40);
    state_->submitDrawCall();
    ASSERT_EQ(state_->warnings.size(), 1u);
    state_->flush();
    ASSERT_EQ(workload_->loadOperations.size(), 1u);
    EXPECT_EQ(workload_->loadOperations[0].type, QX64::LoadOperation::TLUT);
    EXPECT_EQ(workload_->loadOperations[0].tileIndex, 5u);
    ASSERT_FALSE(workload_->warnings.empty());
    EXPECT_EQ(workload_->warnings[0].kind, 0u);
    EXPECT_EQ(workload_->warnings[0].indices[0], 0u);
    EXPECT_TRUE(state_->loadOperations.empty());
    EXPECT_TRUE(state_->warnings.empty());

    state_->rdp->fillRectangle(0, 0, 8, 8);
    state_->submitDrawCall();
    EXPECT_TRUE(workload_->loadOperations.empty());
    EXPECT_TRUE(workload_->warnings.empty());
}

}  // namespace
