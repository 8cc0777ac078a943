#pragma once
// The RSP data memory as the translated microcode sees it, and its DMA engine.
//
// DMEM is 4096 bytes with each aligned 32-bit word in host byte order (the console RAM
// image's rule): byte a lies at host offset (a & 0xFFF) ^ 3, an even halfword at a ^ 2, a
// word at a multiple of 4 at a. Every byte address wraps at 4 KiB. Wider values are
// assembled most significant byte first, so unaligned accesses work.

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tarvo/rsp_registry.hpp"  // the runtime's DMEM and its size

namespace tarvo::rsp {

inline constexpr std::uint32_t dmem_mask = dmem_size - 1;

// The RSP data memory the microcode runs over: the runtime's (see src/dmem_link.cpp).
std::uint8_t* dmem_base();

namespace detail {
using u16a = std::uint16_t __attribute__((may_alias));
using u32a = std::uint32_t __attribute__((may_alias));
}  // namespace detail

[[gnu::always_inline]] inline std::uint8_t dmem_u8(const std::uint8_t* d, std::uint32_t a) {
    return d[(a & dmem_mask) ^ 3u];
}
[[gnu::always_inline]] inline void dmem_w8(std::uint8_t* d, std::uint32_t a, std::uint8_t v) {
    d[(a & dmem_mask) ^ 3u] = v;
}
[[gnu::always_inline]] inline std::uint16_t dmem_u16(const std::uint8_t* d, std::uint32_t a) {
    if ((a & 1u) == 0) return *reinterpret_cast<const detail::u16a*>(d + ((a & dmem_mask) ^ 2u));
    return static_cast<std::uint16_t>((dmem_u8(d, a) << 8) | dmem_u8(d, a + 1));
}
[[gnu::always_inline]] inline std::int16_t dmem_s16(const std::uint8_t* d, std::uint32_t a) {
    return static_cast<std::int16_t>(dmem_u16(d, a));
}
[[gnu::always_inline]] inline void dmem_w16(std::uint8_t* d, std::uint32_t a, std::uint16_t v) {
    if ((a & 1u) == 0) {
        *reinterpret_cast<detail::u16a*>(d + ((a & dmem_mask) ^ 2u)) = v;
        return;
    }
    dmem_w8(d, a, static_cast<std::uint8_t>(v >> 8));
    dmem_w8(d, a + 1, static_cast<std::uint8_t>(v));
}
[[gnu::always_inline]] inline std::uint32_t dmem_u32(const std::uint8_t* d, std::uint32_t a) {
    if ((a & 3u) == 0) return *reinterpret_cast<const detail::u32a*>(d + (a & dmem_mask));
    return (static_cast<std::uint32_t>(dmem_u16(d, a)) << 16) | dmem_u16(d, a + 2);
}
[[gnu::always_inline]] inline void dmem_w32(std::uint8_t* d, std::uint32_t a, std::uint32_t v) {
    if ((a & 3u) == 0) {
        *reinterpret_cast<detail::u32a*>(d + (a & dmem_mask)) = v;
        return;
    }
    dmem_w16(d, a, static_cast<std::uint16_t>(v >> 16));
    dmem_w16(d, a + 2, static_cast<std::uint16_t>(v));
}

// Console RAM side of a transfer: the address is physical, limited to 24 bits and rounded
// down to 8 bytes; byte p lies at image offset p ^ 3.
inline constexpr std::uint32_t dma_dram_mask = 0xFFFFF8u;

// Copies n bytes (a multiple of 4) between host buffers. Transfers are short (records of 8 to
// 80 bytes, sample buffers of a few hundred), where a plain 16-byte loop beats a general copy's
// start-up.
inline void copy_words(std::uint8_t* dst, const std::uint8_t* src, std::uint64_t n) {
    std::uint64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    }
    for (; i < n; i += 4) {
        std::uint32_t w;
        std::memcpy(&w, src + i, 4);
        std::memcpy(dst + i, &w, 4);
    }
}

// DMA between DMEM and console RAM, performed whole as soon as the length register is
// written. It moves exactly length_reg + 1 bytes (a length register of -1 moves nothing) in
// ascending order, wrapping the DMEM side at 4 KiB. Runs where both sides are word aligned
// are copied as words, which lands every byte where the byte-by-byte rule puts it.
template <bool ToDmem>
inline void dma_transfer(std::uint8_t* dmem, std::uint8_t* rdram, std::uint32_t mem_addr, std::uint32_t dram_addr,
                         std::uint32_t length_reg) {
    const std::int64_t n = static_cast<std::int64_t>(static_cast<std::int32_t>(length_reg)) + 1;
    if (n <= 0) return;
    const std::uint32_t p = dram_addr & dma_dram_mask;
    const std::uint64_t count = static_cast<std::uint64_t>(n);
    std::uint64_t i = 0;
    if ((mem_addr & 3u) == 0) {
        // p is 8-aligned, so both sides stay word aligned for every i that is a multiple of 4.
        while (count - i >= 4) {
            const std::uint32_t a = static_cast<std::uint32_t>(mem_addr + i) & dmem_mask;
            const std::uint64_t run = std::min<std::uint64_t>((count - i) & ~std::uint64_t{3}, dmem_size - a);
            if constexpr (ToDmem) {
                copy_words(dmem + a, rdram + p + i, run);
            } else {
                copy_words(rdram + p + i, dmem + a, run);
            }
            i += run;
        }
    }
    for (; i < count; ++i) {
        const std::uint32_t a = static_cast<std::uint32_t>(mem_addr + i);
        const std::uint64_t host = (p + i) ^ 3u;
        if constexpr (ToDmem) {
            dmem_w8(dmem, a, rdram[host]);
        } else {
            rdram[host] = dmem_u8(dmem, a);
        }
    }
}

inline void dma_read(std::uint8_t* dmem, std::uint8_t* rdram, std::uint32_t mem_addr, std::uint32_t dram_addr,
                     std::uint32_t length_reg) {
    dma_transfer<true>(dmem, rdram, mem_addr, dram_addr, length_reg);
}
inline void dma_write(std::uint8_t* dmem, std::uint8_t* rdram, std::uint32_t mem_addr, std::uint32_t dram_addr,
                      std::uint32_t length_reg) {
    dma_transfer<false>(dmem, rdram, mem_addr, dram_addr, length_reg);
}

}  // namespace tarvo::rsp
