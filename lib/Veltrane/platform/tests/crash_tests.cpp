#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tarvo/testing/regex.hpp"
#include "tarvo/platform/crash.hpp"
#include "tarvo/platform/platform.hpp"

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
// and how it ended.
struct ChildResult {
    std::string err;
    int status;
};
template <typename F>
ChildResult run_child(F body) {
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
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {text, status};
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

TEST(StackDump, PrintsEveryOtherThreadOnce) {
    const ChildResult r = run_child([] {
        tarvo::platform::install_crash_handlers();
        std::atomic<bool> stop{false};
        std::thread sleeper([&] {
            while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        std::thread dumper(tarvo::platform::stack_dump_thread, 0.0);
        dumper.join();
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

// What the kernel shows of thread `tid` of this process: the number of the system call it is in.
std::string system_call_of(std::uint64_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string number;
    in >> number;
    return number;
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
