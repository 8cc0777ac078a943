/*
 * Works out per-frame drawing numbers from its arguments alone: a camera override, how many
 * framebuffer pairs and draw calls a set of limits lets through, and the scale for a pair. A limit
 * is the index of the last item let through, and a negative one lets everything through.
 */
#include "qx64/app/output_frame_rules.hpp"

#include <algorithm>

namespace QX64 {

CameraOverride freeCameraOverride(const DebuggerCamera& camera) {
    CameraOverride o;
    o.enabled = camera.enabled != 0;
    o.listPosition = camera.projectionGroup;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            o.view.m[r][c] = camera.view.m[r][c];
            o.projection.m[r][c] = camera.projection.m[r][c];
        }
    return o;
}

std::uint32_t framebufferPairLimit(const std::int32_t drawLimits[4], std::uint32_t fbPairCount) {
    return drawLimits[1] >= 0 ? std::min<std::uint32_t>(std::uint32_t(drawLimits[1]) + 1, fbPairCount) : fbPairCount;
}

std::vector<std::uint32_t> pairDrawCallCounts(const std::int32_t drawLimits[4],
                                              const std::vector<std::uint32_t>& pairDrawCalls,
                                              const std::vector<bool>& drawn, std::uint32_t workloadDrawCalls) {
    const std::uint64_t limit = drawLimits[3] >= 0 ? std::uint64_t(drawLimits[3]) + 1 : workloadDrawCalls;
    std::vector<std::uint32_t> counts(pairDrawCalls.size(), 0);
    std::uint64_t soFar = 0;
    for (std::size_t k = 0; k < pairDrawCalls.size(); ++k) {
        const bool isDrawn = k < drawn.size() ? drawn[k] : true;
        // With drawLimits[3] at 4, five calls pass: pairs of 3, 4 and 2 calls get 3, 2 and 0. An
        // undrawn pair gets 0 but still uses up its share of the limit.
        if (isDrawn && soFar < limit) counts[k] = std::uint32_t(std::min<std::uint64_t>(pairDrawCalls[k], limit - soFar));
        soFar += pairDrawCalls[k];
    }
    return counts;
}

PairScale pairResolutionScale(std::uint32_t pairHeight, std::uint32_t outputHeight, float scaleX, float scaleY,
                              std::uint32_t downsampleMultiplier) {
    PairScale s{scaleX, scaleY, downsampleMultiplier};
    // Tall starts at 1.5 times the output height, so 360 for 240; a height of 0 also gives 360.
    const std::uint32_t tall = outputHeight != 0 ? outputHeight * 3 / 2 : 360;
    if (pairHeight >= tall && scaleY >= 2.0f) {
        s.x = std::max(1.0f, scaleX / 2.0f);
        s.y = std::max(1.0f, scaleY / 2.0f);
        s.downsampleMultiplier = std::max<std::uint32_t>(downsampleMultiplier / 2, 1);
    }
    return s;
}

}  // namespace QX64
