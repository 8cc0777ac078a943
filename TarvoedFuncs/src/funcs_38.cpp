// Translated game functions, file 38 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_frame.hpp"

using namespace tarvo::kit;
using namespace tarvoed::frame;

// Shows the drawing framebuffer as a still screen; a0's low byte non-zero keeps the screen
// as it is (no clearing, no wide-mode change).
TARVO_FUNC(func_800861C0) {
    const bool keep = (arg_u32(ctx, 0) & 0xFF) != 0;
    StackFrame frame(ctx, 0x20);
    if (load_u8(rdram, 0x800C44F2u) == 0) {
        callv(rdram, ctx, osViBlack_tarvo, {1});
        call_func(func_8008EBF0, rdram, ctx);
        callv(rdram, ctx, func_80026D80, {load_u32(rdram, kScreenWidth), load_u32(rdram, kScreenHeight)});
        call_func(func_8003FE10, rdram, ctx);
        store_u8(rdram, 0x800C44F2u, 1);
    }
    if (load_u8(rdram, 0x8001A17Fu) == 0) call_func(func_80084C18, rdram, ctx);
    if (!keep && load_u32(rdram, kScreenWidth) == 400) {
        for (int i = 0; i < 5; ++i) call_func(func_8008EBF0, rdram, ctx);
        const std::uint32_t tv = load_u32(rdram, kTvType);
        call_func(tv == 0 ? func_800909D4 : tv == 1 ? func_80090704 : func_80090874, rdram, ctx);
        store_u8(rdram, 0x800C0B70u, 1);
    }
    const std::int32_t index = load_s16(rdram, kDrawFbIndex);
    const std::uint32_t cur = framebuffer(rdram, index), other = framebuffer(rdram, index ^ 1);
    callv(rdram, ctx, osViSwapBuffer_tarvo, {cur});
    if (!keep)
        for (int i = 0; i < 5; ++i) call_func(func_8008EBF0, rdram, ctx);
    const bool boot_screens = load_u8(rdram, 0x800C44F3u) != 0;
    if (boot_screens) {
        callv(rdram, ctx, func_80001ED0, {cur});
        callv(rdram, ctx, func_80001A80, {0xFFFFFFFFu});
    }
    callv(rdram, ctx, func_80027320, {cur, other, 0x8003, 0});
    if (load_u8(rdram, 0x800C44F3u) != 0) call_func(func_80002398, rdram, ctx);
    callv(rdram, ctx, osViBlack_tarvo, {0});
}

// Empty routine.
TARVO_FUNC(func_80087D80) {}

// Closes the view's sub list and calls it from the main list.
TARVO_FUNC(func_80087D88) {
    StackFrame frame(ctx, 0x18);
    std::uint32_t s = load_u32(rdram, kSubCursor);
    put_cmd(rdram, s, 0xB8000000u, 0);
    store_u32(rdram, kSubCursor, s);
    call_func(func_8008D630, rdram, ctx);
    std::uint32_t c = load_u32(rdram, kMainCursor);
    put_cmd(rdram, c, 0x06000000u, load_u32(rdram, kSubStart));
    store_u32(rdram, kMainCursor, c);
}

// Empty tracking hooks around a component's field registration.
TARVO_FUNC(func_80087ACC) {}
TARVO_FUNC(func_80087AD4) {}
