// Translated game functions, file 50 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// ---- Audio lock: a recursive lock per console thread over three message queues.

#include <cstdint>

#include "game_audio_mgr.hpp"

namespace {
namespace am = tarvoed::audio_mgr;
namespace lk = tarvoed::audio_mgr::lock;
}  // namespace

// Builds a lock (pool 2), already held once by the caller; v0 = 0 when memory ran out.
TARVO_FUNC(func_800ABD60) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t l = am::zone_alloc(rdram, ctx, 2, lk::kSize);
    if (l == 0) {
        set_ret(ctx, 0);
        return;
    }
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {l + lk::kToken, l + lk::kTokenSlot, 1});
    store_u32(rdram, l + lk::kOwner, 0xFFFFFFFFu);
    store_u32(rdram, l + lk::kDepth, 0);
    callv(rdram, ctx, osSendMesg_tarvo, {l + lk::kToken, 0, 1});
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {l + lk::kHeld, l + lk::kHeldSlot, 1});
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {l + lk::kSpare, l + lk::kSpareSlot, 1});
    callv(rdram, ctx, osSendMesg_tarvo, {l + lk::kSpare, 0, 1});
    callv(rdram, ctx, func_800ABE10, {l});
    set_ret(ctx, l);
}

// Takes lock a0: counts up for its holder, else waits for the token.
TARVO_FUNC(func_800ABE10) {
    const std::uint32_t l = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (callv(rdram, ctx, osGetThreadId_tarvo, {0}) == load_u32(rdram, l + lk::kOwner)) {
        store_u32(rdram, l + lk::kDepth, load_u32(rdram, l + lk::kDepth) + 1);
        return;
    }
    callv(rdram, ctx, osRecvMesg_tarvo, {l + lk::kToken, 0, 1});
    store_u32(rdram, l + lk::kOwner, callv(rdram, ctx, osGetThreadId_tarvo, {0}));
    store_u32(rdram, l + lk::kDepth, load_u32(rdram, l + lk::kDepth) + 1);
    callv(rdram, ctx, osSendMesg_tarvo, {l + lk::kHeld, 0, 1});
}

// Releases one level of lock a0; the last one hands the token back.
TARVO_FUNC(func_800ABE88) {
    const std::uint32_t l = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t depth = load_u32(rdram, l + lk::kDepth);
    if (depth != 1) {
        store_u32(rdram, l + lk::kDepth, depth - 1);
        return;
    }
    store_u32(rdram, l + lk::kDepth, 0);
    store_u32(rdram, l + lk::kOwner, 0xFFFFFFFFu);
    callv(rdram, ctx, osRecvMesg_tarvo, {l + lk::kHeld, 0, 1});
    callv(rdram, ctx, osSendMesg_tarvo, {l + lk::kToken, 0, 1});
}
