// The pixel table: each row draws into a colour image of its own and says which pixels console
// RAM must hold afterwards, worked out from the console's rules (pixel_suite.hpp), never from
// the renderer's code.
//
// Adding a row: append {"Name", [](Scene& s) { ... }} to your area's section below (sections keep
// merges apart). In the row: `s.image(w, h, gbi::B16 or gbi::B32)` makes the colour image (and a
// full scissor), `s.clear(image, fillWord)` fills it, `s.add(...)` appends commands (gbi::
// encoders; F3DEX2 for display lists, raw RDP commands when `s.rdpList` is set), and
// `s.expect...` names the pixels. Compare::Word checks the whole pixel, Compare::RGB leaves out
// the alpha/coverage bits. A tolerance is allowed only where the console itself rounds; say why
// in the row. A row drawing several frames sets `frames` (the row runs once per frame with
// `s.frame` counting; its image stays), a row about start-up sets Context::Fresh. Rows share
// one renderer context otherwise. Every row gets 64 KiB of console RAM for its image and data.
#include "pixel_suite.hpp"

#include <algorithm>
#include <cmath>

namespace qx64pixels {
namespace {

using namespace gbi;
using console::combine;
using console::expand5;
using console::rgba16;
using console::rgba32;

// Opaque surface: the blender passes the combiner's colour (IN * 0 + IN * 1, forced).
constexpr std::uint32_t Opaque = ForceBlend | blender(BlIn, BlA0, BlIn, BlA1);
// Alpha from coverage (ALPHA_CVG_SEL).
constexpr std::uint32_t AlphaCvgSel = 0x2000;
constexpr Combine Constant1{AZero, BZero, CZero, DOne, AlZero, AlZero, AlCZero, AlOne};
constexpr Combine PrimOnly{AZero, BZero, CZero, DPrim, AlZero, AlZero, AlCZero, AlPrim};
constexpr Combine ShadeOnly{AZero, BZero, CZero, DShade, AlZero, AlZero, AlCZero, AlShade};
constexpr Combine Texel0Only{AZero, BZero, CZero, DTex0, AlZero, AlZero, AlCZero, AlTex0};

// Two 16-bit fill colours and a background.
constexpr std::uint16_t HalfA = rgba16(31, 10, 0, 1), HalfB = rgba16(0, 20, 31, 0), Back16 = rgba16(2, 4, 6, 1);
constexpr std::uint32_t Pair(std::uint16_t a, std::uint16_t b) { return (std::uint32_t(a) << 16) | b; }

// One-cycle drawing with a combiner and a render mode (dithering off, point sampling).
void oneCycle(Scene& s, const Combine& c, std::uint32_t mode = Opaque, std::uint32_t high = 0) {
    s.add({pipeSync(), otherModeHigh(OneCycle, high), renderMode(mode), setCombine(c)});
}

// Texture loads into tile 0 at TMEM 0, as the console's load macros issue them.
// A block load of a width x height 16-bit texture.
void loadBlock16(Scene& s, Fmt fmt, std::uint32_t address, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t words = width * 2 / 8, dxt = (2048 + words - 1) / words;
    s.add({textureImage(fmt, B16, 1, address), setTile(fmt, B16, 0, 0, 7), loadSync(), loadBlock(7, width * height, dxt),
           pipeSync(), setTile(fmt, B16, words, 0, 0), setTileSize(0, 0, 0, (width - 1) * 4, (height - 1) * 4)});
}
// A block load of 8- or 4-bit texels, moved as 16-bit ones.
void loadBlockSmall(Scene& s, Fmt fmt, Siz siz, std::uint32_t address, std::uint32_t width, std::uint32_t height,
                    std::uint32_t palette = 0) {
    const std::uint32_t bits = siz == B8 ? 8 : 4;
    const std::uint32_t lineBytes = width * bits / 8, words = (lineBytes + 7) / 8, dxt = (2048 + words - 1) / words;
    const std::uint32_t texels16 = (width * height * bits / 8 + 1) / 2;
    s.add({textureImage(fmt, B16, 1, address), setTile(fmt, B16, 0, 0, 7), loadSync(), loadBlock(7, texels16, dxt),
           pipeSync(), setTile(fmt, siz, words, 0, 0, palette), setTileSize(0, 0, 0, (width - 1) * 4, (height - 1) * 4)});
}
// A tile load of texels (s0, t0) to (s1, t1) of a 16-bit image `imageWidth` wide.
void loadTile16(Scene& s, std::uint32_t address, std::uint32_t imageWidth, std::uint32_t s0, std::uint32_t t0,
                std::uint32_t s1, std::uint32_t t1) {
    const std::uint32_t words = ((s1 - s0 + 1) * 2 + 7) / 8;
    s.add({textureImage(RGBA, B16, imageWidth, address), setTile(RGBA, B16, words, 0, 7), loadSync(),
           loadTile(7, s0 * 4, t0 * 4, s1 * 4, t1 * 4), pipeSync(), setTile(RGBA, B16, words, 0, 0),
           setTileSize(0, s0 * 4, t0 * 4, s1 * 4, t1 * 4)});
}
// `count` RGBA16 palette entries into TMEM's upper half, from palette row `palette` on.
void loadPalette(Scene& s, std::uint32_t address, std::uint32_t count, std::uint32_t palette = 0) {
    s.add({textureImage(RGBA, B16, 1, address), setTile(RGBA, B4, 0, 256 + palette * 16, 7), loadSync(),
           loadTlut(7, count), pipeSync()});
}

// A texture rectangle of whole pixels: one-cycle rectangles end before (x1, y1); copy-mode ones
// include it (the caller passes the last pixel).
std::vector<Cmd> texRect(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::int32_t s,
                         std::int32_t t, std::int32_t dsdx, std::int32_t dtdy) {
    return textureRect(x0 * 4, y0 * 4, x1 * 4, y1 * 4, 0, s, t, dsdx, dtdy);
}

// Expected pixels of a 16-bit fill word over (x0..x1-1, y0..y1-1), by address.
void expectFill16(Scene& s, const Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                  std::uint32_t fill) {
    s.expectRect(x0, y0, x1, y1,
                 [&](std::uint32_t x, std::uint32_t y) { return console::fillPixel16(fill, image.pixelAddress(x, y)); });
}
// The background around (x0..x1-1, y0..y1-1).
void expectAround(Scene& s, const Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                  std::uint32_t value, Compare compare = Compare::Word) {
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            if (x < x0 || x >= x1 || y < y0 || y >= y1) s.expect(x, y, value, compare);
}

// A tile load of 8-bit texels (s0, t0) to (s1, t1) of an image `imageWidth` wide.
void loadTile8(Scene& s, Fmt fmt, std::uint32_t address, std::uint32_t imageWidth, std::uint32_t s0, std::uint32_t t0,
               std::uint32_t s1, std::uint32_t t1) {
    const std::uint32_t words = (s1 - s0 + 1 + 7) / 8;
    s.add({textureImage(fmt, B8, imageWidth, address), setTile(fmt, B8, words, 0, 7), loadSync(),
           loadTile(7, s0 * 4, t0 * 4, s1 * 4, t1 * 4), pipeSync(), setTile(fmt, B8, words, 0, 0),
           setTileSize(0, s0 * 4, t0 * 4, s1 * 4, t1 * 4)});
}

// A 16-bit test texture: every texel a different colour, the alpha bit alternating.
std::uint16_t ramp16(std::uint32_t s, std::uint32_t t) {
    return rgba16((s * 3 + 1) & 31, (t * 4 + 2) & 31, (31 - s - t) & 31, (s + t) & 1);
}
// A 16-entry palette and the indices that use it.
std::uint16_t paletteEntry(std::uint32_t i) { return rgba16((i * 2) & 31, 31 - i, (i * 5) & 31, i & 1); }
std::uint8_t index4(std::uint32_t s, std::uint32_t t) { return std::uint8_t((s * 7 + t * 3) & 15); }
// Indices over a 32-entry palette (8-bit textures reach past the first 16 entries).
std::uint8_t index5(std::uint32_t s, std::uint32_t t) { return std::uint8_t((s * 7 + t * 5) & 31); }

// F3DEX2 triangles in a 64 x 48 32-bit image under a 60-degree perspective, z = -200.
constexpr std::uint32_t TriW = 64, TriH = 48;
const Vtx TriVerts[3] = {{-60, -40, -200, 0, 0, 255, 0, 0}, {50, -30, -200, 0, 0, 0, 255, 0}, {-5, 50, -200, 0, 0, 0, 0, 255}};
constexpr std::uint32_t TriBack = rgba32(0x10, 0x20, 0x30, 0xFF);
Mat4 triProjection() { return perspective(60.0, double(TriW) / TriH, 10.0, 1000.0); }
// Loads projection and model view and the vertices; returns the screen positions.
void triangleScene(Scene& s, const Image& image, const Mat4& modelView, const std::vector<Vtx>& verts, ScreenVertex* out) {
    s.add({matrix(s.matrix(triProjection()), MtxProjection | MtxLoad), matrix(s.matrix(modelView), MtxModelView | MtxLoad),
           viewport(s.viewport(image)), vertices(s.vertices(verts), std::uint32_t(verts.size()), 0)});
    for (std::size_t i = 0; i < verts.size(); ++i) out[i] = project(modelView, triProjection(), image.width, image.height, verts[i]);
}
std::uint32_t shadeAt(const ScreenVertex (&v)[3], const std::array<double, 3>& w) {
    return rgba32(gouraud(v, w, 0), gouraud(v, w, 1), gouraud(v, w, 2), 0);
}

// The three coloured vertices as one F3DEX2 triangle through the perspective projection: flat (the
// first vertex's colour, exact) or Gouraud (tolerance 1: the RDP steps shade in fixed point).
void shadedTriangle(Scene& s, bool smooth) {
    const Image im = s.image(TriW, TriH, B32);
    s.clear(im, TriBack);
    oneCycle(s, ShadeOnly);
    ScreenVertex v[3];
    triangleScene(s, im, Mat4::identity(), {TriVerts[0], TriVerts[1], TriVerts[2]}, v);
    if (!smooth) {
        s.add({geometryMode(0xFFFFFFu, Shade), tri1(0, 1, 2)});
        s.expectTriangle(im, v, [](const std::array<double, 3>&) { return rgba32(255, 0, 0, 0); }, TriBack, Compare::RGB, 0);
        return;
    }
    s.add({geometryMode(0xFFFFFFu, Shade | ShadingSmooth), tri1(0, 1, 2)});
    s.expectTriangle(im, v, [&](const std::array<double, 3>& w) { return shadeAt(v, w); }, TriBack, Compare::RGB, 1);
}

// A textured F3DEX2 triangle in one cycle over a 32 x 32 texture (red counts s, green counts t),
// white vertices whose s and t are whole texels (10.5); s / w, t / w and 1 / w step linearly
// across the screen, w the eye depth -z (at one depth that is plain linear stepping).
void texturedTriangle(Scene& s, const std::array<Vtx, 3>& verts) {
    const Image im = s.image(TriW, TriH, B16);
    s.clear(im, Pair(Back16, Back16));
    const auto texel = [](std::uint32_t x, std::uint32_t y) { return rgba16(x, y, 16, 1); };
    loadBlock16(s, RGBA, s.texture16(32, 32, texel), 32, 32);
    oneCycle(s, Texel0Only, Opaque, TexPersp);
    // G_TEXTURE before the vertices (the RSP scales their s and t as it loads them): tile 0 on,
    // both scales 0xFFFF (one texel per unit of s and t, less one part in 65536).
    s.add({op(0xD7) | (1u << 1), 0xFFFFFFFFu});
    std::vector<Vtx> white(verts.begin(), verts.end());
    for (Vtx& v : white) v.r = v.g = v.b = 255;
    ScreenVertex v[3];
    triangleScene(s, im, Mat4::identity(), white, v);
    s.add({geometryMode(0xFFFFFFu, Shade | ShadingSmooth), tri1(0, 1, 2)});
    // The texel exactly (red counts s, green t: one step off is a wrong texel), except where s or
    // t lies on a texel edge.
    s.expectTriangle(im, v, [&](const std::array<double, 3>& w) -> std::optional<std::uint32_t> {
        double sw = 0, tw = 0, qw = 0;
        for (int i = 0; i < 3; ++i) {
            const double depth = -double(verts[i].z), scale = 65535.0 / 65536.0 / 32.0;
            sw += w[i] * verts[i].s * scale / depth;
            tw += w[i] * verts[i].t * scale / depth;
            qw += w[i] / depth;
        }
        if (console::nearTexelEdge(sw / qw) || console::nearTexelEdge(tw / qw)) return std::nullopt;
        const auto clampTexel = [](double c) { return std::uint32_t(std::clamp(std::floor(c), 0.0, 31.0)); };
        return std::uint32_t(texel(clampTexel(sw / qw), clampTexel(tw / qw)));
    }, Back16, Compare::RGB, 0);
}

// Raw RDP triangles (edge coefficients) over whole-pixel vertices with colours.
Cmd setOtherModes(std::uint32_t high, std::uint32_t low) { return {op(0xEF) | (high & 0xFFFFFFu), low}; }
std::uint32_t fixed16(double v) { return std::uint32_t(std::int32_t(std::lround(v * 65536.0))); }
// What a raw RDP triangle carries beyond its edges (the command's low three bits).
enum RdpBlocks : std::uint32_t { EdgesOnly = 0, ZBlock = 1, TextureBlock = 2, ShadeBlock = 4 };
// One attribute of a triangle as the RDP takes it: its value at the major edge's start (the top
// vertex) and its derivatives along x, along the major edge and along y.
struct Plane {
    double value, dx, de, dy;
};
void rdpTriangle(Scene& s, const ScreenVertex (&in)[3], std::uint32_t blocks) {
    ScreenVertex v[3] = {in[0], in[1], in[2]};
    std::sort(v, v + 3, [](const ScreenVertex& a, const ScreenVertex& b) { return a.y < b.y; });
    const ScreenVertex &h = v[0], &m = v[1], &l = v[2];
    const double dxhdy = (l.x - h.x) / (l.y - h.y), dxmdy = (m.x - h.x) / (m.y - h.y), dxldy = (l.x - m.x) / (l.y - m.y);
    // Left major (the major edge on the left) when the middle vertex lies right of it.
    const bool leftMajor = (l.x - h.x) * (m.y - h.y) - (l.y - h.y) * (m.x - h.x) < 0;
    const auto y = [](double v) { return std::uint32_t(std::lround(v * 4)) & 0x3FFFu; };
    // XH and XM are the major and middle edges' x on the top vertex's whole scanline, XL the
    // low edge's x at the middle vertex; attributes start where the major edge crosses that
    // scanline.
    const double top = std::floor(h.y);
    s.add({{op(0x08 | blocks) | (leftMajor ? 1u << 23 : 0u) | y(l.y), (y(m.y) << 16) | y(h.y)},
           {fixed16(m.x), fixed16(dxldy)},
           {fixed16(h.x + dxhdy * (top - h.y)), fixed16(dxhdy)},
           {fixed16(h.x + dxmdy * (top - h.y)), fixed16(dxmdy)}});
    // The plane through the three vertices' values, from the top vertex.
    const double det = (m.x - h.x) * (l.y - h.y) - (l.x - h.x) * (m.y - h.y);
    const auto plane = [&](double ch, double cm, double cl) {
        Plane p;
        p.dx = ((cm - ch) * (l.y - h.y) - (cl - ch) * (m.y - h.y)) / det;
        p.dy = ((cl - ch) * (m.x - h.x) - (cm - ch) * (l.x - h.x)) / det;
        p.de = p.dy + p.dx * dxhdy;
        p.value = ch + p.de * (top - h.y);
        return p;
    };
    // A block of four attributes, each 16.16 split in integer and fraction halves.
    const auto block = [&](const std::array<Plane, 4>& a) {
        const auto hi = [](double x, double y) { return (fixed16(x) & 0xFFFF0000u) | (fixed16(y) >> 16); };
        const auto lo = [](double x, double y) { return (fixed16(x) << 16) | (fixed16(y) & 0xFFFFu); };
        s.add({{hi(a[0].value, a[1].value), hi(a[2].value, a[3].value)}, {hi(a[0].dx, a[1].dx), hi(a[2].dx, a[3].dx)},
               {lo(a[0].value, a[1].value), lo(a[2].value, a[3].value)}, {lo(a[0].dx, a[1].dx), lo(a[2].dx, a[3].dx)},
               {hi(a[0].de, a[1].de), hi(a[2].de, a[3].de)}, {hi(a[0].dy, a[1].dy), hi(a[2].dy, a[3].dy)},
               {lo(a[0].de, a[1].de), lo(a[2].de, a[3].de)}, {lo(a[0].dy, a[1].dy), lo(a[2].dy, a[3].dy)}});
    };
    if ((blocks & ShadeBlock) != 0) {
        std::array<Plane, 4> c;
        for (int k = 0; k < 4; ++k)
            c[std::size_t(k)] = k < 3 ? plane(h.rgb[k], m.rgb[k], l.rgb[k]) : plane(255, 255, 255);
        block(c);
    }
    // s and t in s10.5 (32 a texel), no perspective: w 0.
    if ((blocks & TextureBlock) != 0)
        block({plane(h.s * 32, m.s * 32, l.s * 32), plane(h.t * 32, m.t * 32, l.t * 32), Plane{0, 0, 0, 0},
               Plane{0, 0, 0, 0}});
    // z in s15.16: value, d/dx, d/de, d/dy.
    if ((blocks & ZBlock) != 0) {
        const Plane z = plane(h.z, m.z, l.z);
        s.add({{fixed16(z.value), fixed16(z.dx)}, {fixed16(z.de), fixed16(z.dy)}});
    }
}
// A raw RDP list's set-up: a 48 x 40 32-bit image cleared to `back`, then one-cycle drawing.
constexpr std::uint32_t RawW = 48, RawH = 40, RawBack = rgba32(0x08, 0x10, 0x18, 0xFF);
Image rdpListImage(Scene& s, const Combine& c) {
    s.rdpList = true;
    const Image image = s.image(RawW, RawH, B32);
    s.add({setOtherModes(ColorDitherOff | AlphaDitherOff | (Fill << CycleShift), 0), fillColor(RawBack),
           fillRect(0, 0, (RawW - 1) * 4, (RawH - 1) * 4), pipeSync(),
           setOtherModes(ColorDitherOff | AlphaDitherOff | (OneCycle << CycleShift), Opaque), setCombine(c)});
    return image;
}
// A raw RDP triangle's pixels judged by the RDP's own coverage: it walks each pixel row as four
// sub-scanlines (y + 0, 1/4, 1/2, 3/4, those from the top vertex's y down to before the bottom's),
// each spanning from the left edge's x to the right edge's in eighths of a pixel. A pixel that
// every sub-scanline covers wholly is `inside`, one that no sub-scanline reaches is `outside`;
// partly covered pixels are not judged. An eighth of slack stands for the span's rounding.
void expectRdpCoverage(Scene& s, const Image& image, const ScreenVertex (&in)[3], std::uint32_t inside,
                       std::uint32_t outside) {
    ScreenVertex v[3] = {in[0], in[1], in[2]};
    std::sort(v, v + 3, [](const ScreenVertex& a, const ScreenVertex& b) { return a.y < b.y; });
    const auto xAt = [](const ScreenVertex& a, const ScreenVertex& b, double y) {
        return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
    };
    constexpr double Slack = 1.0 / 8.0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        double whole[2] = {-1e9, 1e9}, reach[2] = {1e9, -1e9};  // the span every sub-scanline covers; any reaches
        bool allRows = true, anyRow = false;
        for (int k = 0; k < 4; ++k) {
            const double yy = y + k / 4.0;
            if (yy < v[0].y || yy >= v[2].y) {
                allRows = false;
                continue;
            }
            const double major = xAt(v[0], v[2], yy);
            const double minor = yy < v[1].y ? xAt(v[0], v[1], yy) : xAt(v[1], v[2], yy);
            const double left = std::min(major, minor), right = std::max(major, minor);
            whole[0] = std::max(whole[0], left);
            whole[1] = std::min(whole[1], right);
            reach[0] = std::min(reach[0], left);
            reach[1] = std::max(reach[1], right);
            anyRow = true;
        }
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (allRows && whole[0] <= x - Slack && whole[1] >= x + 1 + Slack) s.expect(x, y, inside, Compare::RGB);
            else if (!anyRow || reach[1] <= x - Slack || reach[0] >= x + 1 + Slack) s.expect(x, y, outside, Compare::RGB);
        }
    }
}

const ScreenVertex LeftMajorTri[3] = {{6, 4, {255, 0, 0}}, {40, 18, {0, 255, 0}}, {10, 36, {0, 0, 255}}};
const ScreenVertex RightMajorTri[3] = {{38, 3, {250, 200, 0}}, {8, 20, {0, 60, 250}}, {42, 37, {120, 0, 200}}};

// Two frames: a display list that leaves the RSP's geometry mode as `geometry` (F3DEX2 bits:
// culling, or smooth shading off), then an RDP list with one shaded triangle: the RDP's own
// triangles are never culled by the RSP's last geometry mode (left- and right-major triangles
// wind opposite ways) and are shaded by their own shade block, smooth whatever the RSP's mode.
PixelCase rdpAfterGeometryRow(const char* name, std::uint32_t geometry, const ScreenVertex (&tri)[3]) {
    return {name, [=, &tri](Scene& s) {
                if (s.frame == 0) {
                    const Image im = s.image(RawW, RawH, B32);
                    s.clear(im, RawBack);
                    s.add(geometryMode(0xFFFFFFu, geometry));
                    s.expectRect(0, 0, RawW, RawH, RawBack, Compare::RGB);
                    return;
                }
                const Image im = rdpListImage(s, {AZero, BZero, CZero, DShade, AlZero, AlZero, AlCZero, AlShade});
                rdpTriangle(s, tri, ShadeBlock);
                s.expectTriangle(im, tri, [&](const std::array<double, 3>& w) {
                    return rgba32(gouraud(tri, w, 0), gouraud(tri, w, 1), gouraud(tri, w, 2), 0);
                }, RawBack, Compare::RGB, 1);
            },
            2};
}

// ---- Culling and clipping, by the RSP's rules: a triangle's clip-space vertices, the polygon the
// microcode clips it to (near plane z = -w, the x and y planes at the clip ratio times w), and
// the pixels of that polygon on the viewport.
struct Clip4 {
    double v[4];
};
Clip4 clipSpace(const Mat4& modelView, const Mat4& projection, const Vtx& in) {
    const Mat4 mv = fixedPoint(modelView), p = fixedPoint(projection);
    const double pos[4] = {double(in.x), double(in.y), double(in.z), 1.0};
    double eye[4] = {};
    Clip4 out{};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) eye[j] += pos[i] * mv.m[i][j];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) out.v[j] += eye[i] * p.m[i][j];
    return out;
}
// Keeps the part of the polygon where plane(v) >= 0.
std::vector<Clip4> clipPolygon(const std::vector<Clip4>& polygon, const std::function<double(const Clip4&)>& plane) {
    std::vector<Clip4> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Clip4& a = polygon[i];
        const Clip4& b = polygon[(i + 1) % polygon.size()];
        const double da = plane(a), db = plane(b);
        if (da >= 0) out.push_back(a);
        if ((da >= 0) != (db >= 0)) {
            const double t = da / (da - db);
            Clip4 c{};
            for (int k = 0; k < 4; ++k) c.v[k] = a.v[k] + t * (b.v[k] - a.v[k]);
            out.push_back(c);
        }
    }
    return out;
}
// A viewport of the image: its centre and half extents in pixels.
struct View {
    double cx, cy, hx, hy;
};
std::uint32_t viewportAt(Scene& s, const View& v) {
    const std::uint32_t at = s.allocate(16);
    const auto q = [](double pixels) { return std::uint16_t(std::int16_t(std::lround(pixels * 4))); };
    const std::uint16_t words[8] = {q(v.hx), q(v.hy), 511, 0, q(v.cx), q(v.cy), 511, 0};
    for (std::uint32_t i = 0; i < 8; ++i) s.u16(at + 2 * i, words[i]);
    return at;
}
// Every pixel of the image: `inside` where its centre lies at least a pixel inside the triangle
// as the microcode clips it at the near plane and at `ratio` times the viewport, `outside` where
// it lies at least a pixel outside; nothing at all when the polygon has no area left.
void expectClipped(Scene& s, const Image& image, const Mat4& modelView, const Mat4& projection, const View& view,
                   const Vtx (&verts)[3], double ratio, std::uint32_t inside, std::uint32_t outside) {
    std::vector<Clip4> polygon;
    for (const Vtx& v : verts) polygon.push_back(clipSpace(modelView, projection, v));
    polygon = clipPolygon(polygon, [](const Clip4& c) { return c.v[2] + c.v[3]; });
    for (int axis = 0; axis < 2; ++axis) {
        polygon = clipPolygon(polygon, [=](const Clip4& c) { return ratio * c.v[3] - c.v[axis]; });
        polygon = clipPolygon(polygon, [=](const Clip4& c) { return ratio * c.v[3] + c.v[axis]; });
    }
    std::vector<std::array<double, 2>> screen;
    for (const Clip4& c : polygon)
        screen.push_back({c.v[0] / c.v[3] * view.hx + view.cx, -c.v[1] / c.v[3] * view.hy + view.cy});
    double area = 0;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        const auto& a = screen[i];
        const auto& b = screen[(i + 1) % screen.size()];
        area += a[0] * b[1] - b[0] * a[1];
    }
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            double nearest = screen.size() < 3 ? -1e9 : 1e9;
            for (std::size_t i = 0; i < screen.size() && screen.size() >= 3; ++i) {
                const auto& a = screen[i];
                const auto& b = screen[(i + 1) % screen.size()];
                const double cross = (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
                nearest = std::min(nearest, (area > 0 ? cross : -cross) / std::hypot(b[0] - a[0], b[1] - a[1]));
            }
            if (nearest >= 1.0) s.expect(x, y, inside, Compare::RGB);
            else if (nearest <= -1.0) s.expect(x, y, outside, Compare::RGB);
        }
    }
}
constexpr std::uint32_t CullFront = 0x200;  // F3DEX2's G_CULL_FRONT (CullBack is G_CULL_BACK)
constexpr std::uint32_t ClipWhite = rgba32(255, 255, 255, 0);
// The triangle rows' scene with one flat white triangle: projection, model view, a viewport and
// the vertices, then the geometry mode and the clip ratio (F3DEX2 starts at 2).
void clippedTriangle(Scene& s, const Image& image, const Mat4& projection, const View& view, const Vtx (&verts)[3],
                     std::uint32_t geometry, std::int16_t ratio) {
    oneCycle(s, ShadeOnly);
    std::vector<Vtx> vs(verts, verts + 3);
    for (Vtx& v : vs) v.r = v.g = v.b = 255;
    s.add({matrix(s.matrix(projection), MtxProjection | MtxLoad), matrix(s.matrix(Mat4::identity()), MtxModelView | MtxLoad),
           viewport(viewportAt(s, view))});
    // G_MOVEWORD G_MW_CLIP: negative x and y ratios, then positive ones.
    const std::uint32_t negative = std::uint16_t(-ratio), positive = std::uint16_t(ratio);
    for (std::uint32_t offset : {0x04u, 0x0Cu}) s.add(Cmd{op(0xDB) | (0x04u << 16) | offset, negative});
    for (std::uint32_t offset : {0x14u, 0x1Cu}) s.add(Cmd{op(0xDB) | (0x04u << 16) | offset, positive});
    s.add({vertices(s.vertices(vs), 3, 0), geometryMode(0xFFFFFFu, Shade | geometry), tri1(0, 1, 2)});
}
// A culling row: TriVerts are counter-clockwise on screen (front-facing); `front` false turns
// them around. The console culls back faces with G_CULL_BACK, front faces with G_CULL_FRONT.
PixelCase cullRow(const char* name, std::uint32_t geometry, bool front, Context context = Context::Shared) {
    return {name, [=](Scene& s) {
                const Image im = s.image(TriW, TriH, B32);
                s.clear(im, TriBack);
                const Vtx verts[3] = {TriVerts[0], front ? TriVerts[1] : TriVerts[2], front ? TriVerts[2] : TriVerts[1]};
                const View view{TriW / 2.0, TriH / 2.0, TriW / 2.0, TriH / 2.0};
                clippedTriangle(s, im, triProjection(), view, verts, geometry, 2);
                const bool culled = (geometry & (front ? CullFront : CullBack)) != 0;
                if (culled) s.expectRect(0, 0, TriW, TriH, TriBack, Compare::RGB);
                else expectClipped(s, im, Mat4::identity(), triProjection(), view, verts, 2, ClipWhite, TriBack);
            },
            1, context};
}
// A floor under the perspective camera cut at the near plane; `nearZ` is its nearest vertex's z.
PixelCase nearPlaneRow(const char* name, std::int16_t nearZ, Context context = Context::Shared) {
    return {name, [=](Scene& s) {
                const Image im = s.image(TriW, TriH, B32);
                s.clear(im, TriBack);
                const Vtx verts[3] = {{-60, -2, -200}, {60, -2, -200}, {0, -2, nearZ}};
                const View view{TriW / 2.0, TriH / 2.0, TriW / 2.0, TriH / 2.0};
                clippedTriangle(s, im, triProjection(), view, verts, 0, 2);
                expectClipped(s, im, Mat4::identity(), triProjection(), view, verts, 2, ClipWhite, TriBack);
            },
            1, context};
}
// A triangle reaching 1.7 times a 32 x 24 viewport's half width, under the clip ratio `ratio`.
PixelCase clipRatioRow(const char* name, std::int16_t ratio, Context context = Context::Shared) {
    return {name, [=](Scene& s) {
                const Image im = s.image(TriW, TriH, B32);
                s.clear(im, TriBack);
                Mat4 ortho = Mat4::identity();
                ortho.m[0][0] = ortho.m[1][1] = ortho.m[2][2] = 0.01;
                const Vtx verts[3] = {{-50, 90, 0}, {170, 90, 0}, {-50, -90, 0}};
                const View view{TriW / 2.0, TriH / 2.0, 16, 12};
                clippedTriangle(s, im, ortho, view, verts, 0, ratio);
                expectClipped(s, im, Mat4::identity(), ortho, view, verts, ratio, ClipWhite, TriBack);
            },
            1, context};
}

// Depth rows: a 64 x 48 16-bit colour image and a z image of the same size; shaded quads at
// three depths under an orthographic projection (clip = model / 100, as 15.16 values), the
// viewport's z scale and translate 511 (G_MAXZ 1023). The RDP's 18-bit depth is 256 times the
// screen z, and a pixel passes the z compare when its depth is below the stored one.
constexpr std::uint32_t DepthW = 64, DepthH = 48;
constexpr std::uint16_t ZFar = 0xFFFC;  // the z word games clear with
constexpr std::uint32_t ZCompare = 0x10, ZUpdate = 0x20, ZBuffer = 0x1;  // render mode; F3DEX2 G_ZBUFFER
constexpr std::uint32_t ZModeDecal = 0xC00;  // ZMODE_DEC: drawn only within the stored depth's delta
constexpr std::uint16_t DepthBack = rgba16(2, 2, 2, 1);
// Over pixels [x0, x1) x [y0, y1), at a vertex z, in one colour, drawn with these z bits.
struct DepthQuad {
    std::uint32_t x0, y0, x1, y1;
    std::int16_t z;
    std::uint8_t r, g, b;
    std::uint32_t zModes = ZCompare | ZUpdate;
};
constexpr DepthQuad FarQuad{8, 6, 40, 30, 60, 0, 0, 255};
constexpr DepthQuad MiddleQuad{16, 12, 48, 36, 0, 0, 255, 0};
constexpr DepthQuad NearQuad{24, 18, 56, 42, -60, 255, 0, 0};
Mat4 depthProjection() {
    Mat4 p = Mat4::identity();
    p.m[0][0] = p.m[1][1] = p.m[2][2] = 0.01;
    return p;
}
// The RDP's 18-bit depth of a quad's vertex z: clip z on the viewport (scale and translate 511).
std::uint32_t quadDepth(std::int16_t z) {
    const double clip = z * fixedPoint(depthProjection()).m[2][2];
    return consoledepth::depthOfScreenZ(clip * 511.0 + 511.0);
}
// Depth expectations allow two mantissa steps of the z word: the RSP's transform and the RDP's z
// stepping round in fixed point.
constexpr std::uint32_t DepthSteps = 2;
// How a frame clears its z image before the quads.
enum class ZClear {
    Fill,              // the colour image pointed at the z image, a fill of 0xFFFC
    FillBeforeNaming,  // the same before the frame names its z image
    CPU,               // the CPU writes 0xFFFC over it before the frame
    None,              // as the case left it in RAM
};
// One frame: the z image named and cleared as asked, the colour image cleared, the quads in order;
// then the expectations from the console's z rules over the z words the frame started from
// (`startZ`, what a CPU clear or the case wrote).
void depthFrame(Scene& s, ZClear clear, const std::vector<DepthQuad>& quads,
                const std::function<std::uint16_t(std::uint32_t, std::uint32_t)>& startZ = nullptr) {
    const Image z = s.zImage(DepthW, DepthH);
    const Cmd nameZ{op(0xFE), z.address};
    if (clear == ZClear::CPU)
        for (std::uint32_t y = 0; y < DepthH; ++y)
            for (std::uint32_t x = 0; x < DepthW; ++x) s.u16(z.pixelAddress(x, y), ZFar);
    if (clear == ZClear::Fill) s.add(nameZ);
    if (clear == ZClear::Fill || clear == ZClear::FillBeforeNaming) {
        s.add({colorImage(RGBA, B16, DepthW, z.address), scissor(0, 0, DepthW * 4, DepthH * 4)});
        s.clear(z, Pair(ZFar, ZFar));
    }
    if (clear != ZClear::Fill) s.add(nameZ);
    const Image im = s.image(DepthW, DepthH, B16);
    s.clear(im, Pair(DepthBack, DepthBack));
    const Mat4 projection = depthProjection();
    s.add({matrix(s.matrix(projection), MtxProjection | MtxLoad), matrix(s.matrix(Mat4::identity()), MtxModelView | MtxLoad),
           viewport(s.viewport(im)), geometryMode(0, Shade | ZBuffer)});
    for (const DepthQuad& q : quads) {
        oneCycle(s, ShadeOnly, Opaque | q.zModes);
        // Model units: a pixel edge px lies at (px - 32) x 100 / 32, py at (24 - py) x 100 / 24.
        const auto mx = [](std::uint32_t px) { return std::int16_t((std::int32_t(px) - 32) * 100 / 32); };
        const auto my = [](std::uint32_t py) { return std::int16_t((24 - std::int32_t(py)) * 100 / 24); };
        const std::vector<Vtx> v = {{mx(q.x0), my(q.y0), q.z, 0, 0, q.r, q.g, q.b},
                                    {mx(q.x1), my(q.y0), q.z, 0, 0, q.r, q.g, q.b},
                                    {mx(q.x1), my(q.y1), q.z, 0, 0, q.r, q.g, q.b},
                                    {mx(q.x0), my(q.y1), q.z, 0, 0, q.r, q.g, q.b}};
        s.add({vertices(s.vertices(v), 4, 0), tri2(0, 1, 2, 0, 2, 3)});
    }
    // The console, pixel by pixel; pixels within a pixel of a quad's edge are not compared.
    for (std::uint32_t y = 0; y < DepthH; ++y) {
        for (std::uint32_t x = 0; x < DepthW; ++x) {
            bool nearEdge = false;
            for (const DepthQuad& q : quads) {
                const bool nearX = x + 1 >= q.x0 && x <= q.x0 + 1, nearX1 = x + 1 >= q.x1 && x <= q.x1 + 1;
                const bool nearY = y + 1 >= q.y0 && y <= q.y0 + 1, nearY1 = y + 1 >= q.y1 && y <= q.y1 + 1;
                const bool inX = x + 1 >= q.x0 && x <= q.x1 + 1, inY = y + 1 >= q.y0 && y <= q.y1 + 1;
                nearEdge |= ((nearX || nearX1) && inY) || ((nearY || nearY1) && inX);
            }
            if (nearEdge) continue;
            const std::uint16_t start = startZ ? startZ(x, y) : ZFar;
            std::uint32_t depth = consoledepth::depthOfWord(start), steps = 0;
            std::uint16_t color = DepthBack;
            for (const DepthQuad& q : quads) {
                if (x < q.x0 || x >= q.x1 || y < q.y0 || y >= q.y1) continue;
                const std::uint32_t d = quadDepth(q.z);
                const bool decal = (q.zModes & ZModeDecal) == ZModeDecal && (q.zModes & ZCompare) != 0;
                // A decal on the surface it decorates (flat quads: the same depth), never where
                // nothing was drawn (the largest depth).
                if (decal && (depth >= 0x3FFFFu || d != depth)) continue;
                if (!decal && (q.zModes & ZCompare) != 0 && d >= depth) continue;
                color = console::to16(q.r, q.g, q.b);
                if ((q.zModes & ZUpdate) != 0) {
                    depth = d;
                    steps = DepthSteps;
                }
            }
            s.expect(x, y, color, Compare::RGB);
            s.expectDepth(x, y, depth, steps);
        }
    }
}

// RSP fog: G_MW_FOG as gSPFogPosition(400, 1000) sets it (multiplier 128000 / (max - min), offset
// (500 - min) x 256 / (max - min)); the vertex alpha becomes z / w x multiplier + offset, clamped to
// 0..255, and the blender mixes the fog colour in by it (FOG, SHADE_A, IN, 1 - A). The triangle
// lies at one eye depth `z` under a projection whose middle (z / w = 0) is at z = -279.
PixelCase fogRow(const char* name, std::int16_t z, std::uint32_t tolerance) {
    return {name, [=](Scene& s) {
                const Image im = s.image(TriW, TriH, B32);
                s.clear(im, TriBack);
                constexpr std::int32_t FogMin = 400, FogMax = 1000;
                const std::int32_t multiplier = 128000 / (FogMax - FogMin), offset = (500 - FogMin) * 256 / (FogMax - FogMin);
                const std::uint32_t fog = 0x40C0F0FFu, prim = 0xF0602000u;
                oneCycle(s, PrimOnly, ForceBlend | blender(BlFog, BlAShade, BlIn, Bl1MA));
                const Mat4 projection = perspective(60.0, double(TriW) / TriH, 150.0, 2000.0);
                // The table's triangle scaled to the depth: the same pixels at any z.
                std::vector<Vtx> verts;
                for (const Vtx& v : TriVerts)
                    verts.push_back({std::int16_t(v.x * z / -200), std::int16_t(v.y * z / -200), z, 0, 0, 255, 255, 255});
                s.add({fogColor(fog), primColor(prim), matrix(s.matrix(projection), MtxProjection | MtxLoad),
                       matrix(s.matrix(Mat4::identity()), MtxModelView | MtxLoad), viewport(s.viewport(im)),
                       Cmd{op(0xDB) | (0x08u << 16), (std::uint32_t(std::uint16_t(multiplier)) << 16) | std::uint16_t(offset)},
                       geometryMode(0xFFFFFFu, Shade | ShadingSmooth | Fog), vertices(s.vertices(verts), 3, 0), tri1(0, 1, 2)});
                ScreenVertex v[3];
                for (int i = 0; i < 3; ++i) v[i] = project(Mat4::identity(), projection, im.width, im.height, verts[std::size_t(i)]);
                const Mat4 p = fixedPoint(projection);
                const double clipZ = z * p.m[2][2] + p.m[3][2], clipW = z * p.m[2][3];
                const double alpha = std::clamp(std::floor(clipZ / clipW * multiplier + offset), 0.0, 255.0);
                std::uint32_t out = 0;
                for (int i = 0; i < 3; ++i)
                    out |= console::blend(console::channel(fog, i), console::channel(prim, i), std::uint32_t(alpha)) << (24 - 8 * i);
                s.expectTriangle(im, v, [=](const std::array<double, 3>&) { return out; }, TriBack, Compare::RGB, tolerance);
            }};
}

std::vector<PixelCase> table() {
    return {
    // ---- Fills: fill mode writes the fill word; 16-bit images take its halfwords by address.
    {"Fill16WholeImageSameHalfwords",
     [](Scene& s) {
         const Image im = s.image(40, 30, B16);
         s.clear(im, Pair(HalfA, HalfA));
         s.expectRect(0, 0, 40, 30, HalfA);
     }},
    {"Fill16TwoHalfwordsEvenWidth",
     [](Scene& s) {
         const Image im = s.image(40, 30, B16);
         s.clear(im, Pair(HalfA, HalfB));
         expectFill16(s, im, 0, 0, 40, 30, Pair(HalfA, HalfB));
     }},
    {"Fill16TwoHalfwordsOddWidth",  // rows start on either halfword: the address decides
     [](Scene& s) {
         const Image im = s.image(33, 9, B16);
         s.clear(im, Pair(HalfA, HalfB));
         expectFill16(s, im, 0, 0, 33, 9, Pair(HalfA, HalfB));
     }},
    {"Fill16OddSizedRectangleInclusiveEdges",
     [](Scene& s) {
         const Image im = s.image(40, 30, B16);
         s.clear(im, Pair(Back16, Back16), Fill);
         s.add({fillColor(Pair(HalfA, HalfB)), fillRect(5 * 4, 3 * 4, 13 * 4, 10 * 4)});
         expectFill16(s, im, 5, 3, 14, 11, Pair(HalfA, HalfB));
         expectAround(s, im, 5, 3, 14, 11, Back16);
     }},
    {"Fill16FractionalEdges",  // upper-left rounds down to its pixel, lower-right includes its pixel
     [](Scene& s) {
         const Image im = s.image(40, 30, B16);
         s.clear(im, Pair(Back16, Back16), Fill);
         s.add({fillColor(Pair(HalfB, HalfB)), fillRect(5 * 4 + 2, 3 * 4 + 1, 12 * 4 + 1, 9 * 4 + 3)});
         s.expectRect(5, 3, 13, 10, HalfB);
         expectAround(s, im, 5, 3, 13, 10, Back16);
     }},
    {"Fill32WordAndRectangle",
     [](Scene& s) {
         const Image im = s.image(24, 20, B32);
         s.clear(im, 0x10203040u, Fill);
         s.add({fillColor(0xF0E0D0C0u), fillRect(3 * 4, 4 * 4, 10 * 4, 7 * 4)});
         s.expectRect(3, 4, 11, 8, 0xF0E0D0C0u);
         expectAround(s, im, 3, 4, 11, 8, 0x10203040u);
     }},
    {"Fill32OddImageFractionalEdges",  // 32-bit words, an odd width; the edges round as in 16-bit images
     [](Scene& s) {
         const Image im = s.image(25, 13, B32);
         s.clear(im, 0x08101820u, Fill);
         s.add({fillColor(0xC0A08060u), fillRect(3 * 4 + 3, 2 * 4 + 2, 20 * 4 + 1, 10 * 4 + 2)});
         s.expectRect(3, 2, 21, 11, 0xC0A08060u);
         expectAround(s, im, 3, 2, 21, 11, 0x08101820u);
     }},
    {"Fill16Scissored",  // the scissor's lower-right edge is exclusive
     [](Scene& s) {
         const Image im = s.image(40, 30, B16);
         s.clear(im, Pair(Back16, Back16), Fill);
         s.add({scissor(10 * 4, 8 * 4, 30 * 4, 20 * 4), fillColor(Pair(HalfA, HalfA)), fillRect(0, 0, 39 * 4, 29 * 4)});
         s.expectRect(10, 8, 30, 20, HalfA);
         expectAround(s, im, 10, 8, 30, 20, Back16);
     }},
    {"OneCycleRectangleExclusiveEdges",  // one cycle: the lower-right edge is not drawn
     [](Scene& s) {
         const Image im = s.image(40, 30, B16);
         s.clear(im, Pair(Back16, Back16));
         oneCycle(s, Constant1);
         s.add(fillRect(8 * 4, 6 * 4, 20 * 4, 15 * 4));
         s.expectRect(8, 6, 20, 15, 0xFFFE, Compare::RGB);
         expectAround(s, im, 8, 6, 20, 15, Back16);
     }},
    {"OneCyclePrimitiveColourRectangle",
     [](Scene& s) {
         const Image im = s.image(24, 20, B32);
         s.clear(im, 0x000000FFu);
         oneCycle(s, PrimOnly);
         s.add({primColor(0x80C040FFu), fillRect(4 * 4, 2 * 4, 14 * 4, 9 * 4)});
         s.expectRect(4, 2, 14, 9, 0x80C04000u, Compare::RGB);
         expectAround(s, im, 4, 2, 14, 9, 0x000000FFu);
     }},
    // The coverage the blender writes into a 16-bit pixel's alpha bit (one cycle, no image read,
    // a low combined alpha): CVG_DST_CLAMP with force blend and without it, and CVG_DST_FULL (zap),
    // write full coverage (bit 1) whatever the alpha.
    {"OneCycleCoverageBitTheBlenderWrites",
     [](Scene& s) {
         const Image im = s.image(40, 12, B16);
         constexpr std::uint16_t Back = rgba16(2, 4, 6, 0);
         s.clear(im, Pair(Back, Back));
         oneCycle(s, PrimOnly);
         s.add(primColor(0xF8800C40u));  // alpha 0x40
         constexpr std::uint32_t CvgZap = 2u << 8;  // CVG_DST_FULL
         const std::uint32_t x0[3] = {2, 14, 26};
         const std::uint32_t modes[3] = {Opaque, blender(BlIn, BlA0, BlIn, BlA1), Opaque | CvgZap};
         for (int i = 0; i < 3; ++i) {
             s.add({pipeSync(), renderMode(modes[i]), fillRect(x0[i] * 4, 2 * 4, (x0[i] + 10) * 4, 10 * 4)});
             s.expectRect(x0[i], 2, x0[i] + 10, 10, console::to16(0xF8, 0x80, 0x0C, 1));
         }
         for (std::uint32_t y = 0; y < 12; ++y)
             for (std::uint32_t x = 0; x < 40; ++x)
                 if (y < 2 || y >= 10 || x < 2 || (x >= 12 && x < 14) || (x >= 24 && x < 26) || x >= 36) s.expect(x, y, Back);
     }},
    // CVG_DST_SAVE: with image read the pixel keeps the memory's coverage bit (0 on the left half,
    // 1 on the right); without it the memory's coverage counts as full and the bit is 1 on both,
    // as it is with CVG_DST_FULL and image read.
    {"OneCycleCoverageSaveKeepsTheMemorysBit",
     [](Scene& s) {
         const Image im = s.image(40, 16, B16);
         constexpr std::uint16_t Back0 = rgba16(2, 4, 6, 0), Back1 = rgba16(2, 4, 6, 1);
         constexpr std::uint32_t CvgFull = 2u << 8, CvgSave = 3u << 8;  // CVG_DST_FULL, CVG_DST_SAVE
         s.clear(im, Pair(Back0, Back0), Fill);
         s.add({fillColor(Pair(Back1, Back1)), fillRect(20 * 4, 0, 39 * 4, 15 * 4)});
         oneCycle(s, PrimOnly, Opaque | ImageRead | CvgSave);
         s.add({primColor(0xF8800C40u), fillRect(4 * 4, 2 * 4, 36 * 4, 5 * 4)});
         s.add({pipeSync(), renderMode(Opaque | CvgSave), fillRect(4 * 4, 7 * 4, 36 * 4, 10 * 4)});
         s.add({pipeSync(), renderMode(Opaque | ImageRead | CvgFull), fillRect(4 * 4, 11 * 4, 36 * 4, 14 * 4)});
         const auto drawn = [](std::uint32_t a) { return console::to16(0xF8, 0x80, 0x0C, a); };
         for (std::uint32_t y = 0; y < 16; ++y)
             for (std::uint32_t x = 0; x < 40; ++x) {
                 const bool left = x < 20, inside = x >= 4 && x < 36;
                 if (inside && y >= 2 && y < 5) s.expect(x, y, drawn(left ? 0 : 1));
                 else if (inside && ((y >= 7 && y < 10) || (y >= 11 && y < 14))) s.expect(x, y, drawn(1));
                 else s.expect(x, y, left ? Back0 : Back1);
             }
     }},
    {"OneCycleScissored",
     [](Scene& s) {
         const Image im = s.image(40, 30, B16);
         s.clear(im, Pair(Back16, Back16));
         oneCycle(s, Constant1);
         s.add({scissor(6 * 4, 5 * 4, 17 * 4, 12 * 4), fillRect(2 * 4, 2 * 4, 30 * 4, 25 * 4)});
         s.expectRect(6, 5, 17, 12, 0xFFFE, Compare::RGB);
         expectAround(s, im, 6, 5, 17, 12, Back16);
     }},

    // ---- Texture rectangles: copy mode writes texels as they are (lower-right inclusive, four
    // pixels a step); one cycle samples them through the combiner (point sampling).
    {"TexRectOneCycleRGBA16Block",
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16));
         loadBlock16(s, RGBA, s.texture16(8, 8, ramp16), 8, 8);
         oneCycle(s, Texel0Only);
         s.add(texRect(4, 2, 12, 10, 0, 0, 1 << 10, 1 << 10));
         s.expectRect(4, 2, 12, 10, [](std::uint32_t x, std::uint32_t y) { return ramp16(x - 4, y - 2); }, Compare::RGB);
         expectAround(s, im, 4, 2, 12, 10, Back16);
     }},
    {"TexRectCopyRGBA16Tile",  // texels (4, 2)-(11, 9) of a 16 x 12 image, alpha bits kept
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16), Copy);
         loadTile16(s, s.texture16(16, 12, ramp16), 16, 4, 2, 11, 9);
         s.add(texRect(10, 3, 17, 10, 4 << 5, 2 << 5, 4 << 10, 1 << 10));
         s.expectRect(10, 3, 18, 11, [](std::uint32_t x, std::uint32_t y) { return ramp16(x - 10 + 4, y - 3 + 2); });
         expectAround(s, im, 10, 3, 18, 11, Back16);
     }},
    {"TexRectCopyCI8ThroughTlut",
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16), Copy);
         std::uint32_t palette = s.texture16(16, 1, [](std::uint32_t i, std::uint32_t) { return paletteEntry(i); });
         loadPalette(s, palette, 16);
         loadBlockSmall(s, CI, B8, s.texture8(8, 8, index4), 8, 8);
         s.add({pipeSync(), otherModeHigh(Copy, TlutRGBA16)});
         s.add(texRect(3, 4, 10, 11, 0, 0, 4 << 10, 1 << 10));
         s.expectRect(3, 4, 11, 12, [](std::uint32_t x, std::uint32_t y) { return paletteEntry(index4(x - 3, y - 4)); });
         expectAround(s, im, 3, 4, 11, 12, Back16);
     }},
    {"TexRectOneCycleCI4PaletteTwoThroughTlut",
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16));
         std::uint32_t palette = s.texture16(16, 1, [](std::uint32_t i, std::uint32_t) { return paletteEntry(i); });
         loadPalette(s, palette, 16, 2);
         loadBlockSmall(s, CI, B4, s.texture4(16, 4, index4), 16, 4, 2);
         oneCycle(s, Texel0Only, Opaque, TlutRGBA16);
         s.add(texRect(6, 5, 22, 9, 0, 0, 1 << 10, 1 << 10));
         s.expectRect(6, 5, 22, 9, [](std::uint32_t x, std::uint32_t y) { return paletteEntry(index4(x - 6, y - 5)); },
                      Compare::RGB);
         expectAround(s, im, 6, 5, 22, 9, Back16);
     }},
    {"TexRectOneCycleIA8",  // intensity in the upper nibble, widened to 8 bits (x 17)
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16));
         const auto ia = [](std::uint32_t x, std::uint32_t y) { return std::uint8_t((((x * 2 + y) & 15u) << 4) | 15u); };
         loadBlockSmall(s, IA, B8, s.texture8(8, 8, ia), 8, 8);
         oneCycle(s, Texel0Only);
         s.add(texRect(2, 3, 10, 11, 0, 0, 1 << 10, 1 << 10));
         s.expectRect(2, 3, 10, 11, [&](std::uint32_t x, std::uint32_t y) {
             const std::uint32_t i = (ia(x - 2, y - 3) >> 4) * 17;
             return std::uint32_t(console::to16(i, i, i));
         }, Compare::RGB);
         expectAround(s, im, 2, 3, 10, 11, Back16);
     }},
    {"TexRectOneCycleStepTwo",  // s steps two texels a pixel, from the pixel's own left edge
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16));
         loadBlock16(s, RGBA, s.texture16(16, 8, ramp16), 16, 8);
         oneCycle(s, Texel0Only);
         s.add(texRect(5, 4, 13, 12, 0, 0, 2 << 10, 1 << 10));
         s.expectRect(5, 4, 13, 12, [](std::uint32_t x, std::uint32_t y) { return ramp16(2 * (x - 5), y - 4); }, Compare::RGB);
         expectAround(s, im, 5, 4, 13, 12, Back16);
     }},
    {"TexRectCopyStepTwo",
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16), Copy);
         loadBlock16(s, RGBA, s.texture16(16, 8, ramp16), 16, 8);
         s.add(texRect(5, 4, 12, 11, 0, 0, 8 << 10, 1 << 10));
         s.expectRect(5, 4, 13, 12, [](std::uint32_t x, std::uint32_t y) { return ramp16(2 * (x - 5), y - 4); });
         expectAround(s, im, 5, 4, 13, 12, Back16);
     }},

    {"TexRectOneCycleMirrorAndWrapMasks",  // s mirrors every 8 texels, t wraps every 4
     [](Scene& s) {
         const Image im = s.image(40, 16, B16);
         s.clear(im, Pair(Back16, Back16));
         loadBlock16(s, RGBA, s.texture16(8, 8, ramp16), 8, 8);
         s.add(setTileMasked(RGBA, B16, 2, 0, 0, 0, 1, 3, 0, 2));
         oneCycle(s, Texel0Only);
         s.add(texRect(2, 1, 34, 13, 0, 0, 1 << 10, 1 << 10));
         s.expectRect(2, 1, 34, 13, [](std::uint32_t x, std::uint32_t y) {
             const std::uint32_t u = x - 2, v = y - 1;
             const std::uint32_t sm = (u / 8) % 2 == 0 ? u % 8 : 7 - u % 8;
             return ramp16(sm, v % 4);
         }, Compare::RGB);
         expectAround(s, im, 2, 1, 34, 13, Back16);
     }},
    {"TexRectOneCycleI4",  // 4-bit intensity widened to 8 bits (x 17) on colour and alpha
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16));
         const auto i4 = [](std::uint32_t x, std::uint32_t y) { return std::uint8_t((x + 5 * y) & 15u); };
         loadBlockSmall(s, I, B4, s.texture4(16, 4, i4), 16, 4);
         oneCycle(s, Texel0Only);
         s.add(texRect(8, 6, 24, 10, 0, 0, 1 << 10, 1 << 10));
         s.expectRect(8, 6, 24, 10, [&](std::uint32_t x, std::uint32_t y) {
             const std::uint32_t i = i4(x - 8, y - 6) * 17u;
             return std::uint32_t(console::to16(i, i, i));
         }, Compare::RGB);
         expectAround(s, im, 8, 6, 24, 10, Back16);
     }},
    {"TexRectOneCycleRGBA32",  // 32-bit texels: TMEM keeps red/green and blue/alpha in its two halves
     [](Scene& s) {
         const Image im = s.image(24, 16, B32);
         s.clear(im, 0x000000FFu);
         const auto texel = [](std::uint32_t x, std::uint32_t y) { return rgba32(x * 60 + 10, y * 50 + 20, 200 - x * 30 - y * 10, 255); };
         const std::uint32_t at = s.allocate(4 * 4 * 4);
         for (std::uint32_t y = 0; y < 4; ++y)
             for (std::uint32_t x = 0; x < 4; ++x) s.u32(at + (y * 4 + x) * 4, texel(x, y));
         s.add({textureImage(RGBA, B32, 1, at), setTile(RGBA, B32, 0, 0, 7), loadSync(), loadBlock(7, 16, 1024), pipeSync(),
                setTile(RGBA, B32, 1, 0, 0), setTileSize(0, 0, 0, 3 * 4, 3 * 4)});
         oneCycle(s, Texel0Only);
         s.add(texRect(5, 6, 9, 10, 0, 0, 1 << 10, 1 << 10));
         s.expectRect(5, 6, 9, 10, [&](std::uint32_t x, std::uint32_t y) { return texel(x - 5, y - 6); }, Compare::RGB);
         expectAround(s, im, 5, 6, 9, 10, 0x000000FFu);
     }},
    {"TexRectCopyAlphaCompareSkipsClearTexels",  // copy mode writes only texels passing the compare
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16), Copy);
         loadBlock16(s, RGBA, s.texture16(8, 8, ramp16), 8, 8);
         s.add({pipeSync(), otherModeL(0, 2, AlphaCompareThreshold), blendColor(0x00000080u)});
         s.add(texRect(4, 4, 11, 11, 0, 0, 4 << 10, 1 << 10));
         s.expectRect(4, 4, 12, 12, [](std::uint32_t x, std::uint32_t y) {
             const std::uint16_t t = ramp16(x - 4, y - 4);
             return std::uint32_t((t & 1) != 0 ? t : Back16);
         });
         expectAround(s, im, 4, 4, 12, 12, Back16);
     }},
    {"TexRectFlipSwapsTheAxes",  // G_TEXRECTFLIP: s steps down the rectangle, t across it
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16));
         loadBlock16(s, RGBA, s.texture16(8, 8, ramp16), 8, 8);
         oneCycle(s, Texel0Only);
         s.add(textureRectFlip(3 * 4, 2 * 4, 11 * 4, 10 * 4, 0, 0, 0, 1 << 10, 1 << 10));
         s.expectRect(3, 2, 11, 10, [](std::uint32_t x, std::uint32_t y) { return ramp16(y - 2, x - 3); }, Compare::RGB);
         expectAround(s, im, 3, 2, 11, 10, Back16);
     }},

    // Formats, loads and modes not seen above: a tile load in one cycle (16- and 8-bit texels),
    // CI4 in copy mode and CI8 in one cycle through the TLUT.
    {"TexRectOneCycleRGBA16Tile",  // texels (4, 2)-(11, 9) of a 16 x 12 image
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16));
         loadTile16(s, s.texture16(16, 12, ramp16), 16, 4, 2, 11, 9);
         oneCycle(s, Texel0Only);
         s.add(texRect(10, 3, 18, 11, 4 << 5, 2 << 5, 1 << 10, 1 << 10));
         s.expectRect(10, 3, 18, 11, [](std::uint32_t x, std::uint32_t y) { return ramp16(x - 10 + 4, y - 3 + 2); },
                      Compare::RGB);
         expectAround(s, im, 10, 3, 18, 11, Back16);
     }},
    {"TexRectCopyCI4PaletteOneThroughTlut",  // the palette entries are written as they are
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16), Copy);
         std::uint32_t palette = s.texture16(16, 1, [](std::uint32_t i, std::uint32_t) { return paletteEntry(i); });
         loadPalette(s, palette, 16, 1);
         loadBlockSmall(s, CI, B4, s.texture4(16, 4, index4), 16, 4, 1);
         s.add({pipeSync(), otherModeHigh(Copy, TlutRGBA16)});
         s.add(texRect(7, 6, 22, 9, 0, 0, 4 << 10, 1 << 10));
         s.expectRect(7, 6, 23, 10, [](std::uint32_t x, std::uint32_t y) { return paletteEntry(index4(x - 7, y - 6)); });
         expectAround(s, im, 7, 6, 23, 10, Back16);
     }},
    {"TexRectOneCycleCI8ThroughTlut",  // indices 0 to 31 of a 32-entry palette
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16));
         std::uint32_t palette = s.texture16(32, 1, [](std::uint32_t i, std::uint32_t) { return paletteEntry(i); });
         loadPalette(s, palette, 32);
         loadBlockSmall(s, CI, B8, s.texture8(8, 8, index5), 8, 8);
         oneCycle(s, Texel0Only, Opaque, TlutRGBA16);
         s.add(texRect(4, 3, 12, 11, 0, 0, 1 << 10, 1 << 10));
         s.expectRect(4, 3, 12, 11, [](std::uint32_t x, std::uint32_t y) { return paletteEntry(index5(x - 4, y - 3)); },
                      Compare::RGB);
         expectAround(s, im, 4, 3, 12, 11, Back16);
     }},
    {"TexRectOneCycleCI8TileThroughTlut",  // an 8-bit tile load: texels (3, 1)-(12, 8) of a 16 x 12 image
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16));
         std::uint32_t palette = s.texture16(32, 1, [](std::uint32_t i, std::uint32_t) { return paletteEntry(i); });
         loadPalette(s, palette, 32);
         loadTile8(s, CI, s.texture8(16, 12, index5), 16, 3, 1, 12, 8);
         oneCycle(s, Texel0Only, Opaque, TlutRGBA16);
         s.add(texRect(14, 4, 24, 12, 3 << 5, 1 << 5, 1 << 10, 1 << 10));
         s.expectRect(14, 4, 24, 12,
                      [](std::uint32_t x, std::uint32_t y) { return paletteEntry(index5(x - 14 + 3, y - 4 + 1)); },
                      Compare::RGB);
         expectAround(s, im, 14, 4, 24, 12, Back16);
     }},
    {"TexRectCopyScissoredKeepsItsTexels",  // the scissor cuts the rectangle; the texels stay anchored
     [](Scene& s) {
         const Image im = s.image(32, 16, B16);
         s.clear(im, Pair(Back16, Back16), Copy);
         loadBlock16(s, RGBA, s.texture16(16, 8, ramp16), 16, 8);
         s.add(scissor(9 * 4, 5 * 4, 17 * 4, 10 * 4));
         s.add(texRect(5, 3, 20, 10, 0, 0, 4 << 10, 1 << 10));
         s.expectRect(9, 5, 17, 10, [](std::uint32_t x, std::uint32_t y) { return ramp16(x - 5, y - 3); });
         expectAround(s, im, 9, 5, 17, 10, Back16);
     }},

    // ---- Combiner and blender equations (32-bit images, so 8-bit results are seen whole).
    {"CombinePrimMinusEnvTimesTexel0PlusEnv",  // the product rounded as the combiner rounds it
     [](Scene& s) {
         const Image im = s.image(24, 16, B32);
         s.clear(im, 0x000000FFu);
         loadBlock16(s, RGBA, s.texture16(8, 8, ramp16), 8, 8);
         oneCycle(s, {APrim, BEnv, CTex0, DEnv, AlZero, AlZero, AlCZero, AlOne});
         const std::uint32_t prim = 0xF0A040FFu, env = 0x204080FFu;
         s.add({primColor(prim), envColor(env)});
         s.add(texRect(4, 4, 12, 12, 0, 0, 1 << 10, 1 << 10));
         s.expectRect(4, 4, 12, 12, [=](std::uint32_t x, std::uint32_t y) {
             const std::uint16_t t = ramp16(x - 4, y - 4);
             const std::uint32_t tc[3] = {expand5(t >> 11 & 31), expand5(t >> 6 & 31), expand5(t >> 1 & 31)};
             std::uint32_t out = 0;
             for (int i = 0; i < 3; ++i)
                 out |= combine(console::channel(prim, i), console::channel(env, i), tc[i], console::channel(env, i))
                        << (24 - 8 * i);
             return out;
         }, Compare::RGB);
         expectAround(s, im, 4, 4, 12, 12, 0x000000FFu);
     }},
    {"CombinePrimMinusEnvTimesEnvAlphaPlusEnv",  // the product rounded as the combiner rounds it
     [](Scene& s) {
         const Image im = s.image(24, 16, B32);
         s.clear(im, 0x000000FFu);
         oneCycle(s, {APrim, BEnv, CEnvAlpha, DEnv, AlZero, AlZero, AlCZero, AlOne});
         const std::uint32_t prim = 0xE0C0A0FFu, env = 0x30206060u;
         s.add({primColor(prim), envColor(env), fillRect(3 * 4, 2 * 4, 15 * 4, 10 * 4)});
         std::uint32_t out = 0;
         for (int i = 0; i < 3; ++i)
             out |= combine(console::channel(prim, i), console::channel(env, i), 0x60, console::channel(env, i)) << (24 - 8 * i);
         s.expectRect(3, 2, 15, 10, out, Compare::RGB);
         expectAround(s, im, 3, 2, 15, 10, 0x000000FFu);
     }},
    {"BlendAlphaOverMemory",  // the blender's alphas are 5 bits
     [](Scene& s) {
         const Image im = s.image(24, 16, B32);
         const std::uint32_t back = 0x2060A0FFu, prim = 0xF0F02080u;
         s.clear(im, back);
         oneCycle(s, PrimOnly, ForceBlend | ImageRead | blender(BlIn, BlAIn, BlMem, Bl1MA));
         s.add({primColor(prim), fillRect(2 * 4, 3 * 4, 20 * 4, 12 * 4)});
         std::uint32_t out = 0;
         for (int i = 0; i < 3; ++i)
             out |= console::blend(console::channel(prim, i), console::channel(back, i), prim & 0xFF) << (24 - 8 * i);
         s.expectRect(2, 3, 20, 12, out, Compare::RGB);
         expectAround(s, im, 2, 3, 20, 12, back);
     }},
    {"BlendFogColourByFogAlpha",  // the blender's alphas are 5 bits
     [](Scene& s) {
         const Image im = s.image(24, 16, B32);
         s.clear(im, 0x000000FFu);
         const std::uint32_t fog = 0x2040F060u, prim = 0xE0A010FFu;
         oneCycle(s, PrimOnly, ForceBlend | blender(BlFog, BlAFog, BlIn, Bl1MA));
         s.add({fogColor(fog), primColor(prim), fillRect(4 * 4, 2 * 4, 18 * 4, 13 * 4)});
         std::uint32_t out = 0;
         for (int i = 0; i < 3; ++i)
             out |= console::blend(console::channel(fog, i), console::channel(prim, i), fog & 0xFF) << (24 - 8 * i);
         s.expectRect(4, 2, 18, 13, out, Compare::RGB);
         expectAround(s, im, 4, 2, 18, 13, 0x000000FFu);
     }},

    // ---- Alpha compare: the combined alpha against the blend colour's alpha (threshold), or
    // the coverage (full inside a rectangle) when alpha comes from coverage.
    {"AlphaCompareThresholdDropsLowerAlpha",
     [](Scene& s) {
         const Image im = s.image(24, 16, B32);
         s.clear(im, 0x000000FFu);
         oneCycle(s, PrimOnly);
         s.add({otherModeL(0, 2, 1), blendColor(0x00000080u), primColor(0xC08040C0u), fillRect(2 * 4, 2 * 4, 10 * 4, 8 * 4),
                primColor(0x40C08040u), fillRect(12 * 4, 2 * 4, 20 * 4, 8 * 4)});
         s.expectRect(2, 2, 10, 8, 0xC0804000u, Compare::RGB);
         s.expectRect(12, 2, 20, 8, 0x000000FFu, Compare::RGB);
     }},
    {"AlphaCompareThresholdOnCoverageDrawsAll",  // alpha from coverage, not multiplied by alpha
     [](Scene& s) {
         const Image im = s.image(24, 16, B32);
         s.clear(im, 0x000000FFu);
         oneCycle(s, PrimOnly, Opaque | AlphaCvgSel);
         s.add({otherModeL(0, 2, 1), blendColor(0x000000FFu), primColor(0x40C08010u), fillRect(4 * 4, 3 * 4, 18 * 4, 12 * 4)});
         s.expectRect(4, 3, 18, 12, 0x40C08000u, Compare::RGB);
         expectAround(s, im, 4, 3, 18, 12, 0x000000FFu);
     }},

    // ---- F3DEX2 geometry: vertices through model view and a perspective projection onto the
    // viewport; flat triangles take their first vertex's colour, smooth ones interpolate.
    {"F3dex2Tri1FlatPerspective",
     [](Scene& s) { shadedTriangle(s, false); }},
    {"F3dex2Tri1GouraudPerspective",  // tolerance 1: the RDP steps shade per pixel in fixed point
     [](Scene& s) { shadedTriangle(s, true); }},
    {"F3dex2Tri2GouraudTranslatedModelView",  // tolerance 1: the RDP steps shade in fixed point
     [](Scene& s) {
         const Image im = s.image(TriW, TriH, B32);
         s.clear(im, TriBack);
         oneCycle(s, ShadeOnly);
         Mat4 mv = Mat4::identity();
         mv.m[3][0] = 12;
         mv.m[3][1] = -6;
         mv.m[3][2] = -40;
         const std::vector<Vtx> quad = {{-50, -35, -160, 0, 0, 250, 250, 0}, {30, -35, -160, 0, 0, 0, 250, 250},
                                        {30, 30, -160, 0, 0, 250, 0, 250}, {-50, 30, -160, 0, 0, 40, 40, 40}};
         ScreenVertex v[4];
         triangleScene(s, im, mv, quad, v);
         s.add({geometryMode(0xFFFFFFu, Shade | ShadingSmooth), tri2(0, 1, 2, 0, 2, 3)});
         const ScreenVertex a[3] = {v[0], v[1], v[2]}, b[3] = {v[0], v[2], v[3]};
         // Each half is checked inside; outside the quad both must leave the background.
         s.expectTriangle(im, a, [&](const std::array<double, 3>& w) { return shadeAt(a, w); }, TriBack, Compare::RGB, 1);
         std::vector<Expected> first = std::move(s.expected);
         s.expected.clear();
         s.expectTriangle(im, b, [&](const std::array<double, 3>& w) { return shadeAt(b, w); }, TriBack, Compare::RGB, 1);
         // A pixel outside one half may lie inside the other: keep only the background pixels
         // that both halves call outside.
         std::vector<Expected> merged;
         const auto outsideOf = [](const std::vector<Expected>& list, const Expected& e) {
             for (const Expected& o : list)
                 if (o.x == e.x && o.y == e.y) return o.value == TriBack && o.tolerance == 0;
             return false;
         };
         for (const Expected& e : first)
             if (e.value != TriBack || e.tolerance != 0 || outsideOf(s.expected, e)) merged.push_back(e);
         for (const Expected& e : s.expected)
             if (e.value != TriBack || e.tolerance != 0) merged.push_back(e);
         s.expected = std::move(merged);
     }},

    {"F3dex2TriangleScissored",  // the scissor cuts the triangle: upper-left edges in, lower-right out
     [](Scene& s) {
         const Image im = s.image(TriW, TriH, B32);
         s.clear(im, TriBack);
         oneCycle(s, ShadeOnly);
         ScreenVertex v[3];
         triangleScene(s, im, Mat4::identity(), {TriVerts[0], TriVerts[1], TriVerts[2]}, v);
         constexpr std::uint32_t X0 = 24, Y0 = 18, X1 = 38, Y1 = 28;
         s.add({scissor(X0 * 4, Y0 * 4, X1 * 4, Y1 * 4), geometryMode(0xFFFFFFu, Shade), tri1(0, 1, 2)});
         s.expectTriangle(im, v, [](const std::array<double, 3>&) { return rgba32(255, 0, 0, 0); }, TriBack, Compare::RGB, 0);
         // Outside the scissor every pixel keeps the background; inside it the triangle's rule holds.
         std::vector<Expected> kept;
         for (const Expected& e : s.expected)
             if (e.x >= X0 && e.x < X1 && e.y >= Y0 && e.y < Y1) kept.push_back(e);
         s.expected = std::move(kept);
         expectAround(s, im, X0, Y0, X1, Y1, TriBack, Compare::RGB);
     }},

    // ---- Raw RDP triangles: edge coefficients in pixels, flat (0x08) and shaded (0x0C).
    {"RdpFillTriangleLeftMajor",
     [](Scene& s) {
         const Image im = rdpListImage(s, Constant1);
         rdpTriangle(s, LeftMajorTri, EdgesOnly);
         s.expectTriangle(im, LeftMajorTri, [](const std::array<double, 3>&) { return 0xFFFFFF00u; }, RawBack, Compare::RGB, 0);
     }},
    {"RdpFillTriangleFractionalVertices",  // edges judged by the RDP's sub-scanline coverage
     [](Scene& s) {
         const Image im = rdpListImage(s, Constant1);
         const ScreenVertex v[3] = {{5.3, 3.25, {}}, {41.7, 17.5, {}}, {9.6, 35.75, {}}};
         rdpTriangle(s, v, EdgesOnly);
         expectRdpCoverage(s, im, v, 0xFFFFFF00u, RawBack);
     }},
    {"RdpFillTriangleRightMajor",
     [](Scene& s) {
         const Image im = rdpListImage(s, Constant1);
         rdpTriangle(s, RightMajorTri, EdgesOnly);
         s.expectTriangle(im, RightMajorTri, [](const std::array<double, 3>&) { return 0xFFFFFF00u; }, RawBack, Compare::RGB, 0);
     }},
    {"RdpShadedTriangleLeftMajor",  // tolerance 1: the RDP steps shade per pixel in fixed point
     [](Scene& s) {
         const Image im = rdpListImage(s, ShadeOnly);
         rdpTriangle(s, LeftMajorTri, ShadeBlock);
         s.expectTriangle(im, LeftMajorTri, [](const std::array<double, 3>& w) { return shadeAt(LeftMajorTri, w); }, RawBack,
                          Compare::RGB, 1);
     }},
    {"RdpShadedTriangleRightMajor",  // tolerance 1: the RDP steps shade per pixel in fixed point
     [](Scene& s) {
         const Image im = rdpListImage(s, ShadeOnly);
         rdpTriangle(s, RightMajorTri, ShadeBlock);
         s.expectTriangle(im, RightMajorTri, [](const std::array<double, 3>& w) { return shadeAt(RightMajorTri, w); },
                          RawBack, Compare::RGB, 1);
     }},

    {"RdpTexturedTriangleAffineST",  // 0x0A: s and t in s10.5 without perspective, texels exactly
     [](Scene& s) {
         const Image im = rdpListImage(s, Texel0Only);
         const auto texel = [](std::uint32_t x, std::uint32_t y) { return rgba16(x, y, 16, 1); };
         loadBlock16(s, RGBA, s.texture16(32, 32, texel), 32, 32);
         // A quarter texel a pixel, a sixteenth off the pixel grid: s = x / 4 + 1/16.
         ScreenVertex v[3] = {LeftMajorTri[0], LeftMajorTri[1], LeftMajorTri[2]};
         for (ScreenVertex& p : v) {
             p.s = p.x / 4 + 1.0 / 16;
             p.t = p.y / 4 + 1.0 / 16;
         }
         rdpTriangle(s, v, TextureBlock);
         s.expectTriangle(im, v, [&](const std::array<double, 3>& w) -> std::optional<std::uint32_t> {
             double st[2] = {};
             for (int i = 0; i < 3; ++i) {
                 st[0] += w[std::size_t(i)] * v[i].s;
                 st[1] += w[std::size_t(i)] * v[i].t;
             }
             if (console::nearTexelEdge(st[0]) || console::nearTexelEdge(st[1])) return std::nullopt;
             const std::uint16_t t = texel(std::uint32_t(std::floor(st[0])), std::uint32_t(std::floor(st[1])));
             return rgba32(expand5(t >> 11 & 31), expand5(t >> 6 & 31), expand5(t >> 1 & 31), 0);
         }, RawBack, Compare::RGB, 0);
     }},
    {"RdpZWordsAtExponentBoundaries",  // 0x09 at z 0x6000 and 0x7000: the words 0x4000 and 0x6000
     [](Scene& s) {
         s.rdpList = true;
         const Image z = s.zImage(RawW, RawH);
         s.add({colorImage(RGBA, B16, RawW, z.address), scissor(0, 0, RawW * 4, RawH * 4),
                setOtherModes(ColorDitherOff | AlphaDitherOff | (Fill << CycleShift), 0), fillColor(Pair(ZFar, ZFar)),
                fillRect(0, 0, (RawW - 1) * 4, (RawH - 1) * 4), pipeSync(), {op(0xFE), z.address}});
         const Image im = rdpListImage(s, Constant1);
         s.add({pipeSync(), setOtherModes(ColorDitherOff | AlphaDitherOff | (OneCycle << CycleShift), Opaque | ZUpdate)});
         // The RDP's 18-bit depth is z's integer and upper fraction bits: z / 2^13 of the s15.16 word.
         const auto depthOfZ = [](double z) { return std::uint32_t(fixed16(z) >> 13); };
         // Each triangle's inner pixels (its outside may be the other's inside).
         std::vector<Expected> inner;
         for (const auto& [x0, zValue] : {std::pair{2.0, double(0x6000)}, std::pair{25.0, double(0x7000)}}) {
             ScreenVertex v[3] = {{x0, 4, {}}, {x0 + 20, 6, {}}, {x0 + 4, 36, {}}};
             for (ScreenVertex& p : v) p.z = zValue;
             rdpTriangle(s, v, ZBlock);
             s.expected.clear();
             s.expectTriangle(im, v, [](const std::array<double, 3>&) { return 0xFFFFFF00u; }, RawBack, Compare::RGB, 0);
             for (const Expected& e : s.expected) {
                 if (e.value == RawBack) continue;
                 inner.push_back(e);
                 s.expectDepth(e.x, e.y, depthOfZ(zValue));
             }
         }
         s.expected = std::move(inner);
     }},

    // tolerance 1: the RDP steps shade per pixel in fixed point
    rdpAfterGeometryRow("RdpTriangleLeftMajorAfterCullBack", Shade | ShadingSmooth | CullBack, LeftMajorTri),
    rdpAfterGeometryRow("RdpTriangleRightMajorAfterCullBack", Shade | ShadingSmooth | CullBack, RightMajorTri),
    rdpAfterGeometryRow("RdpTriangleLeftMajorAfterCullFront", Shade | ShadingSmooth | CullFront, LeftMajorTri),
    rdpAfterGeometryRow("RdpTriangleRightMajorAfterCullFront", Shade | ShadingSmooth | CullFront, RightMajorTri),
    rdpAfterGeometryRow("RdpShadedTriangleAfterSmoothShadingOff", Shade, LeftMajorTri),

    {"TwoCycleCombinedIntoTheSecondCycle",  // each cycle rounds its product; the second reads the
                                            // first's 8-bit result
     [](Scene& s) {
         const Image im = s.image(24, 16, B32);
         s.clear(im, 0x000000FFu);
         loadBlock16(s, RGBA, s.texture16(8, 8, ramp16), 8, 8);
         // Cycle 0: (PRIM - ENV) * TEXEL0 + ENV; cycle 1: (ENV - COMBINED) * PRIM_ALPHA + COMBINED.
         const Combine c0{APrim, BEnv, CTex0, DEnv, AlZero, AlZero, AlCZero, AlOne};
         const Combine c1{AEnv, BComb, CPrimAlpha, DComb, AlZero, AlZero, AlCZero, AlOne};
         const std::uint32_t prim = 0xD0902060u, env = 0x3060C0FFu;
         s.add({pipeSync(), otherModeHigh(TwoCycle), renderMode(Opaque), setCombine(c0, c1), primColor(prim),
                envColor(env)});
         s.add(texRect(6, 4, 14, 12, 0, 0, 1 << 10, 1 << 10));
         s.expectRect(6, 4, 14, 12, [=](std::uint32_t x, std::uint32_t y) {
             const std::uint16_t t = ramp16(x - 6, y - 4);
             const std::uint32_t tc[3] = {expand5(t >> 11 & 31), expand5(t >> 6 & 31), expand5(t >> 1 & 31)};
             std::uint32_t out = 0;
             for (int i = 0; i < 3; ++i) {
                 const std::int32_t p = std::int32_t(console::channel(prim, i)), e = std::int32_t(console::channel(env, i));
                 const std::int32_t first = std::int32_t(combine(p, e, std::int32_t(tc[i]), e));
                 out |= combine(e, first, std::int32_t(prim & 0xFF), first) << (24 - 8 * i);
             }
             return out;
         }, Compare::RGB);
         expectAround(s, im, 6, 4, 14, 12, 0x000000FFu);
     }},
    fogRow("F3dex2FogInFrontOfTheMiddleIsNone", -200, 0),  // z / w < 0: alpha clamps to 0, no fog
    // z / w = 0.76: alpha 203, 25 in the blender's five bits; tolerance 1: the blender drops the
    // fraction of its sum, the GPU rounds it.
    fogRow("F3dex2FogBehindTheMiddle", -800, 1),
    {"F3dex2TexturedTrianglePerspective",  // texels exactly, away from texel edges
     [](Scene& s) {
         texturedTriangle(s, {{{-60, -40, -200, 0, 31 << 5}, {50, -30, -200, 31 << 5, 31 << 5}, {-5, 50, -200, 15 << 5, 0}}});
     }},

    {"F3dex2TexturedAtDepthsIsPerspectiveCorrect",  // texels exactly, away from texel edges
     [](Scene& s) {
         texturedTriangle(s, {{{-40, -30, -110, 0, 31 << 5}, {90, -60, -320, 31 << 5, 31 << 5}, {-10, 80, -230, 15 << 5, 0}}});
     }},

    // ---- Frames: the very first frame of a new context, and frames in a row into one image.
    {"FirstFrameOfANewContext",  // tolerance 1 on the triangle: the RDP steps shade in fixed point
     [](Scene& s) { shadedTriangle(s, true); },
     1, Context::Fresh},
    {"FourFramesIntoOneFramebuffer",  // each frame adds a textured square; the earlier ones stay
     [](Scene& s) {
         const Image im = s.image(40, 16, B16);
         if (s.frame == 0) s.clear(im, Pair(Back16, Back16));
         loadBlock16(s, RGBA, s.texture16(8, 8, [&](std::uint32_t x, std::uint32_t y) { return ramp16(x + s.frame, y); }), 8, 8);
         oneCycle(s, Texel0Only);
         s.add(texRect(2 + 9 * s.frame, 4, 10 + 9 * s.frame, 12, 0, 0, 1 << 10, 1 << 10));
         for (std::uint32_t f = 0; f <= s.frame; ++f)
             s.expectRect(2 + 9 * f, 4, 10 + 9 * f, 12,
                          [=](std::uint32_t x, std::uint32_t y) { return ramp16(x - 2 - 9 * f + f, y - 4); }, Compare::RGB);
         expectAround(s, im, 2, 4, 10 + 9 * s.frame, 12, Back16);
     },
     4},
    {"FourFramesWithTheCPURewritingHalf",  // as above; before the third frame the game's CPU code
                                          // writes the top half: it stays where later frames do not draw
     [](Scene& s) {
         constexpr std::uint16_t Cpu = rgba16(5, 25, 12, 1);
         const Image im = s.image(40, 16, B16);
         if (s.frame == 0) s.clear(im, Pair(Back16, Back16));
         if (s.frame == 2)
             for (std::uint32_t y = 0; y < 8; ++y)
                 for (std::uint32_t x = 0; x < im.width; ++x) s.u16(im.pixelAddress(x, y), Cpu);
         loadBlock16(s, RGBA, s.texture16(8, 8, [&](std::uint32_t x, std::uint32_t y) { return ramp16(x + s.frame, y); }), 8, 8);
         oneCycle(s, Texel0Only);
         s.add(texRect(2 + 9 * s.frame, 4, 10 + 9 * s.frame, 12, 0, 0, 1 << 10, 1 << 10));
         const bool cpuWrote = s.frame >= 2;
         for (std::uint32_t y = 0; y < im.height; ++y)
             for (std::uint32_t x = 0; x < im.width; ++x) {
                 // The newest of the squares drawn so far, the CPU's half, the background.
                 bool done = false;
                 for (std::uint32_t f = s.frame + 1; f-- > 0 && !done;) {
                     if (x < 2 + 9 * f || x >= 10 + 9 * f || y < 4 || y >= 12) continue;
                     done = true;
                     if (cpuWrote && f < 2 && y < 8)
                         s.expect(x, y, Cpu);
                     else
                         s.expect(x, y, ramp16(x - 2 - 9 * f + f, y - 4), Compare::RGB);
                 }
                 if (!done) s.expect(x, y, cpuWrote && y < 8 ? Cpu : Back16);
             }
     },
     4},

    // ---- Depth and z-buffers (add rows here).
    // The nearest of three quads wins wherever they overlap, in any drawing order; z is cleared
    // the ways games clear it.
    {"DepthFillThroughColourImageFarFirst",
     [](Scene& s) { depthFrame(s, ZClear::Fill, {FarQuad, MiddleQuad, NearQuad}); }},
    {"DepthFillThroughColourImageNearFirst",
     [](Scene& s) { depthFrame(s, ZClear::Fill, {NearQuad, MiddleQuad, FarQuad}); }},
    {"DepthFillThroughColourImageMiddleFirst",
     [](Scene& s) { depthFrame(s, ZClear::Fill, {MiddleQuad, NearQuad, FarQuad}); }},
    {"DepthFillBeforeTheZImageIsNamed",
     [](Scene& s) { depthFrame(s, ZClear::FillBeforeNaming, {NearQuad, FarQuad, MiddleQuad}); }},
    {"DepthCPUClearAtAFreshAddress",
     [](Scene& s) { depthFrame(s, ZClear::CPU, {NearQuad, MiddleQuad, FarQuad}); }},
    // Cleared again each frame at the same address: the depth of the frame before never hides the
    // quads of the next (frame 0 leaves a small near quad under both later ones).
    {"DepthCPUClearAtAUsedAddress",
     [](Scene& s) {
         const DepthQuad first{20, 14, 36, 28, -60, 255, 0, 0};
         depthFrame(s, ZClear::CPU, {s.frame == 0 ? first : s.frame == 1 ? FarQuad : MiddleQuad});
     },
     3},
    {"DepthFillClearEachFrame",
     [](Scene& s) {
         const DepthQuad first{20, 14, 36, 28, -60, 255, 0, 0};
         depthFrame(s, ZClear::Fill, {s.frame == 0 ? first : s.frame == 1 ? FarQuad : MiddleQuad});
     },
     3},
    // Compare without update: the z the CPU wrote (nearer on the left half) decides, and z RAM
    // keeps it.
    {"DepthCompareOnlyAgainstZTheCPUWrote",
     [](Scene& s) {
         const Image z = s.zImage(DepthW, DepthH);
         const std::uint16_t nearer = consoledepth::wordOfDepth(quadDepth(NearQuad.z));
         const auto written = [=](std::uint32_t x, std::uint32_t) { return x < 32 ? nearer : ZFar; };
         for (std::uint32_t y = 0; y < DepthH; ++y)
             for (std::uint32_t x = 0; x < DepthW; ++x) s.u16(z.pixelAddress(x, y), written(x, y));
         DepthQuad middle = MiddleQuad;
         middle.zModes = ZCompare;
         depthFrame(s, ZClear::None, {middle}, written);
     }},
    // Update without compare: each quad writes its depth where it draws, the later over the
    // earlier whatever their depths, and z RAM holds it after the frame.
    {"DepthUpdateOnlyReadBack",
     [](Scene& s) {
         DepthQuad near = NearQuad, far = FarQuad;
         near.zModes = far.zModes = ZUpdate;
         depthFrame(s, ZClear::Fill, {near, far});
     }},
    // Without z the quads are painted in order and z RAM keeps the clear.
    {"DepthOffLastDrawnWins",
     [](Scene& s) {
         DepthQuad near = NearQuad, middle = MiddleQuad, far = FarQuad;
         near.zModes = middle.zModes = far.zModes = 0;
         depthFrame(s, ZClear::Fill, {near, middle, far});
     }},

    // A decal over a surface, a nearer quad over part of both and the background around: the
    // decal shows on the surface alone.
    {"DepthDecalOnlyOnTheSurfaceItDecorates",
     [](Scene& s) {
         const DepthQuad surface{8, 6, 40, 30, 0, 0, 255, 0}, nearer{30, 20, 56, 42, -60, 0, 0, 255};
         const DepthQuad decal{16, 12, 48, 36, 0, 255, 0, 0, ZCompare | ZModeDecal};
         depthFrame(s, ZClear::Fill, {surface, nearer, decal});
     }},

    // ---- Culling and near-plane clipping (add rows here).
    cullRow("CullNoneFrontFacing", 0, true),
    cullRow("CullNoneBackFacing", 0, false),
    cullRow("CullBackFrontFacing", CullBack, true),
    cullRow("CullBackBackFacing", CullBack, false),
    cullRow("CullFrontFrontFacing", CullFront, true),
    cullRow("CullFrontBackFacing", CullFront, false),
    cullRow("CullBothFrontFacing", CullFront | CullBack, true),
    cullRow("CullBothBackFacing", CullFront | CullBack, false),
    nearPlaneRow("NearPlaneCutsAFloorUpToTheCamera", -2),  // the floor 2 units below the eye, up to 2 units ahead
    nearPlaneRow("NearPlaneCutsAFloorPassingBehindTheCamera", 20),  // its nearest vertex behind the eye (w < 0)
    clipRatioRow("ClipRatioTwoDrawsPastTheViewport", 2),
    clipRatioRow("ClipRatioOneEndsAtTheViewport", 1),
    // The same on the very first frame of a new context: nothing is built but the ubershaders.
    cullRow("FirstFrameCullBackBackFacing", CullBack, false, Context::Fresh),
    cullRow("FirstFrameCullFrontFrontFacing", CullFront, true, Context::Fresh),
    cullRow("FirstFrameCullBackFrontFacing", CullBack, true, Context::Fresh),
    nearPlaneRow("FirstFrameNearPlaneCutsAFloor", -2, Context::Fresh),
    clipRatioRow("FirstFrameClipRatioTwoDrawsPastTheViewport", 2, Context::Fresh),

    // ---- The renderer's design where it departs from the console on purpose (these rows do not
    // claim the console's rules).
    // Not the console's rule: its RDP steps shade linearly across the screen. The renderer's
    // raster programs, by design, interpolate vertex colours with perspective (as texture
    // coordinates are): shade / w and 1 / w step linearly, w the eye depth -z. Tolerance 1: shade
    // is stepped in fixed point.
    {"DesignGouraudAtDepthsIsPerspectiveCorrect",
     [](Scene& s) {
         const Image im = s.image(TriW, TriH, B32);
         s.clear(im, TriBack);
         oneCycle(s, ShadeOnly);
         ScreenVertex v[3];
         triangleScene(s, im, Mat4::identity(),
                       {{-40, -30, -110, 0, 0, 255, 0, 0}, {90, -60, -320, 0, 0, 0, 255, 0}, {-10, 80, -230, 0, 0, 0, 0, 255}}, v);
         s.add({geometryMode(0xFFFFFFu, Shade | ShadingSmooth), tri1(0, 1, 2)});
         const double w3[3] = {110, 320, 230};
         s.expectTriangle(im, v, [&](const std::array<double, 3>& w) {
             const double q = w[0] / w3[0] + w[1] / w3[1] + w[2] / w3[2];
             const std::array<double, 3> p = {w[0] / w3[0] / q, w[1] / w3[1] / q, w[2] / w3[2] / q};
             return shadeAt(v, p);
         }, TriBack, Compare::RGB, 1);
     }},
    };
}

}  // namespace

const std::vector<PixelCase>& pixelCases() {
    static const std::vector<PixelCase> rows = table();
    return rows;
}

}  // namespace qx64pixels
