// The segment query command: reuse of the last query, the zone geometry and object tests.
#include <limits>

#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

// kStart and kVector are the segment's start and direction as handed to the segment test, and
// kStamp takes the value of kClock when a query is really carried out.
constexpr std::uint32_t kStart = 0x800F2610u, kVector = 0x800EBA84u, kMode = 0x800C05C0u, kStamp = 0x800C05C4u,
                        kClock = 0x800E1BC4u, kHitPoint = 0x800E31A0u, kHitNode = 0x800E3094u, kLevel = 0x800C4630u;

class SegmentTest : public ScriptTest {
protected:
    const std::uint32_t world = 0x80150000u, zone = 0x80151000u, data = 0x80151100u, links = 0x80151200u,
                        linked = 0x80152000u, linked_data = 0x80152100u, boxes = 0x80151300u, box_ptr = 0x80151400u,
                        box = 0x80151500u;
    std::uint32_t zone_result = zone;
    std::vector<std::uint32_t> tested;  // nodes passed to the segment test
    // The node for which the segment test reports a hit, and the entry it then hands back. With
    // hit_object at 0 the listed nodes are missed.
    std::uint32_t hit_object = 0, hit_entry = 0;
    std::uint32_t reaches_box = 1;

    void SetUp() override {
        ScriptTest::SetUp();
        store_u32(ram, 0x800E1A80u, world);
        // A recognisable starting value: the hit test finds this 7 in kLevel, while the word
        // itself reads 64 after a query.
        store_u32(ram, 0x800C05C8u, 7);
        store_u32(ram, zone + 4, data);
        store_u32(ram, linked + 4, linked_data);
        // The zone lookup runs once per query carried out, so its call count tells a fresh query
        // from a reused one.
        TARVO_REPLACE(doubles, func_8009E408, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), world);
            EXPECT_EQ(reg_u32(c, a1), kStart);
            set_ret(c, zone_result);
        });
        TARVO_REPLACE(doubles, func_800A180C, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kStart);
            EXPECT_EQ(reg_u32(c, a1), kVector);
            EXPECT_EQ(reg_u32(c, a3), kHitPoint);
            tested.push_back(reg_u32(c, a2));
            if (reg_u32(c, a2) == hit_object) {
                // The first four arguments travel in a0 to a3 and stack arguments start at sp +
                // 0x10, so +0x14 is the sixth: the address that receives the hit entry.
                store_u32(r, load_u32(r, reg_u32(c, sp) + 0x14), hit_entry);
                store_f32(r, kHitPoint, 42.0f);
                set_ret(c, 1);
            } else {
                set_ret(c, 0);
            }
            // The tests may shorten the vector; the command puts it back.
            store_f32(r, kVector, 0.5f);
        });
        // Reads byte 0x6C of the zone's data. The link test sets it to 1 for one zone and expects
        // that zone to be left out.
        TARVO_REPLACE(doubles, func_8009F2BC, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u8(r, load_u32(r, reg_u32(c, a0) + 4) + 0x6C)); });
        TARVO_REPLACE(doubles, func_80035F34, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0) + 0x100)); });
        TARVO_REPLACE(doubles, func_8009E240);
        TARVO_REPLACE(doubles, func_8009E25C);
        TARVO_REPLACE(doubles, func_8005E5CC, [this](std::uint8_t*, cpu_context* c) { set_ret(c, reaches_box); });
    }
    // A candidate object with its flags word (read by the stand-in at +0x100) and model byte.
    std::uint32_t object(std::uint32_t at, std::uint32_t flags, std::uint8_t bits) {
        // Chain to the model byte: object +4 leads to at + 0x40, whose +4 leads to at + 0x80,
        // whose byte 0x25 holds the bits.
        store_u32(ram, at + 4, at + 0x40);
        store_u32(ram, at + 0x44, at + 0x80);
        store_u8(ram, at + 0x80 + 0x25, bits);
        store_u32(ram, at + 0x100, flags);
        return at;
    }
    // Links the objects in the given order through two-word nodes (object, next) placed from head
    // + 0x800 on; the head word gets the first node. An empty list writes nothing.
    void list(std::uint32_t head, std::initializer_list<std::uint32_t> objects) {
        std::uint32_t n = head + 0x800, prev = 0;
        for (std::uint32_t o : objects) {
            store_u32(ram, n, o);
            if (prev == 0) store_u32(ram, head, n);
            else store_u32(ram, prev + 4, n);
            prev = n;
            n += 8;
        }
    }
    // Runs the handler with three operands: start (sx, 2, 3), vector (10, 0, 0) and mode. Clearing
    // the operands first lets one test issue several queries.
    std::uint32_t query(std::uint32_t id, std::int32_t mode, float sx = 1.0f) {
        operands.clear();
        command(id, {vec_op(sx, 2, 3), vec_op(10, 0, 0), int_op(mode)});
        return run(func_8004CE70);
    }
};

TEST_F(SegmentTest, ReusesTheLastQueryWhileNothingChanged) {
    store_u32(ram, kClock, 100);
    EXPECT_EQ(query(69, 0), kOps + 24);
    EXPECT_EQ(doubles.count("func_8009E408"), 1u);
    EXPECT_EQ(load_u32(ram, kStamp), 100u);
    EXPECT_EQ(load_f32(ram, kVector), 10.0f) << "the vector is restored after the query";
    EXPECT_EQ(load_u32(ram, 0x800C05C8u), 64u);
    query(69, 0);
    EXPECT_EQ(doubles.count("func_8009E408"), 1u) << "same inputs, mode and clock";
    query(69, 2);
    EXPECT_EQ(doubles.count("func_8009E408"), 2u) << "mode changed";
    query(69, 2, 1.5f);
    EXPECT_EQ(doubles.count("func_8009E408"), 3u) << "start changed";
    store_u32(ram, kClock, 101);
    query(69, 2, 1.5f);
    EXPECT_EQ(doubles.count("func_8009E408"), 4u) << "clock changed";
    // NaN compares unequal even to itself, so the second of two identical queries also searches
    // again and the count rises from 4 to 6.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    query(69, 2, nan);
    query(69, 2, nan);
    EXPECT_EQ(doubles.count("func_8009E408"), 6u) << "a NaN always counts as changed";
}

TEST_F(SegmentTest, HitPointAndOtherIds) {
    zone_result = 0;
    hit_object = world;
    EXPECT_EQ(query(69, 0), kOps + 24);
    EXPECT_EQ(tested, std::vector<std::uint32_t>{world}) << "without a zone the world record is tested";
    EXPECT_EQ(load_f32(ram, kValue), 42.0f);
    EXPECT_EQ(tag(), 21u);
    EXPECT_EQ(reg_u32(&ctx, v1), 21u);
    EXPECT_EQ(load_u32(ram, kLevel), 7u);
    // Id 70 takes the same operands but stores no result: the integer 0 of the mode operand, with
    // its tag 6, is what remains in the value.
    query(70, 0);
    EXPECT_EQ(result_i(), 0) << "the mode operand's value stays";
    EXPECT_EQ(tag(), 6u);
}

TEST_F(SegmentTest, ZoneGeometryAndItsLinks) {
    const std::uint32_t skipped_zone = 0x80153000u, skipped_data = 0x80153100u, after = 0x80154000u;
    store_u32(ram, skipped_zone + 4, skipped_data);
    store_u8(ram, skipped_data + 0x6C, 1);
    store_u32(ram, data + 0x20, links);
    store_u32(ram, data + 0x24, 4);
    // Four links of two words, the second being the zone. The last repeats the zone of the third
    // under kind 0, so a walk that merely passed over the kind 2 link would still test it.
    ram.put_words(links, {0, linked, 0, skipped_zone, 0x00000200u, after, 0, after});
    query(69, 0);
    EXPECT_EQ(tested, (std::vector<std::uint32_t>{zone, linked})) << "a link of kind 2 ends the walk";
}

TEST_F(SegmentTest, ModesSelectGeometryAndObjects) {
    const std::uint32_t o1 = object(0x80160000u, 0x10, 4);
    list(data, {o1});
    // Each query in this test has another mode than the one before; with the same mode, inputs and
    // clock the last query would be reused and nothing tested.
    query(69, 1);
    EXPECT_EQ(tested, std::vector<std::uint32_t>{o1}) << "mode 1: objects only";
    EXPECT_EQ(load_u32(ram, kLevel), 0u);
    tested.clear();
    query(69, 0);
    EXPECT_EQ(tested, std::vector<std::uint32_t>{zone}) << "mode 0: geometry only";
    tested.clear();
    query(69, 5);
    EXPECT_EQ(tested, (std::vector<std::uint32_t>{zone, o1}));
}

TEST_F(SegmentTest, ObjectFiltersAndTheHitNode) {
    // One candidate per filter: 0x0F lacks flag 0x10, the model byte 3 lacks bit 4, and the third
    // is the owner itself. The first object passes the three conditions.
    const std::uint32_t ok = object(0x80160000u, 0x10, 4), no_flag = object(0x80161000u, 0x0F, 4),
                        no_bit = object(0x80161800u, 0x10, 3), owner_obj = object(kOwner, 0x10, 4);
    const std::uint32_t entry = 0x80162000u, parent = 0x80162100u;
    // Word 7, at +0x1C, leads from the hit entry to its parent. The entry has kind 1 and the
    // parent kind 2, so the climb ends at the parent.
    ram.put_words(entry, {1, 0, 0, 0, 0, 0, 0, parent});
    ram.put_words(parent, {2});
    list(data, {no_flag, owner_obj, no_bit, ok});
    hit_object = ok;
    hit_entry = entry;
    query(69, 1);
    EXPECT_EQ(tested, std::vector<std::uint32_t>{ok});
    EXPECT_EQ(load_u32(ram, kHitNode), parent);
    // A hit whose entry has no object node above it leaves no node.
    store_u32(ram, parent, 1);
    // Mode 2 instead of 1 forces a fresh query, which must now clear the hit node stored by the
    // first one.
    query(69, 2);
    EXPECT_EQ(load_u32(ram, kHitNode), 0u);
}

TEST_F(SegmentTest, ObjectsOfTheBoxesTheSegmentReaches) {
    const std::uint32_t inbox = object(0x80160000u, 0x10, 4);
    // The data's +0x30 holds an array of box pointers and +0x34 its length. The zone's own object
    // list stays empty here, so the object can be found through the box alone.
    store_u32(ram, data + 0x30, boxes);
    store_u32(ram, data + 0x34, 1);
    store_u32(ram, boxes, box_ptr);
    store_u32(ram, box_ptr + 4, box);
    list(box, {inbox});
    query(69, 1);
    EXPECT_EQ(tested, std::vector<std::uint32_t>{inbox});
    tested.clear();
    reaches_box = 0;
    query(69, 2);
    EXPECT_EQ(tested, std::vector<std::uint32_t>{zone}) << "the box is not reached: only the zone geometry";
}

TEST_F(SegmentTest, NoZoneSkipsTheObjects) {
    zone_result = 0;
    // Without a zone, mode 1 does not fall back to the world record that mode 0 tests.
    query(69, 1);
    EXPECT_TRUE(tested.empty());
}

}  // namespace
