// Readbacks written into console RAM a list late, against CPU writes into the same framebuffer.
#include "interpreter_fixture.hpp"

#include <deque>
#include <map>

#include "qx64/gpu/framebuffer_transfer.hpp"
#include "qx64/interpreter/deferred_readback.hpp"
#include "qx64/vi.hpp"

namespace {

// Runs the interpreter state's deferred readbacks against a fake GPU. Deferring a readback takes a
// snapshot of the framebuffer's RAM; finishing it later compares RAM with that snapshot, so words
// the CPU wrote in between are kept. The tests write RAM directly to play the CPU, before or
// during the copy, then look at RAM, the counters and the printed report. The last fixture adds a
// video interface that shows such a framebuffer.
constexpr std::uint32_t Address = 0x80000, Width = 16, Rows = 4;
// 16 * 4 pixels of 2 bytes are 128 bytes, or 32 words.
constexpr std::uint32_t Words = Width * Rows * 2 / 4;

// Readback buffers holding, per framebuffer, the rows the GPU would have copied: every pixel
// 0xABCD in console byte order.
class FakeReadbacks : public QX64::ReadbackBuffers {
public:
    std::map<std::uint32_t, std::deque<bool>> queued;  // ready flags of the unread readbacks
    std::function<void()> duringCopy;                  // runs while the rows are written
    int waits = 0, skips = 0, writes = 0;

    bool hasUnreadReadback(std::uint32_t address) const override {
        const auto it = queued.find(address);
        return it != queued.end() && !it->second.empty();
    }
    // Needs an unread readback at the address: at() throws for an unknown one, and front() on an
    // empty queue is undefined.
    bool readbackReady(std::uint32_t address) const override { return queued.at(address).front(); }
    // Marks the readbacks of every framebuffer ready, not just one, and consumes none.
    void waitForReadbacks() override {
        ++waits;
        for (auto& [a, q] : queued)
            for (auto&& ready : q) ready = true;
    }
    // Consumes the oldest readback without handing out its rows, so the next call sees the one
    // queued after it.
    void skipReadback(std::uint32_t address) override {
        ++skips;
        queued[address].pop_front();
    }
    bool writeReadbackRows(std::uint32_t address, std::uint32_t width, std::uint32_t firstRow, std::uint32_t endRow,
                           std::uint8_t* image) override {
        ++writes;
        queued[address].pop_front();
        const std::uint32_t rowBytes = width * 2;
        std::vector<std::uint8_t> console(rowBytes * (endRow - firstRow));
        for (std::size_t i = 0; i < console.size(); i += 2) {
            console[i] = 0xAB;
            console[i + 1] = 0xCD;
        }
        // The image starts at the framebuffer's row 0, so the rows go in at their own offset: at
        // 32 bytes a row, row 2 starts at byte 64.
        QX64::imageBytesFromConsole(console.data(), image, std::uint64_t(firstRow) * rowBytes, console.size());
        // Runs after the image is filled but before the caller can copy it to RAM, which places a
        // CPU write in the middle of the copy.
        if (duringCopy) duringCopy();
        return true;
    }
};

class DeferredReadbackTest : public qx64test::InterpreterTest {
protected:
    void SetUp() override {
        // Each word gets its own value, so a word left alone can be told from one written or
        // moved.
        for (std::uint32_t i = 0; i < Words; ++i) word(i) = 0x11110000u + i;
        QX64::Framebuffer& fb = state_->framebufferManager.get(Address, 2, Width, Rows);
        fb.drawnBytes = Width * Rows * 2;
        state_->readbackBuffers = &fake_;
    }
    // A reference straight into RAM: assigning through it is a CPU write that the state is not
    // told about.
    std::uint32_t& word(std::uint32_t i) { return *reinterpret_cast<std::uint32_t*>(ram_.data() + Address + 4 * i); }
    void defer(bool ready = true) {
        // The fake must hold the readback before the state finishes it, as finishing consumes one
        // from the queue.
        fake_.queued[Address].push_back(ready);
        state_->deferReadback(*state_->framebufferManager.find(Address), Width, 0, Rows);
    }
    FakeReadbacks fake_;
};

constexpr std::uint32_t GPUWord = 0xABCDABCDu;

TEST_F(DeferredReadbackTest, AReadbackReachesRAMAndItsHashIsStored) {
    defer();
    // deferReadback took the snapshot itself; it covers all 32 words.
    EXPECT_EQ(state_->readbackSnapshots.at(Address).words.size(), Words);
    ASSERT_TRUE(state_->finishDeferredReadbacks(true));
    for (std::uint32_t i = 0; i < Words; ++i) ASSERT_EQ(word(i), GPUWord) << i;
    const QX64::Framebuffer& fb = *state_->framebufferManager.find(Address);
    EXPECT_TRUE(fb.ramHashStored);
    // The hash is taken over the 128 drawn bytes after the copy, so it describes RAM with the
    // GPU's rows in it.
    EXPECT_EQ(fb.ramHash, XXH3_64bits(ram_.data() + Address, fb.drawnBytes));
    EXPECT_TRUE(state_->pendingReadbacks.empty());
    EXPECT_TRUE(state_->readbackSnapshots.empty());
    EXPECT_EQ(state_->cpuWriteCount, 0u);
}

TEST_F(DeferredReadbackTest, ACPUWriteBeforeTheReadbackSkipsItWhole) {
    defer();
    word(5) = 0x55555555u;  // the game draws into its framebuffer first
    testing::internal::CaptureStderr();
    ASSERT_TRUE(state_->finishDeferredReadbacks(true));
    const std::string printed = testing::internal::GetCapturedStderr();
    // One changed word is enough: the readback is consumed but none of its rows are written, and
    // no hash is stored.
    EXPECT_EQ(fake_.skips, 1);
    EXPECT_EQ(fake_.writes, 0);
    for (std::uint32_t i = 0; i < Words; ++i) ASSERT_EQ(word(i), i == 5 ? 0x55555555u : 0x11110000u + i) << i;
    EXPECT_EQ(printed,
              "QX64: the CPU wrote to the framebuffer at 0x00080000 before its frame was copied to RAM a list late; it "
              "keeps what the CPU wrote (1 times so far)\n");
    EXPECT_FALSE(state_->framebufferManager.find(Address)->ramHashStored);
}

TEST_F(DeferredReadbackTest, ACPUWriteWhileCopyingStopsAtThatWord) {
    defer();
    // The write comes after the snapshot check that skips a whole readback, so only the
    // word-by-word copy can notice it.
    fake_.duringCopy = [&] { word(7) = 0x77777777u; };
    testing::internal::CaptureStderr();
    ASSERT_TRUE(state_->finishDeferredReadbacks(true));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" while its frame"), std::string::npos);
    // Words 0 to 6 were copied before the changed word was met. The copy ends there, so the words
    // from 8 on keep their old values, not the GPU's.
    for (std::uint32_t i = 0; i < 7; ++i) EXPECT_EQ(word(i), GPUWord) << i;
    EXPECT_EQ(word(7), 0x77777777u);
    for (std::uint32_t i = 8; i < Words; ++i) EXPECT_EQ(word(i), 0x11110000u + i) << i;
    EXPECT_EQ(state_->cpuWriteCount, 1u);
}

TEST_F(DeferredReadbackTest, AWaitlessCallWritesNothingWhileOneReadbackIsNotReady) {
    QX64::Framebuffer& other = state_->framebufferManager.get(0x90000, 2, Width, Rows);
    other.drawnBytes = Width * Rows * 2;
    defer(true);
    fake_.queued[0x90000].push_back(false);
    state_->deferReadback(other, Width, 0, Rows);
    // It is all or nothing: the first readback is ready, but it is held back too and both stay
    // pending for a later call.
    EXPECT_FALSE(state_->finishDeferredReadbacks(false));
    EXPECT_EQ(fake_.writes, 0);
    EXPECT_EQ(word(0), 0x11110000u);
    EXPECT_EQ(state_->pendingReadbacks.size(), 2u);
    EXPECT_TRUE(state_->finishDeferredReadbacks(true));
    EXPECT_EQ(fake_.writes, 2);
    EXPECT_EQ(word(0), GPUWord);
}

TEST_F(DeferredReadbackTest, AReadbackOfARemovedFramebufferIsDroppedUnwritten) {
    defer();
    // The framebuffer goes away between deferring and finishing, so its readback has nowhere to
    // go.
    state_->framebufferManager.removeFramebuffers({Address});
    ASSERT_TRUE(state_->finishDeferredReadbacks(true));
    EXPECT_EQ(fake_.skips, 1) << "consumed, so no later readback takes its rows";
    EXPECT_EQ(fake_.writes, 0);
    EXPECT_EQ(word(0), 0x11110000u);
}

TEST_F(DeferredReadbackTest, NothingPendingOnlyEmptiesTheSnapshots) {
    state_->snapshotFramebufferRAM(*state_->framebufferManager.find(Address), Width, Rows);
    EXPECT_EQ(state_->readbackSnapshots.size(), 1u);
    // With no readback pending the call succeeds even without leave to wait, and the snapshot does
    // not outlive it.
    EXPECT_TRUE(state_->finishDeferredReadbacks(false));
    EXPECT_TRUE(state_->readbackSnapshots.empty());
    EXPECT_EQ(fake_.waits, 0);
    EXPECT_EQ(word(0), 0x11110000u);
}

TEST_F(DeferredReadbackTest, SnapshotsGrowWithoutTakingNewRAMForHeldWords) {
    const QX64::Framebuffer& fb = *state_->framebufferManager.find(Address);
    state_->snapshotFramebufferRAM(fb, Width, 1);  // the drawn bytes still count: all four rows
    EXPECT_EQ(state_->readbackSnapshots.at(Address).words.size(), Words);
    word(0) = 0xDEADBEEFu;
    // Grows the snapshot from 32 to 48 words. Only the 16 new ones are read from RAM; word 0 keeps
    // its earlier value, or the CPU write would pass for the original content.
    state_->snapshotFramebufferRAM(fb, Width, 6);
    const QX64::RAMSnapshot& s = state_->readbackSnapshots.at(Address);
    EXPECT_EQ(s.words.size(), Width * 6 * 2 / 4);
    EXPECT_EQ(s.words[0], 0x11110000u);  // held before the change
    // Readback ranges are word ranges of the rows handed over.
    state_->deferReadback(fb, Width, 2, 3);
    ASSERT_EQ(s.ranges.size(), 1u);
    // A row is 16 * 2 / 4 = 8 words, so row 2 is words 16 up to but not including 24.
    EXPECT_EQ(s.ranges[0], (std::pair<std::uint64_t, std::uint64_t>(16, 24)));
}

TEST(CPUWriteReports, TheFirstSixteenThenPowersOfTwo) {
    struct Case {
        std::uint32_t n;
        bool printed;
    } cases[] = {{1, true}, {16, true}, {17, false}, {31, false}, {32, true}, {48, false}, {64, true}};
    // 48 is a multiple of 16 but not a power of two, so it stays silent; 32 and 64 print.
    for (const Case& c : cases) EXPECT_EQ(QX64::reportsCPUWrite(c.n), c.printed) << c.n;
}

}  // namespace

namespace {

// The screen update about to show a framebuffer with a deferred readback still on the GPU.
class ShownFramebufferTest : public DeferredReadbackTest {
protected:
    void SetUp() override {
        // Must come first: it connects the fake buffers that deferReadback works with below.
        DeferredReadbackTest::SetUp();
        vi_.status = 2;  // 16-bit
        vi_.origin = Shown;
        vi_.width = 320;
        // Start and end are packed into one word: 748 - 108 = 640 across, which the x scale 0x200,
        // a half in 2.10 fixed point, turns into 320 pixels.
        vi_.hRegion = (108u << 16) | 748u;
        vi_.vRegion = (37u << 16) | 511u;
        vi_.xTransform = 0x200;
        vi_.yTransform = 0x400;
        vi_.vSync = 525;
        // Taken from the video interface rather than from Shown, so the framebuffer is registered
        // at the address the lookup will use.
        address_ = vi_.framebufferAddress();
        QX64::Framebuffer& fb = state_->framebufferManager.get(address_, 2, vi_.framebufferSize().width, 2);
        // Two rows of 2-byte pixels. This has to be set before the hash, which covers the drawn
        // bytes.
        fb.drawnBytes = fb.width * 2 * 2;
        fb.ramHash = QX64::FramebufferManager::hashRAM(ram_, fb);  // as the flush left it
        fake_.queued[address_].push_back(false);  // the GPU is still copying
        state_->deferReadback(fb, fb.width, 0, 2);
    }
    std::uint32_t& shownWord(std::uint32_t i) {
        return *reinterpret_cast<std::uint32_t*>(ram_.data() + address_ + 4 * i);
    }
    static constexpr std::uint32_t Shown = 0xC0000;
    QX64::VI vi_;
    std::uint32_t address_ = 0;
};

TEST_F(ShownFramebufferTest, OnlyACPUDrawnShownFramebufferWaitsForItsReadbacks) {
    // Untouched since the flush: nothing waits, the readback stays pending.
    EXPECT_FALSE(state_->finishReadbacksOfCPUDrawnFramebuffer(vi_));
    QX64::VI hidden = vi_;
    // An empty horizontal region makes the copy invisible; all else equals vi_, so only visibility
    // can explain the different result.
    hidden.hRegion = 0;
    shownWord(3) = 0x33333333u;  // the game draws into the shown image
    EXPECT_FALSE(state_->finishReadbacksOfCPUDrawnFramebuffer(hidden)) << "an invisible VI shows nothing";
    EXPECT_EQ(fake_.waits, 0);
    EXPECT_FALSE(state_->pendingReadbacks.empty());

    testing::internal::CaptureStderr();
    // RAM no longer matches the stored hash, so the call waits for the GPU and finishes the
    // readback, which is then skipped because of word 3.
    EXPECT_TRUE(state_->finishReadbacksOfCPUDrawnFramebuffer(vi_));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("before its frame was copied"), std::string::npos);
    EXPECT_EQ(fake_.waits, 1);
    EXPECT_TRUE(state_->pendingReadbacks.empty());
    EXPECT_EQ(shownWord(3), 0x33333333u) << "the CPU's drawing is what is shown";
}

}  // namespace
