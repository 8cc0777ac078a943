/*
 * Checks the sound and controller calls of ostrel against a console RAM image, with the host
 * callbacks replaced by functions that record what they receive. Sound calls end in the queue,
 * frame count or rate callback; controller calls take their answers from the read and device
 * callbacks and write records into console RAM, which the tests load back. Entries ending in
 * _tarvo are driven through a cpu_context, with arguments from a0 on and the result in v0.
 * Callbacks, sample rate and channel count outlive a test, so fixtures and tests set them back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ostrel/audio_input.hpp"
#include "ostrel/messages.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/rdram.hpp"

extern "C" {
void osContInit_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osContGetReadData_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osContSetCh_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osAiSetFrequency_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osAiGetLength_tarvo(std::uint8_t*, tarvo::cpu_context*);
}

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

namespace {

// The samples pointer leads into the test's own ConsoleRam and not to a copy, so it is good only
// while that fixture lives. The count is in 16-bit samples, not bytes.
struct Queued {
    const std::int16_t* samples;
    std::size_t count;
};
std::vector<Queued> g_queued;
std::uint32_t g_frames = 0;
std::vector<std::uint32_t> g_rates;

class Audio : public ::testing::Test {
protected:
    void SetUp() override {
        g_queued.clear();
        g_rates.clear();
        ostrel::set_audio_callbacks({[](std::int16_t* s, std::size_t n) { g_queued.push_back({s, n}); },
                                     [] { return g_frames; }, [](std::uint32_t r) { g_rates.push_back(r); }});
        // The rate carries over between tests and osAiGetLength depends on it, so each test starts
        // at 48000. This call reaches the rate callback too, which is why g_rates is cleared again
        // after it.
        ostrel::osAiSetFrequency(48000);
        g_rates.clear();
    }
    void TearDown() override { ostrel::set_audio_callbacks({}); }
    ConsoleRam ram;
};

TEST_F(Audio, BuffersInsideRdramAreQueuedAsTheyLie) {
    EXPECT_EQ(ostrel::osAiSetNextBuffer(ram, 0x80200000u, 0x100), 0);
    ASSERT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(g_queued[0].samples), ram.rdram() + 0x200000);
    // 0x100 bytes arrive as 0x80 samples of two bytes each.
    EXPECT_EQ(g_queued[0].count, 0x80u);
    ostrel::osAiSetNextBuffer(ram, 0xA07FFF00u, 0x100);  // KSEG1, ends exactly at 8 MiB
    EXPECT_EQ(g_queued.size(), 2u);
}

TEST_F(Audio, TinyBufferQueuesNothingQuietly) {
    ::testing::internal::CaptureStderr();
    // One byte holds no whole 16-bit sample, so there is nothing to queue, and this doesn't count
    // as an error worth a message.
    ostrel::osAiSetNextBuffer(ram, 0x80200000u, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(g_queued.empty());
}

TEST_F(Audio, BufferOutsideRdramIsRefusedWithOneMessage) {
    ::testing::internal::CaptureStderr();
    // 0x807FFF00 + 0x200 ends at 0x80800100, 0x100 bytes past the 8 MiB of RDRAM. The next address
    // lies in neither KSEG0 nor KSEG1, and the last one starts at 9 MiB. All three are refused,
    // but only the first is reported.
    ostrel::osAiSetNextBuffer(ram, 0x807FFF00u, 0x200);
    ostrel::osAiSetNextBuffer(ram, 0x00001000u, 0x10);
    ostrel::osAiSetNextBuffer(ram, 0x80900000u, 0x10);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ostrel: a sound buffer outside RDRAM (0x807FFF00, 512 bytes) isn't played\n");
    EXPECT_TRUE(g_queued.empty());
}

TEST_F(Audio, LengthIsQueuedBytesLessOneFrame) {
    g_frames = 1000;
    // 1000 frames of 4 bytes make 4000, and 48000 / 60 = 800 is taken off. With 100 frames, 400 -
    // 800 would be negative, so the result stops at 0 and doesn't wrap to a huge unsigned length.
    EXPECT_EQ(ostrel::osAiGetLength(), 4000u - 800u);
    g_frames = 100;
    EXPECT_EQ(ostrel::osAiGetLength(), 0u);
    ostrel::osAiSetFrequency(32000);
    EXPECT_EQ(g_rates, (std::vector<std::uint32_t>{32000}));
    g_frames = 1000;
    // The amount taken off follows the rate in force: 32000 / 60 = 533, rounded down.
    EXPECT_EQ(ostrel::osAiGetLength(), 4000u - 533u);
    ostrel::set_audio_callbacks({});
    EXPECT_EQ(ostrel::osAiGetLength(), 0u);  // 100 - 533 clamps to 0
}

TEST_F(Audio, FrequencyEntryReturnsTheRateZeroExtended) {
    cpu_context ctx = make_context();
    // The register holds the argument sign-extended, as a negative 64-bit value, yet v0 must come
    // back as the positive 0x80000001.
    ctx.r[a0] = static_cast<std::int32_t>(0x80000001u);
    osAiSetFrequency_tarvo(ram, &ctx);
    EXPECT_EQ(ctx.r[v0], 0x80000001ll);
    EXPECT_EQ(g_rates.back(), 0x80000001u);
    // The rate goes back to 48000 first, since the length would otherwise be worked out from
    // 0x80000001.
    ostrel::osAiSetFrequency(48000);
    g_frames = 2000;
    osAiGetLength_tarvo(ram, &ctx);
    EXPECT_EQ(ctx.r[v0], 8000 - 800);
}

struct StickCase {
    float x, y;
    int sx, sy;
};
class Stick : public ::testing::TestWithParam<StickCase> {};
// A single axis reaches 82 and scales evenly (0.5 gives 41), but the diagonal reaches 69 on both
// axes, more than the 82 * 0.7071 = 58 of a circle. The input 1, 1 lies outside the unit circle
// and ends at the same corner.
TEST_P(Stick, OctagonalRange) {
    std::int8_t sx, sy;
    ostrel::scale_stick(GetParam().x, GetParam().y, &sx, &sy);
    EXPECT_EQ(sx, GetParam().sx);
    EXPECT_EQ(sy, GetParam().sy);
}
INSTANTIATE_TEST_SUITE_P(Inputs, Stick,
                         ::testing::Values(StickCase{1, 0, 82, 0}, StickCase{0.5f, 0, 41, 0},
                                           StickCase{0.7071f, 0.7071f, 69, 69}, StickCase{1, 1, 69, 69},
                                           StickCase{0, 0, 0, 0}, StickCase{-1, 0, -82, 0}, StickCase{0, -1, 0, -82}));

// Port 2 unplugged; ports 0, 1, 3 controllers, port 0 with a rumble accessory.
ostrel::ConnectedDeviceInfo devices(int port) {
    // The first value is the kind of device (0 none, 1 a standard controller, 2 something else),
    // the second the accessory.
    if (port == 2) return {0, 0};
    if (port == 3) return {2, 0};
    return {1, port == 0 ? 1u : 0u};
}
std::vector<std::pair<int, bool>> g_rumble;

class Controllers : public ::testing::Test {
protected:
    void SetUp() override {
        g_rumble.clear();
        ostrel::set_input_callbacks({nullptr,
                                     [](int i, std::uint16_t* b, float* x, float* y) {
                                         // False means that the port gives no answer. The other
                                         // ports add their index to the buttons, so a record in
                                         // RAM shows which port filled it.
                                         if (i == 2) return false;
                                         *b = static_cast<std::uint16_t>(0x1000 + i);
                                         *x = 1.0f;
                                         *y = 0.0f;
                                         return true;
                                     },
                                     [](int i, bool on) { g_rumble.emplace_back(i, on); }, &devices});
    }
    void TearDown() override { ostrel::set_input_callbacks({}); }
    ConsoleRam ram;
    static constexpr std::uint32_t status = 0x80010000u, pattern = 0x80010103u, pads = 0x80010200u,
                                   pak = 0x80010400u;
};

TEST_F(Controllers, InitWritesPatternAndStatusRecords) {
    // Each port has a 4-byte record: type at 0, accessory status at 2, error at 3. Filling them
    // with 0xFF first shows which bytes osContInit leaves alone.
    ram.put_words(status, std::vector<std::uint32_t>(4, 0xFFFFFFFF));
    cpu_context ctx = make_context();
    ctx.r[a0] = static_cast<std::int32_t>(0x80020000u);
    ctx.r[a1] = static_cast<std::int32_t>(pattern);
    ctx.r[a2] = static_cast<std::int32_t>(status);
    osContInit_tarvo(ram, &ctx);
    EXPECT_EQ(ctx.r[v0], 0);
    EXPECT_EQ(load_u8(ram, pattern), 0x0Bu);  // no bit 2
    EXPECT_EQ(load_u16(ram, status + 0), 0x0005u);
    EXPECT_EQ(load_u8(ram, status + 2), 1u);
    EXPECT_EQ(load_u8(ram, status + 3), 0u);
    EXPECT_EQ(load_u8(ram, status + 4 + 2), 0u);
    EXPECT_EQ(load_u8(ram, status + 8 + 3), 8u);        // unplugged: error 8
    EXPECT_EQ(load_u16(ram, status + 8), 0xFFFFu);      // type left as it was
    EXPECT_EQ(load_u16(ram, status + 12), 0x0000u);     // a device of another kind
}

TEST_F(Controllers, InitWithoutCallbackWritesOnlyErrors) {
    ostrel::set_input_callbacks({});
    ram.put_words(status, std::vector<std::uint32_t>(4, 0x11223344));
    std::uint8_t bits = 0xFF;
    ostrel::osContInit(ram, 0, &bits, status);
    EXPECT_EQ(bits, 0u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(load_u8(ram, status + 4 * i + 3), 8u);
        EXPECT_EQ(load_u16(ram, status + 4 * i), 0x1122u);
    }
}

TEST_F(Controllers, ReadDataLeavesUnansweredPadsAlone) {
    // Each port has a 6-byte record: buttons at 0, stick at 2 and 3, error at 4 and an unwritten
    // byte at 5. Port 3 therefore starts at 3 * 6 = 18.
    ram.put_bytes(pads, std::vector<std::uint8_t>(24, 0xEE));
    std::uint8_t bits;
    ostrel::osContInit(ram, 0, &bits, status);
    cpu_context ctx = make_context();
    ctx.r[a0] = static_cast<std::int32_t>(pads);
    osContGetReadData_tarvo(ram, &ctx);
    EXPECT_EQ(load_u16(ram, pads), 0x1000u);
    EXPECT_EQ(load_s8(ram, pads + 2), 82);
    EXPECT_EQ(load_s8(ram, pads + 3), 0);
    EXPECT_EQ(load_u8(ram, pads + 4), 0u);
    EXPECT_EQ(load_u8(ram, pads + 5), 0xEEu);
    EXPECT_EQ(load_u16(ram, pads + 6), 0x1001u);
    for (std::uint32_t b = 12; b < 18; ++b) EXPECT_EQ(load_u8(ram, pads + b), 0xEEu) << b;  // pad 2
    EXPECT_EQ(load_u16(ram, pads + 18), 0x1003u);
}

TEST_F(Controllers, SetChannelsLimitsReads) {
    cpu_context ctx = make_context();
    // A count of 9 is cut to the 4 ports there are.
    ctx.r[a0] = 9;
    osContSetCh_tarvo(ram, &ctx);
    EXPECT_EQ(ctx.r[v0], 0);
    EXPECT_EQ(ostrel::active_controller_count(), 4);
    ostrel::osContSetCh(1);
    ram.put_bytes(pads, std::vector<std::uint8_t>(24, 0xEE));
    ctx.r[a0] = static_cast<std::int32_t>(pads);
    osContGetReadData_tarvo(ram, &ctx);
    EXPECT_EQ(load_u16(ram, pads), 0x1000u);
    EXPECT_EQ(load_u16(ram, pads + 6), 0xEEEEu);
    // The fixture doesn't reset the channel count, so it is put back here for the tests that
    // follow.
    ostrel::osContSetCh(4);
}

TEST_F(Controllers, QueryAndReadRequestsPostTheSiEvent) {
    ostrel::testing::reset_messages();
    ostrel::osSetEventMesg(ram, 5, 0x80030000u, 0x33);
    int polls = 0;
    // The lambda below captures nothing and reaches the local counter through this static pointer.
    static int* polls_ptr = &polls;
    ostrel::set_input_callbacks({[] { ++*polls_ptr; }, nullptr, nullptr, &devices});
    EXPECT_EQ(ostrel::osContStartQuery(ram, 0x80030000u), 0);
    EXPECT_EQ(ostrel::osContStartReadData(ram, 0x80030000u), 0);
    // Two requests but one poll: only one of the two calls asks the host for fresh input, while
    // both post the event.
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(ostrel::testing::external_queue_size(), 2u);
    ostrel::testing::reset_messages();
}

TEST_F(Controllers, MotorInitResultsAndRumble) {
    // Start and stop answer 5 until an osMotorInit on this record has succeeded; the failed
    // attempts for ports 1 to 3 don't change that.
    EXPECT_EQ(ostrel::osMotorStart(ram, pak), 5);  // not initialised
    EXPECT_EQ(ostrel::osMotorInit(ram, 0x80030000u, pak, 1), 1);   // controller without accessory
    EXPECT_EQ(load_u8(ram, pak + 0x65), 0xFFu);
    EXPECT_EQ(ostrel::osMotorInit(ram, 0x80030000u, pak, 2), 4);   // nothing plugged in
    EXPECT_EQ(ostrel::osMotorInit(ram, 0x80030000u, pak, 3), 4);   // not a standard controller
    EXPECT_EQ(ostrel::osMotorStop(ram, pak), 5);
    EXPECT_EQ(ostrel::osMotorInit(ram, 0x80030000u, pak, 0), 0);
    EXPECT_EQ(load_u32(ram, pak), 8u);
    EXPECT_EQ(load_u32(ram, pak + 4), 0x80030000u);
    EXPECT_EQ(ostrel::osMotorStart(ram, pak), 0);
    EXPECT_EQ(ostrel::osMotorStop(ram, pak), 0);
    // Only the calls after the successful init reached the callback, both for port 0.
    EXPECT_EQ(g_rumble, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}}));
    ostrel::set_input_callbacks({});
    EXPECT_EQ(ostrel::osMotorInit(ram, 0x80030000u, pak, 0), 4);
}

TEST_F(Controllers, AccessoryOfAnotherKindIsNotRumble) {
    // A standard controller with accessory kind 2 gives 11, unlike the 1 for a controller that has
    // no accessory at all.
    ostrel::set_input_callbacks({nullptr, nullptr, nullptr, [](int) { return ostrel::ConnectedDeviceInfo{1, 2}; }});
    EXPECT_EQ(ostrel::osMotorInit(ram, 0, pak, 0), 11);
}

}  // namespace
