// The game's audio filter chain: resampler, output filter and their command words.
#include <bit>
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

constexpr std::uint32_t kFilter = 0x80100000u, kSource = 0x80100100u, kOutBuf = 0x80100200u;
constexpr std::uint32_t kList = 0x80180000u;
// A stand-in source: its pull and parameter routines are the bus routines, replaced by doubles.
constexpr std::uint32_t kSourcePull = 0x8000FBE0u, kSourceParam = 0x8000FD20u;

struct FilterTest : AudioTest {
    Doubles d;
    std::vector<Call> pulls;
    std::vector<std::uint32_t> pull_pos;
    FilterTest() {
        // The upper limit for the ratio; as a float it is 0x3FFFFEB0, the value the clamp test
        // expects.
        store_f64(ram, 0x8001CD10u, 1.99996);
        store_u32(ram, kSource + 4, kSourcePull);
        store_u32(ram, kSource + 8, kSourceParam);
        store_u32(ram, kFilter, kSource);
        store_u32(ram, kFilter + 0x14, 0x80120000u);
        // The output position the filters write to, which shows up as 0x02C0 in their command
        // words.
        store_u16(ram, kOutBuf, 0x2C0);
        // The source writes one marker command and answers the position after it.
        TARVO_REPLACE(d, func_8000FBE0, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t pos = load_u32(r, reg_u32(c, sp) + 0x10);
            pull_pos.push_back(pos);
            store_u32(r, pos, 0xEEEEEEEEu);
            store_u32(r, pos + 4, reg_u32(c, a2));
            set_ret(c, pos + 8);
        });
        TARVO_REPLACE(d, func_8000FD20, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    }
    std::uint32_t pull(TranslatedFunc f, std::uint32_t count) {
        // The list position is the fifth argument and so goes on the stack; 1234 is the sample
        // position, which must reach the source unchanged.
        return call_stack(f, {kList}, kFilter, kOutBuf, count, 1234);
    }
    std::vector<std::uint32_t> words(std::uint32_t from, std::uint32_t to) {
        std::vector<std::uint32_t> w;
        for (std::uint32_t p = from; p < to; p += 4) w.push_back(load_u32(ram, p));
        return w;
    }
};

TEST_F(FilterTest, RatioAboveTheLimitIsClampedThenQuantised) {
    store_f32(ram, kFilter + 0x18, 2.5f);
    const std::uint32_t end = pull(func_8000FD50, 100);
    const float clamped = std::bit_cast<float>(0x3FFFFEB0u);
    // The ratio is cut to 1/32768 steps: 1.99996 x 32768 = 65534.69, so q is 65534 and the stored
    // ratio becomes about 1.99994.
    const std::int32_t q = static_cast<std::int32_t>(clamped * 32768.0f);
    EXPECT_EQ(load_f32(ram, kFilter + 0x18), static_cast<float>(q) / 32768.0f);
    ASSERT_EQ(end, kList + 24);
    const auto calls = d.calls_of("func_8000FBE0");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a[0], kSource);
    EXPECT_EQ(load_u16(ram, calls[0].a[1]), 0x140u);
    EXPECT_EQ(calls[0].a[2], 199u);  // trunc(1.99994 x 100)
    EXPECT_EQ(calls[0].a[3], 1234u);
    // Input at 0x140, output at 0x2C0, and 0xC8 = 200 bytes for 100 samples. The last word is the
    // state address 0x80120000 without its segment bits.
    EXPECT_EQ(words(kList + 8, end),
              (std::vector<std::uint32_t>{0x08000140u, 0x02C000C8u, 0x05000000u | (static_cast<std::uint32_t>(q) & 0xFFFF), 0x00120000u}));
}

TEST_F(FilterTest, ResetGivesTheFirstPullFlagOneAndUnitPitchIs0x8000) {
    store_f32(ram, kFilter + 0x18, 0.0f);
    // Code 4 raises the first-pull flag and is passed on with value 0, not with the 77 given here.
    call(func_8000FF3C, kFilter, 4, 77);
    EXPECT_EQ(load_u32(ram, kFilter + 0x24), 1u);
    EXPECT_EQ(d.calls_of("func_8000FD20").at(0).a[1], 4u);
    EXPECT_EQ(d.calls_of("func_8000FD20").at(0).a[2], 0u);
    call(func_8000FF3C, kFilter, 7, std::bit_cast<std::uint32_t>(1.0f));
    pull(func_8000FD50, 160);
    // The low byte of the upper half is the flag: 1 on the first pull after the reset and 0 on the
    // next. The pitch is 1.0 x 32768 = 0x8000.
    EXPECT_EQ(load_u32(ram, kList + 16), 0x05018000u);
    pull(func_8000FD50, 160);
    EXPECT_EQ(load_u32(ram, kList + 16), 0x05008000u);
    EXPECT_EQ(load_f32(ram, kFilter + 0x20), 0.0f);
}

TEST_F(FilterTest, FractionalSamplesCarryToTheNextPull) {
    call(func_8000FF3C, kFilter, 7, std::bit_cast<std::uint32_t>(0.5f));
    pull(func_8000FD50, 3);
    pull(func_8000FD50, 3);
    const auto calls = d.calls_of("func_8000FBE0");
    ASSERT_EQ(calls.size(), 2u);
    // 3 x 0.5 = 1.5 asks for 1 sample and carries 0.5; the next pull has 0.5 + 1.5 = 2.
    EXPECT_EQ(calls[0].a[2], 1u);
    EXPECT_EQ(calls[1].a[2], 2u);
}

TEST_F(FilterTest, UnityPitchMovesTheSourceBuffer) {
    call(func_8000FF3C, kFilter, 8, 0);
    const std::uint32_t end = pull(func_8000FD50, 160);
    EXPECT_EQ(d.calls_of("func_8000FBE0").at(0).a[2], 160u);
    // With code 8 set, no resampling command is written, just a move of 0x140 = 320 bytes from
    // 0x140 to 0x2C0.
    EXPECT_EQ(words(kList + 8, end), (std::vector<std::uint32_t>{0x0A000140u, 0x02C00140u}));
    // A pull of 0 samples returns the list position untouched, without even the source's marker.
    EXPECT_EQ(pull(func_8000FD50, 0), kList);
}

TEST_F(FilterTest, ParameterCodesGoToTheSourceUnlessKept) {
    call(func_8000FF3C, kFilter, 9, 5);
    call(func_8000FF3C, kFilter, 3, 0x1234);
    call(func_8000FF3C, kFilter, 12, 0x99);
    const auto calls = d.calls_of("func_8000FD20");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(load_u32(ram, kFilter + 0x30), 1u);
    // The value 5 sent with code 9 is replaced by 0 on its way to the source, whereas code 3 keeps
    // its 0x1234.
    EXPECT_EQ((std::vector<std::uint32_t>{calls[0].a[1], calls[0].a[2]}), (std::vector<std::uint32_t>{9, 0}));
    EXPECT_EQ((std::vector<std::uint32_t>{calls[1].a[0], calls[1].a[1], calls[1].a[2]}),
              (std::vector<std::uint32_t>{kSource, 3, 0x1234}));
    EXPECT_EQ(calls[2].a[1], 12u);
    // Code 1 sets the source, here to none, and is not forwarded itself.
    call(func_8000FF3C, kFilter, 1, 0);
    call(func_8000FF3C, kFilter, 4, 0);  // no source: nothing forwarded
    EXPECT_EQ(d.calls_of("func_8000FD20").size(), 3u);
}

TEST_F(FilterTest, OutputFilterInterleavesAndSaves) {
    call(func_80010CE0, kFilter, 6, 0x80330000u);
    call(func_80010CE0, kFilter, 3, 0x1u);
    const std::uint32_t end = pull(func_80010BE0, 160);
    EXPECT_EQ(d.calls_of("func_8000FBE0").at(0).a[1], kOutBuf);
    // Each channel has 160 x 2 = 320 bytes; the interleaved pair is saved as 640 bytes, to the
    // address set with code 6.
    EXPECT_EQ(words(kList + 8, end), (std::vector<std::uint32_t>{0x08000000u, 320, 0x0D000000u, 0x04400580u,
                                                                  0x08000000u, 640, 0x06000000u, 0x80330000u}));
}

}  // namespace
