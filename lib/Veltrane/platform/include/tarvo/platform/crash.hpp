#pragma once
// Crash reports and stack dumps: whatever way the process dies (a fault signal, abort, an
// exception that reaches std::terminate) a report with a symbolised call stack goes to
// standard error. The same stack printer serves the developer's all-threads dump.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tarvo::platform {

// At most this many frames are printed per stack.
inline constexpr int max_stack_frames = 48;

// Installs the fault handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL, on an alternate stack), the
// SIGABRT handler and the terminate handler. Call first thing in main.
void install_crash_handlers();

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
// "Thread <id>:" and the stack of every other thread of the process, once.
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
// ended is left out. Runs on an ordinary thread, never in a signal handler. Returns how many
// threads were printed.
int print_threads(std::FILE* out, const std::vector<std::uint64_t>& tids);

}  // namespace tarvo::platform
