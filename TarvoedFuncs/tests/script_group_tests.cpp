// Group and owner queries of the scripts: the nearest group member and the owning object.
#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

class GroupTest : public ScriptTest {
protected:
    const std::uint32_t info = 0x80141000u, world = 0x80142000u, zone_cell = 0x80143000u, zone = 0x80143100u,
                        group = 0x80144000u;
    // What the doubles report for one group member. The ref is what a query answers with, and
    // blocked makes the line test to this member fail.
    struct Member {
        std::uint32_t ref;
        float x, y, z;
        std::uint32_t flags;
        bool blocked;
    };
    std::vector<Member> members;
    void SetUp() override {
        ScriptTest::SetUp();
        // Links the target to the records the query walks: info at +4, the world record at +0x24,
        // and the zone through a cell, info + 0x20 to zone_cell to zone.
        store_u32(ram, target + 4, info);
        store_u32(ram, target + 0x24, world);
        store_u32(ram, info + 0x20, zone_cell);
        store_u32(ram, zone_cell, zone);
        store_f32(ram, world + 4, 1.0f);  // the target at (1, 0, 0)
        // Copies the three position words that start at a0 + 4 to a1, which matches the target's x
        // being stored at world + 4.
        TARVO_REPLACE(doubles, func_8007D0EC, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < 12; i += 4) store_u32(r, reg_u32(c, a1) + i, load_u32(r, reg_u32(c, a0) + 4 + i));
        });
        TARVO_REPLACE(doubles, func_80035360, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0))); });
        TARVO_REPLACE(doubles, func_800455A0, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), group);
            set_ret(c, static_cast<std::uint32_t>(members.size()));
        });
        // The member's flags go out through the address in a2 while its ref is the return value.
        // at() throws on an index beyond the list, so a query that runs past the count can't go
        // unnoticed.
        TARVO_REPLACE(doubles, func_800455A8, [this](std::uint8_t* r, cpu_context* c) {
            const Member& m = members.at(reg_u32(c, a1));
            store_u32(r, reg_u32(c, a2), m.flags);
            set_ret(c, m.ref);
        });
        TARVO_REPLACE(doubles, func_80058FE8, [this](std::uint8_t* r, cpu_context* c) {
            for (const Member& m : members)
                if (m.ref == reg_u32(c, a0)) {
                    store_f32(r, reg_u32(c, a1), m.x);
                    store_f32(r, reg_u32(c, a1) + 4, m.y);
                    store_f32(r, reg_u32(c, a1) + 8, m.z);
                }
        });
        // The second argument is the offset from the target to the member, not the member's
        // position: a member at x = 4 is recognised by 3. Members are told apart by x alone, so a
        // blocked one needs an x of its own. A hit answers 0x101, with a bit above the low byte
        // set as well.
        TARVO_REPLACE(doubles, func_800A1A5C, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a2), zone);
            EXPECT_EQ(load_f32(r, reg_u32(c, a0)), 1.0f) << "from the target's position";
            const float dx = load_f32(r, reg_u32(c, a1));
            std::uint32_t hit = 0;
            for (const Member& m : members)
                if (m.blocked && m.x - 1.0f == dx) hit = 0x101;
            set_ret(c, hit);
        });
    }
    // Runs a query with the group and the line switch as its first two operands and the extra ones
    // after them, and returns the ref found, or 0. The handler must step over every operand, 8
    // bytes each: kOps + 16 for id 43, kOps + 40 for id 44 with its three extras.
    std::uint32_t nearest(std::uint32_t id, std::int32_t line, std::initializer_list<Operand> more = {}) {
        operands.clear();
        std::vector<Operand> ops{int_op(static_cast<std::int32_t>(group)), int_op(line)};
        ops.insert(ops.end(), more.begin(), more.end());
        store_u32(ram, kCommand, id);
        for (std::size_t i = 0; i < ops.size(); ++i) operands[kOps + 8 * static_cast<std::uint32_t>(i)] = ops[i];
        EXPECT_EQ(run(func_8004BC5C), kOps + 8 * static_cast<std::uint32_t>(ops.size()));
        EXPECT_EQ(tag(), 10u);
        return load_u32(ram, kValue);
    }
};

TEST_F(GroupTest, NearestMemberFirstInListOrderOnTies) {
    // Seen from the target at (1, 0, 0) the distances are 4, 3, 3 and 9. 0xA2 and 0xA3 tie, and
    // the earlier one is kept because a later member must be strictly nearer. 0xA5 at 2.5 then
    // wins, and its negative z shows that the sign doesn't matter.
    members = {{0xA1, 5, 0, 0, 0, false}, {0xA2, 1, 3, 0, 0, false}, {0xA3, 1, -3, 0, 0, false}, {0xA4, 1, 0, 9, 0, false}};
    EXPECT_EQ(nearest(43, 0), 0xA2u);
    members.push_back({0xA5, 1, 0, -2.5f, 0, false});
    EXPECT_EQ(nearest(43, 0), 0xA5u);
}

TEST_F(GroupTest, LineTestPassesOverBlockedMembers) {
    // The blocked member is the nearer one, at distance 1 against 3, so the answer changes with
    // the line switch alone.
    members = {{0xA1, 2, 0, 0, 0, true}, {0xA2, 4, 0, 0, 0, false}};
    EXPECT_EQ(nearest(43, 1), 0xA2u);
    EXPECT_EQ(nearest(43, 0), 0xA1u) << "no line test";
    members = {{0xA1, 2, 0, 0, 0, true}};
    EXPECT_EQ(nearest(43, 1), 0u) << "the only member is blocked";
}

TEST_F(GroupTest, MaskAndExcludedMembers) {
    // Distances are 1, 2 and 3 in list order, so the first member left after filtering wins. The
    // extra operands are the flag mask and two refs to leave out. Mask 2 drops 0xA1, whose flags
    // are 1; leaving out 0xA2 as well gives 0xA3. No member has flag 8, which gives 0.
    members = {{0xA1, 2, 0, 0, 0x1, false}, {0xA2, 3, 0, 0, 0x3, false}, {0xA3, 4, 0, 0, 0x7, false}};
    EXPECT_EQ(nearest(44, 0, {int_op(0), int_op(0), int_op(0)}), 0xA1u) << "mask 0 accepts all";
    EXPECT_EQ(nearest(44, 0, {int_op(2), int_op(0), int_op(0)}), 0xA2u);
    EXPECT_EQ(nearest(44, 0, {int_op(2), int_op(0xA2), int_op(0)}), 0xA3u);
    EXPECT_EQ(nearest(44, 0, {int_op(0), int_op(0xA3), int_op(0xA1)}), 0xA2u);
    EXPECT_EQ(nearest(44, 0, {int_op(8), int_op(0), int_op(0)}), 0u);
}

TEST_F(GroupTest, NullGroupAndUnservedId) {
    members = {{0xA1, 2, 0, 0, 0, false}};
    command(43, {int_op(0), int_op(0)});
    EXPECT_EQ(run(func_8004BC5C), kOps + 16);
    EXPECT_EQ(load_u32(ram, kValue), 0u);
    EXPECT_EQ(tag(), 10u);
    // A null group still yields a complete result, value 0 with tag 10, but its members are never
    // counted.
    EXPECT_EQ(doubles.count("func_800455A0"), 0u);
    store_u32(ram, kValue + 12, 0x55);
    command(45, {int_op(static_cast<std::int32_t>(group)), int_op(0)});
    // An id the handler doesn't serve reports error 39, yet both operands are consumed, so the
    // script goes on at the right token.
    EXPECT_EQ(run(func_8004BC5C), kOps + 16);
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{39});
}

TEST_F(GroupTest, OwnerObjectUpTheParentChain) {
    const std::uint32_t cell = 0x80145000u, n1 = 0x80146000u, n2 = 0x80146100u, n3 = 0x80146200u;
    store_u32(ram, info + 8, cell);
    store_u32(ram, target + 0x1C, n1);
    // A node holds its kind in word 0, its object in word 1 and its parent in word 7. The walk
    // starts at target + 0x1C, passes n1 of kind 1 and stops at n2, the first of kind 2, so 0x2222
    // is answered and not 0x1111.
    ram.put_words(n1, {1, 0x1111, 0, 0, 0, 0, 0, n2});
    ram.put_words(n2, {2, 0x2222, 0, 0, 0, 0, 0, n3});
    command(77, {});
    EXPECT_EQ(run(func_8004D57C), kOps);
    EXPECT_EQ(load_u32(ram, kValue), 0x2222u);
    EXPECT_EQ(tag(), 11u);
    // With n2 turned into kind 3 the walk finds no match on the chain. The result is then a stored
    // 0, unlike the two cases below, where the old tag survives.
    store_u32(ram, n2, 3);
    run(func_8004D57C);
    EXPECT_EQ(load_u32(ram, kValue), 0u) << "no object node on the chain";
    // Marks the tag word at kValue + 12, so that a handler which stores nothing can be told from
    // one that stores a result.
    store_u32(ram, kValue + 12, 0x55);
    command(78, {});
    run(func_8004D57C);
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{39});
    EXPECT_EQ(tag(), 0x55u);
    store_u32(ram, info + 8, 0);
    command(77, {});
    EXPECT_EQ(run(func_8004D57C), kOps);
    EXPECT_EQ(tag(), 0x55u) << "no physical record: nothing stored";
}

}  // namespace
