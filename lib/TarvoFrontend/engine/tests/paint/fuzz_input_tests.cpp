// Random documents with fields, selects, icons and scrolling boxes, driven by random input
// from a fixed seed while listeners remove and add elements: painting and input must never
// crash or touch a destroyed element (run under valgrind or a sanitizer to see the latter).
#include "tarvoui/engine/controls.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/engine/events.hpp"
#include "tarvoui/engine/paint.hpp"
#include "paint_test_support.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace tarvoui::engine;

namespace {

// Declarations are drawn independently, so one style can hold contradictory or repeated entries.
// The target of nav-right, #x1, is an id that random_markup may or may not have handed out in the
// current document.
const char* kDeclarations[] = {
    "display:flex", "display:block", "display:none", "flex-direction:column", "width:50%", "width:60px",
    "height:20px", "height:50%", "padding:3px", "border:2px #88f", "border-radius:6px", "position:absolute",
    "position:relative", "left:10px", "top:5px", "overflow:auto", "overflow:hidden", "overflow:scroll",
    "transform:rotate(20deg)", "transform:translate(10px, 5px) scale(1.5)", "opacity:0.5", "visibility:hidden",
    "pointer-events:none", "tab-index:auto", "focus:none", "drag:drag", "nav-down:auto", "nav-right:#x1",
    "background-color:#345", "color:#fe8", "z-index:3", "font-size:10px",
};
// div is listed twice, which gives it two chances in eight.
const char* kTags[] = {"div", "div", "span", "input", "select", "option", "svg", "img"};

// Builds the children of one element and calls itself for their contents. ids is shared by
// reference through the whole recursion, so each element gets a distinct id, numbered in the order
// of the opening tags.
std::string random_markup(std::mt19937& rng, int depth, int& ids) {
    std::string out;
    // Zero to three children. A zero at the top level gives an empty document, which is a valid
    // case too.
    const int n = static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) {
        if (rng() % 4 == 0) {
            out += "text ";
            continue;
        }
        const std::string tag = kTags[rng() % std::size(kTags)];
        std::string style;
        for (int j = static_cast<int>(rng() % 4); j > 0; --j) {
            style += kDeclarations[rng() % std::size(kDeclarations)];
            style += ';';
        }
        out += "<" + tag + " id='x" + std::to_string(ids++) + "' style='" + style + "'";
        if (tag == "input" && rng() % 2) out += " type='password' value='abc'";
        // ids has already moved on at this point, so the option with id x4 carries the value v5.
        if (tag == "option") out += " value='v" + std::to_string(ids) + "'";
        if (tag == "svg") out += " src='missing.svg'";
        if (tag == "img") out += " src='?/named'";
        out += ">";
        // Depths 0 to 4 can hold elements, and the check ends the recursion there. Tags such as
        // input and img get children as well, so the parser also meets unusual nesting.
        if (depth < 4) out += random_markup(rng, depth + 1, ids);
        out += "</" + tag + ">";
    }
    return out;
}

} // namespace

TEST(InputFuzz, RandomDocumentsAndInputNeverCrash) {
    CpuRenderer render(120, 90);
    set_render_interface(&render);
    initialise();
    FontEngine fonts;
    ASSERT_TRUE(fonts.load_face(paint_test::font_path("DejaVuSans.ttf")));
    const std::uint8_t px[4] = {255, 255, 255, 255};
    // The name matches the src that random_markup writes for img, so those elements have a
    // one-pixel image to draw, while the svg source stays missing.
    render.queue_image_from_rgba32("?/named", px, 1, 1);
    // One generator serves all rounds. An added or removed draw anywhere shifts every later
    // document and input, so a failure seen before may move to another round or vanish.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        Context ctx("fuzz", {120, 90});
        ctx.set_font_metrics(&fonts);
        int ids = 0;
        Document* d = ctx.create_document();
        d->set_style_sheet(StyleSheet::parse("body { display: block; height: 100%; } scrollbarvertical, scrollbarhorizontal { width: 6px; height: 6px; }"));
        d->set_inner_markup(random_markup(rng, 0, ids));
        show_document(*d);
        // Listeners that change the tree in the middle of dispatch.
        for (int k = 0; k < ids; ++k) {
            // The ids run from x0 to one below the final count. An element that cannot be found
            // gets no listener.
            Element* e = d->get_element_by_id("x" + std::to_string(k));
            if (!e) continue;
            const char* types[] = {"click", "mousedown", "mouseover", "keydown", "focus", "blur", "change", "drag"};
            const int action = static_cast<int>(rng() % 3);
            // The callback holds plain pointers to the element and the document. Action 0 detaches
            // the element while its own callback is running, and the parent check covers a later
            // event that reaches it when it is already detached.
            add_event_callback(*e, types[rng() % std::size(types)], [e, action, d](Event& ev) {
                if (action == 0 && e->parent()) (void)e->parent()->remove_child(e);
                else if (action == 1) ev.stop_propagation();
                else if (action == 2) d->append_child(d->create_element("div"));
            }, rng() % 4 == 0);
        }
        for (int step = 0; step < 100; ++step) {
            // x runs from -5 to 124 and y from -5 to 94, so some points lie outside the 120 x 90
            // context on each side.
            const float x = static_cast<float>(rng() % 130) - 5, y = static_cast<float>(rng() % 100) - 5;
            switch (rng() % 9) {
            case 0: process_mouse_move(ctx, x, y, 0); break;
            // Presses and releases are drawn independently, so a release without a press and two
            // presses in a row both occur.
            case 1: process_mouse_button_down(ctx, static_cast<int>(rng() % 3), 0); break;
            case 2: process_mouse_button_up(ctx, static_cast<int>(rng() % 3), 0); break;
            case 3: process_mouse_wheel(ctx, (rng() % 2) ? 1.0f : -1.0f, 0); break;
            // The cast takes any code from 0 to 127, whether or not the enum names it, together
            // with every combination of the three lowest modifier bits.
            case 4: process_key_down(ctx, static_cast<input::KeyIdentifier>(rng() % 128), static_cast<int>(rng() % 8)); break;
            case 5: process_text_input(ctx, "zé"); break;
            // Tab has a case of its own because the random key above would hit it only once in 128
            // tries, too rarely to move the focus much.
            case 6: process_key_down(ctx, input::KI_TAB, (rng() % 2) ? input::KM_SHIFT : 0); break;
            case 7: ctx.update(); break;
            default:
                render.clear({0, 0, 0, 255});
                // The update comes before painting so that tree changes made by listeners since
                // the last update are taken in first.
                ctx.update();
                render_context(ctx, render);
                break;
            }
        }
        ctx.set_font_metrics(nullptr);
    }
    // Runs after the last context is gone, while the renderer and the fonts still exist.
    shutdown();
}
