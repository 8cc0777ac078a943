// Translated game functions, file 29 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

#include "game_physics.hpp"
#include "game_props.hpp"
#include "game_script.hpp"

// ---------------------------------------------------------------------------------------
// Value conditions (continued): a0 = owner, a1 = first operand token, a2 = the result word;
// v0 = the token after the operands consumed.

// 19: the operand is an object that is present (its record exists and bit 0 of its byte +0x25
// is clear); 20: the operand is not 0; 21: the operand is not -1; any other id: 0.
TARVO_FUNC(func_8005C754) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    const std::uint32_t id = command_id(rdram, ops);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t value = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t v = load_u32(rdram, value + kValueX);
    std::uint32_t truth = 0;
    if (id == 20) {
        truth = v != 0;
    } else if (id == 21) {
        truth = v != 0xFFFFFFFFu;
    } else if (id == 19 && v != 0) {
        const std::uint32_t options = load_u32(rdram, v + kInfoOptions);
        truth = options != 0 && (load_u8(rdram, options + 0x25) & 1u) == 0;
    }
    store_u32(rdram, result, truth);
    set_ret(ctx, next);
}

// 1 when each component of the vector operand is below 0.00001 in magnitude.
TARVO_FUNC(func_8005CCB8) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t value = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const float bound = std::bit_cast<float>(0x3727C5ACu);
    const Vec3 v = load_vec(rdram, value);
    store_u32(rdram, result, c_lt(abs_s(v.x), bound) && c_lt(abs_s(v.y), bound) && c_lt(abs_s(v.z), bound));
    set_ret(ctx, next);
}

// The word of an audio setting query, stored as the truth word. The query takes no arguments;
// a0..a2 reach it as this handler received them.
TARVO_FUNC(func_8005D0A0) {
    const std::uint32_t ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    call_func(func_800A62C0, rdram, ctx);
    store_u32(rdram, result, ret_u32(ctx));
    set_ret(ctx, ops);
}

// The same with the second query.
TARVO_FUNC(func_8005D0D8) {
    const std::uint32_t ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    call_func(func_800A62DC, rdram, ctx);
    store_u32(rdram, result, ret_u32(ctx));
    set_ret(ctx, ops);
}

// A global flag: 1 unless the word at 0x8001A1B0 is 300 or the byte at 0x800C3D63 is 1; in
// those cases 1 when that byte is 2, else the byte at 0x800C3D6C.
TARVO_FUNC(func_8005D110) {
    const std::uint32_t result = arg_u32(ctx, 2);
    const std::int8_t mode = load_s8(rdram, 0x800C3D63u);
    const bool f = load_u32(rdram, 0x8001A1B0u) == 300 || mode == 1;
    std::uint32_t truth = 1;
    if (f) truth = mode == 2 ? 1u : load_u8(rdram, 0x800C3D6Cu);
    store_u32(rdram, result, truth);
    set_ret(ctx, arg_u32(ctx, 1));
}

// Always true.
TARVO_FUNC(func_8005D164) {
    store_u32(rdram, arg_u32(ctx, 2), 1);
    set_ret(ctx, arg_u32(ctx, 1));
}

// ---------------------------------------------------------------------------------------
// Property table accessors (a0 = the index, kept; no bounds check) and property callbacks
// (a0 = object, a1 = the value to fill; v0 = status, 1 = success).

namespace props = tarvoed::props;

TARVO_FUNC(func_8005D180) { set_ret(ctx, props::table_word(rdram, props::kValueTypes, arg_u32(ctx, 0), 0x04)); }
TARVO_FUNC(func_8005D19C) { set_ret(ctx, props::table_word(rdram, props::kValueTypes, arg_u32(ctx, 0), 0x08)); }
TARVO_FUNC(func_8005D1B8) { set_ret(ctx, props::table_word(rdram, props::kPropertyKinds, arg_u32(ctx, 0), 0x00)); }
TARVO_FUNC(func_8005D1D4) { set_ret(ctx, props::table_word(rdram, props::kPropertyKinds, arg_u32(ctx, 0), 0x04)); }
TARVO_FUNC(func_8005D1F0) { set_ret(ctx, props::table_word(rdram, props::kPropertyKinds, arg_u32(ctx, 0), 0x08)); }

// A property that cannot be read or written: failure, nothing written.
TARVO_FUNC(func_8005D210) { set_ret(ctx, 0); }

// The position of the object's world transform, tag 21.
TARVO_FUNC(func_8005D218) {
    using namespace tarvoed::script;
    const std::uint32_t object = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    const std::uint32_t t = load_u32(rdram, object + kObjWorld);
    store_u32(rdram, value + kValueX, load_u32(rdram, t + 0x04));
    store_u32(rdram, value + kValueY, load_u32(rdram, t + 0x08));
    store_u32(rdram, value + kValueZ, load_u32(rdram, t + 0x0C));
    store_u32(rdram, value + kValueTag, kTagVector);
    set_ret(ctx, 1);
}

namespace {
namespace prop_callbacks {
// The object_body behind the object's body cell, or 0 without a cell or a body.
std::uint32_t body_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t object) {
    const std::uint32_t cell = load_u32(rdram, load_u32(rdram, object + tarvoed::script::kObjInfo) + tarvoed::script::kInfoBody);
    return cell != 0 ? callv(rdram, ctx, func_80031C94, {cell}) : 0u;
}
// The body vector the callbacks read (object_body +0x3C, three floats).
constexpr std::uint32_t kBodyVector = tarvoed::physics::body::kVelocity;
}  // namespace prop_callbacks
}  // namespace

// The vector at +0x3C of the object's body (zero without a body), tag 21.
TARVO_FUNC(func_8005D24C) {
    using namespace tarvoed::script;
    const std::uint32_t object = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    store_u32(rdram, value + kValueTag, kTagVector);
    const std::uint32_t body = prop_callbacks::body_of(rdram, ctx, object);
    for (std::uint32_t i = 0; i < 12; i += 4)
        store_u32(rdram, value + i, body != 0 ? load_u32(rdram, body + prop_callbacks::kBodyVector + i) : 0u);
    set_ret(ctx, 1);
}

// The length of that vector (0.0 without a body), tag 8.
TARVO_FUNC(func_8005D2C8) {
    using namespace tarvoed::script;
    const std::uint32_t object = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    store_u32(rdram, value + kValueTag, kTagFloat);
    const std::uint32_t body = prop_callbacks::body_of(rdram, ctx, object);
    float len = 0.0f;
    if (body != 0) {
        const Vec3 v = load_vec(rdram, body + prop_callbacks::kBodyVector);
        len = game_sqrt(rdram, ctx, (v.y * v.y + v.x * v.x) + v.z * v.z);
    }
    store_f32(rdram, value + kValueX, len);
    set_ret(ctx, 1);
}

// ---------------------------------------------------------------------------------------
// Object state and relation conditions (second part).

namespace {
namespace objcond2 {
using namespace tarvoed::script;
constexpr std::uint32_t kGameState = 0x800E1B50u;
std::uint32_t target(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t owner, std::uint32_t id, std::uint32_t slot) {
    const std::uint32_t flag = callv(rdram, ctx, func_8004A490, {id});
    store_u32(rdram, slot, 0);
    callv(rdram, ctx, func_80050C18, {flag & 0xFFu, owner, slot});
    return load_u32(rdram, slot);
}
std::uint32_t object_of_word(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t w) {
    if (w == 0) return 0;
    return callv(rdram, ctx, func_80035F00, {load_u32(rdram, w + kObjInfo)});
}
std::uint32_t runner_of(const std::uint8_t* rdram, std::uint32_t object) {
    return load_u32(rdram, load_u32(rdram, load_u32(rdram, object + kObjInfo) + kInfoRunner));
}
std::uint32_t body_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t object) {
    const std::uint32_t a = load_u32(rdram, load_u32(rdram, object + kObjInfo) + kInfoBody);
    return a != 0 ? callv(rdram, ctx, func_80031C94, {a}) : 0u;
}
}  // namespace objcond2
}  // namespace

// Conditions 23 (bit mask), 24 (one-shot event, consumed), 25 and 26 (an object's instance
// state), 27 (the owner's clip id) and 28 (the game state is not 9).
TARVO_FUNC(func_8005C810) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t id = command_id(rdram, ops);
    std::uint32_t next = ops, r = 0;
    switch (id) {
    case 23: {
        next = eval(rdram, ctx, owner, next, local);
        const std::uint32_t a = load_u32(rdram, local + kValueX);
        next = eval(rdram, ctx, owner, next, local);
        r = ((load_u32(rdram, local + kValueX) & a) & 0xFFFFu) != 0 ? 1u : 0u;
        break;
    }
    case 24: {
        const std::uint32_t rec = load_u32(rdram, load_u32(rdram, owner + kObjInfo) + 0x14);
        if (rec != 0 && (callv(rdram, ctx, func_80031050, {rec}) & 0xFFu) != 0) {
            r = 1;
            callv(rdram, ctx, func_80031060, {rec, 0});
        }
        break;
    }
    case 25:
    case 26: {
        next = eval(rdram, ctx, owner, next, local);
        const std::uint32_t g = object_of_word(rdram, ctx, load_u32(rdram, local + kValueX));
        next = eval(rdram, ctx, owner, next, local);
        const std::uint32_t x = load_u32(rdram, local + kValueX);
        // An operand without an object has no instance: the condition is false.
        if (g != 0) {
            const std::uint32_t inst = load_u32(rdram, runner_of(rdram, g) + (id == 25 ? 0x04 : 0x08));
            r = inst != 0 && load_u32(rdram, inst + 0x08) == x ? 1u : 0u;
        }
        break;
    }
    case 27:
        next = eval(rdram, ctx, owner, next, local);
        r = callv(rdram, ctx, func_8003869C, {owner, load_u32(rdram, local + kValueX)});
        break;
    case 28: r = load_u32(rdram, kGameState) != 9 ? 1u : 0u; break;
    default: break;
    }
    store_u32(rdram, result, r);
    set_ret(ctx, next);
}

// The target is the object registered under the operand object's id (flag of condition 22).
TARVO_FUNC(func_8005C9C4) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t t = target(rdram, ctx, owner, 22, frame.addr(0x2C));
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t w = load_u32(rdram, local + kValueX);
    std::uint32_t r = 0;
    if (w != 0 && load_u32(rdram, w + kObjInfo) != 0) {
        const std::uint32_t g = object_of_word(rdram, ctx, w);
        r = callv(rdram, ctx, func_8003F340, {g, t}) & 0xFFu;
    }
    store_u32(rdram, result, r);
    set_ret(ctx, next);
}

// Conditions 33 (a bit of the target's clip mask byte) and 30 (bit n of its property bits).
TARVO_FUNC(func_8005CA64) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t id = command_id(rdram, ops);
    const std::uint32_t t = target(rdram, ctx, owner, id, frame.addr(0x2C));
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t n = load_u32(rdram, local + kValueX);
    std::uint32_t r = 0;
    if (t != 0 && id == 33) {
        const std::uint32_t clip = load_u32(rdram, load_u32(rdram, load_u32(rdram, t + kObjInfo) + kInfoModel) + 0x04);
        if (clip != 0) r = ((callv(rdram, ctx, func_8002C794, {clip}) & n) & 0xFFu) != 0 ? 1u : 0u;
    } else if (t != 0 && id == 30) {
        const std::uint32_t p = load_u32(rdram, load_u32(rdram, t + kObjInfo) + kInfoOptions);
        r = (load_u32(rdram, p + 0x20) & (1u << ((n - 1) & 31u))) != 0 ? 1u : 0u;
    }
    store_u32(rdram, result, r);
    set_ret(ctx, next);
}

// The position of the operand object lies in the sphere of an attached point (surface included).
TARVO_FUNC(func_8005CB58) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t local = frame.addr(0x18), centre = frame.addr(0x28);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t g = object_of_word(rdram, ctx, load_u32(rdram, local + kValueX));
    next = eval(rdram, ctx, owner, next, local);
    const std::uint32_t s = load_u32(rdram, local + kValueX);
    std::uint32_t r = 0;
    if (g != 0 && s != 0) {
        Vec3 c = load_vec(rdram, s);
        if (load_u32(rdram, s + 0x10) != 0) {
            callv(rdram, ctx, func_80058FE8, {s, centre});
            c = load_vec(rdram, centre);
        }
        const Vec3 p = load_vec(rdram, load_u32(rdram, g + kObjWorld) + 0x04);
        const float dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z, rad = load_f32(rdram, s + 0x0C);
        r = ((dx * dx + dy * dy) + dz * dz) - rad * rad <= 0.0f ? 1u : 0u;
    }
    store_u32(rdram, result, r);
    set_ret(ctx, next);
}

// Condition 34: the target's body flag 0x40; when set, the body's vector +0x1FC goes into a
// member of the owner or of a designated object.
TARVO_FUNC(func_8005CD80) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t v = frame.addr(0x18), slot = frame.addr(0x30);
    const std::uint32_t id = command_id(rdram, ops);
    const std::uint32_t t = target(rdram, ctx, owner, id, frame.addr(0x2C));
    store_u32(rdram, result, 0);
    const std::uint32_t a = t != 0 ? load_u32(rdram, load_u32(rdram, t + kObjInfo) + kInfoBody) : 0u;
    if (a == 0) return set_ret(ctx, ops);
    const std::uint32_t b = callv(rdram, ctx, func_80031C94, {a});
    if (id != 34) return set_ret(ctx, ops);
    if ((load_u32(rdram, b + 0x0C) & 0x40u) == 0) return set_ret(ctx, skip(rdram, ctx, ops));
    std::uint32_t g = owner, tok = ops;
    if (load_u8(rdram, ops + kTokenKind) == 2) {
        store_u32(rdram, slot, 0);
        tok = callv(rdram, ctx, func_8004FFD0, {owner, ops + kTokenSize, slot});
        g = load_u32(rdram, slot);
    }
    const std::uint32_t n = load_u8(rdram, tok + 3);
    for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, v + k, load_u32(rdram, b + 0x1FC + k));
    store_u32(rdram, v + kValueTag, kTagVector);
    callv(rdram, ctx, func_800435A4, {n, 0, runner_of(rdram, g), v});
    store_u32(rdram, result, 1);
    set_ret(ctx, tok + kTokenSize);
}

// Conditions 32 (the clip ended) and 37 (the last frame) of the target.
TARVO_FUNC(func_8005CEB0) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t id = command_id(rdram, ops);
    const std::uint32_t t = target(rdram, ctx, owner, id, frame.addr(0x20));
    std::uint32_t r = 0;
    if (id == 32 || id == 37) {
        if (t != 0) r = callv(rdram, ctx, id == 32 ? func_80038B34 : func_80038B60, {t});
    } else {
        report(rdram, ctx, 43, 0);
    }
    store_u32(rdram, result, r);
    set_ret(ctx, ops);
}

// The target is on the operand object's list, or is the object held by the target's body.
TARVO_FUNC(func_8005CF58) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t local = frame.addr(0x18);
    store_u32(rdram, result, 0);
    const std::uint32_t t = target(rdram, ctx, owner, command_id(rdram, ops), frame.addr(0x2C));
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t g = object_of_word(rdram, ctx, load_u32(rdram, local + kValueX));
    const std::uint32_t b = t != 0 ? body_of(rdram, ctx, t) : 0u;
    if (b != 0 && (load_u32(rdram, b + 0x0C) & 0x04u) != 0) {
        store_u32(rdram, result, g == load_u32(rdram, b + 0x284) ? 1u : 0u);
        return set_ret(ctx, next);
    }
    if (g != 0)
        for (std::uint32_t n = load_u32(rdram, g + 0x08); n != 0; n = load_u32(rdram, n + 0x14))
            if (n == t) {
                store_u32(rdram, result, 1);
                break;
            }
    set_ret(ctx, next);
}

// The operand object leads to the active area's root and is flagged.
TARVO_FUNC(func_8005D03C) {
    using namespace objcond2;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t w = load_u32(rdram, local + kValueX);
    const std::uint32_t p = w != 0 ? load_u32(rdram, w + kObjInfo) : 0u;
    store_u32(rdram, result, p != 0 ? callv(rdram, ctx, func_800292AC, {load_u32(rdram, p + 0x08)}) & 0xFFu : 0u);
    set_ret(ctx, next);
}
