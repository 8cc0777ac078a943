#pragma once
// Delivery of the element events that mods asked for with "tarvoui_register_callback".
//
// Elements only queue {element, event, callback record} (ui_events.hpp); the game program runs
// them on the console thread that runs game code, once per game frame, by calling
// run_queued_ui_callbacks there. A mod callback is called by its console address through the
// function lookup, like any translated function:
//   a0  the element's ResourceId
//   a1  console address of the event record below (on the console stack, valid for the call)
//   a2  the user data given at registration
//   a3  the ContextId that was open at registration
// Event record, aligned 32-bit words: +0 the event type (EventType), then by type:
//   Click                 +4 x, +8 y (float bits)
//   Focus, Hover, Enable  +4 active (0 or 1)
//   Drag                  +4 x, +8 y (float bits), +12 phase (DragPhase)
//   Text                  +4 console address of the NUL-terminated text, +8 its length in bytes
//                         (a copy in the runtime heap, freed after the call)
//   Navigate              +4 direction (NavDirection)
//   MouseButton           +4 x, +8 y (float bits), +12 button (MouseButton), +16 pressed (0 or 1)
//   MenuAction            +4 action (MenuAction)
//   Update                nothing further
// Words the event's type does not use are 0.

#include <cstddef>
#include <cstdint>

#include "tarvo/cpu_context.hpp"

namespace tarvoui {

inline constexpr std::uint32_t ui_callback_event_words = 5;

struct UiCallbackRun {
  std::size_t ran = 0;
  // Dropped: the registering context or the element is gone, no function is known at the
  // callback's address (its mod's code is not loaded), or the text copy did not fit the heap.
  std::size_t dropped = 0;
  // True when nothing was taken because the calling thread is inside the UI frame (it holds
  // the UI mutex) or has a UI context open (a mod's callback could not open its own); the
  // records stay queued for the next call.
  bool deferred = false;
};

// Takes every record queued so far and runs each one in queue order, once, on the calling
// thread with the caller's console RAM image and register file. Each callback starts from the
// caller's registers, runs on a frame below the caller's stack pointer, and nothing it does to
// the registers survives it. Records that callbacks queue wait for the next call. Must run on a
// console thread (never the UI thread, never with the UI mutex held).
UiCallbackRun run_queued_ui_callbacks(std::uint8_t* rdram, tarvo::cpu_context* ctx);

}  // namespace tarvoui
