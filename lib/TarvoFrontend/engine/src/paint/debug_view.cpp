/*
 * Draws a diagnostic overlay: outlines around the hovered element, and a panel on the right that
 * lists the boxes of the frontmost shown document. The on/off flag is stored per context, and the
 * drawing function does not consult it, so the caller has to.
 */
#include <algorithm>
#include <sstream>

#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/dump.hpp"
#include "tarvoui/engine/paint.hpp"

namespace tarvoui::engine {

namespace {

struct DebugState final : ElementExtension {
    bool visible = false;
};

DebugState& state_of(Context& ctx) { return extension_of<DebugState>(ctx, ExtensionSlot::Paint); }

void outline(PaintContext& pc, const Rect& r, Colourb c) {
    pc.fill_rect({r.x, r.y, r.width, 1}, c);
    pc.fill_rect({r.x, r.bottom() - 1, r.width, 1}, c);
    pc.fill_rect({r.x, r.y, 1, r.height}, c);
    pc.fill_rect({r.right() - 1, r.y, 1, r.height}, c);
}

} // namespace

void set_debug_view(Context& context, bool visible) { state_of(context).visible = visible; }
bool is_debug_view_visible(Context& context) { return state_of(context).visible; }

void render_debug_view(Context& context, RenderInterface& render) {
    // Null when the metrics come from something other than a FontEngine. The outlines are still
    // drawn then, but the panel is left out.
    auto* fonts = dynamic_cast<FontEngine*>(&context.font_metrics());
    PaintContext pc(render, fonts);
    pc.set_transform({});
    render.enable_scissor_region(false);

    if (Element* h = context.hover_element(); h && !h->is_document()) {
        pc.set_transform(h->accumulated_transform());
        const Vector2f p = h->absolute_offset();
        outline(pc, {p.x, p.y, h->box().size.x, h->box().size.y}, {255, 60, 200, 255});
        const Vector2f c = h->absolute_offset(BoxArea::Content);
        const Vector2f cs = h->box().area_size(BoxArea::Content);
        outline(pc, {c.x, c.y, cs.x, cs.y}, {60, 200, 255, 200});
        pc.set_transform({});
    }

    Document* front = nullptr;
    // Documents are painted in index order, so the last shown one is on top.
    for (std::size_t i = context.document_count(); i-- > 0;) {
        if (context.document(i)->is_shown()) {
            front = context.document(i);
            break;
        }
    }
    if (!front || !fonts) return;
    const Vector2f dims = context.dimensions();
    // Two fifths of the width, at least 240 but no wider than the context: 1000 gives 400, 500
    // gives 240 and 200 gives 200.
    const float panel_w = std::min(dims.x, std::max(240.0f, dims.x * 0.4f));
    const Rect panel{dims.x - panel_w, 0, panel_w, dims.y};
    pc.fill_rect(panel, {0, 0, 0, 200});
    const float size = std::clamp(dims.y / 60.0f, 10.0f, 16.0f);
    const FontFaceHandle face = fonts->resolve({"", size, 400, FontStyle::Normal});
    if (face == 0) return;
    const FontFaceMetrics m = fonts->metrics(face);
    DumpOptions options;
    options.computed = true;
    std::istringstream lines(dump_boxes(*front, options));
    pc.push_clip(panel);
    // Text is placed by its baseline, so the first line moves down by the ascent as well as the
    // margin.
    float y = panel.y + 4 + m.ascent;
    // Stops at the first baseline below the panel; the clip cuts off lines that are too wide.
    for (std::string line; std::getline(lines, line) && y < panel.bottom();) {
        pc.draw_text(face, line, {panel.x + 4, y}, {230, 230, 230, 255}, 0);
        y += m.line_height;
    }
    pc.pop_clip();
}

} // namespace tarvoui::engine
