#pragma once
// A representative synthetic audio task, shaped like the game's audio frames: several voices,
// each decoded from ADPCM, resampled and placed into the dry and wet stereo mix by the
// envelope mixer; the wet pair is pole-filtered and mixed back into the dry pair; the result
// is interleaved and saved. Output comes in chunks (176, 176 and 192 samples: just over 1/60 s
// at 32 kHz). Per-voice state records carry between chunks and tasks.

#include <cstdint>
#include <random>
#include <vector>

#include "task_builder.hpp"

namespace asp_test {

struct VoiceSpec {
    std::uint16_t pitch;
    std::int16_t vol_l, vol_r, target_l, target_r;
    std::int32_t rate_l, rate_r;
    std::int16_t dry, wet;
};

class SyntheticTask {
public:
    static constexpr std::uint32_t chunk_samples[3] = {176, 176, 192};
    static constexpr std::uint32_t samples_per_task = 176 + 176 + 192;
    static constexpr std::uint32_t frames_per_chunk = 14;  // covers pitches up to about 1.1
    static constexpr std::uint32_t frame_stride = 128;     // 126 bytes of frames, 8-aligned
    static constexpr std::int16_t pole_gain = 0x2000;
    static constexpr std::int16_t return_gain = 0x5000;

    // Console RAM (physical, through segment 1 at 0x100000).
    static constexpr std::uint32_t seg_base = 0x00100000;
    static constexpr std::uint32_t codebook_off = 0x000000;   // per voice 0x100 (8 predictors)
    static constexpr std::uint32_t pole_book_off = 0x001000;
    static constexpr std::uint32_t state_off = 0x002000;      // per voice 0x100
    static constexpr std::uint32_t pole_state_off = 0x003000; // left, right: 8 bytes each
    static constexpr std::uint32_t adpcm_off = 0x010000;      // per voice 0x8000
    static constexpr std::uint32_t output_off = 0x100000;     // per task 4 x samples bytes

    // DMEM buffer offsets (added to 0x5C0).
    // The ADPCM input shares its bytes with the resampler's output (consumed before it is written).
    static constexpr std::uint16_t buf_adpcm_out = 0x000, buf_res_in = 0x020, buf_res_out = 0x1E0, buf_adpcm_in = 0x1E0;
    static constexpr std::uint16_t buf_dry_l = 0x360, buf_dry_r = 0x4E0, buf_wet_l = 0x660, buf_wet_r = 0x7E0;
    static constexpr std::uint16_t buf_mix_out = 0x000;

    std::vector<VoiceSpec> voices;
    std::vector<std::int16_t> books;  // per voice 8 predictors x 16 coefficients (row A then B)
    std::int16_t pole_h1[8], pole_h2[8];

    explicit SyntheticTask(std::size_t nvoices, std::uint32_t seed = 2024) : rng_(seed) {
        for (std::size_t v = 0; v < nvoices; ++v) {
            VoiceSpec s{};
            s.pitch = static_cast<std::uint16_t>(0x6000 + (rng_() % 0x2C00));
            s.vol_l = static_cast<std::int16_t>(0x1000 + rng_() % 0x4000);
            s.vol_r = static_cast<std::int16_t>(0x1000 + rng_() % 0x4000);
            s.target_l = static_cast<std::int16_t>(0x0800 + rng_() % 0x6000);
            s.target_r = static_cast<std::int16_t>(0x0800 + rng_() % 0x6000);
            s.rate_l = s.target_l >= s.vol_l ? 0x10400 + static_cast<std::int32_t>(rng_() % 0x800)
                                             : 0xF000 + static_cast<std::int32_t>(rng_() % 0x800);
            s.rate_r = s.target_r >= s.vol_r ? 0x10400 + static_cast<std::int32_t>(rng_() % 0x800)
                                             : 0xF000 + static_cast<std::int32_t>(rng_() % 0x800);
            s.dry = static_cast<std::int16_t>(0x4000 + rng_() % 0x3000);
            s.wet = static_cast<std::int16_t>(0x1000 + rng_() % 0x2000);
            voices.push_back(s);
        }
        books.resize(nvoices * 128);
        for (auto& c : books) c = static_cast<std::int16_t>(static_cast<int>(rng_() % 6001) - 3000);
        for (int i = 0; i < 8; ++i) {
            pole_h1[i] = static_cast<std::int16_t>(static_cast<int>(rng_() % 4001) - 2000);
            pole_h2[i] = static_cast<std::int16_t>(static_cast<int>(rng_() % 4001) - 2000);
        }
    }

    // ADPCM frames of voice v, task t, chunk c (9 x frames_per_chunk bytes).
    std::vector<std::uint8_t> frames(std::size_t v, std::uint32_t t, std::uint32_t c) const {
        std::mt19937 g(static_cast<std::uint32_t>(v * 7919 + t * 104729 + c * 31 + 1));
        std::vector<std::uint8_t> f;
        for (std::uint32_t k = 0; k < frames_per_chunk; ++k) {
            f.push_back(static_cast<std::uint8_t>(((g() % 12) << 4) | (g() % 8)));
            for (int b = 0; b < 8; ++b) f.push_back(static_cast<std::uint8_t>(g()));
        }
        return f;
    }
    std::uint32_t frames_addr(std::size_t v, std::uint32_t t, std::uint32_t c) const {
        return adpcm_off + 0x8000 * static_cast<std::uint32_t>(v) + frame_stride * (3 * t + c);
    }
    static std::uint32_t output_addr(std::uint32_t t) { return output_off + 4 * samples_per_task * t; }

    // Writes the codebooks and every task's ADPCM data for `tasks` tasks.
    void plant_data(std::uint8_t* rdram, std::uint32_t tasks) const {
        auto put16 = [&](std::uint32_t phys, std::int16_t v) {
            tarvo::rdram_write_u16(rdram, 0x80000000u + seg_base + phys, static_cast<std::uint16_t>(v));
        };
        for (std::size_t v = 0; v < voices.size(); ++v)
            for (int i = 0; i < 128; ++i) put16(codebook_off + 0x100 * static_cast<std::uint32_t>(v) + 2 * i, books[128 * v + i]);
        for (int i = 0; i < 8; ++i) {
            put16(pole_book_off + 2 * i, pole_h1[i]);
            put16(pole_book_off + 16 + 2 * i, pole_h2[i]);
        }
        for (std::uint32_t t = 0; t < tasks; ++t)
            for (std::size_t v = 0; v < voices.size(); ++v)
                for (std::uint32_t c = 0; c < 3; ++c) {
                    const auto f = frames(v, t, c);
                    tarvo::rdram_copy_in(rdram, 0x80000000u + seg_base + frames_addr(v, t, c), f.data(), f.size());
                }
    }

    // The command list of task t (task 0 starts every voice from silence).
    std::vector<Command> commands(std::uint32_t t) const {
        auto seg = [](std::uint32_t off) { return 0x01000000u | off; };
        std::vector<Command> l;
        l.push_back(cmd(op_segment, 0, 0, 0x01000000u | seg_base));
        std::uint32_t out_pos = 0;
        for (std::uint32_t c = 0; c < 3; ++c) {
            const std::uint16_t n = static_cast<std::uint16_t>(2 * chunk_samples[c]);
            const std::uint8_t init = (t == 0 && c == 0) ? 0x01 : 0x00;
            l.push_back(cmd(op_clear, 0, buf_dry_l, static_cast<std::uint16_t>(4 * 2 * 192)));
            for (std::size_t v = 0; v < voices.size(); ++v) {
                const VoiceSpec& s = voices[v];
                const std::uint32_t state = state_off + 0x100 * static_cast<std::uint32_t>(v);
                l.push_back(cmd(op_codebook, 0, 256, seg(codebook_off + 0x100 * static_cast<std::uint32_t>(v))));
                l.push_back(cmd(op_setbuff, 0, buf_adpcm_in, halves(0, frame_stride)));
                l.push_back(cmd(op_load, 0, 0, seg(frames_addr(v, t, c))));
                l.push_back(cmd(op_setbuff, 0, buf_adpcm_in, halves(buf_adpcm_out, static_cast<std::uint16_t>(32 * frames_per_chunk))));
                l.push_back(cmd(op_adpcm, init, 0, seg(state)));
                l.push_back(cmd(op_setbuff, 0, buf_res_in, halves(buf_res_out, n)));
                l.push_back(cmd(op_resample, init, s.pitch, seg(state + 0x20)));
                l.push_back(cmd(op_setbuff, 0, buf_res_out, halves(buf_dry_l, n)));
                l.push_back(cmd(op_setbuff, 0x08, buf_dry_r, halves(buf_wet_l, buf_wet_r)));
                l.push_back(cmd(op_setvol, 0x06, static_cast<std::uint16_t>(s.vol_l), 0));
                l.push_back(cmd(op_setvol, 0x04, static_cast<std::uint16_t>(s.vol_r), 0));
                l.push_back(cmd(op_setvol, 0x02, static_cast<std::uint16_t>(s.target_l), static_cast<std::uint32_t>(s.rate_l)));
                l.push_back(cmd(op_setvol, 0x00, static_cast<std::uint16_t>(s.target_r), static_cast<std::uint32_t>(s.rate_r)));
                l.push_back(cmd(op_setvol, 0x08, static_cast<std::uint16_t>(s.dry), static_cast<std::uint16_t>(s.wet)));
                l.push_back(cmd(op_envmix, static_cast<std::uint8_t>(init | 0x08), 0, seg(state + 0x40)));
            }
            for (int side = 0; side < 2; ++side) {
                const std::uint16_t wet = side == 0 ? buf_wet_l : buf_wet_r;
                l.push_back(cmd(op_codebook, 0, 32, seg(pole_book_off)));
                l.push_back(cmd(op_setbuff, 0, wet, halves(wet, n)));
                l.push_back(cmd(op_pole, init, static_cast<std::uint16_t>(pole_gain), seg(pole_state_off + 8 * side)));
            }
            l.push_back(cmd(op_setbuff, 0, 0, halves(0, n)));
            l.push_back(cmd(op_mix, 0, static_cast<std::uint16_t>(return_gain), halves(buf_wet_l, buf_dry_l)));
            l.push_back(cmd(op_mix, 0, static_cast<std::uint16_t>(return_gain), halves(buf_wet_r, buf_dry_r)));
            l.push_back(cmd(op_setbuff, 0, 0, halves(buf_mix_out, n)));
            l.push_back(cmd(op_interleave, 0, 0, halves(buf_dry_l, buf_dry_r)));
            l.push_back(cmd(op_setbuff, 0, 0, halves(buf_mix_out, static_cast<std::uint16_t>(2 * n))));
            l.push_back(cmd(op_save, 0, 0, seg(output_addr(t) + out_pos)));
            out_pos += 2u * n;
        }
        return l;
    }

private:
    std::mt19937 rng_;
};

}  // namespace asp_test
