#pragma once
// Fixture for the scene code: a console RAM image, a context, a bump heap standing in for the
// game's zeroed allocation, a fatal stop that ends the call under test, and small record
// builders (scene nodes, transforms, zone data).

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace scene_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// Thrown by the fatal-stop stand-in; the call under test ends there.
struct GameStopped {};

struct Stub {
    const void* fn;
    const char* name;
};
#define SCENE_S(f) ::scene_test::Stub{reinterpret_cast<const void*>(&f), #f}

inline std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }

class SceneTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    bool stopped = false;
    std::uint32_t heap_next = 0x80300000u;
    // The line numbers passed to the report routine before a stop.
    std::vector<std::uint32_t> report_lines;

    void stub_all(std::initializer_list<Stub> stubs) {
        for (const Stub& s : stubs) doubles.replace(s.fn, s.name);
    }
    // A zeroed bump heap for func_80080184 and the frame memory func_8007E6B8.
    void stub_heap() {
        auto alloc = [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t size = reg_u32(c, a0);
            const std::uint32_t at = heap_next;
            for (std::uint32_t i = 0; i < size; ++i) store_u8(r, at + i, 0);
            heap_next += (size + 15) & ~15u;
            set_ret(c, size == 0 ? 0 : at);
        };
        TARVO_REPLACE(doubles, func_80080184, alloc);
        TARVO_REPLACE(doubles, func_8007E6B8, alloc);
    }
    // The word-at-address accessor (not written yet elsewhere).
    void stub_word_read() {
        TARVO_REPLACE(doubles, func_8007A884, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0))); });
    }
    void stub_stops() {
        TARVO_REPLACE(doubles, func_800034F0, [this](std::uint8_t*, cpu_context* c) { report_lines.push_back(reg_u32(c, a2)); });
        TARVO_REPLACE(doubles, func_8008498C, [](std::uint8_t*, cpu_context*) { throw GameStopped{}; });
    }
    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        stopped = false;
        const std::uint32_t sp_before = reg_u32(&ctx, sp);
        try {
            return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
        } catch (const GameStopped&) {
            stopped = true;
            EXPECT_EQ(reg_u32(&ctx, sp), sp_before) << "the stack frames unwound";
            return 0;
        }
    }
    // Stack words for the next call: sp+0x10, sp+0x14, ...
    void stack_args(std::initializer_list<std::uint32_t> words) {
        std::uint32_t at = reg_u32(&ctx, sp) + 0x10;
        for (std::uint32_t w : words) {
            store_u32(ram, at, w);
            at += 4;
        }
    }
    std::vector<std::string> names() const { return doubles.call_names(); }

    void put_vec(std::uint32_t at, float x, float y, float z) {
        store_f32(ram, at, x);
        store_f32(ram, at + 4, y);
        store_f32(ram, at + 8, z);
    }
    std::vector<float> vec(std::uint32_t at) const { return {load_f32(ram, at), load_f32(ram, at + 4), load_f32(ram, at + 8)}; }
    // A transform record: kind, translation and the identity matrix at +0x10.
    void put_transform(std::uint32_t at, std::uint32_t kind, float x = 0, float y = 0, float z = 0) {
        store_u32(ram, at, kind);
        put_vec(at + 4, x, y, z);
        for (std::uint32_t i = 0; i < 9; ++i) store_f32(ram, at + 0x10 + 4 * i, (i % 4) == 0 ? 1.0f : 0.0f);
        for (std::uint32_t i = 0; i < 9; ++i) store_f32(ram, at + 0x34 + 4 * i, (i % 4) == 0 ? 1.0f : 0.0f);
    }
    // A bare scene node (60 bytes) with a world transform block after it.
    std::uint32_t make_node(std::uint32_t at, std::uint32_t type = 1, std::uint32_t payload = 0) {
        for (std::uint32_t o = 0; o < 60; o += 4) store_u32(ram, at + o, 0);
        store_u32(ram, at, type);
        store_u32(ram, at + 4, payload);
        store_u32(ram, at + 0x24, at + 0x40);
        put_transform(at + 0x40, 1);
        return at;
    }
    // Appends child to parent's child list (next +0x14, prev +0x18).
    void add_child(std::uint32_t parent, std::uint32_t child) {
        const std::uint32_t last = load_u32(ram, parent + 0x0C);
        store_u32(ram, child + 0x1C, parent);
        store_u32(ram, child + 0x18, last);
        if (last != 0)
            store_u32(ram, last + 0x14, child);
        else
            store_u32(ram, parent + 0x08, child);
        store_u32(ram, parent + 0x0C, child);
        store_u32(ram, parent + 0x10, load_u32(ram, parent + 0x10) + 1);
    }
};

}  // namespace scene_test
