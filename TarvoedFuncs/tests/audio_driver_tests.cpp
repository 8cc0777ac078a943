// The game's synthesizer driver: the audio frame, clients, parameter records, time conversion.
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

// Runs the synthesizer driver on a hand-made record and checks frames, clients, parameter records
// and voice stealing. A frame is cut into chunks of at most 160 samples; clients that are due are
// called first, then the output filter is given an address and pulled for commands. Many routines
// take no driver argument and find it through the pointer at 0x8001A400, so both fixtures set that
// before anything else. Voice tests follow the driver's lists directly and record parameter
// updates through a double.
constexpr std::uint32_t kDriver = 0x80110000u, kOut = 0x80110100u, kClientA = 0x80110200u, kClientB = 0x80110240u;
constexpr std::uint32_t kList = 0x80180000u, kCount = 0x80110300u, kBuffer = 0x80200000u;
constexpr std::uint32_t kOutPull = 0x8000FBE0u, kOutParam = 0x8000FD20u;

struct DriverTest : AudioTest {
    Doubles d;
    std::vector<std::uint32_t> out_addrs, pull_counts, pull_times;
    DriverTest() {
        store_u32(ram, 0x8001A400u, kDriver);
        store_u32(ram, kDriver + 0x38, kOut);
        store_u32(ram, kDriver + 0x44, 32000);
        // Chunk size in samples. A request of 400 therefore becomes 160, 160 and 80.
        store_u32(ram, kDriver + 0x48, 160);
        store_u32(ram, kOut + 4, kOutPull);
        store_u32(ram, kOut + 8, kOutParam);
        // Constants the time conversion reads from memory: microseconds per second and the half
        // added for rounding, one pair for each of two routines.
        store_f64(ram, 0x8001CA30u, 1000000.0);
        store_f64(ram, 0x8001CA38u, 0.5);
        store_f64(ram, 0x8001CA40u, 1000000.0);
        store_f64(ram, 0x8001CA48u, 0.5);
        TARVO_REPLACE(d, func_8000FD20, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kOut);
            EXPECT_EQ(reg_u32(c, a1), 6u);
            out_addrs.push_back(reg_u32(c, a2));
        });
        TARVO_REPLACE(d, func_8000FBE0, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kOut);
            EXPECT_EQ(load_u16(r, reg_u32(c, a1)), 0u);
            pull_counts.push_back(reg_u32(c, a2));
            pull_times.push_back(reg_u32(c, a3));
            // The list position is the fifth argument, on the stack. The double writes one 8-byte
            // command there, with the sample count in its second word, so the driver's own
            // commands can be told from the filter's.
            const std::uint32_t pos = load_u32(r, reg_u32(c, sp) + 0x10);
            store_u32(r, pos, 0x0D000000u);
            store_u32(r, pos + 4, reg_u32(c, a2));
            set_ret(c, pos + 8);
        });
    }
    // The handler goes in first, then the client is put at the head of the driver's list. Its due
    // time at + 0x10 is up to the test.
    void add_client(std::uint32_t client, std::uint32_t handler) {
        store_u32(ram, client + 8, handler);
        call(func_80006FD0, kDriver, client);
    }
};

TEST_F(DriverTest, FourHundredSamplesGiveThreeChunks) {
    add_client(kClientA, 0x80004C40u);
    store_u32(ram, kClientA + 0x10, 100000);  // not due in this frame
    const std::uint32_t end = call(func_80006BFC, kList, kCount, kBuffer, 400);
    EXPECT_EQ(pull_counts, (std::vector<std::uint32_t>{160, 160, 80}));
    EXPECT_EQ(pull_times, (std::vector<std::uint32_t>{0, 160, 320}));
    // Output advances 4 bytes per sample, a 16-bit value for each of two channels, so 160 samples
    // take 640 bytes.
    EXPECT_EQ(out_addrs, (std::vector<std::uint32_t>{kBuffer, kBuffer + 640, kBuffer + 1280}));
    // Three chunks of two commands, one from the driver and one from the double, make 6 commands
    // or 48 bytes.
    EXPECT_EQ(end, kList + 48);
    EXPECT_EQ(load_u32(ram, kCount), 6u);
    EXPECT_EQ(load_u32(ram, kList), 0x07000000u);
    EXPECT_EQ(load_u32(ram, kList + 4), 0u);
    EXPECT_EQ(load_u32(ram, kList + 32), 0x07000000u);
    EXPECT_EQ(load_u32(ram, kDriver + 0x20), 400u);
    EXPECT_EQ(load_u32(ram, kDriver + 0x1C), 100000u & ~15u);
}

TEST_F(DriverTest, NoClientsBuildsNothing) {
    // A stale count shows that the routine writes 0 itself and does not just return early.
    store_u32(ram, kCount, 99);
    EXPECT_EQ(call(func_80006BFC, kList, kCount, kBuffer, 400), kList);
    EXPECT_EQ(load_u32(ram, kCount), 0u);
    EXPECT_TRUE(pull_counts.empty());
}

TEST_F(DriverTest, DueClientsAreCalledAndRescheduledInSamples) {
    // The handler answers 10000 microseconds: 320 samples at 32 kHz.
    std::vector<std::uint32_t> handled;
    TARVO_REPLACE(d, func_80004C40, [&](std::uint8_t*, cpu_context* c) {
        handled.push_back(reg_u32(c, a0));
        set_ret(c, 10000);
    });
    add_client(kClientA, 0x80004C40u);
    add_client(kClientB, 0x80004C40u);
    // Due times are compared as signed numbers: this is -10, and it must count as past, not as far
    // in the future.
    store_u32(ram, kClientA + 0x10, 0xFFFFFFF6u);  // due 10 samples ago
    store_u32(ram, kClientB + 0x10, 5);
    call(func_80006BFC, kList, kCount, kBuffer, 0);  // 0 samples: only what is due before now
    EXPECT_EQ(handled, (std::vector<std::uint32_t>{kClientA}));
    // Rescheduled from the old due time and not from now: -10 + 320 = 310, so lateness does not
    // add up.
    EXPECT_EQ(load_u32(ram, kClientA + 0x10), 310u);
    EXPECT_TRUE(pull_counts.empty());
    handled.clear();
    call(func_80006BFC, kList, kCount, kBuffer, 400);
    // B is due at 5, A at 310 and B again at 5 + 320 = 325. The next times, 630 and 645, lie
    // beyond the 400 samples.
    EXPECT_EQ(handled, (std::vector<std::uint32_t>{kClientB, kClientA, kClientB}));
}

TEST_F(DriverTest, ClientListAddRemove) {
    add_client(kClientA, 0);
    add_client(kClientB, 0);
    EXPECT_EQ(load_u32(ram, kDriver), kClientB);
    call(func_80007020, kDriver, 0x80110400u);  // not on the list
    EXPECT_EQ(load_u32(ram, kDriver), kClientB);
    call(func_80007020, kDriver, kClientA);
    // Removing the older client has to clear the link in the one before it, since new clients go
    // in at the head.
    EXPECT_EQ(load_u32(ram, kClientB), 0u);
    call(func_80007020, kDriver, kClientB);
    EXPECT_EQ(load_u32(ram, kDriver), 0u);
}

TEST_F(DriverTest, ParameterRecordPool) {
    EXPECT_EQ(call(func_80006DAC), 0u);
    EXPECT_EQ(load_u32(ram, kDriver + 0x2C), 0u);
    call(func_80006DD8, 0x80110500u);
    call(func_80006DD8, 0x80110520u);
    // The pool is last in, first out, and a record comes back with its link cleared. Taking from
    // an empty pool gives 0 and leaves the head at 0.
    EXPECT_EQ(call(func_80006DAC), 0x80110520u);
    EXPECT_EQ(load_u32(ram, 0x80110520u), 0u);
    EXPECT_EQ(load_u32(ram, kDriver + 0x2C), 0x80110500u);
}

TEST_F(DriverTest, TimeToSamples) {
    EXPECT_EQ(call(func_80006E84, kDriver, 1000), 32u);
    EXPECT_EQ(call(func_80006E84, kDriver, 1010), 32u);   // 32.32 + 0.5
    EXPECT_EQ(call(func_80006E84, kDriver, 1020), 33u);   // 32.64 + 0.5
    EXPECT_EQ(call(func_80006ECC, kDriver, 1020), 32u);
    // 1020 microseconds round to 33 samples. This routine returns 32 but leaves 33 in v1, so both
    // registers are checked.
    EXPECT_EQ(reg_u32(&ctx, v1), 33u);
}

TEST_F(DriverTest, PhysicalVoicesReleasedThenCollected) {
    const std::uint32_t v = 0x80110600u;
    call(func_80004B0C, v, kDriver + 0x0C);
    // Release moves the voice from the list at + 0x0C to the one at + 0x14; a separate collecting
    // call then moves it to the free list at + 0x04.
    call(func_80006E44, kDriver, v);
    EXPECT_EQ(load_u32(ram, kDriver + 0x0C), 0u);
    EXPECT_EQ(load_u32(ram, kDriver + 0x14), v);
    call(func_80006DF0, kDriver);
    EXPECT_EQ(load_u32(ram, kDriver + 0x14), 0u);
    EXPECT_EQ(load_u32(ram, kDriver + 0x04), v);
}

// Three allocated physical voices bound to voices of the given priorities, in list order.
struct VoiceTest : AudioTest {
    Doubles d;
    struct Queued {
        std::uint32_t filter, kind, time, d0, d1;
    };
    std::vector<Queued> queued;
    static constexpr std::uint32_t kPv = 0x80120000u, kVoices = 0x80121000u, kChan = 0x80122000u;
    static constexpr std::uint32_t kUpdates = 0x80123000u, kNew = 0x80124000u, kSettings = 0x80124100u;
    VoiceTest() {
        store_u32(ram, 0x8001A400u, kDriver);
        store_u32(ram, kDriver + 0x1C, 1600);
        // Fills the pool with four 28-byte update records. The double never gives them back, so
        // one test can queue at most four updates.
        for (std::uint32_t i = 0; i < 4; ++i) call(func_80006DD8, kUpdates + 28 * i);
        store_u32(ram, kChan + 8, 0x8000FD20u);
        TARVO_REPLACE(d, func_8000FD20, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), 3u);
            const std::uint32_t u = reg_u32(c, a2);
            queued.push_back({reg_u32(c, a0), load_u16(r, u + 8), load_u32(r, u + 4), load_u32(r, u + 12),
                              load_u32(r, u + 16)});
        });
    }
    void busy(std::vector<std::int16_t> prios) {
        // Goes backwards because each insertion lands at the head of the list, which leaves the
        // voices in the order of the priorities. The test in the condition also copes with an
        // empty vector.
        for (std::uint32_t i = prios.size(); i-- > 0;) {
            const std::uint32_t pv = kPv + 220 * i, v = kVoices + 28 * i;
            call(func_80004B0C, pv, kDriver + 0x0C);
            store_u32(ram, pv + 8, v);
            store_u32(ram, pv + 0x0C, kChan);
            // Voice and physical voice point at each other; a steal has to break this side and
            // rebind the other.
            store_u32(ram, v + 8, pv);
            store_u16(ram, v + 0x16, static_cast<std::uint16_t>(prios[i]));
        }
    }
    // Asks for a voice of the given priority and returns 1 when one was bound, 0 when none could
    // be.
    std::uint32_t allocate(std::int16_t prio) {
        store_u16(ram, kSettings, static_cast<std::uint16_t>(prio));
        store_u16(ram, kSettings + 2, 1);
        store_u8(ram, kSettings + 4, 1);
        return call(func_80007160, kDriver, kNew, kSettings);
    }
};

TEST_F(VoiceTest, FreeVoiceIsBoundWithoutUpdates) {
    call(func_80004B0C, kPv, kDriver + 0x04);
    EXPECT_EQ(allocate(3), 1u);
    EXPECT_EQ(load_u32(ram, kNew + 8), kPv);
    EXPECT_EQ(load_u32(ram, kPv + 8), kNew);
    EXPECT_EQ(load_u32(ram, kDriver + 0x0C), kPv);
    EXPECT_EQ(load_u32(ram, kDriver + 0x04), 0u);
    EXPECT_TRUE(queued.empty());
}

TEST_F(VoiceTest, StealsTheLastLowestPriorityNotAboveTheRequest) {
    busy({5, 3, 3});
    EXPECT_EQ(allocate(4), 1u);
    const std::uint32_t third = kPv + 440;
    // Both voices of priority 3 qualify for a request of 4, and the later one in the list is
    // taken, at 2 * 220 = 440.
    EXPECT_EQ(load_u32(ram, kNew + 8), third);
    EXPECT_EQ(load_u32(ram, kVoices + 56 + 8), 0u);
    // The takeover delay in samples. It is added to the time of later updates: 1600 + 512 = 2112,
    // as the second record shows.
    EXPECT_EQ(load_u32(ram, third + 0xD8), 512u);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].filter, kChan);
    EXPECT_EQ((std::vector<std::uint32_t>{queued[0].kind, queued[0].time, queued[0].d0, queued[0].d1}),
              (std::vector<std::uint32_t>{11, 1600, 0, 448}));
    EXPECT_EQ((std::vector<std::uint32_t>{queued[1].kind, queued[1].time}), (std::vector<std::uint32_t>{15, 2112}));
}

TEST_F(VoiceTest, NothingLowEnoughLeavesEveryVoiceAlone) {
    busy({5, 3, 3});
    // The lowest priority is 3, above the request of 2, so no voice may lose its binding.
    EXPECT_EQ(allocate(2), 0u);
    EXPECT_EQ(load_u32(ram, kNew + 8), 0u);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load_u32(ram, kVoices + 28 * i + 8), kPv + 220 * i);
    EXPECT_TRUE(queued.empty());
}

TEST_F(VoiceTest, UpdatesCarryTheStealOffsetAndNeedAPhysicalVoice) {
    busy({5});
    store_u32(ram, kPv + 0xD8, 512);
    call(func_800076A0, kDriver, kVoices, 0x100 + 64);
    // kNew has no physical voice, so this call must queue nothing; the count of one belongs to the
    // call before it.
    call(func_80007550, kDriver, kNew, 100, 1000);  // no physical voice
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ((std::vector<std::uint32_t>{queued[0].kind, queued[0].time, queued[0].d0}),
              (std::vector<std::uint32_t>{12, 2112, 64}));
    // With the delay at + 0xD8 still set, the voice cannot go straight to another list. A kind 0
    // update carrying its address is queued, and the binding is dropped at once.
    call(func_800070C0, kDriver, kVoices);  // still being taken over: freed by an update
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1].kind, 0u);
    EXPECT_EQ(queued[1].d0, kPv);
    EXPECT_EQ(load_u32(ram, kVoices + 8), 0u);
}

}  // namespace
