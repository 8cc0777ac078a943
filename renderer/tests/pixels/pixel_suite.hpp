#pragma once
// The pixel suite's harness: a case writes its display list, textures, vertices and matrices
// into console RAM as a game does, the harness hands the graphics task to the renderer context
// (the call the Gfx Thread makes), lets the renderer render into console RAM, and compares the
// framebuffer it reads back from console RAM with what the case expects. Expected values are
// worked out here from the console's own rules (the command encodings, the RDP's fill, copy,
// one- and two-cycle rules, the combiner and blender equations, the RSP's vertex transform),
// never from the renderer's code.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../console_depth.hpp"
#include "tarvo/rdram.hpp"

namespace qx64pixels {

struct Cmd {
    std::uint32_t w0, w1;
};

// ---------------------------------------------------------------------------------------------
// Command encoders, as the console's graphics library builds them (F3DEX2 and the RDP).
namespace gbi {
constexpr std::uint32_t op(std::uint32_t opcode) { return opcode << 24; }

// Image formats and pixel sizes.
enum Fmt : std::uint32_t { RGBA = 0, YUV = 1, CI = 2, IA = 3, I = 4 };
enum Siz : std::uint32_t { B4 = 0, B8 = 1, B16 = 2, B32 = 3 };

// Other mode, high word.
constexpr std::uint32_t CycleShift = 20;
enum Cycle : std::uint32_t { OneCycle = 0, TwoCycle = 1, Copy = 2, Fill = 3 };
constexpr std::uint32_t TlutRGBA16 = 2u << 14;  // G_TT_RGBA16
constexpr std::uint32_t TexPersp = 1u << 19;     // G_TP_PERSP
constexpr std::uint32_t ColorDitherOff = 3u << 6;  // G_CD_DISABLE
constexpr std::uint32_t AlphaDitherOff = 3u << 4;  // G_AD_DISABLE
// Other mode, low word: render-mode bits and the blender's two cycles (P, A, M, B).
constexpr std::uint32_t ImageRead = 0x40, ForceBlend = 0x4000;
// Other mode, low word bits 0-1: alpha compare against the blend colour's alpha.
constexpr std::uint32_t AlphaCompareThreshold = 1;
enum BlendColor : std::uint32_t { BlIn = 0, BlMem = 1, BlBlend = 2, BlFog = 3 };
enum BlendAlphaA : std::uint32_t { BlAIn = 0, BlAFog = 1, BlAShade = 2, BlA0 = 3 };
enum BlendAlphaB : std::uint32_t { Bl1MA = 0, BlAMem = 1, BlA1 = 2, BlB0 = 3 };
constexpr std::uint32_t blender(std::uint32_t p, std::uint32_t a, std::uint32_t m, std::uint32_t b) {
    // The same equation in both cycles (one-cycle mode uses the first).
    return (p << 30) | (a << 26) | (m << 22) | (b << 18) | (p << 28) | (a << 24) | (m << 20) | (b << 16);
}

// F3DEX2 geometry mode.
constexpr std::uint32_t Shade = 0x4, ShadingSmooth = 0x200000, CullBack = 0x400, Fog = 0x10000;

// Combiner inputs.
enum CcA : std::uint32_t { AComb = 0, ATex0 = 1, ATex1 = 2, APrim = 3, AShade = 4, AEnv = 5, AOne = 6, AZero = 15 };
enum CcB : std::uint32_t { BComb = 0, BTex0 = 1, BTex1 = 2, BPrim = 3, BShade = 4, BEnv = 5, BZero = 15 };
enum CcC : std::uint32_t {
    CComb = 0, CTex0 = 1, CTex1 = 2, CPrim = 3, CShade = 4, CEnv = 5, CCombAlpha = 7, CTex0Alpha = 8,
    CPrimAlpha = 10, CShadeAlpha = 11, CEnvAlpha = 12, CZero = 31
};
enum CcD : std::uint32_t { DComb = 0, DTex0 = 1, DTex1 = 2, DPrim = 3, DShade = 4, DEnv = 5, DOne = 6, DZero = 7 };
// Alpha inputs (a, b, d share one list; c has its own).
enum AcABD : std::uint32_t { AlComb = 0, AlTex0 = 1, AlTex1 = 2, AlPrim = 3, AlShade = 4, AlEnv = 5, AlOne = 6, AlZero = 7 };
enum AcC : std::uint32_t { AlCLod = 0, AlCTex0 = 1, AlCTex1 = 2, AlCPrim = 3, AlCShade = 4, AlCEnv = 5, AlCZero = 7 };
struct Combine {
    std::uint32_t a, b, c, d, aa, ab, ac, ad;
};
// G_SETCOMBINE with the first cycle `c0` and the second `c1`.
constexpr Cmd setCombine(const Combine& c0, const Combine& c1) {
    const std::uint32_t w0 = op(0xFC) | (c0.a << 20) | (c0.c << 15) | (c0.aa << 12) | (c0.ac << 9) | (c1.a << 5) | c1.c;
    const std::uint32_t w1 = (c0.b << 28) | (c1.b << 24) | (c1.aa << 21) | (c1.ac << 18) | (c0.d << 15) | (c0.ab << 12) |
                             (c0.ad << 9) | (c1.d << 6) | (c1.ab << 3) | c1.ad;
    return {w0, w1};
}
constexpr Cmd setCombine(const Combine& c) { return setCombine(c, c); }

constexpr Cmd pipeSync() { return {op(0xE7), 0}; }
constexpr Cmd loadSync() { return {op(0xE6), 0}; }
constexpr Cmd tileSync() { return {op(0xE8), 0}; }
constexpr Cmd fullSync() { return {op(0xE9), 0}; }
constexpr Cmd endList() { return {op(0xDF), 0}; }
constexpr Cmd fillColor(std::uint32_t c) { return {op(0xF7), c}; }
constexpr Cmd primColor(std::uint32_t rgba) { return {op(0xFA), rgba}; }
constexpr Cmd envColor(std::uint32_t rgba) { return {op(0xFB), rgba}; }
constexpr Cmd blendColor(std::uint32_t rgba) { return {op(0xF9), rgba}; }
constexpr Cmd fogColor(std::uint32_t rgba) { return {op(0xF8), rgba}; }
// Rectangles and the scissor take 10.2 fixed-point coordinates.
constexpr Cmd fillRect(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry) {
    return {op(0xF6) | (lrx << 12) | lry, (ulx << 12) | uly};
}
constexpr Cmd scissor(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry) {
    return {op(0xED) | (ulx << 12) | uly, (lrx << 12) | lry};
}
constexpr Cmd colorImage(Fmt fmt, Siz siz, std::uint32_t width, std::uint32_t address) {
    return {op(0xFF) | (fmt << 21) | (siz << 19) | (width - 1), address};
}
constexpr Cmd textureImage(Fmt fmt, Siz siz, std::uint32_t width, std::uint32_t address) {
    return {op(0xFD) | (fmt << 21) | (siz << 19) | (width - 1), address};
}
// G_SETTILE: line in 64-bit words, TMEM address in 64-bit words; clamp/mirror and masks as given.
constexpr Cmd setTile(Fmt fmt, Siz siz, std::uint32_t line, std::uint32_t tmem, std::uint32_t tile,
                      std::uint32_t palette = 0, std::uint32_t cms = 2, std::uint32_t cmt = 2) {
    return {op(0xF5) | (fmt << 21) | (siz << 19) | (line << 9) | tmem,
            (tile << 24) | (palette << 20) | (cmt << 18) | (cms << 8)};
}
// G_SETTILE with masks (log2 of the wrap size, 0 none) and shifts on both axes.
constexpr Cmd setTileMasked(Fmt fmt, Siz siz, std::uint32_t line, std::uint32_t tmem, std::uint32_t tile,
                            std::uint32_t palette, std::uint32_t cms, std::uint32_t masks, std::uint32_t cmt,
                            std::uint32_t maskt) {
    return {op(0xF5) | (fmt << 21) | (siz << 19) | (line << 9) | tmem,
            (tile << 24) | (palette << 20) | (cmt << 18) | (maskt << 14) | (cms << 8) | (masks << 4)};
}
constexpr Cmd setTileSize(std::uint32_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs, std::uint32_t lrt) {
    return {op(0xF2) | (uls << 12) | ult, (tile << 24) | (lrs << 12) | lrt};
}
constexpr Cmd loadTile(std::uint32_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs, std::uint32_t lrt) {
    return {op(0xF4) | (uls << 12) | ult, (tile << 24) | (lrs << 12) | lrt};
}
constexpr Cmd loadBlock(std::uint32_t tile, std::uint32_t texels, std::uint32_t dxt) {
    return {op(0xF3), (tile << 24) | ((texels - 1) << 12) | dxt};
}
constexpr Cmd loadTlut(std::uint32_t tile, std::uint32_t count) { return {op(0xF0), (tile << 24) | ((count - 1) << 14)}; }

// F3DEX2 commands.
constexpr Cmd otherModeH(std::uint32_t shift, std::uint32_t length, std::uint32_t value) {
    return {op(0xE3) | ((32 - shift - length) << 8) | (length - 1), value};
}
constexpr Cmd otherModeL(std::uint32_t shift, std::uint32_t length, std::uint32_t value) {
    return {op(0xE2) | ((32 - shift - length) << 8) | (length - 1), value};
}
constexpr Cmd cycleType(Cycle c) { return otherModeH(CycleShift, 2, c << CycleShift); }
// The whole high word but the cycle type's neighbours that a case does not set: dithering off,
// the given cycle type, TLUT and filter bits as given (point sampling when 0).
constexpr Cmd otherModeHigh(Cycle c, std::uint32_t extra = 0) {
    return otherModeH(0, 24, ColorDitherOff | AlphaDitherOff | (c << CycleShift) | extra);
}
// The low word's render mode and blender (bits 3 to 31); alpha compare and depth source 0.
constexpr Cmd renderMode(std::uint32_t bits) { return otherModeL(3, 29, bits); }
constexpr Cmd geometryMode(std::uint32_t clear, std::uint32_t set) {
    return {op(0xD9) | (~clear & 0xFFFFFFu), set};
}
constexpr Cmd vertices(std::uint32_t address, std::uint32_t count, std::uint32_t first) {
    return {op(0x01) | (count << 12) | ((first + count) << 1), address};
}
constexpr Cmd tri1(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return {op(0x05) | (a * 2 << 16) | (b * 2 << 8) | (c * 2), 0};
}
constexpr Cmd tri2(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e, std::uint32_t f) {
    return {op(0x06) | (a * 2 << 16) | (b * 2 << 8) | (c * 2), (d * 2 << 16) | (e * 2 << 8) | (f * 2)};
}
// G_MTX parameters.
constexpr std::uint32_t MtxNoPush = 0, MtxPush = 1, MtxMul = 0, MtxLoad = 2, MtxModelView = 0, MtxProjection = 4;
constexpr Cmd matrix(std::uint32_t address, std::uint32_t params) {
    return {op(0xDA) | (0x38u << 16) | (params ^ MtxPush), address};
}
constexpr Cmd viewport(std::uint32_t address) { return {op(0xDC) | (1u << 19) | 8u, address}; }
// G_TEXRECT and its two halves: s and t in 10.5, steps in 5.10.
// G_TEXRECTFLIP: s runs down the rectangle and t across it.
inline std::vector<Cmd> textureRectFlip(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry,
                                        std::uint32_t tile, std::int32_t s, std::int32_t t, std::int32_t dsdx,
                                        std::int32_t dtdy) {
    const auto pack = [](std::int32_t a, std::int32_t b) {
        return (std::uint32_t(std::uint16_t(a)) << 16) | std::uint16_t(b);
    };
    return {{op(0xE5) | (lrx << 12) | lry, (tile << 24) | (ulx << 12) | uly}, {op(0xE1), pack(s, t)},
            {op(0xF1), pack(dsdx, dtdy)}};
}
inline std::vector<Cmd> textureRect(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry,
                                    std::uint32_t tile, std::int32_t s, std::int32_t t, std::int32_t dsdx,
                                    std::int32_t dtdy) {
    const auto pack = [](std::int32_t a, std::int32_t b) {
        return (std::uint32_t(std::uint16_t(a)) << 16) | std::uint16_t(b);
    };
    return {{op(0xE4) | (lrx << 12) | lry, (tile << 24) | (ulx << 12) | uly}, {op(0xE1), pack(s, t)},
            {op(0xF1), pack(dsdx, dtdy)}};
}
}  // namespace gbi

// ---------------------------------------------------------------------------------------------
// The console's rules that the cases compute their expected pixels from.
namespace console {
// An RGBA5551 pixel from 5-bit channels and the alpha (coverage) bit.
constexpr std::uint16_t rgba16(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 1) {
    return std::uint16_t((r << 11) | (g << 6) | (b << 1) | a);
}
// The RDP's colour of an RGBA5551 texel or fill: each 5-bit channel widened to 8 bits.
constexpr std::uint32_t expand5(std::uint32_t c5) { return (c5 << 3) | (c5 >> 2); }
// What the RDP writes into a 16-bit image for an 8-bit colour with dithering off: the upper
// five bits of each channel.
constexpr std::uint16_t to16(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 1) {
    return rgba16(r >> 3, g >> 3, b >> 3, a);
}
constexpr std::uint32_t rgba32(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return (r << 24) | (g << 16) | (b << 8) | a;
}
constexpr std::uint32_t channel(std::uint32_t rgba, int i) { return (rgba >> (24 - 8 * i)) & 0xFF; }
// The combiner on one 8-bit channel: (a - b) * c + d, the product rounded (+0x80 >> 8), the
// result clamped to 0..255. c = 255 stands for 255/256, not one.
constexpr std::uint32_t combine(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    const std::int32_t v = (((a - b) * c + 0x80) >> 8) + d;
    return std::uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
// The blender on one 8-bit channel with the usual 1 - A second factor: its alphas are 5 bits,
// and the sum (p * a + m * (b + 1)) is divided by 32.
constexpr std::uint32_t blend(std::uint32_t p, std::uint32_t m, std::uint32_t alpha8) {
    const std::uint32_t a = alpha8 >> 3, b = ~a & 31u;
    return (p * a + m * (b + 1)) >> 5;
}
// The pixel a fill word gives a 16-bit image at byte address `address`: the upper halfword at
// the lower address of each word.
constexpr std::uint16_t fillPixel16(std::uint32_t fill, std::uint32_t address) {
    return (address & 2) == 0 ? std::uint16_t(fill >> 16) : std::uint16_t(fill & 0xFFFF);
}
// A texture coordinate (texels) within `epsilon` of a texel edge: the neighbouring texel is as
// right there as its own, so a texture row does not judge that pixel.
inline bool nearTexelEdge(double texels, double epsilon = 1.0 / 64.0) {
    return std::abs(texels - std::round(texels)) < epsilon;
}
}  // namespace console

// ---------------------------------------------------------------------------------------------
// A colour image of the case's, in console RAM.
struct Image {
    std::uint32_t address = 0, width = 0, height = 0;
    gbi::Siz siz = gbi::B16;
    std::uint32_t bytesPerPixel() const { return siz == gbi::B32 ? 4 : 2; }
    std::uint32_t pixelAddress(std::uint32_t x, std::uint32_t y) const {
        return address + (y * width + x) * bytesPerPixel();
    }
};

// What a pixel is compared on, and by how much it may differ per channel (in the image's own
// units: 5 bits for 16-bit images, 8 bits for 32-bit ones).
enum class Compare { Word, RGB };
struct Expected {
    std::uint32_t x, y, value;
    Compare compare;
    std::uint32_t tolerance;
};
// A z-buffer word at (x, y) of the case's z image: the word of an 18-bit depth, give or take
// `steps` mantissa steps.
struct ExpectedDepth {
    std::uint32_t x, y, depth, steps;
};

// A 16-byte F3DEX2 vertex.
struct Vtx {
    std::int16_t x, y, z;
    std::int16_t s = 0, t = 0;
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
// A screen-space point (pixels) with a colour, as the RSP's transform puts a vertex.
struct ScreenVertex {
    double x, y;
    double rgb[3];
    double s = 0, t = 0;  // texels
    double z = 0;         // the RDP's z (s15.16, 0 to 0x7FFF)
};

// 4 x 4 matrices as the console lays them out: rows, a vertex is a row vector (v x M).
struct Mat4 {
    double m[4][4] = {};
    static Mat4 identity() {
        Mat4 r;
        for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0;
        return r;
    }
};
// The projection the console's perspective helper builds (fovy in degrees).
Mat4 perspective(double fovy, double aspect, double nearZ, double farZ);
// The matrix rounded to the signed 15.16 values that console RAM holds.
Mat4 fixedPoint(const Mat4& m);

// One case being built: its memory (data and list at the case's own addresses), its commands
// and the pixels it expects. `frame` counts the frames of a case that draws several.
class Scene {
public:
    Scene(std::uint8_t* rdram, std::uint32_t base, std::uint32_t size) : rdram_(rdram), next_(base), end_(base + size) {}

    // The frame being built, from 0 (the harness sets it; commands and expectations are per frame).
    std::uint32_t frame = 0;

    // Memory: a block of the case's region (8-byte aligned), and writes in console order.
    std::uint32_t allocate(std::uint32_t bytes);
    void u8(std::uint32_t address, std::uint8_t v) { tarvo::rdram_write_u8(rdram_, vram(address), v); }
    void u16(std::uint32_t address, std::uint16_t v) { tarvo::rdram_write_u16(rdram_, vram(address), v); }
    void u32(std::uint32_t address, std::uint32_t v) { tarvo::rdram_write_u32(rdram_, vram(address), v); }
    std::uint16_t read16(std::uint32_t address) const { return tarvo::rdram_read_u16(rdram_, vram(address)); }
    std::uint32_t read32(std::uint32_t address) const { return tarvo::rdram_read_u32(rdram_, vram(address)); }
    bool failedAllocation() const { return failed_; }

    // A width x height colour image of 16- or 32-bit pixels: made the colour image with a
    // scissor over all of it. Later frames of the case get the same image back.
    Image image(std::uint32_t width, std::uint32_t height, gbi::Siz siz);
    // A width x height z image (16-bit words), allocated once: later frames get the same one. It
    // issues no command; the case names it (G_SETZIMG) and clears it as it likes.
    Image zImage(std::uint32_t width, std::uint32_t height);
    // Textures and palettes: `texel(s, t)` gives each texel's value (16-bit, 8-bit or 4-bit).
    std::uint32_t texture16(std::uint32_t width, std::uint32_t height, const std::function<std::uint16_t(std::uint32_t, std::uint32_t)>& texel);
    std::uint32_t texture8(std::uint32_t width, std::uint32_t height, const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& texel);
    std::uint32_t texture4(std::uint32_t width, std::uint32_t height, const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& texel);
    std::uint32_t vertices(const std::vector<Vtx>& vs);
    std::uint32_t matrix(const Mat4& m);  // signed 15.16, integer halves then fractions
    // A viewport over the whole image: scale and translate half its size (quarter pixels).
    std::uint32_t viewport(const Image& image);

    void add(const Cmd& c) { cmds.push_back(c); }
    void add(const std::vector<Cmd>& cs) { cmds.insert(cmds.end(), cs.begin(), cs.end()); }
    // A fill of the whole image in fill mode with the word `fill`, then the cycle type again.
    void clear(const Image& image, std::uint32_t fill, gbi::Cycle then = gbi::OneCycle);

    // Expectations. Pixels (x0..x1-1, y0..y1-1) with one value, or with a value per pixel.
    void expect(std::uint32_t x, std::uint32_t y, std::uint32_t value, Compare compare = Compare::Word,
                std::uint32_t tolerance = 0) {
        expected.push_back({x, y, value, compare, tolerance});
    }
    void expectRect(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint32_t value,
                    Compare compare = Compare::Word, std::uint32_t tolerance = 0);
    void expectRect(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                    const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& value,
                    Compare compare = Compare::Word, std::uint32_t tolerance = 0);
    // Every pixel of the image: `inside` where the whole pixel lies inside the triangle (its
    // centre at least `margin` pixels within each edge), `outside` where its centre lies at least
    // `margin` outside one edge; pixels nearer an edge fall either way and are not compared.
    // `inside` gets the barycentric weights of the pixel's upper-left corner, where the RDP
    // evaluates shade; it gives no value for a pixel it does not judge.
    void expectTriangle(const Image& image, const ScreenVertex (&v)[3],
                        const std::function<std::optional<std::uint32_t>(const std::array<double, 3>&)>& inside,
                        std::uint32_t outside, Compare compare, std::uint32_t tolerance, double margin = 1.0);

    // The z word at (x, y) of the z image is the word of `depth`, give or take `steps` mantissa
    // steps.
    void expectDepth(std::uint32_t x, std::uint32_t y, std::uint32_t depth, std::uint32_t steps = 0) {
        expectedDepth.push_back({x, y, depth, steps});
    }

    // Sent through the RDP-list path (the commands are raw RDP commands, no microcode).
    bool rdpList = false;
    std::vector<Cmd> cmds;
    std::vector<Expected> expected;
    std::vector<ExpectedDepth> expectedDepth;
    Image target, depth;

private:
    static std::uint32_t vram(std::uint32_t physical) { return tarvo::rdram_base_vram | physical; }
    std::uint8_t* rdram_;
    std::uint32_t next_, end_;
    bool failed_ = false;
};

// The RSP's transform of a model-space vertex by model view and projection, then the viewport
// of a width x height image: the screen position in pixels.
ScreenVertex project(const Mat4& modelView, const Mat4& projection, std::uint32_t width, std::uint32_t height,
                     const Vtx& v);

// The colour a shaded image takes at barycentric weights w of three vertex colours (8-bit).
std::uint32_t gouraud(const ScreenVertex (&v)[3], const std::array<double, 3>& w, int channel);

// One row of the table.
enum class Context {
    Shared,  // the suite's context, kept across rows
    Fresh,   // a context of its own, made just before the row's first frame (no settling time)
};
struct PixelCase {
    const char* name;
    std::function<void(Scene&)> draw;
    std::uint32_t frames = 1;
    Context context = Context::Shared;
};

// The table (pixel_cases.cpp).
const std::vector<PixelCase>& pixelCases();

}  // namespace qx64pixels
