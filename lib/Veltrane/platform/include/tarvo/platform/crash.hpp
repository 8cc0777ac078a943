#pragma once
// Crash reports and stack dumps: whatever way the process dies (a fault signal, abort, an
// exception that reaches std::terminate) a report with a symbolised call stack goes to
// standard error. The same stack printer serves the developer's all-threads dump. Symbols come
// from the local disk only (never a debug-information server), and a report that starts ends
// the process within report_time_limit whatever the symbolizer or any thread does.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tarvo::platform {

// At most this many frames are printed per stack.
inline constexpr int max_stack_frames = 48;

// The longest a crash report, or another report that ends the process (bound_report), may take:
// then the process ends however far the report got, with the status it would have ended with.
// The frames of a crash report not printed by then are printed bare, with module and offset.
inline constexpr std::chrono::milliseconds report_time_limit{10000};

// Installs the fault handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL, on an alternate stack), the
// SIGABRT handler and the terminate handler, and starts the watchdog thread that bounds their
// reports (detached: it lives as long as the process). Call first thing in main; a copy of the
// process made by fork calls it again for a watchdog of its own.
void install_crash_handlers();

// For a report made on an ordinary thread before it ends the process (the shutdown deadline's):
// from now on the process ends within report_time_limit whatever any thread does, by `signal`'s
// default action or, when `signal` is 0, with `exit_status`. Starts the watchdog if need be.
void bound_report(int signal, int exit_status);

// Ends the process with SIGABRT (its default action) without the crash handler's report: for an
// end whose report was already printed.
[[noreturn]] void abort_without_report();

// Installs only the handler through which another thread takes a thread's stack (the
// all-threads dump, print_threads): for a process that keeps its own crash handling.
// install_crash_handlers installs it too.
void install_stack_dump_handler();

// Gives the calling thread an alternate signal stack if it has none, so that a stack
// overflow on it still produces a report. Threads that want reports of their own stack
// overflows call it once; the main thread gets one from install_crash_handlers.
void ensure_signal_stack();

// Prints frames[first..count) (at most max_stack_frames of them), one line each:
// "  %2d <symbol>+0x<offset> (<file>:<line>)", or without a symbol "  %2d <address>
// (<module>+0x<offset>)" ("  %2d <address>" outside every module).
// Frames after the first are return addresses; their source line is that of the call.
void print_stack(std::FILE* out, void* const* frames, int count, int first = 0);

// Prints the calling thread's stack, leaving out `skip` innermost frames besides this one.
void print_current_stack(std::FILE* out, int skip = 0);

// The body of the "--stacks" thread: waits `delay_seconds` on the steady clock, then prints
// "Thread <id>:" and the stack of every other thread of the process (the crash reports' watchdog
// aside), once. All are asked at
// once; a thread that blocks the signal that asks for its stack, or does not answer within a
// second, is named instead with where it is (its system call, kernel wait and state).
void stack_dump_thread(double delay_seconds);

// Starts stack_dump_thread on a detached thread (it ends by itself after its one dump).
void start_stack_dumper(double delay_seconds);

// Host ids of the threads named through set_current_thread_name that have not ended, the
// calling thread aside, in no particular order.
std::vector<std::uint64_t> named_threads();

// For a thread that does not end: prints, for each of `tids` (host thread ids of this process)
// that still runs, "  Thread <id> \"<name>\": <where it waits>" (the system call it is in, or
// that it runs, and its scheduler state) and, once install_crash_handlers or
// install_stack_dump_handler has run, its stack, all symbolised in one pass. A thread that has
// ended is left out; one that blocks the signal through which its stack is taken is said to,
// without a wait. Runs on an ordinary thread, never in a signal handler. Returns how many
// threads were printed.
int print_threads(std::FILE* out, const std::vector<std::uint64_t>& tids);

namespace testing {
// Called at the start of every symbol session (null: none); a test stalls the symbolizer with it.
void set_symbolizer_hook(void (*hook)());
// Replaces report_time_limit for the reports from now on.
void set_report_time_limit(std::chrono::milliseconds limit);
}  // namespace testing

}  // namespace tarvo::platform
