#pragma once
// Console message queues (rings of 32-bit messages in console RAM) and the external message
// queue through which host threads reach them. Only the running console thread touches a
// queue record; every other host thread posts into the external queue, which console threads
// drain at their rescheduling points.

#include <cstddef>
#include <cstdint>

namespace ostrel {

// Offsets of a message queue record.
namespace mesg_field {
inline constexpr std::uint32_t recv_waiters = 0x00;  // head word of threads blocked receiving
inline constexpr std::uint32_t send_waiters = 0x04;  // head word of threads blocked sending
inline constexpr std::uint32_t valid_count = 0x08;   // s32
inline constexpr std::uint32_t first = 0x0C;         // s32: index of the oldest message
inline constexpr std::uint32_t capacity = 0x10;      // s32
inline constexpr std::uint32_t messages = 0x14;      // u32: console address of the slots
}  // namespace mesg_field

inline constexpr std::int32_t OS_MESG_NOBLOCK = 0;
inline constexpr std::int32_t OS_MESG_BLOCK = 1;

// Kinds of events posted by host threads; each has its own keep-if-full flag.
enum class EventKind : std::uint8_t { Timer = 0, SP = 1, SI = 2, AI = 3, VI = 4, PI = 5, DP = 6 };

// One message posted by a host thread.
struct QueuedMessage {
    std::uint32_t queue = 0;    // target queue; 0 delivers nothing (but still wakes a waiter)
    std::uint32_t message = 0;
    bool jam = false;           // place at the front
    bool keep_if_full = false;  // a full target keeps the message for a later drain
};

void osCreateMesgQueue(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message_array, std::int32_t capacity);
// 0 sent; -1 when the queue is full and the call does not block (flag other than 1).
std::int32_t osSendMesg(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message, std::int32_t flag);
std::int32_t osJamMesg(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message, std::int32_t flag);
// 0 received (stored at message_addr unless it is 0); -1 when empty and not blocking.
std::int32_t osRecvMesg(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message_addr, std::int32_t flag);
// Event numbers: 4 SP, 5 SI, 6 AI, 9 DP; others are ignored.
void osSetEventMesg(std::uint8_t* rdram, std::uint32_t event, std::uint32_t queue, std::uint32_t message);

// Posts an event message from any host thread; keep-if-full comes from the runtime flags.
void enqueue_external_message(std::uint32_t queue, std::uint32_t message, bool jam, EventKind kind);
// Packs the seven keep-if-full booleans (timer, SP, SI, AI, VI, PI, DP) into the flag byte.
void set_runtime_flags(bool timer, bool sp, bool si, bool ai, bool vi, bool pi, bool dp);
std::uint8_t runtime_flags();
// Console threads only: deliver every queued message without waiting / wait for one.
void drain_external_messages(std::uint8_t* rdram);
void wait_external_message(std::uint8_t* rdram);

// A registration of an event: the target queue and the message; 0/0 until registered.
struct EventRegistration {
    std::uint32_t queue = 0;
    std::uint32_t message = 0;
};
// Current registrations (copies taken under the events mutex).
EventRegistration sp_event_registration();
EventRegistration si_event_registration();
EventRegistration ai_event_registration();
EventRegistration dp_event_registration();

namespace testing {
// Drops every message waiting in the external queue and clears the event registrations.
void reset_messages();
// Number of messages waiting in the external queue (approximate while producers run).
std::size_t external_queue_size();
}  // namespace testing

}  // namespace ostrel
