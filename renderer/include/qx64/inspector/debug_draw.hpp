#pragma once
// An immediate-mode context for 3D debug geometry (triangles, lines, points in layers), rebuilt
// every inspector frame: beginFrame empties it, endFrame turns what was added into draw lists,
// sorting the sorted lists' primitives back to front. Lists keep their storage between frames.

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "qx64/inspector/inspector_math.hpp"

namespace QX64 {

class DebugDraw {
public:
    enum Kind : std::uint32_t { Triangles = 0, Lines = 1, Points = 2 };
    static constexpr std::uint32_t kVerticesPerPrimitive[3] = {3, 2, 1};

    struct Vertex {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        std::uint32_t extra[2] = {};
    };
    // Counts are reset each frame; storage is kept (grows by half, to at least 8).
    struct VertexList {
        std::vector<Vertex> storage;
        std::uint32_t count = 0;
        void push(const Vertex& v);
        const Vertex* data() const { return storage.data(); }
    };
    struct DrawList {
        std::uint32_t layerId = 0;
        std::uint32_t kind = 0;
        const Vertex* first = nullptr;
        std::uint32_t count = 0;
    };
    struct TextEntry {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        std::uint32_t offset = 0, length = 0;
    };
    struct TextList {
        std::vector<TextEntry> storage;
        std::uint32_t count = 0;
    };
    struct TextDrawList {
        std::uint32_t layerId = 0;
        const TextEntry* first = nullptr;
        std::uint32_t count = 0;
        const char* text = nullptr;
    };
    // Indices of the action keys.
    enum ActionKey : std::uint32_t { KeyUnused = 0, KeyLocal = 1, KeyMode1 = 2, KeyMode2 = 3, KeyMode0 = 4 };

    DebugDraw();

    void pushLayer(std::uint32_t layerId);
    void beginFrame();
    void endFrame();

    // Adding (nothing in the program adds yet; tests and tools do).
    void addPrimitive(Kind kind, bool sorted, const Vertex* vertices);
    void setKeys(const std::array<bool, 5>& keys) { pendingKeys_ = keys; }
    void setView(const std::array<float, 3>& origin, const std::array<float, 3>& direction) {
        viewOrigin_ = origin;
        viewDirection_ = direction;
    }
    void setCullPlane(std::uint32_t index, const std::array<float, 4>& plane) { cullPlanes_.at(index) = plane; }
    void setSkipFirstPlane(bool skip) { skipFirstPlane_ = skip; }

    const std::vector<DrawList>& drawLists() const { return drawLists_; }
    const std::vector<TextDrawList>& textDrawLists() const { return textDrawLists_; }
    const std::vector<std::uint32_t>& layerIds() const { return layerIds_; }
    std::uint32_t currentLayer() const { return currentLayer_; }
    std::uint32_t mode() const { return mode_; }
    bool local() const { return local_; }
    bool ended() const { return ended_; }
    bool sorted() const { return sorted_; }
    const std::vector<std::array<float, 4>>& activePlanes() const { return activePlanes_; }
    const std::array<float, 3>& viewDirection() const { return viewDirection_; }

private:
    void sort();
    float primitiveKey(const Vertex* first, std::uint32_t vertices) const;
    void clearInteraction();

    std::vector<std::uint32_t> layerIds_;
    std::uint32_t currentLayer_ = 0;
    std::vector<std::uint32_t> layerStack_;
    std::vector<VertexList> unsorted_, sorted_lists_;
    std::vector<TextList> text_;
    std::vector<DrawList> drawLists_;
    std::vector<TextDrawList> textDrawLists_;
    std::vector<char> textBuffer_;
    bool sorted_ = false, ended_ = false;
    std::vector<Float4x4> transformStack_;
    std::vector<std::uint32_t> wordStack_;
    std::vector<float> sizeStack_, alphaStack_;
    std::vector<bool> flagStack_;
    std::vector<std::uint32_t> idStack_;
    std::uint32_t primitiveState_[2] = {0, 3};
    std::array<float, 3> viewOrigin_{0.0f, 0.0f, 0.0f};
    std::array<float, 3> viewDirection_{0.0f, 0.0f, 1.0f};
    std::array<std::array<float, 4>, 6> cullPlanes_;
    std::vector<std::array<float, 4>> activePlanes_;
    bool skipFirstPlane_ = false;
    std::array<bool, 5> keys_{}, previousKeys_{}, pendingKeys_{};
    std::uint32_t mode_ = 0;
    bool local_ = false;
    std::uint64_t activeId_ = 0, hotId_ = 0;
    float interactionDistance_ = std::numeric_limits<float>::max();
};

// The current context: process-wide, the one context of the program unless changed.
DebugDraw& currentDebugDraw();
void setCurrentDebugDraw(DebugDraw* context);

}  // namespace QX64
