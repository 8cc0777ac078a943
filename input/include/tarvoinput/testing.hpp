#pragma once
// For tests only: puts every process-wide table of the input system back to its start state
// (no profiles, players at 0, no capture, no known controllers, built-in defaults not yet used,
// single-player mode off, empty assignment tables).

namespace tarvoinput::testing {
void reset_input_state();
}
