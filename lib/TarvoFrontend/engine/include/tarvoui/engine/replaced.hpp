#pragma once
// Replaced elements: "img" (a texture from a PNG or DDS file, or a named "?" source) and
// "svg" (an icon rasterised by librsvg at the element's pixel size, then tinted by
// image-color; "currentColor" in the icon is the element's color).
#include "tarvoui/engine/element.hpp"
#include "tarvoui/engine/paint.hpp"
#include "tarvoui/engine/svg.hpp"

#include <optional>
#include <string>

namespace tarvoui::engine {

class ElementImage final : public Element, public PaintHook {
public:
    explicit ElementImage(std::string tag = "img") : Element(std::move(tag)) {}
    void on_attribute_change(const std::vector<std::string>& names) override;
    bool intrinsic_size(Vector2f& size) const override;
    void paint_content(PaintContext& pc) override;
    // The source as resolved against the document ("" without a src).
    std::string resolved_source() const;
};

class ElementSvg final : public Element, public PaintHook {
public:
    explicit ElementSvg(std::string tag = "svg") : Element(std::move(tag)) {}
    ~ElementSvg() override;
    void on_attribute_change(const std::vector<std::string>& names) override;
    bool intrinsic_size(Vector2f& size) const override;
    void paint_content(PaintContext& pc) override;
    // Pixel size of the current raster (0 x 0 before the first paint).
    int raster_width() const { return raster_w_; }
    int raster_height() const { return raster_h_; }

private:
    const SvgImage* icon() const;
    void release_raster();

    mutable bool loaded_ = false;
    mutable std::optional<SvgImage> icon_;
    TextureHandle texture_ = 0;
    bool has_texture_ = false;
    unsigned generation_ = 0;
    int raster_w_ = 0, raster_h_ = 0;
    Colourb raster_colour_{};
};

} // namespace tarvoui::engine
