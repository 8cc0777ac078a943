// The vector unit: multiply families and their accumulator, saturating read-outs, selectors,
// compare-and-select, loads and stores over DMEM, and the DMA engine.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "asp_harness.hpp"
#include "aspmain/vector_unit.hpp"

namespace {

using namespace tarvo::rsp;
using asp_test::dmem;
using asp_test::dmem_byte;
using Elems = std::array<std::int16_t, 8>;

Elems all(std::int16_t v) { return {v, v, v, v, v, v, v, v}; }

// Rebuilds one lane's 48-bit accumulator from its three 16-bit slices. Each slice passes through
// uint16_t first, because a negative slice would otherwise sign-extend over the slices above it.
// The final shift left and back right copies bit 47 into the top 16 bits, so three slices of
// 0xFFFF give -1 rather than 2^48 - 1.
std::int64_t acc_lane(const VectorUnit& vu, int i) {
    const std::uint64_t hi = static_cast<std::uint16_t>(element(vu.acc_hi, i));
    const std::uint64_t md = static_cast<std::uint16_t>(element(vu.acc_md, i));
    const std::uint64_t lo = static_cast<std::uint16_t>(element(vu.acc_lo, i));
    const std::uint64_t v = (hi << 32) | (md << 16) | lo;
    return static_cast<std::int64_t>(v << 16) >> 16;
}

TEST(VectorUnit, EdgeCasesOfTheMultiplyFamilies) {
    VectorUnit vu{};
    // VMULF -32768 x -32768: 32767, accumulator 2^31 + 0x8000.
    Vec r = vmulf(vu, make_vec(all(-32768)), make_vec(all(-32768)));
    EXPECT_EQ(elements(r), all(32767));
    EXPECT_EQ(acc_lane(vu, 0), (std::int64_t{1} << 31) + 0x8000);
    // 0.5 x 0.5 = 0.25.
    EXPECT_EQ(elements(vmulf(vu, make_vec(all(16384)), make_vec(all(16384)))), all(8192));

    // VMACF beyond 32767 reads 32767 while the accumulator keeps the sum; coming back reads true.
    vmulf(vu, make_vec(all(30000)), make_vec(all(32767)));
    r = vmacf(vu, make_vec(all(30000)), make_vec(all(32767)));
    EXPECT_EQ(elements(r), all(32767));
    // Two doubled products plus the 0x8000 rounding, which VMULF adds once and VMACF does not
    // repeat. The sum shifted right by 16 is 59998, hence the saturated read-out; taking one
    // product away again leaves 29999, which is in range.
    const std::int64_t sum = 2LL * 30000 * 32767 * 2 + 0x8000;
    EXPECT_EQ(acc_lane(vu, 3), sum);
    r = vmacf(vu, make_vec(all(-30000)), make_vec(all(32767)));
    EXPECT_EQ(elements(r), all(static_cast<std::int16_t>((sum - 2LL * 30000 * 32767) >> 16)));

    // VMADN read-out saturates unsigned: positive overflow 0xFFFF, negative 0.
    vmudh(vu, make_vec(all(2)), make_vec(all(1)));  // acc = 2 << 16
    r = vmadn(vu, make_vec(all(-1)), make_vec(all(32767)));  // + 65535 x 32767: acc >> 16 is 32768
    EXPECT_EQ(elements(r), all(-1));
    // The accumulator becomes -65536 << 16, so its upper 32 bits hold -65536, below the signed
    // 16-bit range. Adding 5 x 5 = 25 does not bring it back, and the read-out is 0 instead of the
    // low slice 25.
    vmudh(vu, make_vec(all(-32768)), make_vec(all(2)));
    r = vmadn(vu, make_vec(all(5)), make_vec(all(5)));
    EXPECT_EQ(elements(r), all(0));
    // In range: the low slice itself.
    r = vmudn(vu, make_vec(all(-1)), make_vec(all(1)));  // 65535 x 1
    EXPECT_EQ(elements(r), all(-1));
    // The read-out -1 has the same bits as the 0xFFFF of a positive overflow, so the accumulator
    // is compared too: 65535 shows that the first operand was taken as unsigned.
    EXPECT_EQ(acc_lane(vu, 0), 65535);

    // Saturating add and subtract.
    EXPECT_EQ(elements(vadd(vu, make_vec(all(30000)), make_vec(all(10000)))), all(32767));
    EXPECT_EQ(elements(vsub(vu, make_vec(all(-30000)), make_vec(all(10000)))), all(-32768));
    // VXOR of a register with itself zeroes it.
    const Vec x = make_vec({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(elements(vxor(vu, x, x)), all(0));
}

// A scalar model of the accumulator, 48 bits per lane, to check the slice arithmetic.
struct ScalarAcc {
    std::int64_t acc[8] = {};
    // Keeps the low 48 bits and sign-extends them, so 2^47 becomes -2^47. The left shift is done
    // unsigned so that the bits above 47 simply drop out.
    static std::int64_t wrap(std::int64_t v) { return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << 16) >> 16; }
    static std::int16_t clamp(std::int64_t v) { return static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
    std::int16_t high(int i) const { return clamp(acc[i] >> 16); }
    // The range test looks at the accumulator above bit 15, but the value returned is the slice
    // below it. An in-range lane therefore gives its low 16 bits unchanged; outside the range the
    // sign picks 0 or 0xFFFF.
    std::int16_t low(int i) const {
        const std::int64_t hm = acc[i] >> 16;
        if (hm >= -32768 && hm <= 32767) return static_cast<std::int16_t>(acc[i] & 0xFFFF);
        return acc[i] < 0 ? 0 : static_cast<std::int16_t>(-1);
    }
};

// Runs the same random operations through the vector unit and the scalar model. Neither
// accumulator is reset between iterations, so the accumulating operations (odd op numbers) add to
// whatever an earlier operation of another family left behind. The fixed seed makes a failing
// iteration repeatable.
TEST(VectorUnit, MultiplyFamiliesMatchA48BitModel) {
    std::mt19937 rng(1234);
    const std::int16_t extremes[] = {-32768, -32767, -1, 0, 1, 2, 16384, 32767, -16384};
    // About one draw in three comes from the extremes, where saturation and sign handling matter;
    // uniform 16-bit values would rarely hit them.
    auto pick = [&]() -> std::int16_t {
        if (rng() % 3 == 0) return extremes[rng() % std::size(extremes)];
        return static_cast<std::int16_t>(rng());
    };
    VectorUnit vu{};
    ScalarAcc model;
    for (int iter = 0; iter < 4000; ++iter) {
        Elems s{}, t{};
        for (int i = 0; i < 8; ++i) {
            s[i] = pick();
            t[i] = pick();
        }
        const int op = static_cast<int>(rng() % 8);
        Vec r{};
        Elems expect{};
        for (int i = 0; i < 8; ++i) {
            const std::int64_t ss = s[i], ts = t[i];
            // The same bits read as unsigned: ops 4 and 5 take t this way, ops 6 and 7 take s.
            // Swapping the two would show up only for operands with the top bit set.
            const std::int64_t su = static_cast<std::uint16_t>(s[i]), tu = static_cast<std::uint16_t>(t[i]);
            std::int64_t& a = model.acc[i];
            switch (op) {
                case 0: a = ScalarAcc::wrap(ss * ts * 2 + 0x8000); break;
                case 1: a = ScalarAcc::wrap(a + ss * ts * 2); break;
                // Multiplying by 65536 puts the product into the two upper slices, so the high
                // read-out is the clamped product itself: 300 x 200 = 60000 reads 32767.
                case 2: a = ScalarAcc::wrap((ss * ts) * 65536); break;
                case 3: a = ScalarAcc::wrap(a + (ss * ts) * 65536); break;
                case 4: a = ScalarAcc::wrap(ss * tu); break;
                case 5: a = ScalarAcc::wrap(a + ss * tu); break;
                case 6: a = ScalarAcc::wrap(su * ts); break;
                case 7: a = ScalarAcc::wrap(a + su * ts); break;
            }
            // The unsigned-by-signed pair (ops 6 and 7) reads the low slice; the other six read
            // the clamped high part.
            expect[i] = op >= 6 ? model.low(i) : model.high(i);
        }
        const Vec vs = make_vec(s), vt = make_vec(t);
        switch (op) {
            case 0: r = vmulf(vu, vs, vt); break;
            case 1: r = vmacf(vu, vs, vt); break;
            case 2: r = vmudh(vu, vs, vt); break;
            case 3: r = vmadh(vu, vs, vt); break;
            case 4: r = vmudm(vu, vs, vt); break;
            case 5: r = vmadm(vu, vs, vt); break;
            case 6: r = vmudn(vu, vs, vt); break;
            case 7: r = vmadn(vu, vs, vt); break;
        }
        ASSERT_EQ(elements(r), expect) << "iteration " << iter << " op " << op;
        // A saturated result can hide a wrong sum, so the whole accumulator is compared as well.
        // An error is then caught at the operation that caused it, not at a later one.
        for (int i = 0; i < 8; ++i) ASSERT_EQ(acc_lane(vu, i), model.acc[i]) << "iteration " << iter << " lane " << i;
    }
}

TEST(VectorUnit, DirectReadOutsEqualTheFullSequences) {
    std::mt19937 rng(99);
    const std::int16_t extremes[] = {-32768, -32767, -1, 0, 1, 32767, 16384};
    auto pick = [&]() -> std::int16_t {
        if (rng() % 2 == 0) return extremes[rng() % std::size(extremes)];
        return static_cast<std::int16_t>(rng());
    };
    for (int iter = 0; iter < 3000; ++iter) {
        Elems a{}, b{}, c{}, d{};
        for (int i = 0; i < 8; ++i) {
            a[i] = pick();
            b[i] = pick();
            c[i] = pick();
            d[i] = pick();
        }
        // Each doubled product is 2^31, so with the rounding the sum is 2^32 + 0x8000. Cut to 32
        // bits it would be 0x8000 and read 0, whereas the right answer is 32767.
        if (iter == 0) a = b = c = d = all(-32768);  // the one sum that wraps 32 bits
        VectorUnit vu{};
        const Vec full_mulf = vmulf(vu, make_vec(a), make_vec(b));
        ASSERT_EQ(elements(vmulf_result(make_vec(a), make_vec(b))), elements(full_mulf)) << iter;
        // Must follow the vmulf above on the same unit, since it adds to the accumulator that call
        // left.
        const Vec full_mac = vmacf(vu, make_vec(c), make_vec(d));
        ASSERT_EQ(elements(vmulf_vmacf_result(make_vec(a), make_vec(b), make_vec(c), make_vec(d))), elements(full_mac))
            << iter;
    }
}

TEST(VectorUnit, ElementSelectors) {
    const Vec v = make_vec({10, 11, 12, 13, 14, 15, 16, 17});
    struct Case {
        int e;
        Elems expect;
    };
    // Element i holds 10 + i, so an expected value names the element it came from. A pair selector
    // repeats one element within each group of two, a half selector within each group of four:
    // sel_half(2) takes element 2 for lanes 0 to 3 and element 6 for lanes 4 to 7, giving 12 and
    // 16.
    const Case cases[] = {
        {sel_whole, {10, 11, 12, 13, 14, 15, 16, 17}},
        {sel_pair(0), {10, 10, 12, 12, 14, 14, 16, 16}},
        {sel_pair(1), {11, 11, 13, 13, 15, 15, 17, 17}},
        {sel_half(0), {10, 10, 10, 10, 14, 14, 14, 14}},
        {sel_half(2), {12, 12, 12, 12, 16, 16, 16, 16}},
        {sel_half(3), {13, 13, 13, 13, 17, 17, 17, 17}},
        {sel_elem(0), all(10)},
        {sel_elem(5), all(15)},
        {sel_elem(7), all(17)},
    };
    for (const Case& c : cases) EXPECT_EQ(elements(select(v, c.e)), c.expect) << "selector " << c.e;
}

TEST(VectorUnit, CompareAndSelectSetVcc) {
    VectorUnit vu{};
    // Elements 1, 3 and 6 are equal in both inputs, which separates the strict less-than from
    // greater-or-equal: their bits stay clear after vlt and are set after vge.
    const Vec s = make_vec({1, 5, -3, 7, 0, 9, 2, -8});
    const Vec t = make_vec({2, 5, -4, 7, 1, 8, 2, -9});
    EXPECT_EQ(elements(vlt(vu, s, t)), (Elems{1, 5, -4, 7, 0, 8, 2, -9}));
    EXPECT_EQ(vu.vcc, 0b00010001);  // elements 0 and 4
    // vmrg takes the first operand where the vcc bit is set, so it has to run before vge replaces
    // the mask that vlt left.
    EXPECT_EQ(elements(vmrg(vu, make_vec(all(100)), make_vec(all(-100)))), (Elems{100, -100, -100, -100, 100, -100, -100, -100}));
    EXPECT_EQ(elements(vge(vu, s, t)), (Elems{2, 5, -3, 7, 1, 9, 2, -8}));
    EXPECT_EQ(vu.vcc, 0b11101110);
    EXPECT_EQ(vu.vco, 0);
    EXPECT_EQ(vu.vce, 0);
}

TEST(VectorUnit, ElementMovesAndRegisterByteOrder) {
    Vec v = make_vec(all(0));
    mtc2(v, 3, 0x12345678u);
    // The low 16 bits of the word land in element 3; the upper half 0x1234 is dropped. In the
    // other direction, mfc2 sign-extends the element to 32 bits.
    EXPECT_EQ(elements(v), (Elems{0, 0, 0, 0x5678, 0, 0, 0, 0}));
    EXPECT_EQ(mfc2(make_vec({0, -2, 0, 0, 0, 0, 0, 0}), 1), 0xFFFFFFFEu);
}

class DmemTest : public ::testing::Test {
protected:
    void SetUp() override {
        asp_test::clear_dmem();
        // Multiplying by the odd number 7 gives 256 neighbouring addresses 256 different bytes, so
        // data that is shifted by a few bytes does not match by chance.
        for (std::uint32_t a = 0; a < dmem_size; ++a) dmem_w8(dmem(), a, static_cast<std::uint8_t>(a * 7 + 3));
    }
    // The byte SetUp put at an address. The mask folds addresses past the end back to the start,
    // so callers can pass a + k without wrapping it themselves.
    static std::uint8_t pattern(std::uint32_t a) { return static_cast<std::uint8_t>((a & dmem_mask) * 7 + 3); }
    // Lists a register as 16 bytes in console order, high byte of element 0 first: an element 0 of
    // 0x0102 gives bytes 1 and 2.
    static std::array<std::uint8_t, 16> reg_bytes(Vec v) {
        std::array<std::uint8_t, 16> b{};
        const Elems e = elements(v);
        for (int i = 0; i < 8; ++i) {
            b[2 * i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(e[i]) >> 8);
            b[2 * i + 1] = static_cast<std::uint8_t>(e[i]);
        }
        return b;
    }
};

TEST_F(DmemTest, QuadLoadMovesUpToTheEndOfItsLine) {
    const Vec keep = make_vec({0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E, 0x0F10});
    for (std::uint32_t low : {0u, 0x4u, 0x9u, 0xCu, 0xFu}) {
        Vec v = keep;
        const std::uint32_t a = 0x230 + low;
        lqv(v, dmem(), a);
        const auto got = reg_bytes(v);
        const auto old = reg_bytes(keep);
        // Bytes left in the 16-byte line. For low bits 9 the address is 0x239, so 7 bytes load
        // into register bytes 0 to 6 and bytes 7 to 15 keep their old values.
        const std::uint32_t n = 16 - low;
        for (std::uint32_t b = 0; b < 16; ++b) {
            EXPECT_EQ(got[b], b < n ? pattern(a + b) : old[b]) << "low bits " << low << " byte " << b;
        }
    }
    // Element 0 is the halfword at the lowest address, most significant byte first.
    Vec v{};
    lqv(v, dmem(), 0x100);
    EXPECT_EQ(static_cast<std::uint16_t>(element(v, 0)), (pattern(0x100) << 8) | pattern(0x101));
}

TEST_F(DmemTest, QuadStoreWritesUpToTheEndOfItsLine) {
    const Vec v = make_vec({0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E, 0x0F10});
    for (std::uint32_t low : {0u, 0x6u, 0xCu}) {
        // Restores the pattern, because the previous round's store would otherwise show up as
        // unexpected bytes.
        SetUp();
        const std::uint32_t a = 0x400 + low;
        sqv(v, dmem(), a);
        for (std::uint32_t b = 0; b < 32; ++b) {
            // The window runs from 8 bytes before the line at 0x400 to 8 bytes after it, so a
            // store that spills either way is seen. Register byte i holds i + 1, hence the
            // expected value addr - a + 1.
            const std::uint32_t addr = 0x3F8 + b;
            const bool written = addr >= a && addr < 0x410;
            EXPECT_EQ(dmem_byte(addr), written ? static_cast<std::uint8_t>(addr - a + 1) : pattern(addr))
                << "low bits " << low << " address " << addr;
        }
    }
}

TEST_F(DmemTest, DoubleAndFullAccessesAtAnyAlignmentWrapAtTheEnd) {
    for (std::uint32_t a : {0x200u, 0x202u, 0x205u, 0xFFAu, 0xFFCu, 0xFF9u}) {
        Vec v = make_vec(all(0x5555));
        // The last argument is the first register byte to fill, so bytes 0 to 7 must keep 0x55. At
        // 0xFFA the load takes six bytes up to 0xFFF and two more from 0x000.
        ldv(v, dmem(), a, 8);
        const auto b = reg_bytes(v);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(b[k], 0x55);
            EXPECT_EQ(b[8 + k], pattern(a + k)) << a;
        }
        const Vec full = load16(dmem(), a);
        const auto fb = reg_bytes(full);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(fb[k], pattern(a + k)) << a;
        const Vec src = make_vec({0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E, 0x0F10});
        // The stores lie 0x20 and 0x40 past the loads, clear of the bytes later rounds read: the
        // loads near 0x200 end at 0x214 and the stores start at 0x220. The pattern therefore needs
        // no refill between rounds.
        store16(src, dmem(), a + 0x20);
        for (std::uint32_t k = 0; k < 16; ++k) EXPECT_EQ(dmem_byte(a + 0x20 + k), k + 1) << a;
        sdv(src, dmem(), a + 0x40, 8);
        for (std::uint32_t k = 0; k < 8; ++k) EXPECT_EQ(dmem_byte(a + 0x40 + k), k + 9) << a;
    }
}

TEST_F(DmemTest, DmaMovesLengthPlusOneBytesWrapsDmemAndRoundsTheConsoleSide) {
    asp_test::ConsoleRam ram;
    for (std::uint32_t i = 0; i < 0x200; ++i) tarvo::rdram_write_u8(ram, 0x80100000 + i, static_cast<std::uint8_t>(i + 1));
    struct Case {
        std::uint32_t mem, dram, len_reg;
    };
    const Case cases[] = {
        {0x100, 0x00100000, 15},  // aligned
        {0x103, 0x00100010, 20},  // DMEM side not rounded
        {0x200, 0x00100013, 7},   // console side rounded down to 0x00100010
        {0xFF8, 0x80100000, 23},  // wraps to DMEM 0x000; console address limited to 24 bits
        {0xFFE, 0x00100000, 9},   // unaligned and wrapping
        {0x300, 0x00100000, 0xFFFFFFFFu},  // -1 moves nothing
    };
    for (const Case& c : cases) {
        SetUp();
        dma_read(dmem(), ram, c.mem, c.dram, c.len_reg);
        // The register holds the length minus one. 0xFFFFFFFF wraps to 0 here, so that case
        // expects every byte in the window to keep its pattern.
        const std::uint32_t n = c.len_reg + 1;
        const std::uint32_t p = c.dram & 0xFFFFF8u;
        for (std::uint32_t k = 0; k < 0x40; ++k) {
            // Starts 8 bytes before the destination and covers 56 bytes from it, while the longest
            // case moves 24, so stray writes on both sides are caught.
            const std::uint32_t a = c.mem - 8 + k;
            const bool moved = k >= 8 && k - 8 < n;
            EXPECT_EQ(dmem_byte(a), moved ? tarvo::rdram_read_u8(ram, 0x80000000 + p + (k - 8)) : pattern(a))
                << "case mem " << c.mem << " offset " << k;
        }
    }
    // DMEM to console RAM, wrapping on the DMEM side.
    SetUp();
    // Twelve bytes: four from 0xFFC to 0xFFF, then eight from 0x000. The console address
    // 0x00120005 rounds down to 0x00120000, and the byte at offset 12, just past the transfer,
    // must still read 0.
    dma_write(dmem(), ram, 0xFFC, 0x00120005, 11);
    for (std::uint32_t k = 0; k < 12; ++k) EXPECT_EQ(tarvo::rdram_read_u8(ram, 0x80120000 + k), pattern(0xFFC + k));
    EXPECT_EQ(tarvo::rdram_read_u8(ram, 0x8012000C), 0);
}

}  // namespace
