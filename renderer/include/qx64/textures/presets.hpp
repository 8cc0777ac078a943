#pragma once
// Rendering presets: a draw-call preset picks draw calls by their texture hashes and RDP modes
// and names a material preset; a material preset overrides chosen material parameters and names
// a light preset; a light preset is a set of named lights; a scene preset holds a scene's
// ambient, global-illumination and tone-mapping parameters. Each reads and writes itself as one
// JSON object. Preset files hold all four kinds and are written with a backup.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "qx64/interpreter/light_list.hpp"

namespace QX64 {

struct DrawCall;
struct DrawCallTile;

struct float3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool operator==(const float3&) const = default;
};
struct float4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    bool operator==(const float4&) const = default;
};

class PresetBase {
public:
    virtual ~PresetBase() = default;
    // Throws the JSON library's errors for values of the wrong type; the fields read before the
    // error keep their new values.
    virtual bool readJson(const nlohmann::json& json);
    virtual bool writeJson(nlohmann::json& json) const;

    bool enabled = false;
};

// What a draw call is recognised by for presets (the workload matcher keeps keys of its own).
struct DrawCallPresetKey {
    std::array<std::uint64_t, 8> tmemHashes{};  // 0: an empty entry
    std::uint32_t combineL = 0, combineH = 0;
    std::uint32_t otherModeL = 0, otherModeH = 0;
    std::uint32_t geometryMode = 0;

    // The key of a draw call whose tiles start at its tile index in `tiles`.
    static DrawCallPresetKey fromDrawCall(const DrawCall& drawCall, std::span<const DrawCallTile> tiles);
    // Every non-zero hash of this key occurs in other's list, which ends at its first zero.
    bool hashesContainedIn(const DrawCallPresetKey& other) const;
    // XXH3-64 over the key's 88-byte little-endian image.
    std::uint64_t hash() const;
    bool operator==(const DrawCallPresetKey&) const = default;
};

// The tests of a draw-call preset (bits of the changed-attribute set).
namespace DrawCallTest {
constexpr std::uint64_t Combine = 0x80;
constexpr std::uint64_t Texture = 0x100;
constexpr std::uint64_t OtherMode = 0x200;
constexpr std::uint64_t GeometryMode = 0x800;
}  // namespace DrawCallTest

struct DrawCallMask {
    std::uint32_t otherModeL = 0, otherModeH = 0, geometryMode = 0;
    std::uint64_t attribute = 0;
    bool operator==(const DrawCallMask&) const = default;
};

class PresetDrawCall : public PresetBase {
public:
    bool readJson(const nlohmann::json& json) override;
    bool writeJson(nlohmann::json& json) const override;
    bool matches(const DrawCallPresetKey& drawCall) const;

    DrawCallPresetKey key;
    DrawCallMask mask;
    std::string materialPresetName;
};

// The bits of MaterialDescription::enabledAttributes: each makes a material override the
// draw-call parameter of the same name.
namespace MaterialAttribute {
constexpr std::uint32_t IgnoreNormalFactor = 1u << 0;
constexpr std::uint32_t UVDetailScale = 1u << 1;
constexpr std::uint32_t ReflectionFactor = 1u << 2;
constexpr std::uint32_t ReflectionFresnelFactor = 1u << 3;
constexpr std::uint32_t RoughnessFactor = 1u << 4;
constexpr std::uint32_t RefractionFactor = 1u << 5;
constexpr std::uint32_t ShadowCatcherFactor = 1u << 6;
constexpr std::uint32_t SpecularColor = 1u << 7;
constexpr std::uint32_t SpecularExponent = 1u << 8;
constexpr std::uint32_t SolidAlphaMultiplier = 1u << 9;
constexpr std::uint32_t ShadowAlphaMultiplier = 1u << 10;
constexpr std::uint32_t DepthOrderBias = 1u << 11;
// Bit 12 selects nothing.
constexpr std::uint32_t ShadowRayBias = 1u << 13;
constexpr std::uint32_t SelfLight = 1u << 14;
constexpr std::uint32_t LightGroupMaskBits = 1u << 15;
constexpr std::uint32_t DiffuseColorMix = 1u << 16;
constexpr std::uint32_t RSPLightDiffuseMix = 1u << 17;
constexpr std::uint32_t DepthDecalBias = 1u << 18;
}  // namespace MaterialAttribute

struct MaterialDescription {
    float rspLightDiffuseMix = 0.0f;
    std::uint32_t unused = 0;
    float ignoreNormalFactor = 0.0f;
    float uvDetailScale = 0.0f;
    float reflectionFactor = 0.0f;
    float reflectionFresnelFactor = 0.0f;
    float roughnessFactor = 0.0f;
    float refractionFactor = 0.0f;
    float shadowCatcherFactor = 0.0f;
    float3 specularColor;
    float specularExponent = 0.0f;
    float solidAlphaMultiplier = 0.0f;
    float shadowAlphaMultiplier = 0.0f;
    float depthOrderBias = 0.0f;
    float depthDecalBias = 0.0f;
    float shadowRayBias = 0.0f;
    float3 selfLight;
    std::uint32_t lightGroupMaskBits = 0;
    float4 diffuseColorMix;
    std::uint32_t enabledAttributes = 0;

    void readJson(const nlohmann::json& json);
    void writeJson(nlohmann::json& json) const;
    // Takes every parameter of `other` whose attribute bit is set in other's enabledAttributes.
    void applyAttributes(const MaterialDescription& other);
    bool operator==(const MaterialDescription&) const = default;
};
static_assert(sizeof(MaterialDescription) == 108);

class PresetMaterial : public PresetBase {
public:
    bool readJson(const nlohmann::json& json) override;
    bool writeJson(nlohmann::json& json) const override;

    MaterialDescription description;
    std::string lightPresetName;
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    bool interpolationEnabled = true;
};

// A preset light has the fields of a scene light.
using LightDescription = SceneLight;

struct PresetLight {
    LightDescription description;
    bool enabled = false;
};

class PresetLights : public PresetBase {
public:
    bool readJson(const nlohmann::json& json) override;
    bool writeJson(nlohmann::json& json) const override;

    std::map<std::string, PresetLight> lights;
};

class PresetScene : public PresetBase {
public:
    PresetScene();
    bool readJson(const nlohmann::json& json) override;
    bool writeJson(nlohmann::json& json) const override;

    bool estimateAmbientLight = true;
    float ambientLightIntensity = 0.03f;
    float3 ambientBaseColor{0.03f, 0.03f, 0.03f};
    float3 ambientNoGIColor{0.03f, 0.03f, 0.03f};
    float3 eyeLightDiffuseColor{0.008f, 0.008f, 0.008f};
    float3 eyeLightSpecularColor{0.004f, 0.004f, 0.004f};
    float giDiffuseStrength = 1.5f;
    float giBackgroundStrength = 0.5f;
    float tonemapExposure = 0.35f;
    float tonemapWhite = 1.05f;
    float tonemapBlack = 0.0f;
    float minLuminance = 0.3f;
    float luminanceRange = 0.0f;
    float lumaUpdateTime = 1.1f;
};

// All presets of a renderer, by name.
struct PresetCollection {
    std::map<std::string, PresetDrawCall> drawCalls;
    std::map<std::string, PresetMaterial> materials;
    std::map<std::string, PresetLights> lights;
    std::map<std::string, PresetScene> scenes;

    // The document of a preset file: "drawCalls", "lights", "materials" and "scenes", each an
    // object from preset name to the preset's document.
    nlohmann::json toJson() const;
    // Throws std::invalid_argument for a document that is not such an object or a preset that
    // its kind cannot read, and the JSON library's errors for values of the wrong type.
    static PresetCollection fromJson(const nlohmann::json& document);
    bool operator==(const PresetCollection& other) const;
};

enum class PresetFileSource { File, Backup, Defaults };

struct PresetFileResult {
    PresetCollection presets;
    PresetFileSource source = PresetFileSource::Defaults;
    std::string problem;  // why the file (and the backup) could not be used; empty when it was
};

// Reads a preset file. A file that does not parse or that holds a preset of the wrong shape is
// reported on standard error and kept (as "<file>.bad"); its backup is used when that reads,
// else no presets. A missing file gives no presets without a report.
PresetFileResult loadPresetFile(const std::filesystem::path& path);
// Writes a preset file through a temporary file, keeping the previous contents as the backup.
// A damaged file at the path is kept first and does not replace the backup.
bool savePresetFile(const std::filesystem::path& path, const PresetCollection& presets);

}  // namespace QX64
