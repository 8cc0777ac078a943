// Translated game functions, file 19 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

#include "game_heaps.hpp"
#include "game_modes.hpp"

using namespace tarvoed::heaps;

// ---------------------------------------------------------------------------------------
// Vector routines and the rotation about Z: 16-bit to float, a 4-word copy, dot-product
// angles on the 8192-step scale, length, normalisation and the transposed matrix product.

#include "game_vecmath.hpp"

namespace {
namespace vm = tarvoed::vecmath;

float f32_at(const std::uint8_t* rdram, std::uint32_t base, std::uint32_t i) { return load_f32(rdram, base + 4 * i); }

// The arc cosine of the dot product on the 65536-unit turn, truncated to an unsigned word,
// as 1/8192 turns.
std::uint32_t angle_steps(std::uint8_t* rdram, cpu_context* ctx, float d) {
    set_fpr_f64(ctx, 12, cvt_d_s(d));
    call_func(func_800159F8, rdram, ctx);
    const float f = cvt_s_d(ret_f64(ctx)) * vm::bits(vm::kRadiansToUnitsBits);
    const float two31 = vm::bits(vm::kTwoPow31Bits);
    const std::uint32_t u = f < two31 ? static_cast<std::uint32_t>(trunc_w_s(f))
                                      : static_cast<std::uint32_t>(trunc_w_s(f - two31)) | 0x80000000u;
    return (u & 0xFFFFu) >> 3;
}
}  // namespace

TARVO_FUNC(func_800410C4) { vm::rotate_about(rdram, ctx, vm::Axis::Z); }

TARVO_FUNC(func_80041324) {
    const std::uint32_t out = arg_u32(ctx, 0), in = arg_u32(ctx, 1);
    const float k = vm::bits(vm::kHalfToUnitBits);
    for (std::uint32_t i = 0; i < 4; ++i) store_f32(rdram, out + 4 * i, cvt_s_w(load_s16(rdram, in + 2 * i)) * k);
}

TARVO_FUNC(func_80041394) {
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    for (std::uint32_t w = 0; w < 16; w += 4) store_u32(rdram, dst + w, load_u32(rdram, src + w));
}

TARVO_FUNC(func_800413B8) {
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const float d = (f32_at(rdram, a, 1) * f32_at(rdram, b, 1) + f32_at(rdram, a, 0) * f32_at(rdram, b, 0)) +
                    f32_at(rdram, a, 2) * f32_at(rdram, b, 2);
    set_ret(ctx, angle_steps(rdram, ctx, d));
}

TARVO_FUNC(func_80041460) {
    const std::uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const float d = ((f32_at(rdram, a, 1) * f32_at(rdram, b, 1) + f32_at(rdram, a, 0) * f32_at(rdram, b, 0)) +
                     f32_at(rdram, a, 2) * f32_at(rdram, b, 2)) +
                    f32_at(rdram, a, 3) * f32_at(rdram, b, 3);
    set_ret(ctx, angle_steps(rdram, ctx, d));
}

TARVO_FUNC(func_80041518) {
    const std::uint32_t v = arg_u32(ctx, 0);
    const float x = f32_at(rdram, v, 0), y = f32_at(rdram, v, 1), z = f32_at(rdram, v, 2);
    set_ret_f32(ctx, sqrt_s((y * y + x * x) + z * z));
}

// Normalises in place; a vector shorter than the game's threshold becomes exactly zero.
TARVO_FUNC(func_80041568) {
    const std::uint32_t v = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_reg(ctx, a0, v);
    call_func(func_80041518, rdram, ctx);
    const float l = ret_f32(ctx);
    if (load_f32(rdram, vm::kNormaliseMin) > abs_s(l)) {
        for (std::uint32_t i = 0; i < 3; ++i) store_f32(rdram, v + 4 * i, 0.0f);
        return;
    }
    const float k = 1.0f / l;
    for (std::uint32_t i = 0; i < 3; ++i) store_f32(rdram, v + 4 * i, f32_at(rdram, v, i) * k);
}

// out[i] = (m[i+3]*v[1] + m[i]*v[0]) + m[i+6]*v[2]; every output reads its inputs afresh, so
// an output that is also the vector feeds the later rows, as on the console.
TARVO_FUNC(func_800415FC) {
    const std::uint32_t out = arg_u32(ctx, 0), m = arg_u32(ctx, 1), v = arg_u32(ctx, 2);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const float r = (f32_at(rdram, m, i + 3) * f32_at(rdram, v, 1) + f32_at(rdram, m, i) * f32_at(rdram, v, 0)) +
                        f32_at(rdram, m, i + 6) * f32_at(rdram, v, 2);
        store_f32(rdram, out + 4 * i, r);
    }
}

// ---------------------------------------------------------------------------------------
// The sine table, 3x3 products, the quaternion's rotation matrix and interpolations.

// The table of 8192 sines, from the game's double sine and its scale and offset pairs. The
// angle of entry i is formed in single precision (i * 2pi / 8192, the two constants being
// single-precision immediates) and widened for the sine.
TARVO_FUNC(func_800411F0) {
    StackFrame frame(ctx, 0x28);
    const float two_pi = vm::bits(vm::kTwoPiBits), steps = vm::bits(vm::kSineStepsBits);
    for (std::uint32_t i = 0; i < vm::kSineSteps; ++i) {
        const float x = cvt_s_w(static_cast<std::int32_t>(i)) * two_pi / steps;
        set_fpr_f64(ctx, 12, cvt_d_s(x));
        call_func(func_800168D0, rdram, ctx);
        const double s = ret_f64(ctx);
        const double v = i < vm::kHalfTurn ? s * load_f64(rdram, vm::kSineScaleLow) + load_f64(rdram, vm::kSineOffsetLow)
                                           : s * load_f64(rdram, vm::kSineScaleHigh) - load_f64(rdram, vm::kSineOffsetHigh);
        store_u16(rdram, vm::kSineTable + 2 * i, static_cast<std::uint16_t>(trunc_w_d(v)));
    }
}

// Columns scaled: out[3r + c] = v[c] * m[3r + c] (v read once, first).
TARVO_FUNC(func_80041690) {
    const std::uint32_t out = arg_u32(ctx, 0), v = arg_u32(ctx, 1), m = arg_u32(ctx, 2);
    const float s[3] = {f32_at(rdram, v, 0), f32_at(rdram, v, 1), f32_at(rdram, v, 2)};
    for (std::uint32_t i = 0; i < 9; ++i) store_f32(rdram, out + 4 * i, s[i % 3] * f32_at(rdram, m, i));
}

// Rows scaled: out[3r + c] = v[r] * m[3r + c] (v read once, first).
TARVO_FUNC(func_8004170C) {
    const std::uint32_t out = arg_u32(ctx, 0), m = arg_u32(ctx, 1), v = arg_u32(ctx, 2);
    const float s[3] = {f32_at(rdram, v, 0), f32_at(rdram, v, 1), f32_at(rdram, v, 2)};
    for (std::uint32_t i = 0; i < 9; ++i) store_f32(rdram, out + 4 * i, s[i / 3] * f32_at(rdram, m, i));
}

// out = B·A, output by output in order, each reading its inputs afresh (an output that is
// also an input feeds the later entries, as on the console).
TARVO_FUNC(func_80041788) {
    const std::uint32_t out = arg_u32(ctx, 0), A = arg_u32(ctx, 1), B = arg_u32(ctx, 2);
    for (std::uint32_t r = 0; r < 3; ++r) {
        for (std::uint32_t c = 0; c < 3; ++c) {
            const float v = (f32_at(rdram, B, 3 * r + 1) * f32_at(rdram, A, 3 + c) + f32_at(rdram, B, 3 * r) * f32_at(rdram, A, c)) +
                            f32_at(rdram, B, 3 * r + 2) * f32_at(rdram, A, 6 + c);
            store_f32(rdram, out + 4 * (3 * r + c), v);
        }
    }
}

// out = R·diag(v)·Rᵀ through the column-scaled copy of R in the scratch matrix. The dot
// products add in the order of the game's other products ((y + x) + z); the last entry comes
// from the trace.
TARVO_FUNC(func_8004193C) {
    const std::uint32_t out = arg_u32(ctx, 0), R = arg_u32(ctx, 1), v = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    callv(rdram, ctx, func_80041690, {vm::kSimilarityScratch, v, R});
    const std::uint32_t S = vm::kSimilarityScratch;
    auto d = [&](std::uint32_t r, std::uint32_t c) {
        return (f32_at(rdram, S, 3 * r + 1) * f32_at(rdram, R, 3 * c + 1) + f32_at(rdram, S, 3 * r) * f32_at(rdram, R, 3 * c)) +
               f32_at(rdram, S, 3 * r + 2) * f32_at(rdram, R, 3 * c + 2);
    };
    auto put = [&](std::uint32_t i, float x) { store_f32(rdram, out + 4 * i, x); };
    put(0, d(0, 0));
    put(1, d(0, 1));
    put(2, d(0, 2));
    put(4, d(1, 1));
    put(5, d(1, 2));
    put(3, f32_at(rdram, out, 1));
    put(6, f32_at(rdram, out, 2));
    put(7, f32_at(rdram, out, 5));
    const float trace = (f32_at(rdram, v, 1) + f32_at(rdram, v, 0)) + f32_at(rdram, v, 2);
    put(8, (trace - f32_at(rdram, out, 0)) - f32_at(rdram, out, 4));
}

// The rotation matrix of the quaternion (x, y, z, w). The nine products are stored in the
// scratch words first, in the order xx, yy, zz, xy, xz, yz, xw, yw, zw (each with the doubled
// factor first).
TARVO_FUNC(func_80041AF4) {
    const std::uint32_t out = arg_u32(ctx, 0), q = arg_u32(ctx, 1);
    const float x = f32_at(rdram, q, 0), y = f32_at(rdram, q, 1), z = f32_at(rdram, q, 2), w = f32_at(rdram, q, 3);
    const float X = x + x, Y = y + y, Z = z + z;
    const float p[9] = {X * x, Y * y, Z * z, X * y, X * z, Y * z, X * w, Y * w, Z * w};
    const std::uint32_t P = vm::kQuatProducts;
    for (std::uint32_t i = 0; i < 9; ++i) store_f32(rdram, P + 4 * i, p[i]);
    auto pr = [&](std::uint32_t i) { return f32_at(rdram, P, i); };
    enum { XX, YY, ZZ, XY, XZ, YZ, XW, YW, ZW };
    const float one = 1.0f;
    const float m[9] = {one - (pr(ZZ) + pr(YY)), pr(XY) - pr(ZW), pr(XZ) + pr(YW),
                        pr(XY) + pr(ZW), one - (pr(ZZ) + pr(XX)), pr(YZ) - pr(XW),
                        pr(XZ) - pr(YW), pr(XW) + pr(YZ), one - (pr(YY) + pr(XX))};
    for (std::uint32_t i = 0; i < 9; ++i) store_f32(rdram, out + 4 * i, m[i]);
}

TARVO_FUNC(func_80041C44) {
    const std::uint32_t out = arg_u32(ctx, 0), p = arg_u32(ctx, 1), q = arg_u32(ctx, 2);
    const float t = std::bit_cast<float>(arg_u32(ctx, 3));
    for (std::uint32_t i = 0; i < 3; ++i) {
        const float a = f32_at(rdram, p, i);
        store_f32(rdram, out + 4 * i, (f32_at(rdram, q, i) - a) * t + a);
    }
}

// Spherical interpolation on the sine table; the stack argument is the angle between the two
// in table steps. Nearly opposite quaternions need no branch of their own here: the flip
// towards q1 brings their angle to about 0, where a zero sine selects the linear blend.
TARVO_FUNC(func_80041C98) {
    const std::uint32_t out = arg_u32(ctx, 0), q1 = arg_u32(ctx, 1), q2 = arg_u32(ctx, 2);
    const float t = std::bit_cast<float>(arg_u32(ctx, 3));
    std::int32_t a = arg_s32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t Q = vm::kSlerpScratch;
    callv(rdram, ctx, func_80041394, {Q, q2});
    if (vm::sine_entry(rdram, static_cast<std::uint32_t>(a + vm::kQuarterTurn)) < 0) {
        for (std::uint32_t i = 0; i < 4; ++i) store_f32(rdram, Q + 4 * i, neg_s(f32_at(rdram, Q, i)));
        a = static_cast<std::int32_t>(vm::kHalfTurn) - a;
    }
    const std::int32_t s = vm::sine_entry(rdram, static_cast<std::uint32_t>(a));
    float u = 0, w = 0;
    if (s != 0) {
        const float k = 1.0f / cvt_s_w(s);
        const std::int32_t b = trunc_w_s(cvt_s_w(a) * t);
        u = cvt_s_w(vm::sine_entry(rdram, static_cast<std::uint32_t>(a - b))) * k;
        w = cvt_s_w(vm::sine_entry(rdram, static_cast<std::uint32_t>(b))) * k;
    } else {
        u = 1.0f - t;
        w = t;
    }
    for (std::uint32_t i = 0; i < 4; ++i) store_f32(rdram, out + 4 * i, f32_at(rdram, q1, i) * u + f32_at(rdram, Q, i) * w);
}

// ---------------------------------------------------------------------------------------
// The object heap's arena 1: reset and release, with the heap's own table word.

namespace {
void object_heap_arena_call(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f) {
    const std::uint32_t id = load_u8(rdram, kObjectHeapId);
    callv(rdram, ctx, f, {1, id, load_u32(rdram, kModuleHeapTable + 4 * id)});
}
}  // namespace

TARVO_FUNC(func_80042240) {
    StackFrame frame(ctx, 0x18);
    object_heap_arena_call(rdram, ctx, func_8009ABDC);
}

// ---------------------------------------------------------------------------------------
// The work heap (A) and the object heap (B): creation on first use, configuration, zeroed
// blocks, release, and the object heap's bank byte.

namespace {
// A heap id byte, created through the id counter the first time it is needed.
std::uint32_t heap_id(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t id_byte) {
    if (load_u8(rdram, id_byte) == kNotCreated)
        store_u8(rdram, id_byte, static_cast<std::uint8_t>(callv(rdram, ctx, func_80077E90, {})));
    return load_u8(rdram, id_byte);
}
// Configures arena `arena` of a heap with the three stack words of the configuration.
void configure(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t arena, std::uint32_t id, std::uint32_t value,
               std::uint32_t limit, std::uint32_t tag) {
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, limit);
    frame.set_arg(rdram, 5, 4);
    frame.set_arg(rdram, 6, tag);
    callv(rdram, ctx, func_8009A948, {arena, id, load_u32(rdram, kModuleHeapTable + 4 * id), value});
}
}  // namespace

// A zeroed block of a1 bytes from the work heap in bank a0; no block is a fatal report.
TARVO_FUNC(func_80041F80) {
    const std::uint32_t bank = arg_u32(ctx, 0) & 0xFFu, size = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    callv(rdram, ctx, func_8009BE94, {load_u8(rdram, kWorkHeapId), bank, 0});
    const std::uint32_t block = callv(rdram, ctx, func_8009AD04, {size, 0});
    if (block == 0) {
        callv(rdram, ctx, func_80078054, {0});
        frame.set_arg(rdram, 4, 0xFFFFFFFFu);
        frame.set_arg(rdram, 5, 255);
        frame.set_arg(rdram, 6, 255);
        frame.set_arg(rdram, 7, 0);
        callv(rdram, ctx, func_800781BC, {9, load_u8(rdram, kWorkHeapId), 0, 5});
        return set_ret(ctx, 0);
    }
    callv(rdram, ctx, func_800162C0, {block, 0, size});
    set_ret(ctx, block);
}

TARVO_FUNC(func_80042020) {
    const std::uint32_t bank = arg_u32(ctx, 0) & 0xFFu, block = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_8009BE94, {load_u8(rdram, kWorkHeapId), bank, 0});
    callv(rdram, ctx, func_8009B0AC, {block, 0});
}

// Creates the work heap when needed and configures its arena 0 with a0.
TARVO_FUNC(func_80042060) {
    const std::uint32_t value = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t id = heap_id(rdram, ctx, kWorkHeapId);
    callv(rdram, ctx, func_8009BFE0, {id, 1, 100000});
    configure(rdram, ctx, 0, load_u8(rdram, kWorkHeapId), value, 10000, 12);
    store_u32(rdram, kWorkHeapValue, value);
}

TARVO_FUNC(func_80042100) {}

// A cleared 20-byte record from the object heap. A locked heap answers 0, and then nothing
// is written (the clearing would go to console address 0).
TARVO_FUNC(func_80042108) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t r = callv(rdram, ctx, func_800422C4, {20});
    call_func(func_80044644, rdram, ctx);
    if (r != 0) {
        for (std::uint32_t w = 0; w < 0x10; w += 4) store_u32(rdram, r + w, 0);
        store_u8(rdram, r + 0x10, 0);
    }
    set_ret(ctx, r);
}

// Creates the object heap when needed.
TARVO_FUNC(func_8004214C) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t id = heap_id(rdram, ctx, kObjectHeapId);
    callv(rdram, ctx, func_8009BFE0, {id, 2, 100000});
}

TARVO_FUNC(func_80042198) {
    const std::uint32_t value = arg_u32(ctx, 0);
    configure(rdram, ctx, 0, load_u8(rdram, kObjectHeapId), value, 100000, 13);
}

TARVO_FUNC(func_800421EC) {
    const std::uint32_t value = arg_u32(ctx, 0);
    configure(rdram, ctx, 1, load_u8(rdram, kObjectHeapId), value, 100000, 13);
}

TARVO_FUNC(func_80042274) {
    StackFrame frame(ctx, 0x18);
    object_heap_arena_call(rdram, ctx, func_8009ACCC);
}

TARVO_FUNC(func_800422A8) { store_u8(rdram, kObjectHeapBank, 0); }

// Bank 1 for the object heap; v0 = 1 like the module heap's own bank switch.
TARVO_FUNC(func_800422B4) {
    store_u8(rdram, kObjectHeapBank, 1);
    set_ret(ctx, 1);
}

// Two-state switch records: the record hangs off the owner's word +0x04, then +0x0C, then
// +0x00; its state byte is written first and the action stored for the new state runs as one
// object tick.
namespace {
constexpr std::uint32_t kSwitchOnAction = 0x04, kSwitchOffAction = 0x08, kSwitchState = 0x10;

void set_switch(std::uint8_t* rdram, cpu_context* ctx, std::uint8_t state, std::uint32_t action_field) {
    const std::uint32_t owner = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t rec = load_u32(rdram, load_u32(rdram, load_u32(rdram, owner + 0x04) + 0x0C));
    store_u8(rdram, rec + kSwitchState, state);
    const std::uint32_t action = load_u32(rdram, rec + action_field);
    set_ret(ctx, action != 0 ? callv(rdram, ctx, func_8004453C, {owner, action}) & 0xFFu : 0u);
}
}  // namespace

// The display state's two mode bytes.
TARVO_FUNC(func_80042338) {
    store_u8(rdram, 0x800E1B2Cu, 32);
    store_u8(rdram, 0x800E6228u, 1);
}

TARVO_FUNC(func_80042354) { set_switch(rdram, ctx, 1, kSwitchOnAction); }

TARVO_FUNC(func_80042398) { set_switch(rdram, ctx, 0, kSwitchOffAction); }

// A zeroed block from the object heap, or 0 (locked heap, or no room).
TARVO_FUNC(func_800422C4) {
    const std::uint32_t size = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_8009BE94, {load_u8(rdram, kObjectHeapId), load_u8(rdram, kObjectHeapBank), 0});
    if (load_u8(rdram, kObjectHeapLocked) != 0) return set_ret(ctx, 0);
    const std::uint32_t block = callv(rdram, ctx, func_8009AD04, {size, 0});
    if (block != 0) callv(rdram, ctx, func_800162C0, {block, 0, size});
    set_ret(ctx, block);
}

// ---------------------------------------------------------------------------------------
// Script variable blocks: value sizes, resets of a block to its initial values, registration
// of tagged variables with the value log, and the copy of a variable set into one buffer.

#include "game_calls.hpp"
#include "game_interp.hpp"

namespace {
using namespace tarvoed::interp;

// The element count a reset sizes an entry with: an array's count byte in the defaults.
std::uint32_t reset_count(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t type, std::uint32_t layout,
                          std::uint32_t offset) {
    if (callv(rdram, ctx, func_8004A598, {type}) != kClassArray) return 0;
    return load_u8(rdram, load_u32(rdram, layout + kLayoutDefaults) + offset + kArrayCount);
}

// The walk of both resets. by_level: copy entries at or above `level` and treat lists apart;
// otherwise copy every entry whose level word is non-zero.
void reset_block(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t handle, bool by_level, std::uint32_t level) {
    if (handle == 0) return;
    const std::uint32_t block = load_u32(rdram, handle + kHandleBlock);
    if (block == 0) return;
    const std::uint32_t layout = block_layout(rdram, block);
    const std::uint32_t src = block_source(rdram, block, layout);
    const std::uint32_t dst = load_u32(rdram, block + kBlockCurrent);
    for (std::uint32_t i = 0; i < load_u8(rdram, layout + kLayoutCount); ++i) {
        const std::uint32_t e = load_u32(rdram, layout + kLayoutEntries) + kEntrySize * i;
        const std::uint32_t offset = load_u32(rdram, e + kEntryOffset), type = load_u32(rdram, e + kEntryType);
        const std::uint32_t entry_level = load_u32(rdram, e + kEntryLevel);
        if (by_level) {
            if (type == kTypeList) {
                store_u8(rdram, dst + offset, 0);
                store_u8(rdram, dst + offset + 1, load_u8(rdram, src + offset + 1));
                continue;
            }
            if (level > entry_level) continue;
        } else if (entry_level == 0) {
            continue;
        }
        const std::uint32_t count = reset_count(rdram, ctx, type, layout, offset);
        const std::uint32_t size = callv(rdram, ctx, func_80042E90, {type, count});
        callv(rdram, ctx, func_8000C12C, {dst + offset, src + offset, size});
    }
}
}  // namespace

TARVO_FUNC(func_800423D8) {
    const std::uint32_t handle = arg_u32(ctx, 0), level = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    reset_block(rdram, ctx, handle, true, level);
}

// The whole current block from the initial (or default) block.
TARVO_FUNC(func_80042554) {
    const std::uint32_t handle = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (handle == 0) return;
    const std::uint32_t block = load_u32(rdram, handle + kHandleBlock);
    if (block == 0) return;
    const std::uint32_t layout = block_layout(rdram, block);
    callv(rdram, ctx, func_8000C12C,
          {load_u32(rdram, block + kBlockCurrent), block_source(rdram, block, layout),
           load_u32(rdram, layout + kLayoutSize)});
}

TARVO_FUNC(func_800425AC) {
    const std::uint32_t handle = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x38);
    reset_block(rdram, ctx, handle, false, 0);
}

// One value to the value log, by its type (the switch of the game's jump table at 0x800C6560
// for types 8..23; the index is bounded before the jump).
TARVO_FUNC(func_800426F4) {
    const std::uint32_t value = arg_u32(ctx, 0), type = arg_u32(ctx, 1), tag = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    if (type - 8 < 16) {
        switch (jump_table_index(static_cast<std::uint64_t>(type - 8) << 2, 16, __func__, 0x8004272Cu, 0x800C6560u)) {
        case 10 - 8:
        case 18 - 8: case 19 - 8: case 20 - 8: case 21 - 8: case 22 - 8: case 23 - 8:
            return;
        case 8 - 8: case 9 - 8: case 12 - 8: case 13 - 8: case 15 - 8:
            callv(rdram, ctx, func_8007DC60, {value, tag});
            return;
        default:
            break;
        }
    }
    const std::uint32_t size = callv(rdram, ctx, func_80042E90, {type, 0});
    switch (size) {
    case 1: callv(rdram, ctx, func_8007DB70, {value, tag}); break;
    case 2: callv(rdram, ctx, func_8007DBAC, {value, tag}); break;
    case 4: callv(rdram, ctx, func_8007DBE8, {value, tag}); break;
    default: callv(rdram, ctx, func_8007DDE0, {value, size, tag}); break;
    }
}

// Every tagged variable of the handle to the value log; arrays element by element.
TARVO_FUNC(func_800427E0) {
    const std::uint32_t handle = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x38);
    if (handle == 0) return;
    const std::uint32_t block = load_u32(rdram, handle + kHandleBlock);
    if (block == 0) return;
    const std::uint32_t layout = block_layout(rdram, block);
    if (layout == 0) return;
    const std::uint32_t current = load_u32(rdram, block + kBlockCurrent);
    for (std::uint32_t i = 0; i < load_u8(rdram, layout + kLayoutCount); ++i) {
        const std::uint32_t e = load_u32(rdram, layout + kLayoutEntries) + kEntrySize * i;
        const std::uint32_t tag = load_u16(rdram, e + kEntryTag);
        if (tag == 0) continue;
        const std::uint32_t value = current + load_u32(rdram, e + kEntryOffset);
        const std::uint32_t type = load_u32(rdram, e + kEntryType);
        if (callv(rdram, ctx, func_8004A598, {type}) != kClassArray) {
            callv(rdram, ctx, func_800426F4, {value, type, tag});
            continue;
        }
        const std::uint32_t elem_type = load_u32(rdram, value + kArrayElemType);
        const std::uint32_t stride = elem_type == kTypeVector ? 12u : 4u;
        for (std::uint32_t j = 0; j < load_u8(rdram, value + kArrayCount); ++j)
            callv(rdram, ctx, func_800426F4, {value + kArrayElems + j * stride, elem_type, tag});
    }
}

// Clears the pending target, then sets both run records back to their initial case tables.
TARVO_FUNC(func_80042954) {
    const std::uint32_t handle = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80050BF4, {0, 0});
    if (const std::uint32_t r = load_u32(rdram, handle + kHandleRun1); r != 0) callv(rdram, ctx, func_80044688, {r});
    if (const std::uint32_t r = load_u32(rdram, handle + kHandleRun2); r != 0) callv(rdram, ctx, func_80044688, {r});
}

TARVO_FUNC(func_800429B0) {
    const std::uint32_t handle = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (handle == 0) return;
    callv(rdram, ctx, func_80042954, {handle});
    callv(rdram, ctx, func_800425AC, {handle});
}

// Clears the run records, then copies the initial values over the current block.
TARVO_FUNC(func_800429E4) {
    const std::uint32_t handle = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (handle == 0) return;
    callv(rdram, ctx, func_80042954, {handle});
    callv(rdram, ctx, func_80042554, {handle});
}

TARVO_FUNC(func_80042A18) {
    // a0 passes through unchanged: the handle.
    StackFrame frame(ctx, 0x18);
    call_func(func_80042954, rdram, ctx);
}

// Clears the run records, then resets the variables at or above level a1.
TARVO_FUNC(func_80042A34) {
    const std::uint32_t handle = arg_u32(ctx, 0), level = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    if (handle == 0) return;
    callv(rdram, ctx, func_80042A18, {handle});
    callv(rdram, ctx, func_800423D8, {handle, level});
}

// Bump allocation from the cursor word at a0: the old cursor, cleared over a1 bytes.
TARVO_FUNC(func_80042A78) {
    const std::uint32_t cursor = arg_u32(ctx, 0), size = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t block = load_u32(rdram, cursor);
    store_u32(rdram, cursor, block + size);
    callv(rdram, ctx, func_800162C0, {block, 0, size});
    set_ret(ctx, block);
}

TARVO_FUNC(func_80042AB4) {
    const std::uint32_t cursor = arg_u32(ctx, 0), field = arg_u32(ctx, 1), size = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t block = callv(rdram, ctx, func_80042A78, {cursor, kBlockRecordSize});
    store_u32(rdram, block + kBlockLayoutField, field);
    store_u32(rdram, block + kBlockInitial, 0);
    const std::uint32_t values = callv(rdram, ctx, func_80042A78, {cursor, size});
    store_u32(rdram, block + kBlockCurrent, values);
    set_ret(ctx, block);
}

// A run state (when the flag is set): the 80 bytes are taken cleared through the bump
// allocator, the two interpreter bytes saved at 78 and 79, the locals cleared again.
TARVO_FUNC(func_80042B30) {
    const std::uint32_t cursor = arg_u32(ctx, 0), flag = arg_u32(ctx, 1) & 0xFFu;
    StackFrame frame(ctx, 0x18);
    if (flag == 0) return set_ret(ctx, 0);
    const std::uint32_t state = callv(rdram, ctx, func_80042A78, {cursor, kRunStateSize});
    store_u8(rdram, state + kStateArmed, load_u8(rdram, kArmed));
    store_u8(rdram, state + kStatePending, load_u8(rdram, kPending));
    callv(rdram, ctx, func_800162C0, {state, 0, kRunStateLocals});
    set_ret(ctx, state);
}

TARVO_FUNC(func_80042BB4) {
    const std::uint32_t cursor = arg_u32(ctx, 0), field = arg_u32(ctx, 1), flag = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t script = load_u32(rdram, field);
    if (load_u32(rdram, script + kScriptPresent) == 0) return set_ret(ctx, 0);
    const std::uint32_t rec = callv(rdram, ctx, func_80042A78, {cursor, kRunRecordSize});
    store_u32(rdram, rec + kRunField, field);
    store_u32(rdram, rec + kRunInitial, load_u32(rdram, script + kScriptStart));
    const std::uint32_t state = callv(rdram, ctx, func_80042B30, {cursor, flag});
    store_u32(rdram, rec + kRunState, state);
    set_ret(ctx, rec);
}

// A copy of the source handle's variable set in one buffer: the header, then the run records,
// their run states and the variable block, taken in that order from a cursor after the header.
// A run record is only given the source's position when the copy has one too, and the source
// block is only read when there is one: the writes would otherwise go to console address 0.
TARVO_FUNC(func_80042C48) {
    const std::uint32_t source = arg_u32(ctx, 0), buffer = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    if (source == 0 || buffer == 0) return;
    const std::uint32_t cursor = frame.addr(0x18);
    store_u32(rdram, cursor, buffer + kHandleSize);
    const std::uint32_t desc = load_u32(rdram, source + kHandleDesc);
    store_u32(rdram, buffer + kHandleDesc, desc);
    const std::uint32_t slots[2][2] = {{kHandleRun1, kDescScript1}, {kHandleRun2, kDescScript2}};
    for (const auto& s : slots) {
        const std::uint32_t script = load_u32(rdram, desc + s[1]);
        const std::uint32_t rec = script != 0
                                      ? callv(rdram, ctx, func_80042BB4,
                                              {cursor, desc + s[1], load_u8(rdram, script + kScriptStateFlag)})
                                      : 0u;
        store_u32(rdram, buffer + s[0], rec);
        const std::uint32_t src_rec = load_u32(rdram, source + s[0]);
        if (src_rec != 0 && rec != 0) store_u32(rdram, rec + kRunInitial, load_u32(rdram, src_rec + kRunInitial));
    }
    store_u32(rdram, buffer + kHandleBlock, 0);
    const std::uint32_t layout = load_u32(rdram, desc + kDescLayout);
    if (layout != 0) {
        const std::uint32_t size = load_u32(rdram, layout + kLayoutSize);
        if (size != 0) {
            const std::uint32_t block = callv(rdram, ctx, func_80042AB4, {cursor, desc + kDescLayout, size});
            store_u32(rdram, buffer + kHandleBlock, block);
            const std::uint32_t src_block = load_u32(rdram, source + kHandleBlock);
            if (src_block != 0) {
                store_u32(rdram, block + kBlockLayoutField, load_u32(rdram, src_block + kBlockLayoutField));
                const std::uint32_t own = load_u32(rdram, src_block + kBlockInitial);
                if (own != 0) {
                    const std::uint32_t copy = callv(rdram, ctx, func_80042A78, {cursor, size});
                    store_u32(rdram, block + kBlockInitial, copy);
                    callv(rdram, ctx, func_8000C12C, {copy, own, size});
                }
            }
        }
    }
    for (const std::uint32_t field : {kHandleRun1, kHandleRun2}) {
        const std::uint32_t rec = load_u32(rdram, buffer + field);
        if (rec == 0) continue;
        store_u32(rdram, rec + kRunCases, load_u32(rdram, rec + kRunInitial));
        store_u32(rdram, rec + kRunPrevCases, load_u32(rdram, rec + kRunInitial));
    }
    // The new current block from its initial (or default) block, as the whole-block reset does.
    callv(rdram, ctx, func_80042554, {buffer});
}

// Bytes a copy of the handle takes.
TARVO_FUNC(func_80042E24) {
    const std::uint32_t handle = arg_u32(ctx, 0);
    if (handle == 0) return set_ret(ctx, 0);
    const bool first = load_u32(rdram, handle + kHandleRun1) != 0;
    std::uint32_t r = first ? 204u : 20u;
    if (load_u32(rdram, handle + kHandleRun2) != 0) r = first ? 388u : 204u;
    const std::uint32_t layout = load_u32(rdram, load_u32(rdram, handle + kHandleDesc) + kDescLayout);
    if (layout != 0) {
        const std::uint32_t size = load_u32(rdram, layout + kLayoutSize);
        if (size != 0) {
            r += size + kBlockRecordSize;
            const std::uint32_t block = load_u32(rdram, handle + kHandleBlock);
            if (block != 0 && load_u32(rdram, block + kBlockInitial) != 0) r += size;
        }
    }
    set_ret(ctx, r);
}

// The byte size of a value of type a0 with a1 elements; v1 = the count for the vector list.
TARVO_FUNC(func_80042E90) {
    const std::uint32_t type = arg_u32(ctx, 0), count = arg_u32(ctx, 1) & 0xFFu;
    std::uint32_t size = 0;
    if (type <= 2) size = 1;
    else if (type <= 4) size = 2;
    else if (type <= 9 || (type >= 12 && type <= 17)) size = 4;
    else if (type == 10) size = count * 4 + 4;
    else if (type == 11) size = 12;
    else if (type == 19) {
        size = count * 12 + 8;
        set_reg(ctx, v1, count);
    } else if (type <= 23) size = count * 4 + 8;
    set_ret(ctx, size);
}

// The getter of float variables (the other getters and setters follow in the next file).
TARVO_FUNC(func_80042F0C) {
    const std::uint32_t var = arg_u32(ctx, 0), value = arg_u32(ctx, 2);
    put_value(rdram, value, load_u32(rdram, var), kKindFloat);
    set_ret(ctx, 1);
}
