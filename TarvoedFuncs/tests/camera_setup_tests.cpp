// Camera set-up: the scene view load and its failure report, the two cameras, the re-attach
// pass and the view parameter changes by kind.
#include <bit>

#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// Runs the camera set-up functions against emulated memory, with the functions they call replaced
// by doubles. A test seeds ram, enters one function through call(), then compares the order of the
// doubled calls, their argument registers and the memory left behind. The state that links the
// functions is held in fixed words: the view index, the view's parameter block, the defaults and
// one pointer for each of the two cameras. Doubles that fill an output therefore write to the same
// words, or through the same pointers, that the next step reads.
constexpr std::uint32_t kPrimary = 0x800E1C88u, kSecondary = 0x800E1DD0u, kViewIndex = 0x800E1C8Cu,
                        kParams = 0x800E1C90u, kDefaults = 0x800E1CC0u, kExtra = 0x800E1D00u;

class CameraSetupTest : public ModesTest {};

TEST_F(CameraSetupTest, SceneViewLoadsInOrderAndMakesTheSecondCamera) {
    // The halfword 3 written through a2 lands in kViewIndex, since the test expects that address
    // in a2. The later calls must then carry 3 as their second argument, which shows that the
    // index is read back after this lookup.
    TARVO_REPLACE(doubles, func_800832D8, [](std::uint8_t* r, cpu_context* c) {
        store_u16(r, reg_u32(c, a2), 3);
        set_ret(c, 1);
    });
    TARVO_REPLACE(doubles, func_80083854, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    // Stands in for making the second camera by storing a pointer in kSecondary. The two calls
    // after it must pass that pointer on, and the nonzero word is what keeps the second load at
    // the end of the test from making the camera again.
    TARVO_REPLACE(doubles, func_8003FFAC, [](std::uint8_t* r, cpu_context*) { store_u32(r, kSecondary, 0x80300000u); });
    stub_all(doubles, {MODES_S(func_800834A8), MODES_S(func_80093B8C), MODES_S(func_80094660)});
    // The prefill makes writes visible: of the twelve words, those at index 2 to 5 must still hold
    // 7 afterwards, while the zeros in `want` are real writes and not leftover memory.
    for (std::uint32_t w = 0; w < 0x30; w += 4) store_u32(ram, kDefaults + w, 7);
    call(func_8003FE3C, 0x1FFFFu);  // low 16 bits, signed: -1
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_800832D8", "func_80083854", "func_800834A8", "func_8003FFAC",
                                                              "func_80093B8C", "func_80094660"}));
    const auto& c = doubles.calls();
    EXPECT_EQ((std::array<std::uint32_t, 3>{c[0].a[0], c[0].a[1], c[0].a[2]}), (std::array<std::uint32_t, 3>{0xFFFFFFFFu, kParams, kViewIndex}));
    EXPECT_EQ((std::array<std::uint32_t, 3>{c[1].a[0], c[1].a[1], c[1].a[2]}), (std::array<std::uint32_t, 3>{0xFFFFFFFFu, 3, kExtra}));
    EXPECT_EQ((std::array<std::uint32_t, 3>{c[2].a[0], c[2].a[1], c[2].a[2]}), (std::array<std::uint32_t, 3>{0xFFFFFFFFu, 3, kParams}));
    // Calls 4 and 5 are func_80093B8C and func_80094660. Both take the view index and the camera
    // pointer that func_8003FFAC stored just before them.
    for (int i : {4, 5}) EXPECT_EQ((std::array<std::uint32_t, 3>{c[i].a[0], c[i].a[1], c[i].a[2]}),
                                   (std::array<std::uint32_t, 3>{0xFFFFFFFFu, 3, 0x80300000u}));
    const std::uint32_t want[12] = {100, 100, 7, 7, 7, 7, 0, 100, 0, 100, 0, 0};
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(load_u32(ram, kDefaults + 4 * i), want[i]) << i;
    call(func_8003FE3C, 0);
    EXPECT_EQ(doubles.count("func_8003FFAC"), 1u) << "the second camera is made once";
}

TEST_F(CameraSetupTest, UnknownViewStopsTheGame) {
    // Each pass lets one of the two lookups return 0, and either failure has to end in the same
    // stop. The doubles are rebuilt for each pass so that the counts start at zero.
    for (const int failing : {0, 1}) {
        Doubles d;
        TARVO_REPLACE(d, func_800832D8, [&](std::uint8_t*, cpu_context* c) { set_ret(c, failing == 0 ? 0u : 1u); });
        TARVO_REPLACE(d, func_80083854, [&](std::uint8_t*, cpu_context* c) { set_ret(c, failing == 1 ? 0u : 1u); });
        TARVO_REPLACE(d, func_80078054);
        // Throwing leaves func_8003FE3C at the point of the stop, so the load cannot run on with a
        // view that was not found. The count of func_800834A8 below confirms this, as it would be
        // the next step of a good load.
        TARVO_REPLACE(d, func_800781BC, [](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a3), 40u);
            throw GameStopped{40};
        });
        call(func_8003FE3C, 2);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(d.count("func_800834A8"), 0u);
    }
}

TEST_F(CameraSetupTest, SecondCameraTransformSteps) {
    stub_all(doubles, {MODES_S(func_80093900), MODES_S(func_8009462C), MODES_S(func_8009454C), MODES_S(func_80094594),
                       MODES_S(func_8007B25C), MODES_S(func_800945E0), MODES_S(func_8007C5A4), MODES_S(func_8007B4E4)});
    // The checks need the memory behind the pointer arguments as it stands during the call, so
    // these two doubles copy it out while the call is running.
    std::vector<std::uint32_t> offset, u;
    TARVO_REPLACE(doubles, func_8007D0B8, [&](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < 3; ++i) offset.push_back(load_u32(r, reg_u32(c, a1) + 4 * i));
    });
    TARVO_REPLACE(doubles, func_8007C63C, [&](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < 22; ++i) u.push_back(load_u32(r, reg_u32(c, a0) + 4 * i));
    });
    store_u32(ram, kSecondary, 0x80300000u);
    call(func_8003FFAC);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80093900", "func_8009462C", "func_8009454C", "func_80094594",
                                                              "func_8007D0B8", "func_8007C5A4", "func_8007C63C", "func_8007B4E4",
                                                              "func_8007B25C", "func_800945E0"}));
    const auto& c = doubles.calls();
    EXPECT_EQ(c[0].a[0], kSecondary);
    EXPECT_EQ(c[0].a[1], 103u);
    // Float arguments arrive as raw bits in integer registers: 0x3FC00000 is 1.5 and 0x3F400000 is
    // 0.75. In the next check 0x3DCCCCCD is 0.1 and 0x447A0000 is 1000.
    EXPECT_EQ((std::array<std::uint32_t, 3>{c[1].a[0], c[1].a[1], c[1].a[2]}), (std::array<std::uint32_t, 3>{0x80300000u, 0x3FC00000u, 0x3F400000u}));
    EXPECT_EQ((std::array<std::uint32_t, 3>{c[2].a[0], c[2].a[1], c[2].a[2]}), (std::array<std::uint32_t, 3>{0x80300000u, 0x3DCCCCCDu, 0x447A0000u}));
    // The transform's address is taken from the call that first receives it. The checks below then
    // demand the same address from the later steps, so the test does not depend on where the
    // transform is stored.
    const std::uint32_t t = c[3].a[1];
    EXPECT_EQ(c[4].a[0], t);
    EXPECT_EQ(c[5].a[0], t);
    EXPECT_EQ(c[5].a[1], 0x3FC90FDBu);
    EXPECT_EQ(c[6].a[1], 0x40490FDBu);
    // The product goes back into its own left operand: t and the second matrix go in, and the
    // result replaces t, which func_800945E0 then receives.
    EXPECT_EQ(c[7].a[0], t);
    EXPECT_EQ(c[7].a[1], c[6].a[0]);
    EXPECT_EQ(c[7].a[2], t);
    EXPECT_EQ(c[9].a[1], t);
    EXPECT_EQ(offset, (std::vector<std::uint32_t>{0, 0, 0x40A00000u}));
    ASSERT_EQ(u.size(), 22u);
    // Word 0 is the integer 1, not a float. The float 1.0 stands at six offsets, and the remaining
    // words must be zero, so a field left unset in this 88-byte record would show up.
    for (std::uint32_t i = 0; i < 22; ++i) {
        const std::uint32_t off = 4 * i;
        const bool one = off == 0x10 || off == 0x20 || off == 0x30 || off == 0x34 || off == 0x44 || off == 0x54;
        EXPECT_EQ(u[i], off == 0 ? 1u : one ? 0x3F800000u : 0u) << off;
    }
}

TEST_F(CameraSetupTest, CamerasAttachOnlyWhenPresent) {
    store_u16(ram, kViewIndex, 2);
    // Only view 2 gets a pointer. Two lookups but a single attach show that a lookup which leaves
    // the output word alone leads to no attach for that view.
    TARVO_REPLACE(doubles, func_800946CC, [](std::uint8_t* r, cpu_context* c) {
        if (reg_u32(c, a1) == 2) store_u32(r, reg_u32(c, a2), 0x80310000u);  // view 0 has none and writes nothing
    });
    TARVO_REPLACE(doubles, func_80093B8C);
    call(func_8003FDA0);
    const auto looks = calls_of("func_800946CC");
    ASSERT_EQ(looks.size(), 2u);
    EXPECT_EQ(looks[0].a[1], 0u);
    EXPECT_EQ(looks[1].a[1], 2u);
    const auto attach = calls_of("func_80093B8C");
    ASSERT_EQ(attach.size(), 1u);
    EXPECT_EQ((std::array<std::uint32_t, 3>{attach[0].a[0], attach[0].a[1], attach[0].a[2]}), (std::array<std::uint32_t, 3>{0, 2, 0x80310000u}));
}

TEST_F(CameraSetupTest, ParameterChangeByKind) {
    // Each pair is a byte offset in the parameter block and the value expected there. Kind 2 takes
    // its stack words with the middle two swapped: 0x4C gets the word at 0x18 and 0x50 the one at
    // 0x14. Kind 4 scales by thousandths of the block's own words: -640 * 32 / 1000 truncates to
    // -20, and 480 * 36 / 1000 to 17. Kind 9 changes nothing, yet the block is still written back
    // and the camera attached.
    const struct {
        std::uint32_t kind;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> want;
    } cases[] = {
        {1, {{0x30, 0xA2}, {0x34, 0xA3}}},
        {2, {{0x48, 0x10}, {0x4C, 0x18}, {0x50, 0x14}, {0x54, 0x1C}}},
        {3, {{0x58, 0x20}, {0x5C, 0x24}}},
        {4, {{0x58, static_cast<std::uint32_t>(-640 * 0x20 / 1000)}, {0x5C, 480u * 0x24 / 1000}}},
        {9, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kind);
        Doubles d;
        TARVO_REPLACE(d, func_800946CC, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a2), 0x80310000u); });
        // Every word gets a value that contains its own offset, so a word changed or moved by
        // mistake is noticed. Words 0x0C and 0x08 are then overwritten with the sizes that kind 4
        // scales by.
        TARVO_REPLACE(d, func_800834A8, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t w = 0; w < 112; w += 4) store_u32(r, reg_u32(c, a2) + w, 0xEE00u + w);
            store_u32(r, reg_u32(c, a2) + 0x0C, static_cast<std::uint32_t>(-640));
            store_u32(r, reg_u32(c, a2) + 0x08, 480);
        });
        std::vector<std::uint32_t> written;
        TARVO_REPLACE(d, func_80083770, [&](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t w = 0; w < 112; w += 4) written.push_back(load_u32(r, reg_u32(c, a2) + w));
        });
        TARVO_REPLACE(d, func_80093B8C);
        store_u16(ram, kViewIndex, 5);
        // Arguments after the fourth are read from the caller's stack, starting at sp + 0x10. Each
        // word is set to its own offset, so the value 0x18 in a result names the stack word it
        // came from.
        const std::uint32_t s = reg_u32(&ctx, sp);
        for (std::uint32_t i = 0; i < 6; ++i) store_u32(ram, s + 0x10 + 4 * i, 0x10 + 4 * i);
        call(func_8003FBE0, 2, k.kind, 0xA2, 0xA3);
        ASSERT_EQ(written.size(), 28u);
        for (std::uint32_t w = 0; w < 112; w += 4) {
            // The block as it was read is the baseline, and the case's pairs override it. All 28
            // words are compared, not just the changed ones.
            std::uint32_t expect = w == 0x0C ? static_cast<std::uint32_t>(-640) : w == 0x08 ? 480u : 0xEE00u + w;
            for (const auto& [off, v] : k.want)
                if (off == w) expect = v;
            EXPECT_EQ(written[w / 4], expect) << w;
        }
        EXPECT_EQ(d.calls_of("func_800946CC").at(0).a[1], 5u);
        EXPECT_EQ(d.calls_of("func_80083770").at(0).a[1], 5u);
        EXPECT_EQ(d.calls_of("func_80093B8C").at(0).a[1], 5u);
        EXPECT_EQ(d.calls_of("func_80093B8C").at(0).a[2], 0x80310000u);
    }
    // View 0 for first = 1, and no camera means no change.
    Doubles d;
    // This double leaves the output word alone, so the lookup must be the only call: without a
    // camera there is no read and no write-back.
    TARVO_REPLACE(d, func_800946CC);
    call(func_8003FBE0, 1, 1, 0, 0);
    EXPECT_EQ(d.calls_of("func_800946CC").at(0).a[1], 0u);
    EXPECT_EQ(d.call_names(), std::vector<std::string>{"func_800946CC"});
}

TEST_F(CameraSetupTest, FirstCameraAndReset) {
    stub_all(doubles, {MODES_S(func_80093900), MODES_S(func_8009462C), MODES_S(func_80094660), MODES_S(func_8003FE3C)});
    store_u32(ram, kPrimary, 0x80320000u);
    // A nonzero pointer is planted so that its clearing by func_8003FE10 can be seen. The load is
    // stubbed and cannot set it again.
    store_u32(ram, kSecondary, 0x80300000u);
    call(func_8003FE10);
    EXPECT_EQ(load_u32(ram, kSecondary), 0u);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_8003FE3C", "func_80093900", "func_8009462C", "func_80094660"}));
    EXPECT_EQ(doubles.calls()[0].a[0], 0u);
    EXPECT_EQ(doubles.calls()[1].a[0], kPrimary);
    EXPECT_EQ(doubles.calls()[1].a[1], 103u);
    EXPECT_EQ(doubles.calls()[2].a[1], 0x3FC00000u);
    EXPECT_EQ(doubles.calls()[2].a[2], 0x3F400000u);
    EXPECT_EQ((std::array<std::uint32_t, 3>{doubles.calls()[3].a[0], doubles.calls()[3].a[1], doubles.calls()[3].a[2]}),
              (std::array<std::uint32_t, 3>{0, 0, 0x80320000u}));
    // func_800400E4 repeats only the last step, with the pointer still stored in kPrimary. It is
    // therefore the second recorded func_80094660 call.
    call(func_800400E4);
    EXPECT_EQ(calls_of("func_80094660").at(1).a[2], 0x80320000u);
}

// View 3 is slot 1 of display 1: its record is read with the framebuffer fields reset, and
// written back with the rectangles recomputed against its display.
TEST_F(CameraSetupTest, ViewParametersReadAndWrittenBack) {
    constexpr std::uint32_t kDisplay = 0x80330000u, kView = 0x80340000u, kBuf = 0x80350000u;
    store_u32(ram, 0x800EBA7Cu + 4, kDisplay);
    store_u32(ram, kDisplay + 0x74 + 4, kView);
    // The pattern runs on for 16 bytes past the 112 that are copied, so a copy that is too long
    // would leave 0x170 in the buffer where the test expects 0.
    for (std::uint32_t w = 0; w < 128; w += 4) store_u32(ram, kView + w, 0x100u + w);
    EXPECT_EQ(call(func_800834A8, 9, 3, kBuf), 1u);
    for (std::uint32_t w = 0; w < 112; w += 4)
        EXPECT_EQ(load_u32(ram, kBuf + w), w == 0x60 ? 0u : w == 0x64 ? 0xFFFFFFFFu : 0x100u + w) << w;
    EXPECT_EQ(load_u32(ram, kBuf + 112), 0u) << "112 bytes only";
    for (std::uint32_t w = 0; w < 112; w += 4) store_u32(ram, kBuf + w, 0x900u + w);
    // The change made here has to reach the caller's buffer, where 0x910 stood before. So the
    // record is copied into the view first, its rectangles are recomputed, and the result is then
    // handed back through the same buffer.
    TARVO_REPLACE(doubles, func_80082A20, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(load_u32(r, reg_u32(c, a1) + 0x30), 0x930u) << "the new parameters are in place";
        store_u32(r, reg_u32(c, a1) + 0x10, 0x4242u);
    });
    EXPECT_EQ(call(func_80083770, 9, 3, kBuf), 1u);
    const auto rect = calls_of("func_80082A20");
    ASSERT_EQ(rect.size(), 1u);
    EXPECT_EQ(rect[0].a[0], kDisplay);
    EXPECT_EQ(rect[0].a[1], kView);
    EXPECT_EQ(load_u32(ram, kBuf + 0x10), 0x4242u);
    EXPECT_EQ(load_u32(ram, kView + 0x74), 0x174u) << "beyond the 112 bytes the view is kept";
}

}  // namespace
