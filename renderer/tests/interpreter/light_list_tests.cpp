/*
 * Checks how a LightList reduces console lights to one SceneLight. addLight gathers lights of the
 * same direction into one weighted entry, and averageLight turns the heaviest entry into a colour,
 * a direction and a position at a given distance. Ambient lights are summed separately. Each test
 * builds its own list, so the order of the add calls inside a test is what decides ties.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "qx64/interpreter/light_list.hpp"

namespace {

using QX64::ConsoleLight;
using QX64::LightList;
using QX64::SceneLight;

// Packs a light the way the console stores it, with the colour word given twice. The signed
// components pass through uint8_t first: -127 becomes 0x81, where a direct widening would spread
// sign bits over the neighbouring components.
ConsoleLight light(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::int8_t x, std::int8_t y, std::int8_t z,
                   std::uint8_t pointMarker = 0) {
    const std::uint32_t color = (std::uint32_t(r) << 24) | (std::uint32_t(g) << 16) | (std::uint32_t(b) << 8) | pointMarker;
    const std::uint32_t dir = (std::uint32_t(std::uint8_t(x)) << 24) | (std::uint32_t(std::uint8_t(y)) << 16) |
                              (std::uint32_t(std::uint8_t(z)) << 8);
    return {color, color, dir, 0};
}

TEST(LightList, BlackLightsHaveNoWeightAndGiveTheDefaultLight) {
    LightList list;
    list.addLight(light(0, 0, 0, 127, 0, 0), false);
    list.addLight(light(0, 0, 0, 0, 127, 0), false);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].weightSum, 0.0f);
    SceneLight out;
    // With a total weight of 0 there is nothing to divide by, so the default light is used. Its
    // direction has squared length 0.25 + 1 = 1.25.
    list.averageLight(out, 1.0f, 100.0f);
    EXPECT_FLOAT_EQ(out.diffuseColor[0], 0.8f);
    EXPECT_FLOAT_EQ(out.diffuseColor[1], 0.7f);
    EXPECT_FLOAT_EQ(out.diffuseColor[2], 0.6f);
    EXPECT_FLOAT_EQ(out.direction[0], 0.5f);
    EXPECT_FLOAT_EQ(out.direction[1], 1.0f);
    // The position lies along the normalised direction at the distance.
    EXPECT_NEAR(out.position[0], 100.0f * 0.5f / std::sqrt(1.25f), 1e-3f);
    EXPECT_NEAR(out.position[1], 100.0f / std::sqrt(1.25f), 1e-3f);
}

TEST(LightList, SameDirectionsMergeWeightedByBrightnessSquared) {
    LightList list;
    list.addLight(light(255, 0, 0, 0, 127, 0), false);  // weight 1
    list.addLight(light(0, 0, 255, 0, 127, 0), false);  // weight 1
    list.addLight(light(0, 51, 0, 127, 0, 0), false);   // weight 0.04, another direction
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_FLOAT_EQ(list.entries[0].weightSum, 2.0f);
    SceneLight out;
    list.averageLight(out, 2.0f, 1000.0f);
    EXPECT_FLOAT_EQ(out.diffuseColor[0], 1.0f);  // (1, 0, 1) / 2 x intensity 2
    EXPECT_FLOAT_EQ(out.diffuseColor[1], 0.0f);
    EXPECT_FLOAT_EQ(out.diffuseColor[2], 1.0f);
    // The specular colour is the plain average, without the intensity of 2.
    EXPECT_FLOAT_EQ(out.specularColor[0], 0.5f);
    EXPECT_FLOAT_EQ(out.direction[1], 1.0f);
    EXPECT_FLOAT_EQ(out.position[1], 1000.0f);
    EXPECT_FLOAT_EQ(out.pointRadius, 10.0f);
    // Compared by bits, because EXPECT_FLOAT_EQ would also accept neighbouring values.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(out.attenuationRadius), 0x51BA43B7u);
    EXPECT_FLOAT_EQ(out.spotFalloffCosine, 1.0f);
    EXPECT_FLOAT_EQ(out.spotMaxCosine, 1.0f);
    EXPECT_FLOAT_EQ(out.attenuationExponent, 1.0f);
    EXPECT_EQ(out.groupBits, 1u);
}

TEST(LightList, EqualWeightsKeepTheFirstAndPointLightsCanBeSkipped) {
    LightList list;
    list.addLight(light(0, 255, 0, -127, 0, 0), false);
    list.addLight(light(255, 0, 0, 127, 0, 0), false);
    list.addLight(light(255, 255, 255, 0, 0, 127, 1), true);  // a point light: skipped
    ASSERT_EQ(list.entries.size(), 2u);
    SceneLight out;
    list.averageLight(out);
    // Both entries weigh 1, so a later one must be strictly heavier to win. The defaults show here
    // too: intensity 1.5 and distance 25000.
    EXPECT_FLOAT_EQ(out.direction[0], -1.0f);
    EXPECT_FLOAT_EQ(out.diffuseColor[1], 1.5f);
    EXPECT_FLOAT_EQ(out.position[0], -25000.0f);

    list.addLight(light(255, 255, 255, 0, 0, 127, 1), false);  // kept when not skipping
    EXPECT_EQ(list.entries.size(), 3u);

    list.addAmbient(light(51, 102, 0, 0, 0, 0));
    list.addAmbient(light(51, 0, 0, 0, 0, 0));
    EXPECT_EQ(list.ambientCount, 2u);
    // Ambient colours add up and are not averaged: 51 / 255 + 51 / 255 = 0.4.
    EXPECT_FLOAT_EQ(list.ambientSum[0], 0.4f);
    EXPECT_FLOAT_EQ(list.ambientSum[1], 0.4f);
}

TEST(LightList, AnUnaimedLightStaysAtTheOriginInsteadOfBecomingNaN) {
    LightList list;
    list.addLight(light(255, 255, 255, 0, 0, 0), false);
    SceneLight out;
    list.averageLight(out);
    // Normalising a zero direction would divide 0 by 0. NaN compares unequal to everything, so
    // this check would catch it.
    for (float p : out.position) EXPECT_EQ(p, 0.0f);
    EXPECT_FLOAT_EQ(out.diffuseColor[0], 1.5f);
}

}  // namespace
