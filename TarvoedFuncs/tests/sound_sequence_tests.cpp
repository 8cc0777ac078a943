// The sound module's music-file opening, event reader, note tracking and channel mix.
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

// kSeq is the sequence structure the routines share; its first word is the read address that moves
// through the bytes at kFile. kSt, kD1 and kD2 are neighbouring bytes 0x100 above it, clear of the
// structure fields used here, which end at +0x40.
constexpr std::uint32_t kSeq = 0x80100000u, kFile = 0x80110000u, kSt = 0x80100100u, kD1 = 0x80100101u, kD2 = 0x80100102u,
                        kPlayer = 0x80120000u;

// open() starts at a file header, while play() puts the read address straight on raw track bytes.
// Tests that use play() get no header set-up, so the fixture has to provide the channel state they
// depend on.
struct Sequence : AudioTest {
    Doubles doubles;
    Sequence() {
        for (std::uint32_t k : {0x800C94A0u, 0x800C94B0u, 0x800C94D0u, 0x800C94D8u, 0x800C9528u, 0x800C9490u, 0x800C9498u})
            store_f64(ram, k, 1.0);
        TARVO_REPLACE(doubles, func_800A7988);
        store_u32(ram, kSeq + 0x1C, kPlayer);
        // Tempo multiplier 1 leaves the tempo at +0x0C at its plain value; the header that raises
        // it to 2 turns 120 into 240.
        store_f32(ram, 0x800C54ECu, 1.0f);
    }
    std::uint32_t open(const std::vector<std::uint8_t>& bytes) {
        ram.put_bytes(kFile, bytes);
        store_u32(ram, kSeq, kFile);
        return call(func_800B1058, kSeq);
    }
    // Returns the event's delta time; the status and data bytes come back through the three
    // addresses, so out() has to be read before the next call.
    std::uint32_t next_event() { return call(func_800B1528, kSeq, kSt, kD1, kD2); }
    std::vector<std::uint32_t> out() { return {load_u8(ram, kSt), load_u8(ram, kD1), load_u8(ram, kD2)}; }
    void play(const std::vector<std::uint8_t>& track) {
        ram.put_bytes(kFile, track);
        store_u32(ram, kSeq, kFile);
    }
};

TEST_F(Sequence, StandardHeadersAndTheirFailures) {
    // Length 6, format 0, one track, division 96: 14 bytes of header plus 8 of track tag and
    // length leave the read address at kFile + 22.
    const std::vector<std::uint8_t> head{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4};
    EXPECT_EQ(open(head), 1u);
    EXPECT_EQ(load_u16(ram, kSeq + 0x1A), 96u);
    EXPECT_EQ(load_u32(ram, kSeq), kFile + 22);
    EXPECT_EQ(load_u8(ram, 0x800DCD81u), 127u);  // channel 9's program
    // 128 marks a channel without a program, and its notes are dropped until a program change
    // arrives.
    EXPECT_EQ(load_u8(ram, 0x800DCD78u), 128u);
    EXPECT_EQ(load_u32(ram, kSeq + 0x0C), 120u);

    // A header length above 6 is accepted and the two surplus bytes are skipped: 8 + 8 + 8 = 24.
    EXPECT_EQ(open({'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0, 96, 0xEE, 0xEE, 'M', 'T', 'r', 'k', 0, 0, 0, 4}), 1u);
    EXPECT_EQ(load_u32(ram, kSeq), kFile + 24);
    EXPECT_EQ(open({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4}), 0u);  // format 1
    // A length below 6 fails before any header field is read.
    EXPECT_EQ(open({'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 0}), 0u);
    EXPECT_EQ(load_u32(ram, kSeq), kFile + 8);  // nothing read after the length
    // An unknown tag is not a failure, unlike a known tag with an unsupported body.
    EXPECT_EQ(open({'N', 'T', 'h', 'd'}), 1u);
}

TEST_F(Sequence, OwnHeaderSetsChannelMasks) {
    // The bytes after the tag include the halfwords 0x0001, 0x0002, 0x0000 and 0x8000. The second
    // has bit 1 set and the fourth bit 15, and one data byte follows for each: 90 goes to channel
    // 1 and 10 to channel 15. The closing 0xAB must stay unread.
    EXPECT_EQ(open({'M', 'T', 'H', 'X', 'V', 'E', 'R', '1', 0, 2, 3, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x80, 0x00, 90, 10, 0xAB}), 1u);
    EXPECT_EQ(load_u32(ram, 0x800DCDC0u), 1u);
    EXPECT_EQ(load_u32(ram, 0x800DCDC4u), 0u);
    EXPECT_EQ(load_u8(ram, 0x800DCCF8u + 1), 90u);
    EXPECT_EQ(load_u8(ram, 0x800DCCF8u), 127u);
    EXPECT_EQ(load_u8(ram, 0x800DCD08u + 15), 10u);
    EXPECT_EQ(load_u8(ram, 0x800DCD18u + 15), 0u);
    EXPECT_EQ(load_u32(ram, kSeq), kFile + 21);
    EXPECT_EQ(load_f32(ram, 0x800C54ECu), 2.0f);
    EXPECT_EQ(load_u32(ram, kSeq + 0x0C), 240u);
    EXPECT_EQ(load_u8(ram, 0x800DCE00u), 3u);
    EXPECT_EQ(doubles.calls_of("func_800A7988").at(0).a[0], 3u);
    EXPECT_EQ(open({'M', 'T', 'H', 'X', 'V', 'E', 'R', '2'}), 0u);
}

TEST_F(Sequence, VariableLengthNumbers) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint32_t want;
    };
    // Seven bits per byte, high bit meaning more follow: 0x81 0x00 is 1 * 128 + 0, and 0xFF 0x7F
    // is 127 * 128 + 127 = 16383.
    for (const Case& c : std::vector<Case>{{{0x81, 0x00}, 128}, {{0x00}, 0}, {{0xFF, 0x7F}, 16383}}) {
        play(c.bytes);
        EXPECT_EQ(call(func_800B0BC0, kSeq), c.want);
        EXPECT_EQ(load_u32(ram, kSeq), kFile + c.bytes.size());
    }
}

struct Events : Sequence {
    Events() {
        call(func_800B0D14);
        store_u32(ram, 0x800C54E0u, static_cast<std::uint32_t>(-1));
        store_u32(ram, 0x800C46E4u, 1);
        store_u8(ram, kSeq + 0x40, 127);
        // Every channel gets a program, because the reader drops notes on channels that hold 128.
        for (std::uint32_t c = 0; c < 16; ++c) store_u8(ram, 0x800DCD78u + c, 1);
    }
    // Count of sounding notes; each channel's record takes 20 bytes, this word and then 16 bytes
    // of note bits.
    std::uint32_t notes(std::uint32_t c) { return load_u32(ram, 0x800F2658u + 20 * c); }
};

TEST_F(Events, NotesAreScaledAndTracked) {
    play({0x05, 0x92, 60, 100, 0x00, 60, 100, 0x03, 60, 0});
    EXPECT_EQ(next_event(), 5u);
    // Velocity 100 at level 127 gives 100 * 127 / 128 = 99.2, cut to 99.
    EXPECT_EQ(out(), (std::vector<std::uint32_t>{0x92, 60, 99}));
    EXPECT_EQ(notes(2), 1u);
    EXPECT_EQ(next_event(), 0u);  // running status, same note again
    EXPECT_EQ(notes(2), 1u);
    EXPECT_EQ(next_event(), 3u);  // velocity 0 releases
    EXPECT_EQ(notes(2), 0u);
    // Channel 2's record starts at +40, its bits 4 bytes later; note 60 lies in bit word 60 / 32 =
    // 1, another 4 bytes on.
    EXPECT_EQ(load_u32(ram, 0x800F2658u + 40 + 4 + 4), 0u);
}

TEST_F(Events, DroppedEventsAddTheirDeltaTimes) {
    store_u8(ram, 0x800DCD78u + 3, 128);  // channel 3 has no program
    TARVO_REPLACE(doubles, func_80004D90);
    store_u8(ram, 0x800DCCF8u + 1, 64);
    // The note on channel 3 is dropped and the volume change is handled inside the reader, so the
    // surviving note carries 0x10 + 0x20 + 0x01 = 0x31. Volume 100 at channel level 64 becomes 50,
    // but that level does not touch the velocity, which goes from 50 to 49.
    play({0x10, 0x93, 60, 100, 0x20, 0xB1, 7, 100, 0x01, 0x91, 61, 50});
    EXPECT_EQ(next_event(), 0x31u);
    EXPECT_EQ(out(), (std::vector<std::uint32_t>{0x91, 61, 49}));
    EXPECT_EQ(notes(3), 0u);
    EXPECT_EQ(load_u8(ram, 0x800DCD38u + 1), 50u);  // effective volume
    const Call v = doubles.calls_of("func_80004D90").at(0);
    EXPECT_EQ((std::vector<std::uint32_t>{v.a[0], v.a[1], v.a[2]}), (std::vector<std::uint32_t>{kPlayer, 1, 50}));
}

TEST_F(Events, PanReverbProgramAndTempo) {
    TARVO_REPLACE(doubles, func_80004D40);
    TARVO_REPLACE(doubles, func_80004CF0);
    TARVO_REPLACE(doubles, func_80004E20);
    // This offset is added to the pan and the sum is limited: 120 + 20 = 140 becomes 127.
    store_u8(ram, 0x800DCD18u + 4, 20);
    play({0x00, 0xB4, 10, 120, 0x00, 0xB4, 10, 120, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x02, 0xC5, 0x00});
    store_u32(ram, 0x800C46E4u, 1);
    // First pan: 127 sent; then with the pan switch off the sent value is 63 (set mid-stream below).
    EXPECT_EQ(next_event(), 2u);  // both pans and the tempo are dropped; program 0 returns
    EXPECT_EQ(load_u8(ram, 0x800DCD58u + 4), 127u);
    EXPECT_EQ(doubles.calls_of("func_80004D40").at(0).a[2], 127u);
    EXPECT_EQ(load_u32(ram, kSeq + 0x08), 120u);  // 500000 microseconds per quarter note
    EXPECT_EQ(load_u8(ram, kSt), 0x2Fu);          // program change to 0
    store_u32(ram, 0x800C46E4u, 0);
    play({0x00, 0xB4, 10, 120, 0x00, 0xC6, 0x05});
    EXPECT_EQ(next_event(), 0u);
    // Index 2 is the third send: both equal pans of the first stream were sent too, so the reader
    // does not filter repeats.
    EXPECT_EQ(doubles.calls_of("func_80004D40").at(2).a[2], 63u);
    // The first call recorded here is for channel 6, so the earlier change to program 0 never
    // reached this function.
    const Call p = doubles.calls_of("func_80004E20").at(0);
    EXPECT_EQ((std::vector<std::uint32_t>{p.a[1], p.a[2]}), (std::vector<std::uint32_t>{6, 5}));
    EXPECT_EQ(load_u8(ram, 0x800DCD78u + 6), 5u);
}

TEST_F(Events, SilencingPassGivesFourEventsThenEnds) {
    // Each set bit asks for a pitch bend reset on that channel; data 0, 64 is the centre position.
    store_u32(ram, 0x800DCCB0u, (1u << 1) | (1u << 3));
    call(func_800B12D8, 60, 0);
    call(func_800B12D8, 64, 0);
    call(func_800B12D8, 100, 0);  // above the searched range
    // No track bytes are set up, so the events that follow come from the silencing pass: bend
    // resets first, then a velocity 0 for each tracked note in range.
    EXPECT_EQ(call(func_800B12C8), 1u);
    using V = std::vector<std::uint32_t>;
    std::vector<V> seen;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(next_event(), 0u);
        seen.push_back(out());
    }
    EXPECT_EQ(seen, (std::vector<V>{{0xE1, 0, 64}, {0xE3, 0, 64}, {0x90, 60, 0}, {0x90, 64, 0}}));
    EXPECT_EQ(next_event(), static_cast<std::uint32_t>(-1));
    EXPECT_EQ(load_u32(ram, 0x800DCCB4u), 0u);
    EXPECT_EQ(notes(0), 1u);  // note 100 stays
}

TEST_F(Events, MixUpdateSendsOnlyWhatChanged) {
    TARVO_REPLACE(doubles, func_80004C70);
    TARVO_REPLACE(doubles, func_80004DE0);
    store_u32(ram, kSeq + 0x08, 120);
    call(func_800B084C, kSeq, kPlayer, 7);
    EXPECT_EQ(doubles.count("func_80004C70"), 0u);
    EXPECT_EQ(load_u32(ram, kSeq + 0x0C), 120u);
    store_u8(ram, 0x800DCCB8u + 2, 100);
    store_u8(ram, 0x800DCCD8u + 5, 10);
    // The offset is signed: pan 10 - 20 is below the range and ends as 0.
    store_u8(ram, 0x800DCD18u + 5, static_cast<std::uint8_t>(-20));
    // Without this flag the update would not look at the new channel values; the update clears it
    // again.
    store_u32(ram, 0x800C54E4u, 1);
    call(func_800B084C, kSeq, kPlayer, 7);
    const CallList sends = doubles.calls_of("func_80004C70");
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ((std::vector<std::uint32_t>{sends[0].a[1], sends[0].a[2], sends[0].a[3]}), (std::vector<std::uint32_t>{7, 0xB2, 7}));
    EXPECT_EQ(load_u8(ram, 0x800DCD38u + 2), 99u);
    EXPECT_EQ(load_u8(ram, 0x800DCD58u + 5), 0u);
    EXPECT_EQ(load_u32(ram, 0x800C54E4u), 0u);

    store_u32(ram, 0x800C54F4u, 1);
    store_u32(ram, 0x800C46E4u, 0);  // pan switch turned off
    // The switch differs from the recorded 1, so a change is reported. The second call gives 0
    // with the switch still off, so one change is reported only once.
    EXPECT_EQ(call(func_800B0818), 1u);
    store_u32(ram, 0x800C54E4u, 0);
    EXPECT_EQ(call(func_800B0818), 0u);
}

}  // namespace
