// Region-entry cues: which entries start, through the queue or directly, and the focus node.
#include <bit>

#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

// Checks what happens when a node passes from one region to another, on simulated memory with the
// callees replaced by recording doubles. func_800353AC takes the region left and the region
// entered and starts the matching cues. func_8003545C stores the focus node, and func_80035468
// traces a node's movement; on a region change it relinks the node, and if that node is the focus
// it also calls func_800353AC. Each fixture lays out its own memory, so cue selection and tracking
// are checked apart.
class RegionCueTest : public AnimTest {
protected:
    const std::uint32_t left = 0x80100000u, other = 0x80100100u, entered = 0x80100200u, record = 0x80100300u,
                        table = 0x80100400u;
    void SetUp() override {
        store_u32(ram, entered + 4, record);
        store_u32(ram, record + 0x40, table);
        store_u32(ram, record + 0x44, 4);
        // Each entry pairs a source region with a cue, and source 0 matches any region. Leaving
        // left therefore starts 11, 12 and 14, while 13 belongs to other.
        ram.put_words(table, {0, 11, left, 12, other, 13, 0, 14});
        store_u32(ram, 0x800F1888u, 0x5151u);
        TARVO_REPLACE(doubles, func_8002B358);
        TARVO_REPLACE(doubles, func_8002B344);
        TARVO_REPLACE(doubles, func_800A5780);
    }
};

TEST_F(RegionCueTest, CuesOfAnyRegionOrTheRegionLeftStart) {
    for (const bool queued : {false, true}) {
        // The log of the doubles runs on over both passes, so each pass looks at just the calls
        // added after this mark.
        const std::size_t before = doubles.calls().size();
        store_u32(ram, 0x800C0618u, queued ? 1 : 0);
        call(func_800353AC, left, entered);
        const std::vector<Call> made(doubles.calls().begin() + before, doubles.calls().end());
        ASSERT_EQ(made.size(), 4u);
        EXPECT_EQ(made[0].name, "func_8002B358");
        EXPECT_EQ(made[0].a[0], 1u);
        const std::uint32_t cues[] = {11, 12, 14};
        for (int i = 0; i < 3; ++i) {
            const Call& c = made[1 + i];
            EXPECT_EQ(c.name, queued ? "func_8002B344" : "func_800A5780");
            if (queued) {
                EXPECT_EQ(c.a[0], cues[i]);
                EXPECT_EQ(c.a[1], 1u);
            } else {
                EXPECT_EQ(c.a[0], 0xFFFFFFFFu);
                EXPECT_EQ(c.a[1], 0x5151u);
                EXPECT_EQ(c.a[2], cues[i]);
                EXPECT_EQ(c.a[3], 0u);
                // The fifth argument lies on the stack at sp + 0x10, where the MIPS o32 convention
                // puts it.
                EXPECT_EQ(load_u32(ram, c.sp + 0x10), 0u);
            }
        }
    }
    // From another region only the cues of any source start.
    const std::size_t before = doubles.count("func_8002B344");
    // The queue word is still 1 from the last pass, so starts are counted on func_8002B344: 11 and
    // 14 match, 12 and 13 do not.
    call(func_800353AC, 0x80109999u, entered);
    EXPECT_EQ(doubles.count("func_8002B344") - before, 2u);
    // An empty table starts nothing but still opens the cue batch.
    store_u32(ram, record + 0x44, 0);
    call(func_800353AC, left, entered);
    EXPECT_EQ(doubles.calls().back().name, "func_8002B358");
}

TEST_F(RegionCueTest, FocusNodeIsStored) {
    call(func_8003545C, 0x80123450u);
    EXPECT_EQ(load_u32(ram, 0x800F253Cu), 0x80123450u);
}


// Tracking a moving node: node 0x80110000, holder +0x100 (its slot +0x200), draw state +0x300,
// transform +0x400; the area root lies at 0x80118000.
class RegionTrackTest : public AnimTest {
protected:
    const std::uint32_t node = 0x80110000u, holder = node + 0x100, slot = node + 0x200, ds = node + 0x300,
                        xf = node + 0x400, root = 0x80118000u, old_region = 0x80119000u, new_region = 0x8011A000u;
    std::uint32_t traced = 0;
    std::vector<float> start, end;
    static std::uint32_t fb(float f) { return std::bit_cast<std::uint32_t>(f); }
    void SetUp() override {
        store_u32(ram, node + 4, holder);
        store_u32(ram, holder + 4, ds);
        store_u32(ram, holder + 0x20, slot);
        store_u32(ram, node + 0x24, xf);
        store_u32(ram, 0x800F27A0u, root);
        // Position (10, 20, 30); third axis (0, 0, 5); recorded point (1, 2, 3).
        ram.put_words(xf, {3, fb(10), fb(20), fb(30), 0, 0, 0, 0, 0, 0, 0, 0, fb(5)});
        // The slot holds the current region at +0 and the last recorded point at +8, +0xC and
        // +0x10.
        ram.put_words(slot, {old_region, 0, fb(1), fb(2), fb(3)});
        TARVO_REPLACE(doubles, func_8009E604, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, a0), e = reg_u32(c, a1);
            start = {load_f32(r, s), load_f32(r, s + 4), load_f32(r, s + 8)};
            end = {load_f32(r, e), load_f32(r, e + 4), load_f32(r, e + 8)};
            // The word behind a2 goes in as the old region and comes out as the region found; with
            // traced at 0 it is left alone, which means no change.
            EXPECT_EQ(load_u32(r, reg_u32(c, a2)), old_region);
            if (traced != 0) store_u32(r, reg_u32(c, a2), traced);
        });
        TARVO_REPLACE(doubles, func_800353AC);
        TARVO_REPLACE(doubles, func_800351D0);
        TARVO_REPLACE(doubles, func_8002BC90);
        TARVO_REPLACE(doubles, func_800A20E4);
        TARVO_REPLACE(doubles, func_8003E934);
        TARVO_REPLACE(doubles, func_8003E444);
        TARVO_REPLACE(doubles, func_8002AB50, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x8011F000u); });
        TARVO_REPLACE(doubles, func_8002AB48, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 0x8011F000u);
            set_ret(c, node);
        });
    }
};

TEST_F(RegionTrackTest, StayingInTheRegionOnlyRecordsThePoint) {
    call(func_80035468, node);
    // A fifth of (0, 0, 5) is (0, 0, 1), added to both ends of the trace: z goes from 3 to 4 and
    // from 30 to 31. The slot then takes the plain position, so the offset does not pile up from
    // one trace to the next.
    EXPECT_EQ(start, (std::vector<float>{1, 2, 4})) << "recorded point plus a fifth of the third axis";
    EXPECT_EQ(end, (std::vector<float>{10, 20, 31}));
    EXPECT_EQ(load_f32(ram, slot + 8), 10.0f);
    EXPECT_EQ(load_f32(ram, slot + 0x10), 30.0f);
    EXPECT_EQ(doubles.count("func_800351D0"), 0u);
    EXPECT_EQ(load_u32(ram, slot), old_region);
}

TEST_F(RegionTrackTest, ARegionChangeMovesTheNode) {
    traced = new_region;
    store_u8(ram, ds + 0x25, 0x07);
    for (const bool focus : {false, true}) {
        // The first pass leaves the new region in the slot. Without this reset the check in the
        // trace double would fail on the second pass.
        store_u32(ram, slot, old_region);
        store_u32(ram, 0x800F253Cu, focus ? node : 0);
        const std::size_t cues = doubles.count("func_800353AC");
        call(func_80035468, node);
        EXPECT_EQ(doubles.count("func_800353AC") - cues, focus ? 1u : 0u);
        EXPECT_EQ(load_u32(ram, slot), new_region);
    }
    const auto cue = calls_of("func_800353AC");
    EXPECT_EQ(cue[0].a[0], old_region);
    EXPECT_EQ(cue[0].a[1], new_region);
    EXPECT_EQ(calls_of("func_8003E934")[0].a[0], holder);
    EXPECT_EQ(calls_of("func_8003E444")[0].a[0], node);
    EXPECT_EQ(calls_of("func_800A20E4")[0].a[0], node);
    EXPECT_EQ(load_u32(ram, root + 8), node) << "linked under the current area";
    EXPECT_EQ(load_u32(ram, node + 0x1C), root);
    // Bit 0x04 is cleared and the others stay: 0x07 becomes 0x03.
    EXPECT_EQ(load_u8(ram, ds + 0x25), 0x03u);
    const auto moved = calls_of("func_800351D0");
    EXPECT_EQ(moved[0].a[0], new_region);
    EXPECT_EQ(moved[0].a[1], node);
    const auto told = calls_of("func_8002BC90");
    // One call per pass, so this notice does not depend on the node being the focus.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].a[0], node);
    EXPECT_EQ(told[0].a[1], new_region);
    EXPECT_EQ(told[0].a[2], old_region);
}
}  // namespace
