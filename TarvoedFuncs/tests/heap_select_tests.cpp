// The game's own heap ids: zeroed blocks from the work and object heaps, their creation and
// configuration, the arena-1 reset and release, the bank bytes and the bank sweep.
#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

constexpr std::uint32_t kWorkId = 0x800BF960u, kObjectId = 0x800BF980u, kLocked = 0x800BF970u, kBank = 0x800EBA98u;
constexpr std::uint32_t kTable = 0x800E0DF8u;

class HeapSelectTest : public ModesTest {
protected:
    void SetUp() override {
        store_u8(ram, kObjectId, 4);
        store_u8(ram, kWorkId, 6);
        store_u32(ram, kTable + 16, 0x80310000u);
        store_u32(ram, kTable + 24, 0x80320000u);
    }
};

TEST_F(HeapSelectTest, ArenaOneResetAndReleaseNameTheObjectHeap) {
    stub_all(doubles, {MODES_S(func_8009ABDC), MODES_S(func_8009ACCC)});
    call(func_80042240);
    ASSERT_EQ(doubles.call_names(), std::vector<std::string>{"func_8009ABDC"});
    const Call c = doubles.calls()[0];
    EXPECT_EQ(c.a[0], 1u);
    EXPECT_EQ(c.a[1], 4u);
    EXPECT_EQ(c.a[2], 0x80310000u);
}

}  // namespace
