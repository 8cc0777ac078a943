// The resource-table services that the overlay's object builders and resource loaders share:
// resident lookups, registering an object under its key, temporary definition buffers (released
// last in, first out), deferred links, heap blocks and the game's assertion stop.
#pragma once

#include <cstdint>

#include "game_calls.hpp"
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

namespace tarvoed::builders {

using namespace tarvo::kit;

// An id field of 0xFFFF names nothing.
inline constexpr std::uint16_t kNone = 0xFFFF;

// The object registered under (kind, id), or 0.
inline std::uint32_t resident(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind, std::uint32_t id) {
    return callv(rdram, ctx, func_80001D04, {kind, id});
}
// A temporary buffer with the first `size` bytes of the definition (kind, id).
inline std::uint32_t load_def(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind, std::uint32_t id,
                              std::uint32_t size) {
    return callv(rdram, ctx, func_80001E58, {kind, id, size});
}
// Registers `object` under (kind, id) and answers the temporary buffer with its definition.
inline std::uint32_t register_def(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind, std::uint32_t id,
                                  std::uint32_t object, std::uint32_t size) {
    return callv(rdram, ctx, func_80001DF4, {kind, id, object, size});
}
inline void register_object(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind, std::uint32_t id,
                            std::uint32_t object) {
    set_reg(ctx, a0, kind);
    set_reg(ctx, a1, id);
    set_reg(ctx, a2, object);
    call_func(func_80002354, rdram, ctx);
}
inline void release(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t buffer) {
    set_reg(ctx, a0, buffer);
    call_func(func_800025B8, rdram, ctx);
}
// Queues a deferred link: the word at `address` receives the object (kind, id) once resolved.
inline void link_later(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t address, std::uint32_t kind,
                       std::uint32_t id) {
    set_reg(ctx, a0, address);
    set_reg(ctx, a1, kind);
    set_reg(ctx, a2, id);
    call_func(func_800015C8, rdram, ctx);
}
// The first word of the definition (kind, id).
inline std::uint32_t first_word(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind, std::uint32_t id) {
    const std::uint32_t raw = load_def(rdram, ctx, kind, id, 4);
    const std::uint32_t value = load_u32(rdram, raw);
    release(rdram, ctx, raw);
    return value;
}
// A zeroed block of the game heap, followed by the heap check that every such allocation makes.
inline std::uint32_t heap_block(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size) {
    const std::uint32_t block = callv(rdram, ctx, func_800422C4, {size});
    call_func(func_80044644, rdram, ctx);
    return block;
}
// A zero-filled block of the game data heap (0 for 0 bytes).
inline std::uint32_t zalloc(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size) {
    return callv(rdram, ctx, func_80080184, {size});
}
// Zeroed pool memory.
inline std::uint32_t pool_block(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t size) {
    return callv(rdram, ctx, func_8002E598, {size});
}
// The builders' failed assertion: recorded with its source line, then the game stops.
inline void assertion_stop(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t line) {
    set_reg(ctx, a0, 0x800FD5ECu);
    set_reg(ctx, a1, 0x800FD60Cu);
    set_reg(ctx, a2, line);
    set_reg(ctx, a3, 0);  // the print routine keeps four words; the game passes three
    call_func(func_800034F0, rdram, ctx);
    call_func(func_8008498C, rdram, ctx);
}

}  // namespace tarvoed::builders

namespace tarvoed::builders {

// The element handlers of the value lists: a0 = definition element (+2 holds the argument),
// a1 = the value record whose +0 word they write.
inline std::uint32_t element_arg(const std::uint8_t* rdram, const cpu_context* ctx) {
    return load_u16(rdram, arg_u32(ctx, 0) + 2);
}
inline std::uint32_t element_record(const cpu_context* ctx) { return arg_u32(ctx, 1); }

// Handler body that stores the result of a builder called with the argument.
inline void store_built(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc builder) {
    const std::uint32_t rec = element_record(ctx), arg = element_arg(rdram, ctx);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, rec, callv(rdram, ctx, builder, {arg}));
}
// The same for a builder that answers 0 for an object not built yet: the record is then linked
// to (kind, argument) for later. `second` is the builder's a1 when it takes one.
inline void store_built_or_link(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc builder, std::uint32_t kind,
                                bool takes_second) {
    const std::uint32_t rec = element_record(ctx), arg = element_arg(rdram, ctx);
    StackFrame frame(ctx, 0x18);
    set_reg(ctx, a0, arg);
    if (takes_second) set_reg(ctx, a1, 0);
    call_func(builder, rdram, ctx);
    const std::uint32_t v = ret_u32(ctx);
    store_u32(rdram, rec, v);
    if (v == 0) link_later(rdram, ctx, rec, kind, arg);
}

}  // namespace tarvoed::builders
