#pragma once
// Process-wide run state shared by the runtime's main loop, the console OS layer's threads
// and the launcher: the exit flag, the game-status word and the exit semaphore.

#include <atomic>
#include <cstdint>
#include <stop_token>

#include <concurrentqueue/blockingconcurrentqueue.h>  // brings LightweightSemaphore and its macros

#include "tarvo/platform/program_waits.hpp"

namespace tarvo {

// Bit 0 set: the main loop ends and the OS layer's service threads wind down. Never cleared.
inline std::atomic<std::uint8_t> exit_flag{0};

// 0 no game requested, 1 start requested, 2 exit requested. Waiters use address waits
// (game_status.wait) and are woken with notify_all.
inline constexpr std::uint32_t game_status_none = 0;
inline constexpr std::uint32_t game_status_start = 1;
inline constexpr std::uint32_t game_status_exit = 2;
inline std::atomic<std::uint32_t> game_status{game_status_none};

// Given once by the main thread when its loop ends; the gfx thread waits on it before it
// shuts its render context down.
inline moodycamel::LightweightSemaphore exit_semaphore{0, 10000};

inline bool exit_requested() { return (exit_flag.load(std::memory_order_acquire) & 1u) != 0; }

// Requested together with bit 0 of the exit flag: the renderer's waits for work that only later
// frames would use end on it.
inline std::stop_source exit_stop;
inline std::stop_token exit_stop_token() { return exit_stop.get_token(); }

// Called once each time the exit flag is raised, after it is raised: the OS layer wakes its
// sleeping service threads with it, so they see the flag at once instead of polling for it.
inline std::atomic<void (*)()> exit_waker{nullptr};
inline void set_exit_waker(void (*waker)()) { exit_waker.store(waker, std::memory_order_release); }
// Raises bit 0 of the exit flag and wakes whoever sleeps until it is raised. A thread that waits
// for an error box or a file dialog gets its wait ended too (the box is closed), so that a box
// left open cannot hold the exit up.
inline void raise_exit_flag() {
    exit_flag.fetch_or(1, std::memory_order_acq_rel);
    exit_stop.request_stop();
    platform::end_waits_while_set(exit_flag);
    if (void (*waker)() = exit_waker.load(std::memory_order_acquire)) waker();
}
inline bool is_game_started() { return game_status.load(std::memory_order_acquire) != game_status_none; }

}  // namespace tarvo
