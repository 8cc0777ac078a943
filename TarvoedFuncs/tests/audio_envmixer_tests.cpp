// The game's envelope mixer: updates at their sample positions and the ramp arithmetic.
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

// Runs the envelope mixer and its ramp helpers on a mixer record laid out by hand in console RAM.
// The fixture links timed updates into the record's list, head at +0x3C and tail at +0x40, and
// puts recording doubles in place of the two routines an update is handed to. The tests then pull
// a range of samples and check which updates were consumed, what the helpers return and which
// command words reach the list.
constexpr std::uint32_t kE = 0x80100000u, kList = 0x80180000u, kU1 = 0x80100100u, kU2 = 0x80100120u;

struct EnvTest : AudioTest {
    Doubles d;
    EnvTest() {
        store_u32(ram, 0x8001A400u, 0x80110000u);
        store_u32(ram, kE + 8, 0x8000F08Cu);
        TARVO_REPLACE(d, func_8000F08C);
        TARVO_REPLACE(d, func_80006DD8);
    }
    void update(std::uint32_t u, std::uint32_t at, std::uint16_t code, std::uint32_t value) {
        store_u32(ram, u, 0);
        store_u32(ram, u + 4, at);
        store_u16(ram, u + 8, code);
        store_u32(ram, u + 12, value);
        // The first word of an update is its next link. With no tail the update also becomes the
        // head; otherwise the old tail is linked to it.
        const std::uint32_t tail = load_u32(ram, kE + 0x40);
        if (tail == 0) store_u32(ram, kE + 0x3C, u);
        else store_u32(ram, tail, u);
        store_u32(ram, kE + 0x40, u);
    }
};

TEST_F(EnvTest, StoppedMixerConsumesDueUpdatesAndKeepsLaterOnes) {
    update(kU1, 1000 + 40, 10, 7);
    update(kU2, 1000 + 400, 10, 8);
    // The pull covers samples 1000 to 1160, so the update at 1040 is due, while the one at 1400
    // stays behind as both head and tail.
    const std::uint32_t end = call_stack(func_8000EB40, {kList}, kE, 0, 160, 1000);
    EXPECT_EQ(end, kList);  // motion 0: no commands
    EXPECT_EQ(load_u32(ram, kE + 0x3C), kU2);
    EXPECT_EQ(load_u32(ram, kE + 0x40), kU2);
    const auto p = d.calls_of("func_8000F08C");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ((std::vector<std::uint32_t>{p[0].a[0], p[0].a[1], p[0].a[2]}), (std::vector<std::uint32_t>{kE, 10, 7}));
    EXPECT_EQ(d.calls_of("func_80006DD8").at(0).a[0], kU1);
}

TEST_F(EnvTest, RampHelpers) {
    set_fpr_f32(&ctx, 12, 100.0f);
    // A step is eight samples, so 7 samples make no whole step and the value comes back unchanged.
    call(func_8000F7E4, 0, 7, 2, 0);
    EXPECT_EQ(ret_f32(&ctx), 100.0f);
    set_fpr_f32(&ctx, 12, 100.0f);
    // The factor is 2 + 0x8000/65536 and 24/8 gives the step count: 100 x 2.5^3 = 1562.5.
    call(func_8000F7E4, 0, 24, 2, 0x8000);  // three steps of 2.5
    EXPECT_EQ(ret_f32(&ctx), 1562.5f);
    constexpr std::uint32_t frac = 0x80100200u;
    struct Case { double vol, tgt; std::uint32_t ret, frac; };
    // With a count of 0 a fall gives 0 and a rise gives 0x7FFF with fraction 0xFFFF; equal values
    // are treated as a rise.
    for (const Case& k : {Case{100, 50, 0, 0}, Case{50, 100, 0x7FFF, 0xFFFF}, Case{50, 50, 0x7FFF, 0xFFFF}}) {
        set_fpr_f64(&ctx, 12, k.vol);
        set_fpr_f64(&ctx, 14, k.tgt);
        EXPECT_EQ(call_stack(func_8000F564, {0, frac}), k.ret);
        EXPECT_EQ(load_u16(ram, frac), k.frac);
    }
}

TEST_F(EnvTest, SubFrameOfARunningMixerWritesTheEnvelopeOnce) {
    constexpr std::uint32_t src = 0x80100300u;
    store_u32(ram, kE, src);
    store_u32(ram, src + 4, 0x8000FD50u);
    // The source hands back the list position it was given, so the mixer's own commands start at
    // kList.
    TARVO_REPLACE(d, func_8000FD50, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, sp) + 0x10)); });
    TARVO_REPLACE(d, func_8000F564, [](std::uint8_t* r, cpu_context* c) {
        store_u16(r, load_u32(r, reg_u32(c, sp) + 0x14), 0x1234);
        set_ret(c, 1);
    });
    store_u32(ram, kE + 0x48, 1);
    store_u32(ram, kE + 0x38, 1);
    store_u32(ram, kE + 0x14, 0x80140000u);
    store_u16(ram, 0x8001B550u + 2 * 64, 0x5A82);
    store_u16(ram, kE + 0x18, 64);
    store_u16(ram, kE + 0x1A, 0x7FFF);
    const std::uint32_t in = 0x80100400u, out = 0x80100402u;
    store_u16(ram, in, 0);
    store_u16(ram, out, 0);
    const std::uint32_t end = call_stack(func_8000F160, {0, kList}, kE, in, out, 160);
    ASSERT_EQ(end, kList + 8 * 8);
    EXPECT_EQ(load_u32(ram, kList), 0x08000000u);
    EXPECT_EQ(load_u32(ram, kList + 4), 0x04400140u);
    EXPECT_EQ(load_u32(ram, kList + 8), 0x08080580u);
    EXPECT_EQ(load_u32(ram, kList + 12), 0x06C00800u);
    // Table entry 64 scaled by 0x7FFF: (0x5A82 x 0x7FFF) >> 15 = 0x5A81.
    EXPECT_EQ(load_u32(ram, kList + 32), 0x09025A81u);
    EXPECT_EQ(load_u32(ram, kList + 36), 0x00011234u);
    EXPECT_EQ(load_u32(ram, kList + 56), 0x03090000u);
    EXPECT_EQ(load_u32(ram, kList + 60), 0x00140000u);
    EXPECT_EQ(load_u16(ram, out), 320u);
    // The second pull leaves out the five commands between the buffer set-up and the mix, so 3
    // commands remain of 8 and the mix word drops from 0x0309 to 0x0308.
    EXPECT_EQ(call_stack(func_8000F160, {0, kList}, kE, in, out, 160), kList + 24);
    EXPECT_EQ(load_u32(ram, kList + 16), 0x03080000u);
}

}  // namespace
