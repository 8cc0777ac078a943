#pragma once
// The material and light presets of a workload: every draw call's material parameters from the
// defaults and the matching draw-call presets, the scene lights of the enabled light presets and
// of the presets the draw calls' materials name, and the automatic scene light of triangle
// projections.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "qx64/interpreter/light_list.hpp"
#include "qx64/interpreter/rsp.hpp"
#include "qx64/textures/draw_call_library.hpp"
#include "qx64/textures/presets.hpp"

namespace QX64 {

class Workload;
struct WorkloadDrawData;
struct DrawCall;
struct DrawCallTile;
struct Projection;
struct Color4;

struct WorkloadPresetSettings {
    bool rspLightDiffuseMixEnabled = false;
    float rspLightDiffuseMix = 1.0f;
    bool autoSceneLight = false;
    float autoLightIntensity = 1.5f;
    float autoLightDistance = 25000.0f;
};

// The material a draw call starts from before presets, for its other mode's low word.
MaterialDescription defaultDrawCallMaterial(std::uint32_t otherModeL, const WorkloadPresetSettings& settings);

// A preset light placed at a draw call whose transform moves it by `translation`, tinted and
// attenuated by the draw call's primitive and environment colours as the material says.
SceneLight placePresetLight(const LightDescription& light, const PresetMaterial& material, const float translation[3],
                            const Color4& primColor, const Color4& envColor);

// The world transform of a draw call's first triangle in the draw data, or null when the draw
// call has no triangle or the streams do not reach it.
const Matrix* drawCallWorldTransform(const WorkloadDrawData& data, const DrawCall& drawCall);

struct WorkloadPresetInputs {
    std::span<const DrawCallTile> tiles;  // the draw calls' tiles
    DrawCallLibrary* library = nullptr;
    const std::map<std::string, PresetMaterial>* materialPresets = nullptr;
    const std::map<std::string, PresetLights>* lightPresets = nullptr;
    WorkloadPresetSettings settings;
    // The draw call's transform (its fourth row is the translation), or null for none. Unset:
    // the draw call's world transform in the workload's draw data (drawCallWorldTransform).
    std::function<const Matrix*(const DrawCall&, const Projection&)> transformOf;
};

struct WorkloadPresetOutput {
    std::vector<MaterialDescription> materials;  // one per draw call, in draw-call order
    std::vector<bool> interpolationEnabled;       // one per draw call
    std::vector<SceneLight> sceneLights;
};

// Fills `out`; the automatic scene lights go to the triangle projections' own lists.
void applyWorkloadPresets(Workload& workload, const WorkloadPresetInputs& inputs, WorkloadPresetOutput& out);

}  // namespace QX64
