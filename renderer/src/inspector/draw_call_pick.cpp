/*
 * Finds the draw calls under a point and returns them nearest first. Rectangles are tested in
 * quarter-pixel units and get a depth from their place in the draw order, while triangles use the
 * depth interpolated at the point. Both kinds of hit then share one sort.
 */
#include "qx64/inspector/draw_call_pick.hpp"

#include <algorithm>
#include <cmath>

namespace QX64 {

std::vector<PickedDrawCall> pickDrawCalls(const std::vector<PickDrawCall>& drawCalls, std::uint32_t totalDrawCalls,
                                          float x, float y) {
    struct Hit {
        PickedDrawCall call;
        float depth;
    };
    std::vector<Hit> hits;
    // 10.2 fixed point, halves rounded away from zero.
    const auto qx = static_cast<std::int32_t>(std::round(4.0f * x));
    const auto qy = static_cast<std::int32_t>(std::round(4.0f * y));
    std::uint32_t n = 0;
    for (const PickDrawCall& d : drawCalls) {
        // Calls left out of the list still count, so n stays the call's place among all draw
        // calls.
        n += d.skippedBefore;
        const PickedDrawCall id{d.pair, d.projection, d.drawCall};
        if (d.rectangle) {
            const bool valid = d.right >= d.left && d.bottom >= d.top;
            // Both edges are inclusive. With left 40 and right 80, x = 20.1 rounds to 80 and still
            // hits.
            if (valid && d.left <= qx && qx <= d.right && d.top <= qy && qy <= d.bottom) {
                // Later rectangles come out nearer: call 4 of 10 gets 0.6.
                const float depth = totalDrawCalls > 0 ? 1.0f - static_cast<float>(n) / static_cast<float>(totalDrawCalls)
                                                       : 1.0f;
                hits.push_back({id, depth});
            }
        } else {
            for (size_t t = 0; t + 2 < d.triangles.size(); t += 3) {
                const PickVertex &a = d.triangles[t], &b = d.triangles[t + 1], &c = d.triangles[t + 2];
                const float denominator = (c.x - b.x) * a.y - c.x * b.y + (b.y - c.y) * a.x + b.x * c.y;
                if (denominator == 0.0f) continue;  // degenerate: never hit
                // The denominator is cross(B - A, C - A); u weighs B and v weighs C.
                const float u = ((x - a.x) * (c.y - a.y) - (y - a.y) * (c.x - a.x)) / denominator;
                const float v = ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / denominator;
                // Written as a negated test so that NaN is rejected too. Dividing by the signed
                // denominator makes both windings work.
                if (!(u >= 0.0f && v >= 0.0f && u + v <= 1.0f)) continue;
                const float depth = a.z + (b.z - a.z) * u + (c.z - a.z) * v;
                if (!(depth >= 0.0f && depth <= 1.0f)) continue;
                hits.push_back({id, depth});
                break;  // the first hit triangle ends the draw call's test
            }
        }
        ++n;
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& l, const Hit& r) { return l.depth < r.depth; });
    // Hits are already sorted, so a call listed more than once keeps its nearest place.
    std::vector<PickedDrawCall> out;
    for (const Hit& h : hits)
        if (std::find(out.begin(), out.end(), h.call) == out.end()) out.push_back(h.call);
    return out;
}

}  // namespace QX64
