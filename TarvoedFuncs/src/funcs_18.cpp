// Translated game functions, file 18 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <cstdint>

#include "game_modes.hpp"
#include "game_startup.hpp"

using tarvoed::modes::call_args;
namespace su = tarvoed::startup;

// ---------------------------------------------------------------------------------------
// Game-mode switches: a restart with a text, the bank switches of the allocators, and the
// reset of the per-level clock stamp.

// Restart with a text: the text becomes the second buffer, a1's low byte the exit byte, mode 6.
TARVO_FUNC(func_8004015C) {
    const std::uint32_t text = arg_u32(ctx, 0), exit_byte = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    store_u8(rdram, su::kRestartText, 1);
    store_u8(rdram, tarvoed::modes::kFirstExitDone, static_cast<std::uint8_t>(exit_byte));
    call_args(rdram, ctx, func_8003F8E4, {text});
    call_args(rdram, ctx, func_8003F648, {6});
}

TARVO_FUNC(func_80040190) { set_ret(ctx, load_u8(rdram, 0x800DD018u) == 1 ? 1u : 0u); }

namespace {
// Points every allocator of the game at one bank (0 or 1) and the two end-of-section bytes at
// the bank plus one.
void select_bank(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t bank) {
    StackFrame frame(ctx, 0x18);
    call_args(rdram, ctx, func_80080044, {bank});
    call_func(bank == 0 ? func_8002E574 : func_8002E580, rdram, ctx);
    call_func(bank == 0 ? func_800422A8 : func_800422B4, rdram, ctx);
    call_func(bank == 0 ? func_8007D420 : func_8007D42C, rdram, ctx);
    call_args(rdram, ctx, func_800F8560, {bank + 1});
    call_args(rdram, ctx, func_800F856C, {bank + 1});
}
}  // namespace

TARVO_FUNC(func_800401A4) { select_bank(rdram, ctx, 0); }
TARVO_FUNC(func_800401E8) { select_bank(rdram, ctx, 1); }

TARVO_FUNC(func_8004022C) {}

// Starts a level: the pause byte is cleared, the spawn stamp taken from the level's, and the
// clock restored from its saved value.
TARVO_FUNC(func_80040234) {
    StackFrame frame(ctx, 0x18);
    store_u8(rdram, su::kPauseByte, 0);
    store_u32(rdram, su::kSpawnStamp, load_u32(rdram, su::kLevelStamp));
    call_func(func_80040C68, rdram, ctx);
}

TARVO_FUNC(func_80040264) { set_ret(ctx, load_u8(rdram, su::kPauseByte)); }
