// Translated game functions, file 14 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_calls.hpp"

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Region-entry cues and the node whose region changes start them.

namespace {

inline constexpr std::uint32_t kQueuedCues = 0x800C0618u;   // non-zero: cues go through the queue
inline constexpr std::uint32_t kCueTarget = 0x800F1888u;    // `node_kind_2` of the mode code
inline constexpr std::uint32_t kFocusNode = 0x800F253Cu;    // `focus_node`

}  // namespace

// Starts the cues of region a1's table whose source is any region (0) or the region left (a0).
TARVO_FUNC(func_800353AC) {
    using tarvoed::calls::callv;
    const std::uint32_t left = arg_u32(ctx, 0), entered = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    callv(rdram, ctx, func_8002B358, {1});
    const std::uint32_t record = load_u32(rdram, entered + 4);
    const std::uint32_t entries = load_u32(rdram, record + 0x40);
    const std::int32_t count = load_s32(rdram, record + 0x44);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint32_t e = entries + 8 * static_cast<std::uint32_t>(k);
        const std::uint32_t source = load_u32(rdram, e);
        if (source != 0 && source != left) continue;
        const std::uint32_t cue = load_u32(rdram, e + 4);
        if (load_u32(rdram, kQueuedCues) != 0) {
            callv(rdram, ctx, func_8002B344, {cue, 1});
        } else {
            frame.set_arg(rdram, 4, 0);
            callv(rdram, ctx, func_800A5780, {0xFFFFFFFFu, load_u32(rdram, kCueTarget), cue, 0});
        }
    }
}

TARVO_FUNC(func_8003545C) { store_u32(rdram, kFocusNode, arg_u32(ctx, 0)); }
