// Small records the game's routines move through console RAM: three-float vectors and runs of
// words.
#pragma once

#include <cstdint>

#include "tarvo/kit.hpp"

namespace tarvoed::words {

using namespace tarvo::kit;

// The vector at an address (three floats).
struct Vec3 {
    float x, y, z;
};
inline Vec3 load_vec(const std::uint8_t* rdram, std::uint32_t a) {
    return {load_f32(rdram, a), load_f32(rdram, a + 4), load_f32(rdram, a + 8)};
}
inline void store_vec(std::uint8_t* rdram, std::uint32_t a, const Vec3& v) {
    store_f32(rdram, a, v.x);
    store_f32(rdram, a + 4, v.y);
    store_f32(rdram, a + 8, v.z);
}

// Word-by-word copy inside console RAM, lowest word first (nothing when source and destination
// are one).
inline void copy_words(std::uint8_t* rdram, std::uint32_t dst, std::uint32_t src, std::uint32_t bytes) {
    if (dst == src) return;
    for (std::uint32_t w = 0; w < bytes; w += 4) store_u32(rdram, dst + w, load_u32(rdram, src + w));
}

}  // namespace tarvoed::words
