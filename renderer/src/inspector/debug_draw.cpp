/*
 * Collects debug vertices and text per layer during a frame and turns them into draw lists.
 * Primitives added between beginFrame and endFrame go into one vertex list per layer and kind, in
 * a sorted or an unsorted set. endFrame emits the unsorted lists first, then sort() orders the
 * others farthest first and appends them. Draw lists point into the vertex storage instead of
 * copying it, so they hold only until more primitives are added or the next frame begins.
 */
#include "qx64/inspector/debug_draw.hpp"

#include <algorithm>
#include <cmath>

namespace QX64 {

void DebugDraw::VertexList::push(const Vertex& v) {
    // Storage grows by half, from 0 to 8, 12, 18 and 27 vertices, while count alone marks how much
    // is in use. Growth can move the vertices, so pointers into a list must be taken after its
    // last push.
    if (count >= storage.size()) storage.resize(std::max<size_t>(8, storage.size() + storage.size() / 2));
    storage[count++] = v;
}

DebugDraw::DebugDraw() {
    const float inf = std::numeric_limits<float>::infinity();
    // An infinite fourth component marks a plane as unset, and beginFrame leaves such planes out.
    for (auto& plane : cullPlanes_) plane = {inf, inf, inf, inf};
    transformStack_.push_back(Float4x4::identity());
    wordStack_.push_back(0xFFFFFFFFu);
    sizeStack_.push_back(1.0f);
    alphaStack_.push_back(1.0f);
    flagStack_.push_back(false);
    idStack_.push_back(0x811C9DC5u);
    // Layer 0 has to exist before the first addPrimitive, which finds its list through
    // currentLayer_.
    pushLayer(0);
}

// Gives each id a dense index in order of first use and finds the same index when the id is pushed
// again. After ids 0 and 7, id 7 has index 1 and owns vertex lists 3 to 5 and text list 1.
void DebugDraw::pushLayer(std::uint32_t layerId) {
    auto it = std::find(layerIds_.begin(), layerIds_.end(), layerId);
    if (it == layerIds_.end()) {
        layerIds_.push_back(layerId);
        unsorted_.resize(unsorted_.size() + 3);
        sorted_lists_.resize(sorted_lists_.size() + 3);
        text_.resize(text_.size() + 1);
        it = layerIds_.end() - 1;
    }
    layerStack_.push_back(layerId);
    currentLayer_ = static_cast<std::uint32_t>(it - layerIds_.begin());
}

void DebugDraw::clearInteraction() {
    activeId_ = 0;
    hotId_ = 0;
    interactionDistance_ = std::numeric_limits<float>::max();
}

void DebugDraw::beginFrame() {
    primitiveState_[0] = 0;
    primitiveState_[1] = 3;
    for (auto& l : unsorted_) l.count = 0;
    for (auto& l : sorted_lists_) l.count = 0;
    for (auto& t : text_) t.count = 0;
    drawLists_.clear();
    textDrawLists_.clear();
    textBuffer_.clear();
    sorted_ = ended_ = false;

    const float length = std::sqrt(viewDirection_[0] * viewDirection_[0] + viewDirection_[1] * viewDirection_[1] +
                                   viewDirection_[2] * viewDirection_[2]);
    if (length > 0.0f)
        for (float& c : viewDirection_) c /= length;

    // The old keys are saved before the pending ones replace them, so a held key counts as pressed
    // in its first frame only.
    previousKeys_ = keys_;
    keys_ = pendingKeys_;

    activePlanes_.clear();
    for (size_t i = 0; i < cullPlanes_.size(); ++i) {
        if (i == 0 && skipFirstPlane_) continue;
        if (!std::isinf(cullPlanes_[i][3])) activePlanes_.push_back(cullPlanes_[i]);
    }

    auto pressed = [&](std::uint32_t key) { return keys_[key] && !previousKeys_[key]; };
    const std::pair<std::uint32_t, std::uint32_t> modeKeys[] = {{KeyMode0, 0}, {KeyMode1, 1}, {KeyMode2, 2}};
    // If several mode keys go down in the same frame, the first in the table wins.
    for (const auto& [key, value] : modeKeys) {
        if (pressed(key)) {
            mode_ = value;
            clearInteraction();
            break;
        }
    }
    if (pressed(KeyLocal)) {
        local_ = !local_;
        clearInteraction();
    }
}

void DebugDraw::addPrimitive(Kind kind, bool sorted, const Vertex* vertices) {
    std::vector<VertexList>& lists = sorted ? sorted_lists_ : unsorted_;
    VertexList& list = lists[currentLayer_ * 3 + kind];
    for (std::uint32_t i = 0; i < kVerticesPerPrimitive[kind]; ++i) list.push(vertices[i]);
}

float DebugDraw::primitiveKey(const Vertex* first, std::uint32_t vertices) const {
    float sum = 0.0f;
    for (std::uint32_t i = 0; i < vertices; ++i) {
        const float dx = first[i].x - viewOrigin_[0], dy = first[i].y - viewOrigin_[1], dz = first[i].z - viewOrigin_[2];
        sum += dx * dx + dy * dy + dz * dz;
    }
    // Dividing by the vertex count keeps kinds with different counts comparable in the merge.
    // Vertices at distances 3 and 5 give (9 + 25) / 2 = 17.
    return sum / static_cast<float>(vertices);
}

void DebugDraw::endFrame() {
    ended_ = true;
    for (size_t i = 0; i < unsorted_.size(); ++i) {
        const VertexList& l = unsorted_[i];
        if (l.count == 0) continue;
        drawLists_.push_back({layerIds_[i / 3], static_cast<std::uint32_t>(i % 3), l.data(), l.count});
    }
    // A second run would append the sorted draws again.
    if (!sorted_) sort();
    for (size_t i = 0; i < text_.size(); ++i) {
        if (text_[i].count == 0) continue;
        textDrawLists_.push_back({layerIds_[i], text_[i].storage.data(), text_[i].count, textBuffer_.data()});
    }
}

void DebugDraw::sort() {
    for (size_t layer = 0; layer < layerIds_.size(); ++layer) {
        std::vector<float> keys[3];
        for (std::uint32_t kind = 0; kind < 3; ++kind) {
            VertexList& list = sorted_lists_[layer * 3 + kind];
            if (list.count == 0) continue;
            const std::uint32_t per = kVerticesPerPrimitive[kind];
            const std::uint32_t primitives = list.count / per;
            std::vector<std::pair<float, std::uint32_t>> order(primitives);
            for (std::uint32_t p = 0; p < primitives; ++p) order[p] = {primitiveKey(&list.storage[p * per], per), p};
            std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            // The reordering reads from a copy, since writing in place would overwrite primitives
            // not yet moved.
            std::vector<Vertex> rebuilt(list.storage.begin(), list.storage.begin() + primitives * per);
            for (std::uint32_t p = 0; p < primitives; ++p) {
                std::copy_n(&rebuilt[order[p].second * per], per, &list.storage[p * per]);
                keys[kind].push_back(order[p].first);
            }
        }
        // Merge the three kinds farthest first, the current kind winning ties.
        size_t cursor[3] = {0, 0, 0};
        std::uint32_t current = 0;
        for (;;) {
            int pick = -1;
            for (std::uint32_t step = 0; step < 3; ++step) {
                const std::uint32_t kind = (current + step) % 3;
                if (cursor[kind] >= keys[kind].size()) continue;
                if (pick < 0 || keys[kind][cursor[kind]] > keys[pick][cursor[pick]]) pick = static_cast<int>(kind);
            }
            if (pick < 0) break;
            current = static_cast<std::uint32_t>(pick);
            const std::uint32_t per = kVerticesPerPrimitive[pick];
            const VertexList& list = sorted_lists_[layer * 3 + pick];
            const Vertex* at = &list.storage[cursor[pick] * per];
            // Extends the last draw when this primitive directly follows it in the same storage.
            // With keys 9, 8 and 3 in kind 0 and 5 in kind 1, the draws are 9 and 8 together, then
            // 5, then 3.
            if (!drawLists_.empty() && drawLists_.back().layerId == layerIds_[layer] &&
                drawLists_.back().kind == static_cast<std::uint32_t>(pick) &&
                drawLists_.back().first + drawLists_.back().count == at) {
                drawLists_.back().count += per;
            } else {
                drawLists_.push_back({layerIds_[layer], static_cast<std::uint32_t>(pick), at, per});
            }
            ++cursor[pick];
        }
    }
    sorted_ = true;
}

namespace {
DebugDraw& programContext() {
    static DebugDraw context;
    return context;
}
DebugDraw* g_current = nullptr;
}  // namespace

DebugDraw& currentDebugDraw() { return g_current != nullptr ? *g_current : programContext(); }
// The context is not owned and must stay alive while it is current; null brings back the
// program-wide one.
void setCurrentDebugDraw(DebugDraw* context) { g_current = context; }

}  // namespace QX64
