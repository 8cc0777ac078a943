#pragma once
// Cartridge-image patches in the BPS format, as ROM patch mods carry them ("patch.bps").

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvo::mods {

inline constexpr int bps_ok = 0;
inline constexpr int bps_malformed = 1;
inline constexpr int bps_wrong_source = 2;

// The largest target a patch may declare: four times the largest cartridge, so that a size
// read from a mod's file never sizes an allocation beyond what a cartridge image can need.
inline constexpr std::uint64_t bps_max_target_size = 256ull << 20;

// Applies `patch` to `source`. bps_ok: `out` holds the target. bps_malformed: the magic is
// missing, a number or action runs past the end or past 64 bits, a read or copy lies outside
// the source or the target written so far, the actions do not fill the target exactly, the
// declared target is larger than bps_max_target_size, or the footer is not exactly 12 bytes.
// bps_wrong_source: the declared source size differs from the source's. The checksums are not
// verified. On failure `out` is left unchanged. Memory grows with the bytes actually written,
// never with the declared size alone.
int apply_bps_patch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch,
                    std::vector<std::uint8_t>& out);

// The two copy actions. `offset` is the action kind's running offset, moved by the signed
// delta (bit 0 the sign) and then by `length`; `target` gains `length` bytes, never beyond
// `target_limit`. False, with nothing appended, when the moved offset or the copied range
// leaves the source (or the target written so far) at either end.
bool bps_source_copy(std::span<const std::uint8_t> source, std::uint64_t& offset, std::uint64_t delta,
                     std::uint64_t length, std::vector<std::uint8_t>& target, std::uint64_t target_limit);
// The copy may read bytes it has just written (a run repeating the last bytes).
bool bps_target_copy(std::uint64_t& offset, std::uint64_t delta, std::uint64_t length,
                     std::vector<std::uint8_t>& target, std::uint64_t target_limit);

}  // namespace tarvo::mods
