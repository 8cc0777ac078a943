// Translated game functions, file 21 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

#include "game_calls.hpp"
#include "game_interp.hpp"

using namespace tarvoed::interp;
using tarvoed::calls::callv;

// ---------------------------------------------------------------------------------------
// Expression nodes: (a0 context, a1 node, a2 value) -> the node after what was evaluated.

namespace {
void literal(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind) {
    const std::uint32_t node = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    put_value(rdram, value, load_u32(rdram, node + kNodeWord), kind);
    set_reg(ctx, v1, kind);
    set_ret(ctx, node + kNodeSize);
}
// A status value with no flags or with `word`; `next` is the node answered.
void status(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t word, std::uint32_t next) {
    put_value(rdram, arg_u32(ctx, 2), word, kKindStatus);
    set_reg(ctx, v1, kKindStatus);
    set_ret(ctx, next);
}
// Calls a node function of a table: (context, the node's operands, a2), answering its next node.
std::uint32_t call_node_function(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t fn, std::uint32_t context,
                                 std::uint32_t operands, std::uint32_t a2_value) {
    set_reg(ctx, a0, context);
    set_reg(ctx, a1, operands);
    set_reg(ctx, a2, a2_value);
    call_vram(rdram, ctx, fn);
    return ret_u32(ctx);
}
// The node function of table entry `lookup`(node word), called for the node's operands.
void table_call(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc lookup) {
    const std::uint32_t context = arg_u32(ctx, 0), node = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t fn = callv(rdram, ctx, lookup, {load_u32(rdram, node + kNodeWord)});
    set_ret(ctx, call_node_function(rdram, ctx, fn, context, node + kNodeSize, value));
}
}  // namespace

TARVO_FUNC(func_80043940) { literal(rdram, ctx, 24); }
TARVO_FUNC(func_80043958) { literal(rdram, ctx, kKindFloat); }

// Three operands, each taken as a float (integers converted), into one vector value.
TARVO_FUNC(func_80043970) {
    const std::uint32_t context = arg_u32(ctx, 0), node = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    std::uint32_t next = node + kNodeSize;
    std::uint32_t xyz[3];
    for (std::uint32_t& c : xyz) {
        next = callv(rdram, ctx, func_80044120, {context, next, value});
        const std::uint32_t w = load_u32(rdram, value + kValWord);
        c = load_u32(rdram, value + kValKind) == kKindFloat
                ? w
                : std::bit_cast<std::uint32_t>(cvt_s_w(static_cast<std::int32_t>(w)));
    }
    store_u32(rdram, value + kValWord, xyz[0]);
    store_u32(rdram, value + kValY, xyz[1]);
    store_u32(rdram, value + kValZ, xyz[2]);
    store_u32(rdram, value + kValKind, kKindVector);
    set_reg(ctx, v1, kKindVector);
    set_ret(ctx, next);
}

// A vector literal: the node's word addresses its three words.
TARVO_FUNC(func_80043A50) {
    const std::uint32_t node = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    const std::uint32_t p = load_u32(rdram, node + kNodeWord);
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, value + i, load_u32(rdram, p + i));
    store_u32(rdram, value + kValKind, kKindVector);
    set_reg(ctx, v1, kKindVector);
    set_ret(ctx, node + kNodeSize);
}

TARVO_FUNC(func_80043A84) { literal(rdram, ctx, 10); }
TARVO_FUNC(func_80043A9C) { literal(rdram, ctx, 22); }
TARVO_FUNC(func_80043AB4) { literal(rdram, ctx, 23); }
TARVO_FUNC(func_80043ACC) {
    const std::uint32_t node = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    put_value(rdram, value, load_u16(rdram, node + kNodeHalf), kKindHalf);
    set_reg(ctx, v1, kKindHalf);
    set_ret(ctx, node + kNodeSize);
}
TARVO_FUNC(func_80043AE4) { literal(rdram, ctx, 9); }
TARVO_FUNC(func_80043AFC) { literal(rdram, ctx, 28); }
TARVO_FUNC(func_80043B14) { literal(rdram, ctx, 33); }
TARVO_FUNC(func_80043B2C) { literal(rdram, ctx, 32); }
// Status 0x10 without moving on: the same node is answered.
TARVO_FUNC(func_80043B44) { status(rdram, ctx, kStNext, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80043B5C) { status(rdram, ctx, 0, arg_u32(ctx, 1) + kNodeSize); }
TARVO_FUNC(func_80043B70) { status(rdram, ctx, 0, arg_u32(ctx, 1) + kNodeSize); }
TARVO_FUNC(func_80043B84) { literal(rdram, ctx, 34); }
TARVO_FUNC(func_80043B9C) { literal(rdram, ctx, 36); }
TARVO_FUNC(func_80043BB4) { literal(rdram, ctx, 37); }
TARVO_FUNC(func_80043BCC) { literal(rdram, ctx, 38); }
TARVO_FUNC(func_80043BE4) { literal(rdram, ctx, 42); }
TARVO_FUNC(func_80043BFC) { literal(rdram, ctx, 43); }
TARVO_FUNC(func_80043C14) { literal(rdram, ctx, 44); }
TARVO_FUNC(func_80043C2C) { set_ret(ctx, arg_u32(ctx, 1) + kNodeSize); }

TARVO_FUNC(func_80043C34) { table_call(rdram, ctx, func_8004A4F0); }

// A condition: the function writes a truth word into a local; the value is 1 or 0.
TARVO_FUNC(func_80043C88) {
    const std::uint32_t context = arg_u32(ctx, 0), node = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t truth = frame.addr(0x18);
    const std::uint32_t fn = callv(rdram, ctx, func_8004A4A4, {load_u32(rdram, node + kNodeWord)});
    store_u32(rdram, truth, 0);
    const std::uint32_t next = call_node_function(rdram, ctx, fn, context, node + kNodeSize, truth);
    put_value(rdram, value, load_u32(rdram, truth) != 0 ? 1u : 0u, kKindInt);
    set_reg(ctx, v1, kKindInt);
    set_ret(ctx, next);
}

TARVO_FUNC(func_80043CF4) { table_call(rdram, ctx, func_8004A4D4); }
TARVO_FUNC(func_80043D48) { table_call(rdram, ctx, func_8004A510); }

// The stop flags. Setting them also answers the byte (the command handlers' own description).
TARVO_FUNC(func_80043D9C) {
    const std::uint32_t flags = arg_u32(ctx, 0) & 0xFFu;
    store_u8(rdram, kStopFlags, static_cast<std::uint8_t>(flags));
    set_ret(ctx, flags);
}
TARVO_FUNC(func_80043DA8) { set_ret(ctx, load_u8(rdram, kStopFlags)); }

// An action: the flags it raises, without bit 0x04, become the statement's status. The action
// handlers' own description reads a2 (the value, not written), so it is passed as well.
TARVO_FUNC(func_80043DB4) {
    const std::uint32_t context = arg_u32(ctx, 0), node = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_80043D9C, {0});
    const std::uint32_t fn = callv(rdram, ctx, func_8004A544, {load_u32(rdram, node + kNodeWord)});
    const std::uint32_t next = call_node_function(rdram, ctx, fn, context, node + kNodeSize, value);
    const std::uint32_t flags = callv(rdram, ctx, func_80043DA8, {}) & 0xFBu;
    put_value(rdram, value, flags, kKindStatus);
    set_reg(ctx, v1, kKindStatus);
    set_ret(ctx, next);
}

// Evaluates one node through the handler of its kind; a0..a3 go on unchanged and the handler's
// v0 and v1 are the evaluator's.
TARVO_FUNC(func_80044120) {
    const std::uint32_t node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    call_vram(rdram, ctx, load_u32(rdram, kNodeHandlers + 4 * node_kind(rdram, node)));
}
