// Translated game functions, file 23 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// ---------------------------------------------------------------------------------------
// Script command interface: the target flag of a function-table command.

// v0 = the target flag of entry a0 of script_function_table (8-byte entries); a0 is left
// holding the entry's offset, 8 * a0, as the game's code leaves it.
TARVO_FUNC(func_8004A4C0) {
    const std::uint32_t offset = arg_u32(ctx, 0) * 8u;
    set_reg(ctx, a0, offset);
    set_ret(ctx, load_u8(rdram, 0x800BFBE4u + offset));
}
