// Blob shadows: the per-frame limit, the upward-facing test, the size from the height above
// the ground, the quad in thousandths, the casts made for a caster standing on an object, and
// the slot draw.
#include "scene_fixture.hpp"

#include <cmath>

namespace {
using namespace scene_test;

constexpr std::uint32_t kCount = 0x800EBA80u, kVertices = 0x800E19E0u, kMeshes = 0x800E0AA0u;

// The doubles supply a flat world: func_800A180C is the ground cast, func_80080DD4 makes a mesh
// and func_8009F550 merely records the draw. The shadow code does the rest, from choosing what to
// cast against to filling the quad, and the tests read its results from console memory.
class ShadowTest : public SceneTest {
protected:
    const std::uint32_t caster = 0x80100000u, zone = 0x80100200u, zdata = 0x80100300u, dc = 0x80180000u;
    // The cast double reads both values at the time of the call, so a test can change the ground
    // between two shadows.
    float ground_z = -2.0f, normal_z = 1.0f;
    std::vector<std::uint32_t> roots;
    void SetUp() override {
        stub_heap();
        make_node(caster, 2, caster + 0xA0);
        store_u32(ram, caster + 0xA0, caster + 0xB0);  // extents record
        store_u32(ram, caster + 0xA4, caster + 0x180);  // object record
        // These extents belong to the caster and sit beside a transform at height 0, which makes
        // the ground at -2 exactly two units below.
        store_f32(ram, caster + 0xB0 + 0xC4, 1.0f);
        store_f32(ram, caster + 0xB0 + 0xC8, -2.0f);
        store_u8(ram, caster + 0x180 + 0x25, 0x04);
        put_transform(caster + 0x40, 2, 5.0f, 6.0f, 0.0f);
        make_node(zone, 4, zdata);
        TARVO_REPLACE(doubles, func_800A180C, [this](std::uint8_t* m, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, a0), hp = reg_u32(c, a3), nr = load_u32(m, reg_u32(c, sp) + 0x10);
            // The vertical part of the cast has the same length in every test that uses this
            // fixture, so it is checked here once for all of them.
            EXPECT_EQ(vec(reg_u32(c, a1))[2], -14.5f);
            // Roots are recorded before the miss is returned, so the list shows what was tried and
            // not just what was hit.
            roots.push_back(reg_u32(c, a2));
            if (reg_u32(c, a2) != zone) return set_ret(c, 0);
            // The hit lies straight below the start, at the same x and y. The normal is kept at
            // unit length: for normal_z = 0.5 its x is sqrt(1 - 0.25) = 0.866.
            put_vec(hp, load_f32(m, s), load_f32(m, s + 4), ground_z);
            put_vec(nr, std::sqrt(1.0f - normal_z * normal_z), 0.0f, normal_z);
            set_ret(c, 1);
        });
        TARVO_REPLACE(doubles, func_80080DD4, [this](std::uint8_t* m, cpu_context* c) {
            // Each mesh takes 0x100 bytes of the test heap, with its two arrays at +0x80 and
            // +0xC0, and the result goes out through the pointer in a0.
            const std::uint32_t mesh = heap_next;
            heap_next += 0x100;
            store_u32(m, mesh + 0x0C, mesh + 0x80);
            store_u32(m, mesh + 0x10, mesh + 0xC0);
            store_u32(m, reg_u32(c, a0), mesh);
        });
        TARVO_REPLACE(doubles, func_8009F550);
    }
    // Vertices are 16 bytes apart and begin with three signed halfwords, so `c` runs from 0 to 2.
    // The vertex address is read through kVertices every time, since the buffer does not exist
    // before the first shadow.
    std::int16_t vx(std::uint32_t i, std::uint32_t c) { return load_s16(ram, load_u32(ram, kVertices) + 16 * i + 2 * c); }
};

// The expected size is 2.828 / 2.14 = 1.3217, stored as 1321 thousandths after truncation. The
// quad stands on its corners: vertices 0 and 2 lie on the y axis, 1 and 3 on the x axis, with all
// four at one height.
TEST_F(ShadowTest, FlatGroundTwoUnitsBelowGivesTheSizedQuad) {
    call(func_8009F6BC, dc, caster, zone, 0x10);
    ASSERT_EQ(load_u16(ram, kCount), 1u);
    const float size = (1.4142135f * 2.0f) / (1.0f + 0.3f * 3.8f);
    EXPECT_EQ(vx(0, 0), 0);
    EXPECT_EQ(vx(0, 1), static_cast<std::int16_t>(size * 1000.0f));
    EXPECT_EQ(vx(2, 1), -vx(0, 1));
    EXPECT_EQ(vx(1, 0), vx(0, 1));
    EXPECT_EQ(vx(3, 0), -vx(1, 0));
    for (std::uint32_t i = 1; i < 4; ++i) EXPECT_EQ(vx(i, 2), vx(0, 2));
    // The slot lies 0.03 above the hit point, so the shadow is not in the same plane as the
    // ground.
    EXPECT_EQ(vec(0x800E1A08u), (std::vector<float>{5.0f, 6.0f, -2.0f + 0.03f})) << "the slot position";
    // The slot's display list and mesh were made once.
    const std::uint32_t dl = load_u32(ram, 0x800F2628u);
    EXPECT_EQ(load_u32(ram, dl + 8), 0x0400103Fu);
    // The display list carries the vertex address with the 0x80000000 base taken off, which is the
    // physical address.
    EXPECT_EQ(load_u32(ram, dl + 12), load_u32(ram, kVertices) - 0x80000000u);
    const std::uint32_t mesh = load_u32(ram, kMeshes);
    EXPECT_EQ(load_u32(ram, load_u32(ram, mesh + 0x0C)), 128u);
    // The mesh holds 1000, the same factor that the vertex positions were multiplied by.
    EXPECT_EQ(load_f32(ram, mesh + 0x28), 1000.0f);
    const Call draw = doubles.calls_of("func_8009F550").at(0);
    EXPECT_EQ(draw.a[0], dc);
    EXPECT_EQ(draw.a[3], 0x10u);
    EXPECT_EQ(load_u16(ram, 0x800DFE54u), 255u);
    // Receivers in order: the zone itself, then (none) neighbours.
    EXPECT_EQ(roots, std::vector<std::uint32_t>{zone});
    EXPECT_EQ(load_u32(ram, 0x800C4630u), 0x80u);
}

// Ten shadows fit in a frame. The eleventh call leaves the count and the number of draws at 10,
// and func_8009F544 sets the count back to 0 so that a new frame can begin.
TEST_F(ShadowTest, TheEleventhShadowOfAFrameDrawsNothing) {
    for (int i = 0; i < 11; ++i) call(func_8009F6BC, dc, caster, zone, 0);
    EXPECT_EQ(load_u16(ram, kCount), 10u);
    EXPECT_EQ(doubles.count("func_8009F550"), 10u);
    EXPECT_EQ(load_u32(ram, 0x800EBB14u), 1u);
    call(func_8009F544);
    EXPECT_EQ(load_u16(ram, kCount), 0u);
}

// The slope is rejected after its cast, but the second caster is turned away before any cast is
// made. That is why `roots` still has one entry at the end.
TEST_F(ShadowTest, ASlopeOrNoGroundGivesNoShadow) {
    normal_z = 0.5f;
    call(func_8009F6BC, dc, caster, zone, 0);
    EXPECT_EQ(load_u16(ram, kCount), 0u);
    normal_z = 1.0f;
    store_u32(ram, caster + 0x30, 0x20);
    call(func_8009F6BC, dc, caster, zone, 0);
    EXPECT_EQ(load_u16(ram, kCount), 0u) << "a caster in the active table";
    EXPECT_TRUE(roots.size() == 1);
}

// The parent's flag bits make it the receiver. The double reports a miss for anything but the
// zone, and there is no second cast against the zone, so the caster gets no shadow.
TEST_F(ShadowTest, ACasterOnAnObjectTestsOnlyThatObject) {
    const std::uint32_t parent = make_node(0x80104000u, 2, 0x801040A0u);
    store_u32(ram, 0x801040A4u, 0x80104180u);
    store_u8(ram, 0x80104180u + 0x25, 0x04);
    store_u32(ram, 0x80104180u + 0x20, 0x200);
    add_child(parent, caster);
    call(func_8009F6BC, dc, caster, zone, 0);
    EXPECT_EQ(roots, std::vector<std::uint32_t>{parent});
    EXPECT_EQ(load_u16(ram, kCount), 0u);
}

// This test uses the scene fixture directly because ShadowTest replaces func_8009F550, which is
// the function run here.
TEST_F(SceneTest, ShadowSlotDrawPlacesTheMeshAtTheSlotPosition) {
    stub_all({SCENE_S(func_800A0DB8), SCENE_S(func_800A2570)});
    std::uint32_t flags = 0;
    float x_at_draw = 0;
    std::uint8_t override_at_draw = 0;
    // The position is read while the draw goes on, when the transform holds what the mesh will be
    // drawn with.
    TARVO_REPLACE(doubles, func_800A0EC0, [&](std::uint8_t* m, cpu_context* c) { x_at_draw = load_f32(m, reg_u32(c, a0) + 4); });
    TARVO_REPLACE(doubles, func_8008D818, [&](std::uint8_t* m, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), 0x80190000u);
        flags = reg_u32(c, a2);
        // The override byte is 1 just around the draw and back to 0 on return, so it has to be
        // captured inside the double.
        override_at_draw = load_u8(m, 0x800C4600u);
    });
    put_transform(0x80110000u, 1);
    store_u32(ram, 0x800F182Cu, 0x80110000u);
    store_u16(ram, kCount, 3);
    // A slot position is three floats, or 12 bytes. With the count at 3 the function uses the
    // entry at 3 * 12 = 36.
    put_vec(0x800E1A08u + 36, 7.0f, 8.0f, 9.0f);
    store_u32(ram, 0x800E31B0u, 0x80112000u);
    stack_args({0x80190000u});
    call(func_8009F550, 0x80180000u, 0, 0, 0x0000000Fu);
    EXPECT_EQ(x_at_draw, 7.0f);
    // From the caller's 0x0F, bit 3 is removed, which leaves 7, and the upper bits are added for
    // the shadow draw.
    EXPECT_EQ(flags, 0xF7FC4007u);
    EXPECT_EQ(override_at_draw, 1u);
    EXPECT_EQ(load_u8(ram, 0x800C4600u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800F28B8u), 0x80112000u);
    EXPECT_EQ(names(), (std::vector<std::string>{"func_800A0DB8", "func_800A0EC0", "func_8008D818", "func_800A2570", "func_800A2570"}));
}

// The height of the plane at x = 5, y = 6 is 3 - (0.5 * 4 + 0.25 * 4) * 0.5 = 1.5. The third
// argument, 0.5, is the reciprocal of the normal's z of 2, and y is passed on the stack. Exact
// comparison works because these numbers have exact binary forms.
TEST_F(SceneTest, ShadowPlaneHeight) {
    put_vec(0x80108000u, 1, 2, 3);
    put_vec(0x80108010u, 0.5f, 0.25f, 2.0f);
    stack_args({fbits(6.0f)});
    call(func_8009F674, 0x80108000u, 0x80108010u, fbits(0.5f), fbits(5.0f));
    EXPECT_EQ(ret_f32(&ctx), 3.0f - (0.5f * 4.0f + 0.25f * 4.0f) * 0.5f);
}

}  // namespace
