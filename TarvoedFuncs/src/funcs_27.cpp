// Translated game functions, file 27 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

#include "game_interp.hpp"
#include "game_props.hpp"
#include "game_script.hpp"

// ---------------------------------------------------------------------------------------
// Loop statements: the block scanner and the loop, loop-end and break commands over the
// global stack of loops in progress (three parallel arrays, one entry per loop).

namespace {
namespace loop_stack {
constexpr std::uint32_t kDepth = 0x800C063Cu;   // script_loop_depth (s32)
constexpr std::uint32_t kTokens = 0x800DFD80u;  // script_loop_tokens: the loop's command token
constexpr std::uint32_t kCounts = 0x800DD1D0u;  // script_loop_counts: passes still to run (s32)
constexpr std::uint32_t kStarts = 0x800F2548u;  // script_loop_starts: the body's first token
// Punctuation tokens that open and close a nesting level.
constexpr std::uint32_t kKindBracket = 4, kOpen = 20, kClose = 21;

std::int32_t depth(const std::uint8_t* rdram) { return load_s32(rdram, kDepth); }
std::uint32_t entry(std::uint32_t array, std::int32_t i) { return array + 4u * static_cast<std::uint32_t>(i); }
}  // namespace loop_stack
}  // namespace

// The token after the bracketed block that starts at a0: the token just after the close that
// brings the nesting back to 0 (or below), or the first end token met. The span in tokens is
// cached in the start token's skip field and answered from there next time. a1 = the answer
// after a scan (a0 when cached), a3 = the final nesting level of a scan.
TARVO_FUNC(func_80057A98) {
    using namespace tarvoed::script;
    const std::uint32_t start = arg_u32(ctx, 0);
    const std::uint32_t cached = load_u16(rdram, start + kTokenSkip);
    if (cached != 0) {
        set_reg(ctx, a1, start);
        return set_ret(ctx, start + kTokenSize * cached);
    }
    if (load_u8(rdram, start + kTokenKind) == tarvoed::interp::kKindEnd) {
        store_u16(rdram, start + kTokenSkip, 0);
        set_reg(ctx, a1, start);
        return set_ret(ctx, start);
    }
    std::uint32_t p = start;
    std::int32_t level = 0;
    for (;;) {
        const std::uint32_t kind = load_u8(rdram, p + kTokenKind), word = load_u32(rdram, p + kTokenWord);
        p += kTokenSize;
        if (kind == loop_stack::kKindBracket && word == loop_stack::kClose) {
            if (--level <= 0) break;
        } else if (kind == loop_stack::kKindBracket && word == loop_stack::kOpen) {
            ++level;
        }
        if (load_u8(rdram, p + kTokenKind) == tarvoed::interp::kKindEnd) break;
    }
    store_u16(rdram, start + kTokenSkip, static_cast<std::uint16_t>((p - start) >> 3));
    set_reg(ctx, a1, p);
    set_reg(ctx, a3, static_cast<std::uint32_t>(level));
    set_ret(ctx, p);
}

// Loop command: pushes a loop with the count of its operand and enters the body; a count of 0
// passes over the block (the entry written for it stays above the depth, unused).
TARVO_FUNC(func_80057B30) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t value = frame.addr(0x18);
    store_u32(rdram, loop_stack::entry(loop_stack::kTokens, loop_stack::depth(rdram)), ops - kTokenSize);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::int32_t d = loop_stack::depth(rdram);
    const std::uint32_t count = load_u32(rdram, value + kValueX);
    store_u32(rdram, loop_stack::entry(loop_stack::kCounts, d), count);
    if (count != 0) {
        store_u32(rdram, loop_stack::entry(loop_stack::kStarts, d), next);
        store_u32(rdram, loop_stack::kDepth, static_cast<std::uint32_t>(d + 1));
        return set_ret(ctx, next);
    }
    set_ret(ctx, callv(rdram, ctx, func_80057A98, {ops - kTokenSize}));
}

// Loop-end command: another pass of the innermost loop while its count stays above 0, else the
// loop is popped and the statement after this command follows.
TARVO_FUNC(func_80057BB8) {
    const std::uint32_t ops = arg_u32(ctx, 1);
    const std::int32_t d = loop_stack::depth(rdram);
    if (d == 0) return set_ret(ctx, ops);
    const std::uint32_t at = loop_stack::entry(loop_stack::kCounts, d - 1);
    const std::int32_t c = static_cast<std::int32_t>(load_u32(rdram, at) - 1u);
    store_u32(rdram, at, static_cast<std::uint32_t>(c));
    if (c > 0) return set_ret(ctx, load_u32(rdram, loop_stack::entry(loop_stack::kStarts, d - 1)));
    store_u32(rdram, loop_stack::kDepth, static_cast<std::uint32_t>(d - 1));
    set_ret(ctx, ops);
}

// Break command: leaves the innermost loop and as many more as its operand says (cut to the
// loops in progress), continuing after the block of the outermost one left. Outside any loop
// it does nothing and a negative level counts as 0: the stack entries at and above the depth
// are stale, and scanning from one of them would read through whatever they last held.
TARVO_FUNC(func_80057C14) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t value = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    std::int32_t e = load_s32(rdram, value + kValueX);
    const std::int32_t d = loop_stack::depth(rdram);
    if (d <= 0) return set_ret(ctx, next);
    if (d - 1 < e) e = d - 1;
    if (e < 0) e = 0;
    const std::int32_t left = d - e - 1;
    const std::uint32_t after = callv(rdram, ctx, func_80057A98, {load_u32(rdram, loop_stack::entry(loop_stack::kTokens, left))});
    store_u32(rdram, loop_stack::kDepth, static_cast<std::uint32_t>(left));
    set_ret(ctx, after);
}

// A command that does nothing; its operands are not evaluated.
TARVO_FUNC(func_80057C84) { set_ret(ctx, arg_u32(ctx, 1)); }

// ---------------------------------------------------------------------------------------
// Argument binding and the local variables of the running script instance: six 12-byte slots
// at the start of the instance's locals block.

namespace {
namespace script_locals {
constexpr std::uint32_t kSlotSize = 12;
constexpr std::uint32_t kInstanceLocals = 0x10;                      // instance word: its locals block
constexpr std::uint32_t kRunnerSelector = 0x10;                      // u8: non-zero runs the first instance
constexpr std::uint32_t kSignatures = 0x800BFA58u;                   // 16-byte entries (+8 of the wait table)
constexpr std::uint32_t kLetterInt = 0x800C7030u, kLetterFloat = 0x800C7034u, kLetterVector = 0x800C7038u,
                        kLetterRaw = 0x800C703Cu;

// Slot a0 (low byte) of the locals of the instance that runs in the owner's script runner.
std::uint32_t slot(const std::uint8_t* rdram, std::uint32_t index, std::uint32_t owner) {
    using namespace tarvoed::script;
    const std::uint32_t info = load_u32(rdram, owner + kObjInfo);
    const std::uint32_t runner = load_u32(rdram, load_u32(rdram, info + kInfoRunner));
    const std::uint32_t instance = load_u32(rdram, runner + (load_u8(rdram, runner + kRunnerSelector) != 0 ? 0x04 : 0x08));
    return load_u32(rdram, instance + kInstanceLocals) + kSlotSize * (index & 0xFFu);
}
void store_slot_word(std::uint8_t* rdram, cpu_context* ctx) {
    store_u32(rdram, slot(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)), arg_u32(ctx, 2));
}
void load_slot_word(std::uint8_t* rdram, cpu_context* ctx) {
    set_ret(ctx, load_u32(rdram, slot(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1))));
}
}  // namespace script_locals
}  // namespace

// Binds the command's operands to local variables 0, 1, ... by the command's signature text:
// one character per operand, matched (upper-cased) against the type letters integer, float,
// vector and raw word; an unmatched character consumes its operand and stores nothing.
TARVO_FUNC(func_80058420) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t value = frame.addr(0x20);
    const std::uint32_t sig = callv(rdram, ctx, func_8004A450, {command_id(rdram, ops)});
    const std::uint32_t n = callv(rdram, ctx, func_8000C108, {sig}) & 0xFFu;
    std::uint32_t token = ops;
    for (std::uint32_t i = 0; i < n; i = (i + 1) & 0xFFu) {
        token = eval(rdram, ctx, owner, token, value);
        const std::uint32_t ch = static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, sig + i)));
        const std::int32_t c = static_cast<std::int32_t>(callv(rdram, ctx, func_80016E80, {ch}));
        const std::uint32_t word = load_u32(rdram, value + kValueX);
        const bool is_float = load_u32(rdram, value + kValueTag) == kTagFloat;
        if (c == load_s8(rdram, script_locals::kLetterInt)) {
            const std::uint32_t w = is_float ? static_cast<std::uint32_t>(trunc_w_s(std::bit_cast<float>(word))) : word;
            callv(rdram, ctx, func_8005860C, {i, owner, w});
        } else if (c == load_s8(rdram, script_locals::kLetterFloat)) {
            const std::uint32_t w =
                is_float ? word : std::bit_cast<std::uint32_t>(cvt_s_w(static_cast<std::int32_t>(word)));
            callv(rdram, ctx, func_800585C0, {i, owner, w});
        } else if (c == load_s8(rdram, script_locals::kLetterVector)) {
            callv(rdram, ctx, func_8005871C, {i, owner, value});
        } else if (c == load_s8(rdram, script_locals::kLetterRaw)) {
            callv(rdram, ctx, func_80058694, {i, owner, word});
        }
    }
    set_ret(ctx, token);
}

// Local variable a0 of the owner a1 = the float bits a2 (also left in f0).
TARVO_FUNC(func_800585C0) {
    set_fpr_u32(ctx, 0, arg_u32(ctx, 2));
    script_locals::store_slot_word(rdram, ctx);
}

// Local variable a0 of the owner a1 = the word a2.
TARVO_FUNC(func_8005860C) { script_locals::store_slot_word(rdram, ctx); }

// v0 = local variable a0 of the owner a1.
TARVO_FUNC(func_80058650) { script_locals::load_slot_word(rdram, ctx); }

// Local variable a0 of the owner a1 = the raw word a2 (the same code as 0x8005860C).
TARVO_FUNC(func_80058694) { script_locals::store_slot_word(rdram, ctx); }

// v0 = local variable a0 of the owner a1 (the same code as 0x80058650).
TARVO_FUNC(func_800586D8) { script_locals::load_slot_word(rdram, ctx); }

// Local variable a0 of the owner a1 = the three words at a2.
TARVO_FUNC(func_8005871C) {
    const std::uint32_t to = script_locals::slot(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)), from = arg_u32(ctx, 2);
    for (std::uint32_t i = 0; i < script_locals::kSlotSize; i += 4) store_u32(rdram, to + i, load_u32(rdram, from + i));
}

// ---------------------------------------------------------------------------------------
// The hold state of a script instance's locals block (a0 = the instance, whose word +0x10
// points to the block): a pending call held at a nesting level, with the two interpreter
// bytes saved beside it. Levels compare as unsigned bytes.

namespace {
namespace locals_hold {
constexpr std::uint32_t kWord = 0x48, kState = 0x4C, kLevel = 0x4D, kSavedArmed = 0x4E, kSavedPending = 0x4F;
constexpr std::uint32_t kLocalsBytes = 72;
std::uint32_t block(const std::uint8_t* rdram, std::uint32_t instance) { return load_u32(rdram, instance + 0x10); }
void release(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t instance) {
    callv(rdram, ctx, func_80058818, {instance, 0, 0, 0});
}
}  // namespace locals_hold
}  // namespace

// v0 = 0 only when the instance is held (state 1) at level a1.
TARVO_FUNC(func_80058790) {
    const std::uint32_t b = locals_hold::block(rdram, arg_u32(ctx, 0));
    std::uint32_t r = 1;
    if (b != 0 && load_u8(rdram, b + locals_hold::kState) == 1)
        r = load_u8(rdram, b + locals_hold::kLevel) != (arg_u32(ctx, 1) & 0xFFu) ? 1u : 0u;
    set_ret(ctx, r);
}

// v0 = 0 only when the instance is held at level a1 with the hold word a2.
TARVO_FUNC(func_800587C0) {
    const std::uint32_t b = locals_hold::block(rdram, arg_u32(ctx, 0));
    std::uint32_t r = 1;
    if (b != 0 && load_u8(rdram, b + locals_hold::kState) == 1 && load_u8(rdram, b + locals_hold::kLevel) == (arg_u32(ctx, 1) & 0xFFu))
        r = load_u32(rdram, b + locals_hold::kWord) != arg_u32(ctx, 2) ? 1u : 0u;
    set_ret(ctx, r);
}

// v0 = 0 only when the block exists and holds nothing.
TARVO_FUNC(func_800587FC) {
    const std::uint32_t b = locals_hold::block(rdram, arg_u32(ctx, 0));
    set_ret(ctx, b != 0 ? (load_u8(rdram, b + locals_hold::kState) != 0 ? 1u : 0u) : 1u);
}

// Sets the hold state: level a1, word a2, state a3, with the two interpreter bytes saved; the
// six variables are cleared. The block must exist.
TARVO_FUNC(func_80058818) {
    const std::uint32_t b = locals_hold::block(rdram, arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x18);
    store_u8(rdram, b + locals_hold::kSavedArmed, load_u8(rdram, tarvoed::interp::kArmed));
    store_u8(rdram, b + locals_hold::kLevel, static_cast<std::uint8_t>(arg_u32(ctx, 1)));
    store_u32(rdram, b + locals_hold::kWord, arg_u32(ctx, 2));
    store_u8(rdram, b + locals_hold::kState, static_cast<std::uint8_t>(arg_u32(ctx, 3)));
    store_u8(rdram, b + locals_hold::kSavedPending, load_u8(rdram, tarvoed::interp::kPending));
    callv(rdram, ctx, func_800162C0, {b, 0, locals_hold::kLocalsBytes});
}

// Holds at level a1 with word a2 when nothing is held. The block must exist.
TARVO_FUNC(func_80058860) {
    const std::uint32_t instance = arg_u32(ctx, 0), level = arg_u32(ctx, 1) & 0xFFu, word = arg_u32(ctx, 2);
    if (load_u8(rdram, locals_hold::block(rdram, instance) + locals_hold::kState) != 0) return;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80058818, {instance, level, word, 1});
}

// Releases whatever is held. The block must exist.
TARVO_FUNC(func_8005888C) {
    const std::uint32_t instance = arg_u32(ctx, 0);
    if (load_u8(rdram, locals_hold::block(rdram, instance) + locals_hold::kState) == 0) return;
    StackFrame frame(ctx, 0x18);
    locals_hold::release(rdram, ctx, instance);
}

// Releases a hold deeper than level a1.
TARVO_FUNC(func_800588BC) {
    const std::uint32_t instance = arg_u32(ctx, 0), b = locals_hold::block(rdram, instance);
    if (b == 0 || load_u8(rdram, b + locals_hold::kState) == 0 || (arg_u32(ctx, 1) & 0xFFu) >= load_u8(rdram, b + locals_hold::kLevel))
        return;
    StackFrame frame(ctx, 0x18);
    locals_hold::release(rdram, ctx, instance);
}

// Releases a hold at level 0.
TARVO_FUNC(func_80058904) {
    const std::uint32_t instance = arg_u32(ctx, 0), b = locals_hold::block(rdram, instance);
    if (b == 0 || load_u8(rdram, b + locals_hold::kState) == 0 || load_u8(rdram, b + locals_hold::kLevel) != 0) return;
    StackFrame frame(ctx, 0x18);
    locals_hold::release(rdram, ctx, instance);
}

// Releases whenever the block exists.
TARVO_FUNC(func_80058948) {
    const std::uint32_t instance = arg_u32(ctx, 0);
    if (locals_hold::block(rdram, instance) == 0) return;
    StackFrame frame(ctx, 0x18);
    locals_hold::release(rdram, ctx, instance);
}

// Puts the two saved interpreter bytes back; v0 = the hold word. The block must exist.
TARVO_FUNC(func_80058974) {
    const std::uint32_t b = locals_hold::block(rdram, arg_u32(ctx, 0));
    store_u8(rdram, tarvoed::interp::kArmed, load_u8(rdram, b + locals_hold::kSavedArmed));
    store_u8(rdram, tarvoed::interp::kPending, load_u8(rdram, b + locals_hold::kSavedPending));
    set_ret(ctx, load_u32(rdram, b + locals_hold::kWord));
}

// ---------------------------------------------------------------------------------------
// Property access: value converters (reached through the value-type table) and the set
// dispatcher; the get dispatcher and the other copies follow in the next file.

namespace props = tarvoed::props;

TARVO_FUNC(func_800589A0) {}
TARVO_FUNC(func_800589A8) {}
TARVO_FUNC(func_800589B0) { props::to_float(rdram, arg_u32(ctx, 0)); }
TARVO_FUNC(func_800589D8) { props::to_int_saturated(rdram, ctx); }
TARVO_FUNC(func_800589F4) { props::to_int_saturated(rdram, ctx); }

// Sets property a0 of the object a1 from the value a2: the value type's before-set converter
// runs first, then the property's setter; v0 = the setter's status byte.
TARVO_FUNC(func_80058A10) {
    const std::uint32_t property = arg_u32(ctx, 0), object = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t type = callv(rdram, ctx, func_8005D1B8, {property});
    const std::uint32_t setter = callv(rdram, ctx, func_8005D1F0, {property});
    const std::uint32_t converter = callv(rdram, ctx, func_8005D19C, {type});
    set_reg(ctx, a0, value);
    call_vram(rdram, ctx, converter);
    set_reg(ctx, a0, object);
    set_reg(ctx, a1, value);
    call_vram(rdram, ctx, setter);
    set_ret(ctx, ret_u32(ctx) & 0xFFu);
}

TARVO_FUNC(func_80058A7C) {}
TARVO_FUNC(func_80058A84) {}

// ---------------------------------------------------------------------------------------
// Display bits, visibility and opacity of objects and their parts.

namespace {
namespace vis {
using namespace tarvoed::script;
constexpr std::uint32_t kDisplayBits = 0x2C, kFlagBits = 0x30, kOpacity = 0x38, kHidden = 0x8, kOwnOpacity = 0x10000;
constexpr std::uint32_t kModelParts = 0x90, kModelDisplayCopy = 0xD4, kPartEntry = 20;
std::uint32_t model_of(const std::uint8_t* rdram, std::uint32_t object) {
    return load_u32(rdram, load_u32(rdram, object + kObjInfo) + kInfoModel);
}
float clamp_opacity(float x) {
    if (x < 0.0f) return 0.0f;
    if (x > std::bit_cast<float>(0x437F0000u)) return std::bit_cast<float>(0x437F0000u);
    return x;
}
// Bit b of a display word: mode 0 clears, 1 sets, 2 toggles, others keep.
std::uint32_t apply_bit(std::uint32_t c, std::int32_t b, std::int32_t m) {
    const std::uint32_t mask = 1u << b;
    if (m == 2) m = (c & mask) == 0 ? 1 : 0;
    if (m == 1) return c | mask;
    if (m == 0) return c & ~mask;
    return c;
}
}  // namespace vis
}  // namespace

// Bit b of the display word of the record W: cleared, set or toggled by the mode.
TARVO_FUNC(func_800578FC) {
    using namespace vis;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t w = load_u32(rdram, local + kValueX);
    next = eval(rdram, ctx, owner, next, local);
    const std::int32_t b = static_cast<std::int32_t>(load_u32(rdram, local + kValueX));
    next = eval(rdram, ctx, owner, next, local);
    const std::int32_t m = static_cast<std::int32_t>(load_u32(rdram, local + kValueX));
    if (b >= 0 && b < 32 && w != 0) store_u32(rdram, w + kDisplayBits, apply_bit(load_u32(rdram, w + kDisplayBits), b, m));
    set_ret(ctx, next);
}

// The same on the object of an object value, written to it and to its model's copy.
TARVO_FUNC(func_800579B8) {
    using namespace vis;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t w = load_u32(rdram, local + kValueX);
    next = eval(rdram, ctx, owner, next, local);
    const std::int32_t b = static_cast<std::int32_t>(load_u32(rdram, local + kValueX));
    next = eval(rdram, ctx, owner, next, local);
    const std::int32_t m = static_cast<std::int32_t>(load_u32(rdram, local + kValueX));
    const std::uint32_t g = w != 0 ? callv(rdram, ctx, func_80035F00, {load_u32(rdram, w + kObjInfo)}) : 0u;
    if (b >= 0 && b < 32 && g != 0) {
        const std::uint32_t model = model_of(rdram, g);
        const std::uint32_t c = apply_bit(load_u32(rdram, model + kModelDisplayCopy), b, m);
        store_u32(rdram, g + kDisplayBits, c);
        store_u32(rdram, model + kModelDisplayCopy, c);
    }
    set_ret(ctx, next);
}

// Actions 1 (show or hide), 2 (opacity), 4 (show or hide a part) and 5 (a part's opacity).
TARVO_FUNC(func_80057378) {
    using namespace vis;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t local = frame.addr(0x18), local2 = frame.addr(0x28);
    const std::uint32_t t = action_target(rdram, ctx, owner, ops, frame.addr(0x38));
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t id = command_id(rdram, ops);
    if (t == 0 && (id == 1 || id == 2 || id == 4 || id == 5)) {
        // No target: the remaining operand is passed over.
        if (id == 4 || id == 5) next = skip(rdram, ctx, next);
        return set_ret(ctx, next);
    }
    const auto part_of = [&](std::uint32_t p) -> std::uint32_t {
        const std::uint32_t table = load_u32(rdram, model_of(rdram, t) + kModelParts);
        return table == 0 ? 0u : load_u32(rdram, table + kPartEntry * p);
    };
    switch (id) {
    case 1: {
        std::uint32_t c = load_u32(rdram, t + kDisplayBits);
        c = load_u32(rdram, local + kValueX) != 0 ? (c & ~kHidden) : (c | kHidden);
        store_u32(rdram, model_of(rdram, t) + kModelDisplayCopy, c);
        store_u32(rdram, t + kDisplayBits, c);
        break;
    }
    case 2:
        store_f32(rdram, t + kOpacity, clamp_opacity(number(rdram, local)));
        callv(rdram, ctx, func_800375D4, {t});
        break;
    case 4: {
        const std::uint32_t p = load_u32(rdram, local + kValueX) & 0xFFFFu;
        next = eval(rdram, ctx, owner, next, local2);
        const std::uint32_t part = part_of(p);
        if (part == 0) break;
        const std::uint32_t c = load_u32(rdram, t + kDisplayBits);
        if (load_u32(rdram, local2 + kValueX) != 0) {
            store_u32(rdram, part + kDisplayBits, c & ~kHidden);
        } else {
            store_u32(rdram, part + kFlagBits, load_u32(rdram, part + kFlagBits) & ~kOwnOpacity);
            store_u32(rdram, part + kDisplayBits, c | kHidden);
        }
        break;
    }
    case 5: {
        const std::uint32_t p = load_u32(rdram, local + kValueX) & 0xFFFFu;
        next = eval(rdram, ctx, owner, next, local2);
        const std::uint32_t part = part_of(p);
        if (part == 0) break;
        store_u32(rdram, part + kFlagBits, load_u32(rdram, part + kFlagBits) | kOwnOpacity);
        store_f32(rdram, part + kOpacity, clamp_opacity(number(rdram, local2)));
        break;
    }
    default: break;
    }
    set_ret(ctx, next);
}

// ---------------------------------------------------------------------------------------
// Scene settings, the command-152 flag and the global vector.

namespace {
namespace scene_cmd {
using namespace tarvoed::script;
constexpr std::uint32_t kSettings = 0x800C4550u, kCmd152Flag = 0x800C0640u, kVectorFlag = 0x800C0CC0u, kVector = 0x800C0CB4u;
constexpr std::uint32_t kAngleDivisor = 0x800C6FD8u, kScaleFactor = 0x800C6FE0u;

// Evaluates `n` operands in turn into the one local value, handing each to `take`.
template <class Take>
std::uint32_t each_operand(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t owner, std::uint32_t token, std::uint32_t value,
                           int n, Take&& take) {
    for (int i = 0; i < n; ++i) {
        token = eval(rdram, ctx, owner, token, value);
        take(i);
    }
    return token;
}
std::uint8_t low(const std::uint8_t* rdram, std::uint32_t value) { return static_cast<std::uint8_t>(load_u32(rdram, value + kValueX)); }
float as_int_float(const std::uint8_t* rdram, std::uint32_t value) { return cvt_s_w(load_s32(rdram, value + kValueX)); }
}  // namespace scene_cmd
}  // namespace

#define SCENE_HANDLER_PROLOGUE                                                      \
    using namespace scene_cmd;                                                      \
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);             \
    StackFrame frame(ctx, 0x30);                                                    \
    const std::uint32_t v = frame.addr(0x18)

// Command 152: the flag from the operand.
TARVO_FUNC(func_80057DBC) {
    SCENE_HANDLER_PROLOGUE;
    if (command_id(rdram, ops) != 152) return set_ret(ctx, ops);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, v);
    store_u8(rdram, kCmd152Flag, load_u32(rdram, v + kValueX) != 0 ? 1 : 0);
    set_ret(ctx, next);
}

// Settings byte +0x00 and the four vectors at +0x28.
TARVO_FUNC(func_80057FFC) {
    SCENE_HANDLER_PROLOGUE;
    set_ret(ctx, each_operand(rdram, ctx, owner, ops, v, 5, [&](int i) {
                if (i == 0) return store_u8(rdram, kSettings, low(rdram, v));
                const std::uint32_t e = kSettings + 0x28 + 12 * static_cast<std::uint32_t>(i - 1);
                for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, e + k, load_u32(rdram, v + k));
            }));
}

// The four 4-float entries at +0x58, each set to the four operands.
TARVO_FUNC(func_8005810C) {
    SCENE_HANDLER_PROLOGUE;
    set_ret(ctx, each_operand(rdram, ctx, owner, ops, v, 4, [&](int i) {
                const float f = as_int_float(rdram, v);
                for (std::uint32_t k = 0; k < 4; ++k) store_f32(rdram, kSettings + 0x58 + 16 * k + 4 * static_cast<std::uint32_t>(i), f);
            }));
}

// Settings bytes +0x01 and +0x02.
TARVO_FUNC(func_80058214) {
    SCENE_HANDLER_PROLOGUE;
    set_ret(ctx, each_operand(rdram, ctx, owner, ops, v, 2,
                              [&](int i) { store_u8(rdram, kSettings + 1 + static_cast<std::uint32_t>(i), low(rdram, v)); }));
}

// Settings byte +0x03 and the angle at +0x04 (degrees to radians through the game's divisor).
TARVO_FUNC(func_80058264) {
    SCENE_HANDLER_PROLOGUE;
    set_ret(ctx, each_operand(rdram, ctx, owner, ops, v, 2, [&](int i) {
                if (i == 0) return store_u8(rdram, kSettings + 3, low(rdram, v));
                const float a = as_int_float(rdram, v) * std::bit_cast<float>(0x40490FDBu);
                store_f32(rdram, kSettings + 4, static_cast<float>(static_cast<double>(a) / load_f64(rdram, kAngleDivisor)));
            }));
}

// Settings bytes +0x08, +0x0A and +0x0B.
TARVO_FUNC(func_800582DC) {
    SCENE_HANDLER_PROLOGUE;
    constexpr std::uint32_t kOffsets[3] = {0x08, 0x0A, 0x0B};
    set_ret(ctx, each_operand(rdram, ctx, owner, ops, v, 3,
                              [&](int i) { store_u8(rdram, kSettings + kOffsets[i], low(rdram, v)); }));
}

// Settings byte +0x09 and the scaled value at +0x0C.
TARVO_FUNC(func_80058348) {
    SCENE_HANDLER_PROLOGUE;
    set_ret(ctx, each_operand(rdram, ctx, owner, ops, v, 2, [&](int i) {
                if (i == 0) return store_u8(rdram, kSettings + 9, low(rdram, v));
                store_f32(rdram, kSettings + 0x0C,
                          static_cast<float>(load_f64(rdram, kScaleFactor) * static_cast<double>(as_int_float(rdram, v))));
            }));
}

// The global vector's flag and its three words.
TARVO_FUNC(func_800583B0) {
    SCENE_HANDLER_PROLOGUE;
    set_ret(ctx, each_operand(rdram, ctx, owner, ops, v, 2, [&](int i) {
                if (i == 0) return store_u8(rdram, kVectorFlag, low(rdram, v));
                for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, kVector + k, load_u32(rdram, v + k));
            }));
}

#undef SCENE_HANDLER_PROLOGUE

// ---------------------------------------------------------------------------------------
// Picture selection and the service call commands.

namespace {
namespace svc {
using namespace tarvoed::script;
constexpr std::uint32_t kTextItems = 50;
std::uint32_t text_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t value) {
    return callv(rdram, ctx, func_80045770, {value});
}
std::uint32_t record_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t handle) {
    return handle != 0 ? callv(rdram, ctx, func_80094C2C, {handle}) : 0u;
}
void copy_vec(std::uint8_t* rdram, std::uint32_t to, std::uint32_t from) {
    for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, to + k, load_u32(rdram, from + k));
}
}  // namespace svc
}  // namespace

// Command 40 selects the picture named by its text operand, its name ending changed to "bmp";
// command 41 deselects. A missing text or one shorter than three characters selects nothing and
// is left as it is.
TARVO_FUNC(func_800576C4) {
    using namespace svc;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t id = command_id(rdram, ops);
    if (id == 41) {
        call_func(func_8003F594, rdram, ctx);
        callv(rdram, ctx, func_8003C994, {0});
        return set_ret(ctx, ops);
    }
    if (id != 40) return set_ret(ctx, ops);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t t = text_of(rdram, ctx, local);
    if (t == 0 || callv(rdram, ctx, func_8000C108, {t}) < 3) return set_ret(ctx, next);
    store_u8(rdram, t + callv(rdram, ctx, func_8000C108, {t}) - 1, 'p');
    store_u8(rdram, t + callv(rdram, ctx, func_8000C108, {t}) - 2, 'm');
    store_u8(rdram, t + callv(rdram, ctx, func_8000C108, {t}) - 3, 'b');
    call_func(func_8003F5C4, rdram, ctx);
    callv(rdram, ctx, func_8003C994, {t});
    set_ret(ctx, next);
}

// Commands 120 (suspend) and 121 (resume); v0 = a1.
TARVO_FUNC(func_80057234) {
    const std::uint32_t ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t id = tarvoed::script::command_id(rdram, ops);
    if (id == 120) call_func(func_800A6244, rdram, ctx);
    else if (id == 121) call_func(func_800A627C, rdram, ctx);
    set_ret(ctx, ops);
}

// The two words of the triple setting (the third 0).
TARVO_FUNC(func_80057788) {
    using namespace svc;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t w1 = load_u32(rdram, local + kValueX);
    next = eval(rdram, ctx, owner, next, local);
    callv(rdram, ctx, func_80092A30, {w1, load_u32(rdram, local + kValueX), 0});
    set_ret(ctx, next);
}

// The vector setting: the operand vector times 0.1.
TARVO_FUNC(func_800577DC) {
    using namespace svc;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const float tenth = std::bit_cast<float>(0x3DCCCCCDu);
    for (std::uint32_t k = 0; k < 12; k += 4) store_f32(rdram, local + k, load_f32(rdram, local + k) * tenth);
    callv(rdram, ctx, func_80092A4C, {local});
    set_ret(ctx, next);
}

// The mode byte setting (values below 64) or one of the two flag bits (64 to 67).
TARVO_FUNC(func_80057844) {
    using namespace svc;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::int8_t ch = static_cast<std::int8_t>(load_u32(rdram, local + kValueX));
    if (ch < 64) {
        callv(rdram, ctx, func_800929F0, {static_cast<std::uint32_t>(static_cast<std::int32_t>(ch))});
        return set_ret(ctx, next);
    }
    std::uint32_t f = callv(rdram, ctx, func_80092A14, {});
    if (ch == 64) f &= 0xFEu;
    else if (ch == 65) f |= 1u;
    else if (ch == 66) f &= 0xFDu;
    else if (ch == 67) f |= 2u;
    callv(rdram, ctx, func_80092A08, {f});
    set_ret(ctx, next);
}

// Command 43: the blend record of a handle set from two numbers; a handle without a record
// passes over all the command's operands.
TARVO_FUNC(func_800575A8) {
    using namespace svc;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t r = record_of(rdram, ctx, load_u32(rdram, local + kValueX));
    if (r == 0) return set_ret(ctx, callv(rdram, ctx, func_80043E7C, {ops}));
    if (command_id(rdram, ops) != 43) return set_ret(ctx, next);
    next = eval(rdram, ctx, owner, next, local);
    const float g = number(rdram, local);
    next = eval(rdram, ctx, owner, next, local);
    const float h = number(rdram, local);
    frame.set_arg(rdram, 4, std::bit_cast<std::uint32_t>(h));
    callv(rdram, ctx, func_8008C148, {r, 0, 1, std::bit_cast<std::uint32_t>(g)});
    set_ret(ctx, next);
}

// Command 151: action kind of the effect service at vector A with vector B for the record of a
// handle, with a number.
TARVO_FUNC(func_80057C8C) {
    using namespace svc;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x58);
    const std::uint32_t local = frame.addr(0x18), va = frame.addr(0x28), vb = frame.addr(0x38);
    if (command_id(rdram, ops) != 151) return set_ret(ctx, ops);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t kind = load_u32(rdram, local + kValueX);
    next = eval(rdram, ctx, owner, next, local);
    copy_vec(rdram, va, local);
    next = eval(rdram, ctx, owner, next, local);
    copy_vec(rdram, vb, local);
    next = eval(rdram, ctx, owner, next, local);
    const std::uint32_t r = record_of(rdram, ctx, load_u32(rdram, local + kValueX));
    next = eval(rdram, ctx, owner, next, local);
    frame.set_arg(rdram, 4, std::bit_cast<std::uint32_t>(number(rdram, local)));
    callv(rdram, ctx, func_800B7C0C, {kind, va, vb, r});
    set_ret(ctx, next);
}

// Commands 153 to 155 on text item i: its text, position and value; one property; one character.
TARVO_FUNC(func_80057E10) {
    using namespace svc;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t local = frame.addr(0x18), vec = frame.addr(0x28);
    const std::uint32_t id = command_id(rdram, ops);
    if (id < 153 || id > 155) return set_ret(ctx, ops);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t i = load_u32(rdram, local + kValueX);
    if (id == 153) {
        next = eval(rdram, ctx, owner, next, local);
        copy_vec(rdram, vec, local);
        next = eval(rdram, ctx, owner, next, local);
        const std::uint32_t t = text_of(rdram, ctx, local);
        next = eval(rdram, ctx, owner, next, local);
        callv(rdram, ctx, func_800BAE34, {i, vec, t, std::bit_cast<std::uint32_t>(number(rdram, local))});
    } else if (id == 154) {
        next = eval(rdram, ctx, owner, next, local);
        const std::uint32_t p = load_u32(rdram, local + kValueX);
        next = eval(rdram, ctx, owner, next, local);
        callv(rdram, ctx, func_800BAEC8, {i, p, std::bit_cast<std::uint32_t>(number(rdram, local))});
    } else {
        next = eval(rdram, ctx, owner, next, local);
        const std::uint32_t k = load_u32(rdram, local + kValueX);
        next = eval(rdram, ctx, owner, next, local);
        callv(rdram, ctx, func_800BB0BC, {i, k, load_u32(rdram, local + kValueX)});
    }
    set_ret(ctx, next);
}

// Command 19 (restart) and the other clip requests: the target's clip k, and the body's
// definition taken from the clip when it differs; a refused request sets the action status 2.
TARVO_FUNC(func_80057290) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t t = action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t k = load_u32(rdram, local + kValueX);
    const bool restart = command_id(rdram, ops) == 19;
    if ((callv(rdram, ctx, func_800380E0, {t, k, restart ? 1u : 0u, 0}) & 0xFFu) == 0) {
        callv(rdram, ctx, func_80043D9C, {2});
        return set_ret(ctx, next);
    }
    const std::uint32_t handle = load_u32(rdram, load_u32(rdram, t + kObjInfo) + kInfoBody);
    const std::uint32_t b = handle != 0 ? callv(rdram, ctx, func_80031C94, {handle}) : 0u;
    if (b != 0) {
        const std::uint32_t e = callv(rdram, ctx, func_8002C78C, {k});
        if (e != load_u32(rdram, b + 0x04)) callv(rdram, ctx, func_80068114, {b, e});
    }
    set_ret(ctx, next);
}
