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
