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
