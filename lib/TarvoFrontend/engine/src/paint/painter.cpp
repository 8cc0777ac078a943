/*
 * Walks the element tree of each shown document and issues draw calls to the renderer.
 * PaintContext carries the opacity, the transform and a stack of clips, and its rectangle, texture
 * and text calls apply the opacity themselves. Each document is painted in one recursive pass that
 * sets raised elements aside; these are then sorted and painted on top, with the clips of their
 * ancestors rebuilt. Vertex buffers are reused between draws, so their contents last only until
 * the next use.
 */
#include "tarvoui/engine/paint.hpp"

#include <algorithm>
#include <cmath>

#include "tarvoui/engine/document.hpp"

namespace tarvoui::engine {

// Scales alpha only: 200 at opacity 0.5 becomes 100. The clamp keeps the result within eight bits.
Colourb PaintContext::fade(Colourb c) const {
    if (opacity_ >= 1.0f) return c;
    c.a = static_cast<std::uint8_t>(std::lround(static_cast<float>(c.a) * std::clamp(opacity_, 0.0f, 1.0f)));
    return c;
}

void PaintContext::fill_rect(const Rect& r, Colourb colour) {
    draw_texture(r, 0, colour);
}

void PaintContext::draw_texture(const Rect& r, TextureHandle texture, Colourb colour, float u0, float v0, float u1,
                                float v1) {
    const Colourb c = fade(colour);
    if (c.a == 0 || !(r.width > 0) || !(r.height > 0)) return;
    const Vertex v[4] = {{r.x, r.y, c, u0, v0},
                         {r.right(), r.y, c, u1, v0},
                         {r.right(), r.bottom(), c, u1, v1},
                         {r.x, r.bottom(), c, u0, v1}};
    static constexpr int idx[6] = {0, 1, 2, 0, 2, 3};
    render_.render_geometry(v, idx, texture, 0, 0);
}

void PaintContext::draw_text(FontFaceHandle face, std::string_view utf8, Vector2f origin, Colourb colour,
                             float letter_spacing) {
    if (!fonts_ || face == 0 || utf8.empty()) return;
    const Colourb c = fade(colour);
    if (c.a == 0) return;
    // Batches are reused from call to call so that their storage stays allocated.
    for (auto& g : text_batches_) {
        g.vertices.clear();
        g.indices.clear();
    }
    // The colour passed on is already faded, because these batches go straight to the renderer and
    // not through draw_texture.
    fonts_->generate_text(render_, face, utf8, origin, c, letter_spacing, text_batches_);
    for (const auto& g : text_batches_) {
        if (!g.indices.empty()) render_.render_geometry(g.vertices, g.indices, g.texture, 0, 0);
    }
}

// Each entry is already cut down by those below it, so the top one alone is the clip in force and
// popping needs no recalculation. The current transform is not applied, so callers pass rectangles
// that are already transformed.
void PaintContext::push_clip(const Rect& r) {
    clips_.push_back(clips_.empty() ? r : clips_.back().intersection(r));
    apply_clip();
}

void PaintContext::pop_clip() {
    if (!clips_.empty()) clips_.pop_back();
    apply_clip();
}

void PaintContext::apply_clip() {
    if (clips_.empty()) {
        render_.enable_scissor_region(false);
        return;
    }
    const Rect& c = clips_.back();
    // Rounds outwards so that partly covered pixels stay visible: 10.4 to 20.2 becomes 10 to 21, a
    // width of 11.
    const int x0 = static_cast<int>(std::floor(c.x)), y0 = static_cast<int>(std::floor(c.y));
    const int x1 = static_cast<int>(std::ceil(c.right())), y1 = static_cast<int>(std::ceil(c.bottom()));
    render_.enable_scissor_region(true);
    render_.set_scissor_region(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

void PaintContext::set_transform(const Matrix2D& m) {
    // Saves a renderer call when nothing changed, and transform_set_ forces the first one through.
    // Changing the transform on the renderer directly would leave this memory out of step.
    if (transform_set_ && m == transform_) return;
    transform_ = m;
    transform_set_ = true;
    if (m.is_identity()) {
        render_.set_transform(nullptr);
    } else {
        const Matrix4 m4 = Matrix4::from_2d(m);
        render_.set_transform(&m4);
    }
}

namespace {

float resolve_radius(const Length& l, float base) { return l.is_definite() ? l.resolve(base) : 0.0f; }

void paint_text(TextElement& text, PaintContext& pc) {
    const ComputedValues& cv = text.computed();
    const Vector2f origin = text.absolute_offset();
    for (const TextLine& line : text.lines()) {
        pc.draw_text(text.font_face(), line.text,
                     {origin.x + line.position.x, origin.y + line.position.y + line.baseline}, cv.color,
                     cv.letter_spacing);
    }
}

// The element's own opacity must not be included, since paint_element multiplies it in later.
struct Raised {
    Element* element;
    float opacity; // of its ancestors
};

// Raised descendants met while painting are collected here when `raised` is not null.
void paint_element(Element& e, PaintContext& pc, float parent_opacity, std::vector<Raised>* raised) {
    const ComputedValues& cv = e.computed();
    // An element that is not displayed, or is fully transparent, takes its whole subtree with it.
    // Visibility differs: it suppresses only the element's own drawing, and the children are still
    // visited.
    if (!cv.is_displayed()) return;
    const float opacity = parent_opacity * std::clamp(cv.opacity, 0.0f, 1.0f);
    if (opacity <= 0.0f) return;
    // State is set on entry to each element and not restored after its children, so anything drawn
    // after the child loop would have to set it again.
    pc.set_opacity(opacity);

    const Matrix2D transform = e.accumulated_transform();
    pc.set_transform(transform);

    if (e.is_text()) {
        if (cv.visibility == kw::Visible) paint_text(static_cast<TextElement&>(e), pc);
        return;
    }

    const LayoutBox& box = e.box();
    const Vector2f pos = e.absolute_offset();
    if (cv.visibility == kw::Visible) {
        const Rect border_box{pos.x, pos.y, box.size.x, box.size.y};
        // Relative radii resolve against the shorter side, which gives one radius for both axes.
        const float base = std::min(box.size.x, box.size.y);
        const float radii[4] = {resolve_radius(cv.border_radius[0], base), resolve_radius(cv.border_radius[1], base),
                                resolve_radius(cv.border_radius[2], base), resolve_radius(cv.border_radius[3], base)};
        Colourb colours[4];
        // Faded here because the box geometry goes directly to the renderer.
        for (int i = 0; i < 4; ++i) colours[i] = pc.fade(cv.border_color[i]);
        const Edges border{cv.border_width[0], cv.border_width[1], cv.border_width[2], cv.border_width[3]};
        const Colourb background = pc.fade(cv.background_color);
        const bool any_border = (border.top > 0 && colours[0].a) || (border.right > 0 && colours[1].a) ||
                                (border.bottom > 0 && colours[2].a) || (border.left > 0 && colours[3].a);
        if (background.a > 0 || any_border) {
            auto& vertices = pc.scratch_vertices();
            auto& indices = pc.scratch_indices();
            vertices.clear();
            indices.clear();
            build_box_geometry(border_box, border, radii, background, colours, vertices, indices);
            if (!indices.empty()) pc.render().render_geometry(vertices, indices, 0, 0, 0);
        }
        // The hook draws between the box and its children. It may leave another opacity or
        // transform behind, so both are put back.
        if (auto* hook = dynamic_cast<PaintHook*>(&e)) {
            hook->paint_content(pc);
            pc.set_opacity(opacity);
            pc.set_transform(transform);
        }
    }

    if (e.all_children().empty()) return;
    const std::vector<Element*> order = paint_order(e);
    const bool clips = cv.clips_x() || cv.clips_y();
    // Pushed only now, so that the clip confines the children and not the element's own border.
    if (clips) pc.push_clip(clip_rect(e, transform));
    for (Element* child : order) {
        // Scroll bars are drawn only while the box shows them.
        if (child->is_internal() && child->tag() == "scrollbarvertical" && !e.scroll().vertical_bar) continue;
        if (child->is_internal() && child->tag() == "scrollbarhorizontal" && !e.scroll().horizontal_bar) continue;
        // Setting the child aside also takes it out of the clips pushed here, which is why
        // render_document works them out again. With a null list, raised children are painted in
        // place.
        if (raised && is_raised(*child)) {
            raised->push_back({child, opacity});
            continue;
        }
        paint_element(*child, pc, opacity, raised);
    }
    if (clips) pc.pop_clip();
}

} // namespace

// An axis that does not clip gets a very large finite extent, which keeps the arithmetic free of
// infinities. Under rotation the result is a bounding box and can be larger than the visible area.
Rect clip_rect(const Element& e, const Matrix2D& transform) {
    const ComputedValues& cv = e.computed();
    const Vector2f pad = e.absolute_offset(BoxArea::Padding);
    const Vector2f size = e.box().area_size(BoxArea::Padding);
    Rect r{pad.x, pad.y, size.x, size.y};
    if (!cv.clips_x()) {
        r.x = -1e6f;
        r.width = 2e6f;
    }
    if (!cv.clips_y()) {
        r.y = -1e6f;
        r.height = 2e6f;
    }
    return transform.bounds(r);
}

// Static children come first, then positioned ones by z-index, with auto counting as 0 and ties
// keeping document order. Static A, then B at 2, C at auto and D at -1 gives A, D, C, B.
std::vector<Element*> paint_order(const Element& e) {
    const auto& kids = e.all_children();
    std::vector<Element*> order;
    order.reserve(kids.size());
    std::vector<Element*> positioned;
    for (const auto& k : kids) (k->computed().position == kw::Static ? order : positioned).push_back(k.get());
    std::stable_sort(positioned.begin(), positioned.end(), [](Element* a, Element* b) {
        const int za = a->computed().z_index_auto ? 0 : a->computed().z_index;
        const int zb = b->computed().z_index_auto ? 0 : b->computed().z_index;
        return za < zb;
    });
    order.insert(order.end(), positioned.begin(), positioned.end());
    return order;
}

bool is_raised(const Element& e) {
    const ComputedValues& cv = e.computed();
    return !e.is_text() && cv.position != kw::Static && !cv.z_index_auto && cv.z_index > 0;
}

// Begins at the parent: the element's own clip applies only to its children, and paint_element
// adds it.
Rect ancestor_clip(const Element& element) {
    Rect clip{-1e9f, -1e9f, 2e9f, 2e9f};
    for (const Element* a = element.parent(); a; a = a->parent()) {
        if (!a->computed().clips_x() && !a->computed().clips_y()) continue;
        clip = clip.intersection(clip_rect(*a, a->accumulated_transform()));
    }
    return clip;
}

void render_document(Document& document, RenderInterface& render, FontEngine* fonts) {
    PaintContext pc(render, fonts);
    render.enable_scissor_region(false);
    pc.set_transform({});
    std::vector<Raised> raised;
    paint_element(document, pc, 1.0f, &raised);
    // Raised elements last, lowest z-index first; what they raise in turn is painted with them.
    std::stable_sort(raised.begin(), raised.end(),
                     [](const Raised& a, const Raised& b) { return a.element->computed().z_index < b.element->computed().z_index; });
    for (const Raised& r : raised) {
        const Rect clip = ancestor_clip(*r.element);
        // The starting rectangle is 2e9 across, while an axis left open by clip_rect is 2e6 before
        // its transform, so a size below 1e9 shows that some ancestor clips.
        const bool clipped = clip.width < 1e9f || clip.height < 1e9f;
        if (clipped) pc.push_clip(clip);
        paint_element(*r.element, pc, r.opacity, nullptr);
        if (clipped) pc.pop_clip();
    }
    pc.set_transform({});
    render.enable_scissor_region(false);
}

void render_context(Context& context, RenderInterface& render) {
    // With other font metrics this is null, and draw_text then does nothing while boxes are still
    // painted.
    auto* fonts = dynamic_cast<FontEngine*>(&context.font_metrics());
    for (std::size_t i = 0; i < context.document_count(); ++i) {
        Document* d = context.document(i);
        if (d->is_shown()) render_document(*d, render, fonts);
    }
    if (is_debug_view_visible(context)) render_debug_view(context, render);
}

} // namespace tarvoui::engine
