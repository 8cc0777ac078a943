// Joint nodes of an animated object: the rebuild of the joint set when the frame's word list
// changes (nodes kept, given back and handed out through the real pool) and the pose of each
// joint (key role, transform reset, mirror bit, level, shown state) before the tracks apply.
#include <bit>

#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

constexpr std::uint32_t kNodeArray = 0x800C9AD4u, kUsed = 0x800C9AE0u, kLive = 0x800C9EE4u;

class JointPoseTest : public AnimTest {
protected:
    const std::uint32_t object = 0x80100000u, body = 0x80100040u, state = 0x80100100u, clip = 0x80100300u,
                        data = 0x80100400u, entries = 0x80101000u, old_table = 0x80102000u, new_table = 0x80103000u,
                        nodes = 0x80200000u, transforms = 0x80300000u, key_map = 0x80104000u;
    std::uint32_t next_set = 0;       // word list the preparation stores at +0xA4
    std::uint32_t found_key = 0x99;   // key that the key map knows
    std::uint32_t freed_word = 0;     // the block named by the word handed to the free routine

    void SetUp() override {
        store_u32(ram, object + 4, body);
        store_u32(ram, body, state);
        store_u32(ram, state + 0x04, clip);
        store_u32(ram, clip, data);
        store_u32(ram, state + 0x9C, entries);
        store_u32(ram, state + 0xB0, key_map);
        store_u32(ram, kNodeArray, nodes);
        for (std::uint32_t k = 0; k < 8; ++k) store_u32(ram, nodes + 60 * k + 0x20, transforms + 88 * k);
        TARVO_REPLACE(doubles, func_8003ABE4, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), state + 0x9C);
            EXPECT_EQ(reg_u32(c, a2), data);
            store_u32(r, state + 0xA4, next_set);
        });
        TARVO_REPLACE(doubles, func_8007E6B8, [this](std::uint8_t*, cpu_context* c) { set_ret(c, new_table); });
        TARVO_REPLACE(doubles, func_8007E7A0, [this](std::uint8_t* r, cpu_context* c) {
            freed_word = load_u32(r, reg_u32(c, a0));
            store_u32(r, reg_u32(c, a0), 0);
        });
        TARVO_REPLACE(doubles, func_8007A938);
        TARVO_REPLACE(doubles, func_800047A0);  // a bad give-back
        TARVO_REPLACE(doubles, func_80040944, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), key_map);
            set_ret(c, reg_u32(c, a1) == found_key ? 0x80500000u : 0xFFFFFFFFu);
        });
        TARVO_REPLACE(doubles, func_8004036C);
        TARVO_REPLACE(doubles, func_8003AEC0);
        TARVO_REPLACE(doubles, func_8003802C);
    }
    void entry(std::uint32_t k, std::uint8_t kind, std::uint8_t row, std::uint8_t level = 255, std::uint32_t key = 0) {
        store_u8(ram, entries + 8 * k, kind);
        store_u8(ram, entries + 8 * k + 1, row);
        store_u8(ram, entries + 8 * k + 3, level);
        store_u32(ram, entries + 8 * k + 4, key);
    }
    // A node taken from the pool by hand, as an earlier rebuild would have left it.
    std::uint32_t pooled(std::uint32_t slot) {
        store_u16(ram, kUsed + 2 * slot, 1);
        store_u32(ram, kLive, load_u32(ram, kLive) + 1);
        return nodes + 60 * slot;
    }
    std::uint32_t row(std::uint32_t table, std::uint32_t r, std::uint32_t off) const { return load_u32(ram, table + 20 * r + off); }
    std::vector<std::uint32_t> children() const {
        std::vector<std::uint32_t> v;
        for (std::uint32_t c = load_u32(ram, object + 0x08); c != 0; c = load_u32(ram, c + 0x14)) v.push_back(c);
        return v;
    }
};

TEST_F(JointPoseTest, FirstRebuildMakesTheTableAndNodesForTheJointsThatNeedThem) {
    store_u8(ram, data + 0x03, 4);
    entry(0, 2, 3);
    entry(1, 1, 0);
    entry(2, 5, 1);
    entry(3, 255, 2);
    next_set = 0x80600000u;
    call(func_80037638, object, 0, 12);
    EXPECT_EQ(calls_of("func_8003ABE4").at(0).a[3], 12u);
    EXPECT_EQ(calls_of("func_8007E6B8").at(0).a[0], 4u * 20);
    EXPECT_EQ(load_u32(ram, state + 0x90), new_table);
    EXPECT_EQ(load_u32(ram, state + 0x94), 4u);
    EXPECT_EQ(load_u32(ram, state + 0xA4), next_set);
    for (std::uint32_t r = 0; r < 4; ++r) EXPECT_EQ(load_u8(ram, new_table + 20 * r + 0x11), 1) << r;
    EXPECT_TRUE(calls_of("func_8007E7A0").empty());  // no earlier word list
    // Kinds 2 and 5 get a node, in entry order, linked as the object's last children.
    EXPECT_EQ(row(new_table, 3, 0), nodes);
    EXPECT_EQ(row(new_table, 1, 0), nodes + 60);
    EXPECT_EQ(row(new_table, 0, 0), 0u);
    EXPECT_EQ(row(new_table, 2, 0), 0u);
    EXPECT_EQ(children(), (std::vector<std::uint32_t>{nodes, nodes + 60}));
    EXPECT_EQ(load_u32(ram, object + 0x0C), nodes + 60);
    EXPECT_EQ(load_u32(ram, object + 0x10), 2u);
    EXPECT_EQ(load_u32(ram, nodes + 60 + 0x18), nodes);  // back link
    EXPECT_EQ(load_u32(ram, nodes + 0x1C), object);
    EXPECT_EQ(load_u32(ram, nodes + 0x00), 1u);
    EXPECT_EQ(load_u32(ram, kLive), 2u);
    EXPECT_EQ(calls_of("func_8007A938").at(0).a[0], transforms);
}

TEST_F(JointPoseTest, RebuildKeepsTheSetWhileTheWordListStays) {
    store_u8(ram, data + 0x03, 1);
    entry(0, 2, 0);
    next_set = 0x80600000u;
    store_u32(ram, state + 0xA4, next_set);
    store_u32(ram, state + 0x90, old_table);
    call(func_80037638, object, 0, 3);
    EXPECT_EQ(doubles.calls().size(), 1u);  // the preparation only
    EXPECT_EQ(load_u32(ram, state + 0x90), old_table);
    EXPECT_EQ(load_u32(ram, kLive), 0u);
}

TEST_F(JointPoseTest, ChangedSetKeepsUsedRowsAndGivesTheOthersBack) {
    const std::uint32_t n0 = pooled(0), n1 = pooled(1), v1 = pooled(2), n3 = pooled(3);
    store_u32(ram, old_table + 0, n0);
    store_u32(ram, old_table + 20, n1);
    store_u32(ram, old_table + 24, v1);
    store_u32(ram, old_table + 60, n3);
    store_u32(ram, state + 0x90, old_table);
    store_u32(ram, state + 0x94, 4);
    store_u32(ram, state + 0xA4, 0x80600000u);
    store_u8(ram, data + 0x03, 3);  // row 3 lies past the new count
    entry(0, 2, 0);
    entry(1, 1, 2);
    entry(2, 255, 1);  // a skipped entry does not keep row 1
    next_set = 0x80610000u;
    call(func_80037638, object, 0, 5);
    EXPECT_EQ(freed_word, 0x80600000u);  // the earlier word list
    EXPECT_EQ(load_u32(ram, state + 0xA4), next_set);
    EXPECT_EQ(row(new_table, 0, 0), n0);
    EXPECT_EQ(row(new_table, 1, 0), 0u);
    EXPECT_EQ(row(new_table, 1, 4), 0u);
    for (std::uint32_t slot : {1u, 2u, 3u}) EXPECT_EQ(load_u16(ram, kUsed + 2 * slot), 0) << slot;
    EXPECT_EQ(load_u16(ram, kUsed), 1);
    EXPECT_EQ(load_u32(ram, kLive), 1u);
    EXPECT_TRUE(calls_of("func_800047A0").empty());
    (void)n1, (void)v1, (void)n3;
}

TEST_F(JointPoseTest, RebuildAfterAStopDoesNotReadTheFreedTable) {
    const std::uint32_t stale = pooled(0);
    store_u32(ram, old_table, stale);
    store_u32(ram, state + 0x90, old_table);  // freed by the stop, pointer left behind
    store_u32(ram, state + 0x94, 1);
    store_u32(ram, state + 0xA4, 0);
    store_u8(ram, data + 0x03, 1);
    entry(0, 1, 0);
    next_set = 0x80600000u;
    call(func_80037638, object, 0, 0);
    EXPECT_EQ(load_u32(ram, state + 0x90), new_table);
    EXPECT_EQ(row(new_table, 0, 0), 0u);
    EXPECT_EQ(load_u16(ram, kUsed), 1);  // not given back a second time
    EXPECT_TRUE(calls_of("func_8007E7A0").empty());
}

TEST_F(JointPoseTest, RebuildWithoutClipDataOrEntryBufferDoesNothing) {
    store_u32(ram, clip, 0);
    call(func_80037638, object, 0, 0);
    store_u32(ram, clip, data);
    store_u32(ram, state + 0x9C, 0);
    call(func_80037638, object, 0, 0);
    EXPECT_TRUE(doubles.calls().empty());
}

TEST_F(JointPoseTest, PoseSetsTheLevelFromTheObjectOrTheEntry) {
    const float object_level = 0.5f;
    const struct {
        std::uint32_t object_flags, node_flags2;
        std::uint8_t level;
        float want;
        bool bit3;
    } cases[] = {
        {0, 0, 7, object_level, false},     // the object gives its level, bit 3 untouched
        {8, 0, 255, object_level, true},    // default level: the object's, bit 3 set
        {8, 0, 7, 7.0f, false},             // the entry's level, bit 3 cleared
        {8, 0x10000, 7, 2.0f, false},       // the node keeps its own
    };
    for (const auto& c : cases) {
        const std::uint32_t node = nodes + 60 * 5;
        store_u32(ram, state + 0x90, old_table);
        store_u32(ram, old_table, node);
        store_u32(ram, node + 0x20, transforms);
        store_f32(ram, transforms + 0x10, 1.0f);
        store_f32(ram, transforms + 0x20, 1.0f);
        store_f32(ram, transforms + 0x30, 1.0f);
        store_u32(ram, node + 0x2C, 0xFFFFFFF7u);
        store_u32(ram, node + 0x30, c.node_flags2);
        store_f32(ram, node + 0x38, 2.0f);
        store_u32(ram, object + 0x2C, c.object_flags);
        store_f32(ram, object + 0x38, object_level);
        store_u8(ram, data + 0x03, 1);
        entry(0, 1, 0, c.level, 0x99);
        call(func_800360F8, object, 4, 0);
        EXPECT_EQ(load_f32(ram, node + 0x38), c.want) << c.object_flags << " " << int(c.level);
        EXPECT_EQ((load_u32(ram, node + 0x2C) & 8u) != 0, c.bit3) << int(c.level);
    }
}

TEST_F(JointPoseTest, PoseGivesEachJointItsNodeRoleThenAppliesTheTracks) {
    const std::uint32_t keyed = pooled(0), unkeyed = pooled(1), driven = pooled(2), value = pooled(3);
    store_u32(ram, state + 0x90, old_table);
    store_u32(ram, old_table + 0, keyed);
    store_u32(ram, old_table + 20, unkeyed);
    store_u32(ram, old_table + 40, driven);
    store_u32(ram, old_table + 44, value);
    store_u8(ram, old_table + 40 + 0x11, 1);
    // The driven node carries a mirrored matrix from the last frame.
    const std::uint32_t xf = transforms + 88 * 2;
    store_f32(ram, xf + 0x10, -1.0f);
    store_f32(ram, xf + 0x20, 1.0f);
    store_f32(ram, xf + 0x30, 1.0f);
    for (std::uint32_t n : {keyed, unkeyed, driven}) {
        store_u32(ram, n + 0x2C, 0xFFFFFFFFu);
        store_u32(ram, n + 0x34, 0x1234);
    }
    store_u8(ram, data + 0x03, 6);
    entry(0, 1, 0, 255, 0x99);  // key in the map: kind 8
    entry(1, 4, 1, 255, 0x42);  // key not in the map: kind 1
    entry(2, 3, 2, 255, 0x99);  // driven: the value node goes back
    entry(3, 255, 4);           // skipped
    entry(4, 0, 3);             // no key and no node: one is handed out
    entry(5, 1, 4, 255, 0x99);  // a keyed joint without a node gets none here
    store_u8(ram, state + 0xE8, 1);
    call(func_800360F8, object, 9, 0);

    EXPECT_EQ(load_u32(ram, keyed + 0x00), 8u);
    EXPECT_EQ(load_u32(ram, keyed + 0x04), body);
    EXPECT_EQ(load_u32(ram, unkeyed + 0x00), 1u);
    EXPECT_EQ(load_u32(ram, unkeyed + 0x04), body);
    EXPECT_EQ(load_u32(ram, driven + 0x00), 1u);
    EXPECT_EQ(load_u32(ram, driven + 0x04), 0u);
    EXPECT_EQ(row(old_table, 2, 4), 0u);
    for (std::uint32_t n : {keyed, unkeyed, driven}) EXPECT_EQ(load_u32(ram, n + 0x34), 0u);
    EXPECT_EQ(load_u32(ram, driven + 0x2C) & 0x80000u, 0u);
    EXPECT_EQ(load_u32(ram, keyed + 0x2C) & 0x80000u, 0x80000u);
    const std::uint32_t fresh = row(old_table, 3, 0);
    EXPECT_EQ(fresh, value);  // the slot the value node gave back is the next one free
    EXPECT_EQ(load_u32(ram, kLive), 4u);
    EXPECT_EQ(children(), std::vector<std::uint32_t>{fresh});

    const CallList shown = calls_of("func_8004036C");
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].a[0], keyed);
    EXPECT_EQ(shown[2].a[0], driven);  // the value node is gone, so the node itself
    EXPECT_EQ(shown[2].a[1], 1u);
    EXPECT_EQ(shown[3].a[0], fresh);
    EXPECT_EQ(shown[4].a[0], 0u);
    EXPECT_EQ(row(old_table, 4, 0), 0u);
    EXPECT_EQ(calls_of("func_80040944").size(), 3u);

    const CallList apply = calls_of("func_8003AEC0");
    ASSERT_EQ(apply.size(), 1u);
    EXPECT_EQ(apply[0].a[0], object);
    EXPECT_EQ(apply[0].a[1], state + 0x9C);
    EXPECT_EQ(apply[0].a[2], data);
    EXPECT_EQ(apply[0].a[3], 9u);
    EXPECT_EQ(load_u32(ram, apply[0].sp + 0x10), 1u);
    EXPECT_EQ(load_u32(ram, apply[0].sp + 0x14), old_table);
    EXPECT_EQ(load_u8(ram, state + 0xE8), 0);
    EXPECT_EQ(doubles.calls().back().name, "func_8003802C");
    EXPECT_EQ(doubles.calls().back().a[0], object);
}

TEST_F(JointPoseTest, PoseWithoutAJointTableDoesNothing) {
    store_u8(ram, data + 0x03, 1);
    entry(0, 0, 0);
    call(func_800360F8, object, 0, 0);
    EXPECT_TRUE(doubles.calls().empty());
}

}  // namespace
