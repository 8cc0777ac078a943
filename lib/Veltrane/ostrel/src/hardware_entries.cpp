// Entry points that stand in the code tables for the console library's video, audio,
// controller, rumble and RSP task routines.
#include "ostrel/audio_input.hpp"
#include "ostrel/events.hpp"
#include "tarvo/kit.hpp"
#include "tarvo/rsp_registry.hpp"

using namespace tarvo::kit;

// Each entry unpacks the console call's arguments from ctx, passes them with rdram where needed to
// the ostrel routine that does the work, and writes any result back into ctx. Pointer arguments
// stay console addresses throughout, so a store goes through the store helpers rather than a host
// pointer.
TARVO_ENTRY(osViSwapBuffer_tarvo) { ostrel::osViSwapBuffer(rdram, arg_u32(ctx, 0)); }
TARVO_ENTRY(osViSetMode_tarvo) { ostrel::osViSetMode(rdram, arg_u32(ctx, 0)); }
TARVO_ENTRY(osViSetSpecialFeatures_tarvo) { ostrel::osViSetSpecialFeatures(rdram, arg_u32(ctx, 0)); }
TARVO_ENTRY(osViBlack_tarvo) { ostrel::osViBlack(rdram, static_cast<std::uint8_t>(arg_u32(ctx, 0))); }
TARVO_ENTRY(osViSetEvent_tarvo) { ostrel::osViSetEvent(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2)); }
TARVO_ENTRY(osViGetCurrentFramebuffer_tarvo) { set_ret(ctx, ostrel::osViGetCurrentFramebuffer()); }

TARVO_ENTRY(osAiGetLength_tarvo) { set_ret_zext(ctx, ostrel::osAiGetLength()); }
TARVO_ENTRY(osAiSetFrequency_tarvo) { set_ret_zext(ctx, ostrel::osAiSetFrequency(arg_u32(ctx, 0))); }
TARVO_ENTRY(osAiSetNextBuffer_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(ostrel::osAiSetNextBuffer(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1))));
}

TARVO_ENTRY(osContInit_tarvo) {
    // The callee writes through a host pointer, so it gets a local byte, which is then stored at
    // the console address in argument 1. The store happens whatever the result is, and writes 0 if
    // the callee left the byte alone.
    std::uint8_t pattern = 0;
    const std::int32_t result = ostrel::osContInit(rdram, arg_u32(ctx, 0), &pattern, arg_u32(ctx, 2));
    store_u8(rdram, arg_u32(ctx, 1), pattern);
    set_ret(ctx, static_cast<std::uint32_t>(result));
}
TARVO_ENTRY(osContStartQuery_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(ostrel::osContStartQuery(rdram, arg_u32(ctx, 0))));
}
TARVO_ENTRY(osContGetQuery_tarvo) { ostrel::osContGetQuery(rdram, arg_u32(ctx, 0)); }
TARVO_ENTRY(osContStartReadData_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(ostrel::osContStartReadData(rdram, arg_u32(ctx, 0))));
}
// Only the active controllers that answered are written; the others keep their records.
TARVO_ENTRY(osContGetReadData_tarvo) {
    const std::uint32_t pads = arg_u32(ctx, 0);
    // Host-side copy of the answers; the loop relies on count being at most 4, the size of this
    // array.
    ostrel::ControllerData data[4];
    const int count = ostrel::osContGetReadData(data);
    for (int i = 0; i < count; ++i) {
        if (data[i].error != 0) continue;
        // Console pad records are 6 bytes apart, so controller 2 starts at pads + 12. Buttons take
        // bytes 0 and 1, the stick bytes 2 and 3, the error byte 4; byte 5 is left untouched.
        const std::uint32_t pad = pads + 6u * static_cast<std::uint32_t>(i);
        store_u16(rdram, pad + 0, data[i].buttons);
        store_u8(rdram, pad + 2, static_cast<std::uint8_t>(data[i].stick_x));
        store_u8(rdram, pad + 3, static_cast<std::uint8_t>(data[i].stick_y));
        // The error is known to be 0 here, because controllers with an error were skipped above.
        store_u8(rdram, pad + 4, 0);
    }
}
TARVO_ENTRY(osContSetCh_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(ostrel::osContSetCh(static_cast<std::uint8_t>(arg_u32(ctx, 0)))));
}

TARVO_ENTRY(osMotorInit_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(ostrel::osMotorInit(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_s32(ctx, 2))));
}
TARVO_ENTRY(osMotorStart_tarvo) { set_ret(ctx, static_cast<std::uint32_t>(ostrel::osMotorStart(rdram, arg_u32(ctx, 0)))); }
TARVO_ENTRY(osMotorStop_tarvo) { set_ret(ctx, static_cast<std::uint32_t>(ostrel::osMotorStop(rdram, arg_u32(ctx, 0)))); }

// The display processor's task-start hook does nothing, so only the RSP hook precedes the
// submission.
TARVO_ENTRY(osSpTaskStartGo_tarvo) {
    const std::uint32_t task = arg_u32(ctx, 0);
    // The hook has to come first, so that it sees the task before it is submitted.
    ostrel::sp_task_start_hook(rdram, task);
    ostrel::submit_rsp_task(rdram, task);
}
