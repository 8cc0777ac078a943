// The game's sequence player: its handler, sequence stepping with loops, and tempo.
#include <bit>
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

constexpr std::uint32_t kPlayer = 0x80100000u, kSeq = 0x80110000u, kEv = 0x80100200u;

struct SeqTest : AudioTest {
    Doubles d;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> posted;  // kind, delay
    SeqTest() {
        // Stands in for posting to the event queue at +0x48. Nothing is really queued, so tests
        // that run the handler supply the next event through a double of func_8000F8EC.
        TARVO_REPLACE(d, func_8000F984, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kPlayer + 0x48);
            posted.emplace_back(load_u16(r, reg_u32(c, a1)), reg_u32(c, a2));
        });
    }
};

TEST_F(SeqTest, TempoMetaMessage) {
    ram.put_bytes(kEv + 8, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20});
    call(func_80006084, kPlayer, kEv);
    // Without a sequence there is no division to scale by, and the tempo falls back to 488
    // microseconds per tick.
    EXPECT_EQ(load_u32(ram, kPlayer + 0x24), 488u);  // no sequence
    store_u32(ram, kPlayer + 0x18, kSeq);
    store_f32(ram, kSeq + 0x14, 1.0f / 480.0f);
    call(func_80006084, kPlayer, kEv);
    // The bytes 0x07A120 are 500000 microseconds per quarter note; divided by 480 ticks that is
    // 1041.67, cut to 1041.
    EXPECT_EQ(load_u32(ram, kPlayer + 0x24), static_cast<std::uint32_t>(500000.0f * (1.0f / 480.0f)));
    store_u8(ram, kEv + 9, 0x2F);  // other meta messages are ignored
    store_u32(ram, kPlayer + 0x24, 1);
    call(func_80006084, kPlayer, kEv);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x24), 1u);
}

TEST_F(SeqTest, LoopJumpsBackUntilTheCountRunsOut) {
    constexpr std::uint32_t start = 0x80120000u, end = 0x80120020u;
    store_u32(ram, kPlayer + 0x18, kSeq);
    store_u32(ram, kPlayer + 0x2C, 1);
    store_u32(ram, kPlayer + 0x24, 100);
    store_u32(ram, kPlayer + 0x7C, start);
    store_u32(ram, kPlayer + 0x80, end);
    // The loop end is at tick 960. The doubles report the sequence at tick 955 with the next event
    // 10 ticks away, so each step would reach 965 and cross the end.
    store_u32(ram, end + 8, 960);
    TARVO_REPLACE(d, func_80010F60, [](std::uint8_t* r, cpu_context* c) {
        store_u32(r, reg_u32(c, a1), 10);
        set_ret(c, 1);
    });
    TARVO_REPLACE(d, func_800111D4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 955); });
    TARVO_REPLACE(d, func_800111DC);
    // A count of 2 allows two jumps, and the third call goes on without one. A count of -1 is not
    // counted down and jumps on all three calls, giving 2 + 3 = 5.
    for (std::int32_t count : {2, -1}) {
        store_u32(ram, kPlayer + 0x84, static_cast<std::uint32_t>(count));
        for (int i = 0; i < 3; ++i) call(func_800055B4, kPlayer);
    }
    const auto jumps = d.calls_of("func_800111DC");
    ASSERT_EQ(jumps.size(), 5u);  // twice, then for ever
    EXPECT_EQ(jumps[0].a[0], kSeq);
    EXPECT_EQ(jumps[0].a[1], start);
    EXPECT_EQ(load_s32(ram, kPlayer + 0x84), -1);
    ASSERT_EQ(posted.size(), 6u);
    // Each step posts one event of kind 0, with or without a jump, delayed by 10 ticks * 100
    // microseconds = 1000.
    EXPECT_EQ(posted[0], (std::pair<std::uint16_t, std::uint32_t>{0, 1000}));
}

TEST_F(SeqTest, BeginStoppingOnlyWhilePlayingAndStopOnlyWhileStopping) {
    // This take returns 100 without writing an event, so the handler works on whatever type the
    // test last stored at +0x38.
    TARVO_REPLACE(d, func_8000F8EC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 100); });
    TARVO_REPLACE(d, func_8000FB08);
    store_u16(ram, kPlayer + 0x38, 17);
    call(func_80005074, kPlayer);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x2C), 0u);
    EXPECT_TRUE(posted.empty());
    store_u32(ram, kPlayer + 0x2C, 1);
    store_u16(ram, kPlayer + 0x38, 16);
    call(func_80005074, kPlayer);
    // A type 16 event, the stop itself, has no effect while the state is still 1, playing.
    EXPECT_EQ(load_u32(ram, kPlayer + 0x2C), 1u);
    store_u16(ram, kPlayer + 0x38, 17);
    EXPECT_EQ(call(func_80005074, kPlayer), 100u);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x2C), 2u);
    // Type 17 moves the state to 2 and posts type 16 with the delay that puts it at the end of the
    // queue, after removing the events of types 0 and 2.
    EXPECT_EQ(posted, (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{16, 0x7FFFFFFFu}}));
    const auto removed = d.calls_of("func_8000FB08");
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].a[1], 0u);
    EXPECT_EQ(removed[1].a[1], 2u);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x1C), 300u);  // three handler calls of 100
}

TEST_F(SeqTest, FrameTickKeepsTheHandlerRunning) {
    store_u32(ram, kPlayer + 0x5C, 16000);
    store_u16(ram, kPlayer + 0x38, 9);
    int takes = 0;
    TARVO_REPLACE(d, func_8000F8EC, [&](std::uint8_t* r, cpu_context* c) {
        store_u16(r, reg_u32(c, a1), 9);
        // A delay of 0 makes the handler go round again and deal with the second event before it
        // returns; the 16000 from the second take ends the loop.
        set_ret(c, ++takes == 1 ? 0u : 16000u);
    });
    EXPECT_EQ(call(func_80005074, kPlayer), 16000u);
    EXPECT_EQ(takes, 2);
    // Both type 9 events post a successor one frame time, the 16000 at +0x5C, later, which is what
    // keeps the tick going.
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].second, 16000u);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x28), 16000u);
}

}  // namespace
