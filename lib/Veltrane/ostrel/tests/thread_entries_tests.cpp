/*
 * Calls C-linkage entry points the way translated code does: arguments go into the registers of a
 * cpu_context or onto its stack, and results are read back from v0 and v1 or from console RAM. The
 * checks are mostly about that boundary: how 32-bit values widen to 64-bit registers, which
 * register or stack word feeds which argument, and what stays untouched. Simple entries run
 * straight on the test's host thread. Those that can switch threads run inside console threads of
 * the shared fixture, whose log records the order of events.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "console_fixture.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/threads.hpp"
#include "ostrel/timers.hpp"
#include "tarvo/kit_testing.hpp"

extern "C" {
// One signature serves all of these: the RAM base and the register context. Nothing is returned,
// so an effect can only show in the context, in RAM or in the layer's own state.
void os_noop_entry(std::uint8_t*, tarvo::cpu_context*);
void os_zero_entry(std::uint8_t*, tarvo::cpu_context*);
void os_float_noop_entry(std::uint8_t*, tarvo::cpu_context*);
void osCreateMesgQueue_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osCreateThread_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osStartThread_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osGetThreadId_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osGetThreadPri_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osSendMesg_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osJamMesg_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osRecvMesg_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osGetCount_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osGetTime_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osSetTime_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osSetTimer_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osVirtualToPhysical_tarvo(std::uint8_t*, tarvo::cpu_context*);
}

using namespace tarvo::kit;
using namespace tarvo::kit::testing;
using namespace ostrel_test;

namespace {

constexpr std::uint32_t q = 0x80310000u;
constexpr std::uint32_t slots = 0x80310100u;

TEST(NoopEntries, LeaveEveryRegisterAsItWas) {
    ConsoleRam ram;
    for (auto* entry : {&os_noop_entry, &os_float_noop_entry}) {
        cpu_context ctx = make_context();
        // Both halves of each register are filled, so a write that truncated or sign-extended 32
        // bits would show as well.
        for (int r = 1; r < 32; ++r) ctx.r[r] = 0x1111111100000000ll + r;
        for (int f = 0; f < 32; ++f) ctx.f[f].u64 = 0x2222222200000000ull + f;
        cpu_context before = ctx;
        entry(ram, &ctx);
        EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0);
    }
}

TEST(NoopEntries, ZeroEntrySetsOnlyV0) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    // Starts non-zero, so an entry that forgot to write v0 would fail.
    ctx.r[v0] = -5;
    ctx.r[a0] = 3;
    ctx.r[a1] = 4;
    os_zero_entry(ram, &ctx);
    EXPECT_EQ(ctx.r[v0], 0);
    EXPECT_EQ(ctx.r[a0], 3);
    EXPECT_EQ(ctx.r[a1], 4);
}

// Sets the clock to 0x1_80000000, high word in a0 and low word in a1. The low word has its top bit
// set, so v1 must come back with an upper half of all ones. Its lower half is checked as a range
// because the clock runs on between the two calls.
TEST(ClockEntries, GetTimeSplitsIntoSignExtendedHalves) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    ctx.r[a0] = 0x00000001;
    ctx.r[a1] = static_cast<std::int32_t>(0x80000000u);
    osSetTime_tarvo(ram, &ctx);
    osGetTime_tarvo(ram, &ctx);
    EXPECT_EQ(ctx.r[v0], 1);
    EXPECT_EQ(static_cast<std::uint64_t>(ctx.r[v1]) >> 32, 0xFFFFFFFFu);
    EXPECT_GE(static_cast<std::uint32_t>(ctx.r[v1]), 0x80000000u);
    EXPECT_LT(static_cast<std::uint32_t>(ctx.r[v1]), 0x80000000u + 46875u * 1000u);  // within a second
}

TEST(ClockEntries, GetCountIsZeroExtended) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    // Move the clock to just past count 0x80000000.
    const std::uint64_t target_ns = ostrel::ns_from_count(0x80000000ull) + 1000;
    // The extra 1000 ns in target_ns, about 46 counts, keep rounding from landing just below
    // 0x80000000.
    const std::int64_t shift = static_cast<std::int64_t>(target_ns) - ostrel::time_since_start();
    ostrel::console_clock().shift(shift);
    osGetCount_tarvo(ram, &ctx);
    // The clock outlives this test, so the shift is taken back before anything is checked.
    ostrel::console_clock().shift(-shift);
    // A sign-extended count would be negative here and miss the lower bound.
    EXPECT_GE(ctx.r[v0], 0x80000000ll);
    EXPECT_LT(ctx.r[v0], 0x80000000ll + 46875ll * 1000);
}

TEST(TimerEntry, CountdownFromA2A3IntervalQueueAndMessageFromStack) {
    ConsoleRam ram;
    cpu_context ctx = make_context(0x80400000u);
    const std::uint32_t timer = 0x80330000u;
    ctx.r[a0] = static_cast<std::int32_t>(timer);
    ctx.r[a1] = 0x7777;  // not read
    ctx.r[a2] = 0x1;     // countdown 0x1_00000000
    ctx.r[a3] = 0;
    // Stack arguments begin at sp + 0x10: the interval as a high and a low word (0x0_00001234),
    // then the queue, then the message.
    ram.put_words(0x80400010u, {0x0, 0x1234, q, 0xABCD});
    osSetTimer_tarvo(ram, &ctx);
    EXPECT_EQ(ctx.r[v0], 0);
    std::uint64_t interval, expiry;
    std::memcpy(&interval, ram.rdram() + tarvo::rdram_offset(timer + ostrel::timer_field::interval), 8);
    std::memcpy(&expiry, ram.rdram() + tarvo::rdram_offset(timer + ostrel::timer_field::expiry), 8);
    EXPECT_EQ(interval, 0x1234u);
    EXPECT_GE(expiry, 0x100000000ull);
    // The expiry is the countdown plus the clock's reading at the call, so the check allows 100
    // seconds' worth of counts above 0x1_00000000.
    EXPECT_LT(expiry, 0x100000000ull + 46875ull * 100000);
    EXPECT_EQ(load_u32(ram, timer + ostrel::timer_field::queue), q);
    EXPECT_EQ(load_u32(ram, timer + ostrel::timer_field::message), 0xABCDu);
    // The timer record lies in this test's RAM, so the timer must not stay armed once that RAM is
    // gone.
    ostrel::osStopTimer(ram, timer);
}

struct V2PCase {
    std::uint32_t in, out;
};
class VirtualToPhysical : public ::testing::TestWithParam<V2PCase> {};
// Addresses from 0x80000000 to 0xBFFFFFFF keep their low 29 bits, so 0xBFFFFFFF gives 0x1FFFFFFF;
// the cases just outside, 0x7FFFFFFF and 0xC0000000, come back unchanged. The input is
// sign-extended as a register would hold it, the result is not.
TEST_P(VirtualToPhysical, MapsKseg0AndKseg1Only) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    ctx.r[a0] = static_cast<std::int32_t>(GetParam().in);
    osVirtualToPhysical_tarvo(ram, &ctx);
    EXPECT_EQ(ctx.r[v0], static_cast<std::int64_t>(GetParam().out));  // zero-extended
}
INSTANTIATE_TEST_SUITE_P(Addresses, VirtualToPhysical,
                         ::testing::Values(V2PCase{0xA4000000u, 0x04000000u}, V2PCase{0x00001000u, 0x00001000u},
                                           V2PCase{0x80000400u, 0x00000400u}, V2PCase{0xBFFFFFFFu, 0x1FFFFFFFu},
                                           V2PCase{0xC0000000u, 0xC0000000u}, V2PCase{0x7FFFFFFFu, 0x7FFFFFFFu}),
                         [](const auto& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "x%08X", info.param.in);
                             return std::string(name);
                         });

// The thread and message entry points, driven the way translated code drives them.
using ThreadEntries = ConsoleThreads;

// Thread 1 outranks thread 0, so it runs inside osStartThread until the empty queue blocks it, and
// again inside osSendMesg once a message is there. That is why its two lines stand between
// "started" and "sent 0".
TEST_F(ThreadEntries, CreateStartSendReceiveThroughContexts) {
    ostrel::osCreateMesgQueue(ram, q, slots, 2);
    // Thread 1 (priority 20) receives on q; thread 0 (priority 10) sends through the entries.
    entries()[entry_address(1)] = [this](std::uint8_t* r, std::uint32_t arg) {
        cpu_context ctx = make_context(stack(1) - 16);
        ctx.r[a0] = static_cast<std::int32_t>(q);
        ctx.r[a1] = static_cast<std::int32_t>(0x80320000u);
        ctx.r[a2] = 1;
        osRecvMesg_tarvo(r, &ctx);
        log("recv " + std::to_string(ctx.r[v0]) + " " + std::to_string(load_u32(r, 0x80320000u)) + " arg " +
            std::to_string(arg));
        // Zero names the calling thread.
        ctx.r[a0] = 0;
        osGetThreadPri_tarvo(r, &ctx);
        log("pri " + std::to_string(ctx.r[v0]));
        park(r, 5);
    };
    entries()[entry_address(0)] = [this](std::uint8_t* r, std::uint32_t) {
        cpu_context ctx = make_context(stack(0) - 16);
        // osCreateThread(record(1), id -3, entry, arg 9, stack sp+0x10, priority sp+0x14)
        ctx.r[a0] = static_cast<std::int32_t>(record(1));
        ctx.r[a1] = -3;
        ctx.r[a2] = static_cast<std::int32_t>(entry_address(1));
        ctx.r[a3] = 9;
        store_u32(r, reg_u32(&ctx, sp) + 0x10, stack(1));
        store_u32(r, reg_u32(&ctx, sp) + 0x14, 20);
        osCreateThread_tarvo(r, &ctx);
        ctx.r[a0] = static_cast<std::int32_t>(record(1));
        osGetThreadId_tarvo(r, &ctx);
        log("id " + std::to_string(ctx.r[v0]));
        ctx.r[a0] = static_cast<std::int32_t>(record(1));
        osStartThread_tarvo(r, &ctx);  // runs and blocks receiving
        log("started");
        ctx.r[a0] = static_cast<std::int32_t>(q);
        ctx.r[a1] = 55;
        ctx.r[a2] = 0;
        osSendMesg_tarvo(r, &ctx);  // wakes thread 1, which preempts
        log("sent " + std::to_string(ctx.r[v0]));
        park(r, 5);
    };
    ostrel::osCreateThread(ram, record(0), 1, entry_address(0), 0, stack(0), 10);
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), (std::vector<std::string>{"id -3", "started", "recv 0 55 arg 9", "pri 20", "sent 0"}));
}

// The queue holds one message, so each refusal is easy to reach: a receive while it is empty, then
// a jam after one send has filled it. The refusals must read as a 64-bit -1, not as 0xFFFFFFFF.
TEST_F(ThreadEntries, NonBlockingResultsAreSignExtended) {
    on_game_thread([&] {
        cpu_context ctx = make_context();
        ctx.r[a0] = static_cast<std::int32_t>(q);
        ctx.r[a1] = static_cast<std::int32_t>(slots);
        ctx.r[a2] = 1;
        osCreateMesgQueue_tarvo(ram, &ctx);
        ctx.r[a0] = static_cast<std::int32_t>(q);
        ctx.r[a1] = 0;
        ctx.r[a2] = 0;
        osRecvMesg_tarvo(ram, &ctx);
        EXPECT_EQ(ctx.r[v0], -1);
        // Only a1 changes: a0 still holds the queue and a2 still asks for a non-blocking call.
        ctx.r[a1] = 1;
        osSendMesg_tarvo(ram, &ctx);
        EXPECT_EQ(ctx.r[v0], 0);
        osJamMesg_tarvo(ram, &ctx);
        EXPECT_EQ(ctx.r[v0], -1);
    });
}

}  // namespace
