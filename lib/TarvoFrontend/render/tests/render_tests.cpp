// The UI's render back-end on lavapipe: textures and named images, upload buffers, scissor
// rectangles, the pipeline each kind of draw takes, and a whole page drawn on the GPU and read
// back against the CPU rasteriser and against itself through the texture sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/image.hpp"
#include "tarvoui/engine/paint.hpp"
#include "tarvoui/engine/style_sheet.hpp"
#include "tarvoui/render_interface_qx64.hpp"
#include "white_texel_backend.hpp"
#include "vulkan_test_support.hpp"

namespace {

using namespace varne;
using tarvoui::RmlRenderInterface_QX64_impl;
using tarvoui::engine::TextureHandle;
using tarvoui::engine::Vertex;
using Kind = RmlRenderInterface_QX64_impl::DrawKind;

// Checks the back-end by its counters and by the pixels it leaves. The fixture owns a colour
// target and a read-back buffer; a test makes a back-end, records draws through frame(), which
// submits and waits, and then compares the bytes from read_target() with worked values or with
// another rendering. Counters are read inside the draw callback, while the frame is open.
// draw_page() runs the whole UI engine over a given render interface, so the same page can go to
// the CPU rasteriser, to the back-end, or to the back-end through the white-texel wrapper.
constexpr std::uint32_t page_w = 160, page_h = 100;

TEST(UiScissorRect, EnabledRectangleAndWholeTarget) {
  struct Case {
    bool enabled;
    int x, y, w, h;
    RenderRect expected;
  };
  const Case cases[] = {
      {true, 10, 20, 30, 40, {10, 20, 40, 60}},
      {false, 10, 20, 30, 40, {0, 0, 320, 200}},
      {true, 0, 0, 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Position and size become edges: x 10 and width 30 give right 40, y 20 and height 40 give
    // bottom 60. With the scissor off the rectangle is ignored and the 320x200 target is returned.
    // An enabled empty rectangle stays empty; widening it to the whole target would show what
    // should be clipped away.
    const RenderRect r = RmlRenderInterface_QX64_impl::scissor_rect(c.enabled, c.x, c.y, c.w, c.h, 320, 200);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

// A colour target the back-end draws into, and its read-back.
class UiBackendTest : public varne::testing::VulkanTest {
protected:
  static constexpr std::uint32_t W = page_w, H = page_h;

  void SetUp() override {
    VulkanTest::SetUp();
    // A fatal failure in the base set-up returns from that function alone, so it has to be checked
    // here before device is used.
    if (HasFatalFailure()) return;
    // The image queue is filled through static functions and is shared by the back-ends of the
    // whole process. The first picture queued under a name stays, so leftovers from an earlier
    // test could decide what a load here returns.
    tarvoui::take_queued_images();
    format = device->getCapabilities().preferredSwapChainFormat;
    target = device->createTexture(RenderTextureDesc::ColorTarget(W, H, format));
    framebuffer = colorFramebuffer(target.get());
    readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(W * H * 4));
  }
  // The back-end goes first because it was built from the raw device pointer and has drawn into
  // the target; the fixture's own objects follow, and the base class is torn down last.
  void TearDown() override {
    backend.reset();
    readback.reset();
    framebuffer.reset();
    target.reset();
    VulkanTest::TearDown();
  }
  // The sample count is a request: the back-end may settle on a lower one, so tests that depend on
  // it check sample_count() afterwards.
  void make_backend(std::uint32_t samples = 8) {
    backend = std::make_unique<RmlRenderInterface_QX64_impl>(renderInterface.get(), device.get(),
                                                             tarvoui::UiRenderOptions{samples});
  }
  // One frame over a cleared target; draw records the back-end's calls.
  template <typename Draw>
  void frame(Draw&& draw, RenderColor clear = {0, 0, 0, 1}) {
    // The order matters. The target is made writable and cleared before start(), so what the UI
    // leaves uncovered shows the clear colour. end() is given the framebuffer because a
    // multisampled UI is laid over the frame there, so the change to a copy source has to come
    // after it. The callback runs while the list is being recorded, and the pixels can be read
    // once this call returns.
    submitAndWait([&](RenderCommandList& l) {
      RenderTextureBarrier toColor{target.get(), RenderTextureLayout::COLOR_WRITE};
      l.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
      l.setFramebuffer(framebuffer.get());
      l.clearColor(0, clear);
      backend->start(&l, W, H);
      draw(*backend);
      backend->end(&l, framebuffer.get());
      RenderTextureBarrier toCopy{target.get(), RenderTextureLayout::COPY_SOURCE};
      l.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
      // The row width is W pixels, so rows lie in the buffer without padding and read_target() can
      // copy them as one run of 160 * 100 * 4 = 64000 bytes.
      l.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, W, H, 1, W),
                          RenderTextureCopyLocation::Subresource(target.get()));
    });
  }
  // The target as RGBA, whatever the colour format's byte order.
  tarvoui::engine::Image read_target() {
    tarvoui::engine::Image img(W, H);
    const auto* p = static_cast<const std::uint8_t*>(readback->map());
    if (p == nullptr) return img;
    std::copy(p, p + W * H * 4, img.pixels.begin());
    readback->unmap();
    // Images hold red first, so for a blue-first format bytes 0 and 2 of a pixel change places;
    // green and alpha already match.
    if (format == RenderFormat::B8G8R8A8_UNORM) {
      for (std::size_t i = 0; i < img.pixels.size(); i += 4) std::swap(img.pixels[i], img.pixels[i + 2]);
    }
    return img;
  }
  // Corners run top left, top right, bottom right, bottom left. quad_indices relies on this order
  // to make two triangles that share the diagonal from corner 0 to corner 2.
  static std::vector<Vertex> quad(float x0, float y0, float x1, float y1, tarvoui::engine::Colourb c) {
    return {{x0, y0, c, 0, 0}, {x1, y0, c, 1, 0}, {x1, y1, c, 1, 1}, {x0, y1, c, 0, 1}};
  }
  static constexpr int quad_indices[6] = {0, 1, 2, 0, 2, 3};

  // Just a starting value: SetUp() replaces it with the device's preferred swap chain format,
  // which the target, the copy and the byte swap then share.
  RenderFormat format = RenderFormat::B8G8R8A8_UNORM;
  std::unique_ptr<RenderTexture> target;
  std::unique_ptr<RenderFramebuffer> framebuffer;
  std::unique_ptr<RenderBuffer> readback;
  std::unique_ptr<RmlRenderInterface_QX64_impl> backend;
};

// The support mask has one bit for each sample count, its value being the count itself, so bit 8
// is tested with 8u. The default request of 8 falls to 1 here, not to 4. With one sample the UI
// goes directly into the caller's framebuffer, so even after a frame there is no multisampled
// target.
TEST_F(UiBackendTest, LavapipeHasNoEightSamplesSoTheBackEndDrawsStraightIntoTheFrame) {
  ASSERT_EQ(device->getSampleCountsSupported(format) & 8u, 0u);
  make_backend();
  EXPECT_EQ(backend->sample_count(), 1u);
  EXPECT_EQ(backend->vertex_buffer().capacity, RmlRenderInterface_QX64_impl::initial_vertex_capacity);
  EXPECT_EQ(backend->index_buffer().capacity, RmlRenderInterface_QX64_impl::initial_index_capacity);
  frame([](RmlRenderInterface_QX64_impl&) {});
  EXPECT_EQ(backend->msaa_target(), nullptr);
}

TEST_F(UiBackendTest, HandlesUnknownSourcesZeroSizesAndRelease) {
  make_backend();
  TextureHandle h = 99;
  int w = 0, hh = 0;
  EXPECT_TRUE(backend->load_texture(h, w, hh, "?/never/queued"));
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(hh, 1);

  const std::vector<std::uint8_t> px(4 * 4 * 4, 0x80);
  EXPECT_TRUE(backend->generate_texture(h, px, 0, 4));
  EXPECT_EQ(h, 0u);
  TextureHandle a = 0, b = 0;
  EXPECT_TRUE(backend->generate_texture(a, px, 4, 4));
  EXPECT_EQ(a, 2u);
  // The same 64 bytes serve as 4x4 and as 2x8 pixels, so the size reported by the load has to come
  // from the queued entry.
  ASSERT_TRUE(RmlRenderInterface_QX64_impl::queue_image_from_rgba32("?/mod_api/7", px, 2, 8));
  EXPECT_TRUE(backend->load_texture(b, w, hh, "?/mod_api/7"));
  EXPECT_EQ(b, 3u);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(hh, 8);

  // Drawing with 1 makes its 1x1 texture; geometry without a texture (0) needs none. Releasing
  // either changes nothing.
  frame([&](RmlRenderInterface_QX64_impl& r) {
    const auto v = quad(0, 0, 10, 10, {255, 255, 255, 255});
    r.render_geometry(v, quad_indices, 0, 0, 0);
    r.render_geometry(v, quad_indices, 1, 0, 0);
    EXPECT_EQ(r.frame_draw_count(), 2u);
  });
  EXPECT_FALSE(backend->has_texture(0));
  EXPECT_TRUE(backend->has_texture(1));
  backend->release_texture(0);
  backend->release_texture(1);
  backend->release_texture(a);
  EXPECT_TRUE(backend->has_texture(1));
  EXPECT_FALSE(backend->has_texture(a));
  EXPECT_TRUE(backend->has_texture(b));
}

// The 24 bytes of red fit 3x2, 2x3 and 1x6 alike, so the reported size tells which picture was
// kept. Queuing a second picture under a used name still returns true, but the first one stays.
// Encoded bytes are accepted without being checked: a picture that cannot be decoded shows up as a
// failed load.
TEST_F(UiBackendTest, FirstImageQueuedUnderANameStaysAndBadBytesFailTheLoad) {
  make_backend();
  const std::vector<std::uint8_t> red(3 * 2 * 4, 0xFF);
  ASSERT_TRUE(RmlRenderInterface_QX64_impl::queue_image_from_rgba32("?/game/x/thumb", red, 3, 2));
  ASSERT_TRUE(RmlRenderInterface_QX64_impl::queue_image_from_rgba32("?/game/x/thumb", red, 2, 3));
  TextureHandle h = 0;
  int w = 0, hh = 0;
  ASSERT_TRUE(backend->load_texture(h, w, hh, "?/game/x/thumb"));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(hh, 2);
  // Queued again after the load: still the first picture.
  ASSERT_TRUE(RmlRenderInterface_QX64_impl::queue_image_from_rgba32("?/game/x/thumb", red, 1, 6));
  ASSERT_TRUE(backend->load_texture(h, w, hh, "?/game/x/thumb"));
  EXPECT_EQ(w, 3);

  const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  RmlRenderInterface_QX64_impl::queue_image_from_bytes("?/mods/junk/thumb", junk);
  RmlRenderInterface_QX64_impl::queue_image_from_bytes("?/mods/short/thumb", std::vector<std::uint8_t>{0x89, 'P'});
  // The count is taken before the two failing loads to show that neither leaves an entry behind.
  const std::size_t before = backend->texture_count();
  EXPECT_FALSE(backend->load_texture(h, w, hh, "?/mods/junk/thumb"));
  EXPECT_FALSE(backend->load_texture(h, w, hh, "?/mods/short/thumb"));
  EXPECT_EQ(backend->texture_count(), before);

  tarvoui::engine::Image img(5, 3);
  std::fill(img.pixels.begin(), img.pixels.end(), 0x40);
  RmlRenderInterface_QX64_impl::queue_image_from_bytes("?/mods/png/thumb", tarvoui::engine::encode_png(img));
  ASSERT_TRUE(backend->load_texture(h, w, hh, "?/mods/png/thumb"));
  EXPECT_EQ(w, 5);
  EXPECT_EQ(hh, 3);
}

// The 600 vertices take 20 bytes each, 12000 in all, which is more than the first buffer holds;
// the new capacity of 18000 is one and a half times that. The outgrown buffer is retired instead
// of freed at once, since the open frame may already refer to it, and it is gone when the next
// frame has started.
TEST_F(UiBackendTest, SixHundredVerticesGrowTheVertexBufferAndTheOldOneGoesAtTheNextFrame) {
  make_backend();
  std::vector<Vertex> many(600);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = {float(i % 40), float(i / 40), {255, 0, 0, 255}, 0, 0};
  // The grid is 40 points wide, so vertex 40 is the first point of the second row and the triangle
  // is (0,0), (1,0), (0,1).
  const int idx[3] = {0, 1, 40};
  frame([&](RmlRenderInterface_QX64_impl& r) {
    r.render_geometry(many, idx, 0, 0, 0);
    EXPECT_EQ(r.vertex_buffer().capacity, 18000u);
    EXPECT_EQ(r.vertex_buffer().used, 12000u);
    EXPECT_EQ(r.retired_buffer_count(), 1u);
    EXPECT_EQ(r.frame_draw_count(), 1u);
  });
  frame([&](RmlRenderInterface_QX64_impl& r) {
    EXPECT_EQ(r.retired_buffer_count(), 0u);
    EXPECT_EQ(r.vertex_buffer().capacity, 18000u);
  });
  // A device rebuilt after a loss starts at the first sizes again.
  backend->release_device_objects();
  EXPECT_FALSE(backend->has_device_objects());
  backend->create_device_objects(renderInterface.get(), device.get());
  EXPECT_EQ(backend->vertex_buffer().capacity, RmlRenderInterface_QX64_impl::initial_vertex_capacity);
  EXPECT_EQ(backend->texture_count(), 0u);
}

// Several draws share one frame, so this also shows that scissor and transform state applies from
// where it is set and ends when it is switched off or set to null. White at alpha 128 over red
// keeps red at 255 and lifts green to 128.
TEST_F(UiBackendTest, QuadsAreBlendedScissoredAndTransformed) {
  make_backend();
  frame([&](RmlRenderInterface_QX64_impl& r) {
    // Opaque red over the left half, then half-transparent white over the top-left quarter.
    r.render_geometry(quad(0, 0, 80, 100, {255, 0, 0, 255}), quad_indices, 0, 0, 0);
    r.render_geometry(quad(0, 0, 40, 50, {255, 255, 255, 128}), quad_indices, 0, 0, 0);
    // Green clipped to a scissor rectangle.
    r.set_scissor_region(100, 10, 20, 20);
    // The region covers x 100 to 120 and y 10 to 30, while the green quad starts at x 90 and runs
    // the full height. The points read at (95, 20) and (110, 40) are therefore inside the quad but
    // outside the region.
    r.enable_scissor_region(true);
    r.render_geometry(quad(90, 0, 160, 100, {0, 255, 0, 255}), quad_indices, 0, 0, 0);
    r.enable_scissor_region(false);
    // Blue moved by a transform and a translation.
    const auto t = tarvoui::engine::Matrix4::translate(10, 0);
    r.set_transform(&t);
    r.render_geometry(quad(0, 0, 10, 10, {0, 0, 255, 255}), quad_indices, 0, 120, 80);
    r.set_transform(nullptr);
  });
  const tarvoui::engine::Image img = read_target();
  auto at = [&](int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(60, 80), (std::vector<int>{255, 0, 0}));
  const std::vector<int> pink = at(20, 20);
  EXPECT_EQ(pink[0], 255);
  EXPECT_NEAR(pink[1], 128, 2);
  EXPECT_EQ(at(110, 20), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(at(95, 20), (std::vector<int>{0, 0, 0}));   // outside the scissor
  EXPECT_EQ(at(110, 40), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(at(135, 85), (std::vector<int>{0, 0, 255}));  // 120 + 10 + 5, 80 + 5
  // Without the matrix the blue box would cover x 120 to 130, so black at 125 shows that the
  // matrix was added to the translation.
  EXPECT_EQ(at(125, 85), (std::vector<int>{0, 0, 0}));
}

// The kind of a draw follows from its input: with a texture it is textured; without one it is
// opaque when its vertices have alpha 255, and translucent otherwise. The pipeline is bound again
// just when the kind changes, so five draws need four binds.
TEST_F(UiBackendTest, UntexturedDrawsShowTheirVertexColoursAndTexturedDrawsTheSampleTimesTheColour) {
  make_backend();
  TextureHandle orange = 0;
  std::vector<std::uint8_t> px;
  // The four texels are equal, so filtering between them cannot alter the sample.
  for (int i = 0; i < 4; ++i) px.insert(px.end(), {200, 100, 50, 255});
  ASSERT_TRUE(backend->generate_texture(orange, px, 2, 2));
  frame([&](RmlRenderInterface_QX64_impl& r) {
    // Opaque blue at the left edge turning red at the right.
    const std::vector<Vertex> gradient = {{0, 0, {0, 0, 255, 255}, 0, 0},
                                          {64, 0, {255, 0, 0, 255}, 1, 0},
                                          {64, 40, {255, 0, 0, 255}, 1, 1},
                                          {0, 40, {0, 0, 255, 255}, 0, 1}};
    r.render_geometry(gradient, quad_indices, 0, 0, 0);
    r.render_geometry(quad(80, 0, 120, 40, {0, 255, 0, 64}), quad_indices, 0, 0, 0);  // translucent
    // Two textured draws in a row: one switch of pipeline for both.
    r.render_geometry(quad(0, 50, 40, 90, {255, 128, 255, 255}), quad_indices, orange, 0, 0);
    r.render_geometry(quad(50, 50, 90, 90, {255, 255, 255, 128}), quad_indices, orange, 0, 0);
    r.render_geometry(quad(100, 50, 140, 90, {10, 20, 30, 255}), quad_indices, 0, 0, 0);
    EXPECT_EQ(r.frame_draw_count(), 5u);
    EXPECT_EQ(r.frame_draw_count(Kind::opaque_colour), 2u);
    EXPECT_EQ(r.frame_draw_count(Kind::colour), 1u);
    EXPECT_EQ(r.frame_draw_count(Kind::textured), 2u);
    EXPECT_EQ(r.frame_pipeline_bind_count(), 4u);  // opaque, translucent, textured, opaque
  });
  const tarvoui::engine::Image img = read_target();
  auto expect_rgb = [&](int x, int y, int r, int g, int b) {
    const std::uint8_t* p = img.at(x, y);
    EXPECT_NEAR(p[0], r, 1) << "red at " << x << "," << y;
    EXPECT_NEAR(p[1], g, 1) << "green at " << x << "," << y;
    EXPECT_NEAR(p[2], b, 1) << "blue at " << x << "," << y;
  };
  // The colour is interpolated to the pixel's centre: red = 255 * (x + 0.5) / 64.
  for (const int x : {0, 10, 31, 50, 63}) {
    // The last 0.5 rounds to the nearest integer. At x = 0, 255 * 0.5 / 64 is 1.99, giving red 2
    // and blue 253; at x = 63 it is 253.0, giving red 253 and blue 2.
    const int red = static_cast<int>(255.0 * (x + 0.5) / 64.0 + 0.5);
    expect_rgb(x, 20, red, 0, 255 - red);
  }
  // Straight alpha over the black frame: colour times alpha.
  expect_rgb(100, 20, 0, 64, 0);
  // The texel (200, 100, 50) times the colour (1, 128/255, 1), and times alpha 128/255.
  expect_rgb(20, 70, 200, 50, 50);
  // Alpha 128 over black halves the texel (200, 100, 50) to (100, 50, 25).
  expect_rgb(70, 70, 100, 50, 25);
  expect_rgb(120, 70, 10, 20, 30);
  expect_rgb(150, 70, 0, 0, 0);
}

// One styled page with text, a rounded border, a clipped list and a rotated box.
constexpr const char* page_sheet = R"(
body { display: block; font-family: "DejaVu Sans"; font-size: 14px; line-height: 16px; color: #e0e0e0;
       background-color: #202028; }
b { font-weight: bold; color: #ffc850; }
#card { display: block; margin: 6px; padding: 4px 8px; border: 2px #8090ff; border-radius: 8px;
        background-color: #303a60; }
#list { display: block; height: 30px; margin: 0px 6px; overflow-y: hidden; background-color: #404040; }
.row { display: block; height: 12px; margin-bottom: 2px; }
#turned { display: block; width: 30px; height: 14px; margin: 4px 60px; background-color: #c04080;
          transform: rotate(15deg); }
)";
// A row takes 12px and a 2px margin, so the third one starts at 28 in a list 30px high and just
// its top 2px may show. This puts clipping into the page comparison.
constexpr const char* page_markup =
    R"(<div id="card">Plain <b>Bold</b></div>)"
    R"(<div id="list"><div class="row" style="background-color: #c03030;"></div>)"
    R"(<div class="row" style="background-color: #30c030;"></div><div class="row" style="background-color: #3030c0;"></div></div>)"
    R"(<div id="turned"></div>)";

// Draws the page through one render interface, the engine started on it for the drawing.
template <typename Render>
void draw_page(tarvoui::engine::RenderInterface& render, Render&& around) {
  using namespace tarvoui::engine;
  // The interface is set before the engine starts on it. The inner block makes the context and the
  // fonts end before shutdown().
  set_render_interface(&render);
  initialise();
  {
    FontEngine fonts;
    const std::string dir = TARVO_TEST_FONT_DIR;
    ASSERT_TRUE(fonts.load_face(dir + "/DejaVuSans.ttf"));
    ASSERT_TRUE(fonts.load_face(dir + "/DejaVuSans-Bold.ttf"));
    Context ctx("page", {float(page_w), float(page_h)});
    ctx.set_font_metrics(&fonts);
    Document* d = ctx.create_document();
    d->set_style_sheet(StyleSheet::parse(page_sheet));
    d->set_inner_markup(page_markup);
    d->show();
    ctx.update();
    // The caller decides where the drawing happens: around is handed a function that renders the
    // page and has to call it. The GPU tests call it inside frame(), because the back-end draws
    // between start() and end(); the CPU renderer needs no such wrapping.
    around([&] { render_context(ctx, render); });
    // The GPU callers wait inside frame(), so the textures are no longer in use when they are
    // released here, with the render interface still set.
    release_all_textures();
    ctx.set_font_metrics(nullptr);
  }
  shutdown();
}

// The CPU picture starts from opaque black, the same colour that frame() clears to by default, so
// uncovered pixels agree.
TEST_F(UiBackendTest, PageReadBackMatchesTheCpuRasteriser) {
  tarvoui::engine::CpuRenderer cpu(W, H);
  cpu.clear({0, 0, 0, 255});
  draw_page(cpu, [](auto&& render) { render(); });

  make_backend();
  draw_page(*backend, [&](auto&& render) { frame([&](RmlRenderInterface_QX64_impl&) { render(); }); });
  const tarvoui::engine::Image gpu = read_target();

  // Edges and glyphs are sampled differently by the two rasterisers; the bulk must agree.
  int bad = 0, worst = 0;
  for (std::size_t i = 0; i < gpu.pixels.size(); i += 4) {
    int d = 0;
    // A pixel counts by its worst colour channel; alpha is left out. More than 24 levels off makes
    // it bad.
    for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(gpu.pixels[i + k]) - int(cpu.target().pixels[i + k])));
    worst = std::max(worst, d);
    if (d > 24) ++bad;
  }
  // The limit is 160 * 100 / 50 = 320 pixels, or 2 percent. Both pictures are written before the
  // expectation below, so a mismatch can be looked at.
  if (bad > int(W * H / 50) || std::getenv("TARVO_UI_SAVE_PAGES") != nullptr) {
    const std::filesystem::path out = TARVO_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(out);
    tarvoui::engine::write_png(gpu, (out / "ui_page_gpu.png").string());
    cpu.save_png((out / "ui_page_cpu.png").string());
  }
  EXPECT_LE(bad, int(W * H / 50)) << "worst difference " << worst;
  // The page is really there: the card's background and the rotated box are drawn.
  const std::uint8_t* card = gpu.at(W - 20, 12);
  // Two blank pictures would agree as well, so this point, inside the card and right of its text,
  // is checked against the background #303a60: red 0x30 and blue 0x60.
  EXPECT_NEAR(card[0], 0x30, 3);
  EXPECT_NEAR(card[2], 0x60, 3);
}

using tarvoui::testing::WhiteTexelForUntextured;

// The page and overlays are drawn twice on one back-end, directly and with a white texture put in
// for handle 0. White samples as 1, and 1 times the vertex colour is that colour, so the bytes
// must be equal, with no tolerance. One and four samples are both tried because they reach the
// frame by different routes.
TEST_F(UiBackendTest, UntexturedGeometryDrawsTheSamePixelsAsOverAWhiteTexel) {
  // Over the page: a translucent gradient, half-transparent white and an opaque gradient, each
  // partly over text.
  const std::vector<Vertex> translucent = {{4, 30, {255, 40, 0, 30}, 0, 0},
                                           {150, 30, {0, 200, 255, 220}, 0, 0},
                                           {150, 60, {90, 0, 255, 160}, 0, 0},
                                           {4, 60, {255, 255, 0, 90}, 0, 0}};
  const std::vector<Vertex> opaque = {{100, 70, {250, 10, 90, 255}, 0, 0},
                                      {150, 70, {20, 240, 60, 255}, 0, 0},
                                      {150, 96, {0, 0, 200, 255}, 0, 0},
                                      {100, 96, {128, 128, 128, 255}, 0, 0}};
  // Takes the general interface, so that in the second pass the overlays go through the wrapper
  // just as the page does.
  auto overlay = [&](tarvoui::engine::RenderInterface& r) {
    r.render_geometry(translucent, quad_indices, 0, 0, 0);
    r.render_geometry(quad(0, 0, 60, 24, {255, 255, 255, 128}), quad_indices, 0, 0, 0);
    r.render_geometry(opaque, quad_indices, 0, 0, 0);
  };
  for (const std::uint32_t samples : {1u, 4u}) {
    SCOPED_TRACE(samples);
    make_backend(samples);
    ASSERT_EQ(backend->sample_count(), samples);
    std::uint32_t kinds[3] = {};
    auto draw_and_count = [&](tarvoui::engine::RenderInterface& through) {
      draw_page(through, [&](auto&& render) {
        frame([&](RmlRenderInterface_QX64_impl& r) {
          render();
          overlay(through);
          kinds[0] = r.frame_draw_count(Kind::colour);
          kinds[1] = r.frame_draw_count(Kind::opaque_colour);
          kinds[2] = r.frame_draw_count(Kind::textured);
        });
      });
    };
    draw_and_count(*backend);
    const tarvoui::engine::Image direct = read_target();
    EXPECT_GE(kinds[0], 2u);  // the two translucent overlays
    EXPECT_GT(kinds[1], 3u);  // the page's background and boxes, the opaque overlay
    EXPECT_GT(kinds[2], 0u);  // its text

    WhiteTexelForUntextured through_texture(*backend);
    draw_and_count(through_texture);
    const tarvoui::engine::Image textured = read_target();
    // Shows that the second pass had no colour-only draws left; otherwise the comparison would
    // partly set that path against itself.
    EXPECT_EQ(kinds[0] + kinds[1], 0u);

    int differing = 0;
    for (std::size_t i = 0; i < direct.pixels.size(); ++i) differing += direct.pixels[i] != textured.pixels[i];
    EXPECT_EQ(differing, 0);
    backend.reset();
  }
}

// The UI is drawn into a target of its own, resolved and then blended over the frame, which is
// cleared to blue to tell the two apart. Alpha must count once: white at 128 over blue gives red
// 128, whereas a second multiplication on the way to the frame would leave about 64.
TEST_F(UiBackendTest, FourSampleTargetIsResolvedAndLaidOverTheFrame) {
  ASSERT_NE(device->getSampleCountsSupported(format) & 4u, 0u);
  make_backend(4);
  ASSERT_EQ(backend->sample_count(), 4u);
  frame([&](RmlRenderInterface_QX64_impl& r) {
    r.render_geometry(quad(0, 0, 80, 100, {255, 0, 0, 255}), quad_indices, 0, 0, 0);
    r.render_geometry(quad(0, 0, 40, 50, {255, 255, 255, 128}), quad_indices, 0, 0, 0);
    r.render_geometry(quad(100, 0, 160, 40, {255, 255, 255, 128}), quad_indices, 0, 0, 0);
  }, RenderColor{0, 0, 1, 1});
  const RenderTexture* first = backend->msaa_target();
  ASSERT_NE(first, nullptr);
  const tarvoui::engine::Image img = read_target();
  EXPECT_EQ(img.at(60, 80)[0], 255);
  EXPECT_EQ(img.at(60, 80)[2], 0);
  EXPECT_EQ(img.at(120, 50)[2], 255);  // the frame's own blue shows where the UI drew nothing
  EXPECT_NEAR(img.at(20, 20)[1], 128, 3);
  // Translucent white over the frame's blue: the same mix as without multisampling.
  EXPECT_NEAR(img.at(130, 20)[0], 128, 3);
  EXPECT_NEAR(img.at(130, 20)[2], 255, 3);
  // Same size: the targets stay.
  frame([](RmlRenderInterface_QX64_impl&) {});
  // The pointer is compared, not just the size: a second frame of the same size must reuse the
  // target, not make another.
  EXPECT_EQ(backend->msaa_target(), first);
}

}  // namespace
