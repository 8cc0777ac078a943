// Translated game functions, file 59 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include "game_loaders.hpp"

using namespace tarvoed::loaders;

// ---------------------------------------------------------------------------------------
// Node tree loader (kind 41).

namespace {

constexpr std::uint32_t kNodeBuilding = 0x800FD0B0u;  // 0 while a node is being created
constexpr std::uint32_t kOffsetDivisor = 0x800C3D30u;
constexpr std::uint32_t kAssertText = 0x800FDDB0u, kAssertFile = 0x800FDDC0u;

enum : std::uint32_t {
    kCode = 0x00, kContent = 0x04, kFirst = 0x08, kLast = 0x0C, kCount = 0x10, kNext = 0x14, kPrev = 0x18,
    kParent = 0x1C, kXform = 0x20, kXform2 = 0x24, kWord28 = 0x28, kFlags = 0x30, kBound = 0x34, kValue = 0x38,
};

// Moves child `c` from wherever it stands to the end of `n`'s child list.
void adopt(std::uint8_t* rdram, std::uint32_t n, std::uint32_t c) {
    const std::uint32_t next = load_u32(rdram, c + kNext), prev = load_u32(rdram, c + kPrev), parent = load_u32(rdram, c + kParent);
    if (next != 0) store_u32(rdram, next + kPrev, prev);
    if (prev != 0) store_u32(rdram, prev + kNext, next);
    if (parent != 0) {
        store_u32(rdram, parent + kCount, load_u32(rdram, parent + kCount) - 1);
        if (load_u32(rdram, parent + kFirst) == c) store_u32(rdram, parent + kFirst, next);
        if (load_u32(rdram, parent + kLast) == c) store_u32(rdram, parent + kLast, prev);
    }
    store_u32(rdram, c + kNext, 0);
    store_u32(rdram, c + kPrev, 0);
    store_u32(rdram, c + kParent, 0);
    store_u32(rdram, c + kParent, n);
    const std::uint32_t last = load_u32(rdram, n + kLast);
    store_u32(rdram, c + kPrev, last);
    if (load_u32(rdram, n + kFirst) != 0)
        store_u32(rdram, last + kNext, c);
    else
        store_u32(rdram, n + kFirst, c);
    store_u32(rdram, n + kLast, c);
    store_u32(rdram, n + kCount, load_u32(rdram, n + kCount) + 1);
}

}  // namespace

// Builds (once) the scene node of kind 41 for id a0 with its whole subtree. A node without a
// transform (raw source 0xFFFF) skips the identity test, the second transform and the bound,
// which would all read through its empty transform word.
TARVO_FUNC(func_800FCAA8) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x50);
    const std::uint32_t known = cached(rdram, ctx, 41, id);
    if (known != 0) return set_ret(ctx, known);
    store_u32(rdram, kNodeBuilding, 0);
    const std::uint32_t n = callv(rdram, ctx, func_800A21E8, {});
    store_u32(rdram, kNodeBuilding, 1);
    const std::uint32_t r = load_register(rdram, ctx, 41, id, n, 20);

    if (load_u16(rdram, r + 0x0A) != 0) {
        const std::uint32_t list = load(rdram, ctx, 49, load_u16(rdram, r + 0x04), load_u16(rdram, r + 0x0A) * 2u);
        for (std::uint32_t k = 0; k < load_u16(rdram, r + 0x0A); k = (k + 1) & 0xFFFFu) {
            const std::uint16_t child_id = load_u16(rdram, list + 2 * k);
            if (child_id == kNoId) continue;
            adopt(rdram, n, callv(rdram, ctx, func_800FCAA8, {child_id}));
        }
        release(rdram, ctx, list);
    }

    const std::uint16_t source = load_u16(rdram, r + 0x00);
    if (source == 0)
        store_u32(rdram, n + kXform, callv(rdram, ctx, func_8007A92C, {}));
    else if (source != kNoId)
        store_u32(rdram, n + kXform, callv(rdram, ctx, func_800F9B88, {source}));

    const std::uint16_t content = load_u16(rdram, r + 0x02);
    if (content != kNoId) {
        const std::uint16_t kind = load_u16(rdram, r + 0x08);
        if (kind == 39 || kind == 40) {
            const std::uint32_t x = callv(rdram, ctx, kind == 39 ? func_800FC148 : func_800FC3D8, {content});
            store_u32(rdram, n + kCode, x == 0 ? 1u : (kind == 39 ? 8u : 4u));
            store_u32(rdram, n + kContent, x);
        }
    }

    store_f32(rdram, n + kValue, static_cast<float>(load_u16(rdram, r + 0x0C)));
    store_u32(rdram, n + kFlags, load_u32(rdram, r + 0x10));

    const bool has_xform = source != kNoId;
    if (has_xform) {
        const std::uint32_t block = load_u32(rdram, n + kXform) + 0x34;
        bool identity = true;
        for (int i = 0; i < 9; ++i) {
            const float want = (i % 4 == 0) ? 1.0f : 0.0f;
            if (!(load_f32(rdram, block + 4 * i) == want)) identity = false;
        }
        if (identity) store_u32(rdram, n + kFlags, load_u32(rdram, n + kFlags) | 0x4u);
    }
    store_u32(rdram, n + kFlags, load_u32(rdram, n + kFlags) | 0x10u);

    if (has_xform) {
        if (source != 0) {
            store_u32(rdram, n + kXform2, callv(rdram, ctx, func_800A0CF0, {}));
            callv(rdram, ctx, func_800A2460, {n, load_u32(rdram, n + kXform)});
        } else {
            store_u32(rdram, n + kXform2, callv(rdram, ctx, func_8007A92C, {}));
            store_u32(rdram, n + kWord28, 0xFFFFFFFFu);
        }
    }

    const std::uint16_t pair_id = load_u16(rdram, r + 0x06);
    if (has_xform && pair_id != kNoId) {
        const std::uint32_t pos = frame.addr(0x18), slot = frame.addr(0x28);
        callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, n + kXform), pos});
        const std::uint32_t bound = callv(rdram, ctx, func_800F96D0, {slot});
        const std::uint32_t pair = load(rdram, ctx, 50, pair_id, 12);
        for (std::uint32_t p = 0; p < 2; ++p) {
            if (bound == 0) {
                callv(rdram, ctx, func_800047A0, {kAssertText, kAssertFile, p == 0 ? 221u : 211u});
                continue;
            }
            for (std::uint32_t c = 0; c < 3; ++c) {
                const float v = static_cast<float>(load_s16(rdram, pair + 6 * p + 2 * c)) / load_f32(rdram, kOffsetDivisor);
                store_f32(rdram, bound + 12 * p + 4 * c, v - load_f32(rdram, pos + 4 * c));
            }
        }
        store_u32(rdram, n + kBound, bound);
        release(rdram, ctx, pair);
    }

    release(rdram, ctx, r);
    set_ret(ctx, n);
}

// Always 0.
TARVO_FUNC(func_800FCAA0) { set_ret(ctx, 0); }
