// The game's RSP audio microcode as one native function.
//
// Scalar registers are the locals r[0..31] (r0 stays 0), the vector unit is a local too;
// both start at 0 for every task. Branches and direct jumps are native control flow; a jump
// through a register goes through `dispatch`, which knows the thirty targets that the
// microcode reaches that way (command handlers, DMA routine returns, chunk loader returns).
// DMA happens in full when the length register is set.
//
// Register roles: r1 jump register, r5 return target of the command-list loader, r17/r18/r19
// DMA DMEM address / console address / length - 1, r24/r25 the command words w0/w1, r26 the
// console address of the rest of the list, r27 its remaining length, r28 the command pointer
// in DMEM, r29 the bytes left in the current chunk, r31 the DMA routine's link.

#include <bit>
#include <cstdio>
#include <utility>

#include "aspmain/aspmain.hpp"
#include "aspmain/dmem.hpp"
#include "aspmain/vector_unit.hpp"

namespace tarvo::rsp {
namespace {

// DMEM addresses the command list shares.
constexpr std::uint32_t k_consts = 0x000;         // constant vector of the microcode data
constexpr std::uint32_t k_dispatch = 0x010;       // handler target of opcode n at 0x010 + 2n
constexpr std::uint32_t k_adpcm_table = 0x030;    // nibble masks (elements 0-3), multipliers lifting each nibble to the top (4-7)
constexpr std::uint32_t k_resample_lanes = 0x040; // position multipliers of a block's 8 outputs
constexpr std::uint32_t k_resample_step = 0x050;  // element 0: multiplier of the next block's start
constexpr std::uint32_t k_envmix_weights = 0x0B0; // ramp lane weights, 16 fraction bits
constexpr std::uint32_t k_resample_table = 0x0C0; // 64 rows of four coefficients
constexpr std::uint32_t k_segments = 0x320;
constexpr std::uint32_t k_in = 0x360;
constexpr std::uint32_t k_out = 0x362;
constexpr std::uint32_t k_count = 0x364;
constexpr std::uint32_t k_vol_left = 0x366;
constexpr std::uint32_t k_vol_right = 0x368;
constexpr std::uint32_t k_aux1 = 0x36A;
constexpr std::uint32_t k_aux2 = 0x36C;
constexpr std::uint32_t k_aux3 = 0x36E;
constexpr std::uint32_t k_loop = 0x370;           // 32-bit loop address, shares bytes with the left ramp
constexpr std::uint32_t k_target_left = 0x370;
constexpr std::uint32_t k_rate_left = 0x372;
constexpr std::uint32_t k_target_right = 0x376;
constexpr std::uint32_t k_rate_right = 0x378;
constexpr std::uint32_t k_gain_dry = 0x37C;
constexpr std::uint32_t k_gain_wet = 0x37E;
constexpr std::uint32_t k_chunk = 0x380;          // command chunk buffer, 320 bytes
constexpr std::int32_t k_chunk_size = 320;
constexpr std::uint32_t k_codebook = 0x4C0;
constexpr std::uint32_t k_buffers = 0x5C0;        // every buffer offset of a command is added to this
constexpr std::uint32_t k_state = 0xF90;          // voice state area
constexpr std::uint32_t k_resample_addr = 0xFD0;  // the resampler's record address while it runs
constexpr std::uint32_t k_discard = 0xFE0;        // the envelope mixer's wet output without flag 0x08
constexpr std::uint32_t k_data_ptr = 0xFF0;
constexpr std::uint32_t k_data_size = 0xFF4;

[[gnu::always_inline]] inline std::int16_t clamp16(std::int64_t v) {
    return static_cast<std::int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

[[gnu::always_inline]] inline std::uint32_t segmented(const std::uint8_t* dmem, std::uint32_t w1) {
    return dmem_u32(dmem, k_segments + 4u * (w1 >> 24)) + (w1 & 0xFFFFFFu);
}

// Interleaves two broadcast values into the pairs a 32-bit multiply-add takes.
[[gnu::always_inline]] inline Vec pair_of(Vec first, Vec second) { return _mm_unpacklo_epi16(first, second); }

// Byte-shuffle masks that give [x_j, x_k] pairs of a register's elements, for the paired
// products of the recurrence (element i sits in host lane 7 - i).
struct PairMasks {
    alignas(16) std::uint8_t m[3][16];
};
constexpr PairMasks make_pair_masks() {
    PairMasks p{};
    const int firsts[3] = {1, 3, 5};
    for (int q = 0; q < 3; ++q) {
        const int lane_a = 7 - firsts[q];
        const int lane_b = 7 - (firsts[q] + 1);
        for (int k = 0; k < 4; ++k) {
            p.m[q][4 * k + 0] = static_cast<std::uint8_t>(2 * lane_a);
            p.m[q][4 * k + 1] = static_cast<std::uint8_t>(2 * lane_a + 1);
            p.m[q][4 * k + 2] = static_cast<std::uint8_t>(2 * lane_b);
            p.m[q][4 * k + 3] = static_cast<std::uint8_t>(2 * lane_b + 1);
        }
    }
    return p;
}
inline constexpr PairMasks pair_masks = make_pair_masks();

[[gnu::always_inline]] inline void madd_pair(Vec& lo, Vec& hi, Vec u, Vec v, Vec pair) {
    lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(u, v), pair));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(u, v), pair));
}

// Read-out factor of the recurrence: a broadcast value, or when it is a power of two 2^k the
// shift 16 - k, since (S x 2^k) >> 16 is S >> (16 - k).
struct ReadoutFactor {
    Vec factor;
    __m128i shift;
    bool power_of_two;
};
inline ReadoutFactor readout_factor(std::int16_t f) {
    ReadoutFactor r{broadcast(static_cast<std::uint16_t>(f)), _mm_setzero_si128(), false};
    if (f > 0 && (f & (f - 1)) == 0) {
        r.power_of_two = true;
        r.shift = _mm_cvtsi32_si128(16 - std::countr_zero(static_cast<unsigned>(f)));
    }
    return r;
}

// The second-order recurrence of the ADPCM decoder and the pole filter over one block of
// eight: a chain of high products into the accumulator,
//   S_i = x_i fx + r1_i b1 + r2_i b2 + sum over m = 1..7 of rs_(i-m) x_(m-1)
// (rs shifted by m lanes with zeros below; fx, b1, b2 broadcast), read out as
// clamp16((S x f) >> 16) (VMUDN of the middle slice and VMADH of the high slice by f). The
// accumulator's middle and high slices hold S modulo 2^32, which is what the paired 32-bit sums
// give.
template <bool PowerOfTwo>
[[gnu::always_inline]] inline Vec recurrence_block(Vec x, Vec fx, Vec r1, Vec b1, Vec r2, Vec b2, Vec rs,
                                                   const ReadoutFactor& f) {
    // The products of this block's own samples first; the two that need the previous block's
    // last samples (b1, b2) join last, so blocks overlap in the pipeline.
    Vec lo = _mm_setzero_si128();
    Vec hi = _mm_setzero_si128();
    madd_pair(lo, hi, x, _mm_srli_si128(rs, 2), pair_of(fx, select(x, sel_elem(0))));
    madd_pair(lo, hi, _mm_srli_si128(rs, 4), _mm_srli_si128(rs, 6),
              _mm_shuffle_epi8(x, _mm_load_si128(reinterpret_cast<const Vec*>(pair_masks.m[0]))));
    madd_pair(lo, hi, _mm_srli_si128(rs, 8), _mm_srli_si128(rs, 10),
              _mm_shuffle_epi8(x, _mm_load_si128(reinterpret_cast<const Vec*>(pair_masks.m[1]))));
    madd_pair(lo, hi, _mm_srli_si128(rs, 12), _mm_srli_si128(rs, 14),
              _mm_shuffle_epi8(x, _mm_load_si128(reinterpret_cast<const Vec*>(pair_masks.m[2]))));
    madd_pair(lo, hi, r1, r2, pair_of(b1, b2));
    if constexpr (PowerOfTwo) return _mm_packs_epi32(_mm_sra_epi32(lo, f.shift), _mm_sra_epi32(hi, f.shift));
    else return scaled_readout32(lo, hi, f.factor);
}

// ---------------------------------------------------------------------------------------
// Buffer commands

void clear_buffer(std::uint8_t* dmem, VectorUnit& vu, std::uint32_t dst, std::uint32_t count) {
    Vec& zero = vu.vr[0];
    zero = vxor(vu, zero, zero);
    for (std::int32_t left = static_cast<std::int32_t>(count); left > 0; left -= 16, dst += 16) {
        sdv(zero, dmem, dst, 0);
        sdv(zero, dmem, dst + 8, 8);
    }
}

void dmem_move(std::uint8_t* dmem, VectorUnit& vu, std::uint32_t src, std::uint32_t dst, std::uint32_t count) {
    Vec& block = vu.vr[1];
    for (std::int32_t left = static_cast<std::int32_t>(count); left > 0; left -= 16, src += 16, dst += 16) {
        block = load16(dmem, src);
        store16(block, dmem, dst);
    }
}

void interleave(std::uint8_t* dmem, VectorUnit& vu, std::uint32_t left, std::uint32_t right, std::uint32_t out,
                std::uint32_t count) {
    Vec& l = vu.vr[1];
    Vec& r = vu.vr[2];
    for (std::int32_t n = static_cast<std::int32_t>(count); n > 0; n -= 16, left += 16, right += 16, out += 32) {
        lqv(l, dmem, left);
        lqv(r, dmem, right);
        // Element 0 sits in the highest host lane, so the high unpack yields L0 R0 .. L3 R3.
        store16(_mm_unpackhi_epi16(r, l), dmem, out);
        store16(_mm_unpacklo_epi16(r, l), dmem, out + 16);
    }
}

// ---------------------------------------------------------------------------------------
// ADPCM decoding: frames of 9 bytes, 16 samples each, second-order prediction per half frame.

// Byte masks that spread residual halfwords 2h (to elements 0-3) and 2h+1 (to elements 4-7).
alignas(16) constexpr std::uint8_t half_spread[2][16] = {
    {2, 3, 2, 3, 2, 3, 2, 3, 0, 1, 0, 1, 0, 1, 0, 1},
    {6, 7, 6, 7, 6, 7, 6, 7, 4, 5, 4, 5, 4, 5, 4, 5},
};
// The same from a frame's bytes in natural order (byte 0 the header): halfword k is bytes
// 1 + 2k (high) and 2 + 2k (low).
alignas(16) constexpr std::uint8_t frame_spread[2][16] = {
    {4, 3, 4, 3, 4, 3, 4, 3, 2, 1, 2, 1, 2, 1, 2, 1},
    {8, 7, 8, 7, 8, 7, 8, 7, 6, 5, 6, 5, 6, 5, 6, 5},
};

void adpcm_decode(std::uint8_t* dmem, VectorUnit& vu, std::uint32_t in, std::uint32_t out, std::uint32_t count) {
    Vec& consts = vu.vr[24];
    Vec& table = vu.vr[25];
    lqv(consts, dmem, k_consts);
    lqv(table, dmem, k_adpcm_table);
    const Vec residual_scale = select(consts, sel_elem(5));
    const ReadoutFactor readout_scale = readout_factor(element(consts, 4));
    const Vec masks = _mm_unpackhi_epi64(table, table);   // elements 0-3 in both halves
    const Vec lifts = _mm_unpacklo_epi64(table, table);   // elements 4-7 in both halves
    Vec& hist = vu.vr[26];
    hist = load16(dmem, out + 16);
    Vec x1 = select(hist, sel_elem(6));
    Vec x2 = select(hist, sel_elem(7));

    const std::uint32_t frames = (count + 31u) >> 5;
    // Frames that neither wrap nor lie under the samples being written are first copied into
    // natural byte order, so that each frame is one 16-byte load; otherwise they are read
    // byte by byte as decoding goes.
    constexpr std::uint32_t max_copied_frames = 128;
    alignas(16) std::uint8_t frame_bytes[9 * max_copied_frames + 32];
    const std::uint32_t in_base = in & ~3u;
    const std::uint32_t in_end = in + 9u * frames;
    const std::uint32_t copy_len = (in_end - in_base + 16u + 15u) & ~15u;
    const std::uint32_t out_end = out + 32u + 32u * frames;
    const bool copied = frames <= max_copied_frames && in_base + copy_len <= dmem_size && out_end <= dmem_size &&
                        !(in < out_end && out + 32u < in_end);
    if (copied) {
        const Vec byte_order = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
        for (std::uint32_t k = 0; k < copy_len; k += 16) {
            const Vec v = _mm_loadu_si128(reinterpret_cast<const Vec*>(dmem + in_base + k));
            _mm_store_si128(reinterpret_cast<Vec*>(frame_bytes + k), _mm_shuffle_epi8(v, byte_order));
        }
    }
    for (std::uint32_t f = 0; f < frames; ++f) {
        const std::uint32_t src = in + 9u * f;
        Vec residual_words;
        const Vec* spread;
        std::uint8_t header;
        if (copied) {
            const std::uint8_t* frame = frame_bytes + (src - in_base);
            header = frame[0];
            residual_words = _mm_loadu_si128(reinterpret_cast<const Vec*>(frame));
            spread = reinterpret_cast<const Vec*>(frame_spread);
        } else {
            header = dmem_u8(dmem, src);
            // The four residual halfwords in host lanes 0-3, built in a scalar register.
            std::uint64_t words = 0;
            for (std::uint32_t k = 0; k < 4; ++k) {
                const std::uint64_t h =
                    (static_cast<std::uint32_t>(dmem_u8(dmem, src + 1 + 2 * k)) << 8) | dmem_u8(dmem, src + 2 + 2 * k);
                words |= h << (16 * k);
            }
            residual_words = _mm_cvtsi64_si128(static_cast<long long>(words));
            spread = reinterpret_cast<const Vec*>(half_spread);
        }
        const int scale = header >> 4;
        const std::uint32_t predictor = header & 15u;
        const __m128i shift = _mm_cvtsi32_si128(12 - (scale < 12 ? scale : 12));
        Vec& row_a = vu.vr[16];
        Vec& row_b = vu.vr[17];
        lqv(row_a, dmem, k_codebook + 32u * predictor);
        lqv(row_b, dmem, k_codebook + 16u + 32u * predictor);
        const Vec a = row_a;
        const Vec b = row_b;
        for (int half = 0; half < 2; ++half) {
            // Elements 0-3 (host lanes 4-7) take the first halfword of the half, 4-7 the second.
            const Vec packed = _mm_shuffle_epi8(residual_words, _mm_load_si128(spread + half));
            // Each nibble lifted to the top of its lane, then shifted down to residual x 2^scale.
            const Vec e = _mm_sra_epi16(_mm_mullo_epi16(_mm_and_si128(packed, masks), lifts), shift);
            // Kept in a local: DMEM stores may alias the register file, and the next half waits on it.
            const Vec y = readout_scale.power_of_two
                              ? recurrence_block<true>(e, residual_scale, a, x1, b, x2, b, readout_scale)
                              : recurrence_block<false>(e, residual_scale, a, x1, b, x2, b, readout_scale);
            store16(y, dmem, out + 32u + 32u * f + 16u * static_cast<std::uint32_t>(half));
            x1 = select(y, sel_elem(6));
            x2 = select(y, sel_elem(7));
            vu.vr[18 + half] = y;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Pole filter: y_i = (x_i g + H1_i l1 + H2_i l2 + sum_j H2s_j x_(i-1-j)) >> 14, saturated.

void pole_filter(std::uint8_t* dmem, VectorUnit& vu, std::uint32_t in, std::uint32_t out, std::uint32_t count,
                 std::uint16_t gain) {
    Vec& h1 = vu.vr[16];
    Vec& h2 = vu.vr[17];
    Vec& h2s = vu.vr[18];
    Vec& hist = vu.vr[19];
    lqv(h1, dmem, k_codebook);
    lqv(h2, dmem, k_codebook + 16);
    // The scaled row: (h x (4g mod 65536 as unsigned)) >> 16, written back to the codebook.
    const Vec g4 = broadcast(static_cast<std::uint16_t>(gain << 2));
    h2s = vmudm(vu, h2, g4);
    sqv(h2s, dmem, k_codebook + 16);

    ldv(hist, dmem, k_state, 0);
    Vec l1 = select(hist, sel_elem(2));
    Vec l2 = select(hist, sel_elem(3));
    const Vec g = broadcast(gain);
    const ReadoutFactor four = readout_factor(4);
    const Vec h1v = h1, h2v = h2, h2sv = h2s;
    Vec x = vu.vr[20];
    Vec y = vu.vr[21];
    for (std::int32_t n = static_cast<std::int32_t>(count); n > 0; n -= 16, in += 16, out += 16) {
        x = load16(dmem, in);
        y = recurrence_block<true>(x, g, h1v, l1, h2v, l2, h2sv, four);
        store16(y, dmem, out);
        l1 = select(y, sel_elem(6));
        l2 = select(y, sel_elem(7));
    }
    vu.vr[20] = x;
    vu.vr[21] = y;
}

// ---------------------------------------------------------------------------------------
// Resampling: 4-tap interpolation at a position that advances by the pitch.

// The resampler's blocks when the window and the output are plain: an even window that does
// not wrap, a word-aligned output that does not wrap, and no overlap between the output and
// what the blocks read (the window and the interpolation table). The window and the table are
// then copied once into natural sample order and each output's four samples and coefficients
// are two 8-byte loads. Same arithmetic as the block loop: per output the four rounding
// fractional products, summed in pairs with saturation. Returns false when it does not apply.
bool resample_gathered(std::uint8_t* dmem, std::uint32_t window, std::uint32_t out, std::uint32_t pos,
                       std::uint32_t pitch, std::uint32_t blocks, const std::uint32_t (&lane_mul)[8],
                       std::uint32_t step_mul) {
    constexpr std::uint32_t max_samples = 1024;
    if (blocks == 0) return true;
    window &= 0xFFFFu;  // buffer addresses are 16-bit
    if ((window & 1u) || (out & 3u)) return false;
    std::uint32_t max_lane = 0;
    for (std::uint32_t m : lane_mul) max_lane = m > max_lane ? m : max_lane;
    const std::uint64_t last = static_cast<std::uint64_t>(pos) +
                               static_cast<std::uint64_t>(pitch) * (static_cast<std::uint64_t>(step_mul) * (blocks - 1) + max_lane);
    if (last > 0xFFFFFFFFull) return false;
    const std::uint32_t samples = static_cast<std::uint32_t>(last >> 16) + 4;
    if (samples > max_samples) return false;
    const std::uint32_t win_end = window + 2u * samples;
    const std::uint32_t out_end = out + 16u * blocks;
    if (win_end + 8u > dmem_size || out_end > dmem_size) return false;
    const bool hits_window = out < win_end && window < out_end;
    const bool hits_table = out < k_resample_table + 512u && k_resample_table < out_end;
    if (hits_window || hits_table) return false;

    // Natural order: win[k] is the sample at window + 2k. DMEM keeps the two halfwords of each
    // host word swapped, so a run of aligned words is a swap of neighbouring lanes; a window at
    // 2 mod 4 starts one sample into its first word.
    alignas(16) std::int16_t nat_store[max_samples + 16];
    std::int16_t* const win = nat_store + 1;
    std::int16_t* dst = (window & 2u) ? win - 1 : win;
    for (std::uint32_t a = window & ~3u; a < win_end; a += 8, dst += 4) {
        const Vec q = _mm_loadl_epi64(reinterpret_cast<const Vec*>(dmem + a));
        _mm_storel_epi64(reinterpret_cast<Vec*>(dst), _mm_shufflelo_epi16(q, _MM_SHUFFLE(2, 3, 0, 1)));
    }
    alignas(16) std::int16_t table[256];
    for (std::uint32_t r = 0; r < 64; ++r) {
        const Vec q = _mm_loadl_epi64(reinterpret_cast<const Vec*>(dmem + k_resample_table + 8u * r));
        _mm_storel_epi64(reinterpret_cast<Vec*>(table + 4 * r), _mm_shufflelo_epi16(q, _MM_SHUFFLE(2, 3, 0, 1)));
    }

    // Output j of a pair lands in DMEM host order: element j at host halfword j ^ 1.
    alignas(16) static constexpr std::uint8_t place[4][16] = {
        {8, 9, 0, 1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
        {0x80, 0x80, 0x80, 0x80, 8, 9, 0, 1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
        {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 8, 9, 0, 1, 0x80, 0x80, 0x80, 0x80},
        {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 8, 9, 0, 1},
    };
    for (std::uint32_t b = 0; b < blocks; ++b, out += 16, pos += pitch * step_mul) {
        Vec y = _mm_setzero_si128();
        for (int q = 0; q < 4; ++q) {
            const std::uint32_t pa = pos + pitch * lane_mul[2 * q];
            const std::uint32_t pb = pos + pitch * lane_mul[2 * q + 1];
            Vec xs = _mm_loadl_epi64(reinterpret_cast<const Vec*>(win + (pa >> 16)));
            xs = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(xs), reinterpret_cast<const double*>(win + (pb >> 16))));
            Vec cs = _mm_loadl_epi64(reinterpret_cast<const Vec*>(table + 4 * ((pa & 0xFFFFu) >> 10)));
            cs = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(cs), reinterpret_cast<const double*>(table + 4 * ((pb & 0xFFFFu) >> 10))));
            const Vec prod = vmulf_result(xs, cs);
            const Vec pairs = _mm_adds_epi16(prod, _mm_shufflehi_epi16(_mm_shufflelo_epi16(prod, 0xB1), 0xB1));
            const Vec sums = _mm_adds_epi16(pairs, _mm_shuffle_epi32(pairs, 0xB1));
            y = _mm_or_si128(y, _mm_shuffle_epi8(sums, _mm_load_si128(reinterpret_cast<const Vec*>(place[q]))));
        }
        _mm_storeu_si128(reinterpret_cast<Vec*>(dmem + out), y);
    }
    return true;
}

void resample(std::uint8_t* dmem, VectorUnit& vu, std::uint32_t flags, std::uint32_t pitch) {
    const std::uint32_t in = dmem_u16(dmem, k_in);
    std::uint32_t out = dmem_u16(dmem, k_out);
    const std::uint32_t count = dmem_u16(dmem, k_count);

    std::uint32_t start = in;
    if (flags & 0x02) {
        store16(load16(dmem, k_state + 0x10), dmem, in - 16);
        start = in - dmem_u16(dmem, k_state + 0x0A);
    }
    const std::uint32_t window = start - 8;  // sample index 0 of the read window
    Vec& saved = vu.vr[20];
    ldv(saved, dmem, k_state, 0);
    sdv(saved, dmem, window, 0);

    Vec& lanes_reg = vu.vr[21];
    lqv(lanes_reg, dmem, k_resample_lanes);
    std::uint32_t lane_mul[8];
    for (int j = 0; j < 8; ++j) lane_mul[j] = static_cast<std::uint16_t>(element(lanes_reg, j));
    const std::uint32_t step_mul = dmem_u16(dmem, k_resample_step);

    std::uint32_t pos = dmem_u16(dmem, k_state + 0x08);  // 16 fraction bits; integer part 0
    const std::uint32_t blocks = (count + 15u) >> 4;
    if (!resample_gathered(dmem, window, out, pos, pitch, blocks, lane_mul, step_mul)) {
        for (std::uint32_t b = 0; b < blocks; ++b, out += 16) {
            alignas(16) std::int16_t y[8];
            for (int q = 0; q < 4; ++q) {
                Vec& xs = vu.vr[22];
                Vec& cs = vu.vr[23];
                for (int k = 0; k < 2; ++k) {
                    const std::uint32_t p = pos + pitch * lane_mul[2 * q + k];
                    ldv(xs, dmem, window + 2u * (p >> 16), 8 * k);
                    ldv(cs, dmem, k_resample_table + 8u * ((p & 0xFFFFu) >> 10), 8 * k);
                }
                const Vec prod = vmulf(vu, xs, cs);
                const Vec pairs = vadd(vu, prod, select(prod, sel_pair(1)));
                const Vec sums = vadd(vu, pairs, select(pairs, sel_half(2)));
                y[2 * q] = element(sums, 0);
                y[2 * q + 1] = element(sums, 4);
            }
            store16(_mm_set_epi16(y[0], y[1], y[2], y[3], y[4], y[5], y[6], y[7]), dmem, out);
            pos += pitch * step_mul;
        }
    } else {
        pos += pitch * step_mul * blocks;
    }

    const std::uint32_t read_addr = window + 2u * (pos >> 16);
    ldv(saved, dmem, read_addr, 0);
    sdv(saved, dmem, k_state, 0);
    dmem_w16(dmem, k_state + 0x08, static_cast<std::uint16_t>(pos));
    const std::uint32_t align = (read_addr - in + 8u) & 15u;
    dmem_w16(dmem, k_state + 0x0A, static_cast<std::uint16_t>(align ? 16u - align : 0u));
    store16(load16(dmem, read_addr + 8u - align), dmem, k_state + 0x10);
}

// ---------------------------------------------------------------------------------------
// Envelope mixer: ramped left/right volumes, dry and wet gains, four outputs.

struct Ramp {
    std::int16_t volume;
    std::int16_t target;
    std::int32_t rate;
};

// The eight volumes of one block and the volume where the next block starts. The block's end
// value is volume x rate (16 fraction bits); d = end - volume, saturated; lane k gets
// volume + (d x w_k) >> 32 with d in 16.16 and w_k the lane weight (16 fraction bits), saturated;
// every lane at or past the target (upwards for a rate of 1.0 or more, downwards below it) is
// held at the target, and so is the next block's start.
template <LaneOrder Order>
[[gnu::always_inline]] inline Vec ramp_block(VectorUnit& vu, Ramp& ramp, Vec weights) {
    const std::int64_t end = static_cast<std::int64_t>(ramp.volume) * ramp.rate;
    const std::int16_t end_int = clamp16(end >> 16);
    const std::int16_t d_int = clamp16(static_cast<std::int64_t>(end_int) - ramp.volume);
    const Vec di = broadcast(static_cast<std::uint16_t>(d_int));
    const Vec df = broadcast(static_cast<std::uint16_t>(end & 0xFFFF));
    // (d_int x w x 65536 + d_frac x w) >> 32 = (d_int x w + floor(d_frac x w / 65536)) >> 16.
    const Vec frac = _mm_mulhi_epu16(df, weights);
    const Vec lo = _mm_mullo_epi16(di, weights);
    const Vec hi = detail::mulhi_su(di, weights);
    const Vec sum_lo = _mm_add_epi16(lo, frac);
    const Vec carry = detail::carry_out(lo, frac, sum_lo);
    const Vec step = _mm_sub_epi16(hi, carry);
    const Vec vols = _mm_adds_epi16(broadcast(static_cast<std::uint16_t>(ramp.volume)), step);
    const Vec target = broadcast(static_cast<std::uint16_t>(ramp.target));
    const bool rising = ramp.rate >= 0x10000;
    const std::int16_t next = clamp16(static_cast<std::int64_t>(ramp.volume) + d_int);
    ramp.volume = rising ? (next < ramp.target ? next : ramp.target) : (next > ramp.target ? next : ramp.target);
    return rising ? vlt<Order>(vu, vols, target) : vge<Order>(vu, vols, target);
}

// The envelope mixer's blocks. In DMEM order the buffers are whole aligned lines read and
// written as they lie (every operation is lane-wise; only the lane weights are reordered).
template <LaneOrder Order>
[[gnu::always_inline]] inline void envelope_blocks(std::uint8_t* dmem, VectorUnit& vu, std::uint32_t blocks,
                                                   std::uint32_t in, const std::uint32_t (&outs)[4], std::uint32_t wet_step,
                                                   Ramp& left, Ramp& right, Vec weights, Vec k_factor, Vec dry_v,
                                                   Vec wet_v, Vec (&factors)[4]) {
    auto load = [&](std::uint32_t a) {
        if constexpr (Order == LaneOrder::dmem) return _mm_loadu_si128(reinterpret_cast<const Vec*>(dmem + a));
        else return load16(dmem, a);
    };
    auto store = [&](Vec v, std::uint32_t a) {
        if constexpr (Order == LaneOrder::dmem) _mm_storeu_si128(reinterpret_cast<Vec*>(dmem + a), v);
        else store16(v, dmem, a);
    };
    Vec vol_l = vu.vr[16];
    Vec vol_r = vu.vr[17];
    Vec f0 = factors[0], f1 = factors[1], f2 = factors[2], f3 = factors[3];
    std::uint32_t dry_l = outs[0], dry_r = outs[1], wet_l = outs[2], wet_r = outs[3];
    for (std::uint32_t b = 0; b < blocks; ++b) {
        vol_l = ramp_block<Order>(vu, left, weights);
        vol_r = ramp_block<Order>(vu, right, weights);
        // Each output's VMULF by K starts a fresh accumulator, so the gain products and the mixes
        // are read out directly. A gain factor is a VMULF result, never -32768, so an output's
        // two products cannot sum to 2^31.
        f0 = vmulf_result(vol_l, dry_v);
        f1 = vmulf_result(vol_r, dry_v);
        f2 = vmulf_result(vol_l, wet_v);
        f3 = vmulf_result(vol_r, wet_v);
        const Vec x = load(in);
        store(vmulf_vmacf_result<false>(load(dry_l), k_factor, x, f0), dry_l);
        store(vmulf_vmacf_result<false>(load(dry_r), k_factor, x, f1), dry_r);
        store(vmulf_vmacf_result<false>(load(wet_l), k_factor, x, f2), wet_l);
        store(vmulf_vmacf_result<false>(load(wet_r), k_factor, x, f3), wet_r);
        in += 16;
        dry_l += 16;
        dry_r += 16;
        wet_l += wet_step;
        wet_r += wet_step;
    }
    vu.vr[16] = vol_l;
    vu.vr[17] = vol_r;
    factors[0] = f0;
    factors[1] = f1;
    factors[2] = f2;
    factors[3] = f3;
}

void envelope_mix(std::uint8_t* dmem, VectorUnit& vu, std::uint32_t flags) {
    namespace rec = envmix_record;
    Ramp left{dmem_s16(dmem, k_state + rec::left_volume), dmem_s16(dmem, k_state + rec::left_target),
              static_cast<std::int32_t>(dmem_u32(dmem, k_state + rec::left_rate))};
    Ramp right{dmem_s16(dmem, k_state + rec::right_volume), dmem_s16(dmem, k_state + rec::right_target),
               static_cast<std::int32_t>(dmem_u32(dmem, k_state + rec::right_rate))};
    const std::uint16_t dry = dmem_u16(dmem, k_state + rec::dry_gain);
    const std::uint16_t wet = dmem_u16(dmem, k_state + rec::wet_gain);

    Vec& consts = vu.vr[24];
    Vec& weights_reg = vu.vr[25];
    lqv(consts, dmem, k_consts);
    lqv(weights_reg, dmem, k_envmix_weights);
    const Vec k_factor = select(consts, sel_elem(6));
    const Vec weights = weights_reg;
    const Vec dry_v = broadcast(dry);
    const Vec wet_v = broadcast(wet);

    std::uint32_t in = dmem_u16(dmem, k_in);
    std::uint32_t outs[4] = {dmem_u16(dmem, k_out), dmem_u16(dmem, k_aux1), dmem_u16(dmem, k_aux2),
                             dmem_u16(dmem, k_aux3)};
    const bool wet_out = (flags & 0x08) != 0;
    if (!wet_out) outs[2] = outs[3] = k_discard;
    const std::uint32_t wet_step = wet_out ? 16u : 0u;

    Vec& vol_l = vu.vr[16];
    Vec& vol_r = vu.vr[17];
    vol_l = broadcast(static_cast<std::uint16_t>(left.volume));
    vol_r = broadcast(static_cast<std::uint16_t>(right.volume));
    Vec factors[4] = {};
    const std::uint32_t count = dmem_u16(dmem, k_count);
    const std::uint32_t blocks = (count + 15u) >> 4;
    // Word-aligned buffers that do not wrap are worked on in DMEM's host order.
    bool plain = true;
    for (std::uint32_t b : {in, outs[0], outs[1], outs[2], outs[3]}) {
        const std::uint32_t span = (b == k_discard && !wet_out) ? 16u : 16u * blocks;
        plain = plain && (b & 3u) == 0 && b + span <= dmem_size;
    }
    if (plain) {
        envelope_blocks<LaneOrder::dmem>(dmem, vu, blocks, in, outs, wet_step, left, right, detail::reverse_words(weights),
                                         k_factor, dry_v, wet_v, factors);
        vol_l = detail::reverse_words(vol_l);
        vol_r = detail::reverse_words(vol_r);
        for (Vec& f : factors) f = detail::reverse_words(f);
    } else {
        envelope_blocks<LaneOrder::reg>(dmem, vu, blocks, in, outs, wet_step, left, right, weights, k_factor, dry_v,
                                        wet_v, factors);
    }

    dmem_w16(dmem, k_state + rec::left_volume, static_cast<std::uint16_t>(left.volume));
    dmem_w16(dmem, k_state + rec::left_target, static_cast<std::uint16_t>(left.target));
    dmem_w32(dmem, k_state + rec::left_rate, static_cast<std::uint32_t>(left.rate));
    dmem_w16(dmem, k_state + rec::right_volume, static_cast<std::uint16_t>(right.volume));
    dmem_w16(dmem, k_state + rec::right_target, static_cast<std::uint16_t>(right.target));
    dmem_w32(dmem, k_state + rec::right_rate, static_cast<std::uint32_t>(right.rate));
    dmem_w16(dmem, k_state + rec::dry_gain, dry);
    dmem_w16(dmem, k_state + rec::wet_gain, wet);
    for (std::uint32_t i = 0; i < 12; i += 4) dmem_w32(dmem, k_state + rec::reserved + i, 0);
    store16(vol_l, dmem, k_state + rec::left_ramp);
    store16(vol_r, dmem, k_state + rec::right_ramp);
    const std::int16_t last[8] = {element(factors[0], 7), element(factors[1], 7), element(factors[2], 7),
                                  element(factors[3], 7), 0, 0, 0, 0};
    store16(_mm_set_epi16(last[0], last[1], last[2], last[3], last[4], last[5], last[6], last[7]), dmem,
            k_state + rec::factors);
}

// Flag 0x01: the record starts from the set-volume parameters.
void envelope_init(std::uint8_t* dmem) {
    namespace rec = envmix_record;
    dmem_w16(dmem, k_state + rec::left_volume, dmem_u16(dmem, k_vol_left));
    dmem_w16(dmem, k_state + rec::left_target, dmem_u16(dmem, k_target_left));
    dmem_w32(dmem, k_state + rec::left_rate, dmem_u32(dmem, k_rate_left));
    dmem_w16(dmem, k_state + rec::right_volume, dmem_u16(dmem, k_vol_right));
    dmem_w16(dmem, k_state + rec::right_target, dmem_u16(dmem, k_target_right));
    dmem_w32(dmem, k_state + rec::right_rate, dmem_u32(dmem, k_rate_right));
    dmem_w16(dmem, k_state + rec::dry_gain, dmem_u16(dmem, k_gain_dry));
    dmem_w16(dmem, k_state + rec::wet_gain, dmem_u16(dmem, k_gain_wet));
}

// ---------------------------------------------------------------------------------------
// Mix: out = out x K + in x gain, fractional, 16 samples per block.

void mix(std::uint8_t* dmem, VectorUnit& vu, std::uint32_t in, std::uint32_t out, std::uint32_t count,
         std::uint16_t gain) {
    Vec& consts = vu.vr[24];
    lqv(consts, dmem, k_consts);
    const Vec k_factor = select(consts, sel_elem(6));
    const Vec g = broadcast(gain);
    // Both products reach 2^30 only with K and the gain at -32768.
    const bool may_wrap = element(k_factor, 0) == -32768 && gain == 0x8000;
    Vec& i0 = vu.vr[16];
    Vec& i1 = vu.vr[17];
    Vec& o0 = vu.vr[18];
    Vec& o1 = vu.vr[19];
    for (std::int32_t n = static_cast<std::int32_t>(count); n > 0; n -= 32, in += 32, out += 32) {
        lqv(i0, dmem, in);
        lqv(i1, dmem, in + 16);
        lqv(o0, dmem, out);
        lqv(o1, dmem, out + 16);
        if (may_wrap) {
            o0 = vmulf_vmacf_result<true>(o0, k_factor, i0, g);
            o1 = vmulf_vmacf_result<true>(o1, k_factor, i1, g);
        } else {
            o0 = vmulf_vmacf_result<false>(o0, k_factor, i0, g);
            o1 = vmulf_vmacf_result<false>(o1, k_factor, i1, g);
        }
        store16(o0, dmem, out);
        store16(o1, dmem, out + 16);
    }
}

void print_unknown_target(std::uint32_t target, int line, const std::uint32_t (&r)[32]) {
    std::printf("Unhandled jump target 0x%04X in microcode aspMain_run, coming from [%s:%d]\n", target, aspmain_source,
                line);
    std::printf(
        "Register dump: r0  = %08X r1  = %08X r2  = %08X r3  = %08X r4  = %08X r5  = %08X r6  = %08X r7  = %08X\n"
        "               r8  = %08X r9  = %08X r10 = %08X r11 = %08X r12 = %08X r13 = %08X r14 = %08X r15 = %08X\n"
        "               r16 = %08X r17 = %08X r18 = %08X r19 = %08X r20 = %08X r21 = %08X r22 = %08X r23 = %08X\n"
        "               r24 = %08X r25 = %08X r26 = %08X r27 = %08X r28 = %08X r29 = %08X r30 = %08X r31 = %08X\n",
        r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15], r[16],
        r[17], r[18], r[19], r[20], r[21], r[22], r[23], r[24], r[25], r[26], r[27], r[28], r[29], r[30], r[31]);
    std::fflush(stdout);
}

}  // namespace
}  // namespace tarvo::rsp

std::uint32_t aspMain_run(std::uint8_t* rdram, std::uint32_t ucode_address) {
    using namespace tarvo::rsp;
    (void)ucode_address;
    std::uint8_t* const dmem = dmem_base();
    std::uint32_t r[32] = {};
    VectorUnit vu{};
    std::uint32_t jump_value = 0;
    int jump_line = 0;

// A jump through a register: remembered with the line it comes from, resolved by `dispatch`.
#define JR(reg)               \
    do {                      \
        jump_value = (reg);   \
        jump_line = __LINE__; \
        goto dispatch;        \
    } while (0)
#define W0 r[24]
#define W1 r[25]
#define FLAGS ((r[24] >> 16) & 0xFFu)

    r[26] = dmem_u32(dmem, k_data_ptr);
    r[27] = dmem_u32(dmem, k_data_size);
    // An empty list has no first command: without this test the loop would run whatever
    // 8 bytes the microcode data left in the chunk buffer.
    if (static_cast<std::int32_t>(r[27]) <= 0) return 1;
    r[5] = 0x10C0;

chunk_load:
    r[28] = k_chunk;
    r[29] = static_cast<std::int32_t>(r[27]) < k_chunk_size ? r[27] : static_cast<std::uint32_t>(k_chunk_size);
    r[17] = k_chunk;
    r[18] = r[26];
    r[19] = r[29] - 1;
    r[31] = 0x1178;
    goto dma_read;

t_1178:  // chunk transfer done: back to the loader's caller
    JR(r[5]);

t_10C0:  // first chunk: segment 0 is console address 0
    dmem_w32(dmem, k_segments, 0);
    goto fetch;

t_1130:  // later chunk
    goto fetch;

fetch:
    W0 = dmem_u32(dmem, r[28]);
    W1 = dmem_u32(dmem, r[28] + 4);
    r[26] += 8;
    r[27] -= 8;
    r[28] += 8;
    r[29] -= 8;
    r[1] = static_cast<std::uint32_t>(static_cast<std::int32_t>(dmem_s16(dmem, k_dispatch + 2u * ((W0 >> 24) & 0x7Fu))));
    JR(r[1]);

t_1118:  // no operation; every command ends here
    if (static_cast<std::int32_t>(r[29]) > 0) goto fetch;
    if (static_cast<std::int32_t>(r[27]) <= 0) return 1;
    r[5] = 0x1130;
    goto chunk_load;

t_11DC:  // clear buffer
    clear_buffer(dmem, vu, (W0 & 0xFFFFu) + k_buffers, W1 & 0xFFFFu);
    goto t_1118;

t_1214:  // load buffer
    r[6] = dmem_u16(dmem, k_count);
    if (r[6] == 0) goto t_1118;
    r[17] = dmem_u16(dmem, k_in);
    r[18] = segmented(dmem, W1);
    r[19] = r[6] - 1;
    r[31] = 0x1240;
    goto dma_read;
t_1240:
    goto t_1118;

t_1254:  // save buffer
    r[6] = dmem_u16(dmem, k_count);
    if (r[6] == 0) goto t_1118;
    r[17] = dmem_u16(dmem, k_out);
    r[18] = segmented(dmem, W1);
    r[19] = r[6] - 1;
    r[31] = 0x1280;
    goto dma_write;
t_1280:
    goto t_1118;

t_1294:  // load codebook
    r[17] = k_codebook;
    r[18] = segmented(dmem, W1);
    r[19] = (W0 & 0xFFFFu) - 1;
    r[31] = 0x12BC;
    goto dma_read;
t_12BC:
    goto t_1118;

t_12D0:  // set segment (the segment number is not masked)
    dmem_w32(dmem, k_segments + 4u * (W1 >> 24), W1 & 0xFFFFFFu);
    goto t_1118;

t_12EC:  // set buffers
    if (FLAGS & 0x08) {
        dmem_w16(dmem, k_aux1, static_cast<std::uint16_t>((W0 & 0xFFFFu) + k_buffers));
        dmem_w16(dmem, k_aux2, static_cast<std::uint16_t>((W1 >> 16) + k_buffers));
        dmem_w16(dmem, k_aux3, static_cast<std::uint16_t>((W1 & 0xFFFFu) + k_buffers));
    } else {
        dmem_w16(dmem, k_in, static_cast<std::uint16_t>((W0 & 0xFFFFu) + k_buffers));
        dmem_w16(dmem, k_out, static_cast<std::uint16_t>((W1 >> 16) + k_buffers));
        dmem_w16(dmem, k_count, static_cast<std::uint16_t>(W1));
    }
    goto t_1118;

t_1328:  // set volume
    if (FLAGS & 0x08) {
        dmem_w16(dmem, k_gain_dry, static_cast<std::uint16_t>(W0));
        dmem_w16(dmem, k_gain_wet, static_cast<std::uint16_t>(W1));
    } else if (FLAGS & 0x04) {
        dmem_w16(dmem, (FLAGS & 0x02) ? k_vol_left : k_vol_right, static_cast<std::uint16_t>(W0));
    } else if (FLAGS & 0x02) {
        dmem_w16(dmem, k_target_left, static_cast<std::uint16_t>(W0));
        dmem_w16(dmem, k_rate_left, static_cast<std::uint16_t>(W1 >> 16));
        dmem_w16(dmem, k_rate_left + 2, static_cast<std::uint16_t>(W1));
    } else {
        dmem_w16(dmem, k_target_right, static_cast<std::uint16_t>(W0));
        dmem_w16(dmem, k_rate_right, static_cast<std::uint16_t>(W1 >> 16));
        dmem_w16(dmem, k_rate_right + 2, static_cast<std::uint16_t>(W1));
    }
    goto t_1118;

t_138C:  // interleave
    r[6] = dmem_u16(dmem, k_count);
    if (r[6] != 0) interleave(dmem, vu, (W1 >> 16) + k_buffers, (W1 & 0xFFFFu) + k_buffers, dmem_u16(dmem, k_out), r[6]);
    goto t_1118;

t_140C:  // DMEM move
    dmem_move(dmem, vu, (W0 & 0xFFFFu) + k_buffers, (W1 >> 16) + k_buffers, W1 & 0xFFFFu);
    goto t_1118;

t_144C:  // set loop
    dmem_w32(dmem, k_loop, segmented(dmem, W1));
    goto t_1118;

t_1470:  // ADPCM decode: history first
    r[17] = dmem_u16(dmem, k_out);
    vu.vr[0] = vxor(vu, vu.vr[0], vu.vr[0]);
    sqv(vu.vr[0], dmem, r[17]);
    sqv(vu.vr[0], dmem, r[17] + 16);
    if (FLAGS & 0x01) goto t_14FC;
    r[18] = (FLAGS & 0x02) ? dmem_u32(dmem, k_loop) : segmented(dmem, W1);
    r[19] = 31;
    r[31] = 0x14FC;
    goto dma_read;
t_14FC:
    r[17] = dmem_u16(dmem, k_out);
    r[6] = dmem_u16(dmem, k_count);
    adpcm_decode(dmem, vu, dmem_u16(dmem, k_in), r[17], r[6]);
    r[17] += 32u * ((r[6] + 31u) >> 5);
    r[18] = segmented(dmem, W1);
    r[19] = 31;
    r[31] = 0x16F8;
    goto dma_write;
t_16F8:
    goto t_1118;

t_170C:  // pole filter
    r[6] = dmem_u16(dmem, k_count);
    if (r[6] == 0) goto t_1118;
    if (FLAGS & 0x01) {
        dmem_w32(dmem, k_state, 0);
        dmem_w32(dmem, k_state + 4, 0);
        goto t_1790;
    }
    r[17] = k_state;
    r[18] = segmented(dmem, W1);
    r[19] = 7;
    r[31] = 0x1790;
    goto dma_read;
t_1790:
    r[6] = dmem_u16(dmem, k_count);
    r[17] = dmem_u16(dmem, k_out);
    pole_filter(dmem, vu, dmem_u16(dmem, k_in), r[17], r[6], static_cast<std::uint16_t>(W0));
    r[17] += 16u * ((r[6] + 15u) >> 4) - 8u;
    r[18] = segmented(dmem, W1);
    r[19] = 7;
    r[31] = 0x1868;
    goto dma_write;
t_1868:
    goto t_1118;

t_187C:  // resample
    dmem_w32(dmem, k_resample_addr, segmented(dmem, W1));
    if (FLAGS & 0x01) {
        dmem_w32(dmem, k_state, 0);
        dmem_w32(dmem, k_state + 4, 0);
        dmem_w16(dmem, k_state + 8, 0);
        goto t_18C8;
    }
    r[17] = k_state;
    r[18] = dmem_u32(dmem, k_resample_addr);
    r[19] = 31;
    r[31] = 0x18C8;
    goto dma_read;
t_18C8:
    resample(dmem, vu, FLAGS, W0 & 0xFFFFu);
    r[17] = k_state;
    r[18] = dmem_u32(dmem, k_resample_addr);
    r[19] = 31;
    r[31] = 0x1B24;
    goto dma_write;
t_1B24:
    goto t_1118;

t_1B38:  // envelope mixer
    if (FLAGS & 0x01) {
        envelope_init(dmem);
        goto t_1B8C;
    }
    r[17] = k_state;
    r[18] = segmented(dmem, W1);
    r[19] = envmix_record::size - 1;
    r[31] = 0x1B8C;
    goto dma_read;
t_1B8C:
    envelope_mix(dmem, vu, FLAGS);
    r[17] = k_state;
    r[18] = segmented(dmem, W1);
    r[19] = envmix_record::size - 1;
    r[31] = 0x1E10;
    goto dma_write;
t_1E10:
    goto t_1118;

t_1E24:  // mix
    r[6] = dmem_u16(dmem, k_count);
    if (r[6] != 0) mix(dmem, vu, (W1 >> 16) + k_buffers, (W1 & 0xFFFFu) + k_buffers, r[6], static_cast<std::uint16_t>(W0));
    goto t_1118;

dma_read:  // console RAM to DMEM, then return through r31
    dma_read(dmem, rdram, r[17], r[18], r[19]);
    JR(r[31]);

dma_write:  // DMEM to console RAM, then return through r31
    dma_write(dmem, rdram, r[17], r[18], r[19]);
    JR(r[31]);

dispatch:
    switch ((jump_value & 0xFFFu) | 0x1000u) {
        case 0x10C0: goto t_10C0;
        case 0x1118: goto t_1118;
        case 0x1130: goto t_1130;
        case 0x1178: goto t_1178;
        case 0x11DC: goto t_11DC;
        case 0x1214: goto t_1214;
        case 0x1240: goto t_1240;
        case 0x1254: goto t_1254;
        case 0x1280: goto t_1280;
        case 0x1294: goto t_1294;
        case 0x12BC: goto t_12BC;
        case 0x12D0: goto t_12D0;
        case 0x12EC: goto t_12EC;
        case 0x1328: goto t_1328;
        case 0x138C: goto t_138C;
        case 0x140C: goto t_140C;
        case 0x144C: goto t_144C;
        case 0x1470: goto t_1470;
        case 0x14FC: goto t_14FC;
        case 0x16F8: goto t_16F8;
        case 0x170C: goto t_170C;
        case 0x1790: goto t_1790;
        case 0x1868: goto t_1868;
        case 0x187C: goto t_187C;
        case 0x18C8: goto t_18C8;
        case 0x1B24: goto t_1B24;
        case 0x1B38: goto t_1B38;
        case 0x1B8C: goto t_1B8C;
        case 0x1E10: goto t_1E10;
        case 0x1E24: goto t_1E24;
        default: break;
    }
    print_unknown_target(jump_value, jump_line, r);
    return 3;

#undef JR
#undef W0
#undef W1
#undef FLAGS
}
