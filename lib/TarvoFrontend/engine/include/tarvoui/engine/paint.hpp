#pragma once
// Painting of laid-out documents through the render interface: backgrounds and borders with
// rounded corners, text runs, images and icons, opacity and overflow clipping.
#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/font_engine.hpp"
#include "tarvoui/engine/render_interface.hpp"

#include <optional>
#include <vector>

namespace tarvoui::engine {

// The state of one paint pass, handed to elements that draw content of their own.
class PaintContext {
public:
    PaintContext(RenderInterface& render, FontEngine* fonts) : render_(render), fonts_(fonts) {}

    RenderInterface& render() { return render_; }
    FontEngine* fonts() { return fonts_; }
    // Product of the opacities of the element being painted and its ancestors.
    float opacity() const { return opacity_; }
    Colourb fade(Colourb c) const;

    void fill_rect(const Rect& r, Colourb colour);
    // Draws a texture stretched over r (texture coordinates u0,v0 to u1,v1).
    void draw_texture(const Rect& r, TextureHandle texture, Colourb colour, float u0 = 0, float v0 = 0,
                      float u1 = 1, float v1 = 1);
    // Draws one line of text whose baseline starts at origin.
    void draw_text(FontFaceHandle face, std::string_view utf8, Vector2f origin, Colourb colour,
                   float letter_spacing);

    // Clip rectangles in target pixels; nested pushes intersect.
    void push_clip(const Rect& r);
    void pop_clip();
    // The transform applied to following draws (identity: none).
    void set_transform(const Matrix2D& m);
    const Matrix2D& transform() const { return transform_; }

    // Used by the painter.
    void set_opacity(float o) { opacity_ = o; }
    std::vector<Vertex>& scratch_vertices() { return vertices_; }
    std::vector<int>& scratch_indices() { return indices_; }

private:
    void apply_clip();

    RenderInterface& render_;
    FontEngine* fonts_;
    float opacity_ = 1.0f;
    std::vector<Rect> clips_;
    Matrix2D transform_;
    bool transform_set_ = false;
    std::vector<Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<TextGeometry> text_batches_;
};

// Element kinds that draw something of their own (images, icons, text fields, selects)
// implement this; it runs after the element's background and border.
class PaintHook {
public:
    virtual ~PaintHook() = default;
    virtual void paint_content(PaintContext& pc) = 0;
};

// Draws every shown document of the context, back to front. Text is drawn when the context's
// font metrics are a FontEngine (the fixed test metrics have no glyphs).
void render_context(Context& context, RenderInterface& render);
void render_document(Document& document, RenderInterface& render, FontEngine* fonts);

// The debug view: a panel listing the front document's tree with boxes and computed values,
// and an outline of the hovered element. The application toggles it (F8); render_context draws
// it over the documents while it is on.
void set_debug_view(Context& context, bool visible);
bool is_debug_view_visible(Context& context);
void render_debug_view(Context& context, RenderInterface& render);

// Raised elements: positioned, with a z-index above 0 (an open select's list, for example).
// Each is drawn, and hit, after the rest of its document in z-index order, so that later
// parts of the page do not cover it; its ancestors' overflow still clips it.
bool is_raised(const Element& element);
// The screen-space rectangle that the overflow of the element's ancestors clips it to.
Rect ancestor_clip(const Element& element);
// The screen-space rectangle an element whose overflow clips holds its content to, open along
// an axis it does not clip; `transform` is the element's accumulated transform.
Rect clip_rect(const Element& element, const Matrix2D& transform);
// An element's children in the order they are drawn: normal flow first, then positioned ones
// by z-index (stable). Hit testing walks the same order backwards.
std::vector<Element*> paint_order(const Element& element);

// Geometry of a box: the background fills the padding box (inner rounded shape), the border is
// the ring between the outer and inner shapes, each side in its own colour. Radii are in the
// order top-left, top-right, bottom-right, bottom-left and are shrunk in proportion when
// neighbouring radii do not fit along a side.
void build_box_geometry(const Rect& border_box, const Edges& border, const float radii[4], Colourb background,
                        const Colourb border_colours[4], std::vector<Vertex>& vertices, std::vector<int>& indices);

} // namespace tarvoui::engine
