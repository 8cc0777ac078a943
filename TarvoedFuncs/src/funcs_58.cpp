// Translated game functions, file 58 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// Start-up step of its module: nothing to do.
TARVO_FUNC(func_800FC140) {}
