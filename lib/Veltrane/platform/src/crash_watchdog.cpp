// The time limit of a report: a watchdog thread, started before any report can begin, waits for
// one to start; it then gives the report its time limit and, if the process still runs, ends it
// itself with the status the report's end would have given, whatever the reporting thread or any
// other does. A crash report keeps its frames here first, so that the ones the symbolizer did not
// get to are still printed, with their module and offset.
#include "tarvo/platform/crash.hpp"

#include "crash_internal.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace tarvo::platform {
namespace {

using detail::gettid_raw;
using detail::kCaptureFrames;

// The watchdog's state; the crash report's frames, kept for it.
struct ReportBound {
    sem_t started;
    std::atomic<pid_t> watched_process{0};  // the process whose watchdog waits on `started`
    std::atomic<pid_t> watchdog{0};         // its thread, which the stack dumps leave out
    std::atomic<bool> armed{false};
    std::atomic<int> end_signal{0};  // ended by this signal's default action; 0: by end_status
    std::atomic<int> end_status{EXIT_FAILURE};
    std::atomic<std::int64_t> limit_ms{report_time_limit.count()};
    void* frames[kCaptureFrames];
    std::atomic<int> frame_count{0};
    int first_frame = 0;
    std::atomic<int> frames_printed{0};
};
ReportBound g_bound;
std::mutex g_bound_start;

// One line of output made with plain system calls and no allocation: the watchdog may run while
// the crashed thread holds the C library's heap or stream locks.
class RawLine {
public:
    RawLine& add(const char* s) {
        while (*s != '\0' && len_ < sizeof text_) text_[len_++] = *s++;
        return *this;
    }
    RawLine& add_hex(std::uintptr_t v, bool upper) {
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char d[2 * sizeof v];
        int n = 0;
        do {
            d[n++] = digits[v & 15];
            v >>= 4;
        } while (v != 0);
        add("0x");
        while (n > 0 && len_ < sizeof text_) text_[len_++] = d[--n];
        return *this;
    }
    RawLine& add_number(long v, int width) {
        char d[24];
        int n = 0;
        const bool negative = v < 0;
        unsigned long u = negative ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do {
            d[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (negative) d[n++] = '-';
        for (int pad = width - n; pad > 0 && len_ < sizeof text_; --pad) text_[len_++] = ' ';
        while (n > 0 && len_ < sizeof text_) text_[len_++] = d[--n];
        return *this;
    }
    void write_to(int fd) const {
        std::size_t at = 0;
        while (at < len_) {
            const ssize_t w = write(fd, text_ + at, len_ - at);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;
            at += static_cast<std::size_t>(w);
        }
    }

private:
    char text_[512];
    std::size_t len_ = 0;
};

// Copies a string into a fixed buffer, cut to fit.
template <std::size_t N>
void copy_cut(char (&to)[N], const char* from) {
    std::size_t i = 0;
    for (; i + 1 < N && from[i] != '\0'; ++i) to[i] = from[i];
    to[i] = '\0';
}

// The module of each address and its start, from /proc/self/maps read with plain system calls
// (the same module and offset a frame without a symbol names).
struct FrameModule {
    char name[96];
    std::uintptr_t start;
    bool found;
};
void find_modules(const std::uintptr_t* addrs, int n, FrameModule* out) {
    for (int i = 0; i < n; ++i) out[i].found = false;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    static char buf[8192];
    static char module[256];
    module[0] = '\0';
    std::uintptr_t module_start = 0;
    std::size_t len = 0;
    bool skipping = false;  // inside a line longer than the buffer
    for (;;) {
        const ssize_t got = read(fd, buf + len, sizeof buf - len);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        len += static_cast<std::size_t>(got);
        std::size_t line = 0;
        for (std::size_t i = 0; i < len; ++i) {
            if (buf[i] != '\n') continue;
            buf[i] = '\0';
            if (!skipping) {
                char* at = buf + line;
                const std::uintptr_t start = std::strtoull(at, &at, 16);
                const std::uintptr_t end = *at == '-' ? std::strtoull(at + 1, &at, 16) : 0;
                const char* path = std::strchr(at, '/');
                if (path == nullptr) {
                    module[0] = '\0';
                } else if (std::strncmp(path, module, sizeof module) != 0) {
                    copy_cut(module, path);
                    module_start = start;
                }
                for (int k = 0; k < n; ++k) {
                    if (out[k].found || path == nullptr || addrs[k] < start || addrs[k] >= end) continue;
                    const char* base = std::strrchr(module, '/');
                    copy_cut(out[k].name, base != nullptr ? base + 1 : module);
                    out[k].start = module_start;
                    out[k].found = true;
                }
            }
            skipping = false;
            line = i + 1;
        }
        if (line == 0 && len == sizeof buf) {
            skipping = true;  // no end of line in a full buffer: the rest of this line is dropped
            len = 0;
        } else {
            std::memmove(buf, buf + line, len - line);
            len -= line;
        }
    }
    close(fd);
}

// The crash report's frames that were not printed, bare, as a frame without a symbol prints.
void print_unprinted_frames() {
    const int count = g_bound.frame_count.load(std::memory_order_acquire);
    const int first = g_bound.first_frame;
    const int from = std::max(first, g_bound.frames_printed.load(std::memory_order_acquire));
    const int to = std::min(count, first + max_stack_frames);
    if (from >= to) return;
    std::uintptr_t addrs[kCaptureFrames];
    int n = 0;
    for (int i = from; i < to; ++i, ++n) {
        addrs[n] = reinterpret_cast<std::uintptr_t>(g_bound.frames[i]);
        if (addrs[n] == 0) break;
    }
    static FrameModule modules[kCaptureFrames];
    find_modules(addrs, n, modules);
    RawLine().add("The frames not yet named:\n").write_to(2);
    for (int k = 0; k < n; ++k) {
        RawLine line;
        line.add("  ").add_number(from + k - first, 2).add(" ").add_hex(addrs[k], false);
        if (modules[k].found) line.add(" (").add(modules[k].name).add("+").add_hex(addrs[k] - modules[k].start, true).add(")");
        line.add("\n").write_to(2);
    }
}

[[noreturn]] void end_process(int sig, int status) {
    if (sig != 0) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(sig, &dfl, nullptr);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        syscall(SYS_tgkill, getpid(), gettid_raw(), sig);
        status = 128 + sig;  // only if the signal did not end it
    }
    _exit(status);
}

void* watchdog_main(void*) {
    g_bound.watchdog.store(gettid_raw(), std::memory_order_release);
    while (sem_wait(&g_bound.started) != 0)
        if (errno != EINTR) return nullptr;
    const std::int64_t limit = g_bound.limit_ms.load(std::memory_order_relaxed);
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += static_cast<time_t>(limit / 1000);
    until.tv_nsec += static_cast<long>(limit % 1000) * 1'000'000;
    if (until.tv_nsec >= 1'000'000'000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1'000'000'000;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    RawLine().add("\nThe report did not finish within ").add_number(static_cast<long>(limit), 0).add(
        " ms; the program ends now.\n").write_to(2);
    print_unprinted_frames();
    end_process(g_bound.end_signal.load(std::memory_order_acquire), g_bound.end_status.load(std::memory_order_acquire));
}

}  // namespace

namespace detail {

void start_report_watchdog() {
    std::lock_guard lock(g_bound_start);
    // A copy of the process (a fork) has none of its parent's threads: it starts its own.
    if (g_bound.watched_process.load(std::memory_order_acquire) == getpid()) return;
    g_bound.armed.store(false);
    g_bound.watchdog.store(0);
    sem_init(&g_bound.started, 0, 0);
    // Every signal blocked: no signal meant for the process lands on it, nor stops its wait.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Detached: it waits for the whole life of the process, and what it does, if anything, is
    // end the process; nothing waits for it.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, watchdog_main, nullptr);
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (rc != 0) {
        std::fprintf(stderr, "[WARN] A crash report has no time limit: its watchdog thread cannot start (%s)\n",
                     std::strerror(rc));
        return;
    }
    pthread_setname_np(thread, "Report Limit");
    while (g_bound.watchdog.load(std::memory_order_acquire) == 0) sched_yield();
    g_bound.watched_process.store(getpid(), std::memory_order_release);
}

void arm_report_bound(int sig, int status) {
    if (g_bound.watched_process.load(std::memory_order_acquire) != getpid()) return;
    if (g_bound.armed.exchange(true, std::memory_order_acq_rel)) return;
    g_bound.end_signal.store(sig, std::memory_order_release);
    g_bound.end_status.store(status, std::memory_order_release);
    sem_post(&g_bound.started);
}

void print_report_stack(void* const* frames, int count, int first) {
    const int kept = std::min(count, kCaptureFrames);
    std::memcpy(g_bound.frames, frames, static_cast<std::size_t>(kept) * sizeof(void*));
    g_bound.first_frame = first;
    g_bound.frames_printed.store(first, std::memory_order_release);
    g_bound.frame_count.store(kept, std::memory_order_release);
    const Symbolizer symbols;
    print_frames(stderr, symbols, frames, count, first, &g_bound.frames_printed);
}

pid_t report_watchdog_thread() {
    return g_bound.watched_process.load(std::memory_order_acquire) == getpid() ? g_bound.watchdog.load() : 0;
}

}  // namespace detail

void bound_report(int signal, int exit_status) {
    detail::start_report_watchdog();
    detail::arm_report_bound(signal, exit_status);
}

namespace testing {

void set_report_time_limit(std::chrono::milliseconds limit) {
    g_bound.limit_ms.store(limit.count(), std::memory_order_relaxed);
}

}  // namespace testing

}  // namespace tarvo::platform
