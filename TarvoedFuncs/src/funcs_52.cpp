// Translated game functions, file 52 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include "game_sound.hpp"

namespace snd = tarvoed::sound;

namespace {
// Difference of two positions, word by word, into a local vector.
void vec_diff(std::uint8_t* rdram, std::uint32_t dst, std::uint32_t p, std::uint32_t q) {
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, dst + i, load_u32(rdram, p + i) - load_u32(rdram, q + i));
}
}  // namespace

// Balance of a source against a listener's axis (a3); a2 is not read.
TARVO_FUNC(func_800AED34) {
    const std::uint32_t spos = arg_u32(ctx, 0), lpos = arg_u32(ctx, 1), axis = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t diff = frame.addr(0x18);
    vec_diff(rdram, diff, spos, lpos);
    const std::int32_t l = callv(rdram, ctx, func_800AF614, {diff});
    const std::int32_t t = callv(rdram, ctx, func_800AF6D4, {diff, axis});
    const std::int32_t l128 = l / 128;
    std::int32_t r;
    if (l128 == 0) {
        r = 64;
    } else if (t <= -l) {
        r = 0;
    } else if (t >= l) {
        r = 127;
    } else {
        const std::int32_t v = ((t / 256) * 127) / l128;
        r = v >= -64 ? v + 64 : 0;
        if (r > 127) r = 127;
    }
    set_ret(ctx, static_cast<std::uint32_t>(r));
}

// Rear share of a source against a listener's axis (a2).
TARVO_FUNC(func_800AEE4C) {
    const std::uint32_t spos = arg_u32(ctx, 0), lpos = arg_u32(ctx, 1), axis = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t diff = frame.addr(0x18);
    vec_diff(rdram, diff, spos, lpos);
    const std::int32_t l = callv(rdram, ctx, func_800AF614, {diff});
    const std::int32_t t = callv(rdram, ctx, func_800AF6D4, {diff, axis});
    const std::int32_t l128 = l / 128;
    std::int32_t r;
    if (l128 == 0) {
        r = 63;
    } else if (t <= -l) {
        r = 127;
    } else if (t >= l) {
        r = 0;
    } else {
        const std::int32_t v = ((t / 256) * -127) / l128;
        r = v >= -63 ? v + 63 : 0;
        if (r > 127) r = 127;
    }
    set_ret(ctx, static_cast<std::uint32_t>(r));
}

// Magnitude estimate of a pair: the larger magnitude plus half the smaller.
TARVO_FUNC(func_800AF5E0) {
    const std::uint32_t a = snd::abs32(arg_u32(ctx, 0)), b = snd::abs32(arg_u32(ctx, 1));
    const std::uint32_t hi = a > b ? a : b, lo = a > b ? b : a;
    set_ret(ctx, hi + (lo >> 1));
}

// Length estimate of a vector.
TARVO_FUNC(func_800AF614) {
    const std::uint32_t v = arg_u32(ctx, 0);
    const std::uint32_t x = snd::abs32(load_u32(rdram, v)), y = snd::abs32(load_u32(rdram, v + 4)),
                        z = snd::abs32(load_u32(rdram, v + 8));
    StackFrame frame(ctx, 0x18);
    const std::uint32_t xy = callv(rdram, ctx, func_800AF5E0, {x, y});
    set_ret(ctx, callv(rdram, ctx, func_800AF5E0, {xy, z}));
}

// Accurate dot product of two 16.16 vectors.
TARVO_FUNC(func_800AF66C) {
    const std::uint32_t p = arg_u32(ctx, 0), q = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < 12; i += 4)
        sum += callv(rdram, ctx, func_800AD7C0, {load_u32(rdram, p + i), load_u32(rdram, q + i)});
    set_ret(ctx, sum);
}

// Coarse dot product: each operand loses its low 8 bits before the product.
TARVO_FUNC(func_800AF6D4) {
    const std::uint32_t p = arg_u32(ctx, 0), q = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < 12; i += 4)
        sum += callv(rdram, ctx, func_800AD8F0, {load_u32(rdram, p + i), load_u32(rdram, q + i)});
    set_ret(ctx, sum);
}

// Positions a source record over the listener list into an 8-byte output record.
TARVO_FUNC(func_800AF740) {
    const std::uint32_t src = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    const std::uint32_t flags = load_u32(rdram, src + snd::kSrcFlags);
    StackFrame frame(ctx, 0x60);
    if (flags & snd::kFlagFixed) {
        store_u8(rdram, out + 4, (flags & snd::kFlagOwnLevel) ? load_u8(rdram, src + snd::kSrcLevel) : 127);
        store_u32(rdram, out, load_u32(rdram, src + snd::kSrcRate));
        store_u8(rdram, out + 5, load_u8(rdram, src + snd::kSrcBalance));
        store_u8(rdram, out + 6, load_u8(rdram, src + snd::kSrcRear));
    } else if (load_u32(rdram, snd::kListenerCount) == 0) {
        for (std::uint32_t i = 0; i < 3; ++i) store_u8(rdram, out + 4 + i, load_u8(rdram, snd::kNoListenerBytes + i));
        store_u32(rdram, out, load_u32(rdram, src + snd::kSrcRate));
    } else {
        std::uint32_t level = 0, balance = 64, rear = 0, rate = 0x10000;
        std::int32_t lsum = 0, rsum = 0, bsum = 0, n = 0;
        const std::uint32_t count = load_u32(rdram, src + snd::kSrcCount);
        const std::uint32_t spos = src + snd::kSrcPos;
        const std::uint32_t diff = frame.addr(0x20);
        for (std::uint32_t lis = load_u32(rdram, snd::kListenerFirst); lis != 0; lis = load_u32(rdram, lis + snd::kLisNext)) {
            ++n;
            if (load_u32(rdram, lis + snd::kLisIgnore) != 0 || count == 0) continue;
            std::uint32_t found = count;
            for (std::uint32_t i = 0; i < count; ++i)
                if (load_u32(rdram, src + snd::kSrcEntries + 8 * i) == lis) {
                    found = i;
                    break;
                }
            if (found == count || load_u32(rdram, src + snd::kSrcEntries + 8 * found + 4) == 0) continue;
            vec_diff(rdram, diff, spos, lis + snd::kLisPos);
            const std::uint32_t d = callv(rdram, ctx, func_800AF614, {diff});
            if (flags & snd::kFlagOwnCurve)
                level = callv(rdram, ctx, func_800AEB5C, {d, src + snd::kSrcEntries + 8 * count});
            else
                level = callv(rdram, ctx, func_800AEACC, {d});
            // argcheck: unused a2
            balance = callv(rdram, ctx, func_800AED34, {spos, lis + snd::kLisPos, 0, lis + snd::kLisBalanceAxis});
            rear = callv(rdram, ctx, func_800AEE4C, {spos, lis + snd::kLisPos, lis + snd::kLisRearAxis});
            rate = callv(rdram, ctx, func_800AEC14, {spos, src + snd::kSrcVel, lis + snd::kLisPos, lis + snd::kLisVel});
            const std::uint32_t lv = level & 0xFF, bl = balance & 0xFF, rr = rear & 0xFF;
            bsum += static_cast<std::int32_t>((rr * lv) >> 7);
            rsum += static_cast<std::int32_t>((((bl * lv) >> 7) * ((127 - rr) & 0xFF)) >> 7);
            lsum += static_cast<std::int32_t>(((((127 - bl) & 0xFF) * lv >> 7) * ((127 - rr) & 0xFF)) >> 7);
        }
        if (n == 1) {
            store_u8(rdram, out + 4, static_cast<std::uint8_t>(level));
            store_u8(rdram, out + 5, static_cast<std::uint8_t>(balance));
            store_u8(rdram, out + 6, static_cast<std::uint8_t>(rear));
            store_u32(rdram, out, rate);
        } else {
            // A count word that says there are listeners while the list is empty would divide
            // by zero here; the sums are all 0 then, so the division is skipped.
            if (n != 0) {
                lsum /= n;
                rsum /= n;
                bsum /= n;
            }
            const std::int32_t lr = lsum + rsum;
            store_u8(rdram, out + 4, static_cast<std::uint8_t>(lr + bsum));
            store_u8(rdram, out + 5, rsum == 0 ? 0 : static_cast<std::uint8_t>((rsum * 127) / lr));
            store_u8(rdram, out + 6, lr == 0 ? 127 : static_cast<std::uint8_t>((bsum * 127) / lr));
            store_u32(rdram, out, 0x10000);
        }
        const std::uint32_t o0 = load_u32(rdram, out);
        store_u32(rdram, out, callv(rdram, ctx, func_800AD7C0, {o0, load_u32(rdram, src + snd::kSrcRate)}));
        if (flags & snd::kFlagOwnLevel)
            store_u8(rdram, out + 4, static_cast<std::uint8_t>((load_u8(rdram, out + 4) * load_u8(rdram, src + snd::kSrcLevel)) >> 7));
    }
    store_u8(rdram, out + 7, load_u8(rdram, src + snd::kSrcPass));
}
