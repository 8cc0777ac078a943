#include "tarvo/platform/thread_priority.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace tarvo::platform {

namespace {

// Nice values of the levels; Linux applies a nice value per thread id.
constexpr int Nice[] = {19, 10, 5, 0, -5, -10};

id_t thread_id() { return static_cast<id_t>(syscall(SYS_gettid)); }

}  // namespace

bool set_current_thread_priority(ThreadPriority priority) {
    return setpriority(PRIO_PROCESS, thread_id(), Nice[static_cast<int>(priority)]) == 0;
}

ThreadPriority current_thread_priority() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread_id());
    if (errno != 0) return ThreadPriority::Normal;
    for (int level = 0; level < 6; ++level) {
        const int next = level < 5 ? Nice[level + 1] : -20;
        if (nice > (Nice[level] + next) / 2) return static_cast<ThreadPriority>(level);
    }
    return ThreadPriority::Highest;
}

}  // namespace tarvo::platform
