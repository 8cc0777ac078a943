// Crash reports on Linux: fault signals on an alternate stack, glibc's backtrace for the
// walk, and elfutils (libdwfl) for symbols, including static ones, and source lines, read from
// the local disk only. A watchdog thread bounds every report's time (crash_watchdog.cpp); the
// stacks of other threads are taken in stack_requests.cpp.
#include "tarvo/platform/crash.hpp"
#include "tarvo/platform/platform.hpp"

#include "crash_internal.hpp"

#include <cxxabi.h>
#include <elfutils/libdwelf.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace tarvo::platform {
namespace {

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

}  // namespace

namespace detail {

pid_t gettid_raw() { return static_cast<pid_t>(syscall(SYS_gettid)); }

Symbolizer::Symbolizer() {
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
Symbolizer::~Symbolizer() {
    if (dwfl_ != nullptr) dwfl_end(dwfl_);
}

void Symbolizer::print_frame(std::FILE* out, int n, std::uintptr_t addr, bool is_return) const {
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

void print_frames(std::FILE* out, const Symbolizer& symbols, void* const* frames, int count, int first,
                  std::atomic<int>* printed) {
    int n = 0;
    for (int i = first; i < count && n < max_stack_frames; ++i, ++n) {
        const auto addr = reinterpret_cast<std::uintptr_t>(frames[i]);
        if (addr == 0) break;
        symbols.print_frame(out, n, addr, i != first);
        if (printed != nullptr) printed->store(i + 1, std::memory_order_release);
    }
}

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

void install(int sig, void (*handler)(int, siginfo_t*, void*), int extra_flags) {
    struct sigaction sa {};
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | extra_flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

}  // namespace detail

namespace {

using detail::arm_report_bound;
using detail::context_pc;
using detail::install;
using detail::interrupted_frame;
using detail::kCaptureFrames;
using detail::print_frames;
using detail::print_report_stack;
using detail::start_report_watchdog;
using detail::Symbolizer;

// Whether a page fault was a write (x86-64: bit 1 of the page-fault error code).
bool fault_was_write(const void* uc) {
#if defined(__x86_64__)
    return (static_cast<const ucontext_t*>(uc)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
    return false;
#endif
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

namespace testing {

void set_symbolizer_hook(void (*hook)()) { g_symbolizer_hook.store(hook, std::memory_order_release); }

}  // namespace testing

}  // namespace tarvo::platform
