#pragma once
// The end of every wait for a helper program (an error box, a file dialog) once the process is
// asked to end: a box waiting for its OK must not keep a SIGTERM, or the window's close, from
// ending the program. Kept apart from dialogs.hpp so that the runtime's exit request can call it
// without pulling in the dialogs' declarations.

namespace tarvo::platform {

// Ends every wait for a helper program, those under way and all later ones: a program being
// waited for is stopped (stop_program) and the wait returns as closed without an answer; a
// program that would be waited for is not started. It cannot be undone, like the exit request
// it follows. Safe to call from any thread, more than once; not from a signal handler.
void end_waits_for_programs();

// Whether end_waits_for_programs has been called.
bool waits_for_programs_ended();

}  // namespace tarvo::platform
