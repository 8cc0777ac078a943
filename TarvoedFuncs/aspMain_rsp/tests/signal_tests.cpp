// The signal-processing commands, each checked sample for sample against the scalar models,
// with their voice state records in console RAM.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "asp_harness.hpp"
#include "reference.hpp"

namespace {

using namespace asp_test;

// The tests plant input samples, codebooks and state records at these fixed console RAM addresses.
// A command list built in the test then names the same places by their segmented addresses,
// run_task runs it, and the results are read back from DMEM and from the state record. The places
// lie 0x1000 bytes apart, so one test's data must stay under that size. The envelope mixer needs
// the largest share, five buffers 0x200 apart from ram_input.
constexpr std::uint32_t ram_codebook = 0x80100000;
constexpr std::uint32_t ram_input = 0x80101000;
constexpr std::uint32_t ram_state = 0x80102000;
constexpr std::uint32_t ram_loop = 0x80103000;
constexpr std::uint32_t ram_extra = 0x80104000;
// Segmented addresses of the same places through segment 1 (base 0x100000).
constexpr std::uint32_t seg_codebook = 0x01000000;
constexpr std::uint32_t seg_input = 0x01001000;
constexpr std::uint32_t seg_state = 0x01002000;
constexpr std::uint32_t seg_loop = 0x01003000;
constexpr std::uint32_t seg_extra = 0x01004000;

// The second word holds the segment number in its top byte and the base in the rest. An address
// such as 0x01001000 then resolves to 0x100000 + 0x1000, which is ram_input. It has to be the
// first command of a list, because every later load and state address goes through segment 1.
Command segment1() { return cmd(op_segment, 0, 0, 0x01100000u); }
// Loads n bytes from a segmented address into the buffer at offset `off`.
void load_into(std::vector<Command>& list, std::uint16_t off, std::uint16_t n, std::uint32_t seg) {
    // The load command carries only the RAM address and takes its DMEM place and length from the
    // set-buffer command before it. This overwrites the current buffer setting, so callers issue
    // their own op_setbuff after the loads.
    list.push_back(cmd(op_setbuff, 0, off, halves(0, n)));
    list.push_back(cmd(op_load, 0, 0, seg));
}

std::vector<std::int16_t> random_samples(std::mt19937& rng, std::size_t n, int range) {
    std::vector<std::int16_t> s(n);
    // The remainder covers 2 * range + 1 values, so the result runs from -range to range
    // inclusive. Range 32767 therefore never yields -32768, and tests that need that value write
    // it themselves. Range 0 yields only zeros.
    for (auto& v : s) v = static_cast<std::int16_t>(static_cast<int>(rng() % (2 * range + 1)) - range);
    return s;
}

class SignalTest : public ::testing::Test {
protected:
    // DMEM is reached through a free function rather than a fixture member, so bytes left by an
    // earlier test would still be there without this.
    void SetUp() override { clear_dmem(); }
    ConsoleRam ram;
    // GoogleTest builds a new fixture for each test, so each one starts from this seed and sees
    // the same data whichever other tests run.
    std::mt19937 rng{77};
};

// ---------------------------------------------------------------------------------------
// ADPCM

class AdpcmTest : public SignalTest {
protected:
    asp_ref::Codebook book{};
    void SetUp() override {
        SignalTest::SetUp();
        // A predictor takes 32 bytes, row a in the first 16 and row b in the next 16, which makes
        // the 512 bytes that decode() loads. Predictor 15 is all zero, so a frame whose header
        // ends in 0xF gets nothing from the history and shows its scaled residuals alone.
        for (int p = 0; p < 16; ++p)
            for (int i = 0; i < 8; ++i) {
                book.a[p][i] = p == 15 ? 0 : static_cast<std::int16_t>(static_cast<int>(rng() % 6001) - 3000);
                book.b[p][i] = p == 15 ? 0 : static_cast<std::int16_t>(static_cast<int>(rng() % 6001) - 3000);
                ram_put16(ram, ram_codebook + 32 * p + 2 * i, book.a[p][i]);
                ram_put16(ram, ram_codebook + 32 * p + 16 + 2 * i, book.b[p][i]);
            }
    }
    // Decodes `frames` with count output bytes; the output buffer sits at DMEM 0x8C0.
    std::uint32_t decode(const std::vector<std::uint8_t>& frames, std::uint8_t flags, std::uint16_t count,
                         const MicrocodeData& data = {}) {
        // The frames go through console RAM and are then loaded to DMEM offset 0, well below the
        // output at offset 0x300. The return value is what run_task reports, which the callers
        // expect to be 1.
        tarvo::rdram_copy_in(ram, ram_input, frames.data(), frames.size());
        std::vector<Command> list = {segment1(), cmd(op_codebook, 0, 512, seg_codebook)};
        // The length is rounded up to a multiple of 8: one frame of 9 bytes loads 16, four frames
        // of 36 bytes load 40. The extra bytes lie past the last frame.
        load_into(list, 0x000, static_cast<std::uint16_t>((frames.size() + 7) & ~7u), seg_input);
        list.push_back(cmd(op_setbuff, 0, 0x000, halves(0x300, count)));
        // The decode command has room for one address, the state record, so the loop address must
        // be set by a command of its own beforehand.
        if (flags & 0x02) list.push_back(cmd(op_setloop, 0, 0, seg_loop));
        list.push_back(cmd(op_adpcm, flags, 0, seg_state));
        return run_task(ram, list, data);
    }
};

// Each case decodes random frames from a random record and checks three places: the history copied
// ahead of the output, the decoded frames after it, and the record in RAM.
TEST_F(AdpcmTest, FramesDecodeAsTheModelSaysAndTheLastFrameIsSaved) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> headers;  // one per frame; residual bytes are random
        std::uint16_t count;
        std::uint8_t fill;  // 0: random residuals, else every residual byte
    };
    const std::vector<Case> cases = {
        {"zero frame with zero predictor", {0x0F}, 32, 0x00},
        {"scale 12 to 15 all scale by 2^12", {0xC0, 0xD1, 0xE2, 0xF3}, 128, 0},
        {"nibble 0x8 is -8 and 0x7 is 7", {0x5F, 0x3F}, 64, 0x87},
        {"count 33 decodes two frames", {0x42, 0x27, 0x99}, 33, 0},
        {"mixed scales and predictors", {0x00, 0x1A, 0x6B, 0xB4, 0x83, 0x3C}, 192, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_dmem();
        std::vector<std::uint8_t> frames;
        // A frame is one header byte, scale in the high nibble and predictor in the low one,
        // followed by 8 residual bytes. Their 16 nibbles give 16 samples, or 32 output bytes.
        for (std::uint8_t h : c.headers) {
            frames.push_back(h);
            // A fill of 0x87 makes the residual nibbles alternate between 8 and 7, the two ends of
            // the signed 4-bit range.
            for (int k = 0; k < 8; ++k) frames.push_back(c.fill ? c.fill : static_cast<std::uint8_t>(rng()));
        }
        const auto history = random_samples(rng, 16, 20000);
        ram_put_samples(ram, ram_state, history);
        ASSERT_EQ(decode(frames, 0, c.count), 1u);
        // The count is in output bytes and rounds up to whole frames: 33 gives (33 + 31) / 32 = 2,
        // so the third frame of that case must stay undecoded.
        const std::size_t n = (c.count + 31u) / 32u;
        // Prediction needs only the last two samples of the record, but the command copies all 16
        // to the start of the output. Decoded samples therefore begin 32 bytes later, at 0x8E0.
        const auto expect = asp_ref::adpcm(frames, n, book, history[14], history[15]);
        EXPECT_EQ(dmem_samples(0x8C0, 16), history);
        EXPECT_EQ(dmem_samples(0x8E0, 16 * n), expect);
        EXPECT_EQ(ram_samples(ram, ram_state, 16), std::vector<std::int16_t>(expect.end() - 16, expect.end()));
    }
}

// Both factors are read from the microcode's data, so the test overrides them there and passes the
// same values to the model. A decoder with either factor built in would fail. The negative readout
// factor also shows that the value is taken as signed.
TEST_F(AdpcmTest, TheMicrocodeDataFactorsScaleResidualsAndReadOut) {
    struct Case {
        std::int16_t residual_factor, readout_factor;
    };
    for (const Case& c : {Case{0x0600, 0x0030}, Case{0x0800, -0x0020}, Case{0x0400, 0x0040}, Case{0x0A00, 0x0017}}) {
        SCOPED_TRACE(testing::Message() << c.residual_factor << " " << c.readout_factor);
        MicrocodeData data;
        data.u16(0x00A, static_cast<std::uint16_t>(c.residual_factor));
        data.u16(0x008, static_cast<std::uint16_t>(c.readout_factor));
        std::vector<std::uint8_t> frames;
        for (std::uint8_t h : {0x31, 0x74, 0xB2, 0x05}) {
            frames.push_back(h);
            for (int k = 0; k < 8; ++k) frames.push_back(static_cast<std::uint8_t>(rng()));
        }
        const auto history = random_samples(rng, 16, 8000);
        ram_put_samples(ram, ram_state, history);
        ASSERT_EQ(decode(frames, 0, 128, data), 1u);
        EXPECT_EQ(dmem_samples(0x8E0, 64),
                  asp_ref::adpcm(frames, 4, book, history[14], history[15], c.residual_factor, c.readout_factor));
    }
}

// Flag 0x01 starts from silence, flag 0x02 takes the history from the loop address, and no flag
// takes it from the record. With both set, 0x03, silence wins even though decode() has still sent
// the loop address.
TEST_F(AdpcmTest, HistoryComesFromSilenceTheRecordOrTheLoopAddress) {
    const std::vector<std::uint8_t> frames = {0x31, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    const auto record = random_samples(rng, 16, 10000);
    const auto loop = random_samples(rng, 16, 10000);
    struct Case {
        std::uint8_t flags;
        const std::vector<std::int16_t>* history;  // nullptr: silence
    };
    for (const Case& c : {Case{0x01, nullptr}, Case{0x00, &record}, Case{0x02, &loop}, Case{0x03, nullptr}}) {
        SCOPED_TRACE(int(c.flags));
        // The previous case saved its last frame over the record, so it has to be planted again
        // before each run.
        ram_put_samples(ram, ram_state, record);
        ram_put_samples(ram, ram_loop, loop);
        ASSERT_EQ(decode(frames, c.flags, 32), 1u);
        const std::vector<std::int16_t> hist = c.history ? *c.history : std::vector<std::int16_t>(16, 0);
        const auto expect = asp_ref::adpcm(frames, 1, book, hist[14], hist[15]);
        EXPECT_EQ(dmem_samples(0x8C0, 16), hist);
        EXPECT_EQ(dmem_samples(0x8E0, 16), expect);
        EXPECT_EQ(ram_samples(ram, ram_state, 16), expect);  // always saved to w1
        // The loop samples are only read. A voice can come back to them later, so saving must not
        // touch them.
        EXPECT_EQ(ram_samples(ram, ram_loop, 16), loop);
    }
}

TEST_F(AdpcmTest, FramesAtTheEndOfTheirOwnOutputDecodeInPlace) {
    // Frame g lies past everything the frames before it write, so decoding in place is exact.
    constexpr std::uint32_t n = 6;
    std::vector<std::uint8_t> frames;
    for (std::uint32_t f = 0; f < n; ++f) {
        // The scales run 0, 3, 6, 9, 0, 3 and the predictors 0 to 5, so a frame decoded from
        // overwritten bytes would almost surely differ from the model.
        frames.push_back(static_cast<std::uint8_t>(((f * 3) % 12) << 4 | (f % 8)));
        for (int k = 0; k < 8; ++k) frames.push_back(static_cast<std::uint8_t>(rng()));
    }
    const auto history = random_samples(rng, 16, 20000);
    ram_put_samples(ram, ram_state, history);
    tarvo::rdram_copy_in(ram, ram_input, frames.data(), frames.size());
    // The 54 input bytes end exactly where the 32 history bytes and 192 output bytes end, so they
    // start at offset 170. The last frame starts at 170 + 45 = 215, while the five frames before
    // it have written only up to 32 + 160 = 192. Its own output does cover it, so a frame must be
    // read whole before its samples are stored.
    const std::uint16_t in_off = static_cast<std::uint16_t>(32 + 32 * n - 9 * n);  // odd, end-aligned
    std::vector<Command> list = {segment1(), cmd(op_codebook, 0, 512, seg_codebook)};
    load_into(list, in_off, static_cast<std::uint16_t>(frames.size()), seg_input);
    // Output offset 0 is DMEM 0x5C0, the base that the buffer offsets are added to. The history
    // fills the first 32 bytes, which is why the decoded samples are read from 0x5C0 + 32.
    list.push_back(cmd(op_setbuff, 0, in_off, halves(0x000, 32 * n)));
    list.push_back(cmd(op_adpcm, 0, 0, seg_state));
    ASSERT_EQ(run_task(ram, list), 1u);
    const auto expect = asp_ref::adpcm(frames, n, book, history[14], history[15]);
    EXPECT_EQ(dmem_samples(0x5C0 + 32, 16 * n), expect);
    EXPECT_EQ(ram_samples(ram, ram_state, 16), std::vector<std::int16_t>(expect.end() - 16, expect.end()));
}

TEST_F(AdpcmTest, CountZeroWithInitWritesAndSavesSilence) {
    ram_put_samples(ram, ram_state, std::vector<std::int16_t>(16, -1));
    // The output area and the record both start out non-zero, so the zeros expected below can only
    // come from the command. With no frame decoded, the silent history is itself the last block of
    // 16 samples and is what gets saved.
    for (std::uint32_t a = 0x8C0; a < 0x900; ++a) tarvo::rsp::dmem_w8(dmem(), a, 0x55);
    ASSERT_EQ(decode({0x11, 1, 2, 3, 4, 5, 6, 7, 8}, 0x01, 0), 1u);
    EXPECT_EQ(ram_samples(ram, ram_state, 16), std::vector<std::int16_t>(16, 0));
    EXPECT_EQ(dmem_samples(0x8C0, 16), std::vector<std::int16_t>(16, 0));
}

// ---------------------------------------------------------------------------------------
// Pole filter

class PoleTest : public SignalTest {
protected:
    std::int16_t h1[8], h2[8];
    // The two coefficient rows are stored one after the other, h1 in the first 16 bytes and h2 in
    // the next 16, matching the 32 bytes that filter() loads as its codebook.
    void SetUp() override {
        SignalTest::SetUp();
        for (int i = 0; i < 8; ++i) {
            h1[i] = static_cast<std::int16_t>(static_cast<int>(rng() % 8001) - 4000);
            h2[i] = static_cast<std::int16_t>(static_cast<int>(rng() % 8001) - 4000);
            ram_put16(ram, ram_codebook + 2 * i, h1[i]);
            ram_put16(ram, ram_codebook + 16 + 2 * i, h2[i]);
        }
    }
    std::uint32_t filter(const std::vector<std::int16_t>& x, std::uint8_t flags, std::int16_t gain, std::uint16_t count) {
        ram_put_samples(ram, ram_input, x);
        // The codebook is loaded anew on each call because the filter overwrites its second row
        // with scaled values. A second run without the reload would scale that row twice.
        std::vector<Command> list = {segment1(), cmd(op_codebook, 0, 32, seg_codebook)};
        load_into(list, 0x000, static_cast<std::uint16_t>(2 * x.size()), seg_input);
        list.push_back(cmd(op_setbuff, 0, 0x000, halves(0x300, count)));
        // The gain travels as a raw 16-bit field, so a negative one such as -0x1234 is sent as
        // 0xEDCC.
        list.push_back(cmd(op_pole, flags, static_cast<std::uint16_t>(gain), seg_state));
        return run_task(ram, list);
    }
};

// The cases cover both sources of history, a negative gain and a gain large enough to clip. The 32
// input samples are enough for the longest count, 64 bytes.
TEST_F(PoleTest, BlocksFollowTheRecurrenceAndSaveTheLastFourSamples) {
    struct Case {
        std::uint8_t flags;
        std::int16_t gain;
        std::uint16_t count;
        int range;
    };
    const Case cases[] = {
        {0x00, 0x1000, 17, 12000},  // two blocks
        {0x00, 0x2ABC, 64, 20000},
        {0x01, 0x0800, 32, 15000},
        {0x00, -0x1234, 48, 8000},
        {0x00, 0x7FFF, 16, 32767},  // saturating
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        clear_dmem();
        const auto x = random_samples(rng, 32, c.range);
        const auto record = random_samples(rng, 4, 20000);
        ram_put_samples(ram, ram_state, record);
        ASSERT_EQ(filter(x, c.flags, c.gain, c.count), 1u);
        // A block is 8 samples or 16 bytes, and a part block counts as a whole one: 17 bytes give
        // 2 blocks.
        const std::size_t blocks = (c.count + 15u) / 16u;
        // Of the four saved samples only the last two feed the recurrence. Flag 0x01 replaces them
        // with zeros, although the record in RAM still holds random values.
        const std::int16_t l1 = (c.flags & 1) ? 0 : record[2];
        const std::int16_t l2 = (c.flags & 1) ? 0 : record[3];
        const auto expect = asp_ref::pole(x, blocks, c.gain, h1, h2, l1, l2);
        EXPECT_EQ(dmem_samples(0x8C0, 8 * blocks), expect);
        EXPECT_EQ(ram_samples(ram, ram_state, 4), std::vector<std::int16_t>(expect.end() - 4, expect.end()));
        // The codebook keeps the scaled row.
        const std::uint16_t u = static_cast<std::uint16_t>(4 * c.gain);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(dmem_s16(0x4D0 + 2 * i), static_cast<std::int16_t>((std::int64_t{h2[i]} * u) >> 16));
    }
}

TEST_F(PoleTest, CountZeroDoesNothingAndSilenceStaysSilent) {
    const auto record = random_samples(rng, 4, 20000);
    ram_put_samples(ram, ram_state, record);
    ASSERT_EQ(filter(random_samples(rng, 8, 1000), 0x00, 0x1000, 0), 1u);
    EXPECT_EQ(ram_samples(ram, ram_state, 4), record);
    // An unscaled second row shows that a zero count leaves before the gain is applied, and not
    // merely before the first block.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dmem_s16(0x4D0 + 2 * i), h2[i]);

    // The record still holds the random samples checked above, so silent output here also proves
    // that flag 0x01 ignores them.
    ASSERT_EQ(filter(std::vector<std::int16_t>(16, 0), 0x01, 0x1000, 32), 1u);
    EXPECT_EQ(dmem_samples(0x8C0, 16), std::vector<std::int16_t>(16, 0));
    EXPECT_EQ(ram_samples(ram, ram_state, 4), std::vector<std::int16_t>(4, 0));
}

// ---------------------------------------------------------------------------------------
// Resampling

class ResampleTest : public SignalTest {
protected:
    // Input at DMEM 0x600 (offset 0x040), output at 0x8C0 (offset 0x300).
    static constexpr std::uint32_t in_addr = 0x600;
    // out_offset 0x302 puts the output off word alignment, which takes the general block loop.
    std::uint32_t resample(const std::vector<std::int16_t>& input, std::uint8_t flags, std::uint16_t pitch,
                           std::uint16_t count, const MicrocodeData& data = {}, std::uint16_t out_offset = 0x300) {
        ram_put_samples(ram, ram_input, input);
        std::vector<Command> list = {segment1()};
        load_into(list, 0x040, static_cast<std::uint16_t>(2 * input.size()), seg_input);
        list.push_back(cmd(op_setbuff, 0, 0x040, halves(out_offset, count)));
        list.push_back(cmd(op_resample, flags, pitch, seg_state));
        return run_task(ram, list, data);
    }
    // Lays out the 32-byte state record: four history samples, the phase at byte 8, the adjustment
    // at byte 10 and the last input block from byte 16. Bytes 12 to 15 get marker values, so that
    // a test can tell whether the command writes there.
    void put_record(const std::vector<std::int16_t>& four, std::uint16_t phase, std::uint16_t adj,
                    const std::vector<std::int16_t>& block) {
        ram_put_samples(ram, ram_state, four);
        ram_put16(ram, ram_state + 8, phase);
        ram_put16(ram, ram_state + 10, adj);
        ram_put16(ram, ram_state + 12, 0x1357);
        ram_put16(ram, ram_state + 14, 0x2468);
        ram_put_samples(ram, ram_state + 16, block);
    }
    // Checks the saved record against the model's end position over `window`.
    void check_record(const std::vector<std::int16_t>& window, std::uint32_t end, std::uint32_t start_minus_in) {
        // The end position is 16.16 fixed point: the whole part indexes the window and the
        // fraction is the phase for the next call. The four samples from that index become the
        // next call's history.
        const std::uint32_t i = end >> 16;
        EXPECT_EQ(ram_samples(ram, ram_state, 4), std::vector<std::int16_t>(window.begin() + i, window.begin() + i + 4));
        EXPECT_EQ(static_cast<std::uint16_t>(ram_s16(ram, ram_state + 8)), end & 0xFFFF);
        // The next unread sample is window[i + 4], and a is its byte distance into a 16-byte input
        // block. With i = 28 and start_minus_in = -6, a = (-6 + 56) & 15 = 2, so the saved
        // adjustment is 14, the bytes of that block still unread.
        const std::uint32_t a = (start_minus_in + 2 * i) & 15;
        EXPECT_EQ(static_cast<std::uint16_t>(ram_s16(ram, ram_state + 10)), a ? 16 - a : 0);
        // Steps back to the start of the block holding the next unread sample. In the example
        // above b = 32 - 1 = 31, and the whole block is saved, with its already used samples in
        // front.
        const std::size_t b = i + 4 - a / 2;
        EXPECT_EQ(ram_samples(ram, ram_state + 16, 8), std::vector<std::int16_t>(window.begin() + b, window.begin() + b + 8));
    }
};

// Pitch 0x8000 advances exactly one input sample per output, so the phase stays 0 and coefficient
// row 0 applies throughout. The expected values can then be worked out here without the resampling
// model.
TEST_F(ResampleTest, UnityPitchUsesConsecutiveSamplesAndRowZero) {
    const auto input = random_samples(rng, 48, 20000);
    const std::vector<std::int16_t> saved = {100, -200, 300, -400};
    put_record(saved, 0, 0, std::vector<std::int16_t>(8, 0));
    ASSERT_EQ(resample(input, 0x00, 0x8000, 64), 1u);
    std::vector<std::int16_t> window = saved;
    window.insert(window.end(), input.begin(), input.end());
    const auto out = dmem_samples(0x8C0, 32);
    for (int j = 0; j < 32; ++j) {
        std::int16_t p[4];
        for (int k = 0; k < 4; ++k) p[k] = asp_ref::frac_mul(window[j + k], resample_coef(0, k));
        // Each pair of products saturates before the two halves are added, and the order shows in
        // the result. Products 30000, 10000, -20000 and 0 give 32767 - 20000 = 12767, not 20000.
        EXPECT_EQ(out[j], asp_ref::clamp16(asp_ref::clamp16(p[0] + p[1]) + asp_ref::clamp16(p[2] + p[3]))) << j;
    }
    check_record(window, 32u << 16, 0);
    EXPECT_EQ(ram_s16(ram, ram_state + 12), 0x1357);  // not written by the command
}

// Builds the input as one continuous window, saved samples first, and compares output, end
// position and record. The outer loop repeats each case with the output on and off word alignment,
// and both must give the same samples.
TEST_F(ResampleTest, PitchesPhasesAndTheRecordMatchTheModel) {
    struct Case {
        std::uint8_t flags;
        std::uint16_t pitch, phase, adj, count;
    };
    const Case cases[] = {
        {0x00, 0x5A3C, 0x1234, 0, 96},
        {0x00, 0xC001, 0xFFFF, 0, 80},
        {0x02, 0x7000, 0x8000, 6, 64},
        {0x02, 0x9ABC, 0x0400, 12, 48},
        {0x01, 0x4321, 0x7777, 0, 32},  // starts from silence and phase 0
        {0x00, 0x6000, 0x0100, 0, 0},   // no samples, record still saved
        {0x00, 0x8000, 0x0000, 0, 1},   // one block of eight
    };
    for (const std::uint16_t out_offset : {std::uint16_t{0x300}, std::uint16_t{0x302}})
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " flags " << int(c.flags) << " output " << out_offset);
        const std::uint32_t out_addr = 0x5C0u + out_offset;
        clear_dmem();
        const auto input = random_samples(rng, 120, 30000);
        const auto saved = random_samples(rng, 4, 30000);
        const auto block = random_samples(rng, 8, 30000);
        put_record(saved, c.phase, c.adj, block);
        MicrocodeData data;
        // The DMEM image is filled with 0xAB where the output goes. The byte right after the last
        // expected sample must keep that value, which catches a block too many, also when the
        // count is 0.
        for (std::uint32_t a = 0x8C0; a < 0x9C0; ++a) data.bytes[a] = 0xAB;
        ASSERT_EQ(resample(input, c.flags, c.pitch, c.count, data, out_offset), 1u);

        std::vector<std::int16_t> window = (c.flags & 1) ? std::vector<std::int16_t>(4, 0) : saved;
        std::uint32_t start_minus_in = 0;
        if (c.flags & 2) {
            // With flag 0x02 the last adj bytes of the saved block come between the history and
            // the new input. An adjustment of 6 takes samples 5, 6 and 7 of the block.
            window.insert(window.end(), block.begin() + (16 - c.adj) / 2, block.end());
            // The unread samples begin adj bytes before the input. The negative distance wraps as
            // an unsigned value, which does no harm because check_record keeps only its low four
            // bits.
            start_minus_in = static_cast<std::uint32_t>(-static_cast<std::int32_t>(c.adj));
        }
        window.insert(window.end(), input.begin(), input.end());
        // Outputs come in blocks of eight samples: a count of 1 byte gives 8 samples, and 0 gives
        // none.
        const std::size_t outputs = 8 * ((c.count + 15u) / 16u);
        // Flag 0x01 also resets the phase, so the 0x7777 planted in that case must have no effect.
        const auto r = asp_ref::resample(window, (c.flags & 1) ? 0 : c.phase, c.pitch, outputs);
        EXPECT_EQ(dmem_samples(out_addr, outputs), r.out);
        EXPECT_EQ(dmem_byte(out_addr + 2 * static_cast<std::uint32_t>(outputs)), 0xAB);
        check_record(window, r.end_position, start_minus_in);
    }
}

TEST_F(ResampleTest, InitStartsFromSilenceAndSumsSaturate) {
    MicrocodeData data;
    for (int k = 0; k < 4; ++k) data.u16(0x0C0 + 2 * k, 0x8000);  // row 0: four times -32768
    put_record({1, 2, 3, 4}, 0, 0, std::vector<std::int16_t>(8, 0));
    ASSERT_EQ(resample(std::vector<std::int16_t>(16, -32768), 0x00, 0x8000, 16, data), 1u);
    // Outputs 0 to 3 still reach back into the saved samples 1 to 4. Output 4 is the first whose
    // four inputs are all -32768, so only from there on is full saturation certain.
    const auto out = dmem_samples(0x8C0, 8);
    EXPECT_EQ(out[4], 32767);  // four products of 32767 each
    EXPECT_EQ(out[7], 32767);
    // With init, the first output sees three zeros before the first input sample.
    ASSERT_EQ(resample({1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}, 0x01, 0x8000, 16), 1u);
    const std::int16_t expect0 = asp_ref::clamp16(
        asp_ref::clamp16(0 + 0) + asp_ref::clamp16(0 + asp_ref::frac_mul(0, resample_coef(0, 3))));
    EXPECT_EQ(dmem_s16(0x8C0), expect0);
    std::int16_t p[4];
    // After a start from silence the window opens with four zeros, so output 0 is zero and output
    // 1 is the first to take in an input sample, through the last coefficient.
    const std::int16_t w[4] = {0, 0, 0, 1000};
    for (int k = 0; k < 4; ++k) p[k] = asp_ref::frac_mul(w[k], resample_coef(0, k));
    EXPECT_EQ(dmem_s16(0x8C0 + 2), asp_ref::clamp16(asp_ref::clamp16(p[0] + p[1]) + asp_ref::clamp16(p[2] + p[3])));
}

// ---------------------------------------------------------------------------------------
// Envelope mixer

class EnvmixTest : public SignalTest {
protected:
    // input 0x5C0, dry L 0x6C0, dry R 0x7C0, wet L 0x8C0, wet R 0x9C0 (offsets 0, 0x100 .. 0x400).
    struct Params {
        std::int16_t vol_l, vol_r, target_l, target_r;
        std::int32_t rate_l, rate_r;
        std::int16_t dry, wet;
    };
    asp_ref::EnvmixBuffers bufs;
    std::vector<std::int16_t> input;
    // Keeps each buffer twice, in RAM for the command and in input and bufs for the model, which
    // updates bufs in place. In DMEM the buffers lie 0x100 bytes apart, so n can be at most 128
    // samples.
    void fill(std::size_t n, int range) {
        input = random_samples(rng, n, range);
        bufs.dry_l = random_samples(rng, n, range);
        bufs.dry_r = random_samples(rng, n, range);
        bufs.wet_l = random_samples(rng, n, range);
        bufs.wet_r = random_samples(rng, n, range);
        ram_put_samples(ram, ram_input, input);
        ram_put_samples(ram, ram_input + 0x200, bufs.dry_l);
        ram_put_samples(ram, ram_input + 0x400, bufs.dry_r);
        ram_put_samples(ram, ram_input + 0x600, bufs.wet_l);
        ram_put_samples(ram, ram_input + 0x800, bufs.wet_r);
    }
    // shift moves every buffer by that many bytes (2 takes the mixer off word alignment).
    std::vector<Command> list(std::uint8_t flags, const Params& p, std::uint16_t count, bool reload,
                              std::uint16_t shift = 0) {
        const std::uint16_t n = static_cast<std::uint16_t>(2 * input.size());
        std::vector<Command> l = {segment1()};
        if (reload) {
            // The loads have to come before the buffer commands below, because load_into changes
            // the same main buffer setting that the mixer reads.
            for (std::uint16_t k = 0; k < 5; ++k) load_into(l, static_cast<std::uint16_t>(0x100 * k + shift), n, seg_input + 0x200u * k);
        }
        // The mixer needs five buffers, so two commands set them: the first gives input, dry left
        // and the count, the second, with flag 0x08, gives dry right and both wet buffers.
        l.push_back(cmd(op_setbuff, 0, shift, halves(static_cast<std::uint16_t>(0x100 + shift), count)));
        l.push_back(cmd(op_setbuff, 0x08, static_cast<std::uint16_t>(0x200 + shift),
                        halves(static_cast<std::uint16_t>(0x300 + shift), static_cast<std::uint16_t>(0x400 + shift))));
        // The flags choose what the value means: 0x06 and 0x04 set the left and right start
        // volumes, 0x02 and 0x00 the left and right targets with their rates, and 0x08 the dry and
        // wet amounts.
        l.push_back(cmd(op_setvol, 0x06, static_cast<std::uint16_t>(p.vol_l), 0));
        l.push_back(cmd(op_setvol, 0x04, static_cast<std::uint16_t>(p.vol_r), 0));
        l.push_back(cmd(op_setvol, 0x02, static_cast<std::uint16_t>(p.target_l), static_cast<std::uint32_t>(p.rate_l)));
        l.push_back(cmd(op_setvol, 0x00, static_cast<std::uint16_t>(p.target_r), static_cast<std::uint32_t>(p.rate_r)));
        l.push_back(cmd(op_setvol, 0x08, static_cast<std::uint16_t>(p.dry), static_cast<std::uint16_t>(p.wet)));
        l.push_back(cmd(op_envmix, flags, 0, seg_state));
        return l;
    }
    // Compares DMEM with bufs, so the model must have run on bufs first. The comparison is between
    // whole vectors, so n has to equal their length.
    void check(std::size_t n, std::uint32_t shift = 0) {
        EXPECT_EQ(dmem_samples(0x6C0 + shift, n), bufs.dry_l);
        EXPECT_EQ(dmem_samples(0x7C0 + shift, n), bufs.dry_r);
        EXPECT_EQ(dmem_samples(0x8C0 + shift, n), bufs.wet_l);
        EXPECT_EQ(dmem_samples(0x9C0 + shift, n), bufs.wet_r);
    }
};

// Runs each case with aligned and shifted buffers. The ramps passed to the model are advanced by
// it, so afterwards their volumes can be compared with those saved in the record.
TEST_F(EnvmixTest, RampsGainsAndMixingMatchTheModel) {
    struct Case {
        std::string name;
        std::uint8_t flags;
        Params p;
        int range;
    };
    const std::vector<Case> cases = {
        {"volume equal to target never moves", 0x09, {0x4000, 0x2000, 0x4000, 0x2000, 0x18000, 0x8000, 0x5000, 0x3000}, 20000},
        {"rising rate stops at the target", 0x09, {0x1000, 0x1000, 0x1800, 0x7000, 0x14000, 0x11000, 0x7FFF, 0x4000}, 20000},
        {"falling rate stops at the target", 0x09, {0x7000, 0x6000, 0x5000, 0x0800, 0xC000, 0xF000, 0x6000, 0x2000}, 20000},
        {"without flag 0x08", 0x01, {0x3000, 0x5000, 0x6000, 0x1000, 0x12000, 0xE000, 0x7000, 0x7000}, 20000},
        {"full scale saturates", 0x09, {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x10000, 0x10000, 0x7FFF, 0x7FFF}, 32767},
    };
    for (const std::uint16_t shift : {std::uint16_t{0}, std::uint16_t{2}})
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", buffers shifted by " << shift);
        clear_dmem();
        fill(64, c.range);
        // Alternating extremes in all five buffers push even samples past the top of the range and
        // odd ones past the bottom. fill() has already planted random data in RAM, so the new
        // samples must be written there again.
        if (c.name == "full scale saturates") {
            for (std::size_t i = 0; i < 64; ++i) {
                const std::int16_t v = (i & 1) ? -32768 : 32767;
                input[i] = bufs.dry_l[i] = bufs.dry_r[i] = bufs.wet_l[i] = bufs.wet_r[i] = v;
            }
            ram_put_samples(ram, ram_input, input);
            for (std::uint32_t k = 1; k <= 4; ++k) ram_put_samples(ram, ram_input + 0x200 * k, input);
        }
        const bool wet_out = (c.flags & 0x08) != 0;
        ASSERT_EQ(run_task(ram, list(c.flags, c.p, 128, true, shift)), 1u);
        asp_ref::Ramp left{c.p.vol_l, c.p.target_l, c.p.rate_l};
        asp_ref::Ramp right{c.p.vol_r, c.p.target_r, c.p.rate_r};
        asp_ref::envmix(input, 8, left, right, c.p.dry, c.p.wet, bufs, wet_out);
        check(64, shift);
        if (!wet_out) {
            // Both wet sides went through the discard area (it starts as the task record's zeros).
            asp_ref::Ramp l2{c.p.vol_l, c.p.target_l, c.p.rate_l};
            asp_ref::Ramp r2{c.p.vol_r, c.p.target_r, c.p.rate_r};
            std::vector<std::int16_t> discard(8, 0);
            for (std::size_t blk = 0; blk < 8; ++blk) {
                const auto vl = l2.block();
                const auto vr = r2.block();
                for (std::size_t k = 0; k < 8; ++k) {
                    // Both wet sides add into the same eight samples, left before right, and the
                    // sum carries from block to block without being cleared. The order matters
                    // because every step saturates.
                    discard[k] = asp_ref::mix_sample(discard[k], input[8 * blk + k], asp_ref::frac_mul(vl[k], c.p.wet));
                    discard[k] = asp_ref::mix_sample(discard[k], input[8 * blk + k], asp_ref::frac_mul(vr[k], c.p.wet));
                }
            }
            EXPECT_EQ(dmem_samples(0xFE0, 8), discard);
        }
        if (c.name == "volume equal to target never moves") {
            asp_ref::Ramp probe{c.p.vol_l, c.p.target_l, c.p.rate_l};
            EXPECT_EQ(probe.block(), std::vector<std::int16_t>(8, c.p.vol_l));
        }
        if (c.name == "rising rate stops at the target") {
            EXPECT_EQ(left.volume, c.p.target_l);
        }
        if (c.name == "full scale saturates") {
            EXPECT_EQ(bufs.dry_l[0], 32767);
            EXPECT_EQ(bufs.dry_l[1], -32768);
        }
        EXPECT_EQ(ram_s16(ram, ram_state + tarvo::rsp::envmix_record::left_volume), left.volume);
        EXPECT_EQ(ram_s16(ram, ram_state + tarvo::rsp::envmix_record::right_volume), right.volume);
    }
}

// Two tasks of four blocks each must equal one model run of eight blocks. That holds only if
// volumes, targets, rates and the dry and wet amounts all come back from the record.
TEST_F(EnvmixTest, RampStateCarriesToTheNextTaskThroughTheRecord) {
    fill(64, 15000);
    const Params p{0x0400, 0x7000, 0x7800, 0x0200, 0x11800, 0xE800, 0x6000, 0x2800};
    ASSERT_EQ(run_task(ram, list(0x09, p, 64, true)), 1u);
    // A second task continues from the record, whatever the set-volume parameters say.
    const Params other{0x1111, 0x2222, 0x3333, 0x4444, 0x10000, 0x10000, 0x0100, 0x0100};
    // Its buffers are the second halves of the first task's, loaded afresh.
    std::vector<Command> loads;
    for (std::uint32_t k = 0; k < 5; ++k) {
        // A task covers 64 bytes, so the second half of each buffer starts 64 bytes further on in
        // RAM, yet it is loaded to the same DMEM offset as the first half.
        load_into(loads, static_cast<std::uint16_t>(0x100 * k), 64, seg_input + 0x200 * k + 64);
    }
    // Flag 0x01 is left out here, so the mixer resumes from the record and has to ignore the
    // values in other.
    std::vector<Command> second = list(0x08, other, 64, false);
    // The loads go in after the segment command, which they need to resolve their addresses, and
    // before the buffer commands, which they would otherwise undo.
    second.insert(second.begin() + 1, loads.begin(), loads.end());
    const auto first_half = [&](std::uint32_t a) { return dmem_samples(a, 32); };
    // The second task writes to the same DMEM buffers, so the results of the first are copied out
    // before it runs.
    const auto dl = first_half(0x6C0), dr = first_half(0x7C0), wl = first_half(0x8C0), wr = first_half(0x9C0);
    ASSERT_EQ(run_task(ram, second), 1u);

    asp_ref::Ramp left{p.vol_l, p.target_l, p.rate_l};
    asp_ref::Ramp right{p.vol_r, p.target_r, p.rate_r};
    asp_ref::envmix(input, 8, left, right, p.dry, p.wet, bufs, true);
    EXPECT_EQ(dl, std::vector<std::int16_t>(bufs.dry_l.begin(), bufs.dry_l.begin() + 32));
    EXPECT_EQ(dr, std::vector<std::int16_t>(bufs.dry_r.begin(), bufs.dry_r.begin() + 32));
    EXPECT_EQ(wl, std::vector<std::int16_t>(bufs.wet_l.begin(), bufs.wet_l.begin() + 32));
    EXPECT_EQ(wr, std::vector<std::int16_t>(bufs.wet_r.begin(), bufs.wet_r.begin() + 32));
    EXPECT_EQ(dmem_samples(0x6C0, 32), std::vector<std::int16_t>(bufs.dry_l.begin() + 32, bufs.dry_l.end()));
    EXPECT_EQ(dmem_samples(0x9C0, 32), std::vector<std::int16_t>(bufs.wet_r.begin() + 32, bufs.wet_r.end()));
}

// ---------------------------------------------------------------------------------------
// Mix

TEST_F(SignalTest, MixAddsAScaledBufferWithSaturation) {
    struct Case {
        std::string name;
        std::int16_t gain;
        std::uint16_t count;
        int range;
        bool full_scale;
    };
    const std::vector<Case> cases = {
        {"gain 0 only scales the output by K", 0, 64, 30000, false},
        {"count 1 processes 16 samples", 0x5555, 1, 30000, false},
        {"random gain", -0x3456, 96, 30000, false},
        {"two full-scale positives saturate", 0x7FFF, 32, 0, true},
        {"count 0 does nothing", 0x4000, 0, 30000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_dmem();
        auto in = random_samples(rng, 64, c.range);
        auto out = random_samples(rng, 64, c.range);
        if (c.full_scale) in = out = std::vector<std::int16_t>(64, 32767);
        ram_put_samples(ram, ram_input, in);
        ram_put_samples(ram, ram_extra, out);
        std::vector<Command> list = {segment1()};
        load_into(list, 0x000, 128, seg_input);
        load_into(list, 0x100, 128, seg_extra);
        list.push_back(cmd(op_setbuff, 0, 0, halves(0, c.count)));
        list.push_back(cmd(op_mix, 0, static_cast<std::uint16_t>(c.gain), halves(0x000, 0x100)));
        ASSERT_EQ(run_task(ram, list), 1u);
        // Work is done in steps of 32 bytes, or 16 samples: a count of 1 gives 16 and a count of 0
        // gives none.
        const std::size_t n = 16 * ((c.count + 31u) / 32u);
        std::vector<std::int16_t> expect = out;
        for (std::size_t i = 0; i < n; ++i) {
            // Both products are summed with a rounding half before the one shift and clamp, so
            // nothing is rounded twice. With gain 0x4000 an input of 1001 adds 500.5 before
            // rounding. The sum needs 64 bits, since two full-scale products together exceed 32.
            expect[i] = asp_ref::clamp16((std::int64_t{out[i]} * mix_k * 2 + 0x8000 + std::int64_t{in[i]} * c.gain * 2) >> 16);
        }
        // All 64 samples are compared, so those past the count must still hold what was loaded.
        EXPECT_EQ(dmem_samples(0x6C0, 64), expect);
        if (c.full_scale) {
            EXPECT_EQ(expect[0], 32767);
        }
    }
}

// A product of -32768 and -32768, doubled, is 2^31, one more than a signed 32-bit value can hold,
// and here two of them are added. The sum shifts down to 65536 and must clamp to 32767 instead of
// wrapping.
TEST_F(SignalTest, MixWithKAndGainAtMinusOneSaturatesWhereBothProductsAreLargest) {
    MicrocodeData data;
    data.u16(0x00C, 0x8000);  // K = -32768
    std::vector<std::int16_t> in(16, -32768), out(16, -32768);
    // Two samples differ so that the result is not one constant. Sample 3 becomes 32768 - 12345 =
    // 20423 and does not clip, while sample 9 reaches 20000 + 32768 and still does.
    in[3] = 12345;
    out[9] = -20000;
    ram_put_samples(ram, ram_input, in);
    ram_put_samples(ram, ram_extra, out);
    std::vector<Command> list = {segment1()};
    load_into(list, 0x000, 32, seg_input);
    load_into(list, 0x100, 32, seg_extra);
    list.push_back(cmd(op_setbuff, 0, 0, halves(0, 32)));
    list.push_back(cmd(op_mix, 0, 0x8000, halves(0x000, 0x100)));
    ASSERT_EQ(run_task(ram, list, data), 1u);
    std::vector<std::int16_t> expect(16);
    for (int i = 0; i < 16; ++i) {
        expect[i] = asp_ref::clamp16((std::int64_t{out[i]} * -32768 * 2 + 0x8000 + std::int64_t{in[i]} * -32768 * 2) >> 16);
    }
    EXPECT_EQ(expect[0], 32767);
    EXPECT_EQ(dmem_samples(0x6C0, 16), expect);
}

}  // namespace
