// Node property methods in 16.16 fixed point and the registration of their tables.
#include <cmath>
#include <limits>

#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// Builds the chain the property methods follow: the node points to its object at +4 and to its
// transform at +0x24, and the object's word at +8 is the key from which the model is looked up.
// The two routines on that path are replaced by doubles, so tests only fill in floats.
class PropertyTest : public ModesTest {
protected:
    const std::uint32_t node = 0x80100000u, object = 0x80100040u, transform = 0x80100080u, model = 0x80100100u;
    // The lookup double reads this member at each call, so a test can set it to 0 midway to make
    // the model disappear.
    std::uint32_t model_result = model;
    void SetUp() override {
        store_u32(ram, node + 4, object);
        store_u32(ram, node + 0x24, transform);
        store_u32(ram, object + 8, 0x1234);
        TARVO_REPLACE(doubles, func_8007D0EC, [](std::uint8_t* r, cpu_context* c) {
            // Copies three words from a0 + 4 onward to a1, which is how the transform's position
            // reaches the caller.
            for (std::uint32_t i = 0; i < 12; i += 4) store_u32(r, reg_u32(c, a1) + i, load_u32(r, reg_u32(c, a0) + 4 + i));
        });
        TARVO_REPLACE(doubles, func_80031C94, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 0x1234u);
            set_ret(c, model_result);
        });
    }
    void model_vector(float x, float y, float z) {
        store_f32(ram, model + 0x3C, x);
        store_f32(ram, model + 0x40, y);
        store_f32(ram, model + 0x44, z);
    }
};

// Values are multiplied by 65536 and the fraction is cut off. -0.5 gives -32768, or 0xFFFF8000,
// and 1.75 gives 0x1C000.
TEST_F(PropertyTest, PositionAndModelValuesTruncateTowardZero) {
    store_f32(ram, transform + 4, -0.5f);
    store_f32(ram, transform + 8, 1.75f);
    store_f32(ram, transform + 12, -3.00001f);
    EXPECT_EQ(call(func_8002AB80, node), 0xFFFF8000u);
    EXPECT_EQ(call(func_8002ABBC, node), 0x1C000u);
    // -3.00001 scales to about -196608.66. Truncation gives -196608, where rounding down would
    // give -196609.
    EXPECT_EQ(static_cast<std::int32_t>(call(func_8002ABF8, node)), -196608);
    // The second value is the smallest negative step, exactly -1. The third would be 2621440000,
    // which does not fit in a signed word, and the conversion then yields 0x80000000.
    model_vector(2.0f, -1.0f / 65536.0f, 40000.0f);
    EXPECT_EQ(call(func_8002AC34, node), 0x20000u);
    EXPECT_EQ(call(func_8002AC9C, node), 0xFFFFFFFFu);
    EXPECT_EQ(call(func_8002AD04, node), 0x80000000u);  // out of range
    // With no model the method returns 0 instead of reading through a null address.
    model_result = 0;
    EXPECT_EQ(call(func_8002AC34, node), 0u);
}

TEST_F(PropertyTest, LengthMethodClampsAndFillsTheUnitWords) {
    const std::uint32_t out = 0x80200000u, u1 = 0x80200004u, u2 = 0x80200008u;
    // The length is scaled by 65536 and shifted right by 7, so one unit counts 512 and the vector
    // (3, 4, 0) gives 2560. Zero is raised to 51, the same result as a length of 0.1, and 1000 is
    // cut to 102400, which corresponds to 200.
    const struct {
        float x, y, z;
        std::uint32_t want;
    } cases[] = {{0, 0, 0, 51}, {3, 4, 0, 5 * 65536 >> 7}, {1000, 0, 0, 102400}, {0.1f, 0, 0, 51}};
    for (const auto& c : cases) {
        model_vector(c.x, c.y, c.z);
        // The second unit address is the fifth argument, so it goes in the stack slot at sp + 0x10
        // before the call.
        store_u32(ram, ctx.r[sp] + 0x10, u2);
        call(func_8002AD74, node, 0, out, u1);
        EXPECT_EQ(load_u32(ram, out), c.want) << c.x;
        // Both unit words receive 1.0 in 16.16 form, whatever the length is.
        EXPECT_EQ(load_u32(ram, u1), 0x10000u);
        EXPECT_EQ(load_u32(ram, u2), 0x10000u);
    }
    // Without a model the length is 0; null addresses are left alone.
    model_result = 0;
    store_u32(ram, ctx.r[sp] + 0x10, 0);
    call(func_8002AD74, node, 0, out, 0);
    // The last row above left 51 here, so reading 0 shows that the word was written and that the
    // lower clamp does not apply without a model.
    EXPECT_EQ(load_u32(ram, out), 0u);
}

TEST_F(PropertyTest, LengthMethodTakesTheGamesRootForNaN) {
    const std::uint32_t out = 0x80200000u;
    model_vector(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    // The double returns a number unrelated to the input. Reading 2.0 in scaled form, 1024, proves
    // that the method used this routine's result, and 2.0 lies inside the clamp range, so it
    // arrives unchanged.
    TARVO_REPLACE(doubles, func_80003650, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, 2.0f); });
    store_u32(ram, ctx.r[sp] + 0x10, 0);
    call(func_8002AD74, node, 0, out, 0);
    EXPECT_EQ(doubles.count("func_80003650"), 1u);
    EXPECT_EQ(load_u32(ram, out), 2u * 65536u >> 7);
}

TEST_F(PropertyTest, FlagMethod) {
    const std::uint32_t rec = 0x80100400u;
    store_u32(ram, model + 0x150, rec);
    // Each word holds its own offset, so the result tells which one was read.
    store_u32(ram, rec + 0xF0, 0xF0);
    store_u32(ram, rec + 0x78, 0x78);
    store_u32(ram, rec + 0x50, 0x50);
    // Adding 0x1000 marks a value that went through this routine: 0x10F0 is the word at +0xF0
    // after the call.
    TARVO_REPLACE(doubles, func_80094C4C, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 0x1000); });
    const struct {
        std::uint32_t selector, model_bits, rec_bits, want;
    } cases[] = {{0, 0x10, 0x10, 0}, {1, 0x10, 0x10, 0x10F0}, {1, 0x50, 0x05, 0x1078}, {1, 0x10, 0x05, 0x1050},
                 {1, 0x00, 0x14, 0}, {2, 0x10, 0x11, 0}};
    // With selector 1 and 0x10 set in the model bits, record bits 0x10 lead to +0xF0. Record bits
    // 0x05 lead to +0x78 when the model also has 0x40, and to +0x50 when it does not. Model bits
    // of zero, or the selectors 0 and 2, give 0.
    for (const auto& c : cases) {
        store_u32(ram, model + 8, c.model_bits);
        store_u32(ram, rec + 4, c.rec_bits);
        EXPECT_EQ(call(func_8002AEDC, node, c.selector), c.want) << c.selector << " " << c.model_bits << " " << c.rec_bits;
    }
}

TEST_F(PropertyTest, FixedMethods) {
    for (TranslatedFunc f : {func_8002AD6C, func_8002B06C, func_8002B074, func_8002B07C, func_8002B084, func_8002B08C,
                             func_8002B094, func_8002B09C, func_8002B108}) {
        // A leftover nonzero value in the return register keeps a method that writes no result
        // from passing as one that returns 0.
        set_reg(&ctx, v0, 9);
        EXPECT_EQ(call(f, node), 0u);
    }
    EXPECT_EQ(call(func_8002B110, node), 1u);
}

TEST_F(PropertyTest, RegistrationBuildsTheTablesAndKeepsTheHandles) {
    std::vector<std::vector<std::uint32_t>> tables;
    // Acts as a byte fill with address, value and count in a0 to a2, so the clearing of the tables
    // really takes place in ram.
    TARVO_REPLACE(doubles, func_800162C0, [](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) store_u8(r, reg_u32(c, a0) + i, static_cast<std::uint8_t>(reg_u32(c, a1)));
    });
    std::uint32_t handle = 0x100;
    // Handles count up from 0x101, so each stored word can be traced to the call that produced it.
    TARVO_REPLACE(doubles, func_800A5E64, [&](std::uint8_t*, cpu_context* c) { set_ret(c, ++handle); });
    TARVO_REPLACE(doubles, func_800A609C, [&](std::uint8_t* r, cpu_context* c) {
        std::vector<std::uint32_t> t;
        // The ten words are copied at the moment of the call, so later writes to the same memory
        // cannot change what the test compares.
        for (std::uint32_t i = 0; i < 10; ++i) t.push_back(load_u32(r, reg_u32(c, a0) + 4 * i));
        tables.push_back(t);
        // Adding the second argument ties each result to its handle: 0x101 gives 0x301 and 0x102
        // gives 0x302.
        set_ret(c, 0x200 + reg_u32(c, a1));
    });
    TARVO_REPLACE(doubles, func_800A61D4);
    // The words start as 7 so that the zeros checked at the end prove they were cleared.
    ram.put_words(0x800E6108u, std::vector<std::uint32_t>(10, 7));
    call(func_8002B118);
    EXPECT_EQ(load_u32(ram, 0x800F279Cu), 0x101u);
    EXPECT_EQ(load_u32(ram, 0x800EBA54u), 0x301u);
    EXPECT_EQ(load_u32(ram, 0x800E3210u), 0x102u);
    EXPECT_EQ(load_u32(ram, 0x800F1888u), 0x302u);
    // This word also holds 0x301, so two of the three registrations were made with the first
    // handle.
    EXPECT_EQ(load_u32(ram, 0x800F28E8u), 0x301u);
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0][0], 0x8002AB80u);
    EXPECT_EQ(tables[0][9], 0x8002AFA8u);
    EXPECT_EQ(tables[1][7], 0x8002B0A4u);
    // The second and third registrations pass identical contents.
    EXPECT_EQ(tables[2], tables[1]);
    const auto k = calls_of("func_800A61D4");
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].a[0], 0x301u);
    EXPECT_EQ(k[0].a[1], 0x800335F0u);
    for (std::uint32_t i = 0; i < 40; i += 4) EXPECT_EQ(load_u32(ram, 0x800E6108u + i), 0u);
}

TEST_F(PropertyTest, MembershipMethod) {
    // Node area A; the keyed node's area B lists A as closed (0) or open (1).
    const std::uint32_t keyed = 0x80110000u, area_b = 0x80120000u, entries = 0x80130000u;
    // Area numbers become addresses through the double below: 0xA gives 0x800A0000, and other
    // numbers give area_b.
    store_u32(ram, object + 0x20, 0xA);
    store_u32(ram, keyed + 4, keyed + 0x40);
    store_u32(ram, keyed + 0x40 + 0x20, 0xB);
    // The area reaches its list through the pointer at +4; the entries hang at +0x38 of that
    // object and their count at +0x3C.
    store_u32(ram, area_b + 4, area_b + 0x40);
    store_u32(ram, area_b + 0x40 + 0x38, entries);
    store_u32(ram, 0x800E1DF0u, 0x80140000u);
    store_u32(ram, 0x80140004u, 0x80150000u);  // another focus node
    TARVO_REPLACE(doubles, func_80035360, [&](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == 0xA ? 0x800A0000u : area_b); });
    TARVO_REPLACE(doubles, func_80034180, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80160000u); });
    TARVO_REPLACE(doubles, func_80035F00, [&](std::uint8_t*, cpu_context* c) { set_ret(c, keyed); });
    // Entries are pairs of an area address and an open flag. The one for area A comes second, so
    // the search has to step over a different area first, and its flag of 0 makes the result 0.
    ram.put_words(entries, {0x800B0000u, 0, 0x800A0000u, 0});
    store_u32(ram, area_b + 0x40 + 0x3C, 2);
    EXPECT_EQ(call(func_8002AFA8, node, 5), 0u);
    store_u32(ram, entries + 12, 1);
    EXPECT_EQ(call(func_8002AFA8, node, 5), 1u);
    // A count of 1 hides the second entry without removing it.
    store_u32(ram, area_b + 0x40 + 0x3C, 1);  // not listed: open
    store_u32(ram, entries + 12, 0);
    EXPECT_EQ(call(func_8002AFA8, node, 5), 1u);
    // The entry is visible again with its flag at 0, which alone would give 0 as in the first
    // check.
    store_u32(ram, area_b + 0x40 + 0x3C, 2);
    store_u32(ram, 0x80140004u, node);  // the focus node is always a member
    EXPECT_EQ(call(func_8002AFA8, node, 5), 1u);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Small record accessors and searches.
namespace {
using namespace modes_test;

TEST_F(ModesTest, RecordFieldAccessors) {
    const std::uint32_t r = 0x80100000u;
    call(func_8002C754, r, 0x11);
    call(func_8002C764, r, 0x22);
    // 0x1FF and 0x1EE do not fit in a byte. The setters keep the low eight bits, so 0x1EE is read
    // back as 0xEE.
    call(func_8002C76C, r, 0x1FF);
    call(func_8002C784, r, 0xFF);
    call(func_8002C774, r, 0x1EE);
    call(func_8002C79C, r, 0xFF);
    store_u32(ram, r + 0x18, 0x33);
    EXPECT_EQ(call(func_8002C74C, r), 0x11u);
    EXPECT_EQ(call(func_8002C75C, r), 0x22u);
    EXPECT_EQ(call(func_8002C78C, r), 0x33u);
    EXPECT_EQ(load_u8(ram, r + 0x1C), 0xFFu);
    EXPECT_EQ(load_u8(ram, r + 0x1E), 0xEEu);
    call(func_8002C77C, r);
    // The whole register is compared, because this getter sign-extends a stored 0xFF to -1 while
    // the one checked next returns it as 255.
    EXPECT_EQ(ctx.r[v0], -1);
    EXPECT_EQ(call(func_8002C794, r), 255u);
    EXPECT_EQ(call(func_8002C710), 32u);
    EXPECT_EQ(call(func_8002C718), 12u);
    EXPECT_EQ(call(func_8002C720), 4u);
    ram.put_words(r + 0x40, {0x44, 0x55});
    store_u8(ram, r + 0x48, 0x99);
    EXPECT_EQ(call(func_8002C7A4, r + 0x40), 0x44u);
    EXPECT_EQ(call(func_8002C7AC, r + 0x40), 0x55u);
    EXPECT_EQ(call(func_8002C7B4, r + 0x40), 0x99u);
}

TEST_F(ModesTest, KeyedAndWordSearches) {
    const std::uint32_t table = 0x80100000u, entries = 0x80100100u;
    // Entries are three words long with the key first. Key 9 occurs twice, and the search must
    // return the earlier entry, at entries + 12.
    ram.put_words(entries, {7, 0, 0, 9, 0, 0, 9, 0, 0});
    store_u32(ram, table + 4, entries);
    const struct {
        std::int32_t count;
        std::uint32_t key, want;
    } cases[] = {{3, 9, entries + 12}, {3, 7, entries}, {3, 8, 0}, {1, 9, 0}, {0, 7, 0}, {-1, 7, 0}};
    for (const auto& c : cases) {
        // The count is signed: with -1 the search finds nothing, just as with 0.
        store_u32(ram, table + 8, static_cast<std::uint32_t>(c.count));
        EXPECT_EQ(call(func_8002C7BC, table, c.key), c.want) << c.count << " " << c.key;
    }
    const std::uint32_t view = 0x80100200u;
    ram.put_words(entries, {1, 2, 0xFFFFFFFFu});
    store_u32(ram, view + 0xC, entries);
    store_u32(ram, view + 0x10, 3);
    // 0xFFFFFFFF is compared like an ordinary word and does not end the list early. The same call
    // fails once the count is cut to 2.
    EXPECT_EQ(call(func_8002C834, view, 0xFFFFFFFFu), 1u);
    EXPECT_EQ(call(func_8002C834, view, 3), 0u);
    store_u32(ram, view + 0x10, 2);
    EXPECT_EQ(call(func_8002C834, view, 0xFFFFFFFFu), 0u);
    // A null list gives 0 even though the count still says 3.
    store_u32(ram, view + 0xC, 0);
    store_u32(ram, view + 0x10, 3);
    EXPECT_EQ(call(func_8002C834, view, 1), 0u);
}

TEST_F(ModesTest, FixedSizeConstructors) {
    std::vector<std::uint32_t> sizes;
    TARVO_REPLACE(doubles, func_8002E598, [&](std::uint8_t*, cpu_context* c) {
        sizes.push_back(reg_u32(c, a0));
        // The returned address contains the requested size, so each constructor's result shows
        // both what it asked for and that it passes the address on unchanged.
        set_ret(c, 0x80200000u + reg_u32(c, a0));
    });
    EXPECT_EQ(call(func_8002C728), 0x80200004u);
    EXPECT_EQ(call(func_8002D20C), 0x8020000Cu);
    EXPECT_EQ(call(func_8002D228), 0x80200008u);
    EXPECT_EQ(call(func_8002D244), 0x80200008u);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{4, 12, 8, 8}));
}


// The handles the registration keeps are volume groups: full volume, appended under the lock.
TEST_F(ModesTest, VolumeGroupsAreAppendedUnderTheAudioLock) {
    // The list header is three words: first group, last group and number of groups. The count at
    // the other address is kept in step with it.
    constexpr std::uint32_t kList = 0x800CB848u, kCount = 0x800C4674u;
    std::uint32_t next_block = 0x80200000u;
    TARVO_REPLACE(doubles, func_800AA4E8);
    TARVO_REPLACE(doubles, func_800AA510);
    TARVO_REPLACE(doubles, func_800B20CC, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0u);
        EXPECT_EQ(reg_u32(c, a1), 16u);
        set_ret(c, next_block);
        if (next_block == 0) return;
        // The block is filled with a pattern, so a field the routine forgot to set would show up
        // in the checks below.
        for (std::uint32_t i = 0; i < 16; i += 4) store_u32(r, next_block + i, 0xCDCDCDCDu);
        next_block += 0x100;
    });
    ram.put_words(kList, {0x1111, 0x2222, 7});  // stale header: emptied while no group exists
    const std::uint32_t g1 = call(func_800A5E64, 0x80300000u);
    const std::uint32_t g2 = call(func_800A5E64);
    EXPECT_EQ(g1, 0x80200000u);
    EXPECT_EQ(g2, 0x80200100u);
    EXPECT_EQ(doubles.call_names().front(), "func_800AA4E8");
    EXPECT_EQ(doubles.call_names().back(), "func_800AA510");
    EXPECT_EQ(load_u32(ram, kList), g1);
    EXPECT_EQ(load_u32(ram, kList + 4), g2);
    EXPECT_EQ(load_u32(ram, kList + 8), 2u);
    EXPECT_EQ(load_u32(ram, kCount), 2u);
    EXPECT_EQ(load_u32(ram, g1), 127u);
    // A group holds its volume, the next group, the previous group and the address of its list
    // header. The neighbours of the first and last group are 0.
    EXPECT_EQ(load_u32(ram, g1 + 4), g2);
    EXPECT_EQ(load_u32(ram, g1 + 8), 0u);
    EXPECT_EQ(load_u32(ram, g2 + 4), 0u);
    EXPECT_EQ(load_u32(ram, g2 + 8), g1);
    EXPECT_EQ(load_u32(ram, g2 + 12), kList);
    // No block: nothing is linked and the lock is given back.
    next_block = 0;
    EXPECT_EQ(call(func_800A5E64), 0u);
    EXPECT_EQ(load_u32(ram, kCount), 2u);
    EXPECT_EQ(doubles.call_names().back(), "func_800AA510");
}

// Types 1 to 6 control a single bit, and type 0 sets or clears the whole word. Type 5 works the
// other way round, so switching it on clears 0x4, and type 7 changes nothing. A switch of 0x101
// acts like 1, so just its low byte counts.
TEST_F(ModesTest, OptionWordTypes) {
    const std::uint32_t word = 0x80200000u;
    const struct {
        std::uint32_t before, type, on, after;
    } cases[] = {
        {0x12, 0, 1, 0xFFFFFFFFu}, {0x12, 0, 2, 0},            {0, 1, 1, 0x2},     {0x2, 1, 2, 0},
        {0, 2, 1, 0x1},            {0, 3, 0, 0x8000},          {0x8000, 3, 2, 0},  {0, 4, 0x101, 0x1000},
        {0x4, 5, 1, 0},            {0, 6, 0, 0x400000},        {0x77, 7, 1, 0x77},
    };
    for (const auto& c : cases) {
        store_u32(ram, word, c.before);
        call(func_8003FAA8, word, c.type, c.on);
        EXPECT_EQ(load_u32(ram, word), c.after) << c.type << " " << c.on;
    }
    // Replaced only after the table above, which needs the real routine.
    TARVO_REPLACE(doubles, func_8003FAA8);
    // The short form supplies a fixed word address, passes the type on and reduces the switch
    // 0x301 to its low byte, 1.
    call(func_8003FA7C, 4, 0x301);
    const Call f = calls_of("func_8003FAA8").at(0);
    EXPECT_EQ(f.a[0], 0x800E1BB8u);
    EXPECT_EQ(f.a[1], 4u);
    EXPECT_EQ(f.a[2], 1u);
}

TEST_F(ModesTest, DisplayTreeEnableWalksChildrenFirst) {
    // Root of type 2 (with its data record), child of type 8 (left alone), grandchild of type 4.
    const std::uint32_t root = 0x80200000u, child = 0x80200100u, grand = 0x80200200u, cell = 0x80200300u, rec = 0x80200400u;
    // A node starts with its type, the cell that points to its data record, and its first child.
    // Its flags are at +0x2C and those of the data record at +0xD4.
    ram.put_words(root, {2, cell, child});
    store_u32(ram, cell, rec);
    ram.put_words(child, {8, 0, grand});
    ram.put_words(grand, {4, 0, 0});
    for (std::uint32_t n : {root, child, grand}) store_u32(ram, n + 0x2C, 0x1);
    store_u32(ram, rec + 0xD4, 0x1);
    // Switch 0 sets the bits 0x880 and keeps the existing 0x1, which gives 0x881. The type 8 node
    // stays as it is, but the walk goes on through it to the grandchild.
    call(func_8003F9B0, root, 0);
    EXPECT_EQ(load_u32(ram, root + 0x2C), 0x881u);
    EXPECT_EQ(load_u32(ram, rec + 0xD4), 0x881u);
    EXPECT_EQ(load_u32(ram, child + 0x2C), 0x1u);
    EXPECT_EQ(load_u32(ram, grand + 0x2C), 0x881u);
    call(func_8003F9B0, root, 2);
    EXPECT_EQ(load_u32(ram, root + 0x2C), 0x881u) << "a switch other than 0 or 1 changes nothing";
    // The low byte of 0x101 is 1, which clears 0x880 again and leaves the 0x1 each flag word began
    // with.
    call(func_8003F9B0, root, 0x101);
    EXPECT_EQ(load_u32(ram, root + 0x2C), 0x1u);
    EXPECT_EQ(load_u32(ram, grand + 0x2C), 0x1u);
    EXPECT_EQ(load_u32(ram, rec + 0xD4), 0x1u);
}
}  // namespace
