// Property access by number: the property-kind table (per property its value type, getter and
// setter) and the value-type table (per type its after-get and before-set converters), and the
// converters that these tables point to, which act on a script value in place.
#pragma once

#include <bit>
#include <cstdint>

#include "game_script.hpp"
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

namespace tarvoed::props {

using namespace tarvo::kit;

// property_kind_table: 12-byte entries of value-type index, getter, setter.
inline constexpr std::uint32_t kPropertyKinds = 0x800C0660u;
// value_type_table: 12-byte entries of an unread word, after-get converter, before-set converter.
inline constexpr std::uint32_t kValueTypes = 0x800C0684u;
inline constexpr std::uint32_t kEntrySize = 12;

// Word `field` of entry `index` of one of the tables.
inline std::uint32_t table_word(const std::uint8_t* rdram, std::uint32_t table, std::uint32_t index, std::uint32_t field) {
    return load_u32(rdram, table + kEntrySize * index + field);
}

// To float: an integer word becomes a float tagged 8; a float stays as it is.
inline void to_float(std::uint8_t* rdram, std::uint32_t value) {
    using namespace tarvoed::script;
    if (load_u32(rdram, value + kValueTag) == kTagFloat) return;
    store_f32(rdram, value + kValueX, cvt_s_w(load_s32(rdram, value + kValueX)));
    store_u32(rdram, value + kValueTag, kTagFloat);
}

// To integer by truncation toward zero (out of range or NaN: 0x80000000); other tags stay.
inline void to_int_truncated(std::uint8_t* rdram, std::uint32_t value) {
    using namespace tarvoed::script;
    if (load_u32(rdram, value + kValueTag) != kTagFloat) return;
    store_u32(rdram, value + kValueTag, kTagInt);
    store_u32(rdram, value + kValueX, static_cast<std::uint32_t>(trunc_w_s(load_f32(rdram, value + kValueX))));
}

// To integer with saturation, through the shared conversion routine: the converter's own
// call frame around it, v0 = the routine's answer (1 converted, 0 not).
inline void to_int_saturated(std::uint8_t* rdram, cpu_context* ctx) {
    const std::uint32_t value = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80045B50, {value});
}

}  // namespace tarvoed::props
