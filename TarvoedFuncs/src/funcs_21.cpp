// Translated game functions, file 21 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include "game_memory.hpp"
#include "game_modes.hpp"

// The heap check after each script-record allocation: a failed heap is script error 12.
TARVO_FUNC(func_80044644) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t status =
        tarvoed::modes::call_args(rdram, ctx, func_80077EEC, {load_u8(rdram, tarvoed::memory::kMemoryModuleId), 0});
    if ((status & 0xFFFFu) == 0) return;
    tarvoed::modes::call_args(rdram, ctx, func_80078054, {0});
    tarvoed::modes::call_args(rdram, ctx, func_80044600, {12, 0});
}
