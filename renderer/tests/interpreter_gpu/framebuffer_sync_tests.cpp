// Full syncs that render to RAM on lavapipe: the pairs are drawn at once and their pixels reach
// console RAM in its byte lanes; CPU writes into a framebuffer survive the next frame; deferred
// readbacks land a list late and give way to CPU writes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "synced_state_test.hpp"

namespace QX64::testing {
namespace {

constexpr std::uint32_t Image = 0x80000, Width = 320, Height = 240;
constexpr std::uint32_t Red = 0xF801F801u, Blue = 0x003F003Fu;

class FramebufferSyncTest : public SyncedStateTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
        makeSyncedState();
    }
    void TearDown() override {
        releaseSyncedState();
        library.reset();
        GpuTest::TearDown();
    }

    // One frame: fill a rectangle (pixels, right and bottom inclusive as fills are) in the
    // 16-bit colour image, then the full sync.
    void fillFrame(std::uint32_t color, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        state->listStart();
        state->rdp->setColorImage(0, 2, Width, Image);
        state->rdp->setScissor(0, 0, 0, Width * 4, Height * 4);
        state->rdp->setOtherMode(0x00300000, 0);  // fill cycle
        state->rdp->setFillColor(color);
        state->rdp->fillRectangle(l * 4, t * 4, r * 4, b * 4);
        state->flush();
    }
    std::uint32_t& word(std::uint32_t index) {
        return *reinterpret_cast<std::uint32_t*>(ram.data() + Image + 4 * index);
    }
    // The start of the next list polls without waiting; while the GPU is still copying that poll
    // writes nothing. Once the copies have ended (a wait that writes no RAM), the next poll
    // lands them. False when they still do not land.
    bool landDeferredReadbacks(std::uint32_t untouchedValue) {
        const std::uint32_t untouched = wordsHolding(untouchedValue);
        state->listStart();
        if (!state->pendingReadbacks.empty()) {
            EXPECT_EQ(wordsHolding(untouchedValue), untouched) << "a poll that returned early wrote RAM";
            if (state->readbackBuffers == nullptr) return false;
            state->readbackBuffers->waitForReadbacks();
            EXPECT_EQ(wordsHolding(untouchedValue), untouched) << "waiting for the copies wrote RAM";
            state->finishDeferredReadbacks(false);
        }
        return state->pendingReadbacks.empty();
    }
    // The number of pixel-pair words of the image that hold `value`.
    std::uint32_t wordsHolding(std::uint32_t value) {
        std::uint32_t n = 0;
        for (std::uint32_t i = 0; i < Width * Height / 2; ++i) n += word(i) == value ? 1 : 0;
        return n;
    }
};

TEST_F(FramebufferSyncTest, AFullScreenFillReachesConsoleRAM) {
    ASSERT_TRUE(config.framebuffer.renderToRAM);
    fillFrame(Red, 0, 0, Width - 1, Height - 1);
    ASSERT_EQ(workload->framebufferPairCount(), 1u);
    EXPECT_EQ(wordsHolding(Red), Width * Height / 2);
    EXPECT_TRUE(workload->flushed.renderedToRAM);
    // RAM past the image is left alone.
    EXPECT_EQ(word(Width * Height / 2 + 1), 0u);
    EXPECT_TRUE(state->framebufferManager.find(Image)->ramHashStored);
}

TEST_F(FramebufferSyncTest, AfterAnMSAAChangeFillsStillReachRAM) {
    fillFrame(Red, 0, 0, Width - 1, Height - 1);
    varne::RenderMultisampling four;
    four.sampleCount = 4;
    library->setupMultisamplingShaders(renderInterface.get(), device.get(), four);
    state->setRenderToRAMMultisampling(four);
    EXPECT_TRUE(sync->targets.targets.empty());
    fillFrame(Blue, 0, 0, Width - 1, Height - 1);
    EXPECT_EQ(wordsHolding(Blue), Width * Height / 2);
    EXPECT_EQ(sync->targets.get({Image, Width, 2, RenderTarget::ColorUsage}).multisampling.sampleCount, 4u);
}

TEST_F(FramebufferSyncTest, WithoutRenderToRAMTheFlushLeavesRAMAlone) {
    config.framebuffer.renderToRAM = false;
    fillFrame(Red, 0, 0, Width - 1, Height - 1);
    EXPECT_EQ(wordsHolding(0), Width * Height / 2);
    EXPECT_FALSE(workload->flushed.renderedToRAM) << "left to the workload thread";
}

TEST_F(FramebufferSyncTest, ACPUWriteIntoTheImageIsSeenByTheNextFrame) {
    fillFrame(Red, 0, 0, Width - 1, Height - 1);
    word(1000) = Blue;  // the game draws into its framebuffer
    // The next frame draws only the top rows; the rest of the image comes from RAM.
    fillFrame(Red, 0, 0, Width - 1, 1);
    ASSERT_EQ(workload->framebufferPairCount(), 1u) << "each frame starts a new workload";
    EXPECT_EQ(word(1000), Blue);
    EXPECT_EQ(wordsHolding(Red), Width * Height / 2 - 1);
}

// The CPU rewrites a quarter of the image: its record is dropped (loads from it read RAM) and
// the workload thread is told to drop its own; the next frame takes the image from RAM.
TEST_F(FramebufferSyncTest, ALargeCPUWriteDropsTheFramebufferRecord) {
    fillFrame(Red, 0, 0, Width - 1, Height - 1);
    for (std::uint32_t i = 0; i < Width * Height / 8; ++i) word(i) = Blue;  // rows 0 to 59
    state->listStart();
    EXPECT_EQ(state->framebufferManager.find(Image), nullptr);
    EXPECT_EQ(state->pendingFramebufferRemovals, std::vector<std::uint32_t>{Image});
    EXPECT_TRUE(state->pendingFramebufferOperations.empty());
    fillFrame(Red, 0, 0, Width - 1, 1);
    EXPECT_EQ(workload->framebufferPairs[0].framebuffersToRemove, std::vector<std::uint32_t>{Image});
    EXPECT_EQ(word(Width), Blue) << "row 2";
    EXPECT_EQ(word(Width * 30 - 1), Blue) << "row 59";
    EXPECT_EQ(word(Width * 30), Red) << "row 60";
    EXPECT_EQ(word(0), Red);
}

// A few CPU-written pixels keep the record: their upload becomes an operation for the next pair,
// the count of CPU-written bytes grows by theirs, and the next pair drawing the image reloads it.
TEST_F(FramebufferSyncTest, ASmallCPUWriteIsUploadedAndMarksTheNextPair) {
    fillFrame(Red, 0, 0, Width - 1, Height - 1);
    word(1000) = Blue;
    state->listStart();
    const Framebuffer* fb = state->framebufferManager.find(Image);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->cpuWrittenBytes, 4u) << "two 16-bit pixels";
    ASSERT_EQ(state->pendingFramebufferOperations.size(), 1u);
    const FramebufferOperation& op = state->pendingFramebufferOperations[0];
    EXPECT_EQ(op.kind, FramebufferOperation::RAMToTarget);
    EXPECT_EQ(op.address, Image);
    EXPECT_NE(sync->cpuWriteTextures.find(op.textureId), nullptr);
    fillFrame(Red, 0, 0, Width - 1, 1);
    EXPECT_TRUE(workload->framebufferPairs[0].clearsColorImage);
    EXPECT_EQ(word(1000), Blue);
    EXPECT_EQ(wordsHolding(Red), Width * Height / 2 - 1);
    // Without CPU writes the next pair keeps its target.
    fillFrame(Red, 0, 0, Width - 1, 1);
    EXPECT_FALSE(workload->framebufferPairs[0].clearsColorImage);
}

// The same image drawn at another width in one frame: the second pair's target takes what the
// first pair drew from the first one's target (their rows are not in RAM yet).
TEST_F(FramebufferSyncTest, AColourImageDrawnAtAnotherWidthTakesTheEarlierTargetsPixels) {
    state->listStart();
    state->rdp->setScissor(0, 0, 0, Width * 4, Height * 4);
    state->rdp->setOtherMode(0x00300000, 0);
    state->rdp->setColorImage(0, 2, Width, Image);
    state->rdp->setFillColor(Red);
    state->rdp->fillRectangle(0, 0, 4 * (Width - 1), 4 * 9);
    state->rdp->setColorImage(0, 2, Width / 2, Image);
    state->rdp->setFillColor(Blue);
    state->rdp->fillRectangle(0, 0, 4 * 9, 4 * 1);
    state->flush();
    ASSERT_EQ(workload->framebufferPairCount(), 2u);
    // The second pair reads back two rows 160 pixels wide: its own ten pixels, the rest copied.
    EXPECT_EQ(word(0), Blue);
    EXPECT_EQ(word(4), Blue);
    EXPECT_EQ(word(5), Red);
    EXPECT_EQ(word(79), Red);
    EXPECT_EQ(word(80), Blue) << "its second row";
    EXPECT_EQ(word(85), Red);
    EXPECT_EQ(word(Width * 9 / 2 + 100), Red) << "the first pair's own rows";
}

TEST_F(FramebufferSyncTest, APairThatDrewOneRowReadsBackOnlyToItsRightEdge) {
    fillFrame(Red, 0, 0, 99, 0);
    for (std::uint32_t i = 0; i < 50; ++i) ASSERT_EQ(word(i), Red) << i;
    for (std::uint32_t i = 50; i < Width; ++i) ASSERT_EQ(word(i), 0u) << i;  // rows 0 and 1 past the edge
}

TEST_F(FramebufferSyncTest, WithoutGPUCopiesEveryLaterPairIsRenderedBeforeTheNext) {
    const auto threePairs = [&] {
        state->listStart();
        state->rdp->setScissor(0, 0, 0, Width * 4, Height * 4);
        state->rdp->setOtherMode(0x00300000, 0);
        state->rdp->setFillColor(Red);
        for (std::uint32_t image : {Image, Image + 0x30000, Image + 0x60000}) {
            state->rdp->setColorImage(0, 2, Width, image);
            state->rdp->fillRectangle(0, 0, 4 * 9, 4 * 9);
        }
        state->flush();
        return workload->framebufferPairCount();
    };
    std::uint64_t before = sync->runsExecuted;
    ASSERT_EQ(threePairs(), 3u);
    EXPECT_EQ(sync->runsExecuted - before, 1u) << "no pair needs the earlier ones in RAM";
    config.framebuffer.copyWithGPU = false;
    before = sync->runsExecuted;
    ASSERT_EQ(threePairs(), 3u);
    EXPECT_EQ(sync->runsExecuted - before, 3u);
    EXPECT_EQ(word(0), Red);
    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(ram.data() + Image + 0x60000), Red);

    // With GPU copies, a pair that samples RAM of earlier pairs has them rendered first.
    config.framebuffer.copyWithGPU = true;
    before = sync->runsExecuted;
    sync->renderWorkload(*state, *workload, {false, true, false});
    EXPECT_EQ(sync->runsExecuted - before, 2u);
    // Rendering up to the first unrendered pair still executes what was recorded.
    before = sync->runsExecuted;
    sync->beginFlush();
    state->renderFramebufferPairs(0);
    EXPECT_EQ(sync->runsExecuted - before, 1u);
    EXPECT_FALSE(sync->listOpen);
}

TEST_F(FramebufferSyncTest, ADeferredReadbackLandsAListLate) {
    config.framebuffer.deferredReadback = true;
    fillFrame(Red, 0, 0, Width - 1, Height - 1);
    EXPECT_EQ(wordsHolding(0), Width * Height / 2) << "nothing is written at the flush";
    EXPECT_FALSE(state->pendingReadbacks.empty());
    ASSERT_TRUE(landDeferredReadbacks(0));
    EXPECT_EQ(wordsHolding(Red), Width * Height / 2);
    EXPECT_TRUE(state->pendingReadbacks.empty());
}

TEST_F(FramebufferSyncTest, ACPUWriteBeforeADeferredReadbackKeepsRAMAsTheCPUWroteIt) {
    config.framebuffer.deferredReadback = true;
    fillFrame(Red, 0, 0, Width - 1, Height - 1);
    word(5) = Blue;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(landDeferredReadbacks(0));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("before its frame was copied"), std::string::npos);
    EXPECT_EQ(word(5), Blue);
    EXPECT_EQ(wordsHolding(0), Width * Height / 2 - 1);
}

// The host's callback for a sync that ends the list: the game goes on and draws into the image
// while its frame is still being read back.
std::uint32_t* hostWriteTarget = nullptr;
int hostCalls = 0;
void hostDrawsIntoTheImage() {
    ++hostCalls;
    if (hostWriteTarget != nullptr) *hostWriteTarget = Blue;
}

TEST_F(FramebufferSyncTest, WhatTheGameWritesAfterTheEndingSyncsCallbackOutlivesTheDeferredReadback) {
    config.framebuffer.deferredReadback = true;
    StateServices services = state->services;
    services.fullSyncCallback = &hostDrawsIntoTheImage;
    state->setup(services);
    hostCalls = 0;
    hostWriteTarget = &word(5);
    state->fullSyncEndsList = true;  // as the full sync sets it before the end of the list
    fillFrame(Red, 0, 0, Width - 1, Height - 1);
    state->fullSyncEndsList = false;
    hostWriteTarget = nullptr;
    EXPECT_EQ(hostCalls, 1);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(landDeferredReadbacks(0));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("before its frame was copied"), std::string::npos);
    EXPECT_EQ(word(5), Blue);
    // Without the ending sync the callback is not called.
    fillFrame(Red, 0, 0, Width - 1, Height - 1);
    EXPECT_EQ(hostCalls, 1);
}

}  // namespace
}  // namespace QX64::testing
