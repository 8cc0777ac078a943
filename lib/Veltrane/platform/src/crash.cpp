// Crash reports on Linux: fault signals on an alternate stack, glibc's backtrace for the
// walk, and elfutils (libdwfl) for symbols, including static ones, and source lines.
#include "tarvo/platform/crash.hpp"
#include "tarvo/platform/platform.hpp"

#include "named_threads.hpp"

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
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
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
            // No symbol (a stripped library): the module and the offset in it still say where.
            Dwarf_Addr start = 0;
            const char* module =
                mod != nullptr ? dwfl_module_info(mod, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr)
                               : nullptr;
            if (module != nullptr) {
                const char* base = std::strrchr(module, '/');
                std::fprintf(out, "  %2d %p (%s+0x%llX)\n", n, reinterpret_cast<void*>(addr),
                             base != nullptr ? base + 1 : module, static_cast<unsigned long long>(addr - start));
            } else {
                std::fprintf(out, "  %2d %p\n", n, reinterpret_cast<void*>(addr));
            }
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


// One dump request at a time: the slot pointer is shared by every requester.
std::mutex g_dump_requests;

void free_slot(DumpSlot* slot) {
    sem_destroy(&slot->done);
    delete slot;
}

// Asks thread `tid` for its stack and waits a second for the answer. Null when it did not
// answer (ended meanwhile, or blocks the signal).
DumpSlot* capture_stack(pid_t tid) {
    std::lock_guard lock(g_dump_requests);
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
    if (answered) return slot;
    // A thread that got the signal may still answer later, into this slot: it is kept.
    if (!sent) free_slot(slot);
    return nullptr;
}

bool dump_handler_installed() {
    struct sigaction current {};
    return sigaction(dump_signal(), nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
           current.sa_sigaction == on_dump_signal;
}

std::string first_line_of(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Names of the system calls a waiting thread is usually found in (x86-64 numbers).
const char* system_call_name(long number) {
#if defined(__x86_64__)
    switch (number) {
        case 0: return "read";
        case 1: return "write";
        case 7: return "poll";
        case 23: return "select";
        case 34: return "pause";
        case 35: return "nanosleep";
        case 61: return "wait4";
        case 202: return "futex";
        case 230: return "clock_nanosleep";
        case 232: return "epoll_wait";
        case 247: return "waitid";
        case 257: return "openat";
        case 270: return "pselect6";
        case 271: return "ppoll";
        case 281: return "epoll_pwait";
        default: return nullptr;
    }
#else
    (void)number;
    return nullptr;
#endif
}

// Where the thread is, from what the kernel shows of it: "in the system call futex (state S)",
// "running (state R)".
std::string where_it_waits(pid_t tid) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::string state = "?";
    const std::string stat = first_line_of(task + "/stat");
    if (const std::size_t close = stat.rfind(')'); close != std::string::npos && close + 2 < stat.size())
        state = stat.substr(close + 2, 1);
    const std::string call = first_line_of(task + "/syscall");
    std::ostringstream where;
    char* end = nullptr;
    const long number = std::strtol(call.c_str(), &end, 10);
    if (call.empty()) {
        where << "where it is cannot be read";
    } else if (call == "running") {
        where << "running";
    } else if (end == call.c_str() || number < 0) {
        where << "stopped outside a system call";
    } else if (const char* name = system_call_name(number)) {
        where << "in the system call " << name;
    } else {
        where << "in system call " << number;
    }
    const std::string wchan = first_line_of(task + "/wchan");
    if (!wchan.empty() && wchan != "0") where << ", kernel wait " << wchan;
    where << " (state " << state << ")";
    return where.str();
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
    install_stack_dump_handler();
    std::set_terminate(on_terminate);
}

void install_stack_dump_handler() {
    // The first walk loads the unwinder; do it now rather than inside a handler.
    void* warm[2];
    backtrace(warm, 2);
    install(dump_signal(), on_dump_signal, SA_RESTART);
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
        DumpSlot* slot = capture_stack(tid);
        if (slot == nullptr) continue;  // ended meanwhile, or blocks the signal: skipped
        std::fprintf(stderr, "Thread %lu:\n", static_cast<unsigned long>(tid));
        print_frames(stderr, slot->frames, slot->count, interrupted_frame(slot->frames, slot->count, slot->pc, 2));
        free_slot(slot);
    }
    std::fflush(stderr);
}

std::vector<std::uint64_t> named_threads() {
    const pid_t self = gettid_raw();
    std::vector<std::uint64_t> tids;
    for (const std::atomic<pid_t>& slot : detail::named_threads) {
        const pid_t tid = slot.load(std::memory_order_acquire);
        if (tid > 0 && tid != self) tids.push_back(static_cast<std::uint64_t>(tid));
    }
    return tids;
}

int print_threads(std::FILE* out, const std::vector<std::uint64_t>& tids) {
    struct Seen {
        pid_t tid;
        std::string header;
        DumpSlot* stack;
    };
    const bool stacks = dump_handler_installed();
    std::vector<Seen> seen;
    for (std::uint64_t id : tids) {
        const auto tid = static_cast<pid_t>(id);
        const std::string task = "/proc/self/task/" + std::to_string(tid);
        // A copy of the process (a fork) still names its parent's threads, which it lacks.
        if (access(task.c_str(), F_OK) != 0) continue;
        std::string header = "  Thread " + std::to_string(tid) + " \"" + first_line_of(task + "/comm") +
                             "\": " + where_it_waits(tid);
        seen.push_back({tid, std::move(header), stacks ? capture_stack(tid) : nullptr});
    }
    // One symbol session for every stack: reading the modules' symbols is the slow part.
    const Symbolizer symbols;
    for (const Seen& s : seen) {
        std::fprintf(out, "%s\n", s.header.c_str());
        if (s.stack == nullptr) {
            if (stacks) std::fprintf(out, "    (its stack could not be taken: it does not answer)\n");
            continue;
        }
        const int first = interrupted_frame(s.stack->frames, s.stack->count, s.stack->pc, 2);
        int n = 0;
        for (int i = first; i < s.stack->count && n < max_stack_frames; ++i, ++n) {
            const auto addr = reinterpret_cast<std::uintptr_t>(s.stack->frames[i]);
            if (addr == 0) break;
            symbols.print_frame(out, n, addr, i != first);
        }
        free_slot(s.stack);
    }
    std::fflush(out);
    return static_cast<int>(seen.size());
}

void start_stack_dumper(double delay_seconds) {
    // Detached: it ends by itself after its one dump and holds nothing that needs joining.
    std::thread(stack_dump_thread, delay_seconds).detach();
}

}  // namespace tarvo::platform
