#pragma once
// The rules by which one output frame of a workload is cut and scaled before its framebuffer
// pairs are drawn: the debugging draw limits (how many pairs, and how many draw calls over the
// pairs in order) and the half-resolution rule for pairs much taller than the game's picture.

#include <cstdint>
#include <vector>

#include "qx64/gpu/workload_uploader.hpp"
#include "qx64/inspector/debugger_camera.hpp"

namespace QX64 {

// Pairs drawn of `fbPairCount`: drawLimits[1] + 1 when that limit is set (0 or more).
std::uint32_t framebufferPairLimit(const std::int32_t drawLimits[4], std::uint32_t fbPairCount);

// The draw calls each pair draws when the frame may draw drawLimits[3] + 1 of them in all,
// counted over the pairs in order (every pair's own count when that limit is not set). Pairs
// left out by `drawn` (empty draw rectangles) draw nothing but still count theirs.
std::vector<std::uint32_t> pairDrawCallCounts(const std::int32_t drawLimits[4],
                                              const std::vector<std::uint32_t>& pairDrawCalls,
                                              const std::vector<bool>& drawn, std::uint32_t workloadDrawCalls);

// The camera override a submitted workload carries: while the free camera is enabled, its view
// and projection replace the game's for the perspective draws of its projection group.
CameraOverride freeCameraOverride(const DebuggerCamera& camera);

struct PairScale {
    float x = 1.0f, y = 1.0f;
    std::uint32_t downsampleMultiplier = 1;
};

// A pair at least 1.5 times as tall as the game's picture (360 rows when its height is not
// known) is drawn at half the scale, never below 1, when the vertical scale is 2 or more.
PairScale pairResolutionScale(std::uint32_t pairHeight, std::uint32_t outputHeight, float scaleX, float scaleY,
                              std::uint32_t downsampleMultiplier);

}  // namespace QX64
