// The records and services that the game's script command handlers share: token and value
// layouts, the command tables, the evaluator calls, target resolution and the error report.
#pragma once

#include <bit>
#include <cstdint>

#include "game_calls.hpp"
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"
#include "game_words.hpp"

namespace tarvoed::script {

using namespace tarvo::kit;

// Command tables and the globals of the command interface.
inline constexpr std::uint32_t kKindHandlers = 0x800BF988u;     // u32 handler per token kind
inline constexpr std::uint32_t kFunctionTable = 0x800BFBE0u;    // 8-byte entries: handler, target flag
inline constexpr std::uint32_t kConditionTable = 0x800BFA90u;   // 8-byte entries: handler, target flag
inline constexpr std::uint32_t kActionTable = 0x800BFF60u;      // 8-byte entries: handler, target flag
inline constexpr std::uint32_t kPlainTableA = 0x800BFEB0u;      // u32 handler per id
inline constexpr std::uint32_t kPlainTableB = 0x800BFEF0u;      // u32 handler per id
inline constexpr std::uint32_t kRecordHandlers = 0x800C0480u;   // 12-byte entries: three handlers per record type
inline constexpr std::uint32_t kDefaultHalves = 0x800C05A0u;    // u16 per small index
inline constexpr std::uint32_t kDefaultWords = 0x800C05A8u;     // u32 per small index
inline constexpr std::uint32_t kPendingTarget = 0x800C05E0u;    // script_pending_target
inline constexpr std::uint32_t kActionStatus = 0x800BFA2Cu;     // script_action_status (u8)
inline constexpr std::uint32_t kErrorLevel = 0x800BF980u;       // script_error_level (u8)

// Game globals read by the handlers.
inline constexpr std::uint32_t kGameClock = 0x800E1BC4u;    // game_clock (other files: game_time_ms)
inline constexpr std::uint32_t kElapsedTime = 0x800E1C0Cu;  // elapsed_time
inline constexpr std::uint32_t kStepLength = 0x800E1C14u;   // step_length (f32)

// script_token
inline constexpr std::uint32_t kTokenSize = 8, kTokenWord = 0x00, kTokenSkip = 0x04, kTokenDepth = 0x06,
                               kTokenKind = 0x07;
// script_value
inline constexpr std::uint32_t kValueSize = 16, kValueX = 0x00, kValueY = 0x04, kValueZ = 0x08, kValueTag = 0x0C;
// Type tags.
inline constexpr std::uint32_t kTagInt = 6, kTagCounterDiff = 7, kTagFloat = 8, kTagText = 9, kTagElement = 10,
                               kTagObject = 11, kTagStatus = 20, kTagVector = 21, kTagSlotMask = 26,
                               kTagTextNumber = 36, kTagKeyed = 43;

// game_object and object_info fields.
inline constexpr std::uint32_t kObjInfo = 0x04, kObjParent = 0x1C, kObjLocal = 0x20, kObjWorld = 0x24,
                               kObjStamp = 0x28, kObjFlags = 0x30, kObjOffset = 0x34;
inline constexpr std::uint32_t kInfoModel = 0x00, kInfoOptions = 0x04, kInfoBody = 0x08, kInfoRunner = 0x0C,
                               kInfoCamera = 0x10, kInfoLevel = 0x14, kInfoCursor = 0x18, kInfoZone = 0x20;
// object_body: gravity.
inline constexpr std::uint32_t kBodyGravity = 0x10;

// Script error codes.
inline constexpr std::uint32_t kErrUnservedId = 39;
inline constexpr std::uint32_t kErrNoProperty = 34;

// The command id of the command whose first operand token is `operands`.
inline std::uint32_t command_id(const std::uint8_t* rdram, std::uint32_t operands) {
    return load_u32(rdram, operands - kTokenSize + kTokenWord);
}

// Evaluates the expression at `token` into `value`; answers the token after it.
inline std::uint32_t eval(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t owner, std::uint32_t token,
                          std::uint32_t value) {
    return callv(rdram, ctx, func_80044120, {owner, token, value});
}

// Passes over the expression at `token` without evaluating it; answers the token after it.
inline std::uint32_t skip(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t token) {
    return callv(rdram, ctx, func_80043EC4, {token});
}

// Reports script error `code` with its argument.
inline void report(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code, std::uint32_t arg = 0) {
    callv(rdram, ctx, func_80044600, {code, arg});
}

// A numeric operand as a float: the word is a float when tagged 8, else a signed integer.
inline float number(const std::uint8_t* rdram, std::uint32_t value) {
    const std::uint32_t w = load_u32(rdram, value + kValueX);
    if (load_u32(rdram, value + kValueTag) == kTagFloat) return std::bit_cast<float>(w);
    return cvt_s_w(static_cast<std::int32_t>(w));
}

// A numeric operand as an integer: a float tagged 8 is truncated toward zero.
inline std::int32_t integer(const std::uint8_t* rdram, std::uint32_t value) {
    const std::uint32_t w = load_u32(rdram, value + kValueX);
    if (load_u32(rdram, value + kValueTag) == kTagFloat) return trunc_w_s(std::bit_cast<float>(w));
    return static_cast<std::int32_t>(w);
}

// Stores a result word with its tag and leaves the tag in v1.
inline void put(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t value, std::uint32_t word, std::uint32_t tag) {
    store_u32(rdram, value + kValueX, word);
    store_u32(rdram, value + kValueTag, tag);
    set_reg(ctx, v1, tag);
}
inline void put_f32(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t value, float f) {
    put(rdram, ctx, value, std::bit_cast<std::uint32_t>(f), kTagFloat);
}

// Resolves the target of a command of the function table into the local word `slot` and answers
// it. The slot starts at 0: when a pending target stays pending (a zero target flag) the command
// sees no target instead of a stale stack word.
inline std::uint32_t function_target(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t owner,
                                     std::uint32_t operands, std::uint32_t slot) {
    const std::uint32_t flag = callv(rdram, ctx, func_8004A4C0, {command_id(rdram, operands)});
    store_u32(rdram, slot, 0);
    callv(rdram, ctx, func_80050C18, {flag, owner, slot});
    return load_u32(rdram, slot);
}

// The same for a condition, by its command id: the condition table's target flag (low byte).
inline std::uint32_t condition_target(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t owner, std::uint32_t id,
                                      std::uint32_t slot) {
    const std::uint32_t flag = callv(rdram, ctx, func_8004A490, {id});
    store_u32(rdram, slot, 0);
    callv(rdram, ctx, func_80050C18, {flag & 0xFFu, owner, slot});
    return load_u32(rdram, slot);
}

// The same for a command of the action table.
inline std::uint32_t action_target(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t owner, std::uint32_t operands,
                                   std::uint32_t slot) {
    const std::uint32_t flag = callv(rdram, ctx, func_8004A530, {command_id(rdram, operands)});
    store_u32(rdram, slot, 0);
    callv(rdram, ctx, func_80050C18, {flag, owner, slot});
    return load_u32(rdram, slot);
}

using words::load_vec;
using words::store_vec;
using words::Vec3;

// Single-precision square root; a NaN (negative operand) is replaced by the game's own root.
inline float game_sqrt(std::uint8_t* rdram, cpu_context* ctx, float x) {
    float r = sqrt_s(x);
    if (r != r) {
        set_fpr_f32(ctx, 12, x);
        call_func(func_80003650, rdram, ctx);
        r = ret_f32(ctx);
    }
    return r;
}

// Normalises v in place unless each component's magnitude is below `threshold`; a zero length
// leaves it unchanged. Answers false for a vector below the threshold.
inline bool normalise(std::uint8_t* rdram, cpu_context* ctx, Vec3& v, float threshold) {
    if (abs_s(v.x) < threshold && abs_s(v.y) < threshold && abs_s(v.z) < threshold) return false;
    const float len = game_sqrt(rdram, ctx, (v.x * v.x + v.y * v.y) + v.z * v.z);
    if (len != 0.0f) {
        const float inv = std::bit_cast<float>(0x3F800000u) / len;
        v.x = v.x * inv;
        v.y = v.y * inv;
        v.z = v.z * inv;
    }
    return true;
}

// The game_object of an object reference (tag 11 word), or 0 for a null reference or one
// without its options record.
inline std::uint32_t object_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t ref) {
    if (ref == 0) return 0;
    return callv(rdram, ctx, func_80035F00, {load_u32(rdram, ref + kObjInfo)});
}

// An object's offset point: its local offset vector (game_object +0x34) taken through its world
// transform, or the transform's position when it has none.
inline Vec3 offset_point(const std::uint8_t* rdram, std::uint32_t object) {
    const std::uint32_t t = load_u32(rdram, object + kObjWorld);
    const Vec3 pos = load_vec(rdram, t + 0x04);
    const std::uint32_t off = load_u32(rdram, object + kObjOffset);
    if (off == 0) return pos;
    const Vec3 c = load_vec(rdram, off), r0 = load_vec(rdram, t + 0x10), r1 = load_vec(rdram, t + 0x1C),
               r2 = load_vec(rdram, t + 0x28);
    return {((r1.x * c.y + r0.x * c.x) + r2.x * c.z) + pos.x, ((r1.y * c.y + r0.y * c.x) + r2.y * c.z) + pos.y,
            ((r1.z * c.y + r0.z * c.x) + r2.z * c.z) + pos.z};
}

// The record that holds an object's script members (its script runner): the word behind
// object_info +0x0C. 0 when the object, its info, the cell or the runner is missing.
inline std::uint32_t member_owner(const std::uint8_t* rdram, std::uint32_t object) {
    if (object == 0) return 0;
    const std::uint32_t info = load_u32(rdram, object + kObjInfo);
    const std::uint32_t cell = info != 0 ? load_u32(rdram, info + kInfoRunner) : 0u;
    return cell != 0 ? load_u32(rdram, cell) : 0u;
}

}  // namespace tarvoed::script
