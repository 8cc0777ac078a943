#pragma once
// Plain scalar models of the audio commands, written from their arithmetic, with which the
// tests check the microcode sample for sample. They work on sample arrays, not on DMEM.

#include <cstdint>
#include <vector>

#include "asp_harness.hpp"

namespace asp_ref {

inline std::int16_t clamp16(std::int64_t v) {
    return static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
// Fractional multiply with rounding: (a x b x 2 + 0x8000) >> 16, saturated.
inline std::int16_t frac_mul(std::int64_t a, std::int64_t b) { return clamp16((a * b * 2 + 0x8000) >> 16); }

struct Codebook {
    std::int16_t a[16][8];
    std::int16_t b[16][8];
};

// ADPCM: frames of 9 bytes; x1, x2 the two samples before the first frame (earlier, later).
// residual_factor and readout_factor are the microcode data's factors (elements 5 and 4 of
// the constant vector): acc = e x residual_factor + ..., y = (acc x readout_factor) >> 16, which
// with 2^11 and 2^5 is the decoder's e x 2^11 and shift by 11.
inline std::vector<std::int16_t> adpcm(const std::vector<std::uint8_t>& frames, std::size_t nframes, const Codebook& book,
                                       std::int16_t x1, std::int16_t x2, std::int64_t residual_factor = 2048,
                                       std::int64_t readout_factor = 32) {
    std::vector<std::int16_t> out;
    for (std::size_t f = 0; f < nframes; ++f) {
        const std::uint8_t* fr = &frames[9 * f];
        const int scale = fr[0] >> 4;
        const int p = fr[0] & 15;
        std::int64_t e[16];
        for (int i = 0; i < 16; ++i) {
            const int nib = (i % 2 == 0) ? (fr[1 + i / 2] >> 4) : (fr[1 + i / 2] & 15);
            const int r = nib >= 8 ? nib - 16 : nib;
            e[i] = static_cast<std::int64_t>(r) * (1LL << (scale < 12 ? scale : 12));
        }
        for (int half = 0; half < 2; ++half) {
            const std::int64_t* eh = e + 8 * half;
            std::int16_t y[8];
            for (int i = 0; i < 8; ++i) {
                std::int64_t acc = eh[i] * residual_factor + std::int64_t{book.a[p][i]} * x1 + std::int64_t{book.b[p][i]} * x2;
                for (int k = 0; k < i; ++k) acc += std::int64_t{book.b[p][k]} * eh[i - 1 - k];
                y[i] = clamp16((acc * readout_factor) >> 16);
            }
            for (std::int16_t v : y) out.push_back(v);
            x1 = y[6];
            x2 = y[7];
        }
    }
    return out;
}

// Pole filter over whole blocks of 8; l1, l2 the last two history samples.
inline std::vector<std::int16_t> pole(const std::vector<std::int16_t>& x, std::size_t blocks, std::int16_t gain,
                                      const std::int16_t (&h1)[8], const std::int16_t (&h2)[8], std::int16_t l1,
                                      std::int16_t l2) {
    const std::uint16_t u = static_cast<std::uint16_t>(4 * gain);
    std::int64_t h2s[8];
    for (int i = 0; i < 8; ++i) h2s[i] = (std::int64_t{h2[i]} * u) >> 16;
    std::vector<std::int16_t> out;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::int16_t y[8];
        for (int i = 0; i < 8; ++i) {
            std::int64_t acc = std::int64_t{x[8 * b + i]} * gain + std::int64_t{h1[i]} * l1 + std::int64_t{h2[i]} * l2;
            for (int j = 0; j < i; ++j) acc += h2s[j] * x[8 * b + i - 1 - j];
            y[i] = clamp16(acc >> 14);
        }
        for (std::int16_t v : y) out.push_back(v);
        l1 = y[6];
        l2 = y[7];
    }
    return out;
}

// Resample: window[0..3] are the saved samples, window[4..] the input. Positions advance by
// 2 x pitch per output (16 fraction bits), the scale the synthetic lane multipliers give.
struct ResampleResult {
    std::vector<std::int16_t> out;
    std::uint32_t end_position;  // integer part: window index; low 16 bits: phase
};
inline ResampleResult resample(const std::vector<std::int16_t>& window, std::uint32_t phase, std::uint32_t pitch,
                               std::size_t outputs) {
    ResampleResult r;
    std::uint32_t pos = phase;
    for (std::size_t j = 0; j < outputs; ++j) {
        const std::uint32_t i = pos >> 16;
        const int row = static_cast<int>((pos & 0xFFFF) >> 10);
        std::int16_t p[4];
        for (int k = 0; k < 4; ++k) p[k] = frac_mul(window.at(i + k), asp_test::resample_coef(row, k));
        r.out.push_back(clamp16(std::int64_t{clamp16(p[0] + p[1])} + clamp16(p[2] + p[3])));
        pos += 2 * pitch;
    }
    r.end_position = pos;
    return r;
}

// Envelope ramp of one side (the microcode's rule with the synthetic lane weights k/8).
struct Ramp {
    std::int16_t volume, target;
    std::int32_t rate;
    // The eight volumes of the next block; advances to the next block's start.
    std::vector<std::int16_t> block() {
        const std::int64_t end = std::int64_t{volume} * rate;
        const std::int16_t end_int = clamp16(end >> 16);
        const std::int16_t d_int = clamp16(std::int64_t{end_int} - volume);
        const std::int64_t d = std::int64_t{d_int} * 65536 + (end & 0xFFFF);
        const bool rising = rate >= 0x10000;
        std::vector<std::int16_t> v(8);
        for (int k = 0; k < 8; ++k) {
            std::int16_t x = clamp16(volume + ((d * (k * 0x2000)) >> 32));
            if (rising ? x >= target : x <= target) x = target;
            v[k] = x;
        }
        std::int16_t next = clamp16(std::int64_t{volume} + d_int);
        if (rising ? next >= target : next <= target) next = target;
        volume = next;
        return v;
    }
};

// One envelope-mixer output sample: (out x K x 2 + 0x8000 + in x factor x 2) >> 16, saturated.
inline std::int16_t mix_sample(std::int16_t out, std::int16_t in, std::int16_t factor) {
    return clamp16((std::int64_t{out} * asp_test::mix_k * 2 + 0x8000 + std::int64_t{in} * factor * 2) >> 16);
}

struct EnvmixBuffers {
    std::vector<std::int16_t> dry_l, dry_r, wet_l, wet_r;
};
inline void envmix(const std::vector<std::int16_t>& in, std::size_t blocks, Ramp& left, Ramp& right, std::int16_t dry,
                   std::int16_t wet, EnvmixBuffers& b, bool wet_out) {
    for (std::size_t blk = 0; blk < blocks; ++blk) {
        const auto vl = left.block();
        const auto vr = right.block();
        for (int k = 0; k < 8; ++k) {
            const std::size_t i = 8 * blk + k;
            b.dry_l[i] = mix_sample(b.dry_l[i], in[i], frac_mul(vl[k], dry));
            b.dry_r[i] = mix_sample(b.dry_r[i], in[i], frac_mul(vr[k], dry));
            if (wet_out) {
                b.wet_l[i] = mix_sample(b.wet_l[i], in[i], frac_mul(vl[k], wet));
                b.wet_r[i] = mix_sample(b.wet_r[i], in[i], frac_mul(vr[k], wet));
            }
        }
    }
}

}  // namespace asp_ref
