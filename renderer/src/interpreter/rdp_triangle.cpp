#include "qx64/interpreter/rdp_triangle.hpp"

#include <cmath>

namespace QX64 {

namespace {

constexpr double Fixed16 = 1.0 / 65536.0;

// One attribute of a block: value at the major edge's start, and its derivatives along the
// major edge and along the line.
struct Attribute {
    double value, dde, ddx;
    double at(double dy, double dx) const { return value + dde * dy + ddx * dx; }
};

std::int32_t fixedFromHalves(std::uint32_t intWord, std::uint32_t fracWord, bool highHalf) {
    const std::uint32_t i = highHalf ? intWord >> 16 : intWord & 0xFFFF;
    const std::uint32_t f = highHalf ? fracWord >> 16 : fracWord & 0xFFFF;
    return static_cast<std::int32_t>((i << 16) | f);
}

// Attribute k (0..3) of a 16-word shade or texture block.
Attribute blockAttribute(const std::uint32_t* b, int k) {
    const int word = k / 2;
    const bool high = (k % 2) == 0;
    return Attribute{fixedFromHalves(b[0 + word], b[4 + word], high) * Fixed16,
                     fixedFromHalves(b[8 + word], b[12 + word], high) * Fixed16,
                     fixedFromHalves(b[2 + word], b[6 + word], high) * Fixed16};
}

}  // namespace

bool decodeRDPTriangle(const std::uint32_t* words, std::size_t wordCount, std::uint32_t otherModeHigh,
                       RDPTriangle& out) {
    if (words == nullptr || wordCount < 8) return false;
    const std::uint32_t w0 = words[0], w1 = words[1];
    const std::uint32_t id = (w0 >> 24) & 0x3F;
    const bool shade = (w0 >> 26) & 1, texture = (w0 >> 25) & 1, depth = (w0 >> 24) & 1;
    if (wordCount < 2 * rdpTriangleWords(id)) return false;

    out = RDPTriangle{};
    out.tile = static_cast<std::uint8_t>((w0 >> 16) & 7);
    out.levels = static_cast<std::uint8_t>((w0 >> 19) & 7);

    const double yl = static_cast<std::int16_t>(w0 & 0xFFFF) * 0.25;
    const double ym = static_cast<std::int16_t>(w1 >> 16) * 0.25;
    const double yh = static_cast<std::int16_t>(w1 & 0xFFFF) * 0.25;
    const double xl = static_cast<std::int32_t>(words[2]) * Fixed16;
    const double xh = static_cast<std::int32_t>(words[4]) * Fixed16;
    const double dxhdy = static_cast<std::int32_t>(words[5]) * Fixed16;
    const double y0 = std::floor(yh);
    const auto xMajor = [&](double y) { return xh + dxhdy * (y - y0); };

    const double xs[3] = {xMajor(yh), xMajor(yl), xl};
    const double ys[3] = {yh, yl, ym};
    // Offsets from the major edge's start: along the edge, and along the line (0 on the edge).
    double dy[3], dx[3];
    for (int v = 0; v < 3; ++v) {
        dy[v] = ys[v] - y0;
        dx[v] = v == 2 ? xs[v] - xMajor(ys[v]) : 0.0;
        out.vertices[v].x = static_cast<float>(xs[v]);
        out.vertices[v].y = static_cast<float>(ys[v]);
    }

    const std::uint32_t* block = words + 8;
    if (shade) {
        for (int v = 0; v < 3; ++v) {
            RDPTriangleVertex& o = out.vertices[v];
            float* channels[4] = {&o.r, &o.g, &o.b, &o.a};
            for (int k = 0; k < 4; ++k) *channels[k] = static_cast<float>(blockAttribute(block, k).at(dy[v], dx[v]) * 0.003921569);
        }
        block += 16;
    }
    if (texture) {
        const bool perspective = (otherModeHigh & 0x80000) != 0;
        for (int v = 0; v < 3; ++v) {
            RDPTriangleVertex& o = out.vertices[v];
            const double s = blockAttribute(block, 0).at(dy[v], dx[v]);
            const double t = blockAttribute(block, 1).at(dy[v], dx[v]);
            const double w = blockAttribute(block, 2).at(dy[v], dx[v]);
            if (perspective && w != 0.0) {
                o.w = static_cast<float>(65536000.0 / w);
                o.s = static_cast<float>(s / w * 1024.0);
                o.t = static_cast<float>(t / w * 1024.0);
            } else {
                // A zero w would give infinite coordinates: such a vertex is taken as affine.
                // Affine s and t are s10.5 texels, as a texture rectangle's are.
                o.w = 1.0f;
                o.s = static_cast<float>(s / 32.0);
                o.t = static_cast<float>(t / 32.0);
            }
        }
        block += 16;
    }
    if (depth) {
        // z is s15.16; its 18-bit depth is z / 2^13, taken to the depth range as every depth is
        // (depth / 262143), so that a depth on a word's exponent boundary is encoded as itself.
        constexpr double Depth18 = 1.0 / 8192.0 / 262143.0;
        const Attribute z{static_cast<std::int32_t>(block[0]) * Depth18, static_cast<std::int32_t>(block[2]) * Depth18,
                          static_cast<std::int32_t>(block[1]) * Depth18};
        for (int v = 0; v < 3; ++v) out.vertices[v].z = static_cast<float>(z.at(dy[v], dx[v]));
    }
    return true;
}

}  // namespace QX64
