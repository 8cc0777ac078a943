// The sound-event layer: event instances, channel and emitter volumes, play parameters, the
// dispatcher, listeners and the channel table.
#include <vector>

#include "audio_manager_fixture.hpp"

namespace {
using namespace audio_mgr_test;

constexpr std::uint32_t kList = 0x800CB830u, kChannelsPtr = 0x800CB854u, kChannelCount = 0x800C4678u;
constexpr std::uint32_t kListeners = 0x800CB83Cu, kListenerCount = 0x800C4670u, kSerial = 0x800C46D8u;
// Instances live on one list: kList is the first, +4 the last and +8 the number.
constexpr std::uint32_t kHandlers = 0x800C467Cu, kDefaultDesc = 0x800C46B0u;
constexpr std::uint32_t kChannels = 0x80190000u, kEvent = 0x80191000u, kEvent2 = 0x80191040u;
// Two different failure answers: kNone also stands for "no emitter", while kFail is what the
// dispatcher returns for an event it can't carry out.
constexpr std::uint32_t kNone = 0xFFFFFFFFu, kFail = 0xFFFFFFFEu;
// An empty default routine that stands for a channel's control handler.
constexpr std::uint32_t kControlFn = 0x800A5314u;

// Three channels at full volume, with the lock, stop and detach routines replaced by recording
// doubles, so the instance list can be tested without a sound driver.
struct EventTest : MgrTest {
    std::uint32_t next_handle = 0x800DBE40u;
    EventTest() {
        TARVO_REPLACE(d, func_800B1E6C);
        TARVO_REPLACE(d, func_800AA4E8);
        TARVO_REPLACE(d, func_800AA510);
        TARVO_REPLACE(d, func_800ACF14);
        TARVO_REPLACE(d, func_800ABFD0);
        // A 16.16 fixed-point product. The 64-bit intermediate is needed because 0x10000 * 0x10000
        // doesn't fit in 32 bits.
        TARVO_REPLACE(d, func_800AD7C0, [](std::uint8_t*, cpu_context* c) {
            set_ret(c, static_cast<std::uint32_t>((static_cast<std::int64_t>(reg_s32(c, a0)) * reg_s32(c, a1)) >> 16));
        });
        store_u32(ram, kChannelsPtr, kChannels);
        store_u32(ram, kChannelCount, 3);
        // Channel records are 72 bytes with the volume at +0x38, and 127 is full volume. Left at
        // zero, the channels would silence the volume tests.
        for (std::uint32_t c = 0; c < 3; ++c) store_u32(ram, kChannels + 72 * c + 0x38, 127);
    }
    std::uint32_t chan(std::uint32_t c) { return kChannels + 72 * c; }
    // Allocates an instance, then fills it in and lists it. The braces hold the stack arguments,
    // beginning with the sound handle and the event; the last of them, 7, is the serial.
    std::uint32_t instance(std::uint32_t e, std::uint32_t c, std::uint32_t h, std::uint32_t event = kEvent) {
        const std::uint32_t i = call(func_800A4430);
        call_stack(func_800A4520, {h, event, 0x1234, 0x10000, 7}, i, e, c, 0);
        return i;
    }
    std::vector<std::uint32_t> order() {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = load_u32(ram, kList); i != 0; i = load_u32(ram, i + 0x2C)) out.push_back(i);
        return out;
    }
};

TEST_F(EventTest, SixtyFiveListedInstancesRefuseANewOne) {
    // The counter is set directly, so no real instances are needed. The limit check refuses when
    // more than 64 are listed: 64 still passes, and 65 returns null and reports.
    store_u32(ram, kList + 8, 64);
    EXPECT_NE(call(func_800A4430), 0u);
    store_u32(ram, kList + 8, 65);
    EXPECT_EQ(call(func_800A4430), 0u);
    const CallList errs = d.calls_of("func_800B1E6C");
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].a[0], 18u);
    EXPECT_EQ(errs[0].a[1], 0x800C9110u);
    EXPECT_EQ(errs[0].a[2], 3u);
}

TEST_F(EventTest, InsertionGoesRightAfterTheFirstOfItsEmitterAndChannel) {
    const std::uint32_t a = instance(1, 0, 0x10), b = instance(2, 0, 0x11), c = instance(1, 0, 0x12);
    // The third instance shares emitter 1 and channel 0 with the first, so it goes between the two
    // and the tail stays b. Keeping such instances side by side is what lets the frame pass reuse
    // one base block for the group.
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{a, c, b}));
    EXPECT_EQ(load_u32(ram, kList + 8), 3u);
    EXPECT_EQ(load_u32(ram, kList + 4), b);
    EXPECT_EQ(load_u32(ram, c + 0x34), kList);
    EXPECT_EQ(load_u32(ram, c + 0x20), 7u);
    // The word at +0x18 is 1 while the sound lives.
    EXPECT_EQ(load_u32(ram, c + 0x18), 1u);
}

TEST_F(EventTest, EndedSoundsAreSweptAndNeverFound) {
    const std::uint32_t a = instance(1, 0, 0x10);
    // Zero in the live word is the only sign of an ended sound. Lookups skip such an instance, and
    // it has left the list and been freed once the next instance is in.
    store_u32(ram, a + 0x18, 0);  // the handle layer freed its handle
    EXPECT_EQ(call(func_800A47E8, 1, 0, 0), 0u);
    EXPECT_EQ(call(func_800A488C, 1, 0), 0u);
    const std::uint32_t b = instance(2, 0, 0x11);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{b}));
    EXPECT_EQ(freed, (std::vector<std::uint32_t>{a}));
}

TEST_F(EventTest, EndingFollowsTheStopOnEndFlag) {
    // The flag at +0x18 of the event decides what ending an emitter does to the sound: set, the
    // handle goes to func_800ACF14 and stops; clear, it goes to func_800ABFD0 and plays on. The
    // instance leaves the list in both cases.
    store_u32(ram, kEvent2 + 0x18, 1);
    instance(1, 0, 0x10, kEvent);   // plays on
    instance(1, 0, 0x11, kEvent2);  // stopped
    call(func_800A49A0, 1);
    EXPECT_TRUE(order().empty());
    EXPECT_EQ(d.calls_of("func_800ABFD0").at(0).a[0], 0x10u);
    EXPECT_EQ(d.calls_of("func_800ACF14").at(0).a[0], 0x11u);
}

TEST_F(EventTest, StoppingAllButOneChannelKeepsThatChannel) {
    const std::uint32_t a = instance(1, 2, 0x10);
    instance(1, 1, 0x11);
    const std::uint32_t c = instance(3, 2, 0x12);
    instance(3, 0, 0x13);
    // The channel is kept for every emitter, so the instances of emitters 1 and 3 on channel 2
    // both survive and two handles are stopped.
    call(func_800A4B80, 2);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{a, c}));
    EXPECT_EQ(d.count("func_800ACF14"), 2u);
}

TEST_F(EventTest, EmitterVolumesKeepOneNodeAndDropFullVolume) {
    call(func_800A40B8, 9, 1, 90);
    // The second call for the same emitter and channel must change the existing node; the count at
    // +0x44 stays 1.
    call(func_800A40B8, 9, 1, 80);
    EXPECT_EQ(load_u32(ram, chan(1) + 0x44), 1u);
    EXPECT_EQ(call(func_800A427C, 9, 1), 80u);
    EXPECT_EQ(call(func_800A427C, 9, 0), 127u);
    // Full volume is the same as having no node, so setting 127 unlinks and frees it. The lookup
    // gives 127 for a missing node, and the caller sees no difference.
    call(func_800A40B8, 9, 1, 127);
    EXPECT_EQ(load_u32(ram, chan(1) + 0x44), 0u);
    EXPECT_EQ(load_u32(ram, chan(1) + 0x3C), 0u);
    EXPECT_EQ(call(func_800A427C, 9, 1), 127u);
    EXPECT_EQ(freed.size(), 1u);
}

TEST_F(EventTest, LastEventIsKeptOnlyForExistingChannels) {
    // One below and one above the valid range of 0 to 2: the store is ignored and the lookup gives
    // null.
    for (std::int32_t c : {-1, 3}) {
        call(func_800A3F30, static_cast<std::uint32_t>(c), kEvent);
        EXPECT_EQ(call(func_800A3F70, static_cast<std::uint32_t>(c)), 0u);
    }
    call(func_800A3F30, 2, kEvent);
    EXPECT_EQ(call(func_800A3F70, 2), kEvent);
    // Looks at the neighbours too, to catch a store that went to the wrong 72-byte record.
    for (std::uint32_t c = 0; c < 3; ++c) EXPECT_EQ(load_u32(ram, chan(c) + 0x34), c == 2 ? kEvent : 0u);
}

// ---- Play parameters.

TEST_F(EventTest, BaseBlockWithoutEmitter) {
    // Two linked listeners: the first word is the listener's handle, the second the next listener.
    store_u32(ram, kListeners, 0x80192000u);
    store_u32(ram, 0x80192000u, 0xAAAA);
    store_u32(ram, 0x80192004u, 0x80192010u);
    store_u32(ram, 0x80192010u, 0xBBBB);
    const std::uint32_t b = 0x80193000u;
    store_u32(ram, b + 0x24, 2);
    call(func_800A4CA4, kNone, 0, b);
    // Without an emitter there is no position to work from, so pan is set to the middle, 64.
    // Listeners fill pairs of words from +0x28, the handle followed by 1, in list order.
    EXPECT_EQ(load_u8(ram, b + 5), 64u);
    EXPECT_EQ(load_u32(ram, b + 0x20), 0x23u);
    EXPECT_EQ(load_u32(ram, b + 0x28), 0xAAAAu);
    EXPECT_EQ(load_u32(ram, b + 0x2C), 1u);
    EXPECT_EQ(load_u32(ram, b + 0x30), 0xBBBBu);
    EXPECT_EQ(load_u32(ram, b + 0x34), 1u);
    EXPECT_EQ(load_u32(ram, b + 0x40), 0u);      // channel
    EXPECT_EQ(load_u32(ram, b + 0x44), kNone);   // emitter
}

struct ParamsTest : EventTest {
    const std::uint32_t base = 0x80193000u, out = 0x80193100u;
    // Read by the double at the moment of the call, so a test can change it between builds.
    std::int32_t control_value = 0;
    ParamsTest() {
        // The build calls the handler through the channel record, so the address must be one whose
        // routine the double replaces.
        store_u32(ram, chan(0) + 0x1C, kControlFn);
        TARVO_REPLACE(d, func_800A5314, [this](std::uint8_t* r, cpu_context* c) {
            // In the MIPS calling convention used here the fifth argument lies at sp + 0x10. The
            // handler gets three output pointers, in a2, a3 and on the stack, and a null one means
            // that the value isn't wanted.
            const std::uint32_t vol_at = load_u32(r, reg_u32(c, sp) + 0x10);
            for (std::uint32_t at : {reg_u32(c, a2), reg_u32(c, a3), vol_at})
                if (at != 0) store_u32(r, at, static_cast<std::uint32_t>(control_value));
        });
    }
    std::uint32_t build(std::uint32_t event, std::uint32_t factor = 0x10000) {
        // Emitter 5 on channel 0. The returned byte is the final volume; the rest of the output
        // block stays in memory for the test to read.
        call_stack(func_800A4EAC, {factor, base}, 5, 0, event, out);
        return load_u8(ram, out + 4);
    }
};

TEST_F(ParamsTest, ChannelAndEmitterVolumesScaleTheBase) {
    store_u32(ram, kEvent + 4, 1);
    // Running full volumes through the formula would give (127 * 127 * 127) >> 14 = 125, so the
    // 127 expected here requires that the scaling is skipped. The clear 0x04 flag goes with that.
    EXPECT_EQ(build(kEvent), 127u);
    EXPECT_EQ(load_u32(ram, out + 0x20) & 0x04u, 0u);
    store_u32(ram, chan(0) + 0x38, 64);
    EXPECT_EQ(build(kEvent), 63u);  // (127 * 64 * 127) >> 14
    EXPECT_EQ(load_u32(ram, out + 0x20) & 0x04u, 0x04u);
    // The variation factor, passed through unchanged as 1.0 in 16.16.
    EXPECT_EQ(load_u32(ram, out), 0x10000u);
}

TEST_F(ParamsTest, VolumeMappingClamps) {
    store_u32(ram, kEvent + 4, 7);
    store_u32(ram, kEvent + 0x0C, 0x10000);  // scale 1.0
    store_u32(ram, kEvent + 0x10, 0);
    struct Case {
        std::int32_t v;
        std::uint32_t channel_volume, expect;
    };
    // The mapped value is limited to 0 to 127 before the channel volume scales it: 200 on a
    // channel at 64 becomes 127 and then (127 * 64 * 127) >> 14 = 63. Clamping after the scaling
    // would give a louder result. The last case is (64 * 64 * 127) >> 14 = 31.
    const Case cases[] = {{200 << 16, 127, 127}, {200 << 16, 64, 63}, {-3 << 16, 127, 0}, {-3 << 16, 64, 0},
                          {100 << 16, 127, 100}, {64 << 16, 64, 31}};
    for (const Case& k : cases) {
        control_value = k.v;
        store_u32(ram, chan(0) + 0x38, k.channel_volume);
        EXPECT_EQ(build(kEvent), k.expect) << (k.v >> 16) << " " << k.channel_volume;
    }
}

TEST_F(ParamsTest, PanMappingClampsAndSetsItsFlag) {
    store_u32(ram, kEvent + 4, 8);
    store_u32(ram, kEvent + 0x0C, 0x10000);
    // Values beyond either end are clamped and not wrapped into the byte: 300 gives 127 and -1
    // gives 0. The 0x01 flag is set for an in-range pan as well.
    for (auto [v, pan] : {std::pair{300, 127u}, {-1, 0u}, {20, 20u}}) {
        control_value = v << 16;
        build(kEvent);
        EXPECT_EQ(load_u8(ram, out + 5), pan);
        EXPECT_EQ(load_u32(ram, out + 0x20) & 0x01u, 0x01u);
    }
}

TEST_F(EventTest, VariationFactor) {
    // The random routine is made predictable by returning a quarter of its argument.
    TARVO_REPLACE(d, func_800AA470, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) / 4); });
    store_u32(ram, kEvent + 4, 1);
    EXPECT_EQ(call(func_800A52A4, kEvent), 0x10000u);  // amplitude 0
    store_u32(ram, kEvent + 0x0C, 0x2000);
    // The range asked for is twice the amplitude, and the result is shifted down by the amplitude
    // to centre it on 1.0: 0x10000 - 0x2000 + 0x4000 / 4 = 0xF000.
    EXPECT_EQ(call(func_800A52A4, kEvent), 0x10000u - 0x2000u + 0x1000u);
    store_u32(ram, kEvent + 4, 3);
    // Type 3 ignores its amplitude and keeps the factor at exactly 1.0.
    EXPECT_EQ(call(func_800A52A4, kEvent), 0x10000u);
    // The first recorded call has a range of 0x4000, so the case with amplitude 0 made no random
    // draw.
    EXPECT_EQ(d.calls_of("func_800AA470").at(0).a[0], 0x4000u);
}

// ---- Update passes.

TEST_F(EventTest, FramePassBuildsTheBaseOncePerEmitterAndChannel) {
    TARVO_REPLACE(d, func_800A4CA4);
    TARVO_REPLACE(d, func_800A4EAC);
    // The return value tells the pass whether the sound still plays. Here positional updates
    // answer 1 and the plain one answers 0, which makes the pass free the plain instance.
    TARVO_REPLACE(d, func_800ACE3C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    TARVO_REPLACE(d, func_800ACEA8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    TARVO_REPLACE(d, func_800AD6FC);
    store_u32(ram, kEvent + 0x1C, 1);  // positional
    // Both share emitter 1 and channel 0 and are neighbours on the list, so the costly base block
    // is built for the first and reused for the second.
    const std::uint32_t a = instance(1, 0, 0x10), b = instance(1, 0, 0x11);
    const std::uint32_t dead = instance(2, 0, 0x12), plain = instance(3, 1, 0x13, kEvent2);
    store_u32(ram, dead + 0x18, 0);
    call(func_800A55FC);
    // The dead instance is positional too, but it is dropped before a base block is built for it.
    EXPECT_EQ(d.count("func_800A4CA4"), 1u);
    const CallList upd = d.calls_of("func_800ACE3C");
    ASSERT_EQ(upd.size(), 2u);
    EXPECT_EQ(upd[0].a[0], 0x10u);
    EXPECT_EQ(upd[1].a[0], 0x11u);
    const CallList second = d.calls_of("func_800ACEA8");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].a[1], 0u);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{a, b}));  // the dead one and the ended plain one freed
    (void)plain;
    EXPECT_EQ(d.count("func_800AD6FC"), 1u);
}

TEST_F(EventTest, VolumePassUpdatesOnlyTheChannelsOfItsWord) {
    TARVO_REPLACE(d, func_800A5218);
    TARVO_REPLACE(d, func_800ACE3C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    const std::uint32_t word = 0x80196000u;
    // A channel names the word that controls it by address at +0x28. Channel 1 has none, so its
    // sound gets no update.
    store_u32(ram, chan(0) + 0x28, word);
    instance(1, 0, 0x10);
    instance(1, 1, 0x11);
    const std::uint32_t dead = instance(2, 1, 0x12);
    store_u32(ram, dead + 0x18, 0);
    call(func_800A5520, word);
    const CallList upd = d.calls_of("func_800ACE3C");
    ASSERT_EQ(upd.size(), 1u);
    EXPECT_EQ(upd[0].a[0], 0x10u);
    // The dead instance is swept even though its channel isn't driven by this word, leaving two of
    // three.
    EXPECT_EQ(load_u32(ram, kList + 8), 2u);
}

// ---- Dispatcher.

struct DispatchTest : EventTest {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> play_stack;  // sp+0x10, sp+0x14 of each play
    DispatchTest() {
        TARVO_REPLACE(d, func_800A5218);
        TARVO_REPLACE(d, func_800A52A4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x10000); });
        TARVO_REPLACE(d, func_800ACC70, [this](std::uint8_t* r, cpu_context* c) {
            // The fifth and sixth arguments lie on the guest stack and must be copied during the
            // call, as later calls overwrite that area.
            play_stack.emplace_back(load_u32(r, reg_u32(c, sp) + 0x10), load_u32(r, reg_u32(c, sp) + 0x14));
            set_ret(c, next_handle++);
        });
        TARVO_REPLACE(d, func_800B1DF0);
        // The refresh pass is only counted in these tests; a real one would free instances and
        // disturb the list checks.
        TARVO_REPLACE(d, func_800A55FC);
        store_u32(ram, kEvent + 4, 1);
        store_u32(ram, kEvent + 8, 0x801A0000u);  // the sound
    }
    // The stack argument dd asks for a start when it is non-zero. Emitter 1 and channel 0 are the
    // defaults, which the volume test below relies on.
    std::uint32_t fire(std::uint32_t event, std::uint32_t dd = 0, std::uint32_t e = 1, std::uint32_t c = 0) {
        return call_stack(func_800A5780, {dd}, e, c, event, 0);
    }
};

TEST_F(DispatchTest, NullEventFailsWithoutTheLock) {
    // The null check comes before the lock is taken, so there is nothing to release on this path.
    EXPECT_EQ(fire(0), kFail);
    EXPECT_EQ(d.count("func_800AA4E8"), 0u);
}

TEST_F(DispatchTest, SerialsCountOnAndWrap) {
    // The serial is returned and then advanced. After 0x80000000 it starts again at 1, so 0 is
    // never handed out here.
    store_u32(ram, kSerial, 0x7FFFFFFEu);
    EXPECT_EQ(fire(kEvent), 0x7FFFFFFEu);
    EXPECT_EQ(fire(kEvent), 0x7FFFFFFFu);
    EXPECT_EQ(fire(kEvent), 0x80000000u);
    EXPECT_EQ(fire(kEvent), 1u);
    const CallList plays = d.calls_of("func_800ACC70");
    ASSERT_EQ(plays.size(), 4u);
    EXPECT_EQ(plays[0].a[0], 0x801A0000u);
    EXPECT_EQ(play_stack[0].first, 0x7FFFFFFEu);
    const std::uint32_t first = load_u32(ram, kList);
    // The play call gets the address of the instance's live word, through which the handle layer
    // can later mark the sound as ended.
    EXPECT_EQ(play_stack[0].second, first + 0x18);  // the instance's live word
    EXPECT_EQ(load_u32(ram, first + 0x20), 0x7FFFFFFEu);
    EXPECT_EQ(load_u32(ram, chan(0) + 0x34), kEvent);
}

TEST_F(DispatchTest, EndTypeAnswersMinusOneWhenAStartWasAskedFor) {
    store_u32(ram, kEvent2 + 4, 2);
    store_u32(ram, kSerial, 5);
    EXPECT_EQ(fire(kEvent2, 0), 5u);
    // An ending event starts nothing. A caller that asked for a start gets -1 instead of a serial,
    // which is still distinct from the -2 of a failure.
    EXPECT_EQ(fire(kEvent2, 1), kNone);
}

TEST_F(DispatchTest, ChainedInvalidEventFailsAfterEndingTheFirst) {
    const std::uint32_t bad = 0x80191080u;
    store_u32(ram, bad + 4, 5);
    fire(kEvent);
    // Type 4 ends the event at +8 and then starts the one at +0x0C. The second has an invalid type
    // here, so the result is a failure, but the ending already done isn't undone and the channel
    // still remembers kEvent2.
    store_u32(ram, kEvent2 + 4, 4);
    store_u32(ram, kEvent2 + 8, kEvent);
    store_u32(ram, kEvent2 + 0x0C, bad);
    EXPECT_EQ(fire(kEvent2), kFail);
    EXPECT_TRUE(order().empty());
    EXPECT_EQ(d.calls_of("func_800B1DF0").at(0).a[0], 19u);
    EXPECT_EQ(load_u32(ram, chan(0) + 0x34), kEvent2);
}

TEST_F(DispatchTest, FailedPlayLeavesNoInstance) {
    // Replaces the double from the constructor with one that fails. The instance exists before the
    // play call, which needs its live word, so it must be taken off the list again.
    TARVO_REPLACE(d, func_800ACC70, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0xFFFFFFFFu); });
    EXPECT_EQ(fire(kEvent), kFail);
    EXPECT_TRUE(order().empty());
    EXPECT_EQ(load_u32(ram, kList + 8), 0u);
}

TEST_F(DispatchTest, VolumeEventRemovesTheEmitterNodeAtFullVolume) {
    // A node at volume 50 is put on the emitter and channel that fire uses by default. The event's
    // 127 then removes it, and one refresh pass applies the change.
    call(func_800A40B8, 1, 0, 50);
    store_u32(ram, kEvent2 + 4, 11);
    store_u32(ram, kEvent2 + 0x0C, 127);
    fire(kEvent2);
    EXPECT_EQ(load_u32(ram, chan(0) + 0x44), 0u);
    EXPECT_EQ(d.count("func_800A55FC"), 1u);
}

// ---- Listeners, channels and start-up steps.

TEST_F(EventTest, ListenerStateFromTheHandlers) {
    // Installs the default handlers first. The state is twelve words, one per handler, and with
    // the defaults only words 8 and 9 are 1.0.
    call(func_800A537C);
    const std::uint32_t st = 0x80194000u;
    call(func_800A42CC, 0x80194100u, st);
    for (std::uint32_t k = 0; k < 12; ++k)
        EXPECT_EQ(load_u32(ram, st + 4 * k), (k == 8 || k == 9) ? 0x10000u : 0u) << k;
    // With the same non-default routine in every entry, the state words differ from the defaults
    // in 6, 8, 9 and 10, so the values do come from the table.
    for (std::uint32_t k = 0; k < 12; ++k) store_u32(ram, kHandlers + 4 * k, 0x800A5364u);
    call(func_800A42CC, 0x80194100u, st);
    for (std::uint32_t k = 0; k < 12; ++k)
        EXPECT_EQ(load_u32(ram, st + 4 * k), (k == 6 || k == 10) ? 0x10000u : 0u) << k;
}

TEST_F(EventTest, OptionFlagIsOneForAnyNonZero) {
    TARVO_REPLACE(d, func_800ACC44);
    call(func_800A54E8, 5);
    // The stored flag is reduced to 0 or 1, while func_800ACC44 receives the value as given.
    EXPECT_EQ(load_u32(ram, 0x800C46E0u), 1u);
    EXPECT_EQ(d.calls_of("func_800ACC44").at(0).a[0], 5u);
    call(func_800A54E8, 0);
    EXPECT_EQ(load_u32(ram, 0x800C46E0u), 0u);
}

TEST_F(EventTest, ThirdListenerIsRefused) {
    TARVO_REPLACE(d, func_800B1DF0);
    TARVO_REPLACE(d, func_800AD264, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x4444); });
    const std::uint32_t l1 = call(func_800A5BCC), l2 = call(func_800A5BCC);
    // Two listeners are the limit; the third call returns -1, reports, and leaves the count and
    // the list as they were.
    EXPECT_EQ(call(func_800A5BCC), kNone);
    EXPECT_EQ(load_u32(ram, kListenerCount), 2u);
    EXPECT_EQ(d.calls_of("func_800B1DF0").at(0).a[0], 29u);
    EXPECT_EQ(load_u32(ram, kListeners), l1);
    // New listeners go to the end, linked through +4, so the first one created stays the head.
    EXPECT_EQ(load_u32(ram, l1 + 4), l2);
    EXPECT_EQ(load_u32(ram, l2), 0x4444u);
    TARVO_REPLACE(d, func_800AD280);
    // Removing the head must move the list pointer on to its successor, and the driver handle kept
    // in the first word is handed to func_800AD280.
    call(func_800A5D28, l1);
    EXPECT_EQ(load_u32(ram, kListeners), l2);
    EXPECT_EQ(d.calls_of("func_800AD280").at(0).a[0], 0x4444u);
}

TEST_F(EventTest, StoppingOtherChannelsResetsOnlyTheirVolumes) {
    // A volume of 10 differs from the full 127, so a reset can be told from a channel left alone.
    for (std::uint32_t c = 0; c < 3; ++c) store_u32(ram, chan(c) + 0x38, 10);
    call(func_800A5B58, 1);
    EXPECT_EQ(load_u32(ram, chan(0) + 0x38), 127u);
    EXPECT_EQ(load_u32(ram, chan(1) + 0x38), 10u);
    EXPECT_EQ(load_u32(ram, chan(2) + 0x38), 127u);
    EXPECT_EQ(call(func_800A6210, 0), 127u);
}

TEST_F(EventTest, NewChannelsStartFromTheDefaultDescription) {
    TARVO_REPLACE(d, func_800B218C, [this](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t old = reg_u32(c, a1), size = reg_u32(c, a2), addr = heap_next;
        heap_next += (size + 15u) & ~15u;
        // Stands for a reallocation that grows the table by one record: only size - 72 bytes exist
        // in the old block, so copying the full new size would read past its end.
        for (std::uint32_t i = 0; i < size - 72; ++i) store_u8(r, addr + i, load_u8(r, old + i));
        set_ret(c, addr);
    });
    // Ten distinct values, so a handler copied to the wrong position is noticed.
    for (std::uint32_t k = 0; k < 10; ++k) store_u32(ram, kDefaultDesc + 4 * k, 0x800A5300u + k);
    const std::uint32_t desc = 0x80195000u;
    // Only word 2 is given. Zero words in a description are filled from the default one, so the
    // first channel differs from the second in this single handler.
    store_u32(ram, desc + 8, 0x800A5354u);
    store_u32(ram, kChannelCount, 0);
    EXPECT_EQ(call(func_800A609C, desc, 0x80195100u), 0u);
    EXPECT_EQ(allocs.back().size, 72u);
    EXPECT_EQ(call(func_800A609C, 0x80195200u, 0), 1u);  // all zeros: the defaults
    // Read after both calls, because the second moves the table to a new block.
    const std::uint32_t table = load_u32(ram, kChannelsPtr);
    for (std::uint32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(load_u32(ram, table + 4 * k), k == 2 ? 0x800A5354u : 0x800A5300u + k);
        EXPECT_EQ(load_u32(ram, table + 72 + 4 * k), 0x800A5300u + k);
    }
    EXPECT_EQ(load_u32(ram, table + 0x28), 0x80195100u);
    EXPECT_EQ(load_u32(ram, table + 72 + 0x38), 127u);
    // The new size for two channels: 2 * 72 = 144 bytes.
    EXPECT_EQ(d.calls_of("func_800B218C").at(0).a[2], 144u);
    // Index 2 is one past the last channel and kNone is below the first; both must be refused
    // without a write to either record.
    call(func_800A61D4, 2, 9);
    call(func_800A61D4, kNone, 9);
    EXPECT_EQ(load_u32(ram, table + 0x30), 0u);
    EXPECT_EQ(load_u32(ram, table + 72 + 0x30), 0u);
}

}  // namespace
