#pragma once
// The end of every wait for a helper program (an error box, a file dialog) once the process is
// asked to end: a box waiting for its OK must not keep a SIGTERM, or the window's close, from
// ending the program. Kept apart from dialogs.hpp so that the runtime's exit request can call it
// without pulling in the dialogs' declarations.

#include <atomic>
#include <cstdint>

namespace tarvo::platform {

// Ends the waits for helper programs for as long as bit 0 of `flag` stays set (the runtime's exit
// flag, which is never cleared in a running program): the waits under way wake, stop the program
// they wait for (stop_program) and return as closed without an answer; no program that would be
// waited for is started. The runtime calls it each time it raises the flag, with that flag, which
// must outlive the process's waits. Safe from any thread, more than once; not from a signal
// handler.
void end_waits_while_set(const std::atomic<std::uint8_t>& flag);

// Whether the waits are ended now.
bool waits_for_programs_ended();

}  // namespace tarvo::platform
