#pragma once
// The runtime's one entry point, tarvo::start: it checks the registered games, hands the game
// program's callbacks to the console OS layer, creates the window, reserves console RAM,
// starts the Game Start Thread and runs the main loop until an exit is requested; then it
// joins the runtime's threads and releases console RAM.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ostrel/audio_input.hpp"
#include "ostrel/error.hpp"
#include "ostrel/events.hpp"
#include "ostrel/renderer_context.hpp"
#include "ostrel/threads.hpp"
#include "ostrel/window.hpp"
#include "tarvo/cpu_context.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/rsp_registry.hpp"
#include "tarvo/version.hpp"

namespace tarvo {

namespace mods {
struct ModDetails;
}

struct RspCallbacks {
    RspUcodeLookup get_rsp_microcode = nullptr;
};

struct GfxCallbacks {
    using gfx_data_t = void*;
    gfx_data_t (*create_gfx)() = nullptr;
    ostrel::WindowHandle (*create_window)(gfx_data_t) = nullptr;
    void (*update_gfx)(gfx_data_t) = nullptr;
};

struct ErrorHandlingCallbacks {
    ostrel::ErrorCallback message_box = nullptr;
};

struct ThreadsCallbacks {
    ostrel::ThreadNameCallback get_game_thread_name = nullptr;
};

// Keep-if-full flags of the external event kinds, in the order timer, SP, SI, AI, VI, PI, DP.
struct MessageRequeueFlags {
    bool timer = false, sp = false, si = false, ai = false, vi = false, pi = false, dp = false;
};

struct RuntimeConfig {
    int argc = 0;
    char** argv = nullptr;
    Version project_version;
    ostrel::WindowHandle window_handle = ostrel::WindowHandle::none();
    RspCallbacks rsp_callbacks;
    ostrel::renderer::RendererCallbacks renderer_callbacks;
    ostrel::AudioCallbacks audio_callbacks;
    ostrel::InputCallbacks input_callbacks;
    GfxCallbacks gfx_callbacks;
    ostrel::EventsCallbacks events_callbacks;
    ErrorHandlingCallbacks error_handling_callbacks;
    ThreadsCallbacks threads_callbacks;
    MessageRequeueFlags message_requeue_flags;
};

// Runs the program; returns when it ends. Called once per process, on the main thread.
// False when console memory could not be reserved ("Failed to allocate memory!" was
// reported and nothing was started).
bool start(const RuntimeConfig& config);

// How long the shutdown after the main loop may take before the program ends anyway, naming
// the thread that does not end (set by the build: longer in the sanitizer builds).
std::chrono::milliseconds shutdown_deadline();

// Ends the main loop: sets bit 0 of the exit flag, turns a game status of "none" into "exit
// requested" (a requested or running game keeps its status), wakes the waiters on the game
// status and clears the current game.
void request_exit();

// Prints every registered game as "\"<short id>\" (<display name>)" with " (No ROM)" when its
// stored image did not pass the check at start.
void list_games();

// Prints every mod of the list that offers a game mode as "\"<mod id>\" (<display name>)" with
// " (Disabled)" when it is neither enabled nor enabled as a dependency of an enabled mod.
void list_game_modes(const std::vector<mods::ModDetails>& details);

// ---- Game start thread and boot ----

// Console addresses and sizes of the boot.
inline constexpr std::uint32_t boot_rom_offset = 0x1000;
inline constexpr std::uint32_t boot_pi_address = 0x10001000;
inline constexpr std::uint32_t boot_size = 0x100000;
inline constexpr std::uint32_t patch_data_vram = 0x80801000;
inline constexpr std::uint32_t mod_code_vram = 0x81000000;

// One start attempt on the Game Start Thread: waits for a start request, boots the current
// game and runs its entry function. True when the thread is done (exit requested, or the
// entry returned); false when the attempt failed and the thread should wait again.
bool start_game_in_thread(std::uint8_t* rdram, cpu_context* ctx);

// Runs a console thread's entry function on a fresh context (the OS layer's entry runner).
void run_game_entry(std::uint8_t* rdram, std::uint32_t entry, std::uint32_t sp, std::uint32_t arg);

// A failure of one mod when the game's mods are loaded at boot.
struct ModLoadFailure {
    std::string mod_id;
    std::string display_name;  // empty when the mod context has no details for it
    std::string error_text;
    std::string details;
};
// "Error loading mods:\n\n" and one line per failure: "<name>: <error>[ (<details>)]\n".
std::string mod_load_error_message(const std::vector<ModLoadFailure>& failures);

// Loads the game's mods into console RAM from mod_code_vram on; returns the bytes used and
// adds a failure per mod that could not load. Without a loader set, no mod loads.
using ModLoader = std::uint32_t (*)(const GameEntry& entry, std::uint8_t* rdram, std::vector<ModLoadFailure>& failures);
void set_mod_loader(ModLoader loader);

}  // namespace tarvo
