// Translated game functions, file 7 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
