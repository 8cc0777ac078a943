#pragma once
// The RSP vector unit as the translated audio microcode uses it: 32 registers of eight
// signed 16-bit elements, a 48-bit accumulator per lane held as three 16-bit slices, the
// VCO/VCC/VCE flags, the element selectors, the multiply and accumulate families with their
// saturating read-outs, adds, logic, compare-and-select, and loads and stores over DMEM.
//
// Host form of a register: 16 bytes with element 0 in the highest host lane, i.e. register
// byte b (b = 0 is the byte a 16-byte load takes from the lowest DMEM address) lies at host
// byte 15 - b. An aligned 16-byte DMEM line is then one load with the four host words
// reversed, because DMEM keeps each word in host order.

#include <emmintrin.h>
#include <tmmintrin.h>

#include <array>
#include <cstdint>

#include "aspmain/dmem.hpp"

namespace tarvo::rsp {

using Vec = __m128i;

// Element selectors of the second operand, numbered as the RSP encodes them.
inline constexpr int sel_whole = 0;
constexpr int sel_pair(int c) { return 2 + c; }  // lanes 2k, 2k+1 see element 2k + c
constexpr int sel_half(int c) { return 4 + c; }  // lanes 4k..4k+3 see element 4k + c
constexpr int sel_elem(int c) { return 8 + c; }  // every lane sees element c

// Accumulator slices that VSAR reads, by the RSP's element numbers.
inline constexpr int acc_high = 8;
inline constexpr int acc_mid = 9;
inline constexpr int acc_low = 10;

struct VectorUnit {
    Vec vr[32];
    Vec acc_hi, acc_md, acc_lo;
    std::uint16_t vco, vcc;
    std::uint8_t vce;
};

namespace detail {

struct SelectTables {
    alignas(16) std::uint8_t bytes[16][16];
};

constexpr SelectTables make_select_tables() {
    SelectTables t{};
    for (int e = 0; e < 16; ++e) {
        for (int lane = 0; lane < 8; ++lane) {
            const int element = 7 - lane;
            int src = element;
            if (e >= 8) src = e - 8;
            else if (e >= 4) src = (element & ~3) | (e - 4);
            else if (e >= 2) src = (element & ~1) | (e - 2);
            const int src_lane = 7 - src;
            t.bytes[e][2 * lane] = static_cast<std::uint8_t>(2 * src_lane);
            t.bytes[e][2 * lane + 1] = static_cast<std::uint8_t>(2 * src_lane + 1);
        }
    }
    return t;
}
inline constexpr SelectTables select_tables = make_select_tables();

[[gnu::always_inline]] inline Vec ones() { return _mm_set1_epi32(-1); }

// -1 in each lane where the unsigned 16-bit sum a + b carried out.
[[gnu::always_inline]] inline Vec carry_out(Vec a, Vec b, Vec sum) {
    return _mm_xor_si128(_mm_cmpeq_epi16(_mm_adds_epu16(a, b), sum), ones());
}

// acc += the 48-bit value (h:m:l), with the carries between the slices.
[[gnu::always_inline]] inline void acc_add(VectorUnit& vu, Vec h, Vec m, Vec l) {
    const Vec lo = _mm_add_epi16(vu.acc_lo, l);
    const Vec c0 = carry_out(vu.acc_lo, l, lo);
    const Vec mt = _mm_add_epi16(vu.acc_md, m);
    Vec c1 = carry_out(vu.acc_md, m, mt);
    const Vec md = _mm_sub_epi16(mt, c0);
    c1 = _mm_or_si128(c1, _mm_and_si128(c0, _mm_cmpeq_epi16(md, _mm_setzero_si128())));
    vu.acc_hi = _mm_sub_epi16(_mm_add_epi16(vu.acc_hi, h), c1);
    vu.acc_md = md;
    vu.acc_lo = lo;
}

// acc += (h:m) << 16: the low slice is unchanged.
[[gnu::always_inline]] inline void acc_add_high(VectorUnit& vu, Vec h, Vec m) {
    const Vec md = _mm_add_epi16(vu.acc_md, m);
    const Vec c1 = carry_out(vu.acc_md, m, md);
    vu.acc_hi = _mm_sub_epi16(_mm_add_epi16(vu.acc_hi, h), c1);
    vu.acc_md = md;
}

// clamp16(acc >> 16): the middle and high slices as one signed 32-bit value, saturated.
[[gnu::always_inline]] inline Vec read_clamp_high(const VectorUnit& vu) {
    return _mm_packs_epi32(_mm_unpacklo_epi16(vu.acc_md, vu.acc_hi), _mm_unpackhi_epi16(vu.acc_md, vu.acc_hi));
}

// The low slice when acc >> 16 fits a signed 16-bit value, else 0xFFFF (positive) or 0.
[[gnu::always_inline]] inline Vec read_clamp_low(const VectorUnit& vu) {
    const Vec fits = _mm_cmpeq_epi16(vu.acc_hi, _mm_srai_epi16(vu.acc_md, 15));
    const Vec sat = _mm_xor_si128(_mm_srai_epi16(vu.acc_hi, 15), ones());
    return _mm_or_si128(_mm_and_si128(fits, vu.acc_lo), _mm_andnot_si128(fits, sat));
}

// High halves of the products signed s x unsigned t and unsigned s x signed t.
[[gnu::always_inline]] inline Vec mulhi_su(Vec s, Vec t_unsigned) {
    return _mm_add_epi16(_mm_mulhi_epi16(s, t_unsigned), _mm_and_si128(_mm_srai_epi16(t_unsigned, 15), s));
}

// Element i of a register in host form sits in 16-bit host lane 7 - i; bit i of an 8-bit
// flag mask belongs to element i.
struct BitReverse {
    std::uint8_t v[256];
};
constexpr BitReverse make_bit_reverse() {
    BitReverse t{};
    for (int m = 0; m < 256; ++m) {
        int r = 0;
        for (int b = 0; b < 8; ++b) r |= ((m >> b) & 1) << (7 - b);
        t.v[m] = static_cast<std::uint8_t>(r);
    }
    return t;
}
inline constexpr BitReverse bit_reverse = make_bit_reverse();

[[gnu::always_inline]] inline std::uint8_t lane_bits(Vec mask) {
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(mask, _mm_setzero_si128()))) & 0xFFu;
    return bit_reverse.v[m];
}
// The same for values held in DMEM's host order (element i in host lane i ^ 1).
[[gnu::always_inline]] inline std::uint8_t lane_bits_dmem_order(Vec mask) {
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(mask, _mm_setzero_si128()))) & 0xFFu;
    return static_cast<std::uint8_t>(((m & 0x55u) << 1) | ((m & 0xAAu) >> 1));
}
[[gnu::always_inline]] inline Vec bits_mask(std::uint8_t bits) {
    const Vec lane_bit = _mm_set_epi16(1, 2, 4, 8, 16, 32, 64, 128);  // host lane 7 .. 0
    return _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(static_cast<std::int16_t>(bits)), lane_bit), lane_bit);
}

}  // namespace detail

// ---------------------------------------------------------------------------------------
// Register values

// Builds a register from its elements 0..7.
inline Vec make_vec(const std::array<std::int16_t, 8>& e) {
    return _mm_set_epi16(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]);
}
inline std::array<std::int16_t, 8> elements(Vec v) {
    alignas(16) std::int16_t host[8];
    _mm_store_si128(reinterpret_cast<Vec*>(host), v);
    std::array<std::int16_t, 8> e{};
    for (int i = 0; i < 8; ++i) e[i] = host[7 - i];
    return e;
}
[[gnu::always_inline]] inline std::int16_t element(Vec v, int i) {
    alignas(16) std::int16_t host[8];
    _mm_store_si128(reinterpret_cast<Vec*>(host), v);
    return host[7 - (i & 7)];
}
[[gnu::always_inline]] inline Vec with_element(Vec v, int i, std::uint16_t value) {
    alignas(16) std::uint16_t host[8];
    _mm_store_si128(reinterpret_cast<Vec*>(host), v);
    host[7 - (i & 7)] = value;
    return _mm_load_si128(reinterpret_cast<const Vec*>(host));
}
[[gnu::always_inline]] inline Vec broadcast(std::uint16_t value) { return _mm_set1_epi16(static_cast<std::int16_t>(value)); }

// The second operand as the element selector e presents it to the lanes.
[[gnu::always_inline]] inline Vec select(Vec t, int e) {
    if (e < 2) return t;
    return _mm_shuffle_epi8(t, _mm_load_si128(reinterpret_cast<const Vec*>(detail::select_tables.bytes[e & 15])));
}

// ---------------------------------------------------------------------------------------
// Multiply and accumulate families. t is the already selected second operand.

// VMULF: acc = s x t x 2 + 0x8000; result clamp16(acc >> 16).
[[gnu::always_inline]] inline Vec vmulf(VectorUnit& vu, Vec s, Vec t) {
    const Vec plo = _mm_mullo_epi16(s, t);
    const Vec phi = _mm_mulhi_epi16(s, t);
    const Vec l = _mm_slli_epi16(plo, 1);
    const Vec m = _mm_or_si128(_mm_slli_epi16(phi, 1), _mm_srli_epi16(plo, 15));
    const Vec h = _mm_srai_epi16(phi, 15);
    const Vec c0 = _mm_srai_epi16(l, 15);  // l + 0x8000 carries when bit 15 of l is set
    vu.acc_lo = _mm_xor_si128(l, _mm_set1_epi16(static_cast<std::int16_t>(0x8000)));
    vu.acc_md = _mm_sub_epi16(m, c0);
    vu.acc_hi = _mm_sub_epi16(h, _mm_and_si128(c0, _mm_cmpeq_epi16(vu.acc_md, _mm_setzero_si128())));
    return detail::read_clamp_high(vu);
}

// VMACF: acc += s x t x 2; result clamp16(acc >> 16).
[[gnu::always_inline]] inline Vec vmacf(VectorUnit& vu, Vec s, Vec t) {
    const Vec plo = _mm_mullo_epi16(s, t);
    const Vec phi = _mm_mulhi_epi16(s, t);
    detail::acc_add(vu, _mm_srai_epi16(phi, 15), _mm_or_si128(_mm_slli_epi16(phi, 1), _mm_srli_epi16(plo, 15)),
                    _mm_slli_epi16(plo, 1));
    return detail::read_clamp_high(vu);
}

// VMUDH: acc = (s x t) << 16; result clamp16(acc >> 16).
[[gnu::always_inline]] inline Vec vmudh(VectorUnit& vu, Vec s, Vec t) {
    vu.acc_lo = _mm_setzero_si128();
    vu.acc_md = _mm_mullo_epi16(s, t);
    vu.acc_hi = _mm_mulhi_epi16(s, t);
    return detail::read_clamp_high(vu);
}

// VMADH: acc += (s x t) << 16; result clamp16(acc >> 16).
[[gnu::always_inline]] inline Vec vmadh(VectorUnit& vu, Vec s, Vec t) {
    detail::acc_add_high(vu, _mm_mulhi_epi16(s, t), _mm_mullo_epi16(s, t));
    return detail::read_clamp_high(vu);
}

// VMUDM: acc = s x t with t unsigned; result clamp16(acc >> 16).
[[gnu::always_inline]] inline Vec vmudm(VectorUnit& vu, Vec s, Vec t) {
    const Vec phi = detail::mulhi_su(s, t);
    vu.acc_lo = _mm_mullo_epi16(s, t);
    vu.acc_md = phi;
    vu.acc_hi = _mm_srai_epi16(phi, 15);
    return detail::read_clamp_high(vu);
}

// VMADM: acc += s x t with t unsigned; result clamp16(acc >> 16).
[[gnu::always_inline]] inline Vec vmadm(VectorUnit& vu, Vec s, Vec t) {
    const Vec phi = detail::mulhi_su(s, t);
    detail::acc_add(vu, _mm_srai_epi16(phi, 15), phi, _mm_mullo_epi16(s, t));
    return detail::read_clamp_high(vu);
}

// VMUDN: acc = s x t with s unsigned; result the low slice, saturated unsigned.
[[gnu::always_inline]] inline Vec vmudn(VectorUnit& vu, Vec s, Vec t) {
    const Vec phi = detail::mulhi_su(t, s);
    vu.acc_lo = _mm_mullo_epi16(s, t);
    vu.acc_md = phi;
    vu.acc_hi = _mm_srai_epi16(phi, 15);
    return detail::read_clamp_low(vu);
}

// VMADN: acc += s x t with s unsigned; result as VMUDN.
[[gnu::always_inline]] inline Vec vmadn(VectorUnit& vu, Vec s, Vec t) {
    const Vec phi = detail::mulhi_su(t, s);
    detail::acc_add(vu, _mm_srai_epi16(phi, 15), phi, _mm_mullo_epi16(s, t));
    return detail::read_clamp_low(vu);
}

// VSAR: one accumulator slice.
[[gnu::always_inline]] inline Vec vsar(const VectorUnit& vu, int slice) {
    switch (slice) {
        case acc_high: return vu.acc_hi;
        case acc_mid: return vu.acc_md;
        case acc_low: return vu.acc_lo;
        default: return _mm_setzero_si128();
    }
}

// Read-outs of multiply sequences whose accumulator is not read again (the next sequence
// starts with a multiply that replaces it), computed without forming the slices.

// The result of VMULF s, t: (s t 2 + 0x8000) >> 16 saturated. SSSE3's rounding high multiply
// gives exactly this except for -32768 x -32768, which it wraps to -32768.
[[gnu::always_inline]] inline Vec vmulf_result(Vec s, Vec t) {
    const Vec min = _mm_set1_epi16(static_cast<std::int16_t>(0x8000));
    const Vec r = _mm_mulhrs_epi16(s, t);
    return _mm_xor_si128(r, _mm_and_si128(_mm_cmpeq_epi16(s, min), _mm_cmpeq_epi16(t, min)));
}

// The result of VMULF a, b then VMACF c, d: (a b 2 + 0x8000 + c d 2) >> 16 saturated, which is
// (a b + c d + 0x4000) >> 15. The paired 32-bit sum wraps only when it is exactly 2^31 (both
// products -32768 x -32768), which then reads -32768 instead of 32767: those lanes are flipped.
// A caller that knows b holds no -32768 (so a b never reaches 2^30) may leave the test out.
template <bool MayWrap = true>
[[gnu::always_inline]] inline Vec vmulf_vmacf_result(Vec a, Vec b, Vec c, Vec d) {
    const Vec round = _mm_set1_epi32(0x4000);
    const Vec lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, c), _mm_unpacklo_epi16(b, d));
    const Vec hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, c), _mm_unpackhi_epi16(b, d));
    const Vec r = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), 15), _mm_srai_epi32(_mm_add_epi32(hi, round), 15));
    if constexpr (!MayWrap) return r;
    const Vec min32 = _mm_set1_epi32(static_cast<std::int32_t>(0x80000000u));
    const Vec wrapped = _mm_packs_epi32(_mm_cmpeq_epi32(lo, min32), _mm_cmpeq_epi32(hi, min32));
    return _mm_xor_si128(r, wrapped);
}

// The result of VMUDN m, f then VMADH h, f where (h:m) is a 32-bit value S per lane held as two
// 32-bit host vectors (host lanes 0-3 and 4-7): clamp16((S x f) >> 16).
[[gnu::always_inline]] inline Vec scaled_readout32(Vec s_lo, Vec s_hi, Vec f) {
    const Vec h = _mm_packs_epi32(_mm_srai_epi32(s_lo, 16), _mm_srai_epi32(s_hi, 16));
    const Vec m = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(s_lo, 16), 16), _mm_srai_epi32(_mm_slli_epi32(s_hi, 16), 16));
    const Vec low_part = detail::mulhi_su(f, m);  // floor(m_unsigned x f / 65536)
    const Vec pl = _mm_mullo_epi16(h, f);
    const Vec ph = _mm_mulhi_epi16(h, f);
    const Vec sign = _mm_srai_epi16(low_part, 15);
    const Vec zl = _mm_add_epi32(_mm_unpacklo_epi16(pl, ph), _mm_unpacklo_epi16(low_part, sign));
    const Vec zh = _mm_add_epi32(_mm_unpackhi_epi16(pl, ph), _mm_unpackhi_epi16(low_part, sign));
    return _mm_packs_epi32(zl, zh);
}

// ---------------------------------------------------------------------------------------
// Lane-wise arithmetic, logic and selects

[[gnu::always_inline]] inline Vec vadd(VectorUnit&, Vec s, Vec t) { return _mm_adds_epi16(s, t); }
[[gnu::always_inline]] inline Vec vsub(VectorUnit&, Vec s, Vec t) { return _mm_subs_epi16(s, t); }
[[gnu::always_inline]] inline Vec vand(VectorUnit& vu, Vec s, Vec t) { return vu.acc_lo = _mm_and_si128(s, t); }
[[gnu::always_inline]] inline Vec vor(VectorUnit& vu, Vec s, Vec t) { return vu.acc_lo = _mm_or_si128(s, t); }
[[gnu::always_inline]] inline Vec vxor(VectorUnit& vu, Vec s, Vec t) { return vu.acc_lo = _mm_xor_si128(s, t); }

namespace detail {
// Lanes where VCO marks "not equal" and "carry" both.
[[gnu::always_inline]] inline Vec vco_ne_and_carry(const VectorUnit& vu) {
    if (vu.vco == 0) return _mm_setzero_si128();
    return bits_mask(static_cast<std::uint8_t>((vu.vco >> 8) & vu.vco));
}
}  // namespace detail

// Where a vector's elements sit in the host lanes: the register form, or DMEM's own host order
// (element i in host lane i ^ 1), in which lane-wise work on whole DMEM lines needs no
// reordering. Only the flags depend on it.
enum class LaneOrder { reg, dmem };

// VLT: per lane the lesser (s < t, or equal with VCO's not-equal and carry); VCC records the
// choice, VCO and VCE are cleared.
template <LaneOrder Order = LaneOrder::reg>
[[gnu::always_inline]] inline Vec vlt(VectorUnit& vu, Vec s, Vec t) {
    const Vec cond =
        _mm_or_si128(_mm_cmplt_epi16(s, t), _mm_and_si128(_mm_cmpeq_epi16(s, t), detail::vco_ne_and_carry(vu)));
    vu.vcc = Order == LaneOrder::reg ? detail::lane_bits(cond) : detail::lane_bits_dmem_order(cond);
    vu.vco = 0;
    vu.vce = 0;
    return vu.acc_lo = _mm_or_si128(_mm_and_si128(cond, s), _mm_andnot_si128(cond, t));
}

// VGE: per lane the greater or equal (equal unless VCO marks not-equal and carry).
template <LaneOrder Order = LaneOrder::reg>
[[gnu::always_inline]] inline Vec vge(VectorUnit& vu, Vec s, Vec t) {
    const Vec cond = _mm_or_si128(_mm_cmpgt_epi16(s, t),
                                  _mm_andnot_si128(detail::vco_ne_and_carry(vu), _mm_cmpeq_epi16(s, t)));
    vu.vcc = Order == LaneOrder::reg ? detail::lane_bits(cond) : detail::lane_bits_dmem_order(cond);
    vu.vco = 0;
    vu.vce = 0;
    return vu.acc_lo = _mm_or_si128(_mm_and_si128(cond, s), _mm_andnot_si128(cond, t));
}

// VMRG: s where VCC's compare bit is set, else t.
[[gnu::always_inline]] inline Vec vmrg(VectorUnit& vu, Vec s, Vec t) {
    const Vec cond = detail::bits_mask(static_cast<std::uint8_t>(vu.vcc));
    return vu.acc_lo = _mm_or_si128(_mm_and_si128(cond, s), _mm_andnot_si128(cond, t));
}

// MTC2 / MFC2: one element to or from a scalar register.
[[gnu::always_inline]] inline void mtc2(Vec& reg, int element_index, std::uint32_t value) {
    reg = with_element(reg, element_index, static_cast<std::uint16_t>(value));
}
[[gnu::always_inline]] inline std::uint32_t mfc2(Vec reg, int element_index) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(element(reg, element_index)));
}

// ---------------------------------------------------------------------------------------
// Loads and stores between registers and DMEM. e is the starting byte in the register.

namespace detail {
[[gnu::always_inline]] inline Vec reverse_words(Vec v) { return _mm_shuffle_epi32(v, 0x1B); }
[[gnu::always_inline]] inline void reg_to_bytes(Vec v, std::uint8_t (&b)[16]) {
    alignas(16) std::uint8_t host[16];
    _mm_store_si128(reinterpret_cast<Vec*>(host), v);
    for (int i = 0; i < 16; ++i) b[i] = host[15 - i];
}
[[gnu::always_inline]] inline Vec bytes_to_reg(const std::uint8_t (&b)[16]) {
    alignas(16) std::uint8_t host[16];
    for (int i = 0; i < 16; ++i) host[15 - i] = b[i];
    return _mm_load_si128(reinterpret_cast<const Vec*>(host));
}
}  // namespace detail

// LQV: from a to the end of its 16-byte line into register bytes e onward; the register's
// other bytes keep their contents.
[[gnu::always_inline]] inline void lqv(Vec& reg, const std::uint8_t* dmem, std::uint32_t a, int e = 0) {
    if ((a & 15u) == 0 && e == 0) {
        reg = detail::reverse_words(_mm_loadu_si128(reinterpret_cast<const Vec*>(dmem + (a & dmem_mask))));
        return;
    }
    std::uint8_t b[16];
    detail::reg_to_bytes(reg, b);
    const int n = 16 - static_cast<int>(a & 15u);
    for (int k = 0; k < n && e + k < 16; ++k) b[e + k] = dmem_u8(dmem, a + static_cast<std::uint32_t>(k));
    reg = detail::bytes_to_reg(b);
}

// SQV: register bytes e onward to a, up to the end of its 16-byte line.
[[gnu::always_inline]] inline void sqv(Vec reg, std::uint8_t* dmem, std::uint32_t a, int e = 0) {
    if ((a & 15u) == 0 && e == 0) {
        _mm_storeu_si128(reinterpret_cast<Vec*>(dmem + (a & dmem_mask)), detail::reverse_words(reg));
        return;
    }
    std::uint8_t b[16];
    detail::reg_to_bytes(reg, b);
    const int n = 16 - static_cast<int>(a & 15u);
    for (int k = 0; k < n; ++k) dmem_w8(dmem, a + static_cast<std::uint32_t>(k), b[(e + k) & 15]);
}

// LDV: the 8 bytes a..a+7 into register bytes e..e+7 (e is 0 or 8), at any alignment.
[[gnu::always_inline]] inline void ldv(Vec& reg, const std::uint8_t* dmem, std::uint32_t a, int e = 0) {
    const std::uint32_t m = a & dmem_mask;
    if ((m & 3u) == 0 && m <= dmem_size - 8 && (e == 0 || e == 8)) {
        const Vec q = _mm_loadl_epi64(reinterpret_cast<const Vec*>(dmem + m));
        const Vec sw = _mm_shuffle_epi32(q, _MM_SHUFFLE(0, 1, 0, 1));
        if (e == 0) {
            reg = _mm_unpacklo_epi64(reg, sw);
        } else {
            reg = _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(reg), _mm_castsi128_pd(sw)));
        }
        return;
    }
    std::uint8_t b[16];
    detail::reg_to_bytes(reg, b);
    for (int k = 0; k < 8 && e + k < 16; ++k) b[e + k] = dmem_u8(dmem, a + static_cast<std::uint32_t>(k));
    reg = detail::bytes_to_reg(b);
}

// SDV: register bytes e..e+7 to the 8 bytes a..a+7, at any alignment.
[[gnu::always_inline]] inline void sdv(Vec reg, std::uint8_t* dmem, std::uint32_t a, int e = 0) {
    const std::uint32_t m = a & dmem_mask;
    if ((m & 3u) == 0 && m <= dmem_size - 8 && (e == 0 || e == 8)) {
        const Vec q = e == 0 ? _mm_shuffle_epi32(reg, _MM_SHUFFLE(0, 0, 2, 3)) : _mm_shuffle_epi32(reg, _MM_SHUFFLE(0, 0, 0, 1));
        _mm_storel_epi64(reinterpret_cast<Vec*>(dmem + m), q);
        return;
    }
    std::uint8_t b[16];
    detail::reg_to_bytes(reg, b);
    for (int k = 0; k < 8; ++k) dmem_w8(dmem, a + static_cast<std::uint32_t>(k), b[(e + k) & 15]);
}

// All 16 bytes at a, at any alignment (two double loads).
[[gnu::always_inline]] inline Vec load16(const std::uint8_t* dmem, std::uint32_t a) {
    const std::uint32_t m = a & dmem_mask;
    if ((m & 3u) == 0 && m <= dmem_size - 16) {
        return detail::reverse_words(_mm_loadu_si128(reinterpret_cast<const Vec*>(dmem + m)));
    }
    Vec reg = _mm_setzero_si128();
    ldv(reg, dmem, a, 0);
    ldv(reg, dmem, a + 8, 8);
    return reg;
}

// All 16 bytes to a, at any alignment (two double stores).
[[gnu::always_inline]] inline void store16(Vec reg, std::uint8_t* dmem, std::uint32_t a) {
    const std::uint32_t m = a & dmem_mask;
    if ((m & 3u) == 0 && m <= dmem_size - 16) {
        _mm_storeu_si128(reinterpret_cast<Vec*>(dmem + m), detail::reverse_words(reg));
        return;
    }
    sdv(reg, dmem, a, 0);
    sdv(reg, dmem, a + 8, 8);
}

}  // namespace tarvo::rsp
