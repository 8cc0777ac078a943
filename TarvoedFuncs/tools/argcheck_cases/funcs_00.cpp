// Cases of the argument check: each line where a finding is due carries "expect:" and the
// words the finding must contain.
#include <cstdint>
#include <initializer_list>

#include "tarvo/kit.hpp"
#include "frame_helpers.hpp"

using namespace tarvo::kit;

extern "C" {
void func_80001000(std::uint8_t*, cpu_context*);
void func_80001010(std::uint8_t*, cpu_context*);
void func_80001020(std::uint8_t*, cpu_context*);
void func_80001030(std::uint8_t*, cpu_context*);
void func_80001040(std::uint8_t*, cpu_context*);
void func_80001050(std::uint8_t*, cpu_context*);
void func_80001060(std::uint8_t*, cpu_context*);
void func_80001070(std::uint8_t*, cpu_context*);
void func_80001080(std::uint8_t*, cpu_context*);
void func_80001090(std::uint8_t*, cpu_context*);
void func_800010A0(std::uint8_t*, cpu_context*);
void func_800010B0(std::uint8_t*, cpu_context*);
void func_800010C0(std::uint8_t*, cpu_context*);
void func_800010D0(std::uint8_t*, cpu_context*);
void func_800010E0(std::uint8_t*, cpu_context*);
void func_800010F0(std::uint8_t*, cpu_context*);
void func_80001100(std::uint8_t*, cpu_context*);
void func_80001110(std::uint8_t*, cpu_context*);
void func_80001120(std::uint8_t*, cpu_context*);
void func_80002000(std::uint8_t*, cpu_context*);
void func_80002010(std::uint8_t*, cpu_context*);
void func_80002020(std::uint8_t*, cpu_context*);
void func_80002030(std::uint8_t*, cpu_context*);
void func_80001130(std::uint8_t*, cpu_context*);
void func_80001140(std::uint8_t*, cpu_context*);
void func_80001150(std::uint8_t*, cpu_context*);
void func_80001160(std::uint8_t*, cpu_context*);
}

namespace {
// A helper of its own with a list of argument words, followed in place.
std::uint32_t call_words(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f, std::initializer_list<std::uint32_t> args) {
    int r = a0;
    for (std::uint32_t v : args) set_reg(ctx, r++, v);
    call_func(f, rdram, ctx);
    return ret_u32(ctx);
}
struct Pair {
    std::uint32_t n;
    TranslatedFunc first, second;
};
void through_record(std::uint8_t* rdram, cpu_context* ctx, const Pair& p) {
    call_words(rdram, ctx, p.second, {p.n});  // expect: func_80001090 calls func_80002000, which reads a1
}
// Spawn helpers: the three stack words of the seven-word callee go through the caller's frame.
std::uint32_t spawn_full(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t a, std::uint32_t w) {
    frame.set_arg(rdram, 4, w);
    frame.set_arg(rdram, 5, w + 1);
    frame.set_arg(rdram, 6, w + 2);
    return call_words(rdram, ctx, func_80002030, {a});
}
std::uint32_t spawn_short(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t a, std::uint32_t w) {
    frame.set_arg(rdram, 4, w);
    frame.set_arg(rdram, 6, w + 2);
    return call_words(rdram, ctx, func_80002030, {a});  // expect: func_80001140 calls func_80002030, which reads sp+0x14
}
// A register named by the kit's enum, set through a helper.
void put_reg(cpu_context* ctx, Reg r, std::uint32_t v) { set_reg(ctx, r, v); }
template <typename Test>
std::uint32_t count_if(std::uint32_t n, Test test) {
    std::uint32_t c = 0;
    for (std::uint32_t i = 0; i < n; ++i) c += test(i) ? 1u : 0u;
    return c;
}
}  // namespace

// Passes a1 through to the point reader with no call in between: it reads a1 itself.
TARVO_FUNC(func_80001000) { call_words(rdram, ctx, func_80002000, {arg_u32(ctx, 0)}); }

// A call between: a1 is gone when the point reader runs.
TARVO_FUNC(func_80001010) {
    StackFrame frame(ctx, 0x20);
    call_words(rdram, ctx, func_80002020, {1});
    call_words(rdram, ctx, func_80002000, {2});  // expect: func_80001010 calls func_80002000, which reads a1
}

// Its caller sets only a0 of the pass-through.
TARVO_FUNC(func_80001020) {
    StackFrame frame(ctx, 0x20);
    call_words(rdram, ctx, func_80002020, {1});
    call_words(rdram, ctx, func_80001000, {2});  // expect: func_80001020 calls func_80001000, which reads a1
    call_words(rdram, ctx, func_80001000, {2, 3});
}

// The fifth word: never written, then written.
TARVO_FUNC(func_80001030) {
    StackFrame frame(ctx, 0x20);
    call_words(rdram, ctx, func_80002010, {1, 2, 3, 4});  // expect: func_80001030 calls func_80002010, which reads sp+0x10
    frame.set_arg(rdram, 4, 0);
    call_words(rdram, ctx, func_80002010, {1, 2, 3, 4});
    store_u32(rdram, frame.addr(0x10), 7);
    call_words(rdram, ctx, func_80002010, {1, 2, 3, 4});
}

// No frame: the fifth word is this function's own stack argument, passed through.
TARVO_FUNC(func_80001040) { call_words(rdram, ctx, func_80002010, {1, 2, 3, 4}); }

// Markers: an unused register, a kept one.
TARVO_FUNC(func_80001050) {
    StackFrame frame(ctx, 0x20);
    call_words(rdram, ctx, func_80002020, {1});
    // argcheck: unused a1
    call_words(rdram, ctx, func_80002000, {2});
    call_words(rdram, ctx, func_80002020, {1});
    // argcheck: kept a1
    call_words(rdram, ctx, func_80002000, {2});
}

// Reads after a call: a0 never, t0 and v0 only from a callee that produces them.
TARVO_FUNC(func_80001060) {
    StackFrame frame(ctx, 0x20);
    call_words(rdram, ctx, func_80002020, {1});
    std::uint32_t x = reg_u32(ctx, t0) + ret_u32(ctx);
    x += reg_u32(ctx, a0);  // expect: func_80001060 reads a0 after the call to func_80002020
    call_words(rdram, ctx, func_80001100, {1});
    x += reg_u32(ctx, t1);  // expect: reads t1 after the call to func_80001100
    set_ret(ctx, x);
}

// A callee chosen by a condition: both are checked.
TARVO_FUNC(func_80001070) {
    StackFrame frame(ctx, 0x20);
    call_words(rdram, ctx, func_80002020, {1});
    call_words(rdram, ctx, arg_u32(ctx, 0) != 0 ? func_80001100 : func_80002000, {2});  // expect: func_80001070 calls func_80002000, which reads a1
}

// A loop: the call at the end of one pass leaves a1 stale for the next.
TARVO_FUNC(func_80001080) {
    StackFrame frame(ctx, 0x20);
    set_reg(ctx, a1, 5);
    for (int i = 0; i < 3; ++i) {
        call_words(rdram, ctx, func_80002000, {2});  // expect: func_80001080 calls func_80002000, which reads a1
        call_words(rdram, ctx, func_80002020, {1});
    }
}

// A callee held in a braced record, reached through a helper.
TARVO_FUNC(func_80001090) {
    StackFrame frame(ctx, 0x20);
    call_words(rdram, ctx, func_80002020, {1});
    through_record(rdram, ctx, {1, func_80002020, func_80002000});
}

// A lambda that makes the call.
TARVO_FUNC(func_800010A0) {
    StackFrame frame(ctx, 0x20);
    auto go = [&](std::uint32_t v) { call_words(rdram, ctx, func_80002000, {v, v}); };
    call_words(rdram, ctx, func_80002020, {1});
    go(1);
}

// Early returns: a0 is set on every path that reaches the call.
TARVO_FUNC(func_800010B0) {
    const std::uint32_t k = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    call_words(rdram, ctx, func_80002020, {1});
    if (k == 0) return;
    set_reg(ctx, a0, 1);
    set_reg(ctx, a1, 1);
    call_func(func_80002000, rdram, ctx);
}

// One branch leaves a1 from the call before.
TARVO_FUNC(func_800010C0) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t k = arg_u32(ctx, 0);
    call_words(rdram, ctx, func_80002020, {1});
    if (k == 0) set_reg(ctx, a1, 4);
    set_reg(ctx, a0, 1);
    call_func(func_80002000, rdram, ctx);  // expect: func_800010C0 calls func_80002000, which reads a1
}

// A tail call: v0 is the callee's.
TARVO_FUNC(func_800010D0) { call_words(rdram, ctx, func_80002020, {1}); }

TARVO_FUNC(func_800010E0) {
    StackFrame frame(ctx, 0x20);
    set_ret(ctx, call_words(rdram, ctx, func_800010D0, {1}) + reg_u32(ctx, t0));
}

// A float argument: f12 passed through, then stale.
TARVO_FUNC(func_800010F0) {
    StackFrame frame(ctx, 0x20);
    call_func(func_80001110, rdram, ctx);
    call_words(rdram, ctx, func_80002020, {1});
    call_func(func_80001110, rdram, ctx);  // expect: func_800010F0 calls func_80001110, which reads f12
}

// Writes nothing but v0.
TARVO_FUNC(func_80001100) { set_ret(ctx, 1); }

TARVO_FUNC(func_80001110) { set_ret_f32(ctx, f12_f32(ctx)); }

// A lambda run by a template helper whose body is not followed.
TARVO_FUNC(func_80001120) {
    StackFrame frame(ctx, 0x20);
    call_words(rdram, ctx, func_80002020, {1});
    set_ret(ctx, count_if(3, [&](std::uint32_t i) {
        return call_words(rdram, ctx, func_80002000, {i}) != 0;  // expect: func_80001120 calls func_80002000, which reads a1
    }));
}

// Stack words written by helpers that take the frame by reference are credited to the call.
TARVO_FUNC(func_80001130) {
    StackFrame frame(ctx, 0x28);
    call_words(rdram, ctx, func_80002020, {1});
    spawn_full(rdram, ctx, frame, 1, 2);
    cases::put_two(rdram, frame, 3, 4);
    frame.set_arg(rdram, 6, 5);
    call_words(rdram, ctx, func_80002030, {1});
    auto put_third = [&](StackFrame& f, std::uint32_t v) { f.set_arg(rdram, 6, v); };
    cases::put_two(rdram, frame, 3, 4);
    put_third(frame, 5);
    call_words(rdram, ctx, func_80002030, {1});
}

// A helper that leaves out one of the words it hands on.
TARVO_FUNC(func_80001140) {
    StackFrame frame(ctx, 0x28);
    spawn_short(rdram, ctx, frame, 1, 2);
}

// The caller of a word-filling helper omits the word the helper does not fill.
TARVO_FUNC(func_80001150) {
    StackFrame frame(ctx, 0x28);
    cases::put_two(rdram, frame, 3, 4);
    call_words(rdram, ctx, func_80002030, {1});  // expect: func_80001150 calls func_80002030, which reads sp+0x18
}

// A1 set through a helper that takes the register by the kit's name, after the call before.
TARVO_FUNC(func_80001160) {
    StackFrame frame(ctx, 0x20);
    call_words(rdram, ctx, func_80002020, {1});
    put_reg(ctx, a1, 2);
    call_words(rdram, ctx, func_80002000, {2});
    put_reg(ctx, a2, 2);
    call_words(rdram, ctx, func_80002000, {2});  // expect: func_80001160 calls func_80002000, which reads a1
}
