// Crash reports on Linux: fault signals on an alternate stack, glibc's backtrace for the
// walk, and elfutils (libdwfl) for symbols, including static ones, and source lines.
#include "tarvo/platform/crash.hpp"
#include "tarvo/platform/platform.hpp"

#include <cxxabi.h>
#include <dirent.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <thread>
#include <vector>

namespace tarvo::platform {
namespace {

// Frames captured per walk: enough to find the interrupted frame below the handler's own
// frames and still print max_stack_frames after it.
constexpr int kCaptureFrames = max_stack_frames + 16;

pid_t gettid_raw() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// One symbol session over the process's modules as they are mapped now.
class Symbolizer {
public:
    Symbolizer() {
        static const Dwfl_Callbacks callbacks = {
            .find_elf = dwfl_linux_proc_find_elf,
            .find_debuginfo = dwfl_standard_find_debuginfo,
            .section_address = nullptr,
            .debuginfo_path = nullptr,
        };
        dwfl_ = dwfl_begin(&callbacks);
        if (dwfl_ == nullptr) return;
        if (dwfl_linux_proc_report(dwfl_, getpid()) != 0 || dwfl_report_end(dwfl_, nullptr, nullptr) != 0) {
            dwfl_end(dwfl_);
            dwfl_ = nullptr;
        }
    }
    ~Symbolizer() {
        if (dwfl_ != nullptr) dwfl_end(dwfl_);
    }
    Symbolizer(const Symbolizer&) = delete;
    Symbolizer& operator=(const Symbolizer&) = delete;

    // Prints one frame line. `is_return` marks a return address (its line is the call's).
    void print_frame(std::FILE* out, int n, std::uintptr_t addr, bool is_return) const {
        Dwfl_Module* mod = dwfl_ != nullptr ? dwfl_addrmodule(dwfl_, addr) : nullptr;
        GElf_Off offset = 0;
        GElf_Sym sym;
        const char* name =
            mod != nullptr ? dwfl_module_addrinfo(mod, addr, &offset, &sym, nullptr, nullptr, nullptr) : nullptr;
        if (name == nullptr) {
            std::fprintf(out, "  %2d %p\n", n, reinterpret_cast<void*>(addr));
            return;
        }
        int status = -1;
        char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
        std::fprintf(out, "  %2d %s+0x%llX", n, status == 0 && demangled ? demangled : name,
                     static_cast<unsigned long long>(offset));
        std::free(demangled);
        const std::uintptr_t line_addr = is_return && addr > 0 ? addr - 1 : addr;
        if (Dwfl_Line* line = dwfl_module_getsrc(mod, line_addr)) {
            int lineno = 0;
            if (const char* file = dwfl_lineinfo(line, nullptr, &lineno, nullptr, nullptr, nullptr))
                std::fprintf(out, " (%s:%lu)", file, static_cast<unsigned long>(lineno));
        }
        std::fputc('\n', out);
    }

private:
    Dwfl* dwfl_ = nullptr;
};

void print_frames(std::FILE* out, void* const* frames, int count, int first) {
    const Symbolizer symbols;
    int n = 0;
    for (int i = first; i < count && n < max_stack_frames; ++i, ++n) {
        const auto addr = reinterpret_cast<std::uintptr_t>(frames[i]);
        if (addr == 0) break;
        symbols.print_frame(out, n, addr, i != first);
    }
}

// Index of the interrupted frame (the one whose address is the signal context's pc) in a
// walk taken inside a handler; the frames before it are the handler's own.
int interrupted_frame(void* const* frames, int count, std::uintptr_t pc, int fallback) {
    for (int i = 0; i < count; ++i)
        if (reinterpret_cast<std::uintptr_t>(frames[i]) == pc) return i;
    return fallback < count ? fallback : 0;
}

std::uintptr_t context_pc(const void* uc) {
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(static_cast<const ucontext_t*>(uc)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(static_cast<const ucontext_t*>(uc)->uc_mcontext.pc);
#else
    return 0;
#endif
}

// Whether a page fault was a write (x86-64: bit 1 of the page-fault error code).
bool fault_was_write(const void* uc) {
#if defined(__x86_64__)
    return (static_cast<const ucontext_t*>(uc)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
    return false;
#endif
}

void on_fault_signal(int sig, siginfo_t* info, void* uc) {
    const std::uintptr_t pc = context_pc(uc);
    std::fprintf(stderr, "Crash: signal %d (%s) at %p", sig, sigabbrev_np(sig) ? sigabbrev_np(sig) : "?",
                 reinterpret_cast<void*>(pc));
    // Only a fault the kernel raised (si_code > 0) has an address; a signal sent by kill or
    // raise carries the sender's id there instead.
    if ((sig == SIGSEGV || sig == SIGBUS) && info->si_code > 0)
        std::fprintf(stderr, " (%s 0x%llX)", fault_was_write(uc) ? "writing" : "reading",
                     static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(info->si_addr)));
    std::fputc('\n', stderr);
    void* frames[kCaptureFrames];
    const int n = backtrace(frames, kCaptureFrames);
    print_frames(stderr, frames, n, interrupted_frame(frames, n, pc, 2));
    std::fflush(stderr);
    // The handler was installed with SA_RESETHAND: the default action ends the process when
    // the faulting instruction runs again, or now for a signal sent from outside.
    signal(sig, SIG_DFL);
    raise(sig);
}

void report_and_print(const char* what, int skip) {
    std::fprintf(stderr, "Crash: %s\n", what);
    print_current_stack(stderr, skip + 1);
    std::fflush(stderr);
}

void on_abort_signal(int) { report_and_print("abort()", 1); }

[[noreturn]] void on_terminate() {
    report_and_print("std::terminate", 1);
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "Uncaught exception: %s\n", ex.what());
        } catch (...) {
            std::fprintf(stderr, "Uncaught exception of a type not derived from std::exception\n");
        }
    }
    std::fflush(stderr);
    std::abort();
}

// The all-threads dump: one request at a time, answered by the target thread's handler.
// Each request has its own slot; a slot whose thread never answered is left allocated,
// since its handler may still write into it later.
struct DumpSlot {
    pid_t target = 0;
    std::uintptr_t pc = 0;
    void* frames[kCaptureFrames];
    int count = 0;
    sem_t done;
};
std::atomic<DumpSlot*> g_dump_slot{nullptr};
int dump_signal() { return SIGRTMIN + 4; }

void on_dump_signal(int, siginfo_t*, void* uc) {
    const int saved_errno = errno;
    DumpSlot* slot = g_dump_slot.load(std::memory_order_acquire);
    if (slot != nullptr && slot->target == gettid_raw()) {
        slot->count = backtrace(slot->frames, kCaptureFrames);
        slot->pc = context_pc(uc);
        sem_post(&slot->done);
    }
    errno = saved_errno;
}

void install(int sig, void (*handler)(int, siginfo_t*, void*), int extra_flags) {
    struct sigaction sa {};
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | extra_flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// The --stacks delay, on the platform's own monotonic sleep; a day at a time so that any
// finite delay fits its nanosecond count.
void sleep_seconds(double seconds) {
    constexpr double one_day = 86400.0;
    while (seconds > 0) {  // also false for NaN
        const double step = std::min(seconds, one_day);
        sleep_ns(static_cast<std::uint64_t>(std::ceil(step * 1e9)));
        seconds -= step;
    }
}

}  // namespace

void ensure_signal_stack() {
    // Symbolising reads debug information with deep recursion, so the stack is generous; its
    // pages are only committed when touched. Owned by the thread for the rest of the process
    // (a signal may arrive at any time). A stack someone else installed (a sanitizer runtime, a
    // library) is kept only when it is at least as large.
    constexpr std::size_t size = 8u << 20;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 && current.ss_sp != nullptr &&
        current.ss_size >= size)
        return;
    void* mem = reserve_address_space(size);
    if (mem == nullptr) return;
    if (!commit_memory(mem, size)) {
        release_address_space(mem, size);
        return;
    }
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = size;
    if (sigaltstack(&ss, nullptr) != 0) release_address_space(mem, size);
}

void install_crash_handlers() {
    ensure_signal_stack();
    // The first walk loads the unwinder; do it now rather than inside a handler.
    void* warm[2];
    backtrace(warm, 2);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) install(sig, on_fault_signal, SA_RESETHAND | SA_NODEFER);
    struct sigaction sa {};
    sa.sa_handler = on_abort_signal;
    sa.sa_flags = SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGABRT, &sa, nullptr);
    install(dump_signal(), on_dump_signal, SA_RESTART);
    std::set_terminate(on_terminate);
}

void print_stack(std::FILE* out, void* const* frames, int count, int first) { print_frames(out, frames, count, first); }

void print_current_stack(std::FILE* out, int skip) {
    void* frames[kCaptureFrames];
    const int n = backtrace(frames, kCaptureFrames);
    print_frames(out, frames, n, std::min(n, skip + 1));
}

void stack_dump_thread(double delay_seconds) {
    set_current_thread_name("Stack Dumper");
    sleep_seconds(delay_seconds);
    const pid_t self = gettid_raw();
    std::vector<pid_t> tids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir)) {
            char* end = nullptr;
            const long tid = std::strtol(e->d_name, &end, 10);
            if (end != e->d_name && *end == '\0' && tid > 0 && tid != self) tids.push_back(static_cast<pid_t>(tid));
        }
        closedir(dir);
    }
    for (pid_t tid : tids) {
        auto* slot = new DumpSlot;
        slot->target = tid;
        sem_init(&slot->done, 0, 0);
        g_dump_slot.store(slot, std::memory_order_release);
        bool answered = false;
        const bool sent = syscall(SYS_tgkill, getpid(), tid, dump_signal()) == 0;
        if (sent) {
            timespec deadline{};
            clock_gettime(CLOCK_REALTIME, &deadline);
            deadline.tv_sec += 1;
            int rc;
            while ((rc = sem_timedwait(&slot->done, &deadline)) != 0 && errno == EINTR) {
            }
            answered = rc == 0;
        }
        g_dump_slot.store(nullptr, std::memory_order_release);
        if (!answered) {  // ended meanwhile, or blocks the signal: skipped
            if (!sent) {
                sem_destroy(&slot->done);
                delete slot;
            }
            continue;
        }
        std::fprintf(stderr, "Thread %lu:\n", static_cast<unsigned long>(tid));
        print_frames(stderr, slot->frames, slot->count, interrupted_frame(slot->frames, slot->count, slot->pc, 2));
        sem_destroy(&slot->done);
        delete slot;
    }
    std::fflush(stderr);
}

void start_stack_dumper(double delay_seconds) {
    // Detached: it ends by itself after its one dump and holds nothing that needs joining.
    std::thread(stack_dump_thread, delay_seconds).detach();
}

}  // namespace tarvo::platform
