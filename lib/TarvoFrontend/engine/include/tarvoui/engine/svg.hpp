#pragma once
// SVG icons through librsvg: parsed once, rasterised at the pixel size an element needs.
#include "tarvoui/engine/image.hpp"
#include "tarvoui/engine/render_interface.hpp"

#include <span>
#include <string>
#include <vector>

namespace tarvoui::engine {

class SvgImage {
public:
    // Parses the document; throws ImageError when librsvg rejects it. External references
    // (images, fonts) are never fetched: the document is read from memory without a base file.
    static SvgImage from_bytes(std::span<const std::uint8_t> bytes);
    static SvgImage from_file(const std::string& path);

    // The document's own size in pixels (from width/height, else from its viewBox; 0 when neither).
    float intrinsic_width() const { return width_; }
    float intrinsic_height() const { return height_; }

    // Renders the whole document scaled into width x height pixels (aspect kept, centred), with
    // "currentColor" bound to current_colour. Straight-alpha RGBA.
    Image rasterise(int width, int height, Colourb current_colour = {255, 255, 255, 255}) const;

private:
    std::vector<std::uint8_t> bytes_;
    float width_ = 0, height_ = 0;
};

// Multiplies every pixel by the colour (per channel, alpha included): the image-color tint.
void tint_image(Image& image, Colourb colour);

} // namespace tarvoui::engine
