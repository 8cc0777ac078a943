/*
 * Lays out inputs for translated collision functions in console RAM and runs those functions on
 * one CPU context. Vectors, model data and allocator blocks come from three counters that only
 * move up, so a test's inputs keep their addresses; GoogleTest builds a new fixture per test,
 * which restarts them. model() reserves a header and its arrays, the shape helpers write a group
 * and pass it to add_group(), and the test hands the header address to call(). Arguments beyond
 * the fourth must be placed with stack() before that call.
 */
#pragma once
// Fixture for the collision layer: vectors, a bump allocator standing in for the game's memory
// services, and small collision models built in console RAM.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace collision_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// call() passes only 32-bit words, so a float argument travels as its bit pattern: 1.0f becomes
// 0x3F800000.
inline std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Tree globals.
constexpr std::uint32_t kVisitStamps = 0x800E8A60u, kQueryStamp = 0x800E11A0u, kStampSlotMax = 0x800DD0F8u;
constexpr std::uint32_t kCellScratch = 0x800E3090u, kLeafLimit = 0x800E2838u, kTreeMinElements = 0x800E6130u;
constexpr std::uint32_t kDepthLimit = 0x800E19ACu, kTreeDepth = 0x800E1920u, kWalkLeafDepth = 0x800F0784u;
constexpr std::uint32_t kTreeBytes = 0x800F28F8u, kLeafCount = 0x800E0CD0u, kLeafEntryTotal = 0x800E0CE4u;
// The face normals are six 12-byte vectors, one per face outcode bit in bit order, so face 0x08
// uses entry 3. They end at 0x800C06D0 + 72 = 0x800C0718, exactly where the edge table starts, so
// a seventh entry would overwrite it.
constexpr std::uint32_t kFaceNormals = 0x800C06D0u, kProbe = 0x800C7528u, kEdgeTable = 0x800C0718u;

class CollisionTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::uint32_t next_block = 0x80600000u;  // bump allocator
    // Vectors may grow up to 0x80200000, where model data begins; model data in turn must stay
    // below the allocator blocks at 0x80600000.
    std::uint32_t scratch = 0x80180000u;     // vectors of one test

    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    // Words at the caller's sp+0x10, sp+0x14, ...
    void stack(const std::vector<std::uint32_t>& words) {
        // The first 16 bytes at sp are the home slots of the four register arguments, so word 0 is
        // the fifth argument.
        for (std::size_t i = 0; i < words.size(); ++i)
            store_u32(ram, reg_u32(&ctx, sp) + 0x10 + 4 * static_cast<std::uint32_t>(i), words[i]);
    }
    std::uint32_t vec(float x, float y, float z) {
        const std::uint32_t a = scratch;
        scratch += 12;
        put(a, x, y, z);
        return a;
    }
    void put(std::uint32_t a, float x, float y, float z) {
        store_f32(ram, a, x);
        store_f32(ram, a + 4, y);
        store_f32(ram, a + 8, z);
    }
    std::vector<float> get(std::uint32_t a) const { return {load_f32(ram, a), load_f32(ram, a + 4), load_f32(ram, a + 8)}; }

    // The game's allocators as a zeroing bump allocator; the temporary free clears its word.
    void memory_doubles() {
        auto alloc = [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t size = reg_u32(c, a0), at = next_block;
            // Rounds up to 16 bytes: a request for 20 advances by 32. Size 0 advances nothing and
            // returns null. Both replaced allocators share this counter, so their blocks never
            // overlap.
            next_block += (size + 15) & ~15u;
            for (std::uint32_t i = 0; i < size; ++i) store_u8(r, at + i, 0);
            set_ret(c, size == 0 ? 0 : at);
        };
        TARVO_REPLACE(doubles, func_80080184, alloc);
        TARVO_REPLACE(doubles, func_8007E6B8, alloc);
        // a0 is the address of the word to clear; next_block stays put, so freed memory is not
        // handed out again.
        TARVO_REPLACE(doubles, func_8007E7A0, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a0), 0); });
    }

    // A collision model: vertices, and groups added one by one.
    struct Model {
        // Console addresses of the header and its three arrays. Copying a Model copies the counts
        // but shares the console data, so add groups through one copy only.
        std::uint32_t at, verts, kinds, groups;
        std::int32_t vcount = 0, gcount = 0;
    };
    std::uint32_t next_data = 0x80200000u;
    std::uint32_t data(std::uint32_t bytes) {
        const std::uint32_t a = next_data;
        // Unlike the allocator doubles, this does not clear the memory, and a size of 0 would give
        // the next caller the same address.
        next_data += (bytes + 15) & ~15u;
        return a;
    }
    Model model(const std::vector<std::vector<float>>& vertices) {
        Model m;
        m.at = data(0x40);
        // The spare vertex gives even an empty list an address of its own.
        m.verts = data(12 * static_cast<std::uint32_t>(vertices.size() + 1));
        // 64 bytes hold 16 words, which limits a model to 16 groups.
        m.kinds = data(64);
        m.groups = data(64);
        for (const auto& v : vertices) put(m.verts + 12 * static_cast<std::uint32_t>(m.vcount++), v[0], v[1], v[2]);
        store_u32(ram, m.at + 0x00, m.verts);
        store_u32(ram, m.at + 0x0C, m.kinds);
        store_u32(ram, m.at + 0x10, m.groups);
        store_u32(ram, m.at + 0x34, static_cast<std::uint32_t>(m.vcount));
        return m;
    }
    std::uint32_t add_group(Model& m, std::int32_t kind, std::uint32_t grp) {
        // Kind and group address share one index, the count before this call; the header count at
        // +0x38 is written only here, after both entries.
        store_u32(ram, m.kinds + 4 * static_cast<std::uint32_t>(m.gcount), static_cast<std::uint32_t>(kind));
        store_u32(ram, m.groups + 4 * static_cast<std::uint32_t>(m.gcount), grp);
        store_u32(ram, m.at + 0x38, static_cast<std::uint32_t>(++m.gcount));
        return grp;
    }
    // Spheres: (centre vertex, radius, surface word).
    struct Sphere {
        // An index into the model's vertices, not a position, so moving that vertex moves each
        // shape that uses it.
        std::uint32_t centre;
        float r;
        std::uint32_t surface = 0;
    };
    std::uint32_t spheres(Model& m, const std::vector<Sphere>& list) {
        const std::uint32_t g = data(8), el = data(12 * static_cast<std::uint32_t>(list.size()) + 4);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::uint32_t e = el + 12 * static_cast<std::uint32_t>(i);
            // Console order differs from the struct: radius, surface, centre, 12 bytes per
            // element, so element 2 starts at el + 24.
            store_f32(ram, e, list[i].r);
            store_u32(ram, e + 4, list[i].surface);
            store_u32(ram, e + 8, list[i].centre);
        }
        store_u32(ram, g, el);
        store_u32(ram, g + 4, static_cast<std::uint32_t>(list.size()));
        return add_group(m, 7, g);
    }
    struct Box {
        // min and max are vertex indices too; the corners must already be in the model's vertex
        // list.
        std::uint32_t min, max, surface = 0;
    };
    std::uint32_t boxes(Model& m, const std::vector<Box>& list, std::int32_t kind = 8) {
        const std::uint32_t g = data(8), el = data(12 * static_cast<std::uint32_t>(list.size()) + 4);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::uint32_t e = el + 12 * static_cast<std::uint32_t>(i);
            store_u32(ram, e, list[i].min);
            store_u32(ram, e + 4, list[i].max);
            store_u32(ram, e + 8, list[i].surface);
        }
        store_u32(ram, g, el);
        store_u32(ram, g + 4, static_cast<std::uint32_t>(list.size()));
        return add_group(m, kind, g);
    }
    // Triangles (three vertex indices each) with their normals.
    std::uint32_t triangles(Model& m, const std::vector<std::vector<std::uint32_t>>& tris,
                            const std::vector<std::vector<float>>& normals, std::uint32_t surface = 0) {
        // Here the surface word belongs to the whole group, while spheres and boxes carry one per
        // element.
        const std::uint32_t g = data(0x18), t = data(12 * static_cast<std::uint32_t>(tris.size()) + 4),
                            n = data(12 * static_cast<std::uint32_t>(tris.size()) + 4);
        for (std::size_t i = 0; i < tris.size(); ++i) {
            for (std::uint32_t k = 0; k < 3; ++k) store_u32(ram, t + 12 * static_cast<std::uint32_t>(i) + 4 * k, tris[i][k]);
            // Normals are stored as given, not derived from the winding, so the caller must supply
            // one per triangle and keep the two consistent.
            put(n + 12 * static_cast<std::uint32_t>(i), normals[i][0], normals[i][1], normals[i][2]);
        }
        store_u32(ram, g, surface);
        store_u32(ram, g + 4, static_cast<std::uint32_t>(tris.size()));
        store_u32(ram, g + 0x0C, t);
        store_u32(ram, g + 0x14, n);
        return add_group(m, 1, g);
    }
    // A surface word whose flag record holds `flags` (-1: a record whose +0x0C is -1).
    std::uint32_t surface(std::int32_t flags) {
        const std::uint32_t s = data(0x10);
        // Only the sign selects this case: 0x8000 is positive as a 32-bit value, so it gets a real
        // record with its top bit set.
        if (flags < 0) {
            store_u32(ram, s + 0x0C, 0xFFFFFFFFu);
        } else {
            const std::uint32_t f = data(4);
            store_u32(ram, s + 0x0C, f);
            // The flags are the record's second halfword; the first is left unwritten.
            store_u16(ram, f + 2, static_cast<std::uint16_t>(flags));
        }
        return s;
    }
};

}  // namespace collision_test
