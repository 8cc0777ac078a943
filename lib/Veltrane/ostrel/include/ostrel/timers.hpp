#pragma once
// The console's count register, the OS library's 64-bit time and console timers, all derived
// from one monotonic host clock measured from the layer's start time. Timers run on the
// "Timer Thread" and reach the game as timer messages through the external message queue.

#include <cstdint>

#include "tarvo/platform/clock.hpp"

namespace ostrel {

// The console's CPU count runs at 46,875,000 per second.
inline constexpr std::uint64_t counts_per_second = 46'875'000;

// Offsets of a timer record that this layer writes.
namespace timer_field {
inline constexpr std::uint32_t interval = 0x08;  // 64-bit: counts between expiries, 0 one-shot
inline constexpr std::uint32_t expiry = 0x10;    // 64-bit: absolute count (no time offset)
inline constexpr std::uint32_t queue = 0x18;     // u32
inline constexpr std::uint32_t message = 0x1C;   // u32
}  // namespace timer_field

// Conversions between nanoseconds since the start time and counts.
constexpr std::uint64_t count_from_ns(std::uint64_t ns) { return (ns / 1000u) * 46875u / 1000u; }
constexpr std::uint64_t ns_from_count(std::uint64_t count) { return (count * 1000u / 46875u) * 1000u; }

std::uint32_t osGetCount();                 // low 32 bits of the count now
std::uint64_t osGetTime();                  // count now minus the time offset
void osSetTime(std::uint64_t time);         // time offset = count now - time
// Arms a timer: first expiry after `countdown` counts (or `interval` when countdown is 0),
// then every `interval` counts when interval is non-zero. Returns 0.
std::int32_t osSetTimer(std::uint8_t* rdram, std::uint32_t timer, std::uint64_t countdown, std::uint64_t interval,
                        std::uint32_t queue, std::uint32_t message);
// Disarms a timer armed by osSetTimer (no message is sent for it afterwards). Returns 0.
std::int32_t osStopTimer(std::uint8_t* rdram, std::uint32_t timer);

// Nanoseconds since the start time, and the start time itself (monotonic clock).
std::int64_t time_since_start();
std::uint64_t get_start_time();

// The Timer Thread. It keeps its own copy of every armed timer and never reads or writes
// console RAM, so it may outlive the console RAM image; join_timer_thread stops it and waits
// for it (the runtime calls it before it releases the image).
void start_timer_thread(std::uint8_t* rdram);
void join_timer_thread();

// The layer's clock, which time_since_start reads and the Timer Thread waits on. Tests stop it
// (from then on it moves only by its shifts, and the Timer Thread's waits end by those moves,
// never by real time), shift it (as if that much time had passed, on a running clock too) and
// wait until the Timer Thread has applied every timer action and move so far and sent every
// timer message then due (wait_until_idle).
tarvo::platform::Clock& console_clock();

}  // namespace ostrel
