// The CPU rasteriser behind the render interface.
#include "tarvoui/engine/cpu_renderer.hpp"
#include "paint_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvoui::engine;

namespace {

using paint_test::Px;
using paint_test::px;

// Draws an axis-aligned rectangle as two triangles.
void quad(RenderInterface& r, float x0, float y0, float x1, float y1, Colourb c, TextureHandle tex = 0,
          float tx = 0, float ty = 0) {
    // Corners go round from the top left, with texture coordinates 0 to 1 across the rectangle.
    // Both triangles share the diagonal from corner 0 to corner 2.
    const Vertex v[4] = {{x0, y0, c, 0, 0}, {x1, y0, c, 1, 0}, {x1, y1, c, 1, 1}, {x0, y1, c, 0, 1}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    r.render_geometry(v, idx, tex, tx, ty);
}

// Counts pixels with any alpha, so it only means something on a target that was not cleared to an
// opaque colour.
int count_covered(const CpuRenderer& r) {
    int n = 0;
    for (int y = 0; y < r.target().height; ++y)
        for (int x = 0; x < r.target().width; ++x) n += px(r, x, y).a != 0;
    return n;
}

} // namespace

TEST(CpuRaster, QuadCoversExactlyItsPixelsOnce) {
    CpuRenderer r(16, 16);
    // Half-transparent: a pixel drawn twice along the shared diagonal would come out darker.
    quad(r, 2, 3, 10, 7, {255, 0, 0, 128});
    EXPECT_EQ(count_covered(r), 8 * 4);
    for (int y = 3; y < 7; ++y) {
        for (int x = 2; x < 10; ++x) {
            // A second coat on the diagonal would raise alpha to 128 + 128 * 127 / 255, about 192.
            const Px p = px(r, x, y);
            EXPECT_EQ(p.a, 128) << x << "," << y;
            EXPECT_EQ(p.r, 128) << x << "," << y;
        }
    }
    EXPECT_EQ(px(r, 1, 3).a, 0);
    // The right edge at x = 10 is exclusive: the last column covered is 9.
    EXPECT_EQ(px(r, 10, 3).a, 0);
}

TEST(CpuRaster, BlendsStraightAlphaOverTarget) {
    CpuRenderer r(4, 4);
    r.clear({0, 0, 255, 255});
    quad(r, 0, 0, 4, 4, {255, 255, 255, 64});
    const Px p = px(r, 1, 1);
    EXPECT_NEAR(p.r, 64, 1);
    // Blue gets 64 from the white quad and keeps 255 * 191 / 255 = 191 of its own, 255 together.
    EXPECT_NEAR(p.b, 255, 1);
    EXPECT_EQ(p.a, 255);
}

TEST(CpuRaster, TranslationAndTransformMovePixels) {
    CpuRenderer r(20, 20);
    quad(r, 0, 0, 2, 2, {0, 255, 0, 255}, 0, 5, 6);
    EXPECT_EQ(px(r, 5, 6).g, 255);
    EXPECT_EQ(px(r, 4, 6).a, 0);

    CpuRenderer t(20, 20);
    // The rightmost factor applies first: 0..2 is scaled to 0..4, then moved to 10..14, which
    // gives the 16 pixels below. In the other order the square would start at 20, off the target.
    const Matrix4 m = Matrix4::translate(10, 10) * Matrix4::scale(2, 2);
    t.set_transform(&m);
    quad(t, 0, 0, 2, 2, {0, 255, 0, 255});
    EXPECT_EQ(count_covered(t), 16);
    EXPECT_EQ(px(t, 10, 10).g, 255);
    EXPECT_EQ(px(t, 13, 13).g, 255);
    // Null goes back to no transform, so the next quad lands at the origin.
    t.set_transform(nullptr);
    quad(t, 0, 0, 1, 1, {0, 0, 255, 255});
    EXPECT_EQ(px(t, 0, 0).b, 255);
}

TEST(CpuRaster, RotationAboutCentreKeepsArea) {
    CpuRenderer r(32, 32);
    // Read from right to left: bring the centre to the origin, rotate there, then move it back.
    const Matrix4 m = Matrix4::translate(16, 16) * Matrix4::rotate_z(static_cast<float>(M_PI / 4)) *
                      Matrix4::translate(-16, -16);
    r.set_transform(&m);
    quad(r, 8, 8, 24, 24, {255, 255, 255, 255});
    const int area = count_covered(r);
    // The square is 16 by 16, and rotation keeps its area; the margin allows for pixels along the
    // slanted edges.
    EXPECT_NEAR(area, 256, 12);
    EXPECT_EQ(px(r, 16, 16).a, 255);
    // The rotated square's corner points straight up to about y = 16 - 11.3.
    EXPECT_EQ(px(r, 16, 6).a, 255);
    // Inside the unrotated square, but 6.5 + 6.5 = 13 from the centre along the axes, beyond the
    // rotated square's reach of 11.3.
    EXPECT_EQ(px(r, 9, 9).a, 0);
}

TEST(CpuRaster, ScissorClipsInTargetPixels) {
    CpuRenderer r(16, 16);
    r.enable_scissor_region(true);
    // Position then size: columns 4 to 6 and rows 4 to 5, six pixels.
    r.set_scissor_region(4, 4, 3, 2);
    quad(r, 0, 0, 16, 16, {255, 255, 255, 255});
    EXPECT_EQ(count_covered(r), 6);
    EXPECT_EQ(px(r, 4, 4).a, 255);
    EXPECT_EQ(px(r, 6, 5).a, 255);
    EXPECT_EQ(px(r, 7, 5).a, 0);
    r.enable_scissor_region(false);
    quad(r, 0, 0, 1, 1, {255, 255, 255, 255});
    EXPECT_EQ(px(r, 0, 0).a, 255);
}

TEST(CpuRaster, TextureSampledAndMultipliedByVertexColour) {
    CpuRenderer r(8, 8);
    // Top row red and green, bottom row blue and white.
    const std::uint8_t tex[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    TextureHandle h = 0;
    ASSERT_TRUE(r.generate_texture(h, tex, 2, 2));
    // Generated textures are numbered from 2, since 0 means no texture and 1 is the placeholder.
    EXPECT_EQ(h, 2u);
    quad(r, 0, 0, 8, 8, {255, 255, 255, 255}, h);
    // Corners sample the texel nearest them (clamped addressing).
    EXPECT_EQ(px(r, 0, 0).r, 255);
    EXPECT_EQ(px(r, 7, 0).g, 255);
    EXPECT_EQ(px(r, 0, 7).b, 255);
    const Px c = px(r, 7, 7);
    EXPECT_EQ(c.r + c.g + c.b, 765);

    CpuRenderer tinted(8, 8);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    // Handles belong to one renderer; h now names a texture of tinted, not of r.
    ASSERT_TRUE(tinted.generate_texture(h, white, 1, 1));
    quad(tinted, 0, 0, 8, 8, {255, 128, 0, 255}, h);
    EXPECT_EQ(px(tinted, 3, 3).g, 128);
    EXPECT_EQ(px(tinted, 3, 3).b, 0);
}

TEST(CpuRaster, TextureHandlesAndNamedImages) {
    CpuRenderer r(4, 4);
    // Starts at a value no call here returns, so the checks prove that the handle was written.
    TextureHandle h = 99;
    int w = 0, hgt = 0;
    // Nothing queued under the name: the invisible 1x1 placeholder.
    ASSERT_TRUE(r.load_texture(h, w, hgt, "?/mods/none/thumb"));
    EXPECT_EQ(h, CpuRenderer::kPlaceholderTexture);
    EXPECT_EQ(w, 1);
    quad(r, 0, 0, 4, 4, {255, 255, 255, 255}, h);
    EXPECT_EQ(count_covered(r), 0);

    // Zero-sized generate answers handle 0 and success.
    ASSERT_TRUE(r.generate_texture(h, {}, 0, 5));
    EXPECT_EQ(h, 0u);

    const std::uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    r.queue_image_from_rgba32("?/mod_api/1", red, 1, 1);
    r.queue_image_from_rgba32("?/mod_api/1", green, 1, 1); // ignored: the first stays
    ASSERT_TRUE(r.load_texture(h, w, hgt, "?/mod_api/1"));
    // Still the first number: neither the placeholder nor the empty texture used one up.
    EXPECT_EQ(h, 2u);
    ASSERT_NE(r.texture(h), nullptr);
    EXPECT_EQ(r.texture(h)->pixels[0], 255);
    EXPECT_EQ(r.texture(h)->pixels[1], 0);

    // Raw pixels whose byte count does not match the size are refused.
    r.queue_image_from_rgba32("?/bad", red, 2, 2);
    EXPECT_FALSE(r.load_texture(h, w, hgt, "?/bad"));
    // Undecodable bytes are refused.
    const std::uint8_t junk[6] = {1, 2, 3, 4, 5, 6};
    r.queue_image_from_bytes("?/junk", junk);
    EXPECT_FALSE(r.load_texture(h, w, hgt, "?/junk"));

    r.release_texture(0);
    r.release_texture(1);
    // Releasing 0 and 1 changes nothing. The one texture left is the red image, so the failed
    // loads added none.
    EXPECT_EQ(r.texture_count(), 1u);
    r.release_texture(2);
    EXPECT_EQ(r.texture_count(), 0u);
}

TEST(CpuRaster, BadIndicesAndUnknownTexturesDrawNothing) {
    CpuRenderer r(8, 8);
    const Vertex v[3] = {{0, 0, {255, 255, 255, 255}}, {8, 0, {255, 255, 255, 255}}, {0, 8, {255, 255, 255, 255}}};
    // Index 7 is past the three vertices, so the whole triangle is dropped.
    const int bad[3] = {0, 1, 7};
    r.render_geometry(v, bad, 0, 0, 0);
    EXPECT_EQ(count_covered(r), 0);
    const int good[3] = {0, 1, 2};
    // An unknown handle does not fall back to plain vertex colours, as handle 0 would.
    r.render_geometry(v, good, 12345, 0, 0);
    EXPECT_EQ(count_covered(r), 0);
    r.render_geometry(v, good, 0, 0, 0);
    // The same triangle now draws, so the zeros above came from the bad input. Its area is 8 * 8 /
    // 2 = 32, and the bound leaves room for edge pixels.
    EXPECT_GT(count_covered(r), 20);
}
