/*
 * Finds the materials that the enabled presets attach to a draw call key and remembers the answer
 * under the key's hash. A remembered answer is returned without looking at the presets again, so
 * clearCache has to follow a change to presets or material presets. The constructors at the end
 * only set starting labels and colors.
 */
#include "qx64/textures/draw_call_library.hpp"

#include <cstring>

#include "qx64/interpreter/pixel_conversions.hpp"

namespace QX64 {

std::span<const std::uint32_t> DrawCallLibrary::resolveMaterials(
    const DrawCallPresetKey& key, const std::map<std::string, PresetMaterial>& materialPresets) {
    const std::uint64_t h = key.hash();
    bool& resolved = resolvedKeys[h];
    std::vector<std::uint32_t>& indices = keyMaterials[h];
    // The separate flag lets an empty list count as an answer too, so a key without matches is
    // searched once.
    if (resolved) return indices;
    resolved = true;
    for (const auto& [name, preset] : presets) {
        if (!preset.enabled || !preset.matches(key)) continue;
        const auto material = materialPresets.find(preset.materialPresetName);
        if (material == materialPresets.end()) continue;
        const auto known = materialIndices.find(preset.materialPresetName);
        if (known != materialIndices.end()) {
            // Presets naming the same material share one slot in materials.
            indices.push_back(known->second);
            continue;
        }
        const auto index = static_cast<std::uint32_t>(materials.size());
        materials.push_back(material->second);
        materialIndices.emplace(preset.materialPresetName, index);
        indices.push_back(index);
    }
    return indices;
}

// Spans returned by resolveMaterials view these lists and must not be used afterwards.
void DrawCallLibrary::clearCache() {
    materials.clear();
    materialIndices.clear();
    keyMaterials.clear();
    resolvedKeys.clear();
}

DrawCallPresetEditor::DrawCallPresetEditor() {
    std::strncpy(newPresetLabel.data(), "New preset name", newPresetLabel.size() - 1);
    std::strncpy(deletePresetLabel.data(), "Delete preset", deletePresetLabel.size() - 1);
    preset.enabled = true;
}

DrawCallHighlightColors::DrawCallHighlightColors() {
    const Float4Value colors[6] = {{0.25f, 0.25f, 0.25f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.5f},
                                   {0.75f, 0.25f, 0.25f, 0.5f}, {0.25f, 0.25f, 0.75f, 0.5f},
                                   {0.25f, 0.75f, 0.25f, 0.5f}, {1.0f, 0.0f, 1.0f, 0.5f}};
    for (std::size_t i = 0; i < packed.size(); ++i) packed[i] = Float4::toRGBA8(colors[i]);
    offsets = {{{0.0f, 0.0f, 0.25f, 0.5f}, {0.25f, 0.0f, 0.0f, 0.5f}}};
}

}  // namespace QX64
