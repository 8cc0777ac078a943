// Contact records: normal tests and surface factors, classification into the frame contact
// slots, the flagged contact handed to the body hit, the collision query's surface rules and
// the list passes.
#include "physics_fixture.hpp"

namespace {
using namespace physics_test;

constexpr std::uint32_t B = 0x80100000u, N = 0x80200000u, L = 0x80300000u, V = 0x80310000u;
// kSlots is an array of contact copies, 0x6C bytes apart, and kBits the word that tells which
// classes were found: 0x1 for a floor, 0x4 for a wall and 0x10 for a ceiling.
constexpr std::uint32_t kSlots = 0x800E2844u, kBits = 0x800E2840u;
// Shapes with surfaces: flags given per shape.
constexpr std::uint32_t kShapes = 0x80320000u, kSurfaces = 0x80330000u;

// Builds contact records by hand in emulated memory at L and runs the contact passes over them. A
// pass discards a record by writing 99 into its kind word and leaves it in place, so the tests
// look at kind() and the count does not shrink. B stands for the body, whose slope limit SetUp
// puts at 0.5.
class ContactTest : public PhysicsTest {
protected:
    void SetUp() override { store_f32(ram, B + 0x18, 0.5f); }
    std::uint32_t rec(int i) const { return L + 0x6C * static_cast<std::uint32_t>(i); }
    // A shape record whose surface has `flags` (-1: no surface).
    std::uint32_t shape(int id, std::int32_t flags) {
        // The address depends on the id alone, so two calls with the same id share one record and
        // the later flags win. The word at + 4 is not written here.
        const std::uint32_t s = kShapes + 0x10 * static_cast<std::uint32_t>(id);
        if (flags < 0) {
            store_u32(ram, s + 0x0C, 0xFFFFFFFFu);
        } else {
            const std::uint32_t surf = kSurfaces + 4 * static_cast<std::uint32_t>(id);
            store_u32(ram, s + 0x0C, surf);
            store_u16(ram, surf + 2, static_cast<std::uint16_t>(flags));
        }
        return s;
    }
    // Writes the hit value, normal, point, shapes and kind. The owner at 0x24, the flags at 0x28
    // and everything from 0x34 on keep what an earlier step of the same test left there. Both
    // shapes are reset to ones without a surface, so a test that wants a surface must store it
    // after this call.
    void contact(int i, float hit, std::vector<float> normal, std::uint32_t kind = 1, std::vector<float> point = {0, 0, 0}) {
        const std::uint32_t c = rec(i);
        store_f32(ram, c, hit);
        put_vec(c + 4, normal[0], normal[1], normal[2]);
        put_vec(c + 0x10, point[0], point[1], point[2]);
        store_u32(ram, c + 0x1C, shape(60, -1));
        store_u32(ram, c + 0x20, shape(61, -1));
        store_u32(ram, c + 0x30, kind);
    }
    std::uint32_t kind(int i) const { return load_u32(ram, rec(i) + 0x30); }
    void classify(std::int32_t count, std::int32_t limit) {
        // The fifth argument of a MIPS o32 call lies at sp + 0x10, above the 16 bytes reserved for
        // a0 to a3.
        store_u32(ram, reg_u32(&ctx, sp) + 0x10, static_cast<std::uint32_t>(limit));
        call(func_80071C78, B, N, static_cast<std::uint32_t>(count), L);
    }
};

TEST_F(ContactTest, NormalTestsAgainstTheSlopeLimit) {
    const float inf = std::numeric_limits<float>::infinity();
    // Expected results per normal with the limit at 0.5. A z of exactly 0.5 is a floor and 0.4999
    // a wall, while exactly -0.5 is neither wall nor ceiling. An infinite component fails all
    // three tests, even with z = 1.
    const struct {
        std::vector<float> n;
        std::uint32_t wall, floor, ceiling;
    } cases[] = {{{0, 0, 0.5f}, 0, 1, 0}, {{0, 0, -0.5f}, 0, 0, 0}, {{1, 0, 0}, 1, 0, 0}, {{0, 0, -0.9f}, 0, 0, 1},
                 {{inf, 0, 1}, 0, 0, 0}, {{0, 0, 0.4999f}, 1, 0, 0}};
    for (const auto& c : cases) {
        put_vec(V + 4, c.n[0], c.n[1], c.n[2]);
        // The wall and floor tests take the address of the normal itself; the ceiling test takes
        // the record and finds the normal at + 4.
        EXPECT_EQ(call(func_80075580, B, V + 4), c.wall) << c.n[2];
        EXPECT_EQ(call(func_8007560C, B, V + 4), c.floor) << c.n[2];
        EXPECT_EQ(call(func_80075668, B, V), c.ceiling) << c.n[2];
    }
    // With a limit of zero, -0.0 still satisfies z >= limit, because the two zeros compare equal,
    // so it is a floor and not a wall.
    store_f32(ram, B + 0x18, 0.0f);
    put_vec(V + 4, 0, 0, -0.0f);
    EXPECT_EQ(call(func_8007560C, B, V + 4), 1u);
    EXPECT_EQ(call(func_80075580, B, V + 4), 0u);
}

TEST_F(ContactTest, CarrierLookupAndSurfaceFactors) {
    // A node of type 2 is its own carrier. The type-5 node n1 leads to one through the link at +
    // 0x1C, and n3, with a zero link, yields 0.
    const std::uint32_t n1 = 0x80400000u, n2 = 0x80400100u, n3 = 0x80400200u;
    store_u32(ram, n1, 5);
    store_u32(ram, n1 + 0x1C, n2);
    store_u32(ram, n2, 2);
    store_u32(ram, n3, 5);
    EXPECT_EQ(call(func_80077A20, n1), n2);
    EXPECT_EQ(call(func_80077A20, n2), n2);
    EXPECT_EQ(call(func_80077A20, n3), 0u);
    std::uint32_t owner = 0x40;
    // The result depends on the sign bit of the word this returns: 0x40 gives 0 and 0x80000000
    // gives 1. The check on a0 shows that the carrier look-up has already turned n1 into n2.
    TARVO_REPLACE(doubles, func_80035F34, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), n2);
        set_ret(c, owner);
    });
    store_u32(ram, V + 0x24, n1);
    EXPECT_EQ(call(func_800756DC, V), 0u);
    owner = 0x80000000u;
    EXPECT_EQ(call(func_800756DC, V), 1u);
    EXPECT_EQ(call(func_80077B88, n2), 1u);
    // Keep and bounce factors.
    const std::uint32_t c = V;
    store_f32(ram, c + 0x5C, 0.25f);
    store_f32(ram, c + 0x60, 0.75f);
    store_f32(ram, B + 0x1C, 0.125f);
    store_f32(ram, B + 0x20, 0.375f);
    const std::uint32_t s = shape(1, 0x1);
    store_u32(ram, c + 0x20, s);
    auto keep = [&] { call(func_800758C8, B, c); return fpr_f32(&ctx, 0); };
    auto bounce = [&] { call(func_80075980, B, c); return fpr_f32(&ctx, 0); };
    // The factors come from three places. While the shape's word at + 4 is zero they are 1 and 0;
    // when it is set, the record's own values at 0x5C and 0x60 apply; body flag 0x80 overrides
    // both with the values at B + 0x1C and B + 0x20.
    EXPECT_EQ(keep(), 1.0f);
    EXPECT_EQ(bounce(), 0.0f);
    store_u32(ram, s + 4, 1);  // the shape's own factors
    EXPECT_EQ(keep(), 0.25f);
    EXPECT_EQ(bounce(), 0.75f);
    store_u32(ram, B + 0x08, 0x80);
    EXPECT_EQ(keep(), 0.125f);
    EXPECT_EQ(bounce(), 0.375f);
    // A null record gives a factor of 0, even though the body flag is still set.
    call(func_800758C8, B, 0);
    EXPECT_EQ(fpr_f32(&ctx, 0), 0.0f);
    store_u32(ram, c + 0x20, 0);
    EXPECT_EQ(keep(), 0.125f);
}

// Records up to the index limit are taken, and after it those with the same hit value as the last
// one taken. Here records 0 and 1 fall within limit 1, record 2 shares the value 0.3, and record 4
// at 0.5 ends the walk.
TEST_F(ContactTest, ClassificationWalkStopsAfterTheSimultaneousRecords) {
    contact(0, 0.1f, {0, 0, 1});
    contact(1, 0.3f, {1, 0, 0});      // index limit 1
    contact(2, 0.3f, {0, 0, -1});     // simultaneous: taken
    contact(3, 0.7f, {0, 1, 0}, 99);  // discarded: no stop, no new last value
    contact(4, 0.5f, {0, 0, -1});     // stops the walk
    // A bit that was set beforehand has to survive: the walk adds its own bits to the word.
    store_u32(ram, kBits, 0x100);
    store_u32(ram, B + 0x0C, 0x2);
    classify(5, 1);
    EXPECT_EQ(load_u32(ram, kBits), 0x100u | 0x1 | 0x4 | 0x10);
    EXPECT_EQ(load_f32(ram, kSlots), 0.1f);                  // slot 0: the first
    EXPECT_EQ(load_f32(ram, kSlots + 0x6C * 5), 0.3f);       // the ceiling of record 2
    EXPECT_EQ(vec(B + 0x1C0), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(vec(B + 0x1CC), (std::vector<float>{1, 0, 0}));
    // An empty list leaves everything; z equal to the limit is a wall.
    store_u32(ram, kBits, 0);
    classify(0, 5);
    EXPECT_EQ(load_u32(ram, kBits), 0u);
    // The classification differs here from func_8007560C, which calls a z of exactly 0.5 a floor.
    // The y value 0.8660254 makes the normal unit length.
    contact(0, 0.1f, {0, 0.8660254f, 0.5f});
    classify(1, 0);
    EXPECT_EQ(load_u32(ram, kBits), 0x4u);
    store_u32(ram, kBits, 0);
    // With a limit of -1 even record 0 lies beyond the index limit, and there is no earlier hit
    // value it could equal.
    classify(1, -1);
    EXPECT_EQ(load_u32(ram, kBits), 0u);
}

// The kind-7 record takes the floor slot first and is replaced by the kind-1 record at 0.2. The
// kind-2 record at 0.3 comes too late, since the slot is then held by a strong contact.
TEST_F(ContactTest, WeakHolderGivesWayToTheFirstStrongRecord) {
    contact(0, 0.1f, {0, 0, 1}, 7);
    contact(1, 0.2f, {0, 0, 1}, 1);
    contact(2, 0.3f, {0, 0, 1}, 2);
    classify(3, 10);
    EXPECT_EQ(load_f32(ram, kSlots + 0x6C), 0.2f);
    EXPECT_EQ(load_f32(ram, kSlots), 0.2f);  // slot 0 follows the same rule
}

TEST_F(ContactTest, FlaggedContactReachesTheHitBody) {
    // The hit body is found through a chain: the record's owner, its word at + 4, the word at + 8
    // of that, and the first word there. The contact is then written to the block at body + 0x150.
    const std::uint32_t hit = 0x80400000u, info = 0x80400100u, rec2 = 0x80400200u, hb = 0x80410000u, aux = 0x80420000u;
    contact(0, 0.1f, {0, 0, 1}, 1, {1, 2, 3});
    store_u32(ram, rec(0) + 0x28, 0x9);
    store_u32(ram, rec(0) + 0x24, hit);
    store_u32(ram, hit, 2);
    store_u32(ram, hit + 4, info);
    store_u32(ram, info + 8, rec2);
    store_u32(ram, rec2, hb);
    store_u32(ram, hb + 0x0C, 0x4000);
    store_u32(ram, hb + 0x150, aux);
    store_u32(ram, aux + 4, 0x1);
    store_u32(ram, aux + 0x80, 7);
    classify(1, 0);
    EXPECT_EQ(load_u32(ram, kBits), 0x10000u | 0x1u);
    // Flag 0x80 is added to the 0x1 already there, and the 7 stored at + 0x80 is reset to 0.
    EXPECT_EQ(load_u32(ram, aux + 4), 0x81u);
    EXPECT_EQ(load_u32(ram, aux + 0x80), 0u);
    // The contact is handed over as the hit body sees it, so the normal is reversed and the two
    // shapes below change places. The point stays as it is.
    EXPECT_EQ(vec(aux + 0x84), (std::vector<float>{-0.0f, -0.0f, -1.0f}));
    EXPECT_EQ(vec(aux + 0x90), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(load_u32(ram, aux + 0x9C), load_u32(ram, rec(0) + 0x20));
    EXPECT_EQ(load_u32(ram, aux + 0xA0), load_u32(ram, rec(0) + 0x1C));
    EXPECT_EQ(load_u32(ram, aux + 0xA4), N);
}

// Records 0 and 1 pair surface flags 0x8 and 0x4 and act as probes: both are discarded from the
// list, but the one with the better score is copied and classified by itself. Records 2 to 4 test
// which surfaces survive in a given body mode.
TEST_F(ContactTest, QueryKeepsByTheSurfaceRulesAndClassifiesTheBestProbe) {
    const std::uint32_t from = 0x80500000u, to = 0x80500100u, count = 0x80500200u, world = 0x80500300u;
    put_transform(from, 2, {0, 0, 0}, identity());
    put_transform(to, 2, {1, 0, 0}, identity());
    put_transform(world, 3, {0, 0, 0}, identity());
    store_u32(ram, N + 0x24, world);
    contact(0, 0.5f, {0, 0, 1}, 1, {0, 3, 0});  // probe, |v . y| = 1
    store_u32(ram, rec(0) + 0x1C, shape(1, 0x8));
    store_u32(ram, rec(0) + 0x20, shape(2, 0x4));
    contact(1, 0.5f, {0, 0, 1}, 1, {3, 0, 0});  // probe, score 0
    store_u32(ram, rec(1) + 0x1C, shape(1, 0x8));
    store_u32(ram, rec(1) + 0x20, shape(2, 0x4));
    contact(2, 0.5f, {1, 0, 0});                // no surface: kept
    contact(3, 0.5f, {1, 0, 0});
    store_u32(ram, rec(3) + 0x20, shape(3, 0x8000 | 0x40));
    contact(4, 0.5f, {1, 0, 0});
    store_u32(ram, rec(4) + 0x20, shape(4, 0x10));
    TARVO_REPLACE(doubles, func_800BBE20, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), L);
        EXPECT_EQ(reg_u32(c, a1), N);
        EXPECT_EQ(reg_u32(c, a2), from);
        EXPECT_EQ(reg_u32(c, a3), to);
        set_ret(c, 5);
    });
    TARVO_REPLACE(doubles, func_80071C78, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a2), 1u);
        // Offset 0x14 is the y component of the point, 3 in record 0 and 0 in record 1, so it
        // tells which probe was chosen.
        EXPECT_EQ(load_f32(r, reg_u32(c, a3) + 0x14), 3.0f);  // the copy of the best probe
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x10), 0u);
    });
    auto query = [&](std::uint32_t mode) {
        store_u32(ram, B + 0x08, mode);
        const std::uint32_t s = reg_u32(&ctx, sp);
        store_u32(ram, s + 0x10, from);
        store_u32(ram, s + 0x14, to);
        store_u32(ram, s + 0x18, 1);
        return call(func_800714E0, count, L, B, N);
    };
    EXPECT_EQ(query(0x40), 1u);
    EXPECT_EQ(load_u32(ram, count), 5u);
    EXPECT_EQ(kind(0), 99u);
    EXPECT_EQ(kind(1), 99u);
    EXPECT_EQ(kind(2), 1u);
    EXPECT_EQ(kind(3), 1u);
    EXPECT_EQ(kind(4), 1u);
    EXPECT_EQ(doubles.count("func_80071C78"), 1u);
    // Hit value 0.5 leaves half the motion. The stored vector points from the target back to the
    // start: (0 - 1) * 0.5 = -0.5.
    EXPECT_EQ(vec(rec(2) + 0x34), (std::vector<float>{-0.5f, 0, 0}));  // remaining completed
    store_u32(ram, rec(3) + 0x30, 1);
    // With body flag 0x40 cleared, the surface with 0x8000 and 0x40 is no longer kept.
    query(0);
    EXPECT_EQ(kind(3), 99u);
}

TEST_F(ContactTest, CompletionOfRecords) {
    contact(0, 1.0f, {0, 0, 1});
    contact(1, 1.5f, {0, 0, 1});
    put_vec(rec(1) + 0x34, 9, 9, 9);
    put_vec(rec(1) + 0x40, 0, 3, 4);
    put_vec(rec(1) + 0x4C, 1, 1, 1);
    store_f32(ram, rec(1) + 0x58, 10.0f);
    contact(2, 0.25f, {0, 0, 1});
    contact(3, -0.5f, {0, 0, 1});
    put_vec(rec(3) + 0x34, 7, 7, 7);
    put_vec(V, 4, 8, -4);
    // Completes four records from the motion V by hit value. At 0.25 the remaining part is 0.75 *
    // (4, 8, -4) = (3, 6, -3), at 1.0 it is zero, and the negative record keeps its old vector. A
    // value above 1 is clamped to 1 and the point rebuilt from the probe: (1, 1, 1) + 10 * (0,
    // 0.6, 0.8) = (1, 7, 9).
    call(func_80075A3C, 4, L, V);
    EXPECT_EQ(vec(rec(0) + 0x34), (std::vector<float>{0, 0, -0.0f}));
    EXPECT_EQ(load_f32(ram, rec(1)), 1.0f);
    EXPECT_EQ(vec(rec(1) + 0x34), (std::vector<float>{9, 9, 9}));
    EXPECT_EQ(vec(rec(1) + 0x10), (std::vector<float>{1, 7, 9}));
    EXPECT_EQ(vec(rec(2) + 0x34), (std::vector<float>{3, 6, -3}));
    EXPECT_EQ(vec(rec(3) + 0x34), (std::vector<float>{7, 7, 7}));
    put_vec(rec(2) + 0x34, 0.0005f, -0.0005f, 0);
    // Discards records whose remaining motion is practically nothing: the zero vector of record 0
    // and the 0.0005 components of record 2 go, while (9, 9, 9) stays.
    call(func_80077930, 4, L);
    EXPECT_EQ(kind(0), 99u);
    EXPECT_EQ(kind(2), 99u);
    EXPECT_EQ(kind(1), 1u);
}

TEST_F(ContactTest, MotionFilterAndFloorFilters) {
    contact(0, 0.5f, {0, 0, 1});
    put_vec(rec(0) + 0x40, 0, 0, 2);  // moving into the normal: 0.707 test discards
    contact(1, 0.5f, {0, 0, 1});      // zero probe: the distance test decides
    store_f32(ram, rec(1) + 0x58, 0.0f);
    contact(2, 0.5f, {0, 0, 1}, 1, {0, 0, -1});
    store_f32(ram, rec(2) + 0x58, 1.0f);  // w . n = -1: kept
    call(func_80077290, 3, L, B);
    EXPECT_EQ(kind(0), 99u);
    EXPECT_EQ(kind(1), 99u);
    EXPECT_EQ(kind(2), 1u);
    contact(0, 0.5f, {0, 0, 1});
    store_u32(ram, rec(0) + 0x1C, shape(5, 0x10));
    contact(1, 0.5f, {1, 0, 0});
    store_u32(ram, rec(1) + 0x1C, shape(5, 0x10));
    // Both records have the surface flag 0x10, so the normal makes the difference: the floor goes
    // and the wall stays.
    call(func_800775C4, 2, L, B);
    EXPECT_EQ(kind(0), 99u);
    EXPECT_EQ(kind(1), 1u);
    // No floor and no carrier: non-weak contacts at or below the hover height go.
    store_f32(ram, 0x800C7830u, 1000.0f);
    store_f32(ram, B + 0x1EC, 2.0f);
    contact(0, 0.5f, {1, 0, 0}, 1, {0, 0, 2});
    contact(1, 0.5f, {1, 0, 0}, 1, {0, 0, 3});
    contact(2, 0.5f, {1, 0, 0}, 8, {0, 0, 3});
    contact(3, 1.5f, {1, 0, 0}, 1, {0, 0, 3});
    // The point's z is compared with the height 2 at B + 0x1EC: 2 goes and 3 stays. At height 3
    // the kind-8 record is discarded all the same, and so is the one with a hit value above 1.
    call(func_8007767C, 4, L, B);
    EXPECT_EQ(kind(0), 99u);
    EXPECT_EQ(kind(1), 1u);
    EXPECT_EQ(kind(2), 99u);
    EXPECT_EQ(kind(3), 99u);
}

TEST_F(ContactTest, WallFilters) {
    // A kind-8 wall with a partner clears the keep mark; the later lone wall stays too.
    contact(0, 0.5f, {1, 0, 0}, 8, {1, 1, 1});
    contact(1, 0.5f, {1, 0, 0}, 7, {1, 1, 1});
    contact(2, 0.5f, {0, 1, 0}, 8, {5, 5, 5});
    call(func_80075BF0, 3, L, B);
    EXPECT_EQ(kind(0), 8u);
    EXPECT_EQ(kind(2), 8u);
    contact(0, 0.5f, {0, 1, 0}, 8, {5, 5, 5});
    // A count of 2 keeps record 2, which also lies at (5, 5, 5), out of this pass.
    call(func_80075BF0, 2, L, B);  // alone at its point (record 1 lies elsewhere)
    EXPECT_EQ(kind(0), 99u);
    // Behind the reference floor.
    contact(0, 0.5f, {1, 0, 0}, 1, {0, 0, -1});
    contact(1, 0.5f, {1, 0, 0}, 1, {0, 0, 1});
    contact(2, 0.5f, {0, 0, 1}, 1, {0, 0, 0});
    // Without a reference record the pass changes nothing. With record 2, a floor through the
    // origin, the wall at z = -1 lies behind its plane and goes, and the one at z = 1 stays.
    call(func_80075E04, 3, L, B, 0);
    EXPECT_EQ(kind(0), 1u);
    call(func_80075E04, 3, L, B, rec(2));
    EXPECT_EQ(kind(0), 99u);
    EXPECT_EQ(kind(1), 1u);
    // Facing the motion, along the body's y axis.
    put_transform(B + 0xD0, 3, {0, 0, 0}, identity());
    put_vec(V, 1, 0, 0);
    contact(0, 0.5f, {1, 0, 0});
    contact(1, 0.5f, {-1, 0, 0});
    contact(2, 0.5f, {0, -1, 0});
    // The normals have dot products 1, -1 and 0 with the motion, and the record that opposes it is
    // the one that stays.
    call(func_800770F4, 3, L, B, V);
    EXPECT_EQ(kind(0), 99u);
    EXPECT_EQ(kind(1), 1u);
    EXPECT_EQ(kind(2), 99u);
    contact(0, 0.5f, {1, 0, 0});
    contact(1, 0.5f, {-1, 0, 0}, 1, {5, 0, 0});
    put_vec(B + 0x7C, 0, 0, 0);
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0);
    call(func_80076D48, 2, L, B, V);
    EXPECT_EQ(kind(0), 99u);
    EXPECT_EQ(kind(1), 1u);
}

// A floor and a ceiling together pinch the body when the one with flag 0x2 has a carrier that
// passes func_800756DC. The double checks that record 0, which lacks the flag, is not asked about.
TEST_F(ContactTest, PinchNeedsAFlaggedCarrierContact) {
    contact(0, 0.5f, {0, 0, 1});
    contact(1, 0.5f, {0, 0, -1});
    store_u32(ram, rec(1) + 0x28, 0x2);
    TARVO_REPLACE(doubles, func_800756DC, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), rec(1));
        set_ret(c, 1);
    });
    store_u32(ram, B + 0x0C, 0x1);
    call(func_800736E0, B, 2, L);
    EXPECT_EQ(load_u32(ram, B + 0x0C), 0x80001u);
    // Without the ceiling record bit 0x80000 is taken away again while 0x1 stays, so the state is
    // worked out afresh on every call.
    call(func_800736E0, B, 1, L);
    EXPECT_EQ(load_u32(ram, B + 0x0C), 0x1u);
}

}  // namespace
