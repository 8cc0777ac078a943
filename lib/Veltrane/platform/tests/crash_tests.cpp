#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tarvo/testing/regex.hpp"
#include "tarvo/testing/silent_server.hpp"
#include "tarvo/platform/crash.hpp"
#include "tarvo/platform/platform.hpp"

// The library without a symbol table the crashes below go through (unnamed_frame_library.cpp).
extern "C" void tarvo_unnamed_function_range(std::uintptr_t* begin, std::uintptr_t* end);
extern "C" void tarvo_write_from_unnamed_function(volatile int* where);

namespace {

// Addresses of unmapped memory, kept where the compiler cannot see them.
volatile std::uintptr_t g_write_address = 0x10;
volatile std::uintptr_t g_read_address = 0x20;

__attribute__((noinline)) void write_fault() { *reinterpret_cast<volatile int*>(g_write_address) = 1; }

__attribute__((noinline)) int read_fault() { return *reinterpret_cast<volatile int*>(g_read_address); }

// A chain of `depth` distinct frames ending in a write fault.
__attribute__((noinline)) int deep_fault(int depth) {
    if (depth == 0) {
        write_fault();
        return 0;
    }
    volatile int keep = deep_fault(depth - 1);
    return keep + 1;
}

// Runs `body` in a child process with its standard error captured; returns what it wrote
// and how it ended. With a `limit`, a child that has not closed its standard error by then is
// killed and the result says it did not end.
struct ChildResult {
    std::string err;
    int status;
    bool ended = true;
};
template <typename F>
ChildResult run_child(F body, std::chrono::milliseconds limit = std::chrono::milliseconds::zero()) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        body();
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    bool ended = true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (limit.count() > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fds[0], POLLIN, 0};
            const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                ended = false;
                kill(pid, SIGKILL);
                break;
            }
        }
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {text, status, ended};
}

// What the kernel shows of thread `tid` of this process: the number of the system call it is in.
std::string system_call_of(std::uint64_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string number;
    in >> number;
    return number;
}

// Whether thread `tid` of this process blocks no signal at all.
bool blocks_no_signal(std::uint64_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SigBlk:", 0) == 0) return line.find_first_not_of("0\t ", 7) == std::string::npos;
    return false;
}

// Runs the stack dumper on a thread of its own once the calling thread waits in the join of it,
// never while that thread is still inside the dumper's creation (which blocks every signal for a
// moment); returns when the dump is done.
void dump_stacks_from_another_thread() {
    const std::uint64_t self = tarvo::platform::current_thread_id();
    std::thread dumper([self] {
        while (system_call_of(self) != "202" || !blocks_no_signal(self)) std::this_thread::yield();  // futex
        tarvo::platform::stack_dump_thread(0.0);
    });
    dumper.join();
}

int count_frames(const std::string& text) {
    static const std::regex frame("^  [ 0-9]{2} ", std::regex::multiline);
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), frame), std::sregex_iterator()));
}

TEST(CrashDeathTest, WriteFaultReportsWritingAndTheAddress) {
    EXPECT_EXIT(
        {
            tarvo::platform::install_crash_handlers();
            write_fault();
        },
        ::testing::KilledBySignal(SIGSEGV), "Crash: signal 11 \\(SEGV\\) at 0x[0-9a-f]+ \\(writing 0x10\\)");
}

TEST(CrashDeathTest, ReadFaultReportsReading) {
    EXPECT_EXIT(
        {
            tarvo::platform::install_crash_handlers();
            read_fault();
        },
        ::testing::KilledBySignal(SIGSEGV), "\\(reading 0x20\\)");
}

TEST(CrashDeathTest, ASignalSentFromOutsideNamesNoFaultAddress) {
    const ChildResult r = run_child([] {
        tarvo::platform::install_crash_handlers();
        raise(SIGSEGV);
    });
    ASSERT_TRUE(WIFSIGNALED(r.status)) << r.err;
    EXPECT_EQ(WTERMSIG(r.status), SIGSEGV);
    EXPECT_TRUE(std::regex_search(r.err, std::regex("^Crash: signal 11 \\(SEGV\\) at 0x[0-9a-f]+\n"))) << r.err;
    EXPECT_EQ(r.err.find("reading"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("writing"), std::string::npos) << r.err;
}

TEST(CrashDeathTest, StackStartsAtTheFaultingFunctionAndStopsAt48Frames) {
    const ChildResult r = run_child([] {
        tarvo::platform::install_crash_handlers();
        deep_fault(100);
    });
    ASSERT_TRUE(WIFSIGNALED(r.status)) << r.err;
    EXPECT_EQ(WTERMSIG(r.status), SIGSEGV);
    EXPECT_EQ(count_frames(r.err), 48) << r.err;
    // Frame 0 is the faulting function itself, named, with its source line.
    EXPECT_TRUE(std::regex_search(r.err, std::regex("\n   0 [^\n]*write_fault[^\n]*\\+0x[0-9A-F]+ \\([^\n]*crash_tests\\.cpp:[0-9]+\\)")))
        << r.err;
    EXPECT_NE(r.err.find("  47 "), std::string::npos);
    EXPECT_EQ(r.err.find("  48 "), std::string::npos);
}

TEST(CrashDeathTest, AbortAndTerminateAreReported) {
    EXPECT_EXIT(
        {
            tarvo::platform::install_crash_handlers();
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "Crash: abort\\(\\)\n   0 ");
    EXPECT_EXIT(
        {
            tarvo::platform::install_crash_handlers();
            std::thread([] { throw std::runtime_error("thread failed"); }).join();
        },
        ::testing::KilledBySignal(SIGABRT),
        "Crash: std::terminate\n(.|\n)*Uncaught exception: thread failed\n(.|\n)*Crash: abort\\(\\)");
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Crashes whose stacks pass through the C++ library (the thread's start in it), whose debug
// information is not on this disk: a symbolizer that looked for it anywhere else would ask a
// server for it.
void abort_in_a_thread() {
    std::thread([] { std::abort(); }).join();
}
void fault_in_a_thread() {
    std::thread([] { write_fault(); }).join();
}
void terminate_in_a_thread() {
    std::thread([] { throw std::runtime_error("thread failed"); }).join();
}

struct ReportCase {
    const char* name;
    void (*crash)();
    int signal;                 // the signal that ends the process
    const char* report;         // the report's lines, as a pattern
    const char* library_frame;  // the C++ library's frame in it, as a pattern
};
constexpr const char* kThreadStart = "\n  [ 0-9]{2} [^\n]*(execute_native_thread_routine|\\(libstdc\\+\\+\\.so[^\n]*\\))\n";
const ReportCase kReportCases[] = {
    {"abort", abort_in_a_thread, SIGABRT, "^Crash: abort\\(\\)\n   0 ", kThreadStart},
    {"terminate", terminate_in_a_thread, SIGABRT,
     "^Crash: std::terminate\n(.|\n)*Uncaught exception: thread failed\n(.|\n)*Crash: abort\\(\\)\n   0 ", kThreadStart},
    {"fault", fault_in_a_thread, SIGSEGV,
     "^Crash: signal 11 \\(SEGV\\) at 0x[0-9a-f]+ \\(writing 0x10\\)\n   0 [^\n]*write_fault", kThreadStart},
};

constexpr const char* kCutShort = "The report did not finish within";

// With DEBUGINFOD_URLS naming a server that never answers (many desktops set it for every
// login), a crash report asks it nothing: it ends by itself, as fast as without it, and no
// connection reaches the server.
TEST(CrashReport, NoReportAsksADebugInformationServer) {
    for (const ReportCase& c : kReportCases) {
        tarvo::testing::SilentServer server;
        const std::string url = server.url();
        const ChildResult r = run_child([&] {
            setenv("DEBUGINFOD_URLS", url.c_str(), 1);
            tarvo::platform::install_crash_handlers();
            c.crash();
        });
        EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == c.signal) << c.name << ": status " << r.status;
        EXPECT_TRUE(std::regex_search(r.err, std::regex(c.report))) << c.name << ":\n" << r.err;
        EXPECT_TRUE(std::regex_search(r.err, std::regex(c.library_frame))) << c.name << ":\n" << r.err;
        EXPECT_EQ(r.err.find(kCutShort), std::string::npos) << c.name << ": ended by its time limit:\n" << r.err;
        EXPECT_EQ(server.connections(), 0) << c.name << ": the report asked the server for debug information";
    }
}

[[noreturn]] void stall_for_good() {
    for (;;) pause();
}

// A report whose symbolizer never returns still ends the process, once its time limit has
// passed, with the signal the crash would have ended it with; the frames it did not get to name
// are printed bare, with their module and offset.
TEST(CrashReport, AStalledSymbolizerStillEndsTheProcessWithTheCrashSignal) {
    for (const ReportCase& c : kReportCases) {
        if (c.crash == terminate_in_a_thread) continue;  // its first report is std::terminate's
        const ChildResult r = run_child(
            [&] {
                tarvo::platform::install_crash_handlers();
                tarvo::platform::testing::set_report_time_limit(std::chrono::milliseconds(200));
                tarvo::platform::testing::set_symbolizer_hook(stall_for_good);
                c.crash();
            },
            std::chrono::minutes(1));
        ASSERT_TRUE(r.ended) << c.name << ": the process did not end within a minute:\n" << r.err;
        EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == c.signal) << c.name << ": status " << r.status;
        EXPECT_TRUE(std::regex_search(
            r.err, std::regex("\nThe report did not finish within 200 ms; the program ends now.\nThe frames not yet named:\n"
                              "   0 0x[0-9a-f]+ \\([^\n]+\\+0x[0-9A-F]+\\)\n")))
            << c.name << ":\n" << r.err;
        EXPECT_NE(r.err.find(" (platform_crash_tests+0x"), std::string::npos) << c.name << ":\n" << r.err;
    }
}

constexpr const char* kUnnamedLibrary = "libtarvo_unnamed_frame.so";

// A write fault inside the library's function without a symbol, after a line that says where
// that function lies and where the library is loaded (dladdr's base: the start of its first
// mapping, file offset 0), as a user who reads "module+offset" counts from.
void fault_in_the_unnamed_function() {
    std::uintptr_t begin = 0, end = 0;
    tarvo_unnamed_function_range(&begin, &end);
    Dl_info library{};
    if (dladdr(reinterpret_cast<void*>(&tarvo_write_from_unnamed_function), &library) == 0) _exit(3);
    std::fprintf(stderr, "unnamed function 0x%" PRIxPTR "-0x%" PRIxPTR " in %s loaded at 0x%" PRIxPTR "\n", begin,
                 end, library.dli_fname, reinterpret_cast<std::uintptr_t>(library.dli_fbase));
    tarvo_write_from_unnamed_function(reinterpret_cast<volatile int*>(g_write_address));
}

// A frame the report finds no symbol for is printed as its module and the offset from the
// module's load address, both by the symbolizer and, once the symbolizer stalls, by the
// watchdog among the frames not yet named: the library's load address plus the printed offset is
// the frame's address, inside the function it faulted in. The function lies in the library's
// second mapping, so an offset counted from the frame's own mapping misses it.
TEST(CrashReport, AFrameWithoutASymbolIsItsModuleAndTheOffsetFromTheModulesLoadAddress) {
    struct Case {
        const char* name;
        bool stall_symbolizer;
        const char* printed_after;  // where in the report the frame is printed
    };
    for (const Case c : {Case{"symbolizer", false, "\n   0 "}, Case{"watchdog", true, "\nThe frames not yet named:\n"}}) {
        const ChildResult r = run_child(
            [&] {
                tarvo::platform::install_crash_handlers();
                if (c.stall_symbolizer) {
                    tarvo::platform::testing::set_report_time_limit(std::chrono::milliseconds(200));
                    tarvo::platform::testing::set_symbolizer_hook(stall_for_good);
                }
                fault_in_the_unnamed_function();
            },
            std::chrono::minutes(1));
        ASSERT_TRUE(r.ended) << c.name << ": the process did not end within a minute:\n" << r.err;
        EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGSEGV) << c.name << ": status " << r.status;
        EXPECT_EQ(r.err.find(kCutShort) != std::string::npos, c.stall_symbolizer) << c.name << ":\n" << r.err;
        std::smatch where;
        const std::regex said("^unnamed function 0x([0-9a-f]+)-0x([0-9a-f]+) in ([^\n]+) loaded at 0x([0-9a-f]+)$",
                              std::regex::multiline);
        ASSERT_TRUE(std::regex_search(r.err, where, said)) << c.name << ":\n" << r.err;
        const std::uintptr_t begin = std::stoull(where[1], nullptr, 16);
        const std::uintptr_t end = std::stoull(where[2], nullptr, 16);
        const std::uintptr_t load_address = std::stoull(where[4], nullptr, 16);
        ASSERT_NE(where[3].str().find(kUnnamedLibrary), std::string::npos)
            << c.name << ": the function lies in " << where[3];
        const std::size_t from = r.err.find(c.printed_after);
        ASSERT_NE(from, std::string::npos) << c.name << ":\n" << r.err;
        const std::string printed = r.err.substr(from);
        std::smatch frame;
        ASSERT_TRUE(std::regex_search(
            printed, frame, std::regex("\n  [ 0-9]{2} 0x([0-9a-f]+) \\(libtarvo_unnamed_frame\\.so\\+0x([0-9A-F]+)\\)\n")))
            << c.name << ": no frame of " << kUnnamedLibrary << " without a symbol:\n" << r.err;
        const std::uintptr_t address = std::stoull(frame[1], nullptr, 16);
        const std::uintptr_t offset = std::stoull(frame[2], nullptr, 16);
        EXPECT_TRUE(address >= begin && address < end)
            << c.name << ": the frame 0x" << frame[1] << " is not in the unnamed function:\n" << r.err;
        const std::uintptr_t counted = load_address + offset;
        EXPECT_TRUE(counted >= begin && counted < end)
            << c.name << ": " << kUnnamedLibrary << "+0x" << frame[2] << " from its load address 0x" << where[4]
            << " is 0x" << std::hex << counted << ", outside the unnamed function 0x" << where[1] << "-0x" << where[2]
            << " (the frame's address: 0x" << frame[1] << "):\n"
            << r.err;
    }
}

TEST(StackDump, PrintsEveryOtherThreadOnce) {
    const ChildResult r = run_child([] {
        tarvo::platform::install_crash_handlers();
        std::atomic<bool> stop{false};
        std::thread sleeper([&] {
            while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        dump_stacks_from_another_thread();
        std::fprintf(stderr, "still running\n");
        stop = true;
        sleeper.join();
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    // The main thread and the sleeper: two reports, then the program goes on.
    const std::regex header("^Thread [0-9]+:$", std::regex::multiline);
    EXPECT_EQ(std::distance(std::sregex_iterator(r.err.begin(), r.err.end(), header), std::sregex_iterator()), 2)
        << r.err;
    EXPECT_NE(r.err.find("TestBody"), std::string::npos) << r.err;  // the main thread, waiting in the test
    EXPECT_EQ(r.err.find("stack_dump_thread"), std::string::npos) << r.err;  // never the dumper itself
    EXPECT_NE(r.err.find("still running"), std::string::npos);
}

__attribute__((noinline)) void wait_on_pipe(int fd) {
    char byte;
    while (read(fd, &byte, 1) < 0) {
    }
}

// The report of a thread that does not end: each named thread still running, by its name, the
// system call it waits in and its stack; a named thread that has ended and the reporting thread
// are left out.
TEST(StackDump, NamedThreadsThatHaveNotEndedAreReportedWithWhereTheyWait) {
    const ChildResult r = run_child([] {
        tarvo::platform::install_crash_handlers();
        tarvo::platform::set_current_thread_name("Reporter");
        std::thread([] { tarvo::platform::set_current_thread_name("Ended Early"); }).join();
        int fds[2];
        if (pipe(fds) != 0) _exit(3);
        std::atomic<std::uint64_t> waiter_id{0};
        std::thread waiter([&] {
            tarvo::platform::set_current_thread_name("Pipe Waiter");
            waiter_id.store(tarvo::platform::current_thread_id());
            wait_on_pipe(fds[0]);
        });
        while (waiter_id.load() == 0 || system_call_of(waiter_id.load()) != "0") std::this_thread::yield();
        const int printed = tarvo::platform::print_threads(stderr, tarvo::platform::named_threads());
        std::fprintf(stderr, "printed %d\n", printed);
        if (write(fds[1], "x", 1) != 1) _exit(3);
        waiter.join();
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    const std::regex header(R"(^  Thread [0-9]+ "Pipe Waiter": in the system call read[^\n]*\n)", std::regex::multiline);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, header)) << r.err;
    const std::string stack = m.suffix().str();
    EXPECT_GE(count_frames(stack), 2) << r.err;
    EXPECT_NE(stack.find("wait_on_pipe"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Ended Early"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Reporter"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("printed 1\n"), std::string::npos) << r.err;
}

// Threads that block every signal (as a Vulkan driver's own threads do) beside threads that
// answer: each thread is printed once, the ones that answer with their stacks, the others named
// at once with where they wait.
TEST(StackDump, ThreadsThatBlockTheSignalAreNamedBesideTheStacksOfTheOthers) {
    const ChildResult r = run_child([] {
        tarvo::platform::install_crash_handlers();
        int fds[2];
        if (pipe(fds) != 0) _exit(3);
        std::vector<std::atomic<std::uint64_t>> ids(4);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&, i] {
                const bool blocks = i % 2 == 0;
                if (blocks) {
                    sigset_t all;
                    sigfillset(&all);
                    pthread_sigmask(SIG_BLOCK, &all, nullptr);
                }
                tarvo::platform::set_current_thread_name(blocks ? "Blocks All" : "Answers");
                ids[static_cast<std::size_t>(i)].store(tarvo::platform::current_thread_id());
                wait_on_pipe(fds[0]);
            });
        }
        for (const auto& id : ids)
            while (id.load() == 0 || system_call_of(id.load()) != "0") std::this_thread::yield();
        dump_stacks_from_another_thread();
        if (write(fds[1], "abcd", 4) != 4) _exit(3);
        for (std::thread& t : threads) t.join();
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    // The main thread and the four.
    const std::regex header("^Thread [0-9]+:$", std::regex::multiline);
    EXPECT_EQ(std::distance(std::sregex_iterator(r.err.begin(), r.err.end(), header), std::sregex_iterator()), 5)
        << r.err;
    const std::regex blocked(
        "^Thread [0-9]+:\n  \"Blocks All\": in the system call read[^\n]*; its stack cannot be taken: it blocks the "
        "signal that asks for it\n",
        std::regex::multiline);
    EXPECT_EQ(std::distance(std::sregex_iterator(r.err.begin(), r.err.end(), blocked), std::sregex_iterator()), 2)
        << r.err;
    // The two that answer, by their stacks, and only the two others without one.
    EXPECT_EQ(count_of(r.err, "wait_on_pipe"), 2) << r.err;
    EXPECT_EQ(count_of(r.err, "its stack cannot be taken"), 2) << r.err;
}

// A thread that does not block the signal but cannot take it now (held in vfork until its child
// ends, as a thread in uninterruptible sleep is) is named with where it waits, once: its answer,
// which comes once it is let go, is not printed.
TEST(StackDump, AThreadThatDoesNotAnswerIsNamedOnce) {
    const ChildResult r = run_child([] {
        tarvo::platform::install_crash_handlers();
        int release[2], answers[2];
        if (pipe(release) != 0 || pipe(answers) != 0) _exit(3);
        std::atomic<std::uint64_t> held_id{0}, answering_id{0};
        std::thread held([&] {
            tarvo::platform::set_current_thread_name("Held In Vfork");
            held_id.store(tarvo::platform::current_thread_id());
            const pid_t child = vfork();
            if (child == 0) {
                char byte;
                while (read(release[0], &byte, 1) < 0) {
                }
                _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
        });
        std::thread answering([&] {
            tarvo::platform::set_current_thread_name("Answers");
            answering_id.store(tarvo::platform::current_thread_id());
            wait_on_pipe(answers[0]);
        });
        while (held_id.load() == 0 || system_call_of(held_id.load()) != "58") std::this_thread::yield();
        while (answering_id.load() == 0 || system_call_of(answering_id.load()) != "0") std::this_thread::yield();
        dump_stacks_from_another_thread();
        std::fprintf(stderr, "dump done\n");
        if (write(release[1], "x", 1) != 1 || write(answers[1], "x", 1) != 1) _exit(3);
        held.join();  // it took the signal on its way out of vfork
        answering.join();
        std::fprintf(stderr, "let go\n");
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    const std::regex header("^Thread [0-9]+:$", std::regex::multiline);
    EXPECT_EQ(std::distance(std::sregex_iterator(r.err.begin(), r.err.end(), header), std::sregex_iterator()), 3)
        << r.err;
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex("\nThread [0-9]+:\n  \"Held In Vfork\": in the system call vfork[^\n]*; its stack cannot be "
                          "taken: it did not answer\n")))
        << r.err;
    EXPECT_EQ(count_of(r.err, "Held In Vfork"), 1) << r.err;
    EXPECT_EQ(count_of(r.err, "wait_on_pipe"), 1) << r.err;
    EXPECT_NE(r.err.find("dump done\nlet go\n"), std::string::npos) << r.err;
}

TEST(StackDump, DelayIsWaitedOnTheSteadyClock) {
    const ChildResult r = run_child([] {
        tarvo::platform::install_crash_handlers();
        const auto start = std::chrono::steady_clock::now();
        tarvo::platform::stack_dump_thread(0.05);
        const auto waited = std::chrono::steady_clock::now() - start;
        std::fprintf(stderr, "waited %lld ms\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    });
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("waited ([0-9]+) ms"))) << r.err;
    EXPECT_GE(std::stoi(m[1]), 50);
}

}  // namespace

// A small alternate stack installed by someone else is replaced; one as large as the handler's
// own is kept. Run in a child so the test process keeps its own stack.
TEST(SignalStack, ASmallForeignStackIsReplacedALargeOneKept) {
    struct Case {
        std::size_t foreign_size;
        bool kept;
    };
    for (const Case c : {Case{54u << 10, false}, Case{16u << 20, true}}) {
        const ChildResult r = run_child([&] {
            static std::vector<char> foreign;
            foreign.assign(c.foreign_size, 0);
            stack_t ss{};
            ss.ss_sp = foreign.data();
            ss.ss_size = foreign.size();
            if (sigaltstack(&ss, nullptr) != 0) _exit(3);
            tarvo::platform::ensure_signal_stack();
            stack_t now{};
            if (sigaltstack(nullptr, &now) != 0) _exit(4);
            const bool kept = now.ss_sp == foreign.data();
            if (kept != c.kept) _exit(5);
            if (now.ss_size < (8u << 20)) _exit(6);
            _exit(0);
        });
        ASSERT_TRUE(WIFEXITED(r.status)) << c.foreign_size;
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << c.foreign_size << ": " << r.err;
    }
}
