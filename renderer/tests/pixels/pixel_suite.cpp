/*
 * Builds small RDP test scenes in memory and records the pixel values their rendering should give.
 * Scene hands out space from one bump allocator, fills it with big structures such as textures,
 * vertices and matrices, and appends display list commands that refer to the returned addresses.
 * The expectation side works in doubles: project() repeats the vertex transform, expectTriangle()
 * turns the projected corners into per-pixel weights, and gouraud() turns weights into a colour.
 * Both sides must round matrices alike, so project() passes them through fixedPoint(), which
 * matches what Scene::matrix() stores.
 */
#include "pixel_suite.hpp"

#include <algorithm>

namespace qx64pixels {

Mat4 perspective(double fovy, double aspect, double nearZ, double farZ) {
    // Dividing by 360 halves the angle and converts degrees to radians in one step, so a fovy of
    // 90 gives f = 1.
    const double f = 1.0 / std::tan(fovy * 3.14159265358979323846 / 360.0);
    Mat4 p;
    p.m[0][0] = f / aspect;
    p.m[1][1] = f;
    // With row vectors, z = -nearZ lands on -1 after the divide by w and z = -farZ on +1. The two
    // distances must differ, or this divides by zero.
    p.m[2][2] = (nearZ + farZ) / (nearZ - farZ);
    p.m[2][3] = -1.0;
    p.m[3][2] = 2.0 * nearZ * farZ / (nearZ - farZ);
    return p;
}

// Rounds each element to the nearest 1/65536, the precision of the stored matrix: 0.1 becomes
// 6554/65536, about 0.100006.
Mat4 fixedPoint(const Mat4& m) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = double(std::int32_t(std::lround(m.m[i][j] * 65536.0))) / 65536.0;
    return r;
}

std::uint32_t Scene::allocate(std::uint32_t bytes) {
    // Rounds up to a multiple of 8, so a next_ of 13 yields 16.
    const std::uint32_t at = (next_ + 7u) & ~7u;
    if (at + bytes > end_) {
        // A request that does not fit leaves next_ alone and is reported through failed_, not
        // through the returned address.
        failed_ = true;
        return at;
    }
    next_ = at + bytes;
    return at;
}

Image Scene::image(std::uint32_t width, std::uint32_t height, gbi::Siz siz) {
    // Only the first call reserves memory. Later calls reuse that address and return the first
    // description, though the commands below take this call's width, height and siz.
    if (target.width == 0) {
        target.width = width;
        target.height = height;
        target.siz = siz;
        target.address = allocate(width * height * target.bytesPerPixel());
    }
    add(gbi::colorImage(gbi::RGBA, siz, width, target.address));
    // Scissor bounds are in quarter pixels, so a width of 320 is passed as 1280.
    add(gbi::scissor(0, 0, width * 4, height * 4));
    return target;
}

// Reserves the depth buffer once, at two bytes per pixel, and adds no command; pointing the RDP at
// it is left to the caller.
Image Scene::zImage(std::uint32_t width, std::uint32_t height) {
    if (depth.width == 0) {
        depth.width = width;
        depth.height = height;
        depth.siz = gbi::B16;
        depth.address = allocate(width * height * 2);
    }
    return depth;
}

// Stores texels row by row with s running fastest and no padding between rows.
std::uint32_t Scene::texture16(std::uint32_t width, std::uint32_t height,
                               const std::function<std::uint16_t(std::uint32_t, std::uint32_t)>& texel) {
    const std::uint32_t at = allocate(width * height * 2);
    for (std::uint32_t t = 0; t < height; ++t)
        for (std::uint32_t s = 0; s < width; ++s) u16(at + (t * width + s) * 2, texel(s, t));
    return at;
}

std::uint32_t Scene::texture8(std::uint32_t width, std::uint32_t height,
                              const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& texel) {
    const std::uint32_t at = allocate(width * height);
    for (std::uint32_t t = 0; t < height; ++t)
        for (std::uint32_t s = 0; s < width; ++s) u8(at + t * width + s, texel(s, t));
    return at;
}

std::uint32_t Scene::texture4(std::uint32_t width, std::uint32_t height,
                              const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& texel) {
    // Two texels share a byte; adding 1 rounds an odd total up to a whole byte.
    const std::uint32_t at = allocate((width * height + 1) / 2);
    for (std::uint32_t t = 0; t < height; ++t)
        for (std::uint32_t s = 0; s < width; s += 2) {
            const std::uint32_t i = t * width + s;
            // The even texel takes the high nibble, so texels 3 and 10 pack to 0x3A. The pairing
            // relies on an even width, which keeps each row starting on a byte boundary.
            u8(at + i / 2, std::uint8_t(((texel(s, t) & 15u) << 4) | (texel(s + 1, t) & 15u)));
        }
    return at;
}

// Writes the vertices back to back, 16 bytes each, and returns the address of the first. Negative
// coordinates keep their two's complement bits, so -1 is stored as 0xFFFF.
std::uint32_t Scene::vertices(const std::vector<Vtx>& vs) {
    const std::uint32_t at = allocate(std::uint32_t(vs.size()) * 16);
    std::uint32_t a = at;
    for (const Vtx& v : vs) {
        u16(a + 0, std::uint16_t(v.x));
        u16(a + 2, std::uint16_t(v.y));
        u16(a + 4, std::uint16_t(v.z));
        u16(a + 6, 0);
        u16(a + 8, std::uint16_t(v.s));
        u16(a + 10, std::uint16_t(v.t));
        u8(a + 12, v.r);
        u8(a + 13, v.g);
        u8(a + 14, v.b);
        u8(a + 15, v.a);
        a += 16;
    }
    return at;
}

std::uint32_t Scene::matrix(const Mat4& m) {
    const std::uint32_t at = allocate(64);
    for (std::uint32_t i = 0; i < 4; ++i)
        for (std::uint32_t j = 0; j < 4; ++j) {
            // The 16.16 value is split: all sixteen integer halves come first, then the fractions
            // 32 bytes later. For example, 1.5 is 0x00018000 and stores 0x0001 and 0x8000, while
            // -0.5 stores 0xFFFF and 0x8000.
            const auto bits = std::uint32_t(std::int32_t(std::lround(m.m[i][j] * 65536.0)));
            const std::uint32_t k = (4 * i + j) * 2;
            u16(at + k, std::uint16_t(bits >> 16));
            u16(at + 32 + k, std::uint16_t(bits & 0xFFFF));
        }
    return at;
}

std::uint32_t Scene::viewport(const Image& image) {
    const std::uint32_t at = allocate(16);
    // Half the image in quarter pixels is size / 2 * 4, hence the factor 2: a width of 320 gives
    // 640.
    const std::int16_t sx = std::int16_t(image.width * 2), sy = std::int16_t(image.height * 2);
    const std::int16_t v[8] = {sx, sy, 511, 0, sx, sy, 511, 0};
    for (std::uint32_t i = 0; i < 8; ++i) u16(at + 2 * i, std::uint16_t(v[i]));
    return at;
}

// Fill mode includes the right and bottom edges, hence the minus 1 on each size. The syncs let
// earlier drawing finish before the mode changes, and the last command leaves the pipeline in the
// cycle type the caller draws with next.
void Scene::clear(const Image& image, std::uint32_t fill, gbi::Cycle then) {
    add({gbi::pipeSync(), gbi::otherModeHigh(gbi::Fill), gbi::renderMode(0), gbi::fillColor(fill),
         gbi::fillRect(0, 0, (image.width - 1) * 4, (image.height - 1) * 4), gbi::pipeSync(), gbi::otherModeHigh(then)});
}

// The upper bounds are exclusive: x0 = 2 and x1 = 5 cover columns 2, 3 and 4, and equal bounds
// record nothing.
void Scene::expectRect(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint32_t value,
                       Compare compare, std::uint32_t tolerance) {
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) expect(x, y, value, compare, tolerance);
}

void Scene::expectRect(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                       const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& value, Compare compare,
                       std::uint32_t tolerance) {
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) expect(x, y, value(x, y), compare, tolerance);
}

// Walks the whole image and sorts pixels by distance from the triangle's edges. Those closer than
// margin to an edge get no expectation, since coverage there depends on rasteriser rounding. The
// callback may also return nullopt to leave out an inside pixel, and outside pixels must match
// with zero tolerance.
void Scene::expectTriangle(const Image& image, const ScreenVertex (&v)[3],
                           const std::function<std::optional<std::uint32_t>(const std::array<double, 3>&)>& inside,
                           std::uint32_t outside, Compare compare, std::uint32_t tolerance, double margin) {
    // Twice the signed area; its sign gives the winding. The corners must not be collinear,
    // because the weights divide by it.
    const double area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Coverage is judged at the pixel's centre; the RDP evaluates shade and texture
            // coordinates at the pixel's upper-left corner (its span steps from whole x and y).
            const double px = x + 0.5, py = y + 0.5;
            std::array<double, 3> w{};
            double nearest = 1e9;
            for (int i = 0; i < 3; ++i) {
                const ScreenVertex& a = v[(i + 1) % 3];
                const ScreenVertex& b = v[(i + 2) % 3];
                // Weight of vertex i, and the signed distance from the opposite edge (inside > 0).
                const double cross = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
                // Dividing by the signed area makes the weight 1 at vertex i and 0 on the opposite
                // edge for either winding. As it is taken at the corner while coverage uses the
                // centre, it can fall slightly below 0 for a covered pixel.
                w[i] = ((b.x - a.x) * (double(y) - a.y) - (b.y - a.y) * (double(x) - a.x)) / area;
                const double length = std::hypot(b.x - a.x, b.y - a.y);
                // Flipping the sign for negative area keeps inside positive. The minimum over the
                // three edges is positive only when the point is inside all of them.
                nearest = std::min(nearest, (area > 0 ? cross : -cross) / length);
            }
            if (nearest >= margin) {
                if (const std::optional<std::uint32_t> value = inside(w)) expect(x, y, *value, compare, tolerance);
            } else if (nearest <= -margin) {
                expect(x, y, outside, compare, 0);
            }
        }
    }
}

ScreenVertex project(const Mat4& modelView, const Mat4& projection, std::uint32_t width, std::uint32_t height,
                     const Vtx& v) {
    // Uses the rounded matrices so that the expected position carries the same error as the one
    // computed from the stored data.
    const Mat4 mv = fixedPoint(modelView), p = fixedPoint(projection);
    const double in[4] = {double(v.x), double(v.y), double(v.z), 1.0};
    double eye[4] = {}, clip[4] = {};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) eye[j] += in[i] * mv.m[i][j];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) clip[j] += eye[i] * p.m[i][j];
    // The viewport's scale and translate are half the image in quarter pixels; y grows down.
    ScreenVertex s;
    // An x / w of 0.5 in a 320 pixel wide image lands at 0.5 * 160 + 160 = 240. clip[3] must not
    // be zero.
    s.x = clip[0] / clip[3] * (width / 2.0) + width / 2.0;
    s.y = -clip[1] / clip[3] * (height / 2.0) + height / 2.0;
    s.rgb[0] = v.r;
    s.rgb[1] = v.g;
    s.rgb[2] = v.b;
    return s;
}

std::uint32_t gouraud(const ScreenVertex (&v)[3], const std::array<double, 3>& w, int channel) {
    const double c = w[0] * v[0].rgb[channel] + w[1] * v[1].rgb[channel] + w[2] * v[2].rgb[channel];
    // Corner sampling can extrapolate past the vertex colours, so the rounded sum is clamped:
    // weights 1.02, -0.01 and -0.01 on 255, 0 and 0 give 260, returned as 255.
    return std::uint32_t(std::clamp(std::lround(c), 0l, 255l));
}

}  // namespace qx64pixels
