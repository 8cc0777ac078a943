/*
 * Builds the triangles for a box's background and border, rounded corners included, and appends
 * them to the caller's lists. It first brings widths and radii into a consistent range, then walks
 * the corners clockwise from the top left to produce an outer and an inner contour with matching
 * points. The background is a fan over the inner contour, and the border is a ring of quads
 * between the two. Indices count from the vertices already present, so several boxes can share one
 * pair of lists.
 */
#include "tarvoui/engine/paint.hpp"

#include <algorithm>
#include <cmath>

namespace tarvoui::engine {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// outer[k] and inner[k] are the two ends of one cut across the border, so all three lists must
// stay equally long.
struct Contour {
    std::vector<Vector2f> outer, inner;
    std::vector<int> side; // side of the segment from point k to k+1 (0 top, 1 right, 2 bottom, 3 left)
};

// Steps for a quarter circle, growing with the radius: 10 gives 7, and 44 or more gives 24. Zero
// marks a square corner.
int segments_for(float radius) {
    if (radius <= 0) return 0;
    return std::clamp(static_cast<int>(radius / 2.0f) + 2, 2, 24);
}

} // namespace

void build_box_geometry(const Rect& box, const Edges& border, const float radii_in[4], Colourb background,
                        const Colourb colours[4], std::vector<Vertex>& vertices, std::vector<int>& indices) {
    const float W = box.width, H = box.height;
    // The negated tests turn away NaN sizes as well.
    if (!(W > 0) || !(H > 0)) return;
    // Border widths never exceed the box.
    float bt = std::max(0.0f, border.top), br = std::max(0.0f, border.right);
    float bb = std::max(0.0f, border.bottom), bl = std::max(0.0f, border.left);
    // A border thinner than a pixel would cover a pixel's centre only at some positions, so it
    // would come and go as the box moves: it is drawn one pixel thick.
    for (float* w : {&bt, &br, &bb, &bl}) {
        if (*w > 0.0f && *w < 1.0f) *w = 1.0f;
    }
    // Opposite borders that would overlap shrink in proportion until they just meet: 30 and 10 in
    // a box 20 wide become 15 and 5.
    if (bl + br > W) {
        const float f = W / (bl + br);
        bl *= f;
        br *= f;
    }
    if (bt + bb > H) {
        const float f = H / (bt + bb);
        bt *= f;
        bb *= f;
    }
    float r[4];
    for (int i = 0; i < 4; ++i) r[i] = std::max(0.0f, std::isfinite(radii_in[i]) ? radii_in[i] : 0.0f);
    float f = 1.0f;
    // One common factor for all radii keeps the corners in proportion. In a 100 by 40 box with
    // every radius 30, the height allows 40 / 60, so all become 20.
    auto fit = [&](float len, float a, float b) {
        if (a + b > len) f = std::min(f, len / (a + b));
    };
    fit(W, r[0], r[1]);
    fit(W, r[3], r[2]);
    fit(H, r[0], r[3]);
    fit(H, r[1], r[2]);
    for (float& v : r) v *= f;

    const float x = box.x, y = box.y;
    struct Corner {
        float ocx, ocy;   // outer centre
        float icx, icy;   // inner centre
        float irx, iry;   // inner radii
        float a0;         // start angle (radians), sweeps +90 degrees
        int side_a, side_b;
    };
    // Each inner radius is the outer one less the border width on that axis, so unequal borders
    // give an elliptical inner curve. A border at least as thick as the radius leaves a square
    // inner corner. Angles grow clockwise because y points down, and the first corner starts at
    // its left end.
    const Corner corners[4] = {
        {x + r[0], y + r[0], x + bl + std::max(0.0f, r[0] - bl), y + bt + std::max(0.0f, r[0] - bt),
         std::max(0.0f, r[0] - bl), std::max(0.0f, r[0] - bt), kPi, 3, 0},
        {x + W - r[1], y + r[1], x + W - br - std::max(0.0f, r[1] - br), y + bt + std::max(0.0f, r[1] - bt),
         std::max(0.0f, r[1] - br), std::max(0.0f, r[1] - bt), 1.5f * kPi, 0, 1},
        {x + W - r[2], y + H - r[2], x + W - br - std::max(0.0f, r[2] - br), y + H - bb - std::max(0.0f, r[2] - bb),
         std::max(0.0f, r[2] - br), std::max(0.0f, r[2] - bb), 0.0f, 1, 2},
        {x + r[3], y + H - r[3], x + bl + std::max(0.0f, r[3] - bl), y + H - bb - std::max(0.0f, r[3] - bb),
         std::max(0.0f, r[3] - bl), std::max(0.0f, r[3] - bb), 0.5f * kPi, 2, 3},
    };
    Contour c;
    c.outer.reserve(64);
    c.inner.reserve(64);
    c.side.reserve(64);
    for (int i = 0; i < 4; ++i) {
        const Corner& k = corners[i];
        const int n = segments_for(r[i]);
        for (int s = 0; s <= n; ++s) {
            // A square corner still emits one point; the fixed 0.5 avoids dividing zero by zero.
            const float t = n == 0 ? 0.5f : static_cast<float>(s) / static_cast<float>(n);
            const float a = k.a0 + t * 0.5f * kPi;
            float ca = 0, sa = 0;
            if (r[i] > 0) {
                ca = std::cos(a);
                sa = std::sin(a);
            }
            c.outer.push_back({k.ocx + r[i] * ca, k.ocy + r[i] * sa});
            c.inner.push_back({k.icx + k.irx * ca, k.icy + k.iry * sa});
            // The arc changes colour halfway: with n = 7, segments 0 to 3 take side_a and 4 to 6
            // take side_b. The last point starts no arc segment and gets its entry after the loop.
            if (s < n) c.side.push_back(2 * s < n ? k.side_a : k.side_b);
        }
        c.side.push_back(k.side_b); // straight edge to the next corner
    }
    const std::size_t m = c.outer.size();

    // Background: a fan over the (convex) inner shape.
    if (background.a > 0) {
        // The mean of the points of a convex outline lies within it, so the fan's triangles do not
        // overlap.
        Vector2f centre{0, 0};
        for (const auto& p : c.inner) centre = centre + p;
        centre.x /= static_cast<float>(m);
        centre.y /= static_cast<float>(m);
        const int base = static_cast<int>(vertices.size());
        vertices.push_back({centre.x, centre.y, background, 0, 0});
        for (const auto& p : c.inner) vertices.push_back({p.x, p.y, background, 0, 0});
        for (std::size_t k = 0; k < m; ++k) {
            indices.push_back(base);
            indices.push_back(base + 1 + static_cast<int>(k));
            indices.push_back(base + 1 + static_cast<int>((k + 1) % m));
        }
    }
    // Border ring, one quad per contour segment in the colour of its side.
    for (std::size_t k = 0; k < m; ++k) {
        const int side = c.side[k];
        const Colourb col = colours[side];
        if (col.a == 0) continue;
        const std::size_t k1 = (k + 1) % m;
        const Vector2f& o0 = c.outer[k];
        const Vector2f& o1 = c.outer[k1];
        const Vector2f& i0 = c.inner[k];
        const Vector2f& i1 = c.inner[k1];
        // Without thickness at both ends, as along a side with no border, the quad would have no
        // area.
        if (o0 == i0 && o1 == i1) continue;
        const int base = static_cast<int>(vertices.size());
        vertices.push_back({o0.x, o0.y, col, 0, 0});
        vertices.push_back({o1.x, o1.y, col, 0, 0});
        vertices.push_back({i1.x, i1.y, col, 0, 0});
        vertices.push_back({i0.x, i0.y, col, 0, 0});
        for (int q : {0, 1, 2, 0, 2, 3}) indices.push_back(base + q);
    }
}

} // namespace tarvoui::engine
