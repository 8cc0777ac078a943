// Translated game functions, file 52 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include "game_sound_layer.hpp"
#include "game_words.hpp"

namespace snd = tarvoed::sound_layer;
namespace sound = tarvoed::sound;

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

// Length estimate of a vector. This and the two dot products call the pair estimate and the
// products as functions (their sizes hold the calls), not as inline copies.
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

// ---- Kind 8: keyed switch ----

namespace {
constexpr std::uint32_t kK8List = 0x14, kK8Count = 0x18, kK8KeyArg = 0x20, kK8DefaultKey = 0x24, kK8Update = 0x28;
// Kind-8 state (28 bytes).
constexpr std::uint32_t kS8Sub = 0x00, kS8Selected = 0x04, kS8Def = 0x08, kS8Param = 0x0C, kS8Callback = 0x10,
                        kS8CallbackArg = 0x14, kS8Owner = 0x18;

// Entry of a kind-8 definition with the given key: its definition word's address, or 0.
std::uint32_t find_key(const std::uint8_t* rdram, std::uint32_t def, std::uint32_t key) {
    const std::int32_t m = load_s32(rdram, def + kK8Count);
    const std::uint32_t list = load_u32(rdram, def + kK8List);
    for (std::int32_t i = 0; i < m; ++i)
        if (load_u32(rdram, list + 8 * static_cast<std::uint32_t>(i) + 4) == key) return list + 8 * static_cast<std::uint32_t>(i);
    return 0;
}
// The end of a kind-8 state: its completion callback, then the release.
void end_state(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t state) {
    const std::uint32_t callback = load_u32(rdram, state + kS8Callback);
    if (callback != 0) {
        set_reg(ctx, a0, load_u32(rdram, state + kS8CallbackArg));
        call_vram(rdram, ctx, callback);
    }
    callv(rdram, ctx, func_800B22E4, {0, state});
}
// Starts the selected definition as the sub-instance of a kind-8 state.
std::uint32_t start_sub(std::uint8_t* rdram, cpu_context* ctx, const StackFrame& frame, std::uint32_t state,
                        std::uint32_t def, std::uint32_t src) {
    frame.set_arg(rdram, 4, 0);
    frame.set_arg(rdram, 5, state + kS8Owner);
    return callv(rdram, ctx, func_800ACC70, {def, src, load_u32(rdram, state + kS8Param), 0});
}
}  // namespace

// Selection through nested kind-8 definitions by computed or default keys.
TARVO_FUNC(func_800AEF70) {
    const std::uint32_t out = arg_u32(ctx, 0), def = arg_u32(ctx, 1), src = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    std::uint32_t cur = def;
    while (cur != 0 && load_u32(rdram, cur + sound::kDescKind) == 8) {
        std::uint32_t key;
        if (load_u32(rdram, src + snd::kSrcFlags) & snd::kFlagKeyFunc) {
            const std::uint32_t tail = src + 8 * load_u32(rdram, src + snd::kSrcCount);
            key = callv(rdram, ctx, func_800A62F8, {load_u32(rdram, tail + 0x30), load_u32(rdram, tail + 0x34), cur});
        } else {
            key = load_u32(rdram, cur + kK8DefaultKey);
        }
        std::uint32_t entry = find_key(rdram, cur, key);
        if (entry == 0) {
            const std::uint32_t fallback = load_u32(rdram, cur + kK8DefaultKey);
            entry = fallback == 0xFFFFFFFFu ? 0u : find_key(rdram, cur, fallback);
            if (entry == 0) {
                cur = 0;
                break;
            }
        }
        cur = load_u32(rdram, entry);
    }
    store_u32(rdram, out, cur);
    set_ret(ctx, out);
}

// Start of a kind-8 definition: the selection is started as the sub-instance.
TARVO_FUNC(func_800AF09C) {
    const std::uint32_t def = arg_u32(ctx, 0), src = arg_u32(ctx, 1), param = arg_u32(ctx, 2), callback = arg_u32(ctx, 3),
                        cb_arg = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t state = snd::pool_alloc(rdram, ctx, 0, 28);
    // A failed allocation (already reported) leaves no state to start with.
    if (state == 0) {
        set_ret(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    store_u32(rdram, state + kS8Owner, 1);
    const std::uint32_t sel = frame.addr(0x20);
    callv(rdram, ctx, func_800AEF70, {sel, def, src});
    const std::uint32_t chosen = load_u32(rdram, sel);
    store_u32(rdram, state + kS8Def, def);
    store_u32(rdram, state + kS8Param, param);
    store_u32(rdram, state + kS8Callback, callback);
    store_u32(rdram, state + kS8Selected, chosen);
    store_u32(rdram, state + kS8CallbackArg, cb_arg);
    if (chosen != 0) {
        const std::uint32_t sub = start_sub(rdram, ctx, frame, state, chosen, src);
        store_u32(rdram, state + kS8Sub, sub);
        if (sub != 0xFFFFFFFFu) {
            set_ret(ctx, state);
            return;
        }
    }
    callv(rdram, ctx, func_800B22E4, {0, state});
    set_ret(ctx, static_cast<std::uint32_t>(-1));
}

// Slot +0x08: update, selecting again when the definition asks for it.
TARVO_FUNC(func_800AF178) {
    const std::uint32_t state = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t def = load_u32(rdram, state + kS8Def);
    std::uint32_t sel = load_u32(rdram, state + kS8Selected);
    if (load_u32(rdram, def + kK8Update) != 0) {
        const std::uint32_t slot = frame.addr(0x20);
        callv(rdram, ctx, func_800AEF70, {slot, def, src});
        sel = load_u32(rdram, slot);
    }
    if (sel == load_u32(rdram, state + kS8Selected)) {
        if (load_u32(rdram, state + kS8Owner) != 0 &&
            callv(rdram, ctx, func_800ACE3C, {load_u32(rdram, state + kS8Sub), src}) != 0) {
            set_ret(ctx, 1);
            return;
        }
    } else {
        // The old sub-instance is stopped only while it lives: once released, its handle may
        // already play another sound (or be -1 after a failed start).
        if (load_u32(rdram, state + kS8Owner) != 0) callv(rdram, ctx, func_800ACF14, {load_u32(rdram, state + kS8Sub)});
        if (sel != 0) {
            const std::uint32_t sub = start_sub(rdram, ctx, frame, state, sel, src);
            store_u32(rdram, state + kS8Sub, sub);
            store_u32(rdram, state + kS8Selected, sel);
            if (sub != 0xFFFFFFFFu) {
                set_ret(ctx, 1);
                return;
            }
        }
    }
    end_state(rdram, ctx, state);
    set_ret(ctx, 0);
}

// Slot +0x14: poll of the sub-instance.
TARVO_FUNC(func_800AF270) {
    const std::uint32_t state = arg_u32(ctx, 0), arg = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, state + kS8Owner) != 0 &&
        callv(rdram, ctx, func_800ACEA8, {load_u32(rdram, state + kS8Sub), arg}) != 0) {
        set_ret(ctx, 1);
        return;
    }
    end_state(rdram, ctx, state);
    set_ret(ctx, 0);
}

// Slot +0x0C: stop.
TARVO_FUNC(func_800AF2D4) {
    const std::uint32_t state = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, state + kS8Owner) != 0) callv(rdram, ctx, func_800ACF14, {load_u32(rdram, state + kS8Sub)});
    end_state(rdram, ctx, state);
}

TARVO_FUNC(func_800AF338) {
    const std::uint32_t state = arg_u32(ctx, 0);
    if (load_u32(rdram, state + kS8Owner) == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800ACF74, {load_u32(rdram, state + kS8Sub)});
}

TARVO_FUNC(func_800AF360) {
    const std::uint32_t state = arg_u32(ctx, 0);
    if (load_u32(rdram, state + kS8Owner) == 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800ACFB4, {load_u32(rdram, state + kS8Sub)});
}

// The switch operation: the completion callback will not run.
TARVO_FUNC(func_800AF388) { store_u32(rdram, arg_u32(ctx, 0) + kS8Callback, 0); }

TARVO_FUNC(func_800AF390) {
    const std::uint32_t state = arg_u32(ctx, 0);
    if (load_u32(rdram, state + kS8Owner) == 0) {
        set_ret(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    StackFrame frame(ctx, 0x18);
    set_reg(ctx, a0, load_u32(rdram, state + kS8Sub));
    // argcheck: pass a1 a2 a3
    call_func(func_800AD5E0, rdram, ctx);
}

TARVO_FUNC(func_800AF3BC) {
    const std::uint32_t state = arg_u32(ctx, 0);
    if (load_u32(rdram, state + kS8Owner) == 0) {
        set_ret(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_800AD62C, {load_u32(rdram, state + kS8Sub)}));
}

// Header copy of a kind-8 bank entry.
TARVO_FUNC(func_800AF3E8) {
    const std::uint32_t bank = arg_u32(ctx, 0), def = arg_u32(ctx, 1);
    tarvoed::words::copy_words(rdram, def, bank, 12);
    store_u8(rdram, def + 0x0C, load_u8(rdram, bank + 0x14));
    store_u32(rdram, def + 0x10, 1);
    tarvoed::words::copy_words(rdram, def + 0x1C, bank + 0x20, 16);
}

// Copy of a kind-8 bank entry: the entry list made absolute, ids turned into addresses.
TARVO_FUNC(func_800AF434) {
    const std::uint32_t bank = arg_u32(ctx, 0), def = arg_u32(ctx, 1), base = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t list = load_u32(rdram, bank + 0x10) + base;
    store_u32(rdram, def + kK8List, list);
    store_u32(rdram, def + kK8Count, load_u32(rdram, bank + 0x20));
    const std::int32_t m = load_s32(rdram, def + kK8Count);
    for (std::int32_t i = 0; i < m; ++i) {
        const std::uint32_t entry = list + 8 * static_cast<std::uint32_t>(i);
        store_u32(rdram, entry, callv(rdram, ctx, func_800A7CCC, {load_u32(rdram, entry)}));
    }
    callv(rdram, ctx, func_800AF3E8, {bank, def});
    set_ret(ctx, 1);
}

// A kind-5 bank entry becomes a kind-8 definition through a local copy of its 56 bytes.
TARVO_FUNC(func_800AF4C4) {
    const std::uint32_t bank = arg_u32(ctx, 0), def = arg_u32(ctx, 1), base = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x58);
    const std::uint32_t local = frame.addr(0x18);
    tarvoed::words::copy_words(rdram, local, bank, 56);
    store_u32(rdram, local + 0x04, 8);
    store_u32(rdram, local + 0x30, 0);
    set_ret(ctx, callv(rdram, ctx, func_800AF434, {local, def, base}));
}

// Resolution of a kind-8 definition: the selection, resolved further.
TARVO_FUNC(func_800AF560) {
    const std::uint32_t out = arg_u32(ctx, 0), def = arg_u32(ctx, 1), src = arg_u32(ctx, 2), anew = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t local = frame.addr(0x18);
    callv(rdram, ctx, func_800AEF70, {local, def, src});
    callv(rdram, ctx, func_800AD720, {out, load_u32(rdram, local), src, anew});
    set_ret(ctx, out);
}

TARVO_FUNC(func_800AF5C0) {
    const std::uint32_t def = arg_u32(ctx, 0);
    set_ret(ctx, (def != 0 && load_u32(rdram, def + sound::kDescKind) == 8) ? 1u : 0u);
}

// ---- Kind 1: positioned playback, registration and listener lists ----

namespace {
constexpr std::uint32_t kRegList = 0x800DCCA0u, kListenerList = 0x800DCC94u;
// List descriptor: first, last, count.
constexpr std::uint32_t kListFirst = 0x00, kListLast = 0x04, kListCount = 0x08;
// Link offsets in a registration node and in a listener.
constexpr std::uint32_t kRegNext = 0x10, kListenerNext = 0x38;
constexpr std::uint32_t kRegValue = 0x00, kRegKey1 = 0x04, kRegKey2 = 0x08, kRegKey3 = 0x0C;
constexpr std::uint32_t kNodeHandle = 0x04;

// Appends a node to a list; next, previous and descriptor words lie at `links` in the node.
void list_append(std::uint8_t* rdram, std::uint32_t list, std::uint32_t node, std::uint32_t links) {
    store_u32(rdram, node + links + 8, list);
    const std::uint32_t last = load_u32(rdram, list + kListLast);
    store_u32(rdram, node + links + 4, last);
    store_u32(rdram, last != 0 ? last + links : list + kListFirst, node);
    store_u32(rdram, list + kListLast, node);
    store_u32(rdram, list + kListCount, load_u32(rdram, list + kListCount) + 1);
}
// Unlinks a node from the list its descriptor word names and clears its links.
void list_unlink(std::uint8_t* rdram, std::uint32_t node, std::uint32_t links) {
    const std::uint32_t next = load_u32(rdram, node + links), prev = load_u32(rdram, node + links + 4),
                        list = load_u32(rdram, node + links + 8);
    if (next != 0) store_u32(rdram, next + links + 4, prev);
    if (prev != 0) store_u32(rdram, prev + links, next);
    if (list != 0) {
        store_u32(rdram, list + kListCount, load_u32(rdram, list + kListCount) - 1);
        if (load_u32(rdram, list + kListFirst) == node) store_u32(rdram, list + kListFirst, next);
        if (load_u32(rdram, list + kListLast) == node) store_u32(rdram, list + kListLast, prev);
    }
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, node + links + i, 0);
}
// One-call forward of a handle operation with a0 unchanged.
void forward_a0(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0
    call_func(f, rdram, ctx);
}
}  // namespace

// Registration of (handle, kind key, definition key) with a value; an existing node is reused.
TARVO_FUNC(func_800AFB88) {
    const std::uint32_t k1 = arg_u32(ctx, 0), k2 = arg_u32(ctx, 1), k3 = arg_u32(ctx, 2), v = arg_u32(ctx, 3);
    for (std::uint32_t n = load_u32(rdram, kRegList + kListFirst); n != 0; n = load_u32(rdram, n + kRegNext)) {
        if (load_u32(rdram, n + kRegKey1) == k1 && load_u32(rdram, n + kRegKey2) == k2 &&
            (k2 != 1 || load_u32(rdram, n + kRegKey3) == k3)) {
            store_u32(rdram, n + kRegValue, v);
            set_ret(ctx, n);
            return;
        }
    }
    StackFrame frame(ctx, 0x28);
    const std::uint32_t node = snd::pool_alloc(rdram, ctx, 0, 28);
    // A failed allocation (already reported) registers nothing.
    if (node == 0) {
        set_ret(ctx, 0);
        return;
    }
    list_append(rdram, kRegList, node, kRegNext);
    store_u32(rdram, node + kRegValue, v);
    store_u32(rdram, node + kRegKey1, k1);
    store_u32(rdram, node + kRegKey2, k2);
    store_u32(rdram, node + kRegKey3, k3);
    set_ret(ctx, node);
}

TARVO_FUNC(func_800AFD20) {
    const std::uint32_t node = arg_u32(ctx, 0);
    list_unlink(rdram, node, kRegNext);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800B22E4, {0, node});
}

// Start of a kind-1 definition: positioned playback, registered by its handle.
TARVO_FUNC(func_800AFDB8) {
    const std::uint32_t def = arg_u32(ctx, 0), src = arg_u32(ctx, 1), x2 = arg_u32(ctx, 2), x3 = arg_u32(ctx, 3),
                        x4 = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, x4);
    const std::uint32_t h = callv(rdram, ctx, func_800B0370, {def, src, x2, x3});
    if (h == 0xFFFFFFFFu) {
        set_ret(ctx, h);
        return;
    }
    const std::uint32_t node = callv(rdram, ctx, func_800AFB88, {h, 1, load_u32(rdram, def + 0x18), def});
    // Without a registration node (pool 0 full, already reported) there is no kind state: the
    // playback is stopped and the start fails instead of handing out a null state.
    if (node == 0) {
        callv(rdram, ctx, func_800B0434, {h});
        set_ret(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    set_ret(ctx, node);
}

TARVO_FUNC(func_800AFE00) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800B03D8, {load_u32(rdram, node + kNodeHandle)});
}

// Slot +0x08: positioned update of the playback; an ended playback drops its node.
TARVO_FUNC(func_800AFE1C) {
    const std::uint32_t node = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t v = callv(rdram, ctx, func_800B03E0, {load_u32(rdram, node + kNodeHandle), src});
    if (v == 0) callv(rdram, ctx, func_800AFD20, {node});
    set_ret(ctx, v);
}

// Slot +0x14: poll; an ended playback drops its node.
TARVO_FUNC(func_800AFE64) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t v = callv(rdram, ctx, func_800B0418, {load_u32(rdram, node + kNodeHandle)});
    if (v == 0) callv(rdram, ctx, func_800AFD20, {node});
    set_ret(ctx, v);
}

// Slot +0x0C: stop, then the node goes.
TARVO_FUNC(func_800AFEAC) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800B0434, {load_u32(rdram, node + kNodeHandle)});
    callv(rdram, ctx, func_800AFD20, {node});
}

TARVO_FUNC(func_800AFEDC) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800B0450, {load_u32(rdram, node + kNodeHandle)});
}

TARVO_FUNC(func_800AFEF8) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800B046C, {load_u32(rdram, node + kNodeHandle)});
}

TARVO_FUNC(func_800AFF14) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800B04C4, rdram, ctx);
}

TARVO_FUNC(func_800AFF30) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800B04E0, rdram, ctx);
}

TARVO_FUNC(func_800AFF4C) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_800B04FC, {load_u32(rdram, node + kNodeHandle)}));
}

TARVO_FUNC(func_800AFF68) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_800B0518, {load_u32(rdram, node + kNodeHandle)}));
}

// Forgets both lists (no node is released), then the full start.
TARVO_FUNC(func_800AFF84) {
    for (std::uint32_t a = snd::kListenerCount; a <= 0x800DCCA8u; a += 4) store_u32(rdram, a, 0);
    StackFrame frame(ctx, 0x18);
    call_func(func_800B0488, rdram, ctx);
}

TARVO_FUNC(func_800AFFD4) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800B0534, rdram, ctx);
}

TARVO_FUNC(func_800AFFF0) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800B04A4, rdram, ctx);
}

// Creates a listener, from a template or ignored until it is filled.
TARVO_FUNC(func_800B000C) {
    const std::uint32_t tmpl = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t l = snd::pool_alloc(rdram, ctx, 0, 68);
    // A failed allocation (already reported) creates nothing.
    if (l == 0) {
        set_ret(ctx, 0);
        return;
    }
    list_append(rdram, kListenerList, l, kListenerNext);
    if (tmpl != 0)
        tarvoed::words::copy_words(rdram, l, tmpl, 0x30);
    else
        store_u32(rdram, l + snd::kLisIgnore, 1);
    store_u32(rdram, snd::kListenerCount, load_u32(rdram, snd::kListenerCount) + 1);
    callv(rdram, ctx, func_800B04AC, {tmpl, l});
    set_ret(ctx, l);
}

// Fills a listener of the list from a template.
TARVO_FUNC(func_800B01B4) {
    const std::uint32_t lis = arg_u32(ctx, 0), tmpl = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    std::uint32_t n = load_u32(rdram, kListenerList + kListFirst);
    while (n != 0 && n != lis) n = load_u32(rdram, n + kListenerNext);
    if (n != 0) {
        store_u32(rdram, lis + snd::kLisIgnore, 0);
        tarvoed::words::copy_words(rdram, lis, tmpl, 0x30);
    }
    call_func(func_800B04B4, rdram, ctx);
}

// Removes a listener.
TARVO_FUNC(func_800B0268) {
    const std::uint32_t lis = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (lis != 0) {
        list_unlink(rdram, lis, kListenerNext);
        callv(rdram, ctx, func_800B22E4, {0, lis});
        store_u32(rdram, snd::kListenerCount, load_u32(rdram, snd::kListenerCount) - 1);
    }
    callv(rdram, ctx, func_800B04BC, {lis});
}

TARVO_FUNC(func_800B032C) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800B0550, rdram, ctx);
}

TARVO_FUNC(func_800B0348) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800B056C, rdram, ctx);
}

// Positions the source and starts the playback; v0 = the handle or -1.
TARVO_FUNC(func_800B0370) {
    const std::uint32_t def = arg_u32(ctx, 0), src = arg_u32(ctx, 1), x2 = arg_u32(ctx, 2), x3 = arg_u32(ctx, 3),
                        x4 = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t out = frame.addr(0x18);
    callv(rdram, ctx, func_800AF740, {src, out});
    frame.set_arg(rdram, 4, x4);
    set_ret(ctx, callv(rdram, ctx, func_800AB6EC, {def, out, x2, x3}));
}

TARVO_FUNC(func_800B03D8) {}

// Positions the source and updates the playback with the output record.
TARVO_FUNC(func_800B03E0) {
    const std::uint32_t h = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t out = frame.addr(0x18);
    callv(rdram, ctx, func_800AF740, {src, out});
    set_ret(ctx, callv(rdram, ctx, func_800ABA3C, {h, out}));
}

TARVO_FUNC(func_800B0418) { forward_a0(rdram, ctx, func_800ABA6C); }
TARVO_FUNC(func_800B0434) { forward_a0(rdram, ctx, func_800ABA7C); }
TARVO_FUNC(func_800B0450) { forward_a0(rdram, ctx, func_800ABACC); }
TARVO_FUNC(func_800B046C) { forward_a0(rdram, ctx, func_800ABB10); }
