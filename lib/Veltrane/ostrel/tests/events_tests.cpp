/*
 * Checks video retraces, the event threads and the render context set-up. The first group calls
 * vi_retrace by hand, so each step is exact: a retrace posts messages to the external queue and
 * puts actions in the Gfx queue, and the test reads both. The second group starts the real threads
 * through init_events with a recording render context, waits for logged calls or posted messages,
 * and joins the threads before it looks at final counts. Event state, exit flag, game status and
 * exit semaphore are shared by the whole process, so both fixtures reset them before and after
 * each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>

#include "console_fixture.hpp"
#include "ostrel/error.hpp"
#include "ostrel/events.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/renderer_context.hpp"
#include "ostrel/timers.hpp"
#include "recording_context.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/rsp_registry.hpp"
#include "tarvo/runtime_state.hpp"

using namespace ostrel_test;
using ostrel::ViRegisters;

namespace {

// A death test's statement waits here for the thread under test to end the process, however
// long a busy machine takes; should it never, CTest's timeout fails the test.
[[noreturn]] void wait_for_the_process_to_end() {
    // pause returns whenever a signal handler has run, so the loop goes back to waiting.
    for (;;) ::pause();
}

constexpr std::uint32_t mode = 0x80010000u;
constexpr std::uint32_t q = 0x80310000u;
constexpr std::uint32_t slots = 0x80310100u;

// Nothing here may run while event threads are alive. The exit semaphore is emptied because stop()
// signals it on each call, also when the threads are already joined, and a leftover signal would
// be there for the next test's threads.
void reset_run_state() {
    ostrel::testing::reset_events();
    ostrel::testing::reset_messages();
    tarvo::exit_flag.store(0);
    tarvo::game_status.store(0);
    while (tarvo::exit_semaphore.tryWait()) {
    }
}

// ---------------------------------------------------------------------------------------
// One retrace at a time, without the VI Thread.

class Retraces : public ::testing::Test {
protected:
    // The values of field 0 (from 0x500 on) and field 1 (from 0x600 on) differ, so a register
    // taken from the wrong field shows up. The control word is the second word, which is why other
    // tests change it at mode + 4.
    void SetUp() override {
        reset_run_state();
        // A mode record: control 0x3216, width 640, burst .. x scale, field 0 and field 1.
        ram.put_words(mode, {0x01000000, 0x3216, 640, 0x03E52239, 0x20D, 0xC15, 0x0C150C15, 0x006C02EC, 0x400, 0,
                             0x500, 0x800, 0x002301FD, 0x000E0204, 2, 0x600, 0x900, 0x1, 0x2, 3});
    }
    void TearDown() override { reset_run_state(); }

    // Gfx actions queued by the retraces so far, in order.
    std::vector<ostrel::GfxAction> actions() {
        // Taking an action removes it from the queue, so a second call returns only what was
        // queued since the first.
        std::vector<ostrel::GfxAction> out;
        ostrel::GfxAction a;
        while (ostrel::testing::take_gfx_action(a)) out.push_back(a);
        return out;
    }
    tarvo::kit::testing::ConsoleRam ram;
};

TEST_F(Retraces, RetraceCountTwoPostsOnFirstRetraceThenEverySecond) {
    // A non-zero game status is needed in these tests: while it is 0, a retrace draws the
    // placeholder screen and posts no VI or AI events.
    tarvo::game_status.store(1);
    ostrel::osViSetMode(ram, mode);
    ostrel::osViSetEvent(ram, q, 0x99, 2);
    std::vector<std::size_t> posted;
    for (int i = 0; i < 6; ++i) {
        // The external queue keeps growing because nothing receives from it here, so the messages
        // of one retrace are the difference in size.
        const std::size_t before = ostrel::testing::external_queue_size();
        ostrel::vi_retrace(ram);
        posted.push_back(ostrel::testing::external_queue_size() - before);
    }
    EXPECT_EQ(posted, (std::vector<std::size_t>{1, 0, 1, 0, 1, 0}));
}

TEST_F(Retraces, AiEventEveryRetraceOnceRegistered) {
    tarvo::game_status.store(1);
    ostrel::osViSetMode(ram, mode);
    ostrel::vi_retrace(ram);
    EXPECT_EQ(ostrel::testing::external_queue_size(), 0u);  // neither VI nor AI registered
    // Event 6 is the AI event. It has no retrace count of its own, so two retraces give two
    // messages.
    ostrel::osSetEventMesg(ram, 6, q, 0x42);
    ostrel::vi_retrace(ram);
    ostrel::vi_retrace(ram);
    EXPECT_EQ(ostrel::testing::external_queue_size(), 2u);
}

TEST_F(Retraces, CurrentFramebufferChangesAtTheRetraceAfterASwap) {
    tarvo::game_status.store(1);
    ostrel::osViSetMode(ram, mode);
    ostrel::osViSwapBuffer(ram, 0x80100000u);
    EXPECT_EQ(ostrel::osViGetCurrentFramebuffer(), 0u);
    ostrel::vi_retrace(ram);
    EXPECT_EQ(ostrel::osViGetCurrentFramebuffer(), 0x80100000u);
    // A swap only notes the next buffer; until the following retrace the old one is still reported
    // as current.
    ostrel::osViSwapBuffer(ram, 0x80200000u);
    EXPECT_EQ(ostrel::osViGetCurrentFramebuffer(), 0x80100000u);
    ostrel::vi_retrace(ram);
    EXPECT_EQ(ostrel::osViGetCurrentFramebuffer(), 0x80200000u);
}

TEST_F(Retraces, SnapshotFromModeAndSentOneRetraceLater) {
    tarvo::game_status.store(1);
    ostrel::osViSetMode(ram, mode);
    ostrel::osViSwapBuffer(ram, 0xA0100000u);
    ostrel::vi_retrace(ram);
    const ViRegisters r = ostrel::testing::computed_vi_registers();
    EXPECT_EQ(r.status, 0x3216u);
    // The buffer address loses its segment bits and gains the origin offset of field 0: 0xA0100000
    // becomes 0x00100000, plus 0x500 gives 0x00100500.
    EXPECT_EQ(r.origin, 0x00100000u + 0x500u);
    EXPECT_EQ(r.width, 640u);
    EXPECT_EQ(r.v_intr, 2u);
    EXPECT_EQ(r.v_current, 0u);
    EXPECT_EQ(r.burst, 0x03E52239u);
    EXPECT_EQ(r.v_sync, 0x20Du);
    EXPECT_EQ(r.h_sync, 0xC15u);
    EXPECT_EQ(r.leap, 0x0C150C15u);
    EXPECT_EQ(r.h_start, 0x006C02ECu);
    EXPECT_EQ(r.v_start, 0x002301FDu);
    EXPECT_EQ(r.v_burst, 0x000E0204u);
    EXPECT_EQ(r.x_scale, 0x400u);
    EXPECT_EQ(r.y_scale, 0x800u);
    // Each retrace queues the registers computed by the retrace before it, so a second one is
    // needed before the mode's values are sent out.
    ostrel::vi_retrace(ram);
    const auto a = actions();
    ASSERT_EQ(a.size(), 2u);
    const auto& first = std::get<ostrel::ScreenUpdateAction>(a[0]).registers;
    const auto& second = std::get<ostrel::ScreenUpdateAction>(a[1]).registers;
    EXPECT_EQ(first.width, 0u);  // the first screen update carries the all-zero snapshot
    EXPECT_EQ(second.width, 640u);
}

TEST_F(Retraces, BlackTakesEffectAtTheNextRetrace) {
    tarvo::game_status.store(1);
    ostrel::osViSetMode(ram, mode);
    ostrel::vi_retrace(ram);
    // Blacking works by a zero h_start in the computed registers. The mode's own value isn't lost,
    // and it returns at the first retrace after black is turned off.
    ostrel::osViBlack(ram, 1);
    EXPECT_EQ(ostrel::testing::computed_vi_registers().h_start, 0x006C02ECu);
    ostrel::vi_retrace(ram);
    EXPECT_EQ(ostrel::testing::computed_vi_registers().h_start, 0u);
    ostrel::osViBlack(ram, 0);
    ostrel::vi_retrace(ram);
    EXPECT_EQ(ostrel::testing::computed_vi_registers().h_start, 0x006C02ECu);
}

TEST_F(Retraces, WithoutModeNothingIsComputedOrSwapped) {
    tarvo::game_status.store(1);
    // The swap stays pending as long as no mode is set: the retrace neither computes registers nor
    // takes over the new buffer.
    ostrel::osViSwapBuffer(ram, 0x80100000u);
    ostrel::vi_retrace(ram);
    EXPECT_EQ(ostrel::osViGetCurrentFramebuffer(), 0u);
    EXPECT_EQ(ostrel::testing::computed_vi_registers().width, 0u);
}

TEST_F(Retraces, RecordsOutsideConsoleRamAreRefused) {
    tarvo::game_status.store(1);
    ::testing::internal::CaptureStderr();
    ostrel::osViSetMode(ram, 0x00001000u);
    // 0xA0000000 - 8 is 0x9FFFFFF8, at the very end of KSEG0, so the 64 bytes of a task record
    // starting there would run on into KSEG1.
    ostrel::submit_rsp_task(ram, 0xA0000000u - 8);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[WARN] ostrel: a video mode outside console RAM (0x00001000) isn't set\n"
              "[WARN] ostrel: an RSP task outside console RAM (0x9FFFFFF8) isn't run\n");
    ostrel::vi_retrace(ram);
    EXPECT_EQ(ostrel::testing::computed_vi_registers().width, 0u);
    EXPECT_EQ(actions().size(), 1u);  // only the screen update
}

TEST_F(Retraces, PlaceholderScreenWhileNoGameRuns) {
    // Both events are registered on purpose: the count of 0 below then shows that the missing game
    // holds them back, and not a missing registration.
    ostrel::osViSetEvent(ram, q, 1, 1);
    ostrel::osSetEventMesg(ram, 6, q, 2);
    for (int i = 0; i < 3; ++i) ostrel::vi_retrace(ram);
    EXPECT_EQ(ostrel::testing::external_queue_size(), 0u);  // no VI or AI events
    const auto a = actions();
    // Each of the three retraces queues the placeholder drawing first and its screen update
    // second, which gives six actions with the drawings at even places.
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(std::get<ostrel::DummyWorkloadAction>(a[0]).framebuffer, 0x80700000u);
    EXPECT_TRUE(std::holds_alternative<ostrel::ScreenUpdateAction>(a[1]));
    // The two placeholder buffers take turns. They lie 0x25800 = 153600 bytes apart, which is 320
    // * 240 pixels of two bytes.
    EXPECT_EQ(std::get<ostrel::DummyWorkloadAction>(a[2]).framebuffer, 0x80725800u);
    EXPECT_EQ(std::get<ostrel::DummyWorkloadAction>(a[4]).framebuffer, 0x80700000u);
    const ViRegisters r = ostrel::testing::computed_vi_registers();
    EXPECT_EQ(r.status, 0x311Eu);
    EXPECT_EQ(r.width, 320u);
    // The offset 0x280 is 640 bytes, one line of 320 pixels at two bytes each.
    EXPECT_EQ(r.origin, 0x00700000u + 0x280u);  // third retrace shows the first buffer again
    EXPECT_EQ(r.y_scale, 0x400u);
    EXPECT_EQ(r.v_intr, 2u);
}

struct FeatureCase {
    const char* name;
    std::uint32_t control;  // before
    std::uint32_t features;
    std::uint32_t expected;
};
class SpecialFeatures : public Retraces, public ::testing::WithParamInterface<FeatureCase> {};

// The control word goes into the mode record before the mode is set, the features are applied on
// top, and the result is read from the registers that the next retrace computes.
TEST_P(SpecialFeatures, EditTheNextControlWord) {
    const FeatureCase c = GetParam();
    tarvo::game_status.store(1);
    tarvo::rdram_write_u32(ram, mode + 4, c.control);
    ostrel::osViSetMode(ram, mode);
    ostrel::osViSetSpecialFeatures(ram, c.features);
    ostrel::vi_retrace(ram);
    EXPECT_EQ(ostrel::testing::computed_vi_registers().status, c.expected);
}

// On and off bits come in pairs, and off wins when both are given: 0x03 leaves gamma at 0. Turning
// the dither filter on sets 0x10000 and clears 0x300, so 0x3316 becomes 0x13016. With 0xC0 the off
// bit undoes that and the mode's own 0x200 comes back, which gives 0x3216 again.
INSTANTIATE_TEST_SUITE_P(
    Bits, SpecialFeatures,
    ::testing::Values(FeatureCase{"gamma_on", 0x0, 0x01, 0x08}, FeatureCase{"gamma_off", 0x08, 0x02, 0x0},
                      FeatureCase{"set_and_clear_clear_wins", 0x0, 0x03, 0x0},
                      FeatureCase{"gamma_dither_on", 0x0, 0x04, 0x04}, FeatureCase{"gamma_dither_off", 0x0C, 0x08, 0x08},
                      FeatureCase{"divot_on", 0x0, 0x10, 0x10}, FeatureCase{"divot_off", 0x1F, 0x20, 0x0F},
                      FeatureCase{"dither_filter_on", 0x3316, 0x40, 0x13016},
                      FeatureCase{"dither_filter_off_restores_aa", 0x3216, 0xC0, 0x3216}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RetracePacing, TargetsAndSkippedRetraces) {
    // 60 Hz: retrace k is due at floor(k * 1e6 / 60) microseconds.
    EXPECT_EQ(ostrel::vi_retrace_target(1, 0), 16'666'000);
    // Times are in nanoseconds but cut to whole microseconds: 3 * 1000000 / 60 = 50000
    // microseconds.
    EXPECT_EQ(ostrel::vi_retrace_target(3, 10'000'000), 50'000'000);
    EXPECT_EQ(ostrel::vi_retrace_target(3, 60'000'000), 60'000'000);       // already past: now
    // Retrace 1000 would be due after about 16.7 seconds. Returning the present time keeps a
    // counter that is far off from stalling the display.
    EXPECT_EQ(ostrel::vi_retrace_target(1000, 1'000'000), 1'000'000);      // two seconds or more ahead: now
    // At 16.7 ms retrace 1, due at 16.666 ms, has passed, so the next to wait for is 2.
    EXPECT_EQ(ostrel::vi_retrace_counter_at(16'700'000), 2u);
    // Woken 5 retraces late: the counter jumps past them; one retrace follows, no catch-up.
    EXPECT_EQ(ostrel::vi_retrace_counter_at(16'700'000 + 5 * 16'666'667), 7u);
    // The late time is about 100.03 ms, just past retrace 6 at 100 ms. Retrace 7 is due at 7 *
    // 1000000 / 60 = 116666 microseconds.
    EXPECT_EQ(ostrel::vi_retrace_target(7, 16'700'000 + 5 * 16'666'667), 116'666'000);
}

// ---------------------------------------------------------------------------------------
// The event threads with a recording render context.

std::atomic<int> g_rsp_inits{0};
// The counters are atomic because callbacks on the event threads change them while the test thread
// may read them.
std::atomic<int> g_gfx_ready{0};
std::atomic<int> g_tasks_run{0};
std::atomic<std::uint32_t> g_last_task_type{0};
bool g_task_result = true;
std::string g_error_text;

void rsp_init_cb() { ++g_rsp_inits; }
// The type is stored before the count goes up, so a reader that sees the new count also sees the
// type that belongs to it. A false result makes the task thread end the program.
bool rsp_run_cb(std::uint8_t*, const tarvo::OSTask* task) {
    g_last_task_type = task->type;
    ++g_tasks_run;
    return g_task_result;
}

class EventThreads : public ::testing::Test {
protected:
    void SetUp() override {
        reset_run_state();
        // The record is set before the callbacks and cleared only after the threads are joined, so
        // g_record is valid for as long as a context can use it.
        g_record = &record;
        g_rsp_inits = 0;
        g_gfx_ready = 0;
        g_tasks_run = 0;
        g_task_result = true;
        g_error_text.clear();
        ostrel::renderer::set_callbacks({&make_recording_context, nullptr});
        ostrel::set_rsp_callbacks({&rsp_init_cb, &rsp_run_cb});
        ostrel::set_events_callbacks({nullptr, [] { ++g_gfx_ready; }});
        ostrel::set_error_callback([](std::string_view t) { g_error_text.assign(t); });
    }
    void TearDown() override {
        // The threads are joined first, so no callback is taken away while one of them may still
        // call it.
        stop();
        ostrel::set_error_callback(nullptr);
        ostrel::set_events_callbacks({});
        ostrel::set_rsp_callbacks({});
        ostrel::renderer::set_callbacks({});
        reset_run_state();
        g_record = nullptr;
    }
    // The flag is set before the semaphore is signalled, so a thread woken by the signal already
    // finds the flag raised. Tests may call this themselves, and TearDown then calls it again.
    void stop() {
        tarvo::exit_flag.store(1);
        tarvo::exit_semaphore.signal();
        ostrel::join_event_threads();
    }
    // On a game thread: waits for the event threads' messages until queue q holds n of them.
    void wait_for_messages(std::int32_t n) {
        on_game_thread([&] {
            // The event threads don't write to q directly. Their messages wait in the external
            // queue until a game thread takes them in, so the count in RAM is read again after
            // each one.
            while (static_cast<std::int32_t>(tarvo::rdram_read_u32(ram, q + ostrel::mesg_field::valid_count)) < n)
                ostrel::wait_external_message(ram);
        });
    }
    // Once the threads are joined: every message they posted to queue q, in order.
    std::vector<std::uint32_t> all_messages() {
        std::vector<std::uint32_t> got;
        // Draining comes first: a receive that doesn't block sees only what is already in q, and
        // messages still in the external queue would be missed. Each one is received into a free
        // word at 0x80320000.
        on_game_thread([&] {
            ostrel::drain_external_messages(ram);
            while (ostrel::osRecvMesg(ram, q, 0x80320000u, ostrel::OS_MESG_NOBLOCK) == 0)
                got.push_back(tarvo::rdram_read_u32(ram, 0x80320000u));
        });
        return got;
    }
    tarvo::kit::testing::ConsoleRam ram;
    ContextRecord record;
};

TEST_F(EventThreads, StartServeAndShutDownInOrder) {
    ostrel::renderer::GraphicsConfig dev;
    dev.developer_mode = true;
    ostrel::set_graphics_config(dev);
    ostrel::testing::reset_events();  // drop the queued change: only creation is looked at here
    ostrel::init_events(ram, ostrel::WindowHandle::none());
    EXPECT_TRUE(record.created_with_developer_mode);
    EXPECT_EQ(g_rsp_inits.load(), 1);
    EXPECT_EQ(g_gfx_ready.load(), 1);
    EXPECT_EQ(ostrel::chosen_graphics_api(), ostrel::renderer::GraphicsApi::Vulkan);
    // The VI Thread shows the placeholder screen at about 60 Hz.
    record.wait_for_calls("update_screen", 3);
    // The counts compared below are final only after the join; a running VI Thread could add an
    // update between two reads.
    stop();
    std::lock_guard lock(record.mutex);
    // Each retrace draws the placeholder before its screen update; every update asks the rate.
    EXPECT_GE(record.count_locked("run_dummy_workload"), 3u);
    EXPECT_EQ(record.count_locked("update_screen"), record.count_locked("get_display_framerate"));
    ASSERT_GE(record.calls.size(), 5u);
    EXPECT_EQ(record.calls[0], "created");
    EXPECT_EQ(record.calls[1], "get_chosen_api");
    EXPECT_EQ(record.calls[2], "valid");
    EXPECT_EQ(record.calls[record.calls.size() - 2], "shutdown");
    EXPECT_EQ(record.calls.back(), "destroyed");
    EXPECT_EQ(record.live.load(), 0);
    EXPECT_EQ(std::count(record.calls.begin(), record.calls.end(), "prepare_for_game"), 0);
    // The configuration outlives the fixture, and another test expects it to be zero, so it is put
    // back.
    ostrel::set_graphics_config({});
}

TEST_F(EventThreads, GraphicsTaskIsCopiedAndPostsSpThenDp) {
    ostrel::osCreateMesgQueue(ram, q, slots, 8);
    ostrel::osSetEventMesg(ram, 4, q, 0x5);  // SP
    ostrel::osSetEventMesg(ram, 9, q, 0x9);  // DP
    ostrel::init_events(ram, ostrel::WindowHandle::none());
    const std::uint32_t task = 0x80050000u;
    std::vector<std::uint32_t> words(16);
    // Each word has its own value, so word 12 must arrive as 0x100C. Word 0 is the task type and
    // is overwritten next.
    for (std::uint32_t i = 0; i < 16; ++i) words[i] = 0x1000 + i;
    words[0] = tarvo::task_type_graphics;
    ram.put_words(task, words);
    ostrel::submit_rsp_task(ram, task);
    ram.put_words(task, std::vector<std::uint32_t>(16, 0));  // the game may reuse its record at once
    record.wait_for_calls("send_dl", 1);
    {
        // The lock is held only for this block, so that it isn't kept while the test waits for
        // messages and joins the threads.
        std::lock_guard lock(record.mutex);
        EXPECT_EQ(record.tasks[0][0], 1u);
        EXPECT_EQ(record.tasks[0][12], 0x100Cu);
    }
    wait_for_messages(2);
    stop();
    EXPECT_EQ(all_messages(), (std::vector<std::uint32_t>{0x5, 0x9}));
}

TEST_F(EventThreads, NonGraphicsTaskRunsOnSpTaskThreadAndPostsSp) {
    ostrel::osCreateMesgQueue(ram, q, slots, 8);
    ostrel::osSetEventMesg(ram, 4, q, 0x5);
    ostrel::init_events(ram, ostrel::WindowHandle::none());
    const std::uint32_t task = 0x80050000u;
    // An audio task has type 2. It posts SP alone, without the DP message that follows a graphics
    // task, and never reaches the render context.
    ram.put_words(task, {tarvo::task_type_audio});
    ostrel::submit_rsp_task(ram, task);
    wait_for_messages(1);
    stop();
    EXPECT_EQ(all_messages(), (std::vector<std::uint32_t>{0x5}));
    EXPECT_EQ(g_tasks_run.load(), 1);
    EXPECT_EQ(g_last_task_type.load(), 2u);
    EXPECT_EQ(record.count("send_dl"), 0u);
}

TEST_F(EventThreads, RefusedConfigurationStaysPendingForTheNextChange) {
    ostrel::init_events(ram, ostrel::WindowHandle::none());
    record.accept_config = false;
    ostrel::renderer::GraphicsConfig c;
    c.res_option = 1;
    ostrel::set_graphics_config(c);
    // Waiting for each call keeps the changes apart; otherwise a new one could be set before the
    // Gfx Thread has dealt with the last.
    record.wait_for_calls("update_config", 1);
    record.accept_config = true;
    c.res_option = 2;
    ostrel::set_graphics_config(c);
    record.wait_for_calls("update_config", 2);
    c.res_option = 3;
    ostrel::set_graphics_config(c);
    record.wait_for_calls("update_config", 3);
    std::lock_guard lock(record.mutex);
    // Each pair is the old and the new res_option. The refused 1 never becomes the old value, so
    // the second change still starts from 0, while the third starts from the accepted 2.
    EXPECT_EQ(record.config_changes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}, {0, 2}, {2, 3}}));
    ostrel::set_graphics_config({});
}

TEST_F(EventThreads, PrepareForGameReleasesItsSemaphore) {
    ostrel::init_events(ram, ostrel::WindowHandle::none());
    moodycamel::LightweightSemaphore done;
    ostrel::queue_gfx_action(ostrel::PrepareForGameAction{&done});
    // The action holds a pointer to this local semaphore, so the test must wait here before it
    // goes out of scope. The limit is in microseconds, five seconds in all.
    EXPECT_TRUE(done.wait(5'000'000));
    EXPECT_EQ(record.count("prepare_for_game"), 1u);
}

struct SetupCase {
    const char* name;
    ostrel::renderer::SetupResult result;
    // A plain number, so that a case can use a value such as 7 that names no known graphics API.
    std::uint32_t api;
    const char* message;  // empty: nothing shown
};

class SetupFailure : public EventThreads, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupFailure, ShowsReasonAndFailsToInitialize) {
    const SetupCase c = GetParam();
    record.valid = false;
    record.setup_result = c.result;
    record.api = static_cast<ostrel::renderer::GraphicsApi>(c.api);
    ::testing::internal::CaptureStderr();
    // The failure is found on the Gfx Thread but reaches the caller of init_events as an
    // exception, before the RSP callbacks have been initialised.
    try {
        ostrel::init_events(ram, ostrel::WindowHandle::none());
        ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to initialize the renderer");
    }
    ::testing::internal::GetCapturedStderr();
    // An empty message in the case means that the error callback must not have been given any
    // text, not even the opening words.
    EXPECT_EQ(g_error_text, c.message[0] ? std::string("An error has been encountered on startup: ") + c.message : "");
    EXPECT_EQ(g_rsp_inits.load(), 0);
    // The Gfx Thread lets the context go after it reported the failure: looked at once it is joined.
    stop();
    EXPECT_EQ(record.live.load(), 0);
    EXPECT_EQ(record.count("destroyed"), 1u);
    EXPECT_EQ(record.count("get_setup_result"), 1u);
}

// The text depends on the set-up result, and for some results on the API too: 2 is named Vulkan
// and 3 Metal, while 7 gets the bracketed fallback. The result 9 matches no known reason and so
// shows nothing.
INSTANTIATE_TEST_SUITE_P(
    Results, SetupFailure,
    ::testing::Values(
        SetupCase{"dlls", ostrel::renderer::SetupResult::DynamicLibrariesNotFound, 1,
                  "Failed to load dynamic libraries. Make sure the DLLs are next to the tarvo executable."},
        SetupCase{"unsupported", ostrel::renderer::SetupResult::InvalidGraphicsAPI, 3,
                  "Metal is not supported on this platform. Please select a different graphics API."},
        SetupCase{"init_failed", ostrel::renderer::SetupResult::GraphicsAPINotFound, 2,
                  "Unable to initialize Vulkan.\nPlease make sure your GPU drivers and your OS are up to date."},
        SetupCase{"unknown_api", ostrel::renderer::SetupResult::GraphicsAPINotFound, 7,
                  "Unable to initialize [Unknown graphics API].\nPlease make sure your GPU drivers and your OS are up "
                  "to date."},
        SetupCase{"no_device", ostrel::renderer::SetupResult::GraphicsDeviceNotFound, 2,
                  "Unable to find compatible graphics device.\nPlease make sure your GPU drivers and your OS are up to "
                  "date."},
        SetupCase{"other", static_cast<ostrel::renderer::SetupResult>(9), 2, ""}),
    [](const auto& info) { return std::string(info.param.name); });

using EventThreadsDeath = EventThreads;

TEST_F(EventThreadsDeath, TaskThatCannotRunEndsTheProgram) {
    // In this style the child process runs the test program afresh instead of only forking it. The
    // event threads are started inside the statement, so they exist only in the child, and the
    // changed g_task_result doesn't reach the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_task_result = false;
            ostrel::init_events(ram, ostrel::WindowHandle::none());
            ram.put_words(0x80050000u, {3});
            ostrel::submit_rsp_task(ram, 0x80050000u);
            wait_for_the_process_to_end();
        },
        ::testing::ExitedWithCode(1),
        "Failed to execute task type: 3\nExiting with exit status '1'\\. Function task_thread_func, at file "
        "lib/Veltrane/ostrel/src/events:545");
}

TEST(RenderContext, MissingCreateCallbackEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ostrel::renderer::set_callbacks({});
    EXPECT_EXIT(ostrel::renderer::create_render_context(nullptr, ostrel::WindowHandle::none(), false),
                ::testing::ExitedWithCode(1),
                "\\[Error\\] The mandatory render callback `create_render_context` was not registered\nExiting with "
                "exit status '1'\\. Function create_render_context, at file lib/Veltrane/ostrel/src/renderer_context:37");
}

TEST(RenderContext, ApiNamesWithoutCallback) {
    ostrel::renderer::set_callbacks({});
    using ostrel::renderer::GraphicsApi;
    EXPECT_EQ(ostrel::renderer::get_graphics_api_name(GraphicsApi::Auto), "Auto");
    EXPECT_EQ(ostrel::renderer::get_graphics_api_name(GraphicsApi::D3D12), "D3D12");
    EXPECT_EQ(ostrel::renderer::get_graphics_api_name(GraphicsApi::Vulkan), "Vulkan");
    EXPECT_EQ(ostrel::renderer::get_graphics_api_name(GraphicsApi::Metal), "Metal");
    EXPECT_EQ(ostrel::renderer::get_graphics_api_name(static_cast<GraphicsApi>(7)), "[Unknown graphics API]");
    // A registered name callback is asked before the built-in names, so even the unknown value 7
    // gets its answer.
    ostrel::renderer::set_callbacks({nullptr, [](GraphicsApi) { return std::string("Named"); }});
    EXPECT_EQ(ostrel::renderer::get_graphics_api_name(static_cast<GraphicsApi>(7)), "Named");
    ostrel::renderer::set_callbacks({});
}

TEST(RenderContext, ConfigurationIsZeroUntilSet) {
    // This holds only because the tests that set a configuration put the default back at their
    // end.
    const ostrel::renderer::GraphicsConfig c = ostrel::get_graphics_config();
    EXPECT_TRUE(c == ostrel::renderer::GraphicsConfig{});
    EXPECT_FALSE(c.developer_mode);
}

}  // namespace
