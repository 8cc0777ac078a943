// Console addresses of the frame clock: the timer id, the frame count, the clock and its
// saved value, the measured delta, the clamped step, the cyclic counters and the frame period.
#pragma once

#include <cstdint>

namespace tarvoed::clock {

inline constexpr std::uint32_t kTimerId = 0x800E1BC0u;       // `frame_timer_id`, halfword
inline constexpr std::uint32_t kFrameCount = 0x800E1BBCu;    // `frame_count`
inline constexpr std::uint32_t kGameTime = 0x800E1BC4u;      // `game_time_ms` (`game_clock` elsewhere)
inline constexpr std::uint32_t kFrameDelta = 0x800E1BC8u;    // `frame_delta`
inline constexpr std::uint32_t kResetMark = 0x800E1BCCu;
inline constexpr std::uint32_t kCycleCounters = 0x800E1BD0u; // `frame_cycle_counters`, 15 words
inline constexpr std::uint32_t kCycleCount = 15;
inline constexpr std::uint32_t kFrameStep = 0x800E1C0Cu;     // `frame_step`
inline constexpr std::uint32_t kPauseTime = 0x800E1C10u;     // `pause_time_ms` (`game_clock_saved` elsewhere)
inline constexpr std::uint32_t kFramePeriod = 0x800E1C14u;   // `frame_period` (`physics_step` elsewhere)
inline constexpr std::uint32_t kTvType = 0x80000300u;
inline constexpr std::uint32_t kPeriodNtscBits = 0x3C888889u, kPeriodPalBits = 0x3CA3D70Au;  // 1/60 and 1/50
inline constexpr std::uint32_t kStepMin = 16, kStepMax = 133, kFixedStep = 50;
inline constexpr std::uint32_t kStepFromSource = 4;  // timing mode that takes the step from the demo record

}  // namespace tarvoed::clock
