// Console threads: records in console RAM, the run queue, hand-over between host threads,
// the yield and idle entry points, thread naming and the thread cleaner.
#include "ostrel/threads.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "internal.hpp"
#include "ostrel/messages.hpp"
#include "tarvo/cpu_context.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/runtime_state.hpp"

namespace ostrel {

namespace {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Whether a waiter may spin at all: with one usable processor the thread that would release it
// cannot run while it spins.
bool spinning_can_pay() {
    static const bool can = tarvo::platform::usable_processor_count() > 1;
    return can;
}

// The semaphore a console thread waits on to be given the processor. It spins before it blocks
// only as long as spinning has been paying off for it: a spin that ends in a release doubles the
// next one, one that ends in blocking halves it, down to none; while at none it probes with a
// full spin now and then, so that a hand-over that became fast again is noticed (a short probe
// would not outlast the other thread's own wake-up from blocking).
class HandoverSemaphore {
public:
    void signal() { sem_.signal(); }
    void wait() {
        if (sem_.tryWait()) return;
        if (spinning_can_pay()) {
            int limit = spins_.load(std::memory_order_relaxed);
            if (limit == 0) {
                const int blocked = blocked_without_spin_.load(std::memory_order_relaxed) + 1;
                blocked_without_spin_.store(blocked == probe_interval ? 0 : blocked, std::memory_order_relaxed);
                if (blocked == probe_interval) limit = max_spins;
            }
            for (int i = 0; i < limit; ++i) {
                cpu_relax();
                if (sem_.tryWait()) {
                    spins_.store(std::min(max_spins, std::max(min_spins, limit * 2)), std::memory_order_relaxed);
                    return;
                }
            }
            const int halved = limit / 2;
            spins_.store(halved < min_spins ? 0 : halved, std::memory_order_relaxed);
        }
        sem_.wait();
    }

private:
    static constexpr int min_spins = 64, max_spins = 4096, probe_interval = 16;
    moodycamel::LightweightSemaphore sem_{0, 0};
    // Touched only by the thread that waits (one at a time).
    std::atomic<int> spins_{max_spins};
    std::atomic<int> blocked_without_spin_{0};
};

}  // namespace

struct UltraThreadContext {
    std::thread host;
    HandoverSemaphore running;      // released to let it run
    HandoverSemaphore initialized;  // released once named
    // Set (before the release of `running`) when another thread destroyed this one; the woken
    // host thread then ends without touching console RAM.
    std::atomic<bool> destroyed{false};
    // Its slot in the context table and the handle its record keeps.
    std::uint32_t slot = 0;
    std::uint64_t handle = 0;
};

namespace {

using detail::ld16;
using detail::ld32;
using detail::lds32;
using detail::st16;
using detail::st32;

// The run queue's head word. Only the running console thread touches it; the hand-over
// through the running semaphores orders the accesses of successive threads.
std::uint32_t g_run_queue_head = 0;

thread_local std::uint32_t t_current_thread = 0;
thread_local bool t_game_thread = false;
thread_local UltraThreadContext* t_self = nullptr;

std::atomic<ThreadNameCallback> g_name_callback{nullptr};
std::atomic<EntryRunner> g_entry_runner{&default_entry_runner};
std::atomic<bool> g_warned_double_insert{false};

// Finished console threads waiting to be joined.
moodycamel::BlockingConcurrentQueue<UltraThreadContext*> g_cleaner_queue{192};
std::thread g_cleaner;

// Every context not yet reclaimed, so that tests can end them all.
std::mutex g_live_mutex;
std::unordered_set<UltraThreadContext*> g_live;
std::atomic<bool> g_ending{false};

// A thread record keeps a handle to its context, not a host pointer: a slot of this table and
// the slot's generation when the context took it. The switch path resolves a handle with two
// loads and no lock; slots are taken and given back under g_live_mutex.
constexpr std::uint32_t context_slots = 4096;
struct ContextSlot {
    std::atomic<UltraThreadContext*> ctx{nullptr};
    std::atomic<std::uint64_t> handle{0};
};
ContextSlot g_slots[context_slots];
std::vector<std::uint32_t> g_free_slots;  // under g_live_mutex
std::uint32_t g_slots_used = 0;           // under g_live_mutex
std::uint32_t g_generation = 0x2F6B1D3Au; // under g_live_mutex

// Takes a slot for `ctx` and gives it its handle (called with g_live_mutex held).
void take_slot(UltraThreadContext* ctx) {
    std::uint32_t slot;
    if (!g_free_slots.empty()) {
        slot = g_free_slots.back();
        g_free_slots.pop_back();
    } else if (g_slots_used < context_slots) {
        slot = g_slots_used++;
    } else {
        throw std::runtime_error("ostrel: too many console threads at once (" + std::to_string(context_slots) + ")");
    }
    g_generation += 0x9E3779B9u;
    if (g_generation == 0) g_generation = 1;
    ctx->slot = slot;
    ctx->handle = (static_cast<std::uint64_t>(g_generation) << 32) | (slot + 1);
    g_slots[slot].handle.store(ctx->handle, std::memory_order_relaxed);
    g_slots[slot].ctx.store(ctx, std::memory_order_release);
}
// Gives the slot back (called with g_live_mutex held).
void give_slot(UltraThreadContext* ctx) {
    g_slots[ctx->slot].ctx.store(nullptr, std::memory_order_release);
    g_slots[ctx->slot].handle.store(0, std::memory_order_relaxed);
    g_free_slots.push_back(ctx->slot);
}

// A corrupt queue (a cycle in the game's records) must not hang the host.
constexpr int max_queue_walk = 1 << 16;
[[noreturn]] void corrupt_queue(std::uint32_t queue) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "ostrel: thread queue 0x%08X is corrupt (it does not end)", queue);
    throw std::runtime_error(buf);
}

// Record fields.
std::uint32_t t_next(const std::uint8_t* rdram, std::uint32_t t) { return ld32(rdram, t + thread_field::next); }
void set_next(std::uint8_t* rdram, std::uint32_t t, std::uint32_t v) { st32(rdram, t + thread_field::next, v); }
std::int32_t t_priority(const std::uint8_t* rdram, std::uint32_t t) { return lds32(rdram, t + thread_field::priority); }
std::uint32_t t_queue(const std::uint8_t* rdram, std::uint32_t t) { return ld32(rdram, t + thread_field::queue); }
void set_queue(std::uint8_t* rdram, std::uint32_t t, std::uint32_t q) { st32(rdram, t + thread_field::queue, q); }
std::uint16_t t_state(const std::uint8_t* rdram, std::uint32_t t) { return ld16(rdram, t + thread_field::state); }
void set_state(std::uint8_t* rdram, std::uint32_t t, std::uint16_t s) { st16(rdram, t + thread_field::state, s); }
// The record keeps the context's handle in console RAM, where game code can overwrite it: a
// value that names no live context is refused instead of being followed.
UltraThreadContext* t_context(const std::uint8_t* rdram, std::uint32_t t) {
    const std::uint64_t handle = detail::ld_host<std::uint64_t>(rdram, t + thread_field::context);
    if (handle == 0) return nullptr;
    const std::uint64_t slot = (handle & 0xFFFFFFFFu) - 1;
    if (slot < context_slots) {
        const ContextSlot& s = g_slots[slot];
        UltraThreadContext* c = s.ctx.load(std::memory_order_acquire);
        if (c != nullptr && s.handle.load(std::memory_order_relaxed) == handle) return c;
    }
    char buf[112];
    std::snprintf(buf, sizeof buf, "ostrel: thread record 0x%08X names no console thread (its record was overwritten)", t);
    throw std::runtime_error(buf);
}
void set_context(std::uint8_t* rdram, std::uint32_t t, UltraThreadContext* c) {
    detail::st_host<std::uint64_t>(rdram, t + thread_field::context, c != nullptr ? c->handle : 0);
}

std::uint32_t head_load(const std::uint8_t* rdram, std::uint32_t queue) {
    return queue == running_queue ? g_run_queue_head : ld32(rdram, queue);
}
void head_store(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t v) {
    if (queue == running_queue)
        g_run_queue_head = v;
    else
        st32(rdram, queue, v);
}

// Waits until this thread is given the processor again. A thread destroyed meanwhile (or
// whose record names another context now) unwinds.
void handover_wait(std::uint8_t* rdram) {
    UltraThreadContext* self = t_self;
    self->running.wait();
    if (self->destroyed.load(std::memory_order_acquire)) throw thread_terminated{};
    if (t_context(rdram, t_current_thread) != self) throw thread_terminated{};
}

// The run queue's head after dropping threads that finished while queued (a start of a
// finished thread); 0 when nothing can run.
std::uint32_t peek_runnable(std::uint8_t* rdram) {
    for (;;) {
        const std::uint32_t head = g_run_queue_head;
        if (head == 0 || t_context(rdram, head) != nullptr) return head;
        thread_queue_pop(rdram, running_queue);
    }
}

// Gives the processor to `thread` (already taken out of the run queue).
void release_thread(const std::uint8_t* rdram, std::uint32_t thread) { t_context(rdram, thread)->running.signal(); }

[[noreturn]] void no_threads_left() { throw std::runtime_error("No threads left to run!\n"); }

void reclaim(UltraThreadContext* ctx) {
    {
        std::lock_guard lock(g_live_mutex);
        g_live.erase(ctx);
        give_slot(ctx);
    }
    if (ctx->host.joinable()) ctx->host.join();
    delete ctx;
}

void thread_body(UltraThreadContext* self, std::uint8_t* rdram, std::uint32_t thread, std::uint32_t entry,
                 std::uint32_t arg) {
    t_current_thread = thread;
    t_game_thread = true;
    t_self = self;
    set_native_thread_name(get_game_thread_name(rdram, thread));
    self->initialized.signal();

    try {
        handover_wait(rdram);
        const std::uint32_t sp = ld32(rdram, thread + thread_field::start_stack);
        g_entry_runner.load(std::memory_order_acquire)(rdram, entry, sp, arg);
    } catch (const thread_terminated&) {
    }

    // The entry returned, or the thread destroyed itself: hand the processor on. A thread
    // destroyed by another one is not running and leaves console RAM alone.
    if (!self->destroyed.load(std::memory_order_acquire) && t_context(rdram, thread) == self) {
        set_context(rdram, thread, nullptr);
        const std::uint32_t next = peek_runnable(rdram);
        if (next == 0) no_threads_left();
        thread_queue_pop(rdram, running_queue);
        release_thread(rdram, next);
    }
    g_cleaner_queue.enqueue(self);
}

void cleaner_loop() {
    while (!tarvo::exit_requested()) {
        UltraThreadContext* ctx = nullptr;
        if (g_cleaner_queue.wait_dequeue_timed(ctx, std::chrono::milliseconds(10))) reclaim(ctx);
    }
}

}  // namespace

namespace detail {
void require_console_thread(const char* what) {
    if (t_current_thread == 0) {
        throw std::runtime_error(std::string("ostrel: ") + what +
                                 " needs a console thread, and this host thread carries none");
    }
}
void throw_if_ending() {
    if (g_ending.load(std::memory_order_acquire)) throw thread_terminated{};
}
}  // namespace detail

// ---------------------------------------------------------------------------------------
// Queues

void thread_queue_insert(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t thread) {
    const std::uint32_t head = head_load(rdram, queue);
    int steps = 0;
    for (std::uint32_t t = head; t != 0; t = t_next(rdram, t)) {
        if (++steps > max_queue_walk) corrupt_queue(queue);
        if (t == thread) {
            if (!g_warned_double_insert.exchange(true))
                std::fprintf(stderr, "ostrel: thread %d was put in a queue it was in already\n",
                             lds32(rdram, thread + thread_field::id));
            return;
        }
    }
    const std::int32_t priority = t_priority(rdram, thread);
    std::uint32_t prev = 0;
    std::uint32_t next = head;
    if (head != 0 && t_priority(rdram, head) > priority) {
        prev = head;
        next = t_next(rdram, head);
        while (next != 0 && t_priority(rdram, next) > priority) {
            prev = next;
            next = t_next(rdram, next);
        }
    }
    set_next(rdram, thread, next);
    set_queue(rdram, thread, queue);
    if (prev == 0)
        head_store(rdram, queue, thread);
    else
        set_next(rdram, prev, thread);
}

std::uint32_t thread_queue_pop(std::uint8_t* rdram, std::uint32_t queue) {
    const std::uint32_t head = head_load(rdram, queue);
    if (head == 0) return 0;
    head_store(rdram, queue, t_next(rdram, head));
    set_queue(rdram, head, 0);
    return head;
}

bool thread_queue_remove(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t thread) {
    if (queue == 0) return false;
    std::uint32_t prev = 0;
    int steps = 0;
    for (std::uint32_t t = head_load(rdram, queue); t != 0; prev = t, t = t_next(rdram, t)) {
        if (++steps > max_queue_walk) corrupt_queue(queue);
        if (t != thread) continue;
        if (prev == 0)
            head_store(rdram, queue, t_next(rdram, t));
        else
            set_next(rdram, prev, t_next(rdram, t));
        set_next(rdram, t, 0);
        return true;
    }
    return false;
}

bool thread_queue_empty(const std::uint8_t* rdram, std::uint32_t queue) { return head_load(rdram, queue) == 0; }
std::uint32_t thread_queue_peek(const std::uint8_t* rdram, std::uint32_t queue) { return head_load(rdram, queue); }

// ---------------------------------------------------------------------------------------
// Scheduling

void schedule_running_thread(std::uint8_t* rdram, std::uint32_t thread) {
    thread_queue_insert(rdram, running_queue, thread);
    set_state(rdram, thread, 1);
}

void check_running_queue(std::uint8_t* rdram) {
    const std::uint32_t self = t_current_thread;
    if (self == 0) return;  // a host thread without a console thread has nothing to give up
    const std::uint32_t head = peek_runnable(rdram);
    if (head == 0) return;
    if (t_priority(rdram, self) >= t_priority(rdram, head)) return;
    thread_queue_pop(rdram, running_queue);
    schedule_running_thread(rdram, self);
    release_thread(rdram, head);
    handover_wait(rdram);
}

void run_next_thread(std::uint8_t* rdram) {
    detail::require_console_thread("waiting");
    const std::uint32_t next = peek_runnable(rdram);
    if (next == 0) no_threads_left();
    thread_queue_pop(rdram, running_queue);
    release_thread(rdram, next);
    handover_wait(rdram);
}

void yield_self(std::uint8_t* rdram) {
    wait_external_message(rdram);
    check_running_queue(rdram);
}

void idle_thread_loop(std::uint8_t* rdram) {
    for (;;) {
        wait_external_message(rdram);
        check_running_queue(rdram);
    }
}

// ---------------------------------------------------------------------------------------
// Thread routines

void osCreateThread(std::uint8_t* rdram, std::uint32_t thread, std::int32_t id, std::uint32_t entry,
                    std::uint32_t arg, std::uint32_t sp, std::int32_t priority) {
    set_next(rdram, thread, 0);
    set_queue(rdram, thread, 0);
    st32(rdram, thread + thread_field::priority, static_cast<std::uint32_t>(priority));
    st32(rdram, thread + thread_field::id, static_cast<std::uint32_t>(id));
    set_state(rdram, thread, 0);
    st32(rdram, thread + thread_field::start_stack, sp - 16u);

    auto* ctx = new UltraThreadContext;
    try {
        std::lock_guard lock(g_live_mutex);
        take_slot(ctx);
        g_live.insert(ctx);
    } catch (...) {
        delete ctx;
        throw;
    }
    set_context(rdram, thread, ctx);
    try {
        ctx->host = std::thread(thread_body, ctx, rdram, thread, entry, arg);
    } catch (...) {
        set_context(rdram, thread, nullptr);
        {
            std::lock_guard lock(g_live_mutex);
            g_live.erase(ctx);
            give_slot(ctx);
        }
        delete ctx;
        throw;
    }
    ctx->initialized.wait();
}

void osStartThread(std::uint8_t* rdram, std::uint32_t thread) {
    // The running thread is already started; queueing it as well would let it run twice.
    if (thread == t_current_thread && thread != 0) return;
    if (t_current_thread != 0) {
        schedule_running_thread(rdram, thread);
        check_running_queue(rdram);
        return;
    }
    // The first console thread, started by a host thread (the boot code on the Game Start
    // Thread): it runs at once while the caller goes on.
    set_state(rdram, thread, 1);
    if (UltraThreadContext* ctx = t_context(rdram, thread)) ctx->running.signal();
}

void osDestroyThread(std::uint8_t* rdram, std::uint32_t thread) {
    if (thread == 0) thread = t_current_thread;
    if (thread == 0) return;
    if (thread == t_current_thread) throw thread_terminated{};
    if (t_state(rdram, thread) != 0) thread_queue_remove(rdram, t_queue(rdram, thread), thread);
    if (UltraThreadContext* ctx = t_context(rdram, thread)) {
        set_context(rdram, thread, nullptr);
        ctx->destroyed.store(true, std::memory_order_release);
        ctx->running.signal();
    }
}

void osSetThreadPri(std::uint8_t* rdram, std::uint32_t thread, std::int32_t priority) {
    if (thread == 0) thread = t_current_thread;
    if (thread == 0) return;
    if (t_priority(rdram, thread) == priority) return;
    st32(rdram, thread + thread_field::priority, static_cast<std::uint32_t>(priority));
    if (thread != t_current_thread && t_state(rdram, thread) != 0) {
        // Re-sort it within its queue. A thread in no queue (finished, or just popped) stays out.
        const std::uint32_t queue = t_queue(rdram, thread);
        if (thread_queue_remove(rdram, queue, thread)) thread_queue_insert(rdram, queue, thread);
    }
    check_running_queue(rdram);
}

std::int32_t osGetThreadPri(std::uint8_t* rdram, std::uint32_t thread) {
    if (thread == 0) thread = t_current_thread;
    return t_priority(rdram, thread);
}

std::int32_t osGetThreadId(std::uint8_t* rdram, std::uint32_t thread) {
    if (thread == 0) thread = t_current_thread;
    return lds32(rdram, thread + thread_field::id);
}

// ---------------------------------------------------------------------------------------
// Naming, priorities, entry runner, thread-locals

void set_thread_name_callback(ThreadNameCallback callback) {
    g_name_callback.store(callback, std::memory_order_release);
}

std::string get_game_thread_name(const std::uint8_t* rdram, std::uint32_t thread) {
    if (ThreadNameCallback cb = g_name_callback.load(std::memory_order_acquire))
        return cb(rdram + tarvo::rdram_offset(thread));
    return "Game Thread " + std::to_string(lds32(rdram, thread + thread_field::id));
}

void set_native_thread_name(std::string_view name) { tarvo::platform::set_current_thread_name(name); }

void set_native_thread_priority(int priority) {
    if (priority < 0 || priority > 4) throw std::runtime_error("Invalid thread priority!");
}

void set_entry_runner(EntryRunner runner) {
    g_entry_runner.store(runner != nullptr ? runner : &default_entry_runner, std::memory_order_release);
}

void default_entry_runner(std::uint8_t* rdram, std::uint32_t entry, std::uint32_t sp, std::uint32_t arg) {
    tarvo::cpu_context ctx;
    tarvo::reset_context(&ctx);
    ctx.r[29] = static_cast<std::int32_t>(sp);
    ctx.r[4] = static_cast<std::int32_t>(arg);
    tarvo::find_function_at_vram(entry)(rdram, &ctx);
}

void mark_game_thread() { t_game_thread = true; }
bool is_game_thread() { return t_game_thread; }
std::uint32_t current_thread() { return t_current_thread; }

// ---------------------------------------------------------------------------------------
// Thread cleaner

void start_thread_cleaner() {
    if (!g_cleaner.joinable()) g_cleaner = std::thread(cleaner_loop);
}

void join_thread_cleaner() {
    if (g_cleaner.joinable()) g_cleaner.join();
    // Threads that finished after the cleaner's last turn have ended or are ending: join them too.
    UltraThreadContext* ctx = nullptr;
    while (g_cleaner_queue.try_dequeue(ctx)) reclaim(ctx);
}

bool end_console_threads(std::chrono::milliseconds timeout) {
    g_ending.store(true, std::memory_order_release);
    {
        std::lock_guard lock(g_live_mutex);
        for (UltraThreadContext* ctx : g_live) {
            ctx->destroyed.store(true, std::memory_order_release);
            ctx->running.signal();
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        UltraThreadContext* ctx = nullptr;
        while (g_cleaner_queue.try_dequeue(ctx)) reclaim(ctx);
        if (testing::live_console_threads() == 0) break;
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Wakes a thread that waits for an external message (idle loop, yield).
        enqueue_external_message(0, 0, false, EventKind::Timer);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g_run_queue_head = 0;
    return true;
}

namespace testing {

void end_all_console_threads() {
    if (!end_console_threads(std::chrono::seconds(20))) {
        std::fprintf(stderr, "ostrel: console threads did not end\n");
        std::abort();
    }
    g_warned_double_insert.store(false);
    ostrel::testing::reset_messages();
    g_ending.store(false, std::memory_order_release);
}

std::size_t live_console_threads() {
    std::lock_guard lock(g_live_mutex);
    return g_live.size();
}

}  // namespace testing

}  // namespace ostrel
