// Records that objects and scripts keep: keyed lists with their bit operations, attached
// points, the relative measure between two objects, and object body records (reset, state
// clearing, configuration from a definition, binding of the definition).
#include <cmath>

#include "records_fixture.hpp"

namespace {
using namespace records_test;

// The refusing lookups and the bit operation return this instead of 0, which is their success
// value. It has to stay distinct from 0 because the tests tell refusal from success by the return
// value alone.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
inline std::uint32_t fb(float f) { return std::bit_cast<std::uint32_t>(f); }

// Covers a doubly linked list with a 12-byte header (first entry, last entry, count) and 32-byte
// entries: next at +0, previous at +4, owning list at +8, key at +0x0C, value A twice at +0x10 and
// +0x14, value B twice at +0x18 and +0x1C.
class KeyedTest : public RecordsTest {
protected:
    void SetUp() override { stub_dynamic_memory(); }
    std::uint32_t new_list() { return call(func_80058BB0); }
    // Collects the entries in forward order while checking the links against each other: each back
    // link must name the entry just visited and each owner word this list. After the walk the
    // header's last pointer and count must agree with what was seen, so an empty list needs 0 in
    // both.
    std::vector<std::uint32_t> entries(std::uint32_t list) {
        std::vector<std::uint32_t> v;
        std::uint32_t prev = 0;
        // prev takes the current entry before n moves on; the other order would make each back
        // link check compare an entry with itself.
        for (std::uint32_t n = load_u32(ram, list); n != 0; prev = n, n = load_u32(ram, n)) {
            EXPECT_EQ(load_u32(ram, n + 4), prev);
            EXPECT_EQ(load_u32(ram, n + 8), list);
            v.push_back(n);
        }
        EXPECT_EQ(load_u32(ram, list + 4), prev);
        EXPECT_EQ(load_u32(ram, list + 8), v.size());
        return v;
    }
    // The output word is seeded with 0xC0FFEE, so a refused lookup that leaves it alone can be
    // told from one that stores a 0.
    std::uint32_t get(TranslatedFunc f, std::uint32_t list, std::uint32_t key, std::uint32_t& out) {
        constexpr std::uint32_t kOut = 0x80300000u;
        store_u32(ram, kOut, 0xC0FFEEu);
        const std::uint32_t r = call(f, list, key, kOut);
        out = load_u32(ram, kOut);
        return r;
    }
};

TEST_F(KeyedTest, SetAppendsOnceAndOverwritesBothPairs) {
    const std::uint32_t list = new_list();
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{12}));
    EXPECT_EQ(load_u32(ram, list), 0u);
    EXPECT_EQ(load_u32(ram, list + 8), 0u);
    // The arguments after the key are B and then A, the reverse of their order inside the entry. A
    // first append and an overwrite both return 1, so the return value alone can't separate them;
    // the entry count and the allocation sizes below do.
    EXPECT_EQ(call(func_80058CA8, list, 7, 0xB1, 0xA1), 1u) << "the new count";
    EXPECT_EQ(call(func_80058CA8, list, 0, 0xB0, 0xA0), 2u) << "a key of 0 can be stored";
    EXPECT_EQ(call(func_80058CA8, list, 9, 0xB9, 0xA9), 3u);
    EXPECT_EQ(call(func_80058CA8, list, 7, 0xB2, 0xA2), 1u) << "found";
    const auto e = entries(list);
    ASSERT_EQ(e.size(), 3u);
    // One header and three entries: the fourth set found key 7 and allocated nothing.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{12, 32, 32, 32}));
    EXPECT_EQ(load_u32(ram, e[0] + 0x0C), 7u);
    for (std::uint32_t off : {0x10u, 0x14u}) EXPECT_EQ(load_u32(ram, e[0] + off), 0xA2u);
    for (std::uint32_t off : {0x18u, 0x1Cu}) EXPECT_EQ(load_u32(ram, e[0] + off), 0xB2u);
    std::uint32_t out = 0;
    EXPECT_EQ(get(func_80058E8C, list, 9, out), 0u);
    EXPECT_EQ(out, 0xA9u);
    EXPECT_EQ(get(func_80058EC8, list, 9, out), 0u);
    EXPECT_EQ(out, 0xB9u);
    // Refused: no list, key 0, a missing key; nothing is stored.
    for (auto [l, k] : {std::pair{0u, 9u}, std::pair{list, 0u}, std::pair{list, 5u}}) {
        // Key 0 is refused here although an entry with that key is in the list, so such an entry
        // can be stored but not found again through these lookups.
        EXPECT_EQ(get(func_80058E8C, l, k, out), kNone);
        EXPECT_EQ(out, 0xC0FFEEu);
        EXPECT_EQ(get(func_80058EC8, l, k, out), kNone);
        EXPECT_EQ(call(func_80058DEC, l, k, 1, 0), kNone);
    }
    const std::size_t before = sizes.size();
    call(func_80058CA8, 0, 3, 1, 1);
    EXPECT_EQ(sizes.size(), before) << "no list: nothing is done";
}

// Runs each operation code on one entry. Codes 0 and 2 add the bits (0xF0 with 0x0F gives 0xFF), 1
// and 3 leave just the given bits, 4 takes 0x30 out of 0xF0 to leave 0xC0, and 5 leaves 0. Codes
// 6, 7 and 0xFFFFFFFF change nothing yet still return 0, so success doesn't mean the value
// changed.
TEST_F(KeyedTest, BitOperationsChangeOnlyValueA) {
    const std::uint32_t list = new_list();
    call(func_80058CA8, list, 4, 0xB, 0xF0);
    const std::uint32_t e = entries(list)[0];
    const struct {
        std::uint32_t op, bits, before, after;
    } cases[] = {
        {0, 0x0F, 0xF0, 0xFF}, {2, 0x0F, 0xF0, 0xFF}, {1, 0x0F, 0xF0, 0x0F}, {3, 0x0F, 0xF0, 0x0F},
        {4, 0x30, 0xF0, 0xC0}, {5, 0x30, 0xF0, 0x00}, {6, 0x0F, 0xF0, 0xF0}, {7, 0x0F, 0xF0, 0xF0},
        {0xFFFFFFFFu, 0x0F, 0xF0, 0xF0},
    };
    for (const auto& c : cases) {
        // Only the working word at +0x10 is put back for each row, because the previous operation
        // changed it. The copy at +0x14 is not restored, so an operation that touched it would
        // fail the check below.
        store_u32(ram, e + 0x10, c.before);
        EXPECT_EQ(call(func_80058DEC, list, 4, c.bits, c.op), 0u) << c.op;
        EXPECT_EQ(load_u32(ram, e + 0x10), c.after) << c.op;
        EXPECT_EQ(load_u32(ram, e + 0x14), 0xF0u) << "the copy keeps the last set value";
        EXPECT_EQ(load_u32(ram, e + 0x18), 0xBu);
    }
}

TEST_F(KeyedTest, DestroyUnlinksAndFreesEveryEntryThenTheList) {
    const std::uint32_t list = new_list();
    for (std::uint32_t k : {1u, 2u, 3u}) call(func_80058CA8, list, k, 0, 0);
    const auto e = entries(list);
    std::vector<std::uint32_t> links_at_free;
    // The links have to be read at the moment of the free, since afterwards nothing would show
    // whether unlinking came first. The argument is the address of a word holding the block
    // pointer, not the block itself, and the sp comparison checks that this word lies in the
    // stack.
    TARVO_REPLACE(doubles, func_8007E7A0, [&](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t where = reg_u32(c, a0), block = load_u32(r, where);
        EXPECT_GE(where, reg_u32(c, sp)) << "the block is handed over in a stack word";
        freed.push_back(block);
        // The three link words are ORed together, so a single leftover next, previous or owner
        // makes the recorded value nonzero. The header is left out because it is no entry.
        if (block != list) links_at_free.push_back(load_u32(r, block) | load_u32(r, block + 4) | load_u32(r, block + 8));
        store_u32(r, where, 0);
    });
    call(func_80058BE0, list);
    EXPECT_EQ(freed, (std::vector<std::uint32_t>{e[0], e[1], e[2], list}));
    EXPECT_EQ(links_at_free, (std::vector<std::uint32_t>{0, 0, 0}));
    // The header can still be read after its free because the double only records the block and
    // clears the stack word.
    EXPECT_EQ(load_u32(ram, list + 8), 0u);
    EXPECT_EQ(load_u32(ram, list), 0u);

    freed.clear();
    // With no entries, the header is the one block freed. A null list, passed next to both
    // functions, frees nothing.
    const std::uint32_t empty = new_list();
    call(func_80058BE0, empty);
    EXPECT_EQ(freed, (std::vector<std::uint32_t>{empty}));
    freed.clear();
    call(func_80058BE0, 0);
    call(func_80058F6C, 0);
    EXPECT_TRUE(freed.empty());
}

TEST_F(KeyedTest, NewEntryIsUnlinkedWithBothPairs) {
    // The arguments are key, B, A. Next, previous and owner stay 0, since linking the entry into a
    // list is left to the caller.
    const std::uint32_t e = call(func_80058F04, 0x55, 0xBB, 0xAA);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{32}));
    const std::uint32_t expect[] = {0, 0, 0, 0x55, 0xAA, 0xAA, 0xBB, 0xBB};
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(load_u32(ram, e + 4 * i), expect[i]) << i;
}

// Attached points.
class PointTest : public RecordsTest {};

TEST_F(PointTest, NewPointHasNoParent) {
    constexpr std::uint32_t kBlock = 0x80210000u;
    // Runs once with a block and once with a failed allocation. The parent word is seeded with
    // 0x1234: success must clear it, and failure must leave it, as there is no block to write to.
    for (std::uint32_t answer : {kBlock, 0u}) {
        store_u32(ram, kBlock + 0x10, 0x1234u);
        TARVO_REPLACE(doubles, func_800422C4, [answer](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 20u);
            set_ret(c, answer);
        });
        TARVO_REPLACE(doubles, func_80044644);
        const std::size_t mark = doubles.calls().size();
        EXPECT_EQ(call(func_80058FA0), answer);
        // Exactly two calls are expected, the 20-byte allocation and then the check, even when the
        // allocation gave 0.
        EXPECT_EQ(doubles.calls().size() - mark, 2u);
        EXPECT_EQ(doubles.calls().back().name, "func_80044644") << "the check follows every allocation";
        EXPECT_EQ(load_u32(ram, kBlock + 0x10), answer != 0 ? 0u : 0x1234u);
    }
    call(func_80058FE0, kBlock);
}

TEST_F(PointTest, WorldPositionOfWorldAndLocalPoints) {
    constexpr std::uint32_t kPoint = 0x80210000u, kParent = 0x80211000u, kXf = 0x80212000u, kOut = 0x80213000u;
    // A point is three coordinates, a fourth word and a parent pointer at +0x10. With parent 0 the
    // coordinates are already world ones and come out unchanged.
    ram.put_words(kPoint, {fb(1), fb(2), fb(3), fb(9), 0});
    call(func_80058FE8, kPoint, kOut);
    EXPECT_EQ(load_f32(ram, kOut + 8), 3.0f);
    // A local point through its parent's transform (translation only), written over itself.
    store_u32(ram, kPoint + 0x10, kParent);
    store_u32(ram, kParent + 0x24, kXf);
    ram.put_words(kXf, {2, fb(10), fb(20), fb(30)});
    // Input and output are the same record. Each coordinate gains the translation (1 + 10 = 11, 2
    // + 20 = 22, 3 + 30 = 33), and the fourth word must survive, so only three words may be
    // written.
    call(func_80058FE8, kPoint, kPoint);
    EXPECT_EQ(load_f32(ram, kPoint + 0), 11.0f);
    EXPECT_EQ(load_f32(ram, kPoint + 4), 22.0f);
    EXPECT_EQ(load_f32(ram, kPoint + 8), 33.0f);
    EXPECT_EQ(load_f32(ram, kPoint + 12), 9.0f);
}

// The relative measure of object A against object B.
class MeasureTest : public RecordsTest {
protected:
    static constexpr std::uint32_t kA = 0x80220000u, kB = 0x80221000u, kXa = 0x80222000u, kXb = 0x80223000u;
    std::vector<float> measured;  // d as the axis measure saw it
    std::uint32_t mask = 0;
    void SetUp() override {
        store_u32(ram, kA + 0x24, kXa);
        store_u32(ram, kB + 0x24, kXb);
        // A at (5, 6, 7); B at (1, 1, 1), its local x axis along world y, y along -x.
        ram.put_words(kXa, {2, fb(5), fb(6), fb(7)});
        // After the leading word come the position and then the local x, y and z axes in world
        // terms: (0, 1, 0), (-1, 0, 0) and (0, 0, 1).
        ram.put_words(kXb, {3, fb(1), fb(1), fb(1), fb(0), fb(1), fb(0), fb(-1), fb(0), fb(0), fb(0), fb(0), fb(1)});
        // Stands in for the axis measure to capture the vector and mask it receives. The 42 it
        // leaves in f0 shows whether the caller hands that result on untouched.
        TARVO_REPLACE(doubles, func_8004594C, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t d = reg_u32(c, a0);
            measured = {load_f32(r, d), load_f32(r, d + 4), load_f32(r, d + 8)};
            mask = reg_u32(c, a1);
            set_fpr_f32(c, 0, 42.0f);
        });
    }
};

TEST_F(MeasureTest, DifferenceInTheSecondObjectsAxesUnlessAllAxes) {
    // The world difference A - B is (4, 5, 6). Projected on B's axes it becomes x = 5, y = -4, z =
    // 6. Mode 7 skips the projection, and any single axis mode still gets the whole rotated
    // vector, because choosing axes is the measure's job.
    const struct {
        std::uint32_t mode;
        std::vector<float> d;
    } cases[] = {
        {7, {4, 5, 6}},  // world axes
        {1, {5, -4, 6}},
        {4, {5, -4, 6}},
    };
    for (const auto& c : cases) {
        set_reg(&ctx, a2, 0);
        // The extra 0x100 lies outside the low byte and must not reach the measure.
        call(func_80045A34, kA, kB, c.mode | 0x100);
        EXPECT_EQ(measured, c.d) << c.mode;
        EXPECT_EQ(mask, c.mode) << "the mode byte";
        EXPECT_EQ(ret_f32(&ctx), 42.0f) << "the measure's f0 is the answer";
        EXPECT_EQ(doubles.count("func_800457BC"), 0u);
    }
}

TEST_F(MeasureTest, OffsetPointsWithBit80) {
    TARVO_REPLACE(doubles, func_800457BC, [](std::uint8_t* r, cpu_context* c) {
        // Each object gets its own point, 10 or 2 in every component, so the expected difference
        // is 8 and swapping the operands would give -8.
        const float base = reg_u32(c, a0) == kA ? 10.0f : 2.0f;
        store_f32(r, reg_u32(c, a1), base);
        store_f32(r, reg_u32(c, a1) + 4, base);
        store_f32(r, reg_u32(c, a1) + 8, base);
    });
    call(func_80045A34, kA, kB, 0x87);
    const auto points = doubles.calls_of("func_800457BC");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].a[0], kA);
    EXPECT_EQ(points[1].a[0], kB);
    // Both points must be alive for the subtraction, so they need separate buffers; a shared one
    // would make the difference 0.
    EXPECT_NE(points[0].a[1], points[1].a[1]);
    EXPECT_EQ(measured, (std::vector<float>{8, 8, 8}));
}

// Object bodies of the three sizes.
class BodyTest : public RecordsTest {
protected:
    static constexpr std::uint32_t kBody = 0x80230000u, kState = 0x80232000u, kScratch = 0x800E2840u,
                                   kDef = 0x80233000u;
    // Everything is filled with 0xAB so that cleared bytes and untouched bytes can be told apart
    // on both sides of a size limit.
    void SetUp() override {
        fill_block(kBody, 0x400, 0xAB);
        fill_block(kState, 0x200, 0xAB);
        fill_block(kScratch, 700, 0xAB);
    }
    // Checks bytes from `from` up to but not including `to`, so an empty range passes. Exceptions
    // are offsets from kBody and each hides four bytes, even where the caller then checks just
    // one, as at 0x14C.
    bool zero(std::uint32_t from, std::uint32_t to, std::vector<std::uint32_t> except = {}) const {
        for (std::uint32_t a = from; a < to; ++a) {
            bool skip = false;
            for (std::uint32_t e : except) skip |= (a >= kBody + e && a < kBody + e + 4);
            if (!skip && load_u8(ram, a) != 0) return false;
        }
        return true;
    }
};

// Bits in the state word at +0x0C pick the size to clear: 340 bytes, 476 with 0x2, 824 with 0x4
// also set. Bit 0x4000 marks a separate state block, whose pointer at +0x150 survives while its
// 364 bytes are cleared; without it the pointer becomes 0. In the first case 0x8400A-type extras
// fall away, leaving 0x400A, and the reset adds 0x80.
TEST_F(BodyTest, ResetKeepsSizeAndStateBits) {
    const struct {
        std::uint32_t state, size, keep;
        bool has_state;
    } cases[] = {
        {0x4002 | 0x80000 | 0x8 | 0x20, 476, 0x400A, true},
        {0x0001 | 0x40000 | 0x100, 340, 0x40001, false},
        {0x4006, 824, 0x4006, true},
    };
    for (const auto& c : cases) {
        // Refills the memory, because the previous case left it zeroed and a reset that did
        // nothing would otherwise pass.
        SetUp();
        store_u32(ram, kBody + 0x0C, c.state);
        store_u32(ram, kBody + 0x150, kState);
        call(func_80067C30, kBody);
        EXPECT_EQ(load_u32(ram, kBody + 0x0C), c.keep | 0x80) << c.size;
        EXPECT_EQ(load_u32(ram, kBody + 0x150), c.has_state ? kState : 0u) << c.size;
        EXPECT_EQ(load_u8(ram, kBody + 0x14C), 1u);
        const bool mid = (c.keep & 2) != 0;
        if (mid) {
            EXPECT_EQ(load_f32(ram, kBody + 0x164), 1.0f);
        }
        std::vector<std::uint32_t> except = {0x0C, 0x14C, 0x150};
        if (mid) except.push_back(0x164);
        EXPECT_TRUE(zero(kBody, kBody + c.size, except)) << c.size;
        EXPECT_EQ(load_u8(ram, kBody + c.size), 0xABu) << "nothing past the variant";
        // Without a state block the range is empty and the next line checks that its first byte is
        // still 0xAB.
        EXPECT_TRUE(zero(kState, kState + (c.has_state ? 364 : 0))) << c.size;
        EXPECT_EQ(load_u8(ram, kState + (c.has_state ? 364 : 0)), 0xABu);
        EXPECT_TRUE(zero(kScratch, kScratch + 652));
        EXPECT_EQ(load_u8(ram, kScratch + 652), 0xABu);
    }
    // The reset is replaced only now, after its real behaviour was tested, to show that
    // func_80067D48 passes the body on to it.
    TARVO_REPLACE(doubles, func_80067C30);
    call(func_80067D48, kBody);
    ASSERT_EQ(doubles.calls_of("func_80067C30").size(), 1u);
    EXPECT_EQ(doubles.calls_of("func_80067C30")[0].a[0], kBody);
    EXPECT_EQ(call(func_80068930, kState), kState);
}

TEST_F(BodyTest, ConfigurationTakesTheDefinitionsBits) {
    // Each row pairs one definition bit with the body word and bit it controls. Positions shift
    // between the two: 0x80 lands as 0x100 in the word at +0x0C, while 0x200 lands as 0x80 in the
    // word at +0x08.
    const struct {
        std::uint32_t def_bit, field, body_bit;
    } map[] = {
        {0x1, 0x08, 0x1},       {0x2, 0x08, 0x2},       {0x4, 0x08, 0x4},       {0x8, 0x08, 0x8},
        {0x10, 0x08, 0x10},     {0x20, 0x08, 0x20},     {0x40, 0x08, 0x40},     {0x80, 0x0C, 0x100},
        {0x100, 0x0C, 0x200},   {0x20000, 0x0C, 0x100000}, {0x200, 0x08, 0x80}, {0x400, 0x08, 0x100},
        {0x800, 0x08, 0x200},   {0x1000, 0x08, 0x400},  {0x2000, 0x08, 0x800},  {0x4000, 0x08, 0x1000},
        {0x8000, 0x08, 0x2000},
    };
    // The unions of all body bits in the table, per word. A new row needs its bit added here, or
    // that bit would not start set when the definition clears it.
    const std::uint32_t mode_mask = 0x3FFF, state_mask = 0x100300;
    for (const auto& m : map) {
        // Every copied bit starts opposite to its source: set where the definition clears it.
        store_u32(ram, kBody + 0x08, 0xFFFFC000u | (mode_mask & ~(m.field == 0x08 ? m.body_bit : 0u)));
        // For the row 0x80 the state starts as 0x2300200 and ends as 0x110: 0x100 is copied in,
        // the other mapped bits go, 0x2200000 is dropped and 0x10 is set. The mode word's bits
        // above 0x3FFF are kept.
        store_u32(ram, kBody + 0x0C, 0x2200000u | (state_mask & ~(m.field == 0x0C ? m.body_bit : 0u)));
        ram.put_words(kDef, {1, m.def_bit, fb(9.8f), 0, 0, fb(0.0f)});
        call(func_80067D64, kBody, kDef);
        const std::uint32_t mode = load_u32(ram, kBody + 0x08), state = load_u32(ram, kBody + 0x0C);
        EXPECT_EQ(mode, 0xFFFFC000u | (m.field == 0x08 ? m.body_bit : 0u)) << std::hex << m.def_bit;
        EXPECT_EQ(state, 0x10u | (m.field == 0x0C ? m.body_bit : 0u)) << std::hex << m.def_bit;
        EXPECT_EQ(load_f32(ram, kBody + 0x10), 9.8f);
        EXPECT_EQ(load_f32(ram, kBody + 0x18), 1.0f) << "a zero tangent gives a cosine of 1";
    }
}

TEST_F(BodyTest, ConfigurationOfTheLargerVariants) {
    ram.put_words(kDef, {1, 0, fb(1), fb(2), fb(3), fb(1.0f), fb(4), fb(5), fb(6), fb(7), fb(8), fb(9), 0xA, 0xB, 0xC});
    // This vector is already in the body before configuration; its third component is expected
    // again at +0x1B0, so that value comes from the body and not from the definition.
    ram.put_words(kBody + 0xD4, {fb(-1), fb(-2), fb(-3)});
    store_u32(ram, kBody + 0x0C, 0x2);
    call(func_80067D64, kBody, kDef);
    EXPECT_EQ(load_f32(ram, kBody + 0x14), 1.0f);
    // The cosine is derived from the tangent as 1 / sqrt(1 + t * t), which for t = 1 is sqrt(0.5).
    EXPECT_EQ(load_f32(ram, kBody + 0x18), std::sqrt(0.5f));
    EXPECT_EQ(load_f32(ram, kBody + 0x1C), 2.0f);
    EXPECT_EQ(load_f32(ram, kBody + 0x20), 3.0f);
    EXPECT_EQ(load_f32(ram, kBody + 0x15C), 6.0f);
    EXPECT_EQ(load_u32(ram, kBody + 0x178), 0xAu);
    EXPECT_EQ(load_u32(ram, kBody + 0x17C), 0xBu);
    EXPECT_EQ(load_u32(ram, kBody + 0x180), 0xCu);
    EXPECT_EQ(load_f32(ram, kBody + 0x1B0), -3.0f);
    EXPECT_EQ(load_u32(ram, kBody + 0x1DC), 0xABABABABu) << "not the 824-byte field";

    // With 0x4 alone, the fields from +0x1DC are written and +0x1C keeps its fill, so the two bits
    // enable their fields independently.
    SetUp();
    store_u32(ram, kBody + 0x0C, 0x4);
    call(func_80067D64, kBody, kDef);
    EXPECT_EQ(load_f32(ram, kBody + 0x1DC), 7.0f);
    EXPECT_EQ(load_f32(ram, kBody + 0x1E4), 9.0f);
    EXPECT_EQ(load_u32(ram, kBody + 0x1C), 0xABABABABu);
}

TEST_F(BodyTest, BindingConfiguresOnlyKindOne) {
    TARVO_REPLACE(doubles, func_80067D64);
    // Both kinds store the definition pointer at +4 and return 1, so the return value doesn't tell
    // whether the body was configured.
    for (std::uint32_t kind : {1u, 2u}) {
        store_u32(ram, kDef, kind);
        EXPECT_EQ(call(func_80068114, kBody, kDef), 1u);
        EXPECT_EQ(load_u32(ram, kBody + 4), kDef);
    }
    const auto configured = doubles.calls_of("func_80067D64");
    ASSERT_EQ(configured.size(), 1u);
    EXPECT_EQ(configured[0].a[0], kBody);
    EXPECT_EQ(configured[0].a[1], kDef);
}


// One selected axis gives the signed component, so -2 stays negative; several give the length over
// those axes, as in mask 6: sqrt(9 + 16) = 5. A mask that selects none of the three gives 0.
TEST_F(RecordsTest, AxisMeasureOfAVector) {
    constexpr std::uint32_t kV = 0x80240000u;
    ram.put_words(kV, {fb(-2.0f), fb(3.0f), fb(4.0f)});
    const struct {
        std::uint32_t mask;
        float want;
    } cases[] = {
        {1, -2.0f}, {2, 3.0f}, {4, 4.0f}, {0x104, 4.0f},  // low byte only
        {3, std::sqrt(13.0f)}, {5, std::sqrt(20.0f)}, {6, 5.0f}, {7, std::sqrt(29.0f)}, {0, 0.0f}, {8, 0.0f},
    };
    for (const auto& c : cases) {
        // A stale 99 in f0 shows that the zero answers are really written.
        set_fpr_f32(&ctx, 0, 99.0f);
        call(func_8004594C, kV, c.mask);
        EXPECT_EQ(ret_f32(&ctx), c.want) << c.mask;
    }
}

TEST_F(RecordsTest, ReferencePointAndDistanceToAPoint) {
    constexpr std::uint32_t kObj = 0x80240000u, kPlace = 0x80241000u, kRef = 0x80242000u, kOut = 0x80243000u,
                            kPoint = 0x80244000u;
    // Placement at (1, 2, 3) whose x axis is world y and y axis is world -x.
    ram.put_words(kPlace, {3, fb(1), fb(2), fb(3), fb(0), fb(1), fb(0), fb(-1), fb(0), fb(0), fb(0), fb(0), fb(1)});
    store_u32(ram, kObj + 0x24, kPlace);
    call(func_800457BC, kObj, kOut);
    EXPECT_EQ(load_f32(ram, kOut), 1.0f) << "no reference point: the placement's position";
    EXPECT_EQ(load_f32(ram, kOut + 8), 3.0f);
    ram.put_words(kRef, {fb(2), fb(5), fb(7)});
    store_u32(ram, kObj + 0x34, kRef);
    call(func_800457BC, kObj, kOut);
    // The reference point (2, 5, 7) is turned by the axes and then moved: x = 1 - 5 = -4, y = 2 +
    // 2 = 4, z = 3 + 7 = 10.
    EXPECT_EQ(load_f32(ram, kOut), -4.0f);
    EXPECT_EQ(load_f32(ram, kOut + 4), 4.0f);
    EXPECT_EQ(load_f32(ram, kOut + 8), 10.0f);
    EXPECT_EQ(ret_f32(&ctx), 10.0f) << "f0 = the last component";
    // The distance from A's position to a world point (a point record without a parent).
    ram.put_words(kPoint, {fb(4), fb(6), fb(3), 0, 0});
    // The offsets are 3, 4 and 0, hence 5. The reference point is still attached, so this result
    // also shows that the distance starts from the placement's position.
    call(func_800458B0, kObj, kPoint);
    EXPECT_EQ(ret_f32(&ctx), 5.0f);
}

TEST_F(BodyTest, CopyTakesTheSourcesSizeAndKeepsTheDestinationsState) {
    constexpr std::uint32_t kSrc = 0x80234000u, kSrcState = 0x80236000u;
    const struct {
        std::uint32_t src_state, dst_state;
        std::uint32_t size;
        std::uint32_t want_aux;
        bool state_copied;
    } cases[] = {
        {0x4006, 0x0000, 824, kSrcState, false},  // no own state: the source's is shared
        {0x4002, 0x4002, 476, kState, true},
        {0x0001, 0x4004, 340, kState, false},     // the source has none: the own one stays as it was
    };
    for (const auto& c : cases) {
        SetUp();
        fill_block(kSrc, 0x400, 0x11);
        fill_block(kSrcState, 0x200, 0x22);
        store_u32(ram, kSrc + 0x0C, c.src_state);
        store_u32(ram, kSrc + 0x150, kSrcState);
        store_u32(ram, kBody + 0x0C, c.dst_state);
        store_u32(ram, kBody + 0x150, kState);
        call(func_80068158, kBody, kSrc);
        // The state word is taken over whole, but the choice of pointer at +0x150 depends on the
        // destination's former 0x4000 bit, so that bit has to be known before the copy replaces
        // it. In the last case the pointer stays although the new word no longer has the bit.
        EXPECT_EQ(load_u32(ram, kBody + 0x0C), c.src_state) << c.size;
        EXPECT_EQ(load_u32(ram, kBody + 0x150), c.want_aux) << c.size;
        // Eight bytes before the end avoids the pointer at +0x150, which fills the last four bytes
        // of the 340-byte variant and follows its own rule.
        EXPECT_EQ(load_u8(ram, kBody + c.size - 8), 0x11u) << c.size;
        EXPECT_EQ(load_u8(ram, kBody + c.size), 0xABu) << "nothing past the source's variant";
        EXPECT_EQ(load_u8(ram, kState), c.state_copied ? 0x22u : 0xABu) << c.size;
        EXPECT_EQ(load_u8(ram, kState + 363), c.state_copied ? 0x22u : 0xABu) << c.size;
        EXPECT_EQ(load_u8(ram, kState + 364), 0xABu) << c.size;
    }
}
}  // namespace
