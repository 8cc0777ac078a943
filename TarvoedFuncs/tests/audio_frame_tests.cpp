// One audio frame end to end: the game's driver, a voice on a raw wave table and the filter
// chain build the command list, and the audio microcode turns it into output samples.
#include <bit>
#include <cmath>
#include <vector>

#include "asp_harness.hpp"
#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

// Takes one voice from set-up to audible output. The heap, driver, voice and client are created in
// that order through the game's routines, then a single call builds the command list for 160
// frames. The list is checked at both ends, copied into host commands and run by the audio
// microcode on the same RAM, so the samples it leaves at kOut come from the whole chain.
constexpr std::uint32_t kDriver = 0x80100000u, kConfig = 0x80100100u, kHeap = 0x80100200u, kVoice = 0x80100300u;
constexpr std::uint32_t kSettings = 0x80100400u, kClient = 0x80100500u, kWave = 0x80100600u, kCount = 0x80100700u;
constexpr std::uint32_t kSamples = 0x80130000u, kOut = 0x80140000u;
constexpr std::uint32_t kMaker = 0x80004C40u, kFetch = 0x80004CC0u, kHandler = 0x80004C70u;

TEST(AudioFrame, OneVoiceThroughTheMicrocode) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    register_tables();
    Doubles d;
    TARVO_REPLACE(d, func_80004C40, [](std::uint8_t*, cpu_context* c) { set_ret(c, kFetch); });
    // Returning the requested address unchanged makes the voice read its samples straight from
    // RAM, with no DMA.
    TARVO_REPLACE(d, func_80004CC0, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0)); });
    // With times in millionths of a second, this delay is far beyond the 160/32000 s = 5000 of the
    // frame.
    TARVO_REPLACE(d, func_80004C70, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1000000); });
    // Game data the routines read: time conversion, the resampler limit, the equal-power table.
    for (std::uint32_t a : {0x8001CA30u, 0x8001CA40u}) store_f64(ram, a, 1000000.0);
    for (std::uint32_t a : {0x8001CA38u, 0x8001CA48u}) store_f64(ram, a, 0.5);
    store_f64(ram, 0x8001CD10u, 1.99996);
    // Falls from 32767 at entry 0 to about 0 at entry 127. Entries i and 127 - i are a cosine and
    // sine pair, so their squares add up to a constant.
    for (std::uint32_t i = 0; i < 128; ++i)
        store_u16(ram, 0x8001B550u + 2 * i, static_cast<std::uint16_t>(32767.0 * std::cos(i * 3.14159265 / 254.0)));
    // The cast goes through a signed 16-bit value because converting a negative double straight to
    // an unsigned type is undefined. 2000 samples fill the 4000 bytes named in the wave table.
    for (std::uint32_t i = 0; i < 2000; ++i)
        store_u16(ram, kSamples + 2 * i, static_cast<std::uint16_t>(static_cast<std::int16_t>(12000.0 * std::sin(i * 0.2))));

    call_with_args(func_80004B60, ram, &ctx, kHeap, 0x80200000u, 0x40000);
    ram.put_words(kConfig, {0, 1, 8, 0, kMaker, kHeap, 32000, 0});
    // The routines find the driver through this word, so it is set before the driver is
    // initialised.
    store_u32(ram, 0x8001A400u, kDriver);
    call_with_args(func_80006930, ram, &ctx, kDriver, kConfig);
    ASSERT_NE(load_u32(ram, kDriver + 0x38), 0u);

    ram.put_bytes(kSettings, {0, 5, 0, 0, 0, 0});
    ASSERT_EQ(call_with_args(func_80007160, ram, &ctx, kDriver, kVoice, kSettings), 1u);
    ram.put_words(kWave, {kSamples, 4000, 0x01000000u, 0});
    const std::uint32_t sp_val = reg_u32(&ctx, sp);
    // Arguments five to eight go on the stack before the call, because call_with_args takes just
    // four.
    ram.put_words(sp_val + 0x10, {0x7FFF, 64, 0, 0});
    call_with_args(func_800073C0, ram, &ctx, kDriver, kVoice, kWave, std::bit_cast<std::uint32_t>(1.0f));
    store_u32(ram, kClient + 8, kHandler);
    call_with_args(func_80006FD0, ram, &ctx, kDriver, kClient);

    const std::uint32_t list = 0x80180000u;
    const std::uint32_t end = call_with_args(func_80006BFC, ram, &ctx, list, kCount, kOut, 160);
    const std::uint32_t n = load_u32(ram, kCount);
    // A command is 8 bytes, so the returned end and the reported count must agree.
    ASSERT_EQ(end, list + 8 * n);
    ASSERT_GT(n, 10u);
    EXPECT_EQ(load_u32(ram, list), 0x07000000u);
    EXPECT_EQ(load_u32(ram, list + 4), 0u);
    EXPECT_EQ(load_u32(ram, list + 8 * (n - 1)), 0x06000000u);  // the output save
    EXPECT_EQ(load_u32(ram, list + 8 * (n - 1) + 4), kOut);

    std::vector<asp_test::Command> cmds;
    for (std::uint32_t i = 0; i < n; ++i) cmds.push_back({load_u32(ram, list + 8 * i), load_u32(ram, list + 8 * i + 4)});
    asp_test::clear_dmem();
    asp_test::run_task(ram, cmds);
    // 160 frames of two channels give 320 samples.
    const auto out = asp_test::ram_samples(ram, kOut, 320);
    int loud = 0;
    // A loose threshold: it shows that sound came through without fixing exact sample values.
    for (std::int16_t s : out) loud += (s > 100 || s < -100);
    EXPECT_GT(loud, 50) << "the voice is heard";
}

}  // namespace
