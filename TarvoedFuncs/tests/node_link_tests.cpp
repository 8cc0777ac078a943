// Node link routines: choosing a draw list, moving an entry to either end, the light link,
// taking a node out of its lists, and re-attaching and detaching by mode.
#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// Builds one linked set of records: node +4 leads to the holder, the holder to the owner (+0), the
// draw state d (+4) and the entry (+0x20), and the entry to its list link (+4). The holder's light
// at +0x1C is not connected; a test that wants one stores it itself. The list routines are stubs,
// so the tests check which are called, in what order and with which links, not the lists
// themselves.
class NodeLinkTest : public ModesTest {
protected:
    const std::uint32_t node = 0x80100000u, holder = 0x80100100u, d = 0x80100200u, entry = 0x80100300u,
                        link = 0x80100400u, light = 0x80100500u, lights = 0x80100600u, list = 0x80100700u,
                        owner = 0x80100800u, transform = 0x80100900u;
    void SetUp() override {
        stub_reports();
        store_u32(ram, node + 4, holder);
        store_u32(ram, node + 0x24, transform);
        store_u32(ram, holder, owner);
        store_u32(ram, holder + 4, d);
        store_u32(ram, holder + 0x20, entry);
        store_u32(ram, entry + 4, link);
        store_u32(ram, light + 0x34, 0x80100A00u);
        store_u32(ram, light + 0x2C, 0x77);
        store_u32(ram, 0x800E1A80u, lights);
        store_u32(ram, lights + 0x10, 5);
        stub_all(doubles, {MODES_S(func_8009E72C), MODES_S(func_8009E7AC), MODES_S(func_8009E87C), MODES_S(func_8009E94C),
                           MODES_S(func_8009E9CC), MODES_S(func_8009E300), MODES_S(func_8009E330)});
    }
    // Gives the names of the calls made since a saved count, so that a loop can check each pass
    // without clearing the record.
    std::vector<std::string> new_names(std::size_t from) const {
        std::vector<std::string> v;
        for (std::size_t i = from; i < doubles.calls().size(); ++i) v.push_back(doubles.calls()[i].name);
        return v;
    }
};

TEST_F(NodeLinkTest, MovingAnEntryTakesTheEndTheDrawStateNames) {
    for (const std::uint8_t end : {0, 1}) {
        store_u8(ram, d + 0x24, end);
        const std::size_t before = doubles.calls().size();
        call(func_800351D0, list, node);
        // The link leaves its present list before it joins the new one. Byte d + 0x24 picks the
        // joining routine: 0 gives func_8009E7AC, 1 gives func_8009E87C.
        EXPECT_EQ(new_names(before), (std::vector<std::string>{"func_8009E72C", end ? "func_8009E87C" : "func_8009E7AC"}));
        EXPECT_EQ(doubles.calls()[before].a[0], link);
        EXPECT_EQ(doubles.calls().back().a[0], list);
        EXPECT_EQ(doubles.calls().back().a[1], link);
    }
    // With a light link that is not static, the light moves into the list's lights.
    store_u32(ram, holder + 0x1C, light);
    // d + 0x24 is still 1 from the last pass, hence func_8009E87C again. The light moves through
    // its own link, the word at light + 0x34.
    const std::size_t before = doubles.calls().size();
    call(func_800351D0, list, node);
    EXPECT_EQ(new_names(before), (std::vector<std::string>{"func_8009E72C", "func_8009E87C", "func_8009E94C", "func_8009E9CC"}));
    EXPECT_EQ(doubles.calls().back().a[0], list);
    EXPECT_EQ(doubles.calls().back().a[1], 0x80100A00u);
}

TEST_F(NodeLinkTest, AStaticLightLinkMirrorsItsLitFlag) {
    store_u32(ram, holder + 0x1C, light);
    store_u8(ram, light, 1);
    // A static link (byte 0 set) touches no list. Byte 1 is carried into bit 0x20000 of the node's
    // flags and the other bits stay: lit turns 0x5 into 0x20005, unlit turns 0x20005 back into
    // 0x5, and a bit already set stays set.
    const struct {
        std::uint8_t lit;
        std::uint32_t flags, want;
    } cases[] = {{1, 0x5, 0x20005}, {0, 0x20005, 0x5}, {1, 0x20000, 0x20000}};
    for (const auto& c : cases) {
        store_u8(ram, light + 1, c.lit);
        store_u32(ram, node + 0x30, c.flags);
        call(func_80035260, list, node);
        EXPECT_EQ(load_u32(ram, node + 0x30), c.want);
    }
    EXPECT_TRUE(doubles.calls().empty());
}

TEST_F(NodeLinkTest, ChoosingAListFallsBackToTheLast) {
    store_u32(ram, holder + 0x1C, light);
    // Made static so that the move at the end adds no light calls; the expected names can then
    // stop at func_8009E7AC.
    store_u8(ram, light, 1);
    for (const std::uint32_t found : {0x80110000u, 0u}) {
        TARVO_REPLACE(doubles, func_8009E408, [this, found](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), load_u32(r, 0x800E1A80u));
            EXPECT_EQ(reg_u32(c, a1), 0x80100C00u) << "the point of the node";
            set_ret(c, found);
        });
        TARVO_REPLACE(doubles, func_800A23D0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80120000u); });
        const std::size_t before = doubles.calls().size();
        call(func_80035124, node, 0x80100C00u);
        const std::uint32_t want = found != 0 ? found : 0x80120000u;
        EXPECT_EQ(load_u32(ram, entry), want);
        // The search comes first, then the light value, then the move into the chosen list. When
        // the search returns 0, func_800A23D0 is asked for index 5 - 1 = 4 and its answer takes
        // the place of the missing list, so the steps after it are the same in both passes.
        std::vector<std::string> names = {"func_8009E408", "func_8009E300", "func_8009E330", "func_8009E72C", "func_8009E7AC"};
        if (found == 0) names.insert(names.begin() + 1, "func_800A23D0");
        EXPECT_EQ(new_names(before), names);
        if (found == 0) {
            EXPECT_EQ(calls_of("func_800A23D0").back().a[1], 4u) << "count - 1";
        }
        const Call& light_value = calls_of("func_8009E330").back();
        EXPECT_EQ(light_value.a[0], 0x80100A00u);
        EXPECT_EQ(light_value.a[1], 0x77u);
        EXPECT_EQ(calls_of("func_8009E7AC").back().a[0], want);
    }
}

TEST_F(NodeLinkTest, TakingANodeOutOfItsLists) {
    // The first call has no light and unlinks the entry alone; the second also unlinks the light,
    // after the entry.
    call(func_80035310, node);
    store_u32(ram, holder + 0x1C, light);
    call(func_80035310, node);
    EXPECT_EQ(names(), (std::vector<std::string>{"func_8009E72C", "func_8009E72C", "func_8009E94C"}));
}

TEST_F(NodeLinkTest, ReattachAndDetachByMode) {
    const std::uint32_t attached = node;
    store_u32(ram, d + 8, attached);
    TARVO_REPLACE(doubles, func_80035124);
    TARVO_REPLACE(doubles, func_800351D0);
    TARVO_REPLACE(doubles, func_80035310);
    TARVO_REPLACE(doubles, func_80035114);
    // The two positions hold different numbers, so the first word copied to entry + 8 shows the
    // source: 1 for the node's transform, which mode 5 uses, and 7 for the owner's position, which
    // modes 1 and 3 use.
    ram.put_words(transform + 4, {1, 2, 3});
    ram.put_words(owner + 0x1C, {7, 8, 9});
    const struct {
        std::uint32_t mode;
        std::vector<std::string> calls;
        std::uint32_t first;
    } cases[] = {
        {5, {"func_800351D0", "func_8009E300"}, 1},
        {1, {"func_80035114", "func_80035124"}, 7},
        {3, {"func_80035124"}, 7},
        {0, {}, 0},
        {6, {}, 0},
    };
    for (const auto& c : cases) {
        store_u32(ram, entry, list);
        // Put back before each mode, so that a value left by the mode before cannot upset the
        // check for modes 0 and 6, which must change nothing.
        store_u32(ram, entry + 8, 0);
        const std::size_t before = doubles.calls().size();
        call(func_80034E50, holder, c.mode);
        EXPECT_EQ(new_names(before), c.calls) << c.mode;
        EXPECT_EQ(load_u32(ram, entry + 8), c.first) << c.mode;
        // Mode 1 clears the list word itself, since func_80035114 is replaced here and writes
        // nothing.
        EXPECT_EQ(load_u32(ram, entry), c.mode == 1 ? 0u : list) << c.mode;
    }
    EXPECT_EQ(calls_of("func_800351D0").at(0).a[0], list);
    EXPECT_EQ(calls_of("func_800351D0").at(0).a[1], attached);
    EXPECT_EQ(calls_of("func_80035114").at(0).a[0], entry);
    for (std::uint32_t mode : {0u, 1u, 5u, 6u}) call(func_80035034, holder, mode);
    EXPECT_EQ(doubles.count("func_80035310"), 2u);
}

// Each report is checked in its own test: the stack words of a report lie in frames that a
// later call reuses.
TEST_F(NodeLinkTest, ReattachReportsAMissingHolderOrSlot) {
    call(func_80034E50, 0, 5);
    store_u32(ram, holder + 0x20, 0);
    call(func_80034E50, holder, 5);
    // A null holder gives report 14 and a holder without an entry gives 15. Both return before a
    // list is touched.
    EXPECT_EQ(reports(), (std::vector<std::uint32_t>{14, 15}));
    EXPECT_EQ(doubles.calls().size(), 4u) << "the report's two calls each, nothing else";
}

TEST_F(NodeLinkTest, DetachReportsAMissingSlot) {
    store_u32(ram, holder + 0x20, 0);
    call(func_80035034, holder, 5);
    EXPECT_EQ(reports(), std::vector<std::uint32_t>{15});
    EXPECT_EQ(doubles.calls().size(), 2u);
}


// The light list's unlink: links of 16 bytes (element, next, prev, header) on a header of
// first, last and count.
TEST_F(ModesTest, UnlinkingALightLinkJoinsItsNeighbours) {
    const std::uint32_t head = 0x80200000u, l1 = 0x80200100u, l2 = 0x80200200u, l3 = 0x80200300u;
    // Builds the chain l1, l2, l3 anew each time, because an unlink clears the links it takes out.
    auto chain = [&] {
        ram.put_words(head, {l1, l3, 3});
        ram.put_words(l1, {0x11, l2, 0, head});
        ram.put_words(l2, {0x22, l3, l1, head});
        ram.put_words(l3, {0x33, 0, l2, head});
    };
    chain();
    call(func_8009E94C, l2);
    EXPECT_EQ(load_u32(ram, l1 + 4), l3);
    EXPECT_EQ(load_u32(ram, l3 + 8), l1);
    EXPECT_EQ(load_u32(ram, head + 8), 2u);
    EXPECT_EQ(load_u32(ram, l2), 0x22u) << "the element stays";
    for (std::uint32_t off : {4u, 8u, 12u}) EXPECT_EQ(load_u32(ram, l2 + off), 0u);
    chain();
    // With both ends gone, l2 is first and last at once, and removing it empties the header.
    // Taking out an end has to repair the header as well as the neighbour.
    call(func_8009E94C, l1);
    call(func_8009E94C, l3);
    EXPECT_EQ(load_u32(ram, head), l2);
    EXPECT_EQ(load_u32(ram, head + 4), l2);
    call(func_8009E94C, l2);
    EXPECT_EQ(load_u32(ram, head), 0u);
    EXPECT_EQ(load_u32(ram, head + 4), 0u);
    EXPECT_EQ(load_u32(ram, head + 8), 0u);
    // A link on no list only has its words cleared.
    ram.put_words(l1, {0x11, l3, l2, 0});
    // The header word is null here, so there is no count to lower; the old header is checked to
    // stay at 0.
    call(func_8009E94C, l1);
    EXPECT_EQ(load_u32(ram, l1 + 4), 0u);
    EXPECT_EQ(load_u32(ram, l1 + 8), 0u);
    EXPECT_EQ(load_u32(ram, head + 8), 0u);
}

// Re-parenting: out of the old parent's children, into the new one's at the head or the tail.
TEST_F(ModesTest, ReparentingKeepsBothChildListsWhole) {
    // Siblings are joined by +0x14 (next) and +0x18 (previous), with the parent at +0x1C. A parent
    // keeps its first child, last child and count at +8, +0xC and +0x10, and a move has to bring
    // these up to date in both parents.
    const std::uint32_t old_p = 0x80300000u, new_p = 0x80300100u, a = 0x80300200u, n = 0x80300300u, b = 0x80300400u,
                        c = 0x80300500u;
    // Old parent: a, n, b. New parent: c.
    ram.put_words(old_p + 0x08, {a, b, 3});
    ram.put_words(a + 0x14, {n, 0, old_p});
    ram.put_words(n + 0x14, {b, a, old_p});
    ram.put_words(b + 0x14, {0, n, old_p});
    ram.put_words(new_p + 0x08, {c, c, 1});
    ram.put_words(c + 0x14, {0, 0, new_p});
    TARVO_REPLACE(doubles, func_800A2604);
    call(func_800A2620, n, new_p, 0x100);  // only the low byte: at the tail
    EXPECT_EQ(load_u32(ram, a + 0x14), b);
    EXPECT_EQ(load_u32(ram, b + 0x18), a);
    EXPECT_EQ(load_u32(ram, old_p + 0x10), 2u);
    EXPECT_EQ(load_u32(ram, new_p + 0x0C), n);
    EXPECT_EQ(load_u32(ram, c + 0x14), n);
    EXPECT_EQ(load_u32(ram, n + 0x18), c);
    EXPECT_EQ(load_u32(ram, n + 0x14), 0u);
    EXPECT_EQ(load_u32(ram, n + 0x1C), new_p);
    EXPECT_EQ(load_u32(ram, new_p + 0x10), 2u);
    EXPECT_EQ(calls_of("func_800A2604").at(0).a[0], n);
    // Back to the old parent's head: it becomes its first child.
    call(func_800A2620, n, old_p, 1);
    EXPECT_EQ(load_u32(ram, old_p + 0x08), n);
    EXPECT_EQ(load_u32(ram, n + 0x14), a);
    EXPECT_EQ(load_u32(ram, a + 0x18), n);
    EXPECT_EQ(load_u32(ram, new_p + 0x0C), c) << "the tail moves back";
    EXPECT_EQ(load_u32(ram, c + 0x14), 0u);
    EXPECT_EQ(load_u32(ram, old_p + 0x10), 3u);
}
}  // namespace
