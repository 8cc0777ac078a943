// The object search command: nearest object matching a mask, in the target's zone and the
// zones linked to it, optionally within the cone in front of the target.
#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

// The fixture builds in console memory the chain the search walks: target +4 to info, info +0x20
// to a cell, the cell to the zone, zone +4 to its data. The data holds the object list head at +0,
// the link array at +0x20 and the link count at +0x24; the one link names zone2 at its +4.
class SearchTest : public ScriptTest {
protected:
    const std::uint32_t info = 0x80141000u, world = 0x80142000u, cell = 0x80143000u;
    const std::uint32_t zone = 0x80150000u, zone_data = 0x80150100u, links = 0x80150200u;
    const std::uint32_t zone2 = 0x80151000u, zone2_data = 0x80151100u;
    std::uint32_t next_record = 0x80160000u;
    // Last node of each zone's list, indexed like the first argument of add; 0 marks a list that
    // has no node yet.
    std::uint32_t list_tail[2] = {0, 0};

    void SetUp() override {
        ScriptTest::SetUp();
        store_u32(ram, target + 4, info);
        store_u32(ram, target + 0x24, world);
        store_u32(ram, info + 0x20, cell);
        store_u32(ram, cell, zone);
        store_u32(ram, zone + 4, zone_data);
        store_u32(ram, zone2 + 4, zone2_data);
        store_u32(ram, zone_data + 0x20, links);
        store_u32(ram, zone_data + 0x24, 1);
        store_u32(ram, links + 4, zone2);
        // The target at the origin, forward axis (row 1) along +y.
        store_f32(ram, world + 0x1C + 4, 1.0f);
        // Starting limit of the nearest-distance comparison. It must exceed the distances used in
        // a test, since an object at or beyond it is not found.
        store_f32(ram, 0x800C6ACCu, 1000.0f);
        TARVO_REPLACE(doubles, func_8007D0EC, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < 12; i += 4) store_u32(r, reg_u32(c, a1) + i, load_u32(r, reg_u32(c, a0) + 4 + i));
        });
        // Hands out the addresses of the three axis rows, at +0x10, +0x1C and +0x28 of the
        // transform, so the 1.0 stored above is the y component of row 1.
        TARVO_REPLACE(doubles, func_8007CA00, [](std::uint8_t* r, cpu_context* c) {
            for (int i = 0; i < 3; ++i) store_u32(r, reg_u32(c, a1 + i), reg_u32(c, a0) + 0x10 + 12 * i);
        });
        add(0, target, 0, 0, 0, 0xFF, 0);  // the target itself is in its zone's list
    }
    // An object node (kind 2) at (x, y, z) with option bits, in the list of zone 0 or 1; answers
    // its object_info.
    std::uint32_t add(int which, std::uint32_t object, float x, float y, float z, std::uint32_t bits, std::uint8_t sel) {
        const std::uint32_t base = next_record;
        next_record += 0x200;
        // A nonzero object already has its records, so it just gets a list node; position, bits
        // and selection byte are then ignored, as in the call for the target.
        if (object == 0) {
            object = base;
            const std::uint32_t oinfo = base + 0x40, options = base + 0x80, t = base + 0x100;
            store_u32(ram, object, 2);
            store_u32(ram, object + 4, oinfo);
            store_u32(ram, object + 0x24, t);
            store_u32(ram, oinfo + 4, options);
            store_u32(ram, options + 0x20, bits);
            store_u8(ram, options + 0x25, sel);
            store_f32(ram, t + 4, x);
            store_f32(ram, t + 8, y);
            store_f32(ram, t + 12, z);
        }
        const std::uint32_t node = base + 0x1C0;
        store_u32(ram, node, object);
        const std::uint32_t head = which == 0 ? zone_data : zone2_data;
        // Nodes are appended, which keeps the list in the order of the add calls; the
        // equal-distance test depends on that.
        if (list_tail[which] == 0) store_u32(ram, head, node);
        else store_u32(ram, list_tail[which] + 4, node);
        list_tail[which] = node;
        return load_u32(ram, object + 4);
    }
    std::uint32_t search(std::uint32_t id, std::int32_t mask) {
        command(id, {int_op(mask)});
        // One operand token of 8 bytes is passed over. Tag 11 is expected even when the answer is
        // 0.
        EXPECT_EQ(run(func_8004B3A0), kOps + 8);
        EXPECT_EQ(tag(), 11u);
        return load_u32(ram, kValue);
    }
};

TEST_F(SearchTest, NearestMatchingObjectAcrossLinkedZones) {
    const std::uint32_t far = add(0, 0, 10, 0, 0, 0x3, 0);
    const std::uint32_t near = add(1, 0, 0, -4, 0, 0x1, 0);
    add(0, 0, 1, 0, 0, 0x1, 1);  // excluded by its selection bit
    EXPECT_EQ(search(41, 0), near) << "mask 0 accepts every object";
    EXPECT_EQ(search(41, 1), near);
    // Mask 3 needs both bits: the nearer object at distance 4 carries just bit 0, so the one at
    // distance 10 wins.
    EXPECT_EQ(search(41, 3), far);
    EXPECT_EQ(search(41, 4), 0u);
}

TEST_F(SearchTest, EqualDistanceKeepsTheFirst) {
    // Three objects at distance 3, the last in the linked zone: a candidate must be strictly
    // nearer to replace the current one.
    const std::uint32_t first = add(0, 0, 3, 0, 0, 0, 0);
    add(0, 0, 0, 3, 0, 0, 0);
    add(1, 0, -3, 0, 0, 0, 0);
    EXPECT_EQ(search(41, 0), first);
}

TEST_F(SearchTest, ConeInFrontOfTheTarget) {
    add(0, 0, 0, -1, 0, 0, 0);                        // behind
    add(0, 0, 2, 1, 0, 0, 0);                         // about 63 degrees off
    const std::uint32_t ahead = add(1, 0, 1, 5, 0, 0, 0);  // about 11 degrees off
    EXPECT_EQ(search(42, 0), ahead);
    // Its distance is about 2.06 against 5.10 for the object ahead, so it takes over once it lies
    // inside the cone.
    add(0, 0, 1, 1.8f, 0, 0, 0);  // about 29 degrees off, nearer
    // The tail node's first word is the object, and that object's +4 is the info address the
    // search answers.
    const std::uint32_t nearer = load_u32(ram, list_tail[0]);
    EXPECT_EQ(search(42, 0), load_u32(ram, nearer + 4));
    EXPECT_NE(search(41, 0), search(42, 0)) << "the nearest overall lies behind";
}

TEST_F(SearchTest, NotFoundAndUnservedId) {
    EXPECT_EQ(search(41, 0), 0u) << "only the target itself in the list";
    store_f32(ram, 0x800C6ACCu, 2.0f);
    add(0, 0, 2, 0, 0, 0, 0);
    EXPECT_EQ(search(41, 0), 0u) << "at exactly the initial limit";
    // A mark in the tag word shows that an unserved id leaves it alone, although the operand is
    // still passed over and error 39 is reported.
    store_u32(ram, kValue + 12, 0x55);
    command(43, {int_op(0)});
    EXPECT_EQ(run(func_8004B3A0), kOps + 8);
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{39});
    EXPECT_EQ(tag(), 0x55u);
}

}  // namespace
