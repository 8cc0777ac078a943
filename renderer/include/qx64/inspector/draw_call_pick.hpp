#pragma once
// Which draw calls cover a point of the console framebuffer, nearest first.

#include <cstdint>
#include <vector>

namespace QX64 {

struct PickVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// One draw call as the pick sees it: a rectangle (10.2 fixed point) for rectangle projections,
// else its triangles in screen space (x, y in framebuffer pixels, z depth).
struct PickDrawCall {
    std::uint32_t pair = 0, projection = 0, drawCall = 0;
    bool rectangle = false;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::vector<PickVertex> triangles;  // three per triangle
    // Draw calls of the workload left out of the list just before this one (nothing to test);
    // they still count in the workload order that gives rectangles their depth.
    std::uint32_t skippedBefore = 0;
};

struct PickedDrawCall {
    std::uint32_t pair = 0, projection = 0, drawCall = 0;
    bool operator==(const PickedDrawCall&) const = default;
};

// The draw calls (in workload order, `totalDrawCalls` in the workload) hit at (x, y): sorted by
// depth, nearest first, each once. Later rectangles are nearer (depth 1 - n / total).
std::vector<PickedDrawCall> pickDrawCalls(const std::vector<PickDrawCall>& drawCalls, std::uint32_t totalDrawCalls,
                                          float x, float y);

}  // namespace QX64
