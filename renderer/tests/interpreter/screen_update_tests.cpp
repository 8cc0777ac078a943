#include <gtest/gtest.h>

#include <vector>

#include "qx64/interpreter/framebuffer_manager.hpp"
#include "qx64/interpreter/screen_update.hpp"

namespace {

using QX64::PairSummary;
using QX64::ScreenUpdate;
using QX64::VI;

// A visible 320 x 240 VI of `pixelSize` (2: 16-bit, 3: 32-bit, 1: blank type) at `origin`.
VI viAt(std::uint32_t origin, std::uint32_t type = 2) {
    VI vi;
    vi.status = type;
    vi.origin = origin;
    vi.width = 320;
    vi.hRegion = (108u << 16) | 748u;
    vi.vRegion = (37u << 16) | 511u;
    vi.xTransform = 0x200;
    vi.yTransform = 0x400;
    vi.vSync = 525;
    return vi;
}

class ScreenUpdateTest : public testing::Test {
protected:
    ScreenUpdateTest() : ram(4u << 20, 0) {}
    std::optional<QX64::PresentHandoff> update(const VI& vi, bool early = false, bool earlyMode = false) {
        return screen.update(vi, early, earlyMode, framebuffers, ram);
    }
    std::vector<std::uint8_t> ram;
    QX64::FramebufferManager framebuffers;
    ScreenUpdate screen;
};

TEST_F(ScreenUpdateTest, UnchangedRegistersAndImagePresentNothing) {
    const VI vi = viAt(0x100280);
    auto first = update(vi);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->presentId, 1u);
    EXPECT_EQ(first->ramImage.size(), 320u * 240u * 2u);
    EXPECT_FALSE(update(vi).has_value());

    // The same registers with a changed image present and push an interval.
    ram[vi.framebufferAddress() + 10] = 0x55;
    auto second = update(vi);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->presentId, 2u);
    EXPECT_EQ(screen.updatesSinceVIChange, 0u);
    EXPECT_EQ(screen.viHistory.intervals()[screen.viHistory.intervalIndex()], 2u);
}

// "Update Screen (VI Changed)" laps only on a visible register change; "Update Screen (CPU)"
// adds up the copy-and-present part of every update (the flush logs it), and present-early mode
// stops before that part.
TEST_F(ScreenUpdateTest, TheTwoScreenTimersMeasureTheirParts) {
    const VI vi = viAt(0x100280);
    update(vi, false, true);
    EXPECT_EQ(screen.viChangedTimer.historyIndex(), 1u);
    EXPECT_EQ(screen.cpuTimer.accumulatedMs(), 0.0);
    update(vi);
    EXPECT_EQ(screen.viChangedTimer.historyIndex(), 1u);  // unchanged registers
    EXPECT_GT(screen.cpuTimer.accumulatedMs(), 0.0);      // a 150 KB image copied and hashed
    EXPECT_EQ(screen.cpuTimer.historyIndex(), 0u);
    const double afterOne = screen.cpuTimer.accumulatedMs();
    update(viAt(0x180280));
    EXPECT_EQ(screen.viChangedTimer.historyIndex(), 2u);
    EXPECT_GT(screen.cpuTimer.accumulatedMs(), afterOne);
    VI blank = viAt(0x180280, 0);
    update(blank);
    EXPECT_EQ(screen.viChangedTimer.historyIndex(), 2u);  // an invisible change takes no lap
}

TEST_F(ScreenUpdateTest, PresentEarlyModeOnlyKeepsTheHistory) {
    auto none = update(viAt(0x100280), false, true);
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(screen.viHistory.current().vi.origin, 0x100280u);
    EXPECT_EQ(screen.viHistory.current().fbWidth, 320u);
    // The flush's early present always goes out.
    auto early = update(viAt(0x100280), true, true);
    ASSERT_TRUE(early.has_value());
    EXPECT_EQ(early->presentId, 1u);
}

TEST_F(ScreenUpdateTest, EightBitAndInvisibleImagesAreNotCopied) {
    VI blank = viAt(0x100280, 0);
    auto changed = update(blank);
    ASSERT_TRUE(changed.has_value());  // the registers changed
    EXPECT_TRUE(changed->ramImage.empty());
    EXPECT_FALSE(update(blank).has_value());
    // An image reaching past console memory is not read.
    VI outside = viAt(static_cast<std::uint32_t>(ram.size()) - 0x100);
    auto late = update(outside);
    ASSERT_TRUE(late.has_value());
    EXPECT_TRUE(late->ramImage.empty());
}

TEST_F(ScreenUpdateTest, TheRecentFramebufferRingHoldsEightDistinctEntries) {
    for (std::uint32_t i = 0; i < 10; ++i) {
        update(viAt(0x100280 + i * 0x40000));
        update(viAt(0x100280 + i * 0x40000));  // unchanged: not added again
    }
    std::uint32_t used = 0;
    for (const auto& e : screen.recentVIFramebuffers) used += e.address != 0;
    EXPECT_EQ(used, 8u);
    EXPECT_EQ(screen.recentVIFramebufferIndex, 10u % 8u);
    // Alternating between two known framebuffers adds nothing.
    update(viAt(0x100280 + 8 * 0x40000));
    update(viAt(0x100280 + 9 * 0x40000));
    EXPECT_EQ(screen.recentVIFramebufferIndex, 10u % 8u);
}

TEST_F(ScreenUpdateTest, WorkloadsAreStampedWithTheRingAndPresentEarlyPicksAMatchingPair) {
    const VI vi = viAt(0x100280);
    update(vi);
    const std::uint32_t shown = vi.framebufferAddress();
    const std::vector<PairSummary> offscreen{{0x300000, 64, 2, true}};
    const auto a = screen.stampWorkload(offscreen);
    EXPECT_EQ(a.id, 1u);
    EXPECT_EQ(a.presentId, 1u);
    EXPECT_FALSE(a.showsRecentVIFramebuffer);
    EXPECT_TRUE(a.offscreenOnly);

    const std::vector<PairSummary> both{{0x300000, 64, 2, true}, {shown, 320, 2, true}};
    const auto b = screen.stampWorkload(both);
    EXPECT_EQ(b.id, 2u);
    EXPECT_TRUE(b.showsRecentVIFramebuffer);
    EXPECT_EQ(b.recentVIFramebufferAddress, shown);
    EXPECT_FALSE(b.offscreenOnly);
    EXPECT_EQ(screen.recentVIFramebuffers[0].workloadId, 2u);

    // Two shown framebuffers drawn: the later pair's is named.
    update(viAt(0x180280));
    const std::uint32_t other = viAt(0x180280).framebufferAddress();
    const std::vector<PairSummary> two{{shown, 320, 2, true}, {other, 320, 2, true}};
    EXPECT_EQ(screen.stampWorkload(two).recentVIFramebufferAddress, other);
    const std::vector<PairSummary> twoReversed{{other, 320, 2, true}, {shown, 320, 2, true}};
    EXPECT_EQ(screen.stampWorkload(twoReversed).recentVIFramebufferAddress, shown);

    auto snapshot = screen.presentEarlySnapshot(both);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->origin, vi.origin);
    EXPECT_FALSE(screen.presentEarlySnapshot(offscreen).has_value());
    // A pair that drew nothing is not presented.
    const std::vector<PairSummary> empty{{shown, 320, 2, false}};
    EXPECT_FALSE(screen.presentEarlySnapshot(empty).has_value());
}

}  // namespace
