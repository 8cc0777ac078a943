// Shared fixture of the effect-start tests: a recording spawner that fills the table's next
// record like the real one does (flags and position), a scripted random range and a clock.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <deque>
#include <utility>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace fxstart {
using namespace tarvo::kit;
using namespace tarvo::kit::testing;
using V3 = std::array<float, 3>;

constexpr std::uint32_t kTable = 0x800E8A70u, kCount = 0x800C5530u, kScale = 0x800F27A8u, kAngles = 0x800DCE18u;
constexpr std::uint32_t kFirstPass = 0x800C5534u, kClock = 0x800C5548u, kStep = 0x800C5550u, kFlag167 = 0x800C5546u;
constexpr std::uint32_t kP = 0x80100000u, kV = 0x80100010u, kW = 0x80250000u;
inline std::uint32_t rec(std::uint32_t i) { return kTable + 72 * i; }
inline std::uint32_t fb(float v) { return std::bit_cast<std::uint32_t>(v); }

struct Spawned {
    std::uint32_t flags;
    V3 at;
    bool has_vec;
    V3 vec;
    float q, r1, r2;
    std::uint32_t w;
    float scale;
};

class StartTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles d;
    std::vector<Spawned> spawns;
    std::vector<std::pair<float, float>> draws;
    std::deque<float> script;  // values the random range returns; empty: its low end
    bool full = false;
    float now = 10.0f;

    V3 vec(std::uint32_t a) const { return {load_f32(ram, a), load_f32(ram, a + 4), load_f32(ram, a + 8)}; }
    void put(std::uint32_t a, V3 v) { ram.put_words(a, {fb(v[0]), fb(v[1]), fb(v[2])}); }

    void SetUp() override {
        TARVO_REPLACE(d, func_800B3C00, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t stack = c->r[sp];
            Spawned s{arg_u32(c, 0), vec(arg_u32(c, 1)), arg_u32(c, 2) != 0, {}, std::bit_cast<float>(arg_u32(c, 3)),
                      load_f32(r, stack + 0x10), load_f32(r, stack + 0x14), load_u32(r, stack + 0x18), load_f32(r, kScale)};
            if (s.has_vec) s.vec = vec(arg_u32(c, 2));
            spawns.push_back(s);
            if (full) return set_ret(c, 0);
            const std::uint32_t n = load_u32(r, kCount), at = rec(n);
            store_u32(r, kCount, n + 1);
            store_u32(r, at, s.flags);
            put(at + 0x18, s.at);
            put(at + 0x0C, s.at);
            set_ret(c, at);
        });
        TARVO_REPLACE(d, func_800B39B0, [this](std::uint8_t*, cpu_context* c) {
            draws.emplace_back(fpr_f32(c, 12), fpr_f32(c, 14));
            float v = fpr_f32(c, 12);
            if (!script.empty()) {
                v = script.front();
                script.pop_front();
            }
            set_fpr_f32(c, 0, v);
        });
        TARVO_REPLACE(d, func_800B3AA4, [this](std::uint8_t*, cpu_context* c) { set_fpr_f32(c, 0, now); });
        // A true sine table: entry k is sin(2 pi k / 128).
        for (std::uint32_t k = 0; k < 128; ++k)
            store_f32(ram, kAngles + 4 * k, static_cast<float>(std::sin(6.283185307179586 * k / 128.0)));
        put(kP, {1.0f, 2.0f, 3.0f});
        put(kV, {4.0f, 5.0f, 6.0f});
    }
    // A spawner of the lower numbers: a0 = P, a1 = V, a2 = w, a3 = S.
    void run4(TranslatedFunc f, float s) { call_with_args(f, ram, &ctx, kP, kV, kW, fb(s)); }
    // The dispatcher or the start by number: a0 = N, a1 = P, a2 = V, a3 = w, sp+0x10 = S.
    void run(TranslatedFunc f, std::uint32_t n, float s) {
        store_u32(ram, ctx.r[sp] + 0x10, fb(s));
        call_with_args(f, ram, &ctx, n, kP, kV, kW);
    }
};
}  // namespace fxstart
