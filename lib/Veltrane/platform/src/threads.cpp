#include "tarvo/platform/platform.hpp"

#include "named_threads.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvo::platform {

namespace detail {
std::atomic<pid_t> named_threads[named_thread_slots];
}

namespace {

// The calling thread's slot in detail::named_threads, taken once and given back at its end.
class NamedThreadSlot {
public:
    void take() {
        const auto tid = static_cast<pid_t>(syscall(SYS_gettid));
        if (slot_ != nullptr) {
            // A copy of a process keeps its parent's id in the slot: the thread's own goes in.
            slot_->store(tid, std::memory_order_release);
            return;
        }
        for (std::atomic<pid_t>& s : detail::named_threads) {
            pid_t expected = 0;
            if (s.compare_exchange_strong(expected, tid, std::memory_order_acq_rel)) {
                slot_ = &s;
                return;
            }
        }
    }
    ~NamedThreadSlot() {
        if (slot_ != nullptr) slot_->store(0, std::memory_order_release);
    }

private:
    std::atomic<pid_t>* slot_ = nullptr;
};

}  // namespace

void set_current_thread_name(std::string_view name) {
    thread_local NamedThreadSlot slot;
    slot.take();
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
