// Translated game functions, file 34 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Composition of two 88-byte transform records: out = T1 applied after T2.

namespace {
constexpr std::uint32_t kTransformSize = 88, kKind = 0x00, kPos = 0x04, kRot = 0x10, kRotAux = 0x34;

// M·v in the fixed order of the game: ((M0·x + M3·y) + M6·z), and so on per row.
void mat_vec(const std::uint8_t* rdram, std::uint32_t m, float x, float y, float z, float out[3]) {
    for (int r = 0; r < 3; ++r) {
        const float a = load_f32(rdram, m + 4 * r) * x;
        const float b = load_f32(rdram, m + 12 + 4 * r) * y;
        const float c = load_f32(rdram, m + 24 + 4 * r) * z;
        out[r] = (a + b) + c;
    }
}

// dst = M x N: axis j of dst is M·(axis j of N).
void mat_mul(std::uint8_t* rdram, std::uint32_t dst, std::uint32_t m, std::uint32_t n) {
    float axes[3][3];
    for (int j = 0; j < 3; ++j)
        mat_vec(rdram, m, load_f32(rdram, n + 12 * j), load_f32(rdram, n + 12 * j + 4), load_f32(rdram, n + 12 * j + 8), axes[j]);
    for (int j = 0; j < 3; ++j)
        for (int r = 0; r < 3; ++r) store_f32(rdram, dst + 12 * j + 4 * r, axes[j][r]);
}

void copy_transform(std::uint8_t* rdram, std::uint32_t dst, std::uint32_t src) {
    if (dst == src) return;
    for (std::uint32_t w = 0; w < kTransformSize; w += 4) store_u32(rdram, dst + w, load_u32(rdram, src + w));
}
}  // namespace

TARVO_FUNC(func_8007B4E4) {
    const std::uint32_t out = arg_u32(ctx, 0), t1 = arg_u32(ctx, 1), t2 = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t k1 = load_u32(rdram, t1 + kKind), k2 = load_u32(rdram, t2 + kKind);
    if (k1 == 1) return copy_transform(rdram, out, t2);
    if (k2 == 1) return copy_transform(rdram, out, t1);
    const bool temporary = out == t1 || out == t2;
    const std::uint32_t r = temporary ? frame.addr(0x08) : out;
    const std::uint32_t k = k1 > k2 ? k1 : k2;
    float p[3];
    mat_vec(rdram, t1 + kRotAux, load_f32(rdram, t2 + kPos), load_f32(rdram, t2 + kPos + 4), load_f32(rdram, t2 + kPos + 8), p);
    for (int i = 0; i < 3; ++i) p[i] = p[i] + load_f32(rdram, t1 + kPos + 4 * i);
    for (int i = 0; i < 3; ++i) store_f32(rdram, r + kPos + 4 * i, p[i]);
    mat_mul(rdram, r + kRot, t1 + kRot, t2 + kRot);
    if (k < 4) {
        for (std::uint32_t w = 0; w < 36; w += 4) store_u32(rdram, r + kRotAux + w, load_u32(rdram, r + kRot + w));
    } else {
        mat_mul(rdram, r + kRotAux, t1 + kRotAux, t2 + kRotAux);
    }
    if (temporary) copy_transform(rdram, out, r);
    store_u32(rdram, out + kKind, k);
}
