// The full sync that ends a display list and the host's call for it, and CPU writes found at a
// list's start when the workload thread draws the frames.
#include "interpreter_fixture.hpp"

#include <span>
#include <utility>

#include "qx64/interpreter/workload.hpp"

namespace {

using namespace qx64test;

// What the host's callback saw.
struct HostCalls {
    int count = 0;
    bool flagDuringCall = false;
    QX64::State* state = nullptr;
    // A byte the game's CPU code changes once the callback lets it go on (none when null).
    std::uint8_t* drawnByTheGame = nullptr;
};
HostCalls host;

void hostFullSync() {
    ++host.count;
    if (host.state != nullptr) host.flagDuringCall = host.state->fullSyncEndsList;
    if (host.drawnByTheGame != nullptr) *std::exchange(host.drawnByTheGame, nullptr) ^= 0xFF;
}

class FullSyncTest : public InterpreterWorkloadTest {
protected:
    static constexpr std::uint32_t List = 0x10000, Called = 0x30000, Image = 0x80000;
    void SetUp() override {
        host = HostCalls{};
        host.state = state_.get();
        InterpreterWorkloadTest::SetUp();
    }
    void TearDown() override { host.state = nullptr; }
    void withCallback(bool on) {
        QX64::StateServices services = state_->services;
        services.fullSyncCallback = on ? &hostFullSync : nullptr;
        state_->setup(services);
    }
    // A fill of the top-left 10 x 10 pixels of the 16-bit colour image, as list commands.
    static std::vector<Cmd> fill() {
        return {{op(0xFF) | (2u << 19) | 319u, Image},  // colour image: RGBA16, 320 wide
                {op(0xED), (1280u << 12) | 960u},       // scissor
                {op(0xEF) | 0x00300000u, 0},            // fill cycle
                rdp::fillColor(0xF801F801u),
                rdp::fillRectangle(0, 0, 36, 36)};
    }
};

TEST_F(FullSyncTest, TheCallbackIsCalledOnlyWhenTheSyncEndsTheTopLevelList) {
    struct Case {
        const char* name;
        bool callback;
        std::vector<Cmd> main;  // run at List; Called holds a sync and an end
        int calls;
    } cases[] = {
        {"sync then end", true, {rdp::fullSync(), f3dex2::end()}, 1},
        {"no host callback", false, {rdp::fullSync(), f3dex2::end()}, 0},
        {"a command after the sync", true, {rdp::fullSync(), rdp::fillColor(1), f3dex2::end()}, 0},
        {"inside a called list", true, {{op(0xDE), Called}, f3dex2::end()}, 0},
    };
    for (const Case& c : cases) {
        host.count = 0;
        host.flagDuringCall = false;
        withCallback(c.callback);
        memory_.list(Called, {rdp::fullSync(), f3dex2::end()});
        std::vector<Cmd> main = fill();
        main.insert(main.end(), c.main.begin(), c.main.end());
        memory_.list(List, main);
        mi_ = 0;
        startTask();
        run(List);
        EXPECT_EQ(host.count, c.calls) << c.name;
        EXPECT_EQ(host.flagDuringCall, c.calls != 0) << c.name;
        EXPECT_FALSE(state_->fullSyncEndsList) << c.name << ": the flag lives for one flush";
        EXPECT_NE(mi_ & 0x20u, 0u) << c.name << ": the DP interrupt is raised";
        EXPECT_GE(state_->frameCounter, 1u) << c.name;
    }
}

// On the workload-thread path the State finds CPU writes itself: the next pair drawing the image
// is marked to reload it from RAM, once.
TEST_F(FullSyncTest, ACPUWriteBetweenListsMarksTheNextPairToReloadItsImage) {
    std::vector<Cmd> frame = fill();
    frame.push_back(rdp::fullSync());
    frame.push_back(f3dex2::end());
    memory_.list(List, frame);
    startTask();
    run(List);
    ASSERT_EQ(workload_->framebufferPairCount(), 1u);
    EXPECT_FALSE(workload_->framebufferPairs[0].clearsColorImage);

    ram_[Image + 4] ^= 0xFF;  // the game draws into its framebuffer
    startTask();
    run(List);
    ASSERT_EQ(workload_->framebufferPairCount(), 1u);
    EXPECT_TRUE(workload_->framebufferPairs[0].clearsColorImage);

    startTask();
    run(List);
    EXPECT_FALSE(workload_->framebufferPairs[0].clearsColorImage) << "nothing written since";
}

// The callback lets the game go on while the frame is drawn: what its CPU code then draws into
// the framebuffer is found at the next list's start (its pair reloads the image), and the
// frame's copy of the image's RAM, which a render target made anew is drawn from, holds the
// image as the lists left it.
TEST_F(FullSyncTest, WhatTheGameDrawsOnceTheSyncLetsItGoOnIsFoundAtTheNextList) {
    withCallback(true);
    std::vector<Cmd> frame = fill();
    frame.push_back(rdp::fullSync());
    frame.push_back(f3dex2::end());
    memory_.list(List, frame);
    startTask();
    run(List);
    ASSERT_EQ(workload_->framebufferPairCount(), 1u);

    const std::uint8_t before = ram_[Image + 4];
    host.drawnByTheGame = &ram_[Image + 4];
    startTask();
    run(List);
    ASSERT_EQ(host.drawnByTheGame, nullptr) << "the callback was not called";
    const auto copy = workload_->rdramCopies.findCopy(0xFFFFFFFFu, Image);
    ASSERT_TRUE(copy.has_value()) << "the frame keeps no copy of the image's RAM";
    const std::span<const std::uint8_t> bytes = workload_->rdramCopies.copyData(*copy);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes[4], before) << "the copy holds what the game drew after the sync";

    startTask();
    run(List);
    ASSERT_EQ(workload_->framebufferPairCount(), 1u);
    EXPECT_TRUE(workload_->framebufferPairs[0].clearsColorImage) << "the game's drawing was not found";
}

}  // namespace
