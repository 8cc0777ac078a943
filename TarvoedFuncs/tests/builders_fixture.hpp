/*
 * Runs the object builders against a small model of the game's resource and memory services. A
 * test fills defs and residents, then calls a builder; the doubles installed by SetUp answer its
 * lookups, loads and allocations from those maps and from two bump pointers. Every load goes
 * through temp, which copies the definition into emulated memory and notes it in both loads and
 * live. A release takes the buffer off live again, so loads remains as the history while live must
 * be empty at the end.
 */
#pragma once
// Fixture for the overlay's object builders: a stand-in resource table with definitions held
// by the test (big-endian bytes), resident objects, temporary buffers that must be released
// last in, first out, deferred links, and zeroed allocations from a bump area.

#include <map>
#include <utility>

#include "modes_fixture.hpp"
#include "tarvo/overlays.hpp"
#include "tarvoed/tables.hpp"

namespace builders_test {

using namespace modes_test;

using Key = std::pair<std::uint32_t, std::uint32_t>;
// The arguments of one func_800015C8 call, with the id cut to 16 bits. The defaulted comparison
// lets a test compare whole lists of links.
struct Link {
    std::uint32_t word, kind, id;
    bool operator==(const Link&) const = default;
};

// Big-endian bytes of 16-bit and 32-bit fields.
inline std::vector<std::uint8_t> be16(std::initializer_list<std::uint32_t> v) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t x : v) {
        out.push_back(static_cast<std::uint8_t>(x >> 8));
        out.push_back(static_cast<std::uint8_t>(x));
    }
    return out;
}
inline std::vector<std::uint8_t> be32(std::initializer_list<std::uint32_t> v) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t x : v)
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(x >> s));
    return out;
}
// The first list is taken by value, so the caller's copy stays as it was.
inline std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class BuildersTest : public ModesTest {
protected:
    // Keyed by kind and the low 16 bits of the id. Every lookup masks the id the same way, so
    // upper bits passed by the game do not matter.
    std::map<Key, std::vector<std::uint8_t>> defs;
    std::map<Key, std::uint32_t> residents;
    std::vector<Key> loads;
    std::vector<std::uint32_t> live;
    std::vector<Link> links;
    // Neither pointer moves back, not even on a release. Each buffer thus has an address of its
    // own and the release check cannot confuse two of them.
    std::uint32_t temp_top = 0x80500000u, heap_top = 0x80600000u;

    std::uint32_t zeroed(std::uint32_t size) {
        const std::uint32_t b = heap_top;
        for (std::uint32_t i = 0; i < size; ++i) store_u8(ram, b + i, 0);
        // Rounding keeps the top 8-byte aligned and leaves a gap of at least 8 bytes: size 12
        // advances by 24, size 20 by 32, and size 0 still by 8.
        heap_top += (size + 15) & ~7u;
        return b;
    }
    // Loads a definition into a fresh buffer. A missing one fails the test but still gives a
    // buffer, and bytes past the end of a definition are 0xEE, so a builder that reads too far
    // gets conspicuous values instead of zeros.
    std::uint32_t temp(std::uint32_t kind, std::uint32_t id, std::uint32_t size) {
        const std::uint32_t b = temp_top;
        temp_top += (size + 15) & ~7u;
        const auto it = defs.find({kind, id & 0xFFFF});
        EXPECT_TRUE(it != defs.end()) << "definition " << kind << ":" << (id & 0xFFFF) << " is not in the fixture";
        for (std::uint32_t i = 0; i < size; ++i)
            store_u8(ram, b + i, it != defs.end() && i < it->second.size() ? it->second[i] : 0xEE);
        loads.push_back({kind, id & 0xFFFF});
        live.push_back(b);
        return b;
    }
    std::size_t loads_of(std::uint32_t kind) const {
        std::size_t n = 0;
        for (const Key& k : loads) n += k.first == kind;
        return n;
    }

    void SetUp() override {
        tarvo::overlays::reset_for_tests();
        tarvoed::register_code_tables();
        tarvo::overlays::prepare_sections();
        tarvo::overlays::load_overlay_section(0xC0B10, 0x800F2900, 0xCC000 - 0xC0B10);
        // Returns 0 for an object that is not resident, which is the builder's cue to load it.
        TARVO_REPLACE(doubles, func_80001D04, [this](std::uint8_t*, cpu_context* c) {
            const auto it = residents.find({reg_u32(c, a0) & 0xFFFF, reg_u32(c, a1) & 0xFFFF});
            set_ret(c, it == residents.end() ? 0 : it->second);
        });
        TARVO_REPLACE(doubles, func_80001E58, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, temp(reg_u32(c, a0) & 0xFFFF, reg_u32(c, a1), reg_u32(c, a2)));
        });
        // Registers the object in a2 as resident before loading, so a later lookup of the same key
        // finds it. The size is in a3 here, not in a2 as for the plain load above.
        TARVO_REPLACE(doubles, func_80001DF4, [this](std::uint8_t*, cpu_context* c) {
            residents[{reg_u32(c, a0) & 0xFFFF, reg_u32(c, a1) & 0xFFFF}] = reg_u32(c, a2);
            set_ret(c, temp(reg_u32(c, a0) & 0xFFFF, reg_u32(c, a1), reg_u32(c, a3)));
        });
        // Registers without loading, so no buffer has to be released for it.
        TARVO_REPLACE(doubles, func_80002354, [this](std::uint8_t*, cpu_context* c) {
            residents[{reg_u32(c, a0) & 0xFFFF, reg_u32(c, a1) & 0xFFFF}] = reg_u32(c, a2);
        });
        TARVO_REPLACE(doubles, func_800025B8, [this](std::uint8_t*, cpu_context* c) {
            // ASSERT leaves the lambda here, which keeps back() and pop_back() off an empty
            // vector.
            ASSERT_FALSE(live.empty()) << "release without a buffer";
            EXPECT_EQ(reg_u32(c, a0), live.back()) << "buffers are released last in, first out";
            live.pop_back();
        });
        // The link is only recorded; the word it names is not patched.
        TARVO_REPLACE(doubles, func_800015C8, [this](std::uint8_t*, cpu_context* c) {
            links.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2) & 0xFFFF});
        });
        // Makes a double for an allocator of fixed size. The size is captured by value because the
        // inner lambda outlives this call.
        auto sized = [this](std::uint32_t size) { return [this, size](std::uint8_t*, cpu_context* c) { set_ret(c, zeroed(size)); }; };
        TARVO_REPLACE(doubles, func_800422C4, [this](std::uint8_t*, cpu_context* c) { set_ret(c, zeroed(reg_u32(c, a0))); });
        TARVO_REPLACE(doubles, func_8002E598, [this](std::uint8_t*, cpu_context* c) { set_ret(c, zeroed(reg_u32(c, a0))); });
        TARVO_REPLACE(doubles, func_80044644);
        TARVO_REPLACE(doubles, func_80058BB0, sized(12));
        TARVO_REPLACE(doubles, func_80058FA0, sized(20));
        TARVO_REPLACE(doubles, func_80058FE0);
        TARVO_REPLACE(doubles, func_80042108, sized(20));
        TARVO_REPLACE(doubles, func_80044A00, sized(16));
        TARVO_REPLACE(doubles, func_80044A40, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t b = zeroed(16);
            store_u8(r, b + 0x0C, static_cast<std::uint8_t>(reg_u32(c, a0)));
            set_ret(c, b);
        });
        // These three take an element count, not a byte size. Here only the low byte counts: 0x103
        // gives 3 elements of 4 bytes, so 12 bytes.
        TARVO_REPLACE(doubles, func_800448AC, [this](std::uint8_t*, cpu_context* c) { set_ret(c, zeroed(4 * (reg_u32(c, a0) & 0xFF))); });
        TARVO_REPLACE(doubles, func_8004482C, [this](std::uint8_t*, cpu_context* c) { set_ret(c, zeroed(12 * reg_u32(c, a0))); });
        TARVO_REPLACE(doubles, func_80044924, [this](std::uint8_t*, cpu_context* c) { set_ret(c, zeroed(8 * (reg_u32(c, a0) & 0xFFFF))); });
        TARVO_REPLACE(doubles, func_800034F0);
        // Throws so that the code under test does not run on past this call.
        TARVO_REPLACE(doubles, func_8008498C, [](std::uint8_t*, cpu_context*) { throw GameStopped{0}; });
        TARVO_REPLACE(doubles, func_8003F8D8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
        store_f32(ram, 0x800C3D30u, 4.0f);
    }
    // Catches a buffer that was loaded but not released, which the check on each release cannot
    // see.
    void TearDown() override { EXPECT_TRUE(live.empty()) << "every temporary buffer is released"; }
};

}  // namespace builders_test
