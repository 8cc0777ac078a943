// Whole documents: markup and style sheets through cascade and layout, then painted by the CPU
// rasteriser and driven by input, with real FreeType fonts.
#include "tarvoui/engine/controls.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/engine/events.hpp"
#include "tarvoui/engine/paint.hpp"
#include "tarvoui/engine/replaced.hpp"
#include "paint_test_support.hpp"
#include "tarvo/testing/temp_folder.hpp"

#include <fstream>

#include <gtest/gtest.h>

using namespace tarvoui::engine;

namespace {

// Runs the full path for each test: parse, cascade, layout, then paint or input. The renderer and
// the context are both 160 by 100, so a layout coordinate is also the pixel to look at.
class DocumentRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_render_interface(&render);
        initialise();
        // If a font is missing, this stops the test before its body runs, so layout never measures
        // text without the faces it expects.
        ASSERT_TRUE(fonts.load_face(paint_test::font_path("DejaVuSans.ttf")));
        ASSERT_TRUE(fonts.load_face(paint_test::font_path("DejaVuSans-Bold.ttf")));
        ctx.set_font_metrics(&fonts);
    }
    void TearDown() override {
        // Detached while the font engine is still alive, ahead of shutdown() and the destructors.
        ctx.set_font_metrics(nullptr);
        shutdown();
    }
    // The sheet is set before the markup is read, and the closing update() means boxes and offsets
    // can be used as soon as this returns. The context made the document, so callers do not delete
    // it.
    Document* load(std::string_view sheet, std::string_view markup) {
        Document* d = ctx.create_document();
        d->set_style_sheet(StyleSheet::parse(sheet));
        d->set_inner_markup(markup);
        d->show();
        ctx.update();
        return d;
    }
    // Updates before painting, so changes a test made since load() are laid out first. The clear
    // to opaque black stops an earlier frame from showing through.
    void draw() {
        render.clear({0, 0, 0, 255});
        ctx.update();
        render_context(ctx, render);
    }

    // Members are destroyed in reverse order, so the context goes before the fonts and the
    // renderer it was given.
    CpuRenderer render{160, 100};
    FontEngine fonts;
    Context ctx{"render", {160, 100}};
};

// The list is 30px high while its rows are 12px plus a 2px margin, so four rows do not fit and the
// list has something to scroll.
constexpr const char* kSheet = R"(
body { display: block; font-family: "DejaVu Sans"; font-size: 14px; line-height: 16px; color: #e0e0e0;
       background-color: #202028; }
b { font-weight: bold; color: #ffc850; }
#card { display: block; margin: 6px; padding: 4px 8px; border: 2px #8090ff; border-radius: 8px;
        background-color: #303a60; }
#list { display: block; height: 30px; margin: 0px 6px; overflow-y: hidden; background-color: #404040; }
.row { display: block; height: 12px; margin-bottom: 2px; }
)";

} // namespace

TEST_F(DocumentRenderTest, GoldenStyledPageWithTextAndScrolledList) {
    Document* d = load(kSheet, R"(<div id="card">Plain <b>Bold</b></div>
<div id="list"><div class="row" style="background-color: #c03030;"></div><div class="row" style="background-color: #30c030;"></div><div class="row" style="background-color: #3030c0;"></div><div class="row" style="background-color: #c0c030;"></div></div>)");
    Element* list = d->get_element_by_id("list");
    ASSERT_NE(list, nullptr);
    // Done after load() because the list has its content height by then. The 30px window now shows
    // content 10..40: the last 2px of the first row, then all of the second (14..26) and third
    // (28..40). The fourth starts at 42 and stays out of view.
    list->set_scroll_top(10);
    draw();
    EXPECT_TRUE(paint_test::matches_golden(render.target(), "document_page"));
}

TEST_F(DocumentRenderTest, ClickOnLaidOutChildBubblesAndFocusFollowsTabIndex) {
    Document* d = load(kSheet, R"(<div id="card"><div id="a" style="display: block; tab-index: auto; height: 10px;"></div><div id="b" style="display: block; tab-index: auto; height: 10px;"></div></div>)");
    Element* card = d->get_element_by_id("card");
    Element* b = d->get_element_by_id("b");
    ASSERT_NE(b, nullptr);
    int clicks = 0;
    // The listener sits on the card but counts only clicks whose target is b, so it proves both
    // that the event bubbles and that its target is kept on the way up.
    add_event_callback(*card, "click", [&](Event& e) {
        if (e.target() == b) ++clicks;
    });
    // Taken from layout instead of being written out, so changes to the sheet's margins or padding
    // do not move the click off b.
    const Vector2f p = b->absolute_offset();
    process_mouse_move(ctx, p.x + 2, p.y + 2, 0);
    process_mouse_button_down(ctx, 0, 0);
    process_mouse_button_up(ctx, 0, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(get_focus_element(ctx), b);
    // b is the last tab stop, so Tab wraps round to the first one.
    process_key_down(ctx, input::KI_TAB, 0);
    EXPECT_EQ(get_focus_element(ctx), d->get_element_by_id("a"));
}

TEST_F(DocumentRenderTest, SelectFromMarkupOpensBelowItselfAndCommitsAClickedOption) {
    Document* d = load(R"(
body { display: block; font-family: "DejaVu Sans"; font-size: 12px; line-height: 14px; }
select { display: block; width: 100px; height: 20px; margin: 4px; position: relative; tab-index: auto; }
selectvalue { display: block; }
option { display: block; height: 16px; }
)",
                       R"(<select id="s"><option value="one">One</option><option value="two" selected>Two</option><option value="three">Three</option></select>)");
    auto* select = dynamic_cast<ElementSelect*>(d->get_element_by_id("s"));
    ASSERT_NE(select, nullptr);
    ASSERT_EQ(select->option_count(), 3u);
    // The selected attribute in the markup decides the starting choice; otherwise nothing here
    // picks "two".
    EXPECT_EQ(select->selected_index(), 1);
    EXPECT_EQ(select->value(), "two");
    int changes = 0;
    add_event_callback(*select, "change", [&](Event&) { ++changes; });

    const Vector2f at = select->absolute_offset();
    // The update after each click lays out the list that the click opened or closed, so the next
    // click meets it in its new state.
    auto click = [&](float x, float y) {
        process_mouse_move(ctx, x, y, 0);
        process_mouse_button_down(ctx, 0, 0);
        process_mouse_button_up(ctx, 0, 0);
        ctx.update();
    };
    click(at.x + 10, at.y + 10);
    ASSERT_TRUE(select->is_open());
    // The box lies under the select; its third option is 2 rows down.
    Element* third = select->option(2);
    const Vector2f o = third->absolute_offset();
    // The select is 20px high; the half pixel allows for rounding in layout.
    EXPECT_GE(o.y, at.y + 20 - 0.5f);
    EXPECT_GT(third->box().size.y, 0);
    // Checks before clicking that the option is really on top at this point, so a failure further
    // down concerns the choice and not the hit.
    EXPECT_EQ(hit_test(ctx, {o.x + 5, o.y + 5}), third);
    click(o.x + 5, o.y + 5);
    EXPECT_FALSE(select->is_open());
    EXPECT_EQ(select->value(), "three");
    EXPECT_TRUE(third->is_pseudo_class_set("checked"));
    EXPECT_EQ(select->value_element()->text_content(), "Three");
    // Two clicks but one change, as opening the list changes no value.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(get_focus_element(ctx), select);
    draw(); // paints with the closed box without trouble
}

TEST_F(DocumentRenderTest, DebugViewDrawsThePanelOnlyWhileOn) {
    load(R"(body { display: block; height: 100px; background-color: #ffffff; })", R"(<div id="x">x</div>)");
    draw();
    // The page is white all over, which gives the starting value for this pixel; [0] is the red
    // channel.
    EXPECT_EQ(render.target().at(150, 90)[0], 255);
    set_debug_view(ctx, true);
    EXPECT_TRUE(is_debug_view_visible(ctx));
    draw();
    // A limit instead of an exact value, so the panel's shade may vary while the white page must
    // be well covered.
    EXPECT_LT(render.target().at(150, 90)[0], 100); // under the dark panel
    // Text of the dump ("body ...") is drawn in the panel.
    int bright = 0;
    // Adds one for each pixel whose red is above 150. Asking for more than 10 such pixels shows
    // that text was drawn without fixing the shape of its letters.
    for (int y = 0; y < 20; ++y)
        for (int x = 100; x < 160; ++x) bright += render.target().at(x, y)[0] > 150;
    EXPECT_GT(bright, 10);
    // Turning the view off has to bring back the plain page, so the panel leaves nothing behind.
    set_debug_view(ctx, false);
    draw();
    EXPECT_EQ(render.target().at(150, 90)[0], 255);
}

TEST_F(DocumentRenderTest, SelectShowsOptionTextThatArrivesLater) {
    Document* d = load("select { display: block; }", R"(<select id="s"><option value="a"></option></select>)");
    auto* select = dynamic_cast<ElementSelect*>(d->get_element_by_id("s"));
    ASSERT_NE(select, nullptr);
    // The option has no text yet, so choosing it shows nothing, though it is chosen.
    select->set_value("a");
    EXPECT_EQ(select->value_element()->text_content(), "");
    // Changes the option directly without telling the select; the shown text is expected to catch
    // up by the end of the next update().
    select->option(0)->append_child(d->create_text_node("Later"));
    ctx.update();
    EXPECT_EQ(select->value_element()->text_content(), "Later");
    // Removing the chosen option leaves nothing chosen and nothing shown.
    (void)select->box_element()->remove_child(select->option(0));
    ctx.update();
    EXPECT_EQ(select->selected_index(), -1);
    EXPECT_EQ(select->value_element()->text_content(), "");
}

TEST_F(DocumentRenderTest, ScrollBarSliderDragsAndTrackPages) {
    Document* d = load(R"(
body { display: block; }
div { display: block; }
scrollbarvertical { width: 10px; }
slidertrack { background-color: #333333; }
sliderbar { background-color: #cccccc; }
#s { width: 100px; height: 50px; overflow-y: scroll; }
#s div { height: 50px; }
)",
                       R"(<div id="s"><div></div><div></div><div></div><div></div></div>)");
    Element* box = d->get_element_by_id("s");
    ASSERT_TRUE(box->scroll().vertical_bar);
    ASSERT_FLOAT_EQ(box->scroll_height(), 200);
    // Track 50px, slider 50 * 50/200 = 12.5px; 37.5px of travel scroll 150px.
    process_mouse_move(ctx, 95, 5, 0);
    process_mouse_button_down(ctx, 0, 0);
    process_mouse_move(ctx, 95, 15, 0);
    // A drag of 10px out of 37.5 scrolls 10 / 37.5 * 150 = 40.
    EXPECT_NEAR(box->scroll_top(), 40, 0.5);
    // Far below the box. The drag goes on outside it, but scrolling stops at 200 - 50 = 150.
    process_mouse_move(ctx, 95, 200, 0);
    EXPECT_FLOAT_EQ(box->scroll_top(), 150);
    process_mouse_button_up(ctx, 0, 0);
    process_mouse_move(ctx, 95, 100, 0); // the drag is over
    EXPECT_FLOAT_EQ(box->scroll_top(), 150);
    // A press on the track above the slider pages up by the box's height.
    process_mouse_move(ctx, 95, 5, 0);
    process_mouse_button_down(ctx, 0, 0);
    process_mouse_button_up(ctx, 0, 0);
    EXPECT_FLOAT_EQ(box->scroll_top(), 100);
    // The slider is drawn where the scroll puts it.
    draw();
    // Comes to 25, so the pixel at y 28 lies on the slider (25..37.5) and the one at y 2 on the
    // track above it.
    const float slider_top = 37.5f * 100 / 150;
    EXPECT_EQ(render.target().at(95, static_cast<int>(slider_top) + 3)[0], 0xcc);
    EXPECT_EQ(render.target().at(95, 2)[0], 0x33);
}

TEST_F(DocumentRenderTest, IconsAndImagesTakeTheirSizeFromTheFileInLayout) {
    const tarvo::testing::TempFolder folder{"tarvoui-layout"};
    const std::string dir = folder.string();
    {
        // The inner block closes the stream, so the file is fully written before the document
        // loads it.
        std::ofstream f(dir + "/layout_icon.svg");
        f << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10"><rect width="20" height="10" fill="#fff"/></svg>)";
    }
    Image img(3, 5);
    // Pixels take four bytes with alpha last; starting at 3 and stepping by 4 makes each one
    // opaque.
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    write_png(img, dir + "/layout_image.png");
    Document* d = ctx.create_document();
    // Gives the document its location before the markup is parsed, so the bare file names in src
    // are found in this folder. The page itself is never written.
    d->process_header(dir + "/page.rml");
    d->set_style_sheet(StyleSheet::parse("body { display: block; } svg, img { display: block; } #icon { width: 40px; image-color: #ff0000; }"));
    d->set_inner_markup(R"(<svg id="icon" src="layout_icon.svg"/><img id="pic" src="layout_image.png"/>)");
    d->show();
    ctx.update();
    Element* icon = d->get_element_by_id("icon");
    Element* pic = d->get_element_by_id("pic");
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(pic, nullptr);
    // Only the icon's width is styled. Its height follows from the 20 by 10 view box: 40 * 10 / 20
    // = 20. The picture has no styled size and keeps its 3 by 5 pixels.
    EXPECT_FLOAT_EQ(icon->box().size.x, 40);
    EXPECT_FLOAT_EQ(icon->box().size.y, 20); // the icon's own 2:1 shape
    EXPECT_FLOAT_EQ(pic->box().size.x, 3);
    EXPECT_FLOAT_EQ(pic->box().size.y, 5);
    draw();
    // The icon is rasterised at its laid-out width, not at the 20 units of its view box.
    EXPECT_EQ(static_cast<ElementSvg*>(icon)->raster_width(), 40);
    EXPECT_EQ(render.target().at(20, 10)[0], 255); // white icon tinted red
    EXPECT_EQ(render.target().at(20, 10)[1], 0);
}

TEST_F(DocumentRenderTest, AnOpenSelectListLiesOverTheRowsAfterIt) {
    Document* d = load(R"(
body { display: block; }
div { display: block; }
select { display: block; width: 100px; height: 20px; position: relative; }
option { display: block; height: 20px; background-color: #00ff00; }
.row { height: 20px; background-color: #ff0000; position: relative; }
)",
                       R"(<select id="s"><option value="a">A</option><option value="b">B</option></select><div class="row"></div><div class="row" id="after"></div>)");
    auto* select = dynamic_cast<ElementSelect*>(d->get_element_by_id("s"));
    ASSERT_NE(select, nullptr);
    // Already raised while closed, so opening the list needs no change to its place in the
    // stacking.
    EXPECT_TRUE(is_raised(*select->box_element()));
    select->open();
    ctx.update();
    Element* second = select->option(1);
    const Vector2f at = second->absolute_offset();
    // The select takes y 0..20 and option A 20..40, so option B starts at 40, exactly where the
    // row "after" lies. Both are positioned and the row comes later in the markup, so only the
    // raised box puts the option on top.
    EXPECT_FLOAT_EQ(at.y, 40); // under the select and the first option, over the second row
    EXPECT_FLOAT_EQ(select->box_element()->box().size.x, 100); // at least as wide as the select
    EXPECT_EQ(hit_test(ctx, {at.x + 5, at.y + 5}), second);
    draw();
    EXPECT_EQ(render.target().at(10, 45)[1], 255); // green option, not the red row
    EXPECT_EQ(render.target().at(10, 45)[0], 0);
    select->close();
    ctx.update();
    // The same spot belongs to the row again: a closed list must not take hits.
    EXPECT_EQ(hit_test(ctx, {5, 45}), d->get_element_by_id("after"));
}
