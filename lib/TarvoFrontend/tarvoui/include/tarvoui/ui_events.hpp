#pragma once
// The two lock-free hand-offs of the UI: SDL events from the main thread to the UI frame, and
// element events meant for mod callbacks from the UI frame to whoever runs mod code.

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tarvoui/element_events.hpp"
#include "tarvoui/handles.hpp"

namespace tarvoui {

// Keys, text, mouse, joystick, controller and touch input (no device, window or clipboard event).
bool is_user_input(const SDL_Event& e);
// Copies the event into the UI event queue; any thread, never blocks. User input meant for an
// error box is dropped (so that no click made while the box was up is acted on after it), and any
// event when no memory for a new block can be had (without a report).
void queue_event(const SDL_Event& event);
// Consumer side (the UI frame): false when the queue was empty.
bool try_dequeue_event(SDL_Event& event);

// A mod callback registered on an element: the context open at registration, the callback's
// console address and the user data handed back to it.
struct UICallback {
  std::uint32_t context;
  std::uint32_t callback;
  std::uint32_t userdata;
};
struct QueuedUICallback {
  ResourceId resource;
  Event event;
  UICallback callback;
};

// Most records the callback queue holds; further ones are dropped (the first drop is
// reported) so that an absent consumer cannot grow it without end.
inline constexpr std::size_t max_queued_ui_callbacks = 16384;

// Any thread. Returns false when the record was dropped.
// Queued only while a consumer is registered (the mod system, which runs the callbacks on a
// console thread): with nobody to take them the records are not kept at all. False when the
// record was not queued.
bool queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback);
// Registers (true) or withdraws (false) the consumer; withdrawing drops what is queued.
void set_ui_callback_consumer(bool present);
bool has_ui_callback_consumer();
// Takes every record queued so far (each producer thread's records in their order).
std::vector<QueuedUICallback> take_queued_ui_callbacks();
std::size_t queued_ui_callback_count();

// Work that another thread (the main thread's event handling, input handlers) asks of the UI:
// run at the next UI frame, in the order posted, with the UI mutex held. Any thread.
void post_to_ui_frame(std::function<void()> task);
// The frame's side: runs what was posted so far; returns how many ran.
std::size_t run_posted_ui_tasks();

}  // namespace tarvoui
