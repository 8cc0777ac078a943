// A whole synthetic audio task (several voices: ADPCM, resampling, envelope mixing, pole
// filter, mix, interleave) run twice in a row, checked sample for sample against the scalar
// models with the voices' state carried between chunks and tasks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asp_harness.hpp"
#include "reference.hpp"
#include "synthetic_task.hpp"
#include "tarvo/rsp_registry.hpp"

namespace {

using namespace asp_test;

// Checks the audio microcode at whole-task level, against scalar models and through the runtime's
// own runner. In the first test a VoiceModel per voice holds what must outlive a chunk, and each
// chunk's samples pass through decoding, resampling and envelope mixing into four shared buffers,
// then the pole filter and the final mix. Chunks and tasks must be modelled in the order the
// microcode ran them, since each starts from the state the previous one left. The second test
// passes a marker word from one task to the next through DMEM, then provokes a failed exit.
struct VoiceModel {
    std::vector<std::int16_t> adpcm_history = std::vector<std::int16_t>(16, 0);
    std::vector<std::int16_t> resample_saved = std::vector<std::int16_t>(4, 0);
    std::uint32_t phase = 0;
    asp_ref::Ramp left{}, right{};
};

TEST(AudioTask, SeveralVoicesOverTwoTasksMatchTheModelSampleForSample) {
    ConsoleRam ram;
    clear_dmem();
    const SyntheticTask task(5);
    task.plant_data(ram, 2);

    std::vector<VoiceModel> voices(task.voices.size());
    for (std::size_t v = 0; v < voices.size(); ++v) {
        const VoiceSpec& s = task.voices[v];
        voices[v].left = {s.vol_l, s.target_l, s.rate_l};
        voices[v].right = {s.vol_r, s.target_r, s.rate_r};
    }
    // Indexed by side, not by voice, because the filter runs on the summed wet buffers. Declared
    // outside both loops so that the history carries over chunks and tasks.
    std::int16_t pole_l1[2] = {0, 0}, pole_l2[2] = {0, 0};

    for (std::uint32_t t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        // The microcode finishes all three chunks here; the model then catches up chunk by chunk
        // and compares at out_pos.
        ASSERT_EQ(run_task(ram, task.commands(t)), 1u);
        std::uint32_t out_pos = 0;
        for (std::uint32_t c = 0; c < 3; ++c) {
            const std::size_t n = SyntheticTask::chunk_samples[c];
            asp_ref::EnvmixBuffers b;
            // Every chunk starts from silence, and the voices then add into these buffers one
            // after another.
            b.dry_l = b.dry_r = b.wet_l = b.wet_r = std::vector<std::int16_t>(n, 0);
            for (std::size_t v = 0; v < voices.size(); ++v) {
                VoiceModel& m = voices[v];
                const VoiceSpec& s = task.voices[v];
                asp_ref::Codebook book{};
                for (int p = 0; p < 8; ++p)
                    for (int i = 0; i < 8; ++i) {
                        // Each voice owns 128 entries: 8 predictors of 16, the a row before the b
                        // row. Voice 1, predictor 2 has a at 128 + 32 = 160 and b at 168.
                        book.a[p][i] = task.books[128 * v + 16 * p + i];
                        book.b[p][i] = task.books[128 * v + 16 * p + 8 + i];
                    }
                const auto decoded = asp_ref::adpcm(task.frames(v, t, c), SyntheticTask::frames_per_chunk, book,
                                                    m.adpcm_history[14], m.adpcm_history[15]);
                // Only the last two samples, at 14 and 15, feed the next decode. Taking 16 needs
                // at least one decoded frame.
                m.adpcm_history.assign(decoded.end() - 16, decoded.end());

                std::vector<std::int16_t> window = m.resample_saved;
                window.insert(window.end(), decoded.begin(), decoded.end());
                const auto r = asp_ref::resample(window, m.phase, s.pitch, n);
                // The integer part is the window index where the next output starts. With
                // end_position 0x00104000, i is 16: window[16..19] become the next window's first
                // four samples and the phase restarts at 0x4000.
                const std::size_t i = r.end_position >> 16;
                m.resample_saved.assign(window.begin() + i, window.begin() + i + 4);
                m.phase = r.end_position & 0xFFFF;

                // The ramps are advanced in place by n / 8 blocks, so this must run exactly once
                // per voice and chunk, and n must be a multiple of 8.
                asp_ref::envmix(r.out, n / 8, m.left, m.right, s.dry, s.wet, b, true);
            }
            std::vector<std::int16_t>* wets[2] = {&b.wet_l, &b.wet_r};
            for (int side = 0; side < 2; ++side) {
                *wets[side] = asp_ref::pole(*wets[side], n / 8, SyntheticTask::pole_gain, task.pole_h1, task.pole_h2,
                                            pole_l1[side], pole_l2[side]);
                // Read after the buffer was replaced by the filter's output: the history is
                // filtered samples, the earlier one in l1 and the later one in l2.
                pole_l1[side] = (*wets[side])[n - 2];
                pole_l2[side] = (*wets[side])[n - 1];
            }
            std::vector<std::int16_t> expect;
            for (std::size_t k = 0; k < n; ++k) {
                // Both products are summed before the single rounding and clamp; rounding each
                // product alone could differ by one from the microcode.
                auto mix = [](std::int16_t out, std::int16_t in) {
                    return asp_ref::clamp16((std::int64_t{out} * mix_k * 2 + 0x8000 +
                                             std::int64_t{in} * SyntheticTask::return_gain * 2) >> 16);
                };
                expect.push_back(mix(b.dry_l[k], b.wet_l[k]));
                expect.push_back(mix(b.dry_r[k], b.wet_r[k]));
            }
            const auto got =
                ram_samples(ram, 0x80000000u + SyntheticTask::seg_base + SyntheticTask::output_addr(t) + out_pos, 2 * n);
            ASSERT_EQ(got, expect) << "task " << t << " chunk " << c;
            // The mix carries real signal: loud, but mostly not saturated.
            std::size_t loud = 0, clipped = 0;
            for (std::int16_t x : got) {
                loud += (x > 1000 || x < -1000);
                clipped += (x == 32767 || x == -32768);
            }
            EXPECT_GT(loud, got.size() / 4);
            EXPECT_LT(clipped, got.size() / 4);
            // Each of the n steps gives a left and a right sample of two bytes, hence 4 bytes per
            // step.
            out_pos += 4 * static_cast<std::uint32_t>(n);
        }
    }
}

tarvo::RspUcodeFunc audio_only(const tarvo::OSTask* task) {
    return task->type == tarvo::task_type_audio ? aspMain_run : nullptr;
}

// Through the runtime's own task runner: it fills DMEM, runs the microcode and checks its exit.
TEST(AudioTask, RunsThroughTheRuntimesTaskRunnerWithDmemLeftoversBetweenTasks) {
    ConsoleRam ram;
    // The lookup is shared by the whole process, so the end of the test sets it back to null.
    tarvo::set_rsp_microcode_lookup(audio_only);
    const auto* task = reinterpret_cast<const tarvo::OSTask*>(ram.rdram() + tarvo::rdram_offset(task_addr));
    // First task: a resample that loads its record, whose bytes 0x0C-0x0F the command never
    // writes, into DMEM 0xF90-0xFAF.
    const std::uint32_t record = 0x80100000, record2 = 0x80100100;
    // Segment 1 is set to 0x100000 below, so the command address 0x01000000 means this record and
    // 0x01000100 means record2.
    tarvo::rdram_write_u32(ram, record + 12, 0x13572468u);
    plant_task(ram, {cmd(op_segment, 0, 0, 0x01100000u), cmd(op_setbuff, 0, 0x040, halves(0x100, 16)),
                     cmd(op_resample, 0x00, 0x8000, 0x01000000u)});
    ASSERT_TRUE(ostrel::rsp_run_task(ram, task));
    // Second task: a resample from silence saves a record without loading one; bytes 0x0C-0x0F
    // are what the first task left in DMEM 0xF9C.
    plant_task(ram, {cmd(op_segment, 0, 0, 0x01100000u), cmd(op_setbuff, 0, 0x040, halves(0x100, 16)),
                     cmd(op_resample, 0x01, 0x8000, 0x01000100u)});
    ASSERT_TRUE(ostrel::rsp_run_task(ram, task));
    // The marker can get here only by way of DMEM: loaded by the first task, left alone between
    // tasks and saved by the second.
    EXPECT_EQ(tarvo::rdram_read_u32(ram, record2 + 12), 0x13572468u);

    // An unknown jump target is an unexpected exit for the runner.
    MicrocodeData bad;
    // The dispatch table starts at 0x010 with two bytes per opcode, so this replaces the entry of
    // opcode 0.
    bad.u16(0x010, 0x1000);
    plant_task(ram, {cmd(0, 0, 0, 0)}, bad);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ostrel::rsp_run_task(ram, task));
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The microcode reports the target on stdout, and the runner reports the exit reason on
    // stderr, so both streams are captured.
    EXPECT_NE(out.find("Unhandled jump target 0x1000 in microcode aspMain_run"), std::string::npos);
    EXPECT_NE(err.find("RSP ucode 2 exited unexpectedly. exit_reason: 3"), std::string::npos);
    tarvo::set_rsp_microcode_lookup(nullptr);
}

}  // namespace
