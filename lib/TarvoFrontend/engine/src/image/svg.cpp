/*
 * Turns SVG source into straight-alpha RGBA images through librsvg and cairo, and multiplies
 * finished images by a tint. from_bytes keeps a copy of the source and works out a natural size;
 * rasterise parses that copy afresh on each call, so no librsvg handle outlives the call that made
 * it. A parse failure, a bad raster size or a failed render ends in ImageError.
 */
#include "tarvoui/engine/svg.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tarvoui::engine {

namespace {

struct HandleDeleter {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
using HandlePtr = std::unique_ptr<RsvgHandle, HandleDeleter>;

HandlePtr parse(std::span<const std::uint8_t> bytes) {
    GError* err = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &err);
    if (!h) {
        // The message is copied before the GError that owns its text is freed.
        std::string msg = err ? err->message : "unknown error";
        if (err) g_error_free(err);
        throw ImageError("SVG: " + msg);
    }
    return HandlePtr(h);
}

} // namespace

SvgImage SvgImage::from_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) throw ImageError("SVG: empty document");
    SvgImage img;
    img.bytes_.assign(bytes.begin(), bytes.end());
    HandlePtr h = parse(img.bytes_);
    double w = 0, hgt = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(h.get(), &w, &hgt)) {
        img.width_ = static_cast<float>(w);
        img.height_ = static_cast<float>(hgt);
    } else {
        // Reached when the size has no pixel value, for example a width given in per cent. The
        // viewBox then supplies it; without one, width_ and height_ keep their initial values.
        gboolean has_w = FALSE, has_h = FALSE, has_vb = FALSE;
        RsvgLength lw{}, lh{};
        RsvgRectangle vb{};
        rsvg_handle_get_intrinsic_dimensions(h.get(), &has_w, &lw, &has_h, &lh, &has_vb, &vb);
        if (has_vb) {
            img.width_ = static_cast<float>(vb.width);
            img.height_ = static_cast<float>(vb.height);
        }
    }
    return img;
}

SvgImage SvgImage::from_file(const std::string& path) { return from_bytes(read_file_bytes(path)); }

Image SvgImage::rasterise(int width, int height, Colourb current_colour) const {
    // The sides are widened to 64 bits before multiplying, so the byte count (four per pixel)
    // cannot overflow int.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 > kMaxImageBytes) {
        throw ImageError("SVG: raster size " + std::to_string(width) + "x" + std::to_string(height) +
                         " is out of range");
    }
    HandlePtr h = parse(bytes_);
    char css[96];
    // Shapes painted with currentColor pick this colour up. Alpha is rescaled to 0..1: 128 is
    // written as 0.5020.
    std::snprintf(css, sizeof css, "svg { color: rgba(%u, %u, %u, %.4f); }", current_colour.r, current_colour.g,
                  current_colour.b, current_colour.a / 255.0);
    GError* err = nullptr;
    if (!rsvg_handle_set_stylesheet(h.get(), reinterpret_cast<const guint8*>(css), std::strlen(css), &err)) {
        if (err) g_error_free(err); // the icon still renders, with its own colours
    }

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface_guard(surface, cairo_surface_destroy);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) throw ImageError("SVG: cannot create a surface");
    cairo_t* cr = cairo_create(surface);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr_guard(cr, cairo_destroy);
    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    // err may still point at the error freed above, and librsvg expects it to be null on entry.
    err = nullptr;
    if (!rsvg_handle_render_document(h.get(), cr, &viewport, &err)) {
        std::string msg = err ? err->message : "render failed";
        if (err) g_error_free(err);
        throw ImageError("SVG: " + msg);
    }
    cairo_surface_flush(surface);

    // Cairo holds premultiplied ARGB in native-endian 32-bit words; undo both.
    Image out(width, height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // The stride is in bytes and may exceed width * 4, so rows are found through it.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t px = row[x];
            const unsigned a = px >> 24;
            std::uint8_t* o = out.at(x, y);
            o[3] = static_cast<std::uint8_t>(a);
            // A fully transparent pixel has no colour to recover, and dividing by its alpha would
            // be a division by zero.
            if (a == 0) {
                o[0] = o[1] = o[2] = 0;
                continue;
            }
            const unsigned r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
            // Adding a / 2 rounds to nearest: red 64 at alpha 128 gives (16320 + 64) / 128 = 128.
            o[0] = static_cast<std::uint8_t>(std::min(255u, (r * 255 + a / 2) / a));
            o[1] = static_cast<std::uint8_t>(std::min(255u, (g * 255 + a / 2) / a));
            o[2] = static_cast<std::uint8_t>(std::min(255u, (b * 255 + a / 2) / a));
        }
    }
    return out;
}

void tint_image(Image& image, Colourb c) {
    // Opaque white multiplies by one, so the pixels can stay as they are.
    if (c == Colourb{255, 255, 255, 255}) return;
    const unsigned m[4] = {c.r, c.g, c.b, c.a};
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        for (int k = 0; k < 4; ++k) {
            image.pixels[i + k] = static_cast<std::uint8_t>((image.pixels[i + k] * m[k] + 127) / 255);
        }
    }
}

} // namespace tarvoui::engine
