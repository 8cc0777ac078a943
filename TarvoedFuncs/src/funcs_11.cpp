// Translated game functions, file 11 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include <bit>
#include <cstdint>

// ---------------------------------------------------------------------------------------
// Eight-sample vector history (continued): history B, the weights and the averages.

namespace {
void shift_push(std::uint8_t* rdram, std::uint32_t base, std::uint32_t stride, std::uint32_t words, const std::uint32_t* values) {
    for (std::uint32_t i = 0; i < 7 * stride; i += 4) store_u32(rdram, base + i, load_u32(rdram, base + stride + i));
    for (std::uint32_t i = 0; i < words; ++i) store_u32(rdram, base + 7 * stride + 4 * i, values[i]);
}

void weighted_average(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t hist) {
    const std::uint32_t r = arg_u32(ctx, 0), out = arg_u32(ctx, 2);
    const float limit = std::bit_cast<float>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x20);
    set_reg(ctx, a0, r);
    call_func(func_800307E8, rdram, ctx);
    float x = 0.0f, y = 0.0f, z = 0.0f, sum = 0.0f;
    for (std::uint32_t i = 0; i < 8; ++i) {
        const float w = load_f32(rdram, r + 0x138 + 4 * i);
        if (w == 0.0f) continue;
        const std::uint32_t e = r + hist + 12 * i;
        const float ex = load_f32(rdram, e), ey = load_f32(rdram, e + 4), ez = load_f32(rdram, e + 8);
        if (ex == 0.0f && ey == 0.0f && ez == 0.0f) continue;
        x = x + ex * w;
        y = y + ey * w;
        z = z + ez * w;
        sum = sum + w;
        if (sum >= limit) break;
    }
    if (sum != 0.0f) {
        const float inv = 1.0f / sum;
        x = x * inv;
        y = y * inv;
        z = z * inv;
    }
    store_f32(rdram, out, x);
    store_f32(rdram, out + 4, y);
    store_f32(rdram, out + 8, z);
}
}  // namespace

TARVO_FUNC(func_800308F8) {
    const std::uint32_t s = arg_u32(ctx, 1);
    const std::uint32_t v[3] = {load_u32(rdram, s), load_u32(rdram, s + 4), load_u32(rdram, s + 8)};
    shift_push(rdram, arg_u32(ctx, 0) + 0xD8, 12, 3, v);
}

TARVO_FUNC(func_8003095C) {
    const std::uint32_t w[1] = {arg_u32(ctx, 1)};
    shift_push(rdram, arg_u32(ctx, 0) + 0x138, 4, 1, w);
}

TARVO_FUNC(func_8003099C) { weighted_average(rdram, ctx, 0x78); }
TARVO_FUNC(func_80030B04) { weighted_average(rdram, ctx, 0xD8); }

#include "body_components.hpp"

// ---------------------------------------------------------------------------------------
// Lifecycle of the channel-table component (body slot +0x14) and of the body-reference
// component (slot +0x08).

namespace cmp = tarvoed::components;

TARVO_FUNC(func_80030C70) { set_ret(ctx, 0x68); }

TARVO_FUNC(func_80030C78) {
    const std::uint32_t c = cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x14, func_80030D2C);
    if (c == 0) return;
    StackFrame frame(ctx, 0x18);
    cmp::call_args(rdram, ctx, func_8003147C, {c});
}

TARVO_FUNC(func_80030D2C) {
    const std::uint32_t c = cmp::zeroed(rdram, ctx, 0x68);
    for (std::uint32_t off = 0; off <= 0x1C; off += 4) store_u32(rdram, c + off, 0);
    store_u8(rdram, c + 0x41, 0);
    store_u8(rdram, c + 0x65, 0);
    for (std::uint32_t off = 0x30; off <= 0x3C; off += 4) store_u32(rdram, c + off, 0);
    store_u8(rdram, c + 0x40, 1);
    set_ret(ctx, c);
}

TARVO_FUNC(func_80030D88) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x14, func_800314BC, 0x800C5BC8u, 392); }

// Events of the channel-table component.
TARVO_FUNC(func_80030E60) {
    const std::uint32_t body = arg_u32(ctx, 0), event = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = cmp::checked(rdram, ctx, body, 0x14);
    if (c == 0 || event >= 6 || event == 5) return;
    auto clear = [&] {
        store_u8(rdram, c + 0x65, 0);
        for (std::uint32_t off = 0x30; off <= 0x3C; off += 4) store_u32(rdram, c + off, 0);
    };
    if (event == 1) cmp::call_args(rdram, ctx, func_800314B4, {c});
    if (event == 0 || event == 1 || event == 3) cmp::call_args(rdram, ctx, func_8003147C, {c});
    clear();
}

TARVO_FUNC(func_80030F64) { cmp::check(rdram, ctx, arg_u32(ctx, 0), 0x14); }

// Copies the first 0x44 bytes of the source's channel table.
TARVO_FUNC(func_80031010) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0) + 0x14), src = load_u32(rdram, arg_u32(ctx, 1) + 0x14);
    cmp::call_args(rdram, ctx, func_8000C12C, {dst, src, 0x44});
}

TARVO_FUNC(func_800314B4) {}

TARVO_FUNC(func_80031500) { set_ret(ctx, 12); }

TARVO_FUNC(func_80031508) {
    const std::uint32_t body = arg_u32(ctx, 0);
    const std::uint32_t c = cmp::create(rdram, ctx, body, 0x08, func_800315D0);
    if (c == 0) return;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t pooled = cmp::call_args(rdram, ctx, func_8003E934, {body}) & 0xFFu;
    cmp::call_args(rdram, ctx, func_80031614, {c, 0, 0, pooled});
}

TARVO_FUNC(func_800315D0) {
    const std::uint32_t c = cmp::zeroed(rdram, ctx, 12);
    const std::uint32_t block = cmp::zeroed(rdram, ctx, 28);
    StackFrame frame(ctx, 0x18);
    cmp::call_args(rdram, ctx, func_80031CAC, {c, block});
    set_ret(ctx, c);
}

TARVO_FUNC(func_800318C0) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x08, func_800317EC, 0x800C5C38u, 337); }
