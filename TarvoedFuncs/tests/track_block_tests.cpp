// Track-data block cache: pool allocation, unpacking a packed block into its sections, making
// blocks resident in the class rings and marking every block not resident at start-up.
#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

// Packed track blocks are unpacked by func_8003C568 into a header and eleven sections, and
// func_80039C78 keeps the results resident in one ring of slots per class. Each section has a
// global pointing at it and a 16-byte pool record: last start at 0, top at 4 and first index at
// 12. Unpacking takes indices from these pools, so the pool records decide how the indices inside
// a block are rebased. The ring tests add the id and slot tables that say which block sits in
// which buffer.
constexpr std::uint32_t kIdTable = 0x800F17FCu, kSlotTable = 0x800EBA78u, kBufferBase = 0x800E3218u,
                        kRingCursor = 0x800DD05Eu, kClassUnits = 0x800BF710u, kFrameCount = 0x800E1BBCu,
                        kFileBase = 0x800BF71Cu, kPools = 0x800BF720u, kCurBlock = 0x800F1880u,
                        kSrcCursor = 0x800C9F80u;
// The order matters: element s - 1 holds the pointer of section s, and sec() relies on it.
constexpr std::uint32_t kSecGlobals[11] = {0x800F2534u, 0x800DFD40u, 0x800EB8D8u, 0x800F27A4u,
                                           0x800DFD68u, 0x800EB4ECu, 0x800F1834u, 0x800F02E0u,
                                           0x800F0788u, 0x800DFD3Cu, 0x800E31BCu};
constexpr std::uint32_t kIds = 0x80100000u, kSlots = 0x80101000u, kBuffers = 0x80200000u,
                        kPacked = 0x80300000u;

class TrackBlockTest : public AnimTest {
protected:
    void h16(std::uint32_t a, std::uint32_t v) { store_u16(ram, a, static_cast<std::uint16_t>(v)); }
    std::uint32_t u16(std::uint32_t a) { return load_u16(ram, a); }
    std::uint32_t sec(int s) { return load_u32(ram, kSecGlobals[s - 1]); }

    // A packed block: 2 vectors, 1 quaternion, 1 + 2 four-byte records, 3 frames, 1 track
    // with 2 section-4 indices, 1 key, 1 record each of sections 10 and 11.
    void write_packed() {
        // The packed header is 36 bytes and the sections follow in order. Sections 8 and 9 are
        // absent as such: section 8 is a table made at unpacking, and the keys of section 9 come
        // as shorter 14-byte records.
        const std::uint32_t p = kPacked;
        h16(p + 0x02, 2); h16(p + 0x04, 1); h16(p + 0x06, 1); h16(p + 0x08, 2);
        h16(p + 0x0A, 2); h16(p + 0x0C, 1); h16(p + 0x10, 1); h16(p + 0x12, 1);
        // Frames run from 5 up to but not including 8, which gives the three frame records below.
        h16(p + 0x14, 1); h16(p + 0x16, 5); h16(p + 0x18, 8); h16(p + 0x1E, 0); h16(p + 0x20, 0);
        h16(p + 0x22, 1);
        std::uint32_t q = p + 36;
        for (std::uint32_t k = 0; k < 6; ++k) store_u32(ram, q + 4 * k, 0x3F800000u + k);  // section 1
        q += 24;
        store_u32(ram, q, 0x11112222u); store_u32(ram, q + 4, 0x33334444u); q += 8;  // section 2
        store_u32(ram, q, 0xA0A0A0A0u); q += 4;                                     // section 3
        store_u32(ram, q, 0x01020304u); store_u32(ram, q + 4, 0x05060708u); q += 8;  // section 4
        // A packed frame record has six halfwords and an unpacked one five. The last halfword,
        // 0xEEEE, is dropped.
        const std::uint32_t frames[3][6] = {{0, 1, 0x77, 0, 0x99, 0xEEEE},
                                            {0xFFFF, 0xFFFF, 0x78, 0, 0x9A, 0xEEEE},
                                            {0, 0, 0x79, 0, 0x9B, 0xEEEE}};
        for (const auto& f : frames) {
            for (std::uint32_t j = 0; j < 6; ++j) h16(q + 2 * j, f[j]);
            q += 12;
        }
        // The track record grows from 8 to 16 bytes when unpacked. The filler 0xDDDD must not show
        // up in the result.
        h16(q, 4); h16(q + 2, 0x55); h16(q + 4, 1); h16(q + 6, 0xDDDD); q += 8;  // section 6
        h16(q, 1); h16(q + 2, 0xFFFF); q += 4;                                   // section 7
        // The key's 14 bytes are left unwritten, since the key builder is replaced and only the
        // end position matters.
        key_end_ = q + 14;                                                        // one key
        // Section 10 starts on a 4-byte boundary: the key ends at offset 142 in the block, so
        // reading goes on at 144.
        q = (key_end_ + 3) & ~3u;
        // Each section 10 record grows from 8 to 12 bytes, because the unpacked form starts with a
        // zero word.
        h16(q, 0xAAAA); h16(q + 2, 0xBBBB); h16(q + 4, 0xCCCC); h16(q + 6, 0xDEAD); q += 8;  // 10
        store_u32(ram, q, 0x12345678u); store_u32(ram, q + 4, 0x9ABCDEF0u);               // 11
    }
    // The key builder's double moves the read position past the block's one key record.
    void replace_key_builder() {
        // The unpacker goes on reading where the key builder stopped. Without this store it would
        // take sections 10 and 11 from the key's bytes.
        TARVO_REPLACE(doubles, func_8003BA10, [this](std::uint8_t* r, cpu_context*) {
            store_u32(r, kSrcCursor, key_end_);
        });
    }
    std::uint32_t key_end_ = 0;
};

TEST_F(TrackBlockTest, PoolAllocationBumpsTheTopAndKeepsTheLastStart) {
    // Pool 3 starts with its top at 10. Taking 4 returns 10 and moves the top to 14, and taking 2
    // more returns 14 and moves it to 16.
    store_u32(ram, kPools + 16 * 3 + 4, 10);
    EXPECT_EQ(call(func_8003C810, 3, 4), 10u);
    EXPECT_EQ(call(func_8003C810, 0x10003, 0x10002), 14u);  // only the low halfwords count
    EXPECT_EQ(load_u32(ram, kPools + 16 * 3 + 4), 16u);
    EXPECT_EQ(load_u32(ram, kPools + 16 * 3 + 0), 14u);
}

TEST_F(TrackBlockTest, UnpacksEverySectionWithItsLayoutAndPadding) {
    write_packed();
    replace_key_builder();
    // The tops start at 99, so any index taken before the pools are reset would come out wrong.
    for (std::uint32_t k = 0; k < 12; ++k) store_u32(ram, kPools + 16 * k + 4, 99);  // reset to base 0
    call(func_8003C568, kBuffers, kPacked, 0x400);
    const std::uint32_t h = kBuffers;
    EXPECT_EQ(load_u32(ram, kCurBlock), h);
    // The unpacked header takes 52 bytes. With the sizes below, section 2 starts at 76, section 5
    // at 96, section 6 at 128 and section 9 at 156.
    EXPECT_EQ(sec(1), h + 52);
    // Offset 20 is the sixth and last word of section 1, which shows that both vectors were copied
    // whole.
    EXPECT_EQ(load_u32(ram, h + 52 + 20), 0x3F800005u);
    EXPECT_EQ(sec(2), h + 52 + 24);
    EXPECT_EQ(load_u32(ram, sec(2) + 4), 0x33334444u);
    EXPECT_EQ(sec(3), sec(2) + 8);
    EXPECT_EQ(sec(4), sec(3) + 4);
    EXPECT_EQ(load_u32(ram, sec(4) + 4), 0x05060708u);
    EXPECT_EQ(sec(5), sec(4) + 8);
    EXPECT_EQ(sec(6), sec(5) + 32);  // 30 bytes of frame records padded to 32
    EXPECT_EQ(u16(sec(5) + 10), 0xFFFFu);
    EXPECT_EQ(u16(sec(5) + 12), 0xFFFFu);
    EXPECT_EQ(u16(sec(5) + 24), 0x79u);
    EXPECT_EQ(u16(sec(5) + 28), 0x9Bu);
    EXPECT_EQ(sec(7), sec(6) + 16);
    EXPECT_EQ(u16(sec(6) + 0), 4u);
    EXPECT_EQ(u16(sec(6) + 2), 0x55u);
    EXPECT_EQ(u16(sec(6) + 4), 1u);
    EXPECT_EQ(u16(sec(6) + 6), 0u);
    EXPECT_EQ(load_u32(ram, sec(6) + 8), 0u);
    EXPECT_EQ(sec(8), sec(7) + 4);
    EXPECT_EQ(sec(9), sec(8) + 8);  // 6 bytes of key indices padded to 8
    // One key takes 36 bytes unpacked, against 14 packed.
    EXPECT_EQ(sec(10), sec(9) + 36);
    EXPECT_EQ(load_u32(ram, sec(10)), 0u);
    EXPECT_EQ(u16(sec(10) + 4), 0xAAAAu);
    EXPECT_EQ(u16(sec(10) + 8), 0xCCCCu);
    EXPECT_EQ(sec(11), sec(10) + 12);
    EXPECT_EQ(load_u32(ram, sec(11) + 4), 0x9ABCDEF0u);
    EXPECT_EQ(doubles.count("func_8003BA10"), 1u);
}

TEST_F(TrackBlockTest, RebasesIndicesByTheFirstAllocatedOfEachSection) {
    write_packed();
    replace_key_builder();
    // Element k is the first index of section k, stored at offset 12 of its pool record. The
    // values differ between the rebased sections, so using the wrong base shows up.
    const std::uint32_t bases[12] = {0, 2, 1, 3, 4, 0, 0, 5, 7, 0, 0, 0};
    for (std::uint32_t k = 0; k < 12; ++k) store_u32(ram, kPools + 16 * k + 12, bases[k]);
    call(func_8003C568, kBuffers, kPacked, 0);
    const std::uint32_t h = kBuffers;
    EXPECT_EQ(u16(h + 0x24), 2u);
    EXPECT_EQ(u16(h + 0x14), 3u);  // direction start 1 + 2
    EXPECT_EQ(u16(h + 0x26), 1u);
    EXPECT_EQ(u16(h + 0x20), 1u);
    EXPECT_EQ(u16(h + 0x2A), 4u);
    // Frame records: section-2 / section-1 indices rebased unless 0xFFFF, section 3 always.
    const std::uint32_t f = sec(5);
    // Record 0 holds 0, 1 and 0 in the packed block. Adding the bases of sections 2, 1 and 3 gives
    // 0 + 1, 1 + 2 and 0 + 3.
    const std::uint32_t want[3][3] = {{1, 3, 3}, {0xFFFF, 0xFFFF, 3}, {1, 2, 3}};
    for (std::uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(u16(f + 10 * k + 0), want[k][0]) << k;
        EXPECT_EQ(u16(f + 10 * k + 2), want[k][1]) << k;
        EXPECT_EQ(u16(f + 10 * k + 6), want[k][2]) << k;
    }
    const std::uint32_t track = sec(6);
    // The packed index 1 refers to section 1, whose base is 2.
    EXPECT_EQ(u16(track + 4), 3u);
    // The track's starts in sections 7 and 8 are simply the bases 5 and 7, as this is the first
    // track.
    EXPECT_EQ(u16(track + 6), 5u);
    EXPECT_EQ(load_u32(ram, track + 8), 7u);
    // The global is set back by the base, so that a rebased index can be used directly: entry 5
    // lies at 2 * 5 = 10 bytes and is the first one of this block.
    EXPECT_EQ(u16(sec(7) + 10), 5u);       // section-4 index 1 rebased by 4
    EXPECT_EQ(u16(sec(7) + 12), 0xFFFFu);  // kept
}

TEST_F(TrackBlockTest, AnEmptyFrameRangeLeavesSectionsFiveAndEightEmpty) {
    write_packed();
    // The end now equals the first frame, 5, so the range holds no frames.
    h16(kPacked + 0x18, 5);
    // No frame records: the track record and the rest follow section 4 directly.
    std::vector<std::uint8_t> tail(48);
    // The tail is read from behind the 36 bytes of frame records and written back over them. It
    // goes through a buffer because the two ranges overlap.
    for (std::uint32_t k = 0; k < 48; ++k) tail[k] = load_u8(ram, kPacked + 36 + 44 + 36 + k);
    ram.put_bytes(kPacked + 36 + 44, tail);
    // The key now starts 12 bytes into the tail, after the 8-byte track record and the 4 bytes of
    // section 7.
    key_end_ = kPacked + 36 + 44 + 12 + 14;
    TARVO_REPLACE(doubles, func_8003BA10, [this](std::uint8_t* r, cpu_context*) {
        store_u32(r, kSrcCursor, key_end_);
    });
    const std::uint32_t q10 = (key_end_ + 3) & ~3u;
    h16(q10, 0xAAAA);
    call(func_8003C568, kBuffers, kPacked, 0);
    // An empty section takes no space, so it shares its address with the next one.
    EXPECT_EQ(sec(6), sec(5));
    EXPECT_EQ(sec(9), sec(8));
    EXPECT_EQ(u16(sec(6)), 4u);
    EXPECT_EQ(u16(sec(10) + 4), 0xAAAAu);
}

class ResidentTest : public TrackBlockTest {
protected:
    void SetUp() override {
        store_u32(ram, kIdTable, kIds);
        store_u32(ram, kSlotTable, kSlots);
        store_u32(ram, kBufferBase, kBuffers);
        store_u32(ram, kFrameCount, 321);
        // An id record is 4 bytes: the slot, where 0xFFFF means not resident, then the class.
        for (std::uint32_t id = 0; id < 8; ++id) { h16(kIds + 4 * id, 0xFFFF); h16(kIds + 4 * id + 2, 0); }
        h16(kIds + 4 * 3 + 2, 1);  // block 3 is of class 1
        // Class 1 ring: slots 0 and 1, cursor 0, least recently used slot 1 holding block 7.
        h16(kRingCursor + 2, 0);
        // A slot record is 12 bytes: last used frame, block id at 4, buffer position at 6 and the
        // next slot of the ring at 8. Slot 0 links to slot 1 here.
        h16(kSlots + 8, 1);
        h16(kSlots + 12 + 4, 7);
        // The buffer position counts units of 1024 bytes, so slot 1 unpacks to kBuffers + 2 *
        // 1024.
        h16(kSlots + 12 + 6, 2);
        // Block 7's id record points back at slot 1. Both directions must agree, since eviction
        // finds the id through the slot.
        h16(kIds + 4 * 7, 1);
        // Blocks of class 1 take 3 units, which reaches the unpacker as 3 * 1024 bytes.
        h16(kClassUnits + 2, 3);
    }
};

TEST_F(ResidentTest, AMissEvictsTheLeastRecentlyUsedSlotAndUnpacksIntoIt) {
    TARVO_REPLACE(doubles, func_80039500, [](std::uint8_t*, cpu_context* c) { set_ret(c, kPacked); });
    // The double keeps the one effect of unpacking that this test needs: the current block global
    // is set to the buffer.
    TARVO_REPLACE(doubles, func_8003C568, [](std::uint8_t* r, cpu_context* c) {
        store_u32(r, kCurBlock, arg_u32(c, 0));
    });
    // Only the low halfword of the argument is used, so this asks for block 3.
    EXPECT_EQ(call(func_80039C78, 0xABCD0003u), kBuffers + 2048);
    // The evicted block loses its slot, as its buffer is about to be overwritten.
    EXPECT_EQ(u16(kIds + 4 * 7), 0xFFFFu);
    EXPECT_EQ(u16(kIds + 4 * 3), 1u);
    EXPECT_EQ(u16(kSlots + 12 + 4), 3u);
    EXPECT_EQ(load_u32(ram, kSlots + 12), 321u);
    // The cursor moves to the slot just filled, which makes it the most recently used.
    EXPECT_EQ(u16(kRingCursor + 2), 1u);
    EXPECT_EQ(calls_of("func_80039500").at(0).a[0], 3u);
    const Call unpack = calls_of("func_8003C568").at(0);
    EXPECT_EQ(unpack.a[0], kBuffers + 2048);
    EXPECT_EQ(unpack.a[1], kPacked);
    EXPECT_EQ(unpack.a[2], 3u * 1024);
    EXPECT_EQ(doubles.count("func_80039B2C"), 0u);
}

TEST_F(ResidentTest, AHitRecomputesTheSectionsOfTheUnpackedBlockWithoutReloading) {
    write_packed();
    replace_key_builder();
    TARVO_REPLACE(doubles, func_80039500, [](std::uint8_t*, cpu_context* c) { set_ret(c, kPacked); });
    // This first call is a miss that really unpacks the block. The second call below finds it
    // resident.
    call(func_80039C78, 3);
    std::uint32_t after_unpack[11];
    for (int s = 1; s <= 11; ++s) after_unpack[s - 1] = sec(s);
    // The globals are cleared so that matching values after the second call can only come from
    // computing them again.
    for (int s = 1; s <= 11; ++s) store_u32(ram, kSecGlobals[s - 1], 0);
    store_u32(ram, kCurBlock, 0);
    TARVO_REPLACE(doubles, func_80039B2C, nullptr);
    store_u32(ram, kFrameCount, 400);
    EXPECT_EQ(call(func_80039C78, 3), kBuffers + 2048);
    for (int s = 1; s <= 11; ++s) EXPECT_EQ(sec(s), after_unpack[s - 1]) << s;
    const Call touch = calls_of("func_80039B2C").at(0);
    EXPECT_EQ(touch.a[0], 3u);
    EXPECT_EQ(touch.a[1], 400u);
    // Both counts are still 1 from the first call, so the hit neither reads nor rebuilds anything.
    EXPECT_EQ(doubles.count("func_80039500"), 1u);
    EXPECT_EQ(doubles.count("func_8003BA10"), 1u);
}

TEST_F(TrackBlockTest, StartUpMarksEveryBlockIdNotResident) {
    constexpr std::uint32_t buf = 0x80500000u;
    store_u32(ram, kIdTable, kIds);
    store_u32(ram, kFileBase, 0x00A00000u);
    // Each id starts with its own number as slot, so a record that is left alone can be told from
    // one marked 0xFFFF.
    for (std::uint32_t id = 0; id < 4; ++id) h16(kIds + 4 * id, id);
    TARVO_REPLACE(doubles, func_80002424, [](std::uint8_t*, cpu_context* c) { set_ret(c, buf); });
    // The double delivers 3 as the block count, so ids 0 to 2 are marked and id 3 keeps its value.
    TARVO_REPLACE(doubles, func_80002748, [](std::uint8_t* r, cpu_context*) { store_u32(r, buf, 3); });
    TARVO_REPLACE(doubles, func_800025B8, nullptr);
    call(func_80039FB0);
    for (std::uint32_t id = 0; id < 3; ++id) EXPECT_EQ(u16(kIds + 4 * id), 0xFFFFu) << id;
    EXPECT_EQ(u16(kIds + 12), 3u);
    const Call alloc = calls_of("func_80002424").at(0);
    EXPECT_EQ(alloc.a[0], 4u);
    EXPECT_EQ(alloc.a[1], 16u);
    const Call read = calls_of("func_80002748").at(0);
    EXPECT_EQ(read.a[0], 0x00A00000u);
    // The read range is given by its start and end, and these 4 bytes match the size allocated
    // above.
    EXPECT_EQ(read.a[1], 0x00A00004u);
    EXPECT_EQ(read.a[2], buf);
    EXPECT_EQ(read.a[3], 0u);
    EXPECT_EQ(calls_of("func_800025B8").at(0).a[0], buf);
    // The order is checked too: the buffer is allocated, filled and then handed to func_800025B8.
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80002424", "func_80002748", "func_800025B8"}));
}

}  // namespace
