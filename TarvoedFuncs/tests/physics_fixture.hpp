#pragma once
// Fixture for the transform and body-physics code: a console RAM image, a context, test
// doubles, a call helper that passes a0..a3 and builders of 88-byte transform records.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace physics_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

inline std::vector<float> sub(const std::vector<float>& a, const std::vector<float>& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

class PhysicsTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;

    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    CallList calls_of(const std::string& name) const { return doubles.calls_of(name); }

    void put_vec(std::uint32_t a, float x, float y, float z) {
        store_f32(ram, a, x);
        store_f32(ram, a + 4, y);
        store_f32(ram, a + 8, z);
    }
    std::vector<float> vec(std::uint32_t a, int n = 3) const {
        std::vector<float> v;
        for (int i = 0; i < n; ++i) v.push_back(load_f32(ram, a + 4 * static_cast<std::uint32_t>(i)));
        return v;
    }
    // A transform record: kind, pos, rot and rot_aux (rot_aux = rot when none is given).
    void put_transform(std::uint32_t t, std::uint32_t kind, std::vector<float> pos, std::vector<float> rot,
                       std::vector<float> aux = {}) {
        store_u32(ram, t, kind);
        for (int i = 0; i < 3; ++i) store_f32(ram, t + 4 + 4 * static_cast<std::uint32_t>(i), pos[static_cast<std::size_t>(i)]);
        if (aux.empty()) aux = rot;
        for (int i = 0; i < 9; ++i) {
            store_f32(ram, t + 0x10 + 4 * static_cast<std::uint32_t>(i), rot[static_cast<std::size_t>(i)]);
            store_f32(ram, t + 0x34 + 4 * static_cast<std::uint32_t>(i), aux[static_cast<std::size_t>(i)]);
        }
    }
    static std::vector<float> identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }
    // The game's sine and cosine as recording doubles over the host's.
    void host_trig() {
        TARVO_REPLACE(doubles, func_80003B30, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, std::sin(f12_f32(c))); });
        TARVO_REPLACE(doubles, func_80003660, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, std::cos(f12_f32(c))); });
    }
};

}  // namespace physics_test
