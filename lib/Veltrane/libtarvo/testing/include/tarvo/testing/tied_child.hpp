#pragma once
// Processes a test starts that end with the test however it ends (a failed assertion, a crash,
// SIGKILL from the OOM killer or from CTest): X servers, window managers, the program under test,
// and the stand-in programs that the code under test starts. Without this a killed test leaves
// them running, adopted by init, holding CTest's pipe open so that CTest waits out its timeout.
//
// - spawn_tied: a program started from this process, in a process group of its own, with its
//   output in a file (never this process's stdout or stderr), and killed by the kernel when this
//   process ends (PR_SET_PDEATHSIG). The kernel ties that signal to the thread that forks, so
//   every such child is forked by one thread kept for the process's whole life.
// - fork_tied: a copy of the test process (a case run apart), killed when the test process ends.
// - LifeLine: for programs the code under test starts (error boxes, dialogs), which a test
//   cannot start itself: a FIFO whose only writer is this process; a stand-in waits by reading
//   it ("read -r _ < FIFO" in a shell), so it ends once this process ends, as if it slept.
//
// Header-only: each test executable includes it through the test support folder.

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace tarvo::testing {

// How a tied program is started.
struct TiedProgram {
    // argv[0] without a "/" is looked up on PATH (the PATH that `env` sets, else this process's).
    std::vector<std::string> argv;
    // Set in its environment on top of this process's.
    std::vector<std::pair<std::string, std::string>> env;
    // Its working folder; empty: this process's.
    std::filesystem::path cwd;
    // Its standard output and standard error (made or emptied); empty: /dev/null. Standard
    // input is always /dev/null.
    std::filesystem::path output;
    // Descriptors of this process it gets as 3, 4, ... in this order (e.g. Xvfb's -displayfd);
    // it gets no other descriptor of this process.
    std::vector<int> pass_fds;
};

namespace detail {

constexpr std::size_t max_pass_fds = 16;

// Runs `job` on the thread that forks every tied child. That thread is started on first use and
// lives, detached, for the rest of the process (it waits for jobs, and owns nothing that needs an
// end): a child is sent its signal when the thread that forked it ends, so that thread must not
// end before the process does. Its state is never freed for the same reason.
inline void run_on_spawner_thread(std::function<void()> job) {
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::packaged_task<void()>> jobs;
    };
    static State* const state = [] {
        auto* s = new State;
        std::thread([s] {
            for (;;) {
                std::packaged_task<void()> task;
                {
                    std::unique_lock lock(s->mutex);
                    s->ready.wait(lock, [&] { return !s->jobs.empty(); });
                    task = std::move(s->jobs.front());
                    s->jobs.pop_front();
                }
                task();
            }
        }).detach();
        return s;
    }();
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    {
        std::lock_guard lock(state->mutex);
        state->jobs.push_back(std::move(task));
    }
    state->ready.notify_one();
    done.get();
}

inline std::string find_program(const std::string& name, const TiedProgram& program) {
    if (name.find('/') != std::string::npos) return name;
    const char* from_env = std::getenv("PATH");
    std::string path = from_env != nullptr ? from_env : "/usr/bin:/bin";
    for (const auto& [k, v] : program.env)
        if (k == "PATH") path = v;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = end > start ? path.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// In the forked child: only async-signal-safe calls until exec. Reports errno on `report` when
// it cannot start the program.
[[noreturn]] inline void become(pid_t parent, const char* file, char* const* argv, char* const* envp, const char* cwd,
                               int input, int output, const std::vector<int>& pass, int report) {
    auto fail = [&](int code) {
        const int e = errno;
        (void)!::write(report, &e, sizeof e);
        ::_exit(code);
    };
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(126);
    if (::getppid() != parent) ::_exit(126);  // the test ended before the line above
    // Every descriptor to keep is first moved above the ones it is to land on.
    const int n = static_cast<int>(pass.size());
    const int high = 3 + n + 3;
    int moved[max_pass_fds];
    for (int i = 0; i < n; ++i)
        if ((moved[i] = ::fcntl(pass[static_cast<std::size_t>(i)], F_DUPFD, high + 1)) < 0) fail(126);
    const int in = ::fcntl(input, F_DUPFD, high + 1), out = ::fcntl(output, F_DUPFD, high + 1);
    const int rep = ::fcntl(report, F_DUPFD_CLOEXEC, high + 1);
    if (in < 0 || out < 0 || rep < 0) fail(126);
    report = rep;
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) fail(126);
    for (int i = 0; i < n; ++i)
        if (::dup2(moved[i], 3 + i) < 0) fail(126);
    if (::dup3(rep, 3 + n, O_CLOEXEC) < 0) fail(126);
    report = 3 + n;
    // Nothing else of this process goes with it (CTest's pipe among them, should it sit on
    // another descriptor); the report closes at exec.
    ::close_range(static_cast<unsigned>(4 + n), ~0U, 0);
    if (cwd[0] != '\0' && ::chdir(cwd) != 0) fail(126);
    ::execve(file, argv, envp);
    fail(127);
    ::_exit(127);
}

}  // namespace detail

// A tied program: its process group is stopped and the program reaped when this object ends.
class TiedChild {
public:
    TiedChild() = default;
    explicit TiedChild(pid_t pid) : pid_(pid) {}
    TiedChild(TiedChild&& other) noexcept : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}
    TiedChild& operator=(TiedChild&& other) noexcept {
        if (this != &other) {
            stop();
            pid_ = std::exchange(other.pid_, -1);
            status_ = other.status_;
        }
        return *this;
    }
    ~TiedChild() { stop(); }

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }
    // Whether it has ended (then reaped, its wait status in status()); does not wait.
    bool exited() {
        if (pid_ <= 0) return false;
        if (::waitpid(pid_, &status_, WNOHANG) != pid_) return false;
        pid_ = -1;
        return true;
    }
    // Waits until it ends by itself; its wait status then in status().
    void wait() {
        if (pid_ <= 0) return;
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    // Waits until it ends by itself (true, its wait status in status()) or `deadline` passes
    // (false, still running). Woken by its end, not by polling.
    bool wait_until(std::chrono::steady_clock::time_point deadline) {
        if (pid_ <= 0) return false;
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (fd < 0) return false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
            if (ready > 0) break;
            if (ready < 0 && errno != EINTR) break;
        }
        ::close(fd);
        return exited();
    }
    // Sends `signal` to its process group (what it started in its group too) and reaps it.
    void stop(int signal = SIGKILL) {
        if (pid_ <= 0) return;
        ::kill(-pid_, signal);
        ::kill(pid_, signal);
        wait();
    }
    int status() const { return status_; }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

// Starts `program` tied to this process (see above). On failure the child is not running and
// `error` says why.
inline TiedChild spawn_tied(const TiedProgram& program, std::string& error) {
    error.clear();
    if (program.argv.empty()) {
        error = "no program named";
        return {};
    }
    if (program.pass_fds.size() > detail::max_pass_fds) {
        error = "more descriptors to pass than " + std::to_string(detail::max_pass_fds);
        return {};
    }
    const std::string file = detail::find_program(program.argv[0], program);
    if (file.empty()) {
        error = program.argv[0] + " is not on PATH";
        return {};
    }
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : program.env) replaced = replaced || k == key;
        if (!replaced) envs.push_back(entry);
    }
    for (const auto& [k, v] : program.env) envs.push_back(k + "=" + v);
    std::vector<char*> argv, envp;
    for (const std::string& a : program.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string cwd = program.cwd.string();
    const std::string output = program.output.empty() ? std::string("/dev/null") : program.output.string();

    pid_t pid = -1;
    detail::run_on_spawner_thread([&] {
        const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int report[2] = {-1, -1};
        if (input < 0 || out < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
            error = "could not open " + (out < 0 ? output : std::string("/dev/null or a pipe")) + ": " +
                    std::strerror(errno);
        } else {
            const pid_t parent = ::getpid();
            pid = ::fork();
            if (pid == 0)
                detail::become(parent, file.c_str(), argv.data(), envp.data(), cwd.c_str(), input, out,
                               program.pass_fds, report[1]);
            if (pid < 0) {
                error = std::string("fork: ") + std::strerror(errno);
            } else {
                ::setpgid(pid, pid);  // both sides set it, so it exists whichever runs first
                ::close(report[1]);
                report[1] = -1;
                int code = 0;
                ssize_t got;
                while ((got = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
                }
                if (got > 0) {
                    error = "could not start " + file + ": " + std::strerror(code);
                    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                    }
                    pid = -1;
                }
            }
        }
        for (int fd : {input, out, report[0], report[1]})
            if (fd >= 0) ::close(fd);
    });
    return TiedChild(pid);
}

// Forks this process: returns 0 in the child, which is killed (SIGKILL) when this process ends,
// and the child's pid (or -1) here. The child runs the calling thread's copy only, so call it from
// the test's own thread, which lives as long as the test process (the kernel ties the signal to
// the thread that forks). Standard streams are flushed first so nothing is written twice.
inline pid_t fork_tied() {
    const pid_t parent = ::getpid();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(126);
    }
    return pid;
}

// A FIFO at `path` held open for writing by this process only (never passed on to a child):
// reading it blocks until this process ends, or until the LifeLine is destroyed.
class LifeLine {
public:
    explicit LifeLine(std::filesystem::path path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) == 0) fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    }
    LifeLine(const LifeLine&) = delete;
    LifeLine& operator=(const LifeLine&) = delete;
    ~LifeLine() {
        // The name goes first: a stand-in that opens the line after this finds no line and goes
        // on at once, where a line with no writer left would keep its open waiting for good.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }
    // A shell command that waits as long as this process lives: where a stand-in would sleep.
    std::string shell_wait() const { return "read -r _ < '" + path_.string() + "'"; }
    // The same wait, with `first` run once the line is open: what `first` tells the test (that
    // the stand-in is up) then also says the stand-in holds the line, so letting it go ends it.
    std::string shell_wait_after(const std::string& first) const {
        return "{ " + first + "; read -r _; } < '" + path_.string() + "'";
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace tarvo::testing
