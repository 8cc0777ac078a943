// Translated game functions, file 21 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

#include "game_calls.hpp"
#include "game_interp.hpp"
#include "game_memory.hpp"
#include "game_modes.hpp"

using namespace tarvoed::interp;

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

// An action: the flags it raises, without bit 0x04, become the statement's status. The flags
// are cleared before the action is looked up. The action handlers' own description reads a2
// (the value, not written), so it is passed as well.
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

// ---------------------------------------------------------------------------------------
// The statement runner: blocks of statements at one depth, the pending status, case runs,
// resuming, waiting statements, sub-script bookkeeping and the script error report.

// The first node after a0 that is shallower than a0, or the first end node met before it: the
// rest of a0's operand list is passed over.
TARVO_FUNC(func_80043E30) {
    const std::uint32_t start = arg_u32(ctx, 0);
    const std::uint32_t d = node_depth(rdram, start);
    std::uint32_t n = start + kNodeSize;
    while (node_depth(rdram, n) >= d && node_kind(rdram, n) != kKindEnd) n += kNodeSize;
    set_ret(ctx, n);
}

// From a0 on, the first node not deeper than the node before a0 (or an end node). a0 itself
// is tested too, so an end node at a0 is answered as it stands.
TARVO_FUNC(func_80043E7C) {
    const std::uint32_t start = arg_u32(ctx, 0);
    const std::uint32_t p = node_depth(rdram, start - kNodeSize);
    std::uint32_t n = start;
    while (node_depth(rdram, n) > p && node_kind(rdram, n) != kKindEnd) n += kNodeSize;
    set_ret(ctx, n);
}

// The first node after a0 that is not deeper than a0, or the first end node among the deeper
// ones: the expression at a0 is passed over without being evaluated.
TARVO_FUNC(func_80043EC4) {
    const std::uint32_t start = arg_u32(ctx, 0);
    const std::uint32_t d = node_depth(rdram, start);
    std::uint32_t n = start + kNodeSize;
    while (node_depth(rdram, n) > d && node_kind(rdram, n) != kKindEnd) n += kNodeSize;
    set_ret(ctx, n);
}

// The test function of wait entry a1, called with the context; its low byte.
TARVO_FUNC(func_80043F10) {
    const std::uint32_t context = arg_u32(ctx, 0), index = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    set_reg(ctx, a0, context);
    call_vram(rdram, ctx, load_u32(rdram, kWaitTable + 16 * index + 4));
    set_ret(ctx, ret_u32(ctx) & 0xFFu);
}

// The start function of wait entry a2 for the operands at a1, then the test as the status.
TARVO_FUNC(func_80043F44) {
    const std::uint32_t context = arg_u32(ctx, 0), node = arg_u32(ctx, 1), index = arg_u32(ctx, 2),
                        value = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x20);
    set_reg(ctx, a0, context);
    set_reg(ctx, a1, node);
    call_vram(rdram, ctx, load_u32(rdram, kWaitTable + 16 * index + 0));
    const std::uint32_t next = ret_u32(ctx);
    const std::uint32_t test = callv(rdram, ctx, func_80043F10, {context, index});
    put_value(rdram, value, test, kKindStatus);
    set_ret(ctx, next);
}

// A waiting statement. On its second run its block is skipped by the length cached in the
// node's halfword +4: nodes from this one to the first after the block (never 0, so a stored
// length always counts as cached).
TARVO_FUNC(func_80043FC0) {
    const std::uint32_t context = arg_u32(ctx, 0), node = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t position = load_u8(rdram, kCallLevel) != 0 ? load_u32(rdram, kCallNode) : node;
    if (callv(rdram, ctx, func_800587C0, {load_u32(rdram, kRunRecord), load_u8(rdram, kCaseIndex), position}) != 0) {
        callv(rdram, ctx, func_800588BC, {load_u32(rdram, kRunRecord), load_u8(rdram, kCaseIndex)});
        if (callv(rdram, ctx, func_800587FC, {load_u32(rdram, kRunRecord)}) != 0) {
            callv(rdram, ctx, func_80044600, {kErrWaitBusy, 0});
            put_value(rdram, value, 0, kKindStatus);
            return set_ret(ctx, 0);
        }
        callv(rdram, ctx, func_80058860, {load_u32(rdram, kRunRecord), load_u8(rdram, kCaseIndex), position});
        store_u8(rdram, kProgress, 1);
        return set_ret(ctx, callv(rdram, ctx, func_80043F44,
                                  {context, node + kNodeSize, load_u32(rdram, node + kNodeWord), value}));
    }
    std::uint32_t length = load_u16(rdram, node + kNodeLength);
    if (length == 0) {
        const std::uint32_t end = callv(rdram, ctx, func_80043E7C, {node + kNodeSize});
        length = (end - node) / kNodeSize;
        store_u16(rdram, node + kNodeLength, static_cast<std::uint16_t>(length));
    }
    const std::uint32_t test = callv(rdram, ctx, func_80043F10, {context, load_u32(rdram, node + kNodeWord)});
    put_value(rdram, value, test, kKindStatus);
    store_u8(rdram, kProgress, 1);
    set_ret(ctx, node + length * kNodeSize);
}

TARVO_FUNC(func_80044150) {
    set_ret(ctx, node_depth(rdram, arg_u32(ctx, 0)) == (arg_u32(ctx, 1) & 0xFFu) ? 1u : 0u);
}

// Merges the pending status raised by game functions into a statement's status, once. The
// depth of the next node is compared with the module's own depth test.
TARVO_FUNC(func_80044164) {
    const std::uint32_t value = arg_u32(ctx, 0), next = arg_u32(ctx, 1), depth = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    std::uint32_t s = load_u32(rdram, value + kValWord);
    const std::uint32_t pending = load_u8(rdram, kPending);
    if (pending & kStTaken) return set_ret(ctx, s);
    if (load_u8(rdram, kArmed) != 0) {
        store_u8(rdram, kArmed, 0);
        return set_ret(ctx, s);
    }
    const bool keep = (s & kStKeep) && callv(rdram, ctx, func_80044150, {next, depth}) != 0;
    if (!keep) s = (s & 0x1Cu) | load_u8(rdram, kPending);
    store_u8(rdram, kPending, kStTaken);
    store_u8(rdram, kArmed, 1);
    set_ret(ctx, s & 0xFFu);
}

// Runs the statements of one block; the status value gets the flags it stopped with.
TARVO_FUNC(func_80044208) {
    const std::uint32_t context = arg_u32(ctx, 0), status = arg_u32(ctx, 2);
    std::uint32_t node = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    std::uint32_t next = 0, flags = 0;
    for (;;) {
        const std::uint32_t d = node_depth(rdram, node);
        next = callv(rdram, ctx, func_80044120, {context, node, status});
        flags = callv(rdram, ctx, func_80044164, {status, next, d});
        if (flags & (kStRestart | kStNext)) break;
        if (flags & kStKeep) callv(rdram, ctx, func_8005888C, {load_u32(rdram, kRunRecord)});
        if (flags & kStStop) {
            callv(rdram, ctx, func_800588BC, {load_u32(rdram, kRunRecord), load_u8(rdram, kCaseIndex)});
            break;
        }
        if (node_kind(rdram, next) == kKindEnd) {
            flags = kStNext;
            break;
        }
        if (flags & kStLeave) break;
        if (load_u8(rdram, kResuming) != 0) store_u32(rdram, load_u32(rdram, kRunRecord) + kRunResume, next);
        node = next;
    }
    put_value(rdram, status, flags, kKindStatus);
    set_reg(ctx, v1, kKindStatus);
    set_ret(ctx, next);
}

// Runs the cases of the current case table from the first; 1 when one stopped with 0x01.
TARVO_FUNC(func_8004430C) {
    const std::uint32_t context = arg_u32(ctx, 0), rec = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t status = frame.addr(0x20);
    store_u32(rdram, kRunRecord, rec);
    for (;;) {
        store_u8(rdram, kResuming, 0);
        const std::uint32_t table = load_u32(rdram, rec + kRunCases);
        const std::int32_t last = static_cast<std::int32_t>(load_s8(rdram, table + kCasesCount)) - 1;
        if (last < 0) return set_ret(ctx, 0);
        bool restart = false;
        for (std::int32_t i = 0; !restart; ++i) {
            const std::uint32_t index = static_cast<std::uint32_t>(i + 1);
            store_u8(rdram, kCaseIndex, static_cast<std::uint8_t>(index));
            const std::uint32_t start =
                callv(rdram, ctx, func_80058790, {rec, index}) == 0
                    ? callv(rdram, ctx, func_80058974, {rec})
                    : load_u32(rdram, load_u32(rdram, table + kCasesFirst) + 4 * static_cast<std::uint32_t>(i));
            callv(rdram, ctx, func_80044208, {context, start, status});
            const std::uint32_t st = load_u32(rdram, status + kValWord);
            if (st & kStStop) return set_ret(ctx, 1);
            if (st & kStRestart) {
                store_u8(rdram, kProgress, 0);
                restart = true;
            } else if (!(st & kStNext) || i + 1 > last) {
                return set_ret(ctx, 0);
            }
        }
    }
}

// Resumes the current record from its stored position; answers the status byte.
TARVO_FUNC(func_8004442C) {
    const std::uint32_t context = arg_u32(ctx, 0), rec = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t status = frame.addr(0x18);
    store_u32(rdram, kRunRecord, rec);
    store_u8(rdram, kResuming, 1);
    const std::uint32_t resume = load_u32(rdram, rec + kRunResume);
    if (resume == 0) return set_ret(ctx, kStNext);
    store_u8(rdram, kCaseIndex, 0);
    std::uint32_t start = resume;
    if (callv(rdram, ctx, func_80058790, {rec, 0}) == 0) start = callv(rdram, ctx, func_80058974, {rec});
    if (node_kind(rdram, start) == kKindEnd)
        start = load_u32(rdram, load_u32(rdram, load_u32(rdram, rec + kRunCases) + kCasesResume));
    const std::uint32_t stop = callv(rdram, ctx, func_80044208, {context, start, status});
    const std::uint32_t st = load_u32(rdram, status + kValWord);
    if (!(st & (kStLeave | kStRestart))) store_u32(rdram, rec + kRunResume, stop);
    set_ret(ctx, st & 0xFFu);
}

// A wait at the top level (case 0) becomes the resume position and is released.
TARVO_FUNC(func_800444F4) {
    const std::uint32_t rec = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (callv(rdram, ctx, func_80058790, {rec, 0}) != 0) return;
    store_u32(rdram, rec + kRunResume, callv(rdram, ctx, func_80058974, {rec}));
    callv(rdram, ctx, func_80058904, {rec});
}

// One tick of an object; 1 when any waiting statement ran.
TARVO_FUNC(func_8004453C) {
    const std::uint32_t context = arg_u32(ctx, 0), rec = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    std::uint32_t ran = 0, s = 0;
    do {
        store_u8(rdram, kProgress, 0);
        s = callv(rdram, ctx, func_8004430C, {context, rec});
        if (!(s & kStRestart)) {
            if ((s & kStStop) || load_u8(rdram, kProgress) != 0) callv(rdram, ctx, func_800444F4, {rec});
            else s = callv(rdram, ctx, func_8004442C, {context, rec});
        }
        ran |= load_u8(rdram, kProgress);
    } while ((s & (kStStop | kStRestart)) == kStRestart);
    set_ret(ctx, ran & 0xFFu);
}

// A script error: the game's error report with threshold 66, which stops the game for these codes.
TARVO_FUNC(func_80044600) {
    const std::uint32_t code = arg_u32(ctx, 0), arg = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, 0xFFFFFFFFu);
    frame.set_arg(rdram, 5, 255);
    frame.set_arg(rdram, 6, 255);
    frame.set_arg(rdram, 7, arg);
    callv(rdram, ctx, func_800781BC, {kErrThreshold, load_u8(rdram, kErrorArg), 0, code & 0xFFFFu});
}

// Back to the initial case table, which then is the previous one too.
TARVO_FUNC(func_80044688) {
    const std::uint32_t rec = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800446B8, {rec, load_u32(rdram, rec + kRunInitial)});
    store_u32(rdram, rec + kRunPrevCases, load_u32(rdram, rec + kRunCases));
}

// Switches the record to case table a1: its wait state cleared, its resume node the table's.
TARVO_FUNC(func_800446B8) {
    const std::uint32_t rec = arg_u32(ctx, 0), table = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, rec + kRunPrevCases, load_u32(rdram, rec + kRunCases));
    store_u32(rdram, rec + kRunCases, table);
    callv(rdram, ctx, func_80058948, {rec});
    const std::uint32_t cell = load_u32(rdram, table + kCasesResume);
    store_u32(rdram, rec + kRunResume, cell != 0 ? load_u32(rdram, cell) : 0u);
    set_ret(ctx, 1);
}

// The nodes one level below the node before a0, from a0 up to the end of that block.
TARVO_FUNC(func_80044714) {
    const std::uint32_t start = arg_u32(ctx, 0);
    const std::uint32_t p = node_depth(rdram, start - kNodeSize);
    std::uint32_t count = 0;
    for (std::uint32_t n = start; node_depth(rdram, n) > p && node_kind(rdram, n) != kKindEnd; n += kNodeSize)
        if (node_depth(rdram, n) == p + 1) ++count;
    set_ret(ctx, count & 0xFFu);
}

// The nodes of a script up to and including its first end node; a1 = the node after it.
TARVO_FUNC(func_8004476C) {
    const std::uint32_t first = load_u32(rdram, arg_u32(ctx, 0));
    if (first == 0) return set_ret(ctx, 0);
    std::uint32_t n = first, count = 0;
    for (;;) {
        ++count;
        const bool end = node_kind(rdram, n) == kKindEnd;
        n += kNodeSize;
        if (end) break;
    }
    set_reg(ctx, a1, n);
    set_ret(ctx, count & 0xFFFFu);
}

// The heap check after each script-record allocation: a failed heap is script error 12.
TARVO_FUNC(func_80044644) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t status =
        callv(rdram, ctx, func_80077EEC, {load_u8(rdram, tarvoed::memory::kMemoryModuleId), 0});
    if ((status & 0xFFFFu) == 0) return;
    callv(rdram, ctx, func_80078054, {0});
    callv(rdram, ctx, func_80044600, {12, 0});
}
