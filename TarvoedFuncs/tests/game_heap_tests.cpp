// The game heap wrappers and the module heap's creation and reset.
#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

constexpr std::uint32_t kArena = 0x800DD018u;

// The heap routines are replaced, so the wrappers are tested on what they select, ask for and
// report. The fill double really writes to RAM, which lets a test check the block's contents, and
// module id 3 is what must show up as the selected heap.
class GameHeapTest : public ModesTest {
protected:
    // The block the heap double hands out next. Setting it to 0 plays an exhausted heap.
    std::uint32_t block = 0x80200000u;
    void SetUp() override {
        stub_reports();
        TARVO_REPLACE(doubles, func_8009BE94);
        TARVO_REPLACE(doubles, func_8009AD04, [this](std::uint8_t*, cpu_context* c) { set_ret(c, block); });
        TARVO_REPLACE(doubles, func_800162C0, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) store_u8(r, reg_u32(c, a0) + i, static_cast<std::uint8_t>(reg_u32(c, a1)));
        });
        TARVO_REPLACE(doubles, func_8009B0AC);
        store_u8(ram, kModuleId, 3);
    }
};

TEST_F(GameHeapTest, AllocationIsZeroedInTheSelectedArena) {
    // Marks one word more than the 20 bytes asked for, so that the word at +20 shows whether the
    // fill runs past the block.
    for (std::uint32_t i = 0; i < 24; i += 4) store_u32(ram, block + i, 0xCDCDCDCDu);
    call(func_8002E580);
    EXPECT_EQ(call(func_8002E598, 20), block);
    for (std::uint32_t i = 0; i < 20; i += 4) EXPECT_EQ(load_u32(ram, block + i), 0u);
    EXPECT_EQ(load_u32(ram, block + 20), 0xCDCDCDCDu);
    const auto sel = calls_of("func_8009BE94")[0];
    EXPECT_EQ(sel.a[0], 3u);
    // The arena is 1 here because func_8002E580 was called before the allocation.
    EXPECT_EQ(sel.a[1], 1u);
    EXPECT_EQ(calls_of("func_8009AD04")[0].a[0], 20u);
    EXPECT_TRUE(reports().empty());
}

TEST_F(GameHeapTest, FailuresAreReported) {
    const struct {
        std::uint32_t size;
        std::uint8_t arena;
        std::uint32_t heap_block;
        std::vector<std::uint32_t> codes;
    } cases[] = {{0, 0, 0x80200000u, {6}}, {8, 2, 0x80200000u, {5}}, {8, 0, 0, {7}}};
    std::vector<std::uint32_t> all;
    for (const auto& c : cases) {
        store_u8(ram, kArena, c.arena);
        block = c.heap_block;
        // Taken before the call because the count runs on across the cases. For size 0 it must not
        // change.
        const std::size_t asked = doubles.count("func_8009AD04");
        call(func_8002E598, c.size);
        all.insert(all.end(), c.codes.begin(), c.codes.end());
        EXPECT_EQ(reports(), all);
        EXPECT_TRUE(stopped) << "codes 5, 6 and 7 stop the game";
        if (c.size == 0) { EXPECT_EQ(doubles.count("func_8009AD04"), asked) << "code 6 comes before the heap is asked"; }
    }
}

TEST_F(GameHeapTest, ReleasingNullIsReportedAndTouchesNoHeap) {
    call(func_8002E6C4, 0);
    const auto& c = doubles.calls();
    // Exactly two calls, both belonging to the report, prove that the null pointer never reaches
    // func_8009B0AC.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].name, "func_800781BC");
    EXPECT_EQ(c[0].a[3], 70u);
    EXPECT_EQ(load_u32(ram, c[0].sp + 0x10), 0xFFFFFFFFu);
    EXPECT_EQ(load_u32(ram, c[0].sp + 0x14), 0u);
    EXPECT_EQ(c[1].name, "func_80078054");
    call(func_8002E6C4, 0x80200000u);
    EXPECT_EQ(calls_of("func_8009B0AC")[0].a[0], 0x80200000u);
}

TEST_F(ModesTest, ModuleHeapCreationAndReset) {
    stub_all(doubles, {MODES_S(func_8009BFE0), MODES_S(func_8009A8A0), MODES_S(func_8009ABDC), MODES_S(func_8009ACCC),
                       MODES_S(func_800800C8), MODES_S(func_80042240), MODES_S(func_80042274), MODES_S(func_8007D3DC),
                       MODES_S(func_8007E664), MODES_S(func_80080044), MODES_S(func_800422A8), MODES_S(func_8009BC98)});
    store_u8(ram, kModuleId, 2);
    // The table holds one word per heap id, so id 2 is found at 2 * 4 = 8.
    store_u32(ram, 0x800E0DF8u + 8, 0x80300000u);
    call(func_8002E540);
    EXPECT_EQ(calls_of("func_8009BFE0")[0].a[0], 2u);
    EXPECT_EQ(calls_of("func_8009BFE0")[0].a[2], 100000u);
    // Starts from arena 1, so the zero read back afterwards shows that the reset returns to arena
    // 0.
    store_u8(ram, kArena, 1);
    call(func_8002E748);
    EXPECT_EQ(load_u8(ram, kArena), 0u);
    const auto reset = calls_of("func_8009ABDC")[0];
    EXPECT_EQ(reset.a[0], 1u);
    EXPECT_EQ(reset.a[1], 2u);
    EXPECT_EQ(reset.a[2], 0x80300000u);
    const auto n = doubles.call_names();
    // The first two recorded calls belong to the creation above and are skipped. The rest is the
    // reset in order, with func_800800C8 called twice in a row.
    EXPECT_EQ(std::vector<std::string>(n.begin() + 2, n.end()),
              (std::vector<std::string>{"func_8009ABDC", "func_8009ACCC", "func_800800C8", "func_800800C8", "func_80042240",
                                        "func_80042274", "func_8007D3DC", "func_8007E664", "func_80080044", "func_800422A8"}));
    call(func_8002E818);
    EXPECT_EQ(doubles.count("func_8009BC98"), 1u);
}

}  // namespace
