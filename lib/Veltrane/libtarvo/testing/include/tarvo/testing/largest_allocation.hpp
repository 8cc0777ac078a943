#pragma once
// Records the largest single request made of the global operator new, so that a test can show
// that a reader sizes its buffers from the bytes present, not from a count or size in the file,
// and the peak of the bytes held through operator new at once (the blocks as the C library
// sized them), so that a test can bound what a whole operation holds.
// Link the tarvo_largest_allocation library into the test executable to use it.

#include <cstddef>

namespace tarvo::testing {

// Forgets the requests made so far.
void reset_largest_allocation();
// The largest single request since the last reset, in bytes.
std::size_t largest_allocation();

// Starts a new peak at the bytes held now.
void reset_heap_peak();
// The most bytes held through operator new at once since the last reset, beyond those held at
// the reset.
std::size_t heap_peak();

}  // namespace tarvo::testing
