// Translated game functions, file 19 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <cstdint>

#include "game_heaps.hpp"
#include "game_modes.hpp"

using namespace tarvoed::heaps;
using tarvoed::modes::call_args;

// ---------------------------------------------------------------------------------------
// The object heap's arena 1: reset and release, with the heap's own table word.

namespace {
void object_heap_arena_call(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f) {
    const std::uint32_t id = load_u8(rdram, kObjectHeapId);
    call_args(rdram, ctx, f, {1, id, load_u32(rdram, kModuleHeapTable + 4 * id)});
}
}  // namespace

TARVO_FUNC(func_80042240) {
    StackFrame frame(ctx, 0x18);
    object_heap_arena_call(rdram, ctx, func_8009ABDC);
}
