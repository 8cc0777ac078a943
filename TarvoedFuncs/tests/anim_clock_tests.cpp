// Animation playback clock: clock steps in time and step mode, held clocks, the end of a clip,
// one-frame clips, clip requests with and without the phase carried over, and the accessors.
#include <unistd.h>

#include <cstdio>

#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

// Drives the animation clock, the clip requests and the full update on a hand-built object in
// emulated RAM, with their callees replaced by logging doubles. Data is reached through a chain:
// the object's word +4 gives the holder, the holder gives the state, state +4 gives the clip, and
// the clip gives its data, whose first halfword is the frame count. AnimClockTest builds that
// chain. ClipRequestTest replaces the full update func_80036B88 to see how it is called, while
// FullUpdateTest runs it for real and replaces what it calls.
constexpr std::uint32_t kGameTime = 0x800E1BC4u, kPauseTime = 0x800E1C10u, kFrameStamp = 0x800EB84Cu,
                        kStepMode = 0x800BF6F0u, kRandomStream = 0x800EBB8Cu;

class AnimClockTest : public AnimTest {
protected:
    const std::uint32_t object = 0x80100000u, holder = 0x80100020u, state = 0x80100100u, clip = 0x80100200u,
                        data = 0x80100300u, table = 0x80100400u, clip2 = 0x80100500u, data2 = 0x80100600u;
    // The doubles read both members at the time of the call, so a test can change them between
    // steps. A successor of 0 means none; the frame record starts nonzero so that a pending hook
    // can fire.
    std::uint32_t successor = 0, frame_record = 0x80170000u;

    void SetUp() override {
        store_u32(ram, object + 4, holder);
        store_u32(ram, holder, state);
        store_u32(ram, state + 4, clip);
        store_u32(ram, clip, data);
        store_u32(ram, clip2, data2);
        store_u32(ram, kFrameStamp, 77);
        TARVO_REPLACE(doubles, func_8002C75C, [this](std::uint8_t*, cpu_context* c) {
            // Checked on every lookup: the successor must be asked for the current clip, not for
            // the pending one.
            EXPECT_EQ(reg_u32(c, a0), clip);
            set_ret(c, successor);
        });
        TARVO_REPLACE(doubles, func_8003B154, [this](std::uint8_t*, cpu_context* c) { set_ret(c, frame_record); });
        TARVO_REPLACE(doubles, func_80029BE0);
    }
    void clip_of(std::uint16_t frames, std::uint8_t fps) {
        store_u16(ram, data, frames);
        store_u8(ram, state + 0xCE, fps);
        // Nonzero marks the clock as already running. A test of a held clock must set this word to
        // 0 after calling clip_of, or the call puts it back to 1.
        store_u32(ram, state + 0xD8, 1);  // clocked before
    }
    // Sets the game time, the time at which the clip started and the frame now shown. The clock
    // derives the new frame from the first two and compares it with the third.
    void at(std::uint32_t time, std::uint32_t start, std::uint16_t frame) {
        store_u32(ram, kGameTime, time);
        store_u32(ram, state + 0xB4, start);
        store_u16(ram, state + 0x74, frame);
    }
    std::uint16_t frame() const { return load_u16(ram, state + 0x74); }
    std::uint8_t byte(std::uint32_t off) const { return load_u8(ram, state + off); }
    std::uint32_t word(std::uint32_t off) const { return load_u32(ram, state + off); }
};

// The frame is (time - start) x rate / 1000, rounded down: 100 ms at 30 gives 3, and 1333 ms gives
// 39. At 1334 ms the result is exactly 40, which equals the frame count and marks the last frame
// with no overrun. At 2000 ms the result of 60 is cut to 40, and the time beyond 40 x 1000 / 30 =
// 1333 is kept as overrun, 667.
TEST_F(AnimClockTest, ClockStepTakesTheFrameFromTheTime) {
    const struct {
        std::uint32_t time, start;
        std::uint16_t frames;
        std::uint16_t want;
        std::uint32_t overrun;
        bool last;
    } cases[] = {
        {1000, 0, 40, 30, 0, false},
        {1000, 900, 40, 3, 0, false},
        {2000, 0, 40, 40, 2000 - 1333, true},  // past the end: the last frame and the time beyond it
        {1333, 0, 40, 39, 0, false},
        {1334, 0, 40, 40, 0, true},
    };
    for (const auto& c : cases) {
        clip_of(c.frames, 30);
        at(c.time, c.start, 0);
        // The third row leaves this flag set; clearing it gives every row the same start.
        store_u8(ram, state + 0x8F, 0);
        EXPECT_EQ(call(func_80036930, object), 1u);
        EXPECT_EQ(frame(), c.want) << c.time;
        EXPECT_EQ(word(0xB8), c.overrun) << c.time;
        EXPECT_EQ(byte(0x8F), c.last ? 1 : 0) << c.time;
        EXPECT_EQ(byte(0xE9), 0);
        EXPECT_EQ(word(0xD8), 77u);
    }
}

// By time alone, 50000 ms at 30 frames a second would be far past the end of a 40-frame clip.
// Stepping 8, 9, 10, 11 therefore shows that the elapsed time is ignored.
TEST_F(AnimClockTest, StepModeAdvancesOneFramePerUpdateWhateverTheTime) {
    store_u32(ram, kStepMode, 1);
    clip_of(40, 30);
    at(50000, 0, 7);
    for (std::uint16_t want = 8; want < 12; ++want) {
        store_u32(ram, kGameTime, 50000u + 999u * want);
        call(func_80036930, object);
        EXPECT_EQ(frame(), want);
    }
}

TEST_F(AnimClockTest, AHeldClockResumesWithoutAJump) {
    clip_of(400, 30);
    // Zero here means the clock was held, so the step must first repair the start time. The held
    // span is 1000 - 800 = 200, which moves the start from 100 to 300.
    store_u32(ram, state + 0xD8, 0);
    store_u32(ram, kPauseTime, 800);
    at(1000, 100, 0);
    store_u16(ram, state + 0xCC, 5);
    call(func_80036930, object);
    EXPECT_EQ(word(0xB4), 300u) << "the start moves by the held span";
    EXPECT_EQ(word(0xBC), 1000u);
    EXPECT_EQ(frame(), 21) << "(1000 - 300) x 30 / 1000";
    EXPECT_EQ(load_u16(ram, state + 0xCC), 6);
    // The first step has stamped +0xD8, so this second one tests two things at once: the counter
    // at +0xCC stops at 0xFFFF instead of wrapping to 0, and the start time stays put.
    store_u16(ram, state + 0xCC, 0xFFFF);
    call(func_80036930, object);
    EXPECT_EQ(load_u16(ram, state + 0xCC), 0xFFFF) << "saturates";
    EXPECT_EQ(word(0xB4), 300u) << "a clocked state is not moved again";
}

// At 5000 ms the clock computes 150 and cuts it to 10 in each row, so the rows differ only in what
// may follow. Either a remaining loop or a successor is enough to keep the end mark at +0x8E
// clear.
TEST_F(AnimClockTest, EndOfClipIsMarkedOnlyWithoutLoopsAndSuccessor) {
    const struct {
        std::uint8_t loops;
        std::uint32_t successor;
        bool ended;
    } cases[] = {{0, 0, true}, {1, 0, false}, {0, 0x80100700u, false}};
    for (const auto& c : cases) {
        clip_of(10, 30);
        at(5000, 0, 3);
        store_u8(ram, state + 0x76, c.loops);
        store_u8(ram, state + 0x8E, 0);
        successor = c.successor;
        call(func_80036930, object);
        EXPECT_EQ(frame(), 10);
        EXPECT_EQ(byte(0x8E), c.ended ? 1 : 0) << int(c.loops) << " " << c.successor;
    }
}

// The clip's only frame change would be from 0 back to 0, so the first step just leaves the hook
// pending in +0xC3. The next step finds it pending and calls the hook with the object and the
// halfword at +0xC0, here 9, after looking up a frame record in the clip data.
TEST_F(AnimClockTest, AOneFrameClipThatFollowsItselfLoopsOnFrameZeroWithTheHookPending) {
    clip_of(1, 30);
    successor = clip;
    at(5000, 0, 0);
    store_u16(ram, state + 0xC0, 9);
    call(func_80036930, object);
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(byte(0xC3), 1);
    EXPECT_TRUE(calls_of("func_80029BE0").empty());
    call(func_80036930, object);
    const auto hooks = calls_of("func_80029BE0");
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0].a[0], object);
    EXPECT_EQ(hooks[0].a[1], 9u);
    EXPECT_EQ(calls_of("func_8003B154").at(0).a[0], data);
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(byte(0xC3), 1) << "still pending";
    // Held on a single frame, the clip stays on its last frame.
    store_u8(ram, state + 0xC2, 1);
    call(func_80036930, object);
    EXPECT_EQ(frame(), 1);
}

// The pending mark at +0xC3 is set when the computed frame equals the one shown. The second step
// moves on, (200 x 30) / 1000 = 6, so the mark clears even though the missing record meant that no
// hook was called.
TEST_F(AnimClockTest, AFrameThatDidNotAdvanceKeepsTheHookPending) {
    clip_of(40, 30);
    at(100, 0, 3);  // (100 x 30) / 1000 = 3, the frame it already showed
    call(func_80036930, object);
    EXPECT_EQ(byte(0xC3), 1);
    frame_record = 0;
    at(200, 0, 3);
    call(func_80036930, object);
    EXPECT_TRUE(calls_of("func_80029BE0").empty()) << "no frame record: no hook";
    EXPECT_EQ(byte(0xC3), 0);
    EXPECT_EQ(frame(), 6);
}

// A zero rate leaves the frame alone and still returns 1. A clip without data returns 0, and a
// state without a clip returns 1, so callers cannot take 1 to mean that the frame moved. None of
// these paths may reach a callee.
TEST_F(AnimClockTest, ClockStepWithoutAClipOrRate) {
    clip_of(40, 0);
    at(1000, 0, 4);
    EXPECT_EQ(call(func_80036930, object), 1u);
    EXPECT_EQ(frame(), 4);
    store_u8(ram, state + 0xCE, 30);
    store_u32(ram, clip, 0);
    EXPECT_EQ(call(func_80036930, object), 0u);
    store_u32(ram, state + 4, 0);
    EXPECT_EQ(call(func_80036930, object), 1u);
    call(func_8003702C, object);
    EXPECT_EQ(frame(), 4);
    EXPECT_TRUE(doubles.calls().empty());
}

// If the last frame was already shown, the step begins again at frame 0 with the start set to now.
// If not, it shows frame 10 first and records the overrun, 5000 - 10 x 1000 / 30 = 4667. In both
// rows +0xC0 receives the frame shown before the step, 8, and the hold byte +0xC2 is cleared.
TEST_F(AnimClockTest, HooklessStepRestartsAfterTheLastFrameWasShown) {
    const struct {
        std::uint8_t was_last;
        std::uint16_t want;
        std::uint32_t start, overrun;
    } cases[] = {{1, 0, 5000, 0}, {0, 10, 0, 5000 - 333}};
    for (const auto& c : cases) {
        clip_of(10, 30);
        at(5000, 0, 8);
        store_u8(ram, state + 0x8F, c.was_last);
        store_u8(ram, state + 0xC2, 1);
        call(func_8003702C, object);
        EXPECT_EQ(frame(), c.want);
        EXPECT_EQ(word(0xB4), c.start);
        EXPECT_EQ(word(0xB8), c.overrun);
        EXPECT_EQ(byte(0x8F), c.want == 10 ? 1 : 0);
        EXPECT_EQ(load_u16(ram, state + 0xC0), 8);
        EXPECT_EQ(byte(0xC2), 0);
        EXPECT_EQ(word(0xBC), 5000u);
    }
    EXPECT_TRUE(doubles.calls().empty()) << "no hook and no successor test";
}

class ClipRequestTest : public AnimClockTest {
protected:
    // What the table lookup returns for a requested id, 0 meaning that the id is absent, and
    // whether the phase of the old clip is carried over.
    std::uint32_t found = 0x80100500u, phase = 0;
    void SetUp() override {
        AnimClockTest::SetUp();
        TARVO_REPLACE(doubles, func_8002C7BC, [this](std::uint8_t*, cpu_context* c) { set_ret(c, found); });
        TARVO_REPLACE(doubles, func_8002C7B4, [this](std::uint8_t*, cpu_context*c) { set_ret(c, phase); });
        TARVO_REPLACE(doubles, func_80036B88);
        TARVO_REPLACE(doubles, func_8002EFC8);
        // Replaces the random draw with half of its upper bound, so a draw from 0 to 39 always
        // gives 19.
        TARVO_REPLACE(doubles, func_8009C3AC, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a2) / 2); });
        store_u32(ram, state + 0x88, table);
        store_u32(ram, state + 0x08, 4);
        // The old clip has 20 frames and the new one 40, so a carried phase doubles the frame
        // number.
        clip_of(20, 30);
        store_u16(ram, data2, 40);
    }
};

// Id 4 is the current one, so a request for it is dropped before any callee runs unless the low
// byte of a2 is set. An id that the lookup does not find must leave the current id in place.
TEST_F(ClipRequestTest, TheCurrentIdDoesNothingUnlessRestarted) {
    EXPECT_EQ(call(func_800380E0, object, 4, 0x100, 0), 0u) << "only the low byte of a2 counts";
    EXPECT_TRUE(doubles.calls().empty());
    EXPECT_EQ(call(func_800380E0, object, 4, 1, 0), 1u);
    found = 0;
    EXPECT_EQ(call(func_800380E0, object, 5, 0, 0), 0u) << "an id the table lacks";
    EXPECT_EQ(word(0x08), 4u);
}

// Without a carried phase the new clip starts at frame 0 and at the present time. With it, the
// pending frame is old frame x new count / old count, 10 x 40 / 20 = 20, and the start is moved
// back by 20 x 1000 / 30 = 666 ms so that the clock agrees with that frame. Frame 20 would give
// 40, which is cut to 39, or 1300 ms. The shown frame and the overrun then stay as they were.
TEST_F(ClipRequestTest, ANewClipStartsNowOrCarriesThePhaseOver) {
    const struct {
        std::uint32_t phase;
        std::uint16_t old_frame;
        std::uint16_t want_frame, want_pending;
        std::uint32_t want_start;
        std::uint8_t last;
    } cases[] = {
        {0, 10, 0, 0, 9000, 0},
        {1, 10, 10, 20, 9000 - 666, 0},  // 10 of 20 frames: 20 of 40
        {1, 20, 20, 39, 9000 - 1300, 1}, // clamped to the last frame
    };
    for (const auto& c : cases) {
        phase = c.phase;
        at(9000, 1234, c.old_frame);
        store_u16(ram, state + 0x8C, 0);
        store_u32(ram, state + 0xB8, 55);
        // The log keeps growing over the rows, so its present length marks where this row's calls
        // begin.
        const std::size_t before = doubles.calls().size();
        EXPECT_EQ(call(func_800380E0, object, 6, 0, 1), 1u);
        EXPECT_EQ(frame(), c.want_frame);
        EXPECT_EQ(load_u16(ram, state + 0x8C), c.want_pending);
        EXPECT_EQ(word(0xB4), c.want_start) << c.phase << " " << c.old_frame;
        EXPECT_EQ(word(0xB8), c.phase ? 55u : 0u);
        EXPECT_EQ(word(0xBC), 9000u);
        EXPECT_EQ(load_u16(ram, state + 0xCC), 0xFFFF);
        EXPECT_EQ(word(0x88), found);
        EXPECT_EQ(word(0x08), 6u);
        EXPECT_EQ(byte(0xCF), 1);
        EXPECT_EQ(word(0x84), clip);
        EXPECT_EQ(byte(0x8F), c.last);
        const Call& update = doubles.calls().back();
        EXPECT_EQ(update.name, "func_80036B88");
        EXPECT_EQ(update.a[0], object);
        EXPECT_EQ(update.a[1], 0u);
        EXPECT_EQ(update.a[2], 1u);
        EXPECT_EQ(doubles.calls()[before].name, "func_8002C7BC");
        EXPECT_EQ(doubles.calls()[before].a[0], table);
        EXPECT_EQ(doubles.calls()[before].a[1], 6u);
        // The request has replaced the table and the current id; both go back so that the next row
        // again asks for a different clip.
        store_u32(ram, state + 0x88, table);
        store_u32(ram, state + 0x08, 4);
    }
}

// Frames above 39 are cut to 39, and a negative number asks for a random draw instead. The start
// time is set back to match the frame: frame 39 gives 10000 - 39 x 1000 / 30 = 8700. The last
// argument, 250, is taken off the time stored at +0xBC.
TEST_F(ClipRequestTest, StartAtAFrameClampsOrDrawsAtRandom) {
    store_u32(ram, kRandomStream, 3);
    const struct {
        std::int16_t asked;
        std::uint16_t want;
        bool random;
    } cases[] = {{5, 5, false}, {0, 0, false}, {39, 39, false}, {100, 39, false}, {-1, 19, true}, {-32768, 19, true}};
    for (const auto& c : cases) {
        const std::size_t before = doubles.calls().size();
        store_u32(ram, kGameTime, 10000);
        store_u8(ram, state + 0x8E, 1);
        store_u8(ram, state + 0x8F, 1);
        // The cast passes -1 as 0x0000FFFF, so the routine has to find the sign in the low
        // halfword rather than in the whole register.
        call(func_80038400, object, clip2, static_cast<std::uint16_t>(c.asked), 250);
        EXPECT_EQ(load_u16(ram, state + 0x8C), c.want) << c.asked;
        // The frame before the start frame; for frame 0 it wraps to 0xFFFF.
        EXPECT_EQ(load_u16(ram, state + 0xC0), static_cast<std::uint16_t>(c.want - 1));
        EXPECT_EQ(byte(0xCF), 1);
        EXPECT_EQ(byte(0x8E), 0);
        EXPECT_EQ(byte(0x8F), 0);
        EXPECT_EQ(word(0x88), clip2);
        EXPECT_EQ(word(0xB4), 10000u - c.want * 1000u / 30u);
        EXPECT_EQ(word(0xBC), 10000u - 250u);
        std::vector<std::string> names;
        for (std::size_t i = before; i < doubles.calls().size(); ++i) names.push_back(doubles.calls()[i].name);
        std::vector<std::string> want = {"func_80036B88", "func_8002EFC8"};
        // The draw has to come before the full update, which takes over the chosen frame.
        if (c.random) want.insert(want.begin(), "func_8009C3AC");
        EXPECT_EQ(names, want) << c.asked;
        if (c.random) {
            const Call& draw = doubles.calls()[before];
            EXPECT_EQ(draw.a[0], 3u);
            EXPECT_EQ(draw.a[1], 0u);
            EXPECT_EQ(draw.a[2], 39u);
        }
        EXPECT_EQ(doubles.calls().back().a[0], state);
        EXPECT_EQ(doubles.calls().back().a[1], 30u);
    }
}

// Here the request names the clip record directly, so its address also becomes the current id at
// +0x08. The double for func_8002C834 refuses only the current clip, which gives one request that
// passes and one that is turned down.
TEST_F(ClipRequestTest, ARandomStartRequestTakesTheRecordItself) {
    store_u32(ram, kRandomStream, 3);
    store_u32(ram, kGameTime, 7000);
    store_u32(ram, state + 0x88, 0x80100700u);  // pending clip: no word set, byte +0x1E clear
    TARVO_REPLACE(doubles, func_8002C834, [this](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0x80100700u);
        set_ret(c, reg_u32(c, a1) == clip ? 1 : 0);
    });
    EXPECT_EQ(call(func_80038308, object, clip2), 1u);
    EXPECT_EQ(word(0x88), clip2);
    EXPECT_EQ(word(0x08), clip2);
    EXPECT_EQ(word(0x84), clip);
    EXPECT_EQ(load_u16(ram, state + 0xCC), 0xFFFF);
    EXPECT_EQ(word(0xB4), 0u);
    EXPECT_EQ(byte(0xCF), 1);
    EXPECT_EQ(load_u16(ram, state + 0x8C), 19u) << "drawn from 0..count - 1";
    EXPECT_EQ(load_u16(ram, state + 0xC0), 18u);
    EXPECT_EQ(word(0xBC), 7000u);
    const auto draw = calls_of("func_8009C3AC");
    ASSERT_EQ(draw.size(), 1u);
    EXPECT_EQ(draw[0].a[0], 3u);
    EXPECT_EQ(draw[0].a[2], 39u);
    const Call& update = doubles.calls().back();
    EXPECT_EQ(update.name, "func_80036B88");
    EXPECT_EQ(update.a[0], object);
    EXPECT_EQ(update.a[2], 0u);
    // The same record again, or one the pending clip refuses: nothing.
    const std::size_t n = doubles.calls().size();
    EXPECT_EQ(call(func_80038308, object, clip2), 0u);
    store_u32(ram, state + 0x08, 4);
    store_u32(ram, state + 0x88, 0x80100700u);
    EXPECT_EQ(call(func_80038308, object, clip), 0u);
    // A nonzero byte at +0x1E of the pending clip blocks even a record that it accepted before.
    store_u8(ram, 0x80100700u + 0x1E, 1);
    EXPECT_EQ(call(func_80038308, object, clip2), 0u);
    EXPECT_EQ(doubles.count("func_80036B88"), 1u);
    // The log has grown although the update count is still 1: the refusals come from checks that
    // ran, not from an early return in every case.
    EXPECT_GT(doubles.calls().size(), n);
}

// Each case makes one divisor zero: first the old clip's frame count, then the rate in both
// request routines. The expected addresses differ, so a stop at the wrong division fails the test.
TEST_F(ClipRequestTest, ZeroLengthsAndRatesAreFatalStops) {
    const auto dies = [this](TranslatedFunc f, std::uint32_t x1, std::uint32_t x2, const char* message) {
        set_reg(&ctx, a0, object);
        set_reg(&ctx, a1, x1);
        set_reg(&ctx, a2, x2);
        set_reg(&ctx, a3, 0);
        // The exit check matches only what the child process writes to stderr. Descriptor 1 is
        // therefore pointed at stderr, after a flush that keeps text already buffered out of the
        // match. Changes made in the child do not reach the later cases.
        EXPECT_EXIT(
            {
                std::fflush(stdout);
                dup2(2, 1);
                f(ram, &ctx);
            },
            ::testing::ExitedWithCode(1), message);
    };
    phase = 1;
    store_u16(ram, data, 0);
    dies(func_800380E0, 6, 0, "Encountered break at original vram 0x800381D4");
    store_u16(ram, data, 20);
    store_u8(ram, state + 0xCE, 0);
    store_u16(ram, state + 0x74, 10);
    dies(func_800380E0, 6, 0, "Encountered break at original vram 0x80038268");
    dies(func_80038400, clip2, 5, "Encountered break at original vram 0x800384F8");
}

// The frame comes back zero-extended, 0xFFFE, and ids are compared over all 32 bits, so 0x1234
// does not match 0x80001234. The end test needs a nonzero end mark and a pending clip equal to the
// current one; the last-frame test ignores the pending clip. Marks of 2 and 3 still return 1.
TEST_F(AnimClockTest, Accessors) {
    clip_of(321, 30);
    store_u16(ram, state + 0x74, 0xFFFE);
    store_u32(ram, state + 0x08, 0x80001234u);
    EXPECT_EQ(call(func_800385A8, object), 321u);
    EXPECT_EQ(call(func_800385C0, object), 0xFFFEu);
    EXPECT_EQ(call(func_8003869C, object, 0x80001234u), 1u);
    EXPECT_EQ(call(func_8003869C, object, 0x1234u), 0u);
    const struct {
        std::uint8_t ended, last;
        std::uint32_t pending;
        std::uint32_t end_test, last_test;
    } cases[] = {{1, 0, 0x80100200u, 1, 0}, {1, 1, 0x80100500u, 0, 1}, {0, 0, 0x80100200u, 0, 0}, {2, 3, 0x80100200u, 1, 1}};
    for (const auto& c : cases) {
        store_u8(ram, state + 0x8E, c.ended);
        store_u8(ram, state + 0x8F, c.last);
        store_u32(ram, state + 0x88, c.pending);
        EXPECT_EQ(call(func_80038B34, object), c.end_test);
        EXPECT_EQ(call(func_80038B60, object), c.last_test);
    }
}


// The full update around its callees: a wrap of a looping clip, a change to the pending clip,
// the skip flags, and the end without a successor.
class FullUpdateTest : public AnimClockTest {
protected:
    void SetUp() override {
        AnimClockTest::SetUp();
        TARVO_REPLACE(doubles, func_80038CC4);
        TARVO_REPLACE(doubles, func_8003918C);
        TARVO_REPLACE(doubles, func_8002F1A8);
        TARVO_REPLACE(doubles, func_8002D080);
        TARVO_REPLACE(doubles, func_80038B80);
        TARVO_REPLACE(doubles, func_8002EFC8);
        TARVO_REPLACE(doubles, func_80037638);
        TARVO_REPLACE(doubles, func_800360F8);
        TARVO_REPLACE(doubles, func_80038FA4);
        TARVO_REPLACE(doubles, func_8003702C);
        TARVO_REPLACE(doubles, func_8002C77C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 25); });
        clip_of(20, 30);
    }
    // The names in call order, so that a comparison checks the sequence as well as the set of
    // callees.
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const auto& c : doubles.calls()) v.push_back(c.name);
        return v;
    }
};

TEST_F(FullUpdateTest, NoClipOnlyStepsTheClock) {
    store_u32(ram, state + 4, 0);
    EXPECT_EQ(call(func_80036B88, object, 0, 0), 0u);
    EXPECT_EQ(names(), std::vector<std::string>{"func_8003702C"});
}

// Frame 20 of 20 with the same clip pending is a wrap: the frame returns to 0, the start becomes
// the present time and the loop count drops from 2 to 1. The hook runs before the clock step.
TEST_F(FullUpdateTest, LoopingClipWrapsAtItsLastFrame) {
    at(5000, 4000, 20);
    store_u8(ram, state + 0x76, 2);
    store_u32(ram, state + 0x88, clip);
    EXPECT_EQ(call(func_80036B88, object, 0, 0), 1u);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(byte(0x76), 1u);
    EXPECT_EQ(word(0xB4), 5000u);
    EXPECT_EQ(names(), (std::vector<std::string>{"func_8003918C", "func_80037638", "func_800360F8", "func_80038FA4",
                                                 "func_80029BE0", "func_8003702C"}));
    // The first update has wrapped the clip, so the last frame and the loop count are set again.
    // The counts of 1 below cover both updates, which means the second one, with its flags set,
    // skipped these three callees.
    at(5000, 4000, 20);
    store_u8(ram, state + 0x76, 2);
    call(func_80036B88, object, 1, 1);
    for (const char* skipped : {"func_80037638", "func_800360F8", "func_80038FA4"}) EXPECT_EQ(doubles.count(skipped), 1u) << skipped;
}

// The new clip's data supplies 40 frames, a joint count of 5 and a loop count of 3, while the rate
// of 25 comes from the func_8002C77C double. The update uses up the request: the start frame at
// +0x8C moves to the shown frame, and both it and the change mark at +0xCF are cleared.
TEST_F(FullUpdateTest, APendingChangeTakesTheNewClip) {
    store_u16(ram, data2, 40);
    store_u8(ram, data2 + 3, 5);
    store_u8(ram, data2 + 0x1C, 3);
    store_u32(ram, state + 0x88, clip2);
    store_u8(ram, state + 0xCF, 1);
    store_u16(ram, state + 0x8C, 7);
    at(5000, 4000, 3);
    EXPECT_EQ(call(func_80036B88, object, 0, 0), 1u);
    EXPECT_EQ(word(0x04), clip2);
    EXPECT_EQ(frame(), 7u) << "the pending start frame";
    EXPECT_EQ(load_u16(ram, state + 0x8C), 0u);
    EXPECT_EQ(byte(0xCE), 25u);
    EXPECT_EQ(byte(0xCF), 0u);
    EXPECT_EQ(byte(0x76), 3u);
    EXPECT_EQ(byte(0xC2), 1u);
    EXPECT_EQ(word(0x88), clip2);
    EXPECT_EQ(calls_of("func_80038CC4").at(0).a[1], clip2);
    EXPECT_EQ(calls_of("func_8002F1A8").at(0).a[1], 5u) << "the joint counts differ";
    EXPECT_EQ(calls_of("func_8002EFC8").at(0).a[1], 25u);
    EXPECT_EQ(doubles.count("func_8003918C"), 0u);
}

TEST_F(FullUpdateTest, StopAndSetAtOnce) {
    // Stop: nodes back to the pool after their hooks, lists cleared, joints dropped.
    const std::uint32_t n1 = 0x80180000u, n2 = 0x80180100u;
    // Two linked nodes, joined through +8 and ended by 0, show that the stop walks the whole list
    // and not just its head.
    store_u32(ram, state + 0x98, n1);
    store_u32(ram, n1 + 8, n2);
    store_u32(ram, n2 + 8, 0);
    store_u32(ram, state + 0x78, 0x80190000u);
    TARVO_REPLACE(doubles, func_800B24D4);
    TARVO_REPLACE(doubles, func_80037528);
    TARVO_REPLACE(doubles, func_800402DC);
    TARVO_REPLACE(doubles, func_8002F214);
    TARVO_REPLACE(doubles, func_8007E7A0);
    call(func_80037D98, object, holder);
    const auto freed = calls_of("func_80037528");
    ASSERT_EQ(freed.size(), 2u);
    EXPECT_EQ(freed[1].a[0], n2);
    EXPECT_EQ(calls_of("func_800B24D4").at(0).a[1], n1);
    EXPECT_EQ(calls_of("func_80038CC4").at(0).a[2], 1u);
    EXPECT_EQ(calls_of("func_800402DC").at(1).a[0], state + 0x98);
    EXPECT_EQ(calls_of("func_8007E7A0").at(0).a[0], state + 0x78);
    EXPECT_EQ(byte(0xCF), 1u);
    const std::size_t made = doubles.calls().size();
    call(func_80037D98, 0, 0);
    EXPECT_EQ(doubles.calls().size(), made) << "no holder: nothing to stop";
    // Set at once.
    store_u32(ram, kGameTime, 9000);
    // The doubles leave the clip pointer alone during the stop, so the old clip is still there to
    // be saved at +0x84. The new clip becomes current and pending together, with no later update
    // needed; a clip of 0 is refused.
    EXPECT_EQ(call(func_800385D0, object, clip2), 1u);
    EXPECT_EQ(word(0x04), clip2);
    EXPECT_EQ(word(0x88), clip2);
    EXPECT_EQ(word(0x84), clip);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(word(0xB4), 9000u);
    EXPECT_EQ(byte(0xCE), 25u);
    EXPECT_EQ(call(func_800385D0, object, 0), 0u);
}
}  // namespace
