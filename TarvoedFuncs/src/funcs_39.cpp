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
