#pragma once
// The threads named through set_current_thread_name, while they run: the shutdown deadline and
// the stack dumps report them by name. Internal to the platform library.

#include <sys/types.h>

#include <atomic>
#include <cstddef>

namespace tarvo::platform::detail {

// Host thread ids of the named threads that have not ended, 0 in a free slot. A thread takes a
// slot when it is first named and gives it back when it ends (a thread-local destructor), so a
// reader sees each living named thread once; more named threads at once than slots go
// unlisted.
inline constexpr std::size_t named_thread_slots = 256;
extern std::atomic<pid_t> named_threads[named_thread_slots];

}  // namespace tarvo::platform::detail
