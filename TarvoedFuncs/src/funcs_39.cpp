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

// ---------------------------------------------------------------------------------------
// Material records.

namespace {
constexpr std::uint32_t kMaterialSize = 36;
}  // namespace

// A new material record (flags 0xFFFF, colour 0xF0F0F0FF, the rest 0); its address at a0.
TARVO_FUNC(func_80087DF0) {
    const std::uint32_t out = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t m = callv(rdram, ctx, func_80080184, {kMaterialSize});
    store_u32(rdram, out, m);
    store_u32(rdram, m, 0x0000FFFFu);
    store_u32(rdram, m + 4, 0xF0F0F0FFu);
    for (std::uint32_t i = 8; i < kMaterialSize; i += 4) store_u32(rdram, m + i, 0);
}

// A new material record at a0, copied from a1.
TARVO_FUNC(func_80087E6C) {
    const std::uint32_t out = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80087DF0, {out});
    const std::uint32_t m = load_u32(rdram, out);
    for (std::uint32_t i = 0; i < kMaterialSize; i += 4) store_u32(rdram, m + i, load_u32(rdram, src + i));
}

TARVO_FUNC(func_80087ED4) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }
// The flags word at a1, and in v0: one caller reads it from v0, and the three instructions of
// the routine (load, return, store in the delay slot) leave it there when loaded into v0.
TARVO_FUNC(func_80087EDC) {
    const std::uint32_t flags = load_u32(rdram, arg_u32(ctx, 0));
    store_u32(rdram, arg_u32(ctx, 1), flags);
    set_ret(ctx, flags);
}
TARVO_FUNC(func_80087F1C) { store_u32(rdram, arg_u32(ctx, 0), load_u32(rdram, arg_u32(ctx, 0)) & ~0x400000u); }

// The renderer's empty start-up step.
TARVO_FUNC(func_80088810) {}
