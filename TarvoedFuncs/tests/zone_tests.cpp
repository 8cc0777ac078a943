// Box zones: the inclusive box test, the full search over a parent's children and the
// per-frame update through the neighbour list; the small accessors.
#include "scene_fixture.hpp"

#include <cmath>

namespace {
using namespace scene_test;

// Builds box zones as children of one parent. Creation order matters, since the full search
// settles ties and its fallback by the order of the children.
class ZoneTest : public SceneTest {
protected:
    const std::uint32_t parent = 0x80100000u, point = 0x80108000u, word = 0x80108010u;
    std::uint32_t next_zone = 0x80110000u;
    void SetUp() override {
        make_node(parent);
        store_f32(ram, 0x800C8F00u, 1000.0f);
    }
    // A zone child of `parent` with box [lo, hi], priority and class.
    std::uint32_t zone(std::vector<float> lo, std::vector<float> hi, std::int8_t priority = 0, bool secondary = false) {
        const std::uint32_t n = next_zone, d = next_zone + 0x100;
        next_zone += 0x400;
        make_node(n, 4, d);
        put_vec(d + 0x48, lo[0], lo[1], lo[2]);
        put_vec(d + 0x54, hi[0], hi[1], hi[2]);
        store_u8(ram, d + 0x6C, secondary ? 1 : 0);
        // The priority is a signed byte, so -1 is stored as 0xFF.
        store_u8(ram, d + 0x6F, static_cast<std::uint8_t>(priority));
        add_child(parent, n);
        return n;
    }
    void neighbours(std::uint32_t z, std::vector<std::uint32_t> list) {
        // The neighbour array lies at +0x300 of the zone's block of 0x400 bytes, which leaves room
        // for 64 entries.
        const std::uint32_t d = load_u32(ram, z + 4), arr = d + 0x200;
        for (std::size_t i = 0; i < list.size(); ++i) store_u32(ram, arr + 4 * static_cast<std::uint32_t>(i), list[i]);
        store_u32(ram, d + 0x28, arr);
        store_u32(ram, d + 0x2C, static_cast<std::uint32_t>(list.size()));
    }
};

TEST_F(ZoneTest, BoxTestCountsFacesAndNaNAsInside) {
    const std::uint32_t d = load_u32(ram, zone({0, 0, 0}, {2, 2, 2}) + 4);
    const struct {
        float x, y, z;
        // NaN compares false with both limits. It counts as inside because the test rejects what
        // lies beyond a face and does not ask for proof of being within.
        std::uint32_t inside;
    } cases[] = {{1, 1, 1, 1}, {0, 2, 0, 1}, {2, 2, 2, 1}, {-0.001f, 1, 1, 0}, {1, 2.001f, 1, 0},
                 {1, 1, -1, 0}, {NAN, 1, 1, 1}};
    for (const auto& c : cases) {
        put_vec(point, c.x, c.y, c.z);
        EXPECT_EQ(call(func_8009E338, point, d), c.inside) << c.x << " " << c.y << " " << c.z;
    }
    EXPECT_EQ(call(func_8009F2F4, d), d + 0x48);
    EXPECT_EQ(call(func_8009F2FC, d), d + 0x54);
    call(func_8009E278, d, point);
    // The centre is the mean of the two corners, (0 + 2) / 2 = 1 on each axis.
    EXPECT_EQ(vec(point), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(ret_f32(&ctx), 1.0f);
}

TEST_F(ZoneTest, FullSearchPrefersPrimaryThenPriorityThenNearerCentre) {
    const std::uint32_t far_zone = zone({-10, -10, -10}, {10, 10, 10});     // centre 0
    const std::uint32_t near_zone = zone({0, 0, 0}, {4, 4, 4});             // centre 2
    const std::uint32_t tie = zone({0, 0, 0}, {4, 4, 4});                   // same centre, later
    const std::uint32_t secondary = zone({0, 0, 0}, {4, 4, 4}, 5, true);   // higher, but secondary
    put_vec(point, 2, 2, 2);
    // The point is the very centre of near_zone, about 3.46 from that of far_zone. The tie has the
    // same distance but comes later and does not replace the first; the secondary zone loses in
    // spite of its priority 5.
    EXPECT_EQ(call(func_8009E408, parent, point), near_zone);
    const std::uint32_t high = zone({-20, -20, -20}, {20, 20, 20}, 1);
    EXPECT_EQ(call(func_8009E408, parent, point), high) << "priority wins at any distance";
    (void)far_zone;
    (void)tie;
    (void)secondary;
    // Outside every zone: the last child.
    put_vec(point, 100, 100, 100);
    // The fallback does not contain the point, so a caller gets a zone back even when the point
    // lies in none.
    EXPECT_EQ(call(func_8009E408, parent, point), high);
}

TEST_F(ZoneTest, OnlySecondaryOrNegativePriorityZones) {
    const std::uint32_t neg = zone({0, 0, 0}, {4, 4, 4}, -1);
    const std::uint32_t sec = zone({0, 0, 0}, {4, 4, 4}, 0, true);
    // The last child lies away from the point, so an answer of sec cannot come from the fallback.
    const std::uint32_t last = zone({50, 50, 50}, {60, 60, 60});
    put_vec(point, 1, 1, 1);
    EXPECT_EQ(call(func_8009E408, parent, point), sec) << "a negative priority is never taken";
    (void)neg;
    (void)last;
}

TEST_F(ZoneTest, UpdateTriesNeighboursThenTheFullSearch) {
    const std::uint32_t cur = zone({0, 0, 0}, {10, 10, 10}, 2);
    const std::uint32_t low = zone({0, 0, 0}, {10, 10, 10}, 2);
    const std::uint32_t high = zone({0, 0, 0}, {10, 10, 10}, 3);
    const std::uint32_t beside = zone({10, 0, 0}, {20, 10, 10}, 0);
    // Still inside: a first neighbour of equal priority ends the scan at once.
    neighbours(cur, {low, high});
    // The word holds the current zone on entry and receives the new one, so the steps below build
    // on each other.
    store_u32(ram, word, cur);
    put_vec(point, 5, 5, 5);
    call(func_8009E604, 0, point, word);
    EXPECT_EQ(load_u32(ram, word), cur);
    // With the order reversed, the higher priority is met before the equal one can end the scan.
    neighbours(cur, {high, low});
    call(func_8009E604, 0, point, word);
    EXPECT_EQ(load_u32(ram, word), high);
    // Left the zone: the first neighbour that contains the point.
    neighbours(high, {cur, beside});
    // x = 15 lies outside the boxes of high and cur, which end at 10, and inside beside, which
    // wins although its priority is lower.
    put_vec(point, 15, 5, 5);
    call(func_8009E604, 0, point, word);
    EXPECT_EQ(load_u32(ram, word), beside);
    // In no neighbour: the full search over the parent's children.
    neighbours(beside, {cur});
    put_vec(point, 500, 5, 5);
    call(func_8009E604, 0, point, word);
    // No zone reaches x = 500, so the search falls back to the last child, which here is beside
    // again.
    EXPECT_EQ(load_u32(ram, word), call(func_8009E408, parent, point));
}

TEST_F(ZoneTest, Accessors) {
    const std::uint32_t z = zone({0, 0, 0}, {1, 1, 1}, 0, true);
    store_f32(ram, load_u32(ram, z + 4) + 0x60, 321.5f);
    EXPECT_EQ(call(func_8009F2BC, z), 1u);
    call(func_8009F2E8, z);
    EXPECT_EQ(ret_f32(&ctx), 321.5f);
    const std::uint32_t dst = 0x80108100u;
    call(func_8009E240, load_u32(ram, z + 4), dst);
    call(func_8009E25C, load_u32(ram, z + 4), dst + 12);
    EXPECT_EQ(vec(dst + 12), (std::vector<float>{1, 1, 1}));
    // The answer is 1 while no zone follows z under the parent, and also for a null zone. Adding
    // another child below turns it to 0.
    EXPECT_EQ(call(func_8009F2C8, z), 1u);
    EXPECT_EQ(call(func_8009F2C8, 0), 1u);
    zone({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(call(func_8009F2C8, z), 0u);
}

}  // namespace
