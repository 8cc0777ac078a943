// Translated game functions, file 22 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// Clears an 8-byte value record and sets its value, code and extra byte.
TARVO_FUNC(func_800447CC) {
    const std::uint32_t rec = arg_u32(ctx, 0);
    store_u32(rdram, rec + 0, 0);
    store_u32(rdram, rec + 4, 0);
    store_u32(rdram, rec + 0, arg_u32(ctx, 1));
    store_u16(rdram, rec + 4, 0);
    store_u8(rdram, rec + 6, static_cast<std::uint8_t>(arg_u32(ctx, 3)));
    store_u8(rdram, rec + 7, static_cast<std::uint8_t>(arg_u32(ctx, 2)));
}
