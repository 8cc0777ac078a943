// The frame clock: timer creation, the frame period, the reset, the per-frame delta and step
// in the measured, fixed and recorded timing modes, the cyclic counters, pause and resume.
#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// Guest RAM addresses the tests read and write directly. The words from kCounters up to kStep are
// fifteen counters, (0x800E1C0C - 0x800E1BD0) / 4 = 15, so index 14 is the last one before the
// step.
constexpr std::uint32_t kTimerId = 0x800E1BC0u, kCount = 0x800E1BBCu, kTime = 0x800E1BC4u, kDelta = 0x800E1BC8u,
                        kCounters = 0x800E1BD0u, kStep = 0x800E1C0Cu, kPause = 0x800E1C10u, kPeriod = 0x800E1C14u;

// Drives the clock with its timer and timing mode under test control. A frame call leaves two
// results: kDelta holds the raw difference, while kStep holds the value after clamping, and kTime
// moves with the raw one.
class FrameClockTest : public ModesTest {
protected:
    // The doubles read these members at call time, so a test changes the next frame by assigning
    // to them, without installing the doubles again.
    std::uint32_t timer_value = 0, timing_mode = 0, recorded = 0;
    void SetUp() override {
        store_u16(ram, kTimerId, 7);
        // The timer answers through a pointer with a pair of words. The value goes in the first
        // and the second is zeroed, the same layout that func_800A31B4 is checked for on resume.
        TARVO_REPLACE(doubles, func_800A32A0, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 7u);
            store_u32(r, reg_u32(c, a1), timer_value);
            store_u32(r, reg_u32(c, a1) + 4, 0);
        });
        TARVO_REPLACE(doubles, func_80096980, [this](std::uint8_t*, cpu_context* c) { set_ret(c, timing_mode); });
        TARVO_REPLACE(doubles, func_80096A8C, [this](std::uint8_t*, cpu_context* c) { set_ret(c, recorded); });
    }
};

// Runs in mode 0, the fixture's default, where the step comes from the timer and is held within 16
// to 133.
TEST_F(FrameClockTest, MeasuredDeltaIsClampedIntoTheStep) {
    const struct {
        std::uint32_t before, now, delta, step;
    } cases[] = {{1000, 1005, 5, 16}, {1000, 1500, 500, 133}, {1000, 1040, 40, 40}, {1000, 990, 10, 16},
                 {0xFFFFFFF0u, 0x10, 0xFFFFFFE0u, 133}};
    // The delta is the larger reading minus the smaller as unsigned words, so 1000 to 990 gives
    // 10. A timer that wraps is not seen as a short interval: 0xFFFFFFF0 to 0x10 gives 0xFFFFFFE0,
    // and the step is clamped to 133.
    for (const auto& c : cases) {
        store_u32(ram, kTime, c.before);
        timer_value = c.now;
        call(func_80040B10);
        EXPECT_EQ(load_u32(ram, kDelta), c.delta) << c.now;
        EXPECT_EQ(load_u32(ram, kStep), c.step) << c.now;
        EXPECT_EQ(load_u32(ram, kTime), c.now);
    }
}

TEST_F(FrameClockTest, FixedAndRecordedModesDoNotReadTheTimer) {
    const struct {
        std::uint32_t mode, recorded, delta, step;
    } cases[] = {{1, 0, 50, 50}, {3, 0, 50, 50}, {4, 90, 90, 90}, {4, 2, 2, 16}};
    for (const auto& c : cases) {
        // This inner set replaces the fixture's doubles for one case and keeps its own call
        // record, so the zero count below covers just this frame.
        Doubles d;
        TARVO_REPLACE(d, func_80096980, [&](std::uint8_t*, cpu_context* x) { set_ret(x, c.mode); });
        TARVO_REPLACE(d, func_80096A8C, [&](std::uint8_t*, cpu_context* x) { set_ret(x, c.recorded); });
        TARVO_REPLACE(d, func_800A32A0);
        store_u32(ram, kTime, 100);
        call(func_80040B10);
        EXPECT_EQ(load_u32(ram, kDelta), c.delta);
        EXPECT_EQ(load_u32(ram, kStep), c.step);
        // The clock advances by the raw delta and not by the clamped step: the recorded value 2
        // moves it from 100 to 102 although the step is raised to 16.
        EXPECT_EQ(load_u32(ram, kTime), 100 + c.delta);
        EXPECT_EQ(d.count("func_800A32A0"), 0u);
    }
}

TEST_F(FrameClockTest, CyclicCountersWrapAtTheirPeriods) {
    stub_all(doubles, {MODES_S(func_800A348C), MODES_S(func_800A2EBC)});
    store_u32(ram, kCounters + 8, 99);
    call(func_80040A1C);
    EXPECT_EQ(load_u32(ram, kCount), 1u);
    EXPECT_EQ(load_u32(ram, 0x800E1BCCu), 1u);
    // Counter i has period i + 1, so after six frames it holds 6 mod (i + 1): index 3 gives 6 mod
    // 4 = 2, and index 14 has not wrapped yet and shows 6. The frame count reads 7 because the
    // reset starts it at 1.
    for (int f = 0; f < 6; ++f) call(func_80040B10);
    EXPECT_EQ(load_u32(ram, kCount), 7u);
    EXPECT_EQ(load_u32(ram, kCounters + 4 * 0), 0u);
    EXPECT_EQ(load_u32(ram, kCounters + 4 * 1), 0u);  // period 2
    EXPECT_EQ(load_u32(ram, kCounters + 4 * 2), 0u);  // period 3
    EXPECT_EQ(load_u32(ram, kCounters + 4 * 3), 2u);  // period 4
    EXPECT_EQ(load_u32(ram, kCounters + 4 * 5), 0u);  // period 6
    EXPECT_EQ(load_u32(ram, kCounters + 4 * 14), 6u);
}

TEST_F(FrameClockTest, ResetStartsTheTimerAndTakesTheStepFromTheMode) {
    stub_all(doubles, {MODES_S(func_800A348C), MODES_S(func_800A2EBC)});
    timer_value = 777;
    // A delta left over from before the reset. In the measured mode the reset clamps this old
    // value, so 200 becomes the step of 133.
    store_u32(ram, kDelta, 200);
    store_u32(ram, kTime, 55);
    call(func_80040A1C);
    EXPECT_EQ(doubles.call_names(),
              (std::vector<std::string>{"func_800A348C", "func_800A2EBC", "func_800A32A0", "func_800A32A0", "func_80096980"}));
    EXPECT_EQ(calls_of("func_800A348C")[0].a[0], 7u);
    EXPECT_EQ(calls_of("func_800A2EBC")[0].a[0], 7u);
    EXPECT_EQ(load_u32(ram, kTime), 777u);
    EXPECT_EQ(load_u32(ram, kPause), 55u);  // saved before the clock takes the timer's value
    EXPECT_EQ(load_u32(ram, kStep), 133u);
    timing_mode = 3;
    call(func_80040A1C);
    // In fixed mode 3 the clock restarts from zero even though the timer double still answers 777,
    // and the step is the fixed 50.
    EXPECT_EQ(load_u32(ram, kTime), 0u);
    EXPECT_EQ(load_u32(ram, kStep), 50u);
}

TEST_F(FrameClockTest, PauseAndResumeKeepTheClock) {
    stub_all(doubles, {MODES_S(func_800A2EBC), MODES_S(func_800A300C)});
    TARVO_REPLACE(doubles, func_800A31B4, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 7u);
        EXPECT_EQ(load_u32(r, reg_u32(c, a1)), 4321u);
        EXPECT_EQ(load_u32(r, reg_u32(c, a1) + 4), 0u);
    });
    store_u32(ram, kTime, 4321);
    call(func_80040C34);
    EXPECT_EQ(load_u32(ram, kPause), 4321u);
    // Moves the clock after the pause, so that getting 4321 back proves resume restores the saved
    // word and does not just leave the clock alone.
    store_u32(ram, kTime, 9999);
    call(func_80040C68);
    EXPECT_EQ(load_u32(ram, kTime), 4321u);
    EXPECT_EQ(doubles.count("func_800A31B4"), 1u);
    EXPECT_EQ(calls_of("func_800A2EBC")[0].a[0], 7u);
    call(func_80040AEC);
    EXPECT_EQ(calls_of("func_800A300C")[0].a[0], 7u);
}

// Uses the plain ModesTest fixture, because FrameClockTest would already have stored a timer id.
TEST_F(ModesTest, TimerCreationAndFramePeriod) {
    TARVO_REPLACE(doubles, func_800A2C7C);
    TARVO_REPLACE(doubles, func_800A2D50, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0u);
        // The id is kept as a halfword, so 0x10005 is stored as 5.
        set_ret(c, 0x10005);
    });
    // A nonzero value is left in a0 so that the zero seen by func_800A2D50 must have been put
    // there by the routine itself.
    set_reg(&ctx, a0, 0x55);
    call_checked(func_80040980, ram, &ctx);
    EXPECT_EQ(load_u16(ram, kTimerId), 5u);
    store_u32(ram, 0x80000300u, 1);
    EXPECT_EQ(call(func_800409AC), 1u);
    // The period is a float in seconds: these bits are 1/60, and 0x3CA3D70A below is 1/50. The
    // word at 0x80000300 selects between them, and the return value is 1 or 0 to match.
    EXPECT_EQ(load_u32(ram, kPeriod), 0x3C888889u);
    store_u32(ram, 0x80000300u, 0);
    EXPECT_EQ(call(func_800409AC), 0u);
    EXPECT_EQ(load_u32(ram, kPeriod), 0x3CA3D70Au);
}

}  // namespace
