#pragma once
// Bulk copy of console-order bytes (cartridge data) into the console RAM image: byte i lands at
// host offset (offset(vram) + i) XOR 3, as the byte-lane rule says. Between the unaligned head
// and tail every whole word is the big-endian word of its four source bytes, so the middle is a
// byte-swapping copy; it runs with a vector byte shuffle where the CPU has one (chosen once, at
// first use) and with a scalar byte swap otherwise.
//
// The caller has checked that [vram, vram + n) lies inside the committed console RAM.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvo {

enum class LaneCopyKind { scalar, ssse3, avx2 };

// Copies with the fastest kind this CPU supports.
void copy_to_lanes(std::uint8_t* rdram, std::uint32_t vram, const std::uint8_t* src, std::size_t n);

// The kinds this CPU can run, slowest first (scalar is always there), and a copy with one of
// them; kinds the CPU lacks are refused with std::invalid_argument. For tests and benchmarks.
std::span<const LaneCopyKind> supported_lane_copy_kinds();
void copy_to_lanes_with(LaneCopyKind kind, std::uint8_t* rdram, std::uint32_t vram, const std::uint8_t* src,
                        std::size_t n);
const char* lane_copy_kind_name(LaneCopyKind kind);

}  // namespace tarvo
