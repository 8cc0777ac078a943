// Region-entry cues: which entries start, through the queue or directly, and the focus node.
#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

class RegionCueTest : public AnimTest {
protected:
    const std::uint32_t left = 0x80100000u, other = 0x80100100u, entered = 0x80100200u, record = 0x80100300u,
                        table = 0x80100400u;
    void SetUp() override {
        store_u32(ram, entered + 4, record);
        store_u32(ram, record + 0x40, table);
        store_u32(ram, record + 0x44, 4);
        ram.put_words(table, {0, 11, left, 12, other, 13, 0, 14});
        store_u32(ram, 0x800F1888u, 0x5151u);
        TARVO_REPLACE(doubles, func_8002B358);
        TARVO_REPLACE(doubles, func_8002B344);
        TARVO_REPLACE(doubles, func_800A5780);
    }
};

TEST_F(RegionCueTest, CuesOfAnyRegionOrTheRegionLeftStart) {
    for (const bool queued : {false, true}) {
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
                EXPECT_EQ(load_u32(ram, c.sp + 0x10), 0u);
            }
        }
    }
    // From another region only the cues of any source start.
    const std::size_t before = doubles.count("func_8002B344");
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

}  // namespace
