// The game's MIDI sequence reader.
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

// kFile is odd on purpose of the test data: the header's 16-bit and 32-bit fields must be read
// without relying on alignment.
constexpr std::uint32_t kSeq = 0x80100000u, kFile = 0x80200001u, kEv = 0x80100100u, kMarker = 0x80100200u;

struct ReaderTest : AudioTest {
    // The reader divides this double by the file's division to get the factor at +0x14, so it must
    // be in memory before a file is opened.
    ReaderTest() { store_f64(ram, 0x8001CDB0u, 1.0); }
    void open(const std::vector<std::uint8_t>& track, std::uint16_t format = 0) {
        // The division bytes 0x01 0xE0 make 480. Both headers take 22 bytes, so track data starts
        // at kFile + 22. The track length fills only the lowest byte, which limits a test track to
        // 255 bytes.
        std::vector<std::uint8_t> f{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<std::uint8_t>(format), 0, 1, 0x01, 0xE0,
                                    'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(track.size())};
        f.reserve(f.size() + track.size());  // GCC 12 sees a copy out of bounds in the insert of an empty track without it
        f.insert(f.end(), track.begin(), track.end());
        ram.put_bytes(kFile, f);
        call(func_80010D10, kSeq, kFile, static_cast<std::uint32_t>(f.size()));
    }
    // Returns event type, delta and three message bytes. The event buffer isn't cleared between
    // calls, so bytes the reader leaves alone still show the previous event.
    std::vector<std::uint32_t> next() {
        call(func_80010DF8, kSeq, kEv);
        return {load_u16(ram, kEv), load_u32(ram, kEv + 4), load_u8(ram, kEv + 8), load_u8(ram, kEv + 9), load_u8(ram, kEv + 10)};
    }
};

TEST_F(ReaderTest, OpensFormatZeroAndStopsOnOthers) {
    open({});
    EXPECT_EQ(load_u32(ram, kSeq + 4), kFile + 22);
    EXPECT_EQ(load_u16(ram, kSeq + 0x18), 480u);
    EXPECT_EQ(load_f32(ram, kSeq + 0x14), static_cast<float>(1.0 / 480.0));
    // These marker values show that opening a format 1 file leaves the sequence's fields
    // untouched.
    store_u32(ram, kSeq + 4, 0x1234);
    store_u16(ram, kSeq + 0x18, 7);
    open({}, 1);
    EXPECT_EQ(load_u32(ram, kSeq + 4), 0x1234u);
    EXPECT_EQ(load_u16(ram, kSeq + 0x18), 7u);
}

TEST_F(ReaderTest, RunningStatusProgramChangeAndVariableLengths) {
    // The delta 0x81 0x00 is 1 * 128 + 0 = 128, and 0x3E after it has no status byte, so 0x90
    // carries over. 0xC5 takes a single data byte.
    open({0x00, 0x90, 0x3C, 0x64, 0x81, 0x00, 0x3E, 0x50, 0x7F, 0xC5, 0x07, 0x00, 0xFF, 0x2F, 0x00});
    using V = std::vector<std::uint32_t>;
    EXPECT_EQ(next(), (V{1, 0, 0x90, 0x3C, 0x64}));
    EXPECT_EQ(next(), (V{1, 128, 0x90, 0x3E, 0x50}));
    EXPECT_EQ(next(), (V{1, 127, 0xC5, 0x07, 0}));
    EXPECT_EQ(next(), (V{4, 0, 0xFF, 0x2F, 0}));
    // The deltas add up to 0 + 128 + 127 + 0 = 255 ticks.
    EXPECT_EQ(load_u32(ram, kSeq + 0x0C), 255u);
    std::uint32_t slot = 0x80100300u;
    EXPECT_EQ(call(func_80010F60, kSeq, slot), 0u);  // at the end
}

TEST_F(ReaderTest, OtherMetaEventsLeaveTheEventAndClearTheRunningStatus) {
    open({0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x03, 0x01, 0x41});
    next();
    EXPECT_EQ(load_u16(ram, kSeq + 0x1A), 0x90u);
    next();
    EXPECT_EQ(load_u8(ram, kEv + 8), 0x90u);
    EXPECT_EQ(load_u16(ram, kSeq + 0x1A), 0u);
    EXPECT_EQ(load_u32(ram, kSeq + 8), kFile + 22 + 7);  // at the meta event's length byte
}

TEST_F(ReaderTest, PeekRestoresTheReadAddressAndMarkersStopAtTheEnd) {
    open({0x10, 0x90, 0x3C, 0x64, 0x20, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    const std::uint32_t slot = 0x80100300u;
    EXPECT_EQ(call(func_80010F60, kSeq, slot), 1u);
    EXPECT_EQ(load_u32(ram, slot), 0x10u);
    EXPECT_EQ(load_u32(ram, kSeq + 8), kFile + 22);
    call(func_800110C0, kSeq, kMarker, 0x20);
    EXPECT_EQ(load_u32(ram, kMarker), kFile + 26);
    EXPECT_EQ(load_u32(ram, kMarker + 4), 0x10u);
    // The marker holds the address after the first event, that event's time 0x10, and the time of
    // the next one, 0x10 + 0x20 = 0x30, the first beyond the requested 0x20.
    EXPECT_EQ(load_u32(ram, kMarker + 8), 0x30u);
    EXPECT_EQ(load_u16(ram, kMarker + 0x0C), 0x90u);
    call(func_800110C0, kSeq, kMarker, 0x1000);  // beyond the end: the end-of-track event
    // Three events of four bytes follow the headers, so the end is at 22 + 12 = 34.
    EXPECT_EQ(load_u32(ram, kMarker), kFile + 34);
    EXPECT_EQ(load_u32(ram, kMarker + 8), 0x30u);
    EXPECT_EQ(load_u32(ram, kSeq + 8), kFile + 22);  // the sequence is put back
    call(func_800111DC, kSeq, kMarker);
    EXPECT_EQ(load_u32(ram, kSeq + 8), kFile + 34);
}

}  // namespace
