#include "tarvo/platform/termination.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

namespace tarvo::platform {

namespace {

// The handler only writes a byte into a pipe (async-signal-safe); the watcher thread does the rest.
int g_pipe[2] = {-1, -1};
std::atomic<void (*)()> g_on_request{nullptr};

void on_termination_signal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// A write to a pipe or socket whose reader is gone (a closed log pipe, a child program that ended)
// fails with EPIPE and is handled where it is made, instead of ending the process. A handler, not
// SIG_IGN, so that programs the process starts get the default action again at exec.
void on_broken_pipe(int) {}

void watch() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(g_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return;  // the pipe is gone: nothing more can arrive
        if (void (*request)() = g_on_request.load()) request();
    }
}

}  // namespace

void watch_termination_signals(void (*on_request)()) {
    g_on_request.store(on_request);
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_pipe, O_CLOEXEC) != 0) {
            std::perror("termination signals are not watched: pipe2");
            return;
        }
        // A full pipe drops the signal's byte rather than blocking the handler; the requests
        // already queued end the program anyway.
        ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
        std::thread(watch).detach();  // lives as long as the process
        struct sigaction sa {};
        sa.sa_handler = on_termination_signal;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
        struct sigaction pipe_sa {};
        pipe_sa.sa_handler = on_broken_pipe;
        pipe_sa.sa_flags = SA_RESTART;
        sigemptyset(&pipe_sa.sa_mask);
        sigaction(SIGPIPE, &pipe_sa, nullptr);
    });
}

}  // namespace tarvo::platform
