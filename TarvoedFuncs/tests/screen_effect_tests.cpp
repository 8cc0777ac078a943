// The screen-effect thread: the dissolve wipe, the image sequence, its loading and its end.
#include "system_fixture.hpp"

namespace {
using namespace system_test;

constexpr std::uint32_t kMode = 0x800C0B28u, kCounter = 0x800C0B2Au, kMap = 0x800FD080u, kEffectFb = 0x800FD084u;
constexpr std::uint32_t kSeqBuffer = 0x800C0B2Cu, kSeqCursor = 0x800C0B30u, kSeqEnd = 0x800C0B34u;

// The effect thread loops for ever, so the fixture leaves it by throwing from its message wait.
// State that must last from one run to the next has to be in RAM, because each run enters the
// thread function again from its start.
class EffectTest : public SystemTest {
protected:
    int retraces = 0, limit = 0;
    void SetUp() override {
        SystemTest::SetUp();
        TARVO_REPLACE(doubles, osRecvMesg_tarvo, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kRelayQ);
            // The flag 1 asks for a blocking receive, so the thread sleeps between retraces
            // instead of spinning.
            EXPECT_EQ(reg_u32(c, a2), 1u);
            // The limit is tested before counting, so the throw comes at the wait after the n-th
            // retrace, when the work for that retrace is complete.
            if (retraces == limit) throw Escape{};
            ++retraces;
            set_ret(c, 0);
        });
    }
    // Runs the thread for n more retraces.
    void run(int n) {
        // The retrace count keeps growing over the whole test, so the limit is set relative to it.
        limit = retraces + n;
        EXPECT_THROW(call_with_args(func_80084030, ram, &ctx), Escape);
    }
    std::int8_t mode() const { return load_s8(ram, kMode); }
};

// 16 x 2 pixels: 16 framebuffer words, 16 map bytes.
TEST_F(EffectTest, DissolveTakes129RetracesAndEndsBlack) {
    const std::uint32_t map = 0x80400000u, fb = 0x80410000u;
    store_u32(ram, kScreenW, 16);
    store_u32(ram, kScreenH, 2);
    for (std::uint32_t i = 0; i < 16; ++i) {
        store_u32(ram, fb + 4 * i, 0xFFFF0000u + i);
        store_u8(ram, map + i, static_cast<std::uint8_t>(i == 5 ? 0x80 : i == 6 ? 0x7F : 0));
    }
    // A guard word just behind the picture. The final clear must stop at width x height pixels and
    // leave it alone.
    store_u32(ram, fb + 64, 0x12345678u);  // past the picture
    store_u32(ram, kMap, map);
    store_u32(ram, kEffectFb, fb);
    // RAM is big-endian, so this halfword sets the mode byte to 1 and clears the byte after it.
    // The first retrace moves the mode on to 2.
    store_u16(ram, kMode, 0x0100);
    run(1);
    EXPECT_EQ(mode(), 2);
    EXPECT_EQ(load_u32(ram, fb + 4 * 5), 0u) << "step -128 first";
    EXPECT_NE(load_u32(ram, fb + 4 * 6), 0u);
    run(1);
    EXPECT_EQ(load_u32(ram, fb + 4 * 6), 0u) << "then 127";
    EXPECT_NE(load_u32(ram, fb + 4 * 7), 0u) << "map byte 0 waits for the final clear";
    // With the two retraces before, this makes 128, which uses up the steps from -128 to 1. The
    // mode is still 2 because the clear needs one retrace more.
    run(126);
    EXPECT_EQ(mode(), 2);
    run(1);
    EXPECT_EQ(mode(), 0) << "the 129th retrace clears the picture";
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(load_u32(ram, fb + 4 * i), 0u) << i;
    EXPECT_EQ(load_u32(ram, fb + 64), 0x12345678u);
}

// The map pointer is left at zero. The effect must then finish at once, or a caller that waits for
// mode 0 would hang.
TEST_F(EffectTest, DissolveWithoutAMapEndsAtOnce) {
    store_u32(ram, kScreenW, 16);
    store_u32(ram, kScreenH, 2);
    store_u32(ram, kEffectFb, 0x80410000u);
    store_u32(ram, 0x80410000u, 0xABCDu);
    store_u16(ram, kMode, 0x0100);
    run(1);
    EXPECT_EQ(mode(), 0);
    EXPECT_EQ(load_u8(ram, kCounter), 0u);
    EXPECT_EQ(load_u32(ram, 0x80410000u), 0xABCDu) << "nothing drawn";
}

TEST_F(EffectTest, SequenceShowsOneImagePerRetrace) {
    const std::uint32_t fb = 0x80410000u, seq = 0x80420000u;
    store_u32(ram, kScreenW, 128);
    store_u32(ram, kEffectFb, fb);
    // Two images of 2 x 2 pixels at (0, 0) and (2, 1).
    ram.put_words(seq, {0x00000000u, 0x00020002u, 0x11111111u, 0x22222222u, 0x00020001u, 0x00020002u, 0x33333333u, 0x44444444u});
    store_u32(ram, kSeqCursor, seq);
    store_u32(ram, kSeqEnd, seq + 32);
    store_u8(ram, kCounter, 0);
    store_u8(ram, kMode, 127);
    // Images are placed relative to column 124 and row 70, at two bytes per pixel. One load
    // therefore reads a pair of neighbouring pixels, which is a full row of these images.
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return load_u32(ram, fb + 2 * ((y + 70) * 128 + x + 124)); };
    run(1);
    EXPECT_EQ(at(0, 0), 0x11111111u);
    EXPECT_EQ(at(0, 1), 0x22222222u);
    EXPECT_EQ(mode(), 127);
    run(1);
    EXPECT_EQ(at(2, 1), 0x33333333u);
    EXPECT_EQ(at(2, 2), 0x44444444u);
    EXPECT_EQ(mode(), 0) << "the sequence ends after its last image";
    EXPECT_EQ(load_u32(ram, kSeqCursor), seq + 32);
}

// Follows a sequence from its size word through allocation and copying to its release, including a
// repeated stop and an empty sequence.
TEST_F(EffectTest, LoadingAndEndingASequence) {
    std::uint32_t count = 8;
    TARVO_REPLACE(doubles, func_80002748, [&](std::uint8_t* r, cpu_context* c) {
        if (reg_u32(c, a0) == 0x01139280u) store_u32(r, reg_u32(c, a2), count);
        EXPECT_EQ(reg_u32(c, a3), 0u) << "waits for the copy";
    });
    // The odd address makes the aligned data start, 0x80430004, differ from the block itself. The
    // release must get the original 0x80430001.
    TARVO_REPLACE(doubles, func_80002F7C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80430001u); });
    TARVO_REPLACE(doubles, func_80002E14);
    store_u16(ram, kDrawFb, 1);
    call(func_800842DC);
    EXPECT_EQ(calls_of("func_80002F7C")[0].a[0], 8u + 5003u);
    EXPECT_EQ(load_u32(ram, kSeqCursor), 0x80430004u);
    EXPECT_EQ(load_u32(ram, kSeqEnd), 0x8043000Cu);
    const auto reads = calls_of("func_80002748");
    ASSERT_EQ(reads.size(), 2u);
    // The first read fetches the size, and the second starts four bytes later, just behind it, and
    // covers exactly that many bytes.
    EXPECT_EQ(reads[1].a[0], 0x01139284u);
    EXPECT_EQ(reads[1].a[1], 0x01139284u + 8);
    EXPECT_EQ(reads[1].a[2], 0x80430004u);
    EXPECT_EQ(mode(), 127);
    EXPECT_EQ(load_u32(ram, kEffectFb), fb(1));
    // The wait ends at once when the effect is idle, then the sequence is freed.
    store_u8(ram, kMode, 0);
    call(func_800843FC);
    EXPECT_EQ(calls_of("func_80002E14")[0].a[0], 0x80430001u);
    EXPECT_EQ(load_u32(ram, kSeqCursor), 0u);
    call(func_800843CC);
    EXPECT_EQ(doubles.count("func_80002E14"), 1u) << "a second stop frees nothing";
    // A sequence of no bytes plays nothing.
    count = 0;
    store_u8(ram, kMode, 5);
    call(func_800842DC);
    EXPECT_EQ(mode(), 0);
    // Just one more read than before: the size word is fetched, found to be 0, and no data copy
    // follows.
    EXPECT_EQ(doubles.count("func_80002748"), 3u);
    store_u8(ram, kMode, 0xFF);
    EXPECT_EQ(call(func_80084024), 0xFFFFFFFFu) << "sign-extended";
}

}  // namespace
