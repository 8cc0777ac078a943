// Translated game functions, file 43 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// Debug hook of the heap code: does nothing.
TARVO_FUNC(func_8009BC98) {}
