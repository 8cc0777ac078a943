/*
 * Checks the generated code tables against the section layout, the function lookup by console
 * address, the patch image and the placeholder functions. The suite registers the tables once and
 * loads the boot range, and its tests share that global state. One of them moves two sections to
 * their final addresses, so lookups there depend on where a section is loaded at that moment.
 */
#include <gtest/gtest.h>

#include "tarvo/overlays.hpp"
#include "tarvoed/funcs.hpp"
#include "tarvoed/placeholder.hpp"
#include "tarvoed/tables.hpp"

namespace ov = tarvo::overlays;

class TablesTest : public ::testing::Test {
protected:
    // The order matters: the tables must be registered before the sections are prepared, and
    // prepared before a range is loaded.
    static void SetUpTestSuite() {
        ov::reset_for_tests();
        tarvoed::register_code_tables();
        ov::prepare_sections();
        ov::load_overlay_section(0x1000, 0x80000400, 0x100000);  // the boot range
    }
};

TEST_F(TablesTest, SectionsHaveTheGamesShape) {
    auto secs = ov::code_sections();
    ASSERT_EQ(secs.size(), 3u);
    const struct {
        std::uint32_t rom, ram, size;
        std::uint64_t count;
    } want[] = {{0x1000, 0x80000400, 0x17A30, 353}, {0x1DDF0, 0x80026D80, 0x987A0, 2500}, {0xC0B10, 0x800F2900, 0xA720, 179}};
    std::size_t translated = 0, runtime = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(secs[i].rom, want[i].rom);
        EXPECT_EQ(secs[i].ram, want[i].ram);
        EXPECT_EQ(secs[i].size, want[i].size);
        EXPECT_EQ(secs[i].function_count, want[i].count);
        EXPECT_EQ(secs[i].relocation_count, 0u);
        EXPECT_EQ(secs[i].index, i);
        std::uint32_t end = 0;
        // Size 0 marks a function supplied by the runtime. The section counts add up to 353 + 2500
        // + 179 = 3032, which is 2971 translated plus 61 runtime entries.
        for (std::size_t j = 0; j < secs[i].function_count; ++j) {
            const auto& e = secs[i].functions[j];
            (e.size == 0 ? runtime : translated)++;
            end = std::max(end, e.offset + e.size);
        }
        EXPECT_EQ(secs[i].ram + end, secs[i].ram + secs[i].size);  // 0x80017E30, 0x800BF520, 0x800FD020
    }
    EXPECT_EQ(translated, 2971u);
    EXPECT_EQ(runtime, 61u);
}

TEST_F(TablesTest, EveryManifestAddressResolvesAfterTheBootLoad) {
    // The boot range places section 1 at 0x8001D1F0 and section 2 at 0x800BFF10;
    // move them to their own addresses as the game's fixed-section patch does.
    ov::unload_overlay_range(0x8001D1F0, 0xAE210);
    ov::load_overlay_section(0x1DDF0, 0x80026D80, 0xA2D20);
    ov::load_overlay_section(0xC0B10, 0x800F2900, 0xB4F0);
    std::size_t n = 0;
    for (const auto& name : tarvoed::function_names()) {
        EXPECT_NE(tarvo::find_function_at_vram(name.vram), nullptr) << name.name;
        ++n;
    }
    EXPECT_EQ(n, 3032u);
}

TEST_F(TablesTest, RuntimeSuppliedAddressesReachRuntimeRoutines) {
    EXPECT_EQ(tarvo::find_function_at_vram(0x80003E90u), &osCreateThread_tarvo);
    EXPECT_EQ(tarvo::find_function_at_vram(0x80003CD0u), &os_noop_entry);
    EXPECT_EQ(tarvo::find_function_at_vram(0x8000D640u), &osVirtualToPhysical_tarvo);
    EXPECT_EQ(tarvo::find_function_at_vram(0x80000400u), &func_80000400);
    EXPECT_EQ(tarvo::find_function_at_vram(0x80014510u), &_Putfld);
    EXPECT_EQ(tarvo::find_function_at_vram(0x80801000u), &mp_patches_version);
    // One word past a function's start must not resolve. The failed lookup ends the process, so
    // the check runs as a death test.
    EXPECT_EXIT(tarvo::find_function_at_vram(0x80003E94u), ::testing::ExitedWithCode(1),
                "Failed to find function at 0x80003E94");
}

TEST_F(TablesTest, PatchCodeIsWrittenInConsoleOrderAndReturnsOne) {
    EXPECT_EQ(ov::get_base_export("mp_patches_version"), &mp_patches_version);
    std::vector<std::uint8_t> image(1 << 20);
    // load_patch_data takes the image base; use a host buffer standing for console 0x80800000.
    std::uint8_t* fake_base = image.data() - 0x800000;
    ov::load_patch_data(fake_base, 0x80801000u);
    // The two words sit at consecutive console addresses, so reading them back checks the word
    // order as well as the byte order.
    EXPECT_EQ(tarvo::rdram_read_u32(fake_base, 0x80801000u), 0x03E00008u);
    EXPECT_EQ(tarvo::rdram_read_u32(fake_base, 0x80801004u), 0x24020001u);
    tarvo::cpu_context ctx{};
    tarvo::reset_context(&ctx);
    mp_patches_version(nullptr, &ctx);
    EXPECT_EQ(ctx.r[2], 1);
}

TEST(Placeholders, ReachingOneEndsTheProgramWithItsName) {
    auto list = tarvoed::placeholders();
    // An empty list is a valid state, and front() would have nothing to return.
    if (list.empty()) GTEST_SKIP() << "no placeholders remain";
    const auto& p = list.front();
    tarvo::cpu_context ctx{};
    const std::string expected = std::string(p.name) + " is not built yet";
    EXPECT_EXIT(p.func(nullptr, &ctx), ::testing::ExitedWithCode(1), expected);
}
