// The VI, SP Task and Gfx threads: retrace pacing and the double-buffered VI state, RSP task
// submission, and the gfx action queue that drives the render context.
#include "ostrel/events.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "internal.hpp"
#include "ostrel/address.hpp"
#include "ostrel/error.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/threads.hpp"
#include "ostrel/timers.hpp"
#include "tarvo/dma.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/platform/precise_sleep.hpp"
#include "tarvo/rsp_registry.hpp"
#include "tarvo/runtime_state.hpp"

namespace ostrel {
namespace {

constexpr std::uint64_t retrace_multiplier = 1;

// Offsets of the VI mode record (words).
namespace mode_field {
constexpr std::uint32_t control = 0x04, width = 0x08, burst = 0x0C, v_sync = 0x10, h_sync = 0x14, leap = 0x18,
                        h_start = 0x1C, x_scale = 0x20;
constexpr std::uint32_t field0_origin = 0x28, field0_y_scale = 0x2C, field0_v_start = 0x30, field0_v_burst = 0x34,
                        field0_v_intr = 0x38;
}  // namespace mode_field

// The mode shown while no game runs, words from offset 0.
constexpr std::uint32_t placeholder_mode[20] = {
    0x02000000, 0x0000311E, 320,        0x03E52239, 0x0000020D, 0x00000C15, 0x0C150C15,
    0x006C02EC, 0x00000200, 0,          0x00000280, 0x00000400, 0x002501FF, 0x000E0204,
    2,          0x00000280, 0x00000400, 0x002501FF, 0x000E0204, 2,
};
constexpr std::uint32_t placeholder_framebuffers[2] = {0x80700000u, 0x80725800u};

struct ViState {
    const std::uint32_t* mode = nullptr;  // host address of the mode record's first word
    std::uint32_t framebuffer = 0;
    std::uint32_t event_queue = 0;
    std::uint32_t event_message = 0;
    std::uint32_t status = 0;  // bit 0x20: blanked
    std::uint32_t control = 0;
    std::uint32_t retrace_count = 1;
};
constexpr std::uint32_t status_blanked = 0x20;

// Under the events mutex.
ViState g_vi[2];
int g_vi_current = 0;
ViState& next_vi() { return g_vi[g_vi_current ^ 1]; }
ViState& current_vi() { return g_vi[g_vi_current]; }

// VI Thread only.
ViRegisters g_vi_computed{};
std::uint32_t g_vi_countdown = 1;
unsigned g_placeholder_index = 0;

// Gfx Thread only: what the renderer reads.
ViRegisters g_vi_for_renderer{};

EventsCallbacks g_events_callbacks;

// Gfx action queue: producers serialised by a mutex around one shared producer token (the
// queue's explicit producer may only be used by one thread at a time), one consumer (the Gfx
// Thread), and a counting semaphore given once per queued action and once per wake-up. A
// wake-up carries no action: the Gfx Thread then finds the queue empty, or one action early
// whose own count it later finds without an action; either way nothing is lost.
moodycamel::ConcurrentQueue<GfxAction> g_gfx_queue{64};
std::mutex g_gfx_producer_mutex;
moodycamel::ProducerToken g_gfx_producer{g_gfx_queue};
moodycamel::LightweightSemaphore g_gfx_signal;

// Placeholder retraces whose screen update waits for the Gfx Thread. While no game runs, a Gfx
// Thread that falls behind (a slow device, a busy machine) makes the VI Thread skip placeholder
// retraces instead of queueing them without bound, so that what is queued after them (a
// configuration change) is served within a few frames.
constexpr int max_screen_updates_queued = 3;
std::atomic<int> g_screen_updates_queued{0};

// Wakes the Gfx Thread without an action (the exit flag was raised).
void wake_gfx_thread() { g_gfx_signal.signal(); }

// SP task queue: host addresses of task records; null ends the thread.
moodycamel::BlockingConcurrentQueue<const tarvo::OSTask*> g_sp_queue{64};

std::atomic<std::uint32_t> g_chosen_api{0};
std::atomic<std::uint32_t> g_setup_result{0};

std::thread g_vi_thread, g_sp_thread, g_gfx_thread;
std::uint8_t* g_rdram = nullptr;

std::uint32_t mode_word(const std::uint32_t* mode, std::uint32_t offset) { return mode[offset / 4]; }

ViRegisters compute_registers(const ViState& s) {
    const std::uint32_t* m = s.mode;
    ViRegisters r{};
    r.status = s.control;
    r.origin = osVirtualToPhysical(s.framebuffer) + mode_word(m, mode_field::field0_origin);
    r.width = mode_word(m, mode_field::width);
    r.v_intr = mode_word(m, mode_field::field0_v_intr);
    r.v_current = 0;
    r.burst = mode_word(m, mode_field::burst);
    r.v_sync = mode_word(m, mode_field::v_sync);
    r.h_sync = mode_word(m, mode_field::h_sync);
    r.leap = mode_word(m, mode_field::leap);
    r.h_start = (s.status & status_blanked) ? 0 : mode_word(m, mode_field::h_start);
    r.v_start = mode_word(m, mode_field::field0_v_start);
    r.v_burst = mode_word(m, mode_field::field0_v_burst);
    r.x_scale = mode_word(m, mode_field::x_scale);
    r.y_scale = mode_word(m, mode_field::field0_y_scale);
    return r;
}

void vi_thread_func() {
    set_native_thread_name("VI Thread");
    set_native_thread_priority(4);
    std::uint64_t retrace_counter = 0;
    while (!tarvo::exit_requested()) {
        const std::int64_t now = time_since_start();
        const std::int64_t target = vi_retrace_target(retrace_counter, now);
        if (now < target) {
            const std::int64_t ms = (target - now + 999'999) / 1'000'000;
            const std::uint64_t deadline = get_start_time() + static_cast<std::uint64_t>(now + ms * 1'000'000);
            // A game's retraces are paced to the microsecond; the placeholder screen's need not
            // be, and the last stretch's yield loop would be most of what the launcher at rest
            // costs.
            if (tarvo::is_game_started())
                tarvo::platform::sleep_until_ns(deadline);
            else
                tarvo::platform::sleep_until_ns_coarse(deadline);
        }
        retrace_counter = vi_retrace_counter_at(time_since_start());
        vi_retrace(g_rdram);
    }
}

void sp_task_thread_func(moodycamel::LightweightSemaphore* started) {
    set_native_thread_name("SP Task Thread");
    set_native_thread_priority(1);
    started->signal();
    for (;;) {
        const tarvo::OSTask* task = nullptr;
        g_sp_queue.wait_dequeue(task);
        if (task == nullptr) return;
        if (!run_rsp_task_callback(g_rdram, task)) {
            std::fprintf(stderr, "Failed to execute task type: %u\n", task->type);
            ostrel::exit_with_status("lib/Veltrane/ostrel/src/events", 545, "task_thread_func", 1);
        }
        const EventRegistration sp = sp_event_registration();
        enqueue_external_message(sp.queue, sp.message, false, EventKind::SP);
    }
}

void serve(renderer::RendererContext& context, renderer::GraphicsConfig& applied, GfxAction& action) {
    if (auto* task = std::get_if<SpTaskAction>(&action)) {
        context.send_dl(task->task.data());
        const EventRegistration sp = sp_event_registration();
        enqueue_external_message(sp.queue, sp.message, false, EventKind::SP);
        if (!take_dp_event_skip()) post_dp_event();
    } else if (auto* screen = std::get_if<ScreenUpdateAction>(&action)) {
        g_screen_updates_queued.fetch_sub(1, std::memory_order_acq_rel);
        g_vi_for_renderer = screen->registers;
        context.update_screen();
        context.get_display_framerate();
        context.get_resolution_scale();
    } else if (std::holds_alternative<UpdateConfigAction>(action)) {
        const renderer::GraphicsConfig latest = get_graphics_config();
        if (context.update_config(applied, latest)) applied = latest;
    } else if (auto* dummy = std::get_if<DummyWorkloadAction>(&action)) {
        context.run_dummy_workload(dummy->framebuffer);
    } else if (auto* prepare = std::get_if<PrepareForGameAction>(&action)) {
        context.prepare_for_game();
        if (prepare->done != nullptr) prepare->done->signal();
    }
}

void gfx_thread_func(WindowHandle window, moodycamel::LightweightSemaphore* started, std::uint8_t* rdram) {
    set_native_thread_name("Gfx Thread");
    set_native_thread_priority(1);
    renderer::GraphicsConfig applied = get_graphics_config();
    std::unique_ptr<renderer::RendererContext> context =
        renderer::create_render_context(rdram, window, applied.developer_mode);
    g_chosen_api.store(static_cast<std::uint32_t>(context->get_chosen_api()), std::memory_order_release);
    if (!context->valid()) {
        g_setup_result.store(static_cast<std::uint32_t>(context->get_setup_result()), std::memory_order_release);
        started->signal();
        context.reset();
        return;
    }
    g_setup_result.store(0, std::memory_order_release);
    if (g_events_callbacks.gfx_init_callback != nullptr) g_events_callbacks.gfx_init_callback();
    call_rsp_init_callback();
    started->signal();

    // Sleeps until an action is queued or the exit flag is raised (whoever raises it wakes
    // this thread), so it notices the flag at once without polling.
    for (;;) {
        g_gfx_signal.wait();
        if (tarvo::exit_requested()) break;
        GfxAction action;
        if (g_gfx_queue.try_dequeue(action)) serve(*context, applied, action);
    }
    tarvo::exit_semaphore.wait();
    context->shutdown();
    context.reset();
}

std::string startup_reason(renderer::SetupResult result, renderer::GraphicsApi api) {
    static const std::string suffix = "\nPlease make sure your GPU drivers and your OS are up to date.";
    switch (result) {
        case renderer::SetupResult::DynamicLibrariesNotFound:
            return "Failed to load dynamic libraries. Make sure the DLLs are next to the tarvo executable.";
        case renderer::SetupResult::InvalidGraphicsAPI:
            return renderer::get_graphics_api_name(api) +
                   " is not supported on this platform. Please select a different graphics API.";
        case renderer::SetupResult::GraphicsAPINotFound:
            return "Unable to initialize " + renderer::get_graphics_api_name(api) + "." + suffix;
        case renderer::SetupResult::GraphicsDeviceNotFound:
            return "Unable to find compatible graphics device." + suffix;
        default:
            return {};
    }
}

}  // namespace

void set_events_callbacks(const EventsCallbacks& callbacks) { g_events_callbacks = callbacks; }

void queue_gfx_action(GfxAction action) {
    std::lock_guard lock(g_gfx_producer_mutex);
    g_gfx_queue.enqueue(g_gfx_producer, std::move(action));
    g_gfx_signal.signal();
}

ViRegisters* get_vi_registers() { return &g_vi_for_renderer; }

renderer::GraphicsApi chosen_graphics_api() {
    return static_cast<renderer::GraphicsApi>(g_chosen_api.load(std::memory_order_acquire));
}
renderer::SetupResult renderer_setup_result() {
    return static_cast<renderer::SetupResult>(g_setup_result.load(std::memory_order_acquire));
}

void show_startup_error(const std::string& reason) {
    report_error("An error has been encountered on startup: " + reason);
}

void init_events(std::uint8_t* rdram, WindowHandle window) {
    moodycamel::LightweightSemaphore gfx_started, sp_started;
    g_rdram = rdram;
    tarvo::set_exit_waker(&wake_gfx_thread);
    g_gfx_thread = std::thread(gfx_thread_func, window, &gfx_started, rdram);
    g_sp_thread = std::thread(sp_task_thread_func, &sp_started);
    gfx_started.wait();
    sp_started.wait();
    const renderer::SetupResult result = renderer_setup_result();
    if (result == renderer::SetupResult::Success) {
        g_vi_thread = std::thread(vi_thread_func);
        return;
    }
    const std::string reason = startup_reason(result, chosen_graphics_api());
    if (!reason.empty()) show_startup_error(reason);
    throw std::runtime_error("Failed to initialize the renderer");
}

void join_event_threads() {
    // The flag is raised by now; a raise that went past the waker (a direct store) is seen here.
    wake_gfx_thread();
    if (g_gfx_thread.joinable()) g_gfx_thread.join();
    if (g_vi_thread.joinable()) g_vi_thread.join();
    if (g_sp_thread.joinable()) {
        g_sp_queue.enqueue(nullptr);
        g_sp_thread.join();
    }
}

void submit_rsp_task(std::uint8_t* rdram, std::uint32_t task) {
    // The record is read on another thread later: it must lie in console RAM.
    if (!tarvo::rdram_range_valid(task, sizeof(tarvo::OSTask))) {
        std::fprintf(stderr, "[WARN] ostrel: an RSP task outside console RAM (0x%08X) isn't run\n", task);
        return;
    }
    const auto* record = reinterpret_cast<const tarvo::OSTask*>(rdram + tarvo::rdram_offset(task));
    if (record->type == tarvo::task_type_graphics) {
        SpTaskAction action;
        std::memcpy(action.task.data(), record, sizeof(tarvo::OSTask));
        queue_gfx_action(action);
    } else {
        g_sp_queue.enqueue(record);
    }
}

// ---------------------------------------------------------------------------------------
// VI setters (next state) and the current framebuffer

void osViSwapBuffer(std::uint8_t*, std::uint32_t framebuffer) {
    std::lock_guard lock(detail::events_mutex());
    next_vi().framebuffer = framebuffer;
}

void osViSetMode(std::uint8_t* rdram, std::uint32_t mode) {
    // The VI Thread reads the record at every retrace: it must lie in console RAM.
    if (!tarvo::rdram_range_valid(mode, sizeof placeholder_mode)) {
        std::fprintf(stderr, "[WARN] ostrel: a video mode outside console RAM (0x%08X) isn't set\n", mode);
        return;
    }
    const auto* record = reinterpret_cast<const std::uint32_t*>(rdram + tarvo::rdram_offset(mode));
    std::lock_guard lock(detail::events_mutex());
    next_vi().mode = record;
    next_vi().control = mode_word(record, mode_field::control);
}

void osViSetSpecialFeatures(std::uint8_t*, std::uint32_t features) {
    std::lock_guard lock(detail::events_mutex());
    ViState& s = next_vi();
    std::uint32_t c = s.control;
    if (features & 0x01) c |= 0x08;  // gamma on
    if (features & 0x02) c &= ~0x08u;
    if (features & 0x04) c |= 0x04;  // gamma dither on
    if (features & 0x08) c &= ~0x04u;
    if (features & 0x10) c |= 0x10;  // divot on
    if (features & 0x20) c &= ~0x10u;
    if (features & 0x40) c = (c & ~0x10300u) | 0x10000u;  // dither filter on
    if (features & 0x80) {                                // dither filter off, anti-aliasing from the mode
        const std::uint32_t mode_aa = s.mode != nullptr ? (mode_word(s.mode, mode_field::control) & 0x300u) : 0u;
        c = (c & ~0x10000u) | mode_aa;
    }
    s.control = c;
}

void osViBlack(std::uint8_t*, std::uint8_t active) {
    std::lock_guard lock(detail::events_mutex());
    if (active != 0)
        next_vi().status |= status_blanked;
    else
        next_vi().status &= ~status_blanked;
}

void osViSetEvent(std::uint8_t*, std::uint32_t queue, std::uint32_t message, std::uint32_t retrace_count) {
    std::lock_guard lock(detail::events_mutex());
    ViState& s = next_vi();
    s.event_queue = queue;
    s.event_message = message;
    s.retrace_count = retrace_count;
}

std::uint32_t osViGetCurrentFramebuffer() {
    std::lock_guard lock(detail::events_mutex());
    return current_vi().framebuffer;
}

void post_dp_event() {
    std::lock_guard lock(detail::events_mutex());
    const EventRegistration dp = detail::event_registrations().dp;
    enqueue_external_message(dp.queue, dp.message, false, EventKind::DP);
}

void post_si_event() {
    const EventRegistration si = si_event_registration();
    enqueue_external_message(si.queue, si.message, false, EventKind::SI);
}

// ---------------------------------------------------------------------------------------
// Retraces

std::int64_t vi_retrace_target(std::uint64_t retrace_counter, std::int64_t now) {
    const std::int64_t target =
        static_cast<std::int64_t>(retrace_counter * 1'000'000u / (60u * retrace_multiplier)) * 1000;
    if (target >= now + 2'000'000'000 || target < now) return now;
    return target;
}

std::uint64_t vi_retrace_counter_at(std::int64_t now) {
    const std::uint64_t ns = now > 0 ? static_cast<std::uint64_t>(now) : 0;
    // 60 x ns can overflow only after about ten thousand years.
    return 60u * retrace_multiplier * ns / 1'000'000'000u + 1;
}

void vi_retrace(std::uint8_t* rdram) {
    const bool game = tarvo::is_game_started();
    std::uint32_t fb = 0;
    if (!game) {
        fb = placeholder_framebuffers[g_placeholder_index];
        g_placeholder_index ^= 1u;
        {
            std::lock_guard lock(detail::events_mutex());
            ViState& s = next_vi();
            s.mode = placeholder_mode;
            s.control = 0x311E;
            s.framebuffer = fb;
        }
    }
    // The placeholder of a retrace the Gfx Thread is behind for is skipped like a missed
    // retrace (the VI state below still moves on).
    if (game || g_screen_updates_queued.load(std::memory_order_acquire) < max_screen_updates_queued) {
        if (!game) queue_gfx_action(DummyWorkloadAction{fb});
        g_screen_updates_queued.fetch_add(1, std::memory_order_acq_rel);
        queue_gfx_action(ScreenUpdateAction{g_vi_computed});
    }
    {
        std::lock_guard lock(detail::events_mutex());
        if (next_vi().mode != nullptr) {
            g_vi_computed = compute_registers(next_vi());
            g_vi_current ^= 1;
            next_vi() = current_vi();
        }
        if (game) {
            const ViState& cur = current_vi();
            if (--g_vi_countdown == 0) {
                if (cur.event_queue != 0) enqueue_external_message(cur.event_queue, cur.event_message, false, EventKind::VI);
                g_vi_countdown = cur.retrace_count;
            }
            const EventRegistration ai = detail::event_registrations().ai;
            if (ai.queue != 0) enqueue_external_message(ai.queue, ai.message, false, EventKind::AI);
        }
    }
    (void)rdram;
    if (g_events_callbacks.vi_callback != nullptr) g_events_callbacks.vi_callback();
}

namespace testing {

ViRegisters computed_vi_registers() { return g_vi_computed; }

void reset_events() {
    {
        std::lock_guard lock(detail::events_mutex());
        g_vi[0] = ViState{};
        g_vi[1] = ViState{};
        g_vi_current = 0;
    }
    g_vi_computed = ViRegisters{};
    g_vi_for_renderer = ViRegisters{};
    g_vi_countdown = 1;
    g_placeholder_index = 0;
    GfxAction a;
    while (g_gfx_queue.try_dequeue(a)) {
    }
    while (g_gfx_signal.tryWait()) {
    }
    g_screen_updates_queued.store(0);
    const tarvo::OSTask* t = nullptr;
    while (g_sp_queue.try_dequeue(t)) {
    }
    g_chosen_api.store(0);
    g_setup_result.store(0);
}

bool take_gfx_action(GfxAction& out) {
    if (!g_gfx_queue.try_dequeue(out)) return false;
    g_gfx_signal.tryWait();
    if (std::holds_alternative<ScreenUpdateAction>(out)) g_screen_updates_queued.fetch_sub(1, std::memory_order_acq_rel);
    return true;
}

}  // namespace testing

}  // namespace ostrel
