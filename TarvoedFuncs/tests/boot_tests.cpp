// Boot and the start-up threads, with the console-library entry points replaced by
// recording stand-ins and the idle routine by an exception that leaves the thread entry.
#include "gamedata_fixture.hpp"
#include "tarvo/overlays.hpp"
#include "tarvoed/tables.hpp"

namespace {
using namespace gamedata_test;

struct IdleReached {};

// One osCreateThread call as the double saw it. The first four arguments arrive in a0 to a3; the
// stack and priority are the fifth and sixth, so they are read from the caller's stack at sp +
// 0x10 and sp + 0x14.
struct ThreadMade {
    std::uint32_t record, id, entry, arg, stack, priority;
};

class BootTest : public GameDataTest {
protected:
    // The recording vectors grow for the whole test, in call order. A test that runs several
    // entries must clear what it wants to compare afresh.
    std::vector<ThreadMade> threads;
    std::vector<std::uint32_t> started, vi_modes, vi_black;
    // Each inner vector holds a0 to a2 of one call: queue record, message buffer and capacity for
    // queues; event number, queue and message for events.
    std::vector<std::vector<std::uint32_t>> queues, events;

    void SetUp() override {
        GameDataTest::SetUp();
        // The overlay state is global to the process, so it is reset first. The code tables are
        // then registered before the sections are prepared and the resident code, cartridge offset
        // 0x1000, is loaded at 0x80000400.
        tarvo::overlays::reset_for_tests();
        tarvoed::register_code_tables();
        tarvo::overlays::prepare_sections();
        tarvo::overlays::load_overlay_section(0x1000, 0x80000400, 0x100000);
        doubles.replace(&tarvo::kit::testing::idle_key, "idle", [](std::uint8_t*, cpu_context*) { throw IdleReached{}; });
        TARVO_REPLACE(doubles, osCreateThread_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, sp);
            threads.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3), load_u32(r, s + 0x10), load_u32(r, s + 0x14)});
        });
        TARVO_REPLACE(doubles, osStartThread_tarvo, [this](std::uint8_t*, cpu_context* c) { started.push_back(reg_u32(c, a0)); });
        TARVO_REPLACE(doubles, osCreateMesgQueue_tarvo,
                      [this](std::uint8_t*, cpu_context* c) { queues.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2)}); });
        TARVO_REPLACE(doubles, osSetEventMesg_tarvo,
                      [this](std::uint8_t*, cpu_context* c) { events.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2)}); });
        TARVO_REPLACE(doubles, osViSetMode_tarvo, [this](std::uint8_t*, cpu_context* c) { vi_modes.push_back(reg_u32(c, a0)); });
        TARVO_REPLACE(doubles, osViBlack_tarvo, [this](std::uint8_t*, cpu_context* c) { vi_black.push_back(reg_u32(c, a0)); });
        // The returned rate differs on purpose from the 22050 that is asked for, so a test can
        // tell whether the game stores the result or its own request.
        TARVO_REPLACE(doubles, osAiSetFrequency_tarvo, [](std::uint8_t*, cpu_context* c) { set_ret(c, 22047); });
        TARVO_REPLACE(doubles, osCreatePiManager_tarvo);
        TARVO_REPLACE(doubles, osViSetEvent_tarvo);
        // Distinct video mode records of the game's data.
        store_u32(ram, 0x8001A1D8u, 0x80300000u);  // block record 2 of the game's data
        // Every word of the three 80-byte records holds its own address. A copied word therefore
        // tells both which record it came from and its offset in that record.
        for (std::uint32_t rec : {0x8001A4E0u, 0x8001A940u, 0x8001ADA0u})
            for (std::uint32_t i = 0; i < 80; i += 4) store_u32(ram, rec + i, rec + i);
    }
    // Runs a thread entry until it idles. The stack pointer must be back at its old value although
    // the entry was left by an exception, so one test can run several entries on the same context.
    void run_thread(TranslatedFunc entry) {
        const std::uint32_t sp_before = reg_u32(&ctx, sp);
        EXPECT_THROW(entry(ram, &ctx), IdleReached);
        EXPECT_EQ(reg_u32(&ctx, sp), sp_before);
    }
};

TEST_F(BootTest, EntryClearsTheBssSetsTheStackAndGoesOn) {
    // The fill starts 16 bytes before the cleared range and ends 16 bytes after it: 0x8001D1F0 +
    // 0x9B90 = 0x80026D80. The guard words on both sides show a clear that starts too early or
    // runs too far.
    for (std::uint32_t a = 0x8001D1E0u; a < 0x80026D90u; a += 4) store_u32(ram, a, 0xA5A5A5A5u);
    std::uint32_t sp_seen = 0;
    // The next boot stage is replaced, so only the entry's own work is seen, and the stack pointer
    // is caught at the moment of the hand-over.
    TARVO_REPLACE(doubles, func_80000450, [&](std::uint8_t*, cpu_context* c) { sp_seen = reg_u32(c, sp); });
    func_80000400(ram, &ctx);
    EXPECT_EQ(load_u32(ram, 0x8001D1ECu), 0xA5A5A5A5u);
    // ASSERT stops at the first word that is not zero instead of reporting thousands of them.
    for (std::uint32_t a = 0x8001D1F0u; a < 0x8001D1F0u + 0x9B90; a += 4) ASSERT_EQ(load_u32(ram, a), 0u) << std::hex << a;
    EXPECT_EQ(load_u32(ram, 0x80026D80u), 0xA5A5A5A5u);
    EXPECT_EQ(sp_seen, 0x80021940u);
    // The entry switches to the boot stack for good: the caller's stack pointer is not restored on
    // return.
    EXPECT_EQ(reg_u32(&ctx, sp), 0x80021940u);
}

TEST_F(BootTest, ConsoleStartMakesTheIdleThread) {
    ASSERT_TRUE(call_checked(func_80000450, ram, &ctx));
    // This is the rate returned by the double, not the requested 22050 checked below.
    EXPECT_EQ(load_u32(ram, 0x8001A150u), 22047u);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].record, 0x80026530u);
    EXPECT_EQ(threads[0].id, 1u);
    EXPECT_EQ(threads[0].entry, 0x800004C0u);
    EXPECT_EQ(threads[0].stack, 0x800261E0u);
    EXPECT_EQ(threads[0].priority, 0u);
    EXPECT_EQ(started, std::vector<std::uint32_t>{0x80026530u});
    // Index 0 also fixes the order: setting the audio frequency must be the first recorded call.
    EXPECT_EQ(doubles.calls()[0].name, "osAiSetFrequency_tarvo");
    EXPECT_EQ(doubles.calls()[0].a[0], 22050u);
}

TEST_F(BootTest, IdleThreadMakesTheResetAndMainThreads) {
    // The thread reads the memory size (8 MiB here) and the TV type from these low-memory words,
    // so both must be set before it runs.
    store_u32(ram, 0x80000318u, 0x00800000u);
    store_u32(ram, 0x80000300u, 1);
    run_thread(func_800004C0);
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0].record, 0x80026BB8u);
    EXPECT_EQ(threads[0].id, 14u);
    EXPECT_EQ(threads[0].entry, 0x80000804u);
    EXPECT_EQ(threads[0].stack, 0x80021F70u);
    EXPECT_EQ(threads[0].priority, 14u);
    EXPECT_EQ(threads[1].record, 0x80026200u);
    EXPECT_EQ(threads[1].id, 3u);
    EXPECT_EQ(threads[1].entry, 0x8000086Cu);
    EXPECT_EQ(threads[1].stack, 0x80026010u);
    EXPECT_EQ(threads[1].priority, 8u);
    EXPECT_EQ(started, (std::vector<std::uint32_t>{0x80026BB8u, 0x80026200u}));
    // The second queue has five slots and is the one the reset thread waits on. Event 14 is bound
    // to it with message 555, the value that thread looks for.
    EXPECT_EQ(queues, (std::vector<std::vector<std::uint32_t>>{{0x8001D268u, 0x8001D280u, 1}, {0x8001D208u, 0x8001D1F0u, 5}}));
    EXPECT_EQ(events, (std::vector<std::vector<std::uint32_t>>{{14, 0x8001D208u, 555}}));
    // The memory map: block count and heap base of the 8 MiB layout.
    EXPECT_EQ(load_u32(ram, 0x8001A3A0u), 7u);
    EXPECT_EQ(load_u32(ram, kHeapBase), 0x807BEE80u);
    // The first copied word is the address of its source, so TV type 1 picked the record at
    // 0x8001A4E0.
    EXPECT_EQ(load_u32(ram, 0x80026018u), 0x8001A4E0u);
}

TEST_F(BootTest, TvTypeSelectsTheVideoModes) {
    struct Case {
        // idle_copy is the first word expected in the copy at 0x80026018 after the idle thread,
        // with 0 for no copy. boot_mode is the record that func_800006E8 must set. Type 7
        // separates the two: the idle thread copies nothing, while func_800006E8 falls back to the
        // same record as type 2.
        std::uint32_t tv, idle_copy, boot_mode;
    } cases[] = {{0, 0x8001A940u, 0x8001A940u}, {1, 0x8001A4E0u, 0x8001A4E0u}, {2, 0x8001ADA0u, 0x8001ADA0u}, {7, 0, 0x8001ADA0u}};
    store_u32(ram, 0x80000318u, 0x00400000u);
    for (const Case& c : cases) {
        store_u32(ram, 0x80000300u, c.tv);
        // Without this the copy of the previous case would still be there, and type 7 could not
        // show that nothing was written.
        store_u32(ram, 0x80026018u, 0);
        run_thread(func_800004C0);
        EXPECT_EQ(load_u32(ram, 0x80026018u), c.idle_copy) << c.tv;
        vi_modes.clear();
        ASSERT_TRUE(call_checked(func_800006E8, ram, &ctx));
        EXPECT_EQ(vi_modes, std::vector<std::uint32_t>{c.boot_mode}) << c.tv;
        // Offset 76 is the last word of the 80-byte record, so this shows that the copy reaches
        // its end.
        EXPECT_EQ(load_u32(ram, 0x80026018u + 76), c.boot_mode + 76) << c.tv;
    }
}

TEST_F(BootTest, ResetThreadWaitsFor555) {
    store_u32(ram, 0x80000300u, 0);
    // 1 and 556 must be passed over and 555 ends the wait. The trailing 9 must stay unread, which
    // is why three receives are expected below.
    std::vector<std::uint32_t> mail = {1, 556, 555, 9};
    std::size_t next = 0;
    // Stands in for a blocking receive: it hands out the next message through the pointer in a1
    // and checks that the thread waits on the queue bound to event 14.
    TARVO_REPLACE(doubles, osRecvMesg_tarvo, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0x8001D208u);
        EXPECT_EQ(reg_u32(c, a2), 1u);
        store_u32(r, reg_u32(c, a1), mail[next++]);
    });
    run_thread(func_80000804);
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(vi_modes, std::vector<std::uint32_t>{0x8001A940u});
    EXPECT_EQ(vi_black, std::vector<std::uint32_t>{1});
    EXPECT_EQ(doubles.count("os_float_noop_entry"), 0u);  // the real entry point is called
}

// The main thread on a synthetic cartridge: sections 1 and 2, the directories and the two
// named tables, then the game's main function.
TEST_F(BootTest, MainThreadLoadsTheGameAndRunsItsMain) {
    constexpr std::uint32_t kDir = 0x11801B0u, kAssets = 0x693750u;
    store_u32(ram, kHeapBase, 0x80500000u);
    store_u32(ram, kLimitBase, 0x80580000u);
    store_u32(ram, 0x8001A1B0u, 320);
    store_u32(ram, 0x8001A1B4u, 240);
    store_u32(ram, 0x8001A190u, 1);
    store_u32(ram, 0x80000300u, 2);
    // These bytes read back as the word 0x27BDFFE8 at 0x80026D80, which proves where section 1 was
    // loaded.
    cart.put(0x1DDF0, {0x27, 0xBD, 0xFF, 0xE8});  // first bytes of section 1
    cart.put(0xCC000 - 1, {0});
    // Common directory: (0, 0) holds the 36-byte start record; level directory -1: the tables.
    auto put_dir = [&](std::int32_t n, std::uint32_t off, std::vector<std::array<std::uint32_t, 3>> e) {
        // Headers are 8-byte pairs of list offset and entry count around kDir + 0x14. A negative n
        // works through unsigned wrap-around: -2 gives kDir + 4 and -1 gives kDir + 0x0C.
        const std::uint32_t h = kDir + 0x14u + 8u * static_cast<std::uint32_t>(n);
        cart.put_word(h, off);
        cart.put_word(h + 4, static_cast<std::uint32_t>(e.size()));
        for (std::size_t i = 0; i < e.size(); ++i) {
            cart.put_word(kDir + off + 8 * static_cast<std::uint32_t>(i), e[i][0]);
            // Kind and id share the second word, so (127, 6) is stored as 0x007F0006. The first
            // word is the offset from kAssets.
            cart.put_word(kDir + off + 8 * static_cast<std::uint32_t>(i) + 4, (e[i][1] << 16) | e[i][2]);
        }
    };
    put_dir(-2, 0x100, {{0x1000, 0, 0}});
    put_dir(-1, 0x200, {{0x1100, 127, 6}, {0x1200, 128, 9}});
    // Fields are big-endian, so a small 16-bit value goes into the odd byte of its pair.
    std::vector<std::uint8_t> start(36, 0);
    start[7] = 6, start[9] = 2;     // (127, 6) with 2 words
    start[21] = 9, start[23] = 3;   // (128, 9) with 3 halfwords
    start[26] = start[27] = 0xFF;   // no named tables
    start[28] = start[29] = 0xFF;
    cart.put(kAssets + 0x1000, start);
    cart.put(kAssets + 0x1100, {1, 2, 3, 4, 5, 6, 7, 8});
    cart.put(kAssets + 0x1200, {9, 8, 7, 6, 5, 4});
    cart.put(kAssets, std::vector<std::uint8_t>(1320, 0x11));  // the record table
    TARVO_REPLACE(doubles, func_800F4214);
    TARVO_REPLACE(doubles, func_800F2E4C);
    TARVO_REPLACE(doubles, func_80026E60);
    TARVO_REPLACE(doubles, osPfsInitPak_tarvo, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    run_thread(func_8000086C);
    EXPECT_EQ(load_u32(ram, 0x80022008u), 0x80026D80u);
    EXPECT_EQ(load_u32(ram, 0x80026D80u), 0x27BDFFE8u);
    ASSERT_GE(dmas.size(), 2u);
    EXPECT_EQ(dmas[0].cart, 0x1DDF0u);
    // Section 1 must end exactly where section 2 begins.
    EXPECT_EQ(dmas[0].size, 0xC0B10u - 0x1DDF0u);
    EXPECT_EQ(dmas[1].cart, 0xC0B10u);
    const std::uint32_t words = load_u32(ram, 0x80021F70u), halves = load_u32(ram, 0x80021F84u);
    ASSERT_NE(words, 0u);
    ASSERT_NE(halves, 0u);
    // The second word of the bytes 1 to 8, and below it the third halfword of 9, 8, 7, 6, 5, 4.
    // Both are the last elements, so the tables arrived in full.
    EXPECT_EQ(load_u32(ram, words + 4), 0x05060708u);
    EXPECT_EQ(load_u16(ram, halves + 4), 0x0504u);
    EXPECT_EQ(load_u32(ram, 0x80026010u), 0u);
    EXPECT_EQ(load_u32(ram, 0x80026528u), 0u);
    EXPECT_EQ(vi_modes, std::vector<std::uint32_t>{0x8001B2C0u});
    EXPECT_EQ(vi_black, (std::vector<std::uint32_t>{1, 1}));
    // Only names that begin with "func_" are kept. This drops the console-library calls in between
    // and leaves the order of the three game calls.
    std::vector<std::string> game_calls;
    for (const auto& c : doubles.calls())
        if (c.name.rfind("func_", 0) == 0) game_calls.push_back(c.name);
    EXPECT_EQ(game_calls, (std::vector<std::string>{"func_800F4214", "func_800F2E4C", "func_80026E60"}));
    // The pak check takes the serial-event queue first and the retrace queue second.
    const std::uint32_t retrace_q = doubles.calls_of("osViSetEvent_tarvo").at(0).a[0];
    // Stays 0 if no queue was bound to event 5.
    std::uint32_t serial_q = 0;
    for (const auto& e : events)
        if (e[0] == 5) serial_q = e[1];
    const auto check = doubles.calls_of("func_800F2E4C").at(0);
    EXPECT_EQ(check.a[0], serial_q);
    EXPECT_EQ(check.a[1], retrace_q);
    EXPECT_EQ(doubles.calls_of("func_800F4214").at(0).a[0], retrace_q);
    // The pak initialisation did not fail, so nothing was copied.
    EXPECT_EQ(load_u32(ram, 0x80021F90u), 0u);
}

}  // namespace
