// Translated game functions, file 12 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "body_components.hpp"

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Lifecycle of the motion-state component (body slot +0x1C).

namespace cmp = tarvoed::components;

// Manages the 64-byte motion record at body slot +0x1C: creation, event handling, field tracking,
// copying and field access, with records in rdram and arguments and results passed through ctx.
// func_80031CF8 has func_80031DAC build the record and then registers its fields through
// func_800320C8; func_800321E4 undoes that registration and is given to the destroy step. The
// record points to a sub-object, and many accessors only fetch that pointer and forward to a
// function working on it. The size returned here must match the 64 bytes that are allocated and
// copied.
TARVO_FUNC(func_80031CF0) { set_ret(ctx, 64); }

// Registration comes after creation because func_800320C8 follows the record's sub-object pointer,
// which func_80031DAC has set up by then. A zero result from create leaves nothing to register.
TARVO_FUNC(func_80031CF8) {
    const std::uint32_t c = cmp::create(rdram, ctx, arg_u32(ctx, 0), 0x1C, func_80031DAC);
    if (c == 0) return;
    StackFrame frame(ctx, 0x18);
    cmp::callv(rdram, ctx, func_800320C8, {c});
}

TARVO_FUNC(func_80031E24) { cmp::destroy(rdram, ctx, arg_u32(ctx, 0), 0x1C, func_800321E4, 0x800C5C88u, 280); }

TARVO_FUNC(func_800322E8) { cmp::check(rdram, ctx, arg_u32(ctx, 0), 0x1C); }

// ---------------------------------------------------------------------------------------
// Word accessors of records, and the body object of a node.

TARVO_FUNC(func_80031C94) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }
TARVO_FUNC(func_80031C9C) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }
TARVO_FUNC(func_80031CA4) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 4)); }
TARVO_FUNC(func_80031CAC) { store_u32(rdram, arg_u32(ctx, 0) + 4, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80031CB4) { store_u32(rdram, arg_u32(ctx, 0) + 8, arg_u32(ctx, 1)); }

// Follows node +4 to the body, body +8 to a reference, and returns that reference's first word. A
// zero body or reference gives 0; the node itself is not tested, so it must be valid.
TARVO_FUNC(func_80031CBC) {
    const std::uint32_t body = load_u32(rdram, arg_u32(ctx, 0) + 4);
    const std::uint32_t ref = body != 0 ? load_u32(rdram, body + 8) : 0u;
    set_ret(ctx, ref != 0 ? load_u32(rdram, ref) : 0u);
}

// ---------------------------------------------------------------------------------------
// Motion-state component: allocation, events, tracking, copy and its accessors.

#include "game_motion.hpp"

namespace mo = tarvoed::motion;

// Builds the record but does not register its fields; func_80031CF8 does that with the returned
// address.
TARVO_FUNC(func_80031DAC) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t c = cmp::zeroed(rdram, ctx, 64);
    store_u32(rdram, c + mo::kRotation, 0);
    for (std::uint32_t i = 0; i < 3; ++i) store_u32(rdram, c + mo::kPosition + 4 * i, 0);
    callv(rdram, ctx, func_800324EC, {c, 1});
    store_u32(rdram, c + mo::kExtra, callv(rdram, ctx, func_8009E308, {}));
    set_ret(ctx, c);
}

// Events 0 and 1 make the marker (event 1 registers the fields again first); events 0 to 5 hand
// the owner node's transform to the sub-object.
TARVO_FUNC(func_80031EFC) {
    // Both arguments are read before the first call, since calls reuse the argument registers.
    const std::uint32_t body = arg_u32(ctx, 0), event = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x88);
    const std::uint32_t c = cmp::checked(rdram, ctx, body, 0x1C);
    // The comparison is unsigned, so a negative event number is ignored just like 6 and above.
    if (c == 0 || event >= 6) return;
    if (event == 1) {
        callv(rdram, ctx, func_800320C8, {c});
        callv(rdram, ctx, func_800321DC, {c});
    }
    // Kind 3 gets the two-point marker with size 1.0, and other kinds the one-point marker with
    // size 0.2. The registers are set by hand because x and y travel in float registers, while z
    // and the size travel as raw float bits in a2 and a3. They are filled after the kind query,
    // which could overwrite them.
    if (event <= 1) {
        const std::uint32_t kind = callv(rdram, ctx, func_800874E4, {mo::sub(rdram, c)});
        const float x = load_f32(rdram, c + mo::kPosition), y = load_f32(rdram, c + mo::kPosition + 4);
        const std::uint32_t z = load_u32(rdram, c + mo::kPosition + 8);
        set_fpr_f32(ctx, 12, x);
        set_fpr_f32(ctx, 14, y);
        set_reg(ctx, a2, z);
        set_reg(ctx, a3, mo::bits(kind == 3 ? 1.0f : 0.2f));
        call_func(kind == 3 ? func_80033058 : func_80032F40, rdram, ctx);
        store_u32(rdram, c + mo::kMarker, ret_u32(ctx));
    }
    // Without an owner node the transform step is skipped, but a marker made above stays stored.
    const std::uint32_t owner = callv(rdram, ctx, func_80035F00, {load_u32(rdram, body + 4)});
    if (owner == 0) return;
    const std::uint32_t block = frame.addr(0x18);
    callv(rdram, ctx, func_8007AC90, {block, load_u32(rdram, owner + 0x20)});
    callv(rdram, ctx, func_8007B25C, {block});
    callv(rdram, ctx, func_80087344, {mo::sub(rdram, c), block});
}

namespace {
// The tracked fields of a motion state and of its sub-object, in registration order:
// size 12, 1 or 4 bytes.
struct TrackedField {
    bool in_sub;
    std::uint32_t off, size;
};
// Registration and removal both walk this table, so they cover the same addresses. The record's
// own entries fill bytes 0x00 to 0x2B without gaps; the word at +0x34 is not tracked.
constexpr TrackedField kTracked[] = {
    {false, 0x04, 12}, {false, 0x10, 12}, {false, 0x03, 1}, {false, 0x20, 4}, {false, 0x24, 4},
    {false, 0x00, 1},  {false, 0x01, 1},  {false, 0x02, 1}, {false, 0x1C, 4}, {false, 0x28, 4},
    {true, 44, 12},    {true, 68, 12},    {true, 56, 12},   {true, 80, 12},   {true, 108, 4},
    {true, 112, 4},
};
constexpr std::uint32_t kMotionTag = 50;
}  // namespace

// The size selects the registering function, and in_sub selects the base address. For example,
// {false, 0x10, 12} registers c + 0x10 through func_8007DCBC, and {true, 108, 4} registers s + 108
// through func_8007DBE8.
TARVO_FUNC(func_800320C8) {
    const std::uint32_t c = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t s = mo::sub(rdram, c);
    callv(rdram, ctx, func_80087ACC, {s, kMotionTag});
    for (const TrackedField& f : kTracked) {
        const std::uint32_t addr = (f.in_sub ? s : c) + f.off;
        TranslatedFunc reg = f.size == 12 ? func_8007DCBC : f.size == 1 ? func_8007DB70 : func_8007DBE8;
        callv(rdram, ctx, reg, {addr, kMotionTag});
    }
}

// Does nothing, but event 1 calls it after registering the fields again.
TARVO_FUNC(func_800321DC) {}

// Removal needs no size, so one function serves all entries. The sub-object pointer must still be
// the one used at registration, or the computed addresses would differ.
TARVO_FUNC(func_800321E4) {
    const std::uint32_t c = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t s = mo::sub(rdram, c);
    callv(rdram, ctx, func_80087AD4, {s, kMotionTag});
    for (const TrackedField& f : kTracked) callv(rdram, ctx, func_8007DCE0, {(f.in_sub ? s : c) + f.off, kMotionTag});
}

// Copies the source's motion state, keeping the destination's own sub-object and word +0x34, then
// copies the sub-object's content.
TARVO_FUNC(func_80032394) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t dst = load_u32(rdram, arg_u32(ctx, 0) + 0x1C), src = load_u32(rdram, arg_u32(ctx, 1) + 0x1C);
    // Both words are saved before the 64-byte copy overwrites them. Without restoring the pointer,
    // two records would share the source's sub-object and the destination's would be lost.
    const std::uint32_t keep_sub = load_u32(rdram, dst + mo::kSub), keep_extra = load_u32(rdram, dst + mo::kExtra);
    callv(rdram, ctx, func_8000C12C, {dst, src, 64});
    store_u32(rdram, dst + mo::kSub, keep_sub);
    store_u32(rdram, dst + mo::kExtra, keep_extra);
    callv(rdram, ctx, func_80087AE8, {keep_sub, load_u32(rdram, src + mo::kSub)});
}

TARVO_FUNC(func_80032450) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + mo::kExtra)); }
TARVO_FUNC(func_80032458) { store_u32(rdram, arg_u32(ctx, 0) + mo::kExtra, arg_u32(ctx, 1)); }

// Wrappers of the sub-object: S is read through the accessor, as the game does.
namespace {
// This call reuses the argument registers, so callers read their own arguments first. Inside a
// braced list it finishes before the outer call loads its registers.
std::uint32_t sub_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t c) { return callv(rdram, ctx, func_80032644, {c}); }
}  // namespace

TARVO_FUNC(func_80032460) {
    const std::uint32_t c = arg_u32(ctx, 0), v = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_80087AC4, {sub_of(rdram, ctx, c), v & 0xFFu});
}

// The result comes back through a word in the stack frame. func_80032984 skips the whole update
// when it is 0.
TARVO_FUNC(func_80032490) {
    const std::uint32_t c = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t out = frame.addr(0x1C);
    callv(rdram, ctx, func_800872A8, {sub_of(rdram, ctx, c), out});
    set_ret(ctx, load_u32(rdram, out));
}

TARVO_FUNC(func_800324BC) {
    const std::uint32_t c = arg_u32(ctx, 0), v = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_800872A0, {sub_of(rdram, ctx, c), v & 0xFFu});
}

// Passes the address of the pointer field, not its content, so it can run on a new record whose
// pointer is still zero.
TARVO_FUNC(func_800324EC) {
    const std::uint32_t c = arg_u32(ctx, 0), n = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80087258, {c + mo::kSub, n});
}

// The callee fills two words and only the second is returned. The swing in func_80032984 uses it
// as the current angle.
TARVO_FUNC(func_8003251C) {
    const std::uint32_t c = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t first = frame.addr(0x18), second = frame.addr(0x1C);
    callv(rdram, ctx, func_80087480, {sub_of(rdram, ctx, c), first, second});
    set_ret_f32(ctx, load_f32(rdram, second));
}

// x and y are forwarded as raw words, so float bits pass unchanged; the swing sends 0 and its new
// angle this way.
TARVO_FUNC(func_8003254C) {
    const std::uint32_t c = arg_u32(ctx, 0), x = arg_u32(ctx, 1), y = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_80087474, {sub_of(rdram, ctx, c), x, y});
}

TARVO_FUNC(func_80032594) {
    const std::uint32_t c = arg_u32(ctx, 0), x = arg_u32(ctx, 1), y = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_800874DC, {sub_of(rdram, ctx, c), x, y});
}

TARVO_FUNC(func_800325DC) {
    const std::uint32_t c = arg_u32(ctx, 0), words = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_800872B4, {sub_of(rdram, ctx, c), words});
}

TARVO_FUNC(func_8003260C) {
    const std::uint32_t c = arg_u32(ctx, 0);
    // The fourth word is a stack argument, so it must be read before StackFrame moves the stack
    // pointer.
    const std::uint32_t w[4] = {arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3), arg_u32(rdram, ctx, 4)};
    StackFrame frame(ctx, 0x28);
    const std::uint32_t words = frame.addr(0x18);
    for (std::uint32_t i = 0; i < 4; ++i) store_u32(rdram, words + 4 * i, w[i]);
    callv(rdram, ctx, func_800325DC, {c, words});
}

// Returns the address of the pointer field, whereas func_80032644 returns the pointer stored
// there.
TARVO_FUNC(func_8003263C) { set_ret(ctx, arg_u32(ctx, 0) + mo::kSub); }
TARVO_FUNC(func_80032644) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + mo::kSub)); }
TARVO_FUNC(func_8003264C) { store_u32(rdram, arg_u32(ctx, 0) + mo::kSub, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80032654) { store_u8(rdram, arg_u32(ctx, 0) + mo::kFlag0, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_8003265C) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + mo::kFlag0)); }
TARVO_FUNC(func_80032664) { store_u8(rdram, arg_u32(ctx, 0) + mo::kFlag1, static_cast<std::uint8_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_8003266C) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + mo::kFlag1)); }

// Leaves the current angle alone, so rotation resumes where it stood. Each update adds the step
// and restarts at 0 above 2*pi: 6.2 plus 0.2 gives 0, not the remainder.
TARVO_FUNC(func_80032674) {
    const std::uint32_t c = arg_u32(ctx, 0);
    store_u8(rdram, c + mo::kRotateOn, static_cast<std::uint8_t>(arg_u32(ctx, 1)));
    store_u32(rdram, c + mo::kRotateStep, arg_u32(ctx, 2));
}

TARVO_FUNC(func_80032680) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + mo::kRotateOn)); }
TARVO_FUNC(func_80032688) { set_ret_f32(ctx, load_f32(rdram, arg_u32(ctx, 0) + mo::kRotateStep)); }
TARVO_FUNC(func_80032690) { store_u32(rdram, arg_u32(ctx, 0) + mo::kRotation, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80032698) { set_ret_f32(ctx, load_f32(rdram, arg_u32(ctx, 0) + mo::kRotation)); }

// The update moves the angle between 0 and the limit, reversing the step on crossing either. With
// limit 1.0, step 0.3 and angle 0.9, the sum 1.2 is too large, so the step becomes -0.3 and the
// angle 0.6.
TARVO_FUNC(func_800326A0) {
    const std::uint32_t c = arg_u32(ctx, 0);
    store_u8(rdram, c + mo::kSwingOn, static_cast<std::uint8_t>(arg_u32(ctx, 1)));
    store_u32(rdram, c + mo::kSwingStep, arg_u32(ctx, 2));
    store_u32(rdram, c + mo::kSwingLimit, arg_u32(ctx, 3));
}

TARVO_FUNC(func_800326B0) { set_ret(ctx, load_u8(rdram, arg_u32(ctx, 0) + mo::kSwingOn)); }
// Can return a negative value, because the update stores the reversed step back.
TARVO_FUNC(func_800326B8) { set_ret_f32(ctx, load_f32(rdram, arg_u32(ctx, 0) + mo::kSwingStep)); }
TARVO_FUNC(func_800326C0) { store_u32(rdram, arg_u32(ctx, 0) + mo::kSwingStep, arg_u32(ctx, 1)); }
TARVO_FUNC(func_800326C8) { set_ret_f32(ctx, load_f32(rdram, arg_u32(ctx, 0) + mo::kSwingLimit)); }

TARVO_FUNC(func_800326D0) {
    const std::uint32_t c = arg_u32(ctx, 0);
    for (std::uint32_t i = 0; i < 3; ++i) store_u32(rdram, c + mo::kPosition + 4 * i, arg_u32(ctx, 1 + static_cast<int>(i)));
}

// Gives the address of the live position, so writes through it change the record.
TARVO_FUNC(func_800326E0) { set_ret(ctx, arg_u32(ctx, 0) + mo::kPosition); }
TARVO_FUNC(func_800326E8) { set_ret_f32(ctx, load_f32(rdram, arg_u32(ctx, 0) + mo::kPosition)); }
TARVO_FUNC(func_800326F0) { set_ret_f32(ctx, load_f32(rdram, arg_u32(ctx, 0) + mo::kPosition + 4)); }
TARVO_FUNC(func_800326F8) { set_ret_f32(ctx, load_f32(rdram, arg_u32(ctx, 0) + mo::kPosition + 8)); }

TARVO_FUNC(func_80032700) { mo::set_three(rdram, ctx); }
