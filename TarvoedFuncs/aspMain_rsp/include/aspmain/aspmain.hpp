#pragma once
// The game's RSP audio microcode, translated into one native function over the emulated RSP.

#include <cstdint>

// Runs one audio task. DMEM holds the task's microcode data at 0x000-0xF7F and its task record
// at 0xFC0-0xFFF (the runtime's task runner puts them there). Processes the command list that
// the task's data pointer and size name, writing samples and voice state records into console
// RAM through DMA. Returns 1 when the list is done, 3 when a jump through a register reached an
// unknown target (after printing the target and a register dump on standard output).
// ucode_address (the task's microcode text address) is not used.
std::uint32_t aspMain_run(std::uint8_t* rdram, std::uint32_t ucode_address);

namespace tarvo::rsp {

// Where the microcode's code lives in reports: the translated source, as the failure message
// names it.
inline constexpr const char* aspmain_source = "TarvoedFuncs/aspMain_rsp";

// Layout of the 80-byte voice state record of the envelope mixer (only that command reads it).
namespace envmix_record {
inline constexpr std::uint32_t left_volume = 0x00;   // s16: volume where the next block starts
inline constexpr std::uint32_t left_target = 0x02;   // s16
inline constexpr std::uint32_t left_rate = 0x04;     // 32 bits, 16 fraction bits, high half first
inline constexpr std::uint32_t right_volume = 0x08;
inline constexpr std::uint32_t right_target = 0x0A;
inline constexpr std::uint32_t right_rate = 0x0C;
inline constexpr std::uint32_t dry_gain = 0x10;      // s16
inline constexpr std::uint32_t wet_gain = 0x12;      // s16
inline constexpr std::uint32_t reserved = 0x14;      // 12 bytes, written as 0
inline constexpr std::uint32_t left_ramp = 0x20;     // the last block's eight left volumes
inline constexpr std::uint32_t right_ramp = 0x30;    // the last block's eight right volumes
inline constexpr std::uint32_t factors = 0x40;       // last sample's gain factors: dry L, dry R, wet L, wet R, then 0
inline constexpr std::uint32_t size = 0x50;
}  // namespace envmix_record

}  // namespace tarvo::rsp
