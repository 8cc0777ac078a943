// Camera natives of the scripts: tagged value conversions, the copy routine, the float, vector
// and flag setters of the four parameter sets, and the natives that reach them.
#include <cmath>
#include <deque>
#include <limits>

#include "collision_fixture.hpp"

namespace {
using namespace collision_test;

// Runs the camera script natives against one owner with four parameter sets and checks which sets,
// fields and flag bits change. A native reads its command id just before its argument tokens,
// obtains each argument through the evaluator, which a double replaces here, and returns the
// position after the last token. In the setters, the first argument is a mode: 0 writes sets 1 to
// 3, and 1 writes only set 3, after refilling it from set 1 if it is not yet current. The second
// selects the value, with -1 taking the default from set 0 in most of them. Conversions and the
// copy routine are tested first, without the evaluator.
constexpr std::uint32_t kNativeTable = 0x800BFF60u, kPending = 0x800C05E0u, kLastTarget = 0x800BFA30u;
constexpr std::uint32_t kOptions = 0x800EB8D4u;

// One argument value the script evaluator hands out: a word (or three) and its tag.
struct Arg {
    // At most three words fit, because the tag is stored at +0x0C of the same 16-byte cell.
    std::vector<std::uint32_t> words;
    std::uint32_t tag;
};
// The tags seen here are 6 for an integer, 8 for a float, 21 for a vector and 11 for a reference.
Arg i32(std::int32_t v) { return {{static_cast<std::uint32_t>(v)}, 6}; }
Arg f32(float v) { return {{bits(v)}, 8}; }
Arg v3(float x, float y, float z) { return {{bits(x), bits(y), bits(z)}, 21}; }

class CameraNativeTest : public CollisionTest {
protected:
    std::uint32_t owner = 0x80310000u, body = 0x80310100u, p = 0x80311000u;
    std::uint32_t set[4] = {0x80312000u, 0x80312100u, 0x80312200u, 0x80312300u};
    // Offset by 8 so that the command id, which is stored at ops - 8, has a place of its own.
    std::uint32_t ops = 0x80320008u;
    std::deque<Arg> args;
    std::vector<std::uint32_t> tokens;  // the argument tokens handed to the evaluator

    void SetUp() override {
        store_u32(ram, owner + 0x04, body);
        store_u32(ram, body + 0x10, p);
        for (std::uint32_t i = 0; i < 4; ++i) store_u32(ram, p + 4 * i, set[i]);
        // The evaluator: checks the owner, writes the next value and passes the token.
        TARVO_REPLACE(doubles, func_80044120, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), owner);
            // ASSERT returns from the lambda on failure, so front() is never called on an empty
            // queue when a native asks for more arguments than the test gave.
            ASSERT_FALSE(args.empty());
            const Arg a = args.front();
            args.pop_front();
            tokens.push_back(reg_u32(c, a1));
            for (std::size_t i = 0; i < a.words.size(); ++i) store_u32(r, reg_u32(c, a2) + 4 * static_cast<std::uint32_t>(i), a.words[i]);
            store_u32(r, reg_u32(c, a2) + 0x0C, a.tag);
            // A token is 8 bytes long, so a native with three arguments ends at ops + 24.
            set_ret(c, reg_u32(c, a1) + 8);
        });
    }
    // Runs native `f` as command `id` (target flag `flag`) with the argument values given.
    std::uint32_t native(TranslatedFunc f, std::uint32_t id, std::vector<Arg> values, std::uint8_t flag = 1) {
        store_u32(ram, ops - 8, id);
        // The native table has 8-byte entries indexed by command id, with the target flag at +4.
        // The flag decides whether a pending target is taken.
        store_u8(ram, kNativeTable + 8 * id + 4, flag);
        args.assign(values.begin(), values.end());
        const std::uint32_t next = call(f, owner, ops);
        // Values left over mean the native evaluated fewer arguments than expected, which would
        // leave a script reading from the wrong place.
        EXPECT_TRUE(args.empty());
        return next;
    }
};

// Conversion truncates toward zero, so -3.7 becomes -3, and clamps to the symmetric range
// -2147483647 to 2147483647: even -2147483648.0, which an int32 could hold, ends one higher. NaN
// takes the lower limit. The return value is 1 when a float was converted and 0 when the cell was
// already an integer.
TEST_F(CameraNativeTest, FloatToIntegerConversionSaturates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::uint32_t word, tag, want_word, want_tag, ret;
    } cases[] = {
        {bits(2147483648.0f), 8, 2147483647u, 6, 1},
        {bits(-2147483648.0f), 8, static_cast<std::uint32_t>(-2147483647), 6, 1},
        {bits(-3.7f), 8, static_cast<std::uint32_t>(-3), 6, 1},
        {bits(1e10f), 8, 2147483647u, 6, 1},
        {bits(nan), 8, static_cast<std::uint32_t>(-2147483647), 6, 1},
        {42u, 6, 42u, 6, 0},
    };
    for (const Case& c : cases) {
        store_u32(ram, 0x80330000u, c.word);
        store_u32(ram, 0x8033000Cu, c.tag);
        EXPECT_EQ(call(func_80045B50, 0x80330000u), c.ret);
        EXPECT_EQ(load_u32(ram, 0x80330000u), c.want_word) << c.word;
        EXPECT_EQ(load_u32(ram, 0x8033000Cu), c.want_tag);
    }
}

// The result tells the caller how to read the pair: 1 means both words are now floats, 0 means
// both are integers. With 5 and 1.5f the 5 becomes 5.0f and the answer is 1.
TEST_F(CameraNativeTest, PairConversionTurnsTheIntegerOfAMixedPairIntoAFloat) {
    const std::uint32_t x = 0x80330000u, y = 0x80330010u;
    struct Case {
        std::uint32_t xw, xt, yw, yt, want_x, want_y, ret;
    } cases[] = {
        {5u, 6, bits(1.5f), 8, bits(5.0f), bits(1.5f), 1},
        {bits(2.0f), 8, static_cast<std::uint32_t>(-3), 6, bits(2.0f), bits(-3.0f), 1},
        {bits(2.0f), 8, bits(4.0f), 8, bits(2.0f), bits(4.0f), 1},
        {7u, 6, 9u, 6, 7u, 9u, 0},
    };
    for (const Case& c : cases) {
        store_u32(ram, x, c.xw);
        store_u32(ram, x + 0x0C, c.xt);
        store_u32(ram, y, c.yw);
        store_u32(ram, y + 0x0C, c.yt);
        EXPECT_EQ(call(func_80045BF4, x, y), c.ret);
        EXPECT_EQ(load_u32(ram, x), c.want_x);
        EXPECT_EQ(load_u32(ram, y), c.want_y);
        EXPECT_EQ(load_u32(ram, x + 0x0C), c.xt);  // tags are kept
        EXPECT_EQ(load_u32(ram, y + 0x0C), c.yt);
    }
}

TEST_F(CameraNativeTest, CopyTakesWordsThenBytes) {
    ram.put_bytes(0x80330000u, {1, 2, 3, 4, 5, 6, 7, 8});
    // The 0xEE bytes show where the copy ends: a length of 6 is one word plus two single bytes,
    // and bytes 6 and 7 must survive.
    ram.put_bytes(0x80330100u, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    call(func_80046BA0, 0x80330100u, 0x80330000u, 6);
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(load_u8(ram, 0x80330100u + i), i < 6 ? i + 1 : 0xEEu);
}

// The float setter through natives 129-135: the id picks the field, mode and sel the sets and
// the value.
TEST_F(CameraNativeTest, ScalarNativesWriteTheFieldOfTheirId) {
    // Selector 1 stores x, 0 adds x to the present value, -1 copies set 0 and other values store
    // 0.0. For id 132 in mode 0, set 1 holds 4, so 4 + 1 = 5 goes to sets 1 to 3. For id 135 in
    // mode 1, set 3 first takes the 4 of set 1 and then becomes 5, while its old 2 is lost.
    struct Case {
        std::uint32_t id, off;
        std::int32_t mode, sel;
        float x;
        float want[4];  // sets 0..3 after the call
    } cases[] = {
        {130, 0x3C, 0, 1, 2.5f, {9, 2.5f, 2.5f, 2.5f}},
        {129, 0x38, 0, 2, 7.0f, {9, 0, 0, 0}},      // any other selector stores 0.0
        {131, 0x40, 0, -1, 7.0f, {9, 9, 9, 9}},     // the default
        {132, 0x48, 0, 0, 1.0f, {9, 5, 5, 5}},      // set 1 + x
        {135, 0x5C, 1, 0, 1.0f, {9, 4, 3, 5}},      // current set only, from the fresh copy of set 1
        {133, 0x4C, 1, 1, 6.0f, {9, 4, 3, 6}},
        {136, 0x5C, 0, 1, 6.0f, {9, 4, 3, 2}},      // not a scalar native: nothing written
    };
    for (const Case& c : cases) {
        // Clearing the byte makes set 3 stale, so a mode 1 case has to copy set 1 first.
        store_u8(ram, p + 0x74, 0);
        for (std::uint32_t i = 0; i < 4; ++i)
            for (std::uint32_t off = 0; off < 124; off += 4) store_u32(ram, set[i] + off, 0);
        const float start[4] = {9, 4, 3, 2};
        for (std::uint32_t i = 0; i < 4; ++i) store_f32(ram, set[i] + c.off, start[i]);
        const std::uint32_t next = native(func_8004619C, c.id, {i32(c.mode), i32(c.sel), f32(c.x)});
        // All three arguments are consumed even for id 136, which writes nothing; otherwise the
        // script would continue in the middle of the arguments.
        EXPECT_EQ(next, ops + 24);
        for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load_f32(ram, set[i] + c.off), c.want[i]) << c.id << " set " << i;
        EXPECT_EQ(load_u8(ram, p + 0x74) & 1u, c.mode == 1 ? 1u : 0u);
    }
    EXPECT_EQ(tokens.front(), ops);
}

TEST_F(CameraNativeTest, VectorNativeAddsComponentwiseToTheCurrentCopy) {
    put(set[1], 1, 2, 3);
    put(set[3], 10, 20, 30);
    // Because set 3 is already current, the sum starts from its own (10,20,30) and not from set 1:
    // 10 + 0.5, 20 + 0.25, 30 + 2.
    store_u8(ram, p + 0x74, 1);  // set 3 already holds its own copy
    native(func_800460BC, 128, {i32(1), i32(0), v3(0.5f, 0.25f, 2)});
    EXPECT_EQ(get(set[3]), (std::vector<float>{10.5f, 20.25f, 32}));
    EXPECT_EQ(get(set[1]), (std::vector<float>{1, 2, 3}));
    native(func_800460BC, 128, {i32(0), i32(-1), v3(0, 0, 0)});
    put(set[0], 7, 8, 9);
    // Repeated after set 0 has changed, to show that the default is read at the time of the call.
    native(func_800460BC, 128, {i32(0), i32(-1), v3(0, 0, 0)});
    for (std::uint32_t i = 1; i < 4; ++i) EXPECT_EQ(get(set[i]), (std::vector<float>{7, 8, 9}));
}

// The id selects one bit: 137 is 0x0008 and 138 is 0x0080 in the word at +0x72, 139 is 0x0001 and
// 146 is 0x0100 at +0x70, and 148 and 149 are 0x1000 and 0x2000 at +0x72. Only that bit may
// change, so 0x00FF with 138 off gives 0x007F.
TEST_F(CameraNativeTest, FlagNativesSetAndClearTheirBits) {
    struct Case {
        TranslatedFunc f;
        std::uint32_t id, off;
        std::int32_t mode, on;
        std::uint16_t set0, before, want;
    } cases[] = {
        {func_80046500, 137, 0x72, 0, 1, 0, 0x0001, 0x0009},
        {func_80046500, 138, 0x72, 0, 0, 0, 0x00FF, 0x007F},
        {func_80046500, 138, 0x72, 0, -1, 0x0080, 0x0000, 0x0080},  // -1 takes the default set's bit
        {func_80046500, 137, 0x72, 0, -1, 0x0000, 0x0008, 0x0000},
        {func_8004661C, 146, 0x70, 0, 1, 0, 0x0000, 0x0100},
        {func_8004661C, 139, 0x70, 0, 0, 0, 0x0003, 0x0002},
        {func_8004661C, 147, 0x70, 0, 1, 0, 0x0000, 0x0000},  // mask 0
        {func_800469CC, 148, 0x72, 0, 0, 0, 0x1001, 0x0001},
        {func_800469CC, 149, 0x72, 0, -1, 0, 0x0000, 0x2000},  // here -1 sets the bit
    };
    for (const Case& c : cases) {
        // Marks set 3 as current, so its own starting word is used and not a copy of set 1.
        store_u8(ram, p + 0x74, 1);
        store_u16(ram, set[0] + c.off, c.set0);
        for (std::uint32_t i = 1; i < 4; ++i) store_u16(ram, set[i] + c.off, c.before);
        std::vector<Arg> values{i32(c.mode), i32(c.on)};
        // This native evaluates its vector even when the flag is being cleared, so the value must
        // be supplied in those cases too.
        if (c.f == func_800469CC) values.push_back(v3(1, 2, 3));
        const std::uint32_t next = native(c.f, c.id, values);
        EXPECT_EQ(next, ops + 8 * values.size());
        for (std::uint32_t i = 1; i < 4; ++i) EXPECT_EQ(load_u16(ram, set[i] + c.off), c.want) << c.id << " set " << i;
        EXPECT_EQ(load_u16(ram, set[0] + c.off), c.set0);
    }
}

TEST_F(CameraNativeTest, FlagSetterInModeOneChangesOnlyTheCurrentCopy) {
    store_u16(ram, set[1] + 0x72, 0x0001);
    store_u16(ram, set[2] + 0x72, 0x0001);
    // P+0x74 has not been set here, so set 3 first receives the 0x0001 of set 1 and then gains
    // 0x0008.
    native(func_80046500, 137, {i32(1), i32(1)});
    EXPECT_EQ(load_u16(ram, set[3] + 0x72), 0x0009u);  // the fresh copy of set 1, changed
    EXPECT_EQ(load_u16(ram, set[1] + 0x72), 0x0001u);
    EXPECT_EQ(load_u16(ram, set[2] + 0x72), 0x0001u);
}

TEST_F(CameraNativeTest, VectorFlagNativeStoresItsVectorsOnlyWhenSwitchedOn) {
    store_u8(ram, p + 0x74, 1);
    native(func_800469CC, 150, {i32(0), i32(1), v3(1, 2, 3), v3(4, 5, 6)});
    EXPECT_EQ(get(p + 0x40), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(get(p + 0x4C), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(load_u16(ram, set[3] + 0x72), 0x4000u);
    // Selector -1 turns the bit on, 0x4000 | 0x1000 = 0x5000, but does not store the vector, so
    // P+0x28 stays zero. Storing takes selector 1.
    native(func_800469CC, 148, {i32(0), i32(-1), v3(7, 8, 9)});
    EXPECT_EQ(get(p + 0x28), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(load_u16(ram, set[3] + 0x72), 0x5000u);
    native(func_800469CC, 149, {i32(0), i32(1), v3(7, 8, 9)});
    EXPECT_EQ(get(p + 0x34), (std::vector<float>{7, 8, 9}));
}

// The first argument is an index into tuning words that start at 0x800EB854: index 5 gives
// 0x800EB854 + 20 = 0x800EB868. Later indices do not follow that simple spacing, as some fields
// are 16 bits wide. The value is always passed as a float and converted when the field is an
// integer or flag word.
TEST_F(CameraNativeTest, TuningNativeWritesByIndex) {
    store_u16(ram, kOptions, 0x00F0);
    store_u8(ram, p + 0x74, 0x03);
    native(func_800467EC, 0, {i32(39), f32(3.0f)});  // bit 1 of n: clear bits 0 and 1
    EXPECT_EQ(load_u16(ram, kOptions), 0x00F0u);
    // The same call clears bit 0 of P+0x74, so set 3 no longer counts as current; bit 1 is kept.
    EXPECT_EQ(load_u8(ram, p + 0x74), 0x02u);
    native(func_800467EC, 0, {i32(39), f32(5.0f)});  // set bits 0 and 2
    EXPECT_EQ(load_u16(ram, kOptions), 0x00F5u);
    native(func_800467EC, 0, {i32(40), f32(0x10)});
    // Index 40 clears the given bits instead of setting them: 0x00F5 without 0x10 is 0x00E5.
    EXPECT_EQ(load_u16(ram, kOptions), 0x00E5u);
    native(func_800467EC, 0, {i32(5), f32(1.25f)});
    EXPECT_EQ(load_f32(ram, 0x800EB868u), 1.25f);
    native(func_800467EC, 0, {i32(18), f32(7.9f)});
    EXPECT_EQ(load_u16(ram, 0x800EB89Au), 7u);
    native(func_800467EC, 0, {i32(30), f32(2.0f)});
    EXPECT_EQ(load_f32(ram, 0x800EB8A4u), 2.0f);
    native(func_800467EC, 0, {i32(43), f32(3.0f)});
    EXPECT_EQ(load_f32(ram, 0x800EB8D0u), 3.0f);
    native(func_800467EC, 0, {i32(44), f32(-0.0f)});
    EXPECT_EQ(load_u8(ram, p + 0x17C), 0u);
    native(func_800467EC, 0, {i32(44), f32(0.5f)});
    // The byte records whether the float is nonzero. Truncating 0.5 to an integer would have given
    // 0, and -0.0 counts as zero.
    EXPECT_EQ(load_u8(ram, p + 0x17C), 1u);
    // Indices 23-29, above 44 and below 0 address nothing.
    store_u32(ram, 0x800EB850u, 0x12345678u);
    native(func_800467EC, 0, {i32(-1), f32(9.0f)});
    native(func_800467EC, 0, {i32(25), f32(9.0f)});
    native(func_800467EC, 0, {i32(45), f32(9.0f)});
    // Index -1 would land on 0x800EB850, one word below the start of the table, so this word shows
    // that negative indices are rejected.
    EXPECT_EQ(load_u32(ram, 0x800EB850u), 0x12345678u);
    EXPECT_EQ(load_f32(ram, 0x800EB868u), 1.25f);
}

TEST_F(CameraNativeTest, ReferenceNativeSetsTheTargetAndResetsOnAChange) {
    const std::uint32_t ref = 0x80340000u, rec = 0x80340100u, node = 0x80340200u;
    // The reference leads to the node in two steps: ref+0x04 gives rec, and rec+0x08 gives the
    // node that is stored as target.
    store_u32(ram, ref + 0x04, rec);
    store_u32(ram, rec + 0x08, node);
    store_u32(ram, set[0] + 0x68, 0xAAAA0000u);
    store_u32(ram, kLastTarget, 0x80999999u);
    TARVO_REPLACE(doubles, func_8002FECC, [this](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), p); });
    struct Case {
        std::int32_t mode, sel;
        std::uint32_t want1, want3;
    } cases[] = {
        {0, 1, node, node},
        {0, -1, 0xAAAA0000u, 0xAAAA0000u},
        {1, 0, 0xAAAA0000u, 0},  // the current set only
    };
    for (const Case& c : cases) {
        native(func_800463BC, 0, {i32(c.mode), i32(c.sel), {{ref}, 11}});
        EXPECT_EQ(load_u32(ram, set[1] + 0x68), c.want1);
        EXPECT_EQ(load_u32(ram, set[2] + 0x68), c.want1);
        EXPECT_EQ(load_u32(ram, set[3] + 0x68), c.want3);
    }
    // Each of the three calls leaves a target in set 3 that differs from the last target, so each
    // one resets. The native does not update the last target itself, which is why the count
    // reaches 3.
    EXPECT_EQ(doubles.count("func_8002FECC"), 3u);
    store_u32(ram, kLastTarget, node);
    native(func_800463BC, 0, {i32(0), i32(1), {{ref}, 11}});
    EXPECT_EQ(doubles.count("func_8002FECC"), 3u);  // no change from the last target
}

// A pending target is taken by a native whose flag is set; with a zero flag it stays pending and
// the native only takes its arguments.
TEST_F(CameraNativeTest, PendingTargetRedirectsTheNative) {
    const std::uint32_t other = 0x80350000u, obody = 0x80350100u, op = 0x80351000u, oset1 = 0x80352000u;
    store_u32(ram, other + 0x04, obody);
    store_u32(ram, obody + 0x10, op);
    // These sets are 0x80 apart from oset1 on, so the field of set 1 is at oset1 + 0x80 + 0x3C.
    for (std::uint32_t i = 0; i < 4; ++i) store_u32(ram, op + 4 * i, oset1 + 0x80 * i);
    store_u32(ram, kPending, other);
    // Only the writes go to the pending object. The evaluator double still expects the original
    // owner, so the arguments are evaluated in the context of the running script. The pending word
    // is cleared once it has been used, so it affects one native only.
    native(func_8004619C, 130, {i32(0), i32(1), f32(4.0f)}, 1);
    EXPECT_EQ(load_f32(ram, oset1 + 0x80 + 0x3C), 4.0f);
    EXPECT_EQ(load_f32(ram, set[1] + 0x3C), 0.0f);
    EXPECT_EQ(load_u32(ram, kPending), 0u);
    store_u32(ram, kPending, other);
    const std::uint32_t next = native(func_8004619C, 130, {i32(0), i32(1), f32(8.0f)}, 0);
    EXPECT_EQ(next, ops + 24);
    EXPECT_EQ(load_f32(ram, oset1 + 0x80 + 0x3C), 4.0f);
    EXPECT_EQ(load_f32(ram, set[1] + 0x3C), 0.0f);
    EXPECT_EQ(load_u32(ram, kPending), other);
}

// The setters called directly: the stack words are read from sp+0x10 on.
TEST_F(CameraNativeTest, FloatSetterReadsItsStackArguments) {
    store_f32(ram, set[0] + 0x50, 3.0f);
    store_f32(ram, set[1] + 0x50, 1.0f);
    // The first four arguments go in registers; the field of set 3, two zero words for mode and
    // selector, and the value follow on the stack. Selector 0 adds, so 1.0 from set 1 plus 2.0
    // gives the 3.0 expected in sets 1 to 3.
    stack({set[3] + 0x50, 0, 0, bits(2.0f)});
    call(func_80045E04, p, set[0] + 0x50, set[1] + 0x50, set[2] + 0x50);
    EXPECT_EQ(load_f32(ram, set[1] + 0x50), 3.0f);
    EXPECT_EQ(load_f32(ram, set[2] + 0x50), 3.0f);
    EXPECT_EQ(load_f32(ram, set[3] + 0x50), 3.0f);
    EXPECT_EQ(load_f32(ram, set[0] + 0x50), 3.0f);
}
}  // namespace
