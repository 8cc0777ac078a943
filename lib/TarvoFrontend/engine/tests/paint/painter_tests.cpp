// Painting laid-out boxes: backgrounds, rounded borders, text, icons, opacity and clipping.
// Boxes and computed values are set by hand here, so these tests do not depend on layout.
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/engine/paint.hpp"
#include "tarvoui/engine/replaced.hpp"
#include "paint_test_support.hpp"
#include "tarvo/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tarvoui::engine;

namespace {

using paint_test::Px;
using paint_test::px;

// The fixture gives each test a new 64x64 renderer, context and document whose root covers the
// target. A test hangs boxes under doc, sets their computed values, calls paint() and reads pixels
// back from render.
class PaintTest : public ::testing::Test {
protected:
    // A failed initialise is a fatal failure, so googletest skips the test body and doc is not
    // used while still null.
    void SetUp() override {
        set_render_interface(&render);
        ASSERT_TRUE(initialise());
        doc = ctx.create_document();
        doc->computed_mutable().display = kw::Block;
        place(*doc, 0, 0, 64, 64);
        // Over opaque black a blended channel is simply source times alpha, so 255 at half opacity
        // reads as 128.
        render.clear({0, 0, 0, 255});
    }
    // Runs before the fixture's members are destroyed, so the engine shuts down while render and
    // ctx still exist.
    void TearDown() override { shutdown(); }

    // The offset counts from the parent's border box and the size includes the borders. Display is
    // reset to Block, so a test that wants another value must set it after this call.
    static void place(Element& e, float x, float y, float w, float h) {
        e.computed_mutable().display = kw::Block;
        e.box_mutable().offset = {x, y};
        e.box_mutable().size = {w, h};
    }
    // The parent takes ownership of the new element; the returned pointer only borrows it. The tag
    // picks the element class, as "svg" does for the icon test.
    Element* add(Element& parent, float x, float y, float w, float h, std::string tag = "div") {
        Element* e = parent.append_child(doc->create_element(tag));
        place(*e, x, y, w, h);
        return e;
    }
    void paint(FontEngine* fonts = nullptr) { render_document(*doc, render, fonts); }

    CpuRenderer render{64, 64};
    Context ctx{"test", {64, 64}};
    Document* doc = nullptr;
};

// Gives all four sides and corners the same values. The width goes into both the computed values
// and the box, since no layout runs to carry it across; the two must agree.
void set_border(Element& e, float width, Colourb colour, float radius) {
    auto& cv = e.computed_mutable();
    for (int i = 0; i < 4; ++i) {
        cv.border_width[i] = width;
        cv.border_color[i] = colour;
        cv.border_radius[i] = Length::px(radius);
    }
    e.box_mutable().border = {width, width, width, width};
}

} // namespace

TEST(BoxGeometry, SquareBoxIsBackgroundPlusFourSides) {
    std::vector<Vertex> v;
    std::vector<int> i;
    const float radii[4] = {0, 0, 0, 0};
    // Sides run top, right, bottom, left. Each has its own colour, so a swapped side shows up in
    // the pixel checks.
    const Colourb sides[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    build_box_geometry({0, 0, 10, 10}, {1, 1, 1, 1}, radii, {9, 9, 9, 255}, sides, v, i);
    // Fan of 4 triangles, four side quads.
    EXPECT_EQ(i.size(), 4u * 3 + 4u * 6);

    // The target is exactly as large as the box, so its outermost rows and columns are the 1px
    // borders.
    CpuRenderer r(10, 10);
    r.render_geometry(v, i, 0, 0, 0);
    EXPECT_EQ(px(r, 5, 0).r, 255);  // top
    EXPECT_EQ(px(r, 9, 5).g, 255);  // right
    EXPECT_EQ(px(r, 5, 9).b, 255);  // bottom
    // A channel is at most 255, so the sum reaches 510 only when red and green are both full.
    EXPECT_EQ(px(r, 0, 5).r + px(r, 0, 5).g, 510); // left (yellow)
    EXPECT_EQ(px(r, 5, 5).r, 9);    // background
}

TEST(BoxGeometry, RadiiAreShrunkToFitAndCornersAreCut) {
    std::vector<Vertex> v;
    std::vector<int> i;
    // Two radii of 100 need 200 along a 20px side, so they are scaled by 20 / 200 to 10.
    const float radii[4] = {100, 100, 100, 100}; // far too big: becomes a circle of radius 10
    const Colourb none[4] = {};
    build_box_geometry({0, 0, 20, 20}, {}, radii, {255, 255, 255, 255}, none, v, i);
    CpuRenderer r(20, 20);
    r.render_geometry(v, i, 0, 0, 0);
    // The centre of this pixel is 9.5 away from the box's centre on both axes, about 13.4 in all,
    // which is outside the radius of 10.
    EXPECT_EQ(px(r, 0, 0).a, 0);
    EXPECT_EQ(px(r, 19, 19).a, 0);
    EXPECT_EQ(px(r, 10, 10).a, 255);
    EXPECT_EQ(px(r, 10, 0).a, 255);
    EXPECT_EQ(px(r, 0, 10).a, 255);
}

TEST_F(PaintTest, BackgroundOpacityAndVisibility) {
    Element* a = add(*doc, 0, 0, 32, 32);
    a->computed_mutable().background_color = {255, 0, 0, 255};
    a->computed_mutable().opacity = 0.5f;
    Element* child = add(*a, 8, 8, 8, 8);
    child->computed_mutable().background_color = {0, 255, 0, 255};
    Element* hidden = add(*doc, 40, 0, 8, 8);
    hidden->computed_mutable().background_color = {0, 0, 255, 255};
    // A hidden box and a removed one must both leave the backdrop alone. Both are blue, which
    // nothing else in this scene uses, so any blue betrays them.
    hidden->computed_mutable().visibility = kw::Hidden;
    Element* gone = add(*doc, 40, 20, 8, 8);
    gone->computed_mutable().background_color = {0, 0, 255, 255};
    gone->computed_mutable().display = kw::DisplayNone;
    paint();
    EXPECT_NEAR(px(render, 2, 2).r, 128, 1);   // half-opaque red over black
    EXPECT_NEAR(px(render, 10, 10).g, 128, 1); // the child inherits the fade
    // The child is blended at half strength over its parent's already faded red: 128 * 0.5 = 64.
    // Fading the subtree as one group would leave no red here.
    EXPECT_NEAR(px(render, 10, 10).r, 64, 1);
    EXPECT_EQ(px(render, 42, 2).b, 0);
    EXPECT_EQ(px(render, 42, 22).b, 0);
}

TEST_F(PaintTest, GoldenRoundedBorderedBox) {
    // Replaces the black of SetUp, so that a cut corner can be told from a pixel painted black.
    render.clear({24, 24, 32, 255});
    Element* box = add(*doc, 6, 6, 52, 40);
    box->computed_mutable().background_color = {60, 90, 200, 255};
    set_border(*box, 3, {240, 240, 240, 255}, 12);
    // Must follow set_border, which writes all four colours.
    box->computed_mutable().border_color[2] = {250, 120, 40, 255}; // bottom in another colour
    paint();
    EXPECT_EQ(px(render, 6, 6).r, 24);      // corner cut away
    EXPECT_EQ(px(render, 32, 7).r, 240);    // top border
    // The box spans y 6..46, so its 3px bottom border fills rows 43 to 45.
    EXPECT_EQ(px(render, 32, 44).r, 250);   // bottom border
    EXPECT_EQ(px(render, 32, 26).b, 200);   // background
    // The golden comparison forgives small channel differences and a few bad pixels, so the exact
    // colours are checked separately above.
    EXPECT_TRUE(paint_test::matches_golden(render.target(), "rounded_bordered_box"));
}

TEST_F(PaintTest, OverflowClipsChildrenToThePaddingBoxAfterScrolling) {
    render.clear({0, 0, 0, 255});
    Element* scroller = add(*doc, 8, 8, 40, 30);
    scroller->computed_mutable().overflow_x = kw::OHidden;
    scroller->computed_mutable().overflow_y = kw::OAuto;
    scroller->computed_mutable().background_color = {40, 40, 40, 255};
    set_border(*scroller, 2, {200, 200, 200, 255}, 0);
    // Layout would normally supply this extent. Content 100 high in a 26px padding box leaves 74px
    // of scrolling, enough for the 15 set below.
    scroller->scroll_mutable().content_extent = {36, 100};
    // Three 20px stripes stacked in the scrolled content.
    const Colourb stripes[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (int k = 0; k < 3; ++k) {
        // Offsets start at 2 to step over the scroller's border. Before scrolling, stripe k begins
        // at y = 8 + 2 + 20k.
        Element* s = add(*scroller, 2, 2 + 20.0f * k, 36, 20);
        s->computed_mutable().background_color = stripes[k];
    }
    scroller->set_scroll_top(15);
    // Every pixel position below depends on this offset, so the test stops here if it was not
    // taken as given.
    ASSERT_FLOAT_EQ(scroller->scroll_top(), 15);
    paint();
    // Padding box: x 10..46, y 10..36. Scrolled by 15: red covers y 10..15, green 15..35, blue from 35.
    EXPECT_EQ(px(render, 20, 12).r, 255);
    EXPECT_EQ(px(render, 20, 20).g, 255);
    // Row 35 is the one row of blue left visible, between the end of green and the padding edge at
    // 36.
    EXPECT_EQ(px(render, 20, 35).b, 255);
    EXPECT_EQ(px(render, 20, 37).r, 200);  // the bottom border is not covered
    EXPECT_EQ(px(render, 20, 9).r, 200);   // top border: the red stripe scrolled above is clipped
    // Unclipped, the blue stripe would reach down to y 55 and cover this pixel.
    EXPECT_EQ(px(render, 20, 50).b, 0);    // nothing spills below
    EXPECT_TRUE(paint_test::matches_golden(render.target(), "clip_scrolled_box"));
}

TEST_F(PaintTest, TransformsMoveBoxesAndTheirClip) {
    Element* box = add(*doc, 0, 0, 10, 10);
    box->computed_mutable().background_color = {255, 255, 255, 255};
    Transform t;
    TransformPrimitive p;
    p.kind = TransformPrimitive::Kind::Translate2D;
    // The first value moves along x and the second along y, taking the box from 0..10 to x 20..30,
    // y 30..40.
    p.values[0] = 20;
    p.values[1] = 30;
    t.primitives.push_back(p);
    box->computed_mutable().transform = t;
    paint();
    // Lies inside the untransformed box, so it shows that nothing is painted at the old place.
    EXPECT_EQ(px(render, 2, 2).r, 0);
    EXPECT_EQ(px(render, 22, 32).r, 255);
}

TEST_F(PaintTest, GoldenTintedSvgIcon) {
    const tarvo::testing::TempFolder folder{"tarvoui-icon"};
    const std::string path = (folder / "paint_test_icon.svg").string();
    {
        // The inner scope closes the stream, so the whole file is on disk before the icon reads
        // it.
        std::ofstream f(path);
        f << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
  <path d="M4 4 L20 12 L4 20 Z" fill="#ffffff"/>
  <circle cx="18" cy="6" r="3" fill="currentColor"/></svg>)";
    }
    auto* icon = static_cast<ElementSvg*>(add(*doc, 8, 8, 48, 48, "svg"));
    // The static_cast above checks nothing; this stops the test before the pointer is used if the
    // tag made another class.
    ASSERT_NE(dynamic_cast<ElementSvg*>(icon), nullptr);
    icon->set_attribute("src", path);
    Vector2f intrinsic;
    ASSERT_TRUE(icon->intrinsic_size(intrinsic));
    EXPECT_FLOAT_EQ(intrinsic.x, 24);
    icon->computed_mutable().image_color = {255, 160, 0, 255}; // tint
    icon->computed_mutable().color = {0, 200, 255, 255};       // currentColor
    render.clear({16, 16, 16, 255});
    paint();
    // The icon is rasterised at its box width of 48, not at its intrinsic 24, so one viewBox unit
    // covers two pixels.
    EXPECT_EQ(icon->raster_width(), 48);
    // The white triangle takes the tint; the currentColor dot is cyan times the tint.
    const Px tri = px(render, 18, 32);
    EXPECT_EQ(tri.r, 255);
    EXPECT_NEAR(tri.g, 160, 1);
    EXPECT_EQ(tri.b, 0);
    // The circle's centre (18, 6) doubles to (36, 12), then moves by the box's offset of 8.
    const Px dot = px(render, 8 + 36, 8 + 12);
    EXPECT_EQ(dot.r, 0);
    // Green is 200 * 160 / 255, about 125; red stays 0 because currentColor has none.
    EXPECT_NEAR(dot.g, 125, 2);
    EXPECT_TRUE(paint_test::matches_golden(render.target(), "tinted_svg_icon"));
}

TEST_F(PaintTest, ImagesFromFilesAndNamedSources) {
    const tarvo::testing::TempFolder folder{"tarvoui-image"};
    const std::string path = (folder / "paint_test_image.png").string();
    Image img(2, 2);
    for (int k = 0; k < 4; ++k) {
        img.pixels[static_cast<std::size_t>(k) * 4 + 1] = 255;
        img.pixels[static_cast<std::size_t>(k) * 4 + 3] = 255;
    }
    write_png(img, path);
    Element* file_img = add(*doc, 0, 0, 16, 16, "img");
    file_img->set_attribute("src", path);
    Vector2f size;
    ASSERT_TRUE(file_img->intrinsic_size(size));
    EXPECT_FLOAT_EQ(size.x, 2);

    const std::uint8_t red[4] = {255, 0, 0, 255};
    render.queue_image_from_rgba32("?/game/x/thumb", red, 1, 1);
    Element* named = add(*doc, 20, 0, 16, 16, "img");
    named->set_attribute("src", "?/game/x/thumb");
    named->computed_mutable().image_color = {255, 255, 255, 128};
    Element* missing = add(*doc, 40, 0, 16, 16, "img");
    missing->set_attribute("src", "no/such/file.png");
    // A source that cannot be loaded has no intrinsic size, and painting it must leave its box
    // black.
    EXPECT_FALSE(missing->intrinsic_size(size));
    paint();
    EXPECT_EQ(px(render, 8, 8).g, 255);
    EXPECT_NEAR(px(render, 28, 8).r, 128, 1); // image-color alpha fades it
    EXPECT_EQ(px(render, 48, 8).r, 0);

    // Releasing a source frees its texture; it is loaded again on the next paint.
    const std::size_t before = render.texture_count();
    release_source_texture(path);
    EXPECT_EQ(render.texture_count(), before - 1);
    // Reads the file a second time, so the temporary folder has to outlive this call.
    paint();
    EXPECT_EQ(render.texture_count(), before);
    release_all_textures();
    EXPECT_EQ(render.texture_count(), 0u);
}

TEST_F(PaintTest, TextRunsUseTheTextColourAtTheirBaseline) {
    FontEngine fonts;
    // The face must be loaded before resolve can find it by family and weight.
    ASSERT_TRUE(fonts.load_face(paint_test::font_path("DejaVuSans-Bold.ttf")));
    Element* p = add(*doc, 0, 0, 64, 32);
    auto text = doc->create_text_node("II");
    TextElement* t = static_cast<TextElement*>(p->append_child(std::move(text)));
    place(*t, 4, 4, 40, 20);
    // Comes after place, which would set the display back to Block.
    t->computed_mutable().display = kw::Inline;
    t->computed_mutable().color = {255, 0, 255, 255};
    const FontFaceHandle face = fonts.resolve({"DejaVu Sans", 20, 700, FontStyle::Normal});
    t->set_font_face(face);
    // The line is filled in by hand in place of layout. Its baseline counts from the text
    // element's top.
    TextLine line;
    line.text = "II";
    line.position = {0, 0};
    line.baseline = 16;
    t->lines_mutable().push_back(line);
    paint(&fonts);
    // A capital I is a solid bar from about the cap height down to the baseline (y = 4 + 16).
    int magenta = 0;
    // Each comparison adds 1 for a strongly magenta pixel; the threshold of 200 leaves out faint
    // edge pixels.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) magenta += px(render, x, y).r > 200 && px(render, x, y).b > 200;
    EXPECT_GT(magenta, 40);
    EXPECT_EQ(px(render, 10, 22).r, 0); // nothing below the baseline
}
