// Entry points that stand in the code tables for the console library's thread, message,
// timer and address routines. Each reads its arguments from the context (a0-a3, then the
// console stack from sp + 0x10) and writes its result to v0 (and v1).
#include "ostrel/messages.hpp"
#include "ostrel/threads.hpp"
#include "ostrel/timers.hpp"
#include "ostrel/address.hpp"
#include "tarvo/kit.hpp"

using namespace tarvo::kit;

TARVO_ENTRY(osCreateMesgQueue_tarvo) {
    ostrel::osCreateMesgQueue(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_s32(ctx, 2));
}

TARVO_ENTRY(osCreateThread_tarvo) {
    ostrel::osCreateThread(rdram, arg_u32(ctx, 0), arg_s32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3),
                           arg_u32(rdram, ctx, 4), arg_s32(rdram, ctx, 5));
}

TARVO_ENTRY(osStartThread_tarvo) { ostrel::osStartThread(rdram, arg_u32(ctx, 0)); }
TARVO_ENTRY(osDestroyThread_tarvo) { ostrel::osDestroyThread(rdram, arg_u32(ctx, 0)); }
TARVO_ENTRY(osSetThreadPri_tarvo) { ostrel::osSetThreadPri(rdram, arg_u32(ctx, 0), arg_s32(ctx, 1)); }
TARVO_ENTRY(osGetThreadPri_tarvo) { set_ret(ctx, static_cast<std::uint32_t>(ostrel::osGetThreadPri(rdram, arg_u32(ctx, 0)))); }
TARVO_ENTRY(osGetThreadId_tarvo) { set_ret(ctx, static_cast<std::uint32_t>(ostrel::osGetThreadId(rdram, arg_u32(ctx, 0)))); }

TARVO_ENTRY(osRecvMesg_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(ostrel::osRecvMesg(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_s32(ctx, 2))));
}
TARVO_ENTRY(osSendMesg_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(ostrel::osSendMesg(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_s32(ctx, 2))));
}
TARVO_ENTRY(osJamMesg_tarvo) {
    set_ret(ctx, static_cast<std::uint32_t>(ostrel::osJamMesg(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_s32(ctx, 2))));
}
TARVO_ENTRY(osSetEventMesg_tarvo) { ostrel::osSetEventMesg(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2)); }

TARVO_ENTRY(osGetCount_tarvo) { set_ret_zext(ctx, ostrel::osGetCount()); }
TARVO_ENTRY(osGetTime_tarvo) { set_ret64(ctx, ostrel::osGetTime()); }
TARVO_ENTRY(osSetTime_tarvo) { ostrel::osSetTime(arg_u64(rdram, ctx, 0)); }

// a1 is not read: the countdown is the pair a2:a3, the interval the stack pair sp+0x10:sp+0x14.
TARVO_ENTRY(osSetTimer_tarvo) {
    const std::uint32_t timer = arg_u32(ctx, 0);
    const std::uint64_t countdown = arg_u64(rdram, ctx, 2);
    const std::uint64_t interval = arg_u64(rdram, ctx, 4);
    const std::uint32_t queue = arg_u32(rdram, ctx, 6);
    const std::uint32_t message = arg_u32(rdram, ctx, 7);
    set_ret(ctx, static_cast<std::uint32_t>(ostrel::osSetTimer(rdram, timer, countdown, interval, queue, message)));
}

TARVO_ENTRY(osVirtualToPhysical_tarvo) { set_ret_zext(ctx, ostrel::osVirtualToPhysical(arg_u32(ctx, 0))); }
