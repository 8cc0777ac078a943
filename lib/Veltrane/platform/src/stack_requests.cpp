// The stacks of other threads (the "--stacks" dump, print_threads): each thread asked answers
// from its handler of the dump signal; a thread that blocks that signal or does not answer is
// named with where it waits, from what the kernel shows of it.
#include "tarvo/platform/crash.hpp"
#include "tarvo/platform/platform.hpp"

#include "crash_internal.hpp"
#include "named_threads.hpp"

#include <dirent.h>
#include <execinfo.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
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

using detail::context_pc;
using detail::gettid_raw;
using detail::install;
using detail::interrupted_frame;
using detail::kCaptureFrames;
using detail::print_frames;
using detail::Symbolizer;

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

void install_stack_dump_handler() {
    // The first walk loads the unwinder; do it now rather than inside a handler.
    void* warm[2];
    backtrace(warm, 2);
    install(dump_signal(), on_dump_signal, SA_RESTART);
}

void stack_dump_thread(double delay_seconds) {
    set_current_thread_name("Stack Dumper");
    sleep_seconds(delay_seconds);
    // Every thread but the dumper itself and the crash reports' watchdog.
    const pid_t self = gettid_raw();
    const pid_t watchdog = detail::report_watchdog_thread();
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

}  // namespace tarvo::platform
