#pragma once
// The connection to the X server that shows the window. When it breaks (the server ends, the
// session it belongs to closes), Xlib's own handling ends the process with exit() from inside
// whichever call found the break, while the other threads still run and read what the exit
// handlers destroy. Watched, the break is told to the program instead, which then ends in order.

#include <mutex>

namespace tarvo::platform {

// Watches `display`, an Xlib connection (Display*), for its loss. When a call on it finds the
// connection broken, `on_lost` runs once, on that call's thread (any thread that uses the
// connection); it must only ask the program to end, and must not call into the window system.
// The call then returns with an error, as every later call on that connection does, and the
// process goes on. Call once the connection is open, before the window is in use; a later
// call replaces `on_lost` and may name another connection.
void watch_display_connection(void* display, void (*on_lost)());

// Calls `body(context)`, whose calls into the window system are then guarded: should the watched
// connection break inside one of them on this thread, that call does not return into the window
// system's code (which would go on using the broken connection, and crash in Xlib), `body` is
// left right there and the answer is false; otherwise true once `body` returned. Nothing `body`
// runs may hold, across its calls into the window system, a lock or an object with a destructor:
// both are skipped when it is left.
bool call_into_display(void (*body)(void*), void* context);

// Whether a watched connection was lost. Once it answers true, nothing may call into the window
// system again.
bool display_connection_lost();

// Xlib gives the thread that found the break the connection for good: any other thread's call
// on it then waits for ever. So every thread holds this lock while it calls into the window
// system, and only while the connection is not lost: the thread that pumps the window system's
// events, the presentation thread's swap-chain calls (the driver presents over the window's own
// connection), which wait for it, and the calls made now and then from a thread that holds a
// lock the pump may wait for (the UI's: its cursor and clipboard), which take it only if free
// (they never wait). At most one thread is then inside the window system, and none enters it
// after the break.
std::unique_lock<std::mutex> lock_display_calls();
std::unique_lock<std::mutex> try_lock_display_calls();

// Whether a Wayland compositor could be reached from this environment: without one, trying to
// connect only prints the client library's complaint about the session, which is not why
// nothing can be shown.
bool wayland_session_possible();

}  // namespace tarvo::platform
