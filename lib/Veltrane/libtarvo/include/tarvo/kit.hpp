#pragma once
// The translation kit: everything a translated function touches goes through here.
// Registers and arguments, console memory of every width, console stack frames, calls
// (direct, through the lookup, tail), fatal reports, integer and floating-point helpers
// with the console's exact results. docs/translated-code.md shows how a function is written.

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "tarvo/cpu_context.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/rdram.hpp"

namespace ostrel {
// Runtime routines that translated code calls by name (they take only the image).
void yield_self(std::uint8_t* rdram);
[[noreturn]] void idle_thread_loop(std::uint8_t* rdram);
}  // namespace ostrel

// Defines a translated function: C linkage, never inlined or merged, 16-byte aligned so its
// native entry can be patched. The parameters are always named `rdram` and `ctx`.
#define TARVO_FUNC(name)                                                                            \
    extern "C" __attribute__((noipa, noinline, aligned(16), used)) void name(std::uint8_t* rdram, \
                                                                            ::tarvo::cpu_context* ctx)

// Defines a runtime-supplied entry point that stands in a code table (same signature).
#define TARVO_ENTRY(name) \
    extern "C" __attribute__((noinline, aligned(16), used)) void name(std::uint8_t* rdram, ::tarvo::cpu_context* ctx)

namespace tarvo::kit {

using ::tarvo::cpu_context;
using ::tarvo::TranslatedFunc;

// General register numbers.
enum Reg : int {
    zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, a3 = 7,
    t0 = 8, t1 = 9, t2 = 10, t3 = 11, t4 = 12, t5 = 13, t6 = 14, t7 = 15,
    s0 = 16, s1 = 17, s2 = 18, s3 = 19, s4 = 20, s5 = 21, s6 = 22, s7 = 23,
    t8 = 24, t9 = 25, k0 = 26, k1 = 27, gp = 28, sp = 29, s8 = 30, fp = 30, ra = 31,
};

// ---------------------------------------------------------------------------------------
// Integer helpers
[[gnu::always_inline]] constexpr std::int64_t sext32(std::uint32_t v) { return static_cast<std::int32_t>(v); }
[[gnu::always_inline]] constexpr std::int64_t sext16(std::uint16_t v) { return static_cast<std::int16_t>(v); }
[[gnu::always_inline]] constexpr std::int64_t sext8(std::uint8_t v) { return static_cast<std::int8_t>(v); }

// ---------------------------------------------------------------------------------------
// General registers. Every 32-bit value is stored sign-extended; writes to r0 are dropped.
[[gnu::always_inline]] inline std::uint32_t reg_u32(const cpu_context* ctx, int r) { return static_cast<std::uint32_t>(ctx->r[r]); }
[[gnu::always_inline]] inline std::int32_t reg_s32(const cpu_context* ctx, int r) { return static_cast<std::int32_t>(ctx->r[r]); }
[[gnu::always_inline]] inline std::uint64_t reg_u64(const cpu_context* ctx, int r) { return static_cast<std::uint64_t>(ctx->r[r]); }
[[gnu::always_inline]] inline std::int64_t reg_s64(const cpu_context* ctx, int r) { return ctx->r[r]; }
// 32-bit result: sign-extended into the 64-bit slot.
[[gnu::always_inline]] inline void set_reg(cpu_context* ctx, int r, std::uint32_t v) { if (r != 0) ctx->r[r] = sext32(v); }
// Unsigned 32-bit result of a runtime entry point: zero-extended.
[[gnu::always_inline]] inline void set_reg_zext(cpu_context* ctx, int r, std::uint32_t v) { if (r != 0) ctx->r[r] = static_cast<std::int64_t>(static_cast<std::uint64_t>(v)); }
// 64-bit result.
[[gnu::always_inline]] inline void set_reg64(cpu_context* ctx, int r, std::uint64_t v) { if (r != 0) ctx->r[r] = static_cast<std::int64_t>(v); }

// ---------------------------------------------------------------------------------------
// Console memory, by 32-bit console address. Bytes use address XOR 3, halfwords XOR 2,
// words the address as is; doublewords are two words, high word first.
[[gnu::always_inline]] inline std::uint8_t load_u8(const std::uint8_t* rdram, std::uint32_t a) { return rdram_read_u8(rdram, a); }
[[gnu::always_inline]] inline std::int8_t load_s8(const std::uint8_t* rdram, std::uint32_t a) { return static_cast<std::int8_t>(rdram_read_u8(rdram, a)); }
[[gnu::always_inline]] inline std::uint16_t load_u16(const std::uint8_t* rdram, std::uint32_t a) { return rdram_read_u16(rdram, a); }
[[gnu::always_inline]] inline std::int16_t load_s16(const std::uint8_t* rdram, std::uint32_t a) { return static_cast<std::int16_t>(rdram_read_u16(rdram, a)); }
[[gnu::always_inline]] inline std::uint32_t load_u32(const std::uint8_t* rdram, std::uint32_t a) { return rdram_read_u32(rdram, a); }
[[gnu::always_inline]] inline std::int32_t load_s32(const std::uint8_t* rdram, std::uint32_t a) { return static_cast<std::int32_t>(rdram_read_u32(rdram, a)); }
[[gnu::always_inline]] inline std::uint64_t load_u64(const std::uint8_t* rdram, std::uint32_t a) { return rdram_read_u64(rdram, a); }
[[gnu::always_inline]] inline float load_f32(const std::uint8_t* rdram, std::uint32_t a) { return std::bit_cast<float>(rdram_read_u32(rdram, a)); }
[[gnu::always_inline]] inline double load_f64(const std::uint8_t* rdram, std::uint32_t a) { return std::bit_cast<double>(rdram_read_u64(rdram, a)); }

[[gnu::always_inline]] inline void store_u8(std::uint8_t* rdram, std::uint32_t a, std::uint8_t v) { rdram_write_u8(rdram, a, v); }
[[gnu::always_inline]] inline void store_u16(std::uint8_t* rdram, std::uint32_t a, std::uint16_t v) { rdram_write_u16(rdram, a, v); }
[[gnu::always_inline]] inline void store_u32(std::uint8_t* rdram, std::uint32_t a, std::uint32_t v) { rdram_write_u32(rdram, a, v); }
[[gnu::always_inline]] inline void store_u64(std::uint8_t* rdram, std::uint32_t a, std::uint64_t v) { rdram_write_u64(rdram, a, v); }
[[gnu::always_inline]] inline void store_f32(std::uint8_t* rdram, std::uint32_t a, float v) { rdram_write_u32(rdram, a, std::bit_cast<std::uint32_t>(v)); }
[[gnu::always_inline]] inline void store_f64(std::uint8_t* rdram, std::uint32_t a, double v) { rdram_write_u64(rdram, a, std::bit_cast<std::uint64_t>(v)); }

// Unaligned word halves. `rt` is the target register's current low 32 bits; the result is
// the new low 32 bits (store it with set_reg, which sign-extends).
inline std::uint32_t lwl(const std::uint8_t* rdram, std::uint32_t addr, std::uint32_t rt) {
    const std::uint32_t word = load_u32(rdram, addr & ~3u);
    const unsigned shift = (addr & 3u) * 8u;
    return (rt & ~(0xFFFFFFFFu << shift)) | (word << shift);
}
inline std::uint32_t lwr(const std::uint8_t* rdram, std::uint32_t addr, std::uint32_t rt) {
    const std::uint32_t word = load_u32(rdram, addr & ~3u);
    const unsigned shift = (3u - (addr & 3u)) * 8u;
    return (rt & ~(0xFFFFFFFFu >> shift)) | (word >> shift);
}
inline void swl(std::uint8_t* rdram, std::uint32_t addr, std::uint32_t rt) {
    const std::uint32_t aligned = addr & ~3u;
    const std::uint32_t word = load_u32(rdram, aligned);
    const unsigned shift = (addr & 3u) * 8u;
    store_u32(rdram, aligned, (word & ~(0xFFFFFFFFu >> shift)) | (rt >> shift));
}
inline void swr(std::uint8_t* rdram, std::uint32_t addr, std::uint32_t rt) {
    const std::uint32_t aligned = addr & ~3u;
    const std::uint32_t word = load_u32(rdram, aligned);
    const unsigned shift = (3u - (addr & 3u)) * 8u;
    store_u32(rdram, aligned, (word & ~(0xFFFFFFFFu << shift)) | (rt << shift));
}

// ---------------------------------------------------------------------------------------
// Floating-point registers. Even registers at their own slot; odd ones through
// odd_single_ptr (FR clear: the high half of the even slot). Doubles use the even slot.
[[gnu::always_inline]] inline std::uint32_t* fpr_word_ptr(cpu_context* ctx, int n) {
    if (n & 1) return reinterpret_cast<std::uint32_t*>(ctx->odd_single_ptr + 16 * (n >> 1));
    return &ctx->f[n].u32;
}
[[gnu::always_inline]] inline const std::uint32_t* fpr_word_ptr(const cpu_context* ctx, int n) {
    if (n & 1) return reinterpret_cast<const std::uint32_t*>(ctx->odd_single_ptr + 16 * (n >> 1));
    return &ctx->f[n].u32;
}
[[gnu::always_inline]] inline std::uint32_t fpr_u32(const cpu_context* ctx, int n) { return *fpr_word_ptr(ctx, n); }
[[gnu::always_inline]] inline std::int32_t fpr_s32(const cpu_context* ctx, int n) { return static_cast<std::int32_t>(*fpr_word_ptr(ctx, n)); }
[[gnu::always_inline]] inline float fpr_f32(const cpu_context* ctx, int n) { return std::bit_cast<float>(*fpr_word_ptr(ctx, n)); }
[[gnu::always_inline]] inline double fpr_f64(const cpu_context* ctx, int n) { return ctx->f[n & ~1].f64; }
[[gnu::always_inline]] inline void set_fpr_u32(cpu_context* ctx, int n, std::uint32_t v) { *fpr_word_ptr(ctx, n) = v; }
[[gnu::always_inline]] inline void set_fpr_f32(cpu_context* ctx, int n, float v) { *fpr_word_ptr(ctx, n) = std::bit_cast<std::uint32_t>(v); }
[[gnu::always_inline]] inline void set_fpr_f64(cpu_context* ctx, int n, double v) { ctx->f[n & ~1].f64 = v; }

// ---------------------------------------------------------------------------------------
// Arguments by the console's calling convention: index 0-3 are a0-a3, index i >= 4 is the
// word at sp + 4*i (the first stack argument is at sp + 0x10).
[[gnu::always_inline]] inline std::uint32_t arg_u32(const std::uint8_t* rdram, const cpu_context* ctx, int i) {
    if (i < 4) return reg_u32(ctx, a0 + i);
    return load_u32(rdram, reg_u32(ctx, sp) + 4u * static_cast<std::uint32_t>(i));
}
[[gnu::always_inline]] inline std::int32_t arg_s32(const std::uint8_t* rdram, const cpu_context* ctx, int i) { return static_cast<std::int32_t>(arg_u32(rdram, ctx, i)); }
// A float passed in an integer register or stack word (by its bits).
[[gnu::always_inline]] inline float arg_f32(const std::uint8_t* rdram, const cpu_context* ctx, int i) { return std::bit_cast<float>(arg_u32(rdram, ctx, i)); }
// A 64-bit argument in the pair (i, i+1), high word first: a0:a1, a2:a3 or two stack words.
[[gnu::always_inline]] inline std::uint64_t arg_u64(const std::uint8_t* rdram, const cpu_context* ctx, int i) {
    return (static_cast<std::uint64_t>(arg_u32(rdram, ctx, i)) << 32) | arg_u32(rdram, ctx, i + 1);
}
// Register-only forms, for functions that take no stack arguments.
[[gnu::always_inline]] inline std::uint32_t arg_u32(const cpu_context* ctx, int i) { return reg_u32(ctx, a0 + i); }
[[gnu::always_inline]] inline std::int32_t arg_s32(const cpu_context* ctx, int i) { return reg_s32(ctx, a0 + i); }
[[gnu::always_inline]] inline float f12_f32(const cpu_context* ctx) { return fpr_f32(ctx, 12); }
[[gnu::always_inline]] inline float f14_f32(const cpu_context* ctx) { return fpr_f32(ctx, 14); }
[[gnu::always_inline]] inline double f12_f64(const cpu_context* ctx) { return fpr_f64(ctx, 12); }
[[gnu::always_inline]] inline double f14_f64(const cpu_context* ctx) { return fpr_f64(ctx, 14); }

// Results.
[[gnu::always_inline]] inline std::uint32_t ret_u32(const cpu_context* ctx) { return reg_u32(ctx, v0); }
[[gnu::always_inline]] inline std::int32_t ret_s32(const cpu_context* ctx) { return reg_s32(ctx, v0); }
[[gnu::always_inline]] inline float ret_f32(const cpu_context* ctx) { return fpr_f32(ctx, 0); }
[[gnu::always_inline]] inline double ret_f64(const cpu_context* ctx) { return fpr_f64(ctx, 0); }
[[gnu::always_inline]] inline void set_ret(cpu_context* ctx, std::uint32_t v) { set_reg(ctx, v0, v); }
[[gnu::always_inline]] inline void set_ret_zext(cpu_context* ctx, std::uint32_t v) { set_reg_zext(ctx, v0, v); }
// 64-bit result: high word in v0, low word in v1, each sign-extended.
[[gnu::always_inline]] inline void set_ret64(cpu_context* ctx, std::uint64_t v) {
    set_reg(ctx, v0, static_cast<std::uint32_t>(v >> 32));
    set_reg(ctx, v1, static_cast<std::uint32_t>(v));
}
[[gnu::always_inline]] inline void set_ret_f32(cpu_context* ctx, float v) { set_fpr_f32(ctx, 0, v); }
[[gnu::always_inline]] inline void set_ret_f64(cpu_context* ctx, double v) { set_fpr_f64(ctx, 0, v); }

// ---------------------------------------------------------------------------------------
// Console stack frame. Lowers sp on construction and restores it on every exit path
// (return or exception). Locals whose address is passed on live at addr(offset).
class StackFrame {
public:
    StackFrame(cpu_context* ctx, std::uint32_t size) : ctx_(ctx), saved_sp_(ctx->r[sp]) {
        ctx_->r[sp] = sext32(static_cast<std::uint32_t>(saved_sp_) - size);
    }
    ~StackFrame() { ctx_->r[sp] = saved_sp_; }
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;

    // Console address of the frame's byte at `offset` from the new sp.
    std::uint32_t addr(std::uint32_t offset) const { return static_cast<std::uint32_t>(ctx_->r[sp]) + offset; }
    // The caller's sp (this frame's top).
    std::uint32_t caller_sp() const { return static_cast<std::uint32_t>(saved_sp_); }
    // Outgoing stack argument i (i >= 4) at sp + 4*i.
    void set_arg(std::uint8_t* rdram, int i, std::uint32_t v) const { store_u32(rdram, addr(4u * static_cast<std::uint32_t>(i)), v); }
    void set_arg_f32(std::uint8_t* rdram, int i, float v) const { set_arg(rdram, i, std::bit_cast<std::uint32_t>(v)); }

private:
    cpu_context* ctx_;
    std::int64_t saved_sp_;
};

// ---------------------------------------------------------------------------------------
// Calls. Production builds call directly; test builds (TARVO_TESTABLE) let a test replace
// a callee with a recording double for that test only.
namespace testing {
using DoubleFn = void (*)(void* user, std::uint8_t* rdram, cpu_context* ctx);
struct Double {
    DoubleFn fn;
    void* user;
};
// The active replacement for `target`, or nullptr. Defined in the kit's test support.
const Double* find_double(const void* target);
// Key under which ostrel::yield_self is replaced.
inline constexpr char yield_key = 0;
// Key under which ostrel::idle_thread_loop is replaced; such a replacement must not return
// (a test's double throws to leave the translated function).
inline constexpr char idle_key = 0;
}  // namespace testing

[[gnu::always_inline]] inline void call_func(TranslatedFunc f, std::uint8_t* rdram, cpu_context* ctx) {
#if defined(TARVO_TESTABLE)
    if (const testing::Double* d = testing::find_double(reinterpret_cast<const void*>(f))) {
        d->fn(d->user, rdram, ctx);
        return;
    }
#endif
    f(rdram, ctx);
}

// Calls f with up to four words in a0..a3 (registers past the last word keep what they hold);
// answers v0.
inline std::uint32_t callv(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f, std::initializer_list<std::uint32_t> args) {
    int r = a0;
    for (std::uint32_t v : args) set_reg(ctx, r++, v);
    call_func(f, rdram, ctx);
    return reg_u32(ctx, v0);
}

// A jump or call through a register: the function at the console address (a miss ends the process).
[[gnu::always_inline]] inline void call_vram(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t vram) {
    call_func(find_function_at_vram(vram), rdram, ctx);
}

// Busy-wait yield and the endless idle loop of the OS layer.
[[gnu::always_inline]] inline void yield_self(std::uint8_t* rdram) {
#if defined(TARVO_TESTABLE)
    if (const testing::Double* d = testing::find_double(&testing::yield_key)) {
        d->fn(d->user, rdram, nullptr);
        return;
    }
#endif
    ostrel::yield_self(rdram);
}
[[noreturn, gnu::always_inline]] inline void idle_loop(std::uint8_t* rdram) {
#if defined(TARVO_TESTABLE)
    if (const testing::Double* d = testing::find_double(&testing::idle_key)) d->fn(d->user, rdram, nullptr);
#endif
    ostrel::idle_thread_loop(rdram);
}

// ---------------------------------------------------------------------------------------
// Fatal reports.
[[noreturn, gnu::always_inline]] inline void break_at(std::uint32_t vram) { report_break_instruction(vram); }
[[noreturn, gnu::always_inline]] inline void switch_error(const char* func, std::uint32_t jr_vram, std::uint32_t table_vram) {
    report_switch_out_of_bounds(func, jr_vram, table_vram);
}
// Case number of a jump-table `jr`: the offset register (case * 4) shifted right by 2;
// an index past the table ends the program with the switch-case report.
[[gnu::always_inline]] inline std::uint64_t jump_table_index(std::uint64_t offset_reg, std::uint64_t entries, const char* func,
                                                             std::uint32_t jr_vram, std::uint32_t table_vram) {
    const std::uint64_t index = offset_reg >> 2;
    if (index >= entries) [[unlikely]]
        switch_error(func, jr_vram, table_vram);
    return index;
}

// ---------------------------------------------------------------------------------------
// Multiply and divide: HI and LO as the console leaves them, each sign-extended.
struct HiLo {
    std::int64_t hi;
    std::int64_t lo;
};
inline HiLo mult(std::uint32_t a, std::uint32_t b) {
    const std::int64_t p = sext32(a) * sext32(b);
    return {sext32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(p) >> 32)), sext32(static_cast<std::uint32_t>(p))};
}
inline HiLo multu(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t p = static_cast<std::uint64_t>(a) * b;
    return {sext32(static_cast<std::uint32_t>(p >> 32)), sext32(static_cast<std::uint32_t>(p))};
}
// Division in 64 bits, so 0x80000000 / -1 gives 0x80000000 without a host fault. A zero
// divisor gives what the console's processor leaves: quotient -1 (non-negative dividend)
// or 1 (negative dividend), remainder the dividend.
inline HiLo div(std::uint32_t a, std::uint32_t b) {
    const std::int64_t n = sext32(a), d = sext32(b);
    if (d == 0) return {n, n >= 0 ? -1 : 1};
    return {sext32(static_cast<std::uint32_t>(n % d)), sext32(static_cast<std::uint32_t>(n / d))};
}
inline HiLo divu(std::uint32_t a, std::uint32_t b) {
    if (b == 0) return {sext32(a), -1};
    const std::uint64_t n = a, d = b;
    return {sext32(static_cast<std::uint32_t>(n % d)), sext32(static_cast<std::uint32_t>(n / d))};
}
// 64-bit forms.
inline HiLo dmultu(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return {static_cast<std::int64_t>(static_cast<std::uint64_t>(p >> 64)), static_cast<std::int64_t>(static_cast<std::uint64_t>(p))};
}
inline HiLo dmult(std::int64_t a, std::int64_t b) {
    const __int128 p = static_cast<__int128>(a) * b;
    return {static_cast<std::int64_t>(static_cast<unsigned __int128>(p) >> 64), static_cast<std::int64_t>(static_cast<std::uint64_t>(p))};
}
inline HiLo ddiv(std::int64_t n, std::int64_t d) {
    if (d == 0) return {n, n >= 0 ? -1 : 1};
    if (n == std::numeric_limits<std::int64_t>::min() && d == -1) return {0, n};
    return {n % d, n / d};
}
inline HiLo ddivu(std::uint64_t n, std::uint64_t d) {
    if (d == 0) return {static_cast<std::int64_t>(n), -1};
    return {static_cast<std::int64_t>(n % d), static_cast<std::int64_t>(n / d)};
}

// ---------------------------------------------------------------------------------------
// Floating point. Host IEEE arithmetic, round to nearest even, no contraction.

// Conversions to a 32-bit integer: NaN or out of range gives 0x80000000, with no
// C++ undefined behaviour.
template <typename F>
inline std::int32_t trunc_w(F v) {
    if (!(v > F(-2147483649.0) && v < F(2147483648.0))) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}
inline std::int32_t trunc_w_s(float v) { return trunc_w(v); }
inline std::int32_t trunc_w_d(double v) { return trunc_w(v); }
// Round to nearest even (cvt.w with the default rounding mode), same out-of-range rule.
template <typename F>
inline std::int32_t cvt_w(F v) {
    return trunc_w(std::nearbyint(v));
}
template <typename F>
inline std::int32_t floor_w(F v) { return trunc_w(std::floor(v)); }
template <typename F>
inline std::int32_t ceil_w(F v) { return trunc_w(std::ceil(v)); }
template <typename F>
inline std::int32_t round_w(F v) { return cvt_w(v); }
// Conversions to a 64-bit integer (trunc.l): NaN or out of range gives 0x8000000000000000.
template <typename F>
inline std::int64_t trunc_l(F v) {
    if (!(v >= F(-9223372036854775808.0) && v < F(9223372036854775808.0))) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}
inline float cvt_s_w(std::int32_t v) { return static_cast<float>(v); }
inline double cvt_d_w(std::int32_t v) { return static_cast<double>(v); }
inline float cvt_s_l(std::int64_t v) { return static_cast<float>(v); }
inline double cvt_d_l(std::int64_t v) { return static_cast<double>(v); }
inline float cvt_s_d(double v) { return static_cast<float>(v); }
inline double cvt_d_s(float v) { return static_cast<double>(v); }

// neg and abs touch only the sign bit (a NaN keeps its payload).
inline float neg_s(float v) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) ^ 0x80000000u); }
inline double neg_d(double v) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) ^ 0x8000000000000000ull); }
inline float abs_s(float v) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) & 0x7FFFFFFFu); }
inline double abs_d(double v) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & 0x7FFFFFFFFFFFFFFFull); }
inline float sqrt_s(float v) { return ::sqrtf(v); }
inline double sqrt_d(double v) { return ::sqrt(v); }

// Compares (the c.cond family). Ordered compares are false when either operand is NaN;
// the unordered forms are then true.
template <typename F> inline bool c_f(F, F) { return false; }
template <typename F> inline bool c_un(F a, F b) { return std::isnan(a) || std::isnan(b); }
template <typename F> inline bool c_eq(F a, F b) { return a == b; }
template <typename F> inline bool c_ueq(F a, F b) { return c_un(a, b) || a == b; }
template <typename F> inline bool c_olt(F a, F b) { return a < b; }
template <typename F> inline bool c_ult(F a, F b) { return c_un(a, b) || a < b; }
template <typename F> inline bool c_ole(F a, F b) { return a <= b; }
template <typename F> inline bool c_ule(F a, F b) { return c_un(a, b) || a <= b; }
// Signalling forms compare the same way (no exception is modelled).
template <typename F> inline bool c_lt(F a, F b) { return a < b; }
template <typename F> inline bool c_le(F a, F b) { return a <= b; }
template <typename F> inline bool c_seq(F a, F b) { return a == b; }
template <typename F> inline bool c_ngt(F a, F b) { return c_ule(a, b); }
template <typename F> inline bool c_nge(F a, F b) { return c_ult(a, b); }
template <typename F> inline bool c_ngl(F a, F b) { return c_ueq(a, b); }

}  // namespace tarvo::kit
