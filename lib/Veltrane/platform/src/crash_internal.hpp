#pragma once
// What the crash reports (crash.cpp), their time limit (crash_watchdog.cpp) and the stack
// requests of other threads (stack_requests.cpp) share. Internal to the platform library.

#include "tarvo/platform/crash.hpp"

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

// libdwfl's session handle (elfutils/libdwfl.h), named here only through a pointer.
struct Dwfl;

namespace tarvo::platform::detail {

// Frames captured per walk: enough to find the interrupted frame below the handler's own
// frames and still print max_stack_frames after it.
inline constexpr int kCaptureFrames = max_stack_frames + 16;

pid_t gettid_raw();

// The program counter of a signal handler's context (0 on an architecture not known here).
std::uintptr_t context_pc(const void* uc);

// Index of the interrupted frame (the one whose address is the signal context's pc) in a
// walk taken inside a handler; the frames before it are the handler's own.
int interrupted_frame(void* const* frames, int count, std::uintptr_t pc, int fallback);

// Installs `handler` for `sig` on the alternate stack, with `extra_flags`.
void install(int sig, void (*handler)(int, siginfo_t*, void*), int extra_flags);

// ---- The symbolizer (crash.cpp) ----
// One symbol session over the process's modules as they are mapped now. It reads the modules'
// own files and their debug files on the local disk, nothing else.
class Symbolizer {
public:
    Symbolizer();
    ~Symbolizer();
    Symbolizer(const Symbolizer&) = delete;
    Symbolizer& operator=(const Symbolizer&) = delete;

    // Prints one frame line. `is_return` marks a return address (its line is the call's).
    void print_frame(std::FILE* out, int n, std::uintptr_t addr, bool is_return) const;

private:
    Dwfl* dwfl_ = nullptr;
};

// Prints frames[first..count), at most max_stack_frames of them. `printed`, when given, is kept
// at the index after the last frame printed, for the report watchdog.
void print_frames(std::FILE* out, const Symbolizer& symbols, void* const* frames, int count, int first,
                  std::atomic<int>* printed = nullptr);

// ---- The time limit of a report (crash_watchdog.cpp) ----
// Starts the watchdog thread of this process, once (again in a copy of the process made by fork).
void start_report_watchdog();

// From here the report has its time limit. The first report arms it; one that follows (the
// abort after std::terminate's report) keeps that limit. Async-signal-safe.
void arm_report_bound(int sig, int status);

// Prints a crash report's stack, keeping its frames for the watchdog first.
void print_report_stack(void* const* frames, int count, int first);

// The watchdog's thread id, which the stack dumps leave out; 0 while this process has none.
pid_t report_watchdog_thread();

}  // namespace tarvo::platform::detail
