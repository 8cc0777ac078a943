#include <gtest/gtest.h>

#include <vector>

#include "qx64/interpreter/rdp_triangle.hpp"

namespace {

using QX64::decodeRDPTriangle;
using QX64::RDPTriangle;

std::uint32_t fixed(double v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536.0)); }

// Edge block: yl, ym, yh in quarter lines; XL, XH and the major slope.
std::vector<std::uint32_t> edges(std::uint32_t id, double yl, double ym, double yh, double xl, double xh, double dxhdy) {
    std::vector<std::uint32_t> w(2 * QX64::rdpTriangleWords(id), 0);
    w[0] = (id << 24) | (3u << 19) | (5u << 16) | (static_cast<std::uint32_t>(static_cast<std::int32_t>(yl * 4)) & 0xFFFF);
    w[1] = ((static_cast<std::uint32_t>(static_cast<std::int32_t>(ym * 4)) & 0xFFFF) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::int32_t>(yh * 4)) & 0xFFFF);
    w[2] = fixed(xl);
    w[4] = fixed(xh);
    w[5] = fixed(dxhdy);
    return w;
}

// Puts attribute k of a block as value, d/dx and d/de (16.16 split into halves).
void setAttribute(std::uint32_t* block, int k, double value, double ddx, double dde) {
    const auto put = [&](int intWord, double v) {
        const std::uint32_t f = fixed(v);
        const int word = k / 2;
        const int shift = (k % 2) == 0 ? 16 : 0;
        block[intWord + word] |= (f >> 16) << shift;
        block[intWord + 4 + word] |= (f & 0xFFFF) << shift;
    };
    put(0, value);
    put(2, ddx);
    put(8, dde);
}

TEST(RDPTriangle, PositionsFollowTheMajorEdge) {
    auto w = edges(0x08, 40.0, 20.0, 10.0, 50.0, 10.0, 0.5);
    RDPTriangle t;
    ASSERT_TRUE(decodeRDPTriangle(w.data(), w.size(), 0, t));
    EXPECT_EQ(t.tile, 5);
    EXPECT_EQ(t.levels, 3);
    EXPECT_FLOAT_EQ(t.vertices[0].x, 10.0f);
    EXPECT_FLOAT_EQ(t.vertices[0].y, 10.0f);
    EXPECT_FLOAT_EQ(t.vertices[1].x, 25.0f);
    EXPECT_FLOAT_EQ(t.vertices[1].y, 40.0f);
    EXPECT_FLOAT_EQ(t.vertices[2].x, 50.0f);
    EXPECT_FLOAT_EQ(t.vertices[2].y, 20.0f);
    EXPECT_FLOAT_EQ(t.vertices[2].r, 0.0f);
    EXPECT_FLOAT_EQ(t.vertices[2].w, 1.0f);
}

TEST(RDPTriangle, ShadeTextureAndDepthAreEvaluatedPerVertex) {
    auto w = edges(0x0F, 40.0, 20.0, 10.0, 50.0, 10.0, 0.0);
    std::uint32_t* shade = w.data() + 8;
    setAttribute(shade, 0, 255.0, 0.0, 0.0);    // red constant
    setAttribute(shade, 1, 0.0, 2.55, 0.0);     // green grows along the line
    setAttribute(shade, 3, 0.0, 0.0, 2.55);     // alpha grows along the edge
    std::uint32_t* tex = w.data() + 24;
    setAttribute(tex, 0, 16.0, 0.0, 0.0);
    setAttribute(tex, 2, 2.0, 0.0, 0.0);        // w
    std::uint32_t* z = w.data() + 40;
    z[0] = 0x40000000;                          // 0x4000 in s15.16: the 18-bit depth 0x20000
    RDPTriangle t;
    ASSERT_TRUE(decodeRDPTriangle(w.data(), w.size(), 0x80000, t));
    EXPECT_NEAR(t.vertices[0].r, 1.0f, 1e-4);
    EXPECT_NEAR(t.vertices[2].g, 40.0 * 2.55 / 255.0, 1e-3);  // 40 pixels right of the edge
    EXPECT_NEAR(t.vertices[0].g, 0.0f, 1e-6);
    EXPECT_NEAR(t.vertices[1].a, 30.0 * 2.55 / 255.0, 1e-3);  // 30 lines down the edge
    EXPECT_NEAR(t.vertices[1].w, 32768000.0f, 1.0f);
    EXPECT_NEAR(t.vertices[1].s, 16.0 / 2.0 * 1024.0, 1e-2);
    EXPECT_NEAR(t.vertices[2].z, 131072.0 / 262143.0, 1e-7);

    // Without perspective s is s10.5 (16 is half a texel) and w stays 1.
    ASSERT_TRUE(decodeRDPTriangle(w.data(), w.size(), 0, t));
    EXPECT_FLOAT_EQ(t.vertices[0].w, 1.0f);
    EXPECT_NEAR(t.vertices[0].s, 0.5f, 1e-4);
}

TEST(RDPTriangle, ZeroWIsTakenAsAffineAndShortCommandsAreRefused) {
    auto w = edges(0x0A, 4.0, 2.0, 1.0, 5.0, 1.0, 0.0);
    RDPTriangle t;
    ASSERT_TRUE(decodeRDPTriangle(w.data(), w.size(), 0x80000, t));
    EXPECT_FLOAT_EQ(t.vertices[0].w, 1.0f);
    EXPECT_FALSE(decodeRDPTriangle(w.data(), w.size() - 1, 0, t));
    EXPECT_FALSE(decodeRDPTriangle(nullptr, 44, 0, t));
}

}  // namespace
