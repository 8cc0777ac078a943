// Field accessors of other modules' records and the pair and slot-table constructors.
#include "records_fixture.hpp"

namespace {
using namespace records_test;

// Runs small accessors and constructors on a record in emulated RAM and checks the exact fields
// they leave. The fixture stands in for the allocator func_8002E598: it logs the sizes asked for
// and hands out blocks filled with 0xCD, so a test can tell a written field from an untouched one.
constexpr std::uint32_t kRecord = 0x80100000u;

class AccessorTest : public RecordsTest {
protected:
    void SetUp() override {
        TARVO_REPLACE(doubles, func_8002E598, [this](std::uint8_t*, cpu_context* c) {
            const std::uint32_t size = reg_u32(c, a0);
            sizes.push_back(size);
            fill_block(next_block, size, 0xCD);  // the fields written are seen to be written
            set_ret(c, next_block);
            // Blocks start 0x1000 bytes apart, so they stay separate only while a request is no
            // larger than that.
            next_block += 0x1000;
        });
    }
};

TEST_F(AccessorTest, WordFieldsReadAndWritten) {
    // Each word filled here names its own offset, 0x1018 at +0x18 for instance, so a getter that
    // reads the wrong field shows which one it read.
    for (std::uint32_t off = 0x18; off < 0x28; off += 4) store_u32(ram, kRecord + off, 0x1000u + off);
    EXPECT_EQ(call(func_80040D80, kRecord), 0x1024u);
    EXPECT_EQ(call(func_80040D90, kRecord), 0x1018u);
    call(func_80040D88, kRecord, 0xAAAA);
    call(func_80040D98, kRecord, 0xBBBB);
    EXPECT_EQ(load_u32(ram, kRecord + 0x24), 0xAAAAu);
    EXPECT_EQ(load_u32(ram, kRecord + 0x18), 0xBBBBu);
    EXPECT_EQ(load_u32(ram, kRecord + 0x20), 0x1020u);
    call(func_80040DE0, kRecord, 0x80120000u);
    EXPECT_EQ(load_u32(ram, kRecord + 0x20), 1u);
    EXPECT_EQ(load_u32(ram, kRecord + 0x1C), 0x80120000u);
    // Entries are 8 bytes apart: 0x80120000 + 3 x 8 = 0x80120018.
    EXPECT_EQ(call(func_80040DA0, kRecord, 3), 0x80120018u);  // an address, not a load
    call(func_80040DD8);
}

TEST_F(AccessorTest, PairFlagBit) {
    const struct {
        std::uint16_t half;
        std::uint32_t bit;
    } cases[] = {{0x0000, 0}, {0x0002, 1}, {0xFFFD, 0}, {0xFFFF, 1}};
    // The result is bit 1 of the halfword, so 0xFFFD, with only that bit clear, gives 0.
    for (const auto& c : cases) {
        store_u16(ram, kRecord + 6, c.half);
        EXPECT_EQ(call(func_80040E58, kRecord), c.bit) << c.half;
    }
}

TEST_F(AccessorTest, PairIsCleared) {
    const std::uint32_t p = call(func_80040DB0);
    EXPECT_EQ(sizes, std::vector<std::uint32_t>{8});
    EXPECT_EQ(load_u64(ram, p), 0u);
}

TEST_F(AccessorTest, SlotTableEntriesStartEmpty) {
    // Only the low halfword of 0x70003 is the count: 3 entries of 16 bytes make a request for 48.
    call(func_80040DF0, kRecord, 0x70003);
    EXPECT_EQ(sizes, std::vector<std::uint32_t>{48});
    EXPECT_EQ(load_u16(ram, kRecord + 4), 3u);
    const std::uint32_t e = load_u32(ram, kRecord);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(load_u16(ram, e + 16 * i + 0xC), 0xFFFFu);
        EXPECT_EQ(load_u32(ram, e + 16 * i), 0xCDCDCDCDu);  // the rest is left to the allocator
    }
    call(func_80040DF0, kRecord + 0x10, 0);  // zero entries: the allocator still sees size 0
    EXPECT_EQ(sizes.back(), 0u);
    EXPECT_EQ(load_u16(ram, kRecord + 0x14), 0u);
}

}  // namespace
