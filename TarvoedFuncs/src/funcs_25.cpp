// Translated game functions, file 25 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_calls.hpp"
#include "game_script.hpp"

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Script command handlers and their services: numeric functions, object values (tag 11: an
// object_info pointer or 0), command targets, member access, assignment and control flow.

// The absolute value of a number (tag 8).
TARVO_FUNC(func_8004E650) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    put_f32(rdram, ctx, value, abs_s(number(rdram, value)));
    set_ret(ctx, next);
}

// Numeric functions by command number: 15 sine and 16 cosine of degrees, 17 square, 18 square
// root, 19 minimum, 20 maximum, 22 clamp, 23 sign, 24 wrap into [lo, hi); others the operand
// itself (tag 8).
TARVO_FUNC(func_8004E6C8) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t n = command_id(rdram, ops);
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    float x = number(rdram, value);
    auto operand = [&]() {
        next = eval(rdram, ctx, owner, next, value);
        return number(rdram, value);
    };
    float r = x;
    switch (n) {
        case 15:
        case 16:
            set_fpr_f32(ctx, 12, x * std::bit_cast<float>(0x3C8EFA35u));  // radians per degree
            call_func(n == 15 ? func_80003B30 : func_80003660, rdram, ctx);
            r = ret_f32(ctx);
            break;
        case 17: r = x * x; break;
        case 18: r = game_sqrt(rdram, ctx, x); break;
        case 19: {
            const float y = operand();
            r = y > x ? x : y;
            break;
        }
        case 20: {
            const float y = operand();
            r = x > y ? x : y;
            break;
        }
        case 22: {
            const float lo = operand();
            if (x < lo) {
                r = lo;
                next = skip(rdram, ctx, next);
            } else {
                const float hi = operand();
                r = hi < x ? hi : x;
            }
            break;
        }
        case 23: r = x < 0.0f ? std::bit_cast<float>(0xBF800000u) : x > 0.0f ? std::bit_cast<float>(0x3F800000u) : 0.0f; break;
        case 24: {
            const float lo = operand(), hi = operand();
            const float d = hi - lo;
            // A span that is not positive (hi <= lo) would never end: the result is lo. A step
            // too small to move x would not end either; NaN operands leave x as it is.
            if (c_le(hi, lo)) {
                x = lo;
            } else if (d > 0.0f) {
                while (hi <= x) {
                    const float nx = x - d;
                    if (nx == x) break;
                    x = nx;
                }
                while (x < lo) {
                    const float nx = x + d;
                    if (nx == x) break;
                    x = nx;
                }
            }
            r = x;
            break;
        }
        default: break;
    }
    put_f32(rdram, ctx, value, r);
    set_ret(ctx, next);
}

// A vector given in the target's local axes, mapped to world space (x*row0 + y*row1 + z*row2).
TARVO_FUNC(func_8004EA44) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x1C));
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    if (target != 0) {
        const std::uint32_t t = load_u32(rdram, target + kObjWorld);
        const Vec3 v = load_vec(rdram, value), r0 = load_vec(rdram, t + 0x10), r1 = load_vec(rdram, t + 0x1C),
                   r2 = load_vec(rdram, t + 0x28);
        store_vec(rdram, value, {(r0.x * v.x + r1.x * v.y) + r2.x * v.z, (r0.y * v.x + r1.y * v.y) + r2.y * v.z,
                                 (r0.z * v.x + r1.z * v.y) + r2.z * v.z});
    }
    set_reg(ctx, v1, load_u32(rdram, value + kValueTag));
    set_ret(ctx, next);
}

// A world-space vector expressed in the target's local axes (its dot products with the rows).
TARVO_FUNC(func_8004EB28) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x1C));
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    if (target != 0) {
        const std::uint32_t t = load_u32(rdram, target + kObjWorld);
        const Vec3 v = load_vec(rdram, value), r0 = load_vec(rdram, t + 0x10), r1 = load_vec(rdram, t + 0x1C),
                   r2 = load_vec(rdram, t + 0x28);
        store_vec(rdram, value, {(r0.x * v.x + r0.y * v.y) + r0.z * v.z, (r1.x * v.x + r1.y * v.y) + r1.z * v.z,
                                 (r2.x * v.x + r2.y * v.y) + r2.z * v.z});
    }
    set_reg(ctx, v1, load_u32(rdram, value + kValueTag));
    set_ret(ctx, next);
}

// Vector functions: 62 projection onto a direction, 63 length, 64 rotation by degrees about an
// axis, 87 screen position of a point, 88 whether a point lies in a visible zone; others the
// first operand.
TARVO_FUNC(func_8004EC74) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x70);
    const std::uint32_t n = command_id(rdram, ops);
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const Vec3 v = load_vec(rdram, value);
    if (n == 62) {
        next = eval(rdram, ctx, owner, next, value);
        Vec3 w = load_vec(rdram, value);
        const std::uint32_t bits = (load_u32(rdram, value) | load_u32(rdram, value + 4) | load_u32(rdram, value + 8)) & 0x7FFFFFFFu;
        if (bits == 0) {
            store_vec(rdram, value, v);
        } else {
            const float len = game_sqrt(rdram, ctx, (w.x * w.x + w.y * w.y) + w.z * w.z);
            if (len != 0.0f) {
                const float inv = std::bit_cast<float>(0x3F800000u) / len;
                w = {w.x * inv, w.y * inv, w.z * inv};
            }
            const float d = (v.y * w.y + v.x * w.x) + v.z * w.z;
            store_vec(rdram, value, {w.x * d, w.y * d, w.z * d});
        }
    } else if (n == 63) {
        put_f32(rdram, ctx, value, game_sqrt(rdram, ctx, (v.x * v.x + v.y * v.y) + v.z * v.z));
    } else if (n == 64) {
        next = eval(rdram, ctx, owner, next, value);
        const float angle = number(rdram, value);
        if (angle == 0.0f) {
            next = skip(rdram, ctx, next);
            store_vec(rdram, value, v);
            store_u32(rdram, value + kValueTag, kTagVector);
        } else {
            next = eval(rdram, ctx, owner, next, value);
            const Vec3 w = load_vec(rdram, value);
            const float h = std::bit_cast<float>(0xBF000000u) * (angle * std::bit_cast<float>(0x3C8EFA35u));
            set_fpr_f32(ctx, 12, h);
            call_func(func_80003B30, rdram, ctx);
            const float s = ret_f32(ctx);
            set_fpr_f32(ctx, 12, h);
            call_func(func_80003660, rdram, ctx);
            const float c = ret_f32(ctx);
            const std::uint32_t m = frame.addr(0x20);
            frame.set_arg_f32(rdram, 4, c);
            callv(rdram, ctx, func_8007D1E4, {m, std::bit_cast<std::uint32_t>(w.x * s), std::bit_cast<std::uint32_t>(w.y * s),
                                              std::bit_cast<std::uint32_t>(w.z * s)});
            const Vec3 r0 = load_vec(rdram, m), r1 = load_vec(rdram, m + 12), r2 = load_vec(rdram, m + 24);
            store_vec(rdram, value, {(r0.x * v.x + r1.x * v.y) + r2.x * v.z, (r0.y * v.x + r1.y * v.y) + r2.y * v.z,
                                     (r0.z * v.x + r1.z * v.y) + r2.z * v.z});
        }
    } else if (n == 87) {
        const std::uint32_t copy = frame.addr(0x48), view = frame.addr(0x54), sx = frame.addr(0x58), sy = frame.addr(0x5C);
        store_vec(rdram, copy, v);
        store_u32(rdram, view, 0);
        callv(rdram, ctx, func_800946CC, {0, 0, view});
        callv(rdram, ctx, func_80087058, {load_u32(rdram, view), copy, sx, sy});
        const double d = load_f64(rdram, 0x800C6C10u);
        const double wx = cvt_d_w(load_s32(rdram, 0x8001A1B0u)), wy = cvt_d_w(load_s32(rdram, 0x8001A1B4u));
        store_vec(rdram, value, {cvt_s_d(cvt_d_w(load_s32(rdram, sx)) * d / wx), cvt_s_d(cvt_d_w(load_s32(rdram, sy)) * d / wy), v.z});
        store_u32(rdram, value + kValueTag, kTagVector);
    } else if (n == 88) {
        const std::uint32_t zone = callv(rdram, ctx, func_8009E408, {load_u32(rdram, 0x800E1A80u), value});
        put(rdram, ctx, value, (callv(rdram, ctx, func_8009F2C8, {zone}) & 0xFFu) != 0 ? 1u : 0u, kTagInt);
    }
    set_reg(ctx, v1, load_u32(rdram, value + kValueTag));
    set_ret(ctx, next);
}

// Approach: (a - c) * b^n + c for the n whole steps of this frame (n from 1 to 5; any other n
// takes the sixth power) (tag 8).
TARVO_FUNC(func_8004F154) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const float a = number(rdram, value);
    next = eval(rdram, ctx, owner, next, value);
    const float b = number(rdram, value);
    next = eval(rdram, ctx, owner, next, value);
    const float c = number(rdram, value);
    const std::int32_t e = load_s32(rdram, kElapsedTime);
    double td = cvt_d_w(e);
    if (e < 0) td = td + load_f64(rdram, 0x800C6C18u);
    const float t = cvt_s_d(td);
    const float per_step = load_f32(rdram, kStepLength) * std::bit_cast<float>(0x447A0000u);  // 1000.0
    const std::int32_t steps = trunc_w_s(t / per_step + std::bit_cast<float>(0x3F000000u));
    const float b2 = b * b;
    float w;
    switch (steps) {
        case 1: w = b; break;
        case 2: w = b2; break;
        case 3: w = b * b2; break;
        case 4: w = b2 * b2; break;
        case 5: w = b * (b2 * b2); break;
        default: w = (b2 * b) * (b2 * b); break;
    }
    put_f32(rdram, ctx, value, (a - c) * w + c);
    set_ret(ctx, next);
}

// The game clock (no operand), or with command 33 its unsigned distance from an earlier reading
// (tag 7).
TARVO_FUNC(func_8004F310) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    std::uint32_t next = ops, result;
    if (command_id(rdram, ops) == 33) {
        next = eval(rdram, ctx, owner, ops, value);
        const std::uint32_t h = load_u32(rdram, value + kValueX), g = load_u32(rdram, kGameClock);
        result = h < g ? g - h : h - g;
    } else {
        result = load_u32(rdram, kGameClock);
    }
    put(rdram, ctx, value, result, kTagCounterDiff);
    set_ret(ctx, next);
}

// The float at +0x2C of an object, truncated (tag 6).
TARVO_FUNC(func_8004F388) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t w = load_u32(rdram, value + kValueX);
    put(rdram, ctx, value, callv(rdram, ctx, func_80078378, {w}), kTagInt);
    set_ret(ctx, next);
}

// Command 36: creates an object of the same type as another at a position; the new object, or
// 0 when its type is unknown or it could not be made (tag 11).
TARVO_FUNC(func_8004F3D0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x90);
    if (command_id(rdram, ops) != 36) return set_ret(ctx, ops);
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t w = load_u32(rdram, value + kValueX);
    next = eval(rdram, ctx, owner, next, value);
    std::uint32_t result = 0;
    if (w != 0 && callv(rdram, ctx, func_8003E948, {w}) != 0) {
        const std::uint32_t type = load_u32(rdram, load_u32(rdram, w + kObjInfo) + 0x04);
        const std::uint32_t placement = frame.addr(0x20);
        callv(rdram, ctx, func_8007A938, {placement});
        callv(rdram, ctx, func_8007D0B8, {placement, value});
        frame.set_arg(rdram, 4, placement);
        const std::uint32_t node = callv(rdram, ctx, func_8003E998, {type, load_u32(rdram, 0x800F1878u), owner, 0});
        if (node != 0 && load_u32(rdram, node) == 2) result = load_u32(rdram, node + kObjInfo);
    }
    put(rdram, ctx, value, result, kTagObject);
    set_ret(ctx, next);
}

// The number of another name slot (among the first c, never slot n itself) whose three-letter
// code is that of a text, after its '/'...':' headers; 0 for none (tag 6).
TARVO_FUNC(func_8004F4CC) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t local = frame.addr(0x18), code = frame.addr(0x28), slot_code = frame.addr(0x2C);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t text = callv(rdram, ctx, func_80045770, {local});
    next = eval(rdram, ctx, owner, next, local);
    const std::int32_t n = load_s32(rdram, local + kValueX);
    next = eval(rdram, ctx, owner, next, local);
    const std::int32_t count = load_s32(rdram, local + kValueX);
    std::uint32_t result = 0;
    if (text != 0) {
        // Header groups: '/', anything up to ':', the ':'; the scan stops at the end of the text.
        std::uint32_t p = 0;
        while (load_u8(rdram, text + p) == '/') {
            std::uint32_t q = p + 1;
            while (load_u8(rdram, text + q) != ':' && load_u8(rdram, text + q) != 0) ++q;
            if (load_u8(rdram, text + q) == 0) {
                p = q;
                break;
            }
            p = q + 1;
        }
        bool ended = false;
        for (std::uint32_t i = 0; i < 3; ++i) {
            const std::uint8_t ch = ended ? 0 : load_u8(rdram, text + p + i);
            ended = ended || ch == 0;
            store_u8(rdram, code + i, ch);
        }
        store_u8(rdram, code + 3, 0);
        for (std::int32_t i = 0; i < count; ++i) {
            if (i == n - 1) continue;
            const std::uint32_t slot = 0x800E6180u + 10 * static_cast<std::uint32_t>(i);
            for (std::uint32_t k = 0; k < 3; ++k) store_u8(rdram, slot_code + k, load_u8(rdram, slot + k));
            store_u8(rdram, slot_code + 3, 0);
            if (callv(rdram, ctx, func_80016D40, {code, slot_code}) == 0) {
                result = static_cast<std::uint32_t>(i) + 1;
                break;
            }
        }
    }
    put(rdram, ctx, value, result, kTagInt);
    set_ret(ctx, next);
}

// Name slot commands: 37 loads slot n from the stored data and makes it current, 38 makes it
// current through the slot routine, 39 clears it; the routine's result byte (tag 6).
TARVO_FUNC(func_8004F640) {
    using namespace tarvoed::script;
    constexpr std::uint32_t kCurrentSlot = 0x800E61A0u;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t id = command_id(rdram, ops);
    std::uint32_t next = ops, r = 0;
    if (id >= 37 && id <= 39) {
        next = eval(rdram, ctx, owner, ops, value);
        const std::uint32_t n = load_u32(rdram, value + kValueX);
        if (id == 38) {
            r = callv(rdram, ctx, func_8003D6A0, {n});
            store_u32(rdram, kCurrentSlot, n);
            if ((callv(rdram, ctx, func_8003CFF4, {}) & 0xFFu) != 0 && (r & 0xFFu) != 0) callv(rdram, ctx, func_8007DE20, {4});
        } else if (id == 37) {
            r = callv(rdram, ctx, func_8003CFEC, {});
            if ((r & 0xFFu) != 0) {
                r = callv(rdram, ctx, func_8003CFB0, {});
                if (r != 0) {
                    r = callv(rdram, ctx, func_8003D45C, {n});
                    store_u32(rdram, kCurrentSlot, n);
                }
            }
        } else {
            r = callv(rdram, ctx, func_8003D7E8, {n});
            callv(rdram, ctx, func_800162C0, {0x800E6176u + 10 * n, 0, 9});
            if (load_u32(rdram, kCurrentSlot) == n) store_u32(rdram, kCurrentSlot, 0);
        }
    }
    put(rdram, ctx, value, r & 0xFFu, kTagInt);
    set_ret(ctx, next);
}

// The owner's object, or 0 when the owner carries none (tag 11); v1 = the owner's kind word.
TARVO_FUNC(func_8004F7D0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), value = arg_u32(ctx, 2);
    const std::uint32_t kind = load_u32(rdram, owner);
    store_u32(rdram, value + kValueX, kind == 2 ? load_u32(rdram, owner + kObjInfo) : 0u);
    store_u32(rdram, value + kValueTag, kTagObject);
    set_reg(ctx, v1, kind);
    set_ret(ctx, arg_u32(ctx, 1));
}

// The object of the game_object that the main object link names (tag 11); 0 when the link or
// its object is missing.
TARVO_FUNC(func_8004F7F8) {
    using namespace tarvoed::script;
    const std::uint32_t ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t link = callv(rdram, ctx, func_8002AB50, {});
    const std::uint32_t object = link != 0 ? callv(rdram, ctx, func_8002AB48, {link}) : 0u;
    const std::uint32_t word = object != 0 && load_u32(rdram, object) == 2 ? load_u32(rdram, object + kObjInfo) : 0u;
    put(rdram, ctx, value, word, kTagObject);
    set_ret(ctx, ops);
}

// No object (tag 11).
TARVO_FUNC(func_8004F86C) {
    using namespace tarvoed::script;
    put(rdram, ctx, arg_u32(ctx, 2), 0, kTagObject);
    set_ret(ctx, arg_u32(ctx, 1));
}

// No element (tag 10).
TARVO_FUNC(func_8004F880) {
    using namespace tarvoed::script;
    put(rdram, ctx, arg_u32(ctx, 2), 0, kTagElement);
    set_ret(ctx, arg_u32(ctx, 1));
}

// Skips a span: the tokens after a0 + 8 down to the first shallower token (or the end of the
// list); the span's length in tokens is cached in the skip field of the token at a1.
TARVO_FUNC(func_8004F894) {
    using namespace tarvoed::script;
    const std::uint32_t before = arg_u32(ctx, 0), owner = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t n = load_u16(rdram, owner + kTokenSkip);
    if (n != 0) return set_ret(ctx, owner + kTokenSize * n);
    const std::uint32_t end = callv(rdram, ctx, func_80043E30, {before + kTokenSize});
    store_u16(rdram, owner + kTokenSkip, static_cast<std::uint16_t>((end - owner) >> 3));
    set_ret(ctx, end);
}

// Runs the statement list at a1.
TARVO_FUNC(func_8004F8E4) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80044208, {arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2)});
}

// Skips every operand of its command.
TARVO_FUNC(func_8004F900) {
    const std::uint32_t command = arg_u32(ctx, 1) - 8;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8004F894, {command, command});
}

// Command 6: skips its operands while the skip switch is set, else lets them run as the
// statements that follow (status 0).
TARVO_FUNC(func_8004F920) {
    using namespace tarvoed::script;
    const std::uint32_t ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    std::uint32_t next = ops;
    if (command_id(rdram, ops) == 6 && load_s8(rdram, 0x800C05D1u) != 0)
        next = callv(rdram, ctx, func_8004F894, {ops - kTokenSize, ops - kTokenSize});
    put(rdram, ctx, value, 0, kTagStatus);
    set_ret(ctx, next);
}

// The conditional statement: form 0 runs the then-block when the condition holds, form 1 when it
// fails, forms 2 to 5 as form 0 unless the block bits under mask 1, 3, 7 or 15 are set (then the
// condition is passed over and fails); other forms take the result value's word as the truth.
// A failing condition continues after the else-marker, or after the then-block without one.
TARVO_FUNC(func_8004F978) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t command = ops - kTokenSize;
    const std::uint32_t form = command_id(rdram, ops);
    std::uint32_t x = ops;
    if (form == 0 || form == 1) {
        x = eval(rdram, ctx, owner, ops, value);
        if (form == 1) store_u32(rdram, value + kValueX, load_u32(rdram, value + kValueX) == 0 ? 1u : 0u);
    } else if (form >= 2 && form <= 5) {
        const std::uint32_t mask = (1u << (form - 1)) - 1;  // 1, 3, 7, 15
        if ((load_u8(rdram, 0x800BF690u) & mask) == 0) {
            x = eval(rdram, ctx, owner, ops, value);
        } else {
            store_u32(rdram, value + kValueX, 0);
            x = callv(rdram, ctx, func_8004F894, {command, ops});
        }
    }
    std::uint32_t next;
    if (load_u32(rdram, value + kValueX) != 0) {
        next = x + kTokenSize;
    } else if (load_u8(rdram, x + kTokenKind) == 8) {
        next = x;
    } else {
        const std::uint32_t e = callv(rdram, ctx, func_8004F894, {x, command});
        const bool else_marker = load_u8(rdram, e + kTokenDepth) == load_u8(rdram, command + kTokenDepth) &&
                                 load_u8(rdram, e + kTokenKind) == 0 && load_u32(rdram, e) == 8;
        next = else_marker ? e + kTokenSize : e;
    }
    put(rdram, ctx, value, 0, kTagStatus);
    set_ret(ctx, next);
}

// The arithmetic operators: 0 add, 1 subtract, 2 multiply, 3 divide, 4 negate; in floats when
// either operand is a float (tag 8), else in integers (tag 6). A zero left operand of a product
// or quotient leaves the right one unevaluated; division by zero gives integer 0.
TARVO_FUNC(func_8004FAC0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t right = frame.addr(0x20);
    const std::uint32_t op = command_id(rdram, ops);
    std::uint32_t next = ops;
    if (op == 4) {
        store_u32(rdram, value + kValueX, 0);
        store_u32(rdram, value + kValueTag, kTagInt);
    } else {
        next = eval(rdram, ctx, owner, ops, value);
        if (op == 2 || op == 3) {
            const std::uint32_t w = load_u32(rdram, value + kValueX);
            const bool zero = load_u32(rdram, value + kValueTag) == kTagFloat ? (w & 0x7FFFFFFFu) == 0 : w == 0;
            if (zero) {
                next = skip(rdram, ctx, next);
                set_reg(ctx, v1, load_u32(rdram, value + kValueTag));
                return set_ret(ctx, next);
            }
        }
    }
    next = eval(rdram, ctx, owner, next, right);
    const bool floats = callv(rdram, ctx, func_80045BF4, {value, right}) != 0;
    std::uint32_t word = 0, tag = kTagInt;
    if (op <= 4) {
        if (floats) {
            const float x = load_f32(rdram, value), y = load_f32(rdram, right);
            tag = kTagFloat;
            float r = 0.0f;
            if (op == 0) r = x + y;
            else if (op == 1 || op == 4) r = x - y;
            else if (op == 2) r = x * y;
            else if (abs_s(y) <= std::bit_cast<float>(0x00800005u)) tag = kTagInt;
            else r = x / y;
            word = tag == kTagFloat ? std::bit_cast<std::uint32_t>(r) : 0u;
        } else {
            const std::uint32_t x = load_u32(rdram, value), y = load_u32(rdram, right);
            if (op == 0) word = x + y;
            else if (op == 1 || op == 4) word = x - y;
            else if (op == 2) word = static_cast<std::uint32_t>(mult(x, y).lo);
            else if (y != 0) {
                if (x == 0x80000000u && y == 0xFFFFFFFFu) break_at(0x8004FD2Cu);
                word = static_cast<std::uint32_t>(static_cast<std::int32_t>(x) / static_cast<std::int32_t>(y));
            }
        }
    }
    put(rdram, ctx, value, word, tag);
    set_ret(ctx, next);
}

// The vector operators: 16 sum, 17 difference, 18 scaling, 19 division by a number, 20 negation
// (tag 21).
TARVO_FUNC(func_8004FD80) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t la = frame.addr(0x18), lb = frame.addr(0x28);
    const std::uint32_t op = command_id(rdram, ops);
    std::uint32_t next = eval(rdram, ctx, owner, ops, la);
    const Vec3 a = load_vec(rdram, la);
    Vec3 b{0.0f, 0.0f, 0.0f};
    float f = std::bit_cast<float>(0x3F800000u);
    if (op != 20) {
        next = eval(rdram, ctx, owner, next, lb);
        b = load_vec(rdram, lb);
        if (op != 16 && op != 17) f = number(rdram, lb);
    }
    Vec3 r{0.0f, 0.0f, 0.0f};
    if (op == 16) r = {a.x + b.x, a.y + b.y, a.z + b.z};
    else if (op == 17) r = {a.x - b.x, a.y - b.y, a.z - b.z};
    else if (op == 18) r = {a.x * f, a.y * f, a.z * f};
    else if (op == 19 && abs_s(f) > std::bit_cast<float>(0x00800005u)) {
        const float inv = std::bit_cast<float>(0x3F800000u) / f;
        r = {a.x * inv, a.y * inv, a.z * inv};
    } else if (op == 20) r = {neg_s(a.x), neg_s(a.y), neg_s(a.z)};
    store_vec(rdram, value, r);
    put(rdram, ctx, value, load_u32(rdram, value), kTagVector);
    set_ret(ctx, next);
}

// Resolves the object expression at a1 into the game_object it names, stored at a2 (0 for no
// object, also for the null object value); v0 = the token after the expression.
TARVO_FUNC(func_8004FFD0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), token = arg_u32(ctx, 1), out = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, token, local);
    const std::uint32_t w = load_u32(rdram, local + kValueX);
    store_u32(rdram, out, w != 0 ? callv(rdram, ctx, func_80035F00, {load_u32(rdram, w + kObjInfo)}) : 0u);
    set_ret(ctx, next);
}
// Reads property a0 of object a1 into the value at a2; an unavailable property is reported.
TARVO_FUNC(func_80050018) {
    using namespace tarvoed::script;
    StackFrame frame(ctx, 0x18);
    if ((callv(rdram, ctx, func_80058B04, {arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2)}) & 0xFFu) == 0)
        report(rdram, ctx, kErrNoProperty);
}

// Writes the value at a2 into property a0 of object a1; an unavailable property is reported.
TARVO_FUNC(func_80050048) {
    using namespace tarvoed::script;
    StackFrame frame(ctx, 0x18);
    if ((callv(rdram, ctx, func_80058A10, {arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2)}) & 0xFFu) == 0)
        report(rdram, ctx, kErrNoProperty);
}

// Reads element a1 of member a0 of object a2 into the value at a3; v0 = the read's status
// (0 without a script runner).
TARVO_FUNC(func_80050078) {
    using namespace tarvoed::script;
    const std::uint32_t member = arg_u32(ctx, 0) & 0xFFu, index = arg_u32(ctx, 1) & 0xFFu, dest = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t runner = member_owner(rdram, arg_u32(ctx, 2));
    if (runner == 0) return set_ret(ctx, 0);
    callv(rdram, ctx, func_800431D0, {member, index, runner, dest});
}

// Writes the value at a3 into element a1 of member a0 of object a2; v0 = the write's status
// (0 without a script runner).
TARVO_FUNC(func_800500A4) {
    using namespace tarvoed::script;
    const std::uint32_t member = arg_u32(ctx, 0) & 0xFFu, index = arg_u32(ctx, 1) & 0xFFu, src = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t runner = member_owner(rdram, arg_u32(ctx, 2));
    if (runner == 0) return set_ret(ctx, 0);
    callv(rdram, ctx, func_800435A4, {member, index, runner, src});
}

// An indexed member of the owner, or of a designated object: the index expression's low byte
// selects the element.
TARVO_FUNC(func_800500D0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t slot = frame.addr(0x1C);
    store_u32(rdram, slot, owner);
    std::uint32_t ref = ops;
    if (load_u8(rdram, ops + kTokenKind) == 2) ref = callv(rdram, ctx, func_8004FFD0, {owner, ops + kTokenSize, slot});
    const std::uint32_t member = load_u8(rdram, ref + 3);
    const std::uint32_t next = eval(rdram, ctx, owner, ref + kTokenSize, value);
    const std::uint32_t index = load_u8(rdram, value + 3);
    callv(rdram, ctx, func_80050078, {member, index, load_u32(rdram, slot), value});
    set_ret(ctx, next);
}

// A property or member (element 0) of a designated object, or an expression evaluated for the
// owner after the designator (qualifier 25).
TARVO_FUNC(func_80050158) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t slot = frame.addr(0x1C);
    const std::uint32_t t = callv(rdram, ctx, func_8004FFD0, {owner, ops, slot});
    const std::uint32_t object = load_u32(rdram, slot);
    const std::uint32_t kind = load_u8(rdram, t + kTokenKind);
    if (kind == 2) {
        if (load_u32(rdram, t) == 25) {
            eval(rdram, ctx, owner, t, value);
            return;
        }
        return set_ret(ctx, t);
    }
    if (kind == 9) {
        callv(rdram, ctx, func_80050018, {load_u32(rdram, t), object, value});
        return set_ret(ctx, t + kTokenSize);
    }
    if (kind == 11) {
        callv(rdram, ctx, func_80050078, {load_u8(rdram, t + 3), 0, object, value});
        return set_ret(ctx, t + kTokenSize);
    }
    set_ret(ctx, t);
}

// The x, y or z of a vector (commands 13, 14, 15; tag 8); other values stay as evaluated.
TARVO_FUNC(func_8005021C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t n = command_id(rdram, ops);
    if (load_u32(rdram, value + kValueTag) == kTagVector && n >= 13 && n <= 15)
        put(rdram, ctx, value, load_u32(rdram, value + 4 * (n - 13)), kTagFloat);
    else
        set_reg(ctx, v1, load_u32(rdram, value + kValueTag));
    set_ret(ctx, next);
}

// Reads a reference of object a0: a1 = kind (11 member a2, element a3; 9 property at sp+0x10)
// into the value at sp+0x14. Other kinds read nothing.
TARVO_FUNC(func_800502C0) {
    const std::uint32_t object = arg_u32(ctx, 0), kind = arg_u32(ctx, 1), member = arg_u32(ctx, 2), index = arg_u32(ctx, 3);
    const std::uint32_t property = arg_u32(rdram, ctx, 4), dest = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x18);
    if (kind == 11) callv(rdram, ctx, func_80050078, {member & 0xFFu, index & 0xFFu, object, dest});
    else if (kind == 9) callv(rdram, ctx, func_80050018, {property, object, dest});
}

// Writes the value at sp+0x14 into a reference of object a0 (as the read above).
TARVO_FUNC(func_80050318) {
    const std::uint32_t object = arg_u32(ctx, 0), kind = arg_u32(ctx, 1), member = arg_u32(ctx, 2), index = arg_u32(ctx, 3);
    const std::uint32_t property = arg_u32(rdram, ctx, 4), src = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x18);
    if (kind == 11) callv(rdram, ctx, func_800500A4, {member & 0xFFu, index & 0xFFu, object, src});
    else if (kind == 9) callv(rdram, ctx, func_80050048, {property, object, src});
}

// Stores the float bits a2 into component a0 (1 x, 2 y, 3 z) of the vector at a1.
TARVO_FUNC(func_80050370) {
    const std::uint32_t c = arg_u32(ctx, 0) & 0xFFu, vec = arg_u32(ctx, 1), bits = arg_u32(ctx, 2);
    set_fpr_u32(ctx, 0, bits);
    if (c >= 1 && c <= 3) store_u32(rdram, vec + 4 * (c - 1), bits);
}

// Makes the value at a1 the vector with the float bits a2 in component a0 and 0.0 elsewhere.
TARVO_FUNC(func_800503BC) {
    using namespace tarvoed::script;
    const std::uint32_t c = arg_u32(ctx, 0), value = arg_u32(ctx, 1), bits = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    store_vec(rdram, value, {0.0f, 0.0f, 0.0f});
    callv(rdram, ctx, func_80050370, {c, value, bits});
    store_u32(rdram, value + kValueTag, kTagVector);
}

// The assignment statement: plain assignment (11), compound operators (5 add, 6 subtract,
// 7 multiply, 8 divide), increment and decrement (9, 10) and component setting (21 to 23) of a
// property or member, of the owner or a designated object, optionally indexed and narrowed to one
// vector component. The result value ends as status 0 (tag 20).
TARVO_FUNC(func_800503FC) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x70);
    const std::uint32_t s1 = frame.addr(0x20), s2 = frame.addr(0x30), slot = frame.addr(0x40);
    store_u32(rdram, slot, owner);
    std::uint32_t tok = ops, property = 3, member = 255, index = 0, component = 0;
    auto kind_of = [&](std::uint32_t t) { return static_cast<std::uint32_t>(load_u8(rdram, t + kTokenKind)); };
    auto word_of = [&](std::uint32_t t) { return load_u32(rdram, t + kTokenWord); };
    if (kind_of(tok) == 2 && word_of(tok) >= 13 && word_of(tok) <= 15) {
        component = word_of(tok) - 12;
        tok += kTokenSize;
    }
    std::uint32_t kind = kind_of(tok);
    // Evaluates an index expression at t into the result value; answers the token after it.
    auto take_index = [&](std::uint32_t t) {
        const std::uint32_t next = eval(rdram, ctx, owner, t, value);
        index = load_u32(rdram, value + kValueTag) == kTagFloat
                    ? static_cast<std::uint32_t>(trunc_w_s(load_f32(rdram, value + kValueX)))
                    : load_u8(rdram, value + 3);
        kind = 11;
        return next;
    };
    bool indexed = false;
    if (kind == 2) {
        if (word_of(tok) == 12) {
            tok = callv(rdram, ctx, func_8004FFD0, {owner, tok + kTokenSize, slot});
            kind = kind_of(tok);
            if (kind == 2) {
                tok = take_index(tok);
                indexed = true;
            }
        } else {
            tok += kTokenSize;
            if (kind_of(tok) == 2 && word_of(tok) == 12) tok = callv(rdram, ctx, func_8004FFD0, {owner, tok + kTokenSize, slot});
            member = load_u8(rdram, tok + 3);
            tok = take_index(tok + kTokenSize);
            indexed = true;
        }
    }
    if (!indexed) {
        kind = kind_of(tok);
        if (kind == 9) {
            property = word_of(tok);
            tok += kTokenSize;
        } else if (kind == 11) {
            member = load_u8(rdram, tok + 3);
            tok += kTokenSize;
        }
    }
    const std::uint32_t object = load_u32(rdram, slot);
    auto access = [&](TranslatedFunc f, std::uint32_t v) {
        StackFrame args(ctx, 0x18);
        args.set_arg(rdram, 4, property);
        args.set_arg(rdram, 5, v);
        callv(rdram, ctx, f, {object, kind, member, index});
    };
    const std::uint32_t op = command_id(rdram, ops);
    if (op == 11) {
        if (component == 0) {
            tok = eval(rdram, ctx, owner, tok, value);
        } else {
            access(func_800502C0, value);
            tok = eval(rdram, ctx, owner, tok, s1);
            callv(rdram, ctx, func_80050370, {component, value, std::bit_cast<std::uint32_t>(number(rdram, s1))});
        }
    } else {
        access(func_800502C0, s2);
        const float one = std::bit_cast<float>(0x3F800000u);
        if (op == 9 || op == 10) {
            if (component == 0) {
                store_u32(rdram, s1 + kValueX, 1);
                store_u32(rdram, s1 + kValueTag, kTagInt);
            } else {
                callv(rdram, ctx, func_800503BC, {component, s1, std::bit_cast<std::uint32_t>(one)});
            }
        } else {
            tok = eval(rdram, ctx, owner, tok, s1);
            if (component != 0) callv(rdram, ctx, func_800503BC, {component, s1, std::bit_cast<std::uint32_t>(number(rdram, s1))});
        }
        const bool vec2 = load_u32(rdram, s2 + kValueTag) == kTagVector, vec1 = load_u32(rdram, s1 + kValueTag) == kTagVector;
        bool vector = false, with_scalar = false;
        float f = 0.0f;
        if (vec2) {
            vector = true;
            if (!vec1) {
                if (op == 7 || op == 8 || (op >= 21 && op <= 23)) {
                    with_scalar = true;
                    f = number(rdram, s1);
                } else {
                    store_vec(rdram, s1, {0.0f, 0.0f, 0.0f});
                }
            }
        } else if (vec1) {
            store_u32(rdram, s1 + kValueX, 0);
            store_u32(rdram, s1 + kValueTag, kTagFloat);
        }
        if (vector) {
            const Vec3 a = load_vec(rdram, s2), b = load_vec(rdram, s1);
            if (with_scalar) store_vec(rdram, value, a);
            Vec3 r = load_vec(rdram, value);
            const std::uint32_t c = component;
            auto at = [](Vec3& v, std::uint32_t i) -> float& { return i == 1 ? v.x : i == 2 ? v.y : v.z; };
            if (op == 5 || op == 9) {
                r = {a.x + b.x, a.y + b.y, a.z + b.z};
            } else if (op == 6 || op == 10) {
                r = {a.x - b.x, a.y - b.y, a.z - b.z};
            } else if (op == 7) {
                if (c == 0) {
                    r = {a.x * f, a.y * f, a.z * f};
                } else {
                    Vec3 aa = a, bb = b;
                    r = a;
                    at(r, c) = at(aa, c) * at(bb, c);
                }
            } else if (op == 8) {
                if (c == 0) {
                    const float inv = one / f;
                    r = {a.x * inv, a.y * inv, a.z * inv};
                } else {
                    Vec3 aa = a, bb = b;
                    r = a;
                    at(r, c) = at(aa, c) / at(bb, c);
                }
            } else if (op >= 21 && op <= 23) {
                at(r, op - 20) = f;
            } else {
                r = {0.0f, 0.0f, 0.0f};
            }
            store_vec(rdram, value, r);
            store_u32(rdram, value + kValueTag, kTagVector);
        } else {
            const bool floats = callv(rdram, ctx, func_80045BF4, {s1, s2}) != 0;
            store_u32(rdram, value + kValueX, 0);
            store_u32(rdram, value + kValueTag, kTagInt);
            if (floats) {
                const float x = load_f32(rdram, s2), y = load_f32(rdram, s1);
                bool stored = true;
                float res = 0.0f;
                if (op == 5 || op == 9) res = x + y;
                else if (op == 6 || op == 10) res = x - y;
                else if (op == 7) res = x * y;
                else if (op == 8 && !(abs_s(y) <= std::bit_cast<float>(0x00800005u))) res = x / y;
                else stored = false;
                if (stored) {
                    store_f32(rdram, value + kValueX, res);
                    store_u32(rdram, value + kValueTag, kTagFloat);
                }
            } else {
                const std::int32_t x = load_s32(rdram, s2), y = load_s32(rdram, s1);
                const std::uint32_t ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
                std::uint32_t res = 0;
                if (op == 5 || op == 9) res = ux + uy;
                else if (op == 6 || op == 10) res = ux - uy;
                else if (op == 7) res = static_cast<std::uint32_t>(mult(ux, uy).lo);
                else if (op == 8 && y != 0) {
                    if (x == INT32_MIN && y == -1) break_at(0x80050B84u);
                    res = static_cast<std::uint32_t>(x / y);
                }
                store_u32(rdram, value + kValueX, res);
            }
        }
    }
    access(func_80050318, value);
    put(rdram, ctx, value, 0, kTagStatus);
    set_ret(ctx, tok);
}

// Makes a1 the pending command target, or clears it when a1 is the owner.
TARVO_FUNC(func_80050BF4) {
    const std::uint32_t owner = arg_u32(ctx, 0), object = arg_u32(ctx, 1);
    store_u32(rdram, tarvoed::script::kPendingTarget, object == owner ? 0u : object);
}

// Target resolution: without a pending target the owner; with one and a set flag the pending
// target, which is consumed; with one and a zero flag nothing is stored and it stays pending.
TARVO_FUNC(func_80050C18) {
    using namespace tarvoed::script;
    const std::uint32_t flag = arg_u32(ctx, 0) & 0xFFu, owner = arg_u32(ctx, 1), out = arg_u32(ctx, 2);
    const std::uint32_t pending = load_u32(rdram, kPendingTarget);
    set_reg(ctx, v1, pending);
    set_ret(ctx, flag);
    if (pending == 0) {
        store_u32(rdram, out, owner);
    } else if (flag != 0) {
        store_u32(rdram, out, pending);
        store_u32(rdram, kPendingTarget, 0);
    }
}

// A designator followed by an expression: the designated object becomes the pending target of
// the command that the expression runs.
TARVO_FUNC(func_80050C4C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t slot = frame.addr(0x1C);
    const std::uint32_t next = callv(rdram, ctx, func_8004FFD0, {owner, ops, slot});
    callv(rdram, ctx, func_80050BF4, {owner, load_u32(rdram, slot)});
    eval(rdram, ctx, owner, next, value);
}

// The object of a designated game_object (tag 11), 0 when it carries none.
TARVO_FUNC(func_80050CA8) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t slot = frame.addr(0x1C);
    const std::uint32_t after = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t next = callv(rdram, ctx, func_8004FFD0, {owner, after, slot});
    const std::uint32_t object = load_u32(rdram, slot);
    put(rdram, ctx, value, object != 0 && load_u32(rdram, object) == 2 ? load_u32(rdram, object + kObjInfo) : 0u, kTagObject);
    set_ret(ctx, next);
}

// Evaluates a byte operand at a1 (a float is truncated) and stores it in the node record of the
// object a2; v0 = the token after it.
TARVO_FUNC(func_80050D30) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), token = arg_u32(ctx, 1), object = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, token, local);
    const std::uint32_t b = load_u32(rdram, local + kValueTag) == kTagFloat ? static_cast<std::uint32_t>(integer(rdram, local))
                                                                           : load_u8(rdram, local + 3);
    callv(rdram, ctx, func_800BC8A0, {object, b});
    set_ret(ctx, next);
}

// Action 76: the flag byte of the target's object; action 30: a rate change of the target's
// model record.
TARVO_FUNC(func_80050D98) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t id = command_id(rdram, ops);
    if (id != 76 && id != 30) return set_ret(ctx, ops);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    if (target != 0) {
        const std::uint32_t w = load_u32(rdram, target + kObjInfo);
        if (id == 76) store_u8(rdram, load_u32(rdram, w + kInfoRunner) + 0x08, load_u8(rdram, local + 3));
        else callv(rdram, ctx, func_8002F020, {load_u32(rdram, w + kInfoModel), static_cast<std::uint32_t>(integer(rdram, local))});
    }
    set_ret(ctx, next);
}

// Action 24: binds the owner's body record to its definition record; action 23: resets the
// game's placement records.
TARVO_FUNC(func_80050E74) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t id = command_id(rdram, ops);
    if (id == 24) {
        const std::uint32_t x = load_u32(rdram, load_u32(rdram, owner + kObjInfo) + kInfoBody);
        const std::uint32_t y = x != 0 ? callv(rdram, ctx, func_80031C94, {x}) : 0u;
        const std::uint32_t z = y != 0 ? callv(rdram, ctx, func_80029BB0, {owner}) : 0u;
        if (z != 0) callv(rdram, ctx, func_80068114, {y, z});
    } else if (id == 23) {
        callv(rdram, ctx, func_8002BDAC, {});
    }
    set_ret(ctx, ops);
}

// Action 42: the game's action on an object; acting on the owner's own object ends the
// owner's statement list (status 3).
TARVO_FUNC(func_80050F10) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    if (command_id(rdram, ops) != 42) return set_ret(ctx, ops);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t w = load_u32(rdram, local + kValueX);
    callv(rdram, ctx, func_8002BA78, {w});
    const bool carries = load_u32(rdram, owner) == 2;
    if ((carries && w == load_u32(rdram, owner + kObjInfo)) || (!carries && w == 0)) callv(rdram, ctx, func_80043D9C, {3});
    set_ret(ctx, next);
}

// Game actions on an object value or a number: 25 and 26 the game's object operations, 27 and
// 28 a text-driven setting on or off, 29 an injected statement status, 90 saving (non-zero) or
// restoring (0) the game clock, 156 a byte of an object's node record.
TARVO_FUNC(func_80050FA0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t word = load_u32(rdram, local + kValueX);
    switch (command_id(rdram, ops)) {
        case 25: callv(rdram, ctx, func_8002B65C, {word}); break;
        case 26: callv(rdram, ctx, func_8002B918, {word}); break;
        case 27:
        case 28: {
            const std::uint32_t t = callv(rdram, ctx, func_80045770, {local});
            callv(rdram, ctx, func_8004015C, {t, command_id(rdram, ops) == 27 ? 1u : 0u});
            break;
        }
        case 29:
            store_u8(rdram, 0x800E6228u, 1);
            store_u8(rdram, 0x800E1B2Cu, static_cast<std::uint8_t>(word));
            break;
        case 90:
            callv(rdram, ctx, (word & 0xFFu) != 0 ? func_80040C34 : func_80040C68, {});
            store_u8(rdram, 0x800E2832u, static_cast<std::uint8_t>(word));
            break;
        case 156: {
            next = eval(rdram, ctx, owner, next, local);
            const std::uint32_t m = static_cast<std::uint32_t>(integer(rdram, local));
            // A null object value has no node record to write.
            const std::uint32_t node = word != 0 ? load_u32(rdram, word + 0x04) : 0u;
            if (node != 0) store_u8(rdram, node + 0x74, static_cast<std::uint8_t>(m));
            break;
        }
        default: break;
    }
    set_ret(ctx, next);
}

// Action 31: updates the game's placement records from two objects (either may be none).
TARVO_FUNC(func_8005112C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    if (command_id(rdram, ops) != 31) return set_ret(ctx, ops);
    const std::uint32_t local = frame.addr(0x18);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t a = object_of(rdram, ctx, load_u32(rdram, local + kValueX));
    next = eval(rdram, ctx, owner, next, local);
    const std::uint32_t b = object_of(rdram, ctx, load_u32(rdram, local + kValueX));
    callv(rdram, ctx, func_8002BDFC, {a, b});
    set_ret(ctx, next);
}

// Command 0: a byte of an object's node record.
TARVO_FUNC(func_800511D8) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    if (command_id(rdram, ops) == 0) next = callv(rdram, ctx, func_80050D30, {owner, next, load_u32(rdram, local + kValueX)});
    set_ret(ctx, next);
}

// Action 32: a word of the owner's model record (+0x10).
TARVO_FUNC(func_80051224) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    if (command_id(rdram, ops) != 32) return set_ret(ctx, ops);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    store_u32(rdram, load_u32(rdram, load_u32(rdram, owner + kObjInfo) + kInfoModel) + 0x10, load_u32(rdram, local + kValueX));
    set_ret(ctx, next);
}

// Actions 33 and 34: switches a numbered feature of the owner's object on or off.
TARVO_FUNC(func_8005127C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t id = command_id(rdram, ops);
    if (id != 33 && id != 34) return set_ret(ctx, ops);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    callv(rdram, ctx, func_80040308, {load_u32(rdram, owner + kObjInfo), load_u32(rdram, local + kValueX) & 0xFFFFu, id == 33 ? 1u : 0u});
    set_ret(ctx, next);
}

// Actions 35 and 36: switches a numbered feature of the target on or off.
TARVO_FUNC(func_80051300) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t id = command_id(rdram, ops);
    if (id != 35 && id != 36) return set_ret(ctx, ops);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    if (target != 0)
        callv(rdram, ctx, func_80040398, {target, load_u32(rdram, local + kValueX) & 0xFFFFu, id == 35 ? 1u : 0u});
    set_ret(ctx, next);
}

// Actions 37 to 39: starts an action record of the game, on the target (37) or in one of the
// game's two free lists (38, 39).
TARVO_FUNC(func_800513A0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t id = command_id(rdram, ops);
    if (id < 37 || id > 39) return set_ret(ctx, ops);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t record = load_u32(rdram, local + kValueX);
    const std::uint32_t who = id == 37 ? target : 0xFFFFFFFFu;
    const std::uint32_t list = load_u32(rdram, id == 37 ? 0x800EBA54u : id == 38 ? 0x800F1888u : 0x800F28E8u);
    if (id != 37 || target != 0) {
        frame.set_arg(rdram, 4, 0);
        callv(rdram, ctx, func_800A5780, {who, list, record, 0});
    }
    set_ret(ctx, next);
}
