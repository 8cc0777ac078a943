// Raster shaders on the device: the ubershader set, specialised modules for a spread of
// descriptions, and a table of described draws (combiner, texturing, blender and other modes)
// drawn through the ubershader and through the specialised shader, compared with each other and
// with the same arithmetic done on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "gpu_test_support.hpp"
#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/framebuffer_renderer.hpp"
#include "qx64/gpu/raster_records.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/gpu/spirv_optimizer.hpp"

using namespace QX64;
using varne::RenderFormat;
using varne::RenderTextureLayout;

namespace {

// Combiner words from the per-cycle selectors (colour a b c d, alpha a b c d).
struct Cycle {
    // One cycle computes (a - b) * c + d for the colour and (aa - ba) * ca + da for the alpha.
    std::uint32_t a, b, c, d, aa, ba, ca, da;
};
// Selectors are placed without masking, so each must fit its field: four bits for colour A, five
// for colour C and three for the alphas. TexOnly in both slots has the highest selector in each of
// these fields and gives 0xFFFFFF.
std::uint32_t combinerHigh(const Cycle &c0, const Cycle &c1) {
    return (c0.a << 20) | (c0.c << 15) | (c0.aa << 12) | (c0.ca << 9) | (c1.a << 5) | c1.c;
}
// The remaining selectors fill the 32 bits: four bits for each colour B, three for the others.
// ShadeOnly in both slots gives 0xFFFE793C.
std::uint32_t combinerLow(const Cycle &c0, const Cycle &c1) {
    return (c0.b << 28) | (c1.b << 24) | (c1.aa << 21) | (c1.ca << 18) | (c0.d << 15) | (c0.ba << 12) |
           (c0.da << 9) | (c1.d << 6) | (c1.ba << 3) | c1.da;
}
// Selector values: colour 0 combined, 1 texel 0, 2 texel 1, 3 primitive, 4 shade, 5 environment,
// A 6 one, A 7 noise, B 6 key centre, B 7 K4, C 6 key scale, C 13 LOD fraction, C 14 primitive
// LOD fraction, C 15 K5, D 6 one, 15/31/7 zero; alpha 0 combined (C: LOD fraction), 6 one (C:
// primitive LOD fraction), 7 zero.
constexpr Cycle ShadeOnly{15, 15, 31, 4, 7, 7, 7, 4};
constexpr Cycle PrimTimesShade{3, 15, 4, 7, 3, 7, 4, 7};
// (environment - shade) * primitive alpha + shade. With the test's primitive alpha of 0.5 the
// colour lies halfway between the two.
constexpr Cycle EnvShadeMix{5, 4, 10, 4, 7, 7, 7, 3};
constexpr Cycle PassCombined{15, 15, 31, 0, 7, 7, 7, 0};
constexpr Cycle TexOnly{15, 15, 31, 1, 7, 7, 7, 1};
constexpr Cycle Tex1Only{15, 15, 31, 2, 7, 7, 7, 2};
constexpr Cycle TexTimesShade{1, 15, 4, 7, 1, 7, 4, 7};
constexpr Cycle TexTimesPrim{1, 15, 3, 7, 1, 7, 3, 7};
// (texel 1 - texel 0) * environment alpha + texel 0, so an environment alpha of 0.25 moves a
// quarter of the way towards texel 1.
constexpr Cycle TexLerpByEnvAlpha{2, 1, 12, 1, 2, 1, 5, 1};
// The level-of-detail fraction has different selectors for colour and alpha: 13 in the colour's C
// slot, 0 in the alpha's.
constexpr Cycle LodLerp{2, 1, 13, 1, 2, 1, 0, 1};
// Moves from the combined value towards texel 1 by the primitive LOD fraction. In the second of
// two cycles the texel inputs are exchanged, so there this reads the first tile.
constexpr Cycle PrimLodLerp{2, 0, 14, 0, 2, 0, 6, 0};
constexpr Cycle NoiseTimesShade{7, 15, 4, 7, 7, 7, 7, 4};
constexpr Cycle KeyedTexture{1, 6, 6, 7, 7, 7, 7, 1};
// (texel 0 - K4) * K5 + texel 0 for the colour; the alpha is the texel's own.
constexpr Cycle ConvertK4K5{1, 7, 15, 1, 7, 7, 7, 1};
constexpr Cycle OneMinusTexTimesShade{6, 1, 4, 7, 6, 1, 4, 7};
constexpr Cycle CombinedTimesPrim{0, 15, 3, 7, 0, 7, 3, 7};
constexpr Cycle CombinedTimesEnvPlusShade{0, 15, 5, 4, 0, 7, 5, 7};
// The shade colour is multiplied by the texel's alpha, and the alpha is the texel's alpha times
// the primitive LOD fraction (C selector 6).
constexpr Cycle TexAlphaScalesShade{4, 15, 8, 7, 1, 7, 6, 7};

// The cycle type is a two-bit field at bit 20 of the high mode word, and the filter below is
// another at bit 12. CpuRaster reads both back with field().
constexpr std::uint32_t OneCycle = 0u << 20, TwoCycle = 1u << 20, CopyMode = 2u << 20;
constexpr std::uint32_t FilterPoint = 0, FilterBilerp = 2u << 12, FilterAverage = 3u << 12;
constexpr std::uint32_t TextureLOD = 1u << 16, ChromaKey = 1u << 8;
// These and the depth bits below belong to the low mode word. CvgDstWrap has the same value as
// ChromaKey above, which belongs to the high word, so a constant must go into its own argument.
constexpr std::uint32_t ForceBlend = 1u << 14, AlphaCvgSel = 1u << 13, CvgDstWrap = 1u << 8;
constexpr std::uint32_t ZCompare = 1u << 4, ZUpdate = 1u << 5;
constexpr std::uint32_t CompareThreshold = 1, CompareNoise = 3;
// These go into the description's flags and not into a mode word: LinearFilter equals ZCompare in
// value but is read from another place.
constexpr std::uint32_t LinearFilter = 1u << 4, NoFlat = 1u << 3, ScaledLOD = 1u << 28;
// Alpha dither 0 pattern, 1 inverted pattern, 2 noise, 3 none; RGB dither 1 picks the Bayer
// matrix for the pattern.
constexpr std::uint32_t alphaDither(std::uint32_t mode) { return mode << 4; }
constexpr std::uint32_t RGBDitherBayer = 1u << 6;
// The selectors of the two cycles are interleaved in pairs of bits: this one fills bits 30, 26, 22
// and 18, blend1() the pairs directly below. One-cycle draws use this half alone.
constexpr std::uint32_t blend0(std::uint32_t p, std::uint32_t a, std::uint32_t m, std::uint32_t b) {
    return (p << 30) | (a << 26) | (m << 22) | (b << 18);
}
constexpr std::uint32_t blend1(std::uint32_t p, std::uint32_t a, std::uint32_t m, std::uint32_t b) {
    return (p << 28) | (a << 24) | (m << 20) | (b << 16);
}
// Blender inputs: P/M 0 combined, 1 memory, 2 blend, 3 fog; A 0 combined alpha, 1 fog alpha,
// 2 shade alpha, 3 zero; B 0 one minus A, 1 memory coverage, 2 one, 3 zero.
constexpr std::uint32_t OpaqueSurface = blend0(0, 0, 1, 1) | blend1(0, 0, 1, 1);
// combined * A + memory * (1 - A). ForceBlend is needed for a one-cycle draw to mix at all;
// without it the first input is passed through.
constexpr std::uint32_t Translucent = blend0(0, 0, 1, 0) | blend1(0, 0, 1, 0) | ForceBlend;
// The first cycle lays the fog colour over the combined one by the shade alpha, and the second
// mixes that result with the memory by the combined alpha.
constexpr std::uint32_t FogThenTranslucent = blend0(3, 2, 0, 0) | blend1(0, 0, 1, 0) | ForceBlend;
constexpr std::uint32_t FogThenOpaque = blend0(3, 2, 0, 0) | blend1(0, 0, 1, 1);
// The same bits as Translucent. The draw that uses it runs two cycles, so the memory colour is
// mixed in twice.
constexpr std::uint32_t TwiceMemory = blend0(0, 0, 1, 0) | blend1(0, 0, 1, 0) | ForceBlend;
constexpr std::uint32_t BlendColourMix = blend0(2, 0, 0, 0) | blend1(2, 0, 0, 0) | ForceBlend;
// With memory as the first input and no ForceBlend, a one-cycle draw writes back the memory
// colour.
constexpr std::uint32_t MemoryFirst = blend0(1, 0, 0, 0) | blend1(1, 0, 0, 0);

constexpr std::uint32_t W = 8, H = 8, TexSize = 4;
// An input of the noise: draw() passes it to the shader and noiseByte() hashes it, so both must
// use this one constant.
constexpr std::uint32_t FrameCount = 7;
using V4 = std::array<float, 4>;
const V4 Memory = {0.2f, 0.4f, 0.6f, 1.0f};
const V4 Shade = {0.8f, 0.5f, 0.25f, 0.75f};

// One tile of a described draw: mask (log2, 0 none), clamp/mirror bits, shift, upper-left
// and lower-right corner (10.2) and which texture it reads.
// A raw tile is decoded from texture memory in the program: its format, size, line bytes,
// address and palette matter then.
struct TileSpec {
    // A mask is the base-two logarithm of the repeat length, so 2 means four texels.
    std::uint32_t mask = 2, cm = 0, shift = 0;
    // Corners are in quarter texels, so 12 is texel 3, the last of the four in a test texture.
    std::uint32_t ul = 0, lr = 12;
    std::uint32_t pattern = 0;
    bool raw = false;
    // These matter to raw tiles alone; an ordinary tile reads one of the prepared pattern
    // textures.
    std::uint32_t fmt = 0, siz = 2, stride = 8, address = 0, palette = 0;
};

// Test textures: two 4 x 4 patterns and three solid levels for the level of detail.
V4 patternTexel(std::uint32_t pattern, std::uint32_t x, std::uint32_t y) {
    std::array<std::uint32_t, 4> c{};
    switch (pattern) {
    // Red depends on x and green on y, so a texel taken from the wrong column or row changes a
    // channel. For coordinates 0 to 3 the values stay within a byte: red reaches 200 and alpha
    // falls to 105.
    case 0: c = {20 + 60 * x, 10 + 60 * y, 5 + 30 * (x + y), 255 - 40 * x - 10 * y}; break;
    case 1: c = {200 - 50 * y, 30 + 50 * x, 128, 255 - 60 * y}; break;
    case 2: c = {240, 16, 16, 255}; break;
    case 3: c = {16, 240, 16, 200}; break;
    default: c = {16, 16, 240, 128}; break;
    }
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
}

// Shifts 0 to 10 divide by a power of two and 11 to 15 multiply: 1 gives 0.5, 15 gives 1 << 1 = 2
// and 11 gives 1 << 5 = 32.
float shiftScale(std::uint32_t shift) {
    return shift <= 10 ? std::ldexp(1.0f, -int(shift)) : float(1u << (16 - shift));
}

RDPTile rdpTile(const TileSpec &t) {
    RDPTile r;
    r.fmt = t.fmt;
    r.siz = t.siz;
    r.stride = t.stride;
    r.address = t.address;
    r.palette = t.palette;
    // Stored as the repeat length and not its logarithm: 2 becomes 4. Zero stays zero and means no
    // repeat.
    r.masks = r.maskt = t.mask ? (1u << t.mask) : 0u;
    r.shifts = r.shiftt = shiftScale(t.shift);
    r.uls = r.ult = float(t.ul);
    r.lrs = r.lrt = float(t.lr);
    // A tile without a mask has nothing to repeat, so the clamp bit (2) is forced on. wrap() then
    // limits the coordinate before its early return for a zero mask.
    r.cms = r.cmt = t.cm | (t.mask == 0 ? 2u : 0u);
    return r;
}

GPUTile gpuTile(const TileSpec &t) {
    GPUTile g;
    // Marks the tile itself as raw. The description has a raw flag as well, and a raw draw sets
    // both.
    g.flags = t.raw ? 8u : 0u;
    g.textureDimensions[0] = g.textureDimensions[1] = float(TexSize);
    return g;
}

// The parameters shared by the shader and the CPU model. The blend colour's alpha is a placeholder
// here, since draw() replaces it with the case's own value.
RDPParams testParams() {
    RDPParams p;
    const V4 prim = {0.5f, 1.0f, 0.25f, 0.5f}, env = {0.0f, 0.0f, 1.0f, 0.25f}, fog = {1.0f, 1.0f, 1.0f, 0.5f},
             blend = {0.0f, 0.0f, 0.0f, 0.5f};
    std::memcpy(p.primColor, prim.data(), 16);
    std::memcpy(p.envColor, env.data(), 16);
    std::memcpy(p.fogColor, fog.data(), 16);
    std::memcpy(p.blendColor, blend.data(), 16);
    const V4 keyCenter = {0.3f, 0.1f, 0.1f, 0}, keyScale = {2.0f, 1.0f, 1.0f, 0}, keyWidth = {0.15f, 0.2f, 0.3f, 0};
    std::memcpy(p.keyCenter, keyCenter.data(), 16);
    std::memcpy(p.keyScale, keyScale.data(), 16);
    std::memcpy(p.keyWidth, keyWidth.data(), 16);
    p.primLODFraction = 0.375f;
    p.convertK4 = 0.25f;
    p.convertK5 = 0.625f;
    return p;
}

struct DrawCase {
    const char *name;
    Cycle c0, c1;
    // The low mode word comes before the high one. The case table passes these by position, so
    // exchanging them would still compile.
    std::uint32_t omL, omH, flags;
    std::array<float, 2> uvOrigin{0.1f, 0.1f}, uvStep{0.75f, 0.75f};  // texels at pixel 0, per pixel
    std::vector<TileSpec> tiles{};
    float blendAlpha = 0.5f;
    std::array<float, 2> resolutionScale{1.0f, 1.0f};  // target pixels per console pixel

    ShaderDescription description(std::uint32_t extraFlags) const {
        std::uint32_t f = flags | extraFlags;
        // Bits 17 and 18 are set together whenever the draw has tiles, so an untextured case needs
        // no flag of its own.
        if (!tiles.empty()) f |= (1u << 17) | (1u << 18);
        // One raw tile is enough to set the draw-wide raw bit.
        for (const TileSpec &t : tiles) f |= t.raw ? (1u << 8) : 0u;
        return {combinerLow(c0, c1), combinerHigh(c0, c1), omL, omH, f};
    }
};

// Returns count bits starting at shift. The count must be below 32, because shifting a 32-bit one
// by 32 is undefined.
std::uint32_t field(std::uint32_t w, std::uint32_t shift, std::uint32_t count) {
    return (w >> shift) & ((1u << count) - 1u);
}

// The texture memory the raw tiles read: 4096 fixed pseudo-random bytes.
const std::vector<std::uint8_t> &tmemBytes() {
    // Built once on first use and then the same in each run, so the buffer given to the shader and
    // the CPU decoder see identical memory.
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(4096);
        std::uint32_t v = 12345;
        for (auto &x : b) {
            v = v * 1103515245u + 12345u;
            // Takes bits 16 to 23, because the lowest bits of a generator with a power-of-two
            // modulus repeat after short periods.
            x = std::uint8_t(v >> 16);
        }
        return b;
    }();
    return bytes;
}

// Texel (x, y) of a raw tile, decoded the way the texture cache decodes texture memory.
V4 decodeRaw(const TileSpec &t, std::uint32_t tlut, std::uint32_t x, std::uint32_t y) {
    const auto &tmem = tmemBytes();
    const bool rgba32 = t.fmt == 0 && t.siz == 3;
    // With 32-bit texels or a palette, texel addresses wrap within the lower 2048 bytes, since the
    // upper half holds the other two channels or the palette. The remaining formats use the full
    // 4096.
    const std::uint32_t limit = (rgba32 || tlut != 0) ? 2047u : 4095u;
    // Odd rows hold their 32-bit words swapped in pairs; 32-bit texels keep blue and alpha in
    // the upper half of the memory.
    auto at = [&](std::uint32_t offset, bool upper) {
        std::uint32_t a = t.address + offset;
        // Flipping bit 2 of the address exchanges the two 32-bit words of each eight bytes: 0 to 3
        // and 4 to 7 trade places.
        if (y & 1) a ^= 4;
        return std::uint32_t(tmem[((a & limit) | (upper ? 2048u : 0u)) & 4095u]);
    };
    // 4 << siz gives 4, 8 or 16 bits. A 32-bit texel also counts 16, because each half of the
    // memory holds 16 bits of it.
    const std::uint32_t bitsPerTexel = rgba32 ? 16 : (4u << t.siz);
    const std::uint32_t offset = y * t.stride + x * bitsPerTexel / 8;
    const std::uint32_t b0 = at(offset, false), b1 = at(offset + 1, false);
    // Two four-bit texels share a byte, the even one in the upper half. For x = 5 the byte offset
    // within the row is 20 / 8 = 2, and the lower half is taken.
    const std::uint32_t nibble = (x & 1) ? (b0 & 15) : (b0 >> 4);
    auto v = [](std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
        return V4{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    };
    auto rgba16 = [&](std::uint32_t c) {
        // Repeats the upper bits in the lower ones so that the full range is reached: 31 becomes
        // 255, and 16 becomes 128 | 4 = 132.
        auto w5 = [](std::uint32_t c5) { return (c5 << 3) | (c5 >> 2); };
        return v(w5((c >> 11) & 31), w5((c >> 6) & 31), w5((c >> 1) & 31), (c & 1) ? 255 : 0);
    };
    if (tlut != 0) {
        const std::uint32_t index = t.siz == 0 ? (t.palette << 4) | nibble : b0;
        // Palette entries start at byte 2048 and lie eight bytes apart, with the colour in the
        // first two, high byte first. Palette 3 with nibble 5 is index 53, at 2048 + 424 = 2472.
        const std::uint32_t e = 2048 + index * 8;
        const std::uint32_t c = (tmem[e & 4095] << 8) | tmem[(e + 1) & 4095];
        // With the mode 0x8000 an entry is a 16-bit colour; otherwise its high byte is the
        // intensity and its low byte the alpha.
        return tlut == 0x8000 ? rgba16(c) : v(c >> 8, c >> 8, c >> 8, c & 255);
    }
    if (rgba32) return v(b0, b1, at(offset, true), at(offset + 1, true));
    if (t.fmt == 0 && t.siz == 2) return rgba16((b0 << 8) | b1);
    if (t.fmt == 3 && t.siz == 2) return v(b0, b0, b0, b1);
    // Multiplying by 17 widens four bits to eight: 15 becomes 255 and 8 becomes 136.
    if (t.fmt == 3 && t.siz == 1) return v((b0 >> 4) * 17, (b0 >> 4) * 17, (b0 >> 4) * 17, (b0 & 15) * 17);
    if (t.fmt == 4 && t.siz == 1) return v(b0, b0, b0, b0);
    if (t.fmt == 4 && t.siz == 0) return v(nibble * 17, nibble * 17, nibble * 17, nibble * 17);
    if (t.fmt == 3 && t.siz == 0) {
        // Three bits are widened by repeating their pattern: 5 (101) gives 160 | 20 | 2 = 182. The
        // lowest bit of the nibble is the alpha, either 0 or 255.
        const std::uint32_t i3 = nibble >> 1, i8 = (i3 << 5) | (i3 << 2) | (i3 >> 1);
        return v(i8, i8, i8, (nibble & 1) ? 255 : 0);
    }
    // Combinations of format and size not listed above read as opaque black.
    return v(0, 0, 0, 255);
}

// The same arithmetic on the CPU: tile sampling, combiner, key, alpha compare and blender.
class CpuRaster {
public:
    CpuRaster(const DrawCase &c, const ShaderDescription &d, const RDPParams &p) : c(c), d(d), p(p) {}

    std::uint32_t noiseByte(std::uint32_t x, std::uint32_t y) const {
        // Unsigned arithmetic wraps modulo 2^32. The result has to equal the shader's bit for bit,
        // since the noise decides whole pixels in the alpha compare, where a tolerance of one step
        // does not help.
        std::uint32_t h = (x * 1664525u) ^ (y * 1013904223u) ^ (FrameCount * 747796405u);
        h ^= h >> 16;
        h *= 0x045D9F3Bu;
        h ^= h >> 16;
        return h & 255u;
    }

    // The alpha dither of the target pixel (x, y), in steps of 1/255, from the console pixel it lies in.
    std::uint32_t alphaDitherSteps(std::uint32_t x, std::uint32_t y) const {
        static const std::uint32_t magic[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
        static const std::uint32_t bayer[16] = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};
        // Uses the pixel's centre: at scale 2 the target pixel 3 gives 3.5 / 2 = 1.75, so console
        // pixel 1. The pattern therefore grows with the resolution.
        const auto nx = std::uint32_t(std::floor((x + 0.5f) / c.resolutionScale[0]));
        const auto ny = std::uint32_t(std::floor((y + 0.5f) / c.resolutionScale[1]));
        const std::uint32_t i = (ny & 3) * 4 + (nx & 3);
        // The alpha pattern follows the RGB dither field: 0 selects the first matrix, any other
        // value the Bayer one.
        const std::uint32_t pattern = field(d.otherModeHigh, 6, 2) == 0 ? magic[i] : bayer[i];
        switch (field(d.otherModeHigh, 4, 2)) {
        case 0: return pattern;
        case 1: return 7 - pattern;
        // The noise is taken per target pixel, unlike the patterns, which are looked up per
        // console pixel.
        case 2: return noiseByte(x, y) & 7;
        default: return 0;
        }
    }

    int wrap(int v, std::uint32_t mask, std::uint32_t cm, int clampMax) const {
        // Clamping comes before masking, so a clamped tile with a mask holds its edge first and
        // then repeats inside it. std::clamp needs clampMax to be at least 0, so the lower-right
        // corner must not lie before the upper-left.
        if (cm & 2u) v = std::clamp(v, 0, clampMax);
        if (mask == 0) return v;
        const std::uint32_t u = std::uint32_t(v), m = mask - 1u;
        // The mask is a power of two, and the bit of that value tells whether the repeat is an odd
        // one. With mask 4, coordinate 5 becomes 1 when wrapping and 3 - 1 = 2 when mirrored; -1
        // becomes 3 when wrapping and 0 when mirrored.
        return ((cm & 1u) && (u & mask)) ? int(m - (u & m)) : int(u & m);
    }

    V4 fetch(const TileSpec &t, int x, int y) const {
        // The two bits at 14 and 15 of the high mode word are the palette mode, which decodeRaw()
        // needs to choose between direct and indexed texels.
        if (t.raw) return decodeRaw(t, d.otherModeHigh & 0xC000u, std::uint32_t(x), std::uint32_t(y));
        // Without a mask, or with a larger one, a coordinate could still leave the 4 x 4 pattern,
        // so the edge texel is held here.
        x = std::clamp(x, 0, int(TexSize) - 1);
        y = std::clamp(y, 0, int(TexSize) - 1);
        return patternTexel(t.pattern, std::uint32_t(x), std::uint32_t(y));
    }

    V4 sample(std::uint32_t slot, float u, float v) const {
        const TileSpec &t = c.tiles[slot];
        const RDPTile r = rdpTile(t);
        // Scales into the tile's space first and then subtracts the corner, which is in quarter
        // texels: with the corner at 6, u = 2 becomes 0.5.
        const float s = u * r.shifts - r.uls * 0.25f, tt = v * r.shiftt - r.ult * 0.25f;
        const float bs = std::floor(s), bt = std::floor(tt);
        const std::uint32_t filter = field(d.otherModeHigh, 12, 2);
        const bool copy = field(d.otherModeHigh, 20, 2) == 2;
        // The fraction is cut down to steps of 1/32, so 0.7 becomes 22/32 = 0.6875. The average
        // filter uses one half both ways, which makes the bilinear path below return the mean of
        // the four texels.
        const float fs = filter == 3 ? 0.5f : std::floor((s - bs) * 32.0f) / 32.0f;
        const float ft = filter == 3 ? 0.5f : std::floor((tt - bt) * 32.0f) / 32.0f;
        const int clampS = int(std::floor((r.lrs - r.uls) * 0.25f)), clampT = int(std::floor((r.lrt - r.ult) * 0.25f));
        // Each neighbour is wrapped on its own, so to the right of the last texel of a wrapping
        // tile lies the first one, not the texel beyond the edge.
        const int x0 = wrap(int(bs), r.masks, r.cms, clampS), x1 = wrap(int(bs) + 1, r.masks, r.cms, clampS);
        const int y0 = wrap(int(bt), r.maskt, r.cmt, clampT), y1 = wrap(int(bt) + 1, r.maskt, r.cmt, clampT);
        const V4 t00 = fetch(t, x0, y0);
        if (copy || filter == 0) return t00;
        const V4 t10 = fetch(t, x1, y0), t01 = fetch(t, x0, y1), t11 = fetch(t, x1, y1);
        // Three-point filtering applies to filter mode 2 without the LinearFilter flag; the
        // average mode therefore takes the bilinear branch.
        const bool threePoint = filter == 2 && !(d.flags & LinearFilter);
        V4 out{};
        for (int i = 0; i < 4; i++) {
            if (threePoint) {
                // The texel square is cut along its diagonal. With fractions 0.25 and 0.5 the sum
                // is below 1, so t00, t10 and t01 take part; from 1 upwards the triangle around
                // t11 is used with the fractions turned round.
                out[i] = fs + ft < 1.0f ? t00[i] + fs * (t10[i] - t00[i]) + ft * (t01[i] - t00[i])
                                        : t11[i] + (1 - fs) * (t01[i] - t11[i]) + (1 - ft) * (t10[i] - t11[i]);
            } else {
                const float top = t00[i] + (t10[i] - t00[i]) * fs, bottom = t01[i] + (t11[i] - t01[i]) * fs;
                out[i] = top + (bottom - top) * ft;
            }
        }
        return out;
    }

    struct Inputs {
        V4 combined, t0, t1, prim, shade, env;
        float lodFrac, noise;
    };

    float colourInput(char slot, std::uint32_t s, int ch, const Inputs &in) const {
        // The order of this table is the selector numbering, 0 combined to 5 environment, and the
        // four slots share it.
        const V4 *common[] = {&in.combined, &in.t0, &in.t1, &in.prim, &in.shade, &in.env};
        if (s < 6) return (*common[s])[ch];
        switch (slot) {
        case 'A': return s == 6 ? 1.0f : s == 7 ? in.noise : 0.0f;
        case 'B': return s == 6 ? p.keyCenter[ch] : s == 7 ? p.convertK4 : 0.0f;
        case 'C':
            // Selectors 7 to 12 give the alpha of the same six sources, spread over the colour
            // channels. Each branch returns, so nothing falls through to the D slot below.
            switch (s) {
            case 6: return p.keyScale[ch];
            case 7: return in.combined[3];
            case 8: return in.t0[3];
            case 9: return in.t1[3];
            case 10: return in.prim[3];
            case 11: return in.shade[3];
            case 12: return in.env[3];
            case 13: return in.lodFrac;
            case 14: return p.primLODFraction;
            case 15: return p.convertK5;
            default: return 0.0f;
            }
        default: return s == 6 ? 1.0f : 0.0f;
        }
    }
    float alphaInput(char slot, std::uint32_t s, const Inputs &in) const {
        // These two selectors must be tested before the shared table: in the other slots 0 is the
        // combined alpha and 6 is one, but in C they are the two LOD fractions.
        if (slot == 'C' && s == 0) return in.lodFrac;
        if (slot == 'C' && s == 6) return p.primLODFraction;
        const V4 *common[] = {&in.combined, &in.t0, &in.t1, &in.prim, &in.shade, &in.env};
        if (s < 6) return (*common[s])[3];
        return s == 6 ? 1.0f : 0.0f;
    }
    // The combiner's product in 8-bit steps (0..1 for 0..255), rounded as the console rounds it:
    // ((A - B) * C + 0x80) >> 8, C = 255 multiplying by 255/256 (half a step of slack against
    // float error on exact operands).
    static float product(float a, float b, float c) {
        // One times one is not one here: 255 * 255 / 256 + 0.5 is about 254.5, so the result is
        // 254/255. floor() also rounds negative products downwards, as an arithmetic shift does,
        // and double keeps rounding errors away from the step limits.
        return float(std::floor(double(a - b) * 255.0 * double(c) * 255.0 / 256.0 + 128.5 / 256.0) / 255.0);
    }
    // One cycle without clamping.
    V4 cycle(const Cycle &cy, const Inputs &in) const {
        // The result may lie outside 0 to 1. The chroma key depends on that, and pixel() clamps
        // where a colour is needed.
        V4 out{};
        for (int ch = 0; ch < 3; ch++) {
            out[ch] = product(colourInput('A', cy.a, ch, in), colourInput('B', cy.b, ch, in), colourInput('C', cy.c, ch, in)) +
                      colourInput('D', cy.d, ch, in);
        }
        out[3] = product(alphaInput('A', cy.aa, in), alphaInput('B', cy.ba, in), alphaInput('C', cy.ca, in)) +
                 alphaInput('D', cy.da, in);
        return out;
    }
    static V4 clamped(V4 v) {
        for (float &x : v) x = std::clamp(x, 0.0f, 1.0f);
        return v;
    }

    // The pixel at (x, y) over the memory colour.
    V4 pixel(std::uint32_t x, std::uint32_t y) const {
        // Samples at the pixel's centre, as the rasteriser does: with origin 0 and step 1, pixel 0
        // reads coordinate 0.5.
        const float u = c.uvOrigin[0] + (x + 0.5f) * c.uvStep[0], v = c.uvOrigin[1] + (y + 0.5f) * c.uvStep[1];
        const std::uint32_t cycleType = field(d.otherModeHigh, 20, 2);
        const bool two = cycleType == 1, copy = cycleType == 2;
        Inputs in{};
        in.shade = Shade;
        std::memcpy(in.prim.data(), p.primColor, 16);
        std::memcpy(in.env.data(), p.envColor, 16);
        in.noise = noiseByte(x, y) / 255.0f;
        // Without tiles the texel inputs read as white, so an untextured draw with a texel
        // selector multiplies by one.
        in.t0 = in.t1 = {1, 1, 1, 1};
        std::uint32_t tile0 = 0, tile1 = c.tiles.size() > 1 ? 1 : 0;
        const bool lod = field(d.otherModeHigh, 16, 1) && !copy;
        // The test for tiles also keeps size() - 1 below from wrapping round at zero.
        if (lod && !c.tiles.empty()) {
            const std::uint32_t mode = field(d.otherModeHigh, 17, 2);
            const bool sharpen = mode == 1, detail = mode == 2;
            // Without the scaled level of detail it is that of the console's resolution.
            const bool scaled = d.flags & ScaledLOD;
            const float sx = scaled ? 1.0f : c.resolutionScale[0], sy = scaled ? 1.0f : c.resolutionScale[1];
            // The larger of the two steps, in texels per console pixel: 0.75 at twice the
            // resolution is 1.5. The primitive minimum keeps it from falling lower.
            const float l = std::max({std::fabs(c.uvStep[0]) * sx, std::fabs(c.uvStep[1]) * sy, p.primLODMin});
            const std::uint32_t maxLevel = std::uint32_t(c.tiles.size()) - 1;
            std::uint32_t lodTile = 0, first = 0, second = 0;
            if (l < 1) {
                const bool distant = maxLevel == 0;
                // While magnified the plain mode stays on tile 0 with fraction 0, or 1 if there is
                // a single tile. Sharpen and detail use the step itself; sharpen then subtracts
                // one, so 0.5 becomes -0.5 and the mix goes away from tile 1 instead of towards
                // it.
                in.lodFrac = (sharpen || detail) ? l : (distant ? 1.0f : 0.0f);
                if (sharpen) in.lodFrac -= 1.0f;
                first = 0;
                second = (detail || sharpen) ? 1 : 0;
            } else {
                // A step of 2.5 has level 1 and fraction 2.5 / 2 - 1 = 0.25, a quarter of the way
                // from tile 1 to tile 2.
                const std::uint32_t level = std::uint32_t(std::floor(std::log2(l)));
                // At or beyond the last level the fraction is 1. With three tiles a step of 6.5
                // gives level 2, and both samples then come from tile 2.
                const bool distant = level >= maxLevel;
                lodTile = distant ? maxLevel : level;
                in.lodFrac = distant ? 1.0f : l / float(1u << level) - 1.0f;
                // In detail mode tile 0 holds the detail texture, so the levels are found one tile
                // further on: level 0 mixes tiles 1 and 2.
                first = detail ? lodTile + 1 : lodTile;
                second = detail ? (distant ? lodTile + 1 : lodTile + 2) : (distant ? lodTile : lodTile + 1);
            }
            // The detail offset can point past the last tile, for instance to 3 when there are
            // three, so both numbers are limited here.
            tile0 = std::min(first, maxLevel);
            tile1 = std::min(second, maxLevel);
        }
        if (!c.tiles.empty()) {
            in.t0 = sample(tile0, u, v);
            in.t1 = two ? sample(tile1, u, v) : in.t0;  // one cycle reads texture 0 only
        }
        // The combined input is still zero at this point. One-cycle mode computes this slot as
        // well, but the colour comes from the second slot below.
        const V4 raw0 = cycle(c.c0, in);
        // The second cycle reads the first's result as an 8-bit value.
        in.combined = clamped(raw0);
        // Rounded to 8 bits after clamping, as the next cycle sees it; keeping the full float
        // would move the second product across a rounding limit.
        for (float &x : in.combined) x = std::nearbyint(x * 255.0f) / 255.0f;
        // The second slot, the only one of one-cycle mode: in two-cycle mode its texel inputs
        // are exchanged.
        if (two) std::swap(in.t0, in.t1);
        const V4 raw1 = cycle(c.c1, in);
        if (two) std::swap(in.t0, in.t1);
        V4 colour = clamped(raw1);
        // Kept unclamped, because the key measures the distance from zero on both sides.
        const V4 keyed = raw1;
        // Copy mode bypasses the combiner and takes the texel as it is.
        if (copy) colour = in.t0;
        const bool key = field(d.otherModeHigh, 8, 1) && !copy;
        float keyCover = 1.0f;
        if (key) {
            float k = 1e9f;
            // The channel that lies least far inside its width decides; a single channel outside
            // makes k negative and the pixel is drawn whole.
            for (int ch = 0; ch < 3; ch++) k = std::min(k, p.keyWidth[ch] - std::fabs(keyed[ch]));
            // The edge is one 8-bit step wide: half a step inside gives a key alpha of 0.5 and so
            // half cover, a full step or more leaves the memory colour.
            const float keyAlpha = std::clamp(k * 255.0f, 0.0f, 1.0f);
            if (keyAlpha >= 1.0f) return Memory;
            keyCover = 1.0f - keyAlpha;
        }
        const float dither = alphaDitherSteps(x, y) / 255.0f;
        const bool alphaCvgSel = field(d.otherModeLow, 13, 1);
        // The dither is added before the alpha compare, so it can lift a pixel over the threshold.
        // The sum stops at 1.
        if (!copy && !key && !alphaCvgSel) colour[3] = std::min(colour[3] + dither, 1.0f);
        // The shade alpha gets the dither even when the key or the coverage select keeps it away
        // from the combined alpha.
        const float shadeAlpha = copy ? Shade[3] : std::min(Shade[3] + dither, 1.0f);
        const std::uint32_t compare = field(d.otherModeLow, 0, 2);
        // Strictly less, so an alpha equal to the threshold is kept.
        if (!copy && compare == 1 && colour[3] < c.blendAlpha) return Memory;
        if (!copy && compare == 3 && colour[3] < in.noise) return Memory;
        // In copy mode any compare setting tests against one half and ignores the case's
        // threshold.
        if (copy && compare != 0 && colour[3] < 0.5f) return Memory;
        // Copy mode writes the texel's alpha as it is.
        const float copiedAlpha = colour[3];

        V4 out = colour;
        // Copy mode and cycle type 3 skip the blender.
        if (!copy && cycleType != 3) {
            const bool force = field(d.otherModeLow, 14, 1);
            auto pm = [&](std::uint32_t s, const V4 &first) {
                if (s == 0) return first;
                if (s == 1) return Memory;
                V4 r{};
                std::memcpy(r.data(), s == 2 ? p.blendColor : p.fogColor, 16);
                return r;
            };
            auto blend = [&](std::uint32_t ps, std::uint32_t as, std::uint32_t ms, std::uint32_t bs, const V4 &first,
                             bool blends) {
                const V4 P = pm(ps, first), M = pm(ms, first);
                // A cycle that does not blend passes its first input through, so the weights and
                // the second input have no effect.
                if (!blends) return P;
                const float A8 = as == 0 ? colour[3] : as == 1 ? p.fogColor[3] : as == 2 ? shadeAlpha : 0.0f;
                // The blender's alphas are the upper five bits of the 8-bit alpha.
                const float A = std::floor(std::nearbyint(A8 * 255.0f) / 8.0f) / 32.0f;
                // Selectors 1 and 2 both give 1, since the memory's coverage is full in these
                // tests.
                const float B = bs == 0 ? 1 - A : bs == 3 ? 0.0f : 1.0f;
                V4 r{};
                // Divides by the sum of the weights, which exceeds 1 when B is one, and gives
                // black when both weights are 0. The alpha is left out, since out[3] is set for
                // every draw further down.
                for (int ch = 0; ch < 3; ch++) r[ch] = A + B > 0 ? (P[ch] * A + M[ch] * B) / (A + B) : 0.0f;
                return r;
            };
            const std::uint32_t L = d.otherModeLow;
            // The first cycle of two always blends; in one-cycle mode blending needs ForceBlend.
            // The second cycle blends only with ForceBlend, its input 0 is r0, and its weight is
            // still the combiner's alpha.
            const V4 r0 = blend(field(L, 30, 2), field(L, 26, 2), field(L, 22, 2), field(L, 18, 2), colour, two || force);
            out = two ? blend(field(L, 28, 2), field(L, 24, 2), field(L, 20, 2), field(L, 16, 2), r0, force) : r0;
        }
        // Mixes towards the memory by the key's cover. Without a key the cover is 1 and the colour
        // is unchanged.
        for (int ch = 0; ch < 3; ch++) out[ch] = out[ch] * keyCover + Memory[ch] * (1.0f - keyCover);
        // The coverage the blender writes: full (7, all alpha bits) but where wrap mode with image
        // read adds the full pixel's coverage to the memory's, which wraps round to the memory's.
        const bool wrapsMemory = field(d.otherModeLow, 6, 1) && field(d.otherModeLow, 8, 2) == 1;
        out[3] = copy ? (field(d.otherModeLow, 8, 1) ? std::min(1.0f, copiedAlpha + Memory[3]) : copiedAlpha)
                 : wrapsMemory ? Memory[3]
                 : 1.0f;
        return out;
    }

private:
    // The case and the parameters are held by reference and must outlive this object; the
    // description is copied.
    const DrawCase &c;
    ShaderDescription d;
    const RDPParams &p;
};

class RasterGpuTest : public QX64::testing::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A fatal assertion in the base SetUp() returns from that function alone, so without this
        // test the set-up would go on without a device.
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
        cache = readyRasterShaders(library.get(), 2, 3);
        // The specialiser gets the device's real capabilities. Two tests below make their own with
        // descriptor indexing switched on.
        specializer.parseUbershaders(device->getCapabilities());
        ASSERT_FALSE(device->getCapabilities().descriptorIndexing) << "these draws bind the per-draw tile set";
        for (std::uint32_t pattern = 0; pattern < 5; pattern++) {
            std::vector<std::uint8_t> bytes;
            for (std::uint32_t y = 0; y < TexSize; y++) {
                for (std::uint32_t x = 0; x < TexSize; x++) {
                    // patternTexel() returns byte / 255, and rounding restores the exact byte, so
                    // the texture and the CPU model hold the same values.
                    for (float v : patternTexel(pattern, x, y)) bytes.push_back(std::uint8_t(std::lround(v * 255)));
                }
            }
            textures.push_back(textureWith(
                varne::RenderTextureDesc::Texture2D(TexSize, TexSize, 1, RenderFormat::R8G8B8A8_UNORM), bytes));
        }
    }
    void TearDown() override {
        // Released in the reverse order of creation: the cache was made with a pointer to the
        // library, and the base class takes down the device last.
        textures.clear();
        cache.reset();
        library.reset();
        GpuTest::TearDown();
    }

    // Draws a full-target triangle over the memory colour with `pipeline` and reads the target.
    // The draw is instance 1 of its buffers, so every index goes through its RenderIndices.
    std::vector<std::uint8_t> draw(const varne::RenderPipeline *pipeline, const DrawCase &c, const ShaderDescription &d,
                                   RDPParams params) {
        // One triangle from (-1, -1) to (3, -1) and (-1, 3) covers the whole target without an
        // inner edge. Its depth is 0.5 throughout, which the depth test relies on.
        const float positions[] = {-1, -1, 0.5f, 1, 3, -1, 0.5f, 1, -1, 3, 0.5f, 1};
        const float u0 = c.uvOrigin[0], v0 = c.uvOrigin[1];
        // The far corners lie two target widths away, so they carry 2 * W steps. Interpolation
        // then gives the origin plus (x + 0.5) steps at pixel x, the formula CpuRaster::pixel()
        // uses.
        const float uvs[] = {u0, v0, u0 + 2 * W * c.uvStep[0], v0, u0, v0 + 2 * H * c.uvStep[1]};
        float vertexColours[12];
        for (int v = 0; v < 3; v++) std::memcpy(vertexColours + v * 4, Shade.data(), 16);
        // The case's alpha threshold replaces the shared one. CpuRaster takes the same number from
        // the case, so the two agree.
        params.blendColor[3] = c.blendAlpha;
        // The first record and the first description are defaults, so a shader that ignored its
        // indices would draw something visibly different.
        const RDPParams records[2] = {RDPParams{}, params};
        const ShaderDescription descriptions[2] = {ShaderDescription{}, d};
        std::vector<RDPTile> rdpTiles(2);  // two unused tiles first
        std::vector<GPUTile> gpuTiles(2);
        for (const TileSpec &t : c.tiles) {
            rdpTiles.push_back(rdpTile(t));
            gpuTiles.push_back(gpuTile(t));
        }
        // The filled entry names record 1, first tile 2 and the tile count. It stands at position
        // 2, the value of the first push-constant word below.
        const RenderIndices indices[3] = {{}, {}, {1, 0, 2, std::uint32_t(c.tiles.size()), highlight}};
        const FrameParams frame{FrameCount, 0, ditherStrength};
        auto pos = bufferWith(varne::RenderBufferFlag::VERTEX, positions, sizeof(positions));
        auto uv = bufferWith(varne::RenderBufferFlag::VERTEX, uvs, sizeof(uvs));
        auto col = bufferWith(varne::RenderBufferFlag::VERTEX, vertexColours, sizeof(vertexColours));
        auto rdp = bufferWith(varne::RenderBufferFlag::STORAGE, records, sizeof(records));
        auto dynamic = bufferWith(varne::RenderBufferFlag::STORAGE, descriptions, sizeof(descriptions));
        auto rdpTileBuffer = bufferWith(varne::RenderBufferFlag::STORAGE, rdpTiles);
        auto gpuTileBuffer = bufferWith(varne::RenderBufferFlag::STORAGE, gpuTiles);
        auto indexBuffer = bufferWith(varne::RenderBufferFlag::STORAGE, indices, sizeof(indices));
        auto frameBuffer = bufferWith(varne::RenderBufferFlag::CONSTANT, &frame, sizeof(frame));
        RasterDescriptorSet set(library.get(), false, device.get());
        set.descriptorSet->setBuffer(set.FrParams, frameBuffer.get());
        set.descriptorSet->setBuffer(set.instanceRDPParams, rdp.get());
        set.descriptorSet->setBuffer(set.RDPTiles, rdpTileBuffer.get());
        set.descriptorSet->setBuffer(set.GPUTiles, gpuTileBuffer.get());
        set.descriptorSet->setBuffer(set.instanceRenderIndices, indexBuffer.get());
        set.descriptorSet->setBuffer(set.DynamicRenderParams, dynamic.get());
        auto pool = bufferWith(varne::RenderBufferFlag::STORAGE, tmemBytes());
        TMEMPoolDescriptorSet poolSet(device.get());
        poolSet.descriptorSet->setBuffer(poolSet.gTMEMPool, pool.get());
        FramebufferParams fbParams;
        fbParams.resolutionScale[0] = c.resolutionScale[0];
        fbParams.resolutionScale[1] = c.resolutionScale[1];
        // The native resolution: at scale 2 the 8-pixel target stands for 4 console pixels.
        fbParams.resolution[0] = W / c.resolutionScale[0];
        fbParams.resolution[1] = H / c.resolutionScale[1];
        auto fbBuffer = bufferWith(varne::RenderBufferFlag::CONSTANT, &fbParams, sizeof(fbParams));
        FramebufferDescriptorSet fbSet(device.get());
        fbSet.descriptorSet->setBuffer(fbSet.FbParams, fbBuffer.get(), sizeof(fbParams));
        // The depth decals read (none of these draws is a decal): a depth texture of its own.
        auto backgroundDepth =
            device->createTexture(varne::RenderTextureDesc::DepthTarget(4, 4, RenderTarget::depthBufferFormat()));
        fbSet.descriptorSet->setTexture(fbSet.gBackgroundDepth, backgroundDepth.get(), RenderTextureLayout::DEPTH_READ);
        TileTextureDescriptorSet tileSet(device.get());
        // The eight slots are filled whatever the case uses; those without a tile take pattern 0,
        // so no descriptor stays unwritten.
        for (std::uint32_t k = 0; k < 8; k++) {
            const std::uint32_t pattern = k < c.tiles.size() ? c.tiles[k].pattern : 0;
            tileSet.descriptorSet->setTexture(tileSet.gTileTexture[k], textures[pattern].get(),
                                              RenderTextureLayout::SHADER_READ);
            tileSet.descriptorSet->setSampler(tileSet.gTileSampler[k], library->nearestSamplers.entry(0));
        }

        auto target = device->createTexture(
            varne::RenderTextureDesc::ColorTarget(W, H, RenderTarget::colorBufferFormat(false)));
        auto depth = device->createTexture(varne::RenderTextureDesc::DepthTarget(W, H, RenderTarget::depthBufferFormat()));
        const varne::RenderTexture *attachments[] = {target.get()};
        varne::RenderFramebufferDesc fbDesc;
        fbDesc.colorAttachments = attachments;
        fbDesc.colorAttachmentsCount = 1;
        fbDesc.depthAttachment = depth.get();
        auto framebuffer = device->createFramebuffer(fbDesc);
        {
            // Recording happens inside this block so that the execution object is gone before the
            // target is read back.
            RenderWorkerExecution execution(worker.get());
            auto *list = worker->commandList.get();
            // The three images need these layouts before the framebuffer is bound; the count of 3
            // in the call must follow this list.
            varne::RenderTextureBarrier barriers[] = {{target.get(), RenderTextureLayout::COLOR_WRITE},
                                                      {depth.get(), RenderTextureLayout::DEPTH_WRITE},
                                                      {backgroundDepth.get(), RenderTextureLayout::DEPTH_READ}};
            list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 3);
            list->setFramebuffer(framebuffer.get());
            // The clear colour is the memory colour, so a discarded pixel and a blended one both
            // start from the value the CPU model uses.
            list->clearColor(0, {Memory[0], Memory[1], Memory[2], Memory[3]});
            list->clearDepthStencil(true, false, clearDepth, 0);
            list->setPipeline(pipeline);
            // Specialised pipelines are created with this same layout, so the binding code serves
            // both kinds.
            list->setGraphicsPipelineLayout(cache->getUbershaderSet()->pipelineLayout.get());
            list->setGraphicsDescriptorSet(set.descriptorSet.get(), 0);
            list->setGraphicsDescriptorSet(tileSet.descriptorSet.get(), 1);
            list->setGraphicsDescriptorSet(poolSet.descriptorSet.get(), 2);
            list->setGraphicsDescriptorSet(fbSet.descriptorSet.get(), 3);
            std::uint32_t words[8] = {2, 0, 0, 0};
            const float scale[4] = {1, 1, 0, 0};
            // The last four words are floats, copied bit by bit into the integer array.
            std::memcpy(words + 4, scale, sizeof(scale));
            list->setGraphicsPushConstants(0, words, 0, sizeof(words));
            const auto &input = rasterInputLayout();
            const varne::RenderVertexBufferView views[] = {{varne::RenderBufferReference(pos.get()), sizeof(positions)},
                                                           {varne::RenderBufferReference(uv.get()), sizeof(uvs)},
                                                           {varne::RenderBufferReference(col.get()), sizeof(vertexColours)}};
            list->setVertexBuffers(0, views, 3, input.slots);
            const varne::RenderViewport viewport{0, 0, float(W), float(H), 0, 1};
            list->setViewports(&viewport, 1);
            const varne::RenderRect scissor{0, 0, int32_t(W), int32_t(H)};
            list->setScissors(&scissor, 1);
            list->drawInstanced(3, 1, 0, 0);
        }
        return readTexture(target.get(), RenderTarget::colorBufferFormat(false), W, H, 4);
    }

    const varne::RenderPipeline *ubershaderFor(const ShaderDescription &d) {
        // Depth test, depth write and coverage wrap are pipeline state that the shader cannot
        // switch, so the ubershader has one pipeline for each combination.
        const RasterPipelineSwitches s = rasterPipelineSwitches(d);
        return cache->getUbershaderSet()->getPipeline(s.depthTest, s.depthWrite, s.coverageWrapAlpha);
    }

    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RasterShaderCache> cache;
    SpirvSpecializer specializer;
    std::vector<std::unique_ptr<varne::RenderTexture>> textures;
    // These three are inputs of draw() that a test sets first. googletest builds a new fixture for
    // each test, so nothing has to be put back.
    float ditherStrength = 0;
    float clearDepth = 1.0f;
    std::uint32_t highlight = 0;
};

// Every pixel within one step of 8 bits of the CPU's value; returns the number of mismatches.
int compareWithCpu(const std::vector<std::uint8_t> &pixels, const CpuRaster &cpu, const std::string &what) {
    // Checked first, since the loops below index the read-back by the target size.
    if (pixels.size() != W * H * 4u) {
        ADD_FAILURE() << what << ": read-back has " << pixels.size() << " bytes";
        return 1;
    }
    int mismatches = 0;
    for (std::uint32_t y = 0; y < H; y++) {
        for (std::uint32_t x = 0; x < W; x++) {
            const V4 expected = cpu.pixel(x, y);
            for (int ch = 0; ch < 4; ch++) {
                const long want = std::lround(expected[ch] * 255.0f);
                const int got = pixels[(y * W + x) * 4 + ch];
                if (std::abs(got - want) > 1) {
                    // Four mismatches are reported in detail and the rest are only counted, so a
                    // wrong draw does not flood the log.
                    if (mismatches < 4) {
                        ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") channel " << ch << " is " << got
                                      << ", the CPU gives " << want;
                    }
                    mismatches++;
                }
            }
        }
    }
    return mismatches;
}

// The described draws: combiner, texturing and filtering, key, alpha compare, blender and other
// modes, one and two cycles.
std::vector<DrawCase> drawCases() {
    // The initialisers are positional: mask, clamp and mirror bits, shift, upper-left,
    // lower-right, pattern, then the raw fields.
    const TileSpec wrap{};                                 // 4 texels, wrapping
    const TileSpec mirror{2, 1, 0, 0, 12, 0};              // 4 texels, mirrored
    const TileSpec clampMask{2, 2, 0, 0, 8, 0};            // clamped at texel 2, masked to 4
    const TileSpec noMask{0, 0, 0, 0, 12, 0};              // clamped at texel 3
    const TileSpec smallMask{1, 0, 0, 0, 12, 0};           // 2 texels, wrapping
    const TileSpec shifted{2, 0, 1, 0, 12, 0};             // coordinates halved
    const TileSpec doubled{2, 1, 15, 0, 12, 0};            // coordinates doubled, mirrored
    const TileSpec offset{2, 0, 0, 6, 18, 0};              // upper-left corner at 1.5 texels
    const TileSpec second{2, 0, 0, 0, 12, 1};              // the other pattern
    const TileSpec level0{2, 0, 0, 0, 12, 2}, level1{2, 0, 0, 0, 12, 3}, level2{2, 0, 0, 0, 12, 4};
    // The odd fractions keep samples away from exact texel edges, where a tiny float difference
    // would pick another texel. The negative origin starts to the left of the tile, so floor() and
    // the wrapping meet values below zero.
    const std::array<float, 2> negative{-3.07f, -2.37f}, coarse{0.35f, 0.55f}, fine{0.11f, 0.13f};
    // After the flags come the texture origin, the step, the tiles, the alpha threshold and the
    // resolution scale. A one-cycle case runs the second slot, so most give both slots the same
    // combiner.
    std::vector<DrawCase> cases = {
        {"shade only", ShadeOnly, ShadeOnly, 0, OneCycle, 0},
        {"prim times shade", PrimTimesShade, PrimTimesShade, 0, OneCycle, 0},
        {"env and shade mixed by prim alpha", EnvShadeMix, EnvShadeMix, 0, OneCycle, 0},
        {"two cycles, combined times prim", ShadeOnly, CombinedTimesPrim, 0, TwoCycle, 0},
        {"two cycles, combined times env plus shade", PrimTimesShade, CombinedTimesEnvPlusShade, 0, TwoCycle, 0},
        {"texture only, wrapping", TexOnly, TexOnly, 0, OneCycle, 0, fine, coarse, {wrap}},
        {"texture only, point", TexOnly, TexOnly, 0, OneCycle | FilterPoint, 0, fine, coarse, {wrap}},
        {"texture times shade, point", TexTimesShade, TexTimesShade, 0, OneCycle, 0, fine, coarse, {wrap}},
        {"texture times prim, three-point", TexTimesPrim, TexTimesPrim, 0, OneCycle | FilterBilerp, 0, fine, coarse, {wrap}},
        {"texture only, three-point", TexOnly, TexOnly, 0, OneCycle | FilterBilerp, 0, fine, coarse, {wrap}},
        {"texture only, bilinear", TexOnly, TexOnly, 0, OneCycle | FilterBilerp, LinearFilter, fine, coarse, {wrap}},
        {"texture only, average", TexOnly, TexOnly, 0, OneCycle | FilterAverage, 0, fine, coarse, {wrap}},
        {"mirrored, point", TexOnly, TexOnly, 0, OneCycle, 0, fine, {0.85f, 0.65f}, {mirror}},
        {"mirrored, three-point", TexOnly, TexOnly, 0, OneCycle | FilterBilerp, 0, fine, {0.85f, 0.65f}, {mirror}},
        {"clamped with a mask", TexOnly, TexOnly, 0, OneCycle, 0, fine, {0.85f, 0.65f}, {clampMask}},
        {"clamped with a mask, bilinear", TexOnly, TexOnly, 0, OneCycle | FilterBilerp, LinearFilter, fine,
         {0.85f, 0.65f}, {clampMask}},
        {"no mask clamps", TexOnly, TexOnly, 0, OneCycle, 0, fine, {0.85f, 0.65f}, {noMask}},
        {"negative coordinates wrap", TexOnly, TexOnly, 0, OneCycle, 0, negative, coarse, {wrap}},
        {"negative coordinates mirror", TexOnly, TexOnly, 0, OneCycle, 0, negative, coarse, {mirror}},
        {"negative coordinates clamp", TexOnly, TexOnly, 0, OneCycle | FilterBilerp, 0, negative, coarse, {clampMask}},
        {"two-texel mask", TexOnly, TexOnly, 0, OneCycle, 0, fine, coarse, {smallMask}},
        {"shift halves", TexOnly, TexOnly, 0, OneCycle, 0, fine, {1.3f, 0.9f}, {shifted}},
        {"shift doubles", TexOnly, TexOnly, 0, OneCycle, 0, fine, coarse, {doubled}},
        {"upper-left offset", TexOnly, TexOnly, 0, OneCycle | FilterBilerp, 0, fine, coarse, {offset}},
        {"texel 1 only", Tex1Only, PassCombined, 0, TwoCycle, 0, fine, coarse, {wrap, second}},
        {"one cycle reads texture 0 for texel 1", Tex1Only, Tex1Only, 0, OneCycle, 0, fine, coarse, {wrap, second}},
        {"one cycle runs the second slot", ShadeOnly, TexOnly, 0, OneCycle, 0, fine, coarse, {wrap}},
        {"second cycle reads texel 1 as texel 0", ShadeOnly, TexTimesShade, 0, TwoCycle, 0, fine, coarse,
         {wrap, second}},
        {"second cycle reads texel 0 as texel 1", PrimTimesShade, Tex1Only, 0, TwoCycle, 0, fine, coarse,
         {second, wrap}},
        {"texels mixed by env alpha", TexLerpByEnvAlpha, PassCombined, 0, TwoCycle | FilterBilerp, 0, fine, coarse,
         {wrap, second}},
        {"two cycles, primitive LOD mix in the second slot", TexOnly, PrimLodLerp, 0, TwoCycle, 0, fine, coarse,
         {wrap, second}},
        {"level of detail between levels 1 and 2", LodLerp, PassCombined, 0, TwoCycle | TextureLOD, 0, fine, {2.5f, 2.5f},
         {level0, level1, level2}},
        {"level of detail magnified", LodLerp, PassCombined, 0, TwoCycle | TextureLOD, 0, fine, {0.5f, 0.5f},
         {level0, level1, level2}},
        {"level of detail beyond the last level", LodLerp, PassCombined, 0, TwoCycle | TextureLOD, 0, fine, {6.5f, 5.0f},
         {level0, level1, level2}},
        {"level of detail, two cycles", LodLerp, CombinedTimesPrim, 0, TwoCycle | TextureLOD, 0, fine, {1.5f, 1.25f},
         {level0, level1, level2}},
        {"sharpen while magnified", LodLerp, PassCombined, 0, TwoCycle | TextureLOD | (1u << 17), 0, fine, {0.5f, 0.375f},
         {level0, level1, level2}},
        {"sharpen while minified", LodLerp, PassCombined, 0, TwoCycle | TextureLOD | (1u << 17), 0, fine, {2.5f, 2.5f},
         {level0, level1, level2}},
        {"detail while magnified", LodLerp, PassCombined, 0, TwoCycle | TextureLOD | (2u << 17), 0, fine, {0.625f, 0.5f},
         {level0, level1, level2}},
        {"detail while minified", LodLerp, PassCombined, 0, TwoCycle | TextureLOD | (2u << 17), 0, fine, {1.5f, 1.5f},
         {level0, level1, level2}},
        {"noise times shade", NoiseTimesShade, NoiseTimesShade, 0, OneCycle, 0},
        {"noise alpha compare", ShadeOnly, ShadeOnly, CompareNoise, OneCycle, 0},
        {"one minus texture times shade", OneMinusTexTimesShade, OneMinusTexTimesShade, 0, OneCycle, 0, fine, coarse,
         {wrap}},
        {"texture alpha scales shade", TexAlphaScalesShade, TexAlphaScalesShade, 0, OneCycle, 0, fine, coarse, {wrap}},
        {"K4 and K5", ConvertK4K5, ConvertK4K5, 0, OneCycle, 0, fine, coarse, {wrap}},
        {"chroma key", KeyedTexture, KeyedTexture, 0, OneCycle | ChromaKey, 0, fine, coarse, {wrap}},
        {"decal with alpha compare", TexOnly, TexOnly, CompareThreshold | OpaqueSurface, OneCycle, 0, fine, coarse,
         {wrap}, 0.6f},
        {"alpha compare discards all", ShadeOnly, ShadeOnly, CompareThreshold, OneCycle, 0, fine, coarse, {}, 0.9f},
        {"alpha from coverage", TexOnly, TexOnly, AlphaCvgSel | CompareThreshold, OneCycle, 0, fine, coarse, {wrap}},
        {"opaque surface", TexTimesShade, TexTimesShade, OpaqueSurface | ZCompare | ZUpdate, OneCycle, 0, fine, coarse,
         {wrap}},
        {"translucent", TexTimesShade, TexTimesShade, Translucent | ZCompare, OneCycle, 0, fine, coarse, {wrap}},
        {"translucent, flat colour kept", PrimTimesShade, PrimTimesShade, Translucent, OneCycle, NoFlat},
        {"two-cycle fog blend", ShadeOnly, PassCombined, FogThenTranslucent, TwoCycle, 0},
        {"two-cycle fog then opaque", TexTimesShade, PassCombined, FogThenOpaque | ZCompare | ZUpdate, TwoCycle, 0, fine,
         coarse, {wrap}},
        {"two cycles with memory twice", TexOnly, PassCombined, TwiceMemory, TwoCycle, 0, fine, coarse, {wrap}},
        {"blend colour mix", ShadeOnly, ShadeOnly, BlendColourMix, OneCycle, 0},
        {"memory first without force blend", ShadeOnly, ShadeOnly, MemoryFirst, OneCycle, 0},
        {"coverage wrap alpha", TexOnly, TexOnly, Translucent | CvgDstWrap, OneCycle, 0, fine, coarse, {wrap}},
        {"copy mode", TexOnly, TexOnly, 0, CopyMode, 0, fine, {1.0f, 1.0f}, {wrap}},
        {"copy mode with alpha compare", TexOnly, TexOnly, CompareThreshold, CopyMode, 0, fine, {1.0f, 1.0f}, {second}},
        {"depth compare and update", PrimTimesShade, PrimTimesShade, ZCompare | ZUpdate, OneCycle, 0},
        // At twice the console's resolution a step of 0.75 texels per pixel is 1.5 per console
        // pixel: between levels 0 and 1 at the native resolution, magnified when scaled.
        {"level of detail at the native resolution", LodLerp, PassCombined, 0, TwoCycle | TextureLOD, 0, fine,
         {0.75f, 0.75f}, {level0, level1, level2}, 0.5f, {2.0f, 2.0f}},
        {"level of detail at the scaled resolution", LodLerp, PassCombined, 0, TwoCycle | TextureLOD, ScaledLOD, fine,
         {0.75f, 0.75f}, {level0, level1, level2}, 0.5f, {2.0f, 2.0f}},
        {"level of detail at the native resolution, wide pixels", LodLerp, PassCombined, 0, TwoCycle | TextureLOD, 0,
         fine, {0.75f, 0.375f}, {level0, level1, level2}, 0.5f, {3.0f, 1.0f}},
        {"alpha dither pattern into a shade-alpha blend", TexOnly, TexOnly, blend0(0, 2, 1, 0) | ForceBlend,
         OneCycle | alphaDither(0), 0, fine, coarse, {wrap}},
        {"alpha dither pattern of console pixels", TexOnly, TexOnly, Translucent, OneCycle | alphaDither(0), 0, fine,
         coarse, {wrap}, 0.5f, {2.0f, 2.0f}},
        {"alpha dither Bayer pattern", ShadeOnly, ShadeOnly, Translucent, OneCycle | alphaDither(0) | RGBDitherBayer, 0},
        {"alpha dither inverted pattern", ShadeOnly, ShadeOnly, Translucent, OneCycle | alphaDither(1), 0},
        {"alpha dither noise", ShadeOnly, ShadeOnly, Translucent, OneCycle | alphaDither(2), 0},
        {"alpha dither off", TexOnly, TexOnly, Translucent, OneCycle | alphaDither(3), 0, fine, coarse, {wrap}},
        {"alpha dither before the alpha compare", TexOnly, TexOnly, CompareThreshold, OneCycle | alphaDither(1), 0,
         fine, coarse, {wrap}, 0.6f},
        {"no alpha dither with alpha from coverage", TexOnly, TexOnly, AlphaCvgSel | Translucent,
         OneCycle | alphaDither(1), 0, fine, coarse, {wrap}},
        {"no alpha dither in copy mode", TexOnly, TexOnly, 0, CopyMode | alphaDither(1), 0, fine, {1.0f, 1.0f}, {wrap}},
    };
    // Raw tiles of eight by eight texels in every format the texture cache decodes.
    struct RawFormat {
        const char *name;
        std::uint32_t fmt, siz, stride, palette, tlut;
    };
    // The stride is the bytes of one row in one half of the memory: eight 16-bit texels take 16,
    // and so do eight 32-bit texels, whose other 16 bits lie in the upper half.
    static const RawFormat rawFormats[] = {
        {"raw RGBA16", 0, 2, 16, 0, 0},        {"raw RGBA32", 0, 3, 16, 0, 0},
        {"raw IA16", 3, 2, 16, 0, 0},          {"raw IA8", 3, 1, 8, 0, 0},
        {"raw I8", 4, 1, 8, 0, 0},             {"raw I4", 4, 0, 8, 0, 0},
        {"raw IA4", 3, 0, 8, 0, 0},            {"raw CI4, RGBA16 palette", 2, 0, 8, 3, 0x8000},
        {"raw CI8, IA16 palette", 2, 1, 8, 0, 0xC000},
    };
    for (const RawFormat &f : rawFormats) {
        // Mask 3 repeats after eight texels and corner 28 is texel 7. With a step of 1 over the 8
        // x 8 target, each texel of the tile is read once.
        TileSpec t{3, 0, 0, 0, 28, 0, true, f.fmt, f.siz, f.stride, 256, f.palette};
        // The palette mode is part of the high mode word, where the shader and fetch() look for
        // it.
        cases.push_back({f.name, TexOnly, TexOnly, 0, OneCycle | f.tlut, 0, fine, {1.0f, 1.0f}, {t}});
    }
    cases.push_back({"raw RGBA16, three-point", TexOnly, TexOnly, 0, OneCycle | FilterBilerp, 0, fine, coarse,
                     {TileSpec{3, 0, 0, 0, 28, 0, true, 0, 2, 16, 256, 0}}});
    return cases;
}

}  // namespace

TEST_F(RasterGpuTest, UbershaderSetHasEveryPipeline) {
    UbershaderSet *set = cache->getUbershaderSet();
    // The three bits of i are the pipeline's switches, so 0 to 7 runs through the eight
    // combinations.
    for (int i = 0; i < 8; i++) EXPECT_NE(set->getPipeline(i & 1, i & 2, i & 4), nullptr) << i;
    EXPECT_NE(set->postBlendAdd, nullptr);
    EXPECT_NE(set->postBlendSubtract, nullptr);
    EXPECT_NE(set->postBlendSubtractNegative, nullptr);
    set->waitForPipelines();  // a second call does nothing
}

TEST_F(RasterGpuTest, SpecialisedModulesHoldNoSpecConstants) {
    for (std::uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) ASSERT_TRUE(specializer.parsed[slot]) << slot;
    int count = 0;
    for (const DrawCase &c : drawCases()) {
        // Adding NoFlat changes the flags constant, so each case is folded in two forms.
        for (std::uint32_t extra : {0u, NoFlat}) {
            const ShaderDescription d = c.description(extra);
            spirv::SpecConstant constants[5];
            // The position in this array is the constant's number: mode words first, then the
            // combiner words, then the flags. This differs from the order in which description()
            // fills the struct.
            const std::uint32_t values[5] = {d.otherModeLow, d.otherModeHigh, d.combineLow, d.combineHigh, d.flags};
            for (std::uint32_t i = 0; i < 5; i++) constants[i] = {i, {values[i]}};
            for (std::uint32_t sampleCount : {1u, 4u}) {
                for (std::uint32_t slot :
                     {SpirvSpecializer::vertexSlot(d.flags), SpirvSpecializer::pixelSlot(d.flags, sampleCount)}) {
                    std::vector<std::uint8_t> out;
                    ASSERT_TRUE(spirv::Optimizer::run(specializer.shaders[slot], constants, 5, out, true)) << c.name;
                    ASSERT_EQ(out.size() % 4, 0u);
                    // The description's selections fold away: a pixel program keeps well under two
                    // thirds of the ubershader.
                    if (slot >= 2) {
                        // Cross-multiplied to stay in integers: size * 3 < full size * 2 is the
                        // two-thirds limit, with four bytes to a word.
                        EXPECT_LT(out.size() * 3, specializer.shaders[slot].wordCount * 4 * 2)
                            << c.name << " in slot " << slot << " was hardly folded";
                    }
                    const auto *words = reinterpret_cast<const std::uint32_t *>(out.data());
                    // A SPIR-V module starts with five header words. Each instruction's first word
                    // then holds the opcode in the lower half and the length in words in the
                    // upper.
                    for (std::size_t w = 5; w < out.size() / 4;) {
                        const std::uint32_t op = words[w] & 0xFFFF, len = words[w] >> 16;
                        // A length of 0 would never advance w, so this has to end the test.
                        ASSERT_GT(len, 0u);
                        EXPECT_NE(op, 50u) << "OpSpecConstant left in slot " << slot << " for " << c.name;
                        w += len;
                    }
                }
            }
            count++;
        }
    }
    EXPECT_GE(count, 100);
}

// The modules for devices with descriptor indexing parse, specialise to modules without
// specialisation constants, and the device takes them.
TEST_F(RasterGpuTest, IndexingModulesSpecialise) {
    varne::RenderDeviceCapabilities caps = device->getCapabilities();
    // Claims a capability the device does not report. It only changes which modules are parsed;
    // nothing is drawn with them here.
    caps.descriptorIndexing = true;
    SpirvSpecializer indexing;
    indexing.parseUbershaders(caps);
    for (std::uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) ASSERT_TRUE(indexing.parsed[slot]) << slot;
    // Different code pointers show that the capability really selected another module and the test
    // is not repeating the ordinary one.
    EXPECT_NE(indexing.shaders[8].words, specializer.shaders[8].words);
    for (const DrawCase &c : drawCases()) {
        const ShaderDescription d = c.description(0);
        spirv::SpecConstant constants[5];
        const std::uint32_t values[5] = {d.otherModeLow, d.otherModeHigh, d.combineLow, d.combineHigh, d.flags};
        for (std::uint32_t i = 0; i < 5; i++) constants[i] = {i, {values[i]}};
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(spirv::Optimizer::run(indexing.shaders[SpirvSpecializer::pixelSlot(d.flags, 1)], constants, 5, out,
                                          true))
            << c.name;
        auto shader = device->createShader(out.data(), out.size(), "PSMain", varne::RenderShaderFormat::SPIRV);
        EXPECT_NE(shader, nullptr) << c.name;
    }
}

// Each described draw gives the same pixels through the ubershader and through its specialised
// shader (with the flat colour both kept and folded away), and those pixels are the CPU's.
TEST_F(RasterGpuTest, DescribedDrawsMatchBetweenUbershaderSpecialisedShaderAndCpu) {
    const RDPParams params = testParams();
    const auto cases = drawCases();
    EXPECT_GE(cases.size(), 50u);
    for (const DrawCase &c : cases) {
        for (std::uint32_t extra : {0u, NoFlat}) {
            const ShaderDescription d = c.description(extra);
            const std::string what = std::string(c.name) + ((d.flags & NoFlat) ? " (no flat colour)" : "");
            SCOPED_TRACE(what);
            const auto uber = draw(ubershaderFor(d), c, d, params);
            // Built directly and not through the cache, so the specialised pipeline is ready when
            // the constructor returns and the draw cannot fall back to the ubershader.
            RasterShader shader(device.get(), d, cache->getUbershaderSet()->pipelineLayout.get(),
                                varne::RenderShaderFormat::SPIRV, varne::RenderMultisampling{}, nullptr, &specializer);
            ASSERT_NE(shader.pipeline, nullptr);
            const auto special = draw(shader.pipeline.get(), c, d, params);
            // The two shaders must agree byte for byte; the tolerance of one step applies to the
            // comparison with the CPU alone.
            EXPECT_EQ(uber, special) << what << ": the ubershader and the specialised shader differ";
            const CpuRaster cpu(c, d, params);
            compareWithCpu(uber, cpu, what);
        }
    }
}

// The number of texel fetches of a module that read unsigned integer texels (the raw texture
// memory's bytes with descriptor indexing); other fetches read float texels.
int unsignedTexelFetches(const std::vector<std::uint8_t> &module) {
    const auto *words = reinterpret_cast<const std::uint32_t *>(module.data());
    const std::size_t count = module.size() / 4;
    // SPIR-V declares a type before its use, so one forward pass can collect the integer types,
    // then the vectors made of them, then the fetches.
    std::vector<std::uint32_t> unsignedInts, unsignedVectors;
    int fetches = 0;
    for (std::size_t w = 5; w < count;) {
        const std::uint32_t op = words[w] & 0xFFFF, len = words[w] >> 16;
        // A zero length or one past the end stops the walk, which keeps the reads below inside the
        // module.
        if (len == 0 || w + len > count) break;
        // The operands are the result id, the width and the signedness, where 0 means unsigned.
        if (op == 21 && words[w + 2] == 32 && words[w + 3] == 0) unsignedInts.push_back(words[w + 1]);  // OpTypeInt
        if (op == 23 && std::count(unsignedInts.begin(), unsignedInts.end(), words[w + 2]) != 0)  // OpTypeVector
            unsignedVectors.push_back(words[w + 1]);
        // The word after the opcode is the id of the result type, so a fetch counts when that type
        // is one of the collected vectors.
        if (op == 95 && std::count(unsignedVectors.begin(), unsignedVectors.end(), words[w + 1]) != 0)  // OpImageFetch
            fetches++;
        w += len;
    }
    return fetches;
}

// With descriptor indexing a raw tile reads its slot's bytes as a one-dimensional unsigned
// texture of the texture array: the specialised module of a raw draw fetches unsigned texels,
// the same draw without raw tiles has that path folded away. (The device of these tests offers
// no descriptor indexing, so the modules are not drawn with.)
TEST_F(RasterGpuTest, DescriptorIndexingRawTilesReadTheSlotsBytes) {
    varne::RenderDeviceCapabilities caps = device->getCapabilities();
    caps.descriptorIndexing = true;
    SpirvSpecializer indexingSpecializer;
    indexingSpecializer.parseUbershaders(caps);
    int raw = 0;
    for (const DrawCase &c : drawCases()) {
        if (c.tiles.empty() || !c.tiles[0].raw) continue;
        SCOPED_TRACE(c.name);
        for (const bool rawFlag : {true, false}) {
            ShaderDescription d = c.description(0);
            // The same draw without the raw bit; it must lose the unsigned fetches, which shows
            // that this bit alone selects them.
            if (!rawFlag) d.flags &= ~(1u << 8);
            spirv::SpecConstant constants[5];
            const std::uint32_t values[5] = {d.otherModeLow, d.otherModeHigh, d.combineLow, d.combineHigh, d.flags};
            for (std::uint32_t i = 0; i < 5; i++) constants[i] = {i, {values[i]}};
            std::vector<std::uint8_t> out;
            ASSERT_TRUE(spirv::Optimizer::run(indexingSpecializer.shaders[SpirvSpecializer::pixelSlot(d.flags, 1)],
                                              constants, 5, out, true));
            if (rawFlag) {
                EXPECT_GT(unsignedTexelFetches(out), 0);
            } else {
                EXPECT_EQ(unsignedTexelFetches(out), 0);
            }
        }
        raw++;
    }
    // The nine formats of the table and the three-point case make ten.
    EXPECT_GE(raw, 10);
    // The unspecialised module reads both kinds.
    const spirv::Shader &module = indexingSpecializer.shaders[8];
    // The module is copied into bytes because the counter takes the optimiser's output type.
    std::vector<std::uint8_t> ubershader(module.wordCount * 4);
    std::memcpy(ubershader.data(), module.words, ubershader.size());
    EXPECT_GT(unsignedTexelFetches(ubershader), 0);
}

// Known values written out, independent of the CPU model: a decal whose alpha compare keeps the
// opaque texels only, and a point-sampled mirrored tile.
TEST_F(RasterGpuTest, KnownTexturedResults) {
    const RDPParams params = testParams();
    // Texel (x, 0) of pattern 0 has alpha 255 - 40x: threshold 0.7 keeps x = 0 and 1 (255, 215).
    // What a kept pixel's alpha holds is the coverage the blender writes: full.
    DrawCase decal{"decal", TexOnly, TexOnly, CompareThreshold, OneCycle | alphaDither(3), 0, {0.0f, 0.0f}, {1.0f, 0.0f},
                   {{2, 0}}, 0.7f};
    const ShaderDescription d = decal.description(0);
    const auto pixels = draw(ubershaderFor(d), decal, d, params);
    ASSERT_EQ(pixels.size(), W * H * 4u);
    // The vertical step is 0, so the rows are alike and the first one is enough.
    for (std::uint32_t x = 0; x < W; x++) {
        const std::uint32_t texel = x & 3;  // four texels, wrapping
        // Texel 1 has alpha 215/255 = 0.84 and passes the threshold of 0.7; texel 2 has 175/255 =
        // 0.69 and fails.
        const bool kept = texel < 2;
        const std::uint8_t *p = &pixels[x * 4];
        if (kept) {
            // The red of pattern 0 along its first row: 20 and 80 for the two kept texels.
            EXPECT_EQ(p[0], 20 + 60 * texel) << x;
            EXPECT_EQ(p[3], 255) << x;
        } else {
            EXPECT_EQ(p[0], std::lround(Memory[0] * 255)) << x;
        }
    }
    // Mirrored: texels 0 1 2 3 3 2 1 0 along a row.
    DrawCase mirrored{"mirror", TexOnly, TexOnly, 0, OneCycle, 0, {0.0f, 0.0f}, {1.0f, 0.0f}, {{2, 1, 0, 0, 12, 0}}};
    const ShaderDescription m = mirrored.description(0);
    const auto row = draw(ubershaderFor(m), mirrored, m, params);
    ASSERT_EQ(row.size(), W * H * 4u);
    const std::uint32_t expected[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    // A step of 1 from 0 puts pixel x at texel x + 0.5, so eight pixels run once forwards and once
    // back through the four texels.
    for (std::uint32_t x = 0; x < W; x++) EXPECT_EQ(row[x * 4], 20 + 60 * expected[x]) << x;
}

// The post-blend programs move the colour by at most one 5-bit step times the strength: up for
// the added noise, down for the subtracted one; alpha stays.
TEST_F(RasterGpuTest, PostBlendNoiseStaysWithinOneStep) {
    const RDPParams params = testParams();
    const DrawCase c{"post blend", ShadeOnly, ShadeOnly, 0, OneCycle, 0};
    const ShaderDescription d = c.description(0);
    UbershaderSet *set = cache->getUbershaderSet();
    const long memory[4] = {std::lround(Memory[0] * 255), std::lround(Memory[1] * 255), std::lround(Memory[2] * 255),
                            std::lround(Memory[3] * 255)};
    // With strength 0 the programs must leave the memory colour exactly as it is, which fixes the
    // starting point for the differences below.
    ditherStrength = 0;
    for (const auto *pipeline : {set->postBlendAdd.get(), set->postBlendSubtract.get()}) {
        const auto pixels = draw(pipeline, c, d, params);
        for (std::size_t i = 0; i < pixels.size(); i++) EXPECT_EQ(pixels[i], memory[i % 4]) << "without strength " << i;
    }
    ditherStrength = 1;
    struct Mode {
        const varne::RenderPipeline *pipeline;
        // Turns the subtracting program's change positive, so both modes share the same limits.
        int sign;
    };
    for (const Mode &mode : {Mode{set->postBlendAdd.get(), 1}, Mode{set->postBlendSubtract.get(), -1}}) {
        const auto pixels = draw(mode.pipeline, c, d, params);
        ASSERT_EQ(pixels.size(), W * H * 4u);
        int moved = 0;
        for (std::size_t i = 0; i < pixels.size(); i++) {
            const long delta = (long(pixels[i]) - memory[i % 4]) * mode.sign;
            if (i % 4 == 3) {
                EXPECT_EQ(delta, 0) << i;
                continue;
            }
            EXPECT_GE(delta, 0) << i;
            // A 5-bit step is 255 / 31, about 8.2, so 9 leaves room for rounding.
            EXPECT_LE(delta, 9) << i;
            moved += delta > 0;
        }
        // Without this a program that adds no noise would pass the limits above.
        EXPECT_GT(moved, 0);
    }
}

// The primitive depth source gives the whole draw the primitive depth: against a depth of 0.7 a
// draw at 0.5 passes the depth test, the same draw with a primitive depth of 0.9 does not, and
// one with 0.6 does.
TEST_F(RasterGpuTest, PrimitiveDepthSourceReplacesTheVertexDepth) {
    RDPParams params = testParams();
    // The triangle's own depth is 0.5, in front of this value, so it passes unless another depth
    // replaces it.
    clearDepth = 0.7f;
    constexpr std::uint32_t PrimDepthSource = 1u << 2;
    const long shade = std::lround(Shade[0] * 255), memory = std::lround(Memory[0] * 255);
    struct Case {
        std::uint32_t source;
        float primDepth;
        long expected;
    };
    // The first case sets a primitive depth of 0.9 without the source bit and must still be drawn,
    // since the vertex depth counts then.
    for (const Case &k : {Case{0, 0.9f, shade}, Case{PrimDepthSource, 0.9f, memory}, Case{PrimDepthSource, 0.6f, shade}}) {
        SCOPED_TRACE(k.primDepth);
        params.primDepth = k.primDepth;
        // ZCompare has to be on, otherwise both depths would pass and the cases could not differ.
        const DrawCase c{"depth", ShadeOnly, ShadeOnly, ZCompare | k.source, OneCycle, 0};
        const ShaderDescription d = c.description(0);
        const auto uber = draw(ubershaderFor(d), c, d, params);
        RasterShader shader(device.get(), d, cache->getUbershaderSet()->pipelineLayout.get(),
                            varne::RenderShaderFormat::SPIRV, varne::RenderMultisampling{}, nullptr, &specializer);
        const auto special = draw(shader.pipeline.get(), c, d, params);
        ASSERT_EQ(uber.size(), W * H * 4u);
        EXPECT_EQ(uber, special);
        for (std::uint32_t i = 0; i < W * H; i++) EXPECT_EQ(uber[i * 4], k.expected) << i;
    }
}

// The debugger's highlight colour is laid over the draw by its alpha, through the memory share of
// a translucent draw too.
TEST_F(RasterGpuTest, HighlightColourIsLaidOverTheDraw) {
    const RDPParams params = testParams();
    highlight = 0x80FF0000u;  // blue, alpha 128
    const float a = 128.0f / 255.0f;
    // Mode 0 writes the shade colour straight through, Translucent mixes it with the memory first.
    // The highlight must come after that mix in both.
    for (std::uint32_t omL : {0u, Translucent}) {
        SCOPED_TRACE(omL);
        const DrawCase c{"highlight", ShadeOnly, ShadeOnly, omL, OneCycle, 0};
        const ShaderDescription d = c.description(0);
        const auto uber = draw(ubershaderFor(d), c, d, params);
        RasterShader shader(device.get(), d, cache->getUbershaderSet()->pipelineLayout.get(),
                            varne::RenderShaderFormat::SPIRV, varne::RenderMultisampling{}, nullptr, &specializer);
        EXPECT_EQ(uber, draw(shader.pipeline.get(), c, d, params));
        ASSERT_EQ(uber.size(), W * H * 4u);
        // A translucent draw's weight is its alpha in the blender's five bits.
        const float w = omL ? std::floor(std::nearbyint(Shade[3] * 255.0f) / 8.0f) / 32.0f : 1.0f;
        const float blue[3] = {0, 0, 1};
        for (int ch = 0; ch < 3; ch++) {
            const float under = Shade[ch] * w + Memory[ch] * (1 - w);
            // Checks the first pixel alone. The dither pattern is on in these draws, but its value
            // there is 0, so the weight above needs no dither term.
            EXPECT_NEAR(uber[ch], std::lround((under * (1 - a) + blue[ch] * a) * 255), 1) << ch;
        }
    }
}

// The chroma key's soft edge: the combined colour (shade - centre) * scale is the same at every
// pixel, and the key width puts it half a step, two steps or not at all inside the key. Half a
// step keeps half the pixel's weight over the memory colour, two steps key it out, outside it is
// drawn whole.
TEST_F(RasterGpuTest, ChromaKeyHasASoftEdge) {
    // (shade - key centre) * key scale + 0 for the colour, with the shade alpha as alpha. No
    // texture takes part, so the result is constant over the target.
    constexpr Cycle KeyedShade{4, 6, 6, 7, 7, 7, 7, 4};
    RDPParams params = testParams();
    // Works out to about 1.0, 0.4 and 0.15 for the three channels.
    const float k[3] = {(Shade[0] - params.keyCenter[0]) * params.keyScale[0],
                        (Shade[1] - params.keyCenter[1]) * params.keyScale[1],
                        (Shade[2] - params.keyCenter[2]) * params.keyScale[2]};
    struct Case {
        const char *name;
        float inside;  // how far the nearest channel lies inside its width, in 8-bit steps
        float cover;   // the share of the pixel that is drawn
    };
    for (const Case &e : {Case{"on the edge", 0.5f, 0.5f}, Case{"inside", 2.0f, 0.0f}, Case{"outside", -1.0f, 1.0f}}) {
        SCOPED_TRACE(e.name);
        // Gives the channels a wide margin of 0.5, so the green width set in the next statement is
        // the nearest one and decides the key.
        for (int ch = 0; ch < 3; ch++) params.keyWidth[ch] = std::fabs(k[ch]) + 0.5f;
        // Half a step is 0.5 / 255; the shader scales it by 255 again, which gives a key alpha of
        // 0.5. With -1 the width falls short of the value and the key does not apply.
        params.keyWidth[1] = std::fabs(k[1]) + e.inside / 255.0f;
        const DrawCase c{"soft key", KeyedShade, KeyedShade, 0, OneCycle | ChromaKey | alphaDither(3), 0};
        const ShaderDescription d = c.description(0);
        const auto uber = draw(ubershaderFor(d), c, d, params);
        RasterShader shader(device.get(), d, cache->getUbershaderSet()->pipelineLayout.get(),
                            varne::RenderShaderFormat::SPIRV, varne::RenderMultisampling{}, nullptr, &specializer);
        ASSERT_NE(shader.pipeline, nullptr);
        EXPECT_EQ(uber, draw(shader.pipeline.get(), c, d, params));
        compareWithCpu(uber, CpuRaster(c, d, params), e.name);
        ASSERT_EQ(uber.size(), W * H * 4u);
        for (int ch = 0; ch < 3; ch++) {
            const float drawn = std::clamp(k[ch], 0.0f, 1.0f);
            // One pixel is enough for these written-out values, since the comparison with the CPU
            // above has already covered the whole target.
            EXPECT_NEAR(uber[ch], std::lround((drawn * e.cover + Memory[ch] * (1 - e.cover)) * 255), 1) << ch;
        }
    }
}
