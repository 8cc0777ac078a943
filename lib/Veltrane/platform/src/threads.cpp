#include "tarvo/platform/platform.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvo::platform {

void set_current_thread_name(std::string_view name) {
    // The kernel limit is 16 bytes including the terminator.
    char buf[16] = {};
    const std::size_t n = name.size() < 15 ? name.size() : 15;
    name.copy(buf, n);
    pthread_setname_np(pthread_self(), buf);
}

std::string current_thread_name() {
    char buf[16] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof(buf)) != 0) return {};
    return buf;
}

std::uint64_t current_thread_id() {
    return static_cast<std::uint64_t>(syscall(SYS_gettid));
}

unsigned usable_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

}  // namespace tarvo::platform
