// The start-up services: the name list of data item 43, the text buffers, the number pair
// parsed from text, the game-mode word, the display and bank switches and the level start.
#include "modes_fixture.hpp"

#include <cstdlib>

namespace {
using namespace modes_test;

// kTextB lies 30 bytes below kTextA, so a text of 30 or more characters there would run into
// kTextA. kPair is one word holding two 16-bit numbers.
constexpr std::uint32_t kModeLock = 0x800BF531u, kTextA = 0x800E1B90u, kTextB = 0x800E1B72u, kPair = 0x800E1EC4u;

class StartupTest : public ModesTest {
protected:
    // Decimal digits up to the first other character, as the game's routine reads them.
    void stub_atoi() {
        TARVO_REPLACE(doubles, func_80015EFC, [](std::uint8_t* r, cpu_context* c) {
            std::uint32_t v = 0;
            // The sum starts at 0, so an empty text or one that begins with another character
            // gives 0. Signs and leading spaces are not handled.
            for (std::uint32_t p = reg_u32(c, a0); load_u8(r, p) >= '0' && load_u8(r, p) <= '9'; ++p) v = v * 10 + (load_u8(r, p) - '0');
            set_ret(c, v);
        });
    }
};

TEST_F(StartupTest, NameListKeepsAHeapCopyAndAFixedCopyOfEveryName) {
    store_u16(ram, 0x80021F88u, 2);
    // Records are 64 bytes long with the name at +2, so the two records counted above make the 128
    // bytes expected in the load call.
    const std::uint32_t data = 0x80200000u;
    ram.put_string(data + 2, "Reed Marsh");
    ram.put_string(data + 64 + 2, "Lily");
    std::uint32_t next = 0x80300000u;
    std::vector<std::uint32_t> sizes;
    TARVO_REPLACE(doubles, func_80080184, [&](std::uint8_t* r, cpu_context* c) {
        sizes.push_back(reg_u32(c, a0));
        // Fresh blocks hold a junk pattern instead of zeros, so a field the routine forgets to set
        // shows up in the checks. It always writes 16 bytes, even for smaller requests, which the
        // spacing of 0x40 between blocks leaves room for.
        for (std::uint32_t i = 0; i < 16; i += 4) store_u32(r, next + i, 0xCDCDCDCDu);
        set_ret(c, next);
        next += 0x40;
    });
    TARVO_REPLACE(doubles, func_80001E58, [&](std::uint8_t*, cpu_context* c) { set_ret(c, data); });
    TARVO_REPLACE(doubles, func_800025B8);
    call(func_8003F3A0);
    const auto load = calls_of("func_80001E58")[0];
    EXPECT_EQ(load.a[0], 43u);
    EXPECT_EQ(load.a[1], 0x8000u);
    EXPECT_EQ(load.a[2], 128u);
    // A 12-byte header, then for each name a 16-byte node and a block for the text with its
    // terminator: 10 + 1 = 11 and 4 + 1 = 5. The order matters, since the addresses checked below
    // follow from it.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{12, 16, 11, 16, 5}));
    const std::uint32_t header = load_u32(ram, 0x800E1E10u);
    EXPECT_EQ(header, 0x80300000u);
    EXPECT_EQ(load_u32(ram, header + 8), 2u);
    // The header keeps the first node, the last node and the count. A node keeps the next node,
    // the previous node, the header and the name pointer, so with two names the second node is
    // both the last one and the first one's successor.
    const std::uint32_t first = load_u32(ram, header), second = load_u32(ram, header + 4);
    EXPECT_EQ(load_u32(ram, first), second);
    EXPECT_EQ(load_u32(ram, second + 4), first);
    EXPECT_EQ(load_u32(ram, second + 8), header);
    EXPECT_EQ(ram.get_string(load_u32(ram, first + 0xC)), "Reed Marsh");
    EXPECT_EQ(ram.get_string(load_u32(ram, second + 0xC)), "Lily");
    // The fixed copies stand 30 bytes apart, whatever the length of the name.
    EXPECT_EQ(ram.get_string(0x800E1ECAu), "Reed Marsh");
    EXPECT_EQ(ram.get_string(0x800E1ECAu + 30), "Lily");
    // The first name of the list also becomes the content of this buffer.
    EXPECT_EQ(ram.get_string(kTextA), "Reed Marsh");
    EXPECT_EQ(load_u8(ram, 0x800E282Au), 2u);
    EXPECT_EQ(calls_of("func_800025B8")[0].a[0], data);
}

TEST_F(StartupTest, NumberPairFromText) {
    stub_atoi();
    const struct {
        const char* text;
        // The number before the first "$" is ignored and an absent one counts as 0. Each number is
        // cut to 16 bits: 70000 leaves 4464 in the upper half and 65537 leaves 1 in the lower
        // half.
        std::uint32_t want;
    } cases[] = {{"12$3$4", (3u << 16) | 4}, {"12$3", 3u << 16}, {"1234", 0}, {"$70000$65537", (70000u << 16) | 1}};
    for (const auto& c : cases) {
        // A junk start value proves that the text without any "$" really writes 0 rather than
        // leaving the word alone.
        store_u32(ram, kPair, 0xDEADu);
        ram.put_string(0x80200000u, c.text);
        call(func_8003F828, 0x80200000u);
        EXPECT_EQ(load_u32(ram, kPair), c.want) << c.text;
        EXPECT_EQ(call(func_8003F8D8), c.want);
    }
    // The work copy is cut at the first "$"; the caller's text is left alone.
    EXPECT_EQ(ram.get_string(call(func_8003F8CC)), "");
    EXPECT_EQ(ram.get_string(0x80200000u), "$70000$65537");
}

TEST_F(StartupTest, TextBuffers) {
    ram.put_string(0x80200000u, "pond");
    call(func_8003F7F8, 0x80200000u);
    EXPECT_EQ(ram.get_string(call(func_8003F81C)), "pond");
    // Filling the first buffer does not raise the flag; only the copy into kTextB does, and
    // func_8003F914 lowers it again.
    EXPECT_EQ(call(func_8003F920), 0u);
    call(func_8003F8E4, 0x80200000u);
    EXPECT_EQ(call(func_8003F908), kTextB);
    EXPECT_EQ(ram.get_string(kTextB), "pond");
    EXPECT_EQ(call(func_8003F920), 1u);
    call(func_8003F914);
    EXPECT_EQ(call(func_8003F920), 0u);
    stub_atoi();
    ram.put_string(0x80200000u, "305");
    EXPECT_EQ(call(func_8003F718, 0x80200000u), 305u);
    // The text goes to the number routine by its own address, without a work copy.
    EXPECT_EQ(calls_of("func_80015EFC")[0].a[0], 0x80200000u);
}

TEST_F(StartupTest, ModeRequestsAreRangeCheckedAndReported) {
    stub_reports();
    const struct {
        std::uint32_t before, mode, after;
        // Modes 1 to 9 are accepted. 0 and 10 keep the old mode and report code 19. A request made
        // while the mode is still 0 reports 49 first, even if it is then granted, so mode 10 from
        // 0 gives 49 and then 19.
        std::vector<std::uint32_t> codes;
    } cases[] = {{3, 1, 1, {}}, {3, 9, 9, {}}, {3, 0, 3, {19}}, {3, 10, 3, {19}}, {0, 4, 4, {49}}, {0, 10, 0, {49, 19}}};
    for (const auto& c : cases) {
        // A new set of doubles for each case lets the lambdas write into this round's own name
        // list.
        Doubles d;
        std::vector<std::string> names;
        TARVO_REPLACE(d, func_80078054, [&](std::uint8_t*, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), 0u);
            names.push_back("clear");
        });
        TARVO_REPLACE(d, func_800781BC, [&](std::uint8_t* r, cpu_context* x) {
            // The first four arguments travel in a0 to a3 and the fifth onward sit on the stack
            // from sp + 0x10, which is why the remaining report arguments are read from there.
            const std::uint32_t s = reg_u32(x, sp);
            EXPECT_EQ(reg_u32(x, a0), 48u);
            EXPECT_EQ(reg_u32(x, a2), 0u);
            EXPECT_EQ(load_u32(r, s + 0x10), 0xFFFFFFFFu);
            EXPECT_EQ(load_u32(r, s + 0x14), 255u);
            EXPECT_EQ(load_u32(r, s + 0x18), 255u);
            EXPECT_EQ(load_u32(r, s + 0x1C), 0u);
            names.push_back(std::to_string(reg_u32(x, a3)));
        });
        store_u32(ram, kGameMode, c.before);
        call(func_8003F648, c.mode);
        EXPECT_EQ(load_u32(ram, kGameMode), c.after) << c.mode;
        std::vector<std::string> want;
        for (std::uint32_t code : c.codes) {
            // The clearing call belongs to code 19 alone and comes right before its report.
            if (code == 19) want.push_back("clear");
            want.push_back(std::to_string(code));
        }
        EXPECT_EQ(names, want) << c.before << " " << c.mode;
    }
    // With the lock byte set, even a mode within the range is ignored.
    store_u8(ram, kModeLock, 1);
    store_u32(ram, kGameMode, 3);
    call(func_8003F648, 5);
    EXPECT_EQ(load_u32(ram, kGameMode), 3u);
}

TEST_F(StartupTest, LeavingTheStartUpForADemoOrARestart) {
    TARVO_REPLACE(doubles, func_80096718, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0u);
        set_ret(c, 0x80200000u);
    });
    stub_all(doubles, {MODES_S(func_8005650C), MODES_S(func_8003F648), MODES_S(func_80096858)});
    ram.put_string(0x80200000u, "demo1");
    call(func_8003F5E0);
    EXPECT_EQ(load_u8(ram, 0x800E282Fu), 1u);
    EXPECT_EQ(ram.get_string(kTextB), "demo1");
    // The mode request comes last, after the demo text has been fetched.
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_8005650C", "func_80096718", "func_8003F648"}));
    EXPECT_EQ(calls_of("func_8003F648")[0].a[0], 6u);

    ram.put_string(0x80201000u, "again");
    // The second argument is wider than a byte; 1, its low byte, is what the check below finds
    // stored.
    call(func_8004015C, 0x80201000u, 0x101);
    EXPECT_EQ(load_u8(ram, 0x800BF943u), 1u);
    EXPECT_EQ(load_u8(ram, 0x800BF8C0u), 1u);
    EXPECT_EQ(ram.get_string(kTextB), "again");
    EXPECT_EQ(calls_of("func_8003F648")[1].a[0], 6u);

    // Lowered by hand, since the calls above left it at 1 and the next check would otherwise prove
    // nothing.
    store_u8(ram, 0x800E282Fu, 0);
    call(func_8003F61C);
    EXPECT_EQ(load_u8(ram, 0x800E282Fu), 1u);
    EXPECT_EQ(doubles.count("func_80096858"), 1u);
}

TEST_F(StartupTest, DisplaySizeFollowsTheMemorySize) {
    stub_all(doubles, {MODES_S(func_800918D0)});
    store_u32(ram, 0x80000318u, 0x800000);
    call(func_8003F594);
    store_u32(ram, 0x80000318u, 0x400000);
    call(func_8003F594);
    // This call must not set the display size again: the count checked below stays at 2.
    call(func_8003F5C4);
    const auto c = calls_of("func_800918D0");
    // Stops the test here if the count is wrong, because the lines below index both entries.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].a[0], 2u);
    EXPECT_EQ(c[1].a[0], 1u);
}

TEST_F(StartupTest, BankSwitchesReachEveryAllocatorInOrder) {
    stub_all(doubles, {MODES_S(func_80080044), MODES_S(func_8002E574), MODES_S(func_8002E580), MODES_S(func_800422A8),
                       MODES_S(func_800422B4), MODES_S(func_8007D420), MODES_S(func_8007D42C), MODES_S(func_800F8560),
                       MODES_S(func_800F856C)});
    // Both switches make six calls in the same pattern and differ in the middle three functions
    // and in the arguments: 1 and then 2, 2 here, against 0 and then 1, 1 for func_800401A4.
    // Entries 0 to 5 belong to this call, 6 to 11 to the next.
    call(func_800401E8);
    call(func_800401A4);
    EXPECT_EQ(doubles.call_names(),
              (std::vector<std::string>{"func_80080044", "func_8002E580", "func_800422B4", "func_8007D42C", "func_800F8560",
                                        "func_800F856C", "func_80080044", "func_8002E574", "func_800422A8", "func_8007D420",
                                        "func_800F8560", "func_800F856C"}));
    const auto& c = doubles.calls();
    EXPECT_EQ(c[0].a[0], 1u);
    EXPECT_EQ(c[4].a[0], 2u);
    EXPECT_EQ(c[5].a[0], 2u);
    EXPECT_EQ(c[6].a[0], 0u);
    EXPECT_EQ(c[10].a[0], 1u);
    EXPECT_EQ(c[11].a[0], 1u);
    // Only the exact value 1 counts; 2 gives 0 although it is not zero.
    for (std::uint8_t v : {0, 1, 2}) {
        store_u8(ram, 0x800DD018u, v);
        EXPECT_EQ(call(func_80040190), v == 1 ? 1u : 0u);
    }
}

TEST_F(StartupTest, LevelStartAndSlotNameTest) {
    TARVO_REPLACE(doubles, func_80040C68);
    store_u8(ram, 0x800E1EC8u, 1);
    EXPECT_EQ(call(func_80040264), 1u);
    store_u32(ram, 0x800BF944u, 0x1234);
    // Starting the level lowers the flag that func_80040264 returns and copies the word stored
    // above to 0x800EB84C.
    call(func_80040234);
    EXPECT_EQ(call(func_80040264), 0u);
    EXPECT_EQ(load_u32(ram, 0x800EB84Cu), 0x1234u);
    EXPECT_EQ(doubles.count("func_80040C68"), 1u);

    ram.put_string(0x800E6176u + 10 * 2, "Frog");
    ram.put_string(0x800E6176u + 10 * 3, "!Hidden");
    // Names are 10 bytes apart, so this one sits at index -1, in front of the table.
    ram.put_string(0x800E6176u - 10, "Back");
    const struct {
        std::uint32_t a0, want;
    } cases[] = {{2, 1}, {3, 0}, {4, 0}, {0x10002, 1}, {0xFFFF, 1}};
    for (const auto& c : cases) EXPECT_EQ(call(func_8003F930, c.a0), c.want) << c.a0;
}

TEST_F(StartupTest, EndOfSectionStartUpCallsInOrder) {
    stub_all(doubles, {MODES_S(func_800FBB20), MODES_S(func_800FC200), MODES_S(func_800FCAA0), MODES_S(func_800F9790),
                       MODES_S(func_800F9A60), MODES_S(func_800FB380), MODES_S(func_800FC140)});
    call(func_8003F7AC);
    // The whole call list is compared, so an extra or repeated call fails as well as a wrong
    // order.
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_800FBB20", "func_800FC200", "func_800FCAA0", "func_800F9790",
                                                              "func_800F9A60", "func_800FB380", "func_800FC140"}));
}

}  // namespace
