// Per-frame track evaluation: preparing the play state of a frame and blending every enabled
// track's key towards the next one.
#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

// Two steps are driven here: func_8003ABE4 fills a play state for a frame, and func_8003AEC0
// blends each enabled track's key towards the next one. SetUp builds one block by hand, with the
// section globals pointing at separate arrays, and doubles answer which block a frame belongs to
// and where it is resident. The state in kState is kept between calls, so repeated calls show what
// is skipped when the frame or block has not changed.
constexpr std::uint32_t kIdTable = 0x800F17FCu, kSec3 = 0x800EB8D8u, kSec4 = 0x800F27A4u, kSec5 = 0x800DFD68u,
                        kSec6 = 0x800EB4ECu, kSec7 = 0x800F1834u, kSec8 = 0x800F02E0u, kSec9 = 0x800F0788u;
constexpr std::uint32_t kIds = 0x80100000u, kH = 0x80200000u, kS3 = 0x80210000u, kS4 = 0x80220000u,
                        kS5 = 0x80230000u, kS6 = 0x80240000u, kS7 = 0x80250000u, kS8 = 0x80260000u,
                        kS9 = 0x80270000u, kState = 0x80300000u, kPerTrack = 0x80310000u, kInst = 0x80320000u,
                        kSlots = 0x80330000u, kObj = 0x80340000u;

class TrackEvalTest : public AnimTest {
protected:
    void h16(std::uint32_t a, std::uint32_t v) { store_u16(ram, a, static_cast<std::uint16_t>(v)); }
    std::uint32_t u16(std::uint32_t a) { return load_u16(ram, a); }
    std::uint32_t block_for_frame = 4;
    void SetUp() override {
        store_u32(ram, kIdTable, kIds);
        const std::pair<std::uint32_t, std::uint32_t> bases[] = {{kSec3, kS3}, {kSec4, kS4}, {kSec5, kS5}, {kSec6, kS6},
                                                                 {kSec7, kS7}, {kSec8, kS8}, {kSec9, kS9}};
        for (const auto& [g, v] : bases) store_u32(ram, g, v);
        h16(kIds + 16, 0x0203);  // block 4 in slot 0x203
        // Block: frames 10..14, two tracks, wrap length 6.
        h16(kH + 0x0C, 2); h16(kH + 0x0E, 6); h16(kH + 0x16, 10); h16(kH + 0x2C, 0); h16(kH + 0x2E, 0);
        // The instance has 14 frames, so 13 is the last valid one. The 7 is what func_8003A88C is
        // asked about.
        h16(kInst + 0x00, 14); h16(kInst + 0x18, 7);
        store_u32(ram, kState, kPerTrack);
        // Frames from 14 on belong to no block, which the double reports as 0xFFFF.
        TARVO_REPLACE(doubles, func_8003A88C, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, arg_u32(c, 1) < 14 ? block_for_frame : 0xFFFFu);
        });
        TARVO_REPLACE(doubles, func_80039C78, [](std::uint8_t*, cpu_context* c) { set_ret(c, kH); });
        // Frame 12 (record 2): 2 words at section-3 index 1, selector 1.
        h16(kS5 + 20 + 4, 2); h16(kS5 + 20 + 6, 1); h16(kS5 + 20 + 8, 1);
        store_u32(ram, kS3 + 4, 0xAAAA0001u); store_u32(ram, kS3 + 8, 0xBBBB0002u);
        // Track 0: target 0, section-7 start 0; track 1: target 0xFFFF, section-7 start 2.
        h16(kS6 + 2, 0); h16(kS6 + 6, 0); h16(kS6 + 16 + 2, 0xFFFF); h16(kS6 + 16 + 6, 2);
        // A track's entry is its section 7 start plus the frame's selector. Track 0 reads entry 0
        // + 1 and gets 3, and track 1 reads entry 2 + 1 and gets 0xFFFF.
        h16(kS7 + 2, 3); h16(kS7 + 6, 0xFFFF);
        // Section 4 words are 4 bytes each, so index 3 lies at offset 12.
        store_u32(ram, kS4 + 12, 0x00112233u);
        TARVO_REPLACE(doubles, func_8007E6B8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80380000u); });
    }
};

TEST_F(TrackEvalTest, PreparesTheWordListAndOneRecordPerTrack) {
    call(func_8003ABE4, 0, kState, kInst, 12);
    EXPECT_EQ(calls_of("func_8003A88C").at(0).a[0], 7u);
    EXPECT_EQ(calls_of("func_8003A88C").at(0).a[1], 12u);
    EXPECT_EQ(calls_of("func_80039C78").at(0).a[0], 4u);
    EXPECT_EQ(load_u32(ram, kState + 0x0C), kInst);
    EXPECT_EQ(u16(kState + 0x10), 12u);
    // Only the low byte of slot 0x203 is kept in the state.
    EXPECT_EQ(load_u8(ram, kState + 0x13), 3u);
    // Two words of 4 bytes are copied, so 8 bytes are requested.
    EXPECT_EQ(calls_of("func_8007E6B8").at(0).a[0], 8u);
    EXPECT_EQ(load_u32(ram, kState + 8), 0x80380000u);
    EXPECT_EQ(load_u32(ram, 0x80380004u), 0xBBBB0002u);
    EXPECT_EQ(load_u32(ram, kState + 4), 2u);
    // The word 0x00112233 is spread over the track's 8-byte record: 0x22 at 0, 0x33 at 3 and 0x11
    // as a full word at 4.
    EXPECT_EQ(load_u8(ram, kPerTrack + 0), 0x22u);
    EXPECT_EQ(load_u8(ram, kPerTrack + 1), 0u);
    EXPECT_EQ(load_u8(ram, kPerTrack + 2), 1u);
    EXPECT_EQ(load_u8(ram, kPerTrack + 3), 0x33u);
    EXPECT_EQ(load_u32(ram, kPerTrack + 4), 0x11u);
    // Track 1 has no target and no section 4 entry, so its bytes become 0xFF.
    EXPECT_EQ(load_u8(ram, kPerTrack + 8), 0xFFu);
    EXPECT_EQ(load_u8(ram, kPerTrack + 9), 0xFFu);
    EXPECT_EQ(load_u8(ram, kPerTrack + 11), 0u);
    EXPECT_EQ(load_u32(ram, kPerTrack + 12), 2u);
    // Same block and frame again: nothing to do.
    call(func_8003ABE4, 0, kState, kInst, 12);
    EXPECT_EQ(doubles.count("func_80039C78"), 1u);
    // Another frame of the same block with the same words keeps the copy.
    h16(kS5 + 30 + 4, 2); h16(kS5 + 30 + 6, 1);
    call(func_8003ABE4, 0, kState, kInst, 13);
    // The word list is not allocated again, but the block is still looked up, as the frame did
    // change.
    EXPECT_EQ(doubles.count("func_8007E6B8"), 1u);
    EXPECT_EQ(doubles.count("func_80039C78"), 2u);
}

TEST_F(TrackEvalTest, AFramePastTheEndOfANewBlockIsClampedToTheLastFrame) {
    // The remembered slot byte, 9, differs from the block's 3, so the block counts as new.
    store_u8(ram, kState + 0x13, 9);
    call(func_8003ABE4, 0, kState, kInst, 20);
    // Frame 20 is cut to 14 - 1 = 13, and the block is then found for that frame.
    EXPECT_EQ(u16(kState + 0x10), 13u);
    EXPECT_EQ(calls_of("func_80039C78").at(0).a[0], 4u);
    EXPECT_EQ(load_u32(ram, kState + 8), 0u);  // frame 13 has no words
}

TEST_F(TrackEvalTest, AppliesEnabledTracksOnceWithTheirBlendFactor) {
    h16(kS6 + 16 + 2, 1);          // track 1 targets slot 1, which is disabled
    // Slots are 20 bytes apart, and a nonzero byte at 0x10 disables one.
    store_u8(ram, kSlots + 20 + 0x10, 1);
    store_u32(ram, kSlots, kObj);
    // The transform is reached through the slot's object, at offset 0x20, and ends up as the
    // fourth argument of func_8003A030.
    store_u32(ram, kObj + 0x20, 0x80390000u);
    store_u32(ram, kS6 + 8, 0);   // track 0's section-8 entries from 0
    // The table starts at the block's first frame, so frame 12 uses entry 12 - 10 = 2, at byte
    // offset 4.
    h16(kS8 + 4, 1);              // frame 12 -> key 1
    h16(kS9 + 36 + 0x10, 11); h16(kS9 + 36 + 0x22, 1);
    h16(kS9 + 72 + 0x10, 15); h16(kS9 + 72 + 0x22, 0x2000);  // easing j = 1
    std::vector<float> factors;
    TARVO_REPLACE(doubles, func_8003A030, [&factors](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x10), 0u);
        // The factor is the sixth argument and must be read from the stack while the call is
        // running.
        factors.push_back(load_f32(r, reg_u32(c, sp) + 0x14));
    });
    StackFrame args(&ctx, 0x18);
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0);
    // The fifth argument forces a repeat when it is nonzero, and the sixth is the slot table.
    store_u32(ram, reg_u32(&ctx, sp) + 0x14, kSlots);
    call(func_8003AEC0, 0x55, kState, kInst, 12);
    // Only track 0 is applied, because track 1's slot is disabled.
    ASSERT_EQ(factors.size(), 1u);
    // t = (12 - 11) / (15 - 11) = 0.25, eased: t (t j + 1 - j) = 0.0625.
    EXPECT_EQ(factors[0], 0.0625f);
    const Call apply = calls_of("func_8003A030").at(0);
    EXPECT_EQ(apply.a[0], kS9 + 36); EXPECT_EQ(apply.a[1], kS9 + 72);
    EXPECT_EQ(apply.a[2], kS6); EXPECT_EQ(apply.a[3], 0x80390000u);
    EXPECT_EQ(calls_of("func_8003ABE4").size(), 0u);
    call(func_8003AEC0, 0x55, kState, kInst, 12);
    EXPECT_EQ(factors.size(), 1u);  // applied once per frame
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 1);
    call(func_8003AEC0, 0x55, kState, kInst, 12);
    EXPECT_EQ(factors.size(), 2u);  // unless forced
    // A looping key blends towards the block's first key over the wrap length.
    h16(kS9 + 36 + 0x12, 0x280); h16(kS9 + 0x10, 0); h16(kS9 + 36 + 0x22, 0);
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 1);
    call(func_8003AEC0, 0x55, kState, kInst, 12);
    // The next key's frame is 0 plus the wrap length 6, so the factor is (12 - 11) / (6 - 11 + 0)
    // = -0.2.
    EXPECT_EQ(factors.back(), 1.0f / (6 - 11 + 0));
    // The second key is the block's first one, not the record that follows key 1.
    EXPECT_EQ(calls_of("func_8003A030").back().a[1], kS9);
}

}  // namespace
