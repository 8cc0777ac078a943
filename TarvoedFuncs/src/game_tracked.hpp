// The tracked-node list and the shared bodies of the value sources that read tracked nodes
// back as 16.16 fixed-point values.
#pragma once

#include <bit>
#include <cstdint>

#include "game_calls.hpp"
#include "game_modes.hpp"
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

namespace tarvoed::tracked {

using namespace tarvo::kit;

inline constexpr std::uint32_t kTrackedList = 0x800E6134u;  // first, last, count
inline constexpr std::uint32_t kTickCount = 0x800E1C0Cu;     // unsigned count of the rate sources

// The game's failure report (codes 14 and 15: a missing body or frame holder).
inline void report(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code) { tarvoed::modes::report_failure(rdram, ctx, code); }

inline std::int32_t fixed16(float v) { return trunc_w_s(v * std::bit_cast<float>(0x47800000u)); }  // times 65536.0

// The NodeBody of the tracked node with `key`, or 0.
inline std::uint32_t tracked_body(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t key) {
    return callv(rdram, ctx, func_80034180, {key});
}

// The scene node of a NodeBody (its properties record's attached node).
inline std::uint32_t body_node(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t body) {
    return callv(rdram, ctx, func_80035F00, {load_u32(rdram, body + 4)});
}

// Position sources: component `off` of the node's position.
inline void position_source(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t off) {
    const std::uint32_t key = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t body = tracked_body(rdram, ctx, key);
    if (body == 0) return set_ret(ctx, 0);
    const std::uint32_t node = body_node(rdram, ctx, body), v = frame.addr(0x18);
    callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, node + 0x24), v});
    set_ret(ctx, static_cast<std::uint32_t>(fixed16(load_f32(rdram, v + off))));
}

// Rate sources: the body object's rate, or its extension's per-tick value times 1000 over the
// tick count; clamped to +-32000.
inline void rate_source(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t off, std::uint32_t unsigned_bias) {
    const std::uint32_t key = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t body = tracked_body(rdram, ctx, key);
    if (body == 0) return set_ret(ctx, 0);
    const std::uint32_t ref = load_u32(rdram, body + 0x08);
    const std::uint32_t object = ref == 0 ? 0u : load_u32(rdram, ref);
    if (object == 0) return set_ret(ctx, 0);
    float r;
    if (load_u32(rdram, object) != 0) {
        r = load_f32(rdram, object + 0x3C + off);
    } else {
        const std::uint32_t count = load_u32(rdram, kTickCount);
        double d = static_cast<double>(static_cast<std::int32_t>(count));
        if (static_cast<std::int32_t>(count) < 0) d = d + load_f64(rdram, unsigned_bias);
        const float c = static_cast<float>(d);
        r = std::bit_cast<float>(0x447A0000u) / c * load_f32(rdram, load_u32(rdram, object + 0x150) + 0xF8 + off);  // 1000.0
    }
    const float limit = std::bit_cast<float>(0x46FA0000u);  // 32000.0
    if (r > limit) r = limit;
    if (r < -limit) r = -limit;
    set_ret(ctx, static_cast<std::uint32_t>(fixed16(r)));
}

// Axis sources: column `col` of the node's axes dotted with the frame object's axis 1 or 2.
inline void axis_source(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t col, std::uint32_t axis) {
    const std::uint32_t key = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x78);
    const std::uint32_t body = tracked_body(rdram, ctx, key);
    if (body == 0) return set_ret(ctx, 0);
    const std::uint32_t node = body_node(rdram, ctx, body);
    const std::uint32_t a = frame.addr(0x18), f = frame.addr(0x40);  // three vectors each, 12 bytes apart
    callv(rdram, ctx, func_8007C9B4, {load_u32(rdram, node + 0x24), a, a + 12, a + 24});
    callv(rdram, ctx, func_8007C9B4, {load_u32(rdram, load_u32(rdram, body + 0x24)), f, f + 12, f + 24});
    const std::uint32_t fv = f + 12 * axis;
    float sum = load_f32(rdram, a + col) * load_f32(rdram, fv);
    sum = sum + load_f32(rdram, a + 12 + col) * load_f32(rdram, fv + 4);
    sum = sum + load_f32(rdram, a + 24 + col) * load_f32(rdram, fv + 8);
    set_ret(ctx, static_cast<std::uint32_t>(fixed16(sum)));
}


}  // namespace tarvoed::tracked
