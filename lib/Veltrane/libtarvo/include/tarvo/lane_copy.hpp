#pragma once
// Bulk copy of console-order bytes (cartridge data) into the console RAM image: byte i lands at
// host offset (offset(vram) + i) XOR 3, as the byte-lane rule says. Between the unaligned head
// and tail every whole word is the big-endian word of its four source bytes, so the middle is a
// byte-swapping copy; it runs with a vector byte shuffle where the CPU has one (chosen once, at
// first use) and with a scalar byte swap otherwise.
//
// The caller has checked that [vram, vram + n) lies inside the committed console RAM.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "tarvo/rdram.hpp"

namespace tarvo {

enum class LaneCopyKind { scalar, ssse3, avx2 };

namespace detail {
// Writes `words` words at dst (word aligned), each the big-endian word of four bytes at src:
// the fastest routine this CPU runs (the first call chooses it).
using LaneWordsFn = void (*)(std::uint8_t* dst, const std::uint8_t* src, std::size_t words);
extern std::atomic<LaneWordsFn> g_lane_words;
// A copy with a head or a tail of single bytes.
void copy_to_lanes_bytewise_ends(std::uint8_t* rdram, std::uint32_t vram, const std::uint8_t* src, std::size_t n);

// The same as the word routine for a few words, in place with the base instruction set: SSE2
// swaps the bytes of each halfword with shifts and then the halfwords of each word.
[[gnu::always_inline]] inline void swap_few_words(std::uint8_t* dst, const std::uint8_t* src, std::size_t words) {
    std::size_t w = 0;
#ifdef __SSE2__
#pragma GCC unroll 4  // at most four blocks up to the short limit: no loop branch
    for (; w + 4 <= words; w += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + w * 4));
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + w * 4), x);
    }
#endif
    for (; w < words; ++w) {
        std::uint32_t x;
        std::memcpy(&x, src + w * 4, 4);
        x = __builtin_bswap32(x);
        std::memcpy(dst + w * 4, &x, 4);
    }
}
// Up to this many bytes a whole-word copy runs in place: below it the routine's call and the
// vector unit's set-up cost more than the copy.
inline constexpr std::size_t few_words_bytes = 64;
}  // namespace detail

// Copies with the fastest kind this CPU supports. Inline, since at 64 bytes a call costs as much
// as the copy: short whole-word copies (most of the game's reads) run in place, longer ones go
// straight to the word routine.
inline void copy_to_lanes(std::uint8_t* rdram, std::uint32_t vram, const std::uint8_t* src, std::size_t n) {
    const std::uint64_t off = rdram_offset(vram);
    if (((off | n) & 3) != 0) detail::copy_to_lanes_bytewise_ends(rdram, vram, src, n);
    else if (n <= detail::few_words_bytes) detail::swap_few_words(rdram + off, src, n / 4);
    else detail::g_lane_words.load(std::memory_order_relaxed)(rdram + off, src, n / 4);
}

// The kinds this CPU can run, slowest first (scalar is always there), and a copy with one of
// them; kinds the CPU lacks are refused with std::invalid_argument. For tests and benchmarks.
std::span<const LaneCopyKind> supported_lane_copy_kinds();
void copy_to_lanes_with(LaneCopyKind kind, std::uint8_t* rdram, std::uint32_t vram, const std::uint8_t* src,
                        std::size_t n);
const char* lane_copy_kind_name(LaneCopyKind kind);

}  // namespace tarvo
