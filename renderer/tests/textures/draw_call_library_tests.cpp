// The draw-call preset library: which material presets a draw-call key resolves to, and its cache.
#include <gtest/gtest.h>

#include "qx64/textures/draw_call_library.hpp"

namespace {

using QX64::DrawCallLibrary;
using QX64::DrawCallPresetKey;
using QX64::PresetDrawCall;
using QX64::PresetMaterial;

// tests is a bit mask of the key fields the preset compares. With 0 it compares nothing, so hash
// has no effect unless the Texture test is set.
PresetDrawCall preset(const char* material, std::uint64_t tests = 0, std::uint64_t hash = 0) {
    PresetDrawCall p;
    p.enabled = true;
    p.materialPresetName = material;
    p.mask.attribute = tests;
    p.key.tmemHashes[0] = hash;
    return p;
}

DrawCallPresetKey keyWith(std::uint64_t hash) {
    DrawCallPresetKey k;
    k.tmemHashes[0] = hash;
    return k;
}

class DrawCallLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        materials["shiny"].description.roughnessFactor = 0.1f;
        materials["matte"].description.roughnessFactor = 0.9f;
    }
    // Copies the indices out of the returned range, so a test can still compare them after later
    // calls have changed the library.
    std::vector<std::uint32_t> resolve(const DrawCallPresetKey& k) {
        const auto range = library.resolveMaterials(k, materials);
        return {range.begin(), range.end()};
    }
    DrawCallLibrary library;
    std::map<std::string, PresetMaterial> materials;
};

TEST_F(DrawCallLibraryTest, APresetWithoutTestsAppliesToEveryDrawCall) {
    library.presets["all"] = preset("shiny");
    EXPECT_EQ(resolve(keyWith(1)), (std::vector<std::uint32_t>{0}));
    // A different key still gets index 0: the library adds a material at its first use and reuses
    // that copy afterwards.
    EXPECT_EQ(resolve(keyWith(2)), (std::vector<std::uint32_t>{0})) << "the material is copied once";
    ASSERT_EQ(library.materials.size(), 1u);
    EXPECT_FLOAT_EQ(library.materials[0].description.roughnessFactor, 0.1f);
}

// For hash 7, "a" names no material and adds nothing, "b" gives matte, "c" passes its texture test
// and gives shiny, "d" gives matte again and "e" is disabled: three indices. For hash 8 "c" fails
// its test, which leaves two.
TEST_F(DrawCallLibraryTest, PresetsApplyInNameOrderAndMissingMaterialsAddNothing) {
    library.presets["b"] = preset("matte");
    library.presets["a"] = preset("missing");
    library.presets["c"] = preset("shiny", QX64::DrawCallTest::Texture, 7);
    library.presets["d"] = preset("matte");
    library.presets["e"] = preset("shiny", QX64::DrawCallTest::Texture, 7);
    library.presets["e"].enabled = false;  // never matches
    const auto indices = resolve(keyWith(7));
    ASSERT_EQ(indices.size(), 3u);
    EXPECT_EQ(library.materials[indices[0]].description.roughnessFactor, 0.9f);
    EXPECT_EQ(library.materials[indices[1]].description.roughnessFactor, 0.1f);
    EXPECT_EQ(indices[2], indices[0]) << "the same material twice";
    EXPECT_EQ(resolve(keyWith(8)).size(), 2u);
}

TEST_F(DrawCallLibraryTest, AResolvedKeyKeepsItsAnswerUntilTheCacheIsCleared) {
    library.presets["all"] = preset("shiny");
    EXPECT_EQ(resolve(keyWith(1)).size(), 1u);
    // Changing a preset does not reach keys already resolved. Key 1 keeps its cached answer, while
    // key 2, asked for the first time, sees the preset disabled.
    library.presets["all"].enabled = false;
    EXPECT_EQ(resolve(keyWith(1)).size(), 1u);
    EXPECT_TRUE(resolve(keyWith(2)).empty());
    // Clearing also empties the material list, so indices returned earlier must not be used after
    // it.
    library.clearCache();
    EXPECT_TRUE(resolve(keyWith(1)).empty());
    EXPECT_TRUE(library.materials.empty());
}

TEST(InspectorRecords, StartValues) {
    const QX64::DrawCallPresetEditor editor;
    EXPECT_STREQ(editor.newPresetLabel.data(), "New preset name");
    EXPECT_STREQ(editor.deletePresetLabel.data(), "Delete preset");
    EXPECT_EQ(editor.nameInput.size(), 257u);
    EXPECT_EQ(editor.nameInput[0], '\0');
    EXPECT_EQ(editor.windowTitle, "Draw call library");
    EXPECT_TRUE(editor.preset.enabled);
    EXPECT_FALSE(editor.open);
    const QX64::DebuggerState debugger;
    EXPECT_EQ(debugger.selectedDrawCall, -1);
    EXPECT_FALSE(debugger.paused);
    EXPECT_FLOAT_EQ(debugger.cameraTransform.m[3][3], 1.0f);
    EXPECT_FLOAT_EQ(debugger.cameraFarPlane, 1000.0f);
    const QX64::DrawCallHighlightColors colors;
    // The half channel is the lowest byte, 0x7F = 127; rounding to nearest would give 0x80.
    EXPECT_EQ(colors.packed[5], 0xFF00FF7Fu);  // 127.5 rounds down
    EXPECT_EQ(colors.packed[0], colors.packed[1]);
}

}  // namespace
