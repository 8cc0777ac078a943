// The collision element tests: the work sphere of a move, sphere against sphere, sphere
// against a triangle face, the group masks and the partition path's visit stamps.
#include "scene_fixture.hpp"

#include <cmath>

namespace {
using namespace scene_test;

// Base of the work record: the functions under test take this address, and the tests set inputs
// and read results at offsets from it.
constexpr std::uint32_t kW = 0x800DD490u;

class ElementTest : public SceneTest {
protected:
    std::vector<Call> contacts;
    std::vector<float> keys;
    std::vector<std::vector<float>> pushes;
    void SetUp() override {
        put_transform(0x80110000u, 1);
        store_u32(ram, 0x800F182Cu, 0x80110000u);
        // B's placement: the identity.
        put_transform(0x80111000u, 1);
        store_u32(ram, kW + 0x14, 0x80111000u);
        TARVO_REPLACE(doubles, func_800B3470, [this](std::uint8_t* m, cpu_context* c) {
            keys.push_back(f12_f32(c));
            pushes.push_back(vec(reg_u32(c, a1)));
            // With the usual MIPS calling convention the words from sp + 0x10 up are the fifth
            // argument and later ones, so this is the seventh.
            EXPECT_EQ(load_u32(m, reg_u32(c, sp) + 0x18), 3u);
        });
    }
    // The work sphere: end centre ce, start centre cs, radius r.
    void work(std::vector<float> ce, std::vector<float> cs, float r) {
        put_vec(kW + 0x254, ce[0], ce[1], ce[2]);
        put_vec(kW + 0x260, cs[0], cs[1], cs[2]);
        // The stored move runs backwards, from the end centre to the start centre.
        put_vec(kW + 0x26C, cs[0] - ce[0], cs[1] - ce[1], cs[2] - ce[2]);
        store_f32(ram, kW + 0x2CC, r);
        // Besides storing the inputs, this builds the enclosing sphere, so the tests that use
        // work() begin with the radius and centre already changed when the move is long enough.
        call(func_800BD030, kW);
    }
};

TEST_F(ElementTest, TheWorkSphereEnclosesTheMove) {
    work({0, 0, 0}, {4, 0, 0}, 1.0f);
    // The move is 4 long: the middle is at x = 2, and half of 4 plus the radius 1 makes 3.
    EXPECT_EQ(load_f32(ram, kW + 0x2CC), 3.0f);
    EXPECT_EQ(vec(kW + 0x254), (std::vector<float>{2, 0, 0}));
    EXPECT_EQ(load_u8(ram, kW + 0x2D4), 1u);
    // func_800BD150 puts the end sphere back and func_800BD1C0 the enclosing one. A second call in
    // a row must leave the end sphere alone rather than shrink it again.
    call(func_800BD150, kW);
    EXPECT_EQ(load_f32(ram, kW + 0x2CC), 1.0f);
    EXPECT_EQ(vec(kW + 0x254), (std::vector<float>{0, 0, 0}));
    call(func_800BD150, kW);
    EXPECT_EQ(load_f32(ram, kW + 0x2CC), 1.0f) << "already the end sphere";
    call(func_800BD1C0, kW);
    EXPECT_EQ(load_f32(ram, kW + 0x2CC), 3.0f);
    // A move shorter than about 0.0316 keeps the end sphere.
    work({0, 0, 0}, {0.03f, 0, 0}, 1.0f);
    EXPECT_EQ(load_u8(ram, kW + 0x2D4), 0u);
    EXPECT_EQ(load_f32(ram, kW + 0x2CC), 1.0f);
    EXPECT_EQ(load_f32(ram, kW + 0x2D0), 1.0f);
}

TEST_F(ElementTest, RestingSpheresArePushedApart) {
    TARVO_REPLACE(doubles, func_80060070, [](std::uint8_t* m, cpu_context* c) {
        const std::vector<float> p{load_f32(m, reg_u32(c, a0)), load_f32(m, reg_u32(c, a0) + 4), load_f32(m, reg_u32(c, a0) + 8)};
        const std::vector<float> q{load_f32(m, reg_u32(c, a1)), load_f32(m, reg_u32(c, a1) + 4), load_f32(m, reg_u32(c, a1) + 8)};
        const float r = std::bit_cast<float>(reg_u32(c, a2));
        const float d2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
        // The comparison includes equality, and the case below depends on it: the spheres start at
        // exactly the sum of their radii.
        set_ret(c, d2 <= r * r ? 1u : 0u);
    });
    // B: composite with one vertex at the origin; sphere entry of radius 2.
    const std::uint32_t b = 0x80120000u, be = 0x80121000u, ae = 0x80122000u;
    store_u32(ram, b, 0x80123000u);
    put_vec(0x80123000u, 0, 0, 0);
    store_u32(ram, kW + 0x10, b);
    store_f32(ram, be, 2.0f);
    store_u32(ram, be + 8, 0);
    store_u32(ram, kW + 0x248, be);
    store_f32(ram, ae, 1.0f);
    store_u32(ram, kW + 0x244, ae);
    work({2.5f, 0, 0}, {3, 0, 0}, 1.0f);  // starts exactly 3 apart: touching
    call(func_800BDC60, kW);
    ASSERT_EQ(keys, std::vector<float>{-1.0f});
    // The push is worked out from the end position: radii 1 + 2 plus a 0.001 margin, less the 2.5
    // between the centres, gives 0.501 along x.
    EXPECT_NEAR(pushes[0][0], 3.001f - 2.5f, 1e-5f);
    EXPECT_EQ(pushes[0][1], 0.0f);
    EXPECT_EQ(load_u32(ram, kW + 0x2C8), 0x80123000u);
}

TEST_F(ElementTest, AFaceContactNeedsDepth) {
    // Triangle in z = 0 with normal +z; the face tests of the collision code are replaced.
    const std::uint32_t b = 0x80120000u, mesh = 0x80121000u, ae = 0x80122000u;
    store_u32(ram, b, 0x80123000u);
    put_vec(0x80123000u, -5, -5, 0);
    put_vec(0x8012300Cu, 5, -5, 0);
    put_vec(0x80123018u, 0, 5, 0);
    store_u32(ram, kW + 0x10, b);
    store_u32(ram, mesh + 0x0C, 0x80124000u);
    ram.put_words(0x80124000u, {0, 1, 2});
    store_u32(ram, mesh + 0x14, 0x80125000u);
    put_vec(0x80125000u, 0, 0, 1);
    store_u32(ram, kW + 0x20C, mesh);
    store_u32(ram, kW + 0x224, 0);
    store_f32(ram, ae, 1.0f);
    store_u32(ram, kW + 0x244, ae);
    TARVO_REPLACE(doubles, func_8005F6D0, [](std::uint8_t* m, cpu_context* c) {
        // Reaches when the segment from P along S crosses z = 0 downwards.
        const float pz = load_f32(m, reg_u32(c, a0) + 8), sz = load_f32(m, reg_u32(c, a1) + 8);
        set_ret(c, pz >= 0.0f && pz + sz <= 0.0f ? 1u : 0u);
    });
    // This replacement accepts everything, so the result rests on the crossing test above and on
    // the depth.
    TARVO_REPLACE(doubles, func_8005EC28, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    // At radius 1, ending at z = 0.8 leaves the sphere 0.2 deep and pushes it out by that much.
    // Ending at 1.0 touches the plane with no depth and gives no contact.
    for (const auto& [end_z, want] : {std::pair{0.8f, 1u}, std::pair{1.0f, 0u}}) {
        // pushes is not cleared with keys; index 0 is right because the case with a contact comes
        // first.
        keys.clear();
        work({0, 0, end_z}, {0, 0, 1.0f}, 1.0f);
        EXPECT_EQ(call(func_800BD234, kW), want) << end_z;
        if (want == 1) {
            ASSERT_EQ(keys, std::vector<float>{-1.0f});
            EXPECT_NEAR(pushes[0][2], 0.2f, 1e-6f);
        } else {
            EXPECT_TRUE(keys.empty());
        }
    }
}

TEST_F(ElementTest, GroupMasksMarkTheSpheresNearEachGroup) {
    TARVO_REPLACE(doubles, func_80064364, [](std::uint8_t* m, cpu_context* c) {
        const float h = std::bit_cast<float>(reg_u32(c, a3));
        for (std::uint32_t k = 0; k < 12; k += 4) {
            store_f32(m, reg_u32(c, a0) + k, load_f32(m, reg_u32(c, a2) + k) - h);
            store_f32(m, reg_u32(c, a1) + k, load_f32(m, reg_u32(c, a2) + k) + h);
        }
    });
    TARVO_REPLACE(doubles, func_800643B8, [](std::uint8_t* m, cpu_context* c) {
        const std::uint32_t s = reg_u32(c, sp);
        const float h = std::bit_cast<float>(reg_u32(c, a3));
        for (std::uint32_t k = 0; k < 12; k += 4) {
            const float ce = load_f32(m, reg_u32(c, a2) + k);
            // The box built so far arrives through pointers in the fifth and sixth arguments, so
            // the new cube is merged with it instead of replacing it.
            store_f32(m, reg_u32(c, a0) + k, std::min(ce - h, load_f32(m, load_u32(m, s + 0x10) + k)));
            store_f32(m, reg_u32(c, a1) + k, std::max(ce + h, load_f32(m, load_u32(m, s + 0x14) + k)));
        }
    });
    TARVO_REPLACE(doubles, func_800645B0, [](std::uint8_t* m, cpu_context* c) {
        bool all = true;
        // This is an overlap test when a0 and a2 are upper corners and a1 and a3 lower ones, the
        // reverse of the order in which func_80064364 writes its corners. Boxes that merely touch
        // do not count.
        for (std::uint32_t k = 0; k < 12; k += 4)
            all = all && load_f32(m, reg_u32(c, a2) + k) > load_f32(m, reg_u32(c, a1) + k) &&
                  load_f32(m, reg_u32(c, a3) + k) < load_f32(m, reg_u32(c, a0) + k);
        set_ret(c, all ? 1u : 0u);
    });
    // A: two spheres of radius 1 at x = 0 and x = 10; B: two group boxes around x = 0 and x = 20.
    const std::uint32_t a = 0x80120000u, list = 0x80121000u, b = 0x80122000u, masks = 0x80128000u;
    store_u32(ram, a, 0x80123000u);
    put_vec(0x80123000u, 0, 0, 0);
    put_vec(0x8012300Cu, 10, 0, 0);
    store_u32(ram, list, 0x80124000u);
    store_u32(ram, list + 4, 2);
    // Sphere entries are 12 bytes: the radius at + 0 and the vertex index at + 8.
    store_f32(ram, 0x80124000u, 1.0f);
    store_u32(ram, 0x80124008u, 0);
    store_f32(ram, 0x8012400Cu, 1.0f);
    store_u32(ram, 0x80124014u, 1);
    store_u32(ram, kW + 0x04, a);
    store_u32(ram, kW + 0x10, b);
    store_u32(ram, kW + 0x210, list);
    put_transform(kW + 0x7C, 1);
    store_f32(ram, kW + 0x1DC, 1.0f);
    store_u32(ram, b + 0x40, 2);
    store_u32(ram, b + 0x20, 0x80125000u);
    for (std::uint32_t g = 0; g < 2; ++g) {
        put_vec(0x80125000u + 24 * g, g == 0 ? -0.5f : 19.0f, -1, -1);
        put_vec(0x8012500Cu + 24 * g, g == 0 ? 0.5f : 21.0f, 1, 1);
    }
    // Sphere 0 spans -1 to 1 in x and meets the box from -0.5 to 0.5. Sphere 1 spans 9 to 11 and
    // misses both, the second box starting at 19, so a single bit is set.
    EXPECT_EQ(call(func_800BE980, kW, masks, 0), 1u);
    EXPECT_EQ(load_u32(ram, masks), 0x1u);
    EXPECT_EQ(load_u32(ram, masks + 4), 0x0u);
}


TEST_F(ElementTest, ARestingEdgeContactIsClampedNearTheEdgeEndsAndScaled) {
    // Edge from (0,0,0) along x to (10,0,0); third vertex above, normal +y.
    put_vec(0x80120000u, 0, 0, 0);
    put_vec(0x80120010u, 0, 5, 0);
    put_vec(0x80120020u, 0, 1, 0);
    store_u32(ram, kW + 0x2B0, 0x80120000u);
    put_vec(kW + 0x2B8, 10, 0, 0);
    store_u32(ram, kW + 0x2B4, 0x80120010u);
    const std::uint32_t ae = 0x80122000u;
    store_f32(ram, ae, 1.0f);
    store_u32(ram, kW + 0x244, ae);
    store_f32(ram, kW + 0x1DC, 2.0f);
    TARVO_REPLACE(doubles, func_80060568, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    std::vector<float> points;
    std::uint32_t code = 0;
    // Replaces the recorder from SetUp to keep the contact point and the eighth argument as well.
    TARVO_REPLACE(doubles, func_800B3470, [&](std::uint8_t* m, cpu_context* c) {
        keys.push_back(f12_f32(c));
        pushes.push_back(vec(reg_u32(c, a1)));
        points = vec(reg_u32(c, a2));
        code = load_u32(m, reg_u32(c, sp) + 0x1C);
    });
    // The centre projects to -3 along an edge of length 10, so t is -0.3 before clamping; 0.002 of
    // the edge then puts the point at x = 0.02. Start and end are the same, so the sphere is at
    // rest.
    work({-3, 0.5f, 0}, {-3, 0.5f, 0}, 1.0f);
    call(func_800BEC30, kW, 0x80120020u);
    ASSERT_EQ(keys, std::vector<float>{-1.0f});
    EXPECT_EQ(points[0], 10.0f * 0.002f) << "t clamped to 0.002";
    EXPECT_EQ(code, 7u) << "the edge point lies no higher than the third vertex";
    // Push-out along the normal: r x scale (2) minus the offset along it (0.5).
    EXPECT_EQ(pushes[0], (std::vector<float>{0, 1.5f, 0}));
}

TEST_F(ElementTest, PartitionEntriesAreTestedOncePerSphere) {
    // A: two spheres; B: one mesh slot 200 of a composite with 201 slots, triangle 5.
    const std::uint32_t a = 0x80120000u, list = 0x80121000u, b = 0x80130000u, part = 0x80131000u;
    store_u32(ram, a, 0x80123000u);
    store_u32(ram, list, 0x80124000u);
    store_u32(ram, list + 4, 2);
    store_f32(ram, 0x80124000u, 1.0f);
    store_f32(ram, 0x8012400Cu, 1.0f);
    store_u32(ram, kW + 0x04, a);
    store_u32(ram, kW + 0x10, b);
    store_u32(ram, kW + 0x210, list);
    store_u32(ram, kW + 0x620, part);
    store_u32(ram, kW + 0x18, 0x20000);
    put_transform(kW + 0x7C, 1);
    put_transform(kW + 0xD4, 1);
    store_f32(ram, kW + 0x1DC, 1.0f);
    store_u32(ram, b + 0x38, 201);
    store_u32(ram, b + 0x0C, 0x80132000u);
    store_u32(ram, b + 0x10, 0x80133000u);
    store_u32(ram, 0x80132000u + 4 * 200, 1);
    store_u32(ram, 0x80133000u + 4 * 200, 0x80134000u);
    store_u32(ram, part + 8, 0x80135000u);
    // The slot's base 10 plus triangle 5 picks word 15 of the stamp array, the one read at the
    // end.
    store_u16(ram, 0x80135000u + 2 * 200, 10);
    store_u32(ram, 0x800E8A60u, 0x80136000u);
    const std::uint32_t cell = 0x80137000u;
    store_u32(ram, cell + 0x1C, 0x80138000u);
    // The last two bytes, 0xC8 and 5, match the slot 200 and triangle 5 that are checked below.
    ram.put_bytes(0x80138000u, {0x00, 0x01, 0x80, 0xC8, 0x05});
    stub_all({SCENE_S(func_80064364)});
    TARVO_REPLACE(doubles, func_80063E94, [&](std::uint8_t* m, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), part);
        EXPECT_EQ(reg_u32(c, a3), kW + 0x628);
        const std::uint32_t count = load_u32(m, reg_u32(c, sp) + 0x10);
        EXPECT_EQ(count, kW + 0x624);
        store_u32(m, kW + 0x628, cell);
        // Reporting one cell twice makes the stamp the thing that stops a second test of the
        // triangle for the same sphere.
        store_u32(m, kW + 0x62C, cell);  // the same cell twice
        store_u32(m, count, 2);
    });
    std::vector<std::uint32_t> faces;
    TARVO_REPLACE(doubles, func_800BD234, [&](std::uint8_t* m, cpu_context* c) {
        faces.push_back(load_u32(m, kW + 0x224));
        EXPECT_EQ(load_u32(m, kW + 0x20C), 0x80134000u);
        EXPECT_EQ(load_u32(m, kW + 0x1F4), 200u);
        set_ret(c, 1);
    });
    call(func_800BE2AC, kW);
    // Two spheres and two reported cells would give four tests without stamps. The current stamp
    // has to change between spheres, or the second sphere would find the triangle already marked
    // and skip it.
    EXPECT_EQ(faces, (std::vector<std::uint32_t>{5, 5})) << "once for each sphere of A";
    EXPECT_EQ(load_u32(ram, 0x80136000u + 4 * 15), load_u32(ram, 0x800E11A0u));
}

}  // namespace
