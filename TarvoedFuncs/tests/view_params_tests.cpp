// View parameter records and the active-node list.
#include <array>
#include <bit>

#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// Gives the code a predictable heap: blocks are handed out in order and frees are logged.
// Addresses in the tests can thus be worked out by hand, with the record first and sets 0 to 3
// after it.
class ViewParamsTest : public ModesTest {
protected:
    std::uint32_t next_block = 0x80200000u;
    std::vector<std::uint32_t> freed;
    const std::uint32_t body = 0x80100000u;
    void SetUp() override {
        stub_reports();
        TARVO_REPLACE(doubles, func_8002E598, [this](std::uint8_t* r, cpu_context* c) {
            // Blocks come back zeroed, so a field that creation does not fill reads as 0. They are
            // spaced 0x200 apart whatever the size asked for, which is enough for the 384 and 124
            // bytes named at the accessors below.
            for (std::uint32_t i = 0; i < reg_u32(c, a0); i += 4) store_u32(r, next_block + i, 0);
            set_ret(c, next_block);
            next_block += 0x200;
        });
        // Keeps the order of the frees as well as the addresses.
        TARVO_REPLACE(doubles, func_8002E6C4, [this](std::uint8_t*, cpu_context* c) { freed.push_back(reg_u32(c, a0)); });
        TARVO_REPLACE(doubles, func_8002E590);
        // Stands in for a byte fill: destination in a0, value in a1, length in a2. The value is
        // cut to its low byte.
        TARVO_REPLACE(doubles, func_800162C0, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) store_u8(r, reg_u32(c, a0) + i, static_cast<std::uint8_t>(reg_u32(c, a1)));
        });
        store_u32(ram, 0x800C5B68u, 0x11111111u);
        store_u32(ram, 0x800C5B6Cu, 0x22222222u);
    }
    // Read from the body on each call, so it turns 0 once the record is destroyed. A test that
    // needs the old address must save it first.
    std::uint32_t record() const { return load_u32(ram, body + 0x10); }
    // The record's first four words are the set pointers, so k must be 0 to 3 and the record must
    // exist.
    std::uint32_t set(std::uint32_t k) const { return load_u32(ram, record() + 4 * k); }
};

TEST_F(ViewParamsTest, CreationFillsTheBaseSet) {
    call(func_8002F87C, body);
    ASSERT_EQ(record(), 0x80200000u);
    EXPECT_EQ(set(0), 0x80200200u);
    EXPECT_EQ(set(3), 0x80200800u);
    EXPECT_EQ(load_f32(ram, set(0) + 0x18), 6.0f);
    // Compared as bits: this is the float nearest 3.14, not pi.
    EXPECT_EQ(load_u32(ram, set(0) + 0x44), 0x4048F5C3u);
    EXPECT_EQ(load_f32(ram, set(0) + 0x5C), 1.5f);
    // These two words come from the globals that SetUp fills with recognisable values.
    EXPECT_EQ(load_u32(ram, set(0) + 0x60), 0x11111111u);
    EXPECT_EQ(load_u32(ram, set(0) + 0x64), 0x22222222u);
    EXPECT_EQ(call(func_800302C8, set(0)), 0xFFFFFFFFu);
    // Creation leaves set 1 at the allocator's zeros; the defaults go to set 0 alone among the two
    // checked here.
    EXPECT_EQ(load_f32(ram, set(1) + 0x18), 0.0f);
    // A second creation on a body that already owns a record is reported as 13.
    call(func_8002F87C, body);
    EXPECT_EQ(reports(), std::vector<std::uint32_t>{13});
    // Destruction: sets 0 to 3, then the record.
    const std::uint32_t r = record();
    call(func_8002FB64, body);
    // The sets go before the record because their pointers are stored in it.
    EXPECT_EQ(freed, (std::vector<std::uint32_t>{r + 0x200, r + 0x400, r + 0x600, r + 0x800, r}));
    EXPECT_EQ(record(), 0u);
    const auto lines = calls_of("func_8002E590");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].a[3], 384u);
    EXPECT_EQ(lines[3].a[3], 399u);
    EXPECT_EQ(lines[4].a[3], 401u);
    EXPECT_EQ(lines[4].a[2], 0x800C5B70u);
    // The two refusals have different reports: 15 for a body whose record is gone, 14 for a null
    // body.
    call(func_8002FB64, body);
    call(func_8002FB64, 0);
    EXPECT_EQ(reports(), (std::vector<std::uint32_t>{13, 15, 14}));
}

// Traces one word, +0x18, through the copies. Set 3 takes 0x40000000 from set 1 and keeps it, set
// 2 saves 0x41000000 and keeps it over 0x42000000, and set 1 then gets the saved value back.
TEST_F(ViewParamsTest, SetCopiesAndTheirFlags) {
    call(func_8002F87C, body);
    const std::uint32_t v = record();
    call(func_80030200, set(1), 0x40000000u);
    call(func_8003034C, v);
    EXPECT_EQ(load_u32(ram, set(3) + 0x18), 0x40000000u);
    call(func_80030200, set(1), 0x41000000u);
    call(func_8003034C, v);  // bit 0 still set: set 3 unchanged
    EXPECT_EQ(load_u32(ram, set(3) + 0x18), 0x40000000u);
    call(func_800303B8, v);
    call(func_80030200, set(1), 0x42000000u);
    call(func_800303B8, v);  // keeps the first saved copy
    EXPECT_EQ(load_u32(ram, set(2) + 0x18), 0x41000000u);
    call(func_80030430, v);
    EXPECT_EQ(load_u32(ram, set(1) + 0x18), 0x41000000u);
    // Restoring also clears the bit that guards the saved copy, so a later save can take effect.
    EXPECT_EQ(load_u8(ram, v + 0x75) & 2u, 0u);
    call(func_80030494, v);
    EXPECT_EQ(load_u32(ram, set(3) + 0x78 - 4), load_u32(ram, set(2) + 0x78 - 4));
    // Set 1 is overwritten from the base set, which is why the default 6.0 shows up here.
    call(func_800302E8, v);
    EXPECT_EQ(load_f32(ram, set(1) + 0x18), 6.0f);
    EXPECT_EQ(load_u8(ram, v + 0x74), 3u);
}

TEST_F(ViewParamsTest, SwitchOnAppendsTheNodeAndResets) {
    call(func_8002F87C, body);
    const std::uint32_t v = record();
    store_u32(ram, body + 4, 0x80110000u);
    // The lookup answers for one key alone, so the node found in the list proves that the word at
    // body + 4 was passed.
    TARVO_REPLACE(doubles, func_80035F00, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == 0x80110000u ? 0x80120000u : 0); });
    store_u32(ram, 0x800E1DF0u, 0x80130000u);
    store_u32(ram, 0x80130004u, 0x80140000u);
    // Marks nine words, three vectors in a row, so that a rebuild of the direction block can be
    // told from leaving it alone.
    for (std::uint32_t off = 0x158; off < 0x17C; off += 4) store_u32(ram, v + off, 0x77);
    store_u8(ram, v + 0x74, 1);
    store_u32(ram, v + 0x20, 5);
    call(func_8002FF80, body, 1);
    EXPECT_EQ(load_u32(ram, set(0) + 0x68), 0x80140000u);
    EXPECT_EQ(load_u8(ram, v + 0x17C), 1u);
    EXPECT_EQ(load_u32(ram, v + 0x20), 0u);
    // The flag byte goes from 1 to 2: the reset drops bit 0 and sets bit 1.
    EXPECT_EQ(load_u8(ram, v + 0x74), 2u);
    EXPECT_EQ(load_u32(ram, v + 0x158), 0x77u);  // set 3's +0x68 is 0: vectors kept
    // The list header holds the first cell, the last cell and the count. A cell holds its node,
    // the next cell at +4, the previous one at +8 and the address of its list at +0xC.
    const std::uint32_t head = load_u32(ram, 0x800E1DD8u);
    EXPECT_EQ(load_u32(ram, head), 0x80120000u);
    EXPECT_EQ(load_u32(ram, 0x800E1DDCu), head);
    EXPECT_EQ(load_u32(ram, 0x800E1DE0u), 1u);
    EXPECT_EQ(load_u32(ram, head + 0xC), 0x800E1DD8u);
    // A second append links after the first.
    EXPECT_EQ(call(func_800304E8, 0x80150000u), 2u);
    const std::uint32_t second = load_u32(ram, 0x800E1DDCu);
    EXPECT_EQ(load_u32(ram, head + 4), second);
    EXPECT_EQ(load_u32(ram, second + 8), head);
    // With set 3 switched on the reset rebuilds the direction block.
    store_u32(ram, set(3) + 0x68, 1);
    call(func_8002FF80, body, 2);
    // The vectors start at +0x158, +0x164 and +0x170, so these three -1.0 values are the y of the
    // first, the x of the second and the z of the third.
    EXPECT_EQ(load_f32(ram, v + 0x15C), -1.0f);
    EXPECT_EQ(load_f32(ram, v + 0x164), -1.0f);
    EXPECT_EQ(load_f32(ram, v + 0x178), -1.0f);
    EXPECT_EQ(load_u32(ram, v + 0x78), 0u);
    EXPECT_EQ(load_u32(ram, 0x800E1DE0u), 2u);  // only state 1 appends
    // No owning node.
    TARVO_REPLACE(doubles, func_80035F00, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    // Without an owning node there is nothing to append, and the switch reports 16.
    call(func_8002FF80, body, 1);
    EXPECT_EQ(reports(), std::vector<std::uint32_t>{16});
}

TEST_F(ViewParamsTest, SearchPrefersADescendant) {
    // Builds the whole pointer chain the search follows: node to body at +4, body to record at
    // +0x10, record to set 0 at its first word. The wish is the byte at +0x79, and +0x74 starts as
    // nonzero.
    auto view_node = [&](std::uint32_t n, bool wants) {
        store_u32(ram, n, 2);
        store_u32(ram, n + 4, n + 0x40);
        store_u32(ram, n + 0x50, n + 0x80);
        store_u32(ram, n + 0x80, n + 0x100);
        store_u8(ram, n + 0x100 + 0x79, wants ? 1 : 0);
        store_u32(ram, n + 0x100 + 0x74, 1);
    };
    const std::uint32_t root = 0x80300000u, a = 0x80301000u, b = 0x80302000u, c = 0x80303000u;
    view_node(root, true);
    view_node(a, false);
    view_node(b, true);
    view_node(c, true);
    // The tree is root with children a and b, and c below b. Children hang from +8 and siblings
    // from +0x14. As a has no child and no wish, the search must pass on to its sibling to reach
    // c.
    store_u32(ram, root + 8, a);
    store_u32(ram, a + 0x14, b);
    store_u32(ram, a + 8, 0);
    store_u32(ram, b + 8, c);
    EXPECT_EQ(call(func_800305F4, root), c);
    // Wishes are withdrawn from the bottom up, and the answer climbs with them: c, then b, then
    // root.
    store_u8(ram, c + 0x100 + 0x79, 0);
    EXPECT_EQ(call(func_800305F4, root), b);
    store_u8(ram, b + 0x100 + 0x79, 0);
    EXPECT_EQ(call(func_800305F4, root), root);
    // The wish alone is not enough: with +0x74 at 0 even the root is passed over and the result is
    // 0.
    store_u32(ram, root + 0x100 + 0x74, 0);
    EXPECT_EQ(call(func_800305F4, root), 0u);
}

TEST_F(ModesTest, VectorSettersWriteAllThreeWords) {
    const std::uint32_t s = 0x80100000u, v = 0x80120000u;
    ram.put_words(v, {0x3F800000u, 0xBF800000u, 0x7F800001u});  // 1.0, -1.0 and a NaN's bits, copied as words
    // Pairs a setter with the offset at which its vector should land.
    struct Case {
        TranslatedFunc f;
        std::uint32_t at;
    };
    for (const Case& c : {Case{func_800301C8, 0x00}, Case{func_800301E4, 0x0C}}) {
        // The filler shows writes outside the vector. For offset 0x0C the words at 0x0C, 0x10 and
        // 0x14 must change, while those before and after must still read 0x55555555.
        for (std::uint32_t i = 0; i < 0x20; i += 4) store_u32(ram, s + i, 0x55555555u);
        call(c.f, s, v);
        for (std::uint32_t i = 0; i < 0x20; i += 4) {
            const bool written = i >= c.at && i < c.at + 12;
            EXPECT_EQ(load_u32(ram, s + i), written ? load_u32(ram, v + i - c.at) : 0x55555555u) << c.at << " +" << i;
        }
    }
}

TEST_F(ModesTest, ViewSetAccessors) {
    const std::uint32_t s = 0x80100000u, v = 0x80110000u;
    ram.put_words(0x80120000u, {1, 2, 3});
    call(func_800301C8, s, 0x80120000u);
    call(func_800301E4, s, 0x80120000u);
    EXPECT_EQ(load_u32(ram, s + 0x14), 3u);
    call(func_80030288, s, 0x3FC00000u);
    EXPECT_EQ(load_f32(ram, s + 0x5C), 1.5f);
    call(func_800302C0, s, 2);
    EXPECT_EQ(call(func_800302B8, s), 2u);
    // The field is a halfword, so 0x12345 is cut to 0x2345; the byte field below likewise cuts
    // 0x1FE to 0xFE.
    call(func_800302A8, s, 0x12345);
    EXPECT_EQ(load_u16(ram, s + 0x70), 0x2345u);
    call(func_800302E0, s, 0x1FE);
    EXPECT_EQ(call(func_800302D8, s), 0xFEu);
    store_u32(ram, s + 0x68, 9);
    EXPECT_EQ(call(func_800302A0, s), 9u);
    // This one returns the address of the second vector, not its contents.
    EXPECT_EQ(call(func_800306D0, v), v + 0x164);
    call(func_800306FC, v, 0x80120000u);
    const std::uint32_t o1 = 0x80130000u, o2 = 0x80130010u, o3 = 0x80130020u;
    // The vector stored by the call above comes back through the third pointer.
    call(func_80030718, v, o1, o2, o3);
    EXPECT_EQ(load_u32(ram, o3 + 8), 3u);
    EXPECT_EQ(call(func_8002F86C), 384u);
    EXPECT_EQ(call(func_8002F874), 124u);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Eight-sample vector history.
namespace {
using namespace modes_test;

// The record holds two histories of eight vectors, at +0x78 and +0xD8, and eight weights at
// +0x138. SetUp builds the chain of pointers that leads to the start position, (1.25, -7, 300000).
class HistoryTest : public ModesTest {
protected:
    const std::uint32_t r = 0x80100000u, out = 0x80180000u;
    void SetUp() override {
        store_u32(ram, r + 0xC, 0x80110000u);
        store_u32(ram, 0x80110068u, 0x80120000u);
        store_u32(ram, 0x80120024u, 0x80130000u);
        store_f32(ram, 0x80130004u, 1.25f);
        store_f32(ram, 0x80130008u, -7.0f);
        store_f32(ram, 0x8013000Cu, 3.0e5f);
    }
    // Passes the limit as bits and reads the result back from out; f chooses which of the two
    // histories is averaged.
    std::array<float, 3> average(TranslatedFunc f, float limit) {
        call(f, r, std::bit_cast<std::uint32_t>(limit), out);
        return {load_f32(ram, out), load_f32(ram, out + 4), load_f32(ram, out + 8)};
    }
};

// With no weight set, the first average fills the record: the second history gets the start
// position, the first gets zeros and each weight checked becomes 0.03. The limit of 100 is far
// above 8 * 0.03 = 0.24, so it does not cut the sum short.
TEST_F(HistoryTest, ANewRecordAveragesToTheStartPosition) {
    store_u32(ram, r + 0x138 + 8, 0x80000000u);  // -0.0 counts as 0
    // Eight equal weights summed and applied through the reciprocal: V up to rounding.
    const auto b = average(func_80030B04, 100.0f);
    EXPECT_FLOAT_EQ(b[0], 1.25f);
    EXPECT_FLOAT_EQ(b[1], -7.0f);
    EXPECT_FLOAT_EQ(b[2], 3.0e5f);
    EXPECT_EQ(load_u32(ram, r + 0x138 + 28), 0x3CF5C28Fu);
    EXPECT_EQ(average(func_8003099C, 100.0f), (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(call(func_800307E8, r), 1u);
}

TEST_F(HistoryTest, LimitZeroElementsAndPushes) {
    // Fills the weights first; otherwise the averaging call would see an unused record and
    // overwrite the samples stored below.
    call(func_800307E8, r);
    // History A: element 0 = (2, 0, 0), element 1 = (0, 0, 0) with a large weight, element 2 = (4, 0, 0).
    store_f32(ram, r + 0x78, 2.0f);
    store_f32(ram, r + 0x78 + 24, 4.0f);
    // If the zero vector were counted, its weight of 50 would pass the limit at once. It is
    // skipped, so the result is (2 * 0.03 + 4 * 0.03) / 0.06, or about 3.
    store_f32(ram, r + 0x138 + 4, 50.0f);
    const auto a = average(func_8003099C, 0.05f);  // 0.03, then 0.06 >= 0.05
    const float sum = 0.03f + 0.03f;
    const float inv = 1.0f / sum;
    // The expression repeats the order of the float operations, reciprocal included, because the
    // comparison is exact.
    EXPECT_EQ(a[0], (2.0f * 0.03f + 4.0f * 0.03f) * inv);
    // Pushing moves element 0 out and puts the sample at element 7.
    ram.put_words(0x80190000u, {std::bit_cast<std::uint32_t>(9.0f), 0, 0});
    call(func_80030894, r, 0x80190000u);
    // A vector is 12 bytes, so the old element 1, which was zero, is now at +0 and the 4.0 of
    // element 2 at +12. Element 7 is at 7 * 12 = 84.
    EXPECT_EQ(load_f32(ram, r + 0x78), 0.0f);
    EXPECT_EQ(load_f32(ram, r + 0x78 + 12), 4.0f);
    EXPECT_EQ(load_f32(ram, r + 0x78 + 84), 9.0f);
    call(func_800308F8, r, 0x80190000u);
    EXPECT_EQ(load_f32(ram, r + 0xD8 + 84), 9.0f);
    EXPECT_EQ(load_f32(ram, r + 0xD8 + 72), 1.25f);
    call(func_8003095C, r, std::bit_cast<std::uint32_t>(0.5f));
    // The weights move in the same way: the 50 from element 1 is now first and 0.5 is last.
    EXPECT_EQ(load_f32(ram, r + 0x138), 50.0f);
    EXPECT_EQ(load_f32(ram, r + 0x138 + 28), 0.5f);
}

}  // namespace
