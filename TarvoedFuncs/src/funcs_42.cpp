// Translated game functions, file 42 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

namespace {
// The heap guard value, built in a word of the routine's own frame (sp - 8 on entry) and
// moved byte by byte, so it may sit at any byte address.
constexpr std::uint32_t kGuardWord = 0xE123456Eu;
}  // namespace

// Empty routine.
TARVO_FUNC(func_8009A8A0) {}

// Writes the four guard bytes at a0; nothing when a0 + 4 wraps.
TARVO_FUNC(func_8009A8A8) {
    const std::uint32_t dst = arg_u32(ctx, 0);
    const std::uint32_t word = reg_u32(ctx, sp) - 8;
    store_u32(rdram, word, kGuardWord);
    for (std::uint32_t i = 0; dst + i < dst + 4; ++i) store_u8(rdram, dst + i, load_u8(rdram, word + i));
}

// v0 = 1 when the four bytes at a0 are the guard bytes.
TARVO_FUNC(func_8009A8EC) {
    const std::uint32_t src = arg_u32(ctx, 0);
    const std::uint32_t word = reg_u32(ctx, sp) - 8;
    store_u32(rdram, word, kGuardWord);
    std::uint32_t i = 0;
    while (src + i < src + 4) {
        if (load_u8(rdram, src + i) != load_u8(rdram, word + i)) break;
        ++i;
    }
    set_ret(ctx, i == 4 ? 1 : 0);
}
