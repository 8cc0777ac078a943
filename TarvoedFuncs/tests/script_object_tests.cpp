// Script commands on objects: creation, node and flag bytes, the game's object actions.
#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

class ObjectCmdTest : public ScriptTest {
protected:
    const std::uint32_t w = 0x80150000u, node_rec = 0x80150100u, owner_info = 0x80121000u;
    void SetUp() override {
        ScriptTest::SetUp();
        TARVO_REPLACE(doubles, func_8004A530, [this](std::uint8_t*, cpu_context* c) { set_ret(c, flag); });
        store_u32(ram, kOwner, 2);
        store_u32(ram, kOwner + 4, owner_info);
        store_u32(ram, w + 4, node_rec);
        store_u32(ram, node_rec + 4, 0x1234);  // type number
    }
    // Copies the matching calls in the order they were made, so the list does not change when a
    // later command logs more.
    CallList calls_of(const std::string& name) const {
        CallList v;
        for (const auto& c : doubles.calls())
            if (c.name == name) v.push_back(c);
        return v;
    }
    // Drops the operands of the previous command first, so one test can run several commands in a
    // row.
    std::uint32_t go(TranslatedFunc f, std::uint32_t id, std::initializer_list<Operand> ops) {
        operands.clear();
        command(id, ops);
        return run(f);
    }
};

TEST_F(ObjectCmdTest, TruncatedFloatOfAnObject) {
    // Adding 1 ties the result to both ends of the call: w + 1 appears only if the object went in
    // and the answer was stored.
    TARVO_REPLACE(doubles, func_80078378, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 1); });
    EXPECT_EQ(go(func_8004F388, 1, {Operand{w, 0, 0, 11}}), kOps + 8);
    EXPECT_EQ(load_u32(ram, kValue), w + 1);
    EXPECT_EQ(tag(), 6u);
}

TEST_F(ObjectCmdTest, CreatesAnObjectOfTheSameTypeAtAPosition) {
    const std::uint32_t created = 0x80160000u;
    // Answer of the type check, changed further down to make the type unknown.
    std::uint32_t known = 1;
    store_u32(ram, 0x800F1878u, 0x80170000u);
    store_u32(ram, created, 2);
    store_u32(ram, created + 4, 0x80160100u);
    TARVO_REPLACE(doubles, func_8003E948, [&](std::uint8_t*, cpu_context* c) { set_ret(c, known); });
    std::uint32_t reset = 0;
    TARVO_REPLACE(doubles, func_8007A938, [&](std::uint8_t*, cpu_context* c) { reset = reg_u32(c, a0); });
    // Copies three words to offset 4 of the record, so the position (5, 6, 7) puts its second
    // component, 6, at offset 8.
    TARVO_REPLACE(doubles, func_8007D0B8, [](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < 12; i += 4) store_u32(r, reg_u32(c, a0) + 4 + i, load_u32(r, reg_u32(c, a1) + i));
    });
    std::uint32_t placement = 0;
    TARVO_REPLACE(doubles, func_8003E998, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0x1234u);
        EXPECT_EQ(reg_u32(c, a1), 0x80170000u);
        EXPECT_EQ(reg_u32(c, a2), kOwner);
        EXPECT_EQ(reg_u32(c, a3), 0u);
        // The placement record is the fifth argument, found on the guest stack at sp + 0x10.
        placement = load_u32(r, reg_u32(c, sp) + 0x10);
        EXPECT_EQ(load_f32(r, placement + 8), 6.0f) << "the position in the placement record";
        EXPECT_EQ(reset, placement) << "the record reset to the default is the one passed on";
        set_ret(c, created);
    });
    EXPECT_EQ(go(func_8004F3D0, 36, {Operand{w, 0, 0, 11}, vec_op(5, 6, 7)}), kOps + 16);
    // The result is the word at offset 4 of the created object, not the object's own address.
    EXPECT_EQ(load_u32(ram, kValue), 0x80160100u);
    EXPECT_EQ(tag(), 11u);
    // Pins the type check to third place among the recorded calls.
    EXPECT_EQ(doubles.call_names()[2], "func_8003E948");
    known = 0;
    go(func_8004F3D0, 36, {Operand{w, 0, 0, 11}, vec_op(5, 6, 7)});
    EXPECT_EQ(load_u32(ram, kValue), 0u) << "unknown type";
    // A null object gives 0 as well, still with tag 11, so a script gets an object value in either
    // case.
    go(func_8004F3D0, 36, {Operand{0, 0, 0, 11}, vec_op(5, 6, 7)});
    EXPECT_EQ(load_u32(ram, kValue), 0u);
    EXPECT_EQ(tag(), 11u);
    EXPECT_EQ(evaluated().size(), 2u) << "both operands are evaluated for a null object";
    EXPECT_EQ(go(func_8004F3D0, 35, {Operand{w, 0, 0, 11}}), kOps);
}

TEST_F(ObjectCmdTest, NodeByteOfAnObject) {
    std::vector<std::uint32_t> bytes;
    TARVO_REPLACE(doubles, func_800BC8A0, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), w);
        bytes.push_back(reg_u32(c, a1));
    });
    // The node number is truncated and then cut to a byte: 3.7 gives 3 and 0x1FE gives 0xFE. Id 1
    // stops after the object, 8 bytes in, and adds no third entry.
    EXPECT_EQ(go(func_800511D8, 0, {Operand{w, 0, 0, 11}, float_op(3.7f)}), kOps + 16);
    EXPECT_EQ(go(func_800511D8, 0, {Operand{w, 0, 0, 11}, int_op(0x1FE)}), kOps + 16);
    EXPECT_EQ(go(func_800511D8, 1, {Operand{w, 0, 0, 11}, int_op(1)}), kOps + 8);
    EXPECT_EQ(bytes, (std::vector<std::uint32_t>{3, 0xFE}));
}

TEST_F(ObjectCmdTest, FlagByteAndRateOfTheTarget) {
    const std::uint32_t tinfo = 0x80141000u, flags = 0x80142000u, model = 0x80143000u;
    // The target's record at offset 4 leads to the model in its first word and to the flag block
    // at offset 0x0C.
    store_u32(ram, target + 4, tinfo);
    store_u32(ram, tinfo + 0x0C, flags);
    store_u32(ram, tinfo, model);
    TARVO_REPLACE(doubles, func_8002F020);
    // Id 76 stores the low byte, 0xAB of 0x1AB, at offset 8 of the flag block. Id 30 truncates
    // toward zero, so -2.5 reaches the routine as -2, together with the model.
    EXPECT_EQ(go(func_80050D98, 76, {int_op(0x1AB)}), kOps + 8);
    EXPECT_EQ(load_u8(ram, flags + 8), 0xAB);
    go(func_80050D98, 30, {float_op(-2.5f)});
    const auto calls = calls_of("func_8002F020");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a[0], model);
    EXPECT_EQ(static_cast<std::int32_t>(calls[0].a[1]), -2);
    EXPECT_EQ(go(func_80050D98, 31, {int_op(1)}), kOps);
}

TEST_F(ObjectCmdTest, BodyBindingAndPlacementReset) {
    const std::uint32_t cell = 0x80144000u;
    store_u32(ram, owner_info + 8, cell);
    TARVO_REPLACE(doubles, func_80031C94, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80145000u); });
    std::uint32_t def = 0x80146000u;
    TARVO_REPLACE(doubles, func_80029BB0, [&](std::uint8_t*, cpu_context* c) { set_ret(c, def); });
    TARVO_REPLACE(doubles, func_80068114);
    TARVO_REPLACE(doubles, func_8002BDAC);
    EXPECT_EQ(go(func_80050E74, 24, {}), kOps);
    ASSERT_EQ(calls_of("func_80068114").size(), 1u);
    EXPECT_EQ(calls_of("func_80068114")[0].a[0], 0x80145000u);
    EXPECT_EQ(calls_of("func_80068114")[0].a[1], def);
    def = 0;
    go(func_80050E74, 24, {});
    // The count stays at 1 from the first run, so the second run made no call with a null
    // definition.
    EXPECT_EQ(calls_of("func_80068114").size(), 1u) << "no definition record";
    go(func_80050E74, 23, {});
    EXPECT_EQ(doubles.count("func_8002BDAC"), 1u);
}

// What counts as the owner's own object depends on the owner's first word: with 2 it is the record
// at owner + 4, with 1 it is null. The action itself runs in all four cases; only a match also
// sets the flags byte through func_80043D9C, with the value 3.
TEST_F(ObjectCmdTest, ActingOnTheOwnersOwnObjectEndsItsList) {
    TARVO_REPLACE(doubles, func_8002BA78);
    TARVO_REPLACE(doubles, func_80043D9C);
    const struct {
        std::uint32_t kind, w;
        bool ends;
    } cases[] = {{2, owner_info, true}, {2, w, false}, {1, 0, true}, {1, w, false}};
    for (const auto& c : cases) {
        store_u32(ram, kOwner, c.kind);
        const std::size_t before = doubles.count("func_80043D9C");
        EXPECT_EQ(go(func_80050F10, 42, {Operand{c.w, 0, 0, 11}}), kOps + 8);
        EXPECT_EQ(doubles.count("func_80043D9C") - before, c.ends ? 1u : 0u) << c.kind << " " << c.w;
    }
    for (const auto& c : calls_of("func_80043D9C")) EXPECT_EQ(c.a[0], 3u);
    EXPECT_EQ(calls_of("func_8002BA78").size(), 4u);
    EXPECT_EQ(go(func_80050F10, 41, {Operand{w, 0, 0, 11}}), kOps);
}

TEST_F(ObjectCmdTest, PlacementFromTwoObjects) {
    // The added 0x1000 shows whether an object went through this lookup. Null arrives as plain 0,
    // so it bypasses the lookup, while w is looked up by its record at offset 4 and not by its own
    // address.
    TARVO_REPLACE(doubles, func_80035F00, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 0x1000); });
    TARVO_REPLACE(doubles, func_8002BDFC);
    EXPECT_EQ(go(func_8005112C, 31, {Operand{0, 0, 0, 11}, Operand{w, 0, 0, 11}}), kOps + 16);
    const auto calls = calls_of("func_8002BDFC");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a[0], 0u);
    EXPECT_EQ(calls[0].a[1], node_rec + 0x1000);
}

TEST_F(ObjectCmdTest, NumberedFeaturesAndTheModelWord) {
    const std::uint32_t model = 0x80147000u;
    store_u32(ram, owner_info, model);
    // Id 32 stores the whole word at offset 0x10 of the model found through the owner's record.
    EXPECT_EQ(go(func_80051224, 32, {int_op(0x55AA)}), kOps + 8);
    EXPECT_EQ(load_u32(ram, model + 0x10), 0x55AAu);
    TARVO_REPLACE(doubles, func_80040308);
    TARVO_REPLACE(doubles, func_80040398);
    // The ids come in pairs, the first of each passing 1 and the second 0. Ids 33 and 34 act on
    // the owner's record, 35 and 36 on the target object itself. Feature numbers keep 16 bits, so
    // 0x10009 becomes 9.
    go(func_8005127C, 33, {int_op(0x12345)});
    go(func_8005127C, 34, {int_op(7)});
    go(func_80051300, 35, {int_op(0x10009)});
    go(func_80051300, 36, {int_op(9)});
    const auto own = calls_of("func_80040308"), tgt = calls_of("func_80040398");
    ASSERT_EQ(own.size(), 2u);
    ASSERT_EQ(tgt.size(), 2u);
    EXPECT_EQ(own[0].a[0], owner_info);
    EXPECT_EQ(own[0].a[1], 0x2345u) << "the low 16 bits";
    EXPECT_EQ(own[0].a[2], 1u);
    EXPECT_EQ(own[1].a[2], 0u);
    EXPECT_EQ(tgt[0].a[0], target);
    EXPECT_EQ(tgt[0].a[1], 9u);
    EXPECT_EQ(tgt[0].a[2], 1u);
    EXPECT_EQ(tgt[1].a[2], 0u);
}

TEST_F(ObjectCmdTest, ActionRecordsGoToTheirLists) {
    // Distinct words in the three list variables, so each call shows which list its id selected.
    store_u32(ram, 0x800EBA54u, 0xA1);
    store_u32(ram, 0x800F1888u, 0xA2);
    store_u32(ram, 0x800F28E8u, 0xA3);
    std::vector<std::vector<std::uint32_t>> seen;
    TARVO_REPLACE(doubles, func_800A5780, [&](std::uint8_t* r, cpu_context* c) {
        seen.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3), load_u32(r, reg_u32(c, sp) + 0x10)});
    });
    // Id 37 passes the target as first argument, while 38 and 39 pass 0xFFFFFFFF. The record
    // address goes through unchanged, and the last two arguments, one of them on the stack, are 0.
    for (std::uint32_t id : {37u, 38u, 39u}) EXPECT_EQ(go(func_800513A0, id, {int_op(0x80180000)}), kOps + 8);
    EXPECT_EQ(go(func_800513A0, 40, {int_op(0x80180000)}), kOps);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<std::uint32_t>{target, 0xA1, 0x80180000u, 0, 0}));
    EXPECT_EQ(seen[1], (std::vector<std::uint32_t>{0xFFFFFFFFu, 0xA2, 0x80180000u, 0, 0}));
    EXPECT_EQ(seen[2], (std::vector<std::uint32_t>{0xFFFFFFFFu, 0xA3, 0x80180000u, 0, 0}));
}

}  // namespace
