// The overlay's power-on check, pak screens, note list, stop screen and CPU text renderer, with
// the console-library entries replaced by stand-ins that play a script of controller reads.
#include "modes_fixture.hpp"

#include <deque>

#include "tarvo/registry.hpp"

namespace {
using namespace modes_test;

// Thrown by the idle double so that a routine which ends in an endless idle can hand control back
// to the test; the stop screen test catches it with EXPECT_THROW.
struct IdleReached {};

constexpr std::uint32_t kPad = 0x800FDEB8u, kHeld = 0x800FD03Au, kCursor = 0x800FDE08u, kGlyphBase = 0x800FDED8u;
constexpr std::uint32_t kFont = 0x80500000u, kPicture = 0x80600000u;
constexpr std::uint16_t kA = 0x8000, kB = 0x4000, kStart = 0x1000, kUp = 0x0800, kDown = 0x0400;

// One scripted controller read. The read double stores the buttons at kPad and the stick's Y byte
// at kPad + 3, so an entry such as {kStart} leaves the stick centred.
struct Pad {
    std::uint16_t buttons;
    std::int8_t stick_y = 0;
};

// Drives the power-on check through a scripted console. Each test sets the members below, which
// the doubles read at call time, so values may still be changed after SetUp and before check().
// The result and the recorded calls then show which path was taken.
class PakScreenTest : public ModesTest {
protected:
    // Consumed one entry per osContGetReadData_tarvo call, so the length of the script is part of
    // the expectation: a routine that reads more often than planned fails the test.
    std::deque<Pad> reads;
    std::uint8_t pattern = 1, pak_status = 1;
    // Results of successive osPfsInitPak_tarvo calls, first to last; once the queue is empty every
    // further call answers 0, which means the pak is accepted.
    std::deque<std::uint32_t> init_answers;
    std::uint32_t used_notes = 0;
    // Answer of osPfsFileState_tarvo per note slot. 0 means the slot holds a note, and the default
    // 5 is an error that makes it count as empty. A test that sets a slot to 0 also has to raise
    // used_notes.
    std::vector<std::uint32_t> note_answers = std::vector<std::uint32_t>(16, 5);
    std::uint32_t delete_answer = 0;

    void SetUp() override {
        doubles.replace(&tarvo::kit::testing::idle_key, "idle", [](std::uint8_t*, cpu_context*) { throw IdleReached{}; });
        // a1 receives the bit pattern of connected controllers and a2 points to the status
        // records, whose byte at +2 tells whether a pak is plugged in. Clearing either member
        // therefore simulates a missing controller or a missing pak.
        TARVO_REPLACE(doubles, osContInit_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            store_u8(r, reg_u32(c, a1), pattern);
            store_u8(r, reg_u32(c, a2) + 2, pak_status);
            set_ret(c, 0);
        });
        TARVO_REPLACE(doubles, osContStartReadData_tarvo, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
        TARVO_REPLACE(doubles, osRecvMesg_tarvo, [](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a2), 1u) << "every wait blocks";
            EXPECT_NE(reg_u32(c, a1), 0u);
            set_ret(c, 0);
        });
        TARVO_REPLACE(doubles, osContGetReadData_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kPad);
            // In a lambda ASSERT only leaves the double itself. The code under test then carries
            // on with the previous pad contents, and the failure is already recorded.
            ASSERT_FALSE(reads.empty()) << "more controller reads than scripted";
            store_u16(r, kPad, reads.front().buttons);
            store_u8(r, kPad + 3, static_cast<std::uint8_t>(reads.front().stick_y));
            reads.pop_front();
        });
        TARVO_REPLACE(doubles, osPfsInitPak_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a2), 0u);
            // Fills the 32-byte pak identity at +0x0C of the file-system handle with 1 to 32. The
            // same bytes come back on every call, so a second probe sees the same pak, and the
            // empty-list test can recognise the stored copy.
            for (std::uint32_t i = 0; i < 32; ++i) store_u8(r, reg_u32(c, a1) + 0x0C + i, static_cast<std::uint8_t>(i + 1));
            std::uint32_t answer = 0;
            if (!init_answers.empty()) {
                answer = init_answers.front();
                init_answers.pop_front();
            }
            set_ret(c, answer);
        });
        // A nonzero answer means that no rumble pak is present; the rumble test replaces this
        // double with one that answers 0.
        TARVO_REPLACE(doubles, osMotorInit_tarvo, [](std::uint8_t*, cpu_context* c) { set_ret(c, 11); });
        TARVO_REPLACE(doubles, osPfsNumFiles_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            store_u32(r, reg_u32(c, a1), 16);
            store_u32(r, reg_u32(c, a2), used_notes);
            set_ret(c, 0);
        });
        TARVO_REPLACE(doubles, osPfsFileState_tarvo, [this](std::uint8_t*, cpu_context* c) {
            // The note records form an array of 32-byte entries, so slot 3 is at 0x800E0AC8 + 96.
            // This double only checks the address and writes nothing there; a test that needs a
            // note's contents must store them itself beforehand.
            EXPECT_EQ(reg_u32(c, a2), 0x800E0AC8u + 32 * reg_u32(c, a1));
            set_ret(c, note_answers.at(reg_u32(c, a1)));
        });
        TARVO_REPLACE(doubles, osPfsFreeBlocks_tarvo, [](std::uint8_t* r, cpu_context* c) {
            // Free space is reported in bytes while the screen counts pages of 256 bytes, so this
            // appears as 100 in the note list.
            store_u32(r, reg_u32(c, a1), 100 * 256);
            set_ret(c, 0);
        });
        TARVO_REPLACE(doubles, osPfsDeleteFile_tarvo, [this](std::uint8_t*, cpu_context* c) { set_ret(c, delete_answer); });
        // Tells the two allocations apart by size: 1664 bytes is the font, 52 glyphs of 32 bytes
        // each, and any other size gets the picture buffer.
        TARVO_REPLACE(doubles, func_80002F7C, [](std::uint8_t*, cpu_context* c) {
            set_ret(c, reg_u32(c, a0) == 1664 ? kFont : kPicture);
        });
        stub_all(doubles, {MODES_S(func_80002E14), MODES_S(func_80084FFC), MODES_S(func_800861C0), MODES_S(func_80086078),
                           MODES_S(func_8008EBF0), MODES_S(func_8000114C), MODES_S(func_80000BA0), MODES_S(osViSetMode_tarvo),
                           MODES_S(osViBlack_tarvo), MODES_S(osViSwapBuffer_tarvo), MODES_S(osViSetSpecialFeatures_tarvo),
                           MODES_S(osPfsChecker_tarvo)});
        // Compares the 32 bytes at a0 and a1 and answers 1 when they are equal. It has to do real
        // work, because recognising the same pak after a failed deletion depends on its answer.
        TARVO_REPLACE(doubles, func_80000C7C, [](std::uint8_t* r, cpu_context* c) {
            bool same = true;
            for (std::uint32_t i = 0; i < 32; ++i) same = same && load_u8(r, reg_u32(c, a0) + i) == load_u8(r, reg_u32(c, a1) + i);
            set_ret(c, same ? 1 : 0);
        });
        store_u32(ram, 0x80000300u, 1);
        // Blink colours of the selection.
        for (std::uint32_t i = 0; i < 10; ++i) store_u16(ram, 0x800FD03Cu + 2 * i, static_cast<std::uint16_t>(0x100 + i));
    }
    // Runs the power-on check with the serial queue in a0 and the retrace queue in a1. In these
    // tests 0 stands for no usable pak, 1 for leaving the no-pak screen with Start, 2 for a pak
    // without Start, and 3 for leaving the note list with B.
    std::uint32_t check() { return call(func_800F2E4C, 0x80700000u, 0x80700100u); }
};

TEST_F(PakScreenTest, NoControllerOrNoPakGivesZeroWithNothingAllocated) {
    for (auto [pat, status] : {std::pair<std::uint8_t, std::uint8_t>{0, 1}, {1, 0}}) {
        pattern = pat;
        pak_status = status;
        reads = {{kStart}};
        // Set to 1 beforehand so that the 0 expected after the check proves that the routine
        // cleared the byte itself.
        store_u8(ram, 0x8001A17Fu, 1);
        EXPECT_EQ(check(), 0u);
        EXPECT_EQ(load_u8(ram, 0x8001A17Fu), 0u);
        EXPECT_EQ(doubles.count("func_80002F7C"), 0u);
        EXPECT_EQ(doubles.count("osPfsInitPak_tarvo"), 0u);
    }
}

TEST_F(PakScreenTest, PakWithoutStartGivesTwoAfterTwoReads) {
    // The second read decides here: A instead of Start ends the check with 2 before any buffer is
    // allocated. The tests that go on to the note list put Start in this same position.
    reads = {{0}, {kA}};
    EXPECT_EQ(check(), 2u);
    EXPECT_EQ(doubles.count("osContGetReadData_tarvo"), 2u);
    EXPECT_EQ(doubles.count("func_80002F7C"), 0u);
    EXPECT_EQ(load_u8(ram, 0x8001A17Fu), 0u);
}

TEST_F(PakScreenTest, RumblePakAtPowerOnGivesZero) {
    reads = {{0}, {kStart}};
    // The pak file system rejects the device with 10, and only then does the motor probe's answer
    // of 0 identify it as a rumble pak. Start is pressed in the script, yet the result is still 0
    // and nothing is allocated.
    init_answers = {10};
    TARVO_REPLACE(doubles, osMotorInit_tarvo, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a2), 0u);
        set_ret(c, 0);
    });
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(doubles.count("func_80002F7C"), 0u);
}

TEST_F(PakScreenTest, FreshPressWaitsUntilAllButtonsAreReleased) {
    store_u16(ram, kHeld, kStart);
    store_u16(ram, kPad, kStart);
    // Start is still held from before, so the first read does not count, and neither does A added
    // while Start stays down. Only after the empty third read is the A of the fourth accepted.
    // Each read waits for two messages, which gives the eight waits checked below.
    reads = {{kStart}, {kStart | kA}, {0}, {kA}};
    call(func_800F2D7C, 0x80700000u, 0x80700100u);
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(load_u16(ram, kHeld), kA);
    const auto waits = calls_of("osRecvMesg_tarvo");
    ASSERT_EQ(waits.size(), 8u);
    EXPECT_EQ(waits[0].a[0], 0x80700100u) << "a retrace first";
    EXPECT_EQ(waits[1].a[0], 0x80700000u) << "then the serial message";
    EXPECT_EQ(calls_of("osContStartReadData_tarvo")[0].a[0], 0x80700000u);
}

// Start held, pak accepted at once; the note list with no notes: the selection stays on the
// exit row and B leaves with 3.
TEST_F(PakScreenTest, EmptyPakListLeavesWithThree) {
    reads = {{0}, {kStart}, {kDown}, {0}, {kB}};
    EXPECT_EQ(check(), 3u);
    EXPECT_EQ(load_u32(ram, 0x800EB850u), kFont);
    EXPECT_EQ(load_u32(ram, 0x800E6158u), kPicture);
    EXPECT_EQ(load_u32(ram, kGlyphBase), kFont);
    for (std::uint32_t i = 0; i < 32; ++i) EXPECT_EQ(load_u8(ram, 0x80021F90u + i), i + 1) << "identity stored";
    EXPECT_EQ(load_u32(ram, 0x8001A1B0u), 400u);
    EXPECT_EQ(load_u16(ram, 0x800C0A38u), 1u);
    const auto frees = calls_of("func_80002E14");
    ASSERT_EQ(frees.size(), 2u);
    EXPECT_EQ(frees[0].a[0], kFont);
    EXPECT_EQ(frees[1].a[0], kPicture);
    EXPECT_EQ(doubles.count("osPfsDeleteFile_tarvo"), 0u);
    const auto modes = calls_of("osViSetMode_tarvo");
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back().a[0], 0x8001B1D0u);
    const auto texts = calls_of("func_80000BA0");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].a[1], 0x800FD434u);
    EXPECT_EQ(texts[0].a[2], 30u);
    EXPECT_EQ(texts[2].a[2], 40u);
    EXPECT_EQ(calls_of("func_8000114C")[1].a[3], 1u);
}

// One note in slot 3: down selects it, A asks, up picks option 1, A deletes; the selection
// moves to the exit row and B there leaves.
TEST_F(PakScreenTest, DeletingANoteBlanksItsSlotAndAddsItsPages) {
    used_notes = 1;
    note_answers[3] = 0;
    const std::uint32_t note = 0x800E0AC8u + 32 * 3;
    // The size is 769 bytes, one more than three pages, so it only gives the expected four pages
    // if the size is rounded up. The free count must therefore go from 100 to 104.
    store_u32(ram, note, 3 * 256 + 1);
    store_u32(ram, note + 4, 0x4E505045u);
    store_u16(ram, note + 8, 0x3031);
    std::vector<std::uint32_t> deleted;
    TARVO_REPLACE(doubles, osPfsDeleteFile_tarvo, [&](std::uint8_t* r, cpu_context* c) {
        // osPfsDeleteFile takes five arguments: company code, game code, name and extension follow
        // the handle, and the last is passed on the stack at sp + 0x10. It has to be read inside
        // the double, while the caller's frame is still live.
        deleted = {reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3), load_u32(r, reg_u32(c, sp) + 0x10)};
        set_ret(c, 0);
    });
    TARVO_REPLACE(doubles, func_800F2CE4);
    // Every press is preceded by an empty read, since a button counts only after all have been
    // released. After Start the presses are A to open the question, Up to choose option 1, A to
    // delete, and B to leave.
    reads = {{0}, {kStart}, {0}, {kA}, {0}, {kUp}, {0}, {kA}, {0}, {kB}};
    EXPECT_EQ(check(), 3u);
    EXPECT_EQ(deleted, (std::vector<std::uint32_t>{0x3031u, 0x4E505045u, note + 0x0E, note + 0x0A}));
    // The table has one word per slot, so slot 3 is at +12; 0xFFFFFFFF marks it as empty after the
    // deletion.
    EXPECT_EQ(load_u32(ram, 0x800EBAA0u + 12), 0xFFFFFFFFu);
    const auto numbers = calls_of("func_800F2CE4");
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[0].a[0], 100u);
    EXPECT_EQ(numbers[1].a[0], 104u) << "the note's four pages come back";
}

TEST_F(PakScreenTest, FailedDeletionRestartsTheProbe) {
    used_notes = 1;
    note_answers[0] = 0;
    delete_answer = 5;
    // First pak answer 0 stores the identity; after the failed deletion the probe finds the same
    // pak and accepts it without a screen.
    reads = {{0}, {kStart}, {0}, {kA}, {0}, {kUp}, {0}, {kA}, {0}, {kDown}, {0}, {kB}, {0}, {kB}};
    EXPECT_EQ(check(), 3u);
    EXPECT_EQ(doubles.count("osPfsInitPak_tarvo"), 2u);
    EXPECT_EQ(doubles.count("osPfsNumFiles_tarvo"), 2u);
    EXPECT_EQ(doubles.count("func_80086078"), 0u) << "the same pak shows no screen";
}

TEST_F(PakScreenTest, NoPakScreenStartLeavesWithOne) {
    // The first probe accepts the pak, the deletion fails with 1, and the second probe then
    // answers 1 as well, which brings up the no-pak screen with its three lines. Start leaves it,
    // and both buffers are still released on this path.
    init_answers = {0, 1};
    reads = {{0}, {kStart}, {0}, {kA}, {0}, {kUp}, {0}, {kA}, {0}, {kStart}};
    used_notes = 1;
    note_answers[0] = 0;
    delete_answer = 1;
    EXPECT_EQ(check(), 1u);
    const auto lines = calls_of("func_80086078");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].a[0], 30u);
    EXPECT_EQ(lines[0].a[1], 0x800FD134u);
    EXPECT_EQ(calls_of("func_800861C0")[0].a[0], 0u) << "first screen of the cycle";
    EXPECT_EQ(doubles.count("func_80002E14"), 2u);
}

TEST_F(PakScreenTest, StopScreenReturnsOnOtherTvTypesAndIdlesOnTypeZero) {
    for (std::uint32_t tv : {1u, 2u}) {
        store_u32(ram, 0x80000300u, tv);
        EXPECT_EQ(call(func_800F4214, 0x80700100u), tv);
    }
    EXPECT_TRUE(doubles.calls().empty());
    store_u32(ram, 0x80000300u, 0);
    ram.put_bytes(0x800FD4B8u, {26, 27, 0});
    set_reg(&ctx, a0, 0x80700100u);
    // Called directly because this path does not return: a0 is set by hand, and the exception from
    // the idle double is what ends it.
    EXPECT_THROW(func_800F4214(ram, &ctx), IdleReached);
    EXPECT_EQ(calls_of("osViSetMode_tarvo")[0].a[0], 0x8001B270u);
    EXPECT_EQ(calls_of("osViSwapBuffer_tarvo")[0].a[0], 0x80300000u);
    EXPECT_EQ(calls_of("osRecvMesg_tarvo")[0].a[0], 0x80700100u);
    EXPECT_EQ(load_u32(ram, kGlyphBase), 0x80200000u);
    // The offset 0x515A0 is 260 rows of 1280 bytes plus 416 bytes, that is row 260, pixel 208.
    EXPECT_EQ(load_u32(ram, kCursor), 0x803515A0u + 0) << "the second string was empty";
}

// Prepares a tiny font and a cursor for the text routines. A glyph is 16 rows of 16 bits with the
// leftmost pixel in the top bit, and code n selects glyph n - 15. The cursor is the address of a
// 16-bit pixel in a picture whose rows are 1280 bytes apart.
class TextTest : public ModesTest {
protected:
    void SetUp() override {
        store_u32(ram, kGlyphBase, kFont);
        // Glyph code 26 (glyph 11): its top row has the leftmost and rightmost pixels lit.
        store_u16(ram, kFont + 32 * 11, 0x8001);
        // Glyph code 59 (glyph 44): one pixel at row 1, column 1.
        store_u16(ram, kFont + 32 * 44 + 2, 0x4000);
        // The blank glyph (code 15) stays empty.
        store_u32(ram, kCursor, kPicture);
    }
};

TEST_F(TextTest, GlyphPixelsShadowsAndCursor) {
    call(func_800F3FE8, 26, 0x1111, 0x2222);
    EXPECT_EQ(load_u16(ram, kPicture), 0x1111u);
    EXPECT_EQ(load_u16(ram, kPicture + 30), 0x1111u);
    // The shadow lies one row down and one pixel to the right: 1280 + 2 bytes. A normal glyph
    // advances the cursor by 16 pixels, or 32 bytes, while code 1 advances it by only 5 pixels,
    // from +32 to +42.
    EXPECT_EQ(load_u16(ram, kPicture + 1282), 0x2222u);
    EXPECT_EQ(load_u16(ram, kPicture + 30 + 1282), 0x2222u);
    EXPECT_EQ(load_u16(ram, kPicture + 2), 0u);
    EXPECT_EQ(load_u32(ram, kCursor), kPicture + 32);
    call(func_800F3FE8, 1, 0x1111, 0x2222);
    EXPECT_EQ(load_u32(ram, kCursor), kPicture + 42) << "narrow space";
}

TEST_F(TextTest, OutOfRangeCodesAreReplaced) {
    for (std::uint32_t code : {0u, 200u}) {
        store_u32(ram, kCursor, kPicture);
        // The pixel is cleared first because the previous pass of the loop has already drawn it;
        // without this the second code would pass unproven.
        store_u16(ram, kPicture + 1280 + 2, 0);
        call(func_800F3FE8, code, 0x1111, 0x2222);
        EXPECT_EQ(load_u16(ram, kPicture + 1280 + 2), 0x1111u) << "code 59";
        store_u32(ram, kCursor, kPicture + 64);
        call(func_800F4174, code, 0x3333, 0x2222);
        EXPECT_EQ(load_u16(ram, kPicture + 64 + 1280 + 2), 0u) << "blank";
        EXPECT_EQ(load_u32(ram, kCursor), kPicture + 96);
    }
}

TEST_F(TextTest, StringsStopAtZeroOrCount) {
    ram.put_bytes(0x80100000u, {26, 26, 0, 26});
    // func_800F4088 stops at a 0 byte or at the count, so 0 draws nothing and 10 draws two glyphs.
    // func_800F4100 ignores the terminator and draws exactly the count, so its fourth glyph lands
    // at +96.
    call(func_800F4088, 0x80100000u, 0, 1, 2);
    EXPECT_EQ(load_u32(ram, kCursor), kPicture);
    call(func_800F4088, 0x80100000u, 10, 1, 2);
    EXPECT_EQ(load_u32(ram, kCursor), kPicture + 64);
    store_u32(ram, kCursor, kPicture);
    call(func_800F4100, 0x80100000u, 4, 1, 2);
    EXPECT_EQ(load_u32(ram, kCursor), kPicture + 128) << "a 0 byte is drawn blank";
    EXPECT_EQ(load_u16(ram, kPicture + 96), 1u);
}

TEST_F(TextTest, ThreeDigitNumbers) {
    const struct {
        std::uint32_t n;
        std::uint8_t d[3];
    } cases[] = {{0, {15, 15, 16}}, {7, {15, 15, 23}}, {42, {15, 20, 18}}, {100, {17, 16, 16}}, {1234, {25, 25, 25}},
                 {0x10005, {15, 15, 21}}};
    for (const auto& c : cases) {
        call(func_800F3F00, c.n, 0x80100000u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(load_u8(ram, 0x80100000u + i), c.d[i]) << c.n;
    }
}

TEST_F(TextTest, NoteRowDrawsNameSizeLabelAndNumber) {
    store_u32(ram, 0x800E6158u, kPicture);
    const std::uint32_t note = 0x800E0AC8u + 32 * 9;
    store_u32(ram, 0x800EBAA0u + 36, 0);
    store_u32(ram, note, 300);
    Doubles d2;
    std::vector<std::uint32_t> cursors;
    std::vector<std::vector<std::uint32_t>> strings;
    d2.replace(reinterpret_cast<const void*>(&func_800F4088), "func_800F4088", [&](std::uint8_t* r, cpu_context* c) {
        strings.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3), load_u32(r, kCursor)});
    });
    d2.replace(reinterpret_cast<const void*>(&func_800F4100), "func_800F4100", [&](std::uint8_t* r, cpu_context* c) {
        strings.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3), load_u32(r, kCursor)});
    });
    d2.replace(reinterpret_cast<const void*>(&func_800F3FE8), "func_800F3FE8", [&](std::uint8_t* r, cpu_context* c) {
        cursors.push_back(load_u32(r, kCursor));
        cursors.push_back(reg_u32(c, a0));
    });
    store_u32(ram, 0x800FD020u + 4, 0x80110000u);
    store_u16(ram, 0x800FD02Cu + 2, 5);
    store_u16(ram, 0x800FD034u + 2, static_cast<std::uint16_t>(-4));
    StackFrame f(&ctx, 0x18);
    // The fifth argument is the shadow colour, and only its low half is used: 0x10002 reaches the
    // string routines as 2. The first argument, 1, selects the label's pointer, length and
    // horizontal shift from the three tables filled above.
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0x10002);
    call(func_800F29E4, 1, 9, 0xAAAA, 0xBBBB);
    const std::uint32_t y = 56 + 180;
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings[0], (std::vector<std::uint32_t>{note + 0x0E, 16, 0xAAAA, 2, kPicture + y * 1280 + 252}));
    EXPECT_EQ(strings[1][1], 3u);
    EXPECT_EQ(strings[1][4], kPicture + y * 1280 + 812);
    EXPECT_EQ(strings[2], (std::vector<std::uint32_t>{0x80110000u, 5, 0xBBBB, 2, kPicture + y * 1280 + 812 - 8}));
    // Looks into the finished call's stack frame, where the three digit codes were built; 300
    // bytes round up to two pages, and code 18 is the digit 2. The address depends on the frame
    // being 0x28 bytes long.
    EXPECT_EQ(load_u8(ram, reg_u32(&ctx, sp) - 0x28 + 0x18 + 2), 18u) << "two pages";
    // Each pair is a cursor and a glyph code. Slot 9 is numbered from one, so codes 17 and 16 draw
    // 10.
    EXPECT_EQ(cursors, (std::vector<std::uint32_t>{kPicture + y * 1280 + 184, 17, kPicture + y * 1280 + 200, 16,
                                                   kPicture + y * 1280 + 222, 62}));
}

}  // namespace

namespace {

TEST_F(TextTest, FontRowsComeFromTheCartridgeStream) {
    // Runs: glyph 0 (one glyph), glyph 10 (one glyph), an empty third run.
    ram.put_bytes(0x800FD050u, {0, 1, 10, 1, 51, 0});
    std::vector<std::uint8_t> rom(0xB70 + 64, 0);
    std::uint64_t bit = 0xB70 * 8;
    // Appends the low n bits of v to the cartridge image, highest bit first, as the reader expects
    // them.
    auto put = [&](std::uint32_t v, unsigned n) {
        for (unsigned k = n; k-- > 0; ++bit)
            if ((v >> k) & 1) rom[bit >> 3] |= static_cast<std::uint8_t>(0x80 >> (bit & 7));
    };
    for (std::uint32_t r = 0; r < 14; ++r) put(r + 1, 13);
    // A glyph is 14 rows of 13 bits, 182 in all, and the stream pads it to 184 bits. The two
    // padding bits are set to ones, so a reader that failed to skip them would shift every row of
    // the next glyph.
    put(3, 2);
    for (std::uint32_t r = 0; r < 14; ++r) put(0x1FFF - r, 13);
    tarvo::set_rom_contents(rom);
    // Filling the font with ones makes the clearing visible: rows 0 and 1 and the glyphs outside
    // the runs must become zero.
    for (std::uint32_t i = 0; i < 1664; i += 4) store_u32(ram, kFont + i, 0xFFFFFFFFu);
    call(func_800F3E00, kFont);
    // The cartridge contents are shared by the whole program, so they are emptied again before the
    // checks, lest a later test read them.
    tarvo::set_rom_contents({});
    EXPECT_EQ(load_u32(ram, kGlyphBase), kFont);
    EXPECT_EQ(load_u16(ram, kFont + 0), 0u) << "rows 0 and 1 stay clear";
    EXPECT_EQ(load_u16(ram, kFont + 2), 0u);
    for (std::uint32_t r = 0; r < 14; ++r) {
        EXPECT_EQ(load_u16(ram, kFont + 4 + 2 * r), r + 1);
        EXPECT_EQ(load_u16(ram, kFont + 32 * 10 + 4 + 2 * r), 0x1FFF - r) << "two bits skipped between glyphs";
    }
    EXPECT_EQ(load_u16(ram, kFont + 32 + 4), 0u) << "glyphs outside the runs are cleared";
}

}  // namespace
