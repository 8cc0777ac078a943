// Calls shared by the overlay's resource loaders: the cached look-up of a (kind, id) pair, the
// load-and-register of a new record, plain loads into game-heap blocks and their release, and
// the zero-filled data heap.
#pragma once

#include <cstdint>

#include "game_calls.hpp"
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

namespace tarvoed::loaders {

using namespace tarvo::kit;

// The raw id that names nothing.
inline constexpr std::uint16_t kNoId = 0xFFFF;

// The record already built for (kind, id), or 0.
inline std::uint32_t cached(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind, std::uint32_t id) {
    return callv(rdram, ctx, func_80001D04, {kind, id});
}
// Makes `record` the entry of (kind, id) and loads the raw resource; answers the raw block.
inline std::uint32_t load_register(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind, std::uint32_t id,
                                   std::uint32_t record, std::uint32_t size) {
    return callv(rdram, ctx, func_80001DF4, {kind, id, record, size});
}
// Loads `size` bytes of (kind, id) into a new game-heap block.
inline std::uint32_t load(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind, std::uint32_t id, std::uint32_t size) {
    return callv(rdram, ctx, func_80001E58, {kind, id, size});
}
// Releases the most recent game-heap block.
inline void release(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t block) {
    callv(rdram, ctx, func_800025B8, {block});
}
// A zero-filled block of the game data heap (0 for 0 bytes).
inline std::uint32_t zalloc(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size) {
    return callv(rdram, ctx, func_80080184, {size});
}

}  // namespace tarvoed::loaders
