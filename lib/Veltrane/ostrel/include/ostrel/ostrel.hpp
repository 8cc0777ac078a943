#pragma once
// The console OS layer: preparing it (before anything runs) and starting it (on the Game Start
// Thread). The areas have their own headers.

#include <cstdint>

#include "ostrel/audio_input.hpp"
#include "ostrel/error.hpp"
#include "ostrel/events.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/renderer_context.hpp"
#include "ostrel/threads.hpp"
#include "ostrel/timers.hpp"
#include "ostrel/window.hpp"
#include "tarvo/rsp_registry.hpp"

namespace ostrel {

// On the main thread, before any OS-layer thread exists: stores the callbacks (absent ones are
// null and skipped where they would be called). The window handle is not kept here.
void preinit(const RspCallbacks& rsp, const renderer::RendererCallbacks& renderer, const AudioCallbacks& audio,
             const InputCallbacks& input, WindowHandle window, const EventsCallbacks& events, ErrorCallback error,
             ThreadNameCallback thread_name);

// On the Game Start Thread: marks it a game thread, starts the event threads and waits for the
// renderer (a set-up failure ends here with its message), starts the Timer Thread, sets the
// audio rate to 48000 Hz and starts the thread cleaner.
void init(std::uint8_t* rdram, WindowHandle window);

// Shutdown, after bit 0 of tarvo::exit_flag is set and tarvo::exit_semaphore given:
//   join_event_threads(); end_console_threads(timeout); join_thread_cleaner(); join_timer_thread();
// and only then release the console RAM image. (The Timer Thread never touches console RAM, and
// is also stopped when the program's statics go, should the runtime not join it.)

}  // namespace ostrel
