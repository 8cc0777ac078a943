/*
 * Calls console library entries with their arguments placed in a register context, then checks
 * what reaches the graphics queue, the external message queue and the result register. The layer's
 * queues and the runtime's exit flag, status and semaphore are shared by the whole process, so
 * each test resets them at its start and again at its end. The last test also runs the layer's own
 * threads from start to join, with a recording context as the renderer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ostrel/ostrel.hpp"
#include "recording_context.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/runtime_state.hpp"

extern "C" {
void osSpTaskStartGo_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osViSetMode_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osViSwapBuffer_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osViSetEvent_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osViBlack_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osViGetCurrentFramebuffer_tarvo(std::uint8_t*, tarvo::cpu_context*);
}

using namespace tarvo::kit;
using namespace tarvo::kit::testing;
using namespace ostrel_test;

namespace {

void reset() {
    ostrel::testing::reset_events();
    ostrel::testing::reset_messages();
    tarvo::exit_flag.store(0);
    tarvo::game_status.store(0);
    // Each tryWait takes one count, so the loop ends only when no signal from an earlier test is
    // left to wake a waiter early.
    while (tarvo::exit_semaphore.tryWait()) {
    }
}

TEST(HardwareEntries, TaskStartRoutesGraphicsToGfxQueue) {
    reset();
    ConsoleRam ram;
    ram.put_words(0x80050000u, {1, 2, 3});
    cpu_context ctx = make_context();
    ctx.r[a0] = static_cast<std::int32_t>(0x80050000u);
    osSpTaskStartGo_tarvo(ram, &ctx);
    ostrel::GfxAction a;
    ASSERT_TRUE(ostrel::testing::take_gfx_action(a));
    EXPECT_EQ(std::get<ostrel::SpTaskAction>(a).task[2], 3u);
    // Only the type word changes, from 1 to 2, and the same address then yields no graphics
    // action.
    ram.put_words(0x80050000u, {2});
    osSpTaskStartGo_tarvo(ram, &ctx);
    EXPECT_FALSE(ostrel::testing::take_gfx_action(a));
    reset();
}

TEST(HardwareEntries, ViEntriesReadTheirArguments) {
    reset();
    ConsoleRam ram;
    tarvo::game_status.store(1);
    ram.put_words(0x80010000u, std::vector<std::uint32_t>(20, 0));
    cpu_context ctx = make_context();
    ctx.r[a0] = static_cast<std::int32_t>(0x80010000u);
    osViSetMode_tarvo(ram, &ctx);
    ctx.r[a0] = static_cast<std::int32_t>(0x80400000u);
    osViSwapBuffer_tarvo(ram, &ctx);
    ctx.r[a0] = static_cast<std::int32_t>(0x80030000u);
    ctx.r[a1] = 7;
    ctx.r[a2] = 1;
    osViSetEvent_tarvo(ram, &ctx);
    ctx.r[a0] = 0x100;  // only the low byte counts: 0, not blanked
    osViBlack_tarvo(ram, &ctx);
    // The retrace posts one message for the event set above; it stays in the external queue
    // because no console thread drains it here.
    ostrel::vi_retrace(ram);
    EXPECT_EQ(ostrel::testing::external_queue_size(), 1u);
    ctx.r[v0] = 0;
    osViGetCurrentFramebuffer_tarvo(ram, &ctx);
    EXPECT_EQ(ctx.r[v0], static_cast<std::int32_t>(0x80400000u));  // sign-extended
    reset();
}

// The layer started as the runtime starts it, and shut down as the runtime shuts it down.
TEST(LayerStart, InitStartsEverythingAndShutdownJoinsIt) {
    reset();
    ConsoleRam ram;
    ContextRecord record;
    // The context factory dereferences g_record, so this must be set before the layer creates its
    // context.
    g_record = &record;
    // Static, so the callback can reach it without a capture; cleared because it outlives one run
    // of the test.
    static std::vector<std::uint32_t> rates;
    rates.clear();
    ostrel::AudioCallbacks audio;
    audio.set_frequency = [](std::uint32_t r) { rates.push_back(r); };
    ostrel::preinit({}, {&make_recording_context, nullptr}, audio, {}, ostrel::WindowHandle::none(), {}, nullptr,
                    nullptr);
    // The calling thread ends before shutdown, so what init started must outlive its caller.
    std::thread game_start([&] { ostrel::init(ram, ostrel::WindowHandle::none()); });
    game_start.join();
    EXPECT_EQ(rates, (std::vector<std::uint32_t>{48000}));
    EXPECT_EQ(ostrel::game_audio_rate(), 48000u);
    // The flag is set before the signal, so a thread woken by the semaphore already sees it.
    tarvo::exit_flag.store(1);
    tarvo::exit_semaphore.signal();
    ostrel::join_event_threads();
    ostrel::join_thread_cleaner();
    ostrel::join_timer_thread();
    EXPECT_EQ(record.count("shutdown"), 1u);
    EXPECT_EQ(record.live.load(), 0);
    // Replaces the recording factory and the audio callback before the record on this stack frame
    // goes away.
    ostrel::preinit({}, {}, {}, {}, ostrel::WindowHandle::none(), {}, nullptr, nullptr);
    g_record = nullptr;
    reset();
}

}  // namespace
