// The small node and record routines at the end of section 1.
#include "loaders_fixture.hpp"

namespace {

using namespace loaders_test;

// The node's word at +4 leads to the content, and only the low byte of the second argument lands
// at +0x1D. The zero at +0x1C rules out a halfword store, which would put 0x12 there.
TEST_F(LoadersTest, ContentByteIsStoredThroughTheNodesContentWord) {
    store_u32(ram, 0x80100000u + 4, 0x80110000u);
    call(func_800BC8A0, 0x80100000u, 0x1234u);
    EXPECT_EQ(load_u8(ram, 0x80110000u + 0x1D), 0x34u);
    EXPECT_EQ(load_u8(ram, 0x80110000u + 0x1C), 0u);
}

// Two pointers are followed, node +4 and then that record's first word, before the byte at +0xCE
// is tested. One recorded call after both runs proves the first run made none.
TEST_F(LoadersTest, RateByteIsClearedOnlyWhenSet) {
    TARVO_REPLACE(doubles, func_8002EFC8);
    store_u32(ram, 0x80100004u, 0x80110000u);
    store_u32(ram, 0x80110000u, 0x80120000u);
    call(func_800BC8B0, 0x80100000u);
    EXPECT_TRUE(doubles.calls().empty()) << "a zero byte makes no call";
    store_u8(ram, 0x80120000u + 0xCE, 3);
    call(func_800BC8B0, 0x80100000u);
    const auto c = calls_of("func_8002EFC8");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].a[0], 0x80120000u);
    EXPECT_EQ(c[0].a[1], 0u);
}

// Only the full word 0xFFFFFFFF means no record; the halfword value 0xFFFF is still passed on as
// an id.
TEST_F(LoadersTest, CachedRecordLookupSkipsMinusOne) {
    TARVO_REPLACE(doubles, func_8003E084, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80150000u + reg_u32(c, a0)); });
    EXPECT_EQ(call(func_800BC8E0, 0xFFFFFFFFu, 7), 0u);
    EXPECT_TRUE(doubles.calls().empty());
    for (std::uint32_t id : {0u, 5u, 0xFFFFu}) {
        EXPECT_EQ(call(func_800BC8E0, id, 7), 0x80150000u + id);
        EXPECT_EQ(calls_of("func_8003E084").back().a[1], 7u);
    }
}

TEST_F(LoadersTest, WordClearAndEightByteRecord) {
    store_u32(ram, 0x80100000u, 0xDEADBEEFu);
    call(func_800BF4E0, 0x80100000u);
    EXPECT_EQ(load_u32(ram, 0x80100000u), 0u);
    EXPECT_EQ(call(func_800BF4F0), 0x80200000u);
    EXPECT_EQ(data_sizes, std::vector<std::uint32_t>{8});
}

}  // namespace
