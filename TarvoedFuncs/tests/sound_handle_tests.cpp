// Sound handles, the dispatch by kind, sound groups and the playlist player.
#include <vector>

#include "audio_manager_fixture.hpp"

namespace {
using namespace audio_mgr_test;

// Handles sit in a table of 32-byte entries. 64 of them take 0x800 bytes, so the table runs from
// 0x800DBE40 up to 0x800DC640, which is exactly where the group slots begin.
constexpr std::uint32_t kHandles = 0x800DBE40u, kMethods = 0x800C5260u, kPauseLevel = 0x800C5384u;
constexpr std::uint32_t kGroupSlots = 0x800DC640u, kPlayer = 0x800CB7E0u;
constexpr std::uint32_t kDescA = 0x80180000u, kDescB = 0x80180100u, kFlagA = 0x80180200u, kFlagB = 0x80180204u;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Console addresses of empty routines that the tests replace to stand for kind methods.
constexpr std::uint32_t kPauseFn = 0x800ACA90u, kResumeFn = 0x800ACA98u, kStopFn = 0x800A3ED0u, kUpdateFn = 0x800A3ED8u;

std::uint32_t handle(std::uint32_t i) { return kHandles + 32 * i; }

// The replacements go in before the reset call, so a call to these routines is recorded in d from
// the start. The reset then gives each test an empty table, which is why tests can expect the
// first sound at handle(0) and the first group at kGroupSlots.
struct SoundTest : MgrTest {
    SoundTest() {
        TARVO_REPLACE(d, func_800B1E6C);
        TARVO_REPLACE(d, func_800AA4E8);
        TARVO_REPLACE(d, func_800AA510);
        call(func_800ACB8C);  // every handle and group slot free
    }
    // A method table is 24 bytes per kind, so kind 1 lies at 0x800C5278. Offsets 0x08 and 0x14 get
    // the same routine, so the callee alone does not tell which of the two was used, and 0x10 is
    // left as it was. This only fills in pointers: a test that wants to count or control the
    // methods must also replace the routines themselves.
    void set_methods(std::uint32_t kind) {
        const std::uint32_t m = kMethods + 24 * kind;
        store_u32(ram, m + 0x00, kPauseFn);
        store_u32(ram, m + 0x04, kResumeFn);
        store_u32(ram, m + 0x08, kUpdateFn);
        store_u32(ram, m + 0x0C, kStopFn);
        store_u32(ram, m + 0x14, kUpdateFn);
    }
    // The first two stack words are owner and alt. Owner is the address of a word that becomes 1
    // when the registration succeeds and 0 when the handle is freed. Tests that do not watch it
    // pass 0. The result is the handle, or kNone when the object is kNone.
    std::uint32_t reg(std::uint32_t h, std::uint32_t object, std::uint32_t desc, std::uint32_t owner, std::uint32_t alt = 0) {
        return call_stack(func_800ABFD8, {owner, alt}, h, object, desc);
    }
    // The handle is taken first and registered second. A new sound therefore holds its own entry
    // before registration frees older ones, and cannot land in the entry it replaces.
    std::uint32_t live(std::uint32_t object, std::uint32_t desc, std::uint32_t owner = 0) {
        return reg(call(func_800ABF04), object, desc, owner);
    }
};

TEST_F(SoundTest, SixtyFourLiveHandlesGiveError20) {
    store_u32(ram, kDescA + 4, 1);
    // The objects must differ, because registering the same object and kind again frees the older
    // handle and the table would never fill. Expecting handle(i) also checks that free entries are
    // handed out from the lowest up.
    for (std::uint32_t i = 0; i < 64; ++i) ASSERT_EQ(live(0x100 + i, kDescA), handle(i));
    EXPECT_EQ(call(func_800ABF04), kNone);
    const CallList errs = d.calls_of("func_800B1E6C");
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].a[0], 20u);
    EXPECT_EQ(errs[0].a[1], 0x800C9360u);
    EXPECT_EQ(errs[0].a[2], 3u);
}

TEST_F(SoundTest, RegistrationReplacesTheSameObjectOfTheSameKind) {
    // The word at descriptor offset 4 is the kind. Two descriptors share kind 2 here to show that
    // the match is on object and kind, not on the descriptor address.
    store_u32(ram, kDescA + 4, 2);
    store_u32(ram, kDescB + 4, 2);
    const std::uint32_t h1 = live(0x500, kDescA, kFlagA);
    EXPECT_EQ(load_u32(ram, kFlagA), 1u);
    const std::uint32_t h2 = live(0x500, kDescB, kFlagB);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(load_u32(ram, h1 + 0x08), 1u);  // older one freed, its owner told
    EXPECT_EQ(load_u32(ram, kFlagA), 0u);
    EXPECT_EQ(load_u32(ram, kFlagB), 1u);
    EXPECT_EQ(load_u32(ram, h2 + 0x04), kDescB);
}

TEST_F(SoundTest, FailedPlayFreesTheHandleAndLeavesTheFlag) {
    store_u32(ram, kDescA + 4, 1);
    // 0x77 is neither of the two values the code stores in an owner word, so a stray write of 0 or
    // 1 would show.
    store_u32(ram, kFlagA, 0x77);
    const std::uint32_t h = call(func_800ABF04);
    EXPECT_EQ(reg(h, kNone, kDescA, kFlagA), kNone);
    EXPECT_EQ(load_u32(ram, h + 0x08), 1u);
    EXPECT_EQ(load_u32(ram, kFlagA), 0x77u);
}

TEST_F(SoundTest, SlotsNoLongerKeptAreSweptAtTheNextRegistration) {
    store_u32(ram, kDescA + 4, 1);
    const std::uint32_t h1 = live(0x10, kDescA, kFlagA);
    store_u32(ram, h1 + 0x14, 0);  // the kind dropped it
    // The object differs from the first one, so only the sweep of entries with a zero keep word
    // can free h1, not the same-object rule.
    live(0x11, kDescA);
    EXPECT_EQ(load_u32(ram, h1 + 0x08), 1u);
    EXPECT_EQ(load_u32(ram, kFlagA), 0u);
}

TEST_F(SoundTest, PauseTwiceResumeOnceResumesEverySound) {
    store_u32(ram, kDescA + 4, 1);
    set_methods(1);
    TARVO_REPLACE(d, func_800ACA90);
    TARVO_REPLACE(d, func_800ACA98);
    // The level starts at 1 because 0 in a handle's word 0x1C means not paused. The first pause
    // marks h1 with 1 and raises the level to 2, the second marks h2 with 2 and raises it to 3,
    // and the resume brings it back to 2.
    store_u32(ram, kPauseLevel, 1);
    const std::uint32_t h1 = live(0x21, kDescA);
    call(func_800AD0B4);
    const std::uint32_t h2 = live(0x22, kDescA);  // started between the pauses
    call(func_800AD0B4);
    EXPECT_EQ(load_u32(ram, h1 + 0x1C), 1u);
    EXPECT_EQ(load_u32(ram, h2 + 0x1C), 2u);
    EXPECT_EQ(d.count("func_800ACA90"), 2u);  // each paused once
    const std::uint32_t h3 = live(0x23, kDescA);  // never paused
    call(func_800AD168);
    EXPECT_EQ(load_u32(ram, kPauseLevel), 2u);
    // Levels 1 and 2 are at or below the new level 2; h3 was never paused (level 0).
    const CallList res = d.calls_of("func_800ACA98");
    // The resume method is called for h3 as well, since its mark 0 also passes the at-or-below
    // test. A kind's resume routine must therefore cope with a sound that was not paused.
    ASSERT_EQ(res.size(), 3u);
    for (std::uint32_t h : {h1, h2, h3}) EXPECT_EQ(load_u32(ram, h + 0x1C), 0u);
}

TEST_F(SoundTest, ResumeTakesEveryLevelAtOrBelowTheNewOne) {
    store_u32(ram, kDescA + 4, 1);
    set_methods(1);
    TARVO_REPLACE(d, func_800ACA90);
    TARVO_REPLACE(d, func_800ACA98);
    store_u32(ram, kPauseLevel, 1);
    const std::uint32_t h1 = live(0x21, kDescA);
    call(func_800AD0B4);
    call(func_800AD0B4);  // level 2 now pauses nothing new
    call(func_800AD168);  // new level 2: level-1 sound resumes
    EXPECT_EQ(load_u32(ram, h1 + 0x1C), 0u);
    ASSERT_EQ(d.count("func_800ACA98"), 1u);
    EXPECT_EQ(d.calls_of("func_800ACA98")[0].a[0], 0x21u);  // a0 = the object
}

TEST_F(SoundTest, UpdateResultZeroFreesTheHandle) {
    store_u32(ram, kDescA + 4, 1);
    set_methods(1);
    std::uint32_t seen_a1 = 0;
    // The replacement returns 0, which the step takes to mean that the sound has ended. Catching
    // a1 shows that the step's second argument reaches the kind's method.
    TARVO_REPLACE(d, func_800A3ED8, [&](std::uint8_t*, cpu_context* c) { seen_a1 = reg_u32(c, a1); set_ret(c, 0); });
    const std::uint32_t h = live(0x31, kDescA, kFlagA);
    EXPECT_EQ(call(func_800ACE3C, h, 0x1234), 0u);
    EXPECT_EQ(seen_a1, 0x1234u);
    EXPECT_EQ(load_u32(ram, h + 0x08), 1u);
    EXPECT_EQ(load_u32(ram, kFlagA), 0u);
}

// ---- Dispatch by kind.

struct PlayCase {
    std::uint32_t kind;
    const char* callee;
};

TEST_F(SoundTest, PlayPassesEachKindItsArguments) {
    const std::uint32_t params = 0x80181000u;
    struct Seen {
        std::uint32_t a[4], s10, s14, s18;
    } seen{};
    // Builds a replacement that saves the arguments and returns the given object. Stack arguments
    // start at sp + 0x10 because the calling convention reserves the first 16 bytes for a0 to a3.
    // The object is captured by value since the outer parameter is gone by the time the
    // replacement runs.
    auto record = [&](std::uint32_t object) {
        return [&, object](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, sp);
            seen = {{reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3)},
                    load_u32(r, s + 0x10), load_u32(r, s + 0x14), load_u32(r, s + 0x18)};
            set_ret(c, object);
        };
    };
    TARVO_REPLACE(d, func_800A9BEC, record(0x900));
    TARVO_REPLACE(d, func_800AC92C, record(0x901));
    TARVO_REPLACE(d, func_800A3BAC, record(0x902));
    store_u32(ram, kDescA + 4, 2);
    // The first stack word, 0x44, is passed on to the kind's routine. The second, kFlagA, is kept
    // back as the owner word and set to 1 once the sound is registered.
    std::uint32_t h = call_stack(func_800ACC70, {0x44, kFlagA}, kDescA, params, 0x22, 0x33);
    EXPECT_EQ(h, handle(0));
    EXPECT_EQ(seen.a[0], kDescA);
    EXPECT_EQ(seen.a[1], params);
    EXPECT_EQ(seen.a[2], 0x22u);
    EXPECT_EQ(seen.a[3], 0x33u);
    EXPECT_EQ(seen.s10, 0x44u);
    EXPECT_EQ(load_u32(ram, kFlagA), 1u);
    EXPECT_EQ(load_u32(ram, h + 0x00), 0x900u);

    store_u32(ram, kDescB + 4, 6);
    h = call_stack(func_800ACC70, {0x44, 0}, kDescB, params, 0x22, 0x33);
    EXPECT_EQ(seen.s10, 0x44u);
    // The callee gets the address of the word, not its value, so it can clear the word later and
    // have the handle swept at a later registration.
    EXPECT_EQ(seen.s14, h + 0x14);  // the handle's keep word

    const std::uint32_t desc11 = 0x80180300u;
    store_u32(ram, desc11 + 4, 11);
    // This routine takes a leading kNone, so the rest moves along by one place: 0x33 goes from a3
    // to the stack at 0x10, 0x44 to 0x14 and the keep address to 0x18.
    h = call_stack(func_800ACC70, {0x44, 0}, desc11, params, 0x22, 0x33);
    EXPECT_EQ(seen.a[0], kNone);
    EXPECT_EQ(seen.a[1], desc11);
    EXPECT_EQ(seen.a[2], params);
    EXPECT_EQ(seen.a[3], 0x22u);
    EXPECT_EQ(seen.s10, 0x33u);
    EXPECT_EQ(seen.s14, 0x44u);
    EXPECT_EQ(seen.s18, h + 0x14);
}

TEST_F(SoundTest, PlayOfAKindWithoutPlayReportsError21AndFreesTheHandle) {
    TARVO_REPLACE(d, func_800B1DF0);
    for (std::uint32_t kind : {3u, 5u, 12u}) {
        store_u32(ram, kDescA + 4, kind);
        EXPECT_EQ(call_stack(func_800ACC70, {0, kFlagA}, kDescA), kNone) << kind;
        // handle(0) is right for all three rounds, because the failed play before it gave the
        // entry back.
        EXPECT_EQ(load_u32(ram, handle(0) + 0x08), 1u);
    }
    const CallList errs = d.calls_of("func_800B1DF0");
    ASSERT_EQ(errs.size(), 3u);
    EXPECT_EQ(errs[0].a[0], 21u);
    EXPECT_EQ(errs[0].a[1], 0x800C9360u);
}

TEST_F(SoundTest, ForgettingADescriptorOfKind4OnlyClearsItsKind) {
    TARVO_REPLACE(d, func_800A9FB4);
    TARVO_REPLACE(d, func_800AFF30);
    store_u32(ram, kDescA + 4, 4);
    call(func_800AC834, kDescA);
    EXPECT_EQ(load_u32(ram, kDescA + 4), 0u);
    // This check has to come before the kind 2 part, as recorded calls add up over the whole test.
    EXPECT_TRUE(d.call_names().empty());
    store_u32(ram, kDescA + 4, 2);
    call(func_800AC834, kDescA);
    EXPECT_EQ(d.calls_of("func_800A9FB4").at(0).a[0], kDescA);
}

// ---- Sound groups.

constexpr std::uint32_t kGroup = 0x80182000u, kMembers = 0x80182100u, kParams = 0x80182400u;

// Play, step and stop of single sounds are replaced here, so these tests run the group logic
// alone. The handles given out are made-up consecutive addresses outside the real table, which
// keeps the members apart.
struct GroupTest : SoundTest {
    std::uint32_t next_handle = 0x80183000u;
    GroupTest() {
        // One member: window [0x10000, 0x50000], fade-in to 0x20000, fade-out from 0x40000, volume 100.
        store_u32(ram, kGroup + 0x1C, kMembers);
        store_u32(ram, kGroup + 0x20, 1);
        store_u32(ram, kMembers + 0x00, 0x80184000u);
        store_u32(ram, kMembers + 0x04, 0x10000);
        store_u32(ram, kMembers + 0x08, 0x20000);
        store_u32(ram, kMembers + 0x0C, 0x40000);
        store_u32(ram, kMembers + 0x10, 0x50000);
        store_u32(ram, kMembers + 0x14, 0x10000);
        store_u8(ram, kMembers + 0x18, 100);
        // Division and multiplication work on 16.16 fixed-point values, where 0x10000 is one. For
        // example, 100 over 0x10000 gives 100, and 0x8000 times 100 gives 50.
        TARVO_REPLACE(d, func_800AD908, [](std::uint8_t*, cpu_context* c) {
            set_ret(c, static_cast<std::uint32_t>(static_cast<std::int32_t>(
                           static_cast<float>(reg_s32(c, a0)) / static_cast<float>(reg_s32(c, a1)) * 65536.0f)));
        });
        TARVO_REPLACE(d, func_800AD7C0, [](std::uint8_t*, cpu_context* c) {
            set_ret(c, static_cast<std::uint32_t>((static_cast<std::int64_t>(reg_s32(c, a0)) * reg_s32(c, a1)) >> 16));
        });
        // Works out the member's fade slopes at 0x1C and 0x20 from its edges and volume. It must
        // run again whenever a test changes an edge, or the old slopes stay in use.
        call(func_800AC8BC, kMembers);
        TARVO_REPLACE(d, func_800ACC70, [this](std::uint8_t* r, cpu_context* c) {
            store_u32(r, load_u32(r, reg_u32(c, sp) + 0x14), 1);  // the instance's playing word
            set_ret(c, next_handle++);
        });
        // Returning 1 keeps the members alive, as 0 would report them as ended.
        TARVO_REPLACE(d, func_800ACE3C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        TARVO_REPLACE(d, func_800ACF14);
        store_u8(ram, kParams + 4, 127);
    }
    // The value that the windows are compared with is the first word of the parameter block. The
    // result is the group slot, or kNone when the group ends at once.
    std::uint32_t play(std::int32_t value) {
        store_u32(ram, kParams, static_cast<std::uint32_t>(value));
        return call_stack(func_800AC92C, {0, kFlagA}, kGroup, kParams, 0x55);
    }
    std::uint32_t step(std::uint32_t slot, std::int32_t value) {
        store_u32(ram, kParams, static_cast<std::uint32_t>(value));
        return call(func_800AC99C, slot, kParams);
    }
};

TEST_F(GroupTest, WindowEdgeSelectsWithVolumeZero) {
    const std::uint32_t slot = play(0x10000);
    ASSERT_EQ(slot, kGroupSlots);
    const CallList plays = d.calls_of("func_800ACC70");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].a[0], 0x80184000u);
    EXPECT_EQ(plays[0].a[2], 0x55u);  // the group's argument
    EXPECT_EQ(plays[0].a[3], 0u);
    const std::uint32_t block = plays[0].a[1];
    EXPECT_EQ(load_u8(ram, block + 4), 0u);
    EXPECT_EQ(load_u32(ram, block + 0x20) & 0x08u, 0x08u);
}

TEST_F(GroupTest, VolumeFollowsTheWindowFades) {
    struct Case {
        std::int32_t x;
        std::uint8_t volume;
    };
    // 0x18000 is halfway up the fade-in and 0x48000 halfway down the fade-out, so both give 50 of
    // 100. The upper edge 0x50000 still belongs to the window, with volume 0.
    const Case cases[] = {{0x18000, 50}, {0x30000, 99}, {0x48000, 50}, {0x50000, 0}};
    const std::uint32_t out = 0x80185000u;
    for (const Case& k : cases) {
        store_u32(ram, kParams, static_cast<std::uint32_t>(k.x));
        call(func_800AC3EC, kMembers, kParams, out);
        EXPECT_EQ(load_u8(ram, out + 4), k.volume) << std::hex << k.x;
        EXPECT_EQ(load_s32(ram, out), k.x);
    }
}

TEST_F(GroupTest, LeavingTheWindowStopsTheMemberInTheSameStep) {
    const std::uint32_t slot = play(0x30000);
    ASSERT_EQ(load_u32(ram, slot + 0x18), 1u);
    // The handle is read before the step, while the slot still lists the member. Slot word 0x10
    // points to the instances and 0x18 counts them.
    const std::uint32_t h = load_u32(ram, load_u32(ram, slot + 0x10));
    store_u32(ram, kGroup + 0x18, 1);  // keeps silent, so the slot stays
    EXPECT_EQ(step(slot, 0x60000), slot);
    const CallList stops = d.calls_of("func_800ACF14");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].a[0], h);
    EXPECT_EQ(load_u32(ram, slot + 0x18), 0u);
}

TEST_F(GroupTest, GroupOutsideEveryWindowEndsUnlessItKeepsSilent) {
    EXPECT_EQ(play(0x90000), kNone);
    EXPECT_EQ(load_u32(ram, kGroupSlots + 0x0C), 1u);
    EXPECT_EQ(load_u32(ram, kFlagA), 0u);
    store_u32(ram, kGroup + 0x18, 1);
    EXPECT_EQ(play(0x90000), kGroupSlots);
}

TEST_F(GroupTest, EqualFadeEdgesGiveSlopeOne) {
    // With both fade-in edges at 0x10000 the width is zero, and the slope is set to one instead of
    // being divided out.
    store_u32(ram, kMembers + 0x08, 0x10000);
    call(func_800AC8BC, kMembers);
    EXPECT_EQ(load_u32(ram, kMembers + 0x1C), 0x10000u);
    EXPECT_EQ(load_s32(ram, kMembers + 0x20), -100);  // 100 over a width of -0x10000
}

TEST_F(GroupTest, ThirtyThreeGroupsGiveError25) {
    store_u32(ram, kGroup + 0x18, 1);
    for (int k = 0; k < 32; ++k) ASSERT_NE(call(func_800AC2C8, kGroup, 0, 0), kNone);
    EXPECT_EQ(call(func_800AC2C8, kGroup, 0, 0), kNone);
    EXPECT_EQ(d.calls_of("func_800B1E6C").at(0).a[0], 25u);
}

TEST_F(GroupTest, OversizedParameterBlocksAreRefused) {
    // The word at 0x24 counts extra 8-byte entries after a 56-byte block, so 5 of them make 56 +
    // 40 = 96 bytes.
    store_u32(ram, kParams + 0x24, 5);  // 96 bytes: more than the step's buffer
    const std::uint32_t slot = call(func_800AC2C8, kGroup, 0, 0);
    store_u32(ram, kParams, 0x30000);
    EXPECT_EQ(call(func_800AC4F0, slot, kParams), 0u);
    EXPECT_EQ(d.count("func_800ACC70"), 0u);
}

TEST_F(GroupTest, AtMostTenMembersAreSelected) {
    // Members are 36 bytes apart. Copying all nine words takes the computed slopes along, so they
    // need not be worked out again for the copies.
    for (std::uint32_t i = 1; i < 12; ++i)
        for (std::uint32_t off = 0; off < 36; off += 4) store_u32(ram, kMembers + 36 * i + off, load_u32(ram, kMembers + off));
    store_u32(ram, kGroup + 0x20, 12);
    const std::uint32_t slot = call(func_800AC2C8, kGroup, 0, 0);
    store_u32(ram, kParams, 0x30000);
    EXPECT_EQ(call(func_800AC4F0, slot, kParams), 10u);
    EXPECT_EQ(d.count("func_800ACC70"), 10u);
    EXPECT_EQ(load_u32(ram, slot + 0x18), 10u);
}

// ---- Playlist player.

constexpr std::uint32_t kList = 0x80186000u, kSteps = 0x80186100u;

struct PlaylistTest : SoundTest {
    std::vector<std::uint32_t> queued;  // sequences handed to the layer, by step address
    PlaylistTest() {
        TARVO_REPLACE(d, func_800AD720, [](std::uint8_t* r, cpu_context* c) {
            store_u32(r, reg_u32(c, a0), reg_u32(c, a1));  // the step's sequence as prepared
            set_ret(c, reg_u32(c, a0));
        });
        TARVO_REPLACE(d, func_800AD3F8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        // A simple heap that hands out rising addresses and rounds sizes up to 16, so a request
        // for 56 bytes moves the pointer by 64.
        TARVO_REPLACE(d, func_800B218C, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, heap_next);
            heap_next += (reg_u32(c, a2) + 15u) & ~15u;
        });
    }
    // Fills eight steps of 24 bytes whatever the count, with sequence 0xA000 + k naming step k.
    // Section marks in a step are not touched, so tests set them afterwards.
    void make(std::uint32_t steps, std::uint32_t loop) {
        store_u32(ram, kList + 0x1C, steps);
        store_u32(ram, kList + 0x14, loop);
        store_u32(ram, kList + 0x2C, kSteps);
        for (std::uint32_t k = 0; k < 8; ++k) store_u32(ram, kSteps + 24 * k, 0xA000 + k);
    }
    // Lists the step index at player offset 0x20, once after the start and once after each
    // advance. A count of 7 thus makes 6 advance calls.
    std::vector<std::int32_t> sounding(int count) {
        call(func_800A38CC, kPlayer, kList);
        std::vector<std::int32_t> out{load_s32(ram, kPlayer + 0x20)};
        while (static_cast<int>(out.size()) < count) {
            call(func_800A395C, kPlayer);
            out.push_back(load_s32(ram, kPlayer + 0x20));
        }
        return out;
    }
};

TEST_F(PlaylistTest, ThreeStepsWithLoopStepOne) {
    make(3, 1);
    EXPECT_EQ(sounding(7), (std::vector<std::int32_t>{0, 1, 2, 1, 2, 1, 2}));
    // Each next-sequence call queues the step after the sounding one.
    const CallList q = d.calls_of("func_800AD3F8");
    ASSERT_EQ(q.size(), 6u);
    // The first advance makes step 1 sound and queues step 2. The second makes step 2 sound and,
    // being at the end, queues loop step 1.
    EXPECT_EQ(q[0].a[1], 0xA002u);
    EXPECT_EQ(q[1].a[1], 0xA001u);
}

TEST_F(PlaylistTest, RepeatedSectionPlaysTwiceMore) {
    make(5, 0);
    store_u32(ram, kSteps + 24 * 1 + 0x04, 1);  // section starts at step 1
    // The count is of extra passes, so 2 means that steps 1 and 2 sound three times in total
    // before step 3.
    store_u32(ram, kSteps + 24 * 1 + 0x0C, 2);  // two repeats
    store_u32(ram, kSteps + 24 * 2 + 0x08, 1);  // and ends at step 2
    EXPECT_EQ(sounding(9), (std::vector<std::int32_t>{0, 1, 2, 1, 2, 1, 2, 3, 4}));
}

TEST_F(PlaylistTest, NothingHappensWhileBusy) {
    make(3, 0);
    call(func_800A38CC, kPlayer, kList);
    store_u32(ram, 0x800C4660u, 1);
    call(func_800A395C, kPlayer);
    EXPECT_EQ(load_s32(ram, kPlayer + 0x20), 0);
    EXPECT_EQ(d.count("func_800AD3F8"), 0u);
}

TEST_F(PlaylistTest, PlayingTheSamePlaylistChangesOnlyTheSavedParameters) {
    make(3, 0);
    const std::uint32_t params = 0x80187000u;
    store_u8(ram, params + 4, 100);
    store_u8(ram, kList + 0x0C, 64);
    TARVO_REPLACE(d, func_800AD2B8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x800DBE40u); });
    const std::uint32_t keep = 0x80187100u;
    EXPECT_EQ(call_stack(func_800A3BAC, {0, 0, keep}, kNone, kList, params), kPlayer);
    const CallList starts = d.calls_of("func_800AD2B8");
    ASSERT_EQ(starts.size(), 1u);
    // The start call gets the first two sequences together, plus the advance routine and the
    // player as its argument, so that the next step can be queued while one sounds.
    EXPECT_EQ(starts[0].a[0], 0xA000u);
    EXPECT_EQ(starts[0].a[1], 0xA001u);
    EXPECT_EQ(starts[0].a[2], 0x800A395Cu);
    EXPECT_EQ(starts[0].a[3], kPlayer);
    const std::uint32_t block = load_u32(ram, starts[0].sp + 0x10);
    // Playlist volume and parameter volume are multiplied and divided by 128: 64 * 100 = 6400,
    // which gives 50.
    EXPECT_EQ(load_u8(ram, block + 4), (64 * 100) >> 7);
    EXPECT_EQ(load_u32(ram, keep), 1u);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x4C), 56u);
    // One extra entry makes the saved block 56 + 8 = 64 bytes. The new size with a start count
    // still at 1 shows that the parameters were saved again without restarting the music.
    store_u32(ram, params + 0x24, 1);  // a different block the second time
    EXPECT_EQ(call_stack(func_800A3BAC, {0, 0, keep}, kNone, kList, params), kPlayer);
    EXPECT_EQ(d.count("func_800AD2B8"), 1u);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x4C), 64u);
}

TEST_F(PlaylistTest, PlaylistWithoutStepsStartsNothing) {
    make(0, 0);
    TARVO_REPLACE(d, func_800AD2B8);
    EXPECT_EQ(call_stack(func_800A3BAC, {0, 0, 0x80187100u}, kNone, kList, 0x80187000u), kNone);
    EXPECT_EQ(d.count("func_800AD2B8"), 0u);
    // The busy word must be 0 after the refusal, since a value of 1 there makes later advance
    // calls do nothing.
    EXPECT_EQ(load_u32(ram, 0x800C4660u), 0u);
}

}  // namespace
