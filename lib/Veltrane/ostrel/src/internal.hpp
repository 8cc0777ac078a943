#pragma once
// Helpers shared by the OS layer's sources; not part of its interface.

#include <cstdint>
#include <cstring>
#include <mutex>

#include "ostrel/messages.hpp"
#include "tarvo/rdram.hpp"

namespace ostrel::detail {

// Console RAM fields by console address (words in host order, halfwords through their lane).
inline std::uint32_t ld32(const std::uint8_t* rdram, std::uint32_t a) { return tarvo::rdram_read_u32(rdram, a); }
inline std::int32_t lds32(const std::uint8_t* rdram, std::uint32_t a) {
    return static_cast<std::int32_t>(tarvo::rdram_read_u32(rdram, a));
}
inline void st32(std::uint8_t* rdram, std::uint32_t a, std::uint32_t v) { tarvo::rdram_write_u32(rdram, a, v); }
inline std::uint16_t ld16(const std::uint8_t* rdram, std::uint32_t a) { return tarvo::rdram_read_u16(rdram, a); }
inline void st16(std::uint8_t* rdram, std::uint32_t a, std::uint16_t v) { tarvo::rdram_write_u16(rdram, a, v); }
inline void st8(std::uint8_t* rdram, std::uint32_t a, std::uint8_t v) { tarvo::rdram_write_u8(rdram, a, v); }

// A host value laid over console words as raw host bytes (the game never reads these).
template <typename T>
inline T ld_host(const std::uint8_t* rdram, std::uint32_t a) {
    T v;
    std::memcpy(&v, rdram + tarvo::rdram_offset(a), sizeof(T));
    return v;
}
template <typename T>
inline void st_host(std::uint8_t* rdram, std::uint32_t a, const T& v) {
    std::memcpy(rdram + tarvo::rdram_offset(a), &v, sizeof(T));
}

// Raises std::runtime_error when the calling host thread carries no console thread, which
// therefore cannot wait in a queue.
void require_console_thread(const char* what);

// The events mutex: event registrations and the double-buffered VI state.
std::mutex& events_mutex();

// The SP, SI, AI and DP registrations; read and written under the events mutex.
struct EventRegistrations {
    EventRegistration sp, si, ai, dp;
};
EventRegistrations& event_registrations();

// Throws thread_terminated when the layer's threads are being ended (tests only).
void throw_if_ending();

}  // namespace ostrel::detail
