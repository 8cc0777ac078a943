#include "tarvo/lane_copy.hpp"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarvo/rdram.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARVO_LANE_COPY_X86 1
#endif

namespace tarvo {

namespace {

using WordsFn = detail::LaneWordsFn;

// dst is word aligned; each of `words` words is the byte-swapped word at src (any alignment).
void swap_words_scalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t words) {
    std::size_t w = 0;
    // Two words at a time: reversing eight bytes and swapping the halves back reverses each word.
    for (; w + 2 <= words; w += 2) {
        std::uint64_t x;
        std::memcpy(&x, src + w * 4, 8);
        x = __builtin_bswap64(x);
        x = (x >> 32) | (x << 32);
        std::memcpy(dst + w * 4, &x, 8);
    }
    if (w < words) {
        std::uint32_t x;
        std::memcpy(&x, src + w * 4, 4);
        x = __builtin_bswap32(x);
        std::memcpy(dst + w * 4, &x, 4);
    }
}

#ifdef TARVO_LANE_COPY_X86
[[gnu::target("ssse3")]] void swap_words_ssse3(std::uint8_t* dst, const std::uint8_t* src, std::size_t words) {
    const __m128i mask = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    std::size_t w = 0;
    for (; w + 16 <= words; w += 16) {
        const auto* s = reinterpret_cast<const __m128i*>(src + w * 4);
        auto* d = reinterpret_cast<__m128i*>(dst + w * 4);
        const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1);
        const __m128i c = _mm_loadu_si128(s + 2), e = _mm_loadu_si128(s + 3);
        _mm_storeu_si128(d, _mm_shuffle_epi8(a, mask));
        _mm_storeu_si128(d + 1, _mm_shuffle_epi8(b, mask));
        _mm_storeu_si128(d + 2, _mm_shuffle_epi8(c, mask));
        _mm_storeu_si128(d + 3, _mm_shuffle_epi8(e, mask));
    }
    for (; w + 4 <= words; w += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + w * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + w * 4), _mm_shuffle_epi8(a, mask));
    }
    swap_words_scalar(dst + w * 4, src + w * 4, words - w);
}

[[gnu::target("avx2")]] void swap_words_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t words) {
    const __m256i mask = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                          3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    std::size_t w = 0;
    for (; w + 32 <= words; w += 32) {
        const auto* s = reinterpret_cast<const __m256i*>(src + w * 4);
        auto* d = reinterpret_cast<__m256i*>(dst + w * 4);
        const __m256i a = _mm256_loadu_si256(s), b = _mm256_loadu_si256(s + 1);
        const __m256i c = _mm256_loadu_si256(s + 2), e = _mm256_loadu_si256(s + 3);
        _mm256_storeu_si256(d, _mm256_shuffle_epi8(a, mask));
        _mm256_storeu_si256(d + 1, _mm256_shuffle_epi8(b, mask));
        _mm256_storeu_si256(d + 2, _mm256_shuffle_epi8(c, mask));
        _mm256_storeu_si256(d + 3, _mm256_shuffle_epi8(e, mask));
    }
    for (; w + 8 <= words; w += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + w * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + w * 4), _mm256_shuffle_epi8(a, mask));
    }
    if (w + 4 <= words) {
        const __m128i m = _mm256_castsi256_si128(mask);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + w * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + w * 4), _mm_shuffle_epi8(a, m));
        w += 4;
    }
    swap_words_scalar(dst + w * 4, src + w * 4, words - w);
}
#endif

struct Kinds {
    std::vector<LaneCopyKind> list{LaneCopyKind::scalar};
    WordsFn best = swap_words_scalar;
    Kinds() {
#ifdef TARVO_LANE_COPY_X86
        __builtin_cpu_init();
        if (__builtin_cpu_supports("ssse3")) {
            list.push_back(LaneCopyKind::ssse3);
            best = swap_words_ssse3;
        }
        if (__builtin_cpu_supports("avx2")) {
            list.push_back(LaneCopyKind::avx2);
            best = swap_words_avx2;
        }
#endif
    }
};

const Kinds& kinds() {
    static const Kinds k;
    return k;
}

WordsFn words_fn(LaneCopyKind kind) {
    for (LaneCopyKind k : kinds().list) {
        if (k != kind) continue;
        switch (kind) {
            case LaneCopyKind::scalar: return swap_words_scalar;
#ifdef TARVO_LANE_COPY_X86
            case LaneCopyKind::ssse3: return swap_words_ssse3;
            case LaneCopyKind::avx2: return swap_words_avx2;
#else
            default: break;
#endif
        }
    }
    throw std::invalid_argument(std::string("lane copy kind not supported by this CPU: ") + lane_copy_kind_name(kind));
}

// The first copy's word routine: puts the fastest one in place and copies with it.
void choose_words(std::uint8_t* dst, const std::uint8_t* src, std::size_t words) {
    const WordsFn best = kinds().best;
    detail::g_lane_words.store(best, std::memory_order_relaxed);
    best(dst, src, words);
}

// Head and tail bytes one by one through the lane rule, the whole words between with `fn`.
[[gnu::always_inline]] inline void copy_with(WordsFn fn, std::uint8_t* rdram, std::uint32_t vram,
                                             const std::uint8_t* src, std::size_t n) {
    const std::uint64_t off = rdram_offset(vram);
    std::size_t i = 0;
    for (; i < n && ((off + i) & 3) != 0; ++i) rdram[(off + i) ^ 3] = src[i];
    const std::size_t words = (n - i) / 4;
    if (words != 0) fn(rdram + off + i, src + i, words);
    i += words * 4;
    for (; i < n; ++i) rdram[(off + i) ^ 3] = src[i];
}

}  // namespace

namespace detail {

std::atomic<LaneWordsFn> g_lane_words{choose_words};

void copy_to_lanes_bytewise_ends(std::uint8_t* rdram, std::uint32_t vram, const std::uint8_t* src, std::size_t n) {
    copy_with(g_lane_words.load(std::memory_order_relaxed), rdram, vram, src, n);
}

}  // namespace detail

std::span<const LaneCopyKind> supported_lane_copy_kinds() { return kinds().list; }

void copy_to_lanes_with(LaneCopyKind kind, std::uint8_t* rdram, std::uint32_t vram, const std::uint8_t* src,
                        std::size_t n) {
    copy_with(words_fn(kind), rdram, vram, src, n);
}

const char* lane_copy_kind_name(LaneCopyKind kind) {
    switch (kind) {
        case LaneCopyKind::scalar: return "scalar";
        case LaneCopyKind::ssse3: return "ssse3";
        case LaneCopyKind::avx2: return "avx2";
    }
    return "unknown";
}

}  // namespace tarvo
