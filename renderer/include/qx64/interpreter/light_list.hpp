#pragma once
// The console lights a projection's draw calls were lit with, summed up so that the strongest
// one can stand in for the console's lighting as one far scene light.

#include <array>
#include <cstdint>
#include <vector>

namespace QX64 {

class RSP;

// A light of the light presets, as the GPU's light lists hold it.
struct SceneLight {
    float position[3] = {};
    float direction[3] = {};
    float diffuseColor[3] = {};
    float attenuationRadius = 0.0f;
    float pointRadius = 0.0f;
    float spotFalloffCosine = 0.0f;
    float spotMaxCosine = 0.0f;
    float specularColor[3] = {};
    float shadowOffset = 0.0f;
    float attenuationExponent = 0.0f;
    float flickerIntensity = 0.0f;
    std::uint32_t groupBits = 0;
};
static_assert(sizeof(SceneLight) == 80);

struct AccumulatedLight {
    float direction[3] = {};
    float colorSum[3] = {};  // colours weighted by their brightness
    float weightSum = 0.0f;
};

// One 16-byte console light as the RSP state keeps it (host-order words): word 0 holds the
// colour in its top three bytes and the point-light marker in its low byte, word 2 the
// direction as three signed bytes from the top.
using ConsoleLight = std::array<std::uint32_t, 4>;

class LightList {
public:
    static constexpr float DefaultIntensity = 1.5f;
    static constexpr float DefaultDistance = 25000.0f;

    std::vector<AccumulatedLight> entries;
    float ambientSum[3] = {};
    std::uint32_t ambientCount = 0;

    // Adds a directional light; a point light is skipped when `skipPointLights` is set.
    void addLight(const ConsoleLight& light, bool skipPointLights);
    void addLight(const RSP& rsp, std::uint32_t index, bool skipPointLights);
    // Adds the colour of the ambient light (the one after the directional lights).
    void addAmbient(const ConsoleLight& light);
    void addAmbient(const RSP& rsp, std::uint32_t index);
    // The strongest accumulated light as a far scene light; a default light when none has weight.
    SceneLight& averageLight(SceneLight& out, float intensity = DefaultIntensity,
                             float distance = DefaultDistance) const;
};

}  // namespace QX64
