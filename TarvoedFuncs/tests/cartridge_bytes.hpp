#pragma once
// A big-endian cartridge image that a test builds piece by piece.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarvoed_test {

struct CartridgeBytes {
    std::vector<std::uint8_t> bytes;

    // Writes `data` at `at`, growing the image as needed.
    void put(std::uint32_t at, const std::vector<std::uint8_t>& data) {
        if (bytes.size() < at + data.size()) bytes.resize(at + data.size());
        std::copy(data.begin(), data.end(), bytes.begin() + at);
    }
    // Writes the big-endian word `w` at `at`.
    void put_word(std::uint32_t at, std::uint32_t w) {
        put(at, {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
                 static_cast<std::uint8_t>(w)});
    }
};

}  // namespace tarvoed_test
