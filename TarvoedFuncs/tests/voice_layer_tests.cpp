// The single-sound voice layer: start-up, deferred synthesizer commands, voice lists, note
// start, the frame step and the scheduling pass with preemption.
#include <bit>

#include "audio_manager_fixture.hpp"

namespace {
using namespace audio_mgr_test;

// A list record has its head at +0, its tail at +4 and its count at +8. The word at +0x50 of a
// voice holds the address of the list it is on, so the tests check a voice's place there.
constexpr std::uint32_t kFreeL = 0x800EB4F0u, kSounding = 0x800F17B4u, kPending = 0x800EC2C8u, kWaiting = 0x800DD1C0u;
// A queue entry is eight bytes, the command's function address and then its argument. kCmdArray
// and kVoices hold pointers to their arrays, so both are loaded once before indexing.
constexpr std::uint32_t kActive = 0x800C5238u, kCmdCount = 0x800DBE1Cu, kCmdArray = 0x800DBE24u;
constexpr std::uint32_t kVoices = 0x800C5240u, kStereo = 0x800C46E4u;
constexpr std::uint32_t kSound = 0x801A0000u, kWave = 0x801A0100u, kParams = 0x801A0200u, kReq = 0x801A0300u;
constexpr std::uint32_t kEndFunc = 0x800ABB70u;  // an empty routine of the layer

// Runs the layer's real start-up against replaced synthesizer calls, then lays out one request,
// sound and wave table that the tests alter. The replacements must be in place before
// func_800AB3EC, which already calls func_80006FD0.
struct VoiceTest : MgrTest {
    // More voices than the eight that may be active at once, so a ninth start still finds a free
    // voice and has to wait instead of failing.
    std::uint32_t n = 12;
    VoiceTest() {
        store_u32(ram, 0x800E1A98u, n);       // voices
        store_u32(ram, 0x800E1AA4u, 22050);   // rate
        store_f32(ram, 0x800C4708u, 60.0f);   // field rate
        store_u8(ram, 0x800C524Cu, 128);      // master volume
        store_f64(ram, 0x800C9320u, 1.0);
        store_f64(ram, 0x800C9330u, 2.0);
        store_f64(ram, 0x800C9338u, 100.0);   // pitch parameter divisor at note start
        store_f64(ram, 0x800C9340u, 1.0);
        store_f64(ram, 0x800C9310u, 100.0);   // and in updates
        TARVO_REPLACE(d, func_800B0580, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        TARVO_REPLACE(d, func_80006FD0);
        // A nonzero result means that a synthesizer voice was granted. ReleaseStopAndFailedStart
        // swaps in 0 to take the failure path.
        TARVO_REPLACE(d, func_80007160, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        TARVO_REPLACE(d, func_800073C0);
        TARVO_REPLACE(d, func_80007340);
        TARVO_REPLACE(d, func_800070C0);
        TARVO_REPLACE(d, func_80007550);
        TARVO_REPLACE(d, func_800076A0);
        TARVO_REPLACE(d, func_800074C0);
        TARVO_REPLACE(d, func_80007610);
        // Start-up answers 3 on success; the allocation failures tested below answer 2.
        EXPECT_EQ(call(func_800AB3EC), 3u);
        // A sound whose wave table lasts 22050 samples at pitch 1.
        store_u32(ram, kSound + 8, kWave);
        store_u32(ram, kWave + 4, 22050);
        store_u8(ram, kWave + 8, 0);
        store_u32(ram, kReq + 0x28, kSound);
        store_u8(ram, kReq + 0x0C, 100);
        store_f32(ram, kReq + 0x24, 1.0f);
        store_u32(ram, kParams + 0, 100);  // pitch factor 1
        store_u8(ram, kParams + 4, 127);
        store_u8(ram, kParams + 5, 20);
        store_u8(ram, kParams + 7, 30);
    }
    // A voice record is 84 bytes long, and the array address is read anew because start-up
    // allocates it.
    std::uint32_t voice(std::uint32_t i) { return load_u32(ram, kVoices) + 84 * i; }
    // Note start with play flags and request volume; end function and argument on the stack.
    std::uint32_t start(std::uint32_t flags, std::uint8_t volume, std::uint32_t end_func = 0, std::uint32_t end_arg = 0) {
        store_u32(ram, kReq + 0x14, flags);
        store_u8(ram, kReq + 0x0C, volume);
        // The end function travels in the fourth argument register and its argument is the fifth,
        // on the stack. The result is the voice's address, or 0xFFFFFFFF when nothing could be
        // started.
        return call_stack(func_800AB6EC, {end_arg}, kReq, kParams, 0, end_func);
    }
    std::uint32_t count(std::uint32_t list) { return load_u32(ram, list + 8); }
    std::int16_t vol(std::uint32_t v) { return load_s16(ram, v + 0x3E); }
    void run_queue() { call(func_800AA5F4); }
};

TEST_F(VoiceTest, StartUpBuildsPoolQueueAndClient) {
    EXPECT_EQ(count(kFreeL), n);
    EXPECT_EQ(load_u32(ram, 0x800DBE14u), 8u);
    EXPECT_EQ(load_u32(ram, 0x800DBE10u), n);
    EXPECT_EQ(load_f32(ram, 0x800DBE18u), 60.0f);
    EXPECT_EQ(load_u32(ram, 0x800C5250u), 0x800AB278u);
    EXPECT_EQ(load_u32(ram, 0x800C5244u), 0x800DB0E0u);
    // The queue holds ten commands per voice, 120 for the 12 voices here.
    EXPECT_EQ(load_u32(ram, 0x800DBE20u), 10 * n);
    // Checking the first and the last record also proves the strides, 84 bytes for a voice and 56
    // for its VoiceSynth record.
    for (std::uint32_t i : {0u, n - 1}) {
        const std::uint32_t v = voice(i);
        // The flag word of a voice is 0x10 while it is free. The other bits used below are 0x01
        // for a voice that was started, 0x02 for pending, 0x04 for waiting and 0x08 for releasing.
        EXPECT_EQ(load_u32(ram, v), 0x10u);
        EXPECT_EQ(load_f32(ram, v + 0x34), 1.0f);
        const std::uint32_t s = load_u32(ram, v + 0x20);
        EXPECT_EQ(s, load_u32(ram, 0x800C523Cu) + 56 * i);
        EXPECT_NE(load_u32(ram, s + 0), 0u);
        EXPECT_NE(load_u32(ram, s + 4), 0u);
        EXPECT_EQ(load_u32(ram, v + 0x50), kFreeL);
    }
    const auto client = d.calls_of("func_80006FD0");
    ASSERT_EQ(client.size(), 1u);
    EXPECT_EQ(client[0].a[0], 0x800DB0E0u);
    EXPECT_EQ(client[0].a[1], 0x800DBE28u);
    // The client record points back to itself at +4 and names func_800AA5F4 at +8, so the deferred
    // commands are run by the synthesizer's call to its client.
    EXPECT_EQ(load_u32(ram, 0x800DBE28u + 4), 0x800DBE28u);
    EXPECT_EQ(load_u32(ram, 0x800DBE28u + 8), 0x800AA5F4u);
}

TEST_F(VoiceTest, StartUpFailures) {
    MgrTest& t = *this;
    t.allocs_left = 3;  // both arrays and one record: the configuration record fails
    EXPECT_EQ(call(func_800AB3EC), 2u);
    EXPECT_EQ(load_u32(ram, 0x800C5248u), 1u);
    // The start-up in the constructor left a routine address here. Clearing it lets the loop show
    // that a failure at either array does not set it.
    store_u32(ram, 0x800C5250u, 0);
    for (int left : {0, 1}) {  // no VoiceSynth array; no Voice array
        t.allocs_left = left;
        EXPECT_EQ(call(func_800AB3EC), 2u);
        EXPECT_EQ(load_u32(ram, 0x800C5250u), 0u);
    }
}

TEST_F(VoiceTest, QueueDropsBeyondCapacityAndRunsAppendsInTheSamePass) {
    store_u32(ram, 0x800DBE20u, 2);
    // The third append also answers 1 although the queue is full, so a caller cannot tell from the
    // result that its command was dropped.
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(call(func_800AA59C, kEndFunc, i), 1u);
    EXPECT_EQ(load_u32(ram, kCmdCount), 2u);
    // Offset 12 is the argument of entry 1. It still holds 1, so the dropped command with argument
    // 2 overwrote nothing.
    EXPECT_EQ(load_u32(ram, load_u32(ram, kCmdArray) + 12), 1u);
    // A mute queued for a sounding voice queues its volume command, which runs in this pass.
    call(func_800AA5E8);
    store_u32(ram, 0x800DBE20u, 10);
    const std::uint32_t v = start(0, 100);
    run_queue();  // the start command
    EXPECT_EQ(d.count("func_800073C0"), 1u);
    // The mute routine is itself queued as a command. It appends the volume command while the
    // queue is being run, so the pass has to look at the current count and not at the one it began
    // with.
    call(func_800AA59C, 0x800ABACCu, v);
    EXPECT_EQ(call(func_800AA5F4), 16000u);
    EXPECT_EQ(load_u32(ram, kCmdCount), 0u);
    const auto set = d.calls_of("func_80007550");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].a[0], 0x800DB0E0u);
    EXPECT_EQ(set[0].a[1], load_u32(ram, load_u32(ram, v + 0x20)));
    EXPECT_EQ(set[0].a[2], 0u);
    EXPECT_EQ(set[0].a[3], 0u);
}

TEST_F(VoiceTest, VoiceCommandsOnlyForVoicesWithASynthesizerVoice) {
    const std::uint32_t v = voice(0);
    // As a signed halfword 0xFF00 is -256, which must reach the 32-bit argument register as
    // 0xFFFFFF00.
    store_u16(ram, v + 0x3E, 0xFF00);  // negative volume goes sign-extended
    store_u32(ram, v + 0x30, 77);
    store_u8(ram, v + 0x40, 90);
    store_f32(ram, v + 0x38, 1.5f);
    store_u8(ram, v + 0x41, 33);
    // The voice is still free here, with flags 0x10, so the four commands have to do nothing.
    // Setting bit 0x01 below lets the same calls through.
    for (TranslatedFunc f : {func_800AA664, func_800AA6A8, func_800AA6E8, func_800AA728}) call(f, v);
    EXPECT_TRUE(d.calls_of("func_80007550").empty());
    store_u32(ram, v, 0x01);
    for (TranslatedFunc f : {func_800AA664, func_800AA6A8, func_800AA6E8, func_800AA728}) call(f, v);
    // Two loads are needed: the voice points to its VoiceSynth record at +0x20, and the first word
    // of that record points to the synthesizer's own voice.
    const std::uint32_t sv = load_u32(ram, load_u32(ram, v + 0x20));
    struct Want {
        const char* name;
        std::uint32_t a2, a3;
        bool has_a3;
    };
    for (const Want& w : {Want{"func_80007550", 0xFFFFFF00u, 77, true}, Want{"func_800076A0", 90, 0, false},
                          Want{"func_800074C0", std::bit_cast<std::uint32_t>(1.5f), 0, false},
                          Want{"func_80007610", 33, 0, false}}) {
        const auto c = d.calls_of(w.name);
        // A count of exactly one also proves that the first round, made while the voice was free,
        // sent nothing.
        ASSERT_EQ(c.size(), 1u) << w.name;
        EXPECT_EQ(c[0].a[0], 0x800DB0E0u);
        EXPECT_EQ(c[0].a[1], sv);
        EXPECT_EQ(c[0].a[2], w.a2) << w.name;
        if (w.has_a3) { EXPECT_EQ(c[0].a[3], w.a3); }
    }
}

TEST_F(VoiceTest, NoteStartValues) {
    struct Case {
        std::uint32_t flags, stereo;
        std::int16_t volume;
        std::uint8_t pan, fx;
        std::int32_t frames;
    };
    // base volume 100 x 128 / 128 = 100; length 1 x (60 / 22050) x 22050 = 60 -> 61 frames.
    for (const Case& c : {Case{0x00, 1, 2 * 127 * 100, 64, 0, 61}, Case{0x02, 1, 2 * 127 * 100, 64, 0, 61},
                          Case{0x04, 0, 2 * 127 * 100, 64, 0, 61}, Case{0x14, 1, 2 * 127 * 100, 20, 30, 61},
                          Case{0x40, 1, 2 * 127 * 100, 64, 0, 32000}}) {
        SCOPED_TRACE(c.flags);
        store_u32(ram, kStereo, c.stereo);
        // Without flag 0x02 the parameter volume must be ignored. Storing 50 makes a mistake
        // visible, as it would give 2 x 50 x 100 = 10000 instead of 25400.
        store_u8(ram, kParams + 4, c.flags == 0x02 ? 127 : 50);
        const std::uint32_t v = start(c.flags, 100);
        ASSERT_NE(v, 0xFFFFFFFFu);
        EXPECT_EQ(vol(v), c.flags == 0x02 ? c.volume : 2 * 127 * 100);
        EXPECT_EQ(load_u8(ram, v + 0x40), c.pan);
        EXPECT_EQ(load_u8(ram, v + 0x41), c.fx);
        EXPECT_EQ(load_s32(ram, v + 4), c.frames);
        // The voice counts as sounding and is on that list at once, although its synthesizer start
        // is still waiting in the queue.
        EXPECT_EQ(load_u32(ram, v), 0x01u);
        EXPECT_EQ(load_u32(ram, v + 0x50), kSounding);
        EXPECT_EQ(load_u16(ram, v + 0x3C), 127u);
        EXPECT_EQ(load_u32(ram, load_u32(ram, v + 0x20) + 8), kWave);
        if (c.flags == 0x40) {
            const std::uint32_t s = load_u32(ram, v + 0x20);
            EXPECT_EQ(load_u32(ram, v + 0x0C), 1u);
            // The loop record lies inside the VoiceSynth record at +0x0C, with -1 in its third
            // word, and the wave table is pointed at it.
            EXPECT_EQ(load_s32(ram, s + 0x14), -1);
            EXPECT_EQ(load_u32(ram, kWave + 0x0C), s + 0x0C);
        }
    }
    // A request without a sound pointer is refused. The failed bank lookups in
    // RequestFromDescriptorAndBankLookup leave the same zero at +0x28.
    store_u32(ram, kReq + 0x28, 0);
    EXPECT_EQ(start(0, 100), 0xFFFFFFFFu);
}

TEST_F(VoiceTest, PitchFromParametersShortensTheSound) {
    store_u32(ram, kParams, 200);  // factor 2
    const std::uint32_t v = start(0x01, 100);
    EXPECT_EQ(load_f32(ram, v + 0x38), 2.0f);
    EXPECT_EQ(load_s32(ram, v + 4), 31);  // 60 x (1 / 2) + 1
}

TEST_F(VoiceTest, NinthVoiceWaitsAndALouderOnePreemptsTheQuietest) {
    std::vector<std::uint32_t> v;
    // Volumes rise from 20 to 27, so v[0] is the one quietest voice. Looping keeps them from
    // playing out during the passes below.
    for (std::uint8_t i = 0; i < 8; ++i) v.push_back(start(0x40, static_cast<std::uint8_t>(20 + i)));  // looping
    // The active count goes up at note start and not when the queued start command runs, so the
    // limit of eight holds within one frame.
    EXPECT_EQ(load_u32(ram, kActive), 8u);
    // Carries out the eight start commands first, so the passes below act on voices that the
    // synthesizer really plays.
    run_queue();
    const std::uint32_t quiet = start(0x40, 10);  // quieter than all: waits and stays
    EXPECT_EQ(load_u32(ram, quiet), 0x04u);
    EXPECT_EQ(load_u32(ram, quiet + 0x50), kWaiting);
    call(func_800AB198);
    EXPECT_EQ(load_u32(ram, quiet + 0x50), kWaiting);
    for (std::uint32_t x : v) EXPECT_EQ(load_u32(ram, x) & 0x08u, 0u);

    const std::uint32_t loud = start(0x40, 100);
    EXPECT_EQ(load_u32(ram, loud + 0x50), kWaiting);
    call(func_800AB198);  // the pass: the quietest sounding voice is asked to give way
    EXPECT_EQ(load_u32(ram, v[0]) & 0x0Cu, 0x0Cu);  // releasing, and looping: it waits again after its stop
    // The newcomer has moved from waiting to pending: its place is promised, but it stays silent
    // until the victim has stopped.
    EXPECT_EQ(load_u32(ram, loud), 0x02u);
    EXPECT_EQ(load_u32(ram, loud + 0x50), kPending);
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(load_u32(ram, v[i]) & 0x08u, 0u);
    // Fade: 2 x 127 x 20 = 5080 -> 635 -> 79 -> 9 -> 1 -> 0, then the stop.
    for (std::int16_t want : {635, 79, 9, 1, 0}) {
        run_queue();
        call(func_800AB198);
        if (want != 0) { EXPECT_EQ(vol(v[0]), want); }
    }
    run_queue();
    call(func_800AB198);
    run_queue();  // the stop command: the victim waits again, the newcomer starts
    EXPECT_EQ(load_u32(ram, v[0] + 0x50), kWaiting);
    EXPECT_EQ(load_u32(ram, v[0]), 0x04u);
    call(func_800AB198);
    EXPECT_EQ(load_u32(ram, loud + 0x50), kSounding);
    // The newcomer takes over the victim's place, so the count is back at the limit and not above
    // it.
    EXPECT_EQ(load_u32(ram, kActive), 8u);
    EXPECT_GE(d.count("func_80007340"), 1u);
}

TEST_F(VoiceTest, EqualVolumesPreferALoopingNewcomerOnly) {
    for (std::uint32_t looping_waiter : {0u, 1u}) {
        SCOPED_TRACE(looping_waiter);
        for (std::uint32_t i = 0; i < 8; ++i) start(0, 50);  // not looping
        const std::uint32_t w = start(looping_waiter ? 0x40 : 0, 50);
        EXPECT_EQ(load_u32(ram, w + 0x50), kWaiting);
        // Runs the preemption step without the rest of the pass. With all volumes equal, looping
        // alone decides whether the newcomer gets a place.
        call(func_800AB09C);
        if (looping_waiter) {
            EXPECT_EQ(load_u32(ram, w + 0x50), kPending);
        } else {
            EXPECT_EQ(load_u32(ram, w), 0x10u);  // a non-looping waiting voice is dropped
            EXPECT_EQ(load_u32(ram, w + 0x50), kFreeL);
        }
        // Back to an empty pool for the next round.
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t x = voice(i);
            // Voices that already carry the free flag are skipped, so that none is put on the free
            // list twice.
            if (load_u32(ram, x) != 0x10u) call(func_800AA768, x);
        }
        // The voices are released directly here, without running stop commands, so the count is
        // reset by hand.
        store_u32(ram, kActive, 0);
        // Empties the queue without running it; the start commands left in it name voices that are
        // free again.
        call(func_800AA5E8);
    }
}

TEST_F(VoiceTest, ReleaseStopAndFailedStart) {
    const std::uint32_t v = start(0, 100, kEndFunc, 5);
    // A failed synthesizer allocation gives the count back and releases the voice.
    TARVO_REPLACE(d, func_80007160, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    run_queue();
    EXPECT_EQ(load_u32(ram, kActive), 0u);
    EXPECT_EQ(load_u32(ram, v), 0x10u);
    // The end function is cleared on release, so it cannot fire again for the voice's next user.
    EXPECT_EQ(load_u32(ram, v + 0x14), 0u);
    EXPECT_EQ(load_u32(ram, v + 0x50), kFreeL);
    // A released voice goes to the tail of the free list.
    EXPECT_EQ(load_u32(ram, kFreeL + 4), v);
    // A sounding voice with the wait bit goes back to waiting without its end function.
    TARVO_REPLACE(d, func_80007160, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    const std::uint32_t w = start(0, 100, kEndFunc, 6);
    run_queue();
    const auto go = d.calls_of("func_800073C0");
    // One call in all: the start that failed above did not get as far as this routine.
    ASSERT_EQ(go.size(), 1u);
    EXPECT_EQ(go[0].a[2], kWave);
    EXPECT_EQ(go[0].a[3], std::bit_cast<std::uint32_t>(1.0f));
    EXPECT_EQ(load_u32(ram, go[0].sp + 0x10), 2u * 127 * 100);
    EXPECT_EQ(load_u32(ram, go[0].sp + 0x14), 64u);
    EXPECT_EQ(load_u32(ram, go[0].sp + 0x18), 0u);
    EXPECT_EQ(load_u32(ram, go[0].sp + 0x1C), 0u);
    // 0x0D is started, waiting and releasing together, the state of a preempted looping voice just
    // before its stop command.
    store_u32(ram, w, 0x0D);
    call(func_800AAAF0, w);
    EXPECT_EQ(load_u32(ram, w), 0x04u);
    EXPECT_EQ(load_u32(ram, w + 0x50), kWaiting);
    // The end function is kept because the sound is not over; the voice is to start again from the
    // waiting list.
    EXPECT_EQ(load_u32(ram, w + 0x14), kEndFunc);
    const auto stop = d.calls_of("func_80007340"), give = d.calls_of("func_800070C0");
    ASSERT_EQ(stop.size(), 1u);
    ASSERT_EQ(give.size(), 1u);
    EXPECT_EQ(stop[0].a[1], load_u32(ram, load_u32(ram, w + 0x20)));
    EXPECT_EQ(give[0].a[0], 0x800DB0E0u);
    // Stop request on a waiting voice releases it at once.
    call(func_800ABA7C, w);
    EXPECT_EQ(load_u32(ram, w), 0x10u);
    EXPECT_EQ(count(kWaiting), 0u);
}

TEST_F(VoiceTest, AgingAndListQueries) {
    const std::uint32_t v = voice(0);
    // Aging lowers the count by one and answers 0 in the case where it falls below zero, so a
    // voice with 0 frames left is finished. A count of 32000 stands for endless and is not
    // lowered.
    struct Case {
        std::int32_t left, after;
        std::uint32_t result;
    };
    for (const Case& c : {Case{0, -1, 0}, Case{1, 0, 1}, Case{32000, 32000, 1}}) {
        store_u32(ram, v + 4, static_cast<std::uint32_t>(c.left));
        EXPECT_EQ(call(func_800AAF60, v), c.result);
        EXPECT_EQ(load_s32(ram, v + 4), c.after);
    }
    // Voices that play out are stopped in the same frame.
    const std::uint32_t a = start(0, 100);
    store_u32(ram, a + 4, 0);
    // Clears the start command, so the stop command queued by the pass lands in entry 0, where it
    // is checked.
    call(func_800AA5E8);
    call(func_800AB198);
    EXPECT_EQ(load_u32(ram, a) & 0x08u, 0x08u);
    EXPECT_EQ(load_u32(ram, load_u32(ram, kCmdArray)), 0x800AAAF0u);
    // Ties: the voice nearest the head.
    const std::uint32_t b = start(0, 100), c2 = start(0, 100);
    store_u32(ram, a, 0x01);
    EXPECT_EQ(call(func_800AAFDC), a);
    // With bit 0x08 set the voice is already giving way. The search passes over it, or one voice
    // would be chosen as the victim twice.
    store_u32(ram, a, 0x09);
    EXPECT_EQ(call(func_800AAFDC), b);
    (void)c2;
    EXPECT_EQ(call(func_800AAF8C), 0u);  // nobody waits
    // The only voice of a list leaves it empty.
    call(func_800AA9A0, b);
    // Two voices are put on the waiting list and released one after the other, so the second
    // release removes the last one and must clear head and tail.
    call(func_800AA9A0, voice(n - 1));
    call(func_800AA768, b);
    call(func_800AA768, voice(n - 1));
    EXPECT_EQ(load_u32(ram, kWaiting), 0u);
    EXPECT_EQ(load_u32(ram, kWaiting + 4), 0u);
    EXPECT_EQ(count(kWaiting), 0u);
}

TEST_F(VoiceTest, ParameterUpdatesQueueOnlyChanges) {
    store_u32(ram, kStereo, 1);
    // Flags 0x17 make the start take pitch, volume, pan and effect from the parameters, so an
    // update with the same values finds no difference.
    const std::uint32_t v = start(0x17, 100);
    call(func_800AA5E8);
    EXPECT_EQ(call(func_800ABA3C, v, kParams), 1u);
    EXPECT_EQ(load_u32(ram, kCmdCount), 0u);  // nothing changed
    store_u32(ram, kParams, 150);
    store_u8(ram, kParams + 4, 60);
    store_u8(ram, kParams + 5, 70);
    store_u8(ram, kParams + 7, 80);
    call(func_800ABA3C, v, kParams);
    const std::uint32_t arr = load_u32(ram, kCmdArray);
    // One command per changed value, queued in the order pitch, volume, pan, effect.
    EXPECT_EQ(load_u32(ram, kCmdCount), 4u);
    EXPECT_EQ(load_u32(ram, arr + 0), 0x800AA6E8u);
    EXPECT_EQ(load_u32(ram, arr + 8), 0x800AA664u);
    EXPECT_EQ(load_u32(ram, arr + 16), 0x800AA6A8u);
    EXPECT_EQ(load_u32(ram, arr + 24), 0x800AA728u);
    EXPECT_EQ(load_f32(ram, v + 0x38), 1.5f);
    // The base volume stays 100 and the parameter volume becomes 60, so the result is 2 x 100 x 60
    // = 12000.
    EXPECT_EQ(vol(v), 2 * 100 * 60);
    EXPECT_EQ(load_u8(ram, v + 0x44), 60u);
    store_u32(ram, kStereo, 0);
    store_u8(ram, kParams + 5, 71);
    call(func_800AA5E8);
    call(func_800ABA3C, v, kParams);
    EXPECT_EQ(load_u32(ram, kCmdCount), 0u);  // pan ignored without stereo
    // A free voice is refused with 0, whereas the update without changes above still answered 1.
    EXPECT_EQ(call(func_800ABA3C, voice(n - 1), kParams), 0u);
    EXPECT_EQ(call(func_800ABA6C, voice(n - 1)), 0u);
    EXPECT_EQ(call(func_800ABA6C, v), 1u);
}

TEST_F(VoiceTest, MuteTwiceUnmuteOnceRestores) {
    const std::uint32_t v = start(0x02, 100);
    // A parameter volume other than the one at start shows that unmuting computes the volume
    // afresh: 2 x 100 x 50 = 10000, not the 25400 of the start.
    store_u8(ram, v + 0x44, 50);
    call(func_800ABACC, v);
    call(func_800ABACC, v);
    EXPECT_EQ(vol(v), 0);
    // The saved base volume survives the second mute. Saving again would store the muted zero and
    // lose the 100.
    EXPECT_EQ(load_u8(ram, v + 0x43), 100u);
    call(func_800ABB10, v);
    EXPECT_EQ(load_u8(ram, v + 0x42), 100u);
    EXPECT_EQ(vol(v), 2 * 100 * 50);
    EXPECT_EQ(load_u32(ram, v + 8), 0u);
    // Unmuting a voice that is not muted changes nothing.
    call(func_800ABB10, v);
    EXPECT_EQ(load_u8(ram, v + 0x42), 100u);
}

TEST_F(VoiceTest, RequestFromDescriptorAndBankLookup) {
    constexpr std::uint32_t kDesc = 0x801B0000u, kR = 0x801B0100u, kFile = 0x801B0200u, kBank = 0x801B0300u;
    constexpr std::uint32_t kInst = 0x801B0400u, kEntries = 0x801B0500u, kInsTable = 0x801B0600u;
    store_u32(ram, kDesc + 0x00, 0xAA);
    store_u32(ram, kDesc + 0x04, 1);
    store_u8(ram, kDesc + 0x14, 99);
    store_u32(ram, kDesc + 0x18, 0x67);
    store_u32(ram, kDesc + 0x20, 11);
    store_u32(ram, kDesc + 0x24, 22);
    store_u32(ram, kDesc + 0x28, 44100);
    store_u32(ram, kDesc + 0x30, (7u << 16) | 2);
    store_u32(ram, 0x800C51C0u, 2);
    store_u32(ram, 0x800C51C4u, kEntries);
    store_u32(ram, 0x800C51C8u, kInsTable);
    store_u32(ram, kEntries + 0, 7);
    // Both entries carry the id 7, but just the first word of the instrument table is filled, so
    // the lookup has to take the first match.
    store_u32(ram, kEntries + 16, 7);
    store_u32(ram, kInsTable, kFile);
    store_u32(ram, kFile + 4, kBank);
    store_u32(ram, kBank + 0x0C, kInst);
    // Sound number 2 equals this count and is still accepted, with its pointer at +0x18; number 3
    // is refused below.
    store_u16(ram, kInst + 0x0E, 2);
    store_u32(ram, kInst + 0x18, 0x801C0000u);
    // A leftover value, so that the zero expected after the call proves the field is written.
    store_u32(ram, kR + 0x10, 5);
    EXPECT_EQ(call(func_800ABD20, kDesc, kR), 1u);
    EXPECT_EQ(load_u32(ram, kR + 0x00), 0xAAu);
    EXPECT_EQ(load_u8(ram, kR + 0x0C), 99u);
    EXPECT_EQ(load_u32(ram, kR + 0x10), 0u);
    // 0x67 arrives as 0x47, so bit 0x20 is not carried into the request.
    EXPECT_EQ(load_u32(ram, kR + 0x14), 0x47u);
    EXPECT_EQ(load_u32(ram, kR + 0x1C), 11u);
    EXPECT_EQ(load_u32(ram, kR + 0x20), 22u);
    // The pitch is the descriptor's rate over the layer's rate, 44100 / 22050 = 2.
    EXPECT_EQ(load_f32(ram, kR + 0x24), 2.0f);
    EXPECT_EQ(load_u32(ram, kR + 0x28), 0x801C0000u);
    store_u32(ram, kDesc + 0x30, (7u << 16) | 3);  // beyond the count
    call(func_800ABC20, kDesc, kR);
    // A failed lookup overwrites the pointer found before with zero, so no stale sound can be
    // started.
    EXPECT_EQ(load_u32(ram, kR + 0x28), 0u);
    store_u32(ram, kDesc + 0x30, (8u << 16) | 1);  // no such bank
    call(func_800ABC20, kDesc, kR);
    EXPECT_EQ(load_u32(ram, kR + 0x28), 0u);
    EXPECT_EQ(call(func_800ABD40), 0xFFFFFFFFu);
    call(func_800ABB78, kR + 0x100);
}

}  // namespace
