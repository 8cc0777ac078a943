// Translated game functions, file 33 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// Empty debug report.
TARVO_FUNC(func_80078338) {}

// ---------------------------------------------------------------------------------------
// Four-word records: creation and the accessors that lie in this file.

// v0 = a new four-word record, all words 0 (the zeroed allocation stops the game when full).
TARVO_FUNC(func_8007A780) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t record = callv(rdram, ctx, func_80080184, {16});
    for (std::uint32_t i = 0; i < 4; ++i) store_u32(rdram, record + 4 * i, 0);
    set_ret(ctx, record);
}

TARVO_FUNC(func_8007A7AC) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x4)); }
TARVO_FUNC(func_8007A7B4) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x8)); }

// ---------------------------------------------------------------------------------------
// Input tracking (hold counters and the history of fresh presses) and the input conditions:
// the per-frame evaluator, the state predicates and the handlers of the expression tokens.

#include "game_input.hpp"
#include "game_memory.hpp"

namespace {
using namespace tarvoed::input_track;

std::uint32_t device_type(const std::uint8_t* rdram, std::uint32_t d) { return load_u8(rdram, kDeviceTypes + d); }
// The hold counter of (device, selector); 0 for a selector outside the device's 32.
std::uint32_t hold_counter(std::uint32_t d, std::int32_t s) {
    if (s < 0 || s >= static_cast<std::int32_t>(kSelectorsPerDevice)) return 0;
    return kHoldCounters + kSelectorsPerDevice * d + static_cast<std::uint32_t>(s);
}

// Counts the byte at `at` up, saturating at 255 (the smaller of the two in single precision).
void count_up(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t at) {
    set_fpr_f32(ctx, 12, static_cast<float>(static_cast<std::int32_t>(load_u8(rdram, at)) + 1));
    set_fpr_f32(ctx, 14, 255.0f);
    call_func(func_80003320, rdram, ctx);
    store_u8(rdram, at, static_cast<std::uint8_t>(trunc_w(ret_f32(ctx))));
}

// The library's queries of the four directions 0..3: newly entered, held now, newly left (bit).
constexpr tarvo::TranslatedFunc kDirPressed[4] = {func_8009A17C, func_8009A258, func_80099FC4, func_8009A0A0};
constexpr tarvo::TranslatedFunc kDirHeld[4] = {func_80099EBC, func_80099F40, func_80099DB4, func_80099E38};
constexpr std::uint32_t kDirBits[4] = {4, 8, 1, 2};

bool query_is(std::uint8_t* rdram, cpu_context* ctx, tarvo::TranslatedFunc q, std::uint32_t d, std::uint32_t want) {
    return callv(rdram, ctx, q, {d}) == want;
}
bool query_is(std::uint8_t* rdram, cpu_context* ctx, tarvo::TranslatedFunc q, std::uint32_t d, std::uint32_t m, std::uint32_t want) {
    return callv(rdram, ctx, q, {d, m}) == want;
}

// --- expression tokens ---

std::uint32_t cursor(const std::uint8_t* rdram) { return load_u32(rdram, kCondCursor); }
void set_cursor(std::uint8_t* rdram, std::uint32_t at) { store_u32(rdram, kCondCursor, at); }
std::uint32_t token(std::uint32_t t, std::uint32_t k) { return t + kTokenSize * k; }
std::int32_t tok_value(const std::uint8_t* rdram, std::uint32_t tok) { return load_s16(rdram, tok + kTokValue); }
std::uint32_t tok_word(const std::uint8_t* rdram, std::uint32_t tok) { return load_u32(rdram, tok + kTokValue); }
bool in_range(const std::uint8_t* rdram, std::uint32_t tok, std::uint32_t c) {
    return load_u8(rdram, tok + kTokMin) <= c && c <= load_u8(rdram, tok + kTokMax);
}

// Evaluates the sub-expression at `at` through the handler table; a missing handler is false
// and consumes nothing.
bool evaluate(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t at) {
    const std::uint32_t handler = load_u32(rdram, kHandlerTable + 4 * load_u8(rdram, at + kTokOp));
    if (handler == 0) return false;
    set_reg(ctx, a0, at);
    call_vram(rdram, ctx, handler);
    return (ret_u32(ctx) & 0xFF) == 1;
}

void result(cpu_context* ctx, bool b) { set_ret(ctx, b ? 1 : 0); }

enum class Types { Three, ThreeOrFour, Four };
// A device number outside 0..15 (from the game's data) names no device.
bool type_ok(const std::uint8_t* rdram, std::uint32_t d, Types types) {
    if (d >= kDeviceCount) return false;
    const std::uint32_t t = device_type(rdram, d);
    switch (types) {
    case Types::Three: return t == 3;
    case Types::ThreeOrFour: return t == 3 || t == 4;
    case Types::Four: return t == 4;
    }
    return false;
}

// Device in token 1, selector in token 2; the cursor ends after token 2.
struct Operands {
    std::uint32_t d;
    std::int32_t s;
    std::uint32_t range_token;
};
Operands take_device_selector(std::uint8_t* rdram, std::uint32_t t) {
    set_cursor(rdram, token(t, 3));
    return {static_cast<std::uint32_t>(tok_value(rdram, token(t, 1))), tok_value(rdram, token(t, 2)), token(t, 2)};
}
std::uint32_t type3_mask(const std::uint8_t* rdram, std::int32_t s) { return load_u32(rdram, kType3Masks + 4 * static_cast<std::uint32_t>(s)); }
std::uint32_t type4_mask(const std::uint8_t* rdram, std::int32_t s) { return load_u32(rdram, kType4Masks + 4 * static_cast<std::uint32_t>(s)); }

// Pressed (fresh press) or released (just let go) of a direction or a type-3 button.
void digital(std::uint8_t* rdram, cpu_context* ctx, Types types, bool released) {
    const Operands o = take_device_selector(rdram, arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    if (!type_ok(rdram, o.d, types)) return result(ctx, false);
    if (o.s >= 0 && o.s <= 3) {
        if (released) return result(ctx, query_is(rdram, ctx, func_8009A5E8, o.d, kDirBits[o.s], kTrue));
        return result(ctx, query_is(rdram, ctx, kDirPressed[o.s], o.d, kTrue));
    }
    if (o.s >= 10 && o.s <= 15)
        return result(ctx, query_is(rdram, ctx, released ? func_8009A4E8 : func_8009A3E8, o.d, type3_mask(rdram, o.s), kTrue));
    result(ctx, false);
}

// Pressed or released of a type-4 button (selectors 16..31).
void digital4(std::uint8_t* rdram, cpu_context* ctx, bool released) {
    const Operands o = take_device_selector(rdram, arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    if (!type_ok(rdram, o.d, Types::Four) || o.s < 16 || o.s > 31) return result(ctx, false);
    result(ctx, query_is(rdram, ctx, released ? func_8009A4E8 : func_8009A3E8, o.d, type4_mask(rdram, o.s), kTrue));
}

// Hold-frame range of a direction or type-3 button, tested when the held query gives `on`.
void hold_range(std::uint8_t* rdram, cpu_context* ctx, Types types, std::uint32_t on) {
    const Operands o = take_device_selector(rdram, arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    if (!type_ok(rdram, o.d, types)) return result(ctx, false);
    bool hit = false;
    if (o.s >= 0 && o.s <= 3)
        hit = query_is(rdram, ctx, kDirHeld[o.s], o.d, on);
    else if (o.s >= 10 && o.s <= 15)
        hit = query_is(rdram, ctx, func_8009A334, o.d, type3_mask(rdram, o.s), on);
    else
        return result(ctx, false);
    result(ctx, hit && in_range(rdram, o.range_token, load_u8(rdram, hold_counter(o.d, o.s))));
}

void hold_range4(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t on) {
    const Operands o = take_device_selector(rdram, arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    if (!type_ok(rdram, o.d, Types::Four) || o.s < 16 || o.s > 31) return result(ctx, false);
    const bool hit = query_is(rdram, ctx, func_8009A334, o.d, type4_mask(rdram, o.s), on);
    result(ctx, hit && in_range(rdram, o.range_token, load_u8(rdram, hold_counter(o.d, o.s))));
}

// The duration of the condition whose address token 1 holds.
std::int32_t other_duration(std::uint8_t* rdram, const cpu_context* ctx) {
    const std::uint32_t t = arg_u32(ctx, 0);
    set_cursor(rdram, token(t, 2));
    return load_s32(rdram, tok_word(rdram, token(t, 1)) + kCondDuration);
}

// The history entry at the sequence index, 0 when the index lies past the history.
std::uint32_t sequence_entry(std::uint8_t* rdram) {
    const std::int32_t i = load_s32(rdram, kSeqIndex);
    store_u32(rdram, kSeqIndex, static_cast<std::uint32_t>(i + 1));
    if (i < 0 || i >= load_s16(rdram, kHistoryLen)) return 0;
    return load_u32(rdram, kHistory) + kEventSize * static_cast<std::uint32_t>(i);
}
bool event_matches(const std::uint8_t* rdram, std::uint32_t e, std::uint32_t state, std::uint32_t code, std::uint32_t key_token) {
    return e != 0 && load_u8(rdram, e + kEvState) == state && load_u8(rdram, e + kEvDevice) == code &&
           load_s16(rdram, e + kEvKey) == tok_value(rdram, key_token) && in_range(rdram, key_token, load_u8(rdram, e + kEvFrames));
}
// Step on a history entry of device code 1: key and range in token 1.
void sequence_step(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t state) {
    const std::uint32_t t = arg_u32(ctx, 0);
    set_cursor(rdram, token(t, 2));
    const std::uint32_t e = sequence_entry(rdram);
    result(ctx, event_matches(rdram, e, state, 1, token(t, 1)));
}
// Step on a history entry of a device: device in token 1, key and range in token 2.
void sequence_device_step(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t state) {
    const std::uint32_t t = arg_u32(ctx, 0);
    set_cursor(rdram, token(t, 3));
    const std::uint32_t code = static_cast<std::uint32_t>(tok_value(rdram, token(t, 1)) + 2) & 0xFF;
    const std::uint32_t e = sequence_entry(rdram);
    result(ctx, event_matches(rdram, e, state, code, token(t, 2)));
}

std::int32_t duration_of(const std::uint8_t* rdram, const cpu_context* ctx) { return load_s32(rdram, arg_u32(ctx, 0) + kCondDuration); }
}  // namespace

// One frame of input tracking: hold counters and fresh presses of the polled devices (input
// mode 2 only), then the ageing of the history entries. a0 is not read.
// A history of fewer than one entry takes no new event (the shift and the write would lie
// outside it).
TARVO_FUNC(func_80078530) {
    StackFrame frame(ctx, 0x40);
    if (load_u8(rdram, kInputMode) == 2) {
        bool found = false;
        std::uint32_t ev_code = 0, ev_key = 0;
        for (std::uint32_t c = kFirstDeviceCode; c < kDeviceCodeEnd && !found; ++c) {
            const std::uint32_t d = c - kFirstDeviceCode, t = device_type(rdram, d);
            if (t != 3 && t != 4) continue;
            bool dir_found = false;
            for (std::uint32_t k = 0; k < 4; ++k) {
                const std::uint32_t counter = hold_counter(d, static_cast<std::int32_t>(k));
                if (query_is(rdram, ctx, kDirPressed[k], d, kTrue)) {
                    found = dir_found = true;
                    ev_code = c;
                    ev_key = k;
                    store_u8(rdram, counter, 0);
                } else if (query_is(rdram, ctx, func_8009A5E8, d, kDirBits[k], kTrue)) {
                    store_u8(rdram, counter, 0);
                }
                count_up(rdram, ctx, counter);
            }
            if (dir_found) continue;
            for (std::uint32_t i = 0; i < kKeyEntries; ++i) {
                const std::int32_t s = load_s16(rdram, kKeyTable + kKeyEntrySize * i);
                const std::uint32_t m = load_u32(rdram, kButtonMasks + 4 * i);
                const std::uint32_t counter = hold_counter(d, s);
                bool fresh = false;
                if (query_is(rdram, ctx, func_8009A3E8, d, m, kTrue)) {
                    found = fresh = true;
                    ev_code = c;
                    ev_key = static_cast<std::uint32_t>(s);
                    if (counter != 0) store_u8(rdram, counter, 0);
                } else if (query_is(rdram, ctx, func_8009A4E8, d, m, kTrue)) {
                    if (counter != 0) store_u8(rdram, counter, 0);
                }
                if (counter != 0) count_up(rdram, ctx, counter);
                if (fresh) break;
            }
        }
        const std::int32_t len = load_s16(rdram, kHistoryLen);
        if (found && len >= 1) {
            const std::uint32_t history = load_u32(rdram, kHistory);
            if (len >= 2) callv(rdram, ctx, func_80016254, {history + kEventSize, history, kEventSize * static_cast<std::uint32_t>(len - 1)});
            store_u8(rdram, history + kEvState, kHeld);
            store_u8(rdram, history + kEvDevice, static_cast<std::uint8_t>(ev_code));
            store_u8(rdram, history + kEvFrames, 0);
            store_u8(rdram, history + 3, 0);
            store_u16(rdram, history + kEvKey, static_cast<std::uint16_t>(ev_key));
        }
    }
    for (std::int32_t j = 0; j < load_s16(rdram, kHistoryLen); ++j) {
        const std::uint32_t e = load_u32(rdram, kHistory) + kEventSize * static_cast<std::uint32_t>(j);
        const std::uint32_t code = load_u8(rdram, e + kEvDevice), state = load_u8(rdram, e + kEvState);
        const bool polled = code >= kFirstDeviceCode && code < kDeviceCodeEnd;
        if (polled && state == kHeld) {
            const std::uint32_t d = code - kFirstDeviceCode;
            const std::int32_t key = load_s16(rdram, e + kEvKey);
            bool held = false;
            if (key >= 0 && key <= 3)
                held = query_is(rdram, ctx, kDirHeld[key], d, kTrue);
            else if (key >= 10 && key <= 15)
                held = query_is(rdram, ctx, func_8009A334, d, type3_mask(rdram, key), kTrue);
            if (held)
                count_up(rdram, ctx, e + kEvFrames);
            else
                store_u8(rdram, e + kEvState, kReleasedNow);
        } else if (!polled && state == kHeld) {
            store_u8(rdram, e + kEvState, kReleasedNow);
        } else if (state == kReleasedNow) {
            store_u8(rdram, e + kEvState, kReleased);
        }
    }
}

// Per-frame evaluation of every active input condition; a0 is not read.
TARVO_FUNC(func_8007838C) {
    StackFrame frame(ctx, 0x28);
    if (load_u8(rdram, kInputMode) == 2 && callv(rdram, ctx, func_80099020, {1}) == kError) return;
    callv(rdram, ctx, func_80078530, {1});
    for (std::uint32_t i = 0; i < load_u32(rdram, kConditionCount); ++i) {
        const std::uint32_t r = load_u32(rdram, kConditionArray) + kConditionSize * i;
        if (load_u8(rdram, r + kCondActive) != 1) continue;
        store_u32(rdram, kCondCurrent, r);
        store_f32(rdram, r + kCondAnalog, 0.0f);
        const std::uint32_t expr = load_u32(rdram, r + kCondExpr);
        set_cursor(rdram, expr);
        const bool holds = expr != 0 && evaluate(rdram, ctx, expr);
        const std::int32_t duration = load_s32(rdram, r + kCondDuration);
        std::int32_t next = duration;
        if (holds) {
            if (duration > 0) next = duration + 1;
            else if (duration < 0) next = 1;
        } else {
            if (duration < 0) next = duration - 1;
            else if (duration > 0) next = -1;
        }
        store_u32(rdram, r + kCondDuration, static_cast<std::uint32_t>(next));
    }
}

TARVO_FUNC(func_80078340) { result(ctx, duration_of(rdram, ctx) == 1); }
TARVO_FUNC(func_80078350) { result(ctx, duration_of(rdram, ctx) > 0); }
TARVO_FUNC(func_8007835C) { result(ctx, duration_of(rdram, ctx) == -1); }
TARVO_FUNC(func_8007836C) { result(ctx, duration_of(rdram, ctx) < 0); }
// v0 = the analog value of condition a0, truncated.
TARVO_FUNC(func_80078378) { set_ret(ctx, static_cast<std::uint32_t>(trunc_w(load_f32(rdram, arg_u32(ctx, 0) + kCondAnalog)))); }

// and: both operands are evaluated.
TARVO_FUNC(func_80078D40) {
    const std::uint32_t t = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    set_cursor(rdram, token(t, 1));
    const bool a = evaluate(rdram, ctx, token(t, 1));
    const bool b = evaluate(rdram, ctx, cursor(rdram));
    result(ctx, a && b);
}

// or: both operands are evaluated.
TARVO_FUNC(func_80078DDC) {
    const std::uint32_t t = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    set_cursor(rdram, token(t, 1));
    const bool a = evaluate(rdram, ctx, token(t, 1));
    const bool b = evaluate(rdram, ctx, cursor(rdram));
    result(ctx, a || b);
}

// not.
TARVO_FUNC(func_80078E78) {
    const std::uint32_t t = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_cursor(rdram, token(t, 1));
    result(ctx, !evaluate(rdram, ctx, token(t, 1)));
}

// Always-false operators; the cursor stays.
TARVO_FUNC(func_80078EC8) { set_ret(ctx, 0); }
TARVO_FUNC(func_80078ED0) { set_ret(ctx, 0); }
TARVO_FUNC(func_80078ED8) { set_ret(ctx, 0); }
TARVO_FUNC(func_80078EE0) { set_ret(ctx, 0); }

// Fresh press / release of a direction or button (type 3, or types 3 and 4).
TARVO_FUNC(func_80078EE8) { digital(rdram, ctx, Types::Three, false); }
TARVO_FUNC(func_800798AC) { digital(rdram, ctx, Types::ThreeOrFour, false); }
TARVO_FUNC(func_80079018) { digital(rdram, ctx, Types::Three, true); }
TARVO_FUNC(func_800799E4) { digital(rdram, ctx, Types::ThreeOrFour, true); }
// Fresh press / release of a type-4 button.
TARVO_FUNC(func_8007958C) { digital4(rdram, ctx, false); }
TARVO_FUNC(func_80079630) { digital4(rdram, ctx, true); }
// Hold-frame range while held / while not held.
TARVO_FUNC(func_80079148) { hold_range(rdram, ctx, Types::Three, kTrue); }
TARVO_FUNC(func_800792C0) { hold_range(rdram, ctx, Types::Three, kFalse); }
TARVO_FUNC(func_80079B1C) { hold_range(rdram, ctx, Types::ThreeOrFour, kTrue); }
TARVO_FUNC(func_80079C98) { hold_range(rdram, ctx, Types::ThreeOrFour, kFalse); }
TARVO_FUNC(func_800796D4) { hold_range4(rdram, ctx, kTrue); }
TARVO_FUNC(func_800797C0) { hold_range4(rdram, ctx, kFalse); }

// Analog range: device, selector 4..9, low and high. The stick value comes as a console double
// into a stack slot; for a selector outside 4..9 nothing is queried and the slot holds 0.0.
TARVO_FUNC(func_80079438) {
    const std::uint32_t t = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t slot = frame.addr(0x20);
    set_cursor(rdram, token(t, 5));
    const std::uint32_t d = static_cast<std::uint32_t>(tok_value(rdram, token(t, 1)));
    const std::int32_t s = tok_value(rdram, token(t, 2)), low = tok_value(rdram, token(t, 3)), high = tok_value(rdram, token(t, 4));
    if (!type_ok(rdram, d, Types::Four)) return result(ctx, false);
    store_f64(rdram, slot, 0.0);
    if (s >= 4 && s <= 9) callv(rdram, ctx, func_800992C4, {d, 1u << (s - 4), slot});
    const double product = load_f64(rdram, slot) * load_f64(rdram, kAnalogScale);
    const std::int32_t u = trunc_w(product);
    if (low <= u && u <= high) {
        store_f32(rdram, load_u32(rdram, kCondCurrent) + kCondAnalog, static_cast<float>(product));
        return result(ctx, true);
    }
    result(ctx, false);
}

// State of another condition: just true, true, just false, false.
TARVO_FUNC(func_80079E14) { result(ctx, other_duration(rdram, ctx) == 1); }
TARVO_FUNC(func_80079E60) { result(ctx, other_duration(rdram, ctx) > 0); }
TARVO_FUNC(func_80079EAC) { result(ctx, other_duration(rdram, ctx) == -1); }
TARVO_FUNC(func_80079EF8) { result(ctx, other_duration(rdram, ctx) < 0); }

// Sequence of n steps through the history; stops at the first step that fails.
TARVO_FUNC(func_80079F44) {
    const std::uint32_t t = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::int32_t n = static_cast<std::int32_t>(tok_word(rdram, token(t, 1)));
    store_u32(rdram, kSeqIndex, 0);
    set_cursor(rdram, token(t, 2));
    for (std::int32_t k = 0; k < n; ++k)
        if (!evaluate(rdram, ctx, cursor(rdram))) return result(ctx, false);
    result(ctx, true);
}

// Sequence steps on history entries of code 1 (released earlier / released this frame) and of
// a named device.
TARVO_FUNC(func_8007A000) { sequence_step(rdram, ctx, kReleased); }
TARVO_FUNC(func_8007A0A0) { sequence_step(rdram, ctx, kReleasedNow); }
TARVO_FUNC(func_8007A140) { sequence_device_step(rdram, ctx, kReleased); }
TARVO_FUNC(func_8007A1FC) { sequence_device_step(rdram, ctx, kReleasedNow); }

// ---------------------------------------------------------------------------------------
// Input module set-up: module id, heap, history, devices and condition activation.

namespace {
std::uint32_t input_id(const std::uint8_t* rdram) { return load_u8(rdram, kInputModuleId); }
std::uint32_t input_table(const std::uint8_t* rdram) { return load_u32(rdram, kHeapGroups + 4 * input_id(rdram)); }
void clear(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t at, std::uint32_t n) { callv(rdram, ctx, func_800162C0, {at, 0, n}); }
template <typename F>
void each_condition(std::uint8_t* rdram, F f) {
    for (std::uint32_t i = 0; i < load_u32(rdram, kConditionCount); ++i) f(load_u32(rdram, kConditionArray) + kConditionSize * i);
}
}  // namespace

// Assigns the input module id once, then its group of one heap.
TARVO_FUNC(func_8007A2C0) {
    StackFrame frame(ctx, 0x18);
    if (input_id(rdram) == 255) store_u8(rdram, kInputModuleId, static_cast<std::uint8_t>(callv(rdram, ctx, func_80077E90, {})));
    callv(rdram, ctx, func_8009BFE0, {input_id(rdram), 1, 100000});
}

// Creates heap 0 of the input module: a0 bytes, alignment 4, flags 13.
TARVO_FUNC(func_8007A314) {
    const std::uint32_t size = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, 100000);
    frame.set_arg(rdram, 5, 4);
    frame.set_arg(rdram, 6, 13);
    callv(rdram, ctx, func_8009A948, {0, input_id(rdram), input_table(rdram), size});
}

// Start: a history of a0 entries, cleared device state, the input library started and the
// present devices marked idle. The device loop stops at the 16 device-type bytes whatever count
// the library reports (0x7FFF when it is not ready).
TARVO_FUNC(func_8007A368) {
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFFFF;
    StackFrame frame(ctx, 0x28);
    store_u16(rdram, kHistoryLen, static_cast<std::uint16_t>(n));
    callv(rdram, ctx, func_8009BE94, {input_id(rdram), 0, 0});
    const std::uint32_t history = callv(rdram, ctx, func_8009AD04, {kEventSize * n, 0});
    store_u32(rdram, kHistory, history);
    clear(rdram, ctx, history, kEventSize * n);
    clear(rdram, ctx, 0x800E2B43u, 256);
    clear(rdram, ctx, kHoldCounters, 576);
    store_u64(rdram, 0x800E2E8Cu, 0);
    store_u32(rdram, 0x800E2E94u, 0);
    store_u8(rdram, kInputMode, 0);
    clear(rdram, ctx, 0x800E2B31u, 18);
    if (callv(rdram, ctx, func_80098F60, {2}) == kError) return;
    store_u8(rdram, kInputMode, 1);
    call_func(func_80099434, rdram, ctx);
    for (std::uint32_t d = 0; d < kDeviceCount && static_cast<std::int32_t>(d) < static_cast<std::int32_t>(callv(rdram, ctx, func_80099C0C, {})); ++d) {
        if (callv(rdram, ctx, func_80099640, {d}) != kError && callv(rdram, ctx, func_80099C3C, {d}) == kTrue)
            store_u8(rdram, kDeviceTypes + d, 1);
    }
}

TARVO_FUNC(func_8007A4EC) {
    each_condition(rdram, [&](std::uint32_t r) { store_u32(rdram, r + kCondDuration, static_cast<std::uint32_t>(kDurationReset)); });
}

TARVO_FUNC(func_8007A53C) {
    StackFrame frame(ctx, 0x20);
    each_condition(rdram, [&](std::uint32_t r) { callv(rdram, ctx, func_8007A598, {r}); });
}

TARVO_FUNC(func_8007A598) {
    const std::uint32_t r = arg_u32(ctx, 0);
    store_u8(rdram, r + kCondActive, 1);
    store_u32(rdram, r + kCondDuration, static_cast<std::uint32_t>(kDurationReset));
}

TARVO_FUNC(func_8007A5AC) {
    const std::uint32_t r = arg_u32(ctx, 0);
    store_u8(rdram, r + kCondActive, 0);
    store_u32(rdram, r + kCondDuration, static_cast<std::uint32_t>(kDurationReset));
}

// Every polled device back to idle.
TARVO_FUNC(func_8007A5BC) {
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t d = 0; d < kDeviceCount; ++d) {
        const std::uint32_t t = device_type(rdram, d);
        if (t != 3 && t != 4) continue;
        store_u8(rdram, kDeviceTypes + d, 1);
        callv(rdram, ctx, func_80099D38, {d});
    }
}

// Every idle device polled as type 4.
TARVO_FUNC(func_8007A648) {
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t d = 0; d < kDeviceCount; ++d) {
        if (device_type(rdram, d) != 1) continue;
        store_u8(rdram, kDeviceTypes + d, 4);
        callv(rdram, ctx, func_80099CB8, {d});
    }
}

// v0 = a zeroed block of a0 bytes from the input module's heap 0; running out is fatal.
TARVO_FUNC(func_8007A6D8) {
    const std::uint32_t size = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_8009BE94, {input_id(rdram), 0, 0});
    const std::uint32_t p = callv(rdram, ctx, func_8009AD04, {size, 0});
    if (p != 0) {
        clear(rdram, ctx, p, size);
        return set_ret(ctx, p);
    }
    callv(rdram, ctx, func_80078054, {0});
    tarvoed::memory::report_error(rdram, ctx, 15, input_id(rdram), 14);
    set_ret(ctx, 0);
}
