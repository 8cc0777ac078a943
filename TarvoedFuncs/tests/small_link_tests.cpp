// A shape record's shape, and a new list link that is on no list.
#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

class SmallLinkTest : public AnimTest {};

TEST_F(SmallLinkTest, ShapeOfARecordAndAFreshLink) {
    store_u32(ram, 0x80100004u, 0x80123450u);
    EXPECT_EQ(call(func_8007A88C, 0x80100000u), 0x80123450u);
    ram.put_words(0x80200000u, {0x11, 0x22, 0x33, 0x44});
    TARVO_REPLACE(doubles, func_80080184, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80200000u); });
    EXPECT_EQ(call(func_8009E308), 0x80200000u);
    EXPECT_EQ(calls_of("func_80080184").at(0).a[0], 16u);
    EXPECT_EQ(load_u32(ram, 0x80200004u), 0u);
    EXPECT_EQ(load_u32(ram, 0x80200008u), 0u);
    EXPECT_EQ(load_u32(ram, 0x8020000Cu), 0u);
}

}  // namespace
