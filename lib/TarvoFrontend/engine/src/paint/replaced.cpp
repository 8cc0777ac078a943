#include "tarvoui/engine/replaced.hpp"

#include <cmath>

#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/factory.hpp"

namespace tarvoui::engine {

namespace {

std::string resolve_source(const Element& e) {
    const std::string* src = e.get_attribute("src");
    if (!src || src->empty()) return {};
    if (const Document* d = e.owner_document()) return d->resolve_path(*src);
    return *src;
}

Rect content_rect(const Element& e) {
    const Vector2f p = e.absolute_offset(BoxArea::Content);
    const Vector2f s = e.box().content_size();
    return {p.x, p.y, s.x, s.y};
}

bool has(const std::vector<std::string>& names, const char* n) {
    for (const auto& s : names)
        if (s == n) return true;
    return false;
}

} // namespace

void register_paint_element_kinds() {
    register_element_kind("img", [](std::string_view tag) { return std::make_unique<ElementImage>(std::string(tag)); });
    register_element_kind("svg", [](std::string_view tag) { return std::make_unique<ElementSvg>(std::string(tag)); });
}

// --- img ----------------------------------------------------------------------------------------

std::string ElementImage::resolved_source() const { return resolve_source(*this); }

void ElementImage::on_attribute_change(const std::vector<std::string>& names) {
    if (has(names, "src")) dirty_layout();
}

bool ElementImage::intrinsic_size(Vector2f& size) const {
    const std::string src = resolved_source();
    if (src.empty()) return false;
    const SourceTexture& t = get_source_texture(src);
    if (!t.ok) return false;
    size = {static_cast<float>(t.width), static_cast<float>(t.height)};
    return true;
}

void ElementImage::paint_content(PaintContext& pc) {
    const std::string src = resolved_source();
    if (src.empty()) return;
    const SourceTexture& t = get_source_texture(src);
    if (!t.ok) return;
    pc.draw_texture(content_rect(*this), t.handle, computed().image_color);
}

// --- svg ----------------------------------------------------------------------------------------

ElementSvg::~ElementSvg() { release_raster(); }

void ElementSvg::release_raster() {
    if (has_texture_ && generation_ == texture_generation()) {
        if (RenderInterface* r = get_render_interface()) r->release_texture(texture_);
    }
    has_texture_ = false;
    raster_w_ = raster_h_ = 0;
}

void ElementSvg::on_attribute_change(const std::vector<std::string>& names) {
    if (!has(names, "src")) return;
    loaded_ = false;
    icon_.reset();
    release_raster();
    dirty_layout();
}

const SvgImage* ElementSvg::icon() const {
    if (!loaded_) {
        loaded_ = true;
        const std::string src = resolve_source(*this);
        if (!src.empty()) {
            try {
                icon_ = SvgImage::from_file(src);
            } catch (const ImageError& e) {
                log_message(SystemInterface::LogLevel::Warning, "Icon \"" + src + "\": " + e.what());
            }
        }
    }
    return icon_ ? &*icon_ : nullptr;
}

bool ElementSvg::intrinsic_size(Vector2f& size) const {
    const SvgImage* img = icon();
    if (!img || img->intrinsic_width() <= 0 || img->intrinsic_height() <= 0) return false;
    size = {img->intrinsic_width(), img->intrinsic_height()};
    return true;
}

void ElementSvg::paint_content(PaintContext& pc) {
    const SvgImage* img = icon();
    if (!img) return;
    const Rect r = content_rect(*this);
    const int w = static_cast<int>(std::lround(r.width)), h = static_cast<int>(std::lround(r.height));
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return;
    const Colourb colour = computed().color;
    if (has_texture_ && generation_ != texture_generation()) has_texture_ = false; // released with all textures
    if (!has_texture_ || w != raster_w_ || h != raster_h_ || !(colour == raster_colour_)) {
        release_raster();
        try {
            const Image raster = img->rasterise(w, h, colour);
            has_texture_ = pc.render().generate_texture(texture_, raster.pixels, w, h);
        } catch (const ImageError& e) {
            log_message(SystemInterface::LogLevel::Warning, std::string("Icon raster: ") + e.what());
            has_texture_ = false;
        }
        generation_ = texture_generation();
        raster_w_ = w;
        raster_h_ = h;
        raster_colour_ = colour;
    }
    if (!has_texture_) return;
    // Drawn on whole pixels so that the raster maps 1:1.
    pc.draw_texture({std::round(r.x), std::round(r.y), static_cast<float>(w), static_cast<float>(h)}, texture_,
                    computed().image_color);
}

} // namespace tarvoui::engine
