#version 450
#ifdef DESCRIPTOR_INDEXING
#extension GL_EXT_nonuniform_qualifier : require
#endif
// Raster pixel program: texture sampling of the draw's tiles, the colour combiner (two cycles of
// (A - B) * C + D for colour and alpha), chroma key, alpha compare and the blender
// (P * A + M * B) / (A + B). The render state comes from the five specialisation constants, or
// from the draw's record when they are all zero (the unspecialised ubershader). Everything is
// written in main() with selections and macros only: no loops, no calls, no dynamic vector
// indexing, so the program can be specialised and folded. raster_notes.md gives the arithmetic.
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
layout(constant_id = 2) const uint rpColorCombinerL = 0u;
layout(constant_id = 3) const uint rpColorCombinerH = 0u;
layout(constant_id = 4) const uint rpFlagsValue = 0u;

struct RenderParams {
    uint ccL;
    uint ccH;
    uint omL;
    uint omH;
    uint flags;
};

struct RDPParams {
    vec4 primColor;
    vec4 envColor;
    vec4 fogColor;
    vec4 keyCenter;
    vec4 blendColor;
    vec4 keyScale;
    vec4 keyWidth;
    vec4 lod;    // x primitive LOD fraction, y minimum LOD, z K4, w K5
    vec4 depth;  // x primitive depth, y its delta
};

struct RDPTile {
    uint fmt, siz, stride, address, palette;
    uint masks, maskt;
    float shifts, shiftt;
    float uls, ult, lrs, lrt;
    uint cms, cmt;
    uint nativeSampler;
};

struct GPUTile {
    vec2 ulScale;
    vec2 tcScale;
    uvec2 texelShift;
    uvec2 texelMask;
    vec3 textureDimensions;
    uint textureIndex;
    uint flags;
    uint drawSlot;
    uvec2 pad;
};

struct RenderIndices {
    uint instanceIndex;
    uint faceIndicesStart;
    uint rdpTileIndex;
    uint rdpTileCount;
    uint highlightColor;
};

layout(push_constant) uniform RasterParams {
    uint renderIndex;
    // Without descriptor indexing: three bits per tile slot, XORed with the slot, give the
    // binding of the tile set that holds the slot's texture (0: slot k reads binding k).
    uint tileBindings;
    uint padding1, padding2;
    vec2 screenScale;
    vec2 screenOffset;
} gRaster;

layout(set = 0, binding = 1) uniform FrameParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
} gFrame;
layout(std430, set = 0, binding = 2) readonly buffer InstanceRDPParams { RDPParams v[]; } gRDP;
layout(std430, set = 0, binding = 3) readonly buffer RDPTiles { RDPTile v[]; } gRDPTiles;
layout(std430, set = 0, binding = 4) readonly buffer GPUTiles { GPUTile v[]; } gGPUTiles;
layout(std430, set = 0, binding = 5) readonly buffer InstanceRenderIndices { RenderIndices v[]; } gIndices;
layout(std430, set = 0, binding = 6) readonly buffer DynamicRenderParams { uint w[]; } gDynamic;
// The first nearest sampler of the set; texels are fetched by integer position.
layout(set = 0, binding = 16) uniform sampler gPointSampler;
// The pass's framebuffer constants: the resolution scale turns target pixels into console pixels.
layout(set = 3, binding = 0) uniform FramebufferParams {
    vec2 resolution;
    vec2 resolutionScale;
    float horizontalMisalignment;
    uint depthReadable;
} gFb;
// The pass's depth while a decal draws (a dummy otherwise); sample 0 of a multisampled one.
#ifdef MULTISAMPLED
layout(set = 3, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 3, binding = 2) uniform texture2D gBackgroundDepth;
#endif

#ifdef DESCRIPTOR_INDEXING
// Every texture of the frame in one array; a tile names its entry. The same array is bound as
// set 2, read there as the one-dimensional bytes of a slot's raw texture memory.
layout(set = 1, binding = 0) uniform texture2D gTextures[];
layout(set = 2, binding = 0) uniform utexture1D gTMEMTextures[];
#else
// The tile textures of a run of draws (the decoded texels of each tile, texel (0, 0) at the
// tile's upper-left corner); a draw's `tileBindings` name the binding of each of its tiles.
layout(set = 1, binding = 0) uniform texture2D gTileTexture0;
layout(set = 1, binding = 1) uniform texture2D gTileTexture1;
layout(set = 1, binding = 2) uniform texture2D gTileTexture2;
layout(set = 1, binding = 3) uniform texture2D gTileTexture3;
layout(set = 1, binding = 4) uniform texture2D gTileTexture4;
layout(set = 1, binding = 5) uniform texture2D gTileTexture5;
layout(set = 1, binding = 6) uniform texture2D gTileTexture6;
layout(set = 1, binding = 7) uniform texture2D gTileTexture7;
// Raw texture memory: 4096 bytes per texture slot, four bytes to a word, lowest byte first.
layout(std430, set = 2, binding = 0) readonly buffer TMEMPool { uint w[]; } gTMEMPool;
#endif

layout(location = 0) in vec2 vertexUV;
layout(location = 1) in vec4 vertexSmoothColor;
#ifndef NO_FLAT
layout(location = 2) flat in vec4 vertexFlatColor;
#endif
layout(location = 0, index = 0) out vec4 pixelColor;
layout(location = 0, index = 1) out vec4 pixelAlpha;

#define FIELD(word, shift, count) (((word) >> (shift)) & ((1u << (count)) - 1u))

// Colour inputs of the combiner, by slot. SEL6 picks between the six common inputs
// (combined, texel 0, texel 1, primitive, shade, environment) and a fallback.
#define SEL6(i, comb, t0, t1, prim, shade, env, other)                                             \
    ((i) == 0u ? (comb) : (i) == 1u ? (t0) : (i) == 2u ? (t1) : (i) == 3u ? (prim)              \
    : (i) == 4u ? (shade) : (i) == 5u ? (env) : (other))

// The combiner's integer arithmetic in 8-bit steps (operands 0..1 stand for 0..255):
// ((A - B) * C + 0x80) >> 8, then plus D. C = 1 is the console's 255, which multiplies by
// 255/256. Half a step of the product's slack keeps exact 8-bit operands from falling below a
// rounding edge through float error; other operands (interpolated shade, filtered texels) are
// used as they come, only the product is rounded.
#define CC_PRODUCT(a, b, c) floor(((a) - (b)) * (c) * (255.0 * 255.0 / 256.0) + (128.5 / 256.0))
#define CC_EQUATION(a, b, c, d) (CC_PRODUCT(a, b, c) * (1.0 / 255.0) + (d))

// The texel of texture `tex` at pixel `p`, kept inside the texture whatever the records say.
#define TILE_TEXEL(tex, p)                                                                         \
    texelFetch(sampler2D(tex, gPointSampler),                                                      \
               clamp(p, ivec2(0), textureSize(sampler2D(tex, gPointSampler), 0) - 1), 0)

// One texel of the draw's tile `slot` (0..7, its GPU tile record is G) at texture pixel `p`.
#ifdef DESCRIPTOR_INDEXING
#define FETCH_TILE(outv, slot, p) outv = TILE_TEXEL(gTextures[nonuniformEXT(G.textureIndex)], p);
#else
#define FETCH_TILE(outv, slot, p)                                                                  \
    {                                                                                              \
        uint tileBinding = ((slot) ^ (gRaster.tileBindings >> (3u * (slot)))) & 7u;                \
        if (tileBinding == 0u) outv = TILE_TEXEL(gTileTexture0, p);                                \
        else if (tileBinding == 1u) outv = TILE_TEXEL(gTileTexture1, p);                           \
        else if (tileBinding == 2u) outv = TILE_TEXEL(gTileTexture2, p);                           \
        else if (tileBinding == 3u) outv = TILE_TEXEL(gTileTexture3, p);                           \
        else if (tileBinding == 4u) outv = TILE_TEXEL(gTileTexture4, p);                           \
        else if (tileBinding == 5u) outv = TILE_TEXEL(gTileTexture5, p);                           \
        else if (tileBinding == 6u) outv = TILE_TEXEL(gTileTexture6, p);                           \
        else outv = TILE_TEXEL(gTileTexture7, p);                                                  \
    }
#endif

// Clamp, mirror and mask of one integer texel coordinate on one axis.
#define WRAP_AXIS(c, maskv, cm, clampMax)                                                         \
    c = ((cm) & 2u) != 0u ? clamp(c, 0, clampMax) : c;                                            \
    c = (maskv) == 0u ? c                                                                          \
        : (((cm) & 1u) != 0u && (uint(c) & (maskv)) != 0u) ? int(((maskv) - 1u) - (uint(c) & ((maskv) - 1u))) \
        : int(uint(c) & ((maskv) - 1u));

// The texture pixel of a wrapped tile texel: scaled for replacements, masked for tile copies.
#define TEXTURE_PIXEL(G, x, y)                                                                     \
    ivec2(uvec2(ivec2(floor((vec2(float(x), float(y)) + 0.5) * (G).tcScale))) & (G).texelMask)

#ifdef DESCRIPTOR_INDEXING
// One byte of the tile's raw texture memory: its slot's one-dimensional texture of bytes, read
// inside the texture's size (`rawSize`).
#define TMEM_BYTE(base, a)                                                                          \
    texelFetch(usampler1D(gTMEMTextures[nonuniformEXT(G.textureIndex)], gPointSampler),           \
               int(min((a) & 4095u, rawSize - 1u)), 0).r
#define RAW_SIZE() uint(max(textureSize(usampler1D(gTMEMTextures[nonuniformEXT(G.textureIndex)], gPointSampler), 0), 1))
#define RAW_BASE() 0u
#else
// One byte of a slot's raw texture memory.
#define TMEM_BYTE(base, a) ((gTMEMPool.w[((base) + ((a) & 4095u)) >> 2] >> (((a) & 3u) * 8u)) & 255u)
#define RAW_SIZE() 4096u
#define RAW_BASE() (G.textureIndex * 4096u)
#endif
// Byte j of the tile (odd rows have their 32-bit words swapped in pairs), in the half of the
// memory `h` (2048 for the second half of 32-bit texels), masked to the memory the format uses.
#define TILE_BYTE(j, h) TMEM_BYTE(rawBase, (((T.address + ((j) ^ rawRowSwap)) & rawMask) | (h)))
#define WIDEN5(v) float(((v) << 3) | ((v) >> 2)) * (1.0 / 255.0)
#define BYTES4(a, b, c, d) (vec4(float(a), float(b), float(c), float(d)) * (1.0 / 255.0))

// A texel decoded from the tile's raw texture memory at wrapped texel (x, y), as the texture
// cache decodes it: RGBA 16/32, IA 4/8/16, I 4/8 and CI 4/8 through the RGBA16 or IA16 palette.
#define RAW_TEXEL(outv, x, y)                                                                      \
    {                                                                                              \
        uint rx = uint(x), ry = uint(y);                                                           \
        uint rawBase = RAW_BASE();                                                                 \
        uint rawSize = RAW_SIZE();                                                                 \
        bool rgba32 = T.fmt == 0u && T.siz == 3u;                                                  \
        uint rawMask = (rgba32 || tlut != 0u) ? 2047u : 4095u;                                     \
        uint rawRowSwap = (ry & 1u) << 2;                                                          \
        bool oddX = (rx & 1u) != 0u;                                                               \
        uint k = ry * T.stride + ((rx << (rgba32 ? 2u : T.siz)) >> 1);                            \
        uint b0 = TILE_BYTE(k, 0u), b1 = TILE_BYTE(k + 1u, 0u);                                    \
        uint n = oddX ? (b0 & 15u) : (b0 >> 4);                                                    \
        vec4 decoded = vec4(0.0, 0.0, 0.0, 1.0);                                                   \
        if (tlut != 0u) {                                                                          \
            uint e = T.siz == 0u ? 2048u + (T.palette << 7) + (n << 3) : 2048u + (b0 << 3);       \
            uint pc = TMEM_BYTE(rawBase, e + 1u) | (TMEM_BYTE(rawBase, e) << 8);                   \
            if (tlut == 0x8000u) {                                                                 \
                decoded = vec4(WIDEN5((pc >> 11) & 31u), WIDEN5((pc >> 6) & 31u), WIDEN5((pc >> 1) & 31u), \
                               float(pc & 1u));                                                    \
            } else {                                                                               \
                decoded = BYTES4(pc >> 8, pc >> 8, pc >> 8, pc & 255u);                            \
            }                                                                                      \
        } else {                                                                                   \
            uint k2 = rgba32 ? k : k + 2u;                                                         \
            uint upperHalf = rgba32 ? 2048u : 0u;                                                      \
            uint b2 = TILE_BYTE(k2, upperHalf), b3 = TILE_BYTE(k2 + 1u, upperHalf);                        \
            uint c16 = (b0 << 8) | b1;                                                             \
            if (T.siz == 3u) {                                                                     \
                if (T.fmt == 0u) decoded = BYTES4(b0, b1, b2, b3);                                 \
                else if (T.fmt >= 2u && T.fmt <= 4u) decoded = oddX ? BYTES4(b0, b1, b0, b1) : BYTES4(b2, b3, b2, b3); \
            } else if (T.siz == 2u) {                                                              \
                if (T.fmt == 0u) {                                                                 \
                    decoded = vec4(WIDEN5((c16 >> 11) & 31u), WIDEN5((c16 >> 6) & 31u), WIDEN5((c16 >> 1) & 31u), \
                                   float(c16 & 1u));                                               \
                } else if (T.fmt == 3u) {                                                          \
                    decoded = BYTES4(b0, b0, b0, b1);                                              \
                } else if (T.fmt == 2u || T.fmt == 4u) {                                           \
                    decoded = BYTES4(b0, b1, b0, b1);                                              \
                }                                                                                  \
            } else if (T.siz == 1u) {                                                              \
                if (T.fmt == 3u) decoded = BYTES4((b0 >> 4) * 17u, (b0 >> 4) * 17u, (b0 >> 4) * 17u, (b0 & 15u) * 17u); \
                else if (T.fmt != 1u) decoded = BYTES4(b0, b0, b0, b0);                            \
            } else {                                                                               \
                uint t3 = n & 14u;                                                                 \
                float i3 = float((t3 << 4) | (t3 << 1) | (t3 >> 2)) * (1.0 / 255.0);               \
                uint ci = (T.palette << 4) | n;                                                    \
                if (T.fmt == 4u || T.fmt == 0u) decoded = BYTES4(n * 17u, n * 17u, n * 17u, n * 17u); \
                else if (T.fmt == 3u) decoded = vec4(i3, i3, i3, float(n & 1u));                   \
                else if (T.fmt == 2u) decoded = BYTES4(ci, ci, ci, ci);                            \
            }                                                                                      \
        }                                                                                          \
        outv = decoded;                                                                            \
    }

// A tile texel from raw texture memory when the draw has such tiles and this one is one of them
// (its GPU tile's flags bit 3), else from the tile's texture. The draw's flag is tested on its
// own so that a specialised shader without raw tiles drops the decode.
#define FETCH_TEXEL(outv, slot, x, y)                                                              \
    if (rawTiles) {                                                                                \
        if ((G.flags & 8u) != 0u) RAW_TEXEL(outv, x, y)                                            \
        else { FETCH_TILE(outv, slot, TEXTURE_PIXEL(G, x, y)) }                                    \
    } else {                                                                                       \
        FETCH_TILE(outv, slot, TEXTURE_PIXEL(G, x, y))                                             \
    }

// Samples the draw's tile `slot` at the interpolated texture coordinate: point, bilinear or
// the console's three-point filter, each texel wrapped on its own.
#define SAMPLE_TILE(result, slot)                                                                  \
    {                                                                                              \
        uint tileIndex = ri.rdpTileIndex + (slot);                                                 \
        RDPTile T = gRDPTiles.v[tileIndex];                                                        \
        GPUTile G = gGPUTiles.v[tileIndex];                                                        \
        vec2 st = vertexUV * vec2(T.shifts, T.shiftt) - vec2(T.uls, T.ult) * 0.25;                \
        /* Cut to the RDP's 1/32 texel: rectangle pixel centres fall exactly on texel edges, */    \
        /* so a value a rounding error below a step counts as on it. */                            \
        vec2 stq = floor(st * 32.0 + (1.0 / 64.0)) * (1.0 / 32.0);                                 \
        vec2 base = floor(stq);                                                                    \
        vec2 frac = filterMode == 3u ? vec2(0.5) : stq - base;                                     \
        int x0 = int(base.x), y0 = int(base.y);                                                    \
        int x1 = x0 + 1, y1 = y0 + 1;                                                              \
        int clampS = int(floor((T.lrs - T.uls) * 0.25)), clampT = int(floor((T.lrt - T.ult) * 0.25)); \
        WRAP_AXIS(x0, T.masks, T.cms, clampS)                                                      \
        WRAP_AXIS(x1, T.masks, T.cms, clampS)                                                      \
        WRAP_AXIS(y0, T.maskt, T.cmt, clampT)                                                      \
        WRAP_AXIS(y1, T.maskt, T.cmt, clampT)                                                      \
        vec4 t00 = vec4(0.0), t10 = vec4(0.0), t01 = vec4(0.0), t11 = vec4(0.0);                   \
        FETCH_TEXEL(t00, slot, x0, y0)                                            \
        if (pointFilter) {                                                                         \
            result = t00;                                                                          \
        } else {                                                                                   \
            FETCH_TEXEL(t10, slot, x1, y0)                                        \
            FETCH_TEXEL(t01, slot, x0, y1)                                        \
            FETCH_TEXEL(t11, slot, x1, y1)                                        \
            if (threePoint) {                                                                      \
                result = (frac.x + frac.y < 1.0)                                                   \
                    ? t00 + frac.x * (t10 - t00) + frac.y * (t01 - t00)                            \
                    : t11 + (1.0 - frac.x) * (t01 - t11) + (1.0 - frac.y) * (t10 - t11);           \
            } else {                                                                               \
                result = mix(mix(t00, t10, frac.x), mix(t01, t11, frac.x), frac.y);                \
            }                                                                                      \
        }                                                                                          \
    }

void main() {
    RenderParams rp;
    rp.ccL = rpColorCombinerL;
    rp.ccH = rpColorCombinerH;
    rp.omL = rpOtherModeL;
    rp.omH = rpOtherModeH;
    rp.flags = rpFlagsValue;
    RenderIndices ri = gIndices.v[gRaster.renderIndex];
    bool specialised = (rp.ccL | rp.ccH | rp.omL | rp.omH | rp.flags) != 0u;
    if (!specialised) {
        uint base = ri.instanceIndex * 5u;
        rp.ccL = gDynamic.w[base + 0u];
        rp.ccH = gDynamic.w[base + 1u];
        rp.omL = gDynamic.w[base + 2u];
        rp.omH = gDynamic.w[base + 3u];
        rp.flags = gDynamic.w[base + 4u];
    }
    // A culling draw's specialised pipeline culls front faces (the interpreter turns front-culled
    // triangles around); the ubershader pipelines cull nothing, so their draws drop them here.
    if (!specialised && FIELD(rp.flags, 2, 1) != 0u && gl_FrontFacing) discard;
    RDPParams rdp = gRDP.v[ri.instanceIndex];

    // Screen-space rate of the texture coordinate, taken before any branch.
    vec2 uvDx = dFdx(vertexUV), uvDy = dFdy(vertexUV);
    // The primitive's depth change across one console pixel, its depth delta (dz).
    float pixelDepthDelta = (abs(dFdx(gl_FragCoord.z)) + abs(dFdy(gl_FragCoord.z))) *
                            max(gFb.resolutionScale.x, gFb.resolutionScale.y);

    uint cycleType = FIELD(rp.omH, 20, 2);
    bool twoCycle = cycleType == 1u;
    bool copyMode = cycleType == 2u;

    // Flags bit 3 clear: flat shading, the shade is the provoking vertex's colour.
#ifdef NO_FLAT
    vec4 shade = clamp(vertexSmoothColor, 0.0, 1.0);
#else
    vec4 shade = clamp(FIELD(rp.flags, 3, 1) != 0u ? vertexSmoothColor : vertexFlatColor, 0.0, 1.0);
#endif
    vec4 prim = rdp.primColor;
    vec4 env = rdp.envColor;
    float primLod = rdp.lod.x;

    // Texturing: which tiles texel 0 and texel 1 read, with the level of detail when it is on.
    uint filterMode = FIELD(rp.omH, 12, 2);
    bool pointFilter = copyMode || filterMode == 0u;
    bool threePoint = filterMode == 2u && FIELD(rp.flags, 4, 1) == 0u;
    bool lodOn = FIELD(rp.omH, 16, 1) != 0u && !copyMode;
    uint tileCount = ri.rdpTileCount;
    // Flags bit 8: some tile of the draw is sampled from raw texture memory; other modes high
    // bits 14-15: the palette's format.
    bool rawTiles = FIELD(rp.flags, 8, 1) != 0u;
    uint tlut = rp.omH & 0xC000u;
    float lodFrac = 0.0;
    uint tile0 = 0u, tile1 = tileCount > 1u ? 1u : 0u;
    if (lodOn && tileCount > 0u) {
        // Other modes high bits 17-18: 1 sharpen, 2 detail.
        uint detailMode = FIELD(rp.omH, 17, 2);
        bool sharpen = detailMode == 1u, detail = detailMode == 2u;
        // Flags bit 28 clear: the level of detail of the console's own resolution, where one
        // pixel spans `resolutionScale` target pixels.
        vec2 lodScale = FIELD(rp.flags, 28, 1) != 0u ? vec2(1.0) : gFb.resolutionScale;
        float lod = max(max(abs(uvDx.x), abs(uvDx.y)) * lodScale.x, max(abs(uvDy.x), abs(uvDy.y)) * lodScale.y);
        lod = max(lod, rdp.lod.y);
        uint maxLevel = tileCount - 1u;
        bool magnify = lod < 1.0;
        float level = magnify ? 0.0 : floor(log2(lod));
        bool distant = magnify ? maxLevel == 0u : level >= float(maxLevel);
        uint lodTile = distant ? maxLevel : uint(level);
        lodFrac = magnify ? ((sharpen || detail) ? lod : (distant ? 1.0 : 0.0))
                          : (distant ? 1.0 : clamp(lod / exp2(level) - 1.0, 0.0, 1.0));
        lodFrac = (magnify && sharpen) ? lodFrac - 1.0 : lodFrac;
        uint first = detail && !magnify ? lodTile + 1u : lodTile;
        uint second = detail ? ((!distant && !magnify) ? lodTile + 2u : lodTile + 1u)
                             : ((distant || (!sharpen && magnify)) ? lodTile : lodTile + 1u);
        tile0 = min(first, maxLevel);
        tile1 = min(second, maxLevel);
    }
    vec4 texel0 = vec4(1.0);
    vec4 texel1 = vec4(1.0);
    bool readsTexel0 = FIELD(rp.flags, 17, 1) != 0u || copyMode;
    bool readsTexel1 = FIELD(rp.flags, 18, 1) != 0u;
    if (tileCount > 0u && readsTexel0) SAMPLE_TILE(texel0, tile0)
    if (tileCount > 0u && readsTexel1 && twoCycle) SAMPLE_TILE(texel1, tile1)
    // One cycle reads only texture 0: both texel inputs give it.
    if (!twoCycle) texel1 = texel0;

    // Noise: one value per pixel and frame for the three channels.
    uvec2 pixel = uvec2(gl_FragCoord.xy);
    uint h = (pixel.x * 1664525u) ^ (pixel.y * 1013904223u) ^ (gFrame.frameCount * 747796405u);
    h ^= h >> 16;
    h *= 0x045D9F3Bu;
    h ^= h >> 16;
    float noiseValue = float(h & 255u) * (1.0 / 255.0);

    // Alpha dither (other modes high bits 4-5): 0 the 4 x 4 pattern of the console pixel (the
    // magic square with RGB dither 0, else the Bayer matrix), 1 the pattern inverted, 2 the
    // noise, 3 none; 0 to 7 steps of 1/255. Each matrix is packed three bits an entry, row by row.
    uvec2 nativePixel = uvec2(max(floor(gl_FragCoord.xy / max(gFb.resolutionScale, vec2(1e-6))), vec2(0.0)));
    uint ditherIndex = ((nativePixel.y & 3u) << 2) | (nativePixel.x & 3u);
    bool magicSquare = FIELD(rp.omH, 6, 2) == 0u;
    uint ditherWord = ditherIndex < 8u ? (magicSquare ? 0x754E70u : 0x344A60u) : (magicSquare ? 0x18F8ABu : 0x59FCBBu);
    uint patternValue = (ditherWord >> ((ditherIndex & 7u) * 3u)) & 7u;
    uint alphaDitherMode = FIELD(rp.omH, 4, 2);
    uint alphaDitherValue = alphaDitherMode == 0u ? patternValue : alphaDitherMode == 1u ? 7u - patternValue
                          : alphaDitherMode == 2u ? (h & 7u) : 0u;
    float alphaDither = float(alphaDitherValue) * (1.0 / 255.0);

    // Cycle 0 selectors, then cycle 1.
    uint aC0 = FIELD(rp.ccH, 20, 4), cC0 = FIELD(rp.ccH, 15, 5), aA0 = FIELD(rp.ccH, 12, 3), cA0 = FIELD(rp.ccH, 9, 3);
    uint aC1 = FIELD(rp.ccH, 5, 4), cC1 = FIELD(rp.ccH, 0, 5);
    uint bC0 = FIELD(rp.ccL, 28, 4), bC1 = FIELD(rp.ccL, 24, 4), aA1 = FIELD(rp.ccL, 21, 3), cA1 = FIELD(rp.ccL, 18, 3);
    uint dC0 = FIELD(rp.ccL, 15, 3), bA0 = FIELD(rp.ccL, 12, 3), dA0 = FIELD(rp.ccL, 9, 3), dC1 = FIELD(rp.ccL, 6, 3);
    uint bA1 = FIELD(rp.ccL, 3, 3), dA1 = FIELD(rp.ccL, 0, 3);

    vec3 one3 = vec3(1.0), zero3 = vec3(0.0);
    vec3 noise = vec3(noiseValue);
    vec3 k4 = vec3(rdp.lod.z), k5 = vec3(rdp.lod.w);

    // Cycle 0: "combined" is zero.
    vec4 combined = vec4(0.0);
    vec3 a = SEL6(aC0, combined.rgb, texel0.rgb, texel1.rgb, prim.rgb, shade.rgb, env.rgb,
                  aC0 == 6u ? one3 : aC0 == 7u ? noise : zero3);
    vec3 b = SEL6(bC0, combined.rgb, texel0.rgb, texel1.rgb, prim.rgb, shade.rgb, env.rgb,
                  bC0 == 6u ? rdp.keyCenter.rgb : bC0 == 7u ? k4 : zero3);
    vec3 c = cC0 < 7u ? SEL6(cC0, combined.rgb, texel0.rgb, texel1.rgb, prim.rgb, shade.rgb, env.rgb, rdp.keyScale.rgb)
           : cC0 == 15u ? k5
           : vec3(cC0 == 7u ? combined.a : cC0 == 8u ? texel0.a : cC0 == 9u ? texel1.a : cC0 == 10u ? prim.a
                  : cC0 == 11u ? shade.a : cC0 == 12u ? env.a : cC0 == 13u ? lodFrac : cC0 == 14u ? primLod : 0.0);
    vec3 d = SEL6(dC0, combined.rgb, texel0.rgb, texel1.rgb, prim.rgb, shade.rgb, env.rgb, dC0 == 6u ? one3 : zero3);
    float aa = SEL6(aA0, combined.a, texel0.a, texel1.a, prim.a, shade.a, env.a, aA0 == 6u ? 1.0 : 0.0);
    float ba = SEL6(bA0, combined.a, texel0.a, texel1.a, prim.a, shade.a, env.a, bA0 == 6u ? 1.0 : 0.0);
    float ca = cA0 == 0u ? lodFrac : SEL6(cA0, 0.0, texel0.a, texel1.a, prim.a, shade.a, env.a, cA0 == 6u ? primLod : 0.0);
    float da = SEL6(dA0, combined.a, texel0.a, texel1.a, prim.a, shade.a, env.a, dA0 == 6u ? 1.0 : 0.0);
    vec4 raw0 = vec4(CC_EQUATION(a, b, c, d), CC_EQUATION(aa, ba, ca, da));
    // The first cycle's result reaches the second as an 8-bit value.
    vec4 cycle0 = roundEven(clamp(raw0, 0.0, 1.0) * 255.0) * (1.0 / 255.0);

    // The second slot: cycle 1 of two, reading cycle 0's result as "combined" and with texel 0
    // and texel 1 exchanged (the texel of the next tile comes first there); one-cycle mode runs
    // this slot alone.
    combined = cycle0;
    vec4 texelA = twoCycle ? texel1 : texel0, texelB = twoCycle ? texel0 : texel1;
    a = SEL6(aC1, combined.rgb, texelA.rgb, texelB.rgb, prim.rgb, shade.rgb, env.rgb,
             aC1 == 6u ? one3 : aC1 == 7u ? noise : zero3);
    b = SEL6(bC1, combined.rgb, texelA.rgb, texelB.rgb, prim.rgb, shade.rgb, env.rgb,
             bC1 == 6u ? rdp.keyCenter.rgb : bC1 == 7u ? k4 : zero3);
    c = cC1 < 7u ? SEL6(cC1, combined.rgb, texelA.rgb, texelB.rgb, prim.rgb, shade.rgb, env.rgb, rdp.keyScale.rgb)
      : cC1 == 15u ? k5
      : vec3(cC1 == 7u ? combined.a : cC1 == 8u ? texelA.a : cC1 == 9u ? texelB.a : cC1 == 10u ? prim.a
             : cC1 == 11u ? shade.a : cC1 == 12u ? env.a : cC1 == 13u ? lodFrac : cC1 == 14u ? primLod : 0.0);
    d = SEL6(dC1, combined.rgb, texelA.rgb, texelB.rgb, prim.rgb, shade.rgb, env.rgb, dC1 == 6u ? one3 : zero3);
    aa = SEL6(aA1, combined.a, texelA.a, texelB.a, prim.a, shade.a, env.a, aA1 == 6u ? 1.0 : 0.0);
    ba = SEL6(bA1, combined.a, texelA.a, texelB.a, prim.a, shade.a, env.a, bA1 == 6u ? 1.0 : 0.0);
    ca = cA1 == 0u ? lodFrac : SEL6(cA1, 0.0, texelA.a, texelB.a, prim.a, shade.a, env.a, cA1 == 6u ? primLod : 0.0);
    da = SEL6(dA1, combined.a, texelA.a, texelB.a, prim.a, shade.a, env.a, dA1 == 6u ? 1.0 : 0.0);
    vec4 raw1 = vec4(CC_EQUATION(a, b, c, d), CC_EQUATION(aa, ba, ca, da));
    vec4 cycle1 = clamp(raw1, 0.0, 1.0);
    vec4 color = cycle1;
    vec3 keyed = raw1.rgb;
    if (copyMode) color = texel0;

    // Chroma key: the combined colour is (colour - centre) * scale. The key alpha is how far the
    // pixel lies inside every channel's key width, in 8-bit steps and clamped to 0..1: a pixel a
    // whole step inside is keyed out, one on the edge keeps the uncovered share of its weight.
    bool keyOn = FIELD(rp.omH, 8, 1) != 0u && !copyMode;
    vec3 keyDistance = rdp.keyWidth.rgb - abs(keyed);
    float keyAlpha = clamp(min(min(keyDistance.r, keyDistance.g), keyDistance.b) * 255.0, 0.0, 1.0);
    if (keyOn && keyAlpha >= 1.0) discard;
    float keyCover = keyOn ? 1.0 - keyAlpha : 1.0;

    // The alpha dither goes into the combined alpha (unless the key or the coverage gives the
    // alpha) and into the shade alpha the blender reads; both stay within one.
    bool alphaCvgSel = FIELD(rp.omL, 13, 1) != 0u;
    if (!copyMode && !keyOn && !alphaCvgSel) color.a = min(color.a + alphaDither, 1.0);
    float shadeBlendAlpha = copyMode ? shade.a : min(shade.a + alphaDither, 1.0);

    // Decal z (other modes low bits 10-11 = 3) with z compare: the pixel is drawn only where its
    // depth lies within the depth delta of what the pixel holds, on the surface it decorates; a
    // nearer surface keeps its colour, and nothing is drawn where nothing was (the cleared, largest
    // depth). The delta is the larger of the primitive's (the primitive depth's with that source)
    // and one step of the 18-bit depth.
    bool decal = FIELD(rp.omL, 10, 2) == 3u && FIELD(rp.omL, 4, 1) != 0u && cycleType < 2u;
    if (decal && gFb.depthReadable != 0u) {
#ifdef MULTISAMPLED
        float stored = texelFetch(sampler2DMS(gBackgroundDepth, gPointSampler), ivec2(gl_FragCoord.xy), 0).r;
#else
        float stored = texelFetch(sampler2D(gBackgroundDepth, gPointSampler), ivec2(gl_FragCoord.xy), 0).r;
#endif
        float ownDelta = FIELD(rp.omL, 2, 1) != 0u ? rdp.depth.y : pixelDepthDelta;
        float delta = max(ownDelta, 1.0 / 262143.0);
        if (stored >= 1.0 || abs(gl_FragCoord.z - stored) > delta) discard;
    }

    // Alpha compare: 1 against the blend colour's alpha, 3 against the pixel's noise; in copy
    // mode any compare discards alpha below one half.
    uint alphaCompare = FIELD(rp.omL, 0, 2);
    if (!copyMode && alphaCompare == 1u && color.a < rdp.blendColor.a) discard;
    if (!copyMode && alphaCompare == 3u && color.a < noiseValue) discard;
    if (copyMode && alphaCompare != 0u && color.a < 0.5) discard;
    // Coverage times alpha and alpha from coverage: full coverage is 1.
    // The pixel's alpha is the coverage the blender writes, not the combined alpha. A drawn pixel
    // is fully covered (8): CVG_DST_CLAMP (other modes low bits 8-9 = 0) and FULL (ZAP, 2) write
    // 7, WRAP (1) adds the memory's (kept: 8 wraps to 0), SAVE (3) keeps the memory's; both write
    // zero here and their pipelines (bit 8 set) add the memory's alpha to it. Without image read
    // the memory's coverage counts as full, so all write 7. Copy mode writes the texel as it is,
    // its alpha too.
    uint cvgDest = FIELD(rp.omL, 8, 2);
    bool imageRead = FIELD(rp.omL, 6, 1) != 0u;
    float outAlpha = copyMode ? color.a : imageRead && (cvgDest & 1u) != 0u ? 0.0 : 1.0;

    // Blender, per cycle (P * A + M * B) / (A + B). P and M: 0 combined (cycle 1: cycle 0's
    // result), 1 memory, 2 blend colour, 3 fog colour. A: 0 combined alpha, 1 fog alpha, 2 shade
    // alpha, 3 zero. B: 0 one minus A, 1 memory coverage (one), 2 one, 3 zero. A cycle that does
    // not blend (one-cycle or the second cycle without force blend) passes P on. Every value is
    // kept as X * w + memory * (1 - w): the fixed blending adds the memory part, the first output
    // holds X and the second output's alpha w.
    bool forceBlend = FIELD(rp.omL, 14, 1) != 0u;
    vec3 blendIn = color.rgb;
    float blendWeight = 1.0;
    bool fillMode = cycleType == 3u;
    if (!copyMode && !fillMode) {
        uint p0 = FIELD(rp.omL, 30, 2), a0 = FIELD(rp.omL, 26, 2), m0 = FIELD(rp.omL, 22, 2), b0 = FIELD(rp.omL, 18, 2);
        uint p1 = FIELD(rp.omL, 28, 2), a1 = FIELD(rp.omL, 24, 2), m1 = FIELD(rp.omL, 20, 2), b1 = FIELD(rp.omL, 16, 2);
        vec3 pX = p0 == 0u ? color.rgb : p0 == 2u ? rdp.blendColor.rgb : p0 == 3u ? rdp.fogColor.rgb : zero3;
        vec3 mX = m0 == 0u ? color.rgb : m0 == 2u ? rdp.blendColor.rgb : m0 == 3u ? rdp.fogColor.rgb : zero3;
        float pW = p0 == 1u ? 0.0 : 1.0, mW = m0 == 1u ? 0.0 : 1.0;
        float af = a0 == 0u ? color.a : a0 == 1u ? rdp.fogColor.a : a0 == 2u ? shadeBlendAlpha : 0.0;
        // The blender's alphas are 5 bits: the upper five of the 8-bit alpha.
        af = floor(roundEven(af * 255.0) * 0.125) * 0.03125;
        float bf = b0 == 0u ? 1.0 - af : b0 == 3u ? 0.0 : 1.0;
        bool blends = twoCycle || forceBlend;
        float sum = af + bf, wp = af * pW, wm = bf * mW, wt = wp + wm;
        vec3 mixedX = (wt > 0.0 && sum > 0.0) ? (pX * wp + mX * wm) / wt : zero3;
        float mixedW = sum > 0.0 ? wt / sum : 1.0;
        vec3 result0 = blends ? mixedX : pX;
        float weight0 = blends ? mixedW : pW;
        blendIn = result0;
        blendWeight = weight0;
        if (twoCycle) {
            pX = p1 == 0u ? result0 : p1 == 2u ? rdp.blendColor.rgb : p1 == 3u ? rdp.fogColor.rgb : zero3;
            mX = m1 == 0u ? result0 : m1 == 2u ? rdp.blendColor.rgb : m1 == 3u ? rdp.fogColor.rgb : zero3;
            pW = p1 == 0u ? weight0 : p1 == 1u ? 0.0 : 1.0;
            mW = m1 == 0u ? weight0 : m1 == 1u ? 0.0 : 1.0;
            af = a1 == 0u ? color.a : a1 == 1u ? rdp.fogColor.a : a1 == 2u ? shadeBlendAlpha : 0.0;
            af = floor(roundEven(af * 255.0) * 0.125) * 0.03125;
            bf = b1 == 0u ? 1.0 - af : b1 == 3u ? 0.0 : 1.0;
            sum = af + bf;
            wp = af * pW;
            wm = bf * mW;
            wt = wp + wm;
            mixedX = (wt > 0.0 && sum > 0.0) ? (pX * wp + mX * wm) / wt : zero3;
            mixedW = sum > 0.0 ? wt / sum : 1.0;
            blendIn = forceBlend ? mixedX : pX;
            blendWeight = forceBlend ? mixedW : pW;
        }
    }
    // A pixel on the key's edge covers only part of its weight.
    blendWeight *= keyCover;
    // The developer view of ubershader draws: unspecialised draws are tinted magenta.
    if (!specialised && gFrame.viewUbershaders != 0u) blendIn = mix(blendIn, vec3(1.0, 0.0, 1.0), 0.5);
    // The debugger's highlight (8-bit RGBA, red in the lowest byte) is laid over the blended
    // result by its alpha: the memory share shrinks by the same factor.
    if (ri.highlightColor != 0u) {
        vec4 highlight = unpackUnorm4x8(ri.highlightColor);
        float weight = mix(blendWeight, 1.0, highlight.a);
        blendIn = weight > 0.0 ? (blendIn * blendWeight * (1.0 - highlight.a) + highlight.rgb * highlight.a) / weight
                               : highlight.rgb;
        blendWeight = weight;
    }
    pixelColor = vec4(blendIn, outAlpha);
    pixelAlpha = vec4(0.0, 0.0, 0.0, blendWeight);
}
