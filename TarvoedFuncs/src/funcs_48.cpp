// Translated game functions, file 48 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
