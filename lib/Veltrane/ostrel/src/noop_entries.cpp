// Entry points that stand for console-library routines with no effect.
#include "tarvo/kit.hpp"

using namespace tarvo::kit;

// An empty routine: every register stays as it was.
TARVO_ENTRY(os_noop_entry) {}

// A routine that only returns 0.
TARVO_ENTRY(os_zero_entry) { set_ret(ctx, 0); }

// An empty routine taking a single-precision argument in f12.
TARVO_ENTRY(os_float_noop_entry) {}
