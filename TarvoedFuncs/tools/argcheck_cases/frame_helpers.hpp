// Helpers of the cases kept in a header: they receive the caller's frame by reference.
#pragma once
#include <cstdint>

#include "tarvo/kit.hpp"

namespace cases {
// Fills the first two outgoing stack words of the caller's frame; the caller makes the call.
inline void put_two(std::uint8_t* rdram, const tarvo::kit::StackFrame& frame, std::uint32_t a, std::uint32_t b) {
    tarvo::kit::store_u32(rdram, frame.addr(0x10), a);
    tarvo::kit::store_u32(rdram, frame.addr(0x14), b);
}
}  // namespace cases
