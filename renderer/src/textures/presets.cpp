/*
 * Converts draw call, material, light and scene presets between JSON and memory, matches draw
 * calls against them, and loads and saves the preset file. A document is read section by section
 * into a fresh PresetCollection; a value of the wrong type or a missing required part throws, and
 * readPresetDocument turns that into a text. Loading tries the file, then its backup, then falls
 * back to no presets. Saving first sets a damaged file aside so that it cannot take the backup's
 * place. Each readJson must use the same keys as its writeJson.
 */
#include "qx64/textures/presets.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <type_traits>
#include <stdexcept>
#include <system_error>

#include <xxhash.h>

#include "json_values.hpp"
#include "qx64/interpreter/draw_call.hpp"
#include "qx64/interpreter/draw_call_tile.hpp"
#include "tarvo/files.hpp"

namespace QX64 {

using nlohmann::json;

namespace {

// Throws the JSON library's own type error, so that the handler in readPresetDocument catches it
// together with the errors the library raises itself.
[[noreturn]] void wrongType(const json& value, const char* wanted) {
    throw json::type_error::create(302, std::string("type must be ") + wanted + ", but is " + value.type_name(),
                                   &value);
}

// The explicit test is needed because get<float>() alone would also accept a boolean and turn true
// into 1.
float numberOf(const json& value) {
    if (!value.is_number()) wrongType(value, "number");
    return value.get<float>();
}

// Reads a scalar key when present; a present key must have the field's type.
void readFloat(const json& j, const char* key, float& out, float fallback) {
    // On a value that is not an object, find() returns end() and each field would silently get its
    // default; the readers call requireObject first for that reason.
    const auto it = j.find(key);
    out = it == j.end() ? fallback : numberOf(*it);
}

// A present value must be a real boolean: 0, 1 or "true" throws a type error.
void readBool(const json& j, const char* key, bool& out, bool fallback) {
    const auto it = j.find(key);
    out = it == j.end() ? fallback : it->get<bool>();
}

// A missing key clears `out`, so a preset that is read again does not keep its old name.
void readString(const json& j, const char* key, std::string& out) {
    const auto it = j.find(key);
    out = it == j.end() ? std::string() : it->get<std::string>();
}

// Vectors are arrays read by index; further elements are ignored.
void readFloat3(const json& j, const char* key, float3& out, float3 fallback) {
    // A missing key gives the fallback, but a present array that is too short throws from at():
    // [1, 2] is an error and does not take its third value from the fallback.
    const auto it = j.find(key);
    if (it == j.end()) {
        out = fallback;
        return;
    }
    out = {numberOf(it->at(0)), numberOf(it->at(1)), numberOf(it->at(2))};
}

// The same for fields stored as plain arrays; it goes through a float3 so that both kinds share
// one set of rules.
void readFloat3(const json& j, const char* key, float (&out)[3], float3 fallback) {
    float3 v;
    readFloat3(j, key, v, fallback);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

void readFloat4(const json& j, const char* key, float4& out, float4 fallback) {
    const auto it = j.find(key);
    if (it == j.end()) {
        out = fallback;
        return;
    }
    out = {numberOf(it->at(0)), numberOf(it->at(1)), numberOf(it->at(2)), numberOf(it->at(3))};
}

json array3(const float3& v) { return json::array({v.x, v.y, v.z}); }
json array3(const float (&v)[3]) { return json::array({v[0], v[1], v[2]}); }
json array4(const float4& v) { return json::array({v.x, v.y, v.z, v.w}); }

// Hands back the same reference, so it stays valid only as long as the document it came from.
const json& requireObject(const json& value) {
    if (!value.is_object()) wrongType(value, "object");
    return value;
}

// Fills in the whole key, with zero for anything missing, so nothing of its former content
// survives. It serves both the "key" and the "filter" form of a draw call preset.
void readKey(const json& j, DrawCallPresetKey& key) {
    requireObject(j);
    key.tmemHashes.fill(0);
    if (j.contains("textureHashes")) {
        // Such a key gets the all-ones value in every slot. It is not zero, so hashesContainedIn
        // treats it as a hash that has to be found and not as an empty slot.
        key.tmemHashes.fill(0xFFFFFFFFFFFFFFFFull);
    } else if (const auto it = j.find("tmemHashes"); it != j.end()) {
        if (!it->is_array()) wrongType(*it, "array");
        // A shorter list leaves the remaining slots at zero, meaning empty, and elements past the
        // last slot are ignored.
        for (std::size_t i = 0; i < key.tmemHashes.size() && i < it->size(); ++i) {
            key.tmemHashes[i] = unsignedOf<std::uint64_t>((*it)[i], "tmemHashes");
        }
    }
    // The combined 64-bit form wins over the two halves when present. The low half goes to
    // combineL: 0x0000000100000002 gives combineL 2 and combineH 1.
    if (j.contains("combine")) {
        std::uint64_t combine = 0;
        readUnsigned<std::uint64_t>(j, "combine", combine, 0);
        key.combineL = static_cast<std::uint32_t>(combine);
        key.combineH = static_cast<std::uint32_t>(combine >> 32);
    } else {
        readUnsigned<std::uint32_t>(j, "combineL", key.combineL, 0);
        readUnsigned<std::uint32_t>(j, "combineH", key.combineH, 0);
    }
    readUnsigned<std::uint32_t>(j, "otherModeL", key.otherModeL, 0);
    readUnsigned<std::uint32_t>(j, "otherModeH", key.otherModeH, 0);
    readUnsigned<std::uint32_t>(j, "geometryMode", key.geometryMode, 0);
}

// Each missing key takes the default given here, whatever the light held before, so reading gives
// the same result for a new and a reused description.
void readLight(const json& j, LightDescription& d) {
    requireObject(j);
    readFloat3(j, "position", d.position, {0, 0, 0});
    readFloat3(j, "direction", d.direction, {0, -10, 0});
    readFloat(j, "attenuationRadius", d.attenuationRadius, 500.0f);
    readFloat(j, "pointRadius", d.pointRadius, 5.0f);
    readFloat(j, "spotFalloffCosine", d.spotFalloffCosine, 1.0f);
    readFloat(j, "spotMaxCosine", d.spotMaxCosine, 1.0f);
    readFloat3(j, "diffuseColor", d.diffuseColor, {1, 1, 1});
    readFloat3(j, "specularColor", d.specularColor, {0.5f, 0.5f, 0.5f});
    readFloat(j, "shadowOffset", d.shadowOffset, 5.0f);
    readFloat(j, "attenuationExponent", d.attenuationExponent, 1.0f);
    readFloat(j, "flickerIntensity", d.flickerIntensity, 0.0f);
    readUnsigned<std::uint32_t>(j, "groupBits", d.groupBits, 1);
}

// Writes each field that readLight reads, under the same key; a field added to only one of the two
// would be lost or reset on a save and reload.
json lightJson(const LightDescription& d) {
    json j = json::object();
    j["position"] = array3(d.position);
    j["direction"] = array3(d.direction);
    j["attenuationRadius"] = d.attenuationRadius;
    j["pointRadius"] = d.pointRadius;
    j["spotFalloffCosine"] = d.spotFalloffCosine;
    j["spotMaxCosine"] = d.spotMaxCosine;
    j["diffuseColor"] = array3(d.diffuseColor);
    j["specularColor"] = array3(d.specularColor);
    j["shadowOffset"] = d.shadowOffset;
    j["attenuationExponent"] = d.attenuationExponent;
    j["flickerIntensity"] = d.flickerIntensity;
    j["groupBits"] = d.groupBits;
    return j;
}

}  // namespace

// Throws when the value is not an object, which also covers the derived readers, as they call this
// first. A preset without the key is disabled.
bool PresetBase::readJson(const json& j) {
    requireObject(j);
    readBool(j, "enabled", enabled, false);
    return true;
}

bool PresetBase::writeJson(json& j) const {
    j["enabled"] = enabled;
    return true;
}

// Accepts two layouts. If "filter" is present, "key" and "mask" are not looked at; otherwise both
// of those are optional.
bool PresetDrawCall::readJson(const json& j) {
    if (!PresetBase::readJson(j)) return false;
    if (const auto filter = j.find("filter"); filter != j.end()) {
        // The older form: every mode bit compared, the tests named inside the filter.
        readKey(*filter, key);
        mask.otherModeL = mask.otherModeH = mask.geometryMode = 0xFFFFFFFFu;
        readUnsigned<std::uint64_t>(*filter, "enabledAttributes", mask.attribute, 0);
    } else {
        // Reset before reading, so a missing "key" or "mask" leaves the type's defaults and not
        // the values of an earlier read.
        key = DrawCallPresetKey{};
        if (const auto k = j.find("key"); k != j.end()) readKey(*k, key);
        mask = DrawCallMask{};
        if (const auto m = j.find("mask"); m != j.end()) {
            requireObject(*m);
            readUnsigned<std::uint32_t>(*m, "otherModeL", mask.otherModeL, 0);
            readUnsigned<std::uint32_t>(*m, "otherModeH", mask.otherModeH, 0);
            readUnsigned<std::uint32_t>(*m, "geometryMode", mask.geometryMode, 0);
            readUnsigned<std::uint64_t>(*m, "attribute", mask.attribute, 0);
        }
    }
    readString(j, "materialPresetName", materialPresetName);
    return true;
}

// Writes the "key" and "mask" layout only, so a preset read from the "filter" form changes its
// layout at the next save. The meaning is kept, as the full masks set during reading are written
// out explicitly.
bool PresetDrawCall::writeJson(json& j) const {
    if (!PresetBase::writeJson(j)) return false;
    json k = json::object();
    k["tmemHashes"] = json::array();
    // Written as JSON integers, which hold all 64 bits; unsignedOf refuses floating-point numbers
    // on the way back in, so a hash cannot come back rounded.
    for (std::uint64_t h : key.tmemHashes) k["tmemHashes"].push_back(h);
    k["combineL"] = key.combineL;
    k["combineH"] = key.combineH;
    k["otherModeL"] = key.otherModeL;
    k["otherModeH"] = key.otherModeH;
    k["geometryMode"] = key.geometryMode;
    j["key"] = std::move(k);
    json m = json::object();
    m["otherModeL"] = mask.otherModeL;
    m["otherModeH"] = mask.otherModeH;
    m["geometryMode"] = mask.geometryMode;
    m["attribute"] = mask.attribute;
    j["mask"] = std::move(m);
    j["materialPresetName"] = materialPresetName;
    return true;
}

// Sets each field it lists, so a key left out means its default and not "unchanged". The alpha
// multipliers, specular color and specular exponent default to 1, the rest to 0. To change just
// some fields of a material, use applyAttributes.
void MaterialDescription::readJson(const json& j) {
    requireObject(j);
    readFloat(j, "ignoreNormalFactor", ignoreNormalFactor, 0.0f);
    readFloat(j, "uvDetailScale", uvDetailScale, 0.0f);
    readFloat(j, "reflectionFactor", reflectionFactor, 0.0f);
    readFloat(j, "reflectionFresnelFactor", reflectionFresnelFactor, 0.0f);
    readFloat(j, "roughnessFactor", roughnessFactor, 0.0f);
    readFloat(j, "refractionFactor", refractionFactor, 0.0f);
    readFloat(j, "shadowCatcherFactor", shadowCatcherFactor, 0.0f);
    readFloat3(j, "specularColor", specularColor, {1, 1, 1});
    readFloat(j, "specularExponent", specularExponent, 1.0f);
    readFloat(j, "solidAlphaMultiplier", solidAlphaMultiplier, 1.0f);
    readFloat(j, "shadowAlphaMultiplier", shadowAlphaMultiplier, 1.0f);
    readFloat(j, "depthOrderBias", depthOrderBias, 0.0f);
    readFloat(j, "depthDecalBias", depthDecalBias, 0.0f);
    readFloat(j, "shadowRayBias", shadowRayBias, 0.0f);
    readFloat3(j, "selfLight", selfLight, {0, 0, 0});
    readUnsigned<std::uint32_t>(j, "lightGroupMaskBits", lightGroupMaskBits, 0);
    readFloat4(j, "diffuseColorMix", diffuseColorMix, {0, 0, 0, 0});
    readFloat(j, "rspLightDiffuseMix", rspLightDiffuseMix, 0.0f);
    readUnsigned<std::uint32_t>(j, "enabledAttributes", enabledAttributes, 0);
}

// Writes all the fields, including those whose bit in enabledAttributes is clear, so a value that
// is switched off survives a save.
void MaterialDescription::writeJson(json& j) const {
    j["ignoreNormalFactor"] = ignoreNormalFactor;
    j["uvDetailScale"] = uvDetailScale;
    j["reflectionFactor"] = reflectionFactor;
    j["reflectionFresnelFactor"] = reflectionFresnelFactor;
    j["roughnessFactor"] = roughnessFactor;
    j["refractionFactor"] = refractionFactor;
    j["shadowCatcherFactor"] = shadowCatcherFactor;
    j["specularColor"] = array3(specularColor);
    j["specularExponent"] = specularExponent;
    j["solidAlphaMultiplier"] = solidAlphaMultiplier;
    j["shadowAlphaMultiplier"] = shadowAlphaMultiplier;
    j["depthOrderBias"] = depthOrderBias;
    j["depthDecalBias"] = depthDecalBias;
    j["shadowRayBias"] = shadowRayBias;
    j["selfLight"] = array3(selfLight);
    j["lightGroupMaskBits"] = lightGroupMaskBits;
    j["diffuseColorMix"] = array4(diffuseColorMix);
    j["rspLightDiffuseMix"] = rspLightDiffuseMix;
    j["enabledAttributes"] = enabledAttributes;
}

// Lays `m` over this material: only fields whose bit is set in m.enabledAttributes are taken, the
// others stay. If only the RoughnessFactor bit is set, roughnessFactor is replaced and nothing
// else. This object's own enabledAttributes is not changed, so several materials can be applied in
// turn, with the later one winning where they overlap.
void MaterialDescription::applyAttributes(const MaterialDescription& m) {
    namespace A = MaterialAttribute;
    const std::uint32_t bits = m.enabledAttributes;
    if (bits & A::IgnoreNormalFactor) ignoreNormalFactor = m.ignoreNormalFactor;
    if (bits & A::UVDetailScale) uvDetailScale = m.uvDetailScale;
    if (bits & A::ReflectionFactor) reflectionFactor = m.reflectionFactor;
    if (bits & A::ReflectionFresnelFactor) reflectionFresnelFactor = m.reflectionFresnelFactor;
    if (bits & A::RoughnessFactor) roughnessFactor = m.roughnessFactor;
    if (bits & A::RefractionFactor) refractionFactor = m.refractionFactor;
    if (bits & A::ShadowCatcherFactor) shadowCatcherFactor = m.shadowCatcherFactor;
    if (bits & A::SpecularColor) specularColor = m.specularColor;
    if (bits & A::SpecularExponent) specularExponent = m.specularExponent;
    if (bits & A::SolidAlphaMultiplier) solidAlphaMultiplier = m.solidAlphaMultiplier;
    if (bits & A::ShadowAlphaMultiplier) shadowAlphaMultiplier = m.shadowAlphaMultiplier;
    if (bits & A::DepthOrderBias) depthOrderBias = m.depthOrderBias;
    if (bits & A::ShadowRayBias) shadowRayBias = m.shadowRayBias;
    if (bits & A::SelfLight) selfLight = m.selfLight;
    if (bits & A::LightGroupMaskBits) lightGroupMaskBits = m.lightGroupMaskBits;
    if (bits & A::DiffuseColorMix) diffuseColorMix = m.diffuseColorMix;
    if (bits & A::RSPLightDiffuseMix) rspLightDiffuseMix = m.rspLightDiffuseMix;
    if (bits & A::DepthDecalBias) depthDecalBias = m.depthDecalBias;
}

// The description is the one required part; without it the result is false, which readPresets
// reports as an error. The other keys have defaults, and here a missing "interpolationEnabled"
// means true.
bool PresetMaterial::readJson(const json& j) {
    if (!PresetBase::readJson(j)) return false;
    const auto d = j.find("description");
    if (d == j.end()) return false;
    description.readJson(*d);
    readString(j, "lightPresetName", lightPresetName);
    readFloat(j, "lightPrimColorTint", lightPrimColorTint, 0.0f);
    readFloat(j, "lightPrimAlphaAttenuation", lightPrimAlphaAttenuation, 0.0f);
    readFloat(j, "lightEnvColorTint", lightEnvColorTint, 0.0f);
    readFloat(j, "lightEnvAlphaAttenuation", lightEnvAlphaAttenuation, 0.0f);
    readFloat(j, "lightScale", lightScale, 1.0f);
    readBool(j, "interpolationEnabled", interpolationEnabled, true);
    return true;
}

// The description goes into an object of its own, which keeps its keys apart from those of the
// preset around it.
bool PresetMaterial::writeJson(json& j) const {
    if (!PresetBase::writeJson(j)) return false;
    json d = json::object();
    description.writeJson(d);
    j["description"] = std::move(d);
    j["lightPresetName"] = lightPresetName;
    j["lightPrimColorTint"] = lightPrimColorTint;
    j["lightPrimAlphaAttenuation"] = lightPrimAlphaAttenuation;
    j["lightEnvColorTint"] = lightEnvColorTint;
    j["lightEnvAlphaAttenuation"] = lightEnvAlphaAttenuation;
    j["lightScale"] = lightScale;
    j["interpolationEnabled"] = interpolationEnabled;
    return true;
}

// The "lights" list is required, though it may be empty. Lights are added to the map as it stands,
// so a clean result needs a fresh preset, which is what readPresets passes.
bool PresetLights::readJson(const json& j) {
    if (!PresetBase::readJson(j)) return false;
    const auto list = j.find("lights");
    if (list == j.end()) return false;
    if (!list->is_array()) wrongType(*list, "array");
    for (const json& element : *list) {
        requireObject(element);
        // Unlike the optional keys elsewhere, the name, description and enabled flag of a light
        // are fetched with at(), which throws when one is missing.
        const std::string name = element.at("name").get<std::string>();
        // A light without a name cannot be addressed in the map and is dropped before its other
        // keys are looked at.
        if (name.empty()) continue;
        PresetLight light;
        readLight(element.at("description"), light.description);
        light.enabled = element.at("enabled").get<bool>();
        // When two lights in the list share a name, the later one replaces the earlier.
        lights[name] = light;
    }
    return true;
}

bool PresetLights::writeJson(json& j) const {
    if (!PresetBase::writeJson(j)) return false;
    if (lights.empty()) return true;
    json list = json::array();
    for (const auto& [name, light] : lights) {
        // Writes the three keys that readJson demands of each element; leaving one out would make
        // the whole file unreadable.
        list.push_back({{"name", name}, {"description", lightJson(light.description)}, {"enabled", light.enabled}});
    }
    j["lights"] = std::move(list);
    return true;
}

// Applies to scenes made in code. Reading sets the flag again from the JSON, where a missing key
// means false.
PresetScene::PresetScene() { enabled = true; }

// Ambient light estimation is on and its intensity is 0.03 unless the JSON says otherwise; the
// other scalar settings fall back to 0.
bool PresetScene::readJson(const json& j) {
    if (!PresetBase::readJson(j)) return false;
    readBool(j, "estimateAmbientLight", estimateAmbientLight, true);
    readFloat(j, "ambientLightIntensity", ambientLightIntensity, 0.03f);
    readFloat3(j, "ambientBaseColor", ambientBaseColor, {});
    readFloat3(j, "ambientNoGIColor", ambientNoGIColor, {});
    readFloat3(j, "eyeLightDiffuseColor", eyeLightDiffuseColor, {});
    readFloat3(j, "eyeLightSpecularColor", eyeLightSpecularColor, {});
    readFloat(j, "giDiffuseStrength", giDiffuseStrength, 0.0f);
    readFloat(j, "giBackgroundStrength", giBackgroundStrength, 0.0f);
    readFloat(j, "tonemapExposure", tonemapExposure, 0.0f);
    readFloat(j, "tonemapWhite", tonemapWhite, 0.0f);
    readFloat(j, "tonemapBlack", tonemapBlack, 0.0f);
    readFloat(j, "minLuminance", minLuminance, 0.0f);
    readFloat(j, "luminanceRange", luminanceRange, 0.0f);
    readFloat(j, "lumaUpdateTime", lumaUpdateTime, 0.0f);
    return true;
}

bool PresetScene::writeJson(json& j) const {
    if (!PresetBase::writeJson(j)) return false;
    j["estimateAmbientLight"] = estimateAmbientLight;
    j["ambientLightIntensity"] = ambientLightIntensity;
    j["ambientBaseColor"] = array3(ambientBaseColor);
    j["ambientNoGIColor"] = array3(ambientNoGIColor);
    j["eyeLightDiffuseColor"] = array3(eyeLightDiffuseColor);
    j["eyeLightSpecularColor"] = array3(eyeLightSpecularColor);
    j["giDiffuseStrength"] = giDiffuseStrength;
    j["giBackgroundStrength"] = giBackgroundStrength;
    j["tonemapExposure"] = tonemapExposure;
    j["tonemapWhite"] = tonemapWhite;
    j["tonemapBlack"] = tonemapBlack;
    j["minLuminance"] = minLuminance;
    j["luminanceRange"] = luminanceRange;
    j["lumaUpdateTime"] = lumaUpdateTime;
    return true;
}

// Builds the key that matches() compares with a preset's key. The 64-bit combine and other modes
// are split low half first, in the same way as readKey splits "combine".
DrawCallPresetKey DrawCallPresetKey::fromDrawCall(const DrawCall& dc, std::span<const DrawCallTile> tiles) {
    DrawCallPresetKey k;
    k.combineL = static_cast<std::uint32_t>(dc.combine);
    k.combineH = static_cast<std::uint32_t>(dc.combine >> 32);
    k.otherModeL = static_cast<std::uint32_t>(dc.otherMode);
    k.otherModeH = static_cast<std::uint32_t>(dc.otherMode >> 32);
    k.geometryMode = dc.geometryMode;
    for (std::uint32_t i = 0; i < dc.tileCount && i < k.tmemHashes.size(); ++i) {
        // Widened before the addition so that a large tile index does not wrap in 32 bits. A tile
        // range that runs past the end of `tiles` stops the loop and leaves the remaining slots
        // empty.
        const std::size_t index = std::size_t(dc.tileIndex) + i;
        if (index >= tiles.size()) break;
        const DrawCallTile& t = tiles[index];
        // A tile that samples a tile copy holds the copy's id there, not a TMEM hash.
        if (t.textureHash != 0 && !t.usesTileCopy) k.tmemHashes[i] = t.textureHash;
    }
    return k;
}

// Empty slots of this key ask for nothing, so a key without hashes is contained in any other. The
// relation goes one way only; matches() calls it in both directions to compare two sets.
bool DrawCallPresetKey::hashesContainedIn(const DrawCallPresetKey& other) const {
    for (std::uint64_t h : tmemHashes) {
        if (h == 0) continue;
        bool found = false;
        for (std::uint64_t o : other.tmemHashes) {
            if (o == 0) break;
            if (o == h) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

// Hashes a fixed byte image and not the struct itself, so padding and host byte order do not
// affect the result. Changing an offset, a width or the order here changes every hash.
std::uint64_t DrawCallPresetKey::hash() const {
    // Eight 8-byte hashes and five 4-byte words take 84 bytes; the last 4 stay zero but are hashed
    // too, as the size passed is that of the whole array.
    std::uint8_t image[88] = {};
    const auto put = [&](std::size_t at, std::uint64_t value, std::size_t bytes) {
        // Stores the lowest byte first: the value 0x0102 in four bytes becomes 02 01 00 00.
        for (std::size_t i = 0; i < bytes; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    for (std::size_t i = 0; i < 8; ++i) put(8 * i, tmemHashes[i], 8);
    put(64, combineL, 4);
    put(68, combineH, 4);
    put(72, otherModeL, 4);
    put(76, otherModeH, 4);
    put(80, geometryMode, 4);
    return XXH3_64bits(image, sizeof(image));
}

// Only the tests whose bits are set in mask.attribute are made, and one that fails settles the
// result. A preset with no bits set therefore matches every draw call. The `enabled` flag is not
// looked at here, so that is up to the caller.
bool PresetDrawCall::matches(const DrawCallPresetKey& k) const {
    const std::uint64_t tests = mask.attribute;
    // Containment both ways makes this a comparison of sets: the hashes {A, B} match {B, A}, but
    // {A} does not match {A, B}.
    if ((tests & DrawCallTest::Texture) != 0 && !(key.hashesContainedIn(k) && k.hashesContainedIn(key))) return false;
    if ((tests & DrawCallTest::Combine) != 0 && key.combineL != k.combineL && key.combineH != k.combineH) return false;
    // XOR leaves the bits that differ, and the mask keeps those that count. A key of 5 against a
    // draw call's 7 differs in bit 1: with mask 1 they match, with mask 2 they do not.
    if ((tests & DrawCallTest::OtherMode) != 0 &&
        (((k.otherModeL ^ key.otherModeL) & mask.otherModeL) != 0 ||
         ((k.otherModeH ^ key.otherModeH) & mask.otherModeH) != 0)) {
        return false;
    }
    if ((tests & DrawCallTest::GeometryMode) != 0 && ((k.geometryMode ^ key.geometryMode) & mask.geometryMode) != 0) {
        return false;
    }
    return true;
}

namespace {

// Shared by the four sections. Each preset is written into an object of its own under its name, so
// names need to be unique only within a section.
template <typename Preset>
json presetsJson(const std::map<std::string, Preset>& presets) {
    json out = json::object();
    for (const auto& [name, preset] : presets) {
        json j = json::object();
        preset.writeJson(j);
        out[name] = std::move(j);
    }
    return out;
}

// A missing section is no error and leaves `out` as it is. One preset that cannot be read throws
// and so gives up the whole document, not just that entry.
template <typename Preset>
void readPresets(const json& document, const char* key, std::map<std::string, Preset>& out) {
    const auto it = document.find(key);
    if (it == document.end()) return;
    requireObject(*it);
    for (const auto& [name, value] : it->items()) {
        Preset preset;
        if (!preset.readJson(value)) {
            // Only material and light presets can return false, each for one missing key, so the
            // type alone decides which key the message names.
            throw std::invalid_argument(std::string("the ") + key + " preset \"" + name + "\" lacks its " +
                                        (std::is_same_v<Preset, PresetMaterial> ? "\"description\"" : "\"lights\""));
        }
        out.emplace(name, std::move(preset));
    }
}

// The document of a file, or an explanation why it cannot be used.
bool readPresetDocument(const std::filesystem::path& path, PresetCollection& out, std::string& problem) {
    // Failures come back as a short clause in `problem`, which the callers put in brackets into
    // their own messages.
    std::ifstream in = tarvo::open_regular_input_file(path);
    if (!in.is_open()) {
        problem = "it cannot be opened";
        return false;
    }
    json document;
    std::string why;
    if (!tarvo::read_json(in, document, &why, path.filename().string())) {
        problem = "it is not valid JSON (" + why + ")";
        return false;
    }
    try {
        // The assignment happens only once the whole document has been read, so a throw halfway
        // leaves `out` untouched.
        out = PresetCollection::fromJson(document);
        return true;
    } catch (const json::exception& e) {
        // Wrong types, numbers that do not fit and missing required keys arrive here, as they are
        // all thrown as the library's exceptions.
        problem = e.what();
    } catch (const std::invalid_argument& e) {
        // Raised by fromJson for a document that is not an object and by readPresets for a preset
        // without its required part.
        problem = e.what();
    }
    return false;
}

}  // namespace

json PresetCollection::toJson() const {
    return json{{"drawCalls", presetsJson(drawCalls)},
                {"lights", presetsJson(lights)},
                {"materials", presetsJson(materials)},
                {"scenes", presetsJson(scenes)}};
}

// Starts from an empty collection, so sections missing from the document stay empty. Top-level
// keys other than these four are ignored and will not be there after a save.
PresetCollection PresetCollection::fromJson(const json& document) {
    if (!document.is_object()) throw std::invalid_argument("the document is not a JSON object");
    PresetCollection c;
    readPresets(document, "drawCalls", c.drawCalls);
    readPresets(document, "lights", c.lights);
    readPresets(document, "materials", c.materials);
    readPresets(document, "scenes", c.scenes);
    return c;
}

// Compares the written form, so two collections are equal when they would be saved alike. A field
// counts only if its writeJson writes it.
bool PresetCollection::operator==(const PresetCollection& other) const { return toJson() == other.toJson(); }

// Does not report failure by a return value: the caller always gets a collection, with `source`
// telling where it came from and `problem` why the file was not used. The problem with the main
// file is kept even when the backup loads.
PresetFileResult loadPresetFile(const std::filesystem::path& path) {
    PresetFileResult result;
    std::error_code ec;
    // The form with an error code does not throw; if the query itself fails, the file is treated
    // as missing.
    const bool exists = std::filesystem::exists(path, ec);
    const std::filesystem::path backup = tarvo::backup_file_path(path);
    if (exists) {
        if (readPresetDocument(path, result.presets, result.problem)) {
            result.source = PresetFileSource::File;
            return result;
        }
        // Kept before anything replaces it; the backup rotation never writes this name.
        tarvo::keep_damaged_file(path);
    }
    if (!std::filesystem::exists(backup, ec)) {
        // With neither file nor backup there is nothing to report, which is the normal state
        // before the first save, so nothing is printed.
        if (exists) {
            std::fprintf(stderr, "QX64: the preset file %s cannot be used (%s); no presets are loaded\n",
                         path.string().c_str(), result.problem.c_str());
        }
        result.presets = PresetCollection{};
        return result;
    }
    // Kept apart from result.problem, so the reason the main file failed is not overwritten by the
    // backup's.
    std::string backupProblem;
    if (readPresetDocument(backup, result.presets, backupProblem)) {
        if (exists) {
            std::fprintf(stderr, "QX64: the preset file %s cannot be used (%s); its backup is loaded\n",
                         path.string().c_str(), result.problem.c_str());
        }
        result.source = PresetFileSource::Backup;
        return result;
    }
    std::fprintf(stderr, "QX64: neither the preset file %s (%s) nor its backup (%s) can be used; no presets are loaded\n",
                 path.string().c_str(), exists ? result.problem.c_str() : "missing", backupProblem.c_str());
    // With no main file the backup's problem is the only one there is to pass on.
    if (!exists) result.problem = backupProblem;
    result.presets = PresetCollection{};
    result.source = PresetFileSource::Defaults;
    return result;
}

namespace {

// An empty optional means the file cannot be opened, which is different from the empty string of
// an empty file; damagedTextKept treats the two in opposite ways.
std::optional<std::string> fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Read in binary so that the comparison of two files is byte for byte, without any newline
    // conversion.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when the damaged file's text is safe under a kept name (or there is no text to keep).
bool damagedTextKept(const std::filesystem::path& path) {
    // When no new copy is made, the text may still be there from an earlier run, so the code below
    // looks for an identical one before giving up.
    if (tarvo::keep_damaged_file(path)) return true;
    const std::optional<std::string> text = fileText(path);
    // If the text cannot be read, nobody can tell whether a copy exists; this counts as not kept,
    // and the save is then refused.
    if (!text) return false;
    if (text->empty()) return true;
    for (int n = 0; n < 100; ++n) {
        std::filesystem::path candidate = path;
        // The names tried are ".bad", then ".bad.1" up to ".bad.99", each added after the full
        // file name.
        candidate += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
        // `text` holds a value here, so a candidate that cannot be opened compares unequal and is
        // passed over.
        if (fileText(candidate) == text) return true;
    }
    return false;
}

}  // namespace

// Reads the present file before replacing it. A readable one is left for the write to rotate into
// the backup; a damaged one must first be kept under another name. If that fails, the save is
// given up with the file still in place.
bool savePresetFile(const std::filesystem::path& path, const PresetCollection& presets) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        PresetCollection current;
        std::string problem;
        if (!readPresetDocument(path, current, problem)) {
            // A save would turn the damaged text into the backup: it is kept under its own name
            // and moved aside, so the backup keeps the last good presets.
            if (!damagedTextKept(path)) {
                std::fprintf(stderr, "QX64: the damaged preset file %s could not be kept; it is not replaced\n",
                             path.string().c_str());
                return false;
            }
            // Removing a file that is already gone is not an error, so only one that cannot be
            // deleted stops the save.
            std::filesystem::remove(path, ec);
            if (ec) {
                std::fprintf(stderr, "QX64: the damaged preset file %s could not be moved aside (%s)\n",
                             path.string().c_str(), ec.message().c_str());
                return false;
            }
        }
    }
    // The whole text is built before the write starts, so an exception while converting the
    // presets cannot leave a half-written file.
    const std::string text = tarvo::json_file_text(presets.toJson()) + "\n";
    std::string error;
    if (!tarvo::write_file_with_backup(path, [&](std::ostream& out) { out << text; }, std::ios::out, &error)) {
        std::fprintf(stderr, "QX64: the preset file %s could not be written (%s)\n", path.string().c_str(),
                     error.c_str());
        return false;
    }
    return true;
}

}  // namespace QX64
