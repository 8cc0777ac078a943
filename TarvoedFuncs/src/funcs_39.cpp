// Translated game functions, file 39 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_frame.hpp"

using namespace tarvo::kit;
using namespace tarvoed::frame;

// Adds the frame's seconds (f12) to the running total; f0 = the new total.
TARVO_FUNC(func_80087EE8) {
    const float dt = f12_f32(ctx);
    store_f32(rdram, kFrameTimeLast, dt);
    const float total = load_f32(rdram, kFrameTimeTotal) + dt;
    store_f32(rdram, kFrameTimeTotal, total);
    store_u32(rdram, kFrameCount, load_u32(rdram, kFrameCount) + 1);
    set_ret_f32(ctx, total);
}

// Clears the framebuffer area to black: two framebuffers of the largest size the console's
// memory allows (120000 words above 4 MiB, else 67200), then the OS entry that follows it.
TARVO_FUNC(func_8008EBF0) {
    const std::uint32_t base = load_u32(rdram, 0x8001F704u);
    const std::uint32_t words = load_u32(rdram, 0x80000318u) > 0x400000u ? 120000u : 67200u;
    for (std::uint32_t i = 0; i < words; ++i) store_u32(rdram, base + 4 * i, 0x00010001u);
    StackFrame frame(ctx, 0x18);
    call_func(os_noop_entry, rdram, ctx);
}
