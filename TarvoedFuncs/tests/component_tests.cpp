// Object component slots: the dispatchers, the phase walk, object start and stop, snapshots.
#include "modes_fixture.hpp"

#include "tarvo/overlays.hpp"
#include "tarvoed/tables.hpp"

namespace {
using namespace modes_test;
namespace ov = tarvo::overlays;

// Base of the kind table: 24 bytes per kind, with the apply function's address in word 0 and the
// release function's in word 1. Kind 10 therefore starts at 0x800BF560 + 240 = 0x800BF650.
constexpr std::uint32_t kKinds = 0x800BF560u;

class DispatchTest : public ModesTest {
protected:
    static void SetUpTestSuite() {
        ov::reset_for_tests();
        tarvoed::register_code_tables();
        ov::prepare_sections();
        ov::load_overlay_section(0x1DDF0, 0x80026D80, 0xA2D20);
    }
    // The record handed to the dispatchers is an array of words, one per slot, and the slot number
    // is also the kind: slot 10 is the word at +40. A zero word is an empty slot.
    const std::uint32_t rec = 0x80100000u;
    void SetUp() override {
        stub_reports();
        // Kinds 0, 1 and 10 name stand-in functions (apply, release); the others name none.
        const std::uint32_t apply_fns[3] = {0x8002B06Cu, 0x8002B074u, 0x8002B07Cu};
        const std::uint32_t release_fns[3] = {0x8002B084u, 0x8002B08Cu, 0x8002B094u};
        const std::uint32_t kinds[3] = {0, 1, 10};
        for (int k = 0; k < 3; ++k) {
            store_u32(ram, kKinds + 24 * kinds[k], apply_fns[k]);
            store_u32(ram, kKinds + 24 * kinds[k] + 4, release_fns[k]);
        }
        stub_all(doubles, {MODES_S(func_8002B06C), MODES_S(func_8002B074), MODES_S(func_8002B07C), MODES_S(func_8002B084),
                           MODES_S(func_8002B08C), MODES_S(func_8002B094)});
        store_u32(ram, rec, 0x80110000u);
        store_u32(ram, rec + 4, 0x80120000u);
        store_u32(ram, rec + 40, 0x80130000u);
    }
};

TEST_F(DispatchTest, FilledSlotsInOrder) {
    call(func_8002B418, rec, 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"func_8002B06C", "func_8002B074", "func_8002B07C"}));
    for (const auto& c : doubles.calls()) {
        EXPECT_EQ(c.a[0], rec);
        EXPECT_EQ(c.a[1], 3u);
    }
    call(func_8002B548, rec, 1);
    const auto n = names();
    EXPECT_EQ(std::vector<std::string>(n.begin() + 3, n.end()),
              (std::vector<std::string>{"func_8002B084", "func_8002B08C", "func_8002B094"}));
    EXPECT_TRUE(reports().empty());
}

TEST_F(DispatchTest, EmptyFirstSlotsStopAndAMarkedRecordIsReported) {
    // Slot 1 alone is emptied. Although slots 0 and 10 still hold pointers, the dispatcher reports
    // 12 and calls none of the slot functions.
    store_u32(ram, rec + 4, 0);
    call(func_8002B418, rec, 3);
    EXPECT_EQ(reports(), std::vector<std::uint32_t>{12});
    EXPECT_TRUE(names().empty());
    store_u32(ram, rec + 4, 0x80120000u);
    // The mark is 0xFFFFFFFF in the first word of what slot 1 points to, not in the slot itself.
    // Unlike an empty slot it does not end the dispatch.
    store_u32(ram, 0x80120000u, 0xFFFFFFFFu);
    call(func_8002B548, rec, 3);
    // Code 71: the report comes before its opening call, and the slots still run.
    const auto& c = doubles.calls();
    // The log also holds the reporting calls that names() leaves out: entries 0 and 1 come from
    // report 12 above, so this dispatch starts at entry 2. The assertion guards the indexing that
    // follows.
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c[2].name, "func_800781BC");
    EXPECT_EQ(c[2].a[3], 71u);
    EXPECT_EQ(c[3].name, "func_80078054");
    EXPECT_EQ(names().size(), 3u);
}

using DispatchDeathTest = DispatchTest;
// The alias gives a suite name ending in DeathTest, which GoogleTest runs ahead of other suites.
// In the threadsafe style the child process starts the test binary afresh and runs this test up to
// the exit statement, so the fixture is rebuilt there too.
TEST_F(DispatchDeathTest, AKindWithNoFunctionEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    store_u32(ram, rec + 8, 0x80140000u);  // slot 2, whose kind has no function
    set_reg(&ctx, a0, rec);
    EXPECT_EXIT(func_8002B418(ram, &ctx), ::testing::ExitedWithCode(1), "Failed to find function at 0x00000000");
}

// Phase walk over a small tree.
class PhaseTest : public ModesTest {
protected:
    std::vector<std::string> log;
    std::uint32_t next_node = 0x80200000u;
    void SetUp() override {
        stub_reports();
        auto note = [this](const char* what) {
            return [this, what](std::uint8_t*, cpu_context* c) {
                // Logs the dispatcher, the node number and the phase passed in a1. Integer
                // division by 0x100 drops the offset within a node, so an a0 of 0x80200140 gives
                // node 1.
                log.push_back(std::string(what) + " " + std::to_string((reg_u32(c, a0) - 0x80200000u) / 0x100) + " " + std::to_string(reg_u32(c, a1)));
            };
        };
        TARVO_REPLACE(doubles, func_8002B418, note("apply"));
        TARVO_REPLACE(doubles, func_8002B548, note("release"));
        stub_all(doubles, {MODES_S(func_800A24E0), MODES_S(func_800A2570), MODES_S(func_800A2430), MODES_S(func_80031998)});
        store_u32(ram, 0x800E1AC4u, 0x80300000u);
        // The 88-byte source block is named by the word at 0x800E1AC4. Its 22 words hold 0x1000
        // plus their own offset, so a copied word shows where it came from.
        for (std::uint32_t i = 0; i < 88; i += 4) store_u32(ram, 0x80300000u + i, 0x1000 + i);
    }
    // Object node: object at +0x40 (its record at +0x00 names a record whose +0x14 names
    // one with +0x24 = 0xABC), descriptor at +0xA0, transform at +0xC0.
    std::uint32_t object_node(std::uint32_t state, bool started) {
        const std::uint32_t n = next_node;
        next_node += 0x100;
        store_u32(ram, n, 2);
        store_u32(ram, n + 4, n + 0x40);
        store_u32(ram, n + 0x44, n + 0xA0);
        store_u32(ram, n + 0x40, 0x80310000u);
        store_u32(ram, 0x80310014u, 0x80320000u);
        store_u32(ram, 0x80320024u, 0xABC);
        // State is the word at descriptor +0x10 (0xA0 + 0x10), and the started flag is bit 0 of
        // the byte at descriptor +0x25 (0xA0 + 0x25), the same two fields that
        // StartAndStopAnObject drives.
        store_u32(ram, n + 0xB0, state);
        store_u8(ram, n + 0xC5, started ? 1 : 0);
        store_u32(ram, n + 0x24, n + 0x400000);
        return n;
    }
};

// The started flag turns the choice in state 5: phase 1 applies when it is clear and releases when
// it is set. The number passed on is the phase itself, except that phase 3 in state 4 is
// dispatched as phase 2.
TEST_F(PhaseTest, StatesChooseApplyOrRelease) {
    const struct {
        std::uint32_t phase, state;
        bool started;
        std::string want;
    } cases[] = {
        {2, 9, true, "apply 0 2"},    {1, 4, false, "apply 0 1"},   {3, 4, false, "apply 0 2"},  {3, 3, true, "apply 0 3"},
        {1, 5, false, "apply 0 1"},   {1, 5, true, "release 0 1"},  {3, 6, false, "release 0 3"}, {4, 2, true, "apply 0 4"},
        {4, 3, false, "apply 0 4"},   {5, 3, true, "release 0 5"},  {5, 5, false, "apply 0 5"},   {4, 5, true, "release 0 4"},
        {4, 4, false, "release 0 4"}, {5, 7, false, "release 0 5"},
    };
    for (const auto& c : cases) {
        log.clear();
        next_node = 0x80200000u;
        const std::uint32_t n = object_node(c.state, c.started);
        call(func_8002C118, c.phase, n);
        EXPECT_EQ(log, std::vector<std::string>{c.want}) << c.phase << " " << c.state << " " << c.started;
        EXPECT_EQ(load_u32(ram, n + 0x400000 + 84), 0x1000u + 84);
        if (c.phase == 1 || c.phase == 3) { EXPECT_EQ(load_u32(ram, n + 0x34), 0xABCu); }
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(PhaseTest, ChildrenComeFirstAndABadPhaseIsReported) {
    const std::uint32_t parent = object_node(0, false), child = object_node(0, false);
    store_u32(ram, parent + 8, child);
    call(func_8002C118, 2, parent);
    EXPECT_EQ(log, (std::vector<std::string>{"apply 1 2", "apply 0 2"}));
    log.clear();
    // 0 and 6 lie just outside the valid phases 1 to 5. The tree has two nodes, yet each bad phase
    // yields one report, so the check ends the walk before a node is dispatched.
    for (std::uint32_t phase : {0u, 6u}) {
        call(func_8002C118, phase, parent);
        EXPECT_TRUE(stopped) << "report 11 stops the game";
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(reports(), (std::vector<std::uint32_t>{11, 11}));
}

TEST_F(PhaseTest, GroupNodesWithoutAnObject) {
    const std::uint32_t group = next_node;
    next_node += 0x100;
    store_u32(ram, group, 1);
    store_u32(ram, group + 0x24, 0x80500000u);
    call(func_8002C118, 2, group);  // no object: no model step, no report for type 1
    EXPECT_TRUE(reports().empty());
    store_u32(ram, group, 4);
    call(func_8002C118, 2, group);
    EXPECT_EQ(reports(), std::vector<std::uint32_t>{10});
    EXPECT_EQ(doubles.count("func_80031998"), 0u);
}

TEST_F(ModesTest, StartAndStopAnObject) {
    const std::uint32_t node = 0x80100000u, object = 0x80100040u, d = 0x801000A0u;
    store_u32(ram, node + 4, object);
    store_u32(ram, object + 4, d);
    store_u32(ram, 0x800EBA54u, 0x55);
    TARVO_REPLACE(doubles, func_80035F00, [&](std::uint8_t*, cpu_context* c) { set_ret(c, object); });
    stub_all(doubles, {MODES_S(func_80037D98), MODES_S(func_800A5A68), MODES_S(func_8002B418), MODES_S(func_8003EEF0)});
    // By bits: in state 1, 0x04 gains bits 0 and 1 and the slots are applied; in state 2 it gains
    // them but loses bit 2; in state 5, 0x06 is left with bit 0 alone. The last case has bit 0 set
    // already, so a second start has no effect.
    const struct {
        std::uint32_t state;
        std::uint8_t before, after;
        bool applied;
    } cases[] = {{1, 0x04, 0x07, true}, {5, 0x06, 0x01, false}, {2, 0x04, 0x03, false}, {1, 0x01, 0x01, false}};
    for (const auto& c : cases) {
        const std::size_t applied = doubles.count("func_8002B418");
        store_u32(ram, d + 0x10, c.state);
        store_u8(ram, d + 0x25, c.before);
        call(func_8002B9B0, node);
        EXPECT_EQ(load_u8(ram, d + 0x25), c.after) << c.state;
        EXPECT_EQ(doubles.count("func_8002B418") - applied, c.applied ? 1u : 0u);
    }
    EXPECT_EQ(calls_of("func_8002B418")[0].a[1], 4u);
    // Stop: only a running object that was not started loses bits 0 and 2.
    store_u8(ram, d + 0x25, 0x86);
    // 0x86 has bit 0 clear and bit 1 set, so bit 2 goes and 0x82 remains, with bits 1 and 7 kept.
    // With 0x07 below, bit 0 is set and the byte stays as it is.
    call(func_8002B918, node);
    EXPECT_EQ(load_u8(ram, d + 0x25), 0x82u);
    store_u8(ram, d + 0x25, 0x07);
    call(func_8002B918, node);
    EXPECT_EQ(load_u8(ram, d + 0x25), 0x07u);
    // Start or defer.
    stub_reports();
    store_u32(ram, d, 0xFFFFFFFFu);
    call(func_8002BA78, node);
    EXPECT_EQ(reports(), std::vector<std::uint32_t>{56});
    store_u32(ram, d, 0);
    store_u32(ram, d + 4, 0x10000);
    call(func_8002BA78, node);
    EXPECT_EQ(doubles.count("func_8003EEF0"), 1u);
}

TEST_F(ModesTest, SnapshotCopy) {
    const std::uint32_t entry = 0x80100000u, f = 0x80100100u, g = 0x80100200u, a = 0x80100300u;
    store_u32(ram, 0x800E1DF0u, entry);
    store_u32(ram, entry + 4, f);
    store_u32(ram, f + 4, f + 0x40);
    store_u32(ram, f + 0x40, 0x80110000u);
    store_u32(ram, a + 0x24, 0x80400000u);
    // The source block sits 0x100 past 0x80110018 because the func_8007DD10 double returns its
    // argument plus 0x100; a copy that used the argument instead of the result would not find
    // these values.
    for (std::uint32_t i = 0; i < 88; i += 4) store_u32(ram, 0x80110018u + 0x100 + i, 0xF000 + i);
    TARVO_REPLACE(doubles, func_8007DD10, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 0x100); });
    std::vector<std::uint32_t> modes;
    TARVO_REPLACE(doubles, func_8003F648, [&](std::uint8_t*, cpu_context* c) { modes.push_back(reg_u32(c, a0)); });
    TARVO_REPLACE(doubles, func_800A5AB8);
    store_u32(ram, 0x800E1E08u, 0);
    call(func_8002BDFC, a, g);
    EXPECT_EQ(load_u8(ram, 0x800E2833u), 1u);
    EXPECT_EQ(load_u32(ram, 0x800E1E14u + 84), 0xF000u + 84);
    EXPECT_EQ(load_u32(ram, 0x80400000u), 0xF000u);
    EXPECT_EQ(doubles.count("func_8007DD10"), 2u);  // anew for each copy; no second node
    EXPECT_EQ(modes, std::vector<std::uint32_t>{8});
}

}  // namespace

namespace {
using namespace modes_test;

// The two steps are decided separately: the link record needs a non-null pointer and a non-zero
// first word, the clip a non-null holder. So either, both or neither may happen.
TEST_F(ModesTest, StartHookRunsTheLinkRecordAndSetsTheClip) {
    // Node N, object O (N +4), descriptor D (O +4): D +0x0C names the link record, D +0x00 the
    // clip holder whose first word is the clip.
    const std::uint32_t node = 0x80100000u, object = 0x80100040u, d = 0x80100080u, rec = 0x80100100u,
                        holder = 0x80100140u;
    store_u32(ram, node + 4, object);
    store_u32(ram, object + 4, d);
    store_u32(ram, holder, 0x80100200u);
    stub_all(doubles, {MODES_S(func_800429B0), MODES_S(func_800385D0)});
    const struct {
        std::uint32_t rec, rec_first, first;
        bool hook, clip;
    } cases[] = {
        {0, 0, 0, false, false},
        {rec, 0, 0, false, false},   // a record whose first word is 0 is not run
        {rec, 7, 0, true, false},
        {rec, 7, holder, true, true},
        {0, 0, holder, false, true},
    };
    for (const auto& c : cases) {
        store_u32(ram, d + 0x0C, c.rec);
        store_u32(ram, rec, c.rec_first);
        store_u32(ram, d, c.first);
        const std::size_t hooks = doubles.count("func_800429B0"), clips = doubles.count("func_800385D0");
        call(func_800281B0, node);
        // These are assertions because the back() calls below would read an empty list if the
        // expected call had not been made.
        ASSERT_EQ(doubles.count("func_800429B0") - hooks, c.hook ? 1u : 0u) << c.rec << " " << c.first;
        ASSERT_EQ(doubles.count("func_800385D0") - clips, c.clip ? 1u : 0u) << c.rec << " " << c.first;
        if (c.hook) { EXPECT_EQ(calls_of("func_800429B0").back().a[0], rec); }
        if (c.clip) {
            EXPECT_EQ(calls_of("func_800385D0").back().a[0], node);
            EXPECT_EQ(calls_of("func_800385D0").back().a[1], 0x80100200u) << "the first word of the record";
        }
    }
    // The hook comes before the clip.
    EXPECT_EQ(doubles.calls()[doubles.calls().size() - 3].name, "func_800429B0");
    EXPECT_EQ(doubles.calls()[doubles.calls().size() - 2].name, "func_800385D0");
}

}  // namespace
