// The game's sequence player: MIDI channel messages and the voice-state routines.
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

// The regions are spaced so the structures don't overlap; the four 56-byte voice states from
// kStates take 224 bytes.
constexpr std::uint32_t kPlayer = 0x80100000u, kChans = 0x80100200u, kEv = 0x80100400u, kStates = 0x80101000u;
constexpr std::uint32_t kInst = 0x80102000u, kSound = 0x80102100u, kKeyMap = 0x80102200u, kEnv = 0x80102300u;

struct MidiTest : AudioTest {
    Doubles d;
    // The channel array address and the channel count of 16 are stored before func_8000674C runs
    // on the player. The four voice states are then pushed one by one at the head of the free list
    // at +0x6C, and the instrument is filled in with one sound.
    MidiTest() {
        store_u32(ram, kPlayer + 0x60, kChans);
        store_u8(ram, kPlayer + 0x34, 16);
        call(func_8000674C, kPlayer);
        for (std::uint32_t i = 0; i < 4; ++i) {
            store_u32(ram, kStates + 56 * i, load_u32(ram, kPlayer + 0x6C));
            store_u32(ram, kPlayer + 0x6C, kStates + 56 * i);
        }
        store_u32(ram, kChans, kInst);
        store_u16(ram, kInst + 0x0E, 1);
        store_u32(ram, kInst + 0x10, kSound);
        store_u32(ram, kSound, kEnv);
        store_u32(ram, kSound + 4, kKeyMap);
        // A note matches this map only with velocity 1 to 127 and key 40 to 80, the limits the
        // lookup test steps outside.
        ram.put_bytes(kKeyMap, {1, 127, 40, 80, 60, 0});
        store_u32(ram, kEnv + 8, 3000);  // release time
        // All six doubles share the name "callee", so a count of it sums over them, and zero means
        // that none of them ran.
        for (auto* f : {&func_80007550, &func_800063F8, &func_800074C0, &func_80007160, &func_800073C0, &func_8000F984})
            d.replace(reinterpret_cast<const void*>(f), "callee");
    }
    void msg(std::uint8_t s, std::uint8_t k, std::uint8_t v) {
        store_u16(ram, kEv, 1);
        ram.put_bytes(kEv + 8, {s, k, v, 0});
        call(func_80005808, kPlayer, kEv);
    }
    // Starts a note through func_800060F0 directly, because a note-on message is ignored while the
    // player is stopped.
    std::uint32_t sounding_note(std::uint8_t key) {
        return call(func_800060F0, kPlayer, key, 100, 0);
    }
};

TEST_F(MidiTest, PitchBendCentsRoundTowardZero) {
    std::vector<std::int32_t> cents;
    TARVO_REPLACE(d, func_80007880, [&](std::uint8_t*, cpu_context* c) {
        // The 14-bit bend is measured from its centre, 64 * 128 = 8192. The top value gives 8191 *
        // 200 / 8192 = 199.98, cut to 199, and the lowest gives exactly -200.
        cents.push_back(reg_s32(c, a0));
        set_ret_f32(c, 1.5f);
    });
    msg(0xE0, 0, 64);        // centre
    msg(0xE0, 0x7F, 0x7F);   // 0x3FFF with range 200
    msg(0xE0, 0, 0);         // lowest
    EXPECT_EQ(cents, (std::vector<std::int32_t>{0, 199, -200}));
    EXPECT_EQ(load_f32(ram, kChans + 0x0C), 1.5f);
}

TEST_F(MidiTest, NoteOnWhileStoppedIsIgnoredButVelocityZeroReleases) {
    msg(0x90, 60, 100);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x64), 0u);
    const std::uint32_t st = sounding_note(60);
    // The release time is reached through this pointer: state to kSound, kSound to kEnv, then the
    // 3000 at +8.
    store_u32(ram, st + 0x20, kSound);
    msg(0x90, 60, 0);
    EXPECT_EQ(load_u8(ram, st + 0x35), 3u);
    EXPECT_EQ(d.count("callee"), 1u);  // the release
}

TEST_F(MidiTest, SustainPedalHoldsThenReleases) {
    const std::uint32_t st = sounding_note(62);
    store_u32(ram, st + 0x20, kSound);
    msg(0xB0, 64, 100);
    EXPECT_EQ(load_u8(ram, st + 0x35), 2u);
    // With the pedal down, the note-off only moves the state from 2 to 4; the release waits until
    // the pedal value drops to 10.
    msg(0x80, 62, 0);
    EXPECT_EQ(load_u8(ram, st + 0x35), 4u);
    EXPECT_EQ(d.count("callee"), 0u);
    msg(0xB0, 64, 10);
    EXPECT_EQ(load_u8(ram, st + 0x35), 3u);
    const auto rel = d.calls_of("callee");
    ASSERT_EQ(rel.size(), 1u);
    EXPECT_EQ(rel[0].a[0], kPlayer);
    EXPECT_EQ(rel[0].a[1], st + 4);
    EXPECT_EQ(rel[0].a[2], 3000u);
}

TEST_F(MidiTest, SoundLookupOutsideEveryKeyMapGivesNothing) {
    EXPECT_EQ(call(func_800061F8, kPlayer, 60, 100, 0), kSound);
    EXPECT_EQ(call(func_800061F8, kPlayer, 90, 100, 0), 0u);
    EXPECT_EQ(call(func_800061F8, kPlayer, 30, 100, 0), 0u);
    EXPECT_EQ(call(func_800061F8, kPlayer, 60, 0, 0), 0u);
}

TEST_F(MidiTest, VoiceStateListsAndVolume) {
    const std::uint32_t a = sounding_note(1), b = sounding_note(2);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x64), a);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x68), b);
    EXPECT_EQ(load_u32(ram, a + 0x14), a);
    EXPECT_EQ(call(func_800061A4, kPlayer, 2, 0), b);
    call(func_80006140, kPlayer, b + 4);
    // Freeing the tail makes the state before it the new tail and puts the freed one at the head
    // of the free list.
    EXPECT_EQ(load_u32(ram, kPlayer + 0x68), a);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x6C), b);
    store_u32(ram, a + 0x20, kSound);
    ram.put_bytes(a + 0x30, {127, 0, 1, 100});
    store_u8(ram, a + 0x36, 127);
    store_u8(ram, kSound + 0x0D, 127);
    store_u16(ram, kPlayer + 0x32, 0x7FFF);
    // Worked through, t1 is 1612900 >> 6 = 25201, t2 is 528498943 >> 14 = 32257, and their product
    // >> 15 is 24808, which fits the signed 16-bit result.
    const std::int32_t t1 = (127 * 100 * 127) >> 6, t2 = (0x7FFF * 127 * 127) >> 14;
    EXPECT_EQ(call(func_80006328, a, kPlayer), static_cast<std::uint32_t>(static_cast<std::int16_t>((t1 * t2) >> 15)));
    store_u32(ram, a + 0x24, 5000);
    EXPECT_EQ(call(func_80006398, a, 4000), 1000u);
    EXPECT_EQ(call(func_80006398, a, 4500), 500u);
    // Past the end time of 5000 the result is 1000, not a negative difference wrapped to a huge
    // unsigned value.
    EXPECT_EQ(call(func_80006398, a, 6000), 1000u);
}

}  // namespace
