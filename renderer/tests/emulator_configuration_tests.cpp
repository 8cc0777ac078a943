/*
 * Pins the default settings of the emulator and enhancement configurations, so that a changed
 * default has to be changed here as well. It also checks that the presentation mode names match
 * their enum values and that a copied configuration shares nothing with its source.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "qx64/emulator_configuration.hpp"

namespace {

TEST(EmulatorConfiguration, DefaultsOfEveryGroup) {
    const QX64::EmulatorConfiguration c;
    EXPECT_TRUE(c.dither.postBlendNoise);
    EXPECT_FALSE(c.dither.postBlendNoiseNegative);
    EXPECT_TRUE(c.framebuffer.renderToRAM);
    EXPECT_TRUE(c.framebuffer.copyWithGPU);
    EXPECT_FALSE(c.framebuffer.deferredReadback);
}

TEST(EnhancementConfiguration, DefaultsOfEveryGroup) {
    const QX64::EnhancementConfiguration c;
    EXPECT_TRUE(c.reinterpretation.fixULS);
    EXPECT_EQ(c.presentation.mode, QX64::EnhancementConfiguration::Presentation::Mode::SkipBuffering);
    EXPECT_TRUE(c.presentation.removeBlackBorders);
    EXPECT_TRUE(c.rect.fixRectLR);
    EXPECT_FALSE(c.f3dex.forceBranch);
    EXPECT_TRUE(c.s2dex.fixBilerpMismatch);
    EXPECT_TRUE(c.s2dex.framebufferFastPath);
    EXPECT_FALSE(c.textures.scaleLOD);
}

TEST(EnhancementConfiguration, ModeValuesAndNamesLineUp) {
    using Mode = QX64::EnhancementConfiguration::Presentation::Mode;
    // Fixes the width and sign of the stored mode, whatever enumerators are added.
    static_assert(std::is_same_v<std::underlying_type_t<Mode>, std::int32_t>);
    // The names are indexed by the enum's value, so reordering either one without the other shows
    // the wrong name.
    EXPECT_STREQ(QX64::PresentationModeNames[static_cast<int>(Mode::Console)], "Console");
    EXPECT_STREQ(QX64::PresentationModeNames[static_cast<int>(Mode::SkipBuffering)], "Skip Buffering");
    EXPECT_STREQ(QX64::PresentationModeNames[static_cast<int>(Mode::PresentEarly)], "Present Early");
}

TEST(EnhancementConfiguration, CopiesAreIndependentValues) {
    QX64::EnhancementConfiguration a;
    QX64::EnhancementConfiguration b = a;
    b.presentation.mode = QX64::EnhancementConfiguration::Presentation::Mode::PresentEarly;
    b.textures.scaleLOD = true;
    // Two groups of `b` were changed; `a` must differ from it and still equal a fresh default.
    EXPECT_NE(a, b);
    EXPECT_EQ(a, QX64::EnhancementConfiguration());
}

}  // namespace
