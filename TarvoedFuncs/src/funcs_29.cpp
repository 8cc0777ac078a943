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
