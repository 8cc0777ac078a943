#pragma once
// The event threads that stand in for the console's video interface ("VI Thread"), signal
// processor ("SP Task Thread") and display processor ("Gfx Thread"): retrace pacing and the
// double-buffered VI state, RSP task submission, and the gfx action queue that drives the
// render context.

#include <array>
#include <cstdint>
#include <variant>

#include "ostrel/renderer_context.hpp"
#include "ostrel/window.hpp"

namespace moodycamel {
class LightweightSemaphore;
}

namespace ostrel {

// Per-retrace callback and renderer-ready callback of the runtime configuration.
struct EventsCallbacks {
    void (*vi_callback)() = nullptr;
    void (*gfx_init_callback)() = nullptr;
};
void set_events_callbacks(const EventsCallbacks& callbacks);

// Gfx actions, served in order by the Gfx Thread.
struct SpTaskAction {
    std::array<std::uint32_t, 16> task;  // a copy of the 64-byte graphics task
};
struct ScreenUpdateAction {
    ViRegisters registers;
};
struct UpdateConfigAction {};
struct DummyWorkloadAction {
    std::uint32_t framebuffer;
};
struct PrepareForGameAction {
    moodycamel::LightweightSemaphore* done;  // released once the context is prepared
};
using GfxAction = std::variant<SpTaskAction, ScreenUpdateAction, UpdateConfigAction, DummyWorkloadAction,
                               PrepareForGameAction>;
void queue_gfx_action(GfxAction action);

// Starts the Gfx and SP Task threads, waits until both are up, then starts the VI Thread. A
// renderer set-up failure is shown to the user and raises "Failed to initialize the renderer".
void init_events(std::uint8_t* rdram, WindowHandle window);
// Joins the Gfx Thread, then the VI Thread (both end once bit 0 of the exit flag is set), then
// ends and joins the SP Task Thread.
void join_event_threads();

// Graphics tasks go to the Gfx Thread (copied), others to the SP Task Thread.
void submit_rsp_task(std::uint8_t* rdram, std::uint32_t task);

// Video interface: the setters write the next state; the VI Thread makes it current at the
// next retrace.
void osViSwapBuffer(std::uint8_t* rdram, std::uint32_t framebuffer);
void osViSetMode(std::uint8_t* rdram, std::uint32_t mode);
void osViSetSpecialFeatures(std::uint8_t* rdram, std::uint32_t features);
void osViBlack(std::uint8_t* rdram, std::uint8_t active);
void osViSetEvent(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message, std::uint32_t retrace_count);
std::uint32_t osViGetCurrentFramebuffer();

// Event posts of the display processor and the serial interface.
void post_dp_event();
void post_si_event();

// Reports "An error has been encountered on startup: " followed by the reason.
void show_startup_error(const std::string& reason);

// The shared words the Gfx Thread writes before it reports itself started.
renderer::GraphicsApi chosen_graphics_api();
renderer::SetupResult renderer_setup_result();

// One retrace's work of the VI Thread (placeholder screen, screen update, state swap, VI and AI
// events, per-retrace callback). The VI Thread calls it at each paced retrace.
void vi_retrace(std::uint8_t* rdram);
// Pacing: the target of the next retrace in nanoseconds since the start time, given the
// retrace counter and now (a target two seconds ahead or already past becomes now) ...
std::int64_t vi_retrace_target(std::uint64_t retrace_counter, std::int64_t now);
// ... and the retrace counter after waking at `now`: missed retraces are skipped, never made up.
std::uint64_t vi_retrace_counter_at(std::int64_t now);

namespace testing {
// The VI Thread's own snapshot (the one the next retrace sends), and a reset of the VI state,
// the event registrations' countdown and the gfx queue to their start values.
ViRegisters computed_vi_registers();
void reset_events();
// Takes the next queued gfx action without a Gfx Thread running (false when none is queued).
bool take_gfx_action(GfxAction& out);
}  // namespace testing

}  // namespace ostrel
