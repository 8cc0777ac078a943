/*
 * Turns a workload and the loaded presets into one material and one interpolation flag per draw
 * call, plus a list of lights. Each draw call starts from a default material chosen by its depth
 * mode, and each material preset that the library resolves for it is laid over that in turn.
 * Lights come from the enabled light presets and from presets named by matched materials, the
 * latter placed at the draw call's world position. The output lists run in the order of pairs,
 * projections and calls, and a reader has to walk the workload in the same order to match them up.
 */
#include "qx64/interpreter/workload_presets.hpp"

#include "qx64/interpreter/draw_call.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64 {

// Starts with neutral values that the presets then override, and adapts them to two special depth
// modes.
MaterialDescription defaultDrawCallMaterial(std::uint32_t otherModeL, const WorkloadPresetSettings& settings) {
    MaterialDescription m;
    m.rspLightDiffuseMix = settings.rspLightDiffuseMixEnabled ? settings.rspLightDiffuseMix : 0.0f;
    m.unused = 0;
    m.ignoreNormalFactor = 0.0f;
    m.uvDetailScale = 1.0f;
    m.reflectionFactor = 0.0f;
    m.reflectionFresnelFactor = 1.0f;
    m.roughnessFactor = 0.0f;
    m.refractionFactor = 0.0f;
    m.shadowCatcherFactor = 0.0f;
    m.specularColor = {0.5f, 0.5f, 0.5f};
    m.specularExponent = 5.0f;
    m.solidAlphaMultiplier = 1.0f;
    m.shadowAlphaMultiplier = 1.0f;
    m.depthOrderBias = 0.0f;
    m.depthDecalBias = 0.0f;
    m.shadowRayBias = 1.0f;
    m.selfLight = {0.0f, 0.0f, 0.0f};
    m.lightGroupMaskBits = 0xFFFFFFFFu;
    m.diffuseColorMix = {0.0f, 0.0f, 0.0f, 0.0f};
    constexpr std::uint32_t ZCompare = 0x10, ZUpdate = 0x20, ZModeDecal = 0xC00;
    // Both decal bits must be set: 0xC30 is a decal, 0x400 alone is not. This test comes first, so
    // a decal without depth compare or update gets the bias and is not lit by itself.
    if ((otherModeL & ZModeDecal) == ZModeDecal) {
        m.depthOrderBias = m.depthDecalBias = 0.02f;
    } else if ((otherModeL & (ZCompare | ZUpdate)) == 0) {
        // Drawn without depth: lit by itself, in no light group.
        m.selfLight = {1.0f, 1.0f, 1.0f};
        m.lightGroupMaskBits = 0;
    }
    return m;
}

// Copies a preset light and adapts it to the draw call: the position is scaled and then moved, but
// not rotated, and colours and radius may follow the primitive and environment colours.
SceneLight placePresetLight(const LightDescription& light, const PresetMaterial& material, const float translation[3],
                            const Color4& prim, const Color4& env) {
    SceneLight s = light;
    for (int i = 0; i < 3; ++i) s.position[i] = light.position[i] * material.lightScale + translation[i];
    const float primRGB[3] = {prim.r, prim.g, prim.b};
    const float envRGB[3] = {env.r, env.g, env.b};
    if (material.lightPrimColorTint > 0.0f) {
        for (int i = 0; i < 3; ++i) {
            // Blends between no tint and the full colour: a factor of 0.5 and a channel of 0.5
            // give 0.75. If both tints are active, they multiply.
            const float tint = (primRGB[i] - 1.0f) * material.lightPrimColorTint + 1.0f;
            s.diffuseColor[i] *= tint;
            s.specularColor[i] *= tint;
        }
    }
    if (material.lightEnvColorTint > 0.0f) {
        for (int i = 0; i < 3; ++i) {
            const float tint = (envRGB[i] - 1.0f) * material.lightEnvColorTint + 1.0f;
            s.diffuseColor[i] *= tint;
            s.specularColor[i] *= tint;
        }
    }
    s.attenuationRadius = light.attenuationRadius * material.lightScale;
    if (material.lightPrimAlphaAttenuation > 0.0f) {
        // The same blend on alpha: with a factor of 1 an alpha of 0.25 leaves a quarter of the
        // radius, so a fading object pulls in its light.
        s.attenuationRadius *= (prim.a - 1.0f) * material.lightPrimAlphaAttenuation + 1.0f;
    }
    if (material.lightEnvAlphaAttenuation > 0.0f) {
        s.attenuationRadius *= (env.a - 1.0f) * material.lightEnvAlphaAttenuation + 1.0f;
    }
    return s;
}

const Matrix* drawCallWorldTransform(const WorkloadDrawData& data, const DrawCall& drawCall) {
    // The world transform of the draw call's first triangle's first vertex.
    if (drawCall.triangleCount == 0 || drawCall.firstFaceIndex >= data.triIndices.size()) return nullptr;
    // Goes from face index to vertex to world matrix and checks each index before it is used; one
    // out of range gives null. The returned pointer leads into the draw data and holds only as
    // long as its transform list is not changed.
    const std::uint32_t vertex = data.triIndices[drawCall.firstFaceIndex];
    if (vertex >= data.worldIndices.size()) return nullptr;
    const std::uint16_t world = data.worldIndices[vertex];
    return world < data.worldTransforms.size() ? &data.worldTransforms[world] : nullptr;
}

// The output is emptied first and so can be reused. The averaged lights are different: they are
// appended to the projections, so a second run on the same workload would add them again.
void applyWorkloadPresets(Workload& workload, const WorkloadPresetInputs& in, WorkloadPresetOutput& out) {
    out.materials.clear();
    out.interpolationEnabled.clear();
    out.sceneLights.clear();
    if (in.lightPresets != nullptr) {
        for (const auto& [name, preset] : *in.lightPresets) {
            if (!preset.enabled) continue;
            for (const auto& [lightName, light] : preset.lights) {
                // Lights of enabled presets are added with their own positions, independent of any
                // draw call.
                if (light.enabled) out.sceneLights.push_back(light.description);
            }
        }
    }
    // Static, so that the reference below stays bound to a living map when no material presets are
    // given.
    static const std::map<std::string, PresetMaterial> noMaterials;
    const auto& materialPresets = in.materialPresets != nullptr ? *in.materialPresets : noMaterials;
    // The counts mark what belongs to this frame, since the vectors may hold leftovers; the size
    // checks guard against a count that runs ahead of its vector.
    for (std::uint32_t p = 0; p < workload.framebufferPairCount_ && p < workload.framebufferPairs.size(); ++p) {
        FramebufferPair& pair = workload.framebufferPairs[p];
        for (std::uint32_t j = 0; j < pair.projectionCount && j < pair.projections.size(); ++j) {
            Projection& projection = pair.projections[j];
            for (std::uint32_t k = 0; k < projection.drawCallCount && k < projection.drawCalls.size(); ++k) {
                const DrawCall& dc = projection.drawCalls[k];
                MaterialDescription material =
                    defaultDrawCallMaterial(static_cast<std::uint32_t>(dc.otherMode), in.settings);
                bool interpolation = true;
                // Without draw-call presets and cached answers every key resolves to nothing.
                if (in.library != nullptr && !(in.library->presets.empty() && in.library->resolvedKeys.empty())) {
                    const DrawCallPresetKey key = DrawCallPresetKey::fromDrawCall(dc, in.tiles);
                    // Presets are applied in the order the library returns them: later attributes
                    // go on top of earlier ones, and the last preset decides on interpolation.
                    for (std::uint32_t index : in.library->resolveMaterials(key, materialPresets)) {
                        const PresetMaterial& preset = in.library->materials[index];
                        material.applyAttributes(preset.description);
                        interpolation = preset.interpolationEnabled;
                        if (in.lightPresets == nullptr) continue;
                        // The name is enough: a light preset switched off still places its lights here.
                        const auto lights = in.lightPresets->find(preset.lightPresetName);
                        if (lights == in.lightPresets->end()) continue;
                        float translation[3] = {0.0f, 0.0f, 0.0f};
                        // A supplied lookup takes precedence over the workload's own matrices. If
                        // no matrix is found, the translation stays zero and the light sits at its
                        // scaled preset position.
                        const Matrix* t = in.transformOf ? in.transformOf(dc, projection)
                                                         : drawCallWorldTransform(workload.drawData_, dc);
                        if (t != nullptr) {
                            for (int i = 0; i < 3; ++i) translation[i] = t->m[3][i];
                        }
                        for (const auto& [lightName, light] : lights->second.lights) {
                            if (!light.enabled) continue;
                            out.sceneLights.push_back(
                                placePresetLight(light.description, preset, translation, dc.primColor, dc.envColor));
                        }
                    }
                }
                // Pushed for every call, matched or not, so that both lists keep one entry per
                // draw call.
                out.materials.push_back(material);
                out.interpolationEnabled.push_back(interpolation);
            }
            // Runs after the draw calls, once per perspective projection; the averaged light goes
            // to that projection and not to the shared output list.
            if (in.settings.autoSceneLight && projection.type == Projection::Perspective) {
                SceneLight light;
                projection.lights.averageLight(light, in.settings.autoLightIntensity, in.settings.autoLightDistance);
                projection.sceneLights.push_back(light);
            }
        }
    }
}

}  // namespace QX64
