// Crash reports on Linux: fault signals on an alternate stack, glibc's backtrace for the
// walk, and elfutils (libdwfl) for symbols, including static ones, and source lines, read from
// the local disk only. A watchdog thread bounds every report's time.
#include "tarvo/platform/crash.hpp"
#include "tarvo/platform/platform.hpp"

#include "named_threads.hpp"

#include <cxxabi.h>
#include <dirent.h>
#include <elfutils/libdwelf.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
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

// The test hook that stalls the symbolizer (testing::set_symbolizer_hook).
std::atomic<void (*)()> g_symbolizer_hook{nullptr};

bool same_file(int fd, const char* path) {
    struct stat a {}, b {};
    return path != nullptr && fstat(fd, &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The CRC-32 that .gnu_debuglink records of its debug file.
bool file_crc_is(int fd, GElf_Word expected) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    unsigned char buf[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) crc = table[(crc ^ buf[i]) & 0xFF] ^ (crc >> 8);
        at += n;
    }
    return (crc ^ 0xFFFFFFFFu) == expected;
}

// Whether the file open at `fd` is the debug file of a module with build id `id` (or, for a
// module without one, the file its debug link names by its CRC).
bool is_debug_file_of(int fd, const unsigned char* id, int id_len, GElf_Word debuglink_crc) {
    if (id_len <= 0) return file_crc_is(fd, debuglink_crc);
    Elf* elf = elf_begin(fd, ELF_C_READ_MMAP, nullptr);
    if (elf == nullptr) return false;
    const void* found = nullptr;
    const ssize_t found_len = dwelf_elf_gnu_build_id(elf, &found);
    const bool same = found_len == id_len && std::memcmp(found, id, static_cast<std::size_t>(id_len)) == 0;
    elf_end(elf);
    return same;
}

// Finds a module's separate debug information on the local disk only: by build id under
// /usr/lib/debug/.build-id, then by its .gnu_debuglink name beside the module, in .debug beside
// it and under /usr/lib/debug. libdwfl's standard lookup would also ask a debuginfod server
// (whenever DEBUGINFOD_URLS is set, as many desktops set it), which can hold a crash report for
// minutes or download a driver's debug information; nothing here reaches the network.
int find_local_debuginfo(Dwfl_Module* mod, void** userdata, const char* modname, Dwarf_Addr base,
                         const char* file_name, const char* debuglink_file, GElf_Word debuglink_crc,
                         char** debuginfo_file_name) {
    // The build-id directory (also for a dwz file the debug information refers to).
    const int by_id = dwfl_build_id_find_debuginfo(mod, userdata, modname, base, file_name, debuglink_file,
                                                   debuglink_crc, debuginfo_file_name);
    if (by_id >= 0 || debuglink_file == nullptr || file_name == nullptr) return by_id;
    const unsigned char* id = nullptr;
    GElf_Addr id_vaddr = 0;
    const int id_len = dwfl_module_build_id(mod, &id, &id_vaddr);
    const std::string file = file_name;
    const std::size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
    std::vector<std::string> candidates;
    if (debuglink_file[0] == '/') {
        candidates.emplace_back(debuglink_file);
    } else {
        candidates.push_back(dir + "/" + debuglink_file);
        candidates.push_back(dir + "/.debug/" + debuglink_file);
        if (dir[0] == '/') candidates.push_back("/usr/lib/debug" + dir + "/" + debuglink_file);
    }
    for (const std::string& path : candidates) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (!same_file(fd, file_name) && is_debug_file_of(fd, id, id_len, debuglink_crc)) {
            *debuginfo_file_name = strdup(path.c_str());
            return fd;
        }
        close(fd);
    }
    errno = 0;  // nothing found is no error: the module's own symbols serve
    return -1;
}

// One symbol session over the process's modules as they are mapped now. It reads the modules'
// own files and their debug files on the local disk, nothing else.
class Symbolizer {
public:
    Symbolizer() {
        if (void (*hook)() = g_symbolizer_hook.load(std::memory_order_acquire)) hook();
        static const Dwfl_Callbacks callbacks = {
            // Opens a module's own file (or, for the vdso, reads it from memory); never by build id.
            .find_elf = dwfl_linux_proc_find_elf,
            .find_debuginfo = find_local_debuginfo,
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

// Prints frames[first..count), at most max_stack_frames of them. `printed`, when given, is kept
// at the index after the last frame printed, for the report watchdog.
void print_frames(std::FILE* out, const Symbolizer& symbols, void* const* frames, int count, int first,
                  std::atomic<int>* printed = nullptr) {
    int n = 0;
    for (int i = first; i < count && n < max_stack_frames; ++i, ++n) {
        const auto addr = reinterpret_cast<std::uintptr_t>(frames[i]);
        if (addr == 0) break;
        symbols.print_frame(out, n, addr, i != first);
        if (printed != nullptr) printed->store(i + 1, std::memory_order_release);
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

// ---- The time limit of a report ----
// A watchdog thread, started before any report can begin, waits for one to start; it then gives
// the report its time limit and, if the process still runs, ends it itself with the status the
// report's end would have given, whatever the reporting thread or any other does. A crash report
// keeps its frames here first, so that the ones the symbolizer did not get to are still printed,
// with their module and offset.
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

// From here the report has its time limit. The first report arms it; one that follows (the
// abort after std::terminate's report) keeps that limit. Async-signal-safe.
void arm_report_bound(int sig, int status) {
    if (g_bound.watched_process.load(std::memory_order_acquire) != getpid()) return;
    if (g_bound.armed.exchange(true, std::memory_order_acq_rel)) return;
    g_bound.end_signal.store(sig, std::memory_order_release);
    g_bound.end_status.store(status, std::memory_order_release);
    sem_post(&g_bound.started);
}

// Prints a crash report's stack, keeping its frames for the watchdog first.
void print_report_stack(void* const* frames, int count, int first) {
    const int kept = std::min(count, kCaptureFrames);
    std::memcpy(g_bound.frames, frames, static_cast<std::size_t>(kept) * sizeof(void*));
    g_bound.first_frame = first;
    g_bound.frames_printed.store(first, std::memory_order_release);
    g_bound.frame_count.store(kept, std::memory_order_release);
    const Symbolizer symbols;
    print_frames(stderr, symbols, frames, count, first, &g_bound.frames_printed);
}

void on_fault_signal(int sig, siginfo_t* info, void* uc) {
    arm_report_bound(sig, 0);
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
    print_report_stack(frames, n, interrupted_frame(frames, n, pc, 2));
    std::fflush(stderr);
    // The handler was installed with SA_RESETHAND: the default action ends the process when
    // the faulting instruction runs again, or now for a signal sent from outside.
    signal(sig, SIG_DFL);
    raise(sig);
}

// The report of abort and std::terminate: both end in SIGABRT.
__attribute__((noinline)) void report_and_print(const char* what, int skip) {
    arm_report_bound(SIGABRT, 0);
    std::fprintf(stderr, "Crash: %s\n", what);
    void* frames[kCaptureFrames];
    const int n = backtrace(frames, kCaptureFrames);
    print_report_stack(frames, n, std::min(n, skip + 1));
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

// The stacks of other threads: a request asks several threads at once, and each answers into
// its own entry from its handler of the dump signal, once.
enum AnswerState : int { kAsked, kWriting, kWritten };
struct StackAnswer {
    pid_t tid = 0;
    std::atomic<int> state{kAsked};
    std::uintptr_t pc = 0;
    int count = 0;
    void* frames[kCaptureFrames];
};
struct StackRequest {
    explicit StackRequest(std::size_t n) : answers(new StackAnswer[n]), size(n) { sem_init(&answered, 0, 0); }
    ~StackRequest() { sem_destroy(&answered); }
    StackRequest(const StackRequest&) = delete;
    StackRequest& operator=(const StackRequest&) = delete;
    std::unique_ptr<StackAnswer[]> answers;
    std::size_t size;
    sem_t answered;  // posted once per answer
};
// The request under way, and how many dump handlers may be reading it: a request is freed only
// once it is no longer published and no handler is inside.
std::atomic<StackRequest*> g_stack_request{nullptr};
std::atomic<int> g_dump_handlers_inside{0};
int dump_signal() { return SIGRTMIN + 4; }

void on_dump_signal(int, siginfo_t*, void* uc) {
    const int saved_errno = errno;
    g_dump_handlers_inside.fetch_add(1);
    if (StackRequest* request = g_stack_request.load()) {
        const pid_t self = gettid_raw();
        for (std::size_t i = 0; i < request->size; ++i) {
            StackAnswer& a = request->answers[i];
            if (a.tid != self) continue;
            // A late signal of an earlier request finds its entry answered already.
            int expected = kAsked;
            if (a.state.compare_exchange_strong(expected, kWriting, std::memory_order_acq_rel)) {
                a.count = backtrace(a.frames, kCaptureFrames);
                a.pc = context_pc(uc);
                a.state.store(kWritten, std::memory_order_release);
                sem_post(&request->answered);
            }
            break;
        }
    }
    g_dump_handlers_inside.fetch_sub(1);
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
        case 56: return "clone";
        case 57: return "fork";
        case 58: return "vfork";
        case 61: return "wait4";
        case 202: return "futex";
        case 230: return "clock_nanosleep";
        case 232: return "epoll_wait";
        case 247: return "waitid";
        case 257: return "openat";
        case 270: return "pselect6";
        case 271: return "ppoll";
        case 281: return "epoll_pwait";
        case 435: return "clone3";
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


// Whether thread `tid` blocks signal `sig`, from its SigBlk mask; empty when the thread is gone.
std::optional<bool> blocks_signal(pid_t tid, int sig) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("SigBlk:", 0) != 0) continue;
        const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
        return ((mask >> (sig - 1)) & 1) != 0;
    }
    return std::nullopt;
}

// How a thread's stack was taken.
enum class Reach {
    Answered,       // `frames` holds it
    BlocksSignal,   // it blocks the dump signal: it was not asked
    NoAnswer,       // asked, it did not answer in time
    Ended,          // it had ended
    NoHandler,      // the dump handler is not installed: nothing was asked
};
struct TakenStack {
    pid_t tid = 0;
    Reach reach = Reach::NoHandler;
    std::string where;  // where a thread without a stack is, read when it was found so
    std::uintptr_t pc = 0;
    int count = 0;
    std::array<void*, kCaptureFrames> frames{};
};

// How long the threads asked have, all together, to answer.
constexpr std::chrono::milliseconds kAnswerTime{1000};

// One request of stacks at a time.
std::mutex g_stack_requests;

// Asks the threads taken[asked...] for their stacks at once and waits for their answers with one
// deadline; each ends Answered, NoAnswer (with where it is then) or Ended.
void ask_at_once(std::vector<TakenStack>& taken, const std::vector<std::size_t>& asked) {
    if (asked.empty()) return;
    const int sig = dump_signal();
    auto request = std::make_unique<StackRequest>(asked.size());
    for (std::size_t k = 0; k < asked.size(); ++k) request->answers[k].tid = taken[asked[k]].tid;
    g_stack_request.store(request.get());
    std::size_t sent = 0;
    for (std::size_t k = 0; k < asked.size(); ++k) {
        if (syscall(SYS_tgkill, getpid(), taken[asked[k]].tid, sig) == 0) {
            ++sent;
        } else {
            request->answers[k].tid = 0;  // no such thread: it ended
            taken[asked[k]].reach = Reach::Ended;
        }
    }
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    const auto wait_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(kAnswerTime).count();
    deadline.tv_sec += static_cast<time_t>(wait_ns / 1'000'000'000);
    deadline.tv_nsec += static_cast<long>(wait_ns % 1'000'000'000);
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    for (std::size_t answers = 0; answers < sent;) {
        if (sem_timedwait(&request->answered, &deadline) == 0) {
            ++answers;
        } else if (errno != EINTR) {
            break;  // the deadline passed
        }
    }
    g_stack_request.store(nullptr);
    // A handler that found the request before it was withdrawn may still be writing its answer.
    // One that stays inside (its thread is held from running) leaves the request allocated, and
    // reachable, instead of freed under it.
    const auto drain_until = std::chrono::steady_clock::now() + kAnswerTime;
    while (g_dump_handlers_inside.load() != 0 && std::chrono::steady_clock::now() < drain_until) sched_yield();
    const bool drained = g_dump_handlers_inside.load() == 0;
    for (std::size_t k = 0; k < asked.size(); ++k) {
        TakenStack& t = taken[asked[k]];
        const StackAnswer& a = request->answers[k];
        if (a.tid == 0) continue;
        if (a.state.load(std::memory_order_acquire) == kWritten) {
            t.reach = Reach::Answered;
            t.pc = a.pc;
            t.count = a.count;
            std::copy(a.frames, a.frames + a.count, t.frames.begin());
        } else {
            t.reach = Reach::NoAnswer;
            t.where = where_it_waits(t.tid);
        }
    }
    if (!drained) {
        static std::vector<std::unique_ptr<StackRequest>> still_read;
        still_read.push_back(std::move(request));
    }
}

// Takes the stacks of `tids`, in their order. A thread that blocks the dump signal is not asked
// and is named with where it is, without a wait; every other one is sent the signal at the same
// time, and the answers are waited for with one deadline, so the whole takes as long as the
// threads that answer (one that does not answer costs kAnswerTime once, not each). A thread that
// blocked the signal only for a moment (inside pthread_create, say) and no longer does once the
// others have answered is asked then, in a second round.
std::vector<TakenStack> take_stacks(const std::vector<pid_t>& tids) {
    std::vector<TakenStack> taken(tids.size());
    for (std::size_t i = 0; i < tids.size(); ++i) taken[i].tid = tids[i];
    if (!dump_handler_installed()) return taken;
    std::lock_guard lock(g_stack_requests);
    const int sig = dump_signal();
    std::vector<std::size_t> asked;  // indexes into `taken`
    for (std::size_t i = 0; i < tids.size(); ++i) {
        const std::optional<bool> blocks = blocks_signal(tids[i], sig);
        if (!blocks) {
            taken[i].reach = Reach::Ended;
        } else if (*blocks) {
            taken[i].reach = Reach::BlocksSignal;
            taken[i].where = where_it_waits(tids[i]);
        } else {
            asked.push_back(i);
        }
    }
    ask_at_once(taken, asked);
    std::vector<std::size_t> asked_later;
    for (std::size_t i = 0; i < tids.size(); ++i) {
        if (taken[i].reach != Reach::BlocksSignal) continue;
        const std::optional<bool> blocks = blocks_signal(tids[i], sig);
        if (!blocks) {
            taken[i].reach = Reach::Ended;
        } else if (!*blocks) {
            asked_later.push_back(i);
        }
    }
    ask_at_once(taken, asked_later);
    return taken;
}

void print_taken_stack(std::FILE* out, const Symbolizer& symbols, const TakenStack& t) {
    print_frames(out, symbols, t.frames.data(), t.count, interrupted_frame(t.frames.data(), t.count, t.pc, 2));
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
    start_report_watchdog();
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

void bound_report(int signal, int exit_status) {
    start_report_watchdog();
    arm_report_bound(signal, exit_status);
}

void abort_without_report() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGABRT, &dfl, nullptr);
    std::abort();
}

void print_stack(std::FILE* out, void* const* frames, int count, int first) {
    const Symbolizer symbols;
    print_frames(out, symbols, frames, count, first);
}

void print_current_stack(std::FILE* out, int skip) {
    void* frames[kCaptureFrames];
    const int n = backtrace(frames, kCaptureFrames);
    const Symbolizer symbols;
    print_frames(out, symbols, frames, n, std::min(n, skip + 1));
}

void stack_dump_thread(double delay_seconds) {
    set_current_thread_name("Stack Dumper");
    sleep_seconds(delay_seconds);
    // Every thread but the dumper itself and the crash reports' watchdog.
    const pid_t self = gettid_raw();
    const pid_t watchdog =
        g_bound.watched_process.load(std::memory_order_acquire) == getpid() ? g_bound.watchdog.load() : 0;
    std::vector<pid_t> tids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir)) {
            char* end = nullptr;
            const long tid = std::strtol(e->d_name, &end, 10);
            if (end != e->d_name && *end == '\0' && tid > 0 && tid != self && tid != watchdog)
                tids.push_back(static_cast<pid_t>(tid));
        }
        closedir(dir);
    }
    std::sort(tids.begin(), tids.end());
    const std::vector<TakenStack> stacks = take_stacks(tids);
    // One symbol session for every stack: reading the modules' symbols is the slow part.
    const Symbolizer symbols;
    for (const TakenStack& t : stacks) {
        if (t.reach == Reach::Ended) continue;  // ended meanwhile
        std::fprintf(stderr, "Thread %lu:\n", static_cast<unsigned long>(t.tid));
        if (t.reach == Reach::Answered) {
            print_taken_stack(stderr, symbols, t);
            continue;
        }
        const std::string name = first_line_of("/proc/self/task/" + std::to_string(t.tid) + "/comm");
        const char* why = t.reach == Reach::BlocksSignal ? "it blocks the signal that asks for it"
                          : t.reach == Reach::NoAnswer   ? "it did not answer"
                                                         : "the handler that takes stacks is not installed";
        const std::string where = t.where.empty() ? where_it_waits(t.tid) : t.where;
        std::fprintf(stderr, "  \"%s\": %s; its stack cannot be taken: %s\n", name.c_str(), where.c_str(), why);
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
    std::vector<pid_t> alive;
    std::vector<std::string> headers;
    for (std::uint64_t id : tids) {
        const auto tid = static_cast<pid_t>(id);
        const std::string task = "/proc/self/task/" + std::to_string(tid);
        // A copy of the process (a fork) still names its parent's threads, which it lacks.
        if (access(task.c_str(), F_OK) != 0) continue;
        alive.push_back(tid);
        headers.push_back("  Thread " + std::to_string(tid) + " \"" + first_line_of(task + "/comm") +
                          "\": " + where_it_waits(tid));
    }
    const std::vector<TakenStack> stacks = take_stacks(alive);
    // One symbol session for every stack: reading the modules' symbols is the slow part.
    const Symbolizer symbols;
    for (std::size_t i = 0; i < stacks.size(); ++i) {
        std::fprintf(out, "%s\n", headers[i].c_str());
        switch (stacks[i].reach) {
            case Reach::Answered: print_taken_stack(out, symbols, stacks[i]); break;
            case Reach::BlocksSignal:
                std::fprintf(out, "    (its stack cannot be taken: it blocks the signal that asks for it)\n");
                break;
            case Reach::NoAnswer: std::fprintf(out, "    (its stack could not be taken: it does not answer)\n"); break;
            case Reach::Ended: std::fprintf(out, "    (it ended while the stacks were taken)\n"); break;
            case Reach::NoHandler: break;
        }
    }
    std::fflush(out);
    return static_cast<int>(stacks.size());
}

void start_stack_dumper(double delay_seconds) {
    // Detached: it ends by itself after its one dump and holds nothing that needs joining.
    std::thread(stack_dump_thread, delay_seconds).detach();
}

namespace testing {

void set_symbolizer_hook(void (*hook)()) { g_symbolizer_hook.store(hook, std::memory_order_release); }

void set_report_time_limit(std::chrono::milliseconds limit) {
    g_bound.limit_ms.store(limit.count(), std::memory_order_relaxed);
}

}  // namespace testing

}  // namespace tarvo::platform
