#pragma once
// The runtime's entry point and the requests that end it.

namespace tarvo {

// Ends the main loop: sets bit 0 of the exit flag, turns a game status of "none" into "exit
// requested" (a requested or running game keeps its status), wakes the waiters on the game
// status and clears the current game.
void request_exit();

}  // namespace tarvo
