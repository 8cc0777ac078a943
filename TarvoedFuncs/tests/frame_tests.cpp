// The per-frame update and submit callbacks, the clear colour and the focus list.
#include <bit>

#include "modes_fixture.hpp"

// The game program's widescreen hook, here under the test's control.
namespace {
// Shared by the tests through the hook below. SetUp puts it back to false, so a test that turns it
// on does not affect the next one.
bool g_wide = false;
}
// C linkage lets the translated code find this definition by name. Setting the low bit turns the
// value 2 into 3 and leaves 3 as it is.
extern "C" std::uint32_t is_widescreen(std::uint8_t*, std::uint32_t word) { return g_wide ? (word | 1u) : word; }

namespace {
using namespace modes_test;

constexpr std::uint32_t kFocusFirst = 0x800E1DF0u, kFocusLast = 0x800E1DF4u, kFocusCount = 0x800E1DF8u;
constexpr std::uint32_t kActiveRoot = 0x800F1878u;

// Runs the update callback with its callees replaced, so a test sees the order of calls and their
// arguments but none of their effects. SetUp builds just enough linked records in RAM for a
// complete running frame, and a test then changes one input, such as the pause answer or a step's
// result, to see which calls drop out.
class FrameUpdateTest : public ModesTest {
protected:
    std::uint32_t paused = 0, draw = 1;
    // Each flag is the result of one graphics step and is named after the report code raised when
    // that step returns 0.
    std::uint32_t ok44 = 1, ok41 = 1, ok42 = 1;
    // Fixed addresses of the records that SetUp links together: entry points to focus at +4, and
    // focus points to transform at +0x24.
    const std::uint32_t entry = 0x80100000u, focus = 0x80100100u, transform = 0x80100200u, m = 0x80100300u;
    void SetUp() override {
        g_wide = false;
        stub_reports();
        stub_all(doubles, {MODES_S(func_800A55FC), MODES_S(func_8009F544), MODES_S(func_800A2400), MODES_S(func_800B23C0),
                           MODES_S(func_80029ABC), MODES_S(func_8003F230), MODES_S(func_800A0D54), MODES_S(func_80028890),
                           MODES_S(func_80028578), MODES_S(func_8002CBBC), MODES_S(func_80087EE8), MODES_S(func_80040B10),
                           MODES_S(func_80087D80), MODES_S(func_800B2C88), MODES_S(func_8007D0EC), MODES_S(func_80028C74),
                           MODES_S(func_8008AE78), MODES_S(func_8008E334), MODES_S(func_8008E718), MODES_S(func_8009D9D8),
                           MODES_S(func_80084C4C)});
        TARVO_REPLACE(doubles, func_80040264, [this](std::uint8_t*, cpu_context* c) { set_ret(c, paused); });
        TARVO_REPLACE(doubles, func_80083698, [this](std::uint8_t*, cpu_context* c) { set_ret(c, ok44); });
        TARVO_REPLACE(doubles, func_80082D04, [this](std::uint8_t*, cpu_context* c) { set_ret(c, ok41); });
        // Besides its result, this step gives back a word through the pointer in a3, so the double
        // has to write it or the caller would read whatever was on its stack.
        TARVO_REPLACE(doubles, func_8008352C, [this](std::uint8_t* r, cpu_context* c) {
            store_u32(r, reg_u32(c, a3), draw);
            set_ret(c, ok42);
        });
        TARVO_REPLACE(doubles, func_8002C8B4, [this](std::uint8_t*, cpu_context* c) { set_ret(c, m); });
        // The answer carries its argument in the low bits, so a test can follow it: argument 0x44
        // comes back as 0x80500044.
        TARVO_REPLACE(doubles, func_80035360, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80500000u + reg_u32(c, a0)); });
        store_u32(ram, kFocusFirst, entry);
        store_u32(ram, entry + 4, focus);
        store_u32(ram, focus + 0x24, transform);
        store_u32(ram, kActiveRoot, 0x80110000u);
        store_u32(ram, m + 0x24, 0x80120000u);
        store_u32(ram, m + 4, 0x80130000u);
        // This value is reached from m by way of the pointer at m + 4, and becomes the argument of
        // func_80035360.
        store_u32(ram, 0x80130000u + 0x20, 0x44);
        // With step 33 and period 0.5 the update passes on step / (1000 * period), which is 33 /
        // 500.
        store_u32(ram, 0x800E1C0Cu, 33);
        store_f32(ram, 0x800E1C14u, 0.5f);
        // The double 2^32 corrects the conversion of a word whose top bit is set: 0x80000000
        // converts as -2147483648, and adding 4294967296 gives 2147483648.
        store_u64(ram, 0x800C56F0u, std::bit_cast<std::uint64_t>(4294967296.0));
        store_u32(ram, 0x800E1BB8u, 0xABCD);
        // A signed halfword: it reaches func_80082D04 sign-extended as 0xFFFFFFFE.
        store_u16(ram, 0x800E1C8Cu, 0xFFFE);
        store_u32(ram, 0x800BF674u, 6);
    }
};

TEST_F(FrameUpdateTest, RunningFrameOrder) {
    call(func_80028D58);
    // The whole sequence is compared, so adding, dropping or moving one call fails here.
    // func_8008E334 is stubbed but absent from the list because the word at 0x800F0790 selects
    // func_8008E718 instead.
    EXPECT_EQ(names(), (std::vector<std::string>{"func_800A55FC", "func_8009F544", "func_80040264", "func_800A2400", "func_800B23C0",
                                                 "func_80029ABC", "func_8003F230", "func_800A0D54", "func_80028890", "func_80028578",
                                                 "func_8002CBBC", "func_80087EE8", "func_80083698", "func_80040B10", "func_80082D04",
                                                 "func_80087D80", "func_8008352C", "func_800B2C88", "func_8002C8B4", "func_8007D0EC",
                                                 "func_80035360", "func_80028C74", "func_8008AE78", "func_8008E718", "func_8009D9D8",
                                                 "func_80084C4C"}));
    EXPECT_TRUE(reports().empty());
    const auto walk = calls_of("func_80028578")[0];
    EXPECT_EQ(walk.a[0], 0x80110000u);
    EXPECT_EQ(walk.a[1], focus);
    // The walk gets an address inside the transform record, four bytes past its start, and not the
    // record's own address.
    EXPECT_EQ(walk.a[2], transform + 4);
    EXPECT_FLOAT_EQ(calls_of("func_80087EE8")[0].f12, 33.0f / 500.0f);
    EXPECT_EQ(calls_of("func_8003F230")[0].a[0], 6u) << "instance_slot_count";
    EXPECT_EQ(calls_of("func_80083698")[0].a[0], 0u);
    EXPECT_EQ(calls_of("func_80083698")[0].a[1], 254u);
    EXPECT_EQ(calls_of("func_80082D04")[0].a[1], 0xFFFFFFFEu);
    const auto g = calls_of("func_8008352C")[0];
    EXPECT_EQ(g.a[2], 0x800E1C18u);
    EXPECT_EQ(calls_of("func_8007D0EC")[0].a[0], 0x80120000u);
    EXPECT_EQ(calls_of("func_80028C74")[0].a[0], 0x80500044u);
    const auto d = calls_of("func_8009D9D8")[0];
    // The address handed to func_8007D0EC as its second argument comes back as the first argument
    // here, so both calls work on the same buffer.
    EXPECT_EQ(d.a[0], calls_of("func_8007D0EC")[0].a[1]);
    EXPECT_EQ(d.a[3], 0x800E1C18u);
    // The fifth and sixth arguments lie on the caller's stack at sp + 0x10 and sp + 0x14. They are
    // read after the frame has returned, which works because the stubs that run later do not write
    // to the stack.
    EXPECT_EQ(load_u32(ram, d.sp + 0x10), 0x80500044u);
    EXPECT_EQ(load_u32(ram, d.sp + 0x14), 0xABCDu);
}

TEST_F(FrameUpdateTest, PendingNodeIsTakenOverAtTheStartOfARunningFrame) {
    // The first word of the entry holds a node waiting to become the current one at entry + 4.
    store_u32(ram, entry, 0x80100800u);
    paused = 1;
    call(func_80028D58);
    // A paused frame leaves the waiting node where it is.
    EXPECT_EQ(load_u32(ram, entry + 4), focus);
    EXPECT_EQ(calls_of("func_80029ABC").size(), 0u);
    EXPECT_EQ(calls_of("func_80082D04").size(), 1u);  // the graphics steps still run
    EXPECT_EQ(calls_of("func_80083698")[0].a[0], 0u);
    // 0x100 has a zero low byte, so the frame counts as running and the waiting node is taken
    // over, clearing its slot.
    paused = 0x100;  // only the low byte counts
    store_u8(ram, 0x800E2832u, 1);  // frozen: no area change
    call(func_80028D58);
    EXPECT_EQ(load_u32(ram, entry + 4), 0x80100800u);
    EXPECT_EQ(load_u32(ram, entry), 0u);
    EXPECT_EQ(calls_of("func_80029ABC").size(), 0u);
    // The takeover happens before the walk, so the new node is already used in the same frame.
    EXPECT_EQ(calls_of("func_80028578").back().a[1], 0x80100800u);
}

TEST_F(FrameUpdateTest, FrameStepIsDividedAsAnUnsignedValue) {
    // The smallest word that would turn negative if read as signed. With a period of 1.0 the
    // divisor is 1000.
    store_u32(ram, 0x800E1C0Cu, 0x80000000u);
    store_f32(ram, 0x800E1C14u, 1.0f);
    call(func_80028D58);
    EXPECT_FLOAT_EQ(calls_of("func_80087EE8")[0].f12, 2147483648.0f / 1000.0f);
}

TEST_F(FrameUpdateTest, AspectValueAndTheWidescreenHook) {
    const struct {
        std::uint8_t view_flag;
        std::uint32_t alt;
        bool wide;
        std::uint32_t want;
    } cases[] = {{0, 0, false, 2}, {1, 0, false, 3}, {1, 1, false, 2}, {0, 0, true, 3}, {1, 0, true, 3}, {1, 7, true, 3}};
    for (const auto& c : cases) {
        // This set records only the three routines replaced here. That is why its last call is the
        // view routine, even though the frame goes on to call others that land in the fixture's
        // record.
        Doubles d;
        std::uint32_t seen = 0;
        std::string view_routine;
        stub_all(d, {MODES_S(func_8008E334), MODES_S(func_8008E718)});
        TARVO_REPLACE(d, func_80082D04, [&](std::uint8_t*, cpu_context* x) {
            seen = reg_u32(x, a2);
            set_ret(x, 1);
        });
        store_u8(ram, 0x800BF540u, c.view_flag);
        store_u32(ram, 0x800F0790u, c.alt);
        g_wide = c.wide;
        call(func_80028D58);
        EXPECT_EQ(seen, c.want) << int(c.view_flag) << " " << c.alt << " " << c.wide;
        // The choice of view routine depends on the alternate word alone: the widescreen cases
        // with 0 and 7 pick different routines although both pass 3.
        EXPECT_EQ(d.calls().back().name, c.alt != 0 ? "func_8008E334" : "func_8008E718");
        EXPECT_EQ(d.calls().back().a[0], 0x800E1C18u);
        EXPECT_EQ(d.calls().back().a[1], 0x800F0790u) << "the backdrop table";
    }
}

TEST_F(FrameUpdateTest, AGraphicsFailureIsReportedAndStopsTheGame) {
    // Codes 44, 41 and 42 are below the report threshold: the report routine stops the game.
    const struct {
        std::uint32_t ok44, ok41, ok42, code;
        const char* last;
    } cases[] = {{0, 1, 1, 44, "func_80083698"}, {1, 0, 1, 41, "func_80082D04"}, {1, 1, 0, 42, "func_8008352C"}};
    // The report list keeps growing from case to case, so the expected codes are collected and
    // compared as a whole.
    std::vector<std::uint32_t> want;
    for (const auto& c : cases) {
        ok44 = c.ok44;
        ok41 = c.ok41;
        ok42 = c.ok42;
        call(func_80028D58);
        EXPECT_TRUE(stopped) << c.code;
        want.push_back(c.code);
        EXPECT_EQ(reports(), want);
        const auto& all = doubles.calls();
        ASSERT_GE(all.size(), 3u);
        // Reporting makes two calls of its own, so the step that failed is the third from the end.
        EXPECT_EQ(all[all.size() - 3].name, c.last) << "the failed step is the last one before the report";
    }
    // func_8008352C is the last step before func_800B2C88 in a running frame, so even the latest
    // of the three failures stops in time.
    EXPECT_EQ(calls_of("func_800B2C88").size(), 0u) << "nothing is drawn";
}

TEST_F(ModesTest, FrameSubmit) {
    stub_all(doubles, {MODES_S(func_80087D88), MODES_S(func_8003C870), MODES_S(func_8002CC84)});
    // Answers 1, so the submit sees this step succeed.
    TARVO_REPLACE(doubles, func_80083678, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    call(func_80029230);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80087D88", "func_8003C870", "func_8002CC84", "func_80083678"}));
    EXPECT_EQ(doubles.calls()[0].a[0], 0x800E1C18u);
    EXPECT_EQ(doubles.calls()[3].a[0], 0u);
    EXPECT_EQ(doubles.calls()[3].a[1], 0u);
}

TEST_F(ModesTest, ClearColourFromTheFirstColourEntry) {
    const std::uint32_t node = 0x80100000u, object = 0x80100100u, list = 0x80100200u;
    store_u32(ram, node + 4, object);
    store_u32(ram, object + 0xC, list);
    const std::uint32_t e[3] = {0x80100300u, 0x80100400u, 0x80100500u};
    ram.put_words(list, {e[0], e[1], e[2]});
    // Builds one list entry: a kind byte at +2 and the three colour floats from +0x74.
    auto colour = [&](std::uint32_t at, std::uint8_t kind, float r, float g, float b) {
        store_u8(ram, at + 2, kind);
        store_f32(ram, at + 0x74, r);
        store_f32(ram, at + 0x78, g);
        store_f32(ram, at + 0x7C, b);
    };
    colour(e[0], 3, 1, 1, 1);
    // The expected colour comes from here, the first entry of kind 6. Each part is scaled by 255
    // and cut to an integer: 1.0 gives 255, 0.5 gives 127.5 and so 127, and 0.2 gives 51, packed
    // with red in the lowest byte.
    colour(e[1], 6, 1.0f, 0.5f, 0.2f);
    // A second entry of kind 6, in black: if the search went on past the first match, the colour
    // would be set again.
    colour(e[2], 6, 0, 0, 0);
    TARVO_REPLACE(doubles, func_800874E4, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u8(r, reg_u32(c, a0) + 2)); });
    TARVO_REPLACE(doubles, func_80087320, [](std::uint8_t* r, cpu_context* c) {
        // Copies four words, so the word after blue is handed over as well.
        for (std::uint32_t i = 0; i < 16; i += 4) store_u32(r, reg_u32(c, a1) + i, load_u32(r, reg_u32(c, a0) + 0x74 + i));
    });
    TARVO_REPLACE(doubles, func_8008389C);
    const struct {
        std::uint32_t count;
        std::size_t colours;
    } cases[] = {{0, 0}, {1, 0}, {3, 1}};
    // A count of 0 or 1 finds no entry of kind 6 and must leave the clear colour alone. Calls add
    // up over the cases, hence the running total.
    std::size_t total = 0;
    for (const auto& c : cases) {
        store_u32(ram, object + 0x10, c.count);
        call(func_80028C74, node);
        total += c.colours;
        const auto set = calls_of("func_8008389C");
        ASSERT_EQ(set.size(), total) << c.count;
        if (c.colours) {
            EXPECT_EQ(set.back().a[0], 0u);
            EXPECT_EQ(set.back().a[1], 0xFFu | (127u << 8) | (51u << 16));
        }
    }
}

TEST_F(ModesTest, FocusListAppendsAndAccessors) {
    std::uint32_t next_block = 0x80200000u;
    TARVO_REPLACE(doubles, func_8002E598, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 20u);
        // The block is handed out full of 0xCD, so the zero fields checked below must have been
        // written by the append routine itself.
        for (std::uint32_t i = 0; i < 20; i += 4) store_u32(r, next_block + i, 0xCDCDCDCDu);
        set_ret(c, next_block);
        next_block += 0x20;
    });
    TARVO_REPLACE(doubles, func_8007DC60);
    call(func_8002AA24, 0x80300000u);
    call(func_8002AA24, 0x80300100u);
    const std::uint32_t e1 = 0x80200000u, e2 = 0x80200020u;
    EXPECT_EQ(load_u32(ram, kFocusFirst), e1);
    EXPECT_EQ(load_u32(ram, kFocusLast), e2);
    EXPECT_EQ(load_u32(ram, kFocusCount), 2u);
    // An entry is five words: the waiting node, the current node, next, previous, and the address
    // of the list header. Appending the second entry also has to fill in the first one's next
    // link.
    EXPECT_EQ(load_u32(ram, e1 + 0), 0u);
    EXPECT_EQ(load_u32(ram, e1 + 4), 0x80300000u);
    EXPECT_EQ(load_u32(ram, e1 + 8), e2);
    EXPECT_EQ(load_u32(ram, e1 + 0xC), 0u);
    EXPECT_EQ(load_u32(ram, e1 + 0x10), kFocusFirst);
    EXPECT_EQ(load_u32(ram, e2 + 8), 0u);
    EXPECT_EQ(load_u32(ram, e2 + 0xC), e1);
    const auto dc = calls_of("func_8007DC60");
    ASSERT_EQ(dc.size(), 2u);
    // The call receives the address of the entry's node field, not the node itself.
    EXPECT_EQ(dc[1].a[0], e2 + 4);
    EXPECT_EQ(dc[1].a[1], 50u);
    EXPECT_EQ(call(func_8002AB50), e1);
    EXPECT_EQ(call(func_8002AB48, e1), 0x80300000u);
    EXPECT_EQ(call(func_8002AB5C, e1), e2);
    // Checked as a pair: what func_8002AB64 stores, func_8002AB6C returns.
    call(func_8002AB64, e1, 0x80400000u);
    EXPECT_EQ(call(func_8002AB6C, e1), 0x80400000u);
    call(func_8002AB40, e1, 0x80400100u);
    EXPECT_EQ(load_u32(ram, e1 + 4), 0x80400100u);
}

}  // namespace
