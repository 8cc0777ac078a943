#pragma once
// The host's requests to end the program (SIGTERM, SIGINT, SIGHUP: a session that logs out, a
// service manager, Ctrl+C in a terminal) reach it as an ordinary request to quit; a broken pipe
// (SIGPIPE) does not end it.

namespace tarvo::platform {

// Installs handlers for the three signals and starts a thread that calls `on_request` (on that
// thread, not inside a signal handler) once for each signal that arrives. Call before any other
// library installs handlers of its own (SDL keeps handlers it finds). The thread waits for the
// process's whole life and is detached. Later calls replace `on_request`. SIGPIPE is caught and
// does nothing, so that a write to a pipe without a reader fails with EPIPE (programs started
// later get its default action back at exec).
void watch_termination_signals(void (*on_request)());

}  // namespace tarvo::platform
