// Translated game functions, file 33 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// Empty debug report.
TARVO_FUNC(func_80078338) {}
