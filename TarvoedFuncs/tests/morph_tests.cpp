// Vertex morph instances: start and reuse, a full pool, the update by mode, stopping and
// ending, the instance's copies, the blend of positions and normals, and node redirection.
#include "scene_fixture.hpp"

#include <map>

namespace {
using namespace scene_test;

// kArray holds a pointer to the instance array, so it is read through before indexing. kHighest
// holds the highest instance index in use, or -1 when there is none.
constexpr std::uint32_t kArray = 0x800E1B48u, kHighest = 0x800C5510u, kStep = 0x800E1BC8u;

// Builds one object and a model with two shapes in emulated memory, then sets up the instance
// pool. The id map functions are replaced by a host map, so tests can check both the instance
// bytes and the registered ids.
class MorphTest : public SceneTest {
protected:
    std::map<std::uint32_t, std::uint32_t> ids;  // the model's id map
    const std::uint32_t obj = 0x80100000u, model = 0x80100100u, table = 0x80100200u;
    void SetUp() override {
        stub_heap();
        // A bump allocator: it zeroes the block, returns the old top and moves the top up to a
        // multiple of 16, so 20 bytes take 32.
        auto alloc = [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t size = reg_u32(c, a0), at = heap_next;
            for (std::uint32_t b = 0; b < size; ++b) store_u8(r, at + b, 0);
            heap_next += (size + 15) & ~15u;
            set_ret(c, at);
        };
        TARVO_REPLACE(doubles, func_80094A5C, alloc);
        TARVO_REPLACE(doubles, func_80080218, alloc);
        TARVO_REPLACE(doubles, func_800408F4, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 0x80100F00u) << "the model's id map";
            const auto it = ids.find(reg_u32(c, a1));
            // A missing id must give 0xFFFFFFFF and not 0, because 0 is a valid instance index.
            set_ret(c, it == ids.end() ? 0xFFFFFFFFu : it->second);
        });
        TARVO_REPLACE(doubles, func_800405CC, [this](std::uint8_t*, cpu_context* c) { ids[reg_u32(c, a1)] = reg_u32(c, a2); });
        TARVO_REPLACE(doubles, func_80040818, [this](std::uint8_t*, cpu_context* c) { ids.erase(reg_u32(c, a1)); });
        // Object -> +4 record -> model; model +0x10 shape table, +0xB0 id map.
        store_u32(ram, obj + 4, 0x80100080u);
        store_u32(ram, 0x80100080u, model);
        store_u32(ram, 0x80100084u, 1);
        store_u32(ram, model + 0x10, table);
        store_u32(ram, model + 0xB0, 0x80100F00u);
        shape(0, {10, 0, 0}, {0, 0, 64});
        shape(1, {21, 0, 0}, {0, 0, -64});
        // The pool has room for two instances: a third start fails. The doubles and the model must
        // be in place before this call.
        call(func_800B2E8C, 2, 2, 4, 1);
    }
    // Shape n: one morphing mesh (one vertex) and one fixed mesh.
    void shape(std::uint32_t n, std::vector<std::int16_t> pos, std::vector<std::int8_t> nrm) {
        // Each shape has its own 0x1000-byte block with the parts at fixed, non-overlapping
        // offsets: shape 1 has its record at 0x80111000 and its header at 0x80111010.
        const std::uint32_t rec = 0x80110000u + 0x1000 * n, hdr = rec + 0x10, flags = rec + 0x80, meshes = rec + 0x90;
        store_u32(ram, table + 16 * n + 4, rec);
        store_u32(ram, rec, hdr);
        // The value differs per shape, so a test can tell which shape an instance took it from.
        store_u32(ram, rec + 4, 0xABC0 + n);
        store_u32(ram, hdr + 0x0C, flags);
        store_u32(ram, hdr + 0x10, meshes);
        store_u32(ram, hdr + 0x38, 2);
        // With 1 and 3 at the ends, a blend at one half must give 2.
        store_f32(ram, hdr + 0x28, n == 0 ? 1.0f : 3.0f);
        // Flag 0 marks the mesh that morphs and flag 1 the one that stays fixed.
        store_u32(ram, flags, 0);
        store_u32(ram, flags + 4, 1);
        for (std::uint32_t m = 0; m < 2; ++m) {
            const std::uint32_t mr = rec + 0x100 + 0x10 * m, verts = rec + 0x200 + 0x100 * m;
            store_u32(ram, meshes + 4 * m, mr);
            store_u32(ram, mr + 4, verts);
            store_u32(ram, mr + 0x0C, 1);
            for (std::uint32_t k = 0; k < 3; ++k) {
                // A vertex has three 16-bit coordinates at +0 and three signed normal bytes at
                // +0x0C, so the normal's z is at +0x0E.
                store_u16(ram, verts + 2 * k, static_cast<std::uint16_t>(pos[k]));
                store_u8(ram, verts + 0x0C + k, static_cast<std::uint8_t>(nrm[k]));
            }
        }
        store_f64(ram, 0x800C95B0u, 127.0);
        store_f64(ram, 0x800C95B8u, 1.0);
    }
    std::uint32_t inst(std::uint32_t k) { return load_u32(ram, kArray) + 136 * k; }
    // The id is the fifth argument and goes on the stack, so it has to be placed before the call.
    // The result is the instance index, or 0xFFFFFFFF when none is free.
    std::uint32_t start(std::uint32_t id, std::uint32_t end = 100) {
        stack_args({id});
        return call(func_800B2608, obj, 0, 1, end);
    }
    // Follows the first mesh of the instance's copy to its current vertex buffer. Each blend can
    // switch that buffer, so the address must be fetched again and not kept.
    std::uint32_t vertex(std::uint32_t k) { return load_u32(ram, load_u32(ram, inst(k) + 0x7C) + 4); }
};

TEST_F(MorphTest, StartCopiesOnceAndReusesAPlayingId) {
    EXPECT_EQ(start(7), 0u);
    const std::uint32_t i = inst(0);
    EXPECT_EQ(load_u8(ram, i), 1u);
    EXPECT_EQ(load_u8(ram, i + 1), 4u);
    EXPECT_EQ(load_s32(ram, i + 0x20), 99);
    // The instance has its own record at +0x2C, laid out like a shape's: a header pointer, here to
    // the copy at +0x34, then the shape's marker value. Nodes can therefore point at it as they
    // would at a shape.
    EXPECT_EQ(load_u32(ram, i + 0x2C), i + 0x34);
    EXPECT_EQ(load_u32(ram, i + 0x30), 0xABC0u);
    EXPECT_EQ(ids.at(7), 0u);
    EXPECT_EQ(load_u32(ram, kHighest), 0u);
    EXPECT_EQ(load_s16(ram, vertex(0)), 10) << "the copy starts with the source's vertices";
    EXPECT_EQ(load_u32(ram, load_u32(ram, inst(0) + 0x7C) + 0x10 + 4), 0u) << "the fixed mesh is not copied";
    const std::size_t copies = doubles.count("func_8000C12C");
    EXPECT_EQ(start(7), 0u);
    EXPECT_EQ(doubles.count("func_8000C12C"), copies) << "no new copies";
    EXPECT_EQ(load_s32(ram, i + 0x20), -1) << "its progress was already at the range start";
    EXPECT_EQ(start(8), 1u);
    EXPECT_EQ(start(9), 0xFFFFFFFFu) << "the pool is full";
    // A failed start must not leave its id in the map.
    EXPECT_EQ(ids.count(9), 0u);
}

TEST_F(MorphTest, BlendInterpolatesAndRenormalises) {
    start(7);
    const std::uint32_t i = inst(0);
    // Progress counts in hundredths and is held to 0..100. At 50, x is 10 + 0.5 * 11 = 15.5,
    // stored as 15; 150 gives 21 and not 26, and -20 gives 10.
    const struct {
        std::int32_t progress;
        std::int16_t x;
    } cases[] = {{50, 15}, {150, 21}, {-20, 10}};
    for (const auto& c : cases) {
        store_u32(ram, i + 0x20, static_cast<std::uint32_t>(c.progress));
        call(func_800B27D0, i);
        EXPECT_EQ(load_s16(ram, vertex(0)), c.x) << c.progress;
    }
    // Halfway the normals (0, 0, 64) and (0, 0, -64) cancel: the normal becomes (127, 0, 0).
    store_u32(ram, i + 0x20, 50);
    call(func_800B27D0, i);
    EXPECT_EQ(load_s8(ram, vertex(0) + 0x0C), 127);
    EXPECT_EQ(load_s8(ram, vertex(0) + 0x0E), 0);
    EXPECT_EQ(load_f32(ram, i + 0x34 + 0x28), 2.0f);
    // At t = 0 the normal (0, 0, 64) is made unit length: 127.
    store_u32(ram, i + 0x20, 0);
    call(func_800B27D0, i);
    EXPECT_EQ(load_s8(ram, vertex(0) + 0x0E), 127);
    // Progress -1: nothing is blended.
    store_u16(ram, vertex(0), 555);
    store_u32(ram, i + 0x20, 0xFFFFFFFFu);
    call(func_800B27D0, i);
    // 555 belongs to neither shape, so it survives only if the blend writes nothing and leaves the
    // buffer as it is. Unlike -20, which is held to 0, -1 skips the blend.
    EXPECT_EQ(load_s16(ram, vertex(0)), 555);
}

TEST_F(MorphTest, DoubleBufferingSwitchesBuffersOnEachBlend) {
    start(7);
    const std::uint32_t i = inst(0), a = load_u32(ram, i + 0x80), b = load_u32(ram, i + 0x84);
    EXPECT_EQ(vertex(0), b) << "the copy leaves the mesh on buffer B";
    call(func_800B27D0, i);
    EXPECT_EQ(vertex(0), a);
    call(func_800B27D0, i);
    EXPECT_EQ(vertex(0), b);
}

TEST_F(MorphTest, BackAndForthTurnsAtTheEndsAndComesBack) {
    start(7);
    const std::uint32_t i = inst(0);
    store_u8(ram, i + 1, 3);
    store_u32(ram, i + 0x14, 0);
    store_u32(ram, i + 0x18, 100);
    store_u32(ram, i + 0x20, 95);
    store_u32(ram, kStep, 1);
    // The step of 10 would reach 105, 5 past the end, so progress is reflected to 100 - 5 = 95 and
    // the speed changes sign.
    call(func_800B2C88);
    EXPECT_EQ(load_s32(ram, i + 0x20), 95);
    EXPECT_EQ(load_s32(ram, i + 0x1C), -10);
    call(func_800B2C88);
    EXPECT_EQ(load_s32(ram, i + 0x20), 85) << "a negative speed moves the progress back";
}

TEST_F(MorphTest, PlayOnceEndsShowingTheTargetShape) {
    start(7);
    const std::uint32_t i = inst(0);
    // The node tree: obj -> child -> (first, second); the second shows the instance.
    const std::uint32_t c = 0x80104000u, g1 = 0x80104100u, g2 = 0x80104200u;
    // Nodes link to their first child at +0x08 and their next sibling at +0x14, and +4 holds the
    // record shown. Placing the match on a sibling below a child checks that the search goes both
    // down and across.
    store_u32(ram, obj + 0x08, c);
    store_u32(ram, c + 0x08, g1);
    store_u32(ram, g1 + 0x14, g2);
    store_u32(ram, g2 + 4, i + 0x2C);
    store_u8(ram, i + 1, 1);
    store_u32(ram, i + 0x20, 95);
    store_u32(ram, kStep, 1);
    call(func_800B2C88);
    // Progress keeps its overshoot of 5; it is not cut back to 100.
    EXPECT_EQ(load_s32(ram, i + 0x20), 105);
    EXPECT_EQ(load_u32(ram, g2 + 4), load_u32(ram, table + 16 + 4)) << "shape B's record";
    EXPECT_EQ(load_u32(ram, g2), 8u);
    EXPECT_EQ(load_u8(ram, i), 3u);
    EXPECT_EQ(ids.count(7), 0u);
    // The id is already gone, but the slot is freed in two more steps: this call takes state 3 to
    // 2, and the next takes 2 to 0.
    call(func_800B23C0);
    EXPECT_EQ(load_u8(ram, i), 2u);
    call(func_800B243C);
    EXPECT_EQ(load_u8(ram, i), 0u);
    EXPECT_EQ(load_s32(ram, kHighest), -1);
    // Redirection to 0 makes a node empty; no match gives 0.
    EXPECT_EQ(call(func_800B3134, obj, load_u32(ram, table + 16 + 4), 0), 1u);
    EXPECT_EQ(load_u32(ram, g2), 1u);
    EXPECT_EQ(call(func_800B3134, obj, 0x12345678u, 0), 0u);
}

TEST_F(MorphTest, StopAndEndAll) {
    start(7);
    start(8);
    const std::uint32_t node = 0x80104000u;
    store_u32(ram, obj + 0x08, node);
    store_u32(ram, node + 4, inst(1) + 0x2C);
    EXPECT_EQ(call(func_800B24D4, obj, 8), 0u);
    EXPECT_EQ(load_u8(ram, inst(1)), 3u);
    // The first stop removed the id, so a second one finds nothing.
    EXPECT_EQ(call(func_800B24D4, obj, 8), 0xFFFFFFFFu);
    // Turns an index into the address of the instance's record, even for a stopped instance; index
    // -1 gives 0.
    EXPECT_EQ(call(func_800B31C4, 1), inst(1) + 0x2C);
    EXPECT_EQ(call(func_800B31C4, 0xFFFFFFFFu), 0u);
    // The node now shows instance 0, the one still playing, so ending it has a node to restore.
    store_u32(ram, node + 4, inst(0) + 0x2C);
    call(func_800B3070);
    EXPECT_EQ(load_u32(ram, node + 4), load_u32(ram, table + 4)) << "the source shape is shown again";
    EXPECT_EQ(load_u8(ram, inst(0)), 0u);
    EXPECT_EQ(load_u8(ram, inst(1)), 3u) << "only playing instances are ended";
    // The highest index becomes -1 even though instance 1 is still in state 3.
    EXPECT_EQ(load_s32(ram, kHighest), -1);
    EXPECT_TRUE(ids.empty());
}

TEST_F(MorphTest, SmallStateRoutines) {
    const std::uint32_t i = inst(0);
    // The return value is not the new state: here it is 2 while the state stays 0, and
    // func_800B2C74 below returns 3 but leaves 0. The state byte is therefore checked separately.
    EXPECT_EQ(call(func_800B2390, i), 2u);
    EXPECT_EQ(load_u8(ram, i), 0u) << "a free instance stays free";
    store_u8(ram, i, 1);
    EXPECT_EQ(call(func_800B23A8, i), 3u);
    EXPECT_EQ(load_u8(ram, i), 3u);
    EXPECT_EQ(call(func_800B2C74, i), 3u);
    EXPECT_EQ(load_u8(ram, i), 0u);
    store_u8(ram, i, 1);
    // No start ran in this test, so the playing state and the highest index are written by hand.
    store_u32(ram, kHighest, 0);
    call(func_800B2FF4);
    EXPECT_EQ(load_u8(ram, i), 2u);
}

}  // namespace
