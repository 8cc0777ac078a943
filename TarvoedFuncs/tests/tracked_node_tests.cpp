// Tracked-node list and its value sources: entering, emptying and re-entering bodies, lookups,
// positions, rates (clamped, with the unsigned tick count) and axis projections in 16.16.
#include <bit>

#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// Three words: the first entry at +0, the last entry at +4 and the entry count at +8. An empty
// list has 0 in all three.
constexpr std::uint32_t kList = 0x800E6134u;

// Builds in game memory the pointer chains that the sources follow from a body: body +4 to props,
// props +8 to node, node +0x24 to transform for positions and axes; body +0x24 to holder to
// frame_obj for the projection axes; body +8 to ref to object, then object +0x150 to ext, for the
// rates. A test breaks one link, or fills one record, and looks at what the source returns.
class TrackedNodeTest : public ModesTest {
protected:
    const std::uint32_t body = 0x80100000u, props = 0x80100100u, node = 0x80100200u, transform = 0x80100300u,
                        holder = 0x80100400u, frame_obj = 0x80100500u, ref = 0x80100600u, object = 0x80100700u,
                        ext = 0x80100900u;
    std::uint32_t heap = 0x80500000u, next_key = 100;

    void SetUp() override {
        stub_reports();
        store_u32(ram, body + 4, props);
        store_u32(ram, props + 8, node);
        store_u32(ram, node + 4, body);
        store_u32(ram, node + 0x24, transform);
        store_u32(ram, body + 0x24, holder);
        store_u32(ram, holder, frame_obj);
        store_u32(ram, body + 0x08, ref);
        store_u32(ram, ref, object);
        store_u32(ram, object + 0x150, ext);
        // Hands out blocks 32 bytes apart and never takes one back. Entries ask for 20 bytes, so
        // neighbours cannot overlap and a released entry stays readable for later checks.
        TARVO_REPLACE(doubles, func_8002E598, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, heap);
            heap += 32;
        });
        // Keys count up from 100 and do not repeat, even after one is given back, so the tests can
        // name the key that each entry received.
        TARVO_REPLACE(doubles, func_800A5BCC, [this](std::uint8_t*, cpu_context* c) { set_ret(c, next_key++); });
        TARVO_REPLACE(doubles, func_800A5D28);
        // Copies the three position words from +4 of the transform in a0 to the address in a1.
        TARVO_REPLACE(doubles, func_8007D0EC, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < 12; i += 4) store_u32(r, reg_u32(c, a1) + i, load_u32(r, reg_u32(c, a0) + 4 + i));
        });
        // Axes: a transform or frame keeps its three vectors at +0x30, +0x3C and +0x48.
        TARVO_REPLACE(doubles, func_8007C9B4, [](std::uint8_t* r, cpu_context* c) {
            // Relies on a1, a2 and a3 being consecutive register numbers: vector v goes to the
            // address held in register a1 + v.
            for (int v = 0; v < 3; ++v)
                for (std::uint32_t i = 0; i < 12; i += 4)
                    store_u32(r, reg_u32(c, a1 + v) + i, load_u32(r, reg_u32(c, a0) + 0x30 + 12 * v + i));
        });
    }
    // May be called more than once: the same body is then entered again as a separate entry with a
    // key of its own.
    std::uint32_t enter() { return call(func_80034988, body); }
};

// An entry holds the next entry at +0, the previous one at +4, its owning list at +8 and its key
// at +0x0C. New entries go to the tail, so the head is the oldest.
TEST_F(TrackedNodeTest, EnteringAppendsWithANewKeyAndMarksTheHolder) {
    const std::uint32_t body2 = 0x80110000u, holder2 = 0x80110100u;
    store_u32(ram, body2 + 0x24, holder2);
    enter();
    call(func_80034988, body2);
    const std::uint32_t first = load_u32(ram, kList), last = load_u32(ram, kList + 4);
    EXPECT_EQ(load_u32(ram, kList + 8), 2u);
    EXPECT_EQ(load_u32(ram, first), last);
    EXPECT_EQ(load_u32(ram, last + 4), first);
    EXPECT_EQ(load_u32(ram, first + 8), kList);
    EXPECT_EQ(load_u32(ram, first + 0x0C), 100u);
    EXPECT_EQ(load_u32(ram, last + 0x0C), 101u);
    EXPECT_EQ(load_u8(ram, holder + 4), 1);
    EXPECT_EQ(load_u8(ram, holder2 + 4), 1);
    EXPECT_EQ(calls_of("func_8002E598").at(0).a[0], 20u);
    EXPECT_EQ(call(func_80034C6C), body) << "the oldest entry";
    EXPECT_EQ(call(func_80034180, 101), body2);
    EXPECT_EQ(call(func_80034180, 100), body);
    // Key 7 was never handed out, and a failed lookup answers 0 rather than a body.
    EXPECT_EQ(call(func_80034180, 7), 0u);
    EXPECT_EQ(call(func_80034178, holder), 1u);
}

TEST_F(TrackedNodeTest, EmptyingGivesTheKeysBackAndEventOneEntersAgain) {
    enter();
    enter();
    // Remember the entry now, because emptying clears the list head and leaves no other way to
    // reach it for the check of its zeroed links.
    const std::uint32_t first = load_u32(ram, kList);
    call(func_80034AB0);
    EXPECT_EQ(load_u32(ram, kList), 0u);
    EXPECT_EQ(load_u32(ram, kList + 4), 0u);
    EXPECT_EQ(load_u32(ram, kList + 8), 0u);
    for (std::uint32_t off : {0u, 4u, 8u}) EXPECT_EQ(load_u32(ram, first + off), 0u);
    const auto given = calls_of("func_800A5D28");
    ASSERT_EQ(given.size(), 2u);
    // Keys are given back from the oldest entry to the newest.
    EXPECT_EQ(given[0].a[0], 100u);
    EXPECT_EQ(given[1].a[0], 101u);
    EXPECT_EQ(call(func_80034C6C), 0u);
    call(func_80033FB8, body, 2);
    EXPECT_EQ(load_u32(ram, kList + 8), 0u) << "other events do nothing";
    // Event 1 enters the body because the holder's mark at +4 is still 1 from the first entry:
    // emptying the list does not clear it. Once the mark is stored as 0, the same event adds
    // nothing.
    call(func_80033FB8, body, 1);
    EXPECT_EQ(load_u32(ram, kList + 8), 1u);
    EXPECT_EQ(load_u32(ram, load_u32(ram, kList) + 0x0C), 102u) << "a new key";
    store_u8(ram, holder + 4, 0);
    call(func_80033FB8, body, 1);
    EXPECT_EQ(load_u32(ram, kList + 8), 1u) << "an unmarked holder is not entered";
    EXPECT_TRUE(reports().empty());
}

// A zero body is reported as 14 and a body without a holder as 15. Both calls use event 1, the one
// that would otherwise enter the body.
TEST_F(TrackedNodeTest, FrameHolderEventsReportMissingRecords) {
    call(func_80033FB8, 0, 1);
    store_u32(ram, body + 0x24, 0);
    call(func_80033FB8, body, 1);
    EXPECT_EQ(reports(), (std::vector<std::uint32_t>{14, 15}));
}

TEST_F(TrackedNodeTest, InstallingFillsTheThirteenSourcesInOrder) {
    enter();
    std::vector<std::uint32_t> table;
    // Does the real fill, a2 bytes of the low byte of a1 starting at a0, so that the table memory
    // is in a known state before the sources are written.
    TARVO_REPLACE(doubles, func_800162C0, [](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) store_u8(r, reg_u32(c, a0) + i, static_cast<std::uint8_t>(reg_u32(c, a1)));
    });
    // Reads the table while the call is running, before the caller can reuse the memory that holds
    // it.
    TARVO_REPLACE(doubles, func_800A5DF4, [&table](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < 13; ++i) table.push_back(load_u32(r, reg_u32(c, a0) + 4 * i));
    });
    call(func_80034B8C);
    // Each word is the game address of a source, the same number as in its func_ name. The order
    // is part of the contract: three positions, three rates, six axis projections, then
    // func_80034980.
    EXPECT_EQ(table, (std::vector<std::uint32_t>{0x800341B8u, 0x80034204u, 0x80034250u, 0x8003429Cu, 0x800343A0u,
                                                 0x800344A4u, 0x800345A8u, 0x8003464Cu, 0x800346F0u, 0x80034794u,
                                                 0x80034838u, 0x800348DCu, 0x80034980u}));
    // Thirteen words of 4 bytes make the 52 bytes that are cleared.
    EXPECT_EQ(calls_of("func_800162C0").at(0).a[2], 52u);
    // Installing also resets the list, so the entry made at the start of the test is gone.
    EXPECT_EQ(load_u32(ram, kList + 8), 0u);
    EXPECT_EQ(load_u32(ram, kList), 0u);
}

TEST_F(TrackedNodeTest, PositionSources) {
    enter();
    ram.put_words(transform + 4, {std::bit_cast<std::uint32_t>(1.5f), std::bit_cast<std::uint32_t>(-2.0f), 0});
    // In 16.16 a value is multiplied by 65536: 1.5 gives 98304, and -2.0 gives -131072, compared
    // here as its unsigned bit pattern.
    EXPECT_EQ(call(func_800341B8, 100), 98304u);
    EXPECT_EQ(call(func_80034204, 100), static_cast<std::uint32_t>(-131072));
    EXPECT_EQ(call(func_80034250, 100), 0u);
    EXPECT_EQ(call(func_80034980, 100), 0u);
}

TEST_F(TrackedNodeTest, AnUnknownKeyGivesZeroFromEverySource) {
    enter();
    // Give the position and the object nonzero values, so that a source which ignored the key
    // would have something other than 0 to return.
    ram.put_words(transform + 4, {std::bit_cast<std::uint32_t>(1.5f), 0, 0});
    store_u32(ram, object, 1);
    store_f32(ram, object + 0x3C, 3.0f);
    for (TranslatedFunc f : {func_800341B8, func_80034204, func_80034250, func_8003429C, func_800343A0, func_800344A4,
                             func_800345A8, func_8003464C, func_800346F0, func_80034794, func_80034838, func_800348DC})
        EXPECT_EQ(call(f, 55), 0u);
}

TEST_F(TrackedNodeTest, RateSourcesClampAndTakeTheTickCountUnsigned) {
    enter();
    // 4294967296.0 is 2^32, the amount that corrects a 32-bit count read as signed: 0x80000000
    // reads as -2147483648, and adding 2^32 gives 2147483648.
    store_f64(ram, 0x800C5DB8u, 4294967296.0);
    store_f64(ram, 0x800C5DC0u, 4294967296.0);
    store_f64(ram, 0x800C5DC8u, 4294967296.0);
    // A body object with its own rate.
    store_u32(ram, object, 1);
    // Rates are limited to ±32000 before scaling. 32000 x 65536 is 2097152000 and fits a signed
    // word, while 40000 x 65536 would be 2621440000 and would not. 0.25 is inside the limits and
    // becomes 16384.
    const struct {
        float r;
        std::uint32_t want;
    } direct[] = {{40000.0f, 32000u * 65536u}, {-40000.0f, static_cast<std::uint32_t>(-32000 * 65536)}, {0.25f, 16384u}};
    for (const auto& c : direct) {
        store_f32(ram, object + 0x40, c.r);
        EXPECT_EQ(call(func_800343A0, 100), c.want) << c.r;
    }
    // Without one: the extension's value times 1000 over the tick count.
    store_u32(ram, object, 0);
    store_f32(ram, ext + 0xF8, 0.5f);
    store_f32(ram, ext + 0x100, 3.0f);
    store_u32(ram, 0x800E1C0Cu, 20);
    // 0.5 x 1000 / 20 is 25 from ext +0xF8, and 3.0 x 1000 / 20 is 150 from ext +0x100.
    EXPECT_EQ(call(func_8003429C, 100), 25u * 65536u);
    EXPECT_EQ(call(func_800344A4, 100), 150u * 65536u);
    store_u32(ram, 0x800E1C0Cu, 0x80000000u);  // counts from 2^31 up stay positive
    store_f32(ram, ext + 0x100, 3000000.0f);
    // Divides before multiplying, in float, so that rounding follows the same steps as the source.
    // The rate is about 1.397, or roughly 91552 in 16.16; a signed tick count would have made it
    // negative.
    const float r = 1000.0f / static_cast<float>(2147483648.0) * 3000000.0f;
    EXPECT_EQ(call(func_800344A4, 100), static_cast<std::uint32_t>(static_cast<std::int32_t>(r * 65536.0f)));
    EXPECT_GT(ret_s32(&ctx), 90000);
    // No body reference, or no object: 0.
    store_u32(ram, ref, 0);
    EXPECT_EQ(call(func_8003429C, 100), 0u);
    store_u32(ram, body + 0x08, 0);
    EXPECT_EQ(call(func_8003429C, 100), 0u);
}

TEST_F(TrackedNodeTest, AxisSourcesProjectTheNodesColumnsOnTheFrameAxes) {
    enter();
    // Node axes rows a1, a2, a3; frame axes f1, f2 (f3 unused).
    const float a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The third frame axis is filled with 100s so that any use of it would throw the results far
    // off.
    const float f[9] = {0.5f, 0.25f, 2, -1, 0, 1, 100, 100, 100};
    for (int i = 0; i < 9; ++i) {
        store_f32(ram, transform + 0x30 + 4 * i, a[i]);
        store_f32(ram, frame_obj + 0x30 + 4 * i, f[i]);
    }
    const struct {
        TranslatedFunc fn;
        int col, axis;
    } cases[] = {{func_800345A8, 0, 0}, {func_8003464C, 1, 0}, {func_800346F0, 2, 0},
                 {func_80034794, 0, 1}, {func_80034838, 1, 1}, {func_800348DC, 2, 1}};
    for (const auto& c : cases) {
        const float* fv = f + 3 * c.axis;
        // Takes one component from each of the three node axes and dots them with one frame axis.
        // For column 0 on axis 0: 1 x 0.5 + 4 x 0.25 + 7 x 2 = 15.5, which is 1015808 in 16.16.
        const float want = a[c.col] * fv[0] + a[3 + c.col] * fv[1] + a[6 + c.col] * fv[2];
        EXPECT_EQ(call(c.fn, 100), static_cast<std::uint32_t>(static_cast<std::int32_t>(want * 65536.0f))) << c.col << c.axis;
    }
}

// The copy starts from a node, goes through node +4 to the body and through body +0x28 to the
// pair. It returns 1 after copying and 0 when the node is 0 or 0xFFFFFFFF, or when the body has no
// pair.
TEST_F(TrackedNodeTest, WordPairCopy) {
    const std::uint32_t pair = 0x80120000u, out = 0x80120100u;
    store_u32(ram, body + 0x28, pair);
    ram.put_words(pair, {0x11, 0x22});
    EXPECT_EQ(call(func_800335F0, node, out), 1u);
    EXPECT_EQ(load_u32(ram, out), 0x11u);
    EXPECT_EQ(load_u32(ram, out + 4), 0x22u);
    EXPECT_EQ(call(func_800335F0, 0xFFFFFFFFu, out), 0u);  // read nothing
    EXPECT_EQ(call(func_800335F0, 0, out), 0u);
    store_u32(ram, body + 0x28, 0);
    EXPECT_EQ(call(func_800335F0, node, out), 0u);
    // Both words are registered and unregistered with tag 50.
    TARVO_REPLACE(doubles, func_8007DBE8);
    TARVO_REPLACE(doubles, func_8007DCE0);
    call(func_8003362C, pair);
    call(func_80033668, pair);
    const auto& all = doubles.calls();
    // Only the last four calls in the log matter, since earlier ones may precede them. The size
    // check also keeps the unsigned subtraction below from wrapping.
    ASSERT_GE(all.size(), 4u);
    const std::pair<const char*, std::uint32_t> want[] = {
        {"func_8007DBE8", pair}, {"func_8007DBE8", pair + 4}, {"func_8007DCE0", pair}, {"func_8007DCE0", pair + 4}};
    for (std::size_t i = 0; i < 4; ++i) {
        const Call& c = all[all.size() - 4 + i];
        EXPECT_EQ(c.name, want[i].first);
        EXPECT_EQ(c.a[0], want[i].second);
        EXPECT_EQ(c.a[1], 50u);
    }
}

}  // namespace
