// Translated game functions, file 30 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

#include "game_physics.hpp"
#include "game_script.hpp"

// ---------------------------------------------------------------------------------------
// Object body records: reset, state clearing and configuration from a definition record. A
// body comes in three sizes chosen by its state bits: 340 bytes, 476 with bit 0x2, 824 with
// bit 0x4 (0x4 wins); with state bit 0x4000 its word +0x150 holds a 364-byte body state.

namespace {
namespace bodyrec {
namespace b = tarvoed::physics::body;
constexpr std::uint32_t kSizeBasic = 340, kSizeMid = 476, kSizeLarge = 824, kStateSize = 364;
constexpr std::uint32_t kHasState = 0x4000, kMid = 0x2, kLarge = 0x4;
constexpr std::uint32_t kResetKeep = 0x4400F, kResetMark = 0x80;
// body_scratch: the body code's work record, cleared around a reset.
constexpr std::uint32_t kScratch = 0x800E2840u, kScratchSize = 652;
// object_body fields the configuration writes beyond the shared layout (476- and 824-byte
// variants).
constexpr std::uint32_t kTangent = 0x14, kMidVec = 0x154, kMidWordA = 0x178, kMidWordB = 0x17C, kMidWordC = 0x180,
                        kLargeVec = 0x1DC;
constexpr std::uint32_t kResetByte = b::kLastSubsteps;  // u8 set to 1 by the reset
// Definition record fields.
constexpr std::uint32_t kDefKind = 0x00, kDefOptions = 0x04, kDefGravity = 0x08, kDefMidA = 0x0C, kDefMidB = 0x10,
                        kDefTangent = 0x14, kDefMidVec = 0x18, kDefLargeVec = 0x24, kDefWordA = 0x30, kDefWordB = 0x34,
                        kDefWordC = 0x38;

std::uint32_t size_of(std::uint32_t state) { return state & kLarge ? kSizeLarge : state & kMid ? kSizeMid : kSizeBasic; }
void clear(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t at, std::uint32_t bytes) {
    callv(rdram, ctx, func_800162C0, {at, 0, bytes});
}
void copy_words(std::uint8_t* rdram, std::uint32_t to, std::uint32_t from, std::uint32_t bytes) {
    for (std::uint32_t i = 0; i < bytes; i += 4) store_u32(rdram, to + i, load_u32(rdram, from + i));
}
// Bit `to` of `word` takes the value of bit `from` of `source`.
std::uint32_t take_bit(std::uint32_t word, std::uint32_t source, std::uint32_t from, std::uint32_t to) {
    return (source & from) ? (word | to) : (word & ~to);
}
}  // namespace bodyrec
}  // namespace

// Resets the body a0: everything cleared but the size and body-state bits of its state word
// (and the body state's address, whose record is cleared too); then state bit 0x80, the byte
// +0x14C = 1 and, for the 476-byte variant, +0x164 = 1.0. The scratch record is cleared before
// and after. v0 is what the last clearing call leaves.
TARVO_FUNC(func_80067C30) {
    namespace b = tarvoed::physics::body;
    const std::uint32_t body = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    bodyrec::clear(rdram, ctx, bodyrec::kScratch, bodyrec::kScratchSize);
    store_u32(rdram, body + b::kModeFlags, 0);
    const std::uint32_t old = load_u32(rdram, body + b::kStateFlags), keep = old & bodyrec::kResetKeep;
    store_u32(rdram, body + b::kStateFlags, keep);
    const bool had_state = (old & bodyrec::kHasState) != 0;
    std::uint32_t state = 0;
    if (had_state) {
        state = load_u32(rdram, body + b::kAux);
        callv(rdram, ctx, func_80068930, {state});
    }
    bodyrec::clear(rdram, ctx, body, bodyrec::size_of(keep));
    store_u32(rdram, body + b::kStateFlags, keep);
    if (had_state) store_u32(rdram, body + b::kAux, state);
    store_u32(rdram, body + b::kStateFlags, keep | bodyrec::kResetMark);
    store_u8(rdram, body + bodyrec::kResetByte, 1);
    if (keep & bodyrec::kMid) store_u32(rdram, body + b::kPushScale, 0x3F800000u);
    bodyrec::clear(rdram, ctx, bodyrec::kScratch, bodyrec::kScratchSize);
}

// The reset of a body under its second name: the same body a0, passed on as received.
TARVO_FUNC(func_80067D48) {
    StackFrame frame(ctx, 0x18);
    call_func(func_80067C30, rdram, ctx);
}

// Configures the body a0 from the kind-1 definition a1: property bits 0x1..0x40 and 0x80..0x2000
// and state bits 0x100, 0x200 and 0x100000 from the definition's option bits; gravity, slope
// tangent and its cosine; then the fields of the 476- or 824-byte variant.
TARVO_FUNC(func_80067D64) {
    namespace b = tarvoed::physics::body;
    namespace r = bodyrec;
    const std::uint32_t body = arg_u32(ctx, 0), def = arg_u32(ctx, 1);
    const std::uint32_t d = load_u32(rdram, def + r::kDefOptions);
    std::uint32_t m = load_u32(rdram, body + b::kModeFlags);
    for (std::uint32_t bit = 0x1; bit <= 0x40; bit <<= 1) m = r::take_bit(m, d, bit, bit);
    store_u32(rdram, body + b::kModeFlags, m);
    std::uint32_t s = load_u32(rdram, body + b::kStateFlags);
    s = r::take_bit(s, d, 0x80, 0x100);
    s = r::take_bit(s, d, 0x100, 0x200);
    s = r::take_bit(s, d, 0x20000, 0x100000);
    store_u32(rdram, body + b::kStateFlags, s);
    m = load_u32(rdram, body + b::kModeFlags);
    m = r::take_bit(m, d, 0x200, 0x80);
    for (std::uint32_t bit = 0x400; bit <= 0x8000; bit <<= 1) m = r::take_bit(m, d, bit, bit >> 2);
    store_u32(rdram, body + b::kModeFlags, m);
    store_u32(rdram, body + b::kGravity, load_u32(rdram, def + r::kDefGravity));
    store_u32(rdram, body + r::kTangent, load_u32(rdram, def + r::kDefTangent));
    const float x = load_f32(rdram, body + r::kTangent);
    const float one = std::bit_cast<float>(0x3F800000u);
    store_f32(rdram, body + b::kSlopeLimit, tarvoed::script::game_sqrt(rdram, ctx, one / (x * x + one)));
    s = load_u32(rdram, body + b::kStateFlags);
    s = (s & ~(0x200000u | 0x2000000u)) | 0x10u;
    store_u32(rdram, body + b::kStateFlags, s);
    if (s & r::kMid) {
        store_u32(rdram, body + b::kKeepOverride, load_u32(rdram, def + r::kDefMidA));
        store_u32(rdram, body + b::kBounceOverride, load_u32(rdram, def + r::kDefMidB));
        r::copy_words(rdram, body + r::kMidVec, def + r::kDefMidVec, 12);
        store_u32(rdram, body + r::kMidWordA, load_u32(rdram, def + r::kDefWordA));
        store_u32(rdram, body + r::kMidWordB, load_u32(rdram, def + r::kDefWordB));
        r::copy_words(rdram, body + b::kRestPos, body + b::kCurPos, 12);
        store_u32(rdram, body + r::kMidWordC, load_u32(rdram, def + r::kDefWordC));
    } else if (s & r::kLarge) {
        r::copy_words(rdram, body + r::kLargeVec, def + r::kDefLargeVec, 12);
    }
}

// Binds the definition a1 to the body a0, configuring it first when the definition's kind is 1.
// v0 = 1: one caller's summary gives that result and the routine's size leaves room for it.
TARVO_FUNC(func_80068114) {
    namespace r = bodyrec;
    const std::uint32_t body = arg_u32(ctx, 0), def = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, def + r::kDefKind) == 1) callv(rdram, ctx, func_80067D64, {body, def});
    store_u32(rdram, body + tarvoed::physics::body::kDef, def);
    set_ret(ctx, 1);
}

// Clears the 364-byte body state a0; v0 = a0.
TARVO_FUNC(func_80068930) {
    const std::uint32_t state = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    bodyrec::clear(rdram, ctx, state, bodyrec::kStateSize);
    set_ret(ctx, state);
}

// Copies the body a1 into the body a0, as many bytes as the source's variant holds. A
// destination with its own body state keeps it (and gets the source's state copied into it
// when the source has one); otherwise it ends up naming the source's body state.
TARVO_FUNC(func_80068158) {
    namespace b = tarvoed::physics::body;
    namespace r = bodyrec;
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    const bool kept = (load_u32(rdram, dst + b::kStateFlags) & r::kHasState) != 0;
    const std::uint32_t own_state = kept ? load_u32(rdram, dst + b::kAux) : 0u;
    const std::uint32_t src_flags = load_u32(rdram, src + b::kStateFlags);
    r::copy_words(rdram, dst, src, r::size_of(src_flags));
    if (!kept) return;
    store_u32(rdram, dst + b::kAux, own_state);
    // A state word without its record (address 0) has nothing to copy into.
    if ((src_flags & r::kHasState) && own_state != 0 && load_u32(rdram, src + b::kAux) != 0)
        r::copy_words(rdram, own_state, load_u32(rdram, src + b::kAux), r::kStateSize);
}
