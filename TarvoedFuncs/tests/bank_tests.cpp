// Resource banks: the directory read, entry lookups offset by the bank's base, the record
// copy and the move-to-front of the entry cache.
#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

constexpr std::uint32_t kKeys = 0x800BF90Cu, kValues = 0x800BF8DCu;

class BankTest : public ModesTest {};

TEST_F(BankTest, DirectorySetsCountAndNameTable) {
    constexpr std::uint32_t kRec = 0x80360000u;
    store_u16(ram, kRec, 0x0103u);
    store_u32(ram, 0x800E0DE4u, 0x1234u);
    TARVO_REPLACE(doubles, func_80001E58, [](std::uint8_t*, cpu_context* c) { set_ret(c, kRec); });
    TARVO_REPLACE(doubles, func_8002E598, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80370000u); });
    TARVO_REPLACE(doubles, func_800025B8);
    call(func_8003D970);
    const Call l = calls_of("func_80001E58").at(0);
    EXPECT_EQ((std::array<std::uint32_t, 3>{l.a[0], l.a[1], l.a[2]}), (std::array<std::uint32_t, 3>{132, 0, 2}));
    EXPECT_EQ(calls_of("func_8002E598").at(0).a[0], 0x103u * 40);
    EXPECT_EQ(calls_of("func_800025B8").at(0).a[0], kRec);
    EXPECT_EQ(load_u16(ram, 0x800E0DE0u), 0x103u);
    EXPECT_EQ(load_u8(ram, 0x800E2831u), 3u);
    EXPECT_EQ(load_u32(ram, 0x800E1E0Cu), 0x80370000u);
    EXPECT_EQ(load_u32(ram, 0x800E0DE4u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800E0DECu), 0xFFFFFFFFu);
}

TEST_F(BankTest, EntryNumberIsOffsetByTheBase) {
    TARVO_REPLACE(doubles, func_8003E084, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80380000u + reg_u32(c, a0)); });
    store_u32(ram, 0x800E0DECu, 5);
    EXPECT_EQ(call(func_8003DB94, 0x10007u), 0x8038000Cu) << "the number is a halfword";
}

TEST_F(BankTest, RecordCopyIsEvenAndEnded) {
    const struct {
        std::uint16_t len;
        std::uint32_t copied;
    } cases[] = {{6, 6}, {7, 8}, {0, 0}};
    for (const auto& k : cases) {
        Doubles d;
        TARVO_REPLACE(d, func_80001768);
        store_u32(ram, 0x80390000u, 0x00123456u);
        store_u16(ram, 0x80390006u, k.len);
        for (std::uint32_t i = 0; i < 12; ++i) store_u8(ram, 0x803A0000u + i, 0xAA);
        call(func_8003DBBC, 0x80390000u, 0x803A0000u);
        const Call c = d.calls_of("func_80001768").at(0);
        EXPECT_EQ((std::array<std::uint32_t, 3>{c.a[0], c.a[1], c.a[2]}), (std::array<std::uint32_t, 3>{0x803A0000u, 0x00123456u, k.copied}));
        EXPECT_EQ(load_u8(ram, 0x803A0000u + k.copied), 0u) << k.len;
    }
}

TEST_F(BankTest, MoveToFrontKeepsKeysWithValues) {
    for (std::uint32_t i = 0; i < 12; ++i) {
        store_u32(ram, kKeys + 4 * i, 100 + i);
        store_u32(ram, kValues + 4 * i, 0x80400000u + i);
    }
    EXPECT_EQ(call(func_8003DFDC, 0x80400003u), 1u);
    const std::uint32_t order[12] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11};
    for (std::uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(load_u32(ram, kKeys + 4 * i), 100 + order[i]) << i;
        EXPECT_EQ(load_u32(ram, kValues + 4 * i), 0x80400000u + order[i]) << i;
    }
    EXPECT_EQ(call(func_8003DFDC, 0x8040000Bu), 1u) << "the last entry";
    EXPECT_EQ(load_u32(ram, kKeys), 111u);
    EXPECT_EQ(call(func_8003DFDC, 0x80500000u), 0u);
    EXPECT_EQ(load_u32(ram, kKeys), 111u) << "not found: nothing moves";
}

}  // namespace
