#pragma once
// Records the largest single request made of the global operator new, so that a test can show
// that a reader sizes its buffers from the bytes present, not from a count or size in the file.
// Link the tarvo_largest_allocation library into the test executable to use it.

#include <cstddef>

namespace tarvo::testing {

// Forgets the requests made so far.
void reset_largest_allocation();
// The largest single request since the last reset, in bytes.
std::size_t largest_allocation();

}  // namespace tarvo::testing
