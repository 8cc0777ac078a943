// Translated game functions, file 20 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

#include "game_calls.hpp"
#include "game_interp.hpp"

using namespace tarvoed::interp;

// ---------------------------------------------------------------------------------------
// Getters of the script value types: (a0 variable, a1 argument, a2 value) -> value, v0.

namespace {
// A getter that stores `word` with `kind` and answers `ok`.
void got(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t word, std::uint32_t kind, bool ok = true) {
    put_value(rdram, arg_u32(ctx, 2), word, kind);
    set_ret(ctx, ok ? 1u : 0u);
}
std::uint32_t var_word(const std::uint8_t* rdram, const cpu_context* ctx) { return load_u32(rdram, arg_u32(ctx, 0)); }
}  // namespace

// An object reference: the object of a record whose first word is 2.
TARVO_FUNC(func_80042F24) {
    const std::uint32_t p = var_word(rdram, ctx);
    const std::uint32_t object = (p != 0 && load_u32(rdram, p) == 2) ? load_u32(rdram, p + 4) : 0u;
    got(rdram, ctx, object, kKindObject, p != 0);
}

TARVO_FUNC(func_80042F58) {
    const std::uint32_t var = arg_u32(ctx, 0), value = arg_u32(ctx, 2);
    store_u32(rdram, value + kValY, load_u32(rdram, var + 4));
    store_u32(rdram, value + kValZ, load_u32(rdram, var + 8));
    got(rdram, ctx, load_u32(rdram, var), kKindVector);
}

TARVO_FUNC(func_80042F80) { got(rdram, ctx, var_word(rdram, ctx), 43); }
TARVO_FUNC(func_80042F98) { got(rdram, ctx, var_word(rdram, ctx), 44); }
TARVO_FUNC(func_80042FB0) { got(rdram, ctx, var_word(rdram, ctx), 10); }
TARVO_FUNC(func_80042FC8) {
    const std::uint32_t w = var_word(rdram, ctx);
    got(rdram, ctx, w, 24, w != 0);
}
TARVO_FUNC(func_80042FE0) {
    const std::uint32_t w = var_word(rdram, ctx);
    got(rdram, ctx, w, 34, w != 0);
}
TARVO_FUNC(func_80042FF8) {
    const std::uint32_t w = var_word(rdram, ctx);
    got(rdram, ctx, w, 36, w != 0xFFFFFFFFu);
}
// The variable's own address.
TARVO_FUNC(func_80043014) { got(rdram, ctx, arg_u32(ctx, 0), kKindAddress); }
TARVO_FUNC(func_80043028) {
    got(rdram, ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, arg_u32(ctx, 0)))), kKindInt);
}
TARVO_FUNC(func_80043040) {
    got(rdram, ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, arg_u32(ctx, 0)))), kKindInt);
}
TARVO_FUNC(func_80043058) { got(rdram, ctx, load_u8(rdram, arg_u32(ctx, 0)), kKindInt); }
TARVO_FUNC(func_80043070) {
    got(rdram, ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, arg_u32(ctx, 0)))), kKindInt);
}
TARVO_FUNC(func_80043088) { got(rdram, ctx, load_u16(rdram, arg_u32(ctx, 0)), kKindInt); }
TARVO_FUNC(func_800430A0) { got(rdram, ctx, var_word(rdram, ctx), kKindInt); }
TARVO_FUNC(func_800430B8) { got(rdram, ctx, var_word(rdram, ctx), kKindInt); }

// A handle word: v0 = 1 when the handle test answers 0 (the word is 0 or the fill value).
TARVO_FUNC(func_800430D0) {
    const std::uint32_t var = arg_u32(ctx, 0), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t w = load_u32(rdram, var);
    put_value(rdram, value, w, kKindHandle);
    const std::uint32_t valid = callv(rdram, ctx, func_80094C10, {w});
    set_ret(ctx, valid == 0 ? 1u : 0u);
}

// ---------------------------------------------------------------------------------------
// Access to one variable or one array element through the value-type table. Getters and
// setters are console functions reached by their address: (variable, argument, value).

namespace {
std::uint32_t through(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t fn, std::uint32_t var, std::uint32_t arg,
                      std::uint32_t value) {
    set_reg(ctx, a0, var);
    set_reg(ctx, a1, arg);
    set_reg(ctx, a2, value);
    call_vram(rdram, ctx, fn);
    return ret_u32(ctx) & 0xFFu;
}
// The address of element `index` of an array value.
std::uint32_t element(const std::uint8_t* rdram, std::uint32_t array, std::uint32_t index) {
    const std::uint32_t stride = load_u32(rdram, array + kArrayElemType) == kTypeVector ? 12u : 4u;
    return array + kArrayElems + (index & 0xFFu) * stride;
}
// The entry of variable `index` in the handle's layout, and the variable's address.
struct VarRef {
    std::uint32_t address, type;
};
VarRef variable(const std::uint8_t* rdram, std::uint32_t handle, std::uint32_t index) {
    const std::uint32_t block = load_u32(rdram, handle + kHandleBlock);
    const std::uint32_t layout = block_layout(rdram, block);
    const std::uint32_t e = load_u32(rdram, layout + kLayoutEntries) + kEntrySize * (index & 0xFFu);
    return {load_u32(rdram, block + kBlockCurrent) + load_u32(rdram, e + kEntryOffset),
            load_u32(rdram, e + kEntryType)};
}
}  // namespace

TARVO_FUNC(func_800430FC) {
    const std::uint32_t array = arg_u32(ctx, 0), index = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t getter = callv(rdram, ctx, func_8004A560, {load_u32(rdram, array + kArrayElemType)});
    set_ret(ctx, through(rdram, ctx, getter, element(rdram, array, index), 0, value));
}

TARVO_FUNC(func_8004317C) {
    const std::uint32_t var = arg_u32(ctx, 0), arg = arg_u32(ctx, 1), type = arg_u32(ctx, 2), value = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t getter = callv(rdram, ctx, func_8004A560, {type});
    set_ret(ctx, through(rdram, ctx, getter, var, arg & 0xFFu, value));
}

TARVO_FUNC(func_800431D0) {
    const std::uint32_t index = arg_u32(ctx, 0), arg = arg_u32(ctx, 1), handle = arg_u32(ctx, 2),
                        value = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x18);
    const VarRef v = variable(rdram, handle, index);
    set_ret(ctx, callv(rdram, ctx, func_8004317C, {v.address, arg & 0xFFu, v.type, value}) & 0xFFu);
}

// ---------------------------------------------------------------------------------------
// Setters: (a0 variable, a1 argument, a2 value) -> v0.

namespace {
std::uint32_t value_word(const std::uint8_t* rdram, const cpu_context* ctx) {
    return load_u32(rdram, arg_u32(ctx, 2) + kValWord);
}
// Stores the value word (of width `bytes`) after the float-to-integer conversion.
void set_integer(std::uint8_t* rdram, cpu_context* ctx, int bytes) {
    const std::uint32_t var = arg_u32(ctx, 0), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_80045B50, {value});
    const std::uint32_t w = load_u32(rdram, value + kValWord);
    if (bytes == 1) store_u8(rdram, var, static_cast<std::uint8_t>(w));
    else if (bytes == 2) store_u16(rdram, var, static_cast<std::uint16_t>(w));
    else store_u32(rdram, var, w);
    set_ret(ctx, 1);
}
void set_word(std::uint8_t* rdram, cpu_context* ctx, bool answer_nonzero) {
    const std::uint32_t w = value_word(rdram, ctx);
    store_u32(rdram, arg_u32(ctx, 0), w);
    set_ret(ctx, answer_nonzero ? (w != 0 ? 1u : 0u) : 1u);
}
}  // namespace

TARVO_FUNC(func_8004321C) {
    const std::uint32_t var = arg_u32(ctx, 0), value = arg_u32(ctx, 2);
    const std::uint32_t w = load_u32(rdram, value + kValWord);
    const float f = load_u32(rdram, value + kValKind) == kKindFloat ? std::bit_cast<float>(w)
                                                                       : cvt_s_w(static_cast<std::int32_t>(w));
    store_f32(rdram, var, f);
    set_ret(ctx, 1);
}

// An object reference: the scene node of the referenced object's properties record.
TARVO_FUNC(func_8004324C) {
    const std::uint32_t var = arg_u32(ctx, 0), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t p = load_u32(rdram, value + kValWord);
    const std::uint32_t node = p != 0 ? callv(rdram, ctx, func_80035F00, {load_u32(rdram, p + 4)}) : 0u;
    store_u32(rdram, var, node);
    set_ret(ctx, 1);
}

TARVO_FUNC(func_80043290) { set_word(rdram, ctx, false); }
TARVO_FUNC(func_800432A0) { set_word(rdram, ctx, true); }
TARVO_FUNC(func_800432B0) {
    const std::uint32_t var = arg_u32(ctx, 0), value = arg_u32(ctx, 2);
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, var + i, load_u32(rdram, value + i));
    set_ret(ctx, 1);
}
TARVO_FUNC(func_800432D0) { set_word(rdram, ctx, false); }
TARVO_FUNC(func_800432E0) { set_word(rdram, ctx, false); }
TARVO_FUNC(func_800432F0) { set_word(rdram, ctx, false); }
TARVO_FUNC(func_80043300) { set_word(rdram, ctx, false); }

// A bounded list: byte 0 length, byte 1 capacity, words from +4; the value word addresses the
// source list. No more items than the capacity are taken.
TARVO_FUNC(func_80043310) {
    const std::uint32_t var = arg_u32(ctx, 0), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t source = load_u32(rdram, value + kValWord);
    const std::uint32_t capacity = load_u8(rdram, var + 1), length = load_u8(rdram, source);
    const std::uint32_t n = capacity < length ? capacity : length;
    store_u8(rdram, var, static_cast<std::uint8_t>(n));
    callv(rdram, ctx, func_8000C12C, {var + 4, source + 4, n * 4});
    set_ret(ctx, 1);
}

TARVO_FUNC(func_80043354) { set_integer(rdram, ctx, 1); }
TARVO_FUNC(func_80043394) { set_integer(rdram, ctx, 1); }
TARVO_FUNC(func_800433D4) { set_integer(rdram, ctx, 1); }
TARVO_FUNC(func_80043414) { set_integer(rdram, ctx, 2); }
TARVO_FUNC(func_80043454) { set_integer(rdram, ctx, 2); }
TARVO_FUNC(func_80043494) { set_integer(rdram, ctx, 4); }
TARVO_FUNC(func_800434D4) { set_integer(rdram, ctx, 4); }
TARVO_FUNC(func_80043514) { set_word(rdram, ctx, true); }

TARVO_FUNC(func_80043524) {
    const std::uint32_t array = arg_u32(ctx, 0), index = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t setter = callv(rdram, ctx, func_8004A57C, {load_u32(rdram, array + kArrayElemType)});
    set_ret(ctx, through(rdram, ctx, setter, element(rdram, array, index), 0, value));
}

TARVO_FUNC(func_800435A4) {
    const std::uint32_t index = arg_u32(ctx, 0), arg = arg_u32(ctx, 1), handle = arg_u32(ctx, 2),
                        value = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x20);
    const VarRef v = variable(rdram, handle, index);
    const std::uint32_t setter = callv(rdram, ctx, func_8004A57C, {v.type});
    set_ret(ctx, through(rdram, ctx, setter, v.address, arg & 0xFFu, value));
}

// ---------------------------------------------------------------------------------------
// Expression nodes (the rest follow in the next file). Every node handler takes (a0 context,
// a1 node, a2 value) and answers the node after what it evaluated.

namespace {
// A literal node: the node's word with the handler's kind; v1 = the kind as the evaluator leaves it.
void literal(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind) {
    const std::uint32_t node = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    put_value(rdram, value, load_u32(rdram, node + kNodeWord), kind);
    set_reg(ctx, v1, kind);
    set_ret(ctx, node + kNodeSize);
}
}  // namespace

TARVO_FUNC(func_8004380C) { literal(rdram, ctx, 39); }
TARVO_FUNC(func_80043824) { literal(rdram, ctx, 40); }

// A property of the running context through the game's property reader; no value is error 10.
TARVO_FUNC(func_8004383C) {
    const std::uint32_t context = arg_u32(ctx, 0), node = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t ok = callv(rdram, ctx, func_80058B04, {load_u32(rdram, node + kNodeWord), context, value});
    if ((ok & 0xFFu) == 0) callv(rdram, ctx, func_80044600, {kErrNoValue, 0});
    set_ret(ctx, node + kNodeSize);
}

// A variable of the running object, by the index in the node's byte 3.
TARVO_FUNC(func_80043888) {
    const std::uint32_t context = arg_u32(ctx, 0), node = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800431D0,
          {load_u8(rdram, node + kNodeVar), 0, context_handle(rdram, context), value});
    set_ret(ctx, node + kNodeSize);
}

TARVO_FUNC(func_800438C8) { literal(rdram, ctx, 6); }
TARVO_FUNC(func_800438E0) { literal(rdram, ctx, 25); }
TARVO_FUNC(func_800438F8) { literal(rdram, ctx, 30); }
TARVO_FUNC(func_80043910) { literal(rdram, ctx, 29); }
TARVO_FUNC(func_80043928) { literal(rdram, ctx, 11); }

// ---------------------------------------------------------------------------------------
// A sub-script call. The node's word is a call record: +0 the address of the word that holds
// the callee's first node, +4 the address of the word that holds its current node.
TARVO_FUNC(func_80043640) {
    const std::uint32_t context = arg_u32(ctx, 0), node = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t call = load_u32(rdram, node + kNodeWord);
    const std::uint32_t first_cell = load_u32(rdram, call + 0), current_cell = load_u32(rdram, call + 4);
    auto restart = [&] { store_u32(rdram, current_cell, load_u32(rdram, first_cell)); };
    const std::uint32_t saved = load_u32(rdram, kCallNode);
    const std::uint32_t level = load_u8(rdram, kCallLevel);
    store_u32(rdram, kCallNode, node);
    store_u8(rdram, kCallLevel, static_cast<std::uint8_t>(level + 1));
    // Not waiting inside this call: the callee starts from its first node.
    if (callv(rdram, ctx, func_80058790, {load_u32(rdram, kRunRecord), load_u8(rdram, kCaseIndex)}) != 0 ||
        callv(rdram, ctx, func_80058974, {load_u32(rdram, kRunRecord)}) != node)
        restart();
    callv(rdram, ctx, func_80044208, {context, load_u32(rdram, current_cell), value});
    store_u8(rdram, kCallLevel, static_cast<std::uint8_t>(load_u8(rdram, kCallLevel) - 1));
    const std::uint32_t st = load_u32(rdram, value + kValWord);
    if (st & kStNext) {
        restart();
        store_u32(rdram, kCallNode, saved);
        put_value(rdram, value, 0, kKindStatus);
        return set_ret(ctx, node + kNodeSize);
    }
    if (st & kStRestart) {
        restart();
        store_u32(rdram, kCallNode, saved);
        return set_ret(ctx, node + kNodeSize);
    }
    // The call runs again at the next tick; a wait inside it is kept at the callee's node and
    // held again at this call. Only then is the innermost call restored: a wait at a node that
    // cannot resume (kind 39) leaves this call as the innermost one.
    const std::uint32_t rec = load_u32(rdram, kRunRecord);
    if (callv(rdram, ctx, func_80058790, {rec, load_u8(rdram, kCaseIndex)}) == 0) {
        const std::uint32_t w = callv(rdram, ctx, func_80058974, {load_u32(rdram, kRunRecord)});
        if (node_kind(rdram, w) != kKindNoResume) {
            store_u32(rdram, current_cell, w);
            callv(rdram, ctx, func_8005888C, {load_u32(rdram, kRunRecord)});
            callv(rdram, ctx, func_80058860,
                  {load_u32(rdram, kRunRecord), load_u8(rdram, kCaseIndex), load_u32(rdram, kCallNode)});
            store_u32(rdram, kCallNode, saved);
        }
    }
    set_ret(ctx, node);
}
