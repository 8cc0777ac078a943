// Translated game functions, file 37 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// The game's fatal stop: its whole body is a break.
TARVO_FUNC(func_8008498C) { break_at(0x8008498Cu); }

// Waits for the other console threads: while the word at 0x800CA1F8 is not 0, and then
// while the word at 0x800EBA68 is not 1, it yields and looks again.
TARVO_FUNC(func_80084C18) {
    for (;;) {
        while (load_u32(rdram, 0x800CA1F8u) != 0) yield_self(rdram);
        if (load_u32(rdram, 0x800EBA68u) == 1) return;
        yield_self(rdram);
    }
}
