// Input tracking (hold counters, history of fresh presses), the per-frame evaluation of input
// conditions with the expression handlers, and the input module's set-up routines.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"
#include "tarvo/overlays.hpp"
#include "tarvoed/tables.hpp"

namespace {
using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// kTypes has one byte for each device. kHold has 32 bytes for each device, indexed by key, so key
// 12 of device 1 is at kHold + 44.
constexpr std::uint32_t kMode = 0x800E2B30u, kTypes = 0x800E2B33u, kHold = 0x800E2C43u;
constexpr std::uint32_t kKeyTable = 0x800C0818u, kMasks = 0x800C08CCu;
// kHistory holds a pointer to the entries and kHistoryLen their number. kHistoryData is just the
// address the tests choose for that array, as kConds is for the array behind kArray.
constexpr std::uint32_t kHistory = 0x800E2E9Cu, kHistoryLen = 0x800E2E98u, kHistoryData = 0x80240000u;
constexpr std::uint32_t kCount = 0x800E2E84u, kArray = 0x800E2E88u, kConds = 0x80230000u;
// kHandlers is indexed by operator code. kCursor is the address of the token last read, kCurrent
// the record being evaluated, and kSeq the history entry the next sequence step looks at.
constexpr std::uint32_t kHandlers = 0x800C094Cu, kCursor = 0x800F2798u, kCurrent = 0x800EB4FCu, kSeq = 0x800DD0F4u;
constexpr std::uint32_t kExprs = 0x80238000u;
// The library's false is nonzero too, so callers have to compare with these values and not test
// for zero.
constexpr std::uint32_t kTrue = 0x7FFE, kFalse = 0x7FFD;

// Operator codes of the handler table in these tests.
enum Op : std::uint8_t { And = 1, Or, Not, False, IsTrue, IsFalse, JustTrue, Seq, Step0, Step1, DevStep0, DevStep1, Press, Press34,
                         // An operator's value is its index in the handlers array of SetUp, so the
                         // two lists must keep the same order. Missing is 20, where the table
                         // holds a zero address.
                         Release, Press4, HoldOn, HoldOff, Analog, Missing };

// A condition record is 52 bytes. The tests use the expression address at 0x1C, the signed
// duration at 0x28, the analog value at 0x2C and the active byte at 0x30.
std::uint32_t cond(std::uint32_t i) { return kConds + 52 * i; }

// Runs the routines on an emulated RAM with the input library replaced. A test describes the
// devices by filling the answers set, writes expressions as 20-byte tokens, and then calls either
// a single handler or the per-frame routines. Handlers called directly skip the frame routine's
// preparation, so a test must set kCurrent or kSeq itself where they matter.
class InputTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    // Library queries: (function, device, mask) answered true; everything else false.
    std::set<std::tuple<std::string, std::uint32_t, std::uint32_t>> answers;
    std::vector<std::string> queried;

    void answer(std::uint8_t* r, cpu_context* c, const std::string& name, bool with_mask) {
        (void)r;
        // For queries without a mask, register a1 is not an argument and may hold anything. It is
        // replaced by 0, so such answers must be listed with mask 0.
        const std::uint32_t m = with_mask ? reg_u32(c, a1) : 0;
        queried.push_back(name);
        set_ret(c, answers.count({name, reg_u32(c, a0), m}) != 0 ? kTrue : kFalse);
    }

// The function's name as text is the key used in answers, so an entry must spell it exactly as it
// is passed here.
#define INPUT_QUERY(fn, mask) TARVO_REPLACE(doubles, fn, [this](std::uint8_t* r, cpu_context* c) { answer(r, c, #fn, mask); })
    void SetUp() override {
        // The handlers are reached through their console addresses (section 1).
        tarvo::overlays::reset_for_tests();
        // The code tables and the section come after the reset, so each test starts from the same
        // state and the addresses in the handler table can be resolved to functions.
        tarvoed::register_code_tables();
        tarvo::overlays::prepare_sections();
        tarvo::overlays::load_overlay_section(0x1DDF0, 0x80026D80, 0xA2D20);
        // The first four are the fresh-press queries for directions 0 to 3 and the next four the
        // held queries for the same directions. The masked ones below are, in order, direction
        // release, button press, button release and button held.
        INPUT_QUERY(func_8009A17C, false);
        INPUT_QUERY(func_8009A258, false);
        INPUT_QUERY(func_80099FC4, false);
        INPUT_QUERY(func_8009A0A0, false);
        INPUT_QUERY(func_80099EBC, false);
        INPUT_QUERY(func_80099F40, false);
        INPUT_QUERY(func_80099DB4, false);
        INPUT_QUERY(func_80099E38, false);
        INPUT_QUERY(func_8009A5E8, true);
        INPUT_QUERY(func_8009A3E8, true);
        INPUT_QUERY(func_8009A4E8, true);
        INPUT_QUERY(func_8009A334, true);
        const std::uint32_t handlers[] = {0, 0x80078D40u, 0x80078DDCu, 0x80078E78u, 0x80078EC8u, 0x80079E60u, 0x80079EF8u,
                                          0x80079E14u, 0x80079F44u, 0x8007A000u, 0x8007A0A0u, 0x8007A140u, 0x8007A1FCu,
                                          0x80078EE8u, 0x800798ACu, 0x80079018u, 0x8007958Cu, 0x80079148u, 0x800792C0u,
                                          0x80079438u, 0};
        for (std::uint32_t i = 0; i < sizeof handlers / 4; ++i) store_u32(ram, kHandlers + 4 * i, handlers[i]);
        // Key table: entry i has key 10 + i (i < 6) or 16 + (i - 6); masks 1 << i.
        for (std::uint32_t i = 0; i < 21; ++i) {
            store_u16(ram, kKeyTable + 8 * i, static_cast<std::uint16_t>(i < 6 ? 10 + i : 10 + i));
            // The mask table runs parallel to the key table: key 12 is entry 2 and has mask 4.
            store_u32(ram, kMasks + 4 * i, 1u << i);
        }
        store_u32(ram, kHistory, kHistoryData);
        // Four entries of 6 bytes each. Entry 0 is the newest.
        store_u16(ram, kHistoryLen, 4);
        store_u32(ram, kArray, kConds);
    }
    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0) { return call_with_args(f, ram, &ctx, x0); }

    // Writes a token: op (or value) and the range bytes.
    void tok(std::uint32_t at, std::int32_t value, std::uint8_t lo = 0, std::uint8_t hi = 0) {
        // The value is a signed halfword, so -60 is stored as 0xFFC4. The two range bytes are
        // inclusive bounds and unsigned.
        store_u16(ram, at + 0x0C, static_cast<std::uint16_t>(value));
        store_u8(ram, at + 0x11, lo);
        store_u8(ram, at + 0x12, hi);
    }
    void op(std::uint32_t at, Op o) { tok(at, o); }
    // Step counts and record addresses take the whole word at the same offset where tok writes a
    // halfword, so the two writers are not interchangeable.
    void word_tok(std::uint32_t at, std::uint32_t w) { store_u32(ram, at + 0x0C, w); }
    // A state token pair at `at` naming condition record r.
    void state(std::uint32_t at, Op o, std::uint32_t r) {
        // The pair takes up 40 bytes, so an operand that follows it starts at at + 40.
        op(at, o);
        word_tok(at + 20, r);
    }
    // Positive values count the frames a condition has been true and negative ones the frames it
    // has been false. 1 and -1 are the frames of the change itself.
    std::int32_t duration(std::uint32_t r) const { return load_s32(ram, r + 0x28); }
    // State 2 is held, 1 released just now and 0 released earlier. The code is the device number
    // plus 2, so device 3 is written as 5; code 1 is what the steps without a device token match.
    void event(std::uint32_t i, std::uint8_t st, std::uint8_t code, std::uint8_t frames, std::int16_t key) {
        const std::uint32_t e = kHistoryData + 6 * i;
        store_u8(ram, e, st);
        store_u8(ram, e + 1, code);
        store_u8(ram, e + 2, frames);
        store_u16(ram, e + 4, static_cast<std::uint16_t>(key));
    }
};

// ---- evaluation ----

TEST_F(InputTest, DurationCountsFramesAndMarksEachEdgeOnce) {
    // Record 1 is the switch that record 0's expression looks at.
    store_u32(ram, kCount, 2);
    state(kExprs, IsTrue, cond(1));
    store_u32(ram, cond(0) + 0x1C, kExprs);
    store_u8(ram, cond(0) + 0x30, 1);
    // -2 means false for some time already, so the first true frame counts as a rising edge.
    store_u32(ram, cond(0) + 0x28, static_cast<std::uint32_t>(-2));
    store_u32(ram, cond(1) + 0x28, 5);  // record 1 is inactive: not updated
    // A change of result restarts the count at 1 or -1 instead of stepping through zero: after 2,
    // a false frame gives -1, and after -2, a true one gives 1. The two edge queries hold for one
    // frame, while the plain ones follow the sign.
    const struct {
        std::int32_t switch_duration;
        std::int32_t want;
        bool just_true, is_true, just_false, is_false;
    } frames[] = {
        {5, 1, true, true, false, false},   {5, 2, false, true, false, false}, {-1, -1, false, false, true, true},
        {-1, -2, false, false, false, true}, {3, 1, true, true, false, false},
    };
    for (const auto& f : frames) {
        store_u32(ram, cond(1) + 0x28, static_cast<std::uint32_t>(f.switch_duration));
        call(func_8007838C);
        EXPECT_EQ(duration(cond(0)), f.want);
        EXPECT_EQ(duration(cond(1)), f.switch_duration);
        EXPECT_EQ(call(func_80078340, cond(0)), f.just_true ? 1u : 0u);
        EXPECT_EQ(call(func_80078350, cond(0)), f.is_true ? 1u : 0u);
        EXPECT_EQ(call(func_8007835C, cond(0)), f.just_false ? 1u : 0u);
        EXPECT_EQ(call(func_8007836C, cond(0)), f.is_false ? 1u : 0u);
    }
}

// Three records cover an operator with no handler, an empty expression address and an active byte
// other than 1. The first two evaluate to false and the third is skipped.
TEST_F(InputTest, MissingHandlerOrExpressionIsFalseWithoutMovingTheCursor) {
    store_u32(ram, kCount, 3);
    op(kExprs, Missing);
    store_u32(ram, cond(0) + 0x1C, kExprs);
    store_u32(ram, cond(1) + 0x1C, 0);
    for (std::uint32_t i = 0; i < 3; ++i) {
        store_u8(ram, cond(i) + 0x30, 1);
        store_u32(ram, cond(i) + 0x28, 4);
        // Evaluation clears the analog value first, so a 7.0 that survives shows that the record
        // was not touched.
        store_f32(ram, cond(i) + 0x2C, 7.0f);
    }
    op(kExprs + 0x100, Missing);
    store_u32(ram, cond(2) + 0x1C, kExprs + 0x100);
    store_u8(ram, cond(2) + 0x30, 2);  // only 1 counts as active
    call(func_8007838C);
    // The count was 4, so a false result here is a falling edge and gives -1, not -2.
    EXPECT_EQ(duration(cond(0)), -1);
    EXPECT_EQ(duration(cond(1)), -1);
    EXPECT_EQ(duration(cond(2)), 4);
    EXPECT_EQ(load_f32(ram, cond(0) + 0x2C), 0.0f);
    EXPECT_EQ(load_f32(ram, cond(2) + 0x2C), 7.0f);
    EXPECT_EQ(load_u32(ram, kCursor), 0u);  // the last evaluated record had no expression
    // With a single record, the cursor still shows where that record left it: at the start of its
    // expression, because no handler ran to move it.
    store_u32(ram, kCount, 1);
    call(func_8007838C);
    EXPECT_EQ(load_u32(ram, kCursor), kExprs);
    EXPECT_EQ(load_u32(ram, kCurrent), cond(0));
}

// In mode 2 the library is updated first, and if that fails the frame ends with durations and
// history unchanged. In mode 1 there is no update, and tracking and evaluation both run.
TEST_F(InputTest, FailedLibraryUpdateInModeTwoSkipsTheFrame) {
    TARVO_REPLACE(doubles, func_80099020, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 1u);
        set_ret(c, 0x7FFF);
    });
    TARVO_REPLACE(doubles, func_80078530);
    store_u8(ram, kMode, 2);
    store_u32(ram, kCount, 1);
    store_u8(ram, cond(0) + 0x30, 1);
    store_u32(ram, cond(0) + 0x28, 3);
    call(func_8007838C);
    EXPECT_EQ(duration(cond(0)), 3);
    EXPECT_EQ(doubles.count("func_80078530"), 0u);
    store_u8(ram, kMode, 1);
    call(func_8007838C);
    // The list covers both frames: the update comes from the mode 2 frame and the tracking call
    // from the mode 1 frame.
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80099020", "func_80078530"}));
    EXPECT_EQ(doubles.calls_of("func_80078530").at(0).a[0], 1u);
    EXPECT_EQ(duration(cond(0)), -1);
}

// Both operands are evaluated even when the first decides the result. Expressions are read in
// prefix order through one shared cursor, so an operand left unread would be taken as the next
// token of the enclosing operator.
TEST_F(InputTest, AndOrEvaluateBothOperandsAndConsumeThem) {
    const std::uint32_t off = cond(5), on = cond(6);
    store_u32(ram, off + 0x28, static_cast<std::uint32_t>(-3));
    store_u32(ram, on + 0x28, 2);
    const struct {
        Op o;
        std::uint32_t a, b, want;
    } cases[] = {{And, off, on, 0}, {And, on, on, 1}, {Or, off, on, 1}, {Or, off, off, 0}, {Or, on, off, 1}};
    for (const auto& k : cases) {
        op(kExprs, k.o);
        // Each operand is 40 bytes, so the second starts at 60 and the cursor ends at 100.
        state(kExprs + 20, IsTrue, k.a);
        state(kExprs + 60, IsTrue, k.b);
        EXPECT_EQ(call(func_80078D40 == nullptr ? nullptr : (k.o == And ? func_80078D40 : func_80078DDC), kExprs), k.want);
        EXPECT_EQ(load_u32(ram, kCursor), kExprs + 100);  // the second operand was read either way
    }
    // The record is true, so IsFalse gives 0 and Not turns it into 1. One operand is consumed,
    // which ends at 60.
    op(kExprs, Not);
    state(kExprs + 20, IsFalse, on);
    EXPECT_EQ(call(func_80078E78, kExprs), 1u);
    EXPECT_EQ(load_u32(ram, kCursor), kExprs + 60);
    // The constant-false routine takes no operands, so the arbitrary cursor value must still be
    // there afterwards.
    store_u32(ram, kCursor, 0x1234);
    EXPECT_EQ(call(func_80078ED8, kExprs), 0u);
    EXPECT_EQ(load_u32(ram, kCursor), 0x1234u);
}

TEST_F(InputTest, SequenceStopsAtTheFirstFailingStep) {
    // History: device-code-1 key 12 released earlier (5 frames), device 3 key 2 released now.
    event(0, 0, 1, 5, 12);
    event(1, 1, 5, 9, 2);
    event(2, 0, 1, 1, 12);
    // The operator and the step count take 40 bytes. A plain step is two tokens and a device step
    // three, so the steps start at 40, 80 and 140 and the expression ends at 180. Step n is
    // compared with history entry n.
    const std::uint32_t t = kExprs;
    op(t, Seq);
    word_tok(t + 20, 3);
    op(t + 40, Step0);
    tok(t + 60, 12, 3, 6);
    op(t + 80, DevStep1);
    tok(t + 100, 3);
    tok(t + 120, 2, 9, 9);
    op(t + 140, Step0);
    tok(t + 160, 12, 0, 255);
    EXPECT_EQ(call(func_80079F44, t), 1u);
    EXPECT_EQ(load_u32(ram, kSeq), 3u);
    EXPECT_EQ(load_u32(ram, kCursor), t + 180);

    // The entry lasted 9 frames, just below the new lower bound of 10.
    tok(t + 120, 2, 10, 20);  // the second step fails now
    op(t + 140, Missing);     // the third would leave the cursor; it must not be reached either way
    EXPECT_EQ(call(func_80079F44, t), 0u);
    EXPECT_EQ(load_u32(ram, kSeq), 2u);  // each step evaluated moves the index on, failed or not
    // The cursor stays at the end of the failed step, 140, and does not skip over the remaining
    // one.
    EXPECT_EQ(load_u32(ram, kCursor), t + 140);
    // A sequence of zero steps has nothing that can fail, so it is true.
    word_tok(t + 20, 0);
    EXPECT_EQ(call(func_80079F44, t), 1u);
}

TEST_F(InputTest, SequenceStepsMatchStateDeviceKeyAndRange) {
    event(0, 1, 1, 7, 11);
    // The first row matches. Each later row spoils one thing: the state the handler wants, the
    // key, the lower bound and the upper bound. 7 to 7 matches 7 frames, so both bounds are
    // inclusive.
    const struct {
        TranslatedFunc f;
        std::int32_t key;
        std::uint8_t lo, hi;
        std::uint32_t want;
    } cases[] = {{func_8007A0A0, 11, 7, 7, 1}, {func_8007A000, 11, 0, 9, 0}, {func_8007A0A0, 10, 0, 9, 0},
                 {func_8007A0A0, 11, 8, 9, 0}, {func_8007A0A0, 11, 0, 6, 0}};
    for (const auto& k : cases) {
        // Each step advances the index even when it fails, so it has to go back to entry 0 for
        // every row.
        store_u32(ram, kSeq, 0);
        tok(kExprs + 20, k.key, k.lo, k.hi);
        EXPECT_EQ(call(k.f, kExprs), k.want);
        EXPECT_EQ(load_u32(ram, kSeq), 1u);
        EXPECT_EQ(load_u32(ram, kCursor), kExprs + 40);
    }
    event(0, 0, 4, 3, 16);
    store_u32(ram, kSeq, 0);
    // Device 2 matches the entry's code 4. The second call below uses the same tokens but wants a
    // key released just now, and this entry was released earlier.
    tok(kExprs + 20, 2);
    tok(kExprs + 40, 16, 1, 3);
    EXPECT_EQ(call(func_8007A140, kExprs), 1u);
    EXPECT_EQ(load_u32(ram, kCursor), kExprs + 60);
    store_u32(ram, kSeq, 0);
    EXPECT_EQ(call(func_8007A1FC, kExprs), 0u);
    // Index 4 equals the history length, so no entry is compared, yet the index still advances to
    // 5.
    store_u32(ram, kSeq, 4);  // past the history: false
    EXPECT_EQ(call(func_8007A140, kExprs), 0u);
    EXPECT_EQ(load_u32(ram, kSeq), 5u);
}

TEST_F(InputTest, DigitalHandlersCheckDeviceTypeSelectorAndMask) {
    store_u8(ram, kTypes + 2, 3);
    store_u8(ram, kTypes + 3, 4);
    store_u8(ram, kTypes + 19, 3);  // past the 16 devices: not a device
    store_u8(ram, kTypes - 1, 3);
    // The library would say yes for device 19 as well, and below for device -1, so a false result
    // there can come from the device range check alone.
    answers.insert({"func_8009A3E8", 19, 0x20});
    // These two addresses fall inside kMasks: 0x800C08D0 is entry 1 and 0x800C08DC is entry 4. The
    // writes therefore replace the masks that SetUp put there.
    store_u32(ram, 0x800C08A4u + 4 * 11, 0x20);   // type-3 mask of selector 11
    store_u32(ram, 0x800C088Cu + 4 * 20, 0x400);  // type-4 mask of selector 20
    answers.insert({{"func_8009A3E8", 2, 0x20}, {"func_8009A3E8", 3, 0x20}, {"func_80099FC4", 2, 0}, {"func_8009A5E8", 3, 1},
                    {"func_8009A3E8", 3, 0x400}, {"func_8009A4E8", 2, 0x20}, {"func_8009A3E8", 0xFFFFFFFFu, 0x20}});
    // Some handlers accept type 3 alone, some type 4 alone and some both, so the same device and
    // selector give different results. Device 3 with selector 11 is false for func_80078EE8 but
    // true for func_800798AC, although the library answers yes to both. Selector 9 lies between
    // the directions and the buttons and matches nothing.
    const struct {
        TranslatedFunc f;
        std::int32_t d, s;
        std::uint32_t want;
    } cases[] = {
        {func_80078EE8, 2, 11, 1}, {func_80078EE8, 3, 11, 0}, {func_800798AC, 3, 11, 1}, {func_80078EE8, 2, 2, 1},
        {func_80078EE8, 2, 3, 0},  {func_80078EE8, 2, 9, 0},  {func_800799E4, 3, 2, 1},  {func_80079018, 3, 2, 0},
        {func_80079018, 2, 11, 1}, {func_8007958C, 3, 20, 1}, {func_8007958C, 2, 20, 0}, {func_8007958C, 3, 11, 0},
        {func_80079630, 3, 20, 0},  {func_800798AC, 19, 11, 0}, {func_800798AC, -1, 11, 0},
    };
    for (const auto& k : cases) {
        tok(kExprs + 20, k.d);
        tok(kExprs + 40, k.s);
        EXPECT_EQ(call(k.f, kExprs), k.want) << k.d << " " << k.s;
        // All three tokens are consumed even when the device or selector is refused, so an
        // enclosing operator stays in step.
        EXPECT_EQ(load_u32(ram, kCursor), kExprs + 60);
    }
    // Direction selectors 0 to 3: devices 5 to 8 each answer one selector's press query, and
    // its release bit (4, 8, 1, 2), only; every other pairing is false.
    const char* press[] = {"func_8009A17C", "func_8009A258", "func_80099FC4", "func_8009A0A0"};
    const std::uint32_t release_bit[] = {4, 8, 1, 2};
    answers.clear();
    for (std::uint32_t k = 0; k < 4; ++k) {
        store_u8(ram, kTypes + 5 + k, 3);
        answers.insert({press[k], 5 + k, 0});
        answers.insert({"func_8009A5E8", 5 + k, release_bit[k]});
    }
    for (TranslatedFunc f : {func_80078EE8, func_800798AC, func_80079018, func_800799E4}) {
        for (std::int32_t d = 5; d <= 8; ++d) {
            for (std::int32_t sel = 0; sel <= 3; ++sel) {
                tok(kExprs + 20, d);
                tok(kExprs + 40, sel);
                // Only the pairs with d - 5 equal to sel may be true, so two directions swapped in
                // any of the four handlers would show up here.
                EXPECT_EQ(call(f, kExprs), d - 5 == sel ? 1u : 0u) << d << " " << sel;
            }
        }
    }
}

TEST_F(InputTest, HoldRangeTestsTheCounterOnTheChosenQueryResult) {
    store_u8(ram, kTypes + 1, 3);
    store_u8(ram, kTypes + 4, 4);
    store_u32(ram, 0x800C08A4u + 4 * 12, 0x40);
    store_u32(ram, 0x800C088Cu + 4 * 17, 0x800);
    // The counters are set by hand: 30 for key 12 and 5 for direction 0 on device 1, and 2 for key
    // 17 on device 4.
    store_u8(ram, kHold + 32 * 1 + 12, 30);
    store_u8(ram, kHold + 32 * 1 + 0, 5);
    store_u8(ram, kHold + 32 * 4 + 17, 2);
    answers = {{"func_8009A334", 1, 0x40}, {"func_80099EBC", 1, 0}, {"func_8009A334", 4, 0x800}};
    // The query must give the result the handler wants and the counter must lie in the range. Key
    // 12 is held with a count of 30, so 30 to 40 is true and 31 to 40 false, while the not-held
    // handler is false even with 0 to 255.
    const struct {
        TranslatedFunc f;
        std::int32_t d, s;
        std::uint8_t lo, hi;
        std::uint32_t want;
    } cases[] = {
        {func_80079148, 1, 12, 30, 40, 1}, {func_80079148, 1, 12, 31, 40, 0}, {func_800792C0, 1, 12, 0, 255, 0},
        {func_80079148, 1, 0, 5, 5, 1},    {func_800792C0, 1, 1, 0, 0, 1},    {func_80079B1C, 4, 12, 0, 255, 0},
        {func_800796D4, 4, 17, 2, 2, 1},   {func_800797C0, 4, 17, 2, 2, 0},   {func_80079C98, 4, 0, 0, 0, 1},
    };
    for (const auto& k : cases) {
        tok(kExprs + 20, k.d);
        tok(kExprs + 40, k.s, k.lo, k.hi);
        EXPECT_EQ(call(k.f, kExprs), k.want) << k.d << " " << k.s;
    }
    // Direction selectors 0 to 3: devices 5 to 8 each answer one selector's hold query only.
    const char* held[] = {"func_80099EBC", "func_80099F40", "func_80099DB4", "func_80099E38"};
    answers.clear();
    for (std::uint32_t k = 0; k < 4; ++k) {
        store_u8(ram, kTypes + 5 + k, 3);
        answers.insert({held[k], 5 + k, 0});
    }
    for (std::int32_t d = 5; d <= 8; ++d) {
        for (std::int32_t sel = 0; sel <= 3; ++sel) {
            tok(kExprs + 20, d);
            // A byte counter is inside 0 to 255 whatever it holds, so the query alone decides and
            // the two handlers must give opposite results.
            tok(kExprs + 40, sel, 0, 255);
            EXPECT_EQ(call(func_80079148, kExprs), d - 5 == sel ? 1u : 0u) << d << " " << sel;
            EXPECT_EQ(call(func_800792C0, kExprs), d - 5 == sel ? 0u : 1u) << d << " " << sel;
        }
    }
}

// The limits are two tokens of their own, since they can be negative, which makes five tokens and
// a cursor at 100. The comparison uses the scaled value cut to an integer: 0.255 * 100 is 25.5,
// which counts as 25 and passes 20 to 25, while 26 fails.
TEST_F(InputTest, AnalogRangeStoresTheScaledValue) {
    store_u8(ram, kTypes + 0, 4);
    store_f64(ram, 0x800C79A8u, 100.0);
    double stick = 0.255;
    TARVO_REPLACE(doubles, func_800992C4, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0u);
        EXPECT_EQ(reg_u32(c, a1), 4u);  // selector 6
        // The library returns the reading as a double through the pointer in a2; the return
        // register carries the status.
        store_f64(r, reg_u32(c, a2), stick);
        set_ret(c, 0);
    });
    // The handler stores its value in the current record. The frame routine normally sets that
    // pointer, and this test calls the handler directly.
    store_u32(ram, kCurrent, cond(0));
    tok(kExprs + 20, 0);
    tok(kExprs + 40, 6);
    tok(kExprs + 60, 20);
    tok(kExprs + 80, 25);
    EXPECT_EQ(call(func_80079438, kExprs), 1u);
    EXPECT_EQ(load_u32(ram, kCursor), kExprs + 100);
    EXPECT_EQ(load_f32(ram, cond(0) + 0x2C), static_cast<float>(0.255 * 100.0));
    EXPECT_EQ(call(func_80078378, cond(0)), 25u);
    stick = 0.26;
    // Clearing the value first shows that an out-of-range reading is not stored.
    store_f32(ram, cond(0) + 0x2C, 0.0f);
    EXPECT_EQ(call(func_80079438, kExprs), 0u);
    EXPECT_EQ(load_f32(ram, cond(0) + 0x2C), 0.0f);
    stick = -0.5;
    tok(kExprs + 60, -60);
    tok(kExprs + 80, -40);
    EXPECT_EQ(call(func_80079438, kExprs), 1u);
    EXPECT_EQ(call(func_80078378, cond(0)), static_cast<std::uint32_t>(-50));
}

// ---- tracking ----

TEST_F(InputTest, CountersSaturateAndAFreshPressRestartsAtOne) {
    // New history entries are made in mode 2, which the fresh press below needs.
    store_u8(ram, kMode, 2);
    store_u8(ram, kTypes + 0, 3);
    // No key is down, yet the counters run: they count frames since the key last changed, held or
    // not. 300 calls would wrap a byte to 44, so stopping at 255 is what is checked.
    for (int i = 0; i < 300; ++i) call(func_80078530, 1);
    EXPECT_EQ(load_u8(ram, kHold + 2), 255u);
    EXPECT_EQ(load_u8(ram, kHold + 12), 255u);
    // These are the press and held queries of direction 2. The held answer keeps the new entry in
    // state 2, because the ageing pass of the same call tests it again.
    answers = {{"func_80099FC4", 0, 0}, {"func_80099DB4", 0, 0}};  // fresh and still held
    call(func_80078530, 1);
    EXPECT_EQ(load_u8(ram, kHold + 2), 1u);
    EXPECT_EQ(load_u8(ram, kHold + 12), 255u);  // no button pass after a fresh direction
    EXPECT_EQ(load_u8(ram, kHistoryData + 0), 2u);
    EXPECT_EQ(load_u8(ram, kHistoryData + 1), 2u);
    EXPECT_EQ(load_s16(ram, kHistoryData + 4), 2);
    answers = {{"func_8009A4E8", 0, 1u << 2}};  // key 12 let go: its counter restarts
    call(func_80078530, 1);
    EXPECT_EQ(load_u8(ram, kHold + 12), 1u);
    // Direction k let go (release bit 4, 8, 1, 2): its counter alone restarts.
    const std::uint32_t release_bit[] = {4, 8, 1, 2};
    for (std::uint32_t k = 0; k < 4; ++k) {
        answers = {{"func_8009A5E8", 0, release_bit[k]}};
        call(func_80078530, 1);
        // The direction restarted in the previous round has counted on to 2 by now, so a 1 can
        // only come from a restart in this call.
        for (std::uint32_t j = 0; j < 4; ++j) {
            if (j == k) EXPECT_EQ(load_u8(ram, kHold + j), 1u) << "direction " << j << " let go";
            else EXPECT_GT(load_u8(ram, kHold + j), 1u) << "direction " << j << " while " << k << " is let go";
        }
    }
}

TEST_F(InputTest, OnlyTheLowestFreshDeviceGetsAnEntryAndEntriesShiftBack) {
    store_u8(ram, kMode, 2);
    store_u8(ram, kTypes + 1, 4);
    store_u8(ram, kTypes + 5, 3);
    // The frame counts 1 to 4 serve as labels that show where each old entry ends up.
    event(0, 0, 1, 1, 7);
    event(1, 0, 1, 2, 8);
    event(2, 0, 1, 3, 9);
    event(3, 0, 1, 4, 6);
    // Device 1 presses key 18 (entry 8) and device 5 key 13 (entry 3) in the same frame.
    answers = {{"func_8009A3E8", 1, 1u << 8}, {"func_8009A3E8", 5, 1u << 3}};
    call(func_80078530, 1);
    EXPECT_EQ(load_u8(ram, kHistoryData + 1), 3u);
    EXPECT_EQ(load_s16(ram, kHistoryData + 4), 18);  // key of entry 8
    EXPECT_EQ(load_u8(ram, kHistoryData + 2), 0u);
    EXPECT_EQ(load_u8(ram, kHistoryData + 6 + 2), 1u);  // the old entries moved back one place
    // The last place now holds the old third entry, and the old fourth one has dropped out of the
    // history.
    EXPECT_EQ(load_u8(ram, kHistoryData + 18 + 2), 3u);
    EXPECT_EQ(load_u8(ram, kHold + 32 * 1 + 18), 1u);
    EXPECT_EQ(load_u8(ram, kHold + 32 * 1 + 19), 0u);  // buttons after the fresh one are not visited
    EXPECT_EQ(load_u8(ram, kHold + 32 * 5 + 13), 0u);  // device 5 not visited this frame
    // A type-4 key is never re-tested as held: the ageing pass of the same call releases it,
    // and the next call makes it released earlier.
    EXPECT_EQ(load_u8(ram, kHistoryData + 0), 1u);
    answers.clear();
    store_u8(ram, kMode, 1);
    call(func_80078530, 1);
    EXPECT_EQ(load_u8(ram, kHistoryData + 0), 0u);
    EXPECT_EQ(load_u8(ram, kHistoryData + 1), 3u);  // no new entries outside mode 2
}

TEST_F(InputTest, HeldEntriesCountTheirFramesUntilLetGo) {
    store_u32(ram, 0x800C08A4u + 4 * 14, 0x100);
    // Code 4 is device 2, whose key 14 is answered as held. 254 frames is one below the limit, so
    // the first call reaches 255 and the second must stay there.
    event(0, 2, 4, 254, 14);
    event(1, 2, 1, 0, 14);  // a source that is not polled here
    // Code 3 is device 1 with direction 1, for which no held answer is given, so this entry is let
    // go.
    event(2, 2, 3, 9, 1);
    answers = {{"func_8009A334", 2, 0x100}};
    call(func_80078530, 1);
    EXPECT_EQ(load_u8(ram, kHistoryData + 0 + 2), 255u);
    EXPECT_EQ(load_u8(ram, kHistoryData + 0), 2u);
    // A released entry needs two calls to reach state 0: the first takes it from 2 to 1 and the
    // second from 1 to 0.
    call(func_80078530, 1);
    EXPECT_EQ(load_u8(ram, kHistoryData + 0 + 2), 255u);
    EXPECT_EQ(load_u8(ram, kHistoryData + 6), 0u);
    EXPECT_EQ(load_u8(ram, kHistoryData + 12), 0u);
}

// ---- set-up ----

TEST_F(InputTest, SetUpKeepsTheModuleIdAndCreatesItsHeap) {
    // 255 means that no module id has been assigned yet.
    store_u8(ram, 0x800C07C0u, 255);
    // Heap addresses are kept in a table of words indexed by module id, and the id will be 7.
    store_u32(ram, 0x800E0DF8u + 4 * 7, 0x80330000u);
    int ids = 0;
    // A second request would return 8, so finding 7 at the end shows that the stored id was not
    // replaced by the repeated set-up.
    TARVO_REPLACE(doubles, func_80077E90, [&](std::uint8_t*, cpu_context* c) { set_ret(c, 7 + ids++); });
    TARVO_REPLACE(doubles, func_8009BFE0);
    std::vector<std::uint32_t> stack;
    TARVO_REPLACE(doubles, func_8009A948, [&](std::uint8_t* r, cpu_context* c) {
        // Under the console's calling convention the first four arguments are in registers and the
        // fifth onwards on the stack, from sp + 0x10.
        for (std::uint32_t i = 0; i < 3; ++i) stack.push_back(load_u32(r, reg_u32(c, sp) + 0x10 + 4 * i));
    });
    call(func_8007A2C0);
    call(func_8007A2C0);
    call(func_8007A314, 9000);
    EXPECT_EQ(load_u8(ram, 0x800C07C0u), 7u);
    const auto groups = doubles.calls_of("func_8009BFE0");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].a[0], 7u);
    EXPECT_EQ(groups[1].a[1], 1u);
    const Call heap = doubles.calls_of("func_8009A948").at(0);
    EXPECT_EQ(heap.a[0], 0u);
    EXPECT_EQ(heap.a[1], 7u);
    EXPECT_EQ(heap.a[2], 0x80330000u);
    EXPECT_EQ(heap.a[3], 9000u);
    EXPECT_EQ(stack, (std::vector<std::uint32_t>{100000, 4, 13}));
}

TEST_F(InputTest, StartClearsStateAndMarksPresentDevices) {
    store_u8(ram, 0x800C07C0u, 7);
    TARVO_REPLACE(doubles, func_8009BE94, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 7u);
        EXPECT_EQ(reg_u32(c, a1), 0u);
        EXPECT_EQ(reg_u32(c, a2), 0u);
    });
    TARVO_REPLACE(doubles, func_8009AD04, [](std::uint8_t*, cpu_context* c) {
        // Five history entries of 6 bytes each.
        EXPECT_EQ(reg_u32(c, a0), 30u);
        set_ret(c, 0x80250000u);
    });
    std::uint32_t start_result = 0x7FFF;
    TARVO_REPLACE(doubles, func_80098F60, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 2u);
        set_ret(c, start_result);
    });
    TARVO_REPLACE(doubles, func_80099434);
    // This failing status does not keep a device from being marked, as the later start shows; the
    // two queries below decide that.
    TARVO_REPLACE(doubles, func_80099C0C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x7FFF); });
    TARVO_REPLACE(doubles, func_80099640, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == 1 ? 0x7FFF : 0); });
    TARVO_REPLACE(doubles, func_80099C3C, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == 2 ? kFalse : kTrue); });
    for (std::uint32_t i = 0; i < 30; ++i) store_u8(ram, 0x80250000u + i, 0xEE);
    store_u8(ram, kTypes + 4, 3);
    // Byte 575 lies beyond the 16 * 32 bytes of the devices, so this checks that the clearing
    // reaches past them.
    store_u8(ram, kHold + 575, 9);
    store_u8(ram, kMode, 2);
    // The length is taken from the low 16 bits, so 0x10005 gives 5 entries.
    call(func_8007A368, 0x10005);
    EXPECT_EQ(load_u16(ram, kHistoryLen), 5u);
    EXPECT_EQ(load_u32(ram, kHistory), 0x80250000u);
    EXPECT_EQ(load_u8(ram, 0x80250000u + 29), 0u);
    EXPECT_EQ(load_u8(ram, kTypes + 4), 0u);
    EXPECT_EQ(load_u8(ram, kHold + 575), 0u);
    EXPECT_EQ(load_u8(ram, kMode), 0u);  // the library did not start
    EXPECT_EQ(doubles.count("func_80099434"), 0u);

    start_result = 0;
    call(func_8007A368, 5);
    EXPECT_EQ(load_u8(ram, kMode), 1u);
    // Device 1 fails the status query and device 2 the true-or-false query, so both stay 0. A
    // device is marked present when it passes both.
    const std::uint8_t want[17] = {1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};  // 16 devices at most
    for (std::uint32_t d = 0; d < 17; ++d) EXPECT_EQ(load_u8(ram, kTypes + d), want[d]) << d;
}

TEST_F(InputTest, ActivationAndDeviceSwitching) {
    store_u32(ram, kCount, 2);
    for (std::uint32_t i = 0; i < 2; ++i) store_u32(ram, cond(i) + 0x28, 9);
    // Activation sets the duration to -2 instead of -1, because -1 would read as a condition that
    // has just become false.
    call(func_8007A53C);
    for (std::uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(load_u8(ram, cond(i) + 0x30), 1u);
        EXPECT_EQ(duration(cond(i)), -2);
    }
    // A false first evaluation after activation shows no falling edge.
    op(kExprs, False);
    store_u32(ram, cond(0) + 0x1C, kExprs);
    store_u32(ram, cond(1) + 0x1C, kExprs);
    call(func_8007838C);
    EXPECT_EQ(call(func_8007835C, cond(0)), 0u);
    call(func_8007A5AC, cond(1));
    EXPECT_EQ(load_u8(ram, cond(1) + 0x30), 0u);
    store_u32(ram, cond(0) + 0x28, 4);
    // This puts the duration back to -2 while the record stays active, so an input that was
    // already down counts as new again.
    call(func_8007A4EC);
    EXPECT_EQ(duration(cond(0)), -2);
    EXPECT_EQ(load_u8(ram, cond(0) + 0x30), 1u);

    TARVO_REPLACE(doubles, func_80099CB8);
    TARVO_REPLACE(doubles, func_80099D38);
    // Switching on changes type 1 to 4 with one library call for each such device, and leaves
    // types 0, 2, 3 and 4 alone.
    const std::uint8_t types[16] = {0, 1, 3, 4, 1, 2};
    for (std::uint32_t d = 0; d < 16; ++d) store_u8(ram, kTypes + d, types[d]);
    call(func_8007A648);
    const std::uint8_t polled[6] = {0, 4, 3, 4, 4, 2};
    for (std::uint32_t d = 0; d < 6; ++d) EXPECT_EQ(load_u8(ram, kTypes + d), polled[d]) << d;
    const auto on = doubles.calls_of("func_80099CB8");
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[0].a[0], 1u);
    EXPECT_EQ(on[1].a[0], 4u);
    // Switching off returns both type 3 and type 4 to 1, so devices 1 to 4 each get a library
    // call, including device 2, which was not switched on here.
    call(func_8007A5BC);
    const std::uint8_t idle[6] = {0, 1, 1, 1, 1, 2};
    for (std::uint32_t d = 0; d < 6; ++d) EXPECT_EQ(load_u8(ram, kTypes + d), idle[d]) << d;
    EXPECT_EQ(doubles.count("func_80099D38"), 4u);
}

TEST_F(InputTest, ModuleAllocationZeroesOrStopsTheGame) {
    store_u8(ram, 0x800C07C0u, 7);
    std::uint32_t block = 0x80260000u;
    TARVO_REPLACE(doubles, func_8009BE94);
    TARVO_REPLACE(doubles, func_8009AD04, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), 0u);
        set_ret(c, block);
    });
    TARVO_REPLACE(doubles, func_80078054);
    TARVO_REPLACE(doubles, func_800781BC);
    // The bytes on either side of the end of a 4-byte block show that exactly the requested size
    // is zeroed.
    store_u8(ram, block + 3, 0xEE);
    store_u8(ram, block + 4, 0xEE);
    EXPECT_EQ(call(func_8007A6D8, 4), block);
    EXPECT_EQ(load_u8(ram, block + 3), 0u);
    EXPECT_EQ(load_u8(ram, block + 4), 0xEEu);
    // An allocation result of 0 means failure, and the stop routine is then called with the module
    // id 7 as its second argument.
    block = 0;
    call(func_8007A6D8, 4);
    const Call r = doubles.calls_of("func_800781BC").at(0);
    EXPECT_EQ(r.a[0], 15u);
    EXPECT_EQ(r.a[1], 7u);
    EXPECT_EQ(r.a[2], 0u);
    EXPECT_EQ(r.a[3], 14u);
    EXPECT_EQ(doubles.calls_of("func_80078054").at(0).a[0], 0u);
}

}  // namespace
