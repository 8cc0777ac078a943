#pragma once
// One 64-bit display-list command as it lies in the console RAM image: two words, each in host
// byte order (the image keeps every aligned console word in host order).

#include <cstdint>

#include "qx64/gbi.hpp"

namespace QX64 {

struct DisplayList {
    std::uint32_t w0 = 0;
    std::uint32_t w1 = 0;

    // Bits [position, position + width) of each word; position and width are taken modulo 32.
    constexpr std::uint32_t word0Bits(std::uint32_t position, std::uint32_t width) const {
        return bits(w0, position, width);
    }
    constexpr std::uint32_t word1Bits(std::uint32_t position, std::uint32_t width) const {
        return bits(w1, position, width);
    }
    constexpr std::uint8_t opcode() const { return static_cast<std::uint8_t>(w0 >> 24); }

private:
    static constexpr std::uint32_t bits(std::uint32_t w, std::uint32_t position, std::uint32_t width) {
        position &= 31;
        width &= 31;
        return (w >> position) & ((1u << width) - 1u);
    }
};
static_assert(sizeof(DisplayList) == 8);

// A command handler: the State and the walk's cursor, which points at the command being run.
using GBIFunction = GBIInstruction;

}  // namespace QX64
