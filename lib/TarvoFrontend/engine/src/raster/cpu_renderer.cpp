/*
 * Draws indexed, optionally textured triangles into an RGBA image in memory. Images are queued by
 * name as raw or encoded bytes, turned into stored textures by load_texture and found again by
 * handle when geometry is drawn. render_geometry checks the texture and the indices, then
 * draw_triangle transforms, snaps, clips, tests and blends. Transform and scissor are kept state,
 * so they must be set before the geometry they should affect, and later triangles blend over what
 * earlier ones left in the target.
 */
#include "tarvoui/engine/cpu_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace tarvoui::engine {

namespace {

// Vertex positions are snapped to 1/256 pixel so that edge tests are exact integers and two
// triangles sharing an edge never both cover (or both miss) a pixel.
constexpr int kSubBits = 8;
constexpr float kSubScale = 1 << kSubBits;

// Attributes are stored divided by w because those quotients vary linearly across the screen;
// draw_triangle recovers the real value by dividing by the interpolated inv_w.
struct ScreenVertex {
    std::int64_t x, y; // fixed point
    float inv_w;
    float r, g, b, a, u, v; // attributes divided by w
};

// Twice the signed area of a, b and the point. With y growing downward, a = (0, 0), b = (256, 0)
// and the point (0, 256) give 65536, so points below an edge running right are positive.
std::int64_t edge(const ScreenVertex& a, const ScreenVertex& b, std::int64_t px, std::int64_t py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Needs the winding that makes inside points positive: there an edge running right is a top edge
// and one running up the screen is a left edge.
bool is_top_left(const ScreenVertex& a, const ScreenVertex& b) {
    const std::int64_t dy = b.y - a.y, dx = b.x - a.x;
    return (dy == 0 && dx > 0) || dy < 0;
}

// Bilinear sample with clamped addressing and texel centres at half-integers, as the GPU sampler.
void sample(const Image& tex, float u, float v, float out[4]) {
    const float fx = u * static_cast<float>(tex.width) - 0.5f;
    const float fy = v * static_cast<float>(tex.height) - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float ax = fx - x0f, ay = fy - y0f;
    // Clamping comes after the fractions are taken: at u = 0, fx is -0.5 and both columns become
    // 0, so the border texel is returned unmixed. hi must be at least 1, as std::clamp needs
    // ordered bounds.
    auto clampi = [](int val, int hi) { return std::clamp(val, 0, hi - 1); };
    const int x0 = clampi(static_cast<int>(x0f), tex.width), x1 = clampi(static_cast<int>(x0f) + 1, tex.width);
    const int y0 = clampi(static_cast<int>(y0f), tex.height), y1 = clampi(static_cast<int>(y0f) + 1, tex.height);
    const std::uint8_t* p00 = tex.at(x0, y0);
    const std::uint8_t* p10 = tex.at(x1, y0);
    const std::uint8_t* p01 = tex.at(x0, y1);
    const std::uint8_t* p11 = tex.at(x1, y1);
    for (int i = 0; i < 4; ++i) {
        const float top = p00[i] + (p10[i] - p00[i]) * ax;
        const float bottom = p01[i] + (p11[i] - p01[i]) * ax;
        out[i] = (top + (bottom - top) * ay) / 255.0f;
    }
}

std::uint8_t to_byte(float f) {
    // Round half up; the value is never negative after the clamp.
    return static_cast<std::uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace

CpuRenderer::CpuRenderer(int width, int height) { resize(width, height); }

void CpuRenderer::resize(int width, int height) {
    target_ = Image(std::max(width, 0), std::max(height, 0));
}

void CpuRenderer::clear(Colourb c) {
    for (std::size_t i = 0; i + 3 < target_.pixels.size(); i += 4) {
        target_.pixels[i] = c.r;
        target_.pixels[i + 1] = c.g;
        target_.pixels[i + 2] = c.b;
        target_.pixels[i + 3] = c.a;
    }
}

// The first entry under a name wins, whichever queue call made it. The bytes are copied here but
// decoded in load_texture, so a bad image shows up only there.
void CpuRenderer::queue_image_from_bytes(const std::string& name, std::span<const std::uint8_t> bytes) {
    if (pending_.count(name)) return;
    pending_.emplace(name, Pending{false, 0, 0, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
}

void CpuRenderer::queue_image_from_rgba32(const std::string& name, std::span<const std::uint8_t> rgba, int width,
                                          int height) {
    if (pending_.count(name)) return;
    pending_.emplace(name, Pending{true, width, height, std::vector<std::uint8_t>(rgba.begin(), rgba.end())});
}

const Image* CpuRenderer::texture(TextureHandle handle) const {
    auto it = textures_.find(handle);
    return it == textures_.end() ? nullptr : &it->second;
}

void CpuRenderer::set_scissor_region(int x, int y, int width, int height) {
    sx_ = x;
    sy_ = y;
    sw_ = std::max(width, 0);
    sh_ = std::max(height, 0);
}

// Queued names take priority over files. Queue entries stay after a load, so loading a name twice
// gives two handles. On a false return the three outputs are left untouched.
bool CpuRenderer::load_texture(TextureHandle& handle, int& width, int& height, const std::string& source) {
    Image img;
    auto it = pending_.find(source);
    try {
        if (it != pending_.end()) {
            const Pending& p = it->second;
            if (p.raw) {
                // Raw pixels must hold exactly width * height * 4 bytes of a non-empty image.
                if (p.width <= 0 || p.height <= 0 || p.width > kMaxImageSide || p.height > kMaxImageSide ||
                    p.bytes.size() != static_cast<std::size_t>(p.width) * p.height * 4) {
                    return false;
                }
                img.width = p.width;
                img.height = p.height;
                img.pixels = p.bytes;
            } else {
                img = decode_image(p.bytes);
            }
        } else if (!source.empty() && source[0] != '?' && std::filesystem::is_regular_file(source)) {
            img = decode_image(read_file_bytes(source));
        } else {
            // A source that is neither queued nor a regular file counts as success, with a 1x1
            // placeholder that render_geometry skips.
            handle = kPlaceholderTexture;
            width = height = 1;
            return true;
        }
    } catch (const ImageError&) {
        return false;
    }
    handle = next_handle_++;
    width = img.width;
    height = img.height;
    textures_.emplace(handle, std::move(img));
    return true;
}

// An empty image succeeds with handle 0, which render_geometry takes as untextured. Surplus bytes
// are accepted and not copied, unlike the exact size load_texture asks of raw entries.
bool CpuRenderer::generate_texture(TextureHandle& handle, std::span<const std::uint8_t> rgba, int width,
                                   int height) {
    if (width <= 0 || height <= 0) {
        handle = 0;
        return true;
    }
    if (width > kMaxImageSide || height > kMaxImageSide ||
        rgba.size() < static_cast<std::size_t>(width) * height * 4) {
        return false;
    }
    Image img(width, height);
    std::memcpy(img.pixels.data(), rgba.data(), img.pixels.size());
    handle = next_handle_++;
    textures_.emplace(handle, std::move(img));
    return true;
}

void CpuRenderer::release_texture(TextureHandle handle) {
    if (handle <= kPlaceholderTexture) return;
    textures_.erase(handle);
}

// Null means identity. The flag lets draw_triangle skip the matrix and the divide by w.
void CpuRenderer::set_transform(const Matrix4* transform) {
    transform_ = transform ? *transform : Matrix4::identity();
    has_transform_ = !transform_.is_identity();
}

void CpuRenderer::render_geometry(std::span<const Vertex> vertices, std::span<const int> indices,
                                  TextureHandle texture, float tx, float ty) {
    const Image* tex = nullptr;
    if (texture == kPlaceholderTexture) return; // fully transparent: nothing to draw
    if (texture != 0) {
        tex = this->texture(texture);
        if (!tex) return; // unknown handle: draw nothing
    }
    ++draws_;
    const std::size_t n = vertices.size();
    // One or two leftover indices are ignored: seven indices give two triangles.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const int i0 = indices[i], i1 = indices[i + 1], i2 = indices[i + 2];
        if (i0 < 0 || i1 < 0 || i2 < 0 || static_cast<std::size_t>(i0) >= n || static_cast<std::size_t>(i1) >= n ||
            static_cast<std::size_t>(i2) >= n) {
            continue; // an index outside the vertex array is never followed
        }
        draw_triangle(vertices[static_cast<std::size_t>(i0)], vertices[static_cast<std::size_t>(i1)],
                      vertices[static_cast<std::size_t>(i2)], tex, tx, ty);
    }
}

void CpuRenderer::draw_triangle(const Vertex& a, const Vertex& b, const Vertex& c, const Image* tex, float tx,
                                float ty) {
    ScreenVertex sv[3];
    const Vertex* in[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const float px = in[i]->x + tx, py = in[i]->y + ty;
        float x = px, y = py, w = 1;
        if (has_transform_) {
            x = transform_.at(0, 0) * px + transform_.at(0, 1) * py + transform_.at(0, 3);
            y = transform_.at(1, 0) * px + transform_.at(1, 1) * py + transform_.at(1, 3);
            w = transform_.at(3, 0) * px + transform_.at(3, 1) * py + transform_.at(3, 3);
            // The negated test also rejects a NaN w, which a plain w <= 1e-6f would let through.
            // One such vertex drops the whole triangle.
            if (!(w > 1e-6f)) return; // behind the eye or degenerate
            x /= w;
            y /= w;
        }
        // The limit keeps the fixed-point conversion in range: 1e7 * 256 is 2.56e9, which needs
        // the 64-bit fields.
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e7f || std::fabs(y) > 1e7f) return;
        const float iw = 1.0f / w;
        sv[i].x = std::llround(x * kSubScale);
        sv[i].y = std::llround(y * kSubScale);
        sv[i].inv_w = iw;
        sv[i].r = in[i]->colour.r / 255.0f * iw;
        sv[i].g = in[i]->colour.g / 255.0f * iw;
        sv[i].b = in[i]->colour.b / 255.0f * iw;
        sv[i].a = in[i]->colour.a / 255.0f * iw;
        sv[i].u = in[i]->u * iw;
        sv[i].v = in[i]->v * iw;
    }
    std::int64_t area = edge(sv[0], sv[1], sv[2].x, sv[2].y);
    // No area is left after snapping, and inv_area would divide by zero.
    if (area == 0) return;
    // Swapping two vertices reverses the winding, so both windings are drawn and inside points
    // give edge values of zero or more.
    if (area < 0) {
        std::swap(sv[1], sv[2]);
        area = -area;
    }

    // The upper bounds are exclusive, so an empty scissor ends with x0 > x1 and nothing is drawn.
    int clip_x0 = 0, clip_y0 = 0, clip_x1 = target_.width, clip_y1 = target_.height;
    if (scissor_on_) {
        clip_x0 = std::max(clip_x0, sx_);
        clip_y0 = std::max(clip_y0, sy_);
        clip_x1 = std::min(clip_x1, sx_ + sw_);
        clip_y1 = std::min(clip_y1, sy_ + sh_);
    }
    const std::int64_t minx = std::min({sv[0].x, sv[1].x, sv[2].x}), maxx = std::max({sv[0].x, sv[1].x, sv[2].x});
    const std::int64_t miny = std::min({sv[0].y, sv[1].y, sv[2].y}), maxy = std::max({sv[0].y, sv[1].y, sv[2].y});
    // The shift rounds down to whole pixels, also for negative values; 2688 becomes 10. The extra
    // pixel at the upper ends is only a margin, since the edge tests decide coverage.
    const int x0 = std::max<std::int64_t>(clip_x0, minx >> kSubBits);
    const int x1 = std::min<std::int64_t>(clip_x1 - 1, (maxx >> kSubBits) + 1);
    const int y0 = std::max<std::int64_t>(clip_y0, miny >> kSubBits);
    const int y1 = std::min<std::int64_t>(clip_y1 - 1, (maxy >> kSubBits) + 1);
    if (x0 > x1 || y0 > y1) return;

    // Must follow the winding swap. Each flag belongs to the edge opposite the vertex of the same
    // number.
    const bool tl0 = is_top_left(sv[1], sv[2]), tl1 = is_top_left(sv[2], sv[0]), tl2 = is_top_left(sv[0], sv[1]);
    const float inv_area = 1.0f / static_cast<float>(area);
    // Half a pixel, so coverage is tested at pixel centres: column 10 is tested at 10 * 256 + 128
    // = 2688.
    constexpr std::int64_t half = 1 << (kSubBits - 1);
    for (int py = y0; py <= y1; ++py) {
        const std::int64_t cy = (static_cast<std::int64_t>(py) << kSubBits) + half;
        for (int px = x0; px <= x1; ++px) {
            const std::int64_t cx = (static_cast<std::int64_t>(px) << kSubBits) + half;
            // The three values add up to area, so divided by it they are the weights of vertices
            // 0, 1 and 2.
            const std::int64_t w0 = edge(sv[1], sv[2], cx, cy);
            const std::int64_t w1 = edge(sv[2], sv[0], cx, cy);
            const std::int64_t w2 = edge(sv[0], sv[1], cx, cy);
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            if ((w0 == 0 && !tl0) || (w1 == 0 && !tl1) || (w2 == 0 && !tl2)) continue;
            const float l0 = static_cast<float>(w0) * inv_area, l1 = static_cast<float>(w1) * inv_area;
            const float l2 = 1.0f - l0 - l1;
            const float iw = l0 * sv[0].inv_w + l1 * sv[1].inv_w + l2 * sv[2].inv_w;
            const float pw = 1.0f / iw;
            auto interp = [&](float ScreenVertex::*f) {
                return (l0 * (sv[0].*f) + l1 * (sv[1].*f) + l2 * (sv[2].*f)) * pw;
            };
            float col[4] = {interp(&ScreenVertex::r), interp(&ScreenVertex::g), interp(&ScreenVertex::b),
                            interp(&ScreenVertex::a)};
            if (tex) {
                float t[4];
                sample(*tex, interp(&ScreenVertex::u), interp(&ScreenVertex::v), t);
                for (int k = 0; k < 4; ++k) col[k] *= t[k];
            }
            const float sa = std::clamp(col[3], 0.0f, 1.0f);
            if (sa <= 0) continue;
            std::uint8_t* d = target_.at(px, py);
            // Source-over blend with straight source colour: white at alpha 0.5 over opaque black
            // gives colour 128 and alpha 255.
            for (int k = 0; k < 3; ++k) d[k] = to_byte(col[k] * sa + d[k] / 255.0f * (1 - sa));
            d[3] = to_byte(sa + d[3] / 255.0f * (1 - sa));
        }
    }
}

} // namespace tarvoui::engine
