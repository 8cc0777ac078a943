/*
 * Reduces a scene's console lights to a single averaged light. addLight groups lights by direction
 * and sums their colours weighted by brightness; averageLight then picks the heaviest group and
 * builds the output from it, so the lights have to be added first. Ambient lights go into a
 * separate sum and count that averageLight does not read. The overloads taking an RSP fetch the
 * light from its slots and ignore an index out of range.
 */
#include "qx64/interpreter/light_list.hpp"

#include <bit>
#include <cmath>

#include "qx64/interpreter/rsp.hpp"

namespace QX64 {

namespace {

void colorOf(const ConsoleLight& light, float c[3]) {
    c[0] = static_cast<float>((light[0] >> 24) & 255u) / 255.0f;
    c[1] = static_cast<float>((light[0] >> 16) & 255u) / 255.0f;
    c[2] = static_cast<float>((light[0] >> 8) & 255u) / 255.0f;
}

// The int8 cast restores the sign: 0x81 becomes -127, which addLight scales to -1.0.
float signedByte(std::uint32_t word, std::uint32_t shift) {
    return static_cast<float>(static_cast<std::int8_t>((word >> shift) & 255u));
}

const ConsoleLight* rspLight(const RSP& rsp, std::uint32_t index) {
    return index < RSP::LightSlots ? &rsp.lights[index] : nullptr;
}

}  // namespace

void LightList::addLight(const ConsoleLight& light, bool skipPointLights) {
    // A nonzero low byte in the first word marks a point light.
    if (skipPointLights && (light[0] & 255u) != 0) return;
    float c[3];
    colorOf(light, c);
    // Weighting by squared brightness lets strong lights dominate. White (weight 3) and pure red
    // (weight 1) in one direction sum to (4, 3, 3) with weight 4, averaging (1, 0.75, 0.75).
    const float w = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    const float d[3] = {signedByte(light[2], 24) / 127.0f, signedByte(light[2], 16) / 127.0f,
                        signedByte(light[2], 8) / 127.0f};
    for (AccumulatedLight& e : entries) {
        // Exact comparison works because equal direction bytes give equal quotients.
        if (e.direction[0] == d[0] && e.direction[1] == d[1] && e.direction[2] == d[2]) {
            for (int i = 0; i < 3; ++i) e.colorSum[i] += c[i] * w;
            e.weightSum += w;
            return;
        }
    }
    AccumulatedLight e;
    for (int i = 0; i < 3; ++i) {
        e.direction[i] = d[i];
        e.colorSum[i] = c[i] * w;
    }
    e.weightSum = w;
    entries.push_back(e);
}

void LightList::addLight(const RSP& rsp, std::uint32_t index, bool skipPointLights) {
    if (const ConsoleLight* light = rspLight(rsp, index)) addLight(*light, skipPointLights);
}

void LightList::addAmbient(const ConsoleLight& light) {
    float c[3];
    colorOf(light, c);
    for (int i = 0; i < 3; ++i) ambientSum[i] += c[i];
    ++ambientCount;
}

void LightList::addAmbient(const RSP& rsp, std::uint32_t index) {
    if (const ConsoleLight* light = rspLight(rsp, index)) addAmbient(*light);
}

SceneLight& LightList::averageLight(SceneLight& out, float intensity, float distance) const {
    const AccumulatedLight* best = nullptr;
    for (const AccumulatedLight& e : entries) {
        // Black lights have zero weight and are passed over, which also keeps the division below
        // from dividing by zero. On a tie the earlier entry wins; with no candidate the fixed
        // colour and direction below are used.
        if (e.weightSum > 0.0f && (best == nullptr || e.weightSum > best->weightSum)) best = &e;
    }
    float color[3] = {0.8f, 0.7f, 0.6f};
    float direction[3] = {0.5f, 1.0f, 0.0f};
    if (best != nullptr) {
        for (int i = 0; i < 3; ++i) {
            color[i] = best->colorSum[i] / best->weightSum;
            direction[i] = best->direction[i];
        }
    }
    const float length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    for (int i = 0; i < 3; ++i) {
        // A zero direction (a light the game left unaimed) keeps the light at the origin.
        out.position[i] = length > 0.0f ? direction[i] / length * distance : 0.0f;
        out.direction[i] = direction[i];
        out.diffuseColor[i] = color[i] * intensity;
        out.specularColor[i] = out.diffuseColor[i] * 0.5f;
    }
    out.attenuationRadius = std::bit_cast<float>(std::uint32_t(0x51BA43B7));
    out.pointRadius = distance * 0.01f;
    out.spotFalloffCosine = 1.0f;
    out.spotMaxCosine = 1.0f;
    out.shadowOffset = 0.0f;
    out.attenuationExponent = 1.0f;
    out.flickerIntensity = 0.0f;
    out.groupBits = 1;
    return out;
}

}  // namespace QX64
