#pragma once
// Host services: address-space reservation, process exit, thread names, clocks, paths.
// Everything that touches the host OS directly lives behind this header.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvo::platform {

// Reserves `size` bytes of address space with no access. Returns nullptr on failure.
void* reserve_address_space(std::size_t size);
// Makes [base, base + size) readable and writable. `base` and `size` are page multiples.
bool commit_memory(void* base, std::size_t size);
// Releases a reservation made by reserve_address_space.
bool release_address_space(void* base, std::size_t size);
// Changes the protection of the page-aligned range covering [addr, addr + size).
enum class Protection { None, Read, ReadWrite, ReadExecute, ReadWriteExecute };
bool protect_memory(void* addr, std::size_t size, Protection prot);
std::size_t page_size();

// Flushes the C and C++ standard streams and ends the process at once, without running
// static destructors or joining threads.
[[noreturn]] void exit_immediately(int status);

// Names the calling thread. Linux keeps at most 15 bytes; longer names are truncated.
void set_current_thread_name(std::string_view name);
std::string current_thread_name();
// Host thread id of the calling thread.
std::uint64_t current_thread_id();
// Processors the calling thread may run on (its affinity), at least 1.
unsigned usable_processor_count();

// Monotonic clock in nanoseconds.
std::uint64_t monotonic_ns();
// Sleeps the calling thread.
void sleep_ns(std::uint64_t ns);

// Absolute path of the running executable.
std::filesystem::path executable_path();

}  // namespace tarvo::platform
