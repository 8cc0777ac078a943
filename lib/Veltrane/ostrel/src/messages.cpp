// Message queues on the game's records in console RAM, and the external message queue that
// carries messages and hardware events from host threads to them.
#include "ostrel/messages.hpp"

#include <atomic>
#include <mutex>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "internal.hpp"
#include "ostrel/threads.hpp"

namespace ostrel {
namespace {

using detail::ld32;
using detail::lds32;
using detail::st32;

// Messages that must not be written to console RAM by their sender wait here until a drain or
// wait_external_message moves them into the game's queues. Sends from game threads drain this
// queue first and then work on the ring in console RAM directly, parking the console thread when a
// blocking call cannot proceed. The code on the ring takes no lock, so it belongs on game threads;
// only the event registrations are guarded by the events mutex.
moodycamel::BlockingConcurrentQueue<QueuedMessage> g_external{192};
// Bit k set means that messages of the EventKind with value k are retried when their target queue
// is full.
std::atomic<std::uint8_t> g_runtime_flags{0};

detail::EventRegistrations g_events;

// Index arithmetic on the ring. The fields come from game RAM: a capacity that is not positive
// holds nothing, and indices are reduced into [0, capacity).
std::uint32_t ring_index(std::int64_t i, std::int32_t capacity) {
    // The C++ remainder takes the sign of i, so a negative one is shifted up: with capacity 4, i =
    // -1 gives r = -1 and index 3. Capacity must be positive, which callers check first, or this
    // could divide by zero.
    const std::int64_t r = i % capacity;
    return static_cast<std::uint32_t>(r < 0 ? r + capacity : r);
}

std::uint32_t slot_address(const std::uint8_t* rdram, std::uint32_t mq, std::uint32_t index) {
    // Each slot is one 4-byte word, so index 3 lies 12 bytes past the start of the array.
    return ld32(rdram, mq + mesg_field::messages) + 4u * index;
}

bool has_room(const std::uint8_t* rdram, std::uint32_t mq) {
    const std::int32_t capacity = lds32(rdram, mq + mesg_field::capacity);
    return capacity > 0 && lds32(rdram, mq + mesg_field::valid_count) < capacity;
}

// Puts a message into a queue that has room, and wakes the first receiver waiting on it.
void put_into(std::uint8_t* rdram, std::uint32_t mq, std::uint32_t message, bool jam) {
    // The caller must have seen has_room return true, which guarantees a positive capacity and a
    // free slot.
    const std::int32_t capacity = lds32(rdram, mq + mesg_field::capacity);
    const std::int32_t valid = lds32(rdram, mq + mesg_field::valid_count);
    const std::int32_t first = lds32(rdram, mq + mesg_field::first);
    std::uint32_t slot;
    if (jam) {
        // Jamming steps first back by one so the message is received next: with capacity 4 and
        // first 0, it goes to slot 3 and first becomes 3.
        slot = ring_index(static_cast<std::int64_t>(capacity) + first - 1, capacity);
        st32(rdram, mq + mesg_field::first, slot);
    } else {
        // A plain send goes behind the last valid message: with capacity 4, first 3 and two
        // messages held, the slot is 5 % 4 = 1.
        slot = ring_index(static_cast<std::int64_t>(first) + valid, capacity);
    }
    st32(rdram, slot_address(rdram, mq, slot), message);
    st32(rdram, mq + mesg_field::valid_count, static_cast<std::uint32_t>(valid + 1));
    // The receiver is woken only after the message and count are stored, so it finds them when it
    // runs. It takes the message itself by repeating its own check.
    if (!thread_queue_empty(rdram, mq + mesg_field::recv_waiters))
        schedule_running_thread(rdram, thread_queue_pop(rdram, mq + mesg_field::recv_waiters));
}

// Send and jam. Blocking waits in the send-wait queue until there is room.
bool put_message(std::uint8_t* rdram, std::uint32_t mq, std::uint32_t message, bool jam, bool block) {
    // A null queue counts as a successful send, whereas take_message reports failure for one.
    if (mq == 0) return true;
    // Room is checked again after every wake, because another thread may have filled the slot
    // before this one ran.
    while (!has_room(rdram, mq)) {
        if (!block) return false;
        detail::require_console_thread("a blocking send");
        thread_queue_insert(rdram, mq + mesg_field::send_waiters, current_thread());
        run_next_thread(rdram);
    }
    put_into(rdram, mq, message, jam);
    return true;
}

bool take_message(std::uint8_t* rdram, std::uint32_t mq, std::uint32_t message_addr, bool block) {
    if (mq == 0) return false;
    // The capacity test also keeps ring_index from dividing by zero when the game's record is
    // unset.
    while (lds32(rdram, mq + mesg_field::valid_count) <= 0 || lds32(rdram, mq + mesg_field::capacity) <= 0) {
        if (!block) return false;
        detail::require_console_thread("a blocking receive");
        thread_queue_insert(rdram, mq + mesg_field::recv_waiters, current_thread());
        run_next_thread(rdram);
    }
    const std::int32_t capacity = lds32(rdram, mq + mesg_field::capacity);
    const std::int32_t first = lds32(rdram, mq + mesg_field::first);
    // The stored first comes from game RAM and may lie outside the ring, so it is reduced before
    // use.
    const std::uint32_t index = ring_index(first, capacity);
    // A zero address discards the message, but it is still removed from the queue.
    if (message_addr != 0) st32(rdram, message_addr, ld32(rdram, slot_address(rdram, mq, index)));
    st32(rdram, mq + mesg_field::first, ring_index(static_cast<std::int64_t>(index) + 1, capacity));
    st32(rdram, mq + mesg_field::valid_count,
         static_cast<std::uint32_t>(lds32(rdram, mq + mesg_field::valid_count) - 1));
    // A slot is now free, so one waiting sender is made runnable; it checks for room again before
    // storing.
    if (!thread_queue_empty(rdram, mq + mesg_field::send_waiters))
        schedule_running_thread(rdram, thread_queue_pop(rdram, mq + mesg_field::send_waiters));
    return true;
}

enum class Delivery { Done, Full };

Delivery deliver(std::uint8_t* rdram, const QueuedMessage& m) {
    // Reported as done so that a message without a queue is dropped instead of being retried
    // forever.
    if (m.queue == 0) return Delivery::Done;
    if (!has_room(rdram, m.queue)) return Delivery::Full;
    put_into(rdram, m.queue, m.message, m.jam);
    return Delivery::Done;
}

std::int32_t send_or_jam(std::uint8_t* rdram, std::uint32_t mq, std::uint32_t message, std::int32_t flag, bool jam) {
    if (!is_game_thread()) {
        // Host threads never block and never touch console RAM.
        g_external.enqueue(QueuedMessage{mq, message, jam, false});
        // Success here means only that the message was queued. With keep_if_full false, it is
        // dropped if the target is full when it is drained.
        return 0;
    }
    // Messages already waiting from host threads are delivered before this one, so they keep their
    // earlier place.
    drain_external_messages(rdram);
    const bool ok = put_message(rdram, mq, message, jam, flag == OS_MESG_BLOCK);
    // Runs after the queue work, since that may have made a waiting thread runnable.
    check_running_queue(rdram);
    return ok ? 0 : -1;
}

}  // namespace

namespace detail {
std::mutex& events_mutex() {
    static std::mutex m;
    return m;
}
EventRegistrations& event_registrations() { return g_events; }
}  // namespace detail

void osCreateMesgQueue(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message_array, std::int32_t capacity) {
    if (queue == 0) return;
    st32(rdram, queue + mesg_field::capacity, static_cast<std::uint32_t>(capacity));
    st32(rdram, queue + mesg_field::messages, message_array);
    // Zeroes the words at offsets 0, 4, 8 and 12 after the stores above, so capacity and messages
    // must lie outside those 16 bytes.
    for (std::uint32_t off = 0; off < 0x10; off += 4) st32(rdram, queue + off, 0);
}

std::int32_t osSendMesg(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message, std::int32_t flag) {
    return send_or_jam(rdram, queue, message, flag, false);
}

std::int32_t osJamMesg(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message, std::int32_t flag) {
    return send_or_jam(rdram, queue, message, flag, true);
}

std::int32_t osRecvMesg(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message_addr, std::int32_t flag) {
    // Brings in pending external messages first, so that even a non-blocking receive can see them.
    // This writes console RAM on the calling thread.
    drain_external_messages(rdram);
    const bool ok = take_message(rdram, queue, message_addr, flag == OS_MESG_BLOCK);
    check_running_queue(rdram);
    return ok ? 0 : -1;
}

void osSetEventMesg(std::uint8_t*, std::uint32_t event, std::uint32_t queue, std::uint32_t message) {
    std::lock_guard lock(detail::events_mutex());
    // Only these four event numbers are recorded, and registering one again replaces its earlier
    // queue and message; other numbers are ignored.
    switch (event) {
        case 4: g_events.sp = {queue, message}; break;
        case 5: g_events.si = {queue, message}; break;
        case 6: g_events.ai = {queue, message}; break;
        case 9: g_events.dp = {queue, message}; break;
        default: break;
    }
}

EventRegistration sp_event_registration() {
    std::lock_guard lock(detail::events_mutex());
    return g_events.sp;
}
EventRegistration si_event_registration() {
    std::lock_guard lock(detail::events_mutex());
    return g_events.si;
}
EventRegistration ai_event_registration() {
    std::lock_guard lock(detail::events_mutex());
    return g_events.ai;
}
EventRegistration dp_event_registration() {
    std::lock_guard lock(detail::events_mutex());
    return g_events.dp;
}

void enqueue_external_message(std::uint32_t queue, std::uint32_t message, bool jam, EventKind kind) {
    // The flag is read at the time of queuing, so a later set_runtime_flags does not change
    // messages already waiting.
    const bool keep = ((g_runtime_flags.load(std::memory_order_relaxed) >> static_cast<unsigned>(kind)) & 1u) != 0;
    g_external.enqueue(QueuedMessage{queue, message, jam, keep});
}

void set_runtime_flags(bool timer, bool sp, bool si, bool ai, bool vi, bool pi, bool dp) {
    const bool flags[] = {timer, sp, si, ai, vi, pi, dp};
    std::uint8_t v = 0;
    // The array order must match the values of EventKind, as enqueue_external_message shifts by
    // them. With only timer and si true, the result is 1 + 4 = 5.
    for (unsigned k = 0; k < 7; ++k) v |= static_cast<std::uint8_t>(flags[k] ? 1u << k : 0u);
    g_runtime_flags.store(v, std::memory_order_relaxed);
}

std::uint8_t runtime_flags() { return g_runtime_flags.load(std::memory_order_relaxed); }

void drain_external_messages(std::uint8_t* rdram) {
    thread_local std::vector<QueuedMessage> kept;
    kept.clear();
    QueuedMessage m;
    // Kept messages are set aside until the loop ends; putting them back at once would make it
    // spin on a full queue.
    while (g_external.try_dequeue(m)) {
        if (deliver(rdram, m) == Delivery::Full && m.keep_if_full) kept.push_back(m);
    }
    // Kept messages are tried again at the next drain, never twice in one.
    for (const QueuedMessage& k : kept) g_external.enqueue(k);
}

void wait_external_message(std::uint8_t* rdram) {
    QueuedMessage m;
    g_external.wait_dequeue(m);
    // Checked after waking and before delivery, so a message that arrives while threads are ending
    // is taken but not written to console RAM.
    detail::throw_if_ending();
    if (deliver(rdram, m) == Delivery::Full && m.keep_if_full) g_external.enqueue(m);
}

namespace testing {

void reset_messages() {
    QueuedMessage m;
    while (g_external.try_dequeue(m)) {
    }
    // The lock covers only the registrations; the external queue above does its own
    // synchronisation.
    std::lock_guard lock(detail::events_mutex());
    g_events = detail::EventRegistrations{};
}

// The size is an estimate while other threads are still adding or removing messages.
std::size_t external_queue_size() { return g_external.size_approx(); }

}  // namespace testing

}  // namespace ostrel
