/*
 * Exercises the lookup from console addresses to translated functions while code sections are
 * loaded, unloaded and prepared again. Each fixture registers its tables with the process-wide
 * overlay state, calls prepare_sections, and resets that state before and after the test. The
 * tests load ranges given as rom, console address and size, then ask find_function_at_vram what is
 * placed where. Sections are numbered by their place in rom order, not by their place in the
 * table. Fatal cases run in a child process through EXPECT_EXIT, so they leave the test's own
 * placements alone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/overlays.hpp"

using namespace tarvo;
namespace ov = tarvo::overlays;

namespace {
// The bodies stay empty because the tests compare function addresses and never call them.
TARVO_FUNC(s0_f0) {}
TARVO_FUNC(s0_f1) {}
TARVO_FUNC(s0_runtime) {}
TARVO_FUNC(s1_f0) {}
TARVO_FUNC(s1_f1) {}
TARVO_FUNC(s2_f0) {}
TARVO_FUNC(patch_f0) {}
TARVO_FUNC(manual_f0) {}

// Sections shaped like the game's (same roms, rams and sizes), with few functions each.
// Listed out of rom order: registration must sort them.
translated_func_entry sec0_funcs[] = {{s0_f0, 0x0, 0x50}, {s0_runtime, 0x3A90, 0}, {s0_f1, 0x50, 0x179E0}};
// Not const: one test points an entry at patch code for a moment and then puts it back.
translated_func_entry sec1_funcs[] = {{s1_f0, 0x0, 0x100}, {s1_f1, 0x100, 0x986A0}};
translated_func_entry sec2_funcs[] = {{s2_f0, 0x0, 0xA720}};
translated_func_entry patch_funcs[] = {{patch_f0, 0x0, 0x8}};

// A member of the fixture, so each test registers a fresh, unsorted copy. The last number of each
// row is the section's place in rom order, which is also the index the tests use in
// section_addresses().
struct Tables {
    code_section_entry sections[3] = {
        {0xC0B10, 0x800F2900, 0xA720, sec2_funcs, 1, nullptr, 0, 2},
        {0x1000, 0x80000400, 0x17A30, sec0_funcs, 3, nullptr, 0, 0},
        {0x1DDF0, 0x80026D80, 0x987A0, sec1_funcs, 2, nullptr, 0, 1},
    };
    // The one patch function has offset 0, so its address is the section's own, 0x80801000. The
    // export registered in SetUp uses that address too and therefore resolves to patch_f0.
    patch_section_entry patches[1] = {{0x0, 0x80801000, 0x8, patch_funcs, 1, nullptr, 0, 0}};
};

// Every test starts with three sections registered but none placed; the patch function alone is in
// the lookup.
class OverlaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        ov::reset_for_tests();
        static const std::int32_t overlay_ids[] = {-1};
        static const std::uint8_t patch_bytes[] = {0x03, 0xE0, 0x00, 0x08, 0x24, 0x02, 0x00, 0x01};
        ov::register_overlays({t.sections, 3, 3}, {overlay_ids, 1});
        ov::register_patch_sections(patch_bytes, sizeof patch_bytes, t.patches, 1);
        static const patch_export_entry exports[] = {{"mp_patches_version", 0x80801000}, {nullptr, 0}};
        ov::register_patch_exports(exports);
        static const char* const no_events[] = {nullptr};
        ov::register_base_event_names(no_events);
        // Comes after all registrations, since it works on what they supplied: the first test
        // checks the sorted sections, the address table and the patch lookup it leaves.
        ov::prepare_sections();
    }
    void TearDown() override { ov::reset_for_tests(); }
    Tables t;
};
}  // namespace

// The section at rom 0xC0B10 is listed first but must end up as number 2. Without any load,
// section_addresses() holds each section's own ram and the patch function can already be found.
TEST_F(OverlaysTest, PrepareSortsByRomAndSeedsAddressTable) {
    auto secs = ov::code_sections();
    ASSERT_EQ(secs.size(), 3u);
    EXPECT_EQ(secs[0].rom, 0x1000u);
    EXPECT_EQ(secs[1].rom, 0x1DDF0u);
    EXPECT_EQ(secs[2].rom, 0xC0B10u);
    ASSERT_EQ(section_address_count(), 3u);
    EXPECT_EQ(static_cast<std::uint32_t>(section_addresses()[1]), 0x80026D80u);
    EXPECT_EQ(ov::get_code_sections_by_rom().at(0xC0B10), 2);
    EXPECT_EQ(find_function_at_vram(0x80801000u), patch_f0);
    EXPECT_EQ(ov::get_base_export("mp_patches_version"), patch_f0);
    EXPECT_EQ(ov::get_base_export("missing"), nullptr);
    // An unknown event name gives the all-ones value, because 0 is a valid event number.
    EXPECT_EQ(ov::find_base_event("anything"), ~0ull);
    EXPECT_EQ(ov::base_event_count(), 0u);
}

// A loaded section lands at the range's console address plus its distance from the range's rom.
// Section 1 is 0x1DDF0 - 0x1000 = 0x1CDF0 into the range, so it goes to 0x80000400 + 0x1CDF0 =
// 0x8001D1F0; section 2 goes to 0x800BFF10 in the same way.
TEST_F(OverlaysTest, WorkedExampleBootLoadThenFixedSectionPatch) {
    ov::load_overlay_section(0x1000, 0x80000400, 0x100000);
    EXPECT_EQ(find_function_at_vram(0x80000400u), s0_f0);
    EXPECT_EQ(find_function_at_vram(0x80003E90u), s0_runtime);  // size-0 entries are keys too
    EXPECT_EQ(find_function_at_vram(0x8001D1F0u), s1_f0);
    EXPECT_EQ(find_function_at_vram(0x800BFF10u), s2_f0);
    EXPECT_EQ(static_cast<std::uint32_t>(section_addresses()[1]), 0x8001D1F0u);
    EXPECT_EQ(ov::loaded_sections().size(), 3u);

    // The range ends at 0x800CB400. It holds section 1 and section 2, which ends at 0x800CA630,
    // while section 0 ends at 0x80017E30, below the start, and stays.
    ov::unload_overlay_range(0x8001D1F0, 0xAE210);
    EXPECT_EQ(ov::loaded_sections().size(), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(section_addresses()[1]), 0x80026D80u);  // own ram again
    EXPECT_EQ(static_cast<std::uint32_t>(section_addresses()[2]), 0x800F2900u);

    // 0x1DDF0 + 0xA2D20 = 0xC0B10, exactly where section 2 begins in rom, so this load adds
    // section 1 alone.
    ov::load_overlay_section(0x1DDF0, 0x80026D80, 0xA2D20);  // section 2 runs past this range
    EXPECT_EQ(ov::loaded_sections().size(), 2u);
    ov::load_overlay_section(0xC0B10, 0x800F2900, 0xB4F0);
    EXPECT_EQ(find_function_at_vram(0x80026D80u), s1_f0);
    EXPECT_EQ(find_function_at_vram(0x80026E80u), s1_f1);
    EXPECT_EQ(find_function_at_vram(0x800F2900u), s2_f0);
    // Section 0 was never unloaded, so its second function still answers at 0x80000400 + 0x50.
    EXPECT_EQ(find_function_at_vram(0x80000450u), s0_f1);
}

// Placements must not pile up over boot attempts: after the second load there are three sections,
// not six.
TEST_F(OverlaysTest, PreparingAgainForgetsEveryPlacement) {
    ov::load_overlay_section(0x1000, 0x80000400, 0x100000);
    ASSERT_EQ(ov::loaded_sections().size(), 3u);
    ov::prepare_sections();  // the next boot attempt
    EXPECT_TRUE(ov::loaded_sections().empty());
    EXPECT_EQ(ov::lookup_size(), 1u);  // only the patch function
    EXPECT_EQ(static_cast<std::uint32_t>(section_addresses()[1]), 0x80026D80u);
    ov::load_overlay_section(0x1000, 0x80000400, 0x100000);
    EXPECT_EQ(ov::loaded_sections().size(), 3u);
}

TEST_F(OverlaysTest, LookupOfAnUnloadedAddressEndsTheProcess) {
    ov::load_overlay_section(0x1000, 0x80000400, 0x100000);
    ov::unload_overlay_range(0x8001D1F0, 0xAE210);
    EXPECT_EXIT(find_function_at_vram(0x8001D1F0u), ::testing::ExitedWithCode(1),
                "^Failed to find function at 0x8001D1F0\n$");
    // 0x80003E94 lies within the bytes of s0_f1 and 4 past the key of s0_runtime, yet it is a
    // miss: the lookup knows the exact start of a function, not the range it covers.
    EXPECT_EXIT(find_function_at_vram(0x80003E94u), ::testing::ExitedWithCode(1),
                "Failed to find function at 0x80003E94");
}

// A section is placed when the range holds all of it; here the range has 0x100 of its 0x987A0
// bytes.
TEST_F(OverlaysTest, RangeHoldingOnlyASectionsStartPlacesNone) {
    ov::load_overlay_section(0x1DDF0, 0x80026D80, 0x100);
    EXPECT_TRUE(ov::loaded_sections().empty());
    EXPECT_EQ(ov::lookup_size(), 1u);  // only the patch function
}

// The first placement keeps answering after the second, but section_addresses() has one slot for
// the section and follows the latest load.
TEST_F(OverlaysTest, LoadingTwiceAddsASecondPlacementAndNewerKeysWin) {
    ov::load_overlay_section(0xC0B10, 0x800F2900, 0xA720);
    ov::load_overlay_section(0xC0B10, 0x80300000, 0xA720);
    EXPECT_EQ(ov::loaded_sections().size(), 2u);
    EXPECT_EQ(find_function_at_vram(0x800F2900u), s2_f0);
    EXPECT_EQ(find_function_at_vram(0x80300000u), s2_f0);
    EXPECT_EQ(static_cast<std::uint32_t>(section_addresses()[2]), 0x80300000u);
}

TEST_F(OverlaysTest, UnloadTouchingButNotHoldingASectionIsFatal) {
    ov::load_overlay_section(0xC0B10, 0x800F2900, 0xA720);
    // Ends exactly where the section begins: counts as touched.
    EXPECT_EXIT(ov::unload_overlay_range(0x800F2000, 0x900), ::testing::ExitedWithCode(1),
                "^Cannot partially unload section\n  rom: 0x000C0B10 size: 0x0000A720 loaded_addr: 0x800F2900\n"
                "  unloaded_ram: 0x800F2000 unloaded_size : 0x00000900\n$");
    // Wholly before or after every loaded section: nothing changes.
    ov::unload_overlay_range(0x80100000, 0x1000);
    // The section spans 0x800F2900 to 0x800FD020. This range stops at 0x800F0100, well short of
    // touching it, and the one before starts past its end.
    ov::unload_overlay_range(0x800F0000, 0x100);
    EXPECT_EQ(ov::loaded_sections().size(), 1u);
}

TEST_F(OverlaysTest, SectionQueriesForTheModSystem) {
    translated_func_entry e{};
    EXPECT_TRUE(ov::get_section_function(0, 0x50, &e));
    EXPECT_EQ(e.func, s0_f1);
    // The offset must be less than the section size, and 0x17A30 is the size itself.
    EXPECT_FALSE(ov::get_section_function(0, 0x17A30, &e));  // not below the size
    EXPECT_FALSE(ov::get_section_function(3, 0, &e));
    // Nothing is loaded in this test, so the address is measured from the section's own ram:
    // 0x80026E80 - 0x80026D80 = 0x100, the offset of s1_f1.
    EXPECT_EQ(ov::find_section_function(0x1DDF0, 0x80026E80), s1_f1);
    EXPECT_EQ(ov::find_section_function(0x1234, 0x80026E80), nullptr);
    EXPECT_EQ(ov::get_code_section_relocs(7).first, nullptr);
    EXPECT_EQ(ov::get_patch_section_ram(0), 0x80801000);
    EXPECT_EQ(ov::get_patch_section_rom(1), -1);
    EXPECT_EQ(ov::get_patch_func_entry(0, 0)->func, patch_f0);
    EXPECT_EQ(ov::get_patch_func_entry(0, 1), nullptr);
    EXPECT_EQ(ov::get_patch_data().size(), 8u);
    EXPECT_TRUE(ov::get_patched_base_functions().empty());
    // Adds a lookup key directly, with no section behind it.
    ov::add_loaded_function(0x81000000u, s1_f0);
    EXPECT_EQ(find_function_at_vram(0x81000000u), s1_f0);
}

// The entry with a null function ends the list. The last check repeats a registered address under
// another position to show that the position matters as well as the address.
TEST_F(OverlaysTest, ManualPatchSymbolsAnswerOnlyForPosition0xFFFE) {
    const manual_patch_symbol syms[] = {{0x8F000010u, manual_f0}, {0, nullptr}};
    ov::register_manual_patch_symbols(syms);
    EXPECT_EQ(ov::get_section_func_ptr(0xFFFE, 0x8F000010u), manual_f0);
    EXPECT_EQ(ov::get_section_func_ptr(0xFFFE, 0x8F000020u), nullptr);
    EXPECT_EQ(ov::get_section_func_ptr(0xFFFE, 0x90000000u), nullptr);
    EXPECT_EQ(ov::get_section_func_ptr(0xFFFD, 0x8F000010u), nullptr);
}

TEST_F(OverlaysTest, DuplicateManualPatchSymbolIsFatal) {
    const manual_patch_symbol syms[] = {{0x8F000010u, manual_f0}, {0x8F000010u, s0_f0}, {0, nullptr}};
    // EXPECT_EXIT matches stderr alone, so the child joins stdout to it before the call. The
    // pattern allows other lines between the two messages.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            ov::register_manual_patch_symbols(syms);
        },
        ::testing::ExitedWithCode(1),
        "Duplicate manual patch symbol address: 8F000010\n(.|\n)*Duplicate manual patch symbol address \\(syms.ld\\)!\n"
        "Exiting with exit status '1'\\. Function tarvo::overlays::register_manual_patch_symbols");
}

TEST_F(OverlaysTest, RepeatedExportAndEventNamesKeepTheFirst) {
    register_base_export("tarvo_thing", s0_f0);
    register_base_export("tarvo_thing", s0_f1);
    EXPECT_EQ(ov::get_base_export("tarvo_thing"), s0_f0);
    static const char* const events[] = {"a", "b", "a", "c", nullptr};
    ov::register_base_event_names(events);
    EXPECT_EQ(ov::find_base_event("a"), 0u);
    EXPECT_EQ(ov::find_base_event("c"), 3u);  // the repeat used up number 2
    // Counts distinct names, so it is not one more than the highest number given out.
    EXPECT_EQ(ov::base_event_count(), 3u);
}

TEST_F(OverlaysTest, PatchedBaseFunctionsNameGameEntriesPointingAtPatchCode) {
    sec1_funcs[1].func = patch_f0;
    auto patched = ov::get_patched_base_functions();
    // Put back before the first assertion, because a failing ASSERT leaves the test at once and
    // the table is shared by the whole program.
    sec1_funcs[1].func = s1_f1;
    ASSERT_EQ(patched.size(), 1u);
    // The map is keyed by the patch function, and the values are its section and function
    // positions in the patch tables.
    EXPECT_EQ(patched.at(patch_f0).patch_section, 0u);
    EXPECT_EQ(patched.at(patch_f0).function, 0u);
}

// Enough functions that the lookup grows and keys share probe runs: after every load and unload
// of overlays that take turns at one console address, each address answers with the function
// now placed there, and addresses that no placed section covers any more are misses.
namespace {
TARVO_FUNC(many_a) {}
TARVO_FUNC(many_b) {}
TARVO_FUNC(many_c) {}
TARVO_FUNC(many_d) {}
TARVO_FUNC(many_e) {}
TARVO_FUNC(many_f) {}
constexpr TranslatedFunc many_funcs[] = {many_a, many_b, many_c, many_d, many_e, many_f};

// Keeps its own map of what should be placed and compares the real lookup with it after each step.
// Both overlays use 0x80100000, where the first puts many_b and the second many_c, so an entry
// left over from the other overlay shows up.
class OverlayLookupTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t base_count = 1200, overlay_count = 700;
    void SetUp() override {
        ov::reset_for_tests();
        fill(base, 0, 0x20);
        fill(first, 1, 0x10);
        fill(second, 2, 0x18);
        // The sections keep raw pointers into the vectors, so these are filled first; a later
        // push_back could move the entries.
        sections[0] = {0x1000, 0x80000400, base_count * 0x20, base.data(), base.size(), nullptr, 0, 0};
        sections[1] = {0x40000, 0x80100000, overlay_count * 0x10, first.data(), first.size(), nullptr, 0, 1};
        sections[2] = {0x60000, 0x80100000, overlay_count * 0x18, second.data(), second.size(), nullptr, 0, 2};
        static const std::int32_t overlay_ids[] = {1, 2};
        ov::register_overlays({sections, 3, 3}, {overlay_ids, 2});
        ov::prepare_sections();
    }
    void TearDown() override { ov::reset_for_tests(); }
    // The salt shifts the cycle of six functions and also picks the count, with 0 meaning the
    // base. Entry 5 of the second overlay has salt 2, so it is many_funcs[7 % 6], many_b, at
    // offset 0x78.
    static void fill(std::vector<translated_func_entry>& funcs, std::uint32_t salt, std::uint32_t stride) {
        const std::uint32_t n = salt == 0 ? base_count : overlay_count;
        for (std::uint32_t k = 0; k < n; ++k) funcs.push_back({many_funcs[(k + salt) % 6], k * stride, stride});
    }
    void place(const code_section_entry& sec, std::uint32_t ram) {
        for (std::size_t k = 0; k < sec.function_count; ++k) expected[ram + sec.functions[k].offset] = sec.functions[k].func;
    }
    void remove(const code_section_entry& sec, std::uint32_t ram) {
        for (std::size_t k = 0; k < sec.function_count; ++k) expected.erase(ram + sec.functions[k].offset);
    }
    // Sizes are compared first because walking the expected map cannot reveal extra keys in the
    // lookup. An expected key that is missing there ends the process, as find_function_at_vram
    // does on a miss.
    void check_all() {
        ASSERT_EQ(ov::lookup_size(), expected.size());
        for (const auto& [vram, func] : expected) ASSERT_EQ(find_function_at_vram(vram), func) << std::hex << vram;
    }
    std::vector<translated_func_entry> base, first, second;
    code_section_entry sections[3];
    std::map<std::uint32_t, TranslatedFunc> expected;
};
}  // namespace

TEST_F(OverlayLookupTest, EveryAddressAnswersWithWhatIsPlacedThereNow) {
    // prepare_sections sorted the sections by rom: 0 base, 1 first overlay, 2 second.
    const code_section_entry& b = ov::code_sections()[0];
    const code_section_entry& o1 = ov::code_sections()[1];
    const code_section_entry& o2 = ov::code_sections()[2];
    ov::load_overlay_section(0x1000, 0x80000400, b.size);
    place(b, 0x80000400);
    check_all();
    for (int round = 0; round < 3; ++round) {
        ov::load_overlay_section(0x40000, 0x80100000, o1.size);
        place(o1, 0x80100000);
        check_all();
        // The copies go to 0x80200000, 0x80210000 and 0x80220000. Each takes 0x2BC0 bytes, so they
        // never meet.
        ov::load_overlay_section(0x40000, 0x80200000 + 0x10000u * round, o1.size);  // a second copy elsewhere
        place(o1, 0x80200000 + 0x10000u * round);
        check_all();
        // Removes one of the two placements of the same section; the copy elsewhere must keep
        // answering.
        ov::unload_overlay_range(0x80100000, o1.size);
        remove(o1, 0x80100000);
        check_all();
        // Reuses the addresses just freed, with a different stride, while the first overlay's copy
        // is still placed.
        ov::load_overlay_section(0x60000, 0x80100000, o2.size);
        place(o2, 0x80100000);
        check_all();
        ov::unload_overlay_range(0x80100000, o2.size);
        remove(o2, 0x80100000);
        ov::unload_overlay_range(0x80200000 + 0x10000u * round, o1.size);
        remove(o1, 0x80200000 + 0x10000u * round);
        // Back to the 1200 base functions before the next round.
        check_all();
    }
    // Only the base is placed now: the overlays' own addresses are misses.
    EXPECT_EXIT(find_function_at_vram(0x80100000u + 0x18u * 5), ::testing::ExitedWithCode(1),
                "^Failed to find function at 0x80100078\n$");
}
