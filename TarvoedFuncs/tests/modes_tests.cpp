// The main loop over the game modes, the mode entry and exit steps, the start-up screens,
// the picture resampler, and the set-up and tear-down sequences.
#include "modes_fixture.hpp"

#include "tarvo/overlays.hpp"
#include "tarvoed/tables.hpp"

namespace {
using namespace modes_test;
namespace ov = tarvo::overlays;

// Checks the game's top-level flow: a main loop that enters a mode, runs frames and leaves the
// mode, together with the steps it calls and the set-up and reset work around them. Callees are
// replaced by recording doubles, so most checks concern call order, arguments and words left in
// RAM. The game mode word ties the steps together, and the doubles for the mode request merely
// record the requested number, so a test must store the mode itself. Fixtures build on one
// another, and a failure report that stops the game ends the call under test through an exception.
constexpr std::uint32_t kCb4 = 0x800BF520u, kCb1 = 0x800BF524u, kCb2 = 0x800BF528u, kCb3 = 0x800BF52Cu;
constexpr std::uint32_t kModeLock = 0x800BF531u, kExpansion = 0x800BF530u, kSkipIntro = 0x800BF532u;
constexpr std::uint32_t kPrompt = 0x800C4475u, kMemSize = 0x80000318u, kTvType = 0x80000300u;

// ---------------------------------------------------------------------------------------
// Main loop

TEST_F(ModesTest, MainLoopReturnsAtOnceWhenTheGameHasEnded) {
    stub_all(doubles, {MODES_S(func_800279C8), MODES_S(func_800280C4), MODES_S(func_80027F9C)});
    store_u32(ram, kGameMode, 2);
    // A leftover value in v0 shows that the loop sets its result to 0 itself, even when it returns
    // at once.
    set_reg(&ctx, v0, 0x55);
    EXPECT_EQ(call(func_80028140), 0u);
    EXPECT_TRUE(doubles.calls().empty());
}

TEST_F(ModesTest, MainLoopEntersRunsAndLeavesEachMode) {
    int frames = 0;
    TARVO_REPLACE(doubles, func_800279C8, [](std::uint8_t* r, cpu_context*) { store_u32(r, kGameMode, 9); });
    // Frames 1 and 3 leave the mode at 9, so the inner loop goes on. Frame 2 sets mode 6 and frame
    // 4 sets mode 8, and both make the loop stop running frames and call the exit step.
    TARVO_REPLACE(doubles, func_800280C4, [&](std::uint8_t* r, cpu_context*) {
        if (++frames % 2 == 0) store_u32(r, kGameMode, frames == 2 ? 6 : 8);
    });
    // After two frames the exit step sets mode 5, so the loop enters again. After four it sets
    // mode 2, which ends the loop.
    TARVO_REPLACE(doubles, func_80027F9C, [&](std::uint8_t* r, cpu_context*) {
        if (frames >= 4) store_u32(r, kGameMode, 2);
        else store_u32(r, kGameMode, 5);
    });
    store_u32(ram, kGameMode, 1);
    EXPECT_EQ(call(func_80028140), 0u);
    EXPECT_EQ(doubles.call_names(),
              (std::vector<std::string>{"func_800279C8", "func_800280C4", "func_800280C4", "func_80027F9C", "func_800279C8",
                                        "func_800280C4", "func_800280C4", "func_80027F9C"}));
}

TEST_F(ModesTest, ModePredicates) {
    for (std::uint32_t m = 0; m <= 10; ++m) {
        store_u32(ram, kGameMode, m);
        EXPECT_EQ(call(func_80027978), m == 2 ? 1u : 0u) << m;
        // Modes 6 and 8 end the frames of a mode but not the game, so just mode 2 satisfies both
        // predicates.
        EXPECT_EQ(call(func_8002798C), (m == 2 || m == 6 || m == 8) ? 1u : 0u) << m;
    }
}

// The four frame callbacks go through the function lookup.
class FrameCallbackTest : public ModesTest {
protected:
    // The callbacks are kept in RAM as console addresses, so the lookup needs the code tables
    // registered and the section loaded before a frame can run. This is done once for the suite,
    // starting from a reset so that earlier state does not remain.
    static void SetUpTestSuite() {
        ov::reset_for_tests();
        tarvoed::register_code_tables();
        ov::prepare_sections();
        ov::load_overlay_section(0x1DDF0, 0x80026D80, 0xA2D20);
    }
};

// The mode is looked at after the first and second callbacks but not between the third and fourth,
// so an end set by the third still lets the fourth run.
TEST_F(FrameCallbackTest, AnEndedGameStopsTheFrameAfterTheCallbackThatEndedIt) {
    const struct {
        int ends_after;  // 0 = none
        std::vector<std::string> want;
    } cases[] = {
        {0, {"func_80027970", "func_80028D58", "func_80029230", "func_8002A9A0"}},
        {1, {"func_80027970"}},
        {2, {"func_80027970", "func_80028D58"}},
        {3, {"func_80027970", "func_80028D58", "func_80029230", "func_8002A9A0"}},
    };
    for (const auto& c : cases) {
        // A set of doubles per case keeps the recorded names of one case out of the next.
        Doubles d;
        // Builds the body for callback n, which ends the game when the case asks for that number.
        // The number is captured by value because the parameter is gone by the time the callback
        // runs.
        auto cb = [&](int n) { return [&, n](std::uint8_t* r, cpu_context*) { if (c.ends_after == n) store_u32(r, kGameMode, 2); }; };
        TARVO_REPLACE(d, func_80027970, cb(1));
        TARVO_REPLACE(d, func_80028D58, cb(2));
        TARVO_REPLACE(d, func_80029230, cb(3));
        TARVO_REPLACE(d, func_8002A9A0, cb(4));
        store_u32(ram, kCb1, 0x80027970u);
        store_u32(ram, kCb2, 0x80028D58u);
        store_u32(ram, kCb3, 0x80029230u);
        // Callback 4 runs last although its pointer is stored below the other three in memory.
        store_u32(ram, kCb4, 0x8002A9A0u);
        // The mode is set anew for each case, because the case before may have left it at 2.
        store_u32(ram, kGameMode, 9);
        call(func_800280C4);
        EXPECT_EQ(d.call_names(), c.want) << c.ends_after;
    }
}

using FrameCallbackDeathTest = FrameCallbackTest;
TEST_F(FrameCallbackDeathTest, ACallbackWithNoFunctionEndsTheProgram) {
    // The threadsafe style starts the test program again for the child process, so the suite
    // set-up runs there too and the lookup has its tables.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The address lies 4 bytes past the start of a known function. The lookup accepts entry points
    // alone, so it must not round this down to 0x80027970.
    store_u32(ram, kCb1, 0x80027974u);  // inside a function
    EXPECT_EXIT(func_800280C4(ram, &ctx), ::testing::ExitedWithCode(1), "Failed to find function at 0x80027974");
}

// ---------------------------------------------------------------------------------------
// Mode entry and exit

class ModeStepTest : public ModesTest {
protected:
    std::vector<std::uint32_t> requested;
    // Sets up reports that can end a call and a mode request that is recorded but leaves the mode
    // word alone. The module id is 7 because the report check compares it with each report's
    // second argument.
    void SetUp() override {
        stub_reports();
        TARVO_REPLACE(doubles, func_8003F648, [this](std::uint8_t*, cpu_context* c) { requested.push_back(reg_u32(c, a0)); });
        stub_all(doubles, {MODES_S(func_8002A640), MODES_S(func_8003F914), MODES_S(func_8003FDA0), MODES_S(func_8002A774),
                           MODES_S(func_8003CE10), MODES_S(func_800918D0), MODES_S(func_8002A0F0), MODES_S(func_8003D8AC),
                           MODES_S(func_8003CFB0), MODES_S(func_8003CFEC), MODES_S(func_8002A8C0), MODES_S(func_8003F828),
                           MODES_S(func_8002A31C)});
        // The fixed result 0x1234 lets a test follow this value into the later call that takes it.
        TARVO_REPLACE(doubles, func_8003F908, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x1234); });
        store_u8(ram, kModuleId, 7);
    }
};

TEST_F(ModeStepTest, ModeFiveEntryStoresTheFrameCallbacks) {
    store_u32(ram, kGameMode, 5);
    call(func_800279C8);
    EXPECT_EQ(names(), (std::vector<std::string>{"func_8003FDA0", "func_8002A774", "func_8003F648", "func_8003CE10"}));
    // Entry asks for mode 9, the mode in which the main loop test keeps running frames.
    EXPECT_EQ(requested, std::vector<std::uint32_t>{9});
    EXPECT_EQ(load_u32(ram, kCb2), 0x80028D58u);
    EXPECT_EQ(load_u32(ram, kCb3), 0x80029230u);
}

TEST_F(ModeStepTest, ModeSevenChoosesTheMemoryVariant) {
    const struct {
        std::uint8_t allowed;
        // Variant 2 needs both the flag byte and more than 0x400000 bytes: exactly 0x400000 still
        // gives 1, one byte more gives 2. The size 0x80000000 also gives 2, so the compare is
        // unsigned, since as a signed number it would be negative.
        std::uint32_t memory, want;
    } cases[] = {{0, 0x800000, 1}, {1, 0x800000, 2}, {1, 0x400000, 1}, {1, 0x400001, 2}, {1, 0x80000000u, 2}};
    for (const auto& c : cases) {
        Doubles d;
        // These replacements take over from the fixture's for the length of one case, so the
        // indexes into the call list start at 0 each time.
        stub_all(d, {MODES_S(func_800918D0), MODES_S(func_8002A0F0), MODES_S(func_8003CE10), MODES_S(func_8003F648)});
        store_u8(ram, kExpansion, c.allowed);
        store_u32(ram, kMemSize, c.memory);
        store_u32(ram, kGameMode, 7);
        call(func_800279C8);
        EXPECT_EQ(d.call_names(), (std::vector<std::string>{"func_800918D0", "func_8002A0F0", "func_8003CE10", "func_8003F648"}));
        EXPECT_EQ(d.calls()[0].a[0], c.want) << c.memory;
        EXPECT_EQ(d.calls()[3].a[0], 9u);
    }
}

TEST_F(ModeStepTest, UnhandledModesAreReported) {
    // Entry handles modes 1, 3, 5 and 7, of which 1 is not tried here. The report code 17 is below
    // the threshold 48, so each call stops at its report and no other callee is reached.
    for (std::uint32_t m : {0u, 2u, 4u, 6u, 8u, 9u, 10u}) {
        store_u32(ram, kGameMode, m);
        call(func_800279C8);
    }
    EXPECT_EQ(reports(), std::vector<std::uint32_t>(7, 17u));
    EXPECT_TRUE(names().empty());
    for (std::uint32_t m : {1u, 3u, 5u, 7u, 9u}) {
        store_u32(ram, kGameMode, m);
        call(func_80027F9C);
    }
    // Reports add up over the test: 7 from entry and 5 from exit make 12. Exit failures carry code
    // 18, which tells them from entry failures.
    EXPECT_EQ(reports().size(), 12u);
    EXPECT_EQ(reports().back(), 18u);
}

TEST_F(ModeStepTest, ModeSixExit) {
    // With the lock byte set, exit goes back to mode 3 and leaves the other byte alone. With it
    // clear, exit goes on to mode 5 and marks the other byte, and two extra calls come first when
    // that byte was already set.
    const struct {
        std::uint8_t lock, first_done;
        std::vector<std::string> want;
        std::uint32_t next;
        std::uint8_t first_done_after;
    } cases[] = {
        {1, 0, {"func_8003D8AC", "func_8002A8C0", "func_8003F648"}, 3, 0},
        {0, 0, {"func_8002A8C0", "func_8003F908", "func_8003F828", "func_8003F648"}, 5, 1},
        {0, 1, {"func_8003CFB0", "func_8003CFEC", "func_8002A8C0", "func_8003F908", "func_8003F828", "func_8003F648"}, 5, 1},
    };
    for (const auto& c : cases) {
        Doubles d;
        std::vector<std::uint32_t> req;
        stub_all(d, {MODES_S(func_8003D8AC), MODES_S(func_8003CFB0), MODES_S(func_8003CFEC), MODES_S(func_8002A8C0),
                     MODES_S(func_8003F828)});
        TARVO_REPLACE(d, func_8003F908, [](std::uint8_t*, cpu_context* x) { set_ret(x, 0x1234); });
        TARVO_REPLACE(d, func_8003F648, [&](std::uint8_t*, cpu_context* x) { req.push_back(reg_u32(x, a0)); });
        store_u8(ram, kModeLock, c.lock);
        store_u8(ram, 0x800BF8C0u, c.first_done);
        store_u32(ram, kGameMode, 6);
        call(func_80027F9C);
        EXPECT_EQ(d.call_names(), c.want);
        EXPECT_EQ(req, std::vector<std::uint32_t>{c.next});
        // The lock holds for one exit: it is 0 afterwards whichever way was taken.
        EXPECT_EQ(load_u8(ram, kModeLock), 0u);
        EXPECT_EQ(load_u8(ram, 0x800BF8C0u), c.first_done_after);
        // In the unlocked cases the call before the last is func_8003F828, which must receive the
        // 0x1234 returned by func_8003F908.
        if (c.lock) EXPECT_EQ(d.calls()[0].a[0], 0x800DD100u);
        else EXPECT_EQ(d.calls()[d.calls().size() - 2].a[0], 0x1234u);
    }
}

TEST_F(ModeStepTest, ModeEightExitLeadsToModeSeven) {
    store_u32(ram, kGameMode, 8);
    call(func_80027F9C);
    EXPECT_EQ(names(), (std::vector<std::string>{"func_8002A31C", "func_8003F648"}));
    // The double does not store the mode, so the check is on the number requested, not on the mode
    // word.
    EXPECT_EQ(requested, std::vector<std::uint32_t>{7});
}

// ---------------------------------------------------------------------------------------
// Start-up screens

class StartupTest : public ModeStepTest {
protected:
    std::uint64_t clock = 0;
    // How far the clock moves per reading, which fixes how many readings a timed wait takes. At
    // 5,000,000 the 46th reading after the wait's start is 230,000,000 past it, the first beyond
    // 229,999,999.
    std::uint64_t tick = 5000000;
    int start_after = -1;  // START reported from this controller read on (-1: never)
    int reads = 0;
    std::uint32_t blink_result = 1;
    // Adds a simulated clock and controller to the mode step doubles, so the waits run without
    // real time. The base set-up must come first, since the entry step also uses its doubles.
    void SetUp() override {
        ModeStepTest::SetUp();
        stub_all(doubles, {MODES_S(func_80084C18), MODES_S(func_8000328C), MODES_S(os_noop_entry), MODES_S(func_800909D4),
                           MODES_S(func_80090704), MODES_S(func_80090874), MODES_S(func_80001ED0), MODES_S(func_80001A80),
                           MODES_S(func_80027320), MODES_S(func_80002398), MODES_S(func_80000DD0), MODES_S(func_8007838C),
                           MODES_S(func_800860E0), MODES_S(func_8003D808), MODES_S(func_80096954), MODES_S(func_8003F5E0),
                           MODES_S(func_80029F30), MODES_S(func_80040234), MODES_S(func_80040A1C)});
        // The 64-bit time arrives in two registers, the high word in a0 and the low word in a1.
        TARVO_REPLACE(doubles, osSetTime_tarvo, [this](std::uint8_t*, cpu_context* c) {
            clock = (static_cast<std::uint64_t>(reg_u32(c, a0)) << 32) | reg_u32(c, a1);
        });
        // Time moves forward only when it is read, after the current value has been returned. A
        // loop that stopped reading the clock would therefore never end.
        TARVO_REPLACE(doubles, osGetTime_tarvo, [this](std::uint8_t*, cpu_context* c) {
            set_ret64(c, clock);
            clock += tick;
        });
        TARVO_REPLACE(doubles, func_800960EC, [this](std::uint8_t*, cpu_context* c) { set_ret(c, blink_result); });
        TARVO_REPLACE(doubles, func_8009A3E8, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 0u);
            EXPECT_EQ(reg_u32(c, a1), 0x1000u);
            ++reads;
            // The answer for no START, 0xFFFF7FFD, still has bit 0x1000 set. The code under test
            // must not take it for a press, so a change there cannot simply test that bit of the
            // result.
            set_ret(c, start_after >= 0 && reads > start_after ? 0x1000u : 0xFFFF7FFDu);
        });
        // The base address and the count of 300 * 224 = 67200 pixels at 2 bytes each put the
        // second frame buffer at 0x80200000 + 134400 = 0x80220D00.
        store_u32(ram, 0x8001F704u, 0x80200000u);
        store_u32(ram, 0x8001A160u, 300 * 224);
        store_u16(ram, 0x800C0A38u, 1);
        store_u32(ram, 0x8001A1B0u, 300);
        store_u32(ram, kGameMode, 3);
        // A non-zero start value makes the clearing of this byte visible.
        store_u8(ram, 0x800E282Fu, 9);
    }
};

TEST_F(StartupTest, WithoutThePromptTheWaitEndsAfterItsTicks) {
    store_u32(ram, kTvType, 0);
    // The byte skips the intro once: the entry step clears it, so a later pass would show the
    // intro again.
    store_u8(ram, kSkipIntro, 1);
    store_u32(ram, kMemSize, 0x800000);
    call(func_800279C8);
    EXPECT_EQ(load_u8(ram, 0x800E282Fu), 0u);
    EXPECT_EQ(load_u8(ram, kSkipIntro), 0u);
    // The line-clearing call belongs to the intro, so its absence shows that the intro was
    // skipped.
    EXPECT_EQ(calls_of("func_8000328C").size(), 0u);
    EXPECT_EQ(calls_of("func_800909D4").size(), 1u);
    const auto screen = calls_of("func_80027320");
    ASSERT_EQ(screen.size(), 1u);
    const std::uint32_t fb1 = 0x80200000u + 300 * 224 * 2;
    EXPECT_EQ(screen[0].a[0], fb1);
    EXPECT_EQ(screen[0].a[1], 0x80200000u);
    EXPECT_EQ(screen[0].a[2], 0x8001u);
    // Picture 4 at (150, 150) without the prompt.
    const auto pics = calls_of("func_80000DD0");
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_EQ(pics[0].a[1], 150u);
    EXPECT_EQ(pics[0].a[3], 4u);
    // Readings at 0, 5M (wait start), then every 5M until more than 229,999,999 past it.
    EXPECT_EQ(calls_of("osGetTime_tarvo").size(), 2u + 46u);
    // With 0x800000 bytes of memory, entry to mode 3 asks for variant 2 as well.
    EXPECT_EQ(calls_of("func_800918D0")[0].a[0], 2u);
    // No START: the save record path.
    EXPECT_EQ(calls_of("func_8003D808")[0].a[0], 0x800DD100u);
    EXPECT_EQ(calls_of("func_8003F914").size(), 1u);
    EXPECT_EQ(requested, std::vector<std::uint32_t>{9});
    const auto n = names();
    ASSERT_GE(n.size(), 7u);
    // The names are compared from the end because the screens before them make a varying number of
    // calls. The order matters here: the world is set up before the request for mode 9, and two
    // more calls follow the loading of the save record.
    EXPECT_EQ(std::vector<std::string>(n.end() - 7, n.end()),
              (std::vector<std::string>{"func_8003FDA0", "func_80029F30", "func_8003F648", "func_8003CE10", "func_8003F914",
                                        "func_80040234", "func_80040A1C"}));
    EXPECT_EQ(load_u32(ram, kCb2), 0x80028D58u);
    EXPECT_EQ(load_u32(ram, kCb3), 0x80029230u);
}

TEST_F(StartupTest, TheIntroClearsOneLineOfTheDrawnFrameBuffer) {
    store_u32(ram, kTvType, 1);
    // The skip byte is not set in this test, so the intro runs. The TV type also picks the video
    // call: type 0 leads to func_800909D4, type 1 to func_80090704 and type 5 to func_80090874.
    call(func_800279C8);
    const auto clear = calls_of("func_8000328C");
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(clear[0].a[0], 0x80200000u + 300 * 224 * 2);
    // One line of 300 pixels at 2 bytes each is 600 bytes.
    EXPECT_EQ(clear[0].a[1], 600u);
    EXPECT_EQ(calls_of("func_80090704").size(), 1u);
    EXPECT_EQ(calls_of("func_80001A80")[0].a[0], 0xFFFFFFFFu);
}

TEST_F(StartupTest, StartEndsThePromptWaitEarly) {
    store_u32(ram, kTvType, 5);
    store_u8(ram, kPrompt, 1);
    // Reads 1 to 3 report no START and read 4 reports it. The read after the loop still sees
    // START, and that result decides between starting afresh and the save record.
    start_after = 3;
    call(func_800279C8);
    EXPECT_EQ(calls_of("func_80090874").size(), 1u);
    // Four reads in the loop (the fourth sees START) and one after it.
    EXPECT_EQ(reads, 5);
    // The START path calls func_8003F914 twice and leaves out func_8003D808, while the path
    // without START calls each of them once.
    EXPECT_EQ(calls_of("func_8003F914").size(), 2u);
    EXPECT_EQ(calls_of("func_8003D808").size(), 0u);
    // Picture 3 at (180, 150) first.
    EXPECT_EQ(calls_of("func_80000DD0")[0].a[1], 180u);
    EXPECT_EQ(calls_of("func_80000DD0")[0].a[3], 3u);
}

TEST_F(StartupTest, WithoutStartThePromptWaitEndsAfterItsTicks) {
    store_u8(ram, kPrompt, 1);
    // Twice the usual step keeps the longer prompt wait to a small number of passes.
    tick = 10000000;
    call(func_800279C8);
    // Each pass reads the time twice, 10M apart; the wait ends 460M past the wait start.
    const std::size_t passes = reads - 1;
    // One read is taken off for the check after the loop. Each pass moves the clock by 2 *
    // 10,000,000, so 460,000,000 is reached after 23 passes.
    EXPECT_EQ(passes, 23u);
    EXPECT_EQ(calls_of("func_8003D808").size(), 1u);
    // The prompt blinks: the prompt line is redrawn as the phase turns.
    EXPECT_GT(calls_of("func_800860E0").size(), 0u);
    for (const auto& c : calls_of("func_800860E0")) {
        EXPECT_EQ(c.a[0], 150u);
        EXPECT_EQ(c.a[1], 8u);
    }
}

// ---------------------------------------------------------------------------------------
// Picture resampler

class PictureTest : public ModesTest {
protected:
    // Replaces loading and unpacking with a known pattern. The loader returns a header whose
    // halfword at +4 names the data to unpack, and the unpacker fills the buffer given in a2 with
    // 300-byte rows.
    void SetUp() override {
        TARVO_REPLACE(doubles, func_80001E58, [](std::uint8_t* r, cpu_context* c) {
            store_u16(r, 0x80300000u + 4, 0x4321);
            set_ret(c, 0x80300000u);
        });
        TARVO_REPLACE(doubles, func_80001D9C, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < reg_u32(c, a3); ++i) store_u8(r, reg_u32(c, a2) + i, static_cast<std::uint8_t>((i / 300) * 7 + (i % 300)));
        });
        TARVO_REPLACE(doubles, func_800025B8);
    }
    // Repeats the unpacker's formula, cut to a byte in the same way. For row 100, column 154 it
    // gives 700 + 154 = 854, which becomes 86.
    std::uint8_t src(std::uint32_t row, std::uint32_t col) { return static_cast<std::uint8_t>(row * 7 + col); }
};

TEST_F(PictureTest, HalfWidthPicture) {
    const std::uint32_t dst = 0x80100000u;
    store_u32(ram, 0x8001A1B0u, 300);
    store_u32(ram, 0x8001A1B4u, 224);
    // The output takes 150 * 224 = 33600 bytes, and the 4 bytes after it act as a guard.
    for (std::uint32_t i = 0; i < 33604; ++i) store_u8(ram, dst + i, 0xEE);
    call(func_800277DC, dst, 0x12345);
    const auto& c = doubles.calls();
    EXPECT_EQ(c[0].a[0], 161u);
    // The picture number is cut to 16 bits, so 0x12345 arrives as 0x2345.
    EXPECT_EQ(c[0].a[1], 0x2345u);
    EXPECT_EQ(c[0].a[2], 24u);
    EXPECT_EQ(c[1].a[0], 159u);
    EXPECT_EQ(c[1].a[1], 0x4321u);
    // The source is unpacked behind the output in the caller's own buffer, at width * height. That
    // buffer must hold 67200 bytes more than width * height.
    EXPECT_EQ(c[1].a[2], dst + 300 * 224);
    EXPECT_EQ(c[1].a[3], 67200u);
    // The header address from the first call is handed on last, after its halfword has been read
    // for the unpacking.
    EXPECT_EQ(c[2].a[0], 0x80300000u);
    // Output rows are 150 bytes for a width of 300, and each byte is every second source byte
    // halved. Row 100, column 77 reads source column 154, so 86 becomes 43.
    for (auto [r, x] : {std::pair{0u, 0u}, {0u, 149u}, {1u, 0u}, {223u, 149u}, {100u, 77u}})
        EXPECT_EQ(load_u8(ram, dst + r * 150 + x), src(r, 2 * x) >> 1) << r << "," << x;
    // The byte right after the last output row must keep its marker, so the loop stops at 224
    // rows.
    EXPECT_EQ(load_u8(ram, dst + 33600), 0xEEu);
}

TEST_F(PictureTest, ScaledPicture) {
    const std::uint32_t dst = 0x80100000u;
    store_u32(ram, 0x8001A1B0u, 200);
    store_u32(ram, 0x8001A1B4u, 300);
    store_u8(ram, dst + 60000, 0xEE);
    call(func_800277DC, dst, 3);
    // With a width other than 300, rows keep their full width, so the unpacked source starts at
    // 200 * 300 = 60000.
    EXPECT_EQ(doubles.calls()[1].a[2], dst + 60000);
    for (auto [r, x] : {std::pair{0u, 0u}, {1u, 1u}, {2u, 3u}, {299u, 199u}, {150u, 100u}}) {
        // The row scale is 224 / 300 and the column scale 300 / 200, both cut down to whole
        // numbers. Row 2, column 3 gives 1.49 and 4.5, so the source is row 1, column 4. Single
        // precision is kept so that rounding agrees with the code under test.
        const std::uint32_t sr = static_cast<std::uint32_t>(static_cast<float>(r) * 0.74666667f);
        const std::uint32_t sx = static_cast<std::uint32_t>(static_cast<float>(x) * 1.5f);
        EXPECT_EQ(load_u8(ram, dst + r * 200 + x), src(sr, sx) >> 1) << r << "," << x;
    }
    // Checks the last output byte with fixed numbers, independent of the float steps above. Row
    // 299 scales to 223.25 and column 199 to 298.5, both still inside the 224 by 300 source.
    EXPECT_EQ(load_u8(ram, dst + 299 * 200 + 199), src(223, 298) >> 1);
}

// ---------------------------------------------------------------------------------------
// Set-up and tear-down

TEST_F(ModesTest, DataSignature) {
    stub_reports();
    const struct {
        std::vector<std::uint32_t> words;
        std::size_t reports;
    } cases[] = {{{1, 2, 3, 4, 5, 6}, 0}, {{1, 2, 3, 9, 5, 6}, 1}, {{0, 0, 0, 0, 0, 0}, 1}, {{1, 2, 3, 4, 5, 7}, 1}};
    // The recorded reports are not cleared between cases, so the expected count is a running
    // total.
    std::size_t total = 0;
    for (const auto& c : cases) {
        ram.put_words(0x800BF658u, c.words);
        call(func_8002A4CC);
        total += c.reports;
        // A mismatch gives one report however many words differ: six wrong words count the same as
        // one.
        EXPECT_EQ(reports().size(), total);
    }
    EXPECT_EQ(reports(), (std::vector<std::uint32_t>{21, 21, 21}));
}

TEST_F(ModesTest, MarkingATreeSetsEveryBitButBit28) {
    // root -> (a -> (c), b)
    const std::uint32_t root = 0x80100000u, a = 0x80100100u, b = 0x80100200u, c = 0x80100300u;
    // Offset +8 leads to a node's first child and +0x14 to its next sibling, so b is reached
    // through a and not from the root.
    store_u32(ram, root + 8, a);
    store_u32(ram, a + 0x14, b);
    store_u32(ram, a + 8, c);
    store_u32(ram, root + 0x2C, 0);
    store_u32(ram, a + 0x2C, 0x10000000u);
    store_u32(ram, b + 0x2C, 0x12);
    store_u32(ram, c + 0x2C, 0);
    call(func_8002A480, root);
    // The word is combined with 0xEFFFFFFF by setting bits, so bit 28 keeps what it had. Node a
    // had it set and ends as 0xFFFFFFFF, while the others end without it.
    EXPECT_EQ(load_u32(ram, root + 0x2C), 0xEFFFFFFFu);
    EXPECT_EQ(load_u32(ram, a + 0x2C), 0xFFFFFFFFu);
    EXPECT_EQ(load_u32(ram, b + 0x2C), 0xEFFFFFFFu);
    EXPECT_EQ(load_u32(ram, c + 0x2C), 0xEFFFFFFFu);
}

TEST_F(ModesTest, InitialisationTakesTheModuleIdOnlyWhenUnset) {
    stub_all(doubles, {MODES_S(func_8007FEE0), MODES_S(func_8007A2C0), MODES_S(func_8009C08C), MODES_S(func_8007D2D0),
                       MODES_S(func_8007E550), MODES_S(func_8004214C), MODES_S(func_8002E540), MODES_S(func_8003F7AC),
                       MODES_S(func_800F8560), MODES_S(func_800F856C), MODES_S(func_800F6D10), MODES_S(func_800401A4),
                       MODES_S(func_8007A8A0), MODES_S(func_80094E50), MODES_S(func_80094EA4)});
    // The id call returns more than a byte, and just the low byte 0xA2 of 0x1A2 is kept.
    TARVO_REPLACE(doubles, func_80077E90, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x1A2); });
    // The value 0xFF marks an id that has not been set, and it is what makes initialisation ask
    // for one.
    store_u8(ram, kModuleId, 0xFF);
    call(func_8002A57C);
    EXPECT_EQ(load_u8(ram, kModuleId), 0xA2u);
    EXPECT_EQ(load_u32(ram, kGameMode), 1u);
    const std::vector<std::string> order = {"func_80077E90", "func_8007FEE0", "func_8007A2C0", "func_8009C08C", "func_8007D2D0",
                                            "func_8007E550", "func_8004214C", "func_8002E540", "func_8003F7AC", "func_800F8560",
                                            "func_800F856C", "func_800F6D10", "func_800401A4", "func_8007A8A0", "func_80094E50",
                                            "func_80094EA4"};
    EXPECT_EQ(doubles.call_names(), order);
    EXPECT_EQ(calls_of("func_800F8560")[0].a[0], 1u);
    EXPECT_EQ(calls_of("func_800F856C")[0].a[0], 1u);
    // The id is now 0xA2, so a second run must keep it. The call count below stays at 1.
    call(func_8002A57C);
    EXPECT_EQ(doubles.count("func_80077E90"), 1u);
}

TEST_F(ModesTest, EnterPlayRequestsPlayThenTheModeItWasEnteredIn) {
    std::vector<std::uint32_t> req;
    TARVO_REPLACE(doubles, func_8003F648, [&](std::uint8_t*, cpu_context* c) { req.push_back(reg_u32(c, a0)); });
    stub_all(doubles, {MODES_S(func_80000B30), MODES_S(func_800401E8), MODES_S(func_8003CA70), MODES_S(func_800A24B8),
                       MODES_S(func_8003F914), MODES_S(func_8003F828), MODES_S(func_8007DE20), MODES_S(func_8002A774)});
    // A result of 0 here goes with no call to func_8003F914, which is checked below.
    TARVO_REPLACE(doubles, func_8003F920, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    // This value must be handed back to func_8003F828, so what was read on entry is put in place
    // again.
    TARVO_REPLACE(doubles, func_8003F81C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x77); });
    store_u32(ram, kGameMode, 3);
    call(func_80029F30);
    // The mode in force on entry is read before mode 5 is requested, so the second request can
    // return to it.
    EXPECT_EQ(req, (std::vector<std::uint32_t>{5, 3}));
    EXPECT_EQ(calls_of("func_8003F828")[0].a[0], 0x77u);
    EXPECT_EQ(calls_of("func_8003F914").size(), 0u);
    EXPECT_EQ(calls_of("func_8007DE20")[0].a[0], 1u);
}

TEST_F(ModesTest, KeyedListsLookupAndUnlink) {
    // Third list: e1 -> e2 -> e3 with keys 1, 2, 1.
    const std::uint32_t hdr = 0x800E19C8u, e1 = 0x80100000u, e2 = 0x80100040u, e3 = 0x80100080u;
    // Writes one list element: next and previous links, the owning header, the value at +0x0C and
    // the key byte at +0x10. The owner must be filled in, so that an element belongs to the list
    // it is unlinked from.
    auto elem = [&](std::uint32_t e, std::uint32_t next, std::uint32_t prev, std::uint8_t key, std::uint32_t value) {
        store_u32(ram, e, next);
        store_u32(ram, e + 4, prev);
        store_u32(ram, e + 8, hdr);
        store_u32(ram, e + 0xC, value);
        store_u8(ram, e + 0x10, key);
    };
    elem(e1, e2, 0, 1, 0x111);
    elem(e2, e3, e1, 2, 0x222);
    elem(e3, 0, e2, 1, 0x333);
    // The header holds the first element, the last element and the count.
    ram.put_words(hdr, {e1, e3, 3});
    EXPECT_EQ(call(func_8002C4B0, 0), 0x111u);
    // Lookup goes by position, not by key, and returns the element's value. A position equal to
    // the count gives 0.
    EXPECT_EQ(call(func_8002C4B0, 2), 0x333u);
    EXPECT_EQ(call(func_8002C4B0, 3), 0u);
    // Cut to a byte, 0x101 is key 1, which matches both e1 and e3. Both ends of the list are
    // removed in one call, leaving e2 as first and last with no links.
    call(func_8002C4EC, 0x101);  // the key is a byte
    EXPECT_EQ(load_u32(ram, hdr), e2);
    EXPECT_EQ(load_u32(ram, hdr + 4), e2);
    EXPECT_EQ(load_u32(ram, hdr + 8), 1u);
    EXPECT_EQ(load_u32(ram, e2), 0u);
    EXPECT_EQ(load_u32(ram, e2 + 4), 0u);
    EXPECT_EQ(call(func_8002C4B0, 0), 0x222u);
    // Clearing empties all three headers and the word after them.
    ram.put_words(0x800E19B0u, std::vector<std::uint32_t>(9, 0x5A5A5A5Au));
    call(func_8002C3E0);
    for (std::uint32_t i = 0; i < 36; i += 4) EXPECT_EQ(load_u32(ram, 0x800E19B0u + i), 0u) << i;
}

TEST_F(ModesTest, ObjectNodeSearchIsDepthFirst) {
    // tree -> (g -> (x: key 5), y: key 5)
    const std::uint32_t tree = 0x80100000u, g = 0x80100100u, x = 0x80100200u, y = 0x80100300u;
    store_u32(ram, tree + 8, g);
    // Node x is a child of g and y is its sibling, so a depth-first search meets x first.
    store_u32(ram, g + 0x14, y);
    store_u32(ram, g + 8, x);
    // Builds a type 2 node with the pointers the search follows: node +4 to the object, object +4
    // to its descriptor, and the key at +4 of that descriptor.
    auto object_node = [&](std::uint32_t n, std::uint32_t key) {
        store_u32(ram, n, 2);
        store_u32(ram, n + 4, n + 0x40);
        store_u32(ram, n + 0x44, n + 0x60);
        store_u32(ram, n + 0x64, key);
    };
    object_node(x, 5);
    object_node(y, 5);
    EXPECT_EQ(call(func_8002C42C, 5, tree), x);
    EXPECT_EQ(call(func_8002C42C, 6, tree), 0u);
    // The key and pointers of x stay in place, so y is found next because the type word is
    // checked.
    store_u32(ram, x, 1);  // no longer an object node
    EXPECT_EQ(call(func_8002C42C, 5, tree), y);
}

class WorldResetTest : public ModesTest {
protected:
    // The entry leads to the focus node through its word at +4, while the second node has its own
    // pointer at 0x800E1E08.
    const std::uint32_t entry = 0x80100000u, focus = 0x80100100u, second = 0x80100200u;
    // Builds two nodes with distinct fill values, so that swapped snapshots would be noticed. The
    // flag bytes and words that the reset should clear start out non-zero.
    void SetUp() override {
        stub_all(doubles, {MODES_S(func_80040A1C), MODES_S(func_8002A480), MODES_S(func_8002CA30), MODES_S(func_8007DE20),
                           MODES_S(func_8002C0EC), MODES_S(func_8007A53C), MODES_S(func_8002A348), MODES_S(func_80092930),
                           MODES_S(func_8002909C), MODES_S(func_800A5780)});
        TARVO_REPLACE(doubles, func_8002B358, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x5151); });
        // The snapshot source of a node: 88 bytes behind (first record of its object) + 0x18.
        TARVO_REPLACE(doubles, func_8007DD10, [](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), 50u);
            // Moving the returned address by 0x1000 shows that the snapshot is copied from the
            // function's result and not from the address passed to it.
            set_ret(c, reg_u32(c, a0) + 0x1000);
        });
        store_u32(ram, 0x800E1DF0u, entry);
        store_u32(ram, entry + 4, focus);
        // Makes a node whose object leads to a first record and a descriptor, and fills the 88
        // source bytes with increasing words.
        auto node = [&](std::uint32_t n, std::uint32_t first, std::uint32_t fill) {
            store_u32(ram, n + 4, n + 0x40);
            store_u32(ram, n + 0x40, first);
            store_u32(ram, n + 0x44, n + 0x80);
            for (std::uint32_t i = 0; i < 88; i += 4) store_u32(ram, first + 0x18 + 0x1000 + i, fill + i);
        };
        node(focus, 0x80110000u, 0xA000);
        node(second, 0x80120000u, 0xB000);
        store_u32(ram, 0x800E1BBCu, 77);
        store_u8(ram, 0x800E2832u, 1);
        store_u8(ram, 0x800E2834u, 1);
        store_u32(ram, 0x800F27A0u, 0x1234);
    }
};

TEST_F(WorldResetTest, LeavesTheWorldAndKeepsTheSnapshots) {
    store_u32(ram, kGameMode, 9);
    store_u8(ram, 0x800E2833u, 1);
    store_u32(ram, 0x800E1E08u, second);
    call(func_8002A0F0);
    EXPECT_EQ(load_u32(ram, 0x800E1BBCu), 0u);
    EXPECT_EQ(load_u8(ram, 0x800E2832u), 0u);
    EXPECT_EQ(load_u8(ram, 0x800E2834u), 0u);
    EXPECT_EQ(load_u8(ram, 0x800E2833u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800F27A0u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800E1E14u), 0xA000u);
    // The word at +84 is the last of the 88 bytes, so a copy that stops short fails here. The
    // second snapshot follows directly, 0x58 bytes after the first.
    EXPECT_EQ(load_u32(ram, 0x800E1E14u + 84), 0xA000u + 84);
    EXPECT_EQ(load_u32(ram, 0x800E1E6Cu), 0xB000u);
    EXPECT_EQ(load_u32(ram, 0x800E1E6Cu + 84), 0xB000u + 84);
    EXPECT_EQ(calls_of("func_8002A480")[0].a[0], 0x800E1A80u);
    EXPECT_EQ(calls_of("func_8002A348").size(), 1u);
    EXPECT_EQ(calls_of("func_8002909C")[0].a[0], focus);
    EXPECT_EQ(calls_of("func_800A5780").size(), 0u);
}

TEST_F(WorldResetTest, NoSecondNodeMeansNoSecondSnapshot) {
    store_u32(ram, kGameMode, 7);
    store_u8(ram, 0x800E2833u, 1);
    store_u8(ram, focus + 0x80 + 0x1D, 1);  // the descriptor's byte +0x1D
    store_u8(ram, 0x800BF6A4u, 1);
    store_u32(ram, 0x800F1888u, 0x66);
    // The flag byte is set but the node pointer is not, and this marker shows that no second copy
    // is made from a null node.
    store_u32(ram, 0x800E1E6Cu, 0x5A5A5A5Au);
    call(func_8002A0F0);
    EXPECT_EQ(load_u32(ram, 0x800E1E14u), 0xA000u);
    EXPECT_EQ(load_u32(ram, 0x800E1E6Cu), 0x5A5A5A5Au);
    EXPECT_EQ(calls_of("func_8002A348").size(), 0u);
    EXPECT_EQ(calls_of("func_8007DE20")[0].a[0], 32u);
    const auto rec = calls_of("func_800A5780");
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].a[0], 0xFFFFFFFFu);
    EXPECT_EQ(rec[0].a[1], 0x66u);
    // The third argument is the result of func_8002B358, passed on unchanged.
    EXPECT_EQ(rec[0].a[2], 0x5151u);
}

// Modes 3 and 5 keep the world: the calls seen in the full reset are absent and the word at
// 0x800F27A0 keeps its value. The call to func_8002909C still happens once per run.
TEST_F(WorldResetTest, PlayModesKeepTheWorld) {
    for (std::uint32_t m : {3u, 5u}) {
        store_u32(ram, kGameMode, m);
        call(func_8002A0F0);
    }
    EXPECT_EQ(calls_of("func_8002A348").size(), 0u);
    EXPECT_EQ(calls_of("func_80092930").size(), 0u);
    EXPECT_EQ(calls_of("func_8002909C").size(), 2u);
    EXPECT_EQ(load_u32(ram, 0x800F27A0u), 0x1234u);
}

TEST_F(ModesTest, WorldSetUpPassesTheSceneHalfwords) {
    stub_all(doubles, {MODES_S(func_8009C540), MODES_S(func_80084C18), MODES_S(func_80000B30), MODES_S(func_80029FF0),
                       MODES_S(func_80000B64), MODES_S(func_8007FF34), MODES_S(func_80086420), MODES_S(func_800B2E8C), MODES_S(func_800A5AF8), MODES_S(func_8002B344), MODES_S(func_800A5780),
                       MODES_S(func_8007A4EC), MODES_S(func_8003733C), MODES_S(func_8007A53C), MODES_S(func_8007838C)});
    std::uint32_t stack_word = 0;
    // The fifth argument must be read during the call, since the caller's stack frame is gone once
    // it returns.
    TARVO_REPLACE(doubles, func_800838C0, [&](std::uint8_t* r, cpu_context* c) { stack_word = load_u32(r, reg_u32(c, sp) + 0x10); });
    // Halfwords with the top bit set test the sign extension: 0xFFFF must arrive as 0xFFFFFFFF and
    // 0x8005 as 0xFFFF8005, in a register and on the stack alike.
    store_u16(ram, 0x800F2540u, 0xFFFF);
    store_u16(ram, 0x800DFD64u, 2);
    store_u16(ram, 0x800DD05Cu, 3);
    store_u16(ram, 0x800F07A0u, 4);
    store_u16(ram, 0x800DFE5Cu, 0x8005);
    store_u16(ram, 0x800E3080u, 6);
    store_u16(ram, 0x800DD1CCu, 9);
    store_u32(ram, kGameMode, 5);
    store_u8(ram, 0x800BF6A4u, 1);
    store_u32(ram, 0x800EB848u, 0x4242);
    store_u32(ram, 0x800BF6A0u, 1);
    call(func_8002A774);
    const auto s = calls_of("func_800838C0")[0];
    EXPECT_EQ(s.a[0], 0xFFFFFFFFu);
    EXPECT_EQ(s.a[3], 4u);
    EXPECT_EQ(stack_word, 0xFFFF8005u);
    EXPECT_EQ(calls_of("func_800B2E8C")[0].a[3], 9u);
    EXPECT_EQ(calls_of("func_8002B344")[0].a[0], 0x4242u);
    EXPECT_EQ(calls_of("func_800A5780")[0].a[2], 0x4242u);
    // Two code addresses are stored as plain words, so these numbers must change if the functions
    // they lead to move.
    EXPECT_EQ(load_u32(ram, 0x800DFE4Cu), 0x80067B08u);
    EXPECT_EQ(load_u32(ram, 0x800DFE50u), 0x80068D50u);
    // The word was set to 1 before the call, so the set-up has to clear it.
    EXPECT_EQ(load_u32(ram, 0x800BF6A0u), 0u);
    EXPECT_EQ(doubles.count("func_8007838C"), 2u);
    EXPECT_EQ(doubles.calls()[0].name, "func_8009C540");
}

}  // namespace
