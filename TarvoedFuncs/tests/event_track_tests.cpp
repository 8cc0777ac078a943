// Animation event tracks: arming, firing passed entries with their countdowns in both
// directions, the end of a pass, firing one entry, and ending a track on a clip change.
#include <map>
#include <tuple>
#include <utility>

#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

// Address of a word whose content the sound call receives as its second argument; FiringOneEntry
// stores 0x5050 here and expects that value back.
constexpr std::uint32_t kSoundSource = 0x800EBA54u;

// Builds the pointer chain the tested functions walk: object+4 leads to holder, holder to state,
// state+4 to clip, and the clip's first word to its event set. Within the state, +0x74 is the
// current frame, +0x77 the cursor byte and +0x78 the address of a buffer with one countdown byte
// per entry. Arming must run before playback, because it sets the cursor and allocates that
// buffer.
class EventTrackTest : public AnimTest {
protected:
    // The regions lie far enough apart that the tracks built here do not overlap. Entries of the
    // current track start at `entries`, which stub_fire also uses as the base when it turns an
    // address into an index.
    const std::uint32_t object = 0x80100000u, holder = 0x80100020u, state = 0x80100100u, clip = 0x80100200u,
                        set = 0x80100300u, entries = 0x80110000u, defs = 0x80120000u, next_clip = 0x80100400u,
                        next_set = 0x80100500u, next_entries = 0x80130000u;
    // Signed playback rate, whose sign picks the direction. Zero arms like a negative rate: both
    // put the cursor on the last entry.
    std::int8_t rate = 30;
    std::map<std::uint32_t, std::uint32_t> arrays;  // event set -> its entry array (0 = none)
    // The frame argument of each entry-array lookup, in call order, so a test can check which
    // frame was asked for and not just what came back.
    std::vector<std::uint32_t> frames_asked;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fired;  // entry index, mode
    // Next address the allocator double hands out. It only grows, so a buffer from an earlier
    // arming is not reused by a later one.
    std::uint32_t heap = 0x80500000u;

    void SetUp() override {
        store_u32(ram, object + 4, holder);
        store_u32(ram, holder, state);
        store_u32(ram, state + 4, clip);
        store_u32(ram, clip, set);
        store_u32(ram, next_clip, next_set);
        arrays = {{set, entries}, {next_set, next_entries}};
        TARVO_REPLACE(doubles, func_8002C74C, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0))); });
        // Widens through int32 so that a negative rate arrives sign-extended in the register: -30
        // is returned as 0xFFFFFFE2, not 0xE2.
        TARVO_REPLACE(doubles, func_8002C77C, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), clip);
            set_ret(c, static_cast<std::uint32_t>(static_cast<std::int32_t>(rate)));
        });
        // Stands in for the lookup that turns a set and a frame into an entry array. A set missing
        // from `arrays` yields 0, the same answer as a set that has no entries.
        TARVO_REPLACE(doubles, func_8003A934, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a2), state + 0x10);
            frames_asked.push_back(reg_u32(c, a1));
            set_ret(c, arrays.count(reg_u32(c, a0)) ? arrays.at(reg_u32(c, a0)) : 0u);
        });
        // Bump allocator with sizes rounded up to 16: a request for 4 bytes advances the heap by
        // 16, one for 24 bytes by 32.
        TARVO_REPLACE(doubles, func_8007E6B8, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, heap);
            heap += (reg_u32(c, a0) + 15) & ~15u;
        });
        // The release call takes the address of the word that holds the buffer, not the buffer
        // itself, and this double clears that word. The tests rely on it to see state+0x78 become
        // 0.
        TARVO_REPLACE(doubles, func_8007E7A0, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a0), 0); });
        TARVO_REPLACE(doubles, func_8000C12C, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) store_u8(r, reg_u32(c, a0) + i, load_u8(r, reg_u32(c, a1) + i));
        });
    }
    // Replaces the function that fires an entry with a recorder. Playback tests call this first;
    // FiringOneEntry must not, since it runs the real function. The index comes from the 12-byte
    // entry size: an entry at entries+36 is recorded as 3.
    void stub_fire() {
        TARVO_REPLACE(doubles, func_80039370, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a2), object);
            fired.emplace_back((reg_u32(c, a0) - entries) / 12, reg_u32(c, a1));
        });
    }
    // A track of entries (frame, countdown, id) in the array `at`, definitions after `def_at`.
    void track(std::uint32_t set_at, std::uint32_t at, std::uint32_t def_at,
               const std::vector<std::tuple<std::uint16_t, std::uint8_t, std::uint32_t>>& list) {
        // The entry count is a single byte at set+0x1A, so a list must stay at 255 entries or
        // fewer.
        store_u8(ram, set_at + 0x1A, static_cast<std::uint8_t>(list.size()));
        for (std::uint32_t k = 0; k < list.size(); ++k) {
            const auto& [frame, countdown, id] = list[k];
            // Each 12-byte entry begins with a pointer to its definition, and the definitions sit
            // 16 bytes apart. Entry 2 is at at+24 and points to def_at+32. The countdown written
            // to the definition is the starting value; playback changes the copy in the state's
            // buffer.
            store_u32(ram, at + 12 * k, def_at + 16 * k);
            store_u16(ram, at + 12 * k + 6, frame);
            store_u32(ram, def_at + 16 * k, id);
            store_u8(ram, def_at + 16 * k + 6, countdown);
        }
    }
    // Returns the address of the countdown buffer, not a countdown; entry k's byte is at this
    // address plus k, and 0 means no buffer is held.
    std::uint32_t countdowns() const { return load_u32(ram, state + 0x78); }
    std::uint8_t cursor() const { return load_u8(ram, state + 0x77); }
    void at_frame(std::uint16_t f) { store_u16(ram, state + 0x74, f); }
};

// Forward arming puts the cursor on the first entry whose frame is not below the start: 10 gives
// index 1, and 21 gives 4, one past the end. Otherwise the cursor goes to the last entry whatever
// the start, so 11 at rate -30 gives 3 even though entry 3 is at frame 20. For 0x10005 the lookup
// gets the whole word but the comparison uses its low half, 5, hence cursor 0.
TEST_F(EventTrackTest, ArmingPlacesTheCursorAndFillsTheCountdowns) {
    track(set, entries, defs, {{5, 0, 1}, {10, 2, 2}, {10, 255, 3}, {20, 1, 4}});
    const struct {
        std::uint32_t start;
        std::int8_t rate;
        std::uint8_t cursor;
    } cases[] = {{0, 30, 0}, {0, 0, 3}, {0, -30, 3}, {10, 30, 1}, {11, -30, 3}, {21, 30, 4}, {0x10005u, 30, 0}};
    for (const auto& c : cases) {
        rate = c.rate;
        frames_asked.clear();
        call(func_80038B80, object, c.start);
        EXPECT_EQ(frames_asked, std::vector<std::uint32_t>{c.start}) << c.start;
        EXPECT_EQ(cursor(), c.cursor) << c.start << " rate " << int(c.rate);
        ASSERT_NE(countdowns(), 0u);
        // Starting countdowns in entry order, the same for every start and rate, so entries before
        // the cursor are filled in as well.
        const std::uint8_t want[] = {0, 2, 255, 1};
        for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(load_u8(ram, countdowns() + k), want[k]);
    }
    EXPECT_EQ(calls_of("func_8007E6B8").at(0).a[0], 4u);
}

// Covers both ways a track can be absent, a lookup that returns 0 and a state without a clip, for
// arming, playback, the end of a pass and a clip change.
TEST_F(EventTrackTest, ClipWithoutATrackLeavesTheStateUntouched) {
    stub_fire();
    track(set, entries, defs, {{5, 0, 1}});
    // Marker values that arming would overwrite, so that any write to the cursor or the buffer
    // pointer shows up in the checks below.
    store_u8(ram, state + 0x77, 7);
    store_u32(ram, state + 0x78, 0x80600000u);
    arrays.erase(set);  // the set holds no entries for the frame
    call(func_80038B80, object, 0);
    call(func_80038FA4, object);
    call(func_8003918C, object);
    store_u32(ram, state + 4, 0);  // no clip at all
    call(func_80038B80, object, 0);
    call(func_80038CC4, object, 0, 1);
    EXPECT_EQ(cursor(), 7);
    EXPECT_EQ(countdowns(), 0x80600000u);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(doubles.count("func_8007E6B8") + doubles.count("func_8007E7A0"), 0u);
}

// An entry exactly at the current frame counts as passed. At frame 10 entry 0 fires because its
// countdown is 0, entry 1 drops from 2 to 1 without firing, and entry 2 keeps 255. The cursor then
// waits at 3 until frame 20 is reached.
TEST_F(EventTrackTest, ForwardPlayFiresPassedEntriesByTheirCountdowns) {
    stub_fire();
    track(set, entries, defs, {{5, 0, 1}, {10, 2, 2}, {10, 255, 3}, {20, 0, 4}});
    call(func_80038B80, object, 0);
    at_frame(10);
    call(func_80038FA4, object);
    EXPECT_EQ(fired, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}}));
    EXPECT_EQ(cursor(), 3);
    EXPECT_EQ(load_u8(ram, countdowns() + 1), 1);
    EXPECT_EQ(load_u8(ram, countdowns() + 2), 255);
    at_frame(19);
    call(func_80038FA4, object);
    EXPECT_EQ(fired.size(), 1u);
    at_frame(25);
    call(func_80038FA4, object);
    EXPECT_EQ(fired.back(), std::make_pair(3u, 0u));
    // A cursor equal to the entry count marks a finished forward pass.
    EXPECT_EQ(cursor(), 4);
    call(func_80038FA4, object);
    EXPECT_EQ(fired.size(), 2u) << "past the last entry nothing more fires";
}

TEST_F(EventTrackTest, ACountdownOfTwoSkipsTwoPassesAndThenFiresEveryPass) {
    stub_fire();
    track(set, entries, defs, {{4, 2, 1}, {6, 255, 2}});
    call(func_80038B80, object, 0);
    std::vector<std::size_t> fired_after;
    for (int pass = 0; pass < 5; ++pass) {
        // Rewinds the cursor alone. Arming again would refill the countdowns, and the entry would
        // then never get from 2 to 0.
        store_u8(ram, state + 0x77, 0);
        at_frame(8);
        call(func_80038FA4, object);
        fired_after.push_back(fired.size());
    }
    // Passes one and two take the countdown from 2 to 1 to 0. From the third pass on it is already
    // 0, so the entry fires each time and the countdown stays there.
    EXPECT_EQ(fired_after, (std::vector<std::size_t>{0, 0, 1, 2, 3}));
    for (const auto& f : fired) EXPECT_EQ(f.first, 0u) << "the persistent entry never fires in playback";
}

// Going backward, entries at or after the current frame are treated, from the cursor downward. At
// frame 10 entry 3 fires, entry 2 is persistent, entry 1 counts down from 1 to 0 without firing,
// and the cursor stops at entry 0, whose frame 5 is still ahead.
TEST_F(EventTrackTest, BackwardPlayFiresDownToTheFrameWithModeOne) {
    stub_fire();
    rate = -30;
    track(set, entries, defs, {{5, 0, 1}, {10, 1, 2}, {10, 255, 3}, {20, 0, 4}});
    call(func_80038B80, object, 0);
    EXPECT_EQ(cursor(), 3);
    at_frame(10);
    call(func_80038FA4, object);
    EXPECT_EQ(fired, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 1}}));
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(load_u8(ram, countdowns() + 1), 0);
    at_frame(0);
    call(func_80038FA4, object);
    EXPECT_EQ(fired.back(), std::make_pair(0u, 1u));
    // Stepping below entry 0 wraps the byte to 255, which must be read as finished and not as an
    // index.
    EXPECT_EQ(cursor(), 255);
    call(func_80038FA4, object);
    EXPECT_EQ(fired.size(), 2u) << "before the first entry nothing more fires";
}

// The end of a pass handles everything from the cursor onward in the play direction, without
// comparing frames: in the backward case entry 0 at frame 5 fires although the current frame is
// 21. The cursor is then rewound to 0 for forward play or to the last index, 3, for backward play.
// In the third case the cursor is already past the end, so entry 1 keeps its countdown of 1.
TEST_F(EventTrackTest, EndOfPassTreatsTheRestAndRewinds) {
    stub_fire();
    track(set, entries, defs, {{5, 0, 1}, {10, 1, 2}, {15, 255, 3}, {20, 0, 4}});
    const struct {
        std::int8_t rate;
        std::uint8_t cursor;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> fired;
        std::uint8_t rewound, countdown1;
    } cases[] = {{30, 1, {{3, 0}}, 0, 0}, {-30, 2, {{0, 1}}, 3, 0}, {30, 4, {}, 0, 1}};
    for (const auto& c : cases) {
        rate = c.rate;
        // Arming restores the countdowns for each case. The records are cleared afterwards so that
        // arming's own lookup is not counted, and the cursor it chose is then overwritten.
        call(func_80038B80, object, 0);
        fired.clear();
        frames_asked.clear();
        store_u8(ram, state + 0x77, c.cursor);
        at_frame(21);
        call(func_8003918C, object);
        EXPECT_EQ(frames_asked, std::vector<std::uint32_t>{20}) << "the lookup is for the frame before";
        EXPECT_EQ(fired, c.fired) << int(c.rate);
        EXPECT_EQ(cursor(), c.rewound);
        EXPECT_EQ(load_u8(ram, countdowns() + 1), c.countdown1) << "counted down when passed";
    }
}

// Runs the real firing function and compares the exact sequence of calls it makes. Kind 0 plays a
// sound; kind 3 starts an effect at a joint, but only for some ids: 7 and 13 do, 5 and 14 do not.
// Kinds 1 and 2 make no calls.
TEST_F(EventTrackTest, FiringOneEntry) {
    const std::uint32_t entry = 0x80140000u, def = 0x80140100u, joints = 0x80140200u, joint = 0x80140300u;
    store_u32(ram, entry, def);
    // With 2 in this halfword the joint pointer is read from joints+40, which is why the joint is
    // stored there below.
    store_u16(ram, entry + 8, 2);
    store_u32(ram, state + 0x90, joints);
    store_u32(ram, joints + 40, joint);
    store_u32(ram, joint + 0x24, 0x80140400u);
    store_u32(ram, kSoundSource, 0x5050u);
    // Captured by reference, so each case can change what the flag getter returns.
    std::uint32_t flags = 0x11;
    TARVO_REPLACE(doubles, func_80035F34, [&flags](std::uint8_t*, cpu_context* c) { set_ret(c, flags); });
    // The functions are replaced through a loop variable, so each needs its recorded name spelled
    // out; the expected call lists match on these names.
    for (auto* f : {&func_80035F44, &func_8003802C, &func_8007D0EC, &func_8002F158, &func_800A5780})
        doubles.replace(reinterpret_cast<const void*>(f), f == &func_80035F44   ? "func_80035F44"
                                                          : f == &func_8003802C ? "func_8003802C"
                                                          : f == &func_8007D0EC ? "func_8007D0EC"
                                                          : f == &func_8002F158 ? "func_8002F158"
                                                                                : "func_800A5780");
    const struct {
        std::uint8_t kind;
        std::int32_t id;
        std::uint32_t flags;
        std::vector<std::string> calls;
    } cases[] = {
        {0, 42, 0x11, {"func_800A5780"}},
        {2, 7, 0x11, {}},
        {1, 7, 0x11, {}},
        {3, 5, 0x11, {}},
        {3, 14, 0x11, {}},
        {3, 7, 0x11, {"func_80035F34", "func_80035F44", "func_8003802C", "func_80035F44", "func_8007D0EC", "func_8002F158"}},
        {3, 13, 0x13, {"func_80035F34", "func_8007D0EC", "func_8002F158"}},
    };
    for (const auto& c : cases) {
        // Remembers the length of the call log so that only this case's calls are compared.
        const std::size_t before = doubles.calls().size();
        store_u8(ram, def + 4, c.kind);
        store_u32(ram, def, static_cast<std::uint32_t>(c.id));
        flags = c.flags;
        call(func_80039370, entry, 1, object);
        std::vector<std::string> names;
        for (std::size_t i = before; i < doubles.calls().size(); ++i) names.push_back(doubles.calls()[i].name);
        EXPECT_EQ(names, c.calls) << int(c.kind) << " " << c.id;
    }
    const Call sound = calls_of("func_800A5780").at(0);
    EXPECT_EQ(sound.a[0], object);
    EXPECT_EQ(sound.a[1], 0x5050u);
    EXPECT_EQ(sound.a[2], 42u);
    EXPECT_EQ(sound.a[3], 0u);
    // The fifth argument, which the MIPS calling convention passes on the stack at sp+0x10.
    EXPECT_EQ(load_u32(ram, sound.sp + 0x10), 0u);
    const auto set_flags = calls_of("func_80035F44");
    EXPECT_EQ(set_flags.at(0).a[1], 0x13u);
    EXPECT_EQ(set_flags.at(1).a[1], 0x11u);
    const Call effect = calls_of("func_8002F158").at(0);
    EXPECT_EQ(effect.a[0], state);
    // The effect number is the id less 6: id 7 gives 1 here, and id 13 gives 7 in the second call
    // checked below.
    EXPECT_EQ(effect.a[1], 1u);
    EXPECT_EQ(effect.a[2], 1u);
    // Both calls must get the same address, so whatever the first leaves there is what the second
    // reads.
    EXPECT_EQ(effect.a[3], calls_of("func_8007D0EC").at(0).a[1]);
    EXPECT_EQ(calls_of("func_8007D0EC").at(0).a[0], 0x80140400u);
    EXPECT_EQ(calls_of("func_8002F158").at(1).a[1], 7u);
    // A row without a joint node fires nothing.
    store_u32(ram, joints + 40, 0);
    // The definition still holds kind 3, id 13 from the last case, which did make calls, so
    // silence here can only come from the zero joint pointer.
    const std::size_t before = doubles.calls().size();
    call(func_80039370, entry, 0, object);
    EXPECT_EQ(doubles.calls().size(), before);
}

// The accessors take the entry and follow its pointer to the definition. The bytes have their top
// bit set so that a sign-extending read would show: 0x83 would come back as 0xFFFFFF83.
TEST_F(EventTrackTest, AccessorsReadTheDefinition) {
    const std::uint32_t entry = 0x80140000u, def = 0x80140100u;
    store_u32(ram, entry, def);
    ram.put_bytes(def, {0xFF, 0xFF, 0xFF, 0xFE, 0x83, 0, 0xFF, 0x9A});
    EXPECT_EQ(call(func_800394C8, entry), 0x83u);
    EXPECT_EQ(ret_u32(&ctx), 0x83u) << "zero-extended byte";
    EXPECT_EQ(call(func_800394D4, entry), 0xFFFFFFFEu);
    EXPECT_EQ(call(func_800394E0, entry), 0xFFu);
    EXPECT_EQ(call(func_800394EC, entry), 0x9Au);
}

// Mode 2 ends an entry. Tracks are matched by id, not by definition address: id 2 is persistent in
// both, so a change to next_clip ends only entry 0, while a change to no clip ends entries 0 and
// 1. Entry 3 is persistent too, but it lies beyond the cursor at 2 and is not ended in either
// case.
TEST_F(EventTrackTest, ChangeEndsPersistentEntriesThatTheNextTrackLacks) {
    stub_fire();
    // Persistent entries first (ids 1, 2), then one that plays (3) and another persistent (4).
    track(set, entries, defs, {{5, 255, 1}, {10, 255, 2}, {15, 0, 3}, {20, 255, 4}});
    track(next_set, next_entries, 0x80150000u, {{0, 255, 2}, {3, 0, 9}});
    const struct {
        std::uint32_t next;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> fired;
        std::size_t copies;
    } cases[] = {{0, {{0, 2}, {1, 2}}, 0}, {next_clip, {{0, 2}}, 1}};
    for (const auto& c : cases) {
        // The previous change released the countdown buffer, so every round has to arm again.
        call(func_80038B80, object, 0);
        fired.clear();
        frames_asked.clear();
        const std::size_t frees_before = doubles.count("func_8007E7A0"), copies_before = doubles.count("func_8000C12C");
        at_frame(30);
        store_u8(ram, state + 0x77, 2);
        call(func_80038CC4, object, c.next, 1);
        EXPECT_EQ(fired, c.fired) << c.next;
        // With frame 30 and four entries this is min(30, 3) = 3.
        EXPECT_EQ(frames_asked.front(), 3u) << "the old array for min(frame, count - 1)";
        EXPECT_EQ(doubles.count("func_8000C12C") - copies_before, c.copies);
        // One release for the countdown buffer, plus one for the copy of the next track when there
        // is one.
        EXPECT_EQ(doubles.count("func_8007E7A0") - frees_before, 1 + c.copies);
        EXPECT_EQ(cursor(), 0);
        EXPECT_EQ(countdowns(), 0u);
    }
    const Call copy = calls_of("func_8000C12C").at(0);
    EXPECT_EQ(copy.a[1], next_entries);
    // Two entries of 12 bytes, the whole next track.
    EXPECT_EQ(copy.a[2], 24u);
    EXPECT_EQ(calls_of("func_8007E6B8").back().a[0], 24u);
    // The copy's buffer goes back through a word that holds it, and that word is cleared.
    const auto frees = calls_of("func_8007E7A0");
    // The order matters to the indexing here: the countdown buffer is released last and the copy
    // just before it.
    EXPECT_EQ(frees[frees.size() - 1].a[0], state + 0x78);
    EXPECT_EQ(load_u32(ram, frees[frees.size() - 2].a[0]), 0u);
}

}  // namespace
