#pragma once
// Console address translation.

#include <cstdint>

namespace ostrel {

// KSEG0 and KSEG1 addresses (0x80000000 to 0xBFFFFFFF) map to their physical address;
// every other address is returned unchanged.
constexpr std::uint32_t osVirtualToPhysical(std::uint32_t address) {
    return (address >= 0x80000000u && address <= 0xBFFFFFFFu) ? (address & 0x1FFFFFFFu) : address;
}

}  // namespace ostrel
