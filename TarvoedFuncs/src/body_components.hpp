// The common lifecycle of a node body's optional components (one word slot each): create,
// destroy and check, with the game's failure reports and its memory-tracking hook.
#pragma once

#include <cstdint>

#include "game_modes.hpp"

namespace tarvoed::components {

using namespace tarvo::kit;
using tarvoed::modes::report_failure;

// The component in a body's slot; a null body (14) or an empty slot (15) is reported and
// answers 0, so that nothing is read or written through a null address.
inline std::uint32_t checked(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t body, std::uint32_t slot) {
    if (body == 0) {
        report_failure(rdram, ctx, 14);
        return 0;
    }
    const std::uint32_t c = load_u32(rdram, body + slot);
    if (c == 0) report_failure(rdram, ctx, 15);
    return c;
}

// Creates a component: refused for a null body (14) or a filled slot (13). Answers the new
// component (0 when refused).
inline std::uint32_t create(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t body, std::uint32_t slot, TranslatedFunc allocate) {
    StackFrame frame(ctx, 0x20);
    if (body == 0) {
        report_failure(rdram, ctx, 14);
        return 0;
    }
    if (load_u32(rdram, body + slot) != 0) {
        report_failure(rdram, ctx, 13);
        return 0;
    }
    const std::uint32_t c = callv(rdram, ctx, allocate, {});
    store_u32(rdram, body + slot, c);
    return c;
}

// Destroys a component: its clean-up call (when any), the memory hook, the release.
inline void destroy(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t body, std::uint32_t slot, TranslatedFunc cleanup,
                    std::uint32_t file, std::uint32_t line) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = checked(rdram, ctx, body, slot);
    if (c == 0) return;
    if (cleanup != nullptr) callv(rdram, ctx, cleanup, {c});
    frame.set_arg(rdram, 4, 0);
    callv(rdram, ctx, func_8002E590, {c, 2, file, line});
    callv(rdram, ctx, func_8002E6C4, {c});
    store_u32(rdram, body + slot, 0);
}

inline void check(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t body, std::uint32_t slot) {
    StackFrame frame(ctx, 0x20);
    checked(rdram, ctx, body, slot);
}

inline std::uint32_t zeroed(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size) {
    StackFrame frame(ctx, 0x18);
    return callv(rdram, ctx, func_8002E598, {size});
}

}  // namespace tarvoed::components
