#pragma once
// The renderer's draw-call presets and the cache that answers, per draw-call key, which material
// presets apply; and the records the inspector's preset window and debugger start from.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "qx64/interpreter/rsp.hpp"
#include "qx64/textures/presets.hpp"

namespace QX64 {

class DrawCallLibrary {
public:
    std::map<std::string, PresetDrawCall> presets;
    // The cache: copies of the material presets keys needed, by index.
    std::vector<PresetMaterial> materials;
    std::unordered_map<std::string, std::uint32_t> materialIndices;
    // Per key hash the material indices in the order the matching presets gave them.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> keyMaterials;
    std::unordered_map<std::uint64_t, bool> resolvedKeys;

    // The indices into `materials` of the material presets that apply to the key. A key is
    // resolved once; later edits of the presets reach it only after clearCache.
    std::span<const std::uint32_t> resolveMaterials(const DrawCallPresetKey& key,
                                                    const std::map<std::string, PresetMaterial>& materialPresets);
    void clearCache();
};

// The inspector's editor of draw-call presets, as it starts.
struct DrawCallPresetEditor {
    std::array<char, 32> newPresetLabel{};
    std::array<char, 32> deletePresetLabel{};
    std::array<char, 257> nameInput{};
    std::string windowTitle = "Draw call library";
    PresetDrawCall preset;
    // Whether the "Draw call library" window is shown; a draw-call mod started from the debugger
    // opens it.
    bool open = false;
    DrawCallPresetEditor();
};

// The inspector debugger's selections and free camera, as they start.
struct DebuggerState {
    std::int32_t selectedFramebufferPair = -1;
    std::int32_t selectedProjection = -1;
    std::int32_t selectedDrawCall = -1;
    float highlightScale = 1.0f;
    bool paused = false;
    bool freeCamera = false;
    std::uint32_t frameCounter = 0;
    std::vector<std::uint32_t> highlightedDrawCalls;
    Matrix cameraTransform = Matrix::identity();
    float cameraSpeed = 1.0f;
    float cameraFarPlane = 1000.0f;
    float cameraFieldOfView = 0.75f;
};

// The highlight colours of the inspector's draw-call views (packed RGBA8) and its two offsets.
struct DrawCallHighlightColors {
    std::array<std::uint32_t, 6> packed{};
    std::array<std::array<float, 4>, 2> offsets{};
    DrawCallHighlightColors();
};

}  // namespace QX64
