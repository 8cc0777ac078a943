// Console addresses of the section-0 globals and tables that more than one translated-function
// file reads, under one name each.
#pragma once

#include <cstdint>

namespace tarvoed::addr {

// The game heap: its base, top and limit words, and the start of its pointer records.
inline constexpr std::uint32_t kHeapBase = 0x80021A68u, kHeapTop = 0x80026720u, kLimitBase = 0x80021FC8u;
inline constexpr std::uint32_t kRecordStart = 0x800260DCu;
// The display's width and height words (the frame buffer's size in pixels).
inline constexpr std::uint32_t kDisplayWidth = 0x8001A1B0u, kDisplayHeight = 0x8001A1B4u;
// The C library's CORDIC angle table and character-class table.
inline constexpr std::uint32_t kAngleTable = 0x8001B770u, kCharClass = 0x8001B970u;
// 1.0 in the CORDIC routines' fixed point (60 fraction bits).
inline constexpr std::uint64_t kFixedOne = 0x1000000000000000ull;

}  // namespace tarvoed::addr
