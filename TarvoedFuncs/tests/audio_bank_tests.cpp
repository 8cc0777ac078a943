// The game's sound-bank and sequence file patching and the compact player's operations.
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

// Checks how offsets in sound files become addresses, and how the compact player posts events,
// sets up its channels and joins or leaves its driver. The bank tests build a small file in
// memory, run the patching routines and read the pointers back. The player tests replace the
// queue's post routine with a double that copies each event, then compare type, payload and delay.
// Offsets inside a bank are relative to kFile, while sample data is relative to kSamples.
constexpr std::uint32_t kFile = 0x80200000u, kSamples = 0x80300000u;

// A bank file with one bank, one instrument of one sound, a compressed wave table; the
// percussion offset is given by the case.
void build_bank(ConsoleRam& ram, std::uint32_t percussion) {
    // The patching routine looks for this halfword first; with 0x4232 in its place the offsets
    // stay as they are.
    store_u16(ram, kFile, 0x4231);
    store_u16(ram, kFile + 2, 2);
    store_u32(ram, kFile + 4, 0x10);  // bank
    store_u32(ram, kFile + 8, 0);     // no second bank
    // The bank starts at 0x10, so its percussion slot is at 0x18 and its instrument slots follow
    // at 0x1C and 0x20. The second slot is 0 to cover an absent instrument.
    store_u16(ram, kFile + 0x10, 2);  // two instruments
    store_u32(ram, kFile + 0x18, percussion);
    store_u32(ram, kFile + 0x1C, 0x40);
    store_u32(ram, kFile + 0x20, 0);
    store_u16(ram, kFile + 0x40 + 0x0E, 1);
    // The single sound is at 0x60 and points on to its envelope, key map and wave table, so one
    // call has to follow offsets through four levels.
    store_u32(ram, kFile + 0x40 + 0x10, 0x60);
    store_u32(ram, kFile + 0x60, 0x100);  // envelope
    store_u32(ram, kFile + 0x64, 0x110);  // key map
    store_u32(ram, kFile + 0x68, 0x80);   // wave table
    // Sample offset, the one field here that is added to kSamples: 0x2000 becomes 0x80302000.
    store_u32(ram, kFile + 0x80, 0x2000);
    // Type 0 marks the compressed kind, for which both of the following offsets are patched. Type
    // 1 is the raw kind and has its own test.
    store_u8(ram, kFile + 0x88, 0);
    store_u32(ram, kFile + 0x8C, 0x120);
    store_u32(ram, kFile + 0x90, 0x130);
    if (percussion) {
        store_u16(ram, kFile + percussion + 0x0E, 0);
    }
}

using BankTest = AudioTest;

TEST_F(BankTest, PatchesOffsetsOnceAndKeepsZeroes) {
    for (std::uint32_t perc : {0u, 0xA0u}) {
        ConsoleRam& fresh = ram;
        // Both rounds share one memory, so the flags and pointers of the first must be wiped, or
        // the second round would find its bank already marked as patched.
        for (std::uint32_t i = 0; i < 0x200; i += 4) store_u32(fresh, kFile + i, 0);
        build_bank(fresh, perc);
        call_with_args(func_80004820, fresh, &ctx, kFile, kSamples);
        // A second pass over the bank itself changes nothing: its flags stop it.
        call_with_args(func_800048B4, fresh, &ctx, kFile + 0x10, kFile, kSamples);
        // A zero offset means nothing is there and has to stay 0; adding the base would turn it
        // into a pointer to the file header.
        EXPECT_EQ(load_u32(fresh, kFile + 4), kFile + 0x10);
        EXPECT_EQ(load_u32(fresh, kFile + 8), 0u);
        EXPECT_EQ(load_u32(fresh, kFile + 0x18), perc ? kFile + perc : 0u);
        // Byte 3 of the percussion instrument is its patched flag, set on the first pass.
        if (perc) { EXPECT_EQ(load_u8(fresh, kFile + perc + 3), 1u); }
        EXPECT_EQ(load_u32(fresh, kFile + 0x1C), kFile + 0x40);
        EXPECT_EQ(load_u32(fresh, kFile + 0x20), 0u);
        EXPECT_EQ(load_u32(fresh, kFile + 0x50), kFile + 0x60);
        EXPECT_EQ(load_u32(fresh, kFile + 0x60), kFile + 0x100);
        EXPECT_EQ(load_u32(fresh, kFile + 0x64), kFile + 0x110);
        EXPECT_EQ(load_u32(fresh, kFile + 0x68), kFile + 0x80);
        EXPECT_EQ(load_u32(fresh, kFile + 0x80), kSamples + 0x2000);
        EXPECT_EQ(load_u32(fresh, kFile + 0x8C), kFile + 0x120);
        EXPECT_EQ(load_u32(fresh, kFile + 0x90), kFile + 0x130);
    }
}

TEST_F(BankTest, FileWithoutMagicStays) {
    build_bank(ram, 0);
    store_u16(ram, kFile, 0x4232);
    call(func_80004820, kFile, kSamples);
    EXPECT_EQ(load_u32(ram, kFile + 4), 0x10u);
}

TEST_F(BankTest, RawWaveTableOnlyMovesItsLoop) {
    constexpr std::uint32_t w = 0x80200200u;
    store_u32(ram, w, 0x40);
    store_u8(ram, w + 8, 1);
    store_u32(ram, w + 0x0C, 0);
    // In a raw table this word is not an offset, so 0x77 must come through unchanged, whereas the
    // compressed table has its word at + 0x10 moved by the file base.
    store_u32(ram, w + 0x10, 0x77);
    call(func_80004A4C, w, kFile, kSamples);
    EXPECT_EQ(load_u32(ram, w), kSamples + 0x40);
    EXPECT_EQ(load_u32(ram, w + 0x0C), 0u);
    EXPECT_EQ(load_u32(ram, w + 0x10), 0x77u);
}

TEST_F(BankTest, SequenceFileEntriesMove) {
    store_u16(ram, kFile + 2, 2);
    store_u32(ram, kFile + 4, 0x10);
    // Entries are 8 bytes, an offset and then a second word that is not an address. The 0x99 shows
    // that the second word is left alone while offsets 0x10 and 0x20 on either side of it move.
    store_u32(ram, kFile + 8, 0x99);
    store_u32(ram, kFile + 12, 0x20);
    call(func_800047E0, kFile, kSamples);
    EXPECT_EQ(load_u32(ram, kFile + 4), kSamples + 0x10);
    EXPECT_EQ(load_u32(ram, kFile + 8), 0x99u);
    EXPECT_EQ(load_u32(ram, kFile + 12), kSamples + 0x20);
}

constexpr std::uint32_t kPlayer = 0x80100000u;

struct PostedEvent {
    std::uint32_t queue, delay;
    std::vector<std::uint8_t> bytes;
};

struct PlayerOpsTest : AudioTest {
    Doubles d;
    std::vector<PostedEvent> posted;
    PlayerOpsTest() {
        // Copies the 16 event bytes at the moment of the call, because the sender builds the event
        // in its own stack frame and a later call may overwrite it.
        TARVO_REPLACE(d, func_8000F984, [this](std::uint8_t* r, cpu_context* c) {
            PostedEvent e{reg_u32(c, a0), reg_u32(c, a2), {}};
            for (std::uint32_t i = 0; i < 16; ++i) e.bytes.push_back(load_u8(r, reg_u32(c, a1) + i));
            posted.push_back(e);
        });
        // The player's time unit. A delay of 10 units is expected to reach the queue as 10 * 488 =
        // 4880.
        store_u32(ram, kPlayer + 0x24, 488);
    }
};

// Expected bytes of a type 2 event. The type is a big-endian halfword, so the 2 lands in byte 1,
// and the three message bytes start at offset 8.
std::vector<std::uint8_t> midi(std::uint8_t s, std::uint8_t d1, std::uint8_t d2) {
    return {0, 2, 0, 0, 0, 0, 0, 0, s, d1, d2, 0, 0, 0, 0, 0};
}

TEST_F(PlayerOpsTest, EventsPostedIntoThePlayersQueue) {
    call(func_80004CF0, kPlayer, 3, 100);
    call(func_80004D40, kPlayer, 15, 64);
    // The fifth argument travels on the stack at sp + 0x10 under the MIPS calling convention; it
    // becomes the last message byte.
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0x45);
    call(func_80004C70, kPlayer, 10, 0x90, 60);
    call(func_80004C00, kPlayer, 0x11, 0x22, 3);
    call(func_80004CC0, kPlayer, 0x80123450u);
    call(func_80004C40, kPlayer);
    ASSERT_EQ(posted.size(), 6u);
    for (const auto& e : posted) EXPECT_EQ(e.queue, kPlayer + 0x48);
    // The channel goes into the low half of the status byte: 0xB0 with channel 3 gives 0xB3, and
    // controller 91 carries the value 100.
    EXPECT_EQ(posted[0].bytes, midi(0xB3, 91, 100));
    EXPECT_EQ(posted[1].bytes, midi(0xBF, 10, 64));
    EXPECT_EQ(posted[2].bytes, midi(0x90, 60, 0x45));
    EXPECT_EQ(posted[2].delay, 4880u);
    EXPECT_EQ(posted[0].delay, 0u);
    EXPECT_EQ(posted[3].bytes, (std::vector<std::uint8_t>{0, 11, 0, 0, 0, 0, 0, 0x11, 0, 0, 0, 0x22, 0, 0, 0, 3}));
    EXPECT_EQ(posted[4].bytes[1], 14u);
    // Reads the payload from the stack frame the sender has already left: 0x28 below sp, the event
    // at 0x18 and its word at + 4. This is done after func_80004C40 has run, so it depends on that
    // call leaving the word in place.
    EXPECT_EQ(load_u32(ram, reg_u32(&ctx, sp) - 0x28 + 0x18 + 4), 0x80123450u);
    EXPECT_EQ(posted[5].bytes[1], 15u);
    EXPECT_EQ(posted[5].delay, 0u);
}

TEST_F(PlayerOpsTest, DeletionRemovesThePlayerFromItsDriver) {
    TARVO_REPLACE(d, func_80007020);
    TARVO_REPLACE(d, func_800047A0);
    store_u32(ram, kPlayer + 0x14, 0x80110000u);
    store_u32(ram, kPlayer + 0x2C, 1);
    call(func_80004BA0, kPlayer);
    // Order matters here: func_800047A0 runs before the player is taken off the driver stored at +
    // 0x14.
    EXPECT_EQ(d.call_names(), (std::vector<std::string>{"func_800047A0", "func_80007020"}));
    const auto c = d.calls_of("func_80007020");
    EXPECT_EQ(c[0].a[0], 0x80110000u);
    EXPECT_EQ(c[0].a[1], kPlayer);
    // Still 1, the value put at + 0x2C before the deletion, so deleting does not reset it.
    EXPECT_EQ(call(func_80004BF0, kPlayer), 1u);
}

TEST_F(PlayerOpsTest, ChannelMessages) {
    call(func_80004D90, kPlayer, 3, 100);
    call(func_80004E20, kPlayer, 2, 17);
    call(func_80004DE0, kPlayer, 4, 9);
    call(func_80004E90, kPlayer, 0x1234);
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].bytes, midi(0xB3, 7, 100));
    EXPECT_EQ(posted[1].bytes, midi(0xC2, 17, 0));
    EXPECT_EQ(posted[2].bytes[1], 12u);
    EXPECT_EQ(posted[2].bytes[4], 4u);
    EXPECT_EQ(posted[2].bytes[5], 9u);
    EXPECT_EQ(posted[3].bytes[1], 10u);
    // The 16-bit value 0x1234 is stored big-endian, so its high byte comes first.
    EXPECT_EQ(posted[3].bytes[4], 0x12u);
}

TEST_F(PlayerOpsTest, BankGivesEveryChannelTheFirstInstrumentAndNineThePercussion) {
    constexpr std::uint32_t bank = 0x80110000u, inst = 0x80110100u, perc = 0x80110200u, chans = 0x80110300u;
    store_u32(ram, kPlayer + 0x60, chans);
    store_u8(ram, kPlayer + 0x34, 16);
    // The first two instrument slots are empty, so the search has to skip them and settle on the
    // third.
    store_u32(ram, bank + 0x0C, 0);
    store_u32(ram, bank + 0x10, 0);
    store_u32(ram, bank + 0x14, inst);
    store_u32(ram, bank + 8, perc);
    ram.put_bytes(inst, {100, 30, 7, 0});
    store_u16(ram, inst + 0x0C, 300);
    ram.put_bytes(perc, {90, 64, 6, 0});
    // Channels must be initialised before the bank is applied. The 64 and 1.0f checked next are
    // the defaults, read before an instrument can replace them.
    call(func_8000674C, kPlayer);
    EXPECT_EQ(load_u8(ram, chans + 7), 64u);
    EXPECT_EQ(load_f32(ram, chans + 0x0C), 1.0f);
    call(func_800065CC, kPlayer, bank);
    for (std::uint32_t c = 0; c < 16; ++c) {
        // Channel records are 16 bytes, and channel 9 is the usual MIDI percussion channel counted
        // from zero.
        EXPECT_EQ(load_u32(ram, chans + 16 * c), c == 9 ? perc : inst) << c;
        EXPECT_EQ(load_u8(ram, chans + 16 * c + 9), c == 9 ? 90u : 100u);
    }
    EXPECT_EQ(load_u16(ram, chans + 4), 300u);
}

TEST_F(PlayerOpsTest, NewPlayerIsStoppedWithEveryVoiceStateFree) {
    constexpr std::uint32_t settings = 0x80110000u, heap = 0x80110100u;
    store_u32(ram, 0x8001A400u, 0x80120000u);
    // The leading 3 is the number of voice states; the free list is counted against it below. The
    // fourth word is the heap they are carved from.
    ram.put_words(settings, {3, 4, 0x10000000u, heap, 0x80001111u, 0x80002222u, 0x80003333u});
    ram.put_words(heap, {0x80200000u, 0x80200000u, 0x10000, 0});
    TARVO_REPLACE(d, func_80006FD0);
    call(func_80004EF0, kPlayer, settings);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x2C), 0u);
    EXPECT_EQ(load_u16(ram, kPlayer + 0x38), 9u);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x08), 0x80005074u);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x04), kPlayer);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x24), 488u);
    int free_states = 0;
    // Walks the free list through the first word of each state, so it ends only if the last link
    // is 0.
    for (std::uint32_t s = load_u32(ram, kPlayer + 0x6C); s != 0; s = load_u32(ram, s)) ++free_states;
    EXPECT_EQ(free_states, 3);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x64), 0u);
    const auto add = d.calls_of("func_80006FD0");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].a[0], 0x80120000u);
    EXPECT_EQ(add[0].a[1], kPlayer);
}

}  // namespace
