// The zone draw: countdowns, cull codes of a zone and of its bounds, hidden zones, linked zones
// of kind 2, zone lights and fog; the vertex ring and the shaded quad.
#include "scene_fixture.hpp"

namespace {
using namespace scene_test;

constexpr std::uint32_t kCountdownFlag = 0x800C3D44u, kRestricted = 0x800C0640u, kOverride = 0x800E2834u;

// Replaces the drawing calls and the cull test, so the tests see which zones are tested and drawn,
// in which order and with which code. The cull double reports 0x40, meaning seen.
class ZoneDrawTest : public SceneTest {
protected:
    const std::uint32_t view = 0x80180000u;
    std::uint32_t next = 0x80100000u;
    // Holds the countdown flag as it stood at each cull test; its size therefore also counts the
    // tests made.
    std::vector<std::uint32_t> flag_at_cull;
    void SetUp() override {
        stub_all({SCENE_S(func_800875B0), SCENE_S(func_800875C0), SCENE_S(func_800A01BC), SCENE_S(func_800874EC),
                  SCENE_S(func_80087538), SCENE_S(func_8008759C), SCENE_S(func_800A0F58), SCENE_S(func_8007E83C),
                  SCENE_S(func_8007E854), SCENE_S(func_800A046C), SCENE_S(func_8009F6BC)});
        TARVO_REPLACE(doubles, func_8007EFB4, [this](std::uint8_t* m, cpu_context* c) {
            flag_at_cull.push_back(load_u32(m, kCountdownFlag));
            EXPECT_EQ(reg_u32(c, a0), view);
            set_ret(c, 0x40);
        });
    }
    // A zone node with its data: box [0, 10]^3, optional bounds record.
    std::uint32_t zone(bool bounds = false) {
        // Node, data and bounds sit at +0, +0x100 and +0x300 of a block of 0x400 bytes, so several
        // zones can be built without overlapping.
        const std::uint32_t n = make_node(next), d = next + 0x100;
        next += 0x400;
        store_u32(ram, n + 4, d);
        put_vec(d + 0x48, 0, 0, 0);
        put_vec(d + 0x54, 10, 10, 10);
        if (bounds) {
            const std::uint32_t b = n + 0x300;
            // The 0.004 is a difference from the box below the tolerance of 0.01, so these bounds
            // still count as equal to it.
            put_vec(b, 0, 0, 0.004f);
            put_vec(b + 12, 10, 10, 10);
            store_u32(ram, n + 0x34, b);
        }
        return n;
    }
    std::uint32_t data(std::uint32_t z) { return load_u32(ram, z + 4); }
};

TEST_F(ZoneDrawTest, ACountdownRaisesTheFlagForThatManyDraws) {
    const std::uint32_t z = zone();
    store_u8(ram, data(z) + 0x74, 3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(call(func_8009C7F4, 0, view, z, 0), 0x40u);
    // The flag is up during the cull test of the first three draws. The last two draws run with
    // the counter at 0, which must stay there and not wrap to 255.
    EXPECT_EQ(flag_at_cull, (std::vector<std::uint32_t>{1, 1, 1, 0, 0}));
    // The flag is lowered again after each draw, so it does not leak into the next zone.
    EXPECT_EQ(load_u32(ram, kCountdownFlag), 0u);
    EXPECT_EQ(load_u8(ram, data(z) + 0x74), 0u);
}

TEST_F(ZoneDrawTest, ABoxEqualToItsBoundsIsCulledOnce) {
    const std::uint32_t z = zone(true);
    EXPECT_EQ(call(func_8009C7F4, 0, view, z, 0xFF), 0x40u);
    // The bounds were tested and their code is reused for the zone itself, which saves the second
    // test.
    EXPECT_EQ(flag_at_cull.size(), 1u);
    const Call walk = doubles.calls_of("func_800A01BC").at(0);
    EXPECT_EQ(walk.a[1], z);
    EXPECT_EQ(walk.a[2], 0xFFu);
    // The walk over the zone gets the cull code as its fourth argument, behind the zone and the
    // mask.
    EXPECT_EQ(walk.a[3], 0x40u);
    // Bounds larger than the box by more than 0.01: the zone's own box is tested too.
    put_vec(load_u32(ram, z + 0x34), -1, 0, 0);
    call(func_8009C7F4, 0, view, z, 0xFF);
    // One test from the first draw plus two from this one, for the bounds and for the zone's own
    // box.
    EXPECT_EQ(flag_at_cull.size(), 3u);
}

TEST_F(ZoneDrawTest, AHiddenZoneMarksItsObjectsNotDrawn) {
    const std::uint32_t z = zone();
    std::uint32_t prev = 0;
    std::vector<std::uint32_t> objs;
    for (std::uint32_t i = 0; i < 2; ++i) {
        const std::uint32_t node = make_node(0x80140000u + 0x200 * i, 2, 0x80140100u + 0x200 * i);
        const std::uint32_t obj = node + 0x180;
        store_u32(ram, node + 0x104, obj);
        // The zone keeps its objects in a linked list: a link holds the node at +0 and the next
        // link at +4, and the zone data starts with the first link.
        const std::uint32_t link = 0x80148000u + 0x10 * i;
        store_u32(ram, link, node);
        if (prev != 0) store_u32(ram, prev + 4, link);
        else store_u32(ram, data(z), link);
        prev = link;
        objs.push_back(obj);
    }
    // The cull code is the fifth argument and so goes on the stack; 0 means that the zone is
    // hidden.
    stack_args({0});
    call(func_8009CB6C, 0, view, z, 0);
    // Hidden objects are still visited, because bit 0x800 has to tell other code that they were
    // not drawn.
    for (std::uint32_t obj : objs) EXPECT_EQ(load_u32(ram, obj + 0x20), 0x800u);
    EXPECT_EQ(doubles.count("func_800A046C"), 0u);
    // Seen (code 0x40): each drawable object is drawn with the code as its level.
    store_u32(ram, 0x80140000u + 0x2C, 0x200000);
    store_u32(ram, objs[0] + 0x20, 0x100);  // casts a shadow
    stack_args({0x40});
    call(func_8009CB6C, 0, view, z, 0x7);
    ASSERT_EQ(doubles.count("func_800A046C"), 1u);
    const Call draw = doubles.calls_of("func_800A046C")[0];
    EXPECT_EQ(draw.a[1], 0x80140000u);
    EXPECT_EQ(draw.a[2], 0u) << "mask & the node's pass bits";
    EXPECT_EQ(draw.a[3], 0x40u);
    EXPECT_EQ(doubles.calls_of("func_8009F6BC").at(0).a[2], z);
}

TEST_F(ZoneDrawTest, LinkedZonesOfKindTwoOnlyUnderTheOverride) {
    const std::uint32_t z = zone(), plain = zone(), special = zone();
    const std::uint32_t arr = 0x80150000u;
    // An entry of the link array is eight bytes, with the kind at +2 and the zone at +4.
    store_u8(ram, arr + 2, 0);
    store_u32(ram, arr + 4, plain);
    store_u8(ram, arr + 8 + 2, 2);
    store_u32(ram, arr + 12, special);
    store_u32(ram, data(z) + 0x20, arr);
    store_u32(ram, data(z) + 0x24, 2);
    std::vector<std::uint32_t> drawn_zones;
    // Records the zone argument in call order, which shows that the zone itself is drawn before
    // the ones linked to it.
    TARVO_REPLACE(doubles, func_8009CB6C, [&](std::uint8_t*, cpu_context* c) { drawn_zones.push_back(reg_u32(c, a2)); });
    call(func_8009CD48, 0, view, z, 0);
    EXPECT_EQ(drawn_zones, (std::vector<std::uint32_t>{z, plain}));
    // The zone of kind 2 is skipped before its cull test, so just two tests are made.
    EXPECT_EQ(flag_at_cull.size(), 2u);
    drawn_zones.clear();
    store_u8(ram, kOverride, 1);
    call(func_8009CD48, 0, view, z, 0);
    EXPECT_EQ(drawn_zones, (std::vector<std::uint32_t>{z, plain, special}));
    // Three more tests, one for each zone, on top of the two before.
    EXPECT_EQ(flag_at_cull.size(), 5u);
    // Restricted mode: nothing is culled, every linked zone is drawn.
    drawn_zones.clear();
    store_u8(ram, kOverride, 0);
    store_u8(ram, kRestricted, 1);
    call(func_8009CD48, 0, view, z, 0);
    EXPECT_EQ(drawn_zones, (std::vector<std::uint32_t>{z, plain, special}));
    // The total stays at 5, so restricted mode draws all three zones without a cull test, and the
    // zone of kind 2 appears although the override is off again.
    EXPECT_EQ(flag_at_cull.size(), 5u);
    EXPECT_EQ(doubles.count("func_8008759C"), 3u);
}

TEST_F(ZoneDrawTest, AKindSixLightSetsTheFog) {
    const std::uint32_t z = zone(), light = 0x80160000u, lights = 0x80161000u;
    store_u32(ram, lights, light);
    store_u32(ram, data(z) + 0x0C, lights);
    store_u32(ram, data(z) + 0x10, 1);
    TARVO_REPLACE(doubles, func_800874E4, [](std::uint8_t* m, cpu_context* c) { set_ret(c, load_u8(m, reg_u32(c, a0) + 2)); });
    call(func_8009C6C4, 0, z);
    // The light still has kind 0 here, so no fog is set and the last call is func_800875C0. With
    // kind 6 the last call is func_800875B0 instead.
    EXPECT_EQ(names().back(), "func_800875C0");
    store_u8(ram, light + 2, 6);
    store_f32(ram, light + 0x28, 1.0f);
    store_f32(ram, light + 0x24, 2.0f);
    store_f32(ram, light + 0x6C, 3.0f);
    store_f32(ram, light + 0x20, 4.0f);
    // The getters return distinct values from the light, so a swapped pair of fog arguments would
    // show up below.
    for (auto [f, off] : {std::pair{&func_80087D64, 0x28u}, std::pair{&func_80087D40, 0x24u}, std::pair{&func_80087D6C, 0x6Cu}, std::pair{&func_80087D48, 0x20u}})
        doubles.replace(reinterpret_cast<const void*>(f), "light float",
                        [off](std::uint8_t* m, cpu_context* c) { set_ret_f32(c, load_f32(m, reg_u32(c, a0) + off)); });
    TARVO_REPLACE(doubles, func_80087D50, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, 50000.0f); });
    TARVO_REPLACE(doubles, func_800872D8);
    TARVO_REPLACE(doubles, func_800875CC, [](std::uint8_t* m, cpu_context* c) {
        // By the calling convention the first two floats come in f12 and f14, the next two as raw
        // bits in a2 and a3, and the rest on the stack from sp + 0x10.
        EXPECT_EQ(f12_f32(c), 1.0f);
        EXPECT_EQ(f14_f32(c), 2.0f);
        EXPECT_EQ(reg_u32(c, a2), fbits(3.0f));
        EXPECT_EQ(reg_u32(c, a3), fbits(4.0f));
        EXPECT_EQ(load_u32(m, reg_u32(c, sp) + 0x10), fbits(50000.0f));
        EXPECT_NE(load_u32(m, reg_u32(c, sp) + 0x14), 0u);
    });
    call(func_8009C6C4, 0, z);
    EXPECT_EQ(doubles.count("func_800875CC"), 1u);
    EXPECT_EQ(names().back(), "func_800875B0");
    EXPECT_EQ(doubles.calls_of("func_800872D8").at(0).a[0], light);
}

// ---------------------------------------------------------------------------------------

constexpr std::uint32_t kRing = 0x800F1890u, kRingIndex = 0x800C4560u, kQuadCursor = 0x800F1884u;

TEST_F(SceneTest, VertexRingScalesTruncatesAndWraps) {
    store_f64(ram, 0x800C8E78u, 10.0);
    const std::uint32_t pos = 0x80108000u, col = 0x80108010u;
    // Scaled by 10 these give 12.5, -23.9 and 30000. The fraction is cut toward zero, so -23.9
    // becomes -23 where rounding down would give -24.
    put_vec(pos, 1.25f, -2.39f, 3000.0f);
    for (std::uint32_t k = 0; k < 4; ++k) store_f32(ram, col + 4 * k, k == 0 ? 255.0f : 7.9f);
    // The last of the 200 entries, so that one call has to bring the index back to 0.
    store_u32(ram, kRingIndex, 199);
    call(func_8009D7C4, pos, col);
    const std::uint32_t e = kRing + 16 * 199;
    EXPECT_EQ(load_s16(ram, e), 12);
    EXPECT_EQ(load_s16(ram, e + 2), -23);
    EXPECT_EQ(load_s16(ram, e + 4), 30000);
    EXPECT_EQ(load_u8(ram, e + 12), 0xFFu);
    EXPECT_EQ(load_u8(ram, e + 13), 7u);
    EXPECT_EQ(load_u32(ram, kRingIndex), 0u);
    store_u32(ram, kRing, 0x11112222u);
    // Null pointers still advance the index. After 200 calls it has gone once round the ring and
    // stands at 0 again.
    for (int i = 0; i < 200; ++i) call(func_8009D7C4, 0, 0);
    EXPECT_EQ(load_u32(ram, kRingIndex), 0u);
    EXPECT_EQ(load_u32(ram, kRing), 0x11112222u) << "null pointers leave the entry";
}

TEST_F(SceneTest, ShadedQuadEmitsItsCommandsAndKeepsTheVerticesTogether) {
    TARVO_REPLACE(doubles, func_8009D59C);
    stub_word_read();
    const std::uint32_t list = 0x80170000u, node = make_node(0x80100000u, 2, 0x80100100u);
    store_u32(ram, 0x80100100u, 0x80100200u);
    store_u32(ram, kQuadCursor, list);
    // Four vertices from 198 would be split into 198, 199, 0 and 1. One load needs them side by
    // side, so the quad starts over at entry 0.
    store_u32(ram, kRingIndex, 198);
    call(func_8009D624, 0x80180000u, node);
    // The first argument is the address of the cursor and not its value, because the matrix load
    // moves the cursor on by itself.
    EXPECT_EQ(doubles.calls_of("func_8009D59C").at(0).a[0], kQuadCursor);
    EXPECT_EQ(doubles.calls_of("func_8009D59C").at(0).a[1], 0x80100200u);
    EXPECT_EQ(doubles.calls_of("func_8009D59C").at(0).a[2], 0x80180000u);
    const std::uint32_t want[] = {0xE7000000u, 0, 0xBA001402u, 0, 0xB6000000u, 0xFFFFFFFFu, 0xB7000000u, 0x205,
                                  0xFCFFFFFFu, 0xFFFE793Cu, 0xB900031Du, 0x00504A70u, 0x0400103Fu, kRing, 0xB1000204u, 0x406};
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(load_u32(ram, list + 4 * i), want[i]) << i;
    // Eight commands of two words each move the cursor on by 64 bytes.
    EXPECT_EQ(load_u32(ram, kQuadCursor), list + 64);
    EXPECT_EQ(load_u32(ram, kRingIndex), 4u);
}

TEST_F(SceneTest, MatrixLoadOnlyForANonNegativeBuilderResult) {
    const std::uint32_t cursor = 0x80108000u, list = 0x80170000u;
    store_u32(ram, cursor, list);
    store_u32(ram, 0x800C0A48u, 0x80172000u);
    // The double captures this by reference, so changing it later switches the builder from
    // failure to success.
    std::int32_t result = -1;
    TARVO_REPLACE(doubles, func_800880F0, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0x1234u);
        EXPECT_EQ(reg_u32(c, a2), 0x5678u);
        set_ret(c, static_cast<std::uint32_t>(result));
    });
    TARVO_REPLACE(doubles, func_80087F40, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), 0x80172000u);
        EXPECT_EQ(reg_u32(c, a2), fbits(1.0f));
    });
    EXPECT_EQ(call(func_8009D59C, cursor, 0x1234, 0x5678), 0xFFFFFFFFu);
    // A negative result is passed on to the caller, and no command is written.
    EXPECT_EQ(load_u32(ram, cursor), list);
    // Zero is the smallest result that counts as success.
    result = 0;
    call(func_8009D59C, cursor, 0x1234, 0x5678);
    EXPECT_EQ(load_u32(ram, list), 0x01020040u);
    EXPECT_EQ(load_u32(ram, list + 4), 0x80172000u);
    EXPECT_EQ(load_u32(ram, cursor), list + 8);
    // One matrix takes 64 bytes. The pointer moved by one slot over both calls, so the failed
    // build used none.
    EXPECT_EQ(load_u32(ram, 0x800C0A48u), 0x80172040u);
}

}  // namespace
