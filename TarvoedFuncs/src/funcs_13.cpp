// Translated game functions, file 13 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "body_components.hpp"
#include "game_tracked.hpp"

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Motion-state component (continued): the remaining accessors, the heading, the per-update
// motion, the markers and the readers of the extra bytes.

#include "game_motion.hpp"

namespace mo = tarvoed::motion;

TARVO_FUNC(func_80032738) { mo::set_three(rdram, ctx); }
TARVO_FUNC(func_80032770) { mo::set_three(rdram, ctx); }
TARVO_FUNC(func_800327A8) { mo::set_three(rdram, ctx); }

TARVO_FUNC(func_800327E0) {
    const std::uint32_t c = arg_u32(ctx, 0), x = arg_u32(ctx, 1), y = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t s = mo::callv(rdram, ctx, func_80032644, {c});
    mo::callv(rdram, ctx, func_80087494, {s, x, y});
}

TARVO_FUNC(func_80032828) {
    const std::uint32_t c = arg_u32(ctx, 0);
    for (std::uint32_t i = 0; i < 3; ++i) store_u32(rdram, c + mo::kAngles + 4 * i, arg_u32(ctx, 1 + static_cast<int>(i)));
}

TARVO_FUNC(func_80032838) {
    const std::uint32_t c = arg_u32(ctx, 0);
    for (std::uint32_t i = 0; i < 3; ++i) store_u32(rdram, arg_u32(ctx, 1 + static_cast<int>(i)), load_u32(rdram, c + mo::kAngles + 4 * i));
}

// Heading of a record: the angle of its first axis in the x-y plane, in [0, 2*pi) (pi/2 or -pi/2
// when x is 0).
TARVO_FUNC(func_80032854) {
    const std::uint32_t q = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t v1 = frame.addr(0x18), v2 = frame.addr(0x24), v3 = frame.addr(0x30);
    mo::callv(rdram, ctx, func_8007C9B4, {load_u32(rdram, q + 0x20), v1, v2, v3});
    const float x = load_f32(rdram, v1), y = load_f32(rdram, v1 + 4);
    float a;
    if ((std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFFu) != 0) {
        set_fpr_f64(ctx, 12, static_cast<double>(y / x));
        call_func(func_80015C58, rdram, ctx);
        a = static_cast<float>(ret_f64(ctx));
        if (x < 0.0f) a = a + mo::kPi;
        if (a < 0.0f)
            a = a + mo::kTwoPi;
        else if (a >= mo::kTwoPi)
            a = a - mo::kTwoPi;
    } else {
        a = y >= 0.0f ? mo::kHalfPi : -mo::kHalfPi;
    }
    set_ret_f32(ctx, a);
}

// Per-update motion of a node reference: turns its transform by the heading and the component's
// angles, advances the rotation and the swing, and hands the result to the sub-object.
TARVO_FUNC(func_80032984) {
    const std::uint32_t r = arg_u32(ctx, 0);
    // A reference that is not a node has no motion state: nothing to do.
    const std::uint32_t c = mo::of_reference(rdram, r);
    if (c == 0) return;
    StackFrame frame(ctx, 0x1B0);
    if (mo::callv(rdram, ctx, func_80032490, {c}) == 0) return;
    const std::uint32_t t = frame.addr(0x18), b = frame.addr(0x70), m = frame.addr(0xC8);
    const std::uint32_t p = frame.addr(0x120), bpos = frame.addr(0x130), tpos = frame.addr(0x140), mpos = frame.addr(0x150);
    set_reg(ctx, a0, r);
    call_func(func_80032854, rdram, ctx);
    const float h = ret_f32(ctx);
    const std::uint32_t src = load_u32(rdram, r + 0x24);
    for (std::uint32_t i = 0; i < 88; i += 4) store_u32(rdram, t + i, load_u32(rdram, src + i));

    mo::callv(rdram, ctx, func_8007A938, {b});
    mo::callv(rdram, ctx, func_8007D0B8, {b, c + mo::kPosition});
    mo::turn(rdram, ctx, func_800410C4, b, h);
    mo::callv(rdram, ctx, func_8007D0EC, {b, bpos});
    mo::callv(rdram, ctx, func_8007D0EC, {t, tpos});
    for (std::uint32_t i = 0; i < 12; i += 4) store_f32(rdram, p + i, load_f32(rdram, bpos + i) + load_f32(rdram, tpos + i));

    mo::callv(rdram, ctx, func_80032838, {c, mo::kAnglesX, mo::kAnglesY, mo::kAnglesZ});
    mo::turn(rdram, ctx, func_800410C4, t, load_f32(rdram, mo::kAnglesZ));
    mo::turn(rdram, ctx, func_80040E70, t, load_f32(rdram, mo::kAnglesX));
    if (load_f32(rdram, mo::kAnglesY) != 0.0f) mo::turn(rdram, ctx, func_80040F9C, t, load_f32(rdram, mo::kAnglesY));
    mo::callv(rdram, ctx, func_8007D0B8, {t, p});

    const bool marker_on = load_u8(rdram, mo::kMarkerEnabled) != 0;
    if (marker_on) {
        mo::callv(rdram, ctx, func_8007A938, {m});
        store_f32(rdram, mpos, -1.0f);
        store_f32(rdram, mpos + 4, 0.0f);
        store_f32(rdram, mpos + 8, 0.0f);
        mo::callv(rdram, ctx, func_8007D0B8, {m, mpos});
        mo::turn(rdram, ctx, func_80040E70, m, load_f32(rdram, mo::kAnglesX));
        mo::turn(rdram, ctx, func_80040F9C, m, load_f32(rdram, mo::kAnglesY));
        mo::turn(rdram, ctx, func_800410C4, m, load_f32(rdram, mo::kAnglesZ));
    }

    if (load_u8(rdram, c + mo::kRotateOn) != 0) {
        const float angle = load_f32(rdram, c + mo::kRotation);
        store_f32(rdram, mo::kAnglesY, angle);
        mo::turn(rdram, ctx, func_800410C4, t, angle);
        if (marker_on) mo::turn(rdram, ctx, func_800410C4, m, angle);
        mo::callv(rdram, ctx, func_8007D0B8, {t, p});
        float y = load_f32(rdram, c + mo::kRotateStep) + load_f32(rdram, mo::kAnglesY);
        if (y > mo::kTwoPi) y = 0.0f;  // restarts at 0, not wrapped
        store_f32(rdram, mo::kAnglesY, y);
        store_f32(rdram, c + mo::kRotation, y);
    }

    if (load_u8(rdram, c + mo::kSwingOn) != 0) {
        set_reg(ctx, a0, c);
        call_func(func_8003251C, rdram, ctx);
        float x = ret_f32(ctx);
        const float old_step = load_f32(rdram, c + mo::kSwingStep);
        float step = old_step;
        x = x + step;
        if (x > load_f32(rdram, c + mo::kSwingLimit) || x < 0.0f) {
            step = -step;
            x = x - 2.0f * old_step;
        }
        store_f32(rdram, mo::kSwingStepNow, step);
        store_f32(rdram, mo::kAnglesX, x);
        store_f32(rdram, c + mo::kSwingStep, step);
        mo::callv(rdram, ctx, func_80087474, {mo::sub(rdram, c), 0, mo::bits(x)});
    }

    mo::callv(rdram, ctx, func_80087344, {mo::sub(rdram, c), t});

    if (marker_on) {
        mo::callv(rdram, ctx, func_8007D0EC, {m, c + mo::kPosition});
        const std::uint32_t marker = load_u32(rdram, c + mo::kMarker);
        mo::callv(rdram, ctx, func_80080E34, {marker, c + mo::kPosition, 1});
        mo::callv(rdram, ctx, func_80088770, {mo::kMarkerList, marker, load_u32(rdram, mo::kMarkerListArg), static_cast<std::uint32_t>(-65)});
    }
}

namespace {
// Builds a marker shape of one or two points at (x, y, z) of the given size; the two-point
// marker's second point lies 0.1 behind along x.
struct MarkerRoad {
    std::uint32_t points;
    TranslatedFunc add_element, set_second, set_size, set_material, set_record;
};

void build_marker(std::uint8_t* rdram, cpu_context* ctx, const MarkerRoad& road) {
    const float x = f12_f32(ctx), y = f14_f32(ctx);
    const std::uint32_t z = arg_u32(ctx, 2), size = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x70);
    const std::uint32_t w = frame.addr(0x18), idx = frame.addr(0x1C), v1 = frame.addr(0x20), v2 = frame.addr(0x2C);
    const std::uint32_t rec = frame.addr(0x38);
    mo::callv(rdram, ctx, func_80080DD4, {w, road.points, 1});
    const std::uint32_t marker = load_u32(rdram, w);
    store_f32(rdram, v1, x);
    store_f32(rdram, v1 + 4, y);
    store_u32(rdram, v1 + 8, z);
    mo::callv(rdram, ctx, func_80080E34, {marker, v1, 0});
    if (road.points == 2) {
        store_f32(rdram, v2, x - 0.1f);
        store_f32(rdram, v2 + 4, y);
        store_u32(rdram, v2 + 8, z);
        mo::callv(rdram, ctx, func_80080E34, {marker, v2, 1});
    }
    mo::callv(rdram, ctx, road.add_element, {marker, idx, 1});
    const std::uint32_t e = load_u32(rdram, idx);
    // The two-point form takes a fifth word (stack); the call stands for the four-word one with 0, 0.
    frame.set_arg(rdram, 4, 0);
    mo::callv(rdram, ctx, road.set_second, {marker, e, 0, 0});
    mo::callv(rdram, ctx, road.set_size, {marker, e, 0, size});
    const std::uint32_t mat = mo::callv(rdram, ctx, func_80094BE0, {});
    mo::callv(rdram, ctx, func_80087DF0, {rec, mat});
    mo::callv(rdram, ctx, func_80094C34, {mat, rec});
    mo::callv(rdram, ctx, func_80087ED4, {rec, 2042});
    mo::callv(rdram, ctx, road.set_material, {marker, e, 0, mat});
    mo::callv(rdram, ctx, road.set_record, {marker, e, 0, rec});
    mo::callv(rdram, ctx, func_80081768, {marker});
    set_ret(ctx, marker);
}
}  // namespace

TARVO_FUNC(func_80032F40) {
    build_marker(rdram, ctx, {1, func_8007F948, func_8007FA28, func_8007FA80, func_8007FB1C, func_8007FAD8});
}

TARVO_FUNC(func_80033058) {
    build_marker(rdram, ctx, {2, func_8007FD00, func_8007FDF0, func_8007FE30, func_8007FE90, func_8007FE54});
}

TARVO_FUNC(func_800331A0) {
    const std::uint32_t c = arg_u32(ctx, 0);
    if (c == 0) return set_ret(ctx, 0);
    store_u8(rdram, arg_u32(ctx, 1), load_u8(rdram, c + 0x39));
    store_u8(rdram, arg_u32(ctx, 2), load_u8(rdram, c + 0x3A));
    store_f32(rdram, arg_u32(ctx, 3), load_f32(rdram, c + 0x3C) / 100.0f);
    set_ret(ctx, load_u8(rdram, c + 0x38));
}

TARVO_FUNC(func_800331D8) {
    const std::uint32_t r = arg_u32(ctx, 0);
    if (load_u32(rdram, r) != 2) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_reg(ctx, a0, mo::of_reference(rdram, r));  // a node without a body has no motion state
    call_func(func_800331A0, rdram, ctx);
}

TARVO_FUNC(func_80033210) {
    const std::uint32_t c = mo::of_reference(rdram, arg_u32(ctx, 0));
    if (c == 0 || load_u8(rdram, c + mo::kFlag0) == 0) return set_ret(ctx, 0);
    set_ret(ctx, load_u32(rdram, c + mo::kSub));
}

// ---------------------------------------------------------------------------------------
// Lifecycle of the word-pair (slot +0x28), list-cursor (slot +0x18) and frame-holder
// (slot +0x24) components.

namespace cmp = tarvoed::components;

TARVO_FUNC(func_80033270) { set_ret(ctx, 8); }

TARVO_FUNC(func_80033278) {
    const std::uint32_t c = cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x28, func_8003332C);
    if (c == 0) return;
    StackFrame frame(ctx, 0x18);
    cmp::callv(rdram, ctx, func_8003362C, {c});
}

TARVO_FUNC(func_8003332C) { set_ret(ctx, cmp::zeroed(rdram, ctx, 8)); }

TARVO_FUNC(func_80033350) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x28, func_80033668, 0x800C5CE0u, 194); }

// Events of the word-pair component: event 1 registers its words again.
TARVO_FUNC(func_80033428) {
    const std::uint32_t body = arg_u32(ctx, 0), event = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = cmp::checked(rdram, ctx, body, 0x28);
    if (c == 0 || event != 1) return;
    cmp::callv(rdram, ctx, func_8003362C, {c});
    cmp::callv(rdram, ctx, func_80033660, {c});
}

TARVO_FUNC(func_80033504) { cmp::check(rdram, ctx, arg_u32(ctx, 0), 0x28); }

TARVO_FUNC(func_800335B0) {
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0) + 0x28), src = load_u32(rdram, arg_u32(ctx, 1) + 0x28);
    store_u32(rdram, dst, load_u32(rdram, src));
    store_u32(rdram, dst + 4, load_u32(rdram, src + 4));
}

// ---------------------------------------------------------------------------------------
// Word pair of a node body: the copy out for a scene node and the registration of its words.

// Copies the word pair of node a0's body to a1 and a1 + 4; v0 = 1, or 0 without a pair.
TARVO_FUNC(func_800335F0) {
    const std::uint32_t node = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    if (node == 0 || node == 0xFFFFFFFFu) return set_ret(ctx, 0);
    const std::uint32_t pair = load_u32(rdram, load_u32(rdram, node + 4) + 0x28);
    if (pair == 0) return set_ret(ctx, 0);
    store_u32(rdram, out, load_u32(rdram, pair));
    store_u32(rdram, out + 4, load_u32(rdram, pair + 4));
    set_ret(ctx, 1);
}

// Registers the pair's two words with the tracking registry (tag 50).
TARVO_FUNC(func_8003362C) {
    const std::uint32_t pair = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_8007DBE8, {pair, 50});
    callv(rdram, ctx, func_8007DBE8, {pair + 4, 50});
}

TARVO_FUNC(func_80033660) {}

// Unregisters them.
TARVO_FUNC(func_80033668) {
    const std::uint32_t pair = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_8007DCE0, {pair, 50});
    callv(rdram, ctx, func_8007DCE0, {pair + 4, 50});
}

TARVO_FUNC(func_800336A0) { set_ret(ctx, 12); }

TARVO_FUNC(func_800336A8) { cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x18, func_80033754); }

TARVO_FUNC(func_80033754) {
    const std::uint32_t c = cmp::zeroed(rdram, ctx, 12);
    StackFrame frame(ctx, 0x18);
    cmp::callv(rdram, ctx, func_80033A1C, {c});
    set_ret(ctx, c);
}

TARVO_FUNC(func_8003378C) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x18, func_80033A38, 0x800C5D50u, 176); }

TARVO_FUNC(func_80033868) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t c = cmp::checked(rdram, ctx, arg_u32(ctx, 0), 0x18);
    if (c != 0) cmp::callv(rdram, ctx, func_80033A1C, {c});
}

TARVO_FUNC(func_80033910) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t c = cmp::checked(rdram, ctx, arg_u32(ctx, 0), 0x18);
    if (c != 0) cmp::callv(rdram, ctx, func_80033A38, {c});
}

// Copy of the list cursor: the destination lets go of its own list, and ends up holding
// none, so that the list the source still holds is never destroyed through the copy.
TARVO_FUNC(func_800339B8) {
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0) + 0x18);
    StackFrame frame(ctx, 0x18);
    cmp::callv(rdram, ctx, func_80033A38, {dst});
    store_u32(rdram, dst, 0);
    store_u32(rdram, dst + 4, 0xFFFFFFFFu);
    store_u8(rdram, dst + 8, 0);
}

// ---------------------------------------------------------------------------------------
// List cursor component: a position in a keyed list, bounded or wrapping. Positions count
// from the end of the chain: the first node holds position n - 1.

namespace list_cursor {

constexpr std::uint32_t kList = 0x00, kPosition = 0x04, kWrap = 0x08;
constexpr std::uint32_t kFirst = 0x00, kCount = 0x08, kNodeNext = 0x00, kNodeKey = 0x0C;

// A wrapping position reduced into 0..n-1; a zero length, and -2147483648 over -1, stop the game.
std::int32_t wrap(std::int32_t p, std::int32_t n, std::uint32_t zero_break, std::uint32_t overflow_break) {
    if (n == 0) break_at(zero_break);
    if (n == -1 && p == INT32_MIN) break_at(overflow_break);
    const std::int32_t r = static_cast<std::int32_t>(div(static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(n)).hi);
    return r < 0 ? r + n : r;
}

}  // namespace list_cursor

TARVO_FUNC(func_80033A1C) {
    StackFrame frame(ctx, 0x18);
    call_func(func_80033A38, rdram, ctx);
}

// Reset: lets go of the list and forgets the position.
TARVO_FUNC(func_80033A38) {
    using namespace list_cursor;
    const std::uint32_t c = arg_u32(ctx, 0);
    if (c == 0) return;
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, c + kList) != 0) {
        set_reg(ctx, a0, load_u32(rdram, c + kList));
        call_func(func_80044DF0, rdram, ctx);
    }
    store_u32(rdram, c + kList, 0);
    store_u32(rdram, c + kPosition, 0xFFFFFFFFu);
    store_u8(rdram, c + kWrap, 0);
}

// Attaches list a1 (letting go of the old one) at position 0, wrapping when a2 is set.
TARVO_FUNC(func_80033A80) {
    using namespace list_cursor;
    const std::uint32_t c = arg_u32(ctx, 0), list = arg_u32(ctx, 1), wrap_flag = arg_u32(ctx, 2);
    if (c == 0 || list == 0) return;
    StackFrame frame(ctx, 0x20);
    if (load_u32(rdram, c + kList) != 0) {
        set_reg(ctx, a0, load_u32(rdram, c + kList));
        call_func(func_80044DF0, rdram, ctx);
    }
    store_u32(rdram, c + kList, list);
    store_u32(rdram, c + kPosition, 0);
    store_u8(rdram, c + kWrap, static_cast<std::uint8_t>(wrap_flag));
}

TARVO_FUNC(func_80033AE8) {
    const std::uint32_t c = arg_u32(ctx, 0);
    set_ret(ctx, c != 0 && load_u32(rdram, c + list_cursor::kList) != 0 ? 0u : 0xFFFFFFFFu);
}

// The position of the first node with key a1, or -1.
TARVO_FUNC(func_80033B04) {
    using namespace list_cursor;
    const std::uint32_t c = arg_u32(ctx, 0), key = arg_u32(ctx, 1);
    const std::uint32_t list = c == 0 ? 0u : load_u32(rdram, c + kList);
    if (list == 0) return set_ret(ctx, 0xFFFFFFFFu);
    const std::int32_t n = load_s32(rdram, list + kCount);
    std::int32_t i = 0;
    for (std::uint32_t node = load_u32(rdram, list + kFirst); node != 0; node = load_u32(rdram, node + kNodeNext), ++i)
        if (load_u32(rdram, node + kNodeKey) == key) return set_ret(ctx, static_cast<std::uint32_t>(n - 1 - i));
    set_ret(ctx, 0xFFFFFFFFu);
}

// Moves the position by a1; v0 = the new position, or -1 (a bounded move out of the list fails).
TARVO_FUNC(func_80033B54) {
    using namespace list_cursor;
    const std::uint32_t c = arg_u32(ctx, 0);
    const std::uint32_t list = c == 0 ? 0u : load_u32(rdram, c + kList);
    if (list == 0) return set_ret(ctx, 0xFFFFFFFFu);
    const std::int32_t n = load_s32(rdram, list + kCount);
    const std::int32_t p = static_cast<std::int32_t>(load_u32(rdram, c + kPosition) + arg_u32(ctx, 1));
    if (load_u8(rdram, c + kWrap) == 0) {
        if (p < 0 || p >= n) return set_ret(ctx, 0xFFFFFFFFu);
        store_u32(rdram, c + kPosition, static_cast<std::uint32_t>(p));
        return set_ret(ctx, static_cast<std::uint32_t>(p));
    }
    store_u32(rdram, c + kPosition, static_cast<std::uint32_t>(wrap(p, n, 0x80033B88u, 0x80033BA0u)));
    set_ret(ctx, load_u32(rdram, c + kPosition));
}

// The key at position a1, or 0.
TARVO_FUNC(func_80033BF4) {
    using namespace list_cursor;
    const std::uint32_t c = arg_u32(ctx, 0);
    const std::uint32_t list = c == 0 ? 0u : load_u32(rdram, c + kList);
    if (list == 0) return set_ret(ctx, 0);
    const std::int32_t n = load_s32(rdram, list + kCount);
    std::int32_t p = arg_s32(ctx, 1);
    if (load_u8(rdram, c + kWrap) != 0) p = wrap(p, n, 0x80033C40u, 0x80033C58u);
    else if (p >= n || p < 0) return set_ret(ctx, 0);
    std::uint32_t node = load_u32(rdram, list + kFirst);
    for (std::int32_t k = n - p - 1; k > 0; --k) node = load_u32(rdram, node + kNodeNext);
    set_ret(ctx, load_u32(rdram, node + kNodeKey));
}

// The value that the list gives between the entries at positions a1 and a1 + 1, or 0.
TARVO_FUNC(func_80033CB4) {
    using namespace list_cursor;
    const std::uint32_t c = arg_u32(ctx, 0);
    const std::uint32_t list = c == 0 ? 0u : load_u32(rdram, c + kList);
    if (list == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::int32_t n = load_s32(rdram, list + kCount);
    std::int32_t p = arg_s32(ctx, 1);
    if (load_u8(rdram, c + kWrap) != 0) p = wrap(p, n, 0x80033CF8u, 0x80033D10u);
    if (p < 0 || p >= n) return set_ret(ctx, 0);
    set_reg(ctx, a0, c);
    set_reg(ctx, a1, static_cast<std::uint32_t>(p));
    call_func(func_80033BF4, rdram, ctx);
    const std::uint32_t k1 = ret_u32(ctx);
    set_reg(ctx, a0, c);
    set_reg(ctx, a1, static_cast<std::uint32_t>(p + 1));
    call_func(func_80033BF4, rdram, ctx);
    const std::uint32_t k2 = ret_u32(ctx);
    if (k2 == 0) return set_ret(ctx, 0);
    const std::uint32_t value = frame.addr(0x18);
    set_reg(ctx, a0, list);
    set_reg(ctx, a1, k1);
    set_reg(ctx, a2, k2);
    set_reg(ctx, a3, value);
    call_func(func_8004504C, rdram, ctx);
    set_ret(ctx, ret_u32(ctx) != 0xFFFFFFFFu ? load_u32(rdram, value) : 0u);
}

TARVO_FUNC(func_80033DA0) { set_ret(ctx, 8); }

// Creates the frame holder and sets its frame's rows: (0, s, 0), (-1, 0, 0), (0, 0, 1), with s
// negative when the body has a view parameter record (slot +0x10).
TARVO_FUNC(func_80033DA8) {
    const std::uint32_t body = arg_u32(ctx, 0);
    const std::uint32_t c = cmp::create(rdram, ctx, body, 0x24, func_80033EB4);
    if (c == 0) return;
    StackFrame frame(ctx, 0x48);
    const std::uint32_t r1 = frame.addr(0x18), r2 = frame.addr(0x28), r3 = frame.addr(0x38);
    const float s = load_u32(rdram, body + 0x10) != 0 ? -1.0f : 1.0f;
    const float rows[9] = {0.0f, s, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (std::uint32_t i = 0; i < 3; ++i) {
        store_f32(rdram, r1 + 4 * i, rows[i]);
        store_f32(rdram, r2 + 4 * i, rows[3 + i]);
        store_f32(rdram, r3 + 4 * i, rows[6 + i]);
    }
    cmp::callv(rdram, ctx, func_8007C6D4, {load_u32(rdram, c), r1, r2, r3});
}

TARVO_FUNC(func_80033EB4) {
    const std::uint32_t c = cmp::zeroed(rdram, ctx, 8);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, c, cmp::callv(rdram, ctx, func_800A0CF0, {}));
    set_ret(ctx, c);
}

TARVO_FUNC(func_80033EEC) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x24, nullptr, 0x800C5DA0u, 245); }

// Frame holder events: event 1 enters a body that was tracked before in the list again.
TARVO_FUNC(func_80033FB8) {
    const std::uint32_t body = arg_u32(ctx, 0), event = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    if (body == 0) return tarvoed::tracked::report(rdram, ctx, 14);
    const std::uint32_t holder = load_u32(rdram, body + 0x24);
    if (holder == 0) return tarvoed::tracked::report(rdram, ctx, 15);
    if (event == 1 && load_u8(rdram, holder + 4) != 0) callv(rdram, ctx, func_80034988, {body});
}

TARVO_FUNC(func_8003408C) { cmp::check(rdram, ctx, arg_u32(ctx, 0), 0x24); }

TARVO_FUNC(func_80034138) {
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0) + 0x24), src = load_u32(rdram, arg_u32(ctx, 1) + 0x24);
    store_u32(rdram, dst, load_u32(rdram, src));
    store_u32(rdram, dst + 4, load_u32(rdram, src + 4));
}

// ---------------------------------------------------------------------------------------
// Tracked-node list: the lookup by key and the first two value sources (the others follow in
// the next file).

TARVO_FUNC(func_80034178) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + 4)); }

// The NodeBody of the first tracked node whose key is a0, or 0.
TARVO_FUNC(func_80034180) {
    const std::uint32_t key = arg_u32(ctx, 0);
    for (std::uint32_t n = load_u32(rdram, tarvoed::tracked::kTrackedList); n != 0; n = load_u32(rdram, n))
        if (load_u32(rdram, n + 0x0C) == key) return set_ret(ctx, load_u32(rdram, n + 0x10));
    set_ret(ctx, 0);
}

TARVO_FUNC(func_800341B8) { tarvoed::tracked::position_source(rdram, ctx, 0); }
TARVO_FUNC(func_80034204) { tarvoed::tracked::position_source(rdram, ctx, 4); }
