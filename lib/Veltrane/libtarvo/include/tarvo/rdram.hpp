#pragma once
// The console RAM image: how a console address maps into the host reservation and how
// values of each width lie in it. Each aligned 32-bit word is kept in host order, so a
// byte uses address XOR 3, a halfword address XOR 2, a word the address unchanged, and a
// doubleword is two words, high word first.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvo {

inline constexpr std::uint32_t rdram_base_vram = 0x80000000u;
inline constexpr std::size_t rdram_reserved_size = 4ull << 30;   // whole reservation
inline constexpr std::size_t rdram_committed_size = 512ull << 20; // read-write at start

// Host offset of a 32-bit console address: (sign-extended address + 0x80000000) mod 2^64.
// For every 32-bit address this equals the zero-extended 32-bit sum, so the offset always
// lies inside the 4 GiB reservation.
constexpr std::uint64_t rdram_offset(std::uint32_t vram) {
    return static_cast<std::uint32_t>(vram + rdram_base_vram);
}
// Host offset of a 64-bit effective address (a register value plus an offset).
constexpr std::uint64_t rdram_offset64(std::uint64_t vaddr) {
    return vaddr + rdram_base_vram;
}

namespace detail {
using u16a = std::uint16_t __attribute__((may_alias));
using u32a = std::uint32_t __attribute__((may_alias));
using s16a = std::int16_t __attribute__((may_alias));
using s32a = std::int32_t __attribute__((may_alias));
}  // namespace detail

// Raw accessors on the image, by 32-bit console address.
[[gnu::always_inline]] inline std::uint8_t rdram_read_u8(const std::uint8_t* rdram, std::uint32_t a) {
    return rdram[rdram_offset(a ^ 3u)];
}
[[gnu::always_inline]] inline std::uint16_t rdram_read_u16(const std::uint8_t* rdram, std::uint32_t a) {
    return *reinterpret_cast<const detail::u16a*>(rdram + rdram_offset(a ^ 2u));
}
[[gnu::always_inline]] inline std::uint32_t rdram_read_u32(const std::uint8_t* rdram, std::uint32_t a) {
    return *reinterpret_cast<const detail::u32a*>(rdram + rdram_offset(a));
}
[[gnu::always_inline]] inline std::uint64_t rdram_read_u64(const std::uint8_t* rdram, std::uint32_t a) {
    return (static_cast<std::uint64_t>(rdram_read_u32(rdram, a)) << 32) | rdram_read_u32(rdram, a + 4);
}
[[gnu::always_inline]] inline void rdram_write_u8(std::uint8_t* rdram, std::uint32_t a, std::uint8_t v) {
    rdram[rdram_offset(a ^ 3u)] = v;
}
[[gnu::always_inline]] inline void rdram_write_u16(std::uint8_t* rdram, std::uint32_t a, std::uint16_t v) {
    *reinterpret_cast<detail::u16a*>(rdram + rdram_offset(a ^ 2u)) = v;
}
[[gnu::always_inline]] inline void rdram_write_u32(std::uint8_t* rdram, std::uint32_t a, std::uint32_t v) {
    *reinterpret_cast<detail::u32a*>(rdram + rdram_offset(a)) = v;
}
[[gnu::always_inline]] inline void rdram_write_u64(std::uint8_t* rdram, std::uint32_t a, std::uint64_t v) {
    rdram_write_u32(rdram, a, static_cast<std::uint32_t>(v >> 32));
    rdram_write_u32(rdram, a + 4, static_cast<std::uint32_t>(v));
}

// Bulk copies between console-order bytes (cartridge data, files) and the image.
inline void rdram_copy_in(std::uint8_t* rdram, std::uint32_t vram, const std::uint8_t* src, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) rdram_write_u8(rdram, vram + static_cast<std::uint32_t>(i), src[i]);
}
inline void rdram_copy_out(const std::uint8_t* rdram, std::uint32_t vram, std::uint8_t* dst, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = rdram_read_u8(rdram, vram + static_cast<std::uint32_t>(i));
}

}  // namespace tarvo
