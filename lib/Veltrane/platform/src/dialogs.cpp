#include "tarvo/platform/dialogs.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

#include "tarvo/platform/platform.hpp"

extern char** environ;

namespace tarvo::platform {
namespace {

// zenity joins the paths of a multiple selection with this separator. A unit separator
// cannot be typed into a file name by ordinary means, unlike zenity's default "|".
constexpr char multiple_separator = '\x1f';

std::vector<char*> make_argv(std::vector<std::string>& storage) {
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

// --- Waiting for helper programs --------------------------------------------------------------

// How long a stopped program has to end after SIGTERM before its process group is killed.
constexpr std::chrono::milliseconds stop_grace{2000};
// Where a wait cannot sleep on descriptors (no eventfd, or a kernel without pidfds, before
// Linux 5.3), it looks again after this long.
constexpr int fallback_slice_ms = 50;

// The flag whose bit 0 ends the waits (null until the first exit request).
std::atomic<const std::atomic<std::uint8_t>*> g_end_flag{nullptr};

// The stop of this thread's waits (WaitStopScope), if any.
thread_local const WaitStop* t_wait_stop = nullptr;

bool this_threads_waits_ended() {
    return waits_for_programs_ended() || (t_wait_stop != nullptr && t_wait_stop->requested());
}

// Each wait under way has a descriptor of its own that end_waits_while_set makes readable; the
// wait empties it before it looks at the flag, so that a flag cleared again (as tests do) leaves
// no wake-up behind and no wake-up between the look and the sleep is lost.
std::mutex g_watches_mutex;
std::vector<int> g_watches;

class EndWatch {
public:
    EndWatch() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), stop_(t_wait_stop) {
        if (fd_ < 0) {
            std::perror("[WARN] a wait for a helper program notices the program's end late: eventfd");
            return;
        }
        std::lock_guard lock(g_watches_mutex);
        g_watches.push_back(fd_);
    }
    ~EndWatch() {
        if (fd_ < 0) return;
        {
            std::lock_guard lock(g_watches_mutex);
            std::erase(g_watches, fd_);
        }
        ::close(fd_);
    }
    EndWatch(const EndWatch&) = delete;
    EndWatch& operator=(const EndWatch&) = delete;

    // -1 when none could be made: the wait then looks at the flag between slices.
    int fd() const { return fd_; }
    // The thread's own stop (readable once requested), or -1.
    int stop_fd() const { return stop_ != nullptr ? stop_->fd() : -1; }
    // Whether the wait can sleep on descriptors alone.
    bool sleeps_on_fds() const { return fd_ >= 0 && (stop_ == nullptr || stop_->fd() >= 0); }
    bool ended() {
        std::uint64_t count = 0;
        if (fd_ >= 0) [[maybe_unused]] const ssize_t got = ::read(fd_, &count, sizeof count);
        return waits_for_programs_ended() || (stop_ != nullptr && stop_->requested());
    }

private:
    int fd_;
    const WaitStop* stop_;
};

// A descriptor that becomes readable when the child ends (kept open across the wait), or -1
// when the kernel has none. The system call is made directly: this C library's header declares
// its wrapper without C linkage.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

void close_fd(int fd) {
    if (fd >= 0) ::close(fd);
}

// Reaps a child when it has ended (or at once when `block`). True when it is gone: reaped now,
// or no child of ours (reaped elsewhere). `exit_status` receives its exit status, -1 when it did
// not exit normally; `error` says why.
bool reap(pid_t pid, bool block, int* exit_status, std::string* error) {
    int status = 0;
    pid_t r = 0;
    do {
        r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    int code = -1;
    if (r != pid) {
        if (error) *error = std::string("waitpid failed: ") + std::strerror(errno);
    } else if (WIFEXITED(status)) {
        code = WEXITSTATUS(status);
    } else if (error && WIFSIGNALED(status)) {
        *error = "ended by signal " + std::to_string(WTERMSIG(status));
    }
    if (exit_status) *exit_status = code;
    return true;
}

// Whether a child has ended, without reaping it: its process id (and so its process group's)
// stays taken until it is reaped.
bool has_ended(pid_t pid) {
    siginfo_t info{};
    int r = 0;
    do {
        r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    return r < 0 || info.si_pid == pid;
}

// Sleeps until one of `fds` (entries of -1 are skipped) is readable or hung up, or `timeout_ms`
// passes (-1: no limit).
void sleep_on(std::initializer_list<int> fds, int timeout_ms) {
    pollfd polled[4];
    nfds_t n = 0;
    for (const int fd : fds)
        if (fd >= 0 && n < 4) polled[n++] = pollfd{fd, POLLIN, 0};
    // EINTR and the other failures wake the caller, which looks again.
    ::poll(polled, n, timeout_ms);
}

// Ends a running child (see stop_program). `pidfd` is -1 when the kernel has none.
void stop_child(pid_t pid, int pidfd) {
    if (has_ended(pid)) {
        reap(pid, true, nullptr, nullptr);
        return;
    }
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + stop_grace;
    while (!has_ended(pid)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(-pid, SIGKILL);
            break;
        }
        sleep_on({pidfd}, pidfd >= 0 ? static_cast<int>(left.count()) : fallback_slice_ms);
    }
    // What it started and left behind in its group; the group's id is still its own, as it is
    // not reaped yet.
    ::kill(-pid, SIGTERM);
    reap(pid, true, nullptr, nullptr);
}

// Waits until a child ends (true, reaped) or the waits are ended (false, stopped).
bool wait_or_stop(pid_t pid, int* exit_status, std::string* error) {
    const int pidfd = open_pidfd(pid);
    EndWatch watch;
    bool by_itself = true;
    for (;;) {
        // An answer given as the waits end still counts.
        if (reap(pid, false, exit_status, error)) break;
        if (watch.ended()) {
            stop_child(pid, pidfd);
            if (exit_status) *exit_status = -1;
            if (error) *error = "stopped: the program is ending";
            by_itself = false;
            break;
        }
        sleep_on({pidfd, watch.fd(), watch.stop_fd()}, pidfd >= 0 && watch.sleeps_on_fds() ? -1 : fallback_slice_ms);
    }
    close_fd(pidfd);
    return by_itself;
}

// --- The helper programs' output ---------------------------------------------------------------

std::mutex g_log_mutex;
std::filesystem::path g_log_path;
bool g_log_warned = false;   // the log could not be opened, and that was said
bool g_pipe_warned = false;  // a program's output could not be given a pipe, and that was said

// Appends to the log open at `fd`, which never grows past child_output_log_limit: a log that
// would is begun afresh, and of a longer piece only its end is kept.
void append_to_log(int fd, const char* data, std::size_t size) {
    if (size > child_output_log_limit) {
        data += size - child_output_log_limit;
        size = child_output_log_limit;
    }
    struct stat st{};
    if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) + size > child_output_log_limit)
        [[maybe_unused]] const int cut = ::ftruncate(fd, 0);
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a full disk: what does not fit is lost, as it would be for the programs
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Helper programs write into a pipe of their own, which a thread of this program reads into the
// log (the programs never hold the file itself): what they and what they start write, for as
// long as they write (the file manager xdg-open starts may outlive it, and it), stays within the
// log's limit. The thread is joined when the program ends; a process forked from this one (which
// has no such thread) makes its own at its first helper program.
class LogPump {
public:
    LogPump() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
        thread_ = std::thread([this] { run(); });
    }
    ~LogPump() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
        thread_.join();
        close_fd(wake_fd_);
    }
    LogPump(const LogPump&) = delete;
    LogPump& operator=(const LogPump&) = delete;

    // Takes over `log_fd` and returns the write end of a pipe read into it, for a program about to
    // start (closed on exec: the spawn hands the program its copies); -1 with `error` set when no
    // pipe could be made (`log_fd` is then left to the caller).
    int add(int log_fd, std::string* error) {
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            *error = std::strerror(errno);
            return -1;
        }
        const int flags = ::fcntl(fds[0], F_GETFL);
        if (flags >= 0) [[maybe_unused]] const int set = ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
        {
            std::lock_guard lock(mutex_);
            added_.push_back({fds[0], log_fd});
        }
        wake();
        return fds[1];
    }
    // Returns once what the programs wrote before the call is in the log.
    void drain() {
        std::unique_lock lock(mutex_);
        const std::uint64_t ticket = ++drains_asked_;
        lock.unlock();
        wake();
        lock.lock();
        drained_.wait(lock, [&] { return drains_done_ >= ticket; });
    }

private:
    struct Feed {
        int pipe_fd;
        int log_fd;
    };

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
    }

    // Reads a chunk of what each pipe that `polled` found ready holds into the log. Pipes whose
    // writers have all gone are closed.
    void read_ready(const std::vector<pollfd>& polled) {
        for (std::size_t i = feeds_.size(); i-- > 0;) {
            if ((polled[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = ::read(feeds_[i].pipe_fd, buffer_, sizeof buffer_);
            if (n > 0) {
                append_to_log(feeds_[i].log_fd, buffer_, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                close_fd(feeds_[i].pipe_fd);
                close_fd(feeds_[i].log_fd);
                feeds_.erase(feeds_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }

    // Reads what each pipe holds now into the log, no more: a writer that goes on writing does
    // not hold a drain up.
    void read_held() {
        for (const Feed& f : feeds_) {
            int held = 0;
            if (::ioctl(f.pipe_fd, FIONREAD, &held) != 0) continue;
            while (held > 0) {
                const ssize_t n = ::read(f.pipe_fd, buffer_, std::min(sizeof buffer_, static_cast<std::size_t>(held)));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                append_to_log(f.log_fd, buffer_, static_cast<std::size_t>(n));
                held -= static_cast<int>(n);
            }
        }
    }

    void run() {
        set_current_thread_name("Helper Output");
        std::vector<pollfd> polled;
        std::uint64_t drains_done = 0;
        for (;;) {
            std::uint64_t asked = 0;
            bool stopping = false;
            {
                std::lock_guard lock(mutex_);
                feeds_.insert(feeds_.end(), added_.begin(), added_.end());
                added_.clear();
                asked = drains_asked_;
                stopping = stopping_;
            }
            if (asked > drains_done || stopping) {
                // What was written before the ask is in the pipes now.
                read_held();
                if (stopping) break;
                drains_done = asked;
                std::lock_guard lock(mutex_);
                drains_done_ = asked;
                drained_.notify_all();
                continue;
            }
            polled.assign(1, pollfd{wake_fd_, POLLIN, 0});
            for (const Feed& f : feeds_) polled.push_back(pollfd{f.pipe_fd, POLLIN, 0});
            if (::poll(polled.data(), polled.size(), -1) <= 0) continue;  // EINTR: look again
            if (polled[0].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
            }
            read_ready(polled);
        }
        for (const Feed& f : feeds_) {
            close_fd(f.pipe_fd);
            close_fd(f.log_fd);
        }
        feeds_.clear();
    }

    int wake_fd_;
    std::mutex mutex_;
    std::condition_variable drained_;
    std::vector<Feed> added_;           // handed over, not yet read (under mutex_)
    std::uint64_t drains_asked_ = 0;    // under mutex_
    std::uint64_t drains_done_ = 0;     // under mutex_
    bool stopping_ = false;             // under mutex_
    std::vector<Feed> feeds_;           // the thread's own
    char buffer_[65536];                // the thread's own
    std::thread thread_;
};

// The pump of this process (see LogPump), made at the first helper program.
std::mutex g_pump_mutex;
std::unique_ptr<LogPump> g_pump;
pid_t g_pump_owner = 0;
bool g_pump_ended = false;  // the program has ended: no pump is made any more

// This process's pump, made when `make`; null when there is none (or it cannot be made: said).
// Used under g_pump_mutex, which the program's end takes to destroy it.
LogPump* log_pump_locked(bool make) {
    if (g_pump && g_pump_owner != ::getpid()) {
        // Forked: the parent's thread is not here; its pump is left as it is (never destroyed
        // here, which would wait for that thread).
        [[maybe_unused]] LogPump* parents = g_pump.release();
    }
    if (!g_pump && make && !g_pump_ended) {
        try {
            g_pump = std::make_unique<LogPump>();
            g_pump_owner = ::getpid();
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "[WARN] Helper programs' output cannot be read into their log (%s): it comes here\n",
                         e.what());
        }
    }
    return g_pump.get();
}

// Waits until what helper programs wrote so far is in the log.
void drain_child_log() {
    std::lock_guard lock(g_pump_mutex);
    if (LogPump* pump = log_pump_locked(false)) pump->drain();
}

// The pump is joined at the program's end (after main: helper programs' threads have ended).
struct PumpEnd {
    ~PumpEnd() {
        std::lock_guard lock(g_pump_mutex);
        if (g_pump && g_pump_owner != ::getpid()) [[maybe_unused]] LogPump* parents = g_pump.release();
        g_pump.reset();
        g_pump_ended = true;
    }
} g_pump_end;

// Opens the log for a program about to start, with a line naming it, and returns where the
// program is to write: a pipe read into the log (closed on exec; the child gets its copies
// through the spawn's file actions), or -1 when there is no log (or it cannot be opened: said
// once).
int open_child_log(const std::vector<std::string>& storage) {
    std::lock_guard lock(g_log_mutex);
    if (g_log_path.empty()) return -1;
    const int fd = ::open(g_log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (!g_log_warned) {
            std::fprintf(stderr, "[WARN] The log of helper programs' output, %s, cannot be opened (%s): their output comes here\n",
                         g_log_path.c_str(), std::strerror(errno));
            g_log_warned = true;
        }
        return -1;
    }
    std::string line = "--- ";
    char stamp[32] = {0};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) != nullptr && std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local) > 0)
        line += std::string(stamp) + " ";
    for (std::size_t i = 0; i < storage.size(); ++i) line += (i == 0 ? "" : " ") + storage[i];
    // One line, whatever the arguments hold (an error box's text has line feeds).
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += "\n";
    append_to_log(fd, line.data(), line.size());
    std::string error = "no reader";
    int write_end = -1;
    {
        std::lock_guard pump_lock(g_pump_mutex);
        if (LogPump* pump = log_pump_locked(true)) write_end = pump->add(fd, &error);
    }
    if (write_end < 0) {
        if (!g_pipe_warned) {
            std::fprintf(stderr, "[WARN] Helper programs' output cannot reach %s (%s): it comes here\n", g_log_path.c_str(),
                         error.c_str());
            g_pipe_warned = true;
        }
        ::close(fd);
    }
    return write_end;
}

// Starts a helper program in a process group of its own. Returns its pid, or -1 with `error`
// set.
pid_t spawn(std::vector<std::string>& storage, int stdout_fd, std::string* error) {
    std::vector<char*> argv = make_argv(storage);
    const int log_fd = open_child_log(storage);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    else if (log_fd >= 0) posix_spawn_file_actions_adddup2(&actions, log_fd, 1);
    if (log_fd >= 0) posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, storage[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close_fd(log_fd);
    if (rc != 0) {
        *error = "could not start " + storage[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

// run_program, which calls `started` (when given) with the program's pid once it runs.
ProcessResult run_program_telling_start(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        bool capture_output, const std::function<void(pid_t)>& started);

// --- Keeping a dialog on the screen ------------------------------------------------------------

// Without a window manager nothing places the dialog program's windows: GTK's file chooser sizes
// itself from its font, whatever size it is asked for, and comes up in the screen's top-left
// corner, on a small screen larger than it and its buttons off it. While a dialog is up a thread
// of its own watches the screen for the dialog program's top-level windows (told by the process
// id GTK puts on them) and moves and resizes one that does not lie wholly on the screen into it.
// Where a window manager runs it places them, and they are left to it. The thread has an X
// connection of its own (XCB, which reports errors per request and has no process-wide error
// handler); the program's connection is never used from it.
class DialogPlacer {
public:
    // Connects to the X server DISPLAY names and watches the root window's children from now on,
    // so that no window of the program about to start is missed. Inert without an X server.
    DialogPlacer() {
        int screen_number = 0;
        connection_ = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(connection_) != 0) {
            close_connection();
            return;
        }
        // Not handed to the dialog program.
        const int fd = xcb_get_file_descriptor(connection_);
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) [[maybe_unused]] const int set = ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
        if (it.rem <= 0) {
            close_connection();
            return;
        }
        root_ = it.data->root;
        screen_w_ = it.data->width_in_pixels;
        screen_h_ = it.data->height_in_pixels;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error =
            xcb_request_check(connection_, xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask));
        pid_atom_ = intern("_NET_WM_PID");
        wm_check_atom_ = intern("_NET_SUPPORTING_WM_CHECK");
        if (error != nullptr || pid_atom_ == XCB_ATOM_NONE || wm_check_atom_ == XCB_ATOM_NONE) {
            std::free(error);
            close_connection();
            return;
        }
        stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stop_fd_ < 0) close_connection();
    }
    ~DialogPlacer() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(stop_fd_, &one, sizeof one);
            thread_.join();
        }
        close_fd(stop_fd_);
        close_connection();
    }
    DialogPlacer(const DialogPlacer&) = delete;
    DialogPlacer& operator=(const DialogPlacer&) = delete;

    // The dialog program has started as `pid`: its windows are placed until this placer ends.
    void start(pid_t pid) {
        if (connection_ == nullptr || thread_.joinable()) return;
        pid_ = pid;
        thread_ = std::thread([this] { run(); });
    }

private:
    struct Box {
        int x = 0, y = 0, w = 0, h = 0;
        bool operator==(const Box&) const = default;
    };

    void close_connection() {
        if (connection_ != nullptr) xcb_disconnect(connection_);
        connection_ = nullptr;
    }

    xcb_atom_t intern(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    // The first `count` 32-bit values of a window's property (fewer when it holds fewer, none when
    // the window or the property is gone).
    std::vector<std::uint32_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, std::uint32_t count) {
        std::vector<std::uint32_t> values;
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, name, type, 0, count), nullptr);
        if (reply != nullptr && reply->format == 32 && reply->type == type) {
            const int length = xcb_get_property_value_length(reply);
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            const std::size_t n = std::min<std::size_t>(length > 0 ? static_cast<std::size_t>(length) / 4 : 0, count);
            values.assign(data, data + n);
        }
        std::free(reply);
        return values;
    }

    // A window manager names itself on the root by a window of its own that names itself too (a
    // manager that has gone leaves the root's property naming a window that is no more).
    bool window_manager_runs() {
        const std::vector<std::uint32_t> on_root = property(root_, wm_check_atom_, XCB_ATOM_WINDOW, 1);
        if (on_root.empty()) return false;
        const std::vector<std::uint32_t> on_its = property(on_root[0], wm_check_atom_, XCB_ATOM_WINDOW, 1);
        return !on_its.empty() && on_its[0] == on_root[0];
    }

    bool dialogs_window(xcb_window_t window) {
        const std::vector<std::uint32_t> pid = property(window, pid_atom_, XCB_ATOM_CARDINAL, 1);
        return !pid.empty() && static_cast<pid_t>(pid[0]) == pid_;
    }

    // The smallest size the window takes (its size hints), 1 x 1 when it gives none.
    std::pair<int, int> smallest_size(xcb_window_t window) {
        constexpr std::uint32_t min_size_flag = 1u << 4;  // PMinSize
        const std::vector<std::uint32_t> hints = property(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 18);
        if (hints.size() < 7 || (hints[0] & min_size_flag) == 0) return {1, 1};
        const auto in_range = [](std::uint32_t v) { return static_cast<int>(std::clamp<std::uint32_t>(v, 1, 65535)); };
        return {in_range(hints[5]), in_range(hints[6])};
    }

    // Where a window now at `now` (its border `border` wide) goes so that it lies wholly on the
    // screen; `now` itself when it does. Too large, it gets the size a dialog is asked for on this
    // screen (no smaller than its smallest, no larger than the screen) in the screen's middle; of
    // a size that fits, it is only moved onto the screen.
    Box place(const Box& now, int border, std::pair<int, int> smallest) const {
        const int edges = 2 * border;
        const auto fits = [&](int at, int size, int screen) { return at >= 0 && at + size + edges <= screen; };
        if (fits(now.x, now.w, screen_w_) && fits(now.y, now.h, screen_h_)) return now;
        Box to = now;
        if (now.w + edges > screen_w_ || now.h + edges > screen_h_) {
            const DialogSize asked = dialog_size_for_screen(screen_w_, screen_h_);
            to.w = std::max(1, std::min(std::max(asked.width, smallest.first), screen_w_ - edges));
            to.h = std::max(1, std::min(std::max(asked.height, smallest.second), screen_h_ - edges));
            to.x = (screen_w_ - to.w - edges) / 2;
            to.y = (screen_h_ - to.h - edges) / 2;
        } else {
            to.x = std::clamp(now.x, 0, screen_w_ - now.w - edges);
            to.y = std::clamp(now.y, 0, screen_h_ - now.h - edges);
        }
        return to;
    }

    // A window of the dialog's, mapped on the root at `now`: placed when it does not lie on the
    // screen. A window that went back to where it was when last asked keeps a place of its own,
    // and is not asked the same again.
    void keep_on_screen(xcb_window_t window, const Box& now, int border) {
        if (window_manager_runs()) return;
        const Box to = place(now, border, smallest_size(window));
        if (to == now) return;
        const auto asked = asked_.find(window);
        if (asked != asked_.end() && asked->second.from == now && asked->second.to == to) return;
        asked_[window] = {now, to};
        const std::uint32_t values[] = {static_cast<std::uint32_t>(to.x), static_cast<std::uint32_t>(to.y),
                                        static_cast<std::uint32_t>(to.w), static_cast<std::uint32_t>(to.h)};
        xcb_configure_window(connection_, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(connection_);
    }

    void handle(const xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (e->event != root_ || e->override_redirect != 0 || !dialogs_window(e->window)) return;
                mapped_.insert(e->window);
                xcb_get_geometry_reply_t* g =
                    xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, e->window), nullptr);
                if (g != nullptr) keep_on_screen(e->window, {g->x, g->y, g->width, g->height}, g->border_width);
                std::free(g);
                return;
            }
            case XCB_CONFIGURE_NOTIFY: {
                // The window changed itself (a dialog that grows again once shown).
                const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                if (e->event != root_ || !mapped_.contains(e->window)) return;
                keep_on_screen(e->window, {e->x, e->y, e->width, e->height}, e->border_width);
                return;
            }
            case XCB_UNMAP_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
                if (e->event == root_) forget(e->window);
                return;
            }
            case XCB_REPARENT_NOTIFY: {
                // Framed by a window manager that started meanwhile: placed by it.
                const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
                if (e->event == root_) forget(e->window);
                return;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
                if (e->event == root_) forget(e->window);
                return;
            }
            default:
                return;
        }
    }

    void forget(xcb_window_t window) {
        mapped_.erase(window);
        asked_.erase(window);
    }

    void run() {
        set_current_thread_name("Dialog Placer");
        const int x_fd = xcb_get_file_descriptor(connection_);
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                handle(event);
                std::free(event);
            }
            // A server that has gone leaves the dialog unplaced; the dialog goes on.
            if (xcb_connection_has_error(connection_) != 0) return;
            pollfd polled[2] = {{x_fd, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
            if (::poll(polled, 2, -1) < 0) continue;  // EINTR: look again
            if (polled[1].revents != 0) return;
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    int screen_w_ = 0, screen_h_ = 0;
    xcb_atom_t pid_atom_ = XCB_ATOM_NONE, wm_check_atom_ = XCB_ATOM_NONE;
    int stop_fd_ = -1;
    pid_t pid_ = -1;
    std::set<xcb_window_t> mapped_;        // the dialog's windows mapped on the root (the thread's own)
    struct Asked {
        Box from, to;
    };
    std::map<xcb_window_t, Asked> asked_;  // what was last asked of each, from where (the thread's own)
    std::thread thread_;
};

// The usable area of the program's screen, 0 x 0 while unknown.
std::atomic<int> g_screen_width{0};
std::atomic<int> g_screen_height{0};

class ZenityDialogs final : public FileDialogs {
public:
    explicit ZenityDialogs(std::filesystem::path program) : program_(std::move(program)) {}

    DialogResult open_file(const std::string& title, const std::vector<FileFilter>& filters,
                           const std::filesystem::path& default_path) override {
        return run(zenity_arguments(filters, default_path, false, false, title, dialog_size_for_told_screen()), false);
    }
    DialogResult open_files(const std::string& title, const std::vector<FileFilter>& filters,
                            const std::filesystem::path& default_path) override {
        return run(zenity_arguments(filters, default_path, true, false, title, dialog_size_for_told_screen()), true);
    }
    DialogResult pick_folder(const std::filesystem::path& default_path) override {
        return run(zenity_arguments({}, default_path, false, true, {}, dialog_size_for_told_screen()), false);
    }

private:
    DialogResult run(const std::vector<std::string>& args, bool multiple) {
        return run_zenity_dialog(program_, args, multiple);
    }

    std::filesystem::path program_;
};

std::mutex g_dialogs_mutex;
std::unique_ptr<FileDialogs> g_dialogs;

}  // namespace

DialogSize dialog_size_for_screen(int usable_width, int usable_height) {
    constexpr int widest = 1024, highest = 768;
    return {std::min(widest, std::max(usable_width, 0) * 3 / 4), std::min(highest, std::max(usable_height, 0) * 3 / 4)};
}

void set_dialog_screen_area(int usable_width, int usable_height) {
    g_screen_width.store(usable_width, std::memory_order_relaxed);
    g_screen_height.store(usable_height, std::memory_order_relaxed);
}

std::optional<DialogSize> dialog_size_for_told_screen() {
    const int w = g_screen_width.load(std::memory_order_relaxed), h = g_screen_height.load(std::memory_order_relaxed);
    if (w <= 0 || h <= 0) return std::nullopt;
    return dialog_size_for_screen(w, h);
}

std::vector<std::string> zenity_arguments(const std::vector<FileFilter>& filters, const std::filesystem::path& default_path,
                                          bool multiple, bool directory, const std::string& title,
                                          std::optional<DialogSize> size) {
    std::vector<std::string> args{"--file-selection"};
    if (!title.empty()) args.push_back("--title=" + title);
    if (size && size->width > 0 && size->height > 0) {
        args.push_back("--width=" + std::to_string(size->width));
        args.push_back("--height=" + std::to_string(size->height));
    }
    if (directory) args.emplace_back("--directory");
    if (multiple) {
        args.emplace_back("--multiple");
        args.emplace_back(std::string("--separator=") + multiple_separator);
    }
    if (!default_path.empty()) {
        std::string p = default_path.string();
        // zenity opens inside a folder only when its name ends in a slash.
        std::error_code ec;
        if (std::filesystem::is_directory(default_path, ec) && p.back() != '/') p.push_back('/');
        args.push_back("--filename=" + p);
    }
    for (const FileFilter& f : filters) {
        std::string arg = "--file-filter=" + f.name + " |";
        for (const std::string& pattern : f.patterns) arg += " " + pattern;
        args.push_back(std::move(arg));
    }
    return args;
}

std::vector<std::filesystem::path> parse_zenity_output(const std::string& output, bool multiple) {
    std::string text = output;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::vector<std::filesystem::path> paths;
    if (text.empty()) return paths;
    if (!multiple) {
        paths.emplace_back(text);
        return paths;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t sep = text.find(multiple_separator, start);
        const std::string part = text.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        if (!part.empty()) paths.emplace_back(part);
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
    return paths;
}

DialogResult run_zenity_dialog(const std::filesystem::path& program, const std::vector<std::string>& args,
                               bool multiple) {
    DialogResult result;
    if (program.empty()) {
        result.status = DialogStatus::Unavailable;
        result.error = "no dialog available: the \"zenity\" program was not found in PATH";
        return result;
    }
    ProcessResult p;
    {
        DialogPlacer placer;
        p = run_program_telling_start(program, args, true, [&](pid_t pid) { placer.start(pid); });
    }  // the placer's thread has ended
    if (p.stopped) {
        // The program is ending: the dialog closed without a choice.
        result.status = DialogStatus::Cancelled;
        return result;
    }
    if (!p.started) {
        result.status = DialogStatus::Unavailable;
        result.error = "no dialog available: " + p.error;
        return result;
    }
    if (p.exit_status == 0) {
        result.paths = parse_zenity_output(p.standard_output, multiple);
        if (result.paths.empty()) {
            result.status = DialogStatus::Failed;
            result.error = "zenity reported a choice but printed no path";
        } else {
            result.status = DialogStatus::Ok;
        }
    } else if (p.exit_status == 1) {
        result.status = DialogStatus::Cancelled;
    } else {
        result.status = DialogStatus::Failed;
        result.error = with_child_output_note(p.exit_status < 0 ? "zenity " + p.error
                                                                 : "zenity ended with status " + std::to_string(p.exit_status));
    }
    return result;
}

std::unique_ptr<FileDialogs> make_zenity_file_dialogs(std::optional<std::filesystem::path> program) {
    return std::make_unique<ZenityDialogs>(program ? *program : find_program_in_path("zenity"));
}

FileDialogs& file_dialogs() {
    std::lock_guard lock(g_dialogs_mutex);
    if (!g_dialogs) g_dialogs = make_zenity_file_dialogs();
    return *g_dialogs;
}

void set_file_dialogs(std::unique_ptr<FileDialogs> dialogs) {
    std::lock_guard lock(g_dialogs_mutex);
    g_dialogs = std::move(dialogs);
}

std::filesystem::path find_program_in_path(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* path_env = std::getenv("PATH");
    const std::string path_list = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = path_list.find(':', start);
        const std::string dir = path_list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Only absolute folders: an empty or relative entry would run whatever program of that
        // name lies in the folder the program was started from.
        if (!dir.empty() && dir.front() == '/') {
            const std::filesystem::path candidate = std::filesystem::path(dir) / name;
            struct stat st{};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

ProcessResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args, bool capture_output) {
    return run_program_telling_start(program, args, capture_output, {});
}

namespace {

ProcessResult run_program_telling_start(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        bool capture_output, const std::function<void(pid_t)>& started) {
    ProcessResult result;
    if (this_threads_waits_ended()) {
        result.stopped = true;
        result.error = "not started: the program is ending";
        return result;
    }
    std::vector<std::string> storage;
    storage.push_back(program.string());
    storage.insert(storage.end(), args.begin(), args.end());

    int pipe_fds[2] = {-1, -1};
    if (capture_output && ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        result.error = std::string("could not create a pipe: ") + std::strerror(errno);
        return result;
    }
    const pid_t pid = spawn(storage, pipe_fds[1], &result.error);
    close_fd(pipe_fds[1]);
    if (pid < 0) {
        close_fd(pipe_fds[0]);
        return result;
    }
    result.started = true;
    if (started) started(pid);

    if (capture_output) {
        EndWatch watch;
        bool waits_ended = false;
        char buf[4096];
        for (;;) {
            pollfd polled{pipe_fds[0], POLLIN, 0};
            const int ready = ::poll(&polled, 1, 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                if ((waits_ended = watch.ended())) break;
                sleep_on({pipe_fds[0], watch.fd(), watch.stop_fd()}, watch.sleeps_on_fds() ? -1 : fallback_slice_ms);
                continue;
            }
            const ssize_t n = ::read(pipe_fds[0], buf, sizeof(buf));
            if (n > 0) {
                result.standard_output.append(buf, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        close_fd(pipe_fds[0]);
        if (waits_ended) {
            // Its answer is not complete: it is stopped, whatever it does next.
            const int pidfd = open_pidfd(pid);
            stop_child(pid, pidfd);
            close_fd(pidfd);
            result.stopped = true;
            result.error = "stopped: the program is ending";
            drain_child_log();
            return result;
        }
    }
    result.stopped = !wait_or_stop(pid, &result.exit_status, &result.error);
    drain_child_log();
    return result;
}

}  // namespace

StartedProgram start_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
    StartedProgram result;
    std::vector<std::string> storage;
    storage.push_back(program.string());
    storage.insert(storage.end(), args.begin(), args.end());
    const pid_t pid = spawn(storage, -1, &result.error);
    if (pid < 0) return result;
    result.started = true;
    result.pid = pid;
    return result;
}

bool program_ended(const StartedProgram& program, int* exit_status) {
    if (!program.started) return true;
    if (!reap(program.pid, false, exit_status, nullptr)) return false;
    drain_child_log();
    return true;
}

bool wait_for_program(const StartedProgram& program, int* exit_status) {
    if (!program.started) return true;
    const bool by_itself = wait_or_stop(program.pid, exit_status, nullptr);
    drain_child_log();
    return by_itself;
}

void stop_program(const StartedProgram& program) {
    if (!program.started) return;
    const int pidfd = open_pidfd(program.pid);
    stop_child(program.pid, pidfd);
    close_fd(pidfd);
    drain_child_log();
}

void end_waits_while_set(const std::atomic<std::uint8_t>& flag) {
    g_end_flag.store(&flag, std::memory_order_release);
    std::lock_guard lock(g_watches_mutex);
    const std::uint64_t one = 1;
    for (const int fd : g_watches) [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

void set_child_output_log(std::filesystem::path path) {
    std::lock_guard lock(g_log_mutex);
    g_log_path = std::move(path);
    g_log_warned = false;
}

std::filesystem::path child_output_log() {
    std::lock_guard lock(g_log_mutex);
    return g_log_path;
}

std::string with_child_output_note(const std::string& what) {
    const std::filesystem::path log = child_output_log();
    if (log.empty()) return what;
    return what + " (its output is in " + log.string() + ")";
}

WaitStop::WaitStop() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WaitStop::~WaitStop() { close_fd(fd_); }

void WaitStop::request() {
    requested_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    if (fd_ >= 0) [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

WaitStopScope::WaitStopScope(const WaitStop& stop) : outer_(t_wait_stop) { t_wait_stop = &stop; }

WaitStopScope::~WaitStopScope() { t_wait_stop = outer_; }

bool waits_for_programs_ended() {
    const std::atomic<std::uint8_t>* flag = g_end_flag.load(std::memory_order_acquire);
    return flag != nullptr && (flag->load(std::memory_order_acquire) & 1u) != 0;
}

bool open_folder_in_file_manager(const std::filesystem::path& folder, std::string* error) {
    const std::filesystem::path opener = find_program_in_path("xdg-open");
    if (opener.empty()) {
        if (error) *error = "could not start xdg-open: it was not found in PATH";
        return false;
    }
    const ProcessResult r = run_program(opener, {folder.string()}, false);
    if (!r.started) {
        if (error) *error = r.error;
        return false;
    }
    if (r.exit_status != 0) {
        if (error)
            *error = with_child_output_note(r.exit_status < 0 ? "xdg-open " + r.error
                                                              : "xdg-open ended with status " + std::to_string(r.exit_status));
        return false;
    }
    return true;
}

std::filesystem::path local_app_data_folder(std::filesystem::path* home_folder) {
    if (home_folder) home_folder->clear();
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg);
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] != '\0') {
        home = h;
    } else {
        struct passwd pw{};
        struct passwd* found = nullptr;
        std::vector<char> buf(16384);
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) home = found->pw_dir;
    }
    if (home.empty()) return {};
    if (home_folder) *home_folder = home;
    return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace tarvo::platform
