// Sound instances routed by kind, and the kinds 10, 8, 4 and 1 of the sound layer.
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

// Plain words in console memory serve as the instance, its definition and its state. The three
// addresses lie 0x100 bytes apart, so the records built below do not overlap.
constexpr std::uint32_t kInst = 0x80100000u, kDef = 0x80100100u, kState = 0x80100200u;
constexpr std::uint32_t kCallback = 0x800B04A4u;  // an empty routine, replaced by a recording double

// Shared fixture for the kinds: builds instance records by hand, loads the code section so that
// console addresses resolve to functions, and offers doubles for the error report and the pools.
struct SoundKinds : AudioTest {
    Doubles doubles;
    SoundKinds() {
        // Methods and callbacks are reached through their section-1 console addresses.
        tarvo::overlays::reset_for_tests();
        // The order matters: earlier overlay state is dropped first, the code tables are
        // registered next, and then the section is prepared and loaded. Without this, a method
        // address read from console memory, such as kCallback, could not be resolved to a function
        // or its double.
        tarvoed::register_code_tables();
        tarvo::overlays::prepare_sections();
        tarvo::overlays::load_overlay_section(0x1DDF0, 0x80026D80, 0xA2D20);
    }
    // Writes a record of eight words: the state at +0, the definition at +4 and the live flag at
    // +0x14. The kind is not in the instance but at +4 of the definition, so two instances that
    // share a definition also share their kind. The word at +8 starts at 0; the release test sets
    // it to mark a freed instance.
    void instance(std::uint32_t inst, std::uint32_t def, std::uint32_t kind, std::uint32_t state, std::uint32_t live = 1) {
        ram.put_words(inst, {state, def, 0, 0, 0, live, 0, 0});
        store_u32(ram, def + 4, kind);
    }
    // Turns the error report into a recorded call, whose first argument is the error code and
    // whose second is the address of the message.
    void record_errors() { TARVO_REPLACE(doubles, func_800B1DF0); }
    // Pool allocations come from a bump area; releases are recorded.
    std::uint32_t next_block = 0x80200000u;
    // Blocks are handed out 0x100 bytes apart, so the first is 0x80200000 and the second
    // 0x80200100, and tests can tell them apart by address. The blocks are not cleared, and the
    // release double leaves their memory as it is, which lets a test read a state after its
    // release.
    void pools() {
        TARVO_REPLACE(doubles, func_800B20CC, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, next_block);
            next_block += 0x100;
        });
        TARVO_REPLACE(doubles, func_800B22E4);
    }
};

// The kind test belongs to the operation, not to the caller: with kind 4 the call answers 0 and
// reports error 21, and the routine for kind 2 is not reached. The new definition pointer is
// written to the instance even so.
TEST_F(SoundKinds, KindTwoOperationsReportOtherKinds) {
    record_errors();
    TARVO_REPLACE(doubles, func_800AA390, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    instance(kInst, kDef, 4, kState);
    EXPECT_EQ(call(func_800AD460, kInst, 0x80100400u), 0u);
    EXPECT_EQ(load_u32(ram, kInst + 4), 0x80100400u);  // stored in spite of the wrong kind
    EXPECT_EQ(load_u32(ram, kInst), kState);
    const Call e = doubles.calls_of("func_800B1DF0").at(0);
    EXPECT_EQ(e.a[0], 21u);
    EXPECT_EQ(e.a[1], 0x800C9360u);
    EXPECT_EQ(doubles.count("func_800AA390"), 0u);

    // The instance is rebuilt because the call above replaced its definition word with 0x80100400.
    // The kind 2 routine then receives the state address, not the instance, and its result 1 is
    // handed back.
    instance(kInst, kDef, 2, kState);
    EXPECT_EQ(call(func_800AD460, kInst, kDef), 1u);
    const Call k2 = doubles.calls_of("func_800AA390").at(0);
    EXPECT_EQ(k2.a[0], kState);
    EXPECT_EQ(k2.a[1], kDef);
}

// Kind 4 would be the wrong kind here, but the word at +8 is looked at first.
TEST_F(SoundKinds, ReleaseOfAFreedInstanceSkipsTheKindTest) {
    record_errors();
    TARVO_REPLACE(doubles, func_800AA308);
    TARVO_REPLACE(doubles, func_800ABFB0);
    instance(kInst, kDef, 4, kState);
    store_u32(ram, kInst + 8, 1);
    call(func_800AD4E8, kInst);
    // Comparing the complete list of call names shows two things at once: no error was reported,
    // and func_800AA308 was left out.
    EXPECT_EQ(doubles.call_names(), std::vector<std::string>{"func_800ABFB0"});
    EXPECT_EQ(doubles.calls_of("func_800ABFB0").at(0).a[0], kInst);
}

// The live flag at +0x14 is tested before the table is used: with 0 the result is -2 and no method
// runs.
TEST_F(SoundKinds, RoutedCallGoesThroughTheMethodTable) {
    instance(kInst, kDef, 3, kState, 0);
    EXPECT_EQ(call(func_800AD5E0, kInst, 5, 6, 7), static_cast<std::uint32_t>(-2));
    store_u32(ram, kInst + 0x14, 1);
    // The table has rows of 24 bytes, indexed by kind, and this method sits at +0x10 of its row.
    // For kind 3 that is 0x800C5260 + 72 + 16 = 0x800C52B8.
    store_u32(ram, 0x800C5260u + 24 * 3 + 0x10, kCallback);
    TARVO_REPLACE(doubles, func_800B04A4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 42); });
    EXPECT_EQ(call(func_800AD5E0, kInst, 5, 6, 7), 42u);
    const Call m = doubles.calls_of("func_800B04A4").at(0);
    // The method gets the state in place of the instance; the arguments 5, 6 and 7 keep their
    // positions.
    EXPECT_EQ((std::vector<std::uint32_t>{m.a[0], m.a[1], m.a[2], m.a[3]}), (std::vector<std::uint32_t>{kState, 5, 6, 7}));
}

// Follows the chain from the outer instance to its state, from there to the sub-instance and its
// node, and ends at the playback handle at +4 of the node. The state of kind 10 holds the
// sub-instance in its first word and a live flag in its second.
TEST_F(SoundKinds, QueryOfKindTenForwardsToItsKindOneSubInstance) {
    constexpr std::uint32_t kSub = 0x80100300u, kSubDef = 0x80100380u, kNode = 0x80100400u;
    instance(kInst, kDef, 10, kState);
    ram.put_words(kState, {kSub, 1});
    instance(kSub, kSubDef, 1, kNode);
    store_u32(ram, kNode + 4, 0xABCD);
    TARVO_REPLACE(doubles, func_800ABD48, [](std::uint8_t*, cpu_context* c) { set_ret(c, static_cast<std::uint32_t>(-1)); });
    EXPECT_EQ(call(func_800AD62C, kInst), static_cast<std::uint32_t>(-1));
    EXPECT_EQ(doubles.calls_of("func_800ABD48").at(0).a[0], 0xABCDu);  // the playback handle
    record_errors();
    // Kind 12 also answers -1, the same value the doubled query gave above, so the reported error
    // 21 is what tells the two cases apart.
    store_u32(ram, kDef + 4, 12);
    EXPECT_EQ(call(func_800AD62C, kInst), static_cast<std::uint32_t>(-1));
    EXPECT_EQ(doubles.calls_of("func_800B1DF0").at(0).a[0], 21u);
}

// ---- Kind 10 ----
struct WeightedChoice : SoundKinds {
    static constexpr std::uint32_t kList = 0x80100500u, kOut = 0x80100600u;
    // The draw that the doubled generator returns next; choose() sets it.
    std::uint32_t random = 0;
    WeightedChoice() {
        // The double also checks the requested range. Draws are asked for out of 0x10000, so a
        // weight of 0x8000 stands for one half.
        TARVO_REPLACE(doubles, func_800AA470, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 0x10000u);
            set_ret(c, random);
        });
    }
    // Field layout of a kind 10 definition: the weight of choosing nothing at +0x18, the flag
    // against choosing nothing twice at +0x1C, the last choice at +0x20, the list at +0x24 and its
    // length at +0x28. A list entry has three words: definition, weight and whether it may repeat.
    // The default -2 for the last choice is neither an index nor -1, the mark for nothing, so it
    // excludes no candidate.
    void def10(std::uint32_t nothing, std::vector<std::uint32_t> entries, std::int32_t last = -2, std::uint32_t forced = 0) {
        store_u32(ram, kDef + 4, 10);
        store_u32(ram, kDef + 0x18, nothing);
        store_u32(ram, kDef + 0x1C, forced);
        store_u32(ram, kDef + 0x20, static_cast<std::uint32_t>(last));
        store_u32(ram, kDef + 0x24, kList);
        store_u32(ram, kDef + 0x28, static_cast<std::uint32_t>(entries.size() / 3));
        ram.put_words(kList, entries);
    }
    // The choice comes back through the output word at kOut, not as the return value. The
    // definition is changed as well, since the choice is recorded at +0x20, so the order of calls
    // in a test affects the results.
    std::uint32_t choose(std::uint32_t r) {
        random = r;
        call(func_800AD970, kOut, kDef);
        return load_u32(ram, kOut);
    }
};

// Walks through the rules of one draw: first the threshold for nothing, then the entries with
// their weights, and at the end the fallback to the last entry.
TEST_F(WeightedChoice, ThresholdExclusionAndFallback) {
    def10(0x10000, {0xA000, 0x8000, 1});
    EXPECT_EQ(choose(0xFFFF), 0u);  // below W: nothing
    EXPECT_EQ(load_s32(ram, kDef + 0x20), -1);
    store_u32(ram, kDef + 0x1C, 1);  // nothing is not chosen twice in a row
    // The draw 0xFFFF is still below 0x10000, but the recorded -1 together with the flag rules out
    // nothing, so the single entry is taken although the draw exceeds its weight 0x8000.
    EXPECT_EQ(choose(0xFFFF), 0xA000u);

    // Two entries of one half each, with entry 0 marked as the last choice and not repeatable. The
    // draw 0x1000 would fall on entry 0; that entry is skipped, 0x1000 - 0x8000 is negative, and
    // entry 1 is hit. On the next draw entry 1 is the last choice, so entry 0 is allowed again.
    def10(0, {0xA000, 0x8000, 0, 0xB000, 0x8000, 1}, 0);
    EXPECT_EQ(choose(0x1000), 0xB000u);  // entry 0 may not repeat; its weight is still subtracted
    EXPECT_EQ(load_s32(ram, kDef + 0x20), 1);
    EXPECT_EQ(choose(0x1000), 0xA000u);
    EXPECT_EQ(choose(0x20000), 0xB000u);  // beyond all weights: the last entry, index n
    EXPECT_EQ(load_s32(ram, kDef + 0x20), 2);
    // The recorded index is now 2, outside the list of two entries. In this condition the output
    // is taken from the global word at 0x800C5380, as the second call shows after that word has
    // been set.
    call(func_800ADAEC, kOut, kDef);
    store_u32(ram, 0x800C5380u, 0x5380);
    call(func_800ADAEC, kOut, kDef);
    EXPECT_EQ(load_u32(ram, kOut), 0x5380u);
}

// With a length of 0 the recorded index is 0, which is again the index n. A start that gets no
// memory for its state must answer -1 before it tries to start a sub-instance.
TEST_F(WeightedChoice, EmptyListsAndFailedAllocationsChooseNothing) {
    def10(0, {});
    EXPECT_EQ(choose(0x8000), 0u);  // no last entry to fall back on
    EXPECT_EQ(load_s32(ram, kDef + 0x20), 0);
    TARVO_REPLACE(doubles, func_800B20CC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    TARVO_REPLACE(doubles, func_800ACC70);
    EXPECT_EQ(call(func_800ADB3C, kDef, 1, 2, 3), static_cast<std::uint32_t>(-1));
    EXPECT_EQ(doubles.count("func_800ACC70"), 0u);
}

// Checks which values the start hands to its sub-instance and what becomes of the state when that
// start fails.
TEST_F(WeightedChoice, StartPassesItsArgumentsAndReleasesOnFailure) {
    pools();
    def10(0, {0xA000, 0x10000, 1});
    std::uint32_t handle = 0x77;
    TARVO_REPLACE(doubles, func_800ACC70, [&](std::uint8_t* r, cpu_context* c) {
        // In the MIPS o32 convention the fifth and sixth arguments lie at sp + 0x10 and sp + 0x14
        // of the callee. The pool has already moved on by 0x100, hence the subtraction to get back
        // to the state just allocated.
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x10), 0x44u);
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x14), next_block - 0x100 + 4);  // owner word of the state
        set_ret(c, handle);
    });
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0x44);
    EXPECT_EQ(call(func_800ADB3C, kDef, 1, 2, 3), 0x80200000u);
    const Call s = doubles.calls_of("func_800ACC70").at(0);
    EXPECT_EQ((std::vector<std::uint32_t>{s.a[0], s.a[1], s.a[2], s.a[3]}), (std::vector<std::uint32_t>{0xA000, 1, 2, 3}));
    // The state keeps the handle in its first word. Its second word is 1 although the double does
    // not write it, so the start itself marks the sub-instance as living.
    EXPECT_EQ(load_u32(ram, 0x80200000u), 0x77u);
    EXPECT_EQ(load_u32(ram, 0x80200004u), 1u);
    handle = static_cast<std::uint32_t>(-1);
    // The stack slot of an argument belongs to the callee in this convention, so it is written
    // again before the second start. That start takes the second block, 0x80200100, and must give
    // the same block back when the handle is -1.
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0x44);
    EXPECT_EQ(call(func_800ADB3C, kDef, 1, 2, 3), static_cast<std::uint32_t>(-1));
    EXPECT_EQ(doubles.calls_of("func_800B22E4").at(0).a[1], 0x80200100u);
}

// The first half resolves a definition down to a kind that needs no further choice; the second
// half turns a bank entry into a kind 10 definition.
TEST_F(WeightedChoice, ResolutionFollowsKindsAndCopiesBankEntries) {
    constexpr std::uint32_t kLeaf = 0x80100700u;
    def10(0, {kLeaf, 0x10000, 1});
    store_u32(ram, kLeaf + 4, 3);
    EXPECT_EQ(call(func_800AD720, kOut, kDef, 0, 1), kOut);
    EXPECT_EQ(load_u32(ram, kOut), kLeaf);  // kind 3 returned unchanged
    record_errors();
    // Kind 7 cannot be resolved: the error is reported once, and the word at 0x800C5380 takes the
    // place of the result.
    store_u32(ram, kLeaf + 4, 7);
    store_u32(ram, 0x800C5380u, 0x999);
    call(func_800AD720, kOut, kDef, 0, 0);  // the last choice, then an unknown kind
    EXPECT_EQ(load_u32(ram, kOut), 0x999u);
    EXPECT_EQ(doubles.count("func_800B1DF0"), 1u);

    const std::uint32_t bank = 0x80100800u, base = 0x80110000u, def = 0x80100900u;
    ram.put_words(bank, {0x11, 10, 0x33, 0, 0x40, 0x07000000, 2, 0x4000});
    // List offsets in a bank are relative to the base, so 0x40 leads to 0x80110040. The rows are
    // 12 bytes long, and their first words are numbers that func_800A7CCC turns into addresses,
    // 0x00010002 becoming 0x80300002 with this double. The replacement happens in place, in the
    // bank data and not in a copy.
    ram.put_words(base + 0x40, {0x00010002, 0x8000, 1, 0x00010003, 0x8000, 0});
    TARVO_REPLACE(doubles, func_800A7CCC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80300000u + (reg_u32(c, a0) & 0xFFFF)); });
    EXPECT_EQ(call(func_800ADDEC, bank, def, base), 1u);
    EXPECT_EQ(load_u32(ram, def + 0x24), base + 0x40);
    EXPECT_EQ(load_u32(ram, base + 0x40), 0x80300002u);
    EXPECT_EQ(load_u32(ram, base + 0x4C), 0x80300003u);
    // Console memory is big-endian, so the top byte of 0x07000000 is the one that arrives here.
    EXPECT_EQ(load_u8(ram, def + 0x0C), 7u);
    EXPECT_EQ(load_u32(ram, def + 0x14), 2u);
    EXPECT_EQ(load_u32(ram, def + 0x18), 0x4000u);
    // A fresh definition starts with -2, meaning that no choice has been made yet.
    EXPECT_EQ(load_s32(ram, def + 0x20), -2);
}

// ---- Kind 8 ----
struct KeyedSwitch : SoundKinds {
    static constexpr std::uint32_t kList = 0x80100500u, kOut = 0x80100600u, kSrc = 0x80100A00u;
    static constexpr std::uint32_t kA = 0x80100700u, kB = 0x80100780u;
    // Kind 8 maps keys to definitions: the list at +0x14 holds pairs of definition and key, here
    // key 1 for kA and key 2 for kB, with the length at +0x18 and the default key at +0x24. Flag
    // 0x20 in the source asks for a computed key. The listener count at +0x24 of the source has to
    // be 1, because the key-function words are found behind the listener entries.
    KeyedSwitch() {
        store_u32(ram, kDef + 4, 8);
        store_u32(ram, kDef + 0x14, kList);
        store_u32(ram, kDef + 0x18, 2);
        store_u32(ram, kDef + 0x24, 2);
        ram.put_words(kList, {kA, 1, kB, 2});
        store_u32(ram, kA + 4, 1);
        store_u32(ram, kB + 4, 2);
        store_u32(ram, kSrc + 0x20, 0x20);
        store_u32(ram, kSrc + 0x24, 1);
        store_u32(ram, kSrc + 0x38, 5);  // key-function number after one listener entry
        store_u32(ram, kSrc + 0x3C, 6);
    }
    // Fixes the answer of the key function; a later call within the same test replaces the earlier
    // answer.
    void key(std::uint32_t k) {
        TARVO_REPLACE(doubles, func_800A62F8, [k](std::uint8_t*, cpu_context* c) { set_ret(c, k); });
    }
};

// Key 3 is not in the list, so the default key 2 selects kB, while key 1 selects kA directly.
// Without flag 0x20 the function's answer 1 is ignored and the default key decides again.
TEST_F(KeyedSwitch, ComputedKeysFallBackToTheDefaultKey) {
    key(3);
    call(func_800AEF70, kOut, kDef, kSrc);
    EXPECT_EQ(load_u32(ram, kOut), kB);
    const Call k = doubles.calls_of("func_800A62F8").at(0);
    EXPECT_EQ((std::vector<std::uint32_t>{k.a[0], k.a[1], k.a[2]}), (std::vector<std::uint32_t>{5, 6, kDef}));
    key(1);
    call(func_800AEF70, kOut, kDef, kSrc);
    EXPECT_EQ(load_u32(ram, kOut), kA);
    store_u32(ram, kSrc + 0x20, 0);  // own default key
    call(func_800AEF70, kOut, kDef, kSrc);
    EXPECT_EQ(load_u32(ram, kOut), kB);
    // This routine tells whether a definition is of kind 8; a null definition answers 0.
    EXPECT_EQ(call(func_800AF5C0, kDef), 1u);
    EXPECT_EQ(call(func_800AF5C0, kA), 0u);
    EXPECT_EQ(call(func_800AF5C0, 0), 0u);
}

// Key 3 has no entry and the default key -1 has none either. The state is already allocated by
// then and must be released. The completion callback stays silent, because nothing was started
// that could complete.
TEST_F(KeyedSwitch, StartWithoutSelectionReleasesWithoutCallback) {
    pools();
    key(3);
    store_u32(ram, kDef + 0x24, static_cast<std::uint32_t>(-1));
    TARVO_REPLACE(doubles, func_800B04A4);
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 9);
    EXPECT_EQ(call(func_800AF09C, kDef, kSrc, 1, kCallback), static_cast<std::uint32_t>(-1));
    EXPECT_EQ(doubles.count("func_800B22E4"), 1u);
    EXPECT_EQ(doubles.count("func_800B04A4"), 0u);
}

// An update computes the key again and compares the selection with the one kept at +4 of the
// state. A change stops the old sub-instance before the new one starts.
TEST_F(KeyedSwitch, UpdateReselectsStopsOldThenStartsNew) {
    pools();
    key(1);
    TARVO_REPLACE(doubles, func_800ACC70, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x55); });
    TARVO_REPLACE(doubles, func_800ACE3C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    TARVO_REPLACE(doubles, func_800ACF14);
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 9);
    const std::uint32_t s = call(func_800AF09C, kDef, kSrc, 0x31, kCallback);
    ASSERT_EQ(s, 0x80200000u);
    EXPECT_EQ(load_u32(ram, s + 4), kA);
    // Both tests that reselect set this word of the definition before the update that is to choose
    // again.
    store_u32(ram, kDef + 0x28, 1);
    EXPECT_EQ(call(func_800AF178, s, kSrc), 1u);  // same selection: only the update
    EXPECT_EQ(doubles.count("func_800ACE3C"), 1u);
    key(2);
    EXPECT_EQ(call(func_800AF178, s, kSrc), 1u);
    std::vector<std::string> tail;
    // Keeps just the starts and stops, in the order they happened; the key and pool calls in
    // between would hide the sequence.
    for (const Call& c : doubles.calls())
        if (c.name == "func_800ACF14" || c.name == "func_800ACC70") tail.push_back(c.name);
    EXPECT_EQ(tail, (std::vector<std::string>{"func_800ACC70", "func_800ACF14", "func_800ACC70"}));
    // The new sub-instance gets the source and the argument 0x31 from the first start, but 0 as
    // its fourth argument: the callback remains with the kind 8 state and is not passed down.
    const Call again = doubles.calls_of("func_800ACC70").at(1);
    EXPECT_EQ((std::vector<std::uint32_t>{again.a[0], again.a[1], again.a[2], again.a[3]}),
              (std::vector<std::uint32_t>{kB, kSrc, 0x31, 0}));
    EXPECT_EQ(load_u32(ram, s + 4), kB);
    // The stop runs the completion callback once with its argument.
    TARVO_REPLACE(doubles, func_800B04A4);
    // The 9 was given on the stack at the start and kept in the state until now.
    call(func_800AF2D4, s);
    EXPECT_EQ(doubles.calls_of("func_800B04A4").at(0).a[0], 9u);
}

// The word at +0x18 of the state tells whether the sub-instance still lives. With 0 there, a stop
// through the old handle could hit an unrelated sound, so reselection goes straight to the new
// start.
TEST_F(KeyedSwitch, ReselectionAfterTheSubInstanceEndedStopsNothing) {
    pools();
    key(1);
    TARVO_REPLACE(doubles, func_800ACC70, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x55); });
    TARVO_REPLACE(doubles, func_800ACF14);
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 9);
    const std::uint32_t s = call(func_800AF09C, kDef, kSrc, 0x31, 0);
    store_u32(ram, s + 0x18, 0);  // the sub-instance was released (its handle may be reused)
    store_u32(ram, kDef + 0x28, 1);
    key(2);
    EXPECT_EQ(call(func_800AF178, s, kSrc), 1u);
    EXPECT_EQ(doubles.count("func_800ACF14"), 0u);
    // The doubled start does nothing but return a handle, so the live word is still 0 after this
    // second start. That is why the next update, with an unchanged selection, ends the state and
    // releases it.
    EXPECT_EQ(doubles.count("func_800ACC70"), 2u);
    // Same selection with the sub-instance gone: the state ends.
    EXPECT_EQ(call(func_800AF178, s, kSrc), 0u);
    EXPECT_EQ(doubles.calls_of("func_800B22E4").at(0).a[1], s);
}

// Two kinds of absence are told apart: -2 comes from a sub-instance that is not live, -1 from a
// state whose own live word at +4 is 0. The update in the second case also releases the state,
// without forwarding.
TEST_F(SoundKinds, KindTenMembersForwardWhileTheSubInstanceLives) {
    pools();
    TARVO_REPLACE(doubles, func_800ACE3C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    instance(kInst, kDef, 1, 0x80100400u, 0);
    ram.put_words(kState, {kInst, 1});
    EXPECT_EQ(call(func_800ADBF8, kState, 0xA0), 1u);
    const Call u = doubles.calls_of("func_800ACE3C").at(0);
    EXPECT_EQ(u.a[0], kInst);
    EXPECT_EQ(u.a[1], 0xA0u);
    EXPECT_EQ(call(func_800ADD50, kState), static_cast<std::uint32_t>(-2));  // the sub-instance (not live here)
    store_u32(ram, kState + 4, 0);
    EXPECT_EQ(call(func_800ADBF8, kState, 0xA0), 0u);
    EXPECT_EQ(doubles.count("func_800ACE3C"), 1u);
    EXPECT_EQ(doubles.calls_of("func_800B22E4").at(0).a[1], kState);
    EXPECT_EQ(call(func_800ADD50, kState), static_cast<std::uint32_t>(-1));
}

// Bank entries use their own kind number, 5, for what becomes kind 8 in memory. The default key 3
// comes from +0x28 of the bank entry, and the list is resolved in place, as for kind 10.
TEST_F(KeyedSwitch, KindFiveBankEntriesBecomeKindEight) {
    const std::uint32_t bank = 0x80100800u, def = 0x80100900u, base = 0x80110000u;
    ram.put_words(bank, {0, 5, 0, 0, 0x40, 0, 0, 0, 1, 7, 3, 1, 0xEE});
    ram.put_words(base + 0x40, {0x00010004, 3});
    TARVO_REPLACE(doubles, func_800A7CCC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80300004u); });
    EXPECT_EQ(call(func_800AF4C4, bank, def, base), 1u);
    EXPECT_EQ(load_u32(ram, def + 4), 8u);
    EXPECT_EQ(load_u32(ram, bank + 4), 5u);  // the bank entry itself is untouched
    EXPECT_EQ(load_u32(ram, def + 0x14), base + 0x40);
    EXPECT_EQ(load_u32(ram, def + 0x18), 1u);
    EXPECT_EQ(load_u32(ram, def + 0x24), 3u);
    EXPECT_EQ(load_u32(ram, base + 0x40), 0x80300004u);
}

// ---- Kind 4 ----
struct StepSequence : SoundKinds {
    static constexpr std::uint32_t kSteps = 0x80100500u, kSrc = 0x80100A00u, kLive = 0x80100B00u;
    // Definitions in the order they were started, which is the order of the steps played.
    std::vector<std::uint32_t> started;
    StepSequence() {
        pools();
        // The resize double returns the old block unchanged, so addresses kept in a slot stay
        // valid.
        TARVO_REPLACE(doubles, func_800B218C, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a1)); });
        // Handles count up from 0x101, so a handle tells which start produced it.
        TARVO_REPLACE(doubles, func_800ACC70, [this](std::uint8_t*, cpu_context* c) {
            started.push_back(reg_u32(c, a0));
            set_ret(c, 0x100 + static_cast<std::uint32_t>(started.size()));
        });
        TARVO_REPLACE(doubles, func_800B04A4);
        // Runs after the doubles are in place, so that an allocation made here would come from the
        // bump area.
        call(func_800AE0F0);
    }
    // Builds a kind 4 definition with n steps. The loop range s to e is inclusive, r is -1 for no
    // inner loop, and repeat restarts the entire sequence. A step takes 16 bytes with its
    // definition in the last word, so step 2 has 0xD002 at kSteps + 44.
    void def4(std::uint32_t n, std::uint32_t s, std::uint32_t e, std::int32_t r, std::uint32_t repeat = 0) {
        ram.put_words(kDef, {0, 4, 0, 0, 1, repeat, s, e, static_cast<std::uint32_t>(r), n, kSteps, n});
        for (std::uint32_t i = 0; i < n; ++i) store_u32(ram, kSteps + 16 * i + 12, 0xD000 + i);
    }
    // Passes 0x66 as the callback's argument and kLive as the address of the owner's live word,
    // both on the stack. The result is a slot number, not an address; slots are 68 bytes long and
    // begin at 0x800DC9D0.
    std::uint32_t start() {
        store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0x66);
        store_u32(ram, reg_u32(&ctx, sp) + 0x14, kLive);
        return call(func_800AE25C, kDef, kSrc, 0x31, kCallback);
    }
};

// The start itself plays step 0, so three advances play steps 1 and 2 and then find the end. At
// the end the slot is freed, the owner's live word is cleared and the callback runs.
TEST_F(StepSequence, PlaysStepsInOrderThenRunsTheCallbackOnce) {
    def4(3, 0, 0, -1);
    const std::uint32_t slot = start();
    ASSERT_EQ(slot, 0u);
    EXPECT_EQ(load_u32(ram, kLive), 1u);
    for (int i = 0; i < 3; ++i) call(func_800AE500, slot);
    EXPECT_EQ(started, (std::vector<std::uint32_t>{0xD000, 0xD001, 0xD002}));
    EXPECT_EQ(load_u32(ram, 0x800DC9D0u), 0u);  // slot given back
    EXPECT_EQ(load_u32(ram, kLive), 0u);
    const CallList cb = doubles.calls_of("func_800B04A4");
    ASSERT_EQ(cb.size(), 1u);
    EXPECT_EQ(cb[0].a[0], 0x66u);
}

// With r = 0 the range 1 to 2 is played one extra time. The start and five advances give six
// steps, and the last one has just begun when the test ends.
TEST_F(StepSequence, InnerLoopRepeatsItsRange) {
    def4(4, 1, 2, 0);
    const std::uint32_t slot = start();
    for (int i = 0; i < 5; ++i) call(func_800AE500, slot);
    EXPECT_EQ(started, (std::vector<std::uint32_t>{0xD000, 0xD001, 0xD002, 0xD001, 0xD002, 0xD003}));
}

// Ten slots exist, numbered 0 to 9, and a start takes the first free one.
TEST_F(StepSequence, EleventhStartAndBadRangesFail) {
    TARVO_REPLACE(doubles, func_800B1E6C);
    record_errors();
    def4(2, 0, 1, -1);
    for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(start(), i);
    EXPECT_EQ(start(), static_cast<std::uint32_t>(-1));
    const Call full = doubles.calls_of("func_800B1E6C").at(0);
    EXPECT_EQ(full.a[0], 22u);
    EXPECT_EQ(full.a[1], 0x800C9458u);
    // Without this free slot the next start would fail for lack of room, and the range check would
    // not be what the test sees.
    call(func_800AE7C0, 3);  // stop frees slot 3
    def4(2, 0, 2, -1);       // loop end outside the steps
    EXPECT_EQ(start(), static_cast<std::uint32_t>(-1));
    EXPECT_EQ(doubles.calls_of("func_800B1DF0").at(0).a[0], 27u);
    // The rejected start must leave slot 3 unused, at 0x800DC9D0 + 204.
    EXPECT_EQ(load_u32(ram, 0x800DC9D0u + 68 * 3), 0u);
}

// After func_800AE98C the sequence still runs to its end, but without the callback.
TEST_F(StepSequence, SwitchOperationSilencesTheCallbackAndFailedStartsEnd) {
    def4(2, 0, 0, -1);
    const std::uint32_t slot = start();
    call(func_800AE98C, slot);
    call(func_800AE500, slot);
    call(func_800AE500, slot);
    EXPECT_EQ(doubles.count("func_800B04A4"), 0u);
    // A repeating sequence whose steps can never start ends instead of looping for good.
    def4(2, 0, 0, -1, 1);
    const std::uint32_t s2 = start();
    // Step 0 has already started with a valid handle; from here on starts fail. The advance has to
    // notice that no step can be started, and then frees the slot and clears the owner's live
    // word.
    TARVO_REPLACE(doubles, func_800ACC70, [](std::uint8_t*, cpu_context* c) { set_ret(c, static_cast<std::uint32_t>(-1)); });
    call(func_800AE500, s2);
    EXPECT_EQ(load_u32(ram, 0x800DC9D0u + 68 * s2), 0u);
    EXPECT_EQ(load_u32(ram, kLive), 0u);
}

// The slot keeps a private copy of the source at +0x30, which an update refreshes from the
// caller's source before it is used for the next step.
TEST_F(StepSequence, UpdateRefreshesTheCopyAndAdvancesWhenTheStepEnded) {
    def4(2, 0, 0, -1);
    store_u32(ram, kSrc + 0x24, 0);
    const std::uint32_t slot = start();
    const std::uint32_t copy = load_u32(ram, 0x800DC9D0u + 0x30);
    ASSERT_NE(copy, 0u);
    // The doubled start does not set this word, and without it the update would find no living
    // sub-instance to forward to.
    store_u32(ram, 0x800DC9D0u + 4, 1);  // the step's sub-instance lives
    store_u32(ram, kSrc, 0x12345);
    TARVO_REPLACE(doubles, func_800ACE3C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    // The sub-instance answers 0 for ended, yet the result is 1, because the sequence continues
    // with step 1.
    EXPECT_EQ(call(func_800AE9CC, slot, kSrc), 1u);
    EXPECT_EQ(load_u32(ram, copy), 0x12345u);  // private copy refreshed
    EXPECT_EQ(doubles.calls_of("func_800ACE3C").at(0).a[0], 0x101u);
    EXPECT_EQ(started.back(), 0xD001u);  // ended step: advanced to the next
    const Call next = doubles.calls_of("func_800ACC70").back();
    EXPECT_EQ(next.a[1], copy);
    EXPECT_EQ(next.a[2], 0x31u);
}

// ---- Kind 1 lists ----
TEST_F(SoundKinds, RegistrationReusesItsNode) {
    // A node is identified by the first three arguments. The same three give the same node with
    // its value at +0 replaced, and the count stays at 1.
    pools();
    const std::uint32_t n1 = call(func_800AFB88, 0x70, 1, 0x18, 0xA);
    const std::uint32_t n2 = call(func_800AFB88, 0x70, 1, 0x18, 0xB);
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(load_u32(ram, n1), 0xBu);
    EXPECT_EQ(load_u32(ram, 0x800DCCA8u), 1u);
    const std::uint32_t n3 = call(func_800AFB88, 0x70, 1, 0x19, 0xC);  // key 3 differs
    EXPECT_NE(n3, n1);
    // The nodes are doubly linked, with the next node at +0x10 and the previous one at +0x14.
    // Removing the first node makes n3 the head and clears its back link.
    EXPECT_EQ(load_u32(ram, n1 + 0x10), n3);
    call(func_800AFD20, n1);
    EXPECT_EQ(load_u32(ram, 0x800DCCA0u), n3);
    EXPECT_EQ(load_u32(ram, n3 + 0x14), 0u);
    EXPECT_EQ(load_u32(ram, 0x800DCCA8u), 1u);
}

// A listener created without data is in the list but marked at +0x30 as ignored. Filling it copies
// twelve words and clears the mark; the value 12 at +0x2C proves that the last word arrived.
TEST_F(SoundKinds, ListenersAreCreatedFilledAndRemoved) {
    pools();
    const std::uint32_t t = 0x80100C00u;
    for (std::uint32_t i = 0; i < 12; ++i) store_u32(ram, t + 4 * i, i + 1);
    const std::uint32_t l = call(func_800B000C, 0);
    EXPECT_EQ(load_u32(ram, l + 0x30), 1u);  // ignored until filled
    EXPECT_EQ(load_u32(ram, 0x800DCC90u), 1u);
    call(func_800B01B4, 0x80100D00u, t);      // not in the list: nothing changes
    EXPECT_EQ(load_u32(ram, l + 0x30), 1u);
    call(func_800B01B4, l, t);
    EXPECT_EQ(load_u32(ram, l + 0x30), 0u);
    EXPECT_EQ(load_u32(ram, l + 0x2C), 12u);
    // Taking out the sole listener has to clear the count and the list words together, or later
    // walks would follow a stale pointer.
    call(func_800B0268, l);
    EXPECT_EQ(load_u32(ram, 0x800DCC94u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800DCC98u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800DCC9Cu), 0u);
    EXPECT_EQ(load_u32(ram, 0x800DCC90u), 0u);
}

// The start computes the position, plays with that result and then registers the playback handle
// in a node, which becomes the state of the instance.
TEST_F(SoundKinds, KindOneStartPositionsAndRegisters) {
    pools();
    TARVO_REPLACE(doubles, func_800AF740);
    TARVO_REPLACE(doubles, func_800AB6EC, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x10), 0x44u);
        set_ret(c, 0x600);
    });
    store_u32(ram, kDef + 0x18, 0x18);
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0x44);
    const std::uint32_t node = call(func_800AFDB8, kDef, 0x80100A00u, 2, 3);
    EXPECT_EQ(load_u32(ram, node + 4), 0x600u);
    EXPECT_EQ(load_u32(ram, node + 0x0C), 0x18u);
    const Call pos = doubles.calls_of("func_800AF740").at(0);
    const Call play = doubles.calls_of("func_800AB6EC").at(0);
    EXPECT_EQ(pos.a[0], 0x80100A00u);
    // The second argument of the playback is the output address of the positioning call, which
    // shows that the computed values are the ones played.
    EXPECT_EQ((std::vector<std::uint32_t>{play.a[0], play.a[1], play.a[2], play.a[3]}),
              (std::vector<std::uint32_t>{kDef, pos.a[1], 2, 3}));

    // No node for the registration: the playback is stopped and the start fails.
    TARVO_REPLACE(doubles, func_800B20CC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    TARVO_REPLACE(doubles, func_800ABA7C);
    // The first start left a node with the handle 0x600 here. A second start with the same handle
    // could reuse it without an allocation, and the failure would not occur.
    ram.put_words(0x800DCCA0u, {0, 0, 0});  // empty registration list
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0x44);
    EXPECT_EQ(call(func_800AFDB8, kDef, 0x80100A00u, 2, 3), static_cast<std::uint32_t>(-1));
    EXPECT_EQ(doubles.calls_of("func_800ABA7C").at(0).a[0], 0x600u);
}

}  // namespace
