#pragma once
// Console threads on host threads. Exactly one console thread runs translated code at a
// time; control passes between them through per-thread semaphores at the rescheduling
// points (start, priority change, send, receive, yield). Thread records and the wait
// queues live in console RAM in the console's layout; the run queue's head is held here.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace ostrel {

// Offsets of the fields of a console thread record that this layer touches.
namespace thread_field {
inline constexpr std::uint32_t next = 0x00;         // u32: next thread in its queue, 0 ends it
inline constexpr std::uint32_t priority = 0x04;     // s32: larger runs first
inline constexpr std::uint32_t queue = 0x08;        // u32: head-word address, running_queue, or 0
inline constexpr std::uint32_t state = 0x10;        // u16: 0 created, 1 once queued or started
inline constexpr std::uint32_t id = 0x14;           // s32
inline constexpr std::uint32_t context = 0x20;      // handle (8 bytes) of its UltraThreadContext, 0 for none
inline constexpr std::uint32_t start_stack = 0x28;  // u32: sp given at creation minus 16
}  // namespace thread_field

// The queue value that designates the run queue (its head word is a host variable).
inline constexpr std::uint32_t running_queue = 0xFFFFFFFFu;

// Thrown to unwind a console thread's translated frames when it is destroyed.
class thread_terminated : public std::exception {
public:
    const char* what() const noexcept override { return "console thread terminated"; }
};

// The host side of one console thread; defined in the layer's sources.
struct UltraThreadContext;

// Console-library thread routines. `thread` 0 means the calling console thread where noted.
void osCreateThread(std::uint8_t* rdram, std::uint32_t thread, std::int32_t id, std::uint32_t entry,
                    std::uint32_t arg, std::uint32_t sp, std::int32_t priority);
void osStartThread(std::uint8_t* rdram, std::uint32_t thread);
void osDestroyThread(std::uint8_t* rdram, std::uint32_t thread);                       // 0 = caller
void osSetThreadPri(std::uint8_t* rdram, std::uint32_t thread, std::int32_t priority);  // 0 = caller
std::int32_t osGetThreadPri(std::uint8_t* rdram, std::uint32_t thread);                // 0 = caller
std::int32_t osGetThreadId(std::uint8_t* rdram, std::uint32_t thread);                 // 0 = caller

// Scheduling.
void schedule_running_thread(std::uint8_t* rdram, std::uint32_t thread);  // run queue, state 1
void check_running_queue(std::uint8_t* rdram);                            // preemption check
void run_next_thread(std::uint8_t* rdram);  // caller already waits in some queue: give way
void yield_self(std::uint8_t* rdram);
[[noreturn]] void idle_thread_loop(std::uint8_t* rdram);

// Thread queues, designated by the console address of their head word (running_queue for the
// run queue). Insertion keeps priority order, a later thread before earlier ones of equal priority.
void thread_queue_insert(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t thread);
std::uint32_t thread_queue_pop(std::uint8_t* rdram, std::uint32_t queue);
bool thread_queue_remove(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t thread);
bool thread_queue_empty(const std::uint8_t* rdram, std::uint32_t queue);
std::uint32_t thread_queue_peek(const std::uint8_t* rdram, std::uint32_t queue);

// Thread naming and host priorities.
// The runtime's naming callback receives the host address of the console thread record.
using ThreadNameCallback = std::string (*)(const std::uint8_t* thread_record);
void set_thread_name_callback(ThreadNameCallback callback);
// The callback's result, else "Game Thread <id>".
std::string get_game_thread_name(const std::uint8_t* rdram, std::uint32_t thread);
void set_native_thread_name(std::string_view name);
// Accepts 0..4; anything else raises std::runtime_error("Invalid thread priority!").
void set_native_thread_priority(int priority);

// How a console thread's entry function is run on its host thread. The default builds a
// zeroed context with sp and a0 set and calls the translated function found at `entry`;
// the runtime installs its own (which also runs the game entry's thread-start hook).
using EntryRunner = void (*)(std::uint8_t* rdram, std::uint32_t entry, std::uint32_t sp, std::uint32_t arg);
void set_entry_runner(EntryRunner runner);
void default_entry_runner(std::uint8_t* rdram, std::uint32_t entry, std::uint32_t sp, std::uint32_t arg);

// Thread-locals of the calling host thread.
void mark_game_thread();              // the Game Start Thread marks itself
bool is_game_thread();                // true on console threads and the Game Start Thread
std::uint32_t current_thread();       // console address of the running thread here, or 0

// The thread cleaner joins the host threads of finished console threads until bit 0 of the
// exit flag is set.
void start_thread_cleaner();
void join_thread_cleaner();

// At shutdown, after the event threads are joined: every console thread still alive unwinds
// by thread_terminated at its next rescheduling point (those waiting are woken for it) and its
// host thread is joined. False when some thread did not get there within `timeout` (one that
// computes without ever rescheduling); those are left to the end of the process. Afterwards no
// console thread runs again.
bool end_console_threads(std::chrono::milliseconds timeout);

namespace testing {
// end_console_threads, then a reset of the layer's thread state and of the external message
// queue so that the next test starts clean (the process ends if a thread does not end).
// Call from a host thread that carries no console thread.
void end_all_console_threads();
// Number of console threads whose host thread has not been joined yet.
std::size_t live_console_threads();
}  // namespace testing

}  // namespace ostrel
